// Value writers of the cache directives, Pragma and the entity-tag validators (ETag, If-Match,
// If-None-Match, If-Range).
#include "enc_val_cache.h"

#include "enc_date.h"
#include "diag.h"

HTTP_SOURCE_FILE(86, HTTP_LOGMOD_CODEC)

namespace {

// Kept as an array, not a pointer, so that sizeof gives 9 and the length passed on is 8, without
// the terminating NUL.
constexpr char kNoCache[] = "no-cache";

// If-Match and If-None-Match share one record and one form.
uint32_t EncodeIfMatchForm(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const HttpIfMatchHdr *pstIfMatch, const HttpEncodeListSpec &stList,
                           const char *pcAllFailFmt, const HttpEncodeSite &stSite) {
    HTTP_TRACE();
    // Any non-zero bIsAll selects the star form, whereas bIsWeak and bIsEntityTag below are
    // compared with exactly 1. With the flag set and three tags in the list, the value is still
    // just "*".
    if (pstIfMatch != nullptr && pstIfMatch->bIsAll != 0)
        return HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, '*', HTTP_ENC_KIND_ADD_CHR,
                                  pcAllFailFmt, stSite);
    // An absent record becomes count 0 with a null array, so it is never dereferenced and the
    // refusal is left to HttpEncodeList, which has the caller's message and site to report it
    // with.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstIfMatch != nullptr ? pstIfMatch->ulNoOfEntityTag : 0u,
                          pstIfMatch != nullptr ? pstIfMatch->ppstEntityTag : nullptr,
                          HttpEncodeEntityTag, stList, stSite);
}

}  // namespace

extern "C" {

// Second half of HttpEncodeDirective: it expects the token to be in the message already and reads
// pstDirective without a null test, so the caller must have made one. For max-age with 60 seconds
// the token is there and this step adds "=60".
uint32_t HttpEncodeCacheCtrlDirective(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const HttpCacheDirective *pstDirective) {
    HTTP_TRACE();
    switch (pstDirective->enCacheCtrlType) {
        // These three cannot stand without seconds, so they share the writer that refuses an
        // absent value.
        case HTTP_CACHE_CTRL_MAX_AGE:
        case HTTP_CACHE_CTRL_MIN_FRESH:
        case HTTP_CACHE_CTRL_S_MAXAGE:
            return HttpEncodeDirectiveCacheCtrlTypeMaxAge(pstEncodeState, pstAbnfMsg, pstDirective);
        // Kept apart from the group above because its seconds are optional.
        case HTTP_CACHE_CTRL_MAX_STALE:
            return HttpEncodeDirectiveCacheCtrlTypeMaxStale(pstEncodeState, pstAbnfMsg,
                                                            pstDirective);
        case HTTP_CACHE_CTRL_NO_CACHE:
        case HTTP_CACHE_CTRL_PRIVATE:
            return HttpEncodeDirectiveCacheCtrlTypeNoCache(pstEncodeState, pstAbnfMsg,
                                                           pstDirective);
        // Success with nothing appended. The range test in HttpEncodeDirective keeps unknown types
        // out of this branch, which does not itself tell them from bare directives.
        default:
            return 0;  // the bare directives
    }
}

uint32_t HttpEncodeDirective(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpCacheDirective *pstDirective) {
    HTTP_TRACE();
    if (pstDirective == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid param FUNC: %s ExtInfo: pstDirective = %p ",
                               pstDirective);
    // Held as unsigned, so a negative type would turn into a very large number and fall to the
    // upper bound of the range test.
    const uint32_t enType = pstDirective->enCacheCtrlType;
    // Must come before the range test: the extension type lies below HTTP_CACHE_CTRL_NO_CACHE and
    // would be refused there. It also has no fixed token to look up, since its name is part of the
    // stored text.
    if (enType == HTTP_CACHE_CTRL_EXTENSION) {
        if (pstDirective->pstrExtension == nullptr)
            return HTTP_ENC_REFUSE(pstEncodeState,
                                   "[HTTP] Invalid parameter. FUNC: %s ExtInfo: "
                                   "pstDirective->pstrExtension=%p",
                                   pstDirective->pstrExtension);
        // An extension keeps its whole text, any "=" value included.
        return HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstDirective->pstrExtension,
                                 "[HTTP] Add cache-extension failed. FUNC: %s ExtInfo: Ret=0x%X");
    }
    // Tested before anything is appended, so type 0 or 14 is refused with the message untouched,
    // and the token lookup below sees only types 2 to 13.
    if (enType < HTTP_CACHE_CTRL_NO_CACHE || enType > HTTP_CACHE_CTRL_S_MAXAGE) {
        HTTP_LOG(2,
                 "[HTTP] Invalld CacheControl directive. FUNC: %s ExtInfo: "
                 "pstDirective->enCacheCtrlType=%d",
                 static_cast<int>(enType));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_HDR_TYPE);
    }
    // The type doubles as the token's key within the cache-control group, so the enum values and
    // that token group have to stay in step.
    uint32_t ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_CACHE_CTRL, enType);
    // The value part runs only once the token is in. If it fails, the token stays in the message,
    // so a non-zero result means the text may be incomplete.
    if (ulRet == 0) ulRet = HttpEncodeCacheCtrlDirective(pstEncodeState, pstAbnfMsg, pstDirective);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode cache-directive failed. FUNC: %s ExtInfo: Ret=0x%X type=%d",
                 ulRet, static_cast<int>(enType));
    return ulRet;
}

