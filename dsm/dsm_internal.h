// Internal interface of the message model: the module state, the header type registry and the
// message-level operations the codec, core and cache call.
#ifndef ZOR_DSM_DSM_INTERNAL_H
#define ZOR_DSM_DSM_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsm_records.h"
#include "zorhttp/dsm.h"

// Copy and clear operations of header values, as the registry calls them.
//
// Agreement for every header value's operations: they are declared and defined with void
// pointers, so the registry holds them without casts:
//   extern "C" uint32_t HttpDsmCopyX(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
//   extern "C" void HttpDsmClearX(HttpMemCp *pstMemCp, void *pvValue);
// A copy deep-copies every part of the source into the destination record from the memory
// control and stops at the first failure; a clear frees what lies below the record through the
// memory control and zeroes the record (the record itself stays).
typedef uint32_t (*HttpDsmCopyHdrFunc)(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
typedef void (*HttpDsmClearHdrFunc)(HttpMemCp *pstMemCp, void *pvValue);

struct HttpDsmHdrInfo {
    uint32_t enHdrType;  // equal to the row index
    uint32_t ulHdrSize;  // size of the type's value record
    HttpDsmCopyHdrFunc pfHttpCopyHdr;
    HttpDsmClearHdrFunc pfHttpClearHdr;  // NULL when the record holds nothing to free
};

struct HttpDsmInfo {
    HttpDsmHdrInfo astHdrInfo[HTTP_HDR_TYPE_BUTT];
    HttpHdrBit aulSingleItemHdrBit;
    // Page sizes of new messages, (first page << 16) | further pages, one word so that a reader
    // on another thread never sees one size of an old pair and one of a new (each fits 16 bits).
    std::atomic<uint32_t> ulBufMemPageSizes;
    int32_t ulInitCount;
};

// Every list header's value record begins with {u32 count, array of item pointers}.
struct HttpDsmListHdr {
    uint32_t ulCount;
    void **ppvItems;
};

// Store function of the put table: (message, value, type - 2); 1 when it stored the value.
typedef uint32_t (*HttpDsmSetHdrToMsgFunc)(HttpMsg *pstHttpMsg, void *pvHdr, uint32_t ulIndex);
struct HttpDsmSetHdrToMsgCllbk {
    uint32_t enHdrType;
    HttpDsmSetHdrToMsgFunc pfnSetHdr;
};

inline constexpr uint32_t kHttpDsmMinPageSize = 256;
inline constexpr uint32_t kHttpDsmMaxPageSize = 10240;
inline constexpr int32_t kHttpDsmMaxExtHdrs = 2000;

// The page sizes new messages and transactions take, read as one pair.
struct HttpDsmPageSizes {
    uint32_t ulBufMemInitPageSize;
    uint32_t ulBufMemGrowPageSize;
};

extern "C" {

extern HttpDsmInfo g_httpDsmInfo;
extern const HttpDsmSetHdrToMsgCllbk
    g_HttpDsmSetHdrToMsgCllbkFuncCllbkFuncSt[HTTP_HDR_TYPE_BUTT + 1];

// Module state.
[[nodiscard]] uint32_t HttpDsmInit(uint32_t ulBufMemInitPageSize, uint32_t ulBufMemGrowPageSize);
void HttpDsmDeInit(void);
uint32_t HttpDsmIsHeaderSingleton(uint32_t enHdrType);
// Both page sizes as one pair; the setter checks each (256 to 10240, kind 4) and changes
// nothing on a refusal.
HttpDsmPageSizes HttpDsmGetPageSizes(void);
[[nodiscard]] uint32_t HttpDsmSetPageSizes(uint32_t ulBufMemInitPageSize,
                                           uint32_t ulBufMemGrowPageSize);

// Messages.
[[nodiscard]] uint32_t HttpDsmCloneMsg(uint32_t bWithBody, const HttpMsg *pSrcHttpMsg,
                                       HttpMsg **ppDestHttpMsg);
[[nodiscard]] uint32_t HttpDsmCopyHttpMsg(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                                          HttpMsg *pDestHttpMsg);
[[nodiscard]] uint32_t HttpDsmCopyStartLine(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                                            HttpMsg *pDestHttpMsg);
[[nodiscard]] uint32_t HttpDsmCopyUriStr(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                                         HttpMsg *pDestHttpMsg);
[[nodiscard]] uint32_t HttpDsmCopyRemoteAddr(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                                             HttpMsg *pDestHttpMsg);

// Headers of a message.
[[nodiscard]] uint32_t HttpDsmSetHdrToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg, void *pstHdr);
HttpHdrWrapper *HttpDsmAddSupportedHdrWrapperToMsg(HttpMsg *pstHttpMsg);
void *HttpDsmGetHdrFromMsg(uint32_t enHdrType, const HttpMsg *pstHttpMsg);
void *HttpDsmGetHdrFromHdrLst(uint32_t enHdrType, const HttpHdrLst *pstHdrLst);
uint32_t HttpDsmRmvHdrFromMsgByType(uint32_t enHdrType, HttpMsg *pstHttpMsg);
[[nodiscard]] uint32_t HttpDsmAppendHdrItemToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg,
                                                 void *pstHdrItem);
