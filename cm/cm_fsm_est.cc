// Handlers that bring a link up and keep configured links up: connecting, a connection the peer
// opened, establishment and its failure, the end of a TLS handshake, the link timer with the
// re-establishment of configured links, and the sending of what waited.
#include "cm_internal.h"
#include "diag.h"

// Takes a link from idle to usable and retries configured links that do not come up. A connect
// arms the link timer and then asks the host for a transport connection; the outcome arrives later
// as an event that runs a handler here. Success stops the timer, informs the upper layer, starts
// TLS if the link wants it, and finally sends the queued messages or parks the link as connected.
// Failure or expiry resets the link, except that static links try again. The handlers rely on the
// link's mutex being held, and pass lock failures up at once.
HTTP_SOURCE_FILE(53, HTTP_LOGMOD_CM)

namespace {

// Rest of 30 seconds for a static link after three started attempts in a row.
constexpr uint32_t kPauseMs = 30000;

// The host's transport connect; the failure text is the caller's (holds: the link's mutex).
uint32_t Connect(HttpCmCtx *x, HttpCmCb *b, const char *pcFunc, const char *pcFailFmt) {
    // Counted before the outcome is known, so the figure covers attempts, failed ones included.
    HttpCmStatAdd(x, HttpCmStat::LinkCreate, 1);
    HttpCmLiCreateTlConnectFunc pfn = g_httpStackCmInfo.stCallback.pfnCreateTlConnect;
    // The host writes into locals, so a failed attempt leaves the link's stored transport id and
    // time stamp untouched.
    uint32_t ulTpt = HTTP_INVALID_ID, ulTs = HTTP_INVALID_ID;
    const uint32_t ulRet = pfn == nullptr ? 6u
                                          : pfn(x->ulHttpCmCtxId, b->ulHttpCmCbId, 0, 1, 0, &b->stLocEndPoint,
                                                &b->stRemEndPoint, nullptr, &ulTpt, &ulTs);
    if (ulRet == 0) {
        b->ulTptLinkId = ulTpt;
        b->ulTptTimeStamp = ulTs;
        return 0;
    }
    // Whatever code the host gave, or 6 without a callback, is visible just in the log; callers
    // get 218. The arguments have one fixed order, so each format passed in must match it.
    HttpCmStatCall(2, 18);
    HTTP_LOG_AS(2, pcFunc, pcFailFmt, static_cast<unsigned long>(x->ulHttpCmCtxId),
                static_cast<unsigned long>(b->ulHttpCmCbId), 0, 1, 0, static_cast<int>(b->stLocEndPoint.iPort),
                static_cast<int>(b->stRemEndPoint.iPort), static_cast<int>(b->stLocEndPoint.ulIpAddrNum),
                static_cast<int>(b->stRemEndPoint.ulIpAddrNum), ulRet);
    return HTTP_ERR(218);
}

// After the function name this must take two %lu, seven %d and one %X, in the order Connect passes
// them.
constexpr char kReEstFail[] =
    "[HTTP] Create Tpt Link Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ClientOrServer=%d, TlProtType=%d, BlockFlag=%d, LocPort=%d, RemPort=%d, LocIpNum=%d, RemIpNum=%d, SctpParam=null,ulRet=0x%X";

// Kinds 205 and lock failure are left out of this log; the calling handler still returns them.
void LogResetFail(HttpCmCtx *x, uint32_t enEvent, uint32_t ulRet, const char *pcFunc) {
    if (ulRet != 0 && HTTP_ERR_KIND(ulRet) != 205 && HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED)
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Call HttpCmResetCmCb Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, enEvent=%d, ulRet=0x%X",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(enEvent), ulRet);
}

// Nothing waits once the link is up (holds: the link's mutex).
uint32_t HttpCmFsmEstEnvHandleEmptyCachedMsg(HttpCmCtx *x, HttpCmCb *b) {
    // A non-persistent link on the client side exists for its message. With none waiting it goes
    // straight to closing, while a server's link stays open for what the peer will send.
    if (b->enLinkType == HTTP_CM_LINK_TYPE_NON_PERST && (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) == 0) {
        HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CLOSING);
        return 0;
    }
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_CONNECTED);
    if (b->pstGrpCb == nullptr) return 0;
    // The context mutex is taken while the link's is already held, so code that needs both must
    // keep this order. It covers the look into the group's waiting list and is released before the
    // send.
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    HttpCmMsgCb *m = nullptr;
    if (b->pstGrpCb->stWaitMsgCbList.ulCount != 0)
        static_cast<void>(HttpCmGetMsgCbFromList(x, b, &b->pstGrpCb->stWaitMsgCbList, &m));
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    // The link is already connected at this point, and a message taken over from the group makes
    // use of it at once. The result of that send does not change the return value.
    if (m != nullptr) static_cast<void>(HttpCmSendCacheMsg(x, b, m));
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpCmStartLinkTimer(HttpCmCtx *x, HttpCmCb *b, uint32_t ulLenMs) {
    // Stopping first keeps a link to one running timer. It also has to come before ulTimerSeq is
    // read, since HttpStopTimer receives that field by address.
    HttpCmStopLinkTimer(x, b);
    if (HttpStartTimer(x->pCmCbTimerGrp, x->ulHttpCmCtxId, HTTP_CM_CB_ID_INDEX(b->ulHttpCmCbId), HTTP_CM_TIMER_LINK,
                       b->ulTimerSeq, ulLenMs) != 0)
        return HTTP_ERR(225);
    // Set after a successful start, so a later stop does not act on a timer that was refused.
    b->ulFlags |= HTTP_CM_CB_FLAG_START_TIMER;
    return 0;
}

