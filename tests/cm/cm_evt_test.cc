// Transport events and received blocks entering a link: conversion, the end of an exchange, the
// TLS upgrade table, read-until-close by transport event, and the host's links to a destination.
#include "cm_fixture.h"

namespace zortest {
namespace {

// Feeds a running connection manager on the fake host with transport events, received blocks and
// direct service calls, then reads the result from the link's fields, the pool counts and the
// calls the fakes recorded. Tests that call a link handler directly first make a link, take its
// mutex and hold it through the call, since the handler works on a link its caller has locked. A
// link that a handler frees can still be read and unlocked afterwards, which is how the tests see
// that it is gone. The later groups cover end-point lookup, lingering close, the pipeline mask and
// the checks on a link named for a request.
class CmEvt : public CmRunning {
protected:
    // TLS entries are registered on top of what the base sets up, because the upgrade cases count
    // TlsCreateConn calls; with no TLS record a handshake ends in error 234, as the state machine
    // tests show.
    void SetUp() override {
        CmRunning::SetUp();
        ASSERT_EQ(FakeCm::Get().RegisterTls(), 0u);
    }
    // A busy client link with one sent request (complete unless said) on its pipe list; the
    // link's mutex held.
    HttpCmCb *Busy(uint32_t kind, HttpCmMsgCb **ppm, uint32_t method = 3, bool reqDone = true) {
        HttpCmCb *b = MakeLink(kind, HTTP_CM_LINK_STATE_BUSY, t);
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        HttpCmMsgCb *m = nullptr;
        EXPECT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 1, 9, 900, &method, 101, &m), 0u);
        // The flag outlives a block's free (every block sent writes it): set it either way.
        m->ulFlags = reqDone ? (m->ulFlags | HTTP_CM_MSG_FLAG_REQ_FINISHED) : (m->ulFlags & ~HTTP_CM_MSG_FLAG_REQ_FINISHED);
        // The handler gets the message by its id and the link by pointer, so both must be tied
        // together here before a block is delivered. The mutex taken above stays with the caller,
        // who must unlock it.
        EXPECT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
        *ppm = m;
        return b;
    }
    // A framed block of the text for the message.
    uint32_t Deliver(HttpCmCb *b, HttpCmMsgCb *m, const char *text, uint32_t type, uint32_t last) {
        HttpCmMsgBlk *k = nullptr;
        EXPECT_EQ(HttpCmMsgAllocMsgBlk(x, b, &k), 0u);
        // The id is copied from the message before the handler runs, because a final block can
        // free the message.
        k->ulHttpMsgCbId = m->ulHttpMsgCbId;
        k->enMsgType = type;
        k->bIsLastBlk = last;
        // The length comes from strlen, so the terminating zero is not part of the received bytes.
        EXPECT_EQ(HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, static_cast<uint32_t>(strlen(text)),
                                           reinterpret_cast<const uint8_t *>(text), &k->hdlData), 0u);
        const uint32_t ret = HttpCmHndlMsgFromTpt(x, b, k, nullptr);
        // The block stays the caller's whatever the handler answers, so it is freed on success and
        // on failure alike; the handler's own result is kept in ret and returned.
        static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
        return ret;
    }
    // Local port 1000 and remote port 80.
    TptLink t{1000, 80};
    // Only the address matters: it serves as a non-null TLS context that a link and a message can
    // share.
    int tlsCtx = 0;
};

