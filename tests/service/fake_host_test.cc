// The fake host catches what the suites rely on it to catch. Each test provokes a fault through
// the registered service table, checks the host saw it, and clears it again.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "ssp.h"
#include "support/fake_host.h"

using zortest::FakeHost;
using zortest::LockMode;

namespace {

// A needle counts as found when it lies anywhere inside a fault, so a test can leave out the rest
// of the message. An empty fault list gives false.
bool HasFault(const std::vector<std::string> &faults, const std::string &needle) {
    return std::any_of(faults.begin(), faults.end(),
                       [&](const std::string &f) { return f.find(needle) != std::string::npos; });
}

// The ledger judges a block by its module id, static flag, size and allocation number. Here a is
// wrongly freed, b belongs to an id the host does not know, and leak is the third allocation,
// which is why its fault reads #3.
TEST(FakeHostLedger, CatchesWrongModuleDoubleFreeUnknownModuleAndLeaks) {
    FakeHost &host = FakeHost::Get();
    const HttpSmpSspInfo &t = g_httpSmpSspInfo;
    void *a = t.pfnMemAlloc(HTTP_MID_CM, 0, 8);
    void *b = t.pfnMemAlloc(77, 1, 8);
    void *leak = t.pfnMemAlloc(HTTP_MID_CACHE, 1, 12);
    // Freeing under module 2 is reported but still counts as the free, so the next line is a
    // second free of a and nothing has to release it later.
    t.pfnMemFree(HTTP_MID_CORE, a);
    t.pfnMemFree(HTTP_MID_CORE, a);
    // Asking for the faults does not settle them: blocks stay live and errors stay recorded, so
    // the test must undo both before it ends.
    const std::vector<std::string> faults = host.EndOfTestFaults();
    EXPECT_TRUE(HasFault(faults, "block of module 1 freed under module 2"));
    EXPECT_TRUE(HasFault(faults, "freed twice"));
    EXPECT_TRUE(HasFault(faults, "unknown module id 77"));
    EXPECT_TRUE(HasFault(faults, "[module 3 static 1 size 12 allocation #3]"));
    // A block taken under an unknown id is still tracked under that id, so it can be found and
    // freed.
    EXPECT_EQ(host.LiveCount(77, 1), 1u);
    t.pfnMemFree(77, b);
    t.pfnMemFree(HTTP_MID_CACHE, leak);
    // Clearing comes after the last two frees, so whatever they record goes as well and the test
    // ends without faults.
    host.errors.clear();
}

TEST(FakeHostLedger, FailsTheNthAllocationFromNowAndPoisonsFreshBlocks) {
    FakeHost &host = FakeHost::Get();
    auto *first = static_cast<uint8_t *>(HttpDynAlloc(HTTP_MID_CORE, 4));
    // The count starts at this call, not at the first allocation of the test: second is number 1
    // and succeeds, third is number 2 and fails. The order is then used up, so fourth succeeds
    // again.
    host.FailAllocAt(2);
    auto *second = static_cast<uint8_t *>(HttpDynAlloc(HTTP_MID_CORE, 4));
    void *third = HttpDynAlloc(HTTP_MID_CORE, 4);
    void *fourth = HttpDynAlloc(HTTP_MID_CORE, 4);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    // The first byte of one block and the last byte of another are read before anything writes to
    // them, so code that relies on zeroed memory meets 0xA5 instead.
    EXPECT_EQ(first[0], 0xA5);
    EXPECT_EQ(second[3], 0xA5);
    // Only the three blocks that were really handed out are freed; third is null and stays out of
    // the list.
    for (void *p : {static_cast<void *>(first), static_cast<void *>(second), fourth})
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CORE, p);
}

// The sweep takes a step that returns 0 for success and a clean-up to run after it. This step
// answers 0 even when its allocation failed, and the macro passes only if the sweep reports
// exactly one non-fatal failure containing the given text.
TEST(FakeHostSweep, FlagsASwallowedFailure) {
    void *p = nullptr;
    EXPECT_NONFATAL_FAILURE(zortest::AllocFailureSweep(
                                [&]() -> uint32_t {
                                    p = HttpDynAlloc(HTTP_MID_CORE, 8);
                                    return 0;  // reports success even without the block
                                },
                                [&] {
                                    // The pass with the failed allocation leaves p null, and
                                    // clearing it after the free keeps a later pass from freeing
                                    // the same block again.
                                    if (p != nullptr) g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CORE, p);
                                    p = nullptr;
                                }),
                            "the failure went unnoticed");
}

