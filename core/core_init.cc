// Core module state: defaults, init, de-init, smooth and the callback registration.
#include <cstring>

#include "cache_internal.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Builds, empties and tears down the one global record that holds the contexts, the state table,
// the cache store and the callbacks. A host gets defaults from HttpApiCoreInitPubParam, adjusts
// them and passes them to HttpApiCoreInit, which publishes zeroed arrays first and then fills one
// context after another. The build steps do not undo themselves: once the arrays are published, a
// failure runs HttpApiCoreDeInit, which relies on unbuilt parts still being zero. Callbacks are
// registered separately and live in the same record, so de-initialisation wipes them too.
HTTP_SOURCE_FILE(1, HTTP_LOGMOD_CORE)

extern "C" {
// Static storage starts zeroed, and a null pstCoreCtx is what marks the core as not built, both
// for HttpApiCoreInit and for HttpCoreCtxOf.
HttpStackCoreInfo g_httpStackCoreInfo;
}

namespace {

constexpr uint32_t kMaxCtxNum = 255;
// 0x01010101 is 16,843,009. Multiplied by 255 it gives exactly 0xFFFFFFFF, so with records larger
// than 255 bytes a count that passes CheckCfg can still be refused by the size check in StatArray.
constexpr uint32_t kMaxCbNum = 0x01010101u;
constexpr uint32_t kDefWait100 = 3000;
constexpr uint32_t kDefWaitRsp = 5000;
constexpr uint32_t kDefDns = 2000;
constexpr uint32_t kCorePageSize = 512;

// Header types the core itself reads, always and with the cache on.
constexpr uint8_t kAlwaysDecoded[] = {5, 6, 7, 16, 27, 28, 30, 33};
constexpr uint8_t kCacheDecoded[] = {3, 4, 9, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 24, 25};

// Sets bits in the caller's own configuration record and clears none, so a host can ask for more
// header types but cannot switch these off. It runs before CheckCfg: a bIsSupportCache of 2 adds
// no cache types here and is refused right after.
void AddDecodeBits(HttpCoreCfgInfo *pstCfg) {
    for (uint8_t t : kAlwaysDecoded) HttpDsmHdrBitPut(t, &pstCfg->stNeedDecodeHdrBit, 1);
    if (pstCfg->bIsSupportCache == 1)
        for (uint8_t t : kCacheDecoded) HttpDsmHdrBitPut(t, &pstCfg->stNeedDecodeHdrBit, 1);
}

// The flags are full 32-bit words and later code tests them with == 1, so a value such as 2 would
// count as neither on nor a clean off.
bool IsFlag(uint32_t v) { return v <= 1; }

// Checks what can be judged from single fields. Rules that join two fields come later: range
// caching with its cache size in HttpCoreCxtInit, the address count with its list in
// CopyCfgLocAddr.
uint32_t CheckCfg(const HttpCoreCfgInfo *e) {
    if (!IsFlag(e->bIsActCtx) || e->ulMaxCoreCbNum > kMaxCbNum || !IsFlag(e->bIsSupportCache) ||
        !IsFlag(e->bIs100Continue) || !IsFlag(e->bIsDataBlockInd) ||
        e->ulNumofLocAddr == HTTP_INVALID_ID || !IsFlag(e->bIsConvert304To200) ||
        !IsFlag(e->bIsSupportRangeInCache) || !IsFlag(e->bIsUseCacheDynamicLruPolicy) ||
        !IsFlag(e->bIsTrcBeforeGlue))
        return HTTP_ERR(kCoreKindInvalidParam);
    return 0;
}

// Zero and HTTP_INVALID_ID both mean "not configured": a ulTimerDNS of 0 becomes 2000, while 1
// stays 1, as there is no lower limit.
uint32_t TimerLen(uint32_t v, uint32_t def) { return (v == 0 || v == HTTP_INVALID_ID) ? def : v; }

// A zero-filled static block of n records, or null (also when the size does not fit).
template <typename T>
T *StatArray(uint32_t ulNum) {
    uint32_t ulBytes = 0;
    // Without the checked product a large count could wrap to a small byte size, and the loops
    // over ulNum records would then run past the block.
    if (!zor::CheckedMul<uint32_t>(ulNum, sizeof(T), &ulBytes)) return nullptr;
    void *pv = HttpStatAlloc(HTTP_MID_CORE, ulBytes);
    // Teardown depends on this zeroing: a null pointer or handle and a bIsUsed of 0 are how it
    // recognises parts that were not built.
    if (pv != nullptr) std::memset(pv, 0, ulBytes);
    return static_cast<T *>(pv);
}

// Accepts null so that teardown can pass pointers that were never filled. The caller's pointer
// keeps its old value and has to be cleared or wiped separately.
void FreeCore(void *pv) {
    if (pv != nullptr) g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CORE, pv);
}

