// Header framework, storing: raw values in undecoded records, the items of a repeated list
// header merged into the value present, and a decoded value in its slot or a new wrapper.
#include <array>
#include <cstddef>
#include <cstring>

#include "codec_ctx.h"
#include "dec_hdr_frame.h"
#include "dec_value_common.h"
#include "dsm_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(87, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNotFound = 11;
constexpr uint32_t kKindEmptyRun = 412;

void SetPresent(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType, HttpHdrLst *pstHdrLst) {
    HttpDsmSetHdrBitVal(enHdrType, &pstDecodeInfo->stHdrBit, 1);
    HttpDsmSetHdrBitVal(enHdrType, &pstHdrLst->stHdrBit, 1);
}

// The types whose value the container holds in a slot of its own, by the slot's offset in the
// container (0 for every other type: no slot opens the container). A look-up in place of a
// switch, whose jump the types of a head keep guessing wrong.
struct SlotOffsets {
    std::array<uint8_t, HTTP_HDR_TYPE_ACCEPT_PATCH + 1> aucAt;
};
constexpr SlotOffsets MakeSlotOffsets() {
    SlotOffsets stSlots{};
    stSlots.aucAt[HTTP_HDR_TYPE_CONNECTION] = offsetof(HttpHdrLst, pstConnection);
    stSlots.aucAt[HTTP_HDR_TYPE_CONTENT_ENCODING] = offsetof(HttpHdrLst, pstContentEncoding);
    stSlots.aucAt[HTTP_HDR_TYPE_CONTENT_LENGTH] = offsetof(HttpHdrLst, pstContentLength);
    stSlots.aucAt[HTTP_HDR_TYPE_HOST] = offsetof(HttpHdrLst, pstHost);
    stSlots.aucAt[HTTP_HDR_TYPE_USER_AGENT] = offsetof(HttpHdrLst, pstUserAgent);
    stSlots.aucAt[HTTP_HDR_TYPE_WARNING] = offsetof(HttpHdrLst, pstWarning);
    return stSlots;
}
constexpr SlotOffsets kSlots = MakeSlotOffsets();
static_assert(offsetof(HttpHdrLst, pstContentEncoding) <= UINT8_MAX &&
                  offsetof(HttpHdrLst, pstHost) > 0,
              "the slots lie in the first 256 bytes of the container, none at its start");

// The undecoded record of a type, or NULL: from the state's index, which first takes in the
// container's records it does not know yet (records from before the call, once each).
HttpUndecodeHdr *FindUndecRecord(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                 const HttpHdrLst *pstHdrLst) {
    const int32_t iCount = pstHdrLst->iNoofUndecHdrs;
    if (enHdrType >= sizeof(pstDecodeInfo->aucUndecAt) || pstHdrLst->ppUndecHdrs == nullptr ||
        iCount > UINT8_MAX) {
        HttpUndecodeHdr *pstFound = nullptr;
        return HttpDecodeGetUndecodeHeader(enHdrType, pstHdrLst, &pstFound) == 0 ? pstFound : nullptr;
    }
    for (int32_t i = pstDecodeInfo->ucUndecKnown; i < iCount; ++i) {
        const HttpUndecodeHdr *pstRec = pstHdrLst->ppUndecHdrs[i];
        if (pstRec != nullptr && pstRec->enHdrType < sizeof(pstDecodeInfo->aucUndecAt) &&
            pstDecodeInfo->aucUndecAt[pstRec->enHdrType] == 0)
            pstDecodeInfo->aucUndecAt[pstRec->enHdrType] = static_cast<uint8_t>(i + 1);
    }
    pstDecodeInfo->ucUndecKnown = static_cast<uint8_t>(iCount);
    const uint32_t ulAt = pstDecodeInfo->aucUndecAt[enHdrType];
    if (ulAt == 0 || ulAt > static_cast<uint32_t>(iCount)) return nullptr;
    HttpUndecodeHdr *pstRec = pstHdrLst->ppUndecHdrs[ulAt - 1];
    return (pstRec != nullptr && pstRec->enHdrType == enHdrType) ? pstRec : nullptr;
}

