/*
 * Acts as the host of the stack under test: a table of C functions forwards to the one FakeHost,
 * which provides memory, timers, locks and a clock and records what passes through. A test
 * listener calls Reset before each test, which registers the table, and afterwards turns the
 * result of EndOfTestFaults (leaks, open locks, collected misuse) into test failures. Time is
 * simulated and moves only through Advance, which also runs the timer handlers. m_mu guards the
 * state the stack's calls change; it must be free whenever the host calls into the stack or blocks
 * on a stack mutex, because the calls that follow take it again.
 */
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zortest {

namespace {
// Written over a block just before it is freed. It differs from the fill of new blocks (0xA5 by
// default), so a dump shows which of the two was read.
constexpr uint8_t kFreedPoison = 0xDD;
// The 7 is Sunday, counting from Monday as 1. SetTimeOfDay doesn't read the weekday; TimeOfDay
// works it out from the date.
constexpr HttpDate kDefaultDate{2026, 12, 27, 12, 0, 0, 7};
constexpr size_t kMaxLeaksListed = 8;

std::string Format(const char *fmt, va_list ap) {
    // vsnprintf uses up the list it is given. The first pass works on a copy so that ap is still
    // intact for the second pass of a long text.
    va_list copy;
    va_copy(copy, ap);
    char buf[1024];
    const int n = vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) return "<bad format>";
    // n excludes the terminator, so 1023 characters still fit the buffer and 1024 take the second
    // pass.
    if (static_cast<size_t>(n) < sizeof buf) return buf;
    std::string out(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(out.data(), out.size(), fmt, ap);
    // Drops the extra byte that was only there for the terminator.
    out.resize(static_cast<size_t>(n));
    return out;
}

bool KnownModule(uint32_t modId) {
    return modId == HTTP_MID_CM || modId == HTTP_MID_CORE || modId == HTTP_MID_CACHE ||
           modId == HTTP_MID_MEM;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end. 1970-01-01 becomes year
    // 1969 with day-of-year 306; that is day 135080 of era 4, and 4 * 146097 + 135080 - 719468 =
    // 0.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down: -1 gives
    // era -1 and year 399 within it.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * month + 2) / 5 is the number of days before a month counted from March: 0 for March,
    // 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Day 1460 is the leap day that ends the
    // fourth year: plain division would give 4, while (1460 - 1) / 365 gives 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March. For day-of-year 306 this is 1532 / 153 = 10, which the lines below
    // turn into day 1 of January, with the year raised by one.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

std::vector<HostExtension *> &Extensions() {
    // Created on first use, so static objects in other source files can register in whatever order
    // they are constructed. The list keeps plain pointers and survives Reset.
    static std::vector<HostExtension *> list;
    return list;
}
}  // namespace

// The C entry points the stack calls; each forwards to the one host.
struct HostCalls {
    static void *MemAlloc(uint32_t mod, uint32_t st, uint32_t size) {
        return FakeHost::Get().Alloc(mod, st, size);
    }
    static void MemFree(uint32_t mod, void *p) { FakeHost::Get().Free(mod, p); }

    static uint32_t MemCmp(const void *a, const void *b, uint32_t len, int32_t *res) {
        FakeHost &f = FakeHost::Get();
        // A scripted failure also reports "equal", so a caller that ignores the return value would
        // take the two blocks for the same.
        if (f.memCmpResult != 0) {
            *res = 0;
            return f.memCmpResult;
        }
        *res = std::memcmp(a, b, len);
        return 0;
    }

    // Handles are multiples of 0x1000 from a counter that only Reset sets back: the first two
    // groups of a test are 0x1000 and 0x2000. A deleted handle isn't given out again within the
    // test, so late use of it is noticed.
    static uint32_t GrpCreate(void **pp, uint32_t owner, uint32_t num, HttpTimeOutHandler h) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        if (f.timerGrpCreateResult != 0) return f.timerGrpCreateResult;
        // Opaque handles that are never dereferenced.
        void *grp = reinterpret_cast<void *>(0x1000u * f.m_nextGroup++);
        f.groups[grp] = TimerGroup{owner, num, h};
        *pp = grp;
        return 0;
    }
    static void GrpDelete(void *grp) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        if (f.groups.erase(grp) == 0) f.errors.push_back("delete of an unknown timer group");
        // The group's running timers go with it; otherwise Advance would still find them due.
        std::erase_if(f.timers, [grp](const Timer &t) { return t.group == grp; });
    }
    static uint32_t TimerStart(void *grp, uint32_t idx, uint32_t len, uint32_t param, uint32_t) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        // Scripted failures come before the checks: nothing is started and no error is noted.
        if (f.timerStartResult != 0) return f.timerStartResult;
        auto it = f.groups.find(grp);
        if (it == f.groups.end()) {
            f.errors.push_back("timer start in an unknown group");
            return 1;
        }
        // Valid indexes run from 0 to timerNum - 1.
        if (idx >= it->second.timerNum) {
            f.errors.push_back("timer start with an index beyond the group");
            return 1;
        }
        // Starting a running timer restarts it.
        std::erase_if(f.timers, [&](const Timer &t) { return t.group == grp && t.index == idx; });
        // The length counts as milliseconds of simulated time: 200 started at nowMs = 500 is due
        // at 700.
        const Timer t{grp, idx, len, param, f.nowMs + len};
        f.timers.push_back(t);
        // timers holds what is running now; timerStarts is the history and keeps entries after
        // they expire or are stopped.
        f.timerStarts.push_back(t);
        return 0;
    }
    static uint32_t TimerStop(void *grp, uint32_t idx) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        if (f.timerStopResult != 0) return f.timerStopResult;
        // Stopping a timer that isn't running succeeds and is not an error.
        std::erase_if(f.timers, [&](const Timer &t) { return t.group == grp && t.index == idx; });
        return 0;
    }
    static uint32_t SysTime(HttpDate *d) {
        FakeHost &f = FakeHost::Get();
        // Read without the host's lock, because TimeOfDay takes it and std::mutex can't be locked
        // twice by one thread.
        if (f.sysTimeResult != 0) return f.sysTimeResult;
        *d = f.TimeOfDay();
        return 0;
    }

    static void CtxLock(uint32_t id) {
        FakeHost &f = FakeHost::Get();
        std::unique_lock<std::mutex> g(f.m_mu);
        const auto me = std::this_thread::get_id();
        // The first use of an id creates its record with depth 0. The context lock is a counter
        // with an owner, not a mutex, so its state can be inspected and reported.
        FakeHost::CtxRec &c = f.m_ctx[id];
        // The holder's second entry is counted instead of waited for, since waiting for itself
        // would never end. Each entry then needs its own leave.
        if (c.depth > 0 && c.owner == me) {
            if (!f.allowCtxReentry)
                f.errors.push_back("context " + std::to_string(id) + " entered again by its holder");
            c.depth++;
        } else {
            // The wait releases m_mu, which lets the holder get through CtxUnlock.
            f.m_ctxCv.wait(g, [&] { return c.depth == 0; });
            c.owner = me;
            c.depth = 1;
        }
        // Noted once the context is obtained, so the lists show the order of getting in and not of
        // asking.
        f.ctxEnter.push_back(id);
        f.ctxEvents.push_back(CtxEvent{true, id});
    }
    static void CtxUnlock(uint32_t id) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        // Recorded before the check, so a leave without an entry also shows up in the lists.
        f.ctxLeave.push_back(id);
        f.ctxEvents.push_back(CtxEvent{false, id});
        auto it = f.m_ctx.find(id);
        if (it == f.m_ctx.end() || it->second.depth == 0 ||
            it->second.owner != std::this_thread::get_id()) {
            f.errors.push_back("leave of context " + std::to_string(id) + " not entered");
            return;
        }
        // One condition variable serves all contexts. Waking a single waiter could pick one that
        // waits for another context and leave the right one asleep.
        if (--it->second.depth == 0) f.m_ctxCv.notify_all();
    }

    static uint32_t MutexCreate(uint32_t type, void **pp) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        if (type != 1) f.errors.push_back("mutex created with a type other than 1");
        if (f.mutexCreateResult != 0) return f.mutexCreateResult;
        // The record's address is the handle. The map owns it through a pointer, so the address
        // stays the same while other mutexes come and go.
        auto rec = std::make_unique<FakeHost::MutexRec>();
        void *h = rec.get();
        f.m_mutexes[h] = std::move(rec);
        *pp = h;
        return 0;
    }
    // Recursive, as the stack expects of host mutexes; another thread blocks.
    static uint32_t MutexLock(uint32_t loc, void *h, uint32_t) {
        FakeHost &f = FakeHost::Get();
        // Kept past the locked block below, because the host's lock must be given up before
        // blocking on the real mutex.
        FakeHost::MutexRec *m = nullptr;
        {
            std::lock_guard<std::mutex> g(f.m_mu);
            CheckLocation(f, loc);
            if (f.mutexLockResult != 0) return f.mutexLockResult;
            auto it = f.m_mutexes.find(h);
            if (it == f.m_mutexes.end()) {
                f.errors.push_back("lock of an unknown mutex");
                return 1;
            }
            m = it->second.get();
        }
        // Both hooks run without the host's lock, so they may use the host or the stack. A lock
        // refused here returns 1 and leaves no event.
        if (f.failLock && f.failLock(h)) return 1;
        if (f.beforeLock) {
            auto hook = f.beforeLock;  // the hook may clear or replace itself
            hook(h);
        }
        // Has to come before m_mu is taken: the present holder needs m_mu in MutexUnlock, so
        // waiting here with it would stop both threads.
        m->real.lock();
        std::lock_guard<std::mutex> g(f.m_mu);
        // Only the first acquisition is checked, as taking a mutex already held can't block.
        // Untagged mutexes have no place in the order.
        if (m->depth == 0 && m->cls != LockClass::Untagged) CheckOrder(f, m);
        // The serial number is set on the outermost lock only; HeldMutexes sorts by it.
        if (m->depth++ == 0) m->acquiredAt = ++f.m_lockSerial;
        m->owner = std::this_thread::get_id();
        f.lockEvents.push_back(LockEvent{true, h, loc, m->depth, m->owner});
        return 0;
    }
    static void MutexUnlock(uint32_t loc, void *h) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        CheckLocation(f, loc);
        auto it = f.m_mutexes.find(h);
        const auto me = std::this_thread::get_id();
        // The owner field isn't cleared on release, so it means something only while depth is
        // above 0.
        if (it == f.m_mutexes.end() || it->second->depth == 0 || it->second->owner != me) {
            f.errors.push_back("unlock of a mutex not held");
            return;
        }
        FakeHost::MutexRec &m = *it->second;
        m.depth--;
        // Events carry the depth after the step: 1 for an outermost lock, 0 for the final unlock.
        f.lockEvents.push_back(LockEvent{false, h, loc, m.depth, me});
        // Released last and still under m_mu. A waiting thread may get the mutex at once, but it
        // then waits for m_mu and so sees the lowered depth.
        m.real.unlock();
    }
    static void MutexDelete(void *h) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        auto it = f.m_mutexes.find(h);
        if (it == f.m_mutexes.end()) {
            f.errors.push_back("delete of an unknown mutex");
            return;
        }
        if (it->second->depth != 0) {
            f.errors.push_back("delete of a mutex still held");
            return;  // destroying a locked mutex is undefined; keep it for Reset()
        }
        f.m_mutexes.erase(it);
    }
    // Called with the host's lock held, before `m` is counted as held.
    static void CheckOrder(FakeHost &f, FakeHost::MutexRec *m) {
        const auto me = std::this_thread::get_id();
        // Checks the new mutex against each tagged one this thread holds, not just the latest, and
        // notes an error per broken pair. A transaction mutex taken under a statistics mutex reads
        // "core transaction taken while holding core statistics".
        for (const auto &kv : f.m_mutexes) {
            const FakeHost::MutexRec &o = *kv.second;
            if (&o == m || o.depth == 0 || o.owner != me || o.cls == LockClass::Untagged) continue;
            if (!LockOrderAllowed(o.cls, m->cls))
                f.errors.push_back(std::string("lock order: ") + LockClassName(m->cls) +
                                   " taken while holding " + LockClassName(o.cls));
        }
    }
    // Lock locations carry no module byte.
    static void CheckLocation(FakeHost &f, uint32_t loc) {
        // 0x00000010 passes, 0x01000010 is reported.
        if ((loc >> 24) != 0) f.errors.push_back("mutex location with a module byte");
    }

    static void Log(uint32_t level, uint32_t loc, const char *fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        // Formatted at once and stored as text, since the argument list ends with the call. No
        // lock is needed until the line is appended.
        std::string text = Format(fmt, ap);
        va_end(ap);
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        f.logs.push_back(LogLine{level, loc, std::move(text)});
    }
    static void Dbg(uint32_t level, uint32_t loc, const char *fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        std::string text = Format(fmt, ap);
        va_end(ap);
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        f.dbg.push_back(LogLine{level, loc, std::move(text)});
    }
    static void Stat(uint32_t group, uint32_t item, uint32_t one, uint32_t amount, uint32_t rsv) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        f.stats.push_back(StatCall{group, item, one, amount, rsv});
    }
    static void Trace(uint32_t kind, uint32_t ctx, uint32_t len, const uint8_t *data,
                      void *record) {
        FakeHost &f = FakeHost::Get();
        std::lock_guard<std::mutex> g(f.m_mu);
        // The record pointer is kept as an opaque value. Its bytes are copied only when a test has
        // set traceRecordBytes, which must not exceed the size of what the stack passes.
        TraceCall t{kind, ctx, len, {}, record, {}};
        if (data != nullptr) t.data.assign(data, data + len);
        if (record != nullptr && f.traceRecordBytes != 0) {
            const auto *r = static_cast<const uint8_t *>(record);
            t.recordBytes.assign(r, r + f.traceRecordBytes);
        }
        f.traces.push_back(std::move(t));
    }
};

