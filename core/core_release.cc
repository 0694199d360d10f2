// Release of transactions and the core's last-error record.
#include <cstring>

#include "encode_api.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Ends a transaction from one place: the block is freed first, and the application and the peer
// side are then told from a copy of its fields. The release type picks which of the two hears of
// it, and a server can answer with an error response instead of a release request. Down-calls run
// with the block's mutex unlocked, while the application's indication runs with it held. The error
// response can also be sent for a block still in use, and its sender then does the unlocking
// itself. The last-error record stands apart from this and only unpacks an error code into a
// module-wide structure.
HTTP_SOURCE_FILE(14, HTTP_LOGMOD_CORE)

extern "C" {

// Written without a lock: one record per module, each write replaces the last.
void HttpCoreSetLastErr(HttpCoreCtx * /*pstCtx*/, HttpCoreCb * /*pstCb*/, uint32_t ulCoreCbId,
                        uint32_t ulErrCode, const char *pucFunc, const char *pucErrInfo) {
    HttpCoreLastErr &e = g_httpStackCoreInfo.stLastErr;
    e.ulRetValue = ulErrCode & 0xFFFu;
    e.ulFileID = ulErrCode >> 24;
    e.ulLine = (ulErrCode >> 10) & 0x3FFCu;
    // Only the pointer is stored, so the name must outlive the record.
    e.pucFunc = pucFunc;
    e.ulCBID = ulCoreCbId;
    HTTP_MEMSET_S(e.ucErrInfo, sizeof(e.ucErrInfo), 0, sizeof(e.ucErrInfo));
    if (pucErrInfo == nullptr) return;
    // At most size - 1 bytes go over the zeroed buffer: a longer text is cut and the last byte
    // stays 0 as terminator.
    size_t n = strnlen(pucErrInfo, sizeof(e.ucErrInfo) - 1);
    if (n != 0) HTTP_MEMCPY_S(e.ucErrInfo, sizeof(e.ucErrInfo) - 1, pucErrInfo, n);
}

}  // extern "C"

namespace {

// What the release keeps of a transaction for the steps after its free.
struct Kept {
    uint32_t ulCtxId, ulCbId, ulCmCtxId, ulCmCbId, ulTimeStamp, ulUsrCtxId, ulUsrCbId;
    bool bPreFetch, bServer;
    HttpCoreAuxData stAux;
    // Referenced for a server only, to give the error response the request's HTTP version; null
    // otherwise.
    HttpMsg *pstReq;
};

// Unlocks around a down-call of the release (the release request, or a server's error
// response) and takes the mutex back (a failure is logged and recorded for the entry). Caller
// holds hMutex.
template <typename Call>
void DownCallUnlocked(void *hMutex, HttpCoreCb *pstCb, const Kept &k, Call call) {
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), hMutex);
    call();
    // The block was freed before this call and may already serve another transaction, so the note
    // is taken after the call and accepts whoever is there; only a failure to relock is acted on.
    const HttpCoreCbIdent stAny = HttpCoreCbNote(pstCb);
    const uint32_t ulRet = HttpCoreRelockAfterCall(pstCb, &stAny);
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock)
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId = %u, ulResult = %lu ",
                 static_cast<unsigned long>(k.ulCtxId), k.ulCbId, static_cast<unsigned long>(ulRet));
}

void RelcomDownCall(void *hMutex, HttpCoreCb *pstCb, Kept &k) {
    HttpCoreRelcomReqFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_CORE_RELCOM_REQ);
    if (pfn == nullptr) return;
    DownCallUnlocked(hMutex, pstCb, k,
                     [&] { static_cast<void>(pfn(k.ulCtxId, k.ulCbId, k.ulCmCtxId, k.ulCmCbId, k.ulTimeStamp, &k.stAux)); });
}

// Builds a response without a body, whose reference the caller must release; null when no message
// can be created. The version follows the request if there is one and is 1.1 otherwise, and
// HTTP_INVALID_ID as status becomes 500.
HttpMsg *NewErrRsp(uint32_t ulStatus, const HttpMsg *pstReq) {
    HttpMsg *pstRsp = nullptr;
    if (HttpApiDsmCreateMsg(&pstRsp) != 0) return nullptr;
    pstRsp->bRequest = 0;
    pstRsp->pstRemoteAddr = nullptr;
    HttpStatusLine &l = pstRsp->unStartLine.stStatusLine;
    l.stHttpVersion = pstReq != nullptr ? pstReq->unStartLine.stRequestLine.stHttpVersion : HttpVersion{1, 1};
    l.ulHttpStatusCode = ulStatus == HTTP_INVALID_ID ? 500 : ulStatus;
    l.stReasonPhrase = HttpSmString{0, nullptr};
    return pstRsp;
}

}  // namespace

