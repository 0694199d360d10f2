/*
 * Supplies the service functions that the library needs from its host and registers them in one of
 * two ways: a plain set over malloc, or a set with timers and context hooks that do nothing. The
 * codec context and the system memory control register the plain set first, so they can be used
 * without any setup. Any failure aborts, so a benchmark cannot run on a half-made host.
 */
#include "support/bench_host.h"

#include <cstdlib>
#include <cstring>

#include "ssp.h"
#include "zorhttp/service.h"

namespace zorbench {
namespace {

// malloc(0) may return null, which would look like a failure, so at least one byte is asked for.
void *HostAlloc(uint32_t, uint32_t, uint32_t ulSize) { return std::malloc(ulSize != 0 ? ulSize : 1); }
void HostFree(uint32_t, void *pv) { std::free(pv); }
uint32_t HostCmp(const void *a, const void *b, uint32_t n, int32_t *piResult) {
    *piResult = std::memcmp(a, b, n);
    return 0;
}

// Timers that never expire; one thread, so the context hooks do nothing.
uint64_t g_timerGrp;
// Every group gets the address of the same dummy; it is only a non-null handle, so GrpDelete has
// nothing to free.
uint32_t GrpCreate(void **pp, uint32_t, uint32_t, HttpTimeOutHandler) {
    *pp = &g_timerGrp;
    return 0;
}
void GrpDelete(void *) {}
uint32_t TimerStart(void *, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t TimerStop(void *, uint32_t) { return 0; }
void CtxHook(uint32_t) {}

}  // namespace

void RegisterTimerlessHost(HttpSspMemAllocFunc pfnAlloc, HttpSspMemFreeFunc pfnFree) {
    HttpSspFuncParam s;
    if (HttpApiSspInitFuncParam(&s) != 0) std::abort();
    s.pfnMemAlloc = pfnAlloc != nullptr ? pfnAlloc : HostAlloc;
    s.pfnMemFree = pfnFree != nullptr ? pfnFree : HostFree;
    s.pfnMemCmp = HostCmp;
    s.pfnTimerGrpCreate = GrpCreate;
    s.pfnTimerGrpDelete = GrpDelete;
    s.pfnTimerStart = TimerStart;
    s.pfnTimerStop = TimerStop;
    s.pfnCtxLock = CtxHook;
    s.pfnCtxUnlock = CtxHook;
    if (HttpApiRegSspFunc(&s) != 0) std::abort();
}

void RegisterHost() {
    // The initialiser of a function-local static runs once, which is what makes later calls do
    // nothing.
    static const bool s_bDone = [] {
        HttpSspFuncParam stParam;
        if (HttpApiSspInitFuncParam(&stParam) != 0) std::abort();
        stParam.pfnMemAlloc = HostAlloc;
        stParam.pfnMemFree = HostFree;
        stParam.pfnMemCmp = HostCmp;
        if (HttpApiRegSspFunc(&stParam) != 0) std::abort();
        return true;
    }();
    (void)s_bDone;
}

HttpMemCp *SysMemCp() {
    RegisterHost();
    return &g_httpSmpSspInfo.stSysMemCp;
}

CodecCtx::CodecCtx(const HttpHdrBit &stNeed) {
    RegisterHost();
    if (HttpApiCodecCtxInit(512, 512, &stNeed, &m_ctx) != 0) std::abort();
}

CodecCtx::~CodecCtx() { HttpApiCodecCtxDeInit(&m_ctx); }

}  // namespace zorbench
