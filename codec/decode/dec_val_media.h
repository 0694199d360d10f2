// Value decoders of the content-negotiation headers (Content-Type, Accept, Accept-Charset,
// Accept-Patch, Vary) and of the headers whose value is a URI or a quoted string (Location,
// Content-Location, SOAPAction), with the shared media-type and media-range readers.
//
// Each header decoder is the decode function of its g_astHdrTknTbl row: it starts after the
// white space that followed the ':' and leaves the end-of-line check to the header framework.
// Records come from the decode state's memory control; nothing is freed on a failure. *ppValue
// is cleared first; Accept, Vary and SOAPAction hand their record out at once (a failure may
// leave it partly filled), the others only on success.
//
// The parameter name "q" that begins accept-params is matched in either letter case, as the
// shared accept-params reader matches it.
#ifndef ZOR_CODEC_DEC_VAL_MEDIA_H
#define ZOR_CODEC_DEC_VAL_MEDIA_H

#include <cstdint>

#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/dsm_cache.h"
#include "zorhttp/dsm_media.h"

extern "C" {

// ---- Header decoders (the g_astHdrTknTbl signature) ----

// media-type.
[[nodiscard]] uint32_t HttpDecodeHdrContentType(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// #( media-range [ ";" accept-params ] ): an empty value gives a record without items.
[[nodiscard]] uint32_t HttpDecodeHdrAccept(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           void **ppValue);
// 1#( ( charset | "*" ) [ ";q=" qvalue ] ); no white space around the ';' of a '*' item, none
// after the ';' of any item.
[[nodiscard]] uint32_t HttpDecodeHdrAcceptCharset(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// 1#media-type.
[[nodiscard]] uint32_t HttpDecodeHdrAcceptPatch(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// "*" | 1#field-name.
[[nodiscard]] uint32_t HttpDecodeHdrVary(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         void **ppValue);
// absoluteURI (a relative value is a bad value).
[[nodiscard]] uint32_t HttpDecodeHdrLocation(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// absoluteURI | relativeURI. A failed absolute try leaves nothing behind: neither in the record
// nor as a recorded error position, when the relative form is tried after it.
[[nodiscard]] uint32_t HttpDecodeHdrContentLocation(HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// [ quoted-string ]: without a quote the string stays NULL.
[[nodiscard]] uint32_t HttpDecodeHdrSOAPAction(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, void **ppValue);

// ---- Inner steps ----

// type "/" subtype *( ";" parameter ), white space allowed around the '/' and each ';'.
[[nodiscard]] uint32_t HttpDecodeMediaType(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpMediaType *pstMediaType);
// ( "*/*" | type "/" "*" | type "/" subtype ) *( ";" parameter ), stopping before a ";" that
// begins "q=" (the accept-params are the caller's). "*" with a named subtype is kind 442.
[[nodiscard]] uint32_t HttpDecodeMediaRange(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            HttpMediaRange *pstMediaRange);
// The ';' parameters of a media range up to the first "q=" (which is left unread, its ';'
// included).
[[nodiscard]] uint32_t HttpDecodeMediaRangeAccptParamsAppndToParamList(
    HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpMediaRange *pstMediaRange);
// The charset of one Accept-Charset item: "*" alone, or a token (which may begin with '*');
// pstSave is the position before the item.
[[nodiscard]] uint32_t HttpDecodeHdrAcceptCharsetProcessAst(HttpDecodeInfo *pstDecodeInfo,
                                                            ZorAbnfMsg *pstAbnfMsg,
                                                            const ZorAbnfSave *pstSave,
                                                            HttpCharset *pstCharset);
// [ ";q=" qvalue ] of one Accept-Charset item.
[[nodiscard]] uint32_t HttpDecodeHdrAcceptCharsetProcessSemi(HttpDecodeInfo *pstDecodeInfo,
                                                             ZorAbnfMsg *pstAbnfMsg,
                                                             HttpCharset *pstCharset);

}  // extern "C"

#endif
