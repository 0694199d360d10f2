// Configured persistent links at run time: add, delete, read back; and the query of link
// information by address through the host.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Manages the persistent links an operator configures on a context, and reports on links found by
// address. Adding a link reserves a block, stores its TLS settings and starts its link timer;
// deleting resets the block with a destroy event. Searches of the context's static link list run
// under the context mutex and changes to one link under that link's mutex, so a link found in the
// list must be checked again once its own mutex is held. The query by address does not use that
// list: the host returns context and link ids, which are resolved one at a time.
HTTP_SOURCE_FILE(49, HTTP_LOGMOD_CM)

namespace {

// Protocol, local end and remote end must all match. The protocol is compared first, so the
// address comparison is skipped when it differs.
bool SameLink(const HttpCmCb *b, const HttpCmTptLinkInfo *t) {
    const HttpEndPointAddr stLoc = HttpCmTptLocEp(t), stRem = HttpCmTptRemEp(t);
    return b->enProtType == t->enProtType && HttpEndPointIsSame(&b->stLocEndPoint, &stLoc, 1) == 1 &&
           HttpEndPointIsSame(&b->stRemEndPoint, &stRem, 1) == 1;
}

// Holds: the context mutex.
HttpCmCb *FindStatic(HttpCmCtx *x, const HttpCmTptLinkInfo *t) {
    // The block returned is sure to be the one that matched only while the context mutex is held.
    // A caller that lets go first must note its identity, as HttpCmDelPerstLink does.
    HttpListNode *n = x->StaticPerstConnList.pstHead;
    for (uint32_t i = 0; i < x->StaticPerstConnList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmCb *b = HttpCmNodeOwner<HttpCmCb>(n);
        if (SameLink(b, t)) return b;
    }
    return nullptr;
}

// The free function is required although HttpCmGetPerstLink itself only allocates: the host needs
// it to release what it receives.
bool MemCpValid(const HttpMemCp *p) {
    return p != nullptr && p->pvCtx != nullptr && p->pfnAlloc != nullptr && p->pfnFree != nullptr;
}

}  // namespace

extern "C" {

// Parameters are checked before any lock is taken. On success for a new link p->ulHttpCmCbId
// receives its id, which HttpCmDelPerstLink accepts later.
uint32_t HttpCmAddPerstLink(uint32_t ulCmCtxId, HttpCmPerstLinkInfo *p) {
    HTTP_TRACE();
    if (ulCmCtxId >= HTTP_CM_MAX_CTX || p == nullptr) {
        HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstPerstLink=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(p));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    const HttpCmTptLinkInfo *t = &p->stTptLinkInfo;
    if (t->pstLocIpAddrList == nullptr || t->pstRemIpAddrList == nullptr) {
        HTTP_LOG(3, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: ulCmCtxId=%lu, LocAddr=%p, RemAddr=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<void *>(t->pstLocIpAddrList),
                 static_cast<void *>(t->pstRemIpAddrList));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    if (HttpCmCheckTptLinkInfo(t) != 0) return HTTP_ERR(216);
    // Type 0 passes with any context pointer and type 1 needs a non-null one. Type 1 with null, or
    // type 2, ends in error 237.
    if (!(p->stTlsParam.ulTlsType == 0 || (p->stTlsParam.ulTlsType == 1 && p->stTlsParam.pvTlsCtx != nullptr))) {
        HTTP_LOG(2, "[HTTP] Tls param invalid. FUNC:%s ExtInfo: pstPerstLink->stTlsParam.ulTlsType = %d, pstPerstLink->stTlsParam.pvTlsCtx = %p",
                 static_cast<int>(p->stTlsParam.ulTlsType), p->stTlsParam.pvTlsCtx);
        return HTTP_ERR(237);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) {  // an unused context has no mutex to take
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu ",
                 static_cast<unsigned long>(ulCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // The search and the allocation under one hold: two adds cannot both pass the search.
    if (t->iLocPort != 0) {
        // Reached only with a fixed local port. With port 0 no search is made, so two adds with
        // the same addresses ask for two links. A match returns success and leaves p unchanged.
        if (HttpCmCb *pstOld = FindStatic(x, t)) {
            HTTP_NOTICE("[HTTP] Link is alreay exist. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=0x%X",
                        static_cast<unsigned long>(ulCmCtxId), pstOld->ulHttpCmCbId);
            HTTP_CM_UNLOCK(x->pCmCtxMutex);
            return 0;
        }
    }
    HttpCmCb *b = nullptr;
    uint32_t ulRet = HttpCmAllocCmCb(x, nullptr, HTTP_CM_LINK_TYPE_STATIC_PERST, p->ulUserLinkId, t, &b);
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    // The allocator's own code is replaced by 212, so callers see one code for every reason a
    // block could not be had.
    if (ulRet != 0) {
        HTTP_LOG(3, "[HTTP] Call HttpCmAllocCmCb Failed. FUNC: %s ExtInfo: null");
        return HTTP_ERR(212);
    }
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC : %s, ExtInfo : ulCmCtxId = %lu, ulHttpCmCbId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId), 17ul);
        // Without this the block would stay taken with no timer and no id given to the caller.
        static_cast<void>(HttpCmFreeCmCb(x, b));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    p->ulHttpCmCbId = b->ulHttpCmCbId;
    // Marks this end as not the server, which also makes HttpCmSetMsgCbToList keep the link's pipe
    // flag in step with its front message.
    b->ulFlags &= ~HTTP_CM_CB_FLAG_SERVER;
    b->ulTlsType = p->stTlsParam.ulTlsType;
    // Only the pointer is stored, so the TLS context has to live as long as the link uses it.
    b->pvTlsCtx = p->stTlsParam.pvTlsCtx;
    b->ulTlsParam = p->stTlsParam.ulTlsParam;
    const uint32_t ulLen = HttpCmNextReEstLen(x);
    // The timer is addressed by context id and slot index, not by the whole link id. The link's
    // mutex is still held, so the flag below is set before anyone else who takes that mutex can
    // look at the link.
    ulRet = HttpStartTimer(x->pCmCbTimerGrp, ulCmCtxId, HTTP_CM_CB_ID_INDEX(b->ulHttpCmCbId), HTTP_CM_TIMER_LINK,
                           b->ulTimerSeq, ulLen);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] HttpStartTimer return failed FUNC: %s, ExtInfo: ulRet=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enTimerName=%d, ulTimerLen=%lu",
                 ulRet, static_cast<unsigned long>(ulCmCtxId), b->ulHttpCmCbId, static_cast<int>(HTTP_CM_TIMER_LINK),
                 static_cast<unsigned long>(ulLen));
        // This call also releases the link's mutex, so no unlock may follow it.
        static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DESTROY));
        return HTTP_ERR(225);
    }
    // Set only after the start succeeded, so the flag does not claim a timer that never ran.
    b->ulFlags |= HTTP_CM_CB_FLAG_START_TIMER;
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    return 0;
}