// The value string appended to the record's values. The value list has the limit of every
// item list (2000); the string stays in the page memory when the list cannot take it.
uint32_t AppendValueString(HttpMemCp *pstMemCp, HttpSmString *pstString, HttpUndecodeHdr *pstUndecHdr) {
    const auto ulNoOfValue = static_cast<unsigned long>(pstUndecHdr->ulNoOfValue);
    const uint32_t ulRet =
        HttpCodecAddStItem(pstMemCp, &pstUndecHdr->ppstValue, &pstUndecHdr->ulNoOfValue);
    if (ulRet != 0) {
        HTTP_LOG_AS(1, "HttpDecodeAddUndecodeHeaderValue",
                    "[HTTP] Create new list for undecode header value string failed. FUNC: %s "
                    "ExtInfo: ulNoOfValue=%lu",
                    ulNoOfValue);
        return ulRet;
    }
    pstUndecHdr->ppstValue[pstUndecHdr->ulNoOfValue - 1] = pstString;
    return 0;
}

// Slots the container's list of undecoded records gets with its first record: with no type
// decoded a head keeps some seven types as text, which a list of one slot would reach by
// doubling three times (a new array, a copy and often a page step each time).
constexpr uint32_t kFirstRecordSlots = 8;

// The page bytes of a new record's blocks after the record itself: the name, the first value's
// string and the one slot of the value list.
inline uint64_t RecordRestLen(const ZorAbnfStr &stName, const ZorAbnfStr &stValue) {
    return HttpMmBlockLen(stName.ulLen) + HttpDecodeStrLen(stValue.pucData, stValue.pucData + stValue.ulLen) +
           HttpMmBlockLen(sizeof(HttpSmString *));
}

// The page memory of pstMemCp where a new record's blocks (bWithRecord: the record too, else
// the rest after it) may be taken in one step: the memory is page memory whose current page
// holds them apart from the texts, name and value are not empty, and no trace would show the
// separate steps. NULL otherwise.
[[gnu::always_inline]] inline HttpBufMemCb *OneStepPage(HttpMemCp *pstMemCp, const ZorAbnfStr *pstName,
                                                        const ZorAbnfStr *pstValue, bool bWithRecord) {
    HttpBufMemCb *const pstCb = HttpMmPageOf(pstMemCp);
    if (!HttpFuncTraceOff() || pstCb == nullptr || pstName == nullptr || pstName->pucData == nullptr ||
        pstName->ulLen == 0 || pstValue == nullptr || pstValue->pucData == nullptr ||
        pstValue->ulLen == 0)
        return nullptr;
    const uint64_t ullTotal =
        (bWithRecord ? HttpMmBlockLen(sizeof(HttpUndecodeHdr)) : 0) + RecordRestLen(*pstName, *pstValue);
    const HttpDecodePlain stPage = {nullptr, pstCb, nullptr, nullptr};
    if (!HttpDecodePlainRoom(stPage, pstName->pucData, pstName->pucData + pstName->ulLen, ullTotal) ||
        !HttpDecodePlainRoom(stPage, pstValue->pucData, pstValue->pucData + pstValue->ulLen, ullTotal))
        return nullptr;
    return pstCb;
}

// The record {type, name} with its first value, its name, value string and value slot carved
// from pstBlocks, laid out as the name, value and value-list allocations of
// HttpDecodeAddUndecodeHeader lay them (the page is zero-filled). The grower is not told of the
// slot: most types come once, and a second value finds no entry, so the grower gives the list a
// new array of two slots, as it would by doubling the slot it knew.
[[gnu::always_inline]] inline void FillNewRecord(HttpMmRun *pstBlocks, HttpUndecodeHdr *pstRec,
                                                 uint32_t enHdrType, const ZorAbnfStr &stName,
                                                 const ZorAbnfStr &stValue) {
    const HttpSmString stNameStr = {stName.ulLen, HttpMmRunBytes(pstBlocks, stName.pucData, stName.ulLen)};
    HttpSmString *const pstFirst = HttpMmRunString(pstBlocks, stValue.pucData, stValue.pucData + stValue.ulLen);
    auto **const ppstSlot = HttpMmRunRecord<HttpSmString *>(pstBlocks);
    *ppstSlot = pstFirst;
    *pstRec = HttpUndecodeHdr{enHdrType, stNameStr, 1, ppstSlot};
}

