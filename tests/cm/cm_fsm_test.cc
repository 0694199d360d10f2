// The link state machine: its table, establishment and re-establishment, link timers, working-life
// handlers, and up-calls that change the link under the handler.
#include "cm_fixture.h"

namespace zortest {
namespace {

// Checks the link state machine from its table upward: which state and event pairs have a handler,
// then what those handlers do when driven through the dispatcher, by timers run on the fake clock,
// or by core events. Results are read from the link's state, lists and flags, and from the
// up-calls the fake records in order. Link handlers are called with the link's mutex held, while
// tests that move the clock release it first. Reports for a link itself carry all-ones core ids,
// which is how the tests tell them from reports for single messages.
TEST(CmFsmTable, FilledSlotsAreExactlyThePartsPairs) {
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    CmSetup s;
    ASSERT_EQ(s.Init(), 0u);
    // The row index is the state and the numbers in it are the events that state accepts. Row 0 is
    // empty, so state 0 accepts nothing.
    const std::vector<std::vector<uint32_t>> allowed = {
        {},
        {1, 2, 3, 4, 5, 9, 12, 13, 14, 15, 17},
        {4, 5, 6, 13, 17},
        {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17},
        {13, 16},
        {4, 5, 9, 12, 13, 14, 15, 17, 18, 19},
        {4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19},
        {4, 7, 8, 9, 10, 11, 13, 14, 15},
    };
    size_t filled = 0;
    for (uint32_t st = 0; st < 8; ++st)
        for (uint32_t ev = 0; ev < 20; ++ev) {
            const bool want = std::find(allowed[st].begin(), allowed[st].end(), ev) != allowed[st].end();
            EXPECT_EQ(HttpCmFsmSlot(st, ev) != nullptr, want) << "state " << st << " event " << ev;
            // Counts the expected pairs, not the filled slots, so the total below guards this
            // list: 0 + 11 + 5 + 12 + 2 + 10 + 13 + 9 = 62.
            filled += want;
        }
    EXPECT_EQ(filled, 62u);
    // The dispatcher refuses a state out of range and an empty slot, and leaves the link alone.
    TptLink t;
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    HttpCmCtx *x = Ctx(0);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    for (uint32_t st : {0u, 8u, 0xFFFFFFFFu}) {
        // Written straight into the field, so that an impossible state can be set up without
        // touching the link lists. It has to be put back afterwards for the rest of the test.
        b->enLinkState = st;
        EXPECT_HTTP_ERR(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_DESTROY), 205, 35);
    }
    b->enLinkState = HTTP_CM_LINK_STATE_CONNECTED;
    // An empty slot gives the same error 205 as a bad state, so the log text is what shows which
    // check refused. Old lines are cleared to make sure it comes from this call.
    FakeHost::Get().logs.clear();
    EXPECT_HTTP_ERR(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_CANCEL_REQ), 205, 35);
    EXPECT_TRUE(FakeHost::Get().LogContains("FSM Function is null ptr"));
    EXPECT_EQ(b->bIsUsed, 1u);
    TUnlock(b->pCmCbMutex);
    // These are plain tests without the fixture, so they register the fake and shut the manager
    // down by hand.
    HttpApiCmDeInit();
}

TEST(CmFsmTable, StatusTestsOfABlock) {
    struct Case {
        const char *text;
        uint32_t is101, is2xx;
    };
    // Leading blanks and line ends are skipped, and several spaces may stand before the code. A
    // space must follow it: "1010" is not 101, and neither is a 101 at the very end of the block.
    // "2a0" fails because all three places must be digits.
    const Case cases[] = {
        {"HTTP/1.1 101 Switching", 1, 0}, {" \r\nHTTP/1.1   101 x", 1, 0}, {"HTTP/1.1 1010 x", 0, 0},
        {"HTTP/1.1 101", 0, 0},           {"HTTP/1.1 200 OK", 0, 1},      {"HTTP/1.1 2a0 OK", 0, 0},
        {"HTTP/1.1 407 Auth", 0, 0},      {"", 0, 0},
    };
    for (const Case &c : cases) {
        // A handle built on the stack over the literal. Its length leaves out the terminating
        // zero, so the parser must stop by length.
        RefString r{static_cast<uint32_t>(strlen(c.text)), reinterpret_cast<uint8_t *>(const_cast<char *>(c.text)), 1, nullptr};
        EXPECT_EQ(HttpCmIs101Rsp(&r), c.is101) << c.text;
        EXPECT_EQ(HttpCmIs2xxRsp(&r), c.is2xx) << c.text;
    }
    // A null handle is answered with 0, so callers may ask about a block without data.
    EXPECT_EQ(HttpCmIs2xxRsp(nullptr), 0u);
}

