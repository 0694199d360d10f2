// Copies and clears of the Connection, Content-Encoding, Content-Length, Host,
// Transfer-Encoding, TE and Trailer values (the Trailer pair also serves any field-name list).
// The registry's operations take void pointers; the item steps are typed.
#ifndef ZOR_DSM_VALUES_GENERAL_H
#define ZOR_DSM_VALUES_GENERAL_H

#include <cstdint>

#include "values_media.h"
#include "zorhttp/dsm.h"
#include "zorhttp/dsm_general.h"

extern "C" {

// Registry operations. Content-Length has no clear: its record holds nothing to release.
[[nodiscard]] uint32_t HttpDsmCopyConnection(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearConnection(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyContentEncoding(const void *pvIn, HttpMemCp *pstMemCp,
                                                  void *pvOut);
void HttpDsmClearContentEncoding(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyContentLength(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
[[nodiscard]] uint32_t HttpDsmCopyHost(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearHost(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyTransferEncoding(const void *pvIn, HttpMemCp *pstMemCp,
                                                   void *pvOut);
void HttpDsmClearTransferEncoding(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyTE(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearTE(HttpMemCp *pstMemCp, void *pvValue);
// Trailer; works on any HttpFieldNameList.
[[nodiscard]] uint32_t HttpDsmCopyTrailer(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearTrailer(HttpMemCp *pstMemCp, void *pvValue);

// Item steps.
[[nodiscard]] uint32_t HttpDsmCopyConnectionHeader(HttpMemCp *pstMemCp,
                                                   const HttpConnectionHdr *pstInConnection,
                                                   HttpConnectionHdr *pstOutConnection,
                                                   uint32_t ulCount);
[[nodiscard]] uint32_t HttpDsmCopyTransferCoding(const HttpTransCoding *pstInTransferCoding,
                                                 HttpMemCp *pstMemCp,
                                                 HttpTransCoding *pstOutTransferCoding);
[[nodiscard]] uint32_t HttpDsmCopyAllTransferCodingParam(const HttpTransCoding *pstIn,
                                                         HttpMemCp *pstMemCp,
                                                         HttpTransCoding *pstOut, uint32_t ulCount);
void HttpDsmClearTransferCoding(HttpMemCp *pstMemCp, HttpTransCoding *pstTransCoding);
// A NULL item is refused with the bare code 4.
[[nodiscard]] uint32_t HttpDsmCopyTCoding(const HttpTCoding *pstIn, HttpMemCp *pstMemCp,
                                          HttpTCoding *pstOut);
void HttpDsmClearTCodings(HttpMemCp *pstMemCp, HttpTCoding *pstTCoding);
// Releases the t-coding's accept-params, their record included, and clears the pointer.
void HttpDsmClearTCodingsAcceptParm(HttpMemCp *pstMemCp, HttpTCoding *pstTCoding);

// Body framing queries on a whole message.
// *pbIsChunk becomes 1 when Transfer-Encoding holds the chunked coding anywhere in its list.
void HttpDsmHttpMsgIsChunk(const HttpMsg *pstHttpMsg, uint32_t *pbIsChunk);
// Takes every chunked coding out of Transfer-Encoding; an emptied header leaves the message.
void HttpDsmRmvChunkToken(HttpMsg *pstHttpMsg);
// 1 and the length (when pulContentLength is not NULL) if Content-Length is present, else 0.
uint32_t HttpDsmHttpMsgIsCLExsit(const HttpMsg *pstHttpMsg, uint32_t *pulContentLength);

}  // extern "C"

#endif
