// Codec context: creation with its character set and token managers, release, the inner and
// exported setters and the scanner module registration.
#include "codec_ctx.h"

#include "codec_tables.h"
#include "dsm_internal.h"
#include "diag.h"

// Builds and tears down the codec context, the record holding the scanner handles and settings
// that decoding and encoding read. Creation runs in a fixed order: zeroed memory, the character
// set, the header token manager, the general token manager, then the defaults. Each failing step
// undoes what came before it, so a caller gets a complete context or none. A handle of 0 means
// "not loaded" throughout, which lets the release functions run on a partly filled context. The
// exported entries wrap the inner ones and tie the context's life to one HttpDsmInit and
// HttpDsmDeInit pair.
HTTP_SOURCE_FILE(80, HTTP_LOGMOD_CODEC)

namespace {

// Returns only the block itself, under the same HTTP_MID_CORE it was allocated with. Handles still
// stored in it would be lost, so callers drop those first. With no free function registered it
// does nothing.
void FreeContext(HttpCodecContextData *pstCtx) {
    if (pstCtx != nullptr && g_httpSmpSspInfo.pfnMemFree != nullptr)
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CORE, pstCtx);
}

// Deletes a scanner handle that is there and forgets it.
void DropHandle(uint32_t *pulHandle, uint32_t (*pfnDelete)(uint32_t)) {
    // Skipping 0 makes a second release, or one after a failed load, harmless.
    if (*pulHandle == 0) return;
    (void)pfnDelete(*pulHandle);
    *pulHandle = 0;
}

}  // namespace

extern "C" {

// Needs a non-null context, which is not checked here. The handle stays in a local until the table
// copy has succeeded, so on failure the context still holds its old value.
uint32_t HttpCodecInitCharset(HttpCodecContextData *pstCodecCxtCp) {
    HTTP_TRACE();
    // The platform allocates the set through the codec's record (or one the host registered).
    const uint32_t ulRet = HttpCodecRegPlatformMem();
    // Nothing has been created yet, so there is nothing to undo.
    if (ulRet != 0) return ulRet;
    const uint32_t ulCharsetId = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
    if (ulCharsetId == 0) {
        HTTP_LOG(2, "[HTTP] Create charset failed. FUNC: %s");
        return HTTP_ERR(404);
    }
    // A result of 1 is the failure case. The new set is known only to this function at that point,
    // and no later de-init could find it, so it is deleted here.
    if (ZorAbnfChrsetCopy(ulCharsetId, HttpCharClassTable.data(),
                          static_cast<uint32_t>(HttpCharClassTable.size())) == 1) {
        HTTP_LOG(2, "[HTTP] Copy charset failed. FUNC: %s ExtInfo: charsetid:0x%x", ulCharsetId);
        (void)ZorAbnfChrsetDelete(ulCharsetId);
        return HTTP_ERR(404);
    }
    pstCodecCxtCp->ulCharsetId = ulCharsetId;
    return 0;
}

void HttpCodecDeInitCharset(HttpCodecContextData *pstCodecCxtCp) {
    HTTP_TRACE();
    if (pstCodecCxtCp != nullptr) DropHandle(&pstCodecCxtCp->ulCharsetId, ZorAbnfChrsetDelete);
}

uint32_t HttpCodecInitHdrToken(HttpCodecContextData *pstCodecCxtCp) {
    HTTP_TRACE();
    // The manager answers through the header table's own look-up, which in-place finds share.
    const uint32_t ulMgr = ZorAbnfTknMgrCreateFixed(HttpCodecHdrTknMgrFind);
    if (ulMgr == 0) {
        HTTP_LOG(2, "[HTTP] Create header token manager failed. FUNC: %s");
        return HTTP_ERR(433);
    }
    // Both fields get the same handle, but only ulHdrTknMgrId owns it. The second is a marker that
    // in-place look-up is allowed, and deleting through both would delete one manager twice.
    pstCodecCxtCp->ulHdrTknMgrId = ulMgr;
    pstCodecCxtCp->ulHdrTblTknMgrId = ulMgr;
    return 0;
}

void HttpCodecDeInitHdrToken(HttpCodecContextData *pstCodecCxtCp) {
    HTTP_TRACE();
    if (pstCodecCxtCp == nullptr) return;
    // The marker is cleared along with the owning handle, otherwise it would go on naming a
    // deleted manager.
    pstCodecCxtCp->ulHdrTblTknMgrId = 0;
    DropHandle(&pstCodecCxtCp->ulHdrTknMgrId, ZorAbnfTknMgrDelete);
}

// Loads both managers or neither: when the second creation fails, the first is taken down again
// before returning.
uint32_t HttpCodecInitToken(HttpCodecContextData *pstCodecCxtCp) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpCodecInitHdrToken(pstCodecCxtCp);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init hdr token failed. FUNC: %s ExtInfo: pstCodecCxtCp=%p "
                    "HttpCodecInitHdrToken return=0x%x",
                 static_cast<const void *>(pstCodecCxtCp), ulRet);
        return ulRet;
    }
    // The same for the keyword groups.
    const uint32_t ulMgr = ZorAbnfTknMgrCreateFixed(HttpCodecTknMgrFind);
    if (ulMgr == 0) {
        HTTP_LOG(2, "[HTTP] Create token manager failed. FUNC: %s");
        // The header manager is already stored in the context by now. HttpCodecCtxInit undoes only
        // the character set after a failure here, so leaving the manager would leak it.
        HttpCodecDeInitHdrToken(pstCodecCxtCp);
        return HTTP_ERR(433);
    }
    pstCodecCxtCp->ulTknMgrId = ulMgr;
    pstCodecCxtCp->ulTblTknMgrId = ulMgr;
    return 0;
}