FakeHost &FakeHost::Get() {
    static FakeHost host;
    return host;
}

HttpLogCallBackFunc FakeHost::LogFn() { return HostCalls::Log; }
HttpDbgCallBackFunc FakeHost::DbgFn() { return HostCalls::Dbg; }
HttpStatCallbackFunc FakeHost::StatFn() { return HostCalls::Stat; }
HttpTraceSendFunc FakeHost::TraceFn() { return HostCalls::Trace; }

void FakeHost::AddExtension(HostExtension *ext) { Extensions().push_back(ext); }

void FakeHost::FillParam(HttpSspFuncParam *p, LockMode lockMode) const {
    // Runs first, so the lock entries of the modes not chosen keep the values the stack's own
    // initialiser gives them.
    HttpApiSspInitFuncParam(p);
    p->pfnMemAlloc = HostCalls::MemAlloc;
    p->pfnMemFree = HostCalls::MemFree;
    p->pfnMemCmp = HostCalls::MemCmp;
    p->pfnTimerGrpCreate = HostCalls::GrpCreate;
    p->pfnTimerGrpDelete = HostCalls::GrpDelete;
    p->pfnTimerStart = HostCalls::TimerStart;
    p->pfnTimerStop = HostCalls::TimerStop;
    p->pfnGetSysTime = HostCalls::SysTime;
    if (lockMode == LockMode::Hooks) {
        p->pfnCtxLock = HostCalls::CtxLock;
        p->pfnCtxUnlock = HostCalls::CtxUnlock;
    } else if (lockMode == LockMode::Mutexes) {
        p->pfnMutexCreate = HostCalls::MutexCreate;
        p->pfnMutexLock = HostCalls::MutexLock;
        p->pfnMutexUnlock = HostCalls::MutexUnlock;
        p->pfnMutexDelete = HostCalls::MutexDelete;
    }
}

