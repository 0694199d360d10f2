// IPv6 text of a host in brackets: the longest run of IPv6 characters converted by a parser of
// our own (colon-hexadecimal groups, at most one "::", an optional dotted IPv4 tail), then an
// optional "/" scope.
//
// The parser works on a 16-byte scratch address and copies it out only when the whole text is
// valid. A forward pass converts the groups before a "::" from the left; after the "::" a
// backward pass converts the rest from the right, so the zero groups that "::" stands for fall
// in between. Every write into the scratch address checks its index, whatever the text.
#include <cstring>

#include "codec_tables.h"
#include "dec_ip.h"
#include "decode_state.h"
#include "diag.h"

HTTP_SOURCE_FILE(92, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindFailed = 1;
constexpr uint32_t kKindNoNumber = 411;
constexpr uint32_t kKindBadIpv6 = 437;
constexpr uint32_t kKindBadIpv4 = 441;
constexpr uint32_t kAddrLen = 16;
constexpr uint32_t kLastGroup = 7;
constexpr uint32_t kGroupDigits = 4;
constexpr uint32_t kTailByte = 12;  // a dotted tail fills bytes 12 to 15
constexpr uint32_t kNoScope = 0xFFFFFFFFu;

struct Ipv6Parse {
    const uint8_t *pucText;
    uint32_t ulLen;
    uint8_t aucAddr[kAddrLen];  // scratch: all zero at the start
    uint32_t ulColonCnt;        // colons met by the forward pass
    uint32_t ulGroupIdx;        // next group of the forward pass
    bool bDoubleColon;
    bool bBeginsDoubleColon;
    bool bDottedTail;
};

int32_t HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One nibble into the scratch address; false (nothing written) when the index is outside it.
bool PutNibble(Ipv6Parse *pstParse, int32_t lByteIdx, bool bHigh, uint32_t ulValue) {
    if (lByteIdx < 0 || lByteIdx >= static_cast<int32_t>(kAddrLen)) return false;
    uint8_t &b = pstParse->aucAddr[lByteIdx];
    b = bHigh ? static_cast<uint8_t>((b & 0x0Fu) | (ulValue << 4))
              : static_cast<uint8_t>((b & 0xF0u) | ulValue);
    return true;
}

// The dotted IPv4 tail from ulStart to the end of the text into bytes 12 to 15. The tail must
// be the whole rest of the text: an address followed by more text is no IPv6 address.
uint32_t HttpEncounterAndDecodeIpv4(Ipv6Parse *pstParse, uint32_t ulStart) {
    HTTP_TRACE();
    uint8_t aucTail[4];
    uint32_t ulUsed = 0;
    const uint32_t ulTailLen = pstParse->ulLen - ulStart;
    const uint32_t ulRet =
        HttpDecodeScanDottedIpv4(pstParse->pucText + ulStart, ulTailLen, aucTail, &ulUsed);
    if (ulRet != 0) return ulRet;
    if (ulUsed != ulTailLen) return HTTP_ERR(kKindBadIpv4);
    std::memcpy(pstParse->aucAddr + kTailByte, aucTail, sizeof(aucTail));
    pstParse->bDottedTail = true;
    return 0;
}

// One group of the forward pass, text [ulStart, ulEnd) of 1 to 4 characters, into the two
// bytes of the next group index, from its last digit backwards.
uint32_t HttpDecodeConvertStrToIpv6ProcessUpperLowerBits(Ipv6Parse *pstParse, uint32_t ulStart,
                                                         uint32_t ulEnd) {
    HTTP_TRACE();
    if (pstParse->ulGroupIdx > kLastGroup) return HTTP_ERR(kKindBadIpv6);
    const int32_t lLowByte = static_cast<int32_t>(2 * pstParse->ulGroupIdx + 1);
    for (uint32_t k = 0; k < ulEnd - ulStart; ++k) {
        const int32_t lValue = HexValue(pstParse->pucText[ulEnd - 1 - k]);
        if (lValue < 0) return HTTP_ERR(kKindBadIpv6);
        if (!PutNibble(pstParse, lLowByte - static_cast<int32_t>(k / 2), (k % 2) != 0,
                       static_cast<uint32_t>(lValue))) {
            return HTTP_ERR(kKindBadIpv6);
        }
    }
    return 0;
}

// Walks from the last character back to ulPos (the second ':' of the "::"), filling groups
// from byte 15 down, and counts the colons after the "::" (the one at ulPos included).
uint32_t HttpDecodeReverseParseIpv6String(Ipv6Parse *pstParse, uint32_t ulPos,
                                          uint32_t *pulColonsAfter) {
    HTTP_TRACE();
    const uint8_t *pucText = pstParse->pucText;
    int32_t lSlot = static_cast<int32_t>(kLastGroup);
    int32_t lByteIdx = static_cast<int32_t>(kAddrLen - 1);
    uint32_t ulDigits = 0;
    bool bHigh = false;
    bool bDotted = false;
    uint32_t ulColonsAfter = 0;
    for (uint32_t i = pstParse->ulLen; i-- > ulPos;) {
        const uint8_t c = pucText[i];
        if (c == ':') {
            if (i > ulPos && pucText[i - 1] == ':') return HTTP_ERR(kKindFailed);  // second "::"
            ++ulColonsAfter;
            if (bDotted) {
                const uint32_t ulRet = HttpEncounterAndDecodeIpv4(pstParse, i + 1);
                if (ulRet != 0) return ulRet;
                lSlot -= 2;
                lByteIdx = static_cast<int32_t>(kTailByte) - 1;
            } else {
                // HttpAssignIpv6WithoutIpv4Encounter: the next group is one slot further left.
                lSlot -= 1;
                lByteIdx = 2 * lSlot + 1;
            }
            ulDigits = 0;
            bHigh = false;
            bDotted = false;
            continue;
        }
        if (bDotted) continue;
        if (c == '.') {
            // Only the last group may be a dotted tail.
            if (ulColonsAfter != 0) return HTTP_ERR(kKindBadIpv4);
            bDotted = true;
            continue;
        }
        const int32_t lValue = HexValue(c);
        if (lValue < 0) return HTTP_ERR(kKindBadIpv6);
        if (ulDigits == kGroupDigits) return HTTP_ERR(kKindFailed);
        ++ulDigits;
        if (!PutNibble(pstParse, lByteIdx, bHigh, static_cast<uint32_t>(lValue))) {
            return HTTP_ERR(kKindBadIpv6);
        }
        if (bHigh) --lByteIdx;
        bHigh = !bHigh;
    }
    *pulColonsAfter = ulColonsAfter;
    return 0;
}

// At most 7 explicit groups around a "::", a dotted tail counting as two.
uint32_t HttpDecodeStrToIpv6BackwardValidateColons(const Ipv6Parse *pstParse,
                                                   uint32_t ulColonsBefore, uint32_t ulColonsAfter,
                                                   uint32_t ulEdge) {
    HTTP_TRACE();
    const uint32_t ulLimit = (pstParse->bDottedTail ? 5u : 6u) + ulEdge;
    if (ulColonsAfter > kLastGroup || ulColonsBefore + ulColonsAfter > ulLimit)
        return HTTP_ERR(kKindFailed);
    return 0;
}

// The backward pass after a "::" whose second ':' is at ulPos.
uint32_t HttpDecodeStrToIpv6Backward(Ipv6Parse *pstParse, uint32_t ulPos) {
    HTTP_TRACE();
    const uint32_t ulColonsBefore = pstParse->ulColonCnt - 1;
    const uint32_t ulEdge = (pstParse->bBeginsDoubleColon || ulPos + 1 == pstParse->ulLen) ? 1u : 0u;
    uint32_t ulColonsAfter = 0;
    const uint32_t ulRet = HttpDecodeReverseParseIpv6String(pstParse, ulPos, &ulColonsAfter);
    if (ulRet != 0) return ulRet;
    return HttpDecodeStrToIpv6BackwardValidateColons(pstParse, ulColonsBefore, ulColonsAfter,
                                                     ulEdge);
}

// Forward pass: the position equal to the length counts as a separator.
uint32_t HttpDecodeIpv6Parse(Ipv6Parse *pstParse) {
    HTTP_TRACE();
    const uint8_t *pucText = pstParse->pucText;
    const uint32_t ulLen = pstParse->ulLen;
    uint32_t ulGroupStart = 0;
    for (uint32_t ulPos = 0; ulPos <= ulLen; ++ulPos) {
        const bool bEnd = (ulPos == ulLen);
        if (!bEnd && pucText[ulPos] == '.') return HttpEncounterAndDecodeIpv4(pstParse, ulGroupStart);
        if (!bEnd && pucText[ulPos] != ':') continue;
        if (pstParse->bDoubleColon) return HttpDecodeStrToIpv6Backward(pstParse, ulPos);
        if (ulPos == 0) {
            if (ulLen < 2 || pucText[1] != ':') return HTTP_ERR(kKindFailed);
            pstParse->bBeginsDoubleColon = true;
        }
        if (!bEnd) {
            ++pstParse->ulColonCnt;
            if (ulPos + 1 < ulLen && pucText[ulPos + 1] == ':') pstParse->bDoubleColon = true;
        }
        if (ulPos != 0) {
            const uint32_t ulGroupLen = ulPos - ulGroupStart;
            if (ulGroupLen == 0 || ulGroupLen > kGroupDigits) return HTTP_ERR(kKindFailed);
            const uint32_t ulRet =
                HttpDecodeConvertStrToIpv6ProcessUpperLowerBits(pstParse, ulGroupStart, ulPos);
            if (ulRet != 0) return ulRet;
            ++pstParse->ulGroupIdx;
        }
        ulGroupStart = ulPos + 1;
    }
    return 0;
}

// The checks after a successful pass.
uint32_t HttpDecodeConvertStrToIpv6ValidateColons(const Ipv6Parse *pstParse) {
    HTTP_TRACE();
    const uint8_t *pucText = pstParse->pucText;
    const uint32_t ulLen = pstParse->ulLen;
    if (!pstParse->bDoubleColon) {
        const uint32_t ulNeed = pstParse->bDottedTail ? kLastGroup - 1 : kLastGroup;
        if (pstParse->ulColonCnt != ulNeed) return HTTP_ERR(kKindFailed);
    }
    if (ulLen < 2) return HTTP_ERR(kKindFailed);
    if (pucText[ulLen - 1] == ':' && pucText[ulLen - 2] != ':') return HTTP_ERR(kKindFailed);
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeConvertStrToIpv6(const uint8_t *pucText, uint32_t ulLen, uint8_t aucAddr[16],
                                    HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    if ((pucText == nullptr && ulLen != 0) || aucAddr == nullptr) return HTTP_ERR(kKindFailed);
    Ipv6Parse stParse{};
    stParse.pucText = pucText;
    stParse.ulLen = ulLen;
    uint32_t ulRet = HttpDecodeIpv6Parse(&stParse);
    if (ulRet == 0) ulRet = HttpDecodeConvertStrToIpv6ValidateColons(&stParse);
    if (ulRet != 0) return ulRet;
    std::memcpy(aucAddr, stParse.aucAddr, kAddrLen);
    if (stParse.bDottedTail && pstHostPort != nullptr) pstHostPort->enHostType = HTTP_HOST_TYPE_IPV6_V4;
    return 0;
}

uint32_t HttpDecodeIpv6(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                        HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    pstHostPort->ulScopeId = kNoScope;
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_IPV6);
    ZorAbnfSetEscape(pstAbnfMsg, 0, 0, 0);
    ZorAbnfStr stRun{nullptr, 0};
    if (ZorAbnfGetStr(pstAbnfMsg, &stRun) != ZOR_ABNF_OK || stRun.ulLen == 0)
        return HTTP_ERR(kKindFailed);
    pstHostPort->enHostType = HTTP_HOST_TYPE_IPV6;
    // Converted aside, so that a failure here or in the scope leaves the address bytes as
    // they were (where a host name's pointer lives in the record).
    uint8_t aucAddr[kAddrLen];
    const uint32_t ulRet = HttpDecodeConvertStrToIpv6(stRun.pucData, stRun.ulLen, aucAddr, pstHostPort);
    if (ulRet != 0) return ulRet;
    if (ZorAbnfTryExpectChr(pstAbnfMsg, '/', ZOR_ABNF_EXACT) == ZOR_ABNF_OK) {
        uint32_t ulScopeId = 0;
        if (ZorAbnfGetUlDigit(pstAbnfMsg, &ulScopeId) != ZOR_ABNF_OK) return HTTP_ERR(kKindNoNumber);
        pstHostPort->ulScopeId = ulScopeId;
    }
    HTTP_MEMCPY_S(pstHostPort->uHostContent.aucIpAddr, sizeof(pstHostPort->uHostContent.aucIpAddr),
                  aucAddr, sizeof(aucAddr));
    return 0;
}

}  // extern "C"
