// Body decoding: plain bodies and the finished flag, the body size limit, chunked bodies with
// extensions and trailers, chunk sizes that must not wrap, texts cut short at every length
// (exactly sized heap copies, so a read past the end is caught under ASan), allocation
// failures, and the cost of many small chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "codec_ctx.h"
#include "dec_body.h"
#include "dsm_internal.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"
#include "zorhttp/service.h"

namespace {

using zortest::FakeHost;

// File part of the error codes expected from the body decoder itself. A trailer line that fails in
// the header parser keeps that parser's file, kFileHdrFrame, even though the call went through the
// body decoder.
constexpr uint32_t kFileBody = 89;
constexpr uint32_t kFileHdrFrame = 87;

// An exactly sized heap copy of a text.
class Text {
public:
    // An empty string gets a null pointer and length 0 rather than a zero-sized block, so ""
    // reaches the decoder as no data at all. The heap block has no terminator or spare byte after
    // the text.
    explicit Text(const std::string &s) : m_buf(s.empty() ? nullptr : new uint8_t[s.size()]) {
        if (!s.empty()) memcpy(m_buf.get(), s.data(), s.size());
        m_str = HttpSmString{static_cast<uint32_t>(s.size()), m_buf.get()};
    }
    // Points into this object, so the Text must outlive the decode and any trailer span taken from
    // it.
    const HttpSmString *Get() const { return &m_str; }
    const uint8_t *Data() const { return m_buf.get(); }

private:
    std::unique_ptr<uint8_t[]> m_buf;
    HttpSmString m_str;
};

std::string BodyText(HttpRefStrHdl hdl) {
    if (hdl == nullptr) return "<none>";
    return std::string(reinterpret_cast<const char *>(HttpApiSmGetDataFromRefString(hdl)),
                       HttpApiSmGetLenFromRefString(hdl));
}

HttpHdrBit Bits(std::initializer_list<uint32_t> types) {
    HttpHdrBit st = {};
    for (uint32_t t : types) HttpDsmSetHdrBitVal(t, &st, 1);
    return st;
}

bool HasBit(const HttpHdrBit &st, uint32_t type) { return HttpDsmGetHdrBitVal(type, &st) != 0; }

// A codec context that decodes Age (a single-item type) and keeps every other known type raw,
// and one message whose head the tests shape.
class BodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only Age is in the set to decode, so a known type such as Expires ends up among the raw
        // headers, while an unknown name becomes an extension header.
        const HttpHdrBit stNeed = Bits({HTTP_HDR_TYPE_AGE});
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &stNeed, &m_pstCtx), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_pstMsg), 0u);
    }
    // The body handle may still be null here, after a decode that failed or gave no body.
    void TearDown() override {
        HttpApiReleaseBodyRef(&m_hdlBody);
        HttpApiDsmReleaseMsgRef(&m_pstMsg);
        HttpApiCodecCtxDeInit(&m_pstCtx);
    }

    // A failed ASSERT in this helper leaves the helper, not the calling test, which then goes on
    // with the message as it is.
    void SetContentLength(uint32_t ulLen) {
        const HttpContentLengthHdr stCl = {ulLen};
        ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, m_pstMsg, &stCl), 0u);
    }
    // Puts another coding in front of chunked, so a lookup that checked just the first entry would
    // miss it. The gzip entry is a label here: the tests expect the unchunked bytes back, not
    // unzipped ones.
    void SetChunked() {
        HttpTransCoding stGzip = {HTTP_TRANS_CODING_EXTENSION, &m_gzip, 0, nullptr};
        HttpTransCoding stChunked = {HTTP_TRANS_CODING_CHUNKED, nullptr, 0, nullptr};
        HttpTransCoding *apst[] = {&stGzip, &stChunked};
        const HttpTransferEncodingHdr stTe = {2, apst};
        ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, m_pstMsg, &stTe), 0u);
    }

    // HttpDecodeChunkBody over an exactly sized copy, into the message's container.
    uint32_t Chunked(const std::string &text, HttpSmString *pstTrailer = nullptr) {
        // Drops the previous result so that a test can decode several times. Replacing m_text
        // frees the former copy, and with it the bytes behind a trailer span of an earlier call.
        // pstTrailer may stay null even when the text has trailers.
        HttpApiReleaseBodyRef(&m_hdlBody);
        m_text = std::make_unique<Text>(text);
        // Neither 0 nor 1, so a decode that succeeds without writing the flag shows up in the
        // checks.
        m_finish = 0xEE;
        return HttpDecodeChunkBody(m_pstCtx, m_pstMsg->pstMemCp, m_text->Get(), &m_aux,
                                   &m_pstMsg->stHeader, &m_hdlBody, pstTrailer, &m_finish);
    }
    // HttpDecodeBody over an exactly sized copy.
    uint32_t Body(const std::string &text, HttpSmString *pstTrailer = nullptr) {
        // Same steps as Chunked, but the decoder is picked from the message's headers, so
        // SetChunked and SetContentLength matter before this call.
        HttpApiReleaseBodyRef(&m_hdlBody);
        m_text = std::make_unique<Text>(text);
        m_finish = 0xEE;
        m_chunk = 0xEE;
        return HttpDecodeBody(m_pstCtx, m_pstMsg->pstMemCp, m_pstMsg, m_text->Get(), &m_aux,
                              &m_hdlBody, &m_finish, pstTrailer, &m_chunk);
    }

    uint8_t m_gzipText[4] = {'g', 'z', 'i', 'p'};
    // The length is given as 4 because m_gzipText has no terminator. Both are members so that they
    // outlast SetChunked.
    HttpSmString m_gzip = {4, m_gzipText};
    HttpCodecContextData *m_pstCtx = nullptr;
    HttpMsg *m_pstMsg = nullptr;
    HttpRefStrHdl m_hdlBody = nullptr;
    // Zeroed once per test and not between calls, so a test that decodes more than once sees what
    // earlier calls wrote into it.
    HttpDecodeAuxData m_aux = {};
    std::unique_ptr<Text> m_text;
    uint32_t m_finish = 0;
    uint32_t m_chunk = 0;
};

