// Chunk framing of a chunked body: one data chunk (hexadecimal size, CR LF, data, CR LF) and/or
// the last chunk ("0" CR LF CR LF) into a new ref string per call.
#ifndef ZOR_CODEC_ENC_CHUNK_H
#define ZOR_CODEC_ENC_CHUNK_H

#include <cstdint>

#include "encode_state.h"
#include "zorhttp/codec_enc.h"

extern "C" {

// hChunk present: its data chunk, followed by the last chunk when bLast is 1; hChunk absent: the
// last chunk alone. *pstEncodedStr receives a new ref string (count 1) from the system memory;
// pstMemCp must be present but nothing is taken from it. After the arguments are accepted
// *pstEncodedStr is NULL on every failure and *pstEncodeAux receives the state's three fields
// (zeros after a success); a refused call or a failed buffer creation leaves it untouched.
[[nodiscard]] uint32_t HttpEncodeChunkedBody(HttpMemCp *pstMemCp,
                                             HttpCodecContextData *pCodecContextData,
                                             HttpRefStrHdl hChunk, uint32_t bLast,
                                             HttpEncodeAuxData *pstEncodeAux,
                                             HttpRefStrHdl *pstEncodedStr);

// Inner steps.
[[nodiscard]] uint32_t HttpEncodeChunkedBodyWithDBuf(HttpMemCp *pstMemCp, HttpRefStrHdl hChunk,
                                                     uint32_t bLast, HttpEncodeState *pstEncodeState,
                                                     ZorDbufHdl hDbuf, HttpRefStrHdl *pstEncodedStr);
[[nodiscard]] uint32_t HttpEncodeChunkedBodyToDBuf(HttpEncodeState *pstEncodeState,
                                                   HttpRefStrHdl hChunk, uint32_t bLast,
                                                   ZorDbufHdl hDbuf, ZorAbnfMsg *pstAbnfMsg);
[[nodiscard]] uint32_t HttpEncodeAndAppendChunkedBodyToDBuf(HttpEncodeState *pstEncodeState,
                                                            HttpRefStrHdl hChunk, ZorDbufHdl hDbuf,
                                                            ZorAbnfMsg *pstAbnfMsg);

}  // extern "C"

#endif