void HttpCmStopLinkTimer(HttpCmCtx *x, HttpCmCb *b) {
    // Without a running timer this does nothing, so handlers call it without checking.
    if ((b->ulFlags & HTTP_CM_CB_FLAG_START_TIMER) == 0) return;
    HttpStopTimer(x->pCmCbTimerGrp, HTTP_CM_CB_ID_INDEX(b->ulHttpCmCbId), &b->ulTimerSeq);
    b->ulFlags &= ~HTTP_CM_CB_FLAG_START_TIMER;
}

uint32_t HttpCmFsmIdleOrTlsConnSendMsgStartTimerSetParamAndConnect(HttpCmCb *b, HttpCmCtx *x, HttpCmMsgCb *m) {
    HTTP_TRACE();
    // The timer runs before the connect is requested, so an attempt that gets no answer still ends
    // in an expiry.
    if (HttpCmStartLinkTimer(x, b, x->ulTimerLen) != 0) {
        HTTP_LOG(1, "[HTTP] Start Timer for CbCb failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, ulTimerLen=%lu.",
                 HTTP_ERR(225), static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(x->ulTimerLen));
        return HTTP_ERR(15);
    }
    // The link takes over the message's TLS settings, which HttpCmFsmIdleEstSucc reads once the
    // transport is up. Types 1 and 2 need a context: a message of type 1 with a null pvTlsCtx
    // leaves the link's settings alone. Static links keep their own settings whatever the message
    // says.
    if (b->enLinkType != HTTP_CM_LINK_TYPE_STATIC_PERST && m != nullptr &&
        (m->ulTlsType == 0 || ((m->ulTlsType == 1 || m->ulTlsType == 2) && m->pvTlsCtx != nullptr))) {
        b->ulTlsType = m->ulTlsType;
        b->pvTlsCtx = m->pvTlsCtx;
        b->ulTlsParam = m->ulTlsParam;
    }
    return Connect(x, b, __func__,
                   "[HTTP] Create Tpt Link Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=%lu, ClientOrServer=%d, TlProtType=%d, BlockFlag=%d, LocPort=%d, RemPort=%d, LocIpNum=%d, RemIpNum=%d,ulRet=0x%X");
}

// The peer is connecting, so there is nothing to request here. The link stays idle and waits up to
// ulTimerReEstMax for the success event.
uint32_t HttpCmFsmIdleNewConnPending(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t) {
    HTTP_TRACE();
    if (HttpCmStartLinkTimer(x, b, x->ulTimerReEstMax) != 0) {
        HTTP_LOG(1, "[HTTP] HttpStartTimer return failed FUNC: %s,  ExtInfo: ulRet=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enTimerName=%d, ulTimerLen=%lu",
                 HTTP_ERR(225), static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                 static_cast<int>(HTTP_CM_TIMER_LINK), static_cast<unsigned long>(x->ulTimerReEstMax));
        return HTTP_ERR(225);
    }
    return 0;
}

uint32_t HttpCmFsmIdleEstSucc(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t) {
    HTTP_TRACE();
    // Stopped first, so an expiry does not reset a link that has just come up.
    HttpCmStopLinkTimer(x, b);
    uint32_t ulRet = HttpCmHiLinkEventInd(x, b, 1, b->ulTptTimeStamp);
    // These two kinds end the handler at once, without another access to the link. Other errors
    // from the notification do not stop the establishment.
    if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
    if (b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST) b->ulFlags &= ~HTTP_CM_CB_FLAG_ABNORMAL;
    // Type 1 needs the handshake before anything is sent, so the queue waits for
    // HttpCmFsmTlsConnEstSucc. Other types, the later upgrade (2) among them, start sending in
    // plain form now.
    if (b->ulTlsType == 1) {
        ulRet = HttpCmFsmCreateTlsConn(x, b);
        if (ulRet == 0) {
            HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_TLS_CONN);
            return 0;
        }
        const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_INVALID_ID);
        // The caller sees the reason the TLS start failed, unless the reset could not get its
        // lock, which takes precedence.
        return HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED ? ulReset : ulRet;
    }
    return HttpCmFsmEstEnvSendCachedMsgReq(x, b);
}

