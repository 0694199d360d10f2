// Digest credentials parameter clears: each parameter through the row of its kind.
#include <iterator>

#include "dsm_internal.h"
#include "values_auth.h"
#include "diag.h"

// Empties the parameter list of digest credentials with the same scheme as the challenge clear. A
// shared walk picks a row for each parameter by kind, and the entry point reduces its stop reason
// to 0 or 1. Rows for text name the slot that holds the string instead of freeing it. Only the
// name-value row releases memory itself, so it is the only one that uses the pool.
HTTP_SOURCE_FILE(119, HTTP_LOGMOD_DSM)

using zor::dsm::ClearKindText;
using zor::dsm::ParamClearStop;

extern "C" {

uint32_t HttpDsmClearAuthDigest(HttpMemCp *pstMemCp, HttpAuthorization *pstAuth) {
    HTTP_TRACE();
    // Taken before the walk, which gets the address of this field and so may change it. The log
    // below then shows the array as it was on entry.
    const void *pvArr = pstAuth->ppstDigestResponse;
    uint32_t ulBadKind = 0;
    switch (zor::dsm::ClearDigestParams(pstMemCp, &pstAuth->ulNoOfDigestResponse,
                                        &pstAuth->ppstDigestResponse,
                                        g_apfHttpDsmClearDigestResponse, &ulBadKind)) {
        case ParamClearStop::kNone:
            return 0;
        case ParamClearStop::kNoParam:
            HTTP_LOG(2, "[HTTP] Invalid param. FUNC: %s ExtInfo: pstAuth->ppstDigestResponse = %p",
                     pvArr);
            return 1;
        case ParamClearStop::kBadKind:
            // The kind is cast to int to match %d; the pool is printed, not the parameter.
            HTTP_LOG(2,
                     "[HTTP] Invalid digest-response type. FUNC: %s ExtInfo: pstMemCp = %p "
                     "type=%d",
                     pstMemCp, static_cast<int>(ulBadKind));
            return 1;
    }
    // Keeps a stop value outside the cases above from being taken for success.
    return 1;
}

// Gives out the address of the user name field. The pool is unnamed, as the string is not freed in
// this row.
void HttpDsmClearDigestResponseTypeUsername(HttpMemCp *, HttpDigestResponse *pstResp,
                                            HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstUserName;
}

void HttpDsmClearDigestResponseTypeRealm(HttpMemCp *, HttpDigestResponse *pstResp,
                                         HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstRealm;
}

void HttpDsmClearDigestResponseTypeNonce(HttpMemCp *, HttpDigestResponse *pstResp,
                                         HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstNonce;
}

void HttpDsmClearDigestResponseTypeDigestUri(HttpMemCp *, HttpDigestResponse *pstResp,
                                             HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstDigestURI;
}

void HttpDsmClearDigestResponseTypeResponse(HttpMemCp *, HttpDigestResponse *pstResp,
                                            HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstResponse;
}

// An algorithm is a kind with an extension text. ClearKindText gets the addresses of both, plus
// the slot argument, so the text takes the same route as a plain string.
void HttpDsmClearDigestResponseTypeAlgorithm(HttpMemCp *, HttpDigestResponse *pstResp,
                                             HttpSmString ***pppstStr) {
    HTTP_TRACE();
    HttpDigestAlgorithm &stAlgorithm = pstResp->u.stAlgorithm;
    ClearKindText(&stAlgorithm.enAlgorithmType, &stAlgorithm.pstrExtAlgorithm, pppstStr);
}

void HttpDsmClearDigestResponseTypeCnonce(HttpMemCp *, HttpDigestResponse *pstResp,
                                          HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstCNonce;
}

void HttpDsmClearDigestResponseTypeOpaque(HttpMemCp *, HttpDigestResponse *pstResp,
                                          HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstOpaque;
}

// Credentials carry a single qop value, where a challenge carries a list. It therefore fits the
// kind-and-text helper and needs no loop or pool.
void HttpDsmClearDigestResponseTypeMessageQop(HttpMemCp *, HttpDigestResponse *pstResp,
                                              HttpSmString ***pppstStr) {
    HTTP_TRACE();
    HttpQopValue &stQop = pstResp->u.stMessageQop;
    ClearKindText(&stQop.enQopValueType, &stQop.pstrQopValueType, pppstStr);
}

// The nonce count is held as text, not as a number, so it is cleared like the other strings.
void HttpDsmClearDigestResponseTypeNonceCount(HttpMemCp *, HttpDigestResponse *pstResp,
                                              HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstResp->u.pstNonceCount;
}

// Name and value are cleared by their own function, and the slot argument stays unwritten.
void HttpDsmClearDigestResponseTypeAuthParam(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                             HttpSmString ***) {
    HTTP_TRACE();
    HttpDsmClearNameValue(pstMemCp, &pstResp->u.stAuthParam);
}

}  // extern "C"

// Kind selects the position: user name is 1, auth-param 11. The null function in row 0 must not be
// called.
constexpr zor::dsm::KindRow<HttpDsmClearDigestResponseFunc> g_apfHttpDsmClearDigestResponse[] = {
    {HTTP_DIGEST_RESP_NONE, nullptr},  // kind 0 is refused before any row
    {HTTP_DIGEST_RESP_USERNAME, HttpDsmClearDigestResponseTypeUsername},
    {HTTP_DIGEST_RESP_REALM, HttpDsmClearDigestResponseTypeRealm},
    {HTTP_DIGEST_RESP_NONCE, HttpDsmClearDigestResponseTypeNonce},
    {HTTP_DIGEST_RESP_DIGEST_URI, HttpDsmClearDigestResponseTypeDigestUri},
    {HTTP_DIGEST_RESP_RESPONSE, HttpDsmClearDigestResponseTypeResponse},
    {HTTP_DIGEST_RESP_ALGORITHM, HttpDsmClearDigestResponseTypeAlgorithm},
    {HTTP_DIGEST_RESP_CNONCE, HttpDsmClearDigestResponseTypeCnonce},
    {HTTP_DIGEST_RESP_OPAQUE, HttpDsmClearDigestResponseTypeOpaque},
    {HTTP_DIGEST_RESP_MESSAGE_QOP, HttpDsmClearDigestResponseTypeMessageQop},
    {HTTP_DIGEST_RESP_NONCE_COUNT, HttpDsmClearDigestResponseTypeNonceCount},
    {HTTP_DIGEST_RESP_AUTH_PARAM, HttpDsmClearDigestResponseTypeAuthParam},
};
// Twelve rows make HTTP_DIGEST_RESP_BUTT 12. Adding a kind means adding its row at the same
// position, here and in the credentials copy table.
static_assert(std::size(g_apfHttpDsmClearDigestResponse) == HTTP_DIGEST_RESP_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmClearDigestResponse),
              "one credentials clear row per parameter kind, in kind order");