void FakeHost::RegisterLogCallback() const { HttpApiRegLogCallBackFunc(HostCalls::Log); }
void FakeHost::RegisterDbgCallback() const { HttpApiRegDbgCallBackFunc(HostCalls::Dbg); }
void FakeHost::RegisterStatCallback() const { HttpApiRegStatCallbackFunc(HostCalls::Stat); }
void FakeHost::RegisterTraceCallback() const { HttpApiRegTraceSendFunc(HostCalls::Trace); }

void FakeHost::RegisterCallbacks() const {
    // The debug print last: the Entry prints of the others go nowhere.
    RegisterLogCallback();
    RegisterStatCallback();
    RegisterTraceCallback();
    RegisterDbgCallback();
}

void FakeHost::Reset(LockMode lockMode) {
    {
        std::lock_guard<std::mutex> g(m_mu);
        // Frees what the last test left behind directly, without Free's checks; such blocks were
        // already reported at the end of that test.
        for (auto &kv : m_live) std::free(kv.first);
        m_live.clear();
        const auto me = std::this_thread::get_id();
        for (auto &kv : m_mutexes) {
            MutexRec &m = *kv.second;
            if (m.depth == 0) continue;
            // A locked std mutex must not be destroyed, so it is unlocked as often as this thread
            // had locked it.
            if (m.owner == me) {
                while (m.depth-- > 0) m.real.unlock();
            } else {
                (void)kv.second.release();  // held by another thread: never destroy it locked
            }
        }
        m_mutexes.clear();
        m_ctx.clear();
        errors.clear();
        logs.clear();
        dbg.clear();
        stats.clear();
        traces.clear();
        groups.clear();
        timers.clear();
        timerStarts.clear();
        lockEvents.clear();
        ctxEnter.clear();
        ctxLeave.clear();
        ctxEvents.clear();
        m_allocCalls = 0;
        m_failAt = 0;
        m_lockSerial = 0;
        m_nextGroup = 1;
        nowMs = 0;
        poisonByte = 0xA5;
        traceRecordBytes = 0;
        allowCtxReentry = false;
        beforeLock = nullptr;
        failLock = nullptr;
        memCmpResult = sysTimeResult = timerGrpCreateResult = timerStartResult = 0;
        timerStopResult = mutexCreateResult = mutexLockResult = 0;
        mode = lockMode;
    }
    // Placed after nowMs was set to 0, because the date is tied to the current nowMs, and outside
    // the block above, because it takes m_mu itself.
    SetTimeOfDay(kDefaultDate);
    HttpSspFuncParam p;
    FillParam(&p, lockMode);
    if (HttpApiRegSspFunc(&p) != 0) errors.push_back("registration failed");
    RegisterCallbacks();
    {
        // The registration's Entry print went to the debug print of the test before.
        std::lock_guard<std::mutex> g(m_mu);
        logs.clear();
        dbg.clear();
    }
    // Last, and without the host's lock: an extension may call into the stack, which needs the new
    // table and comes back to the host.
    for (HostExtension *ext : Extensions()) ext->Reset();
}

