// Transport send of a message's bytes, held pieces and held indications, and the send of a
// message that waited for its link.
#include "cm_internal.h"
#include "diag.h"

// Hands a message's bytes to the transport through the registered send callback, and stores pieces
// and indications that must wait. HttpCmSendCommMsg takes held pieces from the head of the
// message's list, then its send buffer, and releases each once the callback has accepted it. A
// held piece without bytes counts as sent, and DropSentPieces unlinks it. The two save functions
// fill the lists and restart the message's wait timer. HttpCmSendCacheMsg sends a message that
// waited and, if that fails, reports it upward where needed and frees it.
HTTP_SOURCE_FILE(56, HTTP_LOGMOD_CM)

namespace {

bool IsServer(const HttpCmCb *b) { return (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0; }

// A server link sends responses and a client link requests, so the message type and the context
// word come from that side of the message. Without a registered hook nothing is traced.
void Trace(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, HttpRefStrHdl hdl) {
    HttpTraceSendFunc pfn = g_httpSmpSspInfo.pfnTraceSend;
    if (pfn == nullptr) return;
    const bool bServer = IsServer(b);
    HttpCmTrcRecord stRec{};
    stRec.ulDirection = 2;
    stRec.iMsgType = bServer ? m->iRspMsgType : m->iReqMsgType;
    stRec.pstLocEndPoint = &b->stLocEndPoint;
    stRec.pstRemEndPoint = &b->stRemEndPoint;
    stRec.ulCoreTimeStamp = m->ulCoreTimeStamp;
    stRec.ulCtxWord = bServer ? m->ulHttpCmCtxId : m->ulHttpCoreCtxId;
    stRec.ulMsgId = m->stAuxInfo.ulMsgId;
    pfn(1, x->ulHttpCmCtxId, HttpApiSmGetLenFromRefString(hdl), HttpApiSmGetDataFromRefString(hdl), &stRec);
}

// One piece to the transport; the last-piece flag is written before the call.
uint32_t SendOne(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, HttpRefStrHdl hdl, bool bLastHeld) {
    // The setting only moves the trace before or after the callback, and a failed send is traced
    // too. The later trace still reads the handle, so releasing it is left to the caller.
    const bool bTrcBefore = x->bIsTrcBeforeTptAdp != 0;
    if (bTrcBefore) Trace(x, b, m, hdl);
    const uint32_t ulFinished = IsServer(b) ? HTTP_CM_MSG_FLAG_RSP_FINISHED : HTTP_CM_MSG_FLAG_REQ_FINISHED;
    // The piece must be the last at hand and the message finished in this link's direction. With
    // held pieces A and B of a finished response, A goes out with 0 and B, the tail, with 1; while
    // the response is unfinished, both go with 0.
    m->bIsLastPiece = bLastHeld && (m->ulFlags & ulFinished) != 0 ? 1 : 0;
    HttpCmSendData stData{HttpApiSmGetDataFromRefString(hdl), static_cast<int32_t>(HttpApiSmGetLenFromRefString(hdl))};
    const uint32_t ulRet = g_httpStackCmInfo.stCallback.pfnSendData(
        x->ulHttpCmCtxId, b->ulHttpCmCbId, m->ulHttpMsgCbId, b->ulTptLinkId, b->ulTptTimeStamp, b->ulCmTimeStamp, 0, 4,
        &stData, &m->stAuxInfo.hdlAuxData);
    HttpCmStatAdd(x, HttpCmStat::MsgSnd, 1);
    HttpCmStatCall(3, 2, static_cast<uint32_t>(stData.iLength));
    if (!bTrcBefore) Trace(x, b, m, hdl);
    if (ulRet == 0) return 0;
    HTTP_LOG(2, "[HTTP] Call HTTP_CM_LI_SEND_DATA Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulTptLinkId=%lu, ulLinkEstTime=%lu, ulCmTimeStamp=%lu, ulPrior=%lu, iLength=%lu, pcData=%p, ulRet=0x%X",
             static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId),
             static_cast<unsigned long>(b->ulTptLinkId), static_cast<unsigned long>(b->ulTptTimeStamp),
             static_cast<unsigned long>(b->ulCmTimeStamp), 0ul, static_cast<unsigned long>(stData.iLength),
             static_cast<const void *>(stData.pcData), ulRet);
    HttpCmStatCall(2, 15);
    return HTTP_ERR(219);
}

// A 101 response of a server link that asked for the upgrade: the link takes the TLS words and
// connects; *pbStarted tells the send loop to keep later pieces until the upgrade is done.
uint32_t TlsUpgrade(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, HttpRefStrHdl hdl, bool *pbStarted) {
    *pbStarted = false;
    // Ordinary sends return 0 here. A link that already has a TLS type or a TLS connection does
    // not start a second upgrade, even if another 101 passes through.
    if (!IsServer(b) || m->ulTlsType != 2 || b->ulTlsType != 0 || b->bIsTlsConn != 0 || HttpCmIs101Rsp(hdl) != 1)
        return 0;
    // HttpCmFsmCreateTlsConn is given the link but not the message, so the TLS words must be on
    // the link before the upgrade starts.
    b->ulTlsType = m->ulTlsType;
    b->pvTlsCtx = m->pvTlsCtx;
    b->ulTlsParam = m->ulTlsParam;
    const uint32_t ulRet = HttpCmStartTlsUpgrade(x, b, m);
    *pbStarted = ulRet == 0;
    return ulRet;
}

// The wait-response timer restarted; a failure logged as the caller's step.
uint32_t RestartTimerLogged(HttpCmCtx *x, HttpCmMsgCb *m, const char *pcFunc, const char *pcFmt) {
    const uint32_t ulRet = HttpCmRestartMsgTimer(x, m);
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, pcFmt, ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId),
                    static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<unsigned long>(x->ulTimerWaitRsp));
    return ulRet;
}

