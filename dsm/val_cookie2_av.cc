// Set-Cookie2 attribute copies: the rows of the attribute copy table, indexed by the kind.
#include <iterator>

#include "dsm_internal.h"
#include "values_cookie.h"
#include "diag.h"

// Each function here is the copy step for one attribute of a Set-Cookie2 cookie, reached through a
// table row picked by the attribute's kind. The four kinds with a text value copy nothing
// themselves: they hand back the addresses of the source and target values, and the caller does
// the copy. Version is assigned in place, while CommentURL and Port allocate through pstMemCp and
// return an error code if that fails. Kinds without a payload share one row that only reports
// success.
HTTP_SOURCE_FILE(129, HTTP_LOGMOD_DSM)

namespace {

// Comment, Domain, Max-Age and Path: the caller copies the embedded value these name.
uint32_t NameEmbeddedValue(const HttpCookieAv *pstIn, HttpCookieAv *pstOut,
                           const HttpValue **ppstInValue, HttpValue **ppstOutValue) {
    *ppstInValue = &pstIn->unCookieAv.stValue;
    *ppstOutValue = &pstOut->unCookieAv.stValue;
    // Only addresses are taken, so nothing can fail at this point. A 0 from these rows means the
    // pointers are set, not that the value has been copied.
    return 0;
}

// Callers pass just the three pointers, in this order; the %s after FUNC: is not among their
// arguments.
constexpr const char *kAvMallocFail =
    "[HTTP] malloc fail FUNC: %s ExtInfo: pstInCookieAv = %p, pstMemCp = %p, pstOutCookieAv = %p";

}  // namespace

extern "C" {

// Writes neither the output attribute nor the two value pointers. A caller that looks at those
// pointers afterwards must have given them a starting value before the call.
uint32_t HttpDsmCopyCookieAvTypeDefault(const HttpCookieAv *, HttpMemCp *, HttpCookieAv *,
                                        const HttpValue **, HttpValue **) {
    HTTP_TRACE();
    return 0;
}

uint32_t HttpDsmCopyCookieAvTypeComment(const HttpCookieAv *pstInCookieAv, HttpMemCp *,
                                        HttpCookieAv *pstOutCookieAv, const HttpValue **ppstInValue,
                                        HttpValue **ppstOutValue) {
    HTTP_TRACE();
    return NameEmbeddedValue(pstInCookieAv, pstOutCookieAv, ppstInValue, ppstOutValue);
}

uint32_t HttpDsmCopyCookieAvTypeDomain(const HttpCookieAv *pstInCookieAv, HttpMemCp *,
                                       HttpCookieAv *pstOutCookieAv, const HttpValue **ppstInValue,
                                       HttpValue **ppstOutValue) {
    HTTP_TRACE();
    return NameEmbeddedValue(pstInCookieAv, pstOutCookieAv, ppstInValue, ppstOutValue);
}

uint32_t HttpDsmCopyCookieAvTypeMaxage(const HttpCookieAv *pstInCookieAv, HttpMemCp *,
                                       HttpCookieAv *pstOutCookieAv, const HttpValue **ppstInValue,
                                       HttpValue **ppstOutValue) {
    HTTP_TRACE();
    return NameEmbeddedValue(pstInCookieAv, pstOutCookieAv, ppstInValue, ppstOutValue);
}

uint32_t HttpDsmCopyCookieAvTypePath(const HttpCookieAv *pstInCookieAv, HttpMemCp *,
                                     HttpCookieAv *pstOutCookieAv, const HttpValue **ppstInValue,
                                     HttpValue **ppstOutValue) {
    HTTP_TRACE();
    return NameEmbeddedValue(pstInCookieAv, pstOutCookieAv, ppstInValue, ppstOutValue);
}

uint32_t HttpDsmCopyCookieAvTypeVersion(const HttpCookieAv *pstInCookieAv, HttpMemCp *,
                                        HttpCookieAv *pstOutCookieAv, const HttpValue **,
                                        HttpValue **) {
    HTTP_TRACE();
    // The number sits directly in the union, so assignment is a full copy and leaves nothing to
    // release later.
    pstOutCookieAv->unCookieAv.ulVersion = pstInCookieAv->unCookieAv.ulVersion;
    return 0;
}

uint32_t HttpDsmCopyCookieAvTypeCommentUrl(const HttpCookieAv *pstInCookieAv, HttpMemCp *pstMemCp,
                                           HttpCookieAv *pstOutCookieAv, const HttpValue **,
                                           HttpValue **) {
    HTTP_TRACE();
    // An absent URL reaches the string copy, which refuses it with its own code.
    uint32_t ulRet = zor::dsm::CopyStrRequired(pstInCookieAv->unCookieAv.pstCommentURL, pstMemCp,
                                               &pstOutCookieAv->unCookieAv.pstCommentURL);
    // The two failures differ only in the logged text. The comparison uses the raw code, so it has
    // to come before the conversion in the return statement.
    if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2, kAvMallocFail, pstInCookieAv, pstMemCp, pstOutCookieAv);
    else if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInCookieAv = %p, "
                 "pstMemCp = %p, pstOutCookieAv = %p",
                 pstInCookieAv, pstMemCp, pstOutCookieAv);
    return HTTP_ERR_OR_CODE(ulRet);
}

