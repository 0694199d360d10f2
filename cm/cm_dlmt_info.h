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

struct HttpCmDlmtInfo {
    uint32_t enSection;     // HttpCmMsgSection
    uint32_t ulCurScanLen;  // bytes of the current unit scanned and accounted for
    // Flags from bit 0: bIsServer, bIsHttp11, bIsComplete, bIsCloseMode, bIsFirstBlkSent; the
    // other bits are left as they are.
    uint32_t ulFlags;
    uint32_t ulStatusCode;  // all-ones until the status line was read
    uint32_t bIsConnClose;  // 1 once Connection named close; all-ones otherwise
    uint32_t enBodyType;    // all-ones undetermined, 1 none, 2 chunked, 3 Content-Length, 5 close
    uint32_t ulTotalLen;    // Content-Length value, or the length of the chunk being framed
    uint32_t ulRecvdLen;    // body bytes framed so far
    uint32_t ulHoldScanLen; // scan position of a Content-Length message held back; 0 otherwise
    uint32_t ulHdrLineNum;
    uint32_t ulMaxCLVal;
    uint32_t ulMaxChunkSize;
};
static_assert(sizeof(HttpCmDlmtInfo) == 12 * sizeof(uint32_t));

// The boundary-only delimiter's per-link element.
struct HttpCmExtDlmtInfo {
    HttpCmDlmtInfo stDlmtInfo;
    uint32_t enMethodType;  // method of the request being answered; all-ones when none
};

#endif
