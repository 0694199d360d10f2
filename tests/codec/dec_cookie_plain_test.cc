// Cookie, Set-Cookie and Set-Cookie2 lines of plain name=value pairs and attributes take a
// one-pass read while the function trace is off; with the trace on the general readers decode
// them. Both ways must give the same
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

enum class Hdr { Cookie, SetCookie, SetCookie2 };

class CookiePlain : public zortest::DecodeFixture {
protected:
    HttpCodecGrowScope m_scope;

    Outcome Run(Hdr hdr, const std::string &text, bool bTraced) {
        FakeHost::Get().logs.clear();
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        m_stInfo.ulErrOffset = 0;
        void *pv = nullptr;
        Outcome o;
        o.ret = hdr == Hdr::Cookie      ? HttpDecodeHdrCookie(&m_stInfo, Scan(text), &pv)
                : hdr == Hdr::SetCookie ? HttpDecodeHdrSetCookie(&m_stInfo, Scan(text), &pv)
                                        : HttpDecodeHdrSetCookie2(&m_stInfo, Scan(text), &pv);
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        o.errOffset = m_stInfo.ulErrOffset;
        if (o.ret == 0) o.record = Render(hdr == Hdr::Cookie, pv);
        o.rest = Rest();
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        return o;
    }
};

struct Line {
    Hdr hdr;
    const char *text;
};

// Where the plain read stops and hands over: the end of the text, a line end (folding or
// not), a parameter, a ',' or blanks before the separator, quotes, a '$' name, errors.
const Line kLines[] = {
    {Hdr::Cookie, "$Version=1; a=b; cc=dd; e=f"},
    {Hdr::Cookie, "$Version=1; a=b; cc=dd; e=f\r\nNext: x\r\n"},
    {Hdr::Cookie, "$Version=1; a=b; cc=dd;\r\n e=f\r\n"},
    {Hdr::Cookie, "$Version=1; a=b; cc=dd\r\n e=f\r\n"},
    {Hdr::Cookie, "$Version=1; a=b;cc=dd;\t\te=f; g=h; $Path=/p; i=j"},
    {Hdr::Cookie, "$Version=1; a=b, c=d; e = f ; g=\"h\"; k=l"},
    {Hdr::Cookie, "$Version=1; a=b; c=d; $Domain=.x; e=f;"},
    {Hdr::Cookie, "$Version=1; a=b; c=d; "},
    {Hdr::Cookie, "$Version=1; a=b; $c=d"},
    {Hdr::Cookie, "$Version=1; a=b; c=; d=e"},
    {Hdr::Cookie, "$Version=1; a=b; c=d; =e"},
    {Hdr::Cookie, "$Version=1; a=b; c=d; e"},
    {Hdr::SetCookie, "a=b; Path=/; Domain=x.org; Max-Age=1; Secure"},
    {Hdr::SetCookie, "a=b; Path=/; Domain=x.org;  Max-Age=1;\tSecure\r\n"},
    {Hdr::SetCookie, "a=b; Path=/;\r\n Domain=x.org; Secure, c=d; Path=/q"},
    {Hdr::SetCookie, "a=b; Path=/; HttpOnly"},
    {Hdr::SetCookie, "a=b; Path = /x; Domain =x.org ;Max-Age= 1 , c=d"},
    {Hdr::SetCookie2, "a=b; Version=1; Port=\"80\"; Discard; Path=/; Domain=x.org\r\n"},
    {Hdr::SetCookie2, "a=b; Path=/;\tMax-Age=1;\r\n\tSecure"},
};

TEST_F(CookiePlain, SameOutcomeAsTheGeneralReaders) {
    for (const Line &l : kLines) {
        const Outcome plain = Run(l.hdr, l.text, false);
        const Outcome general = Run(l.hdr, l.text, true);
        EXPECT_EQ(plain, general) << l.text << "\n plain: " << plain.record << " rest=" << plain.rest
                                  << "\n general: " << general.record << " rest=" << general.rest;
    }
}

// Every allocation may fail: the same step fails the same way in both.
TEST_F(CookiePlain, SameFailureAtEveryAllocation) {
    const Line lines[] = {
        {Hdr::Cookie, "$Version=1; a=b; cc=dd; e=f; g=h; i=j"},
        {Hdr::Cookie, "$Version=1; a=b; cc=dd; e=f\r\n"},
        {Hdr::SetCookie, "a=b; Path=/; Domain=x.org; Max-Age=1; Secure"},
        {Hdr::SetCookie2, "a=b; Path=/; Domain=x.org; Discard, c=d; Port"},
    };
    for (const Line &l : lines) {
        zortest::FailingMemCp fail(m_pstMem);
        m_stInfo.pstMemCp = &fail.stCp;
        (void)Run(l.hdr, l.text, false);
        const uint64_t n = fail.ulCalls;
        ASSERT_GT(n, 5u) << l.text;
        for (uint64_t i = 1; i <= n; ++i) {
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            const Outcome plain = Run(l.hdr, l.text, false);
            fail.ulCalls = 0;
            const Outcome general = Run(l.hdr, l.text, true);
            EXPECT_NE(plain.ret, 0u) << l.text << " #" << i;
            EXPECT_EQ(plain, general) << l.text << " #" << i;
        }
        m_stInfo.pstMemCp = m_pstMem;
    }
}

}  // namespace
