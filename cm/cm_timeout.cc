// The time-out handler of every CM timer group, the keep-alive tick and the delete-link timer.
#include "cm_internal.h"
#include "diag.h"

// Turns a timer expiry into the work it stands for. One parameter word carries the context, timer
// name and sequence; message and link timers go on to HttpCmTimeOutEventHandler, while the global
// group resets links idle too long or links that are closing. Both of those walks note a list's
// head under the context mutex, lock that link, then check that it is still the head. The
// keep-alive tick also runs a delete-link pass whose timer could not be started.
HTTP_SOURCE_FILE(48, HTTP_LOGMOD_CM)

namespace {

// The head of a list, noted under the context mutex; false when the walk ends.
bool NoteHead(HttpCmCtx *x, HttpList *l, HttpCmCbMark *pMark, const char *pcFunc) {
    // The link's mutex is not taken in here: StillHead takes the context mutex while the link's is
    // held, and the opposite order could deadlock. The head is only noted, and the caller locks it
    // after this mutex is released.
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG_AS(1, pcFunc, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu ",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return false;
    }
    HttpListNode *n = l->pstHead;
    if (n != nullptr) *pMark = HttpCmNoteCmCb(HttpCmNodeOwner<HttpCmCb>(n));
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return n != nullptr;
}

// Still that link, on that list? (holds: the link's mutex; takes the context mutex)
bool StillHead(HttpCmCtx *x, HttpList *l, const HttpCmCbMark &m) {
    // The link may have ended or moved between being noted and being locked. The same link no
    // longer at the head is refused too, as is a failed lock.
    if (!HttpCmCmCbIsSame(m)) return false;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return false;
    const bool bOn = l->pstHead == &m.pstCmCb->stNode;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return bOn;
}

// The count, taken before the walk, caps the rounds: a skipped head that stays in place cannot
// keep the loop running, and links added meanwhile do not lengthen it.
void HttpCmKeepAliveTimeOutHandlerRlsCmCb(uint32_t ulCount, HttpCmCtx *x, uint32_t ulTick) {
    for (uint32_t i = 0; i < ulCount; ++i) {
        HttpCmCbMark m{};
        if (!NoteHead(x, &x->DynPerstConnList, &m, "HttpCmKeepAliveTimeOutHandler")) return;
        HttpCmCb *b = m.pstCmCb;
        if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
            HTTP_LOG_AS(1, "HttpCmKeepAliveTimeOutHandler", "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulHttpCmCbId=0x%X, ulRet = %lu",
                        static_cast<unsigned long>(x->ulHttpCmCtxId), m.ulHttpCmCbId, 17ul);
            return;
        }
        if (!StillHead(x, &x->DynPerstConnList, m) || b->enLinkState != HTTP_CM_LINK_STATE_CONNECTED) {
            HTTP_LOG_AS(2, "HttpCmKeepAliveTimeOutHandler", "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d",
                        static_cast<unsigned long>(x->ulHttpCmCtxId), m.ulHttpCmCbId, static_cast<int>(HTTP_CM_MAX_CTX),
                        static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
            HTTP_CM_UNLOCK(b->pCmCbMutex);
            continue;
        }
        // Age is counted in ticks. With a limit of 30 and a stamp of 100, tick 120 gives 20 and
        // ends the walk, while tick 130 gives 30 and resets the link. The unsigned difference
        // stays right when the tick counter wraps.
        if (ulTick - b->ulCmTimeStamp < x->ulKeepAliveSecs) {
            HTTP_CM_UNLOCK(b->pCmCbMutex);
            return;  // the links behind it became idle later
        }
        // No unlock follows, because this call also gives back the link's mutex, unlike
        // HttpCmResetCmCb in the delete-link walk.
        static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DISCONNECT));
    }
}

}  // namespace

