// Framing state of the stream delimiter: one per message being received (inside each message
// control block) and, for the boundary-only delimiter, one per link. The connection manager's
// blocks embed it; the delimiter owns what the fields mean.
#ifndef ZORHTTP_CM_DLMT_INFO_H
#define ZORHTTP_CM_DLMT_INFO_H

#include <cstdint>

// Where in a message the scan stands.
enum HttpCmMsgSection : uint32_t {
    HTTP_CM_MSG_SECTION_LEAD_CRLF = 0,  // line breaks before the start line
    HTTP_CM_MSG_SECTION_START_LINE = 1,
    HTTP_CM_MSG_SECTION_HEADERS = 2,
    HTTP_CM_MSG_SECTION_BODY = 3,
};

// Bits of ulFlags.
enum : uint32_t {
    HTTP_CM_DLMT_FLAG_SERVER = 1u << 0,          // a request received on a server link
    HTTP_CM_DLMT_FLAG_HTTP11 = 1u << 1,          // the start line names HTTP/1.1
    HTTP_CM_DLMT_FLAG_COMPLETE = 1u << 2,        // the last byte of the message was framed
    HTTP_CM_DLMT_FLAG_CLOSE_MODE = 1u << 3,      // the body runs until the link closes
    HTTP_CM_DLMT_FLAG_FIRST_BLK_SENT = 1u << 4,  // the first block of the message was cut
};

// Body framing types of enBodyType (all-ones while undetermined).
enum : uint32_t {
    HTTP_CM_BODY_NONE = 1,
    HTTP_CM_BODY_CHUNKED = 2,
    HTTP_CM_BODY_CL = 3,
    HTTP_CM_BODY_CLOSE = 5,
};

struct HttpCmDlmtInfo {
    uint32_t enSection;     // HttpCmMsgSection
    // Bytes of the current unit, from the first byte the host still holds, scanned and
    // accounted for (trimmed line breaks, start line, whole header lines, whole chunks).
    uint32_t ulCurScanLen;
    // Flags from bit 0: bIsServer, bIsHttp11, bIsComplete, bIsCloseMode, bIsFirstBlkSent; the
    // other bits are left as they are.
    uint32_t ulFlags;
    uint32_t ulStatusCode;  // all-ones until the status line was read
    uint32_t bIsConnClose;  // 1 once Connection named close; all-ones otherwise
    uint32_t enBodyType;    // all-ones undetermined, 1 none, 2 chunked, 3 Content-Length, 5 close
    // Content-Length value; in a chunked body the length of the chunk in hand (size line, data
    // and its line break) once its size line was read, or, in the last chunk, the bytes of it
    // read so far (size line and whole trailer lines); 0 when no chunk is in hand.
    uint32_t ulTotalLen;
    uint32_t ulRecvdLen;    // body bytes framed so far
    uint32_t ulHoldScanLen; // scan position of a Content-Length message held back; 0 otherwise
    uint32_t ulHdrLineNum;  // header lines of the head, or trailer lines of the last chunk
    uint32_t ulMaxCLVal;
    uint32_t ulMaxChunkSize;
    // What resuming needs besides the above.
    uint32_t ulLeadLen;      // trimmed line breaks at the front of the current unit
    uint32_t ulLineScanLen;  // bytes of the line in hand already searched (its end not found)
    uint32_t ulHeadLen;      // start line and header lines so far
    uint32_t ulTrlLen;       // trailer lines so far
    uint32_t ulScanFlags;    // findings of the head and the body (the delimiter's own bits)
};
static_assert(sizeof(HttpCmDlmtInfo) == 17 * sizeof(uint32_t));

// The boundary-only delimiter's per-link element.
struct HttpCmExtDlmtInfo {
    HttpCmDlmtInfo stDlmtInfo;
    uint32_t enMethodType;  // method of the request being answered; all-ones when none
};

#endif
