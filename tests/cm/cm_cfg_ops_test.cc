// Run-time configuration: configured links, timer lengths, feature switches, local addresses,
// link information, and the set and get tables over every id.
#include <cstdlib>

#include "cm_fixture.h"

namespace zortest {
namespace {

// A host memory control whose blocks are module-3 allocations of the fake host.
HttpMemCp HostMemCp() {
    // The lambdas capture nothing, so they convert to plain function pointers. Both use
    // HTTP_MID_CACHE, and FreeHost must use the same id to release what a read allocated.
    return HttpMemCp{reinterpret_cast<void *>(1),
                     [](HttpMemCp *, uint32_t n) { return g_httpSmpSspInfo.pfnMemAlloc(HTTP_MID_CACHE, 0, n); },
                     [](void *p) { g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CACHE, p); }};
}
void FreeHost(void *p) {
    // Null is skipped because a read that failed part-way can leave address lists unset.
    if (p != nullptr) g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CACHE, p);
}

// Runs with three contexts, 0 to 2, so 3 is the first invalid number. Set and Get suit ids whose
// value is a single word; ids that take a structure go to the API directly.
class CmCfgOps : public CmRunning {
protected:
    CmCfgOps() : CmRunning(3) {}
    uint32_t Set(uint32_t id, uint32_t v, uint32_t ctx = 0) { return HttpApiCmConfigParamSet(ctx, id, &v); }
    uint32_t Get(uint32_t id, uint32_t ctx = 0) {
        // A recognisable start value shows up if a get reports success without writing.
        uint32_t v = 0xDEAD;
        EXPECT_EQ(HttpApiCmConfigParamGet(ctx, id, &v), 0u) << id;
        return v;
    }
};

TEST_P(CmCfgOps, ConfiguredLinksAddDeleteAndRead) {
    TptLink t{3000, 80};
    HttpCmPerstLinkInfo e{};
    e.ulUserLinkId = 42;
    // Junk on the way in: a successful add must replace it with the new link's id.
    e.ulHttpCmCbId = 0xABCD;
    e.stTptLinkInfo = t.info;
    ASSERT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_PERST_LNK, &e), 0u);
    const uint32_t id = e.ulHttpCmCbId;
    EXPECT_EQ(id, 0x00FF0000u);
    const Timer *tm = FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, 0);
    ASSERT_NE(tm, nullptr);
    // The first attempt is armed with 1000 ms, and the length for the next is already stepped to
    // 2000.
    EXPECT_EQ(tm->lenMs, 1000u);
    EXPECT_EQ(x->ulReEstTimerLen, 2000u);
    // The same link again (local port not 0): success, nothing made, id left as given.
    HttpCmPerstLinkInfo again = e;
    again.ulHttpCmCbId = 0x1234;
    EXPECT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_PERST_LNK, &again), 0u);
    EXPECT_EQ(again.ulHttpCmCbId, 0x1234u);
    EXPECT_EQ(x->StaticPerstConnList.ulCount, 1u);
    // Local port 0 makes a new link every time.
    TptLink t0{0, 80};
    HttpCmPerstLinkInfo z{};
    z.stTptLinkInfo = t0.info;
    EXPECT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_PERST_LNK, &z), 0u);
    EXPECT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_PERST_LNK, &z), 0u);
    EXPECT_EQ(x->StaticPerstConnList.ulCount, 3u);
    // TLS words.
    HttpCmPerstLinkInfo tls = z;
    // z has local port 0, so these copies would make further links if accepted. The count of 3
    // read back below shows that both were refused before anything was added.
    tls.stTlsParam.ulTlsType = 1;
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_PERST_LNK, &tls), 237, 49);
    tls.stTlsParam.ulTlsType = 2;
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_PERST_LNK, &tls), 237, 49);

    // Read back into the host's memory.
    HttpMemCp mc = HostMemCp();
    HttpCmPerstLinkGetInfo r{&mc, 0, nullptr};
    ASSERT_EQ(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_GET_PERST_LNK, &r), 0u);
    ASSERT_EQ(r.ulPerstLinkNum, 3u);
    EXPECT_EQ(r.pstPerstLinkList[0].ulUserLinkId, 42u);
    EXPECT_EQ(r.pstPerstLinkList[0].ulHttpCmCbId, id);
    EXPECT_EQ(r.pstPerstLinkList[0].stTptLinkInfo.iLocPort, 3000);
    EXPECT_EQ(r.pstPerstLinkList[0].stTptLinkInfo.pstRemIpAddrList->aucAddr[3], 2u);
    // The two address lists of an entry are separate allocations, so they go before the array that
    // points to them.
    for (uint32_t i = 0; i < r.ulPerstLinkNum; ++i) {
        FreeHost(r.pstPerstLinkList[i].stTptLinkInfo.pstLocIpAddrList);
        FreeHost(r.pstPerstLinkList[i].stTptLinkInfo.pstRemIpAddrList);
    }
    FreeHost(r.pstPerstLinkList);

    // Delete by id, again by the same id, then by address.
    EXPECT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_DEL_PERST_LNK, &e), 0u);
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_DEL_PERST_LNK, &e), 202, 49);
    // With no id given, the link is found by address. Two links match z and one of them goes: 3,
    // less the one deleted by id, less this one, leaves 1.
    z.ulHttpCmCbId = HTTP_INVALID_ID;
    EXPECT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_DEL_PERST_LNK, &z), 0u);
    EXPECT_EQ(x->StaticPerstConnList.ulCount, 1u);
    HttpCmPerstLinkInfo none{};
    TptLink other{5, 6};
    none.stTptLinkInfo = other.info;
    none.ulHttpCmCbId = HTTP_INVALID_ID;
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_DEL_PERST_LNK, &none), 11, 49);
}

