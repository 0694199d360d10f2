// Warning values: copy, clear, and the merge the response cache uses when it updates the headers
// of one message from another.
#include "values_warning.h"

// Copies and clears Warning values, and merges into one header the values of another whose
// warn-codes it lacks. The merge first selects source indexes, then allocates an array for old and
// new values together, fills it with fresh copies of both, and only then switches the destination
// over to it. A failure on the way therefore leaves the destination as it was. One limit,
// kHttpDsmMaxWarningNum, bounds the selection, the index list on the stack and the merged count.
HTTP_SOURCE_FILE(120, HTTP_LOGMOD_DSM)

using zor::dsm::AllocArray;
using zor::dsm::AllocZero;
using zor::dsm::ListStop;
using zor::dsm::LogPtr;

namespace {

// The agent string is part of the value and is cleared in place, while text and date are separate
// blocks. A value without a date hands null to Release.
void ClearWarningValue(HttpMemCp *pstMemCp, HttpWarningValue *pstValue) {
    HttpApiSmClearString(pstMemCp, &pstValue->stWarnAgent);
    HttpApiSmFreeString(pstMemCp, &pstValue->pstrWarnText);
    zor::dsm::Release(pstMemCp, pstValue->pstWarnDate);
    pstValue->pstWarnDate = nullptr;
}

// A destination with a count but no array holds nothing.
uint32_t DstCount(const HttpWarningHdr *pstDstWarning) {
    // A count of 3 with a null array yields 0, so the merge loops do not index the missing array.
    return pstDstWarning->ppstWarningValue == nullptr ? 0 : pstDstWarning->ulNoOfWarningValue;
}

}  // namespace

extern "C" {

uint32_t HttpDsmCopyWarningValue(const HttpWarningValue *pstInWarningValue, HttpMemCp *pstMemCp,
                                 HttpWarningValue *pstOutWarningValue) {
    HTTP_TRACE();
    if (pstInWarningValue == nullptr || pstOutWarningValue == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInWarningValue = %p, pstMemCp = %p, "
                 "pstOutWarningValue = %p",
                 LogPtr(pstInWarningValue), LogPtr(pstMemCp), LogPtr(pstOutWarningValue));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pstOutWarningValue->enWarnCode = pstInWarningValue->enWarnCode;
    // Both pointers are nulled before the first call that can fail, so clearing a half-copied
    // value finds no stale pointer.
    pstOutWarningValue->pstrWarnText = nullptr;
    pstOutWarningValue->pstWarnDate = nullptr;
    // The agent is part of the value and is copied in every case; the text may be absent and is
    // tried only after the agent has succeeded.
    uint32_t ulRet = HttpApiSmCopyString(pstMemCp, &pstInWarningValue->stWarnAgent,
                                         &pstOutWarningValue->stWarnAgent);
    if (ulRet == 0) {
        ulRet = zor::dsm::CopyStrOptional(pstInWarningValue->pstrWarnText, pstMemCp,
                                          &pstOutWarningValue->pstrWarnText);
    }
    // Lack of memory is let through here so that it shares the log and return below with a failed
    // date allocation.
    if (ulRet != 0 && ulRet != HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInWarningValue = "
                 "%p, pstMemCp = %p, pstOutWarningValue = %p",
                 LogPtr(pstInWarningValue), LogPtr(pstMemCp), LogPtr(pstOutWarningValue));
        return ulRet;
    }
    if (ulRet == 0 && pstInWarningValue->pstWarnDate != nullptr) {
        pstOutWarningValue->pstWarnDate = AllocZero<HttpDate>(pstMemCp);
        if (pstOutWarningValue->pstWarnDate == nullptr) {
            ulRet = HTTP_KIND_MALLOC_FAILED;
        } else {
            // The date is copied byte for byte, which is a full copy only while HttpDate owns no
            // memory of its own.
            HTTP_MEMCPY_S(pstOutWarningValue->pstWarnDate, sizeof(HttpDate),
                          pstInWarningValue->pstWarnDate, sizeof(HttpDate));
        }
    }
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInWarningValue = %p, pstMemCp = %p, "
                 "pstOutWarningValue = %p",
                 LogPtr(pstInWarningValue), LogPtr(pstMemCp), LogPtr(pstOutWarningValue));
        // Only the bare out-of-memory kind gets this far; other codes have already been returned.
        return HTTP_ERR(ulRet);
    }
    return 0;
}