// ---- allocator ----

void *FakeHost::Alloc(uint32_t modId, uint32_t isStatic, uint32_t size) {
    std::lock_guard<std::mutex> g(m_mu);
    // Every call counts, also one that is made to fail; FailAllocAt and the sweep below rely on
    // this numbering.
    const uint64_t serial = ++m_allocCalls;
    // Misuse is noted but the request is still served, so the test runs on and reports it at its
    // end.
    if (!KnownModule(modId)) errors.push_back("allocation under unknown module id " +
                                              std::to_string(modId));
    if (isStatic > 1) errors.push_back("allocation with a static flag other than 0 and 1");
    if (size == 0) errors.push_back("allocation of 0 bytes reached the host");
    // Just this one call fails; later ones succeed again.
    if (m_failAt != 0 && serial == m_failAt) return nullptr;
    // A request for 0 bytes still gets a block of its own, recorded with size 0.
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    std::memset(p, poisonByte, size);  // the host gives no zero-fill
    m_live[p] = Block{modId, isStatic, size, serial};
    return p;
}

void FakeHost::Free(uint32_t modId, void *p) {
    std::lock_guard<std::mutex> g(m_mu);
    auto it = m_live.find(p);
    // An unknown pointer is reported and not passed to std::free, so a double free ends in a
    // message instead of a damaged heap.
    if (it == m_live.end()) {
        errors.push_back(p == nullptr ? "free of NULL reached the host"
                                      : "free of a pointer not allocated (or freed twice)");
        return;
    }
    // A wrong module id is only noted; the block is freed all the same and won't show up as a leak
    // too.
    if (it->second.modId != modId)
        errors.push_back("block of module " + std::to_string(it->second.modId) +
                         " freed under module " + std::to_string(modId));
    std::memset(p, kFreedPoison, it->second.size);
    std::free(p);
    m_live.erase(it);
}

