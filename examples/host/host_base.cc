// The loop thread, the cross-thread queue, the service table and the timer groups.
#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <queue>
#include <vector>

#include "host.h"
#include "zorhttp/service.h"

namespace zorhost {

int g_logLevel = 1;

namespace {

uv_loop_t g_loop;
pthread_t g_loopThread;
bool g_inited = false;
uv_async_t g_wake;      // the queue below has work, or Stop was asked
uv_check_t g_check;     // deferred work after each round of I/O callbacks
uv_idle_t g_idle;       // keeps the poll from blocking while deferred work waits
uv_timer_t g_timer;     // the one libuv timer behind every timer group

std::mutex g_queueMu;
std::vector<std::function<void()>> g_queue;
bool g_stopAsked = false;

std::vector<std::function<void()>> g_deferred;  // loop thread only
bool g_idleOn = false;

void RunDeferred() {
    // Work deferred by the work itself runs in the same round, in order.
    for (size_t i = 0; i < g_deferred.size(); ++i) {
        std::function<void()> fn = std::move(g_deferred[i]);
        fn();
    }
    g_deferred.clear();
    if (g_idleOn) {
        uv_idle_stop(&g_idle);
        g_idleOn = false;
    }
}

void OnWake(uv_async_t *) {
    std::vector<std::function<void()>> work;
    bool stop;
    {
        std::lock_guard<std::mutex> g(g_queueMu);
        work.swap(g_queue);
        stop = g_stopAsked;
    }
    for (auto &fn : work) fn();
    RunDeferred();
    if (stop) uv_stop(&g_loop);
}

void OnCheck(uv_check_t *) { RunDeferred(); }
void OnIdle(uv_idle_t *) { RunDeferred(); }

// ---- Timer groups: slots per group, one heap of deadlines, one libuv timer ----
struct TimerGroup;
struct Slot {
    uint64_t due = 0;
    uint32_t param = 0;
    uint32_t gen = 0;
    bool armed = false;
};
struct TimerGroup {
    uint32_t owner;
    uint32_t num;
    HttpTimeOutHandler handler;
    std::vector<Slot> slots;
};
struct HeapEntry {
    uint64_t due;
    TimerGroup *grp;
    uint32_t index;
    uint32_t gen;
    bool operator>(const HeapEntry &o) const { return due > o.due; }
};
std::mutex g_timerMu;
std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>> g_heap;
uint64_t g_armedDue = UINT64_MAX;  // when the libuv timer fires next (loop thread)
size_t g_armedCount = 0;           // running timers; the heap also holds stopped ones

// Stopped and restarted timers leave their entries behind until they come to the top; when
// they outnumber the running ones the heap is built again from the running ones (g_timerMu).
void CompactHeap() {
    if (g_heap.size() < 4096 || g_heap.size() < 4 * g_armedCount) return;
    std::vector<HeapEntry> keep;
    keep.reserve(g_armedCount);
    while (!g_heap.empty()) {
        const HeapEntry &e = g_heap.top();
        const Slot &s = e.grp->slots[e.index];
        if (s.armed && s.gen == e.gen) keep.push_back(e);
        g_heap.pop();
    }
    g_heap = decltype(g_heap)(std::greater<HeapEntry>(), std::move(keep));
}

void ArmTimer();

void OnTimer(uv_timer_t *) {
    g_armedDue = UINT64_MAX;
    for (;;) {
        HttpTimeOutHandler h = nullptr;
        uint32_t idx = 0, param = 0;
        {
            std::lock_guard<std::mutex> g(g_timerMu);
            const uint64_t now = NowMs();
            while (!g_heap.empty() && g_heap.top().due <= now) {
                const HeapEntry e = g_heap.top();
                g_heap.pop();
                Slot &s = e.grp->slots[e.index];
                if (!s.armed || s.gen != e.gen) continue;  // stopped or restarted since
                s.armed = false;
                g_armedCount--;
                h = e.grp->handler;
                idx = e.index;
                param = s.param;
                break;
            }
        }
        if (h == nullptr) break;
        h(idx, param);  // may start and stop timers
    }
    ArmTimer();
}

// Loop thread only.
void ArmTimer() {
    uint64_t due;
    {
        std::lock_guard<std::mutex> g(g_timerMu);
        // Entries of stopped timers are dropped lazily; skip them here so they wake nobody.
        while (!g_heap.empty()) {
            const HeapEntry &e = g_heap.top();
            const Slot &s = e.grp->slots[e.index];
            if (s.armed && s.gen == e.gen) break;
            g_heap.pop();
        }
        due = g_heap.empty() ? UINT64_MAX : g_heap.top().due;
    }
    if (due == g_armedDue) return;
    g_armedDue = due;
    if (due == UINT64_MAX) {
        uv_timer_stop(&g_timer);
        return;
    }
    const uint64_t now = NowMs();
    uv_update_time(&g_loop);
    uv_timer_start(&g_timer, OnTimer, due > now ? due - now : 0, 0);
}

uint32_t TimerGrpCreate(void **ppvGrp, uint32_t owner, uint32_t num, HttpTimeOutHandler h) {
    if (ppvGrp == nullptr || h == nullptr) return 1;
    auto *g = new (std::nothrow) TimerGroup{owner, num, h, {}};
    if (g == nullptr) return 1;
    g->slots.resize(num);
    *ppvGrp = g;
    return 0;
}

void TimerGrpDelete(void *pv) {
    auto *grp = static_cast<TimerGroup *>(pv);
    if (grp == nullptr) return;
    std::lock_guard<std::mutex> g(g_timerMu);
    std::vector<HeapEntry> keep;
    while (!g_heap.empty()) {
        if (g_heap.top().grp != grp) keep.push_back(g_heap.top());
        g_heap.pop();
    }
    for (const HeapEntry &e : keep) g_heap.push(e);
    for (const Slot &s : grp->slots)
        if (s.armed) g_armedCount--;
    delete grp;
}

uint32_t TimerStart(void *pv, uint32_t idx, uint32_t len, uint32_t param, uint32_t) {
    auto *grp = static_cast<TimerGroup *>(pv);
    if (grp == nullptr || idx >= grp->num) return 1;
    uint64_t due;
    {
        std::lock_guard<std::mutex> g(g_timerMu);
        Slot &s = grp->slots[idx];
        if (!s.armed) g_armedCount++;
        s.gen++;
        s.armed = true;
        s.param = param;
        s.due = NowMs() + len;
        due = s.due;
        g_heap.push(HeapEntry{s.due, grp, idx, s.gen});
        CompactHeap();
    }
    if (OnLoopThread()) {
        if (due < g_armedDue) Defer([] { ArmTimer(); });
    } else {
        Post([] { ArmTimer(); });
    }
    return 0;
}

uint32_t TimerStop(void *pv, uint32_t idx) {
    auto *grp = static_cast<TimerGroup *>(pv);
    if (grp == nullptr || idx >= grp->num) return 1;
    std::lock_guard<std::mutex> g(g_timerMu);
    Slot &s = grp->slots[idx];
    if (s.armed) g_armedCount--;
    s.armed = false;
    s.gen++;
    return 0;
}

// ---- Memory, compare, time of day, mutexes, log ----
// Fault injection (ZOR_FAIL_ALLOC=N): every allocation the stack asks for from the
// registration of the table on is counted, and the N-th is refused once; 0 only counts. The
// counts go to the log so a sweep can learn how many allocations a run makes.
bool g_allocHook = false;
uint32_t g_allocFailAt = 0;
std::atomic<uint32_t> g_allocCount{0};

void *MemAlloc(uint32_t, uint32_t, uint32_t size) {
    if (g_allocHook) {
        const uint32_t n = g_allocCount.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n == g_allocFailAt) {
            Log(0, "refused stack allocation %u (%u bytes)", n, size);
            return nullptr;
        }
    }
    return malloc(size != 0 ? size : 1);
}
void MemFree(uint32_t, void *p) { free(p); }
uint32_t MemCmp(const void *a, const void *b, uint32_t len, int32_t *res) {
    *res = memcmp(a, b, len);
    return 0;
}

uint32_t SysTime(HttpDate *d) {
    if (d == nullptr) return 1;
    const time_t t = time(nullptr);
    struct tm tm;
    if (gmtime_r(&t, &tm) == nullptr) return 1;
    d->usYear = static_cast<uint16_t>(tm.tm_year + 1900);
    d->ucMonth = static_cast<uint8_t>(tm.tm_mon + 1);
    d->ucDay = static_cast<uint8_t>(tm.tm_mday);
    d->ucHour = static_cast<uint8_t>(tm.tm_hour);
    d->ucMinute = static_cast<uint8_t>(tm.tm_min);
    d->ucSecond = static_cast<uint8_t>(tm.tm_sec);
    d->ucWeekDay = static_cast<uint8_t>(tm.tm_wday == 0 ? 7 : tm.tm_wday);  // 1 Monday .. 7 Sunday
    return 0;
}

// The stack locks again from inside its own callbacks: the mutexes are recursive.
uint32_t MutexCreate(uint32_t, void **pp) {
    auto *m = static_cast<pthread_mutex_t *>(malloc(sizeof(pthread_mutex_t)));
    if (m == nullptr) return 1;
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
    if (rc != 0) {
        free(m);
        return 1;
    }
    *pp = m;
    return 0;
}
uint32_t MutexLock(uint32_t, void *m, uint32_t) { return pthread_mutex_lock(static_cast<pthread_mutex_t *>(m)) == 0 ? 0 : 1; }
void MutexUnlock(uint32_t, void *m) { pthread_mutex_unlock(static_cast<pthread_mutex_t *>(m)); }
void MutexDelete(void *m) {
    if (m == nullptr) return;
    pthread_mutex_destroy(static_cast<pthread_mutex_t *>(m));
    free(m);
}

// The stack's log: (level, location id, format, function name, values). The format names the
// function with its first %s, so the function name is simply the first value.
void StackLog(uint32_t level, uint32_t loc, const char *fmt, ...) {
    if (static_cast<int>(level) > g_logLevel || fmt == nullptr) return;
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    fprintf(stderr, "zorhttp[%u %08x] %s\n", level, loc, line);
}

}  // namespace

