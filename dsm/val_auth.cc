// Authorization, Proxy-Authorization, WWW-Authenticate and Proxy-Authenticate copies and clears,
// the challenge copy and the qop-options copy.
#include "dsm_internal.h"
#include "values_auth.h"
#include "diag.h"

// Copies and clears credentials and challenges, which hold either a single string for the basic
// scheme or a list of digest records for the others. The list copies go through CopyAuthList,
// which records in a ListStop where a failure happened; LogListStop turns that into the caller's
// message, and the raw result is converted by HTTP_ERR_OR_CODE afterwards. Copy and clear both
// branch on the scheme, so it must not change in between. After a failed list copy the
// destination's count covers just the items a clear can release. The proxy variants forward to the
// plain ones.
HTTP_SOURCE_FILE(122, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;

// Because the array pointer sits at the offset of ppvItems, code that knows only HttpDsmListHdr
// can find the challenges. The check covers the pointer alone, so moving the count would go
// unnoticed here.
static_assert(offsetof(HttpAuthenticate, ppstChallenge) == offsetof(HttpDsmListHdr, ppvItems),
              "challenge values are list records");

namespace {

// Tells whether a record is still all zero. Padding bytes are compared too, so the answer means
// something just for records that came from zeroed memory. A record to which a copy wrote nothing
// but zeros also passes; it holds no pointer, so nothing is lost when it is released.
template <typename T>
bool IsUntouched(const T *pRecord) {
    const auto *pucByte = reinterpret_cast<const uint8_t *>(pRecord);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (pucByte[i] != 0) return false;
    return true;
}

// Every list of these values gets an array for the count it holds, a count of 0 included: a
// memory control that gives nothing for 0 bytes (page memory does not) fails an empty list as an
// allocation failure. Null source items reach copyItem, which refuses them with its own code.
// A failed copy counts only the item records it made, as the clears stop at an absent item.
template <typename Item, typename CopyItem>
uint32_t CopyAuthList(uint32_t ulCount, Item *const *ppSrc, HttpMemCp *pstMemCp,
                      uint32_t *pulDstCount, Item ***pppDst, CopyItem copyItem, ListStop *pstStop) {
    // The callers in this group refuse a non-zero count with a null array before they come here,
    // so the source array can be read on this path.
    if (ulCount != 0) {
        // The result may be a bare kind such as HTTP_KIND_MALLOC_FAILED. It is passed on as it is,
        // since LogListStop compares it in that form.
        uint32_t ulRet = zor::dsm::CopyListAt(ulCount, ppSrc, pstMemCp, pulDstCount, pppDst,
                                              copyItem, pstStop, true);
        if (ulRet == 0) return 0;
        *pulDstCount = zor::dsm::ListItemsMade(*pstStop);
        // An item refused before anything was written to it (an absent source, a kind without
        // a row) would stop the clears as well: it goes back and is not counted.
        if (pstStop->enStep == ListStop::kItemCopy && IsUntouched((*pppDst)[pstStop->ulIndex])) {
            // In a list of 3 whose item 1 is absent, records 0 and 1 were allocated, so the count
            // is 2. Record 1 is still all zero: it is released, its slot becomes null and the
            // count drops to 1, so a clear visits item 0 alone. The step is tested before the
            // array is indexed because after other failures there may be no array or no item at
            // that index.
            zor::dsm::Release(pstMemCp, (*pppDst)[pstStop->ulIndex]);
            (*pppDst)[pstStop->ulIndex] = nullptr;
            --*pulDstCount;
        }
        return ulRet;
    }
    *pulDstCount = 0;
    *pstStop = ListStop{ListStop::kArray, 0};
    *pppDst = zor::dsm::AllocZero<Item *>(pstMemCp, 0);
    // The stop was set to kArray beforehand, so a failure here is logged as an array that could
    // not be allocated. On success it is reset, and the empty list has a count of 0 with a
    // non-null array.
    if (*pppDst == nullptr) return HTTP_KIND_MALLOC_FAILED;
    *pstStop = ListStop{};
    return 0;
}

// The texts of a list copy's failures: an item copy that failed (NULL: the item copy logs its
// own), an item or the array not allocated. Item texts take (in, memory control, out, count,
// index), the array text (in, memory control, out, count, source array).
struct ListTexts {
    const char *pcItemFailed;
    // Applies to a failed item copy alone; LogListStop logs both allocation failures at level 1.
    uint32_t ulItemFailedLevel;
    const char *pcItemNoMemory;
    // This text may end before the source array. Its caller then passes nullptr for the array,
    // with no placeholder to print it.
    const char *pcArrayNoMemory;
};

// Logs a failed list copy by the step it stopped at; false for a count refused before any
// allocation, which each caller words itself.
bool LogListStop(const char *pcFunc, const ListTexts &stTexts, uint32_t ulRet,
                 const ListStop &stStop, const void *pvIn, HttpMemCp *pstMemCp, const void *pvOut,
                 uint32_t ulCount, const void *pvArr) {
    // The texts print with %d, hence the casts. A count above 2147483647 shows as a negative
    // number, 4294967295 as -1.
    const int iCount = static_cast<int>(ulCount);
    const int iIter = static_cast<int>(stStop.ulIndex);
    switch (stStop.enStep) {
        case ListStop::kItemCopy:
            if (stTexts.pcItemFailed != nullptr)
                HTTP_LOG_AS(stTexts.ulItemFailedLevel, pcFunc, stTexts.pcItemFailed, pvIn,
                            static_cast<void *>(pstMemCp), pvOut, iCount, iIter);
            // True even when there was no text to log, so the caller does not add a second message
            // for a failure the item copy handles.
            return true;
        case ListStop::kItemAlloc:
            HTTP_LOG_AS(1, pcFunc, stTexts.pcItemNoMemory, pvIn, static_cast<void *>(pstMemCp),
                        pvOut, iCount, iIter);
            return true;
        default:
            // The comparison needs the raw result of CopyAuthList; a value already passed through
            // HTTP_ERR_OR_CODE might not match the bare kind.
            if (ulRet != HTTP_KIND_MALLOC_FAILED) return false;
            HTTP_LOG_AS(1, pcFunc, stTexts.pcArrayNoMemory, pvIn, static_cast<void *>(pstMemCp),
                        pvOut, iCount, pvArr);
            return true;
    }
}

// An optional string of a record: a failed clone is logged with pcFailText, which takes (in,
// memory control, out).
uint32_t CloneOptionalStr(const HttpSmString *pstIn, HttpMemCp *pstMemCp, HttpSmString **ppstOut,
                          const char *pcFunc, const char *pcFailText, const void *pvIn,
                          const void *pvOut) {
    // The output is not touched for an absent source, unlike in a copy that nulls it first, so the
    // destination has to hold null there already.
    if (pstIn == nullptr) return 0;
    uint32_t ulRet = HttpSmCloneString(pstMemCp, pstIn, ppstOut);
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, pcFailText, pvIn, static_cast<void *>(pstMemCp), pvOut);
    return ulRet;
}

// One qop value of a challenge's qop options.
uint32_t CopyQopValue(const HttpQopValue *pstInValue, HttpMemCp *pstMemCp,
                      HttpQopValue *pstOutValue) {
    // Refused before the first write, so the new record is still all zero and CopyAuthList takes
    // it back.
    if (pstInValue == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // Once a non-zero type is written the record no longer counts as untouched. If the string
    // clone then fails, the record stays in the list and is released by a clear.
    pstOutValue->enQopValueType = pstInValue->enQopValueType;
    return CloneOptionalStr(pstInValue->pstrQopValueType, pstMemCp, &pstOutValue->pstrQopValueType,
                            "HttpDsmCopyQopOptions",
                            "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInValue = "
                            "%p, pstMemCp = %p, pstOutValue = %p",
                            pstInValue, pstOutValue);
}

}  // namespace

extern "C" {

// ---- Credentials ----

uint32_t HttpDsmCopyAuthorization(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    // Both void pointers must lead to HttpAuthorization records, and the output should start
    // zeroed: a basic copy without user text writes nothing but the scheme.
    const auto *pstInAuth = static_cast<const HttpAuthorization *>(pvIn);
    auto *pstOutAuth = static_cast<HttpAuthorization *>(pvOut);
    // Written first because HttpDsmClearAuthorization reads the scheme to decide what to release,
    // after a failed copy too.
    pstOutAuth->enAuthScheme = pstInAuth->enAuthScheme;
    if (pstInAuth->enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
        return CloneOptionalStr(pstInAuth->pstBase64UserPass, pstMemCp,
                                &pstOutAuth->pstBase64UserPass, __func__,
                                "[HTTP] HttpSmCloneString return fail FUNC: %s ExtInfo: pstInAuth "
                                "= %p, pstMemCp = %p, pstOutAuth = %p",
                                pvIn, pvOut);
    }
    constexpr const char *kInvalid =
        "[HTTP] Invalid param FUNC: %s ExtInfo: pstInAuth = %p, pstInAuth->ppstDigestResponse = %p";
    // Schemes other than basic are handled as digest lists. A null array is refused here even with
    // a count of 0, whereas HttpDsmValidateCopyDigestChallenge accepts that pair.
    if (pstInAuth->ppstDigestResponse == nullptr) {
        HTTP_LOG(1, kInvalid, pvIn, static_cast<void *>(nullptr));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    ListStop stStop;
    // If the second of 2 responses fails half-way, the destination's count ends as 2 and the
    // partly filled record stays for the clear. If nothing had been written to that record, the
    // count ends as 1.
    uint32_t ulRet =
        CopyAuthList(pstInAuth->ulNoOfDigestResponse, pstInAuth->ppstDigestResponse, pstMemCp,
                     &pstOutAuth->ulNoOfDigestResponse, &pstOutAuth->ppstDigestResponse,
                     HttpDsmCopyDigestResponse, &stStop);
    if (ulRet == 0) return 0;
    constexpr ListTexts kTexts = {
        "[HTTP] HttpDsmCopyDigestResponse fail FUNC: %s ExtInfo: pstInAuth = %p, pstMemCp = %p, "
        "pstOutAuth = %p,pstInAuth->ulNoOfDigestResponse = %d, ulIter = %d",
        2,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInAuth = %p, pstMemCp = %p, pstOutAuth = "
        "%p,pstInAuth->ulNoOfDigestResponse = %d, ulIter = %d",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInAuth = %p, pstMemCp = %p, pstOutAuth = "
        "%p,pstInAuth->ulNoOfDigestResponse = %d, pstInAuth->ppstDigestResponse = %p"};
    const void *pvArr = pstInAuth->ppstDigestResponse;
    if (!LogListStop(__func__, kTexts, ulRet, stStop, pvIn, pstMemCp, pvOut,
                     pstInAuth->ulNoOfDigestResponse, pvArr))
        HTTP_LOG(1, kInvalid, pvIn, pvArr);  // the array's byte size overflows
    return HTTP_ERR_OR_CODE(ulRet);
}

uint32_t HttpDsmCopyProxyAuthorization(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    // Messages logged with __func__ from here on carry the name HttpDsmCopyAuthorization; the
    // trace above is what shows the proxy header.
    return HttpDsmCopyAuthorization(pvIn, pstMemCp, pvOut);
}

void HttpDsmClearAuthorization(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstAuth = static_cast<HttpAuthorization *>(pvValue);
    if (pstAuth->enAuthScheme != HTTP_AUTH_SCHEME_BASIC) {
        // A non-zero result means the list was not fully cleared. Zeroing the record then would
        // lose the pointers to whatever has not been released.
        if (HttpDsmClearAuthDigest(pstMemCp, pstAuth) != 0) return;  // logged; left as it is
    } else {
        HttpApiSmFreeString(pstMemCp, &pstAuth->pstBase64UserPass);
    }
    HTTP_DSM_ZERO_RECORD(pstAuth);
}

void HttpDsmClearProxyAuthorization(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    HttpDsmClearAuthorization(pstMemCp, pvValue);
}

// ---- Challenges ----

uint32_t HttpDsmCopyWWWAuthenticate(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInAuth = static_cast<const HttpAuthenticate *>(pvIn);
    auto *pstOutAuth = static_cast<HttpAuthenticate *>(pvOut);
    constexpr const char *kInvalid =
        "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInAuth->ppstChallenge = %p";
    // The array is required even when the count is 0, so an empty list of challenges must still
    // come with one.
    if (pstInAuth->ppstChallenge == nullptr) {
        pstOutAuth->ulNoOfChallenge = pstInAuth->ulNoOfChallenge;
        HTTP_LOG(1, kInvalid, static_cast<void *>(nullptr));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    ListStop stStop;
    // HttpDsmCopyChallenge may start a digest list copy of its own, so a failed digest parameter
    // is logged by that inner copy first and then again here for the challenge that holds it.
    uint32_t ulRet = CopyAuthList(pstInAuth->ulNoOfChallenge, pstInAuth->ppstChallenge, pstMemCp,
                                  &pstOutAuth->ulNoOfChallenge, &pstOutAuth->ppstChallenge,
                                  HttpDsmCopyChallenge, &stStop);
    if (ulRet == 0) return 0;
    // A failed challenge is logged at level 1, while the digest lists of this group log a failed
    // item at level 2.
    constexpr ListTexts kTexts = {
        "[HTTP] HttpDsmCopyChallenge fail FUNC: %s ExtInfo: pstInAuth = %p, pstMemCp = %p, "
        "pstOutAuth = %p,pstInAuth->ulNoOfChallenge = %d, ulIter = %d",
        1,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInAuth = %p, pstMemCp = %p, pstOutAuth = "
        "%p,pstInAuth->ulNoOfChallenge = %d, ulIter = %d",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInAuth = %p, pstMemCp = %p, pstOutAuth = "
        "%p,pstInAuth->ulNoOfChallenge = %d, pstInAuth->ppstChallenge = %p"};
    const void *pvArr = pstInAuth->ppstChallenge;
    if (!LogListStop(__func__, kTexts, ulRet, stStop, pvIn, pstMemCp, pvOut,
                     pstInAuth->ulNoOfChallenge, pvArr))
        HTTP_LOG(1, kInvalid, pvArr);  // the array's byte size overflows
    return HTTP_ERR_OR_CODE(ulRet);
}

uint32_t HttpDsmCopyProxyAuthenticate(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    // Both headers share the HttpAuthenticate record, so one copy serves them; a change to the
    // plain variant changes this one too.
    return HttpDsmCopyWWWAuthenticate(pvIn, pstMemCp, pvOut);
}

uint32_t HttpDsmCopyChallenge(const HttpChallenge *pstInChallenge, HttpMemCp *pstMemCp,
                              HttpChallenge *pstOutChallenge) {
    HTTP_TRACE();
    // An absent item in the source array arrives here as null. Returning before the first write
    // lets CopyAuthList take the new record back.
    if (pstInChallenge == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInChallenge = %p", pstInChallenge);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Set before the branch, so the clear of a partly copied challenge releases the part that
    // belongs to this scheme.
    pstOutChallenge->enAuthScheme = pstInChallenge->enAuthScheme;
    if (pstInChallenge->enAuthScheme != HTTP_AUTH_SCHEME_BASIC)
        return HttpDsmValidateCopyDigestChallenge(pstInChallenge, pstMemCp, pstOutChallenge);
    return CloneOptionalStr(pstInChallenge->pstrBasicRealm, pstMemCp,
                            &pstOutChallenge->pstrBasicRealm, __func__,
                            "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: "
                            "pstInChallenge = %p, pstMemCp = %p, pstOutChallenge = %p",
                            pstInChallenge, pstOutChallenge);
}

uint32_t HttpDsmValidateCopyDigestChallenge(const HttpChallenge *pstInChallenge,
                                            HttpMemCp *pstMemCp, HttpChallenge *pstOutChallenge) {
    HTTP_TRACE();
    // Refused with the destination's list left empty, which its clear passes over.
    if (pstInChallenge->ulNoOfDigestChallenge != 0 &&
        pstInChallenge->ppstDigestChallenge == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // A count of 0 gets this far with or without a source array and yields an empty list; a count
    // of 2 without an array has been refused above.
    ListStop stStop;
    uint32_t ulRet =
        CopyAuthList(pstInChallenge->ulNoOfDigestChallenge, pstInChallenge->ppstDigestChallenge,
                     pstMemCp, &pstOutChallenge->ulNoOfDigestChallenge,
                     &pstOutChallenge->ppstDigestChallenge, HttpDsmCopyDigestChallenge, &stStop);
    if (ulRet == 0) return 0;
    constexpr ListTexts kTexts = {
        "[HTTP] HttpDsmCopyDigestChallenge fail FUNC: %s ExtInfo: pstInChallenge = %p, pstMemCp = "
        "%p, pstOutChallenge = %p,pstInChallenge->ulNoOfDigestChallenge = %d, ulIter=%d",
        2,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInChallenge = %p, pstMemCp = %p, pstOutChallenge "
        "= %p,pstInChallenge->ulNoOfDigestChallenge = %d, ulIter=%d",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInChallenge = %p, pstMemCp = %p, pstOutChallenge "
        "= %p,pstInChallenge->ulNoOfDigestChallenge = %d,"};
    // The answer is dropped, so a count refused for its byte size gives an error code without a
    // message from here. The array text has no placeholder for the array, hence the nullptr.
    static_cast<void>(LogListStop(__func__, kTexts, ulRet, stStop, pstInChallenge, pstMemCp,
                                  pstOutChallenge, pstInChallenge->ulNoOfDigestChallenge, nullptr));
    return HTTP_ERR_OR_CODE(ulRet);
}

uint32_t HttpDsmCopyQopOptions(const HttpQopOptions *pstInOption, HttpMemCp *pstMemCp,
                               HttpQopOptions *pstOutOption) {
    HTTP_TRACE();
    // CopyAuthList reads the array for a non-zero count, so a missing one is refused here, before
    // the destination is written. A count of 0 goes on and gets an empty list.
    if (pstInOption->ulNoOfQopValues != 0 && pstInOption->ppstQopValue == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    ListStop stStop;
    uint32_t ulRet = CopyAuthList(pstInOption->ulNoOfQopValues, pstInOption->ppstQopValue, pstMemCp,
                                  &pstOutOption->ulNoOfQopValues, &pstOutOption->ppstQopValue,
                                  CopyQopValue, &stStop);
    if (ulRet == 0) return 0;
    // There is no text for a failed item because CopyQopValue logs a failed string clone itself,
    // under this function's name. The level of 0 beside it is therefore not read.
    constexpr ListTexts kTexts = {
        nullptr, 0,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInOption = %p, pstMemCp = %p, pstOutOption = "
        "%p,pstInOption->ulNoOfQopValues = %d, ulIter=%d",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInOption = %p, pstMemCp = %p, pstOutOption = "
        "%p,pstInOption->ulNoOfQopValues = %d,"};
    static_cast<void>(LogListStop(__func__, kTexts, ulRet, stStop, pstInOption, pstMemCp,
                                  pstOutOption, pstInOption->ulNoOfQopValues, nullptr));
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearWWWAuthenticate(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstWWW = static_cast<HttpAuthenticate *>(pvValue);
    // The record is zeroed only after the whole list is gone. Doing it after a stopped clear would
    // drop the pointers to challenges that are still allocated.
    if (HttpDsmClearWWWChallangeAuth(pstMemCp, pstWWW) != 0) return;  // logged; left as it is
    HTTP_DSM_ZERO_RECORD(pstWWW);
}

void HttpDsmClearProxyAuthenticate(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    // The proxy copy fills the same record through the plain copy, so the plain clear is its
    // matching counterpart.
    HttpDsmClearWWWAuthenticate(pstMemCp, pvValue);
}

}  // extern "C"

namespace {
// The challenge list clear traces and logs as the header clear.
constexpr const char *kFunc = "HttpDsmClearWWWAuthenticate";
// Serves two cases: a missing array, logged as null with index 0, and a missing item, logged with
// the array's address and the item's index.
constexpr const char *kNoChallenge =
    "[HTTP] Invalid param. FUNC: %s ExtInfo: pstWWW->ppstChallenge = %p, ulIterChal = %u";
}  // namespace

extern "C" {

// Returns 0 when the list was cleared and 1 when the clear stopped. HttpDsmClearWWWAuthenticate
// relies on this to decide whether the record may be zeroed.
uint32_t HttpDsmClearWWWChallangeAuth(HttpMemCp *pstMemCp, HttpAuthenticate *pstWWW) {
    HTTP_TRACE_AS(kFunc);
    // A count of 0 with a null array passes, since a record that never received a list looks like
    // that.
    if (pstWWW->ulNoOfChallenge != 0 && pstWWW->ppstChallenge == nullptr) {
        HTTP_LOG_AS(2, kFunc, kNoChallenge, static_cast<void *>(nullptr), 0u);
        return 1;
    }
    // Read before the call because ClearListOrStop gets the address of this pointer and may change
    // it, while the lambda needs the original value for its message.
    const void *pvArr = pstWWW->ppstChallenge;
    // The lambda releases the contents of one challenge. Returning false stops the walk, and the
    // stop is handed up as a result of 1.
    bool bCleared = zor::dsm::ClearListOrStop(
        pstMemCp, &pstWWW->ulNoOfChallenge, &pstWWW->ppstChallenge,
        [pvArr](HttpMemCp *pstMem, HttpChallenge *pstChal, uint32_t i) {
            // An absent item ends the clear here, which is why CopyAuthList takes such items out
            // of its count after a failed copy.
            if (pstChal == nullptr) {
                HTTP_LOG_AS(2, kFunc, kNoChallenge, pvArr, static_cast<unsigned>(i));
                return false;
            }
            if (pstChal->enAuthScheme != HTTP_AUTH_SCHEME_BASIC) {
                // An empty parameter list (a failed copy leaves one) has nothing to release.
                if (pstChal->ulNoOfDigestChallenge != 0 &&
                    pstChal->ppstDigestChallenge == nullptr) {
                    HTTP_LOG_AS(2, kFunc,
                                "[HTTP] Invalid param. FUNC: %s ExtInfo: "
                                "pstChal->ppstDigestChallenge = %p",
                                static_cast<void *>(nullptr));
                    return false;
                }
                // A digest list that cannot be cleared stops the outer list too, so the failure
                // reaches HttpDsmClearWWWAuthenticate and the record is left in place.
                if (HttpDsmClearWWWDigestChallangeAuth(pstMem, pstChal) != 0) return false;
            } else {
                HttpApiSmFreeString(pstMem, &pstChal->pstrBasicRealm);
            }
            // With its contents gone the challenge no longer passes for a digest one, so a later
            // look at it would not go to its digest list.
            pstChal->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
            return true;
        });
    return bCleared ? 0 : 1;
}

}  // extern "C"