class CmFsm : public CmRunning {
protected:
    // A link of the kind without a transport link yet, its mutex held.
    HttpCmCb *Fresh(uint32_t kind) {
        // Unlike MakeLink, this sets no transport id or state and returns with the mutex held, so
        // the caller must unlock it.
        HttpCmCb *b = nullptr;
        EXPECT_EQ(HttpCmAllocCmCb(x, nullptr, kind, HTTP_INVALID_ID, &t.info, &b), 0u);
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        return b;
    }
    HttpCmMsgCb *Msg(HttpCmCb *b, uint32_t list, uint32_t coreCb = 7) {
        HttpCmMsgCb *m = nullptr;
        // The second id is 500 plus the core id, so message 4 has 504. Tests use the pair to tell
        // a right id from a wrong one.
        EXPECT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 1, coreCb, 500 + coreCb, nullptr, 101, &m), 0u);
        EXPECT_EQ(HttpCmSetMsgCbToList(x, b, m, list), 0u);
        return m;
    }
    TptLink t{1000, 80};
};

TEST_P(CmFsm, ClientLinkConnectsAndComesUp) {
    FakeCm &f = FakeCm::Get();
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_NON_PERST);
    // Called directly and not through the dispatcher, to look at the connect step alone: the
    // transport call, the ids it returned and the 2000 ms link timer.
    ASSERT_EQ(HttpCmFsmIdleOrTlsConnSendMsgStartTimerSetParamAndConnect(b, x, nullptr), 0u);
    auto c = f.Of(CmEntry::CreateTlConnect);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].protType, 1u);
    EXPECT_EQ(c[0].loc.iPort, 1000);
    EXPECT_EQ(c[0].rem.addrs[0].aucAddr[3], 2u);
    EXPECT_EQ(b->ulTptLinkId, 100u);
    EXPECT_EQ(b->ulTptTimeStamp, 5000u);
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, 0)->lenMs, 2000u);
    EXPECT_EQ(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_EST_SUCC), 0u);
    auto ev = f.Of(CmEntry::HiEventInd);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event, 1u);
    EXPECT_EQ(ev[0].timeStamp, 5000u);
    EXPECT_EQ(ev[0].coreCbId, HTTP_INVALID_ID);
    ASSERT_TRUE(ev[0].hasLinkInfo);
    EXPECT_EQ(ev[0].linkInfo.ulHttpCmCtxId, 0u);
    // The report still shows IDLE because it goes up before the handler changes the state. The
    // upper layer therefore sees the link as it was when the connection came up.
    EXPECT_EQ(ev[0].linkInfo.enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_IDLE));
    EXPECT_EQ(ev[0].rem.iPort, 80);
    // Nothing waits: a non-persistent client link goes to CLOSING, the timer stopped.
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CLOSING));
    EXPECT_EQ(x->NonPerstConnList.ulCount, 1u);
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, 0), nullptr);
    TUnlock(b->pCmCbMutex);
    // A dynamic one becomes CONNECTED and idle.
    HttpCmCb *d = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    ASSERT_EQ(HttpCmFsmIdleOrTlsConnSendMsgStartTimerSetParamAndConnect(d, x, nullptr), 0u);
    EXPECT_EQ(HttpCmFsmEntry(x, d, nullptr, HTTP_CM_FSM_EVT_EST_SUCC), 0u);
    EXPECT_EQ(d->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    EXPECT_EQ(x->DynPerstConnList.ulCount, 1u);
    TUnlock(d->pCmCbMutex);
}

