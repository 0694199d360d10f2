// Link control blocks: lookup by whole id, allocation, free, reset, the choice of a block when
// the pool is exhausted, and the binding of a link to a TLS context.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Moves link blocks between a fixed pool and active use. HttpCmAllocCmCb takes a slot, gives it an
// id built from a reuse count and the slot index, and HttpCmGetCmCb later accepts that id only
// while both parts still match. When the pool is exhausted, HttpCmGetValidCmCb tries an idle link,
// then the links waiting for deletion, then aging. HttpCmResetCmCb drains a link's messages and
// hands it to HttpCmFreeCmCb, or to the static-link reset. Locks nest in one direction: the link's
// mutex, then the context mutex, then the delimit mutex.
HTTP_SOURCE_FILE(33, HTTP_LOGMOD_CM)

namespace {

// Zeroes the boundary-only delimiter's words of a link (takes: the delimit mutex).
uint32_t ClearExtDlmtWords(HttpCmCtx *x, HttpCmCb *b) {
    // HttpCmAllocCmCb calls this with the context mutex held, so the delimit mutex nests inside
    // it. Code that holds the delimit mutex must not ask for the context mutex, or two threads
    // could wait on each other.
    if (HTTP_CM_LOCK(x->pCmDelimitInfoMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    b->aulExtDlmtWord[0] = 0;
    b->aulExtDlmtWord[1] = 0;
    HTTP_CM_UNLOCK(x->pCmDelimitInfoMutex);
    return 0;
}

// ulCmpPort 1 makes the port part of the comparison, 0 leaves it out. A result other than 1 counts
// as different.
bool SameEp(const HttpEndPointAddr &a, const HttpEndPointAddr &b, uint32_t ulCmpPort) {
    return HttpEndPointIsSame(&a, &b, ulCmpPort) == 1;
}

// A reusable idle link for this description (holds: the context mutex); taken off the list.
HttpCmCb *TakeReusable(HttpCmCtx *x, const HttpCmMsgCb *m, const HttpCmTptLinkInfo *t, HttpCmCbMark *pMark) {
    // Without a message the request counts as plain (type 0), and HttpCmTlsFits then accepts only
    // links whose own type is 0.
    const uint32_t ulTlsType = m != nullptr ? m->ulTlsType : 0;
    const void *pvTlsCtx = m != nullptr ? m->pvTlsCtx : nullptr;
    const uintptr_t ulTlsParam = m != nullptr ? m->ulTlsParam : 0;
    const HttpEndPointAddr stLoc = HttpCmTptLocEp(t), stRem = HttpCmTptRemEp(t);
    HttpListNode *n = x->DynPerstConnList.pstHead;
    // The walk is bounded by the count as well as by the null end, so it stops at whichever comes
    // first.
    for (uint32_t i = 0; i < x->DynPerstConnList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmCb *b = HttpCmNodeOwner<HttpCmCb>(n);
        // A link the peer opened never carries our requests.
        if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0) continue;
        if (!HttpCmTlsFits(b, ulTlsType, pvTlsCtx, ulTlsParam) || b->enProtType != t->enProtType) continue;
        // The remote port has to match, the local port only if the link has one. A link with local
        // port 0 therefore fits a request from local port 5060 or any other, while a link bound to
        // 5060 fits only 5060.
        if (!SameEp(b->stLocEndPoint, stLoc, b->stLocEndPoint.iPort != 0 ? 1 : 0) || !SameEp(b->stRemEndPoint, stRem, 1))
            continue;
        *pMark = HttpCmNoteCmCb(b);
        // Removal under the context mutex is the claim itself: a second thread walking the list no
        // longer finds this link. The mark was noted before it, so the caller can tell later
        // whether the block was recycled in between.
        HttpListDelNode(&x->DynPerstConnList, n);
        // Zero while off the idle list; HttpCmReUseCmCb writes a tick again if it puts the link
        // back.
        b->ulCmTimeStamp = 0;
        return b;
    }
    return nullptr;
}

// Reuse of an idle dynamic link: taken off the list under the context mutex, then changed under
// its own mutex once it is still the same idle client link (holds: nothing).
bool HttpCmReUseCmCb(HttpCmCtx *x, HttpCmMsgCb *m, uint32_t enLinkType, uint32_t ulUserLinkId,
                     const HttpCmTptLinkInfo *t, HttpCmCb **ppstCmCb) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return false;
    }
    // Carries the link's identity across the gap in which neither mutex is held.
    HttpCmCbMark stMark{};
    HttpCmCb *b = TakeReusable(x, m, t, &stMark);
    // The context mutex is released before the link's mutex is taken, because the nesting is link
    // first, context inside. Holding on to it here would reverse that order and could deadlock.
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (b == nullptr) return false;
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) return false;
    // Between the two locks the link may have been freed, recycled, disconnected or changed in
    // type. The conditions that made it reusable are therefore tested again, now under its own
    // mutex.
    const bool bOk = HttpCmCmCbIsSame(stMark) && b->enLinkState == HTTP_CM_LINK_STATE_CONNECTED &&
                     b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST && (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) == 0;
    bool bTaken = false;
    if (bOk && HTTP_CM_LOCK(x->pCmCtxMutex) == 0) {
        // Still off the list: nobody else took it meanwhile (a taker removes it first).
        if (m != nullptr && m->ulTlsType == 2 && b->ulTlsType == 0) {
            // HttpCmTlsFits lets a type 2 request take a plain link. The link then adopts the
            // request's TLS setting, since HttpCmSendReqSpecifyCmCb demands an exact match and
            // would otherwise refuse with 238.
            b->ulTlsType = m->ulTlsType;
            b->pvTlsCtx = m->pvTlsCtx;
            b->ulTlsParam = m->ulTlsParam;
        }
        // The link's type changes only towards non-persistent. For another requested type it stays
        // dynamic persistent.
        if (enLinkType == HTTP_CM_LINK_TYPE_NON_PERST) b->enLinkType = HTTP_CM_LINK_TYPE_NON_PERST;
        b->ulUserLinkId = ulUserLinkId;
        if (m != nullptr) m->ulHttpCmCbId = b->ulHttpCmCbId;
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        bTaken = true;
    } else if (b->bIsUsed == 1 && b->enLinkState == HTTP_CM_LINK_STATE_CONNECTED &&
               b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST && HTTP_CM_LOCK(x->pCmCtxMutex) == 0) {
        // Not to be taken after all: an idle dynamic link goes back to its list.
        HttpListAddNode(&x->DynPerstConnList, &b->stNode);
        // Listed again, the link gets the present keep-alive tick in place of the 0 that
        // TakeReusable wrote.
        b->ulCmTimeStamp = x->ulKeepAliveTick;
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    // The link is handed out with its mutex released, so the caller has to lock it before use.
    if (bTaken) *ppstCmCb = b;
    return bTaken;
}

