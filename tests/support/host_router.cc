/*
 * Passes blocks, events and releases between the transaction core and the connection manager,
 * using one shared Router. Bindings pair the contexts of the two sides and are read without a
 * lock, so they must be in place before traffic starts. A request sent down without getting a link
 * enters the pending table, which has its own mutex. It leaves when HostRouterLinkSent or an
 * up-call names its link, and the core is then acknowledged; a release removes it without an
 * acknowledgement.
 */
#include "support/host_router.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace zorhost {

namespace {

// Stands for "no id" for contexts, transactions and links alike, so message ids skip it too.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Sizes both binding tables, so valid context ids run from 0 to 254.
constexpr uint32_t kMaxCtx = 255;
constexpr uint32_t kQueued = 222;      // the connection manager's "queued", a success
constexpr uint32_t kBadParam = 4;
constexpr size_t kMaxPending = 1024;   // queued client sends waiting for their link

// One core context's partner and TLS words; a partner of kNone means unbound. The TLS context is
// only pointed to, so the host must keep it alive while it is bound.
struct Binding {
    uint32_t ulCmCtxId = kNone;
    uint32_t ulTlsType = 0;
    void *pvTlsCtx = nullptr;
};

// A request sent without a link. The two core ids and the time stamp together name the
// transaction, so a reused id with another stamp does not match; the message id finds it from the
// link's side.
struct Pending {
    uint32_t ulCoreCtxId, ulCoreCbId, ulTimeStamp, ulMsgId;
    bool bUsed;
};

// The two binding tables mirror each other: if core context 1 points to connection-manager context
// 2, entry 2 of aulCoreOfCm holds 1. A change to one must change the other.
struct Router {
    Binding astCore[kMaxCtx];
    uint32_t aulCoreOfCm[kMaxCtx];
    TlsParamHook pfnTlsParam = nullptr;
    void *pvTlsUser = nullptr;
    std::atomic<uint32_t> ulNextMsgId{1};
    std::mutex mu;  // the pending table only; never held across a call into the stack
    Pending astPending[kMaxPending];
    size_t ulPendingNum = 0;