uint32_t CreateMutex(void **phMutex) {
    *phMutex = nullptr;
    // A host without mutex hooks is a valid set-up: the handle stays null, and HttpCoreMutexLock
    // and HttpCoreMutexUnlock skip a null handle.
    if (g_httpSmpSspInfo.pfnMutexCreate == nullptr) return 0;
    if (g_httpSmpSspInfo.pfnMutexCreate(1, phMutex) != 0) {
        *phMutex = nullptr;
        return HTTP_ERR(kCoreKindMutexCreate);
    }
    return 0;
}

// Copies the configured local end points into a static array of the context.
uint32_t CopyCfgLocAddr(HttpCoreCtx *pstCtx, const HttpCoreCfgInfo *e) {
    // With no addresses configured, the context keeps the null list and zero count it got when it
    // was zeroed.
    if (e->ulNumofLocAddr == 0) return 0;
    if (e->ulNumofLocAddr == HTTP_INVALID_ID || e->pstLocAddrList == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] parameter is invalid FUNC: %s pstCoreCfgInfo->ulNumofLocAddr = %d,  "
                 "pstCoreCfgInfo->pstLocAddrList = %p",
                 static_cast<int>(e->ulNumofLocAddr), static_cast<void *>(e->pstLocAddrList));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    auto *pstList = StatArray<HttpEndPointAddr>(e->ulNumofLocAddr);
    if (pstList == nullptr) return HTTP_ERR(kCoreKindMalloc);
    for (uint32_t i = 0; i < e->ulNumofLocAddr; ++i) {
        const HttpEndPointAddr &src = e->pstLocAddrList[i];
        // One address an end point: what the connection manager takes.
        if (src.ulIpAddrNum == 0 || src.ulIpAddrNum > 1 || src.pstIpAddrList == nullptr) {
            HTTP_LOG(2, "[HTTP] usIpAddrNum is invalid FUNC: %s ulIter = %d,  usIpAddrNum = %d",
                     static_cast<int>(i), static_cast<int>(src.ulIpAddrNum));
            // Only the entries before i own an address array at this point: a bad entry at i = 2
            // gives back those of 0 and 1 together with the list itself.
            HttpCoreFreeLocAddrList(pstList, i);
            return HTTP_ERR(kCoreKindInvalidParam);
        }
        auto *pstAddr = StatArray<HttpIpAddr>(src.ulIpAddrNum);
        if (pstAddr == nullptr) {
            HttpCoreFreeLocAddrList(pstList, i);
            return HTTP_ERR(kCoreKindMalloc);
        }
        std::memcpy(pstAddr, src.pstIpAddrList, sizeof(HttpIpAddr) * src.ulIpAddrNum);
        pstList[i].iPort = src.iPort;
        pstList[i].ulIpAddrNum = src.ulIpAddrNum;
        pstList[i].pstIpAddrList = pstAddr;
    }
    // The list reaches the context only when every entry is complete. After a failure the context
    // still holds null, so HttpCoreCtxDeInit does not free the same list again.
    pstCtx->pstLocAddrList = pstList;
    pstCtx->ulNumofLocAddr = e->ulNumofLocAddr;
    return 0;
}

