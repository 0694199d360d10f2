/*
 * Plays the host around the connection manager: static callbacks copy what they are passed into a
 * CmCall, hand it to the single FakeCm and return the result set for that entry. A test fills or
 * registers the callback block, drives the module and then reads the recorded calls, or hooks an
 * action that runs inside a callback. All state sits in that one object, so results, ids and
 * registry carry over between uses until Reset restores the defaults.
 */
#include "support/fake_cm.h"

#include <algorithm>
#include <cstring>

#include "cm_internal.h"

namespace zortest {

namespace {
// Copies the addresses themselves, so the record stays readable after the caller's list is gone. A
// null endpoint gives a default EpCopy; a null list with a count of 2 keeps ulNum at 2 while addrs
// stays empty.
EpCopy CopyEp(const HttpEndPointAddr *e) {
    EpCopy c;
    if (e == nullptr) return c;
    c.iPort = e->iPort;
    c.ulNum = e->ulIpAddrNum;
    if (e->pstIpAddrList != nullptr) c.addrs.assign(e->pstIpAddrList, e->pstIpAddrList + e->ulIpAddrNum);
    return c;
}

// Hooks the fake into FakeHost during static initialisation, before main runs. Going through Get()
// means the object is built on first use, whatever order the source files are initialised in.
struct Registrar {
    Registrar() { FakeHost::AddExtension(&FakeCm::Get()); }
} g_registrar;

uint32_t Result(CmEntry e) { return FakeCm::Get().result[static_cast<int>(e)]; }
}  // namespace

// The callbacks get no pointer to the fake, so each reaches it through FakeCm::Get().
struct CmCalls {
    static uint32_t HiEventInd(uint32_t ctx, uint32_t cb, uint32_t coreCtx, uint32_t coreCb, uint32_t ts, uint32_t ev,
                               HttpCmLinkInfo *info, HttpRefStrHdl *aux) {
        CmCall c{CmEntry::HiEventInd};
        c.ctxId = ctx, c.cbId = cb, c.coreCtxId = coreCtx, c.coreCbId = coreCb, c.timeStamp = ts, c.event = ev;
        if (info != nullptr) {
            c.hasLinkInfo = true;
            // The plain copy brings the caller's list pointers along. The addresses are therefore
            // copied into loc and rem through temporary endpoints, and the pointers are cleared
            // below so that the record holds none into the caller's memory.
            c.linkInfo = *info;
            HttpEndPointAddr l{info->iLocPort, info->ulLocIpAddrNum, info->pstLocIpAddrList};
            HttpEndPointAddr r{info->iRemPort, info->ulRemIpAddrNum, info->pstRemIpAddrList};
            c.loc = CopyEp(&l);
            c.rem = CopyEp(&r);
            c.linkInfo.pstLocIpAddrList = nullptr;
            c.linkInfo.pstRemIpAddrList = nullptr;
        }
        // Only the presence of the auxiliary string is noted; no reference is taken, so reference
        // counts stay as the module left them.
        c.hadAux = aux != nullptr && *aux != nullptr;
        FakeCm::Get().Record(c);
        return Result(CmEntry::HiEventInd);
    }
    static uint32_t HiMsgInd(uint32_t ctx, uint32_t cb, uint32_t ts, HttpCoreCmMsg *msg, HttpCmLinkInfo *,
                             uint32_t *, uint32_t *, HttpRefStrHdl *) {
        CmCall c{CmEntry::HiMsgInd};
        c.ctxId = ctx, c.cbId = cb, c.timeStamp = ts;
        if (msg != nullptr && msg->pstMsg != nullptr && msg->pstMsg->pucData != nullptr)
            c.bytes.assign(msg->pstMsg->pucData, msg->pstMsg->pucData + msg->pstMsg->ulLength);
        FakeCm::Get().Record(c);
        return Result(CmEntry::HiMsgInd);
    }
    static uint32_t Create(uint32_t ctx, uint32_t cb, uint32_t, uint32_t prot, uint32_t, HttpEndPointAddr *loc,
                           HttpEndPointAddr *rem, void *, uint32_t *pTpt, uint32_t *pTs) {
        FakeCm &f = FakeCm::Get();
        CmCall c{CmEntry::CreateTlConnect};
        c.ctxId = ctx, c.cbId = cb, c.protType = prot, c.loc = CopyEp(loc), c.rem = CopyEp(rem);
        // Ids are handed out only when the connect is to succeed; a refused one leaves the out
        // words and both counters alone. After Reset the first link gets id 100 and time stamp
        // 5000, the second 101 and 5001.
        if (Result(CmEntry::CreateTlConnect) == 0) {
            *pTpt = f.nextTptLinkId++;
            *pTs = f.nextTptTimeStamp++;
            c.tptLinkId = *pTpt;
            c.tptTimeStamp = *pTs;
        }
        f.Record(c);
        // Read again after Record, so an action that changes the result decides what is returned,
        // even though the ids were already given out by the earlier value.
        return Result(CmEntry::CreateTlConnect);
    }
    static uint32_t Delete(uint32_t ctx, uint32_t cb, uint32_t tpt, uint32_t ts) {
        CmCall c{CmEntry::DeleteTlConnect};
        c.ctxId = ctx, c.cbId = cb, c.tptLinkId = tpt, c.tptTimeStamp = ts;
        FakeCm::Get().Record(c);
        return Result(CmEntry::DeleteTlConnect);
    }
    static uint32_t Shutdown(uint32_t ctx, uint32_t cb, uint32_t tpt, uint32_t ts, uint32_t, uint32_t) {
        CmCall c{CmEntry::ShutdownTlConnect};
        c.ctxId = ctx, c.cbId = cb, c.tptLinkId = tpt, c.tptTimeStamp = ts;
        FakeCm::Get().Record(c);
        return Result(CmEntry::ShutdownTlConnect);
    }
    static uint32_t ByAddr(uint32_t prot, HttpEndPointAddr *loc, HttpEndPointAddr *rem, uint32_t *pCount,
                           HttpCmLinkKey *keys) {
        FakeCm &f = FakeCm::Get();
        CmCall c{CmEntry::GetLinkInfoByAddr};
        // The capacity has to be saved here, because *pCount is an in-out word that is overwritten
        // with the number found.
        c.protType = prot, c.loc = CopyEp(loc), c.rem = CopyEp(rem), c.capacity = *pCount;
        f.Record(c);
        // A failing lookup leaves the keys and the count untouched.
        if (Result(CmEntry::GetLinkInfoByAddr) != 0) return Result(CmEntry::GetLinkInfoByAddr);
        // Never writes past the caller's array: with room for 4 keys and 6 in the registry, 4 are
        // copied. A reportCount of 0 or more then replaces the count alone, so 2 keys may be
        // written while 9 are reported.
        const uint32_t n = std::min<uint32_t>(*pCount, static_cast<uint32_t>(f.registry.size()));
        for (uint32_t i = 0; i < n; ++i) keys[i] = f.registry[i];
        *pCount = f.reportCount >= 0 ? static_cast<uint32_t>(f.reportCount) : n;
        return 0;
    }
    static uint32_t Send(uint32_t ctx, uint32_t cb, uint32_t msg, uint32_t tpt, uint32_t ts, uint32_t, uint32_t,
                         uint32_t, HttpCmSendData *d, HttpRefStrHdl *aux) {
        CmCall c{CmEntry::SendData};
        c.ctxId = ctx, c.cbId = cb, c.msgCbId = msg, c.tptLinkId = tpt, c.tptTimeStamp = ts;
        // The length is signed, so zero or a negative value leaves bytes empty.
        if (d != nullptr && d->pcData != nullptr && d->iLength > 0) c.bytes.assign(d->pcData, d->pcData + d->iLength);
        c.hadAux = aux != nullptr && *aux != nullptr;
        FakeCm::Get().Record(c);
        return Result(CmEntry::SendData);
    }
    static uint32_t Aging(uint32_t *pFlag) {
        FakeCm &f = FakeCm::Get();
        f.Record(CmCall{CmEntry::LinkAging});
        *pFlag = f.agingFlagOut;
        // The flag has been written by now even when the result is a failure.
        return Result(CmEntry::LinkAging);
    }
    static uint32_t LocEp(uint32_t ctx, HttpMemCp *mc, HttpEndPointAddr *rem, HttpEndPointAddr **pp, HttpRefStrHdl *) {
        FakeCm &f = FakeCm::Get();
        CmCall c{CmEntry::GetLocEpByRemEp};
        c.ctxId = ctx, c.rem = CopyEp(rem);
        f.Record(c);
        // The endpoint and its list come from the caller's memory control block, so they are
        // released with that block's memory and not by the fake.
        auto *ep = static_cast<HttpEndPointAddr *>(mc->pfnAlloc(mc, sizeof(HttpEndPointAddr)));
        // Running out of memory returns 1 whatever result the test set, and *pp is not written.
        if (ep == nullptr) return 1;
        *ep = HttpEndPointAddr{4000, static_cast<uint32_t>(f.locEpAddrs.size()), nullptr};
        if (!f.locEpAddrs.empty()) {
            const auto n = static_cast<uint32_t>(f.locEpAddrs.size() * sizeof(HttpIpAddr));
            ep->pstIpAddrList = static_cast<HttpIpAddr *>(mc->pfnAlloc(mc, n));
            if (ep->pstIpAddrList != nullptr) std::memcpy(ep->pstIpAddrList, f.locEpAddrs.data(), n);
        }
        *pp = ep;
        // The endpoint is handed over even when the test set a failure here.
        return Result(CmEntry::GetLocEpByRemEp);
    }
    // Shared by the valid and delete indications, which differ only in the entry recorded. The key
    // is copied unconditionally, so it must not be null.
    static uint32_t Ind(CmEntry e, uint32_t prot, HttpEndPointAddr *loc, HttpEndPointAddr *rem, HttpCmLinkKey *key) {
        CmCall c{e};
        c.protType = prot, c.loc = CopyEp(loc), c.rem = CopyEp(rem), c.key = *key;
        FakeCm::Get().Record(c);
        return Result(e);
    }
    static uint32_t Valid(uint32_t p, HttpEndPointAddr *l, HttpEndPointAddr *r, HttpCmLinkKey *k, uint32_t) {
        return Ind(CmEntry::LinkValidInd, p, l, r, k);
    }
    static uint32_t Del(uint32_t p, HttpEndPointAddr *l, HttpEndPointAddr *r, HttpCmLinkKey *k, uint32_t) {
        return Ind(CmEntry::LinkDeleteInd, p, l, r, k);
    }
    // The out word: the number of links the host holds to the destination.
    static uint32_t Opt(uint32_t prot, HttpEndPointAddr *loc, HttpEndPointAddr *rem, uint32_t *pCount,
                        HttpCmLinkKey *keys, uint32_t *pOut, uint32_t) {
        FakeCm &f = FakeCm::Get();
        // Delegates the lookup, so the call is recorded under GetLinkInfoByAddr and takes that
        // entry's result. A test must count and set that entry for this callback too.
        const uint32_t ret = ByAddr(prot, loc, rem, pCount, keys);
        // Written even on failure, and not limited by the capacity: with room for 4 and 6
        // registered, *pCount becomes 4 and *pOut 6.
        if (pOut != nullptr)
            *pOut = f.reportCount >= 0 ? static_cast<uint32_t>(f.reportCount) : static_cast<uint32_t>(f.registry.size());
        return ret;
    }
};

// The word arguments are stored by position, uninterpreted, for tests to compare.
struct TlsCalls {
    static uint32_t Alloc(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
        CmCall k{CmEntry::TlsAllocCtx};
        k.words[0] = a, k.words[1] = b, k.words[2] = c, k.words[3] = d;
        FakeCm::Get().Record(k);
        return Result(CmEntry::TlsAllocCtx);
    }
    static uint32_t Free(uint32_t ctx, void *tls, uintptr_t w) {
        CmCall k{CmEntry::TlsFreeCtx};
        k.ctxId = ctx, k.tlsCtx = tls, k.words[0] = w;
        FakeCm::Get().Record(k);
        return Result(CmEntry::TlsFreeCtx);
    }
    static uint32_t Get(uint32_t tpt, uintptr_t a, uintptr_t b, uintptr_t c) {
        CmCall k{CmEntry::TlsGetSession};
        k.tptLinkId = tpt, k.words[0] = a, k.words[1] = b, k.words[2] = c;
        FakeCm::Get().Record(k);
        return Result(CmEntry::TlsGetSession);
    }
    static uint32_t FreeSession(uintptr_t a, uintptr_t b) {
        CmCall k{CmEntry::TlsFreeSession};
        k.words[0] = a, k.words[1] = b;
        FakeCm::Get().Record(k);
        return Result(CmEntry::TlsFreeSession);
    }
    static uint32_t Create(uint32_t ctx, uint32_t cb, uint32_t tpt, uint32_t ts, void *tls, uintptr_t param, uint32_t) {
        CmCall k{CmEntry::TlsCreateConn};
        // The handshake is not completed here: the test reports it with HttpApiCmLiTlEventInd,
        // using the ids kept in this record. words[0] holds the parameter that tells one TLS peer
        // from another.
        k.ctxId = ctx, k.cbId = cb, k.tptLinkId = tpt, k.tptTimeStamp = ts, k.tlsCtx = tls, k.words[0] = param;
        FakeCm::Get().Record(k);
        return Result(CmEntry::TlsCreateConn);
    }
    // Leaves no record and cannot be made to fail.
    static uint32_t Sixth() { return 0; }
};

void FakeCm::FillTls(HttpCmTlsCallbackParam *p) const {
    HttpApiCmTlsInitCallbackParam(p);
    p->pfnAllocCtx = TlsCalls::Alloc;
    p->pfnFreeCtx = TlsCalls::Free;
    p->pfnGetSession = TlsCalls::Get;
    p->pfnFreeSession = TlsCalls::FreeSession;
    p->pfnCreateConn = TlsCalls::Create;
    p->pfnSixth = TlsCalls::Sixth;
}

uint32_t FakeCm::RegisterTls() {
    HttpCmTlsCallbackParam p;
    FillTls(&p);
    return HttpApiCmTlsRegCallbackFunc(&p);
}

FakeCm &FakeCm::Get() {
    static FakeCm f;
    return f;
}

// Members left out by the two flags keep what HttpApiCmInitCallbackParam gave them, so a test can
// run the module without those callbacks.
void FakeCm::Fill(HttpCmCallbackParam *p, bool withOptional, bool withLinkInd) const {
    HttpApiCmInitCallbackParam(p);
    p->pfnHiEventInd = CmCalls::HiEventInd;
    p->pfnHiMsgInd = CmCalls::HiMsgInd;
    p->pfnCreateTlConnect = CmCalls::Create;
    p->pfnDeleteTlConnect = CmCalls::Delete;
    p->pfnSendData = CmCalls::Send;
    p->pfnLinkAging = CmCalls::Aging;
    if (withOptional) {
        p->pfnShutdownTlConnect = CmCalls::Shutdown;
        p->pfnGetLinkInfoByAddr = CmCalls::ByAddr;
        p->pfnGetLocEpByRemEp = CmCalls::LocEp;
    }
    if (withLinkInd) {
        p->pfnLinkValidInd = CmCalls::Valid;
        p->pfnLinkDeleteInd = CmCalls::Del;
        p->pfnGetOptLinkInfo = CmCalls::Opt;
    }
}

uint32_t FakeCm::Register(bool withOptional, bool withLinkInd) {
    HttpCmCallbackParam p;
    Fill(&p, withOptional, withLinkInd);
    return HttpApiCmRegCallbackFunc(&p);
}

void FakeCm::Record(CmCall c) {
    // Stored before the action runs, so the action already finds this call in Count and Of. Most
    // callbacks read their result after Record, which lets an action fail the very call it is
    // watching.
    calls.push_back(c);
    if (action) {
        auto a = action;  // the action may replace itself
        a(calls.back());
    }
}

size_t FakeCm::Count(CmEntry e) const {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [e](const CmCall &c) { return c.entry == e; }));
}

