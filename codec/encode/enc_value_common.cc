// Shared value writers and the checked append steps behind every writer of a header value.
#include "enc_value_common.h"

#include "diag.h"

// Holds the append steps, checks and list writers that the header writers are built on. The steps
// named "...At" take the caller's site, append, and turn a failure into a logged error of the kind
// the caller chose. Names and values are appended directly when they fit their grammar; the rest
// go to side functions that handle quoted strings or repeat the check to report the error. Text is
// checked before it is appended, so a refused piece leaves no bytes of its own, though pieces
// written before it stay in the message.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

// One name of a field-name list.
uint32_t HttpEncodeFieldNameItem(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 const HttpSmString *pstName, uint32_t ulIter) {
    HTTP_TRACE();
    // Tested here because the list may hold null entries; ulIter serves only to name the entry in
    // the log.
    if (pstName == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstFieldName->ppstFieldName[%u] = %p",
                 ulIter, static_cast<const void *>(pstName));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    return HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstName,
                             "[HTTP] Add fieldname failed. FUNC: %s ExtInfo: Ret=0x%X");
}

}  // namespace

extern "C" {

// Appends the bytes as given, without the check that HttpEncodeAddTextAt makes, so it suits fixed
// text such as "q=" or bytes that were checked beforehand. ulKind and pcFailFmt are used only when
// the append fails.
uint32_t HttpEncodeAddRunAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const void *pvData, uint32_t ulLen, uint32_t ulKind,
                            const char *pcFailFmt, HttpEncodeSite stSite) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpEncodeAddRun(pstAbnfMsg, pvData, ulLen);
    if (ulRet != 0) return HttpEncodeStepFailed(pstEncodeState, stSite, ulKind, pcFailFmt, ulRet);
    return 0;
}

uint32_t HttpEncodeAddChrAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            uint8_t ucChr, uint32_t ulKind, const char *pcFailFmt,
                            HttpEncodeSite stSite) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpEncodeAddChr(pstAbnfMsg, ucChr);
    if (ulRet != 0) return HttpEncodeStepFailed(pstEncodeState, stSite, ulKind, pcFailFmt, ulRet);
    return 0;
}

uint32_t HttpEncodeAddTextAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpSmString *pstText, uint32_t ulKind, const char *pcFailFmt,
                             HttpEncodeSite stSite) {
    HTTP_TRACE();
    // Null data is accepted with length 0, where there is nothing to read; with any other length
    // it is refused, as is a null string record.
    if (pstText == nullptr || (pstText->ulLength != 0 && pstText->pucData == nullptr)) {
        HttpEncodeLogAt(stSite, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstStr = %p, pucData = %p",
                        static_cast<const void *>(pstText),
                        static_cast<const void *>(pstText != nullptr ? pstText->pucData : nullptr));
        return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
    }
    // Runs over the whole text before the append, and reports under the caller's site, not this
    // function's. Swapping the two would leave refused bytes in the message.
    uint32_t ulRet = HttpEncodeCheckText(pstEncodeState, pstText->pucData, pstText->ulLength,
                                         HTTP_ENC_FORBID_LINE, stSite.ulFileId, stSite.ulLine,
                                         stSite.pcFunc);
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeAddRun(pstAbnfMsg, pstText->pucData, pstText->ulLength);
    if (ulRet != 0) return HttpEncodeStepFailed(pstEncodeState, stSite, ulKind, pcFailFmt, ulRet);
    return 0;
}

// Tests whether the text can stand between two DQUOTEs exactly as stored. Nothing is escaped here,
// so the caller has to supply inner quotes already escaped.
uint32_t HttpEncodeCheckQuotedText(HttpEncodeState *pstEncodeState, const HttpSmString *pstText,
                                   HttpEncodeSite stSite) {
    HTTP_TRACE();
    // No text counts as empty text and passes; the caller decides what to write for it.
    if (pstText == nullptr || pstText->pucData == nullptr) return 0;
    const uint8_t *pucData = pstText->pucData;
    const uint32_t ulLen = pstText->ulLength;
    for (uint32_t i = 0; i < ulLen; ++i) {
        const bool bLoneBackslash = pucData[i] == '\\' && i + 1 == ulLen;
        // Only an unescaped quote gets here as '"'. In a"b it is refused at pos=1; in a\"b the
        // backslash at 1 makes the loop go on at 3, so the quote at 2 is not tested.
        if (pucData[i] == '"' || bLoneBackslash) {
            HttpEncodeLogAt(stSite,
                            "[HTTP] Invalid quoted text to encode. FUNC: %s ExtInfo: pos=%u len=%u",
                            i, ulLen);
            return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
        }
        // Cannot step past the end, because a backslash in the last byte has already returned
        // above. Two backslashes in a row form one pair, so the second does not escape what
        // follows.
        if (pucData[i] == '\\') ++i;  // a quoted-pair: the next byte is part of it
    }
    return 0;
}

