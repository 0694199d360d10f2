// Age, Cache-Control, Pragma, entity-tag validators, dates, Range and Content-Range values:
// copy and clear.
#include "values_cache.h"

// Deep copies and clears header values for caching, validators, dates and ranges. Copies take an
// input record, a pool and an output record, and clears release what the output owns and then zero
// it. Lists go through shared helpers that report in a ListStop where they stopped, and the caller
// picks its log text from that. Return values mix bare kinds with finished codes, so bare kinds
// are wrapped before they leave an entry point. Pointer fields are often set to null before any
// allocation, which keeps a half-filled output clearable.
HTTP_SOURCE_FILE(121, HTTP_LOGMOD_DSM)

using zor::dsm::AllocZero;
using zor::dsm::ListStop;
using zor::dsm::LogPtr;

namespace {

// A new entity-tag record filled from pstIn. Returns 0, a bare kind 7 (record not allocated)
// or the tag copy's code.
uint32_t NewEntityTag(const HttpEntityTag *pstIn, HttpMemCp *pstMemCp, HttpEntityTag **ppstOut) {
    *ppstOut = AllocZero<HttpEntityTag>(pstMemCp);
    // Returned unwrapped on purpose: the If-Range copy compares with this kind to tell a missing
    // record from a failed tag copy.
    if (*ppstOut == nullptr) return HTTP_KIND_MALLOC_FAILED;
    // If the tag copy fails, the record stays in *ppstOut, where the header's clear can find and
    // release it.
    return HttpDsmCopyEntityTag(pstIn, pstMemCp, *ppstOut);
}

// Frees the text but not the record, so it serves both ClearEntityTag, which releases the record
// next, and the list clear in HttpDsmClearIfMatch.
void ClearEntityTagFields(HttpMemCp *pstMemCp, HttpEntityTag *pstTag) {
    zor::dsm::ClearStr(pstMemCp, &pstTag->pstrOpaqueTag);
}

// The text goes first because its pointer lives in the record. Null is accepted, and setting the
// slot to null makes a second call harmless.
void ClearEntityTag(HttpMemCp *pstMemCp, HttpEntityTag **ppstTag) {
    if (*ppstTag == nullptr) return;
    ClearEntityTagFields(pstMemCp, *ppstTag);
    zor::dsm::Release(pstMemCp, *ppstTag);
    *ppstTag = nullptr;
}

}  // namespace

extern "C" {

uint32_t HttpDsmCopyAge(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInAge = static_cast<const HttpAgeHdr *>(pvIn);
    auto *pstOutAge = static_cast<HttpAgeHdr *>(pvOut);
    // HTTP_INVALID_ID marks an age that was not set. It is refused before the output is touched;
    // other values are copied without a range check.
    if (pstInAge->ulAgeValue == HTTP_INVALID_ID) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInAge = %p, pstMemCp = %p, "
                 "pstOutAge = %p",
                 LogPtr(pstInAge), LogPtr(pstMemCp), LogPtr(pstOutAge));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pstOutAge->ulAgeValue = pstInAge->ulAgeValue;
    return 0;
}

// ---- Cache-Control ----

uint32_t HttpDsmCopyAllCacheCtrlfeilds(const HttpCacheDirective *pstInCacheCtrlVal,
                                       HttpMemCp *pstMemCp, HttpCacheDirective *pstOutCacheCtrlVal,
                                       uint32_t ulCount) {
    // Expects a count above zero and a non-null array, both tested by HttpDsmCopyCacheCtrlValue.
    // The helper gets the addresses of the output count and array, so it sets both fields.
    HTTP_TRACE();
    HttpFieldNameList *pstOutNames = &pstOutCacheCtrlVal->stFieldNameList;
    ListStop stStop;
    // A null name reaches the string copy, which refuses it.
    uint32_t ulRet = zor::dsm::CopyStrListAt(
        ulCount, pstInCacheCtrlVal->stFieldNameList.ppstFieldName, pstMemCp,
        &pstOutNames->ulNoOfFieldName, &pstOutNames->ppstFieldName, &stStop);
    if (ulRet == 0) return 0;
    // An array too large to size counts as not allocated.
    const char *pcNoMemory =
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInCacheCtrlVal = %p, pstMemCp = %p, "
        "pstOutCacheCtrlVal = %p";
    // The first two texts are the refused-input and the not-allocated case, given the same string
    // here; the third is a failed string copy. All take the same three pointers, so one log call
    // serves them.
    HTTP_LOG(2,
             zor::dsm::ListStopText(ulRet, stStop, pcNoMemory, pcNoMemory,
                                    "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: "
                                    "pstInCacheCtrlVal = %p, pstMemCp = %p, "
                                    "pstOutCacheCtrlVal = %p"),
             LogPtr(pstInCacheCtrlVal), LogPtr(pstMemCp), LogPtr(pstOutCacheCtrlVal));
    // ulRet can be a bare kind from the helper or a finished code from the string copy; the macro
    // accepts either.
    return HTTP_ERR_OR_CODE(ulRet);
}

