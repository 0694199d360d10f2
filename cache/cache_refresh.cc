// Refreshing a stored entry from a response to the same key: a 304 completed from the entry, a
// 206 merged into the stored partial body or replacing it, a full response replacing the stored
// message; the refreshed message replaces the entry's in place or, with dynamic LRU, goes into
// the store as a new object under the key.
#include <cstring>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Takes a response that came back for a key already in the cache and works out two messages: the
// one the caller hands on and the one the entry holds next. HttpCacheUpdateAllInfo drives this
// under the entry lock: it screens the response, has HttpCacheUpdateBody choose a body by method
// and status, then lets HttpCacheUpdateObjInfo clone the response, attach that body, set the age
// and publish the result. NewBody carries the chosen body and its ownership between the two steps.
// The cache mutex is taken inside the entry lock, so code holding the cache mutex must not wait
// for an entry lock.
HTTP_SOURCE_FILE(21, HTTP_LOGMOD_CACHE)

namespace {

using Args = HttpCacheUpdateArgs;

// Inner outcomes of the new-body step.
constexpr uint32_t kRemoveEntry = 505;
// These outcomes travel in the same return value as real error codes, so HttpCacheUpdateAllInfo
// has to test for them before its general ulRet != 0 branch. This one leaves the entry as it is
// and ends as HTTP_CACHE_ACT_NOT_STORED with return 0.
constexpr uint32_t kKeepEntry = 506;
// A 304 that could not be completed: the entry goes and the request is sent again without
// validators.
constexpr uint32_t kRemoveAndResend = 507;

// A null hdl means that no new body was chosen, and HttpCacheUpdateObjInfo then clones the stored
// one. There is no destructor, so each way out after HttpCacheUpdateBody has to call Release.
struct NewBody {
    HttpRefStrHdl hdl = nullptr;
    bool bOwnRef = false;  // a reference this refresh took and releases afterwards
    // After a merge hdl is the stored message's own handle, and releasing it would take away the
    // reference that message relies on. Clearing both fields makes a second call do nothing.
    void Release() {
        if (bOwnRef) HttpApiReleaseBodyRef(&hdl);
        hdl = nullptr;
        bOwnRef = false;
    }
};

// The header comes back writable even for a const message, so a write through it changes the
// message itself; Merge widens the stored range that way. A message without Content-Range gives
// null.
HttpContentRangeHdr *Cr(const HttpMsg *pstMsg) {
    return static_cast<HttpContentRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_RANGE, pstMsg));
}

// Compares the opaque tags only. A missing header, tag or comparison callback counts as not equal,
// so absent data cannot prove a match. Two empty tags are equal without a call to the callback.
bool EtagsEqual(const HttpMsg *pstA, const HttpMsg *pstB) {
    const auto *a = static_cast<const HttpEtagHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_ETAG, pstA));
    const auto *b = static_cast<const HttpEtagHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_ETAG, pstB));
    if (a == nullptr || b == nullptr || a->pstEntityTag == nullptr || b->pstEntityTag == nullptr) return false;
    const HttpSmString *sa = a->pstEntityTag->pstrOpaqueTag;
    const HttpSmString *sb = b->pstEntityTag->pstrOpaqueTag;
    if (sa == nullptr || sb == nullptr || sa->ulLength != sb->ulLength) return false;
    if (sa->ulLength == 0) return true;
    // Starts nonzero, so equality has to come from the callback's own answer.
    int32_t iResult = 1;
    HttpSspMemCmpFunc pfnCmp = g_httpSmpSspInfo.pfnMemCmp;
    if (pfnCmp == nullptr || pfnCmp(sa->pucData, sb->pucData, sa->ulLength, &iResult) != 0) return false;
    return iResult == 0;
}

// Writes ulLen bytes at ulPos of the stored body; false when the write is refused.
bool Fill(HttpRefStrHdl hdlStored, const uint8_t *pucData, uint32_t ulLen, uint32_t ulPos) {
    if (ulLen == 0) return true;
    const uint32_t ulRet = HttpApiSmFillDataToRefString(hdlStored, pucData, ulLen, ulPos);
    if (ulRet != 0)
        HTTP_LOG_AS(2, "HttpCacheMergeWhenFirstByteRspPos",
                    "[HTTP] HttpApiSmFillDataToRefString return failed FUNC: %s ExtInfo: ulRetVal = 0x%X", ulRet);
    return ulRet == 0;
}

