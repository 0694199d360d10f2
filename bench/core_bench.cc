// The transaction core combining a received request body of 1 MB: the body in chunks of one
// byte, handed up as the connection manager delivers them (every whole chunk available in one
// block of about 16 KB), against the same body in chunks of 16 KB, one block each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/bench_host.h"
#include "zorhttp/core.h"
#include "zorhttp/service.h"

namespace {

constexpr uint32_t kBody = 1u << 20;
constexpr uint32_t kBlock = 16u * 1024;

uint32_t g_reqInds;
uint32_t ReqInd(uint32_t, uint32_t, uint32_t, HttpMsg *, HttpCoreAuxData *, uint32_t *pUsrCtx, uint32_t *pUsrCb) {
    ++g_reqInds;
    *pUsrCtx = 1;
    *pUsrCb = 1;
    return 0;
}
uint32_t RspInd(uint32_t, uint32_t, uint32_t, uint32_t, HttpMsg *, HttpCoreAuxData *) { return 0; }
uint32_t RelcomInd(uint32_t, uint32_t, uint32_t, uint32_t, HttpCoreAuxData *) { return 0; }
uint32_t Send(uint32_t, uint32_t, uint32_t, uint32_t, HttpCoreCmMsg *, uint32_t *, uint32_t *, HttpCoreAuxData *) {
    return 0;
}
uint32_t RelcomReq(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, HttpCoreAuxData *) { return 0; }

struct CoreHost {
    HttpCoreCfgInfo cfg{};
    uint64_t store = 0;
    CoreHost() {
        zorbench::RegisterTimerlessHost();
        HttpCoreCallbackParam cb;
        HttpApiCoreInitCallbackParam(&cb);
        cb.HTTP_USR_REQ_IND = ReqInd;
        cb.HTTP_USR_RSP_IND = RspInd;
        cb.HTTP_RELCOM_IND = RelcomInd;
        cb.HTTP_CORE_SEND_MSG_REQ = Send;
        cb.HTTP_CORE_RELCOM_REQ = RelcomReq;
        if (HttpApiCoreRegCallbackFunc(&cb) != 0) std::abort();
        HttpCoreComParam com{};
        com.ulMaxCoreCtxNum = 1;
        com.pstCoreCfgInfo = &cfg;
        if (HttpApiCoreInitPubParam(&com) != 0) std::abort();
        com.pstCacheStore = reinterpret_cast<struct HttpCacheStore *>(&store);
        cfg.ulMaxCoreCbNum = 4;
        cfg.bIsSupportCache = 0;
        cfg.ulMaxIndDataSize = 2 * kBody;
        cfg.ulMaxBodySizeAllocLimit = 2 * kBody;
        if (HttpApiCoreInit(&com) != 0) std::abort();
    }
    ~CoreHost() { HttpApiCoreDeInit(); }
};

CoreHost &Host() {
    static CoreHost h;
    return h;
}

// The wire blocks of a chunked body of kBody bytes in chunks of ulChunk, cut at whole chunks
// into blocks of about kBlock bytes; the last block carries the last chunk.
std::vector<std::string> Blocks(uint32_t ulChunk) {
    std::vector<std::string> out;
    std::string cur;
    char size[16];
    std::snprintf(size, sizeof(size), "%x\r\n", ulChunk);
    const std::string chunk = size + std::string(ulChunk, 'x') + "\r\n";
    for (uint32_t n = 0; n < kBody; n += ulChunk) {
        if (!cur.empty() && cur.size() + chunk.size() > kBlock) out.push_back(std::move(cur)), cur.clear();
        cur += chunk;
    }
    cur += "0\r\n\r\n";
    out.push_back(std::move(cur));
    return out;
}

uint32_t Hand(uint32_t type, const std::string &bytes, uint32_t last, uint32_t ts, uint32_t *pId) {
    HttpCoreCmMsg blk{};
    blk.enMsgType = type;
    blk.bIsLastBlk = last;
    if (HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(bytes.size()),
                                 reinterpret_cast<const uint8_t *>(bytes.data()), &blk.pstMsg) != 0)
        std::abort();
    const uint32_t ulRet = HttpApiCoreLiRecvMsgInd(1, 1, 0, ts, &blk, pId, nullptr);
    HttpApiSmReleaseRefString(&blk.pstMsg);
    return ulRet;
}

void BM_CombineChunkedBody(benchmark::State &state) {
    Host();
    const std::vector<std::string> blocks = Blocks(static_cast<uint32_t>(state.range(0)));
    const std::string head = "POST /up HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
    uint32_t ts = 0;
    for (auto _ : state) {
        uint32_t id = HTTP_INVALID_ID;
        const uint32_t before = g_reqInds;
        if (Hand(101, head, 0, ++ts, &id) != 0) std::abort();
        for (size_t i = 0; i < blocks.size(); ++i)
            if (Hand(103, blocks[i], i + 1 == blocks.size() ? 1 : 0, ts, &id) != 0) std::abort();
        if (g_reqInds != before + 1) std::abort();  // the whole body was indicated once
        state.PauseTiming();
        HttpMsg *rsp = nullptr;
        if (HttpApiDsmCreateMsg(&rsp) != 0) std::abort();
        rsp->unStartLine.stStatusLine.ulHttpStatusCode = 204;
        rsp->unStartLine.stStatusLine.stHttpVersion = HttpVersion{1, 1};
        if (HttpApiUsrRsp(1, 1, 0, id, 1, rsp, nullptr) != 0) std::abort();
        HttpApiDsmReleaseMsgRef(&rsp);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBody);
    state.counters["blocks"] = static_cast<double>(blocks.size());
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBody,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CombineChunkedBody)->ArgName("chunk")->Arg(1)->Arg(kBlock)->Unit(benchmark::kMillisecond);

}  // namespace
