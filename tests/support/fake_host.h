// The fake host every suite runs on.
//
// It registers a full service table and records everything the stack asks of it:
// - an allocator ledger per module id and static flag (a test fails if anything is left allocated,
//   freed twice, freed under another module id or allocated under an unknown one),
//   "fail the N-th allocation" injection and the allocation-failure sweep, poisoned fresh blocks
//   (the host gives no zero-fill) and poisoned freed blocks;
// - manual timer groups driven by Advance(ms), and a settable time of day that moves with it;
// - recursive mutexes that record owner thread, depth and the order in which they are taken, and
//   catch unlock of a mutex not held, delete of a held one and mutexes left behind;
// - context hooks that record enter and leave and catch re-entry and unbalanced leave;
// - captured log, debug print, statistics and trace calls (texts formatted with vsnprintf).
//
// A gtest listener resets the host before every test and checks it after. Later suites add their
// own fakes (core callbacks, transport) as HostExtensions, reset and checked the same way.
#ifndef ZORTEST_FAKE_HOST_H
#define ZORTEST_FAKE_HOST_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zorhttp/service.h"

namespace zortest {

struct LogLine {
    uint32_t level;
    uint32_t locId;
    std::string text;  // formatted with vsnprintf
};

// Which of the two exclusive locking schemes Reset() registers.
enum class LockMode { None, Mutexes, Hooks };

struct Block {
    uint32_t modId;
    uint32_t isStatic;
    uint32_t size;
    uint64_t serial;  // 1 = first allocation since Reset()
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

// pfnStatCallback's five words.
struct StatCall {
    uint32_t group;
    uint32_t item;
    uint32_t one;
    uint32_t amount;
    uint32_t reserved;
};

// pfnTraceSend's arguments; the bytes are copied, the record too when traceRecordBytes is set.
struct TraceCall {
    uint32_t kind;
    uint32_t ctxId;
    uint32_t len;
    std::vector<uint8_t> data;
    const void *record;
    std::vector<uint8_t> recordBytes;
};

struct LockEvent {
    bool lock;  // false: unlock
    void *mutex;
    uint32_t location;  // (source-file number << 16) | line
    int depth;          // depth after the call
    std::thread::id thread;
};

// What a mutex guards, for the lock-order check. Suites tag the mutexes they know (a context's,
// a transaction's, a link's) after init; untagged mutexes are not checked.
enum class LockClass : uint8_t {
    Untagged,
    CoreTxn,     // a transaction control block
    CoreCtx,     // a core context (hCtxMutex)
    CoreStat,    // a core context's statistics
    CacheEntry,  // a cache entry's object lock
    CacheMutex,  // the cache module's own
    CmLink,      // a link control block
    CmCtx,       // a connection-manager context
    CmDelimit,   // a connection-manager context's stream delimiter
    CmStat,      // a connection-manager context's statistics
};
const char *LockClassName(LockClass c);
// True when a mutex of class `next` may be taken while one of class `held` is held (another
// mutex; taking a held mutex again is always allowed).
bool LockOrderAllowed(LockClass held, LockClass next);

struct CtxEvent {
    bool enter;  // false: leave
    uint32_t ctxId;
};

// A fake that lives beside the host (core callbacks, transport, resolver, ...): reset before and
// checked after every test together with the host.
class HostExtension {
public:
    virtual ~HostExtension() = default;
    virtual void Reset() {}
    // Appends a description of every fault the test left behind.
    virtual void Check(std::vector<std::string> & /*errors*/) {}
};

class FakeHost {
public:
    static FakeHost &Get();

    // Clears every record, fault injection and the clock, and registers the host's services with
    // the given lock mode, then the log, debug-print, statistics and trace callbacks.
    void Reset(LockMode mode = LockMode::Mutexes);
    // Fills a registration record with this host's services (for tests that register themselves).
    void FillParam(HttpSspFuncParam *p, LockMode mode) const;
    // Registers the four capturing callbacks again (a registration of the service table clears
    // them), the debug print last so that the others' Entry prints are not captured; or one of
    // them alone.
    void RegisterCallbacks() const;
    void RegisterLogCallback() const;
    void RegisterDbgCallback() const;
    void RegisterStatCallback() const;
    void RegisterTraceCallback() const;
    static HttpLogCallBackFunc LogFn();
    static HttpDbgCallBackFunc DbgFn();
    static HttpStatCallbackFunc StatFn();
    static HttpTraceSendFunc TraceFn();

    // Registers an extension for the whole program (typically from a static object).
    static void AddExtension(HostExtension *ext);

    // ---- allocator ----
    size_t LiveCount() const;
    size_t LiveCount(uint32_t modId) const;
    size_t LiveCount(uint32_t modId, uint32_t isStatic) const;
    uint64_t LiveBytes(uint32_t modId) const;
    uint64_t AllocCalls() const;
    // Fail the n-th allocation from now on (1 = the next one); 0 switches failing off.
    void FailAllocAt(uint64_t n);
    const std::map<void *, Block> &Live() const { return m_live; }
    uint8_t poisonByte = 0xA5;  // fills every fresh block
    std::vector<std::string> errors;  // faults seen by the host; each fails the test

