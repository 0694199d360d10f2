// Busy links: when a request joins the pipe or waits, a failed send told to the core once, and
// server responses leaving in request order (held behind an unanswered head, a cancelled head
// closing the link, a whole answer to a request still arriving closing it).
#include <string>

#include "cm_fixture.h"

namespace zortest {
namespace {

// Checks how a BUSY link lets messages out, by calling its send handlers directly and reading the
// bytes the fake host was given. HttpCmBusySendReq either sends a request at once or parks it on
// the waiting list; HttpCmBusySendRsp sends answers from the head of the pipe and holds back later
// ones. Msg prepares messages on a link, and Locked runs a handler with the link's mutex held.
// SentTexts collects the sent bytes in call order, so the order of answers can be compared as
// text.
std::vector<std::string> SentTexts() {
    std::vector<std::string> out;
    for (const CmCall &c : FakeCm::Get().Of(CmEntry::SendData)) out.emplace_back(c.bytes.begin(), c.bytes.end());
    return out;
}

class CmBusy : public CmRunning {
protected:
    // Types below 200 are passed as requests, with 1 as the third argument. The null check is
    // needed because a function that returns a value cannot use ASSERT, and EXPECT carries on
    // after a failure.
    HttpCmMsgCb *Msg(HttpCmCb *b, uint32_t coreCb, int32_t type, uint32_t list) {
        HttpCmMsgCb *m = nullptr;
        EXPECT_EQ(HttpCmMsgAllocMsgCb(x, b, type < 200 ? 1 : 0, 3, coreCb, 900 + coreCb, nullptr, type, &m), 0u);
        if (m == nullptr) return nullptr;
        m->ulHttpCmCbId = b->ulHttpCmCbId;
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        EXPECT_EQ(HttpCmSetMsgCbToList(x, b, m, list), 0u);
        TUnlock(b->pCmCbMutex);
        return m;
    }
    uint32_t Locked(HttpCmCb *b, uint32_t (*f)(HttpCmCtx *, HttpCmCb *, HttpCmMsgCb *), HttpCmMsgCb *m) {
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        const uint32_t r = f(x, b, m);
        TUnlock(b->pCmCbMutex);
        return r;
    }
    TptLink t;
};

// The first row meets all conditions and the others break one apiece, so a wrong result points at
// a single check.
struct ReqCase {
    const char *name;
    bool lastFinished;
    uint32_t msgFlag;     // the link's flag is 1
    bool tlsWait;         // the link waits for its TLS upgrade
    bool otherWaiting;    // another message heads the waiting list
    bool sent;
};

TEST_P(CmBusy, RequestJoinsThePipeOnlyWhenEverythingAllowsIt) {
    const ReqCase cases[] = {
        {"all allow", true, 1, false, false, true},
        {"last still sending", false, 1, false, false, false},
        {"other flag", true, 0, false, false, false},
        {"TLS upgrade pending", true, 1, true, false, false},
        {"another waits first", true, 1, false, true, false},
    };
    for (const ReqCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCm::Get().calls.clear();
        HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t);
        ASSERT_NE(b, nullptr);
        if (c.tlsWait) b->ulTlsType = 2;
        HttpCmMsgCb *last = Msg(b, 1, 101, HTTP_CM_LIST_PIPE);
        // Set after Msg, since joining an empty pipe copies the message's own flag to the link.
        b->ulPipeFlag = 1;  // the run the last request started
        if (c.lastFinished) last->ulFlags |= HTTP_CM_MSG_FLAG_REQ_FINISHED;
        HttpCmMsgCb *other = c.otherWaiting ? Msg(b, 2, 101, HTTP_CM_LIST_WAIT) : nullptr;
        HttpCmMsgCb *m = nullptr;
        // Allocated without a list, because the handler under test has to choose one.
        ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 3, 3, 903, nullptr, 101, &m), 0u);
        m->ulPipeFlag = c.msgFlag;
        m->pstSendBuf = Str("GET /3 HTTP/1.1\r\n\r\n");
        EXPECT_EQ(Locked(b, HttpCmBusySendReq, m), 0u);
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::SendData), c.sent ? 1u : 0u);
        EXPECT_EQ(m->ulListIn, c.sent ? HTTP_CM_LIST_PIPE : HTTP_CM_LIST_WAIT);
        // Both outcomes return 0. A request that has to wait keeps its bytes as one cached
        // element, and the timer flag is set either way.
        EXPECT_EQ(m->stCachedReqList.ulCount, c.sent ? 0u : 1u);
        EXPECT_NE(m->ulFlags & HTTP_CM_MSG_FLAG_START_TIMER, 0u);
        // Five cases share four link blocks, so each round must free its link, after the messages
        // that hang on it.
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        for (HttpCmMsgCb *p : {last, other, m})
            if (p != nullptr) static_cast<void>(HttpCmMsgFreeMsgCb(x, p, b));
        static_cast<void>(HttpCmFreeCmCb(x, b));
        TUnlock(b->pCmCbMutex);
    }
}

