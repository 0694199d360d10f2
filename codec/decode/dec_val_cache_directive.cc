// Cache-Control directive decoders: what follows each directive token, by directive type.
#include "dec_val_cache.h"

#include "diag.h"
#include "ssp.h"

// Decodes what follows the name of a Cache-Control directive, choosing the decoder by a table
// indexed with the directive type. HttpDecodeCacheDirective expects the type to be set and the
// scanner to stand just after the token; the chosen decoder then fills the matching field of the
// same record. The decoders fall into four groups: a required number, an optional number, an
// optional quoted list of field names, and nothing at all. The extension decoder stands apart,
// since it rewinds to the saved position and copies name and value as one string. On a syntax
// error the scanner's position is noted in the decode state before a kind is returned.
HTTP_SOURCE_FILE(88, HTTP_LOGMOD_CODEC)

namespace {

// These constants are private to this source file. 411 and 412 are also defined in
// dec_val_cache.cc and have to keep the same values there.
constexpr uint32_t kKindNoChr = 410;       // an expected character is missing
constexpr uint32_t kKindNoNumber = 411;    // no number
constexpr uint32_t kKindEmptyRun = 412;    // an empty or unreadable run
constexpr uint32_t kKindNoString = 415;    // a string was not created

// '=' and delta-seconds, both required (max-age, s-maxage, min-fresh); LWS allowed around '='.
uint32_t DecodeRequiredDelta(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpCacheDirective *pstDirective, const char *pcFunc) {
    // White space is skipped on both sides of the '=', so "max-age = 60" and "max-age=60" give the
    // same record.
    ZorAbnfSkipLWS(pstAbnfMsg);
    if (!HttpDecodeTryChr(pstAbnfMsg, '=')) {
        // The error position is taken before anything else moves the scanner, so it points to
        // where the '=' was expected.
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulErr = HTTP_ERR(kKindNoChr);
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Expect the '=' after maxage/minfresh/smaxage fail. FUNC: %s ExtInfo: "
                    "Ret=0x%X",
                    ulErr);
        return ulErr;
    }
    ZorAbnfSkipLWS(pstAbnfMsg);
    // The number goes straight into the record, but is written only on success, so after a failure
    // the field still holds the absent marker. "max-age=60" stores 60, "max-age=3000000000" stores
    // 2147483648, and "max-age=" fails with kind 411.
    if (HttpDecodeDeltaSeconds(pstDecodeInfo, pstAbnfMsg, &pstDirective->ulDeltaSeconds) !=
        ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulErr = HTTP_ERR(kKindNoNumber);
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Get deta second fail. FUNC: %s ExtInfo: Ret=0x%X", ulErr);
        return ulErr;
    }
    return 0;
}

// Optional '=' and a quoted field-name list (no-cache, private); no LWS inside the quotes
// before the first name.
uint32_t DecodeOptionalFieldNames(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpCacheDirective *pstDirective, const char *pcFunc) {
    // The white space is consumed even if no '=' follows. In "no-cache , no-store" the cursor then
    // stands on the comma, ready for the list reader.
    ZorAbnfSkipLWS(pstAbnfMsg);
    // The bare directive is complete: it succeeds and the field-name list stays as it was when the
    // record was created.
    if (!HttpDecodeTryChr(pstAbnfMsg, '=')) return 0;
    ZorAbnfSkipLWS(pstAbnfMsg);
    // Once there is an '=', the quote is mandatory: "no-cache=foo" fails with kind 410. The
    // scanner's own result appears only in the log.
    uint32_t ulRet = ZorAbnfExpectChr(pstAbnfMsg, '"', ZOR_ABNF_EXACT);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Expect quote failed when decoding fieldname list. FUNC: %s ExtInfo:%lu",
                    static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kKindNoChr);
    }
    // The names are collected directly in the directive's list. On failure the reader's code is
    // passed up as it is, and the caller drops the whole directive.
    ulRet = HttpDecodeGetFieldNameList(pstDecodeInfo, pstAbnfMsg, &pstDirective->stFieldNameList);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Decode fieldname list fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // The list reader leaves the closing quote to be consumed here. If it stopped at any other
    // character, the directive fails with kind 410 and is not accepted with a partial list.
    ulRet = ZorAbnfExpectChr(pstAbnfMsg, '"', ZOR_ABNF_EXACT);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Expect close quote failed when decoding fieldname list. FUNC: %s "
                    "ExtInfo:%lu",
                    static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kKindNoChr);
    }
    return 0;
}

