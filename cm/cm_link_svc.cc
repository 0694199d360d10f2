// Link services used by the foundation: deleting a link's transport connection, ageing the
// least recently used idle link, and the link and message timer expiries.
#include "cm/cm_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(34, HTTP_LOGMOD_CM)

extern "C" {

uint32_t HttpCmDisconnect(HttpCmCtx *x, HttpCmCb *b, uint32_t /*ulReason*/) {
    HTTP_TRACE();
    HttpCmLiDeleteTlConnectFunc pfn = g_httpStackCmInfo.stCallback.pfnDeleteTlConnect;
    uint32_t ulRet = 0;
    if (pfn != nullptr) ulRet = pfn(x->ulHttpCmCtxId, b->ulHttpCmCbId, b->ulTptLinkId, b->ulTptTimeStamp);
    HttpCmLinkDeleteInd(x, b, "[HTTP] Delete link Indication falied  FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulTlLinkEstTime = %lu, ulTlLinkId = %lu, ulRet = %lu");
    b->ulTptLinkId = HTTP_INVALID_ID;
    b->ulTptTimeStamp = HTTP_INVALID_ID;
    if (b->bIsTlsConn == 1) {
        if (HTTP_CM_LOCK(x->pCmCtxMutex) == 0) {
            HttpCmSetCmCbToTlsCtxEndServer(x, b);
            HTTP_CM_UNLOCK(x->pCmCtxMutex);
        }
        b->bIsTlsConn = 0;
    }
    HttpCmStatAdd(x, HttpCmStat::LinkDelete, 1);
    return ulRet == 0 ? 0 : HTTP_ERR(225);
}

uint32_t HttpCmAgingLinkLru(HttpCmCtx *x) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    HttpListNode *n = x->DynPerstConnList.pstHead;
    if (n == nullptr) {
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(212);
    }
    HttpCmCb *b = HttpCmNodeOwner<HttpCmCb>(n);
    const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    uint32_t ulRet = HTTP_ERR(205);
    // Only if it is still the same idle link at the head of the list.
    if (HttpCmCmCbIsSame(stMark) && b->enLinkState == HTTP_CM_LINK_STATE_CONNECTED &&
        b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST) {
        ulRet = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
        HTTP_NOTICE("[HTTP] FUNC:%s ExtInfo: pstTmpCmCb=%p is Aged.ulCmCtxId=%lu", static_cast<void *>(b),
                    static_cast<unsigned long>(x->ulHttpCmCtxId));
    }
    // 17: the link's mutex was lost around an up-call and is not held any more.
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

uint32_t HttpCmTimeOutEventHandler(HttpCmCtx *x, uint32_t ulIndex, uint32_t ulTimerName, uint32_t ulSeq) {
    HTTP_TRACE();
    static_cast<void>(x);
    static_cast<void>(ulIndex);
    static_cast<void>(ulTimerName);
    static_cast<void>(ulSeq);
    return HTTP_ERR(205);  // the link and message expiries come with the link handlers
}

}  // extern "C"
