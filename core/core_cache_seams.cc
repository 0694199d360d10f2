// The cache-store adapters the callback registration installs. The cache fills them; until then
// each refuses, so nothing reads a store through them.
#include "core/core_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(19, HTTP_LOGMOD_CORE)

extern "C" {

uint32_t HttpCacheQueryAdapter(struct HttpCacheStore *, const HttpSmString *, void **ppvObj) {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return HTTP_ERR(kCoreKindState);
}

uint32_t HttpCacheUpdateAdapter(struct HttpCacheStore *, const HttpSmString *, void *) {
    return HTTP_ERR(kCoreKindState);
}

uint32_t HttpCacheDeleteAdapter(struct HttpCacheStore *, const HttpSmString *) {
    return HTTP_ERR(kCoreKindState);
}

}  // extern "C"

// The cache's four calls of the transaction road; refused until the cache provides them.
extern "C" {

uint32_t HttpCacheQueryReqMsg(uint32_t, HttpMsg *, uint32_t, uint32_t *pulCacheResult, HttpMsg **ppstRspMsg) {
    if (pulCacheResult != nullptr) *pulCacheResult = 1;
    if (ppstRspMsg != nullptr) *ppstRspMsg = nullptr;
    return HTTP_ERR(kCoreKindState);
}

uint32_t HttpCacheUpdateRspMsg(uint32_t, HttpMsg *, const HttpSmString *, uint32_t, uint32_t, uint32_t, uint32_t,
                               HttpMsg *, uint32_t *pulAction) {
    if (pulAction != nullptr) *pulAction = 0;
    return HTTP_ERR(kCoreKindState);
}

uint32_t HttpCacheRmvValidator(HttpMsg *) { return HTTP_ERR(kCoreKindState); }

uint32_t HttpCacheMsgMustRevalid(HttpMsg *) { return HTTP_ERR(kCoreKindState); }

}  // extern "C"