void HttpCodecDeInitToken(HttpCodecContextData *pstCodecCxtCp) {
    HTTP_TRACE();
    if (pstCodecCxtCp == nullptr) return;
    HttpCodecDeInitHdrToken(pstCodecCxtCp);
    pstCodecCxtCp->ulTblTknMgrId = 0;
    DropHandle(&pstCodecCxtCp->ulTknMgrId, ZorAbnfTknMgrDelete);
}

// The output pointer is set only as the last step. On every failure with a non-null ppstCodecCxtCp
// the caller therefore finds NULL there, and never a half-built context.
uint32_t HttpCodecCtxInit(const HttpHdrBit *pstNeedDecodeHdrBit,
                          HttpCodecContextData **ppstCodecCxtCp) {
    HTTP_TRACE();
    if (ppstCodecCxtCp == nullptr || pstNeedDecodeHdrBit == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo: ppstCodecCxtCp=%p pstNeedDecodeHdrBit=%p",
                 static_cast<const void *>(ppstCodecCxtCp),
                 static_cast<const void *>(pstNeedDecodeHdrBit));
        // Even a refused call clears the output when there is one, so a stale pointer cannot be
        // taken for a new context.
        if (ppstCodecCxtCp != nullptr) *ppstCodecCxtCp = nullptr;
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstCodecCxtCp = nullptr;
    auto *pstCtx =
        static_cast<HttpCodecContextData *>(HttpDynAlloc(HTTP_MID_CORE, sizeof(HttpCodecContextData)));
    if (pstCtx == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc codec context data failed. FUNC: %s");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The host gives no zero-fill; the loaders rely on handles of 0 meaning "none".
    HTTP_MEMSET_S(pstCtx, sizeof(*pstCtx), 0, sizeof(*pstCtx));
    // If this fails the context holds no handle yet, so freeing the block is enough.
    uint32_t ulRet = HttpCodecInitCharset(pstCtx);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init charset failed. FUNC: %s ExtInfo: pstCodecContextData=%p "
                    "HttpCodecInitCharset return=0x%x",
                 static_cast<const void *>(pstCtx), ulRet);
        FreeContext(pstCtx);
        return ulRet;
    }
    ulRet = HttpCodecInitToken(pstCtx);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init token failed. FUNC: %s ExtInfo: pstCodecContextData=%p "
                    "HttpCodecInitToken return=0x%x",
                 static_cast<const void *>(pstCtx), ulRet);
        // HttpCodecInitToken has already removed its own managers, which leaves the character set
        // and the block to release.
        HttpCodecDeInitCharset(pstCtx);
        FreeContext(pstCtx);
        return ulRet;
    }
    // The mask is copied, so the caller's may go away after the call. stDecHdrInStrFormatBit keeps
    // its zero fill until its setter is called.
    HTTP_MEMCPY_S(&pstCtx->stNeedDecodeHdrBit, sizeof(HttpHdrBit), pstNeedDecodeHdrBit,
                  sizeof(HttpHdrBit));
    pstCtx->bEncUndecodedHdr = 0;
    // The zero fill would break the rule that the limit is never 0. The default of 0x40000000 is
    // 1,073,741,824 bytes, or 1 GiB.
    pstCtx->ulMaxBodySizeAllocLimit = kHttpDecDefaultMaxBodySize;
    *ppstCodecCxtCp = pstCtx;
    return 0;
}

