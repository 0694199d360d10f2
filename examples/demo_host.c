/* A host that embeds the stack: registers malloc/free, pthread mutexes and a stderr log,
 * then uses a buffer memory and a reference-counted string. */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zorhttp/service.h"

static void *HostAlloc(uint32_t mod, uint32_t isStatic, uint32_t size) {
    (void)mod;
    (void)isStatic;
    return malloc(size);
}
static void HostFree(uint32_t mod, void *p) {
    (void)mod;
    free(p);
}
static uint32_t HostCmp(const void *a, const void *b, uint32_t len, int32_t *res) {
    *res = memcmp(a, b, len);
    return 0;
}
static uint32_t HostMutexCreate(uint32_t type, void **pp) {
    pthread_mutexattr_t attr;
    pthread_mutex_t *m = malloc(sizeof *m);
    (void)type;
    if (m == NULL) return 1;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    *pp = m;
    return 0;
}
static uint32_t HostMutexLock(uint32_t loc, void *h, uint32_t r) {
    (void)loc;
    (void)r;
    return pthread_mutex_lock(h) == 0 ? 0 : 1;
}
static void HostMutexUnlock(uint32_t loc, void *h) {
    (void)loc;
    pthread_mutex_unlock(h);
}
static void HostMutexDelete(void *h) {
    pthread_mutex_destroy(h);
    free(h);
}
static void HostLog(uint32_t level, uint32_t loc, const char *fmt, ...) {
    va_list ap;
    fprintf(stderr, "log level=%u loc=0x%08x: ", level, loc);
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
}

int main(void) {
    HttpSspFuncParam param;
    HttpMemCp *mem = NULL;
    HttpRefStrHdl str = NULL;
    static const char text[] = "GET / HTTP/1.1\r\n\r\n";

    HttpApiSspInitFuncParam(&param);
    param.pfnMemAlloc = HostAlloc;
    param.pfnMemFree = HostFree;
    param.pfnMemCmp = HostCmp;
    param.pfnMutexCreate = HostMutexCreate;
    param.pfnMutexLock = HostMutexLock;
    param.pfnMutexUnlock = HostMutexUnlock;
    param.pfnMutexDelete = HostMutexDelete;
    if (HttpApiRegSspFunc(&param) != 0 || HttpApiRegLogCallBackFunc(HostLog) != 0) {
        fprintf(stderr, "registration failed\n");
        return 1;
    }
    printf("%s\n", HttpApiGetVersion());

    if (HttpApiMmUsrCreateBufMem(512, 512, &mem) != 0) return 1;
    printf("buffer memory: %u bytes free in the first page\n", HttpApiMmGetBufMemFreeSize(mem));
    HttpApiMmUsrReleaseBufMem(&mem);

    if (HttpApiSmCreateRefString(NULL, (uint32_t)(sizeof text - 1), (const uint8_t *)text, &str) != 0)
        return 1;
    printf("ref string of %u bytes: %.*s", HttpApiSmGetLenFromRefString(str),
           (int)HttpApiSmGetLenFromRefString(str), (const char *)HttpApiSmGetDataFromRefString(str));
    HttpApiSmReleaseRefString(&str);
    return 0;
}
