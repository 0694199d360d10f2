// Value writers: the shared writers (values, name-values, parameters, qvalues, field-name lists,
// quoted strings), the general headers through the header token table with one and several
// items, their refusals, the refusal of text that would break the header line, and a failure at
// every append.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "enc_general.h"
#include "enc_value_common.h"
#include "tests/codec/enc_records.h"
#include "tests/codec/enc_writer_fixture.h"

namespace {

using zortest::Arena;
using zortest::EncWriterTest;
using zortest::FakeHost;

constexpr uint32_t kFile = 82;

constexpr HttpDate kDate = {1994, 11, 15, 8, 12, 31, 2};  // a Tuesday
constexpr const char *kDateText = "Tue, 15 Nov 1994 08:12:31 GMT";

// One header value: its type and a builder of its record.
struct HdrCase {
    const char *name;
    uint32_t type;
    std::function<const void *(Arena &)> build;
    std::string expected;  // golden text; empty for a refusal
    uint32_t kind;         // refusal kind; 0 for a golden case
};

std::vector<HdrCase> GoldenCases() {
    return {
        {"ConnOne", HTTP_HDR_TYPE_CONNECTION, [](Arena &a) { return a.Conn({a.ConnVal(2)}); },
         "close", 0},
        {"ConnSeveral", HTTP_HDR_TYPE_CONNECTION,
         [](Arena &a) { return a.Conn({a.ConnVal(2), a.ConnVal(4), a.ConnVal(3), a.ConnVal(1, "X-Foo")}); },
         "close, upgrade, keep-alive, X-Foo", 0},
        {"CeOne", HTTP_HDR_TYPE_CONTENT_ENCODING, [](Arena &a) { return a.Ce({a.S("gzip")}); },
         "gzip", 0},
        {"CeSeveral", HTTP_HDR_TYPE_CONTENT_ENCODING,
         [](Arena &a) { return a.Ce({a.S("gzip"), a.S("compress"), a.S("")}); },
         "gzip, compress, ", 0},
        {"ClZero", HTTP_HDR_TYPE_CONTENT_LENGTH,
         [](Arena &a) { return a.New<HttpContentLengthHdr>(); }, "0", 0},
        {"ClMax", HTTP_HDR_TYPE_CONTENT_LENGTH,
         [](Arena &a) {
             auto *h = a.New<HttpContentLengthHdr>();
             h->ulContentLength = 0xFFFFFFFFu;
             return h;
         },
         "4294967295", 0},
        {"ExpectContinue", HTTP_HDR_TYPE_EXPECT, [](Arena &a) { return a.Expect({a.Continue()}); },
         "100-continue", 0},
        {"ExpectExtParams", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) { return a.Expect({a.ExpectExt(a.Nv("a", "b"), {a.Nv("c", "d"), a.Nv("e", "f")})}); },
         "a=b;c=d;e=f", 0},
        {"ExpectSeveral", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) {
             return a.Expect({a.Continue(), a.ExpectExt(a.Nv("foo", "bar baz", true), {a.Nv("x")}),
                              a.ExpectExt(a.Nv("e", "", true), {})});
         },
         "100-continue, foo=\"bar baz\";x, e=\"\"", 0},
        {"HostName", HTTP_HDR_TYPE_HOST, [](Arena &a) { return a.RegHost("example.com", 8080); },
         "example.com:8080", 0},
        {"HostIpv4", HTTP_HDR_TYPE_HOST, [](Arena &a) { return a.Ipv4Host(10, 0, 0, 1, -1); },
         "10.0.0.1", 0},
        {"WarnBare", HTTP_HDR_TYPE_WARNING, [](Arena &a) { return a.Warning({a.Warn(110, "agent")}); },
         "110 agent \"\"", 0},
        // An empty agent, as the decoder gives it for two SPs.
        {"WarnEmptyAgent", HTTP_HDR_TYPE_WARNING, [](Arena &a) { return a.Warning({a.Warn(110, "")}); },
         "110  \"\"", 0},
        {"WarnSeveral", HTTP_HDR_TYPE_WARNING,
         [](Arena &a) {
             return a.Warning({a.Warn(199, "example.com:80", "Miscellaneous warning", &kDate),
                               a.Warn(214, "proxy", "")});
         },
         std::string("199 example.com:80 \"Miscellaneous warning\" \"") + kDateText +
             "\", 214 proxy \"\"",
         0},
        {"TeChunked", HTTP_HDR_TYPE_TRANSFER_ENCODING, [](Arena &a) { return a.Te({a.Chunked(7)}); },
         "chunked", 0},
        {"TeSeveral", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) {
             return a.Te({a.Coding("gzip", {}), a.Coding("foo", {a.Nv("name", "value")}), a.Chunked()});
         },
         "gzip, foo;name=value, chunked", 0},
        {"UpgradeOne", HTTP_HDR_TYPE_UPGRADE, [](Arena &a) { return a.Upgrade({a.Product("HTTP", "2.0")}); },
         "HTTP/2.0", 0},
        {"UpgradeSeveral", HTTP_HDR_TYPE_UPGRADE,
         [](Arena &a) {
             return a.Upgrade({a.Product("HTTP", "2.0"), a.Product("SHTTP", "1.3"), a.Product("IRC")});
         },
         "HTTP/2.0, SHTTP/1.3, IRC", 0},
        {"UaOne", HTTP_HDR_TYPE_USER_AGENT,
         [](Arena &a) { return a.Ua({a.UaProduct(a.Product("CERN-LineMode", "2.15"))}); },
         "CERN-LineMode/2.15", 0},
        {"UaSeveral", HTTP_HDR_TYPE_USER_AGENT,
         [](Arena &a) {
             return a.Ua({a.UaProduct(a.Product("Mozilla", "5.0")), a.UaComment("(X11; Linux)"),
                          a.UaProduct(a.Product("Gecko"))});
         },
         "Mozilla/5.0 (X11; Linux) Gecko", 0},
        {"UaCommentFirst", HTTP_HDR_TYPE_USER_AGENT,
         [](Arena &a) { return a.Ua({a.UaComment("(c)"), a.UaProduct(a.Product("token", "1.0"))}); },
         "(c) token/1.0", 0},
    };
}

