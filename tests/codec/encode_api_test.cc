// Message encode entry points: transfer length (Content-Length set, created, replaced; chunked
// added; the other framing header removed; 1xx, 204 and 304 responses), header order, extension
// and undecoded headers, the framing and Host names they may not repeat, refusals of text that
// would break a line, argument refusals and the error record, a data-buffer failure at every
// append and an allocation sweep, the request-URI and chunk entry points, and round trips of
// decoded messages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "encode_api.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "zor_dbuf.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "tests/codec/enc_records.h"

namespace {

using zortest::Arena;
using zortest::FakeHost;

constexpr uint32_t kFile = 82;
constexpr uint32_t kLenOfBody = 0xFFFFFFFFu;
const HttpVersion kV11 = {1, 1};

std::string Bytes(HttpRefStrHdl h) {
    if (h == nullptr) return "<null>";
    return std::string(reinterpret_cast<const char *>(h->pucData), h->ulLength);
}

// The header types whose value writers and decoders exist.
HttpHdrBit GeneralTypes() {
    HttpHdrBit bits = {};
    for (uint32_t t : {HTTP_HDR_TYPE_CONNECTION, HTTP_HDR_TYPE_CONTENT_ENCODING,
                       HTTP_HDR_TYPE_CONTENT_LENGTH, HTTP_HDR_TYPE_EXPECT, HTTP_HDR_TYPE_HOST,
                       HTTP_HDR_TYPE_TRANSFER_ENCODING, HTTP_HDR_TYPE_USER_AGENT,
                       HTTP_HDR_TYPE_WARNING, HTTP_HDR_TYPE_UPGRADE})
        HttpDsmSetHdrBitVal(t, &bits, 1);
    return bits;
}

class EncodeMsg : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit need = GeneralTypes();
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &need, &ctx), 0u);
        ZorDbufTestReset();
    }
    void TearDown() override {
        ZorDbufTestReset();
        for (HttpMsg *m : msgs) HttpApiDsmReleaseMsgRef(&m);
        HttpApiCodecCtxDeInit(&ctx);
    }

    HttpMsg *Keep(HttpMsg *m) {
        EXPECT_NE(m, nullptr);
        msgs.push_back(m);
        return m;
    }
    // A request with a path (and query) and optionally a Host header.
    HttpMsg *Req(uint32_t method, const std::string &path, const char *host = nullptr) {
        HttpMethod stMethod = {method, nullptr};
        HttpUri stUri = {};
        stUri.enUriType = HTTP_URI_TYPE_ABS_PATH;
        stUri.pstPath = a.S(path);
        HttpMsg *m = nullptr;
        EXPECT_EQ(HttpApiDsmCreateReqMsg(&stMethod, &stUri, &kV11,
                                         host != nullptr ? a.RegHost(host, -1) : nullptr, &m),
                  0u);
        return Keep(m);
    }
    HttpMsg *Rsp(uint32_t code, const char *reason = nullptr) {
        HttpMsg *m = nullptr;
        EXPECT_EQ(HttpApiDsmCreateRspMsg(&kV11, code, reason != nullptr ? a.S(reason) : nullptr, &m),
                  0u);
        return Keep(m);
    }
    void Body(HttpMsg *m, const std::string &text) {
        ASSERT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(text.size()),
                                           reinterpret_cast<const uint8_t *>(text.data()),
                                           &m->hdlBody),
                  0u);
    }
    void Add(HttpMsg *m, uint32_t type, const void *value) {
        ASSERT_EQ(HttpApiDsmCopyHdrToMsg(type, m, value), 0u) << type;
    }
    void Ext(HttpMsg *m, const std::string &name, const std::string &value) {
        HttpExtHdr stExt = {*a.S(name), *a.S(value)};
        Add(m, HTTP_HDR_TYPE_EXTENSION, &stExt);
    }
    void SetCl(HttpMsg *m, uint32_t len) {
        HttpContentLengthHdr stCl = {len};
        Add(m, HTTP_HDR_TYPE_CONTENT_LENGTH, &stCl);
    }

    // Encodes; the text, or "<null>" after a failure (then *pulRet says why).
    std::string Encode(HttpMsg *m, uint32_t ulChunked, uint32_t ulLen, uint32_t *pulRet = nullptr) {
        HttpRefStrHdl out = reinterpret_cast<HttpRefStrHdl>(1);
        const uint32_t ret = HttpEncodeMsg(m->pstMemCp, ctx, m, ulChunked, ulLen, &aux, &out);
        if (pulRet != nullptr) *pulRet = ret;
        if (ret != 0) {
            EXPECT_EQ(out, nullptr);
            return "<null>";
        }
        EXPECT_EQ(out->iRefCnt, 1);
        const std::string s = Bytes(out);
        HttpApiSmReleaseRefString(&out);
        return s;
    }
    std::string MustEncode(HttpMsg *m, uint32_t ulChunked = 0, uint32_t ulLen = kLenOfBody) {
        uint32_t ret = 0;
        const std::string s = Encode(m, ulChunked, ulLen, &ret);
        EXPECT_EQ(ret, 0u) << std::hex << ret << " file " << aux.ulErrFileId << " line "
                           << aux.ulErrLine;
        return s;
    }

    HttpCodecContextData *ctx = nullptr;
    HttpEncodeAuxData aux = {};
    Arena a;
    std::vector<HttpMsg *> msgs;
};