TEST_P(CmCfgOps, ConfiguredLinkChecksAndFailures) {
    TptLink t{3000, 80};
    HttpCmPerstLinkInfo e{};
    e.stTptLinkInfo = t.info;
    e.stTptLinkInfo.iRemPort = 65536;
    EXPECT_HTTP_ERR(HttpCmAddPerstLink(0, &e), 216, 49);
    e.stTptLinkInfo = t.info;
    e.stTptLinkInfo.pstLocIpAddrList = nullptr;
    EXPECT_HTTP_ERR(HttpCmAddPerstLink(0, &e), 6, 49);
    EXPECT_HTTP_ERR(HttpCmAddPerstLink(3, &e), 4, 49);
    e.stTptLinkInfo = t.info;
    // A timer that cannot be started fails the whole add, so no link block may stay in use; the
    // count of 0 below checks that.
    FakeHost::Get().timerStartResult = 9;
    EXPECT_HTTP_ERR(HttpCmAddPerstLink(0, &e), 225, 49);
    FakeHost::Get().timerStartResult = 0;
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);  // nothing left behind
    HttpMemCp mc = HostMemCp();
    // 7 and the address 8 are junk that must be overwritten with 0 and null, since a host would
    // otherwise walk and free them.
    HttpCmPerstLinkGetInfo r{&mc, 7, reinterpret_cast<HttpCmPerstLinkInfo *>(8)};
    ASSERT_EQ(HttpCmGetPerstLink(0, &r), 0u);  // none: no allocation
    EXPECT_EQ(r.ulPerstLinkNum, 0u);
    EXPECT_EQ(r.pstPerstLinkList, nullptr);
    r.pstMemcp = nullptr;
    EXPECT_HTTP_ERR(HttpCmGetPerstLink(0, &r), 6, 49);
}

