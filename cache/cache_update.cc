// Storing a final response: the privacy rules, the PATCH check, the received-response check,
// the lookup, a new entry (with the partial body of a 206), or the refresh of the entry found.
#include <cstring>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Decides whether a received final response may be cached and then either stores it as a new entry
// or refreshes the entry already held under the same key. HttpCacheUpdateRspMsgEx drives the steps
// in a fixed order: privacy, PATCH, message validity, storability, lookup, then store or refresh.
// Two outputs travel together: the return value carries errors, while the cache result tells the
// caller what happened, so a return of 0 can still mean that nothing was stored. New entries are
// built from a clone of the response, and only the insertion into the slot runs under the cache
// mutex taken here.
HTTP_SOURCE_FILE(151, HTTP_LOGMOD_CACHE)

namespace {

using Args = HttpCacheUpdateArgs;

// Separates a response that caching merely does not apply to from a real error.
// HttpCacheUpdateRspMsgEx returns 0 for the former, and the cache result alone then reports the
// outcome.
bool IsNotApplied(uint32_t ulRet) { return ulRet != 0 && HTTP_ERR_KIND(ulRet) == HTTP_CACHE_KIND_NOT_APPLIED; }

// The privacy rules come before everything else, for new entries and refreshes alike.
// Returns true when the update ends here.
bool PrivacyEnds(const Args &a, uint32_t *pulResult, uint32_t *pulRet) {
    // The status is read first because a 304 differs from other responses in both rules below: it
    // can cost the existing entry its place, and it skips the Authorization check here.
    const bool b304 = HttpCacheMsgStatus(a.pstRsp) == 304;
    if (HttpCacheRspPrivacyAllows(a.pstRsp) == 0) {
        *pulResult = HTTP_CACHE_ACT_NOT_STORED;
        if (b304) {
            // A 304 that must not be stored takes the entry with it; the request goes out again
            // without validators so that the application gets a whole response.
            *pulRet = HttpCacheRemoveKey(a.pstKey, kFileNo);
            *pulResult = (HTTP_ERR_KIND(*pulRet) == HTTP_KIND_LOCK_FAILED) ? HTTP_CACHE_RES_FAILED
                                                                           : HTTP_CACHE_RES_NO_VALIDATORS;
            // Only a failed lock keeps its error code, as the entry may then still be in place.
            // Any other outcome of the removal is cleared to 0, so the caller just sees the
            // request to send again without validators.
            if (*pulResult == HTTP_CACHE_RES_NO_VALIDATORS) *pulRet = 0;
        }
        return true;
    }
    // A 304's Authorization rule is judged on the completed response (the refresh).
    if (!b304 && HttpCacheAuthPrivacyAllows(a.pstReq, a.pstRsp) == 0) {
        *pulResult = HTTP_CACHE_ACT_NOT_STORED;
        return true;
    }
    return false;
}

// A PATCH response goes on to be cached only if its Content-Location, turned into a key, equals
// the key of the request; pbGoOn is true in that case alone. A missing header, a key that cannot
// be made or a different key ends as not stored with a return of 0. Running out of memory is the
// one failure passed up as an error.
uint32_t HttpCacheUpdateRspMsgMethodPatch(const Args &a, uint32_t *pulResult, bool *pbGoOn) {
    *pbGoOn = false;
    const auto *pstCl = static_cast<const HttpUri *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_LOCATION, a.pstRsp));
    HttpSmString *pstClKey = nullptr;
    // A missing Content-Location is given an error code of its own, so it falls through to the not
    // stored result below without a separate branch.
    const uint32_t ulRet = (pstCl != nullptr) ? HttpCacheMakeUriKey(pstCl, a.pstReq, a.pstRsp->pstMemCp, &pstClKey)
                                              : HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_MALLOC_FAILED) {
        HTTP_LOG(2, "[HTTP] HttpApiEncodeReqUri return failed FUNC: %s. ulHttpCtxId=%lu, pstHttpRspMsg=%p, ulResult = %x",
                 static_cast<unsigned long>(a.ulHttpCtxId), static_cast<void *>(a.pstRsp), ulRet);
        return ulRet;
    }
    if (ulRet == 0 && HttpCacheKeyEqual(pstClKey, a.pstKey) == 1) {
        *pbGoOn = true;
        return 0;
    }
    *pulResult = HTTP_CACHE_ACT_NOT_STORED;
    return 0;
}

