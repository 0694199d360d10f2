// Whole-message deep copies: a clone is a new message in its own page memory that shares
// nothing with its source, with or without a copy of the body bytes.
#include "dsm_copy.h"
#include "dsm_internal.h"
#include "diag.h"

// Builds a deep copy of an HTTP message by creating an empty one and filling it part by part.
// HttpDsmCloneMsg is the way in: it creates the message, has HttpDsmCopyHttpMsg run a table of
// copy steps with the new message's own memory control, then clones the body if asked. The steps
// share one signature and write straight into the destination. Once the new message exists, a
// failure releases it and the caller's pointer stays null.
HTTP_SOURCE_FILE(120, HTTP_LOGMOD_DSM)

namespace {

// The memory control goes unused because HttpDsmCopyUndecodeHdrToMsg is given the destination
// message instead; the parameter is there to fit the CopyStep signature.
uint32_t CopyUndecodedHeaders(const HttpMsg *pSrcHttpMsg, HttpMemCp * /*pstMemCp*/,
                              HttpMsg *pDestHttpMsg) {
    const HttpHdrLst &stSrc = pSrcHttpMsg->stHeader;
    // A count and array that disagree mean no headers: a count of 3 with a null array gives 0 and
    // null in the copy.
    if (stSrc.iNoofUndecHdrs > 0 && stSrc.ppUndecHdrs != nullptr)
        return HttpDsmCopyUndecodeHdrToMsg(stSrc.iNoofUndecHdrs, stSrc.ppUndecHdrs, pDestHttpMsg);
    pDestHttpMsg->stHeader.iNoofUndecHdrs = 0;
    pDestHttpMsg->stHeader.ppUndecHdrs = nullptr;
    return 0;
}

// The name must be a string literal, since it is joined to the text at compile time. HTTP_LOG
// fills in the %s itself, so callers pass just the two pointers.
#define HTTP_DSM_MSG_STEP_FAIL(name) \
    "[HTTP] " name " return fail FUNC: %s ExtInfo: pSrcHttpMsg = %p,pDestHttpMsg = %p"

struct CopyStep {
    uint32_t (*pfnCopy)(const HttpMsg *, HttpMemCp *, HttpMsg *);
    const char *pcFailFmt;
};

// The parts of a message in the order they are copied; the first failure ends the copy.
const CopyStep kCopySteps[] = {
    {HttpDsmCopyStartLine, HTTP_DSM_MSG_STEP_FAIL("HttpDsmCopyStartLine")},
    {HttpDsmCopyUriStr, HTTP_DSM_MSG_STEP_FAIL("HttpDsmCopyUriStr")},
    {HttpDsmCopyHeaders, HTTP_DSM_MSG_STEP_FAIL("HttpDsmCopyHeaders")},
    {HttpDsmCopyExtendHeaders, HTTP_DSM_MSG_STEP_FAIL("HttpDsmCopyExtendHeaders")},
    {CopyUndecodedHeaders, HTTP_DSM_MSG_STEP_FAIL("HttpDsmCopyUndecodeHdrToMsg")},
    {HttpDsmCopyRemoteAddr, HTTP_DSM_MSG_STEP_FAIL("HttpDsmCopyRemoteAddr")},
};

}  // namespace

