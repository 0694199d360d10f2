// Plain cookie values and attributes take their blocks from the current page after one room
// check for all of them; where the page cannot hold them the value goes the step-by-step way
// and its blocks straddle the page step there. With the page step at every place of a long
// line (pages of many sizes), the traced run (the general readers) and the plain run must end
// alike: record, code, what is left unread, logs, the used figure and the pages taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/dec_val_cookie.h"
#include "codec/value_test_util.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;

// The defaulted comparison takes in every field, so a field added here is compared between the two
// runs without further code.
struct PageOutcome {
    uint32_t ret = 0;
    std::string record;
    size_t rest = 0;
    uint32_t used = 0;
    size_t pages = 0;
    std::vector<std::string> logs;
    bool operator==(const PageOutcome &) const = default;
};

// The flag must match the reader that filled pv, since it alone picks the type pv is cast to. Each
// cookie ends in "|", so values cannot run together across two cookies and still compare equal.
std::string RenderCookies(bool bCookie, const void *pv) {
    std::string s;
    if (bCookie) {
        const auto *p = static_cast<const HttpHdrCookie *>(pv);
        for (uint32_t i = 0; i < p->ulNoOfCookieValue; ++i)
            s += zortest::RenderNameValue(p->ppstCookieValue[i]->stNameValue) + "|";
        return s;
    }
    const auto *p = static_cast<const HttpSetCookie *>(pv);
    for (uint32_t i = 0; i < p->ulNoOfCookie; ++i) {
        const HttpCookie &c = *p->ppstCookieList[i];
        s += zortest::RenderNameValue(c.stNameValue);
        for (uint32_t j = 0; j < c.ulNoOfCookieAv; ++j) {
            const HttpCookieAv &av = *c.ppstCookieAv[j];
            s += ";" + std::to_string(av.enCookieAv);
            // The text value is read from the union only for kinds from COMMENT to PATH, a test
            // that rests on the order of the enum. Other kinds leave just their number in the
            // string.
            if (av.enCookieAv >= HTTP_COOKIE_AV_COMMENT && av.enCookieAv <= HTTP_COOKIE_AV_PATH)
                s += "=" + zortest::RenderValue(av.unCookieAv.stValue);
        }
        s += "|";
    }
    return s;
}

class CookiePages : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit stAll = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
        ASSERT_EQ(HttpCodecCtxInit(&stAll, &m_pstCtx), 0u);
        HttpUpdateDecodeInfoParams(m_pstCtx, nullptr, &m_stInfo);
    }
    void TearDown() override { HttpCodecCtxDeInit(&m_pstCtx); }

    // Each run gets its own memory with pages of ulPage bytes, so one run's blocks cannot shift
    // where the next run meets a page step.
    PageOutcome Run(bool bCookie, const std::string &text, uint32_t ulPage, bool bTraced) {
        HttpCodecGrowScope scope;
        HttpMemCp *pstMem = nullptr;
        EXPECT_EQ(HttpMmInnerCreateBufMem(ulPage, ulPage, 0, &pstMem), 0u);
        m_stInfo.pstMemCp = pstMem;
        // The message points into this copy, so it has to stay alive and unchanged until the run
        // is over.
        std::string copy = text;
        const HttpSmString stText{static_cast<uint32_t>(copy.size()),
                                  reinterpret_cast<uint8_t *>(copy.data())};
        ZorAbnfMsg stMsg;
        EXPECT_EQ(HttpDecodeInitAbnfMsg(&m_stInfo, pstMem, &stText, &stMsg), 0u);
        // Clearing after the set-up keeps its logs out of the comparison.
        FakeHost::Get().logs.clear();
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        void *pv = nullptr;
        PageOutcome o;
        o.ret = bCookie ? HttpDecodeHdrCookie(&m_stInfo, &stMsg, &pv)
                        : HttpDecodeHdrSetCookie(&m_stInfo, &stMsg, &pv);
        // The switch is global: left on, it would turn the next plain run into a traced one.
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        // The record is rendered before its memory is released, and only on success, as pv may
        // still be null after a failure.
        if (o.ret == 0) o.record = RenderCookies(bCookie, pv);
        // What is left is kept as a byte count because the two runs read different copies, whose
        // addresses differ.
        o.rest = static_cast<size_t>(stMsg.pucEnd - stMsg.pucCursor);
        o.used = HttpApiMmGetBufMemUsedSize(pstMem);
        o.pages = FakeHost::Get().LiveCount();
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        (void)HttpMmInnerReleaseBufMem(0, &pstMem);
        return o;
    }

    HttpCodecContextData *m_pstCtx = nullptr;
    HttpDecodeInfo m_stInfo{};
};

TEST_F(CookiePages, PageStepsInsidePlainItemsLeaveTheSameOutcome) {
    std::string cookie = "$Version=1";
    std::string setCookie;
    // Lengths cycle at different rates to vary the block sizes: i = 5 gives six 'w' and a bare "/"
    // path, i = 12 gives thirteen 'v', and i = 13 is back to one.
    for (int i = 0; i < 24; ++i) {
        const std::string n = std::to_string(i);
        cookie += "; c" + n + "=" + std::string(static_cast<size_t>(1 + i % 13), 'v');
        setCookie += (i == 0 ? "" : ", ") + ("s" + n) + "=" + std::string(static_cast<size_t>(1 + i % 7), 'w') +
                     "; Path=/" + std::string(static_cast<size_t>(i % 5), 'p') + "; Domain=d" + n +
                     ".org; Max-Age=" + n + "; Secure; comment=x" + n;
    }
    const struct {
        bool bCookie;
        std::string text;
    } lines[] = {{true, cookie}, {true, cookie + "\r\nNext: 1\r\n"}, {false, setCookie},
                 {false, setCookie + "\r\n"}};
    for (const auto &l : lines) {
        // Steps of 8 from 256 to 768 give 65 page sizes for each line.
        for (uint32_t ulPage = 256; ulPage <= 768; ulPage += 8) {
            const PageOutcome plain = Run(l.bCookie, l.text, ulPage, false);
            const PageOutcome general = Run(l.bCookie, l.text, ulPage, true);
            // Without this check, two runs failing in the same way would pass as equal.
            ASSERT_EQ(plain.ret, 0u) << ulPage;
            ASSERT_EQ(plain, general) << "page " << ulPage << ": " << l.text;
        }
    }
}

}  // namespace
