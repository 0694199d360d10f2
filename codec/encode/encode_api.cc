// Encoder entry points: a message, a chunk and a request-URI into text; the assembly of a
// message and the making of the result strings.
#include "encode_api.h"

#include "enc_chunk.h"
#include "enc_startline.h"
#include "enc_value_common.h"
#include "diag.h"

// Encoding runs in two stages: writers append text to a growable buffer, then the buffer's bytes
// are copied into a string for the caller. For a message, EncodeMsg checks the arguments, creates
// the buffer, has HttpEncodeHttpMsg write the head and HttpEncodeCreateEncStr join head and body,
// so the body never passes through the buffer. A request-URI takes the same route through
// HttpEncodeReqUriHandlingTask. One HttpEncodeState per call travels through the steps, collects
// the failure details and is copied to the caller's aux data when a step fails. A block taken from
// the buffer has to be given back before the buffer is deleted.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

// The starting size only: the buffer is created in doubling growth mode, so a head longer than
// this makes it grow.
constexpr uint32_t kDbufInitSize = 1024;

// Shared by the message and the URI entry so that both work with the same buffer settings. The
// caller owns the buffer and must end it with ZorDbufDelete.
uint32_t CreateDbuf(ZorDbufHdl *phDbuf) {
    return ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, kDbufInitSize, phDbuf);
}

