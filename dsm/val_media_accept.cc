// Accept values (media ranges with their accept-params), Accept-Patch values, the release of a
// media type, and the two values that share this file: TE, whose t-codings carry accept-params,
// and Trailer, a list of field names.
#include "values_general.h"
#include "values_media.h"
#include "diag.h"

// Deep-copies and releases Accept, Accept-Patch, TE and Trailer values, which are counted arrays
// of pointers to items or strings. The list helpers in zor::dsm walk the arrays and call an item
// function from here, and a ListStop record tells which step and index failed, so that the right
// text is logged. Parameter lists and accept-extensions share CopyParamList, and accept-params
// records are built by HttpDsmCopyAcceptParam and released through FreeAcceptParam for both media
// ranges and t-codings. The values differ in what a failed copy leaves: Accept trims its
// destination to what a clear can release, while Accept-Patch fills its destination only on full
// success.
HTTP_SOURCE_FILE(122, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;

namespace {
// HttpDsmCopyAccept refuses this item count in the same way as a missing array.
constexpr uint32_t kNoCount = 0xFFFFFFFFu;

// Log texts of one parameter list copy (media-range parameters, t-coding parameters,
// accept-extensions), all logged under pcFunc.
struct ParamListLog {
    // Passed to HTTP_LOG_AS, so a line written by the shared helper names the copy it works for.
    const char *pcFunc;
    // The arguments noted beside these texts are a contract with CopyParamList: the first text
    // takes a pointer, the other three an unsigned long. A text with other conversions would read
    // the wrong argument type.
    const char *pcNoArray;     // (function, source array)
    const char *pcArrayAlloc;  // (function, unsigned long count)
    const char *pcItemAlloc;   // (function, unsigned long index)
    const char *pcItemCopy;    // (function, unsigned long index)
};

// The texts are matched to the fields of ParamListLog by position, so a new or moved field there
// must be followed in all three tables.
constexpr ParamListLog kMediaRangeParamLog{
    "HttpDsmCopyMediaRange",
    "[HTTP] Invalid Parameter FUNC: %s ExtInfo: pstInMediaRange->ppstParameter = %p ",
    "[HTTP] Alloc mem for parameter ptr(s) fail FUNC: %s ExtInfo: ulNoOfParameter:%lu",
    "[HTTP] Alloc mem for parameter fail FUNC: %s ExtInfo: ulIter:%lu",
    "[HTTP] HttpDsmCopyNameValue fail for parameter FUNC: %s ExtInfo: ulIter:%lu"};

constexpr ParamListLog kAcceptExtLog{
    "HttpDsmCopyAcceptParam",
    "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInAcceptParam->ppstAcceptExt = %p",
    "[HTTP] Alloc mem for accept-extension ptr(s) fail FUNC: %s ExtInfo: ulNoOfAcceptExt:%lu",
    "[HTTP] Alloc mem for accept-extension fail FUNC: %s ExtInfo: ulIter:%lu",
    "[HTTP] HttpDsmCopyNameValue fail for accept-extension FUNC: %s ExtInfo: ulIter:%lu"};

// Every step of the t-coding copy logs as the t-coding copy.
constexpr const char *kTCodingFunc = "HttpDsmCopyTCoding";
constexpr ParamListLog kTCodingParamLog{
    kTCodingFunc, "[HTTP] Invalid param FUNC: %s ExtInfo: pstInTCodings->ppstParameter = %p",
    "[HTTP] Alloc mem for parameter ptr(s) fail FUNC: %s ExtInfo: ulNoOfParameter:%lu",
    "[HTTP] Alloc mem for pstParameter fail FUNC: %s ExtInfo: ulIter:%lu",
    "[HTTP] HttpDsmCopyNameValue fail for pstParameter FUNC: %s ExtInfo: ulIter:%lu"};

// Copies a parameter list whose array must be present when the count is not 0; the destination
// count is the source count.
uint32_t CopyParamList(uint32_t ulCount, HttpNameValue *const *ppSrc, HttpMemCp *pstMemCp,
                       uint32_t *pulDstCount, HttpNameValue ***pppDst, const ParamListLog &stLog) {
    *pulDstCount = ulCount;
    *pppDst = nullptr;
    // An empty list succeeds whatever the array pointer is, and the destination already holds 0
    // and a null array.
    if (ulCount == 0) return 0;
    // A count of 2 without an array is an error here, whereas HttpDsmCopyTE accepts the same state
    // for its own list.
    if (ppSrc == nullptr) {
        HTTP_LOG_AS(2, stLog.pcFunc, stLog.pcNoArray, static_cast<const void *>(ppSrc));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    ListStop stStop;
    uint32_t ulRet =
        zor::dsm::CopyNameValueListAt(ulCount, ppSrc, pstMemCp, pulDstCount, pppDst, &stStop);
    if (ulRet == 0) return 0;
    // Steps other than the two allocations fall to the item copy text, a null source item among
    // them.
    const char *pcText = stStop.enStep == ListStop::kArray       ? stLog.pcArrayAlloc
                         : stStop.enStep == ListStop::kItemAlloc ? stLog.pcItemAlloc
                                                                 : stLog.pcItemCopy;
    // A failed array allocation shows how many pointers were wanted, the other steps show where
    // the copy stopped. With 5 parameters, an array failure logs 5 and a failed copy of the third
    // one logs 2.
    const uint32_t ulShown = stStop.enStep == ListStop::kArray ? ulCount : stStop.ulIndex;
    HTTP_LOG_AS(2, stLog.pcFunc, pcText, static_cast<unsigned long>(ulShown));
    return HTTP_ERR_OR_CODE(ulRet);
}

// Releases an accept-params record with all it holds and clears the pointer.
void FreeAcceptParam(HttpMemCp *pstMemCp, HttpAcceptParam **ppstParam) {
    // Null is accepted, so callers need not test for accept-params first. The contents are cleared
    // before the release because the clear still reads the record, and the caller's pointer is
    // emptied so that a repeated call does nothing.
    if (*ppstParam == nullptr) return;
    HttpDsmClearAcceptParam(pstMemCp, *ppstParam);
    zor::dsm::Release(pstMemCp, *ppstParam);
    *ppstParam = nullptr;
}

// One Accept item: the media range, then its accept-params when it has them.
uint32_t CopyAcceptItem(const HttpMediaRange *pstIn, HttpMemCp *pstMemCp, HttpMediaRange *pstOut) {
    // A failed media range ends the item before its accept-params are tried. Without accept-params
    // the destination pointer is not written, so the item must arrive zeroed:
    // HttpDsmClearAcceptVal reads that pointer later.
    uint32_t ulRet = HttpDsmCopyMediaRange(pstIn, pstMemCp, pstOut);
    if (ulRet != 0 || pstIn->pstAcptParam == nullptr) return ulRet;
    return HttpDsmCopyAcceptParam(pstIn->pstAcptParam, pstMemCp, &pstOut->pstAcptParam);
}

// The extension fields of a t-coding of type 0.
uint32_t HttpDsmCopyTCodingExt(const HttpTCoding *pstIn, HttpMemCp *pstMemCp, HttpTCoding *pstOut) {
    // The token comes first and must be copied before the two optional parts. What was copied
    // before a failure stays in pstOut, where HttpDsmClearTCodings finds it.
    uint32_t ulRet =
        zor::dsm::CopyStrRequired(pstIn->pstrTransferExtTkn, pstMemCp, &pstOut->pstrTransferExtTkn);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, kTCodingFunc, "[HTTP] malloc fail FUNC: %s ExtInfo: pstMemCp = %p",
                    static_cast<void *>(pstMemCp));
        return HTTP_ERR_OR_CODE(ulRet);
    }
    ulRet = CopyParamList(pstIn->ulNoOfParameter, pstIn->ppstParameter, pstMemCp,
                          &pstOut->ulNoOfParameter, &pstOut->ppstParameter, kTCodingParamLog);
    // On success with no accept-params this returns 0, so one test serves both the failure and the
    // plain end.
    if (ulRet != 0 || pstIn->pstAcptParam == nullptr) return ulRet;
    ulRet = HttpDsmCopyAcceptParam(pstIn->pstAcptParam, pstMemCp, &pstOut->pstAcptParam);
    // HttpDsmCopyAcceptParam has released its partial record and left the destination pointer
    // null, so there is nothing to undo for it here.
    if (ulRet != 0)
        HTTP_LOG_AS(2, kTCodingFunc,
                    "[HTTP] HttpDsmCopyAcceptParam fail for pstAcptParam FUNC: %s ExtInfo: ");
    return ulRet;
}
}  // namespace

