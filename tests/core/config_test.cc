// Configuration set and get: the table of ids, values and context states, round trips, page
// sizes, and the local address list (add, dedupe, delete, get, failures part-way).
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace zortest::core {
namespace {

// Drives the configuration entry points of the core and checks both the returned error and the
// state left behind. Each expected error pairs a kind with one of the file numbers below, so a
// check also pins which layer refused the call, and thereby the order of the checks. Simple values
// are read back through get, while list tests also look directly into the context. The address
// tests share a small fixture that builds end points, and they use injected allocation failures to
// show that a refused change leaves the list as it was.
constexpr uint32_t kUsrFile = 5, kSetFile = 20, kGetFile = 23, kOpsFile = 24, kAddrFile = 21;

TEST_F(CoreTest, ConfigSetTable) {
    // Rows run in order against the same context, so moving one can change its result. Id 13
    // refuses 0 while id 11 is 1, then accepts 0 once a later row has set id 11 to 0. The row with
    // context 1, id 5 and value 100 expects 4, not 101, which shows that the value is tested
    // before the context state.
    struct Case {
        uint32_t ctx, id, value;
        uint32_t kind, file;  // kind 0: accepted
    } cases[] = {
        {0xFFFFFFFF, 4, 1, 101, kUsrFile}, {2, 4, 1, 101, kUsrFile},
        {0, 0, 1, 4, kSetFile},           {0, 14, 1, 4, kSetFile},
        {0, 3, 1, 4, kOpsFile},           // get-only id
        {0, 4, 2, 4, kOpsFile},           {1, 4, 1, 101, kOpsFile},  // context 1 inactive
        {0, 4, 0, 0, 0},                  {0, 5, 0, 4, kOpsFile},
        {0, 5, 0xFFFFFFFF, 4, kOpsFile},  {1, 5, 100, 4, kOpsFile},
        {0, 5, 1, 0, 0},                  {0, 6, 7000, 0, 0},
        {0, 7, 9, 0, 0},                  {0, 9, 7, 0, 0},  // no range test
        {1, 9, 1, 101, kOpsFile},         {0, 10, 3, 4, kOpsFile},
        {0, 10, 0, 0, 0},                 {0, 11, 1, 0, 0},  // range on: no size check
        {0, 13, 0, 4, kOpsFile},          {0, 13, 4096, 0, 0},
        {0, 11, 0, 0, 0},                 {0, 13, 0, 0, 0},  // range off: 0 accepted
        {0, 12, 1, 0, 0},                 {1, 13, 5, 101, kOpsFile},
    };
    for (const Case &c : cases) {
        uint32_t v = c.value;
        const uint32_t ulRet = HttpApiCoreConfigParamSet(c.ctx, c.id, &v);
        if (c.kind == 0) {
            EXPECT_EQ(ulRet, 0u) << c.ctx << "/" << c.id << "/" << c.value;
            // No row uses this start value, so a get that returns 0 without writing fails the
            // comparison.
            uint32_t got = 0xDEAD;
            EXPECT_EQ(HttpApiCoreConfigParamGet(c.ctx, c.id, &got), 0u);
            EXPECT_EQ(got, c.value) << c.id;
        } else {
            EXPECT_HTTP_ERR(ulRet, c.kind, c.file) << c.ctx << "/" << c.id << "/" << c.value;
        }
    }
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamSet(0, 4, nullptr), 4, kSetFile);
    // These fields must still hold the last accepted values; for example, 7 was set through id 9,
    // and the later refusal in context 1 must not disturb it.
    EXPECT_EQ(Ctx()->ulTimerWait100.Get(), 1u);
    EXPECT_EQ(Ctx()->bIsDataBlockInd.Get(), 7u);
}

TEST_F(CoreTest, ConfigGetRefusals) {
    uint32_t v = 0xDEAD;
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(0, 1, &v), 4, kOpsFile);
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(0, 0, &v), 4, kGetFile);
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(0, 4, nullptr), 4, kGetFile);
    // Ids 3 and 8 are left out: the address list reports this error from another file, and page
    // sizes can be read through context 1.
    for (uint32_t id : {4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u})
        EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(1, id, &v), 101, kOpsFile) << id;
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(0xFFFFFFFF, 4, &v), 101, kUsrFile);
    // None of the refusals above may have written to the output.
    EXPECT_EQ(v, 0xDEADu);
    EXPECT_EQ(HttpApiCoreConfigParamGet(0, 6, &v), 0u);
    EXPECT_EQ(v, 5000u);
}

