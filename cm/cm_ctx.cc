// Building and tearing down one CM context: its settings, mutexes, local address copy, pools,
// timer groups and configured persistent links.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Builds a CM context from a configuration and takes it apart again. HttpCmCtxInit copies the
// settings, then creates mutexes, the address copy, the control block pools, the configured
// persistent links and the timer groups, in that order, because each later step uses what earlier
// ones left in the context. It stops at the first error without undoing the finished steps.
// HttpCmCtxDeInit copes with such a half-built context by testing pointers and used marks, and
// ends by zeroing it. Between the two, HttpCmStatAdd counts events under the statistics mutex and
// HttpCmNextReEstLen spreads link start times.
HTTP_SOURCE_FILE(32, HTTP_LOGMOD_CM)

namespace {

// Accepts null, which lets the teardown code free fields that were never filled. Memory goes back
// under HTTP_MID_CM, the id used for the allocations in this file.
void FreeCm(void *pv) {
    if (pv != nullptr) g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, pv);
}

// Takes the address of the field so that it can clear it: the pointer ends up null even when no
// delete function is registered, and a second call does nothing.
void DeleteMutex(void **ppv) {
    if (*ppv != nullptr && g_httpSmpSspInfo.pfnMutexDelete != nullptr) g_httpSmpSspInfo.pfnMutexDelete(*ppv);
    *ppv = nullptr;
}

// Without mutex support this reports success and leaves *ppv as it was, so a zero result does not
// prove that a mutex exists.
uint32_t CreateMutex(void **ppv) {
    if (!HttpCmHasMutexes()) return 0;
    return g_httpSmpSspInfo.pfnMutexCreate(1, ppv);
}

// Copies settings only and allocates nothing. The pool sizes written here are read later by
// HttpCmInitCtrlBlock, InitTimerGroups and the teardown loops, so they must not change while the
// context lives.
void HttpCmSetCtxParam(uint32_t ulCmCtxId, const HttpCmCfgInfo *c, HttpCmCtx *x) {
    x->ulHttpCmCtxId = ulCmCtxId;
    // There are as many group blocks as link blocks; the configuration has no separate number for
    // groups.
    x->ulMaxGrpCbNum = c->ulMaxCmCbNum;
    x->ulMaxCmCbNum = c->ulMaxCmCbNum;
    x->ulMaxMsgCbNum = c->ulMaxMsgCbNum;
    x->ulMsgBlkCbNum = c->ulMaxMsgBlkNum;
    x->ulCmMaxCachedMsgNumInd = c->ulCmMaxCachedMsgNum;
    x->ulCmMaxCachedMsgNumReq = c->ulReqCmMaxCachedMsgNum;
    x->ulMaxTlsCtxCbNum = c->ulMaxTlsCtxCbNum;
    x->ucCongThresh = c->ucCongThresh;
    x->ucCongDispel = c->ucCongDispel;
    // 255 is not a percentage but a special value: both message limits become HTTP_INVALID_ID
    // instead of being calculated.
    if (c->ucCongThresh == 255) {
        x->ulCongMsgNum = HTTP_INVALID_ID;
        x->ulCongDispelMsgNum = HTTP_INVALID_ID;
    } else {
        // Percentages of the message pool, rounded down: 1000 blocks with 80 and 60 give limits of
        // 800 and 600, and 15 blocks with 70 give 10. The product is taken in 64 bits because
        // 100,000,000 * 80 no longer fits in 32.
        x->ulCongMsgNum = static_cast<uint32_t>(uint64_t{c->ulMaxMsgCbNum} * c->ucCongThresh / 100);
        x->ulCongDispelMsgNum = static_cast<uint32_t>(uint64_t{c->ulMaxMsgCbNum} * c->ucCongDispel / 100);
    }
    // Only bit 0 of each setting counts, so a value of 2 leaves its feature off. The mask is put
    // together first and stored once, so a reader of the atomic never sees part of it.
    x->ulFeatureFlag.store(((c->bIsSupSecSel & 1u) ? HTTP_CM_FEATURE_SEC_SEL : 0u) |
                               ((c->bIsSupPipeline & 1u) ? HTTP_CM_FEATURE_PIPELINE : 0u) |
                               ((c->bIsSupDynPerst & 1u) ? HTTP_CM_FEATURE_DYN_PERST : 0u) |
                               ((c->bIsSuppNonPerst & 1u) ? HTTP_CM_FEATURE_NON_PERST : 0u),
                           std::memory_order_relaxed);
    x->ulTimerLen = c->ulTimerLen;
    x->bIsTrcBeforeTptAdp = c->bIsTrcBeforeTptAdp;
    x->bIsDelimitCmpltMsgCL = c->bIsDelimitCmpltMsgCL;
    x->ulMaxClsModeMsgBlkSize = c->ulMaxClsModeMsgBlkSize;
    x->ulMaxCLVal = c->ulMaxCLVal;
    x->ulMaxChunkSize = c->ulMaxChunkSize;
    x->ulPipelineMethodMask = c->ulPipelineMethodMask;
    // Set before any mutex or pool exists. After a failed HttpCmCtxInit the context is still
    // marked as used, so this mark does not mean that the context is complete.
    x->bIsUsed = 1;
    x->bIsDelLinkIdle = 1;
    // Starting point for HttpCmNextReEstLen. The two bounds it also needs are stored later, in
    // HttpCmCtxInit.
    x->ulReEstTimerLen = c->ulTimerReEstMin;
    x->ulCongRptCount = 0;
    x->ulSrvMsgTimeStamp = 0;
    x->ulKeepAliveTick = 0;
}

