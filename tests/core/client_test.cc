// Client transactions end to end: request, send down-call in both id modes, responses, events,
// cancel, time-outs and up-calls made from inside the down-call.
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace zortest::core {
namespace {

// Each test starts a client transaction through the fixture, feeds it responses, events, body
// blocks or fake time, and checks what the fake core recorded: sends, response and data
// indications, release indications to the user (relcomInds) and release requests to the link
// (relcomReqs). Alongside, the tests check the control block's state, its running timer and
// whether its slot was given back. The records pile up within a test, so the loops over case
// tables clear the lists they count before each round. kOk is a complete response whose five body
// bytes match its Content-Length.
const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

TEST_F(ClientTest, GetRunsToItsResponse) {
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    ASSERT_EQ(F().sends.size(), 1u);
    const SendCall &s = F().sends[0];
    EXPECT_EQ(s.msgType, 101u);
    EXPECT_EQ(s.last, 1u);
    EXPECT_EQ(s.bytes.rfind("GET http://h.example/x HTTP/1.1\r\n", 0), 0u) << s.bytes;
    EXPECT_NE(s.bytes.find("Host: h.example\r\n"), std::string::npos);
    // The transaction mutex is released around the down-call, so the connection manager may call
    // back up from inside it. The response indication further down is made with the mutex held.
    EXPECT_FALSE(s.txnHeld);
    // No link is known yet at the first send. The connection manager writes its id back during the
    // call, and a later release needs that id.
    EXPECT_EQ(s.cmCtxIn, HTTP_INVALID_ID);
    EXPECT_EQ(s.remPort, 8080);  // from the resolver
    EXPECT_EQ(s.perst, 1u);
    EXPECT_EQ(Cb(id)->ulHttpCmCtxId, 7u);  // written back in the call
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    EXPECT_EQ(TimerName(id), static_cast<uint32_t>(WAIT_RSP));
    EXPECT_EQ(Ctx()->aulStat[kStatSendReqMsg].load(), 1u);
    ASSERT_EQ(Recv(id, 201, kOk, 1), 0u);
    ASSERT_EQ(F().rspInds.size(), 1u);
    EXPECT_EQ(F().rspInds[0].status, 200u);
    EXPECT_EQ(F().rspInds[0].body, "hello");
    EXPECT_EQ(F().rspInds[0].finished, 1u);
    EXPECT_EQ(F().rspInds[0].usrCbId, 6u);
    EXPECT_TRUE(F().rspInds[0].txnHeld);
    EXPECT_EQ(Cb(id)->bIsUsed, 0u);
    EXPECT_TRUE(F().relcomInds.empty());
    EXPECT_TRUE(F().relcomReqs.empty());  // a complete response needs no release down-call
    EXPECT_EQ(RunningTimer(id), nullptr);
    // A message the transaction no longer holds is not released again (no refusal in the log).
    EXPECT_FALSE(zortest::FakeHost::Get().LogContains("OR *ppstHttpMsg=NULL"));
}

TEST_F(ClientTest, RequestRefusals) {
    uint32_t id = 0;
    // One message serves all the calls below, the last one included.
    HttpMsg *m = Msg("GET http://h.example/x HTTP/1.1\r\n\r\n");
    HttpMsg *rsp = nullptr;
    EXPECT_HTTP_ERR(HttpApiUsrReq(HTTP_INVALID_ID, 1, 0, 1, m, nullptr, &id, &rsp), 117, 4);
    EXPECT_HTTP_ERR(HttpApiUsrReq(1, 1, 2, 1, m, nullptr, &id, &rsp), 101, 4);
    EXPECT_HTTP_ERR(HttpApiUsrReq(1, 1, 0, 1, nullptr, nullptr, &id, &rsp), 4, 4);
    EXPECT_HTTP_ERR(HttpApiUsrReq(1, 1, 1, 1, m, nullptr, &id, &rsp), 101, 4);  // context 1 inactive
    // With no resolver registered, a request that names only a host has no way to get an address.
    ASSERT_EQ(HttpApiRegDnsResolve(nullptr), 0u);
    EXPECT_HTTP_ERR(Req(m, 1, &id), 303, 22);
    EXPECT_EQ(id, HTTP_INVALID_ID);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 0u);
    // Five calls were refused, but those with context ids 2 and 1 never reached an active context.
    // That leaves three: the invalid user id, the null message and the missing resolver.
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 1), 3u);  // refusals inside the context
    EXPECT_TRUE(F().sends.empty());
}

TEST_F(ClientTest, EndPointInTheRequestSkipsTheResolver) {
    HttpMsg *m = Msg("GET http://h.example/x HTTP/1.1\r\n\r\n");
    // Allocated from the message's own memory control, like the rest of the message.
    m->pstRemoteAddr = static_cast<HttpEndPointAddr *>(HttpMemCpAlloc(m->pstMemCp, sizeof(HttpEndPointAddr)));
    *m->pstRemoteAddr = HttpEndPointAddr{443, 1, &m_rem};
    uint32_t id = 0;
    ASSERT_EQ(Req(m, 1, &id), 0u);
    EXPECT_TRUE(F().resolves.empty());
    ASSERT_EQ(F().sends.size(), 1u);
    EXPECT_EQ(F().sends[0].remPort, 443);
    EXPECT_EQ(F().sends[0].rem.at(0).aucAddr[0], 192);
}

TEST_F(ClientTest, PendingResolverAnswersLater) {
    F().resolverMode = ResolverMode::Pending;
    uint32_t id = 0;
    // The request already counts as accepted while the address is open: the caller gets a valid
    // id, but nothing has been sent.
    ASSERT_EQ(Get(&id), 0u);
    EXPECT_NE(id, HTTP_INVALID_ID);
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_DNS_PENDING);
    EXPECT_TRUE(F().sends.empty());
    // The late answer carries the transaction's time stamp, the same guard that received blocks
    // and events pass. Sending then goes on from inside this call.
    EXPECT_EQ(F().AnswerLater(1, Cb(id)->ulTimeStamp), 0u);
    ASSERT_EQ(F().sends.size(), 1u);
    EXPECT_EQ(F().sends[0].remPort, 8080);
}

TEST_F(ClientTest, FailedSendAfterALateAnswerIsIndicated) {
    F().resolverMode = ResolverMode::Pending;
    F().sendResult = 0x5;  // the connection manager refused the block
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    // Get returned success earlier, so its caller can no longer learn of the failure from a
    // result. The release indication is the only report left, unlike in the refused send of the
    // next test.
    EXPECT_NE(F().AnswerLater(1, Cb(id)->ulTimeStamp), 0u);
    ASSERT_EQ(F().relcomInds.size(), 1u);
    EXPECT_EQ(F().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_SEND_FAIL));
    EXPECT_EQ(Cb(id)->bIsUsed, 0u);
}

