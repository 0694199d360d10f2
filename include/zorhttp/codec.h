/* Codec: the codec context with its decoder settings, the decode error record and the decode
 * entry points for hosts that use the codec without the transaction core.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_CODEC_H
#define ZORHTTP_CODEC_H

#include "zorhttp/dsm.h"
#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The codec context: made by HttpApiCodecCtxInit, changed only through the setters below and
 * handed to every decode and encode call. Hosts never read its fields. */
typedef struct HttpCodecContextData HttpCodecContextData;

/* The caller's decode record. After a decode it holds the header types kept as raw text, the
 * types whose value did not parse, the single-item types that came more than once, and the
 * last error position recorded during the call: source-file number, source line and the
 * position in the decoded text counted from its first byte (all 0 when none was recorded). */
typedef struct HttpDecodeAuxData {
    HttpHdrBit stUndecodedHdrBit;
    HttpHdrBit stBadValueHdrBit;
    HttpHdrBit stRepeatedSingleHdrBit;
    uint32_t ulErrFileId;
    uint32_t ulErrLine;
    uint32_t ulErrOffset;
} HttpDecodeAuxData;

/* The host's module-function record for the scanner library: both entries are mandatory. */
typedef void *(*HttpCodecModAllocFunc)(uint32_t ulSize);
typedef void (*HttpCodecModFreeFunc)(void *pvPtr);
typedef struct HttpCodecModFunc {
    HttpCodecModAllocFunc pfnAlloc;
    HttpCodecModFreeFunc pfnFree;
} HttpCodecModFunc;

/* ---- Codec context and settings ---- */

/* Initialises the message model with the two page sizes (each 256 to 10240) and creates a
 * codec context that decodes the header types of pstNeedDecodeHdrBit. *ppstCodecCxtCp is
 * NULL on failure. */
ZOR_API uint32_t HttpApiCodecCtxInit(uint32_t ulBufMemInitPageSize, uint32_t ulBufMemGrowPageSize,
                                     const HttpHdrBit *pstNeedDecodeHdrBit,
                                     HttpCodecContextData **ppstCodecCxtCp);
/* Releases the context and one initialisation of the message model; clears the holder. */
ZOR_API void HttpApiCodecCtxDeInit(HttpCodecContextData **ppstCodecCxtCp);
/* Registers the host's module-function record for the scanner library (before any decode or
 * encode). */
ZOR_API uint32_t HttpApiCodecRegCallbackFunc(const HttpCodecModFunc *pstModFunc);
/* The largest plain body text one body decode takes; 0 is refused. */
ZOR_API uint32_t HttpApiSetDecMaxBodySizeAllocLimit(HttpCodecContextData *pCodecContextData,
                                                    uint32_t ulMaxBodySizeAllocLimit);
/* The decoded header types of which the raw text is kept as well. */
ZOR_API uint32_t HttpApiSetDecHdrInStrFormatBit(HttpCodecContextData *pCodecContextData,
                                                const HttpHdrBit *ppstDecHdrInStrFormatBit);
/* 1: the encoder also writes the headers that were kept as raw text; 0: it does not. */
ZOR_API uint32_t HttpApiSetEncUndecodedHdr(HttpCodecContextData *pCodecContextData,
                                           uint32_t bEncUndecodedHdr);

/* ---- Decoding ----
 * Spans handed back ({ulLength, pucData}) point into the caller's text, {0, NULL} when
 * absent: the text must outlive them. */

/* A message head (start line, header lines, empty line) into pstHttpMsg; *ppstMsgBody is the
 * text after the empty line. bIsRequest 1 reads a request line, else a status line. */
ZOR_API uint32_t HttpApiDecodeMsg(HttpCodecContextData *pCodecContextData, HttpRefStrHdl hdlHttpMsg,
                                  uint32_t bIsRequest, HttpMsg *pstHttpMsg,
                                  HttpSmString *ppstMsgBody, HttpDecodeAuxData *pstDecodeAuxData);
/* Header lines alone, each ended by CR LF and nothing after the last, into pstHttpMsg with the
 * caller's need-decode set; presence bits are added to those the message has. pvReserved is
 * not used. */
ZOR_API uint32_t HttpApiDecodeHeader(HttpCodecContextData *pCodecContextData,
                                     const HttpSmString *pstHeaderStr,
                                     const HttpHdrBit *pstNeedDecodeHdrBit, void *pvReserved,
                                     HttpMsg *pstHttpMsg, HttpDecodeAuxData *pstDecodeAuxData);
/* Body text of pstMsg: handed to the chunked decoder when the message is chunked, else taken
 * whole into a new body string (*pstEntityBody, one reference for the caller). */
ZOR_API uint32_t HttpApiDecodeBody(HttpCodecContextData *pCodecContextData, HttpMemCp *pstMemCp,
                                   const HttpSmString *pstrHttpBody, HttpMsg *pstMsg,
                                   HttpRefStrHdl *pstEntityBody, uint32_t *pbIsFinish,
                                   uint32_t *pbIsChunk, HttpDecodeAuxData *pstDecodeAuxData);
/* Chunked body text into one body string; after the last chunk its trailers go into
 * pstEntityHeader and *pbIsFinish is 1. */
ZOR_API uint32_t HttpApiDecodeChunkBody(HttpCodecContextData *pCodecContextData,
                                        HttpMemCp *pstMemCp, const HttpSmString *pstEntityBody,
                                        HttpHdrLst *pstEntityHeader, HttpRefStrHdl *ppstEntityBody,
                                        uint32_t *pbIsFinish, HttpDecodeAuxData *pstDecodeAuxData);
/* A request-URI text that must be used up whole, into the caller's record; its strings come
 * from pstMemCp. */
ZOR_API uint32_t HttpApiDecodeReqUri(HttpCodecContextData *pCodecContextData, HttpMemCp *pstMemCp,
                                     const HttpSmString *pstHttpURI, HttpUri *ppstURI,
                                     HttpDecodeAuxData *pstDecodeAuxData);

#ifdef __cplusplus
}
#endif

#endif
