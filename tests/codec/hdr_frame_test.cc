// Header framework: header lines kept raw, decoded, or both; the single-item refusal; merges of
// repeated list headers; extension headers; the skip of a bad value up to its own line end; the
// lines that fail the decode; the message head with its span and bitmaps; truncated heads; the
// 2000-item limits with memory linear in the input; allocation failures; the exported settings;
// trailer lines with dropped types.
//
// Value decoders are test-local: they are installed into a copy of the header dispatch rows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "dec_hdr_frame.h"
#include "decode_state.h"
#include "dsm_internal.h"
#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"

namespace {

using zortest::FakeHost;

constexpr uint32_t kFile = 87;
// The file number the test decoders record positions and codes under.
constexpr uint32_t kFileNo = 77;
#define TEST_ERR(kind) ((kFileNo << 24) | static_cast<uint32_t>(kind))

HttpHdrBit Bits(std::initializer_list<uint32_t> types) {
    HttpHdrBit st = {};
    for (uint32_t t : types) HttpDsmSetHdrBitVal(t, &st, 1);
    return st;
}
bool Has(const HttpHdrBit &st, uint32_t type) { return HttpDsmGetHdrBitVal(type, &st) != 0; }
bool Empty(const HttpHdrBit &st) { return st.aulHdrBit[0] == 0 && st.aulHdrBit[1] == 0; }

std::string Str(const HttpSmString *s) {
    if (s == nullptr) return "<null>";
    return std::string(reinterpret_cast<const char *>(s->pucData), s->ulLength);
}

// ---- test-local value decoders ----

// A decimal number into the first word of a new record (Age, Content-Length).
uint32_t DecNumber(HttpDecodeInfo *info, ZorAbnfMsg *m, void **ppValue) {
    uint32_t v = 0;
    if (ZorAbnfGetUlDigit(m, &v) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(info, m);
        return TEST_ERR(411);
    }
    auto *rec = static_cast<uint32_t *>(info->pstMemCp->pfnAlloc(info->pstMemCp, 16));
    if (rec == nullptr) return TEST_ERR(HTTP_KIND_MALLOC_FAILED);
    rec[0] = v;
    *ppValue = rec;
    return 0;
}

// Alphanumeric words separated by ',' into a list record {count, items} of strings; the word
// FAIL fails after it was read; an empty list fails.
uint32_t DecList(HttpDecodeInfo *info, ZorAbnfMsg *m, void **ppValue) {
    auto *rec = static_cast<HttpDsmListHdr *>(info->pstMemCp->pfnAlloc(info->pstMemCp, 64));
    if (rec == nullptr) return TEST_ERR(HTTP_KIND_MALLOC_FAILED);
    *rec = HttpDsmListHdr{0, nullptr};
    for (;;) {
        ZorAbnfSetRead(m, info->ulCharsetId, HTTP_CHR_ALPHA | HTTP_CHR_DIGIT);
        ZorAbnfStr w = {nullptr, 0};
        if (ZorAbnfGetStr(m, &w) != ZOR_ABNF_OK || w.ulLen == 0) {
            HTTP_DEC_SET_ERR_POS(info, m);
            return TEST_ERR(412);
        }
        if (w.ulLen == 4 && std::memcmp(w.pucData, "FAIL", 4) == 0) return TEST_ERR(1);
        HttpSmString *item = nullptr;
        uint32_t ret = HttpApiSmCreateString(info->pstMemCp, w.pucData, w.ulLen, &item);
        if (ret == 0) ret = HttpCodecAddStItem(info->pstMemCp, &rec->ppvItems, &rec->ulCount);
        if (ret != 0) return ret;
        rec->ppvItems[rec->ulCount - 1] = item;
        (void)ZorAbnfIgnWS(m);
        if (ZorAbnfTryExpectChr(m, ',', ZOR_ABNF_EXACT) != ZOR_ABNF_OK) break;
        (void)ZorAbnfIgnWS(m);
    }
    *ppValue = rec;
    return 0;
}

// Reads the rest of the text, line ends and all, and claims a value.
uint32_t DecGreedy(HttpDecodeInfo *info, ZorAbnfMsg *m, void **ppValue) {
    (void)ZorAbnfConsume(m, ZorAbnfLeft(m));
    *ppValue = info->pstMemCp->pfnAlloc(info->pstMemCp, 16);
    return *ppValue != nullptr ? 0 : TEST_ERR(HTTP_KIND_MALLOC_FAILED);
}

// A value decoder that always fails (a type whose value never parses).
uint32_t DecFails(HttpDecodeInfo *, ZorAbnfMsg *, void **) { return TEST_ERR(402); }

std::string Items(const void *pvHdr) {
    if (pvHdr == nullptr) return "<none>";
    const auto *rec = static_cast<const HttpDsmListHdr *>(pvHdr);
    std::string s;
    for (uint32_t i = 0; i < rec->ulCount; ++i)
        s += (i ? "," : "") + Str(static_cast<const HttpSmString *>(rec->ppvItems[i]));
    return s;
}
uint32_t Number(const void *pvHdr) {
    return pvHdr == nullptr ? 0xDEADu : *static_cast<const uint32_t *>(pvHdr);
}

// An exactly sized copy of a text: a read past its end is a heap overflow under ASan.
struct ExactText {
    explicit ExactText(const std::string &s)
        : len(static_cast<uint32_t>(s.size())), data(new uint8_t[s.size() ? s.size() : 1]) {
        if (len != 0) std::memcpy(data.get(), s.data(), len);
    }
    HttpSmString Span() const { return HttpSmString{len, len ? data.get() : nullptr}; }
    uint32_t len;
    std::unique_ptr<uint8_t[]> data;
};

const HttpHdrBit kDecoded =
    Bits({HTTP_HDR_TYPE_AGE, HTTP_HDR_TYPE_CONTENT_LENGTH, HTTP_HDR_TYPE_ACCEPT,
          HTTP_HDR_TYPE_CONNECTION, HTTP_HDR_TYPE_TRANSFER_ENCODING, HTTP_HDR_TYPE_VARY,
          HTTP_HDR_TYPE_HOST, HTTP_HDR_TYPE_ETAG});

// A codec context, one message and the test decoders installed: Age and Content-Length read
// numbers, Accept, Connection and Transfer-Encoding word lists, Vary reads greedily, Host and
// ETag always fail. Other known types are kept raw unless a test says so.
class HdrFrameTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &kDecoded, &m_ctx), 0u);
        for (uint32_t i = 0; i < HTTP_HDR_TKN_NUM; ++i) m_rows[i] = g_astHdrTknTbl[i];
        Install(HTTP_HDR_TYPE_AGE, DecNumber);
        Install(HTTP_HDR_TYPE_CONTENT_LENGTH, DecNumber);
        Install(HTTP_HDR_TYPE_ACCEPT, DecList);
        Install(HTTP_HDR_TYPE_CONNECTION, DecList);
        Install(HTTP_HDR_TYPE_TRANSFER_ENCODING, DecList);
        Install(HTTP_HDR_TYPE_VARY, DecGreedy);
        Install(HTTP_HDR_TYPE_HOST, DecFails);
        Install(HTTP_HDR_TYPE_ETAG, DecFails);
        HttpDecodeSetHdrDispatchRows(m_rows.data());
        NewMsg();
    }
    void TearDown() override {
        HttpDecodeSetHdrDispatchRows(nullptr);
        HttpApiDsmReleaseMsgRef(&m_msg);
        HttpApiCodecCtxDeInit(&m_ctx);
    }
    void Install(uint32_t type, HttpHdrDecodeFunc fn) { m_rows[type - 2].pfnDecode = fn; }
    void NewMsg() {
        HttpApiDsmReleaseMsgRef(&m_msg);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    }
    // Decode state from the context and the message; the scanner over an exact copy of text.
    void Prepare(const std::string &text) {
        m_info = HttpDecodeInfo{};
        HttpUpdateDecodeInfoParams(m_ctx, m_msg, &m_info);
        m_text = std::make_unique<ExactText>(text);
        const HttpSmString span = m_text->Span();
        ASSERT_EQ(HttpDecodeInitAbnfMsg(&m_info, m_msg->pstMemCp, &span, &m_scan), 0u);
    }
    uint32_t Lines(const std::string &text, const HttpHdrBit *strFmt = nullptr) {
        Prepare(text);
        if (strFmt != nullptr) m_info.stDecHdrInStrFormatBit = *strFmt;
        return HttpDecodeHeaderList(&m_info, &m_scan, &Hdr());
    }
    uint32_t Head(const std::string &text, uint32_t bIsRequest = 0) {
        Prepare(text);
        m_span = HttpSmString{0, nullptr};
        return HttpDecodeMsgHeader(&m_info, bIsRequest, &m_scan, &m_span, m_msg);
    }
    HttpHdrLst &Hdr() { return m_msg->stHeader; }
    void *Get(uint32_t type) { return HttpDsmGetHdrFromHdrLst(type, &Hdr()); }
    const HttpUndecodeHdr *Raw(uint32_t type) {
        HttpUndecodeHdr *rec = nullptr;
        return HttpDecodeGetUndecodeHeader(type, &Hdr(), &rec) == 0 ? rec : nullptr;
    }
    std::string RawValues(uint32_t type) {
        const HttpUndecodeHdr *rec = Raw(type);
        if (rec == nullptr) return "<none>";
        std::string s;
        for (uint32_t i = 0; i < rec->ulNoOfValue; ++i) s += "[" + Str(rec->ppstValue[i]) + "]";
        return s;
    }
    std::string Ext() {
        std::string s;
        for (int32_t i = 0; i < Hdr().iNoofExtHdrs; ++i) {
            s += (i ? " " : "") + Str(&Hdr().ppExtHdrs[i]->stHeadName) + "=[" +
                 Str(&Hdr().ppExtHdrs[i]->stHeadValue) + "]";
        }
        return s;
    }
    std::string Rest() const {
        return std::string(reinterpret_cast<const char *>(ZorAbnfCursorPtr(&m_scan)),
                           ZorAbnfLeft(&m_scan));
    }
    uint32_t PageUsed() const { return HttpApiMmGetBufMemUsedSize(m_msg->pstMemCp); }

    HttpCodecContextData *m_ctx = nullptr;
    HttpMsg *m_msg = nullptr;
    std::array<HttpHdrTknRow, HTTP_HDR_TKN_NUM> m_rows{};
    HttpDecodeInfo m_info{};
    ZorAbnfMsg m_scan{};
    std::unique_ptr<ExactText> m_text;
    HttpSmString m_span{0, nullptr};
};

