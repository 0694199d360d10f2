// Link services used by the foundation: deleting a link's transport connection, ageing the
// least recently used idle link, and the link and message timer expiries.
#include "cm_internal.h"
#include "diag.h"

// Turns timer expiries, new connections and requests from the core into runs of the link state
// machine, and holds the steps that tear a link down or make it idle again. The timer,
// new-connection and ageing functions find a link and take its mutex themselves, while the others
// work on a link handed to them and leave its mutex alone. A result of kind HTTP_KIND_LOCK_FAILED
// coming back from below means that mutex is no longer held, so the timer and ageing functions
// then skip their unlock. Messages hang on a link's pipe or wait list, and a sequence number ties
// each expiry to the timer that caused it.
HTTP_SOURCE_FILE(34, HTTP_LOGMOD_CM)

extern "C" {

// Works in a fixed order: the TLS step, the transport's deletion, the clearing of the transport
// fields, and last the up-calls. A failed deletion is logged and does not stop the rest. Only
// persistent links report their end from here; for other types the result is 0.
uint32_t HttpCmDisconnect(HttpCmCtx *x, HttpCmCb *b, uint32_t ulReason) {
    HTTP_TRACE();
    HttpCmStatAdd(x, HttpCmStat::LinkDelete, 1);
    if (b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST && ulReason != HTTP_CM_FSM_EVT_DESTROY) HttpCmStatCall(2, 20);
    // Kept in a local because the field is cleared further down, before the choice of up-calls
    // needs it.
    const uint32_t bTlsConn = b->bIsTlsConn;
    // If the context mutex can't be had, only the TLS step is skipped and the link is still taken
    // down.
    if (bTlsConn == 1 && HTTP_CM_LOCK(x->pCmCtxMutex) == 0) {
        HttpCmSetCmCbToTlsCtxEndServer(x, b);
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    HttpCmLiDeleteTlConnectFunc pfn = g_httpStackCmInfo.stCallback.pfnDeleteTlConnect;
    if (pfn != nullptr) {
        // The transport finds the connection by its id and time stamp, so this call must come
        // before both are invalidated. Without a callback nothing is deleted or indicated, but the
        // fields are still cleared.
        const uint32_t ulRet = pfn(x->ulHttpCmCtxId, b->ulHttpCmCbId, b->ulTptLinkId, b->ulTptTimeStamp);
        HttpCmLinkDeleteInd(x, b, "[HTTP] Delete link Indication falied  FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulTlLinkEstTime = %lu, ulTlLinkId = %lu, ulRet = %lu");
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HTTP_CM_LI_DELETE_TL_CONNECT Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulTptLinkId=%lu, ulTptTimeStamp=%lu, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(b->ulTptLinkId),
                     static_cast<unsigned long>(b->ulTptTimeStamp), ulRet);
    }
    // Cleared before the up-calls, so that whatever runs during them sees a link with no transport
    // connection behind it.
    b->ulTptLinkId = HTTP_INVALID_ID;
    b->ulTptTimeStamp = HTTP_INVALID_ID;
    b->bIsTlsConn = 0;
    b->enTptEvent = HTTP_INVALID_ID;
    // The end of a persistent link goes up, its TLS end first.
    if (b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST || b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST) {
        if (bTlsConn == 1) {
            const uint32_t ulRet = HttpCmHiLinkEventInd(x, b, 16, HTTP_INVALID_ID);
            // A failed first up-call may have cost the link's mutex, so the second is not tried
            // and the error goes to the caller.
            if (ulRet != 0) return ulRet;
        }
        return HttpCmHiLinkEventInd(x, b, 3, HTTP_INVALID_ID);
    }
    return 0;
}

// Reports one event for the messages of the pipe list and then of the wait list, leaving out those
// unused or cancelled.
void HttpCmRptEventForMsgList(HttpCmCtx *x, HttpCmCb *b, uint32_t enCmEvent) {
    HTTP_TRACE();
    // By position, found again after each up-call: the call releases the link's mutex, and a
    // node kept across it could be gone.
    HttpList *apstLists[2] = {&b->stPipeList, &b->stWaitList};
    for (HttpList *l : apstLists) {
        // The count is read afresh each round because the up-call can change the list. For k = 2
        // the walk takes two steps from the current head, and a list that has become too short
        // ends it.
        for (uint32_t k = 0; k < l->ulCount; ++k) {
            HttpListNode *n = l->pstHead;
            for (uint32_t i = 0; i < k && n != nullptr; ++i) n = n->pstNext;
            if (n == nullptr) break;
            HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(n);
            if (m->bIsUsed != 1 || (m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) != 0) continue;
            const uint32_t ulRet = HttpCmHiEventIndInner(x, b, m, enCmEvent);
            // After either of these results the link is gone or its mutex is lost, so its lists
            // must not be read again. Other errors concern one message and the walk goes on.
            if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return;
        }
    }
}

// Stops a running response timer before starting the new one, so that a message has at most one.
// The sequence number given to the start is the one HttpCmWaitMsgTimeOutEventHandler compares when
// the timer expires.
uint32_t HttpCmRestartMsgTimer(HttpCmCtx *x, HttpCmMsgCb *m) {
    if ((m->ulFlags & HTTP_CM_MSG_FLAG_START_TIMER) != 0) {
        HttpStopTimer(x->pMsgCbTimerGrp, m->ulHttpMsgCbId, &m->ulTimerSeq);
        // Cleared before the start is tried, so if that fails the message is not left marked as
        // having a timer.
        m->ulFlags &= ~HTTP_CM_MSG_FLAG_START_TIMER;
    }
    if (HttpStartTimer(x->pMsgCbTimerGrp, x->ulHttpCmCtxId, m->ulHttpMsgCbId, HTTP_CM_TIMER_WAIT_RSP, m->ulTimerSeq,
                       x->ulTimerWaitRsp) != 0)
        return HTTP_ERR(225);
    m->ulFlags |= HTTP_CM_MSG_FLAG_START_TIMER;
    return 0;
}

// Closes the link at the head of the context's list of dynamic persistent links to free its entry.
// The result is 0 only if the reset succeeded; an empty list gives 212, and a link that changed
// before it could be locked gives 205.
uint32_t HttpCmAgingLinkLru(HttpCmCtx *x) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    HttpListNode *n = x->DynPerstConnList.pstHead;
    if (n == nullptr) {
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(212);
    }
    HttpCmCb *b = HttpCmNodeOwner<HttpCmCb>(n);
    // The mark is taken while the context mutex still keeps the list steady. It lets the link be
    // recognised after the gap below, in which neither mutex is held.
    const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
    // Released before the link's mutex is requested. Other paths, such as HttpCmDisconnect, take
    // the context mutex while working on a link, and holding it here while waiting for a link
    // could deadlock with them.
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    uint32_t ulRet = HTTP_ERR(205);
    // Only if it is still the same idle link at the head of the list.
    if (HttpCmCmCbIsSame(stMark) && b->enLinkState == HTTP_CM_LINK_STATE_CONNECTED &&
        b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST) {
        ulRet = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
        HTTP_NOTICE("[HTTP] FUNC:%s ExtInfo: pstTmpCmCb=%p is Aged.ulCmCtxId=%lu", static_cast<void *>(b),
                    static_cast<unsigned long>(x->ulHttpCmCtxId));
    }
    // 17: the link's mutex was lost around an up-call and is not held any more.
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

// Shuts the transport down and leaves the link in the closing state with a two-second timer
// running. Both ways of failing give 225, and the state is then unchanged.
uint32_t HttpCmLingerClose(HttpCmCtx *x, HttpCmCb *b) {
    HTTP_TRACE();
    constexpr uint32_t kLingerMs = 2000;
    // Started before the shutdown, so a link never reaches the closing state without a timer to
    // end it if the peer stays silent.
    if (HttpCmStartLinkTimer(x, b, kLingerMs) != 0) {
        HTTP_LOG(1, "[HTTP] HttpStartTimer failed while close connection in linger mode. FUNC: %s,  ExtInfo: ulRet=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enTimerName=%d, ulTimerLen=%lu",
                 HTTP_ERR(225), static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                 static_cast<int>(HTTP_CM_TIMER_LINK), static_cast<unsigned long>(kLingerMs));
        return HTTP_ERR(225);
    }
    HttpCmLiShutdownTlConnectFunc pfn = g_httpStackCmInfo.stCallback.pfnShutdownTlConnect;
    // A missing callback is given the result 6, which sends it down the same path as a shutdown
    // that failed.
    const uint32_t ulRet = pfn == nullptr ? 6u : pfn(x->ulHttpCmCtxId, b->ulHttpCmCbId, b->ulTptLinkId, b->ulTptTimeStamp, 1, 0);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Shutdown failed. FUNC: %s,  ExtInfo: ulRet=0x%X, ulHttpCmCtxId=0x%X, ulHttpCmCbId=%lu, mode=%d",
                 ulRet, x->ulHttpCmCtxId, static_cast<unsigned long>(b->ulHttpCmCbId), 1);
        return HTTP_ERR(225);
    }
    b->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CLOSING);
    return 0;
}

