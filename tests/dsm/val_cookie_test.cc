// Cookie, Set-Cookie and Set-Cookie2 values: deep copies and clears through the attribute kind
// tables, refusals of malformed records, partial clears and allocation failures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "values_cookie.h"

// Comparisons of the cookie records, declared before the list comparison that calls them.
namespace zortest::val {
// The record types are global, so argument lookup would not find functions in this namespace. The
// list template sees only those declared before its own definition, so these lines must stay above
// the support header, and a new item type compared in a list needs its declaration here too.
void ExpectSame(const HttpCookieValue *a, const HttpCookieValue *b, const std::string &at);
void ExpectSame(const HttpCookieAv *a, const HttpCookieAv *b, const std::string &at);
void ExpectSame(const HttpCookie *a, const HttpCookie *b, const std::string &at);
}  // namespace zortest::val

#include "dsm/val_support.h"

using namespace zortest::val;
using zortest::FakeHost;

namespace zortest::val {

// A value behind a pointer (path, domain, version): NULL stays NULL, else a record of its own.
void ExpectSameValue(const HttpValue *a, const HttpValue *b, const std::string &at) {
    // Path, domain and version are optional. An absent one must stay absent in the copy, not turn
    // into a record with empty text.
    if (a == nullptr) {
        EXPECT_EQ(b, nullptr) << at;
        return;
    }
    // Both records are read below, so a missing copy ends the comparison here. The address check
    // that follows then rules out a copy that only stored the source pointer.
    ASSERT_NE(b, nullptr) << at;
    EXPECT_NE(a, b) << at << ": value record shared";
    EXPECT_EQ(a->enValueType, b->enValueType) << at;
    ExpectSame(a->pstrValue, b->pstrValue, at + ".text");
}

void ExpectSame(const HttpCookieValue *a, const HttpCookieValue *b, const std::string &at) {
    // The name and value pair is embedded in the record, so it is compared by address with no null
    // case, while path and domain go through the helper that allows null.
    ExpectSame(&a->stNameValue, &b->stNameValue, at + ".nv");
    ExpectSameValue(a->pstPathValue, b->pstPathValue, at + ".path");
    ExpectSameValue(a->pstDominValue, b->pstDominValue, at + ".domain");
}

// The union as Set-Cookie2 carries it; kinds without a value keep a zero union.
void ExpectSame(const HttpCookieAv *a, const HttpCookieAv *b, const std::string &at) {
    // The switch picks the union member by the source kind and reads that member from both sides.
    // If the kinds differed, the copy's union would be read as the wrong type, so a mismatch must
    // stop here.
    ASSERT_EQ(a->enCookieAv, b->enCookieAv) << at;
    switch (a->enCookieAv) {
        case HTTP_COOKIE_AV_COMMENT:
        case HTTP_COOKIE_AV_DOMAIN:
        case HTTP_COOKIE_AV_MAX_AGE:
        case HTTP_COOKIE_AV_PATH:
            // These four kinds share the typed-value member, held by value in the union. Only its
            // text is a separate allocation, so there is no record address to compare.
            EXPECT_EQ(a->unCookieAv.stValue.enValueType, b->unCookieAv.stValue.enValueType) << at;
            ExpectSame(a->unCookieAv.stValue.pstrValue, b->unCookieAv.stValue.pstrValue, at);
            return;
        case HTTP_COOKIE_AV_VERSION:
            // Version is a plain number in the union, not text as it is in the Cookie header, so
            // comparing the number is enough.
            EXPECT_EQ(a->unCookieAv.ulVersion, b->unCookieAv.ulVersion) << at;
            return;
        case HTTP_COOKIE_AV_COMMENT_URL:
            ExpectSame(a->unCookieAv.pstCommentURL, b->unCookieAv.pstCommentURL, at + ".url");
            return;
        case HTTP_COOKIE_AV_PORT: {
            const HttpPortList &pa = a->unCookieAv.stPortList;
            const HttpPortList &pb = b->unCookieAv.stPortList;
            // The source count sets how many bytes the memcmp below reads from both arrays, so
            // unequal counts must stop the comparison before that.
            ASSERT_EQ(pa.ulNoOfPort, pb.ulNoOfPort) << at;
            // A Port attribute without a list is valid and must copy to a count of 0 with no
            // array.
            if (pa.ulNoOfPort == 0) {
                EXPECT_EQ(pb.pulPort, nullptr) << at;
                return;
            }
            EXPECT_NE(pa.pulPort, pb.pulPort) << at << ": port array shared";
            // Ports are 32-bit numbers, so the pair 80 and 8080 from BuildSetCookie2 compares 8
            // bytes.
            EXPECT_EQ(std::memcmp(pa.pulPort, pb.pulPort, pa.ulNoOfPort * sizeof(uint32_t)), 0)
                << at;
            return;
        }
        default:
            // Secure, Discard and the unknown kinds such as 0, 12 and all ones end up here. Only
            // the copy's union is checked, so a source of such a kind may hold anything and the
            // copy must still be zero.
            EXPECT_TRUE(IsZero(b->unCookieAv)) << at << ": a kind without a value copied one";
    }
}

void ExpectSame(const HttpCookie *a, const HttpCookie *b, const std::string &at) {
    ExpectSame(&a->stNameValue, &b->stNameValue, at + ".nv");
    if (a->ppstCookieAv == nullptr) {  // a count without an array is carried over
        EXPECT_EQ(b->ulNoOfCookieAv, a->ulNoOfCookieAv) << at;
        EXPECT_EQ(b->ppstCookieAv, nullptr) << at;
        return;
    }
    // Reached only when the source has an array; the attribute comparison declared above is then
    // applied to the entries.
    ExpectSameList(a->ulNoOfCookieAv, a->ppstCookieAv, b->ulNoOfCookieAv, b->ppstCookieAv,
                   at + ".av");
}

}  // namespace zortest::val