// Handles go first because they are read from the block that FreeContext gives back. The caller's
// pointer is then cleared, so a repeated call returns at the check.
void HttpCodecCtxDeInit(HttpCodecContextData **ppstCodecCxtCp) {
    HTTP_TRACE();
    if (ppstCodecCxtCp == nullptr || *ppstCodecCxtCp == nullptr) return;
    HttpCodecContextData *pstCtx = *ppstCodecCxtCp;
    HttpCodecDeInitCharset(pstCtx);
    HttpCodecDeInitToken(pstCtx);
    FreeContext(pstCtx);
    *ppstCodecCxtCp = nullptr;
}

// Takes the model initialisation first and the context second. The pointer arguments are checked
// only by HttpCodecCtxInit, so a NULL one also passes through the undo step below.
ZOR_API uint32_t HttpApiCodecCtxInit(uint32_t ulBufMemInitPageSize, uint32_t ulBufMemGrowPageSize,
                                     const HttpHdrBit *pstNeedDecodeHdrBit,
                                     HttpCodecContextData **ppstCodecCxtCp) {
    HTTP_TRACE();
    // This entry reports its failures to the debug print, not to the log.
    uint32_t ulRet = HttpDsmInit(ulBufMemInitPageSize, ulBufMemGrowPageSize);
    if (ulRet != 0) {
        HTTP_DBG_PRINT(2, "[HTTP] HttpDsmInit fail FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
        return ulRet;
    }
    ulRet = HttpCodecCtxInit(pstNeedDecodeHdrBit, ppstCodecCxtCp);
    if (ulRet != 0) {
        HTTP_DBG_PRINT(2, "[HTTP] HttpCodecCtxInit fail FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
        // Balances the successful HttpDsmInit above, since a caller left without a context cannot
        // give it back through HttpApiCodecCtxDeInit.
        HttpDsmDeInit();
        return ulRet;
    }
    return 0;
}

ZOR_API void HttpApiCodecCtxDeInit(HttpCodecContextData **ppstCodecCxtCp) {
    HTTP_TRACE();
    // Only a context that exists gives back the model initialisation its init took.
    if (ppstCodecCxtCp == nullptr || *ppstCodecCxtCp == nullptr) return;
    // This has to follow the NULL check: a repeated call finds the pointer cleared and does not
    // give the initialisation back twice.
    HttpDsmDeInit();
    HttpCodecCtxDeInit(ppstCodecCxtCp);
}

// Replaces the whole mask instead of merging it, so bits set by an earlier call are lost unless
// passed again.
uint32_t HttpSetDecHdrInStrFormatBitInner(HttpCodecContextData *pCodecContextData,
                                          const HttpHdrBit *ppstDecHdrInStrFormatBit) {
    HTTP_TRACE();
    if (pCodecContextData == nullptr || ppstDecHdrInStrFormatBit == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData = %p "
                    "ppstDecHdrInStrFormatBit = %p",
                 static_cast<const void *>(pCodecContextData),
                 static_cast<const void *>(ppstDecHdrInStrFormatBit));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HTTP_MEMCPY_S(&pCodecContextData->stDecHdrInStrFormatBit, sizeof(HttpHdrBit),
                  ppstDecHdrInStrFormatBit, sizeof(HttpHdrBit));
    return 0;
}

uint32_t HttpSetEncUndecodedHdrInner(HttpCodecContextData *pCodecContextData,
                                     uint32_t bEncUndecodedHdr) {
    HTTP_TRACE();
    // The flag is unsigned, so this one comparison refuses everything but 0 and 1; passing 2
    // leaves the earlier setting in place.
    if (pCodecContextData == nullptr || bEncUndecodedHdr > 1) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData = %p "
                    "bEncUndecodedHdr = %d",
                 static_cast<const void *>(pCodecContextData), static_cast<int>(bEncUndecodedHdr));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pCodecContextData->bEncUndecodedHdr = bEncUndecodedHdr;
    return 0;
}

uint32_t HttpSetDecMaxBodySizeAllocLimitInner(HttpCodecContextData *pCodecContextData,
                                              uint32_t ulMaxBodySizeAllocLimit) {
    HTTP_TRACE();
    // Refusing 0 keeps that value free for the getter to mean "no context". There is no upper
    // bound, so even 0xFFFFFFFF is stored.
    if (pCodecContextData == nullptr || ulMaxBodySizeAllocLimit == 0) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData = %p "
                    "ulMaxBodySizeAllocLimit = %d",
                 static_cast<const void *>(pCodecContextData),
                 static_cast<int>(ulMaxBodySizeAllocLimit));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    pCodecContextData->ulMaxBodySizeAllocLimit = ulMaxBodySizeAllocLimit;
    return 0;
}