uint32_t HttpDsmCopyWarning(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInWarning = static_cast<const HttpWarningHdr *>(pvIn);
    auto *pstOutWarning = static_cast<HttpWarningHdr *>(pvOut);
    // Starting from this kind sends an empty header down the same log and return path as a failed
    // list copy.
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    ListStop stStop;
    if (pstInWarning->ulNoOfWarningValue != 0 && pstInWarning->ppstWarningValue != nullptr) {
        // A null value reaches the value copy, which refuses it.
        ulRet = zor::dsm::CopyListAt(
            pstInWarning->ulNoOfWarningValue, pstInWarning->ppstWarningValue, pstMemCp,
            &pstOutWarning->ulNoOfWarningValue, &pstOutWarning->ppstWarningValue,
            HttpDsmCopyWarningValue, &stStop, true);
        if (ulRet == 0) return 0;
    }
    const char *pcFmt = zor::dsm::ListStopText(
        ulRet, stStop,
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInWarning = %p, pstMemCp = %p, "
        "pstOutWarning = %p",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInWarning = %p, pstMemCp = %p, "
        "pstOutWarning = %p",
        "[HTTP] HttpDsmCopyWarningValue return fail FUNC: %s ExtInfo: pstInWarning = %p, "
        "pstMemCp = %p, pstOutWarning = %p");
    // The chosen text is filled from this one argument list, so the three texts must keep the same
    // placeholders in the same order.
    HTTP_LOG(2, pcFmt, LogPtr(pstInWarning), LogPtr(pstMemCp), LogPtr(pstOutWarning));
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearWarning(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstWarning = static_cast<HttpWarningHdr *>(pvValue);
    zor::dsm::ClearList(pstMemCp, &pstWarning->ulNoOfWarningValue, &pstWarning->ppstWarningValue,
                        ClearWarningValue);
    HTTP_DSM_ZERO_RECORD(pstWarning);
}

// Writes to pulIndexList the positions of the source values to add, as many as fit under ulLimit
// beside the destination's own. With a limit of 5 and 3 destination values it chooses at most 2.
// The list must have room for that many entries, and after an early return the count is 0.
void HttpDsmCopyNonExistWarningGetList(const HttpWarningHdr *pstSrcWarning,
                                       const HttpWarningHdr *pstDstWarning, uint32_t *pulCount,
                                       uint32_t *pulIndexList, uint32_t ulLimit) {
    HTTP_TRACE();
    *pulCount = 0;
    const uint32_t ulDstNum = DstCount(pstDstWarning);
    if (ulDstNum >= ulLimit || pstSrcWarning->ppstWarningValue == nullptr) return;
    HttpWarningValue *const *ppstDst = pstDstWarning->ppstWarningValue;
    // The destination is checked for null entries once up front, because the comparison below
    // dereferences them for each source value.
    for (uint32_t j = 0; j < ulDstNum; ++j) {
        if (ppstDst[j] == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] Invalid Param FUNC: %s ExtInfo: pstDstWarning = %p, "
                     "pstDstWarning->ppstWarningValue = %p, "
                     "pstDstWarning->ppstWarningValue[%u] = %p",
                     LogPtr(pstDstWarning), LogPtr(ppstDst), j, LogPtr(ppstDst[j]));
            return;
        }
    }
    HttpWarningValue *const *ppstSrc = pstSrcWarning->ppstWarningValue;
    uint32_t ulChosen = 0;
    for (uint32_t i = 0; i < pstSrcWarning->ulNoOfWarningValue && ulDstNum + ulChosen < ulLimit;
         ++i) {
        // A null source value drops the choices made so far too, since the count is written only
        // at the end. One that lies beyond the point where the limit is reached is not noticed.
        if (ppstSrc[i] == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] Invalid Param FUNC: %s ExtInfo: pstSrcWarning = %p, "
                     "pstSrcWarning->ppstWarningValue = %p, "
                     "pstSrcWarning->ppstWarningValue[%u] = %p",
                     LogPtr(pstSrcWarning), LogPtr(ppstSrc), i, LogPtr(ppstSrc[i]));
            return;
        }
        // Only the warn-code decides; later source values are compared with the destination
        // as it was, so two equal new codes are both taken.
        bool bExists = false;
        // With destination codes A and B and source codes B, C, C, the first source value is
        // skipped and positions 1 and 2 are chosen.
        for (uint32_t j = 0; j < ulDstNum && !bExists; ++j)
            bExists = ppstDst[j]->enWarnCode == ppstSrc[i]->enWarnCode;
        if (!bExists) pulIndexList[ulChosen++] = i;
    }
    *pulCount = ulChosen;
}

