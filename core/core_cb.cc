// Transaction control blocks: take, reset, free, identity, client set-up, parked blocks, link
// persistence, and the statistics counters of a context.
#include <cstddef>
#include <cstring>

#include "core_internal.h"
#include "dsm_internal.h"
#include "dsm_records.h"
#include "diag.h"

// Manages the life of transaction control blocks, which sit in a per-context array whose indexes
// are also the ids of the free list. A block is taken under the context mutex, reset and marked
// used under its own, filled in for a client request, and at the end stripped of its references
// and zeroed. The generation outlives each reset, so an identity noted earlier tells whether a
// block still serves the same transaction after its mutex was let go. Code holding a block's mutex
// may take the context mutex, so the two must not be nested the other way round.
HTTP_SOURCE_FILE(2, HTTP_LOGMOD_CORE)

namespace {

// Zeroes the block but what outlives its transactions: mutex, timer sequence, generation. The
// survivors are never written here, not even with their own value: another thread may be reading
// the mutex handle to lock the block while it is being reset.
void ZeroCbKeepingSurvivors(HttpCoreCb *pstCb) {
    // A byte range of the block that must be left untouched.
    struct Span {
        size_t off;
        size_t len;
    };
    // A new member that has to survive a reset needs an entry here, and the sort bound below must
    // grow with the list.
    Span a[] = {{offsetof(HttpCoreCb, hCbMutex), sizeof(pstCb->hCbMutex)},
                {offsetof(HttpCoreCb, ulTimerSeqId), sizeof(pstCb->ulTimerSeqId)},
                {offsetof(HttpCoreCb, ulGeneration), sizeof(pstCb->ulGeneration)}};
    // Sorting frees the code from the member order in the struct. Out of order, k.off - pos below
    // would go under zero and wrap to an enormous length.
    for (size_t i = 1; i < 3; ++i)  // in address order
        for (size_t j = i; j > 0 && a[j - 1].off > a[j].off; --j) {
            const Span t = a[j];
            a[j] = a[j - 1];
            a[j - 1] = t;
        }
    auto *p = reinterpret_cast<unsigned char *>(pstCb);
    size_t pos = 0;
    for (const Span &k : a) {
        // Clears the gap before each survivor. With survivors at 8 (8 bytes), 40 (4) and 44 (4) in
        // a block of 64, the gaps cleared are 0-7 and 16-39, an empty one at 44, and then 48-63
        // after the loop.
        std::memset(p + pos, 0, k.off - pos);
        pos = k.off + k.len;
    }
    std::memset(p + pos, 0, sizeof(*pstCb) - pos);
}

// Gives back a slot whose set-up failed. Called without the block's mutex, so the context mutex is
// not waited for while holding it.
void ReturnElement(HttpCoreCtx *pstCtx, uint32_t ulIndex) {
    if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex) != 0) return;  // the slot stays taken
    static_cast<void>(HttpLstmFreeElement(pstCtx->hdlHttpCoreCbList, ulIndex));
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
}

}  // namespace

extern "C" {

void HttpCoreStatReport(uint32_t ulGroup, uint32_t ulItem) {
    // Read once into a local, so the pointer tested is the pointer called.
    HttpStatCallbackFunc pfn = g_httpSmpSspInfo.pfnStatCallback;
    if (pfn != nullptr) pfn(ulGroup, ulItem, 1, 1, 0);
}

// ulIndex is not checked and must lie within aulStat.
void HttpCoreStatInc(HttpCoreCtx *pstCtx, uint32_t ulIndex) {
    const uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hStatMutex);
    if (ulRet != 0)
        HTTP_LOG(1,
                 "[HTTP] Stat Lock failure. FUNC:%s ExtInfo: ulHttpContextId=%lu, ulLocationID = "
                 "%lu, ulRetVal =%lu",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId),
                 static_cast<unsigned long>(HTTP_LOCK_LOC()), static_cast<unsigned long>(ulRet));
    // The counter is atomic, so the event is counted even when the lock failed; the unlock below
    // is tied to the lock having succeeded.
    pstCtx->aulStat[ulIndex].fetch_add(1, std::memory_order_relaxed);
    if (ulRet == 0) HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hStatMutex);
}

