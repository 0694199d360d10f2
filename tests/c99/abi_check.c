/* Layout facts of the public records as a C99 compiler of the target sees them. The C++ side
 * pins the same facts with static_assert; this run proves C and C++ agree, and on the 32-bit
 * target that it really is 32-bit. */
#include <stddef.h>
#include <stdio.h>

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