// Frees the oldest message of the pipe and then settles the link. With two messages queued, the
// first call frees one and returns 0 with the link's state unchanged; the second empties the pipe,
// and a persistent link goes back to connected while another type is released. A call on an empty
// pipe goes straight to that last step.
uint32_t HttpCmFreeFirstMsgCbInPipeList(HttpCmCtx *x, HttpCmCb *b, uint32_t ulReason) {
    HTTP_TRACE();
    if (b->stPipeList.pstHead != nullptr) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead);
        // The link's receive pointer would otherwise still point at the message once it is freed.
        if (b->pstRecvMsgCb == m) b->pstRecvMsgCb = nullptr;
        // The message must be off the link's lists before it is freed. If that fails it is kept,
        // since a list could still refer to it.
        const uint32_t ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_NONE);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Call HttpCmSetMsgCbToList is failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu.",
                     ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId));
            return ulRet;
        }
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
    }
    if (b->stPipeList.pstHead != nullptr) return 0;
    if (b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST || b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST) {
        // Connected with an empty pipe is the idle state, and the only one in which
        // HttpCmAgingLinkLru will close a link. What the last exchange left behind is reset for
        // the next one.
        HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CONNECTED);
        b->ulFlags &= ~HTTP_CM_CB_FLAG_TPT_CONG;
        b->ulRstCount = 0;
        b->ulPipeFlag = HTTP_INVALID_ID;
        return 0;
    }
    // The link may be out of use after this, so callers must test bIsUsed before they go on with
    // it.
    return HttpCmReleaseCmCbNonPerstLink(x, b, ulReason);
}