// Held pieces already sent (their bytes released after a lock failure) leave the message.
uint32_t DropSentPieces(HttpCmCtx *x, HttpCmMsgCb *m) {
    HttpListNode *n = m->stCachedReqList.pstHead;
    // Null bytes mark a piece as sent. With no head, or a head that still has bytes, the call ends
    // without taking the context mutex.
    if (n == nullptr || HttpCmNodeOwner<HttpCmCachedMsgReq>(n)->hdlData != nullptr) return 0;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(2, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    while ((n = m->stCachedReqList.pstHead) != nullptr) {
        auto *e = HttpCmNodeOwner<HttpCmCachedMsgReq>(n);
        if (e->hdlData != nullptr) break;
        HttpListDelNode(&m->stCachedReqList, n);
        HttpCmFreeCmCachedMsgReq(x, e);
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpCmStartTlsUpgrade(HttpCmCtx *x, HttpCmCb *b, const HttpCmMsgCb *m) {
    const uint32_t ulRet = HttpCmFsmCreateTlsConn(x, b);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] HttpCmFsmCreateTlsConn failed FUNC: %s,  ExtInfo: ulRet=0x%x, ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu",
                 ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId));
        return ulRet;
    }
    // The state changes only after the TLS connection was created; on failure this step is skipped
    // and the error goes back to the caller unchanged.
    HttpCmSetCmCbToState(x, b, HTTP_CM_LINK_STATE_TLS_UPG);
    return 0;
}

