// The codec context of one core context (or of a host that uses the codec alone), its inner
// setters, the scanner module registration, and the two helpers every decoder uses: the
// item-array grower and the copy of a scanner string.
#ifndef ZOR_CODEC_CODEC_CTX_H
#define ZOR_CODEC_CODEC_CTX_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zor_abnf.h"
#include "zor_regmod.h"
#include "ssp.h"
#include "zorhttp/codec.h"

// Written only by creation and the setters; decode and encode calls copy what they need when
// they start.
struct HttpCodecContextData {
    HttpHdrBit stNeedDecodeHdrBit;      // types decoded into typed values
    HttpHdrBit stDecHdrInStrFormatBit;  // decoded types also kept as raw text
    uint32_t bEncUndecodedHdr;          // 0 or 1
    uint32_t ulMaxBodySizeAllocLimit;   // never 0
    uint32_t ulTknMgrId;                // general token manager (the seven keyword groups)
    uint32_t ulHdrTknMgrId;             // header token manager
    uint32_t ulCharsetId;               // scanner character set
    // ulHdrTknMgrId while it is the manager the context made over the header table's look-up
    // (nothing can be added to it), else 0: header names may then be found in place through
    // that look-up. The same for ulTknMgrId and the keyword groups.
    uint32_t ulHdrTblTknMgrId;
    uint32_t ulTblTknMgrId;
};

// Default body text limit of a new context.
inline constexpr uint32_t kHttpDecDefaultMaxBodySize = 0x40000000u;
// Items an item array may hold.
inline constexpr uint32_t kHttpCodecMaxItems = 2000u;

extern "C" {

// Context lifetime. Init: both arguments required; *ppstCodecCxtCp NULL first, the complete
// context on success. DeInit: a NULL argument or NULL *ppstCodecCxtCp does nothing.
[[nodiscard]] uint32_t HttpCodecCtxInit(const HttpHdrBit *pstNeedDecodeHdrBit,
                                        HttpCodecContextData **ppstCodecCxtCp);
void HttpCodecCtxDeInit(HttpCodecContextData **ppstCodecCxtCp);

// Loading steps of creation and their undoing. Each load stores its handle(s) in the context
// and leaves nothing behind on failure; each de-init deletes a handle that is not 0 and sets
// it to 0. HttpCodecInitToken loads the header token manager first, then the general one.
[[nodiscard]] uint32_t HttpCodecInitCharset(HttpCodecContextData *pstCodecCxtCp);
[[nodiscard]] uint32_t HttpCodecInitHdrToken(HttpCodecContextData *pstCodecCxtCp);
[[nodiscard]] uint32_t HttpCodecInitToken(HttpCodecContextData *pstCodecCxtCp);
void HttpCodecDeInitCharset(HttpCodecContextData *pstCodecCxtCp);
void HttpCodecDeInitHdrToken(HttpCodecContextData *pstCodecCxtCp);
void HttpCodecDeInitToken(HttpCodecContextData *pstCodecCxtCp);  // both token managers

// Inner setters: no lock, no context hook; a refused setting leaves the context unchanged.
[[nodiscard]] uint32_t HttpSetDecHdrInStrFormatBitInner(HttpCodecContextData *pCodecContextData,
                                                        const HttpHdrBit *ppstDecHdrInStrFormatBit);
[[nodiscard]] uint32_t HttpSetEncUndecodedHdrInner(HttpCodecContextData *pCodecContextData,
                                                   uint32_t bEncUndecodedHdr);
[[nodiscard]] uint32_t HttpSetDecMaxBodySizeAllocLimitInner(HttpCodecContextData *pCodecContextData,
                                                            uint32_t ulMaxBodySizeAllocLimit);
// The limit, or 0 for a NULL context.
uint32_t HttpGetDecMaxBodySizeAllocLimitInner(const HttpCodecContextData *pCodecContextData);

// Passes the host's module-function record to the platform unchanged.
[[nodiscard]] uint32_t HttpCodecRegCallbackFunc(const ZorModFunc *pstModFunc);

// Grows an item array by one slot (the new last slot is for the caller to fill) and adds 1 to
// the count. A count of 2000 or more is refused (kind 1) and nothing changes; an allocation
// failure (kind 7) changes nothing either. The typed form below is the one to call.
[[nodiscard]] uint32_t HttpCodecAddStItem(HttpMemCp *pstMemCp, void ***pppvItems,
                                          uint32_t *pulCount);
// Copies the scanner string into pstString (data from pstMemCp, the length of the run).
[[nodiscard]] uint32_t HttpCodecCreateStringFromAbnfStr(HttpMemCp *pstMemCp,
                                                        const ZorAbnfStr *pstAbnfStr,
                                                        HttpSmString *pstString);

// The untyped step behind both forms of HttpCodecAddStItem: *ppvItems is the array (NULL when
// absent), *pulCount its count.
[[nodiscard]] uint32_t HttpCodecGrowItemArray(HttpMemCp *pstMemCp, void **ppvItems,
                                              uint32_t *pulCount);

}  // extern "C"