// The buffer's bytes as one block; a failed get, no block or an empty one is refused. A block
// handed out is in *ppucBlock also on failure, for the caller to give back.
uint32_t HttpEncodeGetBlock(HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf,
                            uint8_t **ppucBlock, uint32_t *pulLen, const char *pcFailFmt) {
    HTTP_TRACE();
    *ppucBlock = nullptr;
    *pulLen = 0;
    // Both outputs were cleared just before, so a get that hands nothing out leaves a null block,
    // and the callers' null test then skips the release.
    const uint32_t ulRet = ZorDbufGetData(hDbuf, ppucBlock, pulLen);
    if (ulRet != 0 || *ppucBlock == nullptr || *pulLen == 0) {
        // pcFailFmt must take, after the function name, a %lu, a %p and a %X in this order; each
        // caller's text has to keep to that.
        HTTP_LOG(2, pcFailFmt, static_cast<unsigned long>(*pulLen),
                 static_cast<void *>(*ppucBlock), ulRet);
        // The buffer's own code appears in the log alone; the caller gets the invalid kind for a
        // failed get as well as for an empty buffer.
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpEncodeStartLine(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    // unStartLine holds either line, and bRequest tells which. Only the exact value 1 means a
    // request; any other value, also a nonzero one, reads the status line.
    if (pstHttpMsg->bRequest == 1) {
        ulRet = HttpEncodeRequstLine(pstEncodeState, pstAbnfMsg,
                                     &pstHttpMsg->unStartLine.stRequestLine);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Encode request line failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
    } else {
        ulRet = HttpEncodeStatusLine(pstEncodeState, pstAbnfMsg,
                                     &pstHttpMsg->unStartLine.stStatusLine);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Encode status line failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
    }
    // The writer's code goes up unchanged; the branches above add a log line and nothing more.
    return ulRet;
}

// Writes the head alone; HttpEncodeCreateEncStr adds the body later. The transfer length comes
// first because it edits the header list that HttpEncodeHeader then writes: done later, the edit
// would miss the text.
uint32_t HttpEncodeHttpMsg(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           uint32_t ulChunked, uint32_t ulContentLen, HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    // 1xx, 204 and 304 responses end at their empty line: body bytes after them would be read
    // as the next response.
    if (pstHttpMsg->bRequest != 1 && pstHttpMsg->hdlBody != nullptr &&
        HttpApiSmGetLenFromRefString(pstHttpMsg->hdlBody) != 0) {
        // Reading the status line is valid here because the test above has ruled out a request.
        const uint32_t ulCode = pstHttpMsg->unStartLine.stStatusLine.ulHttpStatusCode;
        // Both ends of the range count: 100 and 199 are refused, 200 is not. A 204 whose body
        // string has length 0 never gets here and is encoded as a plain head.
        if ((ulCode >= 100 && ulCode <= 199) || ulCode == 204 || ulCode == 304) {
            HTTP_LOG(2, "[HTTP] A response of this status has no body. FUNC: %s ExtInfo: ulHttpStatusCode=%u",
                     static_cast<unsigned>(ulCode));
            // Refused ahead of HttpEncodeTransferLen, so the message's framing headers are still
            // as the application set them.
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
        }
    }
    uint32_t ulRet = HttpEncodeTransferLen(pstEncodeState, pstHttpMsg, ulChunked, ulContentLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode Transfer Length failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeStartLine(pstEncodeState, pstAbnfMsg, pstHttpMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode start line failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    // Each header line brings its own CR LF, so the pair added after this call forms the empty
    // line. With no headers at all it directly follows the start line.
    ulRet = HttpEncodeHeader(pstEncodeState, pstAbnfMsg, &pstHttpMsg->stHeader);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode header(s) failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, "\r\n", 2, HTTP_ENC_KIND_ADD_STR,
                            "[HTTP] Add CRLF to httpmsg after header(s) failed. FUNC: %s ExtInfo: "
                            "Ret = 0x%x");
}

uint32_t HttpEncodeCreateEncStr(HttpMemCp *pstMemCp, HttpEncodeState *pstEncodeState,
                                ZorDbufHdl hDbuf, const HttpMsg *pstHttpMsg,
                                HttpRefStrHdl *pstEncodedStr) {
    HTTP_TRACE();
    uint8_t *pucBlock = nullptr;
    uint32_t ulLen = 0;
    // The block stays valid until it is released at the end, so both the length sum and the copy
    // below work on it directly.
    uint32_t ulRet = HttpEncodeGetBlock(
        pstEncodeState, hDbuf, &pucBlock, &ulLen,
        "[HTTP] Get Dbuf data when failed. FUNC: %s ExtInfo: ulLen=%lu pucTmp=%p, ulRet=0x%X");
    if (ulRet == 0) {
        // The head and the body go straight into the result: the body is copied once.
        const HttpRefStrHdl hdlBody = pstHttpMsg->hdlBody;
        // A message without a body counts as length 0, and the result is then the head alone.
        const uint32_t ulBodyLen = (hdlBody != nullptr) ? HttpApiSmGetLenFromRefString(hdlBody) : 0;
        uint32_t ulTotal = 0;
        // A sum past 32 bits is refused. With a head of 120 bytes and a body of 0xFFFFFFF0 the
        // wrapped total would be 104, a string too small even for the head.
        if (!zor::CheckedAdd(ulLen, ulBodyLen, &ulTotal)) {
            HTTP_LOG(2,
                     "[HTTP] Add entity body to httpmsg after header(s) failed. FUNC: %s ExtInfo: "
                     "Ret = 0x%x",
                     static_cast<uint32_t>(ZOR_DBUF_ERR_OVERFLOW));
            // An overflow is reported with the same kind as a failed copy; the log line tells the
            // two apart.
            ulRet = HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_BODY);
        } else if ((ulRet = HttpApiSmCreateRefString(pstMemCp, ulTotal, nullptr, pstEncodedStr)) !=
                   0) {
            HTTP_LOG(2, "[HTTP] Create httpmsg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
            ulRet = HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_CREATE_STR);
        } else {
            // The head goes to offset 0 and the body to offset ulLen. A head of 120 bytes and a
            // body of 30 give a string of 150, with the body at 120.
            ulRet = HttpApiSmFillDataToRefString(*pstEncodedStr, pucBlock, ulLen, 0);
            if (ulRet == 0 && ulBodyLen != 0)
                ulRet = HttpApiSmFillDataToRefString(
                    *pstEncodedStr, HttpApiSmGetDataFromRefString(hdlBody), ulBodyLen, ulLen);
            if (ulRet != 0) {
                HTTP_LOG(2,
                         "[HTTP] Add entity body to httpmsg after header(s) failed. FUNC: %s "
                         "ExtInfo: Ret = 0x%x",
                         ulRet);
                // A string that is only partly filled must not reach the caller, so it is released
                // through the caller's own handle.
                HttpApiSmReleaseRefString(pstEncodedStr);
                ulRet = HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_BODY);
            }
        }
    }
    // Reached on every path, since a block may have been handed out even when the get was refused.
    // It has to stay after the copy, which reads from the block. The release result is dropped, so
    // it cannot turn a finished string into a failure.
    if (pucBlock != nullptr) (void)ZorDbufReleaseData(hDbuf, pucBlock);
    return ulRet;
}

}  // extern "C"

