// One outcome whatever the way through the decoder: every message of tests/data/ (the
// conformance table and the same-outcome rows) is decoded, head then body, as the plain decode
// (function trace off, pages of 512 bytes) and again
// - with the function trace on,
// - in page memory of every size from the smallest up, so that a page step falls at each block
//   the decode takes, the trace on and off, and with that step refused by the host,
// - with its text cut at every length (a sample for long texts), the trace on and off,
// - with each host allocation of the decode refused in turn, in the smallest and the usual
//   pages, and with each block the decode takes from the message's memory refused in turn (a
//   sample for long texts), the trace on and off.
// Each way must print the same message as the codec tool prints it (start line, headers, sets,
// body), the same result codes (their source lines aside), error record position and logs, and
// leave no host block held after the message is released. The conformance table checks that the
// plain decode prints what the data expects.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "dsm_internal.h"
#include "ssp.h"
#include "fuzz/support/msg_print.h"
#include "support/fake_host.h"
#include "support/msg_table.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"
#include "zorhttp/service.h"

namespace {

using zortest::FakeHost;
using zortest::MsgCase;

constexpr uint32_t kPlainPage = 512;
constexpr uint32_t kPageStep = 8;        // block alignment: every page size that moves a step
constexpr uint32_t kLargestPage = 768;   // beyond it the steps repeat at the same blocks
constexpr uint32_t kCoarsePageStep = 64; // for messages over kFinePagesUpTo bytes of pages
constexpr uint32_t kFinePagesUpTo = 4096;
constexpr size_t kEveryCutUpTo = 128;    // texts up to this length are cut at every length
constexpr size_t kCutSamples = 64;       // longer ones at about this many lengths
constexpr uint64_t kEveryFailUpTo = 64;  // decodes up to this many allocations fail at each

const std::vector<MsgCase> &Cases() {
    static const std::vector<MsgCase> cases =
        zortest::LoadCodecTables(zortest::MsgTableDir("conformance"));
    return cases;
}

// One way through the decoder.
struct Way {
    bool bTrace = false;
    uint32_t ulPage = kPlainPage;
    size_t ulLen = 0;       // bytes of the text given
    uint64_t ulFailAt = 0;  // host allocation refused, counted from the head decode (0: none)
    uint64_t ulFailBlock = 0;  // block of the message's memory refused, counted alike (0: none)
};
constexpr uint64_t kCountBlocks = UINT64_MAX;  // as ulFailBlock: count the blocks, refuse none

std::string Describe(const Way &w) {
    return std::string("trace ") + (w.bTrace ? "on" : "off") + ", pages " +
           std::to_string(w.ulPage) + ", " + std::to_string(w.ulLen) + " bytes" +
           (w.ulFailAt != 0 ? ", allocation " + std::to_string(w.ulFailAt) + " refused" : "") +
           (w.ulFailBlock != 0 && w.ulFailBlock != kCountBlocks
                ? ", block " + std::to_string(w.ulFailBlock) + " refused"
                : "");
}

struct Outcome {
    std::string text;               // results and the printed message
    std::vector<std::string> logs;  // level and text, numbers in hex masked
    size_t held = 0;                // host blocks left after the message is released
    uint64_t allocs = 0;            // host allocations of the decode
    uint64_t blocks = 0;            // blocks the decode took from the message's memory
    uint32_t used = 0;              // page memory used by the message
};

// The message's memory seen through a control that counts its blocks and refuses the n-th:
// the readers then take every block through the control, none straight from a page.
struct BlockCounter {
    HttpMemCp stCp;  // first: the decoders see this
    HttpMemCp *pstInner;
    uint64_t ulCalls = 0;
    uint64_t ulFailAt;

