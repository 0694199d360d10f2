// Message receipt of client transactions: heads decoded, bodies decoded and combined (or held
// block by block), the size limits, the response check, the cache hand-off, and the event the
// lower interface feeds to the state machine. Everything runs under the transaction's mutex.
#include <cstring>

#include "dec_body.h"
#include "decode_state.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"

// Turns blocks from the connection manager into messages and state machine events, for clients and
// servers. A head block is decoded into a new message and resets the chunk flags and the body
// capacity on the control block; later body blocks rely on these, so a head has to come first.
// Body bytes are either combined into one growing buffer or held as the current block in
// stBodyDataInd, depending on the data block setting. A finished response is offered to the cache,
// which can replace the event with a single retry. The client entry reports processing failures
// through *pulResult, the server entry through its return value.
HTTP_SOURCE_FILE(13, HTTP_LOGMOD_CORE)

namespace {

// Trailer types that never merge into a head: they would change framing, routing or caching.
constexpr uint32_t kTrailerRefused[] = {
    HTTP_HDR_TYPE_CONTENT_LENGTH, HTTP_HDR_TYPE_TRANSFER_ENCODING, HTTP_HDR_TYPE_HOST,
    HTTP_HDR_TYPE_CACHE_CONTROL,  HTTP_HDR_TYPE_EXPIRES,           HTTP_HDR_TYPE_ETAG,
    HTTP_HDR_TYPE_SET_COOKIE,     HTTP_HDR_TYPE_AUTHORIZATION,     HTTP_HDR_TYPE_CONTENT_RANGE,
    HTTP_HDR_TYPE_VARY,
};

// The list is refused outright: an ETag trailer is dropped even when the head carries no ETag.
bool TrailerRefused(uint32_t t) {
    for (uint32_t r : kTrailerRefused)
        if (r == t) return true;
    return false;
}

// Typed trailers the head does not carry are copied into it; the others are dropped.
void MergeTrailers(HttpMsg *pstMsg, const HttpHdrLst *pstTrailers) {
    // The loop starts at 2, so types 0 and 1 are not merged.
    for (uint32_t t = 2; t < HTTP_HDR_TYPE_BUTT; ++t) {
        if (HttpDsmGetHdrBitVal(t, &pstTrailers->stHdrBit) != 1) continue;
        // The head wins over the trailer: a field already present there is not replaced.
        if (TrailerRefused(t) || HttpDsmGetHdrBitVal(t, &pstMsg->stHeader.stHdrBit) == 1) {
            HTTP_LOG(3, "[HTTP] Trailer dropped FUNC: %s ExtInfo: enHdrType = %d", static_cast<int>(t));
            continue;
        }
        const void *pvHdr = HttpDsmGetHdrFromHdrLst(t, pstTrailers);
        // A failed copy costs only this one field; the loop goes on and the response stands.
        if (pvHdr != nullptr && HttpApiDsmCopyHdrToMsg(t, pstMsg, pvHdr) != 0)
            HTTP_LOG(3, "[HTTP] Trailer dropped FUNC: %s ExtInfo: enHdrType = %d", static_cast<int>(t));
    }
}

// The method comes from the transaction because a response does not show that it answers HEAD.
// Such a response may announce a Content-Length of 500 although no body follows, and waiting for
// those bytes would never end.
bool HasNoBody(const HttpCoreCb *pstCb, const HttpMsg *pstRsp) {
    const uint32_t s = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode;
    return pstCb->stMethod.enMethodType == HTTP_METHOD_HEAD || (s >= 100 && s < 200) || s == 204 || s == 304;
}

// Whether the response is complete: by its framing, else by the connection manager's last block.
uint32_t RspFinished(const HttpCoreCb *pstCb, const HttpMsg *pstRsp, uint32_t ulHave, uint32_t bIsLastBlk) {
    // The order matters. Bodiless responses come first, since their length fields announce bytes
    // that are not sent; chunked coding comes next, since it overrides Content-Length in HTTP.
    if (HasNoBody(pstCb, pstRsp)) return bIsLastBlk;
    uint32_t bIsChunk = 0;
    HttpDsmHttpMsgIsChunk(pstRsp, &bIsChunk);
    if (bIsChunk == 1) return pstCb->bIsLastChunk;
    uint32_t ulCl = 0;
    // With a Content-Length of 100, 60 bytes held give 0, while 100 or 120 give 1. Without a
    // length, the body ends with the last block.
    if (HttpDsmHttpMsgIsCLExsit(pstRsp, &ulCl) != 0) return ulHave >= ulCl ? 1 : 0;
    return bIsLastBlk;
}

// Appends bytes to a combined body, growing one buffer geometrically; kind 115 over the limit.
uint32_t HttpCoreCombineBody(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpRefStrHdl *phdlBody, const uint8_t *pucData,
                             uint32_t ulLen) {
    // An empty piece returns before anything is allocated, so a message without body bytes keeps
    // the handle it had.
    if (ulLen == 0) return 0;
    HttpRefStrHdl hdlOld = *phdlBody;
    const uint32_t ulOld = HttpApiSmGetLenFromRefString(hdlOld);
    uint32_t ulNew = 0;
    // A plain 32-bit sum could wrap and slip under the limit: 0xFFFFFFF0 plus 0x20 would become
    // 0x10.
    if (!zor::CheckedAdd(ulOld, ulLen, &ulNew)) {
        HTTP_LOG(2, "[HTTP] BodyLen is too large. Operation overflowed. FUNC: %s, ExtInfo: ulHdlBodyLen=%lu ulSrcBodyLen=%lu",
                 static_cast<unsigned long>(ulOld), static_cast<unsigned long>(ulLen));
        pstCb->enErrReason = HTTP_RELCOM_BODY_TOO_LARGE;
        return HTTP_ERR(kCoreKindBodyTooLarge);
    }
    // The limit applies to the whole combined body, not to this piece, and a total equal to it
    // still fits.
    if (ulNew > pstCtx->ulMaxIndDataSize) {
        HTTP_LOG(3, "[HTTP] Ind Data size is too big to store, FUNC: %s ExtInfo: config Max size = %lu, cur size is : %lu",
                 static_cast<unsigned long>(pstCtx->ulMaxIndDataSize), static_cast<unsigned long>(ulNew));
        pstCb->enErrReason = HTTP_RELCOM_BODY_TOO_LARGE;
        return HTTP_ERR(kCoreKindBodyTooLarge);
    }
    // Appending in place needs a sole owner, because another holder of the buffer would see its
    // contents change, and enough room. With 300 bytes held, a capacity of 600 and 200 more bytes,
    // ulNew is 500 and no new buffer is needed.
    if (hdlOld != nullptr && hdlOld->iRefCnt == 1 && pstCb->ulBodyCap >= ulNew) {
        std::memcpy(hdlOld->pucData + ulOld, pucData, ulLen);
        hdlOld->ulLength = ulNew;
        return 0;
    }
    // Computed in 64 bits because doubling a length of 0x80000000 or more would wrap in 32.
    const uint64_t ullTwice = static_cast<uint64_t>(ulNew) * 2;
    uint32_t ulCap = ullTwice > pstCtx->ulMaxIndDataSize ? pstCtx->ulMaxIndDataSize : static_cast<uint32_t>(ullTwice);
    // With a limit of 10000, a total of 100 gets 256 bytes, 300 gets 600, and 6000 gets 10000.
    // When the limit itself is below 256, the exact length is used: limit 200 and total 150 give
    // 150.
    if (ulCap < 256) ulCap = 256 > pstCtx->ulMaxIndDataSize ? ulNew : 256;
    if (ulCap < ulNew) ulCap = ulNew;
    HttpRefStrHdl hdlNew = nullptr;
    const uint32_t ulRet = HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, ulCap, nullptr, &hdlNew);
    // On failure the old body, its handle and ulBodyCap are still untouched.
    if (ulRet != 0) return ulRet;
    if (ulOld != 0) std::memcpy(hdlNew->pucData, hdlOld->pucData, ulOld);
    std::memcpy(hdlNew->pucData + ulOld, pucData, ulLen);
    hdlNew->ulLength = ulNew;  // the rest of the block is room to grow into
    // Must describe the buffer now in *phdlBody, because the in-place branch trusts it as the
    // bound for its memcpy.
    pstCb->ulBodyCap = ulCap;
    // Released only after its bytes were copied. If others still hold the old buffer, they keep it
    // unchanged.
    HttpApiSmReleaseRefString(phdlBody);
    *phdlBody = hdlNew;
    return 0;
}