uint32_t HttpEncodeQuotedString(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpSmString *pstText, uint32_t ulKind) {
    HTTP_TRACE();
    // Done before the opening DQUOTE is appended, so refused text does not leave a quoted string
    // open in the message.
    uint32_t ulRet = HttpEncodeCheckQuotedText(pstEncodeState, pstText, HTTP_ENC_SITE());
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, '"', ulKind,
                               "[HTTP] Add DQUOTE failed. FUNC: %s ExtInfo: Ret=0x%X",
                               HTTP_ENC_SITE());
    // Null or empty text skips this step and gives just the two DQUOTEs. The test also keeps a
    // null pointer away from the text step, which the check above lets through.
    if (ulRet == 0 && pstText != nullptr && pstText->ulLength != 0) {
        ulRet = HttpEncodeAddTextFast(pstEncodeState, pstAbnfMsg, pstText, ulKind,
                                    "[HTTP] Add quoted text failed. FUNC: %s ExtInfo: Ret=0x%X",
                                    HTTP_ENC_SITE());
    }
    if (ulRet == 0) {
        ulRet = HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, '"', ulKind,
                                   "[HTTP] Add DQUOTE failed. FUNC: %s ExtInfo: Ret=0x%X",
                                   HTTP_ENC_SITE());
    }
    return ulRet;
}

// Takes the values that HttpEncodeValueInSteps does not append itself: absent ones, quoted
// strings, and those that do not fit the item grammar. Of these, only the quoted string is
// written.
uint32_t HttpEncodeValueAside(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const HttpValue *pstValue) {
    // The logs carry this name, so a failure reads as coming from HttpEncodeValue whichever
    // function found it.
    static constexpr const char *kFunc = "HttpEncodeValue";
    if (pstValue == nullptr || pstValue->pstrValue == nullptr)
        return HttpEncodeRefuseAt(pstEncodeState, HTTP_ENC_STEP_SITE(kFunc),
                                  "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstValue = %p",
                                  static_cast<const void *>(pstValue));
    if (pstValue->enValueType == HTTP_VALUE_TYPE_QUOTED_STRING)
        return HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstValue->pstrValue,
                                      HTTP_ENC_KIND_ADD_QUOTED);
    // Repeats the check that has already failed, this time to log it and set the error. No append
    // follows, so an unquoted value may be sent here only when it does not fit the grammar.
    return HttpEncodeCheckGrammar(pstEncodeState, pstValue->pstrValue, HTTP_ENC_GRAM_ITEM, kFileNo,
                                  static_cast<uint32_t>(__LINE__), kFunc);
}

uint32_t HttpEncodeValueInSteps(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpValue *pstValue) {
    HttpEncodeStepTrace("HttpEncodeValue");
    // The null tests must stay ahead of the type and grammar tests, which read through those
    // pointers. A quoted string is sorted out before the grammar test, since it follows the
    // quoting rules instead.
    if (__builtin_expect(pstValue == nullptr || pstValue->pstrValue == nullptr ||
                             pstValue->enValueType == HTTP_VALUE_TYPE_QUOTED_STRING ||
                             !HttpEncodeFitsGrammar(pstValue->pstrValue, HTTP_ENC_GRAM_ITEM),
                         0))
        return HttpEncodeValueAside(pstEncodeState, pstAbnfMsg, pstValue);
    return HttpEncodeAddTextFast(pstEncodeState, pstAbnfMsg, pstValue->pstrValue,
                                 HTTP_ENC_KIND_ADD_STR,
                                 "[HTTP] Add token value failed. FUNC: %s ExtInfo: Ret=0x%X",
                                 HTTP_ENC_STEP_SITE("HttpEncodeValue"));
}

