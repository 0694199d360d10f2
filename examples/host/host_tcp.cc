// TCP links on libuv: the transport entries of "bcMC", the listener, and the receive loop the
// connection manager expects (append, frame, deliver, erase; bytes kept while the framing waits
// for more; held bytes of a server link presented again after each send; reading paused while
// too much is held).
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host_link.h"
#include "support/host_router.h"

namespace zorhost {

namespace {

constexpr uint32_t kProtTcp = 1;
constexpr uint32_t kFramingRefused = 227;
constexpr uint32_t kNoMemory = 7;  // the allocation-failure kind
constexpr size_t kReadChunk = 64 * 1024;
uint32_t g_maxChunk = 0x100000;

std::mutex g_tableMu;  // the table and the establishment counter; links themselves: loop only
std::vector<Link *> g_links;
std::vector<uint32_t> g_freeIds;
uint32_t g_estCounter = 0;
size_t g_liveLinks = 0;

// A new link in the table; what the link queries read is set here, under the table's mutex.
Link *NewLink(bool server, uint32_t cmCtx = HTTP_INVALID_ID, uint32_t cmCb = HTTP_INVALID_ID,
              const HttpIpAddr *rem = nullptr, int32_t remPort = 0) {
    auto *l = new Link;
    l->server = server;
    l->cmCtx = cmCtx;
    l->cmCb = cmCb;
    if (rem != nullptr) l->remIp = *rem;
    l->remPort = remPort;
    l->cmUp = !server;
    std::lock_guard<std::mutex> g(g_tableMu);
    if (!g_freeIds.empty()) {
        l->id = g_freeIds.back();
        g_freeIds.pop_back();
        g_links[l->id] = l;
    } else {
        l->id = static_cast<uint32_t>(g_links.size());
        g_links.push_back(l);
    }
    if (++g_estCounter == HTTP_INVALID_ID) g_estCounter = 1;
    l->est = g_estCounter;
    g_liveLinks++;
    return l;
}

void FreeLink(Link *l) {
    {
        std::lock_guard<std::mutex> g(g_tableMu);
        g_links[l->id] = nullptr;
        g_freeIds.push_back(l->id);
        g_liveLinks--;
    }
    TlsFree(l);
    free(l->rx);
    delete l;
}

void ToEndPoint(const sockaddr *sa, HttpIpAddr *ip, int32_t *port) {
    memset(ip, 0, sizeof *ip);
    if (sa->sa_family == AF_INET6) {
        const auto *s6 = reinterpret_cast<const sockaddr_in6 *>(sa);
        ip->enAddrType = HTTP_IP_ADDR_IPV6;
        memcpy(ip->aucAddr, &s6->sin6_addr, 16);
        ip->ulScopeId = s6->sin6_scope_id;
        *port = ntohs(s6->sin6_port);
    } else {
        const auto *s4 = reinterpret_cast<const sockaddr_in *>(sa);
        ip->enAddrType = HTTP_IP_ADDR_IPV4;
        memcpy(ip->aucAddr, &s4->sin_addr, 4);
        *port = ntohs(s4->sin_port);
    }
}

bool ToSockaddr(const HttpIpAddr &ip, int32_t port, sockaddr_storage *ss) {
    memset(ss, 0, sizeof *ss);
    if (port < 0 || port > 65535) return false;
    if (ip.enAddrType == HTTP_IP_ADDR_IPV6) {
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(ss);
        s6->sin6_family = AF_INET6;
        memcpy(&s6->sin6_addr, ip.aucAddr, 16);
        s6->sin6_scope_id = ip.ulScopeId;
        s6->sin6_port = htons(static_cast<uint16_t>(port));
        return true;
    }
    if (ip.enAddrType != HTTP_IP_ADDR_IPV4) return false;
    auto *s4 = reinterpret_cast<sockaddr_in *>(ss);
    s4->sin_family = AF_INET;
    memcpy(&s4->sin_addr, ip.aucAddr, 4);
    s4->sin_port = htons(static_cast<uint16_t>(port));
    return true;
}

// The link's local address, and for a server link the peer's (a client link keeps the address
// it connected to, which the link query reads under the table's mutex).
void NoteAddresses(Link *l) {
    sockaddr_storage ss;
    int n = sizeof ss;
    if (uv_tcp_getsockname(&l->tcp, reinterpret_cast<sockaddr *>(&ss), &n) == 0)
        ToEndPoint(reinterpret_cast<sockaddr *>(&ss), &l->locIp, &l->locPort);
    if (!l->server) return;
    n = sizeof ss;
    if (uv_tcp_getpeername(&l->tcp, reinterpret_cast<sockaddr *>(&ss), &n) == 0) {
        std::lock_guard<std::mutex> g(g_tableMu);
        ToEndPoint(reinterpret_cast<sockaddr *>(&ss), &l->remIp, &l->remPort);
    }
}

void OnClosed(uv_handle_t *h) { FreeLink(static_cast<Link *>(h->data)); }

// The connection manager no longer names the link: it leaves the link queries.
void Unbind(Link *l) {
    std::lock_guard<std::mutex> g(g_tableMu);
    l->cmCb = HTTP_INVALID_ID;
}

void CloseNow(Link *l) {
    if (l->closing && !l->closeAfterFlush) return;
    Unbind(l);
    l->closing = true;
    l->closeAfterFlush = false;
    l->cmUp = false;
    if (l->open && !uv_is_closing(reinterpret_cast<uv_handle_t *>(&l->tcp))) {
        uv_close(reinterpret_cast<uv_handle_t *>(&l->tcp), OnClosed);
    } else if (!l->open) {
        FreeLink(l);
    }
}

struct WriteReq {
    uv_write_t req;
    Link *link;
    std::string bytes;
};

void Flush(Link *l);

void OnWritten(uv_write_t *req, int status) {
    auto *w = reinterpret_cast<WriteReq *>(req);
    Link *l = w->link;
    delete w;
    l->writing = false;
    if (status < 0) {
        l->out.clear();
        if (l->cmUp) ReportEvent(l, 3);  // the peer went: Disconnect
        CloseNow(l);
        return;
    }
    Flush(l);
}

void Flush(Link *l) {
    l->flushQueued = false;
    if (!l->open) {
        if (l->closeAfterFlush) CloseNow(l);
        return;
    }
    if (l->writing || uv_is_closing(reinterpret_cast<uv_handle_t *>(&l->tcp))) return;
    if (!l->out.empty()) {
        uv_buf_t b = uv_buf_init(l->out.data(), static_cast<unsigned>(l->out.size()));
        int n = uv_try_write(reinterpret_cast<uv_stream_t *>(&l->tcp), &b, 1);
        if (n == UV_EAGAIN) n = 0;
        if (n < 0) {
            l->out.clear();
            if (l->cmUp) ReportEvent(l, 3);
            CloseNow(l);
            return;
        }
        if (static_cast<size_t>(n) < l->out.size()) {
            auto *w = new WriteReq;
            w->link = l;
            w->bytes.assign(l->out, static_cast<size_t>(n), std::string::npos);
            l->out.clear();
            uv_buf_t wb = uv_buf_init(w->bytes.data(), static_cast<unsigned>(w->bytes.size()));
            if (uv_write(&w->req, reinterpret_cast<uv_stream_t *>(&l->tcp), &wb, 1, OnWritten) != 0) {
                delete w;
                if (l->cmUp) ReportEvent(l, 3);
                CloseNow(l);
                return;
            }
            l->writing = true;
            return;
        }
        l->out.clear();
    }
    if (l->closeAfterFlush) CloseNow(l);
}

void OnAlloc(uv_handle_t *h, size_t, uv_buf_t *buf) {
    Link *l = static_cast<Link *>(h->data);
    if (l->ssl != nullptr) {
        static char tlsBuf[kReadChunk];  // the loop thread is the only reader
        *buf = uv_buf_init(tlsBuf, sizeof tlsBuf);
        return;
    }
    // Read straight behind the held bytes.
    if (l->rxOff > 0 && l->rxOff + l->rxLen + kReadChunk > l->rxCap) {
        memmove(l->rx, l->rx + l->rxOff, l->rxLen);
        l->rxOff = 0;
    }
    if (l->rxLen + kReadChunk > l->rxCap) {
        size_t cap = l->rxCap == 0 ? kReadChunk : l->rxCap * 2;
        while (cap < l->rxLen + kReadChunk) cap *= 2;
        char *p = static_cast<char *>(realloc(l->rx, cap));
        if (p == nullptr) {
            *buf = uv_buf_init(nullptr, 0);
            return;
        }
        l->rx = p;
        l->rxCap = cap;
    }
    *buf = uv_buf_init(l->rx + l->rxOff + l->rxLen, static_cast<unsigned>(l->rxCap - l->rxOff - l->rxLen));
}

void UpdateReading(Link *l);

void OnRead(uv_stream_t *s, ssize_t n, const uv_buf_t *buf) {
    Link *l = static_cast<Link *>(s->data);
    if (n == 0) return;
    if (n < 0) {
        // The peer ended the stream: over TLS without close_notify that is event 16, and during
        // the handshake a TLS failure.
        uint32_t ev = 3;
        if (l->ssl != nullptr && !l->tlsUp && !l->tlsReported) {
            ev = 15;
            l->tlsReported = true;
        } else if (l->ssl != nullptr && l->tlsUp && !l->closeNotify) {
            ev = 16;
        }
        if (l->cmUp) ReportEvent(l, ev);
        if (!l->closing) {
            l->closeAfterFlush = true;
            QueueFlush(l);
        }
        uv_read_stop(s);
        l->reading = false;
        return;
    }
    if (!l->cmUp) return;
    if (l->ssl != nullptr) {
        if (TlsOnBytes(l, buf->base, static_cast<size_t>(n)) < 0) return;
    } else {
        l->rxLen += static_cast<size_t>(n);
    }
    Drain(l);
}

void StartReading(Link *l) {
    if (l->reading || l->closing) return;
    if (uv_read_start(reinterpret_cast<uv_stream_t *>(&l->tcp), OnAlloc, OnRead) == 0) l->reading = true;
}

void UpdateReading(Link *l) {
    const bool tooMuch = l->rxLen > 64 * 1024 + static_cast<size_t>(g_maxChunk);
    if (tooMuch && l->reading) {
        uv_read_stop(reinterpret_cast<uv_stream_t *>(&l->tcp));
        l->reading = false;
        l->readPaused = true;
    } else if (!tooMuch && l->readPaused) {
        l->readPaused = false;
        StartReading(l);
    }
}

// A framing refusal. With no response owed on a server link (the link is not busy with an
// earlier request) the peer gets a fixed 400 and the link closes once it is out.
void Refused(Link *l) {
    const bool answer = l->server && CmLinkState(l->cmCtx, l->cmCb) == HTTP_CM_LINK_STATE_CONNECTED;
    l->rxLen = 0;
    if (answer) {
        static const char k400[] =
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (l->ssl != nullptr) {
            TlsWrite(l, reinterpret_cast<const uint8_t *>(k400), sizeof k400 - 1);
        } else {
            l->out.append(k400, sizeof k400 - 1);
        }
    }
    l->closeAfterFlush = true;
    ReportEvent(l, 13);  // StreamParseErr: the connection manager resets the link
    l->cmUp = false;
    QueueFlush(l);
}

void OnConnected(uv_connect_t *req, int status) {
    Link *l = static_cast<Link *>(req->data);
    delete req;
    if (!l->cmUp) {
        CloseNow(l);
        return;
    }
    if (status < 0) {
        Log(2, "connect failed: %s", uv_strerror(status));
        ReportEvent(l, 2);  // EstFail
        CloseNow(l);
        return;
    }
    uv_tcp_nodelay(&l->tcp, 1);
    NoteAddresses(l);
    StartReading(l);
    ReportEvent(l, 1);  // EstSucc
}

void StartConnect(Link *l, sockaddr_storage ss) {
    if (!l->cmUp) {
        CloseNow(l);
        return;
    }
    if (uv_tcp_init(Loop(), &l->tcp) != 0) {
        Defer([l] {
            ReportEvent(l, 2);
            CloseNow(l);
        });
        return;
    }
    l->tcp.data = l;
    l->open = true;
    auto *req = new uv_connect_t;
    req->data = l;
    const int rc = uv_tcp_connect(req, &l->tcp, reinterpret_cast<sockaddr *>(&ss), OnConnected);
    if (rc != 0) {
        delete req;
        Log(2, "connect: %s", uv_strerror(rc));
        Defer([l] {
            ReportEvent(l, 2);
            CloseNow(l);
        });
    }
}

// ---- "bcMC" transport entries ----
uint32_t CreateTlConnect(uint32_t cmCtx, uint32_t cmCb, uint32_t, uint32_t ulProtType, uint32_t,
                         HttpEndPointAddr *pstLoc, HttpEndPointAddr *pstRem, void *, uint32_t *pulId,
                         uint32_t *pulEst) {
    (void)pstLoc;
    if (ulProtType != kProtTcp || pstRem == nullptr || pstRem->ulIpAddrNum < 1 || pstRem->pstIpAddrList == nullptr ||
        pulId == nullptr || pulEst == nullptr)
        return 1;
    sockaddr_storage ss;
    if (!ToSockaddr(pstRem->pstIpAddrList[0], pstRem->iPort, &ss)) return 1;
    Link *l = NewLink(false, cmCtx, cmCb, &pstRem->pstIpAddrList[0], pstRem->iPort);
    *pulId = l->id;
    *pulEst = l->est;
    Log(3, "link %u: connecting for link %u of context %u", l->id, cmCb, cmCtx);
    // The outcome comes later as a transport event, from the loop.
    if (OnLoopThread()) {
        StartConnect(l, ss);
    } else {
        Post([l, ss] { StartConnect(l, ss); });
    }
    return 0;
}

void DeleteOnLoop(uint32_t id, uint32_t est) {
    Link *l = FindLink(id, est);
    if (l == nullptr) return;
    Log(3, "link %u: deleted by the connection manager", id);
    Unbind(l);
    l->cmUp = false;
    if (l->ssl != nullptr && l->tlsUp) {
        SSL_shutdown(l->ssl);  // close_notify goes out with the last bytes
        TlsMoveOut(l);
    }
    l->closeAfterFlush = true;
    QueueFlush(l);
}

uint32_t DeleteTlConnect(uint32_t, uint32_t, uint32_t id, uint32_t est) {
    if (OnLoopThread()) {
        DeleteOnLoop(id, est);
    } else {
        Post([id, est] { DeleteOnLoop(id, est); });
    }
    return 0;
}

// Linger close: the bytes still queued go out, then the write side is shut and the link closes.
uint32_t ShutdownTlConnect(uint32_t ctx, uint32_t cb, uint32_t id, uint32_t est, uint32_t, uint32_t) {
    return DeleteTlConnect(ctx, cb, id, est);
}

void SendOnLoop(Link *l, const uint8_t *data, size_t len) {
    if (l->ssl != nullptr) {
        if (TlsWrite(l, data, len) != 0) return;
    } else {
        l->out.append(reinterpret_cast<const char *>(data), len);
    }
    QueueFlush(l);
    // A server link may hold bytes that the framing left for later (at the pipelining cap):
    // present them again now that a response went out.
    if (l->server && l->rxLen > 0) Defer([id = l->id, est = l->est] {
        if (Link *k = FindLink(id, est)) Drain(k);
    });
}

uint32_t SendData(uint32_t, uint32_t, uint32_t, uint32_t id, uint32_t est, uint32_t, uint32_t, uint32_t,
                  HttpCmSendData *pstData, HttpRefStrHdl *) {
    if (pstData == nullptr || pstData->iLength < 0 || (pstData->iLength > 0 && pstData->pcData == nullptr)) return 1;
    const size_t len = static_cast<size_t>(pstData->iLength);
    if (OnLoopThread()) {
        Link *l = FindLink(id, est);
        if (l == nullptr || !l->cmUp || l->closing) return 1;
        SendOnLoop(l, pstData->pcData, len);
        return 0;
    }
    // Another thread: the bytes are copied, the write happens on the loop.
    std::string bytes(reinterpret_cast<const char *>(pstData->pcData), len);
    Post([id, est, bytes = std::move(bytes)] {
        Link *l = FindLink(id, est);
        if (l == nullptr || !l->cmUp || l->closing) return;
        SendOnLoop(l, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    });
    return 0;
}

// The local end point of a new client link: the wildcard address of the peer's family, any
// port (the kernel picks both when the link connects). Both blocks come from the memory the
// connection manager hands in, which frees them.
uint32_t GetLocEpByRemEp(uint32_t, HttpMemCp *mem, HttpEndPointAddr *rem, HttpEndPointAddr **ppLoc, HttpRefStrHdl *) {
    if (mem == nullptr || mem->pfnAlloc == nullptr || rem == nullptr || ppLoc == nullptr || rem->ulIpAddrNum < 1 ||
        rem->pstIpAddrList == nullptr)
        return 1;
    auto *ip = static_cast<HttpIpAddr *>(mem->pfnAlloc(mem, sizeof(HttpIpAddr)));
    auto *ep = static_cast<HttpEndPointAddr *>(mem->pfnAlloc(mem, sizeof(HttpEndPointAddr)));
    if (ip == nullptr || ep == nullptr) {
        if (ip != nullptr) mem->pfnFree(ip);
        if (ep != nullptr) mem->pfnFree(ep);
        return 1;
    }
    memset(ip, 0, sizeof *ip);
    ip->enAddrType = rem->pstIpAddrList[0].enAddrType;
    *ep = HttpEndPointAddr{0, 1, ip};
    *ppLoc = ep;
    return 0;
}

// The client links the host holds to a remote end point, for the connection manager's choice
// of a link to reuse: *pulCount in is the room in keys, out the number of links held (the
// connection manager asks again with more room when that is more).
uint32_t GetLinkInfoByAddr(uint32_t, HttpEndPointAddr *, HttpEndPointAddr *rem, uint32_t *pulCount, HttpCmLinkKey *keys) {
    if (rem == nullptr || pulCount == nullptr || rem->ulIpAddrNum < 1 || rem->pstIpAddrList == nullptr) return 1;
    const uint32_t room = keys != nullptr ? *pulCount : 0;
    const HttpIpAddr &want = rem->pstIpAddrList[0];
    const size_t addrLen = want.enAddrType == HTTP_IP_ADDR_IPV6 ? 16 : 4;
    uint32_t n = 0;
    std::lock_guard<std::mutex> g(g_tableMu);
    for (const Link *l : g_links) {
        if (l == nullptr || l->server || l->cmCb == HTTP_INVALID_ID || l->remPort != rem->iPort ||
            l->remIp.enAddrType != want.enAddrType || memcmp(l->remIp.aucAddr, want.aucAddr, addrLen) != 0)
            continue;
        if (n < room) keys[n] = HttpCmLinkKey{l->cmCtx, l->cmCb, l->id, l->est};
        n++;
    }
    *pulCount = n;
    return 0;
}

// Ageing: the connection manager may close its least recently used idle link for a new one.
uint32_t LinkAging(uint32_t *pulFlag) {
    (void)pulFlag;
    return 0;
}

// ---- Listener ----
struct Listener {
    uv_tcp_t tcp;
    uint32_t cmCtx;
    void *tlsCtx;
};
std::vector<Listener *> g_listeners;

void OnConnection(uv_stream_t *server, int status) {
    if (status < 0) return;
    auto *ls = static_cast<Listener *>(server->data);
    Link *l = NewLink(true);
    if (uv_tcp_init(Loop(), &l->tcp) != 0) {
        FreeLink(l);
        return;
    }
    l->tcp.data = l;
    l->open = true;
    if (uv_accept(server, reinterpret_cast<uv_stream_t *>(&l->tcp)) != 0) {
        CloseNow(l);
        return;
    }
    uv_tcp_nodelay(&l->tcp, 1);
    NoteAddresses(l);
    HttpEndPointAddr loc{l->locPort, 1, &l->locIp};
    HttpEndPointAddr rem{l->remPort, 1, &l->remIp};
    HttpCmTlsParam tls{ls->tlsCtx != nullptr ? 1u : 0u, ls->tlsCtx, 0};
    uint32_t cb = HTTP_INVALID_ID;
    const uint32_t rc = HttpApiCmLiTlNewConnectPendingInd(ls->cmCtx, kProtTcp, &loc, &rem, l->id, l->est,
                                                          ls->tlsCtx != nullptr ? &tls : nullptr, &cb, 0, 0);
    if (rc != 0) {
        Log(2, "new connection refused by the connection manager: 0x%x", rc);
        CloseNow(l);
        return;
    }
    {
        std::lock_guard<std::mutex> g(g_tableMu);
        l->cmCtx = ls->cmCtx;
        l->cmCb = cb;
    }
    l->cmUp = true;
    StartReading(l);
    ReportEvent(l, 1);  // EstSucc: a TLS link starts its handshake from here
}

}  // namespace

// ---- Shared with the TLS side ----
uint32_t CmLinkState(uint32_t cmCtx, uint32_t cmCb) {
    HttpIpAddr loc{}, rem{};
    HttpCmLinkInfoByCmCb q{};
    q.ulHttpCmCbId = cmCb;
    q.stLinkInfo.ulLocIpAddrNum = 1;
    q.stLinkInfo.pstLocIpAddrList = &loc;
    q.stLinkInfo.ulRemIpAddrNum = 1;
    q.stLinkInfo.pstRemIpAddrList = &rem;
    if (HttpApiCmConfigParamGet(cmCtx, HTTP_CM_CFG_GET_INFO_BY_CMCB, &q) != 0) return HTTP_CM_LINK_STATE_INVALID;
    return q.stLinkInfo.enLinkState;
}

Link *FindLink(uint32_t id, uint32_t est) {
    std::lock_guard<std::mutex> g(g_tableMu);
    if (id >= g_links.size()) return nullptr;
    Link *l = g_links[id];
    return (l != nullptr && l->est == est) ? l : nullptr;
}

Link *FindLinkById(uint32_t id) {
    std::lock_guard<std::mutex> g(g_tableMu);
    return id < g_links.size() ? g_links[id] : nullptr;
}

void CloseAllLinks() {
    std::vector<Link *> all;
    {
        std::lock_guard<std::mutex> g(g_tableMu);
        for (Link *l : g_links)
            if (l != nullptr) all.push_back(l);
    }
    for (Link *l : all) CloseNow(l);
    for (Listener *ls : g_listeners)
        uv_close(reinterpret_cast<uv_handle_t *>(&ls->tcp), [](uv_handle_t *h) { delete static_cast<Listener *>(h->data); });
    g_listeners.clear();
}

void RxAppend(Link *l, const char *data, size_t len) {
    if (l->rxOff > 0 && l->rxOff + l->rxLen + len > l->rxCap) {
        memmove(l->rx, l->rx + l->rxOff, l->rxLen);
        l->rxOff = 0;
    }
    if (l->rxLen + len > l->rxCap) {
        size_t cap = l->rxCap == 0 ? kReadChunk : l->rxCap;
        while (cap < l->rxLen + len) cap *= 2;
        char *p = static_cast<char *>(realloc(l->rx, cap));
        if (p == nullptr) abort();
        l->rx = p;
        l->rxCap = cap;
    }
    memcpy(l->rx + l->rxOff + l->rxLen, data, len);
    l->rxLen += len;
}

void ReportEvent(Link *l, uint32_t ev) {
    if (!l->cmUp) return;
    HttpEndPointAddr loc{l->locPort, 1, &l->locIp};
    HttpEndPointAddr rem{l->remPort, 1, &l->remIp};
    const uint32_t rc =
        HttpApiCmLiTlEventInd(l->cmCtx, l->cmCb, l->id, l->est, &loc, &rem, kProtTcp, static_cast<int32_t>(ev), 0);
    if (rc != 0) Log(3, "transport event %u on link %u: 0x%x", ev, l->id, rc);
}

void QueueFlush(Link *l) {
    if (l->flushQueued) return;
    l->flushQueued = true;
    Defer([id = l->id, est = l->est] {
        if (Link *k = FindLink(id, est)) Flush(k);
    });
}

void CloseLink(Link *l) { CloseNow(l); }

// The receive loop: frame and deliver while the framing takes bytes, then erase what it took;
// the rest stays until more arrive (or, on a server link, until a send on it).
void Drain(Link *l) {
    if (l->draining) return;
    l->draining = true;
    while (l->rxLen > 0 && l->cmUp) {
        uint32_t taken = 0;
        const uint8_t *data = reinterpret_cast<const uint8_t *>(l->rx + l->rxOff);
        const uint32_t len = l->rxLen > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(l->rxLen);
        const uint32_t rc = HostRouterRecv(l->cmCtx, l->cmCb, l->id, l->est, data, len, nullptr, &taken);
        l->rxOff += taken;
        l->rxLen -= taken;
        if (l->rxLen == 0) l->rxOff = 0;
        if (rc == 0 || !l->cmUp) break;
        if (HTTP_ERR_KIND(rc) == kFramingRefused) {
            Log(2, "framing refused bytes on link %u: 0x%x", l->id, rc);
            Refused(l);
            break;
        }
        // A block that its link did not take is dropped; the bytes behind it go on.
        Log(3, "data indication on link %u: 0x%x", l->id, rc);
        if (taken == 0 && HTTP_ERR_KIND(rc) == kNoMemory) {
            // Framing that failed for want of memory takes nothing and no later event brings the
            // bytes back: the link is dropped, so the peer sees a close rather than silence.
            Log(1, "no memory to frame bytes on link %u: closed", l->id);
            l->draining = false;
            if (l->cmUp) ReportEvent(l, 3);
            CloseNow(l);
            return;
        }
        if (taken == 0) break;
    }
    l->draining = false;
    if (l->open && !l->closing) UpdateReading(l);
}

void SetMaxChunkSize(uint32_t ulMaxChunkSize) { g_maxChunk = ulMaxChunkSize; }

size_t LiveLinks() {
    std::lock_guard<std::mutex> g(g_tableMu);
    return g_liveLinks;
}

void FillTransportCallbacks(HttpCmCallbackParam *p) {
    p->pfnCreateTlConnect = CreateTlConnect;
    p->pfnDeleteTlConnect = DeleteTlConnect;
    p->pfnShutdownTlConnect = ShutdownTlConnect;
    p->pfnSendData = SendData;
    p->pfnLinkAging = LinkAging;
    p->pfnGetLocEpByRemEp = GetLocEpByRemEp;
    p->pfnGetLinkInfoByAddr = GetLinkInfoByAddr;
}

int Listen(uint32_t cmCtx, const char *addr, int port, void *tlsCtx, int *pPort) {
    sockaddr_storage ss;
    if (uv_ip4_addr(addr, port, reinterpret_cast<sockaddr_in *>(&ss)) != 0 &&
        uv_ip6_addr(addr, port, reinterpret_cast<sockaddr_in6 *>(&ss)) != 0) {
        Log(1, "not a numeric address: %s", addr);
        return -1;
    }
    auto *ls = new Listener{{}, cmCtx, tlsCtx};
    uv_tcp_init(Loop(), &ls->tcp);
    ls->tcp.data = ls;
    int rc = uv_tcp_bind(&ls->tcp, reinterpret_cast<sockaddr *>(&ss), 0);
    if (rc == 0) rc = uv_listen(reinterpret_cast<uv_stream_t *>(&ls->tcp), 511, OnConnection);
    if (rc != 0) {
        Log(1, "listen on %s:%d: %s", addr, port, uv_strerror(rc));
        uv_close(reinterpret_cast<uv_handle_t *>(&ls->tcp), [](uv_handle_t *h) { delete static_cast<Listener *>(h->data); });
        return -1;
    }
    g_listeners.push_back(ls);
    if (pPort != nullptr) {
        int n = sizeof ss;
        uv_tcp_getsockname(&ls->tcp, reinterpret_cast<sockaddr *>(&ss), &n);
        *pPort = ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    }
    return 0;
}

}  // namespace zorhost