// ---- raw, decoded, both ----

TEST_F(HdrFrameTest, RawTypeKeepsOneRecordWithAValuePerLine) {
    ASSERT_EQ(Lines("Date: Tue, 1 Jan\r\nAccept: a, b\r\ndate:\r\nDATE:  x \\\" \r\n"), 0u);
    const HttpUndecodeHdr *rec = Raw(HTTP_HDR_TYPE_DATE);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(Hdr().iNoofUndecHdrs, 1);
    EXPECT_EQ(Str(&rec->strHdrName), "Date");  // as written on the first line
    EXPECT_EQ(RawValues(HTTP_HDR_TYPE_DATE), "[Tue, 1 Jan][][x \\\" ]");
    EXPECT_EQ(rec->ppstValue[1]->ulLength, 0u);
    EXPECT_EQ(rec->ppstValue[1]->pucData, nullptr);
    EXPECT_TRUE(Has(m_info.stUndecodedHdrBit, HTTP_HDR_TYPE_DATE));
    EXPECT_FALSE(Has(m_info.stHdrBit, HTTP_HDR_TYPE_DATE));
    EXPECT_EQ(Get(HTTP_HDR_TYPE_DATE), nullptr);
    // The decoded type beside it.
    EXPECT_EQ(Items(Get(HTTP_HDR_TYPE_ACCEPT)), "a,b");
    EXPECT_TRUE(Has(m_info.stHdrBit, HTTP_HDR_TYPE_ACCEPT));
    EXPECT_TRUE(Has(Hdr().stHdrBit, HTTP_HDR_TYPE_ACCEPT));
    EXPECT_FALSE(Has(m_info.stUndecodedHdrBit, HTTP_HDR_TYPE_ACCEPT));
    EXPECT_EQ(Raw(HTTP_HDR_TYPE_ACCEPT), nullptr);
    EXPECT_EQ(Rest(), "");
}

