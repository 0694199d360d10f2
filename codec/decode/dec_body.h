// Body decoding: a plain body taken whole, or a chunked body gathered chunk by chunk into one
// contiguous copy, with the trailer lines after the last chunk decoded into the message's
// header container. Each call hands out a new reference-counted string (one reference for the
// caller) or none, and says whether the body is complete.
//
// A chunked body usually arrives over several calls, each with the text of one or more whole
// chunks; the caller joins the pieces. No state survives a call. Decoding cost is linear in the
// text: the chunks of one call are measured first and then copied into one buffer.
#ifndef ZOR_CODEC_DEC_BODY_H
#define ZOR_CODEC_DEC_BODY_H

#include <cstdint>

#include "codec_ctx.h"
#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

extern "C" {

// ---- Entry points ----

// Body text of pstMsg. *pbIsChunk tells whether the message is chunked. Plain: the text whole
// (see HttpCheckParamMsgExistAndCreateRefStr). Chunked: an empty text succeeds unfinished with
// no body; otherwise HttpDecodeChunkBody with the message's header container, and pstTrailer
// (may be NULL) receives the trailer lines. *pstEntityBody is NULL unless a body is handed out.
[[nodiscard]] uint32_t HttpDecodeBody(const HttpCodecContextData *pCodecContextData,
                                      HttpMemCp *pstMemCp, HttpMsg *pstMsg,
                                      const HttpSmString *pstrHttpBody,
                                      HttpDecodeAuxData *pstDecodeAuxData,
                                      HttpRefStrHdl *pstEntityBody, uint32_t *pbIsFinish,
                                      HttpSmString *pstTrailer, uint32_t *pbIsChunk);
// The plain body: text longer than the context's limit is refused (kind 4); a non-empty text
// becomes the body whole; *pbIsFinish is 1 when a Content-Length is present and not greater
// than the text length.
[[nodiscard]] uint32_t HttpCheckParamMsgExistAndCreateRefStr(
    const HttpCodecContextData *pCodecContextData, HttpMemCp *pstMemCp, const HttpMsg *pstMsg,
    const HttpSmString *pstrHttpBody, HttpRefStrHdl *pstEntityBody, uint32_t *pbIsFinish);
// Chunked text into one body string; after the last chunk the trailer lines go into
// pstEntityHeader (decoded with pstMemCp), pstTrailer (may be NULL) spans them in the text, and
// *pbIsFinish is 1. Trailer fields that would change framing or routing (Content-Length,
// Transfer-Encoding, Host) are not taken into the container. pstDecodeAuxData is written only
// when a trailer line fails.
[[nodiscard]] uint32_t HttpDecodeChunkBody(const HttpCodecContextData *pCodecContextData,
                                           HttpMemCp *pstMemCp, const HttpSmString *pstEntityBody,
                                           HttpDecodeAuxData *pstDecodeAuxData,
                                           HttpHdrLst *pstEntityHeader,
                                           HttpRefStrHdl *ppstEntityBody, HttpSmString *pstTrailer,
                                           uint32_t *pbIsFinish);
// 0, or kind 4 when an argument other than pstTrailer is missing or the text is over the limit.
[[nodiscard]] uint32_t HttpDecodeChunkBodyParamValidation(
    const HttpCodecContextData *pCodecContextData, const HttpMemCp *pstMemCp,
    const HttpSmString *pstEntityBody, const HttpDecodeAuxData *pstDecodeAuxData,
    const HttpHdrLst *pstEntityHeader, const HttpRefStrHdl *ppstEntityBody,
    const uint32_t *pbIsFinish);

// ---- Steps of the chunk walk ----

// All chunks of the text into *ppstEntityBody (NULL when they hold no data); *pbIsFinish is 1
// when the last chunk was seen. The chunks are measured, one buffer of their total (module id
// 2) is taken, their data copied, the body string made and the buffer released. On failure no
// body is made.
[[nodiscard]] uint32_t HttpDecodeChunkMessageBody(HttpRefStrHdl *ppstEntityBody,
                                                  uint32_t *pbIsFinish,
                                                  HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg);
// The trailer lines after the last chunk, into pstEntityHeader. On failure the decode record is
// written and *ppstEntityBody released.
[[nodiscard]] uint32_t HttpDecodeChunkMessageHeader(HttpDecodeAuxData *pstDecodeAuxData,
                                                    HttpHdrLst *pstEntityHeader,
                                                    HttpRefStrHdl *ppstEntityBody,
                                                    HttpSmString *pstTrailer,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    HttpDecodeInfo *pstDecodeInfo);
// Releases a chunk data buffer (module id 2) and clears the pointer; NULL does nothing.
void HttpDecodeFreeChunkData(uint8_t **ppucData);

}  // extern "C"

#endif
