// Warning, Expect, User-Agent and Upgrade values: deep copies and clears, refusals, the merge
// of Warning values, and copies under failing allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dsm_internal.h"
#include "dsm/val_support.h"
#include "values_warning.h"
#include "support/fake_host.h"

using zortest::FakeHost;
using zortest::val::Arena;
using zortest::val::ExpectSame;
using zortest::val::ExpectSameList;
using zortest::val::Refusal;
using zortest::val::SysMem;
using zortest::val::ValueCase;

// Item comparisons live in the records' namespace so the list comparison finds them.
static void ExpectSame(const HttpDate *a, const HttpDate *b, const std::string &at) {
    if (a == nullptr) {
        EXPECT_EQ(b, nullptr) << at;
        return;
    }
    // ASSERT_NE returns from this helper alone, so a missing copy is reported without the memcmp
    // reading through null, and the caller goes on with its next check.
    ASSERT_NE(b, nullptr) << at;
    EXPECT_NE(a, b) << at << ": date shared";
    // Comparing the whole record covers every member of HttpDate at once. Padding bytes, if the
    // record has any, count as well.
    EXPECT_EQ(std::memcmp(a, b, sizeof(HttpDate)), 0) << at;
}

// The agent is embedded in the value, so its address is passed, while text and date are pointers
// that can be null. Both values must be non-null here, because their codes are read at once.
static void ExpectSame(const HttpWarningValue *a, const HttpWarningValue *b,
                       const std::string &at) {
    EXPECT_EQ(a->enWarnCode, b->enWarnCode) << at;
    ExpectSame(&a->stWarnAgent, &b->stWarnAgent, at + ".agent");
    ExpectSame(a->pstrWarnText, b->pstrWarnText, at + ".text");
    ExpectSame(a->pstWarnDate, b->pstWarnDate, at + ".date");
}

static void ExpectSame(const HttpExpectation *a, const HttpExpectation *b, const std::string &at) {
    EXPECT_EQ(a->enExpectType, b->enExpectType) << at;
    // Presence of the extension is checked on its own and not derived from the type, because a
    // 100-continue item may carry one too.
    if (a->pstExpectExt == nullptr) {
        EXPECT_EQ(b->pstExpectExt, nullptr) << at;
        return;
    }
    ASSERT_NE(b->pstExpectExt, nullptr) << at;
    EXPECT_NE(a->pstExpectExt, b->pstExpectExt) << at << ": extension shared";
    ExpectSame(&a->pstExpectExt->stNameValue, &b->pstExpectExt->stNameValue, at + ".nv");
    // Parameters are compared as a list of counts and arrays, so a copy that lost a parameter or
    // its array is reported with the ".param" suffix in the path.
    ExpectSameList(a->pstExpectExt->ulNoOfParameter, a->pstExpectExt->ppstParameter,
                   b->pstExpectExt->ulNoOfParameter, b->pstExpectExt->ppstParameter, at + ".param");
}

// The source product must be non-null: only the copy is checked before the members are read.
static void ExpectSame(const HttpProduct *a, const HttpProduct *b, const std::string &at) {
    ASSERT_NE(b, nullptr) << at;
    EXPECT_NE(a, b) << at << ": product shared";
    ExpectSame(a->pstrProductName, b->pstrProductName, at + ".name");
    ExpectSame(a->pstrProductVersion, b->pstrProductVersion, at + ".version");
}

static void ExpectSame(const HttpUserAgentVal *a, const HttpUserAgentVal *b,
                       const std::string &at) {
    EXPECT_EQ(a->enUserAgentValType, b->enUserAgentValType) << at;
    // The source's type picks the union member to read. Any type other than
    // HTTP_USER_AGENT_COMMENT is treated as a product.
    if (a->enUserAgentValType == HTTP_USER_AGENT_COMMENT)
        ExpectSame(a->uUserAgentVal.pstComment, b->uUserAgentVal.pstComment, at + ".comment");
    else
        ExpectSame(a->uUserAgentVal.pstProduct, b->uUserAgentVal.pstProduct, at + ".product");
}

static void ExpectSame(const HttpUpgradeVal *a, const HttpUpgradeVal *b, const std::string &at) {
    ExpectSame(a->pstProduct, b->pstProduct, at + ".product");
}

