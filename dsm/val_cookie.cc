// Cookie value copy and clear; Set-Cookie and Set-Cookie2 value and cookie copies, with the
// Set-Cookie attribute copies.
#include <initializer_list>
#include <iterator>

#include "dsm_internal.h"
#include "values_cookie.h"
#include "diag.h"

// Deep copies cookie header values through shared list helpers: a header holds an array of cookies
// or cookie values, and each of those holds a name-value plus optional parts. Set-Cookie and
// Set-Cookie2 run through the same two templates of steps, differing in log texts and in the
// function that copies attributes, which looks up a per-kind function in a table. Helpers return
// bare kinds for their own failures, and the outer functions log these and turn them into full
// error codes. A failed copy leaves what it has built attached to the output, so the caller has to
// clear that output afterwards.
HTTP_SOURCE_FILE(130, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;

// Lets the array be found at the same offset when the value is viewed through the generic list
// header; moving the field in either struct stops the build.
static_assert(offsetof(HttpSetCookie, ppstCookieList) == offsetof(HttpDsmListHdr, ppvItems),
              "Set-Cookie values are list records");
// The count must sit exactly one pointer into the record, so nothing can be added before it or
// between it and the version pointer.
static_assert(offsetof(HttpHdrCookie, ulNoOfCookieValue) == sizeof(HttpValue *),
              "the Cookie value begins with its version pointer");

namespace {

// Copies a value that hangs behind a pointer into a new record; NULL stays NULL.
uint32_t CopyValueBehind(const HttpValue *pstIn, HttpMemCp *pstMemCp, HttpValue **ppstOut) {
    *ppstOut = nullptr;
    // An absent source counts as success, so callers that require the value must test for null
    // themselves.
    if (pstIn == nullptr) return 0;
    *ppstOut = zor::dsm::AllocZero<HttpValue>(pstMemCp);
    // The kind stays bare so that callers can recognise this allocation failure and log it with
    // their own text.
    if (*ppstOut == nullptr) return HTTP_KIND_MALLOC_FAILED;
    // If this copy fails, the new record remains in *ppstOut, where a later clear can reach both
    // it and anything already copied into it.
    return HttpDsmCopyValue(pstIn, pstMemCp, *ppstOut);
}

// Path and domain of a cookie-value: a bare allocation failure is logged with its text.
uint32_t CopyCookieAttrValue(const HttpValue *pstIn, HttpMemCp *pstMemCp, HttpValue **ppstOut,
                             const char *pcFunc, const char *pcMallocText,
                             const HttpCookieValue *pstInCookieVal,
                             const HttpCookieValue *pstOutCookieVal) {
    // The two cookie-value pointers are passed only for the log; the copy itself works on pstIn
    // and ppstOut.
    uint32_t ulRet = CopyValueBehind(pstIn, pstMemCp, ppstOut);
    if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG_AS(2, pcFunc, pcMallocText, pstInCookieVal, pstMemCp, pstOutCookieVal);
    // Success must pass through as 0 here, since HttpDsmCopyCookieValue goes on to the next part
    // only on 0.
    return HTTP_ERR_OR_CODE(ulRet);
}

// The embedded value of a Comment, Domain, Max-Age or Path attribute.
uint32_t CopyAttrValue(const HttpCookieAv *pstIn, HttpMemCp *pstMemCp, HttpCookieAv *pstOut,
                       const char *pcFunc, const char *pcFailText) {
    // The value lies inside the attribute's union, so no record is allocated for it. This is valid
    // only for kinds whose active union member is stValue; the kind itself has been set by the
    // caller.
    uint32_t ulRet =
        HttpDsmCopyValue(&pstIn->unCookieAv.stValue, pstMemCp, &pstOut->unCookieAv.stValue);
    if (ulRet != 0) HTTP_LOG_AS(2, pcFunc, pcFailText, pstIn, pstMemCp, pstOut);
    return ulRet;
}
// Shared by the Domain, Max-Age and Path copies, each of which passes its own name for the %s.
constexpr const char *kAttrValueFail =
    "[HTTP] HttpDsmCopyValue return fail FUNC: %s  ExtInfo: pstInCookieAv = %p, pstMemCp = %p, "
    "pstOutCookieAv = %p";

// One Set-Cookie attribute: the kind, then the union through the kind's row; a kind without a
// row (Set-Cookie2 kinds, unknown kinds) keeps only its kind.
uint32_t CopyOneCookieAv(const HttpCookie *pstInCookie, const HttpCookieAv *pstIn,
                         HttpMemCp *pstMemCp, HttpCookieAv *pstOut) {
    // The Set-Cookie list copy passes null items on, so this test is what keeps the reads below
    // from dereferencing null.
    if (pstIn == nullptr) {
        HTTP_LOG_AS(2, "HttpDsmCopyMultipleCookie",
                    "[HTTP] Invalid param FUNC: %s ExtInfo: pstInCookie = %p", pstInCookie);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Written before the lookup, so the output has its kind even when no function follows or the
    // function fails.
    pstOut->enCookieAv = pstIn->enCookieAv;
    HttpDsmCopyCookieTypeFunc pfnCopy =
        zor::dsm::KindFn(g_apfHttpDsmCopyCookieType, pstIn->enCookieAv);
    // For HTTP_COOKIE_AV_PORT the row holds nullptr, so the result is 0 and the union is not
    // written; for HTTP_COOKIE_AV_PATH the row's function copies the embedded value.
    return pfnCopy == nullptr ? 0 : pfnCopy(pstIn, pstMemCp, pstOut);
}

// A cookie's attribute list through copyAv. The cookie clear stops at an absent attribute, so
// after a failure the count covers only the records made.
template <typename CopyAv>
uint32_t CopyCookieAvList(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                          HttpCookie *pstOutCookie, CopyAv copyAv, ListStop *pstStop,
                          bool bPassNull) {
    // bPassNull decides who handles a null attribute: true hands it to copyAv, false makes the
    // list copy stop at it, so copyAv may then dereference its source freely.
    uint32_t ulRet = zor::dsm::CopyListAt(
        pstInCookie->ulNoOfCookieAv, pstInCookie->ppstCookieAv, pstMemCp,
        &pstOutCookie->ulNoOfCookieAv, &pstOutCookie->ppstCookieAv, copyAv, pstStop, bPassNull);
    // If the third of five attribute records cannot be allocated, two have been made and the count
    // becomes 2, not 5.
    if (ulRet != 0) pstOutCookie->ulNoOfCookieAv = zor::dsm::ListItemsMade(*pstStop);
    return ulRet;
}
constexpr const char *kCookieAvMallocFail =
    "[HTTP] malloc fail FUNC: %s ExtInfo: pstInCookie = %p, pstMemCp = %p, pstOutCookie = %p";

// The two cookie lists share their record and their steps; only texts and the cookie copy differ.
struct SetCookieTexts {
    // Logged for a missing list and also for an array whose byte size overflows.
    const char *pcInvalid;
    // Logged when either the array or one of the cookie records cannot be allocated.
    const char *pcMalloc;
    const char *pcCookieFail;  // NULL: the cookie copy's own log says it all
};
// The initialisers are positional: invalid, malloc, then cookie failure. All three take the same
// pointers in the order input, memory context, output, so one set of log arguments fits each.
constexpr SetCookieTexts kSetCookieTexts = {
    "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInSetCookie = %p, pstMemCp = %p, "
    "pstOutSetCookie = %p",
    "[HTTP] malloc fail FUNC: %s ExtInfo: pstInSetCookie = %p, pstMemCp = %p, pstOutSetCookie = %p",
    "[HTTP] HttpDsmCopyCookie return fail FUNC: %s ExtInfo: pstInSetCookie = %p, pstMemCp = %p, "
    "pstOutSetCookie = %p"};
constexpr SetCookieTexts kSetCookie2Texts = {
    "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInSetCookie2 = %p, pstMemCp = %p, "
    "pstOutSetCookie2 = %p",
    "[HTTP] malloc fail FUNC: %s ExtInfo: pstInSetCookie2 = %p, pstMemCp = %p, "
    "pstOutSetCookie2 = %p",
    nullptr};

using CopyCookieFunc = uint32_t (*)(const HttpCookie *, HttpMemCp *, HttpCookie *);

// pcFunc carries the public function's name, so the log shows which of the two headers failed
// rather than this helper.
uint32_t CopySetCookieList(const char *pcFunc, const SetCookieTexts &stTexts,
                           CopyCookieFunc pfnCopyCookie, const void *pvIn, HttpMemCp *pstMemCp,
                           void *pvOut) {
    const auto *pstIn = static_cast<const HttpSetCookie *>(pvIn);
    auto *pstOut = static_cast<HttpSetCookie *>(pvOut);
    // Unlike an attribute list, the cookie list is mandatory: a zero count or a null array is an
    // error, and the output has not been touched at that point.
    if (pstIn->ulNoOfCookie == 0 || pstIn->ppstCookieList == nullptr) {
        HTTP_LOG_AS(2, pcFunc, stTexts.pcInvalid, pvIn, pstMemCp, pvOut);
        return HTTP_ERR(kHttpKindCookieMissingPart);
    }
    ListStop stStop;
    // The final true passes null cookies to pfnCopyCookie. Both cookie copies go through
    // CopyCookieWith, which refuses null, so such an entry fails the whole list instead of being
    // skipped.
    uint32_t ulRet = zor::dsm::CopyListAt(pstIn->ulNoOfCookie, pstIn->ppstCookieList, pstMemCp,
                                          &pstOut->ulNoOfCookie, &pstOut->ppstCookieList,
                                          pfnCopyCookie, &stStop, true);
    if (ulRet == 0) return 0;
    // The step separates a failure inside a cookie from one of the list itself; the code alone
    // could not be relied on for that.
    if (stStop.enStep == ListStop::kItemCopy) {
        if (stTexts.pcCookieFail != nullptr)
            HTTP_LOG_AS(2, pcFunc, stTexts.pcCookieFail, pvIn, pstMemCp, pvOut);
    } else {
        // The array's byte size overflowing is refused like a list without cookies.
        HTTP_LOG_AS(2, pcFunc,
                    ulRet == HTTP_KIND_MALLOC_FAILED ? stTexts.pcMalloc : stTexts.pcInvalid, pvIn,
                    pstMemCp, pvOut);
    }
    return HTTP_ERR_OR_CODE(ulRet);
}

// A Set-Cookie or Set-Cookie2 cookie: the name-value, then the attributes through
// copyAttributes, called only when the source has a count and an array (a count without an
// array is carried over as it stands).
uint32_t CopyCookieWith(const char *pcFunc, const char *pcNullText, const char *pcNameValueText,
                        const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                        HttpCookie *pstOutCookie, CopyCookieFunc pfnCopyAttributes) {
    // Reached for a null entry in the cookie list, which is passed down unchecked.
    if (pstInCookie == nullptr) {
        HTTP_LOG_AS(2, pcFunc, pcNullText, static_cast<const void *>(pstInCookie));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The name-value comes first, and a failure returns before the attributes are looked at.
    uint32_t ulRet =
        HttpDsmCopyNameValue(&pstInCookie->stNameValue, pstMemCp, &pstOutCookie->stNameValue);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc, pcNameValueText, pstInCookie, pstMemCp, pstOutCookie);
        return ulRet;
    }
    // These two lines settle the result for a cookie without attributes. With attributes present,
    // the list copy writes both fields again. A source with count 2 and a null array therefore
    // ends as count 2, null array, return 0.
    pstOutCookie->ulNoOfCookieAv = pstInCookie->ulNoOfCookieAv;
    pstOutCookie->ppstCookieAv = nullptr;
    if (pstInCookie->ulNoOfCookieAv == 0 || pstInCookie->ppstCookieAv == nullptr) return 0;
    return pfnCopyAttributes(pstInCookie, pstMemCp, pstOutCookie);
}

}  // namespace

extern "C" {

// ---- Cookie ----

uint32_t HttpDsmCopyHdrCookie(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpHdrCookie *>(pvIn);
    auto *pstOut = static_cast<HttpHdrCookie *>(pvOut);
    constexpr const char *kInvalid =
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInHdrCookie = %p, pstMemCp = %p, "
        "pstOutHdrCookie = %p";
    // An empty list is refused before anything is written to the output.
    if (pstIn->ulNoOfCookieValue == 0 || pstIn->ppstCookieValue == nullptr) {
        HTTP_LOG(2, kInvalid, pvIn, pstMemCp, pvOut);
        return HTTP_ERR(kHttpKindCookieMissingPart);
    }
    // The count goes with the array, so a clear after a failed copy finds every block.
    ListStop stStop;
    // Null entries are passed to HttpDsmCopyCookieValue, which logs and refuses them.
    uint32_t ulRet = zor::dsm::CopyListAt(
        pstIn->ulNoOfCookieValue, pstIn->ppstCookieValue, pstMemCp, &pstOut->ulNoOfCookieValue,
        &pstOut->ppstCookieValue, HttpDsmCopyCookieValue, &stStop, true);
    if (ulRet != 0) {
        // Only these two bare kinds get a line here; other codes are returned without one, as
        // HttpDsmCopyCookieValue writes its own logs.
        if (ulRet == HTTP_KIND_MALLOC_FAILED)
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: pstInHdrCookie = %p, pstMemCp = %p, "
                     "pstOutHdrCookie = %p",
                     pvIn, pstMemCp, pvOut);
        else if (ulRet == HTTP_KIND_INVALID_PARAM)  // the array's byte size overflows
            HTTP_LOG(2, kInvalid, pvIn, pstMemCp, pvOut);
        return HTTP_ERR_OR_CODE(ulRet);
    }
    // The version is checked only after the list has been copied. A source without one therefore
    // fails with the cookie values already in the output, and the caller must still clear it.
    const HttpValue *pstInVersion = pstIn->stCookieVersion.pstValue;
    if (pstInVersion == nullptr) {
        HTTP_LOG(2, kInvalid, pvIn, pstMemCp, pvOut);
        return HTTP_ERR(kHttpKindCookieMissingPart);
    }
    // Null has been ruled out above, so success here means that the output has a version record of
    // its own.
    ulRet = CopyValueBehind(pstInVersion, pstMemCp, &pstOut->stCookieVersion.pstValue);
    if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2,
                 "[HTTP] malloc stCookieVersion.pstValue fail. FUNC: %s ExtInfo: pstInHdrCookie = "
                 "%p, pstMemCp = %p, pstOutHdrCookie = %p",
                 pvIn, pstMemCp, pvOut);
    return HTTP_ERR_OR_CODE(ulRet);
}

