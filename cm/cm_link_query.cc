// The query of one link's information by its id (configuration get id 12).
#include "cm_internal.h"
#include "diag.h"

// Copies one link's ids, state, types, ports and addresses into a structure the caller supplies.
// The ids are first turned into a pointer into the context's link array without any lock; the
// entry point then takes that link's mutex, tests that the entry is in use and copies while still
// holding it. The caller owns both address buffers and gives their capacity in the count fields.
HTTP_SOURCE_FILE(173, HTTP_LOGMOD_CM)

namespace {
// The context id is range-checked before it is looked up, and only the index part of the link id
// is compared with the array size. Whether the link is in use is left to the caller, who has its
// mutex by then. On an error *ppstCmCb stays null.
uint32_t HttpCmGetLinkInfoFetchCmCb(uint32_t ulCtxId, HttpCmLinkInfoByCmCb *p, HttpCmCb **ppstCmCb) {
    *ppstCmCb = nullptr;
    if (p->stLinkInfo.pstLocIpAddrList == nullptr || p->stLinkInfo.pstRemIpAddrList == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, LocAddr=%p, RemAddr=%p",
                       static_cast<unsigned long>(ulCtxId), static_cast<void *>(p->stLinkInfo.pstLocIpAddrList),
                       static_cast<void *>(p->stLinkInfo.pstRemIpAddrList));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    if (ulCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid Ctx Id. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                       static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCtxId);
    if (x == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Ctx Id not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu", static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(201);
    }
    const uint32_t ulIdx = HTTP_CM_CB_ID_INDEX(p->ulHttpCmCbId);
    if (ulIdx >= x->ulMaxCmCbNum) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid CM Id. FUNC : %s, ExtInfo : ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, MaxId = %lu",
                       static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(p->ulHttpCmCbId),
                       static_cast<unsigned long>(x->ulMaxCmCbNum));
        return HTTP_ERR(202);
    }
    *ppstCmCb = &x->pstCmCbArray[ulIdx];
    return 0;
}

// *pulNum is the buffer's capacity on entry and the number of addresses on return: a capacity of 4
// and a source holding one address gives 1. In other cases neither the buffer nor the count is
// written.
void CopyOne(const HttpEndPointAddr &src, uint32_t *pulNum, HttpIpAddr *pstBuf) {
    if (src.ulIpAddrNum == 1 && src.pstIpAddrList != nullptr && *pulNum >= 1) {
        pstBuf[0] = src.pstIpAddrList[0];
        *pulNum = 1;
    }
}
}  // namespace

extern "C" {

// Reads live link fields without locking, so the link's mutex must be held, as it is in
// HttpCmGetLinkInfoByCmCbId. The address lists are not touched here.
void HttpCmFillLinkInfo(const HttpCmCb *b, HttpCmLinkInfo *r) {
    r->ulHttpCmCtxId = b->ulHttpCmCtxId;
    r->ulHttpCmCbId = b->ulHttpCmCbId;
    r->enLinkState = b->enLinkState;
    r->ulUserLinkId = b->ulUserLinkId;
    r->bIsServer = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0 ? 1 : 0;
    r->enLinkType = b->enLinkType;
    r->enProtType = b->enProtType;
    r->iLocPort = b->stLocEndPoint.iPort;
    r->iRemPort = b->stRemEndPoint.iPort;
}

uint32_t HttpCmGetLinkInfoByCmCbId(uint32_t ulHttpCmCtxId, HttpCmLinkInfoByCmCb *p) {
    HTTP_TRACE();
    HttpCmCb *b = nullptr;
    uint32_t ulRet = HttpCmGetLinkInfoFetchCmCb(ulHttpCmCtxId, p, &b);
    if (ulRet != 0) return ulRet;
    ulRet = HTTP_CM_LOCK(b->pCmCbMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC : %s,  ExtInfo : ulCmCtxId = %lu, ulHttpCmCbId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(p->ulHttpCmCbId),
                 static_cast<unsigned long>(ulRet));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // The entry can be released between the lookup and the lock, so this test counts only with the
    // mutex held.
    if (b->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo : ulHttpCmCtxId= %lu, ulHttpCmCbId = 0x%X, MaxCtxNum = %d, bIsUsed = %d, enLinkState = %d",
                 static_cast<unsigned long>(ulHttpCmCtxId), p->ulHttpCmCbId, static_cast<int>(HTTP_CM_MAX_CTX),
                 static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(205);
    }
    HttpCmLinkInfo &r = p->stLinkInfo;
    HttpCmFillLinkInfo(b, &r);
    CopyOne(b->stLocEndPoint, &r.ulLocIpAddrNum, r.pstLocIpAddrList);
    CopyOne(b->stRemEndPoint, &r.ulRemIpAddrNum, r.pstRemIpAddrList);
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    return 0;
}

}  // extern "C"