// One list serves the transaction: it is allocated from its pool and cleared on first use, then
// handed out again for later blocks, so trailers found earlier are still in it.
HttpHdrLst *TrailerList(HttpCoreCb *pstCb) {
    if (pstCb->stBodyDataInd.pstTrailer == nullptr) {
        auto *p = static_cast<HttpHdrLst *>(HttpMemCpAlloc(pstCb->pMemCp, sizeof(HttpHdrLst)));
        if (p == nullptr) {
            HTTP_LOG(1, "[HTTP] Alloc memory for Trailer EntityHeader failed. FUNC: %s ");
            return nullptr;
        }
        std::memset(p, 0, sizeof(*p));
        pstCb->stBodyDataInd.pstTrailer = p;
    }
    return pstCb->stBodyDataInd.pstTrailer;
}

// Chunked text into a fresh body; the trailers into pstTrailers.
uint32_t DecodeChunks(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMemCp *pstMemCp, const HttpSmString *pstText,
                      HttpHdrLst *pstTrailers, HttpRefStrHdl *phdlOut) {
    HttpDecodeAuxData stAux{};
    uint32_t bFinished = 0;
    const uint32_t ulRet = HttpDecodeChunkBody(pstCtx->pCodecContextData, pstMemCp, pstText, &stAux, pstTrailers,
                                               phdlOut, &pstCb->stAuxData.stTrailerSpan, &bFinished);
    // The flag is only raised here. The head handlers clear it, so once the last chunk is seen it
    // stays set through the rest of the message.
    if (ulRet == 0 && bFinished == 1) pstCb->bIsLastChunk = 1;
    return ulRet;
}