// Each step runs only if the one before succeeded, and the first error is returned. A
// half-configured codec context stays in pCodecContextData for HttpCoreCtxDeInit to give back.
uint32_t InitCodec(HttpCoreCtx *pstCtx, const HttpCoreCfgInfo *e) {
    uint32_t ulRet = HttpCodecCtxInit(&e->stNeedDecodeHdrBit, &pstCtx->pCodecContextData);
    if (ulRet == 0) ulRet = HttpSetEncUndecodedHdrInner(pstCtx->pCodecContextData, e->bEncUndecodedHdr);
    if (ulRet == 0)
        ulRet = HttpSetDecHdrInStrFormatBitInner(pstCtx->pCodecContextData, &e->stDecHdrInStrFormatBit);
    if (ulRet == 0)
        ulRet = HttpSetDecMaxBodySizeAllocLimitInner(pstCtx->pCodecContextData,
                                                     e->ulMaxBodySizeAllocLimit);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Codec context init failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
    return ulRet;
}

// Needs pHttpCoreCbArray and ulMaxCoreCbNum in place. With the default 2000 blocks it makes 2002
// mutexes. On failure those already made stay in their fields and the rest are null, which
// HttpCoreMutexDelete passes over.
uint32_t InitMutexes(HttpCoreCtx *pstCtx) {
    if (CreateMutex(&pstCtx->hCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE(CoreCtx) failure. FUNC: %s ");
        return HTTP_ERR(kCoreKindMutexCreate);
    }
    if (CreateMutex(&pstCtx->hStatMutex) != 0) {
        HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE(CoreStat) failure. FUNC: %s ");
        return HTTP_ERR(kCoreKindMutexCreate);
    }
    for (uint32_t i = 0; i < pstCtx->ulMaxCoreCbNum; ++i) {
        if (CreateMutex(&pstCtx->pHttpCoreCbArray[i].hCbMutex) != 0) {
            HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE(CoreCB) failure. FUNC: %s ");
            return HTTP_ERR(kCoreKindMutexCreate);
        }
    }
    return 0;
}

// Fills one context from its configuration entry. Any error return leaves the context partly built
// on purpose: the error travels through InitContexts to HttpApiCoreInit, whose call of
// HttpApiCoreDeInit releases what exists.
uint32_t HttpCoreCxtInit(uint32_t ulCtxId, const HttpCoreCfgInfo *e) {
    HTTP_TRACE();
    HttpCoreCtx *pstCtx = &g_httpStackCoreInfo.pstCoreCtx[ulCtxId];
    if (pstCtx->bIsUsed == 1) HttpCoreCtxDeInit(pstCtx);
    // Must be set before the first allocation, because HttpCoreCtxDeInit returns at once for a
    // context not in use and a later failure would then leak everything built here.
    pstCtx->bIsUsed = 1;
    pstCtx->ulCoreCtxId = ulCtxId;
    pstCtx->ulMaxCoreCbNum = e->ulMaxCoreCbNum;
    pstCtx->pHttpCoreCbArray = StatArray<HttpCoreCb>(e->ulMaxCoreCbNum);
    if (pstCtx->pHttpCoreCbArray == nullptr) {
        HTTP_LOG(1, "[HTTP] pHttpCoreCbArray Malloc failed FUNC: %s ");
        return HTTP_ERR(kCoreKindMalloc);
    }
    // Zeroing leaves the state at 0, but a free block is marked by HTTP_CORE_STATE_FREE, which is
    // 0xFFFFFFFF, so it has to be written to each block.
    for (uint32_t i = 0; i < pstCtx->ulMaxCoreCbNum; ++i)
        pstCtx->pHttpCoreCbArray[i].enCoreCbState = HTTP_CORE_STATE_FREE;
    uint32_t ulRet = HttpLstmInitHttpListWithArray(&g_httpSmpSspInfo.stSysStaticMemCp,
                                                   e->ulMaxCoreCbNum, sizeof(HttpCoreCb),
                                                   pstCtx->pHttpCoreCbArray, 0,
                                                   &pstCtx->hdlHttpCoreCbList);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpLstmInitHttpList return failed FUNC: %s  ExtInfo: ulResult = 0x%x, "
                 "ulMaxCoreCbNum = %lu, hdlHttpCoreCbList = %p",
                 ulRet, static_cast<unsigned long>(e->ulMaxCoreCbNum),
                 static_cast<void *>(pstCtx->hdlHttpCoreCbList));
        return ulRet;
    }
    pstCtx->ulTimerWait100.Set(TimerLen(e->ulTimerWait100, kDefWait100));
    pstCtx->ulTimerWaitRsp.Set(TimerLen(e->ulTimerWaitRsp, kDefWaitRsp));
    pstCtx->ulTimerDNS.Set(TimerLen(e->ulTimerDNS, kDefDns));
    if (g_httpSmpSspInfo.pfnTimerGrpCreate == nullptr) {
        ulRet = kCoreKindNullPtr;  // the bare value, without file or line
    } else {
        ulRet = g_httpSmpSspInfo.pfnTimerGrpCreate(&pstCtx->hHttpCoreTimerGrp,
                                                   g_httpStackCoreInfo.ulHttpCorePid,
                                                   e->ulMaxCoreCbNum, HttpApiCoreTimeOutHandler);
    }
    if (ulRet != 0) {
        // Teardown deletes any group whose handle is not null, so a failed creation must not leave
        // a value behind.
        pstCtx->hHttpCoreTimerGrp = nullptr;
        HTTP_LOG(2,
                 "[HTTP] HTTP_INIT_TIMERGRP return failed FUNC: %s  ExtInfo: ulResult = %lu, "
                 "ulMaxCoreCbNum = %lu ",
                 static_cast<unsigned long>(ulRet), static_cast<unsigned long>(e->ulMaxCoreCbNum));
        return ulRet;
    }
    pstCtx->bIsSupportCache.Set(e->bIsSupportCache);
    pstCtx->bIs100Continue.Set(e->bIs100Continue);
    pstCtx->bIsConvert304To200.Set(e->bIsConvert304To200);
    pstCtx->bIsSupportRangeInCache.Set(e->bIsSupportRangeInCache);
    pstCtx->bIsUseCacheDynamicLruPolicy.Set(e->bIsUseCacheDynamicLruPolicy);
    pstCtx->bIsTrcBeforeGlue.Set(e->bIsTrcBeforeGlue);
    // The defaults pass because range caching is off and the size is 0. A host that turns range
    // caching on has to give a cache size as well.
    if (e->bIsSupportRangeInCache == 1 && e->ulMaxCacheSize == 0) {
        HTTP_LOG(1, "[HTTP] ulMaxCacheSize can not be ZERO FUNC: %s  ExtInfo:  pstThisCoreCtx = %lu ",
                 static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    pstCtx->ulMaxCacheSize.Set(e->ulMaxCacheSize);
    ulRet = CopyCfgLocAddr(pstCtx, e);
    if (ulRet != 0) return ulRet;
    ulRet = InitCodec(pstCtx, e);
    if (ulRet != 0) return ulRet;
    pstCtx->bIsDataBlockInd.Set(e->bIsDataBlockInd);
    pstCtx->ulMaxIndDataSize = e->ulMaxIndDataSize;
    pstCtx->ulReqDataBlockSize = e->ulReqDataBlockSize;
    pstCtx->ulCoreMaxCachedMsgNum = e->ulCoreMaxCachedMsgNum;
    // With a count of 0 neither the array nor its list is made, and code that walks the array has
    // to test the pointer first, as HttpCoreCtxDeInit and HttpApiCoreSmooth do.
    if (e->ulCoreMaxCachedMsgNum != 0) {
        pstCtx->pstCoreCachedMsgArray = StatArray<HttpCoreCachedMsg>(e->ulCoreMaxCachedMsgNum);
        if (pstCtx->pstCoreCachedMsgArray == nullptr) {
            HTTP_LOG(1, "[HTTP] pstCoreCachedMsgArray Malloc failed FUNC: %s,size=%lu",
                     static_cast<unsigned long>(e->ulCoreMaxCachedMsgNum));
            return HTTP_ERR(kCoreKindMalloc);
        }
        // 0 is a valid block id, so the zeroed field would name block 0 as the owner of every
        // parked message.
        for (uint32_t i = 0; i < e->ulCoreMaxCachedMsgNum; ++i)
            pstCtx->pstCoreCachedMsgArray[i].ulCoreCbId = HTTP_INVALID_ID;
        ulRet = HttpLstmInitHttpListWithArray(&g_httpSmpSspInfo.stSysStaticMemCp,
                                              e->ulCoreMaxCachedMsgNum, sizeof(HttpCoreCachedMsg),
                                              pstCtx->pstCoreCachedMsgArray, 0,
                                              &pstCtx->hdlCoreCachedMsgList);
        if (ulRet != 0) return ulRet;
    }
    return InitMutexes(pstCtx);
}

// The position in the array is the context id. Inactive entries are checked too but their contexts
// stay zeroed: of three entries with the second inactive, ids 0 and 2 are built, and HttpCoreCbOf
// answers null for id 1. The first error ends the loop and leaves earlier contexts to the caller.
uint32_t InitContexts(HttpCoreComParam *p) {
    for (uint32_t i = 0; i < p->ulMaxCoreCtxNum; ++i) {
        HttpCoreCfgInfo *e = &p->pstCoreCfgInfo[i];
        AddDecodeBits(e);
        uint32_t ulRet = CheckCfg(e);
        if (ulRet == 0 && e->bIsActCtx == 1) ulRet = HttpCoreCxtInit(i, e);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpCoreCxtInit return failed FUNC: %s  ExtInfo: ulResult = 0x%x, "
                     "ulCoreCtxId = %d, pstCoreCfgInfo->ulMaxCoreCbNum = 0x%x",
                     ulRet, static_cast<int>(i), e->ulMaxCoreCbNum);
            return ulRet;
        }
    }
    return 0;
}

