#include "zor_abnf.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zor_regmod.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Handle tables: a handle is (generation << kSlotBits) | (slot + 1), so 0 is never a handle and
// a handle of a deleted object no longer matches its slot's generation.

constexpr uint32_t kSlotBits = 12;
constexpr uint32_t kSlots = 1024;
constexpr uint32_t kGenMask = (1u << (32 - kSlotBits)) - 1;
static_assert(kSlots < (1u << kSlotBits), "slot numbers fit their field");

template <typename T>
class HandleTable {
public:
    uint32_t Insert(T *pObj) {
        for (uint32_t i = 0; i < kSlots; ++i) {
            T *pExpected = nullptr;
            if (m_apSlot[i].compare_exchange_strong(pExpected, pObj))
                return (m_aulGen[i].load() << kSlotBits) | (i + 1);
        }
        return 0;
    }
    T *Get(uint32_t ulHdl) const {
        uint32_t ulSlot = 0;
        if (!Slot(ulHdl, &ulSlot)) return nullptr;
        T *pObj = m_apSlot[ulSlot].load();
        if (pObj == nullptr || m_aulGen[ulSlot].load() != (ulHdl >> kSlotBits)) return nullptr;
        return pObj;
    }
    // The generation moves on before the slot is freed, so a slot taken again at once never
    // hands out the deleted handle.
    T *Remove(uint32_t ulHdl) {
        T *pObj = Get(ulHdl);
        if (pObj == nullptr) return nullptr;
        const uint32_t ulSlot = (ulHdl & ((1u << kSlotBits) - 1)) - 1;
        m_aulGen[ulSlot].store(((ulHdl >> kSlotBits) + 1) & kGenMask);
        if (!m_apSlot[ulSlot].compare_exchange_strong(pObj, nullptr)) return nullptr;
        return pObj;
    }

private:
    static bool Slot(uint32_t ulHdl, uint32_t *pulSlot) {
        const uint32_t ulLow = ulHdl & ((1u << kSlotBits) - 1);
        if (ulLow == 0 || ulLow > kSlots) return false;
        *pulSlot = ulLow - 1;
        return true;
    }
    std::atomic<T *> m_apSlot[kSlots];
    std::atomic<uint32_t> m_aulGen[kSlots];
};

// ---------------------------------------------------------------------------------------------
// Character sets and token managers.

constexpr uint32_t kClassWords = 256;
constexpr uint32_t kMaxTknCapacity = 65535;

constexpr uint32_t kClassBits = 32;

// The class words come first: a message's memo of the set is also a pointer to them
// (ZorAbnfHeldClasses).
struct Chrset {
    uint32_t aulWord[kClassWords];
    ZorFreeFunc pfnFree;
    // For class bit b, the byte t (1 to 0x80) when the class is exactly the bytes t to 0xFF,
    // else 0: runs of such a class are read a word at a time (no byte of the word below t).
    uint8_t aucFloor[kClassBits];
};
static_assert(offsetof(Chrset, aulWord) == 0, "the memo of a set points to its class words");

struct TknEntry {
    const uint8_t *pucText;
    uint32_t ulLen;
    uint32_t ulType;
    uint32_t ulId;
};

// One block: the manager, its entries, then an open-addressing index of entry numbers + 1
// (0 = empty) with at least twice as many buckets as entries, so a probe always ends. A
// manager made over a fixed table has no entries or buckets: its table's look-up answers.
struct TknMgr {
    ZorFreeFunc pfnFree;
    ZorAbnfTknFindFunc pfnFind;  // the fixed table's look-up, else NULL
    uint16_t usCapacity;   // at most kMaxTknCapacity
    uint8_t ucBucketShift; // 32 - log2 of the bucket count: the top bits of a hash pick its bucket
    uint8_t ucReserved;
    uint32_t ulCount;
    uint32_t ulBucketMask;
    TknEntry *pstEntry;
    uint32_t *pulBucket;
};

HandleTable<Chrset> g_stChrsets;
HandleTable<TknMgr> g_stTknMgrs;
// Counts character-set deletions: a message's memo of its set is good only while no set was
// deleted since it was taken (a handle that is reused also differs, by its generation).
std::atomic<uint32_t> g_ulChrsetEpoch{0};
// The same for token managers.
std::atomic<uint32_t> g_ulTknMgrEpoch{0};