// The merge of response range rf..rl into stored sf..sl; false: no merge.
bool Merge(HttpMsg *pstStored, const HttpMsg *pstRsp) {
    HttpContentRangeHdr *s = Cr(pstStored);
    const HttpContentRangeHdr *r = Cr(pstRsp);
    // An asterisk range has no byte positions to join, so neither side may have one.
    if (s == nullptr || r == nullptr || s->bIsRangeAsterisk != 0 || r->bIsRangeAsterisk != 0) return false;
    // Both bodies must describe the same resource length, the stored one as long as it.
    if (s->bIsLengthAsterisk != 0 || s->ulInstanceLength != r->ulInstanceLength ||
        HttpApiDsmGetLenFromBody(pstStored->hdlBody) != s->ulInstanceLength)
        return false;
    // Widened to 64 bits so that rl + 1 and sl + 1 cannot wrap at 0xFFFFFFFF. The stored buffer
    // spans the whole resource, so a byte position is also its offset there, and sf..sl marks the
    // part that holds received bytes.
    const uint64_t rf = r->ulFirstBytePos, rl = r->ulLastBytePos, sf = s->ulFirstBytePos, sl = s->ulLastBytePos;
    const uint8_t *pucRsp = HttpApiDsmGetDataFromBody(pstRsp->hdlBody);
    const auto ulRspLen = static_cast<uint32_t>(rl - rf + 1);
    uint64_t nf = sf, nl = sl;
    // The response starts before the stored range and reaches into it. With 100..199 stored,
    // 50..149 is written whole at 50 and gives 50..199, while 50..249 covers everything and moves
    // the end to 249.
    if (rf < sf && sf <= rl) {
        if (!Fill(pstStored->hdlBody, pucRsp, ulRspLen, static_cast<uint32_t>(rf))) return false;
        nf = rf;
        nl = sl > rl ? sl : rl;
    } else if (rl + 1 == sf) {
        // Ranges that touch without overlap still form one unbroken range: 50..99 in front of
        // 100..199 gives 50..199.
        if (!Fill(pstStored->hdlBody, pucRsp, ulRspLen, static_cast<uint32_t>(rf))) return false;
        nf = rf;
    } else if (rl < sf) {
        // A gap, such as 0..49 in front of 100..199, cannot be described by one first and one last
        // position. The caller then replaces the body.
        return false;
    } else if (sf <= rf && rl <= sl) {
        // The response lies wholly inside the stored range, so nothing is written and the stored
        // bytes and positions stand.
        return true;
    } else if (sf <= rf && rf <= sl && sl < rl) {
        // Copies just the part past the stored end. Stored 100..199 with 150..249 skips 200 - 150
        // = 50 response bytes and writes 249 - 199 = 50 bytes at 200, giving 100..249.
        if (!Fill(pstStored->hdlBody, pucRsp + (sl + 1 - rf), static_cast<uint32_t>(rl - sl), static_cast<uint32_t>(sl + 1)))
            return false;
        nl = rl;
    } else if (rf == sl + 1) {
        if (!Fill(pstStored->hdlBody, pucRsp, ulRspLen, static_cast<uint32_t>(rf))) return false;
        nl = rl;
    } else {
        return false;
    }
    // The positions change after the bytes are in place, so a refused write leaves the header with
    // the range it had.
    s->ulFirstBytePos = static_cast<uint32_t>(nf);
    s->ulLastBytePos = static_cast<uint32_t>(nl);
    return true;
}