// Also wipes the registered callbacks, the cache adapters and the last error. The null pstCoreCtx
// it leaves is what lets HttpApiCoreInit run again.
void ZeroModuleRecord() {
    std::memset(static_cast<void *>(&g_httpStackCoreInfo), 0, sizeof(g_httpStackCoreInfo));
}

}  // namespace

extern "C" {

// Releases a context at whatever stage its build stopped, judging each part by its pointer, handle
// or count.
void HttpCoreCtxDeInit(HttpCoreCtx *pstCtx) {
    HTTP_TRACE();
    if (pstCtx->bIsUsed != 1) {
        if ((zor::DebugSwitch() & HTTP_SWITCH_MAINT_PRINT) != 0)
            HTTP_DBG_PRINT(2, "[HTTP] Warning the context is not used FUNC: %s ExtInfo: pstThisCoreCtx = %p ",
                           static_cast<void *>(pstCtx));
        return;
    }
    // Cleared first, so that from here on HttpCoreCbOf hands out no block of this context while
    // the blocks are being released.
    pstCtx->bIsUsed = 0;
    HttpCodecCtxDeInit(&pstCtx->pCodecContextData);
    HttpCoreFreeLocAddrList(pstCtx->pstLocAddrList, pstCtx->ulNumofLocAddr);
    pstCtx->pstLocAddrList = nullptr;
    pstCtx->ulNumofLocAddr = 0;
    if (pstCtx->pHttpCoreCbArray != nullptr) {
        for (uint32_t i = 0; i < pstCtx->ulMaxCoreCbNum; ++i) {
            HttpCoreCb *pstCb = &pstCtx->pHttpCoreCbArray[i];
            HttpCoreMutexDelete(&pstCb->hCbMutex);
            if (pstCb->bIsUsed == 1) HttpCoreFreeCb(pstCtx, i, pstCb);
        }
        FreeCore(pstCtx->pHttpCoreCbArray);
    }
    if (pstCtx->hHttpCoreTimerGrp != nullptr && g_httpSmpSspInfo.pfnTimerGrpDelete != nullptr)
        g_httpSmpSspInfo.pfnTimerGrpDelete(pstCtx->hHttpCoreTimerGrp);
    HttpLstmReleaseHttpListWithArray(&pstCtx->hdlHttpCoreCbList);
    // Collects parked messages still marked in use after the blocks have gone. The pointer test
    // covers a context that was configured without parking or failed before the array was made.
    for (uint32_t i = 0; pstCtx->pstCoreCachedMsgArray != nullptr && i < pstCtx->ulCoreMaxCachedMsgNum; ++i) {
        HttpCoreCachedMsg *pstElem = &pstCtx->pstCoreCachedMsgArray[i];
        if (pstElem->bIsUsed == 1) HttpCoreFreeCachedMsg(pstCtx, pstElem);
    }
    FreeCore(pstCtx->pstCoreCachedMsgArray);
    HttpLstmReleaseHttpListWithArray(&pstCtx->hdlCoreCachedMsgList);
    HttpCoreMutexDelete(&pstCtx->hStatMutex);
    HttpCoreMutexDelete(&pstCtx->hCtxMutex);
    // FreeCore left the two array pointers pointing at released memory. Zeroing the whole context
    // removes them and makes a second call stop at the bIsUsed test.
    std::memset(static_cast<void *>(pstCtx), 0, sizeof(HttpCoreCtx));
}

// The caller sets ulMaxCoreCtxNum (1 to 255) and supplies an array of at least that many entries,
// whose contents are overwritten. pstCacheStore is not filled in, yet HttpApiCoreInit refuses a
// null one, so the host must set it in between.
uint32_t HttpApiCoreInitPubParam(HttpCoreComParam *pstPubParam) {
    HTTP_TRACE();
    if (pstPubParam == nullptr || pstPubParam->ulMaxCoreCtxNum < 1 ||
        pstPubParam->ulMaxCoreCtxNum > kMaxCtxNum || pstPubParam->pstCoreCfgInfo == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstPubParam=%p",
                 static_cast<void *>(pstPubParam));
        return HTTP_ERR(kCoreKindNullPtr);
    }
    for (uint32_t i = 0; i < pstPubParam->ulMaxCoreCtxNum; ++i) {
        HttpCoreCfgInfo *e = &pstPubParam->pstCoreCfgInfo[i];
        // Whatever is not named below stays 0: no local addresses, no parked messages, range
        // caching off.
        std::memset(e, 0, sizeof(*e));
        e->ulCoreCtxId = i;
        e->bIsActCtx = 1;
        e->ulMaxCoreCbNum = 2000;
        e->bIsSupportCache = 1;
        e->bIs100Continue = 1;
        e->ulMaxIndDataSize = 0x80000;
        e->ulTimerWait100 = kDefWait100;
        e->ulTimerWaitRsp = kDefWaitRsp;
        e->ulTimerDNS = kDefDns;
        // One bit for each type: 32 in the first word and the nine low bits of 0x1FF in the second
        // make 41.
        e->stNeedDecodeHdrBit.aulHdrBit[0] = 0xFFFFFFFFu;
        e->stNeedDecodeHdrBit.aulHdrBit[1] = 0x000001FFu;  // types 1 to 41
        e->bIsConvert304To200 = 1;
        e->ulMaxBodySizeAllocLimit = 0x40000000u;
    }
    pstPubParam->bIsCacheObjLock = 0;
    return 0;
}