inline uint64_t Load64At(const uint8_t *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline uint32_t Load32At(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline uint8_t Lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// The caseless compare of a[i, n) and b[i, n), byte by byte (out of line: texts mostly come
// in the letter case of the table and are passed whole words or bytes at a time before).
__attribute__((noinline)) bool CaselessFrom(const uint8_t *a, const uint8_t *b, uint32_t i, uint32_t n) {
    for (; i < n; ++i) {
        if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

__attribute__((always_inline)) inline bool CaselessEqual(const uint8_t *a, const uint8_t *b, uint32_t n) {
    uint32_t i = 0;
    // Texts mostly come in the letter case of the table: whole words that are the same bytes
    // are passed over, the others compared byte by byte. The last word of a text of a word or
    // more may overlap the one before it.
    if (n >= sizeof(uint64_t)) {
        for (; n - i >= sizeof(uint64_t); i += sizeof(uint64_t)) {
            if (Load64At(a + i) != Load64At(b + i)) break;
        }
        if (n - i < sizeof(uint64_t) &&
            (i == n || Load64At(a + n - sizeof(uint64_t)) == Load64At(b + n - sizeof(uint64_t))))
            return true;
    } else if (n >= sizeof(uint32_t)) {
        if (Load32At(a) == Load32At(b) && Load32At(a + n - sizeof(uint32_t)) == Load32At(b + n - sizeof(uint32_t)))
            return true;
    } else {
        while (i < n && a[i] == b[i]) ++i;
        if (i == n) return true;
    }
    return CaselessFrom(a, b, i, n);
}

// The first bucket of a token: type, length and three letters (first, middle, last, case
// folded), multiplied so that the top bits, which pick the bucket, depend on all of them. The
// multiplier gives nearly every keyword and header name the stack loads a bucket of its own,
// and the usual names and short words it does not hold mostly an empty one, so most look-ups
// take one probe.
uint32_t TknBucket(const TknMgr *pstMgr, uint32_t ulType, const uint8_t *pucText, uint32_t ulLen) {
    uint32_t h = ulType * 0x9E3779B1u ^ ulLen * 0x85EBCA77u;
    // Bit 5 set in each of the three bytes: both letter cases of a letter are the same (other
    // bytes may share a value: it is a hash).
    h ^= (pucText[0] | (static_cast<uint32_t>(pucText[ulLen / 2]) << 8) |
          (static_cast<uint32_t>(pucText[ulLen - 1]) << 16)) |
         0x202020u;
    h ^= h >> 15;
    h *= 0xC9EEBFBFu;
    return h >> pstMgr->ucBucketShift;
}

__attribute__((always_inline)) inline uint32_t TknLookup(const TknMgr *pstMgr, uint32_t ulType, const uint8_t *pucText,
                                                        uint32_t ulLen) {
    if (pstMgr->pfnFind != nullptr) return pstMgr->pfnFind(ulType, pucText, ulLen);
    for (uint32_t j = TknBucket(pstMgr, ulType, pucText, ulLen);;
         j = (j + 1) & pstMgr->ulBucketMask) {
        const uint32_t ulSlot = pstMgr->pulBucket[j];
        if (ulSlot == 0) return ZOR_ABNF_TKN_NONE;
        const TknEntry &e = pstMgr->pstEntry[ulSlot - 1];
        if (e.ulType == ulType && e.ulLen == ulLen && CaselessEqual(e.pucText, pucText, ulLen))
            return e.ulId;
    }
}

const uint32_t *Classes(uint32_t ulCharsetId) {
    const Chrset *pstSet = g_stChrsets.Get(ulCharsetId);
    return pstSet == nullptr ? nullptr : pstSet->aulWord;
}

// The class floors of a loaded set (see Chrset::aucFloor).
void SetFloors(Chrset *pstSet) {
    for (uint32_t b = 0; b < kClassBits; ++b) {
        const uint32_t ulBit = 1u << b;
        uint32_t t = 0;
        while (t < kClassWords && (pstSet->aulWord[t] & ulBit) == 0) ++t;
        bool bFloor = t >= 1 && t <= 0x80;
        for (uint32_t c = t; bFloor && c < kClassWords; ++c) bFloor = (pstSet->aulWord[c] & ulBit) != 0;
        pstSet->aucFloor[b] = bFloor ? static_cast<uint8_t>(t) : 0;
    }
}

// A message's memo of the object (character set or token manager) it last found for an id
// holds while the id is the same and no object of the kind was deleted since. Only an object
// that was found is memorised; otherwise the memo names handle 0, which is never a handle, so
// it answers "none" only for the id 0, as the table would. A kind with a second memo (token
// managers: header names and keywords are read through two, line by line) keeps the one found
// before there, and a look-up that finds the id there swaps the two.
template <typename T, HandleTable<T> &stTable, std::atomic<uint32_t> &stEpoch, uint32_t ZorAbnfMsg::*pId,
          const void *ZorAbnfMsg::*pMemo, uint32_t ZorAbnfMsg::*pMemoId, uint32_t ZorAbnfMsg::*pMemoEpoch,
          const void *ZorAbnfMsg::*pMemo2 = nullptr, uint32_t ZorAbnfMsg::*pMemoId2 = nullptr,
          uint32_t ZorAbnfMsg::*pMemoEpoch2 = nullptr>
struct MsgMemo {
    // The memorised object while the memo holds, else NULL.
    static const T *Held(const ZorAbnfMsg *pstMsg) {
        // Both equalities with one test.
        if (((pstMsg->*pMemoId ^ pstMsg->*pId) | (pstMsg->*pMemoEpoch ^ stEpoch.load(std::memory_order_relaxed))) == 0)
            return static_cast<const T *>(pstMsg->*pMemo);
        return nullptr;
    }
    __attribute__((noinline)) static const T *LookUp(ZorAbnfMsg *pstMsg) {
        const uint32_t ulEpoch = stEpoch.load(std::memory_order_acquire);
        const T *pObj = nullptr;
        if constexpr (pMemo2 != nullptr) {
            const void *const pvFirst = pstMsg->*pMemo;
            const uint32_t ulFirstId = pstMsg->*pMemoId;
            const uint32_t ulFirstEpoch = pstMsg->*pMemoEpoch;
            if (pstMsg->*pMemoId2 == pstMsg->*pId && pstMsg->*pMemoEpoch2 == ulEpoch && pstMsg->*pMemo2 != nullptr) {
                pObj = static_cast<const T *>(pstMsg->*pMemo2);
            } else {
                pObj = stTable.Get(pstMsg->*pId);
            }
            pstMsg->*pMemo2 = pvFirst;
            pstMsg->*pMemoId2 = ulFirstId;
            pstMsg->*pMemoEpoch2 = ulFirstEpoch;
        } else {
            pObj = stTable.Get(pstMsg->*pId);
        }
        pstMsg->*pMemo = pObj;
        pstMsg->*pMemoId = pObj != nullptr ? pstMsg->*pId : 0;
        pstMsg->*pMemoEpoch = ulEpoch;
        return pObj;
    }
    // The memo, else the handle table.
    static const T *Get(ZorAbnfMsg *pstMsg) {
        const T *pObj = Held(pstMsg);
        return pObj != nullptr ? pObj : LookUp(pstMsg);
    }
};
using ChrsetMemo = MsgMemo<Chrset, g_stChrsets, g_ulChrsetEpoch, &ZorAbnfMsg::ulCharsetId,
                           &ZorAbnfMsg::pvChrsetMemo, &ZorAbnfMsg::ulChrsetMemoId,
                           &ZorAbnfMsg::ulChrsetMemoEpoch>;
using TknMgrMemo = MsgMemo<TknMgr, g_stTknMgrs, g_ulTknMgrEpoch, &ZorAbnfMsg::ulTknMgrId,
                           &ZorAbnfMsg::pvTknMgrMemo, &ZorAbnfMsg::ulTknMgrMemoId,
                           &ZorAbnfMsg::ulTknMgrMemoEpoch, &ZorAbnfMsg::pvTknMgrMemo2,
                           &ZorAbnfMsg::ulTknMgrMemoId2, &ZorAbnfMsg::ulTknMgrMemoEpoch2>;
inline const Chrset *MsgChrset(ZorAbnfMsg *pstMsg) { return ChrsetMemo::Get(pstMsg); }
inline const TknMgr *MsgTknMgr(ZorAbnfMsg *pstMsg) { return TknMgrMemo::Get(pstMsg); }
// The memorised set while the memo holds, else NULL (then MsgChrset looks it up or refuses).
inline const Chrset *MemoChrset(const ZorAbnfMsg *pstMsg) { return ChrsetMemo::Held(pstMsg); }

// ---------------------------------------------------------------------------------------------
// Scanner helpers.


// Every read starts here: it commits, then checks that the message reads.
inline uint32_t Begin(ZorAbnfMsg *pstMsg) {
    if (pstMsg == nullptr) return ZOR_ABNF_ERR_PARAM;
    ZorAbnfCommit(pstMsg);
    return pstMsg->ucMode == ZOR_ABNF_MODE_READ ? ZOR_ABNF_OK : ZOR_ABNF_ERR_MODE;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
// Non-zero when a byte of w is below t (0 < t <= 0x80). Exact as a yes or no: without such
// a byte no subtraction borrows.
inline uint64_t BytesBelow(uint64_t w, uint8_t t) { return (w - kOnes * t) & ~w & kHighs; }
inline uint64_t ZeroBytes(uint64_t w) { return BytesBelow(w, 1); }

// The floor of the accept mask when it is one class with a floor, else 0.
inline uint8_t MaskFloor(const Chrset *pstSet, uint32_t ulMask) {
    if (ulMask == 0 || (ulMask & (ulMask - 1)) != 0) return 0;
    return pstSet->aucFloor[__builtin_ctz(ulMask)];
}

// The end of the run of mask bytes from q, eight bytes a step.
inline const uint8_t *ClassRunEnd(const uint8_t *q, const uint8_t *pucEnd, const uint32_t *pulClass,
                                  uint32_t ulMask) {
    while (pucEnd - q >= 8) {
        if ((pulClass[q[0]] & ulMask) == 0) return q;
        if ((pulClass[q[1]] & ulMask) == 0) return q + 1;
        if ((pulClass[q[2]] & ulMask) == 0) return q + 2;
        if ((pulClass[q[3]] & ulMask) == 0) return q + 3;
        if ((pulClass[q[4]] & ulMask) == 0) return q + 4;
        if ((pulClass[q[5]] & ulMask) == 0) return q + 5;
        if ((pulClass[q[6]] & ulMask) == 0) return q + 6;
        if ((pulClass[q[7]] & ulMask) == 0) return q + 7;
        q += 8;
    }
    while (q != pucEnd && (pulClass[*q] & ulMask) != 0) ++q;
    return q;
}

// The end of the run of accept-mask bytes from q: a class with a floor whole words a step
// while no byte of the word is below it, then the class words.
inline const uint8_t *RunEnd(const uint8_t *q, const uint8_t *pucEnd, const Chrset *pstSet,
                             uint32_t ulMask) {
    const uint8_t ucFloor = MaskFloor(pstSet, ulMask);
    if (ucFloor != 0) {
        while (pucEnd - q >= 8 && BytesBelow(Load64At(q), ucFloor) == 0) q += 8;
    }
    return ClassRunEnd(q, pucEnd, pstSet->aulWord, ulMask);
}

// The first byte ucByte in [q, pucLast), or pucLast; the text goes on to pucEnd, so words
// may be read past pucLast while they lie in it. On little-endian hosts the lowest flag of a
// word is its first such byte.
inline const uint8_t *FindByte(const uint8_t *q, const uint8_t *pucLast, const uint8_t *pucEnd,
                               uint8_t ucByte) {
    const uint64_t ulWord = kOnes * ucByte;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (q < pucLast && pucEnd - q >= 8) {
        const uint64_t ulHits = ZeroBytes(Load64At(q) ^ ulWord);
        if (ulHits != 0) {
            const uint8_t *const k = q + __builtin_ctzll(ulHits) / 8;
            return k < pucLast ? k : pucLast;
        }
        q += 8;
    }
    if (q >= pucLast) return pucLast;
#else
    (void)pucEnd;
    while (pucLast - q >= 8 && ZeroBytes(Load64At(q) ^ ulWord) == 0) q += 8;
#endif
    while (q != pucLast && *q != ucByte) ++q;
    return q;
}

// The escape predicate at k, an escape character: the length of the escape sequence that
// starts there, or 0 when none does.
inline uint32_t EscapeAt(const ZorAbnfMsg *pstMsg, const uint8_t *k) {
    const auto ulLeft = static_cast<uint32_t>(pstMsg->pucEnd - k);
    uint32_t ulEscLen = 0;
    if (pstMsg->stPred.pfnIsEsc(k, ulLeft, pstMsg->ulCharsetId, pstMsg->ulEscFollowMask, &ulEscLen) != 1 ||
        ulEscLen > ulLeft)
        return 0;
    return ulEscLen;
}

// EscapedRunLength for an accept mask that is one class with a floor (the bytes from the floor
// up): one pass that stops at the first byte below the floor or equal to the escape character,
// a word a step. On little-endian hosts the lowest flag of a word is its first such byte (the
// first flag of either test is exact). An escape character at or above the floor that starts
// no sequence is a byte of the run.
uint32_t FloorEscapedRunLength(const ZorAbnfMsg *pstMsg, uint8_t ucFloor) {
    const uint8_t *const p = pstMsg->pucCursor;
    const uint8_t *const pucEnd = pstMsg->pucEnd;
    const uint8_t ucEsc = pstMsg->ucEscChr;
    const uint64_t ulEscWord = kOnes * ucEsc;
    const uint8_t *q = p;
    for (;;) {
        while (pucEnd - q >= 8) {
            const uint64_t w = Load64At(q);
            const uint64_t ulStops = BytesBelow(w, ucFloor) | ZeroBytes(w ^ ulEscWord);
            if (ulStops != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                q += __builtin_ctzll(ulStops) / 8;
#endif
                break;
            }
            q += 8;
        }
        while (q != pucEnd && *q >= ucFloor && *q != ucEsc) ++q;
        if (q == pucEnd || *q != ucEsc) return static_cast<uint32_t>(q - p);
        const uint32_t ulEscLen = EscapeAt(pstMsg, q);
        if (ulEscLen != 0) {
            q += ulEscLen;
        } else if (ucEsc >= ucFloor) {
            ++q;
        } else {
            return static_cast<uint32_t>(q - p);
        }
    }
}

// A run with escape sequences: at every escape character the predicate says whether a whole
// sequence starts there, which then counts as part of the run. Up to the first escape
// character the run is a plain one, so the plain run is found first and then the first
// escape character in it or just after it (a mask with a floor: both in one pass).
__attribute__((noinline)) uint32_t EscapedRunLength(const ZorAbnfMsg *pstMsg, const Chrset *pstSet) {
    const uint8_t *const p = pstMsg->pucCursor;
    const uint8_t *const pucEnd = pstMsg->pucEnd;
    const uint32_t ulMask = pstMsg->ulAcceptMask;
    const uint8_t ucEsc = pstMsg->ucEscChr;
    const uint8_t *q = p;
    const uint8_t ucFloor = MaskFloor(pstSet, ulMask);
    if (ucFloor != 0) return FloorEscapedRunLength(pstMsg, ucFloor);
    if ((pstSet->aulWord[ucEsc] & ulMask) == 0) {
        // An escape character outside the mask can only be where the plain run stops.
        for (;;) {
            const uint8_t *const r = ClassRunEnd(q, pucEnd, pstSet->aulWord, ulMask);
            if (r == pucEnd || *r != ucEsc) return static_cast<uint32_t>(r - p);
            const uint32_t ulEscLen = EscapeAt(pstMsg, r);
            if (ulEscLen == 0) return static_cast<uint32_t>(r - p);
            q = r + ulEscLen;
        }
    }
    for (;;) {
        const uint8_t *const r = ClassRunEnd(q, pucEnd, pstSet->aulWord, ulMask);  // [q, r) are mask bytes
        const uint8_t *const pucLast = (r == pucEnd) ? r : r + 1;
        for (;;) {
            const uint8_t *const k = FindByte(q, pucLast, pucEnd, ucEsc);
            if (k == pucLast) return static_cast<uint32_t>(r - p);
            const uint32_t ulEscLen = EscapeAt(pstMsg, k);
            if (ulEscLen != 0) {
                q = k + ulEscLen;
                if (q <= r) continue;  // the plain run from q still ends at r: no byte is read twice
                break;
            }
            if (k == r) return static_cast<uint32_t>(r - p);  // neither an escape nor a mask byte
            q = k + 1;  // an escape character that is a mask byte; the plain run still ends at r
        }
    }
}

// The rest of a token read once the set is known: the manager, the run and its look-up.
inline uint32_t TknRead(ZorAbnfMsg *pstMsg, const Chrset *pstSet, uint32_t *pulId) {
    const TknMgr *pstMgr = MsgTknMgr(pstMsg);
    if (pstMgr == nullptr) return ZOR_ABNF_ERR_HANDLE;
    // Token masks are not classes of all bytes from one value up: the class words alone.
    const uint8_t *const p = pstMsg->pucCursor;
    const auto ulLen = static_cast<uint32_t>(ClassRunEnd(p, pstMsg->pucEnd, pstSet->aulWord, pstMsg->ulAcceptMask) - p);
    if (ulLen == 0) return ZOR_ABNF_ERR_NOMATCH;
    *pulId = TknLookup(pstMgr, pstMsg->ulTknType, pstMsg->pucCursor, ulLen);
    pstMsg->pucCursor += ulLen;
    return ZOR_ABNF_OK;
}

// Token and string reads after their commit and checks where the memo does not hold (or, for
// a string, escapes are on): out of line, so the plain reads need no frame.
__attribute__((noinline)) uint32_t GetTknSlow(ZorAbnfMsg *pstMsg, uint32_t *pulId) {
    const Chrset *pstSet = MsgChrset(pstMsg);
    if (pstSet == nullptr) return ZOR_ABNF_ERR_HANDLE;
    return TknRead(pstMsg, pstSet, pulId);
}

// A string read without escapes, once the set is known.
inline uint32_t GetStrPlain(ZorAbnfMsg *pstMsg, const Chrset *pstSet, ZorAbnfStr *pstStr) {
    const uint8_t *const p = pstMsg->pucCursor;
    const uint8_t *const r = RunEnd(p, pstMsg->pucEnd, pstSet, pstMsg->ulAcceptMask);
    *pstStr = ZorAbnfStr{p, static_cast<uint32_t>(r - p)};
    pstMsg->pucCursor = r;
    return ZOR_ABNF_OK;
}

// A string read with escapes on, once the set is known (out of line: comments and quoted
// strings).
__attribute__((noinline)) uint32_t GetStrEscaped(ZorAbnfMsg *pstMsg, const Chrset *pstSet, ZorAbnfStr *pstStr) {
    const uint32_t ulLen = EscapedRunLength(pstMsg, pstSet);
    *pstStr = ZorAbnfStr{pstMsg->pucCursor, ulLen};
    pstMsg->pucCursor += ulLen;
    return ZOR_ABNF_OK;
}

__attribute__((noinline)) uint32_t GetStrSlow(ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr) {
    const Chrset *pstSet = MsgChrset(pstMsg);
    if (pstSet == nullptr) return ZOR_ABNF_ERR_HANDLE;
    if (pstMsg->bEscape != 0) return GetStrEscaped(pstMsg, pstSet, pstStr);
    return GetStrPlain(pstMsg, pstSet, pstStr);
}

// Bytes that end or break a line read: CR, LF and NUL. The flag of the first such byte of
// the word is exact (a false flag only follows a true one, above it).
inline uint64_t LineStops(uint64_t w) {
    return ZeroBytes(w) | ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n'));
}

// Non-zero when a byte of w may be below CR + 1: every such byte is flagged (the first one
// for sure; no subtraction borrows below it), and so are bytes of 0x8E and above, which a
// header line seldom holds. A filter only: LineStops says where the line stops.
inline uint64_t MayHoldLineStop(uint64_t w) { return (w - kOnes * ('\r' + 1)) & kHighs; }

// Index of the first CR, LF or NUL in p[0, ulLen), or ulLen when there is none: four words a
// step, looked at one by one only where the filter does not pass them all, then a word a step,
// then bytes.
__attribute__((always_inline)) inline uint32_t FindLineStop(const uint8_t *p, uint32_t ulLen) {
    constexpr auto kWord = static_cast<uint32_t>(sizeof(uint64_t));
    const uint8_t *q = p;
    const uint8_t *const pucEnd = p + ulLen;
#if defined(__SSE2__)
    // Sixteen bytes a step, all three stops asked at once; a text of sixteen bytes or more
    // ends with one step over its last sixteen, the bytes already passed left out.
    if (ulLen >= 16) {
        const __m128i vCr = _mm_set1_epi8('\r');
        const __m128i vLf = _mm_set1_epi8('\n');
        const __m128i vNul = _mm_setzero_si128();
        const auto Stops = [&](const uint8_t *r) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r));
            const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vCr), _mm_cmpeq_epi8(v, vLf)),
                                           _mm_cmpeq_epi8(v, vNul));
            return static_cast<uint32_t>(_mm_movemask_epi8(m));
        };
        for (; pucEnd - q >= 16; q += 16) {
            const uint32_t ulStops = Stops(q);
            if (ulStops != 0) return static_cast<uint32_t>(q - p) + static_cast<uint32_t>(__builtin_ctz(ulStops));
        }
        if (q == pucEnd) return ulLen;
        const uint8_t *const r = pucEnd - 16;
        const uint32_t ulStops = Stops(r) >> static_cast<uint32_t>(q - r);
        return ulStops != 0 ? static_cast<uint32_t>(q - p) + static_cast<uint32_t>(__builtin_ctz(ulStops)) : ulLen;
    }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The first byte of a word is the lowest.
    const auto At = [p](const uint8_t *pucWord, uint64_t ulStops) {
        return static_cast<uint32_t>(pucWord - p) + static_cast<uint32_t>(__builtin_ctzll(ulStops)) / 8;
    };
