// Statistics get and clear of core and connection-manager contexts.
#include <atomic>
#include <cstdint>

#include "cm_internal.h"
#include "core_internal.h"
#include "maint_internal.h"
#include "diag.h"

// Reads or zeroes one statistics counter of a core or connection-manager context. The caller gives
// a type counted from 1 and a pointer to the context id. Core calls check the id, then work
// between HttpCoreCtxEnter and HttpCoreCtxLeave through the Inner functions, while
// connection-manager calls find the context with CmStatCtx and touch its counters directly. Gets
// set the result to 0 first and read with one atomic load and no mutex; clears try to take the
// context's statistics mutex and store 0 even when that fails.
HTTP_SOURCE_FILE(60, HTTP_LOGMOD_MAINT)

namespace {

// Must equal the number of addresses listed in CmStatWord, as the range checks on the type rely on
// it.
constexpr uint32_t kCmStatNum = 5;

// The CM counters by statistics type - 1; the core's are the context's row itself.
uint32_t *CmStatWord(HttpCmCtx *pstCmCtx, uint32_t ulType) {
    uint32_t *const apul[kCmStatNum] = {&pstCmCtx->ulMsgSndCnt, &pstCmCtx->ulMsgRcvCnt,
                                        &pstCmCtx->ulLinkRecvCnt, &pstCmCtx->ulLinkCreateCnt,
                                        &pstCmCtx->ulLinkDeleteCnt};
    // Type 3 gives entry 2, the link receive count. The type must already be known to be 1 to 5: a
    // 0 would wrap round to a huge index.
    return apul[ulType - 1];
}

// Takes a statistics mutex; a failure is logged and the caller goes on without it.
bool StatLock(const char *pcFunc, uint32_t ulCtxId, void *hMutex) {
    // Kept in a variable so that the log names the same location as the lock call.
    const uint32_t ulLoc = HTTP_LOCK_LOC();
    const uint32_t ulRet = HttpCoreMutexLock(ulLoc, hMutex);
    if (ulRet != 0) {
        HTTP_LOG_AS(1, pcFunc,
                    "[HTTP] Stat Lock failure. FUNC:%s ExtInfo: ulHttpContextId=%lu, ulLocationID = %lu, ulRetVal =%lu",
                    static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulLoc),
                    static_cast<unsigned long>(ulRet));
        // The caller must remember this result, or it would unlock a mutex it does not hold.
        return false;
    }
    return true;
}

// The id must name an existing context, because the pointer is used without a null test;
// HttpApiCoreStatInfoGet makes sure of it through CoreCondition.
uint32_t CoreStatGet(uint32_t ulType, uint32_t ulCtxId, uint32_t *pulStatResult) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    if (pstCtx->bIsUsed != 1) {
        // The name is passed in so that the log shows the exported function and not this helper.
        HTTP_LOG_AS(3, "HttpApiCoreStatInfoGetInner",
                    "[HTTP] pstCoreCtx is not used. FUNC: %s , pstCoreCtx = %p, CoreCtx=%lu",
                    static_cast<void *>(pstCtx), static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(kMaintKindCoreCtx);
    }
    if (ulType < 1 || ulType > kCoreStatNum) {
        HTTP_LOG_AS(3, "HttpApiCoreStatInfoGetInner", "[HTTP] ulStatObjType is not invalid. FUNC:%s, ulStatObjType =%lu",
                    static_cast<unsigned long>(ulType));
        return HTTP_ERR(kMaintKindParam);
    }
    *pulStatResult = pstCtx->aulStat[ulType - 1].load(std::memory_order_relaxed);
    return 0;
}

uint32_t CoreStatClear(uint32_t ulType, uint32_t ulCtxId) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    HTTP_DBG_PRINT_AS(2, "HttpApiCoreStatInfoClearInner", "Function:%s Entry !\r\n");
    if (pstCtx->bIsUsed != 1) {
        HTTP_LOG_AS(3, "HttpApiCoreStatInfoClearInner",
                    "[HTTP] pstCoreCtx is not used. FUNC: %s , pstCoreCtx = %p, CoreCtx=%lu",
                    static_cast<void *>(pstCtx), static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(kMaintKindCoreCtx);
    }
    // The use check comes first, so the mutex of an unused context is left alone.
    const bool bLocked = StatLock("HttpApiCoreStatInfoClearInner", ulCtxId, pstCtx->hStatMutex);
    uint32_t ulRet = 0;
    if (ulType < 1 || ulType > kCoreStatNum) {
        HTTP_LOG_AS(3, "HttpApiCoreStatInfoClearInner", "[HTTP] ulStatObjType is not invalid. FUNC:%s, ulStatObjType =%lu",
                    static_cast<unsigned long>(ulType));
        // The code is stored, not returned at once, so that control still reaches the unlock
        // below.
        ulRet = HTTP_ERR(kMaintKindParam);
    } else {
        pstCtx->aulStat[ulType - 1].store(0, std::memory_order_relaxed);
    }
    if (bLocked) HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hStatMutex);
    return ulRet;
}

