// Header sets, the single-item rule, item appends to list headers, and the copies of the
// extension, undecoded and typed header lists of a message.
#include <cstring>

#include "dsm_copy.h"
#include "dsm_internal.h"
#include "diag.h"

// Manages the header lists held in a message: it adds one item to a list header's value record,
// and copies or extends the extension, undecoded and typed headers. Adding an item runs from the
// message level, which checks the type and finds or creates the value record, down to the record
// level, which builds a larger pointer array and swaps it in. The copy functions fill a
// destination message out of that message's own memory pool, pstMemCp. New lists are built
// completely before the message's count and array pointer are changed, so a failed build leaves
// the old list in place. Return value 0 means success.
HTTP_SOURCE_FILE(131, HTTP_LOGMOD_DSM)

namespace {

using zor::dsm::AllocZero;

// Accepts the same inclusive range that HttpDsmCopyHeaders loops over. HTTP_HDR_TYPE_EXTENSION is
// not meant to pass, because extension headers live in their own array of the message and not in a
// typed value record.
bool IsValueType(uint32_t enHdrType) {
    return enHdrType >= HTTP_HDR_TYPE_ACCEPT_CHARSET && enHdrType <= HTTP_HDR_TYPE_ACCEPT_PATCH;
}

// The {count, item array} head of a list header's value record, read and written bytewise so
// that any list record can be handled through it.
constexpr size_t kItemsOffset = offsetof(HttpDsmListHdr, ppvItems);

// Works on an untyped record, so it relies on the record starting with a 32-bit count and having
// its item array pointer at the same offset as HttpDsmListHdr. A record with another layout would
// have unrelated bytes read as a count and a pointer. The item type is erased to void *, which is
// enough because callers only move the pointers around.
void ReadListHead(const void *pvHdr, uint32_t *pulCount, void ***pppvItems) {
    std::memcpy(pulCount, pvHdr, sizeof(uint32_t));
    std::memcpy(pppvItems, static_cast<const uint8_t *>(pvHdr) + kItemsOffset, sizeof(void **));
}
// Counterpart of ReadListHead with the same layout requirement. It overwrites the old array
// pointer without releasing it, so the caller has to deal with the old array itself.
void WriteListHead(void *pvHdr, uint32_t ulCount, void **ppvItems) {
    std::memcpy(pvHdr, &ulCount, sizeof(uint32_t));
    std::memcpy(static_cast<uint8_t *>(pvHdr) + kItemsOffset, &ppvItems, sizeof(void **));
}

}  // namespace

extern "C" {

// The checked forms of the presence-bit operations in dsm_internal.h: a type outside the set
// reads as absent and is never written. Callers that have already proven the type range (a
// decoder row, a loop over the set) use HttpDsmHdrBitOf / HttpDsmHdrBitPut directly; every
// other caller, and each type that comes from outside the library, goes through these.
// Both forms index the two words of the set from the type alone, so the range check is the
// whole difference between them.
uint32_t HttpDsmIsHeaderSingleton(uint32_t enHdrType) {
    HTTP_TRACE();
    // The accepted range starts at HTTP_HDR_TYPE_EXTENSION, one bound wider than IsValueType, so
    // the extension type gets a real lookup here. The check must come before the lookup, since the
    // type is used to index the words of the bit set.
    if (enHdrType < HTTP_HDR_TYPE_EXTENSION || enHdrType > HTTP_HDR_TYPE_ACCEPT_PATCH) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d",
                 static_cast<int>(enHdrType));
        // An out-of-range type is answered with 1, the same as a single-item header. A caller that
        // appends only when the answer is not 1 therefore refuses unknown types as well.
        return 1;
    }
    return HttpDsmGetHdrBitVal(enHdrType, &g_httpDsmInfo.aulSingleItemHdrBit);
}

// Fixes the position flag to 1, so the item goes to the end of the list, and passes the result
// code through unchanged.
uint32_t HttpDsmAppendHdrItemToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg, void *pstHdrItem) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDsmAppendPrependHdrItemToMsg(enHdrType, pstHttpMsg, pstHdrItem, 1);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpDsmAppendPrependHdrItemToMsg return fail FUNC: %s ExtInfo: enHdrType "
                 "= %d, pstHttpMsg = %p,pstHdrItem = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdrItem);
    return ulRet;
}

