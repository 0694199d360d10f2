// A chunked body with its trailers, decoded into a fresh message's header container with both
// codec contexts.
#include <cstddef>
#include <cstdint>

#include "support/fuzz_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0x10000) return 0;
    const zorfuzz::ExactText text(data, size);
    const zorfuzz::InputScope scope(data, size, true);
    const HttpSmString span = text.Span();
    for (int c = 0; c < zorfuzz::kContexts; ++c) {
        HttpCodecContextData *ctx = zorfuzz::Context(c);  // the host first
        HttpMsg *msg = nullptr;
        if (HttpApiDsmCreateMsg(&msg) != 0) return 0;
        HttpRefStrHdl entity = nullptr;
        uint32_t finished = 0;
        HttpDecodeAuxData aux = {};
        (void)HttpApiDecodeChunkBody(ctx, msg->pstMemCp, &span, &msg->stHeader, &entity, &finished,
                                     &aux);
        HttpApiReleaseBodyRef(&entity);
        HttpApiDsmReleaseMsgRef(&msg);
    }
    return 0;
}
