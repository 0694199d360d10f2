// A connection manager for the delimiter's fuzz target and benchmark: one context with small
// pools on a host whose connection-manager callbacks answer 0 and do nothing, and links made
// directly in its pools.
#ifndef ZORTEST_CM_DLMT_CM_HOST_H
#define ZORTEST_CM_DLMT_CM_HOST_H

#include <cstdint>
#include <cstdlib>

#include "cm_internal.h"
#include "zorhttp/cm.h"

namespace zortest {

// The host's callbacks answer 0 and do nothing.
template <typename F>
struct NoOpCallback;
template <typename... A>
struct NoOpCallback<uint32_t (*)(A...)> {
    static uint32_t Call(A...) { return 0; }
};

inline constexpr uint32_t kDlmtTpt = 7;  // the transport link id of every link

// A connection manager of one context, made on first use after the host (registerHost).
template <typename RegisterHost>
HttpCmCtx *DlmtCm(RegisterHost registerHost) {
    static HttpCmCtx *s_ctx = [&] {
        registerHost();
        // Timer groups that never fire: the framing starts no timer.
        static int s_group;
        g_httpSmpSspInfo.pfnTimerGrpCreate = [](void **pp, uint32_t, uint32_t, HttpTimeOutHandler) -> uint32_t {
            *pp = &s_group;
            return 0;
        };
        g_httpSmpSspInfo.pfnTimerGrpDelete = [](void *) {};
        g_httpSmpSspInfo.pfnTimerStart = [](void *, uint32_t, uint32_t, uint32_t, uint32_t) -> uint32_t { return 0; };
        g_httpSmpSspInfo.pfnTimerStop = [](void *, uint32_t) -> uint32_t { return 0; };
        HttpCmCallbackParam cb{};
        if (HttpApiCmInitCallbackParam(&cb) != 0) std::abort();
        cb.pfnHiEventInd = &NoOpCallback<HttpCmHiEventIndFunc>::Call;
        cb.pfnHiMsgInd = &NoOpCallback<HttpCmHiMsgIndFunc>::Call;
        cb.pfnCreateTlConnect = &NoOpCallback<HttpCmLiCreateTlConnectFunc>::Call;
        cb.pfnDeleteTlConnect = &NoOpCallback<HttpCmLiDeleteTlConnectFunc>::Call;
        cb.pfnSendData = &NoOpCallback<HttpCmLiSendDataFunc>::Call;
        cb.pfnLinkAging = &NoOpCallback<HttpCmLinkAgingFunc>::Call;
        if (HttpApiCmRegCallbackFunc(&cb) != 0) std::abort();
        static HttpCmCfgInfo cfg[1];
        static HttpCmComParam com{9, 1, cfg};
        if (HttpApiCmInitPubParam(&com) != 0) std::abort();
        cfg[0].ulMaxCmCbNum = 4;
        cfg[0].ulMaxMsgCbNum = 32;
        cfg[0].ulMaxMsgBlkNum = 4;
        cfg[0].ulMaxChunkSize = 1u << 16;
        if (HttpApiCmInit(&com) != 0) std::abort();
        return HttpCmUsedCtx(0);
    }();
    return s_ctx;
}

// A dynamic link of the context; a client link has sent eight requests of the method.
inline HttpCmCb *DlmtLink(HttpCmCtx *x, bool bServer, uint32_t enMethod) {
    static HttpIpAddr loc{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0}, rem{HTTP_IP_ADDR_IPV4, {10, 0, 0, 2}, 0};
    static int32_t port = 1000;
    port = port >= 60000 ? 1000 : port + 1;
    const HttpCmTptLinkInfo t{1, port, 1, &loc, 80, 1, &rem};
    HttpCmCb *b = nullptr;
    if (HttpCmAllocCmCb(x, nullptr, 2, HTTP_INVALID_ID, &t, &b) != 0) std::abort();
    if (bServer) b->ulFlags |= HTTP_CM_CB_FLAG_SERVER;
    b->ulTptLinkId = kDlmtTpt;
    for (int i = 0; !bServer && i < 8; ++i) {
        HttpCmMsgCb *m = nullptr;
        if (HttpCmMsgAllocMsgCb(x, b, 1, 0, 1, 1, &enMethod, 101, &m) != 0 ||
            HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE) != 0)
            std::abort();
    }
    return b;
}

}  // namespace zortest

#endif
