// Buffer memory: a page-based bump allocator behind a memory control. Blocks are zero-filled,
// never freed one by one, and go with the memory when its last reference is dropped.
#include <cstring>

#include "diag.h"

HTTP_SOURCE_FILE(102, HTTP_LOGMOD_UTIL)

namespace {
constexpr uint32_t kAlign = alignof(void *);
constexpr uint32_t kLinkLen = sizeof(void *);

constexpr uint32_t AlignUp(uint32_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// First page: memory control, control block, end-of-chain word, then the allocation area.
struct FirstPageHead {
    HttpMemCp stMemCp;
    HttpBufMemCb stCb;
    void *pvEndOfChain;
};
constexpr uint32_t kFirstPageOverhead = AlignUp(sizeof(FirstPageHead));
static_assert(sizeof(void *) != 4 || kFirstPageOverhead == 48, "48-byte first-page head on 32-bit");

HttpBufMemCb *CbOf(const HttpMemCp *pstMemCp) {
    return (pstMemCp == nullptr) ? nullptr : static_cast<HttpBufMemCb *>(pstMemCp->pvCtx);
}

// Rounds up to the block alignment; false when the rounded size does not fit 32 bits.
bool RoundSize(uint32_t ulSize, uint32_t *pulRounded) {
    if (ulSize > UINT32_MAX - (kAlign - 1)) return false;
    *pulRounded = AlignUp(ulSize);
    return true;
}

// A page step adds to the sum of used and free bytes; the sum saturates rather than wrapping.
void AddUsedAndFree(HttpBufMemCb *pstCb, uint32_t ulLen) {
    if (!zor::CheckedAdd(pstCb->uUsedAndFree, static_cast<uintptr_t>(ulLen), &pstCb->uUsedAndFree))
        pstCb->uUsedAndFree = UINTPTR_MAX;
}

// Bytes handed out plus the abandoned rests of old pages, saturated at UINT32_MAX (the sum never
// falls below ulFreeSize: both count the current page's free bytes).
uint32_t UsedOf(const HttpBufMemCb *pstCb) {
    const uintptr_t uUsed = pstCb->uUsedAndFree - pstCb->ulFreeSize;
    return uUsed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(uUsed);
}

void *NewChainedPage(HttpBufMemCb *pstCb, uint32_t ulAreaLen) {
    uint32_t ulPageLen = 0;
    if (!zor::CheckedAdd(ulAreaLen, kLinkLen, &ulPageLen)) return nullptr;
    auto *pucPage = static_cast<uint8_t *>(HttpDynAlloc(HTTP_MID_MEM, ulPageLen));
    if (pucPage == nullptr) return nullptr;
    std::memcpy(pucPage, &pstCb->pstPageList, kLinkLen);
    pstCb->pstPageList = pucPage;
    // Blocks are handed out once and never reused, so a page zeroed whole when it is made
    // hands out only zeroed blocks: one fill per page instead of one per block.
    std::memset(pucPage + kLinkLen, 0, ulAreaLen);
    return pucPage + kLinkLen;
}
}  // namespace

extern "C" {

uint32_t HttpMmFirstPageOverhead(void) { return kFirstPageOverhead; }

uint32_t HttpMmInnerCreateBufMem(uint32_t ulInitPageSize, uint32_t ulGrowPageSize,
                                 uint32_t ulUserFlag, HttpMemCp **ppstMemCp) {
    HTTP_TRACE();
    if (ppstMemCp == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *ppstMemCp = nullptr;
    if (ulInitPageSize < kFirstPageOverhead || ulGrowPageSize <= kLinkLen)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    auto *pucPage = static_cast<uint8_t *>(HttpDynAlloc(HTTP_MID_MEM, ulInitPageSize));
    if (pucPage == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    auto *pstHead = reinterpret_cast<FirstPageHead *>(pucPage);
    pstHead->pvEndOfChain = nullptr;
    HttpBufMemCb &cb = pstHead->stCb;
    cb.ulGrowPageLen = ulGrowPageSize - kLinkLen;
    cb.pucCurPos = pucPage + kFirstPageOverhead;
    cb.ulFreeSize = ulInitPageSize - kFirstPageOverhead;
    cb.uUsedAndFree = cb.ulFreeSize;  // nothing used yet
    cb.ulNoOfUsrRef = (ulUserFlag == 1) ? 1 : 0;
    cb.ulNoOfRef = (ulUserFlag == 1) ? 0 : 1;
    cb.pstPageList = &pstHead->pvEndOfChain;
    cb.ulLastErr = 0;
    std::memset(cb.pucCurPos, 0, cb.ulFreeSize);  // zeroed whole, as every growth page
    pstHead->stMemCp = HttpMemCp{&cb, HttpMmBufMemAlloc, HttpMmBufMemFree};
    *ppstMemCp = &pstHead->stMemCp;
    return 0;
}

void *HttpMmBufMemAllocFromNewPage(uint32_t ulRoundedSize, HttpBufMemCb *pstBufMemCb) {
    HTTP_TRACE();
    if (ulRoundedSize > pstBufMemCb->ulGrowPageLen) {
        // A block larger than a growth page gets a page of its own; the current page stays.
        void *pvBlock = NewChainedPage(pstBufMemCb, ulRoundedSize);
        if (pvBlock == nullptr) {
            pstBufMemCb->ulLastErr = (ulRoundedSize > UINT32_MAX - kLinkLen)
                                         ? HTTP_KIND_BUFMEM_TOO_BIG
                                         : HTTP_KIND_BUFMEM_NO_PAGE;
            return nullptr;
        }
        AddUsedAndFree(pstBufMemCb, ulRoundedSize);  // used grows by the block, free stays
        pstBufMemCb->ulLastErr = 0;
        return pvBlock;
    }
    void *pvBlock = NewChainedPage(pstBufMemCb, pstBufMemCb->ulGrowPageLen);
    if (pvBlock == nullptr) {
        pstBufMemCb->ulLastErr = HTTP_KIND_BUFMEM_NO_PAGE;
        return nullptr;
    }
    // The rest of the old page is abandoned and counts as used; with the block and the new
    // page's free bytes, the sum grows by the page.
    AddUsedAndFree(pstBufMemCb, pstBufMemCb->ulGrowPageLen);
    pstBufMemCb->ulFreeSize = pstBufMemCb->ulGrowPageLen - ulRoundedSize;
    pstBufMemCb->pucCurPos = static_cast<uint8_t *>(pvBlock) + ulRoundedSize;
    pstBufMemCb->ulLastErr = 0;
    return pvBlock;
}

void *HttpMmBufMemAlloc(HttpMemCp *pstMemCp, uint32_t ulSize) {
    HttpBufMemCb *pstCb = CbOf(pstMemCp);
    if (pstCb == nullptr || ulSize == 0) return nullptr;
    uint32_t ulRounded = 0;
    if (!RoundSize(ulSize, &ulRounded)) {
        pstCb->ulLastErr = HTTP_KIND_BUFMEM_TOO_BIG;
        return nullptr;
    }
    void *pvBlock;
    if (ulRounded <= pstCb->ulFreeSize) {
        pvBlock = HttpMmBufMemTake(pstCb, ulRounded);
    } else {
        pvBlock = HttpMmBufMemAllocFromNewPage(ulRounded, pstCb);
        if (pvBlock == nullptr) return nullptr;
    }
    return pvBlock;  // zero: its page was zeroed when it was made
}

void HttpMmBufMemFree(void * /*pvPtr*/) {}

uint32_t HttpMmInnerReleaseBufMem(uint32_t ulUserFlag, HttpMemCp **ppstMemCp) {
    HTTP_TRACE();
    if (ppstMemCp == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    HttpBufMemCb *pstBufMemCb = CbOf(*ppstMemCp);
    if (pstBufMemCb == nullptr) {
        *ppstMemCp = nullptr;
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t *pulCount = (ulUserFlag == 1) ? &pstBufMemCb->ulNoOfUsrRef
                         : (ulUserFlag == 0) ? &pstBufMemCb->ulNoOfRef
                                             : nullptr;
    if (pulCount == nullptr || *pulCount == 0) {
        HTTP_LOG(2,
                 "[HTTP] FUNC: %s, Error ulNoOfRef=[%d], it is a FATAL Error, please contact the "
                 "developer!!! ulNoOfUsrRef=[%d], pstBufMemCb=[%p], bIsUser=[%d].",
                 static_cast<int>(pstBufMemCb->ulNoOfRef), static_cast<int>(pstBufMemCb->ulNoOfUsrRef),
                 static_cast<void *>(pstBufMemCb), static_cast<int>(ulUserFlag));
        *ppstMemCp = nullptr;
        return HTTP_ERR(HTTP_KIND_BUFMEM_BAD_RELEASE);
    }
    --*pulCount;
    if (pstBufMemCb->ulNoOfUsrRef == 0 && pstBufMemCb->ulNoOfRef == 0) {
        auto *pstHead = reinterpret_cast<FirstPageHead *>(*ppstMemCp);
        void *pvPage = pstBufMemCb->pstPageList;
        while (pvPage != &pstHead->pvEndOfChain) {
            void *pvPrev = nullptr;
            std::memcpy(&pvPrev, pvPage, kLinkLen);
            g_httpSmpSspInfo.pfnMemFree(HTTP_MID_MEM, pvPage);
            pvPage = pvPrev;
        }
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_MEM, pstHead);
    }
    *ppstMemCp = nullptr;
    return 0;
}

uint32_t HttpMmInnerCopyRefBufMemValidate(const HttpMemCp *pstMemCp, HttpMemCp *const *ppstCopy) {
    if (pstMemCp == nullptr || ppstCopy == nullptr || pstMemCp->pvCtx == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return 0;
}

uint32_t HttpMmInnerCopyRefBufMem(uint32_t ulUserFlag, HttpMemCp *pstMemCp, HttpMemCp **ppstCopy) {
    HTTP_TRACE();
    uint32_t ulRet = HttpMmInnerCopyRefBufMemValidate(pstMemCp, ppstCopy);
    if (ulRet != 0) return ulRet;
    *ppstCopy = nullptr;
    HttpBufMemCb *pstCb = CbOf(pstMemCp);
    uint32_t *pulCount = (ulUserFlag == 1) ? &pstCb->ulNoOfUsrRef : &pstCb->ulNoOfRef;
    if (*pulCount == UINT32_MAX) return HTTP_ERR(HTTP_KIND_OVERFLOW);
    ++*pulCount;
    *ppstCopy = pstMemCp;
    return 0;
}

uint32_t HttpApiMmUsrCreateBufMem(uint32_t ulInitPageSize, uint32_t ulGrowPageSize,
                                  HttpMemCp **ppstMemCp) {
    HTTP_TRACE();
    if (ppstMemCp == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *ppstMemCp = nullptr;
    if (ulInitPageSize < kFirstPageOverhead || ulGrowPageSize <= kLinkLen)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return HttpMmInnerCreateBufMem(ulInitPageSize, ulGrowPageSize, 1, ppstMemCp);
}

uint32_t HttpApiMmUsrReleaseBufMem(HttpMemCp **ppstMemCp) {
    HTTP_TRACE();
    if (ppstMemCp == nullptr || *ppstMemCp == nullptr || (*ppstMemCp)->pvCtx == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return HttpMmInnerReleaseBufMem(1, ppstMemCp);
}

uint32_t HttpApiMmUsrRefCopyBufMem(HttpMemCp *pstMemCp, HttpMemCp **ppstCopy) {
    HTTP_TRACE();
    return HttpMmInnerCopyRefBufMem(1, pstMemCp, ppstCopy);
}

uint32_t HttpApiMmGetBufMemUsedSize(const HttpMemCp *pstMemCp) {
    const HttpBufMemCb *pstCb = CbOf(pstMemCp);
    return pstCb == nullptr ? 0 : UsedOf(pstCb);
}

uint32_t HttpApiMmGetBufMemFreeSize(const HttpMemCp *pstMemCp) {
    const HttpBufMemCb *pstCb = CbOf(pstMemCp);
    return pstCb == nullptr ? 0 : pstCb->ulFreeSize;
}

uint32_t HttpApiMmGetLastInfo(const HttpMemCp *pstMemCp, uint32_t *pulNoOfRef,
                              uint32_t *pulNoOfUsrRef, uint32_t *pulLastErr) {
    HTTP_TRACE();
    const HttpBufMemCb *pstCb = CbOf(pstMemCp);
    if (pstCb == nullptr || pulNoOfRef == nullptr || pulNoOfUsrRef == nullptr ||
        pulLastErr == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *pulNoOfRef = pstCb->ulNoOfRef;
    *pulNoOfUsrRef = pstCb->ulNoOfUsrRef;
    *pulLastErr = pstCb->ulLastErr;
    return 0;
}

}  // extern "C"
