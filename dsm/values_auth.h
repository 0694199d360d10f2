// Copies and clears of the Authorization, Proxy-Authorization, WWW-Authenticate and
// Proxy-Authenticate values. The registry's operations take void pointers; the challenge and
// parameter steps are typed. Digest parameters are copied and cleared through tables indexed by
// the parameter kind; a string row names the string that its caller clones or releases.
//
// Nothing here logs what a string holds: credentials, nonces and the other Digest parameter
// values never reach a log, only pointers and kinds do.
#ifndef ZOR_DSM_VALUES_AUTH_H
#define ZOR_DSM_VALUES_AUTH_H

#include <cstdint>

#include "dsm_copy.h"
#include "dsm_records.h"
#include "ssp.h"
#include "zorhttp/dsm_auth.h"

// Copy row: copies the union for its kind, or names a source string and the destination field
// that the caller then clones it into.
typedef uint32_t (*HttpDsmCopyDigestResponseFunc)(const HttpDigestResponse *pstInResp,
                                                  HttpMemCp *pstMemCp,
                                                  HttpDigestResponse *pstOutResp,
                                                  const HttpSmString **ppstInStr,
                                                  HttpSmString ***pppstOutStr);
// Has the same contract as the response row. A row that returns 0 and leaves both string pointers
// untouched has done the whole copy itself, because CopyDigestParam starts them as null and then
// finds nothing to clone.
typedef uint32_t (*HttpDsmCopyDigestChallengeFunc)(const HttpDigestChallenge *pstInChal,
                                                   HttpMemCp *pstMemCp,
                                                   HttpDigestChallenge *pstOutChal,
                                                   const HttpSmString **ppstInStr,
                                                   HttpSmString ***pppstOutStr);
// Clear row: releases what the union owns, or names the string field that the caller releases.
typedef void (*HttpDsmClearDigestResponseFunc)(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                               HttpSmString ***pppstStr);
// Returns nothing, so a row cannot stop the clear of its list. ClearDigestParams hands in a null
// *pppstStr; a row sets it only when there is a string field to release.
typedef void (*HttpDsmClearWWWDigestChallengeFunc)(HttpMemCp *pstMemCp,
                                                   HttpDigestChallenge *pstChal,
                                                   HttpSmString ***pppstStr);

// The bound is part of the type: CopyDigestParam takes the table by reference and deduces its row
// count from it, so the table must be passed as an array and not as a pointer.
extern const zor::dsm::KindRow<HttpDsmCopyDigestResponseFunc>
    g_apfHttpDsmCopyDigestResponse[HTTP_DIGEST_RESP_BUTT];
// Uses the same index as the copy table above. A kind with a copy row but no clear row could be
// copied, but its clear would then stop with kBadKind and leave the list linked, so rows should be
// added to both tables together.
extern const zor::dsm::KindRow<HttpDsmClearDigestResponseFunc>
    g_apfHttpDsmClearDigestResponse[HTTP_DIGEST_RESP_BUTT];
// Challenge parameters have their own kinds and bound, separate from those of the response, so a
// kind value from one side must not be used to index the other side's tables.
extern const zor::dsm::KindRow<HttpDsmCopyDigestChallengeFunc>
    g_apfHttpDsmCopyDigestChallengeFunc[HTTP_DIGEST_CHAL_BUTT];
// Pairs with the challenge copy table in the same way as the two response tables pair: one kind,
// one row in each.
extern const zor::dsm::KindRow<HttpDsmClearWWWDigestChallengeFunc>
    g_apfHttpDsmClearWWWDigestChallenge[HTTP_DIGEST_CHAL_BUTT];

