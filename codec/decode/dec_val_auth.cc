// Value decoders of Authorization and Proxy-Authorization: Basic credentials and Digest
// responses; and the token and word readers that the challenge decoders share.
#include "dec_val_auth.h"

#include "codec_tables.h"
#include "dec_value_common.h"
#include "diag.h"
#include "ssp.h"

// Builds an HttpAuthorization record from a credentials header, reading the text through one
// scanner whose cursor every step moves on. Both header entry points call HttpDecodeCredential,
// which reads the scheme word, creates the record and then takes either one base64 run or a list
// of name and value parameters. A parameter becomes an HttpDigestResponse whose enDigestType tells
// which member of u holds the value. Names without a reader of their own are rewound to and read
// again as a generic name and value pair. Failures come back as nonzero codes, and the record made
// so far is still handed out with them.
HTTP_SOURCE_FILE(83, HTTP_LOGMOD_CODEC)

namespace {

// Kinds given to HTTP_ERR, which joins them with the file and line, so a caller has to extract the
// kind before comparing it with these numbers.
constexpr uint32_t kKindNoTkn = 407;      // no token, or not the token expected
constexpr uint32_t kKindNoChr = 410;      // an expected character is missing
constexpr uint32_t kKindEmptyRun = 412;   // empty Basic credentials
constexpr uint32_t kKindBadScheme = 439;  // credentials neither Basic nor Digest

// Formats for HttpDecodeAuthWordKind, which passes nothing but the function name to the first and
// also an unsigned long return code to the second. A changed text must keep those conversions.
constexpr HttpAuthWordTexts kAlgorithmTexts = {
    "[HTTP] Get extension Algorithm type fail. FUNC: %s ",
    "[HTTP] Create string for extension Algorithm type failed. FUNC: %s ret:%lu",
};

// The shared shape of the unquoted words of a response: one token, then its kind.
uint32_t DecodeWord(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, const char *pcFunc,
                    const HttpAuthWordTexts &stTexts, uint32_t ulFirstId, uint32_t *pulKind,
                    HttpSmString **ppstrExt) {
    // pcFunc is the public decoder's name and is passed on to the logging, so that messages name
    // that decoder and not this helper.
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Get auth token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                    static_cast<unsigned long>(HTTP_TKN_GRP_AUTH));
        // The scanner's own code is dropped here; the caller sees kind 407 whatever the reason the
        // token read failed.
        return HTTP_ERR(kKindNoTkn);
    }
    // Must come straight after the token read, because an unlisted word is fetched as the text the
    // scanner has just passed over.
    return HttpDecodeAuthWordKind(pstDecodeInfo, pstAbnfMsg, pcFunc, stTexts, ulId, ulFirstId,
                                  pulKind, ppstrExt);
}

// The string slot of a quoted response parameter and its item kind; NULL for the others.
HttpSmString **QuotedResponseSlot(uint32_t ulNameId, HttpDigestResponse *pstResp,
                                  uint32_t *pulKind) {
    // The kind and the slot of a case belong together: the caller stores the kind in enDigestType,
    // and a reader of the item picks the member of u by it. A realm, for instance, gives
    // HTTP_DIGEST_RESP_REALM and the address of u.pstRealm.
    switch (ulNameId) {
        case HTTP_AUTH_TKN_USERNAME:
            *pulKind = HTTP_DIGEST_RESP_USERNAME;
            return &pstResp->u.pstUserName;
        case HTTP_AUTH_TKN_REALM:
            *pulKind = HTTP_DIGEST_RESP_REALM;
            return &pstResp->u.pstRealm;
        case HTTP_AUTH_TKN_NONCE:
            *pulKind = HTTP_DIGEST_RESP_NONCE;
            return &pstResp->u.pstNonce;
        case HTTP_AUTH_TKN_URI:
            *pulKind = HTTP_DIGEST_RESP_DIGEST_URI;
            return &pstResp->u.pstDigestURI;
        case HTTP_AUTH_TKN_RESPONSE:
            *pulKind = HTTP_DIGEST_RESP_RESPONSE;
            return &pstResp->u.pstResponse;
        case HTTP_AUTH_TKN_CNONCE:
            *pulKind = HTTP_DIGEST_RESP_CNONCE;
            return &pstResp->u.pstCNonce;
        case HTTP_AUTH_TKN_OPAQUE:
            *pulKind = HTTP_DIGEST_RESP_OPAQUE;
            return &pstResp->u.pstOpaque;
        default:
            // *pulKind is left as it was; the caller takes the null slot as the sign to choose the
            // kind itself.
            return nullptr;
    }
}

