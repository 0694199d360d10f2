// Next hop: the resolver's answers, the target it is given, the DNS wait, and the late answer
// (in time, stale, after the wait, in the wrong state, from another thread).
#include <gtest/gtest.h>

#include <thread>

#include "core_fixture.h"

namespace zortest::core {
namespace {

// Goes beside the kind in this file's EXPECT_HTTP_ERR calls. The tests hand a parsed request to a
// transaction and let the fake resolver's mode decide what HttpCoreGetNextHop reports. In the
// Pending mode the transaction goes on to the DNS wait, which AnswerLater or the timer then ends.
constexpr uint32_t kHopFile = 22;

// Gives each test one request and two starting points: Client, for calling the next-hop step
// directly, and Waiting, for a transaction already in the DNS wait. The first returns with the
// lock held, the second without it.
class CoreHopTest : public CoreTest {
protected:
    HttpMsg *m_req = nullptr;
    void SetUp() override {
        CoreTest::SetUp();
        // The URI carries a user, a port, a path and a query so that a test can see which of them
        // reach the resolver.
        m_req = Parse("GET http://user@origin.example:81/p?q=1 HTTP/1.1\r\nHost: origin.example:81\r\n\r\n");
    }
    void TearDown() override {
        // Released before the base fixture ends, in the reverse order of SetUp.
        HttpApiDsmReleaseMsgRef(&m_req);
        CoreTest::TearDown();
    }
    // A client transaction holding the request; locked.
    HttpCoreCb *Client() {
        HttpCoreCb *cb = TakeClient();
        uint32_t id = 0;
        // The 4 comes back as usrCbId when a late failure is indicated.
        EXPECT_EQ(HttpCoreClientSetCb(3, 4, 0, m_req, 0, nullptr, &id, cb), 0u);
        cb->bIsReqMsgFinished = 1;
        return cb;
    }
    // A transaction left waiting for the late answer (unlocked).
    HttpCoreCb *Waiting() {
        FakeCore::Get().resolverMode = ResolverMode::Pending;
        HttpCoreCb *cb = Client();
        int32_t r = 0;
        EXPECT_EQ(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 0u);
        EXPECT_EQ(r, HTTP_DNS_RESULT_PENDING);
        // The query only reports that the answer is pending. This second step, still under the
        // lock, moves the transaction to HTTP_CORE_STATE_DNS_PENDING and starts its timer.
        EXPECT_EQ(HttpCoreDnsQueryPendingHdl(Ctx(), cb->ulCoreCbId, cb), 0u);
        // The late answer needs the transaction's lock, possibly on another thread, so it must be
        // free by then.
        Unlock(cb);
        return cb;
    }
};

// The resolver sees the host and port 81 but not the user, path or query. Its own answer, port
// 8080 and an address ending in 7, is what lands in the transaction.
TEST_F(CoreHopTest, DoneCopiesTheNextHopAndGivesTheResolverTheHostOnly) {
    FakeCore &f = FakeCore::Get();
    HttpCoreCb *cb = Client();
    int32_t r = 0;
    ASSERT_EQ(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 0u);
    EXPECT_EQ(r, HTTP_DNS_RESULT_DONE);
    EXPECT_EQ(cb->stNextHop.bIsRemEpValid, 1u);
    EXPECT_EQ(cb->stNextHop.stRemEndPoint.iPort, 8080);
    EXPECT_EQ(cb->stNextHop.stRemEndPoint.pstIpAddrList->aucAddr[3], 7);
    ASSERT_EQ(f.resolves.size(), 1u);
    const ResolveCall &c = f.resolves[0];
    EXPECT_TRUE(c.txnHeld);
    // The resolver is given the time stamp because a late answer has to repeat it to be accepted.
    EXPECT_EQ(c.timeStamp, cb->ulTimeStamp);
    EXPECT_EQ(c.hostName, "origin.example");
    EXPECT_EQ(c.port, 81u);
    EXPECT_FALSE(c.hasUserInfo);
    EXPECT_FALSE(c.hasPath);
    EXPECT_FALSE(c.hasQuery);
    EXPECT_EQ(Ctx()->aulStat[kStatDNS].load(), 1u);
    Free(cb);
    Unlock(cb);
}

// One transaction goes through all the answers in turn. The DNS counter ends at 4: the non-zero
// return, the two addresses, the untouched word and the failure each count, and the call without a
// resolver does not.
TEST_F(CoreHopTest, ResolverAnswersThatFailTheRequest) {
    FakeCore &f = FakeCore::Get();
    FakeHost &h = FakeHost::Get();
    f.resolverMode = ResolverMode::NonZero;
    HttpCoreCb *cb = Client();
    int32_t r = 0;
    EXPECT_HTTP_ERR(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 301, kHopFile);
    EXPECT_EQ(Ctx()->aulStat[kStatDNS].load(), 1u);
    EXPECT_EQ(h.StatTotal(2, 7), 1u);
    EXPECT_STREQ(g_httpStackCoreInfo.stLastErr.ucErrInfo, "HTTP_RESOLVE_REMOTE_TARGET return fail");
    // The error record keeps 0x55 as the return value, while the caller gets an error of kind 301.
    EXPECT_EQ(g_httpStackCoreInfo.stLastErr.ulRetValue, 0x55u);
    EXPECT_EQ(g_httpStackCoreInfo.stLastErr.ulCBID, cb->ulCoreCbId);
    EXPECT_EQ(cb->stNextHop.bIsRemEpValid, 0u);
    // Done with two addresses: more than the connection manager takes.
    f.resolverMode = ResolverMode::Done;
    f.resolvedAddrNum = 2;
    EXPECT_HTTP_ERR(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 4, kHopFile);
    EXPECT_EQ(cb->stNextHop.bIsRemEpValid, 0u);
    // Untouched answer word: the caller sees -1.
    f.resolverMode = ResolverMode::Untouched;
    // The return is 0 although nothing was answered, so a caller has to look at r as well as at
    // the return value.
    ASSERT_EQ(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 0u);
    EXPECT_EQ(r, -1);
    f.resolverMode = ResolverMode::Failed;
    ASSERT_EQ(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 0u);
    EXPECT_EQ(r, HTTP_DNS_RESULT_FAILED);
    // No resolver: nothing counted.
    ASSERT_EQ(HttpApiRegDnsResolve(nullptr), 0u);
    EXPECT_HTTP_ERR(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 303, kHopFile);
    EXPECT_EQ(Ctx()->aulStat[kStatDNS].load(), 4u);
    // The resolver is still unregistered, yet the kind is now 4 and not 303: the missing request
    // is noticed first.
    HttpApiDsmReleaseMsgRef(&cb->pstReqMsg);
    EXPECT_HTTP_ERR(HttpCoreGetNextHop(Ctx(), cb->ulCoreCbId, cb, nullptr, &r), 4, kHopFile);
    Free(cb);
    Unlock(cb);
}

// A late success carries the request all the way to the send. The DNS wait ends, the end point is
// stored, and the transaction then waits for the response.
TEST_F(CoreHopTest, LateSuccessStopsTheWaitAndGoesOnToTheSend) {
    FakeHost &h = FakeHost::Get();
    HttpCoreCb *cb = Waiting();
    EXPECT_EQ(cb->enCoreCbState, HTTP_CORE_STATE_DNS_PENDING);
    ASSERT_EQ(h.timers.size(), 1u);
    EXPECT_EQ(FakeCore::Get().AnswerLater(1, cb->ulTimeStamp), 0u);
    ASSERT_EQ(FakeCore::Get().sends.size(), 1u);  // sent from within the late answer
    EXPECT_EQ(FakeCore::Get().sends[0].remPort, 8080);
    // Unlike the resolver call, the send is made while the transaction is not held.
    EXPECT_FALSE(FakeCore::Get().sends[0].txnHeld);
    EXPECT_EQ(cb->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    ASSERT_EQ(h.timers.size(), 1u);
    // The number of timers is still one, so the kind of timer shows the change. It is read from
    // bits 16 to 23 of the timer's parameter.
    EXPECT_EQ((h.timers[0].param >> 16) & 0xFF, static_cast<uint32_t>(WAIT_RSP));
    EXPECT_EQ(cb->stNextHop.bIsRemEpValid, 1u);
    EXPECT_EQ(cb->stNextHop.stRemEndPoint.iPort, 8080);
    EXPECT_NE(cb->stNextHop.stRemEndPoint.pstIpAddrList, nullptr);
    HttpApiCoreSmooth();
}

// A late failure ends the transaction: the timer is gone, the block is free, and the application
// is told the reason while the transaction is still held.
TEST_F(CoreHopTest, LateFailureReleasesWithReasonSeven) {
    HttpCoreCb *cb = Waiting();
    EXPECT_EQ(FakeCore::Get().AnswerLater(3, cb->ulTimeStamp, false), 0u);
    ASSERT_EQ(FakeCore::Get().relcomInds.size(), 1u);
    EXPECT_EQ(FakeCore::Get().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_DNS_FAIL));
    EXPECT_EQ(FakeCore::Get().relcomInds[0].usrCbId, 4u);
    EXPECT_TRUE(FakeCore::Get().relcomInds[0].txnHeld);
    EXPECT_EQ(cb->bIsUsed, 0u);
    EXPECT_TRUE(FakeHost::Get().timers.empty());
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 7), 1u);
}