// ---- Plain bodies ----

struct PlainCase {
    const char *text;
    // Signed so that -1 can mean no header, while 0 stays a real Content-Length that is set on the
    // message.
    int32_t contentLength;  // -1: none
    uint32_t finish;
};

// The flag is 1 once the text is at least as long as the Content-Length: 10 bytes finish a length
// of 10 or 5, but not 20. Without the header the flag stays 0, as the end of the body cannot be
// known from the text. An empty text finishes just the length 0.
const PlainCase kPlainCases[] = {
    {"0123456789", 10, 1}, {"0123456789", 20, 0}, {"0123456789", 5, 1},  {"0123456789", -1, 0},
    {"", 0, 1},            {"", -1, 0},           {"", 3, 0},            {"x", 0, 1},
};

// Takes the parameter through WithParamInterface because BodyTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class PlainBodyTest : public BodyTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainBodyTest, WholeTextAndFinishedFlag) {
    const PlainCase &c = GetParam();
    if (c.contentLength >= 0) SetContentLength(static_cast<uint32_t>(c.contentLength));
    ASSERT_EQ(Body(c.text), 0u);
    EXPECT_EQ(m_chunk, 0u);
    EXPECT_EQ(m_finish, c.finish);
    // An empty text gives no body handle rather than a handle of length 0, whether or not the body
    // counts as finished.
    if (c.text[0] == '\0') {
        EXPECT_EQ(m_hdlBody, nullptr);
    } else {
        EXPECT_EQ(BodyText(m_hdlBody), c.text) << "the whole text, even past the length";
        EXPECT_NE(HttpApiSmGetDataFromRefString(m_hdlBody), m_text->Data()) << "a copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainBodyTest, ::testing::ValuesIn(kPlainCases));

// The limit is inclusive: with 16 set, 16 bytes decode and 17 fail with the kind used for invalid
// parameters.
TEST_F(BodyTest, SizeLimitPlusMinusOne) {
    ASSERT_EQ(HttpSetDecMaxBodySizeAllocLimitInner(m_pstCtx, 16), 0u);
    const std::string sAt(16, 'a'), sOver(17, 'a');
    EXPECT_EQ(Body(sAt), 0u);
    EXPECT_EQ(BodyText(m_hdlBody), sAt);
    EXPECT_HTTP_ERR(Body(sOver), 4, kFileBody);
    EXPECT_EQ(m_hdlBody, nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter. FUNC: HttpCheckParamMsgExistAndCreateRefStr ExtInfo: "
        "pstrHttpBody->ulLength=17, ulMaxBodySizeAllocLimit=16"));

    // The chunked limit is on the chunked text, framing included.
    const std::string sChunkAt = "6\r\n" + std::string(6, 'b') + "\r\n0\r\n\r\n";  // 16 bytes
    ASSERT_EQ(sChunkAt.size(), 16u);
    // The framing adds up to 3 + 6 + 2 + 5 = 16 bytes for a body of 6, so a limit on the decoded
    // data would not be reached here.
    EXPECT_EQ(Chunked(sChunkAt), 0u);
    EXPECT_EQ(m_finish, 1u);
    // The added byte lies after the closing empty line, where further text is otherwise ignored
    // (see the table row with a response after it), so this failure comes from the limit.
    EXPECT_HTTP_ERR(Chunked(sChunkAt + "\r"), 4, kFileBody);
    EXPECT_EQ(m_hdlBody, nullptr);
    // From here on Body takes the chunked path, which shows the same limit holds through that
    // entry.
    SetChunked();
    EXPECT_HTTP_ERR(Body(sChunkAt + "\r"), 4, kFileBody);
}