TEST_F(EncodeMsg, GetWithoutBodyGainsContentLengthZero) {
    HttpMsg *m = Req(HTTP_METHOD_GET, "/index.html", "example.com");
    EXPECT_EQ(MustEncode(m),
              "GET /index.html HTTP/1.1\r\nContent-Length: 0\r\nHost: example.com\r\n\r\n");
    uint32_t ulLen = 7;
    EXPECT_EQ(HttpDsmHttpMsgIsCLExsit(m, &ulLen), 1u);
    EXPECT_EQ(ulLen, 0u);
}

// Transfer length: what the message carries afterwards, and the framing lines written.
TEST_F(EncodeMsg, TransferLength) {
    struct Case {
        const char *name;
        uint32_t code;          // 0: a request
        const char *te;         // Transfer-Encoding before: "" none, "chunked", "gzip", "gzip,chunked"
        int64_t cl;             // Content-Length before, -1 none
        uint32_t chunked, len;  // encode arguments
        const char *lines;      // the framing lines written, in order
        bool hasTe;
        int64_t clAfter;  // -1 none
    } cases[] = {
        {"ClFromBody", 0, "", -1, 0, kLenOfBody, "Content-Length: 5\r\n", false, 5},
        {"ClGiven", 0, "", -1, 0, 42, "Content-Length: 42\r\n", false, 42},
        {"ClReplaced", 0, "", 7, 0, kLenOfBody, "Content-Length: 5\r\n", false, 5},
        {"ClModeDropsChunked", 0, "chunked", -1, 0, kLenOfBody, "Content-Length: 5\r\n", false, 5},
        {"ClModeDropsAnyCoding", 0, "gzip", -1, 2, kLenOfBody, "Content-Length: 5\r\n", false, 5},
        {"ChunkedAdded", 0, "", -1, 1, 99, "Transfer-Encoding: chunked\r\n", true, -1},
        {"ChunkedAddedLast", 0, "gzip", -1, 1, 99, "Transfer-Encoding: gzip, chunked\r\n", true, -1},
        {"ChunkedKept", 0, "gzip,chunked", -1, 1, 99, "Transfer-Encoding: gzip, chunked\r\n", true, -1},
        {"ChunkedDropsCl", 0, "", 5, 1, 99, "Transfer-Encoding: chunked\r\n", true, -1},
        {"Ok", 200, "", -1, 0, kLenOfBody, "Content-Length: 5\r\n", false, 5},
        {"Continue", 100, "", 3, 0, kLenOfBody, "", false, -1},
        {"Switching", 101, "chunked", -1, 0, kLenOfBody, "", false, -1},
        {"NoContent", 204, "", 3, 0, 9, "", false, -1},
        {"NoContentChunked", 204, "", 3, 1, 99, "", false, -1},
        {"NoContentChunkedDropsCoding", 204, "gzip,chunked", -1, 1, 99, "", false, -1},
        {"ContinueChunked", 100, "", -1, 1, 99, "", false, -1},
        {"SwitchingChunked", 101, "chunked", 3, 1, 99, "", false, -1},
        {"NotModifiedKeeps", 304, "", 1234, 0, 9, "Content-Length: 1234\r\n", false, 1234},
        {"NotModifiedAddsNone", 304, "", -1, 0, kLenOfBody, "", false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpMsg *m = (c.code == 0) ? Req(HTTP_METHOD_POST, "/p") : Rsp(c.code, "R");
        // 1xx, 204 and 304 take no body (refused: NoBodyStatuses below).
        const bool bNoBody = (c.code >= 100 && c.code <= 199) || c.code == 204 || c.code == 304;
        if (!bNoBody) Body(m, "hello");
        const std::string te = c.te;
        if (!te.empty()) {
            std::vector<HttpTransCoding *> codings;
            if (te.rfind("gzip", 0) == 0) codings.push_back(a.Coding("gzip", {}));
            if (te.find("chunked") != std::string::npos) codings.push_back(a.Chunked());
            HttpTransferEncodingHdr *h = a.Te({});
            h->ulNoOfTransCoding = static_cast<uint32_t>(codings.size());
            h->ppstTransCoding = codings.data();
            Add(m, HTTP_HDR_TYPE_TRANSFER_ENCODING, h);
        }
        if (c.cl >= 0) SetCl(m, static_cast<uint32_t>(c.cl));
        const std::string start = (c.code == 0) ? "POST /p HTTP/1.1\r\n"
                                                : "HTTP/1.1 " + std::to_string(c.code) + " R\r\n";
        EXPECT_EQ(MustEncode(m, c.chunked, c.len), start + c.lines + "\r\n" + (bNoBody ? "" : "hello"));
        EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, m) != nullptr, c.hasTe);
        uint32_t ulLen = 0;
        EXPECT_EQ(HttpDsmHttpMsgIsCLExsit(m, &ulLen), c.clAfter >= 0 ? 1u : 0u);
        if (c.clAfter >= 0) {
            EXPECT_EQ(ulLen, static_cast<uint32_t>(c.clAfter));
        }
    }
}