// First tries to widen the stored body in place. If the validators differ or the ranges do not
// join, it builds a fresh buffer that holds this response's range alone.
uint32_t HttpCacheUpdateBodyStatusCodePartialContent(const Args &a, HttpMsg *pstStored, NewBody *pstNew) {
    HttpMsg *pstRsp = a.pstRsp;
    if (HttpCacheValidateCacheObjWithRsp(pstStored, pstRsp) == 1 && Merge(pstStored, pstRsp)) {
        pstNew->hdl = pstStored->hdlBody;  // the stored body itself, no new reference
        pstNew->bOwnRef = false;
        return 0;
    }
    const HttpContentRangeHdr *r = Cr(pstRsp);
    // The buffer is made as long as the whole resource, so the instance length counts here, not
    // the range received: a 100-byte range of a 5,000,000-byte resource needs 5,000,000 bytes.
    // This error leaves the entry in the store.
    if (r->ulInstanceLength > a.ulMaxCacheSize) {
        HTTP_LOG(2, "[HTTP] body of rsp is greater than the ulMaxCacheSize failed FUNC: %s ExtInfo: ulRetVal = 0x%X",
                 static_cast<unsigned>(HTTP_CACHE_KIND_NOT_APPLIED));
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    HttpRefStrHdl hdlBody = nullptr;
    // Created without data and then filled at the first byte position. That keeps the layout Merge
    // depends on, where body length equals instance length and offset equals position.
    uint32_t ulRet = HttpApiSmCreateRefString(pstRsp->pstMemCp, r->ulInstanceLength, nullptr, &hdlBody);
    if (ulRet == 0)
        ulRet = HttpApiSmFillDataToRefString(hdlBody, HttpApiDsmGetDataFromBody(pstRsp->hdlBody),
                                             HttpApiDsmGetLenFromBody(pstRsp->hdlBody), r->ulFirstBytePos);
    if (ulRet != 0) {
        HttpApiSmReleaseRefString(&hdlBody);
        return ulRet;
    }
    HttpContentRangeHdr *s = Cr(pstStored);
    // HttpCacheUpdateObjInfo later copies the stored positions over the clone's, so by then they
    // have to name the new range and not the one being replaced.
    if (s != nullptr && s->bIsRangeAsterisk == 0 && r->bIsRangeAsterisk == 0) {
        s->ulFirstBytePos = r->ulFirstBytePos;
        s->ulLastBytePos = r->ulLastBytePos;
    }
    // The reference from the create call passes to the caller, whose Release drops it once the
    // clone has taken its own.
    pstNew->hdl = hdlBody;
    pstNew->bOwnRef = true;
    return 0;
}

// Completes a.pstRsp itself and only reads the entry. No NewBody is filled on this path, so the
// refreshed entry keeps the stored body.
uint32_t HttpCacheUpdateBodyStatusCodeNotModified(const Args &a, const HttpMsg *pstStored) {
    HttpMsg *pstRsp = a.pstRsp;
    // A 304 without Date is dated by its receipt.
    if (HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, pstRsp) == nullptr) {
        // If the clock cannot be read the new header is removed again, so no empty Date stays
        // behind. Going without a Date is not treated as an error.
        auto *pstDate = static_cast<HttpDate *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_DATE, pstRsp));
        if (pstDate != nullptr && HttpCacheGetNow(pstDate) != 0) HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_DATE, pstRsp);
    }
    // A partial entry completes only the range it holds, never a whole response.
    if (HttpCacheMsgStatus(pstStored) == 206) {
        // Whatever stops the slice, the entry cannot answer this request, so the error code is
        // dropped for kRemoveAndResend.
        HttpApiReleaseBodyRef(&pstRsp->hdlBody);
        return HttpCopyBodyByRangeFromCache(a.pstReq, pstStored, pstRsp) == 0 ? 0 : kRemoveAndResend;
    }
    uint32_t ulRet = 0;
    // With the flag set the caller sees 200 in place of 304. Without it the status is left alone
    // here, and HttpCacheUpdateObjInfo turns a remaining 304 into 200 on the clone alone.
    if (a.bIsConvertRsp304To200 == 1) {
        ulRet = HttpCacheSetStatusLine(pstRsp, 200, "OK");
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Copy Data Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
            return ulRet;
        }
    }
    // A response to HEAD carries no body, not even the entry's.
    if (pstStored->hdlBody != nullptr && HttpCacheMsgMethod(a.pstReq) != HTTP_METHOD_HEAD) {
        HttpApiReleaseBodyRef(&pstRsp->hdlBody);
        // A slice that cannot be made is no failure here, because the whole stored body serves
        // instead; an entry without Content-Range goes that way. On success the headers are
        // already updated by the callee, hence the direct return.
        if (a.bIsSupportRangeInCache == 1 && HttpCopyBodyByRangeFromCache(a.pstReq, pstStored, pstRsp) == 0) return 0;
        ulRet = HttpApiDsmCopyBodyRef(pstStored->hdlBody, &pstRsp->hdlBody);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Copy Body Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
            return ulRet;
        }
    }
    // Also runs for HEAD and for an entry without a body, where the headers are all there is to
    // update.
    return HttpCacheUpdateHeader(pstStored, pstRsp);
}

