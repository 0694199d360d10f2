// A request-URI text alone, decoded into a caller's URI record from a page memory.
#include <cstddef>
#include <cstdint>

#include "support/fuzz_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0x10000) return 0;
    const zorfuzz::ExactText text(data, size);
    const zorfuzz::InputScope scope(data, size, true);
    const HttpSmString span = text.Span();
    HttpCodecContextData *ctx = zorfuzz::Context(0);  // the host first
    HttpMemCp *mem = nullptr;
    if (HttpApiMmUsrCreateBufMem(512, 512, &mem) != 0) return 0;
    HttpUri uri;
    HttpDecodeAuxData aux = {};
    (void)HttpApiDecodeReqUri(ctx, mem, &span, &uri, &aux);
    (void)HttpApiMmUsrReleaseBufMem(&mem);
    return 0;
}
