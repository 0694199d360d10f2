// Transactions from the client application through both stacks to the server application and
// back, over the in-memory transport, in both lock modes.
#include "stack/stack_fixture.h"

namespace zortest::stack {
namespace {

const std::string kGet = "GET http://h.example/x HTTP/1.1\r\nHost: h.example\r\n\r\n";

class Exchange : public StackTest {
protected:
    // Every transaction of both sides ended and no message left in either connection manager.
    void ExpectQuiet() {
        EXPECT_EQ(Txns(kCli), 0u);
        EXPECT_EQ(Txns(kSrv), 0u);
        EXPECT_EQ(Msgs(kCli), 0u);
        EXPECT_EQ(Msgs(kSrv), 0u);
    }
    void ExpectOk(uint32_t usrCb, const std::string &body, uint32_t status = 200) {
        const Outcome o = Seen(usrCb);
        EXPECT_EQ(o.status, status) << "request " << usrCb;
        EXPECT_TRUE(o.finished) << "request " << usrCb;
        EXPECT_EQ(o.body, body) << "request " << usrCb;
        EXPECT_EQ(o.releases, 0u) << "request " << usrCb << " reason " << o.reason;
        EXPECT_EQ(answerFailures, 0u);
    }
    // Ended without its final response, told to the application once with the reason.
    void ExpectReleased(uint32_t usrCb, uint32_t reason) {
        const Outcome o = Seen(usrCb);
        EXPECT_FALSE(o.finished);
        EXPECT_EQ(o.releases, 1u);
        EXPECT_EQ(o.reason, reason);
        EXPECT_EQ(Txns(kCli), 0u);
        EXPECT_EQ(Msgs(kCli), 0u);
    }
    // A GET (application id 1) the server takes and does not answer; the core's id.
    uint32_t GetUnanswered() {
        serve = Serve::Silent;
        uint32_t id = HTTP_INVALID_ID;
        EXPECT_EQ(Get(1, &id), 0u);
        T().Pump();
        EXPECT_EQ(Txns(kCli), 1u);
        EXPECT_EQ(Txns(kSrv), 1u);
        return id;
    }
};

TEST_P(Exchange, GetWithContentLength) {
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Get(1, &id), 0u);
    T().Pump();
    ExpectOk(1, "hello");
    ExpectQuiet();
    EXPECT_EQ(T().Connects(), 1u);
    EXPECT_EQ(T().SentBy(kSrvSide), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_TRUE(T().Failures().empty());
}

TEST_P(Exchange, KeepAliveLinkCarriesTheNextRequest) {
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Get(1, &id), 0u);
    T().Pump();
    ASSERT_EQ(Get(2, &id), 0u);
    T().Pump();
    ExpectOk(1, "hello");
    ExpectOk(2, "hello");
    EXPECT_EQ(T().Connects(), 1u);
    EXPECT_EQ(Links(kCli), 1u);
    EXPECT_EQ(Links(kSrv), 1u);
    ExpectQuiet();
}

// The server answers the second request first; the first response still goes out first and
// each response reaches its own transaction.
TEST_P(Exchange, PipelinedGetsAnsweredInOrder) {
    hold = numbered = true;
    rspHead = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Get(1, &id), 0u);
    T().Pump();  // the link is up; the first request waits at the server
    ASSERT_EQ(Get(2, &id), 0u);
    T().Pump();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(T().Connects(), 1u) << "the second request rides the first one's link";
    T().Post(kSrvSide, [this] {
        Answer(arrivals[1]);
        Answer(arrivals[0]);
    });
    T().Pump();
    ExpectOk(1, "r1");
    ExpectOk(2, "r2");
    EXPECT_EQ(T().SentBy(kSrvSide), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nr1HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nr2");
    ExpectQuiet();
}

class Continue : public Exchange {
    void Tune() override { cfg.core[kCli].bIs100Continue = 1; }
};

TEST_P(Continue, ChunkedPostWaitsForOneHundredContinue) {
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Request("POST http://h.example/up HTTP/1.1\r\nHost: h.example\r\nExpect: 100-continue\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n",
                      1, &id, "", 0),
              0u);
    T().Pump();
    const std::string head = T().SentBy(kCliSide);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << "the head alone until the 100 response: " << head;
    EXPECT_EQ(T().SentBy(kSrvSide), "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_EQ(Seen(1).status, 0u);
    ASSERT_EQ(Data(id, "abc", 0), 0u);
    ASSERT_EQ(Data(id, "defg", 0), 0u);
    ASSERT_EQ(Data(id, "hi", 1), 0u);
    T().Pump();
    ExpectOk(1, "hello");
    EXPECT_EQ(T().SentBy(kCliSide).substr(head.size()), "3\r\nabc\r\n4\r\ndefg\r\n2\r\nhi\r\n0\r\n\r\n");
    std::string got;
    for (const ReqInd &r : F().reqInds)
        if (r.ctxId == kSrv) got += r.body;
    for (const DataInd &d : F().dataInds)
        if (d.ctxId == kSrv) got += d.body;
    EXPECT_EQ(got, "abcdefghi");
    ExpectQuiet();
}

TEST_P(Exchange, ResponseBodyDividedByTheApplication) {
    serve = Serve::Divided;
    rspHead = "HTTP/1.1 200 OK\r\n\r\n";
    rspBody = "first-";
    rspPieces = {"second-", "third"};
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Get(1, &id), 0u);
    T().Pump();
    ExpectOk(1, "first-second-third");
    EXPECT_NE(T().SentBy(kSrvSide).find("Transfer-Encoding: chunked"), std::string::npos);
    ExpectQuiet();
}

