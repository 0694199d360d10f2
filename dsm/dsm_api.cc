// Messages, bodies and header values through the exported API: create, share, release and the
// create/copy/clone/clear/free of one header value by its type's registry operations.
#include "dsm_copy.h"
#include "dsm_internal.h"
#include "diag.h"

// Most functions here check their arguments, null the out pointer, build the result in a local and
// store it in the caller's pointer only when every step has worked. A message lives inside the
// memory control it owns, so its strings and header copies come from that memory and leave with it
// when the reference count reaches zero. Bodies have counts of their own and are shared or cloned
// separately. Single header values belong to a memory control the caller supplies, and the type
// number picks their size, copy and clear functions from the registry table.
HTTP_SOURCE_FILE(111, HTTP_LOGMOD_DSM)

namespace {

constexpr uint32_t kKindNoOutPtr = 3;        // creation without a place for the message
// Below 0x400 (705 is 0x2C1), so it is still a bare kind that HTTP_ERR can turn into a code. The
// clone reports the same failure with HTTP_KIND_MALLOC_FAILED, so the two calls can be told apart
// by their code.
constexpr uint32_t kKindHdrAllocFailed = 705;  // value record allocation in HttpApiDsmCreateHdr

// Both ends of the range are included. The exported header functions must pass this test before
// they call InfoOf, since nothing else keeps the type number inside the table.
bool IsValueType(uint32_t enHdrType) {
    return enHdrType >= HTTP_HDR_TYPE_ACCEPT_CHARSET && enHdrType <= HTTP_HDR_TYPE_ACCEPT_PATCH;
}

// Indexes the table with no range check of its own and returns a reference to the shared entry,
// not a copy.
const HttpDsmHdrInfo &InfoOf(uint32_t enHdrType) { return g_httpDsmInfo.astHdrInfo[enHdrType]; }

// Shares or copies a body by op, refusing a missing body or out pointer.
uint32_t BodyOp(const char *pcFunc, const char *pcFailFmt, HttpRefStrHdl hdlOrigBody,
                HttpRefStrHdl *phdlCopiedBody, uint32_t (*pfnOp)(HttpRefStrHdl, HttpRefStrHdl *)) {
    if (hdlOrigBody == nullptr || phdlCopiedBody == nullptr) {
        // The name comes from the caller, so the log shows the exported function and not this
        // helper.
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Invalid parameter FUNC: %s ExtInfo: hdlOrigBody = %p,phdlCopiedBody = %p",
                    static_cast<void *>(hdlOrigBody), static_cast<void *>(phdlCopiedBody));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulRet = pfnOp(hdlOrigBody, phdlCopiedBody);
    // A failure is logged but its code goes back unchanged. The out handle is not reset here, so
    // after a failure it holds whatever pfnOp left in it.
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, pcFailFmt, static_cast<void *>(hdlOrigBody),
                    static_cast<void *>(phdlCopiedBody));
    return ulRet;
}

}  // namespace

extern "C" {

// Creates the memory control first and then takes the message out of it as a block, so one release
// of that memory frees the message and all that was allocated from it.
uint32_t HttpApiDsmCreateMsg(HttpMsg **ppstHttpMsg) {
    HTTP_TRACE();
    if (ppstHttpMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ppstHttpMsg = HTTP_NULL_PTR");
        return HTTP_ERR(kKindNoOutPtr);
    }
    *ppstHttpMsg = nullptr;
    HttpMemCp *pstMemCp = nullptr;
    const HttpDsmPageSizes stPage = HttpDsmGetPageSizes();
    uint32_t ulRet = HttpMmInnerCreateBufMem(stPage.ulBufMemInitPageSize,
                                             stPage.ulBufMemGrowPageSize, 0, &pstMemCp);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpMmCreateBufMem return failed FUNC: %s ExtInfo: ulResult = 0x%X",
                 ulRet);
        return ulRet;
    }
    // A page memory made just now: its blocks are zero-filled, no clear is needed.
    auto *pstMsg = static_cast<HttpMsg *>(HttpMemCpAlloc(pstMemCp, sizeof(HttpMsg)));
    if (pstMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] malloc fail FUNC: %s ExtInfo: pstMemCp = %p",
                 static_cast<void *>(pstMemCp));
        // No message exists yet to own the memory, so it has to be given back directly rather than
        // through HttpApiDsmReleaseMsgRef.
        static_cast<void>(HttpMmInnerReleaseBufMem(0, &pstMemCp));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The final release finds the memory through this field, so it must be set before the message
    // can be handed to HttpApiDsmReleaseMsgRef.
    pstMsg->pstMemCp = pstMemCp;
    // This first reference belongs to the caller, who ends it with HttpApiDsmReleaseMsgRef.
    pstMsg->iRefCnt = 1;
    *ppstHttpMsg = pstMsg;
    return 0;
}