// Until the arrays are published, a failure frees them by hand; afterwards all errors gather in
// ulRet and end in a single HttpApiCoreDeInit. The decode bits added to the caller's configuration
// stay there either way.
uint32_t HttpApiCoreInit(HttpCoreComParam *p) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    // A core already built is refused: a second build would lose the first.
    if (p == nullptr || p->ulMaxCoreCtxNum < 1 || p->ulMaxCoreCtxNum > kMaxCtxNum ||
        p->pstCoreCfgInfo == nullptr || p->pstCacheStore == nullptr || p->bIsCacheObjLock > 1 ||
        g_httpStackCoreInfo.pstCoreCtx != nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstCoreComParamS = %p ",
                 static_cast<void *>(p));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    g_httpStackCoreInfo.hCacheMutex = nullptr;
    g_httpStackCoreInfo.hCacheObjMutex = nullptr;
    g_httpStackCoreInfo.ulHttpCorePid = p->ulHttpCorePid;
    auto *pstCtxArr = StatArray<HttpCoreCtx>(p->ulMaxCoreCtxNum);
    if (pstCtxArr == nullptr) {
        HTTP_LOG(1, "[HTTP] GlobalContextList Malloc failed FUNC: %s ");
        return HTTP_ERR(kCoreKindMalloc);
    }
    // 7 states by 19 events give 133 slots. The named states and events start at 1, so row 0 and
    // column 0 exist without a name of their own.
    auto *pTable = StatArray<HttpCoreFsmFunc>(static_cast<uint32_t>(HTTP_CORE_STATE_NUM) * HTTP_CORE_EVT_NUM);
    if (pTable == nullptr) {
        // The record does not hold this array yet, so HttpApiCoreDeInit could not find it.
        FreeCore(pstCtxArr);
        HTTP_LOG(1, "[HTTP] pstCoreFsmData malloc failed FUNC: %s ");
        return HTTP_ERR(kCoreKindMalloc);
    }
    // Only now do later entries find contexts to range-check against.
    g_httpStackCoreInfo.pstCoreCtx = pstCtxArr;
    g_httpStackCoreInfo.pHttpCoreFsmTable = pTable;
    g_httpStackCoreInfo.HTTP_CORE_MAX_CTX = p->ulMaxCoreCtxNum;
    HttpCoreInitFsmTable();

    uint32_t ulRet = InitContexts(p);
    if (ulRet == 0) {
        ulRet = HttpDsmInit(kCorePageSize, kCorePageSize);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] HttpDsmInit return failed FUNC: %s  ExtInfo: ulResult = 0X%x ", ulRet);
        else
            g_httpStackCoreInfo.bDsmInitDone = 1;
    }
    // The store and its mutexes enter the record only when contexts and message model are ready,
    // and the cache is bound last, by the addresses of these fields. The cache therefore depends
    // on the record itself and must be unbound before the record is wiped.
    if (ulRet == 0) {
        g_httpStackCoreInfo.pstCacheStore = p->pstCacheStore;
        g_httpStackCoreInfo.bIsCacheObjLock = static_cast<uint16_t>(p->bIsCacheObjLock);
        ulRet = CreateMutex(&g_httpStackCoreInfo.hCacheMutex);
        if (ulRet == 0) ulRet = CreateMutex(&g_httpStackCoreInfo.hCacheObjMutex);
        if (ulRet != 0)
            HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE failure. FUNC: %s  ExtInfo: ulResult = 0X%x ", ulRet);
    }
    // The cache's clear and size calls work on this store from now on, not only after a request.
    if (ulRet == 0)
        HttpCacheModBindTo(&g_httpStackCoreInfo.pstCacheStore, &g_httpStackCoreInfo.bIsCacheObjLock,
                           &g_httpStackCoreInfo.hCacheMutex, &g_httpStackCoreInfo.hCacheObjMutex);
    if (ulRet != 0) {
        // This also clears callbacks registered before the failed call, so the host has to
        // register them again before another attempt.
        HttpApiCoreDeInit();
        return ulRet;
    }
    std::memset(&g_httpStackCoreInfo.stLastErr, 0, sizeof(g_httpStackCoreInfo.stLastErr));
    return 0;
}

