// The transport's entries: delivery of framed blocks, framing and delivery in one call,
// transport events, new connections; the end of a server link's requests after a response or a
// request that closes it, and the cap of unanswered requests.
#include <string>

#include "cm_fixture.h"
#include "zorhttp/dsm_records.h"

namespace zortest {
namespace {

constexpr uint32_t kTpt = 77;
constexpr uint32_t kEst = 88;

size_t StatCount(uint32_t group, uint32_t item) {
    size_t n = 0;
    for (const StatCall &c : FakeHost::Get().stats) n += (c.group == group && c.item == item) ? 1 : 0;
    return n;
}

std::string Bytes(const CmCall &c) { return std::string(c.bytes.begin(), c.bytes.end()); }

class CmLiApi : public CmRunning {
protected:
    CmLiApi() { s.cfg[0].ulMaxMsgCbNum = 24; }

    HttpCmCb *Server(const TptLink &tl) { return MakeLink(2, HTTP_CM_LINK_STATE_CONNECTED, tl, true); }

    // The host's framing call on the bytes it holds; the count it took.
    uint32_t Frame(HttpCmCb *b, const std::string &bytes) {
        uint32_t taken = 0xABCD, expect = 0;
        EXPECT_EQ(HttpApiCmLiStreamDelimiter(0, b->ulHttpCmCbId, kTpt, static_cast<uint32_t>(bytes.size()),
                                             reinterpret_cast<const uint8_t *>(bytes.data()), &taken, &expect),
                  0u);
        return taken;
    }
    uint32_t Ind(HttpCmCb *b, const HttpCmMsgAuxInfo *info = nullptr, uint32_t est = kEst) {
        return HttpApiCmLiTlDataInd(0, b->ulHttpCmCbId, kTpt, est, 0, info);
    }
    uint32_t IndExt(HttpCmCb *b, const std::string &bytes, uint32_t est = kEst) {
        HttpSmString msg{static_cast<uint32_t>(bytes.size()),
                         reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data()))};
        return HttpApiCmLiTlDataIndExt(0, b->ulHttpCmCbId, kTpt, est, &msg, nullptr);
    }
    // A request framed and delivered as the host's receive loop does it.
    HttpCmMsgCb *Receive(HttpCmCb *b, const std::string &req) {
        EXPECT_EQ(Frame(b, req), req.size());
        EXPECT_EQ(Ind(b), 0u);
        return b->stPipeList.pstTail != nullptr ? HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstTail) : nullptr;
    }
    // The core's whole answer to a request, as the send entry hands it to the link.
    void Respond(HttpCmCb *b, HttpCmMsgCb *m, const std::string &rsp) {
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        m->pstSendBuf = Str(rsp);
        m->iRspMsgType = 201;
        m->ulFlags |= HTTP_CM_MSG_FLAG_RSP_FINISHED;
        const uint32_t ulRet = HttpCmSendCoreMsg(x, b, m);
        if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) TUnlock(b->pCmCbMutex);
        EXPECT_EQ(ulRet, 0u);
    }
    size_t Delivered() const { return FakeCm::Get().Count(CmEntry::HiMsgInd); }
    uint32_t UsedBlocks() const { return HttpLstmGetNumOfUsedElements(x->hdlMsgBlkCbList); }

    TptLink t;
    const std::string get = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
};

