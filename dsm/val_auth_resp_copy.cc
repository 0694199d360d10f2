// Digest credentials parameter copies: one parameter through the row of its kind.
#include <iterator>

#include "dsm_internal.h"
#include "values_auth.h"
#include "diag.h"

// Copies one digest credentials parameter into a caller's record, through a table with one row per
// kind. The entry point checks the input, calls the shared helper and reports what the helper
// could not do. Text rows only say which string goes into which field, and the helper clones it
// after the row returns. Algorithm and message qop add a kind to that text, while the name-value
// row does its whole copy and logs its own failure.
HTTP_SOURCE_FILE(127, HTTP_LOGMOD_DSM)

using zor::dsm::NameKindText;
using zor::dsm::NameString;

namespace {
// The same name exists in the challenge copy with other wording; the unnamed namespace keeps the
// two apart.
constexpr const char *kInvalidType =
    "[HTTP] Invalid digest-response type. FUNC: %s ExtInfo: pstMemCp = %p type=%d";
}  // namespace

extern "C" {

uint32_t HttpDsmCopyDigestResponse(const HttpDigestResponse *pstInResp, HttpMemCp *pstMemCp,
                                   HttpDigestResponse *pstOutResp) {
    HTTP_TRACE();
    // The helper and the messages below read the input, so null has to end here. Unlike the
    // challenge copy, this one logs the refusal.
    if (pstInResp == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param return fail FUNC: %s ExtInfo: pstInResp = %p", pstInResp);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    zor::dsm::ParamCopy stCopy =
        zor::dsm::CopyDigestParam(pstInResp, pstMemCp, pstOutResp, g_apfHttpDsmCopyDigestResponse);
    // Handled apart from the other stops because the answer is a fresh invalid-parameter code, not
    // the one in the helper's result.
    if (stCopy.enStop == zor::dsm::ParamCopy::kBadKind) {
        HTTP_LOG(2, kInvalidType, pstMemCp, static_cast<int>(pstInResp->enDigestType));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // pstInStr and ppstOutStr are what the row named before the clone failed, so the log shows the
    // exact string and field involved.
    if (stCopy.enStop == zor::dsm::ParamCopy::kClone)
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInStr = %p, "
                 "pstMemCp = %p, ppstOutStr = %p",
                 stCopy.pstInStr, pstMemCp, static_cast<void *>(stCopy.ppstOutStr));
    // On success this is the helper's zero result; after a failed clone or a failed row it is that
    // step's code.
    return stCopy.ulRet;
}

// Fills row 0, so a parameter without a kind gets the same code as one with an unknown kind. This
// function traces and logs under its own name, while the challenge counterpart borrows the name of
// its entry point.
uint32_t HttpDsmCopyDigestResponseTypeDefault(const HttpDigestResponse *pstInResp,
                                              HttpMemCp *pstMemCp, HttpDigestResponse *,
                                              const HttpSmString **, HttpSmString ***) {
    HTTP_TRACE();
    HTTP_LOG(2, kInvalidType, pstMemCp, static_cast<int>(pstInResp->enDigestType));
    return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
}

// The field's address goes along with the source string, so the clone can be stored directly in
// the output record. No memory is taken here, hence the unnamed pool.
uint32_t HttpDsmCopyDigestResponseTypeUsername(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                               HttpDigestResponse *pstOutResp,
                                               const HttpSmString **ppstInStr,
                                               HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstUserName, &pstOutResp->u.pstUserName, ppstInStr, pppstOutStr);
}

uint32_t HttpDsmCopyDigestResponseTypeRealm(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                            HttpDigestResponse *pstOutResp,
                                            const HttpSmString **ppstInStr,
                                            HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstRealm, &pstOutResp->u.pstRealm, ppstInStr, pppstOutStr);
}

uint32_t HttpDsmCopyDigestResponseTypeNonce(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                            HttpDigestResponse *pstOutResp,
                                            const HttpSmString **ppstInStr,
                                            HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstNonce, &pstOutResp->u.pstNonce, ppstInStr, pppstOutStr);
}

// Only the URI field of u is read and named. The row relies on being reached for this kind alone.
uint32_t HttpDsmCopyDigestResponseTypeDigestUri(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                                HttpDigestResponse *pstOutResp,
                                                const HttpSmString **ppstInStr,
                                                HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstDigestURI, &pstOutResp->u.pstDigestURI, ppstInStr,
                      pppstOutStr);
}

uint32_t HttpDsmCopyDigestResponseTypeResponse(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                               HttpDigestResponse *pstOutResp,
                                               const HttpSmString **ppstInStr,
                                               HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstResponse, &pstOutResp->u.pstResponse, ppstInStr, pppstOutStr);
}