// Leaves the block free and not in use. The caller must hold the block's mutex or otherwise have
// it to itself.
void HttpCoreInitCb(HttpCoreCb *pstCb) {
    ZeroCbKeepingSurvivors(pstCb);
    // Ids are set to the invalid value because zero, left by the reset, is a real index.
    pstCb->stMethod.enMethodType = HTTP_INVALID_ID;
    pstCb->ulCoreCtxId = HTTP_INVALID_ID;
    pstCb->ulCoreCbId = HTTP_INVALID_ID;
    pstCb->ulHttpCmCtxId = HTTP_INVALID_ID;
    pstCb->ulHttpCmCbId = HTTP_INVALID_ID;
    pstCb->ulHttpUsrCtxId = HTTP_INVALID_ID;
    pstCb->ulHttpUsrCbId = HTTP_INVALID_ID;
    pstCb->enCoreCbState = HTTP_CORE_STATE_FREE;
    pstCb->enErrReason = HTTP_INVALID_ID;
    pstCb->stErrRspInfo.bIsPerstLink = 0;
    pstCb->stErrRspInfo.ulStatusCode = HTTP_INVALID_ID;
    // Links are kept by default; HttpCoreMsgSetLinkStatus withdraws this for a particular request.
    pstCb->bIsPerstLink = 1;
}

// Takes hCtxMutex, then (released again) the block's own mutex.
uint32_t HttpCoreAllocCb(HttpCoreCtx *pstCtx, uint32_t bIsServer, HttpCoreCb **ppstCoreCb) {
    HTTP_TRACE();
    *ppstCoreCb = nullptr;
    uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kCoreKindLock);
    }
    void *pvElem = nullptr;
    uint32_t ulIndex = 0;
    ulRet = HttpLstmGetFreeElement(pstCtx->hdlHttpCoreCbList, &pvElem, &ulIndex);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Get Free Core Cb failed FUNC: %s ExtInfo: ulResult = 0X%X, "
                 "pstCoreCtx->hdlHttpCoreCbList = %p",
                 ulRet, static_cast<void *>(pstCtx->hdlHttpCoreCbList));
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
        return HTTP_ERR(kCoreKindNoFreeCb);
    }
    uint32_t ulTimeStamp = 0;
    // Drawn under the context mutex so that no two clients get the same value until the counter
    // wraps. Server blocks keep 0.
    if (bIsServer == 0) ulTimeStamp = pstCtx->ulNextTimeStamp++;
    // Let go before the block's mutex is taken: HttpCoreFreeCb locks the context while its caller
    // holds the block, and the opposite order here could deadlock.
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);

    HttpCoreCb *pstCb = &pstCtx->pHttpCoreCbArray[ulIndex];
    // Also waits for a thread that is still freeing this slot, since the slot returns to the list
    // before the block is zeroed.
    ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(ulRet));
        ReturnElement(pstCtx, ulIndex);
        return HTTP_ERR(kCoreKindLock);
    }
    HttpCoreInitCb(pstCb);
    // Marks a new tenant. If slot 3 was noted at generation 7, freed and taken again, it is now at
    // 8 and HttpCoreCbIsSame turns the old note down.
    ++pstCb->ulGeneration;
    pstCb->ulCoreCbId = ulIndex;
    pstCb->enCoreCbState = HTTP_CORE_STATE_IDLE;
    pstCb->bIsServer = bIsServer != 0 ? 1 : 0;
    pstCb->ulCoreCtxId = pstCtx->ulCoreCtxId;
    pstCb->ulTimeStamp = ulTimeStamp;
    const HttpDsmPageSizes stPage = HttpDsmGetPageSizes();
    ulRet = HttpMmInnerCreateBufMem(stPage.ulBufMemInitPageSize, stPage.ulBufMemGrowPageSize, 0,
                                    &pstCb->pMemCp);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpMmCreateBufMem return failed FUNC: %s ExtInfo: ulResult = 0X%X, "
                 "pstCoreCb = %p, ulCoreCbId = %d",
                 ulRet, static_cast<void *>(pstCb), static_cast<int>(ulIndex));
        pstCb->pMemCp = nullptr;
        // bIsUsed is still 0 at this point, so a stray HttpCoreFreeCb would do nothing; the slot
        // is handed back directly instead.
        pstCb->enCoreCbState = HTTP_CORE_STATE_FREE;
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
        ReturnElement(pstCtx, ulIndex);
        return ulRet;
    }
    // Set last, so the identity check and the free ignore a block that is half made. The caller
    // receives the block unlocked.
    pstCb->bIsUsed = 1;
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    *ppstCoreCb = pstCb;
    return 0;
}

