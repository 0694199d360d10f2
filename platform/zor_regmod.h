/* Module registration of the platform libraries (scanner, data buffer).
 *
 * The platform owns no heap: every block it needs comes through the module-function record
 * registered here. The codec registers one that allocates through the host service table
 * (module id 2) when it builds a codec context; a host may register its own record instead
 * (HttpApiCodecRegCallbackFunc passes it here unchanged). The last record registered serves
 * new allocations; every block is freed through the record that allocated it, so a later
 * registration never frees a block through the wrong allocator.
 * Compiles as C99 and as C++. */
#ifndef ZOR_PLATFORM_REGMOD_H
#define ZOR_PLATFORM_REGMOD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *(*ZorAllocFunc)(uint32_t ulSize);
typedef void (*ZorFreeFunc)(void *pvPtr);

/* The host's module-function record: both entries are mandatory. */
typedef struct ZorModFunc {
    ZorAllocFunc pfnAlloc;
    ZorFreeFunc pfnFree;
} ZorModFunc;

enum {
    ZOR_REGMOD_OK = 0,
    ZOR_REGMOD_ERR_PARAM = 1, /* no record, or an entry missing */
    ZOR_REGMOD_ERR_FULL = 2   /* too many different records registered */
};

/* Copies the record and makes it serve new allocations; registering the record in use again
 * changes nothing. Non-zero on failure, and the record in use stays. */
uint32_t ZorRegModFunc(const ZorModFunc *pstModFunc);

/* 1 when a record has been registered, else 0. */
uint32_t ZorModFuncIsRegistered(void);

/* For the platform's own use: allocate through the record in use and say which free function
 * gives the block back. NULL (and *ppfnFree untouched) without a record or on failure. */
void *ZorPlatAlloc(uint32_t ulSize, ZorFreeFunc *ppfnFree);

/* Tests only: forget every registered record. */
void ZorModFuncTestReset(void);

#ifdef __cplusplus
}
#endif

#endif