    Router() { Reset(); }
    void Reset() {
        for (Binding &b : astCore) b = Binding{};
        // Context 0 is valid, so an unbound entry has to be all-ones; zeroed memory would read as
        // bound to context 0.
        for (uint32_t &c : aulCoreOfCm) c = kNone;
        pfnTlsParam = nullptr;
        pvTlsUser = nullptr;
        ulNextMsgId.store(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> g(mu);
        for (Pending &p : astPending) p = Pending{0, 0, 0, 0, false};
        ulPendingNum = 0;
    }
};

Router &R() {
    static Router s_router;
    return s_router;
}

// Picks out the blocks that open a request: going down they get a message id, coming up they may
// still need a core context.
bool IsRequestHead(uint32_t enMsgType) {
    return enMsgType == HTTP_MSG_TYPE_REQ_FIRST || enMsgType == HTTP_MSG_TYPE_REQ_HEAD;
}

// Ids are unique until the counter wraps. After 0xFFFFFFFE the loop skips all-ones and 0 and
// returns 1. Zero is what blocks other than request heads carry, so it must never name a request.
// Relaxed order is enough, since only the number itself matters.
uint32_t NextMsgId() {
    for (;;) {
        const uint32_t ulId = R().ulNextMsgId.fetch_add(1, std::memory_order_relaxed);
        if (ulId != 0 && ulId != kNone) return ulId;
    }
}

void AddPending(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp, uint32_t ulMsgId) {
    Router &r = R();
    std::lock_guard<std::mutex> g(r.mu);
    for (Pending &p : r.astPending) {
        if (p.bUsed) continue;
        p = Pending{ulCoreCtxId, ulCoreCbId, ulTimeStamp, ulMsgId, true};
        ++r.ulPendingNum;
        return;
    }
    // Full: the transaction learns its link from the first block that comes up for it.
}

// Takes the pending transaction whose request has the message id off the table.
bool TakePendingByMsgId(uint32_t ulCoreCtxId, uint32_t ulMsgId, Pending *pstOut) {
    Router &r = R();
    std::lock_guard<std::mutex> g(r.mu);
    // With nothing pending the scan of 1024 slots is skipped. The count is changed only under the
    // lock, together with bUsed, so the two agree.
    if (r.ulPendingNum == 0) return false;
    for (Pending &p : r.astPending) {
        if (!p.bUsed || p.ulCoreCtxId != ulCoreCtxId || p.ulMsgId != ulMsgId) continue;
        *pstOut = p;
        p.bUsed = false;
        --r.ulPendingNum;
        return true;
    }
    return false;
}

// Takes the transaction off the pending table; true when it was there.
bool TakePending(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp) {
    Router &r = R();
    std::lock_guard<std::mutex> g(r.mu);
    if (r.ulPendingNum == 0) return false;
    for (Pending &p : r.astPending) {
        if (!p.bUsed || p.ulCoreCtxId != ulCoreCtxId || p.ulCoreCbId != ulCoreCbId || p.ulTimeStamp != ulTimeStamp)
            continue;
        // Freeing the slot under the lock means that of two threads arriving for one transaction
        // only one gets true, and so only one acknowledges it.
        p.bUsed = false;
        --r.ulPendingNum;
        return true;
    }
    return false;
}

// A queued send that now has a link: the core learns the link's ids and sends what it held back.
void AckIfPending(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                  uint32_t ulTimeStamp, HttpRefStrHdl hdlAux) {
    // The link is tested first, so a call without one leaves the entry for a later call.
    // TakePending has released the mutex by the time the core is called; the core may send from
    // inside the acknowledgement and come back to AddPending, which would deadlock on a held
    // mutex.
    if (ulCmCbId == kNone || !TakePending(ulCoreCtxId, ulCoreCbId, ulTimeStamp)) return;
    HttpCoreAuxData stAux{};
    stAux.hdlAuxData = hdlAux;
    stAux.ulCoreCbId = ulCoreCbId;
    static_cast<void>(HttpApiCoreLiInfAck(ulCmCtxId, ulCmCbId, ulCoreCtxId, ulCoreCbId, ulTimeStamp, &stAux));
}

// Only the input is folded to lower case, so the literal must already be lower case: "HOST:"
// matches "host:". The input needs no terminator, since the length is checked first.
bool NoCaseStarts(const uint8_t *p, size_t n, const char *lit) {
    const size_t l = std::strlen(lit);
    if (n < l) return false;
    for (size_t i = 0; i < l; ++i) {
        uint8_t c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
        if (c != static_cast<uint8_t>(lit[i])) return false;
    }
    return true;
}

// The authority of a request head: the absolute URI's, else the Host header's (trimmed).
void FindAuthority(const uint8_t *p, size_t n, const char **ppc, size_t *pLen) {
    *ppc = "";
    *pLen = 0;
    const uint8_t *end = p + n;
    const uint8_t *sp = static_cast<const uint8_t *>(std::memchr(p, ' ', n));
    if (sp == nullptr) return;
    const uint8_t *t = sp + 1;
    const size_t rest = static_cast<size_t>(end - t);
    size_t skip = NoCaseStarts(t, rest, "http://") ? 7 : NoCaseStarts(t, rest, "https://") ? 8 : 0;
    if (skip != 0) {
        // An absolute URI decides even when a Host header names something else, and the port stays
        // part of the result.
        const uint8_t *a = t + skip, *e = a;
        while (e < end && *e != '/' && *e != '?' && *e != '#' && *e != ' ' && *e != '\r') ++e;
        *ppc = reinterpret_cast<const char *>(a);
        *pLen = static_cast<size_t>(e - a);
        return;
    }
    // Header lines: each begins after a line feed; the head ends at an empty line.
    const uint8_t *line = static_cast<const uint8_t *>(std::memchr(p, '\n', n));
    // The increment steps over the line feed that the pointer rests on. The loop ends at the empty
    // line, at the end of the data, or when the last line had no line feed and left a null
    // pointer.
    while (line != nullptr && ++line < end && *line != '\r' && *line != '\n') {
        const size_t left = static_cast<size_t>(end - line);
        const uint8_t *eol = static_cast<const uint8_t *>(std::memchr(line, '\n', left));
        const uint8_t *stop = eol != nullptr ? eol : end;
        // The length given reaches past this line, but a match cannot span two lines because the
        // literal holds no line feed.
        if (NoCaseStarts(line, left, "host:")) {
            // Five is the length of "host:". "Host: a.b \r\n" is trimmed to "a.b", and the first
            // Host header found ends the search, even with an empty value.
            const uint8_t *a = line + 5, *e = stop;
            while (a < e && (*a == ' ' || *a == '\t')) ++a;
            while (e > a && (e[-1] == '\r' || e[-1] == ' ' || e[-1] == '\t')) --e;
            *ppc = reinterpret_cast<const char *>(a);
            *pLen = static_cast<size_t>(e - a);
            return;
        }
        line = eol;
    }
}

// Without a hook the identity is 0. The hook gets a pointer into the message's own bytes, not
// zero-terminated, so it must use the length and copy what it wants to keep. A null message or
// null data still calls the hook, with an empty authority.
uintptr_t TlsParamOf(uint32_t ulCoreCtxId, const HttpCoreCmMsg *pstMsg) {
    Router &r = R();
    if (r.pfnTlsParam == nullptr) return 0;
    const char *pc = "";
    size_t ulLen = 0;
    if (pstMsg->pstMsg != nullptr) {
        const uint8_t *p = HttpApiSmGetDataFromRefString(pstMsg->pstMsg);
        const uint32_t n = HttpApiSmGetLenFromRefString(pstMsg->pstMsg);
        if (p != nullptr) FindAuthority(p, n, &pc, &ulLen);
    }
    return r.pfnTlsParam(r.pvTlsUser, ulCoreCtxId, pc, ulLen);
}

}  // namespace

void HostRouterReset() { R().Reset(); }

uint32_t HostRouterBind(uint32_t ulCoreCtxId, uint32_t ulCmCtxId, uint32_t ulTlsType, void *pvTlsCtx) {
    Router &r = R();
    if (ulCoreCtxId >= kMaxCtx || ulCmCtxId >= kMaxCtx || ulTlsType > 2 || (ulTlsType != 0 && pvTlsCtx == nullptr))
        return kBadParam;
    // Both directions are checked to keep the pairing one to one. With 1 bound to 2, binding 1 to
    // 3 or 3 to 2 gives 4, while binding 1 to 2 again succeeds and replaces the TLS words.
    const uint32_t ulOldCm = r.astCore[ulCoreCtxId].ulCmCtxId;
    if ((ulOldCm != kNone && ulOldCm != ulCmCtxId) ||
        (r.aulCoreOfCm[ulCmCtxId] != kNone && r.aulCoreOfCm[ulCmCtxId] != ulCoreCtxId))
        return kBadParam;
    r.astCore[ulCoreCtxId] = Binding{ulCmCtxId, ulTlsType, pvTlsCtx};
    r.aulCoreOfCm[ulCmCtxId] = ulCoreCtxId;
    return 0;
}

// The hook and its user pointer are two separate unlocked writes, so a request running at the same
// time could see one without the other.
void HostRouterSetTlsParamHook(TlsParamHook pfnHook, void *pvUser) {
    R().pfnTlsParam = pfnHook;
    R().pvTlsUser = pvUser;
}

uint32_t HostRouterCmCtxOf(uint32_t ulCoreCtxId) {
    // The range check also covers kNone, so callers can pass an unset id and get kNone back.
    return ulCoreCtxId < kMaxCtx ? R().astCore[ulCoreCtxId].ulCmCtxId : kNone;
}

uint32_t HostRouterCoreCtxOf(uint32_t ulCmCtxId) {
    return ulCmCtxId < kMaxCtx ? R().aulCoreOfCm[ulCmCtxId] : kNone;
}

void HostRouterFillCore(HttpCoreCallbackParam *pstCore) {
    pstCore->HTTP_CORE_SEND_MSG_REQ = HostRouterSendMsgReq;
    pstCore->HTTP_CORE_RELCOM_REQ = HostRouterRelcomReq;
}

void HostRouterFillCm(HttpCmCallbackParam *pstCm) {
    pstCm->pfnHiEventInd = HostRouterEventInd;
    pstCm->pfnHiMsgInd = HostRouterMsgInd;
}

uint32_t HostRouterSendMsgReq(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp, uint32_t bIsPerstLink,
                              HttpCoreCmMsg *pstCoreCmMsg, uint32_t *pulHttpCmCtxId, uint32_t *pulHttpCmCbId,
                              HttpCoreAuxData *pstAuxData) {
    if (pstCoreCmMsg == nullptr || pulHttpCmCtxId == nullptr || pulHttpCmCbId == nullptr) return kBadParam;
    // A context the core already names wins; all-ones falls back to the bound one.
    const uint32_t ulCmCtxId = *pulHttpCmCtxId != kNone ? *pulHttpCmCtxId : HostRouterCmCtxOf(ulCoreCtxId);
    if (ulCmCtxId == kNone) return kBadParam;
    // The binding is copied by value. A core context out of range can get here only with an
    // explicit connection-manager context, and it is then treated as having no TLS.
    const Binding stBind = ulCoreCtxId < kMaxCtx ? R().astCore[ulCoreCtxId] : Binding{};
    HttpCmMsgAuxInfo stAux{};
    stAux.hdlAuxData = pstAuxData != nullptr ? pstAuxData->hdlAuxData : nullptr;
    stAux.ulTlsType = stBind.ulTlsType;
    stAux.pvTlsCtx = stBind.pvTlsCtx;
    const bool bNewRequest = IsRequestHead(pstCoreCmMsg->enMsgType);
    // Only a request head gets a peer identity and a message id; other blocks leave both at 0. The
    // head is parsed for its authority only when the context is bound with TLS.
    if (bNewRequest) {
        if (stBind.ulTlsType != 0) stAux.ulTlsParam = TlsParamOf(ulCoreCtxId, pstCoreCmMsg);
        stAux.ulMsgId = NextMsgId();
    }
    // The send works on a copy, so a failed send leaves the caller's ids unchanged.
    uint32_t ulCmCbId = *pulHttpCmCbId;
    uint32_t ulRet = HttpApiCmHiSendMsg(ulCoreCtxId, ulCoreCbId, ulTimeStamp, ulCmCtxId, bIsPerstLink != 0 ? 1 : 0,
                                        pstCoreCmMsg, &ulCmCbId, &stAux);
    // The low ten bits hold the kind and the rest is masked off: 0xCDE & 0x3FF is 0xDE, which is
    // 222, so it becomes 0.
    if ((ulRet & 0x3FFu) == kQueued) ulRet = 0;
    if (ulRet != 0) return ulRet;
    *pulHttpCmCbId = ulCmCbId;
    // With a link named, the core learns both ids at once and nothing is left to acknowledge.
    // Without one only the request head makes an entry, so later blocks of the same request do not
    // add a second.
    if (ulCmCbId != kNone)
        *pulHttpCmCtxId = ulCmCtxId;
    else if (bNewRequest)
        AddPending(ulCoreCtxId, ulCoreCbId, ulTimeStamp, stAux.ulMsgId);
    return 0;
}

uint32_t HostRouterRelcomReq(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                             uint32_t ulTimeStamp, HttpCoreAuxData *pstAuxData) {
    // Dropped before anything can fail, so a released transaction leaves no entry behind and is
    // not acknowledged later. Finding no entry is normal for one that already had its link.
    static_cast<void>(TakePending(ulCoreCtxId, ulCoreCbId, ulTimeStamp));
    const uint32_t ulCmCtxId = ulHttpCmCtxId != kNone ? ulHttpCmCtxId : HostRouterCmCtxOf(ulCoreCtxId);
    if (ulCmCtxId == kNone) return kBadParam;
    HttpCmMsgAuxInfo stAux{};
    stAux.hdlAuxData = pstAuxData != nullptr ? pstAuxData->hdlAuxData : nullptr;
    return HttpApiCmHiRelComReq(ulCoreCtxId, ulCoreCbId, ulCmCtxId, ulHttpCmCbId, ulTimeStamp, &stAux);
}

uint32_t HostRouterEventInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulHttpCoreCtxId,
                            uint32_t ulHttpCoreCbId, uint32_t ulTimeStamp, uint32_t enEvent, HttpCmLinkInfo *,
                            HttpRefStrHdl *phdlAuxData) {
    // A link's own events and the context-wide congestion reports name no transaction.
    if (ulHttpCoreCtxId == kNone || ulHttpCoreCbId == kNone) return 0;
    const HttpRefStrHdl hdlAux = phdlAuxData != nullptr ? *phdlAuxData : nullptr;
    // The acknowledgement goes first, so the core knows the link's ids before it handles an event
    // on that link.
    AckIfPending(ulHttpCmCtxId, ulHttpCmCbId, ulHttpCoreCtxId, ulHttpCoreCbId, ulTimeStamp, hdlAux);
    HttpCoreAuxData stAux{};
    stAux.hdlAuxData = hdlAux;
    stAux.ulCoreCbId = ulHttpCoreCbId;
    return HttpApiCoreLiEventInd(ulHttpCmCtxId, ulHttpCmCbId, ulHttpCoreCtxId, ulHttpCoreCbId, ulTimeStamp, enEvent,
                                 &stAux);
}

