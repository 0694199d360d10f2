// Value writers of Authorization and Proxy-Authorization: Basic or Digest credentials, and the
// getters that give each digest-response kind its name and value.
#include "enc_val_auth.h"

#include <iterator>

#include "enc_value_common.h"
#include "diag.h"

// Writes the value shared by the Authorization and Proxy-Authorization headers: complete Basic
// credentials, or the Digest word, a blank and a comma-separated item list. For each item,
// HttpEncodeDigestResponse picks a getter from a table indexed by the item's kind. A getter adds
// nothing to the message; it hands back either a name id with a string to quote, or a filled
// name-value, and the item writer then appends whichever it got. The name-value may point into
// work strings owned by the item writer, so these must outlive it.
HTTP_SOURCE_FILE(71, HTTP_LOGMOD_CODEC)

namespace {

// Where a getter puts what it found (HttpEncodeGetDigestResponseNV's places).
struct HttpDgstRspNvOut {
    // There are two ways to answer. Quoted items set pulNameId and ppstValue; the others leave the
    // id at HTTP_ENC_AUTH_TKN_NONE and fill pstNameValue.
    uint32_t *pulNameId;
    const HttpSmString **ppstValue;
    HttpNameValue *pstNameValue;
    // Storage for strings made from token words. pstNameValue keeps pointers to it, so it must
    // stay alive until the name-value has been written.
    HttpSmString *pstWorkName;
    HttpSmString *pstWorkValue;
};

// The shared signature lets the table hold all getters. It has no message parameter, so choosing a
// value stays apart from writing it.
typedef uint32_t (*HttpEncGetDgstRspNVFunc)(HttpEncodeState *pstEncodeState,
                                            const HttpDigestResponse *pstDigestResponse,
                                            const HttpDgstRspNvOut &stOut);

struct HttpEncGetDgstRspNVRow {
    // Not read when a getter is looked up; it is there for RspRowsInOrder to compare with the
    // row's index.
    uint32_t enDigestType;
    HttpEncGetDgstRspNVFunc pfnGet;
};

// A word of the authentication group as a string the name-value writer reads (never written
// through).
void TknString(uint32_t ulTknId, HttpSmString *pstOut) {
    // The text is lent from the token row, not copied. An id without a row gives length 0 and a
    // null pointer instead of an error.
    const HttpTknRow *pstRow = HttpCodecGetTknRow(HTTP_TKN_GRP_AUTH, ulTknId);
    pstOut->ulLength = (pstRow != nullptr) ? pstRow->ulTknLen : 0u;
    pstOut->pucData = (pstRow != nullptr)
                          ? reinterpret_cast<uint8_t *>(const_cast<char *>(pstRow->pcTknStr))
                          : nullptr;
}

// A name-value whose name is a word of the group and whose value is a word or a stored string.
// A value that is set but empty goes between quotes: a bare name= is never written.
void WordNameValue(uint32_t ulNameId, const HttpSmString *pstValue, const HttpDgstRspNvOut &stOut) {
    // The name is built in the caller's work string because the name-value stores just a pointer
    // to it.
    TknString(ulNameId, stOut.pstWorkName);
    stOut.pstNameValue->pstrName = stOut.pstWorkName;
    // The cast only fits the field's non-const type; the value still belongs to the caller's item.
    stOut.pstNameValue->stValue.pstrValue = const_cast<HttpSmString *>(pstValue);
    // Length 0 selects the quoted form, while "00000001" stays a token. A null value is also
    // marked as a token and goes on without an error from here.
    stOut.pstNameValue->stValue.enValueType =
        (pstValue != nullptr && pstValue->ulLength == 0) ? HTTP_VALUE_TYPE_QUOTED_STRING
                                                         : HTTP_VALUE_TYPE_TOKEN;
}

// A quoted row: the name token and the string to quote, which must be present.
uint32_t QuotedRow(HttpEncodeState *pstEncodeState, uint32_t ulNameId, const HttpSmString *pstValue,
                   const char *pcFmt, const HttpDgstRspNvOut &stOut, const HttpEncodeSite &stSite) {
    // Only a missing string is refused; an empty one goes on to be quoted. The site comes from the
    // calling getter, so log and error code point to that getter instead of this helper.
    if (pstValue == nullptr) {
        HttpEncodeLogAt(stSite, pcFmt, static_cast<const void *>(pstValue));
        return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
    }
    *stOut.pulNameId = ulNameId;
    *stOut.ppstValue = pstValue;
    return 0;
}

// Fills the first and last table rows, so the kinds NONE and BUTT end in a logged error instead of
// needing tests of their own.
uint32_t HttpEncGetInvalidDgstRspNV(HttpEncodeState *pstEncodeState,
                                    const HttpDigestResponse *pstDigestResponse,
                                    const HttpDgstRspNvOut & /*stOut*/) {
    HTTP_TRACE();
    HTTP_LOG(2, "[HTTP] Invalid enDigestType of digest-response . FUNC: %s ExtInfo:enDigestType =%lu",
             static_cast<unsigned long>(pstDigestResponse->enDigestType));
    return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_RESP);
}

