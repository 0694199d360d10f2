// Accept, Accept-Charset, Content-Type (with its parameters), User-Agent, Upgrade,
// Transfer-Encoding and Connection items of the usual forms take a one-pass read while the function trace is
// off; with the trace on the general readers decode them. Both ways must give the same results:
// record, code, recorded position, the scanner's position and read settings, the logs, and,
// where a page step is due at any block of an item and the host refuses the page, the same
// failure.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/dec_val_general.h"
#include "codec/dec_val_media.h"
#include "codec/value_test_util.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;
using zortest::Str;

// Picks both the reader in Decode and the renderer in Render. A new value needs a case in both:
// the results after the switches (1 and "?") would be the same with and without the trace, and so
// compare equal.
enum class Hdr { Accept, AcceptCharset, ContentType, UserAgent, Upgrade, TransferEncoding, Connection };

// The result of one decode in a form that can be compared. It holds text and offsets but no
// pointers, because the two runs of a pair build their records in separately created memory.
struct Outcome {
    uint32_t ret = 0;
    uint32_t errOffset = 0;
    // Stays empty when the decode failed, so a failed run is compared by code, position, scanner
    // and logs.
    std::string record;
    std::string scanner;  // mark, cursor, line end, escape and read settings
    std::vector<std::string> logs;
    // The defaulted comparison takes in a new field by itself; PrintTo has to be extended by hand
    // to show it.
    bool operator==(const Outcome &) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Outcome.
void PrintTo(const Outcome &o, std::ostream *os) {
    *os << "ret=" << o.ret << " err@" << o.errOffset << " [" << o.record << "] scanner " << o.scanner;
    for (const auto &l : o.logs) *os << "\n  log " << l;
}

std::string RenderMediaType(const HttpMediaType *t) {
    return Str(t->pstrMediaType) + "/" + Str(t->pstrSubMediaType) +
           zortest::RenderParams(t->ulNoOfParameter, t->ppstParameter);
}

// Renders n items with " | " between them: "a" and "b" give "a | b". With n of 0 the array is not
// read, so it may be null then.
template <typename T, typename R>
std::string Join(uint32_t n, T *const *items, R render) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += (i ? " | " : "") + render(items[i]);
    return s;
}

// The cast follows hdr alone, so pv must be the record that Decode made for the same value. Run
// calls this after a successful decode and not otherwise.
std::string Render(Hdr hdr, const void *pv) {
    switch (hdr) {
        case Hdr::Accept: {
            const auto *a = static_cast<const HttpAccept *>(pv);
            return Join(a->ulNoOfAcceptVal, a->ppstAcceptVal, [](const HttpMediaRange *r) {
                // The two flags lead the text, so ranges whose names render alike still differ
                // when a flag does.
                std::string s = std::to_string(r->bAllMediaType) + std::to_string(r->bAllSubMediaType) +
                                Str(r->pstrMediaType) + "/" + Str(r->pstrSubMediaType) +
                                zortest::RenderParams(r->ulNoOfParameter, r->ppstParameter);
                if (r->pstAcptParam != nullptr) s += " " + zortest::RenderAcceptParam(r->pstAcptParam);
                return s;
            });
        }
        case Hdr::AcceptCharset: {
            const auto *a = static_cast<const HttpAcceptCharset *>(pv);
            return Join(a->ulNoOfCharset, a->ppstAcptChrsetLst, [](const HttpCharset *c) {
                return std::to_string(c->enCharsetType) + Str(c->pstrCharset) +
                       (c->pstQvalue != nullptr ? ";q=" + Str(c->pstQvalue) : "");
            });
        }
        case Hdr::ContentType:
            return RenderMediaType(static_cast<const HttpMediaType *>(pv));
        case Hdr::UserAgent: {
            const auto *u = static_cast<const HttpUserAgentHdr *>(pv);
            // The type field tells which union member may be read. The prefix "c" or "p" keeps a
            // comment from comparing equal to a product with the same text.
            return Join(u->ulNoOfUserAgentVal, u->ppstUserAgentVal, [](const HttpUserAgentVal *v) {
                return v->enUserAgentValType == HTTP_USER_AGENT_COMMENT
                           ? "c" + Str(v->uUserAgentVal.pstComment)
                           : "p" + zortest::RenderProduct(v->uUserAgentVal.pstProduct);
            });
        }
        case Hdr::Upgrade: {
            const auto *u = static_cast<const HttpUpgradeHdr *>(pv);
            return Join(u->ulNoOfUpgradeVal, u->ppstUpgradeVal,
                        [](const HttpUpgradeVal *v) { return zortest::RenderProduct(v->pstProduct); });
        }
        case Hdr::TransferEncoding: {
            const auto *t = static_cast<const HttpTransferEncodingHdr *>(pv);
            return Join(t->ulNoOfTransCoding, t->ppstTransCoding, zortest::RenderTransCoding);
        }
        case Hdr::Connection: {
            const auto *c = static_cast<const HttpConnectionHdr *>(pv);
            return Join(c->ulNoOfConnection, c->ppstConnectionList, [](const HttpConnectionVal *v) {
                return std::to_string(v->enConnectionValue) + Str(v->pstConnectionValue);
            });
        }
    }
    return "?";
}

