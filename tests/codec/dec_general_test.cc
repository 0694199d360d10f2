// Value decoders of Connection, Content-Encoding, Content-Length, Expect, Host,
// Transfer-Encoding, User-Agent, Warning, Upgrade, TE and Trailer: one case table (a value in,
// the rendered record or the kind out) run through the decoders of the header token table,
// whole messages through the exported decoder (framing values that fail the message, merges,
// real-world lines), and long or deep inputs checked by memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_tables.h"
#include "dec_val_general.h"
#include "codec/value_test_util.h"
#include "fuzz/support/msg_print.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

namespace {

using namespace zortest;

// The record as the codec tool prints it, on one line.
std::string RenderHdr(uint32_t type, const void *pv) { return zorfuzz::PrintedValueLine(type, pv); }

// ---- the decoders one value at a time ----

struct Case {
    const char *name;
    uint32_t type;
    const char *value;  // the text after "Name: "; the test adds the line end
    uint32_t kind;      // 0: success
    uint32_t file;      // of the error code
    const char *out;    // rendered record on success
    bool request = false;  // decoded as part of a request
};

constexpr uint32_t F87 = 87, F83 = 83, F81 = 81;

const char kChrome[] =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

const Case kCases[] = {
    // Connection
    {"ConnKeepAliveUpgrade", HTTP_HDR_TYPE_CONNECTION, "keep-alive, Upgrade", 0, 0,
     "keep-alive | upgrade"},
    {"ConnThreeKinds", HTTP_HDR_TYPE_CONNECTION, "close, X-Custom ,keep-alive", 0, 0,
     "close | extension \"X-Custom\" | keep-alive"},
    {"ConnCaseInsensitive", HTTP_HDR_TYPE_CONNECTION, "CLOSE", 0, 0, "close"},
    {"ConnCommaRuns", HTTP_HDR_TYPE_CONNECTION, "a , , b", 0, 0,
     "extension \"a\" | extension \"b\""},
    {"ConnEmpty", HTTP_HDR_TYPE_CONNECTION, "", 407, F87, nullptr},
    {"ConnTrailingComma", HTTP_HDR_TYPE_CONNECTION, "close,", 0, 0, "close"},
    // Content-Encoding, a browser's Accept-Encoding list among them
    {"CeTwo", HTTP_HDR_TYPE_CONTENT_ENCODING, "gzip, compress", 0, 0, "\"gzip\" | \"compress\""},
    {"CeBrowserList", HTTP_HDR_TYPE_CONTENT_ENCODING, "gzip, deflate, br, zstd", 0, 0,
     "\"gzip\" | \"deflate\" | \"br\" | \"zstd\""},
    {"CeKeepsCase", HTTP_HDR_TYPE_CONTENT_ENCODING, "X-GZip", 0, 0, "\"X-GZip\""},
    {"CeEmpty", HTTP_HDR_TYPE_CONTENT_ENCODING, "", 412, F81, nullptr},
    // Content-Length
    {"ClZero", HTTP_HDR_TYPE_CONTENT_LENGTH, "0", 0, 0, "bytes 0"},
    {"ClLargest", HTTP_HDR_TYPE_CONTENT_LENGTH, "4294967294", 0, 0, "bytes 4294967294"},
    {"ClNoLengthMarker", HTTP_HDR_TYPE_CONTENT_LENGTH, "4294967295", 411, F87, nullptr},
    {"ClOverflow", HTTP_HDR_TYPE_CONTENT_LENGTH, "4294967296", 411, F87, nullptr},
    {"ClLetter", HTTP_HDR_TYPE_CONTENT_LENGTH, "a1", 411, F87, nullptr},
    {"ClSign", HTTP_HDR_TYPE_CONTENT_LENGTH, "+5", 411, F87, nullptr},
    // Expect
    {"Expect100", HTTP_HDR_TYPE_EXPECT, "100-continue", 0, 0, "100-continue"},
    {"ExpectList", HTTP_HDR_TYPE_EXPECT, "100-Continue, foo=bar;a=\"x y\"", 0, 0,
     "100-continue | extension \"foo\" = \"bar\"; param \"a\" = quoted \"x y\""},
    {"ExpectEmpty", HTTP_HDR_TYPE_EXPECT, "", 412, F81, nullptr},
    // Host
    {"HostNamePort", HTTP_HDR_TYPE_HOST, "www.example.com:8080", 0, 0,
     "name \"www.example.com\", port 8080"},
    {"HostName", HTTP_HDR_TYPE_HOST, "example.com", 0, 0, "name \"example.com\", no port"},
    {"HostIpv4", HTTP_HDR_TYPE_HOST, "192.0.2.1:80", 0, 0, "IPv4 192.0.2.1, port 80"},
    {"HostIpv6", HTTP_HDR_TYPE_HOST, "[2001:db8::1]:443", 0, 0,
     "IPv6 [2001:db8::1], port 443"},
    // Transfer-Encoding
    {"TeGzipChunked", HTTP_HDR_TYPE_TRANSFER_ENCODING, "gzip, chunked", 0, 0,
     "extension \"gzip\" | chunked"},
    {"TeChunkedUpper", HTTP_HDR_TYPE_TRANSFER_ENCODING, "Chunked", 0, 0, "chunked", true},
    {"TeGzipChunkedRequest", HTTP_HDR_TYPE_TRANSFER_ENCODING, "gzip, chunked", 0, 0,
     "extension \"gzip\" | chunked", true},
    {"TeExtensionParams", HTTP_HDR_TYPE_TRANSFER_ENCODING, "x-foo;a=1;b=\"c\"", 0, 0,
     "extension \"x-foo\"; param \"a\" = \"1\"; param \"b\" = quoted \"c\""},
    // A request's codings are judged on the whole list, once the head is read (Whole below).
    {"TeRequestNotEndingChunked", HTTP_HDR_TYPE_TRANSFER_ENCODING, "chunked, gzip", 0, 0,
     "chunked | extension \"gzip\"", true},
    {"TeRequestGzipOnly", HTTP_HDR_TYPE_TRANSFER_ENCODING, "gzip", 0, 0,
     "extension \"gzip\"", true},
    {"TeEmpty", HTTP_HDR_TYPE_TRANSFER_ENCODING, "", 412, F81, nullptr},
    // User-Agent: items separated by white space
    {"UaThreeItems", HTTP_HDR_TYPE_USER_AGENT, "foo/1.0 (bar; baz) qux", 0, 0,
     "product \"foo\" version \"1.0\" | comment \"(bar; baz)\" | product \"qux\""},
    {"UaBrowser", HTTP_HDR_TYPE_USER_AGENT, kChrome, 0, 0,
     "product \"Mozilla\" version \"5.0\" | comment \"(X11; Linux x86_64)\" | "
         "product \"AppleWebKit\" version \"537.36\" | comment \"(KHTML, like Gecko)\" | "
         "product \"Chrome\" version \"124.0.0.0\" | product \"Safari\" version \"537.36\""},
    {"UaNestedComment", HTTP_HDR_TYPE_USER_AGENT, "a (b (c) d)", 0, 0,
     "product \"a\" | comment \"(b (c) d)\""},
    {"UaCommaIsBad", HTTP_HDR_TYPE_USER_AGENT, "foo/1, bar/2", 412, F81, nullptr},
    {"UaOpenComment", HTTP_HDR_TYPE_USER_AGENT, "foo (bar", 410, F81, nullptr},
    // Warning
    {"WarnOne", HTTP_HDR_TYPE_WARNING, "199 - \"Miscellaneous warning\"", 0, 0,
     "code 199, agent \"-\", text \"Miscellaneous warning\""},
    {"WarnDateAndList", HTTP_HDR_TYPE_WARNING,
     "110 cache.example:3128 \"Response is Stale\" \"Sun, 06 Nov 1994 08:49:37 GMT\", 112 - "
     "\"Disconnected\"",
     0, 0,
     "code 110, agent \"cache.example:3128\", text \"Response is Stale\", "
     "date 1994-11-06 08:49:37 (Sun) | "
         "code 112, agent \"-\", text \"Disconnected\""},
    {"WarnBlankInsideText", HTTP_HDR_TYPE_WARNING, "299 - \" x\"", 0, 0,
     "code 299, agent \"-\", text \" x\""},
    {"WarnBadDate", HTTP_HDR_TYPE_WARNING, "299 - \"t\" \"Sun, 06 Nov 1994 25:49:37 GMT\"", 435,
     F81, nullptr},
    {"WarnNoCode", HTTP_HDR_TYPE_WARNING, "- \"t\"", 411, F81, nullptr},
    // Upgrade
    {"UpgradeTwo", HTTP_HDR_TYPE_UPGRADE, "HTTP/2.0, websocket", 0, 0,
     "product \"HTTP\" version \"2.0\" | product \"websocket\""},
    {"UpgradeNoVersion", HTTP_HDR_TYPE_UPGRADE, "h2c/", 412, F81, nullptr},
    // TE
    {"TEEmpty", HTTP_HDR_TYPE_TE, "", 0, 0, ""},
    {"TETrailers", HTTP_HDR_TYPE_TE, "Trailers", 0, 0, "trailers"},
    {"TEDeflateQ", HTTP_HDR_TYPE_TE, "deflate;q=0.5", 0, 0, "\"deflate\"; q \"0.5\""},
    {"TEParamThenQ", HTTP_HDR_TYPE_TE, "x-ext ; a=b ; Q=0.3;c=d, trailers", 0, 0,
     "\"x-ext\"; param \"a\" = \"b\"; q \"0.3\"; ext \"c\" = \"d\" | trailers"},
    {"TEQNameLonger", HTTP_HDR_TYPE_TE, "gzip;qq=1", 0, 0, "\"gzip\"; param \"qq\" = \"1\""},
    {"TEBadQ", HTTP_HDR_TYPE_TE, "gzip;q", 439, F81, nullptr},
    {"TENoTokenAfterSemi", HTTP_HDR_TYPE_TE, "gzip;", 412, F81, nullptr},
    // Trailer
    {"TrailerTwo", HTTP_HDR_TYPE_TRAILER, "Expires, Content-MD5", 0, 0,
     "\"Expires\", \"Content-MD5\""},
    {"TrailerTrailingComma", HTTP_HDR_TYPE_TRAILER, "Expires,", 0, 0, "\"Expires\""},
};

class GeneralCase : public DecodeFixture, public ::testing::WithParamInterface<Case> {};

// Run through the header token table's decoder, as the framework calls it: the value ends
// where the line end begins.
TEST_P(GeneralCase, Decodes) {
    const Case &c = GetParam();
    HttpMsg msg{};
    msg.bRequest = c.request ? 1 : 0;
    m_stInfo.pstHttpMsg = &msg;
    const HttpHdrTknRow *row = HttpCodecGetHdrTknRow(c.type);
    ASSERT_NE(row, nullptr);
    ZorAbnfMsg *m = Scan(std::string(c.value) + "\r\n");
    void *pv = reinterpret_cast<void *>(1);
    const uint32_t ret = row->pfnDecode(&m_stInfo, m, &pv);
    if (c.kind == 0) {
        ASSERT_EQ(ret, 0u) << std::hex << ret;
        EXPECT_EQ(RenderHdr(c.type, pv), c.out);
        EXPECT_EQ(Rest(), "\r\n");
    } else {
        EXPECT_HTTP_ERR(ret, c.kind, c.file);
        // A missing warn-code and a missing "q=" are the failures that record no position.
        const bool bRecords = !(c.kind == 439 || (c.kind == 411 && c.file == F81));
        EXPECT_EQ(m_stInfo.ulErrFileId != 0, bRecords) << "position recorded";
        const bool handedOutAtOnce = c.type == HTTP_HDR_TYPE_USER_AGENT ||
                                     c.type == HTTP_HDR_TYPE_UPGRADE || c.type == HTTP_HDR_TYPE_TE;
        if (!handedOutAtOnce) EXPECT_EQ(pv, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GeneralCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

using General = DecodeFixture;

// Every allocation of every decoder may fail: an error, never a crash or a value.
TEST_F(General, AllocationFailuresAreReported) {
    for (const Case &c : kCases) {
        if (c.kind != 0) continue;
        HttpMsg msg{};
        msg.bRequest = c.request ? 1 : 0;
        m_stInfo.pstHttpMsg = &msg;
        FailingMemCp fail(m_pstMem);
        m_stInfo.pstMemCp = &fail.stCp;
        const std::string text = std::string(c.value) + "\r\n";
        void *pv = nullptr;
        ASSERT_EQ(HttpCodecGetHdrTknRow(c.type)->pfnDecode(&m_stInfo, Scan(text), &pv), 0u) << c.name;
        const uint64_t n = fail.ulCalls;
        for (uint64_t i = 1; i <= n; ++i) {
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            const uint32_t ret = HttpCodecGetHdrTknRow(c.type)->pfnDecode(&m_stInfo, Scan(text), &pv);
            EXPECT_EQ(HTTP_ERR_KIND(ret), HTTP_KIND_MALLOC_FAILED) << c.name << " #" << i;
        }
        m_stInfo.pstMemCp = m_pstMem;
    }
}

// The product failures of User-Agent and Upgrade record their own position (file 87) over
// the token's; Content-Length records where its number should be.
TEST_F(General, PositionsRecordedByTheDecoders) {
    struct P {
        uint32_t type;
        const char *value;
        uint32_t offset;
    };
    const P cases[] = {
        {HTTP_HDR_TYPE_USER_AGENT, "foo/1 ,bar", 6},
        {HTTP_HDR_TYPE_UPGRADE, "a, /b", 3},
        {HTTP_HDR_TYPE_CONTENT_LENGTH, "x", 0},
        {HTTP_HDR_TYPE_CONNECTION, "a, ;", 3},
    };
    for (const P &p : cases) {
        m_stInfo.ulErrFileId = m_stInfo.ulErrLine = m_stInfo.ulErrOffset = 0;
        void *pv = nullptr;
        EXPECT_NE(HttpCodecGetHdrTknRow(p.type)->pfnDecode(&m_stInfo, Scan(std::string(p.value) + "\r\n"), &pv),
                  0u);
        EXPECT_EQ(m_stInfo.ulErrFileId, F87) << p.value;
        EXPECT_EQ(m_stInfo.ulErrOffset, p.offset) << p.value;
    }
}

// ---- whole messages ----

uint32_t Bit(uint32_t type) { return 1u << ((type - 1) % 32); }
bool HasBit(const HttpHdrBit &b, uint32_t type) { return (b.aulHdrBit[(type - 1) / 32] & Bit(type)) != 0; }

class Whole : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit stAll = {{0xFFFFFFFFu, 0x000001FFu}};
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &stAll, &m_ctx), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    }
    void TearDown() override {
        HttpApiDsmReleaseMsgRef(&m_msg);
        HttpApiCodecCtxDeInit(&m_ctx);
    }
    uint32_t Decode(const std::string &text, uint32_t bIsRequest) {
        m_text.assign(text.begin(), text.end());
        RefString ref{static_cast<uint32_t>(m_text.size()), m_text.data(), 1, nullptr};
        HttpSmString body{};
        return HttpApiDecodeMsg(m_ctx, &ref, bIsRequest, m_msg, &body, &m_aux);
    }
    std::string Value(uint32_t type) const {
        return RenderHdr(type, HttpApiDsmGetHdrFromMsg(type, m_msg));
    }
    HttpCodecContextData *m_ctx = nullptr;
    HttpMsg *m_msg = nullptr;
    HttpDecodeAuxData m_aux{};
    std::vector<uint8_t> m_text;
};

const char kReqLine[] = "GET / HTTP/1.1\r\n";
const char kRspLine[] = "HTTP/1.1 200 OK\r\n";

TEST_F(Whole, BrowserRequestHead) {
    const std::string text = std::string(kReqLine) +
                             "Host: www.example.com\r\n"
                             "User-Agent: " + kChrome + "\r\n"
                             "Connection: keep-alive, Upgrade\r\n"
                             "Upgrade: websocket\r\n"
                             "TE: trailers, deflate;q=0.5\r\n"
                             "Expect: 100-continue\r\n"
                             "\r\n";
    ASSERT_EQ(Decode(text, 1), 0u);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_HOST), "name \"www.example.com\", no port");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_CONNECTION), "keep-alive | upgrade");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_UPGRADE), "product \"websocket\"");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_TE), "trailers | \"deflate\"; q \"0.5\"");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_EXPECT), "100-continue");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_USER_AGENT).substr(0, 56),
              "product \"Mozilla\" version \"5.0\" | comment \"(X11; Linux x");
    EXPECT_EQ(m_aux.stBadValueHdrBit.aulHdrBit[0] | m_aux.stBadValueHdrBit.aulHdrBit[1], 0u);
}

