// TLS from OpenSSL behind "bcTC": each TLS link runs its session over two memory BIOs, so the
// socket stays libuv's. Clients verify the peer's certificate and the name (or IP address) of
// the request's authority unless verification was turned off explicitly.
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "host_link.h"

namespace zorhost {

namespace {

// Held while a name is looked up or inserted, so TlsParamForName can be called from several
// threads.
std::mutex g_namesMu;
std::set<std::string> g_names;  // interned peer names: a name's word never changes

// Prefers the certificate verdict over OpenSSL's queued error, since it names the actual reason,
// such as an expired certificate. Pass a null link when no session exists.
void LogTlsError(const char *what, Link *l) {
    char buf[256];
    const unsigned long e = ERR_get_error();
    ERR_error_string_n(e, buf, sizeof buf);
    if (l != nullptr && l->ssl != nullptr) {
        const long v = SSL_get_verify_result(l->ssl);
        if (v != X509_V_OK) {
            Log(1, "%s on link %u: certificate: %s", what, l->id, X509_verify_cert_error_string(v));
            ERR_clear_error();
            return;
        }
    }
    Log(1, "%s: %s", what, e != 0 ? buf : "(no detail)");
    // SSL_get_error consults this thread's error queue, so leftover entries could make a later
    // call on another link look like a failure.
    ERR_clear_error();
}

// The event goes out before cmUp drops. Closing waits for the flush, so bytes already in l->out,
// such as a TLS alert, can still reach the peer.
void Fail(Link *l, uint32_t ev) {
    ReportEvent(l, ev);
    l->cmUp = false;
    l->closeAfterFlush = true;
    QueueFlush(l);
}

// Runs the handshake as far as the bytes allow. <0: failed (reported).
int Handshake(Link *l) {
    const int r = SSL_do_handshake(l->ssl);
    // Done before the result is examined: an unfinished handshake has usually produced a flight
    // the peer is waiting for, and a failed one may have left an alert.
    TlsMoveOut(l);
    if (r == 1) {
        l->tlsUp = true;
        l->tlsReported = true;
        ReportEvent(l, 14);  // TlsEstSucc
        return 0;
    }
    const int err = SSL_get_error(l->ssl, r);
    // Running out of input is no failure. The 0 here is the same as for success, so callers check
    // tlsUp to tell them apart.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return 0;
    LogTlsError("TLS handshake failed", l);
    l->tlsReported = true;
    Fail(l, 15);  // TlsEstFail
    return -1;
}

// Allocates nothing; contexts are made by TlsServerContext and TlsClientContext.
uint32_t TlsAllocCtx(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
uint32_t TlsFreeCtx(uint32_t, void *pvTlsCtx, uintptr_t) {
    SSL_CTX_free(static_cast<SSL_CTX *>(pvTlsCtx));
    return 0;
}
// Session get: ulWord1 points to the place for a new reference to the link's session.
uint32_t TlsGetSession(uint32_t tptLinkId, uintptr_t ulWord1, uintptr_t, uintptr_t) {
    auto **out = reinterpret_cast<SSL_SESSION **>(ulWord1);
    if (out == nullptr || !OnLoopThread()) return 1;
    Link *l = FindLinkById(tptLinkId);
    if (l == nullptr || l->ssl == nullptr) return 1;
    *out = SSL_get1_session(l->ssl);
    return *out != nullptr ? 0 : 1;
}
// Drops the reference that TlsGetSession handed out.
uint32_t TlsFreeSession(uintptr_t ulWord1, uintptr_t) {
    SSL_SESSION_free(reinterpret_cast<SSL_SESSION *>(ulWord1));
    return 0;
}
// Refuses a link that is gone, is no longer up or already has a session, so a second call cannot
// replace a running one.
uint32_t TlsCreateConnOnLoop(uint32_t id, uint32_t est, void *pvTlsCtx, uintptr_t ulTlsParam) {
    Link *l = FindLink(id, est);
    if (l == nullptr || !l->cmUp || l->ssl != nullptr) return 1;
    return TlsStart(l, static_cast<SSL_CTX *>(pvTlsCtx), ulTlsParam) == 0 ? 0 : 1;
}
uint32_t TlsCreateConn(uint32_t, uint32_t, uint32_t id, uint32_t est, void *pvTlsCtx, uintptr_t ulTlsParam, uint32_t) {
    if (pvTlsCtx == nullptr) return 1;
    if (OnLoopThread()) return TlsCreateConnOnLoop(id, est, pvTlsCtx, ulTlsParam);
    // From another thread the handshake starts on the loop; a failure there is event 15.
    Post([id, est, pvTlsCtx, ulTlsParam] {
        // The link is looked up again because its absence may be the very reason for the failure;
        // then there is nobody to report to.
        if (TlsCreateConnOnLoop(id, est, pvTlsCtx, ulTlsParam) != 0)
            if (Link *l = FindLink(id, est)) Fail(l, 15);
    });
    // Means only that the start was queued, not that it worked.
    return 0;
}
uint32_t TlsSixth() { return 0; }

}  // namespace

// Returns 0 once the session is set up, before any handshake byte has moved, and -1 on failure.
// For a client, ulTlsParam is a pointer to the peer's name; a server ignores it.
int TlsStart(Link *l, SSL_CTX *ctx, uintptr_t ulTlsParam) {
    l->ssl = SSL_new(ctx);
    if (l->ssl == nullptr) {
        LogTlsError("SSL_new", l);
        return -1;
    }
    l->rbio = BIO_new(BIO_s_mem());
    l->wbio = BIO_new(BIO_s_mem());
    // The session takes ownership of both BIOs here; the link's rbio and wbio are borrowed
    // pointers, valid until TlsFree.
    SSL_set_bio(l->ssl, l->rbio, l->wbio);
    if (l->server) {
        SSL_set_accept_state(l->ssl);
    } else {
        SSL_set_connect_state(l->ssl);
        const char *name = reinterpret_cast<const char *>(ulTlsParam);
        const bool verify = (SSL_CTX_get_verify_mode(ctx) & SSL_VERIFY_PEER) != 0;
        if (name == nullptr || name[0] == '\0') {
            // Without a name, a valid certificate for any other host would pass, so a verifying
            // client stops here. A client that does not verify goes on without sending a name.
            if (verify) {
                Log(1, "TLS link %u: no peer name to verify", l->id);
                TlsFree(l);
                return -1;
            }
        } else {
            unsigned char tmp[16];
            const bool isIp = inet_pton(AF_INET, name, tmp) == 1 || inet_pton(AF_INET6, name, tmp) == 1;
            if (isIp) {
                if (verify && X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(l->ssl), name) != 1) {
                    TlsFree(l);
                    return -1;
                }
            } else {
                SSL_set_tlsext_host_name(l->ssl, name);
                if (verify && SSL_set1_host(l->ssl, name) != 1) {
                    TlsFree(l);
                    return -1;
                }
            }
        }
    }
    // Once the connection manager's call has returned (the framing may still be working on the
    // answer that started TLS), bytes held behind that answer belong to the handshake, and a
    // client sends its first flight.
    Defer([id = l->id, est = l->est] {
        // Looked up by id and est instead of capturing l, because the link may be gone by the time
        // this runs.
        Link *k = FindLink(id, est);
        if (k == nullptr || k->ssl == nullptr || k->tlsUp) return;
        if (k->rxLen > 0) {
            BIO_write(k->rbio, k->rx + k->rxOff, static_cast<int>(k->rxLen));
            k->rxOff = k->rxLen = 0;
        }
        // A server with no bytes yet has nothing to answer; TlsOnBytes starts its handshake when
        // the client's first bytes arrive.
        if (!k->server || BIO_pending(k->rbio) > 0) Handshake(k);
    });
    return 0;
}

// Takes ciphertext from the socket and appends the plaintext to the link's receive buffer. Returns
// 0 to carry on, also when more bytes are needed, and -1 after the link has been failed.
int TlsOnBytes(Link *l, const char *data, size_t len) {
    if (BIO_write(l->rbio, data, static_cast<int>(len)) != static_cast<int>(len)) {
        Fail(l, 3);
        return -1;
    }
    if (!l->tlsUp) {
        if (Handshake(l) < 0) return -1;
        if (!l->tlsUp) return 0;
    }
    char buf[16384];
    // Loops until the session runs dry, as one chunk may hold several records and no further
    // socket event would announce those left behind.
    for (;;) {
        const int n = SSL_read(l->ssl, buf, sizeof buf);
        if (n > 0) {
            RxAppend(l, buf, static_cast<size_t>(n));
            continue;
        }
        const int err = SSL_get_error(l->ssl, n);
        // Reading can itself produce output, such as an alert or a key update reply, so it is sent
        // whatever the outcome.
        TlsMoveOut(l);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return 0;
        if (err == SSL_ERROR_ZERO_RETURN) {
            l->closeNotify = true;
            return 0;  // the stream's end follows; framing may still take what arrived
        }
        LogTlsError("TLS read failed", l);
        Fail(l, 16);
        return -1;
    }
}

// Returns 1 before the handshake is done or on error, 0 once everything is encrypted and queued.
// The memory BIO grows as needed, so a slow socket does not hold up SSL_write.
int TlsWrite(Link *l, const uint8_t *data, size_t len) {
    if (!l->tlsUp) return 1;
    while (len > 0) {
        // SSL_write takes an int, so each call is capped at 1 GiB; a 2.5 GiB buffer needs at least
        // three rounds.
        const int chunk = len > 0x40000000 ? 0x40000000 : static_cast<int>(len);
        const int n = SSL_write(l->ssl, data, chunk);
        if (n <= 0) {
            LogTlsError("TLS write failed", l);
            return 1;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    TlsMoveOut(l);
    return 0;
}

void TlsMoveOut(Link *l) {
    char buf[16384];
    int n;
    while ((n = BIO_read(l->wbio, buf, sizeof buf)) > 0) l->out.append(buf, static_cast<size_t>(n));
    QueueFlush(l);
}

// Clearing the pointers lets a repeated call do nothing and lets TlsCreateConnOnLoop see the link
// as having no session.
void TlsFree(Link *l) {
    if (l->ssl != nullptr) SSL_free(l->ssl);  // frees both BIOs
    l->ssl = nullptr;
    l->rbio = l->wbio = nullptr;
}

// Returns null if a file cannot be loaded or the key does not match the certificate. The caller
// releases the result with TlsContextFree.
void *TlsServerContext(const char *certFile, const char *keyFile) {
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyFile, SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        LogTlsError("server certificate or key", nullptr);
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

void *TlsClientContext(const char *caFile, bool verify) {
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (verify) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        // A given caFile is used instead of the system's default certificates, not in addition to
        // them.
        const int ok = caFile != nullptr ? SSL_CTX_load_verify_locations(ctx, caFile, nullptr)
                                         : SSL_CTX_set_default_verify_paths(ctx);
        if (ok != 1) {
            LogTlsError("trusted certificates", nullptr);
            SSL_CTX_free(ctx);
            return nullptr;
        }
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    }
    return ctx;
}

// Names differing only in case share one entry: "Example.COM" and "example.com" give the same
// word. Set nodes do not move and nothing here erases them, so the pointer stays valid after the
// lock is released.
uintptr_t TlsParamForName(const char *name, size_t len) {
    std::string key(name, len);
    // tolower is undefined for negative values, which a plain char above 127 can have.
    for (char &c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::lock_guard<std::mutex> g(g_namesMu);
    return reinterpret_cast<uintptr_t>(g_names.insert(std::move(key)).first->c_str());
}

void TlsContextFree(void *ctx) { SSL_CTX_free(static_cast<SSL_CTX *>(ctx)); }

void FillTlsCallbacks(HttpCmTlsCallbackParam *p) {
    p->pfnAllocCtx = TlsAllocCtx;
    p->pfnFreeCtx = TlsFreeCtx;
    p->pfnGetSession = TlsGetSession;
    p->pfnFreeSession = TlsFreeSession;
    p->pfnCreateConn = TlsCreateConn;
    p->pfnSixth = TlsSixth;
}

}  // namespace zorhost