void PrintTo(const HdrCase &c, std::ostream *os) { *os << c.name; }

// Writes a header value through its row of the header token table.
uint32_t WriteRow(HttpEncodeState *st, ZorAbnfMsg *m, uint32_t type, const void *value) {
    return HttpCodecGetHdrTknRow(type)->pfnEncode(st, m, value);
}

class GeneralGolden : public EncWriterTest, public ::testing::WithParamInterface<HdrCase> {};

TEST_P(GeneralGolden, WritesTheFieldValueThroughTheTable) {
    const HdrCase &c = GetParam();
    Arena a;
    const void *value = c.build(a);
    ASSERT_EQ(WriteRow(&st, &abnf, c.type, value), 0u);
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(st.ulErrFileId, 0u);
    EXPECT_EQ(st.enErrHdrType, 0u);
}

// Every append failing in turn: a failure each time, its position recorded, and the text left
// is a prefix of the golden text; the run after the last append succeeds.
TEST_P(GeneralGolden, FailsAtEveryAppend) {
    const HdrCase &c = GetParam();
    Arena a;
    const void *value = c.build(a);
    for (uint32_t n = 1;; ++n) {
        ASSERT_LT(n, 200u);
        Fresh();
        ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, n);
        const uint32_t code = WriteRow(&st, &abnf, c.type, value);
        ZorDbufTestReset();
        const std::string text = Text();
        if (code == 0) {
            EXPECT_EQ(text, c.expected);
            EXPECT_GT(n, 1u);
            break;
        }
        // (A host-port reports any failure of its host as a failure of the whole host-port.)
        if (c.type != HTTP_HDR_TYPE_HOST) EXPECT_NE(HTTP_ERR_KIND(code), 0x191u) << "run " << n;
        EXPECT_NE(st.ulErrFileId, 0u) << "run " << n;
        EXPECT_NE(st.ulErrLine, 0u) << "run " << n;
        EXPECT_EQ(c.expected.compare(0, text.size(), text), 0) << "run " << n << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, GeneralGolden, ::testing::ValuesIn(GoldenCases()),
                         [](const auto &info) { return std::string(info.param.name); });

