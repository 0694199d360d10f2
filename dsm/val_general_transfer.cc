// Transfer-Encoding values: the list of transfer-codings with their parameters.
#include "values_general.h"
#include "diag.h"

// Deep-copies and releases a Transfer-Encoding value: a counted array of pointers to codings, each
// with an optional attribute string and a counted array of name/value parameters.
// HttpDsmCopyTransferEncoding hands HttpDsmCopyTransferCoding to the shared list copier as the
// item step, and that step passes on to HttpDsmCopyAllTransferCodingParam when there are
// parameters. The clears follow the same nesting. A ListStop record carries the step and index of
// a failure back from the list copier, and it selects the log text. The copy functions do no
// cleanup of their own when they fail.
HTTP_SOURCE_FILE(118, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;

extern "C" {

// Expects a count above 0 and a non-null parameter array; HttpDsmCopyTransferCoding checks both
// before it calls. Neither pointer is tested again here.
uint32_t HttpDsmCopyAllTransferCodingParam(const HttpTransCoding *pstIn, HttpMemCp *pstMemCp,
                                           HttpTransCoding *pstOut, uint32_t ulCount) {
    HTTP_TRACE();
    ListStop stStop;
    uint32_t ulRet = zor::dsm::CopyNameValueListAt(ulCount, pstIn->ppstParameter, pstMemCp,
                                                   &pstOut->ulNoOfParameter,
                                                   &pstOut->ppstParameter, &stStop);
    if (ulRet == 0) return 0;
    // The step is tested before the code, because an item copy can itself run out of memory. Such
    // a failure is logged as a failed name/value copy, and the malloc text is left for the list
    // copier's own allocations.
    if (stStop.enStep == ListStop::kItemCopy)
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo: pstInTransferCoding = "
                 "%p, pstMemCp = %p, pstOutTransferCoding = %p",
                 static_cast<const void *>(pstIn), static_cast<void *>(pstMemCp),
                 static_cast<void *>(pstOut));
    else if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInTransferCoding = %p, pstMemCp = %p, "
                 "pstOutTransferCoding = %p",
                 static_cast<const void *>(pstIn), static_cast<void *>(pstMemCp),
                 static_cast<void *>(pstOut));
    else  // a parameter array too large for the size type
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInTransferCoding = %p, pstMemCp = %p, "
                 "pstOutTransferCoding = %p",
                 static_cast<const void *>(pstIn), static_cast<void *>(pstMemCp),
                 static_cast<void *>(pstOut));
    return HTTP_ERR_OR_CODE(ulRet);
}

