// Decode state and error record, and the decode entry points: argument checks, the message head
// pipeline with its body span and error record, header blocks alone and request-URIs alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "decode_state.h"
#include "dsm_internal.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"

namespace {

using zortest::FakeHost;

// The set-error-position step records the file number of the code it expands in.
constexpr uint32_t kFileNo = 77;

// 32 bits in the first word and 9 in the second, which are types 1 to 41 in the counting that
// HasBit uses.
const HttpHdrBit kAllTypes = {{0xFFFFFFFFu, 0x000001FFu}};

// ---- decode state ----

TEST(DecodeState, FilledFromContextAndMessage) {
    // Every value set here is different, so a field copied to the wrong place shows up in the
    // checks below.
    HttpCodecContextData ctx{};
    ctx.stNeedDecodeHdrBit = HttpHdrBit{{1, 2}};
    ctx.stDecHdrInStrFormatBit = HttpHdrBit{{3, 4}};
    ctx.bEncUndecodedHdr = 1;
    ctx.ulMaxBodySizeAllocLimit = 9;
    ctx.ulTknMgrId = 11;
    ctx.ulHdrTknMgrId = 12;
    ctx.ulCharsetId = 13;
    HttpMemCp mem{};
    HttpMsg msg{};
    msg.pstMemCp = &mem;
    HttpDecodeInfo info{};
    HttpUpdateDecodeInfoParams(&ctx, &msg, &info);
    EXPECT_EQ(info.ulTknMgrId, 11u);
    EXPECT_EQ(info.ulHdrTknMgrId, 12u);
    EXPECT_EQ(info.ulCharsetId, 13u);
    EXPECT_EQ(info.pstMemCp, &mem);
    EXPECT_EQ(info.pstHttpMsg, &msg);
    // One word of each set is enough to tell them apart, as the four words hold 1, 2, 3 and 4.
    EXPECT_EQ(info.stNeedDecodeHdrBit.aulHdrBit[1], 2u);
    EXPECT_EQ(info.stDecHdrInStrFormatBit.aulHdrBit[0], 3u);
    // The result fields are the call's own.
    HttpDecodeInfo zero{};
    // Compares the whole stretch from stHdrBit to the end of ulErrOffset with zeros, which shows
    // that the fill left it alone. The range rests on the order of the fields: one added between
    // the two is covered, one moved out is not.
    EXPECT_EQ(std::memcmp(&info.stHdrBit, &zero.stHdrBit,
                          offsetof(HttpDecodeInfo, ulErrOffset) + sizeof(uint32_t) -
                              offsetof(HttpDecodeInfo, stHdrBit)),
              0);

    // Without a message the memory control is the caller's to set.
    HttpDecodeInfo uri{};
    HttpUpdateDecodeInfoParams(&ctx, nullptr, &uri);
    EXPECT_EQ(uri.pstMemCp, nullptr);
    EXPECT_EQ(uri.pstHttpMsg, nullptr);
    EXPECT_EQ(uri.ulCharsetId, 13u);
}

// stHdrBit gets a value of its own that must not turn up in the record, while the other three sets
// and the position must arrive in the right places.
TEST(DecodeState, RecordCopiesResultSetsAndPositionOnly) {
    HttpDecodeInfo info{};
    info.stHdrBit = HttpHdrBit{{0xAA, 0xAA}};
    info.stUndecodedHdrBit = HttpHdrBit{{1, 2}};
    info.stBadValueHdrBit = HttpHdrBit{{3, 4}};
    info.stRepeatedSingleHdrBit = HttpHdrBit{{5, 6}};
    info.ulErrFileId = 81;
    info.ulErrLine = 123;
    info.ulErrOffset = 45;
    HttpDecodeAuxData aux;
    // The filler makes a field that was not written differ from the expected record, which an
    // all-zero start could hide.
    std::memset(&aux, 0xEE, sizeof aux);
    HttpDecodeRecordErr(&info, &aux);
    const HttpDecodeAuxData want = {{{1, 2}}, {{3, 4}}, {{5, 6}}, 81, 123, 45};
    EXPECT_EQ(std::memcmp(&aux, &want, sizeof aux), 0);
}

class DecodeScanner : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running with a null context.
    void SetUp() override { ASSERT_EQ(HttpCodecCtxInit(&kAllTypes, &m_ctx), 0u); }
    void TearDown() override { HttpCodecCtxDeInit(&m_ctx); }
    HttpCodecContextData *m_ctx = nullptr;
};