// The pattern of all quoted kinds: name the token, pass the item's string, and give a log text
// that fits the pointer. HTTP_ENC_SITE() has to be expanded here to identify this getter.
uint32_t HttpEncGetUserNameDgstRspNV(HttpEncodeState *pstEncodeState,
                                     const HttpDigestResponse *pstDigestResponse,
                                     const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    return QuotedRow(pstEncodeState, HTTP_ENC_AUTH_TKN_USERNAME, pstDigestResponse->u.pstUserName,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse->u.pstUserName = %p",
                     stOut, HTTP_ENC_SITE());
}

uint32_t HttpEncGetRealmDgstRspNV(HttpEncodeState *pstEncodeState,
                                  const HttpDigestResponse *pstDigestResponse,
                                  const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    return QuotedRow(pstEncodeState, HTTP_ENC_AUTH_TKN_REALM, pstDigestResponse->u.pstRealm,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse->u.pstRealm = %p",
                     stOut, HTTP_ENC_SITE());
}

uint32_t HttpEncGetNonceDgstRspNV(HttpEncodeState *pstEncodeState,
                                  const HttpDigestResponse *pstDigestResponse,
                                  const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    return QuotedRow(pstEncodeState, HTTP_ENC_AUTH_TKN_NONCE, pstDigestResponse->u.pstNonce,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse->u.pstNonce = %p",
                     stOut, HTTP_ENC_SITE());
}

// The URI comes from the item's own string and is not taken from the request line, so keeping the
// two in step is up to whoever fills the item.
uint32_t HttpEncGetDgstUriDgstRspNV(HttpEncodeState *pstEncodeState,
                                    const HttpDigestResponse *pstDigestResponse,
                                    const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    return QuotedRow(pstEncodeState, HTTP_ENC_AUTH_TKN_URI, pstDigestResponse->u.pstDigestURI,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse->u.pstDigestURI = %p",
                     stOut, HTTP_ENC_SITE());
}

// The response digest arrives ready-made as text; no hash is computed here.
uint32_t HttpEncGetResponseDgstRspNV(HttpEncodeState *pstEncodeState,
                                     const HttpDigestResponse *pstDigestResponse,
                                     const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    return QuotedRow(pstEncodeState, HTTP_ENC_AUTH_TKN_RESPONSE, pstDigestResponse->u.pstResponse,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse->u.pstResponse = %p",
                     stOut, HTTP_ENC_SITE());
}

// The two MD5 kinds take their word from the token table; any other algorithm type uses the string
// stored in the item.
uint32_t HttpEncGetAlgorithmDgstRspNV(HttpEncodeState * /*pstEncodeState*/,
                                      const HttpDigestResponse *pstDigestResponse,
                                      const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    const HttpDigestAlgorithm &stAlg = pstDigestResponse->u.stAlgorithm;
    const HttpSmString *pstValue = stAlg.pstrExtAlgorithm;
    if (stAlg.enAlgorithmType == HTTP_DIGEST_ALGORITHM_MD5 ||
        stAlg.enAlgorithmType == HTTP_DIGEST_ALGORITHM_MD5_SESS) {
        TknString(stAlg.enAlgorithmType == HTTP_DIGEST_ALGORITHM_MD5 ? HTTP_ENC_AUTH_TKN_MD5
                                                                : HTTP_ENC_AUTH_TKN_MD5_SESS, stOut.pstWorkValue);
        // Points at the work string just filled, which is why that string belongs to the caller
        // and is not a local of this getter.
        pstValue = stOut.pstWorkValue;
    }
    // Goes out as an unquoted token unless the text is empty. A null extension string is not
    // refused here, unlike in the quoted kinds.
    WordNameValue(HTTP_ENC_AUTH_TKN_ALGORITHM, pstValue, stOut);
    return 0;
}

