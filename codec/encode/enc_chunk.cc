// Chunk framing of a chunked body: one data chunk and/or the last chunk into a new ref string.
#include "enc_chunk.h"

#include "diag.h"

// Frames a body chunk for HTTP chunked transfer by writing into a temporary growing buffer and
// making a ref string from the result. HttpEncodeChunkedBody creates and deletes the buffer, and
// the inner steps only append to it. Sizes go in through a scanner message bound to the buffer,
// while line ends and data are appended to the buffer directly, so the order of the calls is the
// order of the bytes. Failures are noted in a shared encode state, which is copied to the caller's
// record before the buffer is deleted.
HTTP_SOURCE_FILE(97, HTTP_LOGMOD_CODEC)

namespace {

// Line ends of the framing (kind 0x1AC when the append fails).
uint32_t AddLineEnds(HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf, uint32_t ulNum,
                     const char *pcFailed, const char *pcFuncName) {
    // Takes the first 2 * ulNum bytes of the literal: 1 gives one CR LF, 2 gives both. A larger
    // ulNum would read past the four characters.
    const uint32_t ulRet = ZorDbufPstAddMultD(hDbuf, "\r\n\r\n", 2 * ulNum);
    if (ulRet != 0) {
        // The name and text come from the caller, so the log tells which of the line ends failed.
        HTTP_LOG_AS(2, pcFuncName, pcFailed, ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpEncodeAndAppendChunkedBodyToDBuf(HttpEncodeState *pstEncodeState, HttpRefStrHdl hChunk,
                                              ZorDbufHdl hDbuf, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    const uint32_t ulSize = HttpApiSmGetLenFromRefString(hChunk);
    const uint8_t *pucData = HttpApiSmGetDataFromRefString(hChunk);
    // An empty chunk has to be refused, because its size line would be "0", which a receiver takes
    // as the end of the body.
    if (pucData == nullptr || ulSize == 0) {
        HTTP_LOG(2, "[HTTP] Get chunk from refstring failed. FUNC: %s ExtInfo: size = %lu chunk=%p",
                 static_cast<unsigned long>(ulSize), static_cast<const void *>(pucData));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // The size is written in hexadecimal without a prefix. A chunk of 16 bytes gives "10", CR LF,
    // the data and CR LF, 22 bytes in all.
    uint32_t ulRet = ZorAbnfAddXUlDigit(pstAbnfMsg, ulSize);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add chunk-size failed. FUNC: %s ExtInfo: Ret=0x%X size=%lu", ulRet,
                 static_cast<unsigned long>(ulSize));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM32);
    }
    ulRet = AddLineEnds(pstEncodeState, hDbuf, 1,
                        "[HTTP] Add CRLF after chunk-size failed when encoding chunk-body. FUNC: %s "
                        "ExtInfo: Ret=0x%X",
                        __func__);
    if (ulRet != 0) return ulRet;
    // Appended by length, so zero bytes and line ends inside the data go through unchanged; the
    // receiver counts bytes and does not look for a delimiter.
    ulRet = ZorDbufPstAddMultD(hDbuf, pucData, ulSize);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode chunk failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_BODY);
    }
    return AddLineEnds(pstEncodeState, hDbuf, 1,
                       "[HTTP] Add CRLF after chunk failed when encoding chunk-body. FUNC: %s ExtInfo: "
                       "Ret=0x%X",
                       __func__);
}

uint32_t HttpEncodeChunkedBodyToDBuf(HttpEncodeState *pstEncodeState, HttpRefStrHdl hChunk,
                                     uint32_t bLast, ZorDbufHdl hDbuf, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    // Without a chunk the last chunk is written whatever bLast says, even when it is 0.
    if (hChunk != nullptr) {
        const uint32_t ulRet =
            HttpEncodeAndAppendChunkedBodyToDBuf(pstEncodeState, hChunk, hDbuf, pstAbnfMsg);
        if (ulRet != 0) return ulRet;
        // Compared with exactly 1, so another nonzero value counts as "more chunks follow".
        if (bLast != 1) return 0;
    }
    // The last chunk, never with trailer fields.
    uint32_t ulRet = ZorAbnfAddXUlDigit(pstAbnfMsg, 0);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add last-chunk failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM32);
    }
    // The first CR LF ends the size line and the second stands for the empty trailer section,
    // giving the five bytes "0" CR LF CR LF.
    return AddLineEnds(pstEncodeState, hDbuf, 2,
                       "[HTTP] Add CRLF after last-chunk failed when encoding chunk-body. FUNC: %s "
                       "ExtInfo: Ret=0x%X",
                       __func__);
}

