// User-Agent values: copy and clear.
#include "values_warning.h"

HTTP_SOURCE_FILE(113, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;
using zor::dsm::LogPtr;

namespace {

// Logs a failed comment or product copy under pcFuncName; gives the error code.
uint32_t ItemResult(uint32_t ulRet, const char *pcFuncName,
                    const HttpUserAgentVal *pstInUserAgentVal, HttpMemCp *pstMemCp,
                    const HttpUserAgentVal *pstOutUserAgentVal) {
    // A zero result passes straight through without logging, so a caller can return
    // ItemResult(...) as its last step for success and failure alike.
    if (ulRet == 0) return 0;
    // Both texts take the same three pointers, so the choice of text never changes the argument
    // list. pcFuncName fills the leading %s, which makes the log name the copy that failed and not
    // this helper.
    HTTP_LOG_AS(2, pcFuncName,
                ulRet == HTTP_KIND_MALLOC_FAILED
                    ? "[HTTP] malloc fail FUNC: %s ExtInfo: pstInUserAgentVal = %p, pstMemCp = "
                      "%p, pstOutUserAgentVal = %p"
                    : "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: "
                      "pstInUserAgentVal = %p, pstMemCp = %p, pstOutUserAgentVal = %p",
                LogPtr(pstInUserAgentVal), LogPtr(pstMemCp), LogPtr(pstOutUserAgentVal));
    return HTTP_ERR_OR_CODE(ulRet);
}

}  // namespace

extern "C" {

// Reads the input record without a null test and leaves the output's type field alone.
// HttpDsmCopyUserAgentVal does both before it calls here, so a direct caller has to do the same.
uint32_t HttpDsmCopyUserAgentProductVal(const HttpUserAgentVal *pstInUserAgentVal,
                                        HttpMemCp *pstMemCp, HttpUserAgentVal *pstOutUserAgentVal) {
    HTTP_TRACE();
    uint32_t ulRet = zor::dsm::CopyProduct(pstInUserAgentVal->uUserAgentVal.pstProduct, pstMemCp,
                                           &pstOutUserAgentVal->uUserAgentVal.pstProduct);
    return ItemResult(ulRet, __func__, pstInUserAgentVal, pstMemCp, pstOutUserAgentVal);
}

uint32_t HttpDsmCopyUserAgentVal(const HttpUserAgentVal *pstInUserAgentVal, HttpMemCp *pstMemCp,
                                 HttpUserAgentVal *pstOutUserAgentVal) {
    HTTP_TRACE();
    // The test goes through pstProduct before the type is looked at, so a comment item has to pass
    // it as well. The output pointer is logged but not tested; it must point to a record.
    if (pstInUserAgentVal == nullptr || pstInUserAgentVal->uUserAgentVal.pstProduct == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInUserAgentVal = %p, pstMemCp = "
                 "%p, pstOutUserAgentVal = %p",
                 LogPtr(pstInUserAgentVal), LogPtr(pstMemCp), LogPtr(pstOutUserAgentVal));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The type is written before the payload, so a record whose payload copy fails still says
    // which member it was meant for.
    pstOutUserAgentVal->enUserAgentValType = pstInUserAgentVal->enUserAgentValType;
    // Every type other than a comment is taken as a product.
    if (pstInUserAgentVal->enUserAgentValType != HTTP_USER_AGENT_COMMENT)
        return HttpDsmCopyUserAgentProductVal(pstInUserAgentVal, pstMemCp, pstOutUserAgentVal);
    uint32_t ulRet =
        zor::dsm::CopyStrRequired(pstInUserAgentVal->uUserAgentVal.pstComment, pstMemCp,
                                  &pstOutUserAgentVal->uUserAgentVal.pstComment);
    return ItemResult(ulRet, __func__, pstInUserAgentVal, pstMemCp, pstOutUserAgentVal);
}

uint32_t HttpDsmCopyUserAgent(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInUserAgent = static_cast<const HttpUserAgentHdr *>(pvIn);
    auto *pstOutUserAgent = static_cast<HttpUserAgentHdr *>(pvOut);
    // Stays in force when the list is empty or has no array, because CopyListAt is then skipped. A
    // User-Agent with 0 values is therefore reported as an invalid parameter, not copied as an
    // empty one.
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    ListStop stStop;
    if (pstInUserAgent->ulNoOfUserAgentVal != 0 && pstInUserAgent->ppstUserAgentVal != nullptr) {
        ulRet = zor::dsm::CopyListAt(
            pstInUserAgent->ulNoOfUserAgentVal, pstInUserAgent->ppstUserAgentVal, pstMemCp,
            &pstOutUserAgent->ulNoOfUserAgentVal, &pstOutUserAgent->ppstUserAgentVal,
            HttpDsmCopyUserAgentVal, &stStop);
        if (ulRet == 0) return 0;
    }
    // A null slot gets its own log because the index tells which one it was: in a list of 3 whose
    // second slot is null, ulIndex is 1. Reading the source array again is possible here since
    // CopyListAt runs only with a non-null array.
    if (stStop.enStep == ListStop::kNullItem) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInUserAgent = %p, "
                 "pstInUserAgent->ulNoOfUserAgentVal = %u, pstInUserAgent->ppstUserAgentVal = %p, "
                 "pstInUserAgent->ppstUserAgentVal[%u] = %p",
                 LogPtr(pstInUserAgent), pstInUserAgent->ulNoOfUserAgentVal,
                 LogPtr(pstInUserAgent->ppstUserAgentVal), stStop.ulIndex,
                 LogPtr(pstInUserAgent->ppstUserAgentVal[stStop.ulIndex]));
        return HTTP_ERR(ulRet);
    }
    // The three texts share one argument list, so a single log call below serves whichever one is
    // picked.
    const char *pcFmt = zor::dsm::ListStopText(
        ulRet, stStop,
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInUserAgent = %p, pstMemCp = %p, "
        "pstOutUserAgent = %p",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInUserAgent = %p, pstMemCp = %p, "
        "pstOutUserAgent = %p",
        "[HTTP] HttpDsmCopyUserAgentVal return fail FUNC: %s ExtInfo: pstInUserAgent = %p, "
        "pstMemCp = %p, pstOutUserAgent = %p");
    HTTP_LOG(2, pcFmt, LogPtr(pstInUserAgent), LogPtr(pstMemCp), LogPtr(pstOutUserAgent));
    // ulRet may be a bare kind, such as the one set at the start, or a code that an item copy
    // already built with HTTP_ERR, so both forms must be accepted here.
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearUserAgentProduct(HttpMemCp *pstMemCp, HttpUserAgentVal *pstUserAgentVal) {
    HTTP_TRACE();
    zor::dsm::ClearProduct(pstMemCp, &pstUserAgentVal->uUserAgentVal.pstProduct);
}

// Clears what the item holds but not the block it lives in; that block belongs to the list clear.
void HttpDsmClearUserAgentVal(HttpMemCp *pstMemCp, HttpUserAgentVal *pvUserAgentVal) {
    HTTP_TRACE();
    // Returning here lets the loop in HttpDsmClearUserAgent carry on past a null slot.
    if (pvUserAgentVal == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pvUserAgentVal = %p",
                 LogPtr(pvUserAgentVal));
        return;
    }
    // Uses the same split as the copy: a comment is a string, and every other type is released as
    // a product. The two must stay in step.
    if (pvUserAgentVal->enUserAgentValType == HTTP_USER_AGENT_COMMENT)
        zor::dsm::ClearStr(pstMemCp, &pvUserAgentVal->uUserAgentVal.pstComment);
    else
        HttpDsmClearUserAgentProduct(pstMemCp, pvUserAgentVal);
    // Comes last because the type and the pointer above are needed to choose and release the
    // payload.
    HTTP_DSM_ZERO_RECORD(pvUserAgentVal);
}

void HttpDsmClearUserAgent(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstUserAgent = static_cast<HttpUserAgentHdr *>(pvValue);
    // Every slot goes through the item clear, so a null item is logged; the list clear then
    // releases the item blocks and the array.
    if (pstUserAgent->ppstUserAgentVal != nullptr) {
        for (uint32_t i = 0; i < pstUserAgent->ulNoOfUserAgentVal; ++i)
            HttpDsmClearUserAgentVal(pstMemCp, pstUserAgent->ppstUserAgentVal[i]);
    }
    // The item callback is empty because the loop above has already cleared the items; a real one
    // would clear them twice.
    zor::dsm::ClearList(pstMemCp, &pstUserAgent->ulNoOfUserAgentVal,
                        &pstUserAgent->ppstUserAgentVal, [](HttpMemCp *, HttpUserAgentVal *) {});
    HTTP_DSM_ZERO_RECORD(pstUserAgent);
}

}  // extern "C"