uint32_t HttpEncGetCNonceDgstRspNV(HttpEncodeState *pstEncodeState,
                                   const HttpDigestResponse *pstDigestResponse,
                                   const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    return QuotedRow(pstEncodeState, HTTP_ENC_AUTH_TKN_CNONCE, pstDigestResponse->u.pstCNonce,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse->u.pstCNonce = %p",
                     stOut, HTTP_ENC_SITE());
}

// A listed item with a null string fails the whole header. To send no opaque value, leave the item
// out of the list.
uint32_t HttpEncGetOpaqueDgstRspNV(HttpEncodeState *pstEncodeState,
                                   const HttpDigestResponse *pstDigestResponse,
                                   const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    return QuotedRow(pstEncodeState, HTTP_ENC_AUTH_TKN_OPAQUE, pstDigestResponse->u.pstOpaque,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse->u.pstOpaque = %p",
                     stOut, HTTP_ENC_SITE());
}

// Works like the algorithm getter: two known values come from the token table, and every other
// type falls back to the stored string.
uint32_t HttpEncGetMsgQOPDgstRspNV(HttpEncodeState * /*pstEncodeState*/,
                                   const HttpDigestResponse *pstDigestResponse,
                                   const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    const HttpQopValue &stQop = pstDigestResponse->u.stMessageQop;
    const HttpSmString *pstValue = stQop.pstrQopValueType;
    if (stQop.enQopValueType == HTTP_QOP_AUTH || stQop.enQopValueType == HTTP_QOP_AUTH_INT) {
        TknString(stQop.enQopValueType == HTTP_QOP_AUTH ? HTTP_ENC_AUTH_TKN_AUTH : HTTP_ENC_AUTH_TKN_AUTH_INT, stOut.pstWorkValue);
        pstValue = stOut.pstWorkValue;
    }
    WordNameValue(HTTP_ENC_AUTH_TKN_QOP, pstValue, stOut);
    return 0;
}

uint32_t HttpEncGetNonceCntDgstRspNV(HttpEncodeState * /*pstEncodeState*/,
                                     const HttpDigestResponse *pstDigestResponse,
                                     const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    // The count is text supplied in the item. Nothing here counts, pads or checks it, so it must
    // already have its final form, for example 00000001.
    WordNameValue(HTTP_ENC_AUTH_TKN_NC, pstDigestResponse->u.pstNonceCount, stOut);
    return 0;
}

uint32_t HttpEncGetAuthParamDgstRspNV(HttpEncodeState * /*pstEncodeState*/,
                                      const HttpDigestResponse *pstDigestResponse,
                                      const HttpDgstRspNvOut &stOut) {
    HTTP_TRACE();
    *stOut.pstNameValue = pstDigestResponse->u.stAuthParam;
    // The name-value was copied from the item, so the type can be changed without touching the
    // const item. The copy is shallow: name and value still point to the item's strings.
    HttpValue &stValue = stOut.pstNameValue->stValue;
    // An empty value is switched to the quoted form, as in WordNameValue; a value with text keeps
    // the type stored with it.
    if (stValue.pstrValue != nullptr && stValue.pstrValue->ulLength == 0)
        stValue.enValueType = HTTP_VALUE_TYPE_QUOTED_STRING;
    return 0;
}

// Indexed by the item's enDigestType.
constexpr HttpEncGetDgstRspNVRow g_httpEncGetDgstRspNVCllbkFuncSt[] = {
    {HTTP_DIGEST_RESP_NONE, HttpEncGetInvalidDgstRspNV},
    {HTTP_DIGEST_RESP_USERNAME, HttpEncGetUserNameDgstRspNV},
    {HTTP_DIGEST_RESP_REALM, HttpEncGetRealmDgstRspNV},
    {HTTP_DIGEST_RESP_NONCE, HttpEncGetNonceDgstRspNV},
    {HTTP_DIGEST_RESP_DIGEST_URI, HttpEncGetDgstUriDgstRspNV},
    {HTTP_DIGEST_RESP_RESPONSE, HttpEncGetResponseDgstRspNV},
    {HTTP_DIGEST_RESP_ALGORITHM, HttpEncGetAlgorithmDgstRspNV},
    {HTTP_DIGEST_RESP_CNONCE, HttpEncGetCNonceDgstRspNV},
    {HTTP_DIGEST_RESP_OPAQUE, HttpEncGetOpaqueDgstRspNV},
    {HTTP_DIGEST_RESP_MESSAGE_QOP, HttpEncGetMsgQOPDgstRspNV},
    {HTTP_DIGEST_RESP_NONCE_COUNT, HttpEncGetNonceCntDgstRspNV},
    {HTTP_DIGEST_RESP_AUTH_PARAM, HttpEncGetAuthParamDgstRspNV},
    {HTTP_DIGEST_RESP_BUTT, HttpEncGetInvalidDgstRspNV},
};