TEST_F(DecodeScanner, InitSetsUpReadingAndPositionsCountFromTheFirstByte) {
    const std::string text = "GET /a HTTP/1.1\r\n";
    HttpSmString st = {static_cast<uint32_t>(text.size()),
                       reinterpret_cast<uint8_t *>(const_cast<char *>(text.data()))};
    HttpDecodeInfo info{};
    HttpUpdateDecodeInfoParams(m_ctx, nullptr, &info);
    ZorAbnfMsg scan;
    // Junk in the scanner shows that the init sets what reading needs and does not lean on a
    // cleared structure.
    std::memset(&scan, 0x5A, sizeof scan);
    ASSERT_EQ(HttpDecodeInitAbnfMsg(&info, nullptr, &st, &scan), 0u);
    EXPECT_EQ(ZorAbnfLeft(&scan), text.size());
    EXPECT_EQ(ZorAbnfPos(&scan), 0u);

    // Reading needs a character set and a mask of accepted characters. With the token mask the run
    // ends at the space, so the cursor stands 3 bytes in after "GET".
    ZorAbnfSetRead(&scan, info.ulCharsetId, HTTP_MASK_TOKEN);
    ZorAbnfStr run{};
    ASSERT_EQ(ZorAbnfGetStr(&scan, &run), 0u);  // "GET"
    HTTP_DEC_SET_ERR_POS(&info, &scan);
    EXPECT_EQ(info.ulErrFileId, kFileNo);
    EXPECT_EQ(info.ulErrOffset, 3u);
    // Kept to compare with the second expansion of the macro below. The two have to stay on
    // different source lines, or the recorded lines would be equal.
    const uint32_t firstLine = info.ulErrLine;
    ASSERT_EQ(ZorAbnfExpectChr(&scan, ' ', ZOR_ABNF_EXACT), 0u);
    ASSERT_EQ(ZorAbnfExpectChr(&scan, '/', ZOR_ABNF_EXACT), 0u);
    HTTP_DEC_SET_ERR_POS(&info, &scan);  // each write replaces the last
    // Three bytes of "GET", the space and the slash make 5.
    EXPECT_EQ(info.ulErrOffset, 5u) << "from the first byte of the text, not from the mark";
    EXPECT_NE(info.ulErrLine, firstLine);

    // Zero length with a null pointer is a valid text here: the init succeeds and leaves nothing
    // to read.
    HttpSmString empty = {0, nullptr};
    EXPECT_EQ(HttpDecodeInitAbnfMsg(&info, nullptr, &empty, &scan), 0u);
    EXPECT_EQ(ZorAbnfLeft(&scan), 0u);
}