// The element goes back to the list before its fields are cleared, so the context mutex has to be
// held throughout, as HttpCoreFreeCb does; otherwise a new user's data could be wiped. The element
// keeps its own index for the next use.
void HttpCoreFreeCachedMsg(HttpCoreCtx *pstCtx, HttpCoreCachedMsg *pstElem) {
    const uint32_t ulRet = HttpLstmFreeElement(pstCtx->hdlCoreCachedMsgList, pstElem->ulCoreCachedMsgCbId);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] Call HttpLstmFreeElement Failed. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, "
                 "ulCoreCachedMsgCbId=%lu, ulRet=0x%X",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId),
                 static_cast<unsigned long>(pstElem->ulCoreCachedMsgCbId), ulRet);
    HttpApiSmReleaseRefString(&pstElem->hdlData);
    pstElem->stNode.pstPrev = nullptr;
    pstElem->stNode.pstNext = nullptr;
    pstElem->bIsUsed = 0;
    pstElem->bIsLastBlk = 0;
    pstElem->ulCoreCbId = HTTP_INVALID_ID;
}

void HttpFreeCacheCoreMsg(HttpCoreCtx *pstCtx, HttpList *pstList) {
    while (pstList->pstHead != nullptr) {
        // The cast holds as long as stNode is the first member of HttpCoreCachedMsg.
        auto *pstElem = reinterpret_cast<HttpCoreCachedMsg *>(pstList->pstHead);
        // Unlinked first, because freeing the element clears the links the list would need; this
        // also moves the head on and ends the loop.
        HttpListDelNode(pstList, &pstElem->stNode);
        HttpCoreFreeCachedMsg(pstCtx, pstElem);
    }
}

// Expects the block's mutex to be held by the caller and leaves it held. Everything the
// transaction owns is released here, and the block must not be used afterwards except to unlock
// it.
void HttpCoreFreeCb(HttpCoreCtx *pstCtx, uint32_t ulHttpCbId, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    if (ulHttpCbId >= pstCtx->ulMaxCoreCbNum) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Parameter FUNC: %s, ExtInfo: ulHttpCbId = %lu, pstThisCoreCtx = "
                 "%p, pstCoreCb = %p",
                 static_cast<unsigned long>(ulHttpCbId), static_cast<void *>(pstCtx),
                 static_cast<void *>(pstCb));
        return;
    }
    // Makes a second free of the same block harmless, as the first one zeroes bIsUsed.
    if (pstCb->bIsUsed != 1) return;
    HttpCoreStopTimer(pstCtx, pstCb);
    HttpCoreDropMsg(&pstCb->pstReqMsg);
    HttpCoreDropMsg(&pstCb->pstRspMsg);
    HttpApiSmReleaseRefString(&pstCb->stBodyDataInd.hdlBody);
    HttpApiSmReleaseRefString(&pstCb->hdlRemainBody);
    HttpApiSmReleaseRefString(&pstCb->hdlWholeBody);
    HttpApiSmReleaseRefString(&pstCb->hdlRawMsg);
    HttpApiSmReleaseRefString(&pstCb->stAuxData.hdlAuxData);
    // Covers the parked elements as well as the slot, since both come from lists shared by the
    // whole context.
    const uint32_t ulLock = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    if (ulLock == 0) {
        HttpFreeCacheCoreMsg(pstCtx, &pstCb->stCoreCachedSendMsgList);
        HttpFreeCacheCoreMsg(pstCtx, &pstCb->stCoreCachedRecvMsgList);
        // From here HttpCoreAllocCb can pick this slot, but it then blocks on the mutex the caller
        // still holds until the zeroing below is done.
        const uint32_t ulRet = HttpLstmFreeElement(pstCtx->hdlHttpCoreCbList, ulHttpCbId);
        if (ulRet != 0 && (zor::DebugSwitch() & HTTP_SWITCH_MAINT_PRINT) != 0)
            HTTP_DBG_PRINT(2,
                           "[HTTP] HttpLstmFreeElement return failed FUNC: %s, ExtInfo: ulResult = "
                           "0X%X, pstThisCoreCtx = %p, ulHttpCbId = %d ",
                           ulRet, static_cast<void *>(pstCtx), static_cast<int>(ulHttpCbId));
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    } else {
        // Never unlock what was not locked: the slot and its parked blocks wait for de-init.
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(ulLock));
    }
    // Comes after the releases above because the method copy and request URI were allocated from
    // this memory.
    const uint32_t ulRet = HttpMmInnerReleaseBufMem(0, &pstCb->pMemCp);
    if (ulRet != 0 && (zor::DebugSwitch() & HTTP_SWITCH_MAINT_PRINT) != 0)
        HTTP_DBG_PRINT(2,
                       "[HTTP] HttpMmReleaseBufMem return failed FUNC: %s, ExtInfo: ulResult = 0X%X, "
                       "pstThisCoreCtx = %p, pstCoreCb->pMemCp = %p",
                       ulRet, static_cast<void *>(pstCtx), static_cast<void *>(pstCb->pMemCp));
    ZeroCbKeepingSurvivors(pstCb);
    pstCb->enCoreCbState = HTTP_CORE_STATE_FREE;
}

