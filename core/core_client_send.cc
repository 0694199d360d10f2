// Client request sending and cancel.
#include "core_internal.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"

// Sends a client request and cancels it again. The send builds the first block, chooses timer and
// next state by how much of the body is at hand, starts the timer, sets the state and then passes
// the block down; a failure frees the transaction. A cancel makes a release down-call if a link is
// known and then frees. The mutex is given up during that down-call, so the identity noted before
// it decides what may still be done with the block.
HTTP_SOURCE_FILE(11, HTTP_LOGMOD_CORE)

namespace {

// The request's body is announced but not given, and the transaction asks 100-continue.
bool WaitsFor100(const HttpCoreCb *pstCb, const HttpMsg *pstMsg) {
    uint32_t bIsChunk = 0;
    uint32_t ulCl = 0;
    HttpDsmHttpMsgIsChunk(pstMsg, &bIsChunk);
    // A chunked body or a nonzero Content-Length counts as announced. With bIs100Continue set and
    // no body given, a length of 10 makes the request wait for the 100, while a length of 0 sends
    // it straight away.
    const bool bAnnounced = bIsChunk == 1 || (HttpDsmHttpMsgIsCLExsit(pstMsg, &ulCl) != 0 && ulCl != 0);
    return bAnnounced && pstMsg->hdlBody == nullptr && pstCb->bIs100Continue == 1;
}

// Caller holds the block's mutex. Release down-call when the link is known, then free.
uint32_t CancelWithDownCall(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb) {
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    const uint32_t ulRet = HttpCoreRelcomDownCall(pstCtx, pstCb, &stIdent);
    // After a lock failure the mutex is not held and the block must not be freed. Other results go
    // on to the free, which acts just on a block that still matches the note. The application gets
    // no indication of its own cancel.
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) return ulRet;
    HttpCoreFreeCbIfSame(pstCtx, pstCb, &stIdent);
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpCoreRelcomDownCall(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, const HttpCoreCbIdent *pstIdent) {
    HttpCoreRelcomReqFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_CORE_RELCOM_REQ);
    // With no link or no registered callback there is nobody to tell. The 0 returned then means
    // the same as after a successful call: the mutex is held and the block is unchanged.
    if (pstCb->ulHttpCmCtxId == HTTP_INVALID_ID || pfn == nullptr) return 0;
    // Ids and auxiliary data are copied while the mutex is held; once it is released, another
    // thread may free or reuse the block.
    const uint32_t ulCmCtxId = pstCb->ulHttpCmCtxId, ulCmCbId = pstCb->ulHttpCmCbId;
    HttpCoreAuxCopy stAux(pstCb->stAuxData);
    // During the call the arguments come from the copies and the noted identity, not from the
    // block.
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    static_cast<void>(pfn(pstCtx->ulCoreCtxId, pstIdent->ulCoreCbId, ulCmCtxId, ulCmCbId, pstIdent->ulTimeStamp, &stAux.st));
    const uint32_t ulRet = HttpCoreRelockAfterCall(pstCb, pstIdent);
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock)
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId = %u, ulLockRet = %lu ",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId), pstIdent->ulCoreCbId, static_cast<unsigned long>(ulRet));
    return ulRet;
}