uint32_t HttpDsmCopyTransferCoding(const HttpTransCoding *pstInTransferCoding,
                                   HttpMemCp *pstMemCp, HttpTransCoding *pstOutTransferCoding) {
    HTTP_TRACE();
    const void *pvIn = pstInTransferCoding;
    void *pvOut = pstOutTransferCoding;
    // Guards direct callers. In a list copy a null item is reported as kNullItem by the copier,
    // before this function runs.
    if (pstInTransferCoding == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInTransferCoding = %p, pstMemCp = %p, "
                 "pstOutTransferCoding = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pstOutTransferCoding->enTransCodingType = pstInTransferCoding->enTransCodingType;
    uint32_t ulRet = zor::dsm::CopyStrOptional(pstInTransferCoding->pstrExtEncodingAttr, pstMemCp,
                                               &pstOutTransferCoding->pstrExtEncodingAttr);
    // The string copy reports this failure as a bare kind, so HTTP_ERR builds the full error from
    // it. Other codes are returned as they came.
    if (ulRet == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInTransferCoding = %p, pstMemCp = %p, "
                 "pstOutTransferCoding = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInTransferCoding = "
                 "%p, pstMemCp = %p, pstOutTransferCoding = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut);
        return ulRet;
    }
    const uint32_t ulCount = pstInTransferCoding->ulNoOfParameter;
    // Written before the array is looked at: a source with count 3 and a null array succeeds and
    // leaves 3 in the destination. Readers must therefore test the array as well as the count.
    pstOutTransferCoding->ulNoOfParameter = ulCount;
    // Without a parameter array the count stays as it was written.
    if (ulCount == 0 || pstInTransferCoding->ppstParameter == nullptr) return 0;
    return HttpDsmCopyAllTransferCodingParam(pstInTransferCoding, pstMemCp, pstOutTransferCoding,
                                             ulCount);
}

uint32_t HttpDsmCopyTransferEncoding(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpTransferEncodingHdr *>(pvIn);
    auto *pstOut = static_cast<HttpTransferEncodingHdr *>(pvOut);
    const uint32_t ulCount = pstIn->ulNoOfTransCoding;
    // A count without an array is accepted: 2 with a null array gives 2 and nullptr in the
    // destination, and success.
    if (ulCount == 0 || pstIn->ppstTransCoding == nullptr) {
        pstOut->ulNoOfTransCoding = ulCount;
        pstOut->ppstTransCoding = nullptr;
        return 0;
    }
    ListStop stStop;
    uint32_t ulRet = zor::dsm::CopyListAt(ulCount, pstIn->ppstTransCoding, pstMemCp,
                                          &pstOut->ulNoOfTransCoding, &pstOut->ppstTransCoding,
                                          HttpDsmCopyTransferCoding, &stStop);
    if (ulRet == 0) return 0;
    const void *pvArr = pstIn->ppstTransCoding;
    switch (stStop.enStep) {
        case ListStop::kNullItem:
            HTTP_LOG(2,
                     "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInTransferEncoding = %p, "
                     "pstInTransferEncoding->ulNoOfTransCoding = %u, "
                     "pstInTransferEncoding->ppstTransCoding = %p, "
                     "pstInTransferEncoding->ppstTransCoding[%u] = %p",
                     pvIn, ulCount, pvArr, stStop.ulIndex, static_cast<const void *>(nullptr));
            break;
        // The item step has already logged its own failure. A parameter that cannot be copied thus
        // gives a line from HttpDsmCopyAllTransferCodingParam and then this one, which adds the
        // header's pointers.
        case ListStop::kItemCopy:
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCopyTransferCoding return fail FUNC: %s ExtInfo: "
                     "pstInTransferEncoding = %p, pstMemCp = %p, pstOutTransferEncoding = %p",
                     pvIn, static_cast<void *>(pstMemCp), pvOut);
            break;
        // The steps left are those where the list copier fails on its own, so here the code and
        // not the step tells the causes apart.
        default:
            if (ulRet == HTTP_KIND_MALLOC_FAILED)
                HTTP_LOG(2,
                         "[HTTP] malloc fail FUNC: %s ExtInfo: pstInTransferEncoding = %p, "
                         "pstMemCp = %p, pstOutTransferEncoding = %p",
                         pvIn, static_cast<void *>(pstMemCp), pvOut);
            else  // an item array too large for the size type
                HTTP_LOG(2,
                         "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInTransferEncoding = %p, "
                         "pstInTransferEncoding->ulNoOfTransCoding = %u, "
                         "pstInTransferEncoding->ppstTransCoding = %p",
                         pvIn, ulCount, pvArr);
            break;
    }
    return HTTP_ERR_OR_CODE(ulRet);
}

// Item callback of the list clear below. The string and the parameters go first, since zeroing the
// record loses the pointers to them; the record's own memory is not released here.
void HttpDsmClearTransferCoding(HttpMemCp *pstMemCp, HttpTransCoding *pstTransCoding) {
    HTTP_TRACE();
    zor::dsm::ClearStr(pstMemCp, &pstTransCoding->pstrExtEncodingAttr);
    zor::dsm::ClearNameValueList(pstMemCp, &pstTransCoding->ulNoOfParameter,
                                 &pstTransCoding->ppstParameter);
    HTTP_DSM_ZERO_RECORD(pstTransCoding);
}

void HttpDsmClearTransferEncoding(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstValue = static_cast<HttpTransferEncodingHdr *>(pvValue);
    zor::dsm::ClearList(pstMemCp, &pstValue->ulNoOfTransCoding, &pstValue->ppstTransCoding,
                        HttpDsmClearTransferCoding);
    HTTP_DSM_ZERO_RECORD(pstValue);
}

}  // extern "C"
