// Control blocks: exhaustion and reuse order, time stamps, identity across free and reuse,
// client set-up, link persistence and the free when the context mutex cannot be taken.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace zortest::core {
namespace {

// The tests drive the control-block pool directly: they take a block, free it, take it again, and
// compare slot ids, time stamps, generations and reference counts after each step. TakeClient
// returns a block with its mutex held, so a take is paired with Unlock, and a free is made while
// that mutex is held. The order of takes and frees matters, because the pool has four slots and
// hands them out in the order they were freed. kCbFile is the file number expected in the errors
// of the control-block code.
constexpr uint32_t kCbFile = 2;

TEST_F(CoreTest, ExhaustionAndFifoReuse) {
    HttpCoreCb *cbs[4];
    for (uint32_t i = 0; i < 4; ++i) {
        cbs[i] = TakeClient();
        EXPECT_EQ(cbs[i]->ulCoreCbId, i);
        EXPECT_EQ(cbs[i]->ulTimeStamp, i);
        EXPECT_EQ(cbs[i]->enCoreCbState, HTTP_CORE_STATE_IDLE);
        EXPECT_NE(cbs[i]->pMemCp, nullptr);
        Unlock(cbs[i]);
    }
    // Starts non-null so that the null check below proves that a refused take writes the out
    // pointer.
    HttpCoreCb *none = reinterpret_cast<HttpCoreCb *>(1);
    EXPECT_HTTP_ERR(HttpCoreAllocCb(Ctx(), 0, &none), 103, kCbFile);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Ctx()->ulNextTimeStamp, 4u);  // a refused take counts nothing
    // Slot 2 is freed before slot 0, so a pool that picked the lowest free id would hand out 0
    // next and fail the check below.
    for (uint32_t id : {2u, 0u}) {
        HttpCoreMutexLock(0, cbs[id]->hCbMutex);
        Free(cbs[id]);
        Unlock(cbs[id]);
        EXPECT_EQ(cbs[id]->bIsUsed, 0u);
        EXPECT_EQ(cbs[id]->enCoreCbState, HTTP_CORE_STATE_FREE);
    }
    HttpCoreCb *next = TakeClient();
    EXPECT_EQ(next->ulCoreCbId, 2u);  // freed first, handed out first
    Unlock(next);
    HttpCoreCb *server = nullptr;
    ASSERT_EQ(HttpCoreAllocCb(Ctx(), 1, &server), 0u);
    EXPECT_EQ(server->ulCoreCbId, 0u);
    EXPECT_EQ(server->ulTimeStamp, 0u);
    EXPECT_EQ(server->bIsServer, 1u);
    EXPECT_EQ(Ctx()->ulNextTimeStamp, 5u);  // a server transaction takes no time stamp
    HttpApiCoreSmooth();
}

TEST_F(CoreTest, FreeTwiceFreesOnceAndAStaleIdentityFreesNothing) {
    HttpCoreCb *cb = TakeClient();
    // The note holds the generation of this occupancy. The pointer alone cannot tell two occupants
    // apart, since the same slot address comes back after a reuse.
    const HttpCoreCbIdent first = HttpCoreCbNote(cb);
    Free(cb);
    Free(cb);
    Unlock(cb);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 0u);
    // The free slots now queue as 1, 2, 3, 0. These takes are never freed, so they use up 1 to 3
    // and the fourth take must return the first block.
    for (int i = 0; i < 3; ++i) Unlock(TakeClient());  // slot 0 comes back last
    HttpCoreCb *again = TakeClient();
    ASSERT_EQ(again, cb);
    EXPECT_NE(again->ulGeneration, first.ulGeneration);
    EXPECT_FALSE(HttpCoreCbIsSame(again, &first));
    HttpCoreFreeCbIfSame(Ctx(), again, &first);
    EXPECT_EQ(again->bIsUsed, 1u);
    Unlock(again);
    // The refusal with 105 still leaves the block's mutex held, which is why an Unlock follows the
    // failed relock as well as the good one.
    EXPECT_HTTP_ERR(HttpCoreCbRelock(again, &first), 105, kCbFile);
    Unlock(again);
    const HttpCoreCbIdent now = HttpCoreCbNote(again);
    EXPECT_EQ(HttpCoreCbRelock(again, &now), 0u);
    Unlock(again);
    HttpApiCoreSmooth();
}