// Also the item callback of HttpDsmCopyCacheCtrl, which lets null directives through and relies on
// the test below to stop them.
uint32_t HttpDsmCopyCacheCtrlValue(const HttpCacheDirective *pstInCacheCtrlVal, HttpMemCp *pstMemCp,
                                   HttpCacheDirective *pstOutCacheCtrlVal) {
    HTTP_TRACE();
    if (pstInCacheCtrlVal == nullptr || pstOutCacheCtrlVal == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInCacheCtrlVal = %p",
                 LogPtr(pstInCacheCtrlVal));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pstOutCacheCtrlVal->enCacheCtrlType = pstInCacheCtrlVal->enCacheCtrlType;
    // Set before the type is looked at, so a directive of another type ends with no text even if
    // its input record carries some.
    pstOutCacheCtrlVal->pstrExtension = nullptr;
    // Only an extension directive keeps its text.
    if (pstInCacheCtrlVal->enCacheCtrlType == HTTP_CACHE_CTRL_EXTENSION) {
        uint32_t ulRet = zor::dsm::CopyStrOptional(pstInCacheCtrlVal->pstrExtension, pstMemCp,
                                                   &pstOutCacheCtrlVal->pstrExtension);
        // This bare kind still has to be wrapped. The branch after it handles codes that are
        // complete and returns them unchanged.
        if (ulRet == HTTP_KIND_MALLOC_FAILED) {
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: pstInCacheCtrlVal = %p, pstMemCp = %p, "
                     "pstOutCacheCtrlVal = %p",
                     LogPtr(pstInCacheCtrlVal), LogPtr(pstMemCp), LogPtr(pstOutCacheCtrlVal));
            return HTTP_ERR(ulRet);
        }
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInCacheCtrlVal "
                     "= %p, pstMemCp = %p, pstOutCacheCtrlVal = %p",
                     LogPtr(pstInCacheCtrlVal), LogPtr(pstMemCp), LogPtr(pstOutCacheCtrlVal));
            return ulRet;
        }
    }
    // Copied for every type, with no check that the directive uses a delta.
    pstOutCacheCtrlVal->ulDeltaSeconds = pstInCacheCtrlVal->ulDeltaSeconds;
    const HttpFieldNameList *pstInNames = &pstInCacheCtrlVal->stFieldNameList;
    // The count is taken over even when there is no array: an input with count 3 and a null array
    // gives count 3, a null array and result 0. Readers have to test the array, not just the
    // count.
    pstOutCacheCtrlVal->stFieldNameList.ulNoOfFieldName = pstInNames->ulNoOfFieldName;
    pstOutCacheCtrlVal->stFieldNameList.ppstFieldName = nullptr;
    if (pstInNames->ulNoOfFieldName == 0 || pstInNames->ppstFieldName == nullptr) return 0;
    return HttpDsmCopyAllCacheCtrlfeilds(pstInCacheCtrlVal, pstMemCp, pstOutCacheCtrlVal,
                                         pstInNames->ulNoOfFieldName);
}

