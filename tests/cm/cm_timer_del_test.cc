// The keep-alive tick and the delete-link timer on manual timers, the dispatch of expiries,
// deletion by id and by address, and smooth.
#include "cm_fixture.h"

namespace zortest {
namespace {

// Unlike the send tests, nothing is started in SetUp: each test adjusts its configuration first
// and then calls Start, because the settings are read at initialisation.
class CmTimers : public CmModes {
protected:
    void Start(uint32_t cbNum = 4) {
        s.cfg[0].ulMaxCmCbNum = cbNum;
        // The keep-alive length is in minutes while the tick counts seconds: 10 gives 10 * 60 =
        // 600 ticks of idle time.
        s.cfg[0].ulTimerKeepAlive = 10;
        ASSERT_EQ(s.Init(), 0u);
        TagCmMutexes();
        // The context is fetched only after Init has succeeded; before Start, x is null.
        x = Ctx(0);
    }
    CmSetup s;
    HttpCmCtx *x = nullptr;
    TptLink t{1000, 80};
};

TEST_P(CmTimers, KeepAliveClosesALinkIdleForItsLengthNotBefore) {
    Start();
    // Set before the link is made, because the link takes its time stamp from the tick.
    x->ulKeepAliveTick = 100;
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    ASSERT_EQ(b->ulCmTimeStamp, 100u);
    // The tick is moved forward by hand to spare some 600 expiries. At 699 the link has been idle
    // 699 - 100 = 599 ticks and stays; at 700 it reaches 600 and is closed, so the limit itself
    // counts as expired.
    x->ulKeepAliveTick = 698;
    FakeHost::Get().Advance(1000);  // tick 699
    EXPECT_EQ(b->bIsUsed, 1u);
    FakeHost::Get().Advance(1000);  // tick 700: 600 s idle
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::DeleteTlConnect), 1u);
    EXPECT_EQ(x->ulKeepAliveTick, 700u);
    EXPECT_NE(FakeHost::Get().RunningTimer(x->pGlbTimerGrp, 0), nullptr);  // the tick goes on
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 21), 702u - 700u);
}

TEST_P(CmTimers, TheTickStopsForGoodWhenItCannotRestart) {
    Start();
    // The tick is a one-shot timer that starts itself again at each expiry. Here that restart
    // fails, and nothing else starts it later, even once the host's timers work again.
    FakeHost::Get().timerStartResult = 9;
    FakeHost::Get().Advance(1000);
    FakeHost::Get().timerStartResult = 0;
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pGlbTimerGrp, 0), nullptr);
    // The expiry that could not restart the timer does not advance the counter either.
    EXPECT_EQ(x->ulKeepAliveTick, 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Call HTTP_GLB_START_TIMER Failed."));
}

TEST_P(CmTimers, DeleteLinkTimerClosesWaitingLinksAndDropsStaleExpiries) {
    Start();
    // Making a link in the closing state is enough to start the delete-link timer, number 1 of the
    // global group; number 0 is the keep-alive tick.
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_CLOSING, t);
    const Timer *del = FakeHost::Get().RunningTimer(x->pGlbTimerGrp, 1);
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->lenMs, 2000u);
    // An expiry carries the sequence number of the start it belongs to. One less than the current
    // number stands for an earlier start; the mask keeps it in 16 bits, so 0 - 1 becomes 0xFFFF.
    // The handler must drop it and leave the link alone.
    HttpCmDelLinkTimeOutHandler(x, (x->ulDelLinkTimerSeq - 1) & 0xFFFFu);
    EXPECT_EQ(b->bIsUsed, 1u);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Timer of Glb DelLink already be invalid."));
    FakeHost::Get().Advance(2000);
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_EQ(x->NonPerstConnList.ulCount, 0u);
    // Once the last waiting link is gone the timer is marked idle, so that a later closing link
    // can start it again.
    EXPECT_EQ(x->bIsDelLinkIdle, 1u);
}

TEST_P(CmTimers, DeleteLinkTimerThatCannotStartRunsFromTheNextTick) {
    Start();
    // The start fails while the link is being made, so the work is only noted in
    // bIsDelLinkPending.
    FakeHost::Get().timerStartResult = 9;
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_CLOSING, t);
    FakeHost::Get().timerStartResult = 0;
    EXPECT_EQ(b->bIsUsed, 1u);  // not run under the caller's link mutex
    EXPECT_EQ(x->bIsDelLinkPending, 1u);
    // One second brings the keep-alive tick, not the 2000 ms delete timer; the tick picks up the
    // pending work and clears the mark.
    FakeHost::Get().Advance(1000);
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_EQ(x->bIsDelLinkPending, 0u);
}

