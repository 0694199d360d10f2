// The header container of a message: put, get, remove and create-in-place of typed headers.
// Six frequent types have slots of their own; every other known type sits in the wrapper
// array in insertion order. Nothing put or removed here is ever freed: it goes with the
// message's page memory.
#include <type_traits>

#include "dsm_copy.h"
#include "dsm_internal.h"
#include "diag.h"

// Stores and finds a message's typed headers in its HttpHdrLst, where a bit in stHdrBit tells
// whether a type is present. A put asks the store table first: slot types are stored there and
// report 1, the others report 0, and HttpDsmSetHdrToMsg then replaces or appends a wrapper. A get
// tests the bit, then the slot, then the wrapper array, and a removal clears the bit along with
// the pointer. Puts keep the pointer they are given, so HttpApiDsmCopyHdrToMsg clones its source
// into the message's memory first.
HTTP_SOURCE_FILE(128, HTTP_LOGMOD_DSM)

namespace {

// A plain range test, so it relies on these two being the first and last value types in the
// enumeration. The extension type, 1, falls just below it.
bool IsValueType(uint32_t enHdrType) {
    return enHdrType >= HTTP_HDR_TYPE_ACCEPT_CHARSET && enHdrType <= HTTP_HDR_TYPE_ACCEPT_PATCH;
}
bool IsMsgHdrType(uint32_t enHdrType) {
    return enHdrType >= HTTP_HDR_TYPE_EXTENSION && enHdrType <= HTTP_HDR_TYPE_ACCEPT_PATCH;
}

// Calls f with a reference to the slot of a slot type; false for types without a slot.
template <typename Lst, typename F>
bool WithSlot(Lst &stLst, uint32_t enHdrType, F f) {
    // The fields differ in pointer type, so f has to be generic. The cases must match those of
    // StoreOf: a type listed only there would get its bit set with no pointer stored.
    switch (enHdrType) {
        case HTTP_HDR_TYPE_HOST: f(stLst.pstHost); return true;
        case HTTP_HDR_TYPE_CONNECTION: f(stLst.pstConnection); return true;
        case HTTP_HDR_TYPE_USER_AGENT: f(stLst.pstUserAgent); return true;
        case HTTP_HDR_TYPE_WARNING: f(stLst.pstWarning); return true;
        case HTTP_HDR_TYPE_CONTENT_LENGTH: f(stLst.pstContentLength); return true;
        case HTTP_HDR_TYPE_CONTENT_ENCODING: f(stLst.pstContentEncoding); return true;
        default: return false;
    }
}

// Index of the first wrapper of the type, skipping empty entries; the count when there is none.
uint32_t FindWrapper(const HttpHdrLst &stLst, uint32_t enHdrType) {
    // Answers "not found" whatever the count says, so no caller goes on to index a null array.
    if (stLst.ppstOtherSupportHdr == nullptr) return stLst.ulNoOfOtherSupportHdr;
    for (uint32_t i = 0; i < stLst.ulNoOfOtherSupportHdr; ++i) {
        const HttpHdrWrapper *pstWrapper = stLst.ppstOtherSupportHdr[i];
        if (pstWrapper != nullptr && pstWrapper->enHdrType == enHdrType) return i;
    }
    return stLst.ulNoOfOtherSupportHdr;
}

// Casts the untyped value to the slot's own pointer type, with no check that it really is such a
// record. An earlier value is overwritten, not freed. WithSlot's result is ignored, so enHdrType
// must be a slot type.
uint32_t StoreInSlot(uint32_t enHdrType, HttpMsg *pstHttpMsg, void *pvHdr) {
    WithSlot(pstHttpMsg->stHeader, enHdrType,
             [pvHdr](auto &pSlot) { pSlot = static_cast<std::remove_reference_t<decltype(pSlot)>>(pvHdr); });
    HttpDsmSetHdrBitVal(enHdrType, &pstHttpMsg->stHeader.stHdrBit, 1);
    return 1;
}

}  // namespace