// Frees the address lists of the first ulNum entries and then the array. A caller that stopped
// halfway passes the number of finished entries; finished entries without addresses hold null,
// which FreeCm skips.
void FreeLocAddrList(HttpEndPointAddr *pstList, uint32_t ulNum) {
    if (pstList == nullptr) return;
    for (uint32_t i = 0; i < ulNum; ++i) FreeCm(pstList[i].pstIpAddrList);
    FreeCm(pstList);
}

// Makes a deep copy, array and address lists, so the context does not depend on the caller's
// memory. The copy is attached to the context only at the end; on an error everything made so far
// is freed here and the context keeps its old fields.
uint32_t HttpCmCopyLocAddrList(HttpCmCtx *x, const HttpCmCfgInfo *c) {
    HTTP_TRACE();
    if (c->ulLocAddrNum == 0) return 0;
    const uint32_t ulSize = HttpCmArraySize(c->ulLocAddrNum, sizeof(HttpEndPointAddr));
    auto *pstDst = static_cast<HttpEndPointAddr *>(HttpDynAlloc(HTTP_MID_CM, ulSize));
    if (pstDst == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc pstLocAddrInfoDest Mem failed. FUNC: %s ExtInfo: null");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Needed because entries with no addresses never get a list assigned; their pointer has to be
    // null when FreeLocAddrList reaches it.
    std::memset(pstDst, 0, ulSize);
    for (uint32_t i = 0; i < c->ulLocAddrNum; ++i) {
        const HttpEndPointAddr &src = c->pstLocAddrList[i];
        if (src.ulIpAddrNum > kHttpCmMaxAddrNum) {
            HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: pstLocAddrInfoSrc[i].ulIpAddrNum=%lu",
                     static_cast<unsigned long>(src.ulIpAddrNum));
            // Entry i has no list yet, so just the entries before it are released: a failure at i
            // = 2 frees lists 0 and 1, then the array.
            FreeLocAddrList(pstDst, i);
            return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
        }
        pstDst[i].iPort = src.iPort;
        if (src.ulIpAddrNum != 0 && HttpCmCopyAddrList(src.ulIpAddrNum, src.pstIpAddrList,
                                                       &pstDst[i].pstIpAddrList) != 0) {
            HTTP_LOG(1, "[HTTP] Alloc LocIpAddr Mem failed. FUNC: %s ExtInfo: ulIpAddrNum=%lu, CurAddrId=%lu",
                     static_cast<unsigned long>(src.ulIpAddrNum), static_cast<unsigned long>(i));
            FreeLocAddrList(pstDst, i);
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        // Written after the list was copied, so a count other than zero always has a list behind
        // it.
        pstDst[i].ulIpAddrNum = src.ulIpAddrNum;
    }
    x->pstLocAddrList = pstDst;
    x->ulLocAddrNum = c->ulLocAddrNum;  // only once the copy is whole
    return 0;
}

// One pool: the array (static, zeroed) under an element pool.
template <typename T>
uint32_t InitPool(uint32_t ulNum, T **ppArray, HttpLstmHdl *phList, const char *pcFailFmt) {
    // HttpCmArraySize gives 0 for an empty or oversized array, so callers skip optional pools
    // whose count is zero.
    const uint32_t ulSize = HttpCmArraySize(ulNum, sizeof(T));
    *ppArray = static_cast<T *>(HttpStatAlloc(HTTP_MID_CM, ulSize));
    if (*ppArray == nullptr) {
        HTTP_LOG_AS(1, "HttpCmInitCtrlBlock", pcFailFmt, static_cast<int>(ulNum), static_cast<int>(ulSize));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    std::memset(static_cast<void *>(*ppArray), 0, ulSize);
    // The element pool is laid over the array just allocated, which therefore has to outlive it.
    // If this fails, the array stays in *ppArray for HttpCmCtxDeInit to free.
    const uint32_t ulRet = HttpLstmInitHttpListWithArray(&g_httpSmpSspInfo.stSysStaticMemCp, ulNum, sizeof(T),
                                                         *ppArray, 0, phList);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCmInitCtrlBlock", "[HTTP] Call HttpLstmInitHttpListWithArray failed. FUNC: %s, ExtInfo: ulRet=0x%X", ulRet);
        return ulRet;
    }
    return 0;
}

// Releases the element pool first, since it manages elements inside the array, then frees the
// array and clears the pointer so that later null tests hold.
template <typename T>
void ReleasePool(T **ppArray, HttpLstmHdl *phList) {
    HttpLstmReleaseHttpListWithArray(phList);
    FreeCm(*ppArray);
    *ppArray = nullptr;
}

// Creates the pools one by one and gives each element its index as id, so that an id leads
// straight back to its array slot. The first failure returns at once and leaves the earlier pools
// in the context; HttpCmCtxDeInit releases them and passes over arrays that are still null.
uint32_t HttpCmInitCtrlBlock(HttpCmCtx *x) {
    HTTP_TRACE();
    uint32_t ulRet = InitPool(x->ulMaxGrpCbNum, &x->pstGrpCbArray, &x->hdlGrpCbList, "[HTTP] pstGrpCbArray Malloc failed FUNC: %s ");
    if (ulRet != 0) return ulRet;
    for (uint32_t i = 0; i < x->ulMaxGrpCbNum; ++i) {
        x->pstGrpCbArray[i].ulHttpGrpCbId = i;
        x->pstGrpCbArray[i].enProtType = kHttpCmFreeProtType;
    }
    ulRet = InitPool(x->ulMaxCmCbNum, &x->pstCmCbArray, &x->hdlCmCbList, "[HTTP] pstCmCbArray Malloc failed FUNC: %s ");
    if (ulRet != 0) return ulRet;
    for (uint32_t i = 0; i < x->ulMaxCmCbNum; ++i) {
        HttpCmCb *b = &x->pstCmCbArray[i];
        // The ids are set after the init call, so whatever it writes to those fields cannot
        // replace them.
        HttpCmInitCmCb(b);
        b->ulHttpCmCtxId = x->ulHttpCmCtxId;
        // The low part of the id is the array index. HttpCmInitPerstLink extracts it again with
        // HTTP_CM_CB_ID_INDEX to choose the link's timer, which works because the timer group has
        // one timer per link block.
        b->ulHttpCmCbId = HTTP_CM_CB_ID_MAKE(0xFF, i);
    }
    ulRet = InitPool(x->ulMaxMsgCbNum, &x->pstMsgCbArray, &x->hdlMsgCbList, "[HTTP] pstMsgCbArray Malloc failed FUNC: %s, ");
    if (ulRet != 0) return ulRet;
    for (uint32_t i = 0; i < x->ulMaxMsgCbNum; ++i) {
        HttpCmInitMsgCb(x, &x->pstMsgCbArray[i]);
        x->pstMsgCbArray[i].ulHttpMsgCbId = i;
    }
    ulRet = InitPool(x->ulMsgBlkCbNum, &x->pstMsgBlockArray, &x->hdlMsgBlkCbList,
                     "[HTTP] pstMsgBlockArray Malloc failed FUNC: %s, ExtInfo: ulMsgBlkCbNum=%d,size=%d");
    if (ulRet != 0) return ulRet;
    for (uint32_t i = 0; i < x->ulMsgBlkCbNum; ++i) {
        HttpCmMsgBlkClear(&x->pstMsgBlockArray[i]);
        x->pstMsgBlockArray[i].ulMsgBlkId = i;
    }
    // Optional pool: with a count of zero nothing is allocated and the array pointer is left
    // alone. The two pools after this one follow the same rule.
    if (x->ulCmMaxCachedMsgNumInd != 0) {
        ulRet = InitPool(x->ulCmMaxCachedMsgNumInd, &x->pstCmCachedMsgArrayInd, &x->hdlCmCachedMsgIndList,
                         "[HTTP] pstCmCachedMsgArrayInd Malloc failed FUNC: %s, ExtInfo: ulCmMaxCachedMsgNumInd=%d,size=%d");
        if (ulRet != 0) return ulRet;
        for (uint32_t i = 0; i < x->ulCmMaxCachedMsgNumInd; ++i) {
            HttpCmCachedMsgInd &e = x->pstCmCachedMsgArrayInd[i];
            e.ulCmCachedMsgCbId = i;
            // The zero fill from InitPool is not enough here, because 0 is a real message id (the
            // first block has it). HTTP_INVALID_ID marks the entry as holding no message.
            e.ulHttpMsgCbId = HTTP_INVALID_ID;
            e.stMsg.stMethod.enMethodType = HTTP_INVALID_ID;
            e.stMsg.enMsgType = HTTP_INVALID_ID;
        }
    }
    if (x->ulCmMaxCachedMsgNumReq != 0) {
        ulRet = InitPool(x->ulCmMaxCachedMsgNumReq, &x->pstCmCachedMsgArrayReq, &x->hdlCmCachedMsgReqList,
                         "[HTTP] pstCmCachedMsgArrayReq Malloc failed FUNC: %s, ExtInfo: ulCmMaxCachedMsgNumReq=%d,size=%d");
        if (ulRet != 0) return ulRet;
        for (uint32_t i = 0; i < x->ulCmMaxCachedMsgNumReq; ++i) x->pstCmCachedMsgArrayReq[i].ulCmCachedMsgCbId = i;
    }
    if (x->ulMaxTlsCtxCbNum != 0) {
        ulRet = InitPool(x->ulMaxTlsCtxCbNum, &x->pstCmTlsCtxCbArray, &x->hdlCmTlsCtxCbList,
                         "[HTTP] pstCmTlsCtxCbArray Malloc failed FUNC: %s, ExtInfo: ulMaxTlsCtxCbNum=%d,size=%d");
        if (ulRet != 0) return ulRet;
        for (uint32_t i = 0; i < x->ulMaxTlsCtxCbNum; ++i) x->pstCmTlsCtxCbArray[i].ulCmTlsCtxCbId = i;
    }
    // One framing state per link block, in a plain array without an element pool; its size follows
    // ulMaxCmCbNum.
    const uint32_t ulSize = HttpCmArraySize(x->ulMaxCmCbNum, sizeof(HttpCmExtDlmtInfo));
    x->pstDlmtInfoCbArray = static_cast<HttpCmExtDlmtInfo *>(HttpStatAlloc(HTTP_MID_CM, ulSize));
    if (x->pstDlmtInfoCbArray == nullptr) {
        HTTP_LOG(1, "[HTTP] pstDlmtInfoCbArray Malloc failed FUNC: %s, ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    std::memset(x->pstDlmtInfoCbArray, 0, ulSize);
    ulRet = CreateMutex(&x->pCmDelimitInfoMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE(CmDelimitInfo) returns failure. FUNC: %s,  ExtInfo: ulHttpCmCtxId=%lu, ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), ulRet);
        // This step cleans up after itself: array and mutex are both null afterwards, so the
        // teardown does not free the array a second time.
        x->pCmDelimitInfoMutex = nullptr;
        FreeCm(x->pstDlmtInfoCbArray);
        x->pstDlmtInfoCbArray = nullptr;
        return HTTP_ERR(16);
    }
    return 0;
}

// Each group gets the same expiry handler and the same process id. A platform without a create
// function yields 6, which InitTimerGroups treats like any other failure.
uint32_t CreateTimerGroup(void **ppGrp, uint32_t ulNum) {
    HttpSspTimerGrpCreateFunc pfn = g_httpSmpSspInfo.pfnTimerGrpCreate;
    if (pfn == nullptr) return 6;
    return pfn(ppGrp, g_httpStackCmInfo.ulHttpCmPid, ulNum, HttpApiCmTimeOutHandler);
}

// Creates three groups: two context-wide timers, one timer per link block and one per message
// block. A group that fails is set to null, so HttpCmCtxDeInit deletes only those that were really
// made.
uint32_t InitTimerGroups(HttpCmCtx *x) {
    uint32_t ulRet = CreateTimerGroup(&x->pGlbTimerGrp, 2);
    if (ulRet != 0) {
        x->pGlbTimerGrp = nullptr;
        HTTP_LOG_AS(1, "HttpCmCtxInit", "[HTTP] HTTP_INIT_TIMERGRP return failed. FUNC: %s,  ExtInfo: ulRet = %lu, ulMaxCmCbNum = %lu, pGlbTimerGrp.",
                    static_cast<unsigned long>(ulRet), static_cast<unsigned long>(x->ulMaxCmCbNum));
        return HTTP_ERR(225);
    }
    // A keep-alive timer that does not start is logged and nothing more; the context still comes
    // up. Failure to create a group, by contrast, ends the initialization.
    if (HttpStartTimer(x->pGlbTimerGrp, x->ulHttpCmCtxId, HTTP_CM_GLB_TIMER_KEEP_ALIVE, HTTP_CM_TIMER_GLB,
                       x->ulKeepAliveTimerSeq, kHttpCmKeepAliveTickMs) != 0)
        HTTP_LOG_AS(1, "HttpCmCtxInit", "[HTTP] Call HTTP_GLB_START_TIMER Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu",
                    static_cast<unsigned long>(x->ulHttpCmCtxId));
    ulRet = CreateTimerGroup(&x->pCmCbTimerGrp, x->ulMaxCmCbNum);
    if (ulRet != 0) {
        x->pCmCbTimerGrp = nullptr;
        HTTP_LOG_AS(1, "HttpCmCtxInit", "[HTTP] HTTP_INIT_TIMERGRP return failed. FUNC: %s,  ExtInfo: ulRet = %lu, ulMaxCmCbNum = %lu ",
                    static_cast<unsigned long>(ulRet), static_cast<unsigned long>(x->ulMaxCmCbNum));
        return HTTP_ERR(225);
    }
    ulRet = CreateTimerGroup(&x->pMsgCbTimerGrp, x->ulMaxMsgCbNum);
    if (ulRet != 0) {
        x->pMsgCbTimerGrp = nullptr;
        HTTP_LOG_AS(1, "HttpCmCtxInit", "[HTTP] 2) HTTP_INIT_TIMERGRP return failed. FUNC: %s,  ExtInfo: ulRet = %lu, ulMaxCmCbNum = %lu ",
                    static_cast<unsigned long>(ulRet), static_cast<unsigned long>(x->ulMaxCmCbNum));
        return HTTP_ERR(225);
    }
    return 0;
}

// Turns each configured link into a control block of static persistent type. It needs the link
// pool and the link mutexes, so it runs after both. If entry 3 is refused, links 0 to 2 remain
// allocated in the context.
uint32_t HttpCmCopyPerstLinkList(HttpCmCtx *x, const HttpCmCfgInfo *c) {
    for (uint32_t i = 0; i < c->ulPerstLinkNum; ++i) {
        HttpCmPerstLinkInfo &e = c->pstPerstLinkList[i];
        if (HttpCmCheckTptLinkInfo(&e.stTptLinkInfo) != 0) {
            HTTP_LOG(3, "[HTTP] Non unicast tpt link. FUNC: %s ExtInfo: ulPerstLinkNum=%lu, CurLinkId=%lu",
                     static_cast<unsigned long>(c->ulPerstLinkNum), static_cast<unsigned long>(i));
            return HTTP_ERR(216);
        }
        // Accepts type 0 with any context pointer, or type 1 with a pointer that is not null.
        // Every other type is refused.
        if (!(e.stTlsParam.ulTlsType == 0 || (e.stTlsParam.ulTlsType == 1 && e.stTlsParam.pvTlsCtx != nullptr))) {
            HTTP_LOG(2, "[HTTP] Tls param invalid. FUNC:%s ExtInfo: ulTlsType=%d,pvTlsCtx=%p",
                     static_cast<int>(e.stTlsParam.ulTlsType), e.stTlsParam.pvTlsCtx);
            return HTTP_ERR(237);
        }
        HttpCmCb *pstCmCb = nullptr;
        const uint32_t ulRet = HttpCmAllocCmCb(x, nullptr, HTTP_CM_LINK_TYPE_STATIC_PERST, e.ulUserLinkId,
                                               &e.stTptLinkInfo, &pstCmCb);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Call HttpCmAllocCmCb Failed. FUNC: %s ExtInfo: ulPerstLinkNum=%lu, CurLinkId=%lu",
                     static_cast<unsigned long>(c->ulPerstLinkNum), static_cast<unsigned long>(i));
            return ulRet;
        }
        // Writes into the caller's configuration: the list is reached through a pointer, so const
        // on c does not protect it. The caller learns the id of each created link this way.
        e.ulHttpCmCbId = pstCmCb->ulHttpCmCbId;
        pstCmCb->ulTlsType = e.stTlsParam.ulTlsType;
        // Only the pointer is stored, so the TLS context must live as long as the link uses it.
        pstCmCb->pvTlsCtx = e.stTlsParam.pvTlsCtx;
        pstCmCb->ulTlsParam = e.stTlsParam.ulTlsParam;
    }
    return 0;
}

}  // namespace