extern "C" {

// ---- accept-params ----

uint32_t HttpDsmCopyAcceptParam(const HttpAcceptParam *pstIn, HttpMemCp *pstMemCp,
                                HttpAcceptParam **ppstOut) {
    // Allocates the record itself, where the other item copies fill one they are given. The
    // caller's pointer is null until everything is copied, so it is non-null exactly when the
    // result is 0.
    HTTP_TRACE();
    *ppstOut = nullptr;
    // The zeroed start matters for the failure path: if the qvalue clone fails, the extension
    // count and array have not been written yet, and the cleanup reads them.
    auto *pstNew = zor::dsm::AllocZero<HttpAcceptParam>(pstMemCp);
    if (pstNew == nullptr) {
        HTTP_LOG(2, "[HTTP] Alloc mem for accept-parm fail FUNC: %s ExtInfo: pstInAcceptParam:%p",
                 static_cast<const void *>(pstIn));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The qvalue decides whether the extensions are tried at all; both outcomes then meet in the
    // one cleanup below.
    uint32_t ulRet = HttpSmCloneString(pstMemCp, pstIn->pstQvalue, &pstNew->pstQvalue);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpSmCloneString fail for qvalue FUNC: %s ExtInfo: In str=%p, Out "
                 "str=%p, ulResult:0x%X",
                 static_cast<const void *>(pstIn->pstQvalue),
                 static_cast<void *>(&pstNew->pstQvalue), ulRet);
    else
        ulRet = CopyParamList(pstIn->ulNoOfAcceptExt, pstIn->ppstAcceptExt, pstMemCp,
                              &pstNew->ulNoOfAcceptExt, &pstNew->ppstAcceptExt, kAcceptExtLog);
    if (ulRet != 0) {
        // The caller never sees the record, so it is not left behind in the memory.
        FreeAcceptParam(pstMemCp, &pstNew);
        return ulRet;
    }
    *ppstOut = pstNew;
    return 0;
}

// Releases what the record holds but neither the record nor its remaining contents are reset,
// which suits FreeAcceptParam, where the record is released straight after.
void HttpDsmClearAcceptParam(HttpMemCp *pstMemCp, HttpAcceptParam *pstAcceptParam) {
    HTTP_TRACE();
    if (pstAcceptParam == nullptr) return;
    HttpApiSmFreeString(pstMemCp, &pstAcceptParam->pstQvalue);
    zor::dsm::ClearNameValueList(pstMemCp, &pstAcceptParam->ulNoOfAcceptExt,
                                 &pstAcceptParam->ppstAcceptExt);
}

// ---- Accept ----

uint32_t HttpDsmCloneMediaType(const HttpMediaRange *pstIn, HttpMemCp *pstMemCp,
                               HttpMediaRange *pstOut) {
    HTTP_TRACE();
    // A "*" type or subtype leaves its string alone.
    pstOut->bAllMediaType = pstIn->bAllMediaType;
    // Both flags are set before the first clone. HttpDsmClearAcceptMediaRange decides from them
    // which strings to free, so they have to be right even when the copy stops halfway.
    pstOut->bAllSubMediaType = pstIn->bAllSubMediaType;
    struct Part {
        uint32_t bAll;
        const HttpSmString *pstIn;
        HttpSmString **ppstOut;
    } astParts[] = {{pstIn->bAllMediaType, pstIn->pstrMediaType, &pstOut->pstrMediaType},
                    {pstIn->bAllSubMediaType, pstIn->pstrSubMediaType, &pstOut->pstrSubMediaType}};
    for (const Part &stPart : astParts) {
        if (stPart.bAll != 0) continue;
        uint32_t ulRet = HttpSmCloneString(pstMemCp, stPart.pstIn, stPart.ppstOut);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpSmCloneString fail FUNC: %s ExtInfo: In str=%p, Out str=%p, "
                     "ulResult:0x%X",
                     static_cast<const void *>(stPart.pstIn), static_cast<void *>(stPart.ppstOut),
                     ulRet);
            // If the subtype fails, the type cloned before it stays in pstOut for the caller to
            // clear.
            return ulRet;
        }
    }
    return 0;
}