// A response that may have no body: body bytes are refused whole (a peer would read them as the
// next response), an empty body is none; the message is left as it was.
TEST_F(EncodeMsg, NoBodyStatuses) {
    for (const uint32_t code : {100u, 101u, 199u, 204u, 304u}) {
        SCOPED_TRACE(code);
        HttpMsg *m = Rsp(code, "R");
        SetCl(m, 1);
        Body(m, "x");
        uint32_t ret = 0;
        EXPECT_EQ(Encode(m, 0, kLenOfBody, &ret), "<null>");
        EXPECT_HTTP_ERR(ret, 0x191, kFile);
        uint32_t ulLen = 0;
        EXPECT_EQ(HttpDsmHttpMsgIsCLExsit(m, &ulLen), 1u) << "the message is not changed";
        HttpApiSmReleaseRefString(&m->hdlBody);
        Body(m, "");
        const std::string start = "HTTP/1.1 " + std::to_string(code) + " R\r\n";
        EXPECT_EQ(MustEncode(m), start + (code == 304 ? "Content-Length: 1\r\n" : "") + "\r\n");
    }
    // Other codes take their body.
    HttpMsg *m = Rsp(205, "R");
    Body(m, "x");
    EXPECT_EQ(MustEncode(m), "HTTP/1.1 205 R\r\nContent-Length: 1\r\n\r\nx");
}

