// Round trip of the whole codec: any input that decodes as a request or as a response (every
// header type decoded) encodes with the framing it came with, the encoded text decodes again to
// an equal typed model, and a second encode gives the same bytes. Any mismatch aborts with the
// step that failed, the differences and both texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fuzz_host.h"
#include "support/round_trip.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

namespace {

void Report(const char *what, const std::string &text) {
    std::fprintf(stderr, "---- %s (%zu bytes) ----\n", what, text.size());
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fprintf(stderr, "\n");
}

void RoundTripOnce(const zorfuzz::ExactText &text, uint32_t bIsRequest) {
    HttpCodecContextData *ctx = zorfuzz::Context(0);  // decodes every header type
    HttpMsg *msg = nullptr;
    HttpDecodeAuxData aux = {};
    if (zorfuzz::DecodeText(ctx, text.data(), text.size(), bIsRequest, &msg, &aux) == 0) {
        const zorfuzz::RoundTripResult r = zorfuzz::RoundTrip(ctx, msg);
        if (!r.fault.empty()) {
            std::fprintf(stderr, "round trip of a %s failed: %s\n", bIsRequest ? "request" : "response",
                         r.fault.c_str());
            Report("input", std::string(reinterpret_cast<const char *>(text.data()), text.size()));
            Report("encode(m)", r.first);
            if (!r.second.empty()) Report("encode(decode(encode(m)))", r.second);
            std::abort();
        }
    }
    HttpApiDsmReleaseMsgRef(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0x10000) return 0;
    const zorfuzz::ExactText text(data, size);
    const zorfuzz::InputScope scope(data, size, false);
    RoundTripOnce(text, 1);
    RoundTripOnce(text, 0);
    return 0;
}
