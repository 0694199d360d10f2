// Cookie and Set-Cookie lines of plain name=value pairs take a one-pass read while the function
// trace is off; with the trace on the general readers decode them. Both ways must give the same
// results: record, code, recorded position, what is left unread, the logs, and, when an
// allocation fails, the same failure at every step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/dec_val_cookie.h"
#include "codec/value_test_util.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;
using zortest::RenderNameValue;
using zortest::RenderValue;

struct Outcome {
    uint32_t ret = 0;
    uint32_t errOffset = 0;
    std::string record;
    std::string rest;
    std::vector<std::string> logs;
    bool operator==(const Outcome &) const = default;
};

// Every name-value, parameter and attribute of the record in order, each value as rendered.
std::string Render(bool bCookie, const void *pv) {
    std::string s;
    const auto add = [&s](const char *tag, const HttpValue *v) {
        if (v != nullptr) s += tag + RenderValue(*v);
    };
    if (bCookie) {
        const auto *p = static_cast<const HttpHdrCookie *>(pv);
        add("v=", p->stCookieVersion.pstValue);
        for (uint32_t i = 0; i < p->ulNoOfCookieValue; ++i) {
            const HttpCookieValue &v = *p->ppstCookieValue[i];
            s += " | " + RenderNameValue(v.stNameValue);
            add(";$Path=", v.pstPathValue);
            add(";$Domain=", v.pstDominValue);
        }
        return s;
    }
    const auto *p = static_cast<const HttpSetCookie *>(pv);
    for (uint32_t i = 0; i < p->ulNoOfCookie; ++i) {
        const HttpCookie &c = *p->ppstCookieList[i];
        s += " | " + RenderNameValue(c.stNameValue);
        for (uint32_t j = 0; j < c.ulNoOfCookieAv; ++j) {
            const HttpCookieAv &av = *c.ppstCookieAv[j];
            s += ";" + std::to_string(av.enCookieAv);
            const bool bValue =
                av.enCookieAv >= HTTP_COOKIE_AV_COMMENT && av.enCookieAv <= HTTP_COOKIE_AV_PATH;
            add("=", bValue ? &av.unCookieAv.stValue : nullptr);
        }
    }
    return s;
}

class CookiePlain : public zortest::DecodeFixture {
protected:
    HttpCodecGrowScope m_scope;

    Outcome Run(bool bCookie, const std::string &text, bool bTraced) {
        FakeHost::Get().logs.clear();
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        m_stInfo.ulErrOffset = 0;
        void *pv = nullptr;
        Outcome o;
        o.ret = bCookie ? HttpDecodeHdrCookie(&m_stInfo, Scan(text), &pv)
                        : HttpDecodeHdrSetCookie(&m_stInfo, Scan(text), &pv);
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        o.errOffset = m_stInfo.ulErrOffset;
        if (o.ret == 0) o.record = Render(bCookie, pv);
        o.rest = Rest();
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        return o;
    }
};

struct Line {
    bool bCookie;
    const char *text;
};

// Where the plain read stops and hands over: the end of the text, a line end (folding or
// not), a parameter, a ',' or blanks before the separator, quotes, a '$' name, errors.
const Line kLines[] = {
    {true, "$Version=1; a=b; cc=dd; e=f"},
    {true, "$Version=1; a=b; cc=dd; e=f\r\nNext: x\r\n"},
    {true, "$Version=1; a=b; cc=dd;\r\n e=f\r\n"},
    {true, "$Version=1; a=b; cc=dd\r\n e=f\r\n"},
    {true, "$Version=1; a=b;cc=dd;\t\te=f; g=h; $Path=/p; i=j"},
    {true, "$Version=1; a=b, c=d; e = f ; g=\"h\"; k=l"},
    {true, "$Version=1; a=b; c=d; $Domain=.x; e=f;"},
    {true, "$Version=1; a=b; c=d; "},
    {true, "$Version=1; a=b; $c=d"},
    {true, "$Version=1; a=b; c=; d=e"},
    {true, "$Version=1; a=b; c=d; =e"},
    {true, "$Version=1; a=b; c=d; e"},
    {false, "a=b; Path=/; Domain=x.org; Max-Age=1; Secure"},
    {false, "a=b; Path=/; Domain=x.org;  Max-Age=1;\tSecure\r\n"},
    {false, "a=b; Path=/;\r\n Domain=x.org; Secure, c=d; Path=/q"},
    {false, "a=b; Path=/; HttpOnly"},
};

TEST_F(CookiePlain, SameOutcomeAsTheGeneralReaders) {
    for (const Line &l : kLines) {
        const Outcome plain = Run(l.bCookie, l.text, false);
        const Outcome general = Run(l.bCookie, l.text, true);
        EXPECT_EQ(plain, general) << l.text << "\n plain: " << plain.record << " rest=" << plain.rest
                                  << "\n general: " << general.record << " rest=" << general.rest;
    }
}

// Every allocation may fail: the same step fails the same way in both.
TEST_F(CookiePlain, SameFailureAtEveryAllocation) {
    const Line lines[] = {
        {true, "$Version=1; a=b; cc=dd; e=f; g=h; i=j"},
        {true, "$Version=1; a=b; cc=dd; e=f\r\n"},
        {false, "a=b; Path=/; Domain=x.org; Max-Age=1; Secure"},
    };
    for (const Line &l : lines) {
        zortest::FailingMemCp fail(m_pstMem);
        m_stInfo.pstMemCp = &fail.stCp;
        (void)Run(l.bCookie, l.text, false);
        const uint64_t n = fail.ulCalls;
        ASSERT_GT(n, 5u) << l.text;
        for (uint64_t i = 1; i <= n; ++i) {
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            const Outcome plain = Run(l.bCookie, l.text, false);
            fail.ulCalls = 0;
            const Outcome general = Run(l.bCookie, l.text, true);
            EXPECT_NE(plain.ret, 0u) << l.text << " #" << i;
            EXPECT_EQ(plain, general) << l.text << " #" << i;
        }
        m_stInfo.pstMemCp = m_pstMem;
    }
}

}  // namespace