extern "C" {

void HttpCoreFreeCbSendRelcomRsp(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t iRelcomReason, uint32_t ulRelType,
                                 uint32_t ulStatusCode, uint32_t bIsPerstLink) {
    HTTP_TRACE();
    if (pstCb->bIsUsed != 1) return;  // released already: one indication, one down-call
    // With a type other than these three, neither the application nor the peer hears of the end.
    if (ulRelType != HTTP_REL_IND && ulRelType != HTTP_REL_PEER && ulRelType != HTTP_REL_BOTH) {
        HttpCoreFreeCb(pstCtx, pstCb->ulCoreCbId, pstCb);
        return;
    }
    // Once freed, the block can be taken by a new transaction, so what the later steps need is
    // copied now.
    Kept k{pstCb->ulCoreCtxId, pstCb->ulCoreCbId, pstCb->ulHttpCmCtxId, pstCb->ulHttpCmCbId, pstCb->ulTimeStamp,
           pstCb->ulHttpUsrCtxId, pstCb->ulHttpUsrCbId, pstCb->bIsPreFetchReq == 1, pstCb->bIsServer == 1,
           HttpCoreAuxData{}, nullptr};
    if (pstCb->stAuxData.hdlAuxData != nullptr) {
        const uint32_t ulRet = HttpApiSmCopyRefString(pstCb->stAuxData.hdlAuxData, &k.stAux.hdlAuxData);
        // A failed copy does not stop the release, as the block must be freed in any case.
        if (ulRet != 0)
            HTTP_LOG(2,
                     "[HTTP] HttpApiSmCopyRefString return failed FUNC: %s ExtInfo: ulResult = %lu,pstCoreCb = "
                     "%p,ulHttpCoreCbId = %d",
                     static_cast<unsigned long>(ulRet), static_cast<void *>(pstCb), static_cast<int>(k.ulCbId));
    }
    k.stAux.ulUsrData = pstCb->stAuxData.ulUsrData;
    if (k.bServer && pstCb->pstReqMsg != nullptr) static_cast<void>(HttpApiDsmCopyMsgRef(pstCb->pstReqMsg, &k.pstReq));
    void *hMutex = pstCb->hCbMutex;
    HttpCoreFreeCb(pstCtx, k.ulCbId, pstCb);
    // Runs for HTTP_REL_IND and HTTP_REL_BOTH. A client's prefetch transaction is not indicated.
    if (ulRelType != HTTP_REL_PEER) {
        HttpRelcomIndFunc pfn = HttpCoreCallback(g_httpStackCoreInfo.HTTP_RELCOM_IND);
        if (pfn != nullptr && (k.bServer || !k.bPreFetch)) {
            k.stAux.ulCoreCbId = k.ulCbId;
            static_cast<void>(pfn(k.ulCtxId, k.ulUsrCtxId, k.ulUsrCbId, iRelcomReason, &k.stAux));
        }
    }
    // Runs for HTTP_REL_PEER and HTTP_REL_BOTH. On a server a status such as 503 leads to an error
    // response and HTTP_INVALID_ID to a release request; on a client the status is ignored.
    if (ulRelType != HTTP_REL_IND) {
        if (!k.bServer) {
            if (k.ulCmCtxId != HTTP_INVALID_ID) RelcomDownCall(hMutex, pstCb, k);
        } else if (ulStatusCode != HTTP_INVALID_ID) {
            uint32_t ulRet = 0;
            // The null block argument keeps HttpCoreSendErrRsp from unlocking a second time, since
            // DownCallUnlocked has already let the mutex go and takes it back.
            DownCallUnlocked(hMutex, pstCb, k, [&] {
                ulRet = HttpCoreSendErrRsp(k.ulCmCtxId, k.ulCmCbId, k.ulCtxId, k.ulCbId, k.ulTimeStamp, ulStatusCode,
                                           bIsPerstLink, k.pstReq, &k.stAux, nullptr);
            });
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] HttpCoreSendErrRsp return failed FUNC: %s ExtInfo: ulResult = %lu, ulHttpCoreCbId = %d",
                         static_cast<unsigned long>(ulRet), static_cast<int>(k.ulCbId));
        } else {
            RelcomDownCall(hMutex, pstCb, k);
        }
    }
    HttpApiSmReleaseRefString(&k.stAux.hdlAuxData);
    HttpApiDsmReleaseMsgRef(&k.pstReq);
}

