// The core's neighbours for its tests, a HostExtension reset and checked with the fake host:
// - the scripted "bcRC" record: each indication is recorded with deep copies of its arguments
//   and whether a transaction mutex was held; a per-test hook may act from inside it (write ids
//   back, call into the stack);
// - the scripted resolver: done / pending / failed / non-zero / untouched, and the late answer
//   through HttpApiDnsResultHndlr, also from another thread;
// - the scripted down-call sink for HTTP_CORE_SEND_MSG_REQ and HTTP_CORE_RELCOM_REQ: ids written
//   back or left all-ones, a result, a hook run inside the call;
// - failure of the n-th mutex or timer-group creation (the host's own switches fail them all).
// Checked after every test: no mutex held, and the lock recorder's order rules (fake host).
#ifndef ZORTEST_FAKE_CORE_H
#define ZORTEST_FAKE_CORE_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "zorhttp/core.h"

namespace zortest {

struct RelcomInd {
    uint32_t ctxId, usrCtxId, usrCbId, reason, auxCbId;
    bool txnHeld;
};
struct RspInd {
    uint32_t ctxId, usrCtxId, usrCbId, finished, status;
    std::string body;
    bool txnHeld;
};
struct ReqInd {
    uint32_t ctxId, cbId, finished;
    std::string body;
    bool txnHeld;
};
struct DataInd {
    uint32_t ctxId, cbId, usrCtxId, usrCbId, last;
    std::string body;
    bool txnHeld;
};
struct SendCall {
    uint32_t ctxId, cbId, timeStamp, perst;
    uint32_t method, msgType, last;
    std::string bytes;
    uint32_t cmCtxIn, cmCbIn;
    int32_t locPort, remPort;
    uint32_t locNum, remNum;
    std::vector<HttpIpAddr> loc, rem;
    bool txnHeld;
};
struct RelcomReq {
    uint32_t ctxId, cbId, cmCtxId, cmCbId, timeStamp;
    bool txnHeld;
};
struct ResolveCall {
    uint32_t ctxId, cbId, timeStamp;
    uint32_t uriType, hostType, port;
    bool hasUserInfo, hasPath, hasQuery;
    std::string hostName;
    bool txnHeld;
};

enum class ResolverMode { Done, Pending, Failed, NonZero, Untouched };

class FakeCore : public HostExtension {
public:
    static FakeCore &Get();

    void Reset() override;
    void Check(std::vector<std::string> &errors) override;

    // A callback record with every entry of this fake (the resolver too).
    static void FillCallbacks(HttpCoreCallbackParam *p, bool withResolver = true, bool withDataInd = true);

    // ---- records ----
    std::vector<RelcomInd> relcomInds;
    std::vector<RspInd> rspInds;
    std::vector<ReqInd> reqInds;
    std::vector<DataInd> dataInds;
    std::vector<SendCall> sends;
    std::vector<RelcomReq> relcomReqs;
    std::vector<ResolveCall> resolves;
    // The records are appended from the threads a test runs; a reset keeps the mutex.
    struct RecMutex : std::mutex {
        RecMutex() = default;
        RecMutex(const RecMutex &) {}
        RecMutex &operator=(const RecMutex &) { return *this; }
    } recMu;

    // ---- scripts ----
    // Run inside the indication (after it is recorded); may call into the stack.
    std::function<void(const RelcomInd &)> onRelcomInd;
    std::function<void(const RspInd &)> onRspInd;
    // HTTP_USR_REQ_IND writes these application ids unless they are all-ones.
    uint32_t reqIndUsrCtxId = HTTP_INVALID_ID, reqIndUsrCbId = HTTP_INVALID_ID;
    std::function<void(const ReqInd &)> onReqInd;
    std::function<void(const DataInd &)> onDataInd;

    // The send down-call writes these link ids back unless they are all-ones, runs onSend inside
    // the call, and returns sendResult.
    uint32_t sendCmCtxId = 7, sendCmCbId = 9;
    uint32_t sendResult = 0;
    std::function<void(const SendCall &)> onSend;
    std::function<void(const RelcomReq &)> onRelcomReq;

    // The resolver: what it answers, the remote end point it gives on "done" (from the memory it
    // is handed), and the pending transaction it remembers for a later answer.
    ResolverMode resolverMode = ResolverMode::Done;
    uint32_t resolverResult = 0x55;  // what NonZero returns
    HttpIpAddr resolvedAddr{HTTP_IP_ADDR_IPV4, {10, 0, 0, 7}, 0};
    int32_t resolvedPort = 8080;
    uint32_t resolvedAddrNum = 1;
    bool resolvedLocal = false;  // also name a local end point
    std::function<void(const ResolveCall &)> onResolve;
    // Ids and time stamp of the last call.
    uint32_t pendingCtx = 0, pendingCb = 0, pendingTs = 0;
    // The late answer for the last resolver call (remote end point resolvedAddr/resolvedPort).
    uint32_t AnswerLater(uint32_t queryResult, uint32_t timeStamp, bool remValid = true,
                         uint32_t addrNum = 1, bool nullRecord = false);

    // ---- creation failures ----
    // Fail the n-th mutex / timer-group creation from now on (1 = the next); 0 stops failing.
    void FailMutexCreateAt(uint64_t n);
    void FailTimerGrpCreateAt(uint64_t n);
    uint64_t mutexCreates = 0, timerGrpCreates = 0;

    // Tags the mutexes of every used context (context, statistics, transactions).
    static void TagCoreMutexes();

private:
    friend struct CoreCalls;
    uint64_t m_failMutexAt = 0, m_failGrpAt = 0;
    bool m_wrapped = false;
    void Wrap();
};

}  // namespace zortest

#endif
