/*
 * Joins two connection-manager contexts in one process by passing bytes and events through
 * in-memory queues. The static callbacks in MemCalls change link state under m_mu and append items
 * to the queue of the side concerned; PumpSide later takes them off and Deliver turns them into
 * calls into the stack or the router. Received bytes gather in an end's held string, which Feed
 * offers to the router. Reset comes first, to name the two contexts. m_mu is never held while the
 * stack, the router or posted work runs, because their calls come back here and lock it.
 */
#include "support/mem_transport.h"

#include <cstring>

#include "support/host_router.h"

namespace zortest {

namespace {
// Stands for no CM link id: a server end carries it until its connection is accepted, a raw end
// for good.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kEvtEstSucc = 1;
constexpr uint32_t kEvtDisconnect = 3;
constexpr uint32_t kKindFraming = 227;
constexpr HttpIpAddr kDefaultLoc{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0};
}  // namespace

// The callback table takes plain function pointers, so these are static and reach their state
// through Get().
struct MemCalls {
    static MemTransport &T() { return MemTransport::Get(); }

    static uint32_t Create(uint32_t ulCtx, uint32_t ulCb, uint32_t, uint32_t, uint32_t, HttpEndPointAddr *pstLoc,
                           HttpEndPointAddr *pstRem, void *, uint32_t *pulTpt, uint32_t *pulTs) {
        MemTransport &t = T();
        std::lock_guard<std::mutex> g(t.m_mu);
        // A forced failure returns before anything changes: no link is added and Connects() does
        // not count it.
        if (t.ulConnectResult != 0) return t.ulConnectResult;
        const size_t iCli = t.m_ends.size();
        // Both ends are added together, which keeps client ends at even indexes: connection 3 is
        // ends 6 and 7. A deque leaves its elements in place on push_back, so the stored address
        // pointers and the End pointers held by a running delivery stay valid.
        t.m_ends.push_back(MemTransport::End{});
        t.m_ends.push_back(MemTransport::End{});
        MemTransport::End &c = t.m_ends[iCli];
        MemTransport::End &s = t.m_ends[iCli + 1];
        c.iSide = 0;
        c.ulCmCtx = ulCtx;
        c.ulCmCb = ulCb;
        // After Reset the first link gets 100 and 7000 for its client end, 101 and 7001 for its
        // server end; the next link starts at 102 and 7002.
        c.ulTptLinkId = t.m_ulNextTpt++;
        c.ulTptTimeStamp = t.m_ulNextTs++;
        c.stLocIp = pstLoc != nullptr && pstLoc->ulIpAddrNum == 1 && pstLoc->pstIpAddrList != nullptr
                        ? pstLoc->pstIpAddrList[0]
                        : kDefaultLoc;
        c.stRemIp = pstRem != nullptr && pstRem->ulIpAddrNum == 1 && pstRem->pstIpAddrList != nullptr
                        ? pstRem->pstIpAddrList[0]
                        : kDefaultLoc;
        // A port of 0 or less, or from 65535 up, counts as unset, and the next one from 40000 on
        // is taken.
        const int32_t iLocPort = pstLoc != nullptr && pstLoc->iPort > 0 && pstLoc->iPort < 65535
                                     ? pstLoc->iPort
                                     : static_cast<int32_t>(t.m_usNextPort++);
        // The list pointer aims at this end's own copy of the address, so the caller's structures
        // need not outlive the call.
        c.stLoc = HttpEndPointAddr{iLocPort, 1, &c.stLocIp};
        c.stRem = HttpEndPointAddr{pstRem != nullptr ? pstRem->iPort : 80, 1, &c.stRemIp};
        c.iPeer = iCli + 1;
        c.bOpen = true;
        s.iSide = 1;
        s.ulCmCtx = t.m_aulCtx[1];
        s.ulCmCb = kNone;
        s.ulTptLinkId = t.m_ulNextTpt++;
        s.ulTptTimeStamp = t.m_ulNextTs++;
        s.stLocIp = c.stRemIp;
        s.stRemIp = c.stLocIp;
        s.stLoc = HttpEndPointAddr{c.stRem.iPort, 1, &s.stLocIp};
        s.stRem = HttpEndPointAddr{c.stLoc.iPort, 1, &s.stRemIp};
        s.iPeer = iCli;
        s.bOpen = true;
        s.bRaw = t.bRawServer;
        *pulTpt = c.ulTptLinkId;
        *pulTs = c.ulTptTimeStamp;
        ++t.m_ulConnects;
        // A raw server end has no stack behind it, so the connection is not announced there.
        if (!s.bRaw) t.m_q[1].push_back(MemTransport::Item{MemTransport::Kind::NewConn, iCli + 1, 0, {}, {}});
        t.QueueEvent(iCli, kEvtEstSucc);
        return 0;
    }

