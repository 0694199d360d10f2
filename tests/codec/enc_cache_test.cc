// Value writers of Cache-Control, Pragma, the entity-tag validators, the five dates, Age, Range
// and Content-Range: golden texts through the header token table, refusals with their kinds and
// files, a failure at every append and the Expires line of an undecodable date. Then the round
// trip through the value decoders for these headers and those of enc_media_test.cc: decoding what
// was written gives back the typed values, and writing again gives the same text.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "enc_val_cache.h"
#include "fuzz/support/msg_print.h"
#include "tests/codec/enc_records.h"
#include "tests/codec/value_test_util.h"
#include "tests/codec/enc_writer_fixture.h"

namespace {

using zortest::EncWriterTest;
using zortest::FakeHost;

// These four numbers are compared with what HTTP_ERR_FILE takes out of a returned code. A refusal
// or failure therefore has to come from the expected source file as well as carry the expected
// kind, and moving a check from one writer to another changes the expected rows here even when the
// text stays the same.
constexpr uint32_t kCtrlFile = 79;   // Cache-Control and the directive values
constexpr uint32_t kCacheFile = 86;  // the other writers here
constexpr uint32_t kCommonFile = 82; // shared writers and token texts
constexpr uint32_t kDateFile = 96;
// All ones marks an absent number of seconds or byte position. This makes 4294967294 the largest
// max-stale value that can still be told from a bare directive. A suffix length gets no such
// treatment: RangeSuffixAbsent expects the marker itself to be written as the number 4294967295.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// The fields run year, month, day, hour, minute, second, weekday. The weekday counts up to 7 for
// Sunday, and the year-widening test below uses 6 for a Saturday.
constexpr HttpDate kDate = {1994, 11, 6, 8, 49, 37, 7};  // a Sunday
constexpr const char *kDateText = "Sun, 06 Nov 1994 08:49:37 GMT";

// Records of this file's headers over the shared arena.
class CacheArena : public zortest::Arena {
public:
    // With the defaults this gives a bare directive: seconds marked absent and an empty name list.
    // The type is stored as given, so the refusal rows can pass 0 or 14, which the writer has to
    // reject.
    HttpCacheDirective *Dir(uint32_t type, uint32_t seconds = kAbsent,
                            std::initializer_list<const char *> names = {}) {
        auto *d = New<HttpCacheDirective>();
        d->enCacheCtrlType = type;
        d->ulDeltaSeconds = seconds;
        d->stFieldNameList = Names(names);
        return d;
    }
    // A null text leaves pstrExtension alone, which is how CcExtensionNoText gets an extension
    // directive with nothing to write.
    HttpCacheDirective *Ext(const char *text) {
        auto *d = Dir(HTTP_CACHE_CTRL_EXTENSION);
        if (text != nullptr) d->pstrExtension = S(text);
        return d;
    }
    // A null entry among the names is kept as a null pointer and still counted, so {nullptr, "B"}
    // gives a count of 2 with the first name missing. That is the record behind
    // CcPrivateFirstNameMissing.
    HttpFieldNameList Names(std::initializer_list<const char *> names) {
        HttpFieldNameList l{};
        std::vector<HttpSmString *> v;
        for (const char *n : names) v.push_back(n != nullptr ? S(n) : nullptr);
        l.ulNoOfFieldName = static_cast<uint32_t>(v.size());
        // An empty list keeps the null array pointer from the value-initialised record.
        // CcNoCacheNamesNoArray relies on this: it raises the count afterwards to get a count
        // without an array.
        if (!v.empty()) l.ppstFieldName = Copy(v);
        return l;
    }
    // Null items are counted like the others, so a header with a missing directive can be built.
    // An empty list gives a count of 0, which the writer must refuse.
    HttpCacheCtrlHdr *Cc(std::initializer_list<HttpCacheDirective *> items) {
        auto *h = New<HttpCacheCtrlHdr>();
        h->ulNoOfDirective = static_cast<uint32_t>(items.size());
        h->ppstDirective = Arr(items);
        return h;
    }
    HttpPragmaDirective *Pragma(uint32_t type, const char *name = nullptr, const char *value = nullptr,
                                bool quoted = false) {
        auto *p = New<HttpPragmaDirective>();
        p->enPragmaType = type;
        if (name != nullptr) p->stExtension = *Nv(name, value, quoted);
        return p;
    }
    HttpPragmaHdr *Pragmas(std::initializer_list<HttpPragmaDirective *> items) {
        auto *h = New<HttpPragmaHdr>();
        h->ulNoOfDirective = static_cast<uint32_t>(items.size());
        h->ppstDirective = Arr(items);
        return h;
    }
    // The weak flag is stored as the number given, not reduced to 0 or 1. EtagWeakOnlyOne passes 2
    // and expects a plain "t" without W/, so the writer has to compare with 1 and not merely test
    // for non-zero.
    HttpEntityTag *Tag(uint32_t weak, const char *text) {
        auto *t = New<HttpEntityTag>();
        t->bIsWeak = weak;
        if (text != nullptr) t->pstrOpaqueTag = S(text);
        return t;
    }
    HttpEtagHdr *Etag(HttpEntityTag *tag) {
        auto *h = New<HttpEtagHdr>();
        h->pstEntityTag = tag;
        return h;
    }
    // Serves If-None-Match as well, since both headers use the same record. The "all" flag counts
    // as set for 7 as much as for 1, as IfNoneMatchAll shows, and it wins over tags that are
    // present. The array is set only when there are tags, so a later change of the count yields a
    // count without an array.
    HttpIfMatchHdr *IfMatch(uint32_t all, std::initializer_list<HttpEntityTag *> tags) {
        auto *h = New<HttpIfMatchHdr>();
        h->bIsAll = all;
        h->ulNoOfEntityTag = static_cast<uint32_t>(tags.size());
        if (tags.size() != 0) h->ppstEntityTag = Arr(tags);
        return h;
    }
    // Tag and date can both be set, so a case can prove that the flag alone decides which one is
    // written: with flag 0 and a tag "ignored" the date comes out. Either may also be null, to
    // make the chosen one missing.
    HttpIfRangeHdr *IfRange(uint32_t isTag, HttpEntityTag *tag, const HttpDate *date) {
        auto *h = New<HttpIfRangeHdr>();
        h->bIsEntityTag = isTag;
        h->pstEntityTag = tag;
        if (date != nullptr) h->pstDate = Date(*date);
        return h;
    }
    // Hands out a copy that may be changed. The date writer alters a two-digit year in the record
    // it gets, so the shared constant kDate must never be passed to it directly.
    HttpDate *Date(const HttpDate &d) {
        auto *p = New<HttpDate>();
        *p = d;
        return p;
    }
    HttpAgeHdr *Age(uint32_t v) {
        auto *h = New<HttpAgeHdr>();
        h->ulAgeValue = v;
        return h;
    }
    // The first position picks the form. When it is present the suffix is not looked at, so (9, 1,
    // 77) gives "9-1"; when it is absent the last position is not looked at, so (absent, 5, 0)
    // gives "-0". With a first position and an absent last one the range stays open, as in "500-".
    HttpByteRangeSpec *Spec(uint32_t first, uint32_t last, uint32_t suffix = kAbsent) {
        auto *s = New<HttpByteRangeSpec>();
        *s = HttpByteRangeSpec{first, last, suffix};
        return s;
    }
    HttpRangeHdr *Range(std::initializer_list<HttpByteRangeSpec *> specs) {
        auto *h = New<HttpRangeHdr>();
        h->ulNoOfByteSet = static_cast<uint32_t>(specs.size());
        h->ppstByteRangeSet = Arr(specs);
        return h;
    }
    HttpContentRangeHdr *ContentRange(uint32_t rangeStar, uint32_t first, uint32_t last,
                                      uint32_t lengthStar, uint32_t length) {
        auto *h = New<HttpContentRangeHdr>();
        *h = HttpContentRangeHdr{rangeStar, first, last, lengthStar, length};
        return h;
    }

private:
    // Keeps the pointer array alive for as long as the arena. Adding at the end of a deque does
    // not move the vectors already in it, so pointers handed out earlier stay good while further
    // lists are added.
    HttpSmString **Copy(const std::vector<HttpSmString *> &v) {
        m_lists.emplace_back(v);
        return m_lists.back().data();
    }
    std::deque<std::vector<HttpSmString *>> m_lists;
};

// One header value: its type, a builder of its record, and the golden text or the refusal.
struct CacheCase {
    const char *name;
    uint32_t type;
    // The record is built late, inside the running test, because the case lists are made when the
    // suites are instantiated and no arena exists yet. The pointer returned belongs to the arena
    // passed in and must not be used after that arena is gone.
    std::function<const void *(CacheArena &)> build;
    // In a refusal row this holds the text that is already in the message when the writer gives
    // up, for example "public, " when the second directive is the bad one.
    std::string expected;  // golden text
    uint32_t kind = 0;     // refusal kind; 0 for a golden case
    uint32_t file = 0;     // refusal file
};
// GoogleTest finds this by argument lookup and uses it to show the parameter. Without it a failure
// would print the raw bytes of the struct.
void PrintTo(const CacheCase &c, std::ostream *os) { *os << c.name; }

// Calls the writer through its row in the header table, so a wrong entry in the table fails the
// tests just as a wrong writer does. The type must be one that the table has, since the row is
// used at once. The result is 0 on success, otherwise a code holding a kind and a file.
uint32_t WriteRow(HttpEncodeState *st, ZorAbnfMsg *m, uint32_t type, const void *value) {
    return HttpCodecGetHdrTknRow(type)->pfnEncode(st, m, value);
}

// The name of each row becomes the last part of a test name, so it has to be unique in this list
// and made of letters, digits and underscores. Both tests of CacheGolden run over each row, so a
// new row is also swept for append failures.
std::vector<CacheCase> GoldenCases() {
    using A = CacheArena;
    return {
        // Cache-Control: directives with and without values.
        {"CcMaxAgeNoCache", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_MAX_AGE, 3600), a.Dir(HTTP_CACHE_CTRL_NO_CACHE)}); },
         "max-age=3600, no-cache"},
        {"CcMaxAgeZero", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_MAX_AGE, 0)}); }, "max-age=0"},
        {"CcNoCacheField", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_NO_CACHE, kAbsent, {"Set-Cookie"})}); },
         "no-cache=\"Set-Cookie\""},
        {"CcPrivateTwoFields", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_PRIVATE, kAbsent, {"A", "B"})}); },
         "private=\"A, B\""},
        {"CcPrivateBare", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_PRIVATE)}); }, "private"},
        {"CcMaxStale", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) {
             // The three forms side by side: absent seconds give the bare word, 0 is a real value
             // and is written, and 4294967294 is the last number below the absent marker. max-age,
             // min-fresh and s-maxage differ here, since absent seconds are refused for them.
             return a.Cc({a.Dir(HTTP_CACHE_CTRL_MAX_STALE), a.Dir(HTTP_CACHE_CTRL_MAX_STALE, 0),
                          a.Dir(HTTP_CACHE_CTRL_MAX_STALE, 4294967294u)});
         },
         "max-stale, max-stale=0, max-stale=4294967294"},
        {"CcSecondsTypes", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_MIN_FRESH, 60), a.Dir(HTTP_CACHE_CTRL_S_MAXAGE, 7)}); },
         "min-fresh=60, s-maxage=7"},
        // The bare directives ignore whatever seconds and names they carry.
        {"CcBareIgnoreValues", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) {
             return a.Cc({a.Dir(HTTP_CACHE_CTRL_NO_STORE, 5, {"X"}), a.Dir(HTTP_CACHE_CTRL_NO_TRANSFORM, 0),
                          a.Dir(HTTP_CACHE_CTRL_ONLY_IF_CACHED), a.Dir(HTTP_CACHE_CTRL_PUBLIC),
                          a.Dir(HTTP_CACHE_CTRL_MUST_REVALIDATE),
                          a.Dir(HTTP_CACHE_CTRL_PROXY_REVALIDATE, 1, {"Y"})});
         },
         "no-store, no-transform, only-if-cached, public, must-revalidate, proxy-revalidate"},
        {"CcExtensions", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Ext("community=\"UCI, x\""), a.Ext("foo"), a.Ext("bar=1")}); },
         "community=\"UCI, x\", foo, bar=1"},
        // Pragma.
        {"PragmaNoCache", HTTP_HDR_TYPE_PRAGMA,
         [](A &a) { return a.Pragmas({a.Pragma(HTTP_PRAGMA_NO_CACHE, "ignored", "x")}); }, "no-cache"},
        {"PragmaExtensions", HTTP_HDR_TYPE_PRAGMA,
         [](A &a) {
             // Types 0 and 7 both come out as extensions. A pair without a value is written as the
             // name alone, with no "=", and the quoted flag is what puts the quotes round "d e".
             return a.Pragmas({a.Pragma(0, "foo"), a.Pragma(7, "a", "b"), a.Pragma(0, "c", "d e", true),
                               a.Pragma(HTTP_PRAGMA_NO_CACHE)});
         },
         "foo, a=b, c=\"d e\", no-cache"},
        // Entity tags: weak and strong, empty, "*".
        {"EtagStrong", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(0, "xyzzy")); }, "\"xyzzy\""},
        {"EtagWeak", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(1, "xyzzy")); }, "W/\"xyzzy\""},
        {"EtagEmpty", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(1, "")); }, "W/\"\""},
        {"EtagAbsentText", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(0, nullptr)); }, "\"\""},
        {"EtagEscapedQuote", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(0, "a\\\"b\\\\")); },
         "\"a\\\"b\\\\\""},
        {"CcFieldNameEscapedQuote", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_NO_CACHE, kAbsent, {"A\\\"B"})}); },
         "no-cache=\"A\\\"B\""},
        {"EtagWeakOnlyOne", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(2, "t")); }, "\"t\""},
        {"IfMatchAll", HTTP_HDR_TYPE_IF_MATCH,
         [](A &a) { return a.IfMatch(1, {a.Tag(0, "ignored")}); }, "*"},
        {"IfMatchTags", HTTP_HDR_TYPE_IF_MATCH,
         [](A &a) { return a.IfMatch(0, {a.Tag(0, "xyzzy"), a.Tag(1, "r2d2xxxx"), a.Tag(0, "")}); },
         "\"xyzzy\", W/\"r2d2xxxx\", \"\""},
        {"IfNoneMatchAll", HTTP_HDR_TYPE_IF_NONE_MATCH, [](A &a) { return a.IfMatch(7, {}); }, "*"},
        {"IfNoneMatchOne", HTTP_HDR_TYPE_IF_NONE_MATCH,
         [](A &a) { return a.IfMatch(0, {a.Tag(1, "c3piozzzz")}); }, "W/\"c3piozzzz\""},
        // If-Range both ways.
        {"IfRangeTag", HTTP_HDR_TYPE_IF_RANGE,
         [](A &a) { return a.IfRange(1, a.Tag(1, "v1"), &kDate); }, "W/\"v1\""},
        {"IfRangeDate", HTTP_HDR_TYPE_IF_RANGE,
         [](A &a) { return a.IfRange(0, a.Tag(0, "ignored"), &kDate); }, kDateText},
        // The five dates and Expires with an undecodable date.
        {"Date", HTTP_HDR_TYPE_DATE, [](A &a) { return a.Date(kDate); }, kDateText},
        {"LastModified", HTTP_HDR_TYPE_LAST_MODIFIED, [](A &a) { return a.Date(kDate); }, kDateText},
        {"IfModifiedSince", HTTP_HDR_TYPE_IF_MODIFIED_SINCE, [](A &a) { return a.Date(kDate); }, kDateText},
        {"IfUnmodifiedSince", HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE, [](A &a) { return a.Date(kDate); },
         kDateText},
        {"Expires", HTTP_HDR_TYPE_EXPIRES, [](A &a) { return a.Date(kDate); }, kDateText},
        {"ExpiresTwoDigitYear", HTTP_HDR_TYPE_EXPIRES,
         [](A &a) { return a.Date(HttpDate{94, 11, 6, 8, 49, 37, 7}); }, kDateText},
        {"ExpiresUndecodable", HTTP_HDR_TYPE_EXPIRES,
         [](A &a) { return a.Date(HttpDate{0xFFFF, 0, 0, 0, 0, 0, 0}); }, " 0"},
        // Age.
        {"AgeZero", HTTP_HDR_TYPE_AGE, [](A &a) { return a.Age(0); }, "0"},
        {"AgeMax", HTTP_HDR_TYPE_AGE, [](A &a) { return a.Age(4294967295u); }, "4294967295"},
        // Ranges of every form.
        {"RangeClosedAndSuffix", HTTP_HDR_TYPE_RANGE,
         [](A &a) { return a.Range({a.Spec(0, 499), a.Spec(kAbsent, kAbsent, 500)}); }, "bytes=0-499, -500"},
        {"RangeOpen", HTTP_HDR_TYPE_RANGE, [](A &a) { return a.Range({a.Spec(500, kAbsent)}); },
         "bytes=500-"},
        {"RangeNoOrderCheck", HTTP_HDR_TYPE_RANGE,
         [](A &a) { return a.Range({a.Spec(9, 1, 77), a.Spec(kAbsent, 5, 0), a.Spec(0, 0)}); },
         "bytes=9-1, -0, 0-0"},
        {"RangeSuffixAbsent", HTTP_HDR_TYPE_RANGE,
         [](A &a) { return a.Range({a.Spec(kAbsent, kAbsent, kAbsent)}); }, "bytes=-4294967295"},
        {"ContentRangeStarRange", HTTP_HDR_TYPE_CONTENT_RANGE,
         [](A &a) { return a.ContentRange(1, 5, 6, 0, 1234); }, "bytes */1234"},
        {"ContentRangeStarLength", HTTP_HDR_TYPE_CONTENT_RANGE,
         [](A &a) { return a.ContentRange(0, 0, 99, 1, 7); }, "bytes 0-99/*"},
        {"ContentRangeFull", HTTP_HDR_TYPE_CONTENT_RANGE,
         [](A &a) { return a.ContentRange(0, 21010, 47021, 0, 47022); }, "bytes 21010-47021/47022"},
        {"ContentRangeBothStars", HTTP_HDR_TYPE_CONTENT_RANGE,
         [](A &a) { return a.ContentRange(1, 0, 0, 1, 0); }, "bytes */*"},
    };
}

