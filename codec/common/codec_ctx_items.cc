// The item-array grower and the scanner-string copy that every decoder uses.
#include <cstring>

#include "codec_ctx.h"
#include "diag.h"

HTTP_SOURCE_FILE(80, HTTP_LOGMOD_CODEC)

namespace {

using GrowEntry = HttpCodecGrowEntry;
using GrowTable = HttpCodecGrowTable;
constexpr uint32_t kGrowSlots = kHttpCodecGrowSlots;

inline uint32_t WhereSlot(const void *pvItems) { return HttpCodecGrowWhere(pvItems); }

inline bool IsPageMemory(const HttpMemCp *pstMemCp) {
    return pstMemCp->pfnFree == HttpMmBufMemFree;
}

inline bool Matches(const GrowEntry &e, const HttpMemCp *pstMemCp, const void *pvItems,
                    uint32_t ulCount) {
    return e.pvItems == pvItems && e.pstMemCp == pstMemCp && e.ulCount == ulCount;
}

// Stores an entry and notes where it is.
inline void Remember(GrowEntry *pstEntry, const GrowEntry &stNew) {
    GrowTable &t = t_stHttpCodecGrow;
    *pstEntry = stNew;
    t.aucWhere[WhereSlot(stNew.pvItems)] = static_cast<uint8_t>(pstEntry - t.astEntry);
}

[[gnu::noinline]] GrowEntry *SearchEntry(const HttpMemCp *pstMemCp, const void *pvItems,
                                         uint32_t ulCount) {
    GrowTable &t = t_stHttpCodecGrow;
    for (uint32_t i = 0; i < t.ulUsed; ++i) {
        if (Matches(t.astEntry[i], pstMemCp, pvItems, ulCount)) {
            t.aucWhere[WhereSlot(pvItems)] = static_cast<uint8_t>(i);
            return &t.astEntry[i];
        }
    }
    return nullptr;
}

// At most one entry matches: an entry always names the newest array of its list, and page
// memory hands out no address twice while it lives.
inline GrowEntry *FindEntry(const HttpMemCp *pstMemCp, const void *pvItems, uint32_t ulCount) {
    GrowTable &t = t_stHttpCodecGrow;
    GrowEntry *pstGuess = &t.astEntry[t.aucWhere[WhereSlot(pvItems)]];
    if (__builtin_expect(Matches(*pstGuess, pstMemCp, pvItems, ulCount), 1)) return pstGuess;
    return SearchEntry(pstMemCp, pvItems, ulCount);
}

// A free entry (the first, as free entries have the oldest use, 0), else the least recently
// used one.
inline GrowEntry *LeastRecentlyUsed() {
    GrowTable &t = t_stHttpCodecGrow;
    if (__builtin_expect(t.ulUsed < kGrowSlots, 1)) return &t.astEntry[t.ulUsed++];
    uint32_t ulOldest = 0;
    for (uint32_t i = 1; i < kGrowSlots; ++i) {
        if (t.astEntry[i].ulLastUse < t.astEntry[ulOldest].ulLastUse) ulOldest = i;
    }
    return &t.astEntry[ulOldest];
}

// The entry of a new list's one-slot array, inside a scope on page memory.
inline void AdoptSingle(HttpMemCp *pstMemCp, void *pvItems) {
    Remember(LeastRecentlyUsed(), GrowEntry{pvItems, pstMemCp, 1, 1, ++t_stHttpCodecGrow.ulClock});
}

[[gnu::cold, gnu::noinline]] uint32_t OverLimit() {
    HTTP_LOG_AS(2, "HttpCodecAddStItem",
                "[HTTP] The elements added exceeded the limit. FUNC:%s Limit:%u",
                static_cast<unsigned>(kHttpCodecMaxItems));
    return HTTP_ERR(HTTP_KIND_FAILED);
}

[[gnu::cold, gnu::noinline]] uint32_t Overflow() {
    return HTTP_ERR(HTTP_KIND_OVERFLOW);
}

[[gnu::cold, gnu::noinline]] uint32_t AllocFailed(uint32_t ulSize) {
    HTTP_LOG_AS(1, "HttpCodecAddStItem", "[HTTP] Alloc memory for ptemp failed. FUNC:%s size:%lu",
                static_cast<unsigned long>(ulSize));
    return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
}

// A new array of ulCapacity slots holding the ulCount items of pvOld (freed), or NULL after
// logging the failure into *pulRet.
inline void *NewArray(HttpMemCp *pstMemCp, void *pvOld, uint32_t ulCount, uint32_t ulCapacity,
                      uint32_t *pulRet) {
    uint32_t ulSize = 0;
    if (!zor::CheckedMul(ulCapacity, static_cast<uint32_t>(sizeof(void *)), &ulSize)) {
        *pulRet = Overflow();
        return nullptr;
    }
    void *pvNew = HttpMemCpAlloc(pstMemCp, ulSize);
    if (pvNew == nullptr) {
        *pulRet = AllocFailed(ulSize);
        return nullptr;
    }
    if (pvOld != nullptr) {
        if (ulCount != 0) {
            // A failed copy is reported under the entry point's name, as HTTP_MEMCPY_S there.
            if (memcpy_s(pvNew, ulSize, pvOld, static_cast<size_t>(ulCount) * sizeof(void *)) != 0)
                HttpAbnormalSecureFunc(HTTP_LOCID(), "HttpCodecGrowItemArray");
        }
        if (pstMemCp->pfnFree != nullptr) pstMemCp->pfnFree(pvOld);
    }
    return pvNew;
}

// The slots of the array that doubles an array of ulCount items (up to the limit).
inline uint32_t DoubledCapacity(uint32_t ulCount) {
    const uint32_t ulCapacity = ulCount * 2;
    return (ulCapacity > kHttpCodecMaxItems) ? kHttpCodecMaxItems : ulCapacity;
}

// The first and the last K of the n items (K <= n <= 2K) into an array apart from them: all n,
// the middle ones twice.
template <uint32_t K>
inline void CopyItemEnds(void **ppvTo, void *const *ppvFrom, uint32_t n) {
    std::memcpy(ppvTo, ppvFrom, K * sizeof(void *));
    std::memcpy(ppvTo + (n - K), ppvFrom + (n - K), K * sizeof(void *));
}

// The n items of an array into a new one apart from it. Doubling meets 1, 2 and 4 items in
// turn, so a branch on which of them it is would mostly be guessed wrong: those are copied by
// four copies whose places cover them all (0, n - 1, n / 2 and (n - 1) / 2), without one.
inline void CopyItems(void **ppvTo, void *const *ppvFrom, uint32_t n) {
    if (__builtin_expect(n - 1 < 4, 1)) {
        const uint32_t a = n - 1, b = n / 2, c = (n - 1) / 2;
        ppvTo[0] = ppvFrom[0];
        ppvTo[a] = ppvFrom[a];
        ppvTo[b] = ppvFrom[b];
        ppvTo[c] = ppvFrom[c];
        return;
    }
    if (n > 8) {
        for (uint32_t i = 0; i < n; ++i) ppvTo[i] = ppvFrom[i];
    } else if (n != 0) {
        CopyItemEnds<4>(ppvTo, ppvFrom, n);
    }
}

// The new array in place of the old one: a plain copy of the items (page memory, whose free
// does nothing, and a new block of more slots), the caller's view of it and its entry (of the
// same memory control). The table's own fields come last: reaching a thread's table may cost a
// call, and then only the entry and the array have to outlive it.
inline void TakeDoubled(void **ppvItems, uint32_t *pulCount, GrowEntry *pstEntry, void *pvNew,
                        uint32_t ulCount, uint32_t ulCapacity) {
    CopyItems(static_cast<void **>(pvNew), static_cast<void *const *>(*ppvItems), ulCount);
    *ppvItems = pvNew;
    *pulCount = ulCount + 1;
    pstEntry->pvItems = pvNew;
    pstEntry->ulCount = ulCount + 1;
    pstEntry->ulCapacity = ulCapacity;
    GrowTable &t = t_stHttpCodecGrow;
    pstEntry->ulLastUse = ++t.ulClock;
    t.aucWhere[WhereSlot(pvNew)] = static_cast<uint8_t>(pstEntry - t.astEntry);
}

// Double with its allocation through the memory control.
[[gnu::noinline]] uint32_t DoubleAlloc(HttpMemCp *pstMemCp, void **ppvItems, uint32_t *pulCount,
                                       GrowEntry *pstEntry) {
    const uint32_t ulCount = *pulCount;
    const uint32_t ulCapacity = DoubledCapacity(ulCount);
    uint32_t ulSize = 0;
    if (!zor::CheckedMul(ulCapacity, static_cast<uint32_t>(sizeof(void *)), &ulSize))
        return Overflow();
    void *pvNew = HttpMemCpAlloc(pstMemCp, ulSize);
    if (pvNew == nullptr) return AllocFailed(ulSize);
    TakeDoubled(ppvItems, pulCount, pstEntry, pvNew, ulCount, ulCapacity);
    return 0;
}

// An array of this scope that is full: a new one of twice the slots (up to the limit) takes
// its place and its entry. The limit is checked before, and a full array holds an item at
// least, so the new one has two slots or more. A new array that fits the current page is
// taken here as HttpMemCpAlloc would take it, with no call, so nothing is saved.
uint32_t Double(HttpMemCp *pstMemCp, void **ppvItems, uint32_t *pulCount, GrowEntry *pstEntry) {
    constexpr uint32_t kAlign = alignof(void *);
    static_assert(kHttpCodecMaxItems <= (UINT32_MAX - (kAlign - 1)) / sizeof(void *),
                  "an array of the limit has a size that fits and rounds");
    const uint32_t ulCount = *pulCount;
    const uint32_t ulCapacity = DoubledCapacity(ulCount);
    uint32_t ulSize = 0;
    const bool bSized =
        zor::CheckedMul(ulCapacity, static_cast<uint32_t>(sizeof(void *)), &ulSize) && ulSize != 0;
    // ulSize is a whole number of pointers, so already rounded as a page block.
    HttpBufMemCb *const pstCb = HttpMmPageOf(pstMemCp);
    if (__builtin_expect(bSized && pstCb != nullptr && HttpMmPageHolds(pstCb, ulSize), 1)) {
        TakeDoubled(ppvItems, pulCount, pstEntry, HttpMmPageReserve(pstCb, ulSize).pucAt, ulCount, ulCapacity);
        return 0;
    }
    return DoubleAlloc(pstMemCp, ppvItems, pulCount, pstEntry);
}

// Every case the entry point does not finish itself: checks, arrays not grown in this scope,
// other memory controls, no scope, a page without room for a new list's slot.
[[gnu::noinline]] uint32_t GrowItemArray(HttpMemCp *pstMemCp, void **ppvItems,
                                         uint32_t *pulCount) {
    if (pstMemCp == nullptr || pstMemCp->pfnAlloc == nullptr || ppvItems == nullptr ||
        pulCount == nullptr) {
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    const uint32_t ulCount = *pulCount;
    if (ulCount >= kHttpCodecMaxItems) return OverLimit();
    void *pvOld = *ppvItems;
    // Items without an array: nothing to copy them from.
    if (pvOld == nullptr && ulCount != 0) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);

    const bool bScoped = t_stHttpCodecGrow.ulDepth != 0 && IsPageMemory(pstMemCp);
    GrowEntry *pstEntry =
        (bScoped && pvOld != nullptr) ? FindEntry(pstMemCp, pvOld, ulCount) : nullptr;
    if (pstEntry != nullptr) {
        if (ulCount < pstEntry->ulCapacity) {
            // Room left from an earlier doubling (page memory hands out zero-filled blocks).
            ++pstEntry->ulCount;
            pstEntry->ulLastUse = ++t_stHttpCodecGrow.ulClock;
            *pulCount = ulCount + 1;
            return 0;
        }
        return Double(pstMemCp, ppvItems, pulCount, pstEntry);
    }
    uint32_t ulCapacity = ulCount + 1;
    if (bScoped && ulCount > 0) {
        ulCapacity = ulCount * 2;
        if (ulCapacity > kHttpCodecMaxItems) ulCapacity = kHttpCodecMaxItems;
    }
    uint32_t ulRet = 0;
    void *pvNew = NewArray(pstMemCp, pvOld, ulCount, ulCapacity, &ulRet);
    if (pvNew == nullptr) return ulRet;
    // Room above the new last slot comes only from doubling, which only page memory takes
    // part in: its blocks are zero-filled, so those slots are empty already.
    if (bScoped) {
        Remember(LeastRecentlyUsed(),
                 GrowEntry{pvNew, pstMemCp, ulCount + 1, ulCapacity, ++t_stHttpCodecGrow.ulClock});
    }
    *ppvItems = pvNew;
    *pulCount = ulCount + 1;
    return 0;
}

// The entry trace of HttpCodecGrowItemArray, kept out of its short path.
[[gnu::cold, gnu::noinline]] void TraceGrow() { HTTP_TRACE_AS("HttpCodecGrowItemArray"); }

}  // namespace