// Body bytes of a response (the text after a head, or a 203 block).
// bCombine: the bytes go into the message whatever the mode (the body that came with a request head).
uint32_t HttpCoreBodyRecvHdl(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp, const HttpSmString *pstText,
                             bool bCombine = false) {
    if (pstText->ulLength == 0) return 0;
    const bool bBlocks = !bCombine && pstCtx->bIsDataBlockInd.Get() == 1;
    // Once the head has been indicated, bytes no longer join the message body but go to the data
    // indication, even when they are combined. With block mode off and the head not yet indicated,
    // they go into the message.
    HttpRefStrHdl *phdlTarget = (bBlocks || pstCb->bIsHeaderIndicated == 1) ? &pstCb->stBodyDataInd.hdlBody
                                                                             : &pstRsp->hdlBody;
    if (pstCb->bIsChunkInd == 0) {
        const uint32_t ulLimit = HttpGetDecMaxBodySizeAllocLimitInner(pstCtx->pCodecContextData);
        // This bounds a single block of unchunked text; the total is bounded in
        // HttpCoreCombineBody.
        if (pstText->ulLength > ulLimit) {
            HTTP_LOG(2, "[HTTP] Body len exceeded one time mem alloc max limit. FUNC: %s ExtInfo: stMsgBody.ulLength=%lu, "
                        "ulMaxBodySizeAllocLimit=%lu",
                     static_cast<unsigned long>(pstText->ulLength), static_cast<unsigned long>(ulLimit));
            return HTTP_ERR(kCoreKindInvalidParam);
        }
        // In block mode each block replaces the one before it, so the previous reference is
        // released first and hdlBody holds just the newest bytes.
        if (bBlocks) {
            HttpApiSmReleaseRefString(phdlTarget);
            return HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, pstText->ulLength, pstText->pucData, phdlTarget);
        }
        return HttpCoreCombineBody(pstCtx, pstCb, phdlTarget, pstText->pucData, pstText->ulLength);
    }
    if (bBlocks) {
        HttpApiSmReleaseRefString(phdlTarget);
        // Trailers stay in their own list here and are not merged into the head, unlike in the
        // combined path below.
        HttpHdrLst *pstTrailers = TrailerList(pstCb);
        if (pstTrailers == nullptr) return HTTP_ERR(kCoreKindMalloc);
        return DecodeChunks(pstCtx, pstCb, pstCb->pMemCp, pstText, pstTrailers, phdlTarget);
    }
    HttpHdrLst *pstTrailers = static_cast<HttpHdrLst *>(HttpMemCpAlloc(pstRsp->pstMemCp, sizeof(HttpHdrLst)));
    if (pstTrailers == nullptr) return HTTP_ERR(kCoreKindCbMem);
    std::memset(pstTrailers, 0, sizeof(*pstTrailers));
    // Chunks are decoded into a temporary body and then appended, so the total limit counts
    // decoded bytes, not chunk framing.
    HttpRefStrHdl hdlChunk = nullptr;
    uint32_t ulRet = DecodeChunks(pstCtx, pstCb, pstRsp->pstMemCp, pstText, pstTrailers, &hdlChunk);
    if (ulRet == 0)
        ulRet = HttpCoreCombineBody(pstCtx, pstCb, phdlTarget, HttpApiSmGetDataFromRefString(hdlChunk),
                                    HttpApiSmGetLenFromRefString(hdlChunk));
    // Runs on success and failure alike; combining has copied the bytes, so the temporary is no
    // longer needed.
    HttpApiSmReleaseRefString(&hdlChunk);
    // Trailers reach the head only after the body itself was decoded and accepted.
    if (ulRet == 0) MergeTrailers(pstRsp, pstTrailers);
    return ulRet;
}

