// Stream delimiter: framing of a link's received bytes into units (heads, body pieces, chunks,
// whole messages), resumable at any byte. The framing engine works on one HttpCmDlmtInfo and
// the bytes the host still holds; the two delimiter entries run it on their own states.
#ifndef ZORHTTP_CM_DLMT_H
#define ZORHTTP_CM_DLMT_H

#include <cstdint>

#include "cm_dlmt_info.h"

// Block types of received units.
enum : uint32_t {
    HTTP_CM_BLK_REQ_FIRST = 101,
    HTTP_CM_BLK_REQ_HEAD = 102,  // a request head whose body follows in later blocks
    HTTP_CM_BLK_REQ_NEXT = 103,
    HTTP_CM_BLK_RSP_FIRST = 201,
    HTTP_CM_BLK_RSP_INTERIM = 202,
    HTTP_CM_BLK_RSP_NEXT = 203,
};

// What one framing call found at the front of the bytes.
struct HttpCmDlmtUnit {
    uint32_t ulTakeLen;    // bytes to take from the front, trimmed line breaks included; 0: none
    uint32_t ulBlkOffset;  // first byte of the unit's block (after trimmed line breaks)
    uint32_t enMsgType;    // block type, all-ones when no unit
    uint32_t bIsLastBlk;   // the unit ends the message
};

// Limits of the framing that are not settings.
inline constexpr uint32_t HTTP_CM_DLMT_MAX_LEAD = 4096;      // line breaks before a start line
inline constexpr uint32_t HTTP_CM_DLMT_MAX_LINE = 4096;      // any line, its CR LF included
inline constexpr uint32_t HTTP_CM_DLMT_MAX_LINES = 2000;     // header or trailer lines
inline constexpr uint32_t HTTP_CM_DLMT_MAX_HEAD = 65536;     // start and header lines; trailers
inline constexpr uint32_t HTTP_CM_DLMT_MAX_CL_DIGITS = 8;

// The state of a message about to be framed: fields as after a reset, with the two limits.
void HttpCmDlmtResetState(HttpCmDlmtInfo *pstDlmtInfo, uint32_t ulMaxCLVal, uint32_t ulMaxChunkSize);

// One call's framing of the ulLen bytes the host still holds (oldest first) into at most one
// unit. enMethodType: the method of the request a response answers (all-ones when unknown);
// bIsWholeCL: Content-Length messages are held back until whole. Returns 0 or an error code of
// kind 227 (malformed or over a limit) or 210. The state is changed in every case: a caller
// that must leave it as it was on failure, or until a block was made, works on a copy.
// After a unit, the state stands at the first byte behind it (the next call's first byte).
[[nodiscard]] uint32_t HttpCmDlmtFrame(HttpCmDlmtInfo *pstDlmtInfo, uint32_t enMethodType,
                                       uint32_t bIsWholeCL, uint32_t ulLen, const uint8_t *pucData,
                                       HttpCmDlmtUnit *pstUnit);

#endif