TEST_F(Whole, ResponseHeadWithRepeatedListHeaders) {
    const std::string text = std::string(kRspLine) +
                             "Transfer-Encoding: gzip, chunked\r\n"
                             "Content-Encoding: gzip\r\n"
                             "Warning: 110 - \"Response is Stale\"\r\n"
                             "Warning: 113 cache:80 \"Heuristic Expiration\" \"Sun, "
                             "06 Nov 1994 08:49:37 GMT\"\r\n"
                             "Trailer: Expires\r\n"
                             "Trailer: Content-MD5\r\n"
                             "\r\n";
    ASSERT_EQ(Decode(text, 0), 0u);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_TRANSFER_ENCODING), "extension \"gzip\" | chunked");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_CONTENT_ENCODING), "\"gzip\"");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_WARNING),
              "code 110, agent \"-\", text \"Response is Stale\" | "
                  "code 113, agent \"cache:80\", text \"Heuristic Expiration\", "
                  "date 1994-11-06 08:49:37 (Sun)");
    EXPECT_EQ(Value(HTTP_HDR_TYPE_TRAILER), "\"Expires\", \"Content-MD5\"");
}

// Framing values: a Content-Length that is a list, overflows or does not parse, and a request
// whose Transfer-Encoding does not end with chunked, fail the whole message.
TEST_F(Whole, FramingValuesThatFailTheMessage) {
    struct F {
        uint32_t bIsRequest;
        const char *line;
        uint32_t kind;
        uint32_t file;
    };
    const F cases[] = {
        {0, "Content-Length: 5, 10\r\n", 413, 87},
        {0, "Content-Length: 4294967296\r\n", 411, 87},
        {0, "Content-Length: ten\r\n", 411, 87},
        {1, "Transfer-Encoding: gzip\r\n", 440, 87},
        {1, "Transfer-Encoding: chunked, gzip\r\n", 440, 87},
        // The list of all lines together is judged.
        {1, "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", 440, 87},
        {1, "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 440, 87},
        {1, "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", 440, 87},
    };
    for (const F &f : cases) {
        HttpApiDsmReleaseMsgRef(&m_msg);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
        const std::string text = std::string(f.bIsRequest ? kReqLine : kRspLine) + f.line + "\r\n";
        const uint32_t ret = Decode(text, f.bIsRequest);
        EXPECT_HTTP_ERR(ret, f.kind, f.file) << f.line;
    }
}

// Framing values that are fine, and a response may end with any coding (read until close).
TEST_F(Whole, FramingValuesThatPass) {
    ASSERT_EQ(Decode(std::string(kRspLine) + "Transfer-Encoding: gzip\r\n\r\n", 0), 0u);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_TRANSFER_ENCODING), "extension \"gzip\"");
    HttpApiDsmReleaseMsgRef(&m_msg);
    ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    ASSERT_EQ(Decode(std::string(
        "POST /u HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"), 1), 0u);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_TRANSFER_ENCODING), "extension \"gzip\" | chunked");
    HttpApiDsmReleaseMsgRef(&m_msg);
    ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    ASSERT_EQ(Decode(std::string("POST /u HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: deflate\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n"), 1), 0u);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_TRANSFER_ENCODING), "extension \"deflate\" | chunked");
    HttpApiDsmReleaseMsgRef(&m_msg);
    ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    ASSERT_EQ(Decode(std::string(kRspLine) + "Content-Length: 42\r\n\r\n", 0), 0u);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_CONTENT_LENGTH), "bytes 42");
}

