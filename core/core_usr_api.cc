// The user interface of the core: entries that take a core context id from the application.
#include "core_internal.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"

// Serves the application's calls on a core context: reading and setting configuration, answering a
// request, sending body blocks, acknowledging, cancelling, and looking up a transaction's cm ids.
// A call that acts on a transaction runs between the context hooks, locks the transaction's block,
// checks that it is in use and belongs to the caller, and then feeds an event to the state machine
// or, for an acknowledgement, delivers parked blocks. The block's finished flags and application
// ids are changed here under its mutex. A state machine event or a data indication can end the
// transaction, so code that runs after one must not assume that the block is still the same.
HTTP_SOURCE_FILE(5, HTTP_LOGMOD_CORE)

namespace {

// True (and logged) when the context id is out of range.
bool CtxIdOutOfRange(uint32_t ulCtxId, const char *pcFunc) {
    // A missing context array counts as out of range too, so the log can show an id that is below
    // the maximum.
    if (ulCtxId < g_httpStackCoreInfo.HTTP_CORE_MAX_CTX && g_httpStackCoreInfo.pstCoreCtx != nullptr) return false;
    HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, HTTP_CORE_MAX_CTX=%lu",
                static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX));
    return true;
}

// Refuses an id out of range (no hook called), else runs the body between the context hooks.
template <typename F>
uint32_t InContext(uint32_t ulCtxId, const char *pcFunc, F &&body) {
    if (CtxIdOutOfRange(ulCtxId, pcFunc)) return HTTP_ERR(kCoreKindCtx);
    HttpCoreCtxEnter(ulCtxId);
    // The body is a callable, so a return inside it ends just the body and the leave hook still
    // runs. A return placed directly in this function after the enter hook would break that
    // pairing.
    const uint32_t ulRet = body();
    HttpCoreCtxLeave(ulCtxId);
    return ulRet;
}

}  // namespace

extern "C" {

uint32_t HttpApiCoreConfigParamSet(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    return InContext(ulHttpCoreCtxId, __func__, [&] {
        return HttpApiCoreConfigParamSetInner(ulHttpCoreCtxId, ulHttpCoreCfgId, pvConfigItem);
    });
}

uint32_t HttpApiCoreConfigParamGet(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    return InContext(ulHttpCoreCtxId, __func__, [&] {
        return HttpApiCoreConfigParamGetInner(ulHttpCoreCtxId, ulHttpCoreCfgId, pvConfigItem);
    });
}

// ---- Body blocks and cancel ----

namespace {

// The transaction of a user call, locked: 0, or the refusal with nothing held.
uint32_t LockUsrCb(HttpCoreCtx *pstCtx, uint32_t ulCbId, HttpCoreCb **ppstCb, const char *pcFunc) {
    HttpCoreCb *pstCb = HttpCoreCbOf(pstCtx, ulCbId);
    if (pstCb == nullptr) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid Core Cb Id, FUNC: %s ExtInfo: ulCoreCbId = %d, Core Ctx max cb num = %d.",
                    static_cast<int>(ulCbId), static_cast<int>(pstCtx->ulMaxCoreCbNum));
        // An unknown block id and a failed lock give different error kinds, and ppstCb is left
        // untouched in both cases. Callers must not unlock after a refusal.
        return HTTP_ERR(kCoreKindCb);
    }
    const uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulRet != 0) {
        HTTP_LOG_AS(1, pcFunc, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu",
                    static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kCoreKindLock);
    }
    *ppstCb = pstCb;
    return 0;
}

