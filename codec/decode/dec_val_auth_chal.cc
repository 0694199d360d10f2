// Value decoders of WWW-Authenticate and Proxy-Authenticate: lists of Basic and Digest
// challenges.
#include "codec_tables.h"
#include "dec_val_auth.h"
#include "dec_value_common.h"
#include "diag.h"
#include "ssp.h"

// Turns the value of WWW-Authenticate or Proxy-Authenticate into a record holding an array of
// challenges, each with one Basic realm or an array of Digest parameters. Control runs from the
// header decoder through a shared list loop to HttpDecodeChallenge, which branches on the scheme.
// Digest parameters then go one at a time through HttpDecodeAuthToken, which picks a reader by the
// name's id. The steps share the cursor in pstAbnfMsg, so each relies on where the one before
// stopped. New items reach the caller's pointer after their value has been read without error.
HTTP_SOURCE_FILE(83, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoTkn = 407;     // no token, or not the token expected
constexpr uint32_t kKindNoChr = 410;     // an expected character is missing
constexpr uint32_t kKindNotHere = 440;   // a scheme or stale word that is not allowed
constexpr uint32_t kKindNoDigest = 443;  // a Digest challenge without parameters

// These two texts serve the algorithm word of a challenge; qop words use g_stHttpAuthQopTexts from
// the header. The %s takes the function name passed to HttpDecodeAuthWordKind, so the order of the
// placeholders has to stay.
constexpr HttpAuthWordTexts kAlgorithmTexts = {
    "[HTTP] Get extension algorithm fail. FUNC: %s ",
    "[HTTP] Create string for extension algorithm failed. FUNC: %s ret:%lu",
};

// The list of challenges of both headers; the record is handed out only on success.
uint32_t DecodeChallengeList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             void **ppValue, const char *pcFunc, const char *pcAllocText) {
    *ppValue = nullptr;
    // The record comes from the decode state's memory control, so the error returns below drop the
    // pointer without freeing it. *ppValue is still NULL on those paths.
    HttpAuthenticate *pstHdr = HttpDecodeNewRecord<HttpAuthenticate>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG_AS(1, pcFunc, pcAllocText);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    // The loop calls the lambda for one challenge at a time and appends the result to
    // ppstChallenge. A Digest challenge has commas of its own, so HttpDecodeChallenge must stop in
    // front of the comma that precedes the next scheme; otherwise this loop could not tell where
    // one challenge ends.
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstChallenge, &pstHdr->ulNoOfChallenge,
        [&](HttpChallenge **pp) { return HttpDecodeChallenge(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        // bAppend tells a failed append from a challenge that could not be read. It selects the
        // log text and nothing else; the code goes back to the caller unchanged in both cases.
        if (bAppend) {
            HTTP_LOG_AS(2, pcFunc,
                        "[HTTP] Add Challenge to list fail. FUNC: %s ExtInfo: "
                        "Ret=0x%X,NoOfChallenge=%lu",
                        ulRet, static_cast<unsigned long>(pstHdr->ulNoOfChallenge));
        } else {
            HTTP_LOG_AS(2, pcFunc,
                        "[HTTP] Decode challenge fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfChallenge=%lu",
                        ulRet, static_cast<unsigned long>(pstHdr->ulNoOfChallenge));
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

// Nothing after the scheme of a Digest challenge: the line or the text ends, or the next
// list item begins.
bool AtEmptyParams(const ZorAbnfMsg *pstAbnfMsg) {
    // The peek has to come first: when it returns 0 there is no byte, and the short circuit keeps
    // ucByte from being compared. A lone ',' counts as empty because it separates this challenge
    // from the next one.
    uint8_t ucByte = 0;
    return ZorAbnfPeek(pstAbnfMsg, 0, &ucByte) == 0 || ucByte == ',' || ZorAbnfAtCrLf(pstAbnfMsg) != 0;
}

// The string slot of a quoted challenge parameter and its item kind; NULL for the others.
HttpSmString **QuotedChallengeSlot(uint32_t ulNameId, HttpDigestChallenge *pstChal,
                                   uint32_t *pulKind) {
    // Each case pairs the kind with the field of u that will hold the string, so a reader of the
    // item can go from enDigestType to the right field. *pulKind is left untouched for other
    // names, so the caller has to initialise it.
    switch (ulNameId) {
        case HTTP_AUTH_TKN_REALM:
            *pulKind = HTTP_DIGEST_CHAL_REALM;
            return &pstChal->u.pstRealm;
        case HTTP_AUTH_TKN_DOMAIN:
            *pulKind = HTTP_DIGEST_CHAL_DOMAIN;
            return &pstChal->u.pstrDomainURI;
        case HTTP_AUTH_TKN_NONCE:
            *pulKind = HTTP_DIGEST_CHAL_NONCE;
            return &pstChal->u.pstNonce;
        case HTTP_AUTH_TKN_OPAQUE:
            *pulKind = HTTP_DIGEST_CHAL_OPAQUE;
            return &pstChal->u.pstOpaque;
        default:
            return nullptr;
    }
}

// One challenge parameter after its '=' into a new item, the quoted-string of the quoted
// parameters included.
uint32_t DecodeChallengeParam(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              uint32_t ulId, const ZorAbnfSave *pstParamStart,
                              HttpDigestChallenge **ppstChal) {
    // One item is made per parameter, before its value is read, since the value readers write
    // straight into it. On failure the item is not handed to the caller and so never enters the
    // array.
    HttpDigestChallenge *pstChal = HttpDecodeNewRecord<HttpDigestChallenge>(pstDecodeInfo);
    if (pstChal == nullptr) {
        // The log names HttpDecodeDigestChallenge by hand, because __func__ would print the name
        // of this local helper instead of the step a reader of the log knows.
        HTTP_LOG_AS(1, "HttpDecodeDigestChallenge",
                    "[HTTP] Alloc memory for pstDigestChallenge pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    HttpSmString **ppstrQStr = nullptr;
    uint32_t ulRet =
        HttpDecodeAuthToken(pstDecodeInfo, pstAbnfMsg, ulId, pstParamStart, pstChal, &ppstrQStr);
    // The position is recorded here for a failure of whichever value reader ran.
    // HttpDecodeAuthDefaultToken, for one, sets none itself and relies on this line.
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeDigestChallenge",
                    "[HTTP] Decode token failed FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // A slot is named for realm, domain, nonce and opaque. For nonce="abc", HttpDecodeAuthToken
    // has set the kind to HTTP_DIGEST_CHAL_NONCE and returned the address of u.pstNonce with the
    // cursor still on the opening quote; the string is read here. For stale, algorithm, qop and
    // auth-params the slot is NULL and the value has already been read.
    if (ppstrQStr != nullptr) {
        ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 0, ppstrQStr);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpDecodeDigestChallenge",
                        "[HTTP] Get auth token failed. FUNC: %s ExtInfo: ulRet=0x%X ulTknType=%lu",
                        ulRet, static_cast<unsigned long>(ulId));
            return ulRet;
        }
    }
    *ppstChal = pstChal;
    return 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------------
// Header decoders.

uint32_t HttpDecodeHdrWWWAuthenticate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      void **ppValue) {
    HTTP_TRACE();
    // __func__ is evaluated here, in the public decoder, so the shared helper logs under the
    // header's own function name.
    return DecodeChallengeList(
        pstDecodeInfo, pstAbnfMsg, ppValue, __func__,
        "[HTTP] Alloc memory for WWW-Authenticate header pointer failed. FUNC: %s ");
}

uint32_t HttpDecodeHdrProxyAuthenticate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        void **ppValue) {
    HTTP_TRACE();
    return DecodeChallengeList(
        pstDecodeInfo, pstAbnfMsg, ppValue, __func__,
        "[HTTP] Alloc memory for Proxy-Authenticate header pointer failed. FUNC: %s ");
}

// ---------------------------------------------------------------------------------------------
// One challenge.

uint32_t HttpDecodeChallenge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpChallenge **ppstChallenge) {
    HTTP_TRACE();
    *ppstChallenge = nullptr;
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    // The scheme is read before anything is allocated, so text that holds no token costs no
    // record. A token unknown to the group still returns ZOR_ABNF_OK, with ZOR_ABNF_TKN_NONE as
    // its id, and is refused by the default case of the switch.
    if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get auth token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                 static_cast<unsigned long>(HTTP_TKN_GRP_AUTH));
        return HTTP_ERR(kKindNoTkn);
    }
    HttpChallenge *pstChal = HttpDecodeNewRecord<HttpChallenge>(pstDecodeInfo);
    if (pstChal == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for pstChallenge pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The token reader skips no white space, so the gap between scheme and first parameter must be
    // passed here for both schemes.
    ZorAbnfSkipLWS(pstAbnfMsg);
    uint32_t ulRet;
    switch (ulId) {
        case HTTP_AUTH_TKN_BASIC: {
            pstChal->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
            // This id is not used after the call. It is set to ZOR_ABNF_TKN_NONE because
            // HttpGetAndDecodeRealmToken logs it even when no token could be read.
            uint32_t ulTknId = ZOR_ABNF_TKN_NONE;
            ulRet = HttpGetAndDecodeRealmToken(pstDecodeInfo, pstAbnfMsg, pstChal, &ulTknId);
            if (ulRet != 0) return ulRet;
            break;
        }
        case HTTP_AUTH_TKN_DIGEST:
            pstChal->enAuthScheme = HTTP_AUTH_SCHEME_DIGEST;
            ulRet = HttpDecodeDigestChallenge(pstDecodeInfo, pstAbnfMsg, pstChal);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] HttpDecodeDigestChallenge failed. FUNC: %s ExtInfo: ulRet=0x%X",
                         ulRet);
                return ulRet;
            }
            break;
        // Reached by tokens outside the group and by group words that are no scheme, such as
        // nonce. The record allocated above is simply not handed out.
        default:
            HTTP_LOG(2, "[HTTP] Get auth token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                     static_cast<unsigned long>(ulId));
            return HTTP_ERR(kKindNotHere);
    }
    *ppstChallenge = pstChal;
    return 0;
}