TEST_P(CmTimers, ExpiryDispatch) {
    Start();
    FakeHost &h = FakeHost::Get();
    h.ctxEnter.clear();
    // The second argument packs the context id into the top byte and the timer name into the next
    // one, while the first is the timer's index in its group. Each of the three calls has exactly
    // one of these wrong.
    HttpApiCmTimeOutHandler(0, (1u << 24) | (103u << 16));  // context id == HTTP_CM_MAX_CTX
    EXPECT_TRUE(h.ctxEnter.empty());
    EXPECT_TRUE(h.LogContains("[HTTP] Invalid ctx id. FUNC: HttpApiCmTimeOutHandler, ExtInfo: ulCmCtxId=1, HTTP_CM_MAX_CTX=1"));
    HttpApiCmTimeOutHandler(0, (0u << 24) | (104u << 16));
    EXPECT_TRUE(h.LogContains("[HTTP] Invalid Timer name."));
    HttpApiCmTimeOutHandler(2, (0u << 24) | (103u << 16));
    EXPECT_TRUE(h.LogContains("[HTTP] Invalid index of cm glb timer."));
    if (GetParam() == LockMode::Hooks) {
        // Two and not three: the bad context id is refused before the enter hook, while a bad name
        // or index is found only after it. Enter and leave must pair up on those error paths too.
        EXPECT_EQ(h.ctxEnter.size(), 2u);
        EXPECT_EQ(h.ctxLeave.size(), 2u);
    }
}

TEST_P(CmTimers, ContextNotInUseCallsTheHooksAndLogs) {
    s = CmSetup(2);
    // Context 1 exists but is not active. Its id is in range, so the enter hook runs, and only
    // then is the context found unusable.
    s.cfg[1].bIsActCmCtx = 0;
    ASSERT_EQ(s.Init(), 0u);
    FakeHost &h = FakeHost::Get();
    h.ctxEnter.clear();
    HttpApiCmTimeOutHandler(0, (1u << 24) | (103u << 16));
    EXPECT_TRUE(h.LogContains("[HTTP] Invalid ulHttpCmCtxId."));
    if (GetParam() == LockMode::Hooks) EXPECT_EQ(h.ctxEnter, std::vector<uint32_t>({1}));
}

TEST_P(CmTimers, DeletionByAddressWalksTheHostsAnswersInPasses) {
    Start();
    FakeCm &f = FakeCm::Get();
    std::vector<HttpCmCb *> links;
    for (int i = 0; i < 3; ++i) links.push_back(MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t));
    // The fake host answers address queries from this registry, so each link is entered with its
    // full id.
    for (HttpCmCb *b : links) f.registry.push_back(HttpCmLinkKey{0, b->ulHttpCmCbId, 77, 88});
    // The host forgets a link once its transport connection is deleted.
    f.action = [&f](const CmCall &c) {
        if (c.entry != CmEntry::DeleteTlConnect) return;
        // The registry shrinks only through this action. That lets the next query report links
        // which did not fit into the previous answer.
        std::erase_if(f.registry, [&](const HttpCmLinkKey &k) { return k.ulHttpCmCbId == c.cbId; });
    };
    EXPECT_EQ(HttpApiCmDelConnByAddr(0, &t.info), 0u);
    EXPECT_EQ(f.Count(CmEntry::DeleteTlConnect), 3u);
    auto q = f.Of(CmEntry::GetLinkInfoByAddr);
    // Three links with room for two per query: the first pass deletes 2, the second 1, and the
    // third gets an empty answer and ends the loop.
    ASSERT_EQ(q.size(), 3u);  // 2, 1, then none
    EXPECT_EQ(q[0].capacity, 2u);
    EXPECT_EQ(q[0].loc.iPort, 1000);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
    EXPECT_EQ(HttpApiCmDelConnByAddr(0, &t.info), 0u);  // no link to it
    EXPECT_HTTP_ERR(HttpApiCmDelConnByAddr(0, nullptr), 4, 47);
}

