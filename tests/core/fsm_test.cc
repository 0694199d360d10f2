// The state table slot by slot, the dispatcher's refusals, the expiry entry and its stale and
// out-of-range cases, and the DNS-pending time-out.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "core_fixture.h"

namespace zortest::core {
namespace {

// Compares the table of states and events with a full expected map, then sends bad events and
// states to the dispatcher and real or forged expiries to the time-out entry. The timer tests put
// a transaction into the DNS wait, unlock it and move the fake host's clock, which brings the
// expiry back into the core. An expiry carries the transaction's index and a packed parameter:
// context id in the top byte, timer name in the next, stop sequence in the low 16 bits. Results
// are read from the indications, the transaction's own fields and the debug text.
constexpr uint32_t kFsmFile = 3;

TEST_F(CoreTest, TableHoldsExactlyItsSlots) {
    using Slot = std::pair<uint32_t, uint32_t>;
    // Keys are state first, event second. A pair that is not listed is expected to be an empty
    // slot, so adding a handler to the table means adding it here too.
    const std::map<Slot, HttpCoreFsmFunc> expected = {
        {{1, 1}, HttpCoreAppReqSendCommon}, {{1, 10}, HttpCoreServerEventHandler},
        {{1, 11}, HttpCoreServerEventHandler}, {{1, 16}, HttpCoreIdleNwReqRecvd},
        {{2, 1}, HttpCoreAppReqSendCommon}, {{2, 2}, HttpCoreDnsPendingAppReqCancel},
        {{2, 14}, HttpCoreDnsPendingDnsTimeout},
        {{3, 2}, HttpCore1XXWaitAppReqCancel}, {{3, 3}, HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd},
        {{3, 4}, HttpCore1XXWaitNWRspRecvd}, {{3, 6}, HttpCore1XXWaitRspDecodeFail},
        {{3, 7}, HttpCore1XXWaitEventRecvd}, {{3, 8}, HttpCore1XXWaitEventRecvd},
        {{3, 9}, HttpCore1XXWaitEventRecvd}, {{3, 10}, HttpCore1XXWaitEventRecvd},
        {{3, 11}, HttpCore1XXWaitEventRecvd}, {{3, 12}, HttpCoreSendingOr1XXWaitAppDataSend},
        {{3, 13}, HttpCoreRecvingOr1xxWaitDataRecv}, {{3, 14}, HttpCoreFsmTimeout},
        {{3, 15}, HttpCoreFsmTimeout}, {{3, 17}, HttpCore1XXWaitApp1XXSend},
        {{3, 18}, HttpCoreRecvingOr1xxWaitAppRspSend},
        {{4, 2}, HttpCoreRspWaitOrRecvingAppReqCancel}, {{4, 3}, HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd},
        {{4, 4}, HttpCoreRspWaitNWRspRecvd}, {{4, 5}, HttpCoreRspWaitOrRecvingReqRetry},
        {{4, 6}, HttpCoreRspWaitOrRecvingEventRecvd}, {{4, 7}, HttpCoreRspWaitOrRecvingEventRecvd},
        {{4, 8}, HttpCoreFsmCommInnerErr}, {{4, 9}, HttpCoreRspWaitOrRecvingEventRecvd},
        {{4, 10}, HttpCoreRspWaitOrRecvingEventRecvd}, {{4, 11}, HttpCoreRspWaitOrRecvingEventRecvd},
        {{4, 14}, HttpCoreFsmTimeout}, {{4, 15}, HttpCoreFsmTimeout},
        {{4, 17}, HttpCoreRecvingOrRspWaitApp1xxSend}, {{4, 18}, HttpCoreRspWaitAppRspSend},
        {{5, 2}, HttpCoreSendingReqCancel}, {{5, 3}, HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd},
        {{5, 4}, HttpCoreSendingNWRspRecvd},
        {{5, 6}, HttpCoreServerEventHandler}, {{5, 7}, HttpCoreServerEventHandler},
        {{5, 8}, HttpCoreServerEventHandler}, {{5, 9}, HttpCoreServerEventHandler},
        {{5, 10}, HttpCoreServerEventHandler}, {{5, 11}, HttpCoreServerEventHandler},
        {{5, 12}, HttpCoreSendingOr1XXWaitAppDataSend}, {{5, 14}, HttpCoreFsmTimeout},
        {{5, 15}, HttpCoreFsmTimeout},
        {{6, 2}, HttpCoreRspWaitOrRecvingAppReqCancel}, {{6, 5}, HttpCoreRspWaitOrRecvingReqRetry},
        {{6, 6}, HttpCoreRspWaitOrRecvingEventRecvd}, {{6, 7}, HttpCoreRspWaitOrRecvingEventRecvd},
        {{6, 8}, HttpCoreFsmCommInnerErr}, {{6, 9}, HttpCoreRspWaitOrRecvingEventRecvd},
        {{6, 10}, HttpCoreRspWaitOrRecvingEventRecvd}, {{6, 11}, HttpCoreRspWaitOrRecvingEventRecvd},
        {{6, 13}, HttpCoreRecvingOr1xxWaitDataRecv}, {{6, 14}, HttpCoreFsmTimeout},
        {{6, 15}, HttpCoreFsmTimeout}, {{6, 17}, HttpCoreRecvingOrRspWaitApp1xxSend},
        {{6, 18}, HttpCoreRecvingOr1xxWaitAppRspSend},
    };
    // A map silently drops a repeated key, so the count shows a pair that was entered twice.
    ASSERT_EQ(expected.size(), 61u);
    // States 0 to 6 and events 0 to 18 make 133 slots, of which 61 are filled and 72 must be null.
    // Row 0 and column 0 are wholly empty.
    for (uint32_t s = 0; s < 7; ++s) {
        for (uint32_t e = 0; e < 19; ++e) {
            auto it = expected.find({s, e});
            EXPECT_EQ(HttpCoreFsmSlot(s, e), it == expected.end() ? nullptr : it->second)
                << "state " << s << " event " << e;
        }
    }
}

// An event outside 1 to 18 gives kind 106; a state outside the table, or an empty slot, gives kind
// 105.
TEST_F(CoreTest, DispatcherRefusals) {
    HttpCoreCb *cb = TakeClient();
    EXPECT_HTTP_ERR(HttpCoreFsmEntry(Ctx(), cb, 0, nullptr), 106, kFsmFile);
    EXPECT_HTTP_ERR(HttpCoreFsmEntry(Ctx(), cb, 19, nullptr), 106, kFsmFile);
    // Removes what the two refusals above logged, so the text below can come just from the next
    // call.
    FakeHost::Get().logs.clear();
    // A freshly taken transaction is in state 1, which has no slot for event 2.
    EXPECT_HTTP_ERR(HttpCoreFsmEntry(Ctx(), cb, HTTP_CORE_EVT_APP_REQ_CANCEL, nullptr), 105, kFsmFile);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid State or event FUNC: HttpCoreFsmEntry ExtInfo: pstCoreCb->enCoreCbState = 1,iCoreEvent = 2"));
    // State 0 has a row without handlers, 7 is one past the last row, and the third is the largest
    // value. The event itself is valid, so the state alone causes the refusal.
    for (uint32_t s : {0u, 7u, 0xFFFFFFFFu}) {
        cb->enCoreCbState = s;
        EXPECT_HTTP_ERR(HttpCoreFsmEntry(Ctx(), cb, HTTP_CORE_EVT_TIMEOUT, nullptr), 105, kFsmFile) << s;
    }
    // The block lies in the context's array and outlives the free, so its mutex can still be
    // unlocked afterwards.
    Free(cb);
    Unlock(cb);
}

// Adds debug output to the core fixture, because the timer tests recognise a refused expiry by its
// text.
class CoreTimerTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        FakeHost::Get().RegisterDbgCallback();
        g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_MAINT_PRINT;
        // Drops anything printed during set-up.
        FakeHost::Get().dbg.clear();
    }
    // A transaction waiting for the resolver, with its DNS_QUERY timer running.
    HttpCoreCb *Pending(uint32_t bIsPreFetch = 0) {
        HttpCoreCb *cb = TakeClient();
        // Recognisable user ids, checked later in the indication.
        cb->ulHttpUsrCtxId = 31;
        cb->ulHttpUsrCbId = 32;
        cb->bIsPreFetchReq = bIsPreFetch;
        EXPECT_EQ(HttpCoreDnsQueryPendingHdl(Ctx(), cb->ulCoreCbId, cb), 0u);
        // The expiry arrives without the lock and takes it itself, so the transaction must not
        // stay locked here.
        Unlock(cb);
        return cb;
    }
};