// Take the note while the block's mutex is held and before any call that may release it or end the
// transaction.
HttpCoreCbIdent HttpCoreCbNote(const HttpCoreCb *pstCb) {
    return HttpCoreCbIdent{pstCb->ulCoreCbId, pstCb->ulGeneration, pstCb->ulTimeStamp};
}

// The index alone would match a later tenant of the slot; the generation tells the two apart.
// Needs the mutex, as the fields can change without it.
bool HttpCoreCbIsSame(const HttpCoreCb *pstCb, const HttpCoreCbIdent *pstIdent) {
    return pstCb->bIsUsed == 1 && pstCb->ulCoreCbId == pstIdent->ulCoreCbId &&
           pstCb->ulGeneration == pstIdent->ulGeneration &&
           pstCb->ulTimeStamp == pstIdent->ulTimeStamp;
}

// The two failures differ in what is held. A lock error means the mutex was not obtained; a state
// error means it is held but the block now serves another transaction or none, so the caller still
// has to unlock.
uint32_t HttpCoreCbRelock(HttpCoreCb *pstCb, const HttpCoreCbIdent *pstIdent) {
    if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex) != 0) return HTTP_ERR(kCoreKindLock);
    return HttpCoreCbIsSame(pstCb, pstIdent) ? 0 : HTTP_ERR(kCoreKindState);
}

// For use after a callback: does nothing when the callback already ended the transaction.
void HttpCoreFreeCbIfSame(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, const HttpCoreCbIdent *pstIdent) {
    if (HttpCoreCbIsSame(pstCb, pstIdent)) HttpCoreFreeCb(pstCtx, pstIdent->ulCoreCbId, pstCb);
}