uint32_t HttpEncodeNameValueInSteps(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const HttpNameValue *pstNameValue) {
    static constexpr const char *kFunc = "HttpEncodeNameValue";
    HttpEncodeStepTrace(kFunc);
    // The name has to be a token and is tested before anything is appended; the refusing function
    // then works out which of the three conditions held.
    if (__builtin_expect(pstNameValue == nullptr || pstNameValue->pstrName == nullptr ||
                             !HttpEncodeFitsGrammar(pstNameValue->pstrName, HTTP_ENC_GRAM_TOKEN),
                         0))
        return HttpEncodeNameValueRefused(pstEncodeState, pstNameValue);
    uint32_t ulRet = HttpEncodeAddTextFast(pstEncodeState, pstAbnfMsg, pstNameValue->pstrName,
                                           HTTP_ENC_KIND_ADD_STR,
                                           "[HTTP] Add name failed. FUNC: %s ExtInfo: Ret=0x%X",
                                           HTTP_ENC_STEP_SITE(kFunc));
    // A null value string means a bare name, written without '='. Any other string goes on to '=',
    // so name "a" with the value "1" gives "a=1".
    if (ulRet != 0 || pstNameValue->stValue.pstrValue == nullptr) return ulRet;
    ulRet = HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, '=', HTTP_ENC_KIND_ADD_CHR,
                                 "[HTTP] Add '=' failed. FUNC: %s ExtInfo: Ret=0x%X",
                                 HTTP_ENC_STEP_SITE(kFunc));
    if (ulRet != 0) return ulRet;
    // The value's own type decides its form: b c stored as a quoted string under the name a comes
    // out as a="b c".
    ulRet = HttpEncodeValue(pstEncodeState, pstAbnfMsg, &pstNameValue->stValue);
    // HttpEncodeValue has already set the error; this log only adds that the value belonged to a
    // name-value, and the code is passed on as it is.
    if (__builtin_expect(ulRet != 0, 0))
        HttpEncodeLogAt(HTTP_ENC_STEP_SITE(kFunc),
                        "[HTTP] Encode value of name-value failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}

uint32_t HttpEncodeNameValueRefused(HttpEncodeState *pstEncodeState,
                                    const HttpNameValue *pstNameValue) {
    static constexpr const char *kFunc = "HttpEncodeNameValue";
    // A record with a null name is treated like a null record, and the pointer logged is that of
    // the record.
    if (pstNameValue == nullptr || pstNameValue->pstrName == nullptr)
        return HttpEncodeRefuseAt(pstEncodeState, HTTP_ENC_STEP_SITE(kFunc),
                                  "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstNameValue = %p",
                                  static_cast<const void *>(pstNameValue));
    // Reached when the name is present but is not a token. The check is run again for its log and
    // error code, so this must not be called for a name that fits.
    return HttpEncodeCheckGrammar(pstEncodeState, pstNameValue->pstrName, HTTP_ENC_GRAM_TOKEN,
                                  kFileNo, static_cast<uint32_t>(__LINE__), kFunc);
}

// Makes no test of its own: it refuses whatever it is given, so the caller must already have
// decided that the parameter is unusable.
uint32_t HttpEncodeParameterRefused(HttpEncodeState *pstEncodeState,
                                    const HttpNameValue *pstParameter) {
    return HttpEncodeRefuseAt(pstEncodeState, HTTP_ENC_STEP_SITE("HttpEncodeParameter"),
                              "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstParameter = %p",
                              static_cast<const void *>(pstParameter));
}

uint32_t HttpEncodeParameterList(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 uint32_t ulCount, HttpNameValue *const *ppstParameter) {
    HTTP_TRACE();
    // A count of 0 with a null array is a valid empty list, and the loop below then does not run;
    // only a count without an array is refused.
    if (ulCount != 0 && ppstParameter == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulNoOfParameter = %u, "
                    "ppstParameter = %p",
                 ulCount, static_cast<const void *>(ppstParameter));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    for (uint32_t i = 0; i < ulCount; ++i) {
        // Offers ';' and the name-value as one unit, the 1 being the length of the ";" prefix. If
        // that is declined, the separator and the parameter are written one after the other below,
        // where a bad parameter gets its error.
        if (__builtin_expect(HttpEncodePlaceNameValue(pstAbnfMsg, ppstParameter[i], ";", 1), 1))
            continue;
        uint32_t ulRet = HttpEncodeAddSeparatorSemicolon(pstEncodeState, pstAbnfMsg);
        if (ulRet == 0) ulRet = HttpEncodeParameter(pstEncodeState, pstAbnfMsg, ppstParameter[i]);
        if (ulRet != 0) {
            // i counts from 0. Parameters before the failing one stay in the message, and those
            // after it are not tried.
            HTTP_LOG(2, "[HTTP] Encode parameter failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u",
                     ulRet, i);
            return ulRet;
        }
    }
    return 0;
}

uint32_t HttpEncodeQValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpSmString *pstQValue) {
    HTTP_TRACE();
    if (pstQValue == nullptr)
        return HTTP_ENC_REFUSE(
            pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstQValue = %p", pstQValue);
    // The weight is appended as stored and the 'q=' is not part of it: AddQValue has written that
    // already, so pstQValue should hold just "0.5".
    return HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstQValue,
                             "[HTTP] Add qvalue failed. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpEncodeFieldName(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpFieldNameList *pstFieldName) {
    HTTP_TRACE();
    // Unlike the specs of the media headers, this one has 1 where they have 0, and its first text
    // asks for at least one name and prints neither count nor pointer.
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Require at least one fieldname. FUNC: %s ",
        "[HTTP] Encode fieldname failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 1,
        HttpEncodeAddSeparatorLWS};
    // A null list becomes count 0 with a null array, so it meets the same rule as a list without
    // names. Vary and Trailer both rely on this.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstFieldName != nullptr ? pstFieldName->ulNoOfFieldName : 0u,
                          pstFieldName != nullptr ? pstFieldName->ppstFieldName : nullptr,
                          HttpEncodeFieldNameItem, kList, HTTP_ENC_SITE());
}

}  // extern "C"