// Each call leaves out one thing. In the chunked calls kind 4 also shows that arguments are
// checked before parsing: "abc" is all hex digits and would otherwise be read as a chunk size.
TEST_F(BodyTest, MissingArgumentsFailWithKind4) {
    Text text("abc");
    const HttpSmString stNoData = {3, nullptr};
    uint32_t bFinish = 0, bChunk = 0;
    HttpRefStrHdl hdl = nullptr;
    HttpMemCp *pstMemCp = m_pstMsg->pstMemCp;
    EXPECT_HTTP_ERR(HttpDecodeBody(nullptr, pstMemCp, m_pstMsg, text.Get(), &m_aux, &hdl, &bFinish,
                                   nullptr, &bChunk), 4, kFileBody);
    EXPECT_HTTP_ERR(HttpDecodeBody(m_pstCtx, pstMemCp, nullptr, text.Get(), &m_aux, &hdl, &bFinish,
                                   nullptr, &bChunk), 4, kFileBody);
    EXPECT_HTTP_ERR(HttpDecodeBody(m_pstCtx, pstMemCp, m_pstMsg, text.Get(), &m_aux, &hdl, nullptr,
                                   nullptr, &bChunk), 4, kFileBody);
    EXPECT_HTTP_ERR(HttpDecodeBody(m_pstCtx, pstMemCp, m_pstMsg, &stNoData, &m_aux, &hdl, &bFinish,
                                   nullptr, &bChunk), 4, kFileBody)
        << "a length without data";
    EXPECT_HTTP_ERR(HttpDecodeChunkBody(m_pstCtx, pstMemCp, text.Get(), &m_aux, nullptr, &hdl,
                                        nullptr, &bFinish), 4, kFileBody);
    EXPECT_HTTP_ERR(HttpDecodeChunkBody(m_pstCtx, pstMemCp, &stNoData, &m_aux, &m_pstMsg->stHeader,
                                        &hdl, nullptr, &bFinish), 4, kFileBody);
    EXPECT_EQ(hdl, nullptr);
}

// ---- Chunked bodies ----

struct ChunkCase {
    const char *text;
    // As the rows use them: 423 is a size that is missing or does not fit 32 bits, 448 is less
    // data than the size asks for, 413 is a wrong byte where an extension or line end belongs, and
    // 434 is a last chunk without its closing empty line.
    uint32_t kind;  // 0: decoded
    // 1 needs both the zero-size chunk and the empty line that ends the trailers. Not compared
    // when kind is not 0.
    uint32_t finish;
    const char *body;  // nullptr: no body
};