uint32_t HostRouterMsgInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTimeStamp, HttpCoreCmMsg *pstMsg,
                          HttpCmLinkInfo *, uint32_t *pulHttpCoreCtxId, uint32_t *pulHttpCoreCbId,
                          HttpRefStrHdl *phdlAuxData) {
    if (pstMsg == nullptr || pulHttpCoreCtxId == nullptr || pulHttpCoreCbId == nullptr) return kBadParam;
    const bool bHead = IsRequestHead(pstMsg->enMsgType);
    // A request arriving on a server link has no core context yet: the bound one takes it.
    if (bHead && *pulHttpCoreCtxId == kNone) {
        // The bound context is also written back through the caller's pointer, so the connection
        // manager learns which core context took the request.
        const uint32_t ulCore = HostRouterCoreCtxOf(ulHttpCmCtxId);
        if (ulCore == kNone) return kBadParam;
        *pulHttpCoreCtxId = ulCore;
    }
    const uint32_t ulCoreCtxId = *pulHttpCoreCtxId;
    const HttpRefStrHdl hdlAux = phdlAuxData != nullptr ? *phdlAuxData : nullptr;
    // Request heads are left out because they open server transactions, while the table holds
    // client ones. The acknowledgement comes before the block, so the core knows the link when it
    // receives the block.
    if (!bHead) AckIfPending(ulHttpCmCtxId, ulHttpCmCbId, ulCoreCtxId, *pulHttpCoreCbId, ulTimeStamp, hdlAux);
    HttpCoreAuxData stAux{};
    stAux.hdlAuxData = hdlAux;
    stAux.ulCoreCbId = *pulHttpCoreCbId;
    // The core writes a new server transaction's id straight into the message's word, so an
    // answer the application gives inside its indication finds its message.
    const uint32_t ulRet =
        HttpApiCoreLiRecvMsgInd(ulHttpCmCtxId, ulHttpCmCbId, ulCoreCtxId, ulTimeStamp, pstMsg, pulHttpCoreCbId, &stAux);
    // This must follow the receive call, which fills in the transaction id passed here. It is
    // skipped when the core refused the head or gave no id. Its own result is dropped, so the
    // caller gets the core's answer to the block.
    if (ulRet == 0 && bHead && *pulHttpCoreCbId != kNone) {
        HttpCmMsgAuxInfo stCmAux{};
        stCmAux.hdlAuxData = hdlAux;
        static_cast<void>(
            HttpApiCmHiAckReq(ulCoreCtxId, *pulHttpCoreCbId, ulHttpCmCtxId, ulHttpCmCbId, ulTimeStamp, &stCmAux));
    }
    return ulRet;
}

