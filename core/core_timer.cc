// Core timers: start and stop of a transaction's timer, and the expiry entry.
#include "core_internal.h"
#include "diag.h"

// Starts and stops a transaction's timer and turns an expiry into a timeout event for its state
// machine. The expiry entry checks the context id, works between the context hooks, locks the
// transaction's block and compares sequence numbers before it dispatches on the timer name.
// bIsStartTimer records whether a timer is running, and the low 16 bits of ulTimerSeqId tie an
// expiry to the start it came from.
HTTP_SOURCE_FILE(7, HTTP_LOGMOD_CORE)

namespace {

constexpr const char kFeedFailed[] = "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X";

// Caller holds the block's mutex.
uint32_t FeedTimeout(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, const char *pcFmt, const char *pcFunc) {
    const uint32_t ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_TIMEOUT, nullptr);
    // The log carries pcFunc, so it names the handler that fed the event and not this helper.
    if (ulRet != 0) HTTP_LOG_AS(2, pcFunc, pcFmt, ulRet);
    return ulRet;
}

}  // namespace

extern "C" {

uint32_t HttpCoreWait1xxTimeoutHdl(HttpCoreCtx *pstCtx, uint32_t /*ulIndex*/, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    return FeedTimeout(pstCtx, pstCb, kFeedFailed, __func__);
}

uint32_t HttpCoreWaitRspTimeoutHdl(HttpCoreCtx *pstCtx, uint32_t /*ulIndex*/, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    return FeedTimeout(pstCtx, pstCb, kFeedFailed, __func__);
}

uint32_t HttpCoreDnsTimeoutHdl(HttpCoreCtx *pstCtx, uint32_t /*ulIndex*/, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    return FeedTimeout(pstCtx, pstCb, " [HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X",
                       __func__);
}

// A running timer is stopped first, so a transaction has at most one. Just the low 16 bits of the
// sequence number go with the timer, the same width the expiry compares. If the start fails the
// flag stays 0, and a later stop has nothing to do.
uint32_t HttpCoreStartTimer(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t enTimerName, uint32_t ulLenMs) {
    HttpCoreStopTimer(pstCtx, pstCb);
    const uint32_t ulRet = HttpStartTimer(pstCtx->hHttpCoreTimerGrp, pstCtx->ulCoreCtxId, pstCb->ulCoreCbId,
                                          enTimerName, pstCb->ulTimerSeqId & 0xFFFFu, ulLenMs);
    pstCb->bIsStartTimer = ulRet == 0 ? 1 : 0;
    return ulRet;
}

// Does nothing when no timer is marked as running, so it can be called twice. The sequence number
// goes by address, which lets the callee change it; an expiry still carrying an older number is
// then dropped by the comparison in the expiry entry.
void HttpCoreStopTimer(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb) {
    if (pstCb->bIsStartTimer == 0) return;
    HttpStopTimer(pstCtx->hHttpCoreTimerGrp, pstCb->ulCoreCbId, &pstCb->ulTimerSeqId);
    pstCb->bIsStartTimer = 0;
}

// Caller holds the block's mutex.
uint32_t HttpCoreTimeOutHandlerByTimerName(uint32_t ulIndex, uint32_t ulCoreCtxId, uint32_t ulTimerName) {
    HTTP_TRACE();
    // Neither index is checked here, so both must already be valid. The expiry entry looks the
    // block up successfully before it calls.
    HttpCoreCtx *pstCtx = &g_httpStackCoreInfo.pstCoreCtx[ulCoreCtxId];
    HttpCoreCb *pstCb = &pstCtx->pHttpCoreCbArray[ulIndex];
    uint32_t ulRet = 0;
    switch (ulTimerName) {
        case WAIT_100_RSP:
            ulRet = HttpCoreWait1xxTimeoutHdl(pstCtx, ulIndex, pstCb);
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] HttpCoreWait1XXimeoutHdl return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
            break;
        case WAIT_RSP:
            ulRet = HttpCoreWaitRspTimeoutHdl(pstCtx, ulIndex, pstCb);
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] HttpCoreWaitRspTimeoutHdl return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
            break;
        case DNS_QUERY:
            ulRet = HttpCoreDnsTimeoutHdl(pstCtx, ulIndex, pstCb);
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] HttpCoreDnsTimeoutHdl return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
            break;
        case WAIT_BODY:
            ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_TIMEOUT, nullptr);
            break;
        default:
            // An unknown timer name is logged but still returns 0, so the caller sees no failure.
            HTTP_NOTICE("[HTTP] Invalid Time Type FUNC: %s ExtInfo: ulTimerName = %d", static_cast<int>(ulTimerName));
            break;
    }
    return ulRet;
}

