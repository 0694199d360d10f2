// The per-context configuration record: its defaults and the checks of an active record at init.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Fills configuration records with defaults and checks a record's values before a context is built
// from it. HttpApiCmInitPubParam writes the defaults into an array that the caller supplies and
// may then adjust. HttpCmCheckCtxInitParam runs the resource, congestion, feature, time and link
// checks in that order and stops at the first failure, which is logged with the offending value.
// The checks read the record and never correct it.
HTTP_SOURCE_FILE(31, HTTP_LOGMOD_CM)

namespace {

// Upper limit shared by the message pool and the two cached-message limits.
constexpr uint32_t kMaxPool = 16843009u;  // 0x01010101

// One row of a check table. Both bounds are inclusive, and the format takes the function name and
// then the value as %lu.
struct RangeCheck {
    uint32_t HttpCmCfgInfo::*pField;
    uint32_t ulMin;
    uint32_t ulMax;
    const char *pcFmt;
};

// Logs the first field out of range; true when all pass.
bool CheckRanges(const HttpCmCfgInfo *p, const RangeCheck *pstChecks, size_t n, const char *pcFunc,
                 uint32_t *pulRet, uint32_t ulErr) {
    // Stops at the first bad field, so one call logs at most one value. *pulRet is written only on
    // failure, which is why callers preset it to 0.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = p->*(pstChecks[i].pField);
        if (v < pstChecks[i].ulMin || v > pstChecks[i].ulMax) {
            // The caller's name is passed in so that the log shows the check that failed and not
            // this helper.
            HTTP_LOG_AS(2, pcFunc, pstChecks[i].pcFmt, static_cast<unsigned long>(v));
            *pulRet = ulErr;
            return false;
        }
    }
    return true;
}

