// The fake host every suite runs on: an allocator ledger per module id and static flag with a
// leak check after every test, allocation-failure injection, poisoned fresh blocks, captured
// log and debug-print calls, manual timer groups, a settable clock and recording mutexes.
#ifndef ZORTEST_FAKE_HOST_H
#define ZORTEST_FAKE_HOST_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zorhttp/service.h"

namespace zortest {

struct LogLine {
    uint32_t level;
    uint32_t locId;
    std::string text;  // formatted with vsnprintf
};

enum class LockMode { None, Mutexes, Hooks };

struct Block {
    uint32_t modId;
    uint32_t isStatic;
    uint32_t size;
};

struct Timer {
    void *group;
    uint32_t index;
    uint32_t lenMs;
    uint32_t param;
    uint64_t dueMs;
};

struct TimerGroup {
    uint32_t ownerId;
    uint32_t timerNum;
    HttpTimeOutHandler handler;
};

struct MutexRec {
    int depth = 0;
    int owner = 0;  // 0 none; only one thread in tests
    uint64_t locks = 0;
};

class FakeHost {
public:
    static FakeHost &Get();

    // Clears the ledger and captures and registers the standard services with the given mode.
    void Reset(LockMode mode = LockMode::Mutexes);
    // Fills a registration record with this host's services.
    void FillParam(HttpSspFuncParam *p, LockMode mode) const;

    // ---- allocator ----
    size_t LiveCount() const { return m_live.size(); }
    size_t LiveCount(uint32_t modId) const;
    uint64_t AllocCalls() const { return m_allocCalls; }
    // Fail the n-th allocation from now on (1 = the next one); 0 switches failing off.
    void FailAllocAt(uint64_t n) { m_failAt = n == 0 ? 0 : m_allocCalls + n; }
    const std::map<void *, Block> &Live() const { return m_live; }
    std::vector<std::string> errors;  // wrong-id frees, double frees, unknown pointers

    // ---- captures ----
    std::vector<LogLine> logs;
    std::vector<LogLine> dbg;
    bool LogContains(const std::string &needle) const;
    bool DbgContains(const std::string &needle) const;

    // ---- clock and timers ----
    HttpDate now{2026, 12, 27, 12, 0, 0, 7};
    uint32_t sysTimeResult = 0;
    uint64_t nowMs = 0;
    uint32_t timerStartResult = 0;
    uint32_t timerStopResult = 0;
    std::map<void *, TimerGroup> groups;
    std::vector<Timer> timers;  // running timers
    // Advances the manual clock, firing due timers in order.
    void Advance(uint64_t ms);

    // ---- locks ----
    LockMode mode = LockMode::Mutexes;
    std::map<void *, MutexRec> mutexes;
    std::vector<void *> lockOrder;  // every successful lock, in order
    std::vector<uint32_t> ctxEnter, ctxLeave;
    uint32_t mutexLockResult = 0;

    // ---- called by the C trampolines ----
    void *Alloc(uint32_t modId, uint32_t isStatic, uint32_t size);
    void Free(uint32_t modId, void *p);

private:
    std::map<void *, Block> m_live;
    uint64_t m_allocCalls = 0;
    uint64_t m_failAt = 0;
    int m_nextGroup = 1;
    friend struct HostCalls;
};

// Installs the gtest listener that resets the host before and checks the ledger after each test.
void InstallFakeHostListener();

// Runs a scenario once to count its allocations, then again failing the i-th allocation for
// every i. The scenario returns its result code; every failing run must return non-zero, and
// cleanup() (called after each run) must leave nothing allocated.
void AllocFailureSweep(const std::function<uint32_t()> &scenario,
                       const std::function<void()> &cleanup);

}  // namespace zortest

#endif
