// Value writer of Cache-Control and the value parts of its directives.
#include "enc_val_cache.h"

#include "diag.h"

// Writes the Cache-Control value by passing each directive to HttpEncodeDirective, and supplies
// the value parts which that function's dispatch calls back for once the token is written. The
// three value writers differ in what they do when the value is missing: one refuses, the other two
// leave the bare token. None of them tests pstDirective for null, so they rely on the check made
// before the dispatch.
HTTP_SOURCE_FILE(79, HTTP_LOGMOD_CODEC)

namespace {

// The all-ones value marks missing seconds, so 4294967295 itself cannot be sent. Zero is an
// ordinary value and is written as "=0".
constexpr uint32_t kAbsentSeconds = 0xFFFFFFFFu;

// "=" and the directive's delta-seconds.
uint32_t AddEqualsSeconds(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpCacheDirective *pstDirective) {
    HTTP_TRACE();
    // Both callers have ruled out kAbsentSeconds by now; without that the marker would be written
    // as a real number. 3600 gives "=3600".
    uint32_t ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '=',
                                      "[HTTP] Add '=' before delta-seconds failed. FUNC: %s "
                                      "ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    // This call does not receive the encode state, so a failure has to be recorded in the state
    // here. Its own code goes only to the log, and the caller gets the result of HTTP_ENC_ERR.
    ulRet = HttpEncodeAddUlDigit(pstAbnfMsg, pstDirective->ulDeltaSeconds);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add delta-seconds failed. FUNC: %s ExtInfo: Ret=0x%X type=%d", ulRet,
                 static_cast<int>(pstDirective->enCacheCtrlType));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM32);
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpEncodeDirectiveCacheCtrlTypeMaxAge(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpCacheDirective *pstDirective) {
    HTTP_TRACE();
    // Tested before the '=' is appended, so a refusal adds nothing after the token.
    if (pstDirective->ulDeltaSeconds == kAbsentSeconds) {
        // These directives take their seconds: the bare token would mean something else.
        HTTP_LOG(2, "[HTTP] Add delta-seconds failed. FUNC: %s ExtInfo: Ret=0x%X type=%d", 0u,
                 static_cast<int>(pstDirective->enCacheCtrlType));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    return AddEqualsSeconds(pstEncodeState, pstAbnfMsg, pstDirective);
}

uint32_t HttpEncodeDirectiveCacheCtrlTypeMaxStale(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const HttpCacheDirective *pstDirective) {
    HTTP_TRACE();
    // Missing seconds are valid here: a bare max-stale accepts a stale response of any age, while
    // "max-stale=60" limits it to 60 seconds.
    if (pstDirective->ulDeltaSeconds == kAbsentSeconds) return 0;
    return AddEqualsSeconds(pstEncodeState, pstAbnfMsg, pstDirective);
}

uint32_t HttpEncodeDirectiveCacheCtrlTypeNoCache(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpCacheDirective *pstDirective) {
    HTTP_TRACE();
    const HttpFieldNameList &stNames = pstDirective->stFieldNameList;
    // No names means the directive applies to the whole response, so the token stands alone,
    // without "=" or empty quotes.
    if (stNames.ulNoOfFieldName == 0) return 0;
    // The names stand between quotes: none may close them early.
    for (uint32_t i = 0; stNames.ppstFieldName != nullptr && i < stNames.ulNoOfFieldName; ++i) {
        // All names are checked in a pass of their own before the first character is appended, so
        // a bad second name does not leave an opened quote behind. A null array skips the pass and
        // is handed on to HttpEncodeFieldName with its count.
        const uint32_t ulBad =
            HttpEncodeCheckQuotedText(pstEncodeState, stNames.ppstFieldName[i], HTTP_ENC_SITE());
        if (ulBad != 0) return ulBad;
    }
    // From here the order is fixed: equals sign, opening quote, names, closing quote. Names
    // Set-Cookie and X-A give ="Set-Cookie, X-A" after the token.
    uint32_t ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '=',
                                      "[HTTP] Add '=' before field names failed. FUNC: %s "
                                      "ExtInfo: Ret=0x%X");
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '"',
                                 "[HTTP] Add DQUOTE before field names failed. FUNC: %s "
                                 "ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    // Writes the names and their separators but no quotes, which is why both are added in this
    // function.
    ulRet = HttpEncodeFieldName(pstEncodeState, pstAbnfMsg, &stNames);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode field names of directive failed. FUNC: %s ExtInfo: Ret=0x%X "
                    "type=%d",
                 ulRet, static_cast<int>(pstDirective->enCacheCtrlType));
        return ulRet;
    }
    // Reached only when all names were written; the result of this last append is the result of
    // the whole value part.
    return HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '"',
                            "[HTTP] Add DQUOTE after field names failed. FUNC: %s ExtInfo: "
                            "Ret=0x%X");
}

uint32_t HttpEncodeHdrCacheCtrl(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstCacheCtrl = static_cast<const HttpCacheCtrlHdr *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid param FUNC: %s ExtInfo: pstCacheCtrl->ulNoOfDirective = %u, "
        "pstCacheCtrl->ppstDirective = %p ",
        "[HTTP] Encode cache-directive failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    // A null header is turned into count 0 and a null array, leaving the refusal to
    // HttpEncodeList. HttpEncodeDirective then runs per entry and does its own null test on each.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstCacheCtrl != nullptr ? pstCacheCtrl->ulNoOfDirective : 0u,
                          pstCacheCtrl != nullptr ? pstCacheCtrl->ppstDirective : nullptr,
                          HttpEncodeDirective, kList, HTTP_ENC_SITE());
}

}  // extern "C"