// Reads the single parameter of a Basic challenge, starting at its name. It skips white space
// before '=' but takes no further parameters; what follows the string is left to the list loop.
uint32_t HttpGetAndDecodeRealmToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    HttpChallenge *pstChallenge, uint32_t *pulTknId) {
    HTTP_TRACE();
    // The order matters: *pulTknId is compared after a successful read. Any name other than realm
    // gives the same kind as a missing token, and the log shows which id was found.
    if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, pulTknId) != ZOR_ABNF_OK ||
        *pulTknId != HTTP_AUTH_TKN_REALM) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get realm token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                 static_cast<unsigned long>(*pulTknId));
        return HTTP_ERR(kKindNoTkn);
    }
    ZorAbnfSkipLWS(pstAbnfMsg);
    uint32_t ulRet = ZorAbnfExpectChr(pstAbnfMsg, '=', ZOR_ABNF_EXACT);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Missing '=' before basic realm. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ERR(kKindNoChr);
    }
    ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 0, &pstChallenge->pstrBasicRealm);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Get basic realm failed. FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
    }
    return ulRet;
}

// ---------------------------------------------------------------------------------------------
// Digest challenge parameters.

uint32_t HttpDecodeDigestChallenge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   HttpChallenge *pstChallenge) {
    HTTP_TRACE();
    // stEnd: where the last parameter ended, before its separator; stParamStart: where the
    // current parameter's name begins. A scheme name without '=' starts the next challenge,
    // and the parameters then end at stEnd, so the list loop sees the separator again.
    ZorAbnfSave stEnd;
    // Both positions start at the first name. If a scheme name follows Digest directly, the rewind
    // returns here with nothing appended, and the check after the loop reports the empty
    // challenge.
    ZorAbnfSavePos(pstAbnfMsg, &stEnd);
    ZorAbnfSave stParamStart = stEnd;
    for (;;) {
        uint32_t ulId = ZOR_ABNF_TKN_NONE;
        if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
            // Empty text is let through to the common kind 443 below, and only while no parameter
            // has been read. After a separator, a missing name is an error of its own, kind 407.
            if (pstChallenge->ulNoOfDigestChallenge == 0 && AtEmptyParams(pstAbnfMsg)) break;
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG(2, "[HTTP] Get auth token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                     static_cast<unsigned long>(HTTP_TKN_GRP_AUTH));
            return HTTP_ERR(kKindNoTkn);
        }
        ZorAbnfSkipLWS(pstAbnfMsg);
        // A missing '=' is not an error yet; the id decides. Conversely, a parameter that happens
        // to be called basic or digest and does have '=' stays in this challenge and is kept as an
        // auth-param.
        const uint32_t ulExpect = ZorAbnfTryExpectChr(pstAbnfMsg, '=', ZOR_ABNF_EXACT);
        if (ulExpect != ZOR_ABNF_OK) {
            if (ulId == HTTP_AUTH_TKN_BASIC || ulId == HTTP_AUTH_TKN_DIGEST) {
                (void)ZorAbnfRewind(pstAbnfMsg, &stEnd);
                break;
            }
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG(2, "[HTTP] Missing '=' after name of auth-param. FUNC: %s ExtInfo: Ret=0x%X",
                     ulExpect);
            return HTTP_ERR(kKindNoChr);
        }
        // The stale, algorithm and qop readers expect their first character at the cursor and skip
        // no white space themselves, so this skip is what allows a space after '='.
        ZorAbnfSkipLWS(pstAbnfMsg);
        HttpDigestChallenge *pstChal = nullptr;
        uint32_t ulRet =
            DecodeChallengeParam(pstDecodeInfo, pstAbnfMsg, ulId, &stParamStart, &pstChal);
        if (ulRet != 0) return ulRet;
        // The append updates the count, which the empty checks above and below depend on. Nothing
        // looks for an earlier item of the same kind, so a repeated name yields a second item.
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstChallenge->ppstDigestChallenge,
                                     &pstChallenge->ulNoOfDigestChallenge, pstChal);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Add digest Challenge to list fail. FUNC: %s ExtInfo: "
                     "Ret=0x%X,ulNoOfDigestChallenge=%lu",
                     ulRet, static_cast<unsigned long>(pstChallenge->ulNoOfDigestChallenge));
            return ulRet;
        }
        // stEnd must be saved before the separator is consumed and stParamStart after it. With
        // stEnd saved later, the rewind would land behind the comma and the list loop would miss
        // the boundary between two challenges.
        ZorAbnfSavePos(pstAbnfMsg, &stEnd);
        if (HttpDecodeIgnorListSepInline(pstDecodeInfo, pstAbnfMsg) != 1) break;
        ZorAbnfSavePos(pstAbnfMsg, &stParamStart);
    }
    // Two breaks lead here with a count of 0: nothing after the scheme, and another scheme name
    // right after it. Both end as kind 443.
    if (pstChallenge->ulNoOfDigestChallenge == 0) {
        HTTP_LOG(2, "[HTTP] No item of digest-challenge. FUNC: %s ");
        return HTTP_ERR(kKindNoDigest);
    }
    return 0;
}