TEST_F(DecodeScanner, InitRefusal) {
    HttpSmString st = {1, reinterpret_cast<uint8_t *>(const_cast<char *>("x"))};
    HttpDecodeInfo info{};
    // The missing scanner is reported as kind 409 from file 81. The log is matched up to the
    // equals sign, so the value printed after it is left open.
    EXPECT_HTTP_ERR(HttpDecodeInitAbnfMsg(&info, nullptr, &st, nullptr), 409u, 81u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Init abnf msg failed. FUNC: HttpDecodeInitAbnfMsg ExtInfo: pstAbnfMsg="));
}

// ---- entry points ----

constexpr uint32_t kApiFile = 90;
// Argument errors of the message head carry this number even when the call comes through
// HttpApiDecodeMsg, because HttpDecodeMsg makes the check. Header blocks and request-URIs are
// checked in their own entry points and carry kApiFile.
constexpr uint32_t kMsgFile = 81;

// Types count from 1, so type 33 is bit 0 of the second word: (33 - 1) / 32 is 1 and (33 - 1) % 32
// is 0. Type 0 must not be passed, as the subtraction would wrap and index far outside the set.
uint32_t Bit(uint32_t type) { return 1u << ((type - 1) % 32); }
bool HasBit(const HttpHdrBit &b, uint32_t type) {
    return (b.aulHdrBit[(type - 1) / 32] & Bit(type)) != 0;
}

// A codec context over the message model, a message, and texts in exactly sized blocks.
class DecodeApi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &kAllTypes, &m_ctx), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
        // Fills the record with a pattern that AuxUntouched looks for later.
        std::memset(&m_aux, 0xEE, sizeof m_aux);
    }
    // The message is released first, while the texts and the context it was decoded with still
    // exist.
    void TearDown() override {
        HttpApiDsmReleaseMsgRef(&m_msg);
        for (RefString *r : m_refs) {
            delete[] r->pucData;
            delete r;
        }
        HttpApiCodecCtxDeInit(&m_ctx);
    }
    // A ref string as the core hands it over, its bytes in a block of exactly their size.
    RefString *Ref(const std::string &text) {
        // An empty text still gets a block of one byte, so the argument checks meet a valid
        // pointer with length 0. For other texts there is no spare byte and no terminator, so a
        // read past the end leaves the block, where a memory checker can see it.
        auto *bytes = new uint8_t[text.size() == 0 ? 1 : text.size()];
        std::memcpy(bytes, text.data(), text.size());
        // The fixture owns the record and its bytes until TearDown, so tests must not free either.
        m_refs.push_back(new RefString{static_cast<uint32_t>(text.size()), bytes, 1, nullptr});
        return m_refs.back();
    }
    // Points into a block owned by the fixture, so the span stays valid until the end of the test.
    HttpSmString Span(const std::string &text) {
        RefString *r = Ref(text);
        return HttpSmString{r->ulLength, r->pucData};
    }
    // True while the whole record still has the bytes from SetUp. The pattern is not put back
    // between calls, so one check after a series of calls covers them all.
    bool AuxUntouched() const {
        HttpDecodeAuxData pattern;
        std::memset(&pattern, 0xEE, sizeof pattern);
        return std::memcmp(&m_aux, &pattern, sizeof pattern) == 0;
    }
    HttpCodecContextData *m_ctx = nullptr;
    HttpMsg *m_msg = nullptr;
    HttpDecodeAuxData m_aux;
    std::vector<RefString *> m_refs;
};

// The head must include its empty line, because its length is taken as the offset where the body
// should start.
struct BodySpanCase {
    const char *name;
    const char *head;
    const char *body;
};
class DecodeMsgBody : public DecodeApi, public ::testing::WithParamInterface<BodySpanCase> {};

