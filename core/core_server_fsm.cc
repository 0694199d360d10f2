// Server state handlers: the request's first state and indication, the application's interim
// and final responses, time-outs; the link-event and inner-error handlers serve clients too.
#include <cstring>

#include "encode_api.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"

// Takes a server transaction from its decoded request through interim responses to the final one.
// Handlers that move the state on do so, with the timer, before they call the application or send,
// because the transaction can end inside such a call. Afterwards the block is used only after
// checks that the mutex is still held and the same transaction is still there. Failures to encode
// a response release the transaction with 500 to the peer. Time-outs, link events and inner errors
// all end in HttpCoreFreeCbSendRelcomRsp and differ in whether the application, the peer or both
// are told.
HTTP_SOURCE_FILE(12, HTTP_LOGMOD_CORE)

namespace {

// A response that has no body on the wire: to HEAD, 1xx, 204, 304.
bool RspIsBodiless(const HttpCoreCb *pstCb, const HttpMsg *pstRsp) {
    // The status is read from the start line's response form, so the message must be a response.
    const uint32_t s = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode;
    return pstCb->stMethod.enMethodType == HTTP_METHOD_HEAD || (s >= 100 && s < 200) || s == 204 || s == 304;
}

// The Content-Length to encode a final response with: 0 and kind 9 when the sum overflows.
uint32_t RspContentLen(const HttpCoreCb *pstCb, const HttpMsg *pstRsp, uint32_t *pulCl) {
    // HTTP_INVALID_ID in the result stands for no length to give. On kind 9 the result is not
    // written.
    uint32_t ulCl = 0;
    // A bodiless response keeps the Content-Length the application set.
    if (pstCb->bIsUserDivide == 1 || RspIsBodiless(pstCb, pstRsp)) {
        *pulCl = HttpDsmHttpMsgIsCLExsit(pstRsp, &ulCl) != 0 ? ulCl : HTTP_INVALID_ID;
        return 0;
    }
    // Added in 64 bits so that the sum cannot wrap: 300 bytes in this message and 700 from
    // HttpCoreRemainLen give 1000.
    const uint64_t ullWhole =
        static_cast<uint64_t>(HttpApiSmGetLenFromRefString(pstRsp->hdlBody)) + HttpCoreRemainLen(pstCb);
    // A chunked response needs no length up front, so only an unchunked one fails when the sum
    // does not fit.
    if (ullWhole >= HTTP_INVALID_ID && pstCb->bIsChunkReq == 0) return 9;
    *pulCl = ullWhole >= HTTP_INVALID_ID ? HTTP_INVALID_ID : static_cast<uint32_t>(ullWhole);
    return 0;
}

// Encodes a response into a block record for the transaction's link.
uint32_t EncodeRspBlk(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp, uint32_t bChunked, uint32_t ulCl,
                      uint32_t enMsgType, HttpCoreCmMsg *pstBlk) {
    std::memset(pstBlk, 0, sizeof(*pstBlk));
    if (RspIsBodiless(pstCb, pstRsp)) {
        // Drops the body from the caller's message itself, not from a copy. Bytes sent after such
        // a header would be read by the peer as the start of the next response.
        HttpApiReleaseBodyRef(&pstRsp->hdlBody);
        bChunked = 0;
    }
    HttpEncodeAuxData stEnc{};
    // A bodiless response keeps the Content-Length the application set; none is added.
    const uint32_t ulRet =
        RspIsBodiless(pstCb, pstRsp)
            ? HttpEncodeMsgKeepLen(pstRsp->pstMemCp, pstCtx->pCodecContextData, pstRsp, 0, &stEnc, &pstBlk->pstMsg)
            : HttpEncodeMsg(pstRsp->pstMemCp, pstCtx->pCodecContextData, pstRsp, bChunked, ulCl, &stEnc,
                            &pstBlk->pstMsg);
    pstBlk->stMethod.enMethodType = HTTP_INVALID_ID;
    pstBlk->enMsgType = enMsgType;
    return ulRet;
}

// Ends a server transaction with a 500 to the peer and no indication to the application. The link
// flag is passed by value, so it is read before the block is freed; callers must treat the block
// as gone afterwards.
void ReleaseWith500(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb) {
    HttpCoreStopTimer(pstCtx, pstCb);
    HttpCoreFreeCbSendRelcomRsp(pstCtx, pstCb, HTTP_RELCOM_NONE, HTTP_REL_PEER, 500, pstCb->bIsPerstLink);
}

// Encodes a response whole and sends it as one block; 0 also when the transaction ended during
// the call. A failure to encode releases the transaction with 500.
uint32_t SendWholeRsp(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp, uint32_t enMsgType, uint32_t bLast,
                      uint32_t bPerst, const char *pcEncFail) {
    HttpCoreCmMsg stBlk{};
    // An interim or early final response goes out unchunked, and HTTP_INVALID_ID says that no
    // length was worked out for it.
    uint32_t ulRet = EncodeRspBlk(pstCtx, pstCb, pstRsp, 0, HTTP_INVALID_ID, enMsgType, &stBlk);
    if (ulRet != 0) {
        HTTP_LOG(2, pcEncFail, ulRet);
        ReleaseWith500(pstCtx, pstCb);
        return ulRet;
    }
    stBlk.bIsLastBlk = bLast;
    uint32_t ulReason = HTTP_RELCOM_NONE;
    ulRet = HttpCoreSendCommMsg(pstCtx, pstCb, bPerst, &stBlk, pstRsp, &ulReason);
    HttpApiSmReleaseRefString(&stBlk.pstMsg);
    // A transaction that ended during the send is no error to the caller. A return of 0 therefore
    // does not prove that the block is still in use, and callers that go on with it must check.
    if (HttpCoreSendLeftTxn(ulRet)) return 0;
    return ulRet;
}

constexpr const char *kEnc1xxFail = "[HTTP] HttpEncodeMsg return failed, Core Cb is freed. FUNC: %s ExtInfo: ulResult = 0x%X";

}  // namespace

