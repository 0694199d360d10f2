// Client requests from the application: HttpApiUsrReq and HttpApiUsrPreFetchReq.
#include "encode_api.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "dsm_records.h"
#include "diag.h"

// Starts client transactions for the application, either to get a response or just to fill the
// cache. Both entries check the message, ask the cache when the context supports it, and open a
// transaction if the cache does not settle the matter: allocate a block, lock it, set it up, then
// process the message and route it. Routing uses the address given in the request or else a next
// hop lookup, which may leave the transaction waiting for DNS. The block's identity is noted
// before the work starts, because the transaction can end inside these calls and its block must
// then not be freed a second time.
HTTP_SOURCE_FILE(4, HTTP_LOGMOD_CORE)

namespace {

// Carries the arguments of one HttpApiUsrReq call down through the helpers. The pointers are the
// caller's; pulHttpCBId is an output that is written through although the struct itself is passed
// as const.
struct HttpUsrReqInfo {
    uint32_t ulHttpUsrCtxId, ulHttpUsrCbId, ulHttpCtxId, bIsReqMsgFinished;
    HttpMsg *pstReqMsg;
    const HttpCoreAuxData *pstAuxData;
    uint32_t *pulHttpCBId;
};

uint32_t EncodeUriInto(HttpCoreCtx *pstCtx, HttpMsg *pstReq) {
    // An encoded URI that is already present is kept, so a message is encoded once. The cache
    // query and the copy kept for the cache update both come after this step.
    if (pstReq->pstHttpUri != nullptr) return 0;
    HttpEncodeAuxData stEnc{};
    return HttpApiEncodeReqUri(pstReq->pstMemCp, pstCtx->pCodecContextData, pstReq->pstRequestURI, &stEnc,
                               &pstReq->pstHttpUri);
}

// Caller holds the block's mutex.
uint32_t HttpCoreReqProcessDnsResult(HttpCoreCtx *pstCtx, uint32_t ulCbId, HttpCoreCb *pstCb, int32_t iDnsResult) {
    uint32_t ulRet = 0;
    switch (iDnsResult) {
        case HTTP_DNS_RESULT_DONE:
            ulRet = HttpCoreDnsQuerySuccHdl(pstCtx, ulCbId, pstCb);
            if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreDnsQuerySuccHdl return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
            return ulRet;
        case HTTP_DNS_RESULT_PENDING:
            ulRet = HttpCoreDnsQueryPendingHdl(pstCtx, ulCbId, pstCb);
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] HttpCoreDnsQueryPendingHdl return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
            return ulRet;
        // A failed lookup and an unknown state give the same error kind; just the log tells them
        // apart.
        case HTTP_DNS_RESULT_FAILED:
            HTTP_LOG(2, "[HTTP] HttpCoreGetNextHop return failed FUNC: %s ");
            return HTTP_ERR(kCoreKindResolver);
        default:
            HTTP_LOG(2, "[HTTP] Invalid Dns query state FUNC: %s ExtInfo: iDnsResult = %d", static_cast<int>(iDnsResult));
            return HTTP_ERR(kCoreKindResolver);
    }
}

