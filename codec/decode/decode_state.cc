// Decode state: filling it from the codec context, setting the scanner up over a text, and
// handing the result sets and the error position to the caller's record.
#include "decode_state.h"

#include "codec_tables.h"
#include "dec_hdr_frame.h"
#include "diag.h"

// Decodes one message head per call and finds the body behind it. HttpDecodeMsg checks its
// arguments, builds a decode state on its own stack, sets the scanner up over the text and passes
// both to HttpDecodeMsgHeader. What the scanner has not read after a successful header decode
// becomes the body, so that step has to come last. State and scanner are shared by pointer along
// this path, and once the set-up has been tried the state's result sets and error position go to
// the caller's record on success and failure alike.
HTTP_SOURCE_FILE(81, HTTP_LOGMOD_CODEC)

namespace {

// The codec context's part of a decode state.
void TakeContext(const HttpCodecContextData &stCtx, HttpDecodeInfo *pstDecodeInfo) {
    // The memory control, the message and the result fields are not touched here, so a caller
    // starting from an uncleared state has to set them itself.
    pstDecodeInfo->ulTknMgrId = stCtx.ulTknMgrId;
    pstDecodeInfo->ulHdrTknMgrId = stCtx.ulHdrTknMgrId;
    pstDecodeInfo->ulCharsetId = stCtx.ulCharsetId;
    pstDecodeInfo->ulHdrTblTknMgrId = stCtx.ulHdrTblTknMgrId;
    // HttpDecodeGetTkn compares the scanner's current token manager with this handle. While it is
    // 0 that comparison is skipped and tokens are read by ZorAbnfGetTkn.
    pstDecodeInfo->ulTblTknMgrId = stCtx.ulTblTknMgrId;
    pstDecodeInfo->stNeedDecodeHdrBit = stCtx.stNeedDecodeHdrBit;
    pstDecodeInfo->stDecHdrInStrFormatBit = stCtx.stDecHdrInStrFormatBit;
}

// HttpDecodeMsg writes every field of its state once (no clearing first): the last field
// ends the record.
static_assert(sizeof(HttpDecodeInfo) - (offsetof(HttpDecodeInfo, ulErrOffset) + sizeof(uint32_t)) <
                  alignof(HttpDecodeInfo),
              "a field added to the decode state is to be set in HttpDecodeMsg");

}  // namespace

extern "C" {

uint32_t HttpDecodeInitAbnfMsg(HttpDecodeInfo *pstDecodeInfo, HttpMemCp *pstMemCp,
                               const HttpSmString *pstText, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    (void)pstDecodeInfo;
    // Preset to a failure, so that a null message or text skips the set-up and still ends in the
    // same log and return code as a set-up that was refused.
    uint32_t ulRet = ZOR_ABNF_ERR_PARAM;
    if (pstAbnfMsg != nullptr && pstText != nullptr) {
        // The set-up writes the whole message; one it refuses is left zeroed.
        const ZorAbnfStr stText = {pstText->pucData, pstText->ulLength};
        ulRet = ZorAbnfMsgInit(pstAbnfMsg, &g_stHttpCodecAbnfPreds, stText, pstMemCp,
                               ZOR_ABNF_MODE_READ);
        if (ulRet != ZOR_ABNF_OK) HTTP_MEMSET_S(pstAbnfMsg, sizeof(*pstAbnfMsg), 0, sizeof(*pstAbnfMsg));
    }
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: pstAbnfMsg=%p pstMemCp=%p",
                 static_cast<const void *>(pstAbnfMsg), static_cast<const void *>(pstMemCp));
        // The scanner's own code is dropped here; callers see kind 409 whatever the cause was.
        return HTTP_ERR(409);
    }
    return 0;
}

