// Client state handlers: interim and final responses, the events that end a transaction, the
// one retry, and the client time-out. Every handler runs with the transaction's mutex held;
// after each indication the transaction is checked again (the application may have ended it).
#include "encode_api.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Carries a client transaction from its sent request to its end, driven by responses, failure
// events, a retry and the time-out. A finished final response is indicated and the block freed; an
// unfinished one is stored in the block, which then waits in RECVING under a new timer. Interim
// responses are passed up and may restart the wait. Failures become a release reason, which goes
// to the application before the block is freed. Where a free follows a callback, the block's
// identity is noted first, so that a block ended or reused during the callback is not freed again.
HTTP_SOURCE_FILE(10, HTTP_LOGMOD_CORE)

namespace {

// With ul1xxRestarts starting at 0, the counts 0 to 7 pass the test and restart the timer; a ninth
// interim response finds 8 and leaves the running timer as it is.
constexpr uint32_t kMax1xxRestarts = 8;

// Needs a non-null HttpMsg that holds a response, because the status line is read without a check.
uint32_t StatusOf(const void *pvMsg) {
    return static_cast<const HttpMsg *>(pvMsg)->unStartLine.stStatusLine.ulHttpStatusCode;
}

// HTTP_RELCOM_IND made directly (prefetches included), then the free.
void TellAndFree(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t ulReason, bool bSkipPrefetch) {
    // The note must be taken before the callback: afterwards the block may already stand for
    // another transaction, and a note taken then would match it.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    HttpRelcomIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_RELCOM_IND);
    // The flag silences the indication for prefetches alone. The free below happens in either
    // case, and also when no callback is registered.
    if (pfn != nullptr && !(bSkipPrefetch && pstCb->bIsPreFetchReq == 1)) {
        pstCb->stAuxData.ulCoreCbId = pstCb->ulCoreCbId;
        static_cast<void>(pfn(pstCtx->ulCoreCtxId, pstCb->ulHttpUsrCtxId, pstCb->ulHttpUsrCbId, ulReason,
                              &pstCb->stAuxData));
    }
    HttpCoreFreeCbIfSame(pstCtx, pstCb, &stIdent);
}

// The finished response is indicated and the transaction freed.
void IndicateFinished(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp) {
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    // The state becomes FREE before the application is called, so a time-out handled for this
    // block from here on falls into the default branch of HttpCoreClientTimeout and makes no
    // second indication.
    pstCb->enCoreCbState = HTTP_CORE_STATE_FREE;
    HttpCoreUsrRspInd(pstCtx, pstCb, pstRsp, 1);
    HttpApiSmReleaseRefString(&pstCb->hdlRawMsg);
    HttpCoreFreeCbIfSame(pstCtx, pstCb, &stIdent);
}

// An unfinished final response: the transaction keeps it and waits for its body.
uint32_t KeepUnfinished(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp, uint32_t enTimer,
                        uint32_t *pulReason, uint32_t ulKeepReason) {
    // Both failure paths below leave the block in RECVING and free nothing; the caller must end
    // the transaction with the reason handed back.
    pstCb->enCoreCbState = HTTP_CORE_STATE_RECVING;
    // The message kept so far is let go first, since the copy overwrites the pointer and the old
    // reference would be lost.
    HttpCoreDropMsg(&pstCb->pstRspMsg);
    uint32_t ulRet = HttpApiDsmCopyMsgRef(pstRsp, &pstCb->pstRspMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpApiDsmCopyMsgRef return Failed FUNC: %s ExtInfo: pstHttpMsg= %p ,ulResult = 0x%x",
                 static_cast<void *>(pstRsp), ulRet);
        *pulReason = ulKeepReason;
        // The caller chooses the reason for a failed copy: HTTP_RELCOM_INNER_ERR while the request
        // is still under way, HTTP_RELCOM_DECODE_FAIL from RSP_WAIT. A timer failure has one fixed
        // reason for both.
        return ulRet;
    }
    // The callers differ in the kind of timer, WAIT_RSP or WAIT_BODY, but the length is the
    // response wait in both cases.
    ulRet = HttpCoreStartTimer(pstCtx, pstCb, enTimer, pstCtx->ulTimerWaitRsp.Get());
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpStartTimer return failed FUNC: %s ExtInfo: Time Name: WAIT_RSP ulHttpCoreCtxId= %d ulResult = 0x%X",
                 static_cast<int>(pstCtx->ulCoreCtxId), ulRet);
        *pulReason = HTTP_RELCOM_TIMER_FAIL;
        return HTTP_ERR(kCoreKindHdlTimer);
    }
    // With block-wise delivery on, the application gets the header now, marked as not finished.
    // The test is for exactly 1, while HttpCoreSetDataBlockInd stores any value, so a setting of 2
    // makes no early indication here.
    if (pstCtx->bIsDataBlockInd.Get() == 1) {
        HttpCoreUsrRspInd(pstCtx, pstCb, pstRsp, 0);
        HttpApiSmReleaseRefString(&pstCb->hdlRawMsg);
        // Records that the header has gone up already; the retry clears it again because a new
        // response brings a new header.
        pstCb->bIsHeaderIndicated = 1;
    }
    return 0;
}

