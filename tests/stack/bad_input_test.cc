// Calls that name what is not there: acknowledgements of messages no link holds, transport
// events and bytes for links that went or were made again. Each is refused with its kind and
// leaves every other link and transaction as it was.
#include "stack/stack_fixture.h"

namespace zortest::stack {
namespace {

class BadInput : public StackTest {
protected:
    // One GET answered: an idle keep-alive link on both sides.
    void Warm() {
        uint32_t id = HTTP_INVALID_ID;
        ASSERT_EQ(Get(1, &id), 0u);
        T().Pump();
        ASSERT_EQ(Seen(1).status, 200u);
    }
    // The next GET still goes over the same link and is answered.
    void ExpectStillServed(uint32_t usrCb, size_t connects = 1) {
        uint32_t id = HTTP_INVALID_ID;
        ASSERT_EQ(Get(usrCb, &id), 0u);
        T().Pump();
        EXPECT_EQ(Seen(usrCb).status, 200u);
        EXPECT_EQ(Seen(usrCb).body, "hello");
        EXPECT_EQ(T().Connects(), connects);
        EXPECT_EQ(Txns(kCli) + Txns(kSrv), 0u);
    }
};

TEST_P(BadInput, AcknowledgementsOfUnknownMessages) {
    Warm();
    const uint32_t srvLink = T().CmCbOf(0, kSrvSide), cliLink = T().CmCbOf(0, kCliSide);
    // The server link holds no request with that time stamp: nothing to bind.
    EXPECT_EQ(HttpApiCmHiAckReq(kSrv, 3, 1, srvLink, 0x7777, nullptr), 0u);
    // The link's index with another reuse count.
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCmHiAckReq(kSrv, 3, 1, srvLink + 0x10000u, 0, nullptr)), 205u);
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCmHiAckReq(kSrv, HTTP_INVALID_ID, 1, srvLink, 0, nullptr)), 4u);
    // The core: a transaction not in use, and one in use under another time stamp.
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCoreLiInfAck(0, cliLink, kCli, 3, 0, nullptr)), 102u);
    serve = Serve::Silent;
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Get(2, &id), 0u);
    T().Pump();
    const uint32_t ts = g_httpStackCoreInfo.pstCoreCtx[kCli].pHttpCoreCbArray[id].ulTimeStamp;
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCoreLiInfAck(0, cliLink, kCli, id, ts + 1, nullptr)), 107u);
    EXPECT_EQ(HttpApiUsrCancelReq(kUsrCtx, 2, kCli, id, nullptr), 0u);
    T().Pump();
    serve = Serve::Whole;
    ExpectStillServed(3, 2);  // the cancelled request took its link with it
}

TEST_P(BadInput, TransportEventsForStaleLinks) {
    Warm();
    const uint32_t cliLink = T().CmCbOf(0, kCliSide);
    uint32_t tpt = 0, ts = 0;
    T().TptOf(0, kCliSide, &tpt, &ts);
    const HttpIpAddr a{HTTP_IP_ADDR_IPV4, {10, 0, 0, 1}, 0};
    const HttpEndPointAddr ep{40000, 1, const_cast<HttpIpAddr *>(&a)};
    // The link's own id with another establishment time, then another transport link id.
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCmLiTlEventInd(0, cliLink, tpt, ts + 1, &ep, &ep, 1, 3, 0)), 206u);
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCmLiTlEventInd(0, cliLink, tpt + 50, ts, &ep, &ep, 1, 3, 0)), 206u);
    // A link id whose reuse count has moved on, and an index past the pool.
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCmLiTlEventInd(0, cliLink + 0x10000u, tpt, ts, &ep, &ep, 1, 3, 0)), 205u);
    EXPECT_NE(HttpApiCmLiTlEventInd(0, 0x3FFu, tpt, ts, &ep, &ep, 1, 3, 0), 0u);
    EXPECT_EQ(Links(kCli), 1u);
    ExpectStillServed(2);
}

TEST_P(BadInput, BytesForALinkThatWent) {
    rspHead = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\n";
    Warm();
    FakeHost::Get().Advance(3000);
    ASSERT_EQ(Links(kCli) + Links(kSrv), 0u);
    const uint32_t goneCli = T().CmCbOf(0, kCliSide), goneSrv = T().CmCbOf(0, kSrvSide);
    uint32_t tpt = 0, ts = 0;
    T().TptOf(0, kSrvSide, &tpt, &ts);
    const std::string req = "GET /x HTTP/1.1\r\nHost: h.example\r\n\r\n";
    uint32_t taken = 99;
    EXPECT_NE(zorhost::HostRouterRecv(1, goneSrv, tpt, ts, reinterpret_cast<const uint8_t *>(req.data()),
                                      static_cast<uint32_t>(req.size()), nullptr, &taken),
              0u);
    EXPECT_EQ(taken, 0u) << "nothing is taken for a link that went";
    EXPECT_EQ(HTTP_ERR_KIND(HttpApiCmLiTlDataInd(0, goneCli, tpt, ts, 0, nullptr)), 205u);
    EXPECT_EQ(F().reqInds.size(), 1u) << "no request reached the server application";
    // With a new link made meanwhile, the old ids still name nothing.
    rspHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Get(2, &id), 0u);
    T().Pump();
    EXPECT_EQ(Links(kSrv), 1u);
    EXPECT_EQ(HTTP_ERR_KIND(zorhost::HostRouterRecv(1, goneSrv, tpt, ts, reinterpret_cast<const uint8_t *>(req.data()),
                                                   static_cast<uint32_t>(req.size()), nullptr, &taken)),
              205u);
    EXPECT_EQ(F().reqInds.size(), 2u);
    ExpectStillServed(3, 2);
}

STACK_BOTH_MODES(BadInput);

}  // namespace
}  // namespace zortest::stack
