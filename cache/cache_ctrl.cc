// Cache-Control evaluation: the bit set of a header, the validity of directives in requests
// and responses, the storability walk, the walks that judge a stored entry for a request, and
// the Pragma checks. Every walk indexes a table of rows 0..14 by the directive id.
#include "cache_internal.h"
#include "dsm_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(27, HTTP_LOGMOD_CACHE)

namespace {

using Dir = HttpCacheDirective;

// ---- validity: 1 valid, 0 invalid; no-cache in a request has its own rule ----
constexpr uint8_t g_httpCacheValidReqMsgCllbkFuncSt[kCacheLastId + 1] = {
    0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
// Ids 0 and 14 are invalid in both tables. Ids 5, 6 and 8 are accepted in requests alone, ids 9 to
// 13 in responses alone.
constexpr uint8_t g_httpCacheValidRspMsgCllbkFuncSt[kCacheLastId + 1] = {
    0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0};
// Directives that a request may not combine with no-cache; HttpCacheValidMsg tests this mask.
constexpr uint32_t kReqAgeBits = CacheBit(HTTP_CACHE_CTRL_MAX_AGE) |
                                 CacheBit(HTTP_CACHE_CTRL_MAX_STALE) |
                                 CacheBit(HTTP_CACHE_CTRL_MIN_FRESH);

// ---- stored-response walk ----
struct RspWalk {
    // Holds the whole header's directives, so a row can react to one that stands later in the
    // list.
    uint32_t ulBits;
    uint64_t ullAge;
};
using RspRow = bool (*)(const Dir &, const RspWalk &, uint32_t *penState);  // true: stop
// Stops the walk, so no later directive can soften the state.
bool RspRevalidate(const Dir &, const RspWalk &, uint32_t *penState) {
    *penState = HTTP_CACHE_ST_REVALIDATE;
    return true;
}
// Stale as soon as the age reaches the lifetime: max-age=60 is stale at age 60 but not at 59. With
// s-maxage present this row does nothing. It returns false so that a later directive can still
// demand revalidation.
bool RspMaxAge(const Dir &d, const RspWalk &w, uint32_t *penState) {
    if ((w.ulBits & CacheBit(HTTP_CACHE_CTRL_S_MAXAGE)) == 0 && HttpCacheDelta(&d) <= w.ullAge)
        *penState = HTTP_CACHE_ST_STALE;
    return false;
}
bool RspSMaxAge(const Dir &d, const RspWalk &w, uint32_t *penState) {
    if (HttpCacheDelta(&d) <= w.ullAge) *penState = HTTP_CACHE_ST_STALE;
    return false;
}
// Indexed by directive id; null rows have no say about a stored response. Ids 2, 3, 10, 11 and 12
// demand revalidation whatever the age.
constexpr RspRow g_httpCacheCheckRspResultCllbkFuncSt[kCacheLastId + 1] = {
    nullptr,       nullptr,       RspRevalidate, RspRevalidate, RspMaxAge,
    nullptr,       nullptr,       nullptr,       nullptr,       nullptr,
    RspRevalidate, RspRevalidate, RspRevalidate, RspSMaxAge,    nullptr};

// ---- request walk ----
struct ReqWalk {
    HttpMsg *pstReq;
    uint64_t ullAge;
    uint64_t ullFreshLife;
};
using ReqRow = bool (*)(const Dir &, const ReqWalk &, uint32_t *penState);
bool HttpCacheCheckReqNoCache(const Dir &, const ReqWalk &w, uint32_t *penState) {
    if (HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_PRAGMA, w.pstReq) == nullptr) {
        HttpPragmaHdr *pstPragma = HttpCacheCreatePragma(HTTP_PRAGMA_NO_CACHE, w.pstReq->pstMemCp);
        if (pstPragma != nullptr)
            (void)HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_PRAGMA, w.pstReq, pstPragma);
    }
    *penState = HTTP_CACHE_ST_REVALIDATE;
    return true;
}
bool ReqNoStore(const Dir &, const ReqWalk &, uint32_t *penState) {
    *penState = HTTP_CACHE_ST_REVALIDATE;
    return true;
}
// Compares the entry's age with the limit the client set. max-age=30 with an entry aged 45 turns
// FRESH into FRESH_TOO_OLD and STALE into STALE_TOO_OLD, so the earlier finding is kept in the new
// state. A directive without a value counts as 0 here and forces revalidation.
bool HttpCacheCheckReqMaxAge(const Dir &d, const ReqWalk &w, uint32_t *penState) {
    const uint64_t ullValue = HttpCacheDelta(&d);
    if (ullValue == 0) {
        *penState = HTTP_CACHE_ST_REVALIDATE;
        return true;
    }
    // An age equal to the limit still passes, unlike in RspMaxAge, where equality is already
    // stale.
    if (ullValue >= w.ullAge) return false;
    if (*penState == HTTP_CACHE_ST_FRESH)
        *penState = HTTP_CACHE_ST_FRESH_TOO_OLD;
    else if (*penState == HTTP_CACHE_ST_STALE)
        *penState = HTTP_CACHE_ST_STALE_TOO_OLD;
    else
        *penState = HTTP_CACHE_ST_REVALIDATE;
    return true;
}
// With lifetime 100 and max-stale=20, an entry aged 115 is accepted if it was STALE, while one
// aged 130 is too old because 120 < 130. The sum is made in 64 bits and cannot wrap.
bool HttpCacheCheckReqMaxStale(const Dir &d, const ReqWalk &w, uint32_t *penState) {
    // Without a value any staleness is accepted.
    if (d.ulDeltaSeconds != kCacheNoDelta && w.ullFreshLife + HttpCacheDelta(&d) < w.ullAge) {
        *penState = HTTP_CACHE_ST_STALE_TOO_OLD;
        return true;
    }
    // A FRESH state stays as it is. Once the state is STALE_ACCEPTED, a later only-if-cached no
    // longer applies, as that row reacts to STALE alone.
    if (*penState == HTTP_CACHE_ST_STALE) *penState = HTTP_CACHE_ST_STALE_ACCEPTED;
    return false;
}
// The entry must stay fresh for the given time to come. With lifetime 100 and min-fresh=20, age 50
// passes (70) and age 90 does not (110).
bool ReqMinFresh(const Dir &d, const ReqWalk &w, uint32_t *penState) {
    if (w.ullAge + HttpCacheDelta(&d) <= w.ullFreshLife) return false;
    *penState = HTTP_CACHE_ST_REVALIDATE;
    return true;
}
bool ReqOnlyIfCached(const Dir &, const ReqWalk &, uint32_t *penState) {
    if (*penState != HTTP_CACHE_ST_STALE) return false;
    *penState = HTTP_CACHE_ST_ONLY_IF_CACHED;
    return true;
}
// Same indexing as the response table; response directives such as public or s-maxage have null
// rows and are skipped in a request.
constexpr ReqRow g_httpCacheCheckReqResultCllbkFuncSt[kCacheLastId + 1] = {
    nullptr, nullptr, HttpCacheCheckReqNoCache, ReqNoStore, HttpCacheCheckReqMaxAge,
    HttpCacheCheckReqMaxStale, ReqMinFresh, nullptr, ReqOnlyIfCached, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr};

