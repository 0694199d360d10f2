// Cache-control, validator, date, range, URI and name values: deep copies and clears,
// refusals, and copies under failing allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dsm_internal.h"
#include "dsm/val_support.h"
#include "values_cache.h"
#include "support/fake_host.h"

using zortest::FakeHost;
using zortest::val::Arena;
using zortest::val::ExpectSame;
using zortest::val::ExpectSameList;
using zortest::val::Refusal;
using zortest::val::SysMem;
using zortest::val::ValueCase;

// Item comparisons live in the records' namespace so the list comparison finds them.
static void ExpectSameNames(const HttpFieldNameList &a, const HttpFieldNameList &b,
                            const std::string &at) {
    // A count without an array is carried over as it stands.
    if (a.ppstFieldName == nullptr) {
        EXPECT_EQ(a.ulNoOfFieldName, b.ulNoOfFieldName) << at;
        EXPECT_EQ(b.ppstFieldName, nullptr) << at;
        return;
    }
    // With an array present, each count travels with its own array, so a copy that kept the source
    // count but lost its array is caught here.
    ExpectSameList(a.ulNoOfFieldName, a.ppstFieldName, b.ulNoOfFieldName, b.ppstFieldName, at);
}

// Compares one cache directive with its copy. The overload sits at global scope because the list
// template looks it up by argument type, and the record types are global. The expected text
// depends on the source type: the "stray" text that BuildCacheCtrl puts on a max-age directive is
// turned into null before the comparison, so a copy that carried it over would fail.
static void ExpectSame(const HttpCacheDirective *a, const HttpCacheDirective *b,
                       const std::string &at) {
    EXPECT_EQ(a->enCacheCtrlType, b->enCacheCtrlType) << at;
    // Only an extension directive keeps its text.
    ExpectSame(a->enCacheCtrlType == HTTP_CACHE_CTRL_EXTENSION ? a->pstrExtension : nullptr,
               b->pstrExtension, at + ".ext");
    // Compared as a plain number, so 0 and the all-ones kAbsent must both come through unchanged
    // and stay distinct from one another.
    EXPECT_EQ(a->ulDeltaSeconds, b->ulDeltaSeconds) << at;
    ExpectSameNames(a->stFieldNameList, b->stFieldNameList, at + ".names");
}

static void ExpectSame(const HttpPragmaDirective *a, const HttpPragmaDirective *b,
                       const std::string &at) {
    EXPECT_EQ(a->enPragmaType, b->enPragmaType) << at;
    ExpectSame(&a->stExtension, &b->stExtension, at + ".nv");
}

static void ExpectSame(const HttpEntityTag *a, const HttpEntityTag *b, const std::string &at) {
    // A header without a tag is legitimate, as BuildEtagNone shows. The copy must then hold null
    // too and must not invent an empty tag.
    if (a == nullptr) {
        EXPECT_EQ(b, nullptr) << at;
        return;
    }
    // The lines below dereference b, so a missing copy has to end this comparison. ASSERT returns
    // from this function only; the calling test carries on with its remaining checks.
    ASSERT_NE(b, nullptr) << at;
    // Equal contents alone would also pass for a copy that merely stored the source pointer.
    // Different addresses prove that the tag was duplicated.
    EXPECT_NE(a, b) << at << ": tag shared";
    EXPECT_EQ(a->bIsWeak, b->bIsWeak) << at;
    ExpectSame(a->pstrOpaqueTag, b->pstrOpaqueTag, at + ".opaque");
}

// A range spec is compared byte for byte, which works while it holds plain numbers. If a pointer
// were added to the record, a correct deep copy would differ here and this overload would need
// comparing by field.
static void ExpectSame(const HttpByteRangeSpec *a, const HttpByteRangeSpec *b,
                       const std::string &at) {
    EXPECT_EQ(std::memcmp(a, b, sizeof(*a)), 0) << at;
}