TEST_F(HdrFrameTest, StringFormatTypeIsKeptRawAndDecoded) {
    const HttpHdrBit fmt = Bits({HTTP_HDR_TYPE_ACCEPT, HTTP_HDR_TYPE_CONTENT_LENGTH});
    ASSERT_EQ(Lines("Accept: a, b\r\nContent-Length:  12\r\naccept: c\r\n", &fmt), 0u);
    EXPECT_EQ(Items(Get(HTTP_HDR_TYPE_ACCEPT)), "a,b,c");
    EXPECT_EQ(RawValues(HTTP_HDR_TYPE_ACCEPT), "[a, b][c]");
    EXPECT_EQ(Number(Hdr().pstContentLength), 12u);
    EXPECT_EQ(RawValues(HTTP_HDR_TYPE_CONTENT_LENGTH), "[12]");
    for (uint32_t t : {HTTP_HDR_TYPE_ACCEPT, HTTP_HDR_TYPE_CONTENT_LENGTH}) {
        EXPECT_TRUE(Has(m_info.stHdrBit, t)) << t;
        EXPECT_TRUE(Has(m_info.stUndecodedHdrBit, t)) << t;
    }
    // The order of the undecoded records is that of first appearance.
    ASSERT_EQ(Hdr().iNoofUndecHdrs, 2);
    EXPECT_EQ(Hdr().ppUndecHdrs[0]->enHdrType, static_cast<uint32_t>(HTTP_HDR_TYPE_ACCEPT));
}

TEST_F(HdrFrameTest, ContextSettingAppliesToLaterDecodes) {
    const HttpHdrBit fmt = Bits({HTTP_HDR_TYPE_AGE});
    ASSERT_EQ(HttpApiSetDecHdrInStrFormatBit(m_ctx, &fmt), 0u);
    ASSERT_EQ(Lines("Age: 7\r\n"), 0u);
    EXPECT_EQ(Number(Get(HTTP_HDR_TYPE_AGE)), 7u);
    EXPECT_EQ(RawValues(HTTP_HDR_TYPE_AGE), "[7]");
}

