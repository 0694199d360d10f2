// The fuzzing host: see fuzz_host.h.
#include "support/fuzz_host.h"

#include <cstdarg>
#include <cstdio>

#include "codec_ctx.h"

namespace zorfuzz {
namespace {

// Host blocks live, and the allocation of the current input that is refused (0: none).
size_t g_live = 0;
uint32_t g_allocs = 0;
uint32_t g_failAt = 0;

void *MemAlloc(uint32_t /*modId*/, uint32_t /*isStatic*/, uint32_t size) {
    if (g_failAt != 0 && ++g_allocs == g_failAt) return nullptr;
    void *p = std::malloc(size);
    if (p != nullptr) ++g_live;
    return p;
}
void MemFree(uint32_t /*modId*/, void *p) {
    if (p == nullptr) return;
    --g_live;
    std::free(p);
}
uint32_t MemCmp(const void *a, const void *b, uint32_t n, int32_t *result) {
    *result = std::memcmp(a, b, n);
    return 0;
}

// Formats every text the way a host would, so a wrong argument type or an unterminated string
// handed to %s shows up under the sanitizers.
volatile size_t g_formatted = 0;
void Format(const char *fmt, va_list ap) {
    char buf[2048];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n > 0) g_formatted = g_formatted + static_cast<size_t>(n);
}
void Log(uint32_t /*level*/, uint32_t /*loc*/, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Format(fmt, ap);
    va_end(ap);
}
void Dbg(uint32_t /*level*/, uint32_t /*loc*/, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Format(fmt, ap);
    va_end(ap);
}

// Header type t is bit t - 1: types 2 to 41.
constexpr HttpHdrBit kAllTypes = {{0xFFFFFFFEu, 0x000001FFu}};
constexpr bool HoldsTypes2To41(const HttpHdrBit &bits) {
    for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t)
        if ((bits.aulHdrBit[(t - 1) / 32] & (1u << ((t - 1) % 32))) == 0) return false;
    return true;
}
static_assert(HoldsTypes2To41(kAllTypes), "context 0 reaches the value decoder of every header type");
constexpr HttpHdrBit kEvenTypes = {{0xAAAAAAAAu, 0x000000AAu}};
constexpr HttpHdrBit kSomeRaw = {{0x0F0F0F0Fu, 0x0000000Fu}};

struct Host {
    HttpCodecContextData *ctx[kContexts] = {};
    Host() {
        HttpSspFuncParam param;
        if (HttpApiSspInitFuncParam(&param) != 0) std::abort();
        param.pfnMemAlloc = MemAlloc;
        param.pfnMemFree = MemFree;
        param.pfnMemCmp = MemCmp;
        if (HttpApiRegSspFunc(&param) != 0 || HttpApiRegLogCallBackFunc(Log) != 0 ||
            HttpApiRegDbgCallBackFunc(Dbg) != 0) {
            std::abort();
        }
        if (HttpApiCodecCtxInit(512, 512, &kAllTypes, &ctx[0]) != 0 ||
            HttpApiCodecCtxInit(512, 1024, &kEvenTypes, &ctx[1]) != 0 ||
            HttpSetDecHdrInStrFormatBitInner(ctx[1], &kSomeRaw) != 0 ||
            HttpApiSetEncUndecodedHdr(ctx[0], 1) != 0 || HttpApiSetEncUndecodedHdr(ctx[1], 1) != 0 ||
            HttpApiSetDecMaxBodySizeAllocLimit(ctx[1], 64) != 0) {
            std::abort();
        }
    }
};

}  // namespace

enum Mode : uint32_t { kDebugPrint, kNoDebugPrint, kTraceOn, kFailAlloc, kModes };

InputScope::InputScope(const uint8_t *data, size_t size, bool bMayFail) {
    (void)Context(0);  // the host and its contexts are made before the input's blocks are counted
    uint32_t h = 2166136261u;  // FNV-1a of the input
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    const uint32_t ulMode = h % (bMayFail ? kModes : kFailAlloc);
    if (ulMode == kNoDebugPrint) g_httpSmpSspInfo.pfnDbgCallBack = nullptr;
    if (ulMode == kTraceOn) g_httpSmpSspInfo.ulDebugSwitch.store(HTTP_SWITCH_FUNC_TRACE, std::memory_order_relaxed);
    g_allocs = 0;
    g_failAt = ulMode == kFailAlloc ? 1 + (h >> 8) % 48 : 0;
    m_liveAtStart = g_live;
}

InputScope::~InputScope() {
    g_failAt = 0;
    g_httpSmpSspInfo.pfnDbgCallBack = Dbg;
    g_httpSmpSspInfo.ulDebugSwitch.store(0, std::memory_order_relaxed);
    if (g_live != m_liveAtStart) {
        std::fprintf(stderr, "fuzz host: %zu host blocks of the input not given back\n",
                     g_live - m_liveAtStart);
        std::abort();
    }
}

HttpCodecContextData *Context(int which) {
    static Host host;
    return host.ctx[which % kContexts];
}

}  // namespace zorfuzz
