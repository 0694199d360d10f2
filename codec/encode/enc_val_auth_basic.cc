// Basic credentials and the Basic challenge, the value strings of digest challenges and the
// quoted qop list.
#include "enc_val_auth.h"
#include "enc_value_common.h"
#include "diag.h"

// Writes the Basic scheme of both header families and the string and qop values that digest
// challenges need. Every writer appends its pieces in output order and returns the first non-zero
// code it meets; text appended before a failure stays, so a caller has to give up the field on any
// non-zero return. Pointers that can be missing are checked before the writer's first append. The
// Digest item writer in enc_val_auth_chal.cc first writes name and "=", then comes here for the
// value: a plain string goes to HttpEncodeDigestChalValue, a qop list to HttpEncodeQopValueList,
// which calls HttpEncodeAllQopValues between its two quotes.
HTTP_SOURCE_FILE(85, HTTP_LOGMOD_CODEC)

namespace {

// One qop value of a challenge's list: auth, auth-int or the extension's text.
uint32_t EncodeQopValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                        const HttpQopValue *pstQopValue) {
    HTTP_TRACE();
    // HttpEncodeAllQopValues hands over array entries unchecked, so a NULL entry in the list is
    // caught here.
    if (pstQopValue == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstQopValue = %p",
                               pstQopValue);
    switch (pstQopValue->enQopValueType) {
        case HTTP_QOP_AUTH:
        case HTTP_QOP_AUTH_INT: {
            // Both standard values share one path and differ in the token id alone: 13 for auth,
            // 14 for auth-int.
            const uint32_t ulRet = HttpEncodeAddTknStr(
                pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH,
                pstQopValue->enQopValueType == HTTP_QOP_AUTH ? HTTP_ENC_AUTH_TKN_AUTH
                                                             : HTTP_ENC_AUTH_TKN_AUTH_INT);
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] HttpEncodeAddTknStr failed when encoding qop-options . FUNC: %s ExtInfo:Ret=0x%X",
                         ulRet);
            return ulRet;
        }
        case HTTP_QOP_EXTENSION: {
            const HttpSmString *pstText = pstQopValue->pstrQopValueType;
            // The type alone does not guarantee a text: an extension entry can still carry a NULL
            // pointer.
            if (pstText == nullptr)
                return HTTP_ENC_REFUSE(
                    pstEncodeState,
                    "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstQopValue->pstrQopValueType = %p",
                    pstText);
            // The list stands between quotes: the text may not close them.
            const uint32_t ulRet = HttpEncodeCheckQuotedText(pstEncodeState, pstText, HTTP_ENC_SITE());
            if (ulRet != 0) return ulRet;
            // The text gets no quotes of its own, since one pair encloses the whole list: auth
            // plus the extension x gives "auth,x".
            return HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstText,
                                     "[HTTP] Add qop-value failed of qop-options. FUNC: %s ExtInfo: ret=0x%X");
        }
        default:
            // An unknown type is reported as a bad digest challenge, while a NULL pointer above
            // goes through the general refusal. The opening quote, and any earlier values, are
            // already in the message by now.
            HTTP_LOG(2, "[HTTP] Invalid qop-value type of qop-options . FUNC: %s ExtInfo: type:%ld",
                     static_cast<long>(pstQopValue->enQopValueType));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_CHAL);
    }
}

}  // namespace

extern "C" {

uint32_t HttpEncodeBasicCredentials(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const HttpSmString *pstBase64UserPass) {
    HTTP_TRACE();
    // Checked ahead of the scheme word, so missing credentials do not leave a lone "Basic" in the
    // message.
    if (pstBase64UserPass == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstBase64UserPass = %p",
                               pstBase64UserPass);
    uint32_t ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH,
                                         HTTP_ENC_AUTH_TKN_BASIC);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add Basic failed. FUNC: %s ExtInfo: ret=0x%X", ulRet);
        return ulRet;
    }
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                             "[HTTP] Add ' ' failed when encoding Credential. FUNC: %s ExtInfo: ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HTTP_ENC_ADD_TEXT(
        pstEncodeState, pstAbnfMsg, pstBase64UserPass,
        "[HTTP] Add basic-credentials str failed when encoding Credential. FUNC: %s ExtInfo: ret=0x%X");
}