TEST(HdrFrameSetters, RefuseWhatTheInnerSettersRefuse) {
    HttpCodecContextData *ctx = nullptr;
    const HttpHdrBit need = {};
    ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &need, &ctx), 0u);
    const HttpHdrBit fmt = Bits({HTTP_HDR_TYPE_DATE, HTTP_HDR_TYPE_ACCEPT_PATCH});
    EXPECT_HTTP_ERR(HttpApiSetDecHdrInStrFormatBit(nullptr, &fmt), HTTP_KIND_INVALID_PARAM, 80);
    EXPECT_HTTP_ERR(HttpApiSetDecHdrInStrFormatBit(ctx, nullptr), HTTP_KIND_INVALID_PARAM, 80);
    EXPECT_EQ(HttpApiSetDecHdrInStrFormatBit(ctx, &fmt), 0u);
    EXPECT_EQ(std::memcmp(&ctx->stDecHdrInStrFormatBit, &fmt, sizeof fmt), 0);

    EXPECT_HTTP_ERR(HttpApiSetEncUndecodedHdr(ctx, 2), HTTP_KIND_INVALID_PARAM, 80);
    EXPECT_EQ(ctx->bEncUndecodedHdr, 0u);
    EXPECT_HTTP_ERR(HttpApiSetEncUndecodedHdr(nullptr, 1), HTTP_KIND_INVALID_PARAM, 80);
    EXPECT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
    EXPECT_EQ(ctx->bEncUndecodedHdr, 1u);
    EXPECT_EQ(HttpApiSetEncUndecodedHdr(ctx, 0), 0u);
    EXPECT_EQ(ctx->bEncUndecodedHdr, 0u);
    HttpApiCodecCtxDeInit(&ctx);
}

// ---- single-item types ----

TEST_F(HdrFrameTest, SecondLineOfASingleItemTypeStopsTheDecode) {
    for (uint32_t type : {HTTP_HDR_TYPE_AGE, HTTP_HDR_TYPE_CONTENT_LENGTH}) {
        SCOPED_TRACE(type);
        NewMsg();
        const std::string name = type == HTTP_HDR_TYPE_AGE ? "Age" : "Content-Length";
        const uint32_t ret = Lines(name + ": 1\r\n" + name + ": 2\r\nX-After: 1\r\n");
        EXPECT_HTTP_ERR(ret, 414, kFile);
        EXPECT_EQ(Number(Get(type)), 1u);  // the first value stays
        EXPECT_TRUE(Has(m_info.stRepeatedSingleHdrBit, type));
        EXPECT_TRUE(Has(m_info.stHdrBit, type));
        EXPECT_EQ(m_info.ulErrFileId, 0u);  // no position recorded
        EXPECT_EQ(Ext(), "");
        EXPECT_TRUE(FakeHost::Get().LogContains(
            std::to_string(type) +
            "(HTTP_HDR_TYPE_EN) is a SingleItemHdrBit and can nottake more than one value"));
    }
}

TEST_F(HdrFrameTest, SingleItemTypeTheContainerHoldsIsRefusedToo) {
    ASSERT_NE(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_AGE, m_msg), nullptr);
    EXPECT_HTTP_ERR(Lines("Age: 2\r\n"), 414, kFile);
    EXPECT_EQ(Hdr().ulNoOfOtherSupportHdr, 1u);  // no second wrapper for the type
}

// ---- repeated list headers ----

TEST_F(HdrFrameTest, RepeatedListHeadersMergeInLineOrder) {
    ASSERT_EQ(Lines("Accept: a, b\r\nConnection: k1\r\nX-Y: z\r\nAccept: c\r\n"
                    "accept: d ,e\r\nConnection: k2, k3\r\n"),
              0u);
    EXPECT_EQ(Items(Get(HTTP_HDR_TYPE_ACCEPT)), "a,b,c,d,e");
    EXPECT_EQ(Items(Hdr().pstConnection), "k1,k2,k3");  // a slot type
    EXPECT_EQ(Hdr().ulNoOfOtherSupportHdr, 1u);         // one wrapper: Accept
    EXPECT_EQ(Ext(), "X-Y=[z]");
}

TEST_F(HdrFrameTest, ListValueOfTheContainerTakesTheDecodedItems) {
    // A value the container held before this decode is extended, not given a second wrapper.
    ASSERT_EQ(Lines("Accept: a\r\n"), 0u);
    ASSERT_EQ(Lines("Accept: b, c\r\n"), 0u);
    EXPECT_EQ(Items(Get(HTTP_HDR_TYPE_ACCEPT)), "a,b,c");
    EXPECT_EQ(Hdr().ulNoOfOtherSupportHdr, 1u);
}

// ---- extension headers ----

