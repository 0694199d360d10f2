// The query before a client request goes out: whether the cache is concerned, the lookup, the
// judgement of a stored entry against the request, and the answer made from it (a copy, a
// range of a stored partial body, a 504 for only-if-cached) or the validators added to the
// request for revalidation.
#include <cstring>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Decides, before a request is sent, whether the cache can answer it, must have it revalidated, or
// should stay out of the way. HttpCacheQueryReqMsgEx builds the key, judges the request alone, and
// looks up an entry only if that verdict allows it. A found entry is then judged and copied while
// its lock is held, and its reference is released afterwards. The outcome travels in two channels:
// the return value reports failures of the query itself, while *pulCacheResult tells the caller
// what to do with the request. Answers are built as new messages, so Age, Warning and range
// changes are made on the answer, whereas validators are added to the caller's own request.
HTTP_SOURCE_FILE(150, HTTP_LOGMOD_CACHE)

namespace {

// Bundles the caller's arguments for the helpers. The pointers lead to the caller's own variables,
// so helpers taking a const Query still set the result and the response. pstReqDate may be null;
// the response and result pointers may not.
struct Query {
    HttpMsg *pstReq;
    uint32_t bRange;
    HttpMsg **ppstRsp;
    uint32_t *pulResult;
    HttpDate *pstReqDate;
};

bool HasOnlyIfCached(const HttpMsg *pstReq) {
    // Starts at 0 so that a call that writes nothing counts as the directive being absent.
    uint32_t ulBits = 0;
    (void)HttpCacheGetCacheCtl(pstReq, &ulBits);
    return (ulBits & CacheBit(HTTP_CACHE_CTRL_ONLY_IF_CACHED)) != 0;
}

// The one range of a request, both positions given.
bool SingleRange(const HttpMsg *pstReq, uint32_t *pulFirst, uint32_t *pulLast) {
    const auto *pstRange = static_cast<const HttpRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_RANGE, pstReq));
    // Several ranges, as in "bytes=0-99,200-299", are not handled by the cache, so the request
    // counts as having no usable range.
    if (pstRange == nullptr || pstRange->ulNoOfByteSet != 1 || pstRange->ppstByteRangeSet == nullptr ||
        pstRange->ppstByteRangeSet[0] == nullptr)
        return false;
    const HttpByteRangeSpec *r = pstRange->ppstByteRangeSet[0];
    // 0xFFFFFFFF marks a position that was not given, as in "bytes=500-" or "bytes=-500". Such
    // ranges depend on the total length and are refused, as is a last position before the first.
    if (r->ulFirstBytePos == 0xFFFFFFFFu || r->ulLastBytePos == 0xFFFFFFFFu || r->ulLastBytePos < r->ulFirstBytePos)
        return false;
    *pulFirst = r->ulFirstBytePos;
    *pulLast = r->ulLastBytePos;
    return true;
}

// The request's single range lies inside the stored partial range.
bool RangeInside(const HttpMsg *pstReq, const HttpMsg *pstStored, uint32_t *pulFirst, uint32_t *pulLast) {
    const auto *pstCr =
        static_cast<const HttpContentRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_RANGE, pstStored));
    // SingleRange has to come first, since the comparisons read the positions it stores. With
    // 0-999 stored, 100-199 is inside and 900-1099 is not. A stored response without
    // Content-Range, such as a complete 200, gives false as well, and so does one whose range is
    // an asterisk.
    return SingleRange(pstReq, pulFirst, pulLast) && pstCr != nullptr && pstCr->bIsRangeAsterisk == 0 &&
           pstCr->ulFirstBytePos <= *pulFirst && *pulLast <= pstCr->ulLastBytePos;
}

uint32_t Make504(const Query &q) {
    static constexpr char kReason[] = "Gateway Timeout";
    // The length leaves out the terminating zero: 15 bytes. The text has static storage, so the
    // pointer stays valid after this function returns.
    const HttpSmString stReason = {sizeof(kReason) - 1,
                                   reinterpret_cast<uint8_t *>(const_cast<char *>(kReason))};
    *q.pulResult = HTTP_CACHE_RES_504;
    (void)HttpCacheCreateRspMsg(504, &stReason, q.ppstRsp);
    // A 504 is a regular answer to the client, so the query itself reports success.
    return 0;
}