uint32_t HttpDsmAppendPrependHdrItemToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg,
                                          void *pstHdrItem, uint32_t bAppend) {
    HTTP_TRACE();
    // The order of the tests matters: the type range is proven first, and the message pointer is
    // tested before its pool is read. Single-item types are refused because their value record is
    // not treated as a count and array, which is how HttpDsmAppendPrependHdrItemToHdr would read
    // it.
    if (!IsValueType(enHdrType) || pstHttpMsg == nullptr || pstHttpMsg->pstMemCp == nullptr ||
        pstHdrItem == nullptr || HttpDsmIsHeaderSingleton(enHdrType) == 1) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstHttpMsg = "
                 "%p,pstHdrItem = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdrItem);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    void *pvHdr = HttpDsmGetHdrFromMsg(enHdrType, pstHttpMsg);
    // A header that is not in the message yet gets a value record first, so the first item and
    // later ones take the same path below.
    if (pvHdr == nullptr) pvHdr = HttpApiDsmCreateHdrInMsg(enHdrType, pstHttpMsg);
    if (pvHdr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCreateHdrInMsg return fail FUNC: %s ExtInfo: enHdrType = %d, "
                 "pstHttpMsg = %p,pstHdrItem = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdrItem);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The array is allocated from the message's own pool, so it belongs with the rest of the
    // message's memory.
    uint32_t ulRet = HttpDsmAppendPrependHdrItemToHdr(enHdrType, pstHttpMsg->pstMemCp, pstHdrItem,
                                                      bAppend, pvHdr);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpDsmAppendHdrItemToHdr return fail FUNC: %s ExtInfo: enHdrType = %d, "
                 "pstHttpMsg = %p,pstHdrItem = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg), pstHdrItem);
    return ulRet;
}

// Works directly on a value record and checks neither the pointers nor the type;
// HttpDsmAppendPrependHdrItemToMsg does that before calling. The array is kept at exactly the
// number of items, so each call allocates a new one with one more slot and moves the pointers
// over. The record is not touched until the new array is complete, so a failure leaves the list as
// it was.
uint32_t HttpDsmAppendPrependHdrItemToHdr(uint32_t enHdrType, HttpMemCp *pstMemcp,
                                          void *pstHdrItem, uint32_t bAppend, void *pstHdr) {
    HTTP_TRACE();
    uint32_t ulCount = 0;
    void **ppvOld = nullptr;
    ReadListHead(pstHdr, &ulCount, &ppvOld);
    if (ppvOld == nullptr) ulCount = 0;  // a count without an array holds no items
    void **ppvNew = nullptr;
    // The maximum count is tested first because ulCount + 1 would wrap to 0 and the loop below
    // would then write past the array. The short circuit also means no allocation is tried in that
    // case.
    if (ulCount == UINT32_MAX || zor::dsm::AllocArray(pstMemcp, ulCount + 1, &ppvNew) != 0) {
        if (ulCount == UINT32_MAX)
            HTTP_LOG(2,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: enHdrType = %d, pstMemcp = "
                     "%p,pstHdrItem = %p,pstHdr = %p",
                     static_cast<int>(enHdrType), static_cast<void *>(pstMemcp), pstHdrItem, pstHdr);
        else
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: enHdrType = %d, pstMemcp = %p,pstHdrItem "
                     "= %p,pstHdr = %p",
                     static_cast<int>(enHdrType), static_cast<void *>(pstMemcp), pstHdrItem, pstHdr);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Append puts the item last; any other flag puts it first.
    const uint32_t ulShift = (bAppend == 1) ? 0 : 1;
    // With old items A and B and new item C, appending uses shift 0 and gives A, B, C. Prepending
    // uses shift 1, which moves A and B to slots 1 and 2 and leaves slot 0 for C.
    for (uint32_t i = 0; i < ulCount; ++i) ppvNew[i + ulShift] = ppvOld[i];
    // The item pointer itself is stored, not a copy of the item, so the item has to stay valid for
    // as long as the list refers to it.
    ppvNew[(bAppend == 1) ? ulCount : 0] = pstHdrItem;
    // Only the old pointer array is given back. The items it pointed to are now reached through
    // the new array and must not be released here.
    zor::dsm::Release(pstMemcp, ppvOld);
    WriteListHead(pstHdr, ulCount + 1, ppvNew);
    return 0;
}

// Copies the name and then the value into a record the caller has already allocated. A name is
// mandatory, while the value is not checked here and goes straight to the string copy. If the
// value copy fails, the name already copied stays in the output record and the error code is
// returned.
uint32_t HttpDsmCopyExtensionHdr(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInExtHeader = static_cast<const HttpExtHdr *>(pvIn);
    auto *pstOutExtHeader = static_cast<HttpExtHdr *>(pvOut);
    const HttpSmString &stName = pstInExtHeader->stHeadName;
    if (stName.ulLength == 0 || stName.pucData == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInExtHeader = %p, pstMemCp = %p, "
                 "pstOutExtHeader = %p pstInExtHeader->stHeadName.ulLength = %d, "
                 "pstInExtHeader->stHeadName.pucData = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, static_cast<int>(stName.ulLength),
                 static_cast<void *>(stName.pucData));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulRet = HttpApiSmCopyString(pstMemCp, &stName, &pstOutExtHeader->stHeadName);
    if (ulRet != 0) {
        // The name is logged in two pieces, head() for the %s and last() for the %c of the format,
        // so the two arguments must stay together and in this order.
        zor::LogTextSplit<> stText(&stName);
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstMemCp = %p, "
                 "pstInExtHeader = %p, pstOutExtHeader = %p,pstInExtHeader->stHeadName.ulLength = "
                 "%d, pstInExtHeader->stHeadName.pucData = %s%c",
                 static_cast<void *>(pstMemCp), pvIn, pvOut, static_cast<int>(stName.ulLength),
                 stText.head(), stText.last());
        return ulRet;
    }
    ulRet = HttpApiSmCopyString(pstMemCp, &pstInExtHeader->stHeadValue, &pstOutExtHeader->stHeadValue);
    if (ulRet != 0) {
        zor::LogTextSplit<> stText(&stName);
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstMemCp = %p, "
                 "pstInExtHeader = %p, pstOutExtHeader = %p,pstInExtHeader->stHeadName.ulLength = "
                 "%d, pstInExtHeader->stHeadName.pucData = %s%c "
                 "pstInExtHeader->stHeadValue.ulLength = %d",
                 static_cast<void *>(pstMemCp), pvIn, pvOut, static_cast<int>(stName.ulLength),
                 stText.head(), stText.last(),
                 static_cast<int>(pstInExtHeader->stHeadValue.ulLength));
    }
    return ulRet;
}

