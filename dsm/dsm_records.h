// Deep copies and clears of the start-line, URI, host-port, end-point and value records. Every
// copy takes (source, memory control, destination record of the caller) and allocates each part
// of the destination from the memory control; a copy that fails leaves the destination partly
// filled for its owner to release. Clears free through the memory control and zero the record.
#ifndef ZOR_DSM_DSM_RECORDS_H
#define ZOR_DSM_DSM_RECORDS_H

#include <cstdint>

#include "zorhttp/dsm_records.h"

extern "C" {

[[nodiscard]] uint32_t HttpDsmCopyMethod(const HttpMethod *pstInMethod, HttpMemCp *pstMemCp,
                                         HttpMethod *pstOutMethod);
[[nodiscard]] uint32_t HttpDsmCopyRequestLine(const HttpRequestLine *pstInRequestLine,
                                              HttpMemCp *pstMemCp,
                                              HttpRequestLine *pstOutRequestLine);
[[nodiscard]] uint32_t HttpDsmCopyStatusLine(const HttpStatusLine *pstInStatusLine,
                                             HttpMemCp *pstMemCp,
                                             HttpStatusLine *pstOutStatusLine);

[[nodiscard]] uint32_t HttpDsmCopyUri(const HttpUri *pstInUri, HttpMemCp *pstMemCp,
                                      HttpUri *pstOutUri);
void HttpDsmClearUri(HttpMemCp *pstMemCp, HttpUri *pstUri);

[[nodiscard]] uint32_t HttpDsmCopyHostPort(const HttpHostPort *pstInHostPort, HttpMemCp *pstMemCp,
                                           HttpHostPort *pstOutHostPort);
void HttpDsmClearHostPort(HttpMemCp *pstMemCp, HttpHostPort *pstHostPort);

[[nodiscard]] uint32_t HttpDsmCopyEndPointAddr(const HttpEndPointAddr *pstInEndPointAddr,
                                               HttpMemCp *pstMemCp,
                                               HttpEndPointAddr *pstOutEndPointAddr);

[[nodiscard]] uint32_t HttpDsmCopyValue(const HttpValue *pstInValue, HttpMemCp *pstMemCp,
                                        HttpValue *pstOutValue);
void HttpDsmClearValue(HttpMemCp *pstMemCp, HttpValue *pstValue);

[[nodiscard]] uint32_t HttpDsmCopyNameValue(const HttpNameValue *pstInNameValue,
                                            HttpMemCp *pstMemCp, HttpNameValue *pstOutNameValue);
void HttpDsmClearNameValue(HttpMemCp *pstMemCp, HttpNameValue *pstNameValue);

}  // extern "C"

#endif