TEST_P(CmFsm, ConnectFailureLeavesTheTimerToCleanUp) {
    FakeCm &f = FakeCm::Get();
    f.result[static_cast<int>(CmEntry::CreateTlConnect)] = 4;
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    HttpCmMsgCb *m = Msg(b, HTTP_CM_LIST_WAIT);
    // The error is returned but the link is not reset on the spot. Its timer is already running,
    // and the waiting message stays queued until that fires.
    EXPECT_HTTP_ERR(HttpCmFsmIdleOrTlsConnSendMsgStartTimerSetParamAndConnect(b, x, m), 218, 53);
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 18), 1u);
    // The counter goes up for each attempt, even one that fails.
    EXPECT_EQ(x->ulLinkCreateCnt, 1u);
    TUnlock(b->pCmCbMutex);
    const uint32_t id = b->ulHttpCmCbId;
    FakeHost::Get().Advance(2000);  // link timer: reset, the waiting message gets CM event 3
    // A reset gives the block a new id, so an id kept from before no longer matches the link.
    EXPECT_NE(b->ulHttpCmCbId, id);
    auto ev = MsgEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event, 3u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgCbList), 0u);
}

TEST_P(CmFsm, TlsLinkReportsEstablishmentThenFailsItsHandshake) {
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    int ctx = 0;
    b->ulTlsType = 1;
    b->pvTlsCtx = &ctx;
    b->ulTptLinkId = 3;
    HttpCmMsgCb *m = Msg(b, HTTP_CM_LIST_WAIT);
    static_cast<void>(m);
    // Two steps run in one event: establishment is reported, then the handshake starts. The upper
    // layer has therefore already seen event 1 when the handshake fails and the link is freed.
    const uint32_t ret = HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_EST_SUCC);
    EXPECT_HTTP_ERR(ret, 234, 41);  // no TLS record registered
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_EQ(FakeCm::Get().Of(CmEntry::HiEventInd)[0].event, 1u);
    EXPECT_TRUE(MsgEvents().empty());  // reason all-ones: no event for the messages
    TUnlock(b->pCmCbMutex);
}

TEST_P(CmFsm, ConfiguredLinkRetriesThenPauses) {
    // The base has already initialised a manager without configured links. They are read at init,
    // so it is shut down, given one link and started again.
    HttpApiCmDeInit();
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    s.AddPerst(1);
    ASSERT_EQ(s.Init(), 0u);
    // The context is fetched again because the second init set it up anew.
    x = Ctx(0);
    FakeHost &h = FakeHost::Get();
    h.timerStarts.clear();
    // The first 1000 ms reach the initial connect. Tries follow at 1000, 3000 and 5000 ms; at 7000
    // ms no fourth is made and the 30000 ms pause begins.
    for (int i = 0; i < 4; ++i) h.Advance(i == 0 ? 1000 : 2000);  // accepted, never answered
    std::vector<uint32_t> lens;
    // Other timer groups are left out, so only link timers are compared.
    for (const Timer &tm : h.timerStarts)
        if (tm.group == x->pCmCbTimerGrp) lens.push_back(tm.lenMs);
    EXPECT_EQ(lens, std::vector<uint32_t>({2000, 2000, 2000, 30000}));
    HttpCmCb *b = &x->pstCmCbArray[0];
    // The count is back at 0, so a full set of tries is available after the pause.
    EXPECT_EQ(b->ulRstCount, 0u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::CreateTlConnect), 3u);
    // The tries at 3000 and 5000 ms each delete the one before; the third has not been deleted yet
    // when the pause starts.
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::DeleteTlConnect), 2u);  // the old try goes first
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_IDLE));
}

