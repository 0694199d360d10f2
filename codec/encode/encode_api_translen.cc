// The transfer-length step of a message encode: the only change the encoder makes to the
// message. The message then carries Content-Length or the chunked transfer-coding, never both
// (a 1xx or 204 response neither).
#include "codec_ctx.h"
#include "encode_api.h"
#include "dsm_copy.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"

HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kLenOfBody = 0xFFFFFFFFu;

// Responses that carry neither Content-Length nor Transfer-Encoding: 1xx and 204 have no body
// to frame (a 304 keeps what it has).
bool NoFramingHdrs(const HttpMsg *pstHttpMsg) {
    if (pstHttpMsg->bRequest == 1) return false;
    const uint32_t ulCode = pstHttpMsg->unStartLine.stStatusLine.ulHttpStatusCode;
    return (ulCode >= 100 && ulCode <= 199) || ulCode == 204;
}

bool KeepsOwnContentLength(const HttpEncodeState *pstEncodeState, const HttpMsg *pstHttpMsg) {
    return pstHttpMsg->bRequest != 1 &&
           (pstEncodeState->bKeepOwnLen == 1 || pstHttpMsg->unStartLine.stStatusLine.ulHttpStatusCode == 304);
}

// The message's header of the type, created when it has none; NULL when creation fails.
void *GetOrCreateHdr(uint32_t enHdrType, HttpMsg *pstHttpMsg) {
    void *pvHdr = HttpDsmGetHdrFromMsg(enHdrType, pstHttpMsg);
    return (pvHdr != nullptr) ? pvHdr : HttpApiDsmCreateHdrInMsg(enHdrType, pstHttpMsg);
}

}  // namespace

extern "C" {

uint32_t HttpEncodeTransferChunkLen(HttpEncodeState *pstEncodeState, HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    uint32_t bIsChunk = 0;
    HttpDsmHttpMsgIsChunk(pstHttpMsg, &bIsChunk);
    if (bIsChunk == 0) {
        auto *pstTe = static_cast<HttpTransferEncodingHdr *>(
            GetOrCreateHdr(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstHttpMsg));
        if (pstTe == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] Create Transfer-Encoding header failed when encoding Http message. "
                     "FUNC: %s ");
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_CREATE_HDR);
        }
        auto *pstCoding = zor::dsm::AllocZero<HttpTransCoding>(pstHttpMsg->pstMemCp);
        if (pstCoding == nullptr) {
            HTTP_LOG(1, "[HTTP] Alloc memory for transfer-coding pointer failed. FUNC: %s ");
            return HTTP_ENC_ERR(pstEncodeState, HTTP_KIND_MALLOC_FAILED);
        }
        pstCoding->enTransCodingType = HTTP_TRANS_CODING_CHUNKED;
        const uint32_t ulRet = HttpCodecAddStItem(pstHttpMsg->pstMemCp, &pstTe->ppstTransCoding,
                                                  &pstTe->ulNoOfTransCoding);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Add chunked transfer-coding to Transfer-Encoding header fail. FUNC: %s "
                     "ExtInfo: Ret=0x%X",
                     ulRet);
            HTTP_ENC_SET_ERR_POS(pstEncodeState);
            return ulRet;
        }
        pstTe->ppstTransCoding[pstTe->ulNoOfTransCoding - 1] = pstCoding;
    }
    // A chunked message carries no Content-Length.
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, pstHttpMsg);
    return 0;
}

uint32_t HttpEncodeTransferLen(HttpEncodeState *pstEncodeState, HttpMsg *pstHttpMsg,
                               uint32_t ulChunked, uint32_t ulContentLen) {
    HTTP_TRACE();
    if (NoFramingHdrs(pstHttpMsg)) {
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, pstHttpMsg);
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstHttpMsg);
        return 0;
    }
    if (ulChunked == 1) return HttpEncodeTransferChunkLen(pstEncodeState, pstHttpMsg);
    if (!KeepsOwnContentLength(pstEncodeState, pstHttpMsg)) {
        auto *pstCl = static_cast<HttpContentLengthHdr *>(
            GetOrCreateHdr(HTTP_HDR_TYPE_CONTENT_LENGTH, pstHttpMsg));
        if (pstCl == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] Create Content-Length header failed when encoding Http message. "
                     "FUNC: %s ");
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_CREATE_HDR);
        }
        if (ulContentLen != kLenOfBody)
            pstCl->ulContentLength = ulContentLen;
        else
            pstCl->ulContentLength = (pstHttpMsg->hdlBody != nullptr)
                                         ? HttpApiSmGetLenFromRefString(pstHttpMsg->hdlBody)
                                         : 0;
    }
    // No transfer-coding is left once the chunked one is gone: Content-Length frames the body.
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstHttpMsg);
    return 0;
}

}  // extern "C"