// A chunk counts once its data is there: "hello" with no line end, with "\r" or with one odd byte
// decodes as unfinished, but with two bytes present they must be CRLF, so "helloXY" fails. For
// sizes, 100000000 is 2^32 and fails as a size with 423, while ffffffff just fits and then fails
// with 448 as only 3 bytes follow; adding to such a size in 32 bits would wrap and let it pass.
const ChunkCase kChunkCases[] = {
    {"5\r\nhello\r\n0\r\n\r\n", 0, 1, "hello"},
    {"5\r\nhello\r\n", 0, 0, "hello"},
    {"5\r\nhello", 0, 0, "hello"},
    {"5\r\nhello\r", 0, 0, "hello"},
    {"5\r\nhelloX", 0, 0, "hello"},
    {"3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", 0, 1, "abcdefg"},
    {"3\r\nabc\r\n4\r\ndefg\r\n", 0, 0, "abcdefg"},
    {"5;name=value\r\nhello\r\n0;last\r\n\r\n", 0, 1, "hello"},
    {"5 ; name=\"v\"\r\nhello\r\n0\r\n\r\n", 0, 1, "hello"},
    {"A\r\n0123456789\r\na\r\n0123456789\r\n0\r\n\r\n", 0, 1, "01234567890123456789"},
    {"0005\r\nhello\r\n0\r\n\r\n", 0, 1, "hello"},
    {"5\t;\ta\t=\tb ; c = \"x\\\"y\" ;d\r\nhello\r\n0\r\n\r\n", 0, 1, "hello"},
    // The last chunk without the empty line that ends the trailers: not a whole body.
    {"0", 434, 0, nullptr},
    {"0\r\n", 434, 0, nullptr},
    {"3\r\nabc\r\n0\r\n", 434, 0, nullptr},
    {"3\r\nabc\r\n0\r\nX-T: 1\r\n", 434, 0, nullptr},
    {"0\r\n\r\n", 0, 1, nullptr},
    {"0\r\n\r\nHTTP/1.1 200 OK\r\n", 0, 1, nullptr},
    // Framing faults.
    {"", 423, 0, nullptr},
    {"x\r\nhello\r\n", 423, 0, nullptr},
    {"\r\n5\r\nhello\r\n", 423, 0, nullptr},
    {"100000000\r\n", 423, 0, nullptr},
    {"ffffffffff\r\n", 423, 0, nullptr},
    {"ffffffff\r\nabc", 448, 0, nullptr},
    {"5", 448, 0, nullptr},
    {"5\r\n", 448, 0, nullptr},
    {"5\r\nhell", 448, 0, nullptr},
    {"3\r\nabc\r\n5\r\nhell", 448, 0, nullptr},
    {"5\r", 413, 0, nullptr},
    {"5;ext", 413, 0, nullptr},
    {"5\nhello\r\n0\r\n\r\n", 413, 0, nullptr},
    {"5;ext\nhello\r\n0\r\n\r\n", 413, 0, nullptr},
    {"5;a\rb\r\nhello\r\n0\r\n\r\n", 413, 0, nullptr},
    {"5;\r\r\nhello\r\n0\r\n\r\n", 413, 0, nullptr},
    {"5\r\nhelloXY0\r\n\r\n", 413, 0, nullptr},
    {"5\r\nhello\n\n0\r\n\r\n", 413, 0, nullptr},
    {"3\r\nabc\r\n0\r", 434, 0, nullptr},
    // Anything after the digits that is not an extension.
    {"0_2e\r\n\r\n", 413, 0, nullptr},
    {"2 erfrferferf\r\nab\r\n0\r\n\r\n", 413, 0, nullptr},
    {"2;\r\nab\r\n0\r\n\r\n", 413, 0, nullptr},
    {"a \r\n0123456789\r\n0\r\n\r\n", 413, 0, nullptr},
    {"2;a=\"b\r\nab\r\n0\r\n\r\n", 413, 0, nullptr},
    {"2;a=b c\r\nab\r\n0\r\n\r\n", 413, 0, nullptr},
    {"2;a=\r\nab\r\n0\r\n\r\n", 413, 0, nullptr},
};

