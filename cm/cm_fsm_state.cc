// The one writer of a link's state: moves links between the per-kind lists, tells the host when
// a link becomes usable or stops being usable; the reset of a configured persistent link and the
// copy of a link description into a link.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Moves a link from one state to another and keeps the context's lists and the host's view in step
// with it. A change first leaves the old list, then tells the host, then writes the new state and
// last joins a new list. The context mutex is taken around the list work only, not while the host
// is called. The ANNOUNCED flag records whether the host accepted the link, so a withdrawal goes
// out only for a link it knows. The reset of a persistent link uses the same change and wipes the
// transport ids only afterwards.
HTTP_SOURCE_FILE(174, HTTP_LOGMOD_CM)

namespace {

// Two ids name the slot and two name the transport connection in it, so a link that reconnects in
// the same slot gets a different key. The key is built from the current fields, so it must be
// taken before a reset overwrites them.
HttpCmLinkKey KeyOf(const HttpCmCb *b) {
    return HttpCmLinkKey{b->ulHttpCmCtxId, b->ulHttpCmCbId, b->ulTptLinkId, b->ulTptTimeStamp};
}

// Holds: the context mutex.
void LeaveNonPerst(HttpCmCtx *x, HttpCmCb *b) {
    HttpListDelNode(&x->NonPerstConnList, &b->stNode);
    // The delete timer serves the whole list, so it is stopped only when the last link leaves, and
    // only while bIsDelLinkIdle is 1.
    if (x->NonPerstConnList.ulCount == 0 && x->bIsDelLinkIdle == 1)
        HttpStopTimer(x->pGlbTimerGrp, HTTP_CM_GLB_TIMER_DEL_LINK, &x->ulDelLinkTimerSeq);
}

// Joining the list of its kind (holds: the link's mutex; takes the context mutex).
void HttpCmAddCmCbNodeByLinkType(HttpCmCtx *x, HttpCmCb *b, uint32_t enNew) {
    if (b->enLinkType != HTTP_CM_LINK_TYPE_STATIC_PERST && b->enLinkType != HTTP_CM_LINK_TYPE_DYN_PERST &&
        b->enLinkType != HTTP_CM_LINK_TYPE_NON_PERST) {
        HTTP_LOG(1, "[HTTP] Invalid link type FUNC: %s,  ExtInfo: LinkType=%d, ulRet=0x%x, ",
                 static_cast<int>(b->enLinkType), HTTP_ERR(205));
        return;
    }
    // A static link is listed for as long as its state is not INVALID, a dynamic one only while
    // CONNECTED, a non-persistent one only on the client side while CLOSING. All three lists use
    // the same stNode, so a link may be in one of them at a time.
    const bool bStatic = b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST && enNew != HTTP_CM_LINK_STATE_INVALID;
    const bool bDyn = b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST && enNew == HTTP_CM_LINK_STATE_CONNECTED;
    const bool bNon = b->enLinkType == HTTP_CM_LINK_TYPE_NON_PERST && enNew == HTTP_CM_LINK_STATE_CLOSING &&
                      (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) == 0;
    // Many changes need no list, for example a dynamic link going to BUSY, and these return
    // without touching the context mutex.
    if (!bStatic && !bDyn && !bNon) return;
    // The caller has already written the new state, so a lock failure here leaves the link in that
    // state but in no list.
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return;
    }
    if (bStatic) {
        HttpListAddNode(&x->StaticPerstConnList, &b->stNode);
    } else if (bDyn) {
        HttpListAddNode(&x->DynPerstConnList, &b->stNode);
        b->ulCmTimeStamp = x->ulKeepAliveTick;
    } else {
        HttpListAddNode(&x->NonPerstConnList, &b->stNode);
        b->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
        // Only the link that brings the count to 1 starts the timer; a second one finds it started
        // for the first.
        if (x->NonPerstConnList.ulCount == 1 &&
            HttpStartTimer(x->pGlbTimerGrp, x->ulHttpCmCtxId, HTTP_CM_GLB_TIMER_DEL_LINK, HTTP_CM_TIMER_GLB,
                           x->ulDelLinkTimerSeq, kHttpCmDelLinkTimerMs) != 0) {
            // Not run here under the caller's link mutex: the next keep-alive tick runs it.
            x->bIsDelLinkPending = 1;
        }
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
}

// Reports the change to the host while enLinkState still holds the old state. Only CONNECTED
// counts as usable: a link going from CONNECTED to BUSY is withdrawn, and it is announced again
// when it returns to CONNECTED.
void HttpCmLinkIndToState(HttpCmCtx *x, HttpCmCb *b, uint32_t enNew) {
    const HttpCmCallbackParam &cb = g_httpStackCmInfo.stCallback;
    HttpCmLinkKey stKey = KeyOf(b);
    if (enNew == HTTP_CM_LINK_STATE_CONNECTED && cb.pfnLinkValidInd != nullptr) {
        const uint32_t ulRet = cb.pfnLinkValidInd(b->enProtType, &b->stLocEndPoint, &b->stRemEndPoint, &stKey, 0);
        // The flag is set only on a 0 from the host. A link the host refused still goes on to its
        // new state, but no withdrawal will be sent for it later.
        if (ulRet == 0) {
            b->ulFlags |= HTTP_CM_CB_FLAG_ANNOUNCED;
        } else {
            HTTP_LOG(1, "[HTTP] Add link Indication falied. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulTlLinkEstTime = %lu, ulTlLinkId = %lu, ulRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                     static_cast<unsigned long>(b->ulTptTimeStamp), static_cast<unsigned long>(b->ulTptLinkId),
                     static_cast<unsigned long>(ulRet));
        }
        return;
    }
    HttpCmLinkDeleteInd(x, b, "[HTTP] Delete link Indication falied. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulTlLinkEstTime = %lu, ulTlLinkId = %lu, ulRet = %lu");
}

}  // namespace