// The body span points at the first byte after the empty line, into the caller's text.
TEST_P(DecodeMsgBody, SpanIsTheTextAfterTheEmptyLine) {
    const BodySpanCase &c = GetParam();
    RefString *ref = Ref(std::string(c.head) + c.body);
    // A false length and pointer, so that a span left unwritten cannot pass, above all in the case
    // without a body.
    HttpSmString body = {7, reinterpret_cast<uint8_t *>(1)};
    ASSERT_EQ(HttpApiDecodeMsg(m_ctx, ref, 0, m_msg, &body, &m_aux), 0u);
    const size_t bodyLen = std::strlen(c.body);
    EXPECT_EQ(body.ulLength, bodyLen);
    // An empty body is reported as a null pointer, not as a pointer to the end of the text.
    if (bodyLen == 0) {
        EXPECT_EQ(body.pucData, nullptr);
    } else {
        // In the NoHeaders case the head is 19 bytes long, so the body starts at offset 19. It is
        // itself a line end of 2 bytes, which must be handed over and not taken as part of the
        // head.
        EXPECT_EQ(body.pucData, ref->pucData + std::strlen(c.head));
    }
    EXPECT_EQ(m_msg->bRequest, 0u);
    EXPECT_EQ(m_msg->unStartLine.stStatusLine.ulHttpStatusCode, 200u);
    // Success overwrites the filler with zeros, so a caller can read the record after a good
    // decode too.
    const HttpDecodeAuxData zero = {};
    EXPECT_EQ(std::memcmp(&m_aux, &zero, sizeof zero), 0) << "nothing recorded";
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeMsgBody,
    ::testing::Values(BodySpanCase{"TenBytes", "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: 2\r\n\r\n", "0123456789"},
                      BodySpanCase{"NoBody", "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: 2\r\n\r\n", ""},
                      BodySpanCase{"NoHeaders", "HTTP/1.1 200 OK\r\n\r\n", "\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Calls the inner decoder, which also returns the header span that HttpApiDecodeMsg does not hand
// out.
TEST_F(DecodeApi, HeaderSpanIsTheHeaderLinesWithoutTheEmptyLine) {
    const std::string head = "GET /x HTTP/1.1\r\nX-A: 1\r\nX-B: 2\r\n\r\n";
    RefString *ref = Ref(head + "abc");
    HttpSmString hdr{};
    HttpSmString body{};
    ASSERT_EQ(HttpDecodeMsg(m_ctx, ref, m_msg, 1, &m_aux, &hdr, &body), 0u);
    ASSERT_NE(hdr.pucData, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(hdr.pucData), hdr.ulLength), "X-A: 1\r\nX-B: 2\r\n");
    // The 2 bytes between the spans are the empty line. Here the start line takes 17 bytes and the
    // headers 16, so the body begins at offset 35.
    EXPECT_EQ(hdr.pucData + hdr.ulLength + 2, body.pucData);
    EXPECT_EQ(body.ulLength, 3u);
    EXPECT_EQ(m_msg->bRequest, 1u);
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 2);
}

// The framework fails such a head (no position of its own); the record still gets the sets.
TEST_F(DecodeApi, HeadWithoutEmptyLineFailsAndWritesTheRecord) {
    // Has to be set before the decode: with no type to be decoded, the Age line lands in the
    // undecoded set, which gives the record something to show.
    m_ctx->stNeedDecodeHdrBit = HttpHdrBit{{0, 0}};  // every known header kept raw
    const std::string text = "HTTP/1.1 200 OK\r\nAge: 1\r\n";
    HttpSmString body{};
    const uint32_t ret = HttpApiDecodeMsg(m_ctx, Ref(text), 0, m_msg, &body, &m_aux);
    // The code holds more than its kind, so the macro takes the kind out before comparing.
    EXPECT_EQ(HTTP_ERR_KIND(ret), 434u);
    EXPECT_TRUE(HasBit(m_aux.stUndecodedHdrBit, HTTP_HDR_TYPE_AGE));
    // Joining both words with OR gives zero only if neither has a bit set.
    EXPECT_EQ(m_aux.stBadValueHdrBit.aulHdrBit[0] | m_aux.stBadValueHdrBit.aulHdrBit[1], 0u);
    EXPECT_EQ(m_aux.ulErrFileId | m_aux.ulErrLine | m_aux.ulErrOffset, 0u);
    EXPECT_EQ(body.ulLength, 0u);
}

// A value that does not parse is flagged and skipped; the record keeps where its decoder
// failed (the shared placeholder of a type without its own decoder records nothing).
TEST_F(DecodeApi, BadValueIsFlaggedWithItsPosition) {
    const std::string before = "HTTP/1.1 200 OK\r\nX-A: 1\r\n";
    const std::string bad = "Content-Range: abc\r\n";
    const std::string text = before + bad + "X-B: 2\r\n\r\n";
    HttpSmString body{};
    // A bad value does not fail the message; the caller learns of it from the two sets and the
    // recorded position.
    ASSERT_EQ(HttpApiDecodeMsg(m_ctx, Ref(text), 0, m_msg, &body, &m_aux), 0u);
    EXPECT_TRUE(HasBit(m_msg->stHeader.stBadValueHdrBit, HTTP_HDR_TYPE_CONTENT_RANGE));
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_CONTENT_RANGE));
    EXPECT_FALSE(HasBit(m_msg->stHeader.stHdrBit, HTTP_HDR_TYPE_CONTENT_RANGE));
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 2) << "the line after it was decoded";
    // The expected position depends on the decoder that the table holds for this type, so the test
    // fits either entry.
    if (HttpCodecGetHdrTknRow(HTTP_HDR_TYPE_CONTENT_RANGE)->pfnDecode == HttpDecodeHdrPlaceholder) {
        EXPECT_EQ(m_aux.ulErrFileId | m_aux.ulErrLine | m_aux.ulErrOffset, 0u);
    } else {
        EXPECT_NE(m_aux.ulErrFileId, 0u);
        EXPECT_GE(m_aux.ulErrOffset, before.size());
        EXPECT_LE(m_aux.ulErrOffset, before.size() + bad.size()) << "inside the bad line";
    }
}

