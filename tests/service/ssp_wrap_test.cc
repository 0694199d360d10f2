// Allocation and timer wrappers: module ids and static flags handed to the host, the size
// limits, zero-filled system blocks, timer parameter packing and the stop sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"

using zortest::FakeHost;

namespace {

// Timer errors and logs carry the same file number as the registration calls.
constexpr uint32_t kFile = 104;

TEST(SspAlloc, ModuleIdAndStaticFlagReachTheHost) {
    FakeHost &host = FakeHost::Get();
    void *dyn = HttpDynAlloc(HTTP_MID_CM, 24);
    void *stat = HttpStatAlloc(HTTP_MID_CACHE, 40);
    ASSERT_NE(dyn, nullptr);
    ASSERT_NE(stat, nullptr);
    const zortest::Block &d = host.Live().at(dyn);
    const zortest::Block &s = host.Live().at(stat);
    EXPECT_EQ(d.modId, HTTP_MID_CM);
    EXPECT_EQ(d.isStatic, 0u);
    EXPECT_EQ(d.size, 24u);
    EXPECT_EQ(s.modId, HTTP_MID_CACHE);
    EXPECT_EQ(s.isStatic, 1u);
    EXPECT_EQ(s.size, 40u);
    // The blocks are returned through the table entry under the module ids they were taken with,
    // after the checks that read the host's records of live blocks.
    g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, dyn);
    g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CACHE, stat);
}

// A null result alone cannot tell who refused, so hostAsked records whether the request should
// reach the host. Zero is stopped for both kinds. A static block may be up to and including
// 0x80000000 bytes, while a dynamic request of 0x80000001 is still passed on.
TEST(SspAlloc, SizeLimitsAreCheckedBeforeTheHostIsAsked) {
    FakeHost &host = FakeHost::Get();
    struct Row {
        bool isStatic;
        uint32_t size;
        bool hostAsked;
    };
    const Row rows[] = {
        {false, 0, false},           {true, 0, false},
        {false, 0x80000001u, true},  {true, 0x80000001u, false},
        {true, 0x80000000u, true},   {true, 0xFFFFFFFFu, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "static " << r.isStatic << " size " << r.size);
        // Also keeps the test from really requesting two gigabytes.
        host.FailAllocAt(1);  // the host answers NULL without taking memory
        const uint64_t before = host.AllocCalls();
        void *p = r.isStatic ? HttpStatAlloc(HTTP_MID_CORE, r.size)
                             : HttpDynAlloc(HTTP_MID_CORE, r.size);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(host.AllocCalls() - before, r.hostAsked ? 1u : 0u);
        // Disarms the failure, because a row stopped by the wrapper never uses it up and it would
        // hit a later allocation.
        host.FailAllocAt(0);
    }
}

TEST(SspAlloc, SystemControlsGiveZeroedBlocksUnderModuleNine) {
    FakeHost &host = FakeHost::Get();
    // Callers reach the wrappers through these controls and pass the control itself as the first
    // argument.
    HttpMemCp *dynCp = &g_httpSmpSspInfo.stSysMemCp;
    HttpMemCp *statCp = &g_httpSmpSspInfo.stSysStaticMemCp;
    auto *dyn = static_cast<uint8_t *>(dynCp->pfnAlloc(dynCp, 33));
    auto *stat = static_cast<uint8_t *>(statCp->pfnAlloc(statCp, 17));
    ASSERT_NE(dyn, nullptr);
    ASSERT_NE(stat, nullptr);
    // The host poisons fresh blocks; the wrappers must zero them.
    EXPECT_EQ(std::vector<uint8_t>(dyn, dyn + 33), std::vector<uint8_t>(33, 0));
    EXPECT_EQ(std::vector<uint8_t>(stat, stat + 17), std::vector<uint8_t>(17, 0));
    // One live block of each kind shows that both are booked under the same module id and differ
    // only in the static flag.
    EXPECT_EQ(host.LiveCount(HTTP_MID_MEM, 0), 1u);
    EXPECT_EQ(host.LiveCount(HTTP_MID_MEM, 1), 1u);
    EXPECT_EQ(dynCp->pfnAlloc(dynCp, 0), nullptr);
    EXPECT_EQ(statCp->pfnAlloc(statCp, 0), nullptr);
    // Armed only after the two good allocations. The wrapper must notice the host's null and
    // return it without trying to zero the block.
    host.FailAllocAt(1);
    EXPECT_EQ(dynCp->pfnAlloc(dynCp, 8), nullptr);
    dynCp->pfnFree(dyn);
    statCp->pfnFree(stat);
    HttpSspOsFree(nullptr);  // the host would record a free of NULL
}