struct ExtCase {
    const char *text;
    uint32_t kind;  // 0: decoded
    const char *ext;
};
const ExtCase kExtCases[] = {
    {"X-A: v\r\n", 0, "X-A=[v]"},
    {"X-A:\r\n", 0, "X-A=[]"},
    {"X-A: v  \r\n", 0, "X-A=[v  ]"},
    {"X-A:\t  v\r\n", 0, "X-A=[v]"},
    {"X-A:\r\n  v\r\n", 0, "X-A=[v]"},  // a fold before the value is white space
    {"X-A: v\\\tw\r\n", 0, "X-A=[v\\\tw]"},
    {"X-A: v\\\r\nX-B: w\r\n", 0, "X-A=[v\\] X-B=[w]"},  // no escape hides the line end
    {"X-B: 1\r\nx-a: 2\r\n", 0, "X-B=[1] x-a=[2]"},
    {"X-A: a\tb\r\n", 413, ""},
    {"X-A: a\r\n b\r\n", 413, ""},
    {"X-A : v\r\n", 410, ""},
    {"X-A\t: v\r\n", 410, ""},
    {"X-A v\r\n", 410, ""},
    // Lines long enough for the name to be found before its ':' and the value a block at a
    // time: token bytes that are no letter, digit or '-', a name just shorter and just longer
    // than the look-ahead, a byte outside the token set, control bytes late in a value.
    {"X_a.b~c!|#$%&'*+^`: the value of an unusual name\r\n", 0,
     "X_a.b~c!|#$%&'*+^`=[the value of an unusual name]"},
    {"Sec-Fetch-Site-0123456789-abcde: same-origin\r\n", 0, "Sec-Fetch-Site-0123456789-abcde=[same-origin]"},
    {"Sec-Fetch-Site-0123456789-abcdef: same-origin\r\n", 0, "Sec-Fetch-Site-0123456789-abcdef=[same-origin]"},
    {"Content-Length-X: 0123456789abcdef0123456789\r\n", 0, "Content-Length-X=[0123456789abcdef0123456789]"},
    {"X-A: 0123456789abcdef0123456789\x7f\x80\xff\r\n", 0, "X-A=[0123456789abcdef0123456789\x7f\x80\xff]"},
    {"X@A: a value long enough for the look-ahead\r\n", 410, ""},
    {"X-\x80" "A: a value long enough for the look-ahead\r\n", 410, ""},
    {"X-A : a value long enough for the look-ahead\r\n", 410, ""},
    {"X-A: 0123456789abcdef0123456789\x01xyz\r\n", 413, ""},
    {"X-A: 0123456789abcdef0123456789\x1fxyz\r\n", 413, ""},
    {"X-A: 0123456789abcdef0123\\\tw and more\r\n", 0, "X-A=[0123456789abcdef0123\\\tw and more]"},
    {"X-A: 0123456789abcdef0123\\\r\nX-B: 0123456789abcdef0123\r\n", 0,
     "X-A=[0123456789abcdef0123\\] X-B=[0123456789abcdef0123]"},
    {"X-A: 0123456789abcdef0123\tw and more\r\n", 413, ""},
};

TEST_F(HdrFrameTest, ExtensionHeaders) {
    for (const ExtCase &c : kExtCases) {
        SCOPED_TRACE(c.text);
        NewMsg();
        const uint32_t ret = Lines(c.text);
        if (c.kind == 0) {
            EXPECT_EQ(ret, 0u);
            EXPECT_EQ(Ext(), c.ext);
            EXPECT_TRUE(Empty(m_info.stHdrBit) && Empty(Hdr().stHdrBit));  // no bit, not even 1
        } else {
            EXPECT_HTTP_ERR(ret, c.kind, kFile);
            EXPECT_EQ(m_info.ulErrFileId, kFile);
        }
    }
}

// ---- bad values ----

struct BadCase {
    const char *text;
    uint32_t type;        // marked bad
    bool decoderFailed;   // else the value was not followed by its line end
    uint32_t errFile;     // who recorded the position (0: nobody)
    uint32_t errPos;
};
const BadCase kBadCases[] = {
    {"Age: abc\r\nX-N: 1\r\n", HTTP_HDR_TYPE_AGE, true, kFileNo, 5},
    {"Age: 5 junk\r\nX-N: 1\r\n", HTTP_HDR_TYPE_AGE, false, kFile, 7},
    // The escaped CR is no escape: the value ends there, and what follows 5 is not its end.
    {"Age: 5\\\r\nX-N: 1\r\n", HTTP_HDR_TYPE_AGE, false, kFile, 6},
    {"Accept: a, FAIL, b\r\nX-N: 1\r\n", HTTP_HDR_TYPE_ACCEPT, true, 0, 0},
    {"Accept: a\\\r\nX-N: 1\r\n", HTTP_HDR_TYPE_ACCEPT, false, kFile, 9},
    // A decoder that reads on into the next lines: the skip still ends at its own line end.
    {"Vary: x\r\nX-N: 1\r\n", HTTP_HDR_TYPE_VARY, false, kFile, 17},
    {"ETag: \"x\"\r\nX-N: 1\r\n", HTTP_HDR_TYPE_ETAG, true, 0, 0},
};