// Golden and refusal rows need separate fixture classes, because GoogleTest runs each TEST_P of a
// class over all parameters given to that class. With one class the refusal rows would also be
// swept for append failures.
class CacheGolden : public EncWriterTest, public ::testing::WithParamInterface<CacheCase> {};

// Besides the text, a successful write must leave the error file in the state at 0, so no step on
// the way may have recorded a failure and then carried on.
TEST_P(CacheGolden, WritesTheFieldValueThroughTheTable) {
    const CacheCase &c = GetParam();
    CacheArena a;
    ASSERT_EQ(WriteRow(&st, &abnf, c.type, c.build(a)), 0u);
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(st.ulErrFileId, 0u);
}

// Every append failing in turn: an append kind each time (never a refusal), its position
// recorded, and what was left is a prefix of the golden text.
TEST_P(CacheGolden, FailsAtEveryAppend) {
    const CacheCase &c = GetParam();
    CacheArena a;
    // Built once, before the sweep, so each run writes the same record. ExpiresTwoDigitYear
    // depends on the text staying the same although the writer may already have changed 94 to 1994
    // in that record.
    const void *value = c.build(a);
    const auto failures = SweepAppends([&] { return WriteRow(&st, &abnf, c.type, value); }, c.expected);
    // Stops a sweep that found no append from passing, since the loop below would then check
    // nothing.
    ASSERT_FALSE(failures.empty());
    for (const Failure &f : failures) {
        // 0x191 is the kind most rows of the refusal table expect. A valid value whose append
        // fails must not be reported as if the value itself were bad.
        EXPECT_NE(HTTP_ERR_KIND(f.code), 0x191u) << f.textBefore;
        // Compares the front of the golden text, cut to the length of what was written, with what
        // was written. For "max-age=0" the text "max-age" passes; a text longer than the golden
        // one cannot match, because the cut is then shorter than it.
        EXPECT_EQ(c.expected.compare(0, f.textBefore.size(), f.textBefore), 0) << f.textBefore;
    }
}