TEST_F(CoreTest, StaleExpiryOfAnEarlierOccupantDoesNotTouchTheNewOne) {
    FakeHost &h = FakeHost::Get();
    HttpCoreCb *cb = TakeClient();
    ASSERT_EQ(HttpCoreStartTimer(Ctx(), cb, WAIT_RSP, 100), 0u);
    // A copy, because the free below stops the timer while the test still needs its index and
    // parameter.
    const Timer old = h.timers.back();
    Free(cb);  // stops the timer; its expiry may already be queued
    Unlock(cb);
    for (int i = 0; i < 3; ++i) Unlock(TakeClient());
    HttpCoreCb *reused = TakeClient();
    ASSERT_EQ(reused, cb);
    ASSERT_EQ(HttpCoreStartTimer(Ctx(), reused, WAIT_RSP, 100), 0u);
    // The new occupant waits for a response with the same kind of timer running, so a handler that
    // matched only the slot and the timer name would end it here.
    reused->enCoreCbState = HTTP_CORE_STATE_RSP_WAIT;
    Unlock(reused);
    h.dbg.clear();
    h.RegisterDbgCallback();
    g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_MAINT_PRINT;
    HttpApiCoreTimeOutHandler(old.index, old.param);  // the queued expiry arrives late
    EXPECT_TRUE(h.DbgContains("Timer of CoreCB already invalid"));
    EXPECT_EQ(reused->bIsUsed, 1u);
    EXPECT_EQ(reused->bIsStartTimer, 1u);
    HttpApiCoreSmooth();
}

TEST_F(CoreTest, ClientSetUpTakesTheHostHeaderAsTarget) {
    HttpMsg *req = Parse("GET http://line.example/p?q HTTP/1.1\r\nHost: hdr.example:81\r\n\r\n");
    HttpCoreCb *cb = TakeClient();
    HttpRefStrHdl aux = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 3, reinterpret_cast<const uint8_t *>("aux"), &aux), 0u);
    HttpCoreAuxData stAux{aux, {}, {}, 0xABCD, 0, 0};
    uint32_t id = 0;
    ASSERT_EQ(HttpCoreClientSetCb(5, 6, 0, req, 0, &stAux, &id, cb), 0u);
    EXPECT_EQ(id, cb->ulCoreCbId);
    EXPECT_EQ(cb->ulHttpUsrCtxId, 5u);
    EXPECT_EQ(cb->stAuxData.ulUsrData, 0xABCDu);
    EXPECT_EQ(cb->stAuxData.hdlAuxData, aux);
    // One reference is the test's and one the control block's. The free below must give back
    // exactly the second, for the request as well.
    EXPECT_EQ(aux->iRefCnt, 2);
    EXPECT_EQ(cb->stMethod.enMethodType, static_cast<uint32_t>(HTTP_METHOD_GET));
    EXPECT_EQ(req->iRefCnt, 2);
    ASSERT_NE(cb->pstReqUri, nullptr);
    // The target shares the header's own host object instead of a copy, and the request line's
    // host and path are left out of it.
    EXPECT_EQ(cb->pstReqUri->pstHostPort, req->stHeader.pstHost);
    EXPECT_EQ(cb->pstReqUri->pstPath, nullptr);
    Free(cb);
    Unlock(cb);
    EXPECT_EQ(req->iRefCnt, 1);
    EXPECT_EQ(aux->iRefCnt, 1);
    HttpApiSmReleaseRefString(&aux);
    HttpApiDsmReleaseMsgRef(&req);
}

TEST_F(CoreTest, LinkPersistenceOfAClientRequest) {
    struct Case {
        const char *text;
        uint32_t perst;
        bool closeAfter;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 0, true},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, false},
        {"GET / HTTP/1.0\r\nHost: a\r\n\r\n", 0, true},
        {"GET / HTTP/1.0\r\nHost: a\r\nConnection: keep-alive\r\n\r\n", 0, true},
    };
    // HTTP/1.1 persists unless the request says close. HTTP/1.0 does not persist here, even with
    // keep-alive. The close check runs on the message after the link status was set, and reports a
    // close item in the 1.0 cases too.
    for (const Case &c : cases) {
        HttpMsg *req = Parse(c.text);
        HttpCoreCb *cb = TakeClient();
        EXPECT_EQ(HttpCoreMsgSetLinkStatus(Ctx(), cb->ulCoreCbId, cb, req), 0u);
        EXPECT_EQ(cb->bIsPerstLink, c.perst) << c.text;
        EXPECT_EQ(HttpCoreIsExistCloseItemInMsg(req), c.closeAfter ? 1u : 0u) << c.text;
        Free(cb);
        Unlock(cb);
        HttpApiDsmReleaseMsgRef(&req);
    }
}

TEST_F(CoreTest, FreeWithoutTheContextMutexReleasesWhatItOwnsAndKeepsTheSlot) {
    HttpMsg *req = Parse("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    HttpCoreCb *cb = TakeClient();
    uint32_t id = 0;
    ASSERT_EQ(HttpCoreClientSetCb(1, 1, 0, req, 0, nullptr, &id, cb), 0u);
    FakeHost &h = FakeHost::Get();
    // The block's own mutex is already held from the take, so this failing result cannot hit it.
    h.mutexLockResult = 9;  // the free's one lock is the context mutex's
    Free(cb);
    h.mutexLockResult = 0;
    Unlock(cb);
    EXPECT_EQ(cb->bIsUsed, 0u);
    EXPECT_EQ(req->iRefCnt, 1);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 1u);  // until de-init
    EXPECT_TRUE(h.LogContains("[HTTP] Lock failure."));
    HttpApiDsmReleaseMsgRef(&req);
}

}  // namespace
}  // namespace zortest::core
