/*
 * Plays the core's neighbours: its functions go into the core's callback record, and each copies
 * its arguments, notes whether the calling thread holds a transaction mutex, stores the copy under
 * recMu, then runs the test's hook with recMu released. A static object adds the one FakeCore to
 * the host's extensions, so the host resets and checks it with every test. Creation failures go
 * another way: Wrap registers the host's function table again with counting functions in front of
 * the real creators. The transaction flag depends on tags, so a test has to tag the mutexes before
 * it can rely on it.
 */
#include "support/fake_core.h"

#include <cstring>

#include "core_internal.h"
#include "dsm_internal.h"

namespace zortest {

namespace {

// Counts mutexes that are tagged CoreTxn and owned by the calling thread. Until TagCoreMutexes has
// run the answer is false, even inside a transaction.
bool TxnHeld() { return FakeHost::Get().HeldOfClass(LockClass::CoreTxn) > 0; }

// A null handle and null data both give an empty string, so a record can't tell a missing body
// from an empty one. The explicit length keeps zero bytes inside the data.
std::string Bytes(HttpRefStrHdl h) {
    if (h == nullptr || h->pucData == nullptr) return std::string();
    return std::string(reinterpret_cast<const char *>(h->pucData), h->ulLength);
}

// The host's own creators, saved by Wrap. They live outside FakeCore, so the assignment in Reset
// leaves them alone; the next Wrap writes them again.
HttpSspMutexCreateFunc g_origMutexCreate = nullptr;
HttpSspTimerGrpCreateFunc g_origGrpCreate = nullptr;

struct CoreStatic {
    CoreStatic() { FakeHost::AddExtension(&FakeCore::Get()); }
} g_register;

}  // namespace

// Static functions, because the record holds plain function pointers. The state is fetched through
// Get(), and friendship opens the failure counters to the two creators.
struct CoreCalls {
    static uint32_t RspInd(uint32_t ctx, uint32_t usrCtx, uint32_t usrCb, uint32_t fin, HttpMsg *msg,
                           HttpCoreAuxData *) {
        FakeCore &f = FakeCore::Get();
        zortest::RspInd r{ctx, usrCtx, usrCb, fin, msg ? msg->unStartLine.stStatusLine.ulHttpStatusCode : 0,
                          msg ? Bytes(msg->hdlBody) : std::string(), TxnHeld()};
        {
            // The lock covers only the append. A hook may call into the stack and cause another
            // indication on this thread, which would lock this non-recursive mutex a second time
            // if it were still held.
            std::lock_guard<std::mutex> g(f.recMu);
            f.rspInds.push_back(r);
        }
        if (f.onRspInd) f.onRspInd(r);
        return 0;
    }
    static uint32_t ReqInd(uint32_t ctx, uint32_t cb, uint32_t fin, HttpMsg *msg, HttpCoreAuxData *,
                           uint32_t *pUsrCtx, uint32_t *pUsrCb) {
        FakeCore &f = FakeCore::Get();
        {
            std::lock_guard<std::mutex> g(f.recMu);
            f.reqInds.push_back({ctx, cb, fin, msg ? Bytes(msg->hdlBody) : std::string(), TxnHeld()});
        }
        // The ids are written before the hook runs. All-ones leaves the caller's variable as it
        // was.
        if (f.reqIndUsrCtxId != HTTP_INVALID_ID) *pUsrCtx = f.reqIndUsrCtxId;
        if (f.reqIndUsrCbId != HTTP_INVALID_ID) *pUsrCb = f.reqIndUsrCbId;
        if (f.onReqInd) f.onReqInd(f.reqInds.back());
        return 0;
    }
    static uint32_t RelcomInd(uint32_t ctx, uint32_t usrCtx, uint32_t usrCb, uint32_t reason, HttpCoreAuxData *aux) {
        FakeCore &f = FakeCore::Get();
        // A call without auxiliary data is recorded with HTTP_INVALID_ID as its core block id.
        zortest::RelcomInd r{ctx, usrCtx, usrCb, reason, aux ? aux->ulCoreCbId : HTTP_INVALID_ID, TxnHeld()};
        {
            std::lock_guard<std::mutex> g(f.recMu);
            f.relcomInds.push_back(r);
        }
        if (f.onRelcomInd) f.onRelcomInd(r);
        return 0;
    }
    static uint32_t DataInd(uint32_t ctx, uint32_t cb, uint32_t usrCtx, uint32_t usrCb, uint32_t last,
                            HttpCoreBodyData *body, HttpCoreAuxData *) {
        FakeCore &f = FakeCore::Get();
        {
            std::lock_guard<std::mutex> g(f.recMu);
            f.dataInds.push_back({ctx, cb, usrCtx, usrCb, last, body ? Bytes(body->hdlBody) : std::string(), TxnHeld()});
        }
        if (f.onDataInd) f.onDataInd(f.dataInds.back());
        return 0;
    }
    static uint32_t Send(uint32_t ctx, uint32_t cb, uint32_t ts, uint32_t perst, HttpCoreCmMsg *m, uint32_t *pCmCtx,
                         uint32_t *pCmCb, HttpCoreAuxData *) {
        FakeCore &f = FakeCore::Get();
        SendCall s{};
        s.ctxId = ctx;
        s.cbId = cb;
        s.timeStamp = ts;
        s.perst = perst;
        s.method = m->stMethod.enMethodType;
        s.msgType = m->enMsgType;
        s.last = m->bIsLastBlk;
        s.bytes = Bytes(m->pstMsg);
        // Both id arguments are in and out: the incoming values have to be read here, before the
        // scripted ids overwrite them further down.
        s.cmCtxIn = *pCmCtx;
        s.cmCbIn = *pCmCb;
        const HttpCoreTptLinkInfo &l = m->stTptLinkInfo;
        s.locPort = l.iLocPort;
        s.remPort = l.iRemPort;
        s.locNum = l.ulLocIpAddrNum;
        s.remNum = l.ulRemIpAddrNum;
        // With a null list the copy stays empty while locNum still shows the announced count, so
        // the two can differ in a record.
        if (l.pstLocIpAddrList) s.loc.assign(l.pstLocIpAddrList, l.pstLocIpAddrList + l.ulLocIpAddrNum);
        if (l.pstRemIpAddrList) s.rem.assign(l.pstRemIpAddrList, l.pstRemIpAddrList + l.ulRemIpAddrNum);
        s.txnHeld = TxnHeld();
        {
            std::lock_guard<std::mutex> g(f.recMu);
            f.sends.push_back(s);
        }
        // Written whatever sendResult is, so a failing send can still hand back link ids.
        if (f.sendCmCtxId != HTTP_INVALID_ID) *pCmCtx = f.sendCmCtxId;
        if (f.sendCmCbId != HTTP_INVALID_ID) *pCmCb = f.sendCmCbId;
        if (f.onSend) f.onSend(s);
        // Read after the hook, so onSend can choose the result of the very call it runs in.
        return f.sendResult;
    }
    static uint32_t RelcomReq(uint32_t ctx, uint32_t cb, uint32_t cmCtx, uint32_t cmCb, uint32_t ts, HttpCoreAuxData *) {
        FakeCore &f = FakeCore::Get();
        zortest::RelcomReq r{ctx, cb, cmCtx, cmCb, ts, TxnHeld()};
        {
            std::lock_guard<std::mutex> g(f.recMu);
            f.relcomReqs.push_back(r);
        }
        if (f.onRelcomReq) f.onRelcomReq(r);
        return 0;
    }
    static uint32_t Resolve(uint32_t ctx, uint32_t cb, uint32_t ts, HttpMemCp *memcp, const HttpUri *target,
                            HttpDnsResultHndlrFunc, HttpCoreNextHop *hop, HttpCoreAuxData *, int32_t *piResult) {
        FakeCore &f = FakeCore::Get();
        ResolveCall r{};
        r.ctxId = ctx;
        r.cbId = cb;
        r.timeStamp = ts;
        r.uriType = target->enUriType;
        r.hasUserInfo = target->pstUserInfo != nullptr;
        r.hasPath = target->pstPath != nullptr;
        r.hasQuery = target->pstQuery != nullptr;
        if (target->pstHostPort != nullptr) {
            r.hostType = target->pstHostPort->enHostType;
            r.port = static_cast<uint32_t>(target->pstHostPort->iPort);
            // The registered name is read only when the host type says it is one; for other types
            // hostName stays empty and hostType tells the case.
            const HttpSmString *n = target->pstHostPort->enHostType == HTTP_HOST_TYPE_REG_NAME
                                        ? target->pstHostPort->uHostContent.pstrRegName
                                        : nullptr;
            if (n != nullptr) r.hostName.assign(reinterpret_cast<const char *>(n->pucData), n->ulLength);
        }
        r.txnHeld = TxnHeld();
        {
            std::lock_guard<std::mutex> g(f.recMu);
            f.resolves.push_back(r);
        }
        // Remembered before the hook, so onResolve can already give the answer through AnswerLater
        // while this call is still running.
        f.pendingCtx = ctx;
        f.pendingCb = cb;
        f.pendingTs = ts;
        if (f.onResolve) f.onResolve(r);
        // The mode is read after the hook, which may therefore change it for the current call.
        switch (f.resolverMode) {
            case ResolverMode::Done: {
                const uint32_t n = f.resolvedAddrNum;
                // The addresses come from the memory control the stack passed in, so they belong
                // to its memory and not to this fake. With n = 0 room for one is still requested,
                // which gives a count of 0 beside a real pointer.
                auto *addr = static_cast<HttpIpAddr *>(memcp->pfnAlloc(memcp, sizeof(HttpIpAddr) * (n ? n : 1)));
                for (uint32_t i = 0; i < n; ++i) addr[i] = f.resolvedAddr;
                hop->bIsRemEpValid = 1;
                hop->stRemEndPoint = HttpEndPointAddr{f.resolvedPort, n, addr};
                if (f.resolvedLocal) {
                    hop->bIsLocEpValid = 1;
                    hop->stLocEndPoint = HttpEndPointAddr{4000, 1, addr};
                }
                *piResult = HTTP_DNS_RESULT_DONE;
                return 0;
            }
            case ResolverMode::Pending: *piResult = HTTP_DNS_RESULT_PENDING; return 0;
            case ResolverMode::Failed: *piResult = HTTP_DNS_RESULT_FAILED; return 0;
            // The two answers disagree here: the result says done, the return value is non-zero
            // and the next hop is left unfilled.
            case ResolverMode::NonZero: *piResult = HTTP_DNS_RESULT_DONE; return f.resolverResult;
            // Leaves *piResult at whatever the caller had put there.
            case ResolverMode::Untouched: return 0;
        }
        return 0;
    }
    static uint32_t MutexCreate(uint32_t type, void **pp) {
        FakeCore &f = FakeCore::Get();
        // Only the n-th creation fails, since the count moves past it. With m_failMutexAt = 2 the
        // calls count 1, 2, 3 and just the second returns 1. The count is at least 1 here, so 0
        // matches nothing.
        if (++f.mutexCreates == f.m_failMutexAt) return 1;
        return g_origMutexCreate(type, pp);
    }
    static uint32_t GrpCreate(void **pp, uint32_t owner, uint32_t num, HttpTimeOutHandler h) {
        FakeCore &f = FakeCore::Get();
        if (++f.timerGrpCreates == f.m_failGrpAt) return 0x77;
        return g_origGrpCreate(pp, owner, num, h);
    }
};

FakeCore &FakeCore::Get() {
    static FakeCore f;
    return f;
}

// The host calls this after registering its plain table. Assigning a fresh object drops records
// and hooks and clears m_wrapped, so the next failure request wraps the new table.
void FakeCore::Reset() {
    // A test that stopped half-way leaves a core whose memory the host has taken back.
    if (g_httpStackCoreInfo.bDsmInitDone == 1) HttpDsmDeInit();
    std::memset(static_cast<void *>(&g_httpStackCoreInfo), 0, sizeof(g_httpStackCoreInfo));
    *this = FakeCore();
}

// Sees only mutexes of the thread that ends the test, because HeldMutexes filters by owner.
void FakeCore::Check(std::vector<std::string> &errors) {
    if (!FakeHost::Get().HeldMutexes().empty()) errors.push_back("a mutex is still held at the end of the test");
}

void FakeCore::FillCallbacks(HttpCoreCallbackParam *p, bool withResolver, bool withDataInd) {
    HttpApiCoreInitCallbackParam(p);
    p->HTTP_USR_RSP_IND = CoreCalls::RspInd;
    p->HTTP_RESOLVE_REMOTE_TARGET = withResolver ? CoreCalls::Resolve : nullptr;
    p->HTTP_USR_REQ_IND = CoreCalls::ReqInd;
    p->HTTP_RELCOM_IND = CoreCalls::RelcomInd;
    p->HTTP_USR_DATA_IND = withDataInd ? CoreCalls::DataInd : nullptr;
    p->HTTP_CORE_SEND_MSG_REQ = CoreCalls::Send;
    p->HTTP_CORE_RELCOM_REQ = CoreCalls::RelcomReq;
}

// The time stamp is the caller's and not pendingTs, so an outdated answer can be sent. The address
// array has two elements, which limits addrNum to 2, and it lives only until the call returns.
uint32_t FakeCore::AnswerLater(uint32_t queryResult, uint32_t timeStamp, bool remValid, uint32_t addrNum,
                               bool nullRecord) {
    HttpIpAddr addrs[2] = {resolvedAddr, resolvedAddr};
    HttpCoreNextHop hop{};
    hop.bIsRemEpValid = remValid ? 1 : 0;
    hop.stRemEndPoint = HttpEndPointAddr{resolvedPort, addrNum, addrs};
    return HttpApiDnsResultHndlr(pendingCtx, pendingCb, timeStamp, queryResult, nullRecord ? nullptr : &hop, nullptr);
}

void FakeCore::Wrap() {
    if (m_wrapped) return;
    FakeHost &h = FakeHost::Get();
    HttpSspFuncParam p;
    h.FillParam(&p, h.mode);
    g_origMutexCreate = p.pfnMutexCreate;
    g_origGrpCreate = p.pfnTimerGrpCreate;
    // In a lock mode without mutexes the creator is null and has to stay null, or the stack would
    // be offered a creator without lock functions.
    if (p.pfnMutexCreate != nullptr) p.pfnMutexCreate = CoreCalls::MutexCreate;
    p.pfnTimerGrpCreate = CoreCalls::GrpCreate;
    if (HttpApiRegSspFunc(&p) != 0) h.errors.push_back("registration of the wrapped table failed");
    h.RegisterCallbacks();
    m_wrapped = true;
}

// Creations made before this call don't count, so it must precede the ones under test.
void FakeCore::FailMutexCreateAt(uint64_t n) {
    Wrap();
    mutexCreates = 0;
    m_failMutexAt = n;
}

void FakeCore::FailTimerGrpCreateAt(uint64_t n) {
    Wrap();
    timerGrpCreates = 0;
    m_failGrpAt = n;
}

// Call it once the contexts exist, and again after new ones are made: it visits only contexts in
// use and tags the mutexes they have at that moment.
void FakeCore::TagCoreMutexes() {
    FakeHost &h = FakeHost::Get();
    for (uint32_t i = 0; i < g_httpStackCoreInfo.HTTP_CORE_MAX_CTX; ++i) {
        HttpCoreCtx &c = g_httpStackCoreInfo.pstCoreCtx[i];
        if (c.bIsUsed != 1) continue;
        if (c.hCtxMutex) h.TagMutex(c.hCtxMutex, LockClass::CoreCtx);
        if (c.hStatMutex) h.TagMutex(c.hStatMutex, LockClass::CoreStat);
        for (uint32_t j = 0; j < c.ulMaxCoreCbNum; ++j)
            if (c.pHttpCoreCbArray[j].hCbMutex) h.TagMutex(c.pHttpCoreCbArray[j].hCbMutex, LockClass::CoreTxn);
    }
}

}  // namespace zortest