TEST_F(ClientTest, RefusedSendFailsTheRequest) {
    F().sendResult = 0x5;
    uint32_t id = 0;
    EXPECT_NE(Get(&id), 0u);
    EXPECT_EQ(id, HTTP_INVALID_ID);
    EXPECT_TRUE(F().relcomInds.empty());  // the caller has the failure
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 0u);
    // The response timer must not outlive the failed request, or it would later expire for a slot
    // that was given back.
    EXPECT_TRUE(FakeHost::Get().timers.empty());
}

TEST_F(ClientTest, TimerFailureSendsNothing) {
    // The timer is started before the down-call, so when it fails the request can be refused with
    // nothing on the wire and no link to release.
    FakeHost::Get().timerStartResult = 3;
    uint32_t id = 0;
    EXPECT_HTTP_ERR(Get(&id), 15, 11);
    FakeHost::Get().timerStartResult = 0;
    EXPECT_TRUE(F().sends.empty());
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 0u);
}

// The connection manager may report an end before its own send call has returned. The core must
// then notice, once it has the mutex back, that the transaction is over, and neither set a new
// state nor start or keep a timer for it.
TEST_F(ClientTest, UpCallsFromInsideTheDownCall) {
    struct Case {
        const char *name;
        std::function<void(ClientTest &, const SendCall &)> inside;
        uint32_t relcoms, rsps;
    } cases[] = {
        {"send failure", [](ClientTest &t, const SendCall &s) { EXPECT_EQ(t.Event(s.cbId, 5), 0u); }, 1, 0},
        {"disconnect", [](ClientTest &t, const SendCall &s) { EXPECT_EQ(t.Event(s.cbId, 3), 0u); }, 1, 0},
        {"final response", [](ClientTest &t, const SendCall &s) { EXPECT_EQ(t.Recv(s.cbId, 201, kOk, 1), 0u); }, 0, 1},
    };
    for (const Case &c : cases) {
        F().relcomInds.clear();
        F().rspInds.clear();
        F().onSend = [&](const SendCall &s) {
            F().onSend = nullptr;
            c.inside(*this, s);
        };
        uint32_t id = 0;
        // The request still succeeds and returns a valid id although the transaction ended inside
        // the call, because the outcome went out as an indication. Returning a failure as well
        // would report the same end twice.
        EXPECT_EQ(Get(&id), 0u) << c.name;
        EXPECT_NE(id, HTTP_INVALID_ID) << c.name;
        EXPECT_EQ(F().relcomInds.size(), c.relcoms) << c.name;
        EXPECT_EQ(F().rspInds.size(), c.rsps) << c.name;
        EXPECT_EQ(Cb(id)->bIsUsed, 0u) << c.name;
        EXPECT_EQ(RunningTimer(id), nullptr) << c.name;
        if (c.relcoms == 1) {
            // The first letter of the case name picks the reason: "send failure" expects 3,
            // "disconnect" expects 1.
            EXPECT_EQ(F().relcomInds[0].reason, c.name[0] == 's' ? 3u : 1u) << c.name;
            EXPECT_TRUE(F().relcomReqs.empty()) << c.name;
        }
    }
}

TEST_F(ClientTest, InterimResponses) {
    struct Case {
        bool continueAsked;
        uint32_t status;
        uint32_t indicated;
        uint32_t state, timer;
    } cases[] = {
        {false, 100, 0, HTTP_CORE_STATE_RSP_WAIT, WAIT_RSP},
        {false, 102, 1, HTTP_CORE_STATE_RSP_WAIT, WAIT_RSP},
        {true, 100, 1, HTTP_CORE_STATE_SENDING, WAIT_BODY},
        {true, 103, 1, HTTP_CORE_STATE_1XX_WAIT, WAIT_100_RSP},
    };
    // An unasked 100 is swallowed, while other interim statuses reach the user. With a 100 asked
    // for, it is indicated and opens the body phase under the body timer, but a 103 leaves the
    // transaction waiting for its 100.
    for (const Case &c : cases) {
        F().rspInds.clear();
        HttpMsg *m = c.continueAsked ? Msg("POST http://h.example/x HTTP/1.1\r\nContent-Length: 4\r\n\r\n")
                                     : Msg("GET http://h.example/x HTTP/1.1\r\n\r\n");
        // Set by hand after parsing, since the flag is a field of the message and does not come
        // from the header text.
        m->bIs100Continue = c.continueAsked ? 1 : 0;
        uint32_t id = 0;
        ASSERT_EQ(Req(m, c.continueAsked ? 0 : 1, &id), 0u);
        if (c.continueAsked) {
            EXPECT_EQ(F().sends.back().msgType, 102u);
            EXPECT_EQ(TimerName(id), static_cast<uint32_t>(WAIT_100_RSP));
        }
        const uint64_t starts = FakeHost::Get().timerStarts.size();
        ASSERT_EQ(Recv(id, 202, "HTTP/1.1 " + std::to_string(c.status) + " X\r\n\r\n", 1), 0u);
        EXPECT_EQ(F().rspInds.size(), c.indicated) << c.status;
        EXPECT_EQ(Cb(id)->enCoreCbState, c.state) << c.status;
        EXPECT_EQ(TimerName(id), c.timer) << c.status;
        // Exactly one timer start for each interim response, also for the one that is not
        // indicated.
        EXPECT_EQ(FakeHost::Get().timerStarts.size(), starts + 1) << c.status;
        // Ends the open transaction so that its block is free again for the next case.
        HttpApiCoreSmooth();
    }
}

TEST_F(ClientTest, EndlessInterimResponsesStillTimeOut) {
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    const size_t starts = FakeHost::Get().timerStarts.size();
    // No fake time passes in this loop, so what matters is the number of timer starts, not their
    // spacing.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Recv(id, 202, "HTTP/1.1 102 Processing\r\n\r\n", 1), 0u);
    EXPECT_EQ(F().rspInds.size(), 20u);  // still indicated
    // Only 8 of the 20 interim responses restart the timer. Without this cap a peer could hold the
    // transaction open for good by sending 102 again and again.
    EXPECT_EQ(FakeHost::Get().timerStarts.size(), starts + 8);
    FakeHost::Get().Advance(5000);
    ASSERT_EQ(F().relcomInds.size(), 1u);
    EXPECT_EQ(F().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_TIMEOUT));
    ASSERT_EQ(F().relcomReqs.size(), 1u);
}

