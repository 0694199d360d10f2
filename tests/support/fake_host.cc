#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zortest {

namespace {
std::string Format(const char *fmt, va_list ap) {
    char buf[2048];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}
}  // namespace

struct HostCalls {
    static void *MemAlloc(uint32_t mod, uint32_t st, uint32_t size) {
        return FakeHost::Get().Alloc(mod, st, size);
    }
    static void MemFree(uint32_t mod, void *p) { FakeHost::Get().Free(mod, p); }
    static uint32_t MemCmp(const void *a, const void *b, uint32_t len, int32_t *res) {
        *res = std::memcmp(a, b, len);
        return 0;
    }
    static uint32_t GrpCreate(void **pp, uint32_t owner, uint32_t num, HttpTimeOutHandler h) {
        FakeHost &f = FakeHost::Get();
        void *g = reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000 * f.m_nextGroup++));
        f.groups[g] = TimerGroup{owner, num, h};
        *pp = g;
        return 0;
    }
    static void GrpDelete(void *g) {
        FakeHost &f = FakeHost::Get();
        f.groups.erase(g);
        std::erase_if(f.timers, [g](const Timer &t) { return t.group == g; });
    }
    static uint32_t TimerStart(void *g, uint32_t idx, uint32_t len, uint32_t param, uint32_t) {
        FakeHost &f = FakeHost::Get();
        if (f.timerStartResult != 0) return f.timerStartResult;
        std::erase_if(f.timers, [&](const Timer &t) { return t.group == g && t.index == idx; });
        f.timers.push_back(Timer{g, idx, len, param, f.nowMs + len});
        return 0;
    }
    static uint32_t TimerStop(void *g, uint32_t idx) {
        FakeHost &f = FakeHost::Get();
        if (f.timerStopResult != 0) return f.timerStopResult;
        std::erase_if(f.timers, [&](const Timer &t) { return t.group == g && t.index == idx; });
        return 0;
    }
    static uint32_t SysTime(HttpDate *d) {
        FakeHost &f = FakeHost::Get();
        if (f.sysTimeResult != 0) return f.sysTimeResult;
        *d = f.now;
        return 0;
    }
    static void CtxLock(uint32_t id) { FakeHost::Get().ctxEnter.push_back(id); }
    static void CtxUnlock(uint32_t id) { FakeHost::Get().ctxLeave.push_back(id); }
    static uint32_t MutexCreate(uint32_t, void **pp) {
        auto *m = static_cast<MutexRec *>(std::malloc(sizeof(MutexRec)));
        new (m) MutexRec();
        FakeHost::Get().mutexes[m] = MutexRec{};
        *pp = m;
        return 0;
    }
    // Recursive, like the host mutexes the stack expects.
    static uint32_t MutexLock(uint32_t, void *h, uint32_t) {
        FakeHost &f = FakeHost::Get();
        if (f.mutexLockResult != 0) return f.mutexLockResult;
        auto it = f.mutexes.find(h);
        if (it == f.mutexes.end()) {
            f.errors.push_back("lock of unknown mutex");
            return 1;
        }
        it->second.depth++;
        it->second.owner = 1;
        it->second.locks++;
        f.lockOrder.push_back(h);
        return 0;
    }
    static void MutexUnlock(uint32_t, void *h) {
        FakeHost &f = FakeHost::Get();
        auto it = f.mutexes.find(h);
        if (it == f.mutexes.end() || it->second.depth == 0) {
            f.errors.push_back("unlock of a mutex not held");
            return;
        }
        if (--it->second.depth == 0) it->second.owner = 0;
    }
    static void MutexDelete(void *h) {
        FakeHost &f = FakeHost::Get();
        if (f.mutexes.erase(h) == 0) f.errors.push_back("delete of unknown mutex");
        std::free(h);
    }
    static void Log(uint32_t level, uint32_t loc, const char *fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        FakeHost::Get().logs.push_back(LogLine{level, loc, Format(fmt, ap)});
        va_end(ap);
    }
    static void Dbg(uint32_t level, uint32_t loc, const char *fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        FakeHost::Get().dbg.push_back(LogLine{level, loc, Format(fmt, ap)});
        va_end(ap);
    }
};

FakeHost &FakeHost::Get() {
    static FakeHost host;
    return host;
}