// Copies the port array into memory of its own, so the output does not share the input's array.
// The output is a valid empty list until the last step, whichever way the function leaves.
uint32_t HttpDsmCopyCookieAvTypePort(const HttpCookieAv *pstInCookieAv, HttpMemCp *pstMemCp,
                                     HttpCookieAv *pstOutCookieAv, const HttpValue **,
                                     HttpValue **) {
    HTTP_TRACE();
    const HttpPortList &stIn = pstInCookieAv->unCookieAv.stPortList;
    HttpPortList &stOut = pstOutCookieAv->unCookieAv.stPortList;
    // Emptied first so that the bare form and both error returns leave a zero count and a null
    // pointer instead of old union contents.
    stOut = HttpPortList{0, nullptr};
    // Either condition alone is enough: a count of 3 with a null array is also copied as an empty
    // list and reported as success.
    if (stIn.ulNoOfPort == 0 || stIn.pulPort == nullptr) return 0;  // a bare "Port"
    uint32_t ulBytes = 0;
    // Three ports need 12 bytes. A count of 0x40000000 would need 2^32 bytes, which does not fit
    // in 32 bits, so it is refused here instead of wrapping to a tiny allocation.
    if (!zor::CheckedMul<uint32_t>(stIn.ulNoOfPort, sizeof(uint32_t), &ulBytes)) {
        HTTP_LOG(2, "[HTTP] Invalid param FUNC: %s ExtInfo: pstInCookieAv = %p", pstInCookieAv);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    stOut.pulPort = zor::dsm::AllocZero<uint32_t>(pstMemCp, ulBytes);
    if (stOut.pulPort == nullptr) {
        HTTP_LOG(2, kAvMallocFail, pstInCookieAv, pstMemCp, pstOutCookieAv);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The same size serves as target bound and as length, because the target was allocated for
    // exactly this many bytes.
    HTTP_MEMCPY_S(stOut.pulPort, ulBytes, stIn.pulPort, ulBytes);
    // The count is set last, so a non-zero count goes with an array that is already filled. The
    // Set-Cookie2 port clear relies on the count to decide whether there is an array to release.
    stOut.ulNoOfPort = stIn.ulNoOfPort;
    return 0;
}

}  // extern "C"

// None, Secure and Discard point at the default function instead of null, so every row can be
// called without a test.
constexpr zor::dsm::KindRow<HttpDsmCopyCookieAvTypeFunc> g_apfHttpDsmCopyCookieAvType[] = {
    {HTTP_COOKIE_AV_NONE, HttpDsmCopyCookieAvTypeDefault},
    {HTTP_COOKIE_AV_COMMENT, HttpDsmCopyCookieAvTypeComment},
    {HTTP_COOKIE_AV_DOMAIN, HttpDsmCopyCookieAvTypeDomain},
    {HTTP_COOKIE_AV_MAX_AGE, HttpDsmCopyCookieAvTypeMaxage},
    {HTTP_COOKIE_AV_PATH, HttpDsmCopyCookieAvTypePath},
    {HTTP_COOKIE_AV_SECURE, HttpDsmCopyCookieAvTypeDefault},
    {HTTP_COOKIE_AV_VERSION, HttpDsmCopyCookieAvTypeVersion},
    {HTTP_COOKIE_AV_COMMENT_URL, HttpDsmCopyCookieAvTypeCommentUrl},
    {HTTP_COOKIE_AV_DISCARD, HttpDsmCopyCookieAvTypeDefault},
    {HTTP_COOKIE_AV_PORT, HttpDsmCopyCookieAvTypePort},
};
// Lookup uses the kind as the index, so a missing or swapped row would run the wrong copy on the
// union. A new kind placed before HTTP_COOKIE_AV_BUTT stops the build until it has a row.
static_assert(std::size(g_apfHttpDsmCopyCookieAvType) == HTTP_COOKIE_AV_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmCopyCookieAvType),
              "one Set-Cookie2 copy row per attribute kind, in kind order");
