// Timer lengths of a context: read and changed at run time, and the back-off step that restarts
// the link timer of a configured persistent link.
#include "cm_internal.h"
#include "diag.h"

// Reads and writes the timer lengths kept in a context, and restarts a link's timer with a
// back-off. The getters and setters pass the id through CheckedCtx, which gives back either the
// context or the error code to return, and then touch one length. The keep-alive length is stored
// in seconds whatever unit the caller speaks, so both units convert on the way in and out.
// HttpCmRestartEstTimer instead gets its context and link from the caller, picks a length from the
// link's own counter and gives the link up if no timer can be started.
HTTP_SOURCE_FILE(46, HTTP_LOGMOD_CM)

namespace {
// Common checks: an id in range and a context in use (level 3, kind 201).
HttpCmCtx *CheckedCtx(uint32_t ulCmCtxId, const char *pcFunc, uint32_t *pulRet) {
    // The range is tested first, so HttpCmUsedCtx is asked only about ids below HTTP_CM_MAX_CTX.
    // Both failures leave the same code in pulRet; only the log text tells them apart.
    if (ulCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG_AS(3, pcFunc, "[HTTP] Invalid CM Context ID. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                    static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        *pulRet = HTTP_ERR(201);
        return nullptr;
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) {
        HTTP_LOG_AS(3, pcFunc, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                    static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        *pulRet = HTTP_ERR(201);
    }
    return x;
}
}  // namespace

extern "C" {

uint32_t HttpCmSetWaitRspTimerLen(uint32_t ulCmCtxId, uint32_t ulTimerLen) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    x->ulTimerWaitRsp = ulTimerLen;
    return 0;
}

uint32_t HttpCmGetWaitRspTimerLen(uint32_t ulCmCtxId, uint32_t *pulTimerLen) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    *pulTimerLen = x->ulTimerWaitRsp;
    return 0;
}

uint32_t HttpCmSetKeepAliveTimerLen(uint32_t ulCmCtxId, uint32_t bIsMilliSec, uint32_t ulValue) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    // With 0 here the value counts minutes: 10 up to kHttpCmMaxKeepAliveMin is accepted, and 10 is
    // stored as 600 seconds.
    if (bIsMilliSec == 0) {
        if (ulValue <= 9 || ulValue > kHttpCmMaxKeepAliveMin) {
            HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: Sec ulTimerKeepAlive=%lu", static_cast<unsigned long>(ulValue));
            return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
        }
        x->ulKeepAliveSecs = ulValue * 60;
        return 0;
    }
    // Milliseconds start at one second, not at ten minutes. The limit is compared after the
    // division, and the same division drops the rest when storing: 1999 becomes 1 second.
    if (ulValue < 1000 || ulValue / 1000 > kHttpCmMaxKeepAliveMin * 60) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: Millisec ulTimerKeepAlive=%lu", static_cast<unsigned long>(ulValue));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    x->ulKeepAliveSecs = ulValue / 1000;
    return 0;
}

uint32_t HttpCmGetKeepAliveTimerLen(uint32_t ulCmCtxId, uint32_t bIsMilliSec, uint32_t *pulValue) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    // Whole minutes only: 90 stored seconds read as 1, and anything below 60 reads as 0.
    if (bIsMilliSec == 0) {
        *pulValue = x->ulKeepAliveSecs / 60;
    } else {
        // The product is formed in 64 bits because 4294968 seconds already exceed 32 bits as
        // milliseconds; such a length is reported as UINT32_MAX instead of wrapping to a small
        // number.
        const uint64_t ulMs = uint64_t{x->ulKeepAliveSecs} * 1000;
        *pulValue = ulMs > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ulMs);
    }
    return 0;
}

// Only the value 1 selects the maximum; 0 and any other number select the minimum, and the getter
// below chooses the same way.
uint32_t HttpCmSetEstTimerLen(uint32_t ulCmCtxId, uint32_t bIsMax, uint32_t ulValue) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    (bIsMax == 1 ? x->ulTimerReEstMax : x->ulTimerReEstMin) = ulValue;
    return 0;
}

uint32_t HttpCmGetEstTimerLen(uint32_t ulCmCtxId, uint32_t bIsMax, uint32_t *pulValue) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    *pulValue = bIsMax == 1 ? x->ulTimerReEstMax : x->ulTimerReEstMin;
    return 0;
}

uint32_t HttpCmSetTimerLen(uint32_t ulCmCtxId, uint32_t ulTimerLen) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    // Zero is refused before the store, so the earlier length stays in force.
    if (ulTimerLen == 0) {
        HTTP_LOG(3, "[HTTP] Invalid value. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, ulTimerLen=%lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), 0ul);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    x->ulTimerLen = ulTimerLen;
    return 0;
}

uint32_t HttpCmGetTimerLen(uint32_t ulCmCtxId, uint32_t *pulTimerVal) {
    HTTP_TRACE();
    // The pointer is tested before the id, so a null pointer gives 201 even for a context in use.
    if (pulTimerVal == nullptr) {
        HTTP_LOG(3, "[HTTP] Invalid CM Context ID. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    uint32_t ulRet = 0;
    HttpCmCtx *x = CheckedCtx(ulCmCtxId, __func__, &ulRet);
    if (x == nullptr) return ulRet;
    *pulTimerVal = x->ulTimerLen;
    return 0;
}

// From a count of 0, three restarts take their length from HttpCmNextReEstLen and raise the count
// to 3; the fourth waits kHttpCmReEstPauseMs and sets the count back to 0, which begins the next
// round.
uint32_t HttpCmRestartEstTimer(HttpCmCtx *x, HttpCmCb *b) {
    HTTP_TRACE();
    uint32_t ulLen = 0;
    if (b->ulRstCount > 2) {
        ulLen = kHttpCmReEstPauseMs;
        b->ulRstCount = 0;
    } else {
        ulLen = HttpCmNextReEstLen(x);
        b->ulRstCount++;
    }
    if (HttpStartTimer(x->pCmCbTimerGrp, x->ulHttpCmCtxId, HTTP_CM_CB_ID_INDEX(b->ulHttpCmCbId), HTTP_CM_TIMER_LINK,
                       b->ulTimerSeq, ulLen) != 0) {
        // The flag says that a link timer is running, so it is cleared here and set only after a
        // successful start.
        b->ulFlags &= ~HTTP_CM_CB_FLAG_START_TIMER;
        HTTP_LOG(1, "[HTTP] Call HttpStartTimer Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enLinkType=%d, enTimeType=%d, ulTimerLen=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(b->enLinkType),
                 static_cast<int>(HTTP_CM_TIMER_LINK), static_cast<unsigned long>(ulLen));
        // The log above still reads the link's fields, so the link is freed after it. A caller
        // that gets 225 must not go on using the link.
        static_cast<void>(HttpCmFreeCmCb(x, b));
        return HTTP_ERR(225);
    }
    b->ulFlags |= HTTP_CM_CB_FLAG_START_TIMER;
    return 0;
}

}  // extern "C"