// Caller holds the block's mutex.
uint32_t HttpCoreReqHdl(HttpCoreCtx *pstCtx, uint32_t ulCbId, HttpCoreCb *pstCb, HttpMsg *pstReq) {
    HTTP_TRACE();
    // The order matters: the message is processed first, then its first body block is split off,
    // and routing comes last because that is what can send the request.
    uint32_t ulRet = HttpCoreMsgProcess(pstCtx, ulCbId, pstCb, pstReq);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreMsgProcess return failed FUNC: %s ExtInfo: ulHttpCoreCtxId = %d, ulHttpCbId = %d,ulResult = 0x%X",
                 static_cast<int>(pstCtx->ulCoreCtxId), static_cast<int>(ulCbId), ulRet);
        return ulRet;
    }
    ulRet = HttpCoreDivideFirstBlk(pstCtx, pstCb, pstReq);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreDivideFirstBlk return failed FUNC: %s ExtInfo: ulHttpCoreCtxId = %d, ulHttpCbId = %d,ulResult = 0x%X",
                 static_cast<int>(pstCtx->ulCoreCtxId), static_cast<int>(ulCbId), ulRet);
        return ulRet;
    }
    // An address in the request replaces the next hop lookup, so no DNS result has to be handled
    // on this path.
    if (pstReq->pstRemoteAddr != nullptr) {
        if (pstReq->pstRemoteAddr->ulIpAddrNum > 1) return HTTP_ERR(kCoreKindInvalidParam);  // one address an end point
        // The copy is given the block's own memory handle, so it goes with the transaction and not
        // with the application's message.
        ulRet = HttpDsmCopyEndPointAddr(pstReq->pstRemoteAddr, pstCb->pMemCp, &pstCb->stNextHop.stRemEndPoint);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpDsmCopyEndPointAddr return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
            return ulRet;
        }
        // Marked valid just after the copy has succeeded. The request names no local end point, so
        // that one is marked as not set before the event is fed.
        pstCb->stNextHop.bIsRemEpValid = 1;
        pstCb->stNextHop.bIsLocEpValid = 0;
        ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_APP_REQ_SEND, pstReq);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X, pstThisCoreCtx = %p",
                     ulRet, static_cast<void *>(pstCtx));
        return ulRet;
    }
    int32_t iDnsResult = -1;
    ulRet = HttpCoreGetNextHop(pstCtx, ulCbId, pstCb, nullptr, &iDnsResult);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreGetNextHop return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    // The lookup itself succeeded, but its outcome is a separate value: an answer can be ready,
    // still pending or failed, and each needs its own next step.
    return HttpCoreReqProcessDnsResult(pstCtx, ulCbId, pstCb, iDnsResult);
}

// Caller holds the block's mutex. Returns with the transaction set up and its request on its way;
// a failure leaves the freeing to the caller.
uint32_t HttpProcessUsrReq(const HttpUsrReqInfo &r, HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t ulCacheResult) {
    HTTP_TRACE();
    uint32_t ulId = 0;
    uint32_t ulRet = HttpCoreClientSetCb(r.ulHttpUsrCtxId, r.ulHttpUsrCbId, 0, r.pstReqMsg, 0, r.pstAuxData, &ulId, pstCb);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] No free Cb FUNC: %s ExtInfo: ulHttpCtxId = %d", static_cast<int>(r.ulHttpCtxId));
        return ulRet;
    }
    // With caching on, a cache result other than 2 makes this transaction update the cache. The
    // pre-fetch entry logs result 2 as not cache related, so there is nothing to store for it
    // here.
    if (pstCtx->bIsSupportCache.Get() == 1 && ulCacheResult != 2) {
        pstCb->bIsNeedUpdateCache = 1;
        // Relies on HttpApiUsrReqInner having encoded the URI before its cache query. The
        // transaction keeps its own string for the later update.
        ulRet = HttpApiSmCopyString(pstCb->pMemCp, r.pstReqMsg->pstHttpUri, &pstCb->stUriStr);
        if (ulRet != 0) return ulRet;
    }
    // Always opposites: a request passed as finished gives 1 and 0, while an unfinished one gives
    // 0 and 1 and waits for blocks through HttpApiUsrDataReq.
    pstCb->bIsReqMsgFinished = r.bIsReqMsgFinished != 0 ? 1 : 0;
    pstCb->bIsUserDivide = r.bIsReqMsgFinished != 0 ? 0 : 1;
    // Noted before the request is handled, because that call can end the transaction and the
    // block's fields would then no longer be its own.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    ulRet = HttpCoreReqHdl(pstCtx, ulId, pstCb, r.pstReqMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreReqHdl return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    // The request message is still needed while a 100 response is awaited, a cache update is due
    // or DNS is pending. In the other cases it can be released now, provided the block still
    // belongs to this transaction.
    if (HttpCoreCbIsSame(pstCb, &stIdent) && pstCb->bIs100Continue == 0 && pstCb->bIsNeedUpdateCache == 0 &&
        pstCb->enCoreCbState != HTTP_CORE_STATE_DNS_PENDING)
        HttpApiDsmReleaseMsgRef(&pstCb->pstReqMsg);
    *r.pulHttpCBId = ulId;
    return 0;
}