// Copies the name-value, then path, then domain, and stops at the first failure. The name is
// required, while path and domain may be null and then stay null in the output. Parts copied
// before a failure stay in place for HttpDsmClearCookieValue to release.
uint32_t HttpDsmCopyCookieValue(const HttpCookieValue *pstInCookieVal, HttpMemCp *pstMemCp,
                                HttpCookieValue *pstOutCookieVal) {
    HTTP_TRACE();
    // The value is optional: the decoder accepts a cookie name without '=' and value.
    if (pstInCookieVal == nullptr || pstInCookieVal->stNameValue.pstrName == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInCookieVal = %p, pstMemCp = %p, "
                 "pstOutCookieVal = %p",
                 pstInCookieVal, pstMemCp, pstOutCookieVal);
        return HTTP_ERR(kHttpKindCookieMissingPart);
    }
    uint32_t ulRet =
        HttpDsmCopyNameValue(&pstInCookieVal->stNameValue, pstMemCp, &pstOutCookieVal->stNameValue);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] call HttpDsmCopyNameValue fail. FUNC: %s ExtInfo: pstInCookieVal = %p, "
                 "pstMemCp = %p, pstOutCookieVal = %p",
                 pstInCookieVal, pstMemCp, pstOutCookieVal);
        return ulRet;
    }
    ulRet = HttpDsmCopyCookiePathValue(pstInCookieVal, pstMemCp, pstOutCookieVal);
    if (ulRet != 0) return ulRet;
    return HttpDsmCopyCookieDomainValue(pstInCookieVal, pstMemCp, pstOutCookieVal);
}