// Gives one of three verdicts: fresh, stale or not storable. The rules that can forbid storing run
// before the age is compared with the lifetime, so a response that must not be stored is never
// reported as merely stale. A nonzero return means that the check itself failed, and the verdict
// is then not to be used.
uint32_t HttpCacheCheckRecvedRsp(const Args &a, uint32_t *pulVerdict) {
    HttpMsg *pstRsp = a.pstRsp;
    *pulVerdict = HTTP_CACHE_RSP_FRESH;
    uint32_t ulAge = kCacheNoAge;
    const uint32_t ulAgeRet = HttpCacheCalcAgeValue(pstRsp, a.pstReqDate, &ulAge);
    if (ulAgeRet != 0) {
        // Without an age the response is stale, but the storability rules still apply.
        ulAge = kCacheNoAge;
        HTTP_NOTICE("[HTTP] Calc Age Failed FUNC: %s ExtInfo: ret = 0x%x age = %lu ", ulAgeRet,
                    static_cast<unsigned long>(ulAge));
    } else if (ulAge >= 86400) {
        // Reached only when an age was worked out and it is a day or more: 86400 seconds gets the
        // warning, 86399 does not. The header goes into the received message itself, so the clone
        // made later for the cache is taken from a message that already has it.
        const uint32_t ulRet = HttpCacheCreate133WarnToMsg(pstRsp);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpCacheCreate133WarnToMsg Failed FUNC: %s ExtInfo: pstMsg=%p",
                     static_cast<void *>(pstRsp));
            return ulRet;
        }
    }
    uint32_t ulBits = 0;
    const HttpCacheCtrlHdr *pstCacheCtl = HttpCacheGetCacheCtl(pstRsp, &ulBits);
    const auto *pstExpires = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, pstRsp));
    const uint32_t ulStatus = HttpCacheMsgStatus(pstRsp);
    // A return of 1 means that this call has settled the verdict, and no later rule may change it.
    if (HttpCacheCheckIfUpdate(ulBits, ulStatus, pstExpires, pstCacheCtl, a.bIsSupportRangeInCache, pulVerdict) == 1)
        return 0;
    if (a.bIsSupportRangeInCache == 1 && ulStatus == 206) {
        const auto *pstCr =
            static_cast<const HttpContentRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_RANGE, pstRsp));
        // A 206 needs a usable range before it can be placed in an entry, so 0-499 passes while
        // 500-499 or an asterisk range is refused. The total length and the match with the body
        // are not looked at here; HttpCacheContentRangeValid checks them when the part is stored.
        if (pstCr == nullptr || pstCr->bIsRangeAsterisk != 0 || pstCr->ulFirstBytePos > pstCr->ulLastBytePos) {
            *pulVerdict = HTTP_CACHE_RSP_NOT_STORABLE;
            return 0;
        }
    }
    // Both conditions are needed: only a not storable verdict ends the check here. Anything else
    // the call wrote is replaced further down by the side effect rule or the freshness comparison.
    if (HttpCacheCheckCacheCtl(pstCacheCtl, pulVerdict) == 1 && *pulVerdict == HTTP_CACHE_RSP_NOT_STORABLE) return 0;
    if (HttpCacheChkSideEffect(a.pstKey, pstRsp, pstCacheCtl, pstExpires, pulVerdict) == 1) return 0;
    // The failed age calculation is acted on only now, once the storability rules have had their
    // say.
    if (ulAgeRet != 0) {
        *pulVerdict = HTTP_CACHE_RSP_STALE;
        return 0;
    }
    uint32_t ulFreshLife = 0;
    // The lifetime must exceed the age strictly: 600 against an age of 599 is fresh, 600 against
    // 600 is stale. A lifetime left at 0 is therefore stale at any age.
    HttpCacheCalcFreshLife(pstRsp, &ulFreshLife);
    *pulVerdict = (ulFreshLife > ulAge) ? HTTP_CACHE_RSP_FRESH : HTTP_CACHE_RSP_STALE;
    return 0;
}