uint32_t HttpDsmCopyCacheCtrl(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInCacheCtrl = static_cast<const HttpCacheCtrlHdr *>(pvIn);
    auto *pstOutCacheCtrl = static_cast<HttpCacheCtrlHdr *>(pvOut);
    // Preset so that an input failing the test below skips the copy and still reaches the log with
    // the refused-input kind.
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    ListStop stStop;
    // A header without directives is an error here, whereas If-Match accepts an empty list. The
    // count may also be HTTP_INVALID_ID, which must not be used as an array size.
    if (pstInCacheCtrl->ulNoOfDirective != 0 &&
        pstInCacheCtrl->ulNoOfDirective != HTTP_INVALID_ID &&
        pstInCacheCtrl->ppstDirective != nullptr) {
        // A null directive reaches the directive copy, which refuses it.
        ulRet = zor::dsm::CopyListAt(pstInCacheCtrl->ulNoOfDirective, pstInCacheCtrl->ppstDirective,
                                     pstMemCp, &pstOutCacheCtrl->ulNoOfDirective,
                                     &pstOutCacheCtrl->ppstDirective, HttpDsmCopyCacheCtrlValue,
                                     &stStop, true);
        if (ulRet == 0) return 0;
    }
    // Each text has the same five placeholders after the function name, so whichever is picked
    // fits the argument list of the log call below.
    const char *pcFmt = zor::dsm::ListStopText(
        ulRet, stStop,
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInCacheCtrl = %p, pstMemCp = %p, "
        "pstOutCacheCtrl = %p,pstInCacheCtrl->ulNoOfDirective = %d, "
        "pstInCacheCtrl->ppstDirective = %p",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInCacheCtrl = %p, pstMemCp = %p, "
        "pstOutCacheCtrl = %p,pstInCacheCtrl->ulNoOfDirective = %d, "
        "pstInCacheCtrl->ppstDirective = %p",
        "[HTTP] HttpDsmCopyCacheCtrlValue return fail FUNC: %s ExtInfo: pstInCacheCtrl = %p, "
        "pstMemCp = %p, pstOutCacheCtrl = %p,pstInCacheCtrl->ulNoOfDirective = %d, "
        "pstInCacheCtrl->ppstDirective = %p");
    HTTP_LOG(2, pcFmt, LogPtr(pstInCacheCtrl), LogPtr(pstMemCp), LogPtr(pstOutCacheCtrl),
             static_cast<int>(pstInCacheCtrl->ulNoOfDirective),
             LogPtr(pstInCacheCtrl->ppstDirective));
    // Wraps a bare kind such as the preset above, and passes on the code that a failed directive
    // copy returned.
    return HTTP_ERR_OR_CODE(ulRet);
}

// Frees what one directive owns but not the directive record itself, as fits an item callback of
// HttpDsmClearCacheCtrl. The extension is cleared whatever the type, since the copy leaves it null
// when unused.
void HttpDsmClearCacheCtrlValue(HttpMemCp *pstMemCp, HttpCacheDirective *pstCacheCtrlVal) {
    HTTP_TRACE();
    zor::dsm::ClearStr(pstMemCp, &pstCacheCtrlVal->pstrExtension);
    zor::dsm::ClearStrList(pstMemCp, &pstCacheCtrlVal->stFieldNameList.ulNoOfFieldName,
                           &pstCacheCtrlVal->stFieldNameList.ppstFieldName);
    // Zeroing comes last; done earlier it would wipe the pointers that the two clears above still
    // need.
    HTTP_DSM_ZERO_RECORD(pstCacheCtrlVal);
}

void HttpDsmClearCacheCtrl(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstCacheCtrl = static_cast<HttpCacheCtrlHdr *>(pvValue);
    // The list helper gets the addresses of the count and array, and calls the directive clear for
    // the contents of each item.
    zor::dsm::ClearList(pstMemCp, &pstCacheCtrl->ulNoOfDirective, &pstCacheCtrl->ppstDirective,
                        HttpDsmClearCacheCtrlValue);
    HTTP_DSM_ZERO_RECORD(pstCacheCtrl);
}

// ---- Pragma ----

