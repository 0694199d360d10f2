// Local address lists of the core contexts, and the end points of a block going down.
#include <cstring>

#include "core_internal.h"
#include "dsm_records.h"
#include "diag.h"

// Keeps a list of local end points for each core context: adds and deletes entries, copies the
// list out to a caller, and fills the local and remote ends of a block's link description. List
// arrays live in run-time memory and are replaced as a whole when an entry comes or goes, so a
// failed allocation leaves the old list in place. Add and delete enter through EnterList, which
// returns with hCtxMutex held, and leave through one unlock at the end. Copies handed out are made
// under that same mutex but from the receiver's own memory, since a later add or delete may free
// what they were copied from.
HTTP_SOURCE_FILE(21, HTTP_LOGMOD_CORE)

namespace {

// Takes null, which lets a failure path release several allocations without asking which of them
// succeeded. Only for memory from DynArray, not for memory from an HttpMemCp.
void FreeCore(void *pv) {
    if (pv != nullptr) g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CORE, pv);
}

// n records of T from the host (run-time memory), zero-filled; null when the size does not fit.
template <typename T>
T *DynArray(uint32_t ulNum) {
    // The product is formed in 64 bits so that an oversized count is caught and not wrapped. With
    // a 16-byte T, 0x10000000 records need 0x100000000 bytes, which 32 bits would cut to 0. A
    // count of 0 also gives null, so a caller can't tell it from a failed allocation.
    const uint64_t ullBytes = static_cast<uint64_t>(ulNum) * sizeof(T);
    if (ullBytes == 0 || ullBytes > UINT32_MAX) return nullptr;
    void *pv = HttpDynAlloc(HTTP_MID_CORE, static_cast<uint32_t>(ullBytes));
    if (pv != nullptr) std::memset(pv, 0, static_cast<size_t>(ullBytes));
    return static_cast<T *>(pv);
}

// Same size rules as DynArray, but the memory comes from the allocator in pstMemCp, so the result
// must not go to FreeCore.
template <typename T>
T *MemCpArray(HttpMemCp *pstMemCp, uint32_t ulNum) {
    const uint64_t ullBytes = static_cast<uint64_t>(ulNum) * sizeof(T);
    if (ullBytes == 0 || ullBytes > UINT32_MAX) return nullptr;
    void *pv = pstMemCp->pfnAlloc(pstMemCp, static_cast<uint32_t>(ullBytes));
    if (pv != nullptr) std::memset(pv, 0, static_cast<size_t>(ullBytes));
    return static_cast<T *>(pv);
}

// A given end point the lists take: one address, with its array.
bool EndPointAccepted(const HttpEndPointAddr *pstEp) {
    return pstEp->pstIpAddrList != nullptr && pstEp->ulIpAddrNum == 1;
}

// The context of an id that is in use (its mutex exists), or null.
HttpCoreCtx *UsedCtx(uint32_t ulCtxId) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    return (pstCtx != nullptr && pstCtx->bIsUsed == 1) ? pstCtx : nullptr;
}

// Stops at the first match. A return of 0 means the walk met no broken entry, whether or not a
// match turned up; pbFound tells which. Caller holds hCtxMutex, as the walk reads the count and
// the array together.
uint32_t HttpCoreAddLocAddrIterateExistingList(const HttpCoreCtx *pstCtx, const HttpEndPointAddr *pstLocAddr,
                                               bool *pbFound) {
    *pbFound = false;
    for (uint32_t i = 0; i < pstCtx->ulNumofLocAddr; ++i) {
        const HttpEndPointAddr &e = pstCtx->pstLocAddrList[i];
        // Tested before the comparison. A broken entry ahead of a match ends the walk with an
        // error, and the add is then refused.
        if (e.pstIpAddrList == nullptr) {
            HTTP_LOG(3, "[HTTP] pstIpAddrList is null ptr. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, i=%lu.",
                     static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(i));
            return HTTP_ERR(kCoreKindNullPtr);
        }
        if (HttpEndPointIsSame(&e, pstLocAddr, 1) == 1) {
            *pbFound = true;
            return 0;
        }
    }
    return 0;
}