#endif
    for (; static_cast<size_t>(pucEnd - q) >= 4 * kWord; q += 4 * kWord) {
        const uint64_t w0 = Load64At(q);
        const uint64_t w1 = Load64At(q + kWord);
        const uint64_t w2 = Load64At(q + 2 * kWord);
        const uint64_t w3 = Load64At(q + 3 * kWord);
        if ((MayHoldLineStop(w0) | MayHoldLineStop(w1) | MayHoldLineStop(w2) | MayHoldLineStop(w3)) == 0) continue;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The first word with a byte below CR + 1 (mostly the CR itself) is asked for its stops.
        const uint64_t aulWord[4] = {w0, w1, w2, w3};
        for (uint32_t k = 0; k < 4; ++k) {
            if (BytesBelow(aulWord[k], '\r' + 1) == 0) continue;
            const uint64_t ulStops = LineStops(aulWord[k]);
            if (ulStops != 0) return At(q + k * kWord, ulStops);
        }
#else
        if ((LineStops(w0) | LineStops(w1) | LineStops(w2) | LineStops(w3)) != 0) break;
#endif
    }
    for (; static_cast<size_t>(pucEnd - q) >= kWord; q += kWord) {
        const uint64_t w = Load64At(q);
        if (MayHoldLineStop(w) == 0) continue;
        const uint64_t ulStops = LineStops(w);
        if (ulStops != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return At(q, ulStops);
#else
            break;
#endif
        }
    }
    while (q != pucEnd && *q != '\r' && *q != '\n' && *q != '\0') ++q;
    return static_cast<uint32_t>(q - p);
}