size_t FakeHost::LiveCount() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_live.size();
}

size_t FakeHost::LiveCount(uint32_t modId) const {
    std::lock_guard<std::mutex> g(m_mu);
    return static_cast<size_t>(std::count_if(
        m_live.begin(), m_live.end(), [&](const auto &kv) { return kv.second.modId == modId; }));
}

size_t FakeHost::LiveCount(uint32_t modId, uint32_t isStatic) const {
    std::lock_guard<std::mutex> g(m_mu);
    return static_cast<size_t>(std::count_if(m_live.begin(), m_live.end(), [&](const auto &kv) {
        return kv.second.modId == modId && kv.second.isStatic == isStatic;
    }));
}

uint64_t FakeHost::LiveBytes(uint32_t modId) const {
    std::lock_guard<std::mutex> g(m_mu);
    uint64_t n = 0;
    for (const auto &kv : m_live)
        if (kv.second.modId == modId) n += kv.second.size;
    return n;
}

uint64_t FakeHost::AllocCalls() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_allocCalls;
}

void FakeHost::FailAllocAt(uint64_t n) {
    std::lock_guard<std::mutex> g(m_mu);
    // Turns the relative n into an absolute call number: after 40 calls, n = 3 makes call 43 fail.
    m_failAt = n == 0 ? 0 : m_allocCalls + n;
}