TEST_F(ClientTest, HundredContinueThenBody) {
    HttpMsg *m = Msg("POST http://h.example/x HTTP/1.1\r\nContent-Length: 4\r\n\r\n");
    m->bIs100Continue = 1;
    uint32_t id = 0;
    ASSERT_EQ(Req(m, 0, &id), 0u);
    ASSERT_EQ(F().sends.size(), 1u);
    EXPECT_NE(F().sends[0].bytes.find("Expect: 100-continue"), std::string::npos);
    // The blank line is the end of the sent bytes: its position plus its 4 characters equals the
    // whole size, so no body went out before the 100.
    EXPECT_EQ(F().sends[0].bytes.find("\r\n\r\n") + 4, F().sends[0].bytes.size());  // head only
    ASSERT_EQ(Recv(id, 202, "HTTP/1.1 100 Continue\r\n\r\n", 1), 0u);
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_SENDING);
    // Five bytes against an announced four are refused before anything is sent, and the
    // transaction survives, so the correct block below still goes through. A last block that is
    // too short is treated differently; see the next test.
    EXPECT_HTTP_ERR(Data(id, "12345", 1), 4, 17);  // over the announced length: refused
    EXPECT_EQ(F().sends.size(), 1u);
    ASSERT_EQ(Data(id, "abcd", 1), 0u);
    ASSERT_EQ(F().sends.size(), 2u);
    EXPECT_EQ(F().sends[1].msgType, 103u);
    EXPECT_EQ(F().sends[1].bytes, "abcd");
    EXPECT_EQ(F().sends[1].last, 1u);
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    EXPECT_EQ(TimerName(id), static_cast<uint32_t>(WAIT_RSP));
}

TEST_F(ClientTest, ShortLastBlockResetsTheLink) {
    HttpMsg *m = Msg("POST http://h.example/x HTTP/1.1\r\nContent-Length: 10\r\n\r\n", "abc");
    uint32_t id = 0;
    ASSERT_EQ(Req(m, 0, &id), 0u);
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_SENDING);
    EXPECT_EQ(TimerName(id), static_cast<uint32_t>(WAIT_BODY));
    ASSERT_EQ(Data(id, "defg", 0), 0u);
    // 3 bytes went with the head and 4 in the next block, so this one makes 8 of the announced 10.
    // As it is marked last, the peer would wait for 2 bytes that never come, and the link cannot
    // be used for another exchange.
    EXPECT_HTTP_ERR(Data(id, "h", 1), 4, 17);  // 8 of 10
    EXPECT_EQ(F().sends.size(), 2u);          // the short block was not sent
    EXPECT_EQ(Cb(id)->bIsUsed, 0u);
    ASSERT_EQ(F().relcomReqs.size(), 1u);     // the link is reset
    EXPECT_EQ(F().relcomInds.size(), 1u);
}

TEST_F(ClientTest, FinalResponseWhileSendingIsTaken) {
    HttpMsg *m = Msg("POST http://h.example/x HTTP/1.1\r\nContent-Length: 10\r\n\r\n", "abc");
    uint32_t id = 0;
    ASSERT_EQ(Req(m, 0, &id), 0u);
    // The server answers with 3 of 10 body bytes sent. The complete response ends the transaction,
    // so the user's next body block finds the slot unused and is refused with 102.
    ASSERT_EQ(Recv(id, 201, "HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n", 1), 0u);
    ASSERT_EQ(F().rspInds.size(), 1u);
    EXPECT_EQ(F().rspInds[0].status, 413u);
    EXPECT_EQ(Cb(id)->bIsUsed, 0u);
    EXPECT_HTTP_ERR(Data(id, "defg", 0), 102, 5);
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 13), 1u);
}

TEST_F(ClientTest, CompleteResponseKeepsItsBodyInBothModes) {
    // The flag selects indication block by block. A response that arrives complete in one block
    // has nothing left to split, so both settings must give the same single indication with its
    // body.
    for (uint32_t blocks : {0u, 1u}) {
        F().rspInds.clear();
        Ctx()->bIsDataBlockInd.Set(blocks);
        uint32_t id = 0;
        ASSERT_EQ(Get(&id), 0u);
        ASSERT_EQ(Recv(id, 201, kOk, 1), 0u);
        ASSERT_EQ(F().rspInds.size(), 1u) << blocks;
        EXPECT_EQ(F().rspInds[0].body, "hello") << blocks;
        EXPECT_EQ(F().rspInds[0].finished, 1u) << blocks;
        EXPECT_EQ(Cb(id)->bIsUsed, 0u) << blocks;
    }
}