// The list grown by a copy of pstLocAddr; nothing changes on failure. Caller holds hCtxMutex.
uint32_t HttpCoreGetNewAddrList(HttpCoreCtx *pstCtx, const HttpEndPointAddr *pstLocAddr) {
    auto *pstNew = DynArray<HttpEndPointAddr>(pstCtx->ulNumofLocAddr + 1);
    auto *pstAddr = DynArray<HttpIpAddr>(pstLocAddr->ulIpAddrNum);
    // At UINT32_MAX the count plus 1 wraps to 0, so no larger list can be made. One of the two
    // allocations may have succeeded when the other failed, so both are released here.
    if (pstCtx->ulNumofLocAddr == UINT32_MAX || pstNew == nullptr || pstAddr == nullptr) {
        FreeCore(pstNew);
        FreeCore(pstAddr);
        HTTP_DBG_PRINT(3, "[HTTP] pstIpAddrList Malloc failed FUNC: %s ");
        return HTTP_ERR(kCoreKindMalloc);
    }
    if (pstCtx->ulNumofLocAddr != 0)
        std::memcpy(pstNew, pstCtx->pstLocAddrList, sizeof(HttpEndPointAddr) * pstCtx->ulNumofLocAddr);
    // The new entry gets its own address array, so the list does not depend on the caller's memory
    // after the add.
    std::memcpy(pstAddr, pstLocAddr->pstIpAddrList, sizeof(HttpIpAddr) * pstLocAddr->ulIpAddrNum);
    // The old count is the index of the new last entry: a list of 2 becomes one of 3 with the new
    // end point at index 2.
    pstNew[pstCtx->ulNumofLocAddr] = HttpEndPointAddr{pstLocAddr->iPort, pstLocAddr->ulIpAddrNum, pstAddr};
    // Only the outer array is freed. The address arrays of the old entries are still in use,
    // because the memcpy above moved their pointers into pstNew.
    FreeCore(pstCtx->pstLocAddrList);
    pstCtx->pstLocAddrList = pstNew;
    ++pstCtx->ulNumofLocAddr;
    return 0;
}

// The list without entry ulIndex; nothing changes on failure. Caller holds hCtxMutex.
uint32_t HttpCoreCopyAddrList(HttpCoreCtx *pstCtx, uint32_t ulIndex, const HttpEndPointAddr *pstLocAddr) {
    // Fetched before the outer array is freed; this address array is the only one that goes away
    // with the entry.
    HttpIpAddr *pstRemoved = pstCtx->pstLocAddrList[ulIndex].pstIpAddrList;
    // The last entry needs its own path: a new array of 0 records would come back null from
    // DynArray and be taken for a failed allocation.
    if (pstCtx->ulNumofLocAddr == 1) {
        FreeCore(pstRemoved);
        FreeCore(pstCtx->pstLocAddrList);
        pstCtx->pstLocAddrList = nullptr;
        pstCtx->ulNumofLocAddr = 0;
        return 0;
    }
    auto *pstNew = DynArray<HttpEndPointAddr>(pstCtx->ulNumofLocAddr - 1);
    if (pstNew == nullptr) {
        HTTP_LOG(3, "[HTTP] Alloc Mem Failed. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, MaxCoreCtxId=%lu, pstLocAddr=%p",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId),
                 static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX),
                 static_cast<const void *>(pstLocAddr));
        return HTTP_ERR(kCoreKindMalloc);
    }
    // j advances only for entries that stay, which closes the gap and keeps the order. With 3
    // entries and ulIndex 1, old entries 0 and 2 land at 0 and 1.
    for (uint32_t i = 0, j = 0; i < pstCtx->ulNumofLocAddr; ++i)
        if (i != ulIndex) pstNew[j++] = pstCtx->pstLocAddrList[i];
    // Nothing is released until the shorter array is complete. The surviving address arrays now
    // belong to pstNew, so they are not freed.
    FreeCore(pstRemoved);
    FreeCore(pstCtx->pstLocAddrList);
    pstCtx->pstLocAddrList = pstNew;
    --pstCtx->ulNumofLocAddr;
    return 0;
}

