// Ages and freshness: the age of a received response and of a stored entry, the Age header
// the cache writes, the freshness lifetime, and the forced end-to-end revalidation of a
// request. Every age and lifetime is summed in 64 bits and saturates at 2^31 seconds.
#include <cstring>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Works out how old a response is and how long it stays fresh, in seconds. A received response is
// aged from its Date and Age headers, a stored one from its age at storing plus the time since,
// and HttpCacheAgeAdd makes the saturating sum for both. Lifetime is looked for in a fixed order:
// Cache-Control, then Expires less Date, then a tenth of the time since Last-Modified. The two
// MustRevalid functions measure nothing: they put max-age=0 into a request so that a cache must
// check its entry before using it.
HTTP_SOURCE_FILE(21, HTTP_LOGMOD_CACHE)

namespace {

// kCacheNoAge and anything above it count as the maximum age, so an unknown age makes a response
// look old, not new. This also bounds both terms of a sum, which then cannot wrap in 64 bits.
uint64_t AgeOf(uint64_t a) { return a >= kCacheNoAge ? kCacheAgeMax : a; }

uint32_t AgeHdrValue(const HttpMsg *pstMsg, bool *pbHas) {
    const auto *pstAge = static_cast<const HttpAgeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_AGE, pstMsg));
    *pbHas = pstAge != nullptr;
    return pstAge != nullptr ? pstAge->ulAgeValue : 0;
}

// Now, or the time slot's failure logged and folded into a code of this file.
uint32_t NowOrFold(HttpDate *pstNow, const char *pcFunc) {
    const uint32_t ulTime = HttpCacheGetNow(pstNow);
    if (ulTime == 0) return 0;
    // Logged under the caller's name, so the log shows which calculation lost the clock.
    HTTP_LOG_AS(1, pcFunc, "[HTTP] Get Systime Failed FUNC: %s ExtInfo: retVal = %d", static_cast<int>(ulTime));
    // Just the low 12 bits of the clock's code survive: 0x12345 contributes 0x345.
    return HTTP_ERR(0) | (ulTime & 0xFFFu);
}

}  // namespace

extern "C" {

// 100 and 50 give 150. kCacheNoAge and 5 give kCacheAgeMax, because the marker is first turned
// into the maximum and the sum is then cut back to it.
uint32_t HttpCacheAgeAdd(uint64_t a, uint64_t b) {
    const uint64_t s = AgeOf(a) + AgeOf(b);
    return static_cast<uint32_t>(s > kCacheAgeMax ? kCacheAgeMax : s);
}

// Takes the larger of the apparent age (now less Date) and the corrected age (Age header plus the
// time since pstReqDate). With Date 100 s ago, Age 30 and a request sent 5 s ago, that is max(100,
// 35) = 100. pstReqDate may be null. A clock failure returns before *pulAge is written, so callers
// preset it.
uint32_t HttpCacheCalcAgeValue(const HttpMsg *pstMsg, const HttpDate *pstReqDate, uint32_t *pulAge) {
    HTTP_TRACE();
    HttpDate stNow;
    const uint32_t ulTime = NowOrFold(&stNow, __func__);
    if (ulTime != 0) return ulTime;
    const auto *pstDate = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, pstMsg));
    bool bHasAge = false;
    const uint32_t ulAgeHdr = AgeHdrValue(pstMsg, &bHasAge);
    // One of the two headers is enough; with neither there is nothing to measure from, and the
    // marker is returned along with an error.
    if (pstDate == nullptr && !bHasAge) {
        *pulAge = kCacheNoAge;
        HTTP_NOTICE("[HTTP] Can't Calc Age FUNC: %s ");
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    const uint64_t ullApparent = (pstDate != nullptr) ? HttpCacheAgeSince(&stNow, pstDate) : 0;
    // The time the request was out is added to the Age the response carried, not to the
    // apparent age: that one already spans the trip back.
    uint64_t ullCorrected = AgeOf(ulAgeHdr);
    if (pstReqDate != nullptr) ullCorrected += HttpCacheAgeSince(&stNow, pstReqDate);
    const uint64_t ullAge = ullApparent > ullCorrected ? ullApparent : ullCorrected;
    *pulAge = HttpCacheAgeAdd(ullAge, 0);
    return 0;
}