TEST_F(CoreTimerTest, DnsWaitExpiryTellsTheApplicationAndFrees) {
    FakeHost &h = FakeHost::Get();
    HttpCoreCb *cb = Pending();
    EXPECT_EQ(cb->enCoreCbState, HTTP_CORE_STATE_DNS_PENDING);
    ASSERT_EQ(h.timerStarts.size(), 1u);
    EXPECT_EQ(h.timerStarts[0].lenMs, 2000u);
    // The context id is 0, so the shift leaves just the timer name.
    EXPECT_EQ(h.timerStarts[0].param >> 16, static_cast<uint32_t>(DNS_QUERY));
    // One millisecond short of the 2000 configured for DNS: nothing may happen yet.
    h.Advance(1999);
    EXPECT_TRUE(FakeCore::Get().relcomInds.empty());
    h.Advance(1);
    ASSERT_EQ(FakeCore::Get().relcomInds.size(), 1u);
    const RelcomInd &r = FakeCore::Get().relcomInds[0];
    EXPECT_EQ(r.reason, static_cast<uint32_t>(HTTP_RELCOM_DNS_TIMEOUT));
    EXPECT_EQ(r.usrCtxId, 31u);
    EXPECT_EQ(r.usrCbId, 32u);
    EXPECT_EQ(r.auxCbId, 0u);
    // The indication is made while the transaction is locked.
    EXPECT_TRUE(r.txnHeld);
    EXPECT_EQ(cb->bIsUsed, 0u);
    // No request was sent yet, so there is no link for the lower side to release.
    EXPECT_TRUE(FakeCore::Get().relcomReqs.empty());
    EXPECT_EQ(h.StatTotal(2, 12), 1u);
}