// Covers type, subtype and parameters but not the accept-params, which CopyAcceptItem adds. A
// caller that uses this function directly gets a range without them.
uint32_t HttpDsmCopyMediaRange(const HttpMediaRange *pstIn, HttpMemCp *pstMemCp,
                               HttpMediaRange *pstOut) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDsmCloneMediaType(pstIn, pstMemCp, pstOut);
    if (ulRet != 0) return ulRet;
    return CopyParamList(pstIn->ulNoOfParameter, pstIn->ppstParameter, pstMemCp,
                         &pstOut->ulNoOfParameter, &pstOut->ppstParameter, kMediaRangeParamLog);
}

// Expects a count above 0 and a present source array, both checked by HttpDsmCopyAccept.
uint32_t HttpDsmCopyAllAcceptValue(HttpMemCp *pstMemCp, uint32_t ulCount, const HttpAccept *pstIn,
                                   HttpAccept *pstOut) {
    HTTP_TRACE();
    ListStop stStop;
    uint32_t ulRet = zor::dsm::CopyListAt(ulCount, pstIn->ppstAcceptVal, pstMemCp,
                                          &pstOut->ulNoOfAcceptVal, &pstOut->ppstAcceptVal,
                                          CopyAcceptItem, &stStop);
    if (ulRet == 0) return 0;
    // Keep only the items the copy reached: the Accept clear stops at an absent item, and this
    // way it can still release a partly filled destination.
    if (pstOut->ppstAcceptVal != nullptr) {
        // A failed item copy leaves a partly filled item in its slot, so that slot is counted too;
        // at the other steps the slot holds no item. With 5 items and a stop at index 2, the count
        // becomes 3 after a failed item copy and 2 after a null source item or a failed item
        // allocation.
        pstOut->ulNoOfAcceptVal = stStop.ulIndex + (stStop.enStep == ListStop::kItemCopy ? 1u : 0u);
        // HttpDsmClearAccept skips the release when the count is 0 and then zeroes the record, so
        // an array kept here would be lost.
        if (pstOut->ulNoOfAcceptVal == 0) {  // an empty Accept keeps no array
            zor::dsm::Release(pstMemCp, pstOut->ppstAcceptVal);
            pstOut->ppstAcceptVal = nullptr;
        }
    }
    const void *pvIn = pstIn;
    const void *pvArr = pstIn->ppstAcceptVal;
    // A null item and an array that is too large have their own texts. The last text takes the
    // rest, whether memory ran out or an item failed, and adds the index and the code.
    if (stStop.enStep == ListStop::kNullItem)
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInAcceptVal = %p",
                 static_cast<const void *>(nullptr));
    else if (stStop.enStep == ListStop::kArray && ulRet != HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInAccept = %p, pstMemCp = %p, "
                 "pstOutAccept = %p, pstInAccept->ulNoOfAcceptVal = %u, "
                 "pstInAccept->ppstAcceptVal = %p",
                 pvIn, static_cast<void *>(pstMemCp), static_cast<void *>(pstOut), ulCount, pvArr);
    else
        HTTP_LOG(2,
                 "[HTTP] Copy accept value fail FUNC: %s ExtInfo: pstInAccept = %p, pstMemCp = %p, "
                 "pstOutAccept = %p, pstInAccept->ulNoOfAcceptVal = %u, "
                 "pstInAccept->ppstAcceptVal = %p, ulIter = %u, ulResult = 0x%X",
                 pvIn, static_cast<void *>(pstMemCp), static_cast<void *>(pstOut), ulCount, pvArr,
                 stStop.ulIndex, ulRet);
    return HTTP_ERR_OR_CODE(ulRet);
}

