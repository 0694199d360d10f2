// Value decoders of the entity-tag validators: ETag, If-Match, If-None-Match and If-Range.
#include "dec_val_cache.h"

#include "dec_date.h"
#include "diag.h"

// Decodes the headers that carry entity tags, all of them through HttpDecodeEntityTag, which reads
// one optionally weak quoted tag. ETag holds a single tag, If-Match and If-None-Match hold "*" or
// a list, and If-Range holds either a tag or a date. ETag and If-Range hand out their record only
// on success, but the two list headers hand it out before parsing, so after a failure their caller
// can still hold a partly filled record.
HTTP_SOURCE_FILE(84, HTTP_LOGMOD_CODEC)

namespace {

const uint8_t kWeak[] = {'W', '/'};

// A missing prefix is a normal result, not an error. Callers go on reading at the same place, so
// the cursor must not have moved in that case.
bool TryWeakPrefix(ZorAbnfMsg *pstAbnfMsg) {
    return ZorAbnfTryExpectStr(pstAbnfMsg, kWeak, sizeof kWeak, ZOR_ABNF_EXACT) == ZOR_ABNF_OK;
}

// If-Match and If-None-Match (bNone): the record is handed out at once; "*" ends the value (a
// list after it is left for the end-of-line check), else a list of entity tags. The two differ
// only in their log texts.
uint32_t DecodeTagListHdr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue,
                          bool bNone, const char *pcFunc) {
    *ppValue = nullptr;
    // Both headers use this one record type, so it does not tell which of the two was decoded.
    HttpIfMatchHdr *pstIfMatch = HttpDecodeNewRecord<HttpIfMatchHdr>(pstDecodeInfo);
    if (pstIfMatch == nullptr) {
        if (bNone) {
            HTTP_LOG_AS(1, pcFunc, "[HTTP] Alloc memory for If-None-Match header pointer failed. FUNC: %s ");
        } else {
            HTTP_LOG_AS(1, pcFunc, "[HTTP] Alloc memory for If-Match header pointer failed. FUNC: %s ");
        }
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppValue = pstIfMatch;
    if (HttpDecodeTryChr(pstAbnfMsg, '*')) {
        // Only the flag is set for "*"; the tag list and its count are left as the new record had
        // them.
        pstIfMatch->bIsAll = 1;
        return 0;
    }
    bool bAppendFailed = false;
    // For W/"a", "b" the lambda delivers two tags, the first with bIsWeak 1 and the second with 0.
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstIfMatch->ppstEntityTag, &pstIfMatch->ulNoOfEntityTag,
        [&](HttpEntityTag **ppstTag) { return HttpDecodeEntityTag(pstDecodeInfo, pstAbnfMsg, ppstTag); },
        &bAppendFailed);
    if (ulRet == 0) return 0;
    // The count reached when the list failed, widened to match the %lu in the messages.
    const unsigned long ulCount = pstIfMatch->ulNoOfEntityTag;
    // The four branches differ only in the text logged; the same code is returned after each of
    // them.
    if (bAppendFailed && bNone) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Add entity-tag to If-None-Match fail. FUNC: %s ExtInfo: Ret=0x%X NoOfEntity=%lu",
                    ulRet, ulCount);
    } else if (bAppendFailed) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Add entity-tag to If-Match fail. FUNC: %s ExtInfo: Ret=0x%X NoOfEntityTag=%lu",
                    ulRet, ulCount);
    } else if (bNone) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Decode entity-tag fail. FUNC: %s ExtInfo: Ret=0x%X NoOfEntity=%lu",
                    ulRet, ulCount);
    } else {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Decode entity-tag fail. FUNC: %s ExtInfo: Ret=0x%X NoOfEntityTag=%lu",
                    ulRet, ulCount);
    }
    return ulRet;
}

}  // namespace