extern "C" {

// Hands the request to the application and stores the ids it gives back. Returns 0 with the block
// still valid, also when no callback is registered, and a state error when the transaction ended
// or the mutex was lost during the call.
uint32_t HttpCoreServerReqInd(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, uint32_t bIsFinished,
                              HttpMsg *pstReqMsg) {
    HttpUsrReqIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_USR_REQ_IND);
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_USR_REQ_IND donnt register. FUNC: %s ");
        return 0;
    }
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCoreCb);
    // The application writes its ids into these, never into a block it may end meanwhile.
    uint32_t ulUsrCtxId = HTTP_INVALID_ID;
    uint32_t ulUsrCbId = HTTP_INVALID_ID;
    // Set before the call, so that whatever runs inside it already sees the request as indicated.
    pstCoreCb->bIsHeaderIndicated = 1;
    static_cast<void>(pfn(pstThisCoreCtx->ulCoreCtxId, pstCoreCb->ulCoreCbId, bIsFinished, pstReqMsg,
                          &pstCoreCb->stAuxData, &ulUsrCtxId, &ulUsrCbId));
    HttpCoreStatInc(pstThisCoreCtx, kStatUsrReqInd);
    // The application may answer or end the transaction from within the callback, so nothing in
    // the block may be touched until both checks pass.
    if (HttpCoreCbMutexLost() || !HttpCoreCbIsSame(pstCoreCb, &stIdent)) return HTTP_ERR(kCoreKindState);
    // Ids stored during the callback win over the ones returned here.
    if (pstCoreCb->ulHttpUsrCtxId == HTTP_INVALID_ID && pstCoreCb->ulHttpUsrCbId == HTTP_INVALID_ID) {
        pstCoreCb->ulHttpUsrCtxId = ulUsrCtxId;
        pstCoreCb->ulHttpUsrCbId = ulUsrCbId;
    }
    HttpApiSmReleaseRefString(&pstCoreCb->hdlRawMsg);
    return 0;
}

