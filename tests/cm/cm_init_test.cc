// Configuration defaults and checks, callback registration, init, init sequence and de-init.
#include "cm_fixture.h"

namespace zortest {
namespace {

// Kind 4 and kind 6 split the refusals: a context count out of range gives 4, a null record or
// null configuration list gives 6.
TEST(CmPubParam, WritesDefaultsAndRefusesBadRecords) {
    std::vector<HttpCmCfgInfo> cfg(255);
    HttpCmComParam com{1, 255, cfg.data()};
    // Seeded with a non-default mask so that the later check for 1 proves the defaults overwrite
    // what the caller left in the record.
    cfg[3].ulPipelineMethodMask = 0xFFFF;
    ASSERT_EQ(HttpApiCmInitPubParam(&com), 0u);
    const HttpCmCfgInfo &c = cfg[254];
    EXPECT_EQ(c.ulCmCtxId, 254u);
    EXPECT_EQ(c.bIsActCmCtx, 1u);
    EXPECT_EQ(c.ulMaxCmCbNum, 300u);
    EXPECT_EQ(c.ulMaxMsgCbNum, 2000u);
    EXPECT_EQ(c.ulReqCmMaxCachedMsgNum, 3000u);
    EXPECT_EQ(c.ulTimerKeepAlive, 20u);
    EXPECT_EQ(c.ucCongThresh, 80u);
    EXPECT_EQ(c.ucCongDispel, 60u);
    EXPECT_EQ(c.bIsSuppNonPerst, 0u);
    EXPECT_EQ(c.ulMaxChunkSize, 0x00100000u);
    EXPECT_EQ(cfg[3].ulPipelineMethodMask, 1u);

    // One more than the 255 records behind the pointer, so the refusal has to come before the
    // first write. The marker 99 would turn into 0 if defaults were written to record 0 first.
    com.ulMaxCmCtxNum = 256;
    cfg[0].ulCmCtxId = 99;
    EXPECT_HTTP_ERR(HttpApiCmInitPubParam(&com), 4, 31);
    EXPECT_EQ(cfg[0].ulCmCtxId, 99u);  // nothing written
    EXPECT_HTTP_ERR(HttpApiCmInitPubParam(nullptr), 6, 31);
    HttpCmComParam noCfg{1, 1, nullptr};
    EXPECT_HTTP_ERR(HttpApiCmInitPubParam(&noCfg), 6, 31);
    // A count of zero is accepted here because there is nothing to fill, while HttpApiCmInit
    // refuses the same count with kind 4.
    HttpCmComParam none{1, 0, cfg.data()};
    EXPECT_EQ(HttpApiCmInitPubParam(&none), 0u);
}

// One field at a time, at and past its limits.
struct CfgCase {
    // Becomes part of the gtest test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; they work only on the
    // record passed in.
    void (*edit)(HttpCmCfgInfo &);
    bool ok;
};
// Some rows set two fields because the pair is judged together. The congestion values 100/99 pass
// and 50/50 fail, as the dispel level must lie below the threshold. 255 switches the feature off
// only when both fields hold it: 255/255 passes, 255/60 fails. The keep-alive limit is in minutes,
// 7 * 24 * 60 = 10080.
const CfgCase kCfgCases[] = {
    {"CbNumMin", [](HttpCmCfgInfo &c) { c.ulMaxCmCbNum = 1; }, true},
    {"CbNum0", [](HttpCmCfgInfo &c) { c.ulMaxCmCbNum = 0; }, false},
    {"CbNum65536", [](HttpCmCfgInfo &c) { c.ulMaxCmCbNum = 65536; }, false},
    {"MsgNum0", [](HttpCmCfgInfo &c) { c.ulMaxMsgCbNum = 0; }, false},
    {"MsgNumPastMax", [](HttpCmCfgInfo &c) { c.ulMaxMsgCbNum = 16843010; }, false},
    {"HeldPastMax", [](HttpCmCfgInfo &c) { c.ulCmMaxCachedMsgNum = 16843010; }, false},
    {"HeldReqPastMax", [](HttpCmCfgInfo &c) { c.ulReqCmMaxCachedMsgNum = 16843010; }, false},
    {"HeldZero", [](HttpCmCfgInfo &c) { c.ulCmMaxCachedMsgNum = 0; c.ulReqCmMaxCachedMsgNum = 0; }, true},
    {"BlkNum0", [](HttpCmCfgInfo &c) { c.ulMaxMsgBlkNum = 0; }, false},
    {"BlkNumPastMax", [](HttpCmCfgInfo &c) { c.ulMaxMsgBlkNum = 1000001; }, false},
    {"Cong100_99", [](HttpCmCfgInfo &c) { c.ucCongThresh = 100; c.ucCongDispel = 99; }, true},
    {"CongEqual", [](HttpCmCfgInfo &c) { c.ucCongThresh = 50; c.ucCongDispel = 50; }, false},
    {"CongDispel0", [](HttpCmCfgInfo &c) { c.ucCongDispel = 0; }, false},
    {"CongOff", [](HttpCmCfgInfo &c) { c.ucCongThresh = 255; c.ucCongDispel = 255; }, true},
    {"CongHalfOff", [](HttpCmCfgInfo &c) { c.ucCongThresh = 255; c.ucCongDispel = 60; }, false},
    {"Cong101", [](HttpCmCfgInfo &c) { c.ucCongThresh = 101; }, false},
    {"DynPerst2", [](HttpCmCfgInfo &c) { c.bIsSupDynPerst = 2; }, false},
    {"Pipeline2", [](HttpCmCfgInfo &c) { c.bIsSupPipeline = 2; }, false},
    {"SecSel2", [](HttpCmCfgInfo &c) { c.bIsSupSecSel = 2; }, false},
    {"TrcBefore2", [](HttpCmCfgInfo &c) { c.bIsTrcBeforeTptAdp = 2; }, false},
    {"CmpltCL2", [](HttpCmCfgInfo &c) { c.bIsDelimitCmpltMsgCL = 2; }, false},
    {"NonPerstUnchecked", [](HttpCmCfgInfo &c) { c.bIsSuppNonPerst = 7; }, true},
    {"ClsBlk0", [](HttpCmCfgInfo &c) { c.ulMaxClsModeMsgBlkSize = 0; }, false},
    {"MaxCL0", [](HttpCmCfgInfo &c) { c.ulMaxCLVal = 0; }, false},
    {"Chunk0", [](HttpCmCfgInfo &c) { c.ulMaxChunkSize = 0; }, false},
    {"ReEstBoth600000", [](HttpCmCfgInfo &c) { c.ulTimerReEstMin = 600000; c.ulTimerReEstMax = 600000; }, true},
    {"ReEstMin600001", [](HttpCmCfgInfo &c) { c.ulTimerReEstMin = 600001; c.ulTimerReEstMax = 600001; }, false},
    {"ReEstMax600001", [](HttpCmCfgInfo &c) { c.ulTimerReEstMax = 600001; }, false},
    {"ReEstMin9", [](HttpCmCfgInfo &c) { c.ulTimerReEstMin = 9; }, false},
    {"ReEstMaxBelowMin", [](HttpCmCfgInfo &c) { c.ulTimerReEstMin = 2000; c.ulTimerReEstMax = 1999; }, false},
    {"WaitRsp9", [](HttpCmCfgInfo &c) { c.ulTimerWaitRsp = 9; }, false},
    {"WaitRsp10", [](HttpCmCfgInfo &c) { c.ulTimerWaitRsp = 10; }, true},
    {"WaitRsp600001", [](HttpCmCfgInfo &c) { c.ulTimerWaitRsp = 600001; }, false},
    {"KeepAlive9", [](HttpCmCfgInfo &c) { c.ulTimerKeepAlive = 9; }, false},
    {"KeepAlive10", [](HttpCmCfgInfo &c) { c.ulTimerKeepAlive = 10; }, true},
    {"KeepAliveWeek", [](HttpCmCfgInfo &c) { c.ulTimerKeepAlive = 10080; }, true},
    {"KeepAlivePastWeek", [](HttpCmCfgInfo &c) { c.ulTimerKeepAlive = 10081; }, false},
    {"TimerLen0", [](HttpCmCfgInfo &c) { c.ulTimerLen = 0; }, false},
    {"LocAddrNoList", [](HttpCmCfgInfo &c) { c.ulLocAddrNum = 1; }, false},
    {"PerstNoList", [](HttpCmCfgInfo &c) { c.ulPerstLinkNum = 1; }, false},
    {"Tls65535", [](HttpCmCfgInfo &c) { c.ulMaxTlsCtxCbNum = 65535; }, true},
    {"Tls65536", [](HttpCmCfgInfo &c) { c.ulMaxTlsCtxCbNum = 65536; }, false},
};

class CmCfgCheck : public ::testing::TestWithParam<CfgCase> {};

// Applies one row's edit to a fresh setup and runs the whole init, so a refused value also shows
// that init cleans up after the failed check.
TEST_P(CmCfgCheck, FieldAtItsLimit) {
    CmSetup s;
    GetParam().edit(s.cfg[0]);
    // Tls65535, for example, passes the check, and a full init would then go on to build a pool of
    // that size. These rows compare only zero against nonzero, not the error kind.
    if (s.cfg[0].ulMaxCmCbNum > 100 || s.cfg[0].ulMaxTlsCtxCbNum > 100) {
        // Only the check itself for the large pools.
        EXPECT_EQ(HttpCmCheckCtxInitParam(&s.cfg[0]) == 0, GetParam().ok);
        // HttpApiCmDeInit is not needed on this path because init never ran.
        return;
    }
    const uint32_t ret = s.Init();
    if (GetParam().ok) {
        EXPECT_EQ(ret, 0u);
    } else {
        EXPECT_HTTP_ERR(ret, 4, 31);
        EXPECT_EQ(HTTP_CM_MAX_CTX, 0u);  // torn down again
    }
    // Reached on both branches, so de-init also runs after an init that failed and left no
    // contexts.
    HttpApiCmDeInit();
}
INSTANTIATE_TEST_SUITE_P(Fields, CmCfgCheck, ::testing::ValuesIn(kCfgCases),
                         [](const ::testing::TestParamInfo<CfgCase> &i) { return i.param.name; });

// Two groups are broken at once. The resource group is checked first, and its failure must stop
// the check before the time group logs its own field.
TEST(CmCfgCheckOrder, FirstFailingGroupWinsAndIsLogged) {
    CmSetup s;
    s.cfg[0].ulMaxMsgBlkNum = 0;   // resources
    s.cfg[0].ulTimerLen = 0;       // time
    ASSERT_HTTP_ERR_KIND(s.Init(), 4);
    EXPECT_TRUE(FakeHost::Get().LogContains("ulMaxMsgBlkNum=0"));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Call HttpCmCheckParamResInfo Failed."));
    EXPECT_FALSE(FakeHost::Get().LogContains("ulTimerLen"));
}

TEST(CmCfgCheckOrder, InactiveContextIsNotExamined) {
    CmSetup s(2);
    // Only 1 counts as active; 2 is treated like 0. The zero pool size below would be refused in
    // an active record, so a successful init proves that the record was skipped.
    s.cfg[1].bIsActCmCtx = 2;
    s.cfg[1].ulMaxCmCbNum = 0;
    ASSERT_EQ(s.Init(), 0u);
    EXPECT_NE(Ctx(0), nullptr);
    EXPECT_EQ(Ctx(1), nullptr);
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = nullptr;
    // The link id has the form init gives to the first configured link, and the lookup still ends
    // with 201 because context 1 was not created.
    EXPECT_HTTP_ERR(HttpCmGetCmCb(1, 0x00FF0000, &x, &b), 201, 33);
    HttpApiCmDeInit();
}

TEST(CmRegister, EntriesAndTheThreeOfAllOrNone) {
    HttpCmCallbackParam p;
    FakeCm &f = FakeCm::Get();
    f.Fill(&p, true, true);
    EXPECT_EQ(HttpApiCmRegCallbackFunc(&p), 0u);
    // One entry of the optional set is now missing while the rest stay filled. That is refused,
    // whereas the record without the set is accepted further down.
    p.pfnGetOptLinkInfo = nullptr;
    EXPECT_HTTP_ERR(HttpApiCmRegCallbackFunc(&p), 6, 30);
    f.Fill(&p, false, false);
    EXPECT_EQ(HttpApiCmRegCallbackFunc(&p), 0u);
    // A wrong magic is a bad value, kind 4, unlike a missing entry, kind 6. A null record also
    // gives 4 here, but 6 from HttpApiCmInitCallbackParam.
    p.ulMagic = 0x12345678;
    EXPECT_HTTP_ERR(HttpApiCmRegCallbackFunc(&p), 4, 30);
    EXPECT_HTTP_ERR(HttpApiCmRegCallbackFunc(nullptr), 4, 30);
    // The bound must match the number of slots below. Starting from a full record in each round
    // leaves exactly one mandatory entry missing.
    for (int i = 0; i < 6; ++i) {
        f.Fill(&p, false, false);
        HttpCmCallbackParam q = p;
        // The slots point into this round's q, so they have to be rebuilt after the copy is made.
        void **slots[] = {reinterpret_cast<void **>(&q.pfnHiEventInd), reinterpret_cast<void **>(&q.pfnHiMsgInd),
                          reinterpret_cast<void **>(&q.pfnCreateTlConnect), reinterpret_cast<void **>(&q.pfnDeleteTlConnect),
                          reinterpret_cast<void **>(&q.pfnSendData), reinterpret_cast<void **>(&q.pfnLinkAging)};
        *slots[i] = nullptr;
        EXPECT_HTTP_ERR(HttpApiCmRegCallbackFunc(&q), 6, 30) << i;
    }
    EXPECT_HTTP_ERR(HttpApiCmInitCallbackParam(nullptr), 6, 30);
}

TEST(CmInit, RecordChecksChangeNothing) {
    CmSetup s;
    // Registering first gives the test something to lose: the entry checked at the end must
    // survive the four refusals.
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    EXPECT_HTTP_ERR(HttpApiCmInit(nullptr), 6, 30);
    HttpCmComParam bad = s.com;
    bad.pstCmCfgInfo = nullptr;
    EXPECT_HTTP_ERR(HttpApiCmInit(&bad), 6, 30);
    // Copied afresh from the good record, so that only one fault is present per call.
    bad = s.com;
    bad.ulHttpCmPid = HTTP_INVALID_ID;
    EXPECT_HTTP_ERR(HttpApiCmInit(&bad), 4, 30);
    bad = s.com;
    bad.ulMaxCmCtxNum = 0;
    EXPECT_HTTP_ERR(HttpApiCmInit(&bad), 4, 30);
    EXPECT_NE(g_httpStackCmInfo.stCallback.pfnHiEventInd, nullptr);  // registration kept
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

TEST(CmInit, ModifiedContextIdFailsAndClearsTheRegistration) {
    CmSetup s(2);
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    // A context id must equal the record's index, as the defaults set it. Here record 1 claims id
    // 0, which fails with 201.
    s.cfg[1].ulCmCtxId = 0;
    EXPECT_HTTP_ERR(s.Init(), 201, 30);
    // Unlike the refusals of the common record, this failure comes late enough that init tears
    // down and drops the registered callbacks too.
    EXPECT_EQ(g_httpStackCmInfo.stCallback.pfnHiEventInd, nullptr);
    EXPECT_EQ(HTTP_CM_MAX_CTX, 0u);
}

TEST(CmInit, SecondInitIsRefusedAndTouchesNothing) {
    CmSetup s;
    ASSERT_EQ(FakeCm::Get().Register(), 0u);
    ASSERT_EQ(s.Init(), 0u);
    HttpCmCtx *before = Ctx(0);
    // Taken after the first init, so an allocation made or released by the refused calls would
    // show as a difference.
    const size_t live = FakeHost::Get().LiveCount();
    EXPECT_HTTP_ERR(s.Init(), 4, 30);
    // The sequence call is refused as well while contexts exist, and succeeds after de-init.
    EXPECT_HTTP_ERR(HttpApiCmInitSequence(&s.com), 4, 30);
    EXPECT_EQ(Ctx(0), before);
    EXPECT_EQ(FakeHost::Get().LiveCount(), live);
    EXPECT_NE(g_httpStackCmInfo.stCallback.pfnHiEventInd, nullptr);
    HttpApiCmDeInit();
    EXPECT_EQ(HttpApiCmInitSequence(&s.com), 0u);  // no contexts: nothing to do
}

TEST(CmInit, ContextSettingsAndTimerGroups) {
    CmSetup s;
    s.cfg[0].ulMaxMsgCbNum = 2000;
    s.cfg[0].ulTimerKeepAlive = 10;
    ASSERT_EQ(s.Init(), 0u);
    HttpCmCtx *x = Ctx(0);
    // The thresholds are percentages of the message pool: 2000 * 80 / 100 = 1600 for congestion
    // and 2000 * 60 / 100 = 1200 for its end.
    EXPECT_EQ(x->ulCongMsgNum, 1600u);
    EXPECT_EQ(x->ulCongDispelMsgNum, 1200u);
    // Configured in minutes and kept in seconds: 10 * 60 = 600.
    EXPECT_EQ(x->ulKeepAliveSecs, 600u);
    EXPECT_EQ(x->ulReEstTimerLen, 1000u);
    // Compared for equality, so a feature bit set beyond these three also fails the test.
    EXPECT_EQ(x->ulFeatureFlag.load(), HTTP_CM_FEATURE_SEC_SEL | HTTP_CM_FEATURE_PIPELINE | HTTP_CM_FEATURE_DYN_PERST);
    FakeHost &h = FakeHost::Get();
    ASSERT_EQ(h.groups.size(), 3u);
    for (const auto &g : h.groups) {
        EXPECT_EQ(g.second.ownerId, 7u);
        EXPECT_EQ(g.second.handler, &HttpApiCmTimeOutHandler);
    }
    EXPECT_EQ(h.groups.at(x->pGlbTimerGrp).timerNum, 2u);
    EXPECT_EQ(h.groups.at(x->pCmCbTimerGrp).timerNum, 4u);
    // One timer for each message control block, hence the 2000 configured above.
    EXPECT_EQ(h.groups.at(x->pMsgCbTimerGrp).timerNum, 2000u);
    const Timer *tick = h.RunningTimer(x->pGlbTimerGrp, 0);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->lenMs, 1000u);
    // The value is 0x00670000: 0 in the top byte, 103 in the next, and the low 16 bits clear.
    EXPECT_EQ(tick->param, (0u << 24) | (103u << 16));
    // A second init is refused while contexts exist, so the first must be undone before the
    // changed thresholds can be tried.
    HttpApiCmDeInit();
    s.cfg[0].ucCongThresh = 255;
    s.cfg[0].ucCongDispel = 255;
    ASSERT_EQ(s.Init(), 0u);
    // With 255 the percentage is not computed, which would give 2000 * 255 / 100 = 5100; both
    // limits become HTTP_INVALID_ID instead.
    EXPECT_EQ(Ctx(0)->ulCongMsgNum, HTTP_INVALID_ID);
    EXPECT_EQ(Ctx(0)->ulCongDispelMsgNum, HTTP_INVALID_ID);
    HttpApiCmDeInit();
}

// Batches of 50: the lengths of the configured links' first timers.
struct BatchCase {
    uint32_t links;
    uint32_t expect[3];  // links with 1000, 2000, 3000 ms
    // The context's ulReEstTimerLen once init has placed all configured links.
    uint32_t nextLen;
};
class CmPerstBatches : public ::testing::TestWithParam<BatchCase> {};
// Links are started in groups of 50, with the first timer 1000 ms longer from one group to the
// next, so they do not all fire together.
TEST_P(CmPerstBatches, LengthsStepAcrossBatches) {
    const BatchCase &c = GetParam();
    CmSetup s;
    // Must hold the largest case, 120 links; a pool smaller than the list makes init fail with
    // 212.
    s.cfg[0].ulMaxCmCbNum = 130;
    s.AddPerst(c.links);
    ASSERT_EQ(s.Init(), 0u);
    HttpCmCtx *x = Ctx(0);
    uint32_t by[3] = {};
    // The range test keeps the index within 0 to 2; 2000 ms, for instance, counts in by[1].
    for (const Timer &t : FakeHost::Get().timers)
        if (t.group == x->pCmCbTimerGrp && t.lenMs >= 1000 && t.lenMs <= 3000) by[t.lenMs / 1000 - 1]++;
    EXPECT_EQ(by[0], c.expect[0]);
    EXPECT_EQ(by[1], c.expect[1]);
    EXPECT_EQ(by[2], c.expect[2]);
    EXPECT_EQ(x->ulReEstTimerLen, c.nextLen);
    EXPECT_EQ(x->StaticPerstConnList.ulCount, c.links);
    EXPECT_EQ(s.perst[0].ulHttpCmCbId, 0x00FF0000u);  // written back
    HttpApiCmDeInit();
}
// The next length fits 1000 * (2 + links / 50) in whole numbers: 7 links give 2000, 50 give 3000
// and 120 give 4000. A batch that is exactly full has already stepped the length once, and the end
// of the list steps it again.
INSTANTIATE_TEST_SUITE_P(Counts, CmPerstBatches,
                         ::testing::Values(BatchCase{120, {50, 50, 20}, 4000}, BatchCase{50, {50, 0, 0}, 3000},
                                           BatchCase{7, {7, 0, 0}, 2000}));

TEST(CmInit, ConfiguredLinkChecks) {
    CmSetup s;
    s.AddPerst(2);
    // The fault sits in the second link, behind a valid first one. Each fault is put back before
    // the next is set, so the three codes do not mix.
    s.perst[1].stTptLinkInfo.ulRemIpAddrNum = 2;
    EXPECT_HTTP_ERR(s.Init(), 216, 32);
    s.perst[1].stTptLinkInfo.ulRemIpAddrNum = 1;
    s.perst[1].stTlsParam.ulTlsType = 1;
    EXPECT_HTTP_ERR(s.Init(), 237, 32);
    s.perst[1].stTlsParam.ulTlsType = 0;
    // Two configured links no longer fit into a pool of one.
    s.cfg[0].ulMaxCmCbNum = 1;
    EXPECT_HTTP_ERR_KIND(s.Init(), 212);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

TEST(CmInit, AllocationFailureSweepWithConfiguredLinksAndAddresses) {
    CmSetup s(2);
    s.AddPerst(3);
    HttpIpAddr a[2] = {{HTTP_IP_ADDR_IPV4, {1, 2, 3, 4}, 0}, {HTTP_IP_ADDR_IPV4, {1, 2, 3, 5}, 0}};
    // Both end points share the array a; the first uses two of its addresses, the second only one.
    HttpEndPointAddr loc[2] = {{80, 2, a}, {81, 1, a}};
    s.cfg[1].ulLocAddrNum = 2;
    s.cfg[1].pstLocAddrList = loc;
    // A group whose copy cannot be had leaves the link without one: that is how the failure shows.
    AllocFailureSweep(
        [&] {
            // Contexts may be read only after init returned 0, so its own error is passed on
            // first.
            const uint32_t ret = s.Init();
            if (ret != 0) return ret;
            // A missing group does not make init fail, so it is turned into a nonzero result here
            // for the sweep to see.
            for (uint32_t i = 0; i < 3; ++i)
                if (Ctx(0)->pstCmCbArray[i].pstGrpCb == nullptr) return 1u;
            return 0u;
        },
        [] { HttpApiCmDeInit(); });
}

// Host failures at every step: timer groups, the tick, link timers, mutexes.
TEST(CmInit, HostFailuresLeaveNothingBehind) {
    FakeHost &h = FakeHost::Get();
    // A new setup is built per step, but the fake host is shared, so its state carries over from
    // step to step.
    for (int step = 0; step < 3; ++step) {
        CmSetup s;
        s.AddPerst(2);
        if (step == 0) h.timerGrpCreateResult = 9;
        if (step == 1) h.timerStartResult = 9;
        if (step == 2) h.mutexCreateResult = 9;
        const uint32_t ret = s.Init();
        // A failed mutex has its own kind, 16; a timer group that cannot be created and a timer
        // that cannot be started both report 225.
        EXPECT_EQ(HTTP_ERR_KIND(ret), step == 2 ? 16u : 225u) << step;
        // Reset before the next step, otherwise two host failures would overlap.
        h.timerGrpCreateResult = h.timerStartResult = h.mutexCreateResult = 0;
        EXPECT_EQ(h.LiveCount(), 0u) << step;
        EXPECT_EQ(h.MutexCount(), 0u) << step;
        EXPECT_TRUE(h.groups.empty()) << step;
    }
}

TEST(CmInit, LocalAddressCountOverTheBoundIsRefused) {
    CmSetup s;
    HttpIpAddr a{HTTP_IP_ADDR_IPV4, {1, 2, 3, 4}, 0};
    // Only one address stands behind the pointer, so the count of 178956971 must be refused before
    // the list is copied; reading that many entries would run far past a.
    HttpEndPointAddr loc{80, 0x0AAAAAAB, &a};
    s.cfg[0].ulLocAddrNum = 1;
    s.cfg[0].pstLocAddrList = &loc;
    EXPECT_HTTP_ERR(s.Init(), 4, 32);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

}  // namespace
}  // namespace zortest