// Finishes an exchange on the client side once the whole response is in, then decides whether the
// connection can carry another. It is reset if the next message was cancelled, if the request was
// not fully sent, or if either side asked for a close.
uint32_t HttpCmClientRecvFinalRspPostProcess(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t enEvent) {
    HTTP_TRACE();
    // Both values are copied now because the next call frees m.
    const uint32_t ulFlags = m->ulFlags;
    const bool bClose = m->stDlmtInfo.bIsConnClose == 1;
    uint32_t ulRet = HttpCmFreeFirstMsgCbInPipeList(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
    // The link is gone or no longer locked, so not even a reset may touch it.
    if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmFreeFirstMsgCbInPipeList Failed_2. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enEvent), ulRet);
        // The first error is normally the one returned, so 217 from the release followed by a
        // clean reset still gives 217. A reset that lost the mutex takes precedence, because the
        // caller must know not to unlock.
        const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
        return HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED ? ulReset : ulRet;
    }
    // A non-persistent link whose pipe ran empty was released in the call above, and there is
    // nothing left to decide.
    if (b->bIsUsed != 1) return 0;
    if (b->stPipeList.pstHead != nullptr &&
        (HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead)->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) != 0)
        return HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
    // The response ended before the request did. The rest of that request can't be told apart from
    // a new one on the same connection, so the connection is not reused.
    if ((ulFlags & HTTP_CM_MSG_FLAG_REQ_FINISHED) == 0) return HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
    switch (b->enLinkType) {
    case HTTP_CM_LINK_TYPE_STATIC_PERST:
    case HTTP_CM_LINK_TYPE_DYN_PERST:
        if (bClose || (ulFlags & HTTP_CM_MSG_FLAG_NON_PERSISTENT) != 0) return HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
        return 0;
    // Messages remain in the pipe here; HttpCmFreeFirstMsgCbInPipeList releases the link when the
    // last one goes.
    case HTTP_CM_LINK_TYPE_NON_PERST:
        return 0;
    default:
        HTTP_LOG(2, "[HTTP] Invalid Link Type. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, enEvent=%d, enLinkType=%d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(HTTP_INVALID_ID),
                 static_cast<int>(enEvent), static_cast<int>(b->enLinkType));
        return HTTP_ERR(217);
    }
}

