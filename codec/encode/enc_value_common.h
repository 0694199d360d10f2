// The small value writers every header writer is built from (value, name-value, parameter,
// qvalue, field-name list, quoted string), the list pattern the list headers share, and the
// checked append steps behind them. Writer convention and text checks: codec/encode_state.h.
//
// Encoded text: list items are joined by "," and one SP (unless a header says otherwise);
// parameters are introduced by ";" with no blank around ";" or "="; stored strings are written
// as they are, unescaped and in their own letter case, but a string holding CR, LF or NUL is
// refused (kind 0x191) so that no stored text can end or split the header line.
#ifndef ZOR_CODEC_ENC_VALUE_COMMON_H
#define ZOR_CODEC_ENC_VALUE_COMMON_H

#include <cstdint>
#include <type_traits>

#include "encode_state.h"
#include "diag.h"
#include "ssp.h"
#include "zorhttp/dsm_general.h"
#include "zorhttp/dsm_records.h"

// A separator writer: HttpEncodeAddSeparatorLWS (", "), HttpEncodeAddSeparatorSP (" "),
// HttpEncodeAddSeparatorSemicolon (";"), or a header's own.
typedef uint32_t (*HttpEncodeSepFunc)(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg);

// A missing part of a record: pcFmt (function name, then the part as %p) logged and kind 0x191
// returned, both at the site.
inline uint32_t HttpEncodeRefuseAt(HttpEncodeState *pstEncodeState, const HttpEncodeSite &stSite,
                                   const char *pcFmt, const void *pvPart) {
    HttpEncodeLogAt(stSite, pcFmt, pvPart);
    return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
}
#define HTTP_ENC_REFUSE(pstEncodeState, pcFmt, pvPart) \
    HttpEncodeRefuseAt((pstEncodeState), HTTP_ENC_SITE(), (pcFmt), static_cast<const void *>(pvPart))

// A refusal whose log shows its own code: kind ulKind recorded at the site, then pcFmt (function
// name, then the code as %X) logged there.
inline uint32_t HttpEncodeFailAt(HttpEncodeState *pstEncodeState, const HttpEncodeSite &stSite,
                                 uint32_t ulKind, const char *pcFmt) {
    const uint32_t ulErr = HttpEncodeErrAt(pstEncodeState, stSite, ulKind);
    HttpEncodeLogAt(stSite, pcFmt, ulErr);
    return ulErr;
}
#define HTTP_ENC_FAIL(pstEncodeState, ulKind, pcFmt) \
    HttpEncodeFailAt((pstEncodeState), HTTP_ENC_SITE(), (ulKind), (pcFmt))

// A u32 in decimal; when the buffer refuses, pcFailFmt (function name, then the result as %X)
// logged and kind 0x1AE returned, both at the site.
inline uint32_t HttpEncodeAddNumAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   uint32_t ulValue, const char *pcFailFmt,
                                   const HttpEncodeSite &stSite) {
    const uint32_t ulRet = HttpEncodeAddUlDigit(pstAbnfMsg, ulValue);
    if (ulRet == 0) return 0;
    HttpEncodeLogAt(stSite, pcFailFmt, ulRet);
    return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_ADD_NUM32);
}
#define HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, ulValue, pcFailFmt) \
    HttpEncodeAddNumAt((pstEncodeState), (pstAbnfMsg), (ulValue), (pcFailFmt), HTTP_ENC_SITE())

extern "C" {

// ---- Checked append steps ----
// Each appends to the scanner's buffer. When the buffer refuses, it logs pcFailFmt at level 2
// (the format takes the function name, then the buffer's result as %X), records the site in the
// state and returns the site's error code of kind ulKind. Call them through the macros below.

[[nodiscard]] uint32_t HttpEncodeAddRunAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const void *pvData, uint32_t ulLen, uint32_t ulKind,
                                          const char *pcFailFmt, HttpEncodeSite stSite);
[[nodiscard]] uint32_t HttpEncodeAddChrAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          uint8_t ucChr, uint32_t ulKind, const char *pcFailFmt,
                                          HttpEncodeSite stSite);
