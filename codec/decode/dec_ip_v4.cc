// Dotted IPv4 text: the host-port reader's first choice, and the dotted tail of an IPv6 text.
#include <cstring>

#include "dec_ip.h"
#include "decode_state.h"
#include "diag.h"

// Reads dotted IPv4 by two separate routes: from the scanner's cursor into a host record, or from
// a plain buffer with a bounded digit loop. The buffer scan stops after the fourth octet and can
// report how far it got, leaving the caller to judge leftover text.
HTTP_SOURCE_FILE(91, HTTP_LOGMOD_CODEC)

namespace {
constexpr uint32_t kKindFailed = 1;
constexpr uint32_t kKindBadIpv4 = 441;
constexpr uint32_t kOctets = 4;
constexpr uint32_t kOctetDigits = 3;
}  // namespace

extern "C" {

uint32_t HttpDecodeIpv4(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                        HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    (void)pstDecodeInfo;
    uint8_t aucAddr[kOctets];
    if (ZorAbnfGetIpV4(pstAbnfMsg, aucAddr) != ZOR_ABNF_OK) return HTTP_ERR(kKindFailed);
    // Copied only after the read succeeded, so a failed attempt leaves the record's address bytes
    // intact for the next choice.
    HTTP_MEMCPY_S(pstHostPort->uHostContent.aucIpAddr, sizeof(pstHostPort->uHostContent.aucIpAddr),
                  aucAddr, sizeof(aucAddr));
    pstHostPort->enHostType = HTTP_HOST_TYPE_IPV4;
    return 0;
}

uint32_t HttpDecodeScanDottedIpv4(const uint8_t *pucText, uint32_t ulLen, uint8_t aucAddr[4],
                                  uint32_t *pulUsed) {
    HTTP_TRACE();
    if (pucText == nullptr || ulLen == 0 || aucAddr == nullptr) return HTTP_ERR(kKindBadIpv4);
    uint8_t aucOctet[kOctets];
    uint32_t i = 0;
    for (uint32_t k = 0; k < kOctets; ++k) {
        if (k != 0) {
            if (i >= ulLen || pucText[i] != '.') return HTTP_ERR(kKindBadIpv4);
            ++i;
        }
        const uint32_t ulStart = i;
        uint32_t ulValue = 0;
        while (i < ulLen && i - ulStart < kOctetDigits && pucText[i] >= '0' && pucText[i] <= '9') {
            ulValue = ulValue * 10 + static_cast<uint32_t>(pucText[i] - '0');
            ++i;
        }
        if (i == ulStart || ulValue > 255) return HTTP_ERR(kKindBadIpv4);
        aucOctet[k] = static_cast<uint8_t>(ulValue);
    }
    std::memcpy(aucAddr, aucOctet, sizeof(aucOctet));
    // The IPv6 tail compares this with its own length to reject trailing text.
    if (pulUsed != nullptr) *pulUsed = i;
    return 0;
}

uint32_t HttpDecodeConvertStrToIpv4(const uint8_t *pucText, uint32_t ulLen, uint8_t aucAddr[4]) {
    HTTP_TRACE();
    return HttpDecodeScanDottedIpv4(pucText, ulLen, aucAddr, nullptr);
}

}  // extern "C"