// Caller holds the block's mutex; the argument is the decoded request.
HTTP_CORE_FSM_HANDLER(HttpCoreIdleNwReqRecvd) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto *pstReq = static_cast<HttpMsg *>(pvArg);
    // Tells whether body bytes came along with the header; if they did, the client is not waiting
    // for a 100 and no interim state is needed.
    const bool bBody = HttpApiSmGetLenFromRefString(pstReq->hdlBody) != 0;
    const bool bBlocks = pstThisCoreCtx->bIsDataBlockInd.Get() == 1;
    const HttpVersion &v = pstReq->unStartLine.stRequestLine.stHttpVersion;
    const bool b11 = v.ucMajor == 1 && v.ucMinor == 1;
    const uint32_t m = pstReq->unStartLine.stRequestLine.stMethod.enMethodType;
    uint32_t enState = HTTP_CORE_STATE_RECVING;
    uint32_t enTimer = WAIT_BODY;
    bool bAuto100 = false;
    // A complete request goes straight to waiting for the response. Otherwise the body is awaited,
    // unless the application takes blocks and can still decide on an interim response: an HTTP/1.1
    // POST with no body bytes yet goes to 1XX_WAIT, while the same POST with its first bytes goes
    // to RECVING.
    if (pstCoreCb->bIsReqMsgFinished == 1) {
        enState = HTTP_CORE_STATE_RSP_WAIT;
        enTimer = WAIT_RSP;
    } else if (!bBody && b11 && pstReq->bIs100Continue == 1) {
        if (bBlocks) {
            enState = HTTP_CORE_STATE_1XX_WAIT;
            enTimer = WAIT_100_RSP;
        } else {
            bAuto100 = true;  // the client waits for it before it sends the body the core combines
        }
    } else if (!bBody && b11 && bBlocks &&
               (m == HTTP_METHOD_POST || m == HTTP_METHOD_PUT || m == HTTP_METHOD_PATCH)) {
        enState = HTTP_CORE_STATE_1XX_WAIT;
        enTimer = WAIT_100_RSP;
    }
    // WAIT_BODY and WAIT_RSP share one configured length; only the interim wait has its own.
    const uint32_t ulLen = enTimer == WAIT_100_RSP ? pstThisCoreCtx->ulTimerWait100.Get()
                                                   : pstThisCoreCtx->ulTimerWaitRsp.Get();
    uint32_t ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, enTimer, ulLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HTTP_CORE_START_TIMER return failed. FUNC: %s ExtInfo: Time Name: %d ulHttpCoreCtxId= %lu ulResult = 0X%X",
                 static_cast<int>(enTimer), static_cast<unsigned long>(pstThisCoreCtx->ulCoreCtxId), ulRet);
        // The application has not been told of this request yet, so it gets no indication of its
        // end.
        HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, HTTP_RELCOM_TIMER_FAIL, HTTP_REL_FREE, HTTP_INVALID_ID,
                                    HTTP_INVALID_ID);
        return HTTP_ERR(kCoreKindHdlTimer);
    }
    // Set before the 100 is sent or the application is called, since an answer given inside the
    // callback is handled by the state found here.
    pstCoreCb->enCoreCbState = enState;
    if (bAuto100) {
        HttpMsg *pst100 = nullptr;
        ulRet = HttpApiDsmCreateMsg(&pst100);
        if (ulRet == 0) {
            pst100->bRequest = 0;
            pst100->unStartLine.stStatusLine.ulHttpStatusCode = 100;
            pst100->unStartLine.stStatusLine.stHttpVersion = HttpVersion{1, 1};
            // Sent as not the last block and with the link kept, because the final response is
            // still to come.
            ulRet = SendWholeRsp(pstThisCoreCtx, pstCoreCb, pst100, HTTP_MSG_TYPE_RSP_1XX, 0, 1, kEnc1xxFail);
            HttpApiDsmReleaseMsgRef(&pst100);
        } else {
            ReleaseWith500(pstThisCoreCtx, pstCoreCb);
        }
        // SendWholeRsp also returns 0 when the transaction ended meanwhile, hence the check of the
        // block itself.
        if (ulRet != 0 || HttpCoreCbMutexLost() || pstCoreCb->bIsUsed != 1) return ulRet;
    }
    if (enState == HTTP_CORE_STATE_RECVING && !bBlocks) return 0;  // indicated once the body is whole
    ulRet = HttpCoreServerReqInd(pstThisCoreCtx, pstCoreCb, enState == HTTP_CORE_STATE_RSP_WAIT ? 1 : 0, pstReq);
    if (ulRet != 0) return 0;  // the application ended or answered it meanwhile
    // The request has been passed on by now, so its body is let go at once rather than held until
    // the transaction ends.
    HttpApiReleaseBodyRef(&pstReq->hdlBody);
    return 0;
}