// Runs the state machine for a link whose timer expired. The index and the sequence number come
// from the timer, so the first is range-checked and the second compared under the mutex before the
// link is changed.
uint32_t HttpCmLinkResetTimeOutEventHandler(HttpCmCtx *x, uint32_t ulIndex, uint32_t ulName, uint32_t ulSeq) {
    HTTP_TRACE();
    // Only the low 16 bits select the entry: 0x00030005 gives index 5.
    const uint32_t ulIdx = ulIndex & 0xFFFFu;
    if (ulIdx >= x->ulMaxCmCbNum) {
        HTTP_LOG(2, "[HTTP] CmCbId is invalid. FUNC: %s, ExtInfo: ulCmCbId=%lu", static_cast<unsigned long>(ulIndex));
        return HTTP_ERR(202);
    }
    HttpCmCb *b = &x->pstCmCbArray[ulIdx];
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC : %s, ExtInfo : ulCmCtxId = %lu, ulHttpCmCbId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulIndex), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // Under the link's mutex: an expiry of a timer stopped or restarted since is dropped.
    if (b->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] CmCb is not used. FUNC: %s, ExtInfo: ulCmCbId=0x%X should be 0x%X", ulIndex, b->ulHttpCmCbId);
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(202);
    }
    // The timer carries 16 bits of the sequence number, so the link's own is cut to match:
    // 0x00012345 is compared as 0x2345.
    if (ulSeq != (b->ulTimerSeq & 0xFFFFu)) {
        HTTP_LOG(2, "[HTTP] Timer of CmCB already be invalid. FUNC: %s, ExtInfo: ulCmCbId=%lu TimerSeqId %u should be %u",
                 static_cast<unsigned long>(ulIndex), ulSeq, b->ulTimerSeq);
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(231);
    }
    // Cleared before the state machine runs, because that may start the timer again and clearing
    // afterwards would wipe the new timer's flag.
    b->ulFlags &= ~HTTP_CM_CB_FLAG_START_TIMER;
    const uint32_t ulRet = HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmFsmEntry Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulCmOrMsgCbId=%lu, enTimerName=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulIndex), static_cast<int>(ulName), ulRet);
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

// Handles a message that waited too long for its response. The message itself names the link whose
// mutex is needed, so it is tested once without a lock to find that link and again with the lock
// held. A message still in a group has no link to lock and is released through the group instead.
uint32_t HttpCmWaitMsgTimeOutEventHandler(HttpCmCtx *x, uint32_t ulIndex, uint32_t ulName, uint32_t ulSeq) {
    HTTP_TRACE();
    if (ulIndex >= x->ulMaxMsgCbNum) {
        HTTP_LOG(2, "[HTTP] MsgCbId is invalid. FUNC: %s, ExtInfo: ulMsgCbId=%lu", static_cast<unsigned long>(ulIndex));
        return HTTP_ERR(211);
    }
    HttpCmMsgCb *m = &x->pstMsgCbArray[ulIndex];
    if (m->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] MsgCb is not used. FUNC: %s, ExtInfo: ulMsgCbId=%lu", static_cast<unsigned long>(ulIndex));
        return HTTP_ERR(211);
    }
    if (ulSeq != (m->ulTimerSeq & 0xFFFFu)) {
        HTTP_LOG(2, "[HTTP] Timer of MsgCB already be invalid. FUNC: %s, ExtInfo: MsgCbId=%lu TimerSeqId %u should be %u",
                 static_cast<unsigned long>(ulIndex), ulSeq, m->ulTimerSeq);
        return HTTP_ERR(232);
    }
    // This path returns before any link is looked up, so it clears the timer flag itself.
    if (m->ulHttpGrpCbId != HTTP_INVALID_ID) {
        m->ulFlags &= ~HTTP_CM_MSG_FLAG_START_TIMER;
        return HttpCmReleaseMsgFromGrpCb(x, m, m->ulHttpGrpCbId, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE);
    }
    // Copied so that the test under the mutex can tell whether the message has moved to another
    // link meanwhile.
    const uint32_t ulCbId = m->ulHttpCmCbId;
    if (HTTP_CM_CB_ID_INDEX(ulCbId) >= x->ulMaxCmCbNum) {
        HTTP_LOG(2, "[HTTP] 2) CmCbId is invalid. FUNC: %s, ExtInfo: ulCmCbId=%lu", static_cast<unsigned long>(ulCbId));
        // With no valid link to go through, the message is freed with a null link; the two later
        // paths that can't use the link do the same.
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
        return HTTP_ERR(202);
    }
    HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(ulCbId)];
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC : %s, ExtInfo : ulCmCtxId = %lu, ulHttpCmCbId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulCbId), 17ul);
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // The checks again under the mutex: the message may have gone or restarted its timer.
    if (m->bIsUsed != 1 || ulSeq != (m->ulTimerSeq & 0xFFFFu) || m->ulHttpCmCbId != ulCbId) {
        // This expiry no longer belongs to the message, which is therefore left as it is and not
        // freed.
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(232);
    }
    m->ulFlags &= ~HTTP_CM_MSG_FLAG_START_TIMER;
    // The whole id is compared, not just its index, since the array entry may by now serve a
    // different link.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulCbId) {
        HTTP_LOG(2, "[HTTP] 2) CmCbId is not used. FUNC: %s, ExtInfo: ulCmCbId=0x%X should be 0x%X", ulCbId, b->ulHttpCmCbId);
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
        return HTTP_ERR(202);
    }
    const uint32_t ulRet = HttpCmFsmEntry(x, b, m, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmFsmEntry Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulCmOrMsgCbId=%lu, enTimerName=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulIndex), static_cast<int>(ulName), ulRet);
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