// A new record with its first value, the record and the rest of its blocks taken from the
// current page in one step where OneStepPage allows it; NULL, nothing taken, otherwise.
HttpUndecodeHdr *TakeNewRecord(HttpMemCp *pstMemCp, uint32_t enHdrType, const ZorAbnfStr *pstName,
                               const ZorAbnfStr *pstValue) {
    HttpBufMemCb *const pstCb = OneStepPage(pstMemCp, pstName, pstValue, true);
    if (pstCb == nullptr) return nullptr;
    HttpMmRun stBlocks =
        HttpMmPageReserve(pstCb, HttpMmBlockLen(sizeof(HttpUndecodeHdr)) + RecordRestLen(*pstName, *pstValue));
    auto *const pstRec = HttpMmRunRecord<HttpUndecodeHdr>(&stBlocks);
    FillNewRecord(&stBlocks, pstRec, enHdrType, *pstName, *pstValue);
    return pstRec;
}

inline uint32_t AddNewRecord(HttpDecodeInfo *pstDecodeInfo, HttpUndecodeHdr *pstUndecHdr,
                             HttpHdrLst *pstHdrLst);
uint32_t NewRecordByBlocks(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType, const ZorAbnfStr *pstHdrName,
                           const ZorAbnfStr *pstValue, HttpHdrLst *pstHdrLst);

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------------
// Raw values.

uint32_t HttpGetHeaderValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            uint32_t enHdrType, HttpHdrLst *pstHdrLst,
                            const ZorAbnfStr *pstHdrName, ZorAbnfStr *pstValue) {
    HTTP_TRACE();
    // The line as the scanner reads it: escapes never hide its end, and a NUL or a CR or LF
    // outside a line end refuses it.
    ZorAbnfStr stValue = {nullptr, 0};
    if (ZorAbnfGetLine(pstAbnfMsg, &stValue) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get header-value failed when decoding header. FUNC: %s ");
        return HTTP_ERR(kKindEmptyRun);
    }
    (void)ZorAbnfStepEol(pstAbnfMsg);
    if (pstValue != nullptr) *pstValue = stValue;
    return HttpDecodeKeepRawValue(pstDecodeInfo, enHdrType, pstHdrLst, pstHdrName, &stValue);
}

uint32_t HttpDecodeKeepRawValue(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                HttpHdrLst *pstHdrLst, const ZorAbnfStr *pstHdrName,
                                const ZorAbnfStr *pstValue) {
    // One record per type: a record the container already holds (from this decode, or from
    // the head when trailers are read) takes the value.
    HttpUndecodeHdr *pstUndecHdr = FindUndecRecord(pstDecodeInfo, enHdrType, pstHdrLst);
    const ZorAbnfStr &stValue = *pstValue;
    uint32_t ulRet = pstUndecHdr != nullptr ? 0u : HTTP_ERR(kKindNotFound);
    if (ulRet != 0 && HttpDsmGetHdrBitVal(enHdrType, &pstDecodeInfo->stUndecodedHdrBit) != 0) {
        HTTP_LOG_AS(2, "HttpGetHeaderValue", "[HTTP] Get undecode headerlist failed. FUNC: %s ExtInfo: ret=0x%x", ulRet);
        return ulRet;
    }
    if (ulRet == 0) {
        ulRet = HttpDecodeAddUndecodeHeaderValue(pstDecodeInfo, &stValue, pstUndecHdr);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpGetHeaderValue", "[HTTP] Add undecode headerlist failed. FUNC: %s ExtInfo: ret=0x%x", ulRet);
            return ulRet;
        }
    } else {
        ulRet = HttpDecodeAddUndecodeHeader(pstDecodeInfo, enHdrType, pstHdrName, &stValue,
                                            pstHdrLst);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpGetHeaderValue", "[HTTP] Add undecode headerlist failed. FUNC: %s ExtInfo: ret=0x%x", ulRet);
            return ulRet;
        }
    }
    HttpDsmSetHdrBitVal(enHdrType, &pstDecodeInfo->stUndecodedHdrBit, 1);
    return 0;
}