// The entry for a response to HEAD: the application's Content-Length stays, none is added,
// whatever the body; the chunked coding goes as for any Content-Length message.
TEST_F(EncodeMsg, KeepLenEntry) {
    struct Case {
        const char *name;
        int64_t cl;  // -1 none
        bool chunkedTe;
        const char *lines;
    } cases[] = {
        {"Kept", 42, false, "Content-Length: 42\r\n"},
        {"NoneAdded", -1, false, ""},
        {"ChunkedDropped", -1, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpMsg *m = Rsp(200, "R");
        if (c.cl >= 0) SetCl(m, static_cast<uint32_t>(c.cl));
        if (c.chunkedTe) {
            HttpTransCoding *coding = a.Chunked();
            HttpTransferEncodingHdr *h = a.Te({});
            h->ulNoOfTransCoding = 1;
            h->ppstTransCoding = &coding;
            Add(m, HTTP_HDR_TYPE_TRANSFER_ENCODING, h);
        }
        HttpRefStrHdl out = nullptr;
        ASSERT_EQ(HttpEncodeMsgKeepLen(m->pstMemCp, ctx, m, 0, &aux, &out), 0u);
        EXPECT_EQ(Bytes(out), std::string("HTTP/1.1 200 R\r\n") + c.lines + "\r\n");
        HttpApiSmReleaseRefString(&out);
    }
    // The plain entry still frames the same response with its body's length.
    HttpMsg *m = Rsp(200, "R");
    EXPECT_EQ(MustEncode(m), "HTTP/1.1 200 R\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(EncodeMsg, HeaderOrderAndBody) {
    // Set in the order Host, Expect, X-A, Connection.
    HttpMsg *m = Req(HTTP_METHOD_PUT, "/r", "h.example");
    Add(m, HTTP_HDR_TYPE_EXPECT, a.Expect({a.Continue()}));
    Ext(m, "X-A", "1");
    Add(m, HTTP_HDR_TYPE_CONNECTION, a.Conn({a.ConnVal(HTTP_CONNECTION_CLOSE)}));
    Add(m, HTTP_HDR_TYPE_UPGRADE, a.Upgrade({a.Product("IRC", "6.9")}));
    Add(m, HTTP_HDR_TYPE_WARNING, a.Warning({a.Warn(199, "me", "x")}));
    Add(m, HTTP_HDR_TYPE_USER_AGENT, a.Ua({a.UaProduct(a.Product("ua"))}));
    Add(m, HTTP_HDR_TYPE_CONTENT_ENCODING, a.Ce({a.S("gzip")}));
    Body(m, std::string("\r\n\0body", 7));
    // The body follows the blank line exactly as stored, also when the message is sent chunked.
    EXPECT_EQ(MustEncode(m, 1),
              "PUT /r HTTP/1.1\r\nConnection: close\r\nUser-Agent: ua\r\n"
              "Warning: 199 me \"x\"\r\nContent-Encoding: gzip\r\nHost: h.example\r\n"
              "Expect: 100-continue\r\nUpgrade: IRC/6.9\r\n"
              "Transfer-Encoding: chunked\r\nX-A: 1\r\n\r\n" +
                  std::string("\r\n\0body", 7));
}

TEST_F(EncodeMsg, ExtensionAndUndecodedHeaders) {
    HttpMsg *m = Rsp(200, "OK");
    Ext(m, "X-Empty", "");
    Ext(m, "content-LENGTH", "99");    // framing is the encoder's
    Ext(m, "Transfer-encoding", "chunked");
    Ext(m, "HOST", "a");               // no typed Host in this message: written
    Ext(m, "Content-Lengthy", "x");    // only whole names match
    HttpSmString *vals[] = {a.S("a"), a.S(""), a.S("c")};
    HttpUndecodeHdr undec[] = {{HTTP_HDR_TYPE_ACCEPT, *a.S("Accept"), 3, vals},
                               {HTTP_HDR_TYPE_CONTENT_LENGTH, *a.S("Content-Length"), 1, vals},
                               {HTTP_HDR_TYPE_AGE, *a.S("Age"), 0, nullptr}};
    HttpUndecodeHdr *pundec[] = {&undec[0], &undec[1], &undec[2]};
    ASSERT_EQ(HttpDsmCopyUndecodeHdrToMsg(3, pundec, m), 0u);
    // An empty entry among them is skipped.
    auto **ppWithHole = static_cast<HttpUndecodeHdr **>(
        m->pstMemCp->pfnAlloc(m->pstMemCp, 4 * sizeof(HttpUndecodeHdr *)));
    ASSERT_NE(ppWithHole, nullptr);
    HttpUndecodeHdr **ppCopied = m->stHeader.ppUndecHdrs;
    ppWithHole[0] = ppCopied[0];
    ppWithHole[1] = nullptr;
    ppWithHole[2] = ppCopied[1];
    ppWithHole[3] = ppCopied[2];
    m->stHeader.ppUndecHdrs = ppWithHole;
    m->stHeader.iNoofUndecHdrs = 4;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Empty: \r\nHOST: a\r\n"
                             "Content-Lengthy: x\r\n";
    EXPECT_EQ(MustEncode(m), head + "\r\n");
    ASSERT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
    // One line per value kept, as each came (an empty one too).
    EXPECT_EQ(MustEncode(m), head + "Accept: a\r\nAccept: \r\nAccept: c\r\nAge: \r\n\r\n");

    // Beside a typed Host, an extension Host is left out.
    HttpMsg *r = Req(HTTP_METHOD_GET, "/", "typed");
    Ext(r, "host", "other");
    EXPECT_EQ(MustEncode(r), "GET / HTTP/1.1\r\nContent-Length: 0\r\nHost: typed\r\n\r\n");
}

// Text that would end or split a line is refused: nothing is returned and the record says where.
TEST_F(EncodeMsg, LineBreakingTextIsRefused) {
    struct Case {
        const char *name;
        std::function<HttpMsg *()> build;
    };
    const std::vector<Case> cases = {
        {"ExtName", [&] { auto *m = Rsp(200); Ext(m, "X\r\nEvil", "1"); return m; }},
        {"ExtValue", [&] { auto *m = Rsp(200); Ext(m, "X", "1\r\nSet-Cookie: a=b"); return m; }},
        {"ExtValueNul", [&] { auto *m = Rsp(200); Ext(m, "X", std::string("a\0b", 3)); return m; }},
        {"ExtValueLf", [&] { auto *m = Rsp(200); Ext(m, "X", "a\nb"); return m; }},
        {"Reason", [&] { return Rsp(200, "OK\r\nX: y"); }},
        {"Path", [&] { return Req(HTTP_METHOD_GET, "/a b"); }},
        {"PathCrLf", [&] { return Req(HTTP_METHOD_GET, "/a\r\n"); }},
        {"HostName", [&] { return Req(HTTP_METHOD_GET, "/", "a\r\nb"); }},
        {"WarnText", [&] {
             auto *m = Rsp(200);
             Add(m, HTTP_HDR_TYPE_WARNING, a.Warning({a.Warn(199, "me", "x\r\n")}));
             return m;
         }},
        {"ExpectParam", [&] {
             auto *m = Req(HTTP_METHOD_GET, "/");
             Add(m, HTTP_HDR_TYPE_EXPECT, a.Expect({a.ExpectExt(a.Nv("a"), {a.Nv("b", "\n")})}));
             return m;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpMsg *m = c.build();
        aux = {};
        uint32_t ret = 0;
        EXPECT_EQ(Encode(m, 0, kLenOfBody, &ret), "<null>");
        EXPECT_EQ(HTTP_ERR_KIND(ret), 0x191u) << std::hex << ret;
        EXPECT_EQ(aux.ulErrFileId, HTTP_ERR_FILE(ret));
        EXPECT_NE(aux.ulErrLine, 0u);
    }
    // An undecoded value too.
    HttpMsg *m = Rsp(200);
    HttpSmString *vals[] = {a.S("ok"), a.S("x\r\ny: z")};
    HttpUndecodeHdr undec = {HTTP_HDR_TYPE_ACCEPT, *a.S("Accept"), 2, vals};
    HttpUndecodeHdr *pundec[] = {&undec};
    ASSERT_EQ(HttpDsmCopyUndecodeHdrToMsg(1, pundec, m), 0u);
    ASSERT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
    uint32_t ret = 0;
    EXPECT_EQ(Encode(m, 0, kLenOfBody, &ret), "<null>");
    EXPECT_HTTP_ERR(ret, 0x191, kFile);
}

TEST_F(EncodeMsg, WrapperWriterFailureNamesItsType) {
    HttpMsg *m = Rsp(200);
    Add(m, HTTP_HDR_TYPE_EXPECT, a.Expect({a.Continue()}));
    // Damage the stored value: an expectation extension without its record.
    auto *pstExpect = static_cast<HttpExpectHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPECT, m));
    pstExpect->ppstExpect[0]->enExpectType = HTTP_EXPECT_EXTENSION;
    uint32_t ret = 0;
    EXPECT_EQ(Encode(m, 0, kLenOfBody, &ret), "<null>");
    EXPECT_HTTP_ERR(ret, 0x191, kFile);
    EXPECT_EQ(aux.enErrHdrType, static_cast<uint32_t>(HTTP_HDR_TYPE_EXPECT));
    EXPECT_EQ(aux.ulErrLine, HTTP_ERR_LINE(ret));

    // A wrapper of a type outside 2 to 41 is refused; an empty wrapper and type 1 are skipped.
    HttpMsg *w = Rsp(200);
    HttpHdrWrapper bad = {HTTP_HDR_TYPE_BUTT, nullptr}, ext = {HTTP_HDR_TYPE_EXTENSION, nullptr};
    HttpHdrWrapper *wrappers[] = {nullptr, &ext, &bad};
    w->stHeader.ulNoOfOtherSupportHdr = 2;
    w->stHeader.ppstOtherSupportHdr = wrappers;
    EXPECT_EQ(MustEncode(w), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    w->stHeader.ulNoOfOtherSupportHdr = 3;
    aux = {};
    EXPECT_EQ(Encode(w, 0, kLenOfBody, &ret), "<null>");
    EXPECT_HTTP_ERR(ret, 0x1B8, kFile);
    EXPECT_EQ(aux.enErrHdrType, 0u);
    w->stHeader.ulNoOfOtherSupportHdr = 0;
    w->stHeader.ppstOtherSupportHdr = nullptr;
}

TEST_F(EncodeMsg, ArgumentRefusalsLeaveRecordAndResultAlone) {
    HttpMsg *m = Req(HTTP_METHOD_GET, "/");
    HttpMemCp *mc = m->pstMemCp;
    const HttpEncodeAuxData kPattern = {0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu};
    HttpRefStrHdl out = reinterpret_cast<HttpRefStrHdl>(8);
    aux = kPattern;
    EXPECT_HTTP_ERR(HttpEncodeMsg(nullptr, ctx, m, 0, 0, &aux, &out), 0x191, kFile);
    EXPECT_HTTP_ERR(HttpEncodeMsg(mc, nullptr, m, 0, 0, &aux, &out), 0x191, kFile);
    EXPECT_HTTP_ERR(HttpEncodeMsg(mc, ctx, nullptr, 0, 0, &aux, &out), 0x191, kFile);
    EXPECT_HTTP_ERR(HttpEncodeMsg(mc, ctx, m, 0, 0, nullptr, &out), 0x191, kFile);
    EXPECT_HTTP_ERR(HttpEncodeMsg(mc, ctx, m, 0, 0, &aux, nullptr), 0x191, kFile);
    m->pstMemCp = nullptr;
    EXPECT_HTTP_ERR(HttpEncodeMsg(mc, ctx, m, 0, 0, &aux, &out), 0x191, kFile);
    m->pstMemCp = mc;
    EXPECT_EQ(out, reinterpret_cast<HttpRefStrHdl>(8));
    EXPECT_EQ(std::memcmp(&aux, &kPattern, sizeof aux), 0);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter. FUNC: HttpEncodeMsg ExtInfo:  pstMemCp=(nil)"));
    // A success leaves the record as it was.
    EXPECT_NE(MustEncode(m), "<null>");
    EXPECT_EQ(std::memcmp(&aux, &kPattern, sizeof aux), 0);
    // A failed buffer creation leaves it untouched too.
    ZorDbufTestFailAt(ZOR_DBUF_OP_CREATE, 1);
    uint32_t ret = 0;
    EXPECT_EQ(Encode(m, 0, kLenOfBody, &ret), "<null>");
    EXPECT_HTTP_ERR(ret, 0x198, kFile);
    EXPECT_EQ(std::memcmp(&aux, &kPattern, sizeof aux), 0);
}

TEST_F(EncodeMsg, ApiOrderGivesTheSameText) {
    HttpMsg *m = Req(HTTP_METHOD_POST, "/x", "h");
    Body(m, "abc");
    const std::string inner = MustEncode(m, 1);
    HttpRefStrHdl out = nullptr;
    ASSERT_EQ(HttpApiEncodeMsg(m->pstMemCp, ctx, m, 1, 0, &out, &aux), 0u);
    EXPECT_EQ(Bytes(out), inner);
    HttpApiSmReleaseRefString(&out);
}

// Every append of a rich message failing in turn, then the block hand-out: each run returns
// nothing, records where, and leaves nothing allocated.
TEST_F(EncodeMsg, DataBufferFailureAtEveryStep) {
    HttpMsg *m = Req(HTTP_METHOD_POST, "/p?q=1", "example.com");
    Add(m, HTTP_HDR_TYPE_CONNECTION, a.Conn({a.ConnVal(3), a.ConnVal(1, "te")}));
    Add(m, HTTP_HDR_TYPE_USER_AGENT, a.Ua({a.UaProduct(a.Product("a", "1")), a.UaComment("(c)")}));
    Add(m, HTTP_HDR_TYPE_WARNING, a.Warning({a.Warn(110, "w", "t")}));
    Add(m, HTTP_HDR_TYPE_CONTENT_ENCODING, a.Ce({a.S("gzip")}));
    Add(m, HTTP_HDR_TYPE_EXPECT, a.Expect({a.Continue()}));
    Ext(m, "X-E", "v");
    HttpSmString *vals[] = {a.S("u1"), a.S("u2")};
    HttpUndecodeHdr undec = {HTTP_HDR_TYPE_ACCEPT, *a.S("Accept"), 2, vals};
    HttpUndecodeHdr *pundec[] = {&undec};
    ASSERT_EQ(HttpDsmCopyUndecodeHdrToMsg(1, pundec, m), 0u);
    ASSERT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
    Body(m, "body!");
    const std::string golden = MustEncode(m);
    const size_t live = FakeHost::Get().LiveCount();
    uint32_t n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 500u);
        ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, n);
        aux = {};
        uint32_t ret = 0;
        const std::string text = Encode(m, 0, kLenOfBody, &ret);
        ZorDbufTestReset();
        EXPECT_EQ(FakeHost::Get().LiveCount(), live) << "run " << n;
        if (ret == 0) {
            EXPECT_EQ(text, golden);
            break;
        }
        EXPECT_EQ(HTTP_ERR_FILE(ret) == 0, false) << "run " << n;
        EXPECT_NE(aux.ulErrFileId, 0u) << "run " << n;
        EXPECT_NE(aux.ulErrLine, 0u) << "run " << n;
    }
    EXPECT_GT(n, 40u);
    ZorDbufTestFailAt(ZOR_DBUF_OP_GET, 1);
    uint32_t ret = 0;
    EXPECT_EQ(Encode(m, 0, kLenOfBody, &ret), "<null>");
    EXPECT_HTTP_ERR(ret, 0x191, kFile);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Get Dbuf data when failed. FUNC: "));
    EXPECT_EQ(FakeHost::Get().LiveCount(), live);
}