// A success has two forms. Either the cache answers, and ppstRspMsg is set while the block id
// stays HTTP_INVALID_ID, or a transaction is started and its id is stored. The caller has to look
// at the outputs to know which one it got.
uint32_t HttpApiUsrReqInner(const HttpUsrReqInfo &r, HttpMsg **ppstRspMsg) {
    HTTP_TRACE();
    if (r.pulHttpCBId == nullptr || r.pstReqMsg == nullptr || ppstRspMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulHttpCtxId = %d,pulHttpCBId = %p, pstReqMsg = %p, ppstRspMsg = %p",
                 static_cast<int>(r.ulHttpCtxId), static_cast<void *>(r.pulHttpCBId), static_cast<void *>(r.pstReqMsg),
                 static_cast<void *>(ppstRspMsg));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    *r.pulHttpCBId = HTTP_INVALID_ID;
    *ppstRspMsg = nullptr;
    // The outputs are reset before this first check of the message, so an error never leaves an
    // old id or response pointer behind.
    uint32_t ulRet = HttpCoreReqMsgCheck(r.pstReqMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Invalid msg ,FUNC: %s ExtInfo: check result ulResult = 0x%X", ulRet);
        return ulRet;
    }
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(r.ulHttpCtxId);
    if (pstCtx->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d", static_cast<int>(pstCtx->bIsUsed));
        return HTTP_ERR(kCoreKindCtx);
    }
    HttpCoreStatInc(pstCtx, kStatUsrReq);
    uint32_t ulCacheResult = 0;
    // The URI has to be encoded before the query. Without cache support the whole step is skipped
    // and ulCacheResult stays 0.
    if (pstCtx->bIsSupportCache.Get() == 1) {
        ulRet = EncodeUriInto(pstCtx, r.pstReqMsg);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpApiEncodeReqUri return failed FUNC: %sulHttpCtxId = %d, pstReqMsg = %p, ulResult = %x",
                     static_cast<int>(r.ulHttpCtxId), static_cast<void *>(r.pstReqMsg), ulRet);
            return ulRet;
        }
        ulRet = HttpCacheQueryReqMsg(r.ulHttpCtxId, r.pstReqMsg, pstCtx->bIsSupportRangeInCache.Get(), &ulCacheResult,
                                     ppstRspMsg);
        HttpCoreStatInc(pstCtx, kStatCache);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpCacheQueryReqMsg return failed FUNC: %sulHttpCtxId = %d, pstReqMsg = %p, *pulCacheResult = %d, ulResult = %x",
                     static_cast<int>(r.ulHttpCtxId), static_cast<void *>(r.pstReqMsg), static_cast<int>(ulCacheResult), ulRet);
            HttpCoreStatReport(2, 8);
            return ulRet;
        }
        // Both conditions are needed: results 4 and 7 end the call just when the cache has also
        // supplied a message. Otherwise the request goes on to a transaction of its own.
        if (*ppstRspMsg != nullptr && (ulCacheResult == 4 || ulCacheResult == 7)) {
            HttpCoreStatReport(2, 9);
            return 0;
        }
    }
    HttpCoreCb *pstCb = nullptr;
    ulRet = HttpCoreAllocCb(pstCtx, 0, &pstCb);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreAllocCb return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: pstUsrReqInfo->ulHttpCtxId = %dulHttpCoreCbId = %d , ulResult = %lu",
                 static_cast<int>(r.ulHttpCtxId), static_cast<int>(pstCb->ulCoreCbId), static_cast<unsigned long>(ulRet));
        // The block was allocated a moment ago and has not been set up, so it is given back
        // directly without its mutex.
        HttpCoreFreeCb(pstCtx, pstCb->ulCoreCbId, pstCb);
        return HTTP_ERR(kCoreKindLock);
    }
    // Taken before the setup, so that after a failure the block is freed just if it still belongs
    // to this transaction. The state machine may already have ended it.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    ulRet = HttpProcessUsrReq(r, pstCtx, pstCb, ulCacheResult);
    // Without its mutex the transaction is left alone: its timer ends it.
    if (ulRet != 0 && !HttpCoreCbMutexLost()) HttpCoreFreeCbIfSame(pstCtx, pstCb, &stIdent);
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

