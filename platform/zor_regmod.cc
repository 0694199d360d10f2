#include "zor_regmod.h"

#include <atomic>

namespace {

// Records are kept append-only: an entry never changes once published, so an allocation that
// reads the current index sees a whole record, never half of an old and half of a new one.
constexpr uint32_t kMaxRecords = 16;
constexpr int32_t kNone = -1;

ZorModFunc g_astRecords[kMaxRecords];
uint32_t g_ulNoOfRecords = 0;  // written under g_lock only
std::atomic<int32_t> g_iCurrent{kNone};
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;

struct SpinGuard {
    SpinGuard() {
        while (g_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { g_lock.clear(std::memory_order_release); }
    SpinGuard(const SpinGuard &) = delete;
    SpinGuard &operator=(const SpinGuard &) = delete;
};

bool SameRecord(const ZorModFunc &a, const ZorModFunc &b) {
    return a.pfnAlloc == b.pfnAlloc && a.pfnFree == b.pfnFree;
}

}  // namespace

extern "C" {

uint32_t ZorRegModFunc(const ZorModFunc *pstModFunc) {
    if (pstModFunc == nullptr || pstModFunc->pfnAlloc == nullptr || pstModFunc->pfnFree == nullptr)
        return ZOR_REGMOD_ERR_PARAM;
    SpinGuard guard;
    for (uint32_t i = 0; i < g_ulNoOfRecords; ++i) {
        if (SameRecord(g_astRecords[i], *pstModFunc)) {
            g_iCurrent.store(static_cast<int32_t>(i), std::memory_order_release);
            return ZOR_REGMOD_OK;
        }
    }
    if (g_ulNoOfRecords == kMaxRecords) return ZOR_REGMOD_ERR_FULL;
    g_astRecords[g_ulNoOfRecords] = *pstModFunc;
    g_iCurrent.store(static_cast<int32_t>(g_ulNoOfRecords), std::memory_order_release);
    ++g_ulNoOfRecords;
    return ZOR_REGMOD_OK;
}

uint32_t ZorModFuncIsRegistered(void) {
    return g_iCurrent.load(std::memory_order_acquire) == kNone ? 0u : 1u;
}

void *ZorPlatAlloc(uint32_t ulSize, ZorFreeFunc *ppfnFree) {
    const int32_t iCur = g_iCurrent.load(std::memory_order_acquire);
    if (iCur == kNone || ulSize == 0 || ppfnFree == nullptr) return nullptr;
    const ZorModFunc &rec = g_astRecords[iCur];
    void *pv = rec.pfnAlloc(ulSize);
    if (pv != nullptr) *ppfnFree = rec.pfnFree;
    return pv;
}

void ZorModFuncTestReset(void) {
    SpinGuard guard;
    g_iCurrent.store(kNone, std::memory_order_release);
    g_ulNoOfRecords = 0;
}

}  // extern "C"