// Fills ppstNewArray with new copies, the destination's values first and the chosen source values
// after them. It undoes nothing on failure; the caller clears the array.
uint32_t HttpDsmCopyAllNonExistWarnings(uint32_t ulNewCount, const HttpWarningHdr *pstDstWarning,
                                        HttpMemCp *pstMemCp, const HttpWarningHdr *pstSrcWarning,
                                        uint32_t ulOldCount, HttpWarningValue **ppstNewArray,
                                        const uint32_t *pulIndexList) {
    HTTP_TRACE();
    for (uint32_t i = 0; i < ulNewCount; ++i) {
        // With 2 old values and an index list of 1, 3, slots 0 and 1 come from the destination,
        // slot 2 from source value 1 and slot 3 from source value 3.
        const HttpWarningValue *pstIn =
            i < ulOldCount ? pstDstWarning->ppstWarningValue[i]
                           : pstSrcWarning->ppstWarningValue[pulIndexList[i - ulOldCount]];
        auto *pstOut = AllocZero<HttpWarningValue>(pstMemCp);
        if (pstOut == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: pstSrcWarning = %p, pstMemCp = %p, "
                     "pstDstWarning = %p",
                     LogPtr(pstSrcWarning), LogPtr(pstMemCp), LogPtr(pstDstWarning));
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        // The block enters the array before it is filled, so the caller's cleanup also reaches a
        // value whose copy failed halfway.
        ppstNewArray[i] = pstOut;
        uint32_t ulRet = HttpDsmCopyWarningValue(pstIn, pstMemCp, pstOut);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCopyWarningValue return fail FUNC: %s ExtInfo: pstSrcWarning "
                     "= %p, pstMemCp = %p, pstDstWarning = %p",
                     LogPtr(pstSrcWarning), LogPtr(pstMemCp), LogPtr(pstDstWarning));
            return ulRet;
        }
    }
    return 0;
}

uint32_t HttpDsmCopyNonExistWarning(const HttpWarningHdr *pstSrcWarning, HttpMemCp *pstMemCp,
                                    HttpWarningHdr *pstDstWarning) {
    HTTP_TRACE();
    // An empty source is an error, whereas a full destination or a source with nothing new counts
    // as success.
    if (pstSrcWarning == nullptr || pstMemCp == nullptr || pstDstWarning == nullptr ||
        pstSrcWarning->ulNoOfWarningValue == 0 || pstSrcWarning->ppstWarningValue == nullptr) {
        // This log also runs when either header is null, which is why the counts are read through
        // a test.
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstSrcWarning = %p, pstMemCp = %p, "
                 "pstDstWarning = %p, ulSrcNum=[%lu], ulDstNum=[%lu].",
                 LogPtr(pstSrcWarning), LogPtr(pstMemCp), LogPtr(pstDstWarning),
                 static_cast<unsigned long>(pstSrcWarning ? pstSrcWarning->ulNoOfWarningValue : 0),
                 static_cast<unsigned long>(pstDstWarning ? pstDstWarning->ulNoOfWarningValue : 0));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    const uint32_t ulOldCount = DstCount(pstDstWarning);
    if (ulOldCount >= kHttpDsmMaxWarningNum) return 0;
    // The list has as many slots as the limit passed to the selection, so the chosen indexes
    // cannot overrun it.
    uint32_t aulIndexList[kHttpDsmMaxWarningNum] = {};
    uint32_t ulChosen = 0;
    HttpDsmCopyNonExistWarningGetList(pstSrcWarning, pstDstWarning, &ulChosen, aulIndexList,
                                      kHttpDsmMaxWarningNum);
    // Zero also covers a null entry met during selection; the merge then succeeds without changing
    // the destination.
    if (ulChosen == 0) return 0;
    uint32_t ulNewCount = ulOldCount + ulChosen;  // at most the limit
    HttpWarningValue **ppstNewArray = nullptr;
    if (AllocArray(pstMemCp, ulNewCount, &ppstNewArray) != 0) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstSrcWarning = %p, pstMemCp = %p, "
                 "pstDstWarning = %p",
                 LogPtr(pstSrcWarning), LogPtr(pstMemCp), LogPtr(pstDstWarning));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    uint32_t ulRet = HttpDsmCopyAllNonExistWarnings(
        ulNewCount, pstDstWarning, pstMemCp, pstSrcWarning, ulOldCount, ppstNewArray, aulIndexList);
    if (ulRet != 0) {
        // The destination keeps its old values; what this merge made goes back.
        zor::dsm::ClearList(pstMemCp, &ulNewCount, &ppstNewArray, ClearWarningValue);
        return ulRet;
    }
    // The old array and values stay in the memory: other code may still reach them.
    pstDstWarning->ulNoOfWarningValue = ulNewCount;
    pstDstWarning->ppstWarningValue = ppstNewArray;
    return 0;
}

}  // extern "C"