// The lambda replaces the running number GoogleTest would put at the end of the test name with the
// name of the row, so a single case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Headers, CacheGolden, ::testing::ValuesIn(GoldenCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Which kind and file each failing append reports, for one value of each shape.
TEST_F(EncWriterTest, CacheAppendFailuresNameTheirPiece) {
    // Each expected list has one kind and file pair for each append, in the order the appends are
    // made. Splitting or merging appends in a writer changes the list even when the written text
    // is the same.
    CacheArena a;
    using KF = std::vector<std::pair<uint32_t, uint32_t>>;
    // Ten appends: three for the name, "=" and number of max-age=0, two for the comma and blank
    // between directives, three for no-cache, "=" and the opening quote, then the name A and the
    // closing quote. The single characters share the kind 0x1AA, and only the file tells the list
    // separator from the ones the directive writer adds.
    const HttpCacheCtrlHdr *cc =
        a.Cc({a.Dir(HTTP_CACHE_CTRL_MAX_AGE, 0), a.Dir(HTTP_CACHE_CTRL_NO_CACHE, kAbsent, {"A"})});
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_CACHE_CONTROL, cc); },
                                         "max-age=0, no-cache=\"A\"")),
              (KF{{0x1AC, kCommonFile}, {0x1AA, kCtrlFile}, {0x1AE, kCtrlFile},  // max-age=0
                  {0x1AA, kCommonFile}, {0x1AA, kCommonFile},                    // ", "
                  {0x1AC, kCommonFile}, {0x1AA, kCtrlFile}, {0x1AA, kCtrlFile},  // no-cache="
                  {0x1AC, kCommonFile}, {0x1AA, kCtrlFile}}));                   // A"
    // Four appends: W/ comes from the writers of the cache headers, while the opening quote, the x
    // and the closing quote come from the shared tag writer. The change of file marks where one
    // hands over to the other.
    const HttpEtagHdr *tag = a.Etag(a.Tag(1, "x"));
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_ETAG, tag); },
                                         "W/\"x\"")),
              (KF{{0x1AA, kCacheFile}, {0x1AF, kCommonFile}, {0x1AF, kCommonFile}, {0x1AF, kCommonFile}}));
    // Seven appends: the word bytes, the blank, 1, the minus, 2, the slash and 3. Words report
    // 0x1AC, single characters 0x1AA and numbers 0x1AE.
    const HttpContentRangeHdr *cr = a.ContentRange(0, 1, 2, 0, 3);
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_CONTENT_RANGE, cr); },
                                         "bytes 1-2/3")),
              (KF{{0x1AC, kCacheFile}, {0x1AA, kCacheFile}, {0x1AE, kCacheFile}, {0x1AA, kCacheFile},
                  {0x1AE, kCacheFile}, {0x1AA, kCacheFile}, {0x1AE, kCacheFile}}));
    // Four appends: the word bytes, "=", the minus and the 5. The unit and its "=" are written
    // before the first item, which is why the refusals for Range leave "bytes=" behind.
    const HttpRangeHdr *range = a.Range({a.Spec(kAbsent, kAbsent, 5)});
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_RANGE, range); },
                                         "bytes=-5")),
              (KF{{0x1AC, kCacheFile}, {0x1AA, kCacheFile}, {0x1AA, kCacheFile}, {0x1AE, kCacheFile}}));
    // The blank and the zero go out in one append, so there is just one failure to see. The month,
    // day and weekday are set to 1 here and the output is still " 0", so the year 0xFFFF is enough
    // to mark the date as undecodable.
    const HttpDate *expires = a.Date(HttpDate{0xFFFF, 1, 1, 0, 0, 0, 1});
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_EXPIRES, expires); },
                                         " 0")),
              (KF{{0x1AC, kCacheFile}}));
}

