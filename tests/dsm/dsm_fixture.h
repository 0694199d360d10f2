// Fixture and builders for the message model tests: the model initialised with 512/512 pages,
// and small helpers that build start lines, URIs and strings in a message's own memory.
#ifndef ZORTEST_DSM_FIXTURE_H
#define ZORTEST_DSM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dsm_internal.h"
#include "ssp.h"
#include "support/fake_host.h"

namespace zortest::dsm {

class DsmTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(HttpDsmInit(512, 512), 0u); }
    void TearDown() override {
        while (g_httpDsmInfo.ulInitCount > 0) HttpDsmDeInit();
    }
};

// A string whose bytes are a test-owned text (built sources are never freed by the stack).
inline HttpSmString Text(const char *pcText) {
    return HttpSmString{static_cast<uint32_t>(std::strlen(pcText)),
                        reinterpret_cast<uint8_t *>(const_cast<char *>(pcText))};
}

inline std::string Str(const HttpSmString *pstStr) {
    if (pstStr == nullptr) return "<null>";
    return std::string(reinterpret_cast<const char *>(pstStr->pucData), pstStr->ulLength);
}

// A string allocated from a memory control (so that a message can own it).
inline HttpSmString *NewStr(HttpMemCp *pstMemCp, const char *pcText) {
    HttpSmString *pstStr = nullptr;
    EXPECT_EQ(HttpApiSmCreateString(pstMemCp, reinterpret_cast<const uint8_t *>(pcText),
                                    static_cast<uint32_t>(std::strlen(pcText)), &pstStr),
              0u);
    return pstStr;
}

inline bool HasBit(const HttpHdrBit &stBits, uint32_t enHdrType) {
    return HttpDsmGetHdrBitVal(enHdrType, &stBits) == 1;
}

inline bool CanCopy(uint32_t enHdrType) {
    return g_httpDsmInfo.astHdrInfo[enHdrType].pfHttpCopyHdr != nullptr &&
           g_httpDsmInfo.astHdrInfo[enHdrType].ulHdrSize != 0;
}
#define SKIP_UNLESS_COPYABLE(t) \
    if (!::zortest::dsm::CanCopy(t)) GTEST_SKIP() << "no copy operation linked for type " << (t)

inline void ExpectErr(uint32_t ulRet, uint32_t ulKind, uint32_t ulFile) {
    EXPECT_EQ(HTTP_ERR_KIND(ulRet), ulKind) << std::hex << ulRet;
    EXPECT_EQ(HTTP_ERR_FILE(ulRet), ulFile) << std::hex << ulRet;
}

// Owns one message reference for the length of a test.
class MsgRef {
public:
    MsgRef() = default;
    explicit MsgRef(HttpMsg *pstMsg) : m_msg(pstMsg) {}
    ~MsgRef() {
        if (m_msg != nullptr) HttpApiDsmReleaseMsgRef(&m_msg);
    }
    MsgRef(const MsgRef &) = delete;
    MsgRef &operator=(const MsgRef &) = delete;
    HttpMsg *get() const { return m_msg; }
    HttpMsg **out() { return &m_msg; }
    HttpMsg *operator->() const { return m_msg; }

private:
    HttpMsg *m_msg = nullptr;
};

// A page memory of the test's own, released with the holder.
class PageMemUser {
public:
    PageMemUser() { EXPECT_EQ(HttpApiMmUsrCreateBufMem(512, 512, &m_mem), 0u); }
    ~PageMemUser() { HttpApiMmUsrReleaseBufMem(&m_mem); }
    HttpMemCp *get() const { return m_mem; }

private:
    HttpMemCp *m_mem = nullptr;
};

inline HttpMsg *NewMsg() {
    HttpMsg *pstMsg = nullptr;
    EXPECT_EQ(HttpApiDsmCreateMsg(&pstMsg), 0u);
    return pstMsg;
}

}  // namespace zortest::dsm

#endif