// Method, URI and optional Host value are copied into the new message's own memory. The caller
// gets either a finished message or null, never a half-built one.
uint32_t HttpApiDsmCreateReqMsg(const HttpMethod *pstMethod, const HttpUri *pstRequestURI,
                                const HttpVersion *pstVer, const HttpHostPort *pstHdrHost,
                                HttpMsg **ppstReqMsg) {
    HTTP_TRACE();
    if (pstMethod == nullptr || pstRequestURI == nullptr || pstVer == nullptr ||
        ppstReqMsg == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                 "pstMethod=%p,pstRequestURI=%p,pstVer=%p,ppstReqMsg=%p",
                 static_cast<const void *>(pstMethod), static_cast<const void *>(pstRequestURI),
                 static_cast<const void *>(pstVer), static_cast<void *>(ppstReqMsg));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstReqMsg = nullptr;
    HttpMsg *pstMsg = nullptr;
    uint32_t ulRet = HttpApiDsmCreateMsg(&pstMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpApiDsmCreateMsg return fail FUNC: %s  ExtInfo:ulResult=0x%x", ulRet);
        return ulRet;
    }
    HttpRequestLine &stLine = pstMsg->unStartLine.stRequestLine;
    ulRet = HttpDsmCopyMethod(pstMethod, pstMsg->pstMemCp, &stLine.stMethod);
    // The chain stops at the first failing step with its code in ulRet, and every failure then
    // meets the single cleanup below.
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpDsmCopyMethod return fail FUNC: %s ExtInfo:ulResult=0x%x", ulRet);
    } else if ((ulRet = HttpDsmCopyUri(pstRequestURI, pstMsg->pstMemCp, &stLine.stRequestURI)) !=
               0) {
        HTTP_LOG(2, "[HTTP] HttpDsmCopyUri return fail FUNC: %s ExtInfo:ulResult=0x%x", ulRet);
    } else {
        stLine.stHttpVersion = *pstVer;
        pstMsg->bRequest = 1;
        // Points into the message itself, so it is valid only while the message lives and must not
        // be freed on its own.
        pstMsg->pstRequestURI = &stLine.stRequestURI;
        // Without a Host value ulRet is still 0 from the URI copy, and the request succeeds with
        // no such header.
        if (pstHdrHost != nullptr &&
            (ulRet = HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_HOST, pstMsg, pstHdrHost)) != 0)
            HTTP_LOG(2,
                     "[HTTP] HttpApiDsmCopyHdrToMsg return fail FUNC: %s "
                     "ExtInfo:ulResult=0x%x,pstHdrHost=%p",
                     ulRet, static_cast<const void *>(pstHdrHost));
    }
    if (ulRet != 0) {
        // The count is 1 here, so this drops it to 0 and returns the whole memory, including any
        // method or URI already copied. No step needs its own undo.
        HttpApiDsmReleaseMsgRef(&pstMsg);
        return ulRet;
    }
    *ppstReqMsg = pstMsg;
    return 0;
}