TEST_F(EncodeMsg, AllocationSweep) {
    HttpMsg *m = Req(HTTP_METHOD_POST, "/p", "example.com");
    Add(m, HTTP_HDR_TYPE_CONNECTION, a.Conn({a.ConnVal(2)}));
    Body(m, "xyz");
    // Once framed, encoding the message again changes nothing in it.
    EXPECT_NE(MustEncode(m), "<null>");
    HttpRefStrHdl out = nullptr;
    zortest::AllocFailureSweep(
        [&] { return HttpEncodeMsg(m->pstMemCp, ctx, m, 0, kLenOfBody, &aux, &out); },
        [&] { HttpApiSmReleaseRefString(&out); });
    // A fresh message each run, sent chunked: the coding is added from its own memory.
    HttpSmString *path = a.S("/f");
    zortest::AllocFailureSweep(
        [&] {
            HttpMethod stMethod = {HTTP_METHOD_GET, nullptr};
            HttpUri stUri = {};
            stUri.enUriType = HTTP_URI_TYPE_ABS_PATH;
            stUri.pstPath = path;
            HttpMsg *fresh = nullptr;
            uint32_t r = HttpApiDsmCreateReqMsg(&stMethod, &stUri, &kV11, nullptr, &fresh);
            if (r == 0) r = HttpEncodeMsg(fresh->pstMemCp, ctx, fresh, 1, 0, &aux, &out);
            HttpApiDsmReleaseMsgRef(&fresh);
            return r;
        },
        [&] { HttpApiSmReleaseRefString(&out); });
}