// *pulAge is preset to kCacheNoAge, so a clock failure leaves the marker and not an old value. An
// entry stored at age 40 and kept for 20 s is 60 s old.
uint32_t HttpCacheCalcAgeByStoreTime(const HttpCacheObj *pstObj, const HttpDate *pstStoreDate,
                                     uint32_t *pulAge) {
    HTTP_TRACE();
    *pulAge = kCacheNoAge;
    HttpDate stNow;
    const uint32_t ulTime = NowOrFold(&stNow, __func__);
    if (ulTime != 0) return ulTime;
    const uint64_t ullResident = HttpCacheAgeSince(&stNow, pstStoreDate);
    *pulAge = HttpCacheAgeAdd(pstObj->ulStoreAge, ullResident);
    return 0;
}

// Returns 0 even when the clock fails: HttpCacheGetNow then leaves a date without a year, for
// which HttpCacheAgeSince yields 0 seconds.
uint32_t HttpCacheUpdateAgeInvalidPtr2Check(const HttpCacheObj *pstObj, uint32_t *pulSec) {
    HttpDate stNow;
    const uint32_t ulTime = HttpCacheGetNow(&stNow);
    if (ulTime != 0)
        HTTP_LOG(1, "[HTTP] Get Systime Failed FUNC: %s ExtInfo:result = 0x%x", ulTime);
    *pulSec = static_cast<uint32_t>(HttpCacheAgeSince(&stNow, &pstObj->stStoreDate));
    return 0;
}

// Writes the Age header, creating it if absent. With pstObj the value comes from the stored entry;
// without it the message is measured by its own headers. Failure to create the header is the one
// error returned.
uint32_t HttpCacheUpdateAge(const HttpCacheObj *pstObj, HttpMsg *pstMsg, const HttpDate *pstReqDate) {
    HTTP_TRACE();
    auto *pstAge = static_cast<HttpAgeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_AGE, pstMsg));
    if (pstAge == nullptr) {
        pstAge = static_cast<HttpAgeHdr *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_AGE, pstMsg));
        if (pstAge == nullptr) {
            HTTP_LOG(2, "[HTTP] Create Age Hdr Failed FUNC: %s ExtInfo: pstMsg = %p",
                     static_cast<void *>(pstMsg));
            return HTTP_ERR(HTTP_CACHE_KIND_HDR_CREATE);
        }
        // Set before HttpCacheCalcAgeValue runs below, since that function reads the Age header of
        // this same message; zero adds nothing to the corrected age.
        pstAge->ulAgeValue = 0;
    }
    if (pstObj != nullptr) {
        uint32_t ulResident = 0;
        // An entry whose store date has year 0 gets no residence time, so its age stays the one it
        // was stored with.
        if (pstObj->stStoreDate.usYear != 0) (void)HttpCacheUpdateAgeInvalidPtr2Check(pstObj, &ulResident);
        pstAge->ulAgeValue = HttpCacheAgeAdd(pstObj->ulStoreAge, ulResident);
        return 0;
    }
    uint32_t ulAge = 0;
    const uint32_t ulRet = HttpCacheCalcAgeValue(pstMsg, pstReqDate, &ulAge);
    // An age that cannot be worked out is written as kCacheNoAge and still reported as success.
    if (ulRet != 0) {
        pstAge->ulAgeValue = kCacheNoAge;
        HTTP_NOTICE("[HTTP] Can't Calc Age FUNC: %s ret=0x%x", ulRet);
        return 0;
    }
    pstAge->ulAgeValue = ulAge;
    return 0;
}

