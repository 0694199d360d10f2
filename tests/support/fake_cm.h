// The host's side of the connection manager's callback record "bcMC", scripted.
//
// Every entry the stack calls is recorded with deep copies of what its arguments point to (end
// points with their addresses, link information, the block record's bytes), answers with a
// scripted result, and may run a scripted action (for calls back into the stack from inside an
// up-call). A link registry answers the by-address queries: it can hold stale ids, ids of another
// context, or report more links than the capacity it was given.
#ifndef ZORTEST_FAKE_CM_H
#define ZORTEST_FAKE_CM_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "zorhttp/cm.h"

namespace zortest {

enum class CmEntry {
    HiEventInd,
    HiMsgInd,
    CreateTlConnect,
    DeleteTlConnect,
    ShutdownTlConnect,
    GetLinkInfoByAddr,
    SendData,
    LinkAging,
    GetLocEpByRemEp,
    LinkValidInd,
    LinkDeleteInd,
    GetOptLinkInfo,
    TlsAllocCtx,
    TlsFreeCtx,
    TlsGetSession,
    TlsFreeSession,
    TlsCreateConn,
    Count,
};

struct EpCopy {
    int32_t iPort = 0;
    uint32_t ulNum = 0;
    std::vector<HttpIpAddr> addrs;
};

struct CmCall {
    CmEntry entry;
    uint32_t ctxId = 0, cbId = 0, coreCtxId = 0, coreCbId = 0, timeStamp = 0, event = 0;
    uint32_t tptLinkId = 0, tptTimeStamp = 0, msgCbId = 0, protType = 0, capacity = 0;
    void *tlsCtx = nullptr;
    uintptr_t words[4] = {};
    EpCopy loc, rem;
    bool hasLinkInfo = false;
    HttpCmLinkInfo linkInfo{};  // pointers cleared; addresses in loc/rem
    HttpCmLinkKey key{};
    std::vector<uint8_t> bytes;  // sent or indicated bytes
    bool hadAux = false;
};

class FakeCm : public HostExtension {
public:
    static FakeCm &Get();

    // Fills and registers the record: the mandatory entries, the optional ones when asked.
    uint32_t Register(bool withOptional = true, bool withLinkInd = false);
    // The TLS record "bcTC", every entry recorded.
    uint32_t RegisterTls();
    void FillTls(HttpCmTlsCallbackParam *p) const;
    void Fill(HttpCmCallbackParam *p, bool withOptional, bool withLinkInd) const;

    std::vector<CmCall> calls;
    size_t Count(CmEntry e) const;
    std::vector<CmCall> Of(CmEntry e) const;

    uint32_t result[static_cast<int>(CmEntry::Count)] = {};  // scripted results (0 = success)
    uint32_t nextTptLinkId = 100;
    uint32_t nextTptTimeStamp = 5000;
    uint32_t agingFlagOut = 1;  // what the ageing callback leaves in the flag
    // The link registry of the by-address queries, and an optional count to report instead of
    // the number of keys written (more than the capacity, for instance).
    std::vector<HttpCmLinkKey> registry;
    int64_t reportCount = -1;
    // The local end point the host answers with (allocated through the stack's memory control).
    std::vector<HttpIpAddr> locEpAddrs;
    // Runs inside an entry, after it was recorded (calls back into the stack).
    std::function<void(const CmCall &)> action;

    void Reset() override;

private:
    friend struct CmCalls;
    friend struct TlsCalls;
    void Record(CmCall c);
};

// Builds a one-address end point description.
struct TptLink {
    HttpIpAddr loc{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0};
    HttpIpAddr rem{HTTP_IP_ADDR_IPV4, {10, 0, 0, 2}, 0};
    HttpCmTptLinkInfo info{};
    TptLink(int32_t locPort = 1000, int32_t remPort = 80, uint8_t remLast = 2) {
        rem.aucAddr[3] = remLast;
        info = HttpCmTptLinkInfo{1, locPort, 1, &loc, remPort, 1, &rem};
    }
    TptLink(const TptLink &o) : loc(o.loc), rem(o.rem), info(o.info) {
        info.pstLocIpAddrList = &loc;
        info.pstRemIpAddrList = &rem;
    }
    TptLink &operator=(const TptLink &) = delete;
};

// Tags the mutexes of every context in use with their lock classes.
void TagCmMutexes();

}  // namespace zortest

#endif