// One piece goes out per round. With A and B held and no send buffer, the first round sends and
// drops A, the second B, and the third finds nothing and returns 0. A refused piece keeps its
// bytes and its place, so a later call begins with it again.
uint32_t HttpCmSendCommMsg(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    HTTP_TRACE();
    if (g_httpStackCmInfo.stCallback.pfnSendData == nullptr) {
        HTTP_LOG(1, "[HTTP] HTTP_CM_LI_SEND_DATA null ptr FUNC: %s,  ExtInfo: CmCtxId=%lu, CmCbId=0x%X, MsgCbId=%lu, ulRet=0x%X, ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId),
                 HTTP_ERR(234));
        return HTTP_ERR(234);
    }
    for (;;) {
        // Clears pieces sent earlier that could not be unlinked because the context mutex was not
        // obtained. Left at the head, such a piece would read as nothing to send, and the loop
        // would return 0 with unsent pieces behind it.
        uint32_t ulRet = DropSentPieces(x, m);
        if (ulRet != 0) return ulRet;
        HttpListNode *n = m->stCachedReqList.pstHead;
        HttpCmCachedMsgReq *e = n != nullptr ? HttpCmNodeOwner<HttpCmCachedMsgReq>(n) : nullptr;
        HttpRefStrHdl hdl = e != nullptr ? e->hdlData : m->pstSendBuf;
        if (hdl == nullptr) return 0;
        ulRet = SendOne(x, b, m, hdl, e == nullptr || n == m->stCachedReqList.pstTail);
        if (ulRet != 0) return ulRet;
        bool bUpgrade = false;
        // This runs after the send, so the 101 response is handed to the transport before the TLS
        // connection is created.
        const uint32_t ulTls = TlsUpgrade(x, b, m, hdl, &bUpgrade);
        if (e == nullptr) {
            HttpApiSmReleaseRefString(&m->pstSendBuf);
            return ulTls;
        }
        // The piece went out: its bytes go now, so a lock failure below never sends it again.
        HttpApiSmReleaseRefString(&e->hdlData);
        ulRet = DropSentPieces(x, m);
        if (ulTls != 0) return ulTls;
        if (ulRet != 0) return ulRet;
        if (bUpgrade) return 0;
    }
}

// Moves the send buffer onto the held list. An empty buffer is a success with nothing held; if no
// element is free, the message keeps its buffer.
uint32_t HttpCmSaveCachedMsgReq(HttpCmCtx *x, HttpCmMsgCb *m) {
    HTTP_TRACE();
    if (m->pstSendBuf == nullptr) return 0;
    void *pv = nullptr;
    uint32_t ulIdx = 0;
    if (HttpLstmGetFreeElement(x->hdlCmCachedMsgReqList, &pv, &ulIdx) != 0 || pv == nullptr) {
        HTTP_LOG(2, "[HTTP] Call HttpLstmGetFreeElement failed. FUNC: %s, ExtInfo: hdlCmCachedMsgList=%p, ulHttpCmCtxId=%lu, , ulHttpMsgCbId=%lu, *phdlData=%p",
                 static_cast<const void *>(x->hdlCmCachedMsgReqList), static_cast<unsigned long>(x->ulHttpCmCtxId),
                 static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<const void *>(m->pstSendBuf));
        return HTTP_ERR(233);
    }
    auto *e = static_cast<HttpCmCachedMsgReq *>(pv);
    *e = HttpCmCachedMsgReq{};
    e->bIsUsed = 1;
    e->ulCmCachedMsgCbId = ulIdx;
    // The element takes the message's reference itself: no copy that could fail.
    e->hdlData = m->pstSendBuf;
    // Leaves the bytes with one owner. Otherwise HttpCmSendCommMsg would send them from the list
    // and again from the send buffer, and release them twice.
    m->pstSendBuf = nullptr;
    HttpListAddNode(&m->stCachedReqList, &e->stNode);
    // The piece is already on the list here, so error 15 concerns the timer alone and the bytes
    // stay held.
    if (RestartTimerLogged(x, m, __func__,
                           "[HTTP] Start MM Timer return failed FUNC: %s,  ExtInfo: ulRet=0x%x, ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu, ulTimerLen=%lu") != 0)
        return HTTP_ERR(15);
    return 0;
}

