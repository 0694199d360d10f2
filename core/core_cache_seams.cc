// The cache-store adapters the callback registration installs, and the cache's four calls of
// the transaction road, each handing over to the cache.
#include "cache_internal.h"
#include "core_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(19, HTTP_LOGMOD_CORE)

namespace {

// The cache works on the store, object-lock flag and mutexes this module's init made and bound
// (bound again here should anything have re-bound the cache since), and reaches the store only
// while the callback registration has set the adapters.
void BindCache() {
    HttpStackCoreInfo &g = g_httpStackCoreInfo;
    if (g_httpCacheInfo.ppstStoreAt != &g.pstCacheStore)
        HttpCacheModBindTo(&g.pstCacheStore, &g.bIsCacheObjLock, &g.hCacheMutex, &g.hCacheObjMutex);
    if (HttpCoreCallback(g.HttpCacheQuery) != nullptr) {
        if (g_httpCacheInfo.pfnQuery == nullptr) HttpCacheRegStoreAdapters();
    } else if (g_httpCacheInfo.pfnQuery != nullptr) {
        HttpCacheClearStoreAdapters();
    }
}

}  // namespace

extern "C" {

uint32_t HttpCacheQueryAdapter(struct HttpCacheStore *pstStore, const HttpSmString *pstKey, void **ppvObj) {
    HttpCacheObj *pstObj = nullptr;
    const uint32_t ulRet = HttpCacheQuery(pstStore, pstKey, ppvObj != nullptr ? &pstObj : nullptr);
    if (ppvObj != nullptr) *ppvObj = pstObj;
    return ulRet;
}

uint32_t HttpCacheUpdateAdapter(struct HttpCacheStore *pstStore, const HttpSmString *pstKey, void *pvObj) {
    return HttpCacheUpdate(pstStore, pstKey, static_cast<HttpCacheObj *>(pvObj), 0xFFFFFFFFu);
}

uint32_t HttpCacheDeleteAdapter(struct HttpCacheStore *pstStore, const HttpSmString *pstKey) {
    return HttpCacheDelete(pstStore, pstKey);
}

uint32_t HttpCacheQueryReqMsg(uint32_t, HttpMsg *pstReqMsg, uint32_t bIsSupportRange, uint32_t *pulCacheResult,
                              HttpMsg **ppstRspMsg) {
    BindCache();
    // No transaction yet: its request date is noted when the request goes down.
    return HttpCacheQueryReqMsgEx(pstReqMsg, bIsSupportRange, ppstRspMsg, pulCacheResult, nullptr);
}

uint32_t HttpCacheUpdateRspMsg(uint32_t ulCoreCtxId, HttpMsg *pstReqMsg, const HttpSmString *pstKey,
                               uint32_t bIsConvert304To200, uint32_t bIsSupportRange, uint32_t bIsUseDynamicLru,
                               uint32_t ulMaxCacheSize, HttpMsg *pstRspMsg, const HttpDate *pstReqDate,
                               uint32_t *pulAction) {
    BindCache();
    const bool bDate = pstReqDate != nullptr && pstReqDate->usYear != kCacheNoYear;
    const HttpCacheUpdateArgs stArgs = {ulCoreCtxId, pstReqMsg,        pstKey,        bIsConvert304To200,
                                        bIsSupportRange, bIsUseDynamicLru, ulMaxCacheSize, pstRspMsg,
                                        bDate ? pstReqDate : nullptr};
    return HttpCacheUpdateRspMsgEx(&stArgs, pulAction);
}

void HttpCoreNoteReqDate(HttpCoreCb *pstCb) {
    if (HttpCacheGetNow(&pstCb->stReqDate) != 0) pstCb->stReqDate.usYear = kCacheNoYear;
}

uint32_t HttpCacheRmvValidator(HttpMsg *pstReqMsg) {
    HttpCacheRmvValidatorInner(pstReqMsg);
    return 0;
}

uint32_t HttpCacheMsgMustRevalid(HttpMsg *pstReqMsg) { return HttpCacheMsgMustRevalidInner(pstReqMsg); }

}  // extern "C"