// The status code is stored as given, with no range check. A null reason phrase is allowed and
// leaves that string record zero-filled.
uint32_t HttpApiDsmCreateRspMsg(const HttpVersion *pstVer, uint32_t ulStatusCode,
                                const HttpSmString *pstReasonPhrase, HttpMsg **ppstRspMsg) {
    HTTP_TRACE();
    if (pstVer == nullptr || ppstRspMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo:pstVer=%p,ppstRspMsg=%p",
                 static_cast<const void *>(pstVer), static_cast<void *>(ppstRspMsg));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstRspMsg = nullptr;
    HttpMsg *pstMsg = nullptr;
    uint32_t ulRet = HttpApiDsmCreateMsg(&pstMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpApiDsmCreateMsg return fail FUNC: %s ExtInfo:ulResult=0x%x", ulRet);
        return ulRet;
    }
    HttpStatusLine &stLine = pstMsg->unStartLine.stStatusLine;
    stLine.stHttpVersion = *pstVer;
    stLine.ulHttpStatusCode = ulStatusCode;
    if (pstReasonPhrase != nullptr) {
        ulRet = HttpApiSmCopyString(pstMsg->pstMemCp, pstReasonPhrase, &stLine.stReasonPhrase);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo:ulResult=0x%X",
                     ulRet);
            HttpApiDsmReleaseMsgRef(&pstMsg);
            return ulRet;
        }
    }
    // Tells readers of the message which start line was filled: 0 for the status line, 1 for the
    // request line.
    pstMsg->bRequest = 0;
    *ppstRspMsg = pstMsg;
    return 0;
}

// Nothing is duplicated: both pointers name the same message, so a change through one is seen
// through the other. Each successful call needs one matching HttpApiDsmReleaseMsgRef.
uint32_t HttpApiDsmCopyMsgRef(HttpMsg *pstOrigMsg, HttpMsg **ppstCopiedMsg) {
    HTTP_TRACE();
    if (pstOrigMsg == nullptr || ppstCopiedMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstOrigMsg = %p,ppstCopiedMsg = %p",
                 static_cast<void *>(pstOrigMsg), static_cast<void *>(ppstCopiedMsg));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstCopiedMsg = nullptr;
    // A count below 1 belongs to a released message; one at the maximum cannot grow.
    if (pstOrigMsg->iRefCnt < 1 || pstOrigMsg->iRefCnt == 0x7FFFFFFF) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstOrigMsg = %p,ppstCopiedMsg = "
                 "%ppstOrigMsg->iRefCnt = %d",
                 static_cast<void *>(pstOrigMsg), static_cast<void *>(ppstCopiedMsg),
                 static_cast<int>(pstOrigMsg->iRefCnt));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // A count of 2147483646 may still grow to 2147483647; the next call is then refused instead of
    // wrapping to a negative count.
    ++pstOrigMsg->iRefCnt;
    *ppstCopiedMsg = pstOrigMsg;
    return 0;
}

void HttpApiDsmReleaseMsgRef(HttpMsg **ppstHttpMsg) {
    HTTP_TRACE();
    if (ppstHttpMsg == nullptr || *ppstHttpMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ppstHttpMsg=[%p], OR *ppstHttpMsg=NULL.",
                 static_cast<void *>(ppstHttpMsg));
        return;
    }
    // The caller's pointer is nulled whatever the count turns out to be, so a second release
    // through the same variable stops at the null check above.
    HttpMsg *pstMsg = *ppstHttpMsg;
    *ppstHttpMsg = nullptr;
    if (pstMsg->iRefCnt <= 0) {
        HTTP_LOG(2,
                 "[HTTP] FUNC: %s, Error RefCnt=[0] it is a FATAL Error, please contact the "
                 "developer!!!, ppstHttpMsg=[%p].",
                 static_cast<void *>(ppstHttpMsg));
        return;
    }
    // With two holders the count goes from 2 to 1 and the message stays; the next release takes it
    // to 0 and goes on to free it.
    if (--pstMsg->iRefCnt > 0) return;
    // Without a body the release would only trace its entry: with the trace off it is left out.
    if (pstMsg->hdlBody != nullptr || !HttpFuncTraceOff()) HttpApiSmReleaseRefString(&pstMsg->hdlBody);
    // The body had to go first, because its handle is read from this memory. The local copy is
    // needed because the release takes the address of the pointer, and the field's own address
    // lies inside the block being freed.
    HttpMemCp *pstMemCp = pstMsg->pstMemCp;  // the message itself lives in this memory
    static_cast<void>(HttpMmInnerReleaseBufMem(0, &pstMemCp));
}

// Passes 1 to ask for the body as well. The pointers go on unchecked from here.
uint32_t HttpApiDsmCloneMsg(const HttpMsg *pSrcHttpMsg, HttpMsg **ppDestHttpMsg) {
    HTTP_TRACE();
    return HttpDsmCloneMsg(1, pSrcHttpMsg, ppDestHttpMsg);
}

