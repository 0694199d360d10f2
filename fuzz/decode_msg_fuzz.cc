// A message head decoded as a request and as a response with both codec contexts; when the head
// decodes, the text after it goes through the body decoder as the message says (plain or
// chunked, trailers into the message).
#include <cstddef>
#include <cstdint>

#include "support/fuzz_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

namespace {

void DecodeOnce(HttpCodecContextData *ctx, const zorfuzz::ExactText &text, uint32_t bIsRequest) {
    HttpMsg *msg = nullptr;
    if (HttpApiDsmCreateMsg(&msg) != 0) return;
    // The text as the core hands it over, its bytes in the exactly sized block.
    RefString ref = {text.size(), text.data(), 1, nullptr};
    HttpSmString body = {0, nullptr};
    HttpDecodeAuxData aux = {};
    if (HttpApiDecodeMsg(ctx, &ref, bIsRequest, msg, &body, &aux) == 0 && body.ulLength != 0) {
        HttpRefStrHdl entity = nullptr;
        uint32_t finished = 0;
        uint32_t chunked = 0;
        (void)HttpApiDecodeBody(ctx, msg->pstMemCp, &body, msg, &entity, &finished, &chunked, &aux);
        HttpApiReleaseBodyRef(&entity);
    }
    HttpApiDsmReleaseMsgRef(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0x10000) return 0;
    const zorfuzz::ExactText text(data, size);
    const zorfuzz::InputScope scope(data, size, true);
    for (int c = 0; c < zorfuzz::kContexts; ++c) {
        DecodeOnce(zorfuzz::Context(c), text, 1);
        DecodeOnce(zorfuzz::Context(c), text, 0);
    }
    return 0;
}