// Reads the source without a null check, so it relies on a caller such as HttpDsmCopyCookieValue
// having made one.
uint32_t HttpDsmCopyCookiePathValue(const HttpCookieValue *pstInCookieVal, HttpMemCp *pstMemCp,
                                    HttpCookieValue *pstOutCookieVal) {
    HTTP_TRACE();
    // __func__ is taken here, not in the helper, so the log names this function.
    return CopyCookieAttrValue(pstInCookieVal->pstPathValue, pstMemCp,
                               &pstOutCookieVal->pstPathValue, __func__,
                               "[HTTP] malloc pstPathValue fail FUNC: %s ExtInfo: pstInCookieVal "
                               "= %p, pstMemCp = %p, pstOutCookieVal = %p",
                               pstInCookieVal, pstOutCookieVal);
}

// Has the same precondition as the path copy: both records must be non-null.
uint32_t HttpDsmCopyCookieDomainValue(const HttpCookieValue *pstInCookieVal, HttpMemCp *pstMemCp,
                                      HttpCookieValue *pstOutCookieVal) {
    HTTP_TRACE();
    return CopyCookieAttrValue(pstInCookieVal->pstDominValue, pstMemCp,
                               &pstOutCookieVal->pstDominValue, __func__,
                               "[HTTP] malloc pstDominValue fail FUNC: %s ExtInfo: pstInCookieVal "
                               "= %p, pstMemCp = %p, pstOutCookieVal = %p",
                               pstInCookieVal, pstOutCookieVal);
}