// Releases both strings before the record is zeroed, because zeroing first would lose the pointers
// needed to release them. The record's own memory is not released here and remains the caller's
// concern.
void HttpDsmClearExtensionHdr(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstExtHdr = static_cast<HttpExtHdr *>(pvValue);
    HttpApiSmClearString(pstMemCp, &pstExtHdr->stHeadName);
    HttpApiSmClearString(pstMemCp, &pstExtHdr->stHeadValue);
    HTTP_DSM_ZERO_RECORD(pstExtHdr);
}

// Adds a deep copy of one extension header at the end of the message's list. The steps run in the
// order copy the header, allocate the larger array, then swap, so an error return leaves the
// existing list unchanged. enHdrType is used only in log texts and does not affect the result.
uint32_t HttpDsmCloneExtHdrToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg,
                                 const HttpExtHdr *pstSrcHdr) {
    HTTP_TRACE();
    HttpHdrLst &stLst = pstHttpMsg->stHeader;
    // A list that already holds the limit is refused, so the last accepted call is the one that
    // brings the count up to the limit. The test comes before any allocation.
    if (stLst.iNoofExtHdrs >= kHttpDsmMaxExtHdrs) {
        HTTP_LOG(2, "[HTTP] The header added exceeded the limit. FUNC:%s Limit:%u",
                 static_cast<unsigned>(kHttpDsmMaxExtHdrs));
        return HTTP_ERR(HTTP_KIND_OVERFLOW);
    }
    HttpMemCp *pstMemCp = pstHttpMsg->pstMemCp;
    auto *pstNew = AllocZero<HttpExtHdr>(pstMemCp);
    if (pstNew == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] malloc failed FUNC: %s ExtInfo: enHdrType = %d, pstMemCp = %p,pstSrcHdr = "
                 "%p,ppstCloneHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstMemCp),
                 static_cast<const void *>(pstSrcHdr), static_cast<void *>(&pstNew));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    uint32_t ulRet = HttpDsmCopyExtensionHdr(pstSrcHdr, pstMemCp, pstNew);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyExtensionHdr return fail FUNC: %s ExtInfo: enHdrType = %d, "
                 "pstHttpMsg = %p,pstHdr = %p",
                 static_cast<int>(enHdrType), static_cast<void *>(pstHttpMsg),
                 static_cast<const void *>(pstSrcHdr));
        return ulRet;
    }
    // A negative count or a count without an array holds no headers.
    const uint32_t ulOld = (stLst.ppExtHdrs == nullptr || stLst.iNoofExtHdrs < 0)
                               ? 0
                               : static_cast<uint32_t>(stLst.iNoofExtHdrs);
    HttpExtHdr **ppNew = nullptr;
    // With two existing headers this allocates three slots: the old pointers go to 0 and 1, and
    // the new header goes to slot 2.
    if (zor::dsm::AllocArray(pstMemCp, ulOld + 1, &ppNew) != 0) {
        HTTP_LOG(2, "[HTTP] malloc fail FUNC: %s ExtInfo: pstHttpMsg = %p",
                 static_cast<void *>(pstHttpMsg));
        return HTTP_KIND_MALLOC_FAILED;
    }
    // Only pointers move, so the existing header records keep their addresses. The old array may
    // be released only after this loop has read it.
    for (uint32_t i = 0; i < ulOld; ++i) ppNew[i] = stLst.ppExtHdrs[i];
    zor::dsm::Release(pstMemCp, stLst.ppExtHdrs);
    ppNew[ulOld] = pstNew;
    stLst.ppExtHdrs = ppNew;
    stLst.iNoofExtHdrs = static_cast<int32_t>(ulOld + 1);
    return 0;
}