uint32_t HttpCacheCheckRequestMethodType(const HttpSmString *pstKey, uint32_t *penReqResult) {
    // The entry goes before the request is even sent, whatever the server will answer. Only a lock
    // failure stops the query; any other outcome, such as no entry being there, leads to the same
    // verdict.
    const uint32_t ulRet = HttpCacheRemoveKey(pstKey, kFileNo);
    if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;  // the store's answer is not looked at
    *penReqResult = HTTP_CACHE_REQ_REMOVE;
    return 0;
}

// Judges the request without looking at any entry. Checks run from those that settle the matter
// outright to those that only adjust it, so *penReqResult must be HTTP_CACHE_REQ_NONE on entry:
// the last step turns only that value into a lookup.
uint32_t HttpCacheCheckRequest(const Query &q, const HttpSmString *pstKey, uint32_t *penReqResult) {
    HttpMsg *pstReq = q.pstReq;
    const uint32_t enMethod = HttpCacheMsgMethod(pstReq);
    // Verdicts 1, 2 and 5 are final: no later directive makes such a request look up an entry.
    if (enMethod != HTTP_METHOD_GET && enMethod != HTTP_METHOD_HEAD) {
        // These methods may change the resource, so what is stored under its key is dropped. Other
        // methods, such as OPTIONS, pass by and leave the entry alone.
        if (enMethod == HTTP_METHOD_POST || enMethod == HTTP_METHOD_PUT || enMethod == HTTP_METHOD_DELETE ||
            enMethod == HTTP_METHOD_PATCH)
            return HttpCacheCheckRequestMethodType(pstKey, penReqResult);
        *penReqResult = HTTP_CACHE_REQ_BYPASS;
        return 0;
    }
    // Method and caller flag alone decide this; whether the request has a Range header plays no
    // part.
    if (enMethod == HTTP_METHOD_HEAD && q.bRange == 1) {
        *penReqResult = HTTP_CACHE_REQ_HEAD_RANGE;
        return 0;
    }
    const HttpHdrLst &stLst = pstReq->stHeader;
    // A Cache-Control the decoder could not read may say no-store: such a request passes by.
    if (HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_CACHE_CONTROL, &stLst.stBadValueHdrBit) != 0 ||
        HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_CACHE_CONTROL, &stLst.stUndecodedHdrBit) != 0) {
        *penReqResult = HTTP_CACHE_REQ_BYPASS;
        return 0;
    }
    const auto *pstCacheCtlHdr =
        static_cast<const HttpCacheCtrlHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CACHE_CONTROL, pstReq));
    if (pstCacheCtlHdr != nullptr) {
        if (pstCacheCtlHdr->ulNoOfDirective == 0 || pstCacheCtlHdr->ppstDirective == nullptr) {
            HTTP_LOG_AS(2, "HttpCacheCheckRequestCacheCtlHdr",
                        "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstCacheCtlHdr->ulNoOfDirective = "
                        "%u,pstCacheCtlHdr->ppstDirective = %p",
                        pstCacheCtlHdr->ulNoOfDirective, static_cast<void *>(pstCacheCtlHdr->ppstDirective));
            return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
        }
        uint32_t ulRet = 0;
        // A return of 0 means the directives produced an error or a verdict. Only an error or
        // BYPASS ends the check here; any other verdict is kept, and the Range test below can
        // still replace it with BYPASS.
        if (HttpCacheProcessCacheCtlHdrDirective(pstCacheCtlHdr, penReqResult, &ulRet) == 0) {
            if (ulRet != 0) return ulRet;
            if (*penReqResult == HTTP_CACHE_REQ_BYPASS) return 0;
        }
    }
    // A caller that does not support ranges in the cache gets its range requests passed by, so
    // they are never answered with a whole stored body.
    if (q.bRange == 0 && HttpCacheHasHdr(pstReq, HTTP_HDR_TYPE_RANGE) != 0) {
        *penReqResult = HTTP_CACHE_REQ_BYPASS;
        return 0;
    }
    const auto *pstPragma = static_cast<const HttpPragmaHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_PRAGMA, pstReq));
    if (pstPragma != nullptr) {
        uint32_t ulRet = 0;
        if (HttpCacheProcessPragmaHeader(pstPragma, penReqResult, &ulRet) == 0) {
            if (ulRet != 0) return ulRet;
            return 0;
        }
    }
    if (*penReqResult == HTTP_CACHE_REQ_NONE) *penReqResult = HTTP_CACHE_REQ_LOOKUP;
    return 0;
}