// The lock's own code goes to the log only; the caller gets kCoreKindLock. pcFunc puts the calling
// function's name in the log.
uint32_t LockCtx(HttpCoreCtx *pstCtx, const char *pcFunc) {
    const uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    if (ulRet == 0) return 0;
    HTTP_LOG_AS(1, pcFunc, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu",
                static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(ulRet));
    return HTTP_ERR(kCoreKindLock);
}

// Copies an end point into a block's link description, from the transaction's page memory.
uint32_t CopyToLink(HttpCoreCb *pstCb, const HttpEndPointAddr *pstSrc, int32_t *piPort, uint32_t *pulNum,
                    HttpIpAddr **ppstList) {
    // The copy goes to a local first, so a failure leaves the three output fields as they were.
    HttpEndPointAddr stCopy{};
    const uint32_t ulRet = HttpDsmCopyEndPointAddr(pstSrc, pstCb->pMemCp, &stCopy);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpDsmCopyEndPointAddr return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    *piPort = stCopy.iPort;
    *pulNum = stCopy.ulIpAddrNum;
    *ppstList = stCopy.pstIpAddrList;
    return 0;
}

// Texts of the checks an add or a delete makes before it works on the list.
struct ListTexts {
    // Log level for a bad end point or context. A lock failure is logged at level 1 regardless.
    uint32_t ulLevel;
    const char *pcBadEndPoint;
    const char *pcBadCtx;
    const char *pcLock;
};
// The conversions in each text must match the arguments EnterList passes, in their order; the
// function name comes first.
constexpr ListTexts kAddTexts = {3, "[HTTP] Invalid Parameter FUNC: %s ExtInfo:  pstLocAddr->ulIpAddrNum = %d",
                                 "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx = HTTP_NULL_PTR",
                                 "[HTTP] Lock failure. FUNC:  %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu"};
constexpr ListTexts kDelTexts = {2, "[HTTP] Invalid Parameter FUNC: %s ExtInfo:  pstLocAddr->ulIpAddrNum = %d",
                                 "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d",
                                 "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu"};

// The end point and the context checked (a context not in use has no mutex), then hCtxMutex
// taken: 0 with the mutex held, or the refusal.
uint32_t EnterList(uint32_t ulCtxId, const HttpEndPointAddr *pstLocAddr, const ListTexts &t, const char *pcFunc,
                   HttpCoreCtx **ppstCtx) {
    // Checked before any lock is taken, so a refusal leaves nothing to unlock. pstLocAddr itself
    // must not be null.
    if (!EndPointAccepted(pstLocAddr)) {
        HTTP_DBG_PRINT_AS(t.ulLevel, pcFunc, t.pcBadEndPoint, static_cast<int>(pstLocAddr->ulIpAddrNum));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    HttpCoreCtx *pstCtx = UsedCtx(ulCtxId);
    if (pstCtx == nullptr) {
        HTTP_DBG_PRINT_AS(t.ulLevel, pcFunc, t.pcBadCtx, 0);
        return HTTP_ERR(kCoreKindCtx);
    }
    const uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    if (ulRet != 0) {
        HTTP_LOG_AS(1, pcFunc, t.pcLock, static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kCoreKindLock);
    }
    *ppstCtx = pstCtx;
    return 0;
}

}  // namespace