TEST_P(Exchange, ConnectionCloseEndsTheLinkAndTheNextRequestConnectsAgain) {
    rspHead = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\n";
    uint32_t id = HTTP_INVALID_ID;
    ASSERT_EQ(Get(1, &id), 0u);
    T().Pump();
    ExpectOk(1, "hello");
    EXPECT_FALSE(T().Open(0, kSrvSide)) << "the server closed after its response";
    EXPECT_EQ(Links(kCli), 0u);
    FakeHost::Get().Advance(3000);  // the server link's linger time
    EXPECT_EQ(Links(kSrv), 0u);
    ASSERT_EQ(Get(2, &id), 0u);
    T().Pump();
    ExpectOk(2, "hello");
    EXPECT_EQ(T().Connects(), 2u);
    ExpectQuiet();
}

TEST_P(Exchange, ServerThatNeverAnswersTimesOut) {
    GetUnanswered();
    FakeHost::Get().Advance(cfg.core[kCli].ulTimerWaitRsp + 1);
    T().Pump();
    ExpectReleased(1, 2);  // time-out while waiting
    FakeHost::Get().Advance(60000);
    T().Pump();
    ExpectQuiet();
}

TEST_P(Exchange, CancelMidFlight) {
    uint32_t id = GetUnanswered();
    ASSERT_EQ(HttpApiUsrCancelReq(kUsrCtx, 1, kCli, id, nullptr), 0u);
    T().Pump();
    EXPECT_EQ(Txns(kCli), 0u);
    EXPECT_EQ(Msgs(kCli), 0u);
    EXPECT_EQ(Seen(1).status, 0u);
    EXPECT_EQ(Seen(1).releases, 0u) << "the application asked for it";
    // A request cancelled after it went out takes its link with it; the next one connects again.
    EXPECT_EQ(Links(kCli), 0u);
    serve = Serve::Whole;
    ASSERT_EQ(Get(2, &id), 0u);
    T().Pump();
    ExpectOk(2, "hello");
    EXPECT_EQ(T().Connects(), 2u);
    FakeHost::Get().Advance(60000);
    T().Pump();
    ExpectQuiet();
}

STACK_BOTH_MODES(Exchange);
STACK_BOTH_MODES(Continue);

// Wire shapes the server stack does not make, written by the test as the far end.
class RawPeer : public Exchange {
    void Tune() override { T().bRawServer = true; }
protected:
    // The client's GET, as the raw far end received it.
    void SendGet() {
        uint32_t id = HTTP_INVALID_ID;
        ASSERT_EQ(Get(1, &id), 0u);
        T().Pump();
        ASSERT_EQ(T().Links(), 1u);
        ASSERT_NE(T().RawReceived(0).find("GET "), std::string::npos);
    }
};

TEST_P(RawPeer, ReadUntilCloseResponse) {
    SendGet();
    T().RawSend(0, "HTTP/1.0 200 OK\r\n\r\nhello ");
    T().Pump();
    T().RawSend(0, "world");
    T().Pump();
    EXPECT_FALSE(Seen(1).finished);
    T().RawClose(0);
    T().Pump();
    ExpectOk(1, "hello world");
    EXPECT_EQ(Txns(kCli), 0u);
    EXPECT_EQ(Links(kCli), 0u);
}

TEST_P(RawPeer, CloseInTheMiddleOfABody) {
    SendGet();
    T().RawSend(0, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhel");
    T().Pump();
    T().RawClose(0);
    T().Pump();
    ExpectReleased(1, 1);  // link failure
}

TEST_P(RawPeer, ResponseWithTrailers) {
    SendGet();
    T().RawSend(0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n"
                   "X-Checksum: 42\r\n\r\n");
    T().Pump();
    ExpectOk(1, "hello world");
    EXPECT_EQ(Txns(kCli), 0u);
    EXPECT_EQ(Links(kCli), 1u) << "the link stays for the next request";
}

STACK_BOTH_MODES(RawPeer);

}  // namespace
}  // namespace zortest::stack