std::vector<HdrCase> RefusalCases() {
    return {
        {"ConnNull", HTTP_HDR_TYPE_CONNECTION, [](Arena &) { return nullptr; }, "", 0x191},
        {"ConnEmpty", HTTP_HDR_TYPE_CONNECTION, [](Arena &a) { return a.Conn({}); }, "", 0x191},
        {"ConnZero", HTTP_HDR_TYPE_CONNECTION, [](Arena &a) { return a.Conn({a.ConnVal(0)}); }, "",
         0x1AC},
        {"ConnFive", HTTP_HDR_TYPE_CONNECTION,
         [](Arena &a) { return a.Conn({a.ConnVal(2), a.ConnVal(5)}); }, "", 0x1AC},
        {"ConnMissingItem", HTTP_HDR_TYPE_CONNECTION,
         [](Arena &a) { return a.Conn({a.ConnVal(2), nullptr}); }, "", 0x1AC},
        {"ConnExtNoText", HTTP_HDR_TYPE_CONNECTION, [](Arena &a) { return a.Conn({a.ConnVal(1)}); },
         "", 0x1AC},
        // Token positions take tchar only: a comma would add a list item.
        {"ConnExtWithComma", HTTP_HDR_TYPE_CONNECTION,
         [](Arena &a) { return a.Conn({a.ConnVal(1, "a, close")}); }, "", 0x191},
        {"CeWithComma", HTTP_HDR_TYPE_CONTENT_ENCODING, [](Arena &a) { return a.Ce({a.S("gzip, x")}); },
         "", 0x191},
        {"TeCodingWithSemicolon", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) { return a.Te({a.Coding("x;y=1", {})}); }, "", 0x191},
        {"ExpectNameWithEqual", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) { return a.Expect({a.ExpectExt(a.Nv("a=b", "c"), {})}); }, "", 0x191},
        {"ExpectTokenValueWithSemicolon", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) { return a.Expect({a.ExpectExt(a.Nv("a", "b;c=d"), {})}); }, "", 0x191},
        {"CeEmpty", HTTP_HDR_TYPE_CONTENT_ENCODING, [](Arena &a) { return a.Ce({}); }, "", 0x191},
        {"CeFirstMissing", HTTP_HDR_TYPE_CONTENT_ENCODING,
         [](Arena &a) { return a.Ce({nullptr, a.S("gzip")}); }, "", 0x191},
        {"CeLaterMissing", HTTP_HDR_TYPE_CONTENT_ENCODING,
         [](Arena &a) { return a.Ce({a.S("gzip"), nullptr}); }, "", 0x191},
        {"ClNull", HTTP_HDR_TYPE_CONTENT_LENGTH, [](Arena &) { return nullptr; }, "", 0x191},
        {"ExpectEmpty", HTTP_HDR_TYPE_EXPECT, [](Arena &a) { return a.Expect({}); }, "", 0x191},
        {"ExpectMissing", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) { return a.Expect({a.Continue(), nullptr}); }, "", 0x191},
        {"ExpectNoExt", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) {
             auto *e = a.Continue();
             e->enExpectType = HTTP_EXPECT_EXTENSION;
             return a.Expect({e});
         },
         "", 0x191},
        {"ExpectParamsNoArray", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) {
             auto *e = a.ExpectExt(a.Nv("a"), {});
             e->pstExpectExt->ulNoOfParameter = 2;
             return a.Expect({e});
         },
         "", 0x191},
        {"ExpectNoName", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) {
             auto *nv = a.Nv("a");
             nv->pstrName = nullptr;
             return a.Expect({a.ExpectExt(nv, {})});
         },
         "", 0x191},
        {"HostNull", HTTP_HDR_TYPE_HOST, [](Arena &) { return nullptr; }, "", 0x191},
        {"WarnEmpty", HTTP_HDR_TYPE_WARNING, [](Arena &a) { return a.Warning({}); }, "", 0x191},
        {"WarnMissing", HTTP_HDR_TYPE_WARNING, [](Arena &a) { return a.Warning({nullptr}); }, "",
         0x191},
        {"TeEmpty", HTTP_HDR_TYPE_TRANSFER_ENCODING, [](Arena &a) { return a.Te({}); }, "", 0x191},
        {"TeMissing", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) { return a.Te({a.Chunked(), nullptr}); }, "", 0x191},
        {"TeExtNoToken", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) { return a.Te({a.Chunked(HTTP_TRANS_CODING_EXTENSION)}); }, "", 0x191},
        {"TeParamsNoArray", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) {
             auto *c = a.Coding("foo", {});
             c->ulNoOfParameter = 1;
             return a.Te({c});
         },
         "", 0x191},
        {"TeParamMissing", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) { return a.Te({a.Coding("foo", {a.Nv("a"), nullptr})}); }, "", 0x191},
        {"UpgradeEmpty", HTTP_HDR_TYPE_UPGRADE, [](Arena &a) { return a.Upgrade({}); }, "", 0x191},
        {"UpgradeNoName", HTTP_HDR_TYPE_UPGRADE,
         [](Arena &a) {
             auto *p = a.Product("x");
             p->pstrProductName = nullptr;
             return a.Upgrade({p});
         },
         "", 0x191},
        {"UpgradeLaterMissing", HTTP_HDR_TYPE_UPGRADE,
         [](Arena &a) {
             auto *h = a.Upgrade({a.Product("a"), a.Product("b")});
             h->ppstUpgradeVal[1] = nullptr;
             return h;
         },
         "", 0x191},
        {"UaEmpty", HTTP_HDR_TYPE_USER_AGENT, [](Arena &a) { return a.Ua({}); }, "", 0x191},
        {"UaFirstMissing", HTTP_HDR_TYPE_USER_AGENT, [](Arena &a) { return a.Ua({nullptr}); }, "",
         0x191},
        {"UaLaterMissing", HTTP_HDR_TYPE_USER_AGENT,
         [](Arena &a) { return a.Ua({a.UaProduct(a.Product("a")), nullptr}); }, "", 0x191},
        {"UaNoComment", HTTP_HDR_TYPE_USER_AGENT, [](Arena &a) { return a.Ua({a.UaComment(nullptr)}); },
         "", 0x191},
        {"UaNoProduct", HTTP_HDR_TYPE_USER_AGENT, [](Arena &a) { return a.Ua({a.UaProduct(nullptr)}); },
         "", 0x191},
        // Text that would end or split the header line.
        {"InjConnExt", HTTP_HDR_TYPE_CONNECTION,
         [](Arena &a) { return a.Conn({a.ConnVal(1, "a\r\nX-Evil: 1")}); }, "", 0x191},
        {"InjCoding", HTTP_HDR_TYPE_CONTENT_ENCODING, [](Arena &a) { return a.Ce({a.S("gz\nip")}); },
         "", 0x191},
        {"InjExpectName", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) { return a.Expect({a.ExpectExt(a.Nv("a\r"), {})}); }, "", 0x191},
        {"InjExpectQuoted", HTTP_HDR_TYPE_EXPECT,
         [](Arena &a) { return a.Expect({a.ExpectExt(a.Nv("a", "b\r\nc", true), {})}); }, "", 0x191},
        {"InjParamValue", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) {
             HttpNameValue *nv = a.Nv("p", "");
             nv->stValue.pstrValue = a.S(std::string("v\0w", 3));
             return a.Te({a.Coding("foo", {nv})});
         },
         "", 0x191},
        {"InjWarnAgent", HTTP_HDR_TYPE_WARNING, [](Arena &a) { return a.Warning({a.Warn(110, "a\nb")}); },
         "", 0x191},
        {"InjWarnText", HTTP_HDR_TYPE_WARNING,
         [](Arena &a) { return a.Warning({a.Warn(110, "agent", "t\r\n")}); }, "", 0x191},
        {"InjTeToken", HTTP_HDR_TYPE_TRANSFER_ENCODING,
         [](Arena &a) { return a.Te({a.Coding("x\r\n", {})}); }, "", 0x191},
        {"InjProductVersion", HTTP_HDR_TYPE_UPGRADE,
         [](Arena &a) { return a.Upgrade({a.Product("a", "1\r\n")}); }, "", 0x191},
        {"InjComment", HTTP_HDR_TYPE_USER_AGENT,
         [](Arena &a) { return a.Ua({a.UaProduct(a.Product("a")), a.UaComment("(x\r\ny)")}); }, "",
         0x191},
        {"InjHostName", HTTP_HDR_TYPE_HOST, [](Arena &a) { return a.RegHost("a\r\nb", -1); }, "",
         0x191},
    };
}