// With the first allocation failing, the step holds nothing and returns 7 correctly. With the
// second failing, it also returns 7 but hides the first block from the clean-up, and that is the
// leak the sweep has to report.
TEST(FakeHostSweep, FlagsALeakAfterAFailure) {
    void *p1 = nullptr, *p2 = nullptr, *lost = nullptr;
    // Takes the pointer by reference so that it can null it after the free; a pointer that was
    // never filled is skipped.
    auto release = [](void *&p) {
        if (p != nullptr) g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CORE, p);
        p = nullptr;
    };
    EXPECT_NONFATAL_FAILURE(zortest::AllocFailureSweep(
                                [&]() -> uint32_t {
                                    p1 = HttpDynAlloc(HTTP_MID_CORE, 8);
                                    if (p1 == nullptr) return 7;
                                    p2 = HttpDynAlloc(HTTP_MID_CORE, 8);
                                    if (p2 == nullptr) {
                                        // The address is kept outside the clean-up's reach, so the
                                        // sweep sees a live block while the test can still free it
                                        // at the end.
                                        lost = p1;  // forgets to free the first block
                                        p1 = nullptr;
                                        return 7;
                                    }
                                    return 0;
                                },
                                [&] {
                                    release(p1);
                                    release(p2);
                                }),
                            "leak after the failure");
    // This has to wait until the sweep has made its check; freeing earlier would remove the leak,
    // and not freeing would leave one for the end of this test.
    release(lost);
}

// Gives each test two mutexes made through the service table. A test must leave both unlocked,
// because TearDown deletes them and deleting a held mutex is itself a fault.
class FakeHostMutex : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(g_httpSmpSspInfo.pfnMutexCreate(1, &m_a), 0u);
        ASSERT_EQ(g_httpSmpSspInfo.pfnMutexCreate(1, &m_b), 0u);
    }
    void TearDown() override {
        g_httpSmpSspInfo.pfnMutexDelete(m_a);
        g_httpSmpSspInfo.pfnMutexDelete(m_b);
    }
    // Lock and Unlock pass fixed locations whose top byte is zero, since a non-zero top byte is
    // reported as a fault. Tests that need such a location call the table directly.
    static uint32_t Lock(void *m) { return g_httpSmpSspInfo.pfnMutexLock(0x00650010u, m, 0); }
    static void Unlock(void *m) { g_httpSmpSspInfo.pfnMutexUnlock(0x00650011u, m); }
    void *m_a = nullptr;
    void *m_b = nullptr;
};