// Returns 0 with any new body in pstNew, one of the inner outcomes, or an error code.
uint32_t HttpCacheUpdateBody(const Args &a, HttpMsg *pstStored, NewBody *pstNew) {
    const uint32_t ulStatus = HttpCacheMsgStatus(a.pstRsp);
    const bool bRange = a.bIsSupportRangeInCache == 1;
    if (HttpCacheMsgMethod(a.pstReq) == HTTP_METHOD_HEAD) {
        if (ulStatus == 304) return HttpCacheUpdateBodyStatusCodeNotModified(a, pstStored);
        // A HEAD response brings no bytes for the entry. It can confirm the entry, which takes
        // range support and matching validators, and otherwise the entry is removed.
        if (!bRange || ulStatus == 206) return kRemoveEntry;
        return HttpCacheValidateCacheObjWithRsp(pstStored, a.pstRsp) == 1 ? kKeepEntry : kRemoveEntry;
    }
    if (ulStatus == 304) return HttpCacheUpdateBodyStatusCodeNotModified(a, pstStored);
    if (ulStatus == 206 && bRange) return HttpCacheUpdateBodyStatusCodePartialContent(a, pstStored, pstNew);
    if (a.pstRsp->hdlBody != nullptr) {
        // The full response's body is shared by reference. This reference is given back by Release
        // after the clone has its own.
        const uint32_t ulRet = HttpApiDsmCopyBodyRef(a.pstRsp->hdlBody, &pstNew->hdl);
        if (ulRet != 0) return ulRet;
        pstNew->bOwnRef = true;
    }
    return 0;
}

// The clone gets the stored or merged body, not the slice the response may carry, so its range has
// to match that body. If the entry holds 0..999 and a 304 was completed as 100..199, the clone
// says 0..999 again.
uint32_t HttpCacheUpdateContentRangeHeader(const HttpMsg *pstStored, HttpMsg *pstCopy) {
    const HttpContentRangeHdr *s = Cr(pstStored);
    HttpContentRangeHdr *c = Cr(pstCopy);
    if (s != nullptr && c != nullptr && s->bIsRangeAsterisk == 0 && c->bIsRangeAsterisk == 0) {
        c->ulFirstBytePos = s->ulFirstBytePos;
        c->ulLastBytePos = s->ulLastBytePos;
    }
    return 0;
}