class ChunkCaseTest : public BodyTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkCaseTest, DecodesOrFailsWithItsKind) {
    const ChunkCase &c = GetParam();
    const uint32_t ulRet = Chunked(c.text);
    if (c.kind != 0) {
        EXPECT_HTTP_ERR(ulRet, c.kind, kFileBody) << c.text;
        EXPECT_EQ(m_hdlBody, nullptr) << "no body after a failure";
        // The record starts zeroed in each test, so 0 here means that the decoder left it alone.
        EXPECT_EQ(m_aux.ulErrFileId, 0u) << "only a trailer failure writes the record";
        return;
    }
    ASSERT_EQ(ulRet, 0u) << c.text;
    EXPECT_EQ(m_finish, c.finish) << c.text;
    EXPECT_EQ(BodyText(m_hdlBody), c.body != nullptr ? c.body : "<none>") << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkCaseTest, ::testing::ValuesIn(kChunkCases));

TEST_F(BodyTest, ChunkFailureLogs) {
    // The size line promises 9 bytes and 3 are left, which are the two numbers in the log. The
    // second text checked ends at "0x", so the code printed there is not pinned down.
    EXPECT_HTTP_ERR(Chunked("9\r\nabc"), 448, kFileBody);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Length of chunk data not enough. FUNC: HttpDecodeValidateChunkSize ,3 should >= 9"));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Decode entity-body failed. FUNC: HttpDecodeChunkMessageBody ret:0x"));
    // A bare line feed does not end an extension, so the failure is logged by the extension scan
    // and not by the data check.
    EXPECT_HTTP_ERR(Chunked("5;x\n"), 413, kFileBody);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Expect CRLF failed when decoding chunked body. FUNC: HttpDecodeScanChunkExtension "));
}

// Through HttpDecodeBody: the message's chunked coding (anywhere in its list) picks the chunked
// decoder, over a Content-Length; an empty text is unfinished.
TEST_F(BodyTest, BodyEntryChoosesChunked) {
    // With a length of 3 the plain decoder would report the 10-byte text below as finished and
    // return it with its framing. Getting "hello" unfinished shows that the chunked coding won.
    SetContentLength(3);
    SetChunked();
    // Success here differs from calling HttpDecodeChunkBody directly, where an empty text fails
    // with 423.
    ASSERT_EQ(Body(""), 0u);
    EXPECT_EQ(m_chunk, 1u);
    EXPECT_EQ(m_finish, 0u);
    EXPECT_EQ(m_hdlBody, nullptr);
    ASSERT_EQ(Body("5\r\nhello\r\n"), 0u);
    EXPECT_EQ(m_finish, 0u);
    EXPECT_EQ(BodyText(m_hdlBody), "hello");
    // Starts with a false length so that a span left unwritten would be noticed.
    HttpSmString stTrailer = {7, nullptr};
    ASSERT_EQ(Body("3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", &stTrailer), 0u);
    EXPECT_EQ(m_finish, 1u);
    EXPECT_EQ(BodyText(m_hdlBody), "abc");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(stTrailer.pucData), stTrailer.ulLength),
              "X-Sum: 1\r\n");
    // The trailer was also added to the message's headers, not just reported through the span.
    ASSERT_EQ(m_pstMsg->stHeader.iNoofExtHdrs, 1);
    EXPECT_HTTP_ERR(Body("3\r\nab"), 448, kFileBody);
    EXPECT_EQ(m_hdlBody, nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Decode chunked body failed. FUNC: HttpDecodeBody ExtInfo: Ret=0x"));
}

// ---- Trailers ----

