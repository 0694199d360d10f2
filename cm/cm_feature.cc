// Feature switches of a context, the pipelining settings, and the congestion reports of the
// message pool.
#include "cm/cm_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(52, HTTP_LOGMOD_CM)

namespace {

uint32_t FeatureBit(uint32_t ulCfgId) {
    switch (ulCfgId) {
    case HTTP_CM_CFG_IS_SUP_SEC_SEL: return HTTP_CM_FEATURE_SEC_SEL;
    case HTTP_CM_CFG_IS_SUP_PIPELINE: return HTTP_CM_FEATURE_PIPELINE;
    case HTTP_CM_CFG_IS_SUP_DYN_PERST: return HTTP_CM_FEATURE_DYN_PERST;
    case HTTP_CM_CFG_IS_SUP_DYN_NON_PERST: return HTTP_CM_FEATURE_NON_PERST;
    default: return 0;
    }
}

void ReportCongestion(HttpCmCtx *x, uint32_t enEvent, uint32_t ulUsed) {
    HttpCmHiEventIndFunc pfn = g_httpStackCmInfo.stCallback.pfnHiEventInd;
    const uint32_t ulRet = pfn == nullptr ? 6u
                                          : pfn(x->ulHttpCmCtxId, HTTP_INVALID_ID, HTTP_INVALID_ID, HTTP_INVALID_ID,
                                                HTTP_INVALID_ID, enEvent, nullptr, nullptr);
    if (ulRet != 0)
        HTTP_LOG_AS(2, enEvent == 9 ? "HttpCmCongestionCheck" : "HttpCmCongDispelCheck",
                    "[HTTP] Call HttpCmHiEventIndInner Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, enEvent=%d, ulUsedCount=%lu, ulMaxMsgNum=%lu, ucCongThresh=%d, ulRet=0x%X",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(enEvent),
                    static_cast<unsigned long>(ulUsed), static_cast<unsigned long>(x->ulMaxMsgCbNum),
                    static_cast<int>(x->ucCongThresh), ulRet);
}

}  // namespace

extern "C" {

// ids 13, 14, 15, 18, 20.
uint32_t HttpCmSetFeatureFlag(uint32_t ulCmCtxId, uint32_t ulCfgId, uint32_t ulValue) {
    HTTP_TRACE();
    if (ulCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(3, "[HTTP] Invalid CM Context ID. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, bFlag=%d.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<int>(ulValue));
        return HTTP_ERR(201);
    }
    if (ulValue > 1) {
        HTTP_LOG(3, "[HTTP] Invalid Booleam value. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, bFlag=%d.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<int>(ulValue));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) {
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    if (ulCfgId == HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL) {
        x->bIsDelimitCmpltMsgCL = ulValue;
        return 0;
    }
    const uint32_t ulBit = FeatureBit(ulCfgId);
    if (ulValue == 1) x->ulFeatureFlag.fetch_or(ulBit, std::memory_order_relaxed);
    else x->ulFeatureFlag.fetch_and(~ulBit, std::memory_order_relaxed);
    return 0;
}

uint32_t HttpCmGetFeatureFlag(uint32_t ulCmCtxId, uint32_t ulCfgId, uint32_t *pulValue) {
    HTTP_TRACE();
    if (pulValue == nullptr || ulCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(3, "[HTTP] Invalid CM Context ID. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, pbFlag=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(pulValue));
        return ulCfgId == HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL ? HTTP_ERR(HTTP_KIND_INVALID_PARAM) : HTTP_ERR(201);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) {
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    *pulValue = ulCfgId == HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL
                    ? x->bIsDelimitCmpltMsgCL
                    : ((x->ulFeatureFlag.load(std::memory_order_relaxed) & FeatureBit(ulCfgId)) != 0 ? 1 : 0);
    return 0;
}

uint32_t HttpCmSetPipeLineMethod(uint32_t ulCmCtxId, const HttpCmPipeLineMethod *pstItem) {
    HTTP_TRACE();
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) return HTTP_ERR(201);
    if (pstItem->enMethodType > 11 || pstItem->enMethodType < 1 || pstItem->bFlag > 1) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    static_cast<void>(x);
    return HTTP_ERR(205);  // the method-to-bit map comes with pipelining
}

uint32_t HttpCmGetPipeLineMethod(uint32_t ulCmCtxId, HttpCmPipeLineMethod *pstItem) {
    HTTP_TRACE();
    static_cast<void>(pstItem);
    if (HttpCmUsedCtx(ulCmCtxId) == nullptr) return HTTP_ERR(201);
    return HTTP_ERR(205);  // the method-to-bit map comes with pipelining
}

uint32_t HttpCmCongestionCheck(HttpCmCtx *x, HttpCmCb * /*pstCmCb*/) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    const uint32_t ulUsed = HttpLstmGetNumOfUsedElements(x->hdlMsgCbList);
    bool bReport = false;
    if (ulUsed >= x->ulCongMsgNum) {
        if (x->ulCongRptCount == 0 || x->ulCongRptCount == 10) {
            x->ulCongRptCount = 1;
            bReport = true;
        } else {
            x->ulCongRptCount++;
        }
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (bReport) ReportCongestion(x, 9, ulUsed);
    return 0;
}

uint32_t HttpCmCongDispelCheck(HttpCmCtx *x, HttpCmCb * /*pstCmCb*/) {
    HTTP_TRACE();
    if (x->ucCongDispel == 255) return 0;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    const uint32_t ulUsed = HttpLstmGetNumOfUsedElements(x->hdlMsgCbList);
    bool bReport = false;
    if (ulUsed <= x->ulCongDispelMsgNum && x->ulCongRptCount != 0) {
        x->ulCongRptCount = 0;
        bReport = true;
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (bReport) ReportCongestion(x, 10, ulUsed);
    return 0;
}

}  // extern "C"