// The end-of-line predicate at p (a CR, ulLeft bytes to the end), answered here where the
// answer is plain.
inline uint32_t AskEol(const ZorAbnfMsg *pstMsg, const uint8_t *p, uint32_t ulLeft, uint32_t *pulEol) {
    if (ulLeft >= 2) {
        // The byte after the LF, or the LF itself at the end (never a blank): one test for
        // "CR LF not followed by SP or HT".
        const uint8_t ucNext = p[ulLeft > 2 ? 2 : 1];
        const bool bPlainEnd = (p[1] == '\n') & (ucNext != ' ') & (ucNext != '\t');
        if (bPlainEnd && ZorAbnfPlain(pstMsg, ZOR_ABNF_PLAIN_EOL) != 0) {
            *pulEol = 2;
            return 1;
        }
    }
    return pstMsg->stPred.pfnIsEol(p, ulLeft, pulEol);
}

inline uint32_t ExpectChr(ZorAbnfMsg *pstMsg, uint8_t ucChr, uint32_t ulFlag) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    if (ulFlag != ZOR_ABNF_EXACT && ulFlag != ZOR_ABNF_ANYCASE) return ZOR_ABNF_ERR_PARAM;
    if (pstMsg->pucCursor == pstMsg->pucEnd) return ZOR_ABNF_ERR_NOMATCH;
    const uint8_t c = *pstMsg->pucCursor;
    if (c != ucChr && (ulFlag == ZOR_ABNF_EXACT || Lower(c) != Lower(ucChr)))
        return ZOR_ABNF_ERR_NOMATCH;
    ++pstMsg->pucCursor;
    return ZOR_ABNF_OK;
}

