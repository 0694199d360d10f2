// Service registration: the record, the rules that keep hooks and mutexes apart, the callbacks
// that a registration clears, and the Entry and trace prints.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"

using zortest::FakeHost;
using zortest::LockMode;

namespace {

// File number expected in the errors and print locations of the public registration calls; the
// trace line spells it out as FILE:104.
constexpr uint32_t kRegFile = 104;
// File number expected when a record is refused, whether for a bad tag, a lacking memory entry or
// clashing locks. A null record is reported under it too, not under kRegFile.
constexpr uint32_t kStepsFile = 110;

// Returns a record that registration accepts unchanged, as the NoLocksAtAll row shows, so a test
// only has to alter the entries it is about. It is a copy, so edits do not carry over to the next
// test.
HttpSspFuncParam Record(LockMode mode) {
    HttpSspFuncParam p;
    FakeHost::Get().FillParam(&p, mode);
    return p;
}

TEST(SspInitFuncParam, ZeroesTheRecordAndTagsIt) {
    HttpSspFuncParam p;
    // Fills the record with a nonzero pattern first, so that a byte the call skips shows up
    // instead of being zero by chance.
    std::memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(HttpApiSspInitFuncParam(&p), 0u);
    EXPECT_EQ(std::memcmp(p.aucMagic, "bcPS", 4), 0);
    uint32_t word = 0;
    std::memcpy(&word, p.aucMagic, 4);
    // The bytes 62 63 50 53 read as 0x53506362 only when the lowest byte comes first; elsewhere
    // the word differs although the tag is right, so the check is limited to such targets.
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        EXPECT_EQ(word, 0x53506362u);
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(&p);
    // Starts after the four tag bytes and runs to sizeof, so padding between members has to be
    // zero as well.
    for (size_t i = 4; i < sizeof p; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

    EXPECT_HTTP_ERR(HttpApiSspInitFuncParam(nullptr), HTTP_KIND_NULL_PTR, kRegFile);
}

// One row per shape of record: how registration answers and what the table holds afterwards.
struct RegCase {
    const char *name;
    std::function<void(HttpSspFuncParam &)> shape;
    // When this is false the test returns before it looks at the table, so the two stored flags of
    // such a row are not checked.
    bool ok;
    bool hooksStored;
    bool mutexesStored;
};

class SspRegistration : public ::testing::TestWithParam<RegCase> {};

TEST_P(SspRegistration, StoresOnlyWhatTheRulesAllow) {
    const RegCase &c = GetParam();
    // The base record has no locks, so hooks or mutexes can only come from the row's shape
    // function.
    HttpSspFuncParam p = Record(LockMode::None);
    c.shape(p);
    const uint32_t ret = HttpApiRegSspFunc(&p);
    if (!c.ok) {
        EXPECT_HTTP_ERR(ret, HTTP_KIND_INVALID_PARAM, kStepsFile);
        EXPECT_TRUE(FakeHost::Get().logs.empty()) << "registration failures are not logged";
        return;
    }
    ASSERT_EQ(ret, 0u);
    const HttpSmpSspInfo &t = g_httpSmpSspInfo;
    // Both hook entries are held to one flag because hooks count only as a pair: a record with
    // just the enter hook is accepted, yet both entries must end up null.
    EXPECT_EQ(t.pfnCtxLock != nullptr, c.hooksStored);
    EXPECT_EQ(t.pfnCtxUnlock != nullptr, c.hooksStored);
    if (c.hooksStored) {
        EXPECT_EQ(t.pfnCtxLock, p.pfnCtxLock);
        EXPECT_EQ(t.pfnCtxUnlock, p.pfnCtxUnlock);
    }
    // The four mutex entries are stored together or not at all. In MutexesWithoutLock three are
    // given, but all four must be null in the table.
    for (const void *fn : {reinterpret_cast<const void *>(t.pfnMutexCreate),
                           reinterpret_cast<const void *>(t.pfnMutexLock),
                           reinterpret_cast<const void *>(t.pfnMutexUnlock),
                           reinterpret_cast<const void *>(t.pfnMutexDelete)})
        EXPECT_EQ(fn != nullptr, c.mutexesStored);
    EXPECT_EQ(t.pfnMemAlloc, p.pfnMemAlloc);
    EXPECT_EQ(t.pfnMemFree, p.pfnMemFree);
    EXPECT_EQ(t.pfnMemCmp, p.pfnMemCmp);
    // Timer and time entries are stored as given, NULL included.
    EXPECT_EQ(t.pfnTimerGrpCreate, p.pfnTimerGrpCreate);
    EXPECT_EQ(t.pfnTimerGrpDelete, p.pfnTimerGrpDelete);
    EXPECT_EQ(t.pfnTimerStart, p.pfnTimerStart);
    EXPECT_EQ(t.pfnTimerStop, p.pfnTimerStop);
    EXPECT_EQ(t.pfnGetSysTime, p.pfnGetSysTime);
}

HttpSspFuncParam MutexRecord() { return Record(LockMode::Mutexes); }
HttpSspFuncParam HookRecord() { return Record(LockMode::Hooks); }

// After the shape function the columns are ok, hooksStored and mutexesStored. An incomplete mutex
// set is dropped without an error and so does not clash with a hook pair (true, true, false); a
// complete set next to a pair is refused. The memory entries and the tag are mandatory, while
// locks and timers are optional.
const RegCase kRegCases[] = {
    {"EmptyRecord", [](HttpSspFuncParam &p) { HttpApiSspInitFuncParam(&p); }, false, false, false},
    {"BadMagic", [](HttpSspFuncParam &p) { p.aucMagic[3] = 'T'; }, false, false, false},
    {"NoAlloc", [](HttpSspFuncParam &p) { p.pfnMemAlloc = nullptr; }, false, false, false},
    {"NoFree", [](HttpSspFuncParam &p) { p.pfnMemFree = nullptr; }, false, false, false},
    {"NoCompare", [](HttpSspFuncParam &p) { p.pfnMemCmp = nullptr; }, false, false, false},
    {"NoLocksAtAll", [](HttpSspFuncParam &) {}, true, false, false},
    {"HookPair", [](HttpSspFuncParam &p) { p = HookRecord(); }, true, true, false},
    {"EnterHookAlone",
     [](HttpSspFuncParam &p) { p.pfnCtxLock = HookRecord().pfnCtxLock; }, true, false, false},
    {"LeaveHookAlone",
     [](HttpSspFuncParam &p) { p.pfnCtxUnlock = HookRecord().pfnCtxUnlock; }, true, false, false},
    {"FourMutexes", [](HttpSspFuncParam &p) { p = MutexRecord(); }, true, false, true},
    {"MutexesWithoutCreate",
     [](HttpSspFuncParam &p) { p = MutexRecord(), p.pfnMutexCreate = nullptr; }, true, false,
     false},
    {"MutexesWithoutLock",
     [](HttpSspFuncParam &p) { p = MutexRecord(), p.pfnMutexLock = nullptr; }, true, false, false},
    {"MutexesWithoutUnlock",
     [](HttpSspFuncParam &p) { p = MutexRecord(), p.pfnMutexUnlock = nullptr; }, true, false,
     false},
    {"MutexesWithoutDelete",
     [](HttpSspFuncParam &p) { p = MutexRecord(), p.pfnMutexDelete = nullptr; }, true, false,
     false},
    {"ThreeMutexesAndHookPair",
     [](HttpSspFuncParam &p) {
         // Starts from the hook record and adds create, lock and unlock but not delete. One entry
         // short of a full set, the mutexes are ignored and the hook pair wins.
         p = HookRecord();
         const HttpSspFuncParam m = MutexRecord();
         p.pfnMutexCreate = m.pfnMutexCreate;
         p.pfnMutexLock = m.pfnMutexLock;
         p.pfnMutexUnlock = m.pfnMutexUnlock;
     },
     true, true, false},
    {"FourMutexesAndHookPair",
     [](HttpSspFuncParam &p) {
         // Here the mutex set is complete, so neither way of locking can be dropped as unfinished
         // and the record must be refused.
         p = MutexRecord();
         const HttpSspFuncParam h = HookRecord();
         p.pfnCtxLock = h.pfnCtxLock;
         p.pfnCtxUnlock = h.pfnCtxUnlock;
     },
     false, false, false},
    {"NoTimers",
     [](HttpSspFuncParam &p) {
         // Empties three of the five timer and time entries; the test then expects null in these
         // and the record's own functions in the other two.
         p.pfnTimerGrpCreate = nullptr;
         p.pfnTimerStop = nullptr;
         p.pfnGetSysTime = nullptr;
     },
     true, false, false},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. The Records prefix puts these cases in a suite of their own, apart from the plain
// tests declared under SspRegistration.
INSTANTIATE_TEST_SUITE_P(Records, SspRegistration, ::testing::ValuesIn(kRegCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SspRegistration, RefusedRecordLeavesTheTableAlone) {
    const HttpSmpSspInfo &t = g_httpSmpSspInfo;
    const HttpSspMemAllocFunc alloc = t.pfnMemAlloc;
    // Hooks are used because the table holds none beforehand: if anything were stored before the
    // missing free function is noticed, the hook check below would show it.
    HttpSspFuncParam p = Record(LockMode::Hooks);
    p.pfnMemFree = nullptr;
    EXPECT_HTTP_ERR(HttpApiRegSspFunc(&p), HTTP_KIND_INVALID_PARAM, kStepsFile);
    EXPECT_HTTP_ERR(HttpApiRegSspFunc(nullptr), HTTP_KIND_INVALID_PARAM, kStepsFile);
    EXPECT_EQ(t.pfnMemAlloc, alloc);
    EXPECT_EQ(t.pfnCtxLock, nullptr) << "hooks of a refused record must not be stored";
    // An accepted record of this kind would have emptied the mutex entries and cleared the log
    // callback, so both still being set proves that the refusal came before any change.
    EXPECT_NE(t.pfnMutexLock, nullptr);
    EXPECT_NE(t.pfnLogCallBack, nullptr);
}

// The forwarding allocator tells the new record's entries from the old ones.
HttpSspMemAllocFunc g_hostAlloc;
// Forwards to g_hostAlloc, which must be set before this function is put into a record, since the
// pointer starts out null.
void *ForwardingAlloc(uint32_t mod, uint32_t st, uint32_t size) { return g_hostAlloc(mod, st, size); }

// This refusal comes late. The lone enter hook is not stored, yet beside four mutexes it is enough
// to fail the call, and by then the memory, timer and hook entries have been written. An error
// from registration therefore does not prove that the table is unchanged.
TEST(SspRegistration, FourMutexesAndAnEnterHookFailAfterStoringTheRest) {
    HttpSmpSspInfo &t = g_httpSmpSspInfo;
    const HttpSspMutexLockFunc oldLock = t.pfnMutexLock;
    ASSERT_NE(oldLock, nullptr);
    // A nonzero switch lets the end of the test tell "left as it was" from "cleared", which is
    // what a successful registration does.
    t.ulDebugSwitch = HTTP_SWITCH_MAINT_PRINT;

    HttpSspFuncParam p = Record(LockMode::Mutexes);
    g_hostAlloc = p.pfnMemAlloc;
    p.pfnMemAlloc = ForwardingAlloc;
    // The null stop entry marks the record's timer part, just as ForwardingAlloc marks its memory
    // part.
    p.pfnTimerStop = nullptr;
    p.pfnCtxLock = Record(LockMode::Hooks).pfnCtxLock;  // enter hook without its leave hook
    // A function of its own, different from oldLock, so that the later comparison proves the new
    // mutex entries were not taken over.
    p.pfnMutexLock = [](uint32_t, void *, uint32_t) -> uint32_t { return 0; };

    EXPECT_HTTP_ERR(HttpApiRegSspFunc(&p), HTTP_KIND_INVALID_PARAM, kStepsFile);
    // Memory, timer and hook entries of the new record are in...
    EXPECT_EQ(t.pfnMemAlloc, ForwardingAlloc);
    EXPECT_EQ(t.pfnTimerStop, nullptr);
    EXPECT_EQ(t.pfnCtxLock, nullptr);  // no pair, so no hooks
    EXPECT_EQ(t.pfnCtxUnlock, nullptr);
    // ...the mutexes, callbacks and switches are as they were.
    EXPECT_EQ(t.pfnMutexLock, oldLock);
    EXPECT_NE(t.pfnLogCallBack, nullptr);
    EXPECT_NE(t.pfnDbgCallBack, nullptr);
    EXPECT_EQ(t.ulDebugSwitch.load(), HTTP_SWITCH_MAINT_PRINT);
    EXPECT_EQ(t.stSysMemCp.pfnAlloc, HttpSspOsAlloc);
}

TEST(SspRegistration, BuildsTheSystemMemoryControls) {
    HttpSmpSspInfo &t = g_httpSmpSspInfo;
    // Both controls are wiped first, so the functions found afterwards must come from this
    // registration and not from an earlier one.
    t.stSysMemCp = HttpMemCp{};
    t.stSysStaticMemCp = HttpMemCp{};
    HttpSspFuncParam p = Record(LockMode::Mutexes);
    ASSERT_EQ(HttpApiRegSspFunc(&p), 0u);
    EXPECT_EQ(t.stSysMemCp.pvCtx, nullptr);
    EXPECT_EQ(t.stSysMemCp.pfnAlloc, HttpSspOsAlloc);
    EXPECT_EQ(t.stSysMemCp.pfnFree, HttpSspOsFree);
    EXPECT_EQ(t.stSysStaticMemCp.pvCtx, nullptr);
    // The static control differs from the dynamic one only in its allocation function; both free
    // through HttpSspOsFree.
    EXPECT_EQ(t.stSysStaticMemCp.pfnAlloc, HttpSspOsStaticAlloc);
    EXPECT_EQ(t.stSysStaticMemCp.pfnFree, HttpSspOsFree);
}

// Does nothing; the tests only compare its address with the table entry.
void LmCallback() {}

// Callbacks have to be registered after the function table, because each successful table
// registration drops those set before it and turns the debug switches off.
TEST(SspCallbacks, RegistrationOfTheTableClearsCallbacksAndSwitches) {
    FakeHost &host = FakeHost::Get();
    HttpSmpSspInfo &t = g_httpSmpSspInfo;
    // Set explicitly so that the null expected below means the entry was cleared, not that it was
    // never filled.
    ASSERT_EQ(HttpApiRegLmCallBackFunc(LmCallback), 0u);
    t.ulDebugSwitch = 0xF;

    HttpSspFuncParam p = Record(LockMode::Mutexes);
    ASSERT_EQ(HttpApiRegSspFunc(&p), 0u);
    EXPECT_EQ(t.pfnLogCallBack, nullptr);
    EXPECT_EQ(t.pfnStatCallback, nullptr);
    EXPECT_EQ(t.pfnTraceSend, nullptr);
    EXPECT_EQ(t.pfnDbgCallBack, nullptr);
    EXPECT_EQ(t.pfnLmCallBack, nullptr);
    EXPECT_EQ(t.ulDebugSwitch.load(), 0u);

    // A log registered before is gone; registered after, it receives every log.
    host.logs.clear();
    // Makes every timer start fail from here on, since a failed start is an easy way to provoke a
    // log line.
    host.timerStartResult = 1;
    // Without a log callback the call must still report its error; only the log line is lost.
    EXPECT_NE(HttpStartTimer(nullptr, 0, 0, 0, 0, 10), 0u);
    EXPECT_TRUE(host.logs.empty());
    host.RegisterCallbacks();
    EXPECT_NE(HttpStartTimer(nullptr, 0, 0, 0, 0, 10), 0u);
    // Exactly one line: the failure that happened while no log was registered is not delivered
    // later.
    EXPECT_EQ(host.LogCount("Start timer failed"), 1u);
}

TEST(SspCallbacks, EachRegistrationRefusesNullAndReplacesOnRepeat) {
    HttpSmpSspInfo &t = g_httpSmpSspInfo;
    // Describes one callback entry so that a single loop can test all five. The function types
    // differ, so read and fake are reduced to plain pointers that can be compared.
    struct Slot {
        const char *name;
        std::function<uint32_t(bool)> reg;  // registers the fake's function, or NULL
        std::function<const void *()> read;
        const void *fake;
    };
    const Slot slots[] = {
        {"log", [](bool set) { return HttpApiRegLogCallBackFunc(set ? FakeHost::LogFn() : nullptr); },
         [&] { return reinterpret_cast<const void *>(t.pfnLogCallBack); },
         reinterpret_cast<const void *>(FakeHost::LogFn())},
        {"stat",
         [](bool set) { return HttpApiRegStatCallbackFunc(set ? FakeHost::StatFn() : nullptr); },
         [&] { return reinterpret_cast<const void *>(t.pfnStatCallback); },
         reinterpret_cast<const void *>(FakeHost::StatFn())},
        {"trace",
         [](bool set) { return HttpApiRegTraceSendFunc(set ? FakeHost::TraceFn() : nullptr); },
         [&] { return reinterpret_cast<const void *>(t.pfnTraceSend); },
         reinterpret_cast<const void *>(FakeHost::TraceFn())},
        {"dbg", [](bool set) { return HttpApiRegDbgCallBackFunc(set ? FakeHost::DbgFn() : nullptr); },
         [&] { return reinterpret_cast<const void *>(t.pfnDbgCallBack); },
         reinterpret_cast<const void *>(FakeHost::DbgFn())},
        {"lm", [](bool set) { return HttpApiRegLmCallBackFunc(set ? LmCallback : nullptr); },
         [&] { return reinterpret_cast<const void *>(t.pfnLmCallBack); },
         reinterpret_cast<const void *>(&LmCallback)},
    };
    HttpSspFuncParam p = Record(LockMode::Mutexes);
    ASSERT_EQ(HttpApiRegSspFunc(&p), 0u);  // every slot empty
    // Each entry is taken through null while empty, a real function, then null while filled. The
    // last step shows that null cannot be used to unregister a callback.
    for (const Slot &s : slots) {
        SCOPED_TRACE(s.name);
        EXPECT_HTTP_ERR(s.reg(false), HTTP_KIND_INVALID_PARAM, kRegFile);
        EXPECT_EQ(s.read(), nullptr);
        EXPECT_EQ(s.reg(true), 0u);
        EXPECT_EQ(s.read(), s.fake);
        EXPECT_HTTP_ERR(s.reg(false), HTTP_KIND_INVALID_PARAM, kRegFile);
        EXPECT_EQ(s.read(), s.fake) << "a refused registration leaves the entry";
    }
    // Registering again replaces the earlier function.
    void (*other)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) =
        [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {};
    EXPECT_EQ(HttpApiRegStatCallbackFunc(other), 0u);
    EXPECT_EQ(t.pfnStatCallback, other);
    // The loop's first row put the fake's log back, so a later refusal that logged something would
    // be seen here.
    EXPECT_TRUE(FakeHost::Get().logs.empty()) << "refusals are not logged";
}

// A second debug print, to see which one an Entry print goes to.
std::vector<std::string> g_otherDbg;
// Formats the arguments at once, as they are valid only during the call. Text beyond 255
// characters is cut off, which is ample for the Entry lines.
void OtherDbg(uint32_t, uint32_t, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char buf[256];
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    g_otherDbg.emplace_back(buf);
}

TEST(SspPrints, EntryPrintOfEveryRegistrationEvenWhenRefused) {
    FakeHost &host = FakeHost::Get();
    // Every call passes null and is refused, so the table and its debug callback stay in place
    // from row to row. An accepted HttpApiRegSspFunc would clear that callback and silence
    // whatever followed.
    const std::pair<const char *, std::function<uint32_t()>> calls[] = {
        {"HttpApiRegLogCallBackFunc", [] { return HttpApiRegLogCallBackFunc(nullptr); }},
        {"HttpApiRegStatCallbackFunc", [] { return HttpApiRegStatCallbackFunc(nullptr); }},
        {"HttpApiRegTraceSendFunc", [] { return HttpApiRegTraceSendFunc(nullptr); }},
        {"HttpApiRegDbgCallBackFunc", [] { return HttpApiRegDbgCallBackFunc(nullptr); }},
        {"HttpApiRegLmCallBackFunc", [] { return HttpApiRegLmCallBackFunc(nullptr); }},
        {"HttpApiRegSspFunc", [] { return HttpApiRegSspFunc(nullptr); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.first);
        host.dbg.clear();
        EXPECT_NE(c.second(), 0u);
        // Stops the test on a wrong count, because the checks below index the first print.
        ASSERT_EQ(host.dbg.size(), 1u);
        EXPECT_EQ(host.dbg[0].level, 2u);
        EXPECT_TRUE(zortest::IsLocation(host.dbg[0].locId, HTTP_LOGMOD_MAINT, kRegFile));
        EXPECT_EQ(host.dbg[0].text, std::string("Function:") + c.first + " Entry !\r\n");
    }
}

TEST(SspPrints, TraceComesFirstAndOnlyWithTheSwitch) {
    FakeHost &host = FakeHost::Get();
    HttpSspFuncParam p = Record(LockMode::Mutexes);
    g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
    host.dbg.clear();
    // Both prints must go out before the registration clears the debug callback; if they came
    // after it, nothing would be recorded.
    ASSERT_EQ(HttpApiRegSspFunc(&p), 0u);
    // The internal steps print no trace.
    ASSERT_EQ(host.dbg.size(), 2u);
    EXPECT_EQ(host.dbg[0].level, 1u);
    EXPECT_EQ(host.dbg[0].locId, 0u);
    EXPECT_EQ(host.dbg[0].text, "FILE:104 Func:HttpApiRegSspFunc");
    EXPECT_EQ(host.dbg[1].text, "Function:HttpApiRegSspFunc Entry !\r\n");

    // The registration cleared the switch: only the Entry print now.
    host.RegisterDbgCallback();
    // Drops the two earlier prints, so the count below covers only the next call.
    host.dbg.clear();
    ASSERT_EQ(HttpApiRegLogCallBackFunc(FakeHost::LogFn()), 0u);
    ASSERT_EQ(host.dbg.size(), 1u);
    EXPECT_EQ(host.dbg[0].text, "Function:HttpApiRegLogCallBackFunc Entry !\r\n");
}

TEST(SspPrints, NewDebugPrintIsAnnouncedThroughThePreviousOne) {
    FakeHost &host = FakeHost::Get();
    g_otherDbg.clear();
    host.dbg.clear();
    // The Entry print is sent before the new pointer is stored, so the old callback receives the
    // announcement of its own replacement. OtherDbg gets its first line from the next
    // registration.
    ASSERT_EQ(HttpApiRegDbgCallBackFunc(OtherDbg), 0u);
    ASSERT_EQ(host.dbg.size(), 1u);
    EXPECT_EQ(host.dbg[0].text, "Function:HttpApiRegDbgCallBackFunc Entry !\r\n");
    EXPECT_TRUE(g_otherDbg.empty());
    ASSERT_EQ(HttpApiRegLogCallBackFunc(FakeHost::LogFn()), 0u);
    ASSERT_EQ(g_otherDbg.size(), 1u);
    EXPECT_EQ(g_otherDbg[0], "Function:HttpApiRegLogCallBackFunc Entry !\r\n");
    // Still one line: after the swap the old callback receives nothing more.
    EXPECT_EQ(host.dbg.size(), 1u);
}

TEST(SspPrints, NoDebugPrintNoEntryPrint) {
    g_httpSmpSspInfo.pfnDbgCallBack = nullptr;
    // With the trace switch on as well, both the trace and the Entry print have to check for a
    // missing callback before calling it.
    g_httpSmpSspInfo.ulDebugSwitch = 0xF;
    EXPECT_EQ(HttpApiRegLogCallBackFunc(FakeHost::LogFn()), 0u);  // must not crash
    EXPECT_TRUE(FakeHost::Get().dbg.empty());
}

TEST(SspAbnormalSecure, LogsAtLevelOneWithTheCallersLocation) {
    FakeHost &host = FakeHost::Get();
    HttpAbnormalSecureFunc(0x0A650123u, "SomeCaller");
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].level, 1u);
    EXPECT_EQ(host.logs[0].locId, 0x0A650123u);
    EXPECT_EQ(host.logs[0].text, "[HTTP] System failure. FUNC: SomeCaller");
    // Written straight into the table, because HttpApiRegLogCallBackFunc refuses null and could
    // not empty the entry.
    g_httpSmpSspInfo.pfnLogCallBack = nullptr;
    HttpAbnormalSecureFunc(1, "Quiet");  // without a log nothing happens
    EXPECT_EQ(host.logs.size(), 1u);
}

TEST(SspVersion, BothVersionsGiveTheSameText) {
    EXPECT_STREQ(HttpApiGetVersion(), "ZOR 1.4.2 (HTTP)");
    EXPECT_STREQ(HttpApiGetTestVersion(), "ZOR 1.4.2 (HTTP)");
}

}  // namespace