// ---- captures ----

bool FakeHost::LogContains(const std::string &needle) const { return LogCount(needle) != 0; }

size_t FakeHost::LogCount(const std::string &needle) const {
    // Counts lines that contain the text, not occurrences. The list is read without the lock, so
    // threads that log should be done by then.
    return static_cast<size_t>(std::count_if(logs.begin(), logs.end(), [&](const LogLine &l) {
        return l.text.find(needle) != std::string::npos;
    }));
}

bool FakeHost::DbgContains(const std::string &needle) const {
    return std::any_of(dbg.begin(), dbg.end(),
                       [&](const LogLine &l) { return l.text.find(needle) != std::string::npos; });
}

uint64_t FakeHost::StatTotal(uint32_t group, uint32_t item) const {
    // Adds the amounts, not the calls: two calls with 3 and 2 give 5.
    uint64_t n = 0;
    for (const StatCall &s : stats)
        if (s.group == group && s.item == item) n += s.amount;
    return n;
}

// ---- clock and timers ----

void FakeHost::Advance(uint64_t ms) {
    // Fixed on entry. Timers that a handler starts are run in the same call if they fall due by
    // then: with a 100 ms timer that restarts itself, Advance(250) fires at 100 and 200, leaves
    // the one due at 300, and ends at 250.
    uint64_t target;
    {
        std::lock_guard<std::mutex> g(m_mu);
        target = nowMs + ms;
    }
    for (;;) {
        Timer t{};
        HttpTimeOutHandler handler = nullptr;
        {
            std::lock_guard<std::mutex> g(m_mu);
            // Earliest due first; among equal due times the one started first.
            auto next = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->dueMs <= target && (next == timers.end() || it->dueMs < next->dueMs))
                    next = it;
            if (next == timers.end()) break;
            // Copied and removed before the handler runs, because the handler may start or stop
            // timers and so change the list.
            t = *next;
            timers.erase(next);
            // The clock stands at the due time during the handler, so a timer started there counts
            // from that moment and not from the target.
            nowMs = t.dueMs;
            auto grp = groups.find(t.group);
            if (grp != groups.end()) handler = grp->second.handler;
        }
        // Called without the host's lock: the handler enters the stack.
        if (handler != nullptr) handler(t.index, t.param);
    }
    std::lock_guard<std::mutex> g(m_mu);
    // Covers the rest of the interval after the last timer, or all of it when none was due.
    nowMs = target;
}

const Timer *FakeHost::RunningTimer(void *group, uint32_t index) const {
    // The result points into the list, so it is valid only until a timer is next started, stopped
    // or fired.
    for (const Timer &t : timers)
        if (t.group == group && t.index == index) return &t;
    return nullptr;
}

void FakeHost::SetTimeOfDay(const HttpDate &d) {
    std::lock_guard<std::mutex> g(m_mu);
    m_wallBaseSec = DaysFromCivil(d.usYear, d.ucMonth, d.ucDay) * 86400 + d.ucHour * 3600 +
                    d.ucMinute * 60 + d.ucSecond;
    // Pairs the date with the simulated clock. TimeOfDay adds what has passed since, so Advance
    // moves the date as well.
    m_wallBaseMs = nowMs;
}

HttpDate FakeHost::TimeOfDay() const {
    std::lock_guard<std::mutex> g(m_mu);
    // Only whole seconds count: 1999 ms after the base is one second later.
    const int64_t sec = m_wallBaseSec + static_cast<int64_t>((nowMs - m_wallBaseMs) / 1000);
    // Rounds down for times before 1970: -1 second gives day -1 and 86399 seconds within it, that
    // is 23:59:59 on 1969-12-31.
    const int64_t days = (sec >= 0 ? sec : sec - 86399) / 86400;
    const int64_t inDay = sec - days * 86400;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    HttpDate out{};
    out.usYear = static_cast<uint16_t>(y);
    out.ucMonth = static_cast<uint8_t>(m);
    out.ucDay = static_cast<uint8_t>(d);
    out.ucHour = static_cast<uint8_t>(inDay / 3600);
    out.ucMinute = static_cast<uint8_t>(inDay / 60 % 60);
    out.ucSecond = static_cast<uint8_t>(inDay % 60);
    // 1970-01-01 was a Thursday (4 when Monday is 1).
    out.ucWeekDay = static_cast<uint8_t>(((days % 7) + 7 + 3) % 7 + 1);
    return out;
}