// Both ids must equal the stored ones. The core block id alone does not show that the caller means
// this transaction, so a call with a valid block id but another owner's ids is refused.
bool IdsMatch(const HttpCoreCb *pstCb, uint32_t ulUsrCtxId, uint32_t ulUsrCbId, const char *pcFunc) {
    if (pstCb->ulHttpUsrCtxId == ulUsrCtxId && pstCb->ulHttpUsrCbId == ulUsrCbId) return true;
    HTTP_LOG_AS(2, pcFunc,
                "[HTTP] User ID mismatch. FUNC: %s. ExtInfo: ulHttpUsrCtxId[CB]=%lu, ulHttpUsrCbId[CB]=%lu, "
                "ulHttpUsrCtxId=%lu, ulHttpUsrCbId=%lu.",
                static_cast<unsigned long>(pstCb->ulHttpUsrCtxId), static_cast<unsigned long>(pstCb->ulHttpUsrCbId),
                static_cast<unsigned long>(ulUsrCtxId), static_cast<unsigned long>(ulUsrCbId));
    return false;
}

// Sends one body block: response body on a server transaction, request body on a client one. The
// finished flag is set from bIsLast before the event is fed, so the state machine already sees
// whether more blocks follow. It is taken back if the block is refused.
uint32_t UsrDataReqInner(uint32_t ulUsrCtxId, uint32_t ulUsrCbId, uint32_t ulCtxId, uint32_t ulCbId, uint32_t bIsLast,
                         const HttpCoreBodyData *pstBody, const HttpCoreAuxData *pstAux) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    const uint32_t ulLen = pstBody != nullptr ? HttpApiSmGetLenFromRefString(pstBody->hdlBody) : 0;
    // A block without bytes is accepted just as the end marker. With hdlBody null and bIsLast 1
    // the call passes and closes the message; with hdlBody null and bIsLast 0 it is refused. A
    // body handle that is present but has length 0 is refused whatever bIsLast says.
    if (pstBody == nullptr || (pstBody->hdlBody == nullptr && bIsLast != 1) || (pstBody->hdlBody != nullptr && ulLen == 0)) {
        HTTP_LOG(2, "[HTTP] Invalid parameter pstBodyData is null, FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulCoreCbId = %lu. pstBodyData = %p",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId), static_cast<const void *>(pstBody));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    if (pstCtx->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: (*ppstCoreCtx)->bIsUsed = %d, ulCoreCtxId = %lu",
                 static_cast<int>(pstCtx->bIsUsed), static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(kCoreKindCtx);
    }
    // Counted before the block is looked up, so requests refused for their block id, state or user
    // ids are included.
    HttpCoreStatInc(pstCtx, kStatUsrDataReq);
    HttpCoreCb *pstCb = nullptr;
    uint32_t ulRet = LockUsrCb(pstCtx, ulCbId, &pstCb, __func__);
    if (ulRet != 0) return ulRet;
    // A request already complete (its response may have come first) takes no more body.
    const bool bDone = pstCb->bIsServer == 1 ? pstCb->bIsRspMsgFinished == 1 : pstCb->bIsReqMsgFinished == 1;
    // A block that is no longer in use and a message that is already finished are refused in the
    // same way, so nothing can be added after the last block.
    if (pstCb->bIsUsed != 1 || bDone) {
        HTTP_NOTICE("[HTTP] Invalid Core CB FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d, ulCoreCbId = %lu",
                    static_cast<int>(pstCb->bIsUsed), static_cast<unsigned long>(ulCbId));
        ulRet = HTTP_ERR(kCoreKindCb);
    } else if (!IdsMatch(pstCb, ulUsrCtxId, ulUsrCbId, __func__)) {
        ulRet = HTTP_ERR(kCoreKindInvalidParam);
    } else {
        if (pstCb->bIsServer == 1)
            pstCb->bIsRspMsgFinished = bIsLast != 0 ? 1 : 0;
        else
            pstCb->bIsReqMsgFinished = bIsLast != 0 ? 1 : 0;
        // Taken after the checks, so a refused call leaves the stored auxiliary data alone.
        HttpCoreTakeAuxData(pstCb, pstAux);
        // The role is copied now because the event may free the block, after which its own field
        // could no longer be relied on to pick the flag to restore.
        const bool bServer = pstCb->bIsServer == 1;
        ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_DATA_SEND, pstBody->hdlBody);
        // A refused block leaves the transaction as it was.
        if (ulRet != 0 && pstCb->bIsUsed == 1 && HTTP_ERR_KIND(ulRet) != kCoreKindLock) {
            // The checks above let through just a message that was not finished, so 0 is the
            // flag's former state. A block no longer in use is not touched, and neither is one
            // whose event failed with the lock kind.
            if (bServer)
                pstCb->bIsRspMsgFinished = 0;
            else
                pstCb->bIsReqMsgFinished = 0;
        }
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X, pstCoreCtx = %p",
                                 ulRet, static_cast<void *>(pstCtx));
    }
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