HTTP_CORE_FSM_HANDLER(HttpCoreAppReqSendCommon) {
    HTTP_TRACE();
    auto *pstMsg = static_cast<HttpMsg *>(pvArg);
    if (pstMsg == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstThisCoreCtx = %p, pstCoreCb = %ppstHttpMsg= %p, "
                 "enCoreEvent = %d",
                 static_cast<void *>(pstThisCoreCtx), static_cast<void *>(pstCoreCb), pvArg, static_cast<int>(iCoreEvent));
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    // The starting state is kept because the block's own is overwritten before the send, and the
    // failure path needs to know where the request came from.
    const uint32_t enFrom = pstCoreCb->enCoreCbState;
    uint32_t ulReason = HTTP_RELCOM_NONE;
    HttpCoreCmMsg stBlk{};
    uint32_t ulRet = HttpCoreCreateCoreCmMsg(pstThisCoreCtx, pstCoreCb, pstMsg, HTTP_MSG_TYPE_REQ_FIRST, &stBlk, &ulReason);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create corecmmsg failed FUNC: %s ExtInfo: iRelcomReason= %d, ulResult = 0x%X",
                 static_cast<int>(ulReason), ulRet);
    } else {
        const bool bHeadOnly = WaitsFor100(pstCoreCb, pstMsg);
        // Three cases: a complete request waits for the response, a head waiting for the 100 goes
        // to 1XX_WAIT with the shorter-named ulTimerWait100, and an incomplete request goes to
        // SENDING. The last keeps the length set here, so the body wait is as long as the response
        // wait.
        uint32_t enTimer = WAIT_RSP, ulLen = pstThisCoreCtx->ulTimerWaitRsp.Get(), enNext = HTTP_CORE_STATE_RSP_WAIT;
        if (bHeadOnly) {
            enTimer = WAIT_100_RSP;
            ulLen = pstThisCoreCtx->ulTimerWait100.Get();
            enNext = HTTP_CORE_STATE_1XX_WAIT;
        } else if (pstCoreCb->bIsReqMsgFinished == 0) {
            enTimer = WAIT_BODY;
            enNext = HTTP_CORE_STATE_SENDING;
        }
        // State and timer first: an event the connection manager raises inside the send finds
        // the transaction where the block has put it. Without a timer nothing is sent.
        ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, enTimer, ulLen);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpStartTimer return failed FUNC: %s ExtInfo: Time Name: %s ulHttpCoreCtxId= %d ulResult = 0x%X",
                     bHeadOnly ? "WAIT_100_RSP" : "WAIT_RSP", static_cast<int>(pstThisCoreCtx->ulCoreCtxId), ulRet);
            ulReason = HTTP_RELCOM_TIMER_FAIL;
            ulRet = HTTP_ERR(kCoreKindTimerStart);
        } else {
            pstCoreCb->enCoreCbState = enNext;
            HttpCoreNoteReqDate(pstCoreCb);
            if (bHeadOnly) {
                // Marks the block as a head without body; it is sent whole, while the other cases
                // may be divided into pieces.
                stBlk.enMsgType = HTTP_MSG_TYPE_REQ_HEAD;
                ulRet = HttpCoreSendCommMsg(pstThisCoreCtx, pstCoreCb, pstCoreCb->bIsPerstLink, &stBlk, pstMsg, &ulReason);
            } else {
                ulRet = HttpCoreDivideAndSendMsg(pstThisCoreCtx, pstCoreCb, &stBlk, pstMsg, &ulReason);
            }
            // Ended or changed during the call: the entry that did so made the indication.
            if (HttpCoreSendLeftTxn(ulRet) || HTTP_ERR_KIND(ulRet) == kCoreKindLock) {
                // The encoded message belongs to this handler and is released on each way out
                // after the block is built; the transaction itself is left to whoever changed it.
                HttpApiSmReleaseRefString(&stBlk.pstMsg);
                return HttpCoreSendLeftTxn(ulRet) ? 0 : ulRet;
            }
        }
    }
    HttpApiSmReleaseRefString(&stBlk.pstMsg);
    if (ulRet == 0) return 0;
    HttpRelcomIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_RELCOM_IND);
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCoreCb);
    // A request that waited for DNS has an application that expects news by callback, so it is
    // told here. From other states the failure is reported through the return value alone.
    if (enFrom == HTTP_CORE_STATE_DNS_PENDING && pstCoreCb->bIsPreFetchReq == 0 && pfn != nullptr) {
        pstCoreCb->stAuxData.ulCoreCbId = pstCoreCb->ulCoreCbId;
        static_cast<void>(pfn(pstThisCoreCtx->ulCoreCtxId, pstCoreCb->ulHttpUsrCtxId, pstCoreCb->ulHttpUsrCbId, ulReason,
                              &pstCoreCb->stAuxData));
    }
    HttpCoreFreeCbIfSame(pstThisCoreCtx, pstCoreCb, &stIdent);
    return ulRet;
}

HTTP_CORE_FSM_HANDLER(HttpCoreDnsPendingAppReqCancel) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    // No request has been sent yet, so the block is freed without a down-call.
    HttpCoreFreeCb(pstThisCoreCtx, pstCoreCb->ulCoreCbId, pstCoreCb);
    return 0;
}

HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitAppReqCancel) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    // Cancel is the same in the three states after sending has begun, since CancelWithDownCall
    // looks at the link and not at the state.
    return CancelWithDownCall(pstThisCoreCtx, pstCoreCb);
}

HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitOrRecvingAppReqCancel) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    return CancelWithDownCall(pstThisCoreCtx, pstCoreCb);
}

HTTP_CORE_FSM_HANDLER(HttpCoreSendingReqCancel) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    return CancelWithDownCall(pstThisCoreCtx, pstCoreCb);
}

}  // extern "C"
