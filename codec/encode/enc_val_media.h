// Value writers of the content-negotiation headers and their relatives: Content-Type, Accept,
// Accept-Charset, Accept-Patch, Location, Content-Location, Vary, SOAPAction, TE and Trailer,
// with the media-type, media-range, accept-params, charset and t-coding writers. Each header
// writer appends the field value alone (the walk writes name, ": " and CR LF) and takes its
// value record through a void pointer, as the header token table holds it; an absent record is
// refused (kind 0x191). Writer convention: codec/encode_state.h; shared writers:
// codec/enc_value_common.h.
#ifndef ZOR_CODEC_ENC_VAL_MEDIA_H
#define ZOR_CODEC_ENC_VAL_MEDIA_H

#include <cstdint>

#include "enc_val_cache.h"
#include "zorhttp/dsm_media.h"

extern "C" {

// ---- Header writers (encode column of the header token table) ----

// HttpMediaType: the media type.
[[nodiscard]] uint32_t HttpEncodeHdrContentType(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpAcceptPatch: the media types joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrAcceptPatch(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpAccept: the media ranges, each with its accept-params, joined by ", "; no range gives an
// empty value.
[[nodiscard]] uint32_t HttpEncodeHdrAccept(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const void *pvHdr);
// HttpAcceptCharset: the charset items joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrAcceptCharset(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpVaryHdr: "*" when bIsAll is set, else the field names joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrVary(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const void *pvHdr);
// HttpFieldNameList: the field names joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrTrailer(HttpEncodeState *pstEncodeState,
                                            ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpUri: the absolute URI, whatever its form.
[[nodiscard]] uint32_t HttpEncodeHdrLocation(HttpEncodeState *pstEncodeState,
                                             ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpUri: a relative (3) or absolute (2) URI; other forms are refused (kind 0x191).
[[nodiscard]] uint32_t HttpEncodeHdrContentLocation(HttpEncodeState *pstEncodeState,
                                                    ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpSOAPActionHdr: DQUOTE text DQUOTE; no string gives an empty value.
[[nodiscard]] uint32_t HttpEncodeHdrSOAPAction(HttpEncodeState *pstEncodeState,
                                               ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpTEHdr: the t-codings joined by ", "; no t-coding gives an empty value.
[[nodiscard]] uint32_t HttpEncodeHdrTE(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                       const void *pvHdr);

// ---- Item writers ----

// type "/" subtype, as stored; both strings are required.
[[nodiscard]] uint32_t HttpCheckAddPstStrAndChr(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpMediaType *pstMediaType);
// type "/" subtype *(";" parameter), no blanks.
[[nodiscard]] uint32_t HttpEncodeMediaType(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpMediaType *pstMediaType);
// ( "*" / type ) "/" ( "*" / subtype ) *(";" parameter); a named subtype under "*" is refused
// with kind 0x1BA.
[[nodiscard]] uint32_t HttpEncodeMediaRange(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const HttpMediaRange *pstMediaRange);
// "*" or the type.
[[nodiscard]] uint32_t HttpEncodeMediaRangeType(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpMediaRange *pstMediaRange);
// "*" or the subtype.
[[nodiscard]] uint32_t HttpEncodeMediaRangeSubType(HttpEncodeState *pstEncodeState,
                                                   ZorAbnfMsg *pstAbnfMsg,
                                                   const HttpMediaRange *pstMediaRange);
// *(";" parameter).
[[nodiscard]] uint32_t HttpEncodeMediaRangeParameters(HttpEncodeState *pstEncodeState,
                                                      ZorAbnfMsg *pstAbnfMsg,
                                                      const HttpMediaRange *pstMediaRange);
// ";q=" qvalue and the accept-extensions; a missing qvalue is refused with kind 0x006.
[[nodiscard]] uint32_t HttpEncodeAcceptParam(HttpEncodeState *pstEncodeState,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             const HttpAcceptParam *pstAcceptParam);
// *(";" name ["=" value]).
[[nodiscard]] uint32_t HttpEncodeAcceptExtension(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpAcceptParam *pstAcceptParam);
// ( "*" / charset ) [";q=" qvalue].
[[nodiscard]] uint32_t HttpEncodeCharset(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const HttpCharset *pstCharset);
// "trailers", or transfer-extension *(";" parameter) [accept-params].
[[nodiscard]] uint32_t HttpEncodeTCodings(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const HttpTCoding *pstTCodings);
// *(";" parameter) of an extension t-coding.
[[nodiscard]] uint32_t HttpEncodeTCodingsParams(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpTCoding *pstTCodings);

}  // extern "C"

#endif