// ---- timers ----

std::vector<std::pair<uint32_t, uint32_t>> g_expiries;
// Appends in the order of the calls, so a test can check the firing order as well as the values.
void OnExpiry(uint32_t index, uint32_t param) { g_expiries.emplace_back(index, param); }

class SspTimer : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is shared by all tests in the file, so leftovers from an earlier one must go
        // first.
        g_expiries.clear();
        ASSERT_EQ(g_httpSmpSspInfo.pfnTimerGrpCreate(&m_grp, 77, 4, OnExpiry), 0u);
    }
    void TearDown() override { g_httpSmpSspInfo.pfnTimerGrpDelete(m_grp); }
    void *m_grp = nullptr;
};

TEST_F(SspTimer, ParameterPacksContextNameAndSequence) {
    struct Row {
        uint32_t ctx, name, seq, param;
    };
    // The parameter is the context id shifted by 24, the low 8 bits of the name shifted by 16, and
    // the low 16 bits of the sequence. For the first row 0x03000000, 0xF20000 and 0x2345 combine
    // to 0x03F22345. In the last row 0x101 shifted by 24 loses its top bit in 32 bits and leaves
    // 0x01000000.
    const Row rows[] = {
        {3, 0x1F2, 0x12345, 0x03F22345u},  // name and sequence are cut to their fields
        {0xFF, 0xFF, 0xFFFF, 0xFFFFFFFFu},
        {0, 0, 0, 0},
        {0x101, 7, 1, 0x01070001u},  // the context id is shifted without masking
    };
    FakeHost &host = FakeHost::Get();
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.param);
        ASSERT_EQ(HttpStartTimer(m_grp, r.ctx, 2, r.name, r.seq, 1500), 0u);
        const zortest::Timer &t = host.timerStarts.back();
        EXPECT_EQ(t.group, m_grp);
        EXPECT_EQ(t.index, 2u);
        EXPECT_EQ(t.lenMs, 1500u);
        EXPECT_EQ(t.param, r.param);
    }
    EXPECT_TRUE(host.logs.empty());
}

TEST_F(SspTimer, FiresThroughTheGroupHandlerInDueOrder) {
    FakeHost &host = FakeHost::Get();
    ASSERT_EQ(HttpStartTimer(m_grp, 9, 1, 1, 5, 300), 0u);
    // Started second but due first, at 100 ms against 300, so the handler must see index 3 before
    // index 1.
    ASSERT_EQ(HttpStartTimer(m_grp, 9, 3, 2, 6, 100), 0u);
    // One millisecond short of the earlier timer; the next step brings the clock to 349, past
    // both.
    host.Advance(99);
    EXPECT_TRUE(g_expiries.empty());
    host.Advance(250);
    ASSERT_EQ(g_expiries.size(), 2u);
    EXPECT_EQ(g_expiries[0], std::make_pair(3u, 0x09020006u));
    EXPECT_EQ(g_expiries[1], std::make_pair(1u, 0x09010005u));
    EXPECT_EQ(host.nowMs, 349u);
    EXPECT_TRUE(host.timers.empty());
}

