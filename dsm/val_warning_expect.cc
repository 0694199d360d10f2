// Expect values: copy and clear.
#include "values_warning.h"

// Copies and clears Expect headers, whose items hold a type and an optional extension with a
// name-value pair and parameters. The header copy rejects an empty list and passes on to the list
// step, where a local lambda copies an item and calls the extension copy if there is one. The
// failing level logs first and its callers may add their own line. Clearing follows the same
// nesting from the inside out, giving back contents before the block that holds them.
HTTP_SOURCE_FILE(115, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;
using zor::dsm::LogPtr;

extern "C" {

// Expects both records to exist, as it reads and writes them unchecked. The name-value pair is
// part of the record, so it is copied in place without an allocation.
uint32_t HttpDsmCopyExpectExt(const HttpExpectExt *pstInExpectExt, HttpMemCp *pstMemCp,
                              HttpExpectExt *pstOutExpectExt) {
    HTTP_TRACE();
    uint32_t ulRet =
        HttpDsmCopyNameValue(&pstInExpectExt->stNameValue, pstMemCp, &pstOutExpectExt->stNameValue);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo: pstInExpectExt = %p, "
                 "pstMemCp = %p, pstOutExpectExt = %p",
                 LogPtr(pstInExpectExt), LogPtr(pstMemCp), LogPtr(pstOutExpectExt));
        return ulRet;
    }
    // Count and array are set before the early return, so an extension without parameters ends up
    // with 0 and null whatever the output held before.
    pstOutExpectExt->ulNoOfParameter = pstInExpectExt->ulNoOfParameter;
    pstOutExpectExt->ppstParameter = nullptr;
    // No parameters: no array (a zero-length block is no list, and page memory refuses one).
    if (pstInExpectExt->ulNoOfParameter == 0) return 0;
    ListStop stStop;
    // This is the result for a count without an array, since the list copy below is then skipped.
    ulRet = HTTP_KIND_INVALID_PARAM;
    if (pstInExpectExt->ppstParameter != nullptr) {
        // A null parameter reaches the name-value copy, which refuses it.
        ulRet = zor::dsm::CopyListAt(pstInExpectExt->ulNoOfParameter, pstInExpectExt->ppstParameter,
                                     pstMemCp, &pstOutExpectExt->ulNoOfParameter,
                                     &pstOutExpectExt->ppstParameter, HttpDsmCopyNameValue, &stStop,
                                     true);
        if (ulRet == 0) return 0;
    }
    if (ulRet == HTTP_KIND_INVALID_PARAM) {
        // A count without an array, or one too large to allocate.
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInExpectExt = %p, pstMemCp = %p, "
                 "pstOutExpectExt = %p",
                 LogPtr(pstInExpectExt), LogPtr(pstMemCp), LogPtr(pstOutExpectExt));
    } else {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInExpectExt = %p, pstMemCp = %p, "
                 "pstOutExpectExt = %p",
                 LogPtr(pstInExpectExt), LogPtr(pstMemCp), LogPtr(pstOutExpectExt));
    }
    // The list copy's own failures are bare kinds, while a code passed up from a parameter copy
    // may be wrapped already.
    return HTTP_ERR_OR_CODE(ulRet);
}