// Frames and delivers in turn. If framing takes 120 and then 100 of 300 bytes and then takes 0,
// the loop stops with *pulTaken at 220 and returns 0; the host keeps the last 80 bytes and offers
// them again with whatever follows.
uint32_t HostRouterRecv(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTptLinkId, uint32_t ulTptTimeStamp,
                        const uint8_t *pucData, uint32_t ulLen, const HttpCmMsgAuxInfo *pstRecvInfo,
                        uint32_t *pulTaken) {
    uint32_t ulOff = 0;
    uint32_t ulRet = 0;
    while (ulOff < ulLen) {
        uint32_t ulTaken = 0, ulExpect = 0;
        ulRet = HttpApiCmLiStreamDelimiter(ulHttpCmCtxId, ulHttpCmCbId, ulTptLinkId, ulLen - ulOff, pucData + ulOff,
                                           &ulTaken, &ulExpect);
        if (ulRet != 0 || ulTaken == 0) break;
        // Counted before delivery, so a block whose delivery fails is still taken and the host
        // does not hand it in twice. A framing failure leaves the loop earlier and adds nothing.
        ulOff += ulTaken;
        ulRet = HttpApiCmLiTlDataInd(ulHttpCmCtxId, ulHttpCmCbId, ulTptLinkId, ulTptTimeStamp, 0, pstRecvInfo);
        if (ulRet != 0) break;
    }
    if (pulTaken != nullptr) *pulTaken = ulOff;
    return ulRet;
}