// Cancels a client transaction by feeding the cancel event. The block is looked up and locked here
// and not through LockUsrCb, because the error kinds differ: an unknown block id gives the context
// kind here, but the block kind there.
uint32_t UsrCancelReqInner(uint32_t ulUsrCtxId, uint32_t ulUsrCbId, uint32_t ulCtxId, uint32_t ulCbId,
                           const HttpCoreAuxData *pstAux) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    // Tested before the lookup so that the "no transaction" id, which a request call leaves in its
    // output when it fails, gives the invalid parameter kind.
    if (ulCbId == HTTP_INVALID_ID) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulHttpCtxId = %d, pulHttpCBId = %p",
                 static_cast<int>(ulCtxId), static_cast<void *>(nullptr));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    HttpCoreCb *pstCb = HttpCoreCbOf(pstCtx, ulCbId);
    if (pstCb == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d, MAX_CB_NUMBER = %d, ulHttpCbId = %d",
                 static_cast<int>(pstCtx->bIsUsed), static_cast<int>(pstCtx->ulMaxCoreCbNum), static_cast<int>(ulCbId));
        return HTTP_ERR(kCoreKindCtx);
    }
    uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s. ExtInfo: Core CtxId=%lu, Core CbId=%lu, ulResult = %lu",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId), static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kCoreKindLock);
    }
    // A cancel can cross with the natural end of the transaction. Such a late call succeeds
    // without an event, and the user ids are not compared because there is no live owner to
    // compare with.
    if (pstCb->bIsUsed != 1) {
        ulRet = 0;  // already ended
    } else if (pstCb->bIsServer == 1) {
        HTTP_LOG(2, "[HTTP] Only client side can Cancel Req FUNC: %s");
        ulRet = HTTP_ERR(kCoreKindSvrCancel);
    } else if (!IdsMatch(pstCb, ulUsrCtxId, ulUsrCbId, __func__)) {
        ulRet = HTTP_ERR(kCoreKindInvalidParam);
    } else {
        HttpCoreTakeAuxData(pstCb, pstAux);
        // No message goes with the event; what the application passed has already been taken from
        // the auxiliary data.
        ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_APP_REQ_CANCEL, nullptr);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
    }
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

// A response passes the response check and carries a status the wire can hold.
bool RspAcceptable(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp) {
    // A request is turned away before its start line is read as a status line.
    if (pstRsp->bRequest == 1) return false;
    const uint32_t s = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode;
    // Both limits are accepted: 100 and 599 pass, 99 and 600 do not.
    if (s < 100 || s > 599) return false;
    // The check reports through this variable, so it starts as valid and just a value of 1 refuses
    // the response.
    uint32_t bInvalid = 0;
    HttpCoreRspMsgCheck(pstCb, pstCtx->bIsSupportCache.Get(), pstRsp, &bInvalid);
    return bInvalid != 1;
}

// Application ids are taken while the transaction has none, else compared.
bool TakeOrMatchIds(HttpCoreCb *pstCb, uint32_t ulUsrCtxId, uint32_t ulUsrCbId, const char *pcFunc) {
    // Both stored ids must still be unset for the new pair to be taken. From then on each response
    // or acknowledgement has to repeat the same pair. Body blocks and cancels go straight to
    // IdsMatch and so never set the ids.
    if (pstCb->ulHttpUsrCtxId == HTTP_INVALID_ID && pstCb->ulHttpUsrCbId == HTTP_INVALID_ID) {
        pstCb->ulHttpUsrCtxId = ulUsrCtxId;
        pstCb->ulHttpUsrCbId = ulUsrCbId;
        return true;
    }
    return IdsMatch(pstCb, ulUsrCtxId, ulUsrCbId, pcFunc);
}

