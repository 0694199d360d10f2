// Transport send: pieces in order with the last-piece flag, refusals, trace order, the TLS
// upgrade after a 101, a piece never sent twice; held pieces and held indications; sending a
// message that waited.
#include <string>

#include "cm_fixture.h"

namespace zortest {
namespace {

// Gives the bytes of the i-th recorded SendData call, counted from 0. When there were fewer calls
// it gives an empty string, so a comparison with non-empty text fails cleanly instead of reading
// past the end.
std::string Sent(size_t i) {
    const auto v = FakeCm::Get().Of(CmEntry::SendData);
    return i < v.size() ? std::string(v[i].bytes.begin(), v[i].bytes.end()) : std::string();
}

// Gives each test one busy link b and one message m tied to it. Tests fill m through Hold or
// pstSendBuf, then call Send and look at what the fake transport recorded.
class CmSend : public CmRunning {
protected:
    // Set in the constructor because googletest runs it before SetUp, where the base fixture
    // starts up; the limit of three held pieces is what the exhaustion test counts on.
    CmSend() { s.cfg[0].ulReqCmMaxCachedMsgNum = 3; }
    void SetUp() override {
        CmRunning::SetUp();
        b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 3, 11, 900, nullptr, 101, &m), 0u);
        // The message names its link by id, so it has to be set after both exist.
        m->ulHttpCmCbId = b->ulHttpCmCbId;
    }
    void TearDown() override {
        // A test may have freed the message already, as the cancelled one does; the bIsUsed check
        // keeps it from being freed twice. This runs before the base teardown, while the context
        // and link are still there.
        if (m != nullptr && m->bIsUsed == 1) static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
        CmRunning::TearDown();
    }
    // The bytes as the message's next held piece.
    void Hold(const std::string &s) {
        // The save takes its bytes from pstSendBuf and expects the caller to hold the context
        // mutex. The result is checked only after the unlock, so a failed assertion can't leave
        // the mutex held.
        m->pstSendBuf = Str(s);
        ASSERT_EQ(TLock(x->pCmCtxMutex), 0u);
        const uint32_t r = HttpCmSaveCachedMsgReq(x, m);
        TUnlock(x->pCmCtxMutex);
        ASSERT_EQ(r, 0u);
    }
    // Calls the send with the link mutex held and the context mutex free, since the send takes the
    // latter itself. EXPECT is used because an ASSERT can't return from a function that gives a
    // value.
    uint32_t Send() {
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        const uint32_t r = HttpCmSendCommMsg(x, b, m);
        TUnlock(b->pCmCbMutex);
        return r;
    }
    TptLink t;
    HttpCmCb *b = nullptr;
    HttpCmMsgCb *m = nullptr;
};

TEST_P(CmSend, HeldPiecesLeaveInOrderAndOnlyTheLastCarriesTheFinishedFlag) {
    Hold("one");
    Hold("two");
    Hold("three");
    // The finished flag is set after all three pieces are held, so the send itself must work out
    // which piece is the last.
    m->ulFlags |= HTTP_CM_MSG_FLAG_REQ_FINISHED;
    std::vector<uint32_t> last;
    FakeCm::Get().action = [&](const CmCall &c) {
        // The flag is read from the message during each transport call, because its value changes
        // from piece to piece and afterwards only the final one would be visible.
        if (c.entry == CmEntry::SendData) last.push_back(m->bIsLastPiece);
    };
    ASSERT_EQ(Send(), 0u);
    EXPECT_EQ(Sent(0), "one");
    EXPECT_EQ(Sent(1), "two");
    EXPECT_EQ(Sent(2), "three");
    EXPECT_EQ(last, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(m->stCachedReqList.ulCount, 0u);
    // An empty list is not enough: each piece must also give its element back to the context's
    // pool.
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCachedMsgReqList), 0u);
    const auto calls = FakeCm::Get().Of(CmEntry::SendData);
    EXPECT_EQ(calls[0].tptLinkId, 77u);
    EXPECT_EQ(calls[0].tptTimeStamp, 88u);
    EXPECT_EQ(calls[0].msgCbId, m->ulHttpMsgCbId);
    EXPECT_EQ(x->ulMsgSndCnt, 3u);
}

