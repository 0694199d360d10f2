// Body decoding: the plain body taken whole, and the chunked body, whose chunks one walk
// measures and then copies into one buffer (or straight into the body string), so that a call
// costs one allocation and one copy of its data however many chunks it holds. Trailer lines
// after the last chunk go into the header container through the header framework.
#include "dec_body.h"

#include "dec_framing.h"
#include "dec_hdr_frame.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"
#include "ssp.h"

HTTP_SOURCE_FILE(89, HTTP_LOGMOD_CODEC)

namespace {

// A text record the decoder may read: data for every byte it claims.
bool TextUsable(const HttpSmString *pstText) {
    return pstText != nullptr && (pstText->ulLength == 0 || pstText->pucData != nullptr);
}

uint32_t CheckBodyLimit(const HttpCodecContextData *pCodecContextData,
                        const HttpSmString *pstText, const char *pcFunc) {
    if (pstText->ulLength > pCodecContextData->ulMaxBodySizeAllocLimit) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Invalid parameter. FUNC: %s ExtInfo: pstrHttpBody->ulLength=%lu, "
                    "ulMaxBodySizeAllocLimit=%lu",
                    static_cast<unsigned long>(pstText->ulLength),
                    static_cast<unsigned long>(pCodecContextData->ulMaxBodySizeAllocLimit));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return 0;
}

// A body string that was not made (ulRet its failure): kind 415, logged under pcFunc.
[[gnu::cold]] uint32_t EntityBodyFailed(uint32_t ulRet, HttpRefStrHdl *phdlBody, const char *pcFunc) {
    HTTP_LOG_AS(2, pcFunc, "[HTTP] Create string for entity-body failed. FUNC: %s ret:%lu",
                static_cast<unsigned long>(ulRet));
    *phdlBody = nullptr;
    return HTTP_ERR(415);
}

// A new body string holding a copy of the bytes; kind 415 when it is not made.
uint32_t CreateEntityBody(HttpMemCp *pstMemCp, const uint8_t *pucData, uint32_t ulLength,
                          HttpRefStrHdl *phdlBody, const char *pcFunc) {
    const uint32_t ulRet = HttpApiSmCreateRefString(pstMemCp, ulLength, pucData, phdlBody);
    if (ulRet != 0) return EntityBodyFailed(ulRet, phdlBody, pcFunc);
    return 0;
}

// Any other answer of the line reader. A line the text cuts after its digits is taken as far
// as it goes (the size check that follows judges it), except the last chunk's: a body is whole
// only with the empty line after its trailers.
[[gnu::cold]] [[gnu::noinline]] uint32_t ChunkSizeLineFailed(HttpDecodeInfo *pstDecodeInfo,
                                                             ZorAbnfMsg *pstAbnfMsg,
                                                             uint32_t ulLine, uint32_t ulSize,
                                                             uint32_t ulDigits,
                                                             uint32_t ulLineLen) {
    const uint32_t ulLeft = ZorAbnfLeft(pstAbnfMsg);
    if (ulLine == HTTP_CHUNK_LINE_TOO_BIG || ulDigits == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeChunkBodySingle",
                    "[HTTP] Get chunksize failed when decoding chunked body. FUNC: %s ");
        return HTTP_ERR(423);
    }
    if (ulLine == HTTP_CHUNK_LINE_PARTIAL && ulLineLen == ulLeft && ulLineLen == ulDigits &&
        ulSize != 0) {
        return ZorAbnfConsume(pstAbnfMsg, ulLineLen) == ZOR_ABNF_OK ? 0u : HTTP_ERR(HTTP_KIND_FAILED);
    }
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    if (ulLine == HTTP_CHUNK_LINE_PARTIAL && ulSize == 0) {
        HTTP_LOG_AS(2, "HttpDecodeChunkMessageHeader",
                    "[HTTP] Missing CRLF after header(s). FUNC: %s ExtInfo:Ret=0x%x", HTTP_ERR(434));
        return HTTP_ERR(434);
    }
    // Where the line went wrong, or its last byte where the text ends inside it.
    pstDecodeInfo->ulErrOffset += (ulLineLen < ulLeft) ? ulLineLen : ulLeft - 1;
    HTTP_LOG_AS(2, "HttpDecodeScanChunkExtension",
                "[HTTP] Expect CRLF failed when decoding chunked body. FUNC: %s ");
    return HTTP_ERR(413);
}