TEST_F(ClientTest, UnfinishedResponseCombinedOrBlockByBlock) {
    for (uint32_t blocks : {0u, 1u}) {
        F().rspInds.clear();
        F().dataInds.clear();
        Ctx()->bIsDataBlockInd.Set(blocks);
        uint32_t id = 0;
        ASSERT_EQ(Get(&id), 0u);
        ASSERT_EQ(Recv(id, 201, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123", 0), 0u);
        // The transaction leaves the response timer for the body timer as soon as the head is in
        // and more is due.
        EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RECVING);
        EXPECT_EQ(TimerName(id), static_cast<uint32_t>(WAIT_BODY));
        ASSERT_EQ(Recv(id, 203, "456", 0), 0u);
        ASSERT_EQ(Recv(id, 203, "789", 1), 0u);
        EXPECT_EQ(Cb(id)->bIsUsed, 0u) << blocks;
        // In combined mode the user hears nothing until the last block, then gets 4 + 3 + 3 = 10
        // bytes at once. In block mode the head goes up unfinished and each later block follows as
        // its own data indication.
        if (blocks == 0) {
            ASSERT_EQ(F().rspInds.size(), 1u);
            EXPECT_EQ(F().rspInds[0].body, "0123456789");
            EXPECT_EQ(F().rspInds[0].finished, 1u);
            EXPECT_TRUE(F().dataInds.empty());
        } else {
            ASSERT_EQ(F().rspInds.size(), 1u);
            EXPECT_EQ(F().rspInds[0].finished, 0u);  // the head at once
            EXPECT_EQ(F().rspInds[0].body, "0123");  // the body bytes that came with the head
            ASSERT_EQ(F().dataInds.size(), 2u);
            EXPECT_EQ(F().dataInds[0].body, "456");
            EXPECT_EQ(F().dataInds[0].last, 0u);
            EXPECT_EQ(F().dataInds[1].body, "789");
            EXPECT_EQ(F().dataInds[1].last, 1u);
            EXPECT_TRUE(F().dataInds[1].txnHeld);
        }
    }
}

TEST_F(ClientTest, ChunkedResponseEndsWithItsLastChunkAndDropsRefusedTrailers) {
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    // Marked last by the connection manager although no zero-size chunk has come. For a chunked
    // body the chunk framing decides where it ends, so the transaction must stay open.
    ASSERT_EQ(Recv(id, 201, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", 1), 0u);
    EXPECT_EQ(Cb(id)->bIsUsed, 1u);  // the last block of the connection manager, not of the body
    // The reverse of the block above: not marked last, yet the zero-size chunk and the trailers
    // finish the body. The Content-Length of 99 in the trailer must not make the core wait for
    // more bytes.
    ASSERT_EQ(Recv(id, 203, "2\r\nde\r\n0\r\nContent-Length: 99\r\nAge: 5\r\n\r\n", 0), 0u);
    ASSERT_EQ(F().rspInds.size(), 1u);
    EXPECT_EQ(F().rspInds[0].body, "abcde");
    EXPECT_EQ(Cb(id)->bIsUsed, 0u);
}

TEST_F(ClientTest, BodyLimitPlusMinusOne) {
    for (uint32_t extra : {0u, 1u}) {
        F().rspInds.clear();
        F().relcomInds.clear();
        // The first block brings 5 body bytes. Three more make 8, exactly the limit, and are
        // delivered; four more make 9 and end the transaction.
        Ctx()->ulMaxIndDataSize = 8;
        uint32_t id = 0;
        ASSERT_EQ(Get(&id), 0u);
        ASSERT_EQ(Recv(id, 201, "HTTP/1.1 200 OK\r\n\r\n12345", 0), 0u);
        Recv(id, 203, std::string(3 + extra, 'x'), 1);
        if (extra == 0) {
            ASSERT_EQ(F().rspInds.size(), 1u);
            EXPECT_EQ(F().rspInds[0].body, "12345xxx");
        } else {
            // Past the limit no truncated response is indicated. The user gets the reason, and the
            // link is released because the rest of the body may still be coming.
            EXPECT_TRUE(F().rspInds.empty());
            ASSERT_EQ(F().relcomInds.size(), 1u);
            EXPECT_EQ(F().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_BODY_TOO_LARGE));
            EXPECT_EQ(F().relcomReqs.size(), 1u);
        }
        EXPECT_EQ(Cb(id)->bIsUsed, 0u);
    }
}

TEST_F(ClientTest, HeadResponseBodyIsDropped) {
    uint32_t id = 0;
    ASSERT_EQ(Req(Msg("HEAD http://h.example/x HTTP/1.1\r\n\r\n"), 1, &id), 0u);
    // For HEAD the Content-Length only describes what a GET would return. So the response is
    // finished although 100 bytes are announced, and the 3 that came are not passed on.
    ASSERT_EQ(Recv(id, 201, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", 1), 0u);
    ASSERT_EQ(F().rspInds.size(), 1u);
    EXPECT_EQ(F().rspInds[0].body, "");
    EXPECT_EQ(F().rspInds[0].finished, 1u);
}

TEST_F(ClientTest, EventsEndTheTransaction) {
    struct Case {
        uint32_t cmEvent;
        bool headFirst;
        uint32_t reason;
        size_t downCalls;
    } cases[] = {
        {5, false, HTTP_RELCOM_SEND_FAIL, 0},  {6, false, HTTP_RELCOM_NO_RES, 0},
        {3, false, HTTP_RELCOM_LINK_FAIL, 0},  {2, true, HTTP_RELCOM_LINK_FAIL, 0},
        {15, false, HTTP_RELCOM_LINK_FAIL, 0}, {12, false, HTTP_RELCOM_TIMEOUT, 0},
    };
    // Each event here comes from the connection manager, which already knows the link's fate. So
    // the user gets one release indication and no release request goes back down.
    for (const Case &c : cases) {
        F().relcomInds.clear();
        F().relcomReqs.clear();
        uint32_t id = 0;
        ASSERT_EQ(Get(&id), 0u);
        // This case runs the disconnect against a response that has begun, so an end in the middle
        // of a body is reported as a link failure too.
        if (c.headFirst) ASSERT_EQ(Recv(id, 201, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", 0), 0u);
        ASSERT_EQ(Event(id, c.cmEvent), 0u) << c.cmEvent;
        ASSERT_EQ(F().relcomInds.size(), 1u) << c.cmEvent;
        EXPECT_EQ(F().relcomInds[0].reason, c.reason) << c.cmEvent;
        EXPECT_EQ(F().relcomReqs.size(), c.downCalls) << c.cmEvent;
        EXPECT_EQ(Cb(id)->bIsUsed, 0u);
    }
    // Accepted and changing nothing: TLS disconnect, stream parse error. Refused: 0 and 17.
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    EXPECT_EQ(Event(id, 16), 0u);
    EXPECT_EQ(Event(id, 13), 0u);
    EXPECT_HTTP_ERR(Event(id, 17), 4, 6);
    // A time stamp one too high marks the event as belonging to another exchange, so a valid event
    // code still must not end this transaction.
    EXPECT_HTTP_ERR(HttpApiCoreLiEventInd(7, 9, 0, id, Cb(id)->ulTimeStamp + 1, 5, nullptr), 107, 6);
    EXPECT_EQ(Cb(id)->bIsUsed, 1u);
}

TEST_F(ClientTest, DecodeFailureAndInvalidResponses) {
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    // Bytes that do not decode as a response end the transaction, with an indication for the user
    // and a release of the link.
    Recv(id, 201, "garbage\r\n\r\n", 1);
    ASSERT_EQ(F().relcomInds.size(), 1u);
    EXPECT_EQ(F().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_DECODE_FAIL));
    EXPECT_EQ(F().relcomReqs.size(), 1u);  // unfinished: the link is released too
    ASSERT_EQ(Get(&id), 0u);
    // This one decodes, but a 204 may not announce a body, so the reason differs. The lists are
    // not cleared in between, hence the count of 2 below.
    Recv(id, 201, "HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\n", 1);
    ASSERT_EQ(F().relcomInds.size(), 2u);
    EXPECT_EQ(F().relcomInds[1].reason, static_cast<uint32_t>(HTTP_RELCOM_INVALID_MSG));
}

TEST_F(ClientTest, StaleAndMisplacedBlocksAreRefused) {
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    const uint32_t ts = Cb(id)->ulTimeStamp;
    // The stamp is one off, as if the block answered an earlier exchange in the same slot. The
    // response is otherwise good, so the stamp alone must cause the refusal.
    EXPECT_HTTP_ERR(Recv(id, 201, kOk, 1, ts + 1), 107, 13);
    EXPECT_HTTP_ERR(Recv(id, 203, "abc", 1), 3, 13);  // a body before its head
    // Id 3 is a slot nobody has taken and id 4 lies past the four slots. Both give 102, but with
    // different file numbers, since they are refused at different levels. The stamp is passed in
    // because these ids have no transaction to read it from.
    EXPECT_HTTP_ERR(Recv(3, 201, kOk, 1, ts), 102, 13);
    EXPECT_HTTP_ERR(Recv(4, 201, kOk, 1, ts), 102, 6);
    EXPECT_HTTP_ERR(Recv(id, 999, kOk, 1), 3, 6);
    // None of the refused blocks may have moved the transaction, which still waits for its
    // response.
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    EXPECT_TRUE(F().rspInds.empty());
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 4), 3u);
}

TEST_F(ClientTest, CancelInEveryState) {
    struct Case {
        const char *name;
        std::function<uint32_t(ClientTest &)> start;  // returns the transaction id
        size_t downCalls;
    } cases[] = {
        {"dns pending",
         [](ClientTest &t) {
             F().resolverMode = ResolverMode::Pending;
             uint32_t id = 0;
             EXPECT_EQ(t.Get(&id), 0u);
             F().resolverMode = ResolverMode::Done;
             return id;
         },
         0},
        {"rsp wait", [](ClientTest &t) { uint32_t id = 0; EXPECT_EQ(t.Get(&id), 0u); return id; }, 1},
        {"rsp wait, link unknown",
         [](ClientTest &t) {
             // Makes the fake connection manager write back no link id, so the core has sent a
             // request but cannot name the link to release.
             F().sendCmCtxId = HTTP_INVALID_ID;
             uint32_t id = 0;
             EXPECT_EQ(t.Get(&id), 0u);
             // Put back at once, because the cases that follow expect a known link.
             F().sendCmCtxId = 7;
             return id;
         },
         0},
        {"sending",
         [](ClientTest &t) {
             uint32_t id = 0;
             EXPECT_EQ(t.Req(t.Msg("POST http://h.example/x HTTP/1.1\r\n\r\n", "ab"), 0, &id), 0u);
             return id;
         },
         1},
        {"recving",
         [](ClientTest &t) {
             uint32_t id = 0;
             EXPECT_EQ(t.Get(&id), 0u);
             EXPECT_EQ(t.Recv(id, 201, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", 0), 0u);
             return id;
         },
         1},
    };
    // A cancel frees the block in every state, but asks for a link release only when a link id is
    // known. Waiting for the resolver and an unknown link therefore both give no down-call.
    for (const Case &c : cases) {
        F().relcomReqs.clear();
        const uint32_t id = c.start(*this);
        EXPECT_EQ(HttpApiUsrCancelReq(5, 6, 0, id, nullptr), 0u) << c.name;
        EXPECT_EQ(Cb(id)->bIsUsed, 0u) << c.name;
        EXPECT_EQ(F().relcomReqs.size(), c.downCalls) << c.name;
        if (c.downCalls == 1) EXPECT_FALSE(F().relcomReqs[0].txnHeld) << c.name;
        EXPECT_EQ(RunningTimer(id), nullptr) << c.name;
        // Repeating the cancel succeeds and changes nothing, so a user whose cancel crosses the
        // natural end of the transaction sees no error.
        EXPECT_EQ(HttpApiUsrCancelReq(5, 6, 0, id, nullptr), 0u) << c.name;  // ended already
    }
    // The list was never cleared in the loop, so this covers all the cases: a user who cancels is
    // not told of the end he asked for.
    EXPECT_TRUE(F().relcomInds.empty());
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    // The second user id is 7 where the request was made with 6, so one user's cancel cannot end
    // another's transaction.
    EXPECT_HTTP_ERR(HttpApiUsrCancelReq(5, 7, 0, id, nullptr), 4, 5);
    EXPECT_HTTP_ERR(HttpApiUsrCancelReq(5, 6, 0, HTTP_INVALID_ID, nullptr), 4, 5);
    EXPECT_HTTP_ERR(HttpApiUsrCancelReq(5, 6, 0, 4, nullptr), 101, 5);
    // Turned into a server transaction by hand for one call and turned back afterwards, so that
    // the teardown meets the block as it was.
    Cb(id)->bIsServer = 1;
    EXPECT_HTTP_ERR(HttpApiUsrCancelReq(5, 6, 0, id, nullptr), 14, 5);
    Cb(id)->bIsServer = 0;
}

TEST_F(ClientTest, TimeOutsPerState) {
    struct Case {
        const char *name;
        bool sending, recving;
        uint64_t after;
        uint32_t reason;
    } cases[] = {
        {"rsp wait", false, false, 5000, HTTP_RELCOM_TIMEOUT},
        {"sending", true, false, 5000, HTTP_RELCOM_BODY_TIMEOUT},
        {"recving", false, true, 5000, HTTP_RELCOM_TIMEOUT},
    };
    for (const Case &c : cases) {
        F().relcomInds.clear();
        F().relcomReqs.clear();
        uint32_t id = 0;
        if (c.sending)
            ASSERT_EQ(Req(Msg("POST http://h.example/x HTTP/1.1\r\n\r\n", "ab"), 0, &id), 0u);
        else
            ASSERT_EQ(Get(&id), 0u);
        if (c.recving) ASSERT_EQ(Recv(id, 201, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", 0), 0u);
        // Stops 1 short of the limit, at 4999, where nothing may have happened yet. The single
        // step below reaches 5000, which pins the limit exactly.
        FakeHost::Get().Advance(c.after - 1);
        EXPECT_TRUE(F().relcomInds.empty()) << c.name;
        FakeHost::Get().Advance(1);
        ASSERT_EQ(F().relcomInds.size(), 1u) << c.name;
        // A time-out while the user still owes body data has its own reason. Waiting for a
        // response and waiting for the rest of one share the general reason.
        EXPECT_EQ(F().relcomInds[0].reason, c.reason) << c.name;
        EXPECT_EQ(F().relcomReqs.size(), 1u) << c.name;
        EXPECT_EQ(Cb(id)->bIsUsed, 0u) << c.name;
    }
}

TEST_F(ClientTest, RetrySendsTheWholeRequestAgainUnderANewTimeStamp) {
    m_cfg[0].ulReqDataBlockSize = 0;
    HttpMsg *m = Msg("POST http://h.example/x HTTP/1.1\r\n\r\n", "payload");
    uint32_t id = 0;
    ASSERT_EQ(Req(m, 1, &id), 0u);
    HttpCoreCb *cb = Cb(id);
    // A transaction the cache looks after keeps its request for the retry.
    ASSERT_EQ(HttpApiDsmCopyMsgRef(m, &cb->pstReqMsg), 0u);
    const uint32_t oldTs = cb->ulTimeStamp;
    // The cache's answer that asks for the retry is the cache's to give; here it is raised directly.
    HttpCoreMutexLock(0, cb->hCbMutex);
    ASSERT_EQ(HttpCoreFsmEntry(Ctx(), cb, HTTP_CORE_EVT_REQ_RETRY, nullptr), 0u);
    Unlock(cb);
    // The retry is one more send that carries head and payload together, so the kept request must
    // still have its body.
    ASSERT_EQ(F().sends.size(), 2u);
    EXPECT_EQ(F().sends[1].msgType, 101u);
    EXPECT_EQ(F().sends[1].cmCtxIn, HTTP_INVALID_ID);  // a link is chosen afresh
    EXPECT_NE(F().sends[1].bytes.find("\r\n\r\npayload"), std::string::npos);
    // The new stamp cuts the first exchange off: a late response to it would otherwise be taken as
    // the answer to the retry, as the refused block below shows.
    EXPECT_NE(cb->ulTimeStamp, oldTs);
    EXPECT_EQ(cb->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    EXPECT_HTTP_ERR(Recv(id, 201, kOk, 1, oldTs), 107, 13);  // the first exchange no longer matches
    ASSERT_EQ(Recv(id, 201, kOk, 1), 0u);
    EXPECT_EQ(F().rspInds.size(), 1u);
}

}  // namespace
}  // namespace zortest::core

namespace zortest::core {
namespace {

// Trailers come after the message has been framed and routed. A header merged from there could
// change how the response is delimited or cached, so each refused name is sent as a trailer next
// to a harmless Age.
TEST_F(ClientTest, TrailersNeverSetFramingRoutingOrCachingHeaders) {
    const char *refused[] = {"Content-Length: 99",   "Host: evil.example",     "Cache-Control: no-store",
                             "Expires: Thu, 01 Dec 1994 16:00:00 GMT",        "ETag: \"x\"",
                             "Set-Cookie: a=b",      "Authorization: Basic YTpi", "Content-Range: bytes 0-1/2",
                             "Vary: *"};
    for (const char *t : refused) {
        F().rspInds.clear();
        uint32_t id = 0;
        ASSERT_EQ(Get(&id), 0u);
        HttpHdrBit seenBits{};
        bool seen = false;
        F().onRspInd = [&](const RspInd &) {  // the message lives as long as the indication
            // The bits are copied inside the indication because the control block and its message
            // are gone once the call returns.
            seenBits = Cb(id)->pstRspMsg->stHeader.stHdrBit;
            seen = true;
        };
        ASSERT_EQ(Recv(id, 201, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0), 0u);
        // The refused trailer comes before Age, so dropping it must not stop the ones after it
        // from being read.
        ASSERT_EQ(Recv(id, 203, std::string("1\r\nz\r\n0\r\n") + t + "\r\nAge: 7\r\n\r\n", 1), 0u);
        ASSERT_EQ(F().rspInds.size(), 1u) << t;
        ASSERT_TRUE(seen);
        // Each round checks the whole list of types, not only that of the trailer just sent. The
        // head sets none of them, so a set bit could only come from the trailer.
        for (uint32_t ty : {7u, 16u, 4u, 15u, 13u, 26u, 35u, 9u, 29u})
            EXPECT_EQ(HttpDsmGetHdrBitVal(ty, &seenBits), 0u) << t << " type " << ty;
        EXPECT_EQ(HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_AGE, &seenBits), 1u) << t;  // merged
        EXPECT_EQ(HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_TRANSFER_ENCODING, &seenBits), 1u);
        // The handler refers to locals of this round, so it is removed before they go out of
        // scope.
        F().onRspInd = nullptr;
    }
}

TEST_F(ClientTest, EndingEventsWhileWaitingForHundredContinue) {
    struct Case {
        uint32_t cmEvent, reason;
    } cases[] = {{5, HTTP_RELCOM_SEND_FAIL}, {6, HTTP_RELCOM_NO_RES}, {3, HTTP_RELCOM_LINK_FAIL}};
    for (const Case &c : cases) {
        F().relcomInds.clear();
        F().relcomReqs.clear();
        HttpMsg *m = Msg("PUT http://h.example/x HTTP/1.1\r\nContent-Length: 3\r\n\r\n");
        m->bIs100Continue = 1;
        uint32_t id = 0;
        ASSERT_EQ(Req(m, 0, &id), 0u);
        // Confirms that the event hits the wait for the 100, with the head sent and the body still
        // held back.
        ASSERT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_1XX_WAIT);
        ASSERT_EQ(Event(id, c.cmEvent), 0u);
        ASSERT_EQ(F().relcomInds.size(), 1u);
        EXPECT_EQ(F().relcomInds[0].reason, c.reason);
        EXPECT_TRUE(F().relcomReqs.empty());
    }
    // A decode failure there releases the link too, and the timer only once the mutex is back.
    HttpMsg *m = Msg("PUT http://h.example/x HTTP/1.1\r\nContent-Length: 3\r\n\r\n");
    m->bIs100Continue = 1;
    uint32_t id = 0;
    ASSERT_EQ(Req(m, 0, &id), 0u);
    F().relcomInds.clear();
    // The link is known here and the exchange is unfinished, so unlike in the events above the
    // core must ask for the release itself.
    Recv(id, 202, "junk\r\n\r\n", 1);
    ASSERT_EQ(F().relcomInds.size(), 1u);
    EXPECT_EQ(F().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_DECODE_FAIL));
    ASSERT_EQ(F().relcomReqs.size(), 1u);
    EXPECT_FALSE(F().relcomReqs[0].txnHeld);
    EXPECT_EQ(Cb(id)->bIsUsed, 0u);
}

TEST_F(ClientTest, PrefetchRefusals) {
    uint32_t id = 0;
    EXPECT_HTTP_ERR(HttpApiUsrPreFetchReq(5, 6, 9, Msg("GET http://h.example/x HTTP/1.1\r\n\r\n"), nullptr, &id), 101, 4);
    // A prefetch must be a GET without a body; this call breaks the first rule and the next one
    // the second.
    EXPECT_HTTP_ERR(HttpApiUsrPreFetchReq(5, 6, 0, Msg("POST http://h.example/x HTTP/1.1\r\n\r\n"), nullptr, &id), 3, 4);
    EXPECT_HTTP_ERR(HttpApiUsrPreFetchReq(5, 6, 0, Msg("GET http://h.example/x HTTP/1.1\r\n\r\n", "b"), nullptr, &id), 3, 4);
    // The request itself is fine here. It fails with 101 because the cache is off, and a prefetch
    // has nowhere to put its result.
    EXPECT_HTTP_ERR(HttpApiUsrPreFetchReq(5, 6, 0, Msg("GET http://h.example/x HTTP/1.1\r\n\r\n"), nullptr, &id), 101, 4);
    EXPECT_EQ(id, HTTP_INVALID_ID);
    // With the cache on, a query the cache refuses fails the call and takes nothing.
    Ctx()->bIsSupportCache.Set(1);
    EXPECT_HTTP_ERR(HttpApiUsrPreFetchReq(5, 6, 0, Msg("GET http://h.example/x HTTP/1.1\r\nCache-Control: public\r\n\r\n"),
                                          nullptr, &id),
                    3, 27);
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 8), 1u);
    // The refused query must give back the control block it may have taken.
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 0u);
    Ctx()->bIsSupportCache.Set(0);
}

TEST_F(ClientTest, DataBlockRefusals) {
    uint32_t id = 0;
    ASSERT_EQ(Req(Msg("POST http://h.example/x HTTP/1.1\r\n\r\n", "ab"), 0, &id), 0u);
    // No bytes and no body handle. Such a block is valid only as the last one, since otherwise it
    // would say nothing.
    HttpCoreBodyData empty{nullptr, nullptr};
    EXPECT_HTTP_ERR(HttpApiUsrDataReq(5, 6, 0, id, 0, &empty, nullptr), 4, 5);
    EXPECT_HTTP_ERR(HttpApiUsrDataReq(5, 6, 0, id, 1, nullptr, nullptr), 4, 5);
    HttpRefStrHdl zero = nullptr;
    // A body handle that exists but has length 0 is refused even in a last block. The end without
    // data is expressed by a null handle instead.
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 0, nullptr, &zero), 0u);
    HttpCoreBodyData zeroLen{zero, nullptr};
    EXPECT_HTTP_ERR(HttpApiUsrDataReq(5, 6, 0, id, 1, &zeroLen, nullptr), 4, 5);
    HttpApiSmReleaseRefString(&zero);
    EXPECT_HTTP_ERR(HttpApiUsrDataReq(5, 7, 0, id, 1, &empty, nullptr), 4, 5);
    EXPECT_HTTP_ERR(HttpApiUsrDataReq(5, 6, 0, 4, 1, &empty, nullptr), 102, 5);
    EXPECT_EQ(F().sends.size(), 1u);
    ASSERT_EQ(HttpApiUsrDataReq(5, 6, 0, id, 1, &empty, nullptr), 0u);  // no bytes, last: the last chunk
    ASSERT_EQ(F().sends.size(), 2u);
    // The request has no Content-Length, so its body goes out chunked, and an empty last block
    // becomes the closing zero-size chunk.
    EXPECT_EQ(F().sends[1].bytes, "0\r\n\r\n");
    // All five refusals above are counted: empty but not last, null body, zero length, wrong user
    // and unknown id.
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 5), 5u);
}

}  // namespace
}  // namespace zortest::core

