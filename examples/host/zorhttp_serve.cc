// zorhttp-serve: serves a directory or a fixed answer over the stack, with keep-alive,
// pipelining, chunked uploads, 100-continue and TLS when given a certificate.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "serve_path.h"
#include "stack.h"

namespace {

using namespace zorhost;

// Runs an HTTP server as a set of callbacks that the stack calls from a libuv loop. main fills
// g_opt, brings up host, TLS context, stack and listener in that order, and takes them down once
// Run returns. OnReq opens the slot of g_txn that the transaction number selects and OnData adds
// body lengths to it; whichever of them sees the end of the message calls Answer, which builds a
// message with Response and hands it to Send. OnRelease blanks the slot. The shared globals carry
// no lock, so the callbacks must not run at the same time.
constexpr uint32_t kMaxTxn = 4096;
// 268435456 bytes; ReadFile refuses a larger file, and the client then gets a 404.
constexpr off_t kMaxFile = 256 << 20;

struct Options {
    // -1 marks the option as not given, because 0 is a valid request for a free port.
    int port = -1;
    const char *addr = "127.0.0.1";
    const char *root = nullptr;
    const char *fixed = nullptr;
    const char *cert = nullptr;
    const char *key = nullptr;
    uint32_t maxLinks = 2000;
};

// Upload contents are not kept, just their length in received.
struct Txn {
    bool used = false;
    uint32_t method = 0;
    std::string path;
    uint64_t received = 0;
};

Options g_opt;
std::string g_realRoot;
// Sized once and indexed by transaction number, so a Txn reference stays valid while an answer is
// built.
std::vector<Txn> g_txn(kMaxTxn);

void Usage(FILE *f) {
    fprintf(f,
            "usage: zorhttp-serve --port N [--addr A] [--root DIR | --fixed TEXT] [--cert F --key F]\n"
            "  --port N       port to listen on (0 picks one and prints it)\n"
            "  --addr A       numeric address to listen on (default 127.0.0.1)\n"
            "  --root DIR     serve the files below DIR (a directory serves its index.html)\n"
            "  --fixed TEXT   answer every request with TEXT\n"
            "  --cert F       server certificate chain (PEM); with --key, every link is TLS\n"
            "  --key F        private key of the certificate (PEM)\n"
            "  --max-links N  links the server holds at once (default 2000)\n"
            "  --help         this text\n"
            "Uploads (POST, PUT, PATCH, chunked or not, with or without 100-continue) are read\n"
            "whole and answered with the number of bytes received. Log level: ZORHTTP_LOG=0..3.\n");
}

// Returns a message the caller owns, or nullptr when it could not be built. For HEAD the body
// supplies its size but is not attached.
HttpMsg *Response(uint32_t status, const char *reason, const std::string &body, bool head) {
    const HttpVersion v{1, 1};
    const HttpSmString r{static_cast<uint32_t>(strlen(reason)), reinterpret_cast<uint8_t *>(const_cast<char *>(reason))};
    HttpMsg *m = nullptr;
    if (HttpApiDsmCreateRspMsg(&v, status, &r, &m) != 0) return nullptr;
    if (head) {
        // A response to HEAD carries the length its GET would have.
        auto *cl = static_cast<HttpContentLengthHdr *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, m));
        if (cl != nullptr) cl->ulContentLength = static_cast<uint32_t>(body.size());
    } else if (!body.empty() &&
               HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(body.size()),
                                        reinterpret_cast<const uint8_t *>(body.data()), &m->hdlBody) != 0) {
        HttpApiDsmReleaseMsgRef(&m);
        return nullptr;
    }
    return m;
}

// Takes over m: it is released here whether or not the stack accepts it, so callers must not touch
// it afterwards. A refused response is logged and not retried.
void Send(uint32_t ctx, uint32_t cb, HttpMsg *m) {
    // An answer that could not be built still ends the transaction: a bare 500 instead, so the
    // peer is never left waiting on a request the server dropped.
    if (m == nullptr) m = Response(500, "Internal Server Error", std::string(), false);
    if (m == nullptr) {
        Log(1, "no memory to answer transaction %u", cb);
        return;
    }
    const uint32_t rc = HttpApiUsrRsp(0, cb, ctx, cb, 1, m, nullptr);
    if (rc != 0) Log(2, "response to transaction %u refused: 0x%x", cb, rc);
    HttpApiDsmReleaseMsgRef(&m);
}

bool ReadFile(const std::string &file, std::string *out) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // The test is made on the open descriptor, so it concerns the same file that is read below.
    // S_ISREG matters because open with O_RDONLY also succeeds on a directory.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFile;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out->size()) {
            const ssize_t n = read(fd, out->data() + got, out->size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank after fstat gives fewer bytes: with a size of 1000 and 600 read, the
        // body is cut to 600 instead of ending in 400 zero bytes.
        out->resize(got);
    }
    close(fd);
    return ok;
}