TEST_P(CmLiApi, DataIndicationDeliversTheFramedBlockOnlyForTheHostsLink) {
    HttpCmCb *b = Server(t);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Frame(b, get), get.size());
    // Another establishment time or transport id, a stale or foreign id: refused, block kept.
    EXPECT_HTTP_ERR_KIND(Ind(b, nullptr, kEst + 1), 206);
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlDataInd(0, b->ulHttpCmCbId, kTpt + 1, kEst, 0, nullptr), 206);
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlDataInd(0, b->ulHttpCmCbId + 0x10000u, kTpt, kEst, 0, nullptr), 205);
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlDataInd(3, b->ulHttpCmCbId, kTpt, kEst, 0, nullptr), 201);
    EXPECT_EQ(b->stMsgBlkList.ulCount, 1u);
    EXPECT_EQ(Delivered(), 0u);
    EXPECT_EQ(x->ulMsgRcvCnt, 0u);

    FakeHost::Get().traceRecordBytes = sizeof(HttpCmTrcRecord);
    ASSERT_EQ(Ind(b), 0u);
    ASSERT_EQ(Delivered(), 1u);
    EXPECT_EQ(Bytes(FakeCm::Get().Of(CmEntry::HiMsgInd)[0]), get);
    EXPECT_EQ(b->stMsgBlkList.ulCount, 0u);
    EXPECT_EQ(UsedBlocks(), 0u);
    EXPECT_EQ(x->ulMsgRcvCnt, 1u);
    EXPECT_EQ(FakeHost::Get().StatTotal(3, 1), get.size());
    ASSERT_EQ(FakeHost::Get().traces.size(), 1u);
    const TraceCall &tr = FakeHost::Get().traces[0];
    EXPECT_EQ(tr.kind, 1u);
    EXPECT_EQ(std::string(tr.data.begin(), tr.data.end()), get);
    HttpCmTrcRecord rec{};
    ASSERT_EQ(tr.recordBytes.size(), sizeof rec);
    std::memcpy(&rec, tr.recordBytes.data(), sizeof rec);
    EXPECT_EQ(rec.ulDirection, 1u);
    EXPECT_EQ(rec.iMsgType, 101);
    EXPECT_EQ(rec.ulCtxWord, 0u);  // a server link names its CM context, not the unknown core one

    // The framing took nothing: there is no block to deliver.
    const std::string half = "GET /b HT";
    ASSERT_EQ(Frame(b, half), 0u);
    EXPECT_HTTP_ERR_KIND(Ind(b), 13);
    EXPECT_EQ(StatCount(2, 16), 1u);
    FakeHost::Get().stats.clear();
}

TEST_P(CmLiApi, DeliveryOnALinkThatGoesDuringTheUpCallOrCannotBeLocked) {
    HttpCmCb *b = Server(t);
    ASSERT_NE(b, nullptr);
    const uint32_t id = b->ulHttpCmCbId;
    ASSERT_EQ(Frame(b, get), get.size());
    if (GetParam() == LockMode::Mutexes) {
        void *mx = b->pCmCbMutex;
        FakeHost::Get().failLock = [mx](void *m) { return m == mx; };
        EXPECT_HTTP_ERR_KIND(Ind(b), HTTP_KIND_LOCK_FAILED);
        EXPECT_HTTP_ERR_KIND(IndExt(b, get), HTTP_KIND_LOCK_FAILED);
        EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlEventInd(0, id, kTpt, kEst, nullptr, nullptr, 1, 4, 0), HTTP_KIND_LOCK_FAILED);
        FakeHost::Get().failLock = nullptr;
        EXPECT_EQ(b->stMsgBlkList.ulCount, 1u);  // still pending
    }
    // The core's host destroys the link from inside the indication: its blocks went with it.
    FakeHost::Get().allowCtxReentry = true;
    FakeCm::Get().action = [id](const CmCall &c) {
        if (c.entry == CmEntry::HiMsgInd) EXPECT_EQ(HttpApiCmDelConnByCmCb(0, id), 0u);
    };
    EXPECT_HTTP_ERR_KIND(Ind(b), 205);
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_EQ(UsedBlocks(), 0u);
    EXPECT_EQ(StatCount(2, 16), 1u);
    EXPECT_HTTP_ERR_KIND(Ind(b), 202);
    FakeHost::Get().stats.clear();
}