// The rows fix how far each writer gets before it refuses. Checking a value earlier or later
// changes the expected text of its row even if the kind and file stay the same.
std::vector<CacheCase> RefusalCases() {
    using A = CacheArena;
    // Kind for a directive type the writer does not know. The rows try 0 and 14; the log test
    // below shows s-maxage as 13, so 14 is the next number up. In the 14 row the separator is
    // already written when the type is looked at, hence "public, ".
    const uint32_t kBadType = 0x1B8;
    return {
        {"CcNull", HTTP_HDR_TYPE_CACHE_CONTROL, [](A &) { return nullptr; }, "", 0x191, kCtrlFile},
        {"CcEmpty", HTTP_HDR_TYPE_CACHE_CONTROL, [](A &a) { return a.Cc({}); }, "", 0x191, kCtrlFile},
        {"CcMissingDirective", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_PUBLIC), nullptr}); }, "public, ", 0x191, kCacheFile},
        {"CcTypeZero", HTTP_HDR_TYPE_CACHE_CONTROL, [](A &a) { return a.Cc({a.Dir(0)}); }, "", kBadType,
         kCacheFile},
        {"CcTypeFourteen", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_PUBLIC), a.Dir(14)}); }, "public, ", kBadType,
         kCacheFile},
        {"CcExtensionNoText", HTTP_HDR_TYPE_CACHE_CONTROL, [](A &a) { return a.Cc({a.Ext(nullptr)}); }, "",
         0x191, kCacheFile},
        {"CcExtensionLineBreak", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Ext("a\r\nX-Injected: 1")}); }, "", 0x191, kCacheFile},
        {"CcMaxAgeAbsent", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_MAX_AGE)}); }, "max-age", 0x191, kCtrlFile},
        {"CcMinFreshAbsent", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_MIN_FRESH)}); }, "min-fresh", 0x191, kCtrlFile},
        {"CcSMaxAgeAbsent", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_S_MAXAGE)}); }, "s-maxage", 0x191, kCtrlFile},
        {"CcNoCacheNamesNoArray", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) {
             // A count of 1 with no array gets as far as the opening quote, where the shared list
             // writer finds the array missing. A name with unsuitable characters is caught sooner:
             // the rows with a closing quote or a lone backslash stop after the bare directive
             // word, before "=", and report the other file.
             auto *d = a.Dir(HTTP_CACHE_CTRL_NO_CACHE);
             d->stFieldNameList.ulNoOfFieldName = 1;
             return a.Cc({d});
         },
         "no-cache=\"", 0x191, kCommonFile},
        {"CcPrivateFirstNameMissing", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_PRIVATE, kAbsent, {nullptr, "B"})}); },
         "private=\"", 0x191, kCommonFile},
        {"CcFieldNameClosesQuotes", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_NO_CACHE, kAbsent, {"A", "B\", max-age=9, x=\"y"})}); },
         "no-cache", 0x191, kCtrlFile},
        {"CcFieldNameLoneBackslash", HTTP_HDR_TYPE_CACHE_CONTROL,
         [](A &a) { return a.Cc({a.Dir(HTTP_CACHE_CTRL_PRIVATE, kAbsent, {"A\\"})}); }, "private", 0x191,
         kCtrlFile},
        {"PragmaNull", HTTP_HDR_TYPE_PRAGMA, [](A &) { return nullptr; }, "", 0x191, kCacheFile},
        {"PragmaEmpty", HTTP_HDR_TYPE_PRAGMA, [](A &a) { return a.Pragmas({}); }, "", 0x191, kCacheFile},
        {"PragmaMissing", HTTP_HDR_TYPE_PRAGMA, [](A &a) { return a.Pragmas({nullptr}); }, "", 0x191,
         kCacheFile},
        {"PragmaExtensionNoName", HTTP_HDR_TYPE_PRAGMA,
         [](A &a) { return a.Pragmas({a.Pragma(HTTP_PRAGMA_NO_CACHE), a.Pragma(0)}); }, "no-cache, ",
         0x191, kCommonFile},
        {"EtagNull", HTTP_HDR_TYPE_ETAG, [](A &) { return nullptr; }, "", 0x191, kCacheFile},
        {"EtagNoTag", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(nullptr); }, "", 0x191, kCacheFile},
        {"EtagLineBreak", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(0, "a\nb")); }, "\"", 0x191,
         kCommonFile},
        {"EtagQuote", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(1, "a\"b")); }, "W/", 0x191,
         kCommonFile},
        {"EtagLoneBackslash", HTTP_HDR_TYPE_ETAG, [](A &a) { return a.Etag(a.Tag(0, "ab\\")); }, "", 0x191,
         kCommonFile},
        {"IfMatchQuoteInSecondTag", HTTP_HDR_TYPE_IF_MATCH,
         [](A &a) { return a.IfMatch(0, {a.Tag(0, "a"), a.Tag(0, "\", W/\"x")}); }, "\"a\", ", 0x191,
         kCommonFile},
        {"IfMatchNull", HTTP_HDR_TYPE_IF_MATCH, [](A &) { return nullptr; }, "", 0x191, kCacheFile},
        {"IfMatchEmpty", HTTP_HDR_TYPE_IF_MATCH, [](A &a) { return a.IfMatch(0, {}); }, "", 0x191,
         kCacheFile},
        {"IfMatchMissingTag", HTTP_HDR_TYPE_IF_MATCH,
         [](A &a) { return a.IfMatch(0, {a.Tag(0, "a"), nullptr}); }, "\"a\", ", 0x191, kCacheFile},
        {"IfNoneMatchEmpty", HTTP_HDR_TYPE_IF_NONE_MATCH, [](A &a) { return a.IfMatch(0, {}); }, "", 0x191,
         kCacheFile},
        {"IfNoneMatchCountNoArray", HTTP_HDR_TYPE_IF_NONE_MATCH,
         [](A &a) {
             // The empty tag list left the array pointer alone, so this record claims three tags
             // and has none. It has to be refused before the first character, with the same kind
             // and file as a count of 0.
             auto *h = a.IfMatch(0, {});
             h->ulNoOfEntityTag = 3;
             return h;
         },
         "", 0x191, kCacheFile},
        {"IfRangeNull", HTTP_HDR_TYPE_IF_RANGE, [](A &) { return nullptr; }, "", 0x191, kCacheFile},
        {"IfRangeTagMissing", HTTP_HDR_TYPE_IF_RANGE, [](A &a) { return a.IfRange(1, nullptr, &kDate); }, "",
         0x191, kCacheFile},
        {"IfRangeDateMissing", HTTP_HDR_TYPE_IF_RANGE,
         [](A &a) { return a.IfRange(0, a.Tag(0, "t"), nullptr); }, "", 0x191, kDateFile},
        {"DateNull", HTTP_HDR_TYPE_DATE, [](A &) { return nullptr; }, "", 0x191, kDateFile},
        {"ExpiresNull", HTTP_HDR_TYPE_EXPIRES, [](A &) { return nullptr; }, "", 0x191, kDateFile},
        {"LastModifiedBadMonth", HTTP_HDR_TYPE_LAST_MODIFIED,
         [](A &a) { return a.Date(HttpDate{1994, 13, 6, 8, 49, 37, 7}); }, "Sun, 06 ", 0x1A0, kDateFile},
        {"AgeNull", HTTP_HDR_TYPE_AGE, [](A &) { return nullptr; }, "", 0x191, kCacheFile},
        {"RangeNull", HTTP_HDR_TYPE_RANGE, [](A &) { return nullptr; }, "bytes=", 0x191, kCacheFile},
        {"RangeEmpty", HTTP_HDR_TYPE_RANGE, [](A &a) { return a.Range({}); }, "bytes=", 0x191, kCacheFile},
        {"RangeMissingSpec", HTTP_HDR_TYPE_RANGE, [](A &a) { return a.Range({a.Spec(0, 1), nullptr}); },
         "bytes=0-1, ", 0x191, kCacheFile},
        {"ContentRangeNull", HTTP_HDR_TYPE_CONTENT_RANGE, [](A &) { return nullptr; }, "", 0x191,
         kCacheFile},
    };
}