// The bytes of a stored string. Refused with kind 0x191 at the site, before anything is
// appended, when the string is absent, has a length but no data, or holds CR, LF or NUL.
[[nodiscard]] uint32_t HttpEncodeAddTextAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpSmString *pstText, uint32_t ulKind,
                                           const char *pcFailFmt, HttpEncodeSite stSite);

// ---- Value writers ----

// ";" and the parameter, for each of the ulCount parameters in order. The caller refuses a
// non-zero count without an array in its own words; here an absent array with a non-zero count
// is refused (kind 0x191) and an absent parameter by HttpEncodeParameter.
[[nodiscard]] uint32_t HttpEncodeParameterList(HttpEncodeState *pstEncodeState,
                                               ZorAbnfMsg *pstAbnfMsg, uint32_t ulCount,
                                               HttpNameValue *const *ppstParameter);
// The stored qvalue text as it is (e.g. 0.5); the caller writes ";q=" before it. An absent
// string is refused (kind 0x191).
[[nodiscard]] uint32_t HttpEncodeQValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpSmString *pstQValue);
// Field names joined by ", ". A list with no name, no array or no first name is refused with
// "[HTTP] Require at least one fieldname. FUNC: %s " (kind 0x191), an absent later name too.
[[nodiscard]] uint32_t HttpEncodeFieldName(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpFieldNameList *pstFieldName);
// Text that is to stand between double quotes: refused with kind 0x191 at the site (logged,
// position recorded, nothing appended) when it holds a DQUOTE that no backslash escapes or
// ends in a lone backslash, either of which would close the quotes early. The text itself is
// never logged.
[[nodiscard]] uint32_t HttpEncodeCheckQuotedText(HttpEncodeState *pstEncodeState,
                                                 const HttpSmString *pstText,
                                                 HttpEncodeSite stSite);
// DQUOTE text DQUOTE, the text as stored; an absent or empty text gives "". Text that would
// leave the quotes is refused first (HttpEncodeCheckQuotedText). ulKind is the kind of a
// failed append (0x1AF for a quoted value; the warn-text reports 0x1AC).
[[nodiscard]] uint32_t HttpEncodeQuotedString(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const HttpSmString *pstText,
                                              uint32_t ulKind);


}  // extern "C"

// The append steps with their common case inline: placed, traced as the step, committed; anything
// else (no room, a failure armed, a text to refuse or to look at closely) handed to the step
// through a cold call that takes the site in parts, so that the common case builds no site.
[[gnu::cold, gnu::noinline]] inline uint32_t HttpEncodeAddRunCold(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const void *pvData, uint32_t ulLen,
    uint32_t ulKind, const char *pcFailFmt, uint32_t ulFileId, uint32_t ulLine, uint32_t ulLogMod,
    const char *pcFunc) {
    return HttpEncodeAddRunAt(pstEncodeState, pstAbnfMsg, pvData, ulLen, ulKind, pcFailFmt,
                              HttpEncodeSite{ulFileId, ulLine, ulLogMod, pcFunc});
}
[[gnu::cold, gnu::noinline]] inline uint32_t HttpEncodeAddChrCold(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint8_t ucChr, uint32_t ulKind,
    const char *pcFailFmt, uint32_t ulFileId, uint32_t ulLine, uint32_t ulLogMod,
    const char *pcFunc) {
    return HttpEncodeAddChrAt(pstEncodeState, pstAbnfMsg, ucChr, ulKind, pcFailFmt,
                              HttpEncodeSite{ulFileId, ulLine, ulLogMod, pcFunc});
}
[[gnu::cold, gnu::noinline]] inline uint32_t HttpEncodeAddTextCold(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const HttpSmString *pstText,
    uint32_t ulKind, const char *pcFailFmt, uint32_t ulFileId, uint32_t ulLine, uint32_t ulLogMod,
    const char *pcFunc) {
    return HttpEncodeAddTextAt(pstEncodeState, pstAbnfMsg, pstText, ulKind, pcFailFmt,
                               HttpEncodeSite{ulFileId, ulLine, ulLogMod, pcFunc});
}

