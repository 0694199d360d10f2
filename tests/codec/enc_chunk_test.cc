// Chunk framing: data chunks, the last chunk, both in one string, refusals, the error record,
// and failures of the data buffer and of allocations that must leave nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "codec_tables.h"
#include "enc_chunk.h"
#include "zor_dbuf.h"
#include "support/fake_host.h"
#include "support/http_err.h"

namespace {

using zortest::FakeHost;

constexpr uint32_t kFile = 97;

class EncChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        ZorDbufTestReset();
    }
    void TearDown() override {
        ZorDbufTestReset();
        HttpApiSmReleaseRefString(&out);
        HttpApiSmReleaseRefString(&chunk);
    }

    void MakeChunk(const std::string &data) {
        ASSERT_EQ(HttpApiSmCreateRefString(nullptr, uint32_t(data.size()),
                                           reinterpret_cast<const uint8_t *>(data.data()), &chunk),
                  0u);
    }
    uint32_t Encode(HttpRefStrHdl h, uint32_t bLast) {
        return HttpEncodeChunkedBody(&memCp, ctx, h, bLast, &aux, &out);
    }
    std::string OutText() const {
        return out ? std::string(reinterpret_cast<const char *>(out->pucData), out->ulLength) : "";
    }

    HttpMemCp memCp{};  // must be given; nothing is taken from it
    uint32_t ctxWord = 0;
    HttpCodecContextData *ctx = reinterpret_cast<HttpCodecContextData *>(&ctxWord);  // only passed
    HttpEncodeAuxData aux{0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu};
    HttpRefStrHdl chunk = nullptr;
    HttpRefStrHdl out = nullptr;
};

const std::string kAlpha = "abcdefghijklmnopqrstuvwxyz";

TEST_F(EncChunkTest, Framing) {
    const struct {
        std::string data;  // empty: no chunk
        uint32_t bLast;
        std::string text;
    } cases[] = {
        {kAlpha, 0, "1a\r\n" + kAlpha + "\r\n"},
        {kAlpha, 1, "1a\r\n" + kAlpha + "\r\n0\r\n\r\n"},
        {kAlpha, 2, "1a\r\n" + kAlpha + "\r\n"},  // only 1 means last
        {"x", 1, "1\r\nx\r\n0\r\n\r\n"},
        {std::string(65536, 'z'), 0, "10000\r\n" + std::string(65536, 'z') + "\r\n"},
        {std::string("\r\n\0", 3), 0, std::string("3\r\n\r\n\0\r\n", 8)},  // data as it is
        {"", 0, "0\r\n\r\n"},
        {"", 1, "0\r\n\r\n"},
        {"", 7, "0\r\n\r\n"},
    };
    for (const auto &c : cases) {
        HttpApiSmReleaseRefString(&chunk);
        HttpApiSmReleaseRefString(&out);
        if (!c.data.empty()) MakeChunk(c.data);
        aux = {1, 2, 3};
        ASSERT_EQ(Encode(chunk, c.bLast), 0u);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->iRefCnt, 1);
        EXPECT_EQ(OutText(), c.text);
        // A success leaves three zeros in the record.
        EXPECT_EQ(aux.ulErrFileId, 0u);
        EXPECT_EQ(aux.ulErrLine, 0u);
        EXPECT_EQ(aux.enErrHdrType, 0u);
        if (chunk != nullptr) EXPECT_EQ(chunk->iRefCnt, 1);  // the chunk is only read
    }
}

TEST_F(EncChunkTest, EmptyChunkIsRefusedWithPosition) {
    MakeChunk("");
    out = reinterpret_cast<HttpRefStrHdl>(&ctxWord);  // cleared once the arguments are accepted
    const uint32_t code = Encode(chunk, 1);
    EXPECT_HTTP_ERR(code, 0x191, kFile);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(aux.ulErrFileId, kFile);
    EXPECT_EQ(aux.ulErrLine, HTTP_ERR_LINE(code));
    EXPECT_EQ(aux.enErrHdrType, 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(zortest::Fmt(
        "[HTTP] Get chunk from refstring failed. FUNC: HttpEncodeAndAppendChunkedBodyToDBuf ExtInfo: "
        "size = 0 chunk=%p",
        static_cast<void *>(nullptr))));
}