class ValuePlain : public zortest::DecodeFixture {
protected:
    // Held as a member, so it lives from the fixture's construction to its destruction and both
    // runs of a pair happen under the same one.
    HttpCodecGrowScope m_scope;

    uint32_t Decode(Hdr hdr, ZorAbnfMsg *m, void **ppv) {
        switch (hdr) {
            case Hdr::Accept: return HttpDecodeHdrAccept(&m_stInfo, m, ppv);
            case Hdr::AcceptCharset: return HttpDecodeHdrAcceptCharset(&m_stInfo, m, ppv);
            case Hdr::ContentType: return HttpDecodeHdrContentType(&m_stInfo, m, ppv);
            case Hdr::UserAgent: return HttpDecodeHdrUserAgent(&m_stInfo, m, ppv);
            case Hdr::Upgrade: return HttpDecodeHdrUpgrade(&m_stInfo, m, ppv);
            case Hdr::TransferEncoding: return HttpDecodeHdrTransferEncoding(&m_stInfo, m, ppv);
            case Hdr::Connection: return HttpDecodeHdrConnection(&m_stInfo, m, ppv);
        }
        // Not zero, so Run takes it as a failure and renders no record.
        return 1;
    }

    // ulFill bytes are taken from the page first, so that a page step falls due at another
    // block of the value for each fill; ulFailAt fails that host allocation (0: none).
    Outcome Run(Hdr hdr, const std::string &text, bool bTraced, uint32_t ulFill = 0,
                uint64_t ulFailAt = 0) {
        (void)HttpMmInnerReleaseBufMem(0, &m_pstMem);
        // A new 512-byte page for each run gives both runs of a pair the same room; otherwise what
        // the first run used would move the page step in the second.
        EXPECT_EQ(HttpMmInnerCreateBufMem(512, 512, 0, &m_pstMem), 0u);
        // The decode state must be pointed at the new memory, as the one it held before has just
        // been released.
        m_stInfo.pstMemCp = m_pstMem;
        if (ulFill != 0) EXPECT_NE(HttpMemCpAlloc(m_pstMem, ulFill), nullptr);
        ZorAbnfMsg *const m = Scan(text);
        // Cleared after the setup and before the decode, so that the logs compared are those of
        // the decode.
        FakeHost::Get().logs.clear();
        // Armed once the page, the fill and the scanner are in place, so that none of them can use
        // up the planned failure.
        FakeHost::Get().FailAllocAt(ulFailAt);
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        // Without this a decode that records no position would show the one left by the run
        // before.
        m_stInfo.ulErrOffset = 0;
        void *pv = nullptr;
        Outcome o;
        o.ret = Decode(hdr, m, &pv);
        // The switch is global and would otherwise carry over into the next run, which may be
        // meant to go without the trace.
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        FakeHost::Get().FailAllocAt(0);
        o.errOffset = m_stInfo.ulErrOffset;
        if (o.ret == 0) o.record = Render(hdr, pv);
        // Mark and cursor are written as distances from the first byte, since the addresses
        // themselves may differ between runs.
        o.scanner = std::to_string(m->pucMark - m->pucBegin) + " " +
                    std::to_string(m->pucCursor - m->pucBegin) + " " + std::to_string(m->ucEolLen) +
                    " " + std::to_string(m->bEscape) + " " + std::to_string(m->ucEscChr) + " " +
                    std::to_string(m->ulEscFollowMask) + " " + std::to_string(m->ulAcceptMask) +
                    " " + std::to_string(m->ulCharsetId == m_stInfo.ulCharsetId);
        // The level goes in front of the text, so the same message logged at another level counts
        // as a difference.
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        return o;
    }
};  // ValuePlain