// The order of the tests decides the result. Uploads come first, so a POST gets its byte count
// even with --fixed; a DELETE gets the fixed text, and 405 is reached only with --root. Callers
// must have checked cb against kMaxTxn.
void Answer(uint32_t ctx, uint32_t cb) {
    Txn &t = g_txn[cb];
    const bool head = t.method == HTTP_METHOD_HEAD;
    if (t.method == HTTP_METHOD_POST || t.method == HTTP_METHOD_PUT || t.method == HTTP_METHOD_PATCH) {
        Send(ctx, cb, Response(200, "OK", "received " + std::to_string(t.received) + " bytes\n", false));
        return;
    }
    if (g_opt.fixed != nullptr) {
        static const std::string fixed(g_opt.fixed);
        Send(ctx, cb, Response(200, "OK", fixed, head));
        return;
    }
    if (t.method != HTTP_METHOD_GET && !head) {
        Send(ctx, cb, Response(405, "Method Not Allowed", "method not allowed\n", false));
        return;
    }
    std::string file, body;
    // A path MapPath refuses never reaches ReadFile, and both failures look alike to the client.
    if (!MapPath(g_realRoot, t.path.data(), t.path.size(), &file) || !ReadFile(file, &body)) {
        Send(ctx, cb, Response(404, "Not Found", "not found\n", head));
        return;
    }
    Send(ctx, cb, Response(200, "OK", body, head));
}

uint32_t OnReq(uint32_t ctx, uint32_t cb, uint32_t finished, HttpMsg *req, HttpCoreAuxData *, uint32_t *pUsrCtx,
               uint32_t *pUsrCb) {
    if (cb >= kMaxTxn || req == nullptr) return 1;
    *pUsrCtx = 0;
    *pUsrCb = cb;
    Txn &t = g_txn[cb];
    // Numbers are reused, so a blank slot keeps an earlier transaction's path and byte count out
    // of this one.
    t = Txn{};
    t.used = true;
    const HttpRequestLine &rl = req->unStartLine.stRequestLine;
    t.method = rl.stMethod.enMethodType;
    if (const HttpSmString *p = rl.stRequestURI.pstPath)
        if (p->pucData != nullptr) t.path.assign(reinterpret_cast<const char *>(p->pucData), p->ulLength);
    // An empty path becomes "/", and "a.txt" becomes "/a.txt".
    if (t.path.empty() || t.path[0] != '/') t.path.insert(0, "/");
    // Body bytes may arrive with the head. If 100 come here and OnData brings 50 and 25, the
    // answer says 175.
    if (req->hdlBody != nullptr) t.received = HttpApiSmGetLenFromRefString(req->hdlBody);
    if (finished != 0) {
        Answer(ctx, cb);
    } else if (req->bIs100Continue != 0) {
        // Send would turn a message that could not be built into a 500 while the upload is still
        // pending; here the request simply goes on without the interim answer.
        HttpMsg *c = Response(100, "Continue", std::string(), false);
        if (c != nullptr) {
            const uint32_t rc = HttpApiUsrRsp(0, cb, ctx, cb, 1, c, nullptr);
            if (rc != 0) Log(2, "100 Continue refused: 0x%x", rc);
            HttpApiDsmReleaseMsgRef(&c);
        }
    }
    return 0;
}

// The last call may carry no body and still triggers the answer. Data for a slot that is not open
// is refused.
uint32_t OnData(uint32_t ctx, uint32_t cb, uint32_t, uint32_t, uint32_t last, HttpCoreBodyData *body, HttpCoreAuxData *) {
    if (cb >= kMaxTxn || !g_txn[cb].used) return 1;
    if (body != nullptr && body->hdlBody != nullptr) g_txn[cb].received += HttpApiSmGetLenFromRefString(body->hdlBody);
    if (last != 0) Answer(ctx, cb);
    return 0;
}

// usrCb is the number OnReq stored through pUsrCb, hence the same slot index.
uint32_t OnRelease(uint32_t, uint32_t, uint32_t usrCb, uint32_t, HttpCoreAuxData *) {
    if (usrCb < kMaxTxn) g_txn[usrCb] = Txn{};
    return 0;
}

uint32_t OnRsp(uint32_t, uint32_t, uint32_t, uint32_t, HttpMsg *, HttpCoreAuxData *) { return 0; }