// Copies the typed headers and two of the bit sets; the extension and undecoded lists have their
// own copy functions. The pool parameter is ignored. The first failing header ends the copy, and
// the types copied before it stay in the destination.
uint32_t HttpDsmCopyHeaders(const HttpMsg *pSrcHttpMsg, HttpMemCp * /*pstMemCp*/,
                            HttpMsg *pDestHttpMsg) {
    HTTP_TRACE();
    // These two sets are taken over as a whole, replacing what the destination had. The presence
    // set stHdrBit is not assigned here, since the headers are added one at a time below.
    pDestHttpMsg->stHeader.stBadValueHdrBit = pSrcHttpMsg->stHeader.stBadValueHdrBit;
    pDestHttpMsg->stHeader.stUndecodedHdrBit = pSrcHttpMsg->stHeader.stUndecodedHdrBit;
    for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t) {
        const void *pvHdr = HttpDsmGetHdrFromMsg(t, pSrcHttpMsg);
        // A type the source does not carry is skipped and is not an error.
        if (pvHdr == nullptr) continue;
        uint32_t ulRet = HttpApiDsmCopyHdrToMsg(t, pDestHttpMsg, pvHdr);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCopyHdrToMsg return fail FUNC: %s ExtInfo: pSrcHttpMsg = "
                     "%p,pDestHttpMsg = %p",
                     static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(pDestHttpMsg));
            return ulRet;
        }
    }
    return 0;
}

// Copies the extension list of one message to another, ignoring the pool parameter in favour of
// the destination's pool. Neither path releases a list the destination already holds, so the
// destination is expected to have none.
uint32_t HttpDsmCopyExtendHeaders(const HttpMsg *pSrcHttpMsg, HttpMemCp * /*pstMemCp*/,
                                  HttpMsg *pDestHttpMsg) {
    HTTP_TRACE();
    const HttpHdrLst &stSrc = pSrcHttpMsg->stHeader;
    // An empty source has to be handled here, because HttpDsmCopyExtHdrListToMsg treats a count of
    // zero or less as an invalid parameter. Here it is a normal case that gives an empty list and
    // returns 0.
    if (stSrc.iNoofExtHdrs <= 0 || stSrc.ppExtHdrs == nullptr) {
        pDestHttpMsg->stHeader.iNoofExtHdrs = 0;
        pDestHttpMsg->stHeader.ppExtHdrs = nullptr;
        return 0;
    }
    uint32_t ulRet = HttpDsmCopyExtHdrListToMsg(stSrc.iNoofExtHdrs, stSrc.ppExtHdrs, pDestHttpMsg);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyExtHdrListToMsg return fail FUNC: %s ExtInfo: pSrcHttpMsg = "
                 "%p,pDestHttpMsg = %p",
                 static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(pDestHttpMsg));
    return ulRet;
}