TEST_P(CmEvt, TransportEventsConvertOrAreRefused) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    // A refused event leaves its number in enTptEvent and the link's state as it was. A handled
    // one puts the field back to HTTP_INVALID_ID, as event 4 shows below.
    for (uint32_t ev : {0u, 9u, 10u, 11u, 12u, 17u, 18u, 0xFFFFFFFFu}) {
        EXPECT_HTTP_ERR(HttpCmTptEventHandler(x, b, 1, 2, ev), 209, 40) << ev;
        EXPECT_EQ(b->enTptEvent, ev);
        EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
    }
    EXPECT_EQ(HttpCmTptEventHandler(x, b, 1, 2, 4), 0u);  // send success: nothing
    EXPECT_EQ(b->enTptEvent, HTTP_INVALID_ID);
    // Event 7 is congestion: it only raises a flag, and the call still counts as a success.
    EXPECT_EQ(HttpCmTptEventHandler(x, b, 1, 2, 7), 0u);
    EXPECT_NE(b->ulFlags & HTTP_CM_CB_FLAG_TPT_CONG, 0u);
    TUnlock(b->pCmCbMutex);
    // Conversion of link events: only those the Part names report.
    const std::pair<uint32_t, uint32_t> conv[] = {{3, 2}, {4, 3}, {8, 5}, {9, 6}, {13, 3}, {14, 12}, {15, 3}, {17, 3}, {19, 15},
                                                  {12, HTTP_INVALID_ID}, {16, HTTP_INVALID_ID}, {0xFFFFFFFF, HTTP_INVALID_ID}};
    // The mapping is many to one: link events 4, 13, 15 and 17 all become 3, so the original cause
    // cannot be read back from the result. An event with no counterpart gives HTTP_INVALID_ID.
    for (auto [l, c] : conv) EXPECT_EQ(HttpCmLinkEvtToCmEvt(l), c) << l;
}

TEST_P(CmEvt, ReadUntilCloseCompletesOnlyOnTransportEvent3) {
    for (uint32_t ev : {3u, 13u, 16u}) {
        SCOPED_TRACE(ev);
        // The fake keeps its calls across passes, so they are cleared to make the counts below
        // belong to this event alone.
        FakeCm::Get().calls.clear();
        HttpCmMsgCb *m = nullptr;
        HttpCmCb *b = Busy(HTTP_CM_LINK_TYPE_DYN_PERST, &m);
        // Bit 3 (value 8) marks a body whose end is the close of the link, so the close itself may
        // complete the response.
        m->stDlmtInfo.ulFlags |= 1u << 3;
        // 77 and 88 are the transport id and time stamp that MakeLink gave the link. All three
        // events return 0; what differs is how the message ends.
        EXPECT_EQ(HttpCmTptEventHandler(x, b, 77, 88, ev), 0u);
        TUnlock(b->pCmCbMutex);
        // Exactly one of two reports goes up: for event 3 a message indication that completes the
        // response, for 13 and 16 an event that reports its failure. Both together, or neither,
        // would be wrong.
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::HiMsgInd), ev == 3 ? 1u : 0u);
        EXPECT_EQ(MsgEvents().size(), ev == 3 ? 0u : 1u);
        EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
    }
}