// HTTP allows no body in the answer to HEAD or in a 204 or 304 response. Interim 1xx responses
// have none either, but the caller tests for those itself because they do not end the exchange.
bool IsBodilessRsp(const HttpCoreCb *pstCb, const HttpMsg *pstRsp) {
    const uint32_t s = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode;
    return pstCb->stMethod.enMethodType == HTTP_METHOD_HEAD || s == 204 || s == 304;
}

// Sends a response on a server transaction. The status splits the work: a 1xx goes to the state
// machine directly, while a final response first settles the finished flag, the link's persistence
// and the first body block. Both take the auxiliary data just before the event.
uint32_t UsrRspInner(uint32_t ulUsrCtxId, uint32_t ulUsrCbId, uint32_t ulCtxId, uint32_t ulCbId, uint32_t bIsFinished,
                     HttpMsg *pstRsp, const HttpCoreAuxData *pstAux) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    if (pstRsp == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulCoreCtxId = %lu,ulCoreCbId = %lu.",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    if (pstCtx->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: pstCoreCtx->bIsUsed = %d,  ulCoreCtxId = %lu",
                 static_cast<int>(pstCtx->bIsUsed), static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(kCoreKindCtx);
    }
    // Counted once the message and the context are accepted, before the block's state is known.
    HttpCoreStatInc(pstCtx, kStatUsrRsp);
    HttpCoreCb *pstCb = nullptr;
    uint32_t ulRet = LockUsrCb(pstCtx, ulCbId, &pstCb, __func__);
    if (ulRet != 0) return ulRet;
    const uint32_t s = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode;
    const bool b1xx = s >= 100 && s <= 199;
    // The body of a bodiless response is dropped before the check would refuse it.
    if (pstCb->bIsUsed == 1 && pstCb->bIsServer == 1 && (b1xx || IsBodilessRsp(pstCb, pstRsp)))
        HttpApiReleaseBodyRef(&pstRsp->hdlBody);
    // The order of these tests decides which error the caller gets: an ended transaction is
    // reported before a wrong role, that before a bad message, and mismatched ids last. The ids
    // come last for another reason too: TakeOrMatchIds may store them, which must not happen for a
    // response that is refused.
    if (pstCb->bIsUsed != 1) {
        HTTP_NOTICE("[HTTP] Invalid Core CB FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d,  ulCoreCbId = %lu",
                    static_cast<int>(pstCb->bIsUsed), static_cast<unsigned long>(ulCbId));
        ulRet = HTTP_ERR(kCoreKindCb);
    } else if (pstCb->bIsServer != 1) {
        HTTP_LOG(2, "[HTTP] Only server side can send a response FUNC: %s");
        ulRet = HTTP_ERR(kCoreKindSvrCancel);
    } else if (!RspAcceptable(pstCtx, pstCb, pstRsp)) {
        HTTP_LOG(2, "[HTTP] Invalid Http msg, FUNC: %s ExtInfo: ulCoreCtxId = %d, ulCoreCbId = %d, pstRspMsg = %p,iErrCode=%d",
                 static_cast<int>(ulCtxId), static_cast<int>(ulCbId), static_cast<void *>(pstRsp),
                 static_cast<int>(kCoreKindInvalidMsg));
        ulRet = HTTP_ERR(kCoreKindInvalidMsg);
    } else if (!TakeOrMatchIds(pstCb, ulUsrCtxId, ulUsrCbId, __func__)) {
        ulRet = HTTP_ERR(kCoreKindInvalidParam);
    } else {
        // An interim response leaves all of this alone, because the final response is still to
        // come. Setting the finished flag here would make later body blocks fail.
        if (!b1xx) {
            // A bodiless response is whole as it stands: no body and no further blocks.
            const bool bBodiless = IsBodilessRsp(pstCb, pstRsp);
            // The two flags are always opposites. A 200 with bIsFinished 0 gives finished 0 and
            // divide 1, so body blocks may follow through HttpApiUsrDataReq. A 204 with the same
            // argument gives finished 1 and divide 0.
            pstCb->bIsRspMsgFinished = (bIsFinished != 0 || bBodiless) ? 1 : 0;
            pstCb->bIsUserDivide = pstCb->bIsRspMsgFinished == 1 ? 0 : 1;
            // The response can end the link's persistence but cannot bring it back: the flag goes
            // from 1 to 0 and in no other direction.
            if (pstCb->bIsPerstLink == 1 && HttpCoreLinkIsPerst(pstRsp) != 1) pstCb->bIsPerstLink = 0;
            ulRet = HttpCoreDivideFirstBlk(pstCtx, pstCb, pstRsp);
            // Done after the first block is divided, so these values hold whatever that call
            // stored. A bodiless response is then neither chunked nor carrying an announced
            // length.
            if (bBodiless) {
                pstCb->bIsChunkReq = 0;
                pstCb->ulAnnouncedLen = HTTP_INVALID_ID;
            }
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] HttpCoreDivideFirstBlk return failed FUNC: %s ExtInfo: ulHttpCoreCtxId = %d, ulHttpCbId = %d,ulResult = 0x%X",
                         static_cast<int>(ulCtxId), static_cast<int>(ulCbId), ulRet);
        }
        // A 1xx arrives here with ulRet still 0 from the lock. A final response gets here just if
        // the division succeeded, so a failed one feeds no event.
        if (ulRet == 0) {
            HttpCoreTakeAuxData(pstCb, pstAux);
            ulRet = HttpCoreFsmEntry(pstCtx, pstCb, b1xx ? HTTP_CORE_EVT_APP_1XX_SEND : HTTP_CORE_EVT_APP_RSP_SEND, pstRsp);
            if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X, pstCoreCtx = %p",
                                     ulRet, static_cast<void *>(pstCtx));
        }
    }
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