[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddRunFast(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const void *pvData, uint32_t ulLen,
    uint32_t ulKind, const char *pcFailFmt, const HttpEncodeSite &stSite) {
    uint8_t *pucDst = HttpEncodeRoomFor(pstAbnfMsg, pvData, ulLen);
    if (__builtin_expect(pucDst == nullptr, 0))
        return HttpEncodeAddRunCold(pstEncodeState, pstAbnfMsg, pvData, ulLen, ulKind, pcFailFmt,
                                    stSite.ulFileId, stSite.ulLine, stSite.ulLogMod, stSite.pcFunc);
    (void)HttpEncodeScanRun<true>(pucDst, static_cast<const uint8_t *>(pvData), ulLen, 0);
    HttpEncodeStepTrace("HttpEncodeAddRunAt");
    HttpEncodeCommit(pstAbnfMsg, ulLen);
    return 0;
}
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddChrFast(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint8_t ucChr, uint32_t ulKind,
    const char *pcFailFmt, const HttpEncodeSite &stSite) {
    uint8_t *pucDst = ZorDbufFastRoom(ZorAbnfGetDbuf(pstAbnfMsg), 1);
    if (__builtin_expect(pucDst == nullptr, 0))
        return HttpEncodeAddChrCold(pstEncodeState, pstAbnfMsg, ucChr, ulKind, pcFailFmt,
                                    stSite.ulFileId, stSite.ulLine, stSite.ulLogMod, stSite.pcFunc);
    *pucDst = ucChr;
    HttpEncodeStepTrace("HttpEncodeAddChrAt");
    HttpEncodeCommit(pstAbnfMsg, 1);
    return 0;
}
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddTextFast(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const HttpSmString *pstText,
    uint32_t ulKind, const char *pcFailFmt, const HttpEncodeSite &stSite) {
    if (__builtin_expect(pstText == nullptr || !HttpEncodeTryCleanText(pstAbnfMsg, pstText->pucData,
                                                                        pstText->ulLength,
                                                                        HTTP_ENC_FORBID_LINE),
                         0))
        return HttpEncodeAddTextCold(pstEncodeState, pstAbnfMsg, pstText, ulKind, pcFailFmt,
                                     stSite.ulFileId, stSite.ulLine, stSite.ulLogMod,
                                     stSite.pcFunc);
    HttpEncodeStepTrace2("HttpEncodeAddTextAt", "HttpEncodeCheckText");
    HttpEncodeCommit(pstAbnfMsg, pstText->ulLength);
    return 0;
}


extern "C" {

// ---- Value writers inline (their refusals and other forms out of line) ----

// The refusals of HttpEncodeValue, and its quoted form.
[[nodiscard, gnu::cold, gnu::noinline]] uint32_t HttpEncodeValueAside(HttpEncodeState *pstEncodeState,
                                                                      ZorAbnfMsg *pstAbnfMsg,
                                                                      const HttpValue *pstValue);
// The refusals of HttpEncodeNameValue's record and name.
[[nodiscard, gnu::cold, gnu::noinline]] uint32_t HttpEncodeNameValueRefused(
    HttpEncodeState *pstEncodeState, const HttpNameValue *pstNameValue);
// The refusal of HttpEncodeParameter's absent record.
[[nodiscard, gnu::cold, gnu::noinline]] uint32_t HttpEncodeParameterRefused(
    HttpEncodeState *pstEncodeState, const HttpNameValue *pstParameter);

// The step-by-step forms of HttpEncodeValue and HttpEncodeNameValue: every piece appended on
// its own with its trace, its check and its failure text. They write whatever the one-reservation
// form below does not take (a trace on, a quoted value, a record or text to refuse, a buffer
// whose straight path does not hold the whole).
[[nodiscard, gnu::noinline]] uint32_t HttpEncodeValueInSteps(HttpEncodeState *pstEncodeState,
                                                             ZorAbnfMsg *pstAbnfMsg,
                                                             const HttpValue *pstValue);
[[nodiscard, gnu::noinline]] uint32_t HttpEncodeNameValueInSteps(HttpEncodeState *pstEncodeState,
                                                                 ZorAbnfMsg *pstAbnfMsg,
                                                                 const HttpNameValue *pstNameValue);

}  // extern "C"

// [lead] name ["=" item] placed in one reservation (HttpEncodePlacePieces), the name checked as
// its piece says; pstItem NULL: the name alone. false: nothing counts.
[[gnu::always_inline]] inline bool HttpEncodePlaceNameItem(ZorAbnfMsg *pstAbnfMsg, const char *pcLead,
                                                           uint32_t ulLeadLen, const HttpEncodePiece &stName,
                                                           const HttpSmString *pstItem) {
    if (pstItem == nullptr) {
        const HttpEncodePiece astPiece[2] = {{pcLead, ulLeadLen, HTTP_ENC_PIECE_FIXED}, stName};
        return HttpEncodePlacePieces(pstAbnfMsg, astPiece);
    }
    const HttpEncodePiece astPiece[4] = {{pcLead, ulLeadLen, HTTP_ENC_PIECE_FIXED},
                                         stName,
                                         {"=", 1, HTTP_ENC_PIECE_FIXED},
                                         {pstItem->pucData, pstItem->ulLength, HTTP_ENC_PIECE_ITEM}};
    return HttpEncodePlacePieces(pstAbnfMsg, astPiece);
}

// [lead] name ["=" value] placed in one reservation where the name is a token and the value,
// when there is one, an item (not quoted); false: nothing counts.
[[gnu::always_inline]] inline bool HttpEncodePlaceNameValue(ZorAbnfMsg *pstAbnfMsg,
                                                            const HttpNameValue *pstNameValue,
                                                            const char *pcLead, uint32_t ulLeadLen) {
    if (pstNameValue == nullptr || pstNameValue->pstrName == nullptr) return false;
    const HttpSmString *pstName = pstNameValue->pstrName;
    const HttpSmString *pstValue = pstNameValue->stValue.pstrValue;
    if (pstValue != nullptr && pstNameValue->stValue.enValueType == HTTP_VALUE_TYPE_QUOTED_STRING) return false;
    return HttpEncodePlaceNameItem(pstAbnfMsg, pcLead, ulLeadLen,
                                   {pstName->pucData, pstName->ulLength, HTTP_ENC_PIECE_TOKEN}, pstValue);
}

extern "C" {

// A value: quoted-string (enValueType 1) as DQUOTE text DQUOTE (an empty text gives ""), any
// other type the token bytes alone. An absent record or pstrValue is refused (kind 0x191); a
// failed append of the quoted form gives kind 0x1AF, of a token 0x1AC. A token value is copied
// and checked in one reservation where no trace is on.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                              const HttpValue *pstValue) {
    if (__builtin_expect(pstValue != nullptr && pstValue->pstrValue != nullptr &&
                             pstValue->enValueType != HTTP_VALUE_TYPE_QUOTED_STRING, 1)) {
        const HttpEncodePiece astPiece[1] = {
            {pstValue->pstrValue->pucData, pstValue->pstrValue->ulLength, HTTP_ENC_PIECE_ITEM}};
        if (__builtin_expect(HttpEncodePlacePieces(pstAbnfMsg, astPiece), 1)) return 0;
    }
    return HttpEncodeValueInSteps(pstEncodeState, pstAbnfMsg, pstValue);
}

// name, then "=" value only when the value's pstrValue is set; no blanks. An absent record or
// pstrName is refused (kind 0x191). A token name with a token value or none is copied and
// checked in one reservation where no trace is on.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeNameValue(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const HttpNameValue *pstNameValue) {
    if (__builtin_expect(HttpEncodePlaceNameValue(pstAbnfMsg, pstNameValue, "", 0), 1)) return 0;
    return HttpEncodeNameValueInSteps(pstEncodeState, pstAbnfMsg, pstNameValue);
}