extern "C" {

// The unnamed last argument is the type minus 2, which the store functions here do not need
// because each is tied to one type.
uint32_t HttpDsmSetHdrToMsgConnection(HttpMsg *pstHttpMsg, void *pvHdr, uint32_t) {
    return StoreInSlot(HTTP_HDR_TYPE_CONNECTION, pstHttpMsg, pvHdr);
}
uint32_t HttpDsmSetHdrToMsgContentEncoding(HttpMsg *pstHttpMsg, void *pvHdr, uint32_t) {
    return StoreInSlot(HTTP_HDR_TYPE_CONTENT_ENCODING, pstHttpMsg, pvHdr);
}
uint32_t HttpDsmSetHdrToMsgContentLenght(HttpMsg *pstHttpMsg, void *pvHdr, uint32_t) {
    return StoreInSlot(HTTP_HDR_TYPE_CONTENT_LENGTH, pstHttpMsg, pvHdr);
}
uint32_t HttpDsmSetHdrToMsgHost(HttpMsg *pstHttpMsg, void *pvHdr, uint32_t) {
    return StoreInSlot(HTTP_HDR_TYPE_HOST, pstHttpMsg, pvHdr);
}
uint32_t HttpDsmSetHdrToMsgUserAgent(HttpMsg *pstHttpMsg, void *pvHdr, uint32_t) {
    return StoreInSlot(HTTP_HDR_TYPE_USER_AGENT, pstHttpMsg, pvHdr);
}
uint32_t HttpDsmSetHdrToMsgWarning(HttpMsg *pstHttpMsg, void *pvHdr, uint32_t) {
    return StoreInSlot(HTTP_HDR_TYPE_WARNING, pstHttpMsg, pvHdr);
}
// Returning 0 with the message untouched sends HttpDsmSetHdrToMsg on to the wrapper array.
uint32_t HttpDsmSetHdrToMsgDefault(HttpMsg *, void *, uint32_t) { return 0; }

}  // extern "C"

namespace {
// Evaluated at compile time to fill the table below. The default also covers type 0 and the end
// marker, so each row holds a callable function.
constexpr HttpDsmSetHdrToMsgFunc StoreOf(uint32_t enHdrType) {
    switch (enHdrType) {
        case HTTP_HDR_TYPE_CONNECTION: return HttpDsmSetHdrToMsgConnection;
        case HTTP_HDR_TYPE_CONTENT_ENCODING: return HttpDsmSetHdrToMsgContentEncoding;
        case HTTP_HDR_TYPE_CONTENT_LENGTH: return HttpDsmSetHdrToMsgContentLenght;
        case HTTP_HDR_TYPE_HOST: return HttpDsmSetHdrToMsgHost;
        case HTTP_HDR_TYPE_USER_AGENT: return HttpDsmSetHdrToMsgUserAgent;
        case HTTP_HDR_TYPE_WARNING: return HttpDsmSetHdrToMsgWarning;
        default: return HttpDsmSetHdrToMsgDefault;
    }
}
}  // namespace

#define HTTP_DSM_STORE_ROW(t) {(t), StoreOf(t)}
#define HTTP_DSM_STORE_ROWS8(t)                                                          \
    HTTP_DSM_STORE_ROW(t), HTTP_DSM_STORE_ROW((t) + 1), HTTP_DSM_STORE_ROW((t) + 2),     \
        HTTP_DSM_STORE_ROW((t) + 3), HTTP_DSM_STORE_ROW((t) + 4), HTTP_DSM_STORE_ROW((t) + 5), \
        HTTP_DSM_STORE_ROW((t) + 6), HTTP_DSM_STORE_ROW((t) + 7)