// One response parameter: name, '=' and its value into a new item.
uint32_t DecodeResponseParam(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpDigestResponse **ppstResp) {
    // Saved before the white space and the name, since HttpDecodeDigestResponseValue may have to
    // go back and read the name a second time.
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    ZorAbnfSkipLWS(pstAbnfMsg);
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    if (HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeDigestResponse",
                    "[HTTP] Get auth token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                    static_cast<unsigned long>(HTTP_TKN_GRP_AUTH));
        return HTTP_ERR(kKindNoTkn);
    }
    // White space is accepted on both sides of the '=', so "nc = 00000001" reads like
    // "nc=00000001". The '=' is required for unlisted names too: a bare word fails here with kind
    // 410, before a record is allocated.
    ZorAbnfSkipLWS(pstAbnfMsg);
    const uint32_t ulExpect = ZorAbnfExpectChr(pstAbnfMsg, '=', ZOR_ABNF_EXACT);
    if (ulExpect != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeDigestResponse",
                    "[HTTP] Expect '=' failed. FUNC: %s ExtInfo: ret=0x%X,ulTknType = %d",
                    ulExpect, static_cast<int>(ulId));
        return HTTP_ERR(kKindNoChr);
    }
    ZorAbnfSkipLWS(pstAbnfMsg);
    HttpDigestResponse *pstResp = HttpDecodeNewRecord<HttpDigestResponse>(pstDecodeInfo);
    if (pstResp == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeDigestResponse",
                    "[HTTP] Alloc memory for pstDigestResponse pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The record goes out through ppstResp after a successful value read and not before, so a
    // half-filled item is not handed to the list reader.
    const uint32_t ulRet =
        HttpDecodeDigestResponseValue(pstDecodeInfo, pstAbnfMsg, &stSave, ulId, pstResp);
    if (ulRet != 0) {
        HTTP_LOG_AS(1, "HttpDecodeDigestResponse",
                    "[HTTP] HttpDecodeDigestResponseValue failed. FUNC: %s ");
        return ulRet;
    }
    *ppstResp = pstResp;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared steps.

uint32_t HttpDecodeAuthGetTkn(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              uint32_t *pulId) {
    HTTP_TRACE();
    // Scanner settings outlast a read, so this turns off any escape left on by an earlier one. The
    // escape character and its follow mask are passed back unchanged; just the switch is cleared.
    ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
    // Limits the known words to the authentication group. Scheme names, parameter names and the
    // algorithm and qop words are all looked up through this one setting.
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_AUTH);
    *pulId = ZOR_ABNF_TKN_NONE;
    return ZorAbnfGetTkn(pstAbnfMsg, pulId);
}

// Turns a token that was just read into a kind number, and keeps the text of a word that is not
// known. It relies on the two known words having consecutive ids, in the same order as their
// kinds; renumbering the tokens or the kinds breaks the mapping without any build error. For a
// known word *ppstrExt is not written.
uint32_t HttpDecodeAuthWordKind(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                const char *pcFunc, const HttpAuthWordTexts &stTexts,
                                uint32_t ulId, uint32_t ulFirstId, uint32_t *pulKind,
                                HttpSmString **ppstrExt) {
    HTTP_TRACE();
    // With ulFirstId at HTTP_AUTH_TKN_MD5, that id itself gives 0 + 1 = 1 and the id after it
    // gives 1 + 1 = 2. Any other id goes on to the extension path.
    if (ulId == ulFirstId || ulId == ulFirstId + 1) {
        *pulKind = ulId - ulFirstId + 1;
        return 0;
    }
    ZorAbnfStr stText{nullptr, 0};
    // The id says nothing about an unknown word, so its characters are taken back from the
    // scanner. An empty text means there was no word at all and counts as a missing token.
    if (ZorAbnfGetScannedStr(pstAbnfMsg, &stText) != ZOR_ABNF_OK || stText.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc, stTexts.pcNoText);
        return HTTP_ERR(kKindNoTkn);
    }
    *pulKind = HTTP_DIGEST_ALGORITHM_EXTENSION;
    // pulKind may point at the algorithm type or at the qop type, and this function cannot tell
    // which. One constant serves both as long as the two enumerators are equal, so the build stops
    // if they drift apart.
    static_assert(static_cast<uint32_t>(HTTP_DIGEST_ALGORITHM_EXTENSION) ==
                      static_cast<uint32_t>(HTTP_QOP_EXTENSION),
                  "algorithm and qop extensions share their kind");
    const uint32_t ulRet =
        HttpSmCreateString(pstDecodeInfo->pstMemCp, stText.pucData, stText.ulLen, ppstrExt);
    if (ulRet != 0) HTTP_LOG_AS(2, pcFunc, stTexts.pcNoString, static_cast<unsigned long>(ulRet));
    return ulRet;
}