// Step 7: the refreshed message and the object that holds it. Entry lock held.
uint32_t HttpCacheUpdateObjInfo(const Args &a, HttpCacheObj *pstObj, const NewBody &stNew, uint32_t *pulResult) {
    const auto *pstStored = static_cast<const HttpMsg *>(pstObj->pvObj);
    HttpMsg *pstCopy = nullptr;
    // The changes below go to a clone, because the response returns to the caller with the headers
    // that the stored message must lose.
    uint32_t ulRet = HttpDsmCloneMsg(0, a.pstRsp, &pstCopy);
    if (ulRet != 0) return ulRet;
    if (a.bIsConvertRsp304To200 == 0 && HttpCacheMsgStatus(pstCopy) == 304) {
        ulRet = HttpCacheSetStatusLine(pstCopy, 200, "OK");
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpCacheUpdateObjInfoValid", "[HTTP] Copy Data Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
            *pulResult = HTTP_CACHE_RES_FAILED;
            HttpApiDsmReleaseMsgRef(&pstCopy);
            return ulRet;
        }
    }
    if (a.bIsSupportRangeInCache == 1) (void)HttpCacheUpdateContentRangeHeader(pstStored, pstCopy);
    (void)HttpCacheRmvHopByHopHdr(pstCopy);
    HttpCacheRmvPrivateHdr(pstCopy);
    // The copy always holds a reference of its own: the stored body may leave with the old
    // message while this one lives on.
    ulRet = (stNew.hdl != nullptr) ? HttpApiDsmCopyBodyRef(stNew.hdl, &pstCopy->hdlBody)
                                   : (pstStored->hdlBody != nullptr ? HttpApiDsmCloneBody(pstStored->hdlBody, &pstCopy->hdlBody) : 0);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCacheUpdateObjInfo", "[HTTP] Copy Body Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
        HttpApiDsmReleaseMsgRef(&pstCopy);
        return ulRet;
    }
    const bool bLru = a.bIsUseCacheDynamicLruPolicy == 1;
    HttpCacheObj *pstNewObj = nullptr;
    if (bLru) {
        // The new object takes its own reference to pstCopy, so this function still owes the
        // release of its own on each way out.
        ulRet = HttpCacheObjCreate(pstCopy, &pstNewObj);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpUpdateCacheObjBasedOnLruPolicy", "[HTTP] Create Cacheobj Failed FUNC: %s ExtInfo: ret =0x%x, pstMsg = %p",
                        ulRet, static_cast<void *>(pstCopy));
            HttpApiDsmReleaseMsgRef(&pstCopy);
            return ulRet;
        }
    }
    HttpCacheObj *pstTarget = bLru ? pstNewObj : pstObj;
    // Age: the received age counted from this transaction's request date.
    uint32_t ulAge = 0;
    HttpDate stNow;
    // Age, clock and update must all succeed before anything is published. A failure is reported
    // through *pulResult with return 0, unlike the other failures here, which return a code.
    ulRet = HttpCacheCalcAgeValue(a.pstRsp, a.pstReqDate, &ulAge);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCacheUpdateCalculateAndUpdateAge", "[HTTP] Calc Age Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
    } else if ((ulRet = HttpCacheGetNow(&stNow)) != 0) {
        HTTP_LOG_AS(1, "HttpCacheUpdateCalculateAndUpdateAge", "[HTTP] Get Systime Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
    } else {
        pstTarget->stStoreDate = stNow;
        pstTarget->ulStoreAge = ulAge;
        ulRet = HttpCacheUpdateAge(pstTarget, a.pstRsp);
        if (ulRet != 0)
            HTTP_LOG_AS(2, "HttpCacheUpdateCalculateAndUpdateAge", "[HTTP] Update Age Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
    }
    if (ulRet != 0) {
        *pulResult = HTTP_CACHE_RES_FAILED;
        // Nothing else knows pstNewObj yet, so it can be destroyed without the cache mutex.
        if (pstNewObj != nullptr) HttpCacheObjDestroy(&pstNewObj, HTTP_LOCID());
        HttpApiDsmReleaseMsgRef(&pstCopy);
        return 0;
    }
    // Both ways change what the store sees, so both run under the cache mutex.
    ulRet = HTTP_CACHE_LOCK(HttpCacheMutexOf());
    if (ulRet != 0) {
        HTTP_LOG_AS(1, "HttpCacheUpdateDynamicLRUPolicyEnabled", "[HTTP] Lock failure. FUNC:%s ExtInfo:  ulRetVal = %lu",
                    static_cast<unsigned long>(ulRet));
        *pulResult = HTTP_CACHE_RES_FAILED;
        if (pstNewObj != nullptr) HttpCacheObjDestroy(&pstNewObj, HTTP_LOCID());
        HttpApiDsmReleaseMsgRef(&pstCopy);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    HttpMsg *pstOld = nullptr;
    if (bLru) {
        // To keep the object the store has to take a reference, since the creator's is dropped
        // right after. Both happen under the mutex, because the count is plain arithmetic and
        // HttpCacheLookup can find the object as soon as it is in the store.
        ulRet = HttpCacheSlotUpdate(a.pstKey, pstNewObj);
        // Kept for the log alone. HttpCacheObjDestroy may free the object, so this pointer must
        // not be followed.
        HttpCacheObj *pstKept = pstNewObj;
        HttpCacheObjDestroy(&pstNewObj, HTTP_LOCID());
        HTTP_CACHE_UNLOCK(HttpCacheMutexOf());
        HttpApiDsmReleaseMsgRef(&pstCopy);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpCacheUpdateDynamicLRUPolicyEnabled", "[HTTP] Update Cache Failed FUNC: %s ExtInfo: ret =0x%x, CacheObj = %p",
                        ulRet, static_cast<void *>(pstKept));
            return ulRet;
        }
        return 0;
    }
    pstOld = static_cast<HttpMsg *>(pstObj->pvObj);
    pstObj->pvObj = pstCopy;  // the object takes the copy's reference
    HTTP_CACHE_UNLOCK(HttpCacheMutexOf());
    // This may free the old message, and after a merge its body handle goes with it, so
    // HttpCacheUpdateAllInfo must not use pstStored after this function returns.
    HttpApiDsmReleaseMsgRef(&pstOld);
    return 0;
}