TEST_F(BodyTest, TrailersGoIntoTheHeaderContainer) {
    HttpSmString stTrailer = {};
    const std::string kTrailers = "X-Checksum: abc\r\nExpires: soon\r\n";
    ASSERT_EQ(Chunked("5\r\nhello\r\n0\r\n" + kTrailers + "\r\n", &stTrailer), 0u);
    EXPECT_EQ(m_finish, 1u);
    EXPECT_EQ(BodyText(m_hdlBody), "hello");
    // The span points into the text and covers the trailer lines, not the empty line.
    EXPECT_EQ(stTrailer.pucData, m_text->Data() + 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(stTrailer.pucData), stTrailer.ulLength),
              kTrailers);
    const HttpHdrLst &h = m_pstMsg->stHeader;
    // X-Checksum is not a known type, so it is stored by name as an extension header. Expires is
    // known but not in the set to decode, so it goes to the raw list and sets its bit there.
    ASSERT_EQ(h.iNoofExtHdrs, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(h.ppExtHdrs[0]->stHeadName.pucData),
                          h.ppExtHdrs[0]->stHeadName.ulLength),
              "X-Checksum");
    EXPECT_TRUE(HasBit(h.stUndecodedHdrBit, HTTP_HDR_TYPE_EXPIRES)) << "raw type kept raw";
    ASSERT_EQ(h.iNoofUndecHdrs, 1);

    // No trailers: an empty span.
    ASSERT_EQ(Chunked("0\r\n\r\n", &stTrailer), 0u);
    EXPECT_EQ(stTrailer.ulLength, 0u);
    EXPECT_EQ(stTrailer.pucData, nullptr);
}

// Content-Length, Transfer-Encoding and Host in trailers would change how the message was framed
// or routed: they are not taken into the container, whether decoded or raw.
TEST_F(BodyTest, FramingTrailerFieldsAreDropped) {
    SetContentLength(5);
    HttpSmString stTrailer = {};
    const std::string kTrailers =
        "Content-Length: 99\r\nTransfer-Encoding: gzip\r\nHost: evil.example\r\nX-Ok: 1\r\n";
    ASSERT_EQ(Chunked("5\r\nhello\r\n0\r\n" + kTrailers + "\r\n", &stTrailer), 0u);
    EXPECT_EQ(m_finish, 1u);
    // The span is the text as received, so a caller that parses it again will meet the dropped
    // fields too.
    EXPECT_EQ(stTrailer.ulLength, kTrailers.size()) << "the span still covers every line";
    const HttpHdrLst &h = m_pstMsg->stHeader;
    ASSERT_NE(h.pstContentLength, nullptr);
    EXPECT_EQ(h.pstContentLength->ulContentLength, 5u);
    // Each dropped field is looked for in the raw set, and the two that the head lacks in the
    // decoded set as well. Content-Length is left out of the latter because the head's own value,
    // still 5, is there.
    EXPECT_FALSE(HasBit(h.stHdrBit, HTTP_HDR_TYPE_TRANSFER_ENCODING));
    EXPECT_FALSE(HasBit(h.stHdrBit, HTTP_HDR_TYPE_HOST));
    EXPECT_FALSE(HasBit(h.stUndecodedHdrBit, HTTP_HDR_TYPE_CONTENT_LENGTH));
    EXPECT_FALSE(HasBit(h.stUndecodedHdrBit, HTTP_HDR_TYPE_TRANSFER_ENCODING));
    EXPECT_FALSE(HasBit(h.stUndecodedHdrBit, HTTP_HDR_TYPE_HOST));
    EXPECT_EQ(h.iNoofUndecHdrs, 0);
    EXPECT_EQ(h.pstHost, nullptr);
    // X-Ok is the one extension header: dropping the lines before it does not stop the rest from
    // being taken.
    EXPECT_EQ(h.iNoofExtHdrs, 1);
}

