// Copies and clears of the Warning, Expect, User-Agent and Upgrade values, and the merge of
// Warning values that the response cache uses. The copy and clear pairs named by the header
// type registry take void pointers; the item operations below them take typed records.
#ifndef ZOR_DSM_VALUES_WARNING_H
#define ZOR_DSM_VALUES_WARNING_H

#include <cstddef>
#include <cstdint>

#include "dsm_copy.h"
#include "dsm_records.h"
#include "zorhttp/dsm_warning.h"

// A merge never makes a Warning value hold more than this many warning-values.
inline constexpr uint32_t kHttpDsmMaxWarningNum = 16;

extern "C" {

// Warning.
[[nodiscard]] uint32_t HttpDsmCopyWarning(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearWarning(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyWarningValue(const HttpWarningValue *pstInWarningValue,
                                               HttpMemCp *pstMemCp,
                                               HttpWarningValue *pstOutWarningValue);

// Adds to pstDstWarning the source values whose warn-code it lacks, up to 16 values in all.
// The destination's array is replaced only when the whole merged array was built; after a
// failure it holds its old values, and what the failed merge allocated is released again.
uint32_t HttpDsmCopyNonExistWarning(const HttpWarningHdr *pstSrcWarning, HttpMemCp *pstMemCp,
                                    HttpWarningHdr *pstDstWarning);
// Chooses the source positions to add (at most ulLimit values in the merged list).
void HttpDsmCopyNonExistWarningGetList(const HttpWarningHdr *pstSrcWarning,
                                       const HttpWarningHdr *pstDstWarning, uint32_t *pulCount,
                                       uint32_t *pulIndexList, uint32_t ulLimit);
// Fills ppstNewArray (ulNewCount slots): deep copies of the first ulOldCount destination values,
// then of the chosen source values in the order of pulIndexList.
[[nodiscard]] uint32_t HttpDsmCopyAllNonExistWarnings(
    uint32_t ulNewCount, const HttpWarningHdr *pstDstWarning, HttpMemCp *pstMemCp,
    const HttpWarningHdr *pstSrcWarning, uint32_t ulOldCount, HttpWarningValue **ppstNewArray,
    const uint32_t *pulIndexList);

// Expect.
[[nodiscard]] uint32_t HttpDsmCopyExpect(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearExpect(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyAllExpections(uint32_t ulCount, const HttpExpectHdr *pstInExpect,
                                                HttpExpectHdr *pstOutExpect, HttpMemCp *pstMemCp);
[[nodiscard]] uint32_t HttpDsmCopyExpectExt(const HttpExpectExt *pstInExpectExt,
                                            HttpMemCp *pstMemCp, HttpExpectExt *pstOutExpectExt);
void HttpDsmClearExpectExt(HttpMemCp *pstMemCp, HttpExpectExt *pstExpectExt);

// User-Agent.
[[nodiscard]] uint32_t HttpDsmCopyUserAgent(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearUserAgent(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyUserAgentVal(const HttpUserAgentVal *pstInUserAgentVal,
                                               HttpMemCp *pstMemCp,
                                               HttpUserAgentVal *pstOutUserAgentVal);
[[nodiscard]] uint32_t HttpDsmCopyUserAgentProductVal(const HttpUserAgentVal *pstInUserAgentVal,
                                                      HttpMemCp *pstMemCp,
                                                      HttpUserAgentVal *pstOutUserAgentVal);
void HttpDsmClearUserAgentVal(HttpMemCp *pstMemCp, HttpUserAgentVal *pvUserAgentVal);
void HttpDsmClearUserAgentProduct(HttpMemCp *pstMemCp, HttpUserAgentVal *pstUserAgentVal);

// Upgrade.
[[nodiscard]] uint32_t HttpDsmCopyUpgrade(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearUpgrade(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyUpgradeVal(const HttpUpgradeVal *pstInUpgradeVal,
                                             HttpMemCp *pstMemCp,
                                             HttpUpgradeVal *pstOutUpgradeVal);
void HttpDsmClearUpgradeVal(HttpMemCp *pstMemCp, HttpUpgradeVal *pstUpgradeVal);

}  // extern "C"

namespace zor::dsm {

// Deep copy of a product into a new record: the name is required, the version optional.
// Returns 0, a bare kind 7 (a record not allocated) or the string copy's code.
[[nodiscard]] inline uint32_t CopyProduct(const HttpProduct *pstIn, HttpMemCp *pstMemCp,
                                          HttpProduct **ppstOut) {
    auto *pstOut = AllocZero<HttpProduct>(pstMemCp);
    *ppstOut = pstOut;
    if (pstOut == nullptr) return HTTP_KIND_MALLOC_FAILED;
    uint32_t ulRet = CopyStrRequired(pstIn->pstrProductName, pstMemCp, &pstOut->pstrProductName);
    if (ulRet != 0) return ulRet;
    return CopyStrOptional(pstIn->pstrProductVersion, pstMemCp, &pstOut->pstrProductVersion);
}

// Releases a product's strings and record and clears the pointer.
inline void ClearProduct(HttpMemCp *pstMemCp, HttpProduct **ppstProduct) {
    if (*ppstProduct == nullptr) return;
    ClearStr(pstMemCp, &(*ppstProduct)->pstrProductName);
    ClearStr(pstMemCp, &(*ppstProduct)->pstrProductVersion);
    Release(pstMemCp, *ppstProduct);
    *ppstProduct = nullptr;
}

}  // namespace zor::dsm

static_assert(offsetof(HttpWarningValue, stWarnAgent) == alignof(void *),
              "the warn-agent follows the warn-code");
static_assert(sizeof(HttpWarningValue) == 2 * sizeof(HttpSmString *) + sizeof(HttpSmString) +
                                              alignof(void *),
              "warning-value: code, embedded agent, text, date");
static_assert(offsetof(HttpExpectExt, ulNoOfParameter) == sizeof(HttpNameValue),
              "the parameters follow the embedded name-value");
static_assert(sizeof(HttpUserAgentVal) == 2 * alignof(void *), "type word, one pointer word");
static_assert(sizeof(HttpUpgradeVal) == sizeof(void *), "an upgrade item is one pointer");
static_assert(offsetof(HttpWarningHdr, ppstWarningValue) == alignof(void *) &&
                  offsetof(HttpExpectHdr, ppstExpect) == alignof(void *) &&
                  offsetof(HttpUserAgentHdr, ppstUserAgentVal) == alignof(void *) &&
                  offsetof(HttpUpgradeHdr, ppstUpgradeVal) == alignof(void *),
              "list records begin {u32 count, array of item pointers}");

#endif