// The failures of the steps after the size line, out of the way of the walk.
[[gnu::cold]] [[gnu::noinline]] uint32_t ChunkDataShort(HttpDecodeInfo *pstDecodeInfo,
                                                        ZorAbnfMsg *pstAbnfMsg, uint32_t ulSize) {
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG_AS(2, "HttpDecodeValidateChunkSize",
                "[HTTP] Length of chunk data not enough. FUNC: %s ,%lu should >= %lu",
                static_cast<unsigned long>(ZorAbnfLeft(pstAbnfMsg)),
                static_cast<unsigned long>(ulSize));
    return HTTP_ERR(448);
}
[[gnu::cold]] [[gnu::noinline]] uint32_t ChunkTotalOverflow(HttpDecodeInfo *pstDecodeInfo,
                                                            ZorAbnfMsg *pstAbnfMsg) {
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG_AS(2, "HttpDecodeValidateChunkSize",
                "[HTTP] Length of body size is leading to overflow. FUNC: %s ");
    return HTTP_ERR(HTTP_KIND_OVERFLOW);
}
[[gnu::cold]] [[gnu::noinline]] uint32_t ChunkEndMissing(HttpDecodeInfo *pstDecodeInfo,
                                                         ZorAbnfMsg *pstAbnfMsg) {
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG_AS(2, "HttpIsChunkMsgBodyLeftOverToDecode",
                "[HTTP] Expect EOL failed when decoding chunked-body. FUNC: %s ");
    return HTTP_ERR(413);
}

// One walk over the chunks at the scanner's cursor: measuring (pucTo NULL) or copying into
// pucTo, which holds ulRoom bytes. *pulTotal is the data taken, *pbIsFinish whether the last
// chunk was seen. Each chunk goes through the same steps, traced under their own names: the
// size line, the size check, the data, the CR LF after it (a text that ends there is
// continued by the next piece). The walk reads ahead of the scanner and sets it where it
// stops, and before any failure is recorded (each step commits what it read).
uint32_t WalkChunks(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint8_t *pucTo,
                    uint32_t ulRoom, uint32_t *pulTotal, uint32_t *pbIsFinish) {
    const uint8_t *p = ZorAbnfCursorPtr(pstAbnfMsg);
    const uint8_t *const pucEnd = p + ZorAbnfLeft(pstAbnfMsg);
    const auto At = [pstAbnfMsg](const uint8_t *pucAt) { ZorAbnfTookRead(pstAbnfMsg, pucAt, pucAt); };
    uint32_t ulTotal = 0;
    uint32_t ulRet = 0;
    *pbIsFinish = 1;
    // Asked once: with the traces off nothing in the loop calls out before it ends.
    const bool bTrace = !HttpFuncTraceOff();
    for (;;) {
        uint32_t ulSize = 0;
        uint32_t ulDigits = 0;
        uint32_t ulLineLen = 0;
        const uint32_t ulLine = HttpCodecChunkSizeLine(p, static_cast<uint32_t>(pucEnd - p), &ulSize,
                                                       &ulDigits, &ulLineLen);
        if (ulLine == HTTP_CHUNK_LINE_OK) {  // a whole line, inside the text
            p += ulLineLen;
        } else {
            At(p);
            ulRet = ChunkSizeLineFailed(pstDecodeInfo, pstAbnfMsg, ulLine, ulSize, ulDigits, ulLineLen);
            if (ulRet != 0) break;
            p = ZorAbnfCursorPtr(pstAbnfMsg);
        }
        if (bTrace) HTTP_TRACE_AS("HttpDecodeValidateChunkSize");
        if (ulSize == 0) break;
        const auto ulLeft = static_cast<uint32_t>(pucEnd - p);
        if (ulSize > ulLeft) {
            At(p);
            ulRet = ChunkDataShort(pstDecodeInfo, pstAbnfMsg, ulSize);
            break;
        }
        uint32_t ulNewTotal = 0;
        if (!zor::CheckedAdd(ulTotal, ulSize, &ulNewTotal)) {
            At(p);
            ulRet = ChunkTotalOverflow(pstDecodeInfo, pstAbnfMsg);
            break;
        }
        if (bTrace) HTTP_TRACE_AS("HttpDecodeUpdateChunkBody");
        if (pucTo != nullptr) {
            // The copying walk meets the chunks the measuring one summed; never write past them.
            if (ulSize > ulRoom - ulTotal) {
                ulRet = HTTP_ERR(HTTP_KIND_FAILED);
                break;
            }
            if (!HttpCopyIfApart(pucTo + ulTotal, p, ulSize))
                HTTP_MEMCPY_S(pucTo + ulTotal, ulRoom - ulTotal, p, ulSize);
        }
        p += ulSize;
        ulTotal = ulNewTotal;
        if (bTrace) HTTP_TRACE_AS("HttpIsChunkMsgBodyLeftOverToDecode");
        const uint32_t ulAfter = ulLeft - ulSize;
        if (ulAfter < 2) {
            *pbIsFinish = 0;
            break;
        }
        if (p[0] != '\r' || p[1] != '\n') {
            At(p);
            ulRet = ChunkEndMissing(pstDecodeInfo, pstAbnfMsg);
            break;
        }
        p += 2;
        if (ulAfter == 2) {
            *pbIsFinish = 0;
            break;
        }
    }
    At(p);
    *pulTotal = ulTotal;
    return ulRet;
}