TEST_F(HdrFrameTest, BadValueIsSkippedToItsOwnLineEnd) {
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(c.text);
        NewMsg();
        FakeHost::Get().logs.clear();
        ASSERT_EQ(Lines(c.text), 0u);
        EXPECT_TRUE(Has(m_info.stBadValueHdrBit, c.type));
        EXPECT_FALSE(Has(m_info.stHdrBit, c.type));
        EXPECT_EQ(Get(c.type), nullptr);
        EXPECT_EQ(Ext(), "X-N=[1]");  // the next line was decoded
        EXPECT_EQ(m_info.ulErrFileId, c.errFile);
        if (c.errFile != 0) EXPECT_EQ(m_info.ulErrOffset, c.errPos);
        EXPECT_EQ(FakeHost::Get().LogContains("[HTTP] decode failure in header " +
                                              std::to_string(c.type) + "(HTTP_HDR_TYPE_EN)"),
                  c.decoderFailed);
    }
}

TEST_F(HdrFrameTest, BadValueThenAGoodOneOfTheSameType) {
    ASSERT_EQ(Lines("Age: x\r\nAge: 7\r\n"), 0u);
    EXPECT_TRUE(Has(m_info.stBadValueHdrBit, HTTP_HDR_TYPE_AGE));
    EXPECT_EQ(Number(Get(HTTP_HDR_TYPE_AGE)), 7u);
    EXPECT_TRUE(Empty(m_info.stRepeatedSingleHdrBit));
}

struct FramingCase {
    const char *text;
    uint32_t kind;
    uint32_t file;
};
TEST_F(HdrFrameTest, FramingValueThatDoesNotParseFailsTheDecode) {
    const FramingCase cases[] = {
        {"Content-Length: x\r\n", 411, kFileNo},
        {"Content-Length: 5 x\r\n", 413, kFile},
        {"Content-Length: 5\\\r\n", 413, kFile},
        {"Transfer-Encoding: chunked, FAIL\r\n", 1, kFileNo},
        {"Transfer-Encoding: ,\r\n", 412, kFileNo},
    };
    for (const FramingCase &c : cases) {
        SCOPED_TRACE(c.text);
        NewMsg();
        EXPECT_HTTP_ERR(Lines(std::string(c.text) + "X-N: 1\r\n"), c.kind, c.file);
        EXPECT_EQ(Ext(), "");
        EXPECT_FALSE(Empty(m_info.stBadValueHdrBit));
    }
}

// ---- lines that fail the decode ----

struct RefusedCase {
    std::string text;
    uint32_t kind;
};
TEST_F(HdrFrameTest, LinesThatFailTheDecode) {
    using namespace std::string_literals;
    const RefusedCase cases[] = {
        // white space between name and ':'
        {"Host : a\r\n", 410},
        {"Age\t: 1\r\n", 410},
        {"Date : x\r\n", 410},
        // a bare CR: decoded, raw, extension, line start
        {"Age: 5\rX: 1\r\n", 422},
        {"Date: 5\rX: 1\r\n", 412},
        {"X-A: 5\rX: 1\r\n", 413},
        {"\rX-A: 1\r\n", 407},
        {"Accept: a,\r b\r\n", 422},
        // a bare LF
        {"Age: 5\nX-N: 1\r\n", 422},
        {"Date: 5\nX-N: 1\r\n", 412},
        {"X-A: 5\nX-N: 1\r\n", 413},
        // a NUL
        {"Age: 5\0\r\n"s, 422},
        {"Age: 5 \0\r\n"s, 422},
        {"Date: a\0b\r\n"s, 412},
        {"X-A: a\0b\r\n"s, 413},
        {"X\0A: b\r\n"s, 410},
        {"\0Age: 1\r\n"s, 407},
        // a line without its end
        {"Age: 5", 422},
        {"Date: 5", 412},
        {"X-A: 5", 413},
        {"Age", 410},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        NewMsg();
        EXPECT_HTTP_ERR(Lines(c.text), c.kind, kFile);
        EXPECT_EQ(m_info.ulErrFileId, kFile);
        EXPECT_EQ(Ext(), "");
    }
}

// ---- message head ----