// The value of an extension directive after its '=': a token, or a quoted-string (which may
// hold blanks and commas). *ppucEnd is where the value ends in the text.
uint32_t ScanExtensionValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            const uint8_t **ppucEnd) {
    // Taken before the quote is tried, so for a quoted value it points to the opening quote
    // itself. The end computed below counts from there.
    const uint8_t *pucStart = ZorAbnfCursorPtr(pstAbnfMsg);
    const uint8_t *pucEnd = nullptr;
    if (HttpDecodeTryChr(pstAbnfMsg, '"')) {
        HttpSmString *pstrValue = nullptr;
        const uint32_t ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 1, &pstrValue);
        if (ulRet != 0) return ulRet;
        // The text between the quotes is kept as written, so its length places the closing
        // quote (the reader has skipped white space after it).
        pucEnd = pucStart + 2 + pstrValue->ulLength;
        // For "a, b" in quotes the length is 4, so the end is pucStart + 6, one past the closing
        // quote, and the byte before it must be that quote. The bound is tested first, so that the
        // byte looked at lies within the text already scanned. If either test fails, the value is
        // refused and not cut at a wrong place.
        if (pucEnd > ZorAbnfCursorPtr(pstAbnfMsg) || pucEnd[-1] != '"') pucEnd = nullptr;
    } else {
        ZorAbnfStr stValue;
        // An empty run is refused as well as a failed one: "foo=" leaves pucEnd null and ends in
        // the error below.
        if (HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, &stValue) == ZOR_ABNF_OK &&
            stValue.ulLen != 0) {
            pucEnd = stValue.pucData + stValue.ulLen;
        }
    }
    if (pucEnd == nullptr) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulErr = HTTP_ERR(kKindEmptyRun);
        HTTP_LOG_AS(2, "HttpDecodeCacheDirectiveExtension",
                    "[HTTP] Get extension-directive failed when decoding Cache-Control Header. FUNC: "
                    "%s ExtInfo: Ret=0x%X",
                    ulErr);
        return ulErr;
    }
    *ppucEnd = pucEnd;
    return 0;
}

}  // namespace

extern "C" {

// The type is used directly as the index, so the rows must stay in numeric order and a new type
// needs its own row and a larger kHttpCacheDirectiveRows. The extern declaration in the header is
// what gives this constexpr table external linkage; without it the table would be local to this
// source file.
constexpr HttpDecodeCacheDirectiveRow g_HttpDecodeCacheDirectiveCllbkFuncSt[kHttpCacheDirectiveRows] = {
    {0, HttpDecodeCacheDirectiveDefault},
    {HTTP_CACHE_CTRL_EXTENSION, HttpDecodeCacheDirectiveExtension},
    {HTTP_CACHE_CTRL_NO_CACHE, HttpDecodeCacheDirectiveNoCache},
    {HTTP_CACHE_CTRL_NO_STORE, HttpDecodeCacheDirectiveNoStore},
    {HTTP_CACHE_CTRL_MAX_AGE, HttpDecodeCacheDirectiveMaxAge},
    {HTTP_CACHE_CTRL_MAX_STALE, HttpDecodeCacheDirectiveMaxStale},
    {HTTP_CACHE_CTRL_MIN_FRESH, HttpDecodeCacheDirectiveMinFresh},
    {HTTP_CACHE_CTRL_NO_TRANSFORM, HttpDecodeCacheDirectiveNoTransform},
    {HTTP_CACHE_CTRL_ONLY_IF_CACHED, HttpDecodeCacheDirectiveOnlyIfCache},
    {HTTP_CACHE_CTRL_PUBLIC, HttpDecodeCacheDirectivePublic},
    {HTTP_CACHE_CTRL_PRIVATE, HttpDecodeCacheDirectivePrivate},
    {HTTP_CACHE_CTRL_MUST_REVALIDATE, HttpDecodeCacheDirectiveMustReValidate},
    {HTTP_CACHE_CTRL_PROXY_REVALIDATE, HttpDecodeCacheDirectivePxyReValidate},
    {HTTP_CACHE_CTRL_S_MAXAGE, HttpDecodeCacheDirectiveSMaxAge},
    {14, HttpDecodeCacheDirectiveDefault},
};

}  // extern "C"

