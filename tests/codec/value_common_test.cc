// The shared value readers: one case table (text in, printed record or kind out, and where the
// scanner stopped), the recorded error positions, the escape setting a token read must not
// inherit, allocation failures, and inputs that must stay linear in memory (deep comments,
// 2000-item lists, quoted-strings that never close).
#include <gtest/gtest.h>

#include <string>

#include "dec_value_common.h"
#include "codec/value_test_util.h"
#include "fuzz/support/msg_print.h"
#include "support/fake_host.h"
#include "support/http_err.h"

namespace {

using zortest::FakeHost;
using zortest::Str;
constexpr uint32_t kFile = 81;

enum class Rd {
    ListSep,
    Token,
    QStr,      // opening quote still to read
    QStrRead,  // opening quote consumed by the caller (the text starts after it)
    Value,
    NameValue,
    Parameter,
    QValue,
    AcceptParams,
    FieldNames,
    Expect,
    Warning,
    TransCoding,
    Comment,
    Product,
};

struct Case {
    const char *name;
    Rd rd;
    const char *in;
    uint32_t kind;       // 0: success
    const char *out;     // printed record (success only)
    const char *rest;    // text left unread (success only)
};

// Calls a reader that hands out a T* and prints it; what a reader hands out on failure is
// printed too ("<null>" when it handed out nothing).
template <typename T, typename Reader, typename Print>
uint32_t Out(Reader reader, Print print, std::string *out) {
    T *p = nullptr;
    const uint32_t ret = reader(&p);
    *out = (p == nullptr) ? "<null>" : print(p);
    return ret;
}

// A part of a value as the codec tool prints it: inside the smallest header value that holds
// one, with the words the printer puts before the part cut off.
std::string Inside(uint32_t type, const void *hdr, const std::string &lead) {
    const std::string s = zorfuzz::PrintedValueLine(type, hdr);
    if (s.compare(0, lead.size(), lead) != 0) return "<printed without '" + lead + "'> " + s;
    return s.substr(lead.size());
}
// The same inside a list header of one item.
template <typename H, typename T>
std::string OneItem(uint32_t type, T *item, const std::string &lead = "") {
    T *items[] = {item};
    const H h{1, items};
    return Inside(type, &h, lead);
}
std::string PrintedValue(HttpValue *v) {
    const HttpHdrCookie h{{v}, 0, nullptr};
    return Inside(HTTP_HDR_TYPE_COOKIE, &h, "version ");
}
std::string PrintedNameValue(const HttpNameValue *nv) {
    HttpPragmaDirective d{HTTP_PRAGMA_EXTENSION, *nv};
    return OneItem<HttpPragmaHdr>(HTTP_HDR_TYPE_PRAGMA, &d, "extension ");
}
std::string PrintedAcceptParam(HttpAcceptParam *p) {
    HttpMediaRange r{1, 1, nullptr, nullptr, 0, nullptr, p};
    return OneItem<HttpAccept>(HTTP_HDR_TYPE_ACCEPT, &r, "* / *");
}
std::string PrintedProduct(HttpProduct *p) {
    HttpUserAgentVal v{};
    v.enUserAgentValType = HTTP_USER_AGENT_PRODUCT;
    v.uUserAgentVal.pstProduct = p;
    return OneItem<HttpUserAgentHdr>(HTTP_HDR_TYPE_USER_AGENT, &v);
}

// Runs one reader and prints what it gave.
uint32_t RunReader(Rd rd, HttpDecodeInfo *di, ZorAbnfMsg *m, std::string *out) {
    auto str = [](const HttpSmString *s) { return Str(s); };
    switch (rd) {
        case Rd::ListSep:
            *out = std::to_string(HttpDecodeIgnorListSep(di, m));
            return 0;
        case Rd::Token:
            return Out<HttpSmString>([&](HttpSmString **pp) { return HttpDecodeToken(di, m, pp); },
                                     str, out);
        case Rd::QStr:
        case Rd::QStrRead:
            return Out<HttpSmString>(
                [&](HttpSmString **pp) { return HttpDecodeQStr(di, m, rd == Rd::QStrRead, pp); },
                [](const HttpSmString *s) {
                    return (s->ulLength == 0 && s->pucData != nullptr) ? "<empty with data>" : Str(s);
                },
                out);
        case Rd::Value: {
            HttpValue v{};
            const uint32_t ret = HttpDecodeValue(di, m, &v);
            *out = PrintedValue(&v);
            return ret;
        }
        case Rd::NameValue: {
            HttpNameValue nv{};
            const uint32_t ret = HttpDecodeNameValue(di, m, &nv);
            *out = PrintedNameValue(&nv);
            return ret;
        }
        case Rd::Parameter:
            return Out<HttpNameValue>(
                [&](HttpNameValue **pp) { return HttpDecodeParameter(di, m, pp); },
                PrintedNameValue, out);
        case Rd::QValue:
            return Out<HttpSmString>([&](HttpSmString **pp) { return HttpDecodeQValue(di, m, pp); },
                                     str, out);
        case Rd::AcceptParams:
            return Out<HttpAcceptParam>(
                [&](HttpAcceptParam **pp) { return HttpDecodeAcceptParams(di, m, pp); },
                PrintedAcceptParam, out);
        case Rd::FieldNames: {
            HttpFieldNameList l{};
            const uint32_t ret = HttpDecodeGetFieldNameList(di, m, &l);
            *out = zorfuzz::PrintedValueLine(HTTP_HDR_TYPE_TRAILER, &l);
            return ret;
        }
        case Rd::Expect:
            return Out<HttpExpectation>(
                [&](HttpExpectation **pp) { return HttpDecodeExpectExt(di, m, pp); },
                [](HttpExpectation *e) { return OneItem<HttpExpectHdr>(HTTP_HDR_TYPE_EXPECT, e); },
                out);
        case Rd::Warning:
            return Out<HttpWarningValue>(
                [&](HttpWarningValue **pp) { return HttpDecodeWarningValue(di, m, pp); },
                [](HttpWarningValue *w) {
                    return OneItem<HttpWarningHdr>(HTTP_HDR_TYPE_WARNING, w);
                },
                out);
        case Rd::TransCoding:
            return Out<HttpTransCoding>(
                [&](HttpTransCoding **pp) { return HttpDecodeTransferCoding(di, m, pp); },
                [](HttpTransCoding *t) {
                    return OneItem<HttpTransferEncodingHdr>(HTTP_HDR_TYPE_TRANSFER_ENCODING, t);
                },
                out);
        case Rd::Comment:
            return Out<HttpSmString>([&](HttpSmString **pp) { return HttpDecodeComment(di, m, pp); },
                                     str, out);
        case Rd::Product:
            return Out<HttpProduct>([&](HttpProduct **pp) { return HttpDecodeProduct(di, m, pp); },
                                    PrintedProduct, out);
    }
    return 0;
}

const char kDate[] = "Sun, 06 Nov 1994 08:49:37 GMT";

const Case kCases[] = {
    // List separators: any run of commas with LWS between them is one.
    {"SepThreeCommas", Rd::ListSep, " ,  , ,\r\n x", 0, "1", "x"},
    {"SepNone", Rd::ListSep, "  x", 0, "0", "x"},
    // Tokens skip LWS on both sides.
    {"Token", Rd::Token, "  gzip  ;q", 0, "gzip", ";q"},
    {"TokenAllMarks", Rd::Token, "!#$%&'*+-.^_`|~aZ9", 0, "!#$%&'*+-.^_`|~aZ9", ""},
    {"TokenStopsAtBackslash", Rd::Token, "a\\b", 0, "a", "\\b"},
    {"TokenEmpty", Rd::Token, "  ", 412, nullptr, nullptr},
    {"TokenQuote", Rd::Token, "\"x\"", 412, nullptr, nullptr},
    // Quoted-strings.
    {"QStr", Rd::QStr, " \"abc def\" ;", 0, "abc def", ";"},
    {"QStrEmptyHasNoData", Rd::QStr, "\"\"x", 0, "", "x"},
    {"QStrKeepsBackslashPair", Rd::QStr, "\"a\\\"b\\\\\"", 0, "a\\\"b\\\\", ""},
    {"QStrBlanksInsideKept", Rd::QStr, "\"  x  \"", 0, "  x  ", ""},
    {"QStrObsTextRefused", Rd::QStr, "\"\xE9t\xE9\"", 412, nullptr, nullptr},
    {"QStrTabFirst", Rd::QStr, "\"\tx\"", 412, nullptr, nullptr},
    {"QStrTabLater", Rd::QStr, "\"a\tb\"", 410, nullptr, nullptr},
    {"QStrNoOpeningQuote", Rd::QStr, "abc", 410, nullptr, nullptr},
    {"QStrUnclosed", Rd::QStr, "\"abc", 410, nullptr, nullptr},
    {"QStrEscapeHidesNoLineEnd", Rd::QStr, "\"a\\\r\n b\"", 410, nullptr, nullptr},
    {"QStrOpenedByCallerKeepsBlanks", Rd::QStrRead, " x\"", 0, " x", ""},
    {"QStrOpenedByCallerEmpty", Rd::QStrRead, "\" y", 0, "", "y"},
    // Values and name-values.
    {"ValueToken", Rd::Value, "utf-8;", 0, "\"utf-8\"", ";"},
    {"ValueQuoted", Rd::Value, "\" a b\"", 0, "quoted \" a b\"", ""},
    {"NameValue", Rd::NameValue, "a=b", 0, "\"a\" = \"b\"", ""},
    {"NameValueWithoutEqual", Rd::NameValue, "a ;", 0, "\"a\"", ";"},
    {"NameValueSpaces", Rd::NameValue, "a = \"x y\" ;", 0, "\"a\" = quoted \"x y\"", ";"},
    {"NameValueEmptyValue", Rd::NameValue, "a=", 412, nullptr, nullptr},
    {"Parameter", Rd::Parameter, "charset=utf-8", 0, "\"charset\" = \"utf-8\"", ""},
    {"ParameterNoName", Rd::Parameter, "=x", 412, "<null>", nullptr},
    // Qvalues are kept as text.
    {"QValue", Rd::QValue, "0.5;", 0, "0.5", ";"},
    {"QValueTwoDots", Rd::QValue, "1..2", 0, "1..2", ""},
    {"QValueNoSkip", Rd::QValue, " 1", 412, nullptr, nullptr},
    {"QValueLetter", Rd::QValue, "x", 412, nullptr, nullptr},
    // Accept-params: q first, then extensions each right after the previous item.
    {"AcceptParams", Rd::AcceptParams, " q= 0.8;level=1;x", 0,
     "; q \"0.8\"; ext \"level\" = \"1\"; ext \"x\"", ""},
    {"AcceptParamsUpperQ", Rd::AcceptParams, "Q=1", 0, "; q \"1\"", ""},
    {"AcceptParamsSpaceBeforeSemi", Rd::AcceptParams, "q=0.5 ;a=b", 0, "; q \"0.5\"", " ;a=b"},
    {"AcceptParamsNotQ", Rd::AcceptParams, "level=1", 439, nullptr, nullptr},
    {"AcceptParamsSpaceInQ", Rd::AcceptParams, "q =1", 439, nullptr, nullptr},
    {"AcceptParamsNoQValue", Rd::AcceptParams, "q=x", 412, nullptr, nullptr},
    // Field-name lists keep letter case.
    {"FieldNames", Rd::FieldNames, "Content-MD5 ,  Expires\r\n", 0,
     "\"Content-MD5\", \"Expires\"", "\r\n"},
    {"FieldNamesCommaRuns", Rd::FieldNames, "a,,, ,b", 0, "\"a\", \"b\"", ""},
    {"FieldNamesTrailingComma", Rd::FieldNames, "a, b,", 0, "\"a\", \"b\"", ""},
    {"FieldNamesNoSkipFirst", Rd::FieldNames, " a", 412, nullptr, nullptr},
    // Expectations.
    {"Expect100", Rd::Expect, "100-continue", 0, "100-continue", ""},
    {"Expect100Upper", Rd::Expect, "100-CONTINUE ;x", 0, "100-continue", ";x"},
    {"Expect100Appended", Rd::Expect, "100-continuex", 0, "extension \"100-continuex\"", ""},
    {"ExpectExtension", Rd::Expect, "foo=\"b r\"; a=1 ;b", 0,
     "extension \"foo\" = quoted \"b r\"; param \"a\" = \"1\"; param \"b\"", ""},
    {"ExpectBadParam", Rd::Expect, "foo;=1", 412, "extension \"foo\"", nullptr},
    // Warning values.
    {"Warning", Rd::Warning, "199 - \"Miscellaneous warning\"", 0,
     "code 199, agent \"-\", text \"Miscellaneous warning\"", ""},
    {"WarningWithDate", Rd::Warning,
     "110 proxy.example:8080 \"Response is Stale\" \"Sun, 06 Nov 1994 08:49:37 GMT\", 1", 0,
     "code 110, agent \"proxy.example:8080\", text \"Response is Stale\", "
     "date 1994-11-06 08:49:37 (Sun)",
     ", 1"},
    {"WarningEmptyAgent", Rd::Warning, "299  \"text\"", 0,
     "code 299, agent \"\", text \"text\"", ""},
    {"WarningOneSp", Rd::Warning, "299 \"text\"", 410, nullptr, nullptr},
    {"WarningLongCode", Rd::Warning, "4294967295 - \"t\"", 0,
     "code 4294967295, agent \"-\", text \"t\"", ""},
    {"WarningCodeOverflow", Rd::Warning, "4294967296 - \"t\"", 411, nullptr, nullptr},
    {"WarningNoCode", Rd::Warning, "x - \"t\"", 411, nullptr, nullptr},
    {"WarningNoText", Rd::Warning, "299 - t", 410, nullptr, nullptr},
    {"WarningDateUnclosed", Rd::Warning, "299 - \"t\" \"Sun, 06 Nov 1994 08:49:37 GMT", 410,
     nullptr, nullptr},
    // Transfer-codings.
    {"Chunked", Rd::TransCoding, "chunked", 0, "chunked", ""},
    {"ChunkedUpperLeavesParam", Rd::TransCoding, "Chunked;a=b", 0, "chunked", ";a=b"},
    {"TransExtension", Rd::TransCoding, "gzip;level=9; x=\"y\"", 0,
     "extension \"gzip\"; param \"level\" = \"9\"; param \"x\" = quoted \"y\"", ""},
    {"TransChunkedAppended", Rd::TransCoding, "chunkedx", 0, "extension \"chunkedx\"", ""},
    {"TransNone", Rd::TransCoding, ";", 412, nullptr, nullptr},
    {"TransBadParam", Rd::TransCoding, "gzip;", 412, nullptr, nullptr},
    // Comments nest and keep their brackets.
    {"Comment", Rd::Comment, "(X11; Linux x86_64) rest", 0, "(X11; Linux x86_64)", " rest"},
    {"CommentNested", Rd::Comment, "(a (b (c)) d)x", 0, "(a (b (c)) d)", "x"},
    {"CommentEscapedBracket", Rd::Comment, "(a \\) b)", 0, "(a \\) b)", ""},
    {"CommentEmpty", Rd::Comment, "()", 0, "()", ""},
    {"CommentHighBytes", Rd::Comment, "(\xC3\xA9)", 0, "(\xC3\xA9)", ""},
    {"CommentOuterOpen", Rd::Comment, "(a (b) c", 410, "<null>", nullptr},
    {"CommentNoBracket", Rd::Comment, "x(a)", 410, "<null>", nullptr},
    {"CommentTab", Rd::Comment, "(a\tb)", 410, "<null>", nullptr},
    // Products.
    {"Product", Rd::Product, "Mozilla/5.0 (X11)", 0,
     "product \"Mozilla\" version \"5.0\"", "(X11)"},
    {"ProductSpacedSlash", Rd::Product, "foo / 1.0", 0, "product \"foo\" version \"1.0\"", ""},
    {"ProductNoVersion", Rd::Product, "foo, bar", 0, "product \"foo\"", ", bar"},
    {"ProductNoName", Rd::Product, "/1", 412, "<null>", nullptr},
    {"ProductEmptyVersion", Rd::Product, "foo/", 412, "<null>", nullptr},
};

class ValueCommonCase : public zortest::DecodeFixture,
                        public ::testing::WithParamInterface<Case> {};

TEST_P(ValueCommonCase, Decodes) {
    const Case &c = GetParam();
    ZorAbnfMsg *m = Scan(c.in);
    std::string out;
    const uint32_t ret = RunReader(c.rd, &m_stInfo, m, &out);
    if (c.kind == 0) {
        ASSERT_EQ(ret, 0u) << std::hex << ret;
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(Rest(), c.rest);
        EXPECT_EQ(m_stInfo.ulErrFileId, 0u) << "no position recorded on success";
    } else {
        EXPECT_HTTP_ERR(ret, c.kind, kFile);
        if (c.out != nullptr) EXPECT_EQ(out, c.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ValueCommonCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

using ValueCommon = zortest::DecodeFixture;

// Failures that record the position record where the scanner stood; a missing "q=" and a
// missing warn-code record nothing.
TEST_F(ValueCommon, ErrorPositions) {
    struct P {
        Rd rd;
        const char *in;
        uint32_t offset;  // 0xFFFFFFFF: nothing recorded
    };
    const P cases[] = {
        {Rd::Token, "   ;", 3},
        {Rd::QStr, "  \"abc", 6},        // the missing closing quote
        {Rd::QStr, "  x", 2},            // the missing opening quote
        {Rd::Comment, "(a (b) c", 6},    // the start of the last pass
        {Rd::FieldNames, "a, ;", 3},
        {Rd::AcceptParams, "x=1", 0xFFFFFFFFu},
        {Rd::Warning, "abc", 0xFFFFFFFFu},
        {Rd::Warning, "199 -\"t\"", 5},  // the second SP
    };
    for (const P &p : cases) {
        m_stInfo.ulErrFileId = m_stInfo.ulErrLine = m_stInfo.ulErrOffset = 0;
        ZorAbnfMsg *m = Scan(p.in);
        std::string out;
        EXPECT_NE(RunReader(p.rd, &m_stInfo, m, &out), 0u) << p.in;
        if (p.offset == 0xFFFFFFFFu) {
            EXPECT_EQ(m_stInfo.ulErrFileId, 0u) << p.in;
        } else {
            EXPECT_EQ(m_stInfo.ulErrFileId, kFile) << p.in;
            EXPECT_NE(m_stInfo.ulErrLine, 0u) << p.in;
            EXPECT_EQ(m_stInfo.ulErrOffset, p.offset) << p.in;
        }
    }
}

// A quoted-string leaves the scanner's escape setting on; the token after it must still end at
// a backslash.
TEST_F(ValueCommon, TokenAfterQuotedStringTakesNoEscape) {
    ZorAbnfMsg *m = Scan("\"a\\\"b\" c\\d");
    HttpSmString *q = nullptr;
    ASSERT_EQ(HttpDecodeQStr(&m_stInfo, m, 0, &q), 0u);
    EXPECT_EQ(Str(q), "a\\\"b");
    EXPECT_EQ(m->bEscape, 1u);
    HttpSmString *t = nullptr;
    ASSERT_EQ(HttpDecodeToken(&m_stInfo, m, &t), 0u);
    EXPECT_EQ(Str(t), "c");
    EXPECT_EQ(Rest(), "\\d");
}

// Every allocation of a reader may fail: the reader answers an error (kind 7 or the string
// copy's), never crashes, and a later run on fresh memory succeeds.
TEST_F(ValueCommon, AllocationFailuresAreReported) {
    struct A {
        Rd rd;
        const char *in;
    };
    const A cases[] = {
        {Rd::AcceptParams, "q=0.5;a=b;c=\"d\""},
        {Rd::FieldNames, "a, b, c"},
        {Rd::Expect, "foo=bar;a=1;b=\"2\""},
        {Rd::Expect, "100-continue"},  // never taken for an extension for want of memory
        {Rd::TransCoding, "chunked"},
        {Rd::Warning, nullptr},  // filled below: the text holds a date
        {Rd::TransCoding, "gzip;a=1;b=2"},
        {Rd::Comment, "(a (b) c)"},
        {Rd::Product, "foo/1.0"},
        {Rd::Parameter, "a=\"b\""},
    };
    std::string warning = std::string("199 agent \"text\" \"") + kDate + "\"";
    for (A a : cases) {
        if (a.rd == Rd::Warning) a.in = warning.c_str();
        zortest::FailingMemCp fail(m_pstMem);
        m_stInfo.pstMemCp = &fail.stCp;
        std::string out;
        ASSERT_EQ(RunReader(a.rd, &m_stInfo, Scan(a.in), &out), 0u) << a.in;
        const uint64_t n = fail.ulCalls;
        ASSERT_GT(n, 0u);
        for (uint64_t i = 1; i <= n; ++i) {
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            const uint32_t ret = RunReader(a.rd, &m_stInfo, Scan(a.in), &out);
            EXPECT_HTTP_ERR(ret, HTTP_KIND_MALLOC_FAILED, HTTP_ERR_FILE(ret)) << a.in << " #" << i;
            EXPECT_NE(ret, 0u) << a.in << " #" << i;
        }
        m_stInfo.pstMemCp = m_pstMem;
    }
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Alloc memory for accept-param pointer failed."));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Alloc memory for date of warning-value failed."));
}

// ---- linear cost: memory is checked, not time ----

// Nesting depth costs nothing: a comment 100000 brackets deep takes one string of its own size.
TEST_F(ValueCommon, DeepCommentStaysLinear) {
    constexpr size_t kDepth = 100000;
    const std::string text = std::string(kDepth, '(') + "x" + std::string(kDepth, ')');
    const uint64_t before = PageBytes();
    HttpSmString *s = nullptr;
    ASSERT_EQ(HttpDecodeComment(&m_stInfo, Scan(text), &s), 0u);
    EXPECT_EQ(s->ulLength, text.size());
    EXPECT_LT(PageBytes() - before, 2 * text.size() + 4096);

    const std::string open(kDepth, '(');
    const uint64_t before2 = PageBytes();
    s = nullptr;
    EXPECT_HTTP_ERR(HttpDecodeComment(&m_stInfo, Scan(open), &s), 410, kFile);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(PageBytes(), before2) << "an unclosed comment allocates nothing";
}

TEST_F(ValueCommon, UnclosedQuotedStringStaysLinear) {
    const std::string text = "\"" + std::string(200000, 'a');
    const uint64_t before = PageBytes();
    HttpSmString *s = nullptr;
    EXPECT_HTTP_ERR(HttpDecodeQStr(&m_stInfo, Scan(text), 0, &s), 410, kFile);
    EXPECT_LT(PageBytes() - before, 2 * text.size() + 4096);
}

// 2000 names fill a list; the 2001st is refused with kind 1. Within a decode call (grow scope)
// the list costs memory in proportion to its size.
TEST_F(ValueCommon, LongFieldNameListIsBoundedAndLinear) {
    HttpCodecGrowScope scope;
    std::string text = "a";
    for (int i = 1; i < 2000; ++i) text += ",a";
    const uint64_t before = PageBytes();
    HttpFieldNameList l{};
    ASSERT_EQ(HttpDecodeGetFieldNameList(&m_stInfo, Scan(text), &l), 0u);
    EXPECT_EQ(l.ulNoOfFieldName, 2000u);
    // A name costs its string record, its byte and its slot; doubling wastes at most as much.
    const uint64_t perItem = sizeof(HttpSmString) + sizeof(void *) + 2 * sizeof(void *) + 8;
    EXPECT_LT(PageBytes() - before, 2000 * perItem + 8192);

    HttpFieldNameList l2{};
    EXPECT_HTTP_ERR(HttpDecodeGetFieldNameList(&m_stInfo, Scan(text + ",b"), &l2),
                    HTTP_KIND_FAILED, 80);
    EXPECT_EQ(l2.ulNoOfFieldName, 2000u);
}

}  // namespace