uint32_t HttpApiDsmCloneMsgWithoutBody(const HttpMsg *pSrcHttpMsg, HttpMsg **ppDestHttpMsg) {
    HTTP_TRACE();
    return HttpDsmCloneMsg(0, pSrcHttpMsg, ppDestHttpMsg);
}

uint32_t HttpApiDsmCopyBodyRef(HttpRefStrHdl hdlOrigBody, HttpRefStrHdl *phdlCopiedBody) {
    HTTP_TRACE();
    // Differs from HttpApiDsmCloneBody only in the string function and log text passed on.
    // __func__ must be evaluated here to name the exported function.
    return BodyOp(__func__,
                  "[HTTP] HttpApiSmCopyRefString return fail FUNC: %s ExtInfo: hdlOrigBody = "
                  "%p,phdlCopiedBody = %p",
                  hdlOrigBody, phdlCopiedBody, HttpApiSmCopyRefString);
}

uint32_t HttpApiDsmCloneBody(HttpRefStrHdl hdlOrigBody, HttpRefStrHdl *phdlCopiedBody) {
    HTTP_TRACE();
    return BodyOp(__func__,
                  "[HTTP] HttpSmCloneRefString return fail FUNC: %s ExtInfo: hdlOrigBody = "
                  "%p,phdlCopiedBody = %p",
                  hdlOrigBody, phdlCopiedBody, HttpSmCloneRefString);
}

void HttpApiReleaseBodyRef(HttpRefStrHdl *pstBodyhdl) {
    HTTP_TRACE();
    if (pstBodyhdl == nullptr) {
        HTTP_NOTICE("[HTTP] Invalid parameter FUNC: %s ExtInfo: pstBodyhdl = %p",
                    static_cast<void *>(pstBodyhdl));
        return;
    }
    // Only the pointer to the handle was checked; an empty handle is passed on as it is.
    HttpApiSmReleaseRefString(pstBodyhdl);
}

// Returns the body's own bytes, not a copy, so the caller must keep its reference while using them
// and take their length from HttpApiDsmGetLenFromBody.
uint8_t *HttpApiDsmGetDataFromBody(HttpRefStrHdl hdlBody) {
    HTTP_TRACE();
    if (hdlBody == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: hdlBody = %p",
                 static_cast<void *>(hdlBody));
        return nullptr;
    }
    return hdlBody->pucData;
}

uint32_t HttpApiDsmGetLenFromBody(HttpRefStrHdl hdlBody) {
    HTTP_TRACE();
    // A missing body counts as length 0 and is not logged as an error, unlike in the data
    // accessor.
    return hdlBody == nullptr ? 0 : hdlBody->ulLength;
}

uint32_t HttpApiDsmCreateHdr(uint32_t enHdrType, HttpMemCp *pstMemCp, void **ppstHdr) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstMemCp == nullptr || ppstHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = %p, "
                 "ppstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp),
                 static_cast<void *>(ppstHdr));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstHdr = nullptr;
    // The record type is known only at run time, so the registry gives the byte count. The uint8_t
    // in the allocation below sets just the pointer type, not the size.
    const uint32_t ulSize = InfoOf(enHdrType).ulHdrSize;
    // A type without a record size (model not initialised) gets no record.
    void *pvHdr = (ulSize == 0) ? nullptr : zor::dsm::AllocZero<uint8_t>(pstMemCp, ulSize);
    if (pvHdr == nullptr) {
        HTTP_LOG(2, "[HTTP] ppstHdr Malloc failed FUNC: %s ExtInfo: enHdrType = %d, ppstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(ppstHdr));
        return HTTP_ERR(kKindHdrAllocFailed);
    }
    *ppstHdr = pvHdr;
    return 0;
}