void HttpUpdateDecodeInfoParams(const HttpCodecContextData *pCodecContextData, HttpMsg *pstHttpMsg,
                                HttpDecodeInfo *pstDecodeInfo) {
    HTTP_TRACE();
    // A missing context or state makes the call a silent no-op, and the caller gets no sign of it.
    if (pCodecContextData == nullptr || pstDecodeInfo == nullptr) return;
    TakeContext(*pCodecContextData, pstDecodeInfo);
    if (pstHttpMsg != nullptr) {
        pstDecodeInfo->pstMemCp = pstHttpMsg->pstMemCp;
        pstDecodeInfo->pstHttpMsg = pstHttpMsg;
    }
}

void HttpDecodeRecordErr(const HttpDecodeInfo *pstDecodeInfo, HttpDecodeAuxData *pstDecodeAuxData) {
    HTTP_TRACE();
    if (pstDecodeInfo == nullptr || pstDecodeAuxData == nullptr) return;
    pstDecodeAuxData->stUndecodedHdrBit = pstDecodeInfo->stUndecodedHdrBit;
    pstDecodeAuxData->stBadValueHdrBit = pstDecodeInfo->stBadValueHdrBit;
    pstDecodeAuxData->stRepeatedSingleHdrBit = pstDecodeInfo->stRepeatedSingleHdrBit;
    // These three words belong together: file and line say where in the source the position was
    // recorded, the offset says where in the text. They stay 0 when nothing was recorded.
    pstDecodeAuxData->ulErrFileId = pstDecodeInfo->ulErrFileId;
    pstDecodeAuxData->ulErrLine = pstDecodeInfo->ulErrLine;
    pstDecodeAuxData->ulErrOffset = pstDecodeInfo->ulErrOffset;
}