// The cache's answer to a complete response; actions 5 and 6 ask for the one retry.
uint32_t HttpCoreRspRecvCacheHdl(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp, uint32_t *piEvent) {
    HttpCoreStatReport(2, 10);
    uint32_t ulAction = 0;
    uint32_t ulRet = HttpCacheUpdateRspMsg(pstCtx->ulCoreCtxId, pstCb->pstReqMsg, &pstCb->stUriStr,
                                           pstCtx->bIsConvert304To200.Get(), pstCtx->bIsSupportRangeInCache.Get(),
                                           pstCtx->bIsUseCacheDynamicLruPolicy.Get(), pstCtx->ulMaxCacheSize.Get(),
                                           pstRsp, &pstCb->stReqDate, &ulAction);
    if (ulRet != 0) {
        HttpCoreStatReport(2, 11);
        return ulRet;
    }
    // A request the application divided cannot be sent again: its response stands.
    if (pstCb->bIsRetried == 1 || pstCb->bIsUserDivide == 1 || (ulAction != 5 && ulAction != 6)) return 0;
    // The request is changed before it goes out again: action 6 removes its validator, action 5
    // marks it for revalidation.
    ulRet = ulAction == 6 ? HttpCacheRmvValidator(pstCb->pstReqMsg) : HttpCacheMsgMustRevalid(pstCb->pstReqMsg);
    if (ulRet != 0) return ulRet;
    // Set only after the request was changed, and tested above, so a second response asking for a
    // retry is accepted as it stands.
    pstCb->bIsRetried = 1;
    *piEvent = HTTP_CORE_EVT_REQ_RETRY;
    return 0;
}

// The cache sees a response only when it is wanted there, complete, and not yet indicated to the
// application, as a head already handed over could not be taken back for a retry. A cache failure
// is logged and leaves *piEvent alone, so the response is still delivered.
void HandToCache(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpMsg *pstRsp, uint32_t *piEvent) {
    if (pstCb->bIsNeedUpdateCache != 1 || pstCb->bIsRspMsgFinished != 1 || pstCb->bIsHeaderIndicated == 1) return;
    const uint32_t ulRet = HttpCoreRspRecvCacheHdl(pstCtx, pstCb, pstRsp, piEvent);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreRspRecvCacheHdl return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        HttpCoreStatReport(2, 8);
    }
}

// On success the caller owns the new message and must release it or pass it on; on a decode
// failure it is released here. Text after the head comes back in pstBody for the body handler.
uint32_t DecodeHead(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, HttpRefStrHdl hdlBytes, HttpMsg **ppstMsg,
                    HttpSmString *pstBody, uint32_t bRequest = 0) {
    uint32_t ulRet = HttpApiDsmCreateMsg(ppstMsg);
    if (ulRet != 0) return ulRet;
    HttpDecodeAuxData stAux{};
    // Cleared so that a failed decode does not leave the span of an earlier head behind.
    pstCb->stAuxData.stHdrSpan = HttpSmString{};
    ulRet = HttpDecodeMsg(pstCtx->pCodecContextData, hdlBytes, *ppstMsg, bRequest, &stAux, &pstCb->stAuxData.stHdrSpan, pstBody);
    if (ulRet != 0) HttpApiDsmReleaseMsgRef(ppstMsg);
    return ulRet;
}

