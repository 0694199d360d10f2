// Dispatch of the configuration get entry.
#include "core_internal.h"
#include "diag.h"

// Checks a configuration read request and passes it to the handler that the table holds for its
// id.
HTTP_SOURCE_FILE(23, HTTP_LOGMOD_CORE)

extern "C" {

uint32_t HttpApiCoreConfigParamGetInner(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId, void *pvConfigItem) {
    HTTP_TRACE();
    // Ids 1 to 13 match the table's 14 entries, entry 0 being unused; the handlers write through
    // the pointer without testing it.
    if (ulHttpCoreCfgId < 1 || ulHttpCoreCfgId > 13 || pvConfigItem == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo:ulHttpCoreCtxId = %lu,  ulHttpCoreCfgId =%lu, "
                 "pvConfigItem = %p",
                 static_cast<unsigned long>(ulHttpCoreCtxId), static_cast<unsigned long>(ulHttpCoreCfgId),
                 pvConfigItem);
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    return g_apfHttpCoreConfigGet[ulHttpCoreCfgId](ulHttpCoreCtxId, pvConfigItem, ulHttpCoreCfgId - 1);
}

}  // extern "C"
