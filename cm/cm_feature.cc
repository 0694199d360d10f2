// Feature switches of a context, the pipelining settings, and the congestion reports of the
// message pool.
#include "cm_internal.h"
#include "diag.h"

// Holds the switches that decide whether a context may pipeline requests, and tells the host when
// the message pool fills up or drains. The setters and getters look the context up with
// HttpCmUsedCtx and turn a public id or method type into a mask bit; HttpCmGetPipelineFlag then
// combines both masks into the answer for one message. The two congestion checks share
// ulCongRptCount under the context mutex and call the host after releasing it. The remaining
// helpers classify a response by its status code and fetch a local address through a host
// callback.
HTTP_SOURCE_FILE(52, HTTP_LOGMOD_CM)

namespace {

// Maps a configuration id to its bit in ulFeatureFlag. An id outside the four cases gives 0, which
// changes nothing when set and reads back as off.
uint32_t FeatureBit(uint32_t ulCfgId) {
    switch (ulCfgId) {
    case HTTP_CM_CFG_IS_SUP_SEC_SEL: return HTTP_CM_FEATURE_SEC_SEL;
    case HTTP_CM_CFG_IS_SUP_PIPELINE: return HTTP_CM_FEATURE_PIPELINE;
    case HTTP_CM_CFG_IS_SUP_DYN_PERST: return HTTP_CM_FEATURE_DYN_PERST;
    case HTTP_CM_CFG_IS_SUP_DYN_NON_PERST: return HTTP_CM_FEATURE_NON_PERST;
    default: return 0;
    }
}

// The mask bit of a method type (1 extension .. 10 PATCH); 0 for any other.
uint32_t MethodBit(uint32_t enMethodType) {
    // The index is the method type: type 3 gives bit 0 (value 1), type 10 gives bit 9 (value 512).
    // The ten bits must stay distinct, and the zeros at both ends make types 0 and 11 invalid.
    constexpr uint32_t kBits[12] = {0, 1u << 8, 1u << 2, 1u << 0, 1u << 3, 1u << 1, 1u << 4, 1u << 5, 1u << 6, 1u << 7, 1u << 9, 0};
    return enMethodType < 12 ? kBits[enMethodType] : 0;
}

// Event 9 announces congestion, event 10 its end. Both checks call this after unlocking, so the
// host's callback does not run under the context mutex taken there.
void ReportCongestion(HttpCmCtx *x, uint32_t enEvent, uint32_t ulUsed) {
    // A missing callback counts as a failed call with code 6. A failure is logged and goes no
    // further: both checks still return 0, and the report counter they have already updated stays
    // as it is.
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
    // This switch has a field of its own, so it must be handled before FeatureBit, which would
    // give 0 for it and drop the value silently.
    if (ulCfgId == HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL) {
        x->bIsDelimitCmpltMsgCL = ulValue;
        return 0;
    }
    const uint32_t ulBit = FeatureBit(ulCfgId);
    // The atomic operation changes one bit, so another switch set at the same moment by a
    // different thread is not lost. Relaxed order makes no promise about other fields of the
    // context.
    if (ulValue == 1) x->ulFeatureFlag.fetch_or(ulBit, std::memory_order_relaxed);
    else x->ulFeatureFlag.fetch_and(~ulBit, std::memory_order_relaxed);
    return 0;
}

uint32_t HttpCmGetFeatureFlag(uint32_t ulCmCtxId, uint32_t ulCfgId, uint32_t *pulValue) {
    HTTP_TRACE();
    if (pulValue == nullptr || ulCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(3, "[HTTP] Invalid CM Context ID. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, pbFlag=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(pulValue));
        // A null pulValue and a bad context id share this exit, so for the switches kept in the
        // mask both come back as 201.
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
    HTTP_TRACE_AS("HttpCmSetSupPipelineMethod");
    if (ulCmCtxId >= HTTP_CM_MAX_CTX) return HTTP_ERR(201);
    if (pstItem->bFlag > 1) {
        HTTP_LOG(3, "[HTTP] Invalid Param. FUNC: %s, ExtInfo: bFlag=%d", static_cast<int>(pstItem->bFlag));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) return HTTP_ERR(201);
    const uint32_t ulBit = MethodBit(pstItem->enMethodType);
    if (ulBit == 0) {
        HTTP_LOG(3, "[HTTP] Invalid Param. FUNC: %s, ExtInfo: enMethodType=%d", static_cast<int>(pstItem->enMethodType));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The bits of the other methods are kept. With mask 0x5, enabling type 4 (0x8) gives 0xD, and
    // disabling type 3 (0x1) after that gives 0xC.
    x->ulPipelineMethodMask = pstItem->bFlag == 1 ? (x->ulPipelineMethodMask | ulBit) : (x->ulPipelineMethodMask & ~ulBit);
    return 0;
}

uint32_t HttpCmGetPipeLineMethod(uint32_t ulCmCtxId, HttpCmPipeLineMethod *pstItem) {
    HTTP_TRACE_AS("HttpCmGetSupPipelineMethod");
    if (ulCmCtxId >= HTTP_CM_MAX_CTX) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) return HTTP_ERR(201);
    // The item is both input and output: the caller fills enMethodType, and bFlag is overwritten
    // with the answer.
    const uint32_t ulBit = MethodBit(pstItem->enMethodType);
    if (ulBit == 0) {
        HTTP_LOG(3, "[HTTP] Invalid PARAM. FUNC: %s, ExtInfo: pstMethodPipelineItemVal->enMethodType=%d",
                 static_cast<int>(pstItem->enMethodType));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pstItem->bFlag = (x->ulPipelineMethodMask & ulBit) != 0 ? 1 : 0;
    return 0;
}

// Returns the whole method mask, not a yes or no, so the methods that may be pipelined share one
// nonzero value. With the feature on and mask 0x9, types 3 and 4 both get 9 while type 5 gets 0.
uint32_t HttpCmGetPipelineFlag(const HttpCmCtx *x, uint32_t enMethodType, int32_t iMsgType) {
    if ((x->ulFeatureFlag.load(std::memory_order_relaxed) & HTTP_CM_FEATURE_PIPELINE) == 0) return 0;
    if (iMsgType == 102 || iMsgType == 103) return 0;  // waits for 100-continue, or a later block
    const uint32_t ulBit = MethodBit(enMethodType);
    return (x->ulPipelineMethodMask & ulBit) != 0 ? x->ulPipelineMethodMask : 0;
}

}  // extern "C"

namespace {
// The four bytes after the version and its spaces, or null when fewer remain.
const uint8_t *StatusAt(HttpRefStrHdl h) {
    if (h == nullptr || h->pucData == nullptr) return nullptr;
    const uint8_t *p = h->pucData, *e = h->pucData + h->ulLength;
    while (p < e && (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ')) ++p;
    if (p < e) ++p;  // the first character of the version
    while (p < e && *p != ' ') ++p;
    while (p < e && *p == ' ') ++p;
    // Callers read p[0] to p[3], so four bytes must remain. "HTTP/1.1 200 OK" leaves six and
    // yields the '2'; "HTTP/1.1 200" leaves three and yields null.
    return e - p >= 4 ? p : nullptr;
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
}  // namespace

extern "C" {

uint32_t HttpCmGetLocEndPoint(uint32_t ulCtxId, HttpEndPointAddr *pstRemEp, HttpEndPointAddr *pstLocEp,
                              HttpRefStrHdl *phdlAux) {
    HTTP_TRACE();
    HttpCmGetLocEpByRemEpFunc pfn = g_httpStackCmInfo.stCallback.pfnGetLocEpByRemEp;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_CM_GET_LOCEP_BY_REMEP is null. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu", static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    // The host's callback receives this memory table for its result, so whatever it returns is
    // released through the same table.
    HttpMemCp *mc = &g_httpSmpSspInfo.stSysMemCp;
    HttpEndPointAddr *pstEp = nullptr;
    const uint32_t ulRet = pfn(ulCtxId, mc, pstRemEp, &pstEp, phdlAux);
    // Exactly one address: a link has one local address, and the copy takes no more.
    if (ulRet != 0 || pstEp == nullptr || pstEp->ulIpAddrNum != 1 || pstEp->pstIpAddrList == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_CM_GET_LOCEP_BY_REMEP failed. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X, pstTmpLocEp=%p.",
                 static_cast<unsigned long>(ulCtxId), ulRet, static_cast<void *>(pstEp));
        // A refused result may still be partly filled. The address list goes first, because its
        // pointer is read from the structure freed after it.
        if (pstEp != nullptr) {
            if (pstEp->pstIpAddrList != nullptr) mc->pfnFree(pstEp->pstIpAddrList);
            mc->pfnFree(pstEp);
        }
        return HTTP_ERR(229);
    }
    *pstLocEp = *pstEp;
    // Just the outer structure is freed. The assignment above copied the pstIpAddrList pointer, so
    // the list now belongs to the caller through pstLocEp.
    mc->pfnFree(pstEp);
    return 0;
}

// The space after the code is part of the match, so a status such as "1010" is not taken for 101.
// A null handle or a line that is too short gives 0.
uint32_t HttpCmIs101Rsp(HttpRefStrHdl h) {
    const uint8_t *p = StatusAt(h);
    return p != nullptr && p[0] == '1' && p[1] == '0' && p[2] == '1' && p[3] == ' ' ? 1 : 0;
}

uint32_t HttpCmIs2xxRsp(HttpRefStrHdl h) {
    const uint8_t *p = StatusAt(h);
    return p != nullptr && p[0] == '2' && IsDigit(p[1]) && IsDigit(p[2]) && p[3] == ' ' ? 1 : 0;
}

// Reports when the pool reaches ulCongMsgNum, but not on each check, so that a pool that stays
// full does not flood the host.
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
        // 0 means no congestion is outstanding, so the first full check reports and sets the count
        // to 1. The next nine raise it to 10, and the one after reports again: checks 1, 11, 21
        // and so on.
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

// Ends a congestion once usage has fallen to ulCongDispelMsgNum. With limits of 80 and 60, usage
// of 80 reports congestion, 70 leaves things as they are, and 60 reports the end.
uint32_t HttpCmCongDispelCheck(HttpCmCtx *x, HttpCmCb * /*pstCmCb*/) {
    HTTP_TRACE();
    // The value 255 switches this check off, before the mutex is taken.
    if (x->ucCongDispel == 255) return 0;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    const uint32_t ulUsed = HttpLstmGetNumOfUsedElements(x->hdlMsgCbList);
    bool bReport = false;
    // A nonzero count means congestion was reported and not yet ended, so the host gets one end
    // per congestion. Setting it to 0 also lets the next congestion be reported at once.
    if (ulUsed <= x->ulCongDispelMsgNum && x->ulCongRptCount != 0) {
        x->ulCongRptCount = 0;
        bReport = true;
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (bReport) ReportCongestion(x, 10, ulUsed);
    return 0;
}

}  // extern "C"