uint32_t HttpDsmCopyAccept(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpAccept *>(pvIn);
    const uint32_t ulCount = pstIn->ulNoOfAcceptVal;
    // An Accept without items is a success even when its array is null, so this test must come
    // before the one that refuses a null array.
    if (ulCount == 0) return 0;  // the destination keeps what it had
    if (ulCount == kNoCount || pstIn->ppstAcceptVal == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInAccept = %p, pstMemCp = %p, "
                 "pstOutAccept = %p, pstInAccept->ulNoOfAcceptVal = %u, "
                 "pstInAccept->ppstAcceptVal = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, ulCount,
                 static_cast<const void *>(pstIn->ppstAcceptVal));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return HttpDsmCopyAllAcceptValue(pstMemCp, ulCount, pstIn, static_cast<HttpAccept *>(pvOut));
}

// Mirrors HttpDsmCloneMediaType: a string whose flag is set was not cloned, so it is not freed.
// The accept-params are left to HttpDsmClearAcceptVal.
void HttpDsmClearAcceptMediaRange(HttpMemCp *pstMemCp, HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    if (pstMediaRange->bAllMediaType == 0)
        HttpApiSmFreeString(pstMemCp, &pstMediaRange->pstrMediaType);
    if (pstMediaRange->bAllSubMediaType == 0)
        HttpApiSmFreeString(pstMemCp, &pstMediaRange->pstrSubMediaType);
    zor::dsm::ClearNameValueList(pstMemCp, &pstMediaRange->ulNoOfParameter,
                                 &pstMediaRange->ppstParameter);
}