// ---- locks ----

size_t FakeHost::MutexCount() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_mutexes.size();
}

int FakeHost::MutexDepth(void *mutex) const {
    std::lock_guard<std::mutex> g(m_mu);
    auto it = m_mutexes.find(mutex);
    // The depth is reported whichever thread holds the mutex; an unknown handle gives 0.
    return it == m_mutexes.end() ? 0 : it->second->depth;
}

std::vector<void *> FakeHost::HeldMutexes() const {
    std::lock_guard<std::mutex> g(m_mu);
    std::vector<std::pair<uint64_t, void *>> held;
    for (const auto &kv : m_mutexes)
        if (kv.second->depth > 0 && kv.second->owner == std::this_thread::get_id())
            held.emplace_back(kv.second->acquiredAt, kv.first);
    // Sorts by the serial number of the outermost lock, so the mutex taken first comes first.
    std::sort(held.begin(), held.end());
    std::vector<void *> out;
    for (const auto &h : held) out.push_back(h.second);
    return out;
}

std::vector<void *> FakeHost::LockSequence() const {
    std::lock_guard<std::mutex> g(m_mu);
    std::vector<void *> out;
    // Depth 1 marks an outermost lock; repeated locking by the holder is left out.
    for (const LockEvent &e : lockEvents)
        if (e.lock && e.depth == 1) out.push_back(e.mutex);
    return out;
}

const char *LockClassName(LockClass c) {
    switch (c) {
    case LockClass::Untagged: return "untagged";
    case LockClass::CoreTxn: return "core transaction";
    case LockClass::CoreCtx: return "core context";
    case LockClass::CoreStat: return "core statistics";
    case LockClass::CacheEntry: return "cache entry";
    case LockClass::CacheMutex: return "cache";
    case LockClass::CmLink: return "CM link";
    case LockClass::CmCtx: return "CM context";
    case LockClass::CmDelimit: return "CM delimit";
    case LockClass::CmStat: return "CM statistics";
    }
    // Reached only by a value outside the enum. Without a default label the compiler can warn when
    // a new class has no name here.
    return "?";
}

bool LockOrderAllowed(LockClass held, LockClass next) {
    using L = LockClass;
    struct Pair {
        L held, next;
    };
    // Core: transaction before context or statistics; cache: entry before the cache mutex, both
    // reachable from a transaction. CM: link before context, delimit or statistics, and delimit
    // inside the context. Core and CM never hold each other's locks: down-calls and up-calls run
    // with the caller's block mutex released.
    static constexpr Pair kAllowed[] = {
        {L::CoreTxn, L::CoreCtx},     {L::CoreTxn, L::CoreStat},    {L::CoreTxn, L::CacheEntry},
        {L::CoreTxn, L::CacheMutex},  {L::CacheEntry, L::CacheMutex},
        {L::CmLink, L::CmCtx},        {L::CmLink, L::CmDelimit},    {L::CmLink, L::CmStat},
        {L::CmCtx, L::CmDelimit},
    };
    // Whatever isn't listed is refused, including two mutexes of one class. Pairs aren't chained
    // either: a new class needs an entry for each class it may be taken under.
    for (const Pair &p : kAllowed)
        if (p.held == held && p.next == next) return true;
    return false;
}

void FakeHost::TagMutex(void *mutex, LockClass c) {
    std::lock_guard<std::mutex> g(m_mu);
    auto it = m_mutexes.find(mutex);
    if (it == m_mutexes.end()) {
        errors.push_back("tag of an unknown mutex");
        return;
    }
    // Counts from the next lock on, so tag before the part whose order is to be checked. The tag
    // goes away with the mutex.
    it->second->cls = c;
}

LockClass FakeHost::MutexClass(void *mutex) const {
    std::lock_guard<std::mutex> g(m_mu);
    auto it = m_mutexes.find(mutex);
    return it == m_mutexes.end() ? LockClass::Untagged : it->second->cls;
}

size_t FakeHost::HeldOfClass(LockClass c) const {
    std::lock_guard<std::mutex> g(m_mu);
    size_t n = 0;
    // Counts mutexes of the calling thread, each once however deeply it is locked.
    for (const auto &kv : m_mutexes)
        if (kv.second->cls == c && kv.second->depth > 0 &&
            kv.second->owner == std::this_thread::get_id())
            ++n;
    return n;
}

