// A run of plain Cookie values keeps the list and the cursor aside and writes them back once:
// an append that fails inside the run (the list limit, a page step the host refuses) must end
// as the general readers end (the function trace on): code, recorded position, what is left
// unread, logs and the values appended so far.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/dec_val_cookie.h"
#include "codec/value_test_util.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;

struct RunOutcome {
    uint32_t ret = 0;
    uint32_t errOffset = 0;
    uint32_t values = 0;  // appended to the record (read back on success only)
    size_t rest = 0;
    std::vector<std::string> logs;
    bool operator==(const RunOutcome &) const = default;
};

class CookieRun : public zortest::DecodeFixture {
protected:
    // The line decoded in a page memory of its own (pages of ulPage bytes), the host failing
    // its ulFailAt-th allocation from the decode on (0: none).
    RunOutcome Run(const std::string &text, uint32_t ulPage, uint64_t ulFailAt, bool bTraced) {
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
        o.ret = HttpDecodeHdrCookie(&m_stInfo, pstMsg, &pv);
        FakeHost::Get().FailAllocAt(0);
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        o.errOffset = m_stInfo.ulErrOffset;
        if (o.ret == 0) o.values = static_cast<const HttpHdrCookie *>(pv)->ulNoOfCookieValue;
        o.rest = Rest().size();
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        return o;
    }

    static std::string Line(int n) {
        std::string s = "$Version=1";
        for (int i = 0; i < n; ++i) s += "; c" + std::to_string(i) + "=v";
        return s + "\r\n";
    }
};

TEST_F(CookieRun, ListLimitInsideTheRunEndsAsTheReaders) {
    const std::string text = Line(static_cast<int>(kHttpCodecMaxItems) + 1);
    const RunOutcome plain = Run(text, 4096, 0, false);
    const RunOutcome general = Run(text, 4096, 0, true);
    EXPECT_NE(plain.ret, 0u);
    EXPECT_EQ(plain, general);
}

TEST_F(CookieRun, RefusedPageStepInsideTheRunEndsAsTheReaders) {
    const std::string text = Line(40);
    const RunOutcome whole = Run(text, 256, 0, false);
    ASSERT_EQ(whole.ret, 0u);
    ASSERT_EQ(whole.values, 40u);
    for (uint64_t n = 1; n <= 64; ++n) {
        const RunOutcome plain = Run(text, 256, n, false);
        const RunOutcome general = Run(text, 256, n, true);
        EXPECT_EQ(plain, general) << "host allocation " << n;
    }
}

}  // namespace