// Sets enDigestType and then either names a string slot or reads the value itself. The caller must
// have consumed the name, '=' and white space, and must test *pppstrQStr afterwards, because a
// return of 0 alone does not mean the value has been read.
uint32_t HttpDecodeAuthToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             uint32_t ulNameId, const ZorAbnfSave *pstParamStart,
                             HttpDigestChallenge *pstDigestChallenge, HttpSmString ***pppstrQStr) {
    HTTP_TRACE();
    *pppstrQStr = nullptr;
    uint32_t ulKind = HTTP_DIGEST_CHAL_NONE;
    HttpSmString **ppstrSlot = QuotedChallengeSlot(ulNameId, pstDigestChallenge, &ulKind);
    if (ppstrSlot != nullptr) {
        pstDigestChallenge->enDigestType = ulKind;
        *pppstrQStr = ppstrSlot;
        return 0;
    }
    switch (ulNameId) {
        case HTTP_AUTH_TKN_STALE:
            pstDigestChallenge->enDigestType = HTTP_DIGEST_CHAL_STALE;
            return HttpDecodeAuthStaleToken(pstDecodeInfo, pstAbnfMsg, pstDigestChallenge);
        case HTTP_AUTH_TKN_ALGORITHM:
            pstDigestChallenge->enDigestType = HTTP_DIGEST_CHAL_ALGORITHM;
            return HttpDecodeAuthAlgorithmToken(pstDecodeInfo, pstAbnfMsg, pstDigestChallenge);
        case HTTP_AUTH_TKN_QOP:
            pstDigestChallenge->enDigestType = HTTP_DIGEST_CHAL_QOP_OPTIONS;
            return HttpDecodeAuthQopToken(pstDecodeInfo, pstAbnfMsg, pstDigestChallenge);
        // Takes tokens outside the group as well as group words that have no case here, such as
        // username or nc. Their names would be lost if only the value were kept, hence the start
        // position.
        default:
            pstDigestChallenge->enDigestType = HTTP_DIGEST_CHAL_AUTH_PARAM;
            return HttpDecodeAuthDefaultToken(pstDecodeInfo, pstAbnfMsg, pstParamStart,
                                              pstDigestChallenge);
    }
}

uint32_t HttpDecodeAuthStaleToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpDigestChallenge *pstDigestChallenge) {
    HTTP_TRACE();
    const uint32_t ulRet =
        HttpDecodeDigestChallengeStaleValue(pstDecodeInfo, pstAbnfMsg, pstDigestChallenge);
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Decode stale value failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    }
    return ulRet;
}

uint32_t HttpDecodeDigestChallengeStaleValue(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             HttpDigestChallenge *pstDigestChallenge) {
    HTTP_TRACE();
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get auth token fail for stale. FUNC: %s ExtInfo: ulTknType=%lu",
                 static_cast<unsigned long>(HTTP_TKN_GRP_AUTH));
        return HTTP_ERR(kKindNoTkn);
    }
    // The token reader accepts words it does not know, so stale=yes passes the check above and is
    // refused here. Ids are matched in any letter case: TRUE stores 1 and False stores 0.
    if (ulId != HTTP_AUTH_TKN_TRUE && ulId != HTTP_AUTH_TKN_FALSE) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Invalid stale token type. FUNC: %s ExtInfo: ulTknType=%lu",
                 static_cast<unsigned long>(ulId));
        return HTTP_ERR(kKindNotHere);
    }
    pstDigestChallenge->u.ulStale = (ulId == HTTP_AUTH_TKN_TRUE) ? 1u : 0u;
    return 0;
}