TEST_F(DecodeApi, MessageHeadArgumentChecksLeaveTheRecordUntouched) {
    HttpSmString body{};
    RefString *ok = Ref("HTTP/1.1 200 OK\r\n\r\n");
    RefString *empty = Ref("");
    // Lives on the stack and is not in m_refs, so TearDown does not try to delete it. Its length
    // says 5 bytes while the pointer is null, which has to be refused as well.
    RefString noData = {5, nullptr, 1, nullptr};
    // A message without a memory control, as pstMemCp is null: it is refused before decoding, like
    // a null message.
    HttpMsg noMem{};
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(m_ctx, empty, 0, m_msg, &body, &m_aux), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid parameter. FUNC: HttpDecodeMsg ExtInfo:pstHttpTxtMsg->pucData="));
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(m_ctx, &noData, 0, m_msg, &body, &m_aux), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(nullptr, ok, 0, m_msg, &body, &m_aux), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(m_ctx, nullptr, 0, m_msg, &body, &m_aux), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(m_ctx, ok, 0, nullptr, &body, &m_aux), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(m_ctx, ok, 0, &noMem, &body, &m_aux), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(m_ctx, ok, 0, m_msg, nullptr, &m_aux), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_HTTP_ERR(HttpApiDecodeMsg(m_ctx, ok, 0, m_msg, &body, nullptr), HTTP_KIND_INVALID_PARAM, kMsgFile);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid parameter. FUNC: HttpDecodeMsg ExtInfo:pCodecContextData="));
    // One check at the end covers the eight refused calls, as a write by an earlier one would
    // still show.
    EXPECT_TRUE(AuxUntouched());
}

// ---- header block alone ----

TEST_F(DecodeApi, HeaderBlockAddsToWhatTheMessageHolds) {
    // Puts a header into the message beforehand, so the test can tell adding to the header sets
    // from replacing them.
    ASSERT_NE(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_HOST, m_msg), nullptr);
    // "abc" is not a number, so the Age line is flagged as bad while the extension header before
    // it is kept.
    const HttpSmString text = Span("X-A: 1\r\nAge: abc\r\n");
    ASSERT_EQ(HttpApiDecodeHeader(m_ctx, &text, &kAllTypes, nullptr, m_msg, &m_aux), 0u);
    EXPECT_TRUE(HasBit(m_msg->stHeader.stHdrBit, HTTP_HDR_TYPE_HOST)) << "kept, not overwritten";
    EXPECT_TRUE(HasBit(m_msg->stHeader.stBadValueHdrBit, HTTP_HDR_TYPE_AGE));
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_AGE));
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 1);
}

// The context was made with every type to be decoded, so keeping Age raw shows that the set passed
// in the call takes precedence.
TEST_F(DecodeApi, HeaderBlockUsesTheCallersNeedDecodeSet) {
    const HttpHdrBit none = {{0, 0}};
    const HttpSmString text = Span("Age: abc\r\nX-A: 1\r\n");
    ASSERT_EQ(HttpApiDecodeHeader(m_ctx, &text, &none, nullptr, m_msg, &m_aux), 0u);
    EXPECT_TRUE(HasBit(m_msg->stHeader.stUndecodedHdrBit, HTTP_HDR_TYPE_AGE)) << "kept raw";
    // The value would not parse, so a missing bad-value bit shows that no decoder was run on it.
    EXPECT_FALSE(HasBit(m_msg->stHeader.stBadValueHdrBit, HTTP_HDR_TYPE_AGE));
    EXPECT_TRUE(HasBit(m_aux.stUndecodedHdrBit, HTTP_HDR_TYPE_AGE));
}

// A header block ends with the line end of its last header. The extra empty line is left over
// after the headers and makes the call fail with kind 440.
TEST_F(DecodeApi, HeaderBlockFollowedByTheEmptyLineFails) {
    const HttpSmString text = Span("X-A: 1\r\nX-B: 2\r\n\r\n");
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, &text, &kAllTypes, nullptr, m_msg, &m_aux), 440u, kApiFile);
    // This failure comes after the argument checks, so the record is written, unlike in the test
    // below.
    EXPECT_FALSE(AuxUntouched());
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid token  after header(s). FUNC: HttpDecodeHeaderHandlingTask ExtInfo:Ret=0x"));
}

TEST_F(DecodeApi, HeaderBlockArgumentChecksLeaveTheRecordUntouched) {
    const HttpSmString text = Span("X-A: 1\r\n");
    // The opposite of noData: a valid pointer with length 0. Either one alone is enough for a
    // refusal.
    const HttpSmString empty = {0, text.pucData};
    const HttpSmString noData = {3, nullptr};
    HttpMsg noMem{};
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, &empty, &kAllTypes, nullptr, m_msg, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, &noData, &kAllTypes, nullptr, m_msg, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid parameter. FUNC: HttpApiDecodeHeader ExtInfo:pstHeaderStr->pucData="));
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(nullptr, &text, &kAllTypes, nullptr, m_msg, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, nullptr, &kAllTypes, nullptr, m_msg, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, &text, nullptr, nullptr, m_msg, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, &text, &kAllTypes, nullptr, nullptr, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, &text, &kAllTypes, nullptr, &noMem, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeHeader(m_ctx, &text, &kAllTypes, nullptr, m_msg, nullptr), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_TRUE(AuxUntouched());
    // The refused calls must not have added the good X-A line to the message either.
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 0);
}