// Two things have to arrive in the output: the algorithm kind and, where present, the extension
// text. The references keep source and destination of the same nested record side by side for the
// call.
uint32_t HttpDsmCopyDigestResponseTypeAlgorithm(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                                HttpDigestResponse *pstOutResp,
                                                const HttpSmString **ppstInStr,
                                                HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    const HttpDigestAlgorithm &stIn = pstInResp->u.stAlgorithm;
    HttpDigestAlgorithm &stOut = pstOutResp->u.stAlgorithm;
    // The input kind goes by value and the output kind by address, so the helper can set the kind
    // itself while the text waits for the clone.
    return NameKindText(stIn.enAlgorithmType, stIn.pstrExtAlgorithm, &stOut.enAlgorithmType,
                        &stOut.pstrExtAlgorithm, ppstInStr, pppstOutStr);
}

// Uses the credentials' own cnonce field; a challenge has no row for it.
uint32_t HttpDsmCopyDigestResponseTypeCnonce(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                             HttpDigestResponse *pstOutResp,
                                             const HttpSmString **ppstInStr,
                                             HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstCNonce, &pstOutResp->u.pstCNonce, ppstInStr, pppstOutStr);
}

uint32_t HttpDsmCopyDigestResponseTypeOpaque(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                             HttpDigestResponse *pstOutResp,
                                             const HttpSmString **ppstInStr,
                                             HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstOpaque, &pstOutResp->u.pstOpaque, ppstInStr, pppstOutStr);
}

// Same scheme as the algorithm row, since a message names one qop value. The list copy used for a
// challenge's qop options is not needed here.
uint32_t HttpDsmCopyDigestResponseTypeMessageQop(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                                 HttpDigestResponse *pstOutResp,
                                                 const HttpSmString **ppstInStr,
                                                 HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    const HttpQopValue &stIn = pstInResp->u.stMessageQop;
    HttpQopValue &stOut = pstOutResp->u.stMessageQop;
    return NameKindText(stIn.enQopValueType, stIn.pstrQopValueType, &stOut.enQopValueType,
                        &stOut.pstrQopValueType, ppstInStr, pppstOutStr);
}

// Copied as text, so leading zeros survive: a count written as 00000001 stays eight characters
// long.
uint32_t HttpDsmCopyDigestResponseTypeNonceCount(const HttpDigestResponse *pstInResp, HttpMemCp *,
                                                 HttpDigestResponse *pstOutResp,
                                                 const HttpSmString **ppstInStr,
                                                 HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInResp->u.pstNonceCount, &pstOutResp->u.pstNonceCount, ppstInStr,
                      pppstOutStr);
}

// Takes the pool because the name-value is copied here and not by the helper. Both string
// arguments are unnamed, and nothing is handed back to clone.
uint32_t HttpDsmCopyDigestResponseTypeAuthParam(const HttpDigestResponse *pstInResp,
                                                HttpMemCp *pstMemCp, HttpDigestResponse *pstOutResp,
                                                const HttpSmString **, HttpSmString ***) {
    HTTP_TRACE();
    uint32_t ulRet =
        HttpDsmCopyNameValue(&pstInResp->u.stAuthParam, pstMemCp, &pstOutResp->u.stAuthParam);
    // The entry point logs only bad kinds and failed clones, so this failure has to be logged
    // here.
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo: pstMemCp = %p",
                 pstMemCp);
    // Returned unwrapped, as the value already comes from a complete copy function.
    return ulRet;
}

}  // extern "C"

// Position equals kind, from 0 for none to 11 for auth-param. Each function reads one member of u,
// so a misplaced row would read the wrong one.
constexpr zor::dsm::KindRow<HttpDsmCopyDigestResponseFunc> g_apfHttpDsmCopyDigestResponse[] = {
    {HTTP_DIGEST_RESP_NONE, HttpDsmCopyDigestResponseTypeDefault},
    {HTTP_DIGEST_RESP_USERNAME, HttpDsmCopyDigestResponseTypeUsername},
    {HTTP_DIGEST_RESP_REALM, HttpDsmCopyDigestResponseTypeRealm},
    {HTTP_DIGEST_RESP_NONCE, HttpDsmCopyDigestResponseTypeNonce},
    {HTTP_DIGEST_RESP_DIGEST_URI, HttpDsmCopyDigestResponseTypeDigestUri},
    {HTTP_DIGEST_RESP_RESPONSE, HttpDsmCopyDigestResponseTypeResponse},
    {HTTP_DIGEST_RESP_ALGORITHM, HttpDsmCopyDigestResponseTypeAlgorithm},
    {HTTP_DIGEST_RESP_CNONCE, HttpDsmCopyDigestResponseTypeCnonce},
    {HTTP_DIGEST_RESP_OPAQUE, HttpDsmCopyDigestResponseTypeOpaque},
    {HTTP_DIGEST_RESP_MESSAGE_QOP, HttpDsmCopyDigestResponseTypeMessageQop},
    {HTTP_DIGEST_RESP_NONCE_COUNT, HttpDsmCopyDigestResponseTypeNonceCount},
    {HTTP_DIGEST_RESP_AUTH_PARAM, HttpDsmCopyDigestResponseTypeAuthParam},
};
// Checks both length and order while building. The length alone would miss two swapped rows, for
// example realm and nonce, which have the same function type and would compile.
static_assert(std::size(g_apfHttpDsmCopyDigestResponse) == HTTP_DIGEST_RESP_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmCopyDigestResponse),
              "one credentials copy row per parameter kind, in kind order");