// Step 5: the entry's cache state for this request; false when the entry cannot answer it
// (the result is then set).
bool HttpCacheCheckCachedRsp(const Query &q, const HttpCacheObj *pstObj, uint32_t *penState) {
    const auto *pstStored = static_cast<const HttpMsg *>(pstObj->pvObj);
    const auto *pstExpires = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, pstStored));
    // Tested before any age is worked out: such an entry neither answers nor lends its validators,
    // and the request goes to the network as it is.
    if (pstExpires != nullptr && pstExpires->usYear == kCacheNoYear) {
        *q.pulResult = HTTP_CACHE_RES_NETWORK;
        return false;
    }
    uint32_t ulAge = kCacheNoAge;
    const uint32_t ulRet = HttpCacheCalcAgeByStoreTime(pstObj, &pstObj->stStoreDate, &ulAge);
    if (ulRet != 0) {
        // Without a usable age the query goes on instead of failing. The freshness test below then
        // compares with kCacheAgeMax, while the directive checks receive kCacheNoAge itself and so
        // can tell that the age is unknown.
        ulAge = kCacheNoAge;
        HTTP_NOTICE("[HTTP] Calc Age Failed FUNC: %s ExtInfo: ret = 0x%x age = %lu ", ulRet,
                    static_cast<unsigned long>(ulAge));
    }
    // Freshness needs a lifetime strictly above the age: with a lifetime of 60, an age of 59 is
    // fresh and an age of 60 is stale. This is only a first state, which the directive checks
    // below may change.
    uint32_t ulFreshLife = 0;
    HttpCacheCalcFreshLife(pstStored, &ulFreshLife);
    const uint64_t ullAge = (ulAge == kCacheNoAge) ? kCacheAgeMax : ulAge;
    *penState = (ulFreshLife > ullAge) ? HTTP_CACHE_ST_FRESH : HTTP_CACHE_ST_STALE;
    uint32_t ulBits = 0;
    if (HttpCacheCheckRspResult(pstStored, &ulBits, ulAge, penState) == 1) return true;
    if (HttpCacheCheckReqResult(q.pstReq, &ulBits, ulAge, ulFreshLife, penState) == 1) return true;
    const auto *pstPragma = static_cast<const HttpPragmaHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_PRAGMA, q.pstReq));
    if (pstPragma != nullptr && HttpCacheCheckCachedRspHdrPragma(penState, pstPragma) != 0) {
        HttpCacheRmvValidatorInner(q.pstReq);
        *q.pulResult = HTTP_CACHE_RES_NETWORK;
        return false;
    }
    return true;
}

bool IsPartial(const HttpMsg *pstStored) { return HttpCacheMsgStatus(pstStored) == 206; }

