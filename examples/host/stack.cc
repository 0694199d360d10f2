/*
 * Brings up the cache store, the connection manager, the core and then the router bindings, and
 * takes the core down first. Both layers follow one sequence: attach the per-context array to the
 * parameter record, have the stack preset it, overwrite chosen fields, initialize, register
 * callbacks. The arrays, the store and the two flags are file-level state, so a process holds one
 * stack at a time, and the flags tell StackDeInit which layers to undo.
 */
#include "stack.h"

#include <cstring>

#include "support/host_router.h"

namespace zorhost {

namespace {

HttpCacheStore *g_store = nullptr;
HttpCoreCfgInfo g_coreCfg[4];
HttpCmCfgInfo g_cmCfg[4];
bool g_coreUp = false, g_cmUp = false;
// The configured link's entry and its two addresses, kept for the life of the stack.
HttpCmPerstLinkInfo g_perst;
HttpIpAddr g_perstLoc, g_perstRem;

// The peer name of a TLS request: the authority without its port (and an IPv6 literal
// without its brackets).
uintptr_t PeerNameOf(void *, uint32_t, const char *pc, size_t n) {
    // "[::1]:8443" yields "::1", since the colons inside the brackets must not be taken for the
    // port separator. Without a closing bracket there is no name and the result is 0.
    if (n > 0 && pc[0] == '[') {
        const char *e = static_cast<const char *>(memchr(pc, ']', n));
        if (e == nullptr) return 0;
        return TlsParamForName(pc + 1, static_cast<size_t>(e - pc - 1));
    }
    const char *colon = static_cast<const char *>(memchr(pc, ':', n));
    return TlsParamForName(pc, colon != nullptr ? static_cast<size_t>(colon - pc) : n);
}

}  // namespace

int StackInit(const StackConfig &cfg) {
    // The upper bound is the length of g_coreCfg, g_cmCfg and cfg.pair, which the loops below
    // index by pair.
    if (cfg.pairs < 1 || cfg.pairs > 4) return -1;
    g_store = CreateLruStore(cfg.cacheBytes);
    if (g_store == nullptr) return -1;

    HttpCmComParam cm{};
    cm.ulHttpCmPid = 1;
    cm.ulMaxCmCtxNum = cfg.pairs;
    cm.pstCmCfgInfo = g_cmCfg;
    if (HttpApiCmInitPubParam(&cm) != 0) return -1;
    for (uint32_t i = 0; i < cfg.pairs; ++i) {
        g_cmCfg[i].ulMaxCmCbNum = cfg.maxLinks;
        g_cmCfg[i].ulMaxMsgCbNum = cfg.maxLinks * 2;
        g_cmCfg[i].ulMaxMsgBlkNum = cfg.maxLinks * 2;
        g_cmCfg[i].ulMaxTlsCtxCbNum = 16;
        // These overrides must follow HttpApiCmInitPubParam; a zero in the configuration leaves
        // the preset value in place.
        if (cfg.waitRspMs != 0) g_cmCfg[i].ulTimerWaitRsp = cfg.waitRspMs;
        if (cfg.reEstMinMs != 0) g_cmCfg[i].ulTimerReEstMin = cfg.reEstMinMs;
        if (cfg.reEstMaxMs != 0) g_cmCfg[i].ulTimerReEstMax = cfg.reEstMaxMs;
        if (cfg.linkTimerMs != 0) g_cmCfg[i].ulTimerLen = cfg.linkTimerMs;
    }
    if (cfg.perstPort != 0) {
        g_perstRem = cfg.perstIp;
        g_perstLoc = HttpIpAddr{};
        // Only the family is set, matching the remote end; the zeroed address and port leave the
        // local end open.
        g_perstLoc.enAddrType = cfg.perstIp.enAddrType;
        g_perst = HttpCmPerstLinkInfo{};
        g_perst.ulUserLinkId = 1;
        g_perst.ulHttpCmCbId = HTTP_INVALID_ID;
        g_perst.stTptLinkInfo = HttpCmTptLinkInfo{1, 0, 1, &g_perstLoc, cfg.perstPort, 1, &g_perstRem};
        g_cmCfg[0].ulPerstLinkNum = 1;
        g_cmCfg[0].pstPerstLinkList = &g_perst;
    }
    SetMaxChunkSize(g_cmCfg[0].ulMaxChunkSize);

    HttpCmCallbackParam cmCb;
    HttpApiCmInitCallbackParam(&cmCb);
    HostRouterFillCm(&cmCb);
    FillTransportCallbacks(&cmCb);
    HttpCmTlsCallbackParam tlsCb;
    HttpApiCmTlsInitCallbackParam(&tlsCb);
    FillTlsCallbacks(&tlsCb);
    uint32_t rc = HttpApiCmInit(&cm);
    // Each step runs only if the one before it succeeded, so rc keeps the first failure for the
    // log.
    if (rc == 0) rc = HttpApiCmRegCallbackFunc(&cmCb);
    if (rc == 0) rc = HttpApiCmTlsRegCallbackFunc(&tlsCb);
    if (rc != 0) {
        Log(1, "connection manager init: 0x%x", rc);
        return -1;
    }
    g_cmUp = true;

    HttpCoreComParam core{};
    core.ulHttpCorePid = 2;
    core.pstCacheStore = g_store;
    core.ulMaxCoreCtxNum = cfg.pairs;
    core.pstCoreCfgInfo = g_coreCfg;
    if (HttpApiCoreInitPubParam(&core) != 0) return -1;
    for (uint32_t i = 0; i < cfg.pairs; ++i) {
        g_coreCfg[i].ulMaxCoreCbNum = cfg.maxLinks;
        g_coreCfg[i].bIsSupportCache = cfg.cache ? 1 : 0;
        g_coreCfg[i].bIsDataBlockInd = cfg.dataBlockInd ? 1 : 0;
        if (cfg.waitRspMs != 0) g_coreCfg[i].ulTimerWaitRsp = cfg.waitRspMs;
        if (cfg.maxIndData != 0) g_coreCfg[i].ulMaxIndDataSize = cfg.maxIndData;
    }
    HttpCoreCallbackParam coreCb;
    HttpApiCoreInitCallbackParam(&coreCb);
    coreCb.HTTP_USR_RSP_IND = cfg.rspInd;
    coreCb.HTTP_RESOLVE_REMOTE_TARGET = Resolve;
    coreCb.HTTP_USR_REQ_IND = cfg.reqInd;
    coreCb.HTTP_RELCOM_IND = cfg.relInd;
    coreCb.HTTP_USR_DATA_IND = cfg.dataInd;
    HostRouterFillCore(&coreCb);
    rc = HttpApiCoreInit(&core);
    if (rc == 0) rc = HttpApiCoreRegCallbackFunc(&coreCb);
    if (rc != 0) {
        Log(1, "core init: 0x%x", rc);
        return -1;
    }
    g_coreUp = true;

    HostRouterReset();
    HostRouterSetTlsParamHook(PeerNameOf, nullptr);
    for (uint32_t i = 0; i < cfg.pairs; ++i) {
        if (HostRouterBind(i, i, cfg.pair[i].tlsType, cfg.pair[i].tlsCtx) != 0) {
            Log(1, "router bind of context %u failed", i);
            return -1;
        }
    }
    return 0;
}

void StackDeInit() {
    // The core goes before the connection manager, and the store last, because the core was handed
    // its pointer. After an early StackInit failure the flags skip layers that never came up, and
    // DestroyLruStore accepts null.
    if (g_coreUp) HttpApiCoreDeInit();
    if (g_cmUp) HttpApiCmDeInit();
    g_coreUp = g_cmUp = false;
    HostRouterReset();
    DestroyLruStore(g_store);
    g_store = nullptr;
}

}  // namespace zorhost
