// Dividing and sending message blocks: the block record, the first block of a body, cutting by
// offset, the send loop, the rest after the acknowledgement, and parked blocks.
#include <cstring>

#include "enc_chunk.h"
#include "encode_api.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "dsm_records.h"
#include "values_general.h"
#include "diag.h"

// Cuts message bodies into blocks and hands them to the connection layer. For a body the stack
// divides, HttpCoreDivideFirstBlk leaves one block in the message and keeps the full body in
// hdlRemainBody, with ulRemainOff as the cursor that the send loop and HttpCoreSendRemainBody
// advance. HttpCoreCreateCoreCmMsg must fill the block record before HttpCoreDivideAndSendMsg
// sends it. A body the application divides never uses that cursor here; its later blocks can be
// parked in elements of a per-context pool and sent by HttpCoreSendCachedBody.
HTTP_SOURCE_FILE(15, HTTP_LOGMOD_CORE)

namespace {

// Picks the flag of the message this side sends: the response on a server, the request on a
// client.
uint32_t Finished(const HttpCoreCb *pstCb) {
    return pstCb->bIsServer == 1 ? pstCb->bIsRspMsgFinished : pstCb->bIsReqMsgFinished;
}

// One chunk of hdlData (with the last chunk after it when bLast).
uint32_t EncodeChunk(HttpCoreCtx *pstCtx, HttpRefStrHdl hdlData, uint32_t bLast, HttpRefStrHdl *phdlOut) {
    HttpEncodeAuxData stEnc{};
    HttpMemCp *pstMemCp = &g_httpSmpSspInfo.stSysMemCp;
    const uint32_t ulRet = HttpEncodeChunkedBody(pstMemCp, pstCtx->pCodecContextData, hdlData, bLast, &stEnc, phdlOut);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpEncodeChunkedBody return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
    return ulRet;
}

// The offset is cleared together with the handle because it only has meaning for the body it was
// counted in.
void ReleaseRemain(HttpCoreCb *pstCb) {
    HttpApiSmReleaseRefString(&pstCb->hdlRemainBody);
    pstCb->ulRemainOff = 0;
}

}  // namespace

extern "C" {

// The guard keeps the unsigned subtraction from wrapping: length 10 with offset 12 gives 0, not a
// huge number.
uint32_t HttpCoreRemainLen(const HttpCoreCb *pstCb) {
    const uint32_t ulLen = HttpApiSmGetLenFromRefString(pstCb->hdlRemainBody);
    return ulLen > pstCb->ulRemainOff ? ulLen - pstCb->ulRemainOff : 0;
}

// Builds one piece of hdlBody as a new reference string that the caller must release; hdlBody
// itself is not released. The cursor is only reported through pulNextOff, so the caller has to
// store it. With 2500 bytes and a block size of 1000, offsets 0, 1000 and 2000 give pieces of
// 1000, 1000 and 500. On failure *phdlBlk stays null and *pulNextOff stays at ulOffset.
uint32_t HttpCoreDivideDataBlk(HttpCoreCtx *pstCtx, uint32_t bIsChunk, uint32_t ulDataBlockSize, HttpRefStrHdl hdlBody,
                               uint32_t ulOffset, HttpRefStrHdl *phdlBlk, uint32_t *pulNextOff) {
    HTTP_TRACE();
    *phdlBlk = nullptr;
    *pulNextOff = ulOffset;
    const uint32_t ulLen = HttpApiSmGetLenFromRefString(hdlBody);
    // An empty body or a used-up one is an error here, so callers test for a remaining length
    // before they cut.
    if (ulOffset >= ulLen) return HTTP_ERR(kCoreKindInvalidParam);
    const uint32_t ulRest = ulLen - ulOffset;
    // A block size of 0 means no limit: the whole rest becomes one piece.
    const uint32_t n = (ulDataBlockSize == 0 || ulRest <= ulDataBlockSize) ? ulRest : ulDataBlockSize;
    HttpRefStrHdl hdlPiece = nullptr;
    uint32_t ulRet = HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, n, hdlBody->pucData + ulOffset, &hdlPiece);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCreateRefString return failed FUNC: %s ExtInfo:ulBodyLen=%lu,ulDataBlockSize=%lu,"
                 "pucBodyData=%p,ulResult = 0x%X",
                 static_cast<unsigned long>(ulLen), static_cast<unsigned long>(ulDataBlockSize),
                 static_cast<void *>(hdlBody->pucData), ulRet);
        return ulRet;
    }
    if (bIsChunk == 1) {
        HttpRefStrHdl hdlChunk = nullptr;
        // Only the piece that reaches the end of the body carries the last chunk: for 2500 bytes
        // cut by 1000 that is the one at offset 2000, as 2000 + 500 equals 2500.
        ulRet = EncodeChunk(pstCtx, hdlPiece, ulOffset + n == ulLen ? 1 : 0, &hdlChunk);
        // The raw piece is dropped before the result is tested, so it is released whether or not
        // the encoding worked.
        HttpApiSmReleaseRefString(&hdlPiece);
        if (ulRet != 0) return ulRet;
        hdlPiece = hdlChunk;
    }
    *phdlBlk = hdlPiece;
    *pulNextOff = ulOffset + n;
    return 0;
}