thread_local constinit HttpCodecGrowTable t_stHttpCodecGrow{};

uint32_t HttpCodecGrowDouble(HttpMemCp *pstMemCp, void **ppvItems, uint32_t *pulCount,
                             HttpCodecGrowEntry *pstEntry) {
    return Double(pstMemCp, ppvItems, pulCount, pstEntry);
}

namespace {

// HttpCodecGrowItemArray for a new list (*ppvItems NULL, *pulCount 0) that is to hold some
// ulSlots items: inside a grow scope on page memory its array gets ulSlots slots (up to the
// limit), which the list then fills before it doubles; elsewhere one, as HttpCodecGrowItemArray
// gives it. The same trace, results and failures, the size of the array aside.
uint32_t GrowNewList(HttpMemCp *pstMemCp, void **ppvItems, uint32_t *pulCount, uint32_t ulSlots) {
    if (pstMemCp == nullptr || pstMemCp->pfnAlloc == nullptr || ppvItems == nullptr ||
        pulCount == nullptr || *ppvItems != nullptr || *pulCount != 0 || ulSlots < 2 ||
        t_stHttpCodecGrow.ulDepth == 0 || !IsPageMemory(pstMemCp))
        return HttpCodecGrowItemArray(pstMemCp, ppvItems, pulCount);
    if (__builtin_expect(g_httpSmpSspInfo.pfnDbgCallBack != nullptr, 0)) TraceGrow();
    const uint32_t ulCapacity = ulSlots > kHttpCodecMaxItems ? kHttpCodecMaxItems : ulSlots;
    uint32_t ulRet = 0;
    void *const pvNew = NewArray(pstMemCp, nullptr, 0, ulCapacity, &ulRet);
    if (pvNew == nullptr) return ulRet;
    // The room above the first slot is zero (page memory), as the room doubling leaves.
    Remember(LeastRecentlyUsed(), GrowEntry{pvNew, pstMemCp, 1, ulCapacity, ++t_stHttpCodecGrow.ulClock});
    *ppvItems = pvNew;
    *pulCount = 1;
    return 0;
}

}  // namespace