uint32_t HttpCoreRspRecvHdl(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, const HttpCoreCmMsg *pstBlk, uint32_t *piEvent,
                            HttpMsg **ppstRsp) {
    *piEvent = HTTP_CORE_EVT_DECODE_FAIL;
    // The handle may still hold the raw bytes of an earlier response, so that reference is dropped
    // before it is overwritten.
    HttpApiSmReleaseRefString(&pstCb->hdlRawMsg);
    uint32_t ulRet = HttpApiSmCopyRefString(pstBlk->pstMsg, &pstCb->hdlRawMsg);
    HttpSmString stBody{};
    if (ulRet == 0) ulRet = DecodeHead(pstCtx, pstCb, pstBlk->pstMsg, ppstRsp, &stBody);
    if (ulRet != 0) return ulRet;
    HttpMsg *pstRsp = *ppstRsp;
    uint32_t bIsChunk = 0;
    HttpDsmHttpMsgIsChunk(pstRsp, &bIsChunk);
    pstCb->bIsChunkInd = bIsChunk == 1 ? 1 : 0;
    pstCb->bIsLastChunk = 0;
    // The capacity belongs to the previous body's buffer. A stale 4096 would let
    // HttpCoreCombineBody append past the end of a new 256-byte buffer.
    pstCb->ulBodyCap = 0;
    // The body that came with the head goes into the response in either mode: indicated block by
    // block, only later blocks come as data indications, so these bytes travel with the head.
    ulRet = HttpCoreBodyRecvHdl(pstCtx, pstCb, pstRsp, &stBody, true);
    if (ulRet != 0) {
        // An oversized body is reported as an inner error; other failures keep the decode failure
        // set at the start.
        if (HTTP_ERR_KIND(ulRet) == kCoreKindBodyTooLarge) *piEvent = HTTP_CORE_EVT_INNER_ERR;
        HttpApiDsmReleaseMsgRef(ppstRsp);
        return ulRet;
    }
    *piEvent = HTTP_CORE_EVT_NW_RSP_RECVD;
    // Has to follow the body handler, which sets bIsLastChunk and the body length this decision
    // reads.
    pstCb->bIsRspMsgFinished = RspFinished(pstCb, pstRsp, HttpApiSmGetLenFromRefString(pstRsp->hdlBody), pstBlk->bIsLastBlk);
    const uint32_t s = pstRsp->unStartLine.stStatusLine.ulHttpStatusCode;
    if (s >= 400 && s <= 499) HttpCoreStatReport(2, 13);
    if (s >= 500 && s <= 599) HttpCoreStatReport(2, 14);
    return 0;
}