// A single-item type the head already has fails the trailers: the body is released and the
// record gets the sets and the repeated-single bit.
TEST_F(BodyTest, RepeatedSingleTrailerFailsAndReleasesTheBody) {
    const HttpAgeHdr stAge = {10};
    ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_AGE, m_pstMsg, &stAge), 0u);
    // Sets the bit with no raw value behind it. It is a marker to show that the record starts from
    // the sets the head already had.
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_EXPIRES, &m_pstMsg->stHeader.stUndecodedHdrBit, 1);
    const uint32_t ulRet = Chunked("5\r\nhello\r\n0\r\nAge: 20\r\n\r\n");
    // The header parser's code comes back unchanged, so the file is not that of the body decoder.
    EXPECT_HTTP_ERR(ulRet, 414, kFileHdrFrame);
    EXPECT_EQ(m_hdlBody, nullptr);
    EXPECT_TRUE(HasBit(m_aux.stRepeatedSingleHdrBit, HTTP_HDR_TYPE_AGE));
    EXPECT_TRUE(HasBit(m_aux.stUndecodedHdrBit, HTTP_HDR_TYPE_EXPIRES)) << "loaded from the head";
}

// A trailer line that does not parse writes its position, counted in the chunked text.
TEST_F(BodyTest, TrailerFailureRecordsPositionInTheText) {
    // The line has no colon. Only the file of the error is checked, not its kind.
    const std::string kText = "5\r\nhello\r\n0\r\nX-Bad value\r\n\r\n";
    const uint32_t ulRet = Chunked(kText);
    ASSERT_NE(ulRet, 0u);
    EXPECT_EQ(HTTP_ERR_FILE(ulRet), kFileHdrFrame);
    EXPECT_EQ(m_hdlBody, nullptr);
    EXPECT_EQ(m_aux.ulErrFileId, kFileHdrFrame);
    // Trailers start at 13. A position counted from there instead, such as 5 for the space after
    // "X-Bad", would fall below this bound; in the whole text that space is at 18.
    EXPECT_GE(m_aux.ulErrOffset, 13u);
    EXPECT_LT(m_aux.ulErrOffset, kText.size());
}

// ---- Cut short ----

// Every prefix of a chunked body either fails without a body, or succeeds with the data of the
// whole chunks it holds; none reads past its exactly sized copy.
TEST_F(BodyTest, CutShortAtEveryLength) {
    // The first chunk's data ends at 12 and the second's at 20. Lengths 12 to 14 therefore give
    // "hello", 20 to 22 give "helloabc", both unfinished, and the full 35 bytes finish.
    const std::string kFull = "5;x=y\r\nhello\r\n3\r\nabc\r\n0\r\nX-T: v\r\n\r\n";
    for (size_t n = 0; n <= kFull.size(); ++n) {
        // A new message each round, because trailers are added to its headers and would otherwise
        // pile up from one length to the next.
        HttpApiDsmReleaseMsgRef(&m_pstMsg);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_pstMsg), 0u);
        const std::string cut = kFull.substr(0, n);
        const uint32_t ulRet = Chunked(cut);
        if (ulRet != 0) {
            EXPECT_EQ(m_hdlBody, nullptr) << n;
            continue;
        }
        ASSERT_LE(m_finish, 1u);
        const std::string body = BodyText(m_hdlBody);
        EXPECT_TRUE(body == "hello" || body == "helloabc" || (body == "<none>" && n == 0))
            << n << ": " << body;
        if (m_finish == 1) EXPECT_EQ(body, "helloabc") << n;
    }
    // Reads the flag of the last round, so the loop has to include n == kFull.size().
    EXPECT_EQ(m_finish, 1u) << "the whole text is finished";
}

// ---- Failures of allocation ----