// Evaluated at compile time to prove that indexing by kind is sound. If the REALM and NONCE rows
// were swapped, row 2 would hold kind 3 and the build would stop.
constexpr bool RspRowsInOrder() {
    for (uint32_t i = 0; i < std::size(g_httpEncGetDgstRspNVCllbkFuncSt); ++i) {
        if (g_httpEncGetDgstRspNVCllbkFuncSt[i].enDigestType != i) return false;
    }
    // The loop alone would accept a table cut short at its end. With BUTT equal to 12 there must
    // be 13 rows, 0 to 12.
    return std::size(g_httpEncGetDgstRspNVCllbkFuncSt) == HTTP_DIGEST_RESP_BUTT + 1;
}
static_assert(RspRowsInOrder(), "row n holds the getter of kind n");

// "," between digest-response items: no blank.
uint32_t AddDigestResponseSep(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    // Has the shape HttpEncodeItemList takes for its separator callback, so the signature cannot
    // change on its own.
    HTTP_TRACE();
    return HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ',',
                            "[HTTP] Add ',' failed before digest response. FUNC: %s ExtInfo: ret=0x%X");
}

// The credentials of either authorization header.
uint32_t EncodeCredentialHdr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const void *pvHdr, const HttpEncodeSite &stSite) {
    // pvHdr is untyped, and the cast cannot check it: both headers must pass an HttpAuthorization.
    // A null pointer is left for HttpEncodeCredentialS to refuse.
    const uint32_t ulRet = HttpEncodeCredentialS(pstEncodeState, pstAbnfMsg,
                                                 static_cast<const HttpAuthorization *>(pvHdr));
    if (ulRet != 0)
        HttpEncodeLogAt(stSite, "[HTTP] Encode credentials failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}

}  // namespace

extern "C" {

// Finds the name and value of one item without writing it. The getter is chosen by enDigestType,
// not by the field inside the item, so the caller must pass matching values. The main outputs are
// reset first, so a failed call leaves no stale result; the two work strings are not reset.
uint32_t HttpEncodeGetDigestResponseNV(HttpEncodeState *pstEncodeState, uint32_t enDigestType,
                                       const HttpDigestResponse *pstDigestResponse,
                                       uint32_t *pulNameId, const HttpSmString **ppstValue,
                                       HttpNameValue *pstNameValue, HttpSmString *pstWorkName,
                                       HttpSmString *pstWorkValue) {
    HTTP_TRACE();
    *pulNameId = HTTP_ENC_AUTH_TKN_NONE;
    *ppstValue = nullptr;
    *pstNameValue = HttpNameValue{};
    // The index is unsigned, so one upper bound is enough. With 13 rows, 13 is refused here, while
    // 12 (BUTT) is still looked up and fails in its getter.
    if (enDigestType >= std::size(g_httpEncGetDgstRspNVCllbkFuncSt))
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_RESP);
    const HttpDgstRspNvOut stOut = {pulNameId, ppstValue, pstNameValue, pstWorkName, pstWorkValue};
    return g_httpEncGetDgstRspNVCllbkFuncSt[enDigestType].pfnGet(pstEncodeState, pstDigestResponse,
                                                                 stOut);
}

// Writes one item, either as name, '=' and quoted string or through HttpEncodeNameValue. It also
// serves as the item callback of the list in HttpEncodeCredentialS.
uint32_t HttpEncodeDigestResponse(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpDigestResponse *pstDigestResponse) {
    HTTP_TRACE();
    if (pstDigestResponse == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestResponse = %p",
                               pstDigestResponse);
    // BUTT itself passes this test and reaches the invalid getter, which logs it and returns an
    // error of the same kind.
    if (pstDigestResponse->enDigestType > HTTP_DIGEST_RESP_BUTT)
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_RESP);
    uint32_t ulNameId = HTTP_ENC_AUTH_TKN_NONE;
    const HttpSmString *pstValue = nullptr;
    HttpNameValue stNameValue{};
    // These live in this frame because stNameValue may point to them until HttpEncodeNameValue has
    // returned.
    HttpSmString stWorkName{};
    HttpSmString stWorkValue{};
    uint32_t ulRet = HttpEncodeGetDigestResponseNV(pstEncodeState, pstDigestResponse->enDigestType,
                                                   pstDigestResponse, &ulNameId, &pstValue,
                                                   &stNameValue, &stWorkName, &stWorkValue);
    if (ulRet != 0) return ulRet;
    // An id still at NONE after success means the getter chose the name-value route, so pstValue
    // is null and must not be used.
    if (ulNameId == HTTP_ENC_AUTH_TKN_NONE) return HttpEncodeNameValue(pstEncodeState, pstAbnfMsg, &stNameValue);
    // From here each step runs only if the one before returned 0, which lets a single log at the
    // end cover all three.
    ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH, ulNameId);
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '=',
                                 "[HTTP] Add '=' of digest-response failed. FUNC: %s ExtInfo: ret=0x%X");
    // pstValue cannot be null here, because QuotedRow sets the id and the string together and only
    // after testing the string.
    if (ulRet == 0)
        ulRet = HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstValue, HTTP_ENC_KIND_ADD_QUOTED);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode digest-response failed. FUNC: %s ExtInfo: enDigestType =%lu Ret=0x%X",
                 static_cast<unsigned long>(pstDigestResponse->enDigestType), ulRet);
    return ulRet;
}