// States 2 and 4: a copy, a range of the stored partial body, or to the network.
uint32_t AnswerFromEntry(const Query &q, const HttpMsg *pstStored, bool bStale) {
    const bool bWithBody = HttpCacheMsgMethod(q.pstReq) != HTTP_METHOD_HEAD;
    uint32_t ulRet = 0;
    // Ranges are handled before the partial test, because a stored 206 can answer a request for a
    // range it holds but not one for the whole resource.
    if (q.bRange == 1 && HttpCacheHasHdr(q.pstReq, HTTP_HDR_TYPE_RANGE) != 0) {
        uint32_t ulFirst = 0;
        uint32_t ulLast = 0;
        // A complete stored response has no Content-Range and so ends up here too: ranges are cut
        // only from entries that were stored as ranges.
        if (!RangeInside(q.pstReq, pstStored, &ulFirst, &ulLast)) {
            // The client has ruled out the network, so a fresh entry that lacks the wanted range
            // yields a 504 instead of a forwarded request.
            if (!bStale && HasOnlyIfCached(q.pstReq)) return Make504(q);
            *q.pulResult = HTTP_CACHE_RES_NETWORK;
            return 0;
        }
        ulRet = HttpCacheMakeRangeRsp(pstStored, ulFirst, ulLast, bWithBody ? 1 : 0, q.ppstRsp);
    } else if (IsPartial(pstStored)) {
        *q.pulResult = HTTP_CACHE_RES_NETWORK;
        return 0;
    } else {
        ulRet = HttpDsmCloneMsg(bWithBody ? 1 : 0, pstStored, q.ppstRsp);
    }
    if (ulRet != 0) {
        // The response pointer is cleared after this so that the caller does not take a failed
        // copy for an answer.
        HTTP_LOG(2, "[HTTP] Copy Msg Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
        *q.ppstRsp = nullptr;
        *q.pulResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    if (bStale) {
        // Warning 110 tells the client that the response is stale. It goes on the copy, and if it
        // cannot be added the answer is still delivered and the failure only logged.
        const uint32_t ulWarn = HttpCacheCreateWarnToMsg(110, *q.ppstRsp);
        if (ulWarn != 0) HTTP_LOG(2, "[HTTP] Add Warning Failed FUNC: %s ExtInfo:result = 0x%x", ulWarn);
    }
    *q.pulResult = HTTP_CACHE_RES_FROM_CACHE;
    return 0;
}

uint32_t HttpCacheProcessRevalidFreshStaleResp(const Query &q, const HttpMsg *pstStored) {
    *q.pulResult = HTTP_CACHE_RES_NETWORK;
    // Mirrors the condition in AnswerFromEntry, so a range is treated as one here only if the
    // caller supports ranges. The result is already HTTP_CACHE_RES_NETWORK, and the early returns
    // below forward the request without adding validators.
    const bool bRangeReq = q.bRange == 1 && HttpCacheHasHdr(q.pstReq, HTTP_HDR_TYPE_RANGE) != 0;
    uint32_t ulFirst = 0;
    uint32_t ulLast = 0;
    // A partial entry revalidates only a range it holds: a 304 never completes a whole
    // response from the unfilled parts of its body.
    if (IsPartial(pstStored) && (!bRangeReq || !RangeInside(q.pstReq, pstStored, &ulFirst, &ulLast))) return 0;
    // Partial entries were settled by the line above, so this one concerns complete entries. A
    // range request does not borrow their validators, because a 304 would leave the cache to
    // answer a range it does not cut from such an entry.
    if (bRangeReq && !RangeInside(q.pstReq, pstStored, &ulFirst, &ulLast)) return 0;
    // Changes the caller's request in place; it must therefore come after the checks that may
    // still send the request out unconditionally.
    uint32_t ulRet = HttpCacheAddValidator(pstStored, q.pstReq);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add Validator Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
        *q.pulResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    // The request date belongs to this transaction, not to the entry others share.
    if (q.pstReqDate != nullptr) {
        ulRet = HttpCacheGetNow(q.pstReqDate);
        // A missing date does not undo the revalidation: the failure is logged and the query still
        // succeeds.
        if (ulRet != 0) HTTP_LOG(1, "[HTTP] Get Systime Failed FUNC: %s ExtInfo:result = 0x%x", ulRet);
    }
    return 0;
}

// Steps 5 to 7 under the entry's lock.
uint32_t HttpCacheQueryReqWithCachedRsp(const Query &q, HttpCacheObj *pstObj) {
    uint32_t enState = HTTP_CACHE_ST_NONE;
    // On false the result has been set already and the entry is out of play, so 0 is returned as a
    // normal outcome.
    if (!HttpCacheCheckCachedRsp(q, pstObj, &enState)) return 0;
    const auto *pstStored = static_cast<const HttpMsg *>(pstObj->pvObj);
    uint32_t ulRet = 0;
    switch (enState) {
    case HTTP_CACHE_ST_ONLY_IF_CACHED:
        return Make504(q);
    case HTTP_CACHE_ST_FRESH:
        ulRet = AnswerFromEntry(q, pstStored, false);
        break;
    case HTTP_CACHE_ST_STALE_ACCEPTED:
        ulRet = AnswerFromEntry(q, pstStored, true);
        break;
    case HTTP_CACHE_ST_STALE:
    case HTTP_CACHE_ST_FRESH_TOO_OLD:
    case HTTP_CACHE_ST_STALE_TOO_OLD:
    case HTTP_CACHE_ST_REVALIDATE:
        return HttpCacheProcessRevalidFreshStaleResp(q, pstStored);
    default:
        HTTP_LOG(1, "[HTTP] Invalid result FUNC: %s ExtInfo:*pulCacheResult = %lu",
                 static_cast<unsigned long>(enState));
        *q.pulResult = HTTP_CACHE_RES_FAILED;
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    // Only a response made from the entry gets an Age. Outcomes such as NETWORK or the 504 made
    // inside AnswerFromEntry leave here untouched.
    if (ulRet != 0 || *q.pulResult != HTTP_CACHE_RES_FROM_CACHE || *q.ppstRsp == nullptr) return ulRet;
    ulRet = HttpCacheUpdateAge(pstObj, *q.ppstRsp);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Update Age FUNC: %s ExtInfo:enRetVal = 0x%x", ulRet);
        // A stored response is not handed out without a correct Age: the copy is released and the
        // query fails.
        HttpApiDsmReleaseMsgRef(q.ppstRsp);
        *q.pulResult = HTTP_CACHE_RES_FAILED;
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    return 0;
}

uint32_t HttpCacheQueryGetCacheResponse(const Query &q, HttpCacheObj **ppstObj) {
    // Read once, while the reference is still held, and used for both lock and unlock, since
    // *ppstObj should not be consulted after the release.
    void *hEntry = HttpCacheEntryMutex(*ppstObj);
    uint32_t ulRet = HTTP_CACHE_LOCK(hEntry);
    // The lookup's reference has to be given back on this path too, though the entry was never
    // examined.
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo: ulRetVal = %lu", static_cast<unsigned long>(ulRet));
        (void)HttpCacheRelease(ppstObj, kFileNo);
        *q.pulResult = HTTP_CACHE_RES_FAILED;
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    ulRet = HttpCacheQueryReqWithCachedRsp(q, *ppstObj);
    // Unlocking comes before the release, so the mutex is not touched after this query has given
    // up its hold on the entry. The answer is complete by now and no longer needs the lock.
    HTTP_CACHE_UNLOCK(hEntry);
    const uint32_t ulRel = HttpCacheRelease(ppstObj, kFileNo);
    // A failed release overrides even a good answer: the response is taken back and the release
    // error replaces the earlier return value.
    if (ulRel != 0) {
        if (*q.ppstRsp != nullptr) HttpApiDsmReleaseMsgRef(q.ppstRsp);
        *q.pulResult = HTTP_CACHE_RES_FAILED;
        return ulRel;
    }
    return ulRet;
}

}  // namespace

extern "C" {

uint32_t HttpCacheMakeRangeRsp(const HttpMsg *pstStored, uint32_t ulFirst, uint32_t ulLast, uint32_t bWithBody,
                               HttpMsg **ppstRsp) {
    *ppstRsp = nullptr;
    // For 210-219 this gives 10 bytes, and the body must hold at least 220. The full range 0 to
    // 0xFFFFFFFF wraps to length 0 and is refused below; ullEnd is 64 bits wide so that the last
    // position plus one cannot wrap.
    const uint32_t ulLen = ulLast - ulFirst + 1;
    const uint64_t ullEnd = static_cast<uint64_t>(ulLast) + 1;
    if (ulLast < ulFirst || ulLen == 0 || HttpApiDsmGetLenFromBody(pstStored->hdlBody) < ullEnd)
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    HttpMsg *pstRsp = nullptr;
    // Cloned without the body, as only the slice is attached. The slice starts at offset ulFirst
    // because a stored body is indexed by position in the whole resource, not from the start of
    // its own Content-Range. Whether those bytes were ever filled is not tested here; the query
    // ensures it through RangeInside.
    uint32_t ulRet = HttpDsmCloneMsg(0, pstStored, &pstRsp);
    if (ulRet != 0) return ulRet;
    if (bWithBody == 1)
        ulRet = HttpApiSmCreateRefString(pstRsp->pstMemCp, ulLen, HttpApiDsmGetDataFromBody(pstStored->hdlBody) + ulFirst,
                                         &pstRsp->hdlBody);
    auto *pstCr = static_cast<HttpContentRangeHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_RANGE, pstRsp));
    // Only the two positions are rewritten; the other fields of the header stay as they were
    // stored. The headers describe the slice even when no body is attached.
    if (ulRet == 0 && pstCr != nullptr) {
        pstCr->ulFirstBytePos = ulFirst;
        pstCr->ulLastBytePos = ulLast;
    }
    // The answer holds the slice: its length is the slice's, not the stored body's.
    if (ulRet == 0) ulRet = HttpCacheSetContentLength(pstRsp, ulLen);
    // The one exit for a failed body, header or length step: the half-built clone is released and
    // *ppstRsp stays null.
    if (ulRet != 0) {
        HttpApiDsmReleaseMsgRef(&pstRsp);
        return ulRet;
    }
    *ppstRsp = pstRsp;
    return 0;
}

uint32_t HttpCacheQueryReqMsgEx(HttpMsg *pstHttpReqMsg, uint32_t bIsSupportRangeInCache, HttpMsg **ppstHttpRspMsg,
                                uint32_t *pulCacheResult, HttpDate *pstReqDate) {
    HTTP_TRACE_AS("HttpCacheQueryReqMsg");
    if (pstHttpReqMsg == nullptr || ppstHttpRspMsg == nullptr || pulCacheResult == nullptr) {
        HTTP_LOG_AS(2, "HttpCacheQueryReqMsg",
                    "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstHttpReqMsg = %p,ppstHttpRspMsg = "
                    "%ppulCacheResult = %p",
                    static_cast<void *>(pstHttpReqMsg), static_cast<void *>(ppstHttpRspMsg),
                    static_cast<void *>(pulCacheResult));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstHttpRspMsg = nullptr;
    *pulCacheResult = HTTP_CACHE_RES_NONE;
    // The values are matched by position, so this list must follow the order of the fields in
    // Query.
    const Query q = {pstHttpReqMsg, bIsSupportRangeInCache, ppstHttpRspMsg, pulCacheResult, pstReqDate};
    uint32_t ulRet = HttpCacheValidMsg(pstHttpReqMsg);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCacheValidateReqMsgAndCacheFeature", "[HTTP] Invalid msg FUNC: %s ExtInfo:result = 0x%x",
                    ulRet);
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    // The key is the cache's own; a request that names no host and scheme it keeps apart is
    // not cache related.
    HttpSmString *pstKey = nullptr;
    // Failing to make a key is no error for the caller, even when memory ran out: the request
    // simply goes on without the cache.
    if (HttpCacheMakeKey(pstHttpReqMsg, pstHttpReqMsg->pstMemCp, &pstKey) != 0) {
        *pulCacheResult = HTTP_CACHE_RES_NOT_RELATED;
        return 0;
    }
    // Set before the request is judged, so the key is on the request even when the cache then
    // passes it by. It was allocated from the request's own memory context.
    pstHttpReqMsg->pstHttpUri = pstKey;
    uint32_t enReqResult = HTTP_CACHE_REQ_NONE;
    ulRet = HttpCacheCheckRequest(q, pstKey, &enReqResult);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCacheValidateReqMsgAndCacheFeature",
                    "[HTTP] Check Reqmsg Failed FUNC: %s ExtInfo:result = 0x%xenReqResult=%d", ulRet,
                    static_cast<int>(enReqResult));
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    // Both verdicts look alike to the caller; that an entry may have been removed is not reported.
    if (enReqResult == HTTP_CACHE_REQ_BYPASS || enReqResult == HTTP_CACHE_REQ_REMOVE) {
        *pulCacheResult = HTTP_CACHE_RES_NOT_RELATED;
        return 0;
    }
    if (enReqResult == HTTP_CACHE_REQ_HEAD_RANGE) {
        *pulCacheResult = HTTP_CACHE_RES_HEAD_NOT_LOOKED_UP;
        return 0;
    }
    HttpCacheObj *pstObj = nullptr;
    // A miss is a success with a null pstObj. A hit brings a reference, which
    // HttpCacheQueryGetCacheResponse gives back whichever way it ends.
    ulRet = HttpCacheLookup(pstKey, &pstObj, "HttpCacheQueryReqMsg", kFileNo);
    if (ulRet != 0) {
        *pulCacheResult = HTTP_CACHE_RES_FAILED;
        return ulRet;
    }
    if (pstObj == nullptr) {
        if (HasOnlyIfCached(pstHttpReqMsg)) return Make504(q);
        *pulCacheResult = HTTP_CACHE_RES_NETWORK;
        return 0;
    }
    return HttpCacheQueryGetCacheResponse(q, &pstObj);
}

}  // extern "C"
