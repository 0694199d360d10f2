// Sending on a busy link: a request pipelined behind the last one or held, responses of a server
// link leaving strictly in the order of their requests.
#include "cm_dlmt.h"
#include "cm_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(57, HTTP_LOGMOD_CM)

namespace {

constexpr uint32_t kNoReason = HTTP_INVALID_ID;

bool LinkGone(uint32_t ulRet) { return HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED; }

// The message's bytes as its next held piece (holds: the link's mutex; takes the context's).
uint32_t HoldBytes(HttpCmCtx *x, HttpCmMsgCb *m, const char *pcFunc) {
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    const uint32_t ulRet = HttpCmSaveCachedMsgReq(x, m);
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Save data to MsgCb failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, MsgCbId=%lu.",
                    ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId));
    return ulRet;
}

uint32_t LingerClose(HttpCmCtx *x, HttpCmCb *b, const HttpCmMsgCb *m, uint32_t *pulReason) {
    const uint32_t ulMsgId = m != nullptr ? m->ulHttpMsgCbId : HTTP_INVALID_ID;
    const uint32_t ulRet = HttpCmLingerClose(x, b);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmLingerClose Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(ulMsgId),
                 static_cast<int>(HTTP_CM_FSM_EVT_SEND_MSG), ulRet);
        *pulReason = 13;
    }
    return ulRet;
}

// Does the head of this final response name Connection: close? Read with the framing's own
// header reading; our own response is never held to the receiving limits.
bool RspClosesLink(const HttpCmMsgCb *m) {
    if (m->iRspMsgType != 201 || m->pstSendBuf == nullptr) return false;
    HttpCmDlmtInfo st;
    HttpCmDlmtResetState(&st, HTTP_INVALID_ID, HTTP_INVALID_ID);
    HttpCmDlmtUnit unit;
    static_cast<void>(HttpCmDlmtFrame(&st, m->stMethod.enMethodType, 0, HttpApiSmGetLenFromRefString(m->pstSendBuf),
                                      HttpApiSmGetDataFromRefString(m->pstSendBuf), &unit));
    return st.bIsConnClose == 1;
}

// A response that closes the link (RFC 9112 section 9.6): no later request of the link reaches
// the core. Later bytes are dropped by the framing, blocks of later requests framed but not yet
// delivered are freed, and the link closes once this response went out (holds: the link's mutex).
void NoteClosingRsp(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    if (!RspClosesLink(m)) return;
    m->ulFlags |= HTTP_CM_MSG_FLAG_CLOSES_LINK;
    b->ulFlags |= HTTP_CM_CB_FLAG_PEER_CLOSE;
    for (HttpListNode *n = b->stMsgBlkList.pstHead; n != nullptr;) {
        HttpCmMsgBlk *k = HttpCmNodeOwner<HttpCmMsgBlk>(n);
        n = n->pstNext;
        if (k->ulHttpMsgCbId != m->ulHttpMsgCbId) static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
    }
}

// The exchange ends the link: its request or its response said close.
bool ExchangeClosesLink(const HttpCmMsgCb *m) {
    return (m->ulFlags & HTTP_CM_MSG_FLAG_CLOSES_LINK) != 0 || m->stDlmtInfo.bIsConnClose == 1;
}

// One response of the head; *pbOver when its exchange ended (the message is then freed).
uint32_t SendOneRsp(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, bool *pbOver, uint32_t *pulReason) {
    *pbOver = false;
    uint32_t ulRet = HttpCmSendCommMsg(x, b, m);
    if (ulRet != 0) {
        *pulReason = HTTP_CM_FSM_EVT_SND_FAIL;
        return ulRet;
    }
    if ((m->ulFlags & HTTP_CM_MSG_FLAG_RSP_FINISHED) != 0 && m->stCachedReqList.pstHead == nullptr) {
        if (m->iRspMsgType != 201 || (m->ulFlags & HTTP_CM_MSG_FLAG_REQ_FINISHED) != 0) {
            ulRet = HttpCmFreeFirstMsgCbInPipeList(x, b, 4);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Call HttpCmFreeFirstMsgCbInPipeList Failed_2. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enEvent=%d, ulRet=0x%X",
                         static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, 4, ulRet);
                *pulReason = 13;
                return ulRet;
            }
            *pbOver = true;
            return 0;
        }
        // A whole answer while the request still arrives: the rest of it is not read.
        m->ulHttpCoreCtxId = HTTP_INVALID_ID;
        m->ulHttpCoreCbId = HTTP_INVALID_ID;
        return LingerClose(x, b, m, pulReason);
    }
    if (HttpCmRestartMsgTimer(x, m) != 0) {
        HTTP_LOG(1, "[HTTP] Start MM Timer return failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, MsgCbId=%lu, ulTimerLen=%lu.",
                 HTTP_ERR(225), static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId),
                 static_cast<unsigned long>(x->ulTimerWaitRsp));
        *pulReason = 13;
        return HTTP_ERR(15);
    }
    return 0;
}

