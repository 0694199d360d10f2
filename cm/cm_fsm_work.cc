// Handlers of a link's working life: sending, receiving, the transport's send results, loss of
// resources, congestion, cancel, destroy, disconnect, wait-response expiry, activation and
// deactivation, and the slots that ignore their event.
#include "cm_internal.h"
#include "diag.h"

// Carries out what an event means for a link that is in use, one handler per kind of event, all
// with the same signature so that the state machine can call them alike. Send handlers connect,
// queue or send a message; the receive handler passes a message up to the core and then decides on
// TLS, on finishing the exchange or on waiting longer. Events that end a link go to the common
// reset with the event as the reason. An up-call can release the message or the link, so values
// needed later are read beforehand and results are checked before the link is touched again.
HTTP_SOURCE_FILE(54, HTTP_LOGMOD_CM)

namespace {

// Tells the results after which a handler must return at once without touching the link. Kind 205
// is, for one, what HttpCmFreeMsgCbInList returns when the link is no longer the same after an
// up-call.
bool Stop(uint32_t ulRet) { return HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED; }

// Resets the link and logs a failure under the calling handler's name. Results that satisfy Stop
// are passed on without a log line.
uint32_t ResetWith(HttpCmCtx *x, HttpCmCb *b, uint32_t enEvent, const char *pcFunc) {
    const uint32_t ulRet = HttpCmResetCmCb(x, b, enEvent);
    if (ulRet != 0 && !Stop(ulRet))
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Call HttpCmResetCmCb Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, enEvent=%d, ulRet=0x%X",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(enEvent), ulRet);
    return ulRet;
}

// Describes a message to the core. The address lists and the method string are borrowed pointers,
// not copies, so the result must not outlive the link's end points or the message.
void FillCoreMsg(const HttpCmCb *b, const HttpCmMsgCb *m, uint32_t enMsgType, uint32_t bIsLast, HttpRefStrHdl hdl,
                 HttpCoreCmMsg *c) {
    *c = HttpCoreCmMsg{};
    c->stMethod.enMethodType = m->stMethod.enMethodType;
    c->stMethod.pstrMethodType = m->stMethod.pstrMethodType;
    c->enMsgType = enMsgType;
    c->bIsLastBlk = bIsLast;
    c->pstMsg = hdl;
    c->stTptLinkInfo = HttpCmTptLinkInfo{b->enProtType, b->stLocEndPoint.iPort, b->stLocEndPoint.ulIpAddrNum,
                                         b->stLocEndPoint.pstIpAddrList, b->stRemEndPoint.iPort,
                                         b->stRemEndPoint.ulIpAddrNum, b->stRemEndPoint.pstIpAddrList};
}

bool IsCloseModeOpen(const HttpCmMsgCb *m) {
    constexpr uint32_t kCloseMode = 1u << 3;
    // Bit 3 is the value 8 in the framing flags. With the other two tests it selects a response
    // that is in the pipe, is still open and has only the connection's end to finish it.
    return m->ulListIn == HTTP_CM_LIST_PIPE && (m->ulFlags & HTTP_CM_MSG_FLAG_RSP_FINISHED) == 0 &&
           (m->stDlmtInfo.ulFlags & kCloseMode) != 0;
}

// The end of a response read until the connection closes (holds: the link's mutex).
uint32_t HttpCmGetFirstMsgCbAndCreateRefString(HttpCmCb *b, HttpCmCtx *x) {
    HttpCmMsgCb *m = nullptr;
    // No message, or one that is not read until close, is the normal case and not an error; the
    // disconnect then goes straight to the reset.
    if (HttpCmGetFirstMsgCb(b, nullptr, &m) != 0 || !IsCloseModeOpen(m)) return 0;
    // Marked finished before the up-call, so code that runs from it already sees a complete
    // response.
    m->ulFlags |= HTTP_CM_MSG_FLAG_RSP_FINISHED;
    HttpApiSmReleaseRefString(&m->pstRecvBuf);
    // The data has already gone up piece by piece, so the end is reported with a new string of
    // length 0 and the last-block mark set.
    const uint32_t ulRet = HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, 0, nullptr, &m->pstRecvBuf);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Call HttpApiSmCreateRefString Failed. FUNC:%s ExtInfo: ulRet = %lu ", static_cast<unsigned long>(ulRet));
        // Only the low ten bits of the result are kept before this file's own error value is
        // built: 0x1401 becomes 0x001.
        return HTTP_ERR(ulRet & 0x3FFu);
    }
    HttpCoreCmMsg stMsg;
    FillCoreMsg(b, m, 203, 1, m->pstRecvBuf, &stMsg);
    const uint32_t ulInd = HttpCmHiMsgIndInner(x, b, m, &stMsg);
    if (Stop(ulInd)) return ulInd;
    // The up-call may have released the message, so the flag is set only on one that is still in
    // use.
    if (m->bIsUsed == 1) m->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;  // the reset reports nothing for it
    return 0;
}

}  // namespace