void HttpDsmClearHdrCookie(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstCookie = static_cast<HttpHdrCookie *>(pvValue);
    // Each entry goes through HttpDsmClearCookieValue, which empties an entry but does not release
    // the entry's own record.
    zor::dsm::ClearList(pstMemCp, &pstCookie->ulNoOfCookieValue, &pstCookie->ppstCookieValue,
                        HttpDsmClearCookieValue);
    if (pstCookie->stCookieVersion.pstValue != nullptr) {
        // The content is cleared before its record is released, because the clear has to read the
        // pointers inside it.
        HttpDsmClearValue(pstMemCp, pstCookie->stCookieVersion.pstValue);
        zor::dsm::Release(pstMemCp, pstCookie->stCookieVersion.pstValue);
    }
    // Zeroing comes last and removes the stale version pointer, so a second clear finds no version
    // to release.
    HTTP_DSM_ZERO_RECORD(pstCookie);
}

// Accepts null, which a list may hold after a copy that stopped early.
void HttpDsmClearCookieValue(HttpMemCp *pstMemCp, HttpCookieValue *pstCookieVal) {
    HTTP_TRACE();
    if (pstCookieVal == nullptr) return;
    HttpDsmClearNameValue(pstMemCp, &pstCookieVal->stNameValue);
    // The loop runs over copies of the two pointers, so releasing them does not reset the fields;
    // the zeroing after the loop does.
    for (HttpValue *pstValue : {pstCookieVal->pstPathValue, pstCookieVal->pstDominValue}) {
        if (pstValue == nullptr) continue;
        HttpDsmClearValue(pstMemCp, pstValue);
        zor::dsm::Release(pstMemCp, pstValue);
    }
    HTTP_DSM_ZERO_RECORD(pstCookieVal);
}

