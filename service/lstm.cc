// Element pools over a caller's array: constant-time take and free by index, FIFO reuse,
// double frees caught by an in-use bitmap.
#include <cstring>

#include "diag.h"

// Manages which elements of a caller-supplied array are in use, without touching the elements
// themselves. A ring of free indices supplies the next element and takes back returned ones, while
// a bitmap records which indices are out. The free count tells a full ring from an empty one,
// since the two ring positions are equal in both cases. There is no locking here, so calls on one
// pool must be serialised by the caller.
HTTP_SOURCE_FILE(103, HTTP_LOGMOD_UTIL)

namespace {
// Overwrites a ring slot once its index is handed out. It cannot be a real index, because the
// ring's byte length has to fit 32 bits.
constexpr uint32_t kTakenSlot = 0xFFFFFFFFu;

// Index 10 is bit 2 of byte 1. The caller checks the range.
bool BitIsSet(const HttpLstmCp *p, uint32_t i) { return (p->pucUsedBitmap[i / 8] >> (i % 8)) & 1u; }
}  // namespace

extern "C" {

// Allocates control block, ring and bitmap, undoing the earlier allocations if a later one fails.
// The ring contents and the pool's fields are left for HttpLstmInitHttpListWithArray to fill.
uint32_t HttpLstmAllocListCp(HttpMemCp *pstMemCp, uint32_t ulMaxNum, void * /*pBase*/,
                             HttpLstmHdl *phList) {
    HTTP_TRACE();
    uint32_t ulRingLen = 0;
    if (!zor::CheckedMul<uint32_t>(ulMaxNum, sizeof(uint32_t), &ulRingLen))
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // Rounds up without adding 7 first, which could overflow: 10 elements need 1 + 1 = 2 bytes, 16
    // need exactly 2.
    const uint32_t ulMapLen = ulMaxNum / 8 + ((ulMaxNum % 8) != 0 ? 1 : 0);
    auto *pstCp = static_cast<HttpLstmCp *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpLstmCp)));
    if (pstCp == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    std::memset(pstCp, 0, sizeof(*pstCp));
    pstCp->pulFreeRing = static_cast<uint32_t *>(pstMemCp->pfnAlloc(pstMemCp, ulRingLen));
    if (pstCp->pulFreeRing == nullptr) {
        pstMemCp->pfnFree(pstCp);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    pstCp->pucUsedBitmap = static_cast<uint8_t *>(pstMemCp->pfnAlloc(pstMemCp, ulMapLen));
    if (pstCp->pucUsedBitmap == nullptr) {
        pstMemCp->pfnFree(pstCp->pulFreeRing);
        pstMemCp->pfnFree(pstCp);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    std::memset(pstCp->pucUsedBitmap, 0, ulMapLen);
    *phList = pstCp;
    return 0;
}

uint32_t HttpLstmInitHttpListWithArray(HttpMemCp *pstMemCp, uint32_t ulMaxNum,
                                       uint32_t ulElmntSize, void *pBase, uint32_t ulParam,
                                       HttpLstmHdl *phList) {
    HTTP_TRACE();
    if (pstMemCp == nullptr || pBase == nullptr || phList == nullptr || ulMaxNum == 0 ||
        ulElmntSize == 0)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *phList = nullptr;
    // Every element address must be representable.
    uint32_t ulArrayLen = 0;
    // Only the overflow check matters; the product itself is not used afterwards.
    if (!zor::CheckedMul(ulMaxNum, ulElmntSize, &ulArrayLen)) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    HttpLstmHdl hList = nullptr;
    uint32_t ulRet = HttpLstmAllocListCp(pstMemCp, ulMaxNum, pBase, &hList);
    if (ulRet != 0) return ulRet;
    hList->ulMaxNum = ulMaxNum;
    hList->ulFreeNum = ulMaxNum;
    hList->ulListElmntSize = ulElmntSize;
    hList->pBase = pBase;
    hList->ulGetPos = 0;
    hList->ulPutPos = 0;
    hList->ulParam = ulParam;
    hList->pstMemCp = pstMemCp;
    // Every index starts out free, so the first round of takes yields 0, 1, 2 and so on.
    for (uint32_t i = 0; i < ulMaxNum; ++i) hList->pulFreeRing[i] = i;
    *phList = hList;
    return 0;
}

void HttpLstmReleaseHttpListWithArray(HttpLstmHdl *phList) {
    HTTP_TRACE();
    if (phList == nullptr || *phList == nullptr) return;
    HttpLstmCp *pstCp = *phList;
    // Read before the frees, because the pointer lives in the control block that is released last.
    // The caller's array is not freed.
    HttpMemCp *pstMemCp = pstCp->pstMemCp;
    pstMemCp->pfnFree(pstCp->pulFreeRing);
    pstMemCp->pfnFree(pstCp->pucUsedBitmap);
    pstMemCp->pfnFree(pstCp);
    *phList = nullptr;
}

uint32_t HttpLstmGetFreeElement(HttpLstmHdl hList, void **ppElement, uint32_t *pulIndex) {
    HTTP_TRACE();
    if (hList == nullptr || ppElement == nullptr || pulIndex == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *ppElement = nullptr;
    *pulIndex = HTTP_INVALID_ID;
    HttpLstmCp *pListCp = hList;
    // This check keeps the read position from reaching a taken slot, whose marker would then be
    // used as an index.
    if (pListCp->ulFreeNum == 0) {
        HTTP_LOG(2,
                 "[HTTP] Number of free elements = 0 FUNC: %s ExtInfo: pListCp = %p, "
                 "pListCp->ulListElmntSize = %u",
                 static_cast<void *>(pListCp), pListCp->ulListElmntSize);
        return HTTP_ERR(HTTP_KIND_FAILED);
    }
    pListCp->ulFreeNum--;
    // With three elements, taking 0 and 1 and then freeing 0 leaves 0 in slot 0 and 2 in slot 2.
    // The next takes give 2, then 0, so a freed index waits behind those already free.
    const uint32_t ulIndex = pListCp->pulFreeRing[pListCp->ulGetPos];
    pListCp->pulFreeRing[pListCp->ulGetPos] = kTakenSlot;
    pListCp->ulGetPos = (pListCp->ulGetPos + 1) % pListCp->ulMaxNum;
    pListCp->pucUsedBitmap[ulIndex / 8] |= static_cast<uint8_t>(1u << (ulIndex % 8));
    *ppElement = static_cast<uint8_t *>(pListCp->pBase) +
                 static_cast<size_t>(pListCp->ulListElmntSize) * ulIndex;
    *pulIndex = ulIndex;
    return 0;
}

uint32_t HttpLstmFreeElement(HttpLstmHdl hList, uint32_t ulIndex) {
    HTTP_TRACE();
    // The range test must come first, as the bitmap is read at this index below.
    if (ulIndex >= hList->ulMaxNum) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // With nothing taken, any valid index gets the general failure; the double-free code appears
    // only while some other element is still out.
    if (hList->ulFreeNum >= hList->ulMaxNum) return HTTP_ERR(HTTP_KIND_FAILED);
    if (!BitIsSet(hList, ulIndex)) return HTTP_ERR(HTTP_KIND_LSTM_DOUBLE_FREE);
    hList->pucUsedBitmap[ulIndex / 8] &= static_cast<uint8_t>(~(1u << (ulIndex % 8)));
    hList->ulFreeNum++;
    hList->pulFreeRing[hList->ulPutPos] = ulIndex;
    hList->ulPutPos = (hList->ulPutPos + 1) % hList->ulMaxNum;
    return 0;
}

uint32_t HttpLstmGetNumOfUsedElements(HttpLstmHdl hList) {
    return hList == nullptr ? 0 : hList->ulMaxNum - hList->ulFreeNum;
}

}  // extern "C"