// The directives of a value, or nothing for a damaged one.
bool Directives(const HttpCacheCtrlHdr *pstCacheCtl) {
    return pstCacheCtl != nullptr && pstCacheCtl->ulNoOfDirective != 0 &&
           pstCacheCtl->ppstDirective != nullptr;
}

// Age and lifetime as the walks compare them: no age is the top.
uint64_t WalkAge(uint32_t ulAge) { return ulAge == kCacheNoAge ? kCacheAgeMax : ulAge; }

}  // namespace

extern "C" {

// Turns "no value" into 0 and caps the rest at kCacheAgeMax. The marker is tested before the cap
// so that it cannot come out as a very long time. A caller to whom a missing value means something
// else must look at ulDeltaSeconds itself, as the max-stale row does.
uint32_t HttpCacheDelta(const HttpCacheDirective *pstDir) {
    const uint32_t ulDelta = pstDir->ulDeltaSeconds;
    if (ulDelta == kCacheNoDelta) return 0;
    return ulDelta > kCacheAgeMax ? static_cast<uint32_t>(kCacheAgeMax) : ulDelta;
}

// Returns null with *pulBits at 0 if the header is absent, empty or holds a null item. A non-null
// result therefore promises that the array and its items can be read without further tests, and
// the walks rely on that.
HttpCacheCtrlHdr *HttpCacheGetCacheCtl(const HttpMsg *pstMsg, uint32_t *pulBits) {
    HTTP_TRACE();
    *pulBits = 0;
    auto *pstCacheCtl =
        static_cast<HttpCacheCtrlHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CACHE_CONTROL, pstMsg));
    if (pstCacheCtl == nullptr) return nullptr;
    if (!Directives(pstCacheCtl)) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstHdrCacheCtl->ulNoOfDirective = "
                 "%u,pstHdrCacheCtl->ppstDirective = %p",
                 pstCacheCtl->ulNoOfDirective, static_cast<void *>(pstCacheCtl->ppstDirective));
        return nullptr;
    }
    // Gathered in a local and handed out at the end, so a null item found halfway does not leave a
    // partial set behind.
    uint32_t ulBits = 0;
    for (uint32_t i = 0; i < pstCacheCtl->ulNoOfDirective; ++i) {
        const Dir *pstItemCacheVal = pstCacheCtl->ppstDirective[i];
        if (pstItemCacheVal == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstItemCacheVal = %p",
                     static_cast<const void *>(pstItemCacheVal));
            return nullptr;
        }
        const uint32_t id = pstItemCacheVal->enCacheCtrlType;
        // Ids outside 1 to kCacheLastId - 1 have no bit, but they stay in the list; walkers must
        // check the id before using it as an index.
        if (id >= 1 && id < kCacheLastId) ulBits |= CacheBit(id);
    }
    *pulBits = ulBits;
    return pstCacheCtl;
}