extern "C" {

// For lists in run-time memory only; the copies HttpCoreGetLocAddr hands out come from another
// allocator. The address arrays go first, as their pointers are read from the list. The context's
// own pointer and count are not reset here.
void HttpCoreFreeLocAddrList(HttpEndPointAddr *pstList, uint32_t ulCount) {
    if (pstList == nullptr) return;
    for (uint32_t i = 0; i < ulCount; ++i) FreeCore(pstList[i].pstIpAddrList);
    FreeCore(pstList);
}

uint32_t HttpCoreAddLocAddr(uint32_t ulCoreCtxId, const HttpEndPointAddr *pstLocAddr) {
    HTTP_TRACE();
    HttpCoreCtx *pstCtx = nullptr;
    uint32_t ulRet = EnterList(ulCoreCtxId, pstLocAddr, kAddTexts, __func__, &pstCtx);
    if (ulRet != 0) return ulRet;
    bool bFound = false;
    // An end point already in the list is not added again, and the call still returns 0.
    ulRet = HttpCoreAddLocAddrIterateExistingList(pstCtx, pstLocAddr, &bFound);
    if (ulRet == 0 && !bFound) ulRet = HttpCoreGetNewAddrList(pstCtx, pstLocAddr);
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    return ulRet;
}

uint32_t HttpCoreDelLocAddr(uint32_t ulCoreCtxId, const HttpEndPointAddr *pstLocAddr) {
    HTTP_TRACE();
    HttpCoreCtx *pstCtx = nullptr;
    uint32_t ulRet = EnterList(ulCoreCtxId, pstLocAddr, kDelTexts, __func__, &pstCtx);
    if (ulRet != 0) return ulRet;
    if (pstCtx->ulNumofLocAddr == 0) {
        ulRet = HTTP_ERR(kCoreKindNotFound);
    } else {
        uint32_t i = 0;
        while (i < pstCtx->ulNumofLocAddr && HttpEndPointIsSame(&pstCtx->pstLocAddrList[i], pstLocAddr, 1) != 1) ++i;
        // The search ran off the end without a match. Otherwise i is the first matching entry, and
        // only that one is removed.
        if (i == pstCtx->ulNumofLocAddr) {
            HTTP_LOG(3,
                     "[HTTP] Dest EndPoint not found. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, MaxCoreCtxId=%lu, "
                     "pstLocAddr=%p",
                     static_cast<unsigned long>(ulCoreCtxId),
                     static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX),
                     static_cast<const void *>(pstLocAddr));
            ulRet = HTTP_ERR(kCoreKindNotFound);
        } else {
            ulRet = HttpCoreCopyAddrList(pstCtx, i, pstLocAddr);
        }
    }
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    return ulRet;
}