// The same as a name-value; the caller writes the ";" before it.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeParameter(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const HttpNameValue *pstParameter) {
    HttpEncodeStepTrace("HttpEncodeParameter");
    if (__builtin_expect(pstParameter == nullptr, 0))
        return HttpEncodeParameterRefused(pstEncodeState, pstParameter);
    return HttpEncodeNameValue(pstEncodeState, pstAbnfMsg, pstParameter);
}

// ---- Separators (kind 0x1AA when the byte is refused) ----
// A one-byte separator writer at its site: traced under the site's name, then its append.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeSepByte(HttpEncodeState *pstEncodeState,
                                                                    ZorAbnfMsg *pstAbnfMsg,
                                                                    uint8_t ucByte,
                                                                    const char *pcFailFmt,
                                                                    const HttpEncodeSite &stSite) {
    HttpEncodeStepTrace(stSite.pcFunc);
    return HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, ucByte, HTTP_ENC_KIND_ADD_CHR,
                                pcFailFmt, stSite);
}
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddSeparatorSP(HttpEncodeState *pstEncodeState,
                                                       ZorAbnfMsg *pstAbnfMsg) {
    return HttpEncodeSepByte(pstEncodeState, pstAbnfMsg, ' ', "[HTTP] Add SP failed. FUNC: %s ExtInfo: Ret=0x%X",
                             HTTP_ENC_STEP_SITE("HttpEncodeAddSeparatorSP"));
}
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddSeparatorSemicolon(HttpEncodeState *pstEncodeState,
                                                              ZorAbnfMsg *pstAbnfMsg) {
    return HttpEncodeSepByte(pstEncodeState, pstAbnfMsg, ';', "[HTTP] Add ';' failed. FUNC: %s ExtInfo: Ret=0x%X",
                             HTTP_ENC_STEP_SITE("HttpEncodeAddSeparatorSemicolon"));
}

}  // extern "C"