TEST_F(CoreTest, PageSizesAreGlobal) {
    HttpCoreMemcpPageLen p{256, 10240};
    EXPECT_EQ(HttpApiCoreConfigParamSet(1, 8, &p), 0u);  // any valid context id selects the hook
    // 255 is one below the initial size just accepted. The get that follows must still return 256
    // and 10240, so a refused set may not store either half of the pair.
    HttpCoreMemcpPageLen bad{255, 512};
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamSet(0, 8, &bad), 4, kOpsFile);
    HttpCoreMemcpPageLen got{};
    EXPECT_EQ(HttpApiCoreConfigParamGet(1, 8, &got), 0u);
    EXPECT_EQ(got.ulBufMemInitPageSize, 256u);
    EXPECT_EQ(got.ulBufMemGrowPageSize, 10240u);
    // A transaction taken afterwards gets a page memory of the new sizes.
    HttpCoreCb *cb = TakeClient();
    // A lower bound instead of equality lets the stored length be up to 239 bytes short of the
    // 10240 requested.
    EXPECT_GT(static_cast<HttpBufMemCb *>(cb->pMemCp->pvCtx)->ulGrowPageLen, 10000u);
    Free(cb);
    Unlock(cb);
}

TEST_F(CoreTest, ConfigEntriesRunInsideTheContextHooks) {
    // The lock mode has to be chosen before the configuration is prepared and the core is
    // initialised.
    FakeHost::Get().Reset(LockMode::Hooks);
    PrepareConfig();
    ASSERT_EQ(InitCore(), 0u);
    uint32_t v = 1;
    EXPECT_EQ(HttpApiCoreConfigParamSet(0, 4, &v), 0u);
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamSet(2, 4, &v), 101, kUsrFile);
    // One entry with value 0 is expected in each record: context 2 was refused before its enter
    // hook ran, and the accepted call left as often as it entered.
    EXPECT_EQ(FakeHost::Get().ctxEnter, std::vector<uint32_t>{0});
    EXPECT_EQ(FakeHost::Get().ctxLeave, std::vector<uint32_t>{0});
}

class CoreAddrTest : public CoreTest {
protected:
    HttpIpAddr m_a{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0};
    HttpIpAddr m_b{HTTP_IP_ADDR_IPV4, {10, 0, 0, 2}, 0};
    // The end point only borrows the address, so the caller's object must outlive the call.
    HttpEndPointAddr Ep(HttpIpAddr *a, int32_t port) { return HttpEndPointAddr{port, 1, a}; }
    // The end point is a by-value parameter that dies on return, so the list can't keep a pointer
    // to it.
    uint32_t Add(HttpEndPointAddr ep, uint32_t ctx = 0) { return HttpApiCoreConfigParamSet(ctx, 1, &ep); }
    uint32_t Del(HttpEndPointAddr ep, uint32_t ctx = 0) { return HttpApiCoreConfigParamSet(ctx, 2, &ep); }
};

TEST_F(CoreAddrTest, AddDedupeDeleteAndGet) {
    EXPECT_EQ(Add(Ep(&m_a, 80)), 0u);
    EXPECT_EQ(Add(Ep(&m_a, 80)), 0u);  // the same end point again
    EXPECT_EQ(Ctx()->ulNumofLocAddr, 1u);
    EXPECT_EQ(Add(Ep(&m_a, 81)), 0u);  // another port is another entry
    EXPECT_EQ(Add(Ep(&m_b, 80)), 0u);
    EXPECT_EQ(Ctx()->ulNumofLocAddr, 3u);
    // The address is in the list but port 99 is not: a delete must match both.
    EXPECT_HTTP_ERR(Del(Ep(&m_b, 99)), 11, kAddrFile);
    EXPECT_EQ(Del(Ep(&m_a, 80)), 0u);
    ASSERT_EQ(Ctx()->ulNumofLocAddr, 2u);
    EXPECT_EQ(Ctx()->pstLocAddrList[0].iPort, 81);  // order kept: the next becomes the default

    HttpMemCp *mem = nullptr;
    ASSERT_EQ(HttpApiMmUsrCreateBufMem(512, 512, &mem), 0u);
    HttpLocAddrInfo info{mem, 0xDEAD, nullptr};
    ASSERT_EQ(HttpApiCoreConfigParamGet(0, 3, &info), 0u);
    ASSERT_EQ(info.ulCount, 2u);
    EXPECT_EQ(info.pstEndPointList[1].iPort, 80);
    EXPECT_EQ(info.pstEndPointList[1].pstIpAddrList->aucAddr[3], 2);
    // The caller gets its own copy of each address, not a pointer into the list of the context.
    EXPECT_NE(info.pstEndPointList[1].pstIpAddrList, Ctx()->pstLocAddrList[1].pstIpAddrList);

    EXPECT_EQ(Del(Ep(&m_a, 81)), 0u);
    EXPECT_EQ(Del(Ep(&m_b, 80)), 0u);
    EXPECT_EQ(Ctx()->pstLocAddrList, nullptr);
    EXPECT_HTTP_ERR(Del(Ep(&m_b, 80)), 11, kAddrFile);  // empty list
    // Junk in both output fields proves that an empty list is reported by writing 0 and null, not
    // by leaving them alone.
    info = HttpLocAddrInfo{mem, 0xDEAD, reinterpret_cast<HttpEndPointAddr *>(1)};
    EXPECT_EQ(HttpApiCoreConfigParamGet(0, 3, &info), 0u);
    EXPECT_EQ(info.ulCount, 0u);
    EXPECT_EQ(info.pstEndPointList, nullptr);
    HttpApiMmUsrReleaseBufMem(&mem);
}