// Sends an empty error response as one block. With pstCb set, the caller holds that block's mutex,
// which is let go for the send and taken back; with null, no lock is touched. Steps run only while
// ulRet is 0, so each path past the message's creation reaches the releases at the end. The send
// callback's own result is dropped: 0 means handed over, not delivered.
uint32_t HttpCoreSendErrRsp(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                            uint32_t ulTimeStamp, uint32_t ulStatusCode, uint32_t bIsPerstLink, const HttpMsg *pstReqMsg,
                            HttpCoreAuxData *pstAuxData, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCoreCtxId);
    HttpMsg *pstRsp = NewErrRsp(ulStatusCode, pstReqMsg);
    if (pstRsp == nullptr) return HTTP_ERR(kCoreKindMalloc);
    void *pvCl = nullptr;
    uint32_t ulRet = HttpApiDsmCreateHdr(HTTP_HDR_TYPE_CONTENT_LENGTH, pstRsp->pstMemCp, &pvCl);
    if (ulRet == 0) {
        // Without an explicit length of 0, a client on a kept link could not tell that no body
        // follows.
        static_cast<HttpContentLengthHdr *>(pvCl)->ulContentLength = 0;
        ulRet = HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, pstRsp, pvCl);
    }
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpApiDsmCreateHdr return failed. FUNC: %s ExtInfo:HdrType=%d ulResult = 0x%X",
                 static_cast<int>(HTTP_HDR_TYPE_CONTENT_LENGTH), ulRet);
    if (ulRet == 0 && bIsPerstLink == 0) {
        ulRet = HttpCoreAddCloseItemtoMsg(pstRsp->pstMemCp, pstRsp);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreAddCloseItemtoMsg return failed. FUNC: %s ExtInfo:ulResult = 0x%X", ulRet);
    }
    HttpCoreCmMsg stBlk{};
    if (ulRet == 0) {
        HttpEncodeAuxData stEnc{};
        ulRet = HttpEncodeMsg(pstRsp->pstMemCp, pstCtx->pCodecContextData, pstRsp, 0, 0, &stEnc, &stBlk.pstMsg);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpEncodeMsg return failed. FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
    }
    HttpCoreSendMsgReqFunc pfnSend = HttpCoreCallback(g_httpStackCoreInfo.HTTP_CORE_SEND_MSG_REQ);
    if (ulRet == 0 && pfnSend == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_CORE_SEND_MSG_REQ is NULL!!! FUNC: %s ExtInfo: ");
        ulRet = HTTP_ERR(kCoreKindNullPtr);
    }
    if (ulRet == 0) {
        stBlk.stMethod.enMethodType = HTTP_INVALID_ID;
        stBlk.enMsgType = HTTP_MSG_TYPE_RSP_FIRST;
        stBlk.bIsLastBlk = 1;
        stBlk.stTptLinkInfo.enProtType = 1;
        bool bCount = true;
        if (pstCb != nullptr) {
            // Noted before the unlock, so that the relock can tell whether the same transaction
            // still owns the block.
            const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
            HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
            static_cast<void>(pfnSend(ulCoreCtxId, ulCoreCbId, ulTimeStamp, bIsPerstLink, &stBlk, &ulCmCtxId,
                                      &ulCmCbId, pstAuxData));
            ulRet = HttpCoreRelockAfterCall(pstCb, &stIdent);
            if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) {
                HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId = %u, ulResult = %lu ",
                         static_cast<unsigned long>(ulCoreCtxId), ulCoreCbId, static_cast<unsigned long>(ulRet));
                // A lock failure leaves the response uncounted; if the transaction merely ended
                // meanwhile it is counted, as the message was handed over.
                bCount = false;
            } else if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Core CB is not in Use. FUNC: %s ExtInfo: ulHttpCoreCtxId = %u , ulHttpCoreCbId = %u",
                         ulCoreCtxId, ulCoreCbId);
            }
        } else {
            static_cast<void>(pfnSend(ulCoreCtxId, ulCoreCbId, ulTimeStamp, bIsPerstLink, &stBlk, &ulCmCtxId,
                                      &ulCmCbId, pstAuxData));
        }
        if (bCount) HttpCoreStatInc(pstCtx, kStatSendRspMsg);
    }
    HttpApiSmReleaseRefString(&stBlk.pstMsg);
    HttpApiDsmReleaseMsgRef(&pstRsp);
    return ulRet;
}

}  // extern "C"