// Returns 1 when it has set a lifetime. s-maxage wins over max-age wherever it stands:
// "max-age=60, s-maxage=10" gives 10. The items are used without a null test, so the header must
// have passed HttpCacheGetCacheCtl, which also supplies ulBits.
uint32_t HttpCacheProcessCacheControlHeader(const HttpCacheCtrlHdr *pstCacheCtl, uint32_t ulBits,
                                            uint32_t *pulFreshLife) {
    HTTP_TRACE();
    const bool bSMaxAge = (ulBits & CacheBit(HTTP_CACHE_CTRL_S_MAXAGE)) != 0;
    const uint32_t ulWanted = bSMaxAge ? HTTP_CACHE_CTRL_S_MAXAGE : HTTP_CACHE_CTRL_MAX_AGE;
    for (uint32_t i = 0; i < pstCacheCtl->ulNoOfDirective; ++i) {
        const HttpCacheDirective *d = pstCacheCtl->ppstDirective[i];
        if (d->enCacheCtrlType == ulWanted) {
            *pulFreshLife = HttpCacheDelta(d);
            return 1;
        }
    }
    return 0;
}

// Modified 10 days ago (864000 s) gives a lifetime of 86400 s. A date in the future, or more than
// one calendar year away from now, gives 0, as does a clock failure.
void HttpCacheCalcFreshLifeLstModify(const HttpDate *pstLastModified, uint32_t *pulFreshLife) {
    HTTP_TRACE();
    *pulFreshLife = 0;
    HttpDate stNow;
    const uint32_t ulTime = HttpCacheGetNow(&stNow);
    if (ulTime != 0) {
        HTTP_LOG(1, "[HTTP] Get Systime Failed FUNC: %s ExtInfo: retVal = %d", static_cast<int>(ulTime));
        return;
    }
    *pulFreshLife = HttpCacheSecondsSince(&stNow, pstLastModified) / 10;
}

// Stops at the first source that applies, even if that gives 0. Needs non-null arguments;
// HttpApiCacheCalcFreshLife checks them for outside callers.
void HttpCacheCalcFreshLife(const HttpMsg *pstMsg, uint32_t *pulFreshLife) {
    HTTP_TRACE();
    *pulFreshLife = 0;
    uint32_t ulBits = 0;
    const HttpCacheCtrlHdr *pstCacheCtl = HttpCacheGetCacheCtl(pstMsg, &ulBits);
    if (pstCacheCtl != nullptr && HttpCacheProcessCacheControlHeader(pstCacheCtl, ulBits, pulFreshLife) == 1)
        return;
    const auto *pstExpires = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, pstMsg));
    const auto *pstDate = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, pstMsg));
    // Expires counts only together with Date, as their difference is the lifetime. An Expires
    // before Date gives 0, and Last-Modified is then not consulted.
    if (pstExpires != nullptr && pstDate != nullptr) {
        *pulFreshLife = HttpCacheSecondsSince(pstExpires, pstDate);
        return;
    }
    const auto *pstLastModified =
        static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, pstMsg));
    if (pstLastModified != nullptr) HttpCacheCalcFreshLifeLstModify(pstLastModified, pulFreshLife);
}