// Returns 0 when all items and the array are released, and 1 when a null item stops it. The count
// is left as it was for HttpDsmClearAccept to reset.
uint32_t HttpDsmClearAcceptVal(HttpMemCp *pstMemCp, HttpAccept *pstAccept) {
    HTTP_TRACE();
    for (uint32_t ulIter = 0; ulIter < pstAccept->ulNoOfAcceptVal; ++ulIter) {
        HttpMediaRange *pstItem = pstAccept->ppstAcceptVal[ulIter];
        // With a null at index 2 of 4, items 0 and 1 are already released and their slots emptied,
        // while item 3 and the array stay. A second call then stops at index 0.
        if (pstItem == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstAccept->ppstAcceptVal[ulIter] = %p",
                     static_cast<void *>(pstItem));
            return 1;
        }
        HttpDsmClearAcceptMediaRange(pstMemCp, pstItem);
        // The item and its accept-params go too, so a memory that frees per block keeps nothing;
        // the slot is emptied so that a clear stopped later never frees it twice.
        FreeAcceptParam(pstMemCp, &pstItem->pstAcptParam);
        // Must follow both clears above, which reach the strings, parameters and accept-params
        // through the item.
        zor::dsm::Release(pstMemCp, pstItem);
        pstAccept->ppstAcceptVal[ulIter] = nullptr;
    }
    zor::dsm::Release(pstMemCp, pstAccept->ppstAcceptVal);
    pstAccept->ppstAcceptVal = nullptr;
    return 0;
}

void HttpDsmClearAccept(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstAccept = static_cast<HttpAccept *>(pvValue);
    // The tests run left to right: a record without items or without an array skips the item walk,
    // which would read the array, and goes straight to the zeroing.
    if (pstAccept->ulNoOfAcceptVal != 0 && pstAccept->ppstAcceptVal != nullptr &&
        HttpDsmClearAcceptVal(pstMemCp, pstAccept) != 0)
        return;  // an absent item: the record keeps its count and array
    HTTP_DSM_ZERO_RECORD(pstAccept);
}

// ---- Accept-Patch ----

void HttpDsmClearMediaType(HttpMemCp *pstMemCp, HttpMediaType *pstMediaType) {
    HTTP_TRACE();
    // Unlike a media range, this record has no wildcard flags to consult here, so both strings are
    // cleared unconditionally.
    zor::dsm::ClearStr(pstMemCp, &pstMediaType->pstrMediaType);
    zor::dsm::ClearStr(pstMemCp, &pstMediaType->pstrSubMediaType);
    zor::dsm::ClearNameValueList(pstMemCp, &pstMediaType->ulNoOfParameter,
                                 &pstMediaType->ppstParameter);
}