namespace {

// The message encode; logs under pcFunc.
uint32_t EncodeMsg(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData, HttpMsg *pstHttpMsg,
                   uint32_t ulChunked, uint32_t ulContentLen, uint32_t bKeepOwnLen,
                   HttpEncodeAuxData *pstEncodeAux, HttpRefStrHdl *pstEncodedStr, const char *pcFunc) {
    // Local to this call and zeroed, so no failure position from an earlier encode can show up in
    // the aux data.
    HttpEncodeState stState = {};
    // Carried in the state because HttpEncodeHttpMsg has no parameter for it; it must be set
    // before that call.
    stState.bKeepOwnLen = bKeepOwnLen;
    // The message's own pstMemCp is tested last, after pstHttpMsg is known to be set. The log does
    // not print it, so a line showing five non-null pointers means that this one was missing.
    if (pstMemCp == nullptr || pCodecContextData == nullptr || pstHttpMsg == nullptr ||
        pstEncodeAux == nullptr || pstEncodedStr == nullptr || pstHttpMsg->pstMemCp == nullptr) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Invalid parameter. FUNC: %s ExtInfo:  pstMemCp=%p pCodecContextData=%p "
                 "pstHttpMsg=%p pstEncodeAux=%p pstEncodedStr=%p",
                 static_cast<void *>(pstMemCp), static_cast<void *>(pCodecContextData),
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(pstEncodeAux),
                 static_cast<void *>(pstEncodedStr));
        // The aux pointer may itself be the null one, so nothing is recorded there, and
        // *pstEncodedStr is not cleared either.
        return HTTP_ERR(HTTP_ENC_KIND_INVALID);
    }
    stState.bEncUndecodedHdr = pCodecContextData->bEncUndecodedHdr;
    *pstEncodedStr = nullptr;
    ZorDbufHdl hDbuf = nullptr;
    uint32_t ulRet = CreateDbuf(&hDbuf);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Create DBUF failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        // No buffer exists yet, so there is nothing to delete on this way out.
        return HTTP_ERR(HTTP_ENC_KIND_DBUF_CREATE);
    }
    ZorAbnfMsg stAbnfMsg;
    HTTP_MEMSET_S(&stAbnfMsg, sizeof stAbnfMsg, 0, sizeof stAbnfMsg);
    // From here on no step returns early: a failure skips the later steps and falls through to the
    // single delete below.
    ulRet = HttpEncodeInitAbnfMsg(&stState, hDbuf, &stAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
    } else {
        ulRet = HttpEncodeHttpMsg(&stState, &stAbnfMsg, ulChunked, ulContentLen, pstHttpMsg);
        if (ulRet != 0)
            HTTP_LOG_AS(2, pcFunc, "[HTTP] Encode HTTP message failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        else
            ulRet = HttpEncodeCreateEncStr(pstMemCp, &stState, hDbuf, pstHttpMsg, pstEncodedStr);
    }
    (void)ZorDbufDelete(hDbuf);
    // Works from the local state, which outlives the buffer, so it can follow the delete.
    if (ulRet != 0) HttpEncodeRecordErr(&stState, pstEncodeAux);
    return ulRet;
}

}  // namespace

