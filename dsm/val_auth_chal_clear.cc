// Digest challenge parameter clears: each parameter through the row of its kind.
#include <iterator>

#include "dsm_internal.h"
#include "values_auth.h"
#include "diag.h"

// Empties the parameter list of a digest challenge, with the work for each parameter chosen by its
// kind. The entry point gives the count, the array and the row table to a shared walk, then turns
// the walk's stop reason into 0 or 1. Rows for plain text free nothing: they hand back the address
// of the string slot. The qop list and the name-value own nested data, so their rows release it
// through the pool and leave the slot argument alone.
HTTP_SOURCE_FILE(125, HTTP_LOGMOD_DSM)

using zor::dsm::ClearKindText;
using zor::dsm::ParamClearStop;

extern "C" {

uint32_t HttpDsmClearWWWDigestChallangeAuth(HttpMemCp *pstMemCp, HttpChallenge *pstChal) {
    HTTP_TRACE();
    // Carries the offending kind out of the walk for the log line only; the caller gets 1 for
    // either failure, not an HTTP_ERR code as from the copies.
    uint32_t ulBadKind = 0;
    switch (zor::dsm::ClearDigestParams(pstMemCp, &pstChal->ulNoOfDigestChallenge,
                                        &pstChal->ppstDigestChallenge,
                                        g_apfHttpDsmClearWWWDigestChallenge, &ulBadKind)) {
        case ParamClearStop::kNone:
            return 0;
        case ParamClearStop::kNoParam:
            // A constant null fills %p. HTTP_LOG supplies the function name for %s, so the
            // arguments start at the second placeholder.
            HTTP_LOG(2, "[HTTP] Invalid param. FUNC: %s ExtInfo: pstDigChal = %p",
                     static_cast<void *>(nullptr));
            return 1;
        case ParamClearStop::kBadKind:
            HTTP_LOG(2,
                     "[HTTP] Invalid digest-challenge type. FUNC: %s ExtInfo: pstMemCp = %p "
                     "type=%d",
                     pstMemCp, static_cast<int>(ulBadKind));
            return 1;
    }
    // Reached only if the walk returns a stop outside the cases above, which then counts as a
    // failure.
    return 1;
}

// Stores the address of the pointer, not the pointer, so whoever receives it can both free the
// string and reset the field.
void HttpDsmClearWWWDigestChallengeTypeRealm(HttpMemCp *, HttpDigestChallenge *pstChal,
                                             HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstChal->u.pstRealm;
}

void HttpDsmClearWWWDigestChallengeTypeDomain(HttpMemCp *, HttpDigestChallenge *pstChal,
                                              HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstChal->u.pstrDomainURI;
}

void HttpDsmClearWWWDigestChallengeTypeNonce(HttpMemCp *, HttpDigestChallenge *pstChal,
                                             HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstChal->u.pstNonce;
}

void HttpDsmClearWWWDigestChallengeTypeOpaque(HttpMemCp *, HttpDigestChallenge *pstChal,
                                              HttpSmString ***pppstStr) {
    HTTP_TRACE();
    *pppstStr = &pstChal->u.pstOpaque;
}

// The flag owns no string, so it is zeroed in place and the slot argument stays unwritten.
void HttpDsmClearWWWDigestChallengeTypeStale(HttpMemCp *, HttpDigestChallenge *pstChal,
                                             HttpSmString ***) {
    HTTP_TRACE();
    pstChal->u.ulStale = 0;
}

void HttpDsmClearWWWDigestChallengeTypeAlgorithm(HttpMemCp *, HttpDigestChallenge *pstChal,
                                                 HttpSmString ***pppstStr) {
    HTTP_TRACE();
    HttpDigestAlgorithm &stAlgorithm = pstChal->u.stAlgorithm;
    // Kind and extension text go together, so the kind cannot outlive the text it describes.
    ClearKindText(&stAlgorithm.enAlgorithmType, &stAlgorithm.pstrExtAlgorithm, pppstStr);
}

void HttpDsmClearWWWDigestChallengeTypeQopOptions(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                                  HttpSmString ***) {
    HTTP_TRACE();
    HttpQopOptions &stOptions = pstChal->u.stQopOptions;
    zor::dsm::ClearList(pstMemCp, &stOptions.ulNoOfQopValues, &stOptions.ppstQopValue,
                        [](HttpMemCp *pstMem, HttpQopValue *pstValue) {
                            // Marks the kind as cleared before the text goes; the free gets the
                            // pointer's address.
                            pstValue->enQopValueType = HTTP_DIGEST_KIND_CLEARED;
                            HttpApiSmFreeString(pstMem, &pstValue->pstrQopValueType);
                        });
}

void HttpDsmClearWWWDigestChallengeTypeAuthParam(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                                 HttpSmString ***) {
    HTTP_TRACE();
    HttpDsmClearNameValue(pstMemCp, &pstChal->u.stAuthParam);
}

}  // extern "C"

// A row's position is its kind: realm is row 1, auth-param row 8.
constexpr zor::dsm::KindRow<HttpDsmClearWWWDigestChallengeFunc>
    g_apfHttpDsmClearWWWDigestChallenge[] = {
        {HTTP_DIGEST_CHAL_NONE, nullptr},  // kind 0 is refused before any row
        {HTTP_DIGEST_CHAL_REALM, HttpDsmClearWWWDigestChallengeTypeRealm},
        {HTTP_DIGEST_CHAL_DOMAIN, HttpDsmClearWWWDigestChallengeTypeDomain},
        {HTTP_DIGEST_CHAL_NONCE, HttpDsmClearWWWDigestChallengeTypeNonce},
        {HTTP_DIGEST_CHAL_OPAQUE, HttpDsmClearWWWDigestChallengeTypeOpaque},
        {HTTP_DIGEST_CHAL_STALE, HttpDsmClearWWWDigestChallengeTypeStale},
        {HTTP_DIGEST_CHAL_ALGORITHM, HttpDsmClearWWWDigestChallengeTypeAlgorithm},
        {HTTP_DIGEST_CHAL_QOP_OPTIONS, HttpDsmClearWWWDigestChallengeTypeQopOptions},
        {HTTP_DIGEST_CHAL_AUTH_PARAM, HttpDsmClearWWWDigestChallengeTypeAuthParam},
};
// With nine rows HTTP_DIGEST_CHAL_BUTT has to be 9; a new kind without its row, or two swapped
// rows, stops the build.
static_assert(std::size(g_apfHttpDsmClearWWWDigestChallenge) == HTTP_DIGEST_CHAL_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmClearWWWDigestChallenge),
              "one challenge clear row per parameter kind, in kind order");