// The timer's name decides what ulIndex means: a message index for the response timer, a link id
// for the link timer.
uint32_t HttpCmTimeOutEventHandler(HttpCmCtx *x, uint32_t ulIndex, uint32_t ulTimerName, uint32_t ulSeq) {
    HTTP_TRACE();
    if (ulTimerName == HTTP_CM_TIMER_WAIT_RSP) return HttpCmWaitMsgTimeOutEventHandler(x, ulIndex, ulTimerName, ulSeq);
    if (ulTimerName == HTTP_CM_TIMER_LINK) return HttpCmLinkResetTimeOutEventHandler(x, ulIndex, ulTimerName, ulSeq);
    HTTP_LOG(2, "[HTTP] Invalid timer type. FUNC: %s, ExtInfo: ulCmCbId=%lu, enTimerName=%d",
             static_cast<unsigned long>(ulIndex), static_cast<int>(ulTimerName));
    return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
}

// Sets up the server side of a connection the transport has accepted. The id is handed back only
// when the state machine took the connection; on any failure the entry is given up again and
// *pulHttpCmCbId is not written.
uint32_t HttpCmNewConnHandler(HttpCmCtx *x, uint32_t ulLinkId, uint32_t ulLinkEstTime, const HttpCmTptLinkInfo *t,
                              const HttpCmTlsParam *pstTls, uint32_t *pulHttpCmCbId) {
    HTTP_TRACE();
    HttpCmCb *b = nullptr;
    // An exhausted pool ages the least recently used idle link rather than refuse the peer.
    uint32_t ulRet = HttpCmAllocCmCbOrAge(x, HTTP_CM_LINK_TYPE_DYN_PERST, t, &b);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Alloc Cm Cb Failed. FUNC:%s, ExtInfo: pstCmCtx = %p, ulLinkId = %lu, ulLinkEstTime = %lu, ulRet = 0x%X",
                 static_cast<void *>(x), static_cast<unsigned long>(ulLinkId), static_cast<unsigned long>(ulLinkEstTime), ulRet);
        return ulRet;
    }
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC : %s, ExtInfo : ulCmCtxId = %lu,  ulHttpCmCbId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId), 17ul);
        // The state machine has not seen this entry yet, so it goes straight back without a reset.
        static_cast<void>(HttpCmFreeCmCb(x, b));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // Set before the state machine runs, since tearing the link down identifies the connection by
    // these two values.
    b->ulTptTimeStamp = ulLinkEstTime;
    b->ulTptLinkId = ulLinkId;
    b->ulFlags |= HTTP_CM_CB_FLAG_SERVER;
    // Type 0 is accepted without a TLS context, type 1 only with one. Anything else leaves the
    // link's TLS fields as the allocation set them.
    if (pstTls != nullptr && (pstTls->ulTlsType == 0 || (pstTls->ulTlsType == 1 && pstTls->pvTlsCtx != nullptr))) {
        b->ulTlsType = pstTls->ulTlsType;
        b->pvTlsCtx = pstTls->pvTlsCtx;
        b->ulTlsParam = pstTls->ulTlsParam;
    }
    ulRet = HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_NEW_CONN_PENDING);
    // The id is copied out before the unlock, after which another thread could release the link.
    if (ulRet == 0) {
        *pulHttpCmCbId = b->ulHttpCmCbId;
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return 0;
    }
    HTTP_LOG(2, "[HTTP] CM FSM process failed. FUNC:%s, ExtInfo: pstCmCtx=%p, pstCmCb = %p, event = %lu, ulRet = 0x%X",
             static_cast<void *>(x), static_cast<void *>(b), 1ul, ulRet);
    // This call also gives up the mutex, so no unlock may follow. The state machine's error is
    // returned, not the result of the reset.
    static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DESTROY));
    return ulRet;
}