extern "C" {

// Hands a message to the state machine as a send event. The message is tied to the link first, and
// it travels as the untyped pointer that the send handlers cast back.
uint32_t HttpCmSendCoreMsg(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    HTTP_TRACE();
    m->ulHttpCmCbId = b->ulHttpCmCbId;
    const uint32_t ulRet = HttpCmFsmEntry(x, b, m, HTTP_CM_FSM_EVT_SEND_MSG);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmFsmEntry Failed. FUNC:%s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = 0x%X, ulHttpMsgCbId = %lu, enEvent = %d, ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId),
                 static_cast<int>(HTTP_CM_FSM_EVT_SEND_MSG), ulRet);
    return ulRet;
}

// Sends on a link that cannot carry data yet: the message is put aside, and a connection is
// started if there is none.
uint32_t HttpCmFsmIdleOrTlsConnSendMsg(HttpCmCtx *x, HttpCmCb *b, void *pv, uint32_t) {
    HTTP_TRACE();
    auto *m = static_cast<HttpCmMsgCb *>(pv);
    if (m->pstSendBuf == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstSendBuf=null");
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    // Only a message that finds no transport link id starts a connect. One that finds a valid id
    // skips this and is just cached. If the connect fails, the message is not cached and the error
    // goes back to the sender.
    if (b->ulTptLinkId == HTTP_INVALID_ID) {
        const uint32_t ulRet = HttpCmFsmIdleOrTlsConnSendMsgStartTimerSetParamAndConnect(b, x, m);
        if (ulRet != 0) return ulRet;
    }
    return HttpCmBusyCacheMsgReq(x, b, m);
}

uint32_t HttpCmFsmConnectedSendMsg(HttpCmCtx *x, HttpCmCb *b, void *pv, uint32_t) {
    HTTP_TRACE();
    auto *m = static_cast<HttpCmMsgCb *>(pv);
    // Going to BUSY withdraws the link from the host and takes a dynamic link off its list, so it
    // is no longer offered as free.
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
    // The message joins the pipe before its bytes go out, because HttpCmGetMsgCbPtr finds the
    // receiver of the reply through the pipe.
    const uint32_t ulMove = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE);
    const uint32_t ulSend = HttpCmSendCommMsg(x, b, m);
    if (ulMove != 0) {
        HTTP_LOG(2, "[HTTP] HttpCmSetMsgCbToList return failed FUNC: %s, ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu.",
                 ulMove, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId));
        return ulMove;
    }
    return HttpCmPipeSendResult(x, b, m, ulSend);
}

// The same event means a response on a server link and a request on a client link. The sender's
// role therefore comes from the link's flag and not from the message.
uint32_t HttpCmFsmBusyOrTlsUpgSendMsg(HttpCmCtx *x, HttpCmCb *b, void *pv, uint32_t) {
    HTTP_TRACE();
    auto *m = static_cast<HttpCmMsgCb *>(pv);
    if (m->pstSendBuf == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstSendBuf=null");
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    const bool bServer = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0;
    const uint32_t ulRet = bServer ? HttpCmBusySendRsp(x, b, m) : HttpCmBusySendReq(x, b, m);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] call fsm entry send msg fail. FUNC: %s, ExtInfo: bIsServer=%d ulRet=0x%0X", bServer ? 1 : 0, ulRet);
    return ulRet;
}