// Many lines of one list keep the message's memory a small multiple of the text: item arrays
// grow by doubling during a decode, not one slot at a time.
TEST_F(DecodeApi, ManyHeaderLinesKeepMemoryLinear) {
    std::string text;
    for (int i = 0; i < 1999; ++i) text += "X-" + std::to_string(i) + ": v\r\n";
    const HttpSmString span = Span(text);
    // Taken before the decode, so that what the message already used does not count against the
    // limit.
    const uint32_t usedBefore = HttpApiMmGetBufMemUsedSize(m_msg->pstMemCp);
    ASSERT_EQ(HttpApiDecodeHeader(m_ctx, &span, &kAllTypes, nullptr, m_msg, &m_aux), 0u);
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 1999);
    const uint32_t used = HttpApiMmGetBufMemUsedSize(m_msg->pstMemCp) - usedBefore;
    // The text is 20879 bytes, so the limit is 334064. If the array were copied into a new block
    // for each line and the old ones stayed in use, it would take about two million slots and go
    // far past that.
    EXPECT_LT(used, 16 * text.size()) << used << " bytes for " << text.size() << " bytes of text";
}

// ---- request-URI alone ----

class DecodeReqUri : public DecodeApi {
protected:
    void SetUp() override {
        DecodeApi::SetUp();
        // The URI gets a memory of its own, apart from the message's. Its parts are read after the
        // call, so this memory has to last until TearDown.
        ASSERT_EQ(HttpApiMmUsrCreateBufMem(512, 512, &m_mem), 0u);
        // Junk in the result, so that a part missing from the text reads as null only if the
        // decoder cleared the record.
        std::memset(&m_uri, 0x5A, sizeof m_uri);
    }
    void TearDown() override {
        EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&m_mem), 0u);
        DecodeApi::TearDown();
    }
    HttpMemCp *m_mem = nullptr;
    HttpUri m_uri;
};

TEST_F(DecodeReqUri, AbsPathWithQueryLeavesTheRecordUntouched) {
    const HttpSmString text = Span("/a/b?x=1");
    ASSERT_EQ(HttpApiDecodeReqUri(m_ctx, m_mem, &text, &m_uri, &m_aux), 0u);
    EXPECT_EQ(m_uri.enUriType, static_cast<uint32_t>(HTTP_URI_TYPE_ABS_PATH));
    ASSERT_NE(m_uri.pstPath, nullptr);
    ASSERT_NE(m_uri.pstQuery, nullptr);
    // The query is kept without its question mark.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(m_uri.pstQuery->pucData), m_uri.pstQuery->ulLength), "x=1");
    EXPECT_EQ(m_uri.pstHostPort, nullptr) << "the record was cleared first";
    // Unlike a message head, which writes zeros to the record on success, a decoded request-URI
    // does not write to it at all.
    EXPECT_TRUE(AuxUntouched());
}

// The path is read up to the space, and the byte left over makes the call fail: the text must be
// used up to its end.
TEST_F(DecodeReqUri, TextLeftAfterTheUriFailsAndWritesTheRecord) {
    const HttpSmString text = Span("/a/b ");
    // This code comes back without a file number, so it is compared directly and not through
    // EXPECT_HTTP_ERR. The log shows the same value in hex, 0x19a.
    EXPECT_EQ(HttpApiDecodeReqUri(m_ctx, m_mem, &text, &m_uri, &m_aux), 410u) << "the bare value";
    EXPECT_FALSE(AuxUntouched());
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Decode Request URI failed. FUNC: HttpApiDecodeReqUri ExtInfo: Ret = 0x19a"));
}