// The arrays grown inside a grow scope (below) on one thread, kept by the grower
// (codec_ctx_items.cc). An array is found again only by its address, its count as the grower
// left it and its memory control, and only page memory takes part: it frees nothing before it
// is released, so no other block can take the address of an array seen here while the scope is
// open. At most one entry matches: an entry always names the newest array of its list.
struct HttpCodecGrowEntry {
    void *pvItems;
    HttpMemCp *pstMemCp;
    uint32_t ulCount;
    uint32_t ulCapacity;  // room from doubling; page memory's blocks are zero-filled
    uint32_t ulLastUse;
};
inline constexpr uint32_t kHttpCodecGrowSlots = 32;
inline constexpr uint32_t kHttpCodecGrowMapSlots = 64;
struct HttpCodecGrowTable {
    uint32_t ulDepth;
    uint32_t ulClock;
    // Entries are taken in index order while some are free: [0, ulUsed) are in use, the rest
    // are zero. When all are used, the least recently used one is replaced.
    uint32_t ulUsed;
    HttpCodecGrowEntry astEntry[kHttpCodecGrowSlots];
    // Where an array's entry most likely is, by its address: a guess, always checked against
    // the entry and followed by a search when wrong, so it is never cleared.
    uint8_t aucWhere[kHttpCodecGrowMapSlots];
};
// Zero-initialised per thread, no constructor.
extern thread_local constinit HttpCodecGrowTable t_stHttpCodecGrow;

// A full array of the open scope (its entry pstEntry, its count below the limit) replaced by
// one of twice the slots: the step of HttpCodecGrowItemArray after its checks and search.
[[nodiscard]] uint32_t HttpCodecGrowDouble(HttpMemCp *pstMemCp, void **ppvItems,
                                           uint32_t *pulCount, HttpCodecGrowEntry *pstEntry);

// The map slot of an array by its address: the top bits of the product of its low word with an
// odd constant, which mixes every address bit above the alignment into them. The arrays of one
// decode lie in pages of a few hundred bytes; a mask of the low bits would give arrays 512
// bytes apart one slot.
inline uint32_t HttpCodecGrowWhere(const void *pvItems) {
    static_assert(kHttpCodecGrowMapSlots == 64u, "the slot is the top 6 bits of the product");
    return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pvItems)) * 0x9E3779B1u) >> 26;
}

