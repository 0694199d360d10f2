// Reference-counted strings (shared message bytes) and plain strings (bytes in a memory control).
#include <cstring>

#include "diag.h"

HTTP_SOURCE_FILE(101, HTTP_LOGMOD_UTIL)

namespace {
// Longest ref string whose header and bytes still fit one 32-bit size.
constexpr uint32_t kRefStrMaxLen = UINT32_MAX - static_cast<uint32_t>(sizeof(RefString)) + 1;

// The header of a new ref string of ulLength bytes that follow it in its block.
RefString *InitRefString(void *pvBlock, uint32_t ulLength, HttpMemCp *pstMemCp) {
    auto *pstStr = static_cast<RefString *>(pvBlock);
    pstStr->ulLength = ulLength;
    pstStr->pucData = (ulLength == 0) ? nullptr : reinterpret_cast<uint8_t *>(pstStr + 1);
    pstStr->iRefCnt = 1;
    pstStr->pstMemCp = pstMemCp;
    return pstStr;
}

// The block and header of a ref string of ulLength bytes from the system control, taken without
// its fill: the caller writes every byte (HttpSmRefStringFillable has checked the length and
// that the control is the system's own).
uint32_t TakeRefStringToFill(uint32_t ulLength, HttpRefStrHdl *phdlOut) {
    void *pvBlock = HttpDynAlloc(HTTP_MID_MEM, static_cast<uint32_t>(sizeof(RefString)) + ulLength);
    if (pvBlock == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    *phdlOut = InitRefString(pvBlock, ulLength, &g_httpSmpSspInfo.stSysMemCp);
    return 0;
}

// HttpApiSmCreateRefString with data from the system control: every byte of the block is written
// (the header, then the copy, which clears the bytes if it refuses), so the host block the control
// would take is taken without its fill.
[[gnu::noinline]] uint32_t CreateRefStringFilled(uint32_t ulLength, const uint8_t *pucData, HttpRefStrHdl *phdlOut) {
    const uint32_t ulRet = TakeRefStringToFill(ulLength, phdlOut);
    if (ulRet != 0) return ulRet;
    uint8_t *const pucBytes = (*phdlOut)->pucData;
    if (!HttpCopyIfApart(pucBytes, pucData, ulLength) &&
        memcpy_s(pucBytes, ulLength, pucData, ulLength) != 0)
        HttpAbnormalSecureFunc(HTTP_LOCID(), "HttpApiSmCreateRefString");
    return 0;
}

int32_t LoadCount(const RefString *pstStr) {
    return __atomic_load_n(&pstStr->iRefCnt, __ATOMIC_RELAXED);
}
}  // namespace

extern "C" {

uint32_t HttpApiSmCreateRefString(HttpMemCp * /*pstMemCp*/, uint32_t ulLength,
                                  const uint8_t *pucData, HttpRefStrHdl *phdlOut) {
    HTTP_TRACE();
    if (phdlOut == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *phdlOut = nullptr;
    if (ulLength >= kRefStrMaxLen) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    HttpMemCp *pstSys = &g_httpSmpSspInfo.stSysMemCp;
    if (pstSys->pfnAlloc == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    if (pucData != nullptr && HttpSmRefStringFillable(ulLength))
        return CreateRefStringFilled(ulLength, pucData, phdlOut);  // out of line: a tail call
    // The system control zero-fills, so a string made without data holds zeroes.
    void *pvBlock = pstSys->pfnAlloc(pstSys, static_cast<uint32_t>(sizeof(RefString)) + ulLength);
    if (pvBlock == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    RefString *pstStr = InitRefString(pvBlock, ulLength, pstSys);
    if (ulLength != 0 && pucData != nullptr)
        HTTP_MEMCPY_S(pstStr->pucData, ulLength, pucData, ulLength);
    *phdlOut = pstStr;
    return 0;
}

uint32_t HttpSmCreateRefStringToFill(uint32_t ulLength, HttpRefStrHdl *phdlOut) {
    return TakeRefStringToFill(ulLength, phdlOut);
}

uint32_t HttpSmCloneRefString(HttpRefStrHdl hdlStr, HttpRefStrHdl *phdlOut) {
    HTTP_TRACE();
    if (hdlStr == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return HttpApiSmCreateRefString(nullptr, hdlStr->ulLength, hdlStr->pucData, phdlOut);
}

uint32_t HttpApiSmFillDataToRefString(HttpRefStrHdl hdlStr, const uint8_t *pucData,
                                      uint32_t ulLength, uint32_t ulOffset) {
    HTTP_TRACE();
    uint32_t ulEnd = 0;
    if (hdlStr == nullptr || pucData == nullptr || ulLength == 0 ||
        !zor::CheckedAdd(ulOffset, ulLength, &ulEnd) || ulEnd > hdlStr->ulLength ||
        hdlStr->pucData == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    if (!HTTP_SECURE(memcpy_s(hdlStr->pucData + ulOffset, hdlStr->ulLength - ulOffset, pucData,
                              ulLength)))
        return HTTP_ERR(HTTP_KIND_FAILED);
    return 0;
}

uint32_t HttpApiSmCopyRefString(HttpRefStrHdl hdlStr, HttpRefStrHdl *phdlOut) {
    HTTP_TRACE();
    if (phdlOut == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *phdlOut = nullptr;
    if (hdlStr == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    int32_t iCnt = LoadCount(hdlStr);
    do {
        // Read unsigned, so a negative count is refused too.
        if (static_cast<uint32_t>(iCnt) >= 0x7FFFFFFFu) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    } while (!__atomic_compare_exchange_n(&hdlStr->iRefCnt, &iCnt, iCnt + 1, true,
                                          __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    *phdlOut = hdlStr;
    return 0;
}

void HttpApiSmReleaseRefString(HttpRefStrHdl *phdlStr) {
    HTTP_TRACE();
    if (phdlStr == nullptr || *phdlStr == nullptr) return;
    RefString *pstStr = *phdlStr;
    *phdlStr = nullptr;
    int32_t iCnt = LoadCount(pstStr);
    do {
        if (iCnt < 1) {
            HTTP_LOG(2,
                     "[HTTP] Func: %s, RefCnt=[0] it is a FATAL Error, please contact the "
                     "developer!!!. pstRefStrHdl=[%p].",
                     static_cast<void *>(phdlStr));
            return;
        }
        // The last release orders every earlier write before the free.
    } while (!__atomic_compare_exchange_n(&pstStr->iRefCnt, &iCnt, iCnt - 1, true,
                                          __ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
    if (iCnt == 1) pstStr->pstMemCp->pfnFree(pstStr);
}

}  // extern "C"

namespace {
// Runs a ref-string operation between the host's enter and leave hooks of a context.
template <typename Op>
uint32_t WithContext(uint32_t ulContextId, Op op) {
    if (g_httpSmpSspInfo.pfnCtxLock != nullptr) g_httpSmpSspInfo.pfnCtxLock(ulContextId);
    uint32_t ulRet = op();
    if (g_httpSmpSspInfo.pfnCtxUnlock != nullptr) g_httpSmpSspInfo.pfnCtxUnlock(ulContextId);
    return ulRet;
}
}  // namespace

extern "C" {

uint32_t HttpApiSmCopyRefStringWithLock(HttpRefStrHdl hdlStr, uint32_t ulContextId,
                                        HttpRefStrHdl *phdlOut) {
    HTTP_TRACE();
    if (ulContextId == HTTP_INVALID_ID) {
        HTTP_LOG(2, "[HTTP] Invalid ctx Id. FUNC: %s, ExtInfo: ulContextId=%lu",
                 static_cast<unsigned long>(ulContextId));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulRet = WithContext(ulContextId, [&] { return HttpApiSmCopyRefString(hdlStr, phdlOut); });
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpApiSmCopyRefString return failed FUNC: %s ExtInfo: ulRet = 0x%X",
                 ulRet);
    return ulRet;
}

uint32_t HttpApiSmReleaseRefStringWithLock(HttpRefStrHdl *phdlStr, uint32_t ulContextId) {
    HTTP_TRACE();
    if (ulContextId == HTTP_INVALID_ID) {
        HTTP_LOG(2, "[HTTP] Invalid ctx Id. FUNC: %s, ExtInfo: ulContextId=%lu",
                 static_cast<unsigned long>(ulContextId));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return WithContext(ulContextId, [&] {
        HttpApiSmReleaseRefString(phdlStr);
        return 0u;
    });
}

uint8_t *HttpApiSmGetDataFromRefString(HttpRefStrHdl hdlStr) {
    return hdlStr == nullptr ? nullptr : hdlStr->pucData;
}

uint32_t HttpApiSmGetLenFromRefString(HttpRefStrHdl hdlStr) {
    return hdlStr == nullptr ? 0 : hdlStr->ulLength;
}

uint32_t HttpSmCombineRefString(HttpRefStrHdl hdlFirst, HttpRefStrHdl hdlSecond,
                                HttpRefStrHdl *phdlOut) {
    HTTP_TRACE();
    if (hdlFirst == nullptr) return HttpApiSmCopyRefString(hdlSecond, phdlOut);
    if (hdlSecond == nullptr) return HttpApiSmCopyRefString(hdlFirst, phdlOut);
    if (phdlOut == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    uint32_t ulLen = 0;
    if (!zor::CheckedAdd(hdlFirst->ulLength, hdlSecond->ulLength, &ulLen))
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    HttpRefStrHdl hdlNew = nullptr;
    uint32_t ulRet = HttpApiSmCreateRefString(nullptr, ulLen, nullptr, &hdlNew);
    if (ulRet == 0)
        ulRet = HttpApiSmFillDataToRefString(hdlNew, hdlFirst->pucData, hdlFirst->ulLength, 0);
    if (ulRet == 0)
        ulRet = HttpApiSmFillDataToRefString(hdlNew, hdlSecond->pucData, hdlSecond->ulLength,
                                             hdlFirst->ulLength);
    if (ulRet != 0) {
        HttpApiSmReleaseRefString(&hdlNew);
        return ulRet;
    }
    *phdlOut = hdlNew;
    return 0;
}

}  // extern "C"

namespace {

// A clone's two failures, each from one site whichever path meets it: no block for the record,
// no block for its bytes.
constexpr uint32_t kNoRecord = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
constexpr uint32_t kNoBytes = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);

// The bounded copy of ulLength (not 0) bytes into a new block of that size.
inline void FillBytes(uint8_t *pucCopy, const uint8_t *pucData, uint32_t ulLength) {
    // A failed copy is reported under the exported name, as HTTP_MEMCPY_S would there.
    if (!HttpCopyIfApart(pucCopy, pucData, ulLength) &&
        memcpy_s(pucCopy, ulLength, pucData, ulLength) != 0)
        HttpAbnormalSecureFunc(HTTP_LOCID(), "HttpApiSmCopyString");
}

// The bytes of a string copy: a block of ulLength (not 0) bytes and the bounded copy into it.
inline uint32_t CopyBytes(HttpMemCp *pstMemCp, const uint8_t *pucData, uint32_t ulLength,
                          HttpSmString *pstDst) {
    auto *pucCopy = static_cast<uint8_t *>(HttpMemCpAlloc(pstMemCp, ulLength));
    if (pucCopy == nullptr) {
        *pstDst = HttpSmString{0, nullptr};
        return kNoBytes;
    }
    FillBytes(pucCopy, pucData, ulLength);
    *pstDst = HttpSmString{ulLength, pucCopy};
    return 0;
}

// The body of HttpApiSmCopyString, under its name. The library's own string copies inline it:
// an exported function may be interposed, so it is never inlined itself.
inline uint32_t CopyString(HttpMemCp *pstMemCp, const HttpSmString *pstSrc, HttpSmString *pstDst) {
    HTTP_TRACE_AS("HttpApiSmCopyString");
    if (pstMemCp == nullptr || pstSrc == nullptr || pstDst == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    if (pstSrc->ulLength == 0) {
        *pstDst = HttpSmString{0, nullptr};
        return 0;
    }
    if (pstSrc->pucData == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return CopyBytes(pstMemCp, pstSrc->pucData, pstSrc->ulLength, pstDst);
}

// The record of a new string, then its bytes through copy (CopyString or, where its checks are
// known to pass and its trace is off, CopyBytes); the record goes back to the memory if they fail.
template <typename Copy>
inline uint32_t CloneInto(HttpMemCp *pstMemCp, HttpSmString **ppstOut, Copy copy) {
    auto *pstNew = static_cast<HttpSmString *>(HttpMemCpAlloc(pstMemCp, sizeof(HttpSmString)));
    if (pstNew == nullptr) return kNoRecord;
    uint32_t ulRet = copy(pstNew);
    if (ulRet != 0) {
        pstMemCp->pfnFree(pstNew);
        return ulRet;
    }
    *ppstOut = pstNew;
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpApiSmCopyString(HttpMemCp *pstMemCp, const HttpSmString *pstSrc,
                             HttpSmString *pstDst) {
    return CopyString(pstMemCp, pstSrc, pstDst);
}

uint32_t HttpSmCloneString(HttpMemCp *pstMemCp, const HttpSmString *pstSrc,
                           HttpSmString **ppstOut) {
    HTTP_TRACE();
    if (pstMemCp == nullptr || pstSrc == nullptr || ppstOut == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *ppstOut = nullptr;
    return CloneInto(pstMemCp, ppstOut,
                     [&](HttpSmString *pstNew) { return CopyString(pstMemCp, pstSrc, pstNew); });
}

uint32_t HttpSmCreateStringSpace(HttpMemCp *pstMemCp, HttpSmString *pstStr, uint32_t ulLength) {
    HTTP_TRACE();
    if (pstMemCp == nullptr || pstStr == nullptr || ulLength == 0)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    pstStr->pucData = static_cast<uint8_t *>(pstMemCp->pfnAlloc(pstMemCp, ulLength));
    if (pstStr->pucData == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    pstStr->ulLength = ulLength;
    return 0;
}

// HttpApiSmCreateString past its short path: the clone and copy below are inlined (their traces
// stay theirs). Out of line, so the short path in front of it saves no registers.
[[gnu::flatten, gnu::noinline]] static uint32_t CreateStringLong(
    HttpMemCp *pstMemCp, const uint8_t *pucData, uint32_t ulLength, HttpSmString **ppstOut) {
    // With data and the trace off, the clone's traces are silent and its checks pass: its blocks,
    // copy and failures are taken without them.
    if (pstMemCp != nullptr && pucData != nullptr && ppstOut != nullptr && ulLength != 0 &&
        HttpFuncTraceOff()) {
        *ppstOut = nullptr;
        return CloneInto(pstMemCp, ppstOut, [&](HttpSmString *pstNew) {
            return CopyBytes(pstMemCp, pucData, ulLength, pstNew);
        });
    }
    HTTP_TRACE_AS("HttpApiSmCreateString");
    if (ppstOut == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // Cleared before the other checks, so a refused call never leaves a stale string behind.
    *ppstOut = nullptr;
    if (pstMemCp == nullptr || ulLength == 0) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    if (pucData != nullptr) {
        const HttpSmString stSrc{ulLength, const_cast<uint8_t *>(pucData)};
        return HttpSmCloneString(pstMemCp, &stSrc, ppstOut);
    }
    auto *pstNew = static_cast<HttpSmString *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpSmString)));
    if (pstNew == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    *pstNew = HttpSmString{0, nullptr};
    uint32_t ulRet = HttpSmCreateStringSpace(pstMemCp, pstNew, ulLength);
    if (ulRet != 0) {
        pstMemCp->pfnFree(pstNew);
        return ulRet;
    }
    *ppstOut = pstNew;
    return 0;
}

uint32_t HttpSmCopyDataToString(HttpMemCp *pstMemCp, const uint8_t *pucData, uint32_t ulLength,
                                HttpSmString *pstDst) {
    HTTP_TRACE();
    if (pstMemCp == nullptr || pucData == nullptr || pstDst == nullptr || ulLength == 0)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    auto *pucCopy = static_cast<uint8_t *>(pstMemCp->pfnAlloc(pstMemCp, ulLength));
    if (pucCopy == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    *pstDst = HttpSmString{ulLength, pucCopy};
    HTTP_MEMCPY_S(pucCopy, ulLength, pucData, ulLength);
    return 0;
}

void HttpApiSmClearString(HttpMemCp *pstMemCp, HttpSmString *pstStr) {
    HTTP_TRACE();
    if (pstMemCp == nullptr || pstStr == nullptr) return;
    if (pstStr->pucData != nullptr) pstMemCp->pfnFree(pstStr->pucData);
    *pstStr = HttpSmString{0, nullptr};
}

void HttpApiSmFreeString(HttpMemCp *pstMemCp, HttpSmString **ppstStr) {
    HTTP_TRACE();
    if (pstMemCp == nullptr || ppstStr == nullptr || *ppstStr == nullptr) return;
    HttpApiSmClearString(pstMemCp, *ppstStr);
    pstMemCp->pfnFree(*ppstStr);
    *ppstStr = nullptr;
}

// Every decoded token that does not fit the current page comes here: the library's own callers
// take the fitting ones inline (HttpSmCreateStringInPage). An exported function may be
// interposed, so it is never inlined itself.
uint32_t HttpApiSmCreateString(HttpMemCp *pstMemCp, const uint8_t *pucData, uint32_t ulLength,
                               HttpSmString **ppstOut) {
    constexpr uint32_t kAlign = alignof(void *);
    constexpr uint32_t kRecLen = (sizeof(HttpSmString) + kAlign - 1) & ~(kAlign - 1);
    // Data, page memory and a silent trace: the clone's two blocks as HttpMemCpAlloc takes them
    // (the record, then the bytes, each from the current page or a new one), its copy and its
    // failures, with the checks made once. A length whose rounding would overflow, like every
    // other case, takes the general path.
    if (__builtin_expect(pstMemCp == nullptr || pucData == nullptr || ppstOut == nullptr ||
                             ulLength - 1u >= UINT32_MAX - (kAlign - 1) ||
                             pstMemCp->pfnAlloc != HttpMmBufMemAlloc ||
                             pstMemCp->pvCtx == nullptr || !HttpFuncTraceOff(),
                         0))
        return CreateStringLong(pstMemCp, pucData, ulLength, ppstOut);
    auto *pstCb = static_cast<HttpBufMemCb *>(pstMemCp->pvCtx);
    auto *pstNew = static_cast<HttpSmString *>(HttpMmBufMemAllocRounded(pstCb, kRecLen));
    if (__builtin_expect(pstNew == nullptr, 0)) {
        *ppstOut = nullptr;
        return kNoRecord;
    }
    auto *pucCopy = static_cast<uint8_t *>(
        HttpMmBufMemAllocRounded(pstCb, (ulLength + kAlign - 1) & ~(kAlign - 1)));
    if (__builtin_expect(pucCopy == nullptr, 0)) {
        *pstNew = HttpSmString{0, nullptr};
        pstMemCp->pfnFree(pstNew);
        *ppstOut = nullptr;
        return kNoBytes;
    }
    FillBytes(pucCopy, pucData, ulLength);
    // The record comes zero-filled from its page: each field is written once.
    pstNew->ulLength = ulLength;
    pstNew->pucData = pucCopy;
    *ppstOut = pstNew;
    return 0;
}

}  // extern "C"