// Passes received data to the core and then settles what follows. On a client link a finished
// response ends the exchange; on a server link, or for an unfinished message, the message's timer
// is started again.
uint32_t HttpCmFsmBusyRecvMsg(HttpCmCtx *x, HttpCmCb *b, void *pv, uint32_t enEvent) {
    HTTP_TRACE();
    auto *m = static_cast<HttpCmMsgCb *>(pv);
    const bool bServer = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0;
    // A server receives requests and a client receives responses, so both the type and the
    // finished flag are taken from the side that is being read.
    const uint32_t enType = static_cast<uint32_t>(bServer ? m->iReqMsgType : m->iRspMsgType);
    const uint32_t bLast = bServer ? ((m->ulFlags & HTTP_CM_MSG_FLAG_REQ_FINISHED) != 0 ? 1u : 0u)
                                   : ((m->ulFlags & HTTP_CM_MSG_FLAG_RSP_FINISHED) != 0 ? 1u : 0u);
    HttpCoreCmMsg stMsg;
    FillCoreMsg(b, m, enType, bLast, m->pstRecvBuf, &stMsg);
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_BUSY);
    // HttpCmGetMsgCbPtr creates server messages with both core ids set to HTTP_INVALID_ID, so
    // there is no core block to address yet. Such a message takes the saving path and returns
    // without restarting the timer.
    if (enType == 103 && (m->ulHttpCoreCtxId == HTTP_INVALID_ID || m->ulHttpCoreCbId == HTTP_INVALID_ID)) {
        const uint32_t ulRet = HttpCmSaveCachedMsgInd(x, m, &stMsg);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmSaveCachedMsgInd Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulCoreCtxId=%lu, ulCoreCbId=%lu, ulTimeStamp=%lu, enEvent=%d, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId),
                     static_cast<unsigned long>(m->ulHttpCoreCtxId), static_cast<unsigned long>(m->ulHttpCoreCbId),
                     static_cast<unsigned long>(m->ulCoreTimeStamp), static_cast<int>(enEvent), ulRet);
        return ulRet;
    }
    // Read before the up-call, which may release the message and change its flags.
    const bool bFinished = (m->ulFlags & HTTP_CM_MSG_FLAG_RSP_FINISHED) != 0;
    const uint32_t ulInd = HttpCmHiMsgIndInner(x, b, m, &stMsg);
    if (Stop(ulInd)) return ulInd;
    // Kept from before the TLS step below, so that the move to TLS_CONN happens only for the
    // response that sets TLS up.
    const uint32_t bTlsConnBefore = b->bIsTlsConn;
    const bool bConnect = m->stMethod.enMethodType == 9;
    const bool bIs2xx = HttpCmIs2xxRsp(stMsg.pstMsg) == 1;
    // An upgrade that does not happen: the answer goes up, then the link closes after it rather
    // than carry later requests that asked for TLS in clear text.
    constexpr uint32_t kConnClose = 1;
    // Applies to a client link that is meant to use TLS but does not yet. For a CONNECT answered
    // with a finished 200, TLS is created here and the link goes to TLS_CONN further down. For a
    // CONNECT answered with 407, the message is marked to close the connection and no TLS is
    // started.
    if (!bServer && b->ulTlsType == 2 && b->bIsTlsConn != 1) {
        if (enType == 202) {
            // A 101 starts TLS only for a request that asked for the upgrade.
            if (HttpCmIs101Rsp(stMsg.pstMsg) == 1 && m->ulTlsType == 2) {
                const uint32_t ulRet = HttpCmStartTlsUpgrade(x, b, m);
                if (ulRet != 0) return ulRet;
            }
        } else if (!bConnect) {
            // The link gives up its TLS settings, so with type 0 it can take over those of a later
            // message in HttpCmGetMsgCbFromList.
            b->ulTlsType = 0;
            b->pvTlsCtx = nullptr;
            b->ulTlsParam = 0;
            if (m->ulTlsType == 2 && enType == 201) m->stDlmtInfo.bIsConnClose = kConnClose;
        } else if (!bIs2xx) {
            if (enType == 201) m->stDlmtInfo.bIsConnClose = kConnClose;
        } else if (bFinished) {
            const uint32_t ulRet = HttpCmFsmCreateTlsConn(x, b);
            if (ulRet != 0) {
                HTTP_LOG(1, "[HTTP] HttpCmFsmCreateTlsConn failed FUNC: %s,  ExtInfo: ulRet=0x%x, ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu",
                         ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId));
                return ulRet;
            }
        }
    }
    // The core let go of the message during the up-call, so there is no exchange left to finish
    // and no timer to restart.
    if (m->bIsUsed != 1) return 0;
    if (!bServer && bFinished) {
        const bool bToTlsConn = b->ulTlsType == 2 && bConnect && bIs2xx && bTlsConnBefore == 0;
        const bool bNonPerst = (m->ulFlags & HTTP_CM_MSG_FLAG_NON_PERSISTENT) != 0;
        // The mark is taken first because the post-processing can free the link, and its slot
        // could then hold another one. Without the comparison the new link would be put into
        // TLS_CONN.
        const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
        const uint32_t ulRet = HttpCmClientRecvFinalRspPostProcess(x, b, m, enEvent);
        // TLS_CONN only if the post-processing left the link alive and the same.
        if (ulRet == 0 && bToTlsConn && !bNonPerst && HttpCmCmCbIsSame(stMark))
            HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_TLS_CONN);
        return ulRet;
    }
    // Each received part starts the wait anew, so the timer measures silence and not the length of
    // the whole message.
    if (HttpCmRestartMsgTimer(x, m) != 0) {
        HTTP_LOG(1, "[HTTP] Start MM Timer return failed FUNC: %s,  ExtInfo: ulRet=0x%x, ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu, ulTimerLen=%lu",
                 HTTP_ERR(225), static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId),
                 static_cast<unsigned long>(x->ulTimerWaitRsp));
        return HTTP_ERR(225);
    }
    return 0;
}