// Delivers the parked received blocks in order; each is unlinked and its element freed before
// it is indicated, so a failure part-way can never deliver one twice.
uint32_t DeliverParked(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb) {
    while (pstCb->stCoreCachedRecvMsgList.pstHead != nullptr) {
        // The context mutex is taken while the block's mutex is held, so that is the lock order to
        // keep. It covers unlinking and freeing the element and is released before the application
        // is called.
        const uint32_t ulLock = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
        if (ulLock != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulResult = %lu",
                     static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(ulLock));
            // Nothing has been unlinked in this round, so the remaining blocks stay parked in
            // order and a later acknowledgement can deliver them.
            return HTTP_ERR(kCoreKindLock);
        }
        // The cast from list node to element is valid just while stNode is the first member of
        // HttpCoreCachedMsg. Moving that member would break it.
        auto *pstElem = reinterpret_cast<HttpCoreCachedMsg *>(pstCb->stCoreCachedRecvMsgList.pstHead);
        HttpListDelNode(&pstCb->stCoreCachedRecvMsgList, &pstElem->stNode);
        HttpCoreBodyData stBody{pstElem->hdlData, pstCb->stBodyDataInd.pstTrailer};
        pstElem->hdlData = nullptr;  // the indication below owns the bytes now
        // Read before the element is freed on the next line.
        const uint32_t bLast = pstElem->bIsLastBlk;
        HttpCoreFreeCachedMsg(pstCtx, pstElem);
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
        HttpUsrDataIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_USR_DATA_IND);
        // Noted right before the callback, so that the test at the end of the round can tell this
        // transaction from another one that has since taken the same block.
        const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
        // Without a registered callback the block is dropped: its bytes are released below and the
        // loop moves on to the next one.
        if (pfn != nullptr) {
            // The application's result is ignored, so it cannot stop the delivery or have a block
            // delivered again.
            static_cast<void>(pfn(pstCtx->ulCoreCtxId, pstCb->ulCoreCbId, pstCb->ulHttpUsrCtxId, pstCb->ulHttpUsrCbId,
                                  bLast, &stBody, &pstCb->stAuxData));
            HttpCoreStatInc(pstCtx, kStatUsrDataInd);
        }
        // Works on the local body, so the reference is released even when the callback has ended
        // the transaction. It must stay ahead of the test below, which can leave the function.
        HttpApiSmReleaseRefString(&stBody.hdlBody);
        // The application may have answered or ended the transaction inside the indication.
        if (HttpCoreCbMutexLost() || !HttpCoreCbIsSame(pstCb, &stIdent)) return 0;
    }
    // An empty list also ends here, so an acknowledgement with nothing parked succeeds.
    return 0;
}

