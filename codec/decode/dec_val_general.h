// Value decoders of the general and transfer headers: Connection, Content-Encoding,
// Content-Length, Expect, Host, Transfer-Encoding, User-Agent, Warning, Upgrade, TE and
// Trailer.
//
// Each is the decode function of its header token row: called after the name, the ':' and the
// white space after it, it reads the value and hands out a new record from the decode state's
// memory control; the header framework then requires the end of the line. List values stop
// where the separator search stopped (after any LWS); User-Agent and TE stop before the line
// end. *ppValue is cleared first and set on success (User-Agent, Upgrade and TE hand their
// record out at once, so a failure may leave it partly filled).
#ifndef ZOR_CODEC_DEC_VAL_GENERAL_H
#define ZOR_CODEC_DEC_VAL_GENERAL_H

#include <cstdint>

#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/dsm.h"

extern "C" {

// 1#connection-token: close, keep-alive and upgrade by the token manager (any letter case),
// any other token an extension kept as written.
[[nodiscard]] uint32_t HttpDecodeHdrConnection(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// 1#content-coding, as written.
[[nodiscard]] uint32_t HttpDecodeHdrContentEncoding(HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// 1*DIGIT below 0xFFFFFFFF (which the message model does not take as a length).
[[nodiscard]] uint32_t HttpDecodeHdrContentLength(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// 1#expectation.
[[nodiscard]] uint32_t HttpDecodeHdrExpect(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           void **ppValue);
// host [ ":" port ].
[[nodiscard]] uint32_t HttpDecodeHdrHost(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         void **ppValue);
// 1#transfer-coding. In a request (the state's message has bRequest 1) the line must end with
// the chunked coding (kind 440 otherwise): the body length could not be known.
[[nodiscard]] uint32_t HttpDecodeHdrTransferEncoding(HttpDecodeInfo *pstDecodeInfo,
                                                     ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// 1*( product | comment ) separated by white space.
[[nodiscard]] uint32_t HttpDecodeHdrUserAgent(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// 1#warning-value.
[[nodiscard]] uint32_t HttpDecodeHdrWarning(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            void **ppValue);
// 1#product.
[[nodiscard]] uint32_t HttpDecodeHdrUpgrade(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            void **ppValue);
// #t-codings: an empty value gives a record without items.
[[nodiscard]] uint32_t HttpDecodeHdrTE(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       void **ppValue);
// 1#field-name.
[[nodiscard]] uint32_t HttpDecodeHdrTrailer(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            void **ppValue);

// ---- Steps ----

// One User-Agent item at the position pstSave holds: a comment when '(' follows, else a
// product.
[[nodiscard]] uint32_t HttpDecodeProductOrComment(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  HttpUserAgentVal *pstUserAgentVal,
                                                  const ZorAbnfSave *pstSave);
// t-codings: "trailers" in any letter case (type 1), or a transfer-extension token with its
// parameters and accept-params. Handed out at once.
[[nodiscard]] uint32_t HttpDecodeTCodings(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpTCoding **ppstTCoding);
// The ';' parameters of a transfer-extension t-codings; a parameter named q (any letter case)
// begins the accept-params, which come last.
[[nodiscard]] uint32_t HttpDecodeTCodingsTransferExtnAcceptParams(HttpDecodeInfo *pstDecodeInfo,
                                                                  ZorAbnfMsg *pstAbnfMsg,
                                                                  HttpTCoding *pstTCoding);

}  // extern "C"

#endif
