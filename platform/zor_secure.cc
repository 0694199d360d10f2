/*
 * Checks arguments before handing over to the standard memory functions. The order of checks
 * matters: a null or badly sized destination is refused untouched, a zero count then lets the
 * copies succeed whatever the source, and later failures overwrite the whole destination.
 */
#include "zor_secure.h"

#include <cstdint>
#include <cstring>

namespace {
// Larger sizes are taken for wrapped negative values and refused.
constexpr size_t kMaxSize = SIZE_MAX >> 1;

enum : int { kOk = 0, kBadDest = 1, kBadSize = 2, kBadSrc = 3, kOverlap = 4, kTooLong = 5 };

// Compares addresses as integers because the pointers may belong to unrelated objects. With n = 8,
// starts 5 apart overlap, while starts 8 apart only touch.
bool Overlaps(const void *a, const void *b, size_t n) {
    auto pa = reinterpret_cast<uintptr_t>(a);
    auto pb = reinterpret_cast<uintptr_t>(b);
    return (pa < pb) ? (pb - pa < n) : (pa - pb < n);
}
}  // namespace

extern "C" int memcpy_s(void *dest, size_t destMax, const void *src, size_t count) {
    if (dest == nullptr) return kBadDest;
    if (destMax == 0 || destMax > kMaxSize) return kBadSize;
    if (count == 0) return kOk;
    // On a violation the destination is cleared, so no half-copied data is used.
    if (src == nullptr) {
        std::memset(dest, 0, destMax);
        return kBadSrc;
    }
    if (count > destMax) {
        std::memset(dest, 0, destMax);
        return kTooLong;
    }
    if (Overlaps(dest, src, count)) {
        std::memset(dest, 0, destMax);
        return kOverlap;
    }
    std::memcpy(dest, src, count);
    return kOk;
}

// Overlap is accepted here, but a failure clear also wipes source bytes lying inside the
// destination.
extern "C" int memmove_s(void *dest, size_t destMax, const void *src, size_t count) {
    if (dest == nullptr) return kBadDest;
    if (destMax == 0 || destMax > kMaxSize) return kBadSize;
    if (count == 0) return kOk;
    if (src == nullptr) {
        std::memset(dest, 0, destMax);
        return kBadSrc;
    }
    if (count > destMax) {
        std::memset(dest, 0, destMax);
        return kTooLong;
    }
    std::memmove(dest, src, count);
    return kOk;
}

extern "C" int memset_s(void *dest, size_t destMax, int c, size_t count) {
    if (dest == nullptr) return kBadDest;
    if (destMax == 0 || destMax > kMaxSize) return kBadSize;
    // An oversized count still fills the destination, with c rather than zero: destMax 4 and count
    // 6 set 4 bytes and return kTooLong.
    if (count > destMax) {
        std::memset(dest, c, destMax);
        return kTooLong;
    }
    std::memset(dest, c, count);
    return kOk;
}
