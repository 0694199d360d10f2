// Shared pieces of the value-decoder tests: a fixture with a codec context, a page memory and a
// scanner over one text, and a memory control that fails its n-th allocation. Case tables
// compare records as the codec tool prints them (fuzz/support/msg_print.h).
#ifndef ZORTEST_CODEC_VALUE_TEST_UTIL_H
#define ZORTEST_CODEC_VALUE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codec_ctx.h"
#include "decode_state.h"
#include "ssp.h"
#include "support/fake_host.h"
#include "zorhttp/dsm.h"

namespace zortest {

inline std::string Str(const HttpSmString *s) {
    if (s == nullptr) return "<null>";
    if (s->ulLength == 0) return "";
    return std::string(reinterpret_cast<const char *>(s->pucData), s->ulLength);
}
inline std::string Str(const HttpSmString &s) { return Str(&s); }

// A memory control over a page memory that fails its n-th allocation (1 = the next one).
struct FailingMemCp {
    HttpMemCp stCp;  // first: the decoders see this
    HttpMemCp *pstInner;
    uint64_t ulCalls;
    uint64_t ulFailAt;

    explicit FailingMemCp(HttpMemCp *inner) : stCp{this, &Alloc, &Free}, pstInner(inner), ulCalls(0), ulFailAt(0) {}
    static void *Alloc(HttpMemCp *cp, uint32_t size) {
        auto *self = static_cast<FailingMemCp *>(cp->pvCtx);
        if (++self->ulCalls == self->ulFailAt) return nullptr;
        return self->pstInner->pfnAlloc(self->pstInner, size);
    }
    static void Free(void *p) { HttpMmBufMemFree(p); }
};

// A codec context, a page memory and one scanner message over a text kept by the fixture.
class DecodeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit stAll = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
        ASSERT_EQ(HttpCodecCtxInit(&stAll, &m_pstCtx), 0u);
        ASSERT_EQ(HttpMmInnerCreateBufMem(512, 512, 0, &m_pstMem), 0u);
        HttpUpdateDecodeInfoParams(m_pstCtx, nullptr, &m_stInfo);
        m_stInfo.pstMemCp = m_pstMem;
    }
    void TearDown() override {
        if (m_pstMem != nullptr) (void)HttpMmInnerReleaseBufMem(0, &m_pstMem);
        HttpCodecCtxDeInit(&m_pstCtx);
    }
    // Points the scanner at a copy of the text (held until the next call).
    ZorAbnfMsg *Scan(const std::string &text) {
        m_text = text;
        const HttpSmString stText{static_cast<uint32_t>(m_text.size()),
                                  reinterpret_cast<uint8_t *>(m_text.data())};
        EXPECT_EQ(HttpDecodeInitAbnfMsg(&m_stInfo, m_pstMem, &stText, &m_stMsg), 0u);
        return &m_stMsg;
    }
    // What the scanner has not read yet.
    std::string Rest() const {
        return std::string(reinterpret_cast<const char *>(m_stMsg.pucCursor),
                           static_cast<size_t>(m_stMsg.pucEnd - m_stMsg.pucCursor));
    }
    // Host bytes held by page memories (pages are allocated under the memory module id).
    static uint64_t PageBytes() { return FakeHost::Get().LiveBytes(HTTP_MID_MEM); }

    HttpCodecContextData *m_pstCtx = nullptr;
    HttpMemCp *m_pstMem = nullptr;
    HttpDecodeInfo m_stInfo{};
    ZorAbnfMsg m_stMsg{};
    std::string m_text;
};

}  // namespace zortest

#endif
