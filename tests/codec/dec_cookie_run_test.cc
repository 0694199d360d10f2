// A run of plain Cookie values, or of plain Set-Cookie attributes, keeps the list and the
// cursor aside and writes them back once: an append that fails inside the run (the list limit,
// a page step the host refuses) must end as the general readers end (the function trace on):
// code, recorded position, what is left unread, logs and the items appended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/codec_tables.h"
#include "codec/dec_val_cookie.h"
#include "codec/value_test_util.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;

struct RunOutcome {
    uint32_t ret = 0;  // kind and file number of the code (its line may differ)
    uint32_t errOffset = 0;
    uint32_t items = 0;  // values, or attributes of the first cookie (read back on success only)
    size_t rest = 0;
    std::vector<std::string> logs;
    bool operator==(const RunOutcome &) const = default;
};

class CookieRun : public zortest::DecodeFixture {
protected:
    // The line decoded in a page memory of its own (pages of ulPage bytes), the host failing
    // its ulFailAt-th allocation from the decode on (0: none).
    RunOutcome Run(bool bCookie, const std::string &text, uint32_t ulPage, uint64_t ulFailAt,
                   bool bTraced) {
        HttpCodecGrowScope scope;
        (void)HttpMmInnerReleaseBufMem(0, &m_pstMem);
        EXPECT_EQ(HttpMmInnerCreateBufMem(ulPage, ulPage, 0, &m_pstMem), 0u);
        m_stInfo.pstMemCp = m_pstMem;
        m_stInfo.ulErrOffset = 0;
        ZorAbnfMsg *pstMsg = Scan(text);
        FakeHost::Get().logs.clear();
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        FakeHost::Get().FailAllocAt(ulFailAt);
        void *pv = nullptr;
        RunOutcome o;
        o.ret = bCookie ? HttpDecodeHdrCookie(&m_stInfo, pstMsg, &pv)
                        : HttpDecodeHdrSetCookie(&m_stInfo, pstMsg, &pv);
        FakeHost::Get().FailAllocAt(0);
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        o.ret = HTTP_ERR_KIND(o.ret) | (HTTP_ERR_FILE(o.ret) << 16);
        o.errOffset = m_stInfo.ulErrOffset;
        if (o.ret == 0) {
            o.items = bCookie ? static_cast<const HttpHdrCookie *>(pv)->ulNoOfCookieValue
                              : static_cast<const HttpSetCookie *>(pv)->ppstCookieList[0]->ulNoOfCookieAv;
        }
        o.rest = Rest().size();
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        return o;
    }

    // The Cookie line after its header name, read as in a message: the scanner holds the class
    // words of the header name's read (the one-pass reads ask for them), memory pstMem.
    RunOutcome RunAfterName(const std::string &line, HttpMemCp *pstMem, bool bTraced) {
        m_stInfo.pstMemCp = pstMem;
        m_stInfo.ulErrOffset = 0;
        ZorAbnfMsg *pstMsg = Scan("Cookie:" + line);
        ZorAbnfSetRead(pstMsg, m_stInfo.ulCharsetId, HTTP_MASK_TOKEN);
        ZorAbnfStr stName{nullptr, 0};
        EXPECT_EQ(ZorAbnfGetStr(pstMsg, &stName), 0u);
        EXPECT_EQ(ZorAbnfTryExactChr(pstMsg, ':'), 0u);
        FakeHost::Get().logs.clear();
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        void *pv = nullptr;
        RunOutcome o;
        o.ret = HttpDecodeHdrCookie(&m_stInfo, pstMsg, &pv);
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        o.ret = HTTP_ERR_KIND(o.ret) | (HTTP_ERR_FILE(o.ret) << 16);
        o.errOffset = m_stInfo.ulErrOffset;
        if (o.ret == 0) o.items = static_cast<const HttpHdrCookie *>(pv)->ulNoOfCookieValue;
        o.rest = Rest().size();
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        m_stInfo.pstMemCp = m_pstMem;
        return o;
    }

    // A Cookie line of n values, or a Set-Cookie line of one cookie with n attributes.
    static std::string Line(bool bCookie, int n) {
        std::string s = bCookie ? "$Version=1" : "a=b";
        for (int i = 0; i < n; ++i)
            s += bCookie ? "; c" + std::to_string(i) + "=v" : (i % 2 == 0 ? "; Path=/p" : "; Secure");
        return s + "\r\n";
    }
};

TEST_F(CookieRun, ListLimitInsideTheRunEndsAsTheReaders) {
    for (const bool bCookie : {true, false}) {
        const std::string text = Line(bCookie, static_cast<int>(kHttpCodecMaxItems) + 1);
        const RunOutcome plain = Run(bCookie, text, 4096, 0, false);
        const RunOutcome general = Run(bCookie, text, 4096, 0, true);
        EXPECT_NE(plain.ret, 0u);
        EXPECT_EQ(plain, general) << bCookie;
    }
}

TEST_F(CookieRun, RefusedPageStepInsideTheRunEndsAsTheReaders) {
    for (const bool bCookie : {true, false}) {
        const std::string text = Line(bCookie, 40);
        const RunOutcome whole = Run(bCookie, text, 256, 0, false);
        ASSERT_EQ(whole.ret, 0u);
        ASSERT_EQ(whole.items, 40u);
        for (uint64_t n = 1; n <= 64; ++n) {
            const RunOutcome plain = Run(bCookie, text, 256, n, false);
            const RunOutcome general = Run(bCookie, text, 256, n, true);
            EXPECT_EQ(plain, general) << bCookie << " host allocation " << n;
        }
    }
}

// "$Version=1" is read in one pass where the scanner holds the class words: its record or its
// string may fail as every later allocation may, and each must end as the readers end.
TEST_F(CookieRun, VersionAfterTheNameFailsAsTheReaders) {
    for (const char *line : {"$Version=1; a=b; c=d\r\n", "$Version=1 ; a=b", "$Version=\"1\"; a=b"}) {
        zortest::FailingMemCp fail(m_pstMem);
        const RunOutcome whole = RunAfterName(line, &fail.stCp, false);
        EXPECT_EQ(whole, RunAfterName(line, &fail.stCp, true)) << line;
        const uint64_t n = fail.ulCalls / 2;
        ASSERT_GT(n, 3u) << line;
        for (uint64_t i = 1; i <= n; ++i) {
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            const RunOutcome plain = RunAfterName(line, &fail.stCp, false);
            fail.ulCalls = 0;
            const RunOutcome general = RunAfterName(line, &fail.stCp, true);
            EXPECT_NE(plain.ret, 0u) << line << " #" << i;
            EXPECT_EQ(plain, general) << line << " #" << i;
        }
    }
}

}  // namespace