// Runs after the entry lock is given up. A lock failure is the one removal error passed on; any
// other, such as a refusal by the store, does not change what the caller is told to do next.
uint32_t HttpCacheProcessUpdateBodyFailure(const Args &a, uint32_t ulOutcome, uint32_t *pulResult) {
    const uint32_t ulRet = HttpCacheRemoveKey(a.pstKey, kFileNo);
    if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) {
        *pulResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    *pulResult = (ulOutcome == kRemoveAndResend) ? HTTP_CACHE_RES_NO_VALIDATORS : HTTP_CACHE_ACT_NOT_STORED;
    return 0;
}

}  // namespace

extern "C" {

// Returns 1 when the two messages are taken to describe the same version. With Last-Modified on
// both sides the dates alone decide; otherwise the ETag result stands.
uint32_t HttpCacheValidateCacheObjWithRsp(const HttpMsg *pstStored, const HttpMsg *pstRsp) {
    const bool bEtag = EtagsEqual(pstStored, pstRsp);
    const auto *a = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, pstStored));
    const auto *b = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, pstRsp));
    if (a == nullptr || b == nullptr) return bEtag ? 1 : 0;
    int32_t iDiff = 1;
    return (HttpCacheDateTimeMinus(a, b, &iDiff) == 0 && iDiff == 0) ? 1 : 0;
}