// The body still to be sent is dropped: the response came first.
void DropPendingSend(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb) {
    HttpApiSmReleaseRefString(&pstCb->hdlRemainBody);
    // The offset counts into the body released above, so the two are reset together; an old offset
    // must not be applied to a later body.
    pstCb->ulRemainOff = 0;
    pstCb->bIsReqMsgFinished = 1;
    // The list of cached blocks is guarded by the context's mutex, not the transaction's. If that
    // lock fails the list stays as it is, although the remaining body is gone and the request
    // already counts as finished.
    if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex) != 0) return;
    HttpFreeCacheCoreMsg(pstCtx, &pstCb->stCoreCachedSendMsgList);
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
}

// A result of 0 tells the caller that the event does not end a transaction in this state. Decode
// failure is absent from the list because HttpCore1XXWaitRspDecodeFail deals with it.
uint32_t ReasonOf1xxWaitEvent(uint32_t iEvent) {
    switch (iEvent) {
        case HTTP_CORE_EVT_INVALID_MSG: return HTTP_RELCOM_INVALID_MSG;
        case HTTP_CORE_EVT_INNER_ERR: return HTTP_RELCOM_INNER_ERR;
        case HTTP_CORE_EVT_SEND_FAIL: return HTTP_RELCOM_SEND_FAIL;
        case HTTP_CORE_EVT_NO_RES: return HTTP_RELCOM_NO_RES;
        case HTTP_CORE_EVT_DISCONNECT: return HTTP_RELCOM_LINK_FAIL;
        default: return 0;
    }
}

// Leaves the transaction and its timer untouched, so a stray event costs a log line and an error
// code. The name is passed in so that the log shows the handler and not this helper.
uint32_t InvalidEvent(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t iEvent, const char *pcFunc) {
    HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid event FUNC: %s ExtInfo: pstThisCoreCtx= %p, pstCoreCb = %p, enCoreEvent = %d",
                static_cast<void *>(pstCtx), static_cast<void *>(pstCb), static_cast<int>(iEvent));
    return HTTP_ERR(kCoreKindEvent);
}

