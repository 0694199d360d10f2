// The TLS connect of a link through the host.
#include "cm_internal.h"
#include "diag.h"

// Starts the TLS connect of one link through the function the host registered. The link must carry
// a TLS context that is not being freed; its timer is started, the link is tied to the TLS context
// under the context mutex, and the host is called last. A failure after the timer start stops the
// timer again before returning.
HTTP_SOURCE_FILE(41, HTTP_LOGMOD_CM)

extern "C" {

uint32_t HttpCmFsmCreateTlsConn(HttpCmCtx *x, HttpCmCb *b) {
    HTTP_TRACE();
    HttpCmTlsCreateConnFunc pfn = g_httpStackCmInfo.stTlsCallback.pfnCreateConn;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_CM_LI_TLS_CREATE_CONN not reg. FUNC: %s, ExtInfo : CmCtxId= %lu, CmCbId = 0x%X, ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, HTTP_ERR(234));
        return HTTP_ERR(234);
    }
    // A context the host is freeing takes no new link.
    if (b->pvTlsCtx == nullptr || b->pvTlsCtx == x->pvTlsCtxFreeing) return HTTP_ERR(237);
    // The timer starts before the host is called, so it covers the whole connect.
    if (HttpCmStartLinkTimer(x, b, 3000) != 0) {
        HTTP_LOG(1, "[HTTP] HTTP_CM_START_TIMER return failed FUNC: %s,  ExtInfo: ulRet=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enTimerName=%d, ulTimerLen=%lu",
                 HTTP_ERR(225), static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                 static_cast<int>(HTTP_CM_TIMER_LINK), 3000ul);
        return HTTP_ERR(15);
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HttpCmStopLinkTimer(x, b);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // A link that already holds an entry in the TLS context keeps it, so a further attempt does
    // not register it twice.
    uint32_t ulRet = b->ulCmTlsCtxCbId == HTTP_INVALID_ID ? HttpCmSetCmCbToTlsCtx(x, b, b->pvTlsCtx) : 0;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCmSetCmCbToTlsCtx fail. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, ulRet);
        HttpCmStopLinkTimer(x, b);
        return ulRet;
    }
    // The context mutex has been released by now, so the host is not called under it.
    ulRet = pfn(x->ulHttpCmCtxId, b->ulHttpCmCbId, b->ulTptLinkId, b->ulTptTimeStamp, b->pvTlsCtx, b->ulTlsParam, 0);
    if (ulRet == 0) {
        b->bIsTlsConn = 1;
        return 0;
    }
    HttpCmStatCall(2, 23);
    HTTP_LOG(2, "[HTTP] HTTP_CM_LI_TLS_CREATE_CONN fail. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, ulRet=0x%X",
             static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, ulRet);
    HttpCmStopLinkTimer(x, b);
    // Undoes the tie made above, which changes shared context data and so needs the mutex again.
    if (HTTP_CM_LOCK(x->pCmCtxMutex) == 0) {
        HttpCmSetCmCbToTlsCtxEndServer(x, b);
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    return ulRet;
}

}  // extern "C"
