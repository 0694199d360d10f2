// An in-memory transport between two connection-manager contexts of one process: a client side
// whose links connect, and a server side that accepts them.
//
// Everything the stack asks of the transport (connect, send, delete, linger close) is queued and
// delivered later by Pump(), one call into the stack per item, so no transport callback
// re-enters the link it was called for. Items of a side are delivered in order: a connection
// (HttpApiCmLiTlNewConnectPendingInd), transport events (HttpApiCmLiTlEventInd), received bytes
// (held per link and framed by the router's receive loop, the bytes taken dropped), the held
// bytes of a server link presented again after each send on it, and after each send on a client
// link the router's check for a queued request it now carries. The test posts its own
// work (an application's answer) to a side's queue the same way.
//
// Each side has its own queue under one real mutex, so the two sides can be pumped from two
// threads. The server side may also be raw: the test reads what the client sent and writes the
// answer bytes itself (wire shapes the server stack does not make).
//
// Host code like the router: public headers and the C++ standard library only.
#ifndef ZORTEST_MEM_TRANSPORT_H
#define ZORTEST_MEM_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zorhttp/cm.h"

namespace zortest {

class MemTransport {
public:
    static MemTransport &Get();

    // Forgets every link and queued item; the client side's links connect to the server side.
    void Reset(uint32_t ulClientCmCtx, uint32_t ulServerCmCtx);
    // The transport's entries of "bcMC" (connect, delete, linger close, send, ageing, local end
    // point) and the router's two up-calls.
    void Fill(HttpCmCallbackParam *pstCm) const;

    // Delivers the queued items of one side (0 client, 1 server) until its queue is empty, or
    // one item when bOne; returns the number delivered.
    size_t PumpSide(int iSide, bool bOne = false);
    // Both sides, alternately, until both are quiet; returns the items delivered.
    size_t Pump();
    // Runs fn from the side's queue, in order with the transport's items.
    void Post(int iSide, std::function<void()> fn);

    // Each direction's byte stream is handed over divided at this offset (0: not divided), and
    // in pieces of at most ulPiece bytes (0: as sent).
    uint64_t ulCutAt = 0;
    uint32_t ulPiece = 0;
    // The server side's links get no server link: bytes sent to them are kept (RawReceived) and
    // the test answers with RawSend / RawClose.
    bool bRawServer = false;
    // Results the transport gives (0 success): connect, send.
    uint32_t ulConnectResult = 0;
    uint32_t ulSendResult = 0;

    // ---- the test's view; iLink counts the connections made, from 0 ----
    size_t Links() const;
    std::string RawReceived(size_t iLink) const;
    void RawSend(size_t iLink, const std::string &bytes);
    // The far end closes: the client end of the link gets Disconnect (after queued bytes).
    void RawClose(size_t iLink);
    // The server end (which the server side's stack holds) closes from the client end.
    void ClientClose(size_t iLink);
    // Bytes each side sent, all links, in order.
    std::string SentBy(int iSide) const;
    // The CM link id of a connection's end on a side (all-ones until known).
    uint32_t CmCbOf(size_t iLink, int iSide) const;
    // The transport's ids of a connection's end on a side.
    void TptOf(size_t iLink, int iSide, uint32_t *pulTptLinkId, uint32_t *pulTptTimeStamp) const;
    // Bytes held (received, not yet taken) at a connection's end.
    size_t HeldAt(size_t iLink, int iSide) const;
    bool Open(size_t iLink, int iSide) const;
    size_t Connects() const { return m_ulConnects; }
    size_t Deletes() const { return m_ulDeletes; }
    // Failures of the stack's entries the transport called: (side, entry, result).
    struct Failure {
        int iSide;
        std::string entry;
        uint32_t ulRet;
    };
    std::vector<Failure> Failures() const;

private:
    struct End {
        int iSide;
        uint32_t ulCmCtx;
        uint32_t ulCmCb;
        uint32_t ulTptLinkId, ulTptTimeStamp;
        HttpIpAddr stLocIp, stRemIp;
        HttpEndPointAddr stLoc, stRem;
        size_t iPeer;
        bool bOpen;
        bool bRaw;
        uint64_t ulArrived;  // bytes of this end's incoming stream queued so far
        std::string held;    // touched only by the thread pumping this end's side
        std::string raw;     // a raw end's received bytes
    };
    enum class Kind { NewConn, Event, Data, Represent, Work };
    struct Item {
        Kind enKind;
        size_t iEnd;
        uint32_t ulEvent;
        std::string bytes;
        std::function<void()> fn;
    };
    friend struct MemCalls;

    End *FindEnd(uint32_t ulCmCtx, uint32_t ulTptLinkId, uint32_t ulTptTimeStamp, size_t *piEnd);
    void QueueBytes(size_t iTo, const uint8_t *p, size_t n);  // holds m_mu
    void QueueEvent(size_t iEnd, uint32_t ulEvent);           // holds m_mu
    void Deliver(Item &it);
    void Feed(size_t iEnd);
    void Fail(int iSide, const char *pcEntry, uint32_t ulRet);

    mutable std::mutex m_mu;
    uint32_t m_aulCtx[2] = {0, 1};
    std::deque<End> m_ends;  // pairs: 2k client end, 2k + 1 server end of connection k
    std::deque<Item> m_q[2];
    std::string m_sent[2];
    uint32_t m_ulNextTpt = 100, m_ulNextTs = 7000;
    uint16_t m_usNextPort = 40000;
    size_t m_ulConnects = 0, m_ulDeletes = 0;
    std::vector<Failure> m_failures;
};

}  // namespace zortest

#endif
