// The one copy/clear walk of header value records. Value records are trees of strings, nested
// records and item lists {count, array of item pointers}; their copies and clears differ only in
// validation rules, error kinds and log texts, which stay with each record's own code.
//
// Helpers return 0, a bare error kind (below 0x400) or a callee's full error code; the caller
// turns a bare kind into its own code with HTTP_ERR_OR_CODE so the code carries its file number.
#ifndef ZOR_DSM_COPY_H
#define ZOR_DSM_COPY_H

#include <cstdint>
#include <cstring>

#include "diag.h"

// A bare kind becomes an error code of the calling file and line; a full code passes unchanged.
#define HTTP_ERR_OR_CODE(ret) \
    (((ret) != 0 && (ret) < 0x400u) ? HTTP_ERR(ret) : static_cast<uint32_t>(ret))

namespace zor::dsm {

// Allocates a zero-filled block from a memory control (page memories hand out zeroed blocks, so
// only other memory controls, not trusted to, are cleared here).
template <typename T>
T *AllocZero(HttpMemCp *pstMemCp, uint32_t ulSize = sizeof(T)) {
    void *pv = HttpMemCpAlloc(pstMemCp, ulSize);
    if (pv != nullptr && pstMemCp->pfnAlloc != HttpMmBufMemAlloc) std::memset(pv, 0, ulSize);
    return static_cast<T *>(pv);
}

inline void Release(HttpMemCp *pstMemCp, void *pv) {
    if (pv != nullptr) pstMemCp->pfnFree(pv);
}

// Deep copy of a string record into a new record. A null source is refused by the string copy
// (kind 4 of the string layer) unless the string is optional, in which case the result is null.
[[nodiscard]] inline uint32_t CopyStr(const HttpSmString *pstSrc, HttpMemCp *pstMemCp,
                                      HttpSmString **ppstDst, bool bOptional) {
    *ppstDst = nullptr;
    if (pstSrc == nullptr && bOptional) return 0;
    auto *pstNew = AllocZero<HttpSmString>(pstMemCp);
    if (pstNew == nullptr) return HTTP_KIND_MALLOC_FAILED;
    *ppstDst = pstNew;  // linked before the copy: a failed copy leaves it in the memory
    return HttpApiSmCopyString(pstMemCp, pstSrc, pstNew);
}
[[nodiscard]] inline uint32_t CopyStrRequired(const HttpSmString *pstSrc, HttpMemCp *pstMemCp,
                                              HttpSmString **ppstDst) {
    return CopyStr(pstSrc, pstMemCp, ppstDst, false);
}
[[nodiscard]] inline uint32_t CopyStrOptional(const HttpSmString *pstSrc, HttpMemCp *pstMemCp,
                                              HttpSmString **ppstDst) {
    return CopyStr(pstSrc, pstMemCp, ppstDst, true);
}

// Releases a string's bytes and record and clears the pointer.
inline void ClearStr(HttpMemCp *pstMemCp, HttpSmString **ppstStr) {
    if (*ppstStr == nullptr) return;
    Release(pstMemCp, (*ppstStr)->pucData);
    Release(pstMemCp, *ppstStr);
    *ppstStr = nullptr;
}

// Allocates an array of ulCount item pointers; the byte size is checked for overflow.
template <typename Item>
[[nodiscard]] uint32_t AllocArray(HttpMemCp *pstMemCp, uint32_t ulCount, Item ***pppArr) {
    *pppArr = nullptr;
    uint32_t ulBytes = 0;
    if (!CheckedMul<uint32_t>(ulCount, sizeof(Item *), &ulBytes)) return HTTP_KIND_INVALID_PARAM;
    *pppArr = AllocZero<Item *>(pstMemCp, ulBytes);
    return *pppArr == nullptr ? HTTP_KIND_MALLOC_FAILED : 0;
}

// Where a list copy stopped, so the caller can log the step its text names.
struct ListStop {
    enum Step : uint32_t { kNone, kArray, kNullItem, kItemAlloc, kItemCopy };
    Step enStep = kNone;
    uint32_t ulIndex = 0;  // the item the walk stopped at
};

// As CopyList below, and records in *pstStop where it stopped. With bPassNull a null source
// item is not refused here: its record is allocated and copyItem receives the null source, so
// the item copy refuses it with its own code.
template <typename Item, typename CopyItem>
[[nodiscard]] uint32_t CopyListAt(uint32_t ulCount, Item *const *ppSrc, HttpMemCp *pstMemCp,
                                  uint32_t *pulDstCount, Item ***pppDst, CopyItem copyItem,
                                  ListStop *pstStop, bool bPassNull = false) {
    *pulDstCount = 0;
    *pppDst = nullptr;
    *pstStop = ListStop{};
    if (ulCount == 0) return 0;
    pstStop->enStep = ListStop::kArray;
    if (ppSrc == nullptr) return HTTP_KIND_INVALID_PARAM;
    uint32_t ulRet = AllocArray(pstMemCp, ulCount, pppDst);
    if (ulRet != 0) return ulRet;
    *pulDstCount = ulCount;
    for (uint32_t i = 0; i < ulCount; ++i) {
        pstStop->ulIndex = i;
        pstStop->enStep = ListStop::kNullItem;
        if (ppSrc[i] == nullptr && !bPassNull) return HTTP_KIND_INVALID_PARAM;
        pstStop->enStep = ListStop::kItemAlloc;
        Item *pItem = AllocZero<Item>(pstMemCp);
        if (pItem == nullptr) return HTTP_KIND_MALLOC_FAILED;
        (*pppDst)[i] = pItem;
        pstStop->enStep = ListStop::kItemCopy;
        ulRet = copyItem(ppSrc[i], pstMemCp, pItem);
        if (ulRet != 0) return ulRet;
    }
    *pstStop = ListStop{};
    return 0;
}

// "%p" takes a void pointer through the variable arguments of a log call.
inline const void *LogPtr(const void *pv) { return pv; }

// The log text for a list copy that stopped with ulRet at *pstStop: the item copy's failure,
// an allocation that gave null, or else a refusal (a count too large to size an array).
inline const char *ListStopText(uint32_t ulRet, const ListStop &stStop, const char *pcRefused,
                                const char *pcNoMemory, const char *pcItemFailed) {
    if (stStop.enStep == ListStop::kItemCopy) return pcItemFailed;
    return ulRet == HTTP_KIND_MALLOC_FAILED ? pcNoMemory : pcRefused;
}

// Copies a list: the count, a new array, then each item allocated and filled by
// copyItem(const Item *src, HttpMemCp *, Item *dst) in order. A null source item is refused
// with kind 4 when the walk reaches it; the items before it stay copied.
template <typename Item, typename CopyItem>
[[nodiscard]] uint32_t CopyList(uint32_t ulCount, Item *const *ppSrc, HttpMemCp *pstMemCp,
                                uint32_t *pulDstCount, Item ***pppDst, CopyItem copyItem) {
    ListStop stStop;
    return CopyListAt(ulCount, ppSrc, pstMemCp, pulDstCount, pppDst, copyItem, &stStop);
}

// Copies a list of strings (field names, codings, tokens).
[[nodiscard]] inline uint32_t CopyStrList(uint32_t ulCount, HttpSmString *const *ppSrc,
                                          HttpMemCp *pstMemCp, uint32_t *pulDstCount,
                                          HttpSmString ***pppDst) {
    return CopyList(ulCount, ppSrc, pstMemCp, pulDstCount, pppDst,
                    [](const HttpSmString *s, HttpMemCp *m, HttpSmString *d) {
                        return HttpApiSmCopyString(m, s, d);
                    });
}

// As CopyStrList, for lists whose every string is required: a null item reaches the string
// copy, which refuses it with its own code; *pstStop says where the walk stopped.
[[nodiscard]] inline uint32_t CopyStrListAt(uint32_t ulCount, HttpSmString *const *ppSrc,
                                            HttpMemCp *pstMemCp, uint32_t *pulDstCount,
                                            HttpSmString ***pppDst, ListStop *pstStop) {
    return CopyListAt(ulCount, ppSrc, pstMemCp, pulDstCount, pppDst,
                      [](const HttpSmString *s, HttpMemCp *m, HttpSmString *d) {
                          return HttpApiSmCopyString(m, s, d);
                      },
                      pstStop, true);
}

// Clears a list innermost first: clearItem(HttpMemCp *, Item *) for each present item, the item,
// then the array; the count and the array pointer are zeroed.
template <typename Item, typename ClearItem>
void ClearList(HttpMemCp *pstMemCp, uint32_t *pulCount, Item ***pppArr, ClearItem clearItem) {
    if (*pppArr != nullptr) {
        for (uint32_t i = 0; i < *pulCount; ++i) {
            Item *pItem = (*pppArr)[i];
            if (pItem == nullptr) continue;
            clearItem(pstMemCp, pItem);
            Release(pstMemCp, pItem);
        }
        Release(pstMemCp, *pppArr);
    }
    *pppArr = nullptr;
    *pulCount = 0;
}

inline void ClearStrList(HttpMemCp *pstMemCp, uint32_t *pulCount, HttpSmString ***pppArr) {
    ClearList(pstMemCp, pulCount, pppArr, [](HttpMemCp *m, HttpSmString *s) {
        Release(m, s->pucData);
    });
}

// Clears a list whose item clear may refuse an item (a null one included): for each slot in
// order clearItem(HttpMemCp *, Item *, uint32_t index) releases what lies below the item and
// says whether it could. At the first refusal the walk ends with false and every item record
// stays linked where it was, so nothing is left pointing at released memory; when all are
// cleared, the item records and the array are released and the list zeroed.
template <typename Item, typename ClearItem>
[[nodiscard]] bool ClearListOrStop(HttpMemCp *pstMemCp, uint32_t *pulCount, Item ***pppArr,
                                   ClearItem clearItem) {
    if (*pppArr != nullptr) {
        for (uint32_t i = 0; i < *pulCount; ++i)
            if (!clearItem(pstMemCp, (*pppArr)[i], i)) return false;
    }
    ClearList(pstMemCp, pulCount, pppArr, [](HttpMemCp *, Item *) {});
    return true;
}

// The item records a list copy that failed at stStop had linked, the one whose copy failed
// included. A list whose clear stops at an absent item is left with this count after a failed
// copy, so that its clear still reaches every block the copy made.
inline uint32_t ListItemsMade(const ListStop &stStop) {
    switch (stStop.enStep) {
        case ListStop::kItemCopy:
            return stStop.ulIndex + 1;
        case ListStop::kNullItem:
        case ListStop::kItemAlloc:
            return stStop.ulIndex;
        default:
            return 0;
    }
}

// A dispatch table over a kind word (attribute or parameter kinds): row i holds kind i and its
// function, or null. static_assert(RowsFollowKinds(table)) pins the rows to their kinds; KindFn
// gives null for a kind outside the table, so a kind from a record never indexes past it.
template <typename Fn>
struct KindRow {
    uint32_t ulKind;
    Fn pfn;
};

template <typename Fn, size_t N>
constexpr bool RowsFollowKinds(const KindRow<Fn> (&astRows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (astRows[i].ulKind != i) return false;
    return true;
}

template <typename Fn, size_t N>
constexpr Fn KindFn(const KindRow<Fn> (&astRows)[N], uint32_t ulKind) {
    return ulKind < N ? astRows[ulKind].pfn : nullptr;
}

}  // namespace zor::dsm

// Zeroes a cleared record; a failing fill is reported under the caller's location id.
#define HTTP_DSM_ZERO_RECORD(p) HTTP_MEMSET_S((p), sizeof(*(p)), 0, sizeof(*(p)))

#endif