// Fills pstWork, not pstOutAcceptPatch, which is used for its address in the log lines alone.
// After a failure the caller has to clear pstWork, since items may already be in it.
uint32_t HttpValidateParamMediaTypeAndCopyMediaType(uint32_t ulCount, HttpMemCp *pstMemCp,
                                                    const HttpAcceptPatch *pstInAcceptPatch,
                                                    HttpAcceptPatch *pstWork,
                                                    HttpAcceptPatch *pstOutAcceptPatch) {
    HTTP_TRACE();
    // The three media type steps, in order, with the text that names each.
    using Step = uint32_t (*)(const HttpMediaType *, HttpMemCp *, HttpMediaType *);
    // Being static, the table can be read inside the lambda below without a capture.
    static constexpr struct {
        Step pfnStep;
        // Used as a format string with the same three pointers whichever step failed, so all texts
        // must take exactly those, in that order.
        const char *pcText;
    } astSteps[] = {
        {HttpDsmCopyMediaTypeInContentType,
         "[HTTP] HttpDsmCopyMediaTypeInContentType return fail FUNC: %s ExtInfo: pstInAcceptPatch "
         "= %p, pstMemCp = %p, pstOutAcceptPatch = %p"},
        {HttpDsmCopySubMediaTypeInContentType,
         "[HTTP] HttpDsmCopySubMediaTypeInContentType return fail FUNC: %s ExtInfo: "
         "pstInAcceptPatch = %p, pstMemCp = %p, pstOutAcceptPatch = %p"},
        {HttpDsmValidateParamInContentType,
         "[HTTP] HttpDsmValidateParamInContentType return fail FUNC: %s ExtInfo: pstInAcceptPatch "
         "= %p, pstMemCp = %p, pstOutAcceptPatch = %p"},
    };
    // Carries the text out of the lambda, since the list copier hands back just a code and a stop
    // record. It is set on every failing path of the lambda, so it is non-null when the stop is an
    // item copy.
    const char *pcFailText = nullptr;
    ListStop stStop;
    uint32_t ulRet = zor::dsm::CopyListAt(
        ulCount, pstInAcceptPatch->ppstMediaType, pstMemCp, &pstWork->ulNoOfAcceptPatchMedia,
        &pstWork->ppstMediaType,
        [&pcFailText](const HttpMediaType *pstIn, HttpMemCp *pstMem, HttpMediaType *pstOut) {
            // The first failing step ends the item, so a later step can rely on the earlier ones
            // having succeeded.
            for (const auto &stStep : astSteps) {
                uint32_t ulStepRet = stStep.pfnStep(pstIn, pstMem, pstOut);
                if (ulStepRet != 0) {
                    pcFailText = stStep.pcText;
                    return ulStepRet;
                }
            }
            // Unsigned so that it agrees with the uint32_t returned above; the lambda's return
            // type is deduced from both.
            return 0u;
        },
        &stStop);
    if (ulRet == 0) return 0;
    const void *pvIn = pstInAcceptPatch;
    void *pvMem = pstMemCp;
    void *pvOut = pstOutAcceptPatch;
    if (stStop.enStep == ListStop::kNullItem)
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInAcceptPatch = %p,"
                 "pstInAcceptPatch->ulNoOfAcceptPatchMedia = %u, pstInAcceptPatch->ppstMediaType "
                 "= %p,pstInAcceptPatch->ppstMediaType[%u] = %p",
                 pvIn, ulCount, static_cast<const void *>(pstInAcceptPatch->ppstMediaType),
                 stStop.ulIndex, static_cast<const void *>(nullptr));
    else if (stStop.enStep == ListStop::kItemCopy)
        HTTP_LOG(2, pcFailText, pvIn, pvMem, pvOut);
    else if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInAcceptPatch = %p, pstMemCp = %p, "
                 "pstOutAcceptPatch = %p",
                 pvIn, pvMem, pvOut);
    else  // an item array too large for the size type
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInAcceptPatch = %p, pstMemCp = %p, "
                 "pstOutAcceptPatch = %p, pstInAcceptPatch->ulNoOfAcceptPatchMedia = %u",
                 pvIn, pvMem, pvOut, ulCount);
    return HTTP_ERR_OR_CODE(ulRet);
}