// A refused answer must leave the wait as it was, with the same state, a running timer and no
// valid end point. A wrong time stamp gives kind 102. The right stamp with an unusable record
// gives kind 4.
TEST_F(CoreHopTest, RefusedLateAnswersChangeNothing) {
    FakeCore &f = FakeCore::Get();
    HttpCoreCb *cb = Waiting();
    // Kept so that the rows can be built around it, such as ts + 1 for a stamp that is just one
    // off.
    const uint32_t ts = cb->ulTimeStamp;
    struct Case {
        const char *name;
        uint32_t result, ts;
        bool remValid;
        uint32_t addrNum;
        bool nullRecord;
        uint32_t kind;
    } cases[] = {
        {"wildcard time stamp", 1, 0xFFFFFFFF, true, 1, false, 102},
        {"other time stamp", 1, ts + 1, true, 1, false, 102},
        {"success without remote end point", 1, ts, false, 1, false, 4},
        {"two addresses", 1, ts, true, 2, false, 4},
        {"failure without record", 3, ts, false, 1, true, 4},
    };
    for (const Case &c : cases) {
        EXPECT_HTTP_ERR(f.AnswerLater(c.result, c.ts, c.remValid, c.addrNum, c.nullRecord), c.kind, kHopFile) << c.name;
        EXPECT_EQ(cb->enCoreCbState, HTTP_CORE_STATE_DNS_PENDING) << c.name;
        EXPECT_EQ(cb->bIsStartTimer, 1u) << c.name;
        EXPECT_EQ(cb->stNextHop.bIsRemEpValid, 0u) << c.name;
    }
    // The first call passes no records at all and still gets 101 rather than 4, so its leading
    // arguments are judged before the records.
    EXPECT_HTTP_ERR(HttpApiDnsResultHndlr(2, 0, ts, 1, nullptr, nullptr), 101, kHopFile);
    HttpCoreNextHop hop{};
    EXPECT_HTTP_ERR(HttpApiDnsResultHndlr(1, 0, ts, 3, &hop, nullptr), 101, kHopFile);
    EXPECT_HTTP_ERR(HttpApiDnsResultHndlr(0, 4, ts, 3, &hop, nullptr), 101, kHopFile);
    EXPECT_TRUE(f.relcomInds.empty());
    // A transaction that is not waiting for the resolver takes no answer.
    HttpCoreMutexLock(0, cb->hCbMutex);
    cb->enCoreCbState = HTTP_CORE_STATE_RSP_WAIT;
    Unlock(cb);
    EXPECT_HTTP_ERR(f.AnswerLater(3, ts, false), 102, kHopFile);
    // A failure would have released the transaction had it been accepted.
    EXPECT_EQ(cb->bIsUsed, 1u);
    HttpApiCoreSmooth();
}

