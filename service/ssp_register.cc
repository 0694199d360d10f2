// Internal steps of service registration. These print no trace.
#include <cstring>

#include "diag.h"

// Checks a host's function record and copies its pointers into the shared g_httpSmpSspInfo.
// HttpSspInputValidate reads the record and stores nothing; the registering functions dereference
// it unchecked, so validation has to come first. Lock functions are kept as complete sets or
// stored as null, and the mutex step can still refuse a record that passed validation.
HTTP_SOURCE_FILE(110, HTTP_LOGMOD_MAINT)

extern "C" {

uint32_t HttpSspInputValidate(const HttpSspFuncParam *pstParam) {
    if (pstParam == nullptr ||
        std::memcmp(pstParam->aucMagic, HTTP_SSP_MAGIC, sizeof(pstParam->aucMagic)) != 0) {
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The three memory functions are mandatory; timers, clock, context hooks and mutexes may be
    // null here.
    if (pstParam->pfnMemAlloc == nullptr || pstParam->pfnMemFree == nullptr ||
        pstParam->pfnMemCmp == nullptr) {
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return 0;
}

void HttpRegSspFunc(const HttpSspFuncParam *pstParam) {
    g_httpSmpSspInfo.pfnMemAlloc = pstParam->pfnMemAlloc;
    g_httpSmpSspInfo.pfnMemFree = pstParam->pfnMemFree;
    g_httpSmpSspInfo.pfnMemCmp = pstParam->pfnMemCmp;
}

void HttpRegTimerFunc(const HttpSspFuncParam *pstParam) {
    g_httpSmpSspInfo.pfnTimerGrpCreate = pstParam->pfnTimerGrpCreate;
    g_httpSmpSspInfo.pfnTimerGrpDelete = pstParam->pfnTimerGrpDelete;
    g_httpSmpSspInfo.pfnTimerStart = pstParam->pfnTimerStart;
    g_httpSmpSspInfo.pfnTimerStop = pstParam->pfnTimerStop;
    g_httpSmpSspInfo.pfnGetSysTime = pstParam->pfnGetSysTime;
    // Users test each hook on its own, so half a pair would enter a context and not leave it. With
    // an enter hook but no leave hook, both are stored as null.
    const bool bPair = pstParam->pfnCtxLock != nullptr && pstParam->pfnCtxUnlock != nullptr;
    g_httpSmpSspInfo.pfnCtxLock = bPair ? pstParam->pfnCtxLock : nullptr;
    g_httpSmpSspInfo.pfnCtxUnlock = bPair ? pstParam->pfnCtxUnlock : nullptr;
}

uint32_t HttpRegMutexFunc(const HttpSspFuncParam *pstParam) {
    // Three of the four mutex functions count as none: four nulls are stored and the result is
    // still 0.
    const bool bAll = pstParam->pfnMutexCreate != nullptr && pstParam->pfnMutexLock != nullptr &&
                      pstParam->pfnMutexUnlock != nullptr && pstParam->pfnMutexDelete != nullptr;
    // Hooks and mutexes exclude each other; the record's enter hook alone decides.
    if (bAll && pstParam->pfnCtxLock != nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    g_httpSmpSspInfo.pfnMutexCreate = bAll ? pstParam->pfnMutexCreate : nullptr;
    g_httpSmpSspInfo.pfnMutexLock = bAll ? pstParam->pfnMutexLock : nullptr;
    g_httpSmpSspInfo.pfnMutexUnlock = bAll ? pstParam->pfnMutexUnlock : nullptr;
    g_httpSmpSspInfo.pfnMutexDelete = bAll ? pstParam->pfnMutexDelete : nullptr;
    return 0;
}

// Ref strings are allocated through stSysMemCp and fail with a malloc error while its pfnAlloc is
// null, so this must run before the first one is made.
void HttpRegMemcpFuncInitSmpFunc(void) {
    g_httpSmpSspInfo.stSysMemCp = HttpMemCp{nullptr, HttpSspOsAlloc, HttpSspOsFree};
    g_httpSmpSspInfo.stSysStaticMemCp = HttpMemCp{nullptr, HttpSspOsStaticAlloc, HttpSspOsFree};
    g_httpSmpSspInfo.pfnLogCallBack = nullptr;
    g_httpSmpSspInfo.pfnStatCallback = nullptr;
    g_httpSmpSspInfo.pfnTraceSend = nullptr;
    g_httpSmpSspInfo.pfnDbgCallBack = nullptr;
    g_httpSmpSspInfo.pfnLmCallBack = nullptr;
    g_httpSmpSspInfo.ulDebugSwitch.store(0, std::memory_order_relaxed);
}

}  // extern "C"
