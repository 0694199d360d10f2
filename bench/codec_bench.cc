// The codec side by side with Debian's http-parser, in one run, on the fixed corpus of
// bench/corpus/ and on three adversarial inputs made here:
//   decode  HttpApiDecodeMsg with every header type decoded (and, for a chunked message, the
//           body through HttpApiDecodeBody), one message created and released per input;
//   peer    http_parser_execute over the same bytes with header callbacks;
//   encode  HttpApiEncodeMsg of the decoded message (as the core sends it on: chunked stays
//           chunked, the body goes separately) into a string of the system memory control;
//   memory  bytes of the decoded message's page memory (HttpApiMmGetBufMemUsedSize).
// After the usual Google Benchmark table it prints a summary: ns per message, MB/s, ratios
// ours / peer and encode / decode, ns per input byte against the realistic corpus, and the
// message memory, each with its target. Set ZOR_BENCH_CORPUS to read the corpus elsewhere.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/bench_host.h"
#include "support/peer_http_parser.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"
#include "zorhttp/service.h"

namespace {

// ---- inputs ----

struct Input {
    const char *pcName;
    uint32_t bIsRequest;
    bool bRealistic;  // part of the corpus the adversarial inputs are compared with
    std::string text;
};

std::string CorpusDir() {
    const char *pcEnv = std::getenv("ZOR_BENCH_CORPUS");
    if (pcEnv != nullptr && *pcEnv != '\0') return pcEnv;
    std::string file = __FILE__;
    const size_t at = file.find_last_of('/');
    return (at == std::string::npos ? std::string(".") : file.substr(0, at)) + "/corpus";
}

std::string ReadCorpus(const char *pcFile) {
    const std::string path = CorpusDir() + "/" + pcFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "codec_bench: cannot read %s (set ZOR_BENCH_CORPUS)\n", path.c_str());
        std::exit(2);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A request whose Connection header is a 4 KB list of 2000 tokens.
std::string LongList() {
    std::string s = "GET /list HTTP/1.1\r\nHost: a.example\r\nConnection: ";
    for (int i = 0; i < 2000; ++i) s += (i == 0) ? "k" : ",k";
    return s + "\r\n\r\n";
}

// A request head of 1000 short extension headers.
std::string ManyHeaders() {
    std::string s = "GET /many HTTP/1.1\r\nHost: a.example\r\n";
    char acLine[32];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(acLine, sizeof acLine, "X-%03d: v\r\n", i);
        s += acLine;
    }
    return s + "\r\n";
}

// A chunked POST whose body is 64 KiB sent in chunks of one byte.
std::string TinyChunks() {
    std::string s = "POST /up HTTP/1.1\r\nHost: a.example\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 65536; ++i) {
        s += "1\r\n";
        s += static_cast<char>('a' + i % 26);
        s += "\r\n";
    }
    return s + "0\r\n\r\n";
}

std::vector<Input> &Inputs() {
    static std::vector<Input> s_inputs = {
        {"get", 1, true, ReadCorpus("get_browser.http")},
        {"post", 1, true, ReadCorpus("post_chunked.http")},
        {"rsp", 0, true, ReadCorpus("rsp_200_head.http")},
        {"list2000", 1, false, LongList()},
        {"hdr1000", 1, false, ManyHeaders()},
        {"chunk64k", 1, false, TinyChunks()},
    };
    return s_inputs;
}

// ---- the stack ----

// One decoded message: the message and, for a chunked input, its body.
struct Decoded {
    HttpMsg *pstMsg = nullptr;
    HttpRefStrHdl hdlBody = nullptr;
    uint32_t bChunked = 0;
};

// The quiet host of bench/support, one codec context that decodes every header type with the
// core's page sizes (512/512), and every input as a ref string made once.
class Stack {
public:
    Stack() {
        for (const Input &in : Inputs()) {
            HttpRefStrHdl hdl = nullptr;
            if (HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(in.text.size()),
                                         reinterpret_cast<const uint8_t *>(in.text.data()),
                                         &hdl) != 0)
                std::abort();
            m_refs.push_back(hdl);
        }
    }
    ~Stack() {
        for (HttpRefStrHdl &h : m_refs) HttpApiSmReleaseRefString(&h);
    }
    HttpCodecContextData *Ctx() const { return m_ctx.Get(); }

    // Decodes input i into d; false (with the reason on stderr) when it does not decode whole.
    bool Decode(size_t i, Decoded *d, HttpDecodeAuxData *pstAux) const {
        const Input &in = Inputs()[i];
        HttpSmString stRest = {0, nullptr};
        if (HttpApiDsmCreateMsg(&d->pstMsg) != 0) return false;
        uint32_t ulRet =
            HttpApiDecodeMsg(Ctx(), m_refs[i], in.bIsRequest, d->pstMsg, &stRest, pstAux);
        if (ulRet != 0) return Fail(in, "head", ulRet);
        if (stRest.ulLength == 0) return true;
        uint32_t bFinish = 0;
        ulRet = HttpApiDecodeBody(Ctx(), d->pstMsg->pstMemCp, &stRest, d->pstMsg, &d->hdlBody,
                                  &bFinish, &d->bChunked, pstAux);
        if (ulRet != 0) return Fail(in, "body", ulRet);
        return bFinish == 1;
    }
    static void Release(Decoded *d) {
        if (d->hdlBody != nullptr) HttpApiSmReleaseRefString(&d->hdlBody);
        HttpApiDsmReleaseMsgRef(&d->pstMsg);
    }