// A prefetch ends without an indication to the application, but its slot is freed all the same.
TEST_F(CoreTimerTest, DnsWaitExpiryOfAPrefetchIsSilent) {
    HttpCoreCb *cb = Pending(1);
    FakeHost::Get().Advance(2000);
    EXPECT_TRUE(FakeCore::Get().relcomInds.empty());
    EXPECT_EQ(cb->bIsUsed, 0u);
}

TEST_F(CoreTimerTest, AnIndicationThatCancelsFromInsideIsNotFreedTwice) {
    HttpCoreCb *cb = Pending();
    // Takes the other three of the four slots, which forces the new transaction in the callback
    // into slot 0.
    for (int i = 0; i < 3; ++i) Unlock(TakeClient());  // slot 0 is the only one left after a free
    // The application answers the indication by taking a new transaction in the same slot.
    HttpCoreCb *fresh = nullptr;
    // When the callback returns, the handler's pointer refers to a different transaction in the
    // same block. A test of bIsUsed alone would see 1 and free the newcomer.
    FakeCore::Get().onRelcomInd = [&](const RelcomInd &) {
        HttpCoreFreeCb(Ctx(), cb->ulCoreCbId, cb);
        fresh = TakeClient();
        if (fresh != nullptr) Unlock(fresh);
    };
    FakeHost::Get().Advance(2000);
    // Without the same address the slot was not reused and the next check would prove nothing.
    ASSERT_EQ(fresh, cb);
    EXPECT_EQ(fresh->bIsUsed, 1u);  // the new transaction survives the handler's free
    HttpApiCoreSmooth();
}