namespace {

template <typename T>
const T *As(const void *pv) {
    return static_cast<const T *>(pv);
}

// The text goes straight to the string builder, so callers that want no value leave out the whole
// record instead of passing null. The type defaults to token.
HttpValue *Val(Arena &a, const char *text, uint32_t type = HTTP_VALUE_TYPE_TOKEN) {
    auto *v = a.New<HttpValue>();
    v->enValueType = type;
    v->pstrValue = a.Str(text);
    return v;
}

HttpCookieValue *CookieVal(Arena &a, const char *name, const char *value, const char *path,
                           const char *domain) {
    auto *cv = a.New<HttpCookieValue>();
    cv->stNameValue = *a.Nv(name, value);
    // The path gets the quoted-string type and the domain the token type. Since ExpectSameValue
    // compares types, a copy that mixed up the two records would be caught even if their texts
    // were alike.
    cv->pstPathValue = path ? Val(a, path, HTTP_VALUE_TYPE_QUOTED_STRING) : nullptr;
    cv->pstDominValue = domain ? Val(a, domain) : nullptr;
    return cv;
}

// Fills the typed-value member whatever the kind, so it is meant for Comment, Domain, Max-Age and
// Path. Other kinds keep something else in the union and have their own builders.
HttpCookieAv *AvValue(Arena &a, uint32_t kind, const char *text) {
    auto *av = a.New<HttpCookieAv>();
    av->enCookieAv = kind;
    av->unCookieAv.stValue = *Val(a, text);
    return av;
}

HttpCookieAv *AvKind(Arena &a, uint32_t kind) {
    // Only the kind is set and it is not checked, which lets the tables build unknown kinds. The
    // version, URL and port builders start from this one and add their member.
    auto *av = a.New<HttpCookieAv>();
    av->enCookieAv = kind;
    return av;
}

HttpCookieAv *AvVersion(Arena &a, uint32_t version) {
    auto *av = AvKind(a, HTTP_COOKIE_AV_VERSION);
    av->unCookieAv.ulVersion = version;
    return av;
}

HttpCookieAv *AvUrl(Arena &a, const char *url) {
    auto *av = AvKind(a, HTTP_COOKIE_AV_COMMENT_URL);
    // A null URL is stored as null on purpose: the refusal row for a comment URL without text
    // depends on it.
    av->unCookieAv.pstCommentURL = url ? a.Str(url) : nullptr;
    return av;
}

HttpCookieAv *AvPort(Arena &a, std::initializer_list<uint32_t> ports) {
    auto *av = AvKind(a, HTTP_COOKIE_AV_PORT);
    // An empty list skips the array and leaves the union as created, which gives a bare Port
    // attribute with count 0 and no array.
    if (ports.size() != 0) {
        // The arena block has room for four ports whatever the list size, so callers must pass at
        // most four. The stored count is the real list size: for 80 and 8080 it is 2 and the other
        // two slots are ignored.
        auto *arr = a.New<std::array<uint32_t, 4>>();
        std::copy(ports.begin(), ports.end(), arr->begin());
        av->unCookieAv.stPortList = HttpPortList{static_cast<uint32_t>(ports.size()), arr->data()};
    }
    return av;
}

HttpCookie *Cookie(Arena &a, const char *name, const char *value,
                   std::initializer_list<HttpCookieAv *> avs) {
    auto *c = a.New<HttpCookie>();
    c->stNameValue = *a.Nv(name, value);
    // Null attributes are counted like the rest, as the null-attribute refusals need. An empty
    // list gives count 0 and a null array, a valid cookie without attributes.
    c->ulNoOfCookieAv = static_cast<uint32_t>(avs.size());
    c->ppstCookieAv = avs.size() ? a.Arr(avs) : nullptr;
    return c;
}

HttpSetCookie *SetCookie(Arena &a, std::initializer_list<HttpCookie *> cookies) {
    auto *s = a.New<HttpSetCookie>();
    s->ulNoOfCookie = static_cast<uint32_t>(cookies.size());
    // Unlike the attribute list in Cookie, the array is requested even for an empty list. A row
    // that needs a missing array therefore sets the pointer to null itself.
    s->ppstCookieList = a.Arr(cookies);
    return s;
}

// ---- valid sources ----

void *BuildCookie(Arena &a) {
    auto *h = a.New<HttpHdrCookie>();
    // The version is required; a refusal row shows that a header without it is turned down. Here
    // it is text in a value record, not a number as in the Version attribute.
    h->stCookieVersion.pstValue = Val(a, "1");
    // The three entries cover a full value with path and domain, one with empty text and neither
    // part, and one whose text is removed further down. Empty and missing text must stay different
    // in the copy.
    h->ppstCookieValue = a.Arr({CookieVal(a, "sid", "abc", "/acme", ".example.org"),
                                CookieVal(a, "lang", "", nullptr, nullptr),
                                CookieVal(a, "flag", "x", nullptr, nullptr)});
    // Set by hand, so it must follow the number of entries in the array above.
    h->ulNoOfCookieValue = 3;
    // A name without '=' decodes with no value; such a message must still copy.
    h->ppstCookieValue[2]->stNameValue.stValue.pstrValue = nullptr;
    return h;
}
void SameCookie(const void *s, const void *d) {
    auto *a = As<HttpHdrCookie>(s);
    auto *b = As<HttpHdrCookie>(d);
    // The version is compared by its own call because it lies outside the value list; the list
    // call then covers the cookies.
    ExpectSameValue(a->stCookieVersion.pstValue, b->stCookieVersion.pstValue, "version");
    ExpectSameList(a->ulNoOfCookieValue, a->ppstCookieValue, b->ulNoOfCookieValue,
                   b->ppstCookieValue, "cookie");
}

// Every Set-Cookie kind, an unknown kind (copied alone), and a cookie whose attribute count
// comes without an array (carried over as it stands).
void *BuildSetCookie(Arena &a) {
    // The builder gives count 0 and no array for an empty list. Raising the count to 2 afterwards
    // creates the mismatch that the cookie comparison expects to be carried over.
    auto *noArray = Cookie(a, "b", "2", {});
    noArray->ulNoOfCookieAv = 2;
    return SetCookie(a, {Cookie(a, "a", "1",
                                {AvValue(a, HTTP_COOKIE_AV_COMMENT, "hi"),
                                 AvValue(a, HTTP_COOKIE_AV_DOMAIN, ".acme"),
                                 AvValue(a, HTTP_COOKIE_AV_MAX_AGE, "3600"),
                                 AvValue(a, HTTP_COOKIE_AV_PATH, "/"),
                                 AvKind(a, HTTP_COOKIE_AV_SECURE), AvVersion(a, 1), AvKind(a, 12)}),
                         noArray});
}

// Every Set-Cookie2 kind in one cookie (Comment before Version), a bare Port, and kinds 0, 12
// and all-ones, which index no row.
void *BuildSetCookie2(Arena &a) {
    // The second cookie has an empty value as well as the odd attributes, and the third has no
    // attributes at all. A clean first cookie before them shows that kinds without a table row do
    // not disturb the known ones.
    return SetCookie(
        a,
        {Cookie(a, "a", "1",
                {AvValue(a, HTTP_COOKIE_AV_COMMENT, "hi"), AvVersion(a, 1),
                 AvValue(a, HTTP_COOKIE_AV_DOMAIN, ".acme"),
                 AvValue(a, HTTP_COOKIE_AV_MAX_AGE, "60"), AvValue(a, HTTP_COOKIE_AV_PATH, "/"),
                 AvKind(a, HTTP_COOKIE_AV_SECURE), AvUrl(a, "http://acme/why"),
                 AvKind(a, HTTP_COOKIE_AV_DISCARD), AvPort(a, {80, 8080})}),
         Cookie(a, "b", "", {AvPort(a, {}), AvKind(a, 0), AvKind(a, 12), AvKind(a, 0xFFFFFFFFu)}),
         Cookie(a, "c", "3", {})});
}

// Serves both Set-Cookie and Set-Cookie2, which share one record type. It fits the first only
// because BuildSetCookie leaves out CommentURL and Port, whose values the attribute comparison
// would demand from the copy.
void SameSetCookie(const void *s, const void *d) {
    auto *a = As<HttpSetCookie>(s);
    auto *b = As<HttpSetCookie>(d);
    ExpectSameList(a->ulNoOfCookie, a->ppstCookieList, b->ulNoOfCookie, b->ppstCookieList,
                   "cookie");
}

// The two Set-Cookie rows differ only in operations and source. Names become test names, so they
// must be unique and contain only letters, digits and underscores.
const ValueCase kCases[] = {
    {"Cookie", sizeof(HttpHdrCookie), HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, BuildCookie,
     SameCookie},
    {"SetCookie", sizeof(HttpSetCookie), HttpDsmCopySetCookie, HttpDsmClearSetCookie,
     BuildSetCookie, SameSetCookie},
    {"SetCookie2", sizeof(HttpSetCookie), HttpDsmCopySetCookie2, HttpDsmClearSetCookie2,
     BuildSetCookie2, SameSetCookie},
};

class CookieValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CookieValue, DeepCopyAndClearGiveEveryBlockBack) { RunRoundTrip(GetParam()); }
// The sweep runs over the whole table without a filter, because the three sources all hold strings
// and arrays that the copy must allocate.
TEST_P(CookieValue, EveryFailedAllocationIsReportedAndClearable) { RunCopySweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, CookieValue, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CookieValueRegistry, RowsNameTheseOperations) {
    // Ties the three header types to the operations tested here and to the record sizes, so the
    // table the library looks up cannot drift to another function unnoticed. Both Set-Cookie types
    // expect the same size.
    ExpectRegistryRows({
        {HTTP_HDR_TYPE_COOKIE, HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, sizeof(HttpHdrCookie)},
        {HTTP_HDR_TYPE_SET_COOKIE, HttpDsmCopySetCookie, HttpDsmClearSetCookie,
         sizeof(HttpSetCookie)},
        {HTTP_HDR_TYPE_SET_COOKIE2, HttpDsmCopySetCookie2, HttpDsmClearSetCookie2,
         sizeof(HttpSetCookie)},
    });
}