// ulParam packs three values: context id in bits 24 to 31, timer name in bits 16 to 23, sequence
// number in bits 0 to 15. For example, 0x01020005 gives context 1, timer name 2 and sequence 5.
void HttpApiCoreTimeOutHandlerInner(uint32_t ulIndex, uint32_t ulParam) {
    HTTP_TRACE();
    const uint32_t ulCtxId = ulParam >> 24;
    HttpCoreStatReport(2, 12);
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCtxId);
    HttpCoreCb *pstCb = HttpCoreCbOf(pstCtx, ulIndex);
    if (pstCb == nullptr) {
        HTTP_NOTICE("[HTTP] Invalid parameter FUNC: %s ExtInfo: ulHttpCtxId = %d", static_cast<int>(ulCtxId));
        return;
    }
    const uint32_t ulLock = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulLock != 0) {
        HTTP_LOG(1,
                 "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCtxId = %d, ulHttpCoreCbId = %lu, "
                 "ulResult = %lu",
                 static_cast<int>(ulCtxId), static_cast<unsigned long>(ulIndex),
                 static_cast<unsigned long>(ulLock));
        return;
    }
    // Both checks need the mutex: while this expiry waited for it, the transaction may have ended
    // or its timer may have been stopped or started again.
    if (pstCb->bIsUsed != 1) {
        HTTP_NOTICE("[HTTP] Invalid parameter,Cb is not used FUNC: %s ExtInfo: ulHttpCtxId = %d, ulCoreCbId = %d",
                    static_cast<int>(ulCtxId), static_cast<int>(ulIndex));
    } else if ((pstCb->ulTimerSeqId & 0xFFFFu) != (ulParam & 0xFFFFu)) {
        HTTP_NOTICE("[HTTP] Timer of CoreCB already invalid FUNC: %s ExtInfo: ulHttpCtxId = %d, ulCoreCbId = %d, "
                    "ulTimerSeqId(%lu) should be %lu",
                    static_cast<int>(ulCtxId), static_cast<int>(ulIndex),
                    static_cast<unsigned long>(pstCb->ulTimerSeqId & 0xFFFFu),
                    static_cast<unsigned long>(ulParam & 0xFFFFu));
    } else {
        // Cleared before the dispatch, because this timer has already fired. Clearing it
        // afterwards would wipe the flag of a new timer started while the event is handled.
        pstCb->bIsStartTimer = 0;
        static_cast<void>(HttpCoreTimeOutHandlerByTimerName(ulIndex, ulCtxId, (ulParam >> 16) & 0xFFu));
    }
    HttpCoreCbUnlock(pstCb);  // a release down-call may have lost the mutex
}

void HttpApiCoreTimeOutHandler(uint32_t ulIndex, uint32_t ulParam) {
    HTTP_TRACE();
    const uint32_t ulCtxId = ulParam >> 24;
    // Must come before the hooks and the lookup, since the id is cut from the parameter and can be
    // as high as 255.
    if (ulCtxId >= g_httpStackCoreInfo.HTTP_CORE_MAX_CTX) {
        HTTP_NOTICE("[HTTP] Invalid parameter FUNC: %s ExtInfo: usCxtId = %d", static_cast<int>(ulCtxId));
        return;
    }
    HttpCoreCtxEnter(ulCtxId);
    HttpApiCoreTimeOutHandlerInner(ulIndex, ulParam);
    HttpCoreCtxLeave(ulCtxId);
}

}  // extern "C"