// Needs a non-empty array, which HttpDsmCopyExpect checks; the null-item log below indexes it
// directly.
uint32_t HttpDsmCopyAllExpections(uint32_t ulCount, const HttpExpectHdr *pstInExpect,
                                  HttpExpectHdr *pstOutExpect, HttpMemCp *pstMemCp) {
    HTTP_TRACE();
    // Inside the lambda __func__ would be the name of its call operator, so the outer name is
    // captured for the logs there.
    const char *pcFuncName = __func__;
    // An extension is copied whatever the type, so a 100-continue item with one keeps it.
    auto copyItem = [&](const HttpExpectation *pstIn, HttpMemCp *pstMem,
                        HttpExpectation *pstOut) -> uint32_t {
        pstOut->enExpectType = pstIn->enExpectType;
        // Nulling comes before the test so that an item without an extension is complete at once,
        // and one whose allocation fails holds no stale pointer.
        pstOut->pstExpectExt = nullptr;
        if (pstIn->pstExpectExt == nullptr) return 0;
        // The block is stored in the item straight away, so clearing the item still finds it when
        // the extension copy fails.
        pstOut->pstExpectExt = zor::dsm::AllocZero<HttpExpectExt>(pstMem);
        if (pstOut->pstExpectExt == nullptr) {
            HTTP_LOG_AS(2, pcFuncName,
                        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInExpect = %p, pstMemCp = %p, "
                        "pstOutExpect = %p",
                        LogPtr(pstInExpect), LogPtr(pstMem), LogPtr(pstOutExpect));
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        uint32_t ulRet = HttpDsmCopyExpectExt(pstIn->pstExpectExt, pstMem, pstOut->pstExpectExt);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFuncName,
                        "[HTTP] HttpDsmCopyExpectExt return fail FUNC: %s ExtInfo: pstInExpect = "
                        "%p, pstMemCp = %p, pstOutExpect = %p",
                        LogPtr(pstInExpect), LogPtr(pstMem), LogPtr(pstOutExpect));
        }
        return ulRet;
    };
    ListStop stStop;
    // Without the trailing true that the other list copies pass, a null entry stops the list copy
    // itself. The lambda depends on this, because it reads pstIn unchecked.
    uint32_t ulRet = zor::dsm::CopyListAt(ulCount, pstInExpect->ppstExpect, pstMemCp,
                                          &pstOutExpect->ulNoOfExpect, &pstOutExpect->ppstExpect,
                                          copyItem, &stStop);
    // An item failure has already been logged by the lambda, so it is returned without a second
    // line.
    if (ulRet == 0 || stStop.enStep == ListStop::kItemCopy) return ulRet;
    // For a list whose second entry is null, ulIndex is 1 and the log shows ppstExpect[1].
    if (stStop.enStep == ListStop::kNullItem) {
        HTTP_LOG(
            2,
            "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInExpect = %p,pstInExpect->ulNoOfExpect "
            "= %u,pstInExpect->ppstExpect = %p,pstInExpect->ppstExpect[%u] = %p",
            LogPtr(pstInExpect), pstInExpect->ulNoOfExpect, LogPtr(pstInExpect->ppstExpect),
            stStop.ulIndex, LogPtr(pstInExpect->ppstExpect[stStop.ulIndex]));
    } else {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInExpect = %p, pstMemCp = %p, "
                 "pstOutExpect = %p",
                 LogPtr(pstInExpect), LogPtr(pstMemCp), LogPtr(pstOutExpect));
    }
    return HTTP_ERR_OR_CODE(ulRet);
}

// Both untyped pointers must point to HttpExpectHdr records. A refused header leaves the output
// untouched.
uint32_t HttpDsmCopyExpect(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInExpect = static_cast<const HttpExpectHdr *>(pvIn);
    auto *pstOutExpect = static_cast<HttpExpectHdr *>(pvOut);
    if (pstInExpect->ppstExpect == nullptr || pstInExpect->ulNoOfExpect == 0) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInExpect = %p, pstMemCp = %p, "
                 "pstOutExpect = %p",
                 LogPtr(pstInExpect), LogPtr(pstMemCp), LogPtr(pstOutExpect));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return HttpDsmCopyAllExpections(pstInExpect->ulNoOfExpect, pstInExpect, pstOutExpect, pstMemCp);
}

// Null is accepted because items without an extension are cleared through here too. The
// extension's own block stays with the caller, who must release it.
void HttpDsmClearExpectExt(HttpMemCp *pstMemCp, HttpExpectExt *pstExpectExt) {
    HTTP_TRACE();
    if (pstExpectExt == nullptr) return;
    HttpDsmClearNameValue(pstMemCp, &pstExpectExt->stNameValue);
    zor::dsm::ClearList(pstMemCp, &pstExpectExt->ulNoOfParameter, &pstExpectExt->ppstParameter,
                        HttpDsmClearNameValue);
    HTTP_DSM_ZERO_RECORD(pstExpectExt);
}

void HttpDsmClearExpect(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstExpect = static_cast<HttpExpectHdr *>(pvValue);
    zor::dsm::ClearList(pstMemCp, &pstExpect->ulNoOfExpect, &pstExpect->ppstExpect,
                        [](HttpMemCp *pstMem, HttpExpectation *pstItem) {
                            // The order matters: the extension's contents need the block, and the
                            // pointer is nulled once the block has been released.
                            HttpDsmClearExpectExt(pstMem, pstItem->pstExpectExt);
                            zor::dsm::Release(pstMem, pstItem->pstExpectExt);
                            pstItem->pstExpectExt = nullptr;
                        });
    HTTP_DSM_ZERO_RECORD(pstExpect);
}

}  // extern "C"