// Chooses the framing and prepares the first block, before the message is encoded. If the
// application divides the body, pstMsg holds just its first part and nothing is cut; otherwise the
// body is complete and is cut when it exceeds the block size. The message's hdlBody may be
// replaced by a chunk or by the first piece.
uint32_t HttpCoreDivideFirstBlk(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstMsg) {
    HTTP_TRACE();
    uint32_t bIsChunkTe = 0;
    HttpDsmHttpMsgIsChunk(pstMsg, &bIsChunkTe);
    uint32_t ulCl = 0;
    const bool bHasCl = HttpDsmHttpMsgIsCLExsit(pstMsg, &ulCl) != 0;
    if (pstCb->bIsUserDivide == 1) {
        // Without a Content-Length the receiver could not know the total, so the body goes
        // chunked; a chunked Transfer-Encoding also wins over a Content-Length.
        const bool bChunk = bIsChunkTe == 1 || !bHasCl;
        pstCb->bIsChunkReq = bChunk ? 1 : 0;
        // HTTP_INVALID_ID stands for no announced length and turns off the comparison below.
        pstCb->ulAnnouncedLen = (!bChunk && bHasCl) ? ulCl : HTTP_INVALID_ID;
        // Counted before the chunk encoding, so chunk sizes and line ends are not counted as body
        // bytes.
        pstCb->ulGivenLen = HttpApiSmGetLenFromRefString(pstMsg->hdlBody);
        if (pstCb->ulAnnouncedLen != HTTP_INVALID_ID && pstCb->ulGivenLen > pstCb->ulAnnouncedLen)
            return HTTP_ERR(kCoreKindInvalidParam);  // more than the Content-Length it announces
        if (bChunk && pstMsg->hdlBody != nullptr) {
            HttpRefStrHdl hdlChunk = nullptr;
            // The last chunk is added only if the application has already marked its message as
            // finished; otherwise more blocks may follow.
            const uint32_t ulRet = EncodeChunk(pstCtx, pstMsg->hdlBody, Finished(pstCb), &hdlChunk);
            if (ulRet != 0) return ulRet;
            // Released only after the encoding succeeded, so on failure the message still holds
            // its own body.
            HttpApiSmReleaseRefString(&pstMsg->hdlBody);
            pstMsg->hdlBody = hdlChunk;
        }
        return 0;
    }
    if (pstMsg->hdlBody == nullptr) return 0;
    // Kept for the one retry, which sends the body whole again.
    static_cast<void>(HttpApiSmCopyRefString(pstMsg->hdlBody, &pstCb->hdlWholeBody));
    // The same block size applies to requests and responses; 0 switches dividing off.
    const uint32_t ulSize = pstCtx->ulReqDataBlockSize;
    if (ulSize == 0) {
        pstCb->bIsChunkReq = 0;
        return 0;
    }
    const uint32_t ulLen = HttpApiSmGetLenFromRefString(pstMsg->hdlBody);
    if (ulLen == 0 || pstMsg->hdlBody->pucData == nullptr) {
        HTTP_LOG(2, "[HTTP] Message body invalid FUNC: %s ExtInfo: ulHttpCoreCtxId = %d, ulHttpCbId = %d,ulBodyLen = 0x%X",
                 static_cast<int>(pstCtx->ulCoreCtxId), static_cast<int>(pstCb->ulCoreCbId), ulLen);
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    // A body of exactly the block size is not cut. With a size of 1000, 1000 bytes go out whole,
    // while 1001 bytes become blocks of 1000 and 1.
    if (ulLen <= ulSize) {
        pstCb->bIsChunkReq = 0;
        return 0;
    }
    const HttpVersion &v = pstMsg->bRequest == 1 ? pstMsg->unStartLine.stRequestLine.stHttpVersion
                                                 : pstMsg->unStartLine.stStatusLine.stHttpVersion;
    // Chunked encoding exists from HTTP/1.1 on, so a 1.0 message without a chunked
    // Transfer-Encoding is cut into raw pieces. A Content-Length also leads to raw pieces, unless
    // the message asks for chunks.
    const bool bChunk = bIsChunkTe == 1 || (!bHasCl && v.ucMajor == 1 && v.ucMinor == 1);
    pstCb->bIsChunkReq = bChunk ? 1 : 0;
    HttpRefStrHdl hdlFirst = nullptr;
    uint32_t ulNext = 0;
    // The body is longer than a non-zero block size here, so ulNext becomes ulSize and a rest
    // always remains.
    const uint32_t ulRet = HttpCoreDivideDataBlk(pstCtx, pstCb->bIsChunkReq, ulSize, pstMsg->hdlBody, 0, &hdlFirst, &ulNext);
    if (ulRet != 0) return ulRet;
    // Drops a rest left from an earlier body first, since overwriting the handle would leak its
    // reference.
    ReleaseRemain(pstCb);
    pstCb->hdlRemainBody = pstMsg->hdlBody;  // the message's reference moves to the rest
    // hdlRemainBody is the full body, not its tail; only this offset skips what the first block
    // took.
    pstCb->ulRemainOff = ulNext;
    pstMsg->hdlBody = hdlFirst;
    return 0;
}

// Fills one block record: encoded bytes, method, message type and addresses. With a null pstMsg
// nothing is encoded and pstBlk->pstMsg stays null, for the caller to put a continuation piece
// there.
uint32_t HttpCoreCreateCoreCmMsg(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstMsg, uint32_t enMsgType,
                                 HttpCoreCmMsg *pstBlk, uint32_t *piRelcomReason) {
    HTTP_TRACE();
    std::memset(pstBlk, 0, sizeof(*pstBlk));
    uint32_t ulRet = 0;
    if (pstMsg != nullptr) {
        uint32_t ulCl = 0;
        // For a body the stack divides, the length is computed from what is held; for one the
        // application divides it comes from the Content-Length header, or is HTTP_INVALID_ID if
        // there is none.
        if (pstCb->bIsUserDivide == 0) {
            // The first block and the rest add up to the original body: 1000 raw bytes in the
            // message plus 1500 still to go give 2500. The 64-bit sum cannot wrap, and the clamp
            // keeps a huge total from being taken for the HTTP_INVALID_ID marker.
            uint64_t ullWhole = static_cast<uint64_t>(HttpApiSmGetLenFromRefString(pstMsg->hdlBody)) +
                                HttpCoreRemainLen(pstCb);
            ulCl = ullWhole >= HTTP_INVALID_ID ? HTTP_INVALID_ID - 1 : static_cast<uint32_t>(ullWhole);
        } else if (HttpDsmHttpMsgIsCLExsit(pstMsg, &ulCl) == 0) {
            ulCl = HTTP_INVALID_ID;
        }
        HttpEncodeAuxData stEnc{};
        ulRet = HttpEncodeMsg(pstMsg->pstMemCp, pstCtx->pCodecContextData, pstMsg, pstCb->bIsChunkReq, ulCl, &stEnc,
                              &pstBlk->pstMsg);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpEncodeMsg return failed FUNC: %s ExtInfo: enErrHdr = %d, ulResult = 0x%X",
                     static_cast<int>(stEnc.enErrHdrType), ulRet);
            *piRelcomReason = HTTP_RELCOM_ENCODE_FAIL;
            return ulRet;
        }
    }
    pstBlk->stMethod.enMethodType = pstCb->stMethod.enMethodType;
    pstBlk->stMethod.pstrMethodType = pstCb->stMethod.pstrMethodType;  // in the transaction's memory
    pstBlk->enMsgType = enMsgType;
    ulRet = HttpCoreCopyLocRemEndPointAddr(pstCtx, pstCb, pstBlk, piRelcomReason);
    if (ulRet != 0) {
        HttpApiSmReleaseRefString(&pstBlk->pstMsg);
        return ulRet;
    }
    // This value stands for a body the application divides; HttpCoreDivideAndSendMsg recomputes it
    // for the others.
    pstBlk->bIsLastBlk = pstCb->bIsReqMsgFinished;
    return 0;
}