uint32_t HttpGetDecMaxBodySizeAllocLimitInner(const HttpCodecContextData *pCodecContextData) {
    HTTP_TRACE();
    if (pCodecContextData == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData = %p",
                 static_cast<const void *>(pCodecContextData));
        return 0;
    }
    return pCodecContextData->ulMaxBodySizeAllocLimit;
}

ZOR_API uint32_t HttpApiSetDecMaxBodySizeAllocLimit(HttpCodecContextData *pCodecContextData,
                                                    uint32_t ulMaxBodySizeAllocLimit) {
    HTTP_TRACE();
    return HttpSetDecMaxBodySizeAllocLimitInner(pCodecContextData, ulMaxBodySizeAllocLimit);
}

uint32_t HttpCodecRegCallbackFunc(const ZorModFunc *pstModFunc) {
    HTTP_TRACE();
    if (pstModFunc == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo: pstModFunc=%p",
                 static_cast<const void *>(pstModFunc));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Any non-zero platform result becomes HTTP_KIND_FAILED, so the caller does not see the
    // platform's own code.
    if (ZorRegModFunc(pstModFunc) != 0) {
        HTTP_LOG(2, "[HTTP] Register ABNF mod function failed. FUNC: %s ExtInfo: pstModFunc:%p",
                 static_cast<const void *>(pstModFunc));
        return HTTP_ERR(HTTP_KIND_FAILED);
    }
    return 0;
}

// A NULL record is handed on so that the inner function logs and refuses it in one place. Null
// function pointers inside a record are not checked here and are passed along as they are.
ZOR_API uint32_t HttpApiCodecRegCallbackFunc(const HttpCodecModFunc *pstModFunc) {
    HTTP_TRACE();
    // The public record has the platform record's layout (pinned in codec_ctx.h); hand over a
    // copy of the platform's type, which the platform copies in turn.
    if (pstModFunc == nullptr) return HttpCodecRegCallbackFunc(nullptr);
    const ZorModFunc stModFunc = {pstModFunc->pfnAlloc, pstModFunc->pfnFree};
    return HttpCodecRegCallbackFunc(&stModFunc);
}

}  // extern "C"