// Binds a freshly taken block to the application's ids and request. On failure *pulHttpCBId stays
// invalid and the block is left partly filled, so freeing it is up to the caller.
uint32_t HttpCoreClientSetCb(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t /*ulUnused*/,
                             HttpMsg *pstReqMsg, uint32_t bIsPreFetchReq,
                             const HttpCoreAuxData *pstAuxData, uint32_t *pulHttpCBId,
                             HttpCoreCb *pstCb) {
    HTTP_TRACE();
    *pulHttpCBId = HTTP_INVALID_ID;
    pstCb->ulHttpUsrCtxId = ulHttpUsrCtxId;
    pstCb->ulHttpUsrCbId = ulHttpUsrCbId;
    pstCb->bIsPreFetchReq = bIsPreFetchReq != 0 ? 1 : 0;
    if (pstAuxData != nullptr) {
        // A failed copy is tolerated: the request goes on without this handle.
        if (pstAuxData->hdlAuxData != nullptr)
            static_cast<void>(HttpApiSmCopyRefString(pstAuxData->hdlAuxData, &pstCb->stAuxData.hdlAuxData));
        pstCb->stAuxData.ulUsrData = pstAuxData->ulUsrData;
    }
    if (pstReqMsg != nullptr) {
        HttpRequestLine &stLine = pstReqMsg->unStartLine.stRequestLine;
        // Copied into the block's own memory, so it lives until that memory is released in
        // HttpCoreFreeCb.
        uint32_t ulRet = HttpDsmCopyMethod(&stLine.stMethod, pstCb->pMemCp, &pstCb->stMethod);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpDsmCopyMethod return failed FUNC: %s ExtInfo: ulRet = 0x%X.", ulRet);
            return ulRet;
        }
        pstCb->stHttpVersion = stLine.stHttpVersion;
        ulRet = HttpApiDsmCopyMsgRef(pstReqMsg, &pstCb->pstReqMsg);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpApiDsmCopyMsgRef return failed FUNC: %s ExtInfo: ulRet = 0x%X.", ulRet);
            return ulRet;
        }
        auto *pstUri = static_cast<HttpUri *>(HttpMemCpAlloc(pstCb->pMemCp, sizeof(HttpUri)));
        if (pstUri == nullptr) {
            HTTP_LOG(2, "[HTTP] malloc failed FUNC: %spstCoreCb = %p, pstReqMsg = %p.",
                     static_cast<void *>(pstCb), static_cast<void *>(pstReqMsg));
            return HTTP_ERR(kCoreKindCbMem);
        }
        std::memset(pstUri, 0, sizeof(*pstUri));
        // A separately attached URI takes precedence over the one in the request line.
        const HttpUri *pstSrc = pstReqMsg->pstRequestURI != nullptr ? pstReqMsg->pstRequestURI
                                                                    : &stLine.stRequestURI;
        // Both the pointer and the header bit must be present for the Host header to count. The
        // record then gets type, scheme and host, and its other members stay zero.
        if (pstReqMsg->stHeader.pstHost != nullptr &&
            HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &pstReqMsg->stHeader.stHdrBit) == 1) {
            pstUri->enUriType = pstSrc->enUriType;
            pstUri->enScheme = pstSrc->enScheme;
            // Shared with the request's header, not copied, so that header must live as long as
            // this URI is used.
            pstUri->pstHostPort = pstReqMsg->stHeader.pstHost;
        } else {
            ulRet = HttpDsmCopyUri(pstSrc, pstCb->pMemCp, pstUri);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] HttpDsmCopyUri return failed FUNC: %spstCoreCb = %p, pstReqMsg = %p, ulRet = %x",
                         static_cast<void *>(pstCb), static_cast<void *>(pstReqMsg), ulRet);
                return ulRet;
            }
        }
        // Assigned once the record is complete, so an error above does not leave a half-filled URI
        // in the block.
        pstCb->pstReqUri = pstUri;
    }
    *pulHttpCBId = pstCb->ulCoreCbId;
    return 0;
}

// Decides whether the link outlives this request and, for older versions, alters the message to
// say so.
uint32_t HttpCoreMsgSetLinkStatus(HttpCoreCtx *pstCtx, uint32_t ulHttpCbId, HttpCoreCb *pstCb,
                                  HttpMsg *pstReqMsg) {
    HTTP_TRACE();
    if (HttpCoreIsExistCloseItemInMsg(pstReqMsg) == 1) {
        pstCb->bIsPerstLink = 0;
        return 0;
    }
    const HttpVersion &v = pstReqMsg->unStartLine.stRequestLine.stHttpVersion;
    // Versions such as 1.1 and 2.0 return here with persistence unchanged. 1.0 and anything with
    // major 0, such as 0.9, go on to be closed.
    if (v.ucMajor > 0 && !(v.ucMajor == 1 && v.ucMinor == 0)) return 0;
    // Cleared before the header item is added, so the link is not kept even if adding it fails.
    pstCb->bIsPerstLink = 0;
    const uint32_t ulRet = HttpCoreAddCloseItemtoMsg(pstReqMsg->pstMemCp, pstReqMsg);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpCoreAddCloseItemtoMsg return fail FUNC: %s ExtInfo: pstCoreCb->bIsUsed "
                 "= %d, pstReqMsg->bRequest = %d pstThisCoreCtx = %p, ulHttpCbId = %d,pstCoreCb = %p",
                 static_cast<int>(pstCb->bIsUsed), static_cast<int>(pstReqMsg->bRequest),
                 static_cast<void *>(pstCtx), static_cast<int>(ulHttpCbId), static_cast<void *>(pstCb));
    return ulRet;
}

}  // extern "C"