TEST_P(CmCfgOps, ReadingConfiguredLinksUnderAllocationFailures) {
    TptLink a{3000, 80}, b{3001, 81};
    // Two links need several allocations: the array, then address lists for both. A failure can
    // therefore come after part of the result has been filled in.
    for (TptLink *t : {&a, &b}) {
        HttpCmPerstLinkInfo e{};
        e.stTptLinkInfo = t->info;
        ASSERT_EQ(HttpCmAddPerstLink(0, &e), 0u);
    }
    HttpMemCp mc = HostMemCp();
    HttpCmPerstLinkGetInfo r{};
    AllocFailureSweep(
        [&] {
            // Rebuilt for each run, or pointers freed after the run before would be freed again.
            r = HttpCmPerstLinkGetInfo{&mc, 0, nullptr};
            return HttpCmGetPerstLink(0, &r);
        },
        [&] {
            // Everything the host got is its own, also after a failure part-way.
            for (uint32_t i = 0; r.pstPerstLinkList != nullptr && i < r.ulPerstLinkNum; ++i) {
                FreeHost(r.pstPerstLinkList[i].stTptLinkInfo.pstLocIpAddrList);
                FreeHost(r.pstPerstLinkList[i].stTptLinkInfo.pstRemIpAddrList);
            }
            FreeHost(r.pstPerstLinkList);
        });
}

TEST_P(CmCfgOps, TimerLengths) {
    EXPECT_EQ(Set(HTTP_CM_CFG_TIMER_KEEP_ALIVE, 10), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_KEEP_ALIVE), 10u);
    // Both ids show one stored length: 10 minutes is 10 * 60 * 1000 = 600000 ms. Milliseconds are
    // cut to whole seconds, so 1999 becomes 1000, which in turn reads as 0 minutes.
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_KA_MILLISEC), 600000u);
    EXPECT_EQ(Set(HTTP_CM_CFG_TIMER_KA_MILLISEC, 1999), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_KA_MILLISEC), 1000u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_KEEP_ALIVE), 0u);
    // In minutes, 10 is accepted while 9 and 10081 are refused. The millisecond form has its own
    // lower limit: 1999 passes although it is far below 10 minutes, and 999 does not.
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_TIMER_KEEP_ALIVE, 9), 4, 46);
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_TIMER_KEEP_ALIVE, 10081), 4, 46);
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_TIMER_KA_MILLISEC, 999), 4, 46);
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_TIMER_KA_MILLISEC, 0xFFFFFFFF), 4, 46);
    EXPECT_EQ(Set(HTTP_CM_CFG_TIMER_RE_EST_MAX, 3000), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_RE_EST_MIN), 1000u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_RE_EST_MAX), 3000u);
    EXPECT_EQ(Set(HTTP_CM_CFG_TIMER_WAIT_RSP, 0), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_WAIT_RSP), 0u);
    // Zero is refused for the reset timer, though the response wait above accepts it.
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_RESET_TIMER_LEN, 0), 4, 46);
    EXPECT_EQ(Set(HTTP_CM_CFG_RESET_TIMER_LEN, 1234), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_RESET_TIMER_LEN), 1234u);
    EXPECT_HTTP_ERR(HttpCmGetTimerLen(0, nullptr), 201, 46);
    EXPECT_HTTP_ERR(HttpCmSetTimerLen(3, 5), 201, 46);
}

// Back-off of a configured link: the stepping length three times, then a pause.
TEST_P(CmCfgOps, BackOffSteps) {
    // The current length is used first and stepped afterwards by the minimum: 3000 is armed, then
    // 3000 + 1000 = 4000 exceeds the maximum of 3000, so the next length starts again at 1000.
    x->ulTimerReEstMin = 1000;
    x->ulTimerReEstMax = 3000;
    x->ulReEstTimerLen = 3000;
    TptLink t{3000, 80};
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_STATIC_PERST, HTTP_CM_LINK_STATE_IDLE, t);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    EXPECT_EQ(HttpCmRestartEstTimer(x, b), 0u);
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, 0)->lenMs, 3000u);
    EXPECT_EQ(x->ulReEstTimerLen, 1000u);  // 4000 passes the maximum
    // With three attempts counted, the next wait is 30000 ms and the count returns to 0, so
    // stepped attempts can follow again.
    b->ulRstCount = 3;
    EXPECT_EQ(HttpCmRestartEstTimer(x, b), 0u);
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pCmCbTimerGrp, 0)->lenMs, 30000u);
    EXPECT_EQ(b->ulRstCount, 0u);
    // A reset other than destruction waits in IDLE for the next attempt.
    b->ulTptLinkId = 5;
    EXPECT_EQ(HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT), 0u);
    EXPECT_EQ(b->bIsUsed, 1u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_IDLE));
    EXPECT_EQ(b->ulTptLinkId, HTTP_INVALID_ID);
    // Deactivation ends in INACT rather than IDLE.
    EXPECT_EQ(HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DEA_LINK), 0u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_INACT));
    EXPECT_EQ(x->StaticPerstConnList.ulCount, 1u);  // keeps its place throughout
    TUnlock(b->pCmCbMutex);
}

