// The module-wide service table and the internal service-layer operations every subsystem uses.
#ifndef ZOR_SERVICE_SSP_H
#define ZOR_SERVICE_SSP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorhttp/service.h"

struct HttpSmpSspInfo {
    // Written by registration and the maintenance switches, read by every thread without a lock.
    std::atomic<uint32_t> ulDebugSwitch;
    HttpSspMemAllocFunc pfnMemAlloc;
    HttpSspMemFreeFunc pfnMemFree;
    HttpSspMemCmpFunc pfnMemCmp;
    HttpSspTimerGrpCreateFunc pfnTimerGrpCreate;
    HttpSspTimerGrpDeleteFunc pfnTimerGrpDelete;
    HttpSspTimerStartFunc pfnTimerStart;
    HttpSspTimerStopFunc pfnTimerStop;
    HttpSspGetSysTimeFunc pfnGetSysTime;
    HttpSspCtxLockFunc pfnCtxLock;
    HttpSspCtxUnlockFunc pfnCtxUnlock;
    HttpSspMutexCreateFunc pfnMutexCreate;
    HttpSspMutexLockFunc pfnMutexLock;
    HttpSspMutexUnlockFunc pfnMutexUnlock;
    HttpSspMutexDeleteFunc pfnMutexDelete;
    HttpLogCallBackFunc pfnLogCallBack;
    HttpStatCallbackFunc pfnStatCallback;
    HttpTraceSendFunc pfnTraceSend;
    HttpDbgCallBackFunc pfnDbgCallBack;
    HttpLmCallBackFunc pfnLmCallBack;
    HttpMemCp stSysMemCp;
    HttpMemCp stSysStaticMemCp;
};

