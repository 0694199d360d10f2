// The router's own duties between the two stacks: a request queued without a link is
// acknowledged to the core once a link carries it, and TLS requests carry the peer named by
// their authority, so a TLS link is reused only for the same peer.
#include <map>

#include "stack/stack_fixture.h"

namespace zortest::stack {
namespace {

// One client link at most and no pipelining: a second request waits in its destination group.
class Queued : public StackTest {
    void Tune() override {
        cfg.cm[kCli].ulMaxCmCbNum = 1;
        cfg.cm[kCli].bIsSupPipeline = 0;
        cfg.core[kCli].ulReqDataBlockSize = 4;  // the body goes in pieces after the head
    }
};

TEST_P(Queued, DividedBodyFollowsOnceTheLinkTakesTheRequest) {
    hold = true;
    uint32_t get = HTTP_INVALID_ID, post = HTTP_INVALID_ID;
    ASSERT_EQ(Get(1, &get), 0u);
    T().Pump();
    ASSERT_EQ(arrivals.size(), 1u);
    // "Queued" is a success for the core; the link's ids stay unknown to it.
    ASSERT_EQ(Request("POST http://h.example/up HTTP/1.1\r\nHost: h.example\r\nContent-Length: 10\r\n\r\n", 2, &post,
                      "abcdefghij"),
              0u);
    EXPECT_EQ(zorhost::HostRouterPendingAcks(), 1u);
    EXPECT_EQ(g_httpStackCoreInfo.pstCoreCtx[kCli].pHttpCoreCbArray[post].ulHttpCmCbId, HTTP_INVALID_ID);
    T().Pump();
    T().Post(kSrvSide, [this] { Answer(arrivals[0]); });
    hold = false;
    T().Pump();
    EXPECT_EQ(zorhost::HostRouterPendingAcks(), 0u);
    EXPECT_EQ(Seen(1).status, 200u);
    EXPECT_EQ(Seen(2).status, 200u);
    EXPECT_EQ(Seen(2).releases, 0u);
    ASSERT_EQ(F().reqInds.size(), 2u);
    EXPECT_EQ(F().reqInds[1].body, "abcdefghij");
    EXPECT_EQ(T().Connects(), 1u);
    EXPECT_EQ(Txns(kCli) + Txns(kSrv), 0u);
}

STACK_BOTH_MODES(Queued);

// The client context's requests go over TLS; the host names the peer by the request authority.
class TlsPeer : public StackTest {
    void Tune() override { cfg.cm[kCli].ulMaxTlsCtxCbNum = 2; }

protected:
    static std::map<std::string, uintptr_t> &Peers() {
        static std::map<std::string, uintptr_t> s;
        return s;
    }
    static uintptr_t Name(void *, uint32_t ulCtx, const char *pc, size_t n) {
        EXPECT_EQ(ulCtx, kCli);
        auto it = Peers().emplace(std::string(pc, n), Peers().size() + 1).first;
        return it->second;
    }
    void SetUp() override {
        StackTest::SetUp();
        ASSERT_EQ(FakeCm::Get().RegisterTls(), 0u);
        Peers().clear();
        zorhost::HostRouterSetTlsParamHook(Name, nullptr);
        EXPECT_EQ(zorhost::HostRouterBind(kCli, 1), 4u) << "one connection-manager context a core context";
        EXPECT_EQ(zorhost::HostRouterBind(5, 0), 4u) << "and one core context a connection-manager context";
        EXPECT_EQ(zorhost::HostRouterBind(kCli, 0, 1, nullptr), 4u) << "TLS needs a context";
        ASSERT_EQ(zorhost::HostRouterBind(kCli, 0, 1, &m_tlsCtx), 0u);
    }
    // The request, its TLS handshake done by the fake TLS layer, the answer.
    void Fetch(const std::string &head, uint32_t usrCb) {
        uint32_t id = HTTP_INVALID_ID;
        const size_t before = FakeCm::Get().Count(CmEntry::TlsCreateConn);
        ASSERT_EQ(Request(head, usrCb, &id), 0u);
        T().Pump();
        if (FakeCm::Get().Count(CmEntry::TlsCreateConn) > before) {
            const CmCall c = FakeCm::Get().Of(CmEntry::TlsCreateConn).back();
            const HttpIpAddr a{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0};
            const HttpEndPointAddr ep{0, 1, const_cast<HttpIpAddr *>(&a)};
            ASSERT_EQ(HttpApiCmLiTlEventInd(0, c.cbId, c.tptLinkId, c.tptTimeStamp, &ep, &ep, 1, 14, 0), 0u);
            T().Pump();
        }
        EXPECT_EQ(Seen(usrCb).status, 200u) << head;
    }
    int m_tlsCtx = 0;
};

TEST_P(TlsPeer, LinkReusedOnlyForTheSameAuthority) {
    Fetch("GET https://h.example/a HTTP/1.1\r\nHost: h.example\r\n\r\n", 1);
    Fetch("GET /b HTTP/1.1\r\nHost: h.example\r\n\r\n", 2);
    EXPECT_EQ(T().Connects(), 1u) << "same peer: the TLS link is reused";
    Fetch("GET https://other.example/c HTTP/1.1\r\nHost: other.example\r\n\r\n", 3);
    EXPECT_EQ(T().Connects(), 2u) << "the same address, another peer: a link of its own";
    const std::vector<CmCall> conns = FakeCm::Get().Of(CmEntry::TlsCreateConn);
    ASSERT_EQ(conns.size(), 2u);
    EXPECT_EQ(conns[0].words[0], Peers().at("h.example"));
    EXPECT_EQ(conns[1].words[0], Peers().at("other.example"));
    EXPECT_EQ(conns[0].tlsCtx, &m_tlsCtx);
    EXPECT_EQ(Peers().size(), 2u);
}

STACK_BOTH_MODES(TlsPeer);

}  // namespace
}  // namespace zortest::stack