// Used when the lookup found no entry. Each early exit sets the cache result itself, since the
// caller fills in a default only when the result is still 0.
uint32_t HttpCacheStoreNewRsp(const Args &a, uint32_t *pulResult) {
    HttpMsg *pstRsp = a.pstRsp;
    const uint32_t ulStatus = HttpCacheMsgStatus(pstRsp);
    // A 304 has no content of its own and there is no entry for it to confirm, so the request has
    // to go out again without validators.
    if (ulStatus == 304) {
        *pulResult = HTTP_CACHE_RES_NO_VALIDATORS;
        return 0;
    }
    uint32_t ulRet = HttpCacheUpdateAge(nullptr, pstRsp, a.pstReqDate);
    // A failed age update is logged and storing carries on; it does not cost the response its
    // entry.
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Update Age Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
    // With no entry to refresh, a HEAD answer without a body has nothing that could serve as a
    // stored response.
    if (HttpCacheMsgMethod(a.pstReq) == HTTP_METHOD_HEAD && pstRsp->hdlBody == nullptr) {
        *pulResult = HTTP_CACHE_ACT_NOT_STORED;
        return 0;
    }
    // The same test as in HttpCacheCheckRecvedRsp, so a 206 treated as partial here has already
    // had its range looked at there.
    const bool bPartial = a.bIsSupportRangeInCache == 1 && ulStatus == 206;
    HttpMsg *pstCopy = nullptr;
    ulRet = HttpDsmCloneMsg(bPartial ? 0 : 1, pstRsp, &pstCopy);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Clone Msg Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
        *pulResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    // The partial body is handed over separately because it has to be placed inside a body of the
    // full length. A null handle tells HttpCacheStoreRsp to keep the body of the copy as it is.
    ulRet = HttpCacheStoreRsp(&a, pstCopy, bPartial ? pstRsp->hdlBody : nullptr);
    // The reference to the clone is given up on success and failure alike, before the result is
    // examined, so no return below can leak it.
    HttpApiDsmReleaseMsgRef(&pstCopy);
    if (ulRet != 0) {
        if (bPartial)
            HTTP_LOG_AS(2, "HttpCacheStoreNewRspbValid", "[HTTP] Call HttpCacheStoreRsp fail. FUNC:  %s ExtInfo: result =0x%x",
                        ulRet);
        else
            HTTP_LOG_AS(2, "HttpCacheStoreNewRspInvalid", "[HTTP] Call HttpCacheStoreRsp fail. FUNC: %s ExtInfo: result =0x%x",
                        ulRet);
        *pulResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    *pulResult = HTTP_CACHE_ACT_STORED;
    return 0;
}

// Replaces the body of the copy with one as long as the whole resource and writes the received
// part at its offset. For bytes 500-999 of 2000, a body of 2000 bytes is created and the 500
// received bytes go in at offset 500. The copy keeps its old body until the new one is complete,
// so a failure leaves it unchanged.
uint32_t HttpCacheStoreRspForPartialRangeSupported(const Args &a, HttpMsg *pstCopy, HttpRefStrHdl hdlPartBody) {
    const auto *pstCr =
        static_cast<const HttpContentRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_RANGE, a.pstRsp));
    // This must come before any use of pstCr: the check reads the same header of the same message
    // and refuses a missing one, which makes the pointer valid from here on.
    uint32_t ulRet = HttpCacheContentRangeValid(a.pstRsp);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCacheContentRangeValid return failed FUNC: %s ExtInfo: ulRetVal = 0x%X", ulRet);
        return ulRet;
    }
    // The limit is held against the whole length, not the part received, because the whole length
    // is what gets allocated. A 100 byte part of a 5000 byte resource is refused under a limit of
    // 4096.
    if (pstCr->ulInstanceLength > a.ulMaxCacheSize) {
        HTTP_NOTICE("[HTTP] body of rsp is greater than the ulMaxCacheSize failed FUNC: %s ExtInfo: ulRetVal = 0x%X",
                    static_cast<unsigned>(HTTP_CACHE_KIND_NOT_APPLIED));
        return HTTP_CACHE_KIND_NOT_APPLIED;
    }
    HttpRefStrHdl hdlBody = nullptr;
    ulRet = HttpApiSmCreateRefString(pstCopy->pstMemCp, pstCr->ulInstanceLength, nullptr, &hdlBody);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpApiSmCreateRefString return failed FUNC: %s ExtInfo: ulRetVal = 0x%X", ulRet);
        return ulRet;
    }
    ulRet = HttpApiSmFillDataToRefString(hdlBody, HttpApiDsmGetDataFromBody(hdlPartBody),
                                         HttpApiDsmGetLenFromBody(hdlPartBody), pstCr->ulFirstBytePos);
    if (ulRet != 0) {
        // The new body is not yet attached to the copy, so it has to be released here or it would
        // be lost.
        HttpApiSmReleaseRefString(&hdlBody);
        HTTP_LOG(2, "[HTTP] HttpApiSmFillDataToRefString return failed FUNC: %s ExtInfo: ulRetVal = 0x%X", ulRet);
        return ulRet;
    }
    // The copy's reference to its former body is dropped before the handle is overwritten; in the
    // other order it would leak.
    HttpApiReleaseBodyRef(&pstCopy->hdlBody);
    pstCopy->hdlBody = hdlBody;
    return 0;
}

}  // namespace

