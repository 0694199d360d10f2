// Dispatch of the configuration set entry.
#include "core_internal.h"
#include "diag.h"

// Bounds-checks a configuration id and forwards the item to the handler stored for it.
HTTP_SOURCE_FILE(20, HTTP_LOGMOD_CORE)

extern "C" {

uint32_t HttpApiCoreConfigParamSetInner(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    if (ulHttpCoreCfgId < 1 || ulHttpCoreCfgId > 13 || pvConfigItem == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s. ExtInfo: ulHttpCoreCtxId = %d, ulHttpCoreCfgId =%d, "
                 "pvConfigItem = %p",
                 static_cast<int>(ulHttpCoreCtxId), static_cast<int>(ulHttpCoreCfgId), pvConfigItem);
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    // The table is indexed by the 1-based id while the handler gets it 0-based: id 13 calls slot
    // 13 with 12.
    return g_apfHttpCoreConfigSet[ulHttpCoreCfgId](ulHttpCoreCtxId, pvConfigItem, ulHttpCoreCfgId - 1);
}

}  // extern "C"