// Returns an error code and not a flag: 0 means the id is in range.
uint32_t CtxIdRefused(uint32_t ulHttpCtxId, const char *pcFunc) {
    if (ulHttpCtxId < g_httpStackCoreInfo.HTTP_CORE_MAX_CTX) return 0;
    HTTP_LOG_AS(2, pcFunc, " [HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCtxId=%lu, HTTP_CORE_MAX_CTX=%lu",
                static_cast<unsigned long>(ulHttpCtxId), static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX));
    return HTTP_ERR(kCoreKindCtx);
}

}  // namespace

extern "C" {

uint32_t HttpApiUsrReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId, uint32_t bIsReqMsgFinished,
                       HttpMsg *pstReqMsg, const HttpCoreAuxData *pstAuxData, uint32_t *pulHttpCBId, HttpMsg **ppstRspMsg) {
    HTTP_TRACE();
    const HttpUsrReqInfo r{ulHttpUsrCtxId, ulHttpUsrCbId, ulHttpCtxId, bIsReqMsgFinished, pstReqMsg, pstAuxData, pulHttpCBId};
    HttpCoreStatReport(1, 3);
    // HTTP_INVALID_ID stands for "no user", so it cannot own a transaction. This check and the
    // context check return before the enter hook, so neither needs a matching leave.
    if (ulHttpUsrCtxId == HTTP_INVALID_ID || ulHttpUsrCbId == HTTP_INVALID_ID) {
        HTTP_LOG(2, " [HTTP] Invalid User ContextId or User CbId FUNC: %s ExtInfo: ulHttpUsrCtxId = 0x%X, ulHttpUsrCbId = 0x%X, ",
                 ulHttpUsrCtxId, ulHttpUsrCbId);
        return HTTP_ERR(kCoreKindUsrId);
    }
    uint32_t ulRet = CtxIdRefused(ulHttpCtxId, __func__);
    if (ulRet != 0) return ulRet;
    HttpCoreCtxEnter(ulHttpCtxId);
    ulRet = HttpApiUsrReqInner(r, ppstRspMsg);
    // Reported while still between the hooks. The early refusals above are not reported as
    // failures.
    if (ulRet != 0) HttpCoreStatReport(2, 1);
    HttpCoreCtxLeave(ulHttpCtxId);
    return ulRet;
}

