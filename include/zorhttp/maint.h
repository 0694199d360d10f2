/* Statistics and maintenance: counters of core and connection-manager contexts, the console's
 * debug commands and the per-kind control-block counts. Output goes to the debug print. */
#ifndef ZORHTTP_MAINT_H
#define ZORHTTP_MAINT_H

#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

ZOR_API uint32_t HttpApiCoreStatInfoGet(uint32_t ulStatObjType, void *pStatCondition,
                                        uint32_t *pulStatResult);
ZOR_API uint32_t HttpApiCoreStatInfoClear(uint32_t ulStatObjType, void *pStatCondition);
ZOR_API uint32_t HttpApiCmStatInfoGet(uint32_t ulStatObjType, void *pStatCondition,
                                      uint32_t *pulStatResult);
ZOR_API uint32_t HttpApiCmStatInfoClear(uint32_t ulStatObjType, void *pStatCondition);

/* pucContent: [0] module (1 core, 2 CM), [1] context id, [2..4] block id (high byte first),
 * [5] CM block kind (1 link, 2 message, 3 group). Commands 13..17 read six bytes for the CM,
 * five for the core. */
ZOR_API uint32_t HttpApiDebugControl(uint8_t ucCommand, const uint8_t *pucContent);
/* pvDebugInfo: two u32, {pool size, in use}. */
ZOR_API uint32_t HttpApiGetDebugInfo(uint32_t ulHttpCtxId, uint32_t enDebugType, void *pvDebugInfo);

#ifdef __cplusplus
}
#endif

#endif