// ---- Request-URI and chunk entry points ----

TEST_F(EncodeMsg, RequestUri) {
    HttpMsg *m = Req(HTTP_METHOD_GET, "/");
    HttpMemCp *mc = m->pstMemCp;
    HttpUri uri = {};
    uri.enUriType = HTTP_URI_TYPE_ABS_PATH;
    uri.pstPath = a.S("/a/b");
    uri.pstQuery = a.S("x=1");
    HttpSmString *out = reinterpret_cast<HttpSmString *>(8);
    ASSERT_EQ(HttpApiEncodeReqUri(mc, ctx, &uri, &aux, &out), 0u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out->pucData), out->ulLength), "/a/b?x=1");
    HttpApiSmFreeString(mc, &out);

    // An empty path with no query gives no text at all.
    uri.pstPath = a.S("");
    uri.pstQuery = nullptr;
    aux = {};
    out = reinterpret_cast<HttpSmString *>(8);
    const uint32_t ret = HttpApiEncodeReqUri(mc, ctx, &uri, &aux, &out);
    EXPECT_HTTP_ERR(ret, 0x191, kFile);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(aux.ulErrLine, HTTP_ERR_LINE(ret));

    // Refusals: kind 4, nothing touched.
    const HttpEncodeAuxData kPattern = {1, 2, 3};
    aux = kPattern;
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(nullptr, ctx, &uri, &aux, &out), 4, kFile);
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(mc, nullptr, &uri, &aux, &out), 4, kFile);
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(mc, ctx, nullptr, &aux, &out), 4, kFile);
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(mc, ctx, &uri, nullptr, &out), 4, kFile);
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(mc, ctx, &uri, &aux, nullptr), 4, kFile);
    EXPECT_EQ(std::memcmp(&aux, &kPattern, sizeof aux), 0);

    // A space in the path would split the request line.
    uri.pstPath = a.S("/a b");
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(mc, ctx, &uri, &aux, &out), 0x191, kFile);
    EXPECT_EQ(out, nullptr);

    uri.pstPath = a.S("/ok");
    ZorDbufTestFailAt(ZOR_DBUF_OP_CREATE, 1);
    aux = kPattern;
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(mc, ctx, &uri, &aux, &out), 0x198, kFile);
    EXPECT_EQ(std::memcmp(&aux, &kPattern, sizeof aux), 0);
    ZorDbufTestFailAt(ZOR_DBUF_OP_GET, 1);
    EXPECT_HTTP_ERR(HttpApiEncodeReqUri(mc, ctx, &uri, &aux, &out), 0x191, kFile);
    EXPECT_EQ(out, nullptr);
}

