// Internal interface of the response cache: module state, locks, store calls, directive walks,
// dates and ages, header operations, query, update and refresh.
#ifndef ZOR_CACHE_CACHE_INTERNAL_H
#define ZOR_CACHE_CACHE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zorhttp/cache.h"
#include "zorhttp/dsm.h"

// The three adapters through which the cache reaches the store.
typedef uint32_t (*HttpCacheQuerySlot)(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                                       HttpCacheObj **ppvObj);
typedef uint32_t (*HttpCacheUpdateSlot)(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                                        HttpCacheObj *pvObj, uint32_t ulParam);
typedef uint32_t (*HttpCacheDeleteSlot)(HttpCacheStore *pstStore, const HttpSmString *pstKey);

// Module state. The transaction core owns it: its init hands over the store and the locking
// flag, its callback registration sets the adapters.
struct HttpCacheModInfo {
    HttpCacheStore *pstStore;
    uint32_t bIsCacheObjLock;
    void *hCacheMutex;  // store calls and object reference counts
    void *hObjMutex;    // the entries' shared lock without one lock per object
    HttpCacheQuerySlot pfnQuery;
    HttpCacheUpdateSlot pfnUpdate;
    HttpCacheDeleteSlot pfnDelete;
    uint32_t bOwnsMutexes;  // made by HttpCacheModInit (not by the module that bound them)
    // Bound to the words where the owning module keeps them: read there on every use, so the
    // cache never holds a store or mutex that module has released.
    HttpCacheStore *const *ppstStoreAt;
    const uint16_t *pusObjLockAt;
    void *const *phCacheMutexAt;
    void *const *phObjMutexAt;
};

// Cache states of a stored entry judged for one request.
enum : uint32_t {
    HTTP_CACHE_ST_NONE = 0,
    HTTP_CACHE_ST_ONLY_IF_CACHED = 1,
    HTTP_CACHE_ST_FRESH = 2,
    HTTP_CACHE_ST_STALE = 3,
    HTTP_CACHE_ST_STALE_ACCEPTED = 4,
    HTTP_CACHE_ST_FRESH_TOO_OLD = 5,
    HTTP_CACHE_ST_STALE_TOO_OLD = 6,
    HTTP_CACHE_ST_REVALIDATE = 7
};
// Request verdicts.
enum : uint32_t {
    HTTP_CACHE_REQ_NONE = 0,
    HTTP_CACHE_REQ_BYPASS = 1,
    HTTP_CACHE_REQ_REMOVE = 2,
    HTTP_CACHE_REQ_LOOKUP = 3,
    HTTP_CACHE_REQ_MAX_STALE = 4,
    HTTP_CACHE_REQ_HEAD_RANGE = 5
};
// Response verdicts.
enum : uint32_t {
    HTTP_CACHE_RSP_FRESH = 1,
    HTTP_CACHE_RSP_NOT_STORABLE = 2,
    HTTP_CACHE_RSP_STALE = 3
};
// Query results and update actions (pulCacheResult).
enum : uint32_t {
    HTTP_CACHE_RES_NONE = 0,
    HTTP_CACHE_RES_FAILED = 1,
    HTTP_CACHE_RES_NOT_RELATED = 2,
    HTTP_CACHE_RES_NETWORK = 3,  // query: go to the network; update: stored or refreshed
    HTTP_CACHE_RES_FROM_CACHE = 4,  // query: answered; update: not stored or removed
    HTTP_CACHE_RES_REVALIDATE = 5,
    HTTP_CACHE_RES_NO_VALIDATORS = 6,
    HTTP_CACHE_RES_504 = 7,
    HTTP_CACHE_RES_HEAD_NOT_LOOKED_UP = 8
};
inline constexpr uint32_t HTTP_CACHE_ACT_STORED = HTTP_CACHE_RES_NETWORK;
inline constexpr uint32_t HTTP_CACHE_ACT_NOT_STORED = HTTP_CACHE_RES_FROM_CACHE;

// Bits of the Cache-Control bit set: 1 << (directive id - 1).
inline constexpr uint32_t CacheBit(uint32_t id) { return 1u << (id - 1); }
inline constexpr uint32_t kCacheLastId = 14;  // rows 0..14 of every directive table
// Ages and lifetimes saturate here: no arithmetic on them can wrap into "fresh".
inline constexpr uint64_t kCacheAgeMax = 0x80000000u;
inline constexpr uint32_t kCacheNoAge = 0xFFFFFFFFu;
inline constexpr uint16_t kCacheNoYear = 0xFFFF;
// Delta-seconds the decoder writes for a directive written without a value.
inline constexpr uint32_t kCacheNoDelta = 0xFFFFFFFFu;