// The chunks' total and whether the last was seen, known before anything is allocated: the
// walk measures, and the scanner goes back to where it started when there is data to copy.
uint32_t MeasureChunks(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t *pulTotal,
                       uint32_t *pbIsFinish) {
    ZorAbnfSave stStart;
    ZorAbnfSavePos(pstAbnfMsg, &stStart);
    const uint32_t ulRet = WalkChunks(pstDecodeInfo, pstAbnfMsg, nullptr, 0, pulTotal, pbIsFinish);
    if (ulRet != 0 || *pulTotal == 0) return ulRet;
    return ZorAbnfRewind(pstAbnfMsg, &stStart) == ZOR_ABNF_OK ? 0u : HTTP_ERR(HTTP_KIND_FAILED);
}

// A failed chunk walk: the buffer (if any) released, logged under the body step's name.
uint32_t ChunkBodyFailed(uint8_t **ppucData, uint32_t ulRet) {
    HttpDecodeFreeChunkData(ppucData);
    HTTP_LOG_AS(2, "HttpDecodeChunkMessageBody", "[HTTP] Decode entity-body failed. FUNC: %s ret:0x%X",
                ulRet);
    return ulRet;
}

// Trailer fields that would change the framing or routing of the message already framed: their
// lines are checked and dropped.
HttpHdrBit FramingHdrBit() {
    HttpHdrBit stBit = {};
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_CONTENT_LENGTH, &stBit, 1);
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_TRANSFER_ENCODING, &stBit, 1);
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_HOST, &stBit, 1);
    return stBit;
}

}  // namespace