    // The link goes at once; the far end learns it after the bytes already on their way.
    static uint32_t Close(uint32_t ulCtx, uint32_t ulTpt, uint32_t ulTs) {
        MemTransport &t = T();
        std::lock_guard<std::mutex> g(t.m_mu);
        size_t i = 0;
        MemTransport::End *e = t.FindEnd(ulCtx, ulTpt, ulTs, &i);
        // An unknown or already closed link counts as success, so a second close does nothing and
        // queues no second Disconnect.
        if (e == nullptr || !e->bOpen) return 0;
        e->bOpen = false;
        // A peer with a stack stays open until that stack closes it. By then this end is closed,
        // so no Disconnect comes back.
        MemTransport::End &p = t.m_ends[e->iPeer];
        if (p.bOpen) {
            if (p.bRaw)
                p.bOpen = false;
            else
                t.QueueEvent(e->iPeer, kEvtDisconnect);
        }
        return 0;
    }
    static uint32_t Delete(uint32_t ulCtx, uint32_t, uint32_t ulTpt, uint32_t ulTs) {
        {
            // The inner scope releases the mutex before Close locks it again; std::mutex is not
            // recursive.
            std::lock_guard<std::mutex> g(T().m_mu);
            ++T().m_ulDeletes;
        }
        return Close(ulCtx, ulTpt, ulTs);
    }
    static uint32_t Shutdown(uint32_t ulCtx, uint32_t, uint32_t ulTpt, uint32_t ulTs, uint32_t, uint32_t) {
        return Close(ulCtx, ulTpt, ulTs);
    }

    static uint32_t Send(uint32_t ulCtx, uint32_t, uint32_t, uint32_t ulTpt, uint32_t ulTs, uint32_t, uint32_t,
                         uint32_t, HttpCmSendData *pstData, HttpRefStrHdl *) {
        MemTransport &t = T();
        std::lock_guard<std::mutex> g(t.m_mu);
        size_t i = 0;
        MemTransport::End *e = t.FindEnd(ulCtx, ulTpt, ulTs, &i);
        // The forced result wins over the link check, and nothing is recorded or queued.
        if (t.ulSendResult != 0) return t.ulSendResult;
        if (e == nullptr || !e->bOpen || pstData == nullptr || pstData->pcData == nullptr || pstData->iLength < 0)
            return 1;
        const size_t n = static_cast<size_t>(pstData->iLength);
        // Recorded whatever the peer's state: a closed peer that is not raw never gets the bytes,
        // yet the send succeeds and SentBy shows them.
        t.m_sent[e->iSide].append(reinterpret_cast<const char *>(pstData->pcData), n);
        MemTransport::End &p = t.m_ends[e->iPeer];
        if (p.bRaw)
            p.raw.append(reinterpret_cast<const char *>(pstData->pcData), n);
        else if (p.bOpen)
            t.QueueBytes(e->iPeer, pstData->pcData, n);
        // A server link that stopped at its pipelining cap goes on once an answer went out; on a
        // client link a request that waited for a link may now be acknowledged.
        t.m_q[e->iSide].push_back(MemTransport::Item{MemTransport::Kind::Represent, i, 0, {}, {}});
        return 0;
    }

    static uint32_t Aging(uint32_t *) { return 0; }