uint32_t HttpDsmCopyAcceptPatch(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpAcceptPatch *>(pvIn);
    auto *pstOut = static_cast<HttpAcceptPatch *>(pvOut);
    // Emptied up front, so a failed copy leaves an empty value. A list the destination already
    // held is not released here, so it must be cleared before the call.
    pstOut->ulNoOfAcceptPatchMedia = 0;
    pstOut->ppstMediaType = nullptr;
    // A count without an array is treated as empty: 3 with a null array gives 0 in the
    // destination, where HttpDsmCopyTE would keep the 3.
    if (pstIn->ulNoOfAcceptPatchMedia == 0 || pstIn->ppstMediaType == nullptr) return 0;
    // Items are built in a work list; the destination takes it only when all are copied.
    HttpAcceptPatch stWork{};
    // The work list starts zeroed, so the clear below also works when the copy fails before
    // anything is allocated. On success the plain assignment hands the array over to the
    // destination, and from then on stWork must not be cleared.
    uint32_t ulRet = HttpValidateParamMediaTypeAndCopyMediaType(pstIn->ulNoOfAcceptPatchMedia,
                                                                pstMemCp, pstIn, &stWork, pstOut);
    if (ulRet != 0) {
        // Nothing refers to the work list any more: release it rather than leave it behind.
        HttpDsmClearAcceptPatch(pstMemCp, &stWork);
        return ulRet;
    }
    *pstOut = stWork;
    return 0;
}

// Serves finished values and the work list of a failed copy alike. The items go before the record
// is zeroed, which would drop the array pointer.
void HttpDsmClearAcceptPatch(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstValue = static_cast<HttpAcceptPatch *>(pvValue);
    zor::dsm::ClearList(pstMemCp, &pstValue->ulNoOfAcceptPatchMedia, &pstValue->ppstMediaType,
                        HttpDsmClearMediaType);
    HTTP_DSM_ZERO_RECORD(pstValue);
}

// ---- TE ----

uint32_t HttpDsmCopyTCoding(const HttpTCoding *pstIn, HttpMemCp *pstMemCp, HttpTCoding *pstOut) {
    HTTP_TRACE();
    if (pstIn == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pvInHdr = %p",
                 static_cast<const void *>(pstIn));
        return HTTP_KIND_INVALID_PARAM;  // the bare kind, as callers of this step expect
    }
    // Set before the rest is copied, because HttpDsmClearTCodings looks at the type to decide
    // whether there is anything to free. An extension that fails halfway is thus still released.
    pstOut->enTCodingType = pstIn->enTCodingType;
    // For the other types the type value is the whole copy; a token, parameters or accept-params
    // in the source are ignored.
    if (pstIn->enTCodingType != HTTP_TCODING_EXTENSION) return 0;
    return HttpDsmCopyTCodingExt(pstIn, pstMemCp, pstOut);
}

uint32_t HttpDsmCopyTE(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpTEHdr *>(pvIn);
    auto *pstOut = static_cast<HttpTEHdr *>(pvOut);
    const uint32_t ulCount = pstIn->ulNoOfTCodings;
    // The count is kept even when the array is missing, so a reader of the copy must test the
    // array before indexing it.
    if (ulCount == 0 || pstIn->ppstTCoding == nullptr) {
        pstOut->ulNoOfTCodings = ulCount;
        pstOut->ppstTCoding = nullptr;
        return 0;
    }
    ListStop stStop;
    // A null t-coding reaches the t-coding copy, which refuses it.
    uint32_t ulRet = zor::dsm::CopyListAt(ulCount, pstIn->ppstTCoding, pstMemCp,
                                          &pstOut->ulNoOfTCodings, &pstOut->ppstTCoding,
                                          HttpDsmCopyTCoding, &stStop, true);
    if (ulRet == 0) return 0;
    if (stStop.enStep == ListStop::kItemCopy) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyTCoding return fail FUNC: %s ExtInfo: pstInTE = %p, pstMemCp "
                 "= %p, pstOutTE = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut);
        // Returned unchanged, unlike the failures below: for a null t-coding the caller gets the
        // bare kind that HttpDsmCopyTCoding gave.
        return ulRet;
    }
    if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2, "[HTTP] malloc fail FUNC: %s ExtInfo: pstInTE = %p, pstMemCp = %p, pstOutTE = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut);
    else  // an item array too large for the size type
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInTE = %p, pstMemCp = %p, pstOutTE "
                 "= %p, pstInTE->ulNoOfTCodings = %u",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, ulCount);
    return HTTP_ERR_OR_CODE(ulRet);
}