// Returns 0 for a valid or absent header. Two passes are needed: the no-cache rule depends on
// directives that may come after it, so their bits are collected first.
uint32_t HttpCacheValidMsg(const HttpMsg *pstMsg) {
    HTTP_TRACE();
    const auto *pstCacheCtl =
        static_cast<const HttpCacheCtrlHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CACHE_CONTROL, pstMsg));
    if (pstCacheCtl == nullptr) return 0;
    if (pstMsg->bRequest > 1) return HTTP_ERR(HTTP_CACHE_KIND_INVALID_CTRL);
    const uint8_t *pucTable = pstMsg->bRequest == 1 ? g_httpCacheValidReqMsgCllbkFuncSt
                                                    : g_httpCacheValidRspMsgCllbkFuncSt;
    uint32_t ulBits = 0;
    // Subtracting 1 unsigned makes id 0 wrap to a huge number, so one comparison keeps both 0 and
    // ids past kCacheLastId away from CacheBit.
    for (uint32_t i = 0; pstCacheCtl->ppstDirective != nullptr && i < pstCacheCtl->ulNoOfDirective; ++i)
        if (pstCacheCtl->ppstDirective[i] != nullptr &&
            pstCacheCtl->ppstDirective[i]->enCacheCtrlType - 1u < kCacheLastId)
            ulBits |= CacheBit(pstCacheCtl->ppstDirective[i]->enCacheCtrlType);
    for (uint32_t i = 0; pstCacheCtl->ppstDirective != nullptr && i < pstCacheCtl->ulNoOfDirective; ++i) {
        const Dir *d = pstCacheCtl->ppstDirective[i];
        if (d == nullptr || d->enCacheCtrlType > kCacheLastId || pucTable[d->enCacheCtrlType] == 0)
            return HTTP_ERR(HTTP_CACHE_KIND_INVALID_CTRL);
        // In a request, no-cache may carry no field names and may not stand beside max-age,
        // max-stale or min-fresh: "no-cache, max-age=0" is rejected.
        if (pstMsg->bRequest == 1 && d->enCacheCtrlType == HTTP_CACHE_CTRL_NO_CACHE &&
            (d->stFieldNameList.ulNoOfFieldName != 0 || (ulBits & kReqAgeBits) != 0))
            return HTTP_ERR(HTTP_CACHE_KIND_INVALID_CTRL);
    }
    return 0;
}