// After a client exchange the next waiting request is looked for under the context mutex; a
// failure there still leaves the link's mutex to the entry, which releases it.
TEST_P(CmLiApi, ContextLockFailureAfterAnExchangeLeavesTheLinkMutexToTheEntry) {
    if (GetParam() != LockMode::Mutexes) return;
    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->pstGrpCb, nullptr);
    uint32_t meth = HTTP_METHOD_GET;
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 1, 2, 3, &meth, 101, &m), 0u);
    m->ulFlags |= HTTP_CM_MSG_FLAG_REQ_FINISHED;
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
    TUnlock(b->pCmCbMutex);
    ASSERT_EQ(Frame(b, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), 38u);
    // The second context lock once the link is idle again: the look into its group.
    void *ctxMx = x->pCmCtxMutex;
    int n = 0;
    FakeHost::Get().failLock = [&](void *mx) {
        return mx == ctxMx && b->enLinkState == HTTP_CM_LINK_STATE_CONNECTED && ++n == 2;
    };
    EXPECT_HTTP_ERR_KIND(Ind(b), HTTP_KIND_FAILED);
    FakeHost::Get().failLock = nullptr;
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(FakeHost::Get().HeldMutexes().empty());
    EXPECT_EQ(Delivered(), 1u);
    EXPECT_EQ(UsedBlocks(), 0u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    FakeHost::Get().stats.clear();
}

TEST_P(CmLiApi, FirstBlockOfAServerLinkTakesTheHostsMessageId) {
    HttpCmCb *b = Server(t);
    ASSERT_NE(b, nullptr);
    const std::string head = "POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\nab";
    ASSERT_EQ(Frame(b, head), head.size());
    HttpCmMsgAuxInfo info{};
    info.ulMsgId = 7;
    ASSERT_EQ(Ind(b, &info), 0u);
    uint32_t srv = 0, first = 9, id = 0;
    ASSERT_EQ(HttpApiCmGetMsgDetail(0, b->ulHttpCmCbId, kTpt, kEst, &srv, &first, &id), 0u);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(first, 0u);
    // Later blocks of the message keep it.
    ASSERT_EQ(Frame(b, "cd"), 2u);
    info.ulMsgId = 9;
    ASSERT_EQ(Ind(b, &info), 0u);
    ASSERT_EQ(HttpApiCmGetMsgDetail(0, b->ulHttpCmCbId, kTpt, kEst, &srv, &first, &id), 0u);
    EXPECT_EQ(id, 7u);
}

TEST_P(CmLiApi, OneCallDataIndicationFramesAndDeliversAUnit) {
    HttpCmCb *b = Server(t);
    ASSERT_NE(b, nullptr);
    // Checks before the context is entered.
    HttpSmString empty{0, reinterpret_cast<uint8_t *>(const_cast<char *>("x"))};
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlDataIndExt(4, b->ulHttpCmCbId, kTpt, kEst, &empty, nullptr), 201);
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlDataIndExt(0, b->ulHttpCmCbId, kTpt, kEst, &empty, nullptr), 3);
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlDataIndExt(0, b->ulHttpCmCbId, kTpt, kEst, nullptr, nullptr), 3);
    EXPECT_TRUE(FakeHost::Get().ctxEnter.empty());
    EXPECT_HTTP_ERR_KIND(IndExt(b, get, kEst + 1), 206);

    // Half a head: nothing taken, counted and logged as a framing failure, yet 0.
    FakeHost::Get().logs.clear();
    EXPECT_EQ(IndExt(b, get.substr(0, 10)), 0u);
    EXPECT_EQ(StatCount(2, 22), 1u);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] call HttpApiCmLiStreamDelimiterInner Failed. FUNC: HttpApiCmLiTlDataIndExt"));
    EXPECT_EQ(Delivered(), 0u);
    EXPECT_EQ(b->stMsgBlkList.ulCount, 0u);
    // The same bytes again with the rest behind them.
    ASSERT_EQ(IndExt(b, get), 0u);
    ASSERT_EQ(Delivered(), 1u);
    EXPECT_EQ(Bytes(FakeCm::Get().Of(CmEntry::HiMsgInd)[0]), get);
    EXPECT_EQ(UsedBlocks(), 0u);
    // A framing error is the framing's code.
    EXPECT_HTTP_ERR_KIND(IndExt(b, "GET / HTTP/1.1\r\nHost: a\n\r\n"), 227);
    EXPECT_EQ(StatCount(2, 22), 2u);
    FakeHost::Get().stats.clear();
}

