// A small GET end to end in one process: client core -> connection manager -> in-memory
// transport -> server connection manager -> server core -> the application's answer -> back,
// on one keep-alive link, with the host router of tests/support/ between core and CM and the
// host's allocator plain malloc. Reports requests per second, the host allocations and bytes
// of one transaction on each side, and what an idle keep-alive link holds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cm_internal.h"
#include "decode_state.h"
#include "core_internal.h"
#include "support/bench_host.h"
#include "support/host_router.h"
#include "support/mem_transport.h"
#include "zorhttp/cm.h"
#include "zorhttp/core.h"

namespace {

using zortest::MemTransport;

// The two numbers serve as core context index, as the transport side each context is bound to and
// as the index into g_ledger, so they must stay 0 and 1.
constexpr uint32_t kCli = 0, kSrv = 1;

// Allocations counted per side: the side whose work is running (the client's request and its
// queue, or the server's queue).
struct Ledger {
    // calls and bytes only grow, so a cost is the difference of two snapshots; live also falls on
    // each free. It is signed because a block taken before the ledgers are cleared may be freed
    // afterwards, which takes it below zero.
    uint64_t calls = 0, bytes = 0;
    int64_t live = 0;
};
// Read at each allocation to choose the ledger, so Transaction() must set it before it lets a side
// work.
int g_side = 0;
Ledger g_ledger[2];

// Sits in front of every block. The alignment rounds its size up to a multiple of 16, so the
// address after it keeps the 16-byte alignment that malloc gives on 64-bit platforms.
struct alignas(16) Hdr {
    size_t size;
    int side;
};

// A request for 0 bytes still gets a block of its own, counted as one call and 0 bytes; a failed
// malloc is not counted at all.
void *HostAlloc(uint32_t, uint32_t, uint32_t ulSize) {
    auto *h = static_cast<Hdr *>(std::malloc(sizeof(Hdr) + (ulSize != 0 ? ulSize : 1)));
    if (h == nullptr) return nullptr;
    h->size = ulSize;
    h->side = g_side;
    Ledger &l = g_ledger[g_side];
    ++l.calls;
    l.bytes += ulSize;
    l.live += ulSize;
    return h + 1;
}
void HostFree(uint32_t, void *pv) {
    if (pv == nullptr) return;
    Hdr *h = static_cast<Hdr *>(pv) - 1;
    // The side that took the block is credited, not the one now running: a client block of 100
    // bytes freed during the server's turn lowers the client's live by 100.
    g_ledger[h->side].live -= static_cast<int64_t>(h->size);
    std::free(h);
}
HttpMsg *Decode(uint32_t ulCtx, const std::string &text, bool bRequest, const char *pcBody);
uint32_t g_done = 0;

uint32_t ReqInd(uint32_t, uint32_t ulCbId, uint32_t bFinished, HttpMsg *, HttpCoreAuxData *, uint32_t *pUsrCtx,
                uint32_t *pUsrCb) {
    *pUsrCtx = 50;
    *pUsrCb = 60;
    // The answer is posted to the server's side instead of being given here, so HttpApiUsrRsp is
    // not called from inside the core's own indication. ulCbId is captured by value because the
    // closure may outlive this call.
    if (bFinished == 1)
        MemTransport::Get().Post(1, [ulCbId] {
            // Content-Length must match the body passed beside the head: "hello world" is 11 bytes
            // and the newline makes 12.
            HttpMsg *m = Decode(kSrv, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\n",
                                false, "hello world\n");
            // 50 and 60 are the values ReqInd stored for this request, so the two places must
            // change together.
            if (HttpApiUsrRsp(50, 60, kSrv, ulCbId, 1, m, nullptr) != 0) std::abort();
            HttpApiDsmReleaseMsgRef(&m);
        });
    return 0;
}
// Only a finished 200 counts. Any other outcome leaves g_done as it was, and Transaction() then
// aborts instead of timing a failed exchange.
uint32_t RspInd(uint32_t, uint32_t, uint32_t, uint32_t bFinished, HttpMsg *pstRsp, HttpCoreAuxData *) {
    if (bFinished == 1 && pstRsp->unStartLine.stStatusLine.ulHttpStatusCode == 200) ++g_done;
    return 0;
}
uint32_t RelcomInd(uint32_t, uint32_t, uint32_t, uint32_t, HttpCoreAuxData *) { return 0; }
// Answers at once with HTTP_DNS_RESULT_DONE, so the result handler is not used and no name lookup
// enters the timing. The address comes from the caller's memory control, not from a static, and a
// failed allocation is reported as 1.
uint32_t Resolve(uint32_t, uint32_t, uint32_t, HttpMemCp *pstMemCp, const HttpUri *, HttpDnsResultHndlrFunc,
                 HttpCoreNextHop *pstHop, HttpCoreAuxData *, int32_t *piResult) {
    auto *a = static_cast<HttpIpAddr *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpIpAddr)));
    if (a == nullptr) return 1;
    *a = HttpIpAddr{HTTP_IP_ADDR_IPV4, {10, 0, 0, 2}, 0};
    pstHop->bIsRemEpValid = 1;
    pstHop->stRemEndPoint = HttpEndPointAddr{80, 1, a};
    *piResult = HTTP_DNS_RESULT_DONE;
    return 0;
}

