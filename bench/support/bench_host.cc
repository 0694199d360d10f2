#include "support/bench_host.h"

#include <cstdlib>
#include <cstring>

#include "service/ssp.h"
#include "zorhttp/service.h"

namespace zorbench {
namespace {

void *HostAlloc(uint32_t, uint32_t, uint32_t ulSize) { return std::malloc(ulSize != 0 ? ulSize : 1); }
void HostFree(uint32_t, void *pv) { std::free(pv); }
uint32_t HostCmp(const void *a, const void *b, uint32_t n, int32_t *piResult) {
    *piResult = std::memcmp(a, b, n);
    return 0;
}

}  // namespace

void RegisterHost() {
    static const bool s_bDone = [] {
        HttpSspFuncParam stParam;
        if (HttpApiSspInitFuncParam(&stParam) != 0) std::abort();
        stParam.pfnMemAlloc = HostAlloc;
        stParam.pfnMemFree = HostFree;
        stParam.pfnMemCmp = HostCmp;
        if (HttpApiRegSspFunc(&stParam) != 0) std::abort();
        return true;
    }();
    (void)s_bDone;
}

HttpMemCp *SysMemCp() {
    RegisterHost();
    return &g_httpSmpSspInfo.stSysMemCp;
}

CodecCtx::CodecCtx(const HttpHdrBit &stNeed) {
    RegisterHost();
    if (HttpApiCodecCtxInit(512, 512, &stNeed, &m_ctx) != 0) std::abort();
}

CodecCtx::~CodecCtx() { HttpApiCodecCtxDeInit(&m_ctx); }

}  // namespace zorbench