// Ties the application's ids to the transaction and then hands over the received blocks that were
// parked. The ids must be stored first because each indication passes them back to the
// application.
uint32_t UsrAckReqInner(uint32_t ulUsrCtxId, uint32_t ulUsrCbId, uint32_t ulCtxId, uint32_t ulCbId,
                        const HttpCoreAuxData *pstAux) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    if (pstCtx->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: pstCoreCtx->bIsUsed = %d,  ulCoreCtxId = %lu",
                 static_cast<int>(pstCtx->bIsUsed), static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(kCoreKindCtx);
    }
    HttpCoreCb *pstCb = nullptr;
    uint32_t ulRet = LockUsrCb(pstCtx, ulCbId, &pstCb, __func__);
    if (ulRet != 0) return ulRet;
    if (pstCb->bIsUsed != 1) {
        HTTP_NOTICE("[HTTP] Invalid Core CB FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d,  ulCoreCbId = %lu",
                    static_cast<int>(pstCb->bIsUsed), static_cast<unsigned long>(ulCbId));
        ulRet = HTTP_ERR(kCoreKindCb);
    } else if (!TakeOrMatchIds(pstCb, ulUsrCtxId, ulUsrCbId, __func__)) {
        ulRet = HTTP_ERR(kCoreKindInvalidParam);
    } else {
        HttpCoreTakeAuxData(pstCb, pstAux);
        ulRet = DeliverParked(pstCtx, pstCb);
    }
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

}  // namespace

// A failure is reported for refusals too, including a context id out of range, since the result is
// looked at after InContext returns.
uint32_t HttpApiUsrRsp(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId, uint32_t ulHttpCbId,
                       uint32_t bIsRspMsgFinished, HttpMsg *pstRspMsg, const HttpCoreAuxData *pstAuxData) {
    HTTP_TRACE();
    HttpCoreStatReport(1, 5);
    const uint32_t ulRet = InContext(ulHttpCtxId, __func__, [&] {
        return UsrRspInner(ulHttpUsrCtxId, ulHttpUsrCbId, ulHttpCtxId, ulHttpCbId, bIsRspMsgFinished, pstRspMsg,
                           pstAuxData);
    });
    if (ulRet != 0) HttpCoreStatReport(2, 2);
    return ulRet;
}

uint32_t HttpApiUsrAckReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId, uint32_t ulHttpCbId,
                          const HttpCoreAuxData *pstAuxData) {
    HTTP_TRACE();
    // HTTP_INVALID_ID is the mark for "no ids yet" in TakeOrMatchIds. Storing it as an owner's id
    // would leave the transaction looking unowned, so it is refused before anything is locked.
    if (ulHttpUsrCtxId == HTTP_INVALID_ID || ulHttpUsrCbId == HTTP_INVALID_ID) {
        HTTP_LOG(2, "[HTTP] Invalid User ContextId or User CbId FUNC: %s ExtInfo: ulHttpUsrCtxId = 0x%X, ulHttpUsrCbId = 0x%X, ",
                 ulHttpUsrCtxId, ulHttpUsrCbId);
        return HTTP_ERR(kCoreKindUsrId);
    }
    return InContext(ulHttpCtxId, __func__, [&] {
        return UsrAckReqInner(ulHttpUsrCtxId, ulHttpUsrCbId, ulHttpCtxId, ulHttpCbId, pstAuxData);
    });
}

