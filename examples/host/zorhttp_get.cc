// zorhttp-get: fetches URLs over the stack, keeping the link alive between them (pipelined with
// -p), and prints each answer's status line, headers and body.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "host.h"
#include "stack.h"
#include "zorhttp/codec.h"

namespace {

using namespace zorhost;

// A failed fetch outranks an HTTP error: main returns kExitFailed if even one fetch has no
// complete answer, whatever the other statuses are.
enum { kExitOk = 0, kExitHttpError = 1, kExitFailed = 2, kExitUsage = 64 };
// The same number indexes cfg.pair in main, is stored in Fetch::ctx and is passed to
// HttpApiUsrReq, so the three uses must stay in step.
constexpr uint32_t kPlain = 0, kTls = 1;  // the two context pairs
constexpr uint64_t kOverallMs = 60000;
constexpr size_t kWindow = 32;  // requests outstanding at once with -p (the core's pool is 64)

// One URL and its progress. Its index in g_fetch travels through the stack as the user's control
// block number, which is how a callback finds its fetch again.
struct Fetch {
    std::string url;
    uint32_t ctx = kPlain;
    std::string request;  // the head as text
    uint32_t status = 0;
    bool started = false, answered = false, done = false, failed = false;
};

std::vector<Fetch> g_fetch;
bool g_pipelined = false, g_verbose = false, g_insecure = false;
const char *g_caFile = nullptr;
int g_family = AF_UNSPEC;
uint32_t g_gapMs = 0;  // wait before each fetch (one at a time)
uv_timer_t g_gapTimer;
// g_next is the index of the next fetch to start and g_finished counts the ended ones, so g_next -
// g_finished is the number outstanding.
size_t g_next = 0, g_finished = 0;
bool g_midLine = false;  // the last body byte printed was not a line end
HttpCodecContextData *g_codec = nullptr;

void Usage(FILE *f) {
    fprintf(f,
            "usage: zorhttp-get [-p] [-v] [-4|-6] [--cacert F] [--insecure] [--persist ADDR:PORT]\n"
            "                   [--reest-min MS] [--reest-max MS] [--gap MS] URL...\n"
            "  URL         http://host[:port]/path or https://...; one link is kept alive for them\n"
            "  -p          send all requests at once, pipelined on the link\n"
            "  -v          also show the headers as the stack typed them\n"
            "  -4, -6      prefer IPv4 or IPv6 addresses of a name\n"
            "  --cacert F  trust the certificates in F (default: the system's)\n"
            "  --insecure  do not verify the server's certificate or name\n"
            "  --persist ADDR:PORT  keep a plain link open to this numeric end point ([v6]:PORT),\n"
            "              opened again by itself whenever it drops; http:// fetches to it use it\n"
            "  --reest-min MS, --reest-max MS  bounds of the wait before it is opened again\n"
            "              (10 to 600000; defaults 1000 and 5000)\n"
            "  --gap MS    fetch one at a time, waiting MS before each\n"
            "exit status: 0 all answered, 1 an answer of status 400 or more, 2 a fetch failed,\n"
            "64 bad usage. Log level: ZORHTTP_LOG=0..3.\n");
}

// http[s]://authority[/path]; the request head names the path and the authority (the port of
// https made explicit, since a Host header does not carry the scheme).
bool ParseUrl(const std::string &u, Fetch *f) {
    size_t rest;
    if (u.compare(0, 7, "http://") == 0) {
        f->ctx = kPlain;
        rest = 7;
    } else if (u.compare(0, 8, "https://") == 0) {
        f->ctx = kTls;
        rest = 8;
    } else {
        return false;
    }
    const size_t slash = u.find_first_of("/?#", rest);
    std::string auth = u.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    std::string path = slash == std::string::npos ? "/" : u.substr(slash);
    if (const size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    if (path.empty() || path[0] == '?') path.insert(0, "/");
    if (auth.empty() || auth.find('@') != std::string::npos) return false;
    // Both parts are pasted into the request head as text, so a space, CR or LF in them would
    // break the request line or start a header of its own.
    for (const char c : auth + path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    const size_t close = auth.rfind(']');
    const size_t colon = auth.rfind(':');
    // A colon counts as the port separator only after the closing bracket: "[::1]" has no port,
    // "[::1]:8443" has one.
    const bool hasPort = colon != std::string::npos && (close == std::string::npos || colon > close);
    if (!hasPort && f->ctx == kTls) auth += ":443";
    f->url = u;
    f->request = "GET " + path + " HTTP/1.1\r\nHost: " + auth + "\r\n\r\n";
    return true;
}

// Makes the message by running the head text through the stack's own decoder instead of filling
// records by hand. The caller owns the returned reference and must release it; on null everything
// created here has been released already.
HttpMsg *BuildRequest(const Fetch &f) {
    HttpMsg *m = nullptr;
    if (HttpApiDsmCreateMsg(&m) != 0) return nullptr;
    HttpRefStrHdl h = nullptr;
    if (HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(f.request.size()),
                                 reinterpret_cast<const uint8_t *>(f.request.data()), &h) != 0) {
        HttpApiDsmReleaseMsgRef(&m);
        return nullptr;
    }
    HttpSmString body{};
    HttpDecodeAuxData aux{};
    const uint32_t rc = HttpApiDecodeMsg(g_codec, h, 1, m, &body, &aux);
    // This reference is dropped before rc is looked at, so the success and failure paths both give
    // it back.
    HttpApiSmReleaseRefString(&h);
    if (rc != 0) {
        fprintf(stderr, "zorhttp-get: cannot make a request for %s (0x%x)\n", f.url.c_str(), rc);
        HttpApiDsmReleaseMsgRef(&m);
        return nullptr;
    }
    return m;
}

// false when the fetch had ended already.
bool Finish(size_t i, bool failed) {
    Fetch &f = g_fetch[i];
    // An answer and a release can both report the end of one fetch. The first report decides the
    // outcome and later ones change nothing, which keeps g_finished at one count per fetch and
    // lets the test below stop the loop exactly at the last one.
    if (f.done) return false;
    f.done = true;
    f.failed = failed;
    if (failed) fprintf(stderr, "zorhttp-get: %s: no complete answer\n", f.url.c_str());
    // The next status line starts a line of its own.
    if (g_midLine) fputc('\n', stdout);
    g_midLine = false;
    fflush(stdout);
    if (++g_finished == g_fetch.size()) Stop();
    return true;
}

void StartNext();

// A transaction's end: the next request starts once the stack's callback has returned.
void Ended(size_t i, bool failed) {
    // Only the first end schedules StartNext. Deferring it keeps a new request from being issued
    // while the stack is still inside the callback that reported this end.
    if (Finish(i, failed)) Defer(StartNext);
}

void PrintBody(HttpRefStrHdl h) {
    if (h == nullptr) return;
    const uint8_t *p = HttpApiSmGetDataFromRefString(h);
    const uint32_t n = HttpApiSmGetLenFromRefString(h);
    if (p != nullptr && n > 0) {
        // Written by length, not as a C string, because a body may hold NUL bytes.
        fwrite(p, 1, n, stdout);
        // An empty piece does not get here, so the flag keeps describing the last byte really
        // printed.
        g_midLine = p[n - 1] != '\n';
    }
}

// Indexed by header type number, so the order must match the type values. Index 0 is null;
// PrintTyped starts at 2 and therefore prints neither of the first two entries.
const char *const kHdrNames[HTTP_HDR_TYPE_BUTT] = {
    nullptr, "(extension)", "Accept-Charset", "Age", "Cache-Control", "Connection", "Content-Encoding",
    "Content-Length", "Content-Location", "Content-Range", "Content-Type", "Cookie", "Date", "ETag", "Expect",
    "Expires", "Host", "If-Match", "If-Modified-Since", "If-None-Match", "If-Range", "If-Unmodified-Since",
    "Last-Modified", "Location", "Pragma", "Range", "Set-Cookie", "Transfer-Encoding", "User-Agent", "Vary",
    "Warning", "Set-Cookie2", "Accept", "Upgrade", "SOAPAction", "Authorization", "Proxy-Authorization",
    "WWW-Authenticate", "Proxy-Authenticate", "TE", "Trailer", "Accept-Patch"};

std::string Text(const HttpSmString *s) {
    if (s == nullptr || s->pucData == nullptr) return {};
    return std::string(reinterpret_cast<const char *>(s->pucData), s->ulLength);
}

// The headers as typed records: a line per known header present, with the value of the ones
// whose record is plain to show.
void PrintTyped(const HttpMsg *m) {
    const HttpHdrBit &bits = m->stHeader.stHdrBit;
    for (uint32_t t = 2; t < HTTP_HDR_TYPE_BUTT; ++t) {
        // Type t is kept at bit t - 1: type 2 is bit 1 of word 0, and type 33 gives 32, which is
        // bit 0 of word 1.
        const uint32_t bit = t - 1;
        if ((bits.aulHdrBit[bit / 32] & (1u << (bit % 32))) == 0) continue;
        std::string v;
        // A header whose bit is set but whose record is null, or of a type not handled below, is
        // still listed, by name alone.
        const void *rec = HttpApiDsmGetHdrFromMsg(t, m);
        if (rec != nullptr && t == HTTP_HDR_TYPE_CONTENT_LENGTH) {
            v = std::to_string(static_cast<const HttpContentLengthHdr *>(rec)->ulContentLength);
        } else if (rec != nullptr && t == HTTP_HDR_TYPE_CONNECTION) {
            const auto *c = static_cast<const HttpConnectionHdr *>(rec);
            for (uint32_t k = 0; k < c->ulNoOfConnection && c->ppstConnectionList != nullptr; ++k) {
                const HttpConnectionVal *cv = c->ppstConnectionList[k];
                if (cv == nullptr) continue;
                if (!v.empty()) v += ", ";
                // The known options are recognized by their enum value; others fall back to the
                // text kept in the record.
                v += cv->enConnectionValue == HTTP_CONNECTION_CLOSE        ? "close"
                     : cv->enConnectionValue == HTTP_CONNECTION_KEEP_ALIVE ? "keep-alive"
                     : cv->enConnectionValue == HTTP_CONNECTION_UPGRADE    ? "upgrade"
                                                                          : Text(cv->pstConnectionValue);
            }
        } else if (rec != nullptr && t == HTTP_HDR_TYPE_CONTENT_TYPE) {
            const auto *mt = static_cast<const HttpMediaType *>(rec);
            v = Text(mt->pstrMediaType) + "/" + Text(mt->pstrSubMediaType);
        } else if (rec != nullptr && t == HTTP_HDR_TYPE_TRANSFER_ENCODING) {
            const auto *te = static_cast<const HttpTransferEncodingHdr *>(rec);
            for (uint32_t k = 0; k < te->ulNoOfTransCoding && te->ppstTransCoding != nullptr; ++k) {
                const HttpTransCoding *tc = te->ppstTransCoding[k];
                if (tc == nullptr) continue;
                if (!v.empty()) v += ", ";
                v += tc->enTransCodingType == HTTP_TRANS_CODING_CHUNKED ? "chunked" : Text(tc->pstrExtEncodingAttr);
            }
        }
        printf("* typed %s%s%s\n", kHdrNames[t], v.empty() ? "" : ": ", v.c_str());
    }
    // Extension headers have no type bit of their own and sit in a separate list, so the loop
    // above cannot find them.
    for (int32_t k = 0; k < m->stHeader.iNoofExtHdrs && m->stHeader.ppExtHdrs != nullptr; ++k) {
        const HttpExtHdr *e = m->stHeader.ppExtHdrs[k];
        if (e != nullptr) printf("* extension %s: %s\n", Text(&e->stHeadName).c_str(), Text(&e->stHeadValue).c_str());
    }
}

// The status line is put together from the decoded fields, while the headers are copied from span
// as text. With no span, as for an answer from the cache, only the status line and the -v lines
// appear.
void PrintHead(const HttpMsg *m, const HttpSmString *span) {
    const HttpStatusLine &sl = m->unStartLine.stStatusLine;
    printf("HTTP/%u.%u %u %s\r\n", sl.stHttpVersion.ucMajor, sl.stHttpVersion.ucMinor, sl.ulHttpStatusCode,
           Text(&sl.stReasonPhrase).c_str());
    if (span != nullptr && span->pucData != nullptr && span->ulLength > 0) {
        // Trailing line ends are stripped, so that the head closes with exactly one blank line
        // whether or not span included its own.
        std::string h = Text(span);
        while (!h.empty() && (h.back() == '\n' || h.back() == '\r')) h.pop_back();
        if (!h.empty()) printf("%s\r\n", h.c_str());
    }
    if (g_verbose) PrintTyped(m);
    printf("\r\n");
}

// A whole answer or its head: printed, and noted when it ends the fetch.
void OnAnswer(size_t i, uint32_t finished, const HttpMsg *m, const HttpSmString *span) {
    Fetch &f = g_fetch[i];
    const uint32_t status = m->unStartLine.stStatusLine.ulHttpStatusCode;
    // Returning before anything is stored keeps a 1xx answer from counting as the result; the
    // fetch stays open for the final one.
    if (status >= 100 && status < 200) return;  // interim
    f.status = status;
    f.answered = true;
    PrintHead(m, span);
    PrintBody(m->hdlBody);
    // With finished at 0 the fetch stays open until OnData sees the last piece or OnRelease
    // reports the end.
    if (finished != 0) Ended(i, false);
}

uint32_t OnRsp(uint32_t, uint32_t, uint32_t usrCb, uint32_t finished, HttpMsg *m, HttpCoreAuxData *aux) {
    // usrCb is the g_fetch index that Start passed in; an index out of range is refused before it
    // can be used.
    if (usrCb >= g_fetch.size() || m == nullptr) return 1;
    OnAnswer(usrCb, finished, m, aux != nullptr ? &aux->stHdrSpan : nullptr);
    return 0;
}

uint32_t OnData(uint32_t, uint32_t, uint32_t, uint32_t usrCb, uint32_t last, HttpCoreBodyData *body, HttpCoreAuxData *) {
    if (usrCb >= g_fetch.size()) return 1;
    // The last indication may come without a body, so the end is tested separately from the
    // printing.
    if (body != nullptr) PrintBody(body->hdlBody);
    if (last != 0) Ended(usrCb, false);
    return 0;
}

uint32_t OnRelease(uint32_t, uint32_t, uint32_t usrCb, uint32_t reason, HttpCoreAuxData *) {
    if (usrCb >= g_fetch.size()) return 1;
    if (!g_fetch[usrCb].done) Log(1, "%s: ended with reason %u", g_fetch[usrCb].url.c_str(), reason);
    // After a complete answer this does nothing, as Finish ignores a second end. If the release
    // comes first, the fetch is recorded as failed.
    Ended(usrCb, true);
    return 0;
}

// This program only sends requests, so an incoming one is refused with a nonzero result.
uint32_t OnReq(uint32_t, uint32_t, uint32_t, HttpMsg *, HttpCoreAuxData *, uint32_t *, uint32_t *) { return 1; }

// Issues one request. It either ends here, because the message could not be made, the stack
// refused it or the cache answered, or it stays outstanding until OnRsp, OnData or OnRelease ends
// it.
void Start(size_t i) {
    Fetch &f = g_fetch[i];
    f.started = true;
    HttpMsg *m = BuildRequest(f);
    if (m == nullptr) {
        Ended(i, true);
        return;
    }
    uint32_t cb = HTTP_INVALID_ID;
    HttpMsg *cached = nullptr;
    const uint32_t rc = HttpApiUsrReq(0, static_cast<uint32_t>(i), f.ctx, 1, m, nullptr, &cb, &cached);
    // The local reference is given back whether or not the request was accepted.
    HttpApiDsmReleaseMsgRef(&m);
    if (rc != 0) {
        fprintf(stderr, "zorhttp-get: %s: request refused (0x%x)\n", f.url.c_str(), rc);
        Ended(i, true);
        return;
    }
    if (cached != nullptr) {  // answered from the cache, no transaction
        // Passing 0 for finished keeps OnAnswer from ending the fetch, so Ended is called once,
        // after the cached message has been released.
        OnAnswer(i, 0, cached, nullptr);
        HttpApiDsmReleaseMsgRef(&cached);
        Ended(i, false);
    }
}

// Runs once at the start and again, deferred, after each fetch that ends. It may be called more
// often than needed, since both branches check the counters before starting anything.
void StartNext() {
    if (g_gapMs != 0 && !g_pipelined) {
        // Equal counters mean nothing is outstanding, and the active check keeps a second call
        // from restarting a wait in progress. The timer starts one fetch, and the end of that
        // fetch leads back here to arm it again.
        if (g_next < g_fetch.size() && g_next == g_finished && !uv_is_active(reinterpret_cast<uv_handle_t *>(&g_gapTimer)))
            uv_timer_start(&g_gapTimer, [](uv_timer_t *) { Start(g_next++); }, g_gapMs, 0);
        return;
    }
    // One at a time, or with -p up to a window of requests on the link at once.
    const size_t window = g_pipelined ? kWindow : 1;
    while (g_next < g_fetch.size() && g_next - g_finished < window) Start(g_next++);
}

// ADDR:PORT or [ADDR]:PORT with a numeric address.
bool ParseEndPoint(const std::string &s, HttpIpAddr *ip, int32_t *port) {
    std::string host;
    size_t colon;
    if (!s.empty() && s[0] == '[') {
        const size_t close = s.find(']');
        // For "[::1]:80" the bracket is at 4, the host is the three characters from 1, and the
        // colon at 5 leaves "80" as the port.
        if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
        host = s.substr(1, close - 1);
        colon = close + 1;
    } else {
        // Without brackets the last colon splits the text, so whatever precedes it must pass as an
        // address below.
        colon = s.rfind(':');
        if (colon == std::string::npos) return false;
        host = s.substr(0, colon);
    }
    const std::string p = s.substr(colon + 1);
    // At most five digits keeps atoi far from overflow: the largest value it can meet is 99999,
    // which the range check then refuses.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    *port = std::atoi(p.c_str());
    if (*port < 1 || *port > 65535) return false;
    *ip = HttpIpAddr{};
    // No name lookup takes place: a host name fails both conversions and is refused. The
    // conversion that succeeds also decides the address type.
    if (inet_pton(AF_INET, host.c_str(), ip->aucAddr) == 1) {
        ip->enAddrType = HTTP_IP_ADDR_IPV4;
    } else if (inet_pton(AF_INET6, host.c_str(), ip->aucAddr) == 1) {
        ip->enAddrType = HTTP_IP_ADDR_IPV6;
    } else {
        return false;
    }
    return true;
}

// A number of milliseconds for an option; false when it is not one.
bool ParseMs(const char *a, uint32_t *ms) {
    char *end = nullptr;
    const unsigned long v = strtoul(a, &end, 10);
    // strtoul itself would skip leading blanks and accept a sign, turning "-1" into a huge value,
    // so the first character must be a digit. That also refuses an empty string, and a number too
    // large for the type comes back as its maximum, above the limit.
    if (a[0] < '0' || a[0] > '9' || *end != '\0' || v > 600000) return false;
    *ms = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// Parses everything before touching the network, so bad usage exits with no stack to undo. Then it
// sets up the loop, TLS context, codec and stack in that order, runs the loop until the last fetch
// or the time limit stops it, and derives the exit status from the fetches.
int main(int argc, char **argv) {
    std::vector<std::string> urls;
    StackConfig cfg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 0;
        } else if (a == "-p") {
            g_pipelined = true;
        } else if (a == "-v") {
            g_verbose = true;
        } else if (a == "-4") {
            g_family = AF_INET;
        } else if (a == "-6") {
            g_family = AF_INET6;
        } else if (a == "--insecure") {
            g_insecure = true;
        } else if (a == "--cacert" && i + 1 < argc) {
            g_caFile = argv[++i];
        } else if (a == "--persist" && i + 1 < argc) {
            // A parsed port is at least 1, and a nonzero perstPort is what makes StackInit
            // configure the persistent link.
            if (!ParseEndPoint(argv[++i], &cfg.perstIp, &cfg.perstPort)) {
                fprintf(stderr, "zorhttp-get: --persist wants a numeric ADDR:PORT: %s\n", argv[i]);
                return kExitUsage;
            }
        } else if ((a == "--reest-min" || a == "--reest-max" || a == "--gap") && i + 1 < argc) {
            uint32_t *to = a == "--reest-min" ? &cfg.reEstMinMs : a == "--reest-max" ? &cfg.reEstMaxMs : &g_gapMs;
            if (!ParseMs(argv[++i], to)) {
                fprintf(stderr, "zorhttp-get: %s wants milliseconds up to 600000: %s\n", a.c_str(), argv[i]);
                return kExitUsage;
            }
        } else if (!a.empty() && a[0] == '-') {
            // A known option given last without its value also lands here, because its branch
            // above requires another argument.
            Usage(stderr);
            return kExitUsage;
        } else {
            urls.push_back(a);
        }
    }
    if (urls.empty()) {
        Usage(stderr);
        return kExitUsage;
    }
    // Sized once, before anything starts: callbacks hold indexes into this vector and functions
    // hold references to its elements, so it must not grow later.
    g_fetch.resize(urls.size());
    bool tls = false;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (!ParseUrl(urls[i], &g_fetch[i])) {
            fprintf(stderr, "zorhttp-get: not an http or https URL: %s\n", urls[i].c_str());
            return kExitUsage;
        }
        // One https URL is enough to need the TLS context; with none, certificates are not loaded
        // at all.
        tls = tls || g_fetch[i].ctx == kTls;
    }
    // Writing to a socket the peer has closed then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    if (Init() != 0) return kExitFailed;
    SetPreferredFamily(g_family);
    void *tlsCtx = nullptr;
    if (tls && (tlsCtx = TlsClientContext(g_caFile, !g_insecure)) == nullptr) {
        fprintf(stderr, "zorhttp-get: no TLS client context\n");
        return kExitFailed;
    }
    // The 32 + 9 set bits stand for types 1 to 41, each at bit t - 1 as PrintTyped reads them, so
    // every header named in kHdrNames is selected.
    HttpHdrBit all{{0xFFFFFFFFu, 0x1FFu}};
    if (HttpApiCodecCtxInit(512, 512, &all, &g_codec) != 0) return kExitFailed;
    // Both pairs are set up even without an https URL; the second then has type 0 and no fetch
    // uses it.
    cfg.pairs = 2;
    cfg.pair[kTls].tlsType = tlsCtx != nullptr ? 1 : 0;
    cfg.pair[kTls].tlsCtx = tlsCtx;
    cfg.cache = true;
    // Whole bodies: with block indications the body bytes that come with a head are not
    // indicated when the head already ends the answer.
    cfg.dataBlockInd = false;
    // This is 268435456 bytes, far above the usual answer, so that a body is normally handed over
    // in one piece.
    cfg.maxIndData = 256u << 20;
    cfg.maxLinks = 64;
    cfg.rspInd = OnRsp;
    cfg.reqInd = OnReq;
    cfg.relInd = OnRelease;
    cfg.dataInd = OnData;
    if (StackInit(cfg) != 0) {
        fprintf(stderr, "zorhttp-get: stack set-up failed\n");
        return kExitFailed;
    }
    // Bounded: whatever is still open after the overall limit counts as failed.
    uv_timer_t guard;
    uv_timer_init(Loop(), &guard);
    // Unreferenced, so the pending limit alone does not keep the loop alive. The handle lives in
    // this stack frame and must not be left before it is closed.
    uv_unref(reinterpret_cast<uv_handle_t *>(&guard));
    uv_timer_start(&guard, [](uv_timer_t *) { Stop(); }, kOverallMs, 0);
    // StartNext asks whether this timer is active, so it has to be initialized before StartNext is
    // posted.
    uv_timer_init(Loop(), &g_gapTimer);
    Post(StartNext);
    Run();
    uv_close(reinterpret_cast<uv_handle_t *>(&guard), nullptr);
    uv_close(reinterpret_cast<uv_handle_t *>(&g_gapTimer), nullptr);
    // The stack goes down before the links and the loop beneath it. The codec and the TLS context,
    // created before the stack, are freed after it.
    StackDeInit();
    CloseAllLinks();
    Shutdown();
    HttpApiCodecCtxDeInit(&g_codec);
    if (tlsCtx != nullptr) TlsContextFree(tlsCtx);
    fflush(stdout);
    int rc = kExitOk;
    for (const Fetch &f : g_fetch) {
        // A fetch still open when the time limit struck has done unset and counts as failed.
        // Returning at once lets a failure override an HTTP error noted for an earlier URL.
        if (!f.done || f.failed) return kExitFailed;
        if (f.status >= 400) rc = kExitHttpError;
    }
    return rc;
}
