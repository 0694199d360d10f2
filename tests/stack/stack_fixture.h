// A whole stack in one process: a client core context (0) over connection-manager context 0 and
// a server core context (1) over connection-manager context 1, wired by the host router and
// joined by the in-memory transport. The fake core's callbacks play both applications: the
// client's requests are made by the test, the server answers from its side's queue (outside
// its indication, as a host's loop would) with the response the test set.
#ifndef ZORTEST_STACK_FIXTURE_H
#define ZORTEST_STACK_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cm_internal.h"
#include "decode_state.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "support/fake_cm.h"
#include "support/fake_core.h"
#include "support/fake_host.h"
#include "support/fake_store.h"
#include "support/host_router.h"
#include "support/http_err.h"
#include "support/mem_transport.h"

namespace zortest::stack {

constexpr uint32_t kCli = 0, kSrv = 1;  // core context i runs over CM context i
constexpr int kCliSide = 0, kSrvSide = 1;
constexpr uint32_t kUsrCtx = 5, kSrvUsrCtx = 50, kSrvUsrCb = 60;

// What the server application does with a finished request.
enum class Serve {
    Whole,    // the response head and body in one HttpApiUsrRsp
    Divided,  // the head and the first piece, then the pieces with HttpApiUsrDataReq
    Silent,   // never answers
};

struct StackConfig {
    HttpCoreCfgInfo core[2]{};
    HttpCmCfgInfo cm[2]{};
    HttpCoreComParam coreCom{};
    HttpCmComParam cmCom{};
};

class Stack {
public:
    StackConfig cfg;
    Serve serve = Serve::Whole;
    std::string rspHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    std::string rspBody = "hello";
    std::vector<std::string> rspPieces;  // Divided: the body after the first piece
    bool hold = false;                   // requests are only noted; the test answers them
    bool numbered = false;               // the body is "r<n>", n the request's arrival (1, 2, ...)
    std::vector<uint32_t> arrivals;      // server transactions whose request finished, in order
    std::vector<uint32_t> answered;      // server transactions answered
    size_t answerFailures = 0;           // answers the server stack refused

    static MemTransport &T() { return MemTransport::Get(); }
    static FakeCore &F() { return FakeCore::Get(); }

    // Defaults: small pools, cache off, no 100-continue unless a test asks.
    void Prepare() {
        T().Reset(0, 1);
        StackConfig &c = cfg;
        c.coreCom.ulMaxCoreCtxNum = 2;
        c.coreCom.pstCoreCfgInfo = c.core;
        ASSERT_EQ(HttpApiCoreInitPubParam(&c.coreCom), 0u);
        c.coreCom.ulHttpCorePid = 0x1234;
        c.coreCom.pstCacheStore = FakeStore::Get().Store();
        for (HttpCoreCfgInfo &x : c.core) {
            x.ulMaxCoreCbNum = 8;
            x.bIsSupportCache = 0;
            x.bIs100Continue = 0;
        }
        c.cmCom = HttpCmComParam{7, 2, c.cm};
        ASSERT_EQ(HttpApiCmInitPubParam(&c.cmCom), 0u);
        for (HttpCmCfgInfo &x : c.cm) {
            x.ulMaxCmCbNum = 4;
            x.ulMaxMsgCbNum = 16;
            x.ulMaxMsgBlkNum = 8;
            x.ulCmMaxCachedMsgNum = 4;
            x.ulReqCmMaxCachedMsgNum = 4;
        }
    }

    // Both modules up, callbacks registered, mutexes tagged. 0 or the first failure.
    uint32_t Start() {
        zorhost::HostRouterReset();
        if (zorhost::HostRouterBind(kCli, 0) != 0 || zorhost::HostRouterBind(kSrv, 1) != 0) return 4;
        HttpCmCallbackParam cm;
        HttpApiCmInitCallbackParam(&cm);
        T().Fill(&cm);
        uint32_t ulRet = HttpApiCmRegCallbackFunc(&cm);
        if (ulRet == 0) ulRet = HttpApiCmInit(&cfg.cmCom);
        if (ulRet != 0) return ulRet;
        HttpCoreCallbackParam core;
        FakeCore::FillCallbacks(&core);
        zorhost::HostRouterFillCore(&core);
        ulRet = HttpApiCoreRegCallbackFunc(&core);
        if (ulRet == 0) ulRet = HttpApiCoreInit(&cfg.coreCom);
        if (ulRet != 0) return ulRet;
        TagCmMutexes();
        FakeCore::TagCoreMutexes();
        F().reqIndUsrCtxId = kSrvUsrCtx;
        F().reqIndUsrCbId = kSrvUsrCb;
        F().onReqInd = [this](const ReqInd &r) {
            if (r.finished == 1) Arrived(r.cbId);
        };
        F().onDataInd = [this](const DataInd &d) {
            if (d.ctxId == kSrv && d.last == 1) Arrived(d.cbId);
        };
        return 0;
    }

