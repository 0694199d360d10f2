// The user interface of the core: entries that take a core context id from the application.
#include "core/core_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(5, HTTP_LOGMOD_CORE)

namespace {

// Refuses an id out of range (no hook called), else runs the body between the context hooks.
template <typename F>
uint32_t InContext(uint32_t ulCtxId, const char *pcFunc, F &&body) {
    if (ulCtxId >= g_httpStackCoreInfo.HTTP_CORE_MAX_CTX) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, HTTP_CORE_MAX_CTX=%lu",
                    static_cast<unsigned long>(ulCtxId),
                    static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX));
        return HTTP_ERR(kCoreKindCtx);
    }
    HttpCoreCtxEnter(ulCtxId);
    const uint32_t ulRet = body();
    HttpCoreCtxLeave(ulCtxId);
    return ulRet;
}

}  // namespace

extern "C" {

uint32_t HttpApiCoreConfigParamSet(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    return InContext(ulHttpCoreCtxId, __func__, [&] {
        return HttpApiCoreConfigParamSetInner(ulHttpCoreCtxId, ulHttpCoreCfgId, pvConfigItem);
    });
}

uint32_t HttpApiCoreConfigParamGet(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    return InContext(ulHttpCoreCtxId, __func__, [&] {
        return HttpApiCoreConfigParamGetInner(ulHttpCoreCtxId, ulHttpCoreCfgId, pvConfigItem);
    });
}

}  // extern "C"