extern "C" {

// ---------------------------------------------------------------------------------------------
// Header decoders.

uint32_t HttpDecodeHdrAuthorization(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpAuthorization *pstAuth = nullptr;
    // *ppValue also receives the record when decoding fails. It is null if the scheme token or the
    // allocation failed, and otherwise a partly filled record next to a nonzero result, so success
    // must be judged by the return value and not by the pointer.
    const uint32_t ulRet = HttpDecodeCredential(pstDecodeInfo, pstAbnfMsg, &pstAuth);
    *ppValue = pstAuth;
    return ulRet;
}

// Uses the same reader and the same record type as Authorization, including the non-null *ppValue
// that can accompany an error.
uint32_t HttpDecodeHdrProxyAuthorization(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpAuthorization *pstAuth = nullptr;
    const uint32_t ulRet = HttpDecodeCredential(pstDecodeInfo, pstAbnfMsg, &pstAuth);
    *ppValue = pstAuth;
    return ulRet;
}

// ---------------------------------------------------------------------------------------------
// Credentials.

uint32_t HttpDecodeCredential(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpAuthorization **ppstAuthorization) {
    HTTP_TRACE();
    *ppstAuthorization = nullptr;
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    uint32_t ulRet = HttpDecodeAuthGetTkn(pstDecodeInfo, pstAbnfMsg, &ulId);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get auth token fail. FUNC: %s ExtInfo: ulTknType=%lu ulRet = 0x%X",
                 static_cast<unsigned long>(HTTP_TKN_GRP_AUTH), ulRet);
        return HTTP_ERR(kKindNoTkn);
    }
    // Published to the caller before the credentials are decoded, so that what was filled in stays
    // reachable after a later failure.
    HttpAuthorization *pstAuth = HttpDecodeNewRecord<HttpAuthorization>(pstDecodeInfo);
    if (pstAuth == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Authorization header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppstAuthorization = pstAuth;
    switch (ulId) {
        case HTTP_AUTH_TKN_BASIC:
            // The scheme is set ahead of the value, so a record from a failed decode still shows
            // which form was being read.
            pstAuth->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
            ulRet = HttpDecodeBasicCredentials(pstDecodeInfo, pstAbnfMsg,
                                               &pstAuth->pstBase64UserPass);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] decode basic-credentials fail. FUNC: %s ExtInfo: Ret=0x%X",
                         ulRet);
            }
            return ulRet;
        case HTTP_AUTH_TKN_DIGEST:
            pstAuth->enAuthScheme = HTTP_AUTH_SCHEME_DIGEST;
            ulRet = HttpDecodeDigestResponse(pstDecodeInfo, pstAbnfMsg, pstAuth);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Get digest-response failed. FUNC: %s ExtInfo: ulRet=0x%X",
                         ulRet);
            }
            return ulRet;
        default:
            // A well-formed scheme word is not enough: "Bearer abc" ends here with kind 439, and
            // the record goes back without enAuthScheme having been set by this function.
            HTTP_LOG(2, "[HTTP] Invalid Authorization type. FUNC: %s ");
            return HTTP_ERR(kKindBadScheme);
    }
}

// Stores the base64 text as it stands; it is neither decoded nor split into user and password
// here.
uint32_t HttpDecodeBasicCredentials(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    HttpSmString **ppstBase64UserPass) {
    HTTP_TRACE();
    *ppstBase64UserPass = nullptr;
    ZorAbnfSkipLWS(pstAbnfMsg);
    ZorAbnfStr stRun;
    uint32_t ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_BASE64, &stRun);
    // Covers a scheme word with nothing after it as well as one followed by a byte outside the
    // base64 class. Both give kind 412.
    if (ulRet != ZOR_ABNF_OK || stRun.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get token failed. FUNC: %s ExtInfo:ret=%lu",
                 static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kKindEmptyRun);
    }
    // Moves past trailing white space so the cursor rests on whatever follows the credentials.
    // Judging that remainder is left to the caller.
    ZorAbnfSkipLWS(pstAbnfMsg);
    ulRet = HttpSmCreateString(pstDecodeInfo->pstMemCp, stRun.pucData, stRun.ulLen,
                                  ppstBase64UserPass);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create string for token failed. FUNC: %s ret:%lu",
                 static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