// Returns copies in call order, which stay valid while further calls are recorded.
std::vector<CmCall> FakeCm::Of(CmEntry e) const {
    std::vector<CmCall> out;
    for (const CmCall &c : calls)
        if (c.entry == e) out.push_back(c);
    return out;
}

void FakeCm::Reset() {
    // The host has taken back every block already: forget a module state a test left behind.
    std::memset(static_cast<void *>(&g_httpStackCmInfo), 0, sizeof(g_httpStackCmInfo));
    calls.clear();
    // Zero is success, so every entry succeeds until a test says otherwise.
    std::fill(std::begin(result), std::end(result), 0u);
    nextTptLinkId = 100;
    nextTptTimeStamp = 5000;
    agingFlagOut = 1;
    registry.clear();
    // A negative value means the real number of links is reported.
    reportCount = -1;
    locEpAddrs.clear();
    action = nullptr;
}

// Tells FakeHost the lock class of each mutex. It has to follow HttpApiCmInit, since the contexts
// and their mutexes are looked up in the running module.
void TagCmMutexes() {
    FakeHost &h = FakeHost::Get();
    for (uint32_t c = 0; c < HTTP_CM_MAX_CTX; ++c) {
        HttpCmCtx *x = HttpCmUsedCtx(c);
        // Contexts not in use are passed over, and with context hooks there are no mutexes to tag.
        if (x == nullptr || !HttpCmHasMutexes()) continue;
        h.TagMutex(x->pCmCtxMutex, LockClass::CmCtx);
        h.TagMutex(x->pCmStatMutex, LockClass::CmStat);
        h.TagMutex(x->pCmDelimitInfoMutex, LockClass::CmDelimit);
        // Tags the whole pool, links not yet in use included, so a link taken later is already
        // classed.
        for (uint32_t i = 0; i < x->ulMaxCmCbNum; ++i) h.TagMutex(x->pstCmCbArray[i].pCmCbMutex, LockClass::CmLink);
    }
}

}  // namespace zortest