extern "C" {

// Multiplies two sizes and returns 0 for anything unusable: an empty array, a factor above 32 bits
// or more than 2 GiB. 1000 * 64 gives 64000, while 3,000,000 * 1024 = 3,072,000,000 exceeds
// 2,147,483,648 and gives 0. Exactly 2 GiB is still accepted.
uint32_t HttpCmArraySize(uint64_t ulCount, uint64_t ulElmntSize) {
    const uint64_t ulSize = ulCount * ulElmntSize;  // both below 2^32: no wrap in 64 bits
    if (ulCount > UINT32_MAX || ulElmntSize > UINT32_MAX || ulSize == 0 || ulSize > 0x80000000ull) return 0;
    return static_cast<uint32_t>(ulSize);
}

// The caller owns the new list and frees it under HTTP_MID_CM. *ppstDst is cleared first, so after
// any error it is null and can be passed to FreeCm.
uint32_t HttpCmCopyAddrList(uint32_t ulNum, const HttpIpAddr *pstSrc, HttpIpAddr **ppstDst) {
    *ppstDst = nullptr;
    // The upper bound also comes before the multiplication below, which is done in 32 bits.
    if (ulNum == 0 || ulNum > kHttpCmMaxAddrNum || pstSrc == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    const uint32_t ulSize = ulNum * static_cast<uint32_t>(sizeof(HttpIpAddr));
    auto *p = static_cast<HttpIpAddr *>(HttpDynAlloc(HTTP_MID_CM, ulSize));
    if (p == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    std::memcpy(p, pstSrc, ulSize);
    *ppstDst = p;
    return 0;
}

// Empties an end point but does not free the structure itself. As the pointer is cleared, calling
// it again on the same end point is harmless; pstEp must not be null.
void HttpCmFreeEndPoint(HttpEndPointAddr *pstEp) {
    FreeCm(pstEp->pstIpAddrList);
    pstEp->iPort = 0;
    pstEp->ulIpAddrNum = 0;
    pstEp->pstIpAddrList = nullptr;
}

}  // extern "C"

// Picks one counter of the context and adds to it while holding the statistics mutex. The counters
// are 32-bit and wrap to zero after 4,294,967,295.
void HttpCmStatAdd(HttpCmCtx *pstCmCtx, HttpCmStat enStat, uint32_t ulAmount) {
    // A failed lock is logged and the count still goes on.
    const bool bLocked = HTTP_CM_LOCK(pstCmCtx->pCmStatMutex) == 0;
    if (!bLocked)
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu",
                 static_cast<unsigned long>(pstCmCtx->ulHttpCmCtxId));
    // Starting with the sent counter keeps pul valid if enStat matches none of the cases.
    uint32_t *pul = &pstCmCtx->ulMsgSndCnt;
    switch (enStat) {
    case HttpCmStat::MsgSnd: pul = &pstCmCtx->ulMsgSndCnt; break;
    case HttpCmStat::MsgRcv: pul = &pstCmCtx->ulMsgRcvCnt; break;
    case HttpCmStat::LinkRecv: pul = &pstCmCtx->ulLinkRecvCnt; break;
    case HttpCmStat::LinkCreate: pul = &pstCmCtx->ulLinkCreateCnt; break;
    case HttpCmStat::LinkDelete: pul = &pstCmCtx->ulLinkDeleteCnt; break;
    }
    *pul += ulAmount;
    // Unlocks only what was locked; after a failed lock the mutex is not held here.
    if (bLocked) HTTP_CM_UNLOCK(pstCmCtx->pCmStatMutex);
}

extern "C" {

// Returns the current length and prepares the next one, going back to the minimum once the maximum
// would be passed. If the step were 1000, with bounds 1000 and 3000, successive calls would return
// 1000, 2000, 3000 and 1000 again. The sum is made in 64 bits, so a length near the 32-bit limit
// cannot wrap and slip under the maximum.
uint32_t HttpCmNextReEstLen(HttpCmCtx *pstCmCtx) {
    const uint32_t ulLen = pstCmCtx->ulReEstTimerLen;
    const uint64_t ulNext = uint64_t{ulLen} + kHttpCmReEstStepMs;
    pstCmCtx->ulReEstTimerLen = ulNext > pstCmCtx->ulTimerReEstMax ? pstCmCtx->ulTimerReEstMin
                                                                   : static_cast<uint32_t>(ulNext);
    return ulLen;
}

// Starts one timer for each static persistent link, with the same length for a whole batch, so
// that links come up in waves. The link timer group and the minimum and maximum lengths must
// already be in the context. On a failure the timers started so far keep running and their links
// keep the flag.
uint32_t HttpCmInitPerstLink(HttpCmCtx *x) {
    HTTP_TRACE();
    const uint32_t ulCount = x->StaticPerstConnList.ulCount;
    // The number of links in complete batches, rounded down: with a batch of 10, 25 links give 20.
    // It only selects which of the two log texts is used.
    const uint32_t ulFull = ulCount / kHttpCmPerstBatch * kHttpCmPerstBatch;
    HttpListNode *pstNode = x->StaticPerstConnList.pstHead;
    uint32_t ulLen = 0;
    for (uint32_t i = 0; i < ulCount && pstNode != nullptr; ++i, pstNode = pstNode->pstNext) {
        // Steps at the first link of each batch. Together with the step after the loop this makes
        // count / batch + 1 steps: with a batch of 10, 25 links step at 0, 10 and 20, while 20
        // links step at 0 and 10 and once more at the end.
        if (i % kHttpCmPerstBatch == 0) ulLen = HttpCmNextReEstLen(x);
        HttpCmCb *b = HttpCmNodeOwner<HttpCmCb>(pstNode);
        if (HttpStartTimer(x->pCmCbTimerGrp, x->ulHttpCmCtxId, HTTP_CM_CB_ID_INDEX(b->ulHttpCmCbId),
                           HTTP_CM_TIMER_LINK, b->ulTimerSeq, ulLen) != 0) {
            HTTP_LOG(1, i < ulFull ? "[HTTP] 1) HttpStartTimer return failed FUNC: %s,  ExtInfo: ulRet=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enTimerName=%d, ulTimerLen=%lu"
                                   : "[HTTP] 2) HttpStartTimer return failed FUNC: %s,  ExtInfo: ulRet=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enTimerName=%d, ulTimerLen=%lu",
                     225u, static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                     static_cast<int>(HTTP_CM_TIMER_LINK), static_cast<unsigned long>(ulLen));
            return HTTP_ERR(225);
        }
        b->ulFlags |= HTTP_CM_CB_FLAG_START_TIMER;
    }
    // After the full batches the length steps once more, for the remainder (even an empty one).
    if (ulCount % kHttpCmPerstBatch == 0) static_cast<void>(HttpCmNextReEstLen(x));
    return 0;
}

// Initializes the context at index ulCmCtxId, which must lie within pstCmCtx. On an error it
// returns with the finished parts still in the context, ready for HttpCmCtxDeInit.
uint32_t HttpCmCtxInit(uint32_t ulCmCtxId, const HttpCmCfgInfo *c) {
    HTTP_TRACE();
    // An inactive configuration counts as success and leaves the context untouched, so a zero
    // result alone does not say that a context was built.
    if (c->bIsActCmCtx != 1) return 0;
    uint32_t ulRet = HttpCmCheckCtxInitParam(c);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmCheckCtxInitParamCheck Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    HttpCmCtx *x = &g_httpStackCmInfo.pstCmCtx[ulCmCtxId];
    HttpCmSetCtxParam(ulCmCtxId, c, x);
    ulRet = CreateMutex(&x->pCmCtxMutex);
    if (ulRet != 0) {
        x->pCmCtxMutex = nullptr;
        HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE(CmCtx) returns failure. FUNC: %s, ExtInfo: ulRet = %lu, pstCmCtx->ulHttpCmCtxId=%lu ",
                 static_cast<unsigned long>(ulRet), static_cast<unsigned long>(ulCmCtxId));
        return HTTP_ERR(16);
    }
    ulRet = CreateMutex(&x->pCmStatMutex);
    if (ulRet != 0) {
        x->pCmStatMutex = nullptr;
        HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE(CmStat) returns failure. FUNC: %s, ExtInfo: ulRet = %lu, pstCmCtx->ulHttpCmCtxId=%lu ",
                 static_cast<unsigned long>(ulRet), static_cast<unsigned long>(ulCmCtxId));
        return HTTP_ERR(16);
    }
    ulRet = HttpCmCopyLocAddrList(x, c);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmCopyLocAddrList Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    // The lists have to be empty before any control block can be linked into them, which is why
    // this precedes the pools and the persistent links.
    x->stGrpList = HttpList{};
    x->StaticPerstConnList = HttpList{};
    x->DynPerstConnList = HttpList{};
    x->NonPerstConnList = HttpList{};
    ulRet = HttpCmInitCtrlBlock(x);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmInitCtrlBlock Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    // The link array has to exist already, and the mutexes have to be there before
    // HttpCmCopyPerstLinkList allocates links from it. Without mutex support the loop ends at
    // once.
    for (uint32_t i = 0; i < x->ulMaxCmCbNum && HttpCmHasMutexes(); ++i) {
        ulRet = CreateMutex(&x->pstCmCbArray[i].pCmCbMutex);
        if (ulRet != 0) {
            x->pstCmCbArray[i].pCmCbMutex = nullptr;
            HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE(CmCB) returns failure. FUNC: %s,  ExtInfo: ulRet = %lu, ulHttpCmCtxId=%lu ",
                     static_cast<unsigned long>(ulRet), static_cast<unsigned long>(ulCmCtxId));
            return HTTP_ERR(16);
        }
    }
    ulRet = HttpCmCopyPerstLinkList(x, c);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmCopyPerstLinkList Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    x->ulTimerWaitRsp = c->ulTimerWaitRsp;
    // Minutes become seconds: 5 gives 300, and a week of 10,080 minutes gives 604,800.
    x->ulKeepAliveSecs = c->ulTimerKeepAlive * 60;  // at most a week: no wrap
    // Both bounds must be stored before HttpCmInitPerstLink runs, because HttpCmNextReEstLen
    // compares against them.
    x->ulTimerReEstMin = c->ulTimerReEstMin;
    x->ulTimerReEstMax = c->ulTimerReEstMax;
    ulRet = InitTimerGroups(x);
    if (ulRet != 0) return ulRet;
    if (c->ulPerstLinkNum != 0) {
        ulRet = HttpCmInitPerstLink(x);
        if (ulRet != 0) {
            HTTP_LOG(1, "[HTTP] HttpCmInitPerstLink return failed. FUNC: %s, ExtInfo: ulRet = %lu, ulPerstLinkNum = %lu ",
                     static_cast<unsigned long>(ulRet), static_cast<unsigned long>(c->ulPerstLinkNum));
            return ulRet;
        }
    }
    return 0;
}