// Kept apart from CacheGolden so that each set of rows meets only the tests meant for it.
class CacheRefusal : public EncWriterTest, public ::testing::WithParamInterface<CacheCase> {};

// The kind and file of the refusal, its position recorded, and nothing written past the point
// where the value was found wanting.
TEST_P(CacheRefusal, RefusesWithItsKind) {
    const CacheCase &c = GetParam();
    CacheArena a;
    // The arena must outlive this call, because the record built in it is read by the writer.
    const uint32_t code = WriteRow(&st, &abnf, c.type, c.build(a));
    EXPECT_EQ(HTTP_ERR_KIND(code), c.kind);
    EXPECT_EQ(HTTP_ERR_FILE(code), c.file);
    ExpectPosOf(code);
    // A refusal does not take back what was appended before it: absent seconds for max-age leave
    // "max-age" in the message, without "=". A caller that sees a code other than 0 must not treat
    // the message as complete.
    EXPECT_EQ(Text(), c.expected);
}

// GoogleTest joins the prefix with the suite name, so Headers can be used for all three suites
// without a clash.
INSTANTIATE_TEST_SUITE_P(Headers, CacheRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The log lines are matched with their exact spelling and spacing, so rewording a message in a
// writer means changing the text here too. Each check follows the write that should cause the
// line.
TEST_F(EncWriterTest, CacheRefusalsAreLogged) {
    CacheArena a;
    (void)WriteRow(&st, &abnf, HTTP_HDR_TYPE_CACHE_CONTROL, a.Cc({a.Dir(14)}));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalld CacheControl directive. FUNC: HttpEncodeDirective ExtInfo: "
        "pstDirective->enCacheCtrlType=14"));
    (void)WriteRow(&st, &abnf, HTTP_HDR_TYPE_CACHE_CONTROL, a.Cc({a.Dir(HTTP_CACHE_CTRL_S_MAXAGE)}));
    // Ret=0x0 shows that no append had failed when the line was logged: the writer stopped because
    // the seconds were absent.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Add delta-seconds failed. FUNC: HttpEncodeDirectiveCacheCtrlTypeMaxAge ExtInfo: "
        "Ret=0x0 type=13"));
    (void)WriteRow(&st, &abnf, HTTP_HDR_TYPE_RANGE, a.Range({nullptr}));
    // The text ends after the equals sign, so the way a missing item is printed is left open.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpEncodeSingleByteSet  ExtInfo: pstRangeSet = "));
}