TEST_F(CoreTimerTest, RefusedExpiries) {
    FakeHost &h = FakeHost::Get();
    HttpCoreCb *cb = Pending();
    // A copy of the running timer; each case below spoils one part of its index or parameter.
    const Timer t = h.timers.back();
    struct Case {
        const char *name;
        // Flipping the lowest parameter bit changes the sequence, index 4 is one past the four
        // slots, index 1 is a slot nobody took, context 1 is inactive and context 255 lies beyond
        // the two configured.
        uint32_t index, param;
        const char *text;
    } cases[] = {
        {"stale sequence", t.index, t.param ^ 1u, "Timer of CoreCB already invalid"},
        {"index out of range", 4, t.param, "[HTTP] Invalid parameter FUNC: HttpApiCoreTimeOutHandlerInner"},
        {"unused context", 0, (1u << 24) | (t.param & 0xFFFFFFu), "Invalid parameter FUNC: HttpApiCoreTimeOutHandlerInner"},
        {"free transaction", 1, t.param, "Cb is not used"},
        {"context out of range", 0, (255u << 24) | (t.param & 0xFFFFFFu), "usCxtId = 255"},
    };
    for (const Case &c : cases) {
        h.dbg.clear();
        HttpApiCoreTimeOutHandler(c.index, c.param);
        EXPECT_TRUE(h.DbgContains(c.text)) << c.name;
        // The genuine wait must survive every forged expiry, still pending and without an
        // indication.
        EXPECT_EQ(cb->enCoreCbState, HTTP_CORE_STATE_DNS_PENDING) << c.name;
        EXPECT_TRUE(FakeCore::Get().relcomInds.empty()) << c.name;
    }
    EXPECT_EQ(h.StatTotal(2, 12), 4u);  // every expiry of a context in range is counted
    // Timer name 5 is dropped after the sequence test.
    h.dbg.clear();
    // Replaces the name byte alone, so context, index and sequence stay valid and the expiry gets
    // as far as the name.
    HttpApiCoreTimeOutHandler(t.index, (t.param & 0xFF00FFFFu) | (5u << 16));
    EXPECT_TRUE(h.DbgContains("Invalid Time Type"));
    EXPECT_EQ(cb->bIsUsed, 1u);
    HttpApiCoreSmooth();
}

TEST_F(CoreTimerTest, SequenceWrapsAfter65536Stops) {
    HttpCoreCb *cb = TakeClient();
    // The low 16 bits are the part that a timer's parameter carries.
    const uint32_t first = cb->ulTimerSeqId & 0xFFFFu;
    for (uint32_t i = 0; i < 65536; ++i) {
        // Marked as running by hand, so each stop has something to end and advances the sequence
        // by one without a real timer.
        cb->bIsStartTimer = 1;
        HttpCoreStopTimer(Ctx(), cb);
    }
    EXPECT_EQ(cb->ulTimerSeqId & 0xFFFFu, first);
    Free(cb);
    Unlock(cb);
}

TEST_F(CoreTest, ExpiryOfAContextIdOutOfRangeCallsNoHook) {
    // Switches the host to lock hooks that record each context entry; configuration and init are
    // then repeated for that mode.
    FakeHost::Get().Reset(LockMode::Hooks);
    PrepareConfig();
    ASSERT_EQ(InitCore(), 0u);
    HttpApiCoreTimeOutHandler(0, 255u << 24);
    EXPECT_TRUE(FakeHost::Get().ctxEnter.empty());
    // Parameter 0 names context 0, so the hook runs once although no timer was started there.
    HttpApiCoreTimeOutHandler(0, 0);
    EXPECT_EQ(FakeHost::Get().ctxEnter.size(), 1u);
}

}  // namespace
}  // namespace zortest::core
