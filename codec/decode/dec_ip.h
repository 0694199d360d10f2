// Readers of the IPv4 and IPv6 text of a host. Their failures make the host-port reader fall
// back to its next choice; none is logged.
#ifndef ZOR_CODEC_DEC_IP_H
#define ZOR_CODEC_DEC_IP_H

#include <cstdint>

#include "zor_abnf.h"
#include "zorhttp/dsm_records.h"

struct HttpDecodeInfo;

extern "C" {

// A dotted IPv4 address at the cursor into address bytes 0 to 3, host type 2; kind 1 when there
// is none (nothing is consumed or written then).
[[nodiscard]] uint32_t HttpDecodeIpv4(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpHostPort *pstHostPort);
// An IPv6 address (the '[' before it consumed) and an optional "/" scope: host type 3, or 4
// with a dotted IPv4 tail; ulScopeId 0xFFFFFFFF without a scope. The closing ']' is the
// caller's. On failure the 16 address bytes are as they were.
[[nodiscard]] uint32_t HttpDecodeIpv6(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpHostPort *pstHostPort);
// Converts a whole IPv6 text; writes the 16 bytes only when it is valid, and sets enHostType
// of pstHostPort (may be NULL) to 4 when the text ends in a dotted IPv4 address.
[[nodiscard]] uint32_t HttpDecodeConvertStrToIpv6(const uint8_t *pucText, uint32_t ulLen,
                                                  uint8_t aucAddr[16], HttpHostPort *pstHostPort);
// Converts a dotted IPv4 text (four octets of 1 to 3 digits, 0 to 255, leading zeros allowed);
// the text after the fourth octet is not examined. Writes the 4 bytes only on success.
[[nodiscard]] uint32_t HttpDecodeConvertStrToIpv4(const uint8_t *pucText, uint32_t ulLen,
                                                  uint8_t aucAddr[4]);
// As HttpDecodeConvertStrToIpv4; *pulUsed (may be NULL) is the length of the dotted text read.
[[nodiscard]] uint32_t HttpDecodeScanDottedIpv4(const uint8_t *pucText, uint32_t ulLen,
                                                uint8_t aucAddr[4], uint32_t *pulUsed);

}  // extern "C"

#endif