void Log(int level, const char *fmt, ...) {
    if (level > g_logLevel) return;
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    fprintf(stderr, "host: %s\n", line);
}

uint64_t NowMs() { return uv_hrtime() / 1000000u; }
uv_loop_t *Loop() { return &g_loop; }
bool OnLoopThread() { return g_inited && pthread_equal(pthread_self(), g_loopThread) != 0; }

void Post(std::function<void()> fn) {
    if (OnLoopThread()) {
        fn();
        return;
    }
    {
        std::lock_guard<std::mutex> g(g_queueMu);
        g_queue.push_back(std::move(fn));
    }
    uv_async_send(&g_wake);
}

void Defer(std::function<void()> fn) {
    if (!OnLoopThread()) {
        Post(std::move(fn));
        return;
    }
    g_deferred.push_back(std::move(fn));
    if (!g_idleOn) {
        uv_idle_start(&g_idle, OnIdle);
        g_idleOn = true;
    }
}

void Stop() {
    {
        std::lock_guard<std::mutex> g(g_queueMu);
        g_stopAsked = true;
    }
    uv_async_send(&g_wake);
}

int FillServiceTable(HttpSspFuncParam *pst) {
    HttpSspFuncParam &p = *pst;
    if (HttpApiSspInitFuncParam(&p) != 0) return -1;
    p.pfnMemAlloc = MemAlloc;
    p.pfnMemFree = MemFree;
    p.pfnMemCmp = MemCmp;
    p.pfnTimerGrpCreate = TimerGrpCreate;
    p.pfnTimerGrpDelete = TimerGrpDelete;
    p.pfnTimerStart = TimerStart;
    p.pfnTimerStop = TimerStop;
    p.pfnGetSysTime = SysTime;
    p.pfnMutexCreate = MutexCreate;
    p.pfnMutexLock = MutexLock;
    p.pfnMutexUnlock = MutexUnlock;
    p.pfnMutexDelete = MutexDelete;
    return 0;
}

