// Decode state and error record, and the decode entry points: argument checks, the message head
// pipeline with its body span and error record, header blocks alone and request-URIs alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/codec_tables.h"
#include "codec/decode_state.h"
#include "dsm/dsm_internal.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"

namespace {

using zortest::FakeHost;

// The set-error-position step records the file number of the code it expands in.
constexpr uint32_t kFileNo = 77;

const HttpHdrBit kAllTypes = {{0xFFFFFFFFu, 0x000001FFu}};

// ---- decode state ----

TEST(DecodeState, FilledFromContextAndMessage) {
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
    EXPECT_EQ(info.stNeedDecodeHdrBit.aulHdrBit[1], 2u);
    EXPECT_EQ(info.stDecHdrInStrFormatBit.aulHdrBit[0], 3u);
    // The result fields are the call's own.
    HttpDecodeInfo zero{};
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
    std::memset(&aux, 0xEE, sizeof aux);
    HttpDecodeRecordErr(&info, &aux);
    const HttpDecodeAuxData want = {{{1, 2}}, {{3, 4}}, {{5, 6}}, 81, 123, 45};
    EXPECT_EQ(std::memcmp(&aux, &want, sizeof aux), 0);
}

class DecodeScanner : public ::testing::Test {
protected:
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
    std::memset(&scan, 0x5A, sizeof scan);
    ASSERT_EQ(HttpDecodeInitAbnfMsg(&info, nullptr, &st, &scan), 0u);
    EXPECT_EQ(ZorAbnfLeft(&scan), text.size());
    EXPECT_EQ(ZorAbnfPos(&scan), 0u);

    ZorAbnfSetRead(&scan, info.ulCharsetId, HTTP_MASK_TOKEN);
    ZorAbnfStr run{};
    ASSERT_EQ(ZorAbnfGetStr(&scan, &run), 0u);  // "GET"
    HTTP_DEC_SET_ERR_POS(&info, &scan);
    EXPECT_EQ(info.ulErrFileId, kFileNo);
    EXPECT_EQ(info.ulErrOffset, 3u);
    const uint32_t firstLine = info.ulErrLine;
    ASSERT_EQ(ZorAbnfExpectChr(&scan, ' ', ZOR_ABNF_EXACT), 0u);
    ASSERT_EQ(ZorAbnfExpectChr(&scan, '/', ZOR_ABNF_EXACT), 0u);
    HTTP_DEC_SET_ERR_POS(&info, &scan);  // each write replaces the last
    EXPECT_EQ(info.ulErrOffset, 5u) << "from the first byte of the text, not from the mark";
    EXPECT_NE(info.ulErrLine, firstLine);

    HttpSmString empty = {0, nullptr};
    EXPECT_EQ(HttpDecodeInitAbnfMsg(&info, nullptr, &empty, &scan), 0u);
    EXPECT_EQ(ZorAbnfLeft(&scan), 0u);
}

TEST_F(DecodeScanner, InitRefusal) {
    HttpSmString st = {1, reinterpret_cast<uint8_t *>(const_cast<char *>("x"))};
    HttpDecodeInfo info{};
    EXPECT_HTTP_ERR(HttpDecodeInitAbnfMsg(&info, nullptr, &st, nullptr), 409u, 81u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Init abnf msg failed. FUNC: HttpDecodeInitAbnfMsg ExtInfo: pstAbnfMsg="));
}

}  // namespace