TEST_F(CoreHopTest, AnswerAfterTheWaitExpiredIsStale) {
    HttpCoreCb *cb = Waiting();
    const uint32_t ts = cb->ulTimeStamp;
    // Long enough to end the DNS wait. The transaction is released by the timer, so the answer
    // that follows finds nobody waiting.
    FakeHost::Get().Advance(2000);
    ASSERT_EQ(FakeCore::Get().relcomInds.size(), 1u);
    EXPECT_EQ(FakeCore::Get().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_DNS_TIMEOUT));
    EXPECT_HTTP_ERR(FakeCore::Get().AnswerLater(1, ts), 102, kHopFile);
    // The slot taken again by a newer request: the old answer still does not land.
    for (int i = 0; i < 3; ++i) Unlock(TakeClient());
    // Three other blocks were taken first so that this request gets the old slot again, which the
    // next line confirms.
    HttpCoreCb *newer = Waiting();
    ASSERT_EQ(newer, cb);
    // Put back to the first request's stamp. The slot matches and only the stamp tells the two
    // requests apart.
    FakeCore::Get().pendingTs = ts;
    EXPECT_HTTP_ERR(FakeCore::Get().AnswerLater(1, ts), 102, kHopFile);
    EXPECT_EQ(newer->enCoreCbState, HTTP_CORE_STATE_DNS_PENDING);
    HttpApiCoreSmooth();
}

// The failure path has to take the lock on the answering thread itself. The results are read only
// after the join, so the test thread does not race with it.
TEST_F(CoreHopTest, LateAnswerFromAnotherThread) {
    HttpCoreCb *cb = Waiting();
    uint32_t ulRet = 0;
    std::thread t([&] { ulRet = FakeCore::Get().AnswerLater(3, cb->ulTimeStamp, false); });
    t.join();
    EXPECT_EQ(ulRet, 0u);
    EXPECT_EQ(cb->bIsUsed, 0u);
    ASSERT_EQ(FakeCore::Get().relcomInds.size(), 1u);
    EXPECT_TRUE(FakeCore::Get().relcomInds[0].txnHeld);
}

// If the timer cannot be started the state must not change either, because a transaction in the
// DNS wait without a timer could wait for ever.
TEST_F(CoreHopTest, PendingWithoutATimerStaysIdle) {
    FakeHost &h = FakeHost::Get();
    HttpCoreCb *cb = Client();
    h.timerStartResult = 5;
    EXPECT_HTTP_ERR(HttpCoreDnsQueryPendingHdl(Ctx(), cb->ulCoreCbId, cb), 108, kHopFile);
    h.timerStartResult = 0;
    EXPECT_EQ(cb->enCoreCbState, HTTP_CORE_STATE_IDLE);
    EXPECT_EQ(cb->bIsStartTimer, 0u);
    Free(cb);
    Unlock(cb);
}

}  // namespace
}  // namespace zortest::core