// pstChallenge is read without a NULL check; HttpEncodeChallenge makes that check before calling.
// The realm pointer is tested before the first append, so a missing realm leaves the message as it
// was. With the realm a, the steps below append Basic, a blank, realm, = and "a" in turn, giving
// Basic realm="a".
uint32_t HttpEncodeChallengeBasic(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpChallenge *pstChallenge) {
    HTTP_TRACE();
    if (pstChallenge->pstrBasicRealm == nullptr)
        return HTTP_ENC_REFUSE(
            pstEncodeState,
            "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstChallenge->pstrBasicRealm = %p",
            pstChallenge->pstrBasicRealm);
    uint32_t ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH,
                                         HTTP_ENC_AUTH_TKN_BASIC);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode Basic tkn failed when encoding challenge header. FUNC: %s ExtInfo:Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                             "[HTTP] Add SP failed. FUNC: %s ExtInfo: ret=0x%X");
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH,
                                HTTP_ENC_AUTH_TKN_REALM);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpEncodeAddTknStr failed when encoding basic challenge. FUNC: %s ExtInfo:Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '=',
                             "[HTTP] Add '=' of basic challenge failed. FUNC: %s ExtInfo: ret=0x%X");
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstChallenge->pstrBasicRealm,
                                   HTTP_ENC_KIND_ADD_QUOTED);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Add Basic realm failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}

// The caller must pass a description whose pstValue is set, because the length is read at once;
// HttpCheckEncodeQopOptionsDigestChalAndStale comes here only in that case. For example, bQuoted 0
// with the text X gives X, bQuoted 1 gives "X", and length 0 gives "" whichever flag is set.
uint32_t HttpEncodeDigestChalValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpDigestChalValueDesc *pstValueDesc) {
    HTTP_TRACE();
    const HttpSmString *pstValue = pstValueDesc->pstValue;
    // An empty value goes between quotes too: a bare name= is never written.
    if (pstValueDesc->bQuoted != 0 || pstValue->ulLength == 0) {
        const uint32_t ulRet =
            HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstValue, HTTP_ENC_KIND_ADD_QUOTED);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Add quoted-string of digest-challenge failed.FUNC: %s ExtInfo: ret=0x%X",
                     ulRet);
        return ulRet;
    }
    // Among the challenge getters only the algorithm extension clears bQuoted, which is why the
    // log text speaks of the algorithm.
    return HTTP_ENC_ADD_TEXT(
        pstEncodeState, pstAbnfMsg, pstValue,
        "[HTTP] Add algorithm value failed of digest-challenge. FUNC: %s ExtInfo: ret=0x%X");
}

// Does not test the array pointer, and with a count of 0 it appends nothing and returns 0.
// Refusing such lists is the job of HttpEncodeQopValueList.
uint32_t HttpEncodeAllQopValues(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpQopOptions *pstQopOptions) {
    HTTP_TRACE();
    for (uint32_t i = 0; i < pstQopOptions->ulNoOfQopValues; ++i) {
        uint32_t ulRet = 0;
        // The comma goes before each value but the first, so none trails before the closing quote.
        if (i != 0)
            ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ',',
                                     "[HTTP] Add ',' between qop-values failed. FUNC: %s ExtInfo: ret=0x%X");
        // A failed comma skips the value, and its code is the one returned.
        if (ulRet == 0) ulRet = EncodeQopValue(pstEncodeState, pstAbnfMsg, pstQopOptions->ppstQopValue[i]);
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

uint32_t HttpEncodeQopValueList(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpQopOptions *pstQopOptions) {
    HTTP_TRACE();
    // Both the count and the array are tested: a count without an array would make the loop read
    // through NULL.
    if (pstQopOptions->ulNoOfQopValues == 0 || pstQopOptions->ppstQopValue == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Require at least one qop-value of qop-options. FUNC: %s, ExtInfo: "
                 "pstQopOptions->ulNoOfQopValues = %u, pstQopOptions->ppstQopValue = %p",
                 pstQopOptions->ulNoOfQopValues,
                 static_cast<const void *>(pstQopOptions->ppstQopValue));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_CHAL);
    }
    uint32_t ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '"',
                                      "[HTTP] Add '\"' before qop-values failed. FUNC: %s ExtInfo: ret=0x%X");
    if (ulRet == 0) ulRet = HttpEncodeAllQopValues(pstEncodeState, pstAbnfMsg, pstQopOptions);
    // The closing quote follows only when the whole list succeeded; after a failure the quoted
    // string stays open in the message.
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '"',
                                 "[HTTP] Add '\"' after qop-values failed. FUNC: %s ExtInfo: ret=0x%X");
    return ulRet;
}

}  // extern "C"