TEST_F(BodyTest, AllocationFailureSweep) {
    SetChunked();
    Text text("3\r\nabc\r\n4\r\ndefg\r\n0\r\nX-A: 1\r\nExpires: x\r\n\r\n");
    // Shared by both lambdas: the first fills it, the second releases it, and it may still be null
    // if the clone failed.
    HttpMsg *pstMsg = nullptr;
    zortest::AllocFailureSweep(
        [&]() -> uint32_t {
            // Each round decodes into a clone, which keeps m_pstMsg free of trailers from earlier
            // rounds. The clone must carry the transfer coding set above, as that selects the
            // chunked decoder.
            uint32_t ulRet = HttpApiDsmCloneMsgWithoutBody(m_pstMsg, &pstMsg);
            if (ulRet != 0) return ulRet;
            uint32_t bFinish = 0, bChunk = 0;
            ulRet = HttpDecodeBody(m_pstCtx, pstMsg->pstMemCp, pstMsg, text.Get(), &m_aux,
                                   &m_hdlBody, &bFinish, nullptr, &bChunk);
            // A decode that reports success with a wrong body is turned into a nonzero result, so
            // it does not pass as a good round.
            if (ulRet == 0 && BodyText(m_hdlBody) != "abcdefg") return 1;
            return ulRet;
        },
        [&]() {
            HttpApiReleaseBodyRef(&m_hdlBody);
            HttpApiDsmReleaseMsgRef(&pstMsg);
        });
}

// ---- Cost ----

struct AllocCount {
    HttpSspMemAllocFunc pfnReal = nullptr;
    uint64_t ullBytes = 0;
    uint64_t ullCalls = 0;
};
// Global because the allocator callback is a plain function with no argument for a context of its
// own.
AllocCount g_allocCount;

void *CountingAlloc(uint32_t ulModId, uint32_t ulStatic, uint32_t ulSize) {
    // Counted before the real call, so a request the host refuses would be counted too.
    g_allocCount.ullBytes += ulSize;
    ++g_allocCount.ullCalls;
    return g_allocCount.pfnReal(ulModId, ulStatic, ulSize);
}

// A body of many 1-byte chunks costs a fixed number of allocations, and the bytes allocated stay
// within a fixed multiple of the text (gathering chunk by chunk would allocate about n*n/2).
TEST_F(BodyTest, ManyOneByteChunksStayLinear) {
    // The text is 20000 * 6 + 5 = 120005 bytes, so the bounds below are 480020 bytes from the host
    // and 240010 in the container. Gathering chunk by chunk would take about 200 million.
    constexpr uint32_t kChunks = 20000;
    std::string s;
    for (uint32_t i = 0; i < kChunks; ++i) s += "1\r\nx\r\n";
    s += "0\r\n\r\n";
    Text text(s);
    SetChunked();

    HttpSspFuncParam stParam;
    FakeHost::Get().FillParam(&stParam, FakeHost::Get().mode);
    // The real allocator must be saved before the next line replaces it, or CountingAlloc would
    // call itself without end.
    g_allocCount = AllocCount{stParam.pfnMemAlloc, 0, 0};
    stParam.pfnMemAlloc = CountingAlloc;
    ASSERT_EQ(HttpApiRegSspFunc(&stParam), 0u);
    FakeHost::Get().RegisterCallbacks();
    // The message already uses part of its container, so the growth is measured against this
    // value.
    const uint32_t ulUsedBefore = HttpApiMmGetBufMemUsedSize(m_pstMsg->pstMemCp);

    uint32_t bFinish = 0, bChunk = 0;
    const uint32_t ulRet = HttpDecodeBody(m_pstCtx, m_pstMsg->pstMemCp, m_pstMsg, text.Get(),
                                          &m_aux, &m_hdlBody, &bFinish, nullptr, &bChunk);
    // Taken before the registration below can add to the counts.
    const AllocCount stCount = g_allocCount;
    // Put back before the result is checked: a failed ASSERT returns at once and would leave the
    // counting allocator in place for later tests.
    stParam.pfnMemAlloc = stCount.pfnReal;  // the host's own allocator again
    ASSERT_EQ(HttpApiRegSspFunc(&stParam), 0u);
    FakeHost::Get().RegisterCallbacks();

    ASSERT_EQ(ulRet, 0u);
    EXPECT_EQ(bFinish, 1u);
    EXPECT_EQ(HttpApiSmGetLenFromRefString(m_hdlBody), kChunks);
    EXPECT_LE(stCount.ullCalls, 4u);
    EXPECT_LE(stCount.ullBytes, 4u * s.size());
    EXPECT_LE(HttpApiMmGetBufMemUsedSize(m_pstMsg->pstMemCp) - ulUsedBefore, 2u * s.size());
}

}  // namespace