// ---- Set-Cookie ----

uint32_t HttpDsmCopySetCookie(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    // A failing cookie is logged twice on some paths, once by the cookie copy and once here,
    // because this header's texts include a cookie failure text.
    return CopySetCookieList(__func__, kSetCookieTexts, HttpDsmCopyCookie, pvIn, pstMemCp, pvOut);
}

uint32_t HttpDsmCopyCookie(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                           HttpCookie *pstOutCookie) {
    HTTP_TRACE();
    // The last argument selects the Set-Cookie attribute rules, including their handling of null
    // entries.
    return CopyCookieWith(
        __func__, "[HTTP] Invalid Param FUNC: %s ExtInfo: pvInHdr = %p",
        " [HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo: pstInCookie = %p, "
        "pstMemCp = %p, pstOutCookie = %p",
        pstInCookie, pstMemCp, pstOutCookie, HttpDsmAllocateAndCopyMultipleCookie);
}

// Expects a non-null source with a count and an array, which CopyCookieWith has checked before
// calling.
uint32_t HttpDsmAllocateAndCopyMultipleCookie(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                                              HttpCookie *pstOutCookie) {
    HTTP_TRACE();
    ListStop stStop;
    uint32_t ulRet = CopyCookieAvList(
        pstInCookie, pstMemCp, pstOutCookie,
        [pstInCookie](const HttpCookieAv *pstIn, HttpMemCp *pstMem, HttpCookieAv *pstOut) {
            // The cookie is captured only so that a null attribute can be logged with the cookie
            // it belongs to.
            return CopyOneCookieAv(pstInCookie, pstIn, pstMem, pstOut);
        },
        &stStop, true);
    // An attribute's own failure is returned unchanged and without a second log line; what follows
    // deals with failures of the list itself.
    if (ulRet == 0 || stStop.enStep == ListStop::kItemCopy) return ulRet;
    // The function name in the log tells the two allocations apart: this function for the pointer
    // array, HttpDsmCopyMultipleCookie for a single attribute record.
    if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG_AS(2, stStop.enStep == ListStop::kArray ? __func__ : "HttpDsmCopyMultipleCookie",
                    kCookieAvMallocFail, pstInCookie, pstMemCp, pstOutCookie);
    else  // the array's byte size overflows
        HTTP_LOG(2, "[HTTP] Invalid param FUNC: %s ExtInfo: pstInCookie = %p", pstInCookie);
    return HTTP_ERR_OR_CODE(ulRet);
}