// The date writer widens a two-digit year in the record it is handed.
TEST_F(EncWriterTest, DateHeaderWidensTheYearInItsRecord) {
    // Must not be const: the writer takes the record through a const pointer and still changes the
    // year in it. The year 49 becomes 2049, while 94 in the golden table becomes 1994, so the
    // change of century lies somewhere between those two.
    HttpDate d{49, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(WriteRow(&st, &abnf, HTTP_HDR_TYPE_DATE, &d), 0u);
    EXPECT_EQ(Text(), "Sat, 02 Jan 2049 03:04:05 GMT");
    EXPECT_EQ(d.usYear, 2049u);
}

// With the name and ": " the walk writes before the value, an undecodable Expires reads as two
// blanks and "0".
TEST_F(EncWriterTest, ExpiresLineOfAnUndecodableDate) {
    const HttpDate d{0xFFFF, 0, 0, 0, 0, 0, 0};
    // Name and writer come from the same table row, as they do when a whole header is written. The
    // pieces are "Expires: ", then " 0", then the line end, which gives the two blanks in the
    // expected line.
    const HttpHdrTknRow *row = HttpCodecGetHdrTknRow(HTTP_HDR_TYPE_EXPIRES);
    ASSERT_EQ(HttpEncodeAddHeadNameColon(&st, &abnf, reinterpret_cast<const uint8_t *>(row->pcTknStr),
                                         row->ulTknLen),
              0u);
    ASSERT_EQ(row->pfnEncode(&st, &abnf, &d), 0u);
    ASSERT_EQ(HttpEncodeAddCrLf(&abnf), 0u);
    EXPECT_EQ(Text(), "Expires:  0\r\n");
}

// ---- Round trip through the value decoders ----

// The record as the codec tool prints it, on one line.
std::string Printed(uint32_t type, const void *pv) { return zorfuzz::PrintedValueLine(type, pv); }

// A list of two decoded records: the same number of items, then the items pairwise.
template <typename T, typename F>
void ExpectEachPair(uint32_t na, T *const *pa, uint32_t nb, T *const *pb, F expect) {
    // An ASSERT leaves only this helper, not the test that called it. It has to come first all the
    // same, since the loop reads both arrays up to one count and would run past the shorter one.
    // With a count of 0 the arrays are not touched and may be null.
    ASSERT_EQ(na, nb);
    for (uint32_t i = 0; i < na; ++i) {
        ASSERT_TRUE(pa[i] != nullptr && pb[i] != nullptr) << "item " << i;
        expect(*pa[i], *pb[i]);
    }
}

// An item whose kind hides fields from the printer, printed as an extension item so that they
// show.
template <typename H, typename T>
std::string PrintedAsExtension(uint32_t type, T item, uint32_t T::*kind, uint32_t extension) {
    item.*kind = extension;
    T *items[] = {&item};
    // Relies on the header record starting with the count, followed by the pointer to the item
    // array. The record points at locals, which is fine because the text is made before this
    // function returns.
    const H h{1, items};
    return Printed(type, &h);
}

// What the printer leaves out of two decoded records of one header type, field by field: flags
// as stored (it shows set or not), what a kind or a '*' hides, the whole of an undecodable
// Expires date, and the host bytes, zone, port and scheme kind an address form does not show.
void ExpectSameUnprinted(uint32_t type, const void *pa, const void *pb) {
    if (pa == nullptr || pb == nullptr) return;  // the printed texts differ already
    // Either both tags are missing or both are there; only then is the flag compared, as the
    // stored number. The tag text is not checked here because the printed record already shows it.
    // The ASSERT needs a lambda that returns nothing.
    auto sameTag = [](const HttpEntityTag *a, const HttpEntityTag *b) {
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a != nullptr) EXPECT_EQ(a->bIsWeak, b->bIsWeak);
    };
    switch (type) {
        case HTTP_HDR_TYPE_PRAGMA: {
            auto *a = static_cast<const HttpPragmaHdr *>(pa);
            auto *b = static_cast<const HttpPragmaHdr *>(pb);
            ExpectEachPair(a->ulNoOfDirective, a->ppstDirective, b->ulNoOfDirective, b->ppstDirective,
                           [](const HttpPragmaDirective &x, const HttpPragmaDirective &y) {
                               // The kinds are compared before the reprinting below, which
                               // overwrites them and would hide a difference.
                               EXPECT_EQ(x.enPragmaType, y.enPragmaType);
                               // For a no-cache item the printer does not show the name and value.
                               // Printing both items as extensions brings out whatever the decoder
                               // left in those fields, so leftovers from one decoding that differ
                               // from the next are noticed.
                               auto ext = [](const HttpPragmaDirective &d) {
                                   return PrintedAsExtension<HttpPragmaHdr>(
                                       HTTP_HDR_TYPE_PRAGMA, d, &HttpPragmaDirective::enPragmaType,
                                       HTTP_PRAGMA_EXTENSION);
                               };
                               EXPECT_EQ(ext(x), ext(y));
                           });
            return;
        }
        case HTTP_HDR_TYPE_ETAG:
            sameTag(static_cast<const HttpEtagHdr *>(pa)->pstEntityTag,
                    static_cast<const HttpEtagHdr *>(pb)->pstEntityTag);
            return;
        case HTTP_HDR_TYPE_IF_MATCH:
        case HTTP_HDR_TYPE_IF_NONE_MATCH: {
            auto *a = static_cast<const HttpIfMatchHdr *>(pa);
            auto *b = static_cast<const HttpIfMatchHdr *>(pb);
            EXPECT_EQ(a->bIsAll, b->bIsAll);
            // The lambda captures sameTag by reference, which is fine since ExpectEachPair calls
            // it before returning and does not keep it.
            ExpectEachPair(a->ulNoOfEntityTag, a->ppstEntityTag, b->ulNoOfEntityTag, b->ppstEntityTag,
                           [&](const HttpEntityTag &x, const HttpEntityTag &y) { sameTag(&x, &y); });
            return;
        }
        case HTTP_HDR_TYPE_IF_RANGE: {
            auto *a = static_cast<const HttpIfRangeHdr *>(pa);
            auto *b = static_cast<const HttpIfRangeHdr *>(pb);
            // The flag is compared as stored, then the weak flag of the tag. For a date both tags
            // have to be missing, or both present.
            EXPECT_EQ(a->bIsEntityTag, b->bIsEntityTag);
            sameTag(a->pstEntityTag, b->pstEntityTag);
            return;
        }
        case HTTP_HDR_TYPE_EXPIRES: {
            auto *a = static_cast<const HttpDate *>(pa);
            auto *b = static_cast<const HttpDate *>(pb);
            // Decoding "0" gives an undecodable date, and its text " 0" says nothing about the
            // single fields. Comparing them one by one shows that a second decoding fills the
            // record in the same way.
            EXPECT_EQ(a->usYear, b->usYear);
            EXPECT_EQ(a->ucMonth, b->ucMonth);
            EXPECT_EQ(a->ucDay, b->ucDay);
            EXPECT_EQ(a->ucHour, b->ucHour);
            EXPECT_EQ(a->ucMinute, b->ucMinute);
            EXPECT_EQ(a->ucSecond, b->ucSecond);
            EXPECT_EQ(a->ucWeekDay, b->ucWeekDay);
            return;
        }
        case HTTP_HDR_TYPE_CONTENT_RANGE: {
            auto *a = static_cast<const HttpContentRangeHdr *>(pa);
            auto *b = static_cast<const HttpContentRangeHdr *>(pb);
            EXPECT_EQ(a->bIsRangeAsterisk, b->bIsRangeAsterisk);
            EXPECT_EQ(a->ulFirstBytePos, b->ulFirstBytePos);
            EXPECT_EQ(a->ulLastBytePos, b->ulLastBytePos);
            EXPECT_EQ(a->bIsLengthAsterisk, b->bIsLengthAsterisk);
            EXPECT_EQ(a->ulInstanceLength, b->ulInstanceLength);
            return;
        }
        case HTTP_HDR_TYPE_ACCEPT: {
            auto *a = static_cast<const HttpAccept *>(pa);
            auto *b = static_cast<const HttpAccept *>(pb);
            ExpectEachPair(a->ulNoOfAcceptVal, a->ppstAcceptVal, b->ulNoOfAcceptVal, b->ppstAcceptVal,
                           [](const HttpMediaRange &x, const HttpMediaRange &y) {
                               // Both wildcard flags are compared as stored numbers, since the
                               // printed text cannot tell 1 from another non-zero value.
                               EXPECT_EQ(x.bAllMediaType, y.bAllMediaType);
                               EXPECT_EQ(x.bAllSubMediaType, y.bAllSubMediaType);
                           });
            return;
        }
        case HTTP_HDR_TYPE_ACCEPT_CHARSET: {
            auto *a = static_cast<const HttpAcceptCharset *>(pa);
            auto *b = static_cast<const HttpAcceptCharset *>(pb);
            ExpectEachPair(a->ulNoOfCharset, a->ppstAcptChrsetLst, b->ulNoOfCharset, b->ppstAcptChrsetLst,
                           [](const HttpCharset &x, const HttpCharset &y) {
                               EXPECT_EQ(x.enCharsetType, y.enCharsetType);
                           });
            return;
        }
        case HTTP_HDR_TYPE_VARY:
            EXPECT_EQ(static_cast<const HttpVaryHdr *>(pa)->bIsAll, static_cast<const HttpVaryHdr *>(pb)->bIsAll);
            return;
        case HTTP_HDR_TYPE_LOCATION:
        case HTTP_HDR_TYPE_CONTENT_LOCATION: {
            auto *a = static_cast<const HttpUri *>(pa);
            auto *b = static_cast<const HttpUri *>(pb);
            EXPECT_EQ(a->enScheme, b->enScheme);
            // Has to stop here when only one side has a host, because the next lines read through
            // both pointers after testing just the first.
            ASSERT_EQ(a->pstHostPort == nullptr, b->pstHostPort == nullptr);
            if (const HttpHostPort *x = a->pstHostPort, *y = b->pstHostPort; x != nullptr) {
                // The host type says which member of the union is in use, so the comparison of the
                // address bytes makes sense only when both types agree.
                ASSERT_EQ(x->enHostType, y->enHostType);
                EXPECT_EQ(x->iPort, y->iPort);
                EXPECT_EQ(x->ulScopeId, y->ulScopeId);
                // A registered name does not use the address bytes of the union, so they are
                // compared only for the other host types, and then all 16 of them.
                if (x->enHostType != HTTP_HOST_TYPE_REG_NAME)
                    EXPECT_EQ(std::memcmp(x->uHostContent.aucIpAddr, y->uHostContent.aucIpAddr, 16), 0);
            }
            return;
        }
        case HTTP_HDR_TYPE_TE: {
            auto *a = static_cast<const HttpTEHdr *>(pa);
            auto *b = static_cast<const HttpTEHdr *>(pb);
            ExpectEachPair(a->ulNoOfTCodings, a->ppstTCoding, b->ulNoOfTCodings, b->ppstTCoding,
                           [](const HttpTCoding &x, const HttpTCoding &y) {
                               EXPECT_EQ(x.enTCodingType, y.enTCodingType);
                               auto ext = [](const HttpTCoding &t) {
                                   return PrintedAsExtension<HttpTEHdr>(HTTP_HDR_TYPE_TE, t,
                                                                        &HttpTCoding::enTCodingType,
                                                                        HTTP_TCODING_EXTENSION);
                               };
                               EXPECT_EQ(ext(x), ext(y));
                           });
            return;
        }
        default: return;  // the printer shows every field
    }
}

