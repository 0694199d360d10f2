// Encoder entry points and the assembly of a message: transfer length, start line, header
// block, blank line, body. Writer convention: codec/encode_state.h.
//
// Framing is the encoder's: a message is written with Content-Length or with the chunked
// transfer-coding, never with both, and extension or undecoded headers named Content-Length or
// Transfer-Encoding are never written (nor one named Host beside the typed Host). Responses
// 1xx and 204 carry no Content-Length; a 304 keeps the one the application set and gets none
// added.
#ifndef ZOR_CODEC_ENCODE_API_H
#define ZOR_CODEC_ENCODE_API_H

#include <cstdint>

#include "codec_ctx.h"
#include "encode_state.h"
#include "zorhttp/codec_enc.h"

extern "C" {

// ---- Entry points ----

// The whole message (head and body) into a new ref string (count 1, from the system memory;
// pstMemCp must be present but nothing is taken from it). The message's framing headers are
// changed first (see HttpEncodeTransferLen) and stay changed when a later step fails. After the
// arguments are accepted *pstEncodedStr is NULL on every failure, every buffer made is gone and
// *pstEncodeAux holds the state's failure position; a refusal (kind 0x191) or a failed buffer
// creation leaves *pstEncodeAux untouched, and so does a success.
[[nodiscard]] uint32_t HttpEncodeMsg(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                                     HttpMsg *pstHttpMsg, uint32_t ulChunked, uint32_t ulContentLen,
                                     HttpEncodeAuxData *pstEncodeAux, HttpRefStrHdl *pstEncodedStr);

// As HttpEncodeMsg, for a response whose body the request never gets (to HEAD): its own
// Content-Length is kept, or it goes without one; ulContentLen is not used.
[[nodiscard]] uint32_t HttpEncodeMsgKeepLen(HttpMemCp *pstMemCp, HttpCodecContextData *pCodecContextData,
                                            HttpMsg *pstHttpMsg, uint32_t ulChunked,
                                            HttpEncodeAuxData *pstEncodeAux, HttpRefStrHdl *pstEncodedStr);

// ---- Assembly ----

// Transfer length, start line, header block and the blank line.
[[nodiscard]] uint32_t HttpEncodeHttpMsg(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         uint32_t ulChunked, uint32_t ulContentLen,
                                         HttpMsg *pstHttpMsg);
// Sets the message's framing headers; writes nothing. ulChunked 1: HttpEncodeTransferChunkLen.
// Otherwise Content-Length is set (created when absent) to ulContentLen, or to the body length
// when ulContentLen is 0xFFFFFFFF, and Transfer-Encoding leaves the message; a 304 keeps its
// own Content-Length or stays without one. A 1xx or 204 response loses both framing headers,
// whatever ulChunked says.
[[nodiscard]] uint32_t HttpEncodeTransferLen(HttpEncodeState *pstEncodeState, HttpMsg *pstHttpMsg,
                                             uint32_t ulChunked, uint32_t ulContentLen);
// Appends the chunked coding to Transfer-Encoding (created when absent) unless it holds one
// already, and removes Content-Length.
[[nodiscard]] uint32_t HttpEncodeTransferChunkLen(HttpEncodeState *pstEncodeState,
                                                  HttpMsg *pstHttpMsg);
// The request line when bRequest is 1, else the status line.
[[nodiscard]] uint32_t HttpEncodeStartLine(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpMsg *pstHttpMsg);
// Every header line, without the blank line: the six common headers, the wrapper list, the
// extension headers, then (when the state says so) the undecoded headers.
[[nodiscard]] uint32_t HttpEncodeHeader(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpHdrLst *pstHeader);

// The six common headers from their slots, in the order Connection, User-Agent, Warning,
// Content-Length, Content-Encoding, Host; each line is name ": " value CR LF.
[[nodiscard]] uint32_t HttpEncodeCommonHeader(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const HttpHdrLst *pstHeader);
[[nodiscard]] uint32_t HttpEncodeCommHdrConnection(HttpEncodeState *pstEncodeState,
                                                   ZorAbnfMsg *pstAbnfMsg,
                                                   const HttpConnectionHdr *pstConnection);
[[nodiscard]] uint32_t HttpEncodeCommHdrUserAgent(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const HttpUserAgentHdr *pstUserAgent);
[[nodiscard]] uint32_t HttpEncodeCommHdrWarning(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpWarningHdr *pstWarning);
[[nodiscard]] uint32_t HttpEncodeCommHdrContentLength(HttpEncodeState *pstEncodeState,
                                                      ZorAbnfMsg *pstAbnfMsg,
                                                      const HttpContentLengthHdr *pstContentLength);
[[nodiscard]] uint32_t HttpEncodeCommHdrContentEncoding(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
    const HttpContentEncodingHdr *pstContentEncoding);
[[nodiscard]] uint32_t HttpEncodeCommHdrHost(HttpEncodeState *pstEncodeState,
                                             ZorAbnfMsg *pstAbnfMsg, const HttpHostPort *pstHost);

// The wrapper list in array order: empty entries and type 1 are skipped, a type outside 2 to
// 41 is refused (kind 0x1B8); a failing value writer leaves its type in enErrHdrType.
[[nodiscard]] uint32_t HttpEncodeHeaderFields(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const HttpHdrLst *pstHeader);
// The extension headers in array order, empty entries skipped.
[[nodiscard]] uint32_t HttpEncodeExtensionHeaderField(HttpEncodeState *pstEncodeState,
                                                      ZorAbnfMsg *pstAbnfMsg,
                                                      const HttpHdrLst *pstHeader);
// name ": " [value] CR LF.
[[nodiscard]] uint32_t HttpEncodeExtHdr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpExtHdr *pstExtHdr);
// name ": " value CR LF for each value, in order (the text of a single-item type whose typed
// value is written is left out by the header walk).
[[nodiscard]] uint32_t HttpEncodeUndecodeHdr(HttpEncodeState *pstEncodeState,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             const HttpUndecodeHdr *pstUndecodeHdr);
// The values, each after the first on a line of its own (CR LF, name, ": " before it).
[[nodiscard]] uint32_t HttpEncodeUndecodeHdrAppendValue(const HttpUndecodeHdr *pstUndecodeHdr,
                                                        HttpEncodeState *pstEncodeState,
                                                        ZorAbnfMsg *pstAbnfMsg);
// 1 when an extension or undecoded header of this name is left out: Content-Length and
// Transfer-Encoding always, Host when the typed Host is set (names in any letter case).
uint32_t HttpEncodeIsShadowedHdrName(const HttpSmString *pstName, const HttpHdrLst *pstHeader);

// The head in the buffer and the message's body, copied once into a new ref string.
[[nodiscard]] uint32_t HttpEncodeCreateEncStr(HttpMemCp *pstMemCp, HttpEncodeState *pstEncodeState,
                                              ZorDbufHdl hDbuf, const HttpMsg *pstHttpMsg,
                                              HttpRefStrHdl *pstEncodedStr);
// The request-URI entry's work over a created buffer: the URI text, the block (given back by
// the caller through *ppucBlock when set) copied into a new plain string from pstMemCp.
[[nodiscard]] uint32_t HttpEncodeReqUriHandlingTask(HttpEncodeState *pstEncodeState,
                                                    ZorDbufHdl hDbuf, const HttpUri *pstReqUri,
                                                    uint8_t **ppucBlock,
                                                    HttpSmString **ppstEncodedStr,
                                                    HttpMemCp *pstMemCp);

}  // extern "C"

#endif