uint32_t HttpEncodePragmaDirective(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpPragmaDirective *pstPragmaDirective) {
    HTTP_TRACE();
    if (pstPragmaDirective == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstPragmaDirective = %p",
                               pstPragmaDirective);
    // Every other type goes to the name and value writer below; there is no range test here as
    // there is for cache directives.
    if (pstPragmaDirective->enPragmaType == HTTP_PRAGMA_NO_CACHE)
        return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, kNoCache, sizeof kNoCache - 1,
                                HTTP_ENC_KIND_ADD_STR,
                                "[HTTP] Add no-cache failed when encoding Pragma header. FUNC: %s "
                                "ExtInfo: Ret=0x%X");
    // The extension is embedded in the directive, so its address is valid whenever the directive
    // is.
    return HttpEncodeNameValue(pstEncodeState, pstAbnfMsg, &pstPragmaDirective->stExtension);
}

uint32_t HttpEncodeHdrPragma(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstPragma = static_cast<const HttpPragmaHdr *>(pvHdr);
    // The two formats take different arguments after the function name: count and array pointer in
    // the first, return code and item index in the second. The last member writes the separator
    // between items, so no-cache followed by an extension x=1 gives "no-cache, x=1".
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstPragma->ulNoOfDirective = %u, "
        "pstPragma->ppstDirective = %p",
        "[HTTP] Encode pragma-directive failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstPragma != nullptr ? pstPragma->ulNoOfDirective : 0u,
                          pstPragma != nullptr ? pstPragma->ppstDirective : nullptr,
                          HttpEncodePragmaDirective, kList, HTTP_ENC_SITE());
}

uint32_t HttpEncodeEntityTag(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpEntityTag *pstEntityTag) {
    HTTP_TRACE();
    if (pstEntityTag == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstEntityTag = %p",
                               pstEntityTag);
    // Only the value 1 marks a weak tag. For an opaque tag abc the result is W/"abc" when weak and
    // "abc" with its quotes otherwise.
    if (pstEntityTag->bIsWeak == 1) {
        // The prefix stands outside the quotes, so it has to be appended before the quoted string;
        // the length 2 must match the literal.
        const uint32_t ulRet = HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, "W/", 2,
                                                HTTP_ENC_KIND_ADD_CHR,
                                                "[HTTP] Add 'W/' failed when encoding entity-tag. "
                                                "FUNC: %s ExtInfo: Ret=0x%X");
        if (ulRet != 0) return ulRet;
    }
    // The opaque tag is passed on without a null test, because a missing one is valid and comes
    // out as an empty pair of quotes.
    return HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstEntityTag->pstrOpaqueTag,
                                  HTTP_ENC_KIND_ADD_QUOTED);
}

