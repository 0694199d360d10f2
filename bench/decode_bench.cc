// Decoding message heads: a fixed corpus of browser-like requests and typical server responses
// through HttpApiDecodeMsg (every header type decoded, and every header kept as text), and the
// same bytes through Debian's http-parser with header callbacks, so both figures come from one
// run. Each reports bytes/s and messages/s (msgs/s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/bench_host.h"
#include "support/peer_http_parser.h"
#include "zorhttp/codec.h"
#include "zorhttp/service.h"

namespace {

// ---- the corpus ----

struct Head {
    const char *pcName;
    uint32_t bIsRequest;
    const char *pcText;
};

// Requests as current browsers and clients send them: a dozen or more headers each.
const Head kRequests[] = {
    {"navigate", 1,
     "GET /search?q=http+stack&lang=en HTTP/1.1\r\n"
     "Host: www.example.org\r\n"
     "Connection: keep-alive\r\n"
     "Cache-Control: max-age=0\r\n"
     "sec-ch-ua: \"Chromium\";v=\"124\", \"Google Chrome\";v=\"124\", \"Not-A.Brand\";v=\"99\"\r\n"
     "sec-ch-ua-mobile: ?0\r\n"
     "sec-ch-ua-platform: \"Linux\"\r\n"
     "Upgrade-Insecure-Requests: 1\r\n"
     "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/124.0.0.0 Safari/537.36\r\n"
     "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
     "image/apng,*/*;q=0.8,application/signed-exchange;v=b3;q=0.7\r\n"
     "Sec-Fetch-Site: same-origin\r\n"
     "Sec-Fetch-Mode: navigate\r\n"
     "Sec-Fetch-User: ?1\r\n"
     "Sec-Fetch-Dest: document\r\n"
     "Referer: https://www.example.org/\r\n"
     "Accept-Encoding: gzip, deflate, br, zstd\r\n"
     "Accept-Language: en-GB,en;q=0.9,de;q=0.8\r\n"
     "Cookie: session=4f2a9c01d3; theme=dark; consent=1\r\n"
     "\r\n"},
    {"conditional", 1,
     "GET /static/css/site.4c1d9e.css HTTP/1.1\r\n"
     "Host: static.example.org\r\n"
     "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:126.0) Gecko/20100101 Firefox/126.0\r\n"
     "Accept: text/css,*/*;q=0.1\r\n"
     "Accept-Language: en-US,en;q=0.5\r\n"
     "Accept-Encoding: gzip, deflate, br\r\n"
     "Referer: https://www.example.org/news/2024/05/\r\n"
     "Connection: keep-alive\r\n"
     "Sec-Fetch-Dest: style\r\n"
     "Sec-Fetch-Mode: no-cors\r\n"
     "Sec-Fetch-Site: same-site\r\n"
     "If-Modified-Since: Tue, 14 May 2024 08:12:31 GMT\r\n"
     "If-None-Match: \"5e1f-61a2b3c4\"\r\n"
     "Cache-Control: max-age=0\r\n"
     "TE: trailers\r\n"
     "\r\n"},
    {"xhr_post", 1,
     "POST /api/v2/items?batch=1 HTTP/1.1\r\n"
     "Host: api.example.org:8443\r\n"
     "Connection: keep-alive\r\n"
     "Content-Length: 348\r\n"
     "sec-ch-ua-platform: \"Windows\"\r\n"
     "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.c2lnbmF0dXJl\r\n"
     "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
     "Gecko) Chrome/124.0.0.0 Safari/537.36 Edg/124.0.0.0\r\n"
     "Content-Type: application/json; charset=utf-8\r\n"
     "Accept: application/json, text/plain, */*\r\n"
     "Origin: https://app.example.org\r\n"
     "Sec-Fetch-Site: same-site\r\n"
     "Sec-Fetch-Mode: cors\r\n"
     "Sec-Fetch-Dest: empty\r\n"
     "Referer: https://app.example.org/\r\n"
     "Accept-Encoding: gzip, deflate, br\r\n"
     "Accept-Language: en-US,en;q=0.9\r\n"
     "\r\n"},
    {"image", 1,
     "GET /img/hero-1280.webp HTTP/1.1\r\n"
     "Host: cdn.example.net\r\n"
     "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, "
     "like Gecko) Version/17.4.1 Safari/605.1.15\r\n"
     "Accept: image/webp,image/avif,image/jxl,image/heic,image/heic-sequence,video/*;q=0.8,"
     "image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5\r\n"
     "Accept-Language: en-GB,en;q=0.9\r\n"
     "Accept-Encoding: gzip, deflate, br\r\n"
     "Referer: https://www.example.org/\r\n"
     "Connection: keep-alive\r\n"
     "Sec-Fetch-Dest: image\r\n"
     "Sec-Fetch-Mode: no-cors\r\n"
     "Sec-Fetch-Site: cross-site\r\n"
     "Range: bytes=0-65535\r\n"
     "Pragma: no-cache\r\n"
     "\r\n"},
};

// Responses as typical servers send them.
const Head kResponses[] = {
    {"html_200", 0,
     "HTTP/1.1 200 OK\r\n"
     "Date: Tue, 14 May 2024 08:12:32 GMT\r\n"
     "Server: example-httpd/2.4.58 (Unix)\r\n"
     "Content-Type: text/html; charset=UTF-8\r\n"
     "Content-Length: 48213\r\n"
     "Connection: keep-alive\r\n"
     "Last-Modified: Mon, 13 May 2024 17:40:05 GMT\r\n"
     "ETag: \"bc55-6184f3e2a1b40\"\r\n"
     "Cache-Control: public, max-age=300, must-revalidate\r\n"
     "Vary: Accept-Encoding, Cookie\r\n"
     "Content-Encoding: gzip\r\n"
     "Accept-Ranges: bytes\r\n"
     "Strict-Transport-Security: max-age=31536000; includeSubDomains\r\n"
     "X-Content-Type-Options: nosniff\r\n"
     "Set-Cookie: session=4f2a9c01d3; Path=/; Secure\r\n"
     "\r\n"},
    {"not_modified", 0,
     "HTTP/1.1 304 Not Modified\r\n"
     "Date: Tue, 14 May 2024 08:12:33 GMT\r\n"
     "Server: example-httpd/2.4.58 (Unix)\r\n"
     "Connection: keep-alive\r\n"
     "ETag: \"5e1f-61a2b3c4\"\r\n"
     "Expires: Wed, 15 May 2024 08:12:33 GMT\r\n"
     "Cache-Control: max-age=86400\r\n"
     "Age: 120\r\n"
     "Vary: Accept-Encoding\r\n"
     "\r\n"},
    {"redirect", 0,
     "HTTP/1.1 301 Moved Permanently\r\n"
     "Date: Tue, 14 May 2024 08:12:33 GMT\r\n"
     "Server: example-httpd/2.4.58 (Unix)\r\n"
     "Location: https://www.example.org/news/2024/05/\r\n"
     "Content-Type: text/html; charset=iso-8859-1\r\n"
     "Content-Length: 245\r\n"
     "Cache-Control: max-age=3600\r\n"
     "Expires: Tue, 14 May 2024 09:12:33 GMT\r\n"
     "Connection: close\r\n"
     "\r\n"},
    {"json_chunked", 0,
     "HTTP/1.1 200 OK\r\n"
     "Date: Tue, 14 May 2024 08:12:34 GMT\r\n"
     "Content-Type: application/json; charset=utf-8\r\n"
     "Transfer-Encoding: chunked\r\n"
     "Connection: keep-alive\r\n"
     "Cache-Control: no-cache, no-store, must-revalidate\r\n"
     "Pragma: no-cache\r\n"
     "Vary: Origin, Accept-Encoding\r\n"
     "Access-Control-Allow-Origin: https://app.example.org\r\n"
     "Access-Control-Allow-Credentials: true\r\n"
     "X-Request-Id: 7d2f1c0e-8a3b-4e5f-9c6d-1b2a3f4e5d6c\r\n"
     "Content-Encoding: br\r\n"
     "\r\n"},
};

struct Corpus {
    std::vector<const Head *> heads;
    uint64_t ulBytes = 0;
};

template <size_t N>
Corpus MakeCorpus(const Head (&a)[N], const Head *extra = nullptr, size_t nExtra = 0) {
    Corpus c;
    for (const Head &h : a) c.heads.push_back(&h);
    for (size_t i = 0; i < nExtra; ++i) c.heads.push_back(&extra[i]);
    for (const Head *h : c.heads) c.ulBytes += std::strlen(h->pcText);
    return c;
}

const Corpus &Set(int64_t which) {
    static const Corpus kSets[] = {
        MakeCorpus(kRequests),
        MakeCorpus(kResponses),
        MakeCorpus(kRequests, kResponses, sizeof kResponses / sizeof kResponses[0]),
    };
    return kSets[which];
}
const char *const kSetNames[] = {"requests", "responses", "mixed"};

void Report(benchmark::State &state, const Corpus &c) {
    const auto n = static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(n * static_cast<int64_t>(c.ulBytes));
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(n * c.heads.size()),
                                                  benchmark::Counter::kIsRate);
    state.SetLabel(kSetNames[state.range(0)]);
}