// Flush: the links waiting for the delete-link timer go at once, then the pool is tried again.
uint32_t HttpCmGetValidCmCbbValid(HttpCmCtx *x, HttpCmMsgCb *m, uint32_t enLinkType, uint32_t ulUserLinkId,
                                  const HttpCmTptLinkInfo *t, HttpCmCb **ppstCmCb, bool *pbDone) {
    // Two results work together: a return of 0 with *pbDone false means that nothing was gained
    // and the caller should go on to the next means, while a non-zero return is an error that ends
    // the search.
    HTTP_TRACE();
    *pbDone = false;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu", static_cast<unsigned long>(x->ulHttpCmCtxId));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // No link waits here, so running the handler would free nothing.
    if (x->NonPerstConnList.ulCount == 0) {
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return 0;
    }
    // The timer is stopped because its work is done by hand below. The sequence number is read
    // after the stop and before the unlock, so the handler gets the value that the stop left and
    // not one from a later start.
    HttpStopTimer(x->pGlbTimerGrp, HTTP_CM_GLB_TIMER_DEL_LINK, &x->ulDelLinkTimerSeq);
    const uint32_t ulSeq = x->ulDelLinkTimerSeq;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    // Runs with the context mutex released, as does the allocation after it, which takes that
    // mutex itself.
    HttpCmDelLinkTimeOutHandler(x, ulSeq);
    *pbDone = HttpCmAllocCmCb(x, m, enLinkType, ulUserLinkId, t, ppstCmCb) == 0;
    // A failed allocation shows only as *pbDone false, whatever its kind, so the caller still gets
    // to the aging step.
    return 0;
}

// Last resort: asks the host whether a link may be aged out, ages by HttpCmAgingLinkLru and
// allocates once more. Needs a registered pfnLinkAging callback.
uint32_t HttpCmGetValidCmCbStCmCb(HttpCmCtx *x, HttpCmMsgCb *m, uint32_t enLinkType, uint32_t ulUserLinkId,
                                  const HttpCmTptLinkInfo *t, HttpCmCb **ppstCmCb) {
    HTTP_TRACE();
    // Preset to consent: a callback that returns 0 without touching the flag allows aging.
    uint32_t ulFlag = 1;
    const uint32_t ulRet = g_httpStackCmInfo.stCallback.pfnLinkAging(&ulFlag);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Null Callback HTTP_CM_LINK_AGING func. FUNC: %s, ExtInfo: pstMsgCb=%p, pstTptLink=%p, ppstCmCb=%p, ulRet=0x%X",
                 static_cast<void *>(m), static_cast<const void *>(t), static_cast<void *>(ppstCmCb), ulRet);
        return HTTP_ERR(225);
    }
    // A refusal by the host is reported as 212, the same kind as an exhausted pool.
    if (ulFlag != 1) return HTTP_ERR(212);
    uint32_t ulAge = HttpCmAgingLinkLru(x);
    if (ulAge != 0) {
        HTTP_LOG(2, "[HTTP] call HttpCmAgingLinkLru failed. FUNC: %s, ExtInfo: pstMsgCb=%p, pstTptLink=%p, ppstCmCb=%p, ulRet=0x%X.",
                 static_cast<void *>(m), static_cast<const void *>(t), static_cast<void *>(ppstCmCb), ulAge);
        return ulAge;
    }
    // The context mutex is not held from the aging to this call, so another thread may take the
    // freed block first. The call can then fail with 212 again, and there is no further round.
    ulAge = HttpCmAllocCmCb(x, m, enLinkType, ulUserLinkId, t, ppstCmCb);
    if (ulAge != 0)
        HTTP_LOG(2, "[HTTP] call HttpCmAllocCmCb failed. FUNC: %s, ExtInfo: pstMsgCb=%p, pstTptLink=%p, ppstCmCb=%p, ulRet=0x%X.",
                 static_cast<void *>(m), static_cast<const void *>(t), static_cast<void *>(ppstCmCb), ulAge);
    return ulAge;
}

}  // namespace