uint32_t HttpDecodeAuthAlgorithmToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpDigestChallenge *pstDigestChallenge) {
    HTTP_TRACE();
    const uint32_t ulRet =
        HttpDecodeAuthAlgorithmValue(pstDecodeInfo, pstAbnfMsg, pstDigestChallenge);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode Algorithm value failed. FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
    }
    return ulRet;
}

uint32_t HttpDecodeAuthAlgorithmValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpDigestChallenge *pstDigestChallenge) {
    HTTP_TRACE();
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get auth token fail for algorithm. FUNC: %s ExtInfo: ulTknType=%lu",
                 static_cast<unsigned long>(HTTP_TKN_GRP_AUTH));
        return HTTP_ERR(kKindNoTkn);
    }
    HttpDigestAlgorithm *pstAlg = &pstDigestChallenge->u.stAlgorithm;
    // The helper maps HTTP_AUTH_TKN_MD5 (8) to 1 and the id after it, HTTP_AUTH_TKN_MD5_SESS (9),
    // to 2, so these two ids must stay adjacent. SHA-256 is in neither row and gives 3, with its
    // text in pstrExtAlgorithm. No other token may be read in between, as the helper copies the
    // last scanned text.
    return HttpDecodeAuthWordKind(pstDecodeInfo, pstAbnfMsg, __func__, kAlgorithmTexts, ulId,
                                  HTTP_AUTH_TKN_MD5, &pstAlg->enAlgorithmType,
                                  &pstAlg->pstrExtAlgorithm);
}

uint32_t HttpDecodeAuthQopToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpDigestChallenge *pstDigestChallenge) {
    HTTP_TRACE();
    const uint32_t ulRet =
        HttpDecodeQopValueList(pstDecodeInfo, pstAbnfMsg, &pstDigestChallenge->u.stQopOptions);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode qop value failed. FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
    }
    return ulRet;
}

// Reads the quotes itself instead of using HttpDecodeQStr, because the words inside are wanted as
// separate values. For "auth,auth-int" the array receives the values 1 and 2 in that order.
uint32_t HttpDecodeQopValueList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpQopOptions *pstQopOptions) {
    HTTP_TRACE();
    uint32_t ulRet = ZorAbnfExpectChr(pstAbnfMsg, '"', ZOR_ABNF_EXACT);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2,
                 "[HTTP] Invalid quote-string, missing first quotation. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ERR(kKindNoChr);
    }
    ulRet = HttpDecodeQopValueListExtendedQopOptionType(pstDecodeInfo, pstAbnfMsg, pstQopOptions);
    if (ulRet != 0) return ulRet;
    // The word list must leave the cursor on the closing quote. Anything else there, such as a
    // second word without a comma or the end of the text, fails with kind 410.
    ulRet = ZorAbnfExpectChr(pstAbnfMsg, '"', ZOR_ABNF_EXACT);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2,
                 "[HTTP] Invalid quote-string, missing second quotation. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ERR(kKindNoChr);
    }
    return 0;
}

