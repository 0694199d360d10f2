// Shared pieces of the value-decoder tests: a fixture with a codec context, a page memory and a
// scanner over one text, a memory control that fails its n-th allocation, and compact text
// renderings of decoded records so that case tables can compare one string per record.
#ifndef ZORTEST_CODEC_VALUE_TEST_UTIL_H
#define ZORTEST_CODEC_VALUE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// token as written, a quoted-string between quotes, an absent value as "".
inline std::string RenderValue(const HttpValue &v) {
    if (v.pstrValue == nullptr) return "";
    if (v.enValueType == HTTP_VALUE_TYPE_QUOTED_STRING) return "\"" + Str(v.pstrValue) + "\"";
    return Str(v.pstrValue);
}
// name, or name=value.
inline std::string RenderNameValue(const HttpNameValue &nv) {
    std::string s = Str(nv.pstrName);
    if (nv.stValue.pstrValue != nullptr) s += "=" + RenderValue(nv.stValue);
    return s;
}
// ";p" for every parameter.
inline std::string RenderParams(uint32_t n, HttpNameValue *const *pp) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += ";" + RenderNameValue(*pp[i]);
    return s;
}
inline std::string RenderAcceptParam(const HttpAcceptParam *p) {
    if (p == nullptr) return "<null>";
    return "q=" + Str(p->pstQvalue) + RenderParams(p->ulNoOfAcceptExt, p->ppstAcceptExt);
}
// Names joined by ",".
inline std::string RenderFieldNames(const HttpFieldNameList &l) {
    std::string s;
    for (uint32_t i = 0; i < l.ulNoOfFieldName; ++i) s += (i ? "," : "") + Str(l.ppstFieldName[i]);
    return s;
}
inline std::string RenderExpectation(const HttpExpectation *e) {
    if (e == nullptr) return "<null>";
    if (e->enExpectType == HTTP_EXPECT_100_CONTINUE) return "100-continue";
    if (e->pstExpectExt == nullptr) return "<no ext>";
    return RenderNameValue(e->pstExpectExt->stNameValue) +
           RenderParams(e->pstExpectExt->ulNoOfParameter, e->pstExpectExt->ppstParameter);
}
inline std::string RenderDate(const HttpDate &d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u w%u", d.usYear, d.ucMonth, d.ucDay,
                  d.ucHour, d.ucMinute, d.ucSecond, d.ucWeekDay);
    return buf;
}
// code agent "text" [date]
inline std::string RenderWarning(const HttpWarningValue *w) {
    if (w == nullptr) return "<null>";
    std::string s = std::to_string(w->enWarnCode) + " " + Str(w->stWarnAgent) + " \"" +
                    Str(w->pstrWarnText) + "\"";
    if (w->pstWarnDate != nullptr) s += " [" + RenderDate(*w->pstWarnDate) + "]";
    return s;
}
inline std::string RenderTransCoding(const HttpTransCoding *t) {
    if (t == nullptr) return "<null>";
    if (t->enTransCodingType == HTTP_TRANS_CODING_CHUNKED) return "chunked";
    return Str(t->pstrExtEncodingAttr) + RenderParams(t->ulNoOfParameter, t->ppstParameter);
}
inline std::string RenderProduct(const HttpProduct *p) {
    if (p == nullptr) return "<null>";
    std::string s = Str(p->pstrProductName);
    if (p->pstrProductVersion != nullptr) s += "/" + Str(p->pstrProductVersion);
    return s;
}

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