namespace {
// Runs at compile time through the static_assert below, so two swapped rows stop the build and do
// not send a directive to the wrong decoder at run time.
constexpr bool DirectiveRowsInOrder() {
    for (uint32_t r = 0; r < kHttpCacheDirectiveRows; ++r) {
        if (g_HttpDecodeCacheDirectiveCllbkFuncSt[r].enCacheCtrlType != r) return false;
    }
    return true;
}
static_assert(DirectiveRowsInOrder(), "row t of the directive table holds type t");
}  // namespace

extern "C" {

uint32_t HttpDecodeCacheDirective(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpCacheDirective *pstDirective, const ZorAbnfSave *pstSave) {
    HTTP_TRACE();
    const uint32_t enType = pstDirective->enCacheCtrlType;
    // Keeps the index inside the table. A type of 15 or more counts as success with nothing read,
    // just like rows 0 and 14.
    if (enType >= kHttpCacheDirectiveRows) return 0;
    return g_HttpDecodeCacheDirectiveCllbkFuncSt[enType].pfnDecode(pstDecodeInfo, pstAbnfMsg,
                                                                   pstDirective, pstSave);
}

// Fills the two rows that have no directive of their own. The cursor does not move, so text after
// the token is left to the list reader.
uint32_t HttpDecodeCacheDirectiveDefault(HttpDecodeInfo *, ZorAbnfMsg *, HttpCacheDirective *,
                                         const ZorAbnfSave *) {
    HTTP_TRACE();
    return 0;
}

uint32_t HttpDecodeCacheDirectiveExtension(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpCacheDirective *pstDirective,
                                           const ZorAbnfSave *pstSave) {
    HTTP_TRACE();
    // token [ "=" ( token / quoted-string ) ], kept whole as written: a quoted value with
    // blanks or commas in it is one directive and does not end the list early.
    (void)ZorAbnfRewind(pstAbnfMsg, pstSave);
    ZorAbnfStr stName;
    // Reads the name again from its first byte, because the earlier token lookup gave only an id
    // and not the text. stName points into the message, and its start is also the start of the
    // copy made below.
    uint32_t ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, &stName);
    if (ulRet != ZOR_ABNF_OK || stName.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulErr = HTTP_ERR(kKindEmptyRun);
        HTTP_LOG(2,
                 "[HTTP] Get extension-directive failed when decoding Cache-Control Header. FUNC: %s "
                 "ExtInfo: Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    // Without an '=' the directive ends with its name. This decoder itself skips no white space
    // before the '=', unlike those for max-age or no-cache.
    const uint8_t *pucEnd = stName.pucData + stName.ulLen;
    if (HttpDecodeTryChr(pstAbnfMsg, '=')) {
        ulRet = ScanExtensionValue(pstDecodeInfo, pstAbnfMsg, &pucEnd);
        if (ulRet != 0) return ulRet;
    }
    // One copy covers everything from the first byte of the name to the end of the value, quotes
    // included: foo="a, b" gives 3 + 1 + 6 = 10 bytes. The subtraction holds only while both
    // pointers lie in the same message text.
    ulRet = HttpSmCreateString(pstDecodeInfo->pstMemCp, stName.pucData,
                                  static_cast<uint32_t>(pucEnd - stName.pucData),
                                  &pstDirective->pstrExtension);
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Create extension cache string. FUNC: %s ");
        return HTTP_ERR(kKindNoString);
    }
    return 0;
}

uint32_t HttpDecodeCacheDirectiveNoCache(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective, const ZorAbnfSave *) {
    HTTP_TRACE();
    // __func__ is evaluated here and handed down, so the shared helper's log lines carry the name
    // of the directive's decoder and not the helper's.
    return DecodeOptionalFieldNames(pstDecodeInfo, pstAbnfMsg, pstDirective, __func__);
}

// Shares its grammar with no-cache: bare, or with a quoted list of field names. A change in the
// helper affects both.
uint32_t HttpDecodeCacheDirectivePrivate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective, const ZorAbnfSave *) {
    HTTP_TRACE();
    return DecodeOptionalFieldNames(pstDecodeInfo, pstAbnfMsg, pstDirective, __func__);
}