uint32_t HttpDecodeDigestResponse(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpAuthorization *pstAuthorization) {
    HTTP_TRACE();
    bool bAppend = false;
    // The lambda reads one parameter per call, and the list and its count are filled directly in
    // the authorization record. DecodeResponseParam does not compare names with earlier items, so
    // a repeated name is not rejected there.
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstAuthorization->ppstDigestResponse,
        &pstAuthorization->ulNoOfDigestResponse,
        [&](HttpDigestResponse **pp) { return DecodeResponseParam(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    // Errors inside a parameter were already logged by DecodeResponseParam; bAppend separates out
    // the failure to add an item, which still needs its message.
    if (ulRet != 0 && bAppend) {
        HTTP_LOG(2,
                 "[HTTP] Add digest Response to list fail. FUNC: %s ExtInfo: "
                 "Ret=0x%X,ulNoOfDigestResponse=%lu",
                 ulRet, static_cast<unsigned long>(pstAuthorization->ulNoOfDigestResponse));
    }
    return ulRet;
}

// Expects the cursor at the value, past the '=' and its white space, and pstSave at the position
// before the name. The name id selects one of three routes: a quoted string, a reader for an
// unquoted word, or a second read of the whole parameter.
uint32_t HttpDecodeDigestResponseValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       const ZorAbnfSave *pstSave, uint32_t ulNameId,
                                       HttpDigestResponse *pstResponse) {
    HTTP_TRACE();
    uint32_t ulKind = HTTP_DIGEST_RESP_NONE;
    HttpSmString **ppstrQStr = QuotedResponseSlot(ulNameId, pstResponse, &ulKind);
    uint32_t ulRet;
    if (ppstrQStr != nullptr) {
        pstResponse->enDigestType = ulKind;
        ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 0, ppstrQStr);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Get auth token failed. FUNC: %s ExtInfo: ulRet=0x%X ulTknType=%lu",
                     ulRet, static_cast<unsigned long>(ulNameId));
        }
        return ulRet;
    }
    switch (ulNameId) {
        case HTTP_AUTH_TKN_ALGORITHM:
            pstResponse->enDigestType = HTTP_DIGEST_RESP_ALGORITHM;
            ulRet = HttpDecodeAlgorithm(pstDecodeInfo, pstAbnfMsg, &pstResponse->u.stAlgorithm);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Decode ALgorithm value failed. FUNC: %s ExtInfo: ulRet=0x%X",
                         ulRet);
            }
            return ulRet;
        case HTTP_AUTH_TKN_QOP:
            pstResponse->enDigestType = HTTP_DIGEST_RESP_MESSAGE_QOP;
            ulRet = HttpDecodeQopValue(pstDecodeInfo, pstAbnfMsg, &pstResponse->u.stMessageQop);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Decode qop value failed. FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
            }
            return ulRet;
        // The count is kept as text, so "00000001" keeps its leading zeros; no number is made of
        // it and its length is not checked here.
        case HTTP_AUTH_TKN_NC:
            pstResponse->enDigestType = HTTP_DIGEST_RESP_NONCE_COUNT;
            ulRet = HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstResponse->u.pstNonceCount);
            if (ulRet != 0) {
                HTTP_LOG(2,
                         "[HTTP] Decode nc-value failed when decoding nonce-count. FUNC: %s "
                         "ExtInfo: ulRet=0x%X",
                         ulRet);
            }
            return ulRet;
        default:
            // Any other name, the group's other words among them: read again as a whole
            // auth-param from the start of the parameter.
            pstResponse->enDigestType = HTTP_DIGEST_RESP_AUTH_PARAM;
            (void)ZorAbnfRewind(pstAbnfMsg, pstSave);
            // The first pass kept the name's id but not its text. For "foo=bar" the cursor stood
            // at "bar", and without going back the name "foo" would be lost from stAuthParam.
            ulRet = HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, &pstResponse->u.stAuthParam);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Decode auth-param failed. FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
            }
            return ulRet;
    }
}

// The value is a bare token, unlike the quoted parameters. A word other than the two known ones
// succeeds as an extension, with its text in pstrExtAlgorithm.
uint32_t HttpDecodeAlgorithm(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpDigestAlgorithm *pstAlgorithm) {
    HTTP_TRACE();
    return DecodeWord(pstDecodeInfo, pstAbnfMsg, __func__, kAlgorithmTexts, HTTP_AUTH_TKN_MD5,
                      &pstAlgorithm->enAlgorithmType, &pstAlgorithm->pstrExtAlgorithm);
}

// For "qop=auth" the id equals HTTP_AUTH_TKN_AUTH, so enQopValueType becomes 1 and
// pstrQopValueType is not written; an unknown word is stored there as text.
uint32_t HttpDecodeQopValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpQopValue *pstQopValue) {
    HTTP_TRACE();
    return DecodeWord(pstDecodeInfo, pstAbnfMsg, __func__, g_stHttpAuthQopTexts, HTTP_AUTH_TKN_AUTH,
                      &pstQopValue->enQopValueType, &pstQopValue->pstrQopValueType);
}

}  // extern "C"