private:
    static bool Fail(const Input &in, const char *pcWhat, uint32_t ulRet) {
        std::fprintf(stderr, "codec_bench: %s %s does not decode: 0x%08X\n", in.pcName, pcWhat,
                     static_cast<unsigned>(ulRet));
        return false;
    }
    zorbench::CodecCtx m_ctx;
    std::vector<HttpRefStrHdl> m_refs;
};

Stack &TheStack() {
    static Stack s_stack;
    return s_stack;
}

uint32_t BadValues(const HttpDecodeAuxData &stAux) {
    return static_cast<uint32_t>(__builtin_popcount(stAux.stBadValueHdrBit.aulHdrBit[0]) +
                                 __builtin_popcount(stAux.stBadValueHdrBit.aulHdrBit[1]));
}

void SetBytes(benchmark::State &state, size_t i) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Inputs()[i].text.size()));
}

// ---- measured loops (kept out of line so callgrind can count exactly them) ----

extern "C" __attribute__((noinline)) void ZorBenchDecodeLoop(benchmark::State &state, size_t i) {
    const Stack &stack = TheStack();
    for (auto _ : state) {
        Decoded d;
        HttpDecodeAuxData stAux;
        const bool bOk = stack.Decode(i, &d, &stAux);
        benchmark::DoNotOptimize(d.pstMsg);
        Stack::Release(&d);
        if (!bOk) {
            state.SkipWithError("decode failed");
            break;
        }
    }
}

extern "C" __attribute__((noinline)) void ZorBenchEncodeLoop(benchmark::State &state, HttpMsg *pstMsg,
                                                             uint32_t bChunked) {
    HttpCodecContextData *pstCtx = TheStack().Ctx();
    for (auto _ : state) {
        HttpRefStrHdl hdlOut = nullptr;
        HttpEncodeAuxData stAux = {};
        const uint32_t ulRet = HttpApiEncodeMsg(zorbench::SysMemCp(), pstCtx, pstMsg, bChunked,
                                                0xFFFFFFFFu, &hdlOut, &stAux);
        benchmark::DoNotOptimize(hdlOut);
        if (ulRet != 0) {
            state.SkipWithError("encode failed");
            break;
        }
        HttpApiSmReleaseRefString(&hdlOut);
    }
}

// Decodes input i once, untimed; false (and the run skipped) when it does not decode whole.
bool DecodeUntimed(benchmark::State &state, size_t i, Decoded *d, HttpDecodeAuxData *pstAux) {
    if (TheStack().Decode(i, d, pstAux)) return true;
    state.SkipWithError("input does not decode");
    Stack::Release(d);
    return false;
}

void BM_Decode(benchmark::State &state, size_t i) {
    Decoded d;
    HttpDecodeAuxData stAux;
    if (!DecodeUntimed(state, i, &d, &stAux)) return;
    state.counters["bad_values"] = BadValues(stAux);
    state.counters["msg_bytes"] = HttpApiMmGetBufMemUsedSize(d.pstMsg->pstMemCp);
    Stack::Release(&d);
    ZorBenchDecodeLoop(state, i);
    SetBytes(state, i);
}

// The chunked body goes in chunks of its own: a chunked message is encoded as its head.
void BM_Encode(benchmark::State &state, size_t i) {
    Decoded d;
    HttpDecodeAuxData stAux;
    if (!DecodeUntimed(state, i, &d, &stAux)) return;
    ZorBenchEncodeLoop(state, d.pstMsg, d.bChunked);
    Stack::Release(&d);
    SetBytes(state, i);
}

#if ZOR_HAVE_HTTP_PARSER

// A response of the corpus is a head alone: the peer is told so (as for a response to HEAD).
size_t PeerParse(const Input &in, zorbench::PeerHead *out) {
    return zorbench::PeerParse(in.text.data(), in.text.size(), in.bIsRequest == 1,
                               in.bIsRequest != 1, out);
}

extern "C" __attribute__((noinline)) void ZorBenchPeerLoop(benchmark::State &state, size_t i) {
    const Input &in = Inputs()[i];
    static zorbench::PeerHead s_out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PeerParse(in, &s_out));
        benchmark::DoNotOptimize(s_out.nFields);
    }
}