uint32_t ExpectStr(ZorAbnfMsg *pstMsg, const uint8_t *pucStr, uint32_t ulLen, uint32_t ulFlag) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    if (ulFlag != ZOR_ABNF_EXACT && ulFlag != ZOR_ABNF_ANYCASE) return ZOR_ABNF_ERR_PARAM;
    if (ulLen == 0) return ZOR_ABNF_OK;
    if (pucStr == nullptr) return ZOR_ABNF_ERR_PARAM;
    if (ZorAbnfLeft(pstMsg) < ulLen) return ZOR_ABNF_ERR_NOMATCH;
    const bool bSame = (ulFlag == ZOR_ABNF_EXACT)
                           ? std::memcmp(pstMsg->pucCursor, pucStr, ulLen) == 0
                           : CaselessEqual(pstMsg->pucCursor, pucStr, ulLen);
    if (!bSame) return ZOR_ABNF_ERR_NOMATCH;
    pstMsg->pucCursor += ulLen;
    return ZOR_ABNF_OK;
}

uint32_t ExpectEol(ZorAbnfMsg *pstMsg) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    const uint32_t ulLeft = ZorAbnfLeft(pstMsg);
    if (ulLeft == 0 || *pstMsg->pucCursor != '\r') return ZOR_ABNF_ERR_NOMATCH;
    uint32_t ulEol = 0;
    if (AskEol(pstMsg, pstMsg->pucCursor, ulLeft, &ulEol) != 1 || ulEol == 0 ||
        ulEol > ulLeft)
        return ZOR_ABNF_ERR_NOMATCH;
    pstMsg->pucCursor += ulEol;
    return ZOR_ABNF_OK;
}

int DigitValue(uint8_t c, uint32_t ulBase) {
    if (c >= '0' && c <= '9') return c - '0';
    if (ulBase == 16) {
        const uint8_t l = Lower(c);
        if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    }
    return -1;
}

// An unsigned number of at most ulMax; nothing is consumed or written unless it all fits.
__attribute__((always_inline)) inline uint32_t GetNumber(ZorAbnfMsg *pstMsg, uint32_t ulBase, uint32_t ulMax,
                                                        uint32_t *pulValue) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    const uint8_t *p = pstMsg->pucCursor;
    const uint32_t ulLeft = ZorAbnfLeft(pstMsg);
    // value * base + digit > max exactly when value > max / base, or value == max / base and
    // digit > max % base: one division for the number, none for each digit.
    const uint32_t ulLimit = ulMax / ulBase;
    const uint32_t ulLastDigit = ulMax % ulBase;
    uint32_t ulValue = 0;
    uint32_t i = 0;
    for (; i < ulLeft; ++i) {
        const int iDigit = DigitValue(p[i], ulBase);
        if (iDigit < 0) break;
        const auto ulDigit = static_cast<uint32_t>(iDigit);
        if (ulValue > ulLimit || (ulValue == ulLimit && ulDigit > ulLastDigit)) return ZOR_ABNF_ERR_OVERFLOW;
        ulValue = ulValue * ulBase + ulDigit;
    }
    if (i == 0) return ZOR_ABNF_ERR_NOMATCH;
    pstMsg->pucCursor += i;
    *pulValue = ulValue;
    return ZOR_ABNF_OK;
}

template <typename T>
uint32_t GetTyped(ZorAbnfMsg *pstMsg, uint32_t ulBase, T *pValue) {
    if (pValue == nullptr) return ZOR_ABNF_ERR_PARAM;
    uint32_t ulValue = 0;
    const uint32_t ulRet = GetNumber(pstMsg, ulBase, std::numeric_limits<T>::max(), &ulValue);
    if (ulRet == ZOR_ABNF_OK) *pValue = static_cast<T>(ulValue);
    return ulRet;
}

// A byte that would make a dotted quad the start of a longer host name.
bool ContinuesHostName(uint8_t c) {
    const uint8_t l = Lower(c);
    return (c >= '0' && c <= '9') || (l >= 'a' && l <= 'z') || c == '.' || c == '-' || c == '_' ||
           c == '~' || c == '%';
}

uint32_t AddNumber(ZorAbnfMsg *pstMsg, uint32_t ulValue, uint32_t ulBase) {
    if (pstMsg == nullptr) return ZOR_ABNF_ERR_PARAM;
    if (pstMsg->ucMode != ZOR_ABNF_MODE_WRITE) return ZOR_ABNF_ERR_MODE;
    static constexpr char kDigits[] = "0123456789abcdef";
    char acBuf[10];  // 4294967295 has ten decimal digits
    uint32_t ulAt = sizeof(acBuf);
    do {
        acBuf[--ulAt] = kDigits[ulValue % ulBase];
        ulValue /= ulBase;
    } while (ulValue != 0);
    return ZorDbufPstAddMultD(pstMsg->hDbuf, acBuf + ulAt, sizeof(acBuf) - ulAt);
}

