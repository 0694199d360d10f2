// A small connection manager on the fake host: configuration records with small pools, init in
// either lock mode, and helpers that make links of each kind in a given state.
#ifndef ZORTEST_CM_FIXTURE_H
#define ZORTEST_CM_FIXTURE_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "cm_internal.h"
#include "support/fake_cm.h"
#include "support/fake_host.h"
#include "support/http_err.h"

namespace zortest {

struct CmSetup {
    std::vector<HttpCmCfgInfo> cfg;
    std::deque<TptLink> tpts;  // stable addresses for the configured links
    std::vector<HttpCmPerstLinkInfo> perst;
    HttpCmComParam com{};

    explicit CmSetup(uint32_t ctxNum = 1) : cfg(ctxNum) {
        com = HttpCmComParam{7, ctxNum, cfg.data()};
        EXPECT_EQ(HttpApiCmInitPubParam(&com), 0u);
        for (HttpCmCfgInfo &c : cfg) {
            c.ulMaxCmCbNum = 4;
            c.ulMaxMsgCbNum = 8;
            c.ulMaxMsgBlkNum = 4;
            c.ulCmMaxCachedMsgNum = 2;
            c.ulReqCmMaxCachedMsgNum = 2;
            c.ulMaxTlsCtxCbNum = 2;
        }
    }
    // Configured links of context 0, to remote ports 1..n.
    void AddPerst(uint32_t n, uint32_t ctx = 0) {
        for (uint32_t i = 0; i < n; ++i) {
            tpts.emplace_back(2000 + static_cast<int32_t>(i), 1 + static_cast<int32_t>(i));
            HttpCmPerstLinkInfo e{};
            e.ulUserLinkId = 500 + i;
            e.stTptLinkInfo = tpts.back().info;
            perst.push_back(e);
        }
        cfg[ctx].ulPerstLinkNum = static_cast<uint32_t>(perst.size());
        cfg[ctx].pstPerstLinkList = perst.data();
    }
    uint32_t Init() { return HttpApiCmInit(&com); }
};

inline HttpCmCtx *Ctx(uint32_t id = 0) { return HttpCmUsedCtx(id); }

// The tests' own lock location (no module byte).
constexpr uint32_t kTestLockLoc = 0x00FE0001u;
inline uint32_t TLock(void *m) { return HttpCmMutexLock(kTestLockLoc, m); }
inline void TUnlock(void *m) { HttpCmMutexUnlock(kTestLockLoc, m); }

// A link of the kind in the state, with a transport link (holds: nothing on return).
inline HttpCmCb *MakeLink(uint32_t kind, uint32_t state, const TptLink &t, bool server = false, uint32_t ctx = 0) {
    HttpCmCtx *x = Ctx(ctx);
    HttpCmCb *b = nullptr;
    EXPECT_EQ(HttpCmAllocCmCb(x, nullptr, kind, HTTP_INVALID_ID, &t.info, &b), 0u);
    if (b == nullptr) return nullptr;
    EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
    if (server) b->ulFlags |= HTTP_CM_CB_FLAG_SERVER;
    b->ulTptLinkId = 77;
    b->ulTptTimeStamp = 88;
    HttpCmSetCmCbToState(x, b, state);
    TUnlock(b->pCmCbMutex);
    return b;
}

// A ref string of the text (the stack's own memory).
inline HttpRefStrHdl Str(const std::string &s) {
    HttpRefStrHdl h = nullptr;
    EXPECT_EQ(HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, static_cast<uint32_t>(s.size()),
                                       reinterpret_cast<const uint8_t *>(s.data()), &h),
              0u);
    return h;
}

// Event reports for messages (a link's own end goes up with core ids all-ones).
inline std::vector<CmCall> MsgEvents() {
    std::vector<CmCall> out;
    for (const CmCall &c : FakeCm::Get().Of(CmEntry::HiEventInd))
        if (c.coreCbId != HTTP_INVALID_ID) out.push_back(c);
    return out;
}

// Both lock modes.
class CmModes : public ::testing::TestWithParam<LockMode> {
protected:
    void SetUp() override {
        if (GetParam() != LockMode::Mutexes) FakeHost::Get().Reset(GetParam());
        ASSERT_EQ(FakeCm::Get().Register(), 0u);
    }
    void TearDown() override { HttpApiCmDeInit(); }
};

// A connection manager initialised for the test, its mutexes tagged.
class CmRunning : public CmModes {
protected:
    explicit CmRunning(uint32_t ctxNum = 1) : s(ctxNum) {}
    void SetUp() override {
        CmModes::SetUp();
        ASSERT_EQ(s.Init(), 0u);
        TagCmMutexes();
        x = Ctx(0);
    }
    CmSetup s;
    HttpCmCtx *x = nullptr;
};

inline std::string ModeName(const ::testing::TestParamInfo<LockMode> &i) {
    return i.param == LockMode::Mutexes ? "Mutexes" : "Hooks";
}

}  // namespace zortest

#define CM_BOTH_MODES(suite) \
    INSTANTIATE_TEST_SUITE_P(Modes, suite, ::testing::Values(::zortest::LockMode::Mutexes, ::zortest::LockMode::Hooks), ::zortest::ModeName)



#define EXPECT_HTTP_ERR_KIND(code, kind) EXPECT_EQ(HTTP_ERR_KIND(code), static_cast<uint32_t>(kind))
#define ASSERT_HTTP_ERR_KIND(code, kind) ASSERT_EQ(HTTP_ERR_KIND(code), static_cast<uint32_t>(kind))
#endif
