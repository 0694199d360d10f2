// Upgrade values: copy and clear.
#include "values_warning.h"

// Copies and clears Upgrade headers, which are lists of values that each point to a product. The
// header copy runs the item copy through CopyListAt and picks one of three log texts according to
// where the copy stopped. The item copy leaves the product's contents to CopyProduct, and
// ClearProduct is its counterpart when a value is cleared.
HTTP_SOURCE_FILE(112, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;
using zor::dsm::LogPtr;

extern "C" {

uint32_t HttpDsmCopyUpgradeVal(const HttpUpgradeVal *pstInUpgradeVal, HttpMemCp *pstMemCp,
                               HttpUpgradeVal *pstOutUpgradeVal) {
    HTTP_TRACE();
    // The product is mandatory here, so a value without one is refused like a null value. The null
    // test on the value must come first, since the second test reads through it.
    if (pstInUpgradeVal == nullptr || pstInUpgradeVal->pstProduct == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInUpgradeVal = %p, pstMemCp = %p, "
                 "pstOutUpgradeVal = %p",
                 LogPtr(pstInUpgradeVal), LogPtr(pstMemCp), LogPtr(pstOutUpgradeVal));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulRet =
        zor::dsm::CopyProduct(pstInUpgradeVal->pstProduct, pstMemCp, &pstOutUpgradeVal->pstProduct);
    // CopyProduct reports lack of memory as a bare kind; it is wrapped here, while other failures
    // are logged below and returned unchanged.
    if (ulRet == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInUpgradeVal = %p, pstMemCp = %p, "
                 "pstOutUpgradeVal = %p",
                 LogPtr(pstInUpgradeVal), LogPtr(pstMemCp), LogPtr(pstOutUpgradeVal));
        return HTTP_ERR(ulRet);
    }
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInUpgradeVal = %p, "
                 "pstMemCp = %p, pstOutUpgradeVal = %p",
                 LogPtr(pstInUpgradeVal), LogPtr(pstMemCp), LogPtr(pstOutUpgradeVal));
    }
    return ulRet;
}

uint32_t HttpDsmCopyUpgrade(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInUpgrade = static_cast<const HttpUpgradeHdr *>(pvIn);
    auto *pstOutUpgrade = static_cast<HttpUpgradeHdr *>(pvOut);
    // An empty header keeps this kind, skips the list copy and is reported below as an invalid
    // parameter.
    uint32_t ulRet = HTTP_KIND_INVALID_PARAM;
    ListStop stStop;
    if (pstInUpgrade->ulNoOfUpgradeVal != 0 && pstInUpgrade->ppstUpgradeVal != nullptr) {
        // A null item reaches the item copy, which refuses it.
        ulRet = zor::dsm::CopyListAt(pstInUpgrade->ulNoOfUpgradeVal, pstInUpgrade->ppstUpgradeVal,
                                     pstMemCp, &pstOutUpgrade->ulNoOfUpgradeVal,
                                     &pstOutUpgrade->ppstUpgradeVal, HttpDsmCopyUpgradeVal, &stStop,
                                     true);
        // On success the count and array have gone out through the addresses passed in, so nothing
        // is left to set here.
        if (ulRet == 0) return 0;
    }
    const char *pcFmt = zor::dsm::ListStopText(
        ulRet, stStop,
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInUpgrade = %p, pstMemCp = %p, "
        "pstOutUpgrade = %p",
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInUpgrade = %p, pstMemCp = %p, "
        "pstOutUpgrade = %p",
        "[HTTP] HttpDsmCopyUpgradeVal return fail FUNC: %s ExtInfo: pstInUpgrade = %p, "
        "pstMemCp = %p, pstOutUpgrade = %p");
    // All three texts expect input, memory and output in this order, which lets one call serve
    // each outcome.
    HTTP_LOG(2, pcFmt, LogPtr(pstInUpgrade), LogPtr(pstMemCp), LogPtr(pstOutUpgrade));
    return HTTP_ERR_OR_CODE(ulRet);
}

// Reads the value unchecked, so it must not be null. It gives back the product but not the value's
// own block.
void HttpDsmClearUpgradeVal(HttpMemCp *pstMemCp, HttpUpgradeVal *pstUpgradeVal) {
    HTTP_TRACE();
    zor::dsm::ClearProduct(pstMemCp, &pstUpgradeVal->pstProduct);
    // Zeroing wipes the product pointer, so it has to wait until the product is cleared.
    HTTP_DSM_ZERO_RECORD(pstUpgradeVal);
}

void HttpDsmClearUpgrade(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstUpgrade = static_cast<HttpUpgradeHdr *>(pvValue);
    // The list must be cleared before the header is zeroed, as its count and array pointer are the
    // only way to the values from here.
    zor::dsm::ClearList(pstMemCp, &pstUpgrade->ulNoOfUpgradeVal, &pstUpgrade->ppstUpgradeVal,
                        HttpDsmClearUpgradeVal);
    HTTP_DSM_ZERO_RECORD(pstUpgrade);
}

}  // extern "C"