// Builds a message by running the real decoder over a head, using the codec context of core
// context ulCtx; HttpApiCoreInit must therefore have run. The caller gets the reference and has to
// release it.
HttpMsg *Decode(uint32_t ulCtx, const std::string &text, bool bRequest, const char *pcBody) {
    HttpMsg *m = nullptr;
    HttpRefStrHdl h = nullptr;
    if (HttpApiDsmCreateMsg(&m) != 0 ||
        HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(text.size()),
                                 reinterpret_cast<const uint8_t *>(text.data()), &h) != 0)
        std::abort();
    HttpDecodeAuxData aux{};
    HttpSmString body{};
    if (HttpDecodeMsg(g_httpStackCoreInfo.pstCoreCtx[ulCtx].pCodecContextData, h, m, bRequest ? 1 : 0, &aux, nullptr,
                      &body) != 0)
        std::abort();
    HttpApiSmReleaseRefString(&h);
    // The text holds the head alone, so the body is attached as a ref string of its own; a null
    // pcBody leaves the message without one.
    if (pcBody != nullptr &&
        HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(std::strlen(pcBody)),
                                 reinterpret_cast<const uint8_t *>(pcBody), &m->hdlBody) != 0)
        std::abort();
    return m;
}

struct Stack {
    HttpCoreCfgInfo core[2]{};
    HttpCmCfgInfo cm[2]{};
    uint64_t store = 0;

    // The order matters: the host functions come first because everything later allocates through
    // them, then the transport and router bindings, then the connection manager, and the core on
    // top. All of this is process-wide state, so only one Stack may exist at a time.
    Stack() {
        zorbench::RegisterTimerlessHost(HostAlloc, HostFree);
        MemTransport::Get().Reset(0, 1);
        if (zorhost::HostRouterBind(kCli, 0) != 0 || zorhost::HostRouterBind(kSrv, 1) != 0) std::abort();
        HttpCmCallbackParam cmCb;
        HttpApiCmInitCallbackParam(&cmCb);
        MemTransport::Get().Fill(&cmCb);
        if (HttpApiCmRegCallbackFunc(&cmCb) != 0) std::abort();
        HttpCmComParam cmCom{7, 2, cm};
        if (HttpApiCmInitPubParam(&cmCom) != 0) std::abort();
        // Set after HttpApiCmInitPubParam so that these limits, and not what that call leaves,
        // reach HttpApiCmInit. One link with one request at a time needs few control blocks.
        for (HttpCmCfgInfo &c : cm) {
            c.ulMaxCmCbNum = 4;
            c.ulMaxMsgCbNum = 16;
            c.ulMaxMsgBlkNum = 8;
        }
        if (HttpApiCmInit(&cmCom) != 0) std::abort();
        HttpCoreCallbackParam cb;
        HttpApiCoreInitCallbackParam(&cb);
        cb.HTTP_USR_REQ_IND = ReqInd;
        cb.HTTP_USR_RSP_IND = RspInd;
        cb.HTTP_RELCOM_IND = RelcomInd;
        cb.HTTP_RESOLVE_REMOTE_TARGET = Resolve;
        zorhost::HostRouterFillCore(&cb);
        if (HttpApiCoreRegCallbackFunc(&cb) != 0) std::abort();
        HttpCoreComParam com{};
        com.ulMaxCoreCtxNum = 2;
        com.pstCoreCfgInfo = core;
        if (HttpApiCoreInitPubParam(&com) != 0) std::abort();
        // The store is just the address of an 8-byte integer, not a working cache, so
        // bIsSupportCache has to stay 0 in both contexts.
        com.pstCacheStore = reinterpret_cast<struct HttpCacheStore *>(&store);
        for (HttpCoreCfgInfo &c : core) {
            c.ulMaxCoreCbNum = 8;
            c.bIsSupportCache = 0;
            c.bIs100Continue = 0;
        }
        if (HttpApiCoreInit(&com) != 0) std::abort();
    }
    // Takes things down from the top: the core goes before the connection manager it sends
    // through, and the router that joins them goes last.
    ~Stack() {
        HttpApiCoreDeInit();
        HttpApiCmDeInit();
        MemTransport::Get().Reset(0, 1);
        zorhost::HostRouterReset();
    }