    BlockCounter(HttpMemCp *inner, uint64_t ulFail)
        : stCp{this, &Alloc, &Free}, pstInner(inner), ulFailAt(ulFail) {}
    static void *Alloc(HttpMemCp *cp, uint32_t size) {
        auto *self = static_cast<BlockCounter *>(cp->pvCtx);
        if (++self->ulCalls == self->ulFailAt) return nullptr;
        return self->pstInner->pfnAlloc(self->pstInner, size);
    }
    static void Free(void *p) { HttpMmBufMemFree(p); }
};

// A result code by kind and file (its source line moves with every edit).
std::string Code(uint32_t ulRet) {
    if (ulRet == 0) return "0";
    return "kind " + std::to_string(HTTP_ERR_KIND(ulRet)) + " file " +
           std::to_string(HTTP_ERR_FILE(ulRet));
}

// Hex numbers in log texts are codes with source lines or addresses: masked alike.
std::string MaskHex(const std::string &text) {
    static const std::regex kHex("0x[0-9A-Fa-f]+");
    return std::regex_replace(text, kHex, "0x#");
}

std::string AuxText(const HttpDecodeAuxData &aux) {
    return "  error record: file " + std::to_string(aux.ulErrFileId) + " position " +
           std::to_string(aux.ulErrOffset) + "\n  undecoded " +
           zorfuzz::PrintedHdrSet(aux.stUndecodedHdrBit) + "\n  bad " +
           zorfuzz::PrintedHdrSet(aux.stBadValueHdrBit) + "\n  repeated " +
           zorfuzz::PrintedHdrSet(aux.stRepeatedSingleHdrBit) + "\n";
}

class SameOutcome : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        const HttpHdrBit all = {{0xFFFFFFFFu, 0x000001FFu}};
        ASSERT_EQ(HttpApiCodecCtxInit(kPlainPage, kPlainPage, &all, &m_pstCtx), 0u);
        const MsgCase &c = Cur();
        ASSERT_TRUE(c.parseError.empty()) << c.parseError;
        for (const std::string &name : c.rawTypes) {
            uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET;
            while (t < HTTP_HDR_TYPE_BUTT && (HdrTypeName(t) == nullptr ||
                                             strcasecmp(HdrTypeName(t), name.c_str()) != 0))
                ++t;
            ASSERT_LT(t, static_cast<uint32_t>(HTTP_HDR_TYPE_BUTT)) << "no header type " << name;
            HttpDsmSetHdrBitVal(t, &m_pstCtx->stNeedDecodeHdrBit, 0);
        }
        m_plain = Run(Way{false, kPlainPage, c.input.size()});
    }
    void TearDown() override {
        (void)HttpDsmSetPageSizes(kPlainPage, kPlainPage);
        HttpApiCodecCtxDeInit(&m_pstCtx);
    }
    static const MsgCase &Cur() { return Cases()[GetParam()]; }

    Outcome Run(const Way &w) {
        const MsgCase &c = Cur();
        FakeHost &host = FakeHost::Get();
        Outcome o;
        const size_t ulHeldBefore = host.Live().size();
        EXPECT_EQ(HttpDsmSetPageSizes(w.ulPage, w.ulPage), 0u);
        HttpMsg *pstMsg = nullptr;
        EXPECT_EQ(HttpApiDsmCreateMsg(&pstMsg), 0u);
        if (pstMsg == nullptr) return o;
        // The text in a block of exactly its size, as a ref string of the core holds it.
        std::unique_ptr<uint8_t[]> text(new uint8_t[w.ulLen + 1]);
        std::memcpy(text.get(), c.input.data(), w.ulLen);
        RefString ref{static_cast<uint32_t>(w.ulLen), text.get(), 1, nullptr};

        // Blocks are counted only where the sweep refuses one: the plain way takes its blocks
        // from the page itself.
        HttpMemCp *const pstPages = pstMsg->pstMemCp;
        BlockCounter counter(pstPages, w.ulFailBlock);
        if (w.ulFailBlock != 0) pstMsg->pstMemCp = &counter.stCp;
        host.logs.clear();
        host.dbg.clear();
        const uint64_t ulAllocsBefore = host.AllocCalls();
        host.FailAllocAt(w.ulFailAt);
        if (w.bTrace) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;

        HttpSmString body = {0, nullptr};
        HttpDecodeAuxData aux{};
        const uint32_t ulRet =
            HttpApiDecodeMsg(m_pstCtx, &ref, c.request ? 1 : 0, pstMsg, &body, &aux);
        o.text = "head: " + Code(ulRet) + "\n" + AuxText(aux);
        HttpRefStrHdl hdlEntity = nullptr;
        if (ulRet == 0) {
            HdrSnapshot snap;
            const bool bSnap = TakeHdrSnapshot(&pstMsg->stHeader, &snap) == 0;
            if (body.ulLength != 0)
                o.text += "body text at " + std::to_string(body.pucData - text.get()) + ", " +
                          std::to_string(body.ulLength) + " bytes\n";
            HttpDecodeAuxData bodyAux{};
            uint32_t bFinish = 0xEE, bChunk = 0xEE;
            const uint32_t ulBody = HttpApiDecodeBody(m_pstCtx, pstMsg->pstMemCp, &body, pstMsg,
                                                      &hdlEntity, &bFinish, &bChunk, &bodyAux);
            o.text += "body: " + Code(ulBody) + " finished " + std::to_string(bFinish) +
                      " chunked " + std::to_string(bChunk) + "\n" + AuxText(bodyAux);
            if (hdlEntity != nullptr)
                o.text += "entity \"" +
                          zorfuzz::PrintedText(HttpApiSmGetDataFromRefString(hdlEntity),
                                              HttpApiSmGetLenFromRefString(hdlEntity)) +
                          "\"\n";
            o.text += zorfuzz::PrintedMsg(pstMsg, bSnap ? &snap : nullptr) + "bad " +
                      zorfuzz::PrintedHdrSet(pstMsg->stHeader.stBadValueHdrBit) + "\nundecoded " +
                      zorfuzz::PrintedHdrSet(pstMsg->stHeader.stUndecodedHdrBit) + "\n";
            FreeHdrSnapshot(&snap);
        }
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        host.FailAllocAt(0);
        pstMsg->pstMemCp = pstPages;
        o.allocs = host.AllocCalls() - ulAllocsBefore;
        o.blocks = counter.ulCalls;
        o.used = HttpApiMmGetBufMemUsedSize(pstMsg->pstMemCp);
        for (const auto &l : host.logs)
            o.logs.push_back(std::to_string(l.level) + " " + MaskHex(l.text));
        HttpApiReleaseBodyRef(&hdlEntity);
        HttpApiDsmReleaseMsgRef(&pstMsg);
        (void)HttpDsmSetPageSizes(kPlainPage, kPlainPage);
        o.held = host.Live().size() - ulHeldBefore;
        return o;
    }

    // The way w ends as the reference does.
    void ExpectSame(const Outcome &want, const Way &w, const Way &ref) {
        const Outcome got = Run(w);
        EXPECT_EQ(got.held, 0u) << Describe(w) << ": blocks left held";
        EXPECT_EQ(got.text, want.text) << Describe(w) << " against " << Describe(ref);
        EXPECT_EQ(got.logs, want.logs) << Describe(w) << " against " << Describe(ref);
    }

    HttpCodecContextData *m_pstCtx = nullptr;
    Outcome m_plain;
};

