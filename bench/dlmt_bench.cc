// The stream delimiter's framing beside http-parser, in one run, on the heads of bench/corpus/
// (the POST with its chunked body) and on a 64 KiB chunked body sent in 1-byte and in 16 KiB
// chunks. The summary gives framing / peer per input (target: at most 0.25x) and the cost per
// body byte of the 1-byte chunks against the 16 KiB chunks (target: at most 4x).
// Set ZOR_BENCH_CORPUS to read the corpus elsewhere.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/cm/dlmt_cm_host.h"
#include "cm_dlmt.h"
#include "support/bench_host.h"
#if ZOR_HAVE_HTTP_PARSER
#include "support/peer_http_parser.h"
#endif

namespace {

struct Input {
    const char *pcName;
    bool bRequest;
    bool bHead;  // a corpus head (compared with the peer)
    std::string text;
    size_t ulBody;  // body bytes (the chunk rows)
};

std::string ReadCorpus(const char *pcFile) {
    const char *pcEnv = std::getenv("ZOR_BENCH_CORPUS");
    std::string dir = (pcEnv != nullptr && *pcEnv != '\0') ? pcEnv : __FILE__;
    if (pcEnv == nullptr || *pcEnv == '\0') dir = dir.substr(0, dir.find_last_of('/')) + "/corpus";
    std::ifstream in(dir + "/" + pcFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dlmt_bench: cannot read %s/%s (set ZOR_BENCH_CORPUS)\n", dir.c_str(), pcFile);
        std::exit(2);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A chunked POST of a 64 KiB body in chunks of `chunk` bytes.
std::string Chunked(size_t chunk) {
    std::string s = "POST /up HTTP/1.1\r\nHost: a.example\r\nTransfer-Encoding: chunked\r\n\r\n";
    char acSize[16];
    for (size_t done = 0; done < 65536; done += chunk) {
        std::snprintf(acSize, sizeof acSize, "%zx\r\n", chunk);
        s += acSize;
        s.append(chunk, 'a');
        s += "\r\n";
    }
    return s + "0\r\n\r\n";
}

std::vector<Input> &Inputs() {
    static std::vector<Input> s_inputs = {
        {"get", true, true, ReadCorpus("get_browser.http"), 0},
        {"post", true, true, ReadCorpus("post_chunked.http"), 0},
        {"rsp", false, true, ReadCorpus("rsp_200_head.http"), 0},
        {"chunk1", true, false, Chunked(1), 65536},
        {"chunk16k", true, false, Chunked(16384), 65536},
    };
    return s_inputs;
}

// Frames the text as one link's bytes handed in whole: units are cut until none is left; the
// no-op host copies each unit once, as the block's bytes are copied.
extern "C" __attribute__((noinline)) size_t ZorBenchFrame(const Input &in, HttpCmDlmtInfo *st,
                                                          uint8_t *pucBlk) {
    HttpCmDlmtResetState(st, 0x40000000u, 1u << 20);
    if (in.bRequest) st->ulFlags |= HTTP_CM_DLMT_FLAG_SERVER;
    const auto *p = reinterpret_cast<const uint8_t *>(in.text.data());
    size_t left = in.text.size();
    size_t taken = 0;
    while (left > 0) {
        HttpCmDlmtUnit unit;
        if (HttpCmDlmtFrame(st, 3, 0, static_cast<uint32_t>(left), p, &unit) != 0 || unit.ulTakeLen == 0)
            break;
        std::memcpy(pucBlk, p + unit.ulBlkOffset, unit.ulTakeLen - unit.ulBlkOffset);
        p += unit.ulTakeLen;
        left -= unit.ulTakeLen;
        taken += unit.ulTakeLen;
        if ((st->ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0) break;
    }
    return taken;
}

void BM_Frame(benchmark::State &state, size_t i) {
    const Input &in = Inputs()[i];
    static HttpCmDlmtInfo s_st;
    static std::vector<uint8_t> s_blk(1u << 20);
    // A head that leaves bytes behind is a corpus response: its body is not in the text.
    const size_t want = ZorBenchFrame(in, &s_st, s_blk.data());
    if (want == 0 || (in.bRequest && want != in.text.size())) {
        state.SkipWithError("the delimiter does not frame the input");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ZorBenchFrame(in, &s_st, s_blk.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
}

// The same through HttpApiCmLiStreamDelimiter on a link of a connection manager whose host
// callbacks do nothing: a block from the pool and a ref string from the host per unit, both
// released again (as the data indication would pass them on). Each round frames the text as a
// fresh message of the link.
extern "C" __attribute__((noinline)) size_t ZorBenchEntry(const Input &in, HttpCmCtx *x, HttpCmCb *b) {
    const auto *p = reinterpret_cast<const uint8_t *>(in.text.data());
    uint32_t left = static_cast<uint32_t>(in.text.size());
    size_t taken = 0;
    while (left > 0) {
        uint32_t recv = 0, expect = 0;
        if (HttpApiCmLiStreamDelimiter(0, b->ulHttpCmCbId, zortest::kDlmtTpt, left, p, &recv, &expect) != 0 ||
            recv == 0)
            break;
        HttpCmMsgBlk *k = HttpCmNodeOwner<HttpCmMsgBlk>(b->stMsgBlkList.pstHead);
        static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
        p += recv;
        left -= recv;
        taken += recv;
        HttpCmMsgCb *m = b->pstRecvMsgCb;
        if ((m->stDlmtInfo.ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0) break;
    }
    // The next round is a new message: its state starts afresh (no message is made or freed).
    HttpCmMsgCb *m = b->pstRecvMsgCb;
    HttpCmDlmtResetState(&m->stDlmtInfo, x->ulMaxCLVal, x->ulMaxChunkSize);
    if (in.bRequest) m->stDlmtInfo.ulFlags |= HTTP_CM_DLMT_FLAG_SERVER;
    return taken;
}

void BM_Entry(benchmark::State &state, size_t i) {
    const Input &in = Inputs()[i];
    HttpCmCtx *x = zortest::DlmtCm([] { zorbench::RegisterHost(); });
    x->ulMaxChunkSize = 1u << 20;
    HttpCmCb *b = zortest::DlmtLink(x, in.bRequest, 3);
    const size_t want = ZorBenchEntry(in, x, b);
    if (want == 0 || (in.bRequest && want != in.text.size())) {
        state.SkipWithError("the delimiter does not frame the input");
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(ZorBenchEntry(in, x, b));
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
    }
    static_cast<void>(HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DESTROY));
}

#if ZOR_HAVE_HTTP_PARSER
void BM_Peer(benchmark::State &state, size_t i) {
    const Input &in = Inputs()[i];
    static zorbench::PeerHead s_out;
    if (zorbench::PeerParse(in.text.data(), in.text.size(), in.bRequest, !in.bRequest, &s_out) !=
        in.text.size()) {
        state.SkipWithError("the peer does not parse the input");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            zorbench::PeerParse(in.text.data(), in.text.size(), in.bRequest, !in.bRequest, &s_out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
}
#endif

// Keeps the least CPU time per iteration of each row: of its repetitions, or their median when
// only aggregates are reported.
class Least : public benchmark::ConsoleReporter {
public:
    Least() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            const bool bMedian = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || (r.run_type != Run::RT_Iteration && !bMedian)) continue;
            const double ns = r.GetAdjustedCPUTime();
            auto at = m_ns.find(r.run_name.function_name);
            if (at == m_ns.end() || ns < at->second) m_ns[r.run_name.function_name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Ns(const std::string &name) const {
        auto it = m_ns.find(name);
        return it == m_ns.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_ns;
};

void PrintSummary(const Least &c) {
    std::printf("\n%-9s %6s | %10s | %10s | %10s | %8s | %8s\n", "input", "bytes", "frame ns", "entry ns",
                "peer ns", "frm/peer", "ent/peer");
    for (const Input &x : Inputs()) {
        const double f = c.Ns(std::string("frame/") + x.pcName);
        const double e = c.Ns(std::string("entry/") + x.pcName);
        const double p = c.Ns(std::string("peer/") + x.pcName);
        std::printf("%-9s %6zu | %10.1f | %10.1f | %10.1f | %7.3fx | %7.3fx\n", x.pcName, x.text.size(), f, e, p,
                    p > 0 ? f / p : 0.0, p > 0 ? e / p : 0.0);
    }
    const double one = c.Ns("entry/chunk1"), big = c.Ns("entry/chunk16k");
    std::printf("\nTargets: frm/peer <= 0.25x for the corpus heads; 1-byte chunks <= 4x per body "
                "byte of 16 KiB chunks\n");
    std::printf("Per body byte through the entry: 1-byte chunks %.3f ns, 16 KiB chunks %.3f ns: %.1fx\n", one / 65536.0,
                big / 65536.0, big > 0 ? one / big : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // ZOR_BENCH_ITERS=n runs every row exactly n times (for instruction counts under callgrind).
    const char *pcIters = std::getenv("ZOR_BENCH_ITERS");
    const long lIters = pcIters != nullptr ? std::strtol(pcIters, nullptr, 10) : 0;
    std::vector<benchmark::internal::Benchmark *> all;
    for (size_t i = 0; i < Inputs().size(); ++i) {
        const std::string n = Inputs()[i].pcName;
        all.push_back(benchmark::RegisterBenchmark(("frame/" + n).c_str(), BM_Frame, i));
        all.push_back(benchmark::RegisterBenchmark(("entry/" + n).c_str(), BM_Entry, i));
#if ZOR_HAVE_HTTP_PARSER
        all.push_back(benchmark::RegisterBenchmark(("peer/" + n).c_str(), BM_Peer, i));
#endif
    }
    if (lIters > 0)
        for (benchmark::internal::Benchmark *b : all) b->Iterations(lIters);
    Least least;
    benchmark::RunSpecifiedBenchmarks(&least);
    PrintSummary(least);
    benchmark::Shutdown();
    return 0;
}