extern "C" {

// Puts a block into its unused state, both before first use and when it is given back. It
// overwrites links and lists without releasing anything, so whatever hangs on the block must be
// detached first. The block's mutex, timer sequence and end points are left alone.
void HttpCmInitCmCb(HttpCmCb *b) {
    // Written through HttpCmPoke because HttpCmGetCmCb reads this field, the id and the state
    // without the link's mutex.
    HttpCmPoke(b->bIsUsed, 0);
    b->stNode = HttpListNode{};
    b->stTlsNode = HttpListNode{};
    // Flags outside this mask survive into the next use of the block.
    b->ulFlags &= ~HTTP_CM_CB_FLAGS_CLEARED_AT_FREE;
    // The reuse count is kept while the index part becomes the free marker, so the block's former
    // id stops matching at once. Callers that retire an id raise the count themselves afterwards.
    HttpCmPoke(b->ulHttpCmCbId, HTTP_CM_CB_ID_MAKE(HTTP_CM_CB_ID_REUSE(b->ulHttpCmCbId), HTTP_CM_CB_FREE_INDEX));
    b->ulRstCount = 0;
    b->ulCmTimeStamp = 0;
    b->pstRecvMsgCb = nullptr;
    b->pstGrpCb = nullptr;
    b->ulTlsType = 0;
    b->pvTlsCtx = nullptr;
    b->ulTlsParam = 0;
    b->bIsTlsConn = 0;
    // HTTP_INVALID_ID means "none" in these fields. HttpCmResetCmCb tests ulTptLinkId against it
    // before disconnecting, and HttpCmSetCmCbToTlsCtxEndServer tests ulCmTlsCtxCbId.
    b->ulHttpCmCtxId = HTTP_INVALID_ID;
    b->ulUserLinkId = HTTP_INVALID_ID;
    b->ulTptLinkId = HTTP_INVALID_ID;
    b->enTptEvent = HTTP_INVALID_ID;
    b->enLinkType = HTTP_INVALID_ID;
    HttpCmPoke(b->enLinkState, HTTP_CM_LINK_STATE_INVALID);
    b->ulPipeFlag = HTTP_INVALID_ID;
    b->ulTptTimeStamp = HTTP_INVALID_ID;
    b->ulCmTlsCtxCbId = HTTP_INVALID_ID;
    // Only the list heads are cleared. Messages still queued would be lost, which is why
    // HttpCmResetCmCb releases both lists and the message blocks before the free.
    b->stPipeList = HttpList{};
    b->stWaitList = HttpList{};
    b->stMsgBlkList = HttpList{};
}

// Resolves an id to its block, with both outputs null on failure. The error kind tells how far it
// got: 201 for the context, 202 for a slot index out of range, 205 for a slot that is free or now
// carries another id.
uint32_t HttpCmGetCmCb(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, HttpCmCtx **ppstCmCtx, HttpCmCb **ppstCmCb) {
    HTTP_TRACE();
    *ppstCmCtx = nullptr;
    *ppstCmCb = nullptr;
    if (ulHttpCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(2, "[HTTP] Invalid ctx id. FUNC : %s, ExtInfo : ulHttpCmCtxId = %lu,  HTTP_CM_MAX_CTX = %lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    HttpCmCtx *x = &g_httpStackCmInfo.pstCmCtx[ulHttpCmCtxId];
    if (x->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCtxId is not used. FUNC : %s, ExtInfo : ulHttpCmCtxId= %lu, ulHttpCmCbId = %lu, MaxCtxNum = %d, bIsUsed = %d",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<int>(HTTP_CM_MAX_CTX), static_cast<int>(x->bIsUsed));
        return HTTP_ERR(201);
    }
    // Only the index part selects the slot. It is checked against this context's own pool size
    // before the array is touched.
    const uint32_t ulIdx = HTTP_CM_CB_ID_INDEX(ulHttpCmCbId);
    if (ulIdx >= x->ulMaxCmCbNum) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCbId invalid. FUNC: %s, ExtInfo : ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, MaxCmCbNum = %lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<unsigned long>(x->ulMaxCmCbNum));
        return HTTP_ERR(202);
    }
    HttpCmCb *b = &x->pstCmCbArray[ulIdx];
    // Read without the link's mutex (the caller takes it next and checks again).
    const uint32_t bUsed = HttpCmPeek(b->bIsUsed);
    const uint32_t ulHave = HttpCmPeek(b->ulHttpCmCbId);
    // Comparing the whole id catches stale ones. If slot 5 was given out with reuse count 3, then
    // freed and allocated again with count 4, an old id still leads to slot 5 but carries count 3
    // and ends in 205.
    if (bUsed != 1 || ulHave != ulHttpCmCbId) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCbId is not used. FUNC : %s, ExtInfo : ulHttpCmCtxId= %lu, ulHttpCmCbId = 0x%X should be 0x%X, MaxCtxNum = %d, bIsUsed = %d, enLinkState = %d",
                 static_cast<unsigned long>(ulHttpCmCtxId), ulHttpCmCbId, ulHave,
                 static_cast<int>(HTTP_CM_MAX_CTX), static_cast<int>(bUsed), static_cast<int>(HttpCmPeek(b->enLinkState)));
        return HTTP_ERR(205);
    }
    *ppstCmCtx = x;
    *ppstCmCb = b;
    return 0;
}

