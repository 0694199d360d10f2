// Digest challenge parameter copies: one parameter through the row of its kind.
#include <iterator>

#include "dsm_internal.h"
#include "values_auth.h"
#include "diag.h"

// Copies one digest challenge parameter into a caller's record, using a row table indexed by kind.
// The entry point rejects a null input and leaves the choice of row to a shared helper. Text rows
// do not copy: they name the source string and the destination slot, and the helper makes the
// clone afterwards. Rows for the stale flag, the qop options and the name-value finish their copy
// themselves. The helper's result tells the entry point which failures still need a log line here.
HTTP_SOURCE_FILE(126, HTTP_LOGMOD_DSM)

using zor::dsm::NameKindText;
using zor::dsm::NameString;

namespace {
// Shared by the entry point and the row for kind 0, so both report a bad kind in the same words.
// The arguments are the pool and the kind, as the log macro fills in %s.
constexpr const char *kInvalidType =
    "[HTTP] Invalid digest-challenge type. FUNC: %s ExtInfo: pstMemCp = %p type=%d";
}  // namespace

extern "C" {

uint32_t HttpDsmCopyDigestChallenge(const HttpDigestChallenge *pstInChal, HttpMemCp *pstMemCp,
                                    HttpDigestChallenge *pstOutChal) {
    HTTP_TRACE();
    // A null input returns without a log line. The output pointer is not tested here.
    if (pstInChal == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    zor::dsm::ParamCopy stCopy = zor::dsm::CopyDigestParam(pstInChal, pstMemCp, pstOutChal,
                                                           g_apfHttpDsmCopyDigestChallengeFunc);
    // The helper found no usable row for this kind. It logs nothing in this function's name, so
    // the kind is read from the input again for the message.
    if (stCopy.enStop == zor::dsm::ParamCopy::kBadKind) {
        HTTP_LOG(2, kInvalidType, pstMemCp, static_cast<int>(pstInChal->enDigestType));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Only a failed string clone is logged here, with the source and slot that the row had named.
    // A row that fails by itself, such as the qop options, has already written its own line.
    if (stCopy.enStop == zor::dsm::ParamCopy::kClone)
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC:  %s ExtInfo: pstInStr = %p, "
                 "pstMemCp = %p, ppstOutStr = %p",
                 stCopy.pstInStr, pstMemCp, static_cast<void *>(stCopy.ppstOutStr));
    // Covers success, a failed clone and a failed row alike; the code passes through unchanged.
    return stCopy.ulRet;
}

// Row for kind 0, which carries no parameter. The clear table has a null function in this place;
// here a real function turns the kind into an ordinary error code.
uint32_t HttpDsmCopyDigestChallengeTypeDefault(const HttpDigestChallenge *pstInChal,
                                               HttpMemCp *pstMemCp, HttpDigestChallenge *,
                                               const HttpSmString **, HttpSmString ***) {
    // Trace and log use the entry point's name, so a kind 0 parameter reads in the log like any
    // other bad kind.
    HTTP_TRACE_AS("HttpDsmCopyDigestChallenge");
    HTTP_LOG_AS(2, "HttpDsmCopyDigestChallenge", kInvalidType, pstMemCp,
                static_cast<int>(pstInChal->enDigestType));
    return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
}

// The pool parameter is unnamed because no memory is taken here. NameString receives the source
// string, the address of the output field and the two out arguments through which the helper
// learns what to clone.
uint32_t HttpDsmCopyDigestChallengeTypeRealm(const HttpDigestChallenge *pstInChal, HttpMemCp *,
                                             HttpDigestChallenge *pstOutChal,
                                             const HttpSmString **ppstInStr,
                                             HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInChal->u.pstRealm, &pstOutChal->u.pstRealm, ppstInStr, pppstOutStr);
}

uint32_t HttpDsmCopyDigestChallengeTypeDomain(const HttpDigestChallenge *pstInChal, HttpMemCp *,
                                              HttpDigestChallenge *pstOutChal,
                                              const HttpSmString **ppstInStr,
                                              HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInChal->u.pstrDomainURI, &pstOutChal->u.pstrDomainURI, ppstInStr,
                      pppstOutStr);
}

uint32_t HttpDsmCopyDigestChallengeTypeNonce(const HttpDigestChallenge *pstInChal, HttpMemCp *,
                                             HttpDigestChallenge *pstOutChal,
                                             const HttpSmString **ppstInStr,
                                             HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInChal->u.pstNonce, &pstOutChal->u.pstNonce, ppstInStr, pppstOutStr);
}

uint32_t HttpDsmCopyDigestChallengeTypeOpaque(const HttpDigestChallenge *pstInChal, HttpMemCp *,
                                              HttpDigestChallenge *pstOutChal,
                                              const HttpSmString **ppstInStr,
                                              HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    return NameString(pstInChal->u.pstOpaque, &pstOutChal->u.pstOpaque, ppstInStr, pppstOutStr);
}