// The handshake that HttpCmFsmIdleEstSucc started is done, so the queue held back there can go
// out.
uint32_t HttpCmFsmTlsConnEstSucc(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t) {
    HTTP_TRACE();
    HttpCmStopLinkTimer(x, b);
    const uint32_t ulRet = HttpCmHiLinkEventInd(x, b, 14, b->ulTptTimeStamp);
    if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
    return HttpCmFsmEstEnvSendCachedMsgReq(x, b);
}

uint32_t HttpCmFsmTlsUpgEstSucc(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t) {
    HTTP_TRACE();
    HttpCmStopLinkTimer(x, b);
    const uint32_t ulRet = HttpCmHiLinkEventInd(x, b, 14, b->ulTptTimeStamp);
    if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
    // An upgrade happens in the middle of an exchange, so the link returns to busy, not connected,
    // and the waiting queue is not started here. On a server the oldest message in the pipe then
    // gets its response.
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
    if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0 && b->stPipeList.pstHead != nullptr)
        return HttpCmBusySendRsp(x, b, HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead));
    return 0;
}

// Serves plain and TLS failures alike; the event is handed to the reset so that it knows which one
// occurred.
uint32_t HttpCmFsmCommTptEstFail(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t enEvent) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpCmResetCmCb(x, b, enEvent);
    LogResetFail(x, enEvent, ulRet, __func__);
    return ulRet;
}

uint32_t HttpCmFsmIdleTlsConnOrTlsUpgTimerExpire(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t enEvent) {
    HTTP_TRACE();
    if (b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST) {
        // ulRstCount rises with each connect the host accepts. Three expiries take it from 0 to 3;
        // the fourth finds 3, clears it and arms the 30 second pause instead. The expiry after the
        // pause begins a new round.
        if (b->ulRstCount >= 3) {
            b->ulRstCount = 0;
            HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_IDLE);
            if (HttpCmStartLinkTimer(x, b, kPauseMs) != 0) {
                HTTP_LOG(1, "[HTTP] Call HttpCmStartTimer Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=%lu, enTimeName=%d, ulTimerLen=%lu",
                         static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                         static_cast<int>(HTTP_CM_TIMER_LINK), static_cast<unsigned long>(kPauseMs));
                const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
                return HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED ? ulReset : HTTP_ERR(15);
            }
            return 0;
        }
        // Re-establishment attempt.
        if (b->ulTptLinkId != HTTP_INVALID_ID) static_cast<void>(HttpCmDisconnect(x, b, enEvent));
        // Armed before the connect, so if the attempt stays unanswered the next expiry comes back
        // to this handler and counts on.
        if (HttpCmStartLinkTimer(x, b, x->ulTimerLen) != 0) {
            HTTP_LOG(1, "[HTTP] Call HttpCmStartTimer Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=%lu, enTimeName=%d, ulTimerLen=%lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                     static_cast<int>(HTTP_CM_TIMER_LINK), static_cast<unsigned long>(x->ulTimerLen));
            const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_INVALID_ID);
            return HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED ? ulReset : HTTP_ERR(15);
        }
        if (Connect(x, b, "HttpCmFsmIdleTlsConnOrTlsUpgTimerExpireChkConn", kReEstFail) == 0) {
            b->ulRstCount++;
            // The expired link may have been in a TLS state. The table accepts the transport's
            // success event in idle alone, so the new attempt has to wait there.
            HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_IDLE);
            return 0;
        }
        // A refused connect is announced as event 2 before the reset. There is no transport, hence
        // the invalid time stamp.
        uint32_t ulRet = HttpCmHiLinkEventInd(x, b, 2, HTTP_INVALID_ID);
        if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
        ulRet = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_EST_FAIL);
        if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmResetCmCb Failed_1. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, enEvent=%d, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId), 3, ulRet);
        return HTTP_ERR(218);
    }
    // Dynamic links are not retried: an expiry is handled like a disconnect, and a new message has
    // to bring up another connection.
    if (b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST || b->enLinkType == HTTP_CM_LINK_TYPE_NON_PERST) {
        const uint32_t ulRet = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
        LogResetFail(x, HTTP_CM_FSM_EVT_DISCONNECT, ulRet, __func__);
        return ulRet;
    }
    return HTTP_ERR(217);
}