// Takes a slot, fills it and enters it in its group and list, with the context mutex held
// throughout, so a half-built block is not visible to others that take this mutex. m may be null;
// then no message learns the new id. On failure after the null check *ppstCmCb is null.
uint32_t HttpCmAllocCmCb(HttpCmCtx *x, HttpCmMsgCb *m, uint32_t enLinkType, uint32_t ulUserLinkId,
                         const HttpCmTptLinkInfo *t, HttpCmCb **ppstCmCb) {
    HTTP_TRACE();
    if (t == nullptr || ppstCmCb == nullptr || t->pstLocIpAddrList == nullptr || t->pstRemIpAddrList == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstTptLink=%p, ppstCmCb=%p, enLinkType=%d, ulUserLinkId=%lu",
                 static_cast<const void *>(t), static_cast<void *>(ppstCmCb), static_cast<int>(enLinkType),
                 static_cast<unsigned long>(ulUserLinkId));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    *ppstCmCb = nullptr;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulHttpCmCtxId = %lu, Location ID= 0x%X, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), HTTP_LOCID(), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    void *pv = nullptr;
    uint32_t ulIdx = 0;
    uint32_t ulRet = HttpLstmGetFreeElement(x->hdlCmCbList, &pv, &ulIdx);
    if (ulRet != 0) {
        // HTTP_KIND_FAILED passes without a log line, other kinds are logged. The caller sees 212
        // either way, the kind that HttpCmGetValidCmCb and HttpCmAllocCmCbOrAge take as the sign
        // to look for a block by other means.
        if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_FAILED)
            HTTP_LOG(2, "[HTTP] Call HttpLstmGetFreeElement failed. FUNC: %s, ExtInfo: hdlCmCbList=%p, enLinkType=%d, ulUserLinkId=%lu, ulRet = 0x%X",
                     static_cast<void *>(x->hdlCmCbList), static_cast<int>(enLinkType),
                     static_cast<unsigned long>(ulUserLinkId), ulRet);
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(212);
    }
    HttpCmCb *b = static_cast<HttpCmCb *>(pv);
    HttpCmInitCmCb(b);
    if (ClearExtDlmtWords(x, b) != 0) {
        // The slot is already out of the pool here, so it has to be given back or it would be
        // lost.
        static_cast<void>(HttpLstmFreeElement(x->hdlCmCbList, ulIdx));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    b->ulUserLinkId = ulUserLinkId;
    b->ulHttpCmCtxId = x->ulHttpCmCtxId;
    // Joins the slot's kept reuse count with its real index: count 3 on slot 5 gives the id for
    // (3, 5). This comes before bIsUsed is set, while HttpCmGetCmCb reads bIsUsed first and the id
    // second. Keep the two orders opposed.
    HttpCmPoke(b->ulHttpCmCbId, HTTP_CM_CB_ID_MAKE(HTTP_CM_CB_ID_REUSE(b->ulHttpCmCbId), ulIdx));
    b->enLinkType = enLinkType;
    HttpCmPoke(b->bIsUsed, 1);
    HttpCmPoke(b->enLinkState, HTTP_CM_LINK_STATE_IDLE);
    b->ulCmTimeStamp = 0;
    ulRet = HttpCmCopyLinkInfoToCmCb(b, t);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCmCopyLinkInfoToCmCb Failed. FUNC: %s, ExtInfo: pstTmpCmCb=%p, pstTptLink=%p, ulRet=0x%X",
                 static_cast<void *>(b), static_cast<const void *>(t), ulRet);
        // The id was already visible with bIsUsed 1, so the rollback resets the block and then
        // raises the reuse count. An id picked up in that short time will not match the slot's
        // next owner.
        HttpCmInitCmCb(b);
        HttpCmPoke(b->ulHttpCmCbId, HTTP_CM_CB_ID_MAKE(HTTP_CM_CB_ID_REUSE(b->ulHttpCmCbId) + 1, HTTP_CM_CB_FREE_INDEX));
        static_cast<void>(HttpLstmFreeElement(x->hdlCmCbList, ulIdx));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return ulRet;
    }
    if (enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST || enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST) {
        HttpCmGrpCb *g = nullptr;
        // A failed group lookup does not fail the allocation; pstGrpCb simply stays null from the
        // reset above.
        if (HttpCmGetValidGrpCb(x, b->enProtType, &b->stRemEndPoint, &g) == 0) b->pstGrpCb = g;
        // A dynamic link is not listed here, since DynPerstConnList is where TakeReusable looks
        // for idle links and a new link already belongs to its requester.
        if (enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST) HttpListAddNode(&x->StaticPerstConnList, &b->stNode);
    }
    if (m != nullptr) m->ulHttpCmCbId = b->ulHttpCmCbId;
    *ppstCmCb = b;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return 0;
}

