// Release of transactions and the core's last-error record.
#include <cstring>

#include "core/core_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(14, HTTP_LOGMOD_CORE)

extern "C" {

// Written without a lock: one record per module, each write replaces the last.
void HttpCoreSetLastErr(HttpCoreCtx * /*pstCtx*/, HttpCoreCb * /*pstCb*/, uint32_t ulCoreCbId,
                        uint32_t ulErrCode, const char *pucFunc, const char *pucErrInfo) {
    HttpCoreLastErr &e = g_httpStackCoreInfo.stLastErr;
    e.ulRetValue = ulErrCode & 0xFFFu;
    e.ulFileID = ulErrCode >> 24;
    e.ulLine = (ulErrCode >> 10) & 0x3FFCu;
    e.pucFunc = pucFunc;
    e.ulCBID = ulCoreCbId;
    HTTP_MEMSET_S(e.ucErrInfo, sizeof(e.ucErrInfo), 0, sizeof(e.ucErrInfo));
    if (pucErrInfo == nullptr) return;
    size_t n = strnlen(pucErrInfo, sizeof(e.ucErrInfo) - 1);
    if (n != 0) HTTP_MEMCPY_S(e.ucErrInfo, sizeof(e.ucErrInfo) - 1, pucErrInfo, n);
}

}  // extern "C"