// ---- refusals ----

// A count whose pointer array does not fit the 32-bit size type, on 32- and 64-bit hosts alike.
constexpr uint32_t kHugeCount = 0x80000000u;

// Builds a header with a valid version, so that a refusal comes from the values under test and not
// from a missing version. Count and array follow the list, and rows damage them afterwards.
void *CookieWithValues(Arena &a, std::initializer_list<HttpCookieValue *> values) {
    auto *h = a.New<HttpHdrCookie>();
    h->stCookieVersion.pstValue = Val(a, "1");
    h->ulNoOfCookieValue = static_cast<uint32_t>(values.size());
    h->ppstCookieValue = a.Arr(values);
    return h;
}

// Two kinds are expected. A missing part of a Cookie header, or an empty or absent cookie list,
// gives the cookie-specific kind. Oversized counts and null entries inside Set-Cookie lists give
// the general invalid-parameter kind.
const Refusal kRefusals[] = {
    {"CookieWithoutValues", [](Arena &a) { return CookieWithValues(a, {}); }, HttpDsmCopyHdrCookie,
     HttpDsmClearHdrCookie, kHttpKindCookieMissingPart, 130,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyHdrCookie ExtInfo: pstInHdrCookie = ", true},
    {"CookieCountWithoutArray",
     [](Arena &a) -> void * {
         auto *h = static_cast<HttpHdrCookie *>(CookieWithValues(a, {}));
         // The mirror image of the row above: here the count promises a value and the array is
         // gone. Both must be refused with the same kind.
         h->ulNoOfCookieValue = 1;
         h->ppstCookieValue = nullptr;
         return h;
     },
     HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, kHttpKindCookieMissingPart, 130,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyHdrCookie", true},
    {"CookieCountTooLarge",
     [](Arena &a) -> void * {
         auto *h =
             static_cast<HttpHdrCookie *>(CookieWithValues(a, {CookieVal(a, "a", "1", 0, 0)}));
         // One value backs a count of 0x80000000. Times 4 bytes that is 2 to the power 33, which
         // leaves 0 in 32 bits, so the size must be refused before anything is allocated or read.
         h->ulNoOfCookieValue = kHugeCount;
         return h;
     },
     HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, HTTP_KIND_INVALID_PARAM, 130,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyHdrCookie", true},
    {"CookieValueWithoutName",
     [](Arena &a) -> void * {
         auto *cv = CookieVal(a, "a", "1", nullptr, nullptr);
         // A missing name is refused, whereas BuildCookie shows that a missing value is accepted.
         // The refusal comes from the copy of the single value, as the expected function name
         // shows.
         cv->stNameValue.pstrName = nullptr;
         return CookieWithValues(a, {cv});
     },
     HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, kHttpKindCookieMissingPart, 130,
     "FUNC: HttpDsmCopyCookieValue", false},
    {"CookieSecondValueNull",
     [](Arena &a) {
         // The null follows a good value, so the refusal arrives after something has been copied.
         // The expected text "(nil)" is how glibc prints a null pointer and would differ with
         // another C library.
         return CookieWithValues(a, {CookieVal(a, "a", "1", "/", nullptr), nullptr});
     },
     HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, kHttpKindCookieMissingPart, 130,
     "pstInCookieVal = (nil)", false},
    {"CookieWithoutVersion",
     [](Arena &a) -> void * {
         auto *h =
             static_cast<HttpHdrCookie *>(CookieWithValues(a, {CookieVal(a, "a", "1", 0, 0)}));
         // The value list is sound and only the version is missing, yet the expected kind and
         // message are those used for a bad list.
         h->stCookieVersion.pstValue = nullptr;
         return h;
     },
     HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, kHttpKindCookieMissingPart, 130,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyHdrCookie", false},
    {"SetCookieWithoutCookies",
     [](Arena &a) -> void * {
         auto *s = SetCookie(a, {Cookie(a, "a", "1", {})});
         s->ulNoOfCookie = 0;
         return s;
     },
     HttpDsmCopySetCookie, HttpDsmClearSetCookie, kHttpKindCookieMissingPart, 130,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopySetCookie ExtInfo: pstInSetCookie = ", true},
    {"SetCookie2WithoutArray",
     [](Arena &a) -> void * {
         // The builder requests an array even for an empty list, so both fields are set by hand to
         // get a count of 1 with no array.
         auto *s = SetCookie(a, {});
         s->ulNoOfCookie = 1;
         s->ppstCookieList = nullptr;
         return s;
     },
     HttpDsmCopySetCookie2, HttpDsmClearSetCookie2, kHttpKindCookieMissingPart, 130,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopySetCookie2 ExtInfo: pstInSetCookie2 = ", true},
    {"SetCookieCountTooLarge",
     [](Arena &a) -> void * {
         auto *s = SetCookie(a, {Cookie(a, "a", "1", {})});
         s->ulNoOfCookie = kHugeCount;
         return s;
     },
     HttpDsmCopySetCookie, HttpDsmClearSetCookie, HTTP_KIND_INVALID_PARAM, 130,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopySetCookie", true},
    {"SetCookieNullCookie",
     [](Arena &a) -> void * {
         // A null entry gives the invalid-parameter kind here, while a null value in a Cookie
         // header gives the missing-part kind. The good cookie ahead of it means the refusal finds
         // a partly built copy.
         return SetCookie(a, {Cookie(a, "a", "1", {}), nullptr});
     },
     HttpDsmCopySetCookie, HttpDsmClearSetCookie, HTTP_KIND_INVALID_PARAM, 130,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyCookie ExtInfo: pvInHdr = (nil)", false},
    {"SetCookieNullAttribute",
     [](Arena &a) -> void * {
         return SetCookie(a, {Cookie(a, "a", "1", {AvVersion(a, 1), nullptr})});
     },
     HttpDsmCopySetCookie, HttpDsmClearSetCookie, HTTP_KIND_INVALID_PARAM, 130,
     "[HTTP] Invalid param FUNC: HttpDsmCopyMultipleCookie ExtInfo: pstInCookie = ", false},
    {"SetCookieAttributeCountTooLarge",
     [](Arena &a) -> void * {
         auto *c = Cookie(a, "a", "1", {AvVersion(a, 1)});
         // The oversized count sits on the attributes of one cookie, so the cookie list itself
         // passes its check and the refusal comes from a level below.
         c->ulNoOfCookieAv = kHugeCount;
         return SetCookie(a, {c});
     },
     HttpDsmCopySetCookie, HttpDsmClearSetCookie, HTTP_KIND_INVALID_PARAM, 130,
     "[HTTP] Invalid param FUNC: HttpDsmAllocateAndCopyMultipleCookie", false},
    {"SetCookie2NullCookie", [](Arena &a) -> void * { return SetCookie(a, {nullptr}); },
     HttpDsmCopySetCookie2, HttpDsmClearSetCookie2, HTTP_KIND_INVALID_PARAM, 130,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyCookie2 ExtInfo: pstInCookie = (nil)", false},
    {"SetCookie2NullFirstAttribute",
     [](Arena &a) -> void * { return SetCookie(a, {Cookie(a, "a", "1", {nullptr})}); },
     HttpDsmCopySetCookie2, HttpDsmClearSetCookie2, HTTP_KIND_INVALID_PARAM, 130,
     "[HTTP] Invalid param FUNC: HttpDsmCopyCookieAv ExtInfo: pstInCookieAv = (nil)", false},
    {"SetCookie2CommentUrlWithoutText",  // refused by the string copy with its own code
     [](Arena &a) -> void * { return SetCookie(a, {Cookie(a, "a", "1", {AvUrl(a, nullptr)})}); },
     HttpDsmCopySetCookie2, HttpDsmClearSetCookie2, HTTP_KIND_INVALID_PARAM, 101,
     "[HTTP] HttpApiSmCopyString return fail FUNC: HttpDsmCopyCookieAvTypeCommentUrl", false},
    {"SetCookie2PortCountTooLarge",
     [](Arena &a) -> void * {
         auto *av = AvPort(a, {80});
         // Ports take 4 bytes each, so 0x40000000 of them need 2 to the power 32 bytes, which
         // wraps to 0 in 32 bits. The row expects 129 where the other count rows expect 130.
         av->unCookieAv.stPortList.ulNoOfPort = 0x40000000u;
         return SetCookie(a, {Cookie(a, "a", "1", {av})});
     },
     HttpDsmCopySetCookie2, HttpDsmClearSetCookie2, HTTP_KIND_INVALID_PARAM, 129,
     "[HTTP] Invalid param FUNC: HttpDsmCopyCookieAvTypePort ExtInfo: pstInCookieAv = ", false},
};

class CookieRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CookieRefusal, RefusedWithItsKindAndLog) { RunRefusal(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, CookieRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- edges of the attribute tables ----

// CommentURL is a Set-Cookie2 attribute: Set-Cookie keeps only its kind, Set-Cookie2 the URL.
TEST(CookieAttributes, CommentUrlIsCarriedBySetCookie2Only) {
    Arena a;
    HttpCookie *src = Cookie(a, "a", "1", {AvUrl(a, "http://acme/why")});
    HttpCookie one{};
    // The single-cookie copy is called directly, without a surrounding list. It must succeed: an
    // attribute that Set-Cookie gives no value to is kept by kind, not refused.
    ASSERT_EQ(HttpDsmCopyCookie(src, SysMem(), &one), 0u);
    ASSERT_EQ(one.ulNoOfCookieAv, 1u);
    EXPECT_EQ(one.ppstCookieAv[0]->enCookieAv, static_cast<uint32_t>(HTTP_COOKIE_AV_COMMENT_URL));
    // The URL must not leak into the copy even as a bare pointer, because the source's string
    // would then be shared and the clear could release it.
    EXPECT_TRUE(IsZero(one.ppstCookieAv[0]->unCookieAv));
    HttpDsmClearCookie(SysMem(), &one);

    HttpCookie two{};
    ASSERT_EQ(HttpDsmCopyCookie2(src, SysMem(), &two), 0u);
    // The same source copied as Set-Cookie2 must hold a string of its own, which the comment-URL
    // branch of the attribute comparison checks.
    ExpectSame(src, &two, "cookie2");
    HttpDsmClearCookie2(SysMem(), &two);
    EXPECT_TRUE(IsZero(one));
    EXPECT_TRUE(IsZero(two));
}

// A value copy failing under an attribute row says which attribute kind it was.
TEST(CookieAttributes, Cookie2ValueFailureNamesTheKind) {
    Arena a;
    auto *av = AvValue(a, HTTP_COOKIE_AV_PATH, "/x");
    // The length stays 2 while the bytes are gone, so the string copy refuses the value, and the
    // attribute copy above it has to add which attribute was affected.
    av->unCookieAv.stValue.pstrValue->pucData = nullptr;  // a length with no bytes
    HttpSetCookie *src = SetCookie(a, {Cookie(a, "a", "1", {av})});
    HttpSetCookie out{};
    const uint32_t ulRet = HttpDsmCopySetCookie2(src, SysMem(), &out);
    EXPECT_EQ(HTTP_ERR_KIND(ulRet), static_cast<uint32_t>(HTTP_KIND_INVALID_PARAM));
    // The expected text shows the path attribute by its number, 4, which tells the reader of a log
    // which of several attributes was bad.
    EXPECT_TRUE(FakeHost::Get().LogContains("Avtype = 4"));
    // The failed copy can leave the cookie array and its finished parts in the destination, so it
    // is cleared as after a success.
    HttpDsmClearSetCookie2(SysMem(), &out);
}

// A cookie clear that meets an absent attribute releases the attributes before it and stops:
// the cookie keeps its count and array. The list clear goes on with the next cookie.
struct PartialClear {
    // One row per cookie version. The single-cookie functions take typed records, while the list
    // clear takes an untyped pointer, matching the signature of the clears in the value table.
    const char *name;
    uint32_t (*copy)(const HttpCookie *, HttpMemCp *, HttpCookie *);
    void (*clear)(HttpMemCp *, HttpCookie *);
    void (*clearList)(HttpMemCp *, void *);
};
class CookiePartialClear : public ::testing::TestWithParam<PartialClear> {};

TEST_P(CookiePartialClear, AbsentAttributeStopsThatCookieOnly) {
    const PartialClear &p = GetParam();
    Arena a;
    // The first attribute owns text and the second is a plain number. Dropping the second leaves
    // something before the gap whose release can be observed.
    HttpCookie *src =
        Cookie(a, "a", "1", {AvValue(a, HTTP_COOKIE_AV_COMMENT, "hi"), AvVersion(a, 1)});
    HttpCookie out{};
    ASSERT_EQ(p.copy(src, SysMem(), &out), 0u);
    // The host drops the second attribute without fixing the list.
    zor::dsm::Release(SysMem(), out.ppstCookieAv[1]);
    // The slot must be nulled after its block is released; otherwise the clear would follow a
    // pointer to freed memory instead of meeting an absent attribute.
    out.ppstCookieAv[1] = nullptr;

    p.clear(SysMem(), &out);
    EXPECT_TRUE(FakeHost::Get().LogContains("ExtInfo: pstCookieAv = (nil)"));
    // The clear stopped early, so the count is still 2 and the array is still there. Only these
    // let the test find and release what remains.
    EXPECT_EQ(out.ulNoOfCookieAv, 2u);
    ASSERT_NE(out.ppstCookieAv, nullptr);
    ASSERT_NE(out.ppstCookieAv[0], nullptr);
    // The text of the first attribute is gone but its record is not, so the clear empties an
    // attribute without freeing the block that holds it when it stops at a later one.
    EXPECT_EQ(out.ppstCookieAv[0]->unCookieAv.stValue.pstrValue, nullptr) << "not released";
    EXPECT_EQ(out.stNameValue.pstrName, nullptr);
    // What the stopped clear left in place.
    zor::dsm::Release(SysMem(), out.ppstCookieAv[0]);
    // The array goes last, because the line above still reads the first attribute's pointer from
    // it.
    zor::dsm::Release(SysMem(), out.ppstCookieAv);

    // An absent cookie in a list is logged and passed over.
    HttpSetCookie list{2, nullptr};
    // Only the second slot gets a cookie. The first is left as allocated and has to be null, which
    // the test confirms through the log message below.
    ASSERT_EQ(zor::dsm::AllocArray(SysMem(), 2, &list.ppstCookieList), 0u);
    list.ppstCookieList[1] = zor::dsm::AllocZero<HttpCookie>(SysMem());
    ASSERT_EQ(p.copy(src, SysMem(), list.ppstCookieList[1]), 0u);
    p.clearList(SysMem(), &list);
    // This text names a different variable from the message of the single clear above, so the
    // earlier log entry cannot satisfy it.
    EXPECT_TRUE(FakeHost::Get().LogContains("ExtInfo: pvCookie = (nil)"));
    // A zero list shows that the absent first cookie did not stop the walk: the second was
    // released, then the array, and the count was reset.
    EXPECT_TRUE(IsZero(list));
}

// Both versions must behave alike on a gap, so they share the test body and differ only in the
// functions listed here.
const PartialClear kPartialClears[] = {
    {"SetCookie", HttpDsmCopyCookie, HttpDsmClearCookie, HttpDsmClearSetCookie},
    {"SetCookie2", HttpDsmCopyCookie2, HttpDsmClearCookie2, HttpDsmClearSetCookie2},
};
INSTANTIATE_TEST_SUITE_P(Values, CookiePartialClear, ::testing::ValuesIn(kPartialClears),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