namespace zortest::core {
namespace {

TEST_F(ClientTest, HundredContinueDecisionTable) {
    struct Case {
        const char *head;
        const char *body;
        uint32_t finished, msgType, state, timer;
    } cases[] = {
        {"POST http://h.example/x HTTP/1.1\r\nContent-Length: 100\r\n\r\n", "", 0, 102, HTTP_CORE_STATE_1XX_WAIT,
         WAIT_100_RSP},
        {"POST http://h.example/x HTTP/1.1\r\nContent-Length: 4\r\n\r\n", "abcd", 1, 101, HTTP_CORE_STATE_RSP_WAIT,
         WAIT_RSP},
        {"POST http://h.example/x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "", 1, 101, HTTP_CORE_STATE_RSP_WAIT, WAIT_RSP},
        {"POST http://h.example/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "", 0, 102,
         HTTP_CORE_STATE_1XX_WAIT, WAIT_100_RSP},
        {"POST http://h.example/x HTTP/1.1\r\n\r\n", "ab", 0, 101, HTTP_CORE_STATE_SENDING, WAIT_BODY},
    };
    // In these cases the core holds the head back for a 100 (type 102) only when the request is
    // unfinished and no body bytes are at hand. A complete request, or one that already brings
    // bytes, goes out at once as type 101, even though the flag is set.
    for (const Case &c : cases) {
        HttpMsg *m = Msg(c.head, c.body);
        m->bIs100Continue = 1;
        uint32_t id = 0;
        ASSERT_EQ(Req(m, c.finished, &id), 0u) << c.head;
        EXPECT_EQ(F().sends.back().msgType, c.msgType) << c.head;
        EXPECT_EQ(Cb(id)->enCoreCbState, c.state) << c.head;
        EXPECT_EQ(TimerName(id), c.timer) << c.head;
        // There are five cases and only four control blocks, so without this the last case would
        // find none free.
        HttpApiCoreSmooth();
    }
}

TEST_F(ClientTest, ReleaseTable) {
    struct Case {
        uint32_t type, prefetch;
        size_t inds, downCalls;
    } cases[] = {
        {HTTP_REL_IND, 0, 1, 0}, {HTTP_REL_PEER, 0, 0, 1}, {HTTP_REL_BOTH, 0, 1, 1}, {HTTP_REL_FREE, 0, 0, 0},
        {HTTP_REL_IND, 1, 0, 0}, {HTTP_REL_PEER, 1, 0, 1}, {HTTP_REL_BOTH, 1, 0, 1}, {7, 0, 0, 0},
    };
    // The type picks who is told: the user, the link, both or neither. A prefetch has no user
    // waiting, so its indication is dropped while the link release stays. An unknown type such as
    // 7 tells nobody but still frees the block.
    for (const Case &c : cases) {
        F().relcomInds.clear();
        F().relcomReqs.clear();
        uint32_t id = 0;
        ASSERT_EQ(Get(&id), 0u);
        HttpCoreCb *cb = Cb(id);
        HttpCoreMutexLock(0, cb->hCbMutex);
        // Set directly, so the release can be tested for a prefetch without running the cache.
        cb->bIsPreFetchReq = c.prefetch;
        HttpCoreFreeCbSendRelcomRsp(Ctx(), cb, HTTP_RELCOM_SEND_FAIL, c.type, HTTP_INVALID_ID, HTTP_INVALID_ID);
        // The second release finds the block already freed and must do nothing; the counts below
        // would double otherwise.
        HttpCoreFreeCbSendRelcomRsp(Ctx(), cb, HTTP_RELCOM_SEND_FAIL, c.type, HTTP_INVALID_ID, HTTP_INVALID_ID);
        Unlock(cb);
        EXPECT_EQ(F().relcomInds.size(), c.inds) << c.type << "/" << c.prefetch;  // once, released twice
        EXPECT_EQ(F().relcomReqs.size(), c.downCalls) << c.type << "/" << c.prefetch;
        if (c.downCalls == 1) {
            EXPECT_EQ(F().relcomReqs[0].cmCtxId, 7u);
            // The link release is called without the transaction mutex, as sends are. The mutex is
            // held again on return, since the test still unlocks it.
            EXPECT_FALSE(F().relcomReqs[0].txnHeld);
        }
        if (c.inds == 1) EXPECT_EQ(F().relcomInds[0].auxCbId, id);
        EXPECT_EQ(cb->bIsUsed, 0u);
    }
    // Before any block went down the link is unknown: no release down-call.
    F().relcomReqs.clear();
    // Stops the request before its first send, so no link id has been written back.
    F().resolverMode = ResolverMode::Pending;
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    HttpCoreMutexLock(0, Cb(id)->hCbMutex);
    HttpCoreFreeCbSendRelcomRsp(Ctx(), Cb(id), HTTP_RELCOM_TIMEOUT, HTTP_REL_BOTH, HTTP_INVALID_ID, HTTP_INVALID_ID);
    Unlock(Cb(id));
    EXPECT_TRUE(F().relcomReqs.empty());
}

}  // namespace
}  // namespace zortest::core

namespace zortest::core {
namespace {

TEST_F(ClientTest, ContextHooksInsteadOfMutexes) {
    // The core has to go first, while the host it was built on is still there. Then the messages
    // are released, and only then is the host reset to the other locking mode.
    HttpApiCoreDeInit();
    for (HttpMsg *m : m_msgs) HttpApiDsmReleaseMsgRef(&m);
    // Without this the teardown would release the same messages a second time.
    m_msgs.clear();
    FakeHost::Get().Reset(LockMode::Hooks);
    PrepareConfig();
    ASSERT_EQ(InitCore(), 0u);
    EXPECT_EQ(Ctx()->hCtxMutex, nullptr);
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    ASSERT_EQ(Recv(id, 201, kOk, 1), 0u);
    ASSERT_EQ(F().rspInds.size(), 1u);
    EXPECT_EQ(F().rspInds[0].body, "hello");
    EXPECT_EQ(FakeHost::Get().ctxEnter.size(), FakeHost::Get().ctxLeave.size());
    // The request is the one call that enters from the user. The received block comes from the
    // connection manager, so it adds nothing to the count.
    EXPECT_EQ(FakeHost::Get().ctxEnter.size(), 1u);  // the user call; up-calls take no hook
}

}  // namespace
}  // namespace zortest::core

namespace zortest::core {
namespace {

TEST_F(ClientTest, MutexNotTakenBackAfterTheDownCallIsNotUnlocked) {
    FakeHost &h = FakeHost::Get();
    // Every lock fails from the moment the down-call runs, so the core cannot take the transaction
    // mutex back after the send.
    F().onSend = [&](const SendCall &) { h.mutexLockResult = 9; };
    uint32_t id = 0;
    EXPECT_HTTP_ERR(Get(&id), 17, 2);
    // Locking works again from here, so that the timer's expiry can take the mutex.
    h.mutexLockResult = 0;
    EXPECT_TRUE(h.HeldMutexes().empty());  // and no unlock of a mutex not held (the host checks)
    // Without the mutex the core may not touch the block, so it stays in use even though the
    // request failed.
    ASSERT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 1u);  // left to its timer
    F().onSend = nullptr;
    // The response timer was started before the send and is still running. Its expiry reports the
    // time-out and gives back the slot, so the failed lock does not leak it.
    h.Advance(5000);
    ASSERT_EQ(F().relcomInds.size(), 1u);
    EXPECT_EQ(F().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_TIMEOUT));
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList), 0u);
}

}  // namespace
}  // namespace zortest::core