// Caller holds the block's mutex; the record's bytes are released on every path.
uint32_t HttpCoreDivideAndSendMsg(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpCoreCmMsg *pstBlk, HttpMsg *pstMsg,
                                  uint32_t *piRelcomReason) {
    HTTP_TRACE();
    // Each turn sends the record and then refills it with the next piece. Leaving with 0 does not
    // mean the body is complete: without a connection context the rest stays in hdlRemainBody.
    for (;;) {
        // The cursor already stands behind the piece in the record, so a remaining length of 0
        // means this piece is the last.
        if (pstCb->bIsUserDivide == 0) pstBlk->bIsLastBlk = HttpCoreRemainLen(pstCb) == 0 ? 1 : 0;
        uint32_t ulRet = HttpCoreSendCommMsg(pstCtx, pstCb, pstCb->bIsPerstLink, pstBlk, pstMsg, piRelcomReason);
        HttpApiSmReleaseRefString(&pstBlk->pstMsg);
        if (ulRet != 0) return ulRet;
        // An acknowledgement made inside the call may have sent the rest already.
        if (pstBlk->bIsLastBlk == 1 || pstCb->bIsUserDivide == 1 || pstCb->ulHttpCmCtxId == HTTP_INVALID_ID ||
            HttpCoreRemainLen(pstCb) == 0)
            return 0;
        // A rest is known to exist at this point, so the cut below cannot fail for an offset at
        // the end.
        uint32_t ulNext = 0;
        ulRet = HttpCoreDivideDataBlk(pstCtx, pstCb->bIsChunkReq, pstCtx->ulReqDataBlockSize, pstCb->hdlRemainBody,
                                      pstCb->ulRemainOff, &pstBlk->pstMsg, &ulNext);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpCoreDivideDataBlk return failed FUNC: %s ExtInfo: ulHttpCoreCtxId = %d, ulHttpCbId = "
                     "%d, bIsChunk = %d ulReqDataBlockSize = %d, ulResult = 0x%X",
                     static_cast<int>(pstCtx->ulCoreCtxId), static_cast<int>(pstCb->ulCoreCbId),
                     static_cast<int>(pstCb->bIsChunkReq), static_cast<int>(pstCtx->ulReqDataBlockSize), ulRet);
            *piRelcomReason = HTTP_RELCOM_INVALID_MSG;
            return ulRet;
        }
        // The cursor moves before the next send, because an acknowledgement handled inside that
        // send may continue from it and would otherwise send this piece twice.
        pstCb->ulRemainOff = ulNext;
        if (HttpCoreRemainLen(pstCb) == 0) ReleaseRemain(pstCb);
        // The start line and headers went out with the first block, so later turns are
        // continuations and carry no message.
        pstBlk->enMsgType = pstCb->bIsServer == 1 ? HTTP_MSG_TYPE_RSP_CONT : HTTP_MSG_TYPE_REQ_CONT;
        pstMsg = nullptr;
    }
}