TEST_P(CmSend, SendBufferAloneIsSentAndReleased) {
    m->pstSendBuf = Str("GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(Send(), 0u);
    EXPECT_EQ(Sent(0), "GET / HTTP/1.1\r\n\r\n");
    // A successful send clears the pointer, so a second Send can't find the same buffer again.
    EXPECT_EQ(m->pstSendBuf, nullptr);
    EXPECT_EQ(m->bIsLastPiece, 0u);  // the request is not finished
}

TEST_P(CmSend, RefusedSendCountsKeepsThePieceAndGives219) {
    Hold("a");
    Hold("b");
    // The transport's own code, 0x1234, does not reach the caller; the send turns it into kind
    // 219.
    FakeCm::Get().result[static_cast<int>(CmEntry::SendData)] = 0x1234;
    EXPECT_HTTP_ERR_KIND(Send(), 219);
    // The counter counts attempts, refused ones too. It is 1 and not 2 because the send stops at
    // the refused "a" and never tries "b".
    EXPECT_EQ(x->ulMsgSndCnt, 1u);
    EXPECT_EQ(m->stCachedReqList.ulCount, 2u);
    FakeCm::Get().result[static_cast<int>(CmEntry::SendData)] = 0;
    ASSERT_EQ(Send(), 0u);
    // Call 0 was the refused "a", so the retry shows up as call 1 with "a" again and call 2 with
    // "b". The order survives the refusal.
    EXPECT_EQ(Sent(1), "a");
    EXPECT_EQ(Sent(2), "b");
}

TEST_P(CmSend, NoTransportCallbackGives234) {
    g_httpStackCmInfo.stCallback.pfnSendData = nullptr;
    m->pstSendBuf = Str("x");
    EXPECT_HTTP_ERR_KIND(Send(), 234);
    // With no callback the buffer stays on the message, so the bytes are not lost.
    EXPECT_NE(m->pstSendBuf, nullptr);
}

TEST_P(CmSend, TraceComesBeforeOrAfterTheTransportAsConfigured) {
    FakeHost &h = FakeHost::Get();
    h.RegisterTraceCallback();
    for (uint32_t before : {1u, 0u}) {
        x->bIsTrcBeforeTptAdp = before;
        h.traces.clear();
        // Starts at 99 so that a send that never reaches the transport fails the check in both
        // rounds, where 1 and 0 are expected.
        size_t tracesAtSend = 99;
        FakeCm::Get().action = [&](const CmCall &c) {
            if (c.entry == CmEntry::SendData) tracesAtSend = h.traces.size();
        };
        FakeCm::Get().result[static_cast<int>(CmEntry::SendData)] = 1;  // also when refused
        m->pstSendBuf = Str("abc");
        EXPECT_HTTP_ERR_KIND(Send(), 219);
        // One trace in either order, even though the transport refuses: a refusal neither drops
        // the trace nor doubles it.
        ASSERT_EQ(h.traces.size(), 1u);
        EXPECT_EQ(tracesAtSend, before ? 1u : 0u);
        EXPECT_EQ(h.traces[0].kind, 1u);
        EXPECT_EQ(std::string(h.traces[0].data.begin(), h.traces[0].data.end()), "abc");
        // The refused send leaves the buffer on the message, so it is released here before the
        // next round puts a new one in its place.
        HttpApiSmReleaseRefString(&m->pstSendBuf);
    }
}

TEST_P(CmSend, APieceSentBeforeALockFailureIsNeverSentAgain) {
    Hold("first");
    Hold("second");
    void *ctxMutex = x->pCmCtxMutex;
    if (ctxMutex == nullptr) GTEST_SKIP() << "no mutexes in this mode";
    // Only the context mutex fails. The link mutex that Send takes first still locks, so the
    // failure strikes inside the send, once "first" has gone out.
    FakeHost::Get().failLock = [ctxMutex](void *mu) { return mu == ctxMutex; };
    EXPECT_HTTP_ERR_KIND(Send(), HTTP_KIND_LOCK_FAILED);
    FakeHost::Get().failLock = nullptr;  // the flag lives in this test only
    ASSERT_EQ(Send(), 0u);
    // Two calls over both sends together: "first" in the failed one and "second" in the retry. A
    // repeated "first" would make three.
    ASSERT_EQ(FakeCm::Get().Count(CmEntry::SendData), 2u);
    EXPECT_EQ(Sent(0), "first");
    EXPECT_EQ(Sent(1), "second");
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCachedMsgReqList), 0u);
}

TEST_P(CmSend, HeldPiecePoolExhaustedGives233AndKeepsTheBytes) {
    Hold("1");
    Hold("2");
    Hold("3");  // the pool has three elements
    m->pstSendBuf = Str("4");
    ASSERT_EQ(TLock(x->pCmCtxMutex), 0u);
    // Called directly and not through Hold, which asserts success, because here the failure is the
    // expected result.
    const uint32_t r = HttpCmSaveCachedMsgReq(x, m);
    TUnlock(x->pCmCtxMutex);
    EXPECT_HTTP_ERR_KIND(r, 233);
    // On failure the caller keeps the buffer, and the three pieces already held stay as they were.
    EXPECT_NE(m->pstSendBuf, nullptr);
    EXPECT_EQ(m->stCachedReqList.ulCount, 3u);
}

