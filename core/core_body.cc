// Body data handlers: application blocks sent or parked, and received blocks indicated.
#include "enc_chunk.h"
#include "core_internal.h"
#include "diag.h"

// Moves body blocks through a transaction in both directions, as two state-machine handlers that
// share the control block's state, timer and finished flags. An outgoing block is checked against
// the announced length, chunked or referenced, then either parked (no link yet) or sent down. A
// received block is indicated to the application, parked until the application's ids are known, or
// left to be combined with later ones. Sending and indicating can end the transaction underneath
// the handler, so what may still be touched afterwards depends on the result or on an identity
// noted beforehand.
HTTP_SOURCE_FILE(17, HTTP_LOGMOD_CORE)

namespace {

// Limit for one transaction's receive list: with 16 blocks parked, the 17th ends the transaction
// instead of being stored.
constexpr uint32_t kMaxParkedRecv = 16;

// The flag for the outgoing direction: a server sends the response, a client the request. The send
// handler takes it as "this is the last block", so it must be set before the last block's event is
// run.
uint32_t Finished(const HttpCoreCb *pstCb) {
    return pstCb->bIsServer == 1 ? pstCb->bIsRspMsgFinished : pstCb->bIsReqMsgFinished;
}

// The application's block as it goes down: one chunk, or the bytes by reference.
uint32_t HttpCheckChunkReq(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpRefStrHdl hdlData, uint32_t bLast,
                           HttpRefStrHdl *phdlOut, uint32_t *pulReason) {
    // On success the caller owns the handle put in *phdlOut and must release it. *pulReason is
    // written on failure alone, so the caller's initial value stands otherwise.
    if (pstCb->bIsChunkReq == 1) {
        HttpEncodeAuxData stEnc{};
        const uint32_t ulRet = HttpEncodeChunkedBody(&g_httpSmpSspInfo.stSysMemCp, pstCtx->pCodecContextData, hdlData,
                                                     bLast, &stEnc, phdlOut);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpEncodeChunkedBody return failed FUNC: %s, ExtInfo: ulResult = 0x%X", ulRet);
            *pulReason = HTTP_RELCOM_ENCODE_FAIL;
        }
        return ulRet;
    }
    const uint32_t ulRet = HttpApiDsmCopyBodyRef(hdlData, phdlOut);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpApiDsmCopyBodyRef return failed FUNC: %s, ExtInfo: ulResult = 0x%X", ulRet);
        *pulReason = HTTP_RELCOM_NO_RES;
    }
    return ulRet;
}

// A missing callback drops the indication with a log entry and no count. The callback's own result
// is ignored, so an application cannot refuse a block this way.
void DataInd(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t bLast) {
    HttpUsrDataIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_USR_DATA_IND);
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_USR_DATA_IND donnt register. FUNC: %s ");
        return;
    }
    static_cast<void>(pfn(pstCtx->ulCoreCtxId, pstCb->ulCoreCbId, pstCb->ulHttpUsrCtxId, pstCb->ulHttpUsrCbId, bLast,
                          &pstCb->stBodyDataInd, &pstCb->stAuxData));
    HttpCoreStatInc(pstCtx, kStatUsrDataInd);
}

}  // namespace

