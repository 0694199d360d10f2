// The item-array grower and the scanner-string copy that every decoder uses.
#include <cstring>

#include "codec/codec_ctx.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(80, HTTP_LOGMOD_CODEC)

namespace {

// Arrays grown inside a grow scope, with the room they have. An array is found again only by
// its address, its count as the grower left it and its memory control, and only page memory
// takes part: it frees nothing before it is released, so no other block can take the address
// of an array seen here while the scope is open. Everything else grows one slot at a time.
struct GrowEntry {
    void *pvItems;
    HttpMemCp *pstMemCp;
    uint32_t ulCount;
    uint32_t ulCapacity;
    uint32_t ulLastUse;
};
constexpr uint32_t kGrowSlots = 32;
// The least recently used entry is replaced: an outer list that keeps growing while many short
// inner lists come and go (challenges with parameters) stays in the table, so it keeps growing
// by doubling.
struct GrowTable {
    uint32_t ulDepth;
    uint32_t ulClock;
    // Entries are taken in index order while some are free: [0, ulUsed) are in use, the rest
    // are zero. ulHint is the entry touched last, the one the next call most often wants.
    uint32_t ulUsed;
    uint32_t ulHint;
    GrowEntry astEntry[kGrowSlots];
};
// Zero-initialised per thread, no constructor.
thread_local GrowTable t_stGrow;

bool IsPageMemory(const HttpMemCp *pstMemCp) { return pstMemCp->pfnFree == HttpMmBufMemFree; }

bool Matches(const GrowEntry &e, const HttpMemCp *pstMemCp, const void *pvItems,
             uint32_t ulCount) {
    return e.pvItems == pvItems && e.pstMemCp == pstMemCp && e.ulCount == ulCount;
}

// At most one entry matches: an entry always names the newest array of its list, and page
// memory hands out no address twice while it lives.
GrowEntry *FindEntry(const HttpMemCp *pstMemCp, const void *pvItems, uint32_t ulCount) {
    if (pvItems == nullptr) return nullptr;
    GrowTable &t = t_stGrow;
    if (Matches(t.astEntry[t.ulHint], pstMemCp, pvItems, ulCount)) return &t.astEntry[t.ulHint];
    for (uint32_t i = 0; i < t.ulUsed; ++i) {
        if (Matches(t.astEntry[i], pstMemCp, pvItems, ulCount)) {
            t.ulHint = i;
            return &t.astEntry[i];
        }
    }
    return nullptr;
}

// A free entry (the first, as free entries have the oldest use, 0), else the least recently
// used one.
GrowEntry *LeastRecentlyUsed() {
    GrowTable &t = t_stGrow;
    if (t.ulUsed < kGrowSlots) {
        t.ulHint = t.ulUsed++;
        return &t.astEntry[t.ulHint];
    }
    uint32_t ulOldest = 0;
    for (uint32_t i = 1; i < kGrowSlots; ++i) {
        if (t.astEntry[i].ulLastUse < t.astEntry[ulOldest].ulLastUse) ulOldest = i;
    }
    t.ulHint = ulOldest;
    return &t.astEntry[ulOldest];
}

// The whole of HttpCodecGrowItemArray after its trace; the entry point takes the commonest
// case (room left in an array it doubled) itself.
__attribute__((noinline)) uint32_t GrowItemArray(HttpMemCp *pstMemCp, void **ppvItems,
                                                 uint32_t *pulCount) {
    if (pstMemCp == nullptr || pstMemCp->pfnAlloc == nullptr || ppvItems == nullptr ||
        pulCount == nullptr) {
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    const uint32_t ulCount = *pulCount;
    if (ulCount >= kHttpCodecMaxItems) {
        HTTP_LOG_AS(2, "HttpCodecAddStItem",
                    "[HTTP] The elements added exceeded the limit. FUNC:%s Limit:%u",
                    static_cast<unsigned>(kHttpCodecMaxItems));
        return HTTP_ERR(HTTP_KIND_FAILED);
    }
    void *pvOld = *ppvItems;
    // Items without an array: nothing to copy them from.
    if (pvOld == nullptr && ulCount != 0) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);

    const bool bScoped = t_stGrow.ulDepth != 0 && IsPageMemory(pstMemCp);
    GrowEntry *pstEntry = bScoped ? FindEntry(pstMemCp, pvOld, ulCount) : nullptr;
    if (pstEntry != nullptr && ulCount < pstEntry->ulCapacity) {
        // Room left from an earlier doubling (page memory hands out zero-filled blocks).
        ++pstEntry->ulCount;
        pstEntry->ulLastUse = ++t_stGrow.ulClock;
        *pulCount = ulCount + 1;
        return 0;
    }
    uint32_t ulCapacity = ulCount + 1;
    if (bScoped && ulCount > 0) {
        ulCapacity = ulCount * 2;
        if (ulCapacity > kHttpCodecMaxItems) ulCapacity = kHttpCodecMaxItems;
    }
    uint32_t ulSize = 0;
    if (!zor::CheckedMul(ulCapacity, static_cast<uint32_t>(sizeof(void *)), &ulSize))
        return HTTP_ERR(HTTP_KIND_OVERFLOW);
    void *pvNew = HttpMemCpAlloc(pstMemCp, ulSize);
    if (pvNew == nullptr) {
        HTTP_LOG_AS(1, "HttpCodecAddStItem", "[HTTP] Alloc memory for ptemp failed. FUNC:%s size:%lu",
                    static_cast<unsigned long>(ulSize));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    if (pvOld != nullptr) {
        if (ulCount != 0) {
            // A failed copy is reported under the entry point's name, as HTTP_MEMCPY_S there.
            if (memcpy_s(pvNew, ulSize, pvOld, static_cast<size_t>(ulCount) * sizeof(void *)) != 0)
                HttpAbnormalSecureFunc(HTTP_LOCID(), "HttpCodecGrowItemArray");
        }
        if (pstMemCp->pfnFree != nullptr) pstMemCp->pfnFree(pvOld);
    }
    // Room above the new last slot comes only from doubling, which only page memory takes
    // part in: its blocks are zero-filled, so those slots are empty already.
    if (bScoped) {
        if (pstEntry == nullptr) pstEntry = LeastRecentlyUsed();
        *pstEntry = GrowEntry{pvNew, pstMemCp, ulCount + 1, ulCapacity, ++t_stGrow.ulClock};
    }
    *ppvItems = pvNew;
    *pulCount = ulCount + 1;
    return 0;
}

}  // namespace

HttpCodecGrowScope::HttpCodecGrowScope() { ++t_stGrow.ulDepth; }

HttpCodecGrowScope::~HttpCodecGrowScope() {
    GrowTable &t = t_stGrow;
    if (--t.ulDepth != 0) return;
    std::memset(t.astEntry, 0, t.ulUsed * sizeof(GrowEntry));  // the rest is zero already
    t.ulClock = 0;
    t.ulUsed = 0;
    t.ulHint = 0;
}

extern "C" {

uint32_t HttpCodecGrowItemArray(HttpMemCp *pstMemCp, void **ppvItems, uint32_t *pulCount) {
    HTTP_TRACE();
    if (pstMemCp != nullptr && pstMemCp->pfnAlloc != nullptr && ppvItems != nullptr &&
        pulCount != nullptr && *pulCount < kHttpCodecMaxItems && t_stGrow.ulDepth != 0 &&
        IsPageMemory(pstMemCp)) {
        if (*ppvItems != nullptr) {
            GrowEntry *pstEntry = FindEntry(pstMemCp, *ppvItems, *pulCount);
            if (pstEntry != nullptr && *pulCount < pstEntry->ulCapacity) {
                // Room left from an earlier doubling (page memory hands out zeroed blocks).
                ++pstEntry->ulCount;
                pstEntry->ulLastUse = ++t_stGrow.ulClock;
                ++*pulCount;
                return 0;
            }
        } else if (*pulCount == 0 && pstMemCp->pfnAlloc == HttpMmBufMemAlloc &&
                   pstMemCp->pvCtx != nullptr &&
                   sizeof(void *) <= static_cast<HttpBufMemCb *>(pstMemCp->pvCtx)->ulFreeSize) {
            // A new list: its one-slot array fits the current page, as the full path would take
            // it, and is remembered the same way.
            void *pvNew = HttpMmBufMemTake(static_cast<HttpBufMemCb *>(pstMemCp->pvCtx),
                                           static_cast<uint32_t>(sizeof(void *)));
            *LeastRecentlyUsed() = GrowEntry{pvNew, pstMemCp, 1, 1, ++t_stGrow.ulClock};
            *ppvItems = pvNew;
            *pulCount = 1;
            return 0;
        }
    }
    return GrowItemArray(pstMemCp, ppvItems, pulCount);
}

uint32_t HttpCodecAddStItem(HttpMemCp *pstMemCp, void ***pppvItems, uint32_t *pulCount) {
    HTTP_TRACE();
    if (pppvItems == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    void *pvItems = static_cast<void *>(*pppvItems);
    const uint32_t ulRet = HttpCodecGrowItemArray(pstMemCp, &pvItems, pulCount);
    if (ulRet == 0) *pppvItems = static_cast<void **>(pvItems);
    return ulRet;
}

uint32_t HttpCodecCreateStringFromAbnfStr(HttpMemCp *pstMemCp, const ZorAbnfStr *pstAbnfStr,
                                          HttpSmString *pstString) {
    HTTP_TRACE();
    if (pstMemCp == nullptr || pstMemCp->pfnAlloc == nullptr || pstAbnfStr == nullptr ||
        pstString == nullptr || (pstAbnfStr->pucData == nullptr && pstAbnfStr->ulLen != 0)) {
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    if (pstAbnfStr->ulLen == 0) {
        // An empty run is the empty string; page memory hands out no block of 0 bytes.
        pstString->ulLength = 0;
        pstString->pucData = nullptr;
        return 0;
    }
    auto *pucData = static_cast<uint8_t *>(HttpMemCpAlloc(pstMemCp, pstAbnfStr->ulLen));
    if (pucData == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for string failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    HTTP_MEMCPY_S(pucData, pstAbnfStr->ulLen, pstAbnfStr->pucData, pstAbnfStr->ulLen);
    pstString->pucData = pucData;
    pstString->ulLength = pstAbnfStr->ulLen;
    return 0;
}

}  // extern "C"
