// Decode state: filling it from the codec context, setting the scanner up over a text, and
// handing the result sets and the error position to the caller's record.
#include "codec/decode_state.h"

#include "codec/codec_tables.h"
#include "service/diag.h"

// Supplies the steps around a decode: setting the scanner up over a text in read mode, loading a
// decode state from the codec context and the message, and copying the state's outcome to the
// caller's record. The state is the link between them, as the loading step fills its inputs and
// the recording step reads its results. The steps do not call one another, so the order is up to
// the caller.
HTTP_SOURCE_FILE(81, HTTP_LOGMOD_CODEC)

extern "C" {

uint32_t HttpDecodeInitAbnfMsg(HttpDecodeInfo *pstDecodeInfo, HttpMemCp *pstMemCp,
                               const HttpSmString *pstText, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    (void)pstDecodeInfo;
    // Stays in force when a pointer is null, which sends that case into the failure branch below.
    uint32_t ulRet = ZOR_ABNF_ERR_PARAM;
    if (pstAbnfMsg != nullptr && pstText != nullptr) {
        // Cleared before the set-up, so a field that ZorAbnfMsgInit leaves alone reads as zero.
        HTTP_MEMSET_S(pstAbnfMsg, sizeof(*pstAbnfMsg), 0, sizeof(*pstAbnfMsg));
        const ZorAbnfStr stText = {pstText->pucData, pstText->ulLength};
        ulRet = ZorAbnfMsgInit(pstAbnfMsg, &g_stHttpCodecAbnfPreds, stText, pstMemCp,
                               ZOR_ABNF_MODE_READ);
    }
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: pstAbnfMsg=%p pstMemCp=%p",
                 static_cast<const void *>(pstAbnfMsg), static_cast<const void *>(pstMemCp));
        // Null arguments and a refused set-up give the same kind; the scanner's code is not passed
        // on.
        return HTTP_ERR(409);
    }
    return 0;
}

void HttpUpdateDecodeInfoParams(const HttpCodecContextData *pCodecContextData, HttpMsg *pstHttpMsg,
                                HttpDecodeInfo *pstDecodeInfo) {
    HTTP_TRACE();
    if (pCodecContextData == nullptr || pstDecodeInfo == nullptr) return;
    pstDecodeInfo->ulTknMgrId = pCodecContextData->ulTknMgrId;
    pstDecodeInfo->ulHdrTknMgrId = pCodecContextData->ulHdrTknMgrId;
    pstDecodeInfo->ulCharsetId = pCodecContextData->ulCharsetId;
    // The memory control is taken from the message itself, so the two pointers in the state belong
    // together and are replaced as a pair.
    if (pstHttpMsg != nullptr) {
        pstDecodeInfo->pstMemCp = pstHttpMsg->pstMemCp;
        pstDecodeInfo->pstHttpMsg = pstHttpMsg;
    }
    pstDecodeInfo->stNeedDecodeHdrBit = pCodecContextData->stNeedDecodeHdrBit;
    pstDecodeInfo->stDecHdrInStrFormatBit = pCodecContextData->stDecHdrInStrFormatBit;
}

void HttpDecodeRecordErr(const HttpDecodeInfo *pstDecodeInfo, HttpDecodeAuxData *pstDecodeAuxData) {
    HTTP_TRACE();
    // With either side missing nothing is copied, and the record keeps its earlier contents.
    if (pstDecodeInfo == nullptr || pstDecodeAuxData == nullptr) return;
    pstDecodeAuxData->stUndecodedHdrBit = pstDecodeInfo->stUndecodedHdrBit;
    pstDecodeAuxData->stBadValueHdrBit = pstDecodeInfo->stBadValueHdrBit;
    pstDecodeAuxData->stRepeatedSingleHdrBit = pstDecodeInfo->stRepeatedSingleHdrBit;
    pstDecodeAuxData->ulErrFileId = pstDecodeInfo->ulErrFileId;
    pstDecodeAuxData->ulErrLine = pstDecodeInfo->ulErrLine;
    pstDecodeAuxData->ulErrOffset = pstDecodeInfo->ulErrOffset;
}

}  // extern "C"