TEST_P(CmEvt, AFinalResponseEndsTheExchange) {
    HttpCmMsgCb *m = nullptr;
    HttpCmCb *b = Busy(HTTP_CM_LINK_TYPE_DYN_PERST, &m);
    // Block type 201 goes with the start of a final response, 202 with an interim 1xx answer and
    // 203 with later bytes. The last flag of 1 is what ends the exchange here.
    EXPECT_EQ(Deliver(b, m, "HTTP/1.1 200 OK\r\n\r\n", 201, 1), 0u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    // The link is back on the idle list, free for another request, and the message control block
    // has been returned to its pool.
    EXPECT_EQ(x->DynPerstConnList.ulCount, 1u);
    auto ind = FakeCm::Get().Of(CmEntry::HiMsgInd);
    ASSERT_EQ(ind.size(), 1u);
    EXPECT_EQ(std::string(ind[0].bytes.begin(), ind[0].bytes.end()), "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgCbList), 0u);
    TUnlock(b->pCmCbMutex);
    // Connection: close, or a response before the request was sent whole: the link goes.
    for (bool closeHdr : {true, false}) {
        HttpCmMsgCb *m2 = nullptr;
        // closeHdr also serves as the reqDone argument. The true pass has a complete request and a
        // close mark; the false pass has no close mark but an unfinished request. Each pass
        // therefore has just one reason to drop the link.
        HttpCmCb *b2 = Busy(HTTP_CM_LINK_TYPE_DYN_PERST, &m2, 3, closeHdr);
        if (closeHdr) m2->stDlmtInfo.bIsConnClose = 1;
        EXPECT_EQ(Deliver(b2, m2, "HTTP/1.1 200 OK\r\n\r\n", 201, 1), 0u);
        EXPECT_EQ(b2->bIsUsed, 0u) << closeHdr;
        TUnlock(b2->pCmCbMutex);
    }
}

TEST_P(CmEvt, AResponseStillArrivingRestartsItsTimer) {
    HttpCmMsgCb *m = nullptr;
    HttpCmCb *b = Busy(HTTP_CM_LINK_TYPE_DYN_PERST, &m);
    EXPECT_EQ(Deliver(b, m, "HTTP/1.1 200 OK\r\n", 201, 0), 0u);
    // The sequence number identifies one start of the timer. It has to be read before the next
    // block, since a restart changes it and makes the earlier expiry stale.
    const uint32_t seq = m->ulTimerSeq;
    EXPECT_NE(m->ulFlags & HTTP_CM_MSG_FLAG_START_TIMER, 0u);
    EXPECT_EQ(Deliver(b, m, "abc", 203, 0), 0u);
    EXPECT_NE(m->ulTimerSeq, seq);  // stopped and started again
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
    TUnlock(b->pCmCbMutex);
}

// The upgrade table: a link of TLS type 2, the request's own TLS words, the answer.
TEST_P(CmEvt, UpgradeTable) {
    // Each row pairs a request with an answer. The same 200 text brings the link to TLS_CONN for
    // method 9 (CONNECT) but closes it for method 3 (GET) that asked for an upgrade, so the method
    // decides and not the status alone.
    struct UpgCase {
        const char *name;
        uint32_t method;
        // The TLS type of the request itself; 0 means it did not ask for the upgrade, so a 101
        // answer must not start a handshake even though the link's type is 2.
        uint32_t msgTls;
        const char *rsp;
        uint32_t type;
        uint32_t state;  // afterwards; 0 = the link is gone
        bool tlsConnect;
    };
    const UpgCase cases[] = {
        {"Switching", 3, 2, "HTTP/1.1 101 Switching\r\n\r\n", 202, HTTP_CM_LINK_STATE_TLS_UPG, true},
        {"SwitchingUnasked", 3, 0, "HTTP/1.1 101 Switching\r\n\r\n", 202, HTTP_CM_LINK_STATE_BUSY, false},
        {"Continue", 3, 2, "HTTP/1.1 100 Continue\r\n\r\n", 202, HTTP_CM_LINK_STATE_BUSY, false},
        {"NoUpgradeCloses", 3, 2, "HTTP/1.1 200 OK\r\n\r\n", 201, 0, false},
        {"ConnectOk", 9, 2, "HTTP/1.1 200 OK\r\n\r\n", 201, HTTP_CM_LINK_STATE_TLS_CONN, true},
        {"ConnectRefusedCloses", 9, 2, "HTTP/1.1 407 Auth\r\n\r\n", 201, 0, false},
    };
    for (const UpgCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCm::Get().calls.clear();
        HttpCmMsgCb *m = nullptr;
        HttpCmCb *b = Busy(HTTP_CM_LINK_TYPE_DYN_PERST, &m, c.method);
        b->ulTlsType = 2;
        b->pvTlsCtx = &tlsCtx;
        m->ulTlsType = c.msgTls;
        m->pvTlsCtx = &tlsCtx;
        // Only type 201 carries the last flag: an interim 1xx block does not finish the exchange.
        EXPECT_EQ(Deliver(b, m, c.rsp, c.type, c.type == 201 ? 1 : 0), 0u);
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::TlsCreateConn), c.tlsConnect ? 1u : 0u);
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::HiMsgInd), 1u);  // the answer always goes up
        if (c.state == 0) {
            EXPECT_EQ(b->bIsUsed, 0u);
        } else {
            EXPECT_EQ(b->enLinkState, c.state);
        }
        // Surviving links must be freed here. The pool holds 4, and four of the six cases leave a
        // link behind, so the last case would otherwise find no free one.
        if (b->bIsUsed == 1) static_cast<void>(HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DESTROY));
        TUnlock(b->pCmCbMutex);
    }
}