TEST_F(HdrFrameTest, MessageHeadGivesSpanBitmapsAndBodyStart) {
    const std::string lines = "Age: 1\r\nDate: x\r\nEtag: y\r\nX-E: v\r\n";
    ASSERT_EQ(Head("HTTP/1.1 200 OK\r\n" + lines + "\r\nBODY"), 0u);
    EXPECT_EQ(m_msg->bRequest, 0u);
    EXPECT_EQ(m_msg->unStartLine.stStatusLine.ulHttpStatusCode, 200u);
    EXPECT_EQ(Str(&m_span), lines);
    EXPECT_EQ(m_span.pucData, m_text->data.get() + 17);  // points into the text
    EXPECT_EQ(Rest(), "BODY");
    EXPECT_EQ(ZorAbnfOffset(&m_scan), 0u);
    const HttpHdrLst &h = Hdr();
    EXPECT_TRUE(Has(h.stHdrBit, HTTP_HDR_TYPE_AGE));
    EXPECT_TRUE(Has(h.stBadValueHdrBit, HTTP_HDR_TYPE_ETAG));
    EXPECT_TRUE(Has(h.stUndecodedHdrBit, HTTP_HDR_TYPE_DATE));
    EXPECT_EQ(std::memcmp(&h.stHdrBit, &m_info.stHdrBit, sizeof h.stHdrBit), 0);

    ASSERT_EQ(Head("GET / HTTP/1.1\r\nX-E: v\r\n\r\n", 1), 0u);
    EXPECT_EQ(m_msg->bRequest, 1u);
    EXPECT_EQ(m_span.ulLength, 8u);
    EXPECT_EQ(Rest(), "");
}

TEST_F(HdrFrameTest, MessageHeadWithoutItsEmptyLine) {
    for (const char *tail : {"", "\r", "\n\n", "X"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(tail)));
        NewMsg();
        const uint32_t ret = Head(std::string("HTTP/1.1 200 OK\r\nAge: 1\r\nDate: d\r\nEtag: e\r\n") + tail);
        EXPECT_NE(ret, 0u);
        if (std::strlen(tail) < 2) {
            EXPECT_HTTP_ERR(ret, 434, kFile);
        }
        // What was stored stays, with its presence bits; the other sets are not written.
        EXPECT_EQ(Number(Get(HTTP_HDR_TYPE_AGE)), 1u);
        EXPECT_TRUE(Has(Hdr().stHdrBit, HTTP_HDR_TYPE_AGE));
        EXPECT_TRUE(Empty(Hdr().stBadValueHdrBit));
        EXPECT_TRUE(Empty(Hdr().stUndecodedHdrBit));
    }
    // A start line that fails is passed on as it is.
    NewMsg();
    const uint32_t ret = Head("HTTX/1.1 200 OK\r\n\r\n");
    EXPECT_NE(ret, 0u);
    EXPECT_NE(HTTP_ERR_FILE(ret), kFile);
}

TEST_F(HdrFrameTest, TruncatedHeadFailsAtEveryLength) {
    const HttpHdrBit fmt = Bits({HTTP_HDR_TYPE_ACCEPT});
    ASSERT_EQ(HttpApiSetDecHdrInStrFormatBit(m_ctx, &fmt), 0u);
    const std::string head =
        "HTTP/1.1 200 OK\r\nAge: 1\r\nAccept: a, b\r\nAccept:\r\n c\r\nDate: x\r\n"
        "X-E: v\r\nEtag: q\r\nVary: y\r\n\r\n";
    for (size_t n = 0; n <= head.size(); ++n) {
        SCOPED_TRACE(n);
        NewMsg();
        const uint32_t ret = Head(head.substr(0, n));
        if (n < head.size()) {
            EXPECT_NE(ret, 0u);
        } else {
            EXPECT_EQ(ret, 0u);
            EXPECT_EQ(Items(Get(HTTP_HDR_TYPE_ACCEPT)), "a,b,c");
        }
    }
}

// ---- limits and cost ----

