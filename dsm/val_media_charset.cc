// Accept-Charset values: charset items, each with an optional qvalue.
#include "values_media.h"
#include "diag.h"

// Copies Accept-Charset values into memory taken from an HttpMemCp and clears them again. The list
// copy checks count and array, then CopyListAt runs the item copy on the entries; an item takes
// over its type, then the charset string, then the qvalue, and stops at the first error. Both
// string steps share one helper that logs under the name of the step that called it. Clearing
// gives back an item's strings before its record is zeroed, and zeroes the header record last.
HTTP_SOURCE_FILE(123, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;

namespace {
// An all-ones count is refused just like zero, before anything is allocated or written to the
// output.
constexpr uint32_t kNoCount = 0xFFFFFFFFu;

// Copies an optional string of a charset item; pcCopyFailText names the string's copy.
uint32_t CopyCharsetStr(const HttpCharset *pstInCharset, HttpMemCp *pstMemCp,
                        HttpCharset *pstOutCharset, const HttpSmString *pstIn,
                        HttpSmString **ppstOut, const char *pcFunc, const char *pcCopyFailText) {
    uint32_t ulRet = zor::dsm::CopyStrOptional(pstIn, pstMemCp, ppstOut);
    if (ulRet == 0) return 0;
    const void *pvIn = pstInCharset;
    void *pvMem = pstMemCp;
    void *pvOut = pstOutCharset;
    // The string copy reports lack of memory as a bare kind, which HTTP_ERR turns into the
    // returned code; other codes go back unchanged.
    if (ulRet == HTTP_KIND_MALLOC_FAILED) {
        // The function name is passed in because __func__ here would name this helper and not the
        // step that called it.
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] malloc fail FUNC: %s ExtInfo: pstInCharset = %p, pstMemCp = %p, "
                    "pstOutCharset = %p",
                    pvIn, pvMem, pvOut);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    HTTP_LOG_AS(2, pcFunc, pcCopyFailText, pvIn, pvMem, pvOut);
    return ulRet;
}
}  // namespace