// g_apfHttpCoreEventRecvdFsmEvent: reason and release type of an ending event in RSP_WAIT/RECVING.
typedef uint32_t (*EventRecvdFunc)(const HttpCoreCb *pstCb, uint32_t *pulReason, uint32_t *pulType);
// Fills in neither reason nor type; the error return is what stops the caller from ending the
// transaction.
uint32_t HttpCoreEventRecvdFsmEventDefault(const HttpCoreCb *, uint32_t *, uint32_t *) { return HTTP_ERR(kCoreKindEvent); }
// The caller presets the type to HTTP_REL_IND. It is raised to HTTP_REL_BOTH while the response is
// still incomplete; once the response has finished, the preset stays.
uint32_t HttpCoreEventRecvdFsmEventDecodeFail(const HttpCoreCb *pstCb, uint32_t *r, uint32_t *t) {
    *r = HTTP_RELCOM_DECODE_FAIL;
    if (pstCb->bIsRspMsgFinished == 0) *t = HTTP_REL_BOTH;
    return 0;
}
// Follows the same rule as a decode failure: bIsRspMsgFinished 0 gives HTTP_REL_BOTH, 1 keeps
// HTTP_REL_IND.
uint32_t HttpCoreEventRecvdFsmEventInvalidMsg(const HttpCoreCb *pstCb, uint32_t *r, uint32_t *t) {
    *r = HTTP_RELCOM_INVALID_MSG;
    if (pstCb->bIsRspMsgFinished == 0) *t = HTTP_REL_BOTH;
    return 0;
}
// Here and in the two functions below the preset type is kept, whether or not the response was
// complete.
uint32_t HttpCoreEventRecvdFsmEventSendFail(const HttpCoreCb *, uint32_t *r, uint32_t *) {
    *r = HTTP_RELCOM_SEND_FAIL;
    return 0;
}
uint32_t HttpCoreEventRecvdFsmEventNoResource(const HttpCoreCb *, uint32_t *r, uint32_t *) {
    *r = HTTP_RELCOM_NO_RES;
    return 0;
}
uint32_t HttpCoreEventRecvdFsmEventDisconnect(const HttpCoreCb *, uint32_t *r, uint32_t *) {
    *r = HTTP_RELCOM_LINK_FAIL;
    return 0;
}
// Indexed by the event number, so the order of the entries is the order of the events: entry 6 is
// the decode failure, 9 the send failure, 11 the disconnect. An event number added without an
// entry would leave a null pointer at the end, and the caller checks the range but not the
// pointer.
constexpr EventRecvdFunc g_apfHttpCoreEventRecvdFsmEvent[HTTP_CORE_EVT_NUM] = {
    HttpCoreEventRecvdFsmEventDefault,    HttpCoreEventRecvdFsmEventDefault,   HttpCoreEventRecvdFsmEventDefault,
    HttpCoreEventRecvdFsmEventDefault,    HttpCoreEventRecvdFsmEventDefault,   HttpCoreEventRecvdFsmEventDefault,
    HttpCoreEventRecvdFsmEventDecodeFail, HttpCoreEventRecvdFsmEventInvalidMsg, HttpCoreEventRecvdFsmEventDefault,
    HttpCoreEventRecvdFsmEventSendFail,   HttpCoreEventRecvdFsmEventNoResource, HttpCoreEventRecvdFsmEventDisconnect,
    HttpCoreEventRecvdFsmEventDefault,    HttpCoreEventRecvdFsmEventDefault,   HttpCoreEventRecvdFsmEventDefault,
    HttpCoreEventRecvdFsmEventDefault,    HttpCoreEventRecvdFsmEventDefault,   HttpCoreEventRecvdFsmEventDefault,
    HttpCoreEventRecvdFsmEventDefault,
};

// Final response in 1XX_WAIT or SENDING.
uint32_t FinalBeforeRequestDone(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp) {
    // The old wait ends before anything else, as KeepUnfinished starts a timer of its own and a
    // finished response needs none.
    HttpCoreStopTimer(pstCtx, pstCb);
    // In SENDING part of the request body may still be queued; in 1XX_WAIT just the head has gone
    // out, so there is nothing to drop.
    if (pstCb->enCoreCbState == HTTP_CORE_STATE_SENDING) DropPendingSend(pstCtx, pstCb);
    if (pstCb->bIsRspMsgFinished == 1) {
        IndicateFinished(pstCtx, pstCb, pstRsp);
        return 0;
    }
    uint32_t ulReason = HTTP_RELCOM_NONE;
    const uint32_t ulRet = KeepUnfinished(pstCtx, pstCb, pstRsp, WAIT_RSP, &ulReason, HTTP_RELCOM_INNER_ERR);
    // The request was not complete when the response came, so the release is asked for with
    // HTTP_REL_BOTH, unlike the plain indication that HttpCoreRspWaitNWRspRecvd makes.
    if (ulRet != 0) HttpCoreFreeCbSendRelcomRsp(pstCtx, pstCb, ulReason, HTTP_REL_BOTH, HTTP_INVALID_ID, HTTP_INVALID_ID);
    return ulRet;
}

}  // namespace