TEST_P(CmEvt, TheHostsLinksToADestination) {
    FakeCm &f = FakeCm::Get();
    ASSERT_EQ(f.Register(true, true), 0u);  // the optimised query
    // Three links to one destination: a is plain, srv is a server link and c uses TLS. The message
    // below has no TLS settings, so a is the one that must be found.
    HttpCmCb *a = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmCb *srv = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t, true);
    HttpCmCb *c = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    c->ulTlsType = 1;
    c->pvTlsCtx = &tlsCtx;
    HttpEndPointAddr loc{65535, 0, nullptr};  // to be chosen
    HttpEndPointAddr rem = HttpCmTptRemEp(&t.info);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 1, 1, 1, nullptr, 101, &m), 0u);
    uint32_t n = 0;
    HttpCmTptLinkEntry *e = nullptr;
    // The only link the host holds has the wrong TLS setting: nothing.
    f.registry = {{0, c->ulHttpCmCbId, 1, 1}};
    ASSERT_EQ(HttpCmGetTptLinkInfo(x, 0, 1, &loc, &rem, &n, &e, m), 0u);
    EXPECT_EQ(n, 0u);
    // It says it holds more: asked again for them (never more than the pool), then checked each.
    f.registry = {{0, c->ulHttpCmCbId, 1, 1}, {0, srv->ulHttpCmCbId, 2, 2}, {0, a->ulHttpCmCbId ^ 0x10000u, 3, 3},
                  {0, a->ulHttpCmCbId, 5, 5}, {1, a->ulHttpCmCbId, 4, 4}};
    // The third entry above is a's id with bit 16 flipped, which only a comparison of the whole id
    // turns away; the fifth has a's true id but belongs to context 1.
    f.reportCount = 5;
    // The out word: the optimised entry answers it through the count the fake reports.
    ASSERT_EQ(HttpCmGetTptLinkInfo(x, 0, 1, &loc, &rem, &n, &e, m), 0u);
    auto q = f.Of(CmEntry::GetLinkInfoByAddr);
    EXPECT_EQ(q.back().capacity, 4u);  // held to the 4 links of the pool
    // The whole id, the context, and never a server link: only a; c fits the address.
    ASSERT_GE(n, 1u);
    bool sawA = false;
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_NE(e[i].ulHttpCmCbId, srv->ulHttpCmCbId);
        // The transport id 5 is checked too, because it tells a's valid entry from the near
        // copies, which carry 3 and 4.
        sawA = sawA || (e[i].ulHttpCmCbId == a->ulHttpCmCbId && e[i].ulTptLinkId == 5);
    }
    EXPECT_TRUE(sawA);
    // The entry array was allocated for the caller, who has to free it.
    HttpSspOsFree(e);
    EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m, nullptr), 0u);
}

// Runs each TEST_P of the suite twice, once with real mutexes and once with lock hooks.
CM_BOTH_MODES(CmEvt);

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

class CmSvc : public CmRunning {
protected:
    TptLink t{1000, 80};
};

TEST_P(CmSvc, LocalEndPointFromTheHostHasExactlyOneAddress) {
    FakeCm &f = FakeCm::Get();
    HttpEndPointAddr rem = HttpCmTptRemEp(&t.info);
    HttpEndPointAddr loc{};
    HttpIpAddr a{HTTP_IP_ADDR_IPV4, {9, 9, 9, 9}, 0};
    f.locEpAddrs = {a};
    ASSERT_EQ(HttpCmGetLocEndPoint(0, &rem, &loc, nullptr), 0u);
    EXPECT_EQ(loc.iPort, 4000);
    ASSERT_EQ(loc.ulIpAddrNum, 1u);
    EXPECT_EQ(loc.pstIpAddrList->aucAddr[0], 9u);
    // On success the address list belongs to the caller and is freed here.
    HttpSspOsFree(loc.pstIpAddrList);
    // None and two are the nearest counts on either side of the single address that is accepted;
    // both give error 229.
    for (size_t n : {size_t{0}, size_t{2}}) {
        f.locEpAddrs.assign(n, a);
        EXPECT_HTTP_ERR(HttpCmGetLocEndPoint(0, &rem, &loc, nullptr), 229, 52) << n;  // the host's record freed
    }
    // With both options off the same call fails with error 6, which callers can tell from the 229
    // of a bad address count.
    ASSERT_EQ(f.Register(false, false), 0u);
    EXPECT_HTTP_ERR(HttpCmGetLocEndPoint(0, &rem, &loc, nullptr), 6, 52);
}