TEST_F(EncChunkTest, RefusedArgumentsTouchNothing) {
    int sentinel = 0;
    const HttpRefStrHdl marker = reinterpret_cast<HttpRefStrHdl>(&sentinel);
    const uint64_t allocs = FakeHost::Get().AllocCalls();
    const struct {
        bool memCp, ctx, aux, out;
    } cases[] = {{false, true, true, true}, {true, false, true, true}, {true, true, false, true},
                 {true, true, true, false}};
    for (const auto &c : cases) {
        HttpRefStrHdl res = marker;
        aux = {9, 9, 9};
        const uint32_t code = HttpEncodeChunkedBody(c.memCp ? &memCp : nullptr, c.ctx ? ctx : nullptr,
                                                    nullptr, 1, c.aux ? &aux : nullptr,
                                                    c.out ? &res : nullptr);
        EXPECT_HTTP_ERR(code, 0x191, kFile);
        EXPECT_EQ(res, marker);
        EXPECT_EQ(aux.ulErrFileId, 9u);
        EXPECT_EQ(aux.ulErrLine, 9u);
        EXPECT_EQ(aux.enErrHdrType, 9u);
    }
    EXPECT_EQ(FakeHost::Get().AllocCalls(), allocs);  // no buffer was made
}

TEST_F(EncChunkTest, FailedBufferCreationLeavesTheRecord) {
    ZorDbufTestFailAt(ZOR_DBUF_OP_CREATE, 1);
    const uint32_t code = Encode(nullptr, 1);
    EXPECT_HTTP_ERR(code, 0x198, kFile);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(aux.ulErrFileId, 0xAAAAAAAAu);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Create DBUF failed. FUNC: HttpEncodeChunkedBody ExtInfo: Ret = 0x5"));
}

// Every append and the get fail in turn: each run gives no string, a recorded position, and
// leaves nothing allocated (the fake host checks the ledger after the test).
TEST_F(EncChunkTest, EveryBufferFailureReleasesEverything) {
    MakeChunk(kAlpha);
    const uint32_t expectedKinds[] = {0x1AE, 0x1AC, 0x1AB, 0x1AC, 0x1AE, 0x1AC};
    uint32_t n = 1;
    for (;; ++n) {
        ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, n);
        aux = {};
        const uint32_t code = Encode(chunk, 1);
        ZorDbufTestReset();
        if (code == 0) break;
        ASSERT_LE(n, std::size(expectedKinds));
        EXPECT_HTTP_ERR(code, expectedKinds[n - 1], kFile);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(aux.ulErrFileId, kFile);
        EXPECT_EQ(aux.ulErrLine, HTTP_ERR_LINE(code));
    }
    EXPECT_EQ(n, std::size(expectedKinds) + 1);
    HttpApiSmReleaseRefString(&out);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CORE), 0u);  // every buffer deleted

    ZorDbufTestFailAt(ZOR_DBUF_OP_GET, 1);
    const uint32_t code = Encode(chunk, 0);
    EXPECT_HTTP_ERR(code, 0x191, kFile);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(aux.ulErrFileId, kFile);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CORE), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Get Dbuf data when failed. FUNC: HttpEncodeChunkedBodyWithDBuf ExtInfo: ulLen=0 "
        "pucTmp=(nil), ulRet=0x5"));
}

TEST_F(EncChunkTest, AllocationFailures) {
    MakeChunk(kAlpha);
    zortest::AllocFailureSweep([&] { return Encode(chunk, 1); },
                               [&] { HttpApiSmReleaseRefString(&out); });
    // The failed result string is reported with its own kind, and the buffer is deleted.
    FakeHost::Get().FailAllocAt(3);  // 1, 2: the buffer and its storage, 3: the result
    const uint32_t code = Encode(chunk, 1);
    FakeHost::Get().FailAllocAt(0);
    EXPECT_HTTP_ERR(code, 0x19F, kFile);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CORE), 0u);
}

}  // namespace