uint32_t HttpDsmCopyPragma(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInPragma = static_cast<const HttpPragmaHdr *>(pvIn);
    auto *pstOutPragma = static_cast<HttpPragmaHdr *>(pvOut);
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    ListStop stStop;
    // An empty list is refused, as for Cache-Control, but the count is not compared with
    // HTTP_INVALID_ID.
    if (pstInPragma->ulNoOfDirective != 0 && pstInPragma->ppstDirective != nullptr) {
        // The name-value is copied whatever the type.
        ulRet = zor::dsm::CopyListAt(
            pstInPragma->ulNoOfDirective, pstInPragma->ppstDirective, pstMemCp,
            &pstOutPragma->ulNoOfDirective, &pstOutPragma->ppstDirective,
            [](const HttpPragmaDirective *pstIn, HttpMemCp *pstMem, HttpPragmaDirective *pstOut) {
                // The type is set before the name-value copy, so it is in the output even if that
                // copy fails.
                pstOut->enPragmaType = pstIn->enPragmaType;
                return HttpDsmCopyNameValue(&pstIn->stExtension, pstMem, &pstOut->stExtension);
            },
            &stStop);
        if (ulRet == 0) return 0;
    }
    // Without the final true argument used for Cache-Control, the helper itself stops at a null
    // item. This state can only come from the call above, so the array is non-null and ulIndex
    // lies within it.
    if (stStop.enStep == ListStop::kNullItem) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInPragma = %p, "
                 "pstInPragma->ppstDirective = %p, pstInPragma->ppstDirective[%d] = %p",
                 LogPtr(pstInPragma), LogPtr(pstInPragma->ppstDirective),
                 static_cast<int>(stStop.ulIndex),
                 LogPtr(pstInPragma->ppstDirective[stStop.ulIndex]));
        // The helper's own stop gives a bare kind, so plain HTTP_ERR is enough on this path.
        return HTTP_ERR(ulRet);
    }
    // Null items are already dealt with; this leaves a refused list, a failed allocation or a
    // failed name-value copy.
    const char *pcFmt = zor::dsm::ListStopText(
        ulRet, stStop,
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInPragma = %p, pstMemCp = %p, "
        "pstOutPragma = %p",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInPragma = %p, pstMemCp = %p, "
        "pstOutPragma = %p",
        "[HTTP] HttpDsmCopyNameValue return fail FUNC: %s ExtInfo: pstInPragma = %p, "
        "pstMemCp = %p, pstOutPragma = %p");
    HTTP_LOG(2, pcFmt, LogPtr(pstInPragma), LogPtr(pstMemCp), LogPtr(pstOutPragma));
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearPragma(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstPragma = static_cast<HttpPragmaHdr *>(pvValue);
    // Only the name-value owns memory; the type is a plain field and needs no step of its own.
    zor::dsm::ClearList(pstMemCp, &pstPragma->ulNoOfDirective, &pstPragma->ppstDirective,
                        [](HttpMemCp *pstMem, HttpPragmaDirective *pstDirective) {
                            HttpDsmClearNameValue(pstMem, &pstDirective->stExtension);
                        });
    HTTP_DSM_ZERO_RECORD(pstPragma);
}

// ---- Entity tags: ETag, If-Match, If-None-Match, If-Range ----

uint32_t HttpDsmCopyEntityTag(const HttpEntityTag *pstInEntityTag, HttpMemCp *pstMemCp,
                              HttpEntityTag *pstOutEntityTag) {
    HTTP_TRACE();
    // Lists pass null tags on to this function, so the test here is what refuses them for If-Match
    // and If-None-Match.
    if (pstInEntityTag == nullptr || pstOutEntityTag == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInEntityTag = %p",
                 LogPtr(pstInEntityTag));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pstOutEntityTag->bIsWeak = pstInEntityTag->bIsWeak;
    uint32_t ulRet = zor::dsm::CopyStrOptional(pstInEntityTag->pstrOpaqueTag, pstMemCp,
                                               &pstOutEntityTag->pstrOpaqueTag);
    // The string helper reports lack of memory as a bare kind, wrapped here. Callers therefore see
    // a finished code from this function, distinct from the bare kind of NewEntityTag.
    if (ulRet == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInEntityTag = %p, pstMemCp = %p, "
                 "pstOutEntityTag = %p",
                 LogPtr(pstInEntityTag), LogPtr(pstMemCp), LogPtr(pstOutEntityTag));
        return HTTP_ERR(ulRet);
    }
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInEntityTag = %p, "
                 "pstMemCp = %p, pstOutEntityTag = %p",
                 LogPtr(pstInEntityTag), LogPtr(pstMemCp), LogPtr(pstOutEntityTag));
    }
    // Zero after a successful copy, otherwise the string copy's own code.
    return ulRet;
}