TEST_P(CmCfgOps, SwitchesAcrossContexts) {
    EXPECT_EQ(Set(HTTP_CM_CFG_IS_SUP_SEC_SEL, 0), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_IS_SUP_SEC_SEL), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_IS_SUP_PIPELINE), 1u);
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_IS_SUP_DYN_PERST, 2), 4, 52);
    EXPECT_EQ(Set(HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL, 1), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL), 1u);
    // Null is answered differently for the two ids: 4 here, 201 for the next.
    EXPECT_HTTP_ERR(HttpCmGetFeatureFlag(0, HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL, nullptr), 4, 52);
    EXPECT_HTTP_ERR(HttpCmGetFeatureFlag(0, HTTP_CM_CFG_IS_SUP_SEC_SEL, nullptr), 201, 52);
    // All contexts: every one visited, the last one's result returned.
    HttpApiCmDeInit();
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    // Context 1 is switched off, which separates two refusals further down: 201 with 46 for the
    // inactive context, and 201 with 30 for number 3, which lies beyond the three configured.
    s.cfg[1].bIsActCmCtx = 0;
    ASSERT_EQ(s.Init(), 0u);
    FakeHost::Get().ctxEnter.clear();
    // HTTP_INVALID_ID addresses the contexts together. The inactive one is entered but cannot take
    // the value; context 2 comes last and succeeds, so the call returns 0. Success therefore does
    // not mean that each context took the value.
    EXPECT_EQ(Set(HTTP_CM_CFG_TIMER_WAIT_RSP, 777, HTTP_INVALID_ID), 0u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_WAIT_RSP, 0), 777u);
    EXPECT_EQ(Get(HTTP_CM_CFG_TIMER_WAIT_RSP, 2), 777u);
    // The set visits 0, 1 and 2, and the two reads add 0 and 2. The order is checked in Hooks mode
    // alone.
    if (GetParam() == LockMode::Hooks) EXPECT_EQ(FakeHost::Get().ctxEnter, std::vector<uint32_t>({0, 1, 2, 0, 2}));
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_TIMER_WAIT_RSP, 5, 1), 201, 46);
    EXPECT_HTTP_ERR(Set(HTTP_CM_CFG_TIMER_WAIT_RSP, 5, 3), 201, 30);
    uint32_t v = 0;
    EXPECT_HTTP_ERR(HttpApiCmConfigParamGet(3, HTTP_CM_CFG_TIMER_WAIT_RSP, &v), 201, 30);
    HttpApiCmDeInit();
    EXPECT_EQ(Set(HTTP_CM_CFG_TIMER_WAIT_RSP, 5, HTTP_INVALID_ID), 1u);  // no contexts
}