uint32_t HttpApiCacheCalcFreshLife(const HttpMsg *pstHttpMsg, uint32_t *pulFreshLife) {
    HTTP_TRACE();
    if (pstHttpMsg == nullptr || pulFreshLife == nullptr) {
        HTTP_LOG(1, "[HTTP] Invalid parameter. FUNC: %s, pstHttpMsg=%p, pulFreshLife=%p.",
                 static_cast<const void *>(pstHttpMsg), static_cast<void *>(pulFreshLife));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    *pulFreshLife = 0;
    HttpCacheCalcFreshLife(pstHttpMsg, pulFreshLife);
    return 0;
}

uint32_t HttpCacheMsgMustRevalidInner(HttpMsg *pstMsg) {
    HTTP_TRACE_AS("HttpCacheMsgMustRevalid");
    if (pstMsg == nullptr) {
        HTTP_LOG_AS(2, "HttpCacheMsgMustRevalid", "[HTTP] LOG Invalid parameter FUNC: %s ExtInfo: pstMsg = %p",
                 static_cast<void *>(pstMsg));
        return HTTP_KIND_NULL_PTR;
    }
    auto *pstCacheCtl =
        static_cast<HttpCacheCtrlHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CACHE_CONTROL, pstMsg));
    if (pstCacheCtl == nullptr) {
        pstCacheCtl = static_cast<HttpCacheCtrlHdr *>(
            HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_CACHE_CONTROL, pstMsg));
        if (pstCacheCtl == nullptr) {
            HTTP_LOG_AS(2, "HttpCacheMsgMustRevalid", "[HTTP] Create Cache-control Hdr Failed FUNC: %s ExtInfo: pstMsg = %p",
                     static_cast<void *>(pstMsg));
            return HTTP_ERR(HTTP_CACHE_KIND_HDR_CREATE);
        }
    }
    bool bFound = false;
    // Sets each max-age present to 0, duplicates included, so no larger value survives. A header
    // without an array falls through to HttpCacheMsgMustRevalidIsSet, which builds one.
    for (uint32_t i = 0; pstCacheCtl->ppstDirective != nullptr && i < pstCacheCtl->ulNoOfDirective; ++i) {
        HttpCacheDirective *d = pstCacheCtl->ppstDirective[i];
        if (d != nullptr && d->enCacheCtrlType == HTTP_CACHE_CTRL_MAX_AGE) {
            d->ulDeltaSeconds = 0;
            bFound = true;
        }
    }
    return bFound ? 0 : HttpCacheMsgMustRevalidIsSet(pstMsg, pstCacheCtl);
}

// Appends max-age=0 by building a longer array: two directives become three, the new one at index
// 2. Both allocations come before the header is touched, so a failure leaves its directives as
// they were.
uint32_t HttpCacheMsgMustRevalidIsSet(HttpMsg *pstMsg, HttpCacheCtrlHdr *pstCacheCtl) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstMsg->pstMemCp;
    const uint32_t ulOld = pstCacheCtl->ppstDirective != nullptr ? pstCacheCtl->ulNoOfDirective : 0;
    uint32_t ulSize = 0;
    auto *pstDir = static_cast<HttpCacheDirective *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpCacheDirective)));
    if (pstDir == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc Failed FUNC: %s ExtInfo: size = %d, memcp = %p",
                 static_cast<int>(sizeof(HttpCacheDirective)), static_cast<void *>(pstMemCp));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // A product past 32 bits, or a count of 0xFFFFFFFF whose increment wraps to 0, ends as size 0
    // and is handled as a failed allocation.
    if (!zor::CheckedMul<uint32_t>(ulOld + 1, sizeof(void *), &ulSize)) ulSize = 0;
    auto **ppstNew = (ulSize == 0) ? nullptr
                                   : static_cast<HttpCacheDirective **>(pstMemCp->pfnAlloc(pstMemCp, ulSize));
    if (ppstNew == nullptr) {
        pstMemCp->pfnFree(pstDir);
        HTTP_LOG(1, "[HTTP] Alloc Failed FUNC: %s ExtInfo: size = %d, memcp = %p",
                 static_cast<int>(ulSize), static_cast<void *>(pstMemCp));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    std::memset(pstDir, 0, sizeof(*pstDir));
    pstDir->enCacheCtrlType = HTTP_CACHE_CTRL_MAX_AGE;
    pstDir->ulDeltaSeconds = 0;
    for (uint32_t i = 0; i < ulOld; ++i) ppstNew[i] = pstCacheCtl->ppstDirective[i];
    ppstNew[ulOld] = pstDir;
    // Only the old pointer array is released; the directives themselves now hang from the new one.
    if (pstCacheCtl->ppstDirective != nullptr) pstMemCp->pfnFree(pstCacheCtl->ppstDirective);
    pstCacheCtl->ppstDirective = ppstNew;
    pstCacheCtl->ulNoOfDirective = ulOld + 1;
    return 0;
}

}  // extern "C"