// Returns 0 with *pbDigest at 0 when Basic credentials are complete, and 0 with *pbDigest at 1
// when just the Digest word is written and the caller must add the items. On an error the flag
// stays 0.
uint32_t HttpEncodeDigestCredentialS(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                     const HttpAuthorization *pstCredential, uint32_t *pbDigest) {
    HTTP_TRACE();
    *pbDigest = 0;
    uint32_t ulRet = 0;
    // Only Basic is tested for; every other scheme value is handled as Digest.
    if (pstCredential->enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
        ulRet = HttpEncodeBasicCredentials(pstEncodeState, pstAbnfMsg,
                                           pstCredential->pstBase64UserPass);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] encode basic-credentials fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // Tested before the word is added, so that an empty list does not leave a bare Digest word in
    // the message.
    if (pstCredential->ulNoOfDigestResponse == 0) {
        ulRet = HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_RESP);
        HTTP_LOG(2, "[HTTP] No item of digest-response FUNC: %s ExtInfo:Ret=0x%X", ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH, HTTP_ENC_AUTH_TKN_DIGEST);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode Digest tkn failed when encoding Credential header. FUNC: %s ExtInfo:Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    *pbDigest = 1;
    return 0;
}

// Writes complete credentials of either scheme. Digest gives the scheme word, one blank, then the
// items with ',' between them.
uint32_t HttpEncodeCredentialS(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               const HttpAuthorization *pstCredential) {
    HTTP_TRACE();
    if (pstCredential == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstCredential = %p",
                               pstCredential);
    uint32_t bDigest = 0;
    uint32_t ulRet = HttpEncodeDigestCredentialS(pstEncodeState, pstAbnfMsg, pstCredential, &bDigest);
    // Leaves on an error and also when Basic is done; only Digest needs the blank and the item
    // list.
    if (ulRet != 0 || bDigest == 0) return ulRet;
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                             "[HTTP] Add SP after Digest failed when encoding Credential. FUNC: %s ExtInfo: ret=0x%X");
    if (ulRet != 0) return ulRet;
    // Basic credentials have returned by now, so they may leave this array null. For Digest it
    // must hold ulNoOfDigestResponse entries.
    if (pstCredential->ppstDigestResponse == nullptr)
        return HTTP_ENC_REFUSE(
            pstEncodeState,
            "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstCredential->ppstDigestResponse = %p",
            pstCredential->ppstDigestResponse);
    uint32_t ulAt = 0;
    // ulAt is passed so that the list writer can report a position, which the log below prints as
    // Index.
    ulRet = HttpEncodeItemList(pstEncodeState, pstAbnfMsg, pstCredential->ulNoOfDigestResponse,
                               pstCredential->ppstDigestResponse, HttpEncodeDigestResponse,
                               AddDigestResponseSep, &ulAt);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode digest-response failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", ulRet,
                 ulAt);
    return ulRet;
}

// Adds the value only, not the header name. HTTP_ENC_SITE() is expanded in each of the two header
// writers, so a logged failure shows which header it was.
uint32_t HttpEncodeHdrAuthorization(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const void *pvHdr) {
    HTTP_TRACE();
    return EncodeCredentialHdr(pstEncodeState, pstAbnfMsg, pvHdr, HTTP_ENC_SITE());
}

uint32_t HttpEncodeHdrProxyAuthorization(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const void *pvHdr) {
    HTTP_TRACE();
    return EncodeCredentialHdr(pstEncodeState, pstAbnfMsg, pvHdr, HTTP_ENC_SITE());
}

}  // extern "C"
