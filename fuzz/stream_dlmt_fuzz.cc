// The stream delimiter's framing fed a stream split at fuzzer-chosen points: the bytes taken
// never exceed what was given and sum to what the units hold, and the split stream gives
// the same messages, ends and refusal as the stream fed whole (and as fed one byte at a time).
//
// Input: byte 0 chooses the side (bit 0 server), whole-message mode (bit 1) and the method a
// response answers (bits 2-3: GET, HEAD, CONNECT, POST); byte 1 the number of cuts (low 4 bits),
// followed by that many gap bytes; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/cm/dlmt_driver.h"

namespace {

bool SameFraming(const zortest::DlmtRun &a, const zortest::DlmtRun &b) {
    return a.messages == b.messages && a.ends == b.ends && (a.ulErr != 0) == (b.ulErr != 0) &&
           a.bCloseMode == b.bCloseMode && (a.ulErr != 0 || a.taken == b.taken);
}

void Check(const zortest::DlmtRun &run, size_t size) {
    if (run.ulErr == 0xDEADu || run.taken > size) std::abort();  // more taken than given
    size_t sum = 0;
    for (const auto &b : run.blocks) sum += b.take;
    if (sum != run.taken) std::abort();
    // Each message ends where the stream has been taken to.
    if (!run.ends.empty() && run.ends.back() > run.taken) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 0x20000) return 0;
    constexpr uint32_t kMethods[4] = {3, 4, 9, 5};
    zortest::DlmtFeed feed;
    feed.bServer = (data[0] & 1) != 0;
    feed.bWholeCl = (data[0] & 2) != 0;
    feed.methods.assign(8, kMethods[(data[0] >> 2) & 3]);
    feed.ulMaxChunkSize = 1u << 16;
    size_t nCuts = data[1] & 15;
    size_t at = 2;
    std::vector<size_t> gaps;
    for (; nCuts > 0 && at < size; --nCuts) gaps.push_back(data[at++]);
    const std::string stream(reinterpret_cast<const char *>(data + at), size - at);
    std::vector<size_t> cuts;
    size_t pos = 0;
    for (size_t g : gaps) {
        pos += g + 1;
        if (pos >= stream.size()) break;
        cuts.push_back(pos);
    }
    const zortest::DlmtRun whole = zortest::RunDlmt(feed, stream, {});
    const zortest::DlmtRun split = zortest::RunDlmt(feed, stream, cuts);
    Check(whole, stream.size());
    Check(split, stream.size());
    if (!SameFraming(whole, split)) std::abort();
    if (stream.size() <= 512) {
        std::vector<size_t> every;
        for (size_t i = 1; i < stream.size(); ++i) every.push_back(i);
        const zortest::DlmtRun bytes = zortest::RunDlmt(feed, stream, every);
        Check(bytes, stream.size());
        if (!SameFraming(whole, bytes)) std::abort();
    }
    return 0;
}
