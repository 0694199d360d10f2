// Value decoders of Location, Content-Location and SOAPAction.
#include "dec_startline.h"
#include "dec_val_media.h"
#include "dec_value_common.h"
#include "diag.h"

HTTP_SOURCE_FILE(83, HTTP_LOGMOD_CODEC)

extern "C" {

uint32_t HttpDecodeHdrLocation(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpUri *pstUri = HttpDecodeNewRecord<HttpUri>(pstDecodeInfo);
    if (pstUri == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Location header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeAbsoURI(pstDecodeInfo, pstAbnfMsg, 0, pstUri);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode absoluteURI failed when decoding Location header.FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    *ppValue = pstUri;
    return 0;
}

uint32_t HttpDecodeHdrContentLocation(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpUri *pstUri = HttpDecodeNewRecord<HttpUri>(pstDecodeInfo);
    if (pstUri == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Content-Location header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    const uint32_t aulErrPos[] = {pstDecodeInfo->ulErrFileId, pstDecodeInfo->ulErrLine,
                                  pstDecodeInfo->ulErrOffset};
    uint32_t ulRet = HttpDecodeAbsoURI(pstDecodeInfo, pstAbnfMsg, 0, pstUri);
    if (ulRet == 0) {
        *ppValue = pstUri;
        return 0;
    }
    // Out of memory is no sign that the text is relative: reading it so would turn an absolute
    // URI into a path and report success.
    if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2, "[HTTP] Decode absoluteURI failed when decoding Content-Location header.FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    // The absolute try may have stored a scheme, a host or a path, and recorded where it
    // stopped: none of that belongs to the relative reading of the same text.
    (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
    *pstUri = HttpUri{};
    pstDecodeInfo->ulErrFileId = aulErrPos[0];
    pstDecodeInfo->ulErrLine = aulErrPos[1];
    pstDecodeInfo->ulErrOffset = aulErrPos[2];
    ulRet = HttpDecodeRelURI(pstDecodeInfo, pstAbnfMsg, pstUri);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode relativeURI fail when decoding Content-Location header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    *ppValue = pstUri;
    return 0;
}

uint32_t HttpDecodeHdrSOAPAction(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpSOAPActionHdr *pstHdr = HttpDecodeNewRecord<HttpSOAPActionHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for SOAPActioh header failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppValue = pstHdr;
    if (!HttpDecodeTryChr(pstAbnfMsg, '"')) return 0;
    const uint32_t ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 1, &pstHdr->pstrSOAPAction);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode qstr fail for SOAPAction Hdr. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    }
    return ulRet;
}

}  // extern "C"