extern "C" {

// Accepts a range only if the total length is known and nonzero, the positions are in order and
// inside that length, and the span equals the body length. For 0-499/500 the span is 499 + 1 - 0 =
// 500, so the body must hold exactly 500 bytes. The sum is done in 64 bits so that adding 1 to a
// very large last position cannot wrap.
uint32_t HttpCacheContentRangeValid(const HttpMsg *pstRsp) {
    const auto *pstCr =
        static_cast<const HttpContentRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_RANGE, pstRsp));
    if (pstCr == nullptr || pstCr->bIsLengthAsterisk != 0 || pstCr->ulInstanceLength == 0 ||
        pstCr->bIsRangeAsterisk != 0 || pstCr->ulLastBytePos < pstCr->ulFirstBytePos ||
        static_cast<uint64_t>(pstCr->ulLastBytePos) + 1 - pstCr->ulFirstBytePos !=
            HttpApiDsmGetLenFromBody(pstRsp->hdlBody) ||
        pstCr->ulLastBytePos >= pstCr->ulInstanceLength)
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    return 0;
}

// Turns the copy into a cache object and puts it into the slot of the key. The copy is changed on
// the way, so callers pass a clone and not the response the application will read. It stays the
// caller's to release whatever the result.
uint32_t HttpCacheStoreRsp(const HttpCacheUpdateArgs *pstArgs, HttpMsg *pstCopy, HttpRefStrHdl hdlPartBody) {
    HTTP_TRACE();
    (void)HttpCacheRmvHopByHopHdr(pstCopy);
    // The headers are stripped before the object is created from the copy, so that they do not
    // reach the entry.
    HttpCacheRmvPrivateHdr(pstCopy);
    uint32_t ulRet = 0;
    if (hdlPartBody != nullptr) {
        ulRet = HttpCacheStoreRspForPartialRangeSupported(*pstArgs, pstCopy, hdlPartBody);
        if (ulRet != 0) return ulRet;
    }
    HttpCacheObj *pstObj = nullptr;
    ulRet = HttpCacheObjCreate(pstCopy, &pstObj);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create Cacheobj Failed FUNC: %s ExtInfo: ret =0x%x, pstMsg = %p", ulRet,
                 static_cast<void *>(pstCopy));
        return ulRet;
    }
    const auto *pstAge = static_cast<const HttpAgeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_AGE, pstCopy));
    if (pstAge != nullptr) {
        // The age is kept together with the moment of storing, so that time spent in the cache can
        // be added to it later. If the clock cannot be read, this is only logged and the entry is
        // still stored.
        pstObj->ulStoreAge = pstAge->ulAgeValue;
        const uint32_t ulTime = HttpCacheGetNow(&pstObj->stStoreDate);
        if (ulTime != 0) HTTP_LOG_AS(1, "HttpCacheStoreRspHdrAge", "[HTTP] Get Systime Failed FUNC: %s ExtInfo:result = 0x%x", ulTime);
    }
    // The object is built before the mutex is taken, which keeps the locked section down to the
    // slot update and the release of the local handle.
    ulRet = HTTP_CACHE_LOCK(HttpCacheMutexOf());
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo:  ulRetVal = %lu", static_cast<unsigned long>(ulRet));
        HttpCacheObjDestroy(&pstObj, HTTP_LOCID());
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    ulRet = HttpCacheSlotUpdate(pstArgs->pstKey, pstObj);
    // The address is saved only for the log line below, as pstObj is given up next. It must not be
    // dereferenced.
    HttpCacheObj *pstKept = pstObj;
    HttpCacheObjDestroy(&pstObj, HTTP_LOCID());
    HTTP_CACHE_UNLOCK(HttpCacheMutexOf());
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Update Cache Failed FUNC: %s ExtInfo: ret =0x%x, CacheObj = %p", ulRet,
                 static_cast<void *>(pstKept));
        return ulRet;
    }
    return 0;
}

