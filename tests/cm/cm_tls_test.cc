// TLS contexts and sessions through the host's record, TLS reuse, and ageing for new connections.
#include "cm_fixture.h"

namespace zortest {
namespace {

// Adds the TLS callbacks to the running fixture. The two integers serve only as distinct context
// addresses.
class CmTls : public CmRunning {
protected:
    void SetUp() override {
        CmRunning::SetUp();
        ASSERT_EQ(FakeCm::Get().RegisterTls(), 0u);
    }
    // Makes an ordinary link and then writes the TLS fields by hand. The link points at the
    // context but is not bound to it; binding happens in HttpCmFsmCreateTlsConn.
    HttpCmCb *TlsLink(uint32_t state, void *ctx, uintptr_t param = 0) {
        HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, state, t);
        b->ulTlsType = 1;
        b->pvTlsCtx = ctx;
        b->ulTlsParam = param;
        return b;
    }
    TptLink t{1000, 443};
    int ctxA = 0, ctxB = 0;
};

TEST_P(CmTls, RegistrationNeedsAllSix) {
    HttpCmTlsCallbackParam p;
    FakeCm::Get().FillTls(&p);
    p.pfnSixth = nullptr;
    EXPECT_HTTP_ERR(HttpApiCmTlsRegCallbackFunc(&p), 6, 39);
    p.ulMagic = 1;
    // pfnSixth is still null here, yet the result changes from 6 to 4: the magic number is checked
    // before the pointers.
    EXPECT_HTTP_ERR(HttpApiCmTlsRegCallbackFunc(&p), 4, 39);
    EXPECT_HTTP_ERR(HttpApiCmTlsInitCallbackParam(nullptr), 6, 39);
}

TEST_P(CmTls, ConnectBindsAndAFailedConnectUnbinds) {
    HttpCmCb *b = TlsLink(HTTP_CM_LINK_STATE_IDLE, &ctxA, 77);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmFsmCreateTlsConn(x, b), 0u);
    auto c = FakeCm::Get().Of(CmEntry::TlsCreateConn);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].tlsCtx, &ctxA);
    // This 77 is the parameter given to TlsLink; the one on the next line is the transport link
    // id. They are equal by chance.
    EXPECT_EQ(c[0].words[0], 77u);
    EXPECT_EQ(c[0].tptLinkId, 77u);
    EXPECT_EQ(b->bIsTlsConn, 1u);
    EXPECT_NE(b->ulCmTlsCtxCbId, HTTP_INVALID_ID);
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, 0)->lenMs, 3000u);
    TUnlock(b->pCmCbMutex);
    HttpCmCb *f = TlsLink(HTTP_CM_LINK_STATE_IDLE, &ctxB);
    FakeCm::Get().result[static_cast<int>(CmEntry::TlsCreateConn)] = 3;
    ASSERT_EQ(TLock(f->pCmCbMutex), 0u);
    // The host's result comes back unchanged, unlike a refused send, which is turned into an error
    // of the stack's own.
    EXPECT_EQ(HttpCmFsmCreateTlsConn(x, f), 3u);
    EXPECT_EQ(f->ulCmTlsCtxCbId, HTTP_INVALID_ID);
    EXPECT_EQ(f->ulFlags & HTTP_CM_CB_FLAG_START_TIMER, 0u);
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 23), 1u);
    TUnlock(f->pCmCbMutex);
    // Only the first link's context is still recorded; the failed connect has taken its own record
    // out again.
    EXPECT_EQ(x->stTlsCtxCbList.ulCount, 1u);
}