template <typename T>
void FreeObject(T *pObj) {
    if (pObj != nullptr) pObj->pfnFree(pObj);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------------
// Set-up.

uint32_t ZorAbnfMsgInit(ZorAbnfMsg *pstMsg, const ZorAbnfPredFuncs *pstPred, ZorAbnfStr stText,
                        void *pvMemOrDbuf, uint32_t ulMode) {
    if (pstMsg == nullptr || pstPred == nullptr || pstPred->pfnIsEol == nullptr ||
        pstPred->pfnIsEsc == nullptr || pstPred->pfnIsLws == nullptr ||
        (pstPred->ulPlain & ~(ZOR_ABNF_PLAIN_LWS | ZOR_ABNF_PLAIN_EOL)) != 0 ||
        (pstPred->ulPlain != 0 && pstPred->pfnQuiet == nullptr))
        return ZOR_ABNF_ERR_PARAM;
    const uint8_t *pucBegin = nullptr;
    const uint8_t *pucEnd = nullptr;
    if (ulMode == ZOR_ABNF_MODE_READ) {
        if (stText.ulLen != 0) {
            const auto uData = reinterpret_cast<uintptr_t>(stText.pucData);
            if (stText.pucData == nullptr || uData + stText.ulLen < uData) return ZOR_ABNF_ERR_PARAM;
            pucBegin = stText.pucData;
            pucEnd = stText.pucData + stText.ulLen;
        }
    } else if (ulMode == ZOR_ABNF_MODE_WRITE) {
        if (stText.ulLen != 0 || pvMemOrDbuf == nullptr) return ZOR_ABNF_ERR_PARAM;
    } else {
        return ZOR_ABNF_ERR_PARAM;
    }
    // Every field written once, without clearing the message first.
    static_assert(sizeof(ZorAbnfMsg) - (offsetof(ZorAbnfMsg, ulTknMgrMemoEpoch2) + sizeof(uint32_t)) <
                      alignof(ZorAbnfMsg),
                  "a field added to the message is to be set here");
    const bool bRead = ulMode == ZOR_ABNF_MODE_READ;
    pstMsg->pucBegin = pucBegin;
    pstMsg->pucMark = pucBegin;
    pstMsg->pucCursor = pucBegin;
    pstMsg->pucEnd = pucEnd;
    pstMsg->ulAcceptMask = 0;
    pstMsg->ulCharsetId = 0;
    pstMsg->ulTknType = 0;
    pstMsg->ulTknMgrId = 0;
    pstMsg->bEscape = 0;
    pstMsg->ulEscFollowMask = 0;
    pstMsg->ucEscChr = 0;
    pstMsg->ucEolLen = 0;
    pstMsg->ucMode = static_cast<uint8_t>(ulMode);
    pstMsg->ucReserved = 0;
    pstMsg->stPred = *pstPred;
    pstMsg->pvMemCp = bRead ? pvMemOrDbuf : nullptr;
    pstMsg->hDbuf = bRead ? nullptr : static_cast<ZorDbufHdl>(pvMemOrDbuf);
    pstMsg->pvChrsetMemo = nullptr;
    pstMsg->ulChrsetMemoId = 0;
    pstMsg->ulChrsetMemoEpoch = 0;
    pstMsg->pvTknMgrMemo = nullptr;
    pstMsg->ulTknMgrMemoId = 0;
    pstMsg->ulTknMgrMemoEpoch = 0;
    pstMsg->pvTknMgrMemo2 = nullptr;
    pstMsg->ulTknMgrMemoId2 = 0;
    pstMsg->ulTknMgrMemoEpoch2 = 0;
    return ZOR_ABNF_OK;
}

// ---------------------------------------------------------------------------------------------
// Reading.

uint32_t ZorAbnfGetTkn(ZorAbnfMsg *pstMsg, uint32_t *pulId) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    if (pulId == nullptr) return ZOR_ABNF_ERR_PARAM;
    const Chrset *pstSet = MemoChrset(pstMsg);
    if (pstSet == nullptr) return GetTknSlow(pstMsg, pulId);
    return TknRead(pstMsg, pstSet, pulId);
}

uint32_t ZorAbnfGetScannedStr(const ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr) {
    if (pstMsg == nullptr || pstStr == nullptr) return ZOR_ABNF_ERR_PARAM;
    *pstStr = ZorAbnfStr{pstMsg->pucMark, ZorAbnfOffset(pstMsg)};
    return ZOR_ABNF_OK;
}

uint32_t ZorAbnfGetStr(ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    if (pstStr == nullptr) return ZOR_ABNF_ERR_PARAM;
    const Chrset *pstSet = MemoChrset(pstMsg);
    if (pstSet == nullptr) return GetStrSlow(pstMsg, pstStr);
    if (pstMsg->bEscape != 0) return GetStrEscaped(pstMsg, pstSet, pstStr);
    return GetStrPlain(pstMsg, pstSet, pstStr);
}

uint32_t ZorAbnfExpectChr(ZorAbnfMsg *pstMsg, uint8_t ucChr, uint32_t ulFlag) {
    return ExpectChr(pstMsg, ucChr, ulFlag);
}

uint32_t ZorAbnfTryExpectChr(ZorAbnfMsg *pstMsg, uint8_t ucChr, uint32_t ulFlag) {
    return ExpectChr(pstMsg, ucChr, ulFlag);
}

uint32_t ZorAbnfExpectStr(ZorAbnfMsg *pstMsg, const uint8_t *pucStr, uint32_t ulLen,
                          uint32_t ulFlag) {
    return ExpectStr(pstMsg, pucStr, ulLen, ulFlag);
}

uint32_t ZorAbnfTryExpectStr(ZorAbnfMsg *pstMsg, const uint8_t *pucStr, uint32_t ulLen,
                             uint32_t ulFlag) {
    return ExpectStr(pstMsg, pucStr, ulLen, ulFlag);
}

uint32_t ZorAbnfExpectEol(ZorAbnfMsg *pstMsg) { return ExpectEol(pstMsg); }

uint32_t ZorAbnfTryExpectEol(ZorAbnfMsg *pstMsg) { return ExpectEol(pstMsg); }

uint32_t ZorAbnfIgnLWS(ZorAbnfMsg *pstMsg) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    const uint32_t ulLeft = ZorAbnfLeft(pstMsg);
    if (ulLeft == 0 || ZorAbnfMayStartLws(*pstMsg->pucCursor) == 0) return ZOR_ABNF_OK;
    uint32_t ulRun = 0;
    if (ZorAbnfPlainBlanks(pstMsg, &ulRun) != 0 && ZorAbnfPlain(pstMsg, ZOR_ABNF_PLAIN_LWS) != 0) {
        pstMsg->pucCursor += ulRun;
        return ZOR_ABNF_OK;
    }
    uint32_t ulLws = 0;
    (void)pstMsg->stPred.pfnIsLws(pstMsg->pucCursor, ulLeft, &ulLws);
    if (ulLws <= ulLeft) pstMsg->pucCursor += ulLws;
    return ZOR_ABNF_OK;
}

}  // extern "C"

namespace {

// ZorAbnfIgnLWS until it skips nothing more (out of line: folds and traced calls).
__attribute__((noinline)) void SkipLwsAsking(ZorAbnfMsg *pstMsg) {
    do {
        (void)ZorAbnfIgnLWS(pstMsg);
    } while (ZorAbnfOffset(pstMsg) != 0);
}

}  // namespace

extern "C" {

void ZorAbnfSkipLWSAt(ZorAbnfMsg *pstMsg) {
    uint32_t ulRun = 0;
    const uint8_t *const q = pstMsg->pucCursor;
    // Mostly one blank before a byte that neither is one nor starts a fold: plain, of length 1.
    const bool bOneBlank = pstMsg->pucEnd - q >= 2 && (q[0] == ' ' || q[0] == '\t') && ZorAbnfMayStartLws(q[1]) == 0;
    if (bOneBlank) ulRun = 1;
    if (pstMsg->ucMode == ZOR_ABNF_MODE_READ && (bOneBlank || ZorAbnfPlainBlanks(pstMsg, &ulRun) != 0) &&
        ZorAbnfPlain(pstMsg, ZOR_ABNF_PLAIN_LWS) != 0) {
        pstMsg->pucCursor += ulRun;
        ZorAbnfCommit(pstMsg);
        return;
    }
    SkipLwsAsking(pstMsg);
}

uint32_t ZorAbnfIgnWS(ZorAbnfMsg *pstMsg) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    while (pstMsg->pucCursor != pstMsg->pucEnd &&
           (*pstMsg->pucCursor == ' ' || *pstMsg->pucCursor == '\t'))
        ++pstMsg->pucCursor;
    return ZOR_ABNF_OK;
}