    // One GET answered; the client side's work counted on side 0, the server's on side 1.
    void Transaction() {
        const uint32_t before = g_done;
        uint32_t id = HTTP_INVALID_ID;
        HttpMsg *cached = nullptr;
        // Set before Decode so that building the request is charged to the client too.
        g_side = 0;
        HttpMsg *req = Decode(kCli, "GET http://h.example/index.html HTTP/1.1\r\nHost: h.example\r\n\r\n", true, nullptr);
        if (HttpApiUsrReq(5, 1, kCli, 1, req, nullptr, &id, &cached) != 0) std::abort();
        HttpApiDsmReleaseMsgRef(&req);
        MemTransport &t = MemTransport::Get();
        // The sides take turns until the answer arrives. The bound of 64 rounds turns a stuck
        // exchange into an abort below instead of an endless loop.
        for (int i = 0; i < 64 && g_done == before; ++i) {
            g_side = 0;
            t.PumpSide(0);
            g_side = 1;
            t.PumpSide(1);
        }
        // One more client turn runs what the finished response may have left queued, so it is
        // charged to this transaction and not the next. The check is for exactly one more, so a
        // response counted twice aborts as well.
        g_side = 0;
        t.PumpSide(0);
        if (g_done != before + 1) std::abort();
    }
};

void BM_E2eGetKeepAlive(benchmark::State &state) {
    Stack s;
    s.Transaction();  // the link is made and stays idle afterwards
    // Taken after the first transaction, so setup and link creation stay out of the figures. The
    // ledgers are not cleared between runs; with 10 calls here and 1010 after 100 iterations, the
    // row shows 10 allocations per transaction.
    const Ledger idle[2] = {g_ledger[0], g_ledger[1]};
    for (auto _ : state) s.Transaction();
    const double n = static_cast<double>(state.iterations());
    state.counters["req/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    for (int side = 0; side < 2; ++side) {
        const char *pc = side == 0 ? "cli_" : "srv_";
        state.counters[std::string(pc) + "allocs/txn"] = static_cast<double>(g_ledger[side].calls - idle[side].calls) / n;
        state.counters[std::string(pc) + "bytes/txn"] = static_cast<double>(g_ledger[side].bytes - idle[side].bytes) / n;
        // Not divided by n: this is the total growth over the run, and 0 means that the
        // transactions gave back as much as they took.
        state.counters[std::string(pc) + "live_delta"] = static_cast<double>(g_ledger[side].live - idle[side].live);
    }
}
BENCHMARK(BM_E2eGetKeepAlive)->Unit(benchmark::kMicrosecond);

// What an idle keep-alive link holds on each side: the host memory it keeps beyond a context
// with no link (its address copies), and the control blocks taken from the context's pools.
void BM_E2eIdleLink(benchmark::State &state) {
    // The whole body runs with the timer paused, as only the counters matter here; one iteration
    // is enough for them.
    for (auto _ : state) {
        state.PauseTiming();
        g_ledger[0] = g_ledger[1] = Ledger{};
        {
            Stack s;
            // Taken once both contexts stand but before any link exists, so the difference after
            // one transaction is what the link keeps. It must be read inside this block, before
            // the Stack goes and frees it.
            const Ledger base[2] = {g_ledger[0], g_ledger[1]};
            s.Transaction();
            for (int side = 0; side < 2; ++side)
                state.counters[std::string(side == 0 ? "cli_" : "srv_") + "link_heap_bytes"] =
                    static_cast<double>(g_ledger[side].live - base[side].live);
        }
        state.ResumeTiming();
    }
    // Computed from the type sizes, not measured: these blocks come from pools allocated at init,
    // so the ledgers show no growth for them.
    state.counters["link_pool_bytes"] = static_cast<double>(sizeof(HttpCmCb) + sizeof(HttpCmExtDlmtInfo));
}
BENCHMARK(BM_E2eIdleLink)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