extern "C" {

uint32_t HttpDsmCopyStrCharset(const HttpCharset *pstInCharset, HttpMemCp *pstMemCp,
                               HttpCharset *pstOutCharset) {
    HTTP_TRACE();
    return CopyCharsetStr(pstInCharset, pstMemCp, pstOutCharset, pstInCharset->pstrCharset,
                          &pstOutCharset->pstrCharset, __func__,
                          "[HTTP] HttpApiSmCopyString reutrn fail FUNC: %s ExtInfo: pstInCharset = "
                          "%p, pstMemCp = %p, pstOutCharset = %p");
}

// The qvalue is optional: with none in the input this step succeeds and the copy has none either.
uint32_t HttpDsmCopyQvalueCharset(const HttpCharset *pstInCharset, HttpMemCp *pstMemCp,
                                  HttpCharset *pstOutCharset) {
    HTTP_TRACE();
    return CopyCharsetStr(pstInCharset, pstMemCp, pstOutCharset, pstInCharset->pstQvalue,
                          &pstOutCharset->pstQvalue, __func__,
                          "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInCharset = "
                          "%p, pstMemCp = %p, pstOutCharset = %p");
}

uint32_t HttpDsmCopyCharset(const HttpCharset *pstInCharset, HttpMemCp *pstMemCp,
                            HttpCharset *pstOutCharset) {
    HTTP_TRACE();
    // The string steps below read pstInCharset unchecked and depend on this test.
    if (pstInCharset == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInCharset = %p",
                 static_cast<const void *>(pstInCharset));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pstOutCharset->enCharsetType = pstInCharset->enCharsetType;
    uint32_t ulRet = HttpDsmCopyStrCharset(pstInCharset, pstMemCp, pstOutCharset);
    // A failed charset string ends the item before the qvalue is tried. The type, already written,
    // stays in the output.
    if (ulRet != 0) return ulRet;
    return HttpDsmCopyQvalueCharset(pstInCharset, pstMemCp, pstOutCharset);
}

uint32_t HttpDsmCopyAcceptCharset(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpAcceptCharset *>(pvIn);
    auto *pstOut = static_cast<HttpAcceptCharset *>(pvOut);
    const uint32_t ulCount = pstIn->ulNoOfCharset;
    const void *pvArr = pstIn->ppstAcptChrsetLst;
    void *pvMem = pstMemCp;
    if (ulCount == 0 || ulCount == kNoCount || pvArr == nullptr) {
        // The count goes through int for %d, so an all-ones count shows as -1 in the log.
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInAcceptCharset = %p, pstMemCp = "
                 "%p, pstOutAcceptCharset = %ppstInAcceptCharset->ulNoOfCharset = %d, "
                 "pstInAcceptCharset->ppstAcptChrsetLst = %p",
                 pvIn, pvMem, pvOut, static_cast<int>(ulCount), pvArr);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    ListStop stStop;
    // A null item reaches the item copy, which refuses it.
    uint32_t ulRet = zor::dsm::CopyListAt(ulCount, pstIn->ppstAcptChrsetLst, pstMemCp,
                                          &pstOut->ulNoOfCharset, &pstOut->ppstAcptChrsetLst,
                                          HttpDsmCopyCharset, &stStop, true);
    if (ulRet == 0) return 0;
    // The stop step is tested before the code, since an item can also fail for lack of memory;
    // that case gets the text that names the item copy.
    if (stStop.enStep == ListStop::kItemCopy)
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyCharset return fail FUNC: %s ExtInfo: pstInAcceptCharset = %p, "
                 "pstMemCp = %p, pstOutAcceptCharset = %p pstInAcceptCharset->ulNoOfCharset = %d, "
                 "pstInAcceptCharset->ppstAcptChrsetLst = %p",
                 pvIn, pvMem, pvOut, static_cast<int>(ulCount), pvArr);
    else if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInAcceptCharset = %p, pstMemCp = %p, "
                 "pstOutAcceptCharset = %p pstInAcceptCharset->ulNoOfCharset = %d, "
                 "pstInAcceptCharset->ppstAcptChrsetLst = %p",
                 pvIn, pvMem, pvOut, static_cast<int>(ulCount), pvArr);
    else  // an item array too large for the size type
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInAcceptCharset = %p, pstMemCp = "
                 "%p, pstOutAcceptCharset = %ppstInAcceptCharset->ulNoOfCharset = %d, "
                 "pstInAcceptCharset->ppstAcptChrsetLst = %p",
                 pvIn, pvMem, pvOut, static_cast<int>(ulCount), pvArr);
    // ulRet may be a bare kind from the list copy or a code that an item copy has already built
    // with HTTP_ERR.
    return HTTP_ERR_OR_CODE(ulRet);
}

// Gives back the strings the item holds but not the item's own block. A null item is accepted and
// left alone.
void HttpDsmClearCharset(HttpMemCp *pstMemCp, HttpCharset *pstCharset) {
    HTTP_TRACE();
    if (pstCharset == nullptr) return;
    zor::dsm::ClearStr(pstMemCp, &pstCharset->pstrCharset);
    zor::dsm::ClearStr(pstMemCp, &pstCharset->pstQvalue);
    // Zeroing must come after the two string clears, because it wipes the pointers they need.
    HTTP_DSM_ZERO_RECORD(pstCharset);
}

void HttpDsmClearAcceptCharset(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstValue = static_cast<HttpAcceptCharset *>(pvValue);
    zor::dsm::ClearList(pstMemCp, &pstValue->ulNoOfCharset, &pstValue->ppstAcptChrsetLst,
                        HttpDsmClearCharset);
    HTTP_DSM_ZERO_RECORD(pstValue);
}

}  // extern "C"
