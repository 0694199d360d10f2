/* Layout facts of the public records as a C99 compiler of the target sees them. The C++ side
 * pins the same facts with static_assert; this run proves C and C++ agree, and on the 32-bit
 * target that it really is 32-bit. */
#include <stddef.h>
#include <stdio.h>

#include "zorhttp/cache.h"
#include "zorhttp/core.h"
#include "zorhttp/cm.h"
#include "zorhttp/service.h"

static int g_failures;

static void Check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        g_failures++;
    }
}

#define CHECK(cond) Check((cond), #cond)

int main(void) {
    printf("sizeof(void*)=%u sizeof(long)=%u sizeof(HttpDate)=%u sizeof(HttpIpAddr)=%u\n",
           (unsigned)sizeof(void *), (unsigned)sizeof(long), (unsigned)sizeof(HttpDate),
           (unsigned)sizeof(HttpIpAddr));
#ifdef ZOR_EXPECT_POINTER_SIZE
    CHECK(sizeof(void *) == ZOR_EXPECT_POINTER_SIZE);
    CHECK(sizeof(long) == ZOR_EXPECT_POINTER_SIZE);
#endif
    CHECK(sizeof(HttpDate) == 8);
    CHECK(offsetof(HttpDate, ucWeekDay) == 7);
    CHECK(sizeof(HttpIpAddr) == 24);
    CHECK(offsetof(HttpIpAddr, ulScopeId) == 20);
    CHECK(sizeof(HttpMemCp) == 3 * sizeof(void *));
    CHECK(offsetof(HttpSmString, pucData) == sizeof(void *));
    CHECK(offsetof(HttpEndPointAddr, pstIpAddrList) == 8);
    CHECK(offsetof(HttpSspFuncParam, pfnMemAlloc) == sizeof(void *));
    /* Core records: pointer-sized fields where they hold pointers, u32 words elsewhere. */
    CHECK(offsetof(HttpCoreComParam, ulMaxCoreCtxNum) == 2 * sizeof(void *));
    CHECK(offsetof(HttpCoreCfgInfo, pstLocAddrList) == 40);
    CHECK(offsetof(HttpCoreCfgInfo, ulTimerWait100) == 40 + sizeof(void *));
    CHECK(offsetof(HttpCoreCfgInfo, ulMaxBodySizeAllocLimit) == sizeof(HttpCoreCfgInfo) - 4);
    CHECK(sizeof(HttpCoreCallbackParam) == 8 * sizeof(void *));
    CHECK(offsetof(HttpCoreCallbackParam, HTTP_CORE_RELCOM_REQ) == 7 * sizeof(void *));
    CHECK(offsetof(HttpCoreAuxData, ulUsrData) == 5 * sizeof(void *));
    CHECK(sizeof(HttpCoreNextHop) == 2 * sizeof(HttpEndPointAddr) + 2 * sizeof(void *));
    CHECK(offsetof(HttpCoreNextHop, stLocEndPoint) == sizeof(HttpEndPointAddr) + 2 * sizeof(void *));
    CHECK(offsetof(HttpLocAddrInfo, pstEndPointList) == 2 * sizeof(void *));
    CHECK(offsetof(HttpCoreCmMsg, stTptLinkInfo) == sizeof(HttpMethod) + 2 * 4 + sizeof(void *));
#if defined(ZOR_EXPECT_POINTER_SIZE) && ZOR_EXPECT_POINTER_SIZE == 4
    CHECK(sizeof(HttpCoreComParam) == 20);
    CHECK(sizeof(HttpCoreCfgInfo) == 100);
    CHECK(sizeof(HttpCoreAuxData) == 32);
    CHECK(sizeof(HttpCoreNextHop) == 32);
    CHECK(sizeof(HttpCoreTptLinkInfo) == 28);
    CHECK(sizeof(HttpCoreTrcRecord) == 32);
    CHECK(sizeof(HttpCoreCmMsg) == 48);
#endif
    /* The cache store and its objects. */
    CHECK(offsetof(HttpCacheKey, ulKeyLen) == sizeof(void *));
    CHECK(sizeof(HttpCacheStore) == 7 * sizeof(void *));
    CHECK(offsetof(HttpCacheObj, aulSpare) == 6 * sizeof(void *));
    CHECK(offsetof(HttpCacheObj, ulObjType) == 6 * sizeof(void *) + 8);
    if (sizeof(void *) == 4) {
        CHECK(sizeof(HttpCacheObj) == 68);
        CHECK(offsetof(HttpCacheObj, stReqDate) == 44);
        CHECK(offsetof(HttpCacheObj, hObjMutex) == 64);
    }
    /* Connection manager records: word counts on 32-bit, field order everywhere. */
    CHECK(offsetof(HttpCmComParam, pstCmCfgInfo) == 8);
    CHECK(offsetof(HttpCmTptLinkInfo, pstLocIpAddrList) == 12 || offsetof(HttpCmTptLinkInfo, pstLocIpAddrList) == 16);
    CHECK(offsetof(HttpCmCfgInfo, ucCongDispel) == offsetof(HttpCmCfgInfo, ucCongThresh) + 1);
    CHECK(offsetof(HttpCmLinkInfo, enProtType) == 24);
    CHECK(sizeof(HttpCmLinkKey) == 16);
    CHECK(offsetof(HttpCmCallbackParam, pfnHiEventInd) == sizeof(void *));
    CHECK(sizeof(HttpCmCallbackParam) == 13 * sizeof(void *));
    if (sizeof(void *) == 4) {
        CHECK(sizeof(HttpCmComParam) == 12);
        CHECK(sizeof(HttpCmTptLinkInfo) == 28);
        CHECK(sizeof(HttpCmPerstLinkInfo) == 48);
        CHECK(sizeof(HttpCmLinkInfo) == 52);
        CHECK(sizeof(HttpCmMsgAuxInfo) == 20);
        CHECK(offsetof(HttpCmCfgInfo, ucCongThresh) == 68);
        CHECK(sizeof(HttpCmCfgInfo) == 112);
    }
    return g_failures == 0 ? 0 : 1;
}