uint32_t HttpCmFsmEstEnvSendCachedMsgReq(HttpCmCtx *x, HttpCmCb *b) {
    HTTP_TRACE();
    if (b->stWaitList.pstHead == nullptr) return HttpCmFsmEstEnvHandleEmptyCachedMsg(x, b);
    bool bSendFail = false;
    uint32_t ulSendRet = 0;
    // The count is taken at the start, so a message put back on the list cannot keep the loop
    // running. Sent messages move to the pipe, which brings the next one to the head. On a link
    // with flag 9 and waiting flags 9, 9, 9, 0, three finished requests go out and the last stays.
    for (uint32_t n = b->stWaitList.ulCount; n != 0 && b->stWaitList.pstHead != nullptr; --n) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(b->stWaitList.pstHead);
        if (m->ulPipeFlag != b->ulPipeFlag) break;
        // The message enters the pipe before it is sent and goes back to the waiting list if the
        // send fails, so an empty pipe afterwards means that nothing is under way.
        uint32_t ulRet = HttpCmSetMsgCbToPipe(x, b, m, __func__);
        if (ulRet != 0) return ulRet;
        ulSendRet = HttpCmSendCommMsg(x, b, m);
        if (ulSendRet != 0) {
            bSendFail = true;
            ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_WAIT);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] HttpCmSetMsgCbToList is failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu.",
                         ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId));
                return ulRet;
            }
            break;
        }
        // A request still being produced must be completed before another one may follow on the
        // same connection.
        if ((m->ulFlags & HTTP_CM_MSG_FLAG_REQ_FINISHED) == 0) break;
        if (m->ulPipeFlag == 0) break;  // a flag of 0 never pipelines
        // An upgrade request holds back those behind it until the link really runs TLS.
        if (m->ulTlsType == 2 && b->bIsTlsConn != 1) break;
    }
    if (bSendFail) {
        // With an empty pipe no earlier message depends on the link, so it is reset and the send
        // error is returned, unless the reset itself gave 205 or a lock failure.
        if (b->stPipeList.pstHead == nullptr) {
            const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_SND_FAIL);
            return HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED || HTTP_ERR_KIND(ulReset) == 205 ? ulReset : ulSendRet;
        }
        // Earlier messages are still in the pipe, so the link is kept for them and marked
        // abnormal. The waiting ones are released with a send failure event.
        b->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
        for (uint32_t n = b->stWaitList.ulCount; n != 0 && b->stWaitList.pstHead != nullptr; --n) {
            const uint32_t ulRet =
                HttpCmReleaseMsgAndRptEvent(x, b, HttpCmNodeOwner<HttpCmMsgCb>(b->stWaitList.pstHead), HTTP_CM_FSM_EVT_SND_FAIL);
            if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
        }
        // The link no longer carries a method mask as its flag once a send on it has failed.
        b->ulPipeFlag = HTTP_INVALID_ID;
    }
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
    return 0;
}

uint32_t HttpCmFsmInactUserActLink(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t) {
    HTTP_TRACE();
    if (HttpCmStartLinkTimer(x, b, x->ulTimerLen) != 0) {
        HTTP_LOG(1, "[HTTP] ActLink:start timer failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=%lu, enTimeName=%d, ulTimerLen=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                 static_cast<int>(HTTP_CM_TIMER_LINK), static_cast<unsigned long>(x->ulTimerLen));
        const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_INVALID_ID);
        return HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED ? ulReset : HTTP_ERR(15);
    }
    const uint32_t ulRet = Connect(x, b, __func__,
                                   "[HTTP] Create Tpt Link Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId =%lu, ulHttpCmCbId=%lu, ClientOrServer=%d, TlProtType=%d, BlockFlag=%d, LocPort=%d, RemPort=%d, LocIpNum=%d, RemIpNum=%d, SctpParam=null, ulRet=0x%X");
    // Set even when the connect was refused, so the reset below starts from idle and not from
    // inactive. On success it is where the establishment event is accepted.
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_IDLE);
    if (ulRet == 0) return 0;
    const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_ACT_LINK);
    if (HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED) return ulReset;
    if (ulReset != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmResetCmCb Failed_1. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId), 3, ulReset);
    // The user gets the connect failure, whatever the reset returned, apart from the lock failure
    // handled above.
    return HTTP_ERR(218);
}

}  // extern "C"