// ---- the stack ----

enum Mode { kTyped = 0, kRaw = 1 };

// The quiet host of bench/support and one codec context per mode with the core's page sizes;
// every corpus text is a ref string made once.
class Stack {
public:
    Stack() {
        for (int s = 0; s < 3; ++s) {
            for (const Head *h : Set(s).heads) {
                HttpRefStrHdl hdl = nullptr;
                if (HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(std::strlen(h->pcText)),
                                             reinterpret_cast<const uint8_t *>(h->pcText),
                                             &hdl) != 0)
                    std::abort();
                m_refs[s].push_back(hdl);
            }
        }
        Check();
    }
    ~Stack() {
        for (auto &v : m_refs)
            for (HttpRefStrHdl &h : v) HttpApiSmReleaseRefString(&h);
    }
    HttpCodecContextData *Ctx(int mode) const { return m_ctx[mode].Get(); }
    const std::vector<HttpRefStrHdl> &Refs(int64_t set) const { return m_refs[set]; }
    // Header lines of the corpus whose value did not decode (a value decoder still missing
    // shows up here rather than as a silent speed-up).
    uint32_t BadValues(int64_t set) const { return m_bad[set]; }

private:
    // Every head must decode whole, with nothing left after the empty line.
    void Check() {
        for (int s = 0; s < 3; ++s) {
            const Corpus &c = Set(s);
            for (size_t i = 0; i < c.heads.size(); ++i) {
                HttpMsg *pstMsg = nullptr;
                HttpSmString stBody = {0, nullptr};
                HttpDecodeAuxData stAux;
                if (HttpApiDsmCreateMsg(&pstMsg) != 0) std::abort();
                const uint32_t ulRet = HttpApiDecodeMsg(Ctx(kTyped), m_refs[s][i],
                                                        c.heads[i]->bIsRequest, pstMsg, &stBody,
                                                        &stAux);
                if (ulRet != 0 || stBody.ulLength != 0) {
                    std::fprintf(stderr, "decode_bench: corpus head %s does not decode: 0x%08X\n",
                                 c.heads[i]->pcName, static_cast<unsigned>(ulRet));
                    std::abort();
                }
                for (uint32_t t = 1; t <= 64; ++t)
                    m_bad[s] += (stAux.stBadValueHdrBit.aulHdrBit[(t - 1) / 32] >> ((t - 1) % 32)) & 1u;
                HttpApiDsmReleaseMsgRef(&pstMsg);
            }
        }
    }
    zorbench::CodecCtx m_ctx[2] = {zorbench::CodecCtx(zorbench::kAllHdrTypes),
                                   zorbench::CodecCtx(zorbench::kNoHdrTypes)};
    std::vector<HttpRefStrHdl> m_refs[3];
    uint32_t m_bad[3] = {};
};