uint32_t ZorAbnfGetLine(ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    if (pstStr == nullptr) return ZOR_ABNF_ERR_PARAM;
    const uint8_t *p = pstMsg->pucCursor;
    const uint32_t ulLeft = ZorAbnfLeft(pstMsg);
    uint32_t i = 0;
    while (i < ulLeft) {
        i += FindLineStop(p + i, ulLeft - i);
        if (i == ulLeft || p[i] != '\r') return ZOR_ABNF_ERR_NOMATCH;  // LF, NUL or no line end
        uint32_t ulEol = 0;
        const uint32_t ulIsEol = AskEol(pstMsg, p + i, ulLeft - i, &ulEol);
        if (ulEol == 0 || ulEol > ulLeft - i) return ZOR_ABNF_ERR_NOMATCH;  // a bare CR
        if (ulIsEol != 1) {
            i += ulEol;  // a folded line goes on
            continue;
        }
        if (ulEol > UINT8_MAX) return ZOR_ABNF_ERR_NOMATCH;
        *pstStr = ZorAbnfStr{p, i};
        pstMsg->pucCursor += i;
        pstMsg->ucEolLen = static_cast<uint8_t>(ulEol);
        return ZOR_ABNF_OK;
    }
    return ZOR_ABNF_ERR_NOMATCH;
}

uint32_t ZorAbnfLineStop(const uint8_t *pucText, uint32_t ulLen) {
    return (pucText == nullptr) ? 0 : FindLineStop(pucText, ulLen);
}

uint32_t ZorAbnfGetScanningStr(const ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr) {
    if (pstMsg == nullptr || pstStr == nullptr) return ZOR_ABNF_ERR_PARAM;
    *pstStr = ZorAbnfStr{pstMsg->pucCursor, ZorAbnfLeft(pstMsg)};
    return ZOR_ABNF_OK;
}

uint32_t ZorAbnfGetUcDigit(ZorAbnfMsg *pstMsg, uint8_t *pucValue) {
    return GetTyped(pstMsg, 10, pucValue);
}

uint32_t ZorAbnfGetUsDigit(ZorAbnfMsg *pstMsg, uint16_t *pusValue) {
    return GetTyped(pstMsg, 10, pusValue);
}

uint32_t ZorAbnfGetUlDigit(ZorAbnfMsg *pstMsg, uint32_t *pulValue) {
    return GetTyped(pstMsg, 10, pulValue);
}

uint32_t ZorAbnfGetXUlDigit(ZorAbnfMsg *pstMsg, uint32_t *pulValue) {
    return GetTyped(pstMsg, 16, pulValue);
}

uint32_t ZorAbnfGetIpV4(ZorAbnfMsg *pstMsg, uint8_t aucAddr[4]) {
    uint32_t ulRet = Begin(pstMsg);
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    if (aucAddr == nullptr) return ZOR_ABNF_ERR_PARAM;
    const uint8_t *p = pstMsg->pucCursor;
    const uint32_t ulLeft = ZorAbnfLeft(pstMsg);
    uint8_t aucOctet[4];
    uint32_t i = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        if (k != 0) {
            if (i >= ulLeft || p[i] != '.') return ZOR_ABNF_ERR_NOMATCH;
            ++i;
        }
        const uint32_t ulStart = i;
        uint32_t ulValue = 0;
        while (i < ulLeft && i - ulStart < 3 && p[i] >= '0' && p[i] <= '9') ulValue = ulValue * 10 + (p[i++] - '0');
        const uint32_t ulDigits = i - ulStart;
        if (ulDigits == 0 || ulValue > 255 || (ulDigits > 1 && p[ulStart] == '0') ||
            (i < ulLeft && p[i] >= '0' && p[i] <= '9'))
            return ZOR_ABNF_ERR_NOMATCH;
        aucOctet[k] = static_cast<uint8_t>(ulValue);
    }
    if (i < ulLeft && ContinuesHostName(p[i])) return ZOR_ABNF_ERR_NOMATCH;
    std::memcpy(aucAddr, aucOctet, sizeof(aucOctet));
    pstMsg->pucCursor += i;
    return ZOR_ABNF_OK;
}

// ---------------------------------------------------------------------------------------------
// Writing mode.

uint32_t ZorAbnfAddUcDigit(ZorAbnfMsg *pstMsg, uint8_t ucValue) { return AddNumber(pstMsg, ucValue, 10); }

uint32_t ZorAbnfAddUsDigit(ZorAbnfMsg *pstMsg, uint16_t usValue) { return AddNumber(pstMsg, usValue, 10); }

uint32_t ZorAbnfAddUlDigit(ZorAbnfMsg *pstMsg, uint32_t ulValue) { return AddNumber(pstMsg, ulValue, 10); }

uint32_t ZorAbnfAddXUlDigit(ZorAbnfMsg *pstMsg, uint32_t ulValue) { return AddNumber(pstMsg, ulValue, 16); }

// ---------------------------------------------------------------------------------------------
// Comparisons.

uint32_t ZorAbnfFuncStrncmp(const void *pvFirst, const void *pvSecond, uint32_t ulLen) {
    if (ulLen == 0) return 0;
    if (pvFirst == nullptr || pvSecond == nullptr) return 1;
    return std::memcmp(pvFirst, pvSecond, ulLen) == 0 ? 0u : 1u;
}

uint32_t ZorAbnfFuncStrnicmp(const void *pvFirst, const void *pvSecond, uint32_t ulLen) {
    if (ulLen == 0) return 0;
    if (pvFirst == nullptr || pvSecond == nullptr) return 1;
    return CaselessEqual(static_cast<const uint8_t *>(pvFirst), static_cast<const uint8_t *>(pvSecond), ulLen)
               ? 0u
               : 1u;
}

// ---------------------------------------------------------------------------------------------
// Character sets.

uint32_t ZorAbnfChrsetCreate(uint32_t ulWordSize, uint32_t ulFlags) {
    if (ulWordSize != ZOR_ABNF_WORD_SIZE || ulFlags != 0) return 0;
    ZorFreeFunc pfnFree = nullptr;
    auto *pstSet = static_cast<Chrset *>(ZorPlatAlloc(sizeof(Chrset), &pfnFree));
    if (pstSet == nullptr) return 0;
    pstSet->pfnFree = pfnFree;
    std::memset(pstSet->aulWord, 0, sizeof(pstSet->aulWord));
    std::memset(pstSet->aucFloor, 0, sizeof(pstSet->aucFloor));
    const uint32_t ulHdl = g_stChrsets.Insert(pstSet);
    if (ulHdl == 0) pfnFree(pstSet);
    return ulHdl;
}