// A bad value of a non-framing header marks only that header; the lines after it decode.
TEST_F(Whole, BadValueMarksOnlyItsHeader) {
    const std::string text = std::string(kRspLine) +
                             "Trailer: Expires;\r\n"
                             "User-Agent: a/1, b/2\r\n"
                             "Connection: close\r\n"
                             "\r\n";
    ASSERT_EQ(Decode(text, 0), 0u);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_TRAILER));
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_USER_AGENT));
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRAILER, m_msg), nullptr);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_CONNECTION), "close");
    EXPECT_EQ(m_aux.ulErrFileId, 87u) << "the User-Agent product failure was the last recorded";
}

// ---- long and deep values: memory in proportion to the text ----

// The message's page memory after a decode, less what an empty message holds.
class WholeMemory : public Whole {
protected:
    uint64_t Grown(uint64_t before) const { return FakeHost::Get().LiveBytes(HTTP_MID_MEM) - before; }
};

TEST_F(WholeMemory, TwoThousandConnectionTokens) {
    std::string list = "a";
    for (int i = 1; i < 2000; ++i) list += ", a";
    const std::string text = std::string(kRspLine) + "Connection: " + list + "\r\n\r\n";
    const uint64_t before = FakeHost::Get().LiveBytes(HTTP_MID_MEM);
    ASSERT_EQ(Decode(text, 0), 0u);
    auto *conn = static_cast<const HttpConnectionHdr *>(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONNECTION, m_msg));
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->ulNoOfConnection, 2000u);
    // Each item is an item record, a string record, one byte and a slot; doubling leaves the
    // earlier arrays in page memory, so the slots count at most four times. Growing one slot at
    // a time would take about 2000 * 2000 / 2 slots instead.
    const uint64_t perItem = sizeof(HttpConnectionVal) + sizeof(HttpSmString) + 8 + 4 * sizeof(void *);
    EXPECT_LT(Grown(before), 2000 * perItem + 16384);

    // One more item passes the limit: the header is a bad value and the message still decodes.
    HttpApiDsmReleaseMsgRef(&m_msg);
    ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    ASSERT_EQ(Decode(std::string(kRspLine) + "Connection: " + list + ", b\r\n\r\n", 0), 0u);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_CONNECTION));
}