Stack &TheStack() {
    static Stack s_stack;
    return s_stack;
}

// One message per head, as the core does it: create, decode the head, release.
void BM_ZorDecodeMsg(benchmark::State &state) {
    Stack &stack = TheStack();
    const Corpus &c = Set(state.range(0));
    const auto &refs = stack.Refs(state.range(0));
    HttpCodecContextData *pstCtx = stack.Ctx(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        for (size_t i = 0; i < refs.size(); ++i) {
            HttpMsg *pstMsg = nullptr;
            HttpSmString stBody = {0, nullptr};
            HttpDecodeAuxData stAux;
            if (HttpApiDsmCreateMsg(&pstMsg) != 0) std::abort();
            const uint32_t ulRet =
                HttpApiDecodeMsg(pstCtx, refs[i], c.heads[i]->bIsRequest, pstMsg, &stBody, &stAux);
            benchmark::DoNotOptimize(ulRet);
            benchmark::DoNotOptimize(pstMsg->stHeader.stHdrBit);
            HttpApiDsmReleaseMsgRef(&pstMsg);
        }
    }
    Report(state, c);
    if (state.range(1) == kTyped) state.counters["bad_values"] = stack.BadValues(state.range(0));
    state.SetLabel(std::string(kSetNames[state.range(0)]) +
                   (state.range(1) == kTyped ? ", typed" : ", raw"));
}
BENCHMARK(BM_ZorDecodeMsg)
    ->ArgNames({"set", "raw"})
    ->ArgsProduct({{0, 1, 2}, {kTyped, kRaw}});

