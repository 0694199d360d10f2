// The user interface of the core: entries that take a core context id from the application.
#include "core/core_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(5, HTTP_LOGMOD_CORE)

namespace {

// Refuses an id out of range (no hook called), else runs the body between the context hooks.
template <typename F>
uint32_t InContext(uint32_t ulCtxId, const char *pcFunc, F &&body) {
    if (ulCtxId >= g_httpStackCoreInfo.HTTP_CORE_MAX_CTX) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, HTTP_CORE_MAX_CTX=%lu",
                    static_cast<unsigned long>(ulCtxId),
                    static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX));
        return HTTP_ERR(kCoreKindCtx);
    }
    HttpCoreCtxEnter(ulCtxId);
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

bool IdsMatch(const HttpCoreCb *pstCb, uint32_t ulUsrCtxId, uint32_t ulUsrCbId, const char *pcFunc) {
    if (pstCb->ulHttpUsrCtxId == ulUsrCtxId && pstCb->ulHttpUsrCbId == ulUsrCbId) return true;
    HTTP_LOG_AS(2, pcFunc,
                "[HTTP] User ID mismatch. FUNC: %s. ExtInfo: ulHttpUsrCtxId[CB]=%lu, ulHttpUsrCbId[CB]=%lu, "
                "ulHttpUsrCtxId=%lu, ulHttpUsrCbId=%lu.",
                static_cast<unsigned long>(pstCb->ulHttpUsrCtxId), static_cast<unsigned long>(pstCb->ulHttpUsrCbId),
                static_cast<unsigned long>(ulUsrCtxId), static_cast<unsigned long>(ulUsrCbId));
    return false;
}

uint32_t UsrDataReqInner(uint32_t ulUsrCtxId, uint32_t ulUsrCbId, uint32_t ulCtxId, uint32_t ulCbId, uint32_t bIsLast,
                         const HttpCoreBodyData *pstBody, const HttpCoreAuxData *pstAux) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    const uint32_t ulLen = pstBody != nullptr ? HttpApiSmGetLenFromRefString(pstBody->hdlBody) : 0;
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
    HttpCoreStatInc(pstCtx, kStatUsrDataReq);
    HttpCoreCb *pstCb = nullptr;
    uint32_t ulRet = LockUsrCb(pstCtx, ulCbId, &pstCb, __func__);
    if (ulRet != 0) return ulRet;
    // A request already complete (its response may have come first) takes no more body.
    const bool bDone = pstCb->bIsServer == 1 ? pstCb->bIsRspMsgFinished == 1 : pstCb->bIsReqMsgFinished == 1;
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
        HttpCoreTakeAuxData(pstCb, pstAux);
        const bool bServer = pstCb->bIsServer == 1;
        ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_DATA_SEND, pstBody->hdlBody);
        // A refused block leaves the transaction as it was.
        if (ulRet != 0 && pstCb->bIsUsed == 1 && HTTP_ERR_KIND(ulRet) != kCoreKindLock) {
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

uint32_t UsrCancelReqInner(uint32_t ulUsrCtxId, uint32_t ulUsrCbId, uint32_t ulCtxId, uint32_t ulCbId,
                           const HttpCoreAuxData *pstAux) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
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
    if (pstCb->bIsUsed != 1) {
        ulRet = 0;  // already ended
    } else if (pstCb->bIsServer == 1) {
        HTTP_LOG(2, "[HTTP] Only client side can Cancel Req FUNC: %s");
        ulRet = HTTP_ERR(kCoreKindSvrCancel);
    } else if (!IdsMatch(pstCb, ulUsrCtxId, ulUsrCbId, __func__)) {
        ulRet = HTTP_ERR(kCoreKindInvalidParam);
    } else {
        HttpCoreTakeAuxData(pstCb, pstAux);
        ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_APP_REQ_CANCEL, nullptr);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
    }
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

}  // namespace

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

uint32_t HttpApiUsrCancelReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId, uint32_t ulHttpCbId,
                             const HttpCoreAuxData *pstAuxData) {
    HTTP_TRACE();
    return InContext(ulHttpCtxId, __func__, [&] {
        return UsrCancelReqInner(ulHttpUsrCtxId, ulHttpUsrCbId, ulHttpCtxId, ulHttpCbId, pstAuxData);
    });
}

}  // extern "C"