// Caller holds the block's mutex. A failure releases the transaction.
uint32_t HttpCoreSendRemainBody(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    // Having nothing left counts as success, so this can be called on any acknowledgement.
    if (HttpCoreRemainLen(pstCb) == 0) return 0;
    uint32_t ulReason = HTTP_RELCOM_NONE;
    HttpCoreCmMsg stBlk{};
    // The null message leaves the data empty; the piece cut below is put into the record instead.
    uint32_t ulRet = HttpCoreCreateCoreCmMsg(pstCtx, pstCb, nullptr, pstCb->bIsServer == 1 ? HTTP_MSG_TYPE_RSP_CONT
                                                                                            : HTTP_MSG_TYPE_REQ_CONT,
                                             &stBlk, &ulReason);
    uint32_t ulNext = 0;
    if (ulRet == 0) {
        ulRet = HttpCoreDivideDataBlk(pstCtx, pstCb->bIsChunkReq, pstCtx->ulReqDataBlockSize, pstCb->hdlRemainBody,
                                      pstCb->ulRemainOff, &stBlk.pstMsg, &ulNext);
        if (ulRet != 0) ulReason = HTTP_RELCOM_NO_RES;
    }
    if (ulRet == 0) {
        pstCb->ulRemainOff = ulNext;
        if (HttpCoreRemainLen(pstCb) == 0) ReleaseRemain(pstCb);
        ulRet = HttpCoreDivideAndSendMsg(pstCtx, pstCb, &stBlk, nullptr, &ulReason);
    }
    HttpApiSmReleaseRefString(&stBlk.pstMsg);
    // Lock errors and those HttpCoreSendLeftTxn accepts skip the release here. After any other
    // error the caller must treat pstCb as gone.
    if (ulRet != 0 && !HttpCoreSendLeftTxn(ulRet) && HTTP_ERR_KIND(ulRet) != kCoreKindLock)
        HttpCoreFreeCbSendRelcomRsp(pstCtx, pstCb, ulReason, HTTP_REL_BOTH, HTTP_INVALID_ID, HTTP_INVALID_ID);
    return ulRet;
}