// The attribute kinds with a text value share CopyAttrValue; they remain separate functions so
// that each has its own table row and its own name in the log.
uint32_t HttpDsmCopyCookieTypeComment(const HttpCookieAv *pstInCookieAv, HttpMemCp *pstMemCp,
                                      HttpCookieAv *pstOutCookieAv) {
    HTTP_TRACE();
    return CopyAttrValue(pstInCookieAv, pstMemCp, pstOutCookieAv, __func__,
                         "[HTTP] HttpDsmCopyValue return fail FUNC: %s ExtInfo: pstInCookieAv = "
                         "%p, pstMemCp = %p, pstOutCookieAv = %p");
}

uint32_t HttpDsmCopyCookieTypeDomain(const HttpCookieAv *pstInCookieAv, HttpMemCp *pstMemCp,
                                     HttpCookieAv *pstOutCookieAv) {
    HTTP_TRACE();
    return CopyAttrValue(pstInCookieAv, pstMemCp, pstOutCookieAv, __func__, kAttrValueFail);
}

uint32_t HttpDsmCopyCookieTypeMaxage(const HttpCookieAv *pstInCookieAv, HttpMemCp *pstMemCp,
                                     HttpCookieAv *pstOutCookieAv) {
    HTTP_TRACE();
    return CopyAttrValue(pstInCookieAv, pstMemCp, pstOutCookieAv, __func__, kAttrValueFail);
}

uint32_t HttpDsmCopyCookieTypePath(const HttpCookieAv *pstInCookieAv, HttpMemCp *pstMemCp,
                                   HttpCookieAv *pstOutCookieAv) {
    HTTP_TRACE();
    return CopyAttrValue(pstInCookieAv, pstMemCp, pstOutCookieAv, __func__, kAttrValueFail);
}

// Secure is a bare flag, so the kind already stored by CopyOneCookieAv is the complete copy.
uint32_t HttpDsmCopyCookieTypeSecure(const HttpCookieAv *, HttpMemCp *, HttpCookieAv *) {
    HTTP_TRACE();
    return 0;
}

// The version is a plain number inside the union, so it needs no memory and cannot fail.
uint32_t HttpDsmCopyCookieTypeVersion(const HttpCookieAv *pstInCookieAv, HttpMemCp *,
                                      HttpCookieAv *pstOutCookieAv) {
    HTTP_TRACE();
    pstOutCookieAv->unCookieAv.ulVersion = pstInCookieAv->unCookieAv.ulVersion;
    return 0;
}

// ---- Set-Cookie2 ----

uint32_t HttpDsmCopySetCookie2(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    // The texts for this header have no cookie failure entry, so a failing cookie adds no line at
    // this level.
    return CopySetCookieList(__func__, kSetCookie2Texts, HttpDsmCopyCookie2, pvIn, pstMemCp, pvOut);
}

// Follows the same steps as HttpDsmCopyCookie, but its attributes go through the Set-Cookie2
// table.
uint32_t HttpDsmCopyCookie2(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                            HttpCookie *pstOutCookie) {
    HTTP_TRACE();
    return CopyCookieWith(
        __func__, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInCookie = %p",
        "[HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo: pstInCookie = %p, "
        "pstMemCp = %p, pstOutCookie = %p",
        pstInCookie, pstMemCp, pstOutCookie, HttpDsmCopyCookieAv);
}