extern "C" {

uint32_t HttpEncodeMsg(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                       HttpMsg *pstHttpMsg, uint32_t ulChunked, uint32_t ulContentLen,
                       HttpEncodeAuxData *pstEncodeAux, HttpRefStrHdl *pstEncodedStr) {
    HTTP_TRACE();
    // __func__ makes the shared helper log under this entry's name.
    return EncodeMsg(pstMemCp, pCodecContextData, pstHttpMsg, ulChunked, ulContentLen, 0, pstEncodeAux,
                     pstEncodedStr, __func__);
}

// The flag 1 is what keeps the length. The 0xFFFFFFFF passed along with it would on its own ask
// HttpEncodeTransferLen for the body length, so the two arguments must not be separated.
uint32_t HttpEncodeMsgKeepLen(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                              HttpMsg *pstHttpMsg, uint32_t ulChunked,
                              HttpEncodeAuxData *pstEncodeAux, HttpRefStrHdl *pstEncodedStr) {
    HTTP_TRACE();
    // Logs as the plain entry: the texts are that entry's.
    return EncodeMsg(pstMemCp, pCodecContextData, pstHttpMsg, ulChunked, 0xFFFFFFFFu, 1, pstEncodeAux,
                     pstEncodedStr, "HttpEncodeMsg");
}

// The last two parameters stand in the opposite order to HttpEncodeMsg: here the string comes
// before the aux data.
uint32_t HttpApiEncodeMsg(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                          HttpMsg *pstHttpMsg, uint32_t ulChunked, uint32_t ulContentLen,
                          HttpRefStrHdl *pstEncodedStr, HttpEncodeAuxData *pstEncodeAux) {
    HTTP_TRACE();
    return HttpEncodeMsg(pstMemCp, pCodecContextData, pstHttpMsg, ulChunked, ulContentLen,
                         pstEncodeAux, pstEncodedStr);
}

// Forwards with the last two arguments swapped, as HttpApiEncodeMsg does.
uint32_t HttpApiEncodeChunkedBody(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                                  HttpRefStrHdl hChunk, uint32_t bLast,
                                  HttpRefStrHdl *pstEncodedStr, HttpEncodeAuxData *pstEncodeAux) {
    HTTP_TRACE();
    return HttpEncodeChunkedBody(pstMemCp, pCodecContextData, hChunk, bLast, pstEncodeAux,
                                 pstEncodedStr);
}

// Returns early on failure without cleaning up: the buffer and any block left in *ppucBlock belong
// to the caller, who releases them on success too.
uint32_t HttpEncodeReqUriHandlingTask(HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf,
                                      const HttpUri *pstReqUri, uint8_t **ppucBlock,
                                      HttpSmString **ppstEncodedStr, HttpMemCp *pstMemCp) {
    HTTP_TRACE();
    ZorAbnfMsg stAbnfMsg;
    HTTP_MEMSET_S(&stAbnfMsg, sizeof stAbnfMsg, 0, sizeof stAbnfMsg);
    uint32_t ulRet = HttpEncodeInitAbnfMsg(pstEncodeState, hDbuf, &stAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, " [HTTP] Init abnf msg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeRequestURI(pstEncodeState, &stAbnfMsg, pstReqUri);
    if (ulRet != 0) return ulRet;
    uint32_t ulLen = 0;
    // A URI that produced no text is refused here, because an empty block counts as a failure.
    ulRet = HttpEncodeGetBlock(
        pstEncodeState, hDbuf, ppucBlock, &ulLen,
        "[HTTP] Get Dbuf data when failed. FUNC: %s ExtInfo: ulLen=%lu pstTmp=%p, ulRet=0x%X");
    if (ulRet != 0) return ulRet;
    // The copy must be made before returning, as the caller gives the block back straight
    // afterwards.
    ulRet = HttpApiSmCreateString(pstMemCp, *ppucBlock, ulLen, ppstEncodedStr);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create httpmsg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_CREATE_STR);
    }
    return 0;
}

// pCodecContextData has to be present but is only tested and logged; nothing in it affects the URI
// text.
uint32_t HttpApiEncodeReqUri(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                             const HttpUri *pstReqUri, HttpEncodeAuxData *pstEncodeAux,
                             HttpSmString **ppstEncodedStr) {
    HTTP_TRACE();
    HttpEncodeState stState = {};
    if (pstMemCp == nullptr || pCodecContextData == nullptr || pstReqUri == nullptr ||
        pstEncodeAux == nullptr || ppstEncodedStr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter. FUNC: %s ExtInfo: pstMemCp=%p pCodecContextData=%p "
                 "pstReqUri=%p pstEncodeAux=%p ppstEncodedStr=%p ",
                 static_cast<void *>(pstMemCp), static_cast<void *>(pCodecContextData),
                 static_cast<const void *>(pstReqUri), static_cast<void *>(pstEncodeAux),
                 static_cast<void *>(ppstEncodedStr));
        // Uses another kind constant than the message entry, which refuses with
        // HTTP_ENC_KIND_INVALID; a caller that tests the kind must know which entry it called.
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstEncodedStr = nullptr;
    ZorDbufHdl hDbuf = nullptr;
    uint32_t ulRet = CreateDbuf(&hDbuf);
    if (ulRet != 0) {
        HTTP_LOG(2, " [HTTP] Create DBUF failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return HTTP_ERR(HTTP_ENC_KIND_DBUF_CREATE);
    }
    // Stays null when the task fails before taking a block, which makes the release below a no-op.
    uint8_t *pucBlock = nullptr;
    ulRet = HttpEncodeReqUriHandlingTask(&stState, hDbuf, pstReqUri, &pucBlock, ppstEncodedStr,
                                         pstMemCp);
    // The block comes from the buffer, so it goes back while the handle is still valid, ahead of
    // the delete.
    if (pucBlock != nullptr) (void)ZorDbufReleaseData(hDbuf, pucBlock);
    (void)ZorDbufDelete(hDbuf);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode request-uri failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        HttpEncodeRecordErr(&stState, pstEncodeAux);
    }
    return ulRet;
}

}  // extern "C"