// Takes a block out of use in a fixed order: state and list, group, end points, TLS binding, pool.
// The caller holds the link's mutex and still holds it afterwards.
uint32_t HttpCmFreeCmCb(HttpCmCtx *x, HttpCmCb *b) {
    HTTP_TRACE();
    // A repeated free returns 0 and changes nothing.
    if (b->bIsUsed != 1) return 0;
    // Read before the state change, so the group step below goes by the type the link had on
    // entry.
    const uint32_t enType = b->enLinkType;
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_INVALID);
    // Null neighbours alone don't prove that a node is unlisted: the sole node of a list has
    // neither a previous nor a next one. Comparing it with the three heads covers that case.
    if ((b->stNode.pstPrev != nullptr || b->stNode.pstNext != nullptr ||
         x->StaticPerstConnList.pstHead == &b->stNode || x->DynPerstConnList.pstHead == &b->stNode ||
         x->NonPerstConnList.pstHead == &b->stNode)) {
        // The state writer could not take it off its list: it must not go back to the pool.
        HTTP_LOG(1, "[HTTP] CmCb still listed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId);
        return HTTP_ERR(HTTP_KIND_FAILED);
    }
    // Only the two persistent types were given a group in HttpCmAllocCmCb, so only they give one
    // back. A failure is logged and the free goes on.
    if (enType == HTTP_CM_LINK_TYPE_STATIC_PERST || enType == HTTP_CM_LINK_TYPE_DYN_PERST) {
        const uint32_t ulRet = HttpCmFreeGrpCb(x, b->pstGrpCb, b);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmFreeGrpCb Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, ulRet);
        b->pstGrpCb = nullptr;
    }
    HttpCmFreeEndPoint(&b->stLocEndPoint);
    HttpCmFreeEndPoint(&b->stRemEndPoint);
    // Taken now because HttpCmInitCmCb replaces the index part of the id with the free marker.
    const uint32_t ulIdx = HTTP_CM_CB_ID_INDEX(b->ulHttpCmCbId);
    const bool bLocked = HTTP_CM_LOCK(x->pCmCtxMutex) == 0;
    if (bLocked) {
        // Must come before HttpCmInitCmCb, which wipes stTlsNode and ulCmTlsCtxCbId. After that
        // the TLS context's list would still point at this block with no way to unlink it.
        if (b->ulCmTlsCtxCbId != HTTP_INVALID_ID) HttpCmSetCmCbToTlsCtxEndServer(x, b);
        // The slot returns to the pool before it is wiped. The context mutex, which
        // HttpCmAllocCmCb also needs, keeps a new owner out until both are done.
        const uint32_t ulRet = HttpLstmFreeElement(x->hdlCmCbList, ulIdx);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpLstmFreeElement Failed. FUNC: %s, ExtInfo: hdlCmCbList=%p, ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X,             ulRet=0x%X",
                     static_cast<void *>(x->hdlCmCbList), static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, ulRet);
        // The count is kept to 8 bits: 0xFF + 1 is 0x100, masked to 0.
        const uint32_t ulReuse = (HTTP_CM_CB_ID_REUSE(b->ulHttpCmCbId) + 1) & 0xFFu;
        HttpCmInitCmCb(b);
        HttpCmPoke(b->ulHttpCmCbId, HTTP_CM_CB_ID_MAKE(ulReuse, HTTP_CM_CB_FREE_INDEX));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    if (ClearExtDlmtWords(x, b) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s , ExtInfo: ulHttpCmCtxId = %lu,  ulRet = %lu, location ID= %lu ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul, static_cast<unsigned long>(HTTP_LOCID()));
    }
    // Lock failures here are not 17: the caller still holds the link's mutex.
    return bLocked ? 0 : HTTP_ERR(HTTP_KIND_FAILED);
}

