// Scanner set-up in writing mode and the small writing operations the writers share.
#include "codec/encode_state.h"

#include "service/diag.h"

// Prepares an ABNF scanner for writing and appends small pieces of header text to the data buffer
// behind it. Set-up has to succeed first, because the append operations reach the buffer only
// through the scanner. They return 0, or an error code whose source position is also recorded in
// the encoder state. Nothing is rolled back on failure, so a non-zero result means the buffer may
// end in a partial piece.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

extern "C" {

uint32_t HttpEncodeInitAbnfMsg(HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf,
                               ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    const ZorAbnfStr stEmpty = {nullptr, 0};
    if (ZorAbnfMsgInit(pstAbnfMsg, &g_stHttpCodecAbnfPreds, stEmpty, hDbuf, ZOR_ABNF_MODE_WRITE) !=
        ZOR_ABNF_OK) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: pstAbnfMsg=%p pDBuf=%p",
                 static_cast<void *>(pstAbnfMsg), static_cast<void *>(hDbuf));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ABNF_INIT);
    }
    return 0;
}

// Scans byte by byte and stops at the first forbidden one. Space and tab count only under
// HTTP_ENC_FORBID_WORD: "a b" passes as line text but is refused at position 1 as a word.
uint32_t HttpEncodeCheckText(HttpEncodeState *pstEncodeState, const uint8_t *pucData,
                             uint32_t ulLen, uint32_t ulForbid, uint32_t ulFileId, uint32_t ulLine,
                             const char *pcFuncName) {
    HTTP_TRACE();
    // A null pointer passes whatever ulLen says, so success does not prove that the text is
    // present.
    if (pucData == nullptr) return 0;
    for (uint32_t i = 0; i < ulLen; ++i) {
        const uint8_t c = pucData[i];
        const bool bLineBreak = c == '\r' || c == '\n' || c == '\0';
        const bool bBlank = c == ' ' || c == '\t';
        if (bLineBreak || (ulForbid == HTTP_ENC_FORBID_WORD && bBlank)) {
            HTTP_LOG_AS(2, pcFuncName,
                        "[HTTP] Invalid character in text to encode. FUNC: %s ExtInfo: "
                        "chr=0x%02X pos=%u len=%u",
                        static_cast<unsigned>(c), static_cast<unsigned>(i),
                        static_cast<unsigned>(ulLen));
            HttpEncodeSetErrPos(pstEncodeState, ulFileId, ulLine);
            return (ulFileId << 24) | ((ulLine & 0x3FFFu) << 10) | HTTP_ENC_KIND_INVALID;
        }
    }
    return 0;
}

uint32_t HttpEncodeAddHeadNameColon(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const uint8_t *pucName, uint32_t ulNameLen) {
    HTTP_TRACE();
    uint32_t ulRet = HTTP_ENC_CHECK_TEXT(pstEncodeState, pucName, ulNameLen);
    // Passed on unchanged: the check has already recorded the position, and nothing has been
    // appended yet.
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeAddRun(pstAbnfMsg, pucName, ulNameLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add header name failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        // The buffer's own result survives only in the log; the caller gets the encoder's code.
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ':');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add ':' before header-value failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add SP before header-value failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    return 0;
}

uint32_t HttpEncodeAddSeparatorLWS(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    uint32_t ulRet = HttpEncodeAddChr(pstAbnfMsg, ',');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add ',' failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    // If this append fails, the comma stays in the buffer.
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add SP failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    return 0;
}

uint32_t HttpEncodeAddTknStr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             uint32_t ulTknType, uint32_t ulTknId) {
    HTTP_TRACE();
    // Ids are not row numbers in every group: the text is that of the row carrying the id.
    const HttpTknRow *pstRow = HttpCodecGetTknRow(ulTknType, ulTknId);
    // An unknown id becomes a parameter error, so it shares the failure path below with a failed
    // append and the null row is never dereferenced.
    const uint32_t ulRet = (pstRow == nullptr)
                               ? static_cast<uint32_t>(ZOR_DBUF_ERR_PARAM)
                               : HttpEncodeAddRun(pstAbnfMsg, pstRow->pcTknStr, pstRow->ulTknLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add token str failed. FUNC: %s ExtInfo: ret=0x%X, Type=%d, Id=%d", ulRet,
                 static_cast<int>(ulTknType), static_cast<int>(ulTknId));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

}  // extern "C"