    // The host's registry of links by address: every open end whose far end is pstRem (and
    // whose near end is pstLoc, when that names a port). *pulCount: in the capacity, out the
    // number of links the host holds (the first ones written).
    static uint32_t ByAddr(uint32_t, HttpEndPointAddr *pstLoc, HttpEndPointAddr *pstRem, uint32_t *pulCount,
                           HttpCmLinkKey *pstKeys) {
        MemTransport &t = T();
        std::lock_guard<std::mutex> g(t.m_mu);
        // Read before it is overwritten: with room for 1 key and 3 matching links, one key is
        // written and the count comes back as 3.
        const uint32_t ulCap = *pulCount;
        uint32_t n = 0;
        for (const MemTransport::End &e : t.m_ends) {
            // An end without a CM id has no key to report, so a server end is left out until it is
            // accepted.
            if (!e.bOpen || e.ulCmCb == kNone || !Same(e.stRem, pstRem)) continue;
            if (pstLoc != nullptr && pstLoc->iPort != 65535 && pstLoc->pstIpAddrList != nullptr && !Same(e.stLoc, pstLoc))
                continue;
            if (n < ulCap && pstKeys != nullptr) pstKeys[n] = HttpCmLinkKey{e.ulCmCtx, e.ulCmCb, e.ulTptLinkId, e.ulTptTimeStamp};
            ++n;
        }
        *pulCount = n;
        return 0;
    }
    static bool Same(const HttpEndPointAddr &a, const HttpEndPointAddr *b) {
        if (b == nullptr || b->ulIpAddrNum != 1 || b->pstIpAddrList == nullptr || a.iPort != b->iPort) return false;
        // The whole address array is compared whatever the type, so any bytes an IPv4 address
        // leaves unused must match too.
        const HttpIpAddr &x = *a.pstIpAddrList, &y = *b->pstIpAddrList;
        return x.enAddrType == y.enAddrType && std::memcmp(x.aucAddr, y.aucAddr, sizeof(x.aucAddr)) == 0;
    }