TEST_F(EncodeMsg, RequestUriAllocationSweep) {
    HttpMemCp *mc = nullptr;
    ASSERT_EQ(HttpApiMmUsrCreateBufMem(512, 512, &mc), 0u);
    HttpUri uri = {};
    uri.enUriType = HTTP_URI_TYPE_ABS_PATH;
    uri.pstPath = a.S("/sweep");
    HttpSmString *out = nullptr;
    // The string goes with the page memory.
    zortest::AllocFailureSweep([&] { return HttpApiEncodeReqUri(mc, ctx, &uri, &aux, &out); },
                               [&] { out = nullptr; });
    HttpApiMmUsrReleaseBufMem(&mc);
}

TEST_F(EncodeMsg, ChunkEntryPoint) {
    HttpRefStrHdl chunk = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 3, reinterpret_cast<const uint8_t *>("abc"), &chunk),
              0u);
    HttpMemCp stMem = {};
    HttpRefStrHdl out = nullptr;
    ASSERT_EQ(HttpApiEncodeChunkedBody(&stMem, ctx, chunk, 1, &out, &aux), 0u);
    EXPECT_EQ(Bytes(out), "3\r\nabc\r\n0\r\n\r\n");
    HttpApiSmReleaseRefString(&out);
    HttpApiSmReleaseRefString(&chunk);
}