extern "C" {

// A prefetch returns before the callback is looked up, so it is neither indicated nor counted. The
// callback may end or change the transaction, which is why a caller that frees the block
// afterwards must have noted its identity beforehand.
void HttpCoreUsrRspInd(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRspMsg, uint32_t bIsFinished) {
    if (pstCb->bIsPreFetchReq == 1) return;
    HttpUsrRspIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_USR_RSP_IND);
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_USR_RSP_IND donnt register. FUNC: %s ");
        return;
    }
    pstCb->stAuxData.ulCoreCbId = pstCb->ulCoreCbId;
    static_cast<void>(pfn(pstCtx->ulCoreCtxId, pstCb->ulHttpUsrCtxId, pstCb->ulHttpUsrCbId, bIsFinished, pstRspMsg,
                          &pstCb->stAuxData));
    // Counts indications really made: a prefetch or an unregistered callback has left the function
    // before this point.
    HttpCoreStatInc(pstCtx, kStatUsrRspInd);
}

HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto *pstRsp = static_cast<HttpMsg *>(pvArg);
    const uint32_t ulStatus = StatusOf(pstRsp);
    const uint32_t enState = pstCoreCb->enCoreCbState;
    // Identity and state are both noted, because the application may end the transaction or move
    // the same one on to another state, and either makes the rest of this handler wrong.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCoreCb);
    // A 100 is news to the application just while it waits for permission to send the body. A 100
    // in SENDING or RSP_WAIT is swallowed, while a 103 is passed up in any of these states.
    if (!(ulStatus == 100 && enState != HTTP_CORE_STATE_1XX_WAIT))
        HttpCoreUsrRspInd(pstThisCoreCtx, pstCoreCb, pstRsp, pstCoreCb->bIsRspMsgFinished);
    if (!HttpCoreCbIsSame(pstCoreCb, &stIdent) || pstCoreCb->enCoreCbState != enState) return 0;
    uint32_t enTimer = 0, ulLen = 0, enNext = enState;
    // The awaited permission: the transaction moves to SENDING and the application now has the
    // response wait to deliver the body.
    if (enState == HTTP_CORE_STATE_1XX_WAIT && ulStatus == 100) {
        enTimer = WAIT_BODY;
        ulLen = pstThisCoreCtx->ulTimerWaitRsp.Get();
        enNext = HTTP_CORE_STATE_SENDING;
    } else if (enState != HTTP_CORE_STATE_SENDING && pstCoreCb->ul1xxRestarts < kMax1xxRestarts) {
        // Endless interim responses restart the wait only a few times, so they still time out.
        ++pstCoreCb->ul1xxRestarts;
        // The restart keeps the kind of wait: a 102 in 1XX_WAIT starts WAIT_100_RSP again with
        // ulTimerWait100, one in RSP_WAIT starts WAIT_RSP with ulTimerWaitRsp. In SENDING this
        // branch is not entered and the body timer runs on.
        enTimer = enState == HTTP_CORE_STATE_1XX_WAIT ? WAIT_100_RSP : WAIT_RSP;
        ulLen = enState == HTTP_CORE_STATE_1XX_WAIT ? pstThisCoreCtx->ulTimerWait100.Get()
                                                    : pstThisCoreCtx->ulTimerWaitRsp.Get();
    }
    // Zero stands for no restart, so the timer kinds assigned above have to be nonzero.
    if (enTimer != 0) {
        const uint32_t ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, enTimer, ulLen);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HTTP_CORE_START_TIMER return failed FUNC: %s ExtInfo: Time Name:%d, ulHttpCoreCtxId= %d ulResult = 0x%X",
                     static_cast<int>(enTimer), static_cast<int>(pstThisCoreCtx->ulCoreCtxId), ulRet);
            TellAndFree(pstThisCoreCtx, pstCoreCb, HTTP_RELCOM_TIMER_FAIL, false);
            return HTTP_ERR(kCoreKindHdlTimer);
        }
    }
    // Written after the timer has started, so the block does not enter SENDING without a time
    // limit.
    pstCoreCb->enCoreCbState = enNext;
    return 0;
}

HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitNWRspRecvd) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto *pstRsp = static_cast<HttpMsg *>(pvArg);
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    if (pstCoreCb->bIsRspMsgFinished == 1) {
        IndicateFinished(pstThisCoreCtx, pstCoreCb, pstRsp);
        return 0;
    }
    uint32_t ulReason = HTTP_RELCOM_NONE;
    const uint32_t ulRet =
        KeepUnfinished(pstThisCoreCtx, pstCoreCb, pstRsp, WAIT_BODY, &ulReason, HTTP_RELCOM_DECODE_FAIL);
    // A failure here gets the indication and the free, for prefetches too as the last argument is
    // false.
    if (ulRet != 0) TellAndFree(pstThisCoreCtx, pstCoreCb, ulReason, false);
    return ulRet;
}

HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitNWRspRecvd) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    return FinalBeforeRequestDone(pstThisCoreCtx, pstCoreCb, static_cast<HttpMsg *>(pvArg));
}

HTTP_CORE_FSM_HANDLER(HttpCoreSendingNWRspRecvd) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    // A server transaction can be in SENDING as well, and a response arriving from the network
    // makes no sense for it; it is refused before the timer or the pending body is touched.
    if (pstCoreCb->bIsServer == 1) return HTTP_ERR(kCoreKindState);
    return FinalBeforeRequestDone(pstThisCoreCtx, pstCoreCb, static_cast<HttpMsg *>(pvArg));
}

HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitRspDecodeFail) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCoreCb);
    // The connection manager is told first. The down-call gives up the mutex for its duration, so
    // its result decides whether this handler may still use the block.
    const uint32_t ulRet = HttpCoreRelcomDownCall(pstThisCoreCtx, pstCoreCb, &stIdent);
    // Without the mutex the timer is left running: it ends the transaction.
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) return ulRet;
    // The mutex is back but the block is no longer the noted transaction; whoever changed it has
    // taken over, so neither timer nor block is touched.
    if (ulRet != 0) return 0;
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    TellAndFree(pstThisCoreCtx, pstCoreCb, HTTP_RELCOM_DECODE_FAIL, true);
    return 0;
}

HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitEventRecvd) {
    HTTP_TRACE();
    // Event numbers start at 1; zero and anything from HTTP_CORE_EVT_NUM up is refused.
    if (iCoreEvent < 1 || iCoreEvent >= HTTP_CORE_EVT_NUM) return InvalidEvent(pstThisCoreCtx, pstCoreCb, iCoreEvent, __func__);
    if (pstCoreCb->bIsServer == 1) return HttpCoreServerEventHandler(pstThisCoreCtx, pstCoreCb, iCoreEvent, pvArg);
    const uint32_t ulReason = ReasonOf1xxWaitEvent(iCoreEvent);
    if (ulReason == 0) return InvalidEvent(pstThisCoreCtx, pstCoreCb, iCoreEvent, __func__);
    // The timer is stopped once the event is known to end the transaction. Stopping it earlier
    // would leave a transaction that got an invalid event waiting without limit.
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    TellAndFree(pstThisCoreCtx, pstCoreCb, ulReason, true);
    return 0;
}

HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitOrRecvingEventRecvd) {
    HTTP_TRACE();
    if (iCoreEvent < 1 || iCoreEvent >= HTTP_CORE_EVT_NUM) return InvalidEvent(pstThisCoreCtx, pstCoreCb, iCoreEvent, __func__);
    if (pstCoreCb->bIsServer == 1) return HttpCoreServerEventHandler(pstThisCoreCtx, pstCoreCb, iCoreEvent, pvArg);
    // HTTP_REL_IND is the preset that the table functions may raise, so it must be set before the
    // call.
    uint32_t ulReason = HTTP_RELCOM_NONE, ulType = HTTP_REL_IND;
    // Among the table's functions the default one alone returns an error, hence its name in the
    // log.
    if (g_apfHttpCoreEventRecvdFsmEvent[iCoreEvent](pstCoreCb, &ulReason, &ulType) != 0)
        return InvalidEvent(pstThisCoreCtx, pstCoreCb, iCoreEvent, "HttpCoreEventRecvdFsmEventDefault");
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, ulReason, ulType, HTTP_INVALID_ID, HTTP_INVALID_ID);
    return 0;
}

HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitOrRecvingReqRetry) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    // A retry may come from RECVING, where part of a response has arrived; the transaction goes
    // back to waiting for a first response.
    pstCoreCb->enCoreCbState = HTTP_CORE_STATE_RSP_WAIT;
    uint32_t ulReason = HTTP_RELCOM_NONE;
    HttpCoreCmMsg stBlk{};
    HttpMsg *pstReq = pstCoreCb->pstReqMsg;
    uint32_t ulRet = 0;
    if (pstReq == nullptr) {
        HTTP_LOG(2, "[HTTP] pstReqMsg is null FUNC: %s, pstReqMsg=%p, ", static_cast<void *>(pstReq));
        ulReason = HTTP_RELCOM_NO_SEND;
        ulRet = HTTP_ERR(kCoreKindInvalidParam);
    } else {
        // The whole original body goes again, not only the piece the first send cut.
        if (pstCoreCb->hdlWholeBody != nullptr && pstReq->hdlBody != pstCoreCb->hdlWholeBody) {
            // The reference held by the request is released before the copy overwrites it. The
            // handle comparison above skips both steps when the request already carries the whole
            // body.
            HttpApiSmReleaseRefString(&pstReq->hdlBody);
            static_cast<void>(HttpApiSmCopyRefString(pstCoreCb->hdlWholeBody, &pstReq->hdlBody));
        }
        // The rest left over from the first send is dropped, because this block takes the body in
        // full and sending the rest too would repeat it.
        HttpApiSmReleaseRefString(&pstCoreCb->hdlRemainBody);
        pstCoreCb->ulRemainOff = 0;
        HttpEncodeAuxData stEnc{};
        ulRet = HttpEncodeMsg(pstReq->pstMemCp, pstThisCoreCtx->pCodecContextData, pstReq, 0, HTTP_INVALID_ID, &stEnc,
                              &stBlk.pstMsg);
        if (ulRet != 0) ulReason = HTTP_RELCOM_ENCODE_FAIL;
    }
    if (ulRet == 0) {
        stBlk.stMethod = pstCoreCb->stMethod;
        // One block is both first and last: it holds the head and the complete body, so no further
        // block is to follow.
        stBlk.enMsgType = HTTP_MSG_TYPE_REQ_FIRST;
        stBlk.bIsLastBlk = 1;
        ulRet = HttpCoreCopyLocRemEndPointAddr(pstThisCoreCtx, pstCoreCb, &stBlk, &ulReason);
        // On a lock failure the block is left alone, reason included, and just the local encoded
        // message is released.
        if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) {
            HttpApiSmReleaseRefString(&stBlk.pstMsg);
            return ulRet;
        }
    }
    if (ulRet == 0) {
        // ulNextTimeStamp is shared by the transactions of the context, so reading and advancing
        // it needs the context's mutex.
        if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstThisCoreCtx->hCtxMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu",
                     static_cast<unsigned long>(pstThisCoreCtx->ulCoreCtxId));
            HttpApiSmReleaseRefString(&stBlk.pstMsg);
            return HTTP_ERR(kCoreKindLock);
        }
        // The time stamp is part of the noted identity and goes down with a release, so a new one
        // sets this attempt apart from the failed one.
        pstCoreCb->ulTimeStamp = pstThisCoreCtx->ulNextTimeStamp++;
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstThisCoreCtx->hCtxMutex);
        // Forgets the old link. Until a new one is known, HttpCoreRelcomDownCall finds
        // HTTP_INVALID_ID and makes no call, so a cancel cannot release the link of the first
        // attempt.
        pstCoreCb->ulHttpCmCtxId = HTTP_INVALID_ID;
        pstCoreCb->ulHttpCmCbId = HTTP_INVALID_ID;
        // From here to the timer, what the first response left behind is cleared; otherwise its
        // finished flag, chunk state or body would be taken for part of the new response.
        pstCoreCb->bIsRspMsgFinished = 0;
        pstCoreCb->bIsHeaderIndicated = 0;
        HttpCoreNoteReqDate(pstCoreCb);
        pstCoreCb->bIsChunkInd = 0;
        pstCoreCb->bIsLastChunk = 0;
        pstCoreCb->bIsChunkReq = 0;
        pstCoreCb->ulBodyCap = 0;
        HttpCoreDropMsg(&pstCoreCb->pstRspMsg);
        HttpApiSmReleaseRefString(&pstCoreCb->hdlRawMsg);
        HttpApiSmReleaseRefString(&pstCoreCb->stBodyDataInd.hdlBody);
        // The timer runs before the send, so an event raised during the send meets a transaction
        // that is already waiting.
        ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, WAIT_RSP, pstThisCoreCtx->ulTimerWaitRsp.Get());
        if (ulRet != 0) {
            ulReason = HTTP_RELCOM_TIMER_FAIL;
            ulRet = HTTP_ERR(kCoreKindTimerStart);
        } else {
            ulRet = HttpCoreSendCommMsg(pstThisCoreCtx, pstCoreCb, pstCoreCb->bIsPerstLink, &stBlk, pstReq, &ulReason);
            // Either the transaction ended or changed during the send, or its mutex is not held.
            // In both cases this handler may release its own message and nothing of the block.
            if (HttpCoreSendLeftTxn(ulRet) || HTTP_ERR_KIND(ulRet) == kCoreKindLock) {
                HttpApiSmReleaseRefString(&stBlk.pstMsg);
                return HttpCoreSendLeftTxn(ulRet) ? 0 : ulRet;
            }
        }
    }
    HttpApiSmReleaseRefString(&stBlk.pstMsg);
    // A failed retry of a prefetch is freed in silence.
    if (ulRet != 0) TellAndFree(pstThisCoreCtx, pstCoreCb, ulReason, true);
    return ulRet;
}