TEST_F(DecodeReqUri, ArgumentChecksLeaveTheRecordUntouched) {
    const HttpSmString text = Span("/");
    const HttpSmString empty = {0, text.pucData};
    EXPECT_HTTP_ERR(HttpApiDecodeReqUri(m_ctx, m_mem, &empty, &m_uri, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    // Matched in two pieces, because the pointer value printed between them changes from run to
    // run.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter. FUNC: HttpApiDecodeReqUri ExtInfo:pstHttpURI->pucData=") &&
        FakeHost::Get().LogContains("pstHttpURI->ulLength=0"));
    EXPECT_HTTP_ERR(HttpApiDecodeReqUri(nullptr, m_mem, &text, &m_uri, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeReqUri(m_ctx, nullptr, &text, &m_uri, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeReqUri(m_ctx, m_mem, nullptr, &m_uri, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeReqUri(m_ctx, m_mem, &text, nullptr, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeReqUri(m_ctx, m_mem, &text, &m_uri, nullptr), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_TRUE(AuxUntouched());
}

// ---- bodies ----

TEST_F(DecodeApi, BodyEntryChecksEveryArgument) {
    // The text and the other arguments are valid, so each call below has exactly one null, and the
    // refusal can come from nothing else.
    const HttpSmString text = Span("abc");
    HttpRefStrHdl entity = nullptr;
    uint32_t finished = 0;
    uint32_t chunked = 0;
    HttpMemCp *mem = m_msg->pstMemCp;
    EXPECT_HTTP_ERR(HttpApiDecodeBody(nullptr, mem, &text, m_msg, &entity, &finished, &chunked, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeBody(m_ctx, nullptr, &text, m_msg, &entity, &finished, &chunked, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeBody(m_ctx, mem, nullptr, m_msg, &entity, &finished, &chunked, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeBody(m_ctx, mem, &text, nullptr, &entity, &finished, &chunked, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeBody(m_ctx, mem, &text, m_msg, nullptr, &finished, &chunked, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeBody(m_ctx, mem, &text, m_msg, &entity, nullptr, &chunked, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeBody(m_ctx, mem, &text, m_msg, &entity, &finished, nullptr, &m_aux), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_HTTP_ERR(HttpApiDecodeBody(m_ctx, mem, &text, m_msg, &entity, &finished, &chunked, nullptr), HTTP_KIND_INVALID_PARAM, kApiFile);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid parameter. FUNC: HttpApiDecodeBody ExtInfo:pCodecContextData="));
    // None of the refused calls may leave a handle behind, as the test would then have to release
    // it.
    EXPECT_EQ(entity, nullptr);
}

// The exported forms hand their arguments on in the body decoders' order.
TEST_F(DecodeApi, BodyEntriesReachTheBodyDecoders) {
    const HttpSmString plain = Span("abc");
    HttpRefStrHdl entity = nullptr;
    // Start values that are not a result, so the zero expected in chunked must have been written
    // by the call.
    uint32_t finished = 7;
    uint32_t chunked = 7;
    ASSERT_EQ(HttpApiDecodeBody(m_ctx, m_msg->pstMemCp, &plain, m_msg, &entity, &finished, &chunked, &m_aux), 0u);
    EXPECT_EQ(chunked, 0u);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(HttpApiSmGetLenFromRefString(entity), 3u);
    // The handle is released before the next decode stores another in the same variable, or the
    // first body would be lost.
    HttpApiReleaseBodyRef(&entity);

    // One chunk of 3 bytes, the closing chunk of size 0, then a trailer line and the empty line
    // that ends the body.
    const HttpSmString chunks = Span("3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n");
    finished = 0;
    ASSERT_EQ(HttpApiDecodeChunkBody(m_ctx, m_msg->pstMemCp, &chunks, &m_msg->stHeader, &entity, &finished, &m_aux), 0u);
    EXPECT_EQ(finished, 1u);
    ASSERT_NE(entity, nullptr);
    // The length is given as 3, so the comparison does not need a terminator after the body bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(HttpApiSmGetDataFromRefString(entity)), 3), "abc");
    // The header block passed in was empty before, so the single extension header is the trailer
    // line.
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 1) << "the trailer";
    HttpApiReleaseBodyRef(&entity);
    // The error carries file 89, not kApiFile: the null context is refused by the chunk decoder
    // itself, which shows that the exported form passes it on.
    EXPECT_HTTP_ERR(HttpApiDecodeChunkBody(nullptr, m_msg->pstMemCp, &chunks, &m_msg->stHeader, &entity, &finished, &m_aux),
                    HTTP_KIND_INVALID_PARAM, 89u);
}

}  // namespace
