/* The host services of the example programs; see example_host.h. */
#define _XOPEN_SOURCE 700 /* recursive mutexes */

#include "example_host.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Example programs register these services with the stack through ExampleHostRegister, which
   starts from an initialised table and replaces its memory, compare and mutex entries. HostAlloc
   and HostFree share this counter, and ExampleHostLiveBlocks reads it, so a nonzero value after
   teardown shows blocks still held. */
static long g_liveBlocks;

static void *HostAlloc(uint32_t ulModId, uint32_t ulStatic, uint32_t ulSize) {
    /* malloc(0) may return NULL, which would look like a failed allocation, so an empty request
       takes one byte. */
    void *p = malloc(ulSize != 0 ? ulSize : 1);
    (void)ulModId;
    (void)ulStatic;
    if (p != NULL) g_liveBlocks++;
    return p;
}

static void HostFree(uint32_t ulModId, void *pvPtr) {
    (void)ulModId;
    /* Freeing NULL does nothing, so it must not lower the count: two allocations, one real free
       and one NULL free leave 1. */
    if (pvPtr != NULL) g_liveBlocks--;
    free(pvPtr);
}

/* The ordering goes out through piResult; the return value is only a status. */
static uint32_t HostCmp(const void *pvFirst, const void *pvSecond, uint32_t ulLen,
                        int32_t *piResult) {
    *piResult = memcmp(pvFirst, pvSecond, ulLen);
    return 0;
}

/* The stack may call back into itself while it holds a lock: mutexes are recursive. */
static uint32_t HostMutexCreate(uint32_t ulType, void **ppvMutex) {
    pthread_mutexattr_t attr;
    pthread_mutex_t *m;
    int rc;
    (void)ulType;
    m = malloc(sizeof *m);
    if (m == NULL) return 1;
    rc = pthread_mutexattr_init(&attr);
    if (rc == 0) {
        rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (rc == 0) rc = pthread_mutex_init(m, &attr);
        /* Runs even when settype or init failed; an initialised mutex no longer needs its
           attributes. */
        pthread_mutexattr_destroy(&attr);
    }
    if (rc != 0) {
        free(m);
        return 1;
    }
    *ppvMutex = m;
    return 0;
}

static uint32_t HostMutexLock(uint32_t ulLocation, void *pvMutex, uint32_t ulReserved) {
    (void)ulLocation;
    (void)ulReserved;
    return pthread_mutex_lock(pvMutex) == 0 ? 0 : 1;
}

static void HostMutexUnlock(uint32_t ulLocation, void *pvMutex) {
    (void)ulLocation;
    pthread_mutex_unlock(pvMutex);
}

static void HostMutexDelete(void *pvMutex) {
    pthread_mutex_destroy(pvMutex);
    free(pvMutex);
}

int ExampleHostRegister(HttpLogCallBackFunc pfnLog) {
    HttpSspFuncParam param;
    if (HttpApiSspInitFuncParam(&param) != 0) return -1;
    param.pfnMemAlloc = HostAlloc;
    param.pfnMemFree = HostFree;
    param.pfnMemCmp = HostCmp;
    param.pfnMutexCreate = HostMutexCreate;
    param.pfnMutexLock = HostMutexLock;
    param.pfnMutexUnlock = HostMutexUnlock;
    param.pfnMutexDelete = HostMutexDelete;
    if (HttpApiRegSspFunc(&param) != 0) return -1;
    return HttpApiRegLogCallBackFunc(pfnLog) == 0 ? 0 : -1;
}

long ExampleHostLiveBlocks(void) { return g_liveBlocks; }