uint32_t HttpCoreClientTimeout(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t iCoreEvent) {
    HTTP_TRACE();
    uint32_t ulReason = 0;
    switch (pstCb->enCoreCbState) {
        case HTTP_CORE_STATE_1XX_WAIT:
        case HTTP_CORE_STATE_RSP_WAIT: ulReason = HTTP_RELCOM_TIMEOUT; break;
        case HTTP_CORE_STATE_SENDING: ulReason = HTTP_RELCOM_BODY_TIMEOUT; break;
        case HTTP_CORE_STATE_RECVING:
            ulReason = HTTP_RELCOM_TIMEOUT;
            if (pstCb->bIsRspMsgFinished == 0) HTTP_LOG(2, "[HTTP] Response message is not complete. FUNC: %s ");
            break;
        // In other states the time-out has nothing to end, and the block stays as it is.
        default: return 0;
    }
    // HTTP_CORE_EVT_TIMEOUT asks for HTTP_REL_BOTH; another event led here ends the transaction
    // with HTTP_REL_IND.
    const uint32_t ulType = iCoreEvent == HTTP_CORE_EVT_TIMEOUT ? HTTP_REL_BOTH : HTTP_REL_IND;
    HttpCoreFreeCbSendRelcomRsp(pstCtx, pstCb, ulReason, ulType, HTTP_INVALID_ID, HTTP_INVALID_ID);
    return 0;
}

}  // extern "C"