// The lengths a text is cut at: all for short texts, else an even sample and the last few.
std::vector<size_t> CutLengths(size_t ulLen) {
    std::vector<size_t> v;
    const size_t ulStride = ulLen <= kEveryCutUpTo ? 1 : (ulLen + kCutSamples - 1) / kCutSamples;
    for (size_t n = 1; n < ulLen; n += ulStride) v.push_back(n);
    for (size_t n = ulLen > 8 ? ulLen - 8 : 1; n < ulLen; ++n)
        if (v.back() < n) v.push_back(n);
    return v;
}

TEST_P(SameOutcome, TraceOnAndEveryPageStep) {
    const MsgCase &c = Cur();
    SCOPED_TRACE(c.where);
    EXPECT_EQ(m_plain.held, 0u) << "the plain decode left blocks held";
    const Way plain{false, kPlainPage, c.input.size()};
    ExpectSame(m_plain, Way{true, kPlainPage, c.input.size()}, plain);
    // Pages larger than all the message takes step nowhere.
    const uint32_t ulTop = std::min(kLargestPage, m_plain.used + kHttpDsmMinPageSize);
    const uint32_t ulStep = m_plain.used <= kFinePagesUpTo ? kPageStep : kCoarsePageStep;
    for (uint32_t ulPage = kHttpDsmMinPageSize; ulPage <= ulTop; ulPage += ulStep) {
        for (const bool bTrace : {false, true}) {
            ExpectSame(m_plain, Way{bTrace, ulPage, c.input.size()}, plain);
            if (::testing::Test::HasFailure()) return;
        }
        // The first page step refused by the host, wherever this page size puts it.
        const Way off{false, ulPage, c.input.size(), 1};
        const Outcome want = Run(off);
        EXPECT_EQ(want.held, 0u) << Describe(off) << ": blocks left held";
        ExpectSame(want, Way{true, ulPage, c.input.size(), 1}, off);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_P(SameOutcome, CutAtEveryLength) {
    const MsgCase &c = Cur();
    SCOPED_TRACE(c.where);
    for (const size_t n : CutLengths(c.input.size())) {
        const Way off{false, kPlainPage, n};
        const Outcome want = Run(off);
        EXPECT_EQ(want.held, 0u) << Describe(off) << ": blocks left held";
        ExpectSame(want, Way{true, kPlainPage, n}, off);
        if (::testing::Test::HasFailure()) return;
    }
}

// Refused allocations: what the plain way makes of each, the traced way makes too, and a
// refusal always shows (a failed decode, a value dropped, a log).
TEST_P(SameOutcome, EveryAllocationRefused) {
    const MsgCase &c = Cur();
    SCOPED_TRACE(c.where);
    const auto sweep = [&](const Way &base, uint64_t ulCount, uint64_t Way::*pFail) {
        const uint64_t ulStride = (ulCount + kEveryFailUpTo - 1) / kEveryFailUpTo;
        for (uint64_t n = 1; n <= ulCount; n += ulStride) {
            Way off = base;
            off.*pFail = n;
            const Outcome want = Run(off);
            EXPECT_EQ(want.held, 0u) << Describe(off) << ": blocks left held";
            EXPECT_TRUE(want.text != m_plain.text || want.logs != m_plain.logs)
                << Describe(off) << ": the refusal went unnoticed";
            Way on = off;
            on.bTrace = true;
            ExpectSame(want, on, off);
            if (::testing::Test::HasFailure()) return;
        }
    };
    for (const uint32_t ulPage : {kHttpDsmMinPageSize, kPlainPage}) {
        const Way base{false, ulPage, c.input.size()};
        sweep(base, Run(base).allocs, &Way::ulFailAt);
    }
    const Way base{false, kPlainPage, c.input.size()};
    Way count = base;
    count.ulFailBlock = kCountBlocks;
    const uint64_t ulBlocks = Run(count).blocks;
    // A head refused at its start line, or without header lines, takes no block.
    if (m_plain.text.rfind("head: 0\n", 0) == 0 &&
        m_plain.text.find("headers:\n  none\n") == std::string::npos)
        ASSERT_GT(ulBlocks, 0u) << "no block was taken through the control";
    sweep(base, ulBlocks, &Way::ulFailBlock);
}

INSTANTIATE_TEST_SUITE_P(Table, SameOutcome,
                         ::testing::Range(static_cast<size_t>(0), Cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             return Cases()[info.param].name;
                         });

}  // namespace