namespace zortest::core {
namespace {

TEST_F(ClientTest, LowerInterfaceRefusals) {
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    // The true stamp and id are used throughout, so each refusal comes from the one argument that
    // is wrong, not from a stale stamp.
    const uint32_t ts = Cb(id)->ulTimeStamp;
    HttpCoreCmMsg blk{};
    blk.enMsgType = 201;
    uint32_t ulId = id;
    // Context 2 does not exist and context 1 is not active; both are refused alike, before the
    // block is looked at.
    EXPECT_HTTP_ERR(HttpApiCoreLiRecvMsgInd(7, 9, 2, ts, &blk, &ulId, nullptr), 101, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiRecvMsgInd(7, 9, 1, ts, &blk, &ulId, nullptr), 101, 6);  // inactive
    EXPECT_HTTP_ERR(HttpApiCoreLiRecvMsgInd(HTTP_INVALID_ID, 9, 0, ts, &blk, &ulId, nullptr), 4, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiRecvMsgInd(7, HTTP_INVALID_ID, 0, ts, &blk, &ulId, nullptr), 4, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiRecvMsgInd(7, 9, 0, ts, nullptr, &ulId, nullptr), 4, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiRecvMsgInd(7, 9, 0, ts, &blk, nullptr, nullptr), 4, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiEventInd(7, 9, 2, id, ts, 5, nullptr), 101, 6);
    // Id 4 is past the last slot and gives 101, whereas the unused slot 1 below gives 102.
    EXPECT_HTTP_ERR(HttpApiCoreLiEventInd(7, 9, 0, 4, ts, 5, nullptr), 101, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiEventInd(7, 9, 0, 1, ts, 5, nullptr), 102, 6);  // not in use
    EXPECT_HTTP_ERR(HttpApiCoreLiEventInd(7, 9, 0, id, ts, 0, nullptr), 4, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiInfAck(7, 9, 2, id, ts, nullptr), 101, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiInfAck(7, 9, 0, 1, ts, nullptr), 102, 6);
    // After all the refusals the live transaction keeps its state, its link id and its silence
    // towards the user.
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    EXPECT_EQ(Cb(id)->ulHttpCmCtxId, 7u);
    EXPECT_TRUE(F().relcomInds.empty());
}

}  // namespace
}  // namespace zortest::core
