// A transport link of the host: one libuv TCP handle, its received bytes not yet framed, its
// bytes waiting to be written, and its TLS state. Loop thread only.
#ifndef ZOR_EXAMPLES_HOST_HOST_LINK_H
#define ZOR_EXAMPLES_HOST_HOST_LINK_H

#include <openssl/ssl.h>

#include <cstdint>
#include <string>

#include "host.h"

namespace zorhost {

struct Link {
    uv_tcp_t tcp;
    uint32_t id = 0;   // the transport link id: index in the link table
    uint32_t est = 0;  // establishment time: unique per link lifetime
    uint32_t cmCtx = HTTP_INVALID_ID;
    uint32_t cmCb = HTTP_INVALID_ID;
    bool server = false;
    bool cmUp = false;          // the connection manager knows the link (not deleted yet)
    bool open = false;          // the TCP handle is initialised
    bool closing = false;       // uv_close asked (or asked once the bytes are out)
    bool closeAfterFlush = false;
    bool draining = false;
    bool readPaused = false;
    bool reading = false;
    bool writing = false;       // a uv_write is in flight
    bool flushQueued = false;
    HttpIpAddr locIp{}, remIp{};
    int32_t locPort = 0, remPort = 0;
    // Received bytes not yet taken by the framing: rx[rxOff, rxOff + rxLen).
    char *rx = nullptr;
    size_t rxOff = 0, rxLen = 0, rxCap = 0;
    std::string out;            // bytes waiting for the socket
    // TLS
    SSL *ssl = nullptr;
    BIO *rbio = nullptr;        // network -> TLS
    BIO *wbio = nullptr;        // TLS -> network
    bool tlsUp = false;         // handshake done
    bool tlsReported = false;   // its outcome reported
    bool closeNotify = false;   // the peer sent close_notify
};

// Link table (any thread).
Link *FindLink(uint32_t id, uint32_t est);
Link *FindLinkById(uint32_t id);
// TLS side of the receive and send paths (host_tls.cc).
int TlsStart(Link *l, SSL_CTX *ctx, uintptr_t ulTlsParam);
// Feeds received TLS bytes; decrypted bytes are appended to the link's rx. Returns <0 when the
// link failed (reported already), else 0.
int TlsOnBytes(Link *l, const char *data, size_t len);
// Encrypts bytes into the link's out buffer. 0 on success.
int TlsWrite(Link *l, const uint8_t *data, size_t len);
void TlsFree(Link *l);
void TlsMoveOut(Link *l);
// Transport helpers shared with the TLS side (host_tcp.cc).
void RxAppend(Link *l, const char *data, size_t len);
void ReportEvent(Link *l, uint32_t ev);
void QueueFlush(Link *l);
void Drain(Link *l);
void CloseLink(Link *l);

}  // namespace zorhost

#endif