// A bare "max-age" is an error, as the helper insists on '=' and a number.
uint32_t HttpDecodeCacheDirectiveMaxAge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpCacheDirective *pstDirective, const ZorAbnfSave *) {
    HTTP_TRACE();
    return DecodeRequiredDelta(pstDecodeInfo, pstAbnfMsg, pstDirective, __func__);
}

// Stores into the same ulDeltaSeconds field as max-age; only the type in the record tells the two
// apart.
uint32_t HttpDecodeCacheDirectiveSMaxAge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCacheDirective *pstDirective, const ZorAbnfSave *) {
    HTTP_TRACE();
    return DecodeRequiredDelta(pstDecodeInfo, pstAbnfMsg, pstDirective, __func__);
}

uint32_t HttpDecodeCacheDirectiveMinFresh(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpCacheDirective *pstDirective, const ZorAbnfSave *) {
    HTTP_TRACE();
    return DecodeRequiredDelta(pstDecodeInfo, pstAbnfMsg, pstDirective, __func__);
}

uint32_t HttpDecodeCacheDirectiveMaxStale(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpCacheDirective *pstDirective, const ZorAbnfSave *) {
    HTTP_TRACE();
    // Without '=' the client takes a response of any staleness: the delta stays absent.
    ZorAbnfSkipLWS(pstAbnfMsg);
    // The helper for required numbers does not fit here, as a missing '=' is allowed. After an '='
    // the number is mandatory again: "max-stale=" fails with kind 411.
    if (!HttpDecodeTryChr(pstAbnfMsg, '=')) return 0;
    ZorAbnfSkipLWS(pstAbnfMsg);
    if (HttpDecodeDeltaSeconds(pstDecodeInfo, pstAbnfMsg, &pstDirective->ulDeltaSeconds) !=
        ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulErr = HTTP_ERR(kKindNoNumber);
        HTTP_LOG(2, "[HTTP] Get deta second fail. FUNC: %s ExtInfo: Ret=0x%X", ulErr);
        return ulErr;
    }
    return 0;
}

// For this and the other directives without a value, the type set by the caller is the whole
// result. The cursor is not moved, so in "no-store=1" the "=1" stays unread for the list reader.
uint32_t HttpDecodeCacheDirectiveNoStore(HttpDecodeInfo *, ZorAbnfMsg *, HttpCacheDirective *,
                                         const ZorAbnfSave *) {
    HTTP_TRACE();
    return 0;
}

uint32_t HttpDecodeCacheDirectiveNoTransform(HttpDecodeInfo *, ZorAbnfMsg *,
                                             HttpCacheDirective *, const ZorAbnfSave *) {
    HTTP_TRACE();
    return 0;
}

uint32_t HttpDecodeCacheDirectiveOnlyIfCache(HttpDecodeInfo *, ZorAbnfMsg *,
                                             HttpCacheDirective *, const ZorAbnfSave *) {
    HTTP_TRACE();
    return 0;
}

// Takes no field names, in contrast to private: a list after "public=" is not read here.
uint32_t HttpDecodeCacheDirectivePublic(HttpDecodeInfo *, ZorAbnfMsg *, HttpCacheDirective *,
                                        const ZorAbnfSave *) {
    HTTP_TRACE();
    return 0;
}

uint32_t HttpDecodeCacheDirectiveMustReValidate(HttpDecodeInfo *, ZorAbnfMsg *,
                                                HttpCacheDirective *, const ZorAbnfSave *) {
    HTTP_TRACE();
    return 0;
}

// Reads no number, unlike s-maxage in the next row of the table, so ulDeltaSeconds keeps its
// absent marker.
uint32_t HttpDecodeCacheDirectivePxyReValidate(HttpDecodeInfo *, ZorAbnfMsg *,
                                               HttpCacheDirective *, const ZorAbnfSave *) {
    HTTP_TRACE();
    return 0;
}

}  // extern "C"