// Confirms that the block belongs to this transaction. A slot reused since the block was sent has
// a new timestamp, and a server block is refused under the same error. A continuation also needs a
// stored response, because its bytes are added to that message.
uint32_t HttpCoreClientRecvRspValidation(const HttpCoreCb *pstCb, uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                         const HttpCoreCmMsg *pstBlk) {
    if (pstCb->bIsUsed != 1) {
        HTTP_NOTICE("[HTTP] Invalid Core CB FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d,  ulCoreCbId = %lu",
                    static_cast<int>(pstCb->bIsUsed), static_cast<unsigned long>(ulCoreCbId));
        return HTTP_ERR(kCoreKindCb);
    }
    if (pstCb->ulTimeStamp != ulTimeStamp || pstCb->bIsServer == 1) {
        HTTP_LOG(2, "[HTTP] Invalid timestamp. FUNC: %s ExtInfo: corecb.ulTimeStamp=%lu,ulTimeStamp=%lu",
                 static_cast<unsigned long>(pstCb->ulTimeStamp), static_cast<unsigned long>(ulTimeStamp));
        return HTTP_ERR(kCoreKindTimeStamp);
    }
    if (pstBlk->enMsgType == HTTP_MSG_TYPE_RSP_CONT && pstCb->pstRspMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid msg, Core recieved body without headercached,FUNC: %s.");
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    return 0;
}

// The Request-URI's length on the raw start line.
uint32_t RawUriLen(HttpRefStrHdl hdl) {
    // Works on raw bytes, before decoding. For "GET /a HTTP/1.1" the method and the space are
    // passed, ulStart is 4, the scan stops at 6 and the result is 2. A line that ends after the
    // method gives 0.
    const uint8_t *p = HttpApiSmGetDataFromRefString(hdl);
    const uint32_t n = HttpApiSmGetLenFromRefString(hdl);
    uint32_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    while (i < n && p[i] != ' ') ++i;
    while (i < n && p[i] == ' ') ++i;
    const uint32_t ulStart = i;
    while (i < n && p[i] != ' ' && p[i] != '\r' && p[i] != '\n') ++i;
    return i - ulStart;
}

// Exactly 2000 bytes are accepted; 2001 are answered with 414.
constexpr uint32_t kMaxReqUriLen = 2000;

// Body bytes of a request that fail: the error response they get, and the link is not kept.
void SetBodyErrRsp(HttpCoreCb *pstCb, uint32_t ulRet) {
    // 413 is kept for a body over the combined limit; other body errors, such as broken chunks,
    // become 400.
    pstCb->stErrRspInfo = HttpCoreErrRspInfo{0, HTTP_ERR_KIND(ulRet) == kCoreKindBodyTooLarge ? 413u : 400u};
}

uint32_t HttpCoreServerRecvMsgTypeReqOrReqHdr(HttpCoreCtx *pstCtx, uint32_t ulTimeStamp, const HttpCoreCmMsg *pstBlk,
                                              HttpCoreCb *pstCb, HttpMsg **ppstReqMsg, uint32_t *piEvent,
                                              uint32_t *pulCoreCbId) {
    *piEvent = HTTP_CORE_EVT_DECODE_FAIL;
    uint32_t ulRet = HttpApiSmCopyRefString(pstBlk->pstMsg, &pstCb->hdlRawMsg);
    if (ulRet != 0) return ulRet;
    // Checked before decoding, so that an overlong URI gets its own status instead of the 400 of a
    // failed decode.
    if (RawUriLen(pstBlk->pstMsg) > kMaxReqUriLen) {
        pstCb->stErrRspInfo = HttpCoreErrRspInfo{0, 414};
        ulRet = HTTP_ERR(114);
        HTTP_LOG(2, "[HTTP] Request-Uri too long FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    HttpMsg *pstReq = nullptr;
    HttpSmString stBody{};
    ulRet = DecodeHead(pstCtx, pstCb, pstBlk->pstMsg, &pstReq, &stBody, 1);
    if (ulRet != 0) {
        pstCb->stErrRspInfo = HttpCoreErrRspInfo{0, 400};
        return ulRet;
    }
    uint32_t bIsChunk = 0;
    HttpDsmHttpMsgIsChunk(pstReq, &bIsChunk);
    // Body blocks that arrive later have no head to look at, so the framing is remembered on the
    // control block.
    pstCb->bIsChunkInd = bIsChunk == 1 ? 1 : 0;
    pstCb->bIsLastChunk = 0;
    pstCb->ulBodyCap = 0;
    ulRet = HttpCoreBodyRecvHdl(pstCtx, pstCb, pstReq, &stBody, true);
    if (ulRet != 0) {
        if (HTTP_ERR_KIND(ulRet) == kCoreKindBodyTooLarge) *piEvent = HTTP_CORE_EVT_INNER_ERR;
        SetBodyErrRsp(pstCb, ulRet);
        // The request is not yet handed to the caller, so a failure from here on must release it.
        // The later steps share one release at the end.
        HttpApiDsmReleaseMsgRef(&pstReq);
        return ulRet;
    }
    ulRet = HttpCoreAllocCopyRemAddr(pstBlk, pstReq, piEvent);
    if (ulRet == 0) {
        uint32_t b100 = 0;
        // The return value is ignored: b100 starts at 0, so a failed check counts as no
        // 100-continue.
        static_cast<void>(HttpCoreMsgIs100Continue(pstReq, &b100));
        pstReq->bIs100Continue = b100;
        // Points into the same message's start line, so it stays valid exactly as long as the
        // message and is not freed separately.
        pstReq->pstRequestURI = &pstReq->unStartLine.stRequestLine.stRequestURI;
        ulRet = HttpCoreSvrReqMsgCheck(pstCtx, pstReq, &pstCb->stErrRspInfo);
    }
    if (ulRet == 0) {
        // Two signs end a request: the connection manager's last block, or the last chunk of a
        // chunked body, which can come before that block.
        pstCb->bIsReqMsgFinished = pstBlk->bIsLastBlk != 0 ? 1 : 0;
        if (pstCb->bIsChunkInd == 1 && pstCb->bIsLastChunk == 1) pstCb->bIsReqMsgFinished = 1;
        uint32_t ulId = HTTP_INVALID_ID;
        ulRet = HttpCoreClientSetCb(HTTP_INVALID_ID, HTTP_INVALID_ID, 0, pstReq, 0, nullptr, &ulId, pstCb);
        if (ulRet == 0) pstCb->bIsPerstLink = HttpCoreLinkIsPerst(pstReq) == 1 ? 1 : 0;
    }
    if (ulRet != 0) {
        HttpApiDsmReleaseMsgRef(&pstReq);
        return ulRet;
    }
    // The outputs are written only after the last step that can fail. On an error the caller keeps
    // the invalid id and null message set by HttpCoreServerRecvReq.
    pstCb->ulTimeStamp = ulTimeStamp;
    *pulCoreCbId = pstCb->ulCoreCbId;
    *piEvent = HTTP_CORE_EVT_NW_REQ_RECVD;
    *ppstReqMsg = pstReq;
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpCoreServerRecvReq(HttpCoreCtx *pstCtx, uint32_t ulTimeStamp, const HttpCoreCmMsg *pstBlk,
                               HttpCoreCb *pstCb, HttpMsg **ppstReqMsg, uint32_t *piEvent, uint32_t *pulCoreCbId) {
    HTTP_TRACE();
    *ppstReqMsg = nullptr;
    switch (pstBlk->enMsgType) {
        case HTTP_MSG_TYPE_REQ_FIRST:
        case HTTP_MSG_TYPE_REQ_HEAD:
            *pulCoreCbId = HTTP_INVALID_ID;
            return HttpCoreServerRecvMsgTypeReqOrReqHdr(pstCtx, ulTimeStamp, pstBlk, pstCb, ppstReqMsg, piEvent,
                                                        pulCoreCbId);
        case HTTP_MSG_TYPE_REQ_CONT: {
            HttpMsg *pstReq = pstCb->pstReqMsg;
            // Only a view of the block's bytes, valid while the block is held; the body handler
            // copies or decodes from it.
            const HttpSmString stText{HttpApiSmGetLenFromRefString(pstBlk->pstMsg),
                                      HttpApiSmGetDataFromRefString(pstBlk->pstMsg)};
            *piEvent = HTTP_CORE_EVT_DECODE_FAIL;
            const uint32_t ulRet = HttpCoreBodyRecvHdl(pstCtx, pstCb, pstReq, &stText);
            // The request still belongs to the transaction, so it is not released here, unlike a
            // head that fails. The event stays a decode failure whatever the kind; the kind only
            // picks 413 or 400.
            if (ulRet != 0) {
                SetBodyErrRsp(pstCb, ulRet);
                return ulRet;
            }
            pstCb->bIsReqMsgFinished = pstBlk->bIsLastBlk != 0 ? 1 : 0;
            if (pstCb->bIsChunkInd == 1 && pstCb->bIsLastChunk == 1) pstCb->bIsReqMsgFinished = 1;
            *piEvent = HTTP_CORE_EVT_NW_DATA_RECVD;
            *ppstReqMsg = pstReq;
            return 0;
        }
        // Other block types return 0 with a null message and leave *piEvent unwritten.
        default: return 0;
    }
}

uint32_t HttpCoreClientRecvRsp(HttpCoreCtx *pstCtx, uint32_t ulCoreCbId, uint32_t ulTimeStamp, const HttpCoreCmMsg *pstBlk,
                               HttpCoreCb *pstCb, uint32_t *piEvent, uint32_t *pulResult, HttpMsg **ppstRspMsg) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpCoreClientRecvRspValidation(pstCb, ulCoreCbId, ulTimeStamp, pstBlk);
    // The only nonzero return of this function, taken before the outputs are written. After it the
    // caller must read *pulResult, because processing errors also return 0.
    if (ulRet != 0) return ulRet;
    *piEvent = HTTP_CORE_EVT_INVALID_MSG;
    *pulResult = 0;
    *ppstRspMsg = nullptr;
    HttpMsg *pstMsg = nullptr;
    uint32_t ulRes = 0;
    switch (pstBlk->enMsgType) {
        case HTTP_MSG_TYPE_RSP_1XX: {
            HttpSmString stBody{};
            ulRes = DecodeHead(pstCtx, pstCb, pstBlk->pstMsg, &pstMsg, &stBody);
            *piEvent = ulRes == 0 ? HTTP_CORE_EVT_NW_1XX_RECVD : HTTP_CORE_EVT_DECODE_FAIL;
            break;
        }
        case HTTP_MSG_TYPE_RSP_FIRST: ulRes = HttpCoreRspRecvHdl(pstCtx, pstCb, pstBlk, piEvent, &pstMsg); break;
        case HTTP_MSG_TYPE_RSP_CONT: {
            // Borrowed from the transaction, not newly created. This case therefore returns on its
            // own: the common code below releases a rejected message, which would take the stored
            // response away from the transaction.
            pstMsg = pstCb->pstRspMsg;
            const HttpSmString stText{HttpApiSmGetLenFromRefString(pstBlk->pstMsg),
                                      HttpApiSmGetDataFromRefString(pstBlk->pstMsg)};
            *piEvent = HTTP_CORE_EVT_DECODE_FAIL;
            ulRes = HttpCoreBodyRecvHdl(pstCtx, pstCb, pstMsg, &stText);
            if (ulRes == 0) {
                *piEvent = HTTP_CORE_EVT_NW_DATA_RECVD;
                const uint32_t ulHave = HttpApiSmGetLenFromRefString(
                    pstCtx->bIsDataBlockInd.Get() == 1 || pstCb->bIsHeaderIndicated == 1 ? pstCb->stBodyDataInd.hdlBody
                                                                                        : pstMsg->hdlBody);
                // In block mode hdlBody holds just the current block, so its length cannot be
                // compared with Content-Length. A body of 1000 sent as two blocks of 500 would
                // never look complete; the last chunk or last block decides instead.
                if (pstCtx->bIsDataBlockInd.Get() == 1) {
                    pstCb->bIsRspMsgFinished = pstCb->bIsChunkInd == 1 ? pstCb->bIsLastChunk : pstBlk->bIsLastBlk;
                } else {
                    pstCb->bIsRspMsgFinished = RspFinished(pstCb, pstMsg, ulHave, pstBlk->bIsLastBlk);
                }
                // May replace the data event just set with a retry.
                HandToCache(pstCtx, pstCb, pstMsg, piEvent);
            } else if (HTTP_ERR_KIND(ulRes) == kCoreKindBodyTooLarge) {
                *piEvent = HTTP_CORE_EVT_INNER_ERR;
            }
            *pulResult = ulRes;
            *ppstRspMsg = pstMsg;
            return 0;
        }
        // An unknown type leaves the invalid-message event in place with result 0.
        default: return 0;
    }
    *pulResult = ulRes;
    // A failed decode has already released its message and chosen the event.
    if (ulRes != 0 || pstMsg == nullptr) return 0;
    if (pstCb->stMethod.enMethodType == HTTP_METHOD_HEAD) HttpApiReleaseBodyRef(&pstMsg->hdlBody);
    uint32_t bInvalid = 0;
    HttpCoreRspMsgCheck(pstCb, pstCtx->bIsSupportCache.Get(), pstMsg, &bInvalid);
    if (bInvalid == 1) {
        // The caller gets no message in this case, so the reference is dropped here.
        HttpApiDsmReleaseMsgRef(&pstMsg);
        *piEvent = HTTP_CORE_EVT_INVALID_MSG;
        *pulResult = HTTP_ERR(kCoreKindInvalidMsg);
        return 0;
    }
    // Only a response the core accepts, without a HEAD body, may be stored.
    if (pstBlk->enMsgType == HTTP_MSG_TYPE_RSP_FIRST) HandToCache(pstCtx, pstCb, pstMsg, piEvent);
    // Comes last, after the cache hand-off; if it fails, the message is released and *ppstRspMsg
    // stays null.
    ulRes = HttpCoreAllocCopyRemAddr(pstBlk, pstMsg, piEvent);
    if (ulRes != 0) {
        HttpApiDsmReleaseMsgRef(&pstMsg);
        *pulResult = ulRes;
        return 0;
    }
    *ppstRspMsg = pstMsg;
    return 0;
}

}  // extern "C"
