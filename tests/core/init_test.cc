// Core set-up: defaults, init refusals and failures at every step, de-init, smooth, the decode
// bits the core adds, and the callback registration.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"

namespace zortest::core {
namespace {

// Takes the core through set-up and tear-down and checks the global core record, the fake host's
// live allocations and the stored callbacks after each attempt. The usual order is defaults, edits
// to m_cfg, callback registration, init, then de-init. Refusals come in two kinds: a bad top-level
// record or a second init changes nothing, while a failure after that point tears everything down,
// registration included. A test that retries after such a failure therefore has to register the
// callbacks again, which InitCore does.
constexpr uint32_t kInitFile = 1;

// Leaves the core uninitialised after SetUp, so a test can edit the prepared configuration first.
// TearDown still calls de-init, which does nothing when no core exists.
class CoreInitTest : public CoreTest {
protected:
    bool AutoInit() const override { return false; }
};

TEST_F(CoreInitTest, PubParamWritesDefaultsAndRefusesBadRecords) {
    HttpCoreCfgInfo cfg[3];
    // A filler that matches none of the defaults, so a field the call did not write shows up.
    std::memset(cfg, 0x5A, sizeof cfg);
    HttpCoreComParam com{0x99, FakeStore(), 3, cfg, 1};
    ASSERT_EQ(HttpApiCoreInitPubParam(&com), 0u);
    // The lock flag went in as 1 and is reset, whereas the process id is kept as the caller set
    // it.
    EXPECT_EQ(com.bIsCacheObjLock, 0u);
    EXPECT_EQ(com.ulHttpCorePid, 0x99u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cfg[i].ulCoreCtxId, i);
        EXPECT_EQ(cfg[i].bIsActCtx, 1u);
        EXPECT_EQ(cfg[i].ulMaxCoreCbNum, 2000u);
        EXPECT_EQ(cfg[i].bIsSupportCache, 1u);
        EXPECT_EQ(cfg[i].bIs100Continue, 1u);
        EXPECT_EQ(cfg[i].bIsDataBlockInd, 0u);
        // 0x80000 is 512 KiB; the allocation limit below, 0x40000000, is 1 GiB.
        EXPECT_EQ(cfg[i].ulMaxIndDataSize, 0x80000u);
        EXPECT_EQ(cfg[i].ulTimerWait100, 3000u);
        EXPECT_EQ(cfg[i].ulTimerWaitRsp, 5000u);
        EXPECT_EQ(cfg[i].ulTimerDNS, 2000u);
        EXPECT_EQ(cfg[i].stNeedDecodeHdrBit.aulHdrBit[0], 0xFFFFFFFFu);
        // Nine bits here and 32 in the first word: 41 header bits are on by default.
        EXPECT_EQ(cfg[i].stNeedDecodeHdrBit.aulHdrBit[1], 0x1FFu);
        EXPECT_EQ(cfg[i].bIsConvert304To200, 1u);
        EXPECT_EQ(cfg[i].pstLocAddrList, nullptr);
        EXPECT_EQ(cfg[i].ulMaxBodySizeAllocLimit, 0x40000000u);
    }
    // The context count must lie between 1 and 255; these are the values just outside.
    for (uint32_t n : {0u, 256u}) {
        com.ulMaxCoreCtxNum = n;
        EXPECT_HTTP_ERR(HttpApiCoreInitPubParam(&com), 6, kInitFile);
    }
    // Back to a valid count, so the null configuration is the one reason for the next refusal.
    com.ulMaxCoreCtxNum = 1;
    com.pstCoreCfgInfo = nullptr;
    EXPECT_HTTP_ERR(HttpApiCoreInitPubParam(&com), 6, kInitFile);
    EXPECT_HTTP_ERR(HttpApiCoreInitPubParam(nullptr), 6, kInitFile);
}

TEST_F(CoreInitTest, RefusedRecordChangesNothing) {
    struct Case {
        const char *name;
        void (*edit)(HttpCoreComParam &);
    } cases[] = {
        {"no contexts", [](HttpCoreComParam &c) { c.ulMaxCoreCtxNum = 0; }},
        {"256 contexts", [](HttpCoreComParam &c) { c.ulMaxCoreCtxNum = 256; }},
        {"no configuration", [](HttpCoreComParam &c) { c.pstCoreCfgInfo = nullptr; }},
        {"no cache store", [](HttpCoreComParam &c) { c.pstCacheStore = nullptr; }},
        {"lock flag 2", [](HttpCoreComParam &c) { c.bIsCacheObjLock = 2; }},
    };
    for (const Case &c : cases) {
        // A fresh copy for each row keeps the faults from adding up.
        HttpCoreComParam com = m_com;
        c.edit(com);
        EXPECT_HTTP_ERR(HttpApiCoreInit(&com), 4, kInitFile) << c.name;
        // The refusal comes before anything is stored or allocated.
        EXPECT_EQ(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX, 0u) << c.name;
        EXPECT_EQ(g_httpStackCoreInfo.pstCoreCtx, nullptr) << c.name;
        EXPECT_EQ(FakeHost::Get().LiveCount(), 0u) << c.name;
    }
    EXPECT_HTTP_ERR(HttpApiCoreInit(nullptr), 4, kInitFile);
}

TEST_F(CoreInitTest, SecondInitIsRefusedAndLeavesTheFirstCore) {
    ASSERT_EQ(InitCore(), 0u);
    HttpCoreCtx *first = g_httpStackCoreInfo.pstCoreCtx;
    const size_t live = FakeHost::Get().LiveCount();
    EXPECT_HTTP_ERR(HttpApiCoreInit(&m_com), 4, kInitFile);
    // The second init must not run the clean-up of a failed one: pointer, allocations and
    // callbacks of the running core all stay.
    EXPECT_EQ(g_httpStackCoreInfo.pstCoreCtx, first);
    EXPECT_EQ(FakeHost::Get().LiveCount(), live);
    EXPECT_NE(HttpCoreCallback(g_httpStackCoreInfo.HTTP_RELCOM_IND), nullptr);
}

TEST_F(CoreInitTest, EntryChecks) {
    struct Case {
        const char *name;
        void (*edit)(HttpCoreCfgInfo &);
        // Kind 4 is a refused value. Kind 7 comes from a later step, reached by a block count of 0
        // and by 16843009, the largest count that passes the check.
        uint32_t kind;
    } cases[] = {
        {"inactive entry with flag 2", [](HttpCoreCfgInfo &c) { c.bIsActCtx = 0; c.bIsSupportCache = 2; }, 4},
        {"100-continue 2", [](HttpCoreCfgInfo &c) { c.bIs100Continue = 2; }, 4},
        {"trace flag 2", [](HttpCoreCfgInfo &c) { c.bIsTrcBeforeGlue = 2; }, 4},
        {"16843010 blocks", [](HttpCoreCfgInfo &c) { c.ulMaxCoreCbNum = 16843010; }, 4},
        {"16843009 blocks pass the check", [](HttpCoreCfgInfo &c) { c.ulMaxCoreCbNum = 16843009; }, 7},
        {"no blocks", [](HttpCoreCfgInfo &c) { c.ulMaxCoreCbNum = 0; }, 7},
        {"range without size", [](HttpCoreCfgInfo &c) { c.bIsSupportRangeInCache = 1; c.ulMaxCacheSize = 0; }, 4},
        {"all-ones address count", [](HttpCoreCfgInfo &c) { c.ulNumofLocAddr = 0xFFFFFFFF; }, 4},
        {"addresses without a list", [](HttpCoreCfgInfo &c) { c.ulNumofLocAddr = 1; }, 4},
        {"encoder flag 2", [](HttpCoreCfgInfo &c) { c.bEncUndecodedHdr = 2; }, 4},
        {"body limit 0", [](HttpCoreCfgInfo &c) { c.ulMaxBodySizeAllocLimit = 0; }, 4},
    };
    for (const Case &c : cases) {
        // Registered in every round because the failed init of the round before cleared it.
        HttpCoreCallbackParam cb;
        FakeCore::FillCallbacks(&cb);
        ASSERT_EQ(HttpApiCoreRegCallbackFunc(&cb), 0u);
        // Restores the defaults of both entries, which undoes the previous row's edit.
        PrepareConfig();
        c.edit(m_cfg[0]);
        const uint32_t ulRet = HttpApiCoreInit(&m_com);
        // The kind alone is compared, and the full code is printed in hex if it differs.
        EXPECT_EQ(HTTP_ERR_KIND(ulRet), c.kind) << c.name << std::hex << " 0x" << ulRet;
        // The de-init that followed cleared the registration too.
        EXPECT_EQ(g_httpStackCoreInfo.pstCoreCtx, nullptr) << c.name;
        EXPECT_EQ(HttpCoreCallback(g_httpStackCoreInfo.HTTP_RELCOM_IND), nullptr) << c.name;
        EXPECT_EQ(FakeHost::Get().LiveCount(), 0u) << c.name;
    }
}

TEST_F(CoreInitTest, LocalAddressEntriesOfTheConfiguration) {
    HttpIpAddr a[2] = {{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0}, {HTTP_IP_ADDR_IPV4, {10, 0, 0, 2}, 0}};
    HttpEndPointAddr eps[2] = {{80, 1, &a[0]}, {81, 1, &a[1]}};
    m_cfg[0].ulNumofLocAddr = 2;
    m_cfg[0].pstLocAddrList = eps;
    ASSERT_EQ(InitCore(), 0u);
    ASSERT_EQ(Ctx()->ulNumofLocAddr, 2u);
    // The context has its own address records, so it does not depend on the caller's arrays after
    // init.
    EXPECT_NE(Ctx()->pstLocAddrList[1].pstIpAddrList, &a[1]);  // a copy
    EXPECT_EQ(Ctx()->pstLocAddrList[1].pstIpAddrList->aucAddr[3], 2);
    // Needed before the loop: with a core still running, init would also answer with kind 4 and
    // the bad counts would not be tested.
    HttpApiCoreDeInit();
    // An end point must have exactly one address. The first entry stays valid, so the check has to
    // reach the second.
    for (uint32_t bad : {0u, 2u, 0xFFFFFFFFu}) {
        eps[1].ulIpAddrNum = bad;
        EXPECT_HTTP_ERR(InitCore(), 4, kInitFile) << bad;
        EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
    }
}

TEST_F(CoreInitTest, TimerLengthsTakeTheirDefaults) {
    // Both 0 and all ones select the default length, while 1 is the smallest length taken as
    // given.
    m_cfg[0].ulTimerWaitRsp = 0;
    m_cfg[0].ulTimerWait100 = 0xFFFFFFFF;
    m_cfg[0].ulTimerDNS = 1;
    ASSERT_EQ(InitCore(), 0u);
    EXPECT_EQ(Ctx()->ulTimerWaitRsp.Get(), 5000u);
    EXPECT_EQ(Ctx()->ulTimerWait100.Get(), 3000u);
    EXPECT_EQ(Ctx()->ulTimerDNS.Get(), 1u);
    EXPECT_EQ(FakeHost::Get().groups.size(), 1u);  // the inactive context has none
    // The inactive context has its place in the array but is not marked as used.
    EXPECT_EQ(Ctx(1)->bIsUsed, 0u);
}

TEST_F(CoreInitTest, CoreDecodeBitsAreAddedToEveryEntry) {
    // With all bits cleared, what is found afterwards was added by init.
    for (auto &c : m_cfg) c.stNeedDecodeHdrBit = HttpHdrBit{};
    m_cfg[1].bIsSupportCache = 1;  // an inactive entry gets them too
    ASSERT_EQ(InitCore(), 0u);
    uint8_t off[8], on[8];
    // Init writes the added bits into the caller's configuration, so they are read from m_cfg. The
    // words are compared as raw bytes in memory order.
    std::memcpy(off, &m_cfg[0].stNeedDecodeHdrBit, 8);
    std::memcpy(on, &m_cfg[1].stNeedDecodeHdrBit, 8);
    // Entry 0 has the cache off and entry 1 has it on; the cache adds further bits to the basic
    // set.
    const uint8_t kOff[8] = {0x70, 0x80, 0x00, 0x2C, 0x01, 0, 0, 0};
    const uint8_t kOn[8] = {0x7C, 0xF9, 0xBF, 0x2D, 0x01, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(off[i], kOff[i]) << i;
        EXPECT_EQ(on[i], kOn[i]) << i;
    }
}

TEST_F(CoreInitTest, DeInitGivesBackOnlyItsOwnModelInitialisation) {
    ASSERT_EQ(HttpDsmInit(512, 512), 0u);  // a codec user
    ASSERT_EQ(InitCore(), 0u);
    // One count for the codec user above and one for the core.
    EXPECT_EQ(g_httpDsmInfo.ulInitCount, 2);
    HttpApiCoreDeInit();
    HttpApiCoreDeInit();  // a repeated de-init changes nothing
    EXPECT_EQ(g_httpDsmInfo.ulInitCount, 1);
    // This init fails before it takes its own count, so its clean-up must leave the codec user's
    // count alone.
    m_cfg[0].ulMaxCoreCbNum = 0;  // fails before the model step
    EXPECT_NE(InitCore(), 0u);
    EXPECT_EQ(g_httpDsmInfo.ulInitCount, 1);
    // Gives back the count taken at the start of this test.
    HttpDsmDeInit();
}

// A second active context, a message pool and an address list add allocations to the sweep.
// De-init after each attempt also ends the one that succeeds, since a core left running would make
// the next init fail.
TEST_F(CoreInitTest, InitSurvivesEveryAllocationFailure) {
    m_cfg[1].bIsActCtx = 1;
    m_cfg[0].ulCoreMaxCachedMsgNum = 2;
    HttpIpAddr a{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0};
    HttpEndPointAddr ep{80, 1, &a};
    m_cfg[1].ulNumofLocAddr = 1;
    m_cfg[1].pstLocAddrList = &ep;
    AllocFailureSweep([&] { return InitCore(); }, [] { HttpApiCoreDeInit(); });
}

TEST_F(CoreInitTest, MutexAndTimerGroupCreationFailAtEveryStep) {
    m_cfg[1].bIsActCtx = 1;
    // 2 contexts x (context, statistics, 4 transactions) + 2 cache mutexes.
    for (uint64_t n = 1; n <= 14; ++n) {
        FakeCore::Get().FailMutexCreateAt(n);
        EXPECT_HTTP_ERR(InitCore(), 16, kInitFile) << n;
        EXPECT_EQ(FakeHost::Get().LiveCount(), 0u) << n;
        // Mutexes created before the failing one must be destroyed again.
        EXPECT_EQ(FakeHost::Get().MutexCount(), 0u) << n;
    }
    // Init creates 14 mutexes, so a failure set for the fifteenth does not occur and init
    // succeeds. A new mutex in the core would make this line fail and both numbers need changing.
    FakeCore::Get().FailMutexCreateAt(15);
    ASSERT_EQ(InitCore(), 0u);
    HttpApiCoreDeInit();
    // Turns the mutex failure off, so the next loop sees timer group failures alone.
    FakeCore::Get().FailMutexCreateAt(0);
    // One timer group for each of the two active contexts.
    for (uint64_t n = 1; n <= 2; ++n) {
        FakeCore::Get().FailTimerGrpCreateAt(n);
        EXPECT_EQ(InitCore(), 0x77u) << n;  // the host's own result
        EXPECT_EQ(FakeHost::Get().LiveCount(), 0u) << n;
        EXPECT_TRUE(FakeHost::Get().groups.empty()) << n;
    }
}

TEST_F(CoreInitTest, RegistrationChecksTheRecord) {
    HttpCoreCallbackParam cb;
    EXPECT_HTTP_ERR(HttpApiCoreInitCallbackParam(nullptr), 6, kInitFile);
    ASSERT_EQ(HttpApiCoreInitCallbackParam(&cb), 0u);
    // The magic is compared as it lies in memory, so the test relies on the host's byte order.
    EXPECT_EQ(std::memcmp(&cb.ulMagic, "bcRC", 4), 0);
    EXPECT_EQ(cb.HTTP_USR_RSP_IND, nullptr);
    EXPECT_HTTP_ERR(HttpApiCoreRegCallbackFunc(nullptr), 4, kInitFile);
    // Each entry spoils one thing: first the magic, set one above the right value in its lowest
    // byte, then the five required callbacks.
    void (*const drop[])(HttpCoreCallbackParam &) = {
        [](HttpCoreCallbackParam &p) { p.ulMagic = 0x43526363; },
        [](HttpCoreCallbackParam &p) { p.HTTP_USR_RSP_IND = nullptr; },
        [](HttpCoreCallbackParam &p) { p.HTTP_USR_REQ_IND = nullptr; },
        [](HttpCoreCallbackParam &p) { p.HTTP_RELCOM_IND = nullptr; },
        [](HttpCoreCallbackParam &p) { p.HTTP_CORE_SEND_MSG_REQ = nullptr; },
        [](HttpCoreCallbackParam &p) { p.HTTP_CORE_RELCOM_REQ = nullptr; },
    };
    for (auto edit : drop) {
        // Fills the record anew, so the fault of the previous round is gone.
        FakeCore::FillCallbacks(&cb);
        edit(cb);
        EXPECT_HTTP_ERR(HttpApiCoreRegCallbackFunc(&cb), 4, kInitFile);
        // A refused record stores nothing, and no earlier registration exists in this test.
        EXPECT_EQ(HttpCoreCallback(g_httpStackCoreInfo.HTTP_USR_RSP_IND), nullptr);
    }
    // Resolver and data indication are optional; a null resolver clears one registered before.
    FakeCore::FillCallbacks(&cb);
    EXPECT_EQ(HttpApiCoreRegCallbackFunc(&cb), 0u);
    EXPECT_EQ(HttpCoreCallback(g_httpStackCoreInfo.HTTP_RESOLVE_REMOTE_TARGET), cb.HTTP_RESOLVE_REMOTE_TARGET);
    EXPECT_EQ(HttpCoreCallback(g_httpStackCoreInfo.HttpCacheQuery), &HttpCacheQueryAdapter);
    // The two false arguments leave out the resolver and the data indication.
    FakeCore::FillCallbacks(&cb, false, false);
    EXPECT_EQ(HttpApiCoreRegCallbackFunc(&cb), 0u);
    EXPECT_EQ(HttpCoreCallback(g_httpStackCoreInfo.HTTP_RESOLVE_REMOTE_TARGET), nullptr);
    EXPECT_EQ(HttpCoreCallback(g_httpStackCoreInfo.HTTP_USR_DATA_IND), nullptr);
    // The record's resolver is null by now, so this shows that the separate registration call
    // accepts null as well.
    EXPECT_EQ(HttpApiRegDnsResolve(cb.HTTP_RESOLVE_REMOTE_TARGET), 0u);
}

// The adapters hand over to the cache's store calls, which refuse a missing key.
TEST_F(CoreInitTest, CacheAdaptersRefuseAMissingKey) {
    // Points to itself to be non-null at first, so the null found after the query was written by
    // the query.
    void *obj = &obj;
    EXPECT_HTTP_ERR(HttpCacheQueryAdapter(FakeStore(), nullptr, &obj), 4, 24);
    EXPECT_EQ(obj, nullptr);
    EXPECT_HTTP_ERR(HttpCacheUpdateAdapter(FakeStore(), nullptr, nullptr), 4, 24);
    EXPECT_HTTP_ERR(HttpCacheDeleteAdapter(FakeStore(), nullptr), 4, 24);
}

TEST_F(CoreTest, SmoothFreesTransactionsAndRestartsTimeStamps) {
    HttpCoreCb *a = TakeClient();
    Unlock(a);
    HttpCoreCb *b = TakeClient();
    // Time stamps count up from 0 in the order of taking, so the second transaction has 1.
    EXPECT_EQ(b->ulTimeStamp, 1u);
    // Gives smooth a running timer to stop.
    ASSERT_EQ(HttpCoreStartTimer(Ctx(), b, WAIT_RSP, 100), 0u);
    Unlock(b);
    // Written directly, so there is a counter for smooth to clear.
    Ctx()->aulStat[kStatUsrReq] = 5;
    EXPECT_EQ(HttpApiCoreSmooth(), 0u);
    EXPECT_EQ(a->bIsUsed, 0u);
    EXPECT_EQ(b->bIsUsed, 0u);
    EXPECT_TRUE(FakeHost::Get().timers.empty());
    EXPECT_EQ(Ctx()->aulStat[kStatUsrReq].load(), 0u);
    HttpCoreCb *c = TakeClient();
    // Numbering starts again at 0, as in a new core.
    EXPECT_EQ(c->ulTimeStamp, 0u);
    Unlock(c);
    // Unlike de-init, smooth leaves the context in use, and new transactions can be taken at once.
    EXPECT_EQ(Ctx()->bIsUsed, 1u);
}

}  // namespace
}  // namespace zortest::core