// The context id a condition names, when it names one in range.
bool CoreCondition(const void *pStatCondition, uint32_t *pulCtxId) {
    // On a null condition the caller's id keeps its old value.
    if (pStatCondition == nullptr) return false;
    *pulCtxId = *static_cast<const uint32_t *>(pStatCondition);
    return HttpCoreCtxOf(*pulCtxId) != nullptr;
}
// The used CM context a condition names, or null with the code; the get's texts open with a
// blank, the clear's do not.
HttpCmCtx *CmStatCtx(const char *pcFunc, const void *pStatCondition, bool bBlank, uint32_t *pulRet) {
    // A null condition is replaced by the invalid id so that it is not dereferenced; the test
    // below then refuses it.
    const uint32_t ulCtxId =
        pStatCondition == nullptr ? HTTP_INVALID_ID : *static_cast<const uint32_t *>(pStatCondition);
    const char *pcBad = " [HTTP] pStatCondition Invalid, which is the point to cm ctx id.FUNC: %s ,pStatCondition = %p";
    const char *pcUnused = " [HTTP] pstCmCtx is not used. FUNC: %s , pstCmCtx = %p, CmCtx=%lu";
    // Moving each pointer on by one character drops the leading blank, so " [HTTP]" is logged as
    // "[HTTP]".
    if (!bBlank) ++pcBad, ++pcUnused;
    // These tests also guard the array index used for the log further down.
    if (pStatCondition == nullptr || ulCtxId >= HTTP_CM_MAX_CTX || g_httpStackCmInfo.pstCmCtx == nullptr) {
        HTTP_LOG_AS(3, pcFunc, pcBad, pStatCondition);
        *pulRet = HTTP_ERR(kMaintKindParam);
        return nullptr;
    }
    HttpCmCtx *pstCmCtx = HttpCmUsedCtx(ulCtxId);
    if (pstCmCtx == nullptr) {
        HTTP_LOG_AS(3, pcFunc, pcUnused, static_cast<void *>(&g_httpStackCmInfo.pstCmCtx[ulCtxId]),
                    static_cast<unsigned long>(ulCtxId));
        *pulRet = HTTP_ERR(kMaintKindCmCtx);
    }
    // Null here means the code has been written to pulRet; on success pulRet is left as it was.
    return pstCmCtx;
}

// A get's result word set to 0 first; false (logged) when there is none.
bool ResultZeroed(const char *pcFunc, uint32_t *pulStatResult) {
    if (pulStatResult == nullptr) {
        HTTP_LOG_AS(3, pcFunc, "[HTTP] pulStatResult is null FUNC: %s , pulStatResult = %p ",
                    static_cast<void *>(pulStatResult));
        return false;
    }
    *pulStatResult = 0;
    return true;
}

}  // namespace