TEST_P(CmTls, FreeingAContextDestroysEveryLinkUsingItFirst) {
    HttpCmCb *bound = TlsLink(HTTP_CM_LINK_STATE_BUSY, &ctxA);
    ASSERT_EQ(TLock(bound->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmFsmCreateTlsConn(x, bound), 0u);
    TUnlock(bound->pCmCbMutex);
    // This link only points at the context and has no record id yet. Searching by bound id alone
    // would miss it and leave it with a freed context.
    HttpCmCb *connecting = TlsLink(HTTP_CM_LINK_STATE_IDLE, &ctxA);  // not bound yet
    HttpCmCb *other = TlsLink(HTTP_CM_LINK_STATE_BUSY, &ctxB);
    FakeCm &f = FakeCm::Get();
    bool linksGoneFirst = false;
    f.action = [&](const CmCall &c) {
        // Checked during the host's call, because afterwards the order of the two steps could no
        // longer be seen.
        if (c.entry == CmEntry::TlsFreeCtx) linksGoneFirst = bound->bIsUsed == 0 && connecting->bIsUsed == 0;
    };
    EXPECT_EQ(HttpApiCmHiTlsFreeCtxObject(0, &ctxA, 0, 42), 0u);
    EXPECT_TRUE(linksGoneFirst);
    EXPECT_EQ(other->bIsUsed, 1u);
    auto fr = f.Of(CmEntry::TlsFreeCtx);
    ASSERT_EQ(fr.size(), 1u);
    EXPECT_EQ(fr[0].words[0], 42u);
    EXPECT_EQ(x->stTlsCtxCbList.ulCount, 0u);
    // The mark that refuses new uses must be cleared at the end, or the same address could not
    // serve as a context again.
    EXPECT_EQ(x->pvTlsCtxFreeing, nullptr);
    // No user: the host is called at once.
    EXPECT_EQ(HttpApiCmHiTlsFreeCtxObject(0, &ctxB + 1, 0, 0), 0u);
    EXPECT_EQ(f.Count(CmEntry::TlsFreeCtx), 2u);
    EXPECT_HTTP_ERR(HttpApiCmHiTlsFreeCtxObject(1, &ctxA, 0, 0), 201, 39);
}

TEST_P(CmTls, ANewUseOfAContextBeingFreedIsRefused) {
    HttpCmCb *b = TlsLink(HTTP_CM_LINK_STATE_BUSY, &ctxA);
    HttpCmCb *late = TlsLink(HTTP_CM_LINK_STATE_IDLE, &ctxB);
    late->pvTlsCtx = &ctxA;
    // With type 0 the walk that destroys the context's users passes this link by, so it is still
    // alive when the host is called.
    late->ulTlsType = 0;  // not a user yet: it takes the context only now
    uint32_t refused = 0;
    FakeCm::Get().action = [&](const CmCall &c) {
        if (c.entry != CmEntry::TlsFreeCtx) return;
        late->ulTlsType = 1;
        ASSERT_EQ(TLock(late->pCmCbMutex), 0u);
        // Runs inside the host's free call, after the users are gone but before the context is
        // released for good. A connect let through here would bind to a context about to vanish,
        // so it is refused with 237.
        refused = HttpCmFsmCreateTlsConn(x, late);
        TUnlock(late->pCmCbMutex);
    };
    static_cast<void>(b);
    EXPECT_EQ(HttpApiCmHiTlsFreeCtxObject(0, &ctxA, 0, 0), 0u);
    EXPECT_HTTP_ERR(refused, 237, 41);
}

TEST_P(CmTls, SessionsOnlyForTlsLinksWithATransportLink) {
    HttpCmCb *tls = TlsLink(HTTP_CM_LINK_STATE_BUSY, &ctxA);
    HttpCmCb *plain = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    EXPECT_EQ(HttpApiCmHiTlsGetSession(0, tls->ulHttpCmCbId, 1, 2, 3), 0u);
    auto g = FakeCm::Get().Of(CmEntry::TlsGetSession);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].tptLinkId, 77u);
    EXPECT_EQ(g[0].words[2], 3u);
    EXPECT_HTTP_ERR(HttpApiCmHiTlsGetSession(0, plain->ulHttpCmCbId, 1, 2, 3), 236, 39);
    // The same TLS link that worked above now has no transport link, which is refused with the
    // same 236 as a plain link.
    tls->ulTptLinkId = HTTP_INVALID_ID;
    EXPECT_HTTP_ERR(HttpApiCmHiTlsGetSession(0, tls->ulHttpCmCbId, 1, 2, 3), 236, 39);
    FakeHost::Get().ctxEnter.clear();
    EXPECT_HTTP_ERR(HttpApiCmHiTlsGetSession(3, 0, 1, 2, 3), 201, 39);
    EXPECT_TRUE(FakeHost::Get().ctxEnter.empty());  // checked before the hook
    // Four different values, so that swapped arguments would show: the last one, 8, must arrive as
    // the fourth word.
    EXPECT_EQ(HttpApiCmHiTlsAllocCtxObject(5, 6, 7, 8), 0u);
    EXPECT_EQ(FakeCm::Get().Of(CmEntry::TlsAllocCtx)[0].words[3], 8u);
    EXPECT_EQ(HttpApiCmHiTlsFreeSession(0, 9, 10), 0u);
    EXPECT_EQ(FakeCm::Get().Of(CmEntry::TlsFreeSession)[0].words[1], 10u);
}

