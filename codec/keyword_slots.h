// Keyword tables looked up by one slot per name.
//
// A text's length and its first, middle and last bytes (with bit 5 set, so both letter cases
// of a letter key alike) pick one slot through a multiplier the compiler searches for, so that
// no two names of a table share a slot. A look-up then costs a few loads, a multiply and one
// compare a word at a time, where the scanner's token manager hashes, probes and compares byte
// by byte. The answers are the manager's: ASCII letters match in either case, every other byte
// only itself. Used where a decoder already holds the token run and the manager would only
// give the id of one of a known, fixed set of names.
#ifndef ZOR_CODEC_KEYWORD_SLOTS_H
#define ZOR_CODEC_KEYWORD_SLOTS_H

#include <array>
#include <cstdint>
#include <cstring>

namespace zor::kw {

constexpr bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr uint32_t Key(uint32_t n, uint8_t ucFirst, uint8_t ucMid, uint8_t ucLast) {
    return n ^ static_cast<uint32_t>(ucFirst | 0x20u) << 8 ^ static_cast<uint32_t>(ucMid | 0x20u) << 16 ^
           static_cast<uint32_t>(ucLast | 0x20u) << 24;
}

// Up to kCap names of at most kMaxLen bytes (a multiple of 8: the compare reads whole words of
// the stored names) in 2^kSlotBits slots.
template <uint32_t kCap, uint32_t kMaxLen, uint32_t kSlotBits>
struct Table {
    static_assert(kMaxLen % 8 == 0 && kSlotBits >= 1 && kSlotBits <= 16 && kCap < (1u << kSlotBits) &&
                  kCap < 256);
    struct Entry {
        uint8_t aucText[kMaxLen];  // letters in lower case, zero after the name
        uint8_t aucFold[kMaxLen];  // 0x20 under a letter, else 0
        uint32_t ulLen;
        uint32_t ulId;
    };
    uint32_t ulMul;  // 0: not made
    std::array<uint8_t, (1u << kSlotBits)> aucSlot;  // entry + 1, 0: no name keys here
    std::array<Entry, kCap> astEntry;