// A field value as received, and the text the writer gives for what it decodes to ("" = the
// received text itself).
struct RoundTripCase {
    const char *name;
    uint32_t type;
    // Given without the line end, which Decode adds.
    std::string received;
    // Empty means that the writer must give back exactly what was received. AcceptEmpty and
    // TEEmpty fit this rule, since there both texts are empty.
    std::string written = "";
};
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

// Most rows come back unchanged; the ones with a second text show what the round trip normalises.
// Seconds are capped at 2147483648, which is 2 to the power of 31, and this hits 4294967295 for
// Age although it fits in 32 bits. Spacing round commas and semicolons is made uniform, and the
// older date form "Sun Nov  6 08:49:37 1994" comes out as kDateText.
std::vector<RoundTripCase> RoundTripCases() {
    return {
        {"CcDirectives", HTTP_HDR_TYPE_CACHE_CONTROL,
         "max-age=0, no-cache=\"Set-Cookie\", private, community=\"UCI, x\", max-stale, max-stale=10"},
        {"CcEveryDirective", HTTP_HDR_TYPE_CACHE_CONTROL,
         "no-cache, no-store, max-age=1, min-fresh=2, no-transform, only-if-cached, public, "
         "private=\"A, B\", must-revalidate, proxy-revalidate, s-maxage=3, ext=tok"},
        {"CcCappedSeconds", HTTP_HDR_TYPE_CACHE_CONTROL, "max-age=99999999999", "max-age=2147483648"},
        {"CcSpacing", HTTP_HDR_TYPE_CACHE_CONTROL, "public ,max-age=5", "public, max-age=5"},
        {"Pragma", HTTP_HDR_TYPE_PRAGMA, "no-cache, foo, a=b, c=\"d e\""},
        {"EtagStrong", HTTP_HDR_TYPE_ETAG, "\"xyzzy\""},
        {"EtagWeak", HTTP_HDR_TYPE_ETAG, "W/\"xyzzy\""},
        {"EtagEmpty", HTTP_HDR_TYPE_ETAG, "\"\""},
        {"IfMatchAll", HTTP_HDR_TYPE_IF_MATCH, "*"},
        {"IfMatchTags", HTTP_HDR_TYPE_IF_MATCH, "\"a\", W/\"b\", \"\""},
        {"IfNoneMatch", HTTP_HDR_TYPE_IF_NONE_MATCH, "W/\"c3piozzzz\""},
        {"IfNoneMatchAll", HTTP_HDR_TYPE_IF_NONE_MATCH, "*"},
        {"IfRangeTag", HTTP_HDR_TYPE_IF_RANGE, "\"v1\""},
        {"IfRangeDate", HTTP_HDR_TYPE_IF_RANGE, kDateText},
        {"Date", HTTP_HDR_TYPE_DATE, kDateText},
        {"LastModified", HTTP_HDR_TYPE_LAST_MODIFIED, "Fri, 31 Dec 1999 23:59:59 GMT"},
        {"IfModifiedSince", HTTP_HDR_TYPE_IF_MODIFIED_SINCE, "Sun Nov  6 08:49:37 1994", kDateText},
        {"IfUnmodifiedSince", HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE, kDateText},
        {"Expires", HTTP_HDR_TYPE_EXPIRES, kDateText},
        {"ExpiresUndecodable", HTTP_HDR_TYPE_EXPIRES, "0", " 0"},
        {"AgeZero", HTTP_HDR_TYPE_AGE, "0"},
        {"AgeCapped", HTTP_HDR_TYPE_AGE, "4294967295", "2147483648"},
        {"RangeEveryForm", HTTP_HDR_TYPE_RANGE, "bytes=0-499, -500, 500-, 9-1"},
        {"ContentRangeStarRange", HTTP_HDR_TYPE_CONTENT_RANGE, "bytes */1234"},
        {"ContentRangeStarLength", HTTP_HDR_TYPE_CONTENT_RANGE, "bytes 0-99/*"},
        {"ContentRange", HTTP_HDR_TYPE_CONTENT_RANGE, "bytes 21010-47021/47022"},
        {"ContentType", HTTP_HDR_TYPE_CONTENT_TYPE, "text/html;charset=utf-8"},
        {"ContentTypeQuoted", HTTP_HDR_TYPE_CONTENT_TYPE, "multipart/form-data; boundary=\"a b\"",
         "multipart/form-data;boundary=\"a b\""},
        {"AcceptPatch", HTTP_HDR_TYPE_ACCEPT_PATCH, "application/example, text/example;charset=utf-8"},
        {"AcceptAll", HTTP_HDR_TYPE_ACCEPT, "*/*"},
        {"AcceptParams", HTTP_HDR_TYPE_ACCEPT,
         "text/*;q=0.3, text/html;q=0.7, text/html;level=1, */*;q=0.5;ext=\"x y\";flag"},
        {"AcceptCharset", HTTP_HDR_TYPE_ACCEPT_CHARSET, "*;q=0, utf-8, iso-8859-5;q=0.8"},
        {"VaryAll", HTTP_HDR_TYPE_VARY, "*"},
        {"VaryNames", HTTP_HDR_TYPE_VARY, "Accept-Encoding, User-Agent"},
        {"Trailer", HTTP_HDR_TYPE_TRAILER, "Expires, Content-MD5"},
        {"Location", HTTP_HDR_TYPE_LOCATION, "http://www.example.org:8080/pub/People.html?a=b"},
        {"LocationOtherScheme", HTTP_HDR_TYPE_LOCATION, "https://u@h/p"},
        {"ContentLocationRelative", HTTP_HDR_TYPE_CONTENT_LOCATION, "/index.htm"},
        {"ContentLocationAbsolute", HTTP_HDR_TYPE_CONTENT_LOCATION, "http://h/p?q"},
        {"SoapAction", HTTP_HDR_TYPE_SOAPACTION, "\"urn:x#op\""},
        {"SoapActionEmpty", HTTP_HDR_TYPE_SOAPACTION, "\"\""},
        {"AcceptEmpty", HTTP_HDR_TYPE_ACCEPT, ""},
        {"TEEmpty", HTTP_HDR_TYPE_TE, ""},
        {"TE", HTTP_HDR_TYPE_TE, "trailers, deflate;q=0.5, gzip;a=b;q=0.3;x=\"y z\""},
    };
}