extern "C" {

// ---- Entry points ----

uint32_t HttpDecodeBody(const HttpCodecContextData *pCodecContextData, HttpMemCp *pstMemCp,
                        HttpMsg *pstMsg, const HttpSmString *pstrHttpBody,
                        HttpDecodeAuxData *pstDecodeAuxData, HttpRefStrHdl *pstEntityBody,
                        uint32_t *pbIsFinish, HttpSmString *pstTrailer, uint32_t *pbIsChunk) {
    HTTP_TRACE();
    if (pCodecContextData == nullptr || pstMemCp == nullptr || pstMsg == nullptr ||
        !TextUsable(pstrHttpBody) || pstEntityBody == nullptr || pstDecodeAuxData == nullptr ||
        pbIsChunk == nullptr || pbIsFinish == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData=%p pstMsg=%p "
                 "pstMemCp=%p pstrHttpBody=%p pstEntityBody=%p pstDecodeAuxData=%p",
                 static_cast<const void *>(pCodecContextData), static_cast<const void *>(pstMsg),
                 static_cast<const void *>(pstMemCp), static_cast<const void *>(pstrHttpBody),
                 static_cast<const void *>(pstEntityBody),
                 static_cast<const void *>(pstDecodeAuxData));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *pstEntityBody = nullptr;
    *pbIsFinish = 0;
    *pbIsChunk = 0;
    // Framed as the head says, whatever the decode settings: a head read without its
    // Transfer-Encoding decoded still has it (the framing headers are always decoded).
    uint32_t enFrame = HTTP_BODY_FRAME_NONE;
    const uint32_t ulFrame = HttpCodecBodyFraming(pstMsg, &enFrame, nullptr);
    if (ulFrame != 0) return ulFrame;
    *pbIsChunk = enFrame == HTTP_BODY_FRAME_CHUNKED ? 1u : 0u;
    if (*pbIsChunk != 1) {
        return HttpCheckParamMsgExistAndCreateRefStr(pCodecContextData, pstMemCp, pstMsg,
                                                     pstrHttpBody, pstEntityBody, pbIsFinish);
    }
    if (pstrHttpBody->ulLength == 0) return 0;
    if (pstTrailer != nullptr) *pstTrailer = HttpSmString{0, nullptr};
    HttpRefStrHdl hdlBody = nullptr;
    const uint32_t ulRet =
        HttpDecodeChunkBody(pCodecContextData, pstMemCp, pstrHttpBody, pstDecodeAuxData,
                            &pstMsg->stHeader, &hdlBody, pstTrailer, pbIsFinish);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode chunked body failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    *pstEntityBody = hdlBody;
    return 0;
}

uint32_t HttpCheckParamMsgExistAndCreateRefStr(const HttpCodecContextData *pCodecContextData,
                                               HttpMemCp *pstMemCp, const HttpMsg *pstMsg,
                                               const HttpSmString *pstrHttpBody,
                                               HttpRefStrHdl *pstEntityBody, uint32_t *pbIsFinish) {
    HTTP_TRACE();
    uint32_t ulRet = CheckBodyLimit(pCodecContextData, pstrHttpBody, __func__);
    if (ulRet != 0) return ulRet;
    uint32_t ulContentLength = 0;
    // With Transfer-Encoding present, the Content-Length frames nothing.
    const uint32_t bHasContentLength =
        HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstMsg) == nullptr
            ? HttpDsmHttpMsgIsCLExsit(pstMsg, &ulContentLength)
            : 0u;
    if (pstrHttpBody->ulLength != 0) {
        ulRet = CreateEntityBody(pstMemCp, pstrHttpBody->pucData, pstrHttpBody->ulLength,
                                 pstEntityBody, __func__);
        if (ulRet != 0) return ulRet;
    }
    *pbIsFinish =
        (bHasContentLength == 1 && ulContentLength <= pstrHttpBody->ulLength) ? 1u : 0u;
    return 0;
}

uint32_t HttpDecodeChunkBodyParamValidation(const HttpCodecContextData *pCodecContextData,
                                            const HttpMemCp *pstMemCp,
                                            const HttpSmString *pstEntityBody,
                                            const HttpDecodeAuxData *pstDecodeAuxData,
                                            const HttpHdrLst *pstEntityHeader,
                                            const HttpRefStrHdl *ppstEntityBody,
                                            const uint32_t *pbIsFinish) {
    HTTP_TRACE();
    if (pCodecContextData == nullptr || pstEntityHeader == nullptr || pstMemCp == nullptr ||
        !TextUsable(pstEntityBody) || ppstEntityBody == nullptr || pstDecodeAuxData == nullptr ||
        pbIsFinish == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData=%p "
                 "pstEntityHeader=%p pstMemCp=%p pstEntityBody=%p ppstEntityBody=%p "
                 "pstDecodeAuxData=%p",
                 static_cast<const void *>(pCodecContextData),
                 static_cast<const void *>(pstEntityHeader), static_cast<const void *>(pstMemCp),
                 static_cast<const void *>(pstEntityBody),
                 static_cast<const void *>(ppstEntityBody),
                 static_cast<const void *>(pstDecodeAuxData));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return CheckBodyLimit(pCodecContextData, pstEntityBody, __func__);
}