extern "C" {

// Reads one tag: W/"abc" gives bIsWeak 1 and "abc" gives 0. The output stays null unless both the
// string and the record were obtained.
uint32_t HttpDecodeEntityTag(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpEntityTag **ppstEntityTag) {
    HTTP_TRACE();
    *ppstEntityTag = nullptr;
    // The prefix must be tried first, because the quoted-string reader expects to start at the
    // quote.
    const uint32_t bIsWeak = TryWeakPrefix(pstAbnfMsg) ? 1u : 0u;
    HttpSmString *pstrOpaqueTag = nullptr;
    const uint32_t ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 0, &pstrOpaqueTag);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode opaque tag failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // Allocated only after the string has been read, so a malformed tag takes no tag record.
    HttpEntityTag *pstTag = HttpDecodeNewRecord<HttpEntityTag>(pstDecodeInfo);
    if (pstTag == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for entity-tag pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    pstTag->bIsWeak = bIsWeak;
    pstTag->pstrOpaqueTag = pstrOpaqueTag;
    *ppstEntityTag = pstTag;
    return 0;
}

uint32_t HttpDecodeHdrEtag(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpEtagHdr *pstEtag = HttpDecodeNewRecord<HttpEtagHdr>(pstDecodeInfo);
    if (pstEtag == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for E-Tag header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The tag goes straight into the header record, which is itself handed out only if this
    // succeeds.
    const uint32_t ulRet = HttpDecodeEntityTag(pstDecodeInfo, pstAbnfMsg, &pstEtag->pstEntityTag);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode entity-tag fail when decoding ETag header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    *ppValue = pstEtag;
    return 0;
}

uint32_t HttpDecodeHdrIfMatch(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              void **ppValue) {
    HTTP_TRACE();
    // __func__ is taken here rather than in the shared helper, so the log names the public
    // function that was called.
    return DecodeTagListHdr(pstDecodeInfo, pstAbnfMsg, ppValue, false, __func__);
}

uint32_t HttpDecodeHdrIfNoneMatch(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  void **ppValue) {
    HTTP_TRACE();
    return DecodeTagListHdr(pstDecodeInfo, pstAbnfMsg, ppValue, true, __func__);
}

// Decodes either an entity tag or a date, and bIsEntityTag tells the reader which pointer to use.
uint32_t HttpDecodeHdrIfRange(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpIfRangeHdr *pstIfRange = HttpDecodeNewRecord<HttpIfRangeHdr>(pstDecodeInfo);
    if (pstIfRange == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for If-Range header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    ZorAbnfSave stSave;
    // The test below consumes what it matches. Without going back to this point, the tag decoder
    // would miss the "W/" and lose the weak flag, or miss the opening quote. A date starting with
    // "Wed," is not mistaken for a weak tag, because both 'W' and '/' must match.
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    // The first characters choose the form: an entity tag starts with "W/" or a quote.
    const bool bIsTag = TryWeakPrefix(pstAbnfMsg) || HttpDecodeTryChr(pstAbnfMsg, '"');
    (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
    uint32_t ulRet;
    if (bIsTag) {
        ulRet = HttpDecodeEntityTag(pstDecodeInfo, pstAbnfMsg, &pstIfRange->pstEntityTag);
        // HttpDecodeEntityTag has logged its own failure, so nothing is added here.
        if (ulRet != 0) return ulRet;
        pstIfRange->bIsEntityTag = 1;
        *ppValue = pstIfRange;
        return 0;
    }
    // Whatever does not start like a tag is read as a date, so unrecognised text is reported as a
    // date failure.
    HttpDate *pstDate = HttpDecodeNewRecord<HttpDate>(pstDecodeInfo);
    if (pstDate == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Date pointer failed when decoding If-Range header.FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    ulRet = HttpDecodeDate(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode Date failed when decoding If-Range header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    // Attached only once the date has been decoded; this form does not write bIsEntityTag.
    pstIfRange->pstDate = pstDate;
    *ppValue = pstIfRange;
    return 0;
}

}  // extern "C"