// Works on a full, partial or empty core. The contexts go first, because releasing them still uses
// the array and the count in the record.
void HttpApiCoreDeInit(void) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    for (uint32_t i = 0; g_httpStackCoreInfo.pstCoreCtx != nullptr && i < g_httpStackCoreInfo.HTTP_CORE_MAX_CTX; ++i)
        HttpCoreCtxDeInit(&g_httpStackCoreInfo.pstCoreCtx[i]);
    // Only this core's own initialisation of the model is given back.
    if (g_httpStackCoreInfo.bDsmInitDone == 1) HttpDsmDeInit();
    // The record keeps both stale pointers until ZeroModuleRecord at the end, so nothing added in
    // between may go through pstCoreCtx or the table.
    FreeCore(g_httpStackCoreInfo.pHttpCoreFsmTable);
    FreeCore(g_httpStackCoreInfo.pstCoreCtx);
    // The cache forgets this core's store and mutexes before they go.
    if (g_httpCacheInfo.ppstStoreAt == &g_httpStackCoreInfo.pstCacheStore) HttpCacheModDeInit();
    HttpCoreMutexDelete(&g_httpStackCoreInfo.hCacheMutex);
    HttpCoreMutexDelete(&g_httpStackCoreInfo.hCacheObjMutex);
    ZeroModuleRecord();
}