    // The core goes first: the connection manager's last reports then find no core to reach.
    void Stop() {
        F().onReqInd = nullptr;
        F().onDataInd = nullptr;
        HttpApiCoreDeInit();
        HttpApiCmDeInit();
        T().Reset(0, 1);
        zorhost::HostRouterReset();
    }

    // Down and up again with the same configuration, fresh records and a fresh transport.
    uint32_t Restart() {
        Stop();
        F().Reset();
        StackConfig keep = cfg;
        Prepare();
        cfg.core[0] = keep.core[0], cfg.core[1] = keep.core[1], cfg.cm[0] = keep.cm[0], cfg.cm[1] = keep.cm[1];
        return Start();
    }

    // A message decoded with the context's codec (the caller releases it); null on failure.
    static HttpMsg *Parse(uint32_t ulCtx, const std::string &text, bool bRequest, const std::string &body = {}) {
        HttpMsg *msg = nullptr;
        if (HttpApiDsmCreateMsg(&msg) != 0) return nullptr;
        HttpRefStrHdl h = nullptr;
        uint32_t ulRet = HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(text.size()),
                                                  reinterpret_cast<const uint8_t *>(text.data()), &h);
        HttpDecodeAuxData aux{};
        HttpSmString stBody{};
        if (ulRet == 0)
            ulRet = HttpDecodeMsg(g_httpStackCoreInfo.pstCoreCtx[ulCtx].pCodecContextData, h, msg, bRequest ? 1 : 0,
                                  &aux, nullptr, &stBody);
        HttpApiSmReleaseRefString(&h);
        if (ulRet == 0 && !body.empty())
            ulRet = HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(body.size()),
                                             reinterpret_cast<const uint8_t *>(body.data()), &msg->hdlBody);
        if (ulRet != 0) HttpApiDsmReleaseMsgRef(&msg);
        return msg;
    }

    // A client request with application transaction id usrCb; *pulId the core's id.
    uint32_t Request(const std::string &head, uint32_t usrCb, uint32_t *pulId, const std::string &body = {},
                     uint32_t finished = 1) {
        HttpMsg *m = Parse(kCli, head, true, body);
        if (m == nullptr) return 7;
        HttpMsg *cached = nullptr;
        const uint32_t ulRet = HttpApiUsrReq(kUsrCtx, usrCb, kCli, finished, m, nullptr, pulId, &cached);
        HttpApiDsmReleaseMsgRef(&m);
        return ulRet;
    }
    uint32_t Get(uint32_t usrCb, uint32_t *pulId, const std::string &path = "/x") {
        return Request("GET http://h.example" + path + " HTTP/1.1\r\nHost: h.example\r\n\r\n", usrCb, pulId);
    }
    uint32_t Data(uint32_t id, const std::string &bytes, uint32_t last) {
        HttpCoreBodyData body{nullptr, nullptr};
        if (!bytes.empty() && HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(bytes.size()),
                                                       reinterpret_cast<const uint8_t *>(bytes.data()),
                                                       &body.hdlBody) != 0)
            return 7;
        const uint32_t ulRet = HttpApiUsrDataReq(kUsrCtx, UsrCbOf(id), kCli, id, last, &body, nullptr);
        HttpApiSmReleaseRefString(&body.hdlBody);
        return ulRet;
    }
    static uint32_t UsrCbOf(uint32_t id) { return g_httpStackCoreInfo.pstCoreCtx[kCli].pHttpCoreCbArray[id].ulHttpUsrCbId; }

    // A whole request reached the server application (inside its indication): the answer is
    // given from the server side's queue.
    void Arrived(uint32_t id) {
        arrivals.push_back(id);
        if (!hold) T().Post(kSrvSide, [this, id] { Answer(id); });
    }

    // The server application's answer to transaction id. An answer the stack refuses (or that
    // cannot be made, when allocations fail) is counted and given up: the outcome shows at the
    // client.
    void Answer(uint32_t id) {
        if (serve == Serve::Silent) return;
        answered.push_back(id);
        const bool bWhole = serve == Serve::Whole;
        std::string body = rspBody;
        for (size_t i = 0; numbered && i < arrivals.size(); ++i)
            if (arrivals[i] == id) body = "r" + std::to_string(i + 1);
        HttpMsg *m = Parse(kSrv, rspHead, false, body);
        if (m == nullptr) {
            ++answerFailures;
            return;
        }
        uint32_t ulRet = HttpApiUsrRsp(kSrvUsrCtx, kSrvUsrCb, kSrv, id, bWhole ? 1 : 0, m, nullptr);
        HttpApiDsmReleaseMsgRef(&m);
        for (size_t i = 0; ulRet == 0 && !bWhole && i < rspPieces.size(); ++i) {
            HttpCoreBodyData stBody{nullptr, nullptr};
            ulRet = HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(rspPieces[i].size()),
                                             reinterpret_cast<const uint8_t *>(rspPieces[i].data()), &stBody.hdlBody);
            if (ulRet == 0)
                ulRet = HttpApiUsrDataReq(kSrvUsrCtx, kSrvUsrCb, kSrv, id, i + 1 == rspPieces.size() ? 1 : 0, &stBody,
                                          nullptr);
            HttpApiSmReleaseRefString(&stBody.hdlBody);
        }
        if (ulRet != 0) ++answerFailures;
    }

    // What the client application saw for its transaction usrCb.
    struct Outcome {
        uint32_t status = 0;      // of the final response
        uint32_t interim = 0;     // interim responses indicated
        bool finished = false;    // the response indicated whole or its last block
        std::string body;         // of every indication, in order
        uint32_t releases = 0;    // HTTP_RELCOM_IND
        uint32_t reason = HTTP_INVALID_ID;
    };
    static Outcome Seen(uint32_t usrCb) {
        Outcome o;
        FakeCore &f = F();
        std::lock_guard<std::mutex> g(f.recMu);
        for (const RspInd &r : f.rspInds) {
            if (r.ctxId != kCli || r.usrCbId != usrCb) continue;
            if (r.status >= 100 && r.status < 200) {
                ++o.interim;
                continue;
            }
            o.status = r.status;
            o.body += r.body;
            o.finished = o.finished || r.finished == 1;
        }
        for (const DataInd &d : f.dataInds) {
            if (d.ctxId != kCli || d.usrCbId != usrCb) continue;
            o.body += d.body;
            o.finished = o.finished || d.last == 1;
        }
        for (const RelcomInd &r : f.relcomInds) {
            if (r.ctxId != kCli || r.usrCbId != usrCb) continue;
            ++o.releases;
            o.reason = r.reason;
        }
        return o;
    }

    // Transactions in use in a core context, links in use in a CM context.
    static uint32_t Txns(uint32_t ctx) {
        const HttpCoreCtx &c = g_httpStackCoreInfo.pstCoreCtx[ctx];
        uint32_t n = 0;
        for (uint32_t i = 0; i < c.ulMaxCoreCbNum; ++i) n += c.pHttpCoreCbArray[i].bIsUsed == 1 ? 1 : 0;
        return n;
    }
    static uint32_t Links(uint32_t ctx) {
        const HttpCmCtx *x = HttpCmUsedCtx(ctx);
        uint32_t n = 0;
        for (uint32_t i = 0; x != nullptr && i < x->ulMaxCmCbNum; ++i) n += x->pstCmCbArray[i].bIsUsed == 1 ? 1 : 0;
        return n;
    }
    static uint32_t Msgs(uint32_t ctx) {
        const HttpCmCtx *x = HttpCmUsedCtx(ctx);
        uint32_t n = 0;
        for (uint32_t i = 0; x != nullptr && i < x->ulMaxMsgCbNum; ++i) n += x->pstMsgCbArray[i].bIsUsed == 1 ? 1 : 0;
        return n;
    }
};