extern "C" {

// Registry operations; the proxy forms share the records and the steps.
[[nodiscard]] uint32_t HttpDsmCopyAuthorization(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
// Takes the pool first and the value second, while the copies take input, pool, output. It returns
// nothing, so the caller gets no sign of a clear that stopped early.
void HttpDsmClearAuthorization(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyProxyAuthorization(const void *pvIn, HttpMemCp *pstMemCp,
                                                     void *pvOut);
void HttpDsmClearProxyAuthorization(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyWWWAuthenticate(const void *pvIn, HttpMemCp *pstMemCp,
                                                  void *pvOut);
void HttpDsmClearWWWAuthenticate(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyProxyAuthenticate(const void *pvIn, HttpMemCp *pstMemCp,
                                                    void *pvOut);
void HttpDsmClearProxyAuthenticate(HttpMemCp *pstMemCp, void *pvValue);

// Challenge and parameter steps.
[[nodiscard]] uint32_t HttpDsmCopyChallenge(const HttpChallenge *pstInChallenge,
                                            HttpMemCp *pstMemCp, HttpChallenge *pstOutChallenge);
// Works on a whole HttpChallenge, whereas the next function takes an HttpDigestChallenge, which
// carries the kind and value of a single Digest parameter.
[[nodiscard]] uint32_t HttpDsmValidateCopyDigestChallenge(const HttpChallenge *pstInChallenge,
                                                          HttpMemCp *pstMemCp,
                                                          HttpChallenge *pstOutChallenge);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallenge(const HttpDigestChallenge *pstInChal,
                                                  HttpMemCp *pstMemCp,
                                                  HttpDigestChallenge *pstOutChal);
[[nodiscard]] uint32_t HttpDsmCopyQopOptions(const HttpQopOptions *pstInOption, HttpMemCp *pstMemCp,
                                             HttpQopOptions *pstOutOption);
// The unit is one response parameter, the counterpart of HttpDsmCopyDigestChallenge on the request
// side.
[[nodiscard]] uint32_t HttpDsmCopyDigestResponse(const HttpDigestResponse *pstInResp,
                                                 HttpMemCp *pstMemCp,
                                                 HttpDigestResponse *pstOutResp);

// Clear steps: 0 when cleared, 1 when an absent part or an invalid kind stopped the clear (it
// is logged; what was cleared before stays cleared, and the record keeps its items).
uint32_t HttpDsmClearWWWChallangeAuth(HttpMemCp *pstMemCp, HttpAuthenticate *pstWWW);
// Takes one challenge, while the function above takes the whole authenticate value. As with the
// other clear steps, the result is a plain 0 or 1 and not an error code, and the compiler does not
// warn when it is ignored.
uint32_t HttpDsmClearWWWDigestChallangeAuth(HttpMemCp *pstMemCp, HttpChallenge *pstChal);
uint32_t HttpDsmClearAuthDigest(HttpMemCp *pstMemCp, HttpAuthorization *pstAuth);

// Rows of g_apfHttpDsmCopyDigestResponse.
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeDefault(const HttpDigestResponse *pstInResp,
                                                            HttpMemCp *pstMemCp,
                                                            HttpDigestResponse *pstOutResp,
                                                            const HttpSmString **ppstInStr,
                                                            HttpSmString ***pppstOutStr);
// The rows keep the full parameter list even where a kind has no use for part of it, because the
// table stores plain function pointers of one type. A changed signature has to be changed in the
// typedef and in every row.
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeUsername(const HttpDigestResponse *pstInResp,
                                                             HttpMemCp *pstMemCp,
                                                             HttpDigestResponse *pstOutResp,
                                                             const HttpSmString **ppstInStr,
                                                             HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeRealm(const HttpDigestResponse *pstInResp,
                                                          HttpMemCp *pstMemCp,
                                                          HttpDigestResponse *pstOutResp,
                                                          const HttpSmString **ppstInStr,
                                                          HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeNonce(const HttpDigestResponse *pstInResp,
                                                          HttpMemCp *pstMemCp,
                                                          HttpDigestResponse *pstOutResp,
                                                          const HttpSmString **ppstInStr,
                                                          HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeDigestUri(const HttpDigestResponse *pstInResp,
                                                              HttpMemCp *pstMemCp,
                                                              HttpDigestResponse *pstOutResp,
                                                              const HttpSmString **ppstInStr,
                                                              HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeResponse(const HttpDigestResponse *pstInResp,
                                                             HttpMemCp *pstMemCp,
                                                             HttpDigestResponse *pstOutResp,
                                                             const HttpSmString **ppstInStr,
                                                             HttpSmString ***pppstOutStr);
// An algorithm carries a kind word and possibly an extension text, so this row may leave the
// string pointers null; CopyDigestParam then skips the clone.
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeAlgorithm(const HttpDigestResponse *pstInResp,
                                                              HttpMemCp *pstMemCp,
                                                              HttpDigestResponse *pstOutResp,
                                                              const HttpSmString **ppstInStr,
                                                              HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeCnonce(const HttpDigestResponse *pstInResp,
                                                           HttpMemCp *pstMemCp,
                                                           HttpDigestResponse *pstOutResp,
                                                           const HttpSmString **ppstInStr,
                                                           HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeOpaque(const HttpDigestResponse *pstInResp,
                                                           HttpMemCp *pstMemCp,
                                                           HttpDigestResponse *pstOutResp,
                                                           const HttpSmString **ppstInStr,
                                                           HttpSmString ***pppstOutStr);
// Like the algorithm row, this has a kind word to copy even when there is no text to name.
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeMessageQop(const HttpDigestResponse *pstInResp,
                                                               HttpMemCp *pstMemCp,
                                                               HttpDigestResponse *pstOutResp,
                                                               const HttpSmString **ppstInStr,
                                                               HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeNonceCount(const HttpDigestResponse *pstInResp,
                                                               HttpMemCp *pstMemCp,
                                                               HttpDigestResponse *pstOutResp,
                                                               const HttpSmString **ppstInStr,
                                                               HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestResponseTypeAuthParam(const HttpDigestResponse *pstInResp,
                                                              HttpMemCp *pstMemCp,
                                                              HttpDigestResponse *pstOutResp,
                                                              const HttpSmString **ppstInStr,
                                                              HttpSmString ***pppstOutStr);

// Rows of g_apfHttpDsmClearDigestResponse.
void HttpDsmClearDigestResponseTypeUsername(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                            HttpSmString ***pppstStr);
// A clear row that names a string must not free it as well: ClearDigestParams releases whatever
// field is named, so doing both would release it twice.
void HttpDsmClearDigestResponseTypeRealm(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                         HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeNonce(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                         HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeDigestUri(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                             HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeResponse(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                            HttpSmString ***pppstStr);
// May name nothing, since the extension text is optional; the caller then has no string to
// release.
void HttpDsmClearDigestResponseTypeAlgorithm(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                             HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeCnonce(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                          HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeOpaque(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                          HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeMessageQop(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                              HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeNonceCount(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                              HttpSmString ***pppstStr);
void HttpDsmClearDigestResponseTypeAuthParam(HttpMemCp *pstMemCp, HttpDigestResponse *pstResp,
                                             HttpSmString ***pppstStr);

// Rows of g_apfHttpDsmCopyDigestChallengeFunc.
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeDefault(const HttpDigestChallenge *pstInChal,
                                                             HttpMemCp *pstMemCp,
                                                             HttpDigestChallenge *pstOutChal,
                                                             const HttpSmString **ppstInStr,
                                                             HttpSmString ***pppstOutStr);
// A challenge row that names a string leaves the cloning to CopyDigestParam, so that a failed
// clone is reported in one place together with the string concerned.
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeRealm(const HttpDigestChallenge *pstInChal,
                                                           HttpMemCp *pstMemCp,
                                                           HttpDigestChallenge *pstOutChal,
                                                           const HttpSmString **ppstInStr,
                                                           HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeDomain(const HttpDigestChallenge *pstInChal,
                                                            HttpMemCp *pstMemCp,
                                                            HttpDigestChallenge *pstOutChal,
                                                            const HttpSmString **ppstInStr,
                                                            HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeNonce(const HttpDigestChallenge *pstInChal,
                                                           HttpMemCp *pstMemCp,
                                                           HttpDigestChallenge *pstOutChal,
                                                           const HttpSmString **ppstInStr,
                                                           HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeOpaque(const HttpDigestChallenge *pstInChal,
                                                            HttpMemCp *pstMemCp,
                                                            HttpDigestChallenge *pstOutChal,
                                                            const HttpSmString **ppstInStr,
                                                            HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeStale(const HttpDigestChallenge *pstInChal,
                                                           HttpMemCp *pstMemCp,
                                                           HttpDigestChallenge *pstOutChal,
                                                           const HttpSmString **ppstInStr,
                                                           HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeAlgorithm(const HttpDigestChallenge *pstInChal,
                                                               HttpMemCp *pstMemCp,
                                                               HttpDigestChallenge *pstOutChal,
                                                               const HttpSmString **ppstInStr,
                                                               HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeQopOptions(
    const HttpDigestChallenge *pstInChal, HttpMemCp *pstMemCp, HttpDigestChallenge *pstOutChal,
    const HttpSmString **ppstInStr, HttpSmString ***pppstOutStr);
[[nodiscard]] uint32_t HttpDsmCopyDigestChallengeTypeAuthParam(const HttpDigestChallenge *pstInChal,
                                                               HttpMemCp *pstMemCp,
                                                               HttpDigestChallenge *pstOutChal,
                                                               const HttpSmString **ppstInStr,
                                                               HttpSmString ***pppstOutStr);

// Rows of g_apfHttpDsmClearWWWDigestChallenge.
void HttpDsmClearWWWDigestChallengeTypeRealm(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                             HttpSmString ***pppstStr);
// Follows the same rule as the response clear rows: either release the value here or name its
// field, never both.
void HttpDsmClearWWWDigestChallengeTypeDomain(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                              HttpSmString ***pppstStr);
void HttpDsmClearWWWDigestChallengeTypeNonce(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                             HttpSmString ***pppstStr);
void HttpDsmClearWWWDigestChallengeTypeOpaque(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                              HttpSmString ***pppstStr);
void HttpDsmClearWWWDigestChallengeTypeStale(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                             HttpSmString ***pppstStr);
void HttpDsmClearWWWDigestChallengeTypeAlgorithm(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                                 HttpSmString ***pppstStr);
void HttpDsmClearWWWDigestChallengeTypeQopOptions(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                                  HttpSmString ***pppstStr);
void HttpDsmClearWWWDigestChallengeTypeAuthParam(HttpMemCp *pstMemCp, HttpDigestChallenge *pstChal,
                                                 HttpSmString ***pppstStr);

}  // extern "C"

namespace zor::dsm {

// A string row: names the source string (NULL copies to NULL) and the destination field.
inline uint32_t NameString(const HttpSmString *pstIn, HttpSmString **ppstOut,
                           const HttpSmString **ppstInStr, HttpSmString ***pppstOutStr) {
    *ppstInStr = pstIn;
    *pppstOutStr = ppstOut;
    // Always 0, since only addresses are noted and nothing is allocated. With a null pstIn neither
    // this function nor CopyDigestParam writes *ppstOut, so the destination field is NULL
    // afterwards only if the record started out zeroed.
    return 0;
}

// An algorithm or qop row: the kind word, and the extension text named when the source has one
// (else the destination's text is absent).
inline uint32_t NameKindText(uint32_t ulInKind, const HttpSmString *pstInText, uint32_t *pulOutKind,
                             HttpSmString **ppstOutText, const HttpSmString **ppstInStr,
                             HttpSmString ***pppstOutStr) {
    *pulOutKind = ulInKind;
    *ppstOutText = nullptr;
    // By now the kind is copied and the destination text is null. For a source with kind word 1
    // and no text, the output gets 1 and a null text, both string pointers keep the null that
    // CopyDigestParam gave them, and no clone runs.
    if (pstInText != nullptr) return NameString(pstInText, ppstOutText, ppstInStr, pppstOutStr);
    // Success without a named string: the kind word was the whole value.
    return 0;
}

// The clear of an algorithm or qop value: the kind is marked cleared and the extension text,
// when there is one, is named for release.
inline void ClearKindText(uint32_t *pulKind, HttpSmString **ppstText, HttpSmString ***pppstStr) {
    *pulKind = HTTP_DIGEST_KIND_CLEARED;
    // The field's address is passed on, not the string itself, so that the release works on the
    // record's own pointer. Without a text *pppstStr stays null and ClearDigestParams frees
    // nothing.
    if (*ppstText != nullptr) *pppstStr = ppstText;
}

// How the copy of one Digest parameter went; its caller logs a failure.
struct ParamCopy {
    // kNone does not mean success by itself: a row that fails also leaves kNone, with its code in
    // ulRet. kClone marks a failure of the string clone that follows the row.
    enum Stop { kNone, kBadKind, kClone };
    // Must be read together with ulRet. The copy succeeded only when this is kNone and ulRet is 0,
    // because a bad kind comes back with ulRet 0.
    Stop enStop;
    uint32_t ulRet;                // 0, or the row's or the string clone's code
    // Points into the source record and is not owned here. It is also set after a successful
    // clone, so a non-null value alone is no sign of failure.
    const HttpSmString *pstInStr;  // with kClone: the string that failed
    // Address of a field inside the destination record, valid only as long as that record is.
    HttpSmString **ppstOutStr;
};

// Copies one Digest parameter: the kind is checked against the table before anything is
// written (a kind without a row leaves the destination untouched), then the kind's row runs and
// the string it names, if any, is cloned into the field it names.
template <typename Param, typename CopyRow, size_t N>
[[nodiscard]] ParamCopy CopyDigestParam(const Param *pstIn, HttpMemCp *pstMemCp, Param *pstOut,
                                        const KindRow<CopyRow> (&astRows)[N]) {
    // Both the lookup and its bound come from the table itself; a null result means that the kind
    // has no row.
    CopyRow pfnCopy = KindFn(astRows, pstIn->enDigestType);
    // ulRet is 0 here because no row ran to give a code. The caller has to recognise this case by
    // kBadKind and choose the error itself.
    if (pfnCopy == nullptr) return ParamCopy{ParamCopy::kBadKind, 0, nullptr, nullptr};
    // Written before the row runs, so that a parameter whose copy fails further on already carries
    // the kind by which its clear row is found.
    pstOut->enDigestType = pstIn->enDigestType;
    // Both string pointers must start as null: a row that copies its value directly never touches
    // them, and the test below relies on that.
    ParamCopy stCopy{ParamCopy::kNone, 0, nullptr, nullptr};
    stCopy.ulRet = pfnCopy(pstIn, pstMemCp, pstOut, &stCopy.pstInStr, &stCopy.ppstOutStr);
    // Three cases end here: the row failed, the source string is absent, or the row named no
    // field. All of them leave enStop at kNone, so only ulRet separates the failure from the two
    // good outcomes.
    if (stCopy.ulRet != 0 || stCopy.pstInStr == nullptr || stCopy.ppstOutStr == nullptr)
        return stCopy;
    // The one place where a named string is allocated. The new string goes straight into the
    // destination field, so it belongs to the destination record.
    stCopy.ulRet = HttpSmCloneString(pstMemCp, stCopy.pstInStr, stCopy.ppstOutStr);
    // Separates a failed clone from a failed row, as both put their code in ulRet. Only with
    // kClone does pstInStr name the string at fault.
    if (stCopy.ulRet != 0) stCopy.enStop = ParamCopy::kClone;
    return stCopy;
}

// Where the clear of a Digest parameter list stopped; its caller logs the stop.
enum class ParamClearStop { kNone, kNoParam, kBadKind };

// Clears a Digest parameter list in order: each parameter through the row of its kind, then the
// string the row names. A count with no array, an absent parameter or a kind without a row ends
// the clear there (*pulBadKind says the kind); parameters cleared before stay cleared, and the
// records stay linked. Once every parameter is cleared, the records and the array are released.
template <typename Param, typename ClearRow, size_t N>
[[nodiscard]] ParamClearStop ClearDigestParams(HttpMemCp *pstMemCp, uint32_t *pulCount,
                                               Param ***pppArr,
                                               const KindRow<ClearRow> (&astRows)[N],
                                               uint32_t *pulBadKind) {
    // Catches a count that promises parameters when there is no array to read them from. A count
    // of 0 with a null array is not an error and goes on to the list clear.
    if (*pulCount != 0 && *pppArr == nullptr) return ParamClearStop::kNoParam;
    // Set by the callback below, which can itself return only true or false; this variable carries
    // the reason out.
    ParamClearStop enStop = ParamClearStop::kNone;
    // The callback returns true to go on and false to stop. With three parameters of which the
    // second has an unknown kind, the first is cleared, the second sets kBadKind and returns
    // false, the third is not visited, and the records and the array are kept.
    bool bCleared = ClearListOrStop(
        pstMemCp, pulCount, pppArr,
        [&astRows, &enStop, pulBadKind](HttpMemCp *pstMem, Param *pstParam, uint32_t) {
            // Tested before the kind is read, since an empty slot has no record to read it from.
            if (pstParam == nullptr) {
                enStop = ParamClearStop::kNoParam;
                return false;
            }
            // Looked up in the clear table by the same field that CopyDigestParam wrote, so a
            // copied parameter finds the row that matches its value.
            ClearRow pfnClear = KindFn(astRows, pstParam->enDigestType);
            // The kind is stored for the caller's log only on this path. *pulBadKind is otherwise
            // left as it was, so it has a meaning only together with kBadKind.
            if (pfnClear == nullptr) {
                *pulBadKind = pstParam->enDigestType;
                enStop = ParamClearStop::kBadKind;
                return false;
            }
            // Starts as null for each parameter. If it were kept across parameters, a row that
            // names nothing would cause the previous parameter's string to be released again.
            HttpSmString **ppstStr = nullptr;
            pfnClear(pstMem, pstParam, &ppstStr);
            // Runs after the row, which has only noted where the string is. Rows that released
            // their value themselves, or had none, leave the pointer null and skip this.
            if (ppstStr != nullptr) HttpApiSmFreeString(pstMem, ppstStr);
            return true;
        });
    // enStop counts only when the list clear reports a stop; both false returns above set it
    // first, so a stop comes back with its reason.
    return bCleared ? ParamClearStop::kNone : enStop;
}

}  // namespace zor::dsm

#endif