// Every id of both tables in one context: invalid ids, null values, and what a valid id reaches.
TEST_P(CmCfgOps, TablesOverEveryId) {
    const std::vector<uint32_t> setInvalid = {0, 3, 6, 11, 12, 19, 22};
    const std::vector<uint32_t> getInvalid = {0, 1, 2, 4, 5, 19, 22};
    // 23 is the first id past the tables. Null is refused whatever the id: a get gives 6 for it,
    // even where the id itself would give 4.
    for (uint32_t id = 0; id <= 23; ++id) {
        SCOPED_TRACE(id);
        EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, id, nullptr), 4, 42);
        EXPECT_HTTP_ERR(HttpApiCmConfigParamGet(0, id, nullptr), 6, 43);
        // Handed just to ids that must be refused, so its zero bytes need not form a valid
        // structure.
        uint8_t buf[64] = {};
        const bool setBad = id == 23 || std::find(setInvalid.begin(), setInvalid.end(), id) != setInvalid.end();
        const bool getBad = id == 23 || std::find(getInvalid.begin(), getInvalid.end(), id) != getInvalid.end();
        if (setBad) EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, id, buf), 4, 42);
        if (getBad) EXPECT_HTTP_ERR(HttpApiCmConfigParamGet(0, id, buf), 4, 43);
    }
    FakeHost::Get().dbg.clear();
    uint32_t v = 0;
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, 23, &v), 4, 42);
    EXPECT_TRUE(FakeHost::Get().DbgContains("[HTTP] Invalid Config ID."));
    FakeHost::Get().dbg.clear();
    // The log was emptied after the call with 23. Id 19 is refused with the same error but writes
    // no such line.
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, 19, &v), 4, 42);
    EXPECT_FALSE(FakeHost::Get().DbgContains("Invalid Config ID"));
}

TEST_P(CmCfgOps, LocalAddresses) {
    HttpIpAddr ip[3] = {{HTTP_IP_ADDR_IPV4, {1, 1, 1, 1}, 0}, {HTTP_IP_ADDR_IPV4, {2, 2, 2, 2}, 0}, {HTTP_IP_ADDR_IPV4, {3, 3, 3, 3}, 0}};
    HttpEndPointAddr ep[3] = {{80, 1, &ip[0]}, {81, 1, &ip[1]}, {82, 1, &ip[2]}};
    HttpMemCp mc = HostMemCp();
    HttpLocAddrInfo r{&mc, 9, nullptr};
    EXPECT_HTTP_ERR(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_GET_LOC_IP_ADDR, &r), 200, 50);  // empty
    EXPECT_EQ(r.ulCount, 0u);
    // Deleting from an empty list gives 201; once there are entries, a missing address gives 226.
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_DEL_LOC_IP_ADDR, &ep[0]), 201, 50);
    for (auto &e : ep) ASSERT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_LOC_IP_ADDR, &e), 0u);
    ASSERT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_ADD_LOC_IP_ADDR, &ep[1]), 0u);  // already there
    EXPECT_EQ(x->ulLocAddrNum, 3u);
    ASSERT_EQ(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_DEL_LOC_IP_ADDR, &ep[1]), 0u);
    EXPECT_HTTP_ERR(HttpApiCmConfigParamSet(0, HTTP_CM_CFG_DEL_LOC_IP_ADDR, &ep[1]), 226, 50);
    ASSERT_EQ(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_GET_LOC_IP_ADDR, &r), 0u);
    ASSERT_EQ(r.ulCount, 2u);
    // Removing the middle entry keeps the order of the rest, 80 then 82.
    EXPECT_EQ(r.pstEndPointList[0].iPort, 80);
    EXPECT_EQ(r.pstEndPointList[1].iPort, 82);
    EXPECT_EQ(r.pstEndPointList[1].pstIpAddrList->aucAddr[0], 3u);
    for (uint32_t i = 0; i < r.ulCount; ++i) FreeHost(r.pstEndPointList[i].pstIpAddrList);
    FreeHost(r.pstEndPointList);
    HttpEndPointAddr noAddr{90, 0, &ip[0]};
    EXPECT_HTTP_ERR(HttpCmAddLocAddr(0, &noAddr), 7, 50);
    EXPECT_HTTP_ERR(HttpCmAddLocAddr(0, nullptr), 201, 50);
    EXPECT_HTTP_ERR(HttpCmAddLocAddr(3, &ep[0]), 201, 50);
    // Allocation failures leave the list as it was.
    AllocFailureSweep([&] { return HttpCmAddLocAddr(0, &ep[1]); }, [&] {
        // An add that succeeded is undone, so the next attempt starts from two addresses again.
        if (x->ulLocAddrNum == 3) ASSERT_EQ(HttpCmDelLocAddr(0, &ep[1]), 0u);
    });
    EXPECT_EQ(x->ulLocAddrNum, 2u);
}