extern "C" {

// Caller holds the block's mutex; the block is the application's ref string.
HTTP_CORE_FSM_HANDLER(HttpCoreSendingOr1XXWaitAppDataSend) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto hdlData = static_cast<HttpRefStrHdl>(pvArg);
    // Refused before anything is changed, so the transaction carries on as it was.
    if (pstCoreCb->bIsServer == 1 && pstCoreCb->enCoreCbState == HTTP_CORE_STATE_1XX_WAIT) {
        HTTP_LOG(2, "[HTTP] 1XX_WAIT state DATA_SEND event invalid for server side.FUNC: %s, ExtInfo: ulResult = 0x%X",
                 HTTP_ERR(kCoreKindEvent));
        return HTTP_ERR(kCoreKindEvent);
    }
    const uint32_t bLast = Finished(pstCoreCb);
    const uint32_t ulLen = HttpApiSmGetLenFromRefString(hdlData);
    // A plain body is held to the length it announced: no more, and not less at its end.
    if (pstCoreCb->bIsChunkReq == 0 && pstCoreCb->ulAnnouncedLen != HTTP_INVALID_ID) {
        // Summed in 64 bits so that a huge block cannot wrap round and pass the check. With 100
        // announced and 60 given, a block of 50 makes 110 and is refused with the transaction left
        // alive; a last block of 30 makes 90, and the transaction is ended because the promised
        // length can no longer be reached.
        const uint64_t ullGiven = static_cast<uint64_t>(pstCoreCb->ulGivenLen) + ulLen;
        if (ullGiven > pstCoreCb->ulAnnouncedLen) return HTTP_ERR(kCoreKindInvalidParam);
        if (bLast == 1 && ullGiven < pstCoreCb->ulAnnouncedLen) {
            HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
            HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, HTTP_RELCOM_INVALID_MSG, HTTP_REL_BOTH,
                                        HTTP_INVALID_ID, HTTP_INVALID_ID);
            return HTTP_ERR(kCoreKindInvalidParam);
        }
        // The narrowing loses nothing, since the sum is at most the announced length here.
        pstCoreCb->ulGivenLen = static_cast<uint32_t>(ullGiven);
    }
    uint32_t ulReason = HTTP_RELCOM_NONE;
    HttpRefStrHdl hdlOut = nullptr;
    uint32_t ulRet = HttpCheckChunkReq(pstThisCoreCtx, pstCoreCb, hdlData, bLast, &hdlOut, &ulReason);
    const bool bLinked = pstCoreCb->ulHttpCmCtxId != HTTP_INVALID_ID;
    uint32_t enNext = bLast == 1 ? HTTP_CORE_STATE_RSP_WAIT : HTTP_CORE_STATE_SENDING;
    uint32_t enTimer = bLast == 1 ? WAIT_RSP : WAIT_BODY;
    // The one case in which nothing follows: the server's last block on a live link. State and
    // timer are then left alone and the control block is freed once the send succeeds.
    const bool bServerEnds = bLinked && bLast == 1 && pstCoreCb->bIsServer == 1;
    // Without a link the block is parked on the sending side (the 1; the receive handler passes
    // 0). This function's own reference is given up whether or not the parking worked.
    if (ulRet == 0 && !bLinked) {
        ulRet = HttpCoreSaveCachedMsg(pstThisCoreCtx, pstCoreCb, hdlOut, 1, &ulReason);
        HttpApiSmReleaseRefString(&hdlOut);
    }
    if (ulRet == 0 && !bServerEnds) {
        // The state and timer of what follows are set before the block goes down.
        ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, enTimer, pstThisCoreCtx->ulTimerWaitRsp.Get());
        if (ulRet != 0) {
            HTTP_LOG(1,
                     "[HTTP] Call core start timer failed. FUNC: %s, ExtInfo: hdlCoreCachedMsgList=%p, "
                     "ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulResult=0x%X",
                     static_cast<void *>(pstThisCoreCtx->hdlCoreCachedMsgList),
                     static_cast<unsigned long>(pstThisCoreCtx->ulCoreCtxId),
                     static_cast<unsigned long>(pstCoreCb->ulCoreCbId), ulRet);
            HttpApiSmReleaseRefString(&hdlOut);
            HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, HTTP_RELCOM_TIMER_FAIL, HTTP_REL_BOTH,
                                        HTTP_INVALID_ID, HTTP_INVALID_ID);
            return HTTP_ERR(225);
        }
        // Sending may finish the transaction or let other events in, so the new state has to be in
        // place by then.
        pstCoreCb->enCoreCbState = enNext;
    }
    if (ulRet == 0 && bLinked) {
        HttpCoreCmMsg stBlk{};
        stBlk.stMethod.enMethodType = HTTP_INVALID_ID;
        stBlk.enMsgType = pstCoreCb->bIsServer == 1 ? HTTP_MSG_TYPE_RSP_CONT : HTTP_MSG_TYPE_REQ_CONT;
        stBlk.bIsLastBlk = bLast;
        stBlk.pstMsg = hdlOut;
        // The handle now belongs to stBlk and is released through it after the send, whatever the
        // result; clearing hdlOut keeps it from having two owners.
        hdlOut = nullptr;
        ulRet = HttpCoreSendCommMsg(pstThisCoreCtx, pstCoreCb, 1, &stBlk, nullptr, &ulReason);
        HttpApiSmReleaseRefString(&stBlk.pstMsg);
        // Returns before any further use of the control block, which must not be touched once the
        // send has left the transaction.
        if (HttpCoreSendLeftTxn(ulRet)) return 0;
        // A lock failure skips the free below, which relies on the block's mutex being held.
        if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) return ulRet;
        if (ulRet == 0 && bServerEnds) HttpCoreFreeCb(pstThisCoreCtx, pstCoreCb->ulCoreCbId, pstCoreCb);
    }
    // Reached by failures of encoding, parking and sending alike; ulReason carries what the
    // failing step noted.
    if (ulRet != 0)
        HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, ulReason, HTTP_REL_BOTH, HTTP_INVALID_ID,
                                    HTTP_INVALID_ID);
    return ulRet;
}