uint32_t HttpDsmCopyEtag(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInEtag = static_cast<const HttpEtagHdr *>(pvIn);
    auto *pstOutEtag = static_cast<HttpEtagHdr *>(pvOut);
    // Makes the output valid for HttpDsmClearEtag on each path, including the early return for a
    // header without a tag, which counts as success.
    pstOutEtag->pstEntityTag = nullptr;
    if (pstInEtag->pstEntityTag == nullptr) return 0;
    uint32_t ulRet = NewEntityTag(pstInEtag->pstEntityTag, pstMemCp, &pstOutEtag->pstEntityTag);
    // One text covers both failures of NewEntityTag. When the tag copy was the cause,
    // HttpDsmCopyEntityTag has already logged its own line before this one.
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInEtag = %p, pstMemCp = %p, "
                 "pstOutEtag = %p",
                 LogPtr(pstInEtag), LogPtr(pstMemCp), LogPtr(pstOutEtag));
    }
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearEtag(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstEtag = static_cast<HttpEtagHdr *>(pvValue);
    // An absent tag is fine, as the helper returns on null.
    ClearEntityTag(pstMemCp, &pstEtag->pstEntityTag);
    HTTP_DSM_ZERO_RECORD(pstEtag);
}

uint32_t HttpDsmCopyIfMatch(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInIfMatch = static_cast<const HttpIfMatchHdr *>(pvIn);
    auto *pstOutIfMatch = static_cast<HttpIfMatchHdr *>(pvOut);
    pstOutIfMatch->bIsAll = pstInIfMatch->bIsAll;
    // "*" has no list; a list without tags copies as one, its count as written.
    if (pstInIfMatch->ulNoOfEntityTag == 0 || pstInIfMatch->ppstEntityTag == nullptr) {
        // Count 2 with a null array therefore gives count 2, a null array and result 0, and no
        // memory is taken.
        pstOutIfMatch->ulNoOfEntityTag = pstInIfMatch->ulNoOfEntityTag;
        pstOutIfMatch->ppstEntityTag = nullptr;
        return 0;
    }
    ListStop stStop;
    // A null tag reaches the tag copy, which refuses it.
    uint32_t ulRet =
        zor::dsm::CopyListAt(pstInIfMatch->ulNoOfEntityTag, pstInIfMatch->ppstEntityTag, pstMemCp,
                             &pstOutIfMatch->ulNoOfEntityTag, &pstOutIfMatch->ppstEntityTag,
                             HttpDsmCopyEntityTag, &stStop, true);
    if (ulRet == 0) return 0;
    // Only a failed tag copy gets its own text. Its cause is logged by HttpDsmCopyEntityTag, so
    // this line just adds which header it was in.
    if (stStop.enStep == ListStop::kItemCopy) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyEntityTag return fail FUNC: %sExtInfo: pstInIfMatch = %p, "
                 "pstMemCp = %p, pstOutIfMatch = %p",
                 LogPtr(pstInIfMatch), LogPtr(pstMemCp), LogPtr(pstOutIfMatch));
    } else {
        // Not allocated, or too many tags to size an array for.
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInIfMatch = %p, pstMemCp = %p, "
                 "pstOutIfMatch = %p",
                 LogPtr(pstInIfMatch), LogPtr(pstMemCp), LogPtr(pstOutIfMatch));
    }
    // The tag copy's code passes through; a bare kind from the list helper is wrapped.
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearIfMatch(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstIfMatch = static_cast<HttpIfMatchHdr *>(pvValue);
    // The callback frees each tag's text only; the count and array are handed over by address so
    // the helper can reset them.
    zor::dsm::ClearList(pstMemCp, &pstIfMatch->ulNoOfEntityTag, &pstIfMatch->ppstEntityTag,
                        ClearEntityTagFields);
    HTTP_DSM_ZERO_RECORD(pstIfMatch);
}