uint32_t HttpDecodeChunkBody(const HttpCodecContextData *pCodecContextData, HttpMemCp *pstMemCp,
                             const HttpSmString *pstEntityBody, HttpDecodeAuxData *pstDecodeAuxData,
                             HttpHdrLst *pstEntityHeader, HttpRefStrHdl *ppstEntityBody,
                             HttpSmString *pstTrailer, uint32_t *pbIsFinish) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeChunkBodyParamValidation(pCodecContextData, pstMemCp, pstEntityBody,
                                                        pstDecodeAuxData, pstEntityHeader,
                                                        ppstEntityBody, pbIsFinish);
    if (ulRet != 0) return ulRet;
    *ppstEntityBody = nullptr;
    *pbIsFinish = 0;
    if (pstTrailer != nullptr) *pstTrailer = HttpSmString{0, nullptr};
    HttpDecodeInfo stDecodeInfo = {};
    HttpUpdateDecodeInfoParams(pCodecContextData, nullptr, &stDecodeInfo);
    stDecodeInfo.pstMemCp = pstMemCp;
    ZorAbnfMsg stAbnfMsg;
    ulRet = HttpDecodeInitAbnfMsg(&stDecodeInfo, pstMemCp, pstEntityBody, &stAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    ulRet = HttpDecodeChunkMessageBody(ppstEntityBody, pbIsFinish, &stDecodeInfo, &stAbnfMsg);
    if (ulRet != 0) return ulRet;
    if (*pbIsFinish == 1) {
        ulRet = HttpDecodeChunkMessageHeader(pstDecodeAuxData, pstEntityHeader, ppstEntityBody,
                                             pstTrailer, &stAbnfMsg, &stDecodeInfo);
        if (ulRet != 0) return ulRet;
        *pbIsFinish = 1;
    }
    return 0;
}

// ---- The chunk walk ----

uint32_t HttpDecodeChunkMessageBody(HttpRefStrHdl *ppstEntityBody, uint32_t *pbIsFinish,
                                    HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    *ppstEntityBody = nullptr;
    *pbIsFinish = 1;
    HTTP_TRACE_AS("HttpDecodeChunkBodySingle");
    uint8_t *pucData = nullptr;
    uint32_t ulTotal = 0;
    uint32_t ulRet = MeasureChunks(pstDecodeInfo, pstAbnfMsg, &ulTotal, pbIsFinish);
    if (ulRet != 0) return ChunkBodyFailed(&pucData, ulRet);
    if (ulTotal != 0) {
        pucData = static_cast<uint8_t *>(HttpDynAlloc(HTTP_MID_CORE, ulTotal));
        if (pucData == nullptr) {
            HTTP_LOG_AS(1, "HttpDecodeChunkBodySingle",
                        "[HTTP] Alloc memory for chunked-body failed. FUNC: %s ");
            return ChunkBodyFailed(&pucData, HTTP_ERR(HTTP_KIND_MALLOC_FAILED));
        }
        // Where the body string takes its bytes as a copy it fills whole, the chunks go
        // straight into it; the buffer is still taken and released around it, so that the
        // host sees the same calls.
        HttpRefStrHdl hdlBody = nullptr;
        const bool bFill = HttpFuncTraceOff() && HttpSmRefStringFillable(ulTotal);
        if (bFill) {
            ulRet = HttpSmCreateRefStringToFill(ulTotal, &hdlBody);
            if (ulRet != 0) {
                ulRet = EntityBodyFailed(ulRet, ppstEntityBody, __func__);
                HttpDecodeFreeChunkData(&pucData);
                return ulRet;
            }
        }
        uint32_t ulCopied = 0;
        ulRet = WalkChunks(pstDecodeInfo, pstAbnfMsg, bFill ? hdlBody->pucData : pucData, ulTotal,
                           &ulCopied, pbIsFinish);
        if (ulRet == 0 && ulCopied != ulTotal) ulRet = HTTP_ERR(HTTP_KIND_FAILED);
        if (ulRet != 0) {
            if (hdlBody != nullptr) HttpApiSmReleaseRefString(&hdlBody);
            HttpDecodeFreeChunkData(&pucData);
            return ChunkBodyFailed(&pucData, ulRet);
        }
        if (!bFill)
            ulRet = CreateEntityBody(pstDecodeInfo->pstMemCp, pucData, ulTotal, &hdlBody, __func__);
        HttpDecodeFreeChunkData(&pucData);
        if (ulRet != 0) {
            *ppstEntityBody = nullptr;
            return ulRet;
        }
        *ppstEntityBody = hdlBody;
    }
    ZorAbnfCommit(pstAbnfMsg);
    return 0;
}