TEST_P(CmTls, ATlsLinkIsReusedOnlyForTheSameContextAndPeer) {
    HttpCmCb *b = TlsLink(HTTP_CM_LINK_STATE_BUSY, &ctxA, 1);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    // Moved from busy to connected through the state function and not by writing the field, so
    // that the link is also filed where the search for idle links finds it.
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CONNECTED);
    TUnlock(b->pCmCbMutex);
    TptLink other{1000, 444};
    // Busy links to another port use up the remaining blocks, so a request that can't reuse b
    // fails instead of getting a new link.
    for (int i = 0; i < 3; ++i) MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, other);
    FakeCm::Get().agingFlagOut = 0;
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 1, 1, 1, nullptr, 101, &m), 0u);
    m->ulTlsType = 1;
    m->pvTlsCtx = &ctxA;
    // The context and address match and only the parameter differs, 2 against 1. That alone must
    // prevent reuse, or the message would travel over a connection made for another peer.
    m->ulTlsParam = 2;  // another peer identity
    HttpCmCb *got = nullptr;
    EXPECT_HTTP_ERR(HttpCmGetValidCmCb(x, m, HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_INVALID_ID, &t.info, &got), 212, 33);
    m->ulTlsParam = 1;
    ASSERT_EQ(HttpCmGetValidCmCb(x, m, HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_INVALID_ID, &t.info, &got), 0u);
    EXPECT_EQ(got, b);
    // Getting a link does not attach the message to it, so it is freed with no link given.
    EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m, nullptr), 0u);
}

CM_BOTH_MODES(CmTls);

TEST(CmAgeing, ANewConnectionAgesTheOldestIdleServerLink) {
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    CmSetup s;
    s.cfg[0].ulMaxCmCbNum = 300;
    s.cfg[0].ulMaxMsgCbNum = 8;
    ASSERT_EQ(s.Init(), 0u);
    TagCmMutexes();
    HttpCmCtx *x = Ctx(0);
    TptLink t{8080, 5555};
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 300; ++i) {
        uint32_t id = 0;
        // Each connection gets its own transport id, 1000 + i, so the deleted one can be told from
        // the others.
        ASSERT_EQ(HttpCmNewConnHandler(x, 1000 + i, 1, &t.info, nullptr, &id), 0u);
        HttpCmCtx *pc = nullptr;
        HttpCmCb *b = nullptr;
        ASSERT_EQ(HttpCmGetCmCb(0, id, &pc, &b), 0u);
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        // Without this event the links would not be idle, and only idle links can be aged.
        ASSERT_EQ(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_EST_SUCC), 0u);  // confirmed, idle
        TUnlock(b->pCmCbMutex);
        ids.push_back(id);
    }
    ASSERT_EQ(x->DynPerstConnList.ulCount, 300u);
    uint32_t id = 0;
    ASSERT_EQ(HttpCmNewConnHandler(x, 9999, 1, &t.info, nullptr, &id), 0u);
    auto del = FakeCm::Get().Of(CmEntry::DeleteTlConnect);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].cbId, ids[0]);  // the one idle longest
    EXPECT_EQ(del[0].tptLinkId, 1000u);
    // The aged link has left the idle list, 300 - 1 = 299, and the new connection is not on it yet
    // because it has not been confirmed.
    EXPECT_EQ(x->DynPerstConnList.ulCount, 299u);
    HttpApiCmDeInit();
}

}  // namespace
}  // namespace zortest