// Caller holds the block's mutex; the argument is the application's interim response.
HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitApp1XXSend) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto *pstRsp = static_cast<HttpMsg *>(pvArg);
    // A 100 lets the client send its body, so the wait moves on to the body. Any other interim
    // status, such as 103, restarts the interim wait and leaves a later 100 possible.
    const bool b100 = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode == 100;
    const uint32_t enTimer = b100 ? WAIT_BODY : WAIT_100_RSP;
    const uint32_t ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, enTimer,
                                              b100 ? pstThisCoreCtx->ulTimerWaitRsp.Get()
                                                   : pstThisCoreCtx->ulTimerWait100.Get());
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HTTP_CORE_START_TIMER return failed. FUNC: %s ExtInfo: TimerName=%d, ulHttpCoreCtxId= %lu,ulResult = 0x%X",
                 static_cast<int>(enTimer), static_cast<unsigned long>(pstThisCoreCtx->ulCoreCtxId), ulRet);
        ReleaseWith500(pstThisCoreCtx, pstCoreCb);
        return HTTP_ERR(kCoreKindHdlTimer);
    }
    // State and timer are in place before the send, after which the block may belong to another
    // transaction.
    pstCoreCb->enCoreCbState = b100 ? HTTP_CORE_STATE_RECVING : HTTP_CORE_STATE_1XX_WAIT;
    return SendWholeRsp(pstThisCoreCtx, pstCoreCb, pstRsp, HTTP_MSG_TYPE_RSP_1XX, 0, 1, kEnc1xxFail);
}

// Caller holds the block's mutex; state and timer stay.
HTTP_CORE_FSM_HANDLER(HttpCoreRecvingOrRspWaitApp1xxSend) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    return SendWholeRsp(pstThisCoreCtx, pstCoreCb, static_cast<HttpMsg *>(pvArg), HTTP_MSG_TYPE_RSP_1XX, 0, 1,
                        " [HTTP] HttpEncodeMsg return failed, Core Cb is freed. FUNC: %s ExtInfo: ulResult = 0x%X");
}