// Replaces the message's extension list with deep copies of the given headers. The count, array
// pointer and presence bit are written only after every header has been copied, so an error leaves
// the message's fields as they were. The previous array pointer is overwritten, not released.
uint32_t HttpDsmCopyExtHdrListToMsg(int32_t iNoofExtHdrs, HttpExtHdr *const *ppExtHdrs,
                                    HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstHttpMsg->pstMemCp;
    // Starting with this value lets a bad count or a missing pool skip the copy and still reach
    // the invalid-parameter branch below.
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    uint32_t ulCount = 0;
    HttpExtHdr **ppNew = nullptr;
    if (iNoofExtHdrs > 0 && pstMemCp != nullptr)
        ulRet = zor::dsm::CopyList(static_cast<uint32_t>(iNoofExtHdrs), ppExtHdrs, pstMemCp,
                                   &ulCount, &ppNew,
                                   [](const HttpExtHdr *s, HttpMemCp *m, HttpExtHdr *d) {
                                       // The per-item work is the same function
                                       // HttpDsmCloneExtHdrToMsg uses, so a header without a name
                                       // makes the whole list copy fail.
                                       return HttpDsmCopyExtensionHdr(s, m, d);
                                   });
    // The result is compared with the plain kind values to choose a log text. Any other nonzero
    // value is logged as a failure of the item copy.
    if (ulRet == HTTP_KIND_INVALID_PARAM) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: iNoofExtHdrs = %d, ppExtHdrs = %p, "
                 "pstHttpMsg = %p, pstHttpMsg->pstMemCp = %p",
                 static_cast<int>(iNoofExtHdrs), static_cast<const void *>(ppExtHdrs),
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(pstMemCp));
    } else if (ulRet == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: iNoofExtHdrs = %d, ppExtHdrs = %p, "
                 "pstHttpMsg = %p, pstHttpMsg->pstMemCp = %p",
                 static_cast<int>(iNoofExtHdrs), static_cast<const void *>(ppExtHdrs),
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(pstMemCp));
    } else if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyExtensionHdr return fail FUNC: %s ExtInfo: iNoofExtHdrs = %d, "
                 "ppExtHdrs = %p, pstHttpMsg = %p, pstHttpMsg->pstMemCp = %p",
                 static_cast<int>(iNoofExtHdrs), static_cast<const void *>(ppExtHdrs),
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(pstMemCp));
    }
    if (ulRet != 0) return HTTP_ERR_OR_CODE(ulRet);
    // The presence bit is set together with the list, so a lookup by bit and a walk of the array
    // agree that extension headers exist.
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_EXTENSION, &pstHttpMsg->stHeader.stHdrBit, 1);
    pstHttpMsg->stHeader.iNoofExtHdrs = iNoofExtHdrs;
    pstHttpMsg->stHeader.ppExtHdrs = ppNew;
    return 0;
}