uint32_t HttpEncodeHdrEtag(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstEtag = static_cast<const HttpEtagHdr *>(pvHdr);
    if (pstEtag == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstEtag = %p",
                               pstEtag);
    // A record without a tag is not tested here; HttpEncodeEntityTag refuses the null pointer.
    return HttpEncodeEntityTag(pstEncodeState, pstAbnfMsg, pstEtag->pstEntityTag);
}

uint32_t HttpEncodeHdrIfMatch(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const void *pvHdr) {
    HTTP_TRACE();
    // Each of the two headers has its own spec so that a failure names the right header, although
    // the writing is shared.
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstIfMatch->ulNoOfEntityTag = %u, "
        "pstIfMatch->ppstEntityTag = %p",
        "[HTTP] Encode entity-tag failed when encoding If-Match header. FUNC: %s ExtInfo: "
        "Ret=0x%X Index=%u",
        0, HttpEncodeAddSeparatorLWS};
    // The cast is harmless on a null record, which EncodeIfMatchForm tests before reading.
    return EncodeIfMatchForm(pstEncodeState, pstAbnfMsg, static_cast<const HttpIfMatchHdr *>(pvHdr),
                             kList,
                             "[HTTP] Add '*' failed when encoding If-Match header. FUNC: %s "
                             "ExtInfo: Ret=0x%X",
                             HTTP_ENC_SITE());
}

uint32_t HttpEncodeHdrIfNoneMatch(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const void *pvHdr) {
    HTTP_TRACE();
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstIfNoneMatch->ulNoOfEntityTag = %u, "
        "pstIfNoneMatch->ppstEntityTag = %p",
        "[HTTP] Encode entity-tag failed when encoding If-None-Match header. FUNC: %s ExtInfo: "
        "Ret=0x%X Index=%u",
        0, HttpEncodeAddSeparatorLWS};
    // Uses the If-Match record type too; only the messages and the site differ from
    // HttpEncodeHdrIfMatch.
    return EncodeIfMatchForm(pstEncodeState, pstAbnfMsg, static_cast<const HttpIfMatchHdr *>(pvHdr),
                             kList,
                             "[HTTP] Add '*' failed when encoding If-None-Match header. FUNC: %s "
                             "ExtInfo: Ret=0x%X",
                             HTTP_ENC_SITE());
}

uint32_t HttpEncodeHdrIfRange(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstIfRange = static_cast<const HttpIfRangeHdr *>(pvHdr);
    if (pstIfRange == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstIfRange = %p",
                               pstIfRange);
    if (pstIfRange->bIsEntityTag == 1) {
        // HttpEncodeEntityTag would refuse null as well, but testing here lets the log name the
        // If-Range field.
        if (pstIfRange->pstEntityTag == nullptr)
            return HTTP_ENC_REFUSE(pstEncodeState,
                                   "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                                   "pstIfRange->pstEntityTag = %p",
                                   pstIfRange->pstEntityTag);
        return HttpEncodeEntityTag(pstEncodeState, pstAbnfMsg, pstIfRange->pstEntityTag);
    }
    // Any flag value other than 1 selects the date. Though pvHdr is const, HttpEncodeDate may
    // widen a two-digit year in the record that pstDate points to, so the caller's data can
    // change.
    const uint32_t ulRet = HttpEncodeDate(pstEncodeState, pstAbnfMsg, pstIfRange->pstDate);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode date failed when encoding If-Range header. FUNC: %s ExtInfo: "
                    "Ret=0x%X",
                 ulRet);
    return ulRet;
}

}  // extern "C"