// Gives the cm context and block ids stored in a transaction. The outputs are written just on
// success, so after an error the caller's variables hold what they held before.
uint32_t HttpApiCoreGetCmIdByCoreId(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId, uint32_t *pulHttpCmCtxId,
                                    uint32_t *pulHttpCmCbId) {
    HTTP_TRACE();
    if (pulHttpCmCtxId == nullptr || pulHttpCmCbId == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pulHttpCmCtxId = %p,pulHttpCmCbId = %p.",
                 static_cast<void *>(pulHttpCmCtxId), static_cast<void *>(pulHttpCmCbId));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    if (CtxIdOutOfRange(ulHttpCoreCtxId, __func__)) return HTTP_ERR(kCoreKindCtx);
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulHttpCoreCtxId);
    if (pstCtx->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: pstCoreCtx->bIsUsed = %d,  ulHttpCoreCtxId = %lu",
                 static_cast<int>(pstCtx->bIsUsed), static_cast<unsigned long>(ulHttpCoreCtxId));
        return HTTP_ERR(kCoreKindCtx);
    }
    HttpCoreCb *pstCb = HttpCoreCbOf(pstCtx, ulHttpCoreCbId);
    if (pstCb == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Core Cb Id, FUNC: %s ExtInfo: ulHttpCoreCbId = %d, Core Ctx max cb num = %d.",
                 static_cast<int>(ulHttpCoreCbId), static_cast<int>(pstCtx->ulMaxCoreCbNum));
        return HTTP_ERR(kCoreKindCb);
    }
    // A free block would still hold some cm ids, but they would belong to no live transaction, so
    // they are not given out.
    if (pstCb->bIsUsed != 1) {
        HTTP_NOTICE("[HTTP] Invalid Core CB FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d,  ulCoreCbId = %lu",
                    static_cast<int>(pstCb->bIsUsed), static_cast<unsigned long>(ulHttpCoreCbId));
        return HTTP_ERR(kCoreKindCb);
    }
    *pulHttpCmCtxId = pstCb->ulHttpCmCtxId;
    *pulHttpCmCbId = pstCb->ulHttpCmCbId;
    return 0;
}

// Sends one more block of a message that was started as unfinished, by HttpApiUsrReq on the client
// side or HttpApiUsrRsp on the server side. A refusal counts as a failure, as in HttpApiUsrRsp.
uint32_t HttpApiUsrDataReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId, uint32_t ulHttpCbId,
                           uint32_t bIsLast, const HttpCoreBodyData *pstBodyData, const HttpCoreAuxData *pstAuxData) {
    HTTP_TRACE();
    HttpCoreStatReport(1, 1);
    const uint32_t ulRet = InContext(ulHttpCtxId, __func__, [&] {
        return UsrDataReqInner(ulHttpUsrCtxId, ulHttpUsrCbId, ulHttpCtxId, ulHttpCbId, bIsLast, pstBodyData, pstAuxData);
    });
    if (ulRet != 0) HttpCoreStatReport(2, 5);
    return ulRet;
}

// Cancelling a transaction that has already ended returns 0, so the application need not track
// whether the end came first.
uint32_t HttpApiUsrCancelReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId, uint32_t ulHttpCbId,
                             const HttpCoreAuxData *pstAuxData) {
    HTTP_TRACE();
    return InContext(ulHttpCtxId, __func__, [&] {
        return UsrCancelReqInner(ulHttpUsrCtxId, ulHttpUsrCbId, ulHttpCtxId, ulHttpCbId, pstAuxData);
    });
}

}  // extern "C"