// Lets four events through to the state machine and refuses others with 209. Only a cancel
// concerns one message; the rest run with a null message. The mutex is not released here, so the
// caller must look at the result's kind before unlocking.
uint32_t HttpCmCoreEventHandler(HttpCmCtx *x, HttpCmCb *b, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTs,
                                uint32_t enEvent, const HttpCmMsgAuxInfo *pstAux) {
    HTTP_TRACE();
    HttpCmMsgCb *m = nullptr;
    if (enEvent == HTTP_CM_FSM_EVT_CANCEL_REQ) {
        const uint32_t ulRet = HttpCmMatchMsgCbInCmCb(b, ulCoreCtxId, ulCoreCbId, ulTs, &m);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] MsgCb not found in CmCb. FUNC: %s, ExtInfo: CmCtxId = %lu, CmCbId = 0x%X, ulHttpCoreCtxId = %lu, ulHttpCoreCbId = %lu, ulTimeStamp = %lu, enEvent = %d, ulMsgCbId = %lu, MaxMsgCbNum = %lu.",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(ulCoreCtxId),
                     static_cast<unsigned long>(ulCoreCbId), static_cast<unsigned long>(ulTs), static_cast<int>(enEvent),
                     static_cast<unsigned long>(HTTP_INVALID_ID), static_cast<unsigned long>(x->ulMaxMsgCbNum));
            return ulRet;
        }
        // The old string's reference is released before its handle is overwritten, or it could no
        // longer be given back. Without new data the message keeps what it had.
        if (pstAux != nullptr && pstAux->hdlAuxData != nullptr) {
            HttpApiSmReleaseRefString(&m->stAuxInfo.hdlAuxData);
            static_cast<void>(HttpApiSmCopyRefString(pstAux->hdlAuxData, &m->stAuxInfo.hdlAuxData));
        }
    } else if (enEvent != HTTP_CM_FSM_EVT_DESTROY && enEvent != HTTP_CM_FSM_EVT_ACT_LINK && enEvent != HTTP_CM_FSM_EVT_DEA_LINK) {
        HTTP_LOG(2, "[HTTP] Invalid event. FUNC: %s, ExtInfo: CmCtxId =%lu, CmCbId = 0x%X, ulHttpCoreCtxId = %lu, ulHttpCoreCbId = %lu, ulTimeStamp = %lu, enEvent = %d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(ulCoreCtxId),
                 static_cast<unsigned long>(ulCoreCbId), static_cast<unsigned long>(ulTs), static_cast<int>(enEvent));
        return HTTP_ERR(209);
    }
    const uint32_t ulRet = HttpCmFsmEntry(x, b, m, enEvent);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmFsmEntry Failed. FUNC: %s, ExtInfo: CmCtxId = %lu, CmCbId = 0x%X, ulHttpCoreCtxId = %lu, ulHttpCoreCbId = %lu, ulTimeStamp = %lu, enEvent = %d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(ulCoreCtxId),
                 static_cast<unsigned long>(ulCoreCbId), static_cast<unsigned long>(ulTs), static_cast<int>(enEvent));
    return ulRet;
}

}  // extern "C"