// The usual forms, and where the one-pass read hands over: blanks, folds, quoted strings,
// parameters, extensions, wildcards, escapes, odd ends and errors.
const struct {
    Hdr hdr;
    const char *in;
} kValues[] = {
    {Hdr::Accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n\r\n"},
    {Hdr::Accept, "text/*, */*;Q=1, a/b;q=0.5;ext=1, c/d;level=1;q=0.1\r\n"},
    {Hdr::Accept, "*/x, a/b\r\n"},
    {Hdr::Accept, "a/b ;q=1,c/d; q=2, e/f;q=\r\n"},
    {Hdr::Accept, "a/b,c/d\r\n e/f"},
    {Hdr::Accept, "*/*"},
    {Hdr::Accept, "a/*x\r\n"},
    {Hdr::AcceptCharset, "ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n\r\n"},
    {Hdr::AcceptCharset, "*, *a;q=1, b ;q=2\r\n"},
    {Hdr::AcceptCharset, "a;q=0.5;x\r\n"},
    {Hdr::AcceptCharset, "a;q=\r\n"},
    {Hdr::ContentType, "text/html; charset=UTF-8\r\n\r\n"},
    {Hdr::ContentType, "application/json;charset=utf-8;v=2\r\n"},
    {Hdr::ContentType, "a/b;\tc=d; e=\"f\"; g = h\r\n"},
    {Hdr::ContentType, "a/b;  c=d\r\n"},
    {Hdr::ContentType, "a/b; c=d\r\n e=f"},
    {Hdr::ContentType, "a/b x"},
    {Hdr::ContentType, "a /b"},
    {Hdr::ContentType, "a/b; c=\r\n"},
    {Hdr::UserAgent, "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0\r\n\r\n"},
    {Hdr::UserAgent, "a/1 (b (c) d)  e/2\t(f)\r\n"},
    {Hdr::UserAgent, "a/1(b) c (d\\) e) f/\r\n"},
    {Hdr::UserAgent, "a/1\r\n b/2\r\n"},
    {Hdr::UserAgent, "a/1 (unclosed\r\n"},
    {Hdr::Upgrade, "HTTP/2.0, SHTTP/1.3,IRC/6.9 ,RTA/x11\r\n"},
    {Hdr::Upgrade, "a/1,b"},
    {Hdr::TransferEncoding, "chunked\r\n\r\n"},
    {Hdr::TransferEncoding, "gzip, CHUNKED\r\n"},
    {Hdr::TransferEncoding, "chunkedx;a=b, chunked ;c=d\r\n"},
    {Hdr::Connection, "keep-alive\r\n\r\n"},
    {Hdr::Connection, "CLOSE, Keep-Alive,upgradE ,k,keep-alivex, close-\r\n"},
    {Hdr::Connection, "clos,upgrad,\"close\"\r\n"},
    {Hdr::Connection, "a, ,b\r\n"},
    {Hdr::Connection, "a,\r\n b"},
    {Hdr::Connection, "a\rb"},
    {Hdr::AcceptCharset, "a\r"},
};

// Checks that the two ways agree, not what they return: an input that both refuse in the same
// manner passes.
TEST_F(ValuePlain, SameOutcomeAsTheGeneralReaders) {
    for (const auto &v : kValues) {
        const Outcome plain = Run(v.hdr, v.in, false);
        const Outcome general = Run(v.hdr, v.in, true);
        EXPECT_EQ(plain, general) << v.in;
    }
}

// A page step falls due at each block of the usual items in turn: taken, or refused by the
// host, it goes the same way in both.
TEST_F(ValuePlain, SamePageStepAtEveryBlock) {
    // What the first page can still give out. The loop below needs this to be above 256, or the
    // unsigned subtraction would give zero or wrap.
    const uint32_t ulFree = 512 - HttpMmFirstPageOverhead();
    for (const auto &v : kValues) {
        // The fills leave 256, 248 and so on down to 8 bytes free: 32 fills for each value, and
        // two pairs of runs for each fill.
        for (uint32_t ulFill = ulFree - 256; ulFill < ulFree; ulFill += 8) {
            // 0 lets the page step succeed; 1 refuses the first host allocation after the setup.
            for (uint64_t ulFailAt : {0u, 1u}) {
                const Outcome plain = Run(v.hdr, v.in, false, ulFill, ulFailAt);
                const Outcome general = Run(v.hdr, v.in, true, ulFill, ulFailAt);
                EXPECT_EQ(plain, general) << v.in << " fill " << ulFill << " fail " << ulFailAt;
            }
        }
    }
}

}  // namespace