extern "C" {

void HttpCmKeepAliveTimeOutHandler(HttpCmCtx *x) {
    HTTP_TRACE();
    // Started first, so the next tick still comes if the context mutex cannot be taken below. If
    // the start fails, the tick is not counted and no link is examined.
    if (HttpStartTimer(x->pGlbTimerGrp, x->ulHttpCmCtxId, HTTP_CM_GLB_TIMER_KEEP_ALIVE, HTTP_CM_TIMER_GLB,
                       x->ulKeepAliveTimerSeq, kHttpCmKeepAliveTickMs) != 0) {
        HTTP_LOG(1, "[HTTP] Call HTTP_GLB_START_TIMER Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId));
        return;
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return;
    }
    const uint32_t ulTick = ++x->ulKeepAliveTick;
    const uint32_t ulCount = x->DynPerstConnList.ulCount;
    // The flag is taken and cleared under the mutex together with the sequence, so this tick takes
    // over the owed pass; if the sequence changes before it runs, the handler turns it away.
    const bool bDelPending = x->bIsDelLinkPending == 1;
    x->bIsDelLinkPending = 0;
    const uint32_t ulDelSeq = x->ulDelLinkTimerSeq;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    HttpCmKeepAliveTimeOutHandlerRlsCmCb(ulCount, x, ulTick);
    // A delete-link timer that could not be started runs here, under no link's mutex.
    if (bDelPending) HttpCmDelLinkTimeOutHandler(x, ulDelSeq);
}

void HttpCmDelLinkTimeOutHandler(HttpCmCtx *x, uint32_t ulSeq) {
    HTTP_TRACE();
    if (ulSeq != x->ulDelLinkTimerSeq) {
        HTTP_LOG(2, "[HTTP] Timer of Glb DelLink already be invalid. FUNC: %s, ExtInfo: TimerSeqId %u should be %u",
                 ulSeq, x->ulDelLinkTimerSeq);
        return;
    }
    x->bIsDelLinkIdle = 0;
    const uint32_t ulCount = x->NonPerstConnList.ulCount;
    for (uint32_t i = 0; i < ulCount; ++i) {
        HttpCmCbMark m{};
        if (!NoteHead(x, &x->NonPerstConnList, &m, __func__)) break;
        HttpCmCb *b = m.pstCmCb;
        if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s  ExtInfo: ulCmCtxId = %lu,ulHttpCmCbId=0x%X, ulRet = %lu ",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), m.ulHttpCmCbId, 17ul);
            break;
        }
        if (StillHead(x, &x->NonPerstConnList, m) && b->enLinkState == HTTP_CM_LINK_STATE_CLOSING) {
            const uint32_t ulRet = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
            // After a lock failure the link's mutex is treated as no longer held, so the unlock
            // below is skipped.
            if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) continue;
        } else {
            HTTP_LOG(2, " [HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId =%lu, ulHttpCmCbId=0x%X, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), m.ulHttpCmCbId, static_cast<int>(HTTP_CM_MAX_CTX),
                     static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
        }
        HTTP_CM_UNLOCK(b->pCmCbMutex);
    }
    x->bIsDelLinkIdle = 1;
    // Links left on the list keep the timer running.
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return;
    // The restart carries the current sequence, so its time-out passes the check at the top. If it
    // cannot start, the pending flag leaves the pass to the next keep-alive tick.
    if (x->NonPerstConnList.ulCount != 0 &&
        HttpStartTimer(x->pGlbTimerGrp, x->ulHttpCmCtxId, HTTP_CM_GLB_TIMER_DEL_LINK, HTTP_CM_TIMER_GLB,
                       x->ulDelLinkTimerSeq, kHttpCmDelLinkTimerMs) != 0)
        x->bIsDelLinkPending = 1;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
}

void HttpApiCmTimeOutHandlerInnerGlb(uint32_t ulIndex, HttpCmCtx *x, uint32_t ulSeq, uint32_t ulTimerName, uint32_t ulCtxId) {
    HTTP_TRACE();
    if (ulIndex == HTTP_CM_GLB_TIMER_KEEP_ALIVE) {
        HttpCmKeepAliveTimeOutHandler(x);
    } else if (ulIndex == HTTP_CM_GLB_TIMER_DEL_LINK) {
        HttpCmDelLinkTimeOutHandler(x, ulSeq);
    } else {
        HTTP_LOG(2, "[HTTP] Invalid index of cm glb timer. FUNC: %s, ExtInfo: ulCmCtxId=%lu, pstThisCmCtx=%p, ulIndex=%lu, ulTimerName=%d",
                 static_cast<unsigned long>(ulCtxId), static_cast<void *>(x), static_cast<unsigned long>(ulIndex),
                 static_cast<int>(ulTimerName));
    }
}

static void HttpApiCmTimeOutHandlerInner(uint32_t ulIndex, uint32_t ulParam) {
    HTTP_TRACE();
    HttpCmStatCall(2, 21);
    // The top byte is the context, the next the timer name, the low 16 bits the sequence:
    // 0x02010007 gives context 2, name 1, sequence 7.
    const uint32_t ulCtxId = ulParam >> 24;
    const uint32_t ulName = (ulParam >> 16) & 0xFFu;
    const uint32_t ulSeq = ulParam & 0xFFFFu;
    HttpCmCtx *x = HttpCmUsedCtx(ulCtxId);
    // An expiry for a context that is not in use is logged and dropped.
    if (x == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid ulHttpCmCtxId. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulIndex=%lu, MaxCtxNum=%d, bIsUsed=%d",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulIndex), static_cast<int>(HTTP_CM_MAX_CTX), 0);
        return;
    }
    if (ulName == HTTP_CM_TIMER_WAIT_RSP || ulName == HTTP_CM_TIMER_LINK) {
        const uint32_t ulRet = HttpCmTimeOutEventHandler(x, ulIndex, ulName, ulSeq);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmTimeOutEventHandler Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, pstThisCmCtx=%p, ulIndex=%lu, ulTimerName=%d, ulRet=0x%X",
                     static_cast<unsigned long>(ulCtxId), static_cast<void *>(x), static_cast<unsigned long>(ulIndex),
                     static_cast<int>(ulName), ulRet);
    } else if (ulName == HTTP_CM_TIMER_GLB) {
        HttpApiCmTimeOutHandlerInnerGlb(ulIndex, x, ulSeq, ulName, ulCtxId);
    } else {
        HTTP_LOG(2, "[HTTP] Invalid Timer name. FUNC: %s, ExtInfo: ulCmCtxId=%lu, pstThisCmCtx=%p, ulIndex=%lu, ulTimerName=%d",
                 static_cast<unsigned long>(ulCtxId), static_cast<void *>(x), static_cast<unsigned long>(ulIndex),
                 static_cast<int>(ulName));
    }
}

void HttpApiCmTimeOutHandler(uint32_t ulIndex, uint32_t ulParam) {
    HTTP_TRACE();
    const uint32_t ulCtxId = ulParam >> 24;
    if (ulCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(2, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return;
    }
    // The range check comes before the context is entered. The dispatch is a separate function, so
    // its early return for an unused context still reaches the matching leave.
    HttpCmCtxEnter(ulCtxId);
    HttpApiCmTimeOutHandlerInner(ulIndex, ulParam);
    HttpCmCtxLeave(ulCtxId);
}

}  // extern "C"