uint32_t HttpCodecGrowKept(HttpMemCp *pstMemCp, HttpCodecListRoom *pstRoom, void **ppvItems,
                           uint32_t *pulCount, uint32_t ulFirstSlots) {
    const bool bKept = pstMemCp != nullptr && pstMemCp->pfnAlloc != nullptr && ppvItems != nullptr &&
                       pulCount != nullptr && pstRoom != nullptr &&
                       HttpFuncTraceOff() && t_stHttpCodecGrow.ulDepth != 0 &&
                       IsPageMemory(pstMemCp);
    if (!bKept) {
        if (ppvItems != nullptr && pulCount != nullptr && *ppvItems == nullptr && *pulCount == 0)
            return GrowNewList(pstMemCp, ppvItems, pulCount, ulFirstSlots);
        return HttpCodecGrowItemArray(pstMemCp, ppvItems, pulCount);
    }
    void *const pvItems = *ppvItems;
    const uint32_t ulCount = *pulCount;
    uint32_t ulCapacity = 0;
    if (pvItems == nullptr && ulCount == 0) {
        if (ulFirstSlots < 2) return GrowNewList(pstMemCp, ppvItems, pulCount, ulFirstSlots);
        ulCapacity = ulFirstSlots > kHttpCodecMaxItems ? kHttpCodecMaxItems : ulFirstSlots;
    } else if (pvItems == pstRoom->pvItems && ulCount == pstRoom->ulSlots && ulCount < kHttpCodecMaxItems) {
        ulCapacity = DoubledCapacity(ulCount);
    } else {
        return HttpCodecGrowItemArray(pstMemCp, ppvItems, pulCount);
    }
    // A whole number of pointers (at most the limit's), so already rounded as a page block.
    const uint32_t ulSize = ulCapacity * static_cast<uint32_t>(sizeof(void *));
    HttpBufMemCb *const pstCb = HttpMmPageOf(pstMemCp);
    void *const pvNew = (pstCb != nullptr && HttpMmPageHolds(pstCb, ulSize))
                            ? static_cast<void *>(HttpMmPageReserve(pstCb, ulSize).pucAt)
                            : HttpMemCpAlloc(pstMemCp, ulSize);
    if (pvNew == nullptr) return AllocFailed(ulSize);
    if (pvItems != nullptr) CopyItems(static_cast<void **>(pvNew), static_cast<void *const *>(pvItems), ulCount);
    *pstRoom = HttpCodecListRoom{pvNew, ulCapacity};
    *ppvItems = pvNew;
    *pulCount = ulCount + 1;
    return 0;
}