// Caller holds the block's mutex; receipt stored the block and set the finished flags.
HTTP_CORE_FSM_HANDLER(HttpCoreRecvingOr1xxWaitDataRecv) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    auto *pstMsg = static_cast<HttpMsg *>(pvArg);
    const bool bServer = pstCoreCb->bIsServer == 1;
    if (!bServer && pstCoreCb->bIsRspMsgFinished == 1) {
        // The callback may end this transaction and the slot may be taken again meanwhile. The
        // identity noted here lets the free at the end act on this transaction alone.
        const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCoreCb);
        pstCoreCb->enCoreCbState = HTTP_CORE_STATE_FREE;
        // With the headers already indicated, just the closing body block is due; otherwise the
        // whole response goes up in one call, marked finished.
        if (pstCoreCb->bIsHeaderIndicated == 1) {
            DataInd(pstThisCoreCtx, pstCoreCb, 1);
        } else {
            // The end of a received response is told to prefetches too.
            HttpUsrRspIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_USR_RSP_IND);
            if (pfn != nullptr) {
                pstCoreCb->stAuxData.ulCoreCbId = pstCoreCb->ulCoreCbId;
                static_cast<void>(pfn(pstThisCoreCtx->ulCoreCtxId, pstCoreCb->ulHttpUsrCtxId, pstCoreCb->ulHttpUsrCbId, 1,
                                      pstMsg, &pstCoreCb->stAuxData));
                HttpCoreStatInc(pstThisCoreCtx, kStatUsrRspInd);
            }
            HttpApiSmReleaseRefString(&pstCoreCb->hdlRawMsg);
        }
        HttpCoreFreeCbIfSame(pstThisCoreCtx, pstCoreCb, &stIdent);
        return 0;
    }
    // Can be true for a server alone, as a finished client response has returned above. A client
    // therefore stays in RECVING with the body timer.
    const bool bDone = bServer && pstCoreCb->bIsReqMsgFinished == 1;
    const uint32_t enTimer = bDone ? WAIT_RSP : WAIT_BODY;
    const uint32_t ulRet = HttpCoreStartTimer(pstThisCoreCtx, pstCoreCb, enTimer, pstThisCoreCtx->ulTimerWaitRsp.Get());
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HTTP_CORE_START_TIMER return failed. FUNC: %s ExtInfo: Time Name: %d ulHttpCoreCtxId= %lu,ulResult = 0X%X",
                 static_cast<int>(enTimer), static_cast<unsigned long>(pstThisCoreCtx->ulCoreCtxId), ulRet);
        HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, HTTP_RELCOM_TIMER_FAIL, HTTP_REL_BOTH, 500,
                                    pstCoreCb->bIsPerstLink);
        return HTTP_ERR(kCoreKindHdlTimer);
    }
    pstCoreCb->enCoreCbState = bDone ? HTTP_CORE_STATE_RSP_WAIT : HTTP_CORE_STATE_RECVING;
    // A finished request passes this test even when single blocks are not indicated, because the
    // combined body is then complete.
    if (!bDone && pstThisCoreCtx->bIsDataBlockInd.Get() != 1) return 0;  // the body is being combined
    if (pstCoreCb->bIsHeaderIndicated == 1) {
        // The headers are up but the application has not yet given both of its ids, so there is
        // nobody to address the block to.
        if (pstCoreCb->ulHttpUsrCtxId == HTTP_INVALID_ID || pstCoreCb->ulHttpUsrCbId == HTTP_INVALID_ID) {
            // One slow application does not take the context's pool.
            if (pstCoreCb->stCoreCachedRecvMsgList.ulCount >= kMaxParkedRecv) {
                HTTP_LOG(2, "[HTTP] Too many parked blocks. FUNC: %s ExtInfo: ulHttpCoreCbId=%lu",
                         static_cast<unsigned long>(pstCoreCb->ulCoreCbId));
                HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
                // The last argument is 0 here, where the other failures below and above hand on
                // bIsPerstLink.
                HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, HTTP_RELCOM_NO_RES, HTTP_REL_BOTH, 500, 0);
                return HTTP_ERR(kCoreKindNoParkElem);
            }
            uint32_t ulReason = HTTP_RELCOM_NONE;
            const uint32_t ulPark =
                HttpCoreSaveCachedMsg(pstThisCoreCtx, pstCoreCb, pstCoreCb->stBodyDataInd.hdlBody, 0, &ulReason);
            if (ulPark != 0) {
                HTTP_LOG(2,
                         "[HTTP] Call HttpCoreSaveCachedMsg Failed. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, "
                         "ulHttpCoreCbId=%lu, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, iRelcomReason=%d, ulRet=0x%X",
                         static_cast<unsigned long>(pstThisCoreCtx->ulCoreCtxId),
                         static_cast<unsigned long>(pstCoreCb->ulCoreCbId),
                         static_cast<unsigned long>(pstCoreCb->ulHttpCmCtxId),
                         static_cast<unsigned long>(pstCoreCb->ulHttpCmCbId), static_cast<int>(ulReason), ulPark);
                HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, ulReason, HTTP_REL_BOTH, 500,
                                            pstCoreCb->bIsPerstLink);
                return ulPark;
            }
            return 0;
        }
        DataInd(pstThisCoreCtx, pstCoreCb, bDone ? 1 : 0);
        return 0;
    }
    // A server request whose headers were held back is indicated once, complete. An unfinished
    // message in the same position waits for its next block.
    if (bServer && bDone) static_cast<void>(HttpCoreServerReqInd(pstThisCoreCtx, pstCoreCb, 1, pstMsg));
    return 0;
}

}  // extern "C"