// What a message costs without any decoding: its page memory made and released.
void BM_ZorMsgCreateRelease(benchmark::State &state) {
    TheStack();
    const Corpus &c = Set(state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < c.heads.size(); ++i) {
            HttpMsg *pstMsg = nullptr;
            if (HttpApiDsmCreateMsg(&pstMsg) != 0) std::abort();
            benchmark::DoNotOptimize(pstMsg);
            HttpApiDsmReleaseMsgRef(&pstMsg);
        }
    }
    Report(state, c);
}
BENCHMARK(BM_ZorMsgCreateRelease)->ArgName("set")->Arg(2);

#if ZOR_HAVE_HTTP_PARSER

// The peer of bench/support, told that each text is a head alone.
size_t PeerParse(const Head &h, size_t len, zorbench::PeerHead *out) {
    return zorbench::PeerParse(h.pcText, len, h.bIsRequest == 1, true, out);
}

void BM_PeerHttpParser(benchmark::State &state) {
    const Corpus &c = Set(state.range(0));
    static zorbench::PeerHead s_out;
    std::vector<size_t> lens;
    for (const Head *h : c.heads) {
        lens.push_back(std::strlen(h->pcText));
        if (PeerParse(*h, lens.back(), &s_out) != lens.back() || !s_out.complete) {
            std::fprintf(stderr, "decode_bench: the peer does not parse corpus head %s\n",
                         h->pcName);
            std::abort();
        }
    }
    for (auto _ : state) {
        for (size_t i = 0; i < c.heads.size(); ++i) {
            benchmark::DoNotOptimize(PeerParse(*c.heads[i], lens[i], &s_out));
            benchmark::DoNotOptimize(s_out.nFields);
        }
    }
    Report(state, c);
}
BENCHMARK(BM_PeerHttpParser)->ArgName("set")->DenseRange(0, 2);

#endif

}  // namespace