    // ---- captures ----
    std::vector<LogLine> logs;
    std::vector<LogLine> dbg;
    std::vector<StatCall> stats;
    std::vector<TraceCall> traces;
    size_t traceRecordBytes = 0;  // bytes of the trace record to copy into TraceCall
    bool LogContains(const std::string &needle) const;
    bool DbgContains(const std::string &needle) const;
    size_t LogCount(const std::string &needle) const;
    // Sum of the amounts counted for one statistics pair.
    uint64_t StatTotal(uint32_t group, uint32_t item) const;

    // ---- results the host gives (0 = success) ----
    uint32_t memCmpResult = 0;  // non-zero: the compare "fails" and leaves the result word 0
    uint32_t sysTimeResult = 0;
    uint32_t timerGrpCreateResult = 0;
    uint32_t timerStartResult = 0;
    uint32_t timerStopResult = 0;
    uint32_t mutexCreateResult = 0;
    uint32_t mutexLockResult = 0;

    // ---- clock and timers ----
    uint64_t nowMs = 0;                  // manual clock of the timers
    std::map<void *, TimerGroup> groups;  // live timer groups
    std::vector<Timer> timers;           // running timers
    std::vector<Timer> timerStarts;      // every successful start, in order
    // Advances the manual clock (and the time of day), firing due timers in due order; each
    // handler runs with the clock at its timer's due time and may start and stop timers.
    void Advance(uint64_t ms);
    const Timer *RunningTimer(void *group, uint32_t index) const;
    // The time of day the host reports (GMT); its weekday is worked out (1..7 Monday..Sunday).
    void SetTimeOfDay(const HttpDate &date);
    HttpDate TimeOfDay() const;

    // ---- locks ----
    LockMode mode = LockMode::Mutexes;
    std::vector<LockEvent> lockEvents;  // every lock and unlock, in order
    std::vector<uint32_t> ctxEnter, ctxLeave;
    std::vector<CtxEvent> ctxEvents;  // enter and leave, in order
    bool allowCtxReentry = false;     // entering a context this thread is in is a fault otherwise
    size_t MutexCount() const;       // live mutexes
    int MutexDepth(void *mutex) const;
    // Mutexes the calling thread holds, oldest first.
    std::vector<void *> HeldMutexes() const;
    // Outermost acquisitions (depth 0 to 1) in order: the lock order.
    std::vector<void *> LockSequence() const;
    int CtxDepth(uint32_t ctxId) const;
    // Lock order: every outermost acquisition of a tagged mutex is checked against the tagged
    // mutexes the thread already holds; a pair LockOrderAllowed() refuses is a fault.
    void TagMutex(void *mutex, LockClass c);
    LockClass MutexClass(void *mutex) const;
    // Tagged mutexes of one class the calling thread holds.
    size_t HeldOfClass(LockClass c) const;
    // Runs just before the mutex is taken (outside the host's own lock), once per call to the
    // host's lock; replays a race on one thread. Cleared by Reset().
    std::function<void(void *mutex)> beforeLock;
    // When it answers true, the lock of that mutex fails (as mutexLockResult does for all).
    std::function<bool(void *mutex)> failLock;

    // Faults left at the end of a test: leaked blocks, mutexes, timer groups, entered contexts,
    // the host's errors and those of the extensions.
    std::vector<std::string> EndOfTestFaults();

private:
    struct MutexRec {
        std::recursive_mutex real;
        std::thread::id owner;
        int depth = 0;
        uint64_t acquiredAt = 0;  // lock serial of the outermost acquisition
        LockClass cls = LockClass::Untagged;
    };
    struct CtxRec {
        std::thread::id owner;
        int depth = 0;
    };
    friend struct HostCalls;

    void *Alloc(uint32_t modId, uint32_t isStatic, uint32_t size);
    void Free(uint32_t modId, void *p);

    mutable std::mutex m_mu;  // guards the host's state against calls from several threads
    std::condition_variable m_ctxCv;
    std::map<void *, Block> m_live;
    uint64_t m_allocCalls = 0;
    uint64_t m_failAt = 0;
    uintptr_t m_nextGroup = 1;
    std::map<void *, std::unique_ptr<MutexRec>> m_mutexes;
    uint64_t m_lockSerial = 0;
    std::map<uint32_t, CtxRec> m_ctx;
    int64_t m_wallBaseSec = 0;  // time of day at m_wallBaseMs
    uint64_t m_wallBaseMs = 0;
};

// Installs the gtest listener that resets the host before and checks it after each test.
void InstallFakeHostListener();

// Runs a scenario once to count its allocations, then again failing the i-th allocation for every
// i. The scenario returns its result code; every failing run must return non-zero, and cleanup()
// (called after each run) must bring the ledger back to what it held before the sweep.
void AllocFailureSweep(const std::function<uint32_t()> &scenario,
                       const std::function<void()> &cleanup);

}  // namespace zortest

#endif