uint32_t HttpDsmCopyIfNoneMatch(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    // The input and output are read as If-Match records, so this header must keep using that
    // layout. The second log line tells the two headers apart.
    uint32_t ulRet = HttpDsmCopyIfMatch(pvIn, pstMemCp, pvOut);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyIfMatch return fail FUNC: %sExtInfo: pstInIfNoneMatch = %p, "
                 "pstMemCp = %p, pstOutIfNoneMatch = %p",
                 LogPtr(pvIn), LogPtr(pstMemCp), LogPtr(pvOut));
    }
    return ulRet;
}

void HttpDsmClearIfNoneMatch(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    // Has to stay the counterpart of the copy, which builds an If-Match record.
    HttpDsmClearIfMatch(pstMemCp, pvValue);
}

uint32_t HttpDsmCopyIfRange(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInIfRange = static_cast<const HttpIfRangeHdr *>(pvIn);
    auto *pstOutIfRange = static_cast<HttpIfRangeHdr *>(pvOut);
    pstOutIfRange->bIsEntityTag = pstInIfRange->bIsEntityTag;
    // Both pointers are set to null before either copy starts. If the tag fails, the date is
    // already null and HttpDsmClearIfRange finds no leftover value.
    pstOutIfRange->pstEntityTag = nullptr;
    pstOutIfRange->pstDate = nullptr;
    // Each part is copied when present, whatever the flag says.
    if (pstInIfRange->pstEntityTag != nullptr) {
        uint32_t ulRet =
            NewEntityTag(pstInIfRange->pstEntityTag, pstMemCp, &pstOutIfRange->pstEntityTag);
        // A bare kind means the record itself was not allocated. Lack of memory inside the tag
        // copy arrives as a finished code and takes the next branch.
        if (ulRet == HTTP_KIND_MALLOC_FAILED) {
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: pstInIfRange = %p, pstMemCp = %p, "
                     "pstOutIfRange = %p",
                     LogPtr(pstInIfRange), LogPtr(pstMemCp), LogPtr(pstOutIfRange));
            return HTTP_ERR(ulRet);
        }
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCopyEntityTag return fail FUNC: %s ExtInfo: pstInIfRange = "
                     "%p, pstMemCp = %p, pstOutIfRange = %p",
                     LogPtr(pstInIfRange), LogPtr(pstMemCp), LogPtr(pstOutIfRange));
            return ulRet;
        }
    }
    if (pstInIfRange->pstDate != nullptr) {
        pstOutIfRange->pstDate = AllocZero<HttpDate>(pstMemCp);
        // The tag copied above stays in the output, where HttpDsmClearIfRange can release it.
        if (pstOutIfRange->pstDate == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: pstInIfRange = %p, pstMemCp = %p, "
                     "pstOutIfRange = %p",
                     LogPtr(pstInIfRange), LogPtr(pstMemCp), LogPtr(pstOutIfRange));
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        // The result is dropped on purpose, as the date copy returns 0 on every path.
        static_cast<void>(HttpDsmCopyDate(pstInIfRange->pstDate, pstMemCp, pstOutIfRange->pstDate));
    }
    return 0;
}

void HttpDsmClearIfRange(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstIfRange = static_cast<HttpIfRangeHdr *>(pvValue);
    ClearEntityTag(pstMemCp, &pstIfRange->pstEntityTag);
    // A date is copied as flat bytes and owns nothing, so one release of its record is enough.
    zor::dsm::Release(pstMemCp, pstIfRange->pstDate);
    HTTP_DSM_ZERO_RECORD(pstIfRange);
}

// ---- Dates ----

uint32_t HttpDsmCopyDate(const void *pvIn, HttpMemCp * /*pstMemCp*/, void *pvOut) {
    HTTP_TRACE();
    // A byte copy is right only while HttpDate holds no owned pointers; a string added to it would
    // end up shared by both records. The pool is unused and exists for the common copy signature.
    HTTP_MEMCPY_S(pvOut, sizeof(HttpDate), pvIn, sizeof(HttpDate));
    return 0;
}