// A plain number needs no clone, so the two string arguments are left unwritten and the copy is
// complete on return.
uint32_t HttpDsmCopyDigestChallengeTypeStale(const HttpDigestChallenge *pstInChal, HttpMemCp *,
                                             HttpDigestChallenge *pstOutChal, const HttpSmString **,
                                             HttpSmString ***) {
    HTTP_TRACE();
    pstOutChal->u.ulStale = pstInChal->u.ulStale;
    return 0;
}

uint32_t HttpDsmCopyDigestChallengeTypeAlgorithm(const HttpDigestChallenge *pstInChal, HttpMemCp *,
                                                 HttpDigestChallenge *pstOutChal,
                                                 const HttpSmString **ppstInStr,
                                                 HttpSmString ***pppstOutStr) {
    HTTP_TRACE();
    const HttpDigestAlgorithm &stIn = pstInChal->u.stAlgorithm;
    HttpDigestAlgorithm &stOut = pstOutChal->u.stAlgorithm;
    // Unlike the plain text rows, this one also passes the kind and its output field, because an
    // algorithm is a kind plus an optional extension text and both must reach the output.
    return NameKindText(stIn.enAlgorithmType, stIn.pstrExtAlgorithm, &stOut.enAlgorithmType,
                        &stOut.pstrExtAlgorithm, ppstInStr, pppstOutStr);
}

// The options are a nested list that one named string cannot describe, so the row does the whole
// copy with the pool and leaves the string arguments alone.
uint32_t HttpDsmCopyDigestChallengeTypeQopOptions(const HttpDigestChallenge *pstInChal,
                                                  HttpMemCp *pstMemCp,
                                                  HttpDigestChallenge *pstOutChal,
                                                  const HttpSmString **, HttpSmString ***) {
    HTTP_TRACE();
    uint32_t ulRet =
        HttpDsmCopyQopOptions(&pstInChal->u.stQopOptions, pstMemCp, &pstOutChal->u.stQopOptions);
    // The log adds the context of this row; the code of the inner copy is returned as it came.
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpDsmCopyQopOptions return fail FUNC: %s ExtInfo: pstMemCp = %p",
                 pstMemCp);
    return ulRet;
}

uint32_t HttpDsmCopyDigestChallengeTypeAuthParam(const HttpDigestChallenge *pstInChal,
                                                 HttpMemCp *pstMemCp,
                                                 HttpDigestChallenge *pstOutChal,
                                                 const HttpSmString **, HttpSmString ***) {
    HTTP_TRACE();
    // A name-value is copied in full by its own function, which needs the pool; nothing is left
    // for the helper to clone.
    uint32_t ulRet =
        HttpDsmCopyNameValue(&pstInChal->u.stAuthParam, pstMemCp, &pstOutChal->u.stAuthParam);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo: pstMemCp = %p",
                 pstMemCp);
    return ulRet;
}

}  // extern "C"

// Indexed by kind, from 0 for none to 8 for auth-param. The functions above take their places from
// this order, not from their names.
constexpr zor::dsm::KindRow<HttpDsmCopyDigestChallengeFunc> g_apfHttpDsmCopyDigestChallengeFunc[] =
    {
        {HTTP_DIGEST_CHAL_NONE, HttpDsmCopyDigestChallengeTypeDefault},
        {HTTP_DIGEST_CHAL_REALM, HttpDsmCopyDigestChallengeTypeRealm},
        {HTTP_DIGEST_CHAL_DOMAIN, HttpDsmCopyDigestChallengeTypeDomain},
        {HTTP_DIGEST_CHAL_NONCE, HttpDsmCopyDigestChallengeTypeNonce},
        {HTTP_DIGEST_CHAL_OPAQUE, HttpDsmCopyDigestChallengeTypeOpaque},
        {HTTP_DIGEST_CHAL_STALE, HttpDsmCopyDigestChallengeTypeStale},
        {HTTP_DIGEST_CHAL_ALGORITHM, HttpDsmCopyDigestChallengeTypeAlgorithm},
        {HTTP_DIGEST_CHAL_QOP_OPTIONS, HttpDsmCopyDigestChallengeTypeQopOptions},
        {HTTP_DIGEST_CHAL_AUTH_PARAM, HttpDsmCopyDigestChallengeTypeAuthParam},
};
// Ties the table to the enumeration at build time: nine rows, each at the position of its kind.
// Without it, a kind added in the middle would send later parameters to the wrong row and so to
// the wrong member of u.
static_assert(std::size(g_apfHttpDsmCopyDigestChallengeFunc) == HTTP_DIGEST_CHAL_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmCopyDigestChallengeFunc),
              "one challenge copy row per parameter kind, in kind order");