int FakeHost::CtxDepth(uint32_t ctxId) const {
    std::lock_guard<std::mutex> g(m_mu);
    auto it = m_ctx.find(ctxId);
    return it == m_ctx.end() ? 0 : it->second.depth;
}

// ---- end of test ----

std::vector<std::string> FakeHost::EndOfTestFaults() {
    std::vector<std::string> out;
    // Before the lock is taken, because an extension's check may use host methods that take it.
    for (HostExtension *ext : Extensions()) ext->Check(out);
    std::lock_guard<std::mutex> g(m_mu);
    // Ends a failure that was requested but not reached, so it can't hit an allocation made after
    // the test.
    m_failAt = 0;
    if (!m_live.empty()) {
        std::string s = std::to_string(m_live.size()) + " block(s) left allocated:";
        size_t listed = 0;
        for (const auto &kv : m_live) {
            // Eight blocks are described; the ninth adds the dots and ends the list.
            if (listed++ == kMaxLeaksListed) {
                s += " ...";
                break;
            }
            s += " [module " + std::to_string(kv.second.modId) + " static " +
                 std::to_string(kv.second.isStatic) + " size " + std::to_string(kv.second.size) +
                 " allocation #" + std::to_string(kv.second.serial) + "]";
        }
        out.push_back(s);
    }
    if (!m_mutexes.empty())
        out.push_back(std::to_string(m_mutexes.size()) + " mutex(es) left undeleted");
    // A mutex still locked gives this message on top of being counted as undeleted.
    for (const auto &kv : m_mutexes)
        if (kv.second->depth != 0) out.push_back("a mutex is left locked");
    if (!groups.empty())
        out.push_back(std::to_string(groups.size()) + " timer group(s) left undeleted");
    for (const auto &kv : m_ctx)
        if (kv.second.depth != 0)
            out.push_back("context " + std::to_string(kv.first) + " left entered");
    for (const std::string &e : errors) out.push_back(e);
    return out;
}

namespace {
// The test framework reports the start before it builds the fixture and the end after destroying
// it, so a fixture can set up the stack in SetUp and has to release everything by TearDown.
class HostListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { FakeHost::Get().Reset(); }
    void OnTestEnd(const ::testing::TestInfo &) override {
        for (const std::string &fault : FakeHost::Get().EndOfTestFaults())
            ADD_FAILURE() << "fake host: " << fault;
    }
};
}  // namespace

// Call once before the tests run. The framework owns and deletes the listener; a second call would
// reset and check twice.
void InstallFakeHostListener() {
    // Appended after the result printer: its OnTestEnd runs first, so faults show in the test.
    ::testing::UnitTest::GetInstance()->listeners().Append(new HostListener);
}

void AllocFailureSweep(const std::function<uint32_t()> &scenario,
                       const std::function<void()> &cleanup) {
    // Runs the scenario once to count its allocations, then once per allocation with that one
    // failing: three allocations make four runs. cleanup has to bring the block count back after
    // success and after failure alike.
    FakeHost &f = FakeHost::Get();
    // Blocks that exist beforehand are allowed; only growth beyond them is a leak.
    const size_t baseline = f.LiveCount();
    const uint64_t before = f.AllocCalls();
    ASSERT_EQ(scenario(), 0u) << "the scenario must succeed without injected failures";
    const uint64_t count = f.AllocCalls() - before;
    cleanup();
    ASSERT_EQ(f.LiveCount(), baseline) << "the successful run leaks";
    // With no allocation the loop would not run and the sweep would pass without testing anything.
    ASSERT_GT(count, 0u) << "the scenario allocates nothing";
    for (uint64_t i = 1; i <= count; ++i) {
        SCOPED_TRACE("failing allocation " + std::to_string(i) + " of " + std::to_string(count));
        f.FailAllocAt(i);
        const uint64_t start = f.AllocCalls();
        const uint32_t ret = scenario();
        // The failing call is counted too, so at least i calls mean it was reached. A run that
        // takes another path may stop earlier.
        const bool reached = f.AllocCalls() - start >= i;
        // Switched off before cleanup, so a failure that was not reached can't strike there.
        f.FailAllocAt(0);
        EXPECT_TRUE(reached) << "the scenario stopped allocating before the failing allocation";
        EXPECT_NE(ret, 0u) << "the failure went unnoticed";
        cleanup();
        EXPECT_EQ(f.LiveCount(), baseline) << "leak after the failure";
    }
}

}  // namespace zortest