// Returns 1 to end the storability walk and 0 to let it go on. no-cache is treated like no-store
// and private here: the response is not stored.
uint32_t HttpCacheCheckCacheCtl(const HttpCacheCtrlHdr *pstCacheCtl, uint32_t *pulVerdict) {
    HTTP_TRACE();
    if (!Directives(pstCacheCtl)) return 0;
    for (uint32_t i = 0; i < pstCacheCtl->ulNoOfDirective; ++i) {
        const Dir *d = pstCacheCtl->ppstDirective[i];
        if (d == nullptr) continue;
        const uint32_t id = d->enCacheCtrlType;
        // An id past the table ends the walk without writing *pulVerdict, so the value the caller
        // put there stands.
        if (id > kCacheLastId) return 1;
        if (id == HTTP_CACHE_CTRL_NO_CACHE || id == HTTP_CACHE_CTRL_NO_STORE ||
            id == HTTP_CACHE_CTRL_PRIVATE) {
            *pulVerdict = HTTP_CACHE_RSP_NOT_STORABLE;
            return 1;
        }
    }
    return 0;
}

// Returns 1 if a row stopped the walk, 0 otherwise; the finding itself is in *penState, which the
// caller must preset because a missing header or a run of null rows leaves it alone.
uint32_t HttpCacheCheckRspResult(const HttpMsg *pstRsp, uint32_t *pulBits, uint32_t ulAge,
                                 uint32_t *penState) {
    HTTP_TRACE();
    const HttpCacheCtrlHdr *pstCacheCtl = HttpCacheGetCacheCtl(pstRsp, pulBits);
    if (pstCacheCtl == nullptr) return 0;
    const RspWalk stWalk = {*pulBits, WalkAge(ulAge)};
    for (uint32_t i = 0; i < pstCacheCtl->ulNoOfDirective; ++i) {
        const Dir *d = pstCacheCtl->ppstDirective[i];
        // The table ends at kCacheLastId, so this test must come before the lookup.
        if (d->enCacheCtrlType > kCacheLastId) continue;
        RspRow pfnRow = g_httpCacheCheckRspResultCllbkFuncSt[d->enCacheCtrlType];
        if (pfnRow != nullptr && pfnRow(*d, stWalk, penState)) return 1;
    }
    return 0;
}

// *penState is input as well as output: the max-age, max-stale and only-if-cached rows decide by
// the state they find. The directives act in the order of the header until one stops the walk.
uint32_t HttpCacheCheckReqResult(HttpMsg *pstReq, uint32_t *pulBits, uint32_t ulAge,
                                 uint32_t ulFreshLife, uint32_t *penState) {
    HTTP_TRACE();
    const HttpCacheCtrlHdr *pstCacheCtl = HttpCacheGetCacheCtl(pstReq, pulBits);
    if (pstCacheCtl == nullptr) return 0;
    const ReqWalk stWalk = {pstReq, WalkAge(ulAge), ulFreshLife};
    for (uint32_t i = 0; i < pstCacheCtl->ulNoOfDirective; ++i) {
        const Dir *d = pstCacheCtl->ppstDirective[i];
        if (d->enCacheCtrlType > kCacheLastId) continue;
        ReqRow pfnRow = g_httpCacheCheckReqResultCllbkFuncSt[d->enCacheCtrlType];
        if (pfnRow != nullptr && pfnRow(*d, stWalk, penState)) return 1;
    }
    return 0;
}