uint32_t HttpCmSaveCachedMsgInd(HttpCmCtx *x, HttpCmMsgCb *m, const HttpCoreCmMsg *pstMsg) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    void *pv = nullptr;
    uint32_t ulIdx = 0;
    if (HttpLstmGetFreeElement(x->hdlCmCachedMsgIndList, &pv, &ulIdx) != 0 || pv == nullptr) {
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        HTTP_LOG(2, "[HTTP] Call HttpLstmGetFreeElement failed. FUNC: %s, ExtInfo: hdlCmCachedMsgList=%p, ulHttpCmCtxId=%lu,  ulHttpMsgCbId=%lu, pstCoreCmMsg=%p",
                 static_cast<const void *>(x->hdlCmCachedMsgIndList), static_cast<unsigned long>(x->ulHttpCmCtxId),
                 static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<const void *>(pstMsg));
        return HTTP_ERR(230);
    }
    auto *e = static_cast<HttpCmCachedMsgInd *>(pv);
    *e = HttpCmCachedMsgInd{};
    e->ulCmCachedMsgCbId = ulIdx;
    e->stMsg = *pstMsg;
    // The struct copy still points at the caller's string. Clearing the pointer first means that
    // freeing the element after a failed copy cannot touch the caller's reference; on success the
    // element has its own and the caller keeps the original.
    e->stMsg.pstMsg = nullptr;
    if (pstMsg->pstMsg != nullptr && HttpApiSmCopyRefString(pstMsg->pstMsg, &e->stMsg.pstMsg) != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpApiSmCopyRefString failed. FUNC : %s, ExtInfo: hdlCmCachedMsgList = %p, ulHttpCmCtxId = %lu,  ulHttpMsgCbId = %lu, pstCoreCmMsg = %p",
                 static_cast<const void *>(x->hdlCmCachedMsgIndList), static_cast<unsigned long>(x->ulHttpCmCtxId),
                 static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<const void *>(pstMsg));
        HttpCmFreeCmCachedMsgInd(x, e);
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    e->bIsUsed = 1;
    e->ulHttpMsgCbId = m->ulHttpMsgCbId;
    HttpListAddNode(&m->stCachedIndList, &e->stNode);
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    // Every held block gives the host another whole wait to acknowledge.
    if (RestartTimerLogged(x, m, __func__,
                           "[HTTP] Start MM Timer return failed FUNC: %s, ExtInfo: ulRet=0x%x, ulHttpCmCtxId=%lu, ulHttpMsgCbId =%lu, ulTimerLen=%lu") != 0)
        return HTTP_ERR(225);
    return 0;
}

uint32_t HttpCmSendCacheMsg(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    HTTP_TRACE();
    // A cancelled message is freed without being sent, and the caller sees success.
    if ((m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) != 0) {
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
        return 0;
    }
    const uint32_t ulRet = HttpCmSendCoreMsg(x, b, m);
    if (ulRet == 0) return 0;
    HTTP_LOG(2, "[HTTP] Call HttpCmSendCoreMsg faild. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulRet=0x%X",
             static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId), ulRet);
    // A send that already told the core (event 5 of the busy send, kind 219) is not told again.
    if (m->bIsUsed == 1 && HTTP_ERR_KIND(ulRet) != 219) {
        const uint32_t ulUp = HttpCmHiEventIndInner(x, b, m, 5);
        // The link went during the up-call: whoever ended it released its messages.
        if (HTTP_ERR_KIND(ulUp) == 205 || HTTP_ERR_KIND(ulUp) == HTTP_KIND_LOCK_FAILED) return ulUp;
    }
    // Tested again because the message may have been freed during the up-call. One still on a list
    // is taken off before it is freed, and the caller gets the send's error rather than the
    // clean-up's.
    if (m->bIsUsed == 1) {
        if (m->ulListIn != HTTP_CM_LIST_NONE) static_cast<void>(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_NONE));
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
    }
    return ulRet;
}

}  // extern "C"