// Five groups of eight fill rows 0 to 39 and three single rows add 40 to 42, one past the last
// header type, 41. A new header type needs a further row, or the check below stops the build.
extern "C" constexpr HttpDsmSetHdrToMsgCllbk
    g_HttpDsmSetHdrToMsgCllbkFuncCllbkFuncSt[HTTP_HDR_TYPE_BUTT + 1] = {
        HTTP_DSM_STORE_ROWS8(0),  HTTP_DSM_STORE_ROWS8(8),  HTTP_DSM_STORE_ROWS8(16),
        HTTP_DSM_STORE_ROWS8(24), HTTP_DSM_STORE_ROWS8(32), HTTP_DSM_STORE_ROW(40),
        HTTP_DSM_STORE_ROW(41),   HTTP_DSM_STORE_ROW(42)};

namespace {
constexpr bool StoreRowsFollowTypes() {
    for (uint32_t i = 0; i <= HTTP_HDR_TYPE_BUTT; ++i)
        if (g_HttpDsmSetHdrToMsgCllbkFuncCllbkFuncSt[i].enHdrType != i) return false;
    return true;
}
static_assert(StoreRowsFollowTypes(), "store table rows are indexed by header type");
}  // namespace

extern "C" {

// Leaves the source with the caller: the message receives a deep copy made from its own memory
// control. If the final put fails, the clone is not freed here and stays in that memory.
uint32_t HttpApiDsmCopyHdrToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg, const void *pstHdr) {
    HTTP_TRACE();
    if (!IsMsgHdrType(enHdrType) || pstHttpMsg == nullptr || pstHttpMsg->pstMemCp == nullptr ||
        pstHdr == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstHttpMsg = %p,pstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdr);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulRet;
    // Extension headers take their own path because HttpDsmSetHdrToMsg refuses type 1.
    if (enHdrType == HTTP_HDR_TYPE_EXTENSION) {
        ulRet = HttpDsmCloneExtHdrToMsg(enHdrType, pstHttpMsg, static_cast<const HttpExtHdr *>(pstHdr));
        if (ulRet != 0)
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCloneExtHdrToMsg return fail FUNC: %s ExtInfo: enHdrType = %d, "
                     "pstHttpMsg = %p,pstHdr = %p",
                     static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdr);
        return ulRet;
    }
    void *pvClone = nullptr;
    ulRet = HttpApiDsmCloneHdr(pstHttpMsg->pstMemCp, enHdrType, pstHdr, &pvClone);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiDsmCloneHdr return fail FUNC: %s ExtInfo: enHdrType = %d, "
                 "pstHttpMsg = %p,pstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdr);
        return ulRet;
    }
    ulRet = HttpDsmSetHdrToMsg(enHdrType, pstHttpMsg, pvClone);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpDsmSetHdrToMsg return fail FUNC: %s ExtInfo: enHdrType = %d, "
                 "pstHttpMsg = %p,pstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdr);
    return ulRet;
}

// Takes pstHdr without copying it, so the record must live as long as the message uses it. Putting
// a type that is already present swaps the value in the existing wrapper, which keeps its place in
// the order.
uint32_t HttpDsmSetHdrToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg, void *pstHdr) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstHttpMsg == nullptr || pstHttpMsg->pstMemCp == nullptr ||
        pstHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstHttpMsg = %p, "
                 "pstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdr);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The type check above keeps the index inside the table. A result of 1 means the slot and its
    // bit are both set and nothing is left to do.
    if (g_HttpDsmSetHdrToMsgCllbkFuncCllbkFuncSt[enHdrType].pfnSetHdr(pstHttpMsg, pstHdr,
                                                                      enHdrType - 2) == 1)
        return 0;
    HttpHdrLst &stLst = pstHttpMsg->stHeader;
    // A clear bit means there is no wrapper to reuse, so one is appended. The bit is set only
    // after the wrapper is filled, and a failed allocation leaves the type absent.
    if (HttpDsmGetHdrBitVal(enHdrType, &stLst.stHdrBit) == 0) {
        HttpHdrWrapper *pstWrapper = HttpDsmAddSupportedHdrWrapperToMsg(pstHttpMsg);
        if (pstWrapper == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: enHdrType = %d, pstHttpMsg = %p, pstHdr "
                     "= %p",
                     static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdr);
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        pstWrapper->enHdrType = enHdrType;
        pstWrapper->pvHdr = pstHdr;
        HttpDsmSetHdrBitVal(enHdrType, &stLst.stHdrBit, 1);
        return 0;
    }
    // The bit says the type is present, so a missing array or wrapper means the list and the bits
    // disagree; the put then fails and does not append.
    if (stLst.ppstOtherSupportHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Param FUNC: %s ExtInfo: pstHttpMsg->stHeader.ppstOtherSupportHdr "
                 "= %p",
                 static_cast<void *>(stLst.ppstOtherSupportHdr));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulIdx = FindWrapper(stLst, enHdrType);
    if (ulIdx == stLst.ulNoOfOtherSupportHdr) return HTTP_ERR(HTTP_KIND_FAILED);
    stLst.ppstOtherSupportHdr[ulIdx]->pvHdr = pstHdr;  // the old value stays in the memory
    return 0;
}