std::string Repeat(const std::string &s, size_t n) {
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

// Page memory that a decode may use per byte of input: a fixed multiple, far below what
// copying a growing list on every item would take (about n * n / 2 pointers).
constexpr uint32_t kBytesPerInputByte = 64;

TEST_F(HdrFrameTest, TwoThousandItemLineStaysLinear) {
    const std::string line = "Accept: " + Repeat("a,", 1999) + "a\r\n";
    ASSERT_GE(line.size(), 4000u);
    const uint32_t before = PageUsed();
    ASSERT_EQ(Lines(line), 0u);
    EXPECT_EQ(static_cast<const HttpDsmListHdr *>(Get(HTTP_HDR_TYPE_ACCEPT))->ulCount, 2000u);
    EXPECT_LT(PageUsed() - before, kBytesPerInputByte * line.size());
}

TEST_F(HdrFrameTest, MergedLinesStopAtTwoThousandItemsAndStayLinear) {
    const std::string lines = Repeat("Accept: a\r\n", 1000) + "Accept: " + Repeat("b,", 999) + "b\r\n";
    const uint32_t before = PageUsed();
    ASSERT_EQ(Lines(lines), 0u);
    EXPECT_EQ(static_cast<const HttpDsmListHdr *>(Get(HTTP_HDR_TYPE_ACCEPT))->ulCount, 2000u);
    EXPECT_LT(PageUsed() - before, kBytesPerInputByte * lines.size());

    NewMsg();
    EXPECT_HTTP_ERR(Lines(lines + "Accept: c\r\n"), HTTP_KIND_FAILED, 80);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Add header item to repeated header fail. FUNC: HttpDecodeAddExistedHdrItemToMsg"));
}

TEST_F(HdrFrameTest, RawValuesAndExtensionHeadersStopAtTwoThousand) {
    struct {
        const char *line;
        uint32_t (*count)(HdrFrameTest &);
    } const cases[] = {
        {"Date: x\r\n",
         [](HdrFrameTest &t) { return t.Raw(HTTP_HDR_TYPE_DATE)->ulNoOfValue; }},
        {"Date:\r\n",
         [](HdrFrameTest &t) { return t.Raw(HTTP_HDR_TYPE_DATE)->ulNoOfValue; }},
        {"X-E: v\r\n",
         [](HdrFrameTest &t) { return static_cast<uint32_t>(t.Hdr().iNoofExtHdrs); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        NewMsg();
        const std::string lines = Repeat(c.line, 2000);
        const uint32_t before = PageUsed();
        ASSERT_EQ(Lines(lines), 0u);
        EXPECT_EQ(c.count(*this), 2000u);
        EXPECT_LT(PageUsed() - before, kBytesPerInputByte * lines.size());
        NewMsg();
        EXPECT_HTTP_ERR(Lines(lines + c.line), HTTP_KIND_FAILED, 80);
    }
}

// ---- allocation failures ----

TEST_F(HdrFrameTest, EveryAllocationFailureIsNoticed) {
    const HttpHdrBit fmt = Bits({HTTP_HDR_TYPE_ACCEPT});
    ASSERT_EQ(HttpApiSetDecHdrInStrFormatBit(m_ctx, &fmt), 0u);
    HttpApiDsmReleaseMsgRef(&m_msg);
    const std::string text =
        "Age: 1\r\nAccept: a, b\r\nConnection: c\r\nDate: x\r\nDate:\r\nCookie: k\r\n"
        "X-E: v\r\nX-F:\r\nAccept: c\r\nConnection: d\r\n";
    zortest::AllocFailureSweep(
        [&]() -> uint32_t {
            uint32_t ret = HttpApiDsmCreateMsg(&m_msg);
            if (ret != 0) return ret;
            ret = Lines(text);
            // A decoder whose allocation fails leaves a bad value: noticed too.
            if (ret == 0 && !Empty(m_info.stBadValueHdrBit)) return 1;
            if (ret == 0) {
                EXPECT_EQ(Items(Get(HTTP_HDR_TYPE_ACCEPT)), "a,b,c");
                EXPECT_EQ(RawValues(HTTP_HDR_TYPE_DATE), "[x][]");
                EXPECT_EQ(Ext(), "X-E=[v] X-F=[]");
            }
            return ret;
        },
        [&]() { HttpApiDsmReleaseMsgRef(&m_msg); });
}

// ---- trailer lines ----

TEST_F(HdrFrameTest, TrailerLinesOfDroppedTypesAreNotStored) {
    const HttpHdrBit drop = Bits({HTTP_HDR_TYPE_CONTENT_LENGTH, HTTP_HDR_TYPE_TRANSFER_ENCODING,
                                  HTTP_HDR_TYPE_HOST});
    Prepare("Content-Length: 5\r\nHost: h\r\nX-T: 1\r\nTransfer-Encoding: chunked\r\nAge: 2\r\n"
            "Content-Length: junk\r\n\r\n");
    ASSERT_EQ(HttpDecodeHeaderListDrop(&m_info, &m_scan, &Hdr(), &drop), 0u);
    EXPECT_EQ(Rest(), "\r\n");  // the empty line is not consumed
    EXPECT_EQ(Ext(), "X-T=[1]");
    EXPECT_EQ(Number(Get(HTTP_HDR_TYPE_AGE)), 2u);
    for (uint32_t t : {HTTP_HDR_TYPE_CONTENT_LENGTH, HTTP_HDR_TYPE_TRANSFER_ENCODING,
                       HTTP_HDR_TYPE_HOST}) {
        EXPECT_FALSE(Has(m_info.stHdrBit, t) || Has(m_info.stBadValueHdrBit, t) ||
                     Has(m_info.stUndecodedHdrBit, t))
            << t;
    }
    // A dropped line is still a line.
    NewMsg();
    Prepare(std::string("Host: a\0b\r\n", 11));
    EXPECT_HTTP_ERR(HttpDecodeHeaderListDrop(&m_info, &m_scan, &Hdr(), &drop), 412, kFile);
}

}  // namespace