// Unlike the Set-Cookie version, the per-kind function may leave the value copy to this function
// by handing back a source and a destination.
uint32_t HttpDsmCopyCookieAv(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                             HttpCookie *pstOutCookie) {
    HTTP_TRACE();
    // An absent source attribute is refused before its record is allocated.
    ListStop stStop;
    uint32_t ulRet = CopyCookieAvList(
        pstInCookie, pstMemCp, pstOutCookie,
        [pstInCookie](const HttpCookieAv *pstIn, HttpMemCp *pstMem, HttpCookieAv *pstOut) {
            // pstIn needs no null test, because the false passed below stops the list at a null
            // entry.
            pstOut->enCookieAv = pstIn->enCookieAv;
            HttpDsmCopyCookieAvTypeFunc pfnCopy =
                zor::dsm::KindFn(g_apfHttpDsmCopyCookieAvType, pstIn->enCookieAv);
            // The u suffix matters: the lambda's return type is deduced, and a plain 0 would be an
            // int that conflicts with the uint32_t returned below.
            if (pfnCopy == nullptr) return 0u;
            const HttpValue *pstInValue = nullptr;
            HttpValue *pstOutValue = nullptr;
            // Both pointers start as null, so a kind that has no value to copy can simply leave
            // them unset.
            uint32_t ulItemRet = pfnCopy(pstIn, pstMem, pstOut, &pstInValue, &pstOutValue);
            // A pair with either side null means that nothing is left to copy, and the per-kind
            // result stands, 0 included.
            if (ulItemRet != 0 || pstInValue == nullptr || pstOutValue == nullptr) return ulItemRet;
            ulItemRet = HttpDsmCopyValue(pstInValue, pstMem, pstOutValue);
            if (ulItemRet != 0)
                HTTP_LOG_AS(2, "HttpDsmCopyCookieAv",
                            "[HTTP] HttpDsmCopyValue return fail FUNC: %s ExtInfo: pstInCookie = "
                            "%p, pstMemCp = %p, pstOutCookie = %p Avtype = %d",
                            pstInCookie, pstMem, pstOut, static_cast<int>(pstIn->enCookieAv));
            return ulItemRet;
        },
        &stStop, false);
    if (ulRet == 0 || stStop.enStep == ListStop::kItemCopy) return ulRet;
    // This is tested before the code, since a null entry would otherwise fall into the overflow
    // branch or be reported with the wrong text. The pointer logged is null by definition.
    if (stStop.enStep == ListStop::kNullItem)
        HTTP_LOG(2, "[HTTP] Invalid param FUNC: %s ExtInfo: pstInCookieAv = %p",
                 static_cast<const void *>(nullptr));
    else if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2, kCookieAvMallocFail, pstInCookie, pstMemCp, pstOutCookie);
    else  // the array's byte size overflows
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInCookie = %p", pstInCookie);
    return HTTP_ERR_OR_CODE(ulRet);
}

}  // extern "C"

// Rows with nullptr keep their place so that every kind has an entry; for them CopyOneCookieAv
// copies the kind and reports success. A new kind needs a row here in the position of its enum
// value.
constexpr zor::dsm::KindRow<HttpDsmCopyCookieTypeFunc> g_apfHttpDsmCopyCookieType[] = {
    {HTTP_COOKIE_AV_NONE, nullptr},
    {HTTP_COOKIE_AV_COMMENT, HttpDsmCopyCookieTypeComment},
    {HTTP_COOKIE_AV_DOMAIN, HttpDsmCopyCookieTypeDomain},
    {HTTP_COOKIE_AV_MAX_AGE, HttpDsmCopyCookieTypeMaxage},
    {HTTP_COOKIE_AV_PATH, HttpDsmCopyCookieTypePath},
    {HTTP_COOKIE_AV_SECURE, HttpDsmCopyCookieTypeSecure},
    {HTTP_COOKIE_AV_VERSION, HttpDsmCopyCookieTypeVersion},
    {HTTP_COOKIE_AV_COMMENT_URL, nullptr},  // Set-Cookie2 only: the kind alone is copied
    {HTTP_COOKIE_AV_DISCARD, nullptr},
    {HTTP_COOKIE_AV_PORT, nullptr},
};
// With the ten rows above, HTTP_COOKIE_AV_BUTT must be 10. Adding a kind without a row, or
// swapping two rows, stops the build instead of sending an attribute to the wrong union member.
static_assert(std::size(g_apfHttpDsmCopyCookieType) == HTTP_COOKIE_AV_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmCopyCookieType),
              "one Set-Cookie copy row per attribute kind, in kind order");