class GeneralRefusal : public EncWriterTest, public ::testing::WithParamInterface<HdrCase> {};

TEST_P(GeneralRefusal, FailsWithItsKindAndRecordsWhere) {
    const HdrCase &c = GetParam();
    Arena a;
    const void *value = c.build(a);
    const uint32_t code = WriteRow(&st, &abnf, c.type, value);
    ASSERT_NE(code, 0u);
    EXPECT_EQ(HTTP_ERR_KIND(code), c.kind) << std::hex << code;
    EXPECT_NE(st.ulErrFileId, 0u);
    EXPECT_NE(st.ulErrLine, 0u);
    // No byte of a refused string reaches the buffer.
    const std::string text = Text();
    EXPECT_EQ(text.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Headers, GeneralRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Shared writers ----

using SharedWriters = EncWriterTest;

TEST_F(SharedWriters, ValuesAndNameValues) {
    Arena a;
    struct Case {
        HttpNameValue *nv;
        const char *expected;
    } cases[] = {
        {a.Nv("name"), "name"},
        {a.Nv("name", "tok"), "name=tok"},
        {a.Nv("name", "", false), "name="},
        {a.Nv("name", "", true), "name=\"\""},
        {a.Nv("name", "a \\\"b\\\"", true), "name=\"a \\\"b\\\"\""},
        {a.Nv("MiXeD", "CaSe"), "MiXeD=CaSe"},
    };
    for (const Case &c : cases) {
        Fresh();
        ASSERT_EQ(HttpEncodeNameValue(&st, &abnf, c.nv), 0u) << c.expected;
        EXPECT_EQ(Text(), c.expected);
        Fresh();
        ASSERT_EQ(HttpEncodeParameter(&st, &abnf, c.nv), 0u);
        EXPECT_EQ(Text(), c.expected);
    }
    Fresh();
    HttpValue stTok = {HTTP_VALUE_TYPE_TOKEN, a.S("")};
    ASSERT_EQ(HttpEncodeValue(&st, &abnf, &stTok), 0u);
    EXPECT_EQ(Text(), "");
    // Any type other than 1 is a token.
    HttpValue stOther = {7, a.S("x")};
    ASSERT_EQ(HttpEncodeValue(&st, &abnf, &stOther), 0u);
    EXPECT_EQ(Text(), "x");
}

TEST_F(SharedWriters, ParameterListsAndQValues) {
    Arena a;
    HttpNameValue *params[] = {a.Nv("q", "0.5"), a.Nv("level", "1", true), a.Nv("flag")};
    ASSERT_EQ(HttpEncodeParameterList(&st, &abnf, 3, params), 0u);
    EXPECT_EQ(Text(), ";q=0.5;level=\"1\";flag");
    Fresh();
    ASSERT_EQ(HttpEncodeParameterList(&st, &abnf, 0, nullptr), 0u);
    EXPECT_EQ(Text(), "");
    EXPECT_HTTP_ERR(HttpEncodeParameterList(&st, &abnf, 1, nullptr), 0x191, kFile);
    Fresh();
    ASSERT_EQ(HttpEncodeQValue(&st, &abnf, a.S("0.500")), 0u);
    EXPECT_EQ(Text(), "0.500");
    EXPECT_HTTP_ERR(HttpEncodeQValue(&st, &abnf, nullptr), 0x191, kFile);
}

TEST_F(SharedWriters, FieldNameLists) {
    Arena a;
    HttpSmString *one[] = {a.S("Content-Type")};
    HttpFieldNameList stOne = {1, one};
    ASSERT_EQ(HttpEncodeFieldName(&st, &abnf, &stOne), 0u);
    EXPECT_EQ(Text(), "Content-Type");
    Fresh();
    HttpSmString *three[] = {a.S("Accept"), a.S("x-custom"), a.S("ETag")};
    HttpFieldNameList stThree = {3, three};
    ASSERT_EQ(HttpEncodeFieldName(&st, &abnf, &stThree), 0u);
    EXPECT_EQ(Text(), "Accept, x-custom, ETag");

    HttpSmString *firstMissing[] = {nullptr};
    HttpFieldNameList refused[] = {{0, three}, {2, nullptr}, {1, firstMissing}};
    for (const HttpFieldNameList &l : refused) {
        FakeHost::Get().logs.clear();
        const uint32_t code = HttpEncodeFieldName(&st, &abnf, &l);
        EXPECT_HTTP_ERR(code, 0x191, kFile);
        ExpectPosOf(code);
        EXPECT_TRUE(FakeHost::Get().LogContains(
            "[HTTP] Require at least one fieldname. FUNC: HttpEncodeFieldName "));
    }
    EXPECT_HTTP_ERR(HttpEncodeFieldName(&st, &abnf, nullptr), 0x191, kFile);
    HttpSmString *laterMissing[] = {a.S("A"), nullptr};
    HttpFieldNameList stLater = {2, laterMissing};
    EXPECT_HTTP_ERR(HttpEncodeFieldName(&st, &abnf, &stLater), 0x191, kFile);
}

TEST_F(SharedWriters, RefusalsOfValues) {
    Arena a;
    const uint32_t noValue = HttpEncodeValue(&st, &abnf, nullptr);
    EXPECT_HTTP_ERR(noValue, 0x191, kFile);
    ExpectPosOf(noValue);
    HttpValue stNoText = {HTTP_VALUE_TYPE_QUOTED_STRING, nullptr};
    EXPECT_HTTP_ERR(HttpEncodeValue(&st, &abnf, &stNoText), 0x191, kFile);
    EXPECT_HTTP_ERR(HttpEncodeNameValue(&st, &abnf, nullptr), 0x191, kFile);
    EXPECT_HTTP_ERR(HttpEncodeParameter(&st, &abnf, nullptr), 0x191, kFile);
    HttpSmString stNoData = {3, nullptr};
    HttpValue stBad = {HTTP_VALUE_TYPE_TOKEN, &stNoData};
    EXPECT_HTTP_ERR(HttpEncodeValue(&st, &abnf, &stBad), 0x191, kFile);
    EXPECT_EQ(Text(), "");
}

// A failed append reports its own kind: a quoted value 0x1AF, a token 0x1AC, a separator 0x1AA.
TEST_F(SharedWriters, AppendFailuresCarryTheirKinds) {
    Arena a;
    HttpNameValue *nv = a.Nv("n", "v", true);
    const auto failures = SweepAppends([&] { return HttpEncodeNameValue(&st, &abnf, nv); },
                                       "n=\"v\"");
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x1AC, kFile}, {0x1AA, kFile}, {0x1AF, kFile}, {0x1AF, kFile}, {0x1AF, kFile}};
    EXPECT_EQ(KindsAndFiles(failures), expected);

    HttpSmString *names[] = {a.S("A"), a.S("B")};
    HttpFieldNameList stNames = {2, names};
    const auto listFailures =
        SweepAppends([&] { return HttpEncodeFieldName(&st, &abnf, &stNames); }, "A, B");
    const std::vector<std::pair<uint32_t, uint32_t>> listExpected = {
        {0x1AC, kFile}, {0x1AA, kFile}, {0x1AA, kFile}, {0x1AC, kFile}};
    EXPECT_EQ(KindsAndFiles(listFailures), listExpected);
}