// Writes with the fixture it derives from and decodes with a second fixture held as a member, so
// one test can go back and forth between the two. SetUp and TearDown have to drive the member by
// hand, because GoogleTest calls them only on the test object itself.
class RoundTrip : public EncWriterTest, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    // The value decoders' world: a codec context, a page memory and a scanner.
    struct Decoder : zortest::DecodeFixture {
        // GoogleTest leaves TestBody pure virtual, so the fixture needs a body before it can be a
        // plain member. It has nothing to do, as this object is not run as a test.
        void TestBody() override {}
        // Up and Down give the enclosing fixture a public way to the set-up and tear-down of this
        // one.
        void Up() { SetUp(); }
        void Down() { TearDown(); }
        // The decoder of the type over a field value, as the header framework hands it over:
        // after the blanks that follow the colon, with the line end still to come.
        const void *Decode(uint32_t type, const std::string &value) {
            // The blanks are skipped here because the written Expires value " 0" starts with one.
            // An empty or all-blank value gives npos, and substr would throw on that, so such a
            // value is scanned as the bare line end.
            const size_t at = value.find_first_not_of(" \t");
            void *pv = nullptr;
            // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a
            // value. After a failed decoding the function therefore still returns, possibly with
            // null, and the caller has to allow for that.
            EXPECT_EQ(HttpCodecGetHdrTknRow(type)->pfnDecode(
                          &m_stInfo, Scan((at == std::string::npos ? "" : value.substr(at)) + "\r\n"), &pv),
                      0u)
                << value;
            // The decoder must use up the whole value and leave the line end alone. One that stops
            // early would otherwise go unnoticed whenever the part it did read looks right.
            EXPECT_EQ(Rest(), "\r\n") << value;
            return pv;
        }
    };
    // The writer side is set up first and taken down last, so the decoder lives wholly inside it.
    void SetUp() override {
        EncWriterTest::SetUp();
        dec.Up();
    }
    void TearDown() override {
        dec.Down();
        EncWriterTest::TearDown();
    }
    std::string Encode(uint32_t type, const void *pv) {
        // Each test writes twice and compares both texts, so the message must be started afresh or
        // the second text would follow the first.
        Fresh();
        EXPECT_EQ(WriteRow(&st, &abnf, type, pv), 0u);
        return Text();
    }
    // Both records of a test are decoded by this one object and compared afterwards, so the first
    // has to stay valid while the second is being decoded.
    Decoder dec;
};

TEST_P(RoundTrip, DecodingWhatWasWrittenGivesTheValuesBack) {
    const RoundTripCase &c = GetParam();
    const void *m = dec.Decode(c.type, c.received);
    // Stops before a missing record reaches the writer. The second record below is not checked
    // this way: a null one shows up as a difference in the printed text.
    ASSERT_NE(m, nullptr);
    const std::string text = Encode(c.type, m);
    EXPECT_EQ(text, c.written.empty() ? c.received : c.written);
    const void *m2 = dec.Decode(c.type, text);
    // The first record is printed after it has been written, so a change the writer makes in it,
    // such as widening a year, is part of what the second record is compared with.
    EXPECT_EQ(Printed(c.type, m2), Printed(c.type, m));
    ExpectSameUnprinted(c.type, m, m2);
    // Writing the second record must give the same text again, so one trip is enough to reach the
    // normal form: "max-age=99999999999" becomes "max-age=2147483648" and then stays that way.
    EXPECT_EQ(Encode(c.type, m2), text);
}

INSTANTIATE_TEST_SUITE_P(Headers, RoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