extern "C" {

// Withdraws the link from the host if it was announced. The caller supplies the log format, which
// must take the same five unsigned long values after the function name.
void HttpCmLinkDeleteInd(HttpCmCtx *x, HttpCmCb *b, const char *pcFmt) {
    HttpCmLinkIndFunc pfn = g_httpStackCmInfo.stCallback.pfnLinkDeleteInd;
    if ((b->ulFlags & HTTP_CM_CB_FLAG_ANNOUNCED) == 0 || pfn == nullptr) return;
    HttpCmLinkKey stKey = KeyOf(b);
    const uint32_t ulRet = pfn(b->enProtType, &b->stLocEndPoint, &b->stRemEndPoint, &stKey, 0);
    if (ulRet == 0) {
        // Cleared on success only, so after a refused withdrawal the next change to a state other
        // than CONNECTED tries again.
        b->ulFlags &= ~HTTP_CM_CB_FLAG_ANNOUNCED;
        return;
    }
    HTTP_LOG(1, pcFmt, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
             static_cast<unsigned long>(b->ulTptTimeStamp), static_cast<unsigned long>(b->ulTptLinkId),
             static_cast<unsigned long>(ulRet));
}

void HttpCmSetCmCbToState(HttpCmCtx *x, HttpCmCb *b, uint32_t enNew) {
    HTTP_TRACE();
    const uint32_t enOld = b->enLinkState;
    // A repeated state is dropped here, so the host hears nothing twice and the link is not added
    // to a list it is already in.
    if (enNew == enOld) return;
    const bool bLeaveNon = b->enLinkType == HTTP_CM_LINK_TYPE_NON_PERST && enOld == HTTP_CM_LINK_STATE_CLOSING;
    const bool bLeaveDyn = b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST && enOld == HTTP_CM_LINK_STATE_CONNECTED;
    if (bLeaveNon || bLeaveDyn) {
        // Leaving comes before everything else: if the lock fails, the link keeps its old state
        // and list and the host has heard nothing. The function returns no value, so a caller that
        // must know has to look at enLinkState.
        if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
            return;
        }
        if (bLeaveNon) LeaveNonPerst(x, b);
        if (bLeaveDyn) {
            HttpListDelNode(&x->DynPerstConnList, &b->stNode);
            b->ulCmTimeStamp = 0;
        }
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    HttpCmLinkIndToState(x, b, enNew);
    // A static link stays in its list through all its working states. From IDLE to BUSY only the
    // state is written; from BUSY to INVALID the node is removed, and the join at the end then
    // does nothing.
    if (b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST && enOld != HTTP_CM_LINK_STATE_INVALID) {
        if (enNew != HTTP_CM_LINK_STATE_INVALID) {
            HttpCmPoke(b->enLinkState, enNew);
            return;
        }
        if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
            return;
        }
        HttpListDelNode(&x->StaticPerstConnList, &b->stNode);
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    // The state is written before the join, and the context mutex is not held at this point.
    HttpCmPoke(b->enLinkState, enNew);
    HttpCmAddCmCbNodeByLinkType(x, b, enNew);
}

// Brings a configured link back to its starting point instead of giving its slot up; only the
// destroy event frees it. Deactivation parks it in INACT with the reset count cleared, and other
// reasons put it in IDLE to connect again.
uint32_t HttpCmResetCmCbStaticPersisLink(HttpCmCtx *x, HttpCmCb *b, uint32_t ulReason) {
    HTTP_TRACE();
    if (ulReason == HTTP_CM_FSM_EVT_DESTROY) return HttpCmFreeCmCb(x, b);
    if (ulReason == HTTP_CM_FSM_EVT_DEA_LINK) {
        HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_INACT);
        b->ulRstCount = 0;
    } else {
        // The timer is restarted before the link is changed, so a failure returns with the state
        // and the transport ids as they were.
        const uint32_t ulRet = HttpCmRestartEstTimer(x, b);
        if (ulRet != 0) return ulRet;
        HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_IDLE);
    }
    b->pstRecvMsgCb = nullptr;
    // The two words are cleared even when the lock fails; the result is kept so that the unlock
    // runs only for a lock that was taken.
    const bool bLocked = HTTP_CM_LOCK(x->pCmDelimitInfoMutex) == 0;
    if (!bLocked)
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s , ExtInfo: ulHttpCmCtxId = %lu,  ulRet = %lu, location ID= %lu ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul, static_cast<unsigned long>(HTTP_LOCID()));
    b->aulExtDlmtWord[0] = 0;
    b->aulExtDlmtWord[1] = 0;
    if (bLocked) HTTP_CM_UNLOCK(x->pCmDelimitInfoMutex);
    b->ulCmTimeStamp = 0;
    b->ulHttpCmCtxId = x->ulHttpCmCtxId;
    // The ids may be wiped only now, because the state change above needed them for the key in the
    // host's withdrawal. HTTP_INVALID_ID in ulTptLinkId is also what makes the next idle send open
    // a connection.
    b->ulTptLinkId = HTTP_INVALID_ID;
    b->ulFlags &= ~(HTTP_CM_CB_FLAG_TPT_CONG | HTTP_CM_CB_FLAG_ANNOUNCED);
    b->ulPipeFlag = HTTP_INVALID_ID;
    b->ulTptTimeStamp = HTTP_INVALID_ID;
    return 0;
}