// Builds deep copies of the undecoded headers, each with its type, its name and its list of value
// texts, and attaches them to the message at the end. A count of zero or less is an error here, so
// a caller with an empty list must not call it. An array the message already holds is replaced
// without being released.
uint32_t HttpDsmCopyUndecodeHdrToMsg(int32_t iNoofUndecHdrs, HttpUndecodeHdr *const *ppUndecHdrs,
                                     HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstHttpMsg->pstMemCp;
    if (iNoofUndecHdrs <= 0 || pstMemCp == nullptr || ppUndecHdrs == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: iNoofUndecHdrs = %d, ppUndecHdrs = "
                 "%p, pstHttpMsg = %p, pstHttpMsg->pstMemCp = %p",
                 static_cast<int>(iNoofUndecHdrs), static_cast<const void *>(ppUndecHdrs),
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(pstMemCp));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulCount = 0;
    HttpUndecodeHdr **ppNew = nullptr;
    // Tracks which header the callback is working on, because the callback receives only the two
    // record pointers while HttpDsmCopyUndecodeHdrValueToMsg addresses headers by index.
    int32_t iIndex = 0;
    uint32_t ulRet = zor::dsm::CopyList(
        static_cast<uint32_t>(iNoofUndecHdrs), ppUndecHdrs, pstMemCp, &ulCount, &ppNew,
        [&](const HttpUndecodeHdr *s, HttpMemCp *m, HttpUndecodeHdr *d) {
            d->enHdrType = s->enHdrType;
            uint32_t ulItemRet = HttpApiSmCopyString(m, &s->strHdrName, &d->strHdrName);
            if (ulItemRet != 0) {
                HTTP_LOG_AS(2, "HttpDsmCopyUndecodeHdrToMsg",
                            "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: "
                            "iNoofUndecHdrs = %d, ppUndecHdrs = %p, pstHttpMsg = %p, "
                            "pstHttpMsg->pstMemCp = %p",
                            static_cast<int>(iNoofUndecHdrs), static_cast<const void *>(ppUndecHdrs),
                            static_cast<void *>(pstHttpMsg), static_cast<void *>(m));
                return ulItemRet;
            }
            if (s->ulNoOfValue != 0 && s->ppstValue != nullptr) {
                // The value copy finds its target as ppNew[iIndex], not through d. This works only
                // if CopyList has already stored the new array in ppNew and the current record in
                // its slot, and visits the headers in order. ppNew and iIndex are captured by
                // reference so that their current values are seen here.
                ulItemRet = HttpDsmCopyUndecodeHdrValueToMsg(iNoofUndecHdrs, ppUndecHdrs,
                                                             pstHttpMsg, ppNew, iIndex);
            } else {
                // A count without texts holds none.
                d->ulNoOfValue = 0;
                d->ppstValue = nullptr;
            }
            // Moves on after headers with and without values alike. If it were advanced only in
            // the value branch, a header without values would make the next one use the wrong
            // slot.
            ++iIndex;
            return ulItemRet;
        });
    if (ulRet == HTTP_KIND_INVALID_PARAM) {
        // Finds the first null entry for the log text: for entries p, q, null, r the index is 2.
        // The bound is tested before the entry is read, so with no null entry the scan stops at
        // iNoofUndecHdrs.
        int32_t iNull = 0;
        while (iNull < iNoofUndecHdrs && ppUndecHdrs[iNull] != nullptr) ++iNull;
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: ppUndecHdrs = %p, ppUndecHdrs[%d] = %p",
                 static_cast<const void *>(ppUndecHdrs), static_cast<int>(iNull),
                 static_cast<void *>(nullptr));
    } else if (ulRet == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: iNoofUndecHdrs = %d, ppUndecHdrs = %p, "
                 "pstHttpMsg = %p, pstHttpMsg->pstMemCp = %p",
                 static_cast<int>(iNoofUndecHdrs), static_cast<const void *>(ppUndecHdrs),
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(pstMemCp));
    }
    if (ulRet != 0) return HTTP_ERR_OR_CODE(ulRet);
    // Reached only when every header was copied, so the count and the array always change
    // together. No bit set is updated here; stUndecodedHdrBit is carried over by
    // HttpDsmCopyHeaders.
    pstHttpMsg->stHeader.iNoofUndecHdrs = iNoofUndecHdrs;
    pstHttpMsg->stHeader.ppUndecHdrs = ppNew;
    return 0;
}

// Copies the value texts of one undecoded header, writing the count and array straight into the
// destination record at the same index. It checks nothing itself: the caller must pass an index
// valid for both arrays, a destination record that is already allocated, and a source with a
// nonzero count and a text array.
uint32_t HttpDsmCopyUndecodeHdrValueToMsg(int32_t iNoofUndecHdrs,
                                          HttpUndecodeHdr *const *ppUndecHdrs,
                                          HttpMsg *pstHttpMsg, HttpUndecodeHdr **ppDstUndecHdrs,
                                          int32_t iIndex) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstHttpMsg->pstMemCp;
    const HttpUndecodeHdr *pstSrc = ppUndecHdrs[iIndex];
    HttpUndecodeHdr *pstDst = ppDstUndecHdrs[iIndex];
    uint32_t ulRet = zor::dsm::CopyStrList(pstSrc->ulNoOfValue, pstSrc->ppstValue, pstMemCp,
                                           &pstDst->ulNoOfValue, &pstDst->ppstValue);
    // The allocation failure is logged under the name of the calling function, while a failed
    // string copy is logged under this function's own name.
    if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG_AS(2, "HttpDsmCopyUndecodeHdrToMsg",
                    "[HTTP] malloc fail FUNC: %s ExtInfo: iNoofUndecHdrs = %d, ppUndecHdrs = %p, "
                    "pstHttpMsg = %p, pstHttpMsg->pstMemCp = %p",
                    static_cast<int>(iNoofUndecHdrs), static_cast<const void *>(ppUndecHdrs),
                    static_cast<void *>(pstHttpMsg), static_cast<void *>(pstMemCp));
    else if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo:iNoofUndecHdrs = %d, "
                 "ppUndecHdrs = %p, pstHttpMsg = %p, pstHttpMsg->pstMemCp = %p",
                 static_cast<int>(iNoofUndecHdrs), static_cast<const void *>(ppUndecHdrs),
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(pstMemCp));
    return HTTP_ERR_OR_CODE(ulRet);
}

}  // extern "C"