    static constexpr uint32_t SlotOf(uint32_t ulKey, uint32_t ulMul) { return (ulKey * ulMul) >> (32 - kSlotBits); }
};

// The slot of a row's name under ulMul; rows have the members of the codec's token rows
// (ulTknId, pcTknStr, ulTknLen).
template <typename T, typename Row>
constexpr uint32_t SlotOfRow(const Row &stRow, uint32_t ulMul) {
    const uint32_t n = stRow.ulTknLen;
    return T::SlotOf(Key(n, static_cast<uint8_t>(stRow.pcTknStr[0]), static_cast<uint8_t>(stRow.pcTknStr[n / 2]),
                         static_cast<uint8_t>(stRow.pcTknStr[n - 1])),
                     ulMul);
}

// The table of ulRows rows (names 1 to kMaxLen bytes, at most kCap of them), with the first
// odd multiplier from ulSeed on that gives each name a slot of its own; ulMul stays 0 when the
// rows do not fit or no multiplier was found (Holds below then fails).
template <uint32_t kCap, uint32_t kMaxLen, uint32_t kSlotBits, typename Row>
constexpr Table<kCap, kMaxLen, kSlotBits> Make(const Row *pstRows, uint32_t ulRows, uint32_t ulSeed = 0x9E3779B1u) {
    using T = Table<kCap, kMaxLen, kSlotBits>;
    T stTable{};
    if (ulRows > kCap) return stTable;
    for (uint32_t i = 0; i < ulRows; ++i) {
        if (pstRows[i].ulTknLen == 0 || pstRows[i].ulTknLen > kMaxLen) return stTable;
    }
    for (uint32_t t = 0; t < 100000; ++t) {
        const uint32_t ulMul = (ulSeed + 2u * t) | 1u;
        std::array<bool, (1u << kSlotBits)> abTaken{};
        bool bDistinct = true;
        for (uint32_t i = 0; i < ulRows && bDistinct; ++i) {
            const uint32_t ulSlot = SlotOfRow<T>(pstRows[i], ulMul);
            bDistinct = !abTaken[ulSlot];
            abTaken[ulSlot] = true;
        }
        if (!bDistinct) continue;
        stTable.ulMul = ulMul;
        for (uint32_t i = 0; i < ulRows; ++i) {
            typename T::Entry &e = stTable.astEntry[i];
            e.ulLen = pstRows[i].ulTknLen;
            e.ulId = pstRows[i].ulTknId;
            for (uint32_t j = 0; j < e.ulLen; ++j) {
                const auto c = static_cast<uint8_t>(pstRows[i].pcTknStr[j]);
                e.aucText[j] = IsLetter(c) ? static_cast<uint8_t>(c | 0x20u) : c;
                e.aucFold[j] = IsLetter(c) ? 0x20 : 0;
            }
            stTable.aucSlot[SlotOfRow<T>(pstRows[i], ulMul)] = static_cast<uint8_t>(i + 1);
        }
        return stTable;
    }
    return stTable;
}

// Whether the table was made from these rows: every name is found in its slot with its id.
template <uint32_t kCap, uint32_t kMaxLen, uint32_t kSlotBits, typename Row>
constexpr bool Holds(const Table<kCap, kMaxLen, kSlotBits> &stTable, const Row *pstRows, uint32_t ulRows) {
    using T = Table<kCap, kMaxLen, kSlotBits>;
    if (stTable.ulMul == 0) return false;
    for (uint32_t i = 0; i < ulRows; ++i) {
        if (stTable.aucSlot[SlotOfRow<T>(pstRows[i], stTable.ulMul)] != i + 1 ||
            stTable.astEntry[i].ulId != pstRows[i].ulTknId)
            return false;
    }
    return true;
}

template <typename W>
inline W LoadAt(const uint8_t *p) {
    W w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The n bytes at p (1 <= n <= kMaxLen) against an entry: letters folded, everything else
// exact. The last word of a text of a word or more may overlap the one before it.
template <typename E>
inline bool SameAsEntry(const uint8_t *p, uint32_t n, const E &e) {
    const uint8_t *const t = e.aucText;
    const uint8_t *const f = e.aucFold;
    if (n >= sizeof(uint64_t)) {
        for (uint32_t i = 0; i + sizeof(uint64_t) < n; i += sizeof(uint64_t)) {
            if ((LoadAt<uint64_t>(p + i) | LoadAt<uint64_t>(f + i)) != LoadAt<uint64_t>(t + i)) return false;
        }
        const uint32_t k = n - static_cast<uint32_t>(sizeof(uint64_t));
        return (LoadAt<uint64_t>(p + k) | LoadAt<uint64_t>(f + k)) == LoadAt<uint64_t>(t + k);
    }
    if (n >= sizeof(uint32_t)) {
        const uint32_t k = n - static_cast<uint32_t>(sizeof(uint32_t));
        return (LoadAt<uint32_t>(p) | LoadAt<uint32_t>(f)) == LoadAt<uint32_t>(t) &&
               (LoadAt<uint32_t>(p + k) | LoadAt<uint32_t>(f + k)) == LoadAt<uint32_t>(t + k);
    }
    for (uint32_t i = 0; i < n; ++i) {
        if ((p[i] | f[i]) != t[i]) return false;
    }
    return true;
}

// The id of the name that p[0, n) is (either letter case), or false when it is none of them.
template <uint32_t kCap, uint32_t kMaxLen, uint32_t kSlotBits>
inline bool Find(const Table<kCap, kMaxLen, kSlotBits> &stTable, const uint8_t *p, uint32_t n, uint32_t *pulId) {
    using T = Table<kCap, kMaxLen, kSlotBits>;
    if (n == 0 || n > kMaxLen) return false;
    const uint32_t ulEntry = stTable.aucSlot[T::SlotOf(Key(n, p[0], p[n / 2], p[n - 1]), stTable.ulMul)];
    if (ulEntry == 0) return false;
    const typename T::Entry &e = stTable.astEntry[ulEntry - 1];
    if (e.ulLen != n || !SameAsEntry(p, n, e)) return false;
    *pulId = e.ulId;
    return true;
}

}  // namespace zor::kw

#endif