// From the head of the pipe list, every response that is ready, in request order.
uint32_t SendRspFromPipeList(HttpCmCtx *x, HttpCmCb *b, uint32_t *pulReason) {
    while (b->bIsUsed == 1 && b->stPipeList.pstHead != nullptr) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead);
        // A cancelled head leaves a hole in the answers: the link cannot go on.
        if ((m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) != 0) return LingerClose(x, b, m, pulReason);
        if (m->pstSendBuf == nullptr && m->stCachedReqList.pstHead == nullptr) return 0;
        const bool bNonPerst = (m->ulFlags & HTTP_CM_MSG_FLAG_NON_PERST_REQ) != 0;
        const bool bClose = ExchangeClosesLink(m);
        bool bOver = false;
        const uint32_t ulRet = SendOneRsp(x, b, m, &bOver, pulReason);
        if (ulRet != 0 || !bOver) return ulRet;
        if ((bNonPerst || bClose) && b->bIsUsed == 1 && b->enLinkType == 2) return LingerClose(x, b, nullptr, pulReason);
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpCmBusySendEventInd(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    b->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
    m->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
    HTTP_LOG(2, "[HTTP] Call HTTP_CM_LI_SEND_DATA Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu",
             static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId));
    const uint32_t ulRet = HttpCmHiEventIndInner(x, b, m, 5);
    if (ulRet != 0 && !LinkGone(ulRet))
        HTTP_LOG(2, "[HTTP] Call HttpCmHiEventIndInner Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulHttpMsgCbId=%lu, ulCoreCtxId=%lu, ulCoreCbId=%lu, ulTimeStamp=%lu, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                 static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<unsigned long>(m->ulHttpCoreCtxId),
                 static_cast<unsigned long>(m->ulHttpCoreCbId), static_cast<unsigned long>(m->ulCoreTimeStamp), 5, ulRet);
    return ulRet;
}

uint32_t HttpCmSetMsgCbToPipe(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, const char *pcFunc) {
    const uint32_t ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE);
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, "[HTTP] HttpCmSetMsgCbToList is failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu.",
                    ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId));
    return ulRet;
}

uint32_t HttpCmPipeSendResult(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t ulSendRet) {
    if (ulSendRet != 0) {
        const uint32_t ulUp = HttpCmBusySendEventInd(x, b, m);
        return LinkGone(ulUp) ? ulUp : HTTP_ERR(219);
    }
    if (HttpCmRestartMsgTimer(x, m) != 0) {
        HTTP_LOG(1, "[HTTP] Start MM Timer return failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, ulTimerLen=%lu.",
                 HTTP_ERR(225), static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(x->ulTimerWaitRsp));
        return HTTP_ERR(15);
    }
    return 0;
}

uint32_t HttpCmBusyCacheMsgReq(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    const uint32_t ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_WAIT);
    if (ulRet != 0) return ulRet;
    return HoldBytes(x, m, __func__);
}

uint32_t HttpCmBusySendReq(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    HTTP_TRACE();
    HttpCmMsgCb *pstLast = b->stPipeList.pstTail != nullptr ? HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstTail) : nullptr;
    if (pstLast != nullptr && pstLast != m) {
        const bool bLastSent = (pstLast->ulFlags & HTTP_CM_MSG_FLAG_REQ_FINISHED) != 0;
        const bool bTlsWait = b->ulTlsType == 2 && b->bIsTlsConn != 1;
        const bool bWaitFree = b->stWaitList.pstHead == nullptr || b->stWaitList.pstHead == &m->stNode;
        if (!bLastSent || m->ulPipeFlag != b->ulPipeFlag || bTlsWait || !bWaitFree) return HttpCmBusyCacheMsgReq(x, b, m);
    }
    const uint32_t ulRet = HttpCmSetMsgCbToPipe(x, b, m, __func__);
    if (ulRet != 0) return ulRet;
    return HttpCmPipeSendResult(x, b, m, HttpCmSendCommMsg(x, b, m));
}

uint32_t HttpCmBusySendRsp(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m) {
    HTTP_TRACE();
    NoteClosingRsp(x, b, m);
    if (b->stPipeList.pstHead == &m->stNode && b->enLinkState != HTTP_CM_LINK_STATE_TLS_UPG) {
        uint32_t ulReason = kNoReason;
        const uint32_t ulRet = SendRspFromPipeList(x, b, &ulReason);
        if (ulReason != kNoReason && b->bIsUsed == 1) {
            const uint32_t ulReset = HttpCmResetCmCb(x, b, ulReason);
            if (LinkGone(ulReset)) return ulReset;
        }
        return ulRet;
    }
    // Its request is not the oldest unanswered one: the answer waits for its turn.
    return HoldBytes(x, m, __func__);
}

}  // extern "C"