// The date headers share one record type and differ only in the name they trace, so a change to
// HttpDate is made once, in HttpDsmCopyDate.
uint32_t HttpDsmCopyExpire(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    return HttpDsmCopyDate(pvIn, pstMemCp, pvOut);
}

uint32_t HttpDsmCopyIfModifiedSince(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    return HttpDsmCopyDate(pvIn, pstMemCp, pvOut);
}

uint32_t HttpDsmCopyIfUnmodifiedSince(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    return HttpDsmCopyDate(pvIn, pstMemCp, pvOut);
}

uint32_t HttpDsmCopyLastModified(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    return HttpDsmCopyDate(pvIn, pstMemCp, pvOut);
}

// ---- Range, Content-Range ----

uint32_t HttpDsmCopyRange(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInRange = static_cast<const HttpRangeHdr *>(pvIn);
    auto *pstOutRange = static_cast<HttpRangeHdr *>(pvOut);
    // Stays in force if the test below fails, so an empty or missing set is reported as an invalid
    // parameter.
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    ListStop stStop;
    if (pstInRange->ulNoOfByteSet != 0 && pstInRange->ppstByteRangeSet != nullptr) {
        ulRet = zor::dsm::CopyListAt(
            pstInRange->ulNoOfByteSet, pstInRange->ppstByteRangeSet, pstMemCp,
            &pstOutRange->ulNoOfByteSet, &pstOutRange->ppstByteRangeSet,
            [](const HttpByteRangeSpec *pstIn, HttpMemCp *, HttpByteRangeSpec *pstOut) {
                // A byte range spec is copied flat, which holds while it has no owned pointers.
                HTTP_MEMCPY_S(pstOut, sizeof(*pstOut), pstIn, sizeof(*pstIn));
                // The suffix makes the lambda return an unsigned value, like the other item
                // copies, instead of int.
                return 0u;
            },
            &stStop);
        if (ulRet == 0) return 0;
    }
    // Null specs are stopped by the helper because the flat copy has no test for them. The index
    // is valid here, as this stop arises only inside the list.
    if (stStop.enStep == ListStop::kNullItem) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInRange->ppstByteRangeSet = %p, "
                 "pstInRange->ppstByteRangeSet[%u] = %p",
                 LogPtr(pstInRange->ppstByteRangeSet), stStop.ulIndex,
                 LogPtr(pstInRange->ppstByteRangeSet[stStop.ulIndex]));
    } else {
        // Two texts are enough: the item copy returns 0 every time, so what remains is a failed
        // allocation or a refused list.
        HTTP_LOG(2,
                 ulRet == HTTP_KIND_MALLOC_FAILED
                     ? "[HTTP] malloc fail FUNC: %s ExtInfo: pstInRange = %p, pstMemCp = %p, "
                       "pstOutRange = %p"
                     : "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInRange = %p, pstMemCp = "
                       "%p, pstOutRange = %p",
                 LogPtr(pstInRange), LogPtr(pstMemCp), LogPtr(pstOutRange));
    }
    // For the same reason ulRet is a bare kind on each failure and never a finished code, so
    // HTTP_ERR is used without the OR_CODE form.
    return HTTP_ERR(ulRet);
}

void HttpDsmClearRange(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstRange = static_cast<HttpRangeHdr *>(pvValue);
    // The callback is empty because a spec owns nothing. It has to change together with the flat
    // copy if the spec ever gains a pointer.
    zor::dsm::ClearList(pstMemCp, &pstRange->ulNoOfByteSet, &pstRange->ppstByteRangeSet,
                        [](HttpMemCp *, HttpByteRangeSpec *) {});
    HTTP_DSM_ZERO_RECORD(pstRange);
}

uint32_t HttpDsmCopyContentRange(const void *pvIn, HttpMemCp * /*pstMemCp*/, void *pvOut) {
    HTTP_TRACE();
    // The whole header is one flat record, so no pool is needed. As with dates, this depends on
    // HttpContentRangeHdr having no owned pointers.
    HTTP_MEMCPY_S(pvOut, sizeof(HttpContentRangeHdr), pvIn, sizeof(HttpContentRangeHdr));
    return 0;
}

}  // extern "C"