TEST_P(CmFsm, ConfiguredLinkConnectFailureBacksOff) {
    HttpApiCmDeInit();
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    s.AddPerst(1);
    ASSERT_EQ(s.Init(), 0u);
    x = Ctx(0);
    // Can be set after init, because the first connect only happens when the 1000 ms timer fires.
    FakeCm::Get().result[static_cast<int>(CmEntry::CreateTlConnect)] = 1;
    FakeHost &h = FakeHost::Get();
    h.Advance(1000);
    HttpCmCb *b = &x->pstCmCbArray[0];
    // A configured link keeps its block when a connect fails, while a dynamic one is reset by its
    // timer. Here the retry count becomes 1 and the timer is started again.
    EXPECT_EQ(b->bIsUsed, 1u);
    EXPECT_EQ(b->ulRstCount, 1u);
    const Timer *tm = h.RunningTimer(x->pCmCbTimerGrp, 0);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->lenMs, 2000u);  // the stepped interval
    auto ev = FakeCm::Get().Of(CmEntry::HiEventInd);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event, 2u);
    // No transport link was made, so there is no time stamp to report and the field is all ones.
    EXPECT_EQ(ev[0].timeStamp, HTTP_INVALID_ID);
    EXPECT_EQ(h.StatTotal(2, 18), 1u);
}

TEST_P(CmFsm, StaleTimerExpiriesAreRefused) {
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    ASSERT_EQ(HttpCmStartLinkTimer(x, b, 100), 0u);
    // Saved between the two starts, so it names the first one, which the restart made invalid.
    const uint32_t old = b->ulTimerSeq;
    ASSERT_EQ(HttpCmStartLinkTimer(x, b, 100), 0u);  // restarted: the old expiry is stale
    HttpCmMsgCb *m = Msg(b, HTTP_CM_LIST_PIPE);
    ASSERT_EQ(HttpCmRestartMsgTimer(x, m), 0u);
    TUnlock(b->pCmCbMutex);
    EXPECT_HTTP_ERR(HttpCmTimeOutEventHandler(x, 0, HTTP_CM_TIMER_LINK, old), 231, 34);
    // A number ahead of the current one is refused as well, so the test is for equality and not
    // for age. An unknown timer kind, 104, gives error 4.
    EXPECT_HTTP_ERR(HttpCmTimeOutEventHandler(x, m->ulHttpMsgCbId, HTTP_CM_TIMER_WAIT_RSP, m->ulTimerSeq + 1), 232, 34);
    EXPECT_HTTP_ERR(HttpCmTimeOutEventHandler(x, 0, 104, 0), 4, 34);
    EXPECT_EQ(b->bIsUsed, 1u);
    // The current one runs: the oldest message's expiry cancels it and resets the link.
    EXPECT_EQ(HttpCmTimeOutEventHandler(x, m->ulHttpMsgCbId, HTTP_CM_TIMER_WAIT_RSP, m->ulTimerSeq), 0u);
    auto ev = MsgEvents();
    ASSERT_EQ(ev.size(), 1u);
    // The message is told of a timeout with event 12, and because it heads the pipe list the link
    // goes with it.
    EXPECT_EQ(ev[0].event, 12u);
    EXPECT_EQ(b->bIsUsed, 0u);
}

TEST_P(CmFsm, ServerLinkNotConfirmedInTimeIsFreed) {
    uint32_t id = 0;
    HttpCmTlsParam tls{1, nullptr, 0};  // TLS without a context: no TLS
    ASSERT_EQ(HttpCmNewConnHandler(x, 55, 66, &t.info, &tls, &id), 0u);
    HttpCmCtx *pc = nullptr;
    HttpCmCb *b = nullptr;
    // Looks the link up by the id handed back, which proves that this id is valid to callers.
    ASSERT_EQ(HttpCmGetCmCb(0, id, &pc, &b), 0u);
    EXPECT_NE(b->ulFlags & HTTP_CM_CB_FLAG_SERVER, 0u);
    EXPECT_EQ(b->ulTlsType, 0u);
    EXPECT_EQ(b->ulTptLinkId, 55u);
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, HTTP_CM_CB_ID_INDEX(id))->lenMs, 5000u);
    // No confirmation came within 5000 ms, so the link is freed and transport link 55 is deleted
    // with it.
    FakeHost::Get().Advance(5000);
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_EQ(FakeCm::Get().Of(CmEntry::DeleteTlConnect)[0].tptLinkId, 55u);
    // A new connection whose event fails leaves nothing behind.
    FakeHost::Get().timerStartResult = 9;
    EXPECT_HTTP_ERR(HttpCmNewConnHandler(x, 56, 67, &t.info, nullptr, &id), 225, 53);
    FakeHost::Get().timerStartResult = 0;
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
}