// A server link is reset at once. A client link only goes to CLOSING, which puts it on the
// non-persistent list for the delete timer to deal with.
uint32_t HttpCmReleaseCmCbNonPerstLink(HttpCmCtx *x, HttpCmCb *b, uint32_t ulReason) {
    HTTP_TRACE();
    if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0) return HttpCmResetCmCb(x, b, ulReason);
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CLOSING);
    return 0;
}

// Gives the link its own copies of both address lists. The link must own no lists on entry,
// because its end points are overwritten without being freed. On any failure both end points and
// the protocol type are cleared again.
uint32_t HttpCmCopyLinkInfoToCmCb(HttpCmCb *b, const HttpCmTptLinkInfo *t) {
    HTTP_TRACE();
    b->enProtType = t->enProtType;
    b->stLocEndPoint = HttpEndPointAddr{t->iLocPort, 0, nullptr};
    b->stRemEndPoint = HttpEndPointAddr{t->iRemPort, 0, nullptr};
    // Both counts are checked before anything is allocated, so a bad remote count leaves no local
    // copy to undo.
    if (t->ulLocIpAddrNum > kHttpCmMaxAddrNum) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo : pstLinkInfo->stLocEndPoint.ulIpAddrNum = %lu",
                 static_cast<unsigned long>(t->ulLocIpAddrNum));
    } else if (t->ulRemIpAddrNum > kHttpCmMaxAddrNum) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo : pstLinkInfo->stRemEndPoint.ulIpAddrNum = %lu",
                 static_cast<unsigned long>(t->ulRemIpAddrNum));
    } else {
        if (HttpCmCopyAddrList(t->ulLocIpAddrNum, t->pstLocIpAddrList, &b->stLocEndPoint.pstIpAddrList) != 0) {
            HTTP_LOG(1, "[HTTP] Alloc LocAddr Mem failed. FUNC : %s, ExtInfo : ulIpAddrNum = %lu,  size = %lu",
                     static_cast<unsigned long>(t->ulLocIpAddrNum),
                     static_cast<unsigned long>(t->ulLocIpAddrNum * sizeof(HttpIpAddr)));
        } else if (HttpCmCopyAddrList(t->ulRemIpAddrNum, t->pstRemIpAddrList, &b->stRemEndPoint.pstIpAddrList) != 0) {
            HTTP_LOG(1, "[HTTP] Alloc RemAddr Mem failed. FUNC : %s, ExtInfo : ulIpAddrNum = %lu, size = %lu",
                     static_cast<unsigned long>(t->ulRemIpAddrNum),
                     static_cast<unsigned long>(t->ulRemIpAddrNum * sizeof(HttpIpAddr)));
            // The local copy had already succeeded when the remote one failed, so it is freed
            // before the end points are cleared.
            HttpCmFreeEndPoint(&b->stLocEndPoint);
        } else {
            // The counts are filled in last, so an end point does not claim addresses before its
            // list exists.
            b->stLocEndPoint.ulIpAddrNum = t->ulLocIpAddrNum;
            b->stRemEndPoint.ulIpAddrNum = t->ulRemIpAddrNum;
            return 0;
        }
        b->enProtType = 0;
        b->stLocEndPoint = HttpEndPointAddr{};
        b->stRemEndPoint = HttpEndPointAddr{};
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    b->enProtType = 0;
    b->stLocEndPoint = HttpEndPointAddr{};
    b->stRemEndPoint = HttpEndPointAddr{};
    return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
}

}  // extern "C"