uint32_t HttpDecodeQopValueListExtendedQopOptionType(HttpDecodeInfo *pstDecodeInfo,
                                                     ZorAbnfMsg *pstAbnfMsg,
                                                     HttpQopOptions *pstQopOptions) {
    HTTP_TRACE();
    // Reads one word into a new record for the list loop. The log calls name the function
    // explicitly because __func__ inside a lambda is the name of its call operator.
    const auto readWord = [&](HttpQopValue **ppstValue) -> uint32_t {
        HttpQopValue *pstValue = HttpDecodeNewRecord<HttpQopValue>(pstDecodeInfo);
        if (pstValue == nullptr) {
            HTTP_LOG_AS(1, "HttpDecodeQopValueListExtendedQopOptionType",
                        "[HTTP] Alloc memory for pstValue pointer failed. FUNC: %s ");
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        uint32_t ulId = ZOR_ABNF_TKN_NONE;
        if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG_AS(2, "HttpDecodeQopValueListExtendedQopOptionType",
                        "[HTTP] Get auth token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                        static_cast<unsigned long>(HTTP_TKN_GRP_AUTH));
            return HTTP_ERR(kKindNoTkn);
        }
        const uint32_t ulRet = HttpDecodeQopValueListExtendedQopOptionValueType(
            pstDecodeInfo, pstAbnfMsg, ulId, pstValue);
        // The pointer is set on success only, so a half-filled value is not handed to the list
        // loop.
        if (ulRet == 0) *ppstValue = pstValue;
        return ulRet;
    };
    bool bAppend = false;
    const uint32_t ulRet =
        HttpDecodeItemList(pstDecodeInfo, pstAbnfMsg, &pstQopOptions->ppstQopValue,
                           &pstQopOptions->ulNoOfQopValues, readWord, &bAppend);
    // Failures of a single word have been logged while it was read, so only a failed append still
    // needs a line here.
    if (ulRet != 0 && bAppend) {
        HTTP_LOG(2,
                 "[HTTP] Add qop value to list fail. FUNC: %s ExtInfo: Ret=0x%X,ulNoOfQopValues=%lu",
                 ulRet, static_cast<unsigned long>(pstQopOptions->ulNoOfQopValues));
    }
    return ulRet;
}

uint32_t HttpDecodeQopValueListExtendedQopOptionValueType(HttpDecodeInfo *pstDecodeInfo,
                                                          ZorAbnfMsg *pstAbnfMsg,
                                                          uint32_t ulNameId,
                                                          HttpQopValue *pstQopValue) {
    HTTP_TRACE();
    // Works like the algorithm word: HTTP_AUTH_TKN_AUTH (13) gives 1 and HTTP_AUTH_TKN_AUTH_INT
    // (14) gives 2, so these ids must stay adjacent too. Any other word gives 3 and keeps its text
    // in pstrQopValueType.
    return HttpDecodeAuthWordKind(pstDecodeInfo, pstAbnfMsg, __func__, g_stHttpAuthQopTexts,
                                  ulNameId, HTTP_AUTH_TKN_AUTH, &pstQopValue->enQopValueType,
                                  &pstQopValue->pstrQopValueType);
}

// On entry the cursor is already behind '='. For foo=bar it stands on bar, goes back to foo, and
// HttpDecodeNameValue then reads both parts, so name and value end up together in u.stAuthParam.
// pstParamStart must therefore point at the name, not at the separator before it.
uint32_t HttpDecodeAuthDefaultToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    const ZorAbnfSave *pstParamStart,
                                    HttpDigestChallenge *pstDigestChallenge) {
    HTTP_TRACE();
    (void)ZorAbnfRewind(pstAbnfMsg, pstParamStart);
    const uint32_t ulRet =
        HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, &pstDigestChallenge->u.stAuthParam);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode auth-param failed. FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
    }
    return ulRet;
}

}  // extern "C"