uint32_t HttpCmFsmCommTptDisconnect(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t enEvent) {
    HTTP_TRACE();
    // Only a clean close completes a body read until close; a parse or TLS failure fails it.
    if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) == 0 && b->enTptEvent == 3) {
        // The open response must be completed before the reset, which would otherwise report it as
        // failed.
        const uint32_t ulRet = HttpCmGetFirstMsgCbAndCreateRefString(b, x);
        if (ulRet != 0) return ulRet;
    }
    return ResetWith(x, b, enEvent, __func__);
}

uint32_t HttpCmFsmBusyOrTlsUpgTptSendFail(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t e) { return ResetWith(x, b, e, __func__); }
// The event is handed on unchanged, since the reset uses it as its reason.
uint32_t HttpCmFsmCommTptNoResource(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t e) { return ResetWith(x, b, e, __func__); }
uint32_t HttpCmFsmCommDestroy(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t e) { return ResetWith(x, b, e, __func__); }
uint32_t HttpCmFsmCommUserDeaLink(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t e) { return ResetWith(x, b, e, __func__); }
// Returns 0, so an event that does not matter in a state counts as handled and its caller logs
// nothing.
uint32_t HttpCmFsmDefaultFunc(HttpCmCtx *, HttpCmCb *, void *, uint32_t) { return 0; }

uint32_t HttpCmFsmBusyOrTlsUpgTptCongestion(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t) {
    HTTP_TRACE();
    // The flag changes before the messages are told, so code that runs from the report already
    // sees the link as congested. The handler below clears it in the same order.
    b->ulFlags |= HTTP_CM_CB_FLAG_TPT_CONG;
    HttpCmRptEventForMsgList(x, b, 7);
    return 0;
}

uint32_t HttpCmFsmBusyOrTlsUpgTptCongDispel(HttpCmCtx *x, HttpCmCb *b, void *, uint32_t) {
    HTTP_TRACE();
    b->ulFlags &= ~HTTP_CM_CB_FLAG_TPT_CONG;
    HttpCmRptEventForMsgList(x, b, 8);
    return 0;
}

// The message's place decides what is lost: a waiting message goes alone, while one at the head of
// the pipe takes the link down with it.
uint32_t HttpCmFsmIdleTlsConnBusyOrTlsUpgCancelReq(HttpCmCtx *x, HttpCmCb *b, void *pv, uint32_t e) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpCmFreeMsgCbInList(x, b, static_cast<HttpCmMsgCb *>(pv), e);
    // Only results after which the link must not be touched are returned. Other failures end as 0,
    // because the cancel itself has been dealt with.
    return Stop(ulRet) ? ulRet : 0;
}

uint32_t HttpCmFsmIdleTlsConnBusyOrTlsUpgWaitRspExpire(HttpCmCtx *x, HttpCmCb *b, void *pv, uint32_t e) {
    HTTP_TRACE();
    // An expired wait is treated like a cancel, and the event passed along makes the difference in
    // what the core is told.
    const uint32_t ulRet = HttpCmFreeMsgCbInList(x, b, static_cast<HttpCmMsgCb *>(pv), e);
    return Stop(ulRet) ? ulRet : 0;
}

}  // extern "C"
