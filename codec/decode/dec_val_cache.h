// Value decoders of the caching, validator, date and range headers: Age, Cache-Control (with
// its directive table), Pragma, ETag, If-Match, If-None-Match, If-Range, Date, Expires,
// If-Modified-Since, If-Unmodified-Since, Last-Modified, Range and Content-Range.
//
// Each header decoder is the decode function of its g_astHdrTknTbl row: it starts after the
// white space that followed the ':' and leaves the end-of-line check to the framework. Records
// come from the decode state's memory control; nothing is freed on a failure.
//
// Delta-seconds (Cache-Control directives and Age) above 2147483647, or too long for 32 bits,
// are stored as 2147483648: a large value neither wraps nor looks like the absent marker.
#ifndef ZOR_CODEC_DEC_VAL_CACHE_H
#define ZOR_CODEC_DEC_VAL_CACHE_H

#include <cstdint>

#include "codec_tables.h"
#include "dec_value_common.h"
#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/dsm_cache.h"

extern "C" {

// ---- Header decoders (the g_astHdrTknTbl signature) ----

[[nodiscard]] uint32_t HttpDecodeHdrAge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrCacheCtrl(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrPragma(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           void **ppValue);
// Date, Last-Modified, If-Modified-Since, If-Unmodified-Since: an HttpDate, handed out only on
// success.
[[nodiscard]] uint32_t HttpDecodeHdrDate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrLastModified(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrIfModiSince(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrIfUnmodiSince(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg, void **ppValue);
// Expires: a text that is not a date is a value with the year 0xFFFF; fails only on
// allocation.
[[nodiscard]] uint32_t HttpDecodeHdrExpires(HttpDecodeInfo *pstDecodeInfo,
                                            ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrEtag(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         void **ppValue);
// If-Match and If-None-Match hand their record out at once: a failure may leave it partly
// filled in *ppValue.
[[nodiscard]] uint32_t HttpDecodeHdrIfMatch(HttpDecodeInfo *pstDecodeInfo,
                                            ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrIfNoneMatch(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrIfRange(HttpDecodeInfo *pstDecodeInfo,
                                            ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrRange(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrContentRange(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg, void **ppValue);

// ---- Inner steps ----

// [ "W/" ] quoted-string (LWS allowed before the quote); the new tag is handed out on success.
[[nodiscard]] uint32_t HttpDecodeEntityTag(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpEntityTag **ppstEntityTag);
// The rest of one directive whose type is set; pstSave is the position before its token.
[[nodiscard]] uint32_t HttpDecodeCacheDirective(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                HttpCacheDirective *pstDirective,
                                                const ZorAbnfSave *pstSave);
// "bytes" SP ( range / "*" ) "/" ( length / "*" ).
[[nodiscard]] uint32_t HttpDecodeContentRangeSpec(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  HttpContentRangeHdr *pstContentRange);
// first-byte-pos "-" last-byte-pos.
[[nodiscard]] uint32_t HttpDecodeContentRangeSpecChoosePos(HttpDecodeInfo *pstDecodeInfo,
                                                           ZorAbnfMsg *pstAbnfMsg,
                                                           HttpContentRangeHdr *pstContentRange);
// "/" ( instance-length / "*" ).
[[nodiscard]] uint32_t HttpDecodeContentRangeSpecInstanceLength(
    HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpContentRangeHdr *pstContentRange);
// "no-cache" (nothing after it read) or an extension name-value; handed out on success.
[[nodiscard]] uint32_t HttpDecodePragmaDirective(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 HttpPragmaDirective **ppstDirective);
// "bytes" "=" 1#byte-range-spec appended to pstRange.
[[nodiscard]] uint32_t HttpDecodeByteRangeSetList(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg, HttpRangeHdr *pstRange);
// first-byte-pos "-" [ last-byte-pos ] into pstSpec.
[[nodiscard]] uint32_t HttpDecodeByteRangeSetListChoosePos(HttpDecodeInfo *pstDecodeInfo,
                                                           ZorAbnfMsg *pstAbnfMsg,
                                                           HttpByteRangeSpec *pstSpec);

// ---- Cache-Control directive decoders ----

typedef uint32_t (*HttpDecodeCacheDirectiveFunc)(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 HttpCacheDirective *pstDirective,
                                                 const ZorAbnfSave *pstSave);
struct HttpDecodeCacheDirectiveRow {
    uint32_t enCacheCtrlType;
    HttpDecodeCacheDirectiveFunc pfnDecode;
};
// Row t holds type t (0 and 14 read nothing).
inline constexpr uint32_t kHttpCacheDirectiveRows = 15;
extern const HttpDecodeCacheDirectiveRow
    g_HttpDecodeCacheDirectiveCllbkFuncSt[kHttpCacheDirectiveRows];

uint32_t HttpDecodeCacheDirectiveDefault(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective,
                                         const ZorAbnfSave *pstSave);
// token [ "=" ( token / quoted-string ) ] from the saved position, kept whole as written.
uint32_t HttpDecodeCacheDirectiveExtension(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpCacheDirective *pstDirective,
                                           const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveNoCache(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective,
                                         const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveNoStore(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective,
                                         const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveMaxAge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpCacheDirective *pstDirective,
                                        const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveMaxStale(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpCacheDirective *pstDirective,
                                          const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveMinFresh(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpCacheDirective *pstDirective,
                                          const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveNoTransform(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             HttpCacheDirective *pstDirective,
                                             const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveOnlyIfCache(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             HttpCacheDirective *pstDirective,
                                             const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectivePublic(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpCacheDirective *pstDirective,
                                        const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectivePrivate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective,
                                         const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveMustReValidate(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                HttpCacheDirective *pstDirective,
                                                const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectivePxyReValidate(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg,
                                               HttpCacheDirective *pstDirective,
                                               const ZorAbnfSave *pstSave);
uint32_t HttpDecodeCacheDirectiveSMaxAge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective,
                                         const ZorAbnfSave *pstSave);

}  // extern "C"

// The stored value of a delta-seconds too large for a signed 32-bit count.
inline constexpr uint32_t kHttpDeltaSecondsCap = 0x80000000u;

// Delta-seconds at the cursor: the digits, with any value above 2147483647 (also one too long
// for 32 bits, whose digits are all consumed) stored as kHttpDeltaSecondsCap. A scanner result:
// non-zero when no digit is at the cursor, which then consumes nothing.
[[nodiscard]] inline uint32_t HttpDecodeDeltaSeconds(const HttpDecodeInfo *pstDecodeInfo,
                                                     ZorAbnfMsg *pstAbnfMsg, uint32_t *pulValue) {
    uint32_t ulValue = 0;
    uint32_t ulRet = ZorAbnfGetUlDigit(pstAbnfMsg, &ulValue);
    if (ulRet == ZOR_ABNF_ERR_OVERFLOW) {
        ZorAbnfStr stDigits;
        ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_CHR_DIGIT, &stDigits);
        ulValue = kHttpDeltaSecondsCap;
    }
    if (ulRet != ZOR_ABNF_OK) return ulRet;
    *pulValue = (ulValue > kHttpDeltaSecondsCap) ? kHttpDeltaSecondsCap : ulValue;
    return ZOR_ABNF_OK;
}

#endif