    static uint32_t LocEp(uint32_t, HttpMemCp *pstMc, HttpEndPointAddr *, HttpEndPointAddr **ppstOut,
                          HttpRefStrHdl *) {
        // Both blocks come from the caller's allocator. If the second allocation fails, the first
        // is given back and *ppstOut stays unwritten.
        auto *ep = static_cast<HttpEndPointAddr *>(pstMc->pfnAlloc(pstMc, sizeof(HttpEndPointAddr)));
        if (ep == nullptr) return 1;
        auto *a = static_cast<HttpIpAddr *>(pstMc->pfnAlloc(pstMc, sizeof(HttpIpAddr)));
        if (a == nullptr) {
            pstMc->pfnFree(ep);
            return 1;
        }
        *a = kDefaultLoc;
        *ep = HttpEndPointAddr{0, 1, a};
        *ppstOut = ep;
        return 0;
    }
};

MemTransport &MemTransport::Get() {
    static MemTransport s_t;
    return s_t;
}

// Neither side may be pumping, as deliveries keep pointers into m_ends. The test's settings go
// back to their defaults too, so set ulCutAt, bRawServer and the forced results afterwards.
void MemTransport::Reset(uint32_t ulClientCmCtx, uint32_t ulServerCmCtx) {
    std::lock_guard<std::mutex> g(m_mu);
    m_aulCtx[0] = ulClientCmCtx;
    m_aulCtx[1] = ulServerCmCtx;
    m_ends.clear();
    m_q[0].clear();
    m_q[1].clear();
    m_sent[0].clear();
    m_sent[1].clear();
    m_ulNextTpt = 100;
    m_ulNextTs = 7000;
    m_usNextPort = 40000;
    m_ulConnects = m_ulDeletes = 0;
    m_failures.clear();
    ulCutAt = 0;
    ulPiece = 0;
    bRawServer = false;
    ulConnectResult = ulSendResult = 0;
}

void MemTransport::Fill(HttpCmCallbackParam *p) const {
    // The router goes first, so the entries set below win where it fills the same ones.
    zorhost::HostRouterFillCm(p);
    p->pfnCreateTlConnect = MemCalls::Create;
    p->pfnDeleteTlConnect = MemCalls::Delete;
    p->pfnShutdownTlConnect = MemCalls::Shutdown;
    p->pfnGetLinkInfoByAddr = MemCalls::ByAddr;
    p->pfnSendData = MemCalls::Send;
    p->pfnLinkAging = MemCalls::Aging;
    p->pfnGetLocEpByRemEp = MemCalls::LocEp;
}

// The caller holds m_mu. All three ids must match, and *piEnd is written only on a hit.
MemTransport::End *MemTransport::FindEnd(uint32_t ulCmCtx, uint32_t ulTpt, uint32_t ulTs, size_t *piEnd) {
    for (size_t i = 0; i < m_ends.size(); ++i) {
        End &e = m_ends[i];
        if (e.ulCmCtx == ulCmCtx && e.ulTptLinkId == ulTpt && e.ulTptTimeStamp == ulTs) {
            *piEnd = i;
            return &e;
        }
    }
    return nullptr;
}

// With ulPiece 4 and ulCutAt 10, the first 12 bytes of a stream become pieces of 4, 4, 2 and 2:
// the third is shortened to end at offset 10.
void MemTransport::QueueBytes(size_t iTo, const uint8_t *p, size_t n) {
    End &e = m_ends[iTo];
    size_t pos = 0;
    while (pos < n) {
        size_t len = n - pos;
        if (ulPiece != 0 && len > ulPiece) len = ulPiece;
        // Offsets count from the start of the end's incoming stream, across sends, so the cut can
        // fall inside a later message.
        const uint64_t at = e.ulArrived + pos;
        // Strict on both sides, so a cut never yields an empty piece, which would keep the loop
        // from advancing.
        if (ulCutAt > at && ulCutAt < at + len) len = static_cast<size_t>(ulCutAt - at);
        m_q[e.iSide].push_back(Item{Kind::Data, iTo, 0, std::string(reinterpret_cast<const char *>(p + pos), len), {}});
        pos += len;
    }
    e.ulArrived += n;
}

void MemTransport::QueueEvent(size_t iEnd, uint32_t ulEvent) {
    m_q[m_ends[iEnd].iSide].push_back(Item{Kind::Event, iEnd, ulEvent, {}, {}});
}

// The item names end 0, but Deliver runs fn before it looks at m_ends, so work can be posted
// before any link exists.
void MemTransport::Post(int iSide, std::function<void()> fn) {
    std::lock_guard<std::mutex> g(m_mu);
    m_q[iSide].push_back(Item{Kind::Work, 0, 0, {}, std::move(fn)});
}

// Locks m_mu, so code that already holds it appends to m_failures directly.
void MemTransport::Fail(int iSide, const char *pcEntry, uint32_t ulRet) {
    std::lock_guard<std::mutex> g(m_mu);
    m_failures.push_back(Failure{iSide, pcEntry, ulRet});
}

// Items that a delivery adds to this side are handled in the same run and counted. A side belongs
// to one thread at a time, since held is changed without the lock.
size_t MemTransport::PumpSide(int iSide, bool bOne) {
    size_t n = 0;
    for (;;) {
        Item it;
        {
            std::lock_guard<std::mutex> g(m_mu);
            if (m_q[iSide].empty()) break;
            it = std::move(m_q[iSide].front());
            m_q[iSide].pop_front();
        }
        Deliver(it);
        ++n;
        if (bOne) break;
    }
    return n;
}

size_t MemTransport::Pump() {
    size_t total = 0;
    // Bounds an exchange in which the two sides keep answering each other.
    for (int round = 0; round < 100000; ++round) {
        const size_t n = PumpSide(0) + PumpSide(1);
        if (n == 0) break;
        total += n;
    }
    return total;
}

void MemTransport::Deliver(Item &it) {
    if (it.enKind == Kind::Work) {
        it.fn();
        return;
    }
    // The ids and end points as they are now (the strings stay where they are).
    End *e = nullptr;
    struct {
        int iSide;
        uint32_t ulCmCtx, ulCmCb, ulTptLinkId, ulTptTimeStamp;
        HttpIpAddr stLocIp, stRemIp;
        HttpEndPointAddr stLoc, stRem;
        bool bOpen;
    } stCopy;
    {
        std::lock_guard<std::mutex> g(m_mu);
        // The pointer outlives the lock because ends are removed only by Reset.
        e = &m_ends[it.iEnd];
        // A snapshot under the lock, since the other side's thread may change the end while the
        // stack reads these values.
        stCopy = {e->iSide, e->ulCmCtx, e->ulCmCb, e->ulTptLinkId, e->ulTptTimeStamp, e->stLocIp, e->stRemIp,
                  e->stLoc, e->stRem, e->bOpen};
    }
    // The copied end points still refer to the addresses inside m_ends, so they are aimed at the
    // copies.
    stCopy.stLoc.pstIpAddrList = &stCopy.stLocIp;
    stCopy.stRem.pstIpAddrList = &stCopy.stRemIp;
    switch (it.enKind) {
    case Kind::NewConn: {
        uint32_t ulCb = kNone;
        const uint32_t ulRet = HttpApiCmLiTlNewConnectPendingInd(stCopy.ulCmCtx, 1, &stCopy.stLoc, &stCopy.stRem,
                                                                  stCopy.ulTptLinkId, stCopy.ulTptTimeStamp, nullptr,
                                                                  &ulCb, 0, 0);
        if (ulRet == 0) {
            {
                // Stored before the established event, so a ByAddr lookup made during that call
                // already finds the link.
                std::lock_guard<std::mutex> g(m_mu);
                e->ulCmCb = ulCb;
            }
            // An accepted connection is established at once.
            const uint32_t ulEst = HttpApiCmLiTlEventInd(stCopy.ulCmCtx, ulCb, stCopy.ulTptLinkId,
                                                         stCopy.ulTptTimeStamp, &stCopy.stLoc, &stCopy.stRem, 1,
                                                         static_cast<int32_t>(kEvtEstSucc), 0);
            if (ulEst != 0) Fail(1, "event", ulEst);
            return;
        }
        std::lock_guard<std::mutex> g(m_mu);
        m_failures.push_back(Failure{1, "new connection", ulRet});
        // Refused: the connection is closed again.
        e->bOpen = false;
        if (m_ends[e->iPeer].bOpen) QueueEvent(e->iPeer, kEvtDisconnect);
        return;
    }
    case Kind::Event: {
        // A refused server end has no CM link to address, so a Disconnect from a client that
        // closed in the meantime is dropped.
        if (stCopy.ulCmCb == kNone) return;
        const uint32_t ulRet =
            HttpApiCmLiTlEventInd(stCopy.ulCmCtx, stCopy.ulCmCb, stCopy.ulTptLinkId, stCopy.ulTptTimeStamp,
                                  &stCopy.stLoc, &stCopy.stRem, 1, static_cast<int32_t>(it.ulEvent), 0);
        if (ulRet != 0) Fail(stCopy.iSide, it.ulEvent == kEvtDisconnect ? "disconnect" : "event", ulRet);
        return;
    }
    case Kind::Data:
        // Bytes still queued when this end closed are dropped.
        if (!stCopy.bOpen) return;
        // Added behind what the router left last time, so a message split over several items is
        // offered again in growing length.
        e->held += it.bytes;
        Feed(it.iEnd);
        return;
    case Kind::Represent:
        if (stCopy.iSide == 0) {
            if (stCopy.bOpen && stCopy.ulCmCb != kNone)
                zorhost::HostRouterLinkSent(stCopy.ulCmCtx, stCopy.ulCmCb, stCopy.ulTptLinkId, stCopy.ulTptTimeStamp);
            return;
        }
        Feed(it.iEnd);
        return;
    case Kind::Work:
        return;
    }
}

void MemTransport::Feed(size_t iEnd) {
    End *e = nullptr;
    uint32_t ulCtx = 0, ulCb = kNone, ulTpt = 0, ulTs = 0;
    bool bOpen = false;
    {
        std::lock_guard<std::mutex> g(m_mu);
        e = &m_ends[iEnd];
        ulCtx = e->ulCmCtx, ulCb = e->ulCmCb, ulTpt = e->ulTptLinkId, ulTs = e->ulTptTimeStamp;
        bOpen = e->bOpen;
    }
    // Leftovers of a closed link are discarded, while those of an open end without a CM id stay
    // held.
    if (!bOpen) e->held.clear();
    if (e->held.empty() || ulCb == kNone) return;
    uint32_t ulTaken = 0;
    const uint32_t ulRet =
        zorhost::HostRouterRecv(ulCtx, ulCb, ulTpt, ulTs, reinterpret_cast<const uint8_t *>(e->held.data()),
                                static_cast<uint32_t>(e->held.size()), nullptr, &ulTaken);
    // Only the part taken goes, on failure too: of 300 bytes with 200 taken, 100 wait for the next
    // Data or Represent item. Sends made during the call are merely queued, so held does not
    // change under the router's pointer.
    e->held.erase(0, ulTaken);
    if (ulRet == 0) return;
    std::lock_guard<std::mutex> g(m_mu);
    m_failures.push_back(Failure{e->iSide, "receive", ulRet});
    // A stream that cannot be framed past this point: the host closes the connection.
    if ((ulRet & 0x3FFu) == kKindFraming && e->bOpen) {
        e->bOpen = false;
        e->held.clear();
        QueueEvent(iEnd, kEvtDisconnect);
        if (m_ends[e->iPeer].bOpen) {
            // Unlike in Close, the peer is marked closed at once, so Data items still queued for
            // it are dropped.
            m_ends[e->iPeer].bOpen = false;
            if (!m_ends[e->iPeer].bRaw) QueueEvent(e->iPeer, kEvtDisconnect);
        }
    }
}

size_t MemTransport::Links() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_ends.size() / 2;
}

