// Location, Content-Location, Vary and SOAPAction values: copy and clear.
#include "values_cache.h"

// Deep copies and clears four header values behind one untyped signature, so a caller can hold
// them as void pointers. Each copy casts both records, duplicates what the source points to
// through the given memory context, and returns 0 or an error code. A failed copy does not undo
// its own work here, so the matching clear is the way to release a partly filled output. None of
// the functions checks its record pointers for null.
HTTP_SOURCE_FILE(122, HTTP_LOGMOD_DSM)

using zor::dsm::LogPtr;

extern "C" {

// The URI copy does all the work and its code is returned unchanged; this wrapper adds only the
// casts and a log line.
uint32_t HttpDsmCopyLocation(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInLocation = static_cast<const HttpUri *>(pvIn);
    auto *pstOutLocation = static_cast<HttpUri *>(pvOut);
    uint32_t ulRet = HttpDsmCopyUri(pstInLocation, pstMemCp, pstOutLocation);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyUri return fail FUNC: %sExtInfo: pstInLocation = %p, "
                 "pstMemCp = %p, pstOutLocation = %p",
                 LogPtr(pstInLocation), LogPtr(pstMemCp), LogPtr(pstOutLocation));
    }
    return ulRet;
}

void HttpDsmClearLocation(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    HttpDsmClearUri(pstMemCp, static_cast<HttpUri *>(pvValue));
}

uint32_t HttpDsmCopyContentLocation(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInContentLocation = static_cast<const HttpUri *>(pvIn);
    auto *pstOutContentLocation = static_cast<HttpUri *>(pvOut);
    uint32_t ulRet = HttpDsmCopyUri(pstInContentLocation, pstMemCp, pstOutContentLocation);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyUri return fail FUNC: %s ExtInfo: pstInContentLocation = %p, "
                 "pstMemCp = %p, pstOutContentLocation = %p",
                 LogPtr(pstInContentLocation), LogPtr(pstMemCp), LogPtr(pstOutContentLocation));
    }
    return ulRet;
}

void HttpDsmClearContentLocation(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    HttpDsmClearUri(pstMemCp, static_cast<HttpUri *>(pvValue));
}

// The flag is copied ahead of the list, so it is set on every return path, including a failed name
// copy.
uint32_t HttpDsmCopyVary(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInVary = static_cast<const HttpVaryHdr *>(pvIn);
    auto *pstOutVary = static_cast<HttpVaryHdr *>(pvOut);
    const HttpFieldNameList *pstInNames = &pstInVary->stFieldNameList;
    HttpFieldNameList *pstOutNames = &pstOutVary->stFieldNameList;
    pstOutVary->bIsAll = pstInVary->bIsAll;
    // "*" has no names; a list without names copies as one, its count as written.
    if (pstInNames->ulNoOfFieldName == 0 || pstInNames->ppstFieldName == nullptr) {
        // A source with count 3 and a null array gives an output with count 3 and a null array,
        // and the copy succeeds.
        pstOutNames->ulNoOfFieldName = pstInNames->ulNoOfFieldName;
        pstOutNames->ppstFieldName = nullptr;
        return 0;
    }
    // Filled in by the list copy with the place where it stopped; it serves only to choose the log
    // text.
    zor::dsm::ListStop stStop;
    // A null name reaches the string copy, which refuses it.
    uint32_t ulRet = zor::dsm::CopyStrListAt(pstInNames->ulNoOfFieldName, pstInNames->ppstFieldName,
                                             pstMemCp, &pstOutNames->ulNoOfFieldName,
                                             &pstOutNames->ppstFieldName, &stStop);
    if (ulRet == 0) return 0;
    // An array too large to size counts as not allocated.
    const char *pcNoMemory =
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInVary = %p, pstMemCp = %p, pstOutVary = %p";
    HTTP_LOG(2,
             zor::dsm::ListStopText(ulRet, stStop, pcNoMemory, pcNoMemory,
                                    "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: "
                                    "pstInVary = %p, pstMemCp = %p, pstOutVary = %p"),
             LogPtr(pstInVary), LogPtr(pstMemCp), LogPtr(pstOutVary));
    // The list copy can return a bare kind such as an allocation failure, which has to become a
    // full error code before it leaves.
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearVary(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstVary = static_cast<HttpVaryHdr *>(pvValue);
    // The names must be released before the record is zeroed, because zeroing wipes the only
    // pointers to them held here.
    zor::dsm::ClearStrList(pstMemCp, &pstVary->stFieldNameList.ulNoOfFieldName,
                           &pstVary->stFieldNameList.ppstFieldName);
    HTTP_DSM_ZERO_RECORD(pstVary);
}

uint32_t HttpDsmCopySOAPAction(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpSOAPActionHdr *>(pvIn);
    auto *pstOut = static_cast<HttpSOAPActionHdr *>(pvOut);
    // Set before the source is examined, so an absent action yields a null output and success
    // rather than a stale pointer.
    pstOut->pstrSOAPAction = nullptr;
    if (pstIn->pstrSOAPAction == nullptr) return 0;
    uint32_t ulRet = HttpSmCloneString(pstMemCp, pstIn->pstrSOAPAction, &pstOut->pstrSOAPAction);
    if (ulRet != 0) {
        HTTP_LOG(
            2,
            "[HTTP] HttpSmCloneString fail FUNC: %s ExtInfo: In str=%p, Out str=%p, ulResult:0x%X",
            LogPtr(pstIn->pstrSOAPAction), LogPtr(pstOut->pstrSOAPAction), ulRet);
    }
    return ulRet;
}

void HttpDsmClearSOAPAction(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    // The free takes the address of the field, not the string itself. The rest of the record is
    // left as it is.
    HttpApiSmFreeString(pstMemCp, &static_cast<HttpSOAPActionHdr *>(pvValue)->pstrSOAPAction);
}

}  // extern "C"