extern "C" {

uint32_t HttpApiCoreStatInfoGetInner(uint32_t ulStatObjType, void *pStatCondition, uint32_t *pulStatResult);
uint32_t HttpApiCoreStatInfoClearInner(uint32_t ulStatObjType, void *pStatCondition);

// Reads the id straight from the condition, so a caller must have checked the pointer and the id
// before.
uint32_t HttpApiCoreStatInfoGetInner(uint32_t ulStatObjType, void *pStatCondition, uint32_t *pulStatResult) {
    return CoreStatGet(ulStatObjType, *static_cast<const uint32_t *>(pStatCondition), pulStatResult);
}

uint32_t HttpApiCoreStatInfoClearInner(uint32_t ulStatObjType, void *pStatCondition) {
    return CoreStatClear(ulStatObjType, *static_cast<const uint32_t *>(pStatCondition));
}

uint32_t HttpApiCoreStatInfoGet(uint32_t ulStatObjType, void *pStatCondition, uint32_t *pulStatResult) {
    HTTP_TRACE();
    // Comes before the condition check, so a refused condition still leaves the result at 0.
    if (!ResultZeroed(__func__, pulStatResult)) return HTTP_ERR(kMaintKindParam);
    uint32_t ulCtxId = 0;
    if (!CoreCondition(pStatCondition, &ulCtxId)) {
        HTTP_LOG(3, "[HTTP] pStatCondition Invalid, which is the point to core ctx id.FUNC: %s ,pStatCondition = %p",
                 pStatCondition);
        return HTTP_ERR(kMaintKindParam);
    }
    HttpCoreCtxEnter(ulCtxId);
    // The result is held until the context is left, so that enter and leave stay paired on errors
    // too.
    const uint32_t ulRet = HttpApiCoreStatInfoGetInner(ulStatObjType, pStatCondition, pulStatResult);
    HttpCoreCtxLeave(ulCtxId);
    return ulRet;
}

uint32_t HttpApiCoreStatInfoClear(uint32_t ulStatObjType, void *pStatCondition) {
    HTTP_TRACE();
    uint32_t ulCtxId = 0;
    // Must succeed before HttpCoreCtxEnter, which is given the id found here.
    if (!CoreCondition(pStatCondition, &ulCtxId)) {
        HTTP_LOG(3, "[HTTP] pStatCondition Invalid, which is the point to core ctx id.FUNC: %s ,pStatCondition = %p",
                 pStatCondition);
        return HTTP_ERR(kMaintKindParam);
    }
    HttpCoreCtxEnter(ulCtxId);
    const uint32_t ulRet = HttpApiCoreStatInfoClearInner(ulStatObjType, pStatCondition);
    HttpCoreCtxLeave(ulCtxId);
    return ulRet;
}

uint32_t HttpApiCmStatInfoGet(uint32_t ulStatObjType, void *pStatCondition, uint32_t *pulStatResult) {
    HTTP_TRACE();
    if (!ResultZeroed(__func__, pulStatResult)) return HTTP_ERR(kMaintKindParam);
    uint32_t ulRet = 0;
    HttpCmCtx *pstCmCtx = CmStatCtx(__func__, pStatCondition, true, &ulRet);
    // The code set by CmStatCtx tells a bad condition from a context that is not in use.
    if (pstCmCtx == nullptr) return ulRet;
    // Has to stand before CmStatWord, which does not check the type itself.
    if (ulStatObjType < 1 || ulStatObjType > kCmStatNum) {
        HTTP_LOG(3, "[HTTP] ulStatObjType is not invalid. FUNC:%s, ulStatObjType =%lu",
                 static_cast<unsigned long>(ulStatObjType));
        return HTTP_ERR(kMaintKindParam);
    }
    *pulStatResult = __atomic_load_n(CmStatWord(pstCmCtx, ulStatObjType), __ATOMIC_RELAXED);
    return 0;
}

uint32_t HttpApiCmStatInfoClear(uint32_t ulStatObjType, void *pStatCondition) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    uint32_t ulRet = 0;
    HttpCmCtx *pstCmCtx = CmStatCtx(__func__, pStatCondition, false, &ulRet);
    if (pstCmCtx == nullptr) return ulRet;
    const bool bLocked = StatLock(__func__, pstCmCtx->ulHttpCmCtxId, pstCmCtx->pCmStatMutex);
    // Tested with the mutex possibly held, so a bad type sets the code and falls through to the
    // unlock.
    if (ulStatObjType < 1 || ulStatObjType > kCmStatNum) {
        HTTP_LOG(3, "[HTTP] ulStatObjType is not invalid. FUNC:%s, ulStatObjType =%lu",
                 static_cast<unsigned long>(ulStatObjType));
        ulRet = HTTP_ERR(kMaintKindParam);
    } else {
        // The counters are plain 32-bit words, so the atomic builtin is what lets the get, which
        // takes no mutex, see either the old count or 0.
        __atomic_store_n(CmStatWord(pstCmCtx, ulStatObjType), 0u, __ATOMIC_RELAXED);
    }
    // Skipped when the lock failed, although the counter has been cleared all the same.
    if (bLocked) HttpCmMutexUnlock(HTTP_LOCK_LOC(), pstCmCtx->pCmStatMutex);
    return ulRet;
}

}  // extern "C"