std::string MemTransport::RawReceived(size_t iLink) const {
    std::lock_guard<std::mutex> g(m_mu);
    return 2 * iLink + 1 < m_ends.size() ? m_ends[2 * iLink + 1].raw : std::string();
}

void MemTransport::RawSend(size_t iLink, const std::string &bytes) {
    std::lock_guard<std::mutex> g(m_mu);
    // Once the client end is closed, the bytes are neither recorded nor queued.
    if (2 * iLink + 1 >= m_ends.size() || !m_ends[2 * iLink].bOpen) return;
    m_sent[1] += bytes;
    QueueBytes(2 * iLink, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

void MemTransport::RawClose(size_t iLink) {
    std::lock_guard<std::mutex> g(m_mu);
    if (2 * iLink + 1 >= m_ends.size()) return;
    // The client end stays open until its stack reacts to the Disconnect, so answer bytes queued
    // earlier still arrive.
    m_ends[2 * iLink + 1].bOpen = false;
    if (m_ends[2 * iLink].bOpen) QueueEvent(2 * iLink, kEvtDisconnect);
}

void MemTransport::ClientClose(size_t iLink) {
    std::lock_guard<std::mutex> g(m_mu);
    if (2 * iLink + 1 >= m_ends.size()) return;
    // The client side's stack gets no event for this; the Disconnect goes to the server end.
    m_ends[2 * iLink].bOpen = false;
    if (m_ends[2 * iLink + 1].bOpen) QueueEvent(2 * iLink + 1, kEvtDisconnect);
}

std::string MemTransport::SentBy(int iSide) const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_sent[iSide];
}

uint32_t MemTransport::CmCbOf(size_t iLink, int iSide) const {
    std::lock_guard<std::mutex> g(m_mu);
    const size_t i = 2 * iLink + static_cast<size_t>(iSide);
    // All-ones covers both a link not made yet and a server end not accepted yet.
    return i < m_ends.size() ? m_ends[i].ulCmCb : kNone;
}

void MemTransport::TptOf(size_t iLink, int iSide, uint32_t *pulTpt, uint32_t *pulTs) const {
    std::lock_guard<std::mutex> g(m_mu);
    const size_t i = 2 * iLink + static_cast<size_t>(iSide);
    *pulTpt = i < m_ends.size() ? m_ends[i].ulTptLinkId : kNone;
    *pulTs = i < m_ends.size() ? m_ends[i].ulTptTimeStamp : kNone;
}

// Call it from the thread that pumps this side, or while the side is idle, because Deliver and
// Feed change held outside m_mu.
size_t MemTransport::HeldAt(size_t iLink, int iSide) const {
    const size_t i = 2 * iLink + static_cast<size_t>(iSide);
    std::lock_guard<std::mutex> g(m_mu);
    return i < m_ends.size() ? m_ends[i].held.size() : 0;
}

bool MemTransport::Open(size_t iLink, int iSide) const {
    std::lock_guard<std::mutex> g(m_mu);
    const size_t i = 2 * iLink + static_cast<size_t>(iSide);
    return i < m_ends.size() && m_ends[i].bOpen;
}

std::vector<MemTransport::Failure> MemTransport::Failures() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_failures;
}

}  // namespace zortest