// The sequence moves on whether or not the stop succeeds, so an expiry that slips through no
// longer matches. It wraps within 16 bits, 65535 to 0, to stay comparable with the field packed
// into the timer parameter.
TEST_F(SspTimer, StopAdvancesTheSequenceFirstAndAlways) {
    FakeHost &host = FakeHost::Get();
    struct Row {
        uint32_t before, after;
        uint32_t hostResult;  // 0 stopped; otherwise the stop fails
        bool registered;
    };
    const Row rows[] = {
        {7, 8, 0, true}, {65535, 0, 0, true}, {41, 42, 3, true}, {65535, 0, 0, false},
    };
    const HttpSspTimerStopFunc hostStop = g_httpSmpSspInfo.pfnTimerStop;
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.before << " result " << r.hostResult);
        host.logs.clear();
        ASSERT_EQ(HttpStartTimer(m_grp, 2, 1, 3, r.before, 50), 0u);
        host.timerStopResult = r.hostResult;
        // With no stop entry the wrapper still advances the sequence and logs result 6 in place of
        // a host result.
        if (!r.registered) g_httpSmpSspInfo.pfnTimerStop = nullptr;
        uint32_t seq = r.before;
        HttpStopTimer(m_grp, 1, &seq);
        EXPECT_EQ(seq, r.after);
        const bool stopped = r.registered && r.hostResult == 0;
        // After a failed stop the timer must still be running in the host.
        EXPECT_EQ(host.RunningTimer(m_grp, 1) == nullptr, stopped);
        if (stopped) {
            EXPECT_TRUE(host.logs.empty());
        } else {
            EXPECT_TRUE(zortest::IsOnlyLine(
                host.logs, 2, HTTP_LOGMOD_MAINT, kFile,
                zortest::Fmt("[HTTP] Stop timer failed FUNC: HttpStopTimer ExtInfo: pTimerHdl = %p "
                             "ulIndex = 1 ulResult = 0x%X",
                             m_grp, r.registered ? r.hostResult : 6u)));
        }
        host.timerStopResult = 0;
        g_httpSmpSspInfo.pfnTimerStop = hostStop;
        // Failed rows leave their timer running, so it is removed before the next row starts the
        // same index.
        host.timers.clear();
    }
}

TEST_F(SspTimer, StaleExpiryCarriesTheOldSequence) {
    FakeHost &host = FakeHost::Get();
    uint32_t seq = 10;
    ASSERT_EQ(HttpStartTimer(m_grp, 1, 0, 4, seq, 100), 0u);
    host.timerStopResult = 1;  // the stop fails: the expiry is already on its way
    HttpStopTimer(m_grp, 0, &seq);
    host.Advance(100);
    ASSERT_EQ(g_expiries.size(), 1u);
    // The low 16 bits carry the sequence from the time of the start, 10, while the failed stop has
    // already moved the owner's copy to 11.
    EXPECT_EQ(g_expiries[0].second & 0xFFFFu, 10u);
    EXPECT_NE(g_expiries[0].second & 0xFFFFu, seq) << "the owner can tell it is stale";
}

TEST_F(SspTimer, StartFailureIsLoggedAndKindOne) {
    FakeHost &host = FakeHost::Get();
    host.timerStartResult = 0x21;
    // The log shows the name in full as 0x1f2, although the timer parameter would keep only 0xF2.
    uint32_t ret = HttpStartTimer(m_grp, 1, 3, 0x1F2, 9, 10);
    EXPECT_HTTP_ERR(ret, HTTP_KIND_FAILED, kFile);
    EXPECT_TRUE(zortest::IsOnlyLine(host.logs, 2, HTTP_LOGMOD_MAINT, kFile,
                                    "[HTTP] Start timer failed FUNC: HttpStartTimer ExtInfo: "
                                    "ulIndex= 3, enTimerName = 0x1f2, ulResult = 0x21"));
    host.logs.clear();
    g_httpSmpSspInfo.pfnTimerStart = nullptr;  // no entry counts as result 6
    ret = HttpStartTimer(m_grp, 1, 3, 2, 9, 10);
    EXPECT_HTTP_ERR(ret, HTTP_KIND_FAILED, kFile);
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_NE(host.logs[0].text.find("ulResult = 0x6"), std::string::npos);
    // Neither failed attempt left a recorded start in the host.
    EXPECT_TRUE(host.timerStarts.empty());
}

}  // namespace