TEST_P(CmTimers, DeletionByAddressIgnoresStaleForeignAndOverfullAnswers) {
    Start();
    FakeCm &f = FakeCm::Get();
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    // Flipping bit 16 leaves the low half of the id as it is and changes only the reuse count, so
    // the entry points at the right block but at an earlier life of it.
    f.registry = {{0, b->ulHttpCmCbId ^ 0x00010000u, 77, 88},  // stale reuse count
                  {5, b->ulHttpCmCbId, 77, 88},                // a context that does not exist
                  {0, 0xFFFF, 1, 1}};
    // The host claims 50 entries although it was given less room; the count must be cut to the
    // capacity before the answers are walked.
    f.reportCount = 50;  // more than the capacity
    EXPECT_EQ(HttpApiCmDelConnByAddr(0, &t.info), 0u);
    EXPECT_EQ(b->bIsUsed, 1u);
    EXPECT_EQ(f.Count(CmEntry::GetLinkInfoByAddr), 1u);  // a pass that destroys nothing ends it
}

TEST_P(CmTimers, SmoothEmptiesEveryContextButKeepsItsPools) {
    // Added before Start, because the static link comes into being at initialisation.
    s.AddPerst(1);
    Start();
    HttpCmCb *d = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, d, 1, 1, 1, 1, nullptr, 101, &m), 0u);
    ASSERT_EQ(TLock(d->pCmCbMutex), 0u);
    // The message is put on the link's pipe list under the link mutex, so that smooth has a
    // message to report when it destroys the link.
    ASSERT_EQ(HttpCmSetMsgCbToList(x, d, m, HTTP_CM_LIST_PIPE), 0u);
    TUnlock(d->pCmCbMutex);
    // These three get values that differ from their starting ones to show what smooth resets: the
    // send count goes to 0 and the re-establish length back to 1000, but the tick keeps its 33.
    x->ulMsgSndCnt = 5;
    x->ulKeepAliveTick = 33;
    x->ulReEstTimerLen = 4000;
    EXPECT_EQ(HttpApiCmSmooth(), 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlGrpCbList), 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgCbList), 0u);
    EXPECT_EQ(x->StaticPerstConnList.ulCount, 0u);
    EXPECT_EQ(x->ulMsgSndCnt, 0u);
    EXPECT_EQ(x->ulKeepAliveTick, 33u);
    EXPECT_EQ(x->ulReEstTimerLen, 1000u);
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, 0), nullptr);  // not made again
    EXPECT_NE(x->pstCmCbArray, nullptr);
    auto ev = MsgEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event, 3u);
    HttpApiCmDeInit();
    EXPECT_EQ(HttpApiCmSmooth(), 0u);  // not initialised: nothing
}

TEST_P(CmTimers, DeInitReportsAndFreesWhatIsLeft) {
    Start();
    HttpCmCb *d = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, d, 1, 4, 9, 1, nullptr, 101, &m), 0u);
    ASSERT_EQ(TLock(d->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, d, m, HTTP_CM_LIST_WAIT), 0u);
    TUnlock(d->pCmCbMutex);
    HttpCmMsgCb *loose = nullptr;
    // A message without a link. It has to be freed like the waiting one but raises no event, which
    // is why one event is expected below for two messages.
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 4, 10, 1, nullptr, 101, &loose), 0u);
    HttpApiCmDeInit();
    EXPECT_EQ(MsgEvents().size(), 1u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::DeleteTlConnect), 1u);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
    EXPECT_EQ(FakeHost::Get().MutexCount(), 0u);
}

CM_BOTH_MODES(CmTimers);

// Races replayed on one thread: the link named by a walk goes and its block is taken again
// just before the walk takes the link's mutex.
TEST(CmRaces, KeepAliveWalkLeavesABlockTakenAgainAlone) {
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    CmSetup s;
    // With a single block, the link made inside the hook can only land in the block the old one
    // has just left.
    s.cfg[0].ulMaxCmCbNum = 1;
    s.cfg[0].ulTimerKeepAlive = 10;
    ASSERT_EQ(s.Init(), 0u);
    TagCmMutexes();
    HttpCmCtx *x = Ctx(0);
    TptLink t{1000, 80};
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    // Copied now, because the id in the block changes when it is taken again.
    const uint32_t oldId = b->ulHttpCmCbId;
    x->ulKeepAliveTick = 5000;  // far past its idle length
    FakeHost &h = FakeHost::Get();
    bool fired = false;
    h.beforeLock = [&](void *mutex) {
        // Acts once, at the moment the walk has let go of the context mutex and is about to take
        // the link's. Without the fired check, the deletion below would enter the hook again when
        // it takes the same mutex.
        if (fired || mutex != b->pCmCbMutex || h.HeldOfClass(LockClass::CmCtx) != 0) return;
        fired = true;
        EXPECT_EQ(HttpApiCmDelConnByCmCb(0, oldId), 0u);
        MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);  // fresh idle link, same block
    };
    h.Advance(1000);
    h.beforeLock = nullptr;
    EXPECT_TRUE(fired);
    EXPECT_EQ(b->bIsUsed, 1u);
    // The block is the same but the id is new. The walk must therefore compare the id again once
    // it holds the mutex, or it would close a fresh link on the old one's idle time.
    EXPECT_NE(b->ulHttpCmCbId, oldId);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::DeleteTlConnect), 1u);  // only the destroyed one
    HttpApiCmDeInit();
}