// A t-coding without accept-params needs no test, as FreeAcceptParam returns at once on a null
// pointer.
void HttpDsmClearTCodingsAcceptParm(HttpMemCp *pstMemCp, HttpTCoding *pstTCoding) {
    HTTP_TRACE();
    FreeAcceptParam(pstMemCp, &pstTCoding->pstAcptParam);
}

void HttpDsmClearTCodings(HttpMemCp *pstMemCp, HttpTCoding *pstTCoding) {
    HTTP_TRACE();
    // HttpDsmCopyTCoding allocates nothing for other types, so they have nothing to free, and the
    // record keeps its type.
    if (pstTCoding->enTCodingType != HTTP_TCODING_EXTENSION) return;
    HttpApiSmFreeString(pstMemCp, &pstTCoding->pstrTransferExtTkn);
    zor::dsm::ClearNameValueList(pstMemCp, &pstTCoding->ulNoOfParameter,
                                 &pstTCoding->ppstParameter);
    HttpDsmClearTCodingsAcceptParm(pstMemCp, pstTCoding);
    HTTP_DSM_ZERO_RECORD(pstTCoding);
}

// HttpDsmClearTCodings frees what the items hold as the list is walked; the header record is
// zeroed last because it holds the array pointer the walk needs.
void HttpDsmClearTE(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstValue = static_cast<HttpTEHdr *>(pvValue);
    zor::dsm::ClearList(pstMemCp, &pstValue->ulNoOfTCodings, &pstValue->ppstTCoding,
                        HttpDsmClearTCodings);
    HTTP_DSM_ZERO_RECORD(pstValue);
}

// ---- Trailer ----

uint32_t HttpDsmCopyTrailer(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpFieldNameList *>(pvIn);
    auto *pstOut = static_cast<HttpFieldNameList *>(pvOut);
    ListStop stStop;
    // Stands as the result when the copy below is not run. A Trailer without names is therefore an
    // error, while an empty Accept, Accept-Patch or TE copies with success.
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    // When this test fails, stStop keeps its initial step, and the log choice below relies on that
    // being kNone.
    if (pstIn->ulNoOfFieldName != 0 && pstIn->ppstFieldName != nullptr)
        ulRet = zor::dsm::CopyStrListAt(pstIn->ulNoOfFieldName, pstIn->ppstFieldName, pstMemCp,
                                        &pstOut->ulNoOfFieldName, &pstOut->ppstFieldName, &stStop);
    if (ulRet == 0) return 0;
    // Refused (no names, no array, or an array too large for the size type) or failed.
    if (stStop.enStep == ListStop::kNone ||
        (stStop.enStep == ListStop::kArray && ulRet == HTTP_KIND_INVALID_PARAM))
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInTrailer = %p, pstMemCp = %p, "
                 "pstOutTrailer = %p, pstInTrailer->ulNoOfFieldName = %u, "
                 "pstInTrailer->ppstFieldName = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, pstIn->ulNoOfFieldName,
                 static_cast<const void *>(pstIn->ppstFieldName));
    else
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInTrailer = %p, pstMemCp = %p, "
                 "pstOutTrailer = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut);
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearTrailer(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstValue = static_cast<HttpFieldNameList *>(pvValue);
    // The names and their array must go before the record is zeroed, as the record holds the
    // pointer to them.
    zor::dsm::ClearStrList(pstMemCp, &pstValue->ulNoOfFieldName, &pstValue->ppstFieldName);
    HTTP_DSM_ZERO_RECORD(pstValue);
}

}  // extern "C"
