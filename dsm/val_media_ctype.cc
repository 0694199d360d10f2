// Content-Type values and the three media type copy steps that Accept-Patch items share.
#include "values_media.h"
#include "diag.h"

// Copies a media type record in three steps, type string, subtype string and parameters, and stops
// at the first one that fails. Each step writes just its own fields of the output, so a caller
// that runs them singly needs all three for a full copy. The parameter copy sits behind a gate
// that settles the empty case, and calling it directly skips that gate. Clearing leaves the fields
// to HttpDsmClearMediaType and then zeroes the record.
HTTP_SOURCE_FILE(124, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;

namespace {
// The parameter steps log as the subtype step.
constexpr const char *kParamFunc = "HttpDsmCopySubMediaTypeInContentType";

// An absent type or subtype string stays absent in the copy.
uint32_t CopyMediaTypeStr(const HttpSmString *pstIn, HttpMemCp *pstMemCp, HttpSmString **ppstOut,
                          const char *pcFunc) {
    uint32_t ulRet = zor::dsm::CopyStrOptional(pstIn, pstMemCp, ppstOut);
    // Lack of memory comes back as a bare kind and is wrapped; other failures are logged below and
    // returned as they came.
    if (ulRet == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] malloc fail FUNC: %s ExtInfo: pstMemCp = %p",
                    static_cast<void *>(pstMemCp));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstMemCp = %p, ",
                    static_cast<void *>(pstMemCp));
    return ulRet;
}
}  // namespace

extern "C" {

uint32_t HttpDsmCopyMediaTypeInContentType(const HttpMediaType *pstIn, HttpMemCp *pstMemCp,
                                           HttpMediaType *pstOut) {
    HTTP_TRACE();
    return CopyMediaTypeStr(pstIn->pstrMediaType, pstMemCp, &pstOut->pstrMediaType, __func__);
}

uint32_t HttpDsmCopySubMediaTypeInContentType(const HttpMediaType *pstIn, HttpMemCp *pstMemCp,
                                              HttpMediaType *pstOut) {
    HTTP_TRACE();
    return CopyMediaTypeStr(pstIn->pstrSubMediaType, pstMemCp, &pstOut->pstrSubMediaType,
                            __func__);
}

uint32_t HttpDsmCopyParamInContentType(const HttpMediaType *pstIn, HttpMemCp *pstMemCp,
                                       HttpMediaType *pstOut) {
    HTTP_TRACE();
    ListStop stStop;
    uint32_t ulRet =
        zor::dsm::CopyNameValueListAt(pstIn->ulNoOfParameter, pstIn->ppstParameter, pstMemCp,
                                      &pstOut->ulNoOfParameter, &pstOut->ppstParameter, &stStop);
    if (ulRet == 0) return 0;
    void *pvMem = pstMemCp;
    // An item failure is recognised by the step and not by the code, because a name-value copy may
    // run out of memory just as the list itself may.
    if (stStop.enStep == ListStop::kItemCopy)
        HTTP_LOG_AS(2, kParamFunc, "[HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo:pstMemCp = %p",
                    pvMem);
    else if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG_AS(2, kParamFunc, "[HTTP] malloc fail FUNC: %s ExtInfo: pstMemCp = %p", pvMem);
    else  // a parameter array too large for the size type
        HTTP_LOG_AS(2, kParamFunc,
                    "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstMemCp = %p, ulNoOfParameter = %u",
                    pvMem, pstIn->ulNoOfParameter);
    return HTTP_ERR_OR_CODE(ulRet);
}

uint32_t HttpDsmValidateParamInContentType(const HttpMediaType *pstIn, HttpMemCp *pstMemCp,
                                           HttpMediaType *pstOut) {
    HTTP_TRACE();
    // A count without an array is carried over as it stands.
    pstOut->ulNoOfParameter = pstIn->ulNoOfParameter;
    // With a count of 3 and no array the output gets 3 and null and the call succeeds, so readers
    // of the copy must test the array as well as the count. A zero count drops the array pointer
    // even if the input has one.
    if (pstIn->ulNoOfParameter == 0 || pstIn->ppstParameter == nullptr) {
        pstOut->ppstParameter = nullptr;
        return 0;
    }
    return HttpDsmCopyParamInContentType(pstIn, pstMemCp, pstOut);
}

uint32_t HttpDsmCopyContentType(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpMediaType *>(pvIn);
    auto *pstOut = static_cast<HttpMediaType *>(pvOut);
    uint32_t ulRet = HttpDsmCopyMediaTypeInContentType(pstIn, pstMemCp, pstOut);
    // A failed step leaves the strings copied before it in pstOut; nothing is undone here.
    if (ulRet == 0) ulRet = HttpDsmCopySubMediaTypeInContentType(pstIn, pstMemCp, pstOut);
    if (ulRet == 0) ulRet = HttpDsmValidateParamInContentType(pstIn, pstMemCp, pstOut);
    return ulRet;
}

void HttpDsmClearContentType(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstValue = static_cast<HttpMediaType *>(pvValue);
    // The fields must be cleared while the record still holds their pointers, so the zeroing
    // follows.
    HttpDsmClearMediaType(pstMemCp, pstValue);
    HTTP_DSM_ZERO_RECORD(pstValue);
}

}  // extern "C"
