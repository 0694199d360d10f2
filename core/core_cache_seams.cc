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