// ---- Item writers with positions of their own ----

using GeneralItems = EncWriterTest;

// A bad connection token fails at the item (kind 0x1B8); the list reports 0x1AC and keeps the
// item's recorded position.
TEST_F(GeneralItems, ConnectionTokenOutOfRange) {
    Arena a;
    for (uint32_t type : {0u, 5u}) {
        Fresh();
        const uint32_t item = HttpEncodeConnection(&st, &abnf, a.ConnVal(type));
        EXPECT_HTTP_ERR(item, 0x1B8, kFile);
        ExpectPosOf(item);
        Fresh();
        const uint32_t list = HttpEncodeHdrConnection(&st, &abnf, a.Conn({a.ConnVal(2), a.ConnVal(type)}));
        EXPECT_HTTP_ERR(list, 0x1AC, kFile);
        EXPECT_EQ(st.ulErrFileId, HTTP_ERR_FILE(item));
        EXPECT_EQ(st.ulErrLine, HTTP_ERR_LINE(item));
        EXPECT_NE(st.ulErrLine, HTTP_ERR_LINE(list));
        EXPECT_EQ(Text(), "close, ");
    }
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalld Connection token. FUNC: HttpEncodeConnection ExtInfo: "
        "pstConnection->enConnectionValue=5"));
}

TEST_F(GeneralItems, WarningValueSteps) {
    Arena a;
    HttpWarningValue *w = a.Warn(299, "host:8", "text", &kDate);
    ASSERT_EQ(HttpEncodeWarningValueAddWarnCode(&st, &abnf, w), 0u);
    ASSERT_EQ(HttpEncodeWarningValueWarnAgent(&st, &abnf, w), 0u);
    ASSERT_EQ(HttpEncodeWarningValueAddWarnText(&st, &abnf, w), 0u);
    EXPECT_EQ(Text(), std::string("299 host:8 \"text\" \"") + kDateText + "\"");
    // The quoted warn-text reports 0x1AC for a failed append, unlike a quoted value.
    const auto failures =
        SweepAppends([&] { return HttpEncodeWarningValueAddWarnText(&st, &abnf, a.Warn(1, "a", "t")); },
                     "\"t\"");
    ASSERT_EQ(failures.size(), 3u);
    for (const auto &f : failures) EXPECT_HTTP_ERR(f.code, 0x1AC, kFile);
    Fresh();
    ASSERT_EQ(HttpEncodeWarningValue(&st, &abnf, a.Warn(110, "")), 0u);
    EXPECT_EQ(Text(), "110  \"\"");
}

