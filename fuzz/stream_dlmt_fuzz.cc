// The stream delimiter's framing fed a stream split at fuzzer-chosen points: the bytes taken
// never exceed what was given and sum to what the units hold, and the split stream gives
// the same messages, ends and refusal as the stream fed whole (and as fed one byte at a time).
// Then the same split stream goes through HttpApiCmLiStreamDelimiter and
// HttpApiCmLiStreamDelimiterExt on two links of a connection manager: both take the same
// counts, the same as the framing alone.
//
// Input: byte 0 chooses the side (bit 0 server), whole-message mode (bit 1) and the method a
// response answers (bits 2-3: GET, HEAD, CONNECT, POST); byte 1 the number of cuts (low 4 bits),
// followed by that many gap bytes; the rest is the stream.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/cm/dlmt_driver.h"
#include "../tests/cm/dlmt_cm_host.h"
#include "support/fuzz_host.h"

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

// Each call's count; a server request is answered (freed) once whole, as the core would.
std::vector<uint32_t> RunEntry(HttpCmCtx *x, HttpCmCb *b, bool bExt, const std::string &stream,
                               const std::vector<size_t> &cuts, bool *pbErr) {
    std::vector<uint32_t> takes;
    *pbErr = false;
    zortest::FeedPieces(stream, cuts, [&](const std::string &held) -> int64_t {
        uint32_t recv = 0, expect = 0;
        const auto *p = reinterpret_cast<const uint8_t *>(held.data());
        const auto n = static_cast<uint32_t>(held.size());
        const uint32_t ret = bExt ? HttpApiCmLiStreamDelimiterExt(0, b->ulHttpCmCbId, zortest::kDlmtTpt, n, p, &recv, &expect)
                                  : HttpApiCmLiStreamDelimiter(0, b->ulHttpCmCbId, zortest::kDlmtTpt, n, p, &recv, &expect);
        if (ret != 0) {
            *pbErr = true;
            return -1;
        }
        if (recv > n || expect != 0) std::abort();
        if (recv == 0) return 0;
        takes.push_back(recv);
        while (b->stMsgBlkList.pstHead != nullptr)
            static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, HttpCmNodeOwner<HttpCmMsgBlk>(b->stMsgBlkList.pstHead)));
        HttpCmMsgCb *m = b->pstRecvMsgCb;
        if (!bExt && m != nullptr && (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0 &&
            (m->stDlmtInfo.ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0 && m->stDlmtInfo.bIsConnClose != 1)
            static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
        return recv;
    });
    return takes;
}

void CheckEntries(const zortest::DlmtFeed &feed, uint32_t enMethod, const std::string &stream,
                  const std::vector<size_t> &cuts, const zortest::DlmtRun &ref) {
    HttpCmCtx *x = zortest::DlmtCm([] { static_cast<void>(zorfuzz::Context(0)); });
    HttpCmCb *main = zortest::DlmtLink(x, feed.bServer, enMethod);
    HttpCmCb *ext = zortest::DlmtLink(x, feed.bServer, enMethod);
    x->bIsDelimitCmpltMsgCL = feed.bWholeCl ? 1 : 0;
    bool bMainErr = false, bExtErr = false;
    const std::vector<uint32_t> a = RunEntry(x, main, false, stream, cuts, &bMainErr);
    const std::vector<uint32_t> e = RunEntry(x, ext, true, stream, cuts, &bExtErr);
    std::vector<uint32_t> r;
    for (const auto &blk : ref.blocks) r.push_back(blk.take);
    if (a != e || bMainErr != bExtErr) std::abort();  // the two delimiters disagree
    // Past a request that closes the link the entries take what follows without framing it;
    // a client link has eight requests to answer.
    std::string lower = stream;
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool bMayClose = feed.bServer && lower.find("close") != std::string::npos;
    if (!bMayClose && ref.messages.size() < 8 && (a != r || bMainErr != (ref.ulErr != 0))) std::abort();
    static_cast<void>(HttpCmResetCmCb(x, main, HTTP_CM_FSM_EVT_DESTROY));
    static_cast<void>(HttpCmResetCmCb(x, ext, HTTP_CM_FSM_EVT_DESTROY));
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
    CheckEntries(feed, kMethods[(data[0] >> 2) & 3], stream, cuts, split);
    if (stream.size() <= 512) {
        std::vector<size_t> every;
        for (size_t i = 1; i < stream.size(); ++i) every.push_back(i);
        const zortest::DlmtRun bytes = zortest::RunDlmt(feed, stream, every);
        Check(bytes, stream.size());
        if (!SameFraming(whole, bytes)) std::abort();
    }
    return 0;
}