uint32_t HttpDecodeGetUndecodeHeader(uint32_t enHdrType, const HttpHdrLst *pstHdrLst,
                                     HttpUndecodeHdr **ppstUndecHdr) {
    HTTP_TRACE();
    *ppstUndecHdr = nullptr;
    if (pstHdrLst->ppUndecHdrs != nullptr) {
        for (int32_t i = 0; i < pstHdrLst->iNoofUndecHdrs; ++i) {
            HttpUndecodeHdr *pstUndecHdr = pstHdrLst->ppUndecHdrs[i];
            if (pstUndecHdr != nullptr && pstUndecHdr->enHdrType == enHdrType) {
                *ppstUndecHdr = pstUndecHdr;
                return 0;
            }
        }
    }
    return HTTP_ERR(kKindNotFound);
}

uint32_t HttpDecodeAddUndecodeHeader(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                     const ZorAbnfStr *pstHdrName, const ZorAbnfStr *pstValue,
                                     HttpHdrLst *pstHdrLst) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstDecodeInfo->pstMemCp;
    HttpUndecodeHdr *pstUndecHdr = TakeNewRecord(pstMemCp, enHdrType, pstHdrName, pstValue);
    if (__builtin_expect(pstUndecHdr != nullptr, 1)) return AddNewRecord(pstDecodeInfo, pstUndecHdr, pstHdrLst);
    return NewRecordByBlocks(pstDecodeInfo, enHdrType, pstHdrName, pstValue, pstHdrLst);
}

}  // extern "C"