TEST_F(GeneralItems, ProductsAndComments) {
    Arena a;
    ASSERT_EQ(HttpEncodeProduct(&st, &abnf, a.Product("name")), 0u);
    ASSERT_EQ(HttpEncodeComment(&st, &abnf, a.S("(as (stored))")), 0u);
    EXPECT_EQ(Text(), "name(as (stored))");
    EXPECT_HTTP_ERR(HttpEncodeProduct(&st, &abnf, nullptr), 0x191, kFile);
    EXPECT_HTTP_ERR(HttpEncodeComment(&st, &abnf, nullptr), 0x191, kFile);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid param FUNC: HttpEncodeComment ExtInfo: pstComment = (nil) "));
}

TEST_F(GeneralItems, ListRefusalNamesTheTwoFields) {
    Arena a;
    auto *h = a.Warning({});
    EXPECT_HTTP_ERR(HttpEncodeHdrWarning(&st, &abnf, h), 0x191, kFile);
    EXPECT_TRUE(FakeHost::Get().LogContains(zortest::Fmt(
        "[HTTP] Invalid parameter FUNC: HttpEncodeHdrWarning ExtInfo: pstWarn->ulNoOfWarningValue "
        "= 0, pstWarn->ppstWarningValue = %p",
        static_cast<void *>(h->ppstWarningValue))));
}

}  // namespace