TEST_P(CmSvc, LingerCloseWaitsInClosingForItsTimer) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t, true);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 1, 5, 5, nullptr, 101, &m), 0u);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
    ASSERT_EQ(HttpCmLingerClose(x, b), 0u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CLOSING));
    EXPECT_NE(b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL, 0u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::ShutdownTlConnect), 1u);
    // The mutex is given up before the clock moves, as in the other timer tests; the expiry then
    // works on this link.
    TUnlock(b->pCmCbMutex);
    // After 2000 ms the link is freed, and its one piped message learns of the end through event
    // 3.
    FakeHost::Get().Advance(2000);
    EXPECT_EQ(b->bIsUsed, 0u);
    ASSERT_EQ(MsgEvents().size(), 1u);
    EXPECT_EQ(MsgEvents()[0].event, 3u);
    HttpCmCb *c = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t, true);
    // If the shutdown call itself fails, the state must stay BUSY: a link put into CLOSING without
    // a shutdown would look as if it were already ending.
    FakeCm::Get().result[static_cast<int>(CmEntry::ShutdownTlConnect)] = 1;
    ASSERT_EQ(TLock(c->pCmCbMutex), 0u);
    EXPECT_HTTP_ERR(HttpCmLingerClose(x, c), 225, 34);
    EXPECT_EQ(c->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
    TUnlock(c->pCmCbMutex);
}

CM_BOTH_MODES(CmSvc);

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

class CmPipe : public CmRunning {
protected:
    TptLink t{1000, 80};
};

TEST_P(CmPipe, PipelineMethodsAndTheFlag) {
    HttpCmPipeLineMethod item{5, 1};  // POST
    ASSERT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_PIPELINE_METHOD, &item), 0u);
    EXPECT_EQ(x->ulPipelineMethodMask, 0x3u);
    // The flag starts at 9 so that the 1 read back must have been written by the call. GET was
    // never set in this test, so its bit is on from the start; POST added the other, which makes
    // 0x3.
    item = HttpCmPipeLineMethod{3, 9};
    ASSERT_EQ(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_PIPELINE_METHOD, &item), 0u);
    EXPECT_EQ(item.bFlag, 1u);
    for (uint32_t bad : {0u, 11u, 12u}) {
        item = HttpCmPipeLineMethod{bad, 1};
        EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_PIPELINE_METHOD, &item), 4, 52) << bad;
    }
    EXPECT_EQ(HttpCmGetPipelineFlag(x, 3, 101), 0x3u);   // GET, first block: the mask
    EXPECT_EQ(HttpCmGetPipelineFlag(x, 6, 101), 0u);     // PUT not in the mask
    EXPECT_EQ(HttpCmGetPipelineFlag(x, 3, 102), 0u);     // waits for 100-continue
    EXPECT_EQ(HttpCmGetPipelineFlag(x, 3, 103), 0u);
    // The general switch wins over the mask: GET is still in it, yet the flag is now 0.
    uint32_t off = 0;
    ASSERT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_IS_SUP_PIPELINE, &off), 0u);
    EXPECT_EQ(HttpCmGetPipelineFlag(x, 3, 101), 0u);
}

TEST_P(CmPipe, ANamedLinkRefusesAWrongStateOrTlsPeer) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    int ctx = 0;
    b->ulTlsType = 1;
    b->pvTlsCtx = &ctx;
    b->ulTlsParam = 1;
    HttpCmMsgCb *m = nullptr;
    const uint32_t get = 3;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 1, 1, 1, &get, 101, &m), 0u);
    m->ulTlsType = 1;
    m->pvTlsCtx = &ctx;
    // Type and context agree with the link, so this parameter is the only mismatch and error 238
    // can have no other cause.
    m->ulTlsParam = 2;  // another peer
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    uint32_t locked = 1;
    EXPECT_HTTP_ERR(HttpCmSendReqSpecifyCmCb(x, b, m, &t.info, &get, 101, &locked), 238, 33);
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CLOSING);
    // The TLS settings now match, which leaves the CLOSING state as the only ground for refusal,
    // error 205.
    m->ulTlsParam = 1;
    EXPECT_HTTP_ERR(HttpCmSendReqSpecifyCmCb(x, b, m, &t.info, &get, 101, &locked), 205, 33);
    // A refusal leaves the lock word at 1: the caller still holds the mutex and must release it.
    EXPECT_EQ(locked, 1u);
    TUnlock(b->pCmCbMutex);
    // The message was never put on a link, so nothing else frees it.
    EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m, nullptr), 0u);
}

CM_BOTH_MODES(CmPipe);

}  // namespace
}  // namespace zortest