// HttpCodecGrowItemArray with its commonest cases inline, when no debug print is registered (so
// no entry trace to print) and a scope is open: an array of the scope on page memory found at
// once (room left, or doubled without the search again), and the one-slot array of a new list
// that fits the current page while the table has a free entry. The same result, blocks, table
// and counts; everything else is the function's.
[[gnu::always_inline]] inline uint32_t HttpCodecGrowItemArrayInline(HttpMemCp *pstMemCp,
                                                                   void **ppvItems,
                                                                   uint32_t *pulCount) {
    HttpCodecGrowTable &t = t_stHttpCodecGrow;
    void *pvItems = *ppvItems;
    const uint32_t ulCount = *pulCount;
    if ((g_httpSmpSspInfo.pfnDbgCallBack == nullptr) & (t.ulDepth != 0)) {
        if (pvItems != nullptr) {
            HttpCodecGrowEntry &e = t.astEntry[t.aucWhere[HttpCodecGrowWhere(pvItems)]];
            // The entry's array, memory control and count asked in one test: mostly all hold.
            // Entries are made only for page memory controls, whose operations nothing changes
            // while a scope is open, so a match needs no second look at them.
            const uintptr_t uDiff =
                (reinterpret_cast<uintptr_t>(e.pvItems) ^ reinterpret_cast<uintptr_t>(pvItems)) |
                (reinterpret_cast<uintptr_t>(e.pstMemCp) ^ reinterpret_cast<uintptr_t>(pstMemCp)) |
                (e.ulCount ^ ulCount);
            if (uDiff == 0) {
                if (ulCount < e.ulCapacity) {
                    e.ulCount = ulCount + 1;
                    e.ulLastUse = ++t.ulClock;
                    *pulCount = ulCount + 1;
                    return 0;
                }
                if (ulCount < kHttpCodecMaxItems)
                    return HttpCodecGrowDouble(pstMemCp, ppvItems, pulCount, &e);
            }
        } else if (ulCount == 0 && t.ulUsed < kHttpCodecGrowSlots && pstMemCp != nullptr &&
                   pstMemCp->pfnFree == HttpMmBufMemFree) {
            HttpBufMemCb *const pstCb = HttpMmPageOf(pstMemCp);
            if (pstCb == nullptr || !HttpMmPageHolds(pstCb, sizeof(void *)))
                return HttpCodecGrowItemArray(pstMemCp, ppvItems, pulCount);
            void *const pvNew = HttpMmPageReserve(pstCb, sizeof(void *)).pucAt;
            const uint32_t ulSlot = t.ulUsed++;
            t.astEntry[ulSlot] = HttpCodecGrowEntry{pvNew, pstMemCp, 1, 1, ++t.ulClock};
            t.aucWhere[HttpCodecGrowWhere(pvNew)] = static_cast<uint8_t>(ulSlot);
            *ppvItems = pvNew;
            *pulCount = 1;
            return 0;
        }
    }
    return HttpCodecGrowItemArray(pstMemCp, ppvItems, pulCount);
}

// HttpCodecCreateStringFromAbnfStr with its usual case inline: the function trace off, a run of
// a byte or more, and page memory whose current page holds it apart from the run. The same
// block, counters and string; everything else is the function's.
[[nodiscard]] inline uint32_t HttpCodecCreateStringFromAbnfStrInline(HttpMemCp *pstMemCp,
                                                                     const ZorAbnfStr *pstAbnfStr,
                                                                     HttpSmString *pstString) {
    const uint8_t *const pucSrc = pstAbnfStr->pucData;
    const uint32_t ulLen = pstAbnfStr->ulLen;
    HttpBufMemCb *const pstCb = HttpMmPageOf(pstMemCp);
    if (pstCb != nullptr && pucSrc != nullptr && ulLen != 0 && static_cast<size_t>(ulLen) <= (SIZE_MAX >> 1) &&
        HttpFuncTraceOff() && HttpMmPageRoom(pstCb, HttpMmBlockLen(ulLen), pucSrc, pucSrc + ulLen)) {
        HttpMmRun stRun = HttpMmPageReserve(pstCb, HttpMmBlockLen(ulLen));
        pstString->pucData = HttpMmRunBytes(&stRun, pucSrc, ulLen);
        pstString->ulLength = ulLen;
        return 0;
    }
    return HttpCodecCreateStringFromAbnfStr(pstMemCp, pstAbnfStr, pstString);
}