// Deletes by id when the id's index is in range, otherwise by protocol and addresses. Both ways
// end in the same reset with a destroy event.
uint32_t HttpCmDelPerstLink(uint32_t ulCmCtxId, HttpCmPerstLinkInfo *p) {
    HTTP_TRACE();
    if (ulCmCtxId >= HTTP_CM_MAX_CTX || p == nullptr) {
        HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstPerstLink=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(p));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) {
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(205);
    }
    HttpCmCbMark stMark{};
    // The index alone picks the way, and there is no falling back to addresses. With ulMaxCmCbNum
    // at 100, index 99 goes by id and fails with 202 if it does not fit, while index 100 goes on
    // to the address search.
    if (HTTP_CM_CB_ID_INDEX(p->ulHttpCmCbId) < x->ulMaxCmCbNum) {
        HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(p->ulHttpCmCbId)];
        if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        // The whole id guards against a slot that now serves another link, and the type test
        // refuses links that were not configured as static.
        if (b->bIsUsed != 1 || b->ulHttpCmCbId != p->ulHttpCmCbId || b->enLinkType != HTTP_CM_LINK_TYPE_STATIC_PERST) {
            HTTP_LOG(3, "[HTTP] CmCb Id not initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulHttpCmCbId=0x%X should be 0x%X",
                     static_cast<unsigned long>(ulCmCtxId), p->ulHttpCmCbId, b->ulHttpCmCbId);
            HTTP_CM_UNLOCK(b->pCmCbMutex);
            return HTTP_ERR(202);
        }
        // Unlocks the link as part of the reset; its result is dropped and the delete reports
        // success.
        static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DESTROY));
        return 0;
    }
    const HttpCmTptLinkInfo *t = &p->stTptLinkInfo;
    if (t->pstLocIpAddrList == nullptr || t->pstRemIpAddrList == nullptr) {
        HTTP_LOG(3, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: ulCmCtxId=%lu, LocAddr=%p, RemAddr=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<void *>(t->pstLocIpAddrList),
                 static_cast<void *>(t->pstRemIpAddrList));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(ulCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    HttpCmCb *b = FindStatic(x, t);
    // The link's identity is noted while the context mutex still protects the search result, since
    // the block may be freed or reused once that mutex is released.
    if (b != nullptr) stMark = HttpCmNoteCmCb(b);
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (b == nullptr) {
        HTTP_LOG(3, "[HTTP] Persistent link not found. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, i=%lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), 0ul);
        return HTTP_ERR(11);
    }
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    // Tests the note under the link's own mutex. If the block changed hands in the gap, the delete
    // stops with 205 and the newer link is not destroyed.
    if (!HttpCmCmCbIsSame(stMark)) {
        HTTP_LOG(3, "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulHttpCmCbId=0x%X, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d",
                 static_cast<unsigned long>(ulCmCtxId), stMark.ulHttpCmCbId, static_cast<int>(HTTP_CM_MAX_CTX),
                 static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(205);
    }
    static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DESTROY));
    return 0;
}

// Copies the configured links into memory from the host's allocator, which the host then owns: one
// array, plus two separate address blocks per entry. After an error the host may still have a
// partly filled list to free.
uint32_t HttpCmGetPerstLink(uint32_t ulCmCtxId, HttpCmPerstLinkGetInfo *r) {
    HTTP_TRACE();
    if (ulCmCtxId >= HTTP_CM_MAX_CTX || r == nullptr) {
        HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstPerstLinkInfo=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(r));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    if (!MemCpValid(r->pstMemcp)) {
        HTTP_LOG(3, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstPerstLinkInfo=%p, pstMemcp=null",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(r));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) return HTTP_ERR(201);
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    // Cleared once the mutex is held, so the earlier error returns leave r as it was. With no
    // configured links the result is 0 entries, a null list and success.
    r->ulPerstLinkNum = 0;
    r->pstPerstLinkList = nullptr;
    const uint32_t ulCount = x->StaticPerstConnList.ulCount;
    uint32_t ulRet = 0;
    if (ulCount != 0) {
        HttpMemCp *mc = r->pstMemcp;
        // A size of 0 for a non-zero count means no usable size, and is reported like a failed
        // allocation.
        const uint32_t ulSize = HttpCmArraySize(ulCount, sizeof(HttpCmPerstLinkInfo));
        auto *pstList = ulSize == 0 ? nullptr : static_cast<HttpCmPerstLinkInfo *>(mc->pfnAlloc(mc, ulSize));
        if (pstList == nullptr) {
            HTTP_LOG(1, "[HTTP] 1) alloc mem failed. FUNC: %s, ExtInfo: pstMemcp=%p, ulCount=%lu",
                     static_cast<void *>(mc), static_cast<unsigned long>(ulCount));
            HTTP_CM_UNLOCK(x->pCmCtxMutex);
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        std::memset(pstList, 0, ulSize);  // the host can free what it got after a failure part-way
        // Published before it is filled, so that the host can reach everything after a failure.
        // With three links and the second remote address failing, the count stays 3: entry 0 is
        // complete, entry 1 has only its local address, entry 2 is all zero.
        r->ulPerstLinkNum = ulCount;
        r->pstPerstLinkList = pstList;
        HttpListNode *n = x->StaticPerstConnList.pstHead;
        for (uint32_t i = 0; i < ulCount && n != nullptr && ulRet == 0; ++i, n = n->pstNext) {
            const HttpCmCb *b = HttpCmNodeOwner<HttpCmCb>(n);
            // The result has room for one address per end, so a link with several, or with none,
            // stops the whole read with error 200.
            if (b->stLocEndPoint.ulIpAddrNum != 1 || b->stRemEndPoint.ulIpAddrNum != 1 ||
                b->stLocEndPoint.pstIpAddrList == nullptr || b->stRemEndPoint.pstIpAddrList == nullptr) {
                HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC : %s, ExtInfo: ulHttpCmCbId = 0x%X, LocAddrNum = %lu, RemAddrNum = %lu, Loc = %p, Rem = %p",
                         b->ulHttpCmCbId, static_cast<unsigned long>(b->stLocEndPoint.ulIpAddrNum),
                         static_cast<unsigned long>(b->stRemEndPoint.ulIpAddrNum),
                         static_cast<void *>(b->stLocEndPoint.pstIpAddrList), static_cast<void *>(b->stRemEndPoint.pstIpAddrList));
                ulRet = HTTP_ERR(200);
                break;
            }
            HttpCmPerstLinkInfo &e = pstList[i];
            auto *pstLoc = static_cast<HttpIpAddr *>(mc->pfnAlloc(mc, sizeof(HttpIpAddr)));
            if (pstLoc == nullptr) {
                HTTP_LOG(1, "[HTTP] 2) alloc mem failed. FUNC: %s, ExtInfo:  pstPerstLinkList=0, ulLoopNodeNum=%lu, ulLocAddrNum=%lu",
                         static_cast<unsigned long>(i), 1ul);
                ulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
                break;
            }
            *pstLoc = b->stLocEndPoint.pstIpAddrList[0];
            // Stored at once, so this block is reachable by the host even if the next allocation
            // fails.
            e.stTptLinkInfo.pstLocIpAddrList = pstLoc;
            auto *pstRem = static_cast<HttpIpAddr *>(mc->pfnAlloc(mc, sizeof(HttpIpAddr)));
            if (pstRem == nullptr) {
                HTTP_LOG(1, "[HTTP] 3) alloc mem failed. FUNC: %s, ExtInfo: pstPerstLinkList=0, ulLoopNodeNum=%lu, ulRemAddrNum= %lu",
                         static_cast<unsigned long>(i), 1ul);
                ulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
                break;
            }
            *pstRem = b->stRemEndPoint.pstIpAddrList[0];
            e.stTptLinkInfo.pstRemIpAddrList = pstRem;
            // The TLS settings are not reported; stTlsParam keeps its zeros.
            e.ulUserLinkId = b->ulUserLinkId;
            e.ulHttpCmCbId = b->ulHttpCmCbId;
            e.stTptLinkInfo.enProtType = b->enProtType;
            e.stTptLinkInfo.iLocPort = b->stLocEndPoint.iPort;
            e.stTptLinkInfo.ulLocIpAddrNum = 1;
            e.stTptLinkInfo.iRemPort = b->stRemEndPoint.iPort;
            e.stTptLinkInfo.ulRemIpAddrNum = 1;
        }
    }
    // Held from the count to the last entry so the list matches the array size. The host's
    // allocator therefore runs with the context mutex held.
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return ulRet;
}

// Asks the host which links join the given addresses, then fills one result per id it returns. The
// ids carry their own context, so results may come from several contexts; ulCmCtxId is used for
// logging only.
uint32_t HttpCmGetLinkInfoByIpAddr(uint32_t ulCmCtxId, HttpCmLinkInfoByAddr *q) {
    HTTP_TRACE();
    // Address buffers are required for the first result only. Later results may lack them, and the
    // copies below test for that.
    if (q == nullptr || q->pstLinkInfo == nullptr || q->pulActualNum == nullptr || q->ulLinkNum == 0 ||
        q->pstLinkInfo[0].pstLocIpAddrList == nullptr || q->pstLinkInfo[0].pstRemIpAddrList == nullptr ||
        q->stTptLinkInfo.pstRemIpAddrList == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, pstLinkInfo=%p, pulActualNum=%p, ulLinkNum=%lu",
                       static_cast<unsigned long>(ulCmCtxId), q != nullptr ? static_cast<void *>(q->pstLinkInfo) : nullptr,
                       q != nullptr ? static_cast<void *>(q->pulActualNum) : nullptr,
                       static_cast<unsigned long>(q != nullptr ? q->ulLinkNum : 0));
        // The count is zeroed even for bad input where there is somewhere to write it, so a caller
        // does not read an old number.
        if (q != nullptr && q->pulActualNum != nullptr) *q->pulActualNum = 0;
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    *q->pulActualNum = 0;
    HttpEndPointAddr stLoc = HttpCmTptLocEp(&q->stTptLinkInfo);
    if (stLoc.iPort == 0) stLoc.iPort = 65535;  // one still to be chosen
    HttpEndPointAddr stRem = HttpCmTptRemEp(&q->stTptLinkInfo);
    const uint32_t ulSize = HttpCmArraySize(q->ulLinkNum, sizeof(HttpCmLinkKey));
    auto *pstKeys = ulSize == 0 ? nullptr : static_cast<HttpCmLinkKey *>(HttpDynAlloc(HTTP_MID_CM, ulSize));
    if (pstKeys == nullptr) {
        HTTP_LOG(1, "[HTTP] Call HTTP_DYN_ALLOC Failed. FUNC: %s, ExtInfo: ulTmpNum=%lu", static_cast<unsigned long>(q->ulLinkNum));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // A key the callback leaves unwritten then reads as zero ids, not as leftover bytes.
    std::memset(pstKeys, 0, ulSize);
    HttpCmGetLinkInfoByAddrFunc pfn = g_httpStackCmInfo.stCallback.pfnGetLinkInfoByAddr;
    // Goes in as the room available and comes back as the number the host reports.
    uint32_t ulCount = q->ulLinkNum;
    // A missing callback is treated like one that failed; the keys are freed either way.
    if (pfn == nullptr || pfn(q->stTptLinkInfo.enProtType, &stLoc, &stRem, &ulCount, pstKeys) != 0) {
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, pstKeys);
        return HTTP_ERR(225);
    }
    // Caps the host's answer at the caller's room: with room for 4, an answer of 9 gives 4 and an
    // answer of 2 gives 2. Without it both the keys and the results could be overrun.
    const uint32_t n = ulCount < q->ulLinkNum ? ulCount : q->ulLinkNum;
    *q->pulActualNum = n;
    uint32_t ulRet = 0;
    for (uint32_t i = 0; i < n; ++i) {
        HttpCmLinkInfo &r = q->pstLinkInfo[i];
        const HttpCmLinkKey &k = pstKeys[i];
        // From here on a key that leads nowhere does not fail the query. b stays null and the
        // result is marked invalid further down.
        HttpCmCtx *x = HttpCmUsedCtx(k.ulHttpCmCtxId);
        HttpCmCb *b = nullptr;
        if (x == nullptr) {
            HTTP_DBG_PRINT(2, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                           static_cast<unsigned long>(k.ulHttpCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        } else if (HTTP_CM_CB_ID_INDEX(k.ulHttpCmCbId) >= x->ulMaxCmCbNum) {
            HTTP_DBG_PRINT(2, "[HTTP] CM CB ID invalid. FUNC: %s, ExtInfo: ulCmCbId=%lu, MaxCmCbId=%lu",
                           static_cast<unsigned long>(k.ulHttpCmCbId), static_cast<unsigned long>(x->ulMaxCmCbNum));
        } else {
            // The address is formed only after the index passed the range test. Whether the slot
            // holds the link meant is decided below, under its mutex.
            b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(k.ulHttpCmCbId)];
        }
        bool bFilled = false;
        if (b != nullptr) {
            if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
                HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulHttpCmCbId = %lu, ulRet = %lu",
                         static_cast<unsigned long>(k.ulHttpCmCtxId), static_cast<unsigned long>(k.ulHttpCmCbId), 17ul);
                // Ends the query early. The count was already written, so the results can be
                // relied on only when the function returns 0.
                ulRet = HTTP_ERR(HTTP_KIND_LOCK_FAILED);
                break;
            }
            // Whole id: an answer naming an older use of the block names no link any more.
            if (b->bIsUsed == 1 && b->ulHttpCmCbId == k.ulHttpCmCbId) {
                HttpCmFillLinkInfo(b, &r);
                // The true number of addresses is reported, but an address is copied only when
                // there is exactly one. A link with 3 local addresses gives a count of 3 and
                // leaves the caller's local buffer untouched.
                r.ulLocIpAddrNum = b->stLocEndPoint.ulIpAddrNum;
                if (b->stLocEndPoint.ulIpAddrNum == 1 && b->stLocEndPoint.pstIpAddrList != nullptr && r.pstLocIpAddrList != nullptr)
                    r.pstLocIpAddrList[0] = b->stLocEndPoint.pstIpAddrList[0];
                r.ulRemIpAddrNum = b->stRemEndPoint.ulIpAddrNum;
                if (b->stRemEndPoint.ulIpAddrNum == 1 && b->stRemEndPoint.pstIpAddrList != nullptr && r.pstRemIpAddrList != nullptr)
                    r.pstRemIpAddrList[0] = b->stRemEndPoint.pstIpAddrList[0];
                bFilled = true;
            } else {
                HTTP_DBG_PRINT(2, "[HTTP] Null ptr. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, MaxId=%lu",
                               static_cast<unsigned long>(k.ulHttpCmCtxId), static_cast<unsigned long>(k.ulHttpCmCbId),
                               static_cast<unsigned long>(x->ulMaxCmCbNum));
            }
            // Released before the next key, so this loop holds at most one link's mutex at a time.
            HTTP_CM_UNLOCK(b->pCmCbMutex);
        }
        // Such a result still counts in *pulActualNum, so the caller has to look for the invalid
        // link id to tell it from a real one.
        if (!bFilled) {
            r.ulHttpCmCtxId = HTTP_INVALID_ID;
            r.ulHttpCmCbId = HTTP_INVALID_ID;
            r.enLinkState = HTTP_INVALID_ID;
            r.ulUserLinkId = HTTP_INVALID_ID;
            r.enLinkType = HTTP_INVALID_ID;
            r.bIsServer = 0;
            r.enProtType = 3;
        }
    }
    // The early stop on a failed lock also comes through here, so the keys are freed on that path
    // too.
    g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, pstKeys);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Call HttpCmGetLinkInfo Failed. FUNC: %s");
    return ulRet;
}

}  // extern "C"