TEST_P(CmLiApi, TransportEventsAreCheckedAgainstTheLinkBeforeTheyRun) {
    HttpCmCb *b = Server(t);
    ASSERT_NE(b, nullptr);
    const uint32_t id = b->ulHttpCmCbId;
    auto ev = [&](uint32_t cb, uint32_t tpt, uint32_t est, int32_t e) {
        return HttpApiCmLiTlEventInd(0, cb, tpt, est, nullptr, nullptr, 1, e, 0);
    };
    struct Row {
        uint32_t cb, tpt, est;
        int32_t event;
        uint32_t kind;
    } rows[] = {
        {id, kTpt, kEst, 0, 4},         {id, kTpt, kEst, 17, 4},      {id, kTpt, kEst, -1, 4},
        {id + 0x10000u, kTpt, kEst, 3, 205}, {id, kTpt, kEst + 1, 3, 206}, {id, kTpt + 1, kEst, 3, 206},
        {id, kTpt, kEst, 9, 209},       {id, kTpt, kEst, 12, 209},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.event);
        EXPECT_HTTP_ERR_KIND(ev(r.cb, r.tpt, r.est, r.event), r.kind);
        EXPECT_EQ(b->bIsUsed, 1u);
        EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    }
    // Every disconnect is counted, also those refused later.
    EXPECT_EQ(StatCount(2, 19), 3u);
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlEventInd(7, id, kTpt, kEst, nullptr, nullptr, 1, 3, 0), 201);

    ASSERT_EQ(ev(id, kTpt, kEst, 3), 0u);
    EXPECT_EQ(b->bIsUsed, 0u);
    // The link went: later events and data for it are stale.
    EXPECT_HTTP_ERR_KIND(ev(id, kTpt, kEst, 3), 205);
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlDataInd(0, id, kTpt, kEst, 0, nullptr), 205);
    FakeHost::Get().stats.clear();
}

TEST_P(CmLiApi, EstablishmentTakesTheLocalPortTheHostBound) {
    TptLink t0(0, 80);
    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_IDLE, t0);
    ASSERT_NE(b, nullptr);
    HttpIpAddr a = t0.loc;
    const HttpEndPointAddr bad{70000, 1, &a};
    const HttpEndPointAddr good{4321, 1, &a};
    ASSERT_EQ(HttpApiCmLiTlEventInd(0, b->ulHttpCmCbId, kTpt, kEst, &bad, nullptr, 1, 1, 0), 0u);
    EXPECT_EQ(b->stLocEndPoint.iPort, 0);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));

    TptLink t1(0, 81);
    HttpCmCb *c = MakeLink(2, HTTP_CM_LINK_STATE_IDLE, t1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(HttpApiCmLiTlEventInd(0, c->ulHttpCmCbId, kTpt, kEst, &good, nullptr, 1, 1, 0), 0u);
    EXPECT_EQ(c->stLocEndPoint.iPort, 4321);
    // A link that has its port keeps it.
    TptLink t2(1500, 82);
    HttpCmCb *d = MakeLink(2, HTTP_CM_LINK_STATE_IDLE, t2);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(HttpApiCmLiTlEventInd(0, d->ulHttpCmCbId, kTpt, kEst, &good, nullptr, 1, 1, 0), 0u);
    EXPECT_EQ(d->stLocEndPoint.iPort, 1500);
}