// Grows the pointer array by one per call. With 3 wrappers, a new array of 4 takes over the three
// pointers and the new wrapper goes to index 3. The caller fills in type and value and sets the
// bit, and must have checked the message and its memory control.
HttpHdrWrapper *HttpDsmAddSupportedHdrWrapperToMsg(HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    HttpHdrLst &stLst = pstHttpMsg->stHeader;
    HttpMemCp *pstMemCp = pstHttpMsg->pstMemCp;
    const uint32_t ulOld = stLst.ulNoOfOtherSupportHdr;
    uint32_t ulNew = 0;
    HttpHdrWrapper **ppstNew = nullptr;
    // Without the checked addition a count at its maximum would wrap to an array of 0 entries,
    // which the copy below would overrun.
    if (!zor::CheckedAdd<uint32_t>(ulOld, 1, &ulNew) ||
        zor::dsm::AllocArray(pstMemCp, ulNew, &ppstNew) != 0) {
        HTTP_LOG(2, "[HTTP] malloc fail FUNC: %s ExtInfo: pstHttpMsg = %p",
                 static_cast<void *>(pstHttpMsg));
        return nullptr;
    }
    if (stLst.ppstOtherSupportHdr != nullptr) {
        for (uint32_t i = 0; i < ulOld; ++i) ppstNew[i] = stLst.ppstOtherSupportHdr[i];
        // Only the old pointer array is released; the wrappers it pointed to live on through the
        // new one.
        pstMemCp->pfnFree(stLst.ppstOtherSupportHdr);
    }
    // Installed before the wrapper is allocated, because the old array is already gone. If that
    // allocation fails, the count still has its old value and the spare entry is not reached.
    stLst.ppstOtherSupportHdr = ppstNew;
    auto *pstWrapper = zor::dsm::AllocZero<HttpHdrWrapper>(pstMemCp);
    if (pstWrapper == nullptr) {
        HTTP_LOG(2, "[HTTP] malloc fail FUNC: %s ExtInfo: pstHttpMsg = %p",
                 static_cast<void *>(pstHttpMsg));
        return nullptr;
    }
    ppstNew[ulOld] = pstWrapper;
    stLst.ulNoOfOtherSupportHdr = ulNew;
    return pstWrapper;
}

// Expects a non-null list. Testing the bit first spares absent types the search, and a type whose
// slot is null or that has none is looked up among the wrappers.
void *HttpDsmGetHdrFromHdrLst(uint32_t enHdrType, const HttpHdrLst *pstHdrLst) {
    HTTP_TRACE();
    if (HttpDsmGetHdrBitVal(enHdrType, &pstHdrLst->stHdrBit) == 0) return nullptr;
    void *pvHdr = nullptr;
    WithSlot(*pstHdrLst, enHdrType, [&pvHdr](auto *pSlot) { pvHdr = pSlot; });
    if (pvHdr != nullptr) return pvHdr;
    uint32_t ulIdx = FindWrapper(*pstHdrLst, enHdrType);
    return (ulIdx == pstHdrLst->ulNoOfOtherSupportHdr) ? nullptr
                                                        : pstHdrLst->ppstOtherSupportHdr[ulIdx]->pvHdr;
}