uint32_t HttpEncodeChunkedBodyWithDBuf(HttpMemCp *pstMemCp, HttpRefStrHdl hChunk, uint32_t bLast,
                                       HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf,
                                       HttpRefStrHdl *pstEncodedStr) {
    HTTP_TRACE();
    ZorAbnfMsg stAbnfMsg;
    HTTP_MEMSET_S(&stAbnfMsg, sizeof(stAbnfMsg), 0, sizeof(stAbnfMsg));
    // Binds the message to hDbuf. This has to come before the framing, since the chunk sizes reach
    // the buffer through stAbnfMsg.
    uint32_t ulRet = HttpEncodeInitAbnfMsg(pstEncodeState, hDbuf, &stAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeChunkedBodyToDBuf(pstEncodeState, hChunk, bLast, hDbuf, &stAbnfMsg);
    if (ulRet != 0) return ulRet;

    uint8_t *pucBlock = nullptr;
    uint32_t ulLen = 0;
    // The block obtained here has to be given back with ZorDbufReleaseData on each path that
    // received one.
    ulRet = ZorDbufGetData(hDbuf, &pucBlock, &ulLen);
    if (ulRet != 0 || pucBlock == nullptr || ulLen == 0) {
        HTTP_LOG(2, "[HTTP] Get Dbuf data when failed. FUNC: %s ExtInfo: ulLen=%lu pucTmp=%p, ulRet=0x%X",
                 static_cast<unsigned long>(ulLen), static_cast<void *>(pucBlock), ulRet);
        // A block that was handed out goes back before the buffer is deleted.
        if (ulRet == 0 && pucBlock != nullptr) static_cast<void>(ZorDbufReleaseData(hDbuf, pucBlock));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    ulRet = HttpApiSmCreateRefString(pstMemCp, ulLen, pucBlock, pstEncodedStr);
    // Released before the result is looked at, so success and failure share one release. pucBlock
    // must not be used after this.
    static_cast<void>(ZorDbufReleaseData(hDbuf, pucBlock));
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create httpmsg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        *pstEncodedStr = nullptr;
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_CREATE_STR);
    }
    return 0;
}

uint32_t HttpEncodeChunkedBody(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                               HttpRefStrHdl hChunk, uint32_t bLast, HttpEncodeAuxData *pstEncodeAux,
                               HttpRefStrHdl *pstEncodedStr) {
    HTTP_TRACE();
    // Set up ahead of the argument check because HTTP_ENC_ERR needs a state to note the failure
    // in, even when pstEncodeAux is null.
    HttpEncodeState stState = {};
    if (pstMemCp == nullptr || pCodecContextData == nullptr || pstEncodeAux == nullptr ||
        pstEncodedStr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter. FUNC: %s ExtInfo: pstMemCp=%p pCodecContextData=%p "
                 "pstEncodeAux=%p pstEncodedStr=%p",
                 static_cast<void *>(pstMemCp), static_cast<void *>(pCodecContextData),
                 static_cast<void *>(pstEncodeAux), static_cast<void *>(pstEncodedStr));
        return HTTP_ENC_ERR(&stState, HTTP_ENC_KIND_INVALID);
    }
    *pstEncodedStr = nullptr;
    ZorDbufHdl hDbuf = nullptr;
    uint32_t ulRet = ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 1024, &hDbuf);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create DBUF failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return HTTP_ENC_ERR(&stState, HTTP_ENC_KIND_DBUF_CREATE);
    }
    // The result is kept rather than returned at once, so that success and failure both pass
    // through the recording and the buffer's deletion below.
    ulRet = HttpEncodeChunkedBodyWithDBuf(pstMemCp, hChunk, bLast, &stState, hDbuf, pstEncodedStr);
    HttpEncodeRecordErr(&stState, pstEncodeAux);
    static_cast<void>(ZorDbufDelete(hDbuf));
    return ulRet;
}

}  // extern "C"