namespace {

// HttpDecodeAddUndecodeHeader where the record is not taken in one step: block by block.
[[gnu::noinline]] uint32_t NewRecordByBlocks(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                             const ZorAbnfStr *pstHdrName, const ZorAbnfStr *pstValue,
                                             HttpHdrLst *pstHdrLst) {
    HttpMemCp *const pstMemCp = pstDecodeInfo->pstMemCp;
    // The record is complete before the list takes it, so a failure leaves the list as it was.
    auto *const pstUndecHdr = static_cast<HttpUndecodeHdr *>(HttpMemCpAlloc(pstMemCp, sizeof(HttpUndecodeHdr)));
    if (pstUndecHdr == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeAddUndecodeHeader",
                 "[HTTP] Create new list for undecode header failed. FUNC: %s ExtInfo: "
                 "ulNoOfHdr=%lu",
                 static_cast<unsigned long>(pstHdrLst->iNoofUndecHdrs));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Mostly the record took a new page, which then holds the rest: taken in one step, as the
    // separate allocations below would take them.
    if (HttpBufMemCb *const pstCb = OneStepPage(pstMemCp, pstHdrName, pstValue, false); pstCb != nullptr) {
        HttpMmRun stBlocks = HttpMmPageReserve(pstCb, RecordRestLen(*pstHdrName, *pstValue));
        FillNewRecord(&stBlocks, pstUndecHdr, enHdrType, *pstHdrName, *pstValue);
        return AddNewRecord(pstDecodeInfo, pstUndecHdr, pstHdrLst);
    }
    *pstUndecHdr = HttpUndecodeHdr{enHdrType, {0, nullptr}, 0, nullptr};
    uint32_t ulRet = HttpCodecCreateStringFromAbnfStr(pstMemCp, pstHdrName, &pstUndecHdr->strHdrName);
    if (ulRet != 0) {
        if (pstHdrName->pucData != nullptr && pstHdrName->ulLen != 0) {
            const zor::LogTextSplit<> stName(pstHdrName->pucData, pstHdrName->ulLen);
            HTTP_LOG_AS(2, "HttpDecodeAddUndecodeHeader",
                     "[HTTP] Create header name string for undecode header failed. FUNC: %s "
                     "ExtInfo: Ret = 0x%x str=%s%c len=%lu",
                     ulRet, stName.head(), stName.last(),
                     static_cast<unsigned long>(pstHdrName->ulLen));
        } else {
            HTTP_LOG_AS(2, "HttpDecodeAddUndecodeHeader",
                     "[HTTP] Create header name string for undecode header failed. FUNC: %s "
                     "ExtInfo: Ret = 0x%x str=%p len=%lu",
                     ulRet, static_cast<const void *>(pstHdrName->pucData),
                     static_cast<unsigned long>(pstHdrName->ulLen));
        }
        return ulRet;
    }
    ulRet = HttpDecodeAddUndecodeHeaderValue(pstDecodeInfo, pstValue, pstUndecHdr);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeAddUndecodeHeader",
                 "[HTTP] Add new header value for undecode header failed. FUNC: %s ExtInfo: "
                 "HttpDecodeAddUndecodeHeaderValue Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    return AddNewRecord(pstDecodeInfo, pstUndecHdr, pstHdrLst);
}

// The new record appended to the container's list and made known to the state's index.
[[gnu::always_inline]] inline uint32_t AddNewRecord(HttpDecodeInfo *pstDecodeInfo, HttpUndecodeHdr *pstUndecHdr,
                      HttpHdrLst *pstHdrLst) {
    HttpMemCp *const pstMemCp = pstDecodeInfo->pstMemCp;
    const uint32_t enHdrType = pstUndecHdr->enHdrType;
    const auto ulNoOfHdr = static_cast<unsigned long>(pstHdrLst->iNoofUndecHdrs);
    const uint32_t ulRet = HttpCodecAddStItemKept(pstMemCp, &pstDecodeInfo->stUndecRoom,
                                                  &pstHdrLst->ppUndecHdrs, &pstHdrLst->iNoofUndecHdrs,
                                                  kFirstRecordSlots);
    if (ulRet != 0) {
        HTTP_LOG_AS(1, "HttpDecodeAddUndecodeHeader",
                    "[HTTP] Create new list for undecode header failed. FUNC: %s ExtInfo: "
                    "ulNoOfHdr=%lu",
                    ulNoOfHdr);
        return ulRet;
    }
    pstHdrLst->ppUndecHdrs[pstHdrLst->iNoofUndecHdrs - 1] = pstUndecHdr;
    // Known at once from here on, where every record before it is known.
    if (enHdrType < sizeof(pstDecodeInfo->aucUndecAt) &&
        pstDecodeInfo->ucUndecKnown == pstHdrLst->iNoofUndecHdrs - 1) {
        pstDecodeInfo->aucUndecAt[enHdrType] = static_cast<uint8_t>(pstHdrLst->iNoofUndecHdrs);
        ++pstDecodeInfo->ucUndecKnown;
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeAddUndecodeHeaderValue(HttpDecodeInfo *pstDecodeInfo, const ZorAbnfStr *pstValue,
                                          HttpUndecodeHdr *pstUndecHdr) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstDecodeInfo->pstMemCp;
    HttpSmString *pstString = nullptr;
    if (pstValue != nullptr && pstValue->pucData != nullptr && pstValue->ulLen != 0) {
        const uint32_t ulRet =
            HttpSmCreateString(pstMemCp, pstValue->pucData, pstValue->ulLen, &pstString);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Create header value string for undecode header failed. FUNC: %s "
                     "ExtInfo: Ret = 0x%x len=%lu",
                     ulRet, static_cast<unsigned long>(pstValue->ulLen));
            return ulRet;
        }
    } else {
        pstString = static_cast<HttpSmString *>(HttpMemCpAlloc(pstMemCp, sizeof(HttpSmString)));
        if (pstString == nullptr) {
            const uint32_t ulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
            HTTP_LOG(2, "[HTTP] Alloc mem fail for Null value of header FUNC: %s ExtInfo: Ret = 0x%x",
                     ulRet);
            return ulRet;
        }
        *pstString = HttpSmString{0, nullptr};
    }
    return AppendValueString(pstMemCp, pstString, pstUndecHdr);
}

// ---------------------------------------------------------------------------------------------
// Repeated list headers.

uint32_t HttpDecodeIsListHdr(uint32_t enHdrType) {
    return (enHdrType >= HTTP_HDR_TYPE_ACCEPT_CHARSET && enHdrType <= HTTP_HDR_TYPE_ACCEPT_PATCH &&
            HttpDsmGetHdrBitVal(enHdrType, &g_singleItemHdrBit) == 0)
               ? 1u
               : 0u;
}