// Caller holds the block's mutex. A failure releases the transaction.
uint32_t HttpCoreSendCachedBody(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    while (pstCb->stCoreCachedSendMsgList.pstHead != nullptr) {
        // The cast relies on stNode being at the start of HttpCoreCachedMsg.
        auto *pstElem = reinterpret_cast<HttpCoreCachedMsg *>(pstCb->stCoreCachedSendMsgList.pstHead);
        HttpCoreCmMsg stBlk{};
        stBlk.stMethod.enMethodType = HTTP_INVALID_ID;
        stBlk.enMsgType = pstCb->bIsServer == 1 ? HTTP_MSG_TYPE_RSP_CONT : HTTP_MSG_TYPE_REQ_CONT;
        stBlk.bIsLastBlk = pstElem->bIsLastBlk;
        uint32_t ulReason = HTTP_RELCOM_NONE;
        // The record gets a reference of its own, so releasing it after the send does not take
        // away the one the parked element holds.
        uint32_t ulRet = HttpApiSmCopyRefString(pstElem->hdlData, &stBlk.pstMsg);
        if (ulRet == 0) ulRet = HttpCoreSendCommMsg(pstCtx, pstCb, pstCb->bIsPerstLink, &stBlk, nullptr, &ulReason);
        HttpApiSmReleaseRefString(&stBlk.pstMsg);
        if (ulRet != 0) {
            if (!HttpCoreSendLeftTxn(ulRet) && HTTP_ERR_KIND(ulRet) != kCoreKindLock)
                HttpCoreFreeCbSendRelcomRsp(pstCtx, pstCb, ulReason, HTTP_REL_BOTH, HTTP_INVALID_ID, HTTP_INVALID_ID);
            return ulRet;
        }
        // hCtxMutex guards the list and the element pool. It is taken here only for the removal
        // and is not held by this function across the send.
        if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex) != 0) return HTTP_ERR(kCoreKindLock);
        HttpListDelNode(&pstCb->stCoreCachedSendMsgList, &pstElem->stNode);
        HttpCoreFreeCachedMsg(pstCtx, pstElem);
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
        // A server's response is complete with its last block: nothing is left to wait for.
        if (stBlk.bIsLastBlk == 1 && pstCb->bIsServer == 1) {
            HttpCoreFreeCb(pstCtx, pstCb->ulCoreCbId, pstCb);
            return 0;
        }
    }
    return 0;
}