// Typed form: HttpCodecAddStItem(pstMemCp, &pstHdr->ppstItems, &pstHdr->ulNoOfItems), for a
// u32 or an i32 count (a negative count is refused as over the limit).
template <typename T, typename N>
[[nodiscard]] inline uint32_t HttpCodecAddStItem(HttpMemCp *pstMemCp, T ***pppItems, N *pCount) {
    static_assert(std::is_same_v<N, uint32_t> || std::is_same_v<N, int32_t>,
                  "item counts are u32 or i32");
    void *pvItems = static_cast<void *>(*pppItems);
    uint32_t ulCount = (*pCount < 0) ? UINT32_MAX : static_cast<uint32_t>(*pCount);
    const uint32_t ulRet = HttpCodecGrowItemArrayInline(pstMemCp, &pvItems, &ulCount);
    if (ulRet == 0) {
        *pppItems = static_cast<T **>(pvItems);
        *pCount = static_cast<N>(ulCount);
    }
    return ulRet;
}

// A list its owner appends to often and keeps the room of: the array HttpCodecGrowKept made for
// it last and that array's slots (zero: none known). The array's slots do not change, so room
// left is room left whatever else appends to the list meanwhile.
struct HttpCodecListRoom {
    void *pvItems;
    uint32_t ulSlots;
};

// HttpCodecGrowItemArray for a list with its room kept in *pstRoom, the step past room left:
// inside a grow scope on page memory while the function trace is silent, a new list gets
// ulFirstSlots slots (up to the limit) and a full array of the room twice its slots, as the
// grower gives them, with no entry in the grower's table; the room then names the new array.
// Everything else (an array the room does not name, for one) goes to the grower. The same
// results, blocks, logs and failures.
[[nodiscard]] uint32_t HttpCodecGrowKept(HttpMemCp *pstMemCp, HttpCodecListRoom *pstRoom, void **ppvItems,
                                         uint32_t *pulCount, uint32_t ulFirstSlots);

// The typed form for a list that usually takes several items and whose room its owner keeps:
// an append to room left is a count step; else HttpCodecGrowKept.
template <typename T, typename N>
[[nodiscard]] inline uint32_t HttpCodecAddStItemKept(HttpMemCp *pstMemCp, HttpCodecListRoom *pstRoom,
                                                     T ***pppItems, N *pCount, uint32_t ulFirstSlots) {
    static_assert(std::is_same_v<N, uint32_t> || std::is_same_v<N, int32_t>,
                  "item counts are u32 or i32");
    void *pvItems = static_cast<void *>(*pppItems);
    uint32_t ulCount = (*pCount < 0) ? UINT32_MAX : static_cast<uint32_t>(*pCount);
    if (__builtin_expect(pvItems != nullptr && pvItems == pstRoom->pvItems && ulCount < pstRoom->ulSlots, 1)) {
        *pCount = static_cast<N>(ulCount + 1);
        return 0;
    }
    const uint32_t ulRet = HttpCodecGrowKept(pstMemCp, pstRoom, &pvItems, &ulCount, ulFirstSlots);
    if (ulRet == 0) {
        *pppItems = static_cast<T **>(pvItems);
        *pCount = static_cast<N>(ulCount);
    }
    return ulRet;
}

// Keeps item arrays grown during one decode call linear in cost: while a scope is open on a
// thread, arrays in page memory grow by doubling instead of one slot at a time (a 2000-item
// header line would otherwise copy about two million pointers). Decode entry points open one
// for the length of the call; nesting is allowed; without one the grower takes one slot.
class HttpCodecGrowScope {
public:
    HttpCodecGrowScope();
    ~HttpCodecGrowScope();
    HttpCodecGrowScope(const HttpCodecGrowScope &) = delete;
    HttpCodecGrowScope &operator=(const HttpCodecGrowScope &) = delete;
};

static_assert(sizeof(HttpCodecModFunc) == sizeof(ZorModFunc) &&
                  offsetof(HttpCodecModFunc, pfnAlloc) == offsetof(ZorModFunc, pfnAlloc) &&
                  offsetof(HttpCodecModFunc, pfnFree) == offsetof(ZorModFunc, pfnFree) &&
                  std::is_same_v<HttpCodecModAllocFunc, ZorAllocFunc> &&
                  std::is_same_v<HttpCodecModFreeFunc, ZorFreeFunc>,
              "the public module-function record is the platform's record");

#endif