// Fills a record the caller already has. After a failure the parts already copied stay in it, and
// HttpApiDsmClearHdr can release them. The copy helpers overwrite destination pointers without
// freeing them, so a filled record should be cleared first.
uint32_t HttpApiDsmCopyHdr(HttpMemCp *pstMemCp, uint32_t enHdrType, const void *pstSrcHdr,
                           void *pstDstHdr) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstMemCp == nullptr || pstSrcHdr == nullptr ||
        pstDstHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = %p, "
                 "pstSrcHdr = %p, pstDstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp), pstSrcHdr, pstDstHdr);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpDsmCopyHdrFunc pfCopy = InfoOf(enHdrType).pfHttpCopyHdr;
    // A type with no copy function registered gives an error code instead of a call through null.
    uint32_t ulRet = (pfCopy == nullptr) ? HTTP_ERR(HTTP_KIND_NULL_PTR)
                                         : pfCopy(pstSrcHdr, pstMemCp, pstDstHdr);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] pfHttpCopyHdr return failed FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = "
                 "%p,pstSrcHdr = %p,ppstDstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp), pstSrcHdr, pstDstHdr);
    return ulRet;
}

uint32_t HttpApiDsmCloneHdr(HttpMemCp *pstMemCp, uint32_t enHdrType, const void *pstSrcHdr,
                            void **ppstCloneHdr) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstMemCp == nullptr || pstSrcHdr == nullptr ||
        ppstCloneHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = "
                 "%p,pstSrcHdr = %p, ppstCloneHdr= %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp), pstSrcHdr,
                 static_cast<void *>(ppstCloneHdr));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstCloneHdr = nullptr;
    const HttpDsmHdrInfo &stInfo = InfoOf(enHdrType);
    // The zero fill is what lets a failed copy be cleared. If CopyList fails on item 1 of 3, the
    // count is already 3, slots 0 and 1 are linked and slot 2 is null, which ClearList skips.
    void *pvHdr =
        (stInfo.ulHdrSize == 0) ? nullptr : zor::dsm::AllocZero<uint8_t>(pstMemCp, stInfo.ulHdrSize);
    if (pvHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] malloc failed FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = %p,pstSrcHdr = "
                 "%p,ppstCloneHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp), pstSrcHdr,
                 static_cast<void *>(ppstCloneHdr));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    uint32_t ulRet = (stInfo.pfHttpCopyHdr == nullptr)
                         ? HTTP_ERR(HTTP_KIND_NULL_PTR)
                         : stInfo.pfHttpCopyHdr(pstSrcHdr, pstMemCp, pvHdr);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] pfHttpCopyHdr return failed FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = "
                 "%p,pstSrcHdr = %p,ppstCloneHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp), pstSrcHdr,
                 static_cast<void *>(ppstCloneHdr));
        // Memory controls that free one by one get back what the failed copy made.
        if (stInfo.pfHttpClearHdr != nullptr) stInfo.pfHttpClearHdr(pstMemCp, pvHdr);
        // Must follow the clear, which reads this record to find the blocks below it.
        pstMemCp->pfnFree(pvHdr);
        return ulRet;
    }
    *ppstCloneHdr = pvHdr;
    return 0;
}

// Releases what the record points to but keeps the record itself, which stays with the caller. A
// type with no clear function also returns 0.
uint32_t HttpApiDsmClearHdr(uint32_t enHdrType, HttpMemCp *pstMemCp, void *pstHdr) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstMemCp == nullptr || pstHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = %p, "
                 "pstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp), pstHdr);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpDsmClearHdrFunc pfClear = InfoOf(enHdrType).pfHttpClearHdr;
    if (pfClear != nullptr) pfClear(pstMemCp, pstHdr);
    return 0;
}

// Type and memory control must be those the record was made with, since they choose the clear
// function and the free function.
uint32_t HttpApiDsmFreeHdr(uint32_t enHdrType, HttpMemCp *pstMemCp, void **ppstClonedHdr) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstMemCp == nullptr || ppstClonedHdr == nullptr ||
        *ppstClonedHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = %p, "
                 "ppstClonedHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp),
                 static_cast<void *>(ppstClonedHdr));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpDsmClearHdrFunc pfClear = InfoOf(enHdrType).pfHttpClearHdr;
    if (pfClear != nullptr) pfClear(pstMemCp, *ppstClonedHdr);
    // Called after the clear for the same reason as in the clone. Nulling the caller's pointer
    // afterwards makes a repeated call fail the parameter check rather than free twice.
    pstMemCp->pfnFree(*ppstClonedHdr);
    *ppstClonedHdr = nullptr;
    return 0;
}

}  // extern "C"