TEST(CmRaces, ReuseLeavesALinkThatWentBusyMeanwhile) {
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    CmSetup s;
    s.cfg[0].ulMaxCmCbNum = 1;
    ASSERT_EQ(s.Init(), 0u);
    TagCmMutexes();
    HttpCmCtx *x = Ctx(0);
    TptLink t{1000, 80};
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    FakeHost &h = FakeHost::Get();
    h.beforeLock = [&](void *mutex) {
        if (mutex != b->pCmCbMutex || h.HeldOfClass(LockClass::CmLink) != 0) return;
        h.beforeLock = nullptr;
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
        TUnlock(b->pCmCbMutex);
    };
    FakeCm::Get().agingFlagOut = 0;
    HttpCmCb *got = nullptr;
    // The only link is idle when the search picks it and busy by the time its mutex is held. The
    // search must look at the state again and give up with 212 instead of handing out a link in
    // use.
    EXPECT_HTTP_ERR(HttpCmGetValidCmCb(x, nullptr, HTTP_CM_LINK_TYPE_NON_PERST, HTTP_INVALID_ID, &t.info, &got), 212, 33);
    // The request asked for another link type, so an unchanged type shows that the link was not
    // converted before the state was checked.
    EXPECT_EQ(b->enLinkType, static_cast<uint32_t>(HTTP_CM_LINK_TYPE_DYN_PERST));
    HttpApiCmDeInit();
}

TEST(CmLockOrder, CheckerRefusesTheForbiddenOrders) {
    using L = LockClass;
    // The first class is the one already held, the second the one wanted. The order runs from link
    // to context to delimit, so code holding the context mutex must release it before it takes a
    // link's.
    EXPECT_TRUE(LockOrderAllowed(L::CmLink, L::CmCtx));
    EXPECT_TRUE(LockOrderAllowed(L::CmLink, L::CmDelimit));
    EXPECT_TRUE(LockOrderAllowed(L::CmLink, L::CmStat));
    EXPECT_TRUE(LockOrderAllowed(L::CmCtx, L::CmDelimit));
    EXPECT_FALSE(LockOrderAllowed(L::CmCtx, L::CmLink));
    // Two link mutexes at once are refused as well, so a walk over links holds one at a time.
    EXPECT_FALSE(LockOrderAllowed(L::CmLink, L::CmLink));
    EXPECT_FALSE(LockOrderAllowed(L::CmDelimit, L::CmCtx));
}

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

TEST(CmLockFailures, AFreeThatCannotLeaveItsListKeepsTheBlock) {
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    CmSetup s;
    ASSERT_EQ(s.Init(), 0u);
    TagCmMutexes();
    HttpCmCtx *x = Ctx(0);
    TptLink t;
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    const uint32_t id = b->ulHttpCmCbId;
    FakeHost &h = FakeHost::Get();
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    // Taking the link off its list needs the context mutex, and that lock is made to fail while
    // the link mutex is already held.
    h.failLock = [x](void *m) { return m == x->pCmCtxMutex; };
    EXPECT_NE(HttpCmFreeCmCb(x, b), 0u);
    h.failLock = nullptr;
    EXPECT_EQ(b->bIsUsed, 1u);  // still on the idle list: not back in the pool
    EXPECT_EQ(b->ulHttpCmCbId, id);
    EXPECT_EQ(x->DynPerstConnList.ulCount, 1u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 1u);
    TUnlock(b->pCmCbMutex);
    // The id is still valid after the failed free, so the same link can be deleted again, and this
    // time the block returns to the pool.
    EXPECT_EQ(HttpApiCmDelConnByCmCb(0, id), 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
    HttpApiCmDeInit();
}

}  // namespace
}  // namespace zortest