TEST_F(FakeHostMutex, RecursiveWithDepthOwnerAndOrder) {
    FakeHost &host = FakeHost::Get();
    ASSERT_EQ(Lock(m_b), 0u);
    ASSERT_EQ(Lock(m_a), 0u);
    ASSERT_EQ(Lock(m_b), 0u);  // recursive
    EXPECT_EQ(host.MutexDepth(m_b), 2);
    // A mutex is listed once, at the place of its first lock, however deep it is held: m_b has
    // depth 2 but one entry.
    EXPECT_EQ(host.HeldMutexes(), (std::vector<void *>{m_b, m_a}));
    // The first unlock only lowers m_b from depth 2 to 1. It stays held while m_a is released, and
    // the last unlock frees it.
    Unlock(m_b);
    Unlock(m_a);
    Unlock(m_b);
    // The recursive lock adds nothing to the sequence, whereas the event log below has all three
    // locks and three unlocks, six in total.
    EXPECT_EQ(host.LockSequence(), (std::vector<void *>{m_b, m_a}));
    EXPECT_TRUE(host.HeldMutexes().empty());
    ASSERT_EQ(host.lockEvents.size(), 6u);
    EXPECT_EQ(host.lockEvents[0].location, 0x00650010u);
    EXPECT_EQ(host.lockEvents[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(FakeHostMutex, CatchesUnlockNotHeldDeleteHeldAndAModuleByte) {
    FakeHost &host = FakeHost::Get();
    Unlock(m_a);
    EXPECT_EQ(host.errors, std::vector<std::string>{"unlock of a mutex not held"});
    host.errors.clear();

    ASSERT_EQ(Lock(m_a), 0u);
    // Joining at once keeps the two threads apart. The foreign unlock is reported and has no
    // effect, so this thread still owns m_a for the delete that follows.
    std::thread([&] { Unlock(m_a); }).join();  // not the owner
    EXPECT_EQ(host.errors, std::vector<std::string>{"unlock of a mutex not held"});
    // The delete is refused while the mutex is held. The count stays at 2, and m_a remains valid
    // for the unlock here and for TearDown.
    g_httpSmpSspInfo.pfnMutexDelete(m_a);
    EXPECT_TRUE(HasFault(host.errors, "delete of a mutex still held"));
    EXPECT_EQ(host.MutexCount(), 2u);
    Unlock(m_a);
    host.errors.clear();

    g_httpSmpSspInfo.pfnMutexLock(0x0A650010u, m_b, 0);
    g_httpSmpSspInfo.pfnMutexUnlock(0x0A650011u, m_b);
    // The lock and the unlock each report their own location, hence two errors from one pair of
    // calls.
    EXPECT_EQ(host.errors.size(), 2u);
    EXPECT_TRUE(HasFault(host.errors, "mutex location with a module byte"));
    host.errors.clear();
}

TEST_F(FakeHostMutex, AnotherThreadWaitsForTheOwner) {
    FakeHost &host = FakeHost::Get();
    ASSERT_EQ(Lock(m_a), 0u);
    std::thread other([&] {
        Lock(m_a);
        Unlock(m_a);
    });
    // Gives the other thread time to reach its lock. The expected order does not depend on it: a
    // late thread also locks only after the unlock below.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Unlock(m_a);
    // The event log is read only after the join, when no other thread can still be adding to it.
    other.join();
    ASSERT_EQ(host.lockEvents.size(), 4u);
    // The four events are the owner's lock and unlock, then the other thread's lock and unlock.
    // Had the other thread got in early, event 1 would be a lock.
    EXPECT_FALSE(host.lockEvents[1].lock) << "the other thread locked before the owner let go";
    EXPECT_NE(host.lockEvents[2].thread, host.lockEvents[1].thread);
}

TEST_F(FakeHostMutex, LockOrderOfTaggedMutexesAndTheInterleaveHook) {
    FakeHost &host = FakeHost::Get();
    host.TagMutex(m_a, zortest::LockClass::CmLink);
    host.TagMutex(m_b, zortest::LockClass::CmCtx);
    ASSERT_EQ(Lock(m_a), 0u);
    ASSERT_EQ(Lock(m_b), 0u);  // link -> context
    // Taking m_a again while the context mutex is held is no order fault, because this thread
    // already owns it. The class count below stays 1, as it counts mutexes and not depth.
    ASSERT_EQ(Lock(m_a), 0u);  // a held mutex again
    EXPECT_EQ(host.HeldOfClass(zortest::LockClass::CmLink), 1u);
    Unlock(m_a);
    // Both levels of m_a are now released but m_b is still held, which sets up the reversed order
    // of the next lock.
    Unlock(m_a);
    EXPECT_TRUE(host.errors.empty());
    // The order fault is recorded, yet the lock succeeds, so it needs its own unlock.
    ASSERT_EQ(Lock(m_a), 0u);  // context -> link
    Unlock(m_a);
    Unlock(m_b);
    EXPECT_EQ(host.errors, std::vector<std::string>{"lock order: CM link taken while holding CM context"});
    host.errors.clear();

    std::vector<void *> seen;
    // The hook runs on locking and not on unlocking, so one pair of calls gives one entry. It
    // holds a reference to the local vector and must be removed before the test returns.
    host.beforeLock = [&](void *m) { seen.push_back(m); };
    ASSERT_EQ(Lock(m_b), 0u);
    Unlock(m_b);
    host.beforeLock = nullptr;
    EXPECT_EQ(seen, std::vector<void *>{m_b});
}

// Uses no fixture, because its two mutexes would also be undeleted at this point and the message
// would not say 1.
TEST(FakeHostMutexLeft, UndeletedAndLockedMutexesAreFaults) {
    FakeHost &host = FakeHost::Get();
    void *m = nullptr;
    ASSERT_EQ(g_httpSmpSspInfo.pfnMutexCreate(1, &m), 0u);
    ASSERT_EQ(g_httpSmpSspInfo.pfnMutexLock(0x650001u, m, 0), 0u);
    const std::vector<std::string> faults = host.EndOfTestFaults();
    EXPECT_TRUE(HasFault(faults, "1 mutex(es) left undeleted"));
    EXPECT_TRUE(HasFault(faults, "a mutex is left locked"));
    g_httpSmpSspInfo.pfnMutexUnlock(0x650001u, m);
    g_httpSmpSspInfo.pfnMutexDelete(m);
}

TEST(FakeHostHooks, CatchReentryAndUnbalancedLeave) {
    FakeHost &host = FakeHost::Get();
    // In this mode the table carries the context hooks and the mutex entries are null, so a test
    // uses one kind of locking or the other.
    host.Reset(LockMode::Hooks);
    const HttpSmpSspInfo &t = g_httpSmpSspInfo;
    ASSERT_NE(t.pfnCtxLock, nullptr);
    EXPECT_EQ(t.pfnMutexLock, nullptr);
    t.pfnCtxLock(3);
    t.pfnCtxLock(3);
    EXPECT_EQ(host.errors, std::vector<std::string>{"context 3 entered again by its holder"});
    host.errors.clear();
    // The reported re-entry was still counted, so context 3 needs two leaves to be free.
    EXPECT_EQ(host.CtxDepth(3), 2);
    t.pfnCtxUnlock(3);
    // One enter is still open here. The fault comes back in the returned list only and is not
    // added to host.errors, which is compared exactly below.
    EXPECT_TRUE(HasFault(host.EndOfTestFaults(), "context 3 left entered"));
    t.pfnCtxUnlock(3);
    t.pfnCtxUnlock(3);
    t.pfnCtxUnlock(4);
    EXPECT_EQ(host.errors, (std::vector<std::string>{"leave of context 3 not entered",
                                                     "leave of context 4 not entered"}));
    host.errors.clear();

    host.allowCtxReentry = true;
    t.pfnCtxLock(5);
    t.pfnCtxLock(5);
    t.pfnCtxUnlock(5);
    t.pfnCtxUnlock(5);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.ctxEnter, (std::vector<uint32_t>{3, 3, 5, 5}));
    // Four enters and six leaves, the two unmatched leaves included. Clearing the errors does not
    // clear this log.
    EXPECT_EQ(host.ctxEvents.size(), 10u);
}

void Periodic(uint32_t index, uint32_t param);
// The handler is a plain function that receives only an index and a parameter, so the group and
// the count of firings live outside it.
void *g_periodicGroup = nullptr;
int g_periodicFired = 0;
void Periodic(uint32_t index, uint32_t param) {
    if (++g_periodicFired < 3) {
        // Restarting from the handler, as a module's time-out handler may.
        EXPECT_EQ(HttpStartTimer(g_periodicGroup, 0, index, 0, param + 1, 100), 0u);
    }
}

TEST(FakeHostTimers, HandlerMayRestartAndGroupsMustBeDeleted) {
    FakeHost &host = FakeHost::Get();
    g_periodicFired = 0;
    ASSERT_EQ(g_httpSmpSspInfo.pfnTimerGrpCreate(&g_periodicGroup, 5, 2, Periodic), 0u);
    EXPECT_EQ(host.groups.at(g_periodicGroup).ownerId, 5u);
    ASSERT_EQ(HttpStartTimer(g_periodicGroup, 0, 1, 0, 0, 100), 0u);
    // One step covers timers started while it runs: they fire at 100, 200 and 300. The last due
    // time is 300 because a restart counts from the moment its handler fires, not from the end of
    // the step.
    host.Advance(1000);
    EXPECT_EQ(g_periodicFired, 3);
    EXPECT_EQ(host.timerStarts.size(), 3u);
    EXPECT_EQ(host.timerStarts.back().dueMs, 300u);

    // The group was created with 2 timers, so indexes 0 and 1 are valid and 2 is the first one
    // refused.
    EXPECT_NE(g_httpSmpSspInfo.pfnTimerStart(g_periodicGroup, 2, 10, 0, 0), 0u);
    EXPECT_NE(g_httpSmpSspInfo.pfnTimerStart(reinterpret_cast<void *>(0x9), 0, 10, 0, 0), 0u);
    EXPECT_EQ(host.errors, (std::vector<std::string>{"timer start with an index beyond the group",
                                                     "timer start in an unknown group"}));
    host.errors.clear();
    EXPECT_TRUE(HasFault(host.EndOfTestFaults(), "1 timer group(s) left undeleted"));
    g_httpSmpSspInfo.pfnTimerGrpDelete(g_periodicGroup);
}

TEST(FakeHostClock, TimeOfDayMovesWithTheTimersAcrossMonthsAndYears) {
    FakeHost &host = FakeHost::Get();
    HttpDate d{};
    ASSERT_EQ(g_httpSmpSspInfo.pfnGetSysTime(&d), 0u);
    EXPECT_EQ(d.usYear, 2026);
    EXPECT_EQ(d.ucWeekDay, 7) << "27 December 2026 is a Sunday";

    host.SetTimeOfDay(HttpDate{2024, 2, 28, 23, 59, 59, 0});
    // One second takes the clock past midnight into the leap day, and the weekday becomes 4, a
    // Thursday, counting from Monday as 1.
    host.Advance(1000);
    ASSERT_EQ(g_httpSmpSspInfo.pfnGetSysTime(&d), 0u);
    EXPECT_EQ((std::vector<int>{d.usYear, d.ucMonth, d.ucDay, d.ucHour, d.ucMinute, d.ucSecond,
                                d.ucWeekDay}),
              (std::vector<int>{2024, 2, 29, 0, 0, 0, 4}));
    // From 29 February, day 60 of 366, 307 days lead to 1 January 2025. The product exceeds 32
    // bits, so the suffix keeps it from wrapping.
    host.Advance(307ull * 86400 * 1000 + 999);  // the fraction of a second does not count yet
    d = host.TimeOfDay();
    EXPECT_EQ((std::vector<int>{d.usYear, d.ucMonth, d.ucDay, d.ucWeekDay}),
              (std::vector<int>{2025, 1, 1, 3}));

    host.sysTimeResult = 1;
    EXPECT_EQ(g_httpSmpSspInfo.pfnGetSysTime(&d), 1u);
}

TEST(FakeHostCaptures, StatisticsAndTraces) {
    FakeHost &host = FakeHost::Get();
    const HttpSmpSspInfo &t = g_httpSmpSspInfo;
    t.pfnStatCallback(4, 9, 1, 1, 0);
    t.pfnStatCallback(4, 9, 1, 250, 0);
    t.pfnStatCallback(4, 8, 1, 7, 0);
    // The total adds the fourth argument for one pair of leading arguments: 1 + 250 for 4 and 9.
    // The call with 8 is left out of the sum but is still stored.
    EXPECT_EQ(host.StatTotal(4, 9), 251u);
    EXPECT_EQ(host.stats.size(), 3u);

    const uint32_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The callback gets only a pointer to the record, so the host has to be told how many bytes to
    // copy from it.
    host.traceRecordBytes = sizeof record;
    const uint8_t bytes[] = {'G', 'E', 'T'};
    t.pfnTraceSend(2, 11, 3, bytes, const_cast<uint32_t *>(record));
    ASSERT_EQ(host.traces.size(), 1u);
    const zortest::TraceCall &tc = host.traces[0];
    EXPECT_EQ(tc.kind, 2u);
    EXPECT_EQ(tc.ctxId, 11u);
    EXPECT_EQ(tc.len, 3u);
    EXPECT_EQ(std::string(tc.data.begin(), tc.data.end()), "GET");
    EXPECT_EQ(tc.record, record);
    EXPECT_EQ(tc.recordBytes.size(), sizeof record);
    // Byte 4 starts the second 32-bit word, whose value is 2; on a little-endian machine that is
    // its low byte.
    EXPECT_EQ(tc.recordBytes[4], 2);

    // A registration clears them; the helpers put them back.
    HttpSspFuncParam p;
    host.FillParam(&p, LockMode::None);
    ASSERT_EQ(HttpApiRegSspFunc(&p), 0u);
    EXPECT_EQ(t.pfnStatCallback, nullptr);
    host.RegisterStatCallback();
    host.RegisterTraceCallback();
    EXPECT_EQ(t.pfnStatCallback, FakeHost::StatFn());
    EXPECT_EQ(t.pfnTraceSend, FakeHost::TraceFn());
}

struct CountingExtension : zortest::HostExtension {
    int resets = 0;
    bool fault = false;
    void Reset() override {
        ++resets;
        fault = false;
    }
    void Check(std::vector<std::string> &errors) override {
        if (fault) errors.push_back("extension fault");
    }
};
CountingExtension g_ext;
// Registers the extension during static initialisation, before tests run. The comma expression
// only supplies a value, and g_ext is declared first so that it is already constructed.
const bool g_extAdded = (FakeHost::AddExtension(&g_ext), true);

TEST(FakeHostExtension, IsResetBeforeAndCheckedAfterEveryTest) {
    ASSERT_TRUE(g_extAdded);
    // The number of earlier resets depends on how many tests have run, so the test compares with a
    // starting value.
    const int before = g_ext.resets;
    EXPECT_GE(before, 1);
    FakeHost::Get().Reset();
    EXPECT_EQ(g_ext.resets, before + 1);
    g_ext.fault = true;
    EXPECT_TRUE(HasFault(FakeHost::Get().EndOfTestFaults(), "extension fault"));
    // Lowered again because the host also checks its extensions after this test.
    g_ext.fault = false;
}

}  // namespace