int Init() {
    if (const char *e = getenv("ZORHTTP_LOG")) g_logLevel = atoi(e);
    if (const char *e = getenv("ZOR_FAIL_ALLOC")) {
        g_allocHook = true;
        g_allocFailAt = static_cast<uint32_t>(strtoul(e, nullptr, 10));
    }
    if (uv_loop_init(&g_loop) != 0) return -1;
    g_loopThread = pthread_self();
    g_inited = true;
    uv_async_init(&g_loop, &g_wake, OnWake);
    uv_check_init(&g_loop, &g_check);
    uv_check_start(&g_check, OnCheck);
    uv_unref(reinterpret_cast<uv_handle_t *>(&g_check));
    uv_idle_init(&g_loop, &g_idle);
    uv_timer_init(&g_loop, &g_timer);

    HttpSspFuncParam p;
    if (FillServiceTable(&p) != 0) return -1;
    if (HttpApiRegSspFunc(&p) != 0) return -1;
    // Registration clears the callbacks, so the log comes after it.
    if (HttpApiRegLogCallBackFunc(StackLog) != 0) return -1;
    return 0;
}

int Run() {
    if (g_allocHook) Log(0, "stack allocations before the loop ran: %u", g_allocCount.load());
    uv_run(&g_loop, UV_RUN_DEFAULT);
    if (g_allocHook) Log(0, "stack allocations while the loop ran: %u in all", g_allocCount.load());
    return 0;
}

void Shutdown() {
    RunDeferred();
    uv_timer_stop(&g_timer);
    for (uv_handle_t *h : {reinterpret_cast<uv_handle_t *>(&g_wake), reinterpret_cast<uv_handle_t *>(&g_check),
                           reinterpret_cast<uv_handle_t *>(&g_idle), reinterpret_cast<uv_handle_t *>(&g_timer)})
        if (!uv_is_closing(h)) uv_close(h, nullptr);
    uv_run(&g_loop, UV_RUN_DEFAULT);
    uv_loop_close(&g_loop);
    g_inited = false;
}

}  // namespace zorhost