extern "C" {

uint32_t HttpDsmCopyUriStr(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                           HttpMsg *pDestHttpMsg) {
    HTTP_TRACE();
    pDestHttpMsg->pstHttpUri = nullptr;
    if (pSrcHttpMsg->pstHttpUri == nullptr) return 0;
    auto *pstStr = zor::dsm::AllocZero<HttpSmString>(pstMemCp);
    if (pstStr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: ExtInfo: pSrcHttpMsg = %p,pDestHttpMsg = %p",
                 static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(pDestHttpMsg));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Linked before the text is copied, so the record can still be reached from the message if the
    // string copy fails.
    pDestHttpMsg->pstHttpUri = pstStr;
    return HttpApiSmCopyString(pstMemCp, pSrcHttpMsg->pstHttpUri, pstStr);
}

uint32_t HttpDsmCopyRemoteAddr(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                               HttpMsg *pDestHttpMsg) {
    HTTP_TRACE();
    pDestHttpMsg->pstRemoteAddr = nullptr;
    if (pSrcHttpMsg->pstRemoteAddr == nullptr) return 0;
    auto *pstAddr = zor::dsm::AllocZero<HttpEndPointAddr>(pstMemCp);
    if (pstAddr == nullptr) {
        HTTP_LOG(2, "[HTTP] malloc fail FUNC: %s ExtInfo: pSrcHttpMsg = %p,pDestHttpMsg = %p",
                 static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(pDestHttpMsg));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    pDestHttpMsg->pstRemoteAddr = pstAddr;
    return HttpDsmCopyEndPointAddr(pSrcHttpMsg->pstRemoteAddr, pstMemCp, pstAddr);
}

uint32_t HttpDsmCopyHttpMsg(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                            HttpMsg *pDestHttpMsg) {
    HTTP_TRACE();
    pDestHttpMsg->bRequest = pSrcHttpMsg->bRequest;
    // Parts after a failed step keep what the destination held before, so the destination should
    // be a newly created message. The start line has to be copied before pstRequestURI is set,
    // because the copy's pointer leads into its own start line.
    for (const CopyStep &stStep : kCopySteps) {
        uint32_t ulRet = stStep.pfnCopy(pSrcHttpMsg, pstMemCp, pDestHttpMsg);
        if (ulRet != 0) {
            HTTP_LOG(2, stStep.pcFailFmt, static_cast<const void *>(pSrcHttpMsg),
                     static_cast<void *>(pDestHttpMsg));
            return ulRet;
        }
        // The request URI record of the copy is its own.
        if (stStep.pfnCopy == HttpDsmCopyStartLine)
            pDestHttpMsg->pstRequestURI =
                (pSrcHttpMsg->pstRequestURI != nullptr && pSrcHttpMsg->bRequest == 1)
                    ? &pDestHttpMsg->unStartLine.stRequestLine.stRequestURI
                    : nullptr;
    }
    return 0;
}

// A body is cloned for a bWithBody of exactly 1; with another value, or a source without a body,
// the clone still succeeds.
uint32_t HttpDsmCloneMsg(uint32_t bWithBody, const HttpMsg *pSrcHttpMsg, HttpMsg **ppDestHttpMsg) {
    HTTP_TRACE();
    if (pSrcHttpMsg == nullptr || ppDestHttpMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pSrcHttpMsg = %p,ppDestHttpMsg = %p",
                 static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(ppDestHttpMsg));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppDestHttpMsg = nullptr;
    HttpMsg *pstNew = nullptr;
    uint32_t ulRet = HttpApiDsmCreateMsg(&pstNew);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiDsmCreateMsg return fail FUNC: %s ExtInfo: pSrcHttpMsg = "
                 "%p,ppDestHttpMsg = %p",
                 static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(ppDestHttpMsg));
        return ulRet;
    }
    // The body is cloned only if this succeeds, and its result lands in the same ulRet, so one
    // check further down covers both failures.
    ulRet = HttpDsmCopyHttpMsg(pSrcHttpMsg, pstNew->pstMemCp, pstNew);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyHttpMsg return fail FUNC: %s ExtInfo: pSrcHttpMsg = "
                 "%p,ppDestHttpMsg = %p",
                 static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(ppDestHttpMsg));
    } else if (bWithBody == 1 && pSrcHttpMsg->hdlBody != nullptr &&
               (ulRet = HttpApiDsmCloneBody(pSrcHttpMsg->hdlBody, &pstNew->hdlBody)) != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiDsmCloneBody return fail FUNC: %s ExtInfo: pSrcHttpMsg = "
                 "%p,ppDestHttpMsg = %p",
                 static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(ppDestHttpMsg));
    }
    if (ulRet != 0) {
        HttpApiDsmReleaseMsgRef(&pstNew);
        return ulRet;
    }
    // HttpDsmCopyHttpMsg does not itself set this flag, so it is carried over here.
    pstNew->bIs100Continue = pSrcHttpMsg->bIs100Continue;
    *ppDestHttpMsg = pstNew;
    return 0;
}

}  // extern "C"