// Works on a complete or a half-built context: loops are skipped when their array is null, and
// helpers ignore empty fields. Links, groups and messages are released through their own functions
// while the pools they may refer to still exist; the context and statistics mutexes go near the
// end. Afterwards the structure is all zero and no longer marked as used.
void HttpCmCtxDeInit(HttpCmCtx *x) {
    HTTP_TRACE();
    // 1. links, each under its own mutex, then every link mutex
    for (uint32_t i = 0; x->pstCmCbArray != nullptr && i < x->ulMaxCmCbNum; ++i) {
        HttpCmCb *b = &x->pstCmCbArray[i];
        if (b->bIsUsed != 1) continue;
        // Reset even when the lock fails: the pool goes next and the link's copies with it.
        const bool bLocked = HTTP_CM_LOCK(b->pCmCbMutex) == 0;
        const uint32_t ulRet = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DESTROY);
        // The unlock is left out in two cases: the lock was never taken, or the reset itself
        // reports a lock failure.
        if (bLocked && HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    }
    for (uint32_t i = 0; x->pstCmCbArray != nullptr && i < x->ulMaxCmCbNum; ++i)
        DeleteMutex(&x->pstCmCbArray[i].pCmCbMutex);
    // 3. groups
    for (uint32_t i = 0; x->pstGrpCbArray != nullptr && i < x->ulMaxGrpCbNum; ++i) {
        HttpCmGrpCb *g = &x->pstGrpCbArray[i];
        if (g->bIsUsed != 1) continue;
        // Forces the reference count to 1, whatever it was, so that links which still counted as
        // users do not matter at this point.
        g->ulRefs = 1;
        static_cast<void>(HttpCmFreeGrpCb(x, g, nullptr));
    }
    ReleasePool(&x->pstGrpCbArray, &x->hdlGrpCbList);
    x->stGrpList = HttpList{};
    // 4 before 2: messages name their links
    for (uint32_t i = 0; x->pstMsgCbArray != nullptr && i < x->ulMaxMsgCbNum; ++i) {
        HttpCmMsgCb *m = &x->pstMsgCbArray[i];
        if (m->bIsUsed != 1) continue;
        // Takes away the list mark first, so the message is freed as one that belongs to no list.
        m->ulListIn = HTTP_CM_LIST_NONE;
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
    }
    ReleasePool(&x->pstCmCbArray, &x->hdlCmCbList);
    x->DynPerstConnList = HttpList{};
    // Goes through all blocks, used or not, and releases the string each one refers to. This has
    // to happen before the array holding the handles is freed.
    for (uint32_t i = 0; x->pstMsgBlockArray != nullptr && i < x->ulMsgBlkCbNum; ++i)
        HttpApiSmReleaseRefString(&x->pstMsgBlockArray[i].hdlData);
    ReleasePool(&x->pstMsgBlockArray, &x->hdlMsgBlkCbList);
    ReleasePool(&x->pstMsgCbArray, &x->hdlMsgCbList);
    // 5. held pools and TLS blocks
    for (uint32_t i = 0; x->pstCmCachedMsgArrayInd != nullptr && i < x->ulCmMaxCachedMsgNumInd; ++i)
        if (x->pstCmCachedMsgArrayInd[i].bIsUsed == 1) HttpCmFreeCmCachedMsgInd(x, &x->pstCmCachedMsgArrayInd[i]);
    ReleasePool(&x->pstCmCachedMsgArrayInd, &x->hdlCmCachedMsgIndList);
    for (uint32_t i = 0; x->pstCmCachedMsgArrayReq != nullptr && i < x->ulCmMaxCachedMsgNumReq; ++i)
        if (x->pstCmCachedMsgArrayReq[i].bIsUsed == 1) HttpCmFreeCmCachedMsgReq(x, &x->pstCmCachedMsgArrayReq[i]);
    ReleasePool(&x->pstCmCachedMsgArrayReq, &x->hdlCmCachedMsgReqList);
    ReleasePool(&x->pstCmTlsCtxCbArray, &x->hdlCmTlsCtxCbList);
    // 6. timer groups (their pending expiries go with them)
    void **apGrp[] = {&x->pGlbTimerGrp, &x->pCmCbTimerGrp, &x->pMsgCbTimerGrp};
    // Walks over the addresses of the fields rather than their values, so that each pointer can be
    // cleared in the context. That happens even if the platform has no delete function.
    for (void **ppGrp : apGrp) {
        if (*ppGrp != nullptr && g_httpSmpSspInfo.pfnTimerGrpDelete != nullptr) g_httpSmpSspInfo.pfnTimerGrpDelete(*ppGrp);
        *ppGrp = nullptr;
    }
    // 7. local addresses
    FreeLocAddrList(x->pstLocAddrList, x->ulLocAddrNum);
    x->pstLocAddrList = nullptr;
    x->ulLocAddrNum = 0;
    // 8. lists, mutexes, framing states
    x->StaticPerstConnList = HttpList{};
    x->NonPerstConnList = HttpList{};
    DeleteMutex(&x->pCmStatMutex);
    DeleteMutex(&x->pCmCtxMutex);
    FreeCm(x->pstDlmtInfoCbArray);
    x->pstDlmtInfoCbArray = nullptr;
    DeleteMutex(&x->pCmDelimitInfoMutex);
    // 9.
    std::memset(static_cast<void *>(x), 0, sizeof(*x));
}

}  // extern "C"
