// An escaped run read in place: the run of the message's read mask at the cursor, where the
// scanner's escaped read would take exactly that run because no escape character lies in it
// or where it stops (so no escape sequence would be asked for).
#ifndef ZOR_CODEC_DECODE_RUNS_H
#define ZOR_CODEC_DECODE_RUNS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dec_value_common.h"
#include "zor_abnf.h"

// True when [p, q) holds no byte ucEsc.
inline bool HttpDecodeRunHoldsNo(const uint8_t *p, const uint8_t *q, uint8_t ucEsc) {
    constexpr ptrdiff_t kShortRun = 8;
    // Short runs are looked through here: the search call would cost more than they do.
    if (q - p > kShortRun) return std::memchr(p, ucEsc, static_cast<size_t>(q - p)) == nullptr;
    for (const uint8_t *k = p; k != q; ++k)
        if (*k == ucEsc) return false;
    return true;
}

// True: the run is in *pstRun and recorded as read, as ZorAbnfGetStr with escape character
// ucEsc would leave it. False: nothing read or moved (the scanner does not hold the set, or an
// escape character is there); the scanner's read is the caller's.
[[gnu::flatten]] inline bool HttpDecodeRunWithoutEscape(ZorAbnfMsg *pstAbnfMsg, uint8_t ucEsc, ZorAbnfStr *pstRun) {
    const uint32_t *const pulClass = ZorAbnfHeldClasses(pstAbnfMsg, pstAbnfMsg->ulCharsetId);
    if (__builtin_expect(pulClass == nullptr, 0)) return false;
    const uint32_t ulMask = pstAbnfMsg->ulAcceptMask;
    const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
    const uint8_t *const pucEnd = p + ZorAbnfLeft(pstAbnfMsg);
    const uint8_t *const q = HttpDecodeClassRunEnd(pulClass, p, pucEnd, ulMask);
    if (q != pucEnd && *q == ucEsc) return false;
    if ((pulClass[ucEsc] & ulMask) != 0 && !HttpDecodeRunHoldsNo(p, q, ucEsc)) return false;
    *pstRun = ZorAbnfStr{p, static_cast<uint32_t>(q - p)};
    ZorAbnfTookRead(pstAbnfMsg, p, q);
    return true;
}

// The run of ulMask at the cursor read in place, where the scanner holds character set
// ulCharsetId (its class words): a run of one byte or more in *pstRun, recorded as read as the
// scanner's token read leaves it. False, nothing read: no class words at hand, or no byte of
// the mask at the cursor.
[[gnu::always_inline]] inline bool HttpDecodeTokenRunInPlace(ZorAbnfMsg *pstAbnfMsg, uint32_t ulCharsetId, uint32_t ulMask,
                                                         ZorAbnfStr *pstRun) {
    const uint32_t *const pulClass = ZorAbnfHeldClasses(pstAbnfMsg, ulCharsetId);
    if (pulClass == nullptr) return false;
    const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
    const uint8_t *const q = HttpDecodeClassRunEnd(pulClass, p, p + ZorAbnfLeft(pstAbnfMsg), ulMask);
    if (q == p) return false;
    *pstRun = ZorAbnfStr{p, static_cast<uint32_t>(q - p)};
    ZorAbnfTookRead(pstAbnfMsg, p, q);
    return true;
}

// ZorAbnfGetTkn read in place while the scanner reads through the decode state's general token
// manager holding just the keyword groups (HttpCodecFindTkn answers for it) and holds its
// character set (the class words): the same result, id and positions. Anything else is the
// scanner's read.
inline uint32_t HttpDecodeGetTkn(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 uint32_t *pulId) {
    ZorAbnfStr stRun;
    if (pstDecodeInfo != nullptr && pstAbnfMsg != nullptr && pulId != nullptr &&
        pstDecodeInfo->ulTblTknMgrId != 0 && pstAbnfMsg->ulTknMgrId == pstDecodeInfo->ulTblTknMgrId &&
        HttpDecodeTokenRunInPlace(pstAbnfMsg, pstAbnfMsg->ulCharsetId, pstAbnfMsg->ulAcceptMask, &stRun)) {
        *pulId = HttpCodecFindTkn(pstAbnfMsg->ulTknType, stRun.pucData, stRun.ulLen);
        return ZOR_ABNF_OK;
    }
    return ZorAbnfGetTkn(pstAbnfMsg, pulId);
}

#endif