// Ends a link's current use: timer, transport link, queued messages, then the block itself. The
// caller holds the link's mutex. A return of kind HTTP_KIND_LOCK_FAILED means that it is no longer
// held.
uint32_t HttpCmResetCmCb(HttpCmCtx *x, HttpCmCb *b, uint32_t ulReason) {
    HTTP_TRACE();
    if ((b->ulFlags & HTTP_CM_CB_FLAG_START_TIMER) != 0) {
        // The timer is addressed by the slot index within the group, so it is stopped while the id
        // still carries that index.
        HttpStopTimer(x->pCmCbTimerGrp, HTTP_CM_CB_ID_INDEX(b->ulHttpCmCbId), &b->ulTimerSeq);
        b->ulFlags &= ~HTTP_CM_CB_FLAG_START_TIMER;
    }
    if (b->ulTptLinkId != HTTP_INVALID_ID) {
        const uint32_t ulRet = HttpCmDisconnect(x, b, ulReason);
        // After these two kinds the block may belong to someone else or be unlocked, so it is not
        // touched again. Other disconnect errors don't stop the reset.
        if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
    }
    // Pipe list, then wait list; each release takes the message off its list.
    HttpList *apstLists[] = {&b->stPipeList, &b->stWaitList};
    for (HttpList *pstList : apstLists) {
        // The count is taken once at the start, which limits the passes: with three messages
        // queued there are at most three releases, even if an up-call queues more or a release
        // leaves the head in place.
        for (uint32_t n = pstList->ulCount; n != 0 && pstList->pstHead != nullptr; --n) {
            const uint32_t ulRet =
                HttpCmReleaseMsgAndRptEvent(x, b, HttpCmNodeOwner<HttpCmMsgCb>(pstList->pstHead), ulReason);
            // The link went or changed during the up-call: nothing more is written into it.
            if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
        }
    }
    b->ulPipeFlag = HTTP_INVALID_ID;
    static_cast<void>(HttpCmReleaseMsgBlkLst(x, &b->stMsgBlkList));
    // A static link keeps its block and is only reset, the other two types return theirs to the
    // pool.
    switch (b->enLinkType) {
    case HTTP_CM_LINK_TYPE_STATIC_PERST:
        return HttpCmResetCmCbStaticPersisLink(x, b, ulReason);
    case HTTP_CM_LINK_TYPE_DYN_PERST:
    case HTTP_CM_LINK_TYPE_NON_PERST:
        return HttpCmFreeCmCb(x, b);
    default:
        HTTP_LOG(2, "[HTTP] Invalid Link Type. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enLinkType=%d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(b->enLinkType));
        // An unknown type is freed as well, yet the caller gets 217 whatever the free returned.
        static_cast<void>(HttpCmFreeCmCb(x, b));
        return HTTP_ERR(217);
    }
}

uint32_t HttpCmResetCmCbAndUnlock(HttpCmCtx *x, HttpCmCb *b, uint32_t ulReason) {
    const uint32_t ulRet = HttpCmResetCmCb(x, b, ulReason);
    // With HTTP_KIND_LOCK_FAILED the mutex is not held, so unlocking would be wrong. In the other
    // cases, 205 included, it is. The unlock works even after a free, because blocks live in the
    // context's array and HttpCmInitCmCb leaves the mutex alone.
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

// The variant for a link without a request. It goes straight from the exhausted pool to the flush
// and the aging, without trying to take over an idle link.
uint32_t HttpCmAllocCmCbOrAge(HttpCmCtx *x, uint32_t enLinkType, const HttpCmTptLinkInfo *t, HttpCmCb **ppstCmCb) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpCmAllocCmCb(x, nullptr, enLinkType, HTTP_INVALID_ID, t, ppstCmCb);
    if (HTTP_ERR_KIND(ulRet) != 212) return ulRet;
    bool bDone = false;
    const uint32_t ulFlush = HttpCmGetValidCmCbbValid(x, nullptr, enLinkType, HTTP_INVALID_ID, t, ppstCmCb, &bDone);
    // One return serves two outcomes: a non-zero ulFlush is an error, and with bDone set ulFlush
    // is 0, which reports success.
    if (ulFlush != 0 || bDone) return ulFlush;
    return HttpCmGetValidCmCbStCmCb(x, nullptr, enLinkType, HTTP_INVALID_ID, t, ppstCmCb);
}

// Tries the means in order of cost to existing links: a free slot, an idle link, links already due
// for deletion, and last the aging of a link. The caller must not hold the context mutex, which
// these steps take themselves.
uint32_t HttpCmGetValidCmCb(HttpCmCtx *x, HttpCmMsgCb *m, uint32_t enLinkType, uint32_t ulUserLinkId,
                            const HttpCmTptLinkInfo *t, HttpCmCb **ppstCmCb) {
    HTTP_TRACE();
    if (t == nullptr || ppstCmCb == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstMsgCb=%p, pstTptLink=%p, ppstCmCb=%p",
                 static_cast<void *>(m), static_cast<const void *>(t), static_cast<void *>(ppstCmCb));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    *ppstCmCb = nullptr;
    const uint32_t ulRet = HttpCmAllocCmCb(x, m, enLinkType, ulUserLinkId, t, ppstCmCb);
    if (ulRet == 0) return 0;
    // Only 212 starts the search. Bad input or a failed lock would not be cured by freeing links.
    if (HTTP_ERR_KIND(ulRet) != 212) return ulRet;
    // False covers both "no idle link fits" and a failed lock, so the search goes on in either
    // case.
    if (HttpCmReUseCmCb(x, m, enLinkType, ulUserLinkId, t, ppstCmCb)) return 0;
    bool bDone = false;
    const uint32_t ulFlush = HttpCmGetValidCmCbbValid(x, m, enLinkType, ulUserLinkId, t, ppstCmCb, &bDone);
    if (ulFlush != 0) return ulFlush;
    if (bDone) return 0;
    return HttpCmGetValidCmCbStCmCb(x, m, enLinkType, ulUserLinkId, t, ppstCmCb);
}

// Sends a request on a given link, moves it to another one or queues it. The caller holds the
// link's mutex and sets *pulLocked beforehand, since this function only ever writes 0 to it, when
// the mutex is no longer held. Returns 0 when sent and 222 when queued.
uint32_t HttpCmSendReqSpecifyCmCb(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, const HttpCmTptLinkInfo *t,
                                  const uint32_t *penMethod, int32_t iMsgType, uint32_t *pulLocked) {
    HTTP_TRACE();
    const uint32_t enState = b->enLinkState;
    const uint32_t enMethod = penMethod != nullptr ? *penMethod : HTTP_INVALID_ID;
    if (enState != HTTP_CM_LINK_STATE_IDLE && enState != HTTP_CM_LINK_STATE_CONNECTED && enState != HTTP_CM_LINK_STATE_BUSY &&
        enState != HTTP_CM_LINK_STATE_TLS_CONN) {
        HTTP_LOG(2, "[HTTP] Invalid CM CB State. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enMethodType=%d, iMsgType=%d, enEvent=%d, enLinkState=%d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enMethod), static_cast<int>(iMsgType),
                 static_cast<int>(HTTP_CM_FSM_EVT_SEND_MSG), static_cast<int>(enState));
        return HTTP_ERR(205);
    }
    // The TLS setting must match exactly: a request for one peer never rides a link made for another.
    const bool bTlsOk = (m->ulTlsType == 0 && b->ulTlsType == 0) ||
                        ((m->ulTlsType == 1 || m->ulTlsType == 2) && b->ulTlsType == m->ulTlsType &&
                         b->pvTlsCtx == m->pvTlsCtx && b->ulTlsParam == m->ulTlsParam);
    // Stricter than HttpCmTlsFits: a type 2 request on a plain link is refused here with 238.
    if (!bTlsOk) {
        HTTP_LOG(2, "[HTTP] Tls type not compatible. FUNC : %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = 0x%X, enMethodType = %d, MsgTlsType = %d, CmCbTlsType = %d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enMethod),
                 static_cast<int>(m->ulTlsType), static_cast<int>(b->ulTlsType));
        return HTTP_ERR(238);
    }
    m->ulPipeFlag = HttpCmGetPipelineFlag(x, enMethod, iMsgType);
    const bool bIdle = b->stPipeList.ulCount == 0 && b->stWaitList.ulCount == 0;
    // With nothing queued, the link takes on the pipeline flag of this request, and later requests
    // are compared with it.
    if (bIdle) b->ulPipeFlag = m->ulPipeFlag;
    // Joining needs a non-zero flag, since two requests with flag 0 would also be equal. Flag 1 on
    // a link with flag 1 joins, flag 0 on flag 0 does not.
    const bool bJoin = m->ulPipeFlag != 0 && m->ulPipeFlag == b->ulPipeFlag && (b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL) == 0;
    // A connected link sends at once. While it is idle or in the TLS handshake state, the first
    // request goes too, and later ones only if they join. A busy link takes only joining requests:
    // flag 0 on a busy link falls through to the code below.
    const bool bNow = enState == HTTP_CM_LINK_STATE_CONNECTED ||
                      ((enState == HTTP_CM_LINK_STATE_IDLE || enState == HTTP_CM_LINK_STATE_TLS_CONN) && (bIdle || bJoin)) ||
                      (enState == HTTP_CM_LINK_STATE_BUSY && bJoin);
    if (bNow) {
        const uint32_t ulRet = HttpCmSendCoreMsg(x, b, m);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Call HttpCmSendCoreMsg Failed. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enMethodType=%d, iMsgType=%d, enLinkState=%d, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enMethod),
                     static_cast<int>(iMsgType), static_cast<int>(enState), ulRet);
            // The link is reset only if it carried nothing before this request; otherwise the
            // failure would take the other messages down with it. After 205 or a lost lock it must
            // not be touched at all.
            if (HTTP_ERR_KIND(ulRet) != 205 && HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED && bIdle) {
                const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_SND_FAIL);
                // The reset can itself lose the mutex, and the caller has to learn that too.
                if (HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED) *pulLocked = 0;
            } else if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) {
                *pulLocked = 0;
            }
        }
        return ulRet;
    }
    if ((x->ulFeatureFlag.load(std::memory_order_relaxed) & HTTP_CM_FEATURE_SEC_SEL) != 0 && m->ulTlsType != 2) {
        // Released before the request is placed by address, so *pulLocked becomes 0 whatever that
        // call returns.
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        *pulLocked = 0;
        const uint32_t ulRet = HttpCmSendReqSpecifyIpAddr(x, m, t, penMethod, iMsgType, b->enLinkType);
        // 222 means queued, as at the end of this function, so it is not logged as a failure.
        if (ulRet != 0 && HTTP_ERR_KIND(ulRet) != 222)
            HTTP_LOG(2, "[HTTP] Call HttpCmSendReqSpecifyIpAddr Failed. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enMethodType=%d, iMsgType=%d, enEvent=%d, enLinkState=%d, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), HTTP_INVALID_ID, static_cast<int>(enMethod),
                     static_cast<int>(iMsgType), static_cast<int>(HTTP_CM_FSM_EVT_SEND_MSG), static_cast<int>(enState), ulRet);
        return ulRet;
    }
    // Queued on this link.
    m->ulHttpCmCbId = b->ulHttpCmCbId;
    const uint32_t ulRet = HttpCmBusyCacheMsgReq(x, b, m);
    // Success in queueing is turned into 222, so that 0 keeps the meaning "sent".
    return ulRet != 0 ? ulRet : HTTP_ERR(222);
}