void HostRouterLinkSent(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTptLinkId, uint32_t ulTptTimeStamp) {
    const uint32_t ulCoreCtxId = HostRouterCoreCtxOf(ulHttpCmCtxId);
    // Leaves before asking the connection manager for message details when there is nothing to
    // acknowledge.
    if (ulCoreCtxId == kNone || HostRouterPendingAcks() == 0) return;
    uint32_t bIsServer = 0, bIsFirst = 0, ulMsgId = 0;
    if (HttpApiCmGetMsgDetail(ulHttpCmCtxId, ulHttpCmCbId, ulTptLinkId, ulTptTimeStamp, &bIsServer, &bIsFirst,
                              &ulMsgId) != 0 ||
        bIsServer != 0)
        return;
    Pending stP{};
    // Pending ids are never 0, so a send that carries 0 finds nothing. Neither does a request that
    // an up-call has already acknowledged, which keeps it to one acknowledgement per request.
    if (!TakePendingByMsgId(ulCoreCtxId, ulMsgId, &stP)) return;
    // No up-call supplies an auxiliary handle here, so that word stays null.
    HttpCoreAuxData stAux{};
    stAux.ulCoreCbId = stP.ulCoreCbId;
    static_cast<void>(
        HttpApiCoreLiInfAck(ulHttpCmCtxId, ulHttpCmCbId, stP.ulCoreCtxId, stP.ulCoreCbId, stP.ulTimeStamp, &stAux));
}

// The lock covers only the read; another thread may change the count before the caller uses it.
size_t HostRouterPendingAcks() {
    std::lock_guard<std::mutex> g(R().mu);
    return R().ulPendingNum;
}

}  // namespace zorhost