HttpCodecGrowScope::HttpCodecGrowScope() { ++t_stHttpCodecGrow.ulDepth; }

HttpCodecGrowScope::~HttpCodecGrowScope() {
    GrowTable &t = t_stHttpCodecGrow;
    if (--t.ulDepth != 0) return;
    // The rest is zero already; a scope that grew nothing (a body, say) leaves out the call.
    if (t.ulUsed != 0) std::memset(t.astEntry, 0, t.ulUsed * sizeof(GrowEntry));
    t.ulClock = 0;
    t.ulUsed = 0;
}

extern "C" {

// The usual cases inside a scope on page memory: room left in an array of this scope (the one
// touched last, most often), an array of this scope that doubles, and the one-slot array of a
// new list taken from the current page. The rest is GrowItemArray's.
uint32_t HttpCodecGrowItemArray(HttpMemCp *pstMemCp, void **ppvItems, uint32_t *pulCount) {
    if (__builtin_expect(g_httpSmpSspInfo.pfnDbgCallBack != nullptr, 0)) TraceGrow();
    GrowTable &t = t_stHttpCodecGrow;
    if (__builtin_expect(pstMemCp != nullptr && ppvItems != nullptr && pulCount != nullptr &&
                             t.ulDepth != 0 && pstMemCp->pfnAlloc != nullptr &&
                             IsPageMemory(pstMemCp), 1)) {
        void *pvItems = *ppvItems;
        const uint32_t ulCount = *pulCount;
        if (pvItems != nullptr) {
            GrowEntry *pstEntry = FindEntry(pstMemCp, pvItems, ulCount);
            if (pstEntry != nullptr) {
                if (__builtin_expect(ulCount < pstEntry->ulCapacity, 1)) {
                    // Room left from an earlier doubling (page memory hands out zeroed blocks).
                    ++pstEntry->ulCount;
                    pstEntry->ulLastUse = ++t.ulClock;
                    *pulCount = ulCount + 1;
                    return 0;
                }
                if (ulCount < kHttpCodecMaxItems)
                    return Double(pstMemCp, ppvItems, pulCount, pstEntry);
            }
        } else if (ulCount == 0) {
            // A new list: its one-slot array, where it fits the current page, is taken as the
            // full path would take it, and is remembered the same way.
            HttpBufMemCb *const pstCb = HttpMmPageOf(pstMemCp);
            if (pstCb != nullptr && HttpMmPageHolds(pstCb, sizeof(void *))) {
                void *const pvNew = HttpMmPageReserve(pstCb, sizeof(void *)).pucAt;
                AdoptSingle(pstMemCp, pvNew);
                *ppvItems = pvNew;
                *pulCount = 1;
                return 0;
            }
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
    if (!HttpCopyIfApart(pucData, pstAbnfStr->pucData, pstAbnfStr->ulLen))
        HTTP_MEMCPY_S(pucData, pstAbnfStr->ulLen, pstAbnfStr->pucData, pstAbnfStr->ulLen);
    pstString->pucData = pucData;
    pstString->ulLength = pstAbnfStr->ulLen;
    return 0;
}

}  // extern "C"
