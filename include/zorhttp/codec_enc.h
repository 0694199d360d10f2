/* Encoder: the encode error record and the encode entry points for hosts that use the codec
 * without the transaction core.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_CODEC_ENC_H
#define ZORHTTP_CODEC_ENC_H

#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"
#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The caller's encode record. After a failed encode it holds where the failure was found:
 * source-file number and source line, and the header type whose value writer failed in the
 * walk over the message's headers (0 otherwise). A refused call leaves it untouched. */
typedef struct HttpEncodeAuxData {
    uint32_t ulErrFileId;
    uint32_t ulErrLine;
    uint32_t enErrHdrType;
} HttpEncodeAuxData;

/* A message head and its body into a new ref string (count 1; release it with
 * HttpApiSmReleaseRefString). ulChunked 1 sends the message chunked; any other value sends it
 * with Content-Length set to ulContentLen, or to the body's length when ulContentLen is
 * 0xFFFFFFFF. The message's framing headers are changed to match before it is written.
 * The body (hdlBody) is appended exactly as given: with ulChunked 1 it must already be
 * chunk-framed (HttpApiEncodeChunkedBody), and with a given ulContentLen it may be the first
 * part of a longer body. A 1xx, 204 or 304 response takes no body: a non-empty one is refused
 * (invalid value) and nothing is returned; 1xx and 204 get neither Content-Length nor
 * Transfer-Encoding. A typed string that would change the grammar where it is written (a
 * token position holding a non-tchar byte, an unquoted value holding ',', ';', '"' or a control
 * byte, a host name holding a byte no reg-name has) is refused the same way. */
ZOR_API uint32_t HttpApiEncodeMsg(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                                  HttpMsg *pstHttpMsg, uint32_t ulChunked, uint32_t ulContentLen,
                                  HttpRefStrHdl *pstEncodedStr, HttpEncodeAuxData *pstEncodeAux);
/* One chunk of a chunked body (hChunk, may be absent) into a new ref string; bLast 1, or an
 * absent hChunk, adds the last chunk. */
ZOR_API uint32_t HttpApiEncodeChunkedBody(HttpMemCp *pstMemCp,
                                          HttpCodecContextData *pCodecContextData,
                                          HttpRefStrHdl hChunk, uint32_t bLast,
                                          HttpRefStrHdl *pstEncodedStr,
                                          HttpEncodeAuxData *pstEncodeAux);
/* A request-URI as it stands in a request line into a new plain string from pstMemCp. */
ZOR_API uint32_t HttpApiEncodeReqUri(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                                     const HttpUri *pstReqUri, HttpEncodeAuxData *pstEncodeAux,
                                     HttpSmString **ppstEncodedStr);

#ifdef __cplusplus
}
#endif

#endif