// Drops the transactions, parked messages and counters of each context in use but keeps its
// configuration, codec, timer group and mutexes, so it can go on without a new init. A core that
// is not built also gets 0.
uint32_t HttpApiCoreSmooth(void) {
    HTTP_TRACE();
    for (uint32_t i = 0; g_httpStackCoreInfo.pstCoreCtx != nullptr && i < g_httpStackCoreInfo.HTTP_CORE_MAX_CTX; ++i) {
        HttpCoreCtx *pstCtx = &g_httpStackCoreInfo.pstCoreCtx[i];
        if (pstCtx->bIsUsed != 1) continue;
        for (uint32_t j = 0; j < pstCtx->ulMaxCoreCbNum; ++j) {
            HttpCoreCb *pstCb = &pstCtx->pHttpCoreCbArray[j];
            if (pstCb->bIsUsed == 1) HttpCoreFreeCb(pstCtx, j, pstCb);
        }
        for (uint32_t j = 0; pstCtx->pstCoreCachedMsgArray != nullptr && j < pstCtx->ulCoreMaxCachedMsgNum; ++j) {
            HttpCoreCachedMsg *pstElem = &pstCtx->pstCoreCachedMsgArray[j];
            if (pstElem->bIsUsed == 1) HttpCoreFreeCachedMsg(pstCtx, pstElem);
        }
        for (auto &c : pstCtx->aulStat) c.store(0, std::memory_order_relaxed);
        pstCtx->ulNextTimeStamp = 0;
    }
    return 0;
}

