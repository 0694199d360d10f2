// Value writers of the caching, validator, date and range headers: Cache-Control with its
// directives, Pragma, ETag, If-Match, If-None-Match, If-Range, Date, Last-Modified,
// If-Modified-Since, If-Unmodified-Since, Expires, Age, Range and Content-Range. Each header
// writer appends the field value alone (the walk writes name, ": " and CR LF) and takes its
// value record through a void pointer, as the header token table holds it; an absent record is
// refused (kind 0x191). Writer convention: codec/encode_state.h; shared writers:
// codec/enc_value_common.h.
#ifndef ZOR_CODEC_ENC_VAL_CACHE_H
#define ZOR_CODEC_ENC_VAL_CACHE_H

#include <cstdint>

#include "enc_value_common.h"
#include "zorhttp/dsm_cache.h"

extern "C" {

// ---- Header writers (encode column of the header token table) ----

// HttpCacheCtrlHdr: the directives joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrCacheCtrl(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpPragmaHdr: the directives joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrPragma(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const void *pvHdr);
// HttpEtagHdr: its entity-tag.
[[nodiscard]] uint32_t HttpEncodeHdrEtag(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const void *pvHdr);
// HttpIfMatchHdr: "*" when bIsAll is set (the list is not looked at), else the entity-tags
// joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrIfMatch(HttpEncodeState *pstEncodeState,
                                            ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
[[nodiscard]] uint32_t HttpEncodeHdrIfNoneMatch(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpIfRangeHdr: the entity-tag (bIsEntityTag 1) or the date.
[[nodiscard]] uint32_t HttpEncodeHdrIfRange(HttpEncodeState *pstEncodeState,
                                            ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpDate through HttpEncodeDate, which may widen a two-digit year in the record itself.
[[nodiscard]] uint32_t HttpEncodeHdrDate(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const void *pvHdr);
[[nodiscard]] uint32_t HttpEncodeHdrLastModified(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
[[nodiscard]] uint32_t HttpEncodeHdrIfModiSince(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
[[nodiscard]] uint32_t HttpEncodeHdrIfUnmodiSince(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// As the dates, but a date that did not decode (year 0xFFFF) gives SP "0": with the walk's
// ": " the line then reads "Expires:  0".
[[nodiscard]] uint32_t HttpEncodeHdrExpires(HttpEncodeState *pstEncodeState,
                                            ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpAgeHdr: the age in decimal.
[[nodiscard]] uint32_t HttpEncodeHdrAge(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const void *pvHdr);
// HttpRangeHdr: "bytes=" and the byte-range-set.
[[nodiscard]] uint32_t HttpEncodeHdrRange(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const void *pvHdr);
// HttpContentRangeHdr: the content-range-spec.
[[nodiscard]] uint32_t HttpEncodeHdrContentRange(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);

// ---- Item writers ----

// One cache directive: the stored text of an extension (type 1, written whole), or the token
// of types 2 to 13 and its value part; any other type is refused with kind 0x1B8.
[[nodiscard]] uint32_t HttpEncodeDirective(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpCacheDirective *pstDirective);
// The value part of a directive of type 2 to 13 by its type (nothing for the bare ones).
[[nodiscard]] uint32_t HttpEncodeCacheCtrlDirective(HttpEncodeState *pstEncodeState,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    const HttpCacheDirective *pstDirective);
// max-age, min-fresh, s-maxage: "=" delta-seconds; absent seconds are refused (kind 0x191).
[[nodiscard]] uint32_t HttpEncodeDirectiveCacheCtrlTypeMaxAge(HttpEncodeState *pstEncodeState,
                                                              ZorAbnfMsg *pstAbnfMsg,
                                                              const HttpCacheDirective *pstDirective);
// max-stale: "=" delta-seconds, or nothing when they are absent.
[[nodiscard]] uint32_t HttpEncodeDirectiveCacheCtrlTypeMaxStale(HttpEncodeState *pstEncodeState,
                                                                ZorAbnfMsg *pstAbnfMsg,
                                                                const HttpCacheDirective *pstDirective);
// no-cache, private: "=" DQUOTE field names joined by ", " DQUOTE, or nothing without names.
[[nodiscard]] uint32_t HttpEncodeDirectiveCacheCtrlTypeNoCache(HttpEncodeState *pstEncodeState,
                                                               ZorAbnfMsg *pstAbnfMsg,
                                                               const HttpCacheDirective *pstDirective);
// "no-cache" (type 1), or the extension name ["=" value].
[[nodiscard]] uint32_t HttpEncodePragmaDirective(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpPragmaDirective *pstPragmaDirective);
// ["W/"] DQUOTE opaque-tag DQUOTE; an absent or empty tag gives "".
[[nodiscard]] uint32_t HttpEncodeEntityTag(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpEntityTag *pstEntityTag);
// The byte-range-specs joined by ", ".
[[nodiscard]] uint32_t HttpEncodeRangeByteSet(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const HttpRangeHdr *pstRange);
// first "-" [last], or "-" suffix-length when the first position is absent. No order check.
[[nodiscard]] uint32_t HttpEncodeSingleByteSet(HttpEncodeState *pstEncodeState,
                                               ZorAbnfMsg *pstAbnfMsg,
                                               const HttpByteRangeSpec *pstRangeSet);
// "bytes" SP ( "*" / first "-" last ) "/" ( "*" / instance-length ).
[[nodiscard]] uint32_t HttpEncodeContentRangeSpec(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const HttpContentRangeHdr *pstContentRange);
// first "-" last. No order check.
[[nodiscard]] uint32_t HttpEncodeByteRangeRespSpecParam(HttpEncodeState *pstEncodeState,
                                                        ZorAbnfMsg *pstAbnfMsg,
                                                        const HttpContentRangeHdr *pstContentRange);

}  // extern "C"

#endif