namespace {

// These are the file numbers that HTTP_ERR_FILE takes out of a returned error code. They tell
// which source file refused the input, not which function was called.
constexpr uint32_t kWarningFile = 120;
constexpr uint32_t kExpectFile = 115;
constexpr uint32_t kUserAgentFile = 113;
constexpr uint32_t kUpgradeFile = 112;
// A string refusal keeps this number on its way up through the value copies.
// WarningAgentWithoutBytes therefore expects 101 from HttpDsmCopyWarning, although its log line
// names HttpDsmCopyWarningValue.
constexpr uint32_t kStringFile = 101;

// ---- source builders ----

HttpWarningValue *WarnValue(Arena &a, uint32_t code, const std::string &agent,
                            const char *text = nullptr, bool withDate = false) {
    auto *v = a.New<HttpWarningValue>();
    v->enWarnCode = code;
    // An empty agent leaves the embedded string as the arena made it. WarningAgentWithoutBytes
    // builds on that when it sets a length with no bytes behind it.
    if (!agent.empty()) v->stWarnAgent = *a.Str(agent);
    // Null and "" are different inputs: null leaves the value without a text string, while ""
    // gives it a string record of length zero. BuildWarning uses both.
    if (text != nullptr) v->pstrWarnText = a.Str(text);
    if (withDate) {
        v->pstWarnDate = a.New<HttpDate>();
        *v->pstWarnDate = HttpDate{2026, 12, 27, 8, 49, 37, 7};
    }
    return v;
}

// The count follows the list, and null entries are counted and stored like others, which is how
// the tests place a hole at a chosen index. An empty list gives count zero and no array, the form
// that the copy and the merge source check refuse.
HttpWarningHdr *WarnList(Arena &a, std::initializer_list<HttpWarningValue *> values) {
    auto *w = a.New<HttpWarningHdr>();
    w->ulNoOfWarningValue = static_cast<uint32_t>(values.size());
    w->ppstWarningValue = values.size() ? a.Arr(values) : nullptr;
    return w;
}

// Either part may be left out. A missing version is a valid product, as in BuildUserAgent, but a
// missing name makes the copy fail, and the refusal rows use that.
HttpProduct *Product(Arena &a, const char *name, const char *version) {
    auto *p = a.New<HttpProduct>();
    if (name != nullptr) p->pstrProductName = a.Str(name);
    if (version != nullptr) p->pstrProductVersion = a.Str(version);
    return p;
}

HttpUserAgentVal *UaProduct(Arena &a, const char *name, const char *version) {
    auto *v = a.New<HttpUserAgentVal>();
    // The type has to agree with the union member set below, since readers such as ExpectSame
    // choose the member by it.
    v->enUserAgentValType = HTTP_USER_AGENT_PRODUCT;
    v->uUserAgentVal.pstProduct = Product(a, name, version);
    return v;
}

HttpUserAgentVal *UaComment(Arena &a, const char *comment) {
    auto *v = a.New<HttpUserAgentVal>();
    v->enUserAgentValType = HTTP_USER_AGENT_COMMENT;
    v->uUserAgentVal.pstComment = a.Str(comment);
    return v;
}

HttpUpgradeVal *Upgrade(Arena &a, const char *name, const char *version) {
    auto *v = a.New<HttpUpgradeVal>();
    v->pstProduct = Product(a, name, version);
    return v;
}

// Type and extension are set independently, so a test can pair any type with or without an
// extension.
HttpExpectation *Expectation(Arena &a, uint32_t type, HttpExpectExt *ext) {
    auto *e = a.New<HttpExpectation>();
    e->enExpectType = type;
    e->pstExpectExt = ext;
    return e;
}

// With no parameters both count and array are empty. Tests then overwrite just one of the two to
// get a record whose count and array disagree.
HttpExpectExt *ExpectExt(Arena &a, const char *name, const char *value,
                         std::initializer_list<HttpNameValue *> params) {
    auto *x = a.New<HttpExpectExt>();
    x->stNameValue.pstrName = a.Str(name);
    if (value != nullptr) x->stNameValue.stValue.pstrValue = a.Str(value);
    x->ulNoOfParameter = static_cast<uint32_t>(params.size());
    x->ppstParameter = params.size() ? a.Arr(params) : nullptr;
    return x;
}

// ---- the round-trip table ----

void *BuildWarning(Arena &a) {
    // Three shapes are covered: every field set, a bare code with neither agent nor text, and an
    // agent with an empty text. The code 7 is no three-digit HTTP warn-code, so the case also
    // requires that the copy takes codes without a range check.
    return WarnList(a, {WarnValue(a, 110, "proxy.example:8080", "Response is stale", true),
                        WarnValue(a, 199, "", nullptr), WarnValue(a, 7, "gw", "")});
}
// The case table passes records as void pointers, so the type cast to here must be the one built
// by the builder in the same row.
void SameWarning(const void *s, const void *d) {
    auto *a = static_cast<const HttpWarningHdr *>(s);
    auto *b = static_cast<const HttpWarningHdr *>(d);
    ExpectSameList(a->ulNoOfWarningValue, a->ppstWarningValue, b->ulNoOfWarningValue,
                   b->ppstWarningValue, "warning");
}

void *BuildExpect(Arena &a) {
    auto *e = a.New<HttpExpectHdr>();
    std::initializer_list<HttpExpectation *> items = {
        Expectation(a, HTTP_EXPECT_100_CONTINUE, nullptr),
        Expectation(a, HTTP_EXPECT_EXTENSION,
                    ExpectExt(a, "foo", "bar", {a.Nv("a", "1"), a.Nv("b", "x y", 1)})),
        // A 100-continue item that carries an extension keeps it.
        Expectation(a, HTTP_EXPECT_100_CONTINUE, ExpectExt(a, "x", nullptr, {}))};
    e->ulNoOfExpect = static_cast<uint32_t>(items.size());
    // The record needs the arena's array: the storage behind the initializer list ends when this
    // function returns.
    e->ppstExpect = a.Arr(items);
    return e;
}
void SameExpect(const void *s, const void *d) {
    auto *a = static_cast<const HttpExpectHdr *>(s);
    auto *b = static_cast<const HttpExpectHdr *>(d);
    ExpectSameList(a->ulNoOfExpect, a->ppstExpect, b->ulNoOfExpect, b->ppstExpect, "expect");
}

// Both union members appear, and a product occurs with and without a version. Keep the comment at
// index 1, because UserAgentClearLogsANullItemAndClearsTheOthers takes that item out by hand.
void *BuildUserAgent(Arena &a) {
    auto *u = a.New<HttpUserAgentHdr>();
    std::initializer_list<HttpUserAgentVal *> items = {UaProduct(a, "Zor", "1.4.2"),
                                                       UaComment(a, "(X11; Linux armv7l)"),
                                                       UaProduct(a, "Bare", nullptr)};
    u->ulNoOfUserAgentVal = static_cast<uint32_t>(items.size());
    u->ppstUserAgentVal = a.Arr(items);
    return u;
}
void SameUserAgent(const void *s, const void *d) {
    auto *a = static_cast<const HttpUserAgentHdr *>(s);
    auto *b = static_cast<const HttpUserAgentHdr *>(d);
    ExpectSameList(a->ulNoOfUserAgentVal, a->ppstUserAgentVal, b->ulNoOfUserAgentVal,
                   b->ppstUserAgentVal, "user-agent");
}

void *BuildUpgrade(Arena &a) {
    auto *u = a.New<HttpUpgradeHdr>();
    std::initializer_list<HttpUpgradeVal *> items = {Upgrade(a, "HTTP", "2.0"),
                                                     Upgrade(a, "TLS", nullptr)};
    u->ulNoOfUpgradeVal = static_cast<uint32_t>(items.size());
    u->ppstUpgradeVal = a.Arr(items);
    return u;
}
void SameUpgrade(const void *s, const void *d) {
    auto *a = static_cast<const HttpUpgradeHdr *>(s);
    auto *b = static_cast<const HttpUpgradeHdr *>(d);
    ExpectSameList(a->ulNoOfUpgradeVal, a->ppstUpgradeVal, b->ulNoOfUpgradeVal, b->ppstUpgradeVal,
                   "upgrade");
}

// Each row ties a record size to its copy, clear, builder and comparison. The compiler can't check
// that the builder and comparison agree on the type behind their void pointers, so a new row must
// take all its parts from the same header.
const ValueCase kCases[] = {
    {"Warning", sizeof(HttpWarningHdr), HttpDsmCopyWarning, HttpDsmClearWarning, BuildWarning,
     SameWarning},
    {"Expect", sizeof(HttpExpectHdr), HttpDsmCopyExpect, HttpDsmClearExpect, BuildExpect,
     SameExpect},
    {"UserAgent", sizeof(HttpUserAgentHdr), HttpDsmCopyUserAgent, HttpDsmClearUserAgent,
     BuildUserAgent, SameUserAgent},
    {"Upgrade", sizeof(HttpUpgradeHdr), HttpDsmCopyUpgrade, HttpDsmClearUpgrade, BuildUpgrade,
     SameUpgrade},
};

// The fixture holds no state. Both tests below run once for each row of kCases, so four rows give
// eight tests.
class WarningValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(WarningValues, CopyIsDeepAndClearGivesEveryBlockBack) {
    zortest::val::RunRoundTrip(GetParam());
}

TEST_P(WarningValues, EveryFailingAllocationIsReported) { zortest::val::RunCopySweep(GetParam()); }

// The row name becomes the end of the test name, so it must be unique within the table and made of
// characters that GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Dsm, WarningValues, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- refusals ----

// A count whose array size does not fit the size type; the array is never read.
constexpr uint32_t kHugeCount = 0x40000000u;

// A list record {count, array} as a host might build it, count and array set independently.
template <typename Hdr, typename Item>
Hdr *ListOf(Arena &a, uint32_t count, Item **items) {
    // The assignment below is positional, so it relies on each header record declaring its count
    // first and its array second. Unlike WarnList, this builder lets the two contradict each
    // other.
    auto *h = a.New<Hdr>();
    *h = Hdr{count, items};
    return h;
}

// The expected file number and the expected log text can come from different levels: the number is
// set where the input is refused, while the text may be the line a caller writes when the inner
// copy fails.
const Refusal kRefusals[] = {
    {"WarningEmpty", [](Arena &a) -> void * { return WarnList(a, {}); }, HttpDsmCopyWarning,
     HttpDsmClearWarning, 4, kWarningFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyWarning ExtInfo: pstInWarning = ", true},
    {"WarningCountNoArray",
     [](Arena &a) -> void * { return ListOf<HttpWarningHdr, HttpWarningValue>(a, 2, nullptr); },
     HttpDsmCopyWarning, HttpDsmClearWarning, 4, kWarningFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyWarning", true},
    {"WarningNullValue",
     [](Arena &a) -> void * {
         // The valid first value lets the copy get going before it meets the null one, so this is
         // a refusal part way through the list.
         return WarnList(a, {WarnValue(a, 110, "x"), nullptr});
     },
     HttpDsmCopyWarning, HttpDsmClearWarning, 4, kWarningFile,
     "[HTTP] HttpDsmCopyWarningValue return fail FUNC: HttpDsmCopyWarning", false},
    {"WarningAgentWithoutBytes",
     [](Arena &a) -> void * {
         auto *v = WarnValue(a, 110, "");
         // A length of 3 with no bytes is refused by the string copy, hence kStringFile in this
         // row and not kWarningFile.
         v->stWarnAgent.ulLength = 3;
         return WarnList(a, {v});
     },
     HttpDsmCopyWarning, HttpDsmClearWarning, 4, kStringFile,
     "[HTTP] HttpApiSmCopyString return fail FUNC: HttpDsmCopyWarningValue", false},
    {"WarningHugeCount",
     [](Arena &a) -> void * {
         // Four-byte pointers would need 0x100000000 bytes and eight-byte ones 0x200000000. The
         // low 32 bits of both are zero, so a 32-bit product would look like an empty array. Just
         // one element really exists, so the refusal must come before any walk over the array.
         return ListOf<HttpWarningHdr>(a, kHugeCount, a.Arr({WarnValue(a, 1, "x")}));
     },
     HttpDsmCopyWarning, HttpDsmClearWarning, 4, kWarningFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyWarning", true},
    {"ExpectEmpty", [](Arena &a) -> void * { return a.New<HttpExpectHdr>(); }, HttpDsmCopyExpect,
     HttpDsmClearExpect, 4, kExpectFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyExpect ExtInfo: pstInExpect = ", true},
    {"ExpectNullItem",
     [](Arena &a) -> void * {
         // The item type is spelled out because a bare nullptr in the braces gives template
         // deduction nothing to work with. The index [1] in the expected log shows that item 0 had
         // been passed before the null was met.
         return ListOf<HttpExpectHdr>(
             a, 2, a.Arr<HttpExpectation>({Expectation(a, 1, nullptr), nullptr}));
     },
     HttpDsmCopyExpect, HttpDsmClearExpect, 4, kExpectFile,
     ",pstInExpect->ppstExpect[1] = ", false},
    {"ExpectParamsWithoutArray",
     [](Arena &a) -> void * {
         auto *x = ExpectExt(a, "foo", "bar", {});
         // ExpectExt made no array for the empty list, so raising the count alone leaves two
         // parameters announced and none present.
         x->ulNoOfParameter = 2;
         return ListOf<HttpExpectHdr>(a, 1, a.Arr({Expectation(a, 0, x)}));
     },
     HttpDsmCopyExpect, HttpDsmClearExpect, 4, kExpectFile,
     "[HTTP] HttpDsmCopyExpectExt return fail FUNC: HttpDsmCopyAllExpections", false},
    {"ExpectHugeCount",
     [](Arena &a) -> void * {
         // The expected log names HttpDsmCopyAllExpections, whereas an empty Expect is already
         // refused in HttpDsmCopyExpect: the size check sits one call deeper than the empty check.
         return ListOf<HttpExpectHdr>(a, kHugeCount, a.Arr({Expectation(a, 1, nullptr)}));
     },
     HttpDsmCopyExpect, HttpDsmClearExpect, 4, kExpectFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyAllExpections", true},
    {"UserAgentEmpty", [](Arena &a) -> void * { return a.New<HttpUserAgentHdr>(); },
     HttpDsmCopyUserAgent, HttpDsmClearUserAgent, 4, kUserAgentFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyUserAgent ExtInfo: pstInUserAgent = ", true},
    {"UserAgentNullItem",
     [](Arena &a) -> void * {
         return ListOf<HttpUserAgentHdr>(a, 1, a.Arr<HttpUserAgentVal>({nullptr}));
     },
     HttpDsmCopyUserAgent, HttpDsmClearUserAgent, 4, kUserAgentFile,
     "pstInUserAgent->ppstUserAgentVal[0] = ", false},
    {"UserAgentNullPointerWord",
     [](Arena &a) -> void * {
         auto *v = a.New<HttpUserAgentVal>();
         // Only the type is set. The union is left as the arena made it, so the value announces a
         // comment but has no pointer to one.
         v->enUserAgentValType = HTTP_USER_AGENT_COMMENT;
         return ListOf<HttpUserAgentHdr>(a, 1, a.Arr({v}));
     },
     HttpDsmCopyUserAgent, HttpDsmClearUserAgent, 4, kUserAgentFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyUserAgentVal", false},
    {"UserAgentProductWithoutName",
     [](Arena &a) -> void * {
         // The version is present on purpose, so that the missing name is the sole reason for the
         // refusal, which comes from the string copy.
         return ListOf<HttpUserAgentHdr>(a, 1, a.Arr({UaProduct(a, nullptr, "1.0")}));
     },
     HttpDsmCopyUserAgent, HttpDsmClearUserAgent, 4, kStringFile,
     "[HTTP] HttpApiSmCopyString return fail FUNC: HttpDsmCopyUserAgentProductVal", false},
    {"UpgradeEmpty", [](Arena &a) -> void * { return a.New<HttpUpgradeHdr>(); }, HttpDsmCopyUpgrade,
     HttpDsmClearUpgrade, 4, kUpgradeFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyUpgrade ExtInfo: pstInUpgrade = ", true},
    {"UpgradeNullItem",
     [](Arena &a) -> void * {
         // A null Upgrade item is refused inside HttpDsmCopyUpgradeVal, so the expected line is
         // that function's own parameter check and not a message with the item's index.
         return ListOf<HttpUpgradeHdr>(
             a, 2, a.Arr<HttpUpgradeVal>({Upgrade(a, "h2c", nullptr), nullptr}));
     },
     HttpDsmCopyUpgrade, HttpDsmClearUpgrade, 4, kUpgradeFile,
     "[HTTP] Invalid parameter FUNC: HttpDsmCopyUpgradeVal", false},
    {"UpgradeNullProduct",
     [](Arena &a) -> void * {
         // Here the item exists but its product does not. The row looks for the line that
         // HttpDsmCopyUpgrade writes after the value copy has failed.
         return ListOf<HttpUpgradeHdr>(a, 1, a.Arr({a.New<HttpUpgradeVal>()}));
     },
     HttpDsmCopyUpgrade, HttpDsmClearUpgrade, 4, kUpgradeFile,
     "[HTTP] HttpDsmCopyUpgradeVal return fail FUNC: HttpDsmCopyUpgrade", false},
    {"UpgradeProductWithoutName",
     [](Arena &a) -> void * {
         return ListOf<HttpUpgradeHdr>(a, 1, a.Arr({Upgrade(a, nullptr, "2")}));
     },
     HttpDsmCopyUpgrade, HttpDsmClearUpgrade, 4, kStringFile,
     "[HTTP] HttpApiSmCopyString return fail FUNC: HttpDsmCopyUpgradeVal", false},
};

class WarningRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(WarningRefusals, RefusedWithKindAndLog) { zortest::val::RunRefusal(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Dsm, WarningRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WarningValuesEdges, ItemsBeforeANullItemStayCopied) {
    Arena a;
    auto *src = ListOf<HttpUserAgentHdr>(
        a, 2, a.Arr<HttpUserAgentVal>({UaProduct(a, "Zor", "1"), nullptr}));
    HttpUserAgentHdr dst{};
    EXPECT_EQ(HTTP_ERR_KIND(HttpDsmCopyUserAgent(src, SysMem(), &dst)), 4u);
    // After a failure the count is still that of the source, 2, and not the number of items
    // copied. Code that reads such a record must expect null slots, as slot 1 shows.
    ASSERT_EQ(dst.ulNoOfUserAgentVal, 2u);
    ASSERT_NE(dst.ppstUserAgentVal[0], nullptr);
    ExpectSame(src->ppstUserAgentVal[0], dst.ppstUserAgentVal[0], "ua[0]");
    EXPECT_EQ(dst.ppstUserAgentVal[1], nullptr);
    // A failed copy leaves its finished items with the caller, so the record has to be cleared
    // even though an error was returned.
    HttpDsmClearUserAgent(SysMem(), &dst);
}

TEST(WarningValuesEdges, UserAgentClearLogsANullItemAndClearsTheOthers) {
    Arena a;
    HttpUserAgentHdr dst{};
    ASSERT_EQ(HttpDsmCopyUserAgent(BuildUserAgent(a), SysMem(), &dst), 0u);
    // The contents go first, because the comment can be reached only through the value. The
    // value's block follows, and then the slot is set to null so that the clear below doesn't
    // release the same block again.
    HttpDsmClearUserAgentVal(SysMem(), dst.ppstUserAgentVal[1]);
    zor::dsm::Release(SysMem(), dst.ppstUserAgentVal[1]);
    dst.ppstUserAgentVal[1] = nullptr;
    HttpDsmClearUserAgent(SysMem(), &dst);
    // Exactly one line is expected: the null at index 1 is logged, and the products at 0 and 2 are
    // cleared without this message.
    EXPECT_EQ(FakeHost::Get().LogCount("[HTTP] Invalid Param FUNC: HttpDsmClearUserAgentVal "
                                       "ExtInfo: pvUserAgentVal = "),
              1u);
    EXPECT_TRUE(zortest::val::IsZero(dst));
}

TEST(WarningValuesEdges, ExpectExtensionWithoutParametersHasNoArray) {
    Arena a;
    auto *x = ExpectExt(a, "foo", nullptr, {});
    // A zero count with an array present still gives no array: a zero-length list is no list.
    x->ppstParameter = a.Arr<HttpNameValue>({nullptr});
    auto *src = ListOf<HttpExpectHdr>(a, 1, a.Arr({Expectation(a, 0, x)}));
    zortest::val::PageMem page;
    HttpExpectHdr dst{};
    // The copy succeeds although the source's parameter array holds a null entry, because a count
    // of zero means that the array is not looked into.
    ASSERT_EQ(HttpDsmCopyExpect(src, page.get(), &dst), 0u);
    ASSERT_NE(dst.ppstExpect[0]->pstExpectExt, nullptr);
    EXPECT_EQ(dst.ppstExpect[0]->pstExpectExt->ulNoOfParameter, 0u);
    EXPECT_EQ(dst.ppstExpect[0]->pstExpectExt->ppstParameter, nullptr);
}

// ---- the Warning merge ----

constexpr uint32_t kNoArray = 0xFFFFFFFFu;  // in a table: the destination has a count, no array

struct MergeCase {
    const char *name;
    std::vector<uint32_t> dst;  // warn-codes; {kNoArray, n}: count n without an array
    std::vector<uint32_t> src;
    // The full list of codes after the merge, old ones first. Rows marked unchanged return before
    // this is read, so there it merely shows the reader the outcome.
    std::vector<uint32_t> expected;
    bool unchanged;  // the destination keeps its very array
};

std::vector<uint32_t> Range(uint32_t first, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

// The first vector is taken by value, so the caller's list is not altered by the insert.
std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The merge stops at sixteen values: with 15 present and 100, 101, 102 offered, only 100 fits. New
// codes are compared with the destination's old values and not with each other, so {110, 110} onto
// {199} gives three values. A count without an array counts as empty, so {kNoArray, 20} still
// takes the first sixteen of eighteen.
const MergeCase kMerges[] = {
    {"AddsMissingCodeAfterExisting", {113}, {110, 113}, {113, 110}, false},
    {"EmptyDestinationTakesFirstSixteen", {}, Range(1, 20), Range(1, 16), false},
    {"FillsUpToSixteen", Range(1, 15), {100, 101, 102}, Concat(Range(1, 15), {100}), false},
    {"FullDestinationUnchanged", Range(1, 16), {100}, Range(1, 16), true},
    {"OverfullDestinationUnchanged", Range(1, 17), {100}, Range(1, 17), true},
    {"TwoEqualNewCodesBothAdded", {199}, {110, 110}, {199, 110, 110}, false},
    {"SameCodeOtherTextNotAdded", {199}, {199}, {199}, true},
    {"CountWithoutArrayIsEmpty", {kNoArray, 20}, Range(1, 18), Range(1, 16), false},
    {"DestinationArrayWithoutCountIsEmpty", {kNoArray, 0}, {5}, {5}, false},
};

// GoogleTest prints a parameter with this operator when a test fails. Without it the report would
// show the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const MergeCase &c) { return os << c.name; }

class WarningMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(WarningMerge, MergesByWarnCode) {
    const MergeCase &c = GetParam();
    Arena a;
    // These vectors own the pointer arrays that dst and src refer to, so they must not grow once
    // data() has been taken. The merge may replace the destination's array pointer but must not
    // free the old array, which belongs to the vector.
    std::vector<HttpWarningValue *> dstValues, srcValues;
    HttpWarningHdr dst{};
    if (!c.dst.empty() && c.dst[0] == kNoArray) {
        dst.ulNoOfWarningValue = c.dst[1];
        // An array without a count: one the merge must not read.
        if (c.dst[1] == 0) dst.ppstWarningValue = a.Arr<HttpWarningValue>({nullptr});
    } else {
        // Old values carry a text and a date, while source values have neither. Comparing a merged
        // value with its origin therefore shows which side it came from even when the codes are
        // equal.
        for (uint32_t code : c.dst) dstValues.push_back(WarnValue(a, code, "dst", "old", true));
        dst.ulNoOfWarningValue = static_cast<uint32_t>(dstValues.size());
        // data() of an empty vector need not be null, so the empty destination gets an explicit
        // null.
        dst.ppstWarningValue = dstValues.empty() ? nullptr : dstValues.data();
    }
    for (uint32_t code : c.src) srcValues.push_back(WarnValue(a, code, "src", nullptr));
    HttpWarningHdr src{static_cast<uint32_t>(srcValues.size()), srcValues.data()};
    // A shallow snapshot is enough, since the unchanged rows check just the count and the array
    // pointer.
    const HttpWarningHdr before = dst;

    EXPECT_EQ(HttpDsmCopyNonExistWarning(&src, SysMem(), &dst), 0u);
    if (c.unchanged) {
        EXPECT_EQ(dst.ulNoOfWarningValue, before.ulNoOfWarningValue);
        EXPECT_EQ(dst.ppstWarningValue, before.ppstWarningValue);
        // The destination was built outside the fake host, so any live block here would be one
        // that the merge allocated and left behind.
        EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
        // There is no clear on this path: the destination still holds the test's own array, which
        // must not be released through SysMem.
        return;
    }
    ASSERT_EQ(dst.ulNoOfWarningValue, c.expected.size());
    ASSERT_NE(dst.ppstWarningValue, nullptr);
    // Old values first, then the chosen source values in source order: each a deep copy.
    size_t nextSrc = 0;
    // With {113} and source {110, 113}, i = 0 takes its origin from the old values, and i = 1
    // looks for 110 and finds it at source index 0. In the kNoArray rows dstValues is empty, so
    // each origin comes from the source.
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const HttpWarningValue *got = dst.ppstWarningValue[i];
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->enWarnCode, c.expected[i]) << i;
        const HttpWarningValue *origin = nullptr;
        if (i < dstValues.size()) {
            origin = dstValues[i];
        } else {
            while (srcValues[nextSrc]->enWarnCode != c.expected[i]) ++nextSrc;
            // Stepping past the value just used makes equal codes match in turn: the two 110s pair
            // with source values 0 and 1, not twice with the first.
            origin = srcValues[nextSrc++];
        }
        EXPECT_NE(got, origin);
        ExpectSame(origin, got, "merged[" + std::to_string(i) + "]");
    }
    // Unlike the unchanged rows, the array and its values now come from SysMem, so they have to be
    // given back here.
    HttpDsmClearWarning(SysMem(), &dst);
}

INSTANTIATE_TEST_SUITE_P(Dsm, WarningMerge, ::testing::ValuesIn(kMerges),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WarningMergeEdges, EmptySourceIsRefused) {
    Arena a;
    HttpWarningHdr src{};
    HttpWarningHdr *dst = WarnList(a, {WarnValue(a, 110, "x")});
    // An empty source is an error, whereas a source whose codes are all present already returns 0.
    const uint32_t ulRet = HttpDsmCopyNonExistWarning(&src, SysMem(), dst);
    EXPECT_EQ(HTTP_ERR_KIND(ulRet), 4u);
    EXPECT_EQ(HTTP_ERR_FILE(ulRet), kWarningFile);
    EXPECT_TRUE(FakeHost::Get().LogContains("ulSrcNum=[0], ulDstNum=[1]."));
}

TEST(WarningMergeEdges, NullValueStopsTheChoice) {
    Arena a;
    HttpWarningHdr *dst = WarnList(a, {WarnValue(a, 113, "x")});
    HttpWarningHdr *src = WarnList(a, {WarnValue(a, 110, "y"), nullptr});
    const HttpWarningHdr before = *dst;
    // Code 110 is missing from the destination and stands before the null, yet it is not added
    // either. The null is logged, the call still returns 0, and the destination keeps its array.
    EXPECT_EQ(HttpDsmCopyNonExistWarning(src, SysMem(), dst), 0u);
    EXPECT_EQ(dst->ppstWarningValue, before.ppstWarningValue);
    EXPECT_TRUE(FakeHost::Get().LogContains("pstSrcWarning->ppstWarningValue[1] = "));

    HttpWarningHdr *dstWithHole = WarnList(a, {WarnValue(a, 113, "x"), nullptr});
    const HttpWarningHdr holeBefore = *dstWithHole;
    // A hole in the destination has the same effect: code 1 differs from 113, the search then
    // meets the null at index 1, and nothing is added.
    EXPECT_EQ(
        HttpDsmCopyNonExistWarning(WarnList(a, {WarnValue(a, 1, "z")}), SysMem(), dstWithHole), 0u);
    EXPECT_EQ(dstWithHole->ppstWarningValue, holeBefore.ppstWarningValue);
    EXPECT_TRUE(FakeHost::Get().LogContains("pstDstWarning->ppstWarningValue[1] = "));
}

// The response cache merges the Warning value of one message into that of another, in the memory
// of the destination message, which first gets an empty value when it has none.
TEST(WarningMergeEdges, MergesBetweenMessages) {
    ASSERT_EQ(HttpDsmInit(512, 512), 0u);
    Arena a;
    HttpMsg *pstSrc = nullptr;
    HttpMsg *pstDst = nullptr;
    ASSERT_EQ(HttpApiDsmCreateMsg(&pstSrc), 0u);
    ASSERT_EQ(HttpApiDsmCreateMsg(&pstDst), 0u);
    ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_WARNING, pstSrc,
                                     WarnList(a, {WarnValue(a, 110, "cache", "stale", true),
                                                  WarnValue(a, 113, "cache", "heuristic")})),
              0u);
    // This record belongs to the destination message, which is why it is filled in place and never
    // cleared by hand in this test.
    auto *pstDstWarning =
        static_cast<HttpWarningHdr *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_WARNING, pstDst));
    ASSERT_NE(pstDstWarning, nullptr);
    const auto *pstSrcWarning =
        static_cast<const HttpWarningHdr *>(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstSrc));
    ASSERT_NE(pstSrcWarning, nullptr);

    // The new values must be allocated from the destination message's memory. Taken from the
    // source's, they would not outlive the release of pstSrc further down.
    EXPECT_EQ(HttpDsmCopyNonExistWarning(pstSrcWarning, pstDst->pstMemCp, pstDstWarning), 0u);
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstDst), pstDstWarning);
    ExpectSameList(pstSrcWarning->ulNoOfWarningValue, pstSrcWarning->ppstWarningValue,
                   pstDstWarning->ulNoOfWarningValue, pstDstWarning->ppstWarningValue, "merged");
    // A second merge of the same values adds nothing.
    HttpWarningValue **ppstMerged = pstDstWarning->ppstWarningValue;
    // Codes 110 and 113 are both present by now, so the call succeeds without building a new
    // array, and the saved pointer must still match.
    EXPECT_EQ(HttpDsmCopyNonExistWarning(pstSrcWarning, pstDst->pstMemCp, pstDstWarning), 0u);
    EXPECT_EQ(pstDstWarning->ppstWarningValue, ppstMerged);

    // The merged values belong to the destination and outlive the source.
    HttpApiDsmReleaseMsgRef(&pstSrc);
    // From here on pstSrcWarning must not be used, because its message has been released. Only the
    // destination's values are read.
    ASSERT_EQ(pstDstWarning->ulNoOfWarningValue, 2u);
    const HttpSmString *pstText = pstDstWarning->ppstWarningValue[0]->pstrWarnText;
    ASSERT_NE(pstText, nullptr);
    // The string is built from pointer and length, so the check doesn't depend on a terminating
    // zero after the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pstText->pucData), pstText->ulLength),
              "stale");
    HttpApiDsmReleaseMsgRef(&pstDst);
    // Shutting down comes after both messages have been released and balances the HttpDsmInit at
    // the start of the test.
    HttpDsmDeInit();
}

TEST(WarningMergeEdges, FailedMergeKeepsTheOldValuesAndLeaksNothing) {
    Arena a;
    HttpWarningHdr *orig = WarnList(a, {WarnValue(a, 113, "x", "t", true)});
    HttpWarningHdr *src =
        WarnList(a, {WarnValue(a, 110, "agent", "text", true), WarnValue(a, 214, "b")});
    HttpWarningHdr dst{};
    zortest::AllocFailureSweep(
        [&] {
            // Each attempt starts again from the original record, since a successful merge
            // replaces both the count and the array in dst.
            dst = *orig;
            const uint32_t ulRet = HttpDsmCopyNonExistWarning(src, SysMem(), &dst);
            if (ulRet != 0) {
                // A failed merge must leave count 1 and the old array in place, so the new array
                // may be put into dst only once all three values have been copied.
                EXPECT_EQ(dst.ulNoOfWarningValue, orig->ulNoOfWarningValue);
                EXPECT_EQ(dst.ppstWarningValue, orig->ppstWarningValue);
            }
            return ulRet;
        },
        [&] {
            // A replaced array means that the merge succeeded and its blocks must be released. If
            // the array is still the original one, it belongs to the arena, and clearing it would
            // hand arena memory to SysMem.
            if (dst.ppstWarningValue != orig->ppstWarningValue) HttpDsmClearWarning(SysMem(), &dst);
        });
}

}  // namespace