void BM_Peer(benchmark::State &state, size_t i) {
    const Input &in = Inputs()[i];
    static zorbench::PeerHead s_out;
    if (PeerParse(in, &s_out) != in.text.size() || !s_out.complete) {
        state.SkipWithError("the peer does not parse the input");
        return;
    }
    ZorBenchPeerLoop(state, i);
    SetBytes(state, i);
}

#endif

// ---- summary ----

// Keeps ns per iteration of every case beside the console output: CPU time (a thread that is
// preempted on a busy machine does not count the wait), the least of its repetitions
// (--benchmark_repetitions=n), the run least disturbed by the rest of the machine. With
// --benchmark_report_aggregates_only the single runs are not handed to a reporter: the median
// of the repetitions stands in for them.
class Collector : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that a saved or piped table reads as plain text.
    Collector() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            const bool bMedian = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !bMedian) continue;
            const std::string &name = r.run_name.function_name;
            std::map<std::string, double> &to = bMedian ? m_median : m_ns;
            const double ns = r.GetAdjustedCPUTime();
            auto at = to.find(name);
            if (at == to.end() || ns < at->second) to[name] = ns;
            auto it = r.counters.find("msg_bytes");
            if (it != r.counters.end()) m_mem[name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Ns(const std::string &name) const {
        auto it = m_ns.find(name);
        if (it != m_ns.end()) return it->second;
        it = m_median.find(name);
        return it == m_median.end() ? 0.0 : it->second;
    }
    double Mem(const std::string &name) const {
        auto it = m_mem.find(name);
        return it == m_mem.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_ns;
    std::map<std::string, double> m_median;
    std::map<std::string, double> m_mem;
};

double MBps(double ns, size_t bytes) { return ns > 0 ? static_cast<double>(bytes) * 1e3 / ns : 0; }

void PrintSummary(const Collector &c) {
    const std::vector<Input> &in = Inputs();
    std::printf("\n%-9s %6s | %10s %8s | %10s %8s | %7s | %10s %7s | %9s\n", "input", "bytes",
                "decode ns", "MB/s", "peer ns", "MB/s", "ours/pr", "encode ns", "enc/dec",
                "msg bytes");
    double realNs = 0;
    size_t realBytes = 0;
    for (const Input &x : in) {
        const std::string n = x.pcName;
        const double dec = c.Ns("decode/" + n), peer = c.Ns("peer/" + n), enc = c.Ns("encode/" + n);
        std::printf("%-9s %6zu | %10.0f %8.1f | %10.0f %8.1f | %6.2fx | %10.0f %6.2fx | %9.0f\n",
                    x.pcName, x.text.size(), dec, MBps(dec, x.text.size()), peer,
                    MBps(peer, x.text.size()), peer > 0 ? dec / peer : 0.0, enc,
                    dec > 0 ? enc / dec : 0.0, c.Mem("decode/" + n));
        if (x.bRealistic && dec > 0) {
            realNs += dec;
            realBytes += x.text.size();
        }
    }
    const double realPerByte = realBytes != 0 ? realNs / static_cast<double>(realBytes) : 0;
    std::printf("\nTargets: ours/peer <= 1.00x for the request heads; enc/dec <= 0.50x; "
                "msg bytes of get <= 4096\n");
    std::printf("Decode ns per input byte (realistic corpus %.2f ns/B; adversarial within 4x):\n",
                realPerByte);
    for (const Input &x : in) {
        if (x.bRealistic) continue;
        const double perByte =
            c.Ns("decode/" + std::string(x.pcName)) / static_cast<double>(x.text.size());
        std::printf("  %-9s %6.2f ns/B  %5.2fx\n", x.pcName, perByte,
                    realPerByte > 0 ? perByte / realPerByte : 0.0);
    }
}

// ZOR_BENCH_ITERS=n runs every case exactly n times (for instruction counts under callgrind).
void RegisterAll() {
    const char *pcIters = std::getenv("ZOR_BENCH_ITERS");
    const long lIters = pcIters != nullptr ? std::strtol(pcIters, nullptr, 10) : 0;
    const std::vector<Input> &in = Inputs();
    std::vector<benchmark::internal::Benchmark *> all;
    for (size_t i = 0; i < in.size(); ++i) {
        const std::string n = in[i].pcName;
        all.push_back(benchmark::RegisterBenchmark(("decode/" + n).c_str(), BM_Decode, i));
#if ZOR_HAVE_HTTP_PARSER
        all.push_back(benchmark::RegisterBenchmark(("peer/" + n).c_str(), BM_Peer, i));
#endif
        all.push_back(benchmark::RegisterBenchmark(("encode/" + n).c_str(), BM_Encode, i));
    }
    if (lIters > 0)
        for (benchmark::internal::Benchmark *b : all) b->Iterations(lIters);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintSummary(collector);
    benchmark::Shutdown();
    return 0;
}