TEST_P(CmLiApi, NewConnectionMakesAServerLinkAndCountsEveryAnnouncement) {
    HttpIpAddr two[2] = {t.loc, t.loc};
    HttpEndPointAddr loc{8080, 1, &t.loc}, rem{5555, 1, &t.rem}, loc2{8080, 2, two};
    int ctxObj = 0;
    const HttpCmTlsParam upg{2, &ctxObj, 0}, noCtx{1, nullptr, 0}, plain{0, nullptr, 0};
    uint32_t out = 0xABCD;
    struct Row {
        uint32_t prot;
        const HttpEndPointAddr *l, *r;
        uint32_t linkId;
        const HttpCmTlsParam *tls;
        uint32_t *pOut;
        uint32_t kind;
    } rows[] = {
        {1, &loc, &rem, 5, &upg, &out, 237},     {1, &loc, &rem, 5, &noCtx, &out, 237},
        {2, &loc, &rem, 5, nullptr, &out, 204},  {1, &loc2, &rem, 5, nullptr, &out, 4},
        {1, &loc, nullptr, 5, nullptr, &out, 4}, {1, &loc, &rem, HTTP_INVALID_ID, nullptr, &out, 4},
        {1, &loc, &rem, 5, nullptr, nullptr, 4},
    };
    uint32_t n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(n);
        EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlNewConnectPendingInd(0, r.prot, r.l, r.r, r.linkId, 600, r.tls, r.pOut, 0, 0), r.kind);
        EXPECT_EQ(x->ulLinkRecvCnt, ++n);
        EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
        EXPECT_EQ(out, 0xABCDu);
    }
    EXPECT_HTTP_ERR_KIND(HttpApiCmLiTlNewConnectPendingInd(6, 1, &loc, &rem, 5, 600, nullptr, &out, 0, 0), 201);
    EXPECT_EQ(x->ulLinkRecvCnt, n);

    ASSERT_EQ(HttpApiCmLiTlNewConnectPendingInd(0, 1, &loc, &rem, 5, 600, &plain, &out, 0, 0), 0u);
    HttpCmCb *b = nullptr;
    ASSERT_EQ(HttpCmGetCmCb(0, out, &x, &b), 0u);
    EXPECT_NE(b->ulFlags & HTTP_CM_CB_FLAG_SERVER, 0u);
    EXPECT_EQ(b->enLinkType, 2u);
    EXPECT_EQ(b->ulTptLinkId, 5u);
    EXPECT_EQ(b->ulTptTimeStamp, 600u);
    EXPECT_EQ(b->stLocEndPoint.iPort, 8080);
    EXPECT_EQ(b->stRemEndPoint.iPort, 5555);
    EXPECT_EQ(b->ulTlsType, 0u);
    // The host's transport confirms it and its requests come in.
    ASSERT_EQ(HttpApiCmLiTlEventInd(0, out, 5, 600, &loc, &rem, 1, 1, 0), 0u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    uint32_t taken = 0, expect = 0;
    ASSERT_EQ(HttpApiCmLiStreamDelimiter(0, out, 5, static_cast<uint32_t>(get.size()),
                                         reinterpret_cast<const uint8_t *>(get.data()), &taken, &expect),
              0u);
    ASSERT_EQ(HttpApiCmLiTlDataInd(0, out, 5, 600, 0, nullptr), 0u);
    EXPECT_EQ(Delivered(), 1u);
}

// After a response or a request that says close, later requests of the link never reach the
// core and the link closes once the response went out.
TEST_P(CmLiApi, ConnectionCloseEndsTheRequestsOfAServerLink) {
    const std::string rspHead = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    struct Row {
        const char *reqHdr, *rspHdr;
        bool closes;
    } rows[] = {
        {"", "", false},
        {"", "Connection: close\r\n", true},
        {"", "connection: keep-alive, CLOSE\r\n", true},
        {"", "X-Connection: close\r\n", false},
        {"Connection: close\r\n", "", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.reqHdr) + "|" + r.rspHdr);
        FakeCm::Get().calls.clear();
        HttpCmCb *b = Server(t);
        ASSERT_NE(b, nullptr);
        HttpCmMsgCb *m = Receive(b, "GET / HTTP/1.1\r\n" + std::string(r.reqHdr) + "\r\n");
        ASSERT_NE(m, nullptr);
        Respond(b, m, rspHead + r.rspHdr + "\r\nok");
        ASSERT_EQ(FakeCm::Get().Count(CmEntry::SendData), 1u);
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::ShutdownTlConnect), r.closes ? 1u : 0u);
        EXPECT_EQ(b->enLinkState,
                  static_cast<uint32_t>(r.closes ? HTTP_CM_LINK_STATE_CLOSING : HTTP_CM_LINK_STATE_CONNECTED));
        // The next request: taken and delivered only on a link that is kept.
        ASSERT_EQ(Frame(b, get), get.size());
        EXPECT_EQ(Ind(b), 0u);
        EXPECT_EQ(Delivered(), r.closes ? 1u : 2u);
        EXPECT_EQ(UsedBlocks(), 0u);
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DESTROY));
    }
}