TEST_P(CmFsm, PersistentLinkEndGoesUpTlsFirst) {
    HttpCmCb *d = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmCb *n = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    // Marks the handshake as done, so the end of this link has two reports: 16 for TLS first, then
    // 3 for the link.
    d->bIsTlsConn = 1;
    ASSERT_EQ(HttpApiCmDelConnByCmCb(0, n->ulHttpCmCbId), 0u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::HiEventInd), 0u);  // a non-persistent link reports neither
    ASSERT_EQ(HttpApiCmDelConnByCmCb(0, d->ulHttpCmCbId), 0u);
    auto ev = FakeCm::Get().Of(CmEntry::HiEventInd);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].event, 16u);
    EXPECT_EQ(ev[1].event, 3u);
    EXPECT_EQ(ev[1].coreCtxId, HTTP_INVALID_ID);
    // Both deletions are counted, although the non-persistent link sent no report.
    EXPECT_EQ(x->ulLinkDeleteCnt, 2u);
}

TEST_P(CmFsm, ADestroyFromInsideAnUpCallStopsTheHandler) {
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    b->ulTptLinkId = 9;
    const uint32_t id = b->ulHttpCmCbId;
    // Runs inside the handler's own up-call, while this thread holds the link's mutex, and the
    // delete must still succeed.
    FakeCm::Get().action = [&](const CmCall &c) {
        if (c.entry == CmEntry::HiEventInd && c.event == 1) EXPECT_EQ(HttpApiCmDelConnByCmCb(0, id), 0u);
    };
    // After the up-call the handler has to look at the link again. It finds it gone and returns
    // 205; carrying on would put a freed link into CONNECTED and onto the idle list.
    EXPECT_HTTP_ERR(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_EST_SUCC), 205, 51);
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_EQ(b->enLinkState, HTTP_CM_LINK_STATE_INVALID);  // nothing written after the call
    EXPECT_EQ(x->DynPerstConnList.ulCount, 0u);
    TUnlock(b->pCmCbMutex);
}

TEST_P(CmFsm, ReadUntilCloseCompletesOnlyOnACleanClose) {
    for (uint32_t tptEvent : {3u, 13u}) {
        SCOPED_TRACE(tptEvent);
        FakeCm::Get().calls.clear();
        HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
        b->ulTptLinkId = 9;
        HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
        HttpCmMsgCb *m = Msg(b, HTTP_CM_LIST_PIPE);
        m->stDlmtInfo.ulFlags |= 1u << 3;  // close mode
        // Set by hand because this test skips the transport handler, which normally records it.
        // The DISCONNECT event alone does not tell a clean close, 3, from a broken one, 13.
        b->enTptEvent = tptEvent;
        EXPECT_EQ(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_DISCONNECT), 0u);
        TUnlock(b->pCmCbMutex);
        auto ind = FakeCm::Get().Of(CmEntry::HiMsgInd);
        if (tptEvent == 3) {
            ASSERT_EQ(ind.size(), 1u);
            // An empty indication marks the end of the body, as no bytes came with the close.
            EXPECT_TRUE(ind[0].bytes.empty());
            EXPECT_TRUE(MsgEvents().empty());  // completed: no failure report
        } else {
            EXPECT_TRUE(ind.empty());
            ASSERT_EQ(MsgEvents().size(), 1u);
            EXPECT_EQ(MsgEvents()[0].event, 3u);
        }
        EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgCbList), 0u);
    }
}