uint32_t HttpCoreGetLocAddr(uint32_t ulCoreCtxId, HttpLocAddrInfo *pstInfo) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstInfo->pstMemcp;
    // Refused before pstInfo is written, so its count and list keep their old values here. The
    // later refusals leave them at 0 and null, or partly filled.
    if (pstMemCp == nullptr || pstMemCp->pvCtx == nullptr || pstMemCp->pfnAlloc == nullptr ||
        pstMemCp->pfnFree == nullptr) {
        HTTP_LOG(3,
                 "[HTTP] Input null ptr. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, HTTP_CORE_MAX_CTX=%lu, "
                 "pstLocAddrInfo=%p, pstMemcp=null",
                 static_cast<unsigned long>(ulCoreCtxId),
                 static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX), static_cast<void *>(pstInfo));
        return HTTP_ERR(kCoreKindNullPtr);
    }
    pstInfo->ulCount = 0;
    pstInfo->pstEndPointList = nullptr;
    HttpCoreCtx *pstCtx = UsedCtx(ulCoreCtxId);
    if (pstCtx == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d", 0);
        return HTTP_ERR(kCoreKindCtx);
    }
    uint32_t ulRet = LockCtx(pstCtx, __func__);
    if (ulRet != 0) return ulRet;
    // Read under the mutex so that the count and the array belong together. An empty list returns
    // 0 with count 0 and a null list.
    const uint32_t ulNum = pstCtx->ulNumofLocAddr;
    if (ulNum != 0) {
        // Entries are zeroed first and take only copies: nothing handed out points into the core.
        auto *pstList = MemCpArray<HttpEndPointAddr>(pstMemCp, ulNum);
        if (pstList == nullptr) {
            HTTP_LOG(3, "[HTTP] malloc fail. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, pstEndPointList=0",
                     static_cast<unsigned long>(ulCoreCtxId));
            ulRet = HTTP_ERR(kCoreKindMalloc);
        } else {
            // Set before the entries are filled. If entry 2 of 4 fails, the caller gets an error
            // with ulCount 4, entries 0 and 1 filled and 2 and 3 zeroed; nothing is freed here.
            pstInfo->ulCount = ulNum;
            pstInfo->pstEndPointList = pstList;
        }
        for (uint32_t i = 0; ulRet == 0 && i < ulNum; ++i) {
            const HttpEndPointAddr &e = pstCtx->pstLocAddrList[i];
            // Without this test an entry with no addresses would make MemCpArray return null and
            // be reported as a lack of memory.
            if (e.ulIpAddrNum == 0 || e.pstIpAddrList == nullptr) {
                HTTP_LOG(2, "[HTTP] Local addr error. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, pstEndPointList=0, i=%lu",
                         static_cast<unsigned long>(ulCoreCtxId), static_cast<unsigned long>(i));
                ulRet = HTTP_ERR(HTTP_KIND_FAILED);
                break;
            }
            auto *pstAddr = MemCpArray<HttpIpAddr>(pstMemCp, e.ulIpAddrNum);
            if (pstAddr == nullptr) {
                HTTP_LOG(3, "[HTTP] malloc fail. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, pstEndPointList=0, i=%lu",
                         static_cast<unsigned long>(ulCoreCtxId), static_cast<unsigned long>(i));
                ulRet = HTTP_ERR(kCoreKindMalloc);
                break;
            }
            std::memcpy(pstAddr, e.pstIpAddrList, sizeof(HttpIpAddr) * e.ulIpAddrNum);
            pstList[i] = HttpEndPointAddr{e.iPort, e.ulIpAddrNum, pstAddr};
        }
    }
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    return ulRet;
}

// Caller holds the block's mutex; takes hCtxMutex for entry 0 of the list.
uint32_t HttpCoreCopyLocRemEndPointAddr(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpCoreCmMsg *pstCoreCmMsg,
                                        uint32_t *piRelcomReason) {
    HTTP_TRACE();
    HttpCoreTptLinkInfo &l = pstCoreCmMsg->stTptLinkInfo;
    l.enProtType = 1;
    uint32_t ulRet = 0;
    // The block's own local end point takes precedence over the context's list and needs no
    // context lock.
    if (pstCb->stNextHop.bIsLocEpValid != 0) {
        ulRet = CopyToLink(pstCb, &pstCb->stNextHop.stLocEndPoint, &l.iLocPort, &l.ulLocIpAddrNum,
                           &l.pstLocIpAddrList);
    } else {
        // The mutex stays held through the copy, because an add or delete frees the array that
        // entry 0 sits in. An empty list is no error: the local fields stay untouched and the
        // remote end is still copied. A lock failure returns the lock's own code.
        ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
        if (ulRet == 0) {
            if (pstCtx->ulNumofLocAddr != 0)
                ulRet = CopyToLink(pstCb, &pstCtx->pstLocAddrList[0], &l.iLocPort, &l.ulLocIpAddrNum,
                                   &l.pstLocIpAddrList);
            HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
        }
    }
    if (ulRet == 0)
        ulRet = CopyToLink(pstCb, &pstCb->stNextHop.stRemEndPoint, &l.iRemPort, &l.ulRemIpAddrNum,
                           &l.pstRemIpAddrList);
    // One place for all failures, the lock included; on success the caller's reason is not
    // touched.
    if (ulRet != 0) *piRelcomReason = HTTP_RELCOM_ENCODE_FAIL;
    return ulRet;
}

}  // extern "C"
