// Module state of the connection manager: callback registration, init, init sequence, de-init,
// and the two configuration entries that route to the set and get tables.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Keeps the connection manager's single global state and takes it through its life: callbacks
// registered, contexts and state table allocated, contexts built one by one, everything torn down.
// Allocation and context building both fall back on HttpApiCmDeInit when they fail, so a failed
// start leaves no half-built state. De-init clears the whole structure, the registered callbacks
// included, so they have to be registered again before another start. The configuration entries
// check the context id and then run the set or get table between entering and leaving that
// context.
HTTP_SOURCE_FILE(30, HTTP_LOGMOD_CM)

extern "C" {

// All zero is the state before init and after de-init. Null pointers here are what tells
// HttpApiCmDeInit that there is nothing to free.
constinit HttpStackCmInfo g_httpStackCmInfo{};

// Has to be called before the caller fills in its callbacks: it clears the structure and stamps
// the magic that HttpApiCmRegCallbackFunc insists on. Called afterwards, it would wipe the
// pointers already set.
uint32_t HttpApiCmInitCallbackParam(HttpCmCallbackParam *pstCallbackParam) {
    HTTP_TRACE();
    if (pstCallbackParam == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    HTTP_MEMSET_S(pstCallbackParam, sizeof(*pstCallbackParam), 0, sizeof(*pstCallbackParam));
    pstCallbackParam->ulMagic = HTTP_CM_CALLBACK_MAGIC;
    return 0;
}

// Checks everything before copying, so a refused registration leaves the earlier one in force. The
// structure is copied by value, and later changes by the caller have no effect.
uint32_t HttpApiCmRegCallbackFunc(const HttpCmCallbackParam *pstCallbackParam) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    const HttpCmCallbackParam *p = pstCallbackParam;
    if (p == nullptr || p->ulMagic != HTTP_CM_CALLBACK_MAGIC) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    if (p->pfnHiEventInd == nullptr || p->pfnHiMsgInd == nullptr || p->pfnCreateTlConnect == nullptr ||
        p->pfnDeleteTlConnect == nullptr || p->pfnLinkAging == nullptr || p->pfnSendData == nullptr)
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    // These three callbacks are optional only as a group. The sum counts those present: 0 and 3
    // are accepted, while 1 or 2 would leave the link handling half supplied and is refused.
    const int iOptSet = (p->pfnLinkValidInd != nullptr) + (p->pfnLinkDeleteInd != nullptr) +
                        (p->pfnGetOptLinkInfo != nullptr);
    if (iOptSet != 0 && iOptSet != 3) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    g_httpStackCmInfo.stCallback = *p;
    // The magic only proves that the caller's structure was prepared. It is cleared in the stored
    // copy, and the caller's own structure keeps it and can be registered again.
    g_httpStackCmInfo.stCallback.ulMagic = 0;
    return 0;
}

// Allocates the context array and the state machine table, then lets HttpApiCmInitSequence build
// the contexts. Parameters are checked before anything is allocated, so those refusals change
// nothing. A failure after the contexts are recorded goes through de-init, which also drops the
// callback registration.
uint32_t HttpApiCmInit(HttpCmComParam *pstCmComParam) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    // A running connection manager stays as it is: its contexts and the registration are kept.
    if (g_httpStackCmInfo.pstCmCtx != nullptr || HTTP_CM_MAX_CTX != 0) {
        HTTP_LOG(2, "[HTTP] CM already initialised. FUNC: %s, ExtraInfo: HTTP_CM_MAX_CTX=%lu",
                 static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    if (pstCmComParam == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtraInfo: pstCmComParam=0x0");
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    if (pstCmComParam->pstCmCfgInfo == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtraInfo: pstCmCfgInfo=0x0");
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    // The number of contexts must lie between 1 and HTTP_MAX_CTX_NUM, both included, and the
    // process id must be a real one.
    if (pstCmComParam->ulMaxCmCtxNum == 0 || pstCmComParam->ulMaxCmCtxNum > HTTP_MAX_CTX_NUM ||
        pstCmComParam->ulHttpCmPid == HTTP_INVALID_ID) {
        HTTP_LOG(2, "[HTTP] Invalid CtxNum OR PID. FUNC: %s, ExtraInfo: ulMaxCmCtxNum=%lu, ulHttpCmPid=%lu",
                 static_cast<unsigned long>(pstCmComParam->ulMaxCmCtxNum),
                 static_cast<unsigned long>(pstCmComParam->ulHttpCmPid));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    const uint32_t ulSize = HttpCmArraySize(pstCmComParam->ulMaxCmCtxNum, sizeof(HttpCmCtx));
    auto *pstCtx = static_cast<HttpCmCtx *>(HttpStatAlloc(HTTP_MID_CM, ulSize));
    if (pstCtx == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc Ctx memory failed. FUNC: %s, ExtraInfo: null");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Zeroing clears bIsUsed in every context, which the init sequence needs to accept them and
    // de-init needs to skip those never built.
    std::memset(static_cast<void *>(pstCtx), 0, ulSize);
    g_httpStackCmInfo.ulHttpCmPid = pstCmComParam->ulHttpCmPid;
    g_httpStackCmInfo.ulHttpCmMaxCtx = pstCmComParam->ulMaxCmCtxNum;
    // The contexts are recorded in the global before the second allocation, so that de-init can
    // find and free them if that allocation fails.
    g_httpStackCmInfo.pstCmCtx = pstCtx;

    // One handler slot for each pair of state and event. The product is formed in 64 bits before
    // it is turned into a size.
    const uint32_t ulFsmSize = HttpCmArraySize(uint64_t{kHttpCmFsmStateNum} * HTTP_CM_FSM_EVT_NUM,
                                               sizeof(HttpCmFsmFunc));
    g_httpStackCmInfo.pstCmFsmData = static_cast<HttpCmFsmFunc *>(HttpStatAlloc(HTTP_MID_CM, ulFsmSize));
    if (g_httpStackCmInfo.pstCmFsmData == nullptr) {
        HTTP_LOG(1, "[HTTP] pstCmFsmData Malloc failed. FUNC: %s.");
        HttpApiCmDeInit();
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The table is filled before any context is built, so no context exists without its handlers
    // in place.
    HttpCmInitFsmTable();
    return HttpApiCmInitSequence(pstCmComParam);
}

// Builds each context from the configuration at the same index. With no contexts allocated there
// is nothing to do, and it returns 0 without looking at the parameter. The first failure tears
// down the whole connection manager, including contexts already built.
uint32_t HttpApiCmInitSequence(HttpCmComParam *pstCmComParam) {
    HTTP_TRACE();
    if (HTTP_CM_MAX_CTX == 0) return 0;
    if (pstCmComParam == nullptr || pstCmComParam->pstCmCfgInfo == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtraInfo: pstCmComParam=0x0");
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    // A second sequence over contexts already built is refused before anything is touched.
    for (uint32_t i = 0; i < HTTP_CM_MAX_CTX; ++i) {
        if (g_httpStackCmInfo.pstCmCtx[i].bIsUsed != 0) {
            HTTP_LOG(2, "[HTTP] CM already initialised. FUNC: %s, ExtraInfo: HTTP_CM_MAX_CTX=%lu",
                     static_cast<unsigned long>(HTTP_CM_MAX_CTX));
            return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
        }
    }
    // The count is capped at what was allocated: with 4 contexts allocated, a request for 8 builds
    // 4 and a request for 2 builds 2.
    const uint32_t ulNum = pstCmComParam->ulMaxCmCtxNum < HTTP_CM_MAX_CTX ? pstCmComParam->ulMaxCmCtxNum
                                                                          : HTTP_CM_MAX_CTX;
    for (uint32_t i = 0; i < ulNum; ++i) {
        const HttpCmCfgInfo *pstCfg = &pstCmComParam->pstCmCfgInfo[i];
        // The configuration array must be in id order, entry 0 with id 0, entry 1 with id 1 and so
        // on. Ids 0, 2, 1 fail at index 1, after context 0 was built, hence the full de-init.
        if (pstCfg->ulCmCtxId != i) {
            HTTP_LOG(2, "[HTTP] CmCtxId Error, User Modified its value. FUNC: %s, ExtInfo: ulCmCtxId=%lu, UpdateCtxId=%lu",
                     static_cast<unsigned long>(i), static_cast<unsigned long>(pstCfg->ulCmCtxId));
            HttpApiCmDeInit();
            return HTTP_ERR(201);
        }
        const uint32_t ulRet = HttpCmCtxInit(i, pstCfg);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpCmCtxInit return failed. FUNC: %s, ExtInfo: ulRet = %lu, ulCmCtxId = %d, pstCmCfgInfo = %p",
                     static_cast<unsigned long>(ulRet), static_cast<int>(i),
                     static_cast<const void *>(pstCfg));
            HttpApiCmDeInit();
            return ulRet;
        }
    }
    return 0;
}

// Can be called at any stage, even before init or twice in a row, because each pointer is tested
// and then cleared. It returns 0 in all cases.
uint32_t HttpApiCmDeInit(void) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    if (g_httpStackCmInfo.pstCmCtx != nullptr) {
        for (uint32_t i = 0; i < HTTP_CM_MAX_CTX; ++i) {
            HttpCmCtx *pstCtx = &g_httpStackCmInfo.pstCmCtx[i];
            // After a failed start some contexts may never have been built, so only those marked
            // used are taken down. This has to happen before the array that holds them is freed.
            if (pstCtx->bIsUsed != 0) HttpCmCtxDeInit(pstCtx);
        }
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, g_httpStackCmInfo.pstCmCtx);
    }
    if (g_httpStackCmInfo.pstCmFsmData != nullptr)
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, g_httpStackCmInfo.pstCmFsmData);
    // Clears the freed pointers, the context count, the process id and the callbacks in one step,
    // which returns the module to its state before registration.
    std::memset(static_cast<void *>(&g_httpStackCmInfo), 0, sizeof(g_httpStackCmInfo));
    return 0;
}

}  // extern "C"

namespace {
uint32_t ConfigDispatch(bool bSet, uint32_t ulCtxId, uint32_t ulCfgId, void *pvItem);
}

extern "C" {
uint32_t HttpCmConfigParamSetInner(uint32_t ulCtxId, uint32_t ulCfgId, void *pvItem);
uint32_t HttpCmConfigParamGetInner(uint32_t ulCtxId, uint32_t ulCfgId, void *pvItem);

// HTTP_INVALID_ID stands for all contexts here, and the same item is then applied to each in turn.
// With no contexts at all this form returns 1. Any other id must be below the number of contexts.
uint32_t HttpApiCmConfigParamSet(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    if (ulHttpCmCtxId == HTTP_INVALID_ID) {
        if (HTTP_CM_MAX_CTX == 0) return 1;
        uint32_t ulRet = 0;
        // Each context is entered and left separately, so the change is not one atomic step: while
        // the loop runs, some contexts have the new value and others still the old.
        for (uint32_t i = 0; i < HTTP_CM_MAX_CTX; ++i) ulRet = ConfigDispatch(true, i, ulHttpCmCfgId, pvConfigItem);
        return ulRet;
    }
    if (ulHttpCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_DBG_PRINT(3, "[HTTP] Invalid Context ID. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu",
                       static_cast<unsigned long>(ulHttpCmCtxId));
        return HTTP_ERR(201);
    }
    return ConfigDispatch(true, ulHttpCmCtxId, ulHttpCmCfgId, pvConfigItem);
}

// Reads from exactly one context. There is no form for all contexts, since the single item can
// hold only one answer.
uint32_t HttpApiCmConfigParamGet(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    if (ulHttpCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_DBG_PRINT(3, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                       static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    return ConfigDispatch(false, ulHttpCmCtxId, ulHttpCmCfgId, pvConfigItem);
}
}  // extern "C"

namespace {
// Pairs entering and leaving the context around the table call. The result is held in a local so
// that the context is left on failure as well; a return between the two calls would leave it
// entered.
uint32_t ConfigDispatch(bool bSet, uint32_t ulCtxId, uint32_t ulCfgId, void *pvItem) {
    HttpCmCtxEnter(ulCtxId);
    const uint32_t ulRet = bSet ? HttpCmConfigParamSetInner(ulCtxId, ulCfgId, pvItem)
                                : HttpCmConfigParamGetInner(ulCtxId, ulCfgId, pvItem);
    HttpCmCtxLeave(ulCtxId);
    return ulRet;
}
}  // namespace