[[nodiscard]] uint32_t HttpDsmAppendPrependHdrItemToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg,
                                                        void *pstHdrItem, uint32_t bAppend);
[[nodiscard]] uint32_t HttpDsmAppendPrependHdrItemToHdr(uint32_t enHdrType, HttpMemCp *pstMemcp,
                                                        void *pstHdrItem, uint32_t bAppend,
                                                        void *pstHdr);
// The bit of a type without the type check, for a caller that has proven 1 <= enHdrType <=
// kHttpDsmMaxBitType.
inline constexpr uint32_t kHttpDsmMaxBitType = sizeof(HttpHdrBit::aulHdrBit) * 8;
inline uint32_t HttpDsmHdrBitOf(uint32_t enHdrType, const HttpHdrBit *pstHdrBit) {
    const uint32_t ulBit = enHdrType - 1;
    return (pstHdrBit->aulHdrBit[ulBit / 32] >> (ulBit % 32)) & 1u;
}
inline void HttpDsmHdrBitPut(uint32_t enHdrType, HttpHdrBit *pstHdrBit, uint32_t ulValue) {
    const uint32_t ulBit = enHdrType - 1;
    const uint32_t ulMask = 1u << (ulBit % 32);
    if (ulValue == 1)
        pstHdrBit->aulHdrBit[ulBit / 32] |= ulMask;
    else
        pstHdrBit->aulHdrBit[ulBit / 32] &= ~ulMask;
}
// The checked forms: a type outside 1..kHttpDsmMaxBitType reads 0 and writes nothing. Inline:
// every header line asks them a few times.
inline uint32_t HttpDsmGetHdrBitVal(uint32_t enHdrType, const HttpHdrBit *pstHdrBit) {
    if (enHdrType == 0 || enHdrType > kHttpDsmMaxBitType) return 0;
    return HttpDsmHdrBitOf(enHdrType, pstHdrBit);
}
inline void HttpDsmSetHdrBitVal(uint32_t enHdrType, HttpHdrBit *pstHdrBit, uint32_t ulValue) {
    if (enHdrType == 0 || enHdrType > kHttpDsmMaxBitType) return;
    HttpDsmHdrBitPut(enHdrType, pstHdrBit, ulValue);
}

// Extension, undecoded and header-list copies; type 1's registry operations.
[[nodiscard]] uint32_t HttpDsmCopyExtensionHdr(const void *pvIn, HttpMemCp *pstMemCp,
                                               void *pvOut);
void HttpDsmClearExtensionHdr(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCloneExtHdrToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg,
                                               const HttpExtHdr *pstSrcHdr);
[[nodiscard]] uint32_t HttpDsmCopyHeaders(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                                          HttpMsg *pDestHttpMsg);
[[nodiscard]] uint32_t HttpDsmCopyExtendHeaders(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                                                HttpMsg *pDestHttpMsg);
[[nodiscard]] uint32_t HttpDsmCopyExtHdrListToMsg(int32_t iNoofExtHdrs,
                                                  HttpExtHdr *const *ppExtHdrs,
                                                  HttpMsg *pstHttpMsg);
[[nodiscard]] uint32_t HttpDsmCopyUndecodeHdrToMsg(int32_t iNoofUndecHdrs,
                                                   HttpUndecodeHdr *const *ppUndecHdrs,
                                                   HttpMsg *pstHttpMsg);
// Copies the value texts of source record iIndex into destination record iIndex.
[[nodiscard]] uint32_t HttpDsmCopyUndecodeHdrValueToMsg(int32_t iNoofUndecHdrs,
                                                        HttpUndecodeHdr *const *ppUndecHdrs,
                                                        HttpMsg *pstHttpMsg,
                                                        HttpUndecodeHdr **ppDstUndecHdrs,
                                                        int32_t iIndex);

}  // extern "C"

static_assert(sizeof(HttpHdrBit) == 8, "a header set is two u32 words");
static_assert(offsetof(HttpDsmListHdr, ppvItems) == sizeof(uint32_t) ||
                  offsetof(HttpDsmListHdr, ppvItems) == alignof(void *),
              "list records begin {u32 count, array of item pointers}");

#endif