// The stack in a lock mode: mutexes, or context hooks (one recursive lock over core and CM:
// an up-call may enter the context it was made from).
class StackTest : public ::testing::TestWithParam<LockMode>, public Stack {
protected:
    void SetUp() override {
        FakeHost &h = FakeHost::Get();
        if (GetParam() != LockMode::Mutexes) h.Reset(GetParam());
        h.allowCtxReentry = GetParam() == LockMode::Hooks;
        Prepare();
        Tune();
        ASSERT_EQ(Start(), 0u);
    }
    void TearDown() override {
        if (HasFailure()) Explain();
        Stop();
    }
    virtual void Tune() {}
    // What a failed test leaves to read: the entries the transport saw fail, the stack's logs and
    // the bytes each side sent.
    static void Explain() {
        for (const MemTransport::Failure &f : T().Failures())
            std::printf("transport: side %d %s failed: 0x%X (kind %u)\n", f.iSide, f.entry.c_str(), f.ulRet,
                        HTTP_ERR_KIND(f.ulRet));
        for (const LogLine &l : FakeHost::Get().logs) std::printf("log %u: %s\n", l.level, l.text.c_str());
        std::printf("client sent:\n%s\nserver sent:\n%s\n", T().SentBy(kCliSide).c_str(), T().SentBy(kSrvSide).c_str());
    }
};

inline std::string ModeName(const ::testing::TestParamInfo<LockMode> &i) {
    return i.param == LockMode::Mutexes ? "Mutexes" : "Hooks";
}

}  // namespace zortest::stack

#define STACK_BOTH_MODES(suite)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Modes, suite,                                                                       \
                             ::testing::Values(::zortest::LockMode::Mutexes, ::zortest::LockMode::Hooks), \
                             ::zortest::stack::ModeName)

#endif