extern "C" {

extern HttpCacheModInfo g_httpCacheInfo;

// The store, the object-lock flag and the two mutexes, wherever they are kept.
inline HttpCacheStore *HttpCacheStoreOf() {
    return g_httpCacheInfo.ppstStoreAt != nullptr ? *g_httpCacheInfo.ppstStoreAt : g_httpCacheInfo.pstStore;
}
inline uint32_t HttpCacheObjLockOf() {
    return g_httpCacheInfo.pusObjLockAt != nullptr ? *g_httpCacheInfo.pusObjLockAt : g_httpCacheInfo.bIsCacheObjLock;
}
inline void *HttpCacheMutexOf() {
    return g_httpCacheInfo.phCacheMutexAt != nullptr ? *g_httpCacheInfo.phCacheMutexAt : g_httpCacheInfo.hCacheMutex;
}
inline void *HttpCacheObjMutexOf() {
    return g_httpCacheInfo.phObjMutexAt != nullptr ? *g_httpCacheInfo.phObjMutexAt : g_httpCacheInfo.hObjMutex;
}

// ---- Module state and locks ----
[[nodiscard]] uint32_t HttpCacheModInit(HttpCacheStore *pstStore, uint32_t bIsCacheObjLock);
void HttpCacheModDeInit(void);
// Binds the cache to the words of the module that owns the store and the mutexes.
void HttpCacheModBindTo(HttpCacheStore *const *ppstStore, const uint16_t *pusObjLock, void *const *phCacheMutex,
                        void *const *phObjMutex);
// The state of a module that made the store's mutexes itself (the core's init): taken over,
// released with that module (HttpCacheModDeInit then only forgets them).
[[nodiscard]] uint32_t HttpCacheModBind(HttpCacheStore *pstStore, uint32_t bIsCacheObjLock, void *hCacheMutex,
                                        void *hObjMutex);
void HttpCacheRegStoreAdapters(void);
void HttpCacheClearStoreAdapters(void);
// 0 when locked (or when the host runs without mutexes).
[[nodiscard]] uint32_t HttpCacheMutexLock(uint32_t ulLoc, void *hMutex);
void HttpCacheMutexUnlock(uint32_t ulLoc, void *hMutex);
void *HttpCacheEntryMutex(const HttpCacheObj *pstObj);
// Locks: a function below takes no lock and expects none unless its comment says so. The
// walks and header operations on a stored message run with that entry's lock held by the
// caller (query, refresh).
// Store calls through the adapter slots: cache mutex held by the caller.
[[nodiscard]] uint32_t HttpCacheSlotQuery(const HttpSmString *pstKey, HttpCacheObj **ppstObj);
[[nodiscard]] uint32_t HttpCacheSlotUpdate(const HttpSmString *pstKey, HttpCacheObj *pstObj);
[[nodiscard]] uint32_t HttpCacheSlotDelete(const HttpSmString *pstKey);
// No lock held; takes the cache mutex: the key looked up and a found object referenced
// (*ppstObj NULL when none).
// Lock locations carry the caller's file number (ulLocFile).
[[nodiscard]] uint32_t HttpCacheLookup(const HttpSmString *pstKey, HttpCacheObj **ppstObj,
                                       const char *pcFunc, uint32_t ulLocFile);
// Under the cache mutex: one reference dropped; kind 17 when the lock fails (the reference
// is dropped all the same, so nothing leaks).
[[nodiscard]] uint32_t HttpCacheRelease(HttpCacheObj **ppstObj, uint32_t ulLocFile);
// Under the cache mutex: the key removed from the store.
[[nodiscard]] uint32_t HttpCacheRemoveKey(const HttpSmString *pstKey, uint32_t ulLocFile);

// ---- Store contract (adapters, store calls, objects) ----
uint32_t HttpCacheQuery(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                        HttpCacheObj **ppvObj);
uint32_t HttpCacheUpdate(HttpCacheStore *pstStore, const HttpSmString *pstKey, HttpCacheObj *pvObj,
                         uint32_t ulParam);
uint32_t HttpCacheDelete(HttpCacheStore *pstStore, const HttpSmString *pstKey);
uint32_t HttpCacheAddObject(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                            HttpCacheObj *pvObj, uint32_t ulParam);
uint32_t HttpCacheGetObject(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                            HttpCacheObj **ppvObj);
uint32_t HttpCacheRemoveObject(HttpCacheStore *pstStore, const HttpSmString *pstKey);
uint32_t HttpCacheObjCreate(HttpMsg *pstHttpMsg, HttpCacheObj **ppstMe);
uint32_t HttpCacheObjIncRefCount(HttpCacheObj *pstMe, uint32_t ulLocationID);
uint32_t HttpCacheObjGetRefCount(HttpCacheObj *pstMe, int32_t *piRefCount);
uint32_t HttpCacheObjGetObjType(HttpCacheObj *pstMe, uint32_t *pulObjType);
uint32_t HttpCacheObjGetObjSize(HttpCacheObj *pstMe, uint32_t *pulObjSize);
uint32_t HttpCacheObjGetObj(HttpCacheObj *pstMe, void **ppvObj);
void HttpCacheObjDestroy(HttpCacheObj **ppstMe, uint32_t ulLocationID);

// ---- Dates ----
uint32_t HttpCacheCmpDateTime(const HttpDate *pstA, const HttpDate *pstB, int32_t *piResult);
uint32_t HttpCacheDateGetSec(const HttpDate *pstDate, uint32_t *pulSec);
void HttpCacheDateTimeGetYearSec(const HttpDate *pstA, const HttpDate *pstB, int32_t iYearDiff,
                                 uint32_t *pulSecA, uint32_t *pulSecB);
uint32_t HttpCacheDateTimeMinus(const HttpDate *pstA, const HttpDate *pstB, int32_t *piDiff);
// now - date in seconds when both are valid and the difference is not negative, else 0.
uint32_t HttpCacheSecondsSince(const HttpDate *pstNow, const HttpDate *pstDate);
// The age of a date at now: 0 for a date after now or none; 2^31 for a valid date more than a
// calendar year before now (its difference cannot be taken, yet it is surely that old).
uint64_t HttpCacheAgeSince(const HttpDate *pstNow, const HttpDate *pstDate);
// The host's time of day; 0 on success.
uint32_t HttpCacheGetNow(HttpDate *pstNow);

// ---- Age and freshness ----
// Saturating sum of ages (at 2^31); kCacheNoAge counts as the top.
uint32_t HttpCacheAgeAdd(uint64_t a, uint64_t b);
uint32_t HttpCacheCalcAgeValue(const HttpMsg *pstMsg, const HttpDate *pstReqDate,
                               uint32_t *pulAge);
uint32_t HttpCacheCalcAgeByStoreTime(const HttpCacheObj *pstObj, const HttpDate *pstStoreDate,
                                     uint32_t *pulAge);
uint32_t HttpCacheUpdateAgeInvalidPtr2Check(const HttpCacheObj *pstObj, uint32_t *pulSec);
// Without an entry the age is the message's own, counted from pstReqDate when given.
uint32_t HttpCacheUpdateAge(const HttpCacheObj *pstObj, HttpMsg *pstMsg, const HttpDate *pstReqDate = nullptr);
void HttpCacheCalcFreshLife(const HttpMsg *pstMsg, uint32_t *pulFreshLife);
uint32_t HttpCacheProcessCacheControlHeader(const HttpCacheCtrlHdr *pstCacheCtl, uint32_t ulBits,
                                            uint32_t *pulFreshLife);
void HttpCacheCalcFreshLifeLstModify(const HttpDate *pstLastModified, uint32_t *pulFreshLife);
// Behind the core's HttpCacheMsgMustRevalid.
uint32_t HttpCacheMsgMustRevalidInner(HttpMsg *pstMsg);
uint32_t HttpCacheMsgMustRevalidIsSet(HttpMsg *pstMsg, HttpCacheCtrlHdr *pstCacheCtl);
// A directive's delta-seconds as a number of seconds (a directive without value: 0).
uint32_t HttpCacheDelta(const HttpCacheDirective *pstDir);

// ---- Cache-Control evaluation ----
HttpCacheCtrlHdr *HttpCacheGetCacheCtl(const HttpMsg *pstMsg, uint32_t *pulBits);
uint32_t HttpCacheValidMsg(const HttpMsg *pstMsg);
uint32_t HttpCacheCheckCacheCtl(const HttpCacheCtrlHdr *pstCacheCtl, uint32_t *pulVerdict);
uint32_t HttpCacheCheckRspResult(const HttpMsg *pstRsp, uint32_t *pulBits, uint32_t ulAge,
                                 uint32_t *penState);
uint32_t HttpCacheCheckReqResult(HttpMsg *pstReq, uint32_t *pulBits, uint32_t ulAge,
                                 uint32_t ulFreshLife, uint32_t *penState);
uint32_t HttpCacheProcessCacheCtlHdrDirective(const HttpCacheCtrlHdr *pstCacheCtl,
                                              uint32_t *penReqResult, uint32_t *pulRet);
uint32_t HttpCacheProcessPragmaHeader(const HttpPragmaHdr *pstPragma, uint32_t *penReqResult,
                                      uint32_t *pulRet);
uint32_t HttpCacheCheckCachedRspHdrPragma(uint32_t *penState, const HttpPragmaHdr *pstPragma);

// ---- Header operations ----
uint32_t HttpCacheCreateWarnToMsg(uint32_t enWarnCode, HttpMsg *pstMsg);
uint32_t HttpCacheCreate133WarnToMsg(HttpMsg *pstMsg);
HttpWarningValue *HttpCacheCreateWarnItemVal(uint32_t enWarnCode, HttpMemCp *pstMemCp);
uint32_t HttpCacheCreateWarnText(uint32_t enWarnCode, HttpMemCp *pstMemCp, HttpSmString **ppstText);
void HttpCacheReleaseWarnItemVal(HttpWarningValue **ppstVal, HttpMemCp *pstMemCp);
uint32_t HttpCacheRmv1xxWarn(HttpMsg *pstMsg);
uint32_t HttpCacheCpyNon1xxRmv1xxWarn(HttpMemCp *pstMemCp, uint32_t ulKept, HttpWarningHdr *pstHdr);
uint32_t HttpCacheRmvHopByHopHdr(HttpMsg *pstMsg);
// Behind the core's HttpCacheRmvValidator.
void HttpCacheRmvValidatorInner(HttpMsg *pstHttpMsg);
uint32_t HttpCacheAddValidator(const HttpMsg *pstSrcMsg, HttpMsg *pstDstMsg);
uint32_t HttpCacheAddValidatorHdrETag(HttpMsg *pstDstMsg, const HttpEtagHdr *pstEtag,
                                      uint32_t *pbAdded);
uint32_t HttpCacheAddValidatorLstModify(HttpMsg *pstDstMsg, const HttpDate *pstLastModified);
uint32_t HttpCacheUpdateHeader(const HttpMsg *pstSrcMsg, HttpMsg *pstDstMsg);
void HttpCacheUpdateHeaderSequence(const HttpMsg *pstSrcMsg, HttpMsg *pstDstMsg);
HttpPragmaHdr *HttpCacheCreatePragma(uint32_t enType, HttpMemCp *pstMemCp);
uint32_t HttpCacheCreateRspMsg(uint32_t ulStatusCode, const HttpSmString *pstReason,
                               HttpMsg **ppstMsg);
uint32_t HttpCacheCheckIfUpdate(uint32_t ulBits, uint32_t ulStatusCode, const HttpDate *pstExpires,
                                const HttpCacheCtrlHdr *pstCacheCtl,
                                uint32_t bIsSupportRangeInCache, uint32_t *pulVerdict);
uint32_t HttpCacheChkSideEffect(const HttpSmString *pstUriStr, const HttpMsg *pstRsp,
                                const HttpCacheCtrlHdr *pstCacheCtl, const HttpDate *pstExpires,
                                uint32_t *pulVerdict);
// A header's presence in any form: typed, a value the decoder dropped, kept as text, or an
// extension header of the type's name.
uint32_t HttpCacheHasHdr(const HttpMsg *pstMsg, uint32_t enHdrType);
// Removes a header in every form HttpCacheHasHdr sees.
void HttpCacheRmvHdrAllForms(HttpMsg *pstMsg, uint32_t enHdrType);
// Set-Cookie, Set-Cookie2, WWW-Authenticate and Proxy-Authenticate leave the message.
void HttpCacheRmvPrivateHdr(HttpMsg *pstMsg);
uint32_t HttpCacheIsPrivateHdr(uint32_t enHdrType);
// 1 when the privacy rules let the response be stored: no Vary, a readable Cache-Control
// without no-store and private.
uint32_t HttpCacheRspPrivacyAllows(const HttpMsg *pstRsp);
// 1 unless the request carried Authorization and the response has none of public, s-maxage
// and must-revalidate.
uint32_t HttpCacheAuthPrivacyAllows(const HttpMsg *pstReq, const HttpMsg *pstRsp);
uint32_t HttpCacheMsgStatus(const HttpMsg *pstMsg);
uint32_t HttpCacheMsgMethod(const HttpMsg *pstMsg);
uint32_t HttpCacheSetStatusLine(HttpMsg *pstMsg, uint32_t ulStatus, const char *pcReason);
// Content-Length set (created when absent) to ulLen.
uint32_t HttpCacheSetContentLength(HttpMsg *pstMsg, uint32_t ulLen);

// ---- Keys ----
// The key of a request: scheme "://" lower-cased host ":" port path ["?" query]; from the
// request-URI, with the Host header and scheme http for the origin form. Kind 4 when the
// request names no host or a scheme other than http and https.
uint32_t HttpCacheMakeKey(const HttpMsg *pstReq, HttpMemCp *pstMemCp, HttpSmString **ppstKey);
// The same form for a URI record read against a request (a URI without host takes the
// request's scheme and host).
uint32_t HttpCacheMakeUriKey(const HttpUri *pstUri, const HttpMsg *pstBase, HttpMemCp *pstMemCp,
                             HttpSmString **ppstKey);
uint32_t HttpCacheKeyEqual(const HttpSmString *pstA, const HttpSmString *pstB);

// ---- Query ----
// No lock held: takes the cache mutex for the store, then the entry's lock, never both.
// Behind the core's HttpCacheQueryReqMsg; a revalidation's request date goes to *pstReqDate
// (the transaction's) when given.
uint32_t HttpCacheQueryReqMsgEx(HttpMsg *pstHttpReqMsg, uint32_t bIsSupportRangeInCache,
                                HttpMsg **ppstHttpRspMsg, uint32_t *pulCacheResult,
                                HttpDate *pstReqDate);

// ---- Update and refresh ----
struct HttpCacheUpdateArgs {
    uint32_t ulHttpCtxId;
    HttpMsg *pstReq;
    const HttpSmString *pstKey;
    uint32_t bIsConvertRsp304To200;
    uint32_t bIsSupportRangeInCache;
    uint32_t bIsUseCacheDynamicLruPolicy;
    uint32_t ulMaxCacheSize;
    HttpMsg *pstRsp;
    const HttpDate *pstReqDate;  // the transaction's revalidation date, or NULL
};
// Behind the core's HttpCacheUpdateRspMsg.
uint32_t HttpCacheUpdateRspMsgEx(const HttpCacheUpdateArgs *pstArgs, uint32_t *pulCacheResult);
uint32_t HttpCacheContentRangeValid(const HttpMsg *pstRsp);
uint32_t HttpCacheStoreRsp(const HttpCacheUpdateArgs *pstArgs, HttpMsg *pstCopy,
                           HttpRefStrHdl hdlPartBody);
// No lock held: takes the entry's lock, and the cache mutex inside it for the store.
uint32_t HttpCacheUpdateAllInfo(const HttpCacheUpdateArgs *pstArgs, HttpCacheObj *pstObj,
                                uint32_t *pulCacheResult);
uint32_t HttpCacheValidateCacheObjWithRsp(const HttpMsg *pstStored, const HttpMsg *pstRsp);
uint32_t HttpCopyBodyByRangeFromCache(const HttpMsg *pstReq, const HttpMsg *pstStored,
                                      HttpMsg *pstRsp);
// Range answer: a copy of the stored partial response holding bytes first..last.
uint32_t HttpCacheMakeRangeRsp(const HttpMsg *pstStored, uint32_t ulFirst, uint32_t ulLast,
                               uint32_t bWithBody, HttpMsg **ppstRsp);

}  // extern "C"

// HTTP_LOCK_LOC() is the caller's location: the lock and unlock of a file carry its number.
#define HTTP_CACHE_LOCK(h) HttpCacheMutexLock(HTTP_LOCK_LOC(), (h))
#define HTTP_CACHE_UNLOCK(h) HttpCacheMutexUnlock(HTTP_LOCK_LOC(), (h))

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HttpCacheObj) == 68, "a cache object is 17 words on the target");
static_assert(sizeof(HttpCacheStore) == 28, "seven operation slots");
static_assert(sizeof(HttpCacheKey) == 8, "key pointer, then length");
static_assert(offsetof(HttpCacheObj, stReqDate) == 44 && offsetof(HttpCacheObj, hObjMutex) == 64,
              "dates after the reference count, the mutex last");
#endif
static_assert(offsetof(HttpCacheObj, aulSpare) == 6 * sizeof(void *), "six operations first");
static_assert(offsetof(HttpCacheKey, ulKeyLen) == sizeof(void *), "key pointer first");

#endif