uint32_t ZorAbnfChrsetCopy(uint32_t ulCharsetId, const uint32_t *pulTable, uint32_t ulCount) {
    Chrset *pstSet = g_stChrsets.Get(ulCharsetId);
    if (pstSet == nullptr || pulTable == nullptr || ulCount != kClassWords) return 1;
    std::memcpy(pstSet->aulWord, pulTable, sizeof(pstSet->aulWord));
    SetFloors(pstSet);
    return 0;
}

uint32_t ZorAbnfChrsetFind(uint32_t ulCharsetId, uint8_t ucByte, uint32_t ulMask) {
    const uint32_t *pulClass = Classes(ulCharsetId);
    return (pulClass != nullptr && (pulClass[ucByte] & ulMask) != 0) ? 1u : 0u;
}

uint32_t ZorAbnfChrsetDelete(uint32_t ulCharsetId) {
    Chrset *pstSet = g_stChrsets.Remove(ulCharsetId);
    if (pstSet == nullptr) return ZOR_ABNF_ERR_HANDLE;
    g_ulChrsetEpoch.fetch_add(1, std::memory_order_acq_rel);
    FreeObject(pstSet);
    return ZOR_ABNF_OK;
}

// ---------------------------------------------------------------------------------------------
// Token managers.

uint32_t ZorAbnfTknMgrCreate(uint32_t ulWordSize, uint32_t ulFlags, uint32_t ulMatchRule,
                             uint32_t ulCapacity) {
    if (ulWordSize != ZOR_ABNF_WORD_SIZE || ulFlags != 0 || ulMatchRule != ZOR_ABNF_TKN_ANYCASE ||
        ulCapacity == 0 || ulCapacity > kMaxTknCapacity)
        return 0;
    uint32_t ulBuckets = 8;
    while (ulBuckets < 2 * ulCapacity) ulBuckets *= 2;
    // The capacity bound keeps these sizes far inside 32 bits; the checks say so.
    uint32_t ulEntryBytes = 0;
    uint32_t ulBucketBytes = 0;
    uint32_t ulSize = 0;
    if (__builtin_mul_overflow(ulCapacity, static_cast<uint32_t>(sizeof(TknEntry)), &ulEntryBytes) ||
        __builtin_mul_overflow(ulBuckets, static_cast<uint32_t>(sizeof(uint32_t)), &ulBucketBytes) ||
        __builtin_add_overflow(static_cast<uint32_t>(sizeof(TknMgr)), ulEntryBytes, &ulSize) ||
        __builtin_add_overflow(ulSize, ulBucketBytes, &ulSize))
        return 0;
    static_assert(sizeof(TknMgr) % alignof(TknEntry) == 0, "entries follow the manager aligned");
    static_assert(sizeof(TknEntry) % alignof(uint32_t) == 0, "buckets follow the entries aligned");
    ZorFreeFunc pfnFree = nullptr;
    auto *pucBlock = static_cast<uint8_t *>(ZorPlatAlloc(ulSize, &pfnFree));
    if (pucBlock == nullptr) return 0;
    auto *pstMgr = reinterpret_cast<TknMgr *>(pucBlock);
    pstMgr->pfnFree = pfnFree;
    pstMgr->pfnFind = nullptr;
    static_assert(kMaxTknCapacity <= UINT16_MAX, "a capacity fits its field");
    pstMgr->usCapacity = static_cast<uint16_t>(ulCapacity);
    pstMgr->ucBucketShift = static_cast<uint8_t>(__builtin_clz(ulBuckets - 1));  // 2^k - 1 (k >= 3): 32 - k
    pstMgr->ucReserved = 0;
    pstMgr->ulCount = 0;
    pstMgr->ulBucketMask = ulBuckets - 1;
    pstMgr->pstEntry = reinterpret_cast<TknEntry *>(pucBlock + sizeof(TknMgr));
    pstMgr->pulBucket = reinterpret_cast<uint32_t *>(pucBlock + sizeof(TknMgr) + ulEntryBytes);
    std::memset(pstMgr->pulBucket, 0, ulBucketBytes);
    const uint32_t ulHdl = g_stTknMgrs.Insert(pstMgr);
    if (ulHdl == 0) pfnFree(pucBlock);
    return ulHdl;
}

uint32_t ZorAbnfTknMgrCreateFixed(ZorAbnfTknFindFunc pfnFind) {
    if (pfnFind == nullptr) return 0;
    ZorFreeFunc pfnFree = nullptr;
    auto *pstMgr = static_cast<TknMgr *>(ZorPlatAlloc(sizeof(TknMgr), &pfnFree));
    if (pstMgr == nullptr) return 0;
    *pstMgr = TknMgr{pfnFree, pfnFind, 0, 0, 0, 0, 0, nullptr, nullptr};
    const uint32_t ulHdl = g_stTknMgrs.Insert(pstMgr);
    if (ulHdl == 0) pfnFree(pstMgr);
    return ulHdl;
}

uint32_t ZorAbnfTknAdd(uint32_t ulTknMgrId, uint32_t ulTknType, ZorAbnfStr stTkn, uint32_t ulTknId) {
    TknMgr *pstMgr = g_stTknMgrs.Get(ulTknMgrId);
    if (pstMgr == nullptr) return ZOR_ABNF_ERR_HANDLE;
    if (stTkn.pucData == nullptr || stTkn.ulLen == 0 || ulTknId == ZOR_ABNF_TKN_NONE)
        return ZOR_ABNF_ERR_PARAM;
    if (pstMgr->ulCount == pstMgr->usCapacity) return ZOR_ABNF_ERR_FULL;
    if (TknLookup(pstMgr, ulTknType, stTkn.pucData, stTkn.ulLen) != ZOR_ABNF_TKN_NONE)
        return ZOR_ABNF_ERR_DUP;
    uint32_t j = TknBucket(pstMgr, ulTknType, stTkn.pucData, stTkn.ulLen);
    while (pstMgr->pulBucket[j] != 0) j = (j + 1) & pstMgr->ulBucketMask;
    pstMgr->pstEntry[pstMgr->ulCount] = TknEntry{stTkn.pucData, stTkn.ulLen, ulTknType, ulTknId};
    pstMgr->pulBucket[j] = ++pstMgr->ulCount;
    return ZOR_ABNF_OK;
}

uint32_t ZorAbnfTknFind(uint32_t ulTknMgrId, uint32_t ulTknType, ZorAbnfStr stTkn) {
    const TknMgr *pstMgr = g_stTknMgrs.Get(ulTknMgrId);
    if (pstMgr == nullptr || stTkn.pucData == nullptr || stTkn.ulLen == 0) return ZOR_ABNF_TKN_NONE;
    return TknLookup(pstMgr, ulTknType, stTkn.pucData, stTkn.ulLen);
}

uint32_t ZorAbnfTknMgrDelete(uint32_t ulTknMgrId) {
    TknMgr *pstMgr = g_stTknMgrs.Remove(ulTknMgrId);
    if (pstMgr == nullptr) return ZOR_ABNF_ERR_HANDLE;
    g_ulTknMgrEpoch.fetch_add(1, std::memory_order_acq_rel);
    FreeObject(pstMgr);
    return ZOR_ABNF_OK;
}

}  // extern "C"