void *HttpDsmGetHdrFromMsg(uint32_t enHdrType, const HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    return HttpDsmGetHdrFromHdrLst(enHdrType, &pstHttpMsg->stHeader);
}

// Null can mean an absent header, a null message or a type outside the value range, the extension
// type included; only the refused arguments are logged.
void *HttpApiDsmGetHdrFromMsg(uint32_t enHdrType, const HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstHttpMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstHttpMsg = %p",
                 static_cast<int>(enHdrType), static_cast<const void *>(pstHttpMsg));
        return nullptr;
    }
    return HttpDsmGetHdrFromMsg(enHdrType, pstHttpMsg);
}

void *HttpApiDsmCreateHdrInMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    if (!IsMsgHdrType(enHdrType) || pstHttpMsg == nullptr || pstHttpMsg->pstMemCp == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstHttpMsg = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg));
        return nullptr;
    }
    // A header already present is left alone and the caller gets null, so an empty record cannot
    // replace a filled one.
    if (HttpDsmGetHdrBitVal(enHdrType, &pstHttpMsg->stHeader.stHdrBit) == 1) return nullptr;
    void *pvHdr = nullptr;
    uint32_t ulRet = HttpApiDsmCreateHdr(enHdrType, pstHttpMsg->pstMemCp, &pvHdr);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiDsmCreateHdr return fail FUNC: %s ExtInfo: enHdrType = %d, "
                 "pstHttpMsg = %p, ulResult = %x",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), ulRet);
        return nullptr;
    }
    // The pointer returned is the one the message holds, so filling the record changes the message
    // directly.
    return (HttpDsmSetHdrToMsg(enHdrType, pstHttpMsg, pvHdr) == 0) ? pvHdr : nullptr;
}

// Handles slot types only: 0 means removed, 1 means the type has no slot and the caller must look
// in the wrapper array. It checks no pointers.
uint32_t HttpDsmRmvHdrFromMsgByType(uint32_t enHdrType, HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    if (!WithSlot(pstHttpMsg->stHeader, enHdrType, [](auto *&pSlot) { pSlot = nullptr; })) return 1;
    HttpDsmSetHdrBitVal(enHdrType, &pstHttpMsg->stHeader.stHdrBit, 0);
    return 0;
}

void HttpApiDsmRmvHdrFromMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    if (!IsValueType(enHdrType) || pstHttpMsg == nullptr || pstHttpMsg->pstMemCp == nullptr) {
        HTTP_NOTICE("[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstHttpMsg = %p",
                    static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg));
        return;
    }
    HttpHdrLst &stLst = pstHttpMsg->stHeader;
    if (HttpDsmGetHdrBitVal(enHdrType, &stLst.stHdrBit) == 0) return;
    if (HttpDsmRmvHdrFromMsgByType(enHdrType, pstHttpMsg) == 0) return;
    const uint32_t ulIdx = FindWrapper(stLst, enHdrType);
    if (ulIdx == stLst.ulNoOfOtherSupportHdr) return;
    // With 4 wrappers and index 1 removed, ulLeft is 3: entries 2 and 3 move to 1 and 2, and entry
    // 3 becomes null.
    const uint32_t ulLeft = stLst.ulNoOfOtherSupportHdr - 1;
    stLst.ulNoOfOtherSupportHdr = ulLeft;
    if (ulLeft == 0) {
        stLst.ppstOtherSupportHdr = nullptr;
    } else {
        // The headers after the removed one keep their order.
        for (uint32_t i = ulIdx; i < ulLeft; ++i)
            stLst.ppstOtherSupportHdr[i] = stLst.ppstOtherSupportHdr[i + 1];
        stLst.ppstOtherSupportHdr[ulLeft] = nullptr;
    }
    // If the bit stayed set, the next put of this type would look for the removed wrapper and fail
    // when it should append a new one.
    HttpDsmSetHdrBitVal(enHdrType, &stLst.stHdrBit, 0);
}

}  // extern "C"