// Runs the whole update and reports through both the return value and pulCacheResult. The order
// matters: the steps that can end the update without an entry come first, so the lookup runs only
// for a response that may be stored.
uint32_t HttpCacheUpdateRspMsgEx(const HttpCacheUpdateArgs *pstArgs, uint32_t *pulCacheResult) {
    HTTP_TRACE_AS("HttpCacheUpdateRspMsg");
    if (pstArgs == nullptr || pstArgs->pstKey == nullptr || pstArgs->pstRsp == nullptr || pulCacheResult == nullptr) {
        HTTP_LOG_AS(2, "HttpCacheUpdateRspMsg",
                    "[HTTP] LOG Invalid parameter FUNC: %s ExtInfo: pstUriStr = %p,pstHttpRspMsg = %p,pulCacheResult = %p,",
                    pstArgs != nullptr ? static_cast<const void *>(pstArgs->pstKey) : nullptr,
                    pstArgs != nullptr ? static_cast<void *>(pstArgs->pstRsp) : nullptr,
                    static_cast<void *>(pulCacheResult));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    const Args &a = *pstArgs;
    *pulCacheResult = 0;
    uint32_t ulRet = 0;
    if (PrivacyEnds(a, pulCacheResult, &ulRet)) return ulRet;
    if (HttpCacheMsgMethod(a.pstReq) == HTTP_METHOD_PATCH) {
        bool bGoOn = false;
        ulRet = HttpCacheUpdateRspMsgMethodPatch(a, pulCacheResult, &bGoOn);
        if (!bGoOn) return ulRet;
    }
    ulRet = HttpCacheValidMsg(a.pstRsp);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCacheValidateRspMsgAndCacheFeature", "[HTTP] Invalid msg FUNC: %s ExtInfo:result = 0x%x", ulRet);
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        return HTTP_ERR(HTTP_CACHE_KIND_INVALID_CTRL);
    }
    uint32_t ulVerdict = HTTP_CACHE_RSP_FRESH;
    ulRet = HttpCacheCheckRecvedRsp(a, &ulVerdict);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCacheValidateRspMsgAndCacheFeature", "[HTTP] Check Rsp Msg Failed FUNC: %s ExtInfo:result = 0x%x",
                    ulRet);
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        // A response that caching does not apply to returns 0 here, but the cache result still
        // says failed.
        return IsNotApplied(ulRet) ? 0 : ulRet;
    }
    if (ulVerdict == HTTP_CACHE_RSP_NOT_STORABLE) {
        *pulCacheResult = HTTP_CACHE_ACT_NOT_STORED;
        return 0;
    }
    HttpCacheObj *pstObj = nullptr;
    // Finding nothing is not an error: the call returns 0 with a null object, and that null
    // selects the new entry below.
    ulRet = HttpCacheLookup(a.pstKey, &pstObj, "HttpCacheUpdateRspMsgAccessCacheEntry", kFileNo);
    if (ulRet != 0) {
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    ulRet = (pstObj == nullptr) ? HttpCacheStoreNewRsp(a, pulCacheResult)
                                : HttpCacheUpdateAllInfo(&a, pstObj, pulCacheResult);
    // The release follows both branches and comes before any return, so the entry found is not
    // kept referenced. If it fails, its error replaces the outcome of the store or refresh.
    const uint32_t ulRel = HttpCacheRelease(&pstObj, kFileNo);
    if (ulRel != 0) {
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        return ulRel;
    }
    if (IsNotApplied(ulRet)) return 0;
    // Supplies the stored result when a successful branch left the value at 0; a more specific
    // result is kept.
    if (ulRet == 0 && *pulCacheResult == 0) *pulCacheResult = HTTP_CACHE_ACT_STORED;
    return ulRet;
}

}  // extern "C"
