#include "zor_dbuf.h"

#include <cstring>

#include "zor_regmod.h"

namespace {

constexpr uint32_t kMagic = ZOR_DBUF_MAGIC;
constexpr uint32_t kMaxUnit = 4096;

// Every append asks for injection, so the usual answer costs one relaxed load and no atomic
// write; only an armed operation counts its calls down.
inline uint32_t CallsLeft(uint32_t ulOp) {
    return __atomic_load_n(&g_aulZorDbufCallsLeft[ulOp], __ATOMIC_RELAXED);
}
inline void SetCallsLeft(uint32_t ulOp, uint32_t ulLeft) {
    __atomic_store_n(&g_aulZorDbufCallsLeft[ulOp], ulLeft, __ATOMIC_RELAXED);
}

__attribute__((noinline)) bool CountDown(uint32_t ulOp) {
    uint32_t ulLeft = CallsLeft(ulOp);
    while (ulLeft != 0 &&
           !__atomic_compare_exchange_n(&g_aulZorDbufCallsLeft[ulOp], &ulLeft, ulLeft - 1, true,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    return ulLeft == 1;  // this call took the last one
}

inline bool Injected(uint32_t ulOp) {
    if (CallsLeft(ulOp) == 0) return false;
    return CountDown(ulOp);
}

bool IsBuf(const ZorDbuf *pstBuf) { return pstBuf != nullptr && pstBuf->ulMagic == kMagic; }

// Rounds up to the unit, a power of two; false when the result would not fit.
bool RoundToUnit(uint32_t ulSize, uint32_t ulUnit, uint32_t *pulOut) {
    uint32_t ulSum = 0;
    if (__builtin_add_overflow(ulSize, ulUnit - 1, &ulSum)) return false;
    *pulOut = ulSum & ~(ulUnit - 1);
    return true;
}

// Makes room for ulNeed bytes in all: doubles the capacity until it suffices, or takes exactly
// what is needed (rounded) once doubling would leave 32 bits.
__attribute__((noinline)) uint32_t Grow(ZorDbuf *pstBuf, uint32_t ulNeed) {
    uint32_t ulCap = pstBuf->ulCap;
    while (ulCap < ulNeed && ulCap <= UINT32_MAX / 2) ulCap *= 2;
    if (ulCap < ulNeed) ulCap = ulNeed;
    if (!RoundToUnit(ulCap, pstBuf->ulUnit, &ulCap)) {
        if (!RoundToUnit(ulNeed, pstBuf->ulUnit, &ulCap)) return ZOR_DBUF_ERR_OVERFLOW;
    }
    ZorFreeFunc pfnFree = nullptr;
    auto *pucNew = static_cast<uint8_t *>(ZorPlatAlloc(ulCap, &pfnFree));
    if (pucNew == nullptr) return ZOR_DBUF_ERR_NOMEM;
    if (pstBuf->ulLen != 0) std::memcpy(pucNew, pstBuf->pucData, pstBuf->ulLen);
    pstBuf->pfnFreeData(pstBuf->pucData);
    pstBuf->pucData = pucNew;
    pstBuf->pfnFreeData = pfnFree;
    pstBuf->ulCap = ulCap;
    return ZOR_DBUF_OK;
}

inline uint32_t Reserve(ZorDbuf *pstBuf, uint32_t ulNeed) {
    return ulNeed <= pstBuf->ulCap ? static_cast<uint32_t>(ZOR_DBUF_OK) : Grow(pstBuf, ulNeed);
}

// The common checks of both appends.
uint32_t CheckAppend(const ZorDbuf *pstBuf) {
    if (!IsBuf(pstBuf)) return ZOR_DBUF_ERR_PARAM;
    if (pstBuf->bDataOut != 0) return ZOR_DBUF_ERR_BUSY;
    if (Injected(ZOR_DBUF_OP_ADD)) return ZOR_DBUF_ERR_INJECTED;
    return ZOR_DBUF_OK;
}

// The whole append of one byte; ZorDbufPstAddD takes the straight path itself when nothing
// stands in its way (a buffer with room, no block handed out, no failure armed).
__attribute__((noinline)) uint32_t AddByte(ZorDbufHdl hDbuf, uint8_t ucByte) {
    uint32_t ulRet = CheckAppend(hDbuf);
    if (ulRet != ZOR_DBUF_OK) return ulRet;
    if (hDbuf->ulLen == UINT32_MAX) return ZOR_DBUF_ERR_OVERFLOW;
    ulRet = Reserve(hDbuf, hDbuf->ulLen + 1);
    if (ulRet != ZOR_DBUF_OK) return ulRet;
    hDbuf->pucData[hDbuf->ulLen++] = ucByte;
    return ZOR_DBUF_OK;
}

// The whole append of a run; ZorDbufPstAddMultD takes the straight path itself when the run
// fits the room left and nothing else stands in its way.
__attribute__((noinline)) uint32_t AddRun(ZorDbufHdl hDbuf, const void *pvData, uint32_t ulLen) {
    uint32_t ulRet = CheckAppend(hDbuf);
    if (ulRet != ZOR_DBUF_OK) return ulRet;
    if (ulLen == 0) return ZOR_DBUF_OK;
    if (pvData == nullptr) return ZOR_DBUF_ERR_PARAM;
    uint32_t ulNeed = 0;
    if (__builtin_add_overflow(hDbuf->ulLen, ulLen, &ulNeed)) return ZOR_DBUF_ERR_OVERFLOW;
    if (ulNeed > hDbuf->ulCap) {
        // Data inside our own storage moves with it: remember where it sits.
        const auto uSrc = reinterpret_cast<uintptr_t>(pvData);
        const auto uBase = reinterpret_cast<uintptr_t>(hDbuf->pucData);
        const bool bInside = uSrc >= uBase && uSrc - uBase < hDbuf->ulLen;
        const uint32_t ulAt = bInside ? static_cast<uint32_t>(uSrc - uBase) : 0;
        ulRet = Reserve(hDbuf, ulNeed);
        if (ulRet != ZOR_DBUF_OK) return ulRet;
        if (bInside) pvData = hDbuf->pucData + ulAt;
    }
    std::memmove(hDbuf->pucData + hDbuf->ulLen, pvData, ulLen);
    hDbuf->ulLen = ulNeed;
    return ZOR_DBUF_OK;
}

}  // namespace

extern "C" {

uint32_t g_aulZorDbufCallsLeft[ZOR_DBUF_OP_NUM];

uint32_t ZorDbufCreate(uint32_t ulUnit, uint32_t ulFlags, uint32_t ulGrowMode, uint32_t ulInitSize,
                       ZorDbufHdl *phDbuf) {
    if (phDbuf == nullptr) return ZOR_DBUF_ERR_PARAM;
    *phDbuf = nullptr;
    const bool bPow2 = ulUnit != 0 && (ulUnit & (ulUnit - 1)) == 0;
    if (!bPow2 || ulUnit > kMaxUnit || ulFlags != 0 || ulGrowMode != ZOR_DBUF_GROW_DOUBLE ||
        ulInitSize == 0)
        return ZOR_DBUF_ERR_PARAM;
    if (Injected(ZOR_DBUF_OP_CREATE)) return ZOR_DBUF_ERR_INJECTED;
    uint32_t ulCap = 0;
    if (!RoundToUnit(ulInitSize, ulUnit, &ulCap)) return ZOR_DBUF_ERR_OVERFLOW;

    ZorFreeFunc pfnFreeSelf = nullptr;
    auto *pstBuf = static_cast<ZorDbuf *>(ZorPlatAlloc(sizeof(ZorDbuf), &pfnFreeSelf));
    if (pstBuf == nullptr) return ZOR_DBUF_ERR_NOMEM;
    ZorFreeFunc pfnFreeData = nullptr;
    auto *pucData = static_cast<uint8_t *>(ZorPlatAlloc(ulCap, &pfnFreeData));
    if (pucData == nullptr) {
        pfnFreeSelf(pstBuf);
        return ZOR_DBUF_ERR_NOMEM;
    }
    *pstBuf = ZorDbuf{kMagic, kMagic, 0, ulCap, ulUnit, 0, pucData, pfnFreeSelf, pfnFreeData};
    *phDbuf = pstBuf;
    return ZOR_DBUF_OK;
}

uint32_t ZorDbufPstAddD(ZorDbufHdl hDbuf, uint8_t ucByte) {
    if (IsBuf(hDbuf) && hDbuf->bDataOut == 0 && hDbuf->ulLen < hDbuf->ulCap &&
        CallsLeft(ZOR_DBUF_OP_ADD) == 0) {
        hDbuf->pucData[hDbuf->ulLen++] = ucByte;
        return ZOR_DBUF_OK;
    }
    return AddByte(hDbuf, ucByte);
}

uint32_t ZorDbufPstAddMultD(ZorDbufHdl hDbuf, const void *pvData, uint32_t ulLen) {
    if (IsBuf(hDbuf) && hDbuf->bDataOut == 0 && pvData != nullptr &&
        ulLen <= hDbuf->ulCap - hDbuf->ulLen &&
        CallsLeft(ZOR_DBUF_OP_ADD) == 0) {
        std::memmove(hDbuf->pucData + hDbuf->ulLen, pvData, ulLen);
        hDbuf->ulLen += ulLen;
        return ZOR_DBUF_OK;
    }
    return AddRun(hDbuf, pvData, ulLen);
}

uint32_t ZorDbufGetData(ZorDbufHdl hDbuf, uint8_t **ppucData, uint32_t *pulLen) {
    if (!IsBuf(hDbuf) || ppucData == nullptr || pulLen == nullptr) return ZOR_DBUF_ERR_PARAM;
    *ppucData = nullptr;
    *pulLen = 0;
    if (Injected(ZOR_DBUF_OP_GET)) return ZOR_DBUF_ERR_INJECTED;
    if (hDbuf->ulLen == 0) return ZOR_DBUF_OK;
    hDbuf->bDataOut = 1;
    hDbuf->ulOpen = 0;
    *ppucData = hDbuf->pucData;
    *pulLen = hDbuf->ulLen;
    return ZOR_DBUF_OK;
}

uint32_t ZorDbufReleaseData(ZorDbufHdl hDbuf, const uint8_t *pucData) {
    if (!IsBuf(hDbuf) || hDbuf->bDataOut == 0 || pucData != hDbuf->pucData)
        return ZOR_DBUF_ERR_PARAM;
    hDbuf->bDataOut = 0;
    hDbuf->ulOpen = kMagic;
    return ZOR_DBUF_OK;
}

uint32_t ZorDbufDelete(ZorDbufHdl hDbuf) {
    if (!IsBuf(hDbuf)) return ZOR_DBUF_ERR_PARAM;
    hDbuf->ulMagic = 0;
    hDbuf->ulOpen = 0;
    hDbuf->pfnFreeData(hDbuf->pucData);
    hDbuf->pfnFreeSelf(hDbuf);
    return ZOR_DBUF_OK;
}

void ZorDbufTestFailAt(uint32_t ulOp, uint32_t ulNth) {
    if (ulOp >= ZOR_DBUF_OP_NUM) return;
    SetCallsLeft(ulOp, ulNth);
}

void ZorDbufTestReset(void) {
    for (uint32_t i = 0; i < ZOR_DBUF_OP_NUM; ++i)
        SetCallsLeft(i, 0);
}

}  // extern "C"