// Caller holds the block's mutex; takes hCtxMutex. The caller keeps its own reference.
uint32_t HttpCoreSaveCachedMsg(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpRefStrHdl hdlData, uint32_t ulDirection,
                               uint32_t *piRelcomReason) {
    // ulDirection 1 parks a block to send; any other value parks a received one.
    HTTP_TRACE();
    if (pstCtx->hdlCoreCachedMsgList == nullptr) {
        *piRelcomReason = HTTP_RELCOM_NO_RES;
        return HTTP_ERR(kCoreKindNoParkElem);
    }
    if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex) != 0) return HTTP_ERR(kCoreKindLock);
    void *pvElem = nullptr;
    uint32_t ulIndex = 0;
    uint32_t ulRet = HttpLstmGetFreeElement(pstCtx->hdlCoreCachedMsgList, &pvElem, &ulIndex);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Call HttpLstmGetFreeElement failed. FUNC: %s, ExtInfo: hdlCoreCachedMsgList=%p, "
                 "ulHttpCoreCtxId=%lu, , ulHttpCoreCbId=%lu",
                 static_cast<void *>(pstCtx->hdlCoreCachedMsgList), static_cast<unsigned long>(pstCtx->ulCoreCtxId),
                 static_cast<unsigned long>(pstCb->ulCoreCbId));
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
        *piRelcomReason = HTTP_RELCOM_NO_RES;
        return HTTP_ERR(kCoreKindNoParkElem);
    }
    // The index from the pool also selects the array slot, which is cleared so that nothing from
    // an earlier use remains.
    auto *pstElem = &pstCtx->pstCoreCachedMsgArray[ulIndex];
    std::memset(pstElem, 0, sizeof(*pstElem));
    pstElem->bIsUsed = 1;
    pstElem->ulCoreCachedMsgCbId = ulIndex;
    pstElem->ulCoreCbId = pstCb->ulCoreCbId;
    // A received block ends the message the peer sends, a block to send the one this side sends.
    pstElem->bIsLastBlk = ulDirection == 1 ? Finished(pstCb)
                                           : (pstCb->bIsServer == 1 ? pstCb->bIsReqMsgFinished : pstCb->bIsRspMsgFinished);
    // A received block may come without data and is still parked, for its last-block flag. A block
    // to send without data is refused.
    ulRet = hdlData != nullptr ? HttpApiSmCopyRefString(hdlData, &pstElem->hdlData)
                               : (ulDirection == 1 ? HTTP_ERR(kCoreKindInvalidParam) : 0);
    if (ulRet != 0) {
        // The element is not on a list yet, so it goes back without being unlinked.
        HttpCoreFreeCachedMsg(pstCtx, pstElem);
        *piRelcomReason = HTTP_RELCOM_NO_RES;
    } else {
        HttpListAddNode(ulDirection == 1 ? &pstCb->stCoreCachedSendMsgList : &pstCb->stCoreCachedRecvMsgList,
                        &pstElem->stNode);
    }
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCtx->hCtxMutex);
    return ulRet;
}

}  // extern "C"