// Cuts a byte range out of the stored body and turns pstRsp into a 206 around it. The range is the
// response's own Content-Range if it names one, else the request's single Range. The checks come
// before the first change to pstRsp, so a HTTP_CACHE_KIND_NOT_APPLIED refusal leaves it as it was.
uint32_t HttpCopyBodyByRangeFromCache(const HttpMsg *pstReq, const HttpMsg *pstStored, HttpMsg *pstRsp) {
    HTTP_TRACE();
    uint32_t ulFirst = 0;
    uint32_t ulLast = 0;
    bool bFromReq = false;
    const HttpContentRangeHdr *pstWanted = Cr(pstRsp);
    if (pstWanted != nullptr && pstWanted->bIsRangeAsterisk == 0) {
        ulFirst = pstWanted->ulFirstBytePos;
        ulLast = pstWanted->ulLastBytePos;
    } else {
        if (pstReq == nullptr) {
            HTTP_LOG_AS(2, "HttpCacheCopyBodyWithNullHeader", "[HTTP] pstHttpReqMsg is NULL FUNC: %s ExtInfo:pstHttpReqMsg = 0x%x", 0u);
            return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
        }
        const auto *pstRange = static_cast<const HttpRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_RANGE, pstReq));
        if (pstRange == nullptr) {
            HTTP_LOG_AS(2, "HttpCacheCopyBodyWithNullHeader", "[HTTP] Range headers is not present in request FUNC: %s ");
            return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
        }
        // One slice answers one range; several ranges would need a multipart body, which is not
        // built here.
        if (pstRange->ulNoOfByteSet >= 2) {
            HTTP_LOG_AS(2, "HttpCacheCopyBodyWithNullHeader", "[HTTP] multiple byte range described in the message FUNC: %s ");
            return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
        }
        if (pstRange->ulNoOfByteSet == 0 || pstRange->ppstByteRangeSet == nullptr || pstRange->ppstByteRangeSet[0] == nullptr) {
            HTTP_LOG_AS(2, "HttpCacheCopyBodyWithNullHeader", "[HTTP] no byte range in the message FUNC: %s ");
            return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
        }
        ulFirst = pstRange->ppstByteRangeSet[0]->ulFirstBytePos;
        ulLast = pstRange->ppstByteRangeSet[0]->ulLastBytePos;
        bFromReq = true;
    }
    const HttpContentRangeHdr *pstHdrContenRangeCache = Cr(pstStored);
    if (pstHdrContenRangeCache == nullptr) {
        HTTP_LOG(2, "[HTTP] HttpDsmGetHdrFromMsg returned NULL FUNC: %s ExtInfo:pstHdrContenRangeCache = 0x%x", 0u);
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    // Refusing 0xFFFFFFFF as a bound also keeps ulLast + 1 from wrapping to 0. The slice must lie
    // wholly inside the stored range, as the buffer holds no received bytes outside it: with
    // 100..199 stored, 150..199 passes and 150..200 does not.
    if (ulFirst == 0xFFFFFFFFu || ulLast == 0xFFFFFFFFu || ulLast < ulFirst || pstHdrContenRangeCache->bIsRangeAsterisk != 0 ||
        ulFirst < pstHdrContenRangeCache->ulFirstBytePos || ulLast > pstHdrContenRangeCache->ulLastBytePos) {
        HTTP_LOG(2, "[HTTP] range of recived response in not within the range of cached response FUNC: %s ");
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    // Positions index the body directly, so a last position of 199 needs a body of at least 200
    // bytes. The sum is done in 64 bits.
    if (pstStored->hdlBody == nullptr || HttpApiDsmGetLenFromBody(pstStored->hdlBody) < static_cast<uint64_t>(ulLast) + 1) {
        HTTP_LOG(2, "[HTTP] there is no message body in the cache object FUNC: %s ");
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    // Both ends are inclusive: 150..199 gives 200 - 150 = 50 bytes.
    const uint32_t ulLen = ulLast + 1 - ulFirst;
    HttpRefStrHdl hdlSlice = nullptr;
    uint32_t ulRet = HttpApiSmCreateRefString(pstRsp->pstMemCp, ulLen,
                                              HttpApiDsmGetDataFromBody(pstStored->hdlBody) + ulFirst, &hdlSlice);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpApiSmCreateRefString Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
        return ulRet;
    }
    ulRet = HttpCacheSetStatusLine(pstRsp, 206, "Partial Content");
    if (ulRet == 0) ulRet = HttpCacheUpdateHeader(pstStored, pstRsp);
    // Looked up again after HttpCacheUpdateHeader, which may have changed the header. A range
    // taken from the request is written in here, so that Content-Range names the slice and not the
    // entry's whole range.
    HttpContentRangeHdr *pstOut = Cr(pstRsp);
    if (ulRet == 0 && bFromReq && pstOut != nullptr) {
        pstOut->bIsRangeAsterisk = 0;
        pstOut->ulFirstBytePos = ulFirst;
        pstOut->ulLastBytePos = ulLast;
        pstOut->bIsLengthAsterisk = 0;
    }
    if (ulRet == 0) ulRet = HttpCacheSetContentLength(pstRsp, ulLen);
    if (ulRet != 0) {
        HttpApiSmReleaseRefString(&hdlSlice);
        return ulRet;
    }
    // The old body is let go after the header steps have succeeded. From here pstRsp owns the
    // slice's reference.
    HttpApiReleaseBodyRef(&pstRsp->hdlBody);
    pstRsp->hdlBody = hdlSlice;
    return 0;
}

// Return 0 does not by itself mean that the entry was refreshed: *pulCacheResult carries the
// verdict. It is not written on success or on some errors, so the caller sets it beforehand. The
// caller also needs its own reference to pstObj, as HttpCacheLookup gives, because the store may
// let go of the object while its mutex is in use here.
uint32_t HttpCacheUpdateAllInfo(const HttpCacheUpdateArgs *pstArgs, HttpCacheObj *pstObj, uint32_t *pulCacheResult) {
    HTTP_TRACE();
    const Args &a = *pstArgs;
    // kCacheNoYear marks a date without a value, the way HttpCacheObjCreate uses it. Such a
    // response is not stored, and the entry stays unchanged.
    const auto *pstExpires = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, a.pstRsp));
    if (pstExpires != nullptr && pstExpires->usYear == kCacheNoYear) {
        *pulCacheResult = HTTP_CACHE_ACT_NOT_STORED;
        return 0;
    }
    // Fetched once and kept, so that the lock and each unlock below act on the same mutex.
    void *hEntry = HttpCacheEntryMutex(pstObj);
    uint32_t ulRet = HTTP_CACHE_LOCK(hEntry);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo:  ulRetVal = %lu", static_cast<unsigned long>(ulRet));
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    auto *pstStored = static_cast<HttpMsg *>(pstObj->pvObj);
    // A response older than the entry, not first-hand: ask again end to end.
    const auto *pstStoredDate = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, pstStored));
    const auto *pstRspDate = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, a.pstRsp));
    int32_t iCmp = 0;
    // An Age header shows that the response came through a cache. If either Date is missing or the
    // comparison fails, the refresh goes on.
    if (pstStoredDate != nullptr && pstRspDate != nullptr && HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_AGE, a.pstRsp) != nullptr &&
        HttpCacheCmpDateTime(pstStoredDate, pstRspDate, &iCmp) == 0 && iCmp == 1) {
        HTTP_CACHE_UNLOCK(hEntry);
        *pulCacheResult = HTTP_CACHE_RES_REVALIDATE;
        return 0;
    }
    // Read before HttpCacheUpdateBody, which can rewrite a completed 304 as 200 or 206; the
    // authorization test below still needs the original status.
    const uint32_t ulStatus = HttpCacheMsgStatus(a.pstRsp);
    if (a.bIsSupportRangeInCache == 1 && ulStatus == 206) {
        // Has to stay ahead of HttpCacheUpdateBody, because the 206 step reads the Content-Range
        // positions without a null test and computes lengths from them.
        ulRet = HttpCacheContentRangeValid(a.pstRsp);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpCacheContentRangeValid return failed FUNC: %s ExtInfo: ulRetVal = 0x%X", ulRet);
            HTTP_CACHE_UNLOCK(hEntry);
            return ulRet;
        }
    }
    NewBody stNew;
    ulRet = HttpCacheUpdateBody(a, pstStored, &stNew);
    // The completed 304 answers a request that carried Authorization: it refreshes a shared
    // entry only when it may be shared.
    if (ulRet == 0 && ulStatus == 304 && HttpCacheAuthPrivacyAllows(a.pstReq, a.pstRsp) == 0) ulRet = kKeepEntry;
    // The entry lock is given up before the key is removed, so it is not held while the store lets
    // the object go.
    if (ulRet == kRemoveEntry || ulRet == kRemoveAndResend) {
        stNew.Release();
        HTTP_CACHE_UNLOCK(hEntry);
        return HttpCacheProcessUpdateBodyFailure(a, ulRet, pulCacheResult);
    }
    if (ulRet == kKeepEntry) {
        stNew.Release();
        HTTP_CACHE_UNLOCK(hEntry);
        *pulCacheResult = HTTP_CACHE_ACT_NOT_STORED;
        return 0;
    }
    // The inner outcomes are handled above, so this is a real error. The entry stays in the store
    // and *pulCacheResult keeps the caller's value.
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCacheUpdateAllInfo", "[HTTP] Update Body Failed FUNC: %s ExtInfo:result = 0x%X, *pulCacheResult = %lu",
                    ulRet, static_cast<unsigned long>(*pulCacheResult));
        stNew.Release();
        HTTP_CACHE_UNLOCK(hEntry);
        return ulRet;
    }
    ulRet = HttpCacheUpdateObjInfo(a, pstObj, stNew, pulCacheResult);
    if (ulRet != 0)
        HTTP_LOG_AS(2, "HttpCacheUpdateAllInfo",
                    "[HTTP] Update Cache Obj Info Failed FUNC: %s ExtInfo:result = 0x%X, *pulCacheResult = %lu", ulRet,
                    static_cast<unsigned long>(*pulCacheResult));
    // The clone holds its own body reference by now, and on failure nothing needs this one any
    // more.
    stNew.Release();
    HTTP_CACHE_UNLOCK(hEntry);
    return ulRet;
}

}  // extern "C"
