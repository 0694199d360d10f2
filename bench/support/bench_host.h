// The host every benchmark program uses: the service table over malloc with no log, debug
// print or trace registered (a quiet production host), and codec contexts with the core's page
// sizes (512/512).
#ifndef ZOR_BENCH_SUPPORT_BENCH_HOST_H
#define ZOR_BENCH_SUPPORT_BENCH_HOST_H

#include "zorhttp/codec.h"
#include "zorhttp/service.h"

namespace zorbench {

// Header type t is bit t - 1: types 2 to 41, every type the decoder knows.
inline constexpr HttpHdrBit kAllHdrTypes = {{0xFFFFFFFEu, 0x000001FFu}};
inline constexpr HttpHdrBit kNoHdrTypes = {{0, 0}};

// Registers the service table once (later calls do nothing); aborts on failure.
void RegisterHost();

// Registers the service table with the given allocator (malloc without them), timer groups whose
// timers never expire and context hooks that do nothing: a one-thread host for benchmarks that
// run the transaction core or the connection manager. Aborts on failure; may be called again.
void RegisterTimerlessHost(HttpSspMemAllocFunc pfnAlloc = nullptr, HttpSspMemFreeFunc pfnFree = nullptr);

// The system memory control (blocks from the host, each freed on release). Encoded messages
// are made from it: a string made in the message's own page memory would stay there until the
// message goes, so a loop of encodes would fill the memory and time its page allocations.
HttpMemCp *SysMemCp();

// A codec context that decodes stNeed, made by HttpApiCodecCtxInit(512, 512, ...) after
// RegisterHost(); released with the object.
class CodecCtx {
public:
    explicit CodecCtx(const HttpHdrBit &stNeed = kAllHdrTypes);
    ~CodecCtx();
    CodecCtx(const CodecCtx &) = delete;
    CodecCtx &operator=(const CodecCtx &) = delete;
    HttpCodecContextData *Get() const { return m_ctx; }

private:
    HttpCodecContextData *m_ctx = nullptr;
};

}  // namespace zorbench

#endif