TEST_P(CmLiApi, ClosingResponseDropsALaterRequestAlreadyFramed) {
    HttpCmCb *b = Server(t);
    ASSERT_NE(b, nullptr);
    HttpCmMsgCb *m1 = Receive(b, get);
    ASSERT_NE(m1, nullptr);
    // The next request's block is framed when the answer to the first arrives.
    ASSERT_EQ(Frame(b, get), get.size());
    ASSERT_EQ(b->stMsgBlkList.ulCount, 1u);
    Respond(b, m1, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(b->stMsgBlkList.ulCount, 0u);
    EXPECT_EQ(Ind(b), 0u);
    EXPECT_EQ(Delivered(), 1u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CLOSING));
    // The linger ends the link; the request the core never saw goes without a report.
    FakeHost::Get().Advance(2000);
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_TRUE(MsgEvents().empty());
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgCbList), 0u);
}

TEST_P(CmLiApi, HeldClosingResponseStopsLaterRequestsAtOnceAndLeavesInOrder) {
    HttpCmCb *b = Server(t);
    ASSERT_NE(b, nullptr);
    HttpCmMsgCb *m1 = Receive(b, get);
    HttpCmMsgCb *m2 = Receive(b, get);
    ASSERT_NE(m1, nullptr);
    ASSERT_NE(m2, m1);
    const std::string closing = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\n2";
    const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1";
    Respond(b, m2, closing);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::SendData), 0u);  // waits for the first answer
    ASSERT_EQ(Frame(b, get), get.size());
    EXPECT_EQ(Ind(b), 0u);
    EXPECT_EQ(Delivered(), 2u);
    Respond(b, m1, first);
    const auto sent = FakeCm::Get().Of(CmEntry::SendData);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Bytes(sent[0]), first);
    EXPECT_EQ(Bytes(sent[1]), closing);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::ShutdownTlConnect), 1u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CLOSING));
}

TEST_P(CmLiApi, PipeliningPastTheCapTakesNothingAndTouchesNoOtherLink) {
    HttpCmCb *b = Server(t);
    TptLink t2(1001, 81);
    HttpCmCb *other = Server(t2);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(other, nullptr);
    for (uint32_t i = 0; i < HTTP_CM_MAX_SRV_PIPELINED; ++i) ASSERT_NE(Receive(b, get), nullptr);
    ASSERT_EQ(Delivered(), HTTP_CM_MAX_SRV_PIPELINED);
    HttpCmMsgCb *head = HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead);
    // One more: the framing takes none of it, and neither entry delivers anything.
    ASSERT_EQ(Frame(b, get), 0u);
    EXPECT_HTTP_ERR_KIND(Ind(b), 13);
    EXPECT_EQ(IndExt(b, get), 0u);
    EXPECT_EQ(StatCount(2, 22), 1u);
    EXPECT_EQ(Delivered(), HTTP_CM_MAX_SRV_PIPELINED);
    EXPECT_EQ(b->stPipeList.ulCount, HTTP_CM_MAX_SRV_PIPELINED);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
    EXPECT_TRUE(MsgEvents().empty());
    // The other link goes on as before.
    ASSERT_NE(Receive(other, get), nullptr);
    EXPECT_EQ(Delivered(), HTTP_CM_MAX_SRV_PIPELINED + 1);
    // Once the oldest is answered the held bytes are taken.
    Respond(b, head, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_NE(Receive(b, get), nullptr);
    EXPECT_EQ(Delivered(), HTTP_CM_MAX_SRV_PIPELINED + 2);
    FakeHost::Get().stats.clear();
}

CM_BOTH_MODES(CmLiApi);

}  // namespace
}  // namespace zortest