uint32_t HttpDsmGetItemListFromHdr(void *pvNewHdr, void *pvPresentHdr, void ****ppppvPresentItems,
                                   uint32_t **ppulPresentCount, uint32_t *pulNewCount,
                                   void ***pppvNewItems, uint32_t *pbMerged, uint32_t enHdrType) {
    HTTP_TRACE();
    if (HttpDecodeIsListHdr(enHdrType) == 0) {
        *pbMerged = 0;
        return 0;
    }
    if (pvNewHdr == nullptr || pvPresentHdr == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    auto *pstPresent = static_cast<HttpDsmListHdr *>(pvPresentHdr);
    auto *pstNew = static_cast<HttpDsmListHdr *>(pvNewHdr);
    // Items without an array: nothing could be taken from them.
    if (pstNew->ulCount != 0 && pstNew->ppvItems == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *ppppvPresentItems = &pstPresent->ppvItems;
    *ppulPresentCount = &pstPresent->ulCount;
    *pulNewCount = pstNew->ulCount;
    *pppvNewItems = pstNew->ppvItems;
    return 0;
}

uint32_t HttpDecodeAddExistedHdrItemToMsg(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                          void *pvNewHdr, uint32_t *pbMerged,
                                          HttpHdrLst *pstHdrLst) {
    HTTP_TRACE();
    *pbMerged = 0;
    void *pvPresentHdr = HttpDsmGetHdrFromHdrLst(enHdrType, pstHdrLst);
    if (pvPresentHdr == nullptr) return 0;
    void ***pppvItems = nullptr;
    uint32_t *pulCount = nullptr;
    uint32_t ulNewCount = 0;
    void **ppvNewItems = nullptr;
    uint32_t bIsList = 1;
    uint32_t ulRet = HttpDsmGetItemListFromHdr(pvNewHdr, pvPresentHdr, &pppvItems, &pulCount,
                                               &ulNewCount, &ppvNewItems, &bIsList, enHdrType);
    if (ulRet != 0 || bIsList == 0) return ulRet;
    // One slot at a time through the grower; inside a decode it doubles, so merging many lines
    // stays linear.
    for (uint32_t i = 0; i < ulNewCount; ++i) {
        ulRet = HttpCodecAddStItem(pstDecodeInfo->pstMemCp, pppvItems, pulCount);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Add header item to repeated header fail. FUNC: %s ExtInfo: Ret=0x%X "
                     "type=%d NoOfItem=%lu",
                     ulRet, static_cast<int>(enHdrType), static_cast<unsigned long>(i));
            return ulRet;
        }
        (*pppvItems)[*pulCount - 1] = ppvNewItems[i];
    }
    *pbMerged = 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Storing a value.

uint32_t HttpDecodeSetHdr(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType, void *pvHdr,
                          HttpHdrLst *pstHdrLst) {
    HTTP_TRACE();
    const uint32_t ulAt = (enHdrType < kSlots.aucAt.size()) ? kSlots.aucAt[enHdrType] : 0u;
    if (ulAt == 0) return HttpDecAddItemAndSetHdr(pstDecodeInfo, enHdrType, pvHdr, pstHdrLst);
    // The slot is a pointer to the type's record: the value pointer's bytes go there.
    std::memcpy(reinterpret_cast<uint8_t *>(pstHdrLst) + ulAt, &pvHdr, sizeof(pvHdr));
    SetPresent(pstDecodeInfo, enHdrType, pstHdrLst);
    return 0;
}

uint32_t HttpDecAddItemAndSetHdr(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType, void *pvHdr,
                                 HttpHdrLst *pstHdrLst) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstDecodeInfo->pstMemCp;
    auto *pstWrapper =
        static_cast<HttpHdrWrapper *>(HttpMemCpAlloc(pstMemCp, sizeof(HttpHdrWrapper)));
    if (pstWrapper == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for header-wraper failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *pstWrapper = HttpHdrWrapper{enHdrType, pvHdr};
    const uint32_t ulRet = HttpCodecAddStItem(pstMemCp, &pstHdrLst->ppstOtherSupportHdr,
                                              &pstHdrLst->ulNoOfOtherSupportHdr);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Add header to other supported headerlist failed. FUNC: %s ExtInfo: "
                 "HttpCodecAddStItem return=0x%x",
                 ulRet);
        return ulRet;
    }
    pstHdrLst->ppstOtherSupportHdr[pstHdrLst->ulNoOfOtherSupportHdr - 1] = pstWrapper;
    SetPresent(pstDecodeInfo, enHdrType, pstHdrLst);
    return 0;
}

}  // extern "C"