// Decides whether a link may be picked for a request. Types 1 and 2 need the same type, context
// and parameter; unknown types fit nothing.
bool HttpCmTlsFits(const HttpCmCb *b, uint32_t ulTlsType, const void *pvTlsCtx, uintptr_t ulTlsParam) {
    switch (ulTlsType) {
    case 0: return b->ulTlsType == 0;
    case 1: return b->ulTlsType == 1 && b->pvTlsCtx == pvTlsCtx && b->ulTlsParam == ulTlsParam;
    case 2:
        // Type 2 may also take a plain link, which HttpCmReUseCmCb then converts to the request's
        // setting. Static links are excluded and keep the setting they have.
        return (b->ulTlsType == 2 && b->pvTlsCtx == pvTlsCtx && b->ulTlsParam == ulTlsParam) ||
               (b->ulTlsType == 0 && b->enLinkType != HTTP_CM_LINK_TYPE_STATIC_PERST);
    default: return false;
    }
}

// Binds a link to the record of a TLS context, creating the record for its first link. A null
// context removes the binding instead.
uint32_t HttpCmSetCmCbToTlsCtx(HttpCmCtx *x, HttpCmCb *b, void *pvTlsCtx) {
    HTTP_TRACE();
    if (pvTlsCtx == nullptr) {
        HttpCmSetCmCbToTlsCtxEndServer(x, b);
        return 0;
    }
    HttpCmTlsCtxCb *pstTls = HttpCmGetTlsCtxCb(x, pvTlsCtx);
    if (pstTls == nullptr) {
        const uint32_t ulRet = HttpCmAllocTlsCtxCb(x, pvTlsCtx, &pstTls);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpCmAllocTlsCtxCb fail. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, ulRet);
            return ulRet;
        }
    }
    HttpListAddNode(&pstTls->stCmCbList, &b->stTlsNode);
    // The record's id is stored, not its address; the unbinding uses it as an index into
    // pstCmTlsCtxCbArray.
    b->ulCmTlsCtxCbId = pstTls->ulCmTlsCtxCbId;
    return 0;
}

void HttpCmSetCmCbToTlsCtxEndServer(HttpCmCtx *x, HttpCmCb *b) {
    HTTP_TRACE();
    const uint32_t ulId = b->ulCmTlsCtxCbId;
    // An unbound link leaves here, so unbinding twice does no harm. The range test comes before
    // the array access.
    if (ulId == HTTP_INVALID_ID || x->pstCmTlsCtxCbArray == nullptr || ulId >= x->ulMaxTlsCtxCbNum) return;
    HttpCmTlsCtxCb *pstTls = &x->pstCmTlsCtxCbArray[ulId];
    if (pstTls->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] Serious err:CmTlsCtxCb is referenced but is unused. FUNC: %s, ExtInfo: CmCtxId =%lu, CmCbId=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId);
        return;
    }
    HttpListDelNode(&pstTls->stCmCbList, &b->stTlsNode);
    b->ulCmTlsCtxCbId = HTTP_INVALID_ID;
    // The last link to leave frees the record, so it lives just as long as links are bound to it.
    if (pstTls->stCmCbList.ulCount == 0) HttpCmFreeTlsCtxCb(x, pstTls);
}

}  // extern "C"