// Returns 1 if the request may go on to the next check, and 0 if it is settled, with *pulRet then
// holding the code. no-cache and no-store win over max-stale in either order: max-stale merely
// sets the result and walks on, while they overwrite it and stop.
uint32_t HttpCacheProcessCacheCtlHdrDirective(const HttpCacheCtrlHdr *pstCacheCtl,
                                              uint32_t *penReqResult, uint32_t *pulRet) {
    HTTP_TRACE();
    if (!Directives(pstCacheCtl)) return 1;
    // Counts down with the test before the decrement, so the unsigned index ends at 0 without
    // being used after wrapping.
    for (uint32_t i = pstCacheCtl->ulNoOfDirective; i-- > 0;) {
        const Dir *pstItemHdr = pstCacheCtl->ppstDirective[i];
        if (pstItemHdr == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstItemHdr = %p",
                     static_cast<const void *>(pstItemHdr));
            *pulRet = HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
            return 0;
        }
        const uint32_t id = pstItemHdr->enCacheCtrlType;
        if (id == HTTP_CACHE_CTRL_NO_CACHE || id == HTTP_CACHE_CTRL_NO_STORE) {
            *penReqResult = HTTP_CACHE_REQ_BYPASS;
            *pulRet = 0;
            return 0;
        }
        if (id == HTTP_CACHE_CTRL_MAX_STALE) *penReqResult = HTTP_CACHE_REQ_MAX_STALE;
    }
    return 1;
}

// Same contract as HttpCacheProcessCacheCtlHdrDirective: 1 to go on, 0 when settled. The header
// pointer is not tested and must not be null.
uint32_t HttpCacheProcessPragmaHeader(const HttpPragmaHdr *pstPragmaHdr, uint32_t *penReqResult,
                                      uint32_t *pulRet) {
    HTTP_TRACE();
    if (pstPragmaHdr->ulNoOfDirective == 0 || pstPragmaHdr->ppstDirective == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstPragmaHdr->ulNoOfDirective = "
                 "%u,pstPragmaHdr->ppstDirective = %p",
                 pstPragmaHdr->ulNoOfDirective, static_cast<void *>(pstPragmaHdr->ppstDirective));
        *pulRet = HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
        return 0;
    }
    for (uint32_t ulLoop = 0; ulLoop < pstPragmaHdr->ulNoOfDirective; ++ulLoop) {
        const HttpPragmaDirective *d = pstPragmaHdr->ppstDirective[ulLoop];
        if (d == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstPragmaHdr->ppstDirective[ulLoop] = %p",
                     static_cast<const void *>(d));
            *pulRet = HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
            return 0;
        }
        if (d->enPragmaType == HTTP_PRAGMA_NO_CACHE) {
            *penReqResult = HTTP_CACHE_REQ_BYPASS;
            *pulRet = 0;
            return 0;
        }
    }
    return 1;
}

// Returns 1 for an empty header and 0 otherwise, whether no-cache was found or not; a caller
// learns of a find through *penState.
uint32_t HttpCacheCheckCachedRspHdrPragma(uint32_t *penState, const HttpPragmaHdr *pstHdrPragma) {
    HTTP_TRACE();
    if (pstHdrPragma->ulNoOfDirective == 0 || pstHdrPragma->ppstDirective == nullptr) {
        HTTP_NOTICE("[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstHdrPragma->ulNoOfDirective = "
                        "%u,pstHdrPragma->ppstDirective = %p",
                        pstHdrPragma->ulNoOfDirective, static_cast<void *>(pstHdrPragma->ppstDirective));
        return 1;
    }
    for (uint32_t i = 0; i < pstHdrPragma->ulNoOfDirective; ++i) {
        const HttpPragmaDirective *d = pstHdrPragma->ppstDirective[i];
        // A null item is passed over here, whereas the request check above treats it as an error.
        if (d != nullptr && d->enPragmaType == HTTP_PRAGMA_NO_CACHE) {
            *penState = HTTP_CACHE_ST_REVALIDATE;
            return 0;
        }
    }
    return 0;
}

}  // extern "C"