// A separator writer called through its pointer: the shared ones called by name, so that they
// are inlined.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeSeparate(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, HttpEncodeSepFunc pfnSep) {
    if (pfnSep == HttpEncodeAddSeparatorLWS)
        return HttpEncodeAddSeparatorLWS(pstEncodeState, pstAbnfMsg);
    if (pfnSep == HttpEncodeAddSeparatorSP) return HttpEncodeAddSeparatorSP(pstEncodeState, pstAbnfMsg);
    return pfnSep(pstEncodeState, pstAbnfMsg);
}

// Append steps at the current site.
#define HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, pvData, ulLen, ulKind, pcFailFmt)             \
    HttpEncodeAddRunFast((pstEncodeState), (pstAbnfMsg), (pvData), (ulLen), (ulKind), (pcFailFmt), \
                       HTTP_ENC_SITE())
#define HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ucChr, pcFailFmt)                         \
    HttpEncodeAddChrFast((pstEncodeState), (pstAbnfMsg), (ucChr), HTTP_ENC_KIND_ADD_CHR, (pcFailFmt), \
                       HTTP_ENC_SITE())
#define HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstText, pcFailFmt)                      \
    HttpEncodeAddTextFast((pstEncodeState), (pstAbnfMsg), (pstText), HTTP_ENC_KIND_ADD_STR,        \
                        (pcFailFmt), HTTP_ENC_SITE())

// HTTP_ENC_ADD_TEXT of a string written in a token position: refused (kind 0x191) unless it is
// tchar only.
#define HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstText, pcFailFmt)                        \
    (HttpEncodeFitsGrammar((pstText), HTTP_ENC_GRAM_TOKEN)                                       \
         ? HTTP_ENC_ADD_TEXT((pstEncodeState), (pstAbnfMsg), (pstText), (pcFailFmt))              \
         : HttpEncodeCheckGrammar((pstEncodeState), (pstText), HTTP_ENC_GRAM_TOKEN, kFileNo,       \
                                  static_cast<uint32_t>(__LINE__), __func__))

