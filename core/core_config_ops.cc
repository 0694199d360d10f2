// Configuration handlers of both tables and the operations behind them. The flag, timer and
// size words are written without a lock (they are atomics read by transactions on any thread).
#include "core_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Reads and writes the settings of a core context by way of two handler tables indexed by
// configuration id. A handler calls one operation, logs a failure and returns its result
// unchanged. Most operations go through shared helpers that look up the context, check that it is
// in use and set or get one word chosen by a member pointer. The page sizes of buffer memory are
// the exception, as they belong to no context.
HTTP_SOURCE_FILE(24, HTTP_LOGMOD_CORE)

namespace {

using Word = HttpCoreCfgWord HttpCoreCtx::*;

HttpCoreCtx *CtxOf(uint32_t ulCtxId) { return HttpCoreCtxOf(ulCtxId); }
// The lookup may give null, so the pointer is tested before the flag. The operations call this
// before they touch a word of the context.
bool InUse(const HttpCoreCtx *pstCtx) { return pstCtx != nullptr && pstCtx->bIsUsed == 1; }
// For log lines on the failure path, where the context may be null; null is then shown as 0, like
// a context not in use.
int UsedFlag(const HttpCoreCtx *pstCtx) { return pstCtx != nullptr ? static_cast<int>(pstCtx->bIsUsed) : 0; }
// The item must point to a readable uint32_t; there is no null check at this level.
uint32_t U32(const void *pv) { return *static_cast<const uint32_t *>(pv); }

constexpr const char kInvalidCtx[] = "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d";

// Shared by the settings that are switches. The member pointer picks the word, and the name is
// passed in so that the log shows the operation called and not this helper.
uint32_t SetFlag(uint32_t ulCtxId, const void *pv, Word w, const char *pcBadValue, const char *pcFunc) {
    const uint32_t v = U32(pv);
    // The value is judged before the context: a 2 for a context not in use gives
    // kCoreKindInvalidParam, a 1 gives kCoreKindCtx. Just 0 and 1 are stored, which lets readers
    // compare with 1.
    if (v >= 2) {
        HTTP_LOG_AS(3, pcFunc, pcBadValue, static_cast<int>(v));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    HttpCoreCtx *pstCtx = CtxOf(ulCtxId);
    if (!InUse(pstCtx)) {
        HTTP_DBG_PRINT_AS(3, pcFunc, kInvalidCtx, UsedFlag(pstCtx));
        return HTTP_ERR(kCoreKindCtx);
    }
    (pstCtx->*w).Set(v);
    return 0;
}

uint32_t SetTimer(uint32_t ulCtxId, const void *pv, Word w, const char *pcFunc) {
    const uint32_t v = U32(pv);
    HttpCoreCtx *pstCtx = CtxOf(ulCtxId);
    // Zero would be no wait at all and HTTP_INVALID_ID is reserved as a marker, so both are
    // refused. A bad context gives the same kCoreKindInvalidParam here, unlike in SetFlag and
    // GetWord; a caller cannot tell the two apart by the code.
    if (!InUse(pstCtx) || v == 0 || v == HTTP_INVALID_ID) {
        HTTP_DBG_PRINT_AS(2, pcFunc,
                          "[HTTP] Invalid Parameter FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d, *pulTimeLen = %d",
                          UsedFlag(pstCtx), static_cast<int>(v));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    (pstCtx->*w).Set(v);
    return 0;
}

// The level is a parameter because the operations log an invalid context at different levels, 2 or
// 3. On failure the caller's item is not written, so it must not be read unless the result is 0.
uint32_t GetWord(uint32_t ulCtxId, void *pv, Word w, uint32_t ulLevel, const char *pcFunc) {
    HttpCoreCtx *pstCtx = CtxOf(ulCtxId);
    if (!InUse(pstCtx)) {
        HTTP_DBG_PRINT_AS(ulLevel, pcFunc, kInvalidCtx, UsedFlag(pstCtx));
        return HTTP_ERR(kCoreKindCtx);
    }
    *static_cast<uint32_t *>(pv) = (pstCtx->*w).Get();
    return 0;
}

// Shared by the set and get of this setting. It takes two numbers where kInvalidCtx takes one, so
// the get, which has no value to show, passes 0.
constexpr const char kDataBlockCtx[] =
    "[HTTP] Invalid Parameter FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d, *pbDataBlockInd = %d";

}  // namespace

extern "C" {

// ---- Operations ----
uint32_t HttpCoreSetCacheAbility(uint32_t c, void *pv) {
    return SetFlag(c, pv, &HttpCoreCtx::bIsSupportCache, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: bIsSupportCache=%d",
                   __func__);
}
uint32_t HttpCoreGetCacheAbility(uint32_t c, void *pv) { return GetWord(c, pv, &HttpCoreCtx::bIsSupportCache, 2, __func__); }
// The length is read when a timer is started, so a change reaches the next wait for a 100 and not
// one that is already running.
uint32_t HttpCoreSetWait100RspTimerLen(uint32_t c, void *pv) { return SetTimer(c, pv, &HttpCoreCtx::ulTimerWait100, __func__); }
uint32_t HttpCoreGetWait100RspTimerLen(uint32_t c, void *pv) { return GetWord(c, pv, &HttpCoreCtx::ulTimerWait100, 2, __func__); }
// Governs more than the wait for a response: the client handlers use the same length for
// WAIT_BODY, both when the application still has to supply a body and when the rest of a response
// is due.
uint32_t HttpCoreSetWaitRspTimerLen(uint32_t c, void *pv) { return SetTimer(c, pv, &HttpCoreCtx::ulTimerWaitRsp, __func__); }
uint32_t HttpCoreGetWaitRspTimerLen(uint32_t c, void *pv) { return GetWord(c, pv, &HttpCoreCtx::ulTimerWaitRsp, 2, __func__); }
uint32_t HttpCoreSetWaitDnsTimerLen(uint32_t c, void *pv) { return SetTimer(c, pv, &HttpCoreCtx::ulTimerDNS, __func__); }
uint32_t HttpCoreGetWaitDnsTimerLen(uint32_t c, void *pv) { return GetWord(c, pv, &HttpCoreCtx::ulTimerDNS, 2, __func__); }
// Stored as 0 or 1; a larger value is refused and the old setting stays in force.
uint32_t HttpCoreSetConvert304To200(uint32_t c, void *pv) {
    return SetFlag(c, pv, &HttpCoreCtx::bIsConvert304To200,
                   "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: pbIsConvertRsp304To200 = %d", __func__);
}
uint32_t HttpCoreGetConvert304To200(uint32_t c, void *pv) {
    return GetWord(c, pv, &HttpCoreCtx::bIsConvert304To200, 3, __func__);
}
// HttpCoreSetMaxCacheSize reads this word: while it is 1, a cache size of 0 is refused there.
uint32_t HttpCoreSetSupportRangeInCache(uint32_t c, void *pv) {
    return SetFlag(c, pv, &HttpCoreCtx::bIsSupportRangeInCache,
                   "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: pbIsSupportRangeInCache = %d", __func__);
}
uint32_t HttpCoreGetSupportRangeInCache(uint32_t c, void *pv) {
    return GetWord(c, pv, &HttpCoreCtx::bIsSupportRangeInCache, 3, __func__);
}
uint32_t HttpCoreSetUseDynamicLruPolicyFlag(uint32_t c, void *pv) {
    return SetFlag(c, pv, &HttpCoreCtx::bIsUseCacheDynamicLruPolicy,
                   "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: pbIsUseDynamicLruPolicy = %d", __func__);
}
uint32_t HttpCoreGetUseDynamicLruPolicyFlag(uint32_t c, void *pv) {
    return GetWord(c, pv, &HttpCoreCtx::bIsUseCacheDynamicLruPolicy, 3, __func__);
}
// Returns the size as set, since GetWord does not interpret the word.
uint32_t HttpCoreGetMaxCacheSize(uint32_t c, void *pv) { return GetWord(c, pv, &HttpCoreCtx::ulMaxCacheSize, 3, __func__); }

// Has its own body because its check depends on a second setting, which SetFlag and SetTimer
// cannot express. The context comes first here, as it is needed to judge the value.
uint32_t HttpCoreSetMaxCacheSize(uint32_t c, void *pv) {
    HttpCoreCtx *pstCtx = CtxOf(c);
    if (!InUse(pstCtx)) {
        HTTP_DBG_PRINT(3, kInvalidCtx, UsedFlag(pstCtx));
        return HTTP_ERR(kCoreKindCtx);
    }
    const uint32_t v = U32(pv);
    // A size of 0 is refused while range support in the cache is on and accepted while it is off.
    // With the flag at 1, a request for 0 leaves the previous size standing, and 4096 is stored.
    if (v == 0 && pstCtx->bIsSupportRangeInCache.Get() == 1) {
        HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: pulMaxCacheSize = %d", static_cast<int>(v));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    pstCtx->ulMaxCacheSize.Set(v);
    return 0;
}

// Does not use SetFlag, which would refuse values from 2 up.
uint32_t HttpCoreSetDataBlockInd(uint32_t c, void *pv) {
    HttpCoreCtx *pstCtx = CtxOf(c);
    if (!InUse(pstCtx)) {
        HTTP_DBG_PRINT(2, kDataBlockCtx, UsedFlag(pstCtx), static_cast<int>(U32(pv)));
        return HTTP_ERR(kCoreKindCtx);
    }
    // KeepUnfinished compares the word with 1, so 1 turns on the early header indication and other
    // values leave it off.
    pstCtx->bIsDataBlockInd.Set(U32(pv));  // stored as given
    return 0;
}

// Gives back the stored word, which may be other than 0 or 1.
uint32_t HttpCoreGetDataBlockInd(uint32_t c, void *pv) {
    HttpCoreCtx *pstCtx = CtxOf(c);
    if (!InUse(pstCtx)) {
        HTTP_DBG_PRINT(2, kDataBlockCtx, UsedFlag(pstCtx), 0);
        return HTTP_ERR(kCoreKindCtx);
    }
    *static_cast<uint32_t *>(pv) = pstCtx->bIsDataBlockInd.Get();
    return 0;
}

// Takes no context id because the page sizes are held outside the contexts: a change made through
// one context's configuration call is seen through the others as well.
uint32_t HttpCoreSetBufMemPageSize(void *pv) {
    const auto *p = static_cast<const HttpCoreMemcpPageLen *>(pv);
    // Both sizes are handed over in one call and judged there; a nonzero result is reported as an
    // invalid parameter whatever its own value.
    if (HttpDsmSetPageSizes(p->ulBufMemInitPageSize, p->ulBufMemGrowPageSize) != 0) {
        HTTP_DBG_PRINT(2,
                       "[HTTP] Invalid Parameter FUNC: %s ExtInfo: pstMemcpPageLen->ulBufMemInitPageSize = %d, "
                       "pstMemcpPageLen->ulBufMemGrowPageSize = %d",
                       static_cast<int>(p->ulBufMemInitPageSize), static_cast<int>(p->ulBufMemGrowPageSize));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    return 0;
}

// Has no failing path, since no context has to be looked up.
uint32_t HttpCoreGetBufMemPageSize(void *pv) {
    // Both sizes are fetched in one call and then written in the order initial, grow, which the
    // initializer below relies on.
    const HttpDsmPageSizes s = HttpDsmGetPageSizes();
    *static_cast<HttpCoreMemcpPageLen *>(pv) = HttpCoreMemcpPageLen{s.ulBufMemInitPageSize, s.ulBufMemGrowPageSize};
    return 0;
}

// ---- Handlers ----
uint32_t HttpCoreConfigSetDefault(uint32_t, void *, uint32_t) {
    // Fills the table positions that have no setting to write, 0 and 3, so that a call through
    // them gives an error and not a jump through a null pointer.
    HTTP_NOTICE("[HTTP] Invalid confige type FUNC: %s");
    return HTTP_ERR(kCoreKindInvalidParam);
}
// The counterpart for reading, at positions 0, 1 and 2: adding and deleting an address have
// nothing to read back.
uint32_t HttpCoreConfigGetDefault(uint32_t, void *, uint32_t) {
    HTTP_NOTICE("[HTTP] Invalid configure type FUNC: %s");
    return HTTP_ERR(kCoreKindInvalidParam);
}

// Builds a handler with the signature the tables require. The call argument is pasted into the
// body, so it may use the names ulHttpCoreCtxId and pvConfigItem, and it runs once, its result
// being kept for both the log and the return. The cast to void covers the page size handlers,
// which do not use the context id. The text must be a string literal because it is joined to the
// format at compile time.
#define HTTP_CORE_CFG_HANDLER(name, call, opText)                                                  \
    uint32_t name(uint32_t ulHttpCoreCtxId, void *pvConfigItem, uint32_t) {                        \
        static_cast<void>(ulHttpCoreCtxId);                                                        \
        const uint32_t ulRet = call;                                                               \
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] " opText " return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet); \
        return ulRet;                                                                              \
    }

// The item arrives as an untyped pointer and the id alone decides what it is taken for: one
// HttpEndPointAddr to add or delete, an HttpLocAddrInfo to read. A caller that pairs an id with
// another type is not noticed here.
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetAddLocIpAddr,
                      HttpCoreAddLocAddr(ulHttpCoreCtxId, static_cast<HttpEndPointAddr *>(pvConfigItem)),
                      "HttpCoreAddLocAddr")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetDelLocIpAddr,
                      HttpCoreDelLocAddr(ulHttpCoreCtxId, static_cast<HttpEndPointAddr *>(pvConfigItem)),
                      "HttpCoreDelLocAddr")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetGetLocIpAddr,
                      HttpCoreGetLocAddr(ulHttpCoreCtxId, static_cast<HttpLocAddrInfo *>(pvConfigItem)),
                      "HttpCoreGetLocAddr")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetCache, HttpCoreSetCacheAbility(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreSetCacheAbility")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetCache, HttpCoreGetCacheAbility(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetCacheAbility")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetTimerWait100Rsp, HttpCoreSetWait100RspTimerLen(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreSetWait100RspTimerLen")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetTimerWait100Rsp, HttpCoreGetWait100RspTimerLen(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetWait100RspTimerLen")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetTimerWaitRsp, HttpCoreSetWaitRspTimerLen(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreSetWaitRspTimerLen")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetTimerWaitRsp, HttpCoreGetWaitRspTimerLen(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetWaitRspTimerLen")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetTimerDns, HttpCoreSetWaitDnsTimerLen(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreSetWaitDnsTimerLen")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetTimerDns, HttpCoreGetWaitDnsTimerLen(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetWaitDnsTimerLen")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetBufmemPageSize, HttpCoreSetBufMemPageSize(pvConfigItem),
                      "HttpCoreSetBufMemPageSize")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetBufmemPageSize, HttpCoreGetBufMemPageSize(pvConfigItem),
                      "HttpCoreGetBufMemPageSize")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetDataBlockInd, HttpCoreSetDataBlockInd(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreSetDataBlockInd")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetDataBlockInd, HttpCoreGetDataBlockInd(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetDataBlockInd")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetConvert304To200, HttpCoreSetConvert304To200(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreConvert304To200")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetConvert304To200, HttpCoreGetConvert304To200(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetConvert304To200")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetSupportRangeInCache,
                      HttpCoreSetSupportRangeInCache(ulHttpCoreCtxId, pvConfigItem), "HttpCoreSetSupportRangeInCache")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetSupportRangeInCache,
                      HttpCoreGetSupportRangeInCache(ulHttpCoreCtxId, pvConfigItem), "HttpCoreGetSupportRangeInCache")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetIsUseCacheDynamicLruPolicy,
                      HttpCoreSetUseDynamicLruPolicyFlag(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreSetUseDynamicLruPolicyFlag")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetIsUseCacheDynamicLruPolicy,
                      HttpCoreGetUseDynamicLruPolicyFlag(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetUseDynamicLruPolicyFlag")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigSetMaxCacheSize, HttpCoreSetMaxCacheSize(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreSetMaxCacheSize")
HTTP_CORE_CFG_HANDLER(HttpCoreConfigGetMaxCacheSize, HttpCoreGetMaxCacheSize(ulHttpCoreCtxId, pvConfigItem),
                      "HttpCoreGetMaxCacheSize")

const HttpCoreConfigFunc g_apfHttpCoreConfigSet[14] = {
    HttpCoreConfigSetDefault,         HttpCoreConfigSetAddLocIpAddr,
    HttpCoreConfigSetDelLocIpAddr,    HttpCoreConfigSetDefault,
    HttpCoreConfigSetCache,           HttpCoreConfigSetTimerWait100Rsp,
    HttpCoreConfigSetTimerWaitRsp,    HttpCoreConfigSetTimerDns,
    HttpCoreConfigSetBufmemPageSize,  HttpCoreConfigSetDataBlockInd,
    HttpCoreConfigSetConvert304To200, HttpCoreConfigSetSupportRangeInCache,
    HttpCoreConfigSetIsUseCacheDynamicLruPolicy, HttpCoreConfigSetMaxCacheSize,
};

// The position is the configuration id, so entries must not be moved. From 4 to 13 both tables
// hold the same setting at the same position: id 5 sets and gets the wait for a 100, id 13 the
// cache size. Ids 1 and 2 can just be set, and id 3 can just be read. A new id needs an entry in
// both tables and a higher upper limit in HttpApiCoreConfigParamGetInner.
const HttpCoreConfigFunc g_apfHttpCoreConfigGet[14] = {
    HttpCoreConfigGetDefault,         HttpCoreConfigGetDefault,
    HttpCoreConfigGetDefault,         HttpCoreConfigGetGetLocIpAddr,
    HttpCoreConfigGetCache,           HttpCoreConfigGetTimerWait100Rsp,
    HttpCoreConfigGetTimerWaitRsp,    HttpCoreConfigGetTimerDns,
    HttpCoreConfigGetBufmemPageSize,  HttpCoreConfigGetDataBlockInd,
    HttpCoreConfigGetConvert304To200, HttpCoreConfigGetSupportRangeInCache,
    HttpCoreConfigGetIsUseCacheDynamicLruPolicy, HttpCoreConfigGetMaxCacheSize,
};

}  // extern "C"