bool ParseArgs(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next word by advancing i. When none is left it returns false, so a trailing
        // "--port" falls through the remaining tests to the final else and is rejected.
        auto value = [&](const char **out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        const char *v = nullptr;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            exit(0);
        } else if (a == "--port" && value(&v)) {
            char *end = nullptr;
            const long p = strtol(v, &end, 10);
            // Rejects an empty word and trailing characters such as "80x".
            if (*v == '\0' || *end != '\0' || p < 0 || p > 65535) return false;
            g_opt.port = static_cast<int>(p);
        } else if (a == "--max-links" && value(&v)) {
            const long n = strtol(v, nullptr, 10);
            if (n < 1 || n > 60000) return false;
            g_opt.maxLinks = static_cast<uint32_t>(n);
        } else if (a == "--addr" && value(&g_opt.addr)) {
        } else if (a == "--root" && value(&g_opt.root)) {
        } else if (a == "--fixed" && value(&g_opt.fixed)) {
        } else if (a == "--cert" && value(&g_opt.cert)) {
        } else if (a == "--key" && value(&g_opt.key)) {
        } else {
            return false;
        }
    }
    // The two null tests are equal when both or neither of --root and --fixed are given, so
    // exactly one is required.
    if (g_opt.port < 0 || (g_opt.root == nullptr) == (g_opt.fixed == nullptr)) return false;
    if ((g_opt.cert == nullptr) != (g_opt.key == nullptr)) return false;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (!ParseArgs(argc, argv)) {
        Usage(stderr);
        return 64;
    }
    // Without this, writing to a connection the peer has closed could kill the process instead of
    // returning an error.
    signal(SIGPIPE, SIG_IGN);
    if (g_opt.root != nullptr) {
        g_realRoot = RealRoot(g_opt.root);
        if (g_realRoot.empty()) {
            fprintf(stderr, "zorhttp-serve: not a directory: %s\n", g_opt.root);
            return 66;
        }
    }
    if (Init() != 0) {
        fprintf(stderr, "zorhttp-serve: host set-up failed\n");
        return 70;
    }
    void *tls = nullptr;
    if (g_opt.cert != nullptr && (tls = TlsServerContext(g_opt.cert, g_opt.key)) == nullptr) {
        fprintf(stderr, "zorhttp-serve: cannot use %s / %s\n", g_opt.cert, g_opt.key);
        return 66;
    }
    // ParseArgs accepts up to 60000, but g_txn has 4096 slots and OnReq refuses numbers beyond
    // them; 10000 becomes 4096 here.
    if (g_opt.maxLinks > kMaxTxn) g_opt.maxLinks = kMaxTxn;
    StackConfig cfg;
    cfg.pairs = 1;
    cfg.dataBlockInd = true;  // bodies arrive block by block; 100-continue needs it
    cfg.maxLinks = g_opt.maxLinks;
    cfg.rspInd = OnRsp;
    cfg.reqInd = OnReq;
    cfg.relInd = OnRelease;
    cfg.dataInd = OnData;
    if (StackInit(cfg) != 0) {
        fprintf(stderr, "zorhttp-serve: stack set-up failed\n");
        return 70;
    }
    int port = 0;
    // port receives the number actually bound, which differs from g_opt.port when that is 0.
    if (Listen(0, g_opt.addr, g_opt.port, tls, &port) != 0) {
        fprintf(stderr, "zorhttp-serve: cannot listen on %s:%d\n", g_opt.addr, g_opt.port);
        StackDeInit();
        return 69;
    }
    printf("zorhttp-serve: listening on %s port %d%s\n", g_opt.addr, port, tls != nullptr ? " (TLS)" : "");
    // Output to a pipe is buffered, so a script waiting for the port would otherwise not see the
    // line yet.
    fflush(stdout);
    uv_signal_t sigInt, sigTerm;
    for (uv_signal_t *s : {&sigInt, &sigTerm}) {
        uv_signal_init(Loop(), s);
        // An unreferenced handle does not by itself keep the loop running.
        uv_unref(reinterpret_cast<uv_handle_t *>(s));
    }
    // libuv calls this from the loop and not inside the signal handler, so Stop is not limited to
    // async-signal-safe calls.
    uv_signal_start(&sigInt, [](uv_signal_t *, int) { Stop(); }, SIGINT);
    uv_signal_start(&sigTerm, [](uv_signal_t *, int) { Stop(); }, SIGTERM);
    Run();
    // uv_close completes on a later loop turn, so both handles must outlive it; as locals of main
    // they last through the teardown below.
    uv_close(reinterpret_cast<uv_handle_t *>(&sigInt), nullptr);
    uv_close(reinterpret_cast<uv_handle_t *>(&sigTerm), nullptr);
    StackDeInit();
    CloseAllLinks();
    Shutdown();
    // Freed last, after the links of the listener that was given this context are closed.
    if (tls != nullptr) TlsContextFree(tls);
    return 0;
}