// ---- Trailers ----

uint32_t HttpDecodeChunkMessageHeader(HttpDecodeAuxData *pstDecodeAuxData,
                                      HttpHdrLst *pstEntityHeader, HttpRefStrHdl *ppstEntityBody,
                                      HttpSmString *pstTrailer, ZorAbnfMsg *pstAbnfMsg,
                                      HttpDecodeInfo *pstDecodeInfo) {
    HTTP_TRACE();
    pstDecodeInfo->stHdrBit = pstEntityHeader->stHdrBit;
    pstDecodeInfo->stUndecodedHdrBit = pstEntityHeader->stUndecodedHdrBit;
    pstDecodeInfo->stBadValueHdrBit = pstEntityHeader->stBadValueHdrBit;
    ZorAbnfCommit(pstAbnfMsg);
    const uint8_t *pucStart = ZorAbnfMarkPtr(pstAbnfMsg);

    // No trailer line: the list reader would read nothing (with the traces off, it would show
    // nothing either).
    uint32_t ulRet = 0;
    if (!HttpFuncTraceOff() || ZorAbnfAtCrLf(pstAbnfMsg) == 0) {
        const HttpHdrBit stDropHdrBit = FramingHdrBit();
        ulRet = HttpDecodeHeaderListDrop(pstDecodeInfo, pstAbnfMsg, pstEntityHeader, &stDropHdrBit);
    }
    // The body is whole only with the empty line that ends the trailers.
    if (ulRet == 0 && (ZorAbnfLeft(pstAbnfMsg) < 2 || ZorAbnfAtCrLf(pstAbnfMsg) == 0)) {
        ulRet = HTTP_ERR(434);
        HTTP_LOG(2, "[HTTP] Missing CRLF after header(s). FUNC: %s ExtInfo:Ret=0x%x", ulRet);
    }
    if (ulRet != 0) {
        HttpDecodeRecordErr(pstDecodeInfo, pstDecodeAuxData);
        HttpApiReleaseBodyRef(ppstEntityBody);
        return ulRet;
    }
    // The span covers the trailer lines with their line ends, not the empty line.
    ZorAbnfCommit(pstAbnfMsg);
    const uint8_t *pucEnd = ZorAbnfMarkPtr(pstAbnfMsg);
    if (pstTrailer != nullptr && pucStart <= pucEnd) {
        const auto ulLen = static_cast<uint32_t>(pucEnd - pucStart);
        *pstTrailer = HttpSmString{ulLen, ulLen != 0 ? const_cast<uint8_t *>(pucStart) : nullptr};
    }
    pstEntityHeader->stHdrBit = pstDecodeInfo->stHdrBit;
    pstEntityHeader->stBadValueHdrBit = pstDecodeInfo->stBadValueHdrBit;
    pstEntityHeader->stUndecodedHdrBit = pstDecodeInfo->stUndecodedHdrBit;
    return 0;
}

void HttpDecodeFreeChunkData(uint8_t **ppucData) {
    HTTP_TRACE();
    if (ppucData == nullptr || *ppucData == nullptr) return;
    HttpSspMemFreeFunc pfnFree = g_httpSmpSspInfo.pfnMemFree;
    if (pfnFree != nullptr) pfnFree(HTTP_MID_CORE, *ppucData);
    *ppucData = nullptr;
}

}  // extern "C"