// Caller holds the block's mutex; the request is complete.
HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitAppRspSend) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto *pstRsp = static_cast<HttpMsg *>(pvArg);
    // Read now because the block may be freed or reused by the time the send returns.
    const bool bFinished = pstCoreCb->bIsRspMsgFinished == 1;
    uint32_t ulCl = 0;
    if (RspContentLen(pstCoreCb, pstRsp, &ulCl) != 0) {
        HTTP_LOG(2, "[HTTP] Overflow while calcluating content length, Core Cb is freed and 500 Rsp is sent. FUNC: %s ");
        ReleaseWith500(pstThisCoreCtx, pstCoreCb);
        return 9;
    }
    HttpCoreCmMsg stBlk{};
    // Encoded before state and timer change: nothing has been sent so far, so a failure can still
    // be answered with 500.
    uint32_t ulRet = EncodeRspBlk(pstThisCoreCtx, pstCoreCb, pstRsp, pstCoreCb->bIsChunkReq, ulCl,
                                  HTTP_MSG_TYPE_RSP_FIRST, &stBlk);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpEncodeMsg return failed, Core Cb is freed and 500 Rsp is sent. FUNC: %s ExtInfo: ulResult = 0x%X",
                 ulRet);
        ReleaseWith500(pstThisCoreCtx, pstCoreCb);
        return ulRet;
    }
    // A finished response needs no more waiting. An unfinished one enters SENDING under a
    // WAIT_BODY timer, which here limits the wait for the application's next part.
    if (bFinished) {
        HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
        pstCoreCb->enCoreCbState = HTTP_CORE_STATE_FREE;
    } else {
        ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, WAIT_BODY, pstThisCoreCtx->ulTimerWaitRsp.Get());
        if (ulRet != 0) {
            HTTP_LOG(1, "[HTTP] Core restart timer failed.500 Rsp is sent FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, , ulHttpCoreCbId=%lu, ulResult=0x%X",
                     static_cast<unsigned long>(pstThisCoreCtx->ulCoreCtxId),
                     static_cast<unsigned long>(pstCoreCb->ulCoreCbId), ulRet);
            // The encoded text is held by this function until it is sent, so leaving early must
            // release it.
            HttpApiSmReleaseRefString(&stBlk.pstMsg);
            ReleaseWith500(pstThisCoreCtx, pstCoreCb);
            return HTTP_ERR(225);
        }
        pstCoreCb->enCoreCbState = HTTP_CORE_STATE_SENDING;
    }
    stBlk.bIsLastBlk = bFinished ? 1 : 0;
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCoreCb);
    uint32_t ulReason = HTTP_RELCOM_NONE;
    ulRet = HttpCoreDivideAndSendMsg(pstThisCoreCtx, pstCoreCb, &stBlk, pstRsp, &ulReason);
    if (HttpCoreSendLeftTxn(ulRet)) return 0;
    // Without the mutex the block must not be touched, not even to free it.
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) return ulRet;
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreDivideAndSendMsg return fail FUNC: %s ExtInfo: ulResult=0x%X", ulRet);
        // Unlike the failures above, a failed send brings no 500: the block is only freed, and
        // only if this transaction still has it.
        HttpCoreFreeCbIfSame(pstThisCoreCtx, pstCoreCb, &stIdent);
        return ulRet;
    }
    if (bFinished) HttpCoreFreeCbIfSame(pstThisCoreCtx, pstCoreCb, &stIdent);
    return 0;
}

// Caller holds the block's mutex; the request body has not all come.
HTTP_CORE_FSM_HANDLER(HttpCoreRecvingOr1xxWaitAppRspSend) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto *pstRsp = static_cast<HttpMsg *>(pvArg);
    const uint32_t s = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode;
    pstCoreCb->enCoreCbState = HTTP_CORE_STATE_FREE;
    // Success cannot be claimed for a request that has not fully arrived: a 413 passes, while a
    // 200 is replaced by a 500.
    if (s >= 200 && s <= 299) {
        HTTP_LOG(2, "[HTTP] Only non-2xx response allow. FUNC: %s ExtInfo: status-code = %lu", static_cast<unsigned long>(s));
        ReleaseWith500(pstThisCoreCtx, pstCoreCb);
        return HTTP_ERR(kCoreKindOnlyNon2xx);
    }
    // The response goes out as one last block, so the application cannot add parts to it later.
    if (pstCoreCb->bIsRspMsgFinished != 1) {
        HTTP_LOG(2, "[HTTP] The response must finish. FUNC: %s ExtInfo: ");
        ReleaseWith500(pstThisCoreCtx, pstCoreCb);
        return HTTP_ERR(kCoreKindRspUnfinished);
    }
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    // The rest of the request body would be read as the next request: the link ends here.
    pstCoreCb->bIsPerstLink = 0;
    uint32_t ulRet = HttpCoreAddCloseItemtoMsg(pstRsp->pstMemCp, pstRsp);
    // Noted before the send because both branches below can release the block; the free at the end
    // then does nothing to a successor.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCoreCb);
    if (ulRet == 0)
        ulRet = SendWholeRsp(pstThisCoreCtx, pstCoreCb, pstRsp, HTTP_MSG_TYPE_RSP_FIRST, 1, 0,
                             "[HTTP] HttpEncodeMsg return failed, Core Cb is freed and 500 Rsp is sent. FUNC: %s ExtInfo: ulResult = 0x%X");
    else
        ReleaseWith500(pstThisCoreCtx, pstCoreCb);
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock || HttpCoreCbMutexLost()) return ulRet;
    HttpCoreFreeCbIfSame(pstThisCoreCtx, pstCoreCb, &stIdent);
    return ulRet;
}

