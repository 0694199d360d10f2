// IP address and end-point comparison for matching links, groups and local addresses.
#include <cstring>

#include "diag.h"

HTTP_SOURCE_FILE(100, HTTP_LOGMOD_UTIL)

extern "C" {

// Compares the first four address bytes only and does not look at the type, which HttpIpAddrIsSame
// checks beforehand.
uint32_t HttpIpv4AddrIsSame(const HttpIpAddr *pstA, const HttpIpAddr *pstB) {
    return std::memcmp(pstA->aucAddr, pstB->aucAddr, 4) == 0 ? 1 : 0;
}

uint32_t HttpIpv6AddrIsSame(const HttpIpAddr *pstA, const HttpIpAddr *pstB) {
    // Equal address bytes under different scope ids count as different addresses.
    if (pstA->ulScopeId != pstB->ulScopeId) return 0;
    int32_t iResult = 0;
    // A non-zero return of the host's compare means the compare failed: not the same.
    if (g_httpSmpSspInfo.pfnMemCmp(pstA->aucAddr, pstB->aucAddr, 16, &iResult) != 0) return 0;
    return iResult == 0 ? 1 : 0;
}

uint32_t HttpIpAddrIsSame(const HttpIpAddr *pstA, const HttpIpAddr *pstB) {
    if (pstA->enAddrType != pstB->enAddrType) return 0;
    if (pstA->enAddrType == HTTP_IP_ADDR_IPV4) return HttpIpv4AddrIsSame(pstA, pstB);
    if (pstA->enAddrType == HTTP_IP_ADDR_IPV6) return HttpIpv6AddrIsSame(pstA, pstB);
    // Two addresses of the same but unsupported type are never the same, even when identical.
    return 0;
}

// Ports count only when ulCmpPort is exactly 1; any other value ignores them.
uint32_t HttpEndPointIsSame(const HttpEndPointAddr *pstA, const HttpEndPointAddr *pstB,
                            uint32_t ulCmpPort) {
    if (ulCmpPort == 1 && pstA->iPort != pstB->iPort) return 0;
    if (pstA->ulIpAddrNum != pstB->ulIpAddrNum) return 0;
    // Must precede the null check, so that two end points without addresses match even when their
    // list pointers are null.
    if (pstA->ulIpAddrNum == 0) return 1;
    if (pstA->pstIpAddrList == nullptr || pstB->pstIpAddrList == nullptr) return 0;
    // Each address of A may match at any position in B, so order is irrelevant: {x, y} matches {y,
    // x}.
    for (uint32_t i = 0; i < pstA->ulIpAddrNum; ++i) {
        bool bFound = false;
        for (uint32_t j = 0; j < pstB->ulIpAddrNum && !bFound; ++j)
            bFound = HttpIpAddrIsSame(&pstA->pstIpAddrList[i], &pstB->pstIpAddrList[j]) == 1;
        if (!bFound) return 0;
    }
    return 1;
}

// Requires exactly one address and a list to hold it; the address type, its bytes and the port are
// not examined.
uint32_t HttpUtilEndPointAddrIsValid(const HttpEndPointAddr *pstEp) {
    if (pstEp == nullptr || pstEp->ulIpAddrNum != 1 || pstEp->pstIpAddrList == nullptr) return 0;
    return 1;
}

}  // extern "C"
