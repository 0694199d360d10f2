// The core's resolver: numeric hosts answered at once, names through uv_getaddrinfo on the loop
// and answered later through the core's result handler. One address per end point: the first
// of the preferred family, else the first of any.
#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "host.h"

namespace zorhost {

namespace {

int g_family = AF_UNSPEC;

struct Query {
    uv_getaddrinfo_t req;
    uint32_t ctx, cb, ts;
    int32_t port;
    HttpDnsResultHndlrFunc handler;
    std::string name;
};

int32_t DefaultPort(const HttpUri *u) {
    if (u->enScheme == HTTP_URI_SCHEME_OTHER && u->pstScheme != nullptr && u->pstScheme->ulLength == 5 &&
        strncasecmp(reinterpret_cast<const char *>(u->pstScheme->pucData), "https", 5) == 0)
        return 443;
    return 80;
}

bool FromAddrinfo(const addrinfo *ai, HttpIpAddr *ip) {
    const addrinfo *pick = nullptr;
    for (const addrinfo *p = ai; p != nullptr; p = p->ai_next) {
        if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
        if (pick == nullptr) pick = p;
        if (g_family != AF_UNSPEC && p->ai_family == g_family) {
            pick = p;
            break;
        }
    }
    if (pick == nullptr) return false;
    memset(ip, 0, sizeof *ip);
    if (pick->ai_family == AF_INET6) {
        const auto *s6 = reinterpret_cast<const sockaddr_in6 *>(pick->ai_addr);
        ip->enAddrType = HTTP_IP_ADDR_IPV6;
        memcpy(ip->aucAddr, &s6->sin6_addr, 16);
        ip->ulScopeId = s6->sin6_scope_id;
    } else {
        const auto *s4 = reinterpret_cast<const sockaddr_in *>(pick->ai_addr);
        ip->enAddrType = HTTP_IP_ADDR_IPV4;
        memcpy(ip->aucAddr, &s4->sin_addr, 4);
    }
    return true;
}

void OnResolved(uv_getaddrinfo_t *req, int status, addrinfo *res) {
    auto *q = static_cast<Query *>(req->data);
    HttpIpAddr ip{};
    HttpCoreNextHop nh{};
    uint32_t result = 0;  // anything but 1 is a failure
    if (status == 0 && FromAddrinfo(res, &ip)) {
        nh.bIsRemEpValid = 1;
        nh.stRemEndPoint = HttpEndPointAddr{q->port, 1, &ip};
        result = 1;
    } else {
        Log(1, "cannot resolve %s: %s", q->name.c_str(), status != 0 ? uv_strerror(status) : "no address");
    }
    uv_freeaddrinfo(res);
    // The handler copies the end point; a stale answer is refused by its time stamp.
    q->handler(q->ctx, q->cb, q->ts, result, &nh, nullptr);
    delete q;
}

void StartQuery(Query *q) {
    q->req.data = q;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;  // every family; the preferred one is picked from the answer
    hints.ai_socktype = SOCK_STREAM;
    const int rc = uv_getaddrinfo(Loop(), &q->req, OnResolved, q->name.c_str(), nullptr, &hints);
    if (rc != 0) {
        // Answered from the loop, never from inside the resolver call.
        Defer([q] {
            HttpCoreNextHop nh{};
            q->handler(q->ctx, q->cb, q->ts, 0, &nh, nullptr);
            delete q;
        });
    }
}

}  // namespace

void SetPreferredFamily(int family) { g_family = family; }

uint32_t Resolve(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp, HttpMemCp *pstMemCp,
                 const HttpUri *pstRemoteTarget, HttpDnsResultHndlrFunc pfnResultHndlr, HttpCoreNextHop *pstNextHop,
                 HttpCoreAuxData *, int32_t *piDnsResult) {
    if (pstRemoteTarget == nullptr || pstRemoteTarget->pstHostPort == nullptr || pstNextHop == nullptr ||
        piDnsResult == nullptr || pstMemCp == nullptr || pstMemCp->pfnAlloc == nullptr)
        return 1;
    const HttpHostPort *hp = pstRemoteTarget->pstHostPort;
    const int32_t port = hp->iPort >= 0 ? hp->iPort : DefaultPort(pstRemoteTarget);
    if (hp->enHostType != HTTP_HOST_TYPE_REG_NAME) {
        // A numeric host: the address lives in the transaction's memory.
        auto *ip = static_cast<HttpIpAddr *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpIpAddr)));
        if (ip == nullptr) return 1;
        memset(ip, 0, sizeof *ip);
        if (hp->enHostType == HTTP_HOST_TYPE_IPV4) {
            ip->enAddrType = HTTP_IP_ADDR_IPV4;
            memcpy(ip->aucAddr, hp->uHostContent.aucIpAddr, 4);
        } else {
            ip->enAddrType = HTTP_IP_ADDR_IPV6;
            memcpy(ip->aucAddr, hp->uHostContent.aucIpAddr, 16);
            ip->ulScopeId = hp->ulScopeId == HTTP_INVALID_ID ? 0 : hp->ulScopeId;
        }
        pstNextHop->bIsRemEpValid = 1;
        pstNextHop->stRemEndPoint = HttpEndPointAddr{port, 1, ip};
        *piDnsResult = HTTP_DNS_RESULT_DONE;
        return 0;
    }
    const HttpSmString *n = hp->uHostContent.pstrRegName;
    if (n == nullptr || n->ulLength == 0 || n->pucData == nullptr) return 1;
    auto *q = new Query;
    q->ctx = ulCoreCtxId;
    q->cb = ulCoreCbId;
    q->ts = ulTimeStamp;
    q->port = port;
    q->handler = pfnResultHndlr;
    q->name.assign(reinterpret_cast<const char *>(n->pucData), n->ulLength);
    if (q->name.find('\0') != std::string::npos) {
        delete q;
        return 1;
    }
    // The query starts on the loop; its answer comes from the loop.
    Post([q] { StartQuery(q); });
    *piDnsResult = HTTP_DNS_RESULT_PENDING;
    return 0;
}

}  // namespace zorhost
