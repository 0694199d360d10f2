// Release of one message model initialisation; the last one clears the whole state.
#include "dsm_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(120, HTTP_LOGMOD_DSM)

extern "C" void HttpDsmDeInit(void) {
    HTTP_TRACE();
    if (g_httpDsmInfo.ulInitCount < 1) return;
    --g_httpDsmInfo.ulInitCount;
    if (g_httpDsmInfo.ulInitCount == 0) HTTP_MEMSET_S(&g_httpDsmInfo, sizeof(g_httpDsmInfo), 0, sizeof(g_httpDsmInfo));
}
