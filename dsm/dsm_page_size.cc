// The message model's page sizes, one word for the pair.
#include "dsm_internal.h"
#include "diag.h"

// Packs both page sizes into one atomic word of g_httpDsmInfo, so a reader gets a matching pair
// without a lock.
HTTP_SOURCE_FILE(114, HTTP_LOGMOD_DSM)

extern "C" {

HttpDsmPageSizes HttpDsmGetPageSizes(void) {
    const uint32_t ulWord = g_httpDsmInfo.ulBufMemPageSizes.load(std::memory_order_relaxed);
    return HttpDsmPageSizes{ulWord >> 16, ulWord & 0xFFFFu};
}

uint32_t HttpDsmSetPageSizes(uint32_t ulBufMemInitPageSize, uint32_t ulBufMemGrowPageSize) {
    if (ulBufMemInitPageSize < kHttpDsmMinPageSize || ulBufMemInitPageSize > kHttpDsmMaxPageSize ||
        ulBufMemGrowPageSize < kHttpDsmMinPageSize || ulBufMemGrowPageSize > kHttpDsmMaxPageSize)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    static_assert(kHttpDsmMaxPageSize <= 0xFFFFu, "each size fits half the word");
    // Sizes 1024 and 512 become 0x04000200. Relaxed order is enough, since the word publishes no
    // other data.
    g_httpDsmInfo.ulBufMemPageSizes.store((ulBufMemInitPageSize << 16) | ulBufMemGrowPageSize,
                                          std::memory_order_relaxed);
    return 0;
}

}  // extern "C"