TEST_P(CmFsm, CongestionInformsEveryMessageAndKeepsTheState) {
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CLOSING);
    Msg(b, HTTP_CM_LIST_PIPE, 1);
    Msg(b, HTTP_CM_LIST_WAIT, 2);
    EXPECT_EQ(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_CONG), 0u);
    EXPECT_NE(b->ulFlags & HTTP_CM_CB_FLAG_TPT_CONG, 0u);
    EXPECT_EQ(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_CONG_DISPEL), 0u);
    EXPECT_EQ(b->ulFlags & HTTP_CM_CB_FLAG_TPT_CONG, 0u);
    std::vector<uint32_t> got;
    // Packs event and message into one number: 71 is event 7 for message 1. The expected list thus
    // also fixes the order, with the pipe list before the wait list, for congestion and for its
    // end.
    for (const CmCall &c : MsgEvents()) got.push_back(c.event * 10 + c.coreCbId);
    EXPECT_EQ(got, std::vector<uint32_t>({71, 72, 81, 82}));
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CLOSING));
    TUnlock(b->pCmCbMutex);
}

TEST_P(CmFsm, CancelAndExpiryOnTheWaitAndPipeLists) {
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
    HttpCmMsgCb *p1 = Msg(b, HTTP_CM_LIST_PIPE, 1);
    HttpCmMsgCb *p2 = Msg(b, HTTP_CM_LIST_PIPE, 2);
    HttpCmMsgCb *w = Msg(b, HTTP_CM_LIST_WAIT, 3);
    // A message on the wait list can be dropped alone: it is freed and told with event 12, and the
    // link stays up.
    EXPECT_EQ(HttpCmFsmEntry(x, b, w, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE), 0u);
    EXPECT_EQ(w->bIsUsed, 0u);
    ASSERT_EQ(MsgEvents().size(), 1u);
    EXPECT_EQ(MsgEvents()[0].event, 12u);
    // Pipelined responses come back in request order, so a later request cannot simply be removed.
    // It keeps its place with a mark, and the link is flagged ABNORMAL.
    EXPECT_EQ(HttpCmFsmEntry(x, b, p2, HTTP_CM_FSM_EVT_CANCEL_REQ), 0u);  // not the oldest: only marked
    EXPECT_NE(p2->ulFlags & HTTP_CM_MSG_FLAG_CANCELED, 0u);
    EXPECT_NE(b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL, 0u);
    EXPECT_EQ(b->bIsUsed, 1u);
    EXPECT_EQ(MsgEvents().size(), 1u);  // a cancel is never reported back
    EXPECT_EQ(HttpCmFsmEntry(x, b, p1, HTTP_CM_FSM_EVT_CANCEL_REQ), 0u);  // the oldest: the link goes
    EXPECT_EQ(b->bIsUsed, 0u);
    TUnlock(b->pCmCbMutex);
}

TEST_P(CmFsm, CoreEventsBecomeLinkEvents) {
    HttpCmCb *b = Fresh(HTTP_CM_LINK_TYPE_DYN_PERST);
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
    Msg(b, HTTP_CM_LIST_WAIT, 4);
    // The core id 4 is right but 999 is not 504, so both ids must match before an event may touch
    // a message.
    EXPECT_HTTP_ERR(HttpCmCoreEventHandler(x, b, 1, 4, 999, HTTP_CM_FSM_EVT_CANCEL_REQ, nullptr), 214, 37);
    // The ids are valid this time; events 14 and 15 are refused because the core may not raise
    // them.
    for (uint32_t ev : {14u, 15u}) EXPECT_HTTP_ERR(HttpCmCoreEventHandler(x, b, 1, 4, 504, ev, nullptr), 209, 34);
    EXPECT_EQ(HttpCmCoreEventHandler(x, b, 1, 4, 504, HTTP_CM_FSM_EVT_CANCEL_REQ, nullptr), 0u);
    EXPECT_EQ(b->stWaitList.ulCount, 0u);
    // The message was already removed by the cancel, yet DESTROY with its ids still succeeds,
    // because it acts on the link.
    EXPECT_EQ(HttpCmCoreEventHandler(x, b, 1, 4, 504, HTTP_CM_FSM_EVT_DESTROY, nullptr), 0u);
    EXPECT_EQ(b->bIsUsed, 0u);
    TUnlock(b->pCmCbMutex);
}

CM_BOTH_MODES(CmFsm);

}  // namespace
}  // namespace zortest