TEST_F(CoreAddrTest, RefusedEndPointsAndContexts) {
    HttpEndPointAddr none{80, 0, &m_a};
    // Only one address stands behind the pointer, so the count has to be refused before a second
    // one is read.
    HttpEndPointAddr two{80, 2, &m_a};  // one address an end point
    HttpEndPointAddr noList{80, 1, nullptr};
    for (const HttpEndPointAddr &ep : {none, two, noList}) {
        EXPECT_HTTP_ERR(Add(ep), 4, kAddrFile);
        EXPECT_HTTP_ERR(Del(ep), 4, kAddrFile);
    }
    EXPECT_HTTP_ERR(Add(Ep(&m_a, 80), 1), 101, kAddrFile);  // inactive context: no mutex to take
    EXPECT_HTTP_ERR(Del(Ep(&m_a, 80), 1), 101, kAddrFile);
    HttpLocAddrInfo info{nullptr, 0, nullptr};
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(0, 3, &info), 6, kAddrFile);
    // A memory with an allocator but no free function is refused just like a null one.
    HttpMemCp noFree{&info, HttpSspOsAlloc, nullptr};
    info.pstMemcp = &noFree;
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(0, 3, &info), 6, kAddrFile);
    HttpMemCp mem{&info, HttpSspOsAlloc, HttpSspOsFree};
    // The outputs start as 5 and a junk pointer, and must be cleared even though the inactive
    // context makes the call fail.
    info = HttpLocAddrInfo{&mem, 5, reinterpret_cast<HttpEndPointAddr *>(1)};
    EXPECT_HTTP_ERR(HttpApiCoreConfigParamGet(1, 3, &info), 101, kAddrFile);
    EXPECT_EQ(info.ulCount, 0u);
    EXPECT_EQ(info.pstEndPointList, nullptr);
}

TEST_F(CoreAddrTest, AddAndDeleteFailCleanly) {
    FakeHost &h = FakeHost::Get();
    ASSERT_EQ(Add(Ep(&m_a, 80)), 0u);
    // An add makes at least two allocations. Failing either one must give error 7 and keep the
    // count at 1.
    for (uint64_t n : {1u, 2u}) {
        h.FailAllocAt(n);
        EXPECT_HTTP_ERR(Add(Ep(&m_b, 80)), 7, kAddrFile) << n;
        h.FailAllocAt(0);
        EXPECT_EQ(Ctx()->ulNumofLocAddr, 1u);
    }
    ASSERT_EQ(Add(Ep(&m_b, 80)), 0u);
    // Delete allocates as well, so it can run out of memory; both entries must then stay in the
    // list.
    h.FailAllocAt(1);
    EXPECT_HTTP_ERR(Del(Ep(&m_a, 80)), 7, kAddrFile);
    h.FailAllocAt(0);
    EXPECT_EQ(Ctx()->ulNumofLocAddr, 2u);
}

TEST_F(CoreAddrTest, GetFailingPartWayLeavesNothingPointingIntoTheCore) {
    ASSERT_EQ(Add(Ep(&m_a, 80)), 0u);
    ASSERT_EQ(Add(Ep(&m_b, 81)), 0u);
    FakeHost &h = FakeHost::Get();
    HttpMemCp mem{&h, HttpSspOsAlloc, HttpSspOsFree};
    // With two entries in the list, get must fail at each of the first three allocations, which
    // covers stops before and between the copies.
    for (uint64_t n = 1; n <= 3; ++n) {
        HttpLocAddrInfo info{&mem, 0, nullptr};
        h.FailAllocAt(n);
        const uint32_t ulRet = HttpApiCoreConfigParamGet(0, 3, &info);
        // Injection is switched off before the checks so that it can't hit later allocations.
        h.FailAllocAt(0);
        EXPECT_HTTP_ERR(ulRet, 7, kAddrFile) << n;
        for (uint32_t i = 0; i < info.ulCount; ++i) {
            for (uint32_t j = 0; j < Ctx()->ulNumofLocAddr; ++j)
                EXPECT_NE(info.pstEndPointList[i].pstIpAddrList, Ctx()->pstLocAddrList[j].pstIpAddrList);
            // After a failure the caller still owns what ulCount covers. A pointer shared with the
            // context would make this free release memory that the core still uses. The array goes
            // last because the addresses are read from it.
            HttpSspOsFree(info.pstEndPointList[i].pstIpAddrList);
        }
        HttpSspOsFree(info.pstEndPointList);
    }
}

}  // namespace
}  // namespace zortest::core
