// Shared by the maintenance files: the module dispatches and the error kinds they use.
#ifndef ZOR_MAINT_MAINT_INTERNAL_H
#define ZOR_MAINT_MAINT_INTERNAL_H

#include <cstdint>

#include "diag.h"
#include "zorhttp/maint.h"

// A maintenance line at level 2 that names no function.
#define HTTP_MAINT_DUMP(fmt, ...)                                                          \
    do {                                                                                   \
        HttpDbgCallBackFunc pfnDbg_ = g_httpSmpSspInfo.pfnDbgCallBack;                     \
        if (pfnDbg_ != nullptr) pfnDbg_(2, HTTP_LOCID(), fmt, ##__VA_ARGS__);              \
    } while (0)

enum : uint32_t {
    kMaintKindParam = 4,
    kMaintKindNullPtr = 6,
    kMaintKindCoreCtx = 101,
    kMaintKindCmCtx = 201,
};

// The module dispatches of commands 0 and 13..17; content holds at least five bytes (six for
// the connection manager).
void HttpCoreDebugControl(uint8_t ucCommand, const uint8_t *pucContent);
void HttpCmDebugControl(uint8_t ucCommand, const uint8_t *pucContent);

#endif