uint32_t HttpApiCoreInitCallbackParam(HttpCoreCallbackParam *pstCallbackParam) {
    HTTP_TRACE();
    if (pstCallbackParam == nullptr) return HTTP_ERR(kCoreKindNullPtr);
    std::memset(pstCallbackParam, 0, sizeof(*pstCallbackParam));
    // HttpApiCoreRegCallbackFunc refuses a record without this mark, which catches one that did
    // not pass through here.
    pstCallbackParam->ulMagic = HTTP_CORE_CALLBACK_MAGIC;
    return 0;
}

// Five callbacks are required. HTTP_USR_DATA_IND and HTTP_RESOLVE_REMOTE_TARGET may be null and
// are stored as such. All checks come before the first store, so a refused record leaves the
// earlier registration intact.
uint32_t HttpApiCoreRegCallbackFunc(const HttpCoreCallbackParam *p) {
    HTTP_TRACE();
    if (p == nullptr || p->ulMagic != HTTP_CORE_CALLBACK_MAGIC || p->HTTP_USR_RSP_IND == nullptr ||
        p->HTTP_USR_REQ_IND == nullptr || p->HTTP_RELCOM_IND == nullptr ||
        p->HTTP_CORE_SEND_MSG_REQ == nullptr || p->HTTP_CORE_RELCOM_REQ == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter FUNC: %s ");
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    HttpStackCoreInfo &g = g_httpStackCoreInfo;
    // Pairs with the acquire load in HttpCoreCallback: a thread that sees a new pointer also sees
    // what the registering thread wrote before it. Each slot is stored on its own, so a reader
    // during a second registration can meet old and new callbacks mixed.
    constexpr auto kRel = std::memory_order_release;
    g.HTTP_USR_RSP_IND.store(p->HTTP_USR_RSP_IND, kRel);
    g.HTTP_USR_REQ_IND.store(p->HTTP_USR_REQ_IND, kRel);
    g.HTTP_RELCOM_IND.store(p->HTTP_RELCOM_IND, kRel);
    g.HTTP_USR_DATA_IND.store(p->HTTP_USR_DATA_IND, kRel);
    g.HTTP_RESOLVE_REMOTE_TARGET.store(p->HTTP_RESOLVE_REMOTE_TARGET, kRel);
    // The three cache slots take the core's own adapters, not values from the caller's record.
    g.HttpCacheQuery.store(HttpCacheQueryAdapter, kRel);
    g.HttpCacheUpdate.store(HttpCacheUpdateAdapter, kRel);
    g.HttpCacheDelete.store(HttpCacheDeleteAdapter, kRel);
    g.HTTP_CORE_SEND_MSG_REQ.store(p->HTTP_CORE_SEND_MSG_REQ, kRel);
    g.HTTP_CORE_RELCOM_REQ.store(p->HTTP_CORE_RELCOM_REQ, kRel);
    return 0;
}

}  // extern "C"