uint32_t HttpCoreServerTimeout(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, uint32_t iCoreEvent) {
    HTTP_TRACE();
    // Only a real time-out also tells the peer; with another event the application alone is told,
    // and the status chosen below goes unused.
    const uint32_t ulType = iCoreEvent == HTTP_CORE_EVT_TIMEOUT ? HTTP_REL_BOTH : HTTP_REL_IND;
    uint32_t ulReason = HTTP_RELCOM_TIMEOUT;
    uint32_t ulStatus = 0;
    switch (pstCoreCb->enCoreCbState) {
        case HTTP_CORE_STATE_1XX_WAIT:
        case HTTP_CORE_STATE_RSP_WAIT: ulStatus = 503; break;
        // A response has already begun, so a second status line cannot follow; HTTP_INVALID_ID
        // makes the release send a release request instead.
        case HTTP_CORE_STATE_SENDING: ulStatus = HTTP_INVALID_ID; break;
        case HTTP_CORE_STATE_RECVING:
            ulReason = HTTP_RELCOM_BODY_TIMEOUT;
            ulStatus = 408;
            if (pstCoreCb->bIsReqMsgFinished != 1) HTTP_LOG(2, "[HTTP] Request message is not complete. FUNC: %s ");
            break;
        // In other states nothing is released and the timer is left as it is.
        default: return 0;
    }
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, ulReason, ulType, ulStatus, pstCoreCb->bIsPerstLink);
    return 0;
}

// Caller holds the block's mutex.
HTTP_CORE_FSM_HANDLER(HttpCoreServerEventHandler) {
    HTTP_TRACE();
    static_cast<void>(pvArg);
    constexpr uint32_t kReason[6] = {HTTP_RELCOM_DECODE_FAIL, HTTP_RELCOM_INVALID_MSG, 0,
                                     HTTP_RELCOM_SEND_FAIL,   HTTP_RELCOM_NO_RES,      HTTP_RELCOM_LINK_FAIL};
    // Events 6 to 11 index the table from 0, so event 9 takes entry 3, HTTP_RELCOM_SEND_FAIL.
    // Event 8 and those outside the range give 0.
    const uint32_t ulReason = (iCoreEvent >= 6 && iCoreEvent <= 11) ? kReason[iCoreEvent - 6] : 0;
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    // Only the application is told; nothing goes down to the link.
    HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, ulReason, HTTP_REL_IND, HTTP_INVALID_ID, HTTP_INVALID_ID);
    return 0;
}

// Caller holds the block's mutex.
HTTP_CORE_FSM_HANDLER(HttpCoreFsmCommInnerErr) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    // The reason must be in enErrReason before this event is raised. A server's peer gets the 500,
    // while a client sends a release request instead.
    HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, pstCoreCb->enErrReason, HTTP_REL_BOTH, 500,
                                pstCoreCb->bIsPerstLink);
    return 0;
}

}  // extern "C"