TEST_P(CmCfgOps, LinkInformationByIdAndByAddress) {
    TptLink t{3000, 80};
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t, true);
    HttpIpAddr loc{}, rem{};
    // Just the lower 16 bits are asked for, so the reuse count is not compared here; the reply
    // brings back the whole id.
    HttpCmLinkInfoByCmCb q{b->ulHttpCmCbId & 0xFFFFu, {}};
    // On the way in this count is the room in the caller's buffer, so 1 lets the local address be
    // copied.
    q.stLinkInfo.ulLocIpAddrNum = 1;
    q.stLinkInfo.pstLocIpAddrList = &loc;
    q.stLinkInfo.ulRemIpAddrNum = 0;  // no room: left alone
    q.stLinkInfo.pstRemIpAddrList = &rem;
    ASSERT_EQ(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_GET_INFO_BY_CMCB, &q), 0u);
    EXPECT_EQ(q.stLinkInfo.ulHttpCmCbId, b->ulHttpCmCbId);
    EXPECT_EQ(q.stLinkInfo.enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
    EXPECT_EQ(q.stLinkInfo.bIsServer, 1u);
    EXPECT_EQ(loc.aucAddr[0], 10u);
    EXPECT_EQ(rem.aucAddr[0], 0u);
    EXPECT_EQ(q.stLinkInfo.ulRemIpAddrNum, 0u);
    // 3 is inside the pool of four but unused and gives 205; 4 is outside and gives 202.
    q.ulHttpCmCbId = 3;
    EXPECT_HTTP_ERR(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_GET_INFO_BY_CMCB, &q), 205, 173);
    q.ulHttpCmCbId = 4;
    EXPECT_HTTP_ERR(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_GET_INFO_BY_CMCB, &q), 202, 173);

    FakeCm &f = FakeCm::Get();
    f.registry = {{0, b->ulHttpCmCbId, 77, 88}, {9, 0, 0, 0}};
    // The fake claims 5 results while there is room for 2, so the reported number has to be cut to
    // the capacity.
    f.reportCount = 5;
    HttpCmLinkInfo res[2] = {};
    HttpIpAddr bufs[4] = {};
    // The second result gets no address buffers, so its null lists must be left alone.
    res[0].pstLocIpAddrList = &bufs[0];
    res[0].pstRemIpAddrList = &bufs[1];
    uint32_t actual = 0;
    HttpCmLinkInfoByAddr qa{t.info, 2, &actual, res};
    qa.stTptLinkInfo.iLocPort = 0;
    ASSERT_EQ(HttpApiCmConfigParamGet(0, HTTP_CM_CFG_GET_INFO_BY_ADDR, &qa), 0u);
    EXPECT_EQ(actual, 2u);  // never more than the capacity
    EXPECT_EQ(f.Of(CmEntry::GetLinkInfoByAddr)[0].loc.iPort, 65535);  // local port to be chosen
    EXPECT_EQ(res[0].ulHttpCmCbId, b->ulHttpCmCbId);
    EXPECT_EQ(bufs[1].aucAddr[3], 2u);
    EXPECT_EQ(res[1].ulHttpCmCbId, HTTP_INVALID_ID);  // a context that does not exist
    EXPECT_EQ(res[1].enProtType, 3u);
    f.result[static_cast<int>(CmEntry::GetLinkInfoByAddr)] = 1;
    EXPECT_HTTP_ERR(HttpCmGetLinkInfoByIpAddr(0, &qa), 225, 49);
}

CM_BOTH_MODES(CmCfgOps);

}  // namespace
}  // namespace zortest