// ---- Round trip: canonical messages decode and encode to the same bytes ----

TEST_F(EncodeMsg, RoundTrip) {
    struct Case {
        uint32_t bRequest, ulChunked;
        std::string text;
    } cases[] = {
        {1, 0,
         "POST /submit?x=1 HTTP/1.1\r\nConnection: keep-alive, upgrade, x-ext\r\n"
         "User-Agent: Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101\r\nContent-Length: 5\r\n"
         "Content-Encoding: gzip, br\r\nHost: example.com:8080\r\nExpect: 100-continue\r\n"
         "Upgrade: HTTP/2.0, IRC/6.9\r\nX-Custom: some value\r\nX-Empty: \r\n\r\nhello"},
        {0, 0,
         "HTTP/1.1 200 OK\r\nWarning: 110 proxy.example:8080 \"Response is stale\" "
         "\"Tue, 15 Nov 1994 08:12:31 GMT\", 199 agent \"\"\r\nContent-Length: 2\r\n\r\nok"},
        {0, 1, "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"},
        {1, 0, "GET /a HTTP/1.0\r\nContent-Length: 0\r\nHost: 192.0.2.1\r\n"
               "Expect: token=\"quoted val\";p;q=v\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        HttpMsg *m = nullptr;
        ASSERT_EQ(HttpApiDsmCreateMsg(&m), 0u);
        Keep(m);
        HttpRefStrHdl in = nullptr;
        ASSERT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(c.text.size()),
                                           reinterpret_cast<const uint8_t *>(c.text.data()), &in),
                  0u);
        HttpSmString body = {};
        HttpDecodeAuxData daux = {};
        const uint32_t dret = HttpApiDecodeMsg(ctx, in, c.bRequest, m, &body, &daux);
        ASSERT_EQ(dret, 0u) << std::hex << dret;
        EXPECT_EQ(daux.stBadValueHdrBit.aulHdrBit[0] | daux.stBadValueHdrBit.aulHdrBit[1], 0u);
        if (body.ulLength != 0) {
            ASSERT_EQ(HttpApiSmCreateRefString(nullptr, body.ulLength, body.pucData, &m->hdlBody), 0u);
        }
        HttpApiSmReleaseRefString(&in);
        EXPECT_EQ(MustEncode(m, c.ulChunked), c.text);
    }
}

}  // namespace