TEST_F(WholeMemory, DeepUserAgentComment) {
    const std::string comment = std::string(50000, '(') + std::string(50000, ')');
    const std::string text = std::string(kReqLine) + "User-Agent: x " + comment + "\r\n\r\n";
    const uint64_t before = FakeHost::Get().LiveBytes(HTTP_MID_MEM);
    ASSERT_EQ(Decode(text, 1), 0u);
    EXPECT_EQ(Value(HTTP_HDR_TYPE_USER_AGENT), "product \"x\" | comment \"" + comment + "\"");
    EXPECT_LT(Grown(before), 2 * text.size() + 16384);

    HttpApiDsmReleaseMsgRef(&m_msg);
    ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    const std::string open = std::string(kReqLine) + "User-Agent: x " + std::string(50000, '(') +
        "\r\nHost: h\r\n\r\n";
    const uint64_t before2 = FakeHost::Get().LiveBytes(HTTP_MID_MEM);
    ASSERT_EQ(Decode(open, 1), 0u);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_USER_AGENT));
    EXPECT_EQ(Value(HTTP_HDR_TYPE_HOST), "name \"h\", no port");
    // The bad line is kept as text once; its reading grew nothing more.
    EXPECT_LT(Grown(before2), open.size() + 16384u);
}

TEST_F(WholeMemory, UnclosedWarningText) {
    const std::string text = std::string(kRspLine) + "Warning: 199 - \"" + std::string(100000, 'a') +
                             "\r\nContent-Length: 0\r\n\r\n";
    const uint64_t before = FakeHost::Get().LiveBytes(HTTP_MID_MEM);
    ASSERT_EQ(Decode(text, 0), 0u);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_WARNING));
    EXPECT_EQ(Value(HTTP_HDR_TYPE_CONTENT_LENGTH), "bytes 0");
    EXPECT_LT(Grown(before), 2 * text.size() + 16384);
}

}  // namespace