// ";" and each of the ulCount parameters; a count without its array is refused at the site with
// pcRefuseFmt (function name, then the array as %p), kind 0x191.
inline uint32_t HttpEncodeParamsAt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   uint32_t ulCount, HttpNameValue *const *ppstParameter,
                                   const char *pcRefuseFmt, const HttpEncodeSite &stSite) {
    if (ulCount != 0 && ppstParameter == nullptr)
        return HttpEncodeRefuseAt(pstEncodeState, stSite, pcRefuseFmt,
                                  static_cast<const void *>(ppstParameter));
    return HttpEncodeParameterList(pstEncodeState, pstAbnfMsg, ulCount, ppstParameter);
}
#define HTTP_ENC_PARAMS(pstEncodeState, pstAbnfMsg, ulCount, ppstParameter, pcRefuseFmt)     \
    HttpEncodeParamsAt((pstEncodeState), (pstAbnfMsg), (ulCount), (ppstParameter), (pcRefuseFmt), \
                       HTTP_ENC_SITE())

// The list pattern: item 0, then for every further item in array order the separator and the
// item, each through fnItem(state, scanner, item) or fnItem(state, scanner, item, index) (items
// may be absent: the item writer refuses them). The first failure ends the list and is returned
// unchanged; *pulAt is then the index of the item that failed (or whose separator failed). The
// caller checks the count and the array first, and logs a failure passed on with that index.
template <typename T, typename F>
[[nodiscard]] inline uint32_t HttpEncodeItemList(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg, uint32_t ulCount,
                                                 T *const *ppItems, F &&fnItem,
                                                 HttpEncodeSepFunc pfnSep, uint32_t *pulAt) {
    for (uint32_t i = 0; i < ulCount; ++i) {
        *pulAt = i;
        uint32_t ulRet = (i != 0) ? HttpEncodeSeparate(pstEncodeState, pstAbnfMsg, pfnSep) : 0u;
        if (ulRet != 0) return ulRet;
        if constexpr (std::is_invocable_v<F &, HttpEncodeState *, ZorAbnfMsg *, T *, uint32_t>)
            ulRet = fnItem(pstEncodeState, pstAbnfMsg, ppItems[i], i);
        else
            ulRet = fnItem(pstEncodeState, pstAbnfMsg, ppItems[i]);
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

// How a list header is checked and logged by HttpEncodeList.
struct HttpEncodeListSpec {
    // Refusal of the list (kind 0x191): the format takes the function, the count (%u) and the
    // array (%p), e.g. "... pstWarn->ulNoOfWarningValue = %u, pstWarn->ppstWarningValue = %p".
    const char *pcRefuseFmt;
    // An item failure passed on: the function, the code (%X) and the item's index (%u).
    const char *pcItemFailFmt;
    uint32_t bNeedFirst;        // 1: an absent item 0 is refused with the list
    HttpEncodeSepFunc pfnSep;   // written between items
};

// A whole list header: refused at the site when the count is 0, the array is absent or (with
// bNeedFirst) item 0 is absent; then the list pattern, an item failure logged with its index
// and returned unchanged. Pass count 0 and no array for an absent record.
template <typename T, typename F>
[[nodiscard]] inline uint32_t HttpEncodeList(HttpEncodeState *pstEncodeState,
                                             ZorAbnfMsg *pstAbnfMsg, uint32_t ulCount,
                                             T *const *ppItems, F &&fnItem,
                                             const HttpEncodeListSpec &stSpec,
                                             const HttpEncodeSite &stSite) {
    if (ulCount == 0 || ppItems == nullptr || (stSpec.bNeedFirst != 0 && ppItems[0] == nullptr)) {
        HttpEncodeLogAt(stSite, stSpec.pcRefuseFmt, ulCount, static_cast<const void *>(ppItems));
        return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
    }
    uint32_t ulAt = 0;
    const uint32_t ulRet = HttpEncodeItemList(pstEncodeState, pstAbnfMsg, ulCount, ppItems, fnItem,
                                              stSpec.pfnSep, &ulAt);
    if (ulRet != 0) HttpEncodeLogAt(stSite, stSpec.pcItemFailFmt, ulRet, ulAt);
    return ulRet;
}

#endif