uint32_t HttpCmCheckParamResInfo(const HttpCmCfgInfo *p) {
    HTTP_TRACE();
    static constexpr RangeCheck kChecks[] = {
        {&HttpCmCfgInfo::ulMaxCmCbNum, 1, 65535, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulMaxCmCbNum=%lu"},
        {&HttpCmCfgInfo::ulMaxMsgCbNum, 1, kMaxPool, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulMaxMsgCbNum=%lu"},
    };
    uint32_t ulRet = 0;
    if (!CheckRanges(p, kChecks, 2, __func__, &ulRet, HTTP_ERR(HTTP_KIND_INVALID_PARAM))) return ulRet;
    // The cache limits have no lower bound: 0 passes, and it is the default of
    // ulCmMaxCachedMsgNum.
    if (p->ulCmMaxCachedMsgNum > kMaxPool || p->ulReqCmMaxCachedMsgNum > kMaxPool) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulCmMaxCachedMsgNum=%lu ulReqCmMaxCachedMsgNum=%lu",
                 static_cast<unsigned long>(p->ulCmMaxCachedMsgNum),
                 static_cast<unsigned long>(p->ulReqCmMaxCachedMsgNum));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    static constexpr RangeCheck kBlk[] = {
        {&HttpCmCfgInfo::ulMaxMsgBlkNum, 1, 1000000, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulMaxMsgBlkNum=%lu"},
    };
    // The bool result is not needed here, because ulRet stays 0 unless the check fails.
    CheckRanges(p, kBlk, 1, __func__, &ulRet, HTTP_ERR(HTTP_KIND_INVALID_PARAM));
    return ulRet;
}

// The pair 255/255 is accepted as a special case. Otherwise both lie within 1 to 100 and the
// dispel value is strictly below the threshold: 80/60 passes, while 80/80 and 255/60 fail. A
// threshold of 1 can't pass, as no dispel value from 1 up is below it.
bool CongPairValid(uint32_t ulThresh, uint32_t ulDispel) {
    if (ulThresh == 255 && ulDispel == 255) return true;
    return ulThresh >= 1 && ulThresh <= 100 && ulDispel >= 1 && ulDispel < ulThresh;
}

uint32_t HttpCmCheckParamFeatureInfo(const HttpCmCfgInfo *p) {
    HTTP_TRACE();
    struct Bool {
        uint32_t HttpCmCfgInfo::*pField;
        const char *pcFmt;
    };
    static constexpr Bool kBools[] = {
        {&HttpCmCfgInfo::bIsSupDynPerst, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: bIsSupDynPerst=%d"},
        {&HttpCmCfgInfo::bIsSupPipeline, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: bIsSupPipeline=%d"},
        {&HttpCmCfgInfo::bIsSupSecSel, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: bIsSupSecSel=%d"},
        {&HttpCmCfgInfo::bIsTrcBeforeTptAdp, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: bIsTrcBeforeTptAdp=%d"},
        {&HttpCmCfgInfo::bIsDelimitCmpltMsgCL, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: bIsDelimitCmpltMsgCL=%d"},
    };
    for (const Bool &b : kBools) {
        // The flags are 32-bit fields, so a value such as 2 is possible and is refused here.
        if (p->*(b.pField) > 1) {
            HTTP_LOG(2, b.pcFmt, static_cast<int>(p->*(b.pField)));
            return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
        }
    }
    // With UINT32_MAX as the upper bound, these rows reject nothing but 0.
    static constexpr RangeCheck kChecks[] = {
        {&HttpCmCfgInfo::ulMaxClsModeMsgBlkSize, 1, UINT32_MAX, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulMaxClsModeMsgBlkSize=%lu"},
        {&HttpCmCfgInfo::ulMaxCLVal, 1, UINT32_MAX, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulMaxCLVal=%lu"},
        {&HttpCmCfgInfo::ulMaxChunkSize, 1, UINT32_MAX, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulMaxChunkSize=%lu"},
    };
    uint32_t ulRet = 0;
    CheckRanges(p, kChecks, 3, __func__, &ulRet, HTTP_ERR(HTTP_KIND_INVALID_PARAM));
    return ulRet;
}

uint32_t HttpCmCheckParamTimeInfo(const HttpCmCfgInfo *p) {
    HTTP_TRACE();
    // The minimum is checked first, because the next test uses it as the lower bound of the
    // maximum.
    if (p->ulTimerReEstMin < 10 || p->ulTimerReEstMin > 600000) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ulTimerReEstMin=%lu",
                 static_cast<unsigned long>(p->ulTimerReEstMin));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Equal values pass: 1000/1000 is accepted, 1000/999 is not. Since the minimum is at least 10
    // by now, the maximum is too.
    if (p->ulTimerReEstMax < p->ulTimerReEstMin || p->ulTimerReEstMax > 600000) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: ulTimerReEstMax=%lu, ulTimerReEstMin=%lu",
                 static_cast<unsigned long>(p->ulTimerReEstMax), static_cast<unsigned long>(p->ulTimerReEstMin));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    static constexpr RangeCheck kChecks[] = {
        {&HttpCmCfgInfo::ulTimerWaitRsp, 10, 600000, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: ulTimerWaitRsp=%lu"},
        {&HttpCmCfgInfo::ulTimerKeepAlive, 10, kHttpCmMaxKeepAliveMin, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: ulTimerKeepAlive=%lu"},
        {&HttpCmCfgInfo::ulTimerLen, 1, UINT32_MAX, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: ulTimerLen=%lu"},
    };
    uint32_t ulRet = 0;
    CheckRanges(p, kChecks, 3, __func__, &ulRet, HTTP_ERR(HTTP_KIND_INVALID_PARAM));
    return ulRet;
}

uint32_t HttpCmCheckParamLinkInfo(const HttpCmCfgInfo *p) {
    HTTP_TRACE();
    // A null list is accepted as long as the count is 0. With a non-zero count it is refused
    // before anything could walk the list.
    if (p->ulLocAddrNum > 100000 || (p->ulLocAddrNum != 0 && p->pstLocAddrList == nullptr)) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: ulLocAddrNum=%lu, pstLocAddrList=%p",
                 static_cast<unsigned long>(p->ulLocAddrNum), static_cast<const void *>(p->pstLocAddrList));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The same rule for the persistent links, but without an upper limit on their number here.
    if (p->ulPerstLinkNum != 0 && p->pstPerstLinkList == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: ulPerstLinkNum=%lu, pstPerstLinkList=%p",
                 static_cast<unsigned long>(p->ulPerstLinkNum), static_cast<const void *>(p->pstPerstLinkList));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    if (p->ulMaxTlsCtxCbNum > 65535) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: ulMaxTlsCtxCbNum=%lu",
                 static_cast<unsigned long>(p->ulMaxTlsCtxCbNum));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return 0;
}

}  // namespace

extern "C" {

// Writes ulMaxCmCtxNum records into pstCmCfgInfo, so the caller must provide an array of at least
// that size and set the count first. A count of 0 succeeds and writes nothing.
uint32_t HttpApiCmInitPubParam(HttpCmComParam *pstCmComParam) {
    HTTP_TRACE();
    if (pstCmComParam == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstPubParam=0x0");
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    if (pstCmComParam->pstCmCfgInfo == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstCmCfgInfo=0x0");
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    // Checked before the loop, so a refused count leaves the array untouched.
    if (pstCmComParam->ulMaxCmCtxNum > HTTP_MAX_CTX_NUM) {
        HTTP_LOG(3, "[HTTP] Invalid ulMaxCmCtxNum. FUNC: %s, ExtInfo: ulMaxCmCtxNum=%lu, HTTP_MAX_CTX_NUM=%lu.",
                 static_cast<unsigned long>(pstCmComParam->ulMaxCmCtxNum),
                 static_cast<unsigned long>(HTTP_MAX_CTX_NUM));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    for (uint32_t i = 0; i < pstCmComParam->ulMaxCmCtxNum; ++i) {
        HttpCmCfgInfo &c = pstCmComParam->pstCmCfgInfo[i];
        // Earlier contents are lost, list pointers included, so callers set their own values after
        // this call. The fields not named below stay 0, which the checks accept: no local
        // addresses, no persistent links, the remaining flags off.
        std::memset(&c, 0, sizeof(c));
        c.ulCmCtxId = i;
        c.bIsActCmCtx = 1;
        c.ulMaxCmCbNum = 300;
        c.ulMaxMsgCbNum = 2000;
        c.ulMaxMsgBlkNum = 200;
        c.ulCmMaxCachedMsgNum = 0;
        c.ulReqCmMaxCachedMsgNum = 3000;
        // The timer defaults lie within the checked ranges: 5000 is between 10 and 600000, and the
        // re-establish pair 1000/5000 has its minimum below its maximum.
        c.ulTimerWaitRsp = 5000;
        c.ulTimerKeepAlive = 20;
        c.ulTimerReEstMin = 1000;
        c.ulTimerReEstMax = 5000;
        c.ulTimerLen = 2000;
        // This pair passes CongPairValid, as 60 is below 80.
        c.ucCongThresh = 80;
        c.ucCongDispel = 60;
        c.bIsSupSecSel = 1;
        c.bIsSupPipeline = 1;
        c.bIsSupDynPerst = 1;
        // The three size limits must not stay 0 from the memset, since HttpCmCheckParamFeatureInfo
        // refuses 0. 0x40000000 is 1073741824.
        c.ulMaxClsModeMsgBlkSize = 0x40000000u;
        c.ulMaxCLVal = 0x40000000u;
        c.ulMaxChunkSize = 0x00100000u;  // a chunk is buffered whole by the host
        c.ulPipelineMethodMask = 1u;  // GET
    }
    return 0;
}

// Returns the first failing check's error, or 0. The pointer is used without a test, so it must
// not be null.
uint32_t HttpCmCheckCtxInitParam(const HttpCmCfgInfo *pstCmCfgInfo) {
    HTTP_TRACE();
    uint32_t ulRet = HttpCmCheckParamResInfo(pstCmCfgInfo);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmCheckParamResInfo Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    // Runs after the pool sizes have passed and has no log of its own, so both values are logged
    // here.
    if (!CongPairValid(pstCmCfgInfo->ucCongThresh, pstCmCfgInfo->ucCongDispel)) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s ExtInfo: ucCongThresh=%d, ucCongDispel=%d",
                 static_cast<int>(pstCmCfgInfo->ucCongThresh), static_cast<int>(pstCmCfgInfo->ucCongDispel));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    ulRet = HttpCmCheckParamFeatureInfo(pstCmCfgInfo);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmCheckParamFeatureInfo Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    ulRet = HttpCmCheckParamTimeInfo(pstCmCfgInfo);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmCheckParamTimeInfo Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    // Comes last; it tests the list pointers against their counts but does not look into the
    // lists.
    ulRet = HttpCmCheckParamLinkInfo(pstCmCfgInfo);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmCheckParamLinkInfo Failed. FUNC: %s ExtInfo: null.");
        return ulRet;
    }
    return 0;
}

}  // extern "C"