// Compares a URI part by part. Type, scheme and the asterisk flag are plain values, while user
// info, host-port, path and query are optional pointers whose null state has to survive the copy.
static void ExpectSame(const HttpUri *a, const HttpUri *b, const std::string &at) {
    EXPECT_EQ(a->enUriType, b->enUriType) << at;
    EXPECT_EQ(a->enScheme, b->enScheme) << at;
    ExpectSame(a->pstUserInfo, b->pstUserInfo, at + ".userinfo");
    if (a->pstHostPort == nullptr) {
        EXPECT_EQ(b->pstHostPort, nullptr) << at;
    } else {
        // Needed before the host-port comparison below, which follows both pointers. Without it a
        // copy that dropped the host would crash the test program instead of failing one case.
        ASSERT_NE(b->pstHostPort, nullptr) << at;
        EXPECT_NE(a->pstHostPort, b->pstHostPort) << at << ": host-port shared";
        ExpectSame(a->pstHostPort, b->pstHostPort, at + ".host");
    }
    ExpectSame(a->pstPath, b->pstPath, at + ".path");
    ExpectSame(a->pstQuery, b->pstQuery, at + ".query");
    EXPECT_EQ(a->bIsNotAsterisk, b->bIsNotAsterisk) << at;
}

namespace {

// Refusal rows state one of these four numbers beside the expected kind. The number goes with the
// place where the failure arose, while the log text can come from a caller further out: a null
// field name expects kStringFile although the message names the cache-control function.
constexpr uint32_t kCacheFile = 121;
constexpr uint32_t kUriValueFile = 122;
constexpr uint32_t kRecordsFile = 120;
constexpr uint32_t kStringFile = 101;
// All ones marks a number that was not given, such as a delta, a range end or a scope id. Zero
// cannot serve for that, because an age of 0 or a first byte of 0 is real data. One refusal row
// also uses it as an impossible list count.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// ---- source builders ----

template <typename T>
T *Value(Arena &a, const T &v) {
    // The record is created in the arena and then assigned, which copies pointers and not what
    // they point to. The builders never free what they get back, so the result must not be used
    // after its arena is gone.
    auto *p = a.New<T>();
    *p = v;
    return p;
}

HttpFieldNameList Names(Arena &a, std::initializer_list<HttpSmString *> names) {
    // The count comes from the list itself, so null entries are counted: a name followed by
    // nullptr gives count 2, which the null-name refusals rely on. An empty list gives count 0 and
    // a null array.
    return HttpFieldNameList{static_cast<uint32_t>(names.size()),
                             names.size() ? a.Arr(names) : nullptr};
}

// The parameters come in a different order from the record's fields, where the text stands before
// the delta. Type and text are not checked against each other, so a table can build combinations
// that the copy has to ignore.
HttpCacheDirective *Directive(Arena &a, uint32_t type, uint32_t delta, HttpFieldNameList names = {},
                              const char *ext = nullptr) {
    return Value(a, HttpCacheDirective{type, ext ? a.Str(ext) : nullptr, delta, names});
}

HttpEntityTag *Tag(Arena &a, uint32_t weak, const char *opaque) {
    // Null and empty text differ here: "" produces a string record of length zero, while nullptr
    // leaves the tag without any string.
    return Value(a, HttpEntityTag{weak, opaque ? a.Str(opaque) : nullptr});
}

HttpPragmaDirective *Pragma(Arena &a, uint32_t type, const char *name, const char *value) {
    auto *d = a.New<HttpPragmaDirective>();
    d->enPragmaType = type;
    // Without a name the embedded pair stays as the arena created it. With one, the pair is
    // assigned by value, so the directive points at the same arena strings as the temporary
    // record.
    if (name != nullptr) d->stExtension = *a.Nv(name, value);
    return d;
}

// Builds a URI from the parts that are given and leaves the others unset; user info is never
// filled in. The type is stored unchecked so that refusal rows can pass 9 or 0, which the copy
// must reject.
HttpUri *Uri(Arena &a, uint32_t type, const char *host, const char *path, const char *query) {
    auto *u = a.New<HttpUri>();
    u->enUriType = type;
    u->enScheme = HTTP_URI_SCHEME_HTTP;
    if (host != nullptr) {
        // The host-port record exists only when a host is given, which makes a null host the way
        // to test that branch. The scope id is set to kAbsent because a registered name has none,
        // and the port is fixed at 8080.
        u->pstHostPort = a.New<HttpHostPort>();
        u->pstHostPort->enHostType = HTTP_HOST_TYPE_REG_NAME;
        u->pstHostPort->uHostContent.pstrRegName = a.Str(host);
        u->pstHostPort->ulScopeId = kAbsent;
        u->pstHostPort->iPort = 8080;
    }
    if (path != nullptr) u->pstPath = a.Str(path);
    if (query != nullptr) u->pstQuery = a.Str(query);
    u->bIsNotAsterisk = 1;
    return u;
}

// A list record {count, array} as a host might build it, count and array set independently.
template <typename Hdr, typename Item>
Hdr *ListOf(Arena &a, uint32_t count, Item **items) {
    // Nothing ties the count to the array, so callers must keep them in step for valid sources and
    // may break them for refusals. When the array is nullptr the item type cannot be deduced and
    // has to be named, as the row for a count without an array does.
    return Value(a, Hdr{count, items});
}

// ---- the round-trip table ----

template <typename T>
void SameBytes(const void *s, const void *d) {
    // Suitable only for records without pointers, since a deep copy has different addresses
    // inside. In the table it is paired exactly with the rows that have no clear function.
    EXPECT_EQ(std::memcmp(s, d, sizeof(T)), 0);
}

// Zero is the smallest age and must copy normally; the refusal table holds the counterpart, an age
// of kAbsent.
void *BuildAge(Arena &a) { return Value(a, HttpAgeHdr{0}); }

void *BuildCacheCtrl(Arena &a) {
    // The 7 is written by hand and must match the directives listed below when one is added or
    // removed. The list mixes deltas of 0, 60 and kAbsent, a directive with two field names, an
    // extension with text, and a name count of 2 without an array, which reaches the early return
    // in ExpectSameNames.
    return ListOf<HttpCacheCtrlHdr>(
        a, 7,
        a.Arr({Directive(a, HTTP_CACHE_CTRL_MAX_AGE, 0),
               Directive(a, HTTP_CACHE_CTRL_NO_CACHE, kAbsent,
                         Names(a, {a.Str("Set-Cookie"), a.Str("X-Trace")})),
               Directive(a, HTTP_CACHE_CTRL_MAX_STALE, kAbsent),
               Directive(a, HTTP_CACHE_CTRL_EXTENSION, kAbsent, {}, "community=\"UCI\""),
               // Text on a directive that is no extension is not copied.
               Directive(a, HTTP_CACHE_CTRL_MAX_AGE, 60, {}, "stray"),
               Directive(a, HTTP_CACHE_CTRL_PRIVATE, kAbsent, HttpFieldNameList{2, nullptr}),
               Directive(a, HTTP_CACHE_CTRL_NO_STORE, kAbsent)}));
}
void SameCacheCtrl(const void *s, const void *d) {
    auto *a = static_cast<const HttpCacheCtrlHdr *>(s);
    auto *b = static_cast<const HttpCacheCtrlHdr *>(d);
    ExpectSameList(a->ulNoOfDirective, a->ppstDirective, b->ulNoOfDirective, b->ppstDirective,
                   "cache-control");
}

void *BuildPragma(Arena &a) {
    // One directive has no name or value and one has both, so the copy meets an empty and a filled
    // pair in the same list.
    return ListOf<HttpPragmaHdr>(a, 2,
                                 a.Arr({Pragma(a, HTTP_PRAGMA_NO_CACHE, nullptr, nullptr),
                                        Pragma(a, HTTP_PRAGMA_EXTENSION, "foo", "bar")}));
}
void SamePragma(const void *s, const void *d) {
    auto *a = static_cast<const HttpPragmaHdr *>(s);
    auto *b = static_cast<const HttpPragmaHdr *>(d);
    ExpectSameList(a->ulNoOfDirective, a->ppstDirective, b->ulNoOfDirective, b->ppstDirective,
                   "pragma");
}

// A weak tag with empty text checks that a zero-length string still comes back as a string and is
// not mistaken for a missing one.
void *BuildEtag(Arena &a) { return Value(a, HttpEtagHdr{Tag(a, 1, "")}); }
// No tag is set, so the copy has nothing to duplicate. For that reason this case is left out of
// the failing-allocation sweep.
void *BuildEtagNone(Arena &a) { return a.New<HttpEtagHdr>(); }
void SameEtag(const void *s, const void *d) {
    ExpectSame(static_cast<const HttpEtagHdr *>(s)->pstEntityTag,
               static_cast<const HttpEtagHdr *>(d)->pstEntityTag, "etag");
}

void *BuildIfMatch(Arena &a) {
    // One strong and one weak tag, so a copy that mixed up or dropped the flag would show. The
    // If-None-Match row uses this same source and comparison.
    return Value(a, HttpIfMatchHdr{0, 2, a.Arr({Tag(a, 0, "xyzzy"), Tag(a, 1, "r2d2")})});
}
void *BuildIfMatchAll(Arena &a) { return Value(a, HttpIfMatchHdr{1, 0, nullptr}); }
// A count of 5 with no array is accepted for this header, unlike for Cache-Control, where a count
// without an array is refused. The copy must repeat the 5 and the null.
void *BuildIfMatchCountOnly(Arena &a) { return Value(a, HttpIfMatchHdr{0, 5, nullptr}); }
void SameIfMatch(const void *s, const void *d) {
    auto *a = static_cast<const HttpIfMatchHdr *>(s);
    auto *b = static_cast<const HttpIfMatchHdr *>(d);
    EXPECT_EQ(a->bIsAll, b->bIsAll);
    // Handles two sources at once: the match-all form, where both counts are 0, and the count-only
    // form, where both must be 5. In neither may the copy gain an array.
    if (a->ppstEntityTag == nullptr) {
        EXPECT_EQ(a->ulNoOfEntityTag, b->ulNoOfEntityTag);
        EXPECT_EQ(b->ppstEntityTag, nullptr);
        return;
    }
    ExpectSameList(a->ulNoOfEntityTag, a->ppstEntityTag, b->ulNoOfEntityTag, b->ppstEntityTag,
                   "if-match");
}

void *BuildIfRange(Arena &a) {
    // Both parts are copied, whatever the flag says.
    return Value(
        a, HttpIfRangeHdr{0, Tag(a, 0, "abc"), Value(a, HttpDate{2026, 12, 27, 8, 49, 37, 7})});
}
void SameIfRange(const void *s, const void *d) {
    auto *a = static_cast<const HttpIfRangeHdr *>(s);
    auto *b = static_cast<const HttpIfRangeHdr *>(d);
    EXPECT_EQ(a->bIsEntityTag, b->bIsEntityTag);
    ExpectSame(a->pstEntityTag, b->pstEntityTag, "if-range.tag");
    // The memcmp below reads both dates, so the copy's must exist. The source date is taken for
    // granted because BuildIfRange sets it; a source without a date would need a null branch here.
    ASSERT_NE(b->pstDate, nullptr);
    EXPECT_NE(a->pstDate, b->pstDate);
    EXPECT_EQ(std::memcmp(a->pstDate, b->pstDate, sizeof(HttpDate)), 0);
}

// The last second of a February day puts hour, minute and second at their upper ends. The same
// source serves the four rows for Date, If-Modified-Since, If-Unmodified-Since and Last-Modified.
void *BuildDate(Arena &a) { return Value(a, HttpDate{2026, 2, 28, 23, 59, 59, 13}); }
// An Expires text that was no valid date holds the year 0xFFFF.
void *BuildBadExpires(Arena &a) { return Value(a, HttpDate{0xFFFF, 0, 0, 0, 0, 0, 0}); }

void *BuildRange(Arena &a) {
    // The three specs match the header form 0-499, -500 and 9500-. Each leaves a different set of
    // fields at kAbsent, so a copy that filled in or swapped a missing bound would be noticed.
    return ListOf<HttpRangeHdr>(a, 3,
                                a.Arr({Value(a, HttpByteRangeSpec{0, 499, kAbsent}),
                                       Value(a, HttpByteRangeSpec{kAbsent, kAbsent, 500}),
                                       Value(a, HttpByteRangeSpec{9500, kAbsent, kAbsent})}));
}
void SameRange(const void *s, const void *d) {
    auto *a = static_cast<const HttpRangeHdr *>(s);
    auto *b = static_cast<const HttpRangeHdr *>(d);
    ExpectSameList(a->ulNoOfByteSet, a->ppstByteRangeSet, b->ulNoOfByteSet, b->ppstByteRangeSet,
                   "range");
}

void *BuildContentRange(Arena &a) { return Value(a, HttpContentRangeHdr{0, 0, 499, 1, 0}); }

void *BuildLocation(Arena &a) {
    // Host, path and query are all present, so this source makes the copy duplicate the host-port
    // record as well as the strings.
    return Uri(a, HTTP_URI_TYPE_ABSOLUTE, "www.example.org", "/pub/index.html", "a=1");
}
void *BuildContentLocation(Arena &a) {
    // Has neither host nor query, which takes SameUri through its null host-port branch and checks
    // that absent parts stay absent.
    return Uri(a, HTTP_URI_TYPE_ABS_PATH, nullptr, "/docs/x.html", nullptr);
}
void SameUri(const void *s, const void *d) {
    ExpectSame(static_cast<const HttpUri *>(s), static_cast<const HttpUri *>(d), "uri");
}

void *BuildVary(Arena &a) {
    return Value(a, HttpVaryHdr{0, Names(a, {a.Str("Accept-Encoding"), a.Str("User-Agent")})});
}
// The match-all form carries no names, so the copy should succeed without a name array;
// ExpectSameNames then takes its null branch with 0 on both sides.
void *BuildVaryAll(Arena &a) { return Value(a, HttpVaryHdr{1, HttpFieldNameList{}}); }
void SameVary(const void *s, const void *d) {
    auto *a = static_cast<const HttpVaryHdr *>(s);
    auto *b = static_cast<const HttpVaryHdr *>(d);
    EXPECT_EQ(a->bIsAll, b->bIsAll);
    ExpectSameNames(a->stFieldNameList, b->stFieldNameList, "vary");
}

void *BuildSoap(Arena &a) { return Value(a, HttpSOAPActionHdr{a.Str("urn:x#Op")}); }
// A header record without a string is valid and must copy to one without a string. That differs
// from a string with a length but no bytes, which is refused.
void *BuildSoapEmpty(Arena &a) { return a.New<HttpSOAPActionHdr>(); }
void SameSoap(const void *s, const void *d) {
    ExpectSame(static_cast<const HttpSOAPActionHdr *>(s)->pstrSOAPAction,
               static_cast<const HttpSOAPActionHdr *>(d)->pstrSOAPAction, "soap");
}

// One row gives the name, record size, copy, clear, source builder and comparison. A null clear
// marks a flat record that owns nothing. Names become test names, so they must be unique and use
// only letters, digits and underscores, and AllocatingCases looks rows up by them.
const ValueCase kCases[] = {
    {"Age", sizeof(HttpAgeHdr), HttpDsmCopyAge, nullptr, BuildAge, SameBytes<HttpAgeHdr>},
    {"CacheControl", sizeof(HttpCacheCtrlHdr), HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl,
     BuildCacheCtrl, SameCacheCtrl},
    {"Pragma", sizeof(HttpPragmaHdr), HttpDsmCopyPragma, HttpDsmClearPragma, BuildPragma,
     SamePragma},
    {"EtagWeakEmpty", sizeof(HttpEtagHdr), HttpDsmCopyEtag, HttpDsmClearEtag, BuildEtag, SameEtag},
    {"EtagNone", sizeof(HttpEtagHdr), HttpDsmCopyEtag, HttpDsmClearEtag, BuildEtagNone, SameEtag},
    {"IfMatch", sizeof(HttpIfMatchHdr), HttpDsmCopyIfMatch, HttpDsmClearIfMatch, BuildIfMatch,
     SameIfMatch},
    {"IfMatchAll", sizeof(HttpIfMatchHdr), HttpDsmCopyIfMatch, HttpDsmClearIfMatch, BuildIfMatchAll,
     SameIfMatch},
    {"IfMatchCountWithoutArray", sizeof(HttpIfMatchHdr), HttpDsmCopyIfMatch, HttpDsmClearIfMatch,
     BuildIfMatchCountOnly, SameIfMatch},
    {"IfNoneMatch", sizeof(HttpIfMatchHdr), HttpDsmCopyIfNoneMatch, HttpDsmClearIfNoneMatch,
     BuildIfMatch, SameIfMatch},
    {"IfRange", sizeof(HttpIfRangeHdr), HttpDsmCopyIfRange, HttpDsmClearIfRange, BuildIfRange,
     SameIfRange},
    {"Date", sizeof(HttpDate), HttpDsmCopyDate, nullptr, BuildDate, SameBytes<HttpDate>},
    {"Expires", sizeof(HttpDate), HttpDsmCopyExpire, nullptr, BuildBadExpires, SameBytes<HttpDate>},
    {"IfModifiedSince", sizeof(HttpDate), HttpDsmCopyIfModifiedSince, nullptr, BuildDate,
     SameBytes<HttpDate>},
    {"IfUnmodifiedSince", sizeof(HttpDate), HttpDsmCopyIfUnmodifiedSince, nullptr, BuildDate,
     SameBytes<HttpDate>},
    {"LastModified", sizeof(HttpDate), HttpDsmCopyLastModified, nullptr, BuildDate,
     SameBytes<HttpDate>},
    {"Range", sizeof(HttpRangeHdr), HttpDsmCopyRange, HttpDsmClearRange, BuildRange, SameRange},
    {"ContentRange", sizeof(HttpContentRangeHdr), HttpDsmCopyContentRange, nullptr,
     BuildContentRange, SameBytes<HttpContentRangeHdr>},
    {"Location", sizeof(HttpUri), HttpDsmCopyLocation, HttpDsmClearLocation, BuildLocation,
     SameUri},
    {"ContentLocation", sizeof(HttpUri), HttpDsmCopyContentLocation, HttpDsmClearContentLocation,
     BuildContentLocation, SameUri},
    {"Vary", sizeof(HttpVaryHdr), HttpDsmCopyVary, HttpDsmClearVary, BuildVary, SameVary},
    {"VaryAll", sizeof(HttpVaryHdr), HttpDsmCopyVary, HttpDsmClearVary, BuildVaryAll, SameVary},
    {"SoapAction", sizeof(HttpSOAPActionHdr), HttpDsmCopySOAPAction, HttpDsmClearSOAPAction,
     BuildSoap, SameSoap},
    {"SoapActionEmpty", sizeof(HttpSOAPActionHdr), HttpDsmCopySOAPAction, HttpDsmClearSOAPAction,
     BuildSoapEmpty, SameSoap},
};

class CacheValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CacheValues, CopyIsDeepAndClearGivesEveryBlockBack) {
    zortest::val::RunRoundTrip(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dsm, CacheValues, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The cases whose copy allocates.
std::vector<ValueCase> AllocatingCases() {
    // Twelve of the 23 rows are left out: the seven flat records without a clear, and the five
    // whose pointers are all null, such as EtagNone and VaryAll. A sweep over failing allocations
    // would have nothing to fail there.
    static const char *const kNames[] = {"CacheControl",    "Pragma",  "EtagWeakEmpty", "IfMatch",
                                         "IfNoneMatch",     "IfRange", "Range",         "Location",
                                         "ContentLocation", "Vary",    "SoapAction"};
    std::vector<ValueCase> v;
    // Rows are picked by comparing text, so the result follows the order of kCases. A name that
    // matches no row adds nothing and raises no error, so renaming a row there means renaming it
    // in the list above too.
    for (const ValueCase &c : kCases)
        for (const char *n : kNames)
            if (std::string(c.name) == n) v.push_back(c);
    return v;
}

class CacheValueSweep : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CacheValueSweep, EveryFailingAllocationIsReported) {
    zortest::val::RunCopySweep(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dsm, CacheValueSweep, ::testing::ValuesIn(AllocatingCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- refusals ----

// A count whose array size does not fit the size type; the array is never read.
constexpr uint32_t kHugeCount = 0x40000000u;

// A row gives the name, source builder, copy, clear, expected kind, number of the failing place, a
// piece of the log text and a flag. In this table the flag is false only where an item inside the
// record is bad, such as a null second directive.
const Refusal kRefusals[] = {
    {"AgeAbsent", [](Arena &a) -> void * { return Value(a, HttpAgeHdr{kAbsent}); }, HttpDsmCopyAge,
     nullptr, 4, kCacheFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyAge ExtInfo: pstInAge = ", true},
    {"CacheCtrlEmpty", [](Arena &a) -> void * { return a.New<HttpCacheCtrlHdr>(); },
     HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl, 4, kCacheFile,
     ",pstInCacheCtrl->ulNoOfDirective = 0, pstInCacheCtrl->ppstDirective = ", true},
    {"CacheCtrlAllOnesCount",
     [](Arena &a) -> void * {
         // The array really holds one directive, so the copy has to turn the count down before it
         // walks the list; reading by this count would run far past the array.
         return ListOf<HttpCacheCtrlHdr>(a, kAbsent, a.Arr({Directive(a, 3, kAbsent)}));
     },
     HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl, 4, kCacheFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyCacheCtrl", true},
    {"CacheCtrlHugeCount",
     [](Arena &a) -> void * {
         // With 4-byte pointers the array size is 0x40000000 times 4, or 2 to the power 32, which
         // wraps to 0 in 32 bits; with 8-byte pointers it wraps to 0 as well. Unrefused, such a
         // count could lead to a tiny block being filled as a huge one.
         return ListOf<HttpCacheCtrlHdr>(a, kHugeCount, a.Arr({Directive(a, 3, kAbsent)}));
     },
     HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl, 4, kCacheFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyCacheCtrl", true},
    {"CacheCtrlCountWithoutArray",
     [](Arena &a) -> void * { return ListOf<HttpCacheCtrlHdr, HttpCacheDirective>(a, 1, nullptr); },
     HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl, 4, kCacheFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyCacheCtrl", true},
    {"CacheCtrlNullDirective",
     [](Arena &a) -> void * {
         // The item type is named because a list containing nullptr gives the compiler no single
         // pointer type to deduce. The good directive comes first so that the refusal happens with
         // part of the copy already made.
         return ListOf<HttpCacheCtrlHdr>(
             a, 2, a.Arr<HttpCacheDirective>({Directive(a, 3, kAbsent), nullptr}));
     },
     HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl, 4, kCacheFile,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyCacheCtrlValue", false},
    {"CacheCtrlNullFieldName",
     [](Arena &a) -> void * {
         // The bad entry lies two levels down, in the name list of an otherwise valid directive,
         // so the failure has to travel up through the name copy and the directive copy.
         auto *d = Directive(a, HTTP_CACHE_CTRL_NO_CACHE, kAbsent, Names(a, {a.Str("A"), nullptr}));
         return ListOf<HttpCacheCtrlHdr>(a, 1, a.Arr({d}));
     },
     HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl, 4, kStringFile,
     "[HTTP] HttpApiSmCopyString return fail FUNC: HttpDsmCopyAllCacheCtrlfeilds", false},
    {"PragmaEmpty", [](Arena &a) -> void * { return a.New<HttpPragmaHdr>(); }, HttpDsmCopyPragma,
     HttpDsmClearPragma, 4, kCacheFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyPragma ExtInfo: pstInPragma = ", true},
    {"PragmaNullDirective",
     [](Arena &a) -> void * {
         // The null stands second, and the expected log text contains index 1, so the message must
         // identify the bad entry and not just the list.
         return ListOf<HttpPragmaHdr>(
             a, 2, a.Arr<HttpPragmaDirective>({Pragma(a, 0, "a", "b"), nullptr}));
     },
     HttpDsmCopyPragma, HttpDsmClearPragma, 4, kCacheFile,
     "pstInPragma->ppstDirective[1] = ", false},
    {"IfMatchNullTag",
     [](Arena &a) -> void * {
         return Value(a, HttpIfMatchHdr{0, 2, a.Arr<HttpEntityTag>({Tag(a, 0, "a"), nullptr})});
     },
     HttpDsmCopyIfMatch, HttpDsmClearIfMatch, 4, kCacheFile,
     "[HTTP] HttpDsmCopyEntityTag return fail FUNC: HttpDsmCopyIfMatchExtInfo", false},
    {"IfNoneMatchNullTag",
     [](Arena &a) -> void * {
         // The expected message says that the If-Match copy failed, which shows that If-None-Match
         // is copied through it. The single entry is null, so no tag is copied first.
         return Value(a, HttpIfMatchHdr{0, 1, a.Arr<HttpEntityTag>({nullptr})});
     },
     HttpDsmCopyIfNoneMatch, HttpDsmClearIfNoneMatch, 4, kCacheFile,
     "[HTTP] HttpDsmCopyIfMatch return fail FUNC: HttpDsmCopyIfNoneMatchExtInfo", false},
    {"IfMatchHugeCount",
     [](Arena &a) -> void * {
         // The same oversized count as for Cache-Control, but this copy reports it as a failed
         // allocation and not as an invalid parameter, still with kind 4.
         return Value(a, HttpIfMatchHdr{0, kHugeCount, a.Arr({Tag(a, 0, "a")})});
     },
     HttpDsmCopyIfMatch, HttpDsmClearIfMatch, 4, kCacheFile,
     "[HTTP] malloc fail FUNC: HttpDsmCopyIfMatch", true},
    {"EtagOpaqueWithoutBytes",
     [](Arena &a) -> void * {
         auto *t = Tag(a, 0, "");
         // Raising the length to 4 on an empty text makes a string that claims bytes it does not
         // have. The string copy has to refuse it, and the tag copy adds its own message.
         t->pstrOpaqueTag->ulLength = 4;
         return Value(a, HttpEtagHdr{t});
     },
     HttpDsmCopyEtag, HttpDsmClearEtag, 4, kStringFile,
     "[HTTP] HttpApiSmCopyString return fail FUNC: HttpDsmCopyEntityTag", false},
    {"RangeEmpty", [](Arena &a) -> void * { return a.New<HttpRangeHdr>(); }, HttpDsmCopyRange,
     HttpDsmClearRange, 4, kCacheFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyRange ExtInfo: pstInRange = ", true},
    {"RangeNullSpec",
     [](Arena &a) -> void * {
         return ListOf<HttpRangeHdr>(
             a, 2, a.Arr<HttpByteRangeSpec>({Value(a, HttpByteRangeSpec{0, 1, kAbsent}), nullptr}));
     },
     HttpDsmCopyRange, HttpDsmClearRange, 4, kCacheFile,
     "pstInRange->ppstByteRangeSet[1] = ", false},
    {"RangeHugeCount",
     [](Arena &a) -> void * {
         return ListOf<HttpRangeHdr>(a, kHugeCount,
                                     a.Arr({Value(a, HttpByteRangeSpec{0, 1, kAbsent})}));
     },
     HttpDsmCopyRange, HttpDsmClearRange, 4, kCacheFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyRange", true},
    {"LocationBadUriType", [](Arena &a) -> void * { return Uri(a, 9, nullptr, "/", nullptr); },
     HttpDsmCopyLocation, HttpDsmClearLocation, 4, kRecordsFile,
     "[HTTP] HttpDsmCopyUri return fail FUNC: HttpDsmCopyLocationExtInfo: pstInLocation = ", true},
    {"ContentLocationBadUriType",
     [](Arena &a) -> void * { return Uri(a, 0, nullptr, "/", nullptr); },
     HttpDsmCopyContentLocation, HttpDsmClearContentLocation, 4, kRecordsFile,
     "[HTTP] HttpDsmCopyUri return fail FUNC: HttpDsmCopyContentLocation ExtInfo: ", true},
    {"VaryNullName",
     [](Arena &a) -> void * {
         return Value(a, HttpVaryHdr{0, Names(a, {a.Str("Accept"), nullptr})});
     },
     HttpDsmCopyVary, HttpDsmClearVary, 4, kStringFile,
     "[HTTP] HttpApiSmCopyString return fail FUNC: HttpDsmCopyVary", false},
    {"VaryHugeCount",
     [](Arena &a) -> void * {
         // Only one name backs the huge count. The expected number is kUriValueFile, whereas the
         // null-name row above expects kStringFile, because here the failure arises in the Vary
         // copy itself.
         return Value(a, HttpVaryHdr{0, HttpFieldNameList{kHugeCount, a.Arr({a.Str("A")})}});
     },
     HttpDsmCopyVary, HttpDsmClearVary, 4, kUriValueFile,
     "[HTTP] malloc fail FUNC: HttpDsmCopyVary", true},
    {"SoapActionWithoutBytes",
     [](Arena &a) -> void * {
         // Length 3 with a null data pointer is malformed, unlike a header with no string at all,
         // which SoapActionEmpty copies successfully.
         auto *s = Value(a, HttpSmString{3, nullptr});
         return Value(a, HttpSOAPActionHdr{s});
     },
     HttpDsmCopySOAPAction, HttpDsmClearSOAPAction, 4, kStringFile,
     "[HTTP] HttpSmCloneString fail FUNC: HttpDsmCopySOAPAction ExtInfo: In str=", true},
};

class CacheRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(CacheRefusals, RefusedWithKindAndLog) { zortest::val::RunRefusal(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Dsm, CacheRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Fixes the state a failed range copy leaves behind: specs before the bad one are kept, the bad
// slot is null, and the normal clear can release the rest.
TEST(CacheValuesEdges, RangeSpecsBeforeANullSpecStayCopied) {
    Arena a;
    auto *src = ListOf<HttpRangeHdr>(
        a, 2, a.Arr<HttpByteRangeSpec>({Value(a, HttpByteRangeSpec{0, 1, kAbsent}), nullptr}));
    // The destination starts zeroed, so anything found in it after the failed call was put there
    // by the copy.
    HttpRangeHdr dst{};
    EXPECT_EQ(HTTP_ERR_KIND(HttpDsmCopyRange(src, SysMem(), &dst)), 4u);
    // The count is the full 2, not the number of specs copied so far. The clear therefore meets a
    // null slot and has to pass over it. ASSERT protects the indexing below.
    ASSERT_EQ(dst.ulNoOfByteSet, 2u);
    ASSERT_NE(dst.ppstByteRangeSet[0], nullptr);
    ExpectSame(src->ppstByteRangeSet[0], dst.ppstByteRangeSet[0], "range[0]");
    EXPECT_EQ(dst.ppstByteRangeSet[1], nullptr);
    // A failed copy does not clean up after itself here, so the caller must clear the destination.
    // Afterwards the record must be all zero, count and array pointer included.
    HttpDsmClearRange(SysMem(), &dst);
    EXPECT_TRUE(zortest::val::IsZero(dst));
}

}  // namespace