extern "C" {
extern HttpSmpSspInfo g_httpSmpSspInfo;

void HttpAbnormalSecureFunc(uint32_t ulLocationID, const char *pcFuncName);

// Allocation and timer wrappers.
void *HttpDynAlloc(uint32_t ulModId, uint32_t ulSize);
void *HttpStatAlloc(uint32_t ulModId, uint32_t ulSize);
void *HttpSspOsAlloc(HttpMemCp *pstMemCp, uint32_t ulSize);
void *HttpSspOsStaticAlloc(HttpMemCp *pstMemCp, uint32_t ulSize);
void HttpSspOsFree(void *pvPtr);
[[nodiscard]] uint32_t HttpStartTimer(void *pvTimerGrp, uint32_t ulContextId, uint32_t ulIndex,
                                      uint32_t enTimerName, uint32_t ulSeqNum, uint32_t ulLenMs);
void HttpStopTimer(void *pvTimerGrp, uint32_t ulIndex, uint32_t *pulSeqNum);

// Internal registration steps.
[[nodiscard]] uint32_t HttpSspInputValidate(const HttpSspFuncParam *pstParam);
void HttpRegSspFunc(const HttpSspFuncParam *pstParam);
void HttpRegTimerFunc(const HttpSspFuncParam *pstParam);
[[nodiscard]] uint32_t HttpRegMutexFunc(const HttpSspFuncParam *pstParam);
void HttpRegMemcpFuncInitSmpFunc(void);

// Buffer memory.
struct HttpBufMemCb {
    uint32_t ulGrowPageLen;
    uint32_t ulFreeSize;
    uint8_t *pucCurPos;
    // Used plus free bytes: a block taken from the current page moves bytes from free to used
    // and leaves the sum alone, so only page steps write it. The used figure is the sum less
    // ulFreeSize, saturated at UINT32_MAX. Pointer-wide: every byte counted lies in a live page.
    uintptr_t uUsedAndFree;
    uint32_t ulNoOfUsrRef;
    uint32_t ulNoOfRef;
    void *pstPageList;
    uint32_t ulLastErr;
};
// Five counters, two pointers and the sum, padded only at the end: 32 bytes on 32-bit.
static_assert(sizeof(HttpBufMemCb) ==
                  (5 * sizeof(uint32_t) + 2 * sizeof(void *) + sizeof(uintptr_t) + alignof(void *) - 1) /
                      alignof(void *) * alignof(void *),
              "the control block has no inner padding");
[[nodiscard]] uint32_t HttpMmInnerCreateBufMem(uint32_t ulInitPageSize, uint32_t ulGrowPageSize,
                                               uint32_t ulUserFlag, HttpMemCp **ppstMemCp);
void *HttpMmBufMemAlloc(HttpMemCp *pstMemCp, uint32_t ulSize);
// The page step of HttpMmBufMemAlloc, free to be inlined there: the library's callers take blocks
// that fit the current page inline (HttpMemCpAlloc), so the allocation operation is mostly called
// for a new page.
void *HttpMmBufMemAllocFromNewPage(uint32_t ulRoundedSize, HttpBufMemCb *pstBufMemCb);
void HttpMmBufMemFree(void *pvPtr);
// Takes ulRounded bytes (a multiple of the block alignment, at most ulFreeSize) from the current
// page: the in-page step of HttpMmBufMemAlloc (the page is zeroed already).
inline void *HttpMmBufMemTake(HttpBufMemCb *pstCb, uint32_t ulRounded) {
    void *pvBlock = pstCb->pucCurPos;
    pstCb->pucCurPos += ulRounded;
    pstCb->ulFreeSize -= ulRounded;  // the used figure grows with it (uUsedAndFree stays)
    pstCb->ulLastErr = 0;
    return pvBlock;
}
// HttpMmBufMemAlloc's block of ulRounded bytes (a rounded size, not 0): from the current page,
// else from the page step.
[[gnu::always_inline]] inline void *HttpMmBufMemAllocRounded(HttpBufMemCb *pstCb, uint32_t ulRounded) {
    if (__builtin_expect(ulRounded <= pstCb->ulFreeSize, 1)) return HttpMmBufMemTake(pstCb, ulRounded);
    return HttpMmBufMemAllocFromNewPage(ulRounded, pstCb);
}
// pstMemCp->pfnAlloc(pstMemCp, ulSize) with a page memory's usual case, a block that fits its
// current page, taken here without the call: the same block, counters and result. A page memory's
// block that does not fit goes straight to the page step the allocation operation would take.
// Always inline: out of line, the call would cost more than the block it takes.
[[gnu::always_inline]] inline void *HttpMemCpAlloc(HttpMemCp *pstMemCp, uint32_t ulSize) {
    constexpr uint32_t kAlign = alignof(void *);
    // 1 to UINT32_MAX - (kAlign - 1) bytes: a size whose rounding fits 32 bits.
    if (pstMemCp->pfnAlloc == HttpMmBufMemAlloc && pstMemCp->pvCtx != nullptr &&
        ulSize - 1u < UINT32_MAX - (kAlign - 1)) {
        return HttpMmBufMemAllocRounded(static_cast<HttpBufMemCb *>(pstMemCp->pvCtx),
                                        (ulSize + kAlign - 1) & ~(kAlign - 1));
    }
    return pstMemCp->pfnAlloc(pstMemCp, ulSize);
}
// The first and the last sizeof(W) bytes of n (sizeof(W) <= n <= 2 * sizeof(W)): all n bytes.
extern "C++" template <typename W>
inline void HttpCopyEnds(uint8_t *pucDst, const uint8_t *pucSrc, uint32_t n) {
    W a, b;
    std::memcpy(&a, pucSrc, sizeof(W));
    std::memcpy(&b, pucSrc + n - sizeof(W), sizeof(W));
    std::memcpy(pucDst, &a, sizeof(W));
    std::memcpy(pucDst + n - sizeof(W), &b, sizeof(W));
}
// memcpy of n bytes whose bounds the caller has proven (n != 0, no overlap). Short runs, most
// tokens, are copied inline with loads and stores that stay inside both ranges.
inline void HttpCopyProven(uint8_t *pucDst, const uint8_t *pucSrc, uint32_t n) {
    if (n > 16) {
        std::memcpy(pucDst, pucSrc, n);
    } else if (n >= 8) {
        HttpCopyEnds<uint64_t>(pucDst, pucSrc, n);
    } else if (n >= 4) {
        HttpCopyEnds<uint32_t>(pucDst, pucSrc, n);
    } else {
        const uint8_t a = pucSrc[0], b = pucSrc[n / 2], c = pucSrc[n - 1];
        pucDst[0] = a;
        pucDst[n / 2] = b;
        pucDst[n - 1] = c;
    }
}
// memcpy_s(pucDst, n, pucSrc, n) (n != 0) done inline where memcpy_s could not refuse it: the
// ranges apart and a size it takes. False, nothing done, otherwise.
inline bool HttpCopyIfApart(uint8_t *pucDst, const uint8_t *pucSrc, uint32_t n) {
    if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {
        if (n > (SIZE_MAX >> 1)) return false;
    }
    const uintptr_t uDst = reinterpret_cast<uintptr_t>(pucDst);
    const uintptr_t uSrc = reinterpret_cast<uintptr_t>(pucSrc);
    if (((uDst < uSrc) ? uSrc - uDst : uDst - uSrc) < n) return false;
    HttpCopyProven(pucDst, pucSrc, n);
    return true;
}
// ---- Blocks taken together ----
// A reader that knows every block it will make for one item (a record and its strings) asks
// once whether the current page holds them all, and takes them in one step. Carved in the
// order and sizes of the separate allocations, each block lies where that allocation would put
// it and the page ends as it would; the page is zeroed, so the blocks are too.
// Page bytes of a block of n bytes (the rounding of HttpMmBufMemAlloc).
constexpr uint64_t HttpMmBlockLen(uint64_t n) {
    return (n + alignof(void *) - 1) & ~static_cast<uint64_t>(alignof(void *) - 1);
}
// Page bytes of a string of n bytes: its record, its bytes right after it.
constexpr uint64_t HttpMmStringLen(uint64_t n) { return HttpMmBlockLen(sizeof(HttpSmString)) + HttpMmBlockLen(n); }
// The page memory behind pstMemCp; NULL for any other memory control.
inline HttpBufMemCb *HttpMmPageOf(const HttpMemCp *pstMemCp) {
    if (pstMemCp == nullptr || pstMemCp->pfnAlloc != HttpMmBufMemAlloc) return nullptr;
    return static_cast<HttpBufMemCb *>(pstMemCp->pvCtx);
}
// True when the current page holds ullTotal more bytes and the text [pucFrom, pucTo) they are
// to be copied from lies apart from them.
inline bool HttpMmPageRoom(const HttpBufMemCb *pstCb, uint64_t ullTotal, const uint8_t *pucFrom,
                           const uint8_t *pucTo) {
    if (ullTotal > pstCb->ulFreeSize) return false;
    const uintptr_t uPage = reinterpret_cast<uintptr_t>(pstCb->pucCurPos);
    return reinterpret_cast<uintptr_t>(pucTo) <= uPage ||
           reinterpret_cast<uintptr_t>(pucFrom) >= uPage + static_cast<uintptr_t>(ullTotal);
}
// The next block of blocks taken together.
struct HttpMmRun {
    uint8_t *pucAt;
};
// ullTotal bytes from the current page in one step, once HttpMmPageRoom has counted them.
inline HttpMmRun HttpMmPageReserve(HttpBufMemCb *pstCb, uint64_t ullTotal) {
    return HttpMmRun{static_cast<uint8_t *>(HttpMmBufMemTake(pstCb, static_cast<uint32_t>(ullTotal)))};
}
// The next block as a record of type T (zero-filled).
extern "C++" template <typename T>
[[gnu::always_inline]] inline T *HttpMmRunRecord(HttpMmRun *pstRun) {
    T *const pstRec = reinterpret_cast<T *>(pstRun->pucAt);
    pstRun->pucAt += HttpMmBlockLen(sizeof(T));
    return pstRec;
}
// The next block as a copy of the ulLen bytes (at least one) at pucSrc.
[[gnu::always_inline]] inline uint8_t *HttpMmRunBytes(HttpMmRun *pstRun, const uint8_t *pucSrc, uint32_t ulLen) {
    uint8_t *const pucBytes = pstRun->pucAt;
    pstRun->pucAt += HttpMmBlockLen(ulLen);
    HttpCopyProven(pucBytes, pucSrc, ulLen);
    return pucBytes;
}
// The next blocks as a string of the bytes [p, q) (at least one), as a page string is laid out.
[[gnu::always_inline]] inline HttpSmString *HttpMmRunString(HttpMmRun *pstRun, const uint8_t *p, const uint8_t *q) {
    auto *const pstStr = HttpMmRunRecord<HttpSmString>(pstRun);
    const auto ulLen = static_cast<uint32_t>(q - p);
    *pstStr = HttpSmString{ulLen, pstRun->pucAt};
    pstRun->pucAt += HttpMmBlockLen(ulLen);
    HttpCopyProven(pstStr->pucData, p, ulLen);
    return pstStr;
}
// True when the current page holds ullTotal more bytes.
inline bool HttpMmPageHolds(const HttpBufMemCb *pstCb, uint64_t ullTotal) { return ullTotal <= pstCb->ulFreeSize; }
// True while HTTP_TRACE() prints nothing: a short path may then skip functions whose entry
// traces would be silent anyway.
inline bool HttpFuncTraceOff() {
    return g_httpSmpSspInfo.pfnDbgCallBack == nullptr ||
           (g_httpSmpSspInfo.ulDebugSwitch.load(std::memory_order_relaxed) &
            HTTP_SWITCH_FUNC_TRACE) == 0;
}
// True while neither a log text nor a function trace would be printed: nothing shows which
// steps ran, only their results.
inline bool HttpDiagSilent() {
    return g_httpSmpSspInfo.pfnLogCallBack == nullptr && HttpFuncTraceOff();
}
// The usual case of HttpApiSmCreateString(pstMemCp, pucData, ulLength, ppstOut) with data: trace
// off, page memory, and a current page that holds the string record and its bytes. Takes both
// blocks as the two allocations there would (record first, bytes right after it, the same
// counters), copies the bytes and returns true. In every other case it does nothing and returns
// false, and the exported function does the work (with its traces, logs and failures).
inline bool HttpSmCreateStringInPage(HttpMemCp *pstMemCp, const uint8_t *pucData,
                                     uint32_t ulLength, HttpSmString **ppstOut) {
    constexpr uint32_t kAlign = alignof(void *);
    constexpr uint32_t kRecLen = (sizeof(HttpSmString) + kAlign - 1) & ~(kAlign - 1);
    if (pstMemCp == nullptr || pucData == nullptr || ppstOut == nullptr || ulLength == 0 ||
        pstMemCp->pfnAlloc != HttpMmBufMemAlloc || pstMemCp->pvCtx == nullptr ||
        ulLength > UINT32_MAX - kRecLen - (kAlign - 1) || !HttpFuncTraceOff())
        return false;
    // memcpy_s refuses a size above half the address space: such a length stays on its path.
    if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {
        if (ulLength > (SIZE_MAX >> 1)) return false;
    }
    const uint32_t ulTotal = kRecLen + ((ulLength + kAlign - 1) & ~(kAlign - 1));
    auto *pstCb = static_cast<HttpBufMemCb *>(pstMemCp->pvCtx);
    if (ulTotal > pstCb->ulFreeSize) return false;
    uint8_t *pucBytes = pstCb->pucCurPos + kRecLen;
    // A source overlapping the new bytes is left to memcpy_s, which refuses and reports it (the
    // two ranges are in memory, so neither end wraps).
    const uintptr_t uDst = reinterpret_cast<uintptr_t>(pucBytes);
    const uintptr_t uSrc = reinterpret_cast<uintptr_t>(pucData);
    if (uSrc < uDst + ulLength && uDst < uSrc + ulLength) return false;
    auto *pstStr = static_cast<HttpSmString *>(HttpMmBufMemTake(pstCb, ulTotal));
    pstStr->ulLength = ulLength;
    pstStr->pucData = pucBytes;
    *ppstOut = pstStr;
    HttpCopyProven(pucBytes, pucData, ulLength);  // bounds proven above: the block is ulLength long
    return true;
}
// HttpApiSmCreateString with its usual case inline: the same results, blocks and logs.
inline uint32_t HttpSmCreateString(HttpMemCp *pstMemCp, const uint8_t *pucData, uint32_t ulLength,
                                   HttpSmString **ppstOut) {
    if (HttpSmCreateStringInPage(pstMemCp, pucData, ulLength, ppstOut)) return 0;
    return HttpApiSmCreateString(pstMemCp, pucData, ulLength, ppstOut);
}
uint32_t HttpMmInnerReleaseBufMem(uint32_t ulUserFlag, HttpMemCp **ppstMemCp);
[[nodiscard]] uint32_t HttpMmInnerCopyRefBufMemValidate(const HttpMemCp *pstMemCp,
                                                        HttpMemCp *const *ppstCopy);
[[nodiscard]] uint32_t HttpMmInnerCopyRefBufMem(uint32_t ulUserFlag, HttpMemCp *pstMemCp,
                                                HttpMemCp **ppstCopy);
// Bytes of the first page taken by the memory control, control block and end-of-chain word.
uint32_t HttpMmFirstPageOverhead(void);

// Strings.
// True when HttpApiSmCreateRefString would make a string of ulLength bytes with data as a block
// of the system's own control that the copy fills whole: 1 to half the address space, below the
// longest ref string.
inline bool HttpSmRefStringFillable(uint32_t ulLength) {
    return g_httpSmpSspInfo.stSysMemCp.pfnAlloc == HttpSspOsAlloc && ulLength != 0 &&
           ulLength <= UINT32_MAX - static_cast<uint32_t>(sizeof(RefString)) &&
           static_cast<size_t>(ulLength) <= (SIZE_MAX >> 1);
}
// That string (HttpSmRefStringFillable(ulLength) holds) with its bytes for the caller to write
// whole, without the entry trace: the same host block, header, reference and failure (kind 7).
[[nodiscard]] uint32_t HttpSmCreateRefStringToFill(uint32_t ulLength, HttpRefStrHdl *phdlOut);
[[nodiscard]] uint32_t HttpSmCloneRefString(HttpRefStrHdl hdlStr, HttpRefStrHdl *phdlOut);
[[nodiscard]] uint32_t HttpSmCombineRefString(HttpRefStrHdl hdlFirst, HttpRefStrHdl hdlSecond,
                                              HttpRefStrHdl *phdlOut);
[[nodiscard]] uint32_t HttpSmCreateStringSpace(HttpMemCp *pstMemCp, HttpSmString *pstStr,
                                               uint32_t ulLength);
[[nodiscard]] uint32_t HttpSmCloneString(HttpMemCp *pstMemCp, const HttpSmString *pstSrc,
                                         HttpSmString **ppstOut);
[[nodiscard]] uint32_t HttpSmCopyDataToString(HttpMemCp *pstMemCp, const uint8_t *pucData,
                                              uint32_t ulLength, HttpSmString *pstDst);

// Element pools and counted lists.
struct HttpLstmCp {
    uint32_t ulMaxNum;
    uint32_t ulListElmntSize;
    uint32_t ulFreeNum;
    void *pBase;
    uint32_t *pulFreeRing;
    uint8_t *pucUsedBitmap;
    uint32_t ulGetPos;
    uint32_t ulPutPos;
    uint32_t ulParam;
    HttpMemCp *pstMemCp;
};
typedef HttpLstmCp *HttpLstmHdl;

[[nodiscard]] uint32_t HttpLstmInitHttpListWithArray(HttpMemCp *pstMemCp, uint32_t ulMaxNum,
                                                     uint32_t ulElmntSize, void *pBase,
                                                     uint32_t ulParam, HttpLstmHdl *phList);
[[nodiscard]] uint32_t HttpLstmAllocListCp(HttpMemCp *pstMemCp, uint32_t ulMaxNum, void *pBase,
                                           HttpLstmHdl *phList);
void HttpLstmReleaseHttpListWithArray(HttpLstmHdl *phList);
[[nodiscard]] uint32_t HttpLstmGetFreeElement(HttpLstmHdl hList, void **ppElement,
                                              uint32_t *pulIndex);
[[nodiscard]] uint32_t HttpLstmFreeElement(HttpLstmHdl hList, uint32_t ulIndex);
uint32_t HttpLstmGetNumOfUsedElements(HttpLstmHdl hList);

struct HttpListNode {
    HttpListNode *pstPrev;
    HttpListNode *pstNext;
};
struct HttpList {
    HttpListNode *pstTail;
    HttpListNode *pstHead;
    uint32_t ulCount;
};
void HttpListAddNode(HttpList *pstList, HttpListNode *pstNode);
void HttpListDelNode(HttpList *pstList, HttpListNode *pstNode);

// Address comparison.
uint32_t HttpIpv4AddrIsSame(const HttpIpAddr *pstA, const HttpIpAddr *pstB);
uint32_t HttpIpv6AddrIsSame(const HttpIpAddr *pstA, const HttpIpAddr *pstB);
uint32_t HttpIpAddrIsSame(const HttpIpAddr *pstA, const HttpIpAddr *pstB);
uint32_t HttpEndPointIsSame(const HttpEndPointAddr *pstA, const HttpEndPointAddr *pstB,
                            uint32_t ulCmpPort);
uint32_t HttpUtilEndPointAddrIsValid(const HttpEndPointAddr *pstEp);
}

static_assert(sizeof(HttpDate) == 8, "HttpDate is 8 bytes");
static_assert(sizeof(HttpIpAddr) == 24, "HttpIpAddr is 24 bytes");
static_assert(offsetof(HttpIpAddr, ulScopeId) == 20, "scope id follows the 16 address bytes");

#endif