TEST_P(CmBusy, FailedPipelinedSendTellsTheCoreOnceAndGives219) {
    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t);
    ASSERT_NE(b, nullptr);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 3, 5, 905, nullptr, 101, &m), 0u);
    m->pstSendBuf = Str("GET / HTTP/1.1\r\n\r\n");
    // The pipe is empty, so the send is tried at once and fails. The core hears of it through
    // event 5 (the core id is also 5, by chance of the set-up), and the message is left cancelled;
    // cancelled messages are later dropped without another report.
    FakeCm::Get().result[static_cast<int>(CmEntry::SendData)] = 7;
    EXPECT_HTTP_ERR_KIND(Locked(b, HttpCmBusySendReq, m), 219);
    EXPECT_NE(b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL, 0u);
    EXPECT_NE(m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED, 0u);
    const auto ev = MsgEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event, 5u);
    EXPECT_EQ(ev[0].coreCbId, 5u);
}

class CmServerOrder : public CmBusy {
protected:
    void SetUp() override {
        CmBusy::SetUp();
        b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t, true);
        ASSERT_NE(b, nullptr);
        for (uint32_t i = 0; i < 3; ++i) {
            m[i] = Msg(b, 10 + i, 101, HTTP_CM_LIST_PIPE);
            ASSERT_NE(m[i], nullptr);
            m[i]->ulFlags |= HTTP_CM_MSG_FLAG_REQ_FINISHED;
        }
    }
    // Fills in an answer but sends nothing; the test then passes the message to HttpCmBusySendRsp.
    // Doing so out of pipe order is what creates held answers.
    void Answer(int i, const char *text) {
        m[i]->iRspMsgType = 201;
        m[i]->ulFlags |= HTTP_CM_MSG_FLAG_RSP_FINISHED;
        m[i]->pstSendBuf = Str(text);
    }
    HttpCmCb *b = nullptr;
    HttpCmMsgCb *m[3] = {};
};

TEST_P(CmServerOrder, LaterAnswerWaitsForTheHeadThenBothLeaveInOnePass) {
    Answer(1, "second");
    // Success here means accepted, not sent: request 0 is still unanswered, so the bytes are
    // cached on the message.
    EXPECT_EQ(Locked(b, HttpCmBusySendRsp, m[1]), 0u);
    EXPECT_TRUE(SentTexts().empty());
    EXPECT_EQ(m[1]->stCachedReqList.ulCount, 1u);
    Answer(0, "first");
    EXPECT_EQ(Locked(b, HttpCmBusySendRsp, m[0]), 0u);
    EXPECT_EQ(SentTexts(), (std::vector<std::string>{"first", "second"}));
    // Answered messages leave the pipe. While request 2 remains the link stays BUSY; once the pipe
    // empties it goes back to CONNECTED and its pipe flag to all-ones.
    EXPECT_EQ(b->stPipeList.ulCount, 1u);
    EXPECT_EQ(b->stPipeList.pstHead, &m[2]->stNode);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
    Answer(2, "third");
    EXPECT_EQ(Locked(b, HttpCmBusySendRsp, m[2]), 0u);
    EXPECT_EQ(b->stPipeList.ulCount, 0u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    EXPECT_EQ(b->ulPipeFlag, HTTP_INVALID_ID);
}

TEST_P(CmServerOrder, CancelledHeadAfterAnAnswerClosesTheLinkInLingerMode) {
    m[1]->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
    Answer(2, "third");
    EXPECT_EQ(Locked(b, HttpCmBusySendRsp, m[2]), 0u);
    Answer(0, "first");
    // Once "first" has gone, the head is a cancelled request that will get no answer. Sending
    // "third" next would make the peer take it for the answer to the second request, so the link
    // is closed instead.
    EXPECT_EQ(Locked(b, HttpCmBusySendRsp, m[0]), 0u);
    EXPECT_EQ(SentTexts(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::ShutdownTlConnect), 1u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CLOSING));
}

TEST_P(CmServerOrder, WholeAnswerWhileTheRequestStillArrivesDetachesAndCloses) {
    m[0]->ulFlags &= ~HTTP_CM_MSG_FLAG_REQ_FINISHED;
    Answer(0, "413");
    EXPECT_EQ(Locked(b, HttpCmBusySendRsp, m[0]), 0u);
    // The message stays in use although it no longer names a core block, while the link closes.
    EXPECT_EQ(m[0]->bIsUsed, 1u);
    EXPECT_EQ(m[0]->ulHttpCoreCbId, HTTP_INVALID_ID);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CLOSING));
}

CM_BOTH_MODES(CmBusy);
// A derived fixture does not inherit the tests of its base, so it needs its own instantiation.
CM_BOTH_MODES(CmServerOrder);

}  // namespace
}  // namespace zortest