// Fetches a resource into the cache without giving the application a response message. A return of
// 0 with the id still HTTP_INVALID_ID means the cache needed nothing; with a real id, a
// transaction is under way.
uint32_t HttpApiUsrPreFetchReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId, HttpMsg *pstReqMsg,
                               const HttpCoreAuxData *pstAuxData, uint32_t *pulHttpCBId) {
    HTTP_TRACE();
    uint32_t ulRet = CtxIdRefused(ulHttpCtxId, __func__);
    if (ulRet != 0) return ulRet;
    HttpCoreCtxEnter(ulHttpCtxId);
    // The steps sit in a lambda called at once, so that each early return inside it still passes
    // the failure report and the leave hook below.
    ulRet = [&]() -> uint32_t {
        if (pulHttpCBId == nullptr || pstReqMsg == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulHttpCtxId = %d, pulHttpCBId = %p, pstReqMsg = %p,pstAuxData = %p",
                     static_cast<int>(ulHttpCtxId), static_cast<void *>(pulHttpCBId), static_cast<void *>(pstReqMsg),
                     static_cast<const void *>(pstAuxData));
            return HTTP_ERR(kCoreKindInvalidParam);
        }
        *pulHttpCBId = HTTP_INVALID_ID;
        uint32_t ulErr = HttpCoreReqMsgCheck(pstReqMsg);
        if (ulErr != 0) return ulErr;
        // Just a GET without a body can be pre-fetched.
        if (pstReqMsg->unStartLine.stRequestLine.stMethod.enMethodType != HTTP_METHOD_GET || pstReqMsg->hdlBody != nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid Message FUNC: %s ExtInfo: enMethodType = %d, pstReqMsg->hdlBody = %p ulHttpCtxId = %d, pulHttpCBId = %p, pstReqMsg = %p",
                     static_cast<int>(pstReqMsg->unStartLine.stRequestLine.stMethod.enMethodType),
                     static_cast<void *>(pstReqMsg->hdlBody), static_cast<int>(ulHttpCtxId),
                     static_cast<void *>(pulHttpCBId), static_cast<void *>(pstReqMsg));
            return HTTP_ERR(kCoreKindInvalidMsg);
        }
        HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulHttpCtxId);
        // Cache support is required here, while HttpApiUsrReq merely skips the cache when it is
        // off.
        if (pstCtx->bIsUsed != 1 || pstCtx->bIsSupportCache.Get() != 1) {
            HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s, ExtInfo: (*ppstThisCoreCtx)->bIsUsed = %d, (*ppstThisCoreCtx)->bIsSupportCache = %d",
                     static_cast<int>(pstCtx->bIsUsed), static_cast<int>(pstCtx->bIsSupportCache.Get()));
            return HTTP_ERR(kCoreKindCtx);
        }
        HttpCoreStatInc(pstCtx, kStatUsrReq);
        ulErr = EncodeUriInto(pstCtx, pstReqMsg);
        if (ulErr != 0) return ulErr;
        uint32_t ulCacheResult = 0;
        HttpMsg *pstCached = nullptr;
        ulErr = HttpCacheQueryReqMsg(ulHttpCtxId, pstReqMsg, pstCtx->bIsSupportRangeInCache.Get(), &ulCacheResult, &pstCached);
        HttpCoreStatInc(pstCtx, kStatCache);
        // The caller gets no response message, so a cached one is released at once, ahead of the
        // error test, which covers the failure path as well.
        HttpApiDsmReleaseMsgRef(&pstCached);
        if (ulErr != 0) {
            HTTP_LOG(2, "[HTTP] HttpCacheQueryReqMsg return FUNC: %s, ExtInfo: ulResult = 0x%x,ulCacheResult = %lu", ulErr,
                     static_cast<unsigned long>(ulCacheResult));
            HttpCoreStatReport(2, 8);
            return ulErr;
        }
        // Nothing has to be fetched, so the call succeeds without opening a transaction.
        if (ulCacheResult == 4) {
            HttpCoreStatReport(2, 9);
            return 0;
        }
        // Result 7 is refused here, although HttpApiUsrReqInner can answer from the cache with it:
        // a fetch made just to fill the cache has no use for a request that is not cache related.
        if (ulCacheResult == 2 || ulCacheResult == 7) {
            HTTP_NOTICE("[HTTP] the Request is not cache related. FUNC: %s ExtInfo: ulCacheResult = %lu",
                        static_cast<unsigned long>(ulCacheResult));
            return HTTP_ERR(kCoreKindInvalidMsg);
        }
        HttpCoreCb *pstCb = nullptr;
        ulErr = HttpCoreAllocCb(pstCtx, 0, &pstCb);
        if (ulErr != 0) return ulErr;
        if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex) != 0) {
            // As in HttpApiUsrReqInner, a block that could not be locked has not been set up and
            // is given back directly.
            HttpCoreFreeCb(pstCtx, pstCb->ulCoreCbId, pstCb);
            return HTTP_ERR(kCoreKindLock);
        }
        const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
        uint32_t ulId = 0;
        ulErr = HttpCoreClientSetCb(ulHttpUsrCtxId, ulHttpUsrCbId, 0, pstReqMsg, 1, pstAuxData, &ulId, pstCb);
        if (ulErr == 0) {
            // The request is complete as it stands, since a body was refused above. The cache
            // update is always set, because it is the purpose of the call.
            pstCb->bIsReqMsgFinished = 1;
            pstCb->bIsUserDivide = 0;
            pstCb->bIsNeedUpdateCache = 1;
            ulErr = HttpApiSmCopyString(pstCb->pMemCp, pstReqMsg->pstHttpUri, &pstCb->stUriStr);
        }
        // Skipped if the setup or the URI copy failed; the error then falls through to the shared
        // clean-up below.
        if (ulErr == 0) ulErr = HttpCoreReqHdl(pstCtx, ulId, pstCb, pstReqMsg);
        // The id is given out just on success. After a failure the block is freed if it is still
        // this transaction's, and is left alone if its mutex has been lost.
        if (ulErr == 0)
            *pulHttpCBId = ulId;
        else if (!HttpCoreCbMutexLost())
            HttpCoreFreeCbIfSame(pstCtx, pstCb, &stIdent);
        HttpCoreCbUnlock(pstCb);
        return ulErr;
    }();
    if (ulRet != 0) HttpCoreStatReport(2, 1);
    HttpCoreCtxLeave(ulHttpCtxId);
    return ulRet;
}

}  // extern "C"