void FakeHost::FillParam(HttpSspFuncParam *p, LockMode lockMode) const {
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

void FakeHost::Reset(LockMode lockMode) {
    for (auto &kv : m_live) std::free(kv.first);
    m_live.clear();
    for (auto &kv : mutexes) std::free(kv.first);
    mutexes.clear();
    errors.clear();
    logs.clear();
    dbg.clear();
    groups.clear();
    timers.clear();
    lockOrder.clear();
    ctxEnter.clear();
    ctxLeave.clear();
    m_allocCalls = 0;
    m_failAt = 0;
    nowMs = 0;
    sysTimeResult = timerStartResult = timerStopResult = mutexLockResult = 0;
    now = HttpDate{2026, 12, 27, 12, 0, 0, 7};
    mode = lockMode;
    HttpSspFuncParam p;
    FillParam(&p, lockMode);
    uint32_t ret = HttpApiRegSspFunc(&p);
    if (ret != 0) errors.push_back("registration failed");
    HttpApiRegLogCallBackFunc(HostCalls::Log);
    HttpApiRegDbgCallBackFunc(HostCalls::Dbg);
}

size_t FakeHost::LiveCount(uint32_t modId) const {
    size_t n = 0;
    for (auto &kv : m_live) n += kv.second.modId == modId;
    return n;
}

void *FakeHost::Alloc(uint32_t modId, uint32_t isStatic, uint32_t size) {
    ++m_allocCalls;
    if (m_failAt != 0 && m_allocCalls == m_failAt) return nullptr;
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    std::memset(p, 0xA5, size);  // poisoned: the host gives no zero-fill
    m_live[p] = Block{modId, isStatic, size};
    return p;
}

void FakeHost::Free(uint32_t modId, void *p) {
    auto it = m_live.find(p);
    if (it == m_live.end()) {
        errors.push_back("free of a pointer not allocated (or freed twice)");
        return;
    }
    if (it->second.modId != modId) errors.push_back("free under the wrong module id");
    std::free(p);
    m_live.erase(it);
}

bool FakeHost::LogContains(const std::string &needle) const {
    for (auto &l : logs)
        if (l.text.find(needle) != std::string::npos) return true;
    return false;
}

bool FakeHost::DbgContains(const std::string &needle) const {
    for (auto &l : dbg)
        if (l.text.find(needle) != std::string::npos) return true;
    return false;
}

void FakeHost::Advance(uint64_t ms) {
    const uint64_t target = nowMs + ms;
    for (;;) {
        auto next = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->dueMs <= target && (next == timers.end() || it->dueMs < next->dueMs)) next = it;
        if (next == timers.end()) break;
        Timer t = *next;
        timers.erase(next);
        nowMs = t.dueMs;
        auto g = groups.find(t.group);
        if (g != groups.end() && g->second.handler != nullptr) g->second.handler(t.index, t.param);
    }
    nowMs = target;
}

namespace {
class LedgerListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { FakeHost::Get().Reset(); }
    void OnTestEnd(const ::testing::TestInfo &) override {
        FakeHost &f = FakeHost::Get();
        FakeHost::Get().FailAllocAt(0);
        EXPECT_EQ(f.LiveCount(), 0u) << "blocks left allocated at the end of the test";
        for (auto &e : f.errors) ADD_FAILURE() << "fake host: " << e;
    }
};
}  // namespace

void InstallFakeHostListener() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LedgerListener);
}

void AllocFailureSweep(const std::function<uint32_t()> &scenario,
                       const std::function<void()> &cleanup) {
    FakeHost &f = FakeHost::Get();
    const uint64_t before = f.AllocCalls();
    ASSERT_EQ(scenario(), 0u) << "the scenario must succeed without injected failures";
    const uint64_t count = f.AllocCalls() - before;
    cleanup();
    ASSERT_EQ(f.LiveCount(), 0u) << "the successful run leaks";
    for (uint64_t i = 1; i <= count; ++i) {
        f.FailAllocAt(i);
        uint32_t ret = scenario();
        f.FailAllocAt(0);
        EXPECT_NE(ret, 0u) << "allocation " << i << " of " << count << " failed unnoticed";
        cleanup();
        EXPECT_EQ(f.LiveCount(), 0u) << "leak after failing allocation " << i;
    }
}

}  // namespace zortest