uint32_t HttpDecodeMsgCheckParam(const HttpCodecContextData *pCodecContextData,
                                 HttpRefStrHdl hdlHttpMsg, const HttpMsg *pstHttpMsg,
                                 const HttpDecodeAuxData *pstDecodeAuxData,
                                 const HttpSmString *ppstMsgBody, HttpSmString *pstText) {
    HTTP_TRACE();
    // The message pointer is tested before its pstMemCp is read, so the order of these tests
    // matters. pstHdrSpan is not tested because it is optional.
    if (pCodecContextData == nullptr || pstHttpMsg == nullptr || pstHttpMsg->pstMemCp == nullptr ||
        hdlHttpMsg == nullptr || ppstMsgBody == nullptr || pstDecodeAuxData == nullptr ||
        pstText == nullptr) {
        // Logged under the name HttpDecodeMsg, so the log shows the entry point and not this
        // helper.
        HTTP_LOG_AS(2, "HttpDecodeMsg",
                    "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData=%p pstHttpMsg=%p "
                    "ppstMsgBody=%p pstDecodeAuxData=%p hdlHttpMsg=%p",
                    static_cast<const void *>(pCodecContextData),
                    static_cast<const void *>(pstHttpMsg), static_cast<const void *>(ppstMsgBody),
                    static_cast<const void *>(pstDecodeAuxData),
                    static_cast<const void *>(hdlHttpMsg));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The output is filled before it is judged, so after a refusal for an empty text pstText holds
    // the rejected pointer and length, which the log below prints.
    pstText->pucData = HttpApiSmGetDataFromRefString(hdlHttpMsg);
    pstText->ulLength = HttpApiSmGetLenFromRefString(hdlHttpMsg);
    if (pstText->pucData == nullptr || pstText->ulLength == 0) {
        HTTP_LOG_AS(2, "HttpDecodeMsg",
                    "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pstHttpTxtMsg->pucData=%p "
                    "pstHttpTxtMsg->ulLength=0x%x",
                    static_cast<const void *>(pstText->pucData), pstText->ulLength);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return 0;
}

uint32_t HttpDecodeMsg(const HttpCodecContextData *pCodecContextData, HttpRefStrHdl hdlHttpMsg,
                       HttpMsg *pstHttpMsg, uint32_t bIsRequest, HttpDecodeAuxData *pstDecodeAuxData,
                       HttpSmString *pstHdrSpan, HttpSmString *ppstMsgBody) {
    HTTP_TRACE();
    HttpSmString stText = {0, nullptr};
    uint32_t ulRet = HttpDecodeMsgCheckParam(pCodecContextData, hdlHttpMsg, pstHttpMsg,
                                             pstDecodeAuxData, ppstMsgBody, &stText);
    // No state exists yet at this point, so there is nothing to hand to HttpDecodeRecordErr.
    if (ulRet != 0) return ulRet;

    // Lives until the function returns, so it spans the scanner set-up, the header decode and the
    // body step.
    HttpCodecGrowScope stGrowScope;
    // A cleared state filled by HttpUpdateDecodeInfoParams, each field written once.
    HTTP_TRACE_AS("HttpUpdateDecodeInfoParams");
    // Declared without an initializer, so its contents are indeterminate until the assignments
    // down to ulErrOffset have run. None of them may be dropped, since later steps read the state
    // through a pointer.
    HttpDecodeInfo stDecodeInfo;
    TakeContext(*pCodecContextData, &stDecodeInfo);
    stDecodeInfo.pstMemCp = pstHttpMsg->pstMemCp;
    stDecodeInfo.pstHttpMsg = pstHttpMsg;
    stDecodeInfo.stHdrBit = HttpHdrBit{};
    stDecodeInfo.stUndecodedHdrBit = HttpHdrBit{};
    stDecodeInfo.stBadValueHdrBit = HttpHdrBit{};
    stDecodeInfo.stRepeatedSingleHdrBit = HttpHdrBit{};
    // Table and counter start out together: no record is known yet. An entry is an index plus 1,
    // so record 0 is kept as 1 and cannot be confused with the 0 set here.
    HTTP_MEMSET_S(stDecodeInfo.aucUndecAt, sizeof(stDecodeInfo.aucUndecAt), 0, sizeof(stDecodeInfo.aucUndecAt));
    stDecodeInfo.ucUndecKnown = 0;
    stDecodeInfo.stExtRoom = HttpCodecListRoom{};
    stDecodeInfo.stUndecRoom = HttpCodecListRoom{};
    stDecodeInfo.ulErrFileId = 0;
    stDecodeInfo.ulErrLine = 0;
    stDecodeInfo.ulErrOffset = 0;
    *ppstMsgBody = HttpSmString{0, nullptr};
    // Both output spans are emptied before the scanner is set up, so a refused set-up leaves the
    // caller with empty spans instead of old values.
    if (pstHdrSpan != nullptr) *pstHdrSpan = HttpSmString{0, nullptr};

    ZorAbnfMsg stAbnfMsg;  // set whole by HttpDecodeInitAbnfMsg
    ulRet = HttpDecodeInitAbnfMsg(&stDecodeInfo, pstHttpMsg->pstMemCp, &stText, &stAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
    } else {
        ulRet = HttpDecodeMsgHeader(&stDecodeInfo, bIsRequest, &stAbnfMsg, pstHdrSpan, pstHttpMsg);
    }
    if (ulRet == 0) {
        ZorAbnfStr stRest = {nullptr, 0};
        // Asked for after a successful header decode, when the scanner stands behind the empty
        // line. With a text of 100 bytes and a head of 80, stRest covers the last 20. With nothing
        // left, the body span stays as cleared above.
        if (ZorAbnfGetScanningStr(&stAbnfMsg, &stRest) != ZOR_ABNF_OK) {
            ulRet = HTTP_ERR(421);
            HTTP_LOG(2, "[HTTP] Get body string failed. FUNC: %s ExtInfo: Ret=0x%x", ulRet);
        } else if (stRest.ulLen != 0) {
            // A span into the caller's text, which outlives it.
            ppstMsgBody->ulLength = stRest.ulLen;
            // The cast is needed because the scanner hands out a const pointer and HttpSmString
            // holds a plain one. The bytes are not copied.
            ppstMsgBody->pucData = const_cast<uint8_t *>(stRest.pucData);
        }
    }
    // Every path after the argument check meets here, so a failed set-up is recorded too, with
    // empty sets and a zero position.
    HttpDecodeRecordErr(&stDecodeInfo, pstDecodeAuxData);
    return ulRet;
}

}  // extern "C"