TEST_P(CmSend, HeldIndicationsKeepArrivalOrderAndRunOutWith230) {
    HttpCoreCmMsg blk{};
    blk.enMsgType = 103;
    for (const char *s : {"p1", "p2"}) {
        blk.pstMsg = Str(s);
        ASSERT_EQ(HttpCmSaveCachedMsgInd(x, m, &blk), 0u);
        // The test drops its own reference after each save, so the held indication needs one of
        // its own; "p1" is read back from the list further down.
        HttpApiSmReleaseRefString(&blk.pstMsg);
    }
    EXPECT_NE(m->ulFlags & HTTP_CM_MSG_FLAG_START_TIMER, 0u);
    blk.pstMsg = Str("p3");
    EXPECT_HTTP_ERR_KIND(HttpCmSaveCachedMsgInd(x, m, &blk), 230);
    HttpApiSmReleaseRefString(&blk.pstMsg);
    ASSERT_EQ(m->stCachedIndList.ulCount, 2u);
    // The list links nodes embedded in the indications; HttpCmNodeOwner gets from the node back to
    // the structure around it.
    auto *first = HttpCmNodeOwner<HttpCmCachedMsgInd>(m->stCachedIndList.pstHead);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(HttpApiSmGetDataFromRefString(first->stMsg.pstMsg)), 2), "p1");
    EXPECT_EQ(first->ulHttpMsgCbId, m->ulHttpMsgCbId);
}

TEST_P(CmSend, CancelledWaitingMessageIsFreedWithoutSending) {
    m->pstSendBuf = Str("x");
    m->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    // Dropping a cancelled message counts as success: the result is 0 although nothing is sent,
    // and the message is freed on the way.
    EXPECT_EQ(HttpCmSendCacheMsg(x, b, m), 0u);
    TUnlock(b->pCmCbMutex);
    EXPECT_EQ(m->bIsUsed, 0u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::SendData), 0u);
}

CM_BOTH_MODES(CmSend);

// A server link answering with a 101 for a message that asked for the upgrade.
class CmSendUpgrade : public CmRunning {};

TEST_P(CmSendUpgrade, A101WithUpgradeStopsAfterItsPieceOtherwiseAllPiecesGo) {
    ASSERT_EQ(FakeCm::Get().RegisterTls(), 0u);
    static int tlsCtx;
    TptLink t;
    for (uint32_t tlsType : {2u, 0u}) {
        // Cleared in each round so that the counts below belong to one value of tlsType only.
        FakeCm::Get().calls.clear();
        HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t, true);
        ASSERT_NE(b, nullptr);
        HttpCmMsgCb *m = nullptr;
        ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 0, 3, 11, 900, nullptr, 202, &m), 0u);
        m->ulTlsType = tlsType;
        m->pvTlsCtx = &tlsCtx;
        // Two pieces are held, the 101 answer and one after it, so that the test can see whether
        // the second waits for the upgrade.
        for (const char *s : {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: TLS/1.2\r\n\r\n", "after"}) {
            m->pstSendBuf = Str(s);
            ASSERT_EQ(TLock(x->pCmCtxMutex), 0u);
            ASSERT_EQ(HttpCmSaveCachedMsgReq(x, m), 0u);
            TUnlock(x->pCmCtxMutex);
        }
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        EXPECT_EQ(HttpCmSendCommMsg(x, b, m), 0u);
        // With type 2 the 101 leaves in plain text, then the TLS connect starts and "after" stays
        // held, 2 - 1 = 1 piece. With type 0 the same 101 text has no special effect and both
        // pieces go.
        if (tlsType == 2) {
            EXPECT_EQ(FakeCm::Get().Count(CmEntry::SendData), 1u);
            EXPECT_EQ(FakeCm::Get().Count(CmEntry::TlsCreateConn), 1u);
            EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_TLS_UPG));
            EXPECT_EQ(b->ulTlsType, 2u);
            EXPECT_EQ(m->stCachedReqList.ulCount, 1u);
        } else {
            EXPECT_EQ(FakeCm::Get().Count(CmEntry::SendData), 2u);
            EXPECT_EQ(FakeCm::Get().Count(CmEntry::TlsCreateConn), 0u);
            EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
        }
        // The message is freed before the link it is given with, both under the link mutex taken
        // above.
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
        static_cast<void>(HttpCmFreeCmCb(x, b));
        TUnlock(b->pCmCbMutex);
    }
}

CM_BOTH_MODES(CmSendUpgrade);

}  // namespace
}  // namespace zortest
