// Server transactions: request heads and bodies handed up by the connection manager, the
// application's answers, time-outs and errors, against the fake core's down-call sink.
#include <atomic>
#include <cstring>
#include <thread>
#include <string>

#include "client_fixture.h"

namespace zortest::core {
namespace {

// This number goes with responses refused because the request is not complete, the next with
// refusals of the application's calls. The tests open a transaction with a request head, let the
// application answer, and compare what the fake core recorded: indications upwards, sends and
// releases downwards.
constexpr uint32_t kServerFsmFile = 12;
constexpr uint32_t kUsrFile = 5;

// Plays both neighbours of the core. Head and Recv bring request bytes as the connection manager
// would, while Answer and Data bring the application's response and its later blocks. The outcome
// is read from the records in F() and from the transaction itself through Cb and Used.
class ServerTest : public ClientTest {
public:
    // Raised once for each new request, so transactions that use the same block differ in their
    // time stamp.
    uint32_t m_ts = 100;

    // A request head (101) as a new transaction; *pulId its id.
    uint32_t Head(const std::string &bytes, uint32_t last, uint32_t *pulId, HttpCoreAuxData *info = nullptr) {
        HttpCoreCmMsg blk{};
        blk.enMsgType = 101;
        blk.bIsLastBlk = last;
        blk.stTptLinkInfo = HttpCoreTptLinkInfo{1, 0, 0, nullptr, 80, 1, &m_rem};
        EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(bytes.size()),
                                           reinterpret_cast<const uint8_t *>(bytes.data()), &blk.pstMsg),
                  0u);
        *pulId = HTTP_INVALID_ID;
        const uint32_t ulRet = HttpApiCoreLiRecvMsgInd(7, 9, 0, ++m_ts, &blk, pulId, info);
        // The test gives up its reference as soon as the call returns, so the core has to hold its
        // own for bytes it still needs.
        HttpApiSmReleaseRefString(&blk.pstMsg);
        return ulRet;
    }
    // Tests do not release what this returns, unlike a message they get from Parse.
    HttpMsg *Rsp(const std::string &head, const std::string &body = std::string()) { return Msg(head, body, false); }
    // 5 and 6 are the application's ids. Once a transaction has them, a call with others is
    // refused.
    uint32_t Answer(uint32_t id, HttpMsg *rsp, uint32_t finished) {
        return HttpApiUsrRsp(5, 6, 0, id, finished, rsp, nullptr);
    }
    // Counts the blocks in use. A value of 0 shows that each transaction has ended and given its
    // block back.
    static uint32_t Used() { return HttpLstmGetNumOfUsedElements(Ctx()->hdlHttpCoreCbList); }
    // A fresh core: its lock mode, data-block indication and parked-block pool.
    void Reinit(LockMode mode, uint32_t blocks, uint32_t parked = 32, uint32_t cbs = 4) {
        // The core ends first, then the test's messages are released, and only then is the fake
        // host reset. Resetting earlier would take the host's memory away from objects still in
        // use.
        HttpApiCoreDeInit();
        for (HttpMsg *m : m_msgs) HttpApiDsmReleaseMsgRef(&m);
        m_msgs.clear();
        FakeHost::Get().Reset(mode);
        PrepareConfig();
        // The three settings are written over the prepared defaults and have to be in place before
        // InitCore.
        m_cfg[0].bIsDataBlockInd = blocks;
        m_cfg[0].ulCoreMaxCachedMsgNum = parked;
        m_cfg[0].ulMaxCoreCbNum = cbs;
        ASSERT_EQ(InitCore(), 0u);
    }
    // Changes the setting on the running core, so one test can use both modes without a restart.
    void Blocks(bool on) {
        uint32_t v = on ? 1 : 0;
        ASSERT_EQ(HttpApiCoreConfigParamSet(0, HTTP_CORE_CFG_DATA_BLOCK_IND, &v), 0u);
    }
};

// A complete request waits for the response, and part of a body puts the transaction in the
// receiving state. With blocks on, a 1.1 head that arrives without its body waits for the
// application's 1xx. In combined mode the application is not told yet, so the core sends 100
// Continue itself, though only for a 1.1 request that expects it.
TEST_F(ServerTest, FirstStateOfARequest) {
    struct Case {
        const char *name, *bytes;
        uint32_t last, blocks;
        uint32_t state, timer;
        int indFinished;  // -1: not indicated yet
        const char *sent;  // what the core sends at once, or null
    } cases[] = {
        {"complete GET", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, 0, HTTP_CORE_STATE_RSP_WAIT, WAIT_RSP, 1, nullptr},
        {"whole body", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nab", 1, 0, HTTP_CORE_STATE_RSP_WAIT,
         WAIT_RSP, 1, nullptr},
        {"part of the body, combined", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nab", 0, 0,
         HTTP_CORE_STATE_RECVING, WAIT_BODY, -1, nullptr},
        {"part of the body, blocks", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nab", 0, 1,
         HTTP_CORE_STATE_RECVING, WAIT_BODY, 0, nullptr},
        {"POST head, blocks", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n", 0, 1,
         HTTP_CORE_STATE_1XX_WAIT, WAIT_100_RSP, 0, nullptr},
        {"POST head, combined", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n", 0, 0,
         HTTP_CORE_STATE_RECVING, WAIT_BODY, -1, nullptr},
        {"PUT 1.0 head, blocks", "PUT / HTTP/1.0\r\nContent-Length: 4\r\n\r\n", 0, 1, HTTP_CORE_STATE_RECVING,
         WAIT_BODY, 0, nullptr},
        {"expect, blocks", "POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", 0, 1,
         HTTP_CORE_STATE_1XX_WAIT, WAIT_100_RSP, 0, nullptr},
        {"expect, combined", "POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", 0, 0,
         HTTP_CORE_STATE_RECVING, WAIT_BODY, -1, "HTTP/1.1 100 Continue\r\n\r\n"},
        {"expect of a 1.0 request", "POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", 0, 0,
         HTTP_CORE_STATE_RECVING, WAIT_BODY, -1, nullptr},
    };
    for (const Case &c : cases) {
        Blocks(c.blocks == 1);
        F().reqInds.clear();
        F().sends.clear();
        uint32_t id = 0;
        ASSERT_EQ(Head(c.bytes, c.last, &id), 0u) << c.name;
        // The pool has 4 blocks, so this also rules out an invalid id before Cb uses it as an
        // index.
        ASSERT_LT(id, 4u) << c.name;
        EXPECT_EQ(Cb(id)->enCoreCbState, c.state) << c.name;
        EXPECT_EQ(TimerName(id), c.timer) << c.name;
        if (c.indFinished < 0) {
            EXPECT_TRUE(F().reqInds.empty()) << c.name;
        } else {
            ASSERT_EQ(F().reqInds.size(), 1u) << c.name;
            EXPECT_EQ(F().reqInds[0].finished, static_cast<uint32_t>(c.indFinished)) << c.name;
            EXPECT_TRUE(F().reqInds[0].txnHeld) << c.name;
        }
        if (c.sent == nullptr) {
            EXPECT_TRUE(F().sends.empty()) << c.name;
        } else {
            ASSERT_EQ(F().sends.size(), 1u) << c.name;
            EXPECT_EQ(F().sends[0].msgType, 202u) << c.name;
            EXPECT_EQ(F().sends[0].bytes, c.sent) << c.name;
        }
        // Each row stops in the middle of a transaction, so the block is taken back by hand under
        // its lock. The timer goes first, because it must not fire for a free block.
        HttpCoreMutexLock(0, Cb(id)->hCbMutex);
        HttpCoreStopTimer(Ctx(), Cb(id));
        HttpCoreFreeCb(Ctx(), id, Cb(id));
        HttpCoreMutexUnlock(0, Cb(id)->hCbMutex);
    }
}

// Follows one request from its head to the final response, with refused calls in between that must
// leave it unharmed.
TEST_F(ServerTest, CompleteExchangeAndTheLinksIds) {
    uint32_t id = 0;
    ASSERT_EQ(Head("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, &id), 0u);
    uint32_t cmCtx = 0, cmCb = 0;
    ASSERT_EQ(HttpApiCoreGetCmIdByCoreId(0, id, &cmCtx, &cmCb), 0u);
    // 7 and 9 are the ids that Head passes for the connection manager's side.
    EXPECT_EQ(cmCtx, 7u);
    EXPECT_EQ(cmCb, 9u);
    EXPECT_HTTP_ERR(HttpApiCoreGetCmIdByCoreId(0, id, nullptr, &cmCb), 4, kUsrFile);
    // Id 3 lies inside the pool but is free and id 4 lies outside it. Both give 102, while a wrong
    // context gives 101.
    EXPECT_HTTP_ERR(HttpApiCoreGetCmIdByCoreId(0, 3, &cmCtx, &cmCb), 102, kUsrFile);
    EXPECT_HTTP_ERR(HttpApiCoreGetCmIdByCoreId(0, 4, &cmCtx, &cmCb), 102, kUsrFile);
    EXPECT_HTTP_ERR(HttpApiCoreGetCmIdByCoreId(1, id, &cmCtx, &cmCb), 101, kUsrFile);
    // Refusals first: a bad status, then the ids once they are taken.
    HttpMsg *bad = Rsp("HTTP/1.1 200 OK\r\n\r\n");
    bad->unStartLine.stStatusLine.ulHttpStatusCode = 600;
    EXPECT_HTTP_ERR(Answer(id, bad, 1), 3, kUsrFile);
    EXPECT_HTTP_ERR(HttpApiUsrRsp(5, 6, 0, id, 1, nullptr, nullptr), 4, kUsrFile);
    // The first answer that is accepted. The transaction now belongs to ids 5 and 6, so the next
    // call, with 7, is refused.
    EXPECT_EQ(Answer(id, Rsp("HTTP/1.1 102 Processing\r\n\r\n"), 0), 0u);
    EXPECT_HTTP_ERR(HttpApiUsrRsp(5, 7, 0, id, 1, Rsp("HTTP/1.1 200 OK\r\n\r\n"), nullptr), 4, kUsrFile);
    ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 200 OK\r\n\r\n", "hello"), 1), 0u);
    // Two sends for five calls: the refused ones put nothing on the wire.
    ASSERT_EQ(F().sends.size(), 2u);
    EXPECT_EQ(F().sends[0].msgType, 202u);
    EXPECT_EQ(F().sends[0].bytes, "HTTP/1.1 102 Processing\r\n\r\n");
    // An interim response goes down as type 202 and the final one as 201.
    EXPECT_EQ(F().sends[1].msgType, 201u);
    EXPECT_EQ(F().sends[1].method, HTTP_INVALID_ID);
    EXPECT_EQ(F().sends[1].last, 1u);
    EXPECT_EQ(F().sends[1].perst, 1u);
    // The application set no length. The core adds 5, the size of "hello".
    EXPECT_EQ(F().sends[1].bytes, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_FALSE(F().sends[1].txnHeld);
    EXPECT_EQ(Used(), 0u);
    EXPECT_TRUE(F().relcomInds.empty());
    // The block was given back with the final response, so a second answer finds no transaction.
    EXPECT_HTTP_ERR(Answer(id, Rsp("HTTP/1.1 200 OK\r\n\r\n"), 1), 102, kUsrFile);
}

// The transaction exists, but on the client side. The refusal must not disturb it: it stays in
// use, and the one send is its own request.
TEST_F(ServerTest, ResponseOfAClientTransactionIsRefused) {
    uint32_t id = 0;
    ASSERT_EQ(Get(&id), 0u);
    EXPECT_HTTP_ERR(Answer(id, Rsp("HTTP/1.1 200 OK\r\n\r\n"), 1), 14, kUsrFile);
    EXPECT_EQ(F().sends.size(), 1u);
    EXPECT_EQ(Cb(id)->bIsUsed, 1u);
}

// Responses to HEAD, and those with status 204 or 304, go out without a body even if the
// application attached "xx". A length given by the application is kept as it is, since it
// describes the body that is left out.
TEST_F(ServerTest, BodilessResponsesOnTheWire) {
    struct Case {
        const char *req, *rsp, *body;
        uint32_t finished;
        const char *wire;
    } cases[] = {
        {"HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", "xx", 1,
         "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n"},
        {"HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", "", 0,
         "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n"},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n", "xx", 1,
         "HTTP/1.1 204 No Content\r\n\r\n"},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", "", 0,
         "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n"},
        // Without the application's Content-Length none is added (0 would be a false length).
        {"HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n", "xx", 1, "HTTP/1.1 200 OK\r\n\r\n"},
        {"HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n", "", 0, "HTTP/1.1 200 OK\r\n\r\n"},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 304 Not Modified\r\n\r\n", "", 1,
         "HTTP/1.1 304 Not Modified\r\n\r\n"},
    };
    for (const Case &c : cases) {
        F().sends.clear();
        uint32_t id = 0;
        ASSERT_EQ(Head(c.req, 1, &id), 0u) << c.rsp;
        ASSERT_EQ(Answer(id, Rsp(c.rsp, c.body), c.finished), 0u) << c.rsp;
        ASSERT_EQ(F().sends.size(), 1u) << c.rsp;
        EXPECT_EQ(F().sends[0].bytes, c.wire);
        // Rows with finished 0 are sent as the last block as well, because no body can follow.
        EXPECT_EQ(F().sends[0].last, 1u) << c.rsp;
        // Unfinished or not, the response is whole: no block follows it.
        EXPECT_EQ(Used(), 0u) << c.rsp;
        EXPECT_HTTP_ERR(Data(id, "more", 1), 102, kUsrFile) << c.rsp;
    }
}

// The length of 6 is spread over the head with "ab" and the blocks "cd" and "ef". In between,
// "cdefg" would make 2 + 5 = 7 bytes. It is refused, and the transaction carries on as if the call
// had not been made.
TEST_F(ServerTest, DividedResponseBody) {
    uint32_t id = 0;
    ASSERT_EQ(Head("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, &id), 0u);
    // The last argument says that more will follow, so the transaction stays in the sending state
    // with a body timer.
    ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n", "ab"), 0), 0u);
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_SENDING);
    EXPECT_EQ(TimerName(id), WAIT_BODY);
    EXPECT_HTTP_ERR(Data(id, "cdefg", 1), 4, 17);  // beyond the Content-Length: nothing sent
    ASSERT_EQ(Data(id, "cd", 0), 0u);
    ASSERT_EQ(Data(id, "ef", 1), 0u);
    ASSERT_EQ(F().sends.size(), 3u);
    EXPECT_EQ(F().sends[0].bytes, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab");
    EXPECT_EQ(F().sends[0].last, 0u);
    EXPECT_EQ(F().sends[2].msgType, 203u);
    EXPECT_EQ(F().sends[2].bytes, "ef");
    EXPECT_EQ(F().sends[2].last, 1u);
    EXPECT_EQ(Used(), 0u);
    // Without a Content-Length the core chunks the body.
    F().sends.clear();
    ASSERT_EQ(Head("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, &id), 0u);
    ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 200 OK\r\n\r\n", "ab"), 0), 0u);
    // An empty last block adds no data of its own and produces just the closing chunk. The "ab"
    // went out earlier as a chunk of size 2.
    ASSERT_EQ(Data(id, "", 1), 0u);
    ASSERT_EQ(F().sends.size(), 2u);
    EXPECT_EQ(F().sends[0].bytes, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n");
    EXPECT_EQ(F().sends[1].bytes, "0\r\n\r\n");
}

// In combined mode the application gets one indication with the whole body. The chunk framing is
// gone by then: chunks of 3 and 2 bytes arrive as "abcde".
TEST_F(ServerTest, CombinedRequestBodies) {
    struct Case {
        const char *head;
        std::vector<std::string> rest;
        const char *body;
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabcd", {"efgh", "ij"}, "abcdefghij"},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", {"2\r\nde\r\n", "0\r\n\r\n"},
         "abcde"},
    };
    for (const Case &c : cases) {
        F().reqInds.clear();
        uint32_t id = 0;
        ASSERT_EQ(Head(c.head, 0, &id), 0u);
        for (size_t i = 0; i < c.rest.size(); ++i) {
            EXPECT_TRUE(F().reqInds.empty());
            // Type 103 marks a further block, where Head uses 101. The last piece alone carries
            // the end flag, and before it nothing may have been indicated.
            ASSERT_EQ(Recv(id, 103, c.rest[i], i + 1 == c.rest.size() ? 1 : 0), 0u) << c.body;
        }
        ASSERT_EQ(F().reqInds.size(), 1u) << c.body;
        EXPECT_EQ(F().reqInds[0].finished, 1u);
        EXPECT_EQ(F().reqInds[0].body, c.body);
        EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
        EXPECT_EQ(TimerName(id), WAIT_RSP);
        // Ends the transaction, so that no block is in use after the loop.
        ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 204 No Content\r\n\r\n"), 1), 0u);
    }
    EXPECT_EQ(Used(), 0u);
}

// Until the application has given its ids, body blocks have nowhere to go and wait in a list of
// the transaction. The acknowledgement names the ids and hands the waiting blocks up in order.
TEST_F(ServerTest, BlocksParkedUntilTheAcknowledgement) {
    Reinit(LockMode::Mutexes, 1);
    uint32_t id = 0;
    ASSERT_EQ(Head("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 6\r\n\r\n", 0, &id), 0u);
    ASSERT_EQ(F().reqInds.size(), 1u);  // ids left unset
    ASSERT_EQ(Recv(id, 103, "ab", 0), 0u);
    ASSERT_EQ(Recv(id, 103, "cd", 0), 0u);
    ASSERT_EQ(Recv(id, 103, "ef", 1), 0u);
    EXPECT_TRUE(F().dataInds.empty());
    EXPECT_EQ(Cb(id)->stCoreCachedRecvMsgList.ulCount, 3u);
    // The state follows what has been received, not what has been delivered: the last block moves
    // it on while three blocks are still parked.
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    // An invalid id cannot become the owner. The call is refused and the blocks stay parked for
    // the next one.
    EXPECT_HTTP_ERR(HttpApiUsrAckReq(HTTP_INVALID_ID, 6, 0, id, nullptr), 117, kUsrFile);
    ASSERT_EQ(HttpApiUsrAckReq(5, 6, 0, id, nullptr), 0u);
    // All three blocks are delivered before the acknowledgement returns, and the end flag is still
    // on the last.
    ASSERT_EQ(F().dataInds.size(), 3u);
    EXPECT_EQ(F().dataInds[0].body, "ab");
    EXPECT_EQ(F().dataInds[1].body, "cd");
    EXPECT_EQ(F().dataInds[2].body, "ef");
    EXPECT_EQ(F().dataInds[0].last, 0u);
    EXPECT_EQ(F().dataInds[2].last, 1u);
    EXPECT_EQ(F().dataInds[2].usrCbId, 6u);
    EXPECT_EQ(Cb(id)->stCoreCachedRecvMsgList.ulCount, 0u);
    // A stale call cannot take over a transaction that has ids.
    EXPECT_HTTP_ERR(HttpApiUsrAckReq(5, 7, 0, id, nullptr), 4, kUsrFile);
    ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 200 OK\r\n\r\n"), 1), 0u);
    EXPECT_EQ(Used(), 0u);
}

// The pool was set up with 32 parked blocks, yet a single transaction may hold only 16. The 17th
// ends it with a 500 and a closed link.
TEST_F(ServerTest, ParkedBlocksAreCapped) {
    Reinit(LockMode::Mutexes, 1);
    uint32_t id = 0;
    // The length of 100 is far above the 17 bytes used, so the request cannot complete before the
    // limit is met.
    ASSERT_EQ(Head("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n", 0, &id), 0u);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(Recv(id, 103, "x", 0), 0u) << i;
    EXPECT_EQ(Cb(id)->stCoreCachedRecvMsgList.ulCount, 16u);
    EXPECT_TRUE(F().sends.empty());
    EXPECT_NE(Recv(id, 103, "x", 0), 0u);
    EXPECT_EQ(Used(), 0u);
    ASSERT_EQ(F().sends.size(), 1u);
    // A search with rfind from position 0 can match only at the start, which makes this a test of
    // the prefix. Other tests use the same form.
    EXPECT_EQ(F().sends[0].bytes.rfind("HTTP/1.1 500 ", 0), 0u) << F().sends[0].bytes;
    EXPECT_NE(F().sends[0].bytes.find("Connection: close\r\n"), std::string::npos);
    // The parked blocks go back to the pool with the transaction that held them.
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(Ctx()->hdlCoreCachedMsgList), 0u);
}

// With half of the body still to come, a 200 is refused with kind 111 and an unfinished 413 with
// kind 112, and in both cases the peer gets a 500. A finished 413 is sent, because an error may be
// answered before the whole request has been read.
TEST_F(ServerTest, FinalResponseBeforeTheRequestIsComplete) {
    struct Case {
        const char *rsp;
        uint32_t finished, kind;
        const char *wire;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 1, 111, "HTTP/1.1 500 "},
        {"HTTP/1.1 413 Too Large\r\n\r\n", 0, 112, "HTTP/1.1 500 "},
        {"HTTP/1.1 413 Too Large\r\n\r\n", 1, 0, "HTTP/1.1 413 Too Large\r\nConnection: close\r\n"},
    };
    Blocks(true);
    for (const Case &c : cases) {
        F().sends.clear();
        uint32_t id = 0;
        ASSERT_EQ(Head("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nab", 0, &id), 0u);
        const uint32_t ulRet = Answer(id, Rsp(c.rsp), c.finished);
        if (c.kind == 0)
            EXPECT_EQ(ulRet, 0u);
        else
            EXPECT_HTTP_ERR(ulRet, c.kind, kServerFsmFile) << c.rsp;
        ASSERT_EQ(F().sends.size(), 1u) << c.rsp;
        EXPECT_EQ(F().sends[0].bytes.rfind(c.wire, 0), 0u) << F().sends[0].bytes;
        EXPECT_EQ(Used(), 0u);
        // The unread rest of the body would be taken for the next request, so the link must close.
        if (c.kind == 0) EXPECT_EQ(F().sends[0].perst, 0u);
        // The rest of the body finds no transaction and is not answered.
        HttpCoreAuxData info{};
        // Set on entry, so the check below shows that the core cleared it.
        info.ulFlags = 1;
        HttpCoreCmMsg blk{};
        blk.enMsgType = 103;
        blk.bIsLastBlk = 1;
        ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 2, reinterpret_cast<const uint8_t *>("cd"), &blk.pstMsg), 0u);
        // The call gets a copy because it may write to the id.
        uint32_t stale = id;
        EXPECT_HTTP_ERR(HttpApiCoreLiRecvMsgInd(7, 9, 0, m_ts, &blk, &stale, &info), 102, 6);
        HttpApiSmReleaseRefString(&blk.pstMsg);
        EXPECT_EQ(info.ulFlags & 1u, 0u);
        EXPECT_EQ(F().sends.size(), 1u);
    }
}

// Each row brings a transaction into one state, lets its wait run out, and compares the reason and
// what goes to the peer. A missing response gives 503 and a missing rest of the request 408.
TEST_F(ServerTest, TimeOutsPerState) {
    struct Case {
        const char *name;
        uint32_t blocks;
        const char *head;
        uint32_t last;
        bool sending;
        // 0 takes the wait from the context's ulTimerWait100 instead of a fixed number.
        uint64_t after;
        uint32_t reason;
        const char *wire;  // null: the release down-call
    } cases[] = {
        {"1xx wait", 1, "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n", 0, false, 0, HTTP_RELCOM_TIMEOUT,
         "HTTP/1.1 503 "},
        {"rsp wait", 0, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, false, 5000, HTTP_RELCOM_TIMEOUT, "HTTP/1.1 503 "},
        {"recving", 0, "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nab", 0, false, 5000,
         HTTP_RELCOM_BODY_TIMEOUT, "HTTP/1.1 408 "},
        {"sending", 0, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, true, 5000, HTTP_RELCOM_TIMEOUT, nullptr},
    };
    for (const Case &c : cases) {
        Blocks(c.blocks == 1);
        F().relcomInds.clear();
        F().relcomReqs.clear();
        F().sends.clear();
        // The fake application gives these ids during the request indication, so a later release
        // can carry the 6 back.
        F().reqIndUsrCtxId = 5;
        F().reqIndUsrCbId = 6;
        uint32_t id = 0;
        ASSERT_EQ(Head(c.head, c.last, &id), 0u) << c.name;
        // The response head is on the wire by now, so an error response is no longer possible and
        // the link is released instead.
        if (c.sending) ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 200 OK\r\n\r\n", "ab"), 0), 0u);
        // Cleared so that only what the time-out itself sends is counted.
        F().sends.clear();
        const uint64_t after = c.after != 0 ? c.after : Ctx()->ulTimerWait100.Get();
        // Nothing may happen one step before the limit, and exactly one release must be indicated
        // when the limit is reached.
        FakeHost::Get().Advance(after - 1);
        EXPECT_TRUE(F().relcomInds.empty()) << c.name;
        FakeHost::Get().Advance(1);
        ASSERT_EQ(F().relcomInds.size(), 1u) << c.name;
        EXPECT_EQ(F().relcomInds[0].reason, c.reason) << c.name;
        if (c.reason == HTTP_RELCOM_TIMEOUT) EXPECT_EQ(F().relcomInds[0].usrCbId, 6u) << c.name;  // indicated
        if (c.wire == nullptr) {
            EXPECT_TRUE(F().sends.empty()) << c.name;
            EXPECT_EQ(F().relcomReqs.size(), 1u) << c.name;
        } else {
            ASSERT_EQ(F().sends.size(), 1u) << c.name;
            EXPECT_EQ(F().sends[0].bytes.rfind(c.wire, 0), 0u) << F().sends[0].bytes;
        }
        EXPECT_EQ(Cb(id)->bIsUsed, 0u) << c.name;
    }
}

// Errors found after the head was accepted are answered on the wire. Each closes the link, since
// the rest of the body can no longer be told from a new request.
TEST_F(ServerTest, ErrorsInTheRequestBodyCloseTheLink) {
    struct Case {
        const char *head, *rest;
        const char *wire;
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 40\r\n\r\nabcd", "0123456789012345678901234567890123456",
         "HTTP/1.1 413 "},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "zz\r\nbad\r\n",
         "HTTP/1.1 400 "},
    };
    // The first 4 bytes stay below this limit and the next block takes the body past 32, which
    // gives the 413. The other row fails on "zz", which is not a hexadecimal chunk size.
    Ctx()->ulMaxIndDataSize = 32;
    for (const Case &c : cases) {
        F().sends.clear();
        F().relcomInds.clear();
        uint32_t id = 0;
        ASSERT_EQ(Head(c.head, 0, &id), 0u);
        // Recv returns 0 although the request is refused: the error response has dealt with it.
        EXPECT_EQ(Recv(id, 103, c.rest, 0), 0u);
        ASSERT_EQ(F().sends.size(), 1u) << c.wire;
        EXPECT_EQ(F().sends[0].bytes.rfind(c.wire, 0), 0u) << F().sends[0].bytes;
        EXPECT_NE(F().sends[0].bytes.find("Connection: close\r\n"), std::string::npos) << F().sends[0].bytes;
        EXPECT_EQ(F().sends[0].perst, 0u);
        EXPECT_EQ(Used(), 0u);
    }
}

// The computed length must not wrap. The 2 bytes of "ab" and a rest of 0xFFFFFFFE bytes add up to
// 4294967296, which would be 0 in 32 bits. The peer gets a 500 instead of a false length.
TEST_F(ServerTest, ContentLengthThatOverflows) {
    uint32_t id = 0;
    F().reqIndUsrCtxId = 5;
    F().reqIndUsrCbId = 6;
    ASSERT_EQ(Head("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, &id), 0u);
    HttpCoreCb *cb = Cb(id);
    HttpMsg *rsp = Rsp("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", "ab");
    // The prepared rest of a body of 4 GB: only its length is read.
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 1, reinterpret_cast<const uint8_t *>("x"), &cb->hdlRemainBody), 0u);
    const uint32_t ulRealLen = cb->hdlRemainBody->ulLength;
    cb->hdlRemainBody->ulLength = 0xFFFFFFFEu;
    // The state function is called directly here, so the test takes the transaction's lock itself.
    HttpCoreMutexLock(0, cb->hCbMutex);
    cb->bIsRspMsgFinished = 1;
    EXPECT_EQ(HttpCoreRspWaitAppRspSend(Ctx(), cb, HTTP_CORE_EVT_APP_RSP_SEND, rsp), 9u);
    HttpCoreMutexUnlock(0, cb->hCbMutex);
    ASSERT_EQ(F().sends.size(), 1u);
    EXPECT_EQ(F().sends[0].bytes.rfind("HTTP/1.1 500 ", 0), 0u);
    EXPECT_EQ(Used(), 0u);
    static_cast<void>(ulRealLen);
}

// Answers from inside the application's own indications.
TEST_F(ServerTest, AnswersFromInsideTheIndications) {
    // Run with both kinds of lock, because the answer enters the core again on the thread that is
    // still inside the indication.
    for (LockMode mode : {LockMode::Mutexes, LockMode::Hooks}) {
        Reinit(mode, 1);
        // Starts as an error, so an indication that never came would be noticed.
        uint32_t rspRet = 1;
        F().onReqInd = [&](const ReqInd &r) {
            rspRet = HttpApiUsrRsp(5, 6, 0, r.cbId, 1, Rsp("HTTP/1.1 200 OK\r\n\r\n", "hi"), nullptr);
        };
        uint32_t id = 0;
        ASSERT_EQ(Head("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, &id), 0u);
        // The exchange is over by the time Head returns: the answer was accepted, sent and its
        // block given back from inside the indication.
        EXPECT_EQ(rspRet, 0u);
        ASSERT_EQ(F().sends.size(), 1u);
        EXPECT_EQ(F().sends[0].bytes, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");
        EXPECT_EQ(Used(), 0u);
        // The data indication of the block that completes the request answers it.
        F().onReqInd = nullptr;
        // The request indication no longer answers, so the ids must be supplied there. Without
        // them the data block would be parked and not indicated.
        F().reqIndUsrCtxId = 5;
        F().reqIndUsrCbId = 6;
        F().onDataInd = [&](const DataInd &d) {
            // Only the last block may be answered with a 201, since the request has to be complete
            // for it.
            if (d.last == 1) rspRet = HttpApiUsrRsp(5, 6, 0, d.cbId, 1, Rsp("HTTP/1.1 201 Created\r\n\r\n"), nullptr);
        };
        rspRet = 1;
        ASSERT_EQ(Head("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nab", 0, &id), 0u);
        ASSERT_EQ(Recv(id, 103, "cd", 1), 0u);
        EXPECT_EQ(rspRet, 0u);
        ASSERT_EQ(F().sends.size(), 2u);
        // An empty body of a 201 is given a length of 0, unlike the responses to HEAD, where 0
        // would be wrong.
        EXPECT_EQ(F().sends[1].bytes, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(Used(), 0u);
        // The function refers to rspRet, which ends with this pass of the loop, so it must not
        // stay registered.
        F().onDataInd = nullptr;
    }
}

// The response head goes out before the transaction knows its link, so the final block has to
// wait. When the link is named, that block is sent and the transaction ends, with no timer left
// behind.
TEST_F(ServerTest, LastBlockParkedBeforeTheLinkIsNamedEndsTheTransaction) {
    Reinit(LockMode::Mutexes, 0);
    uint32_t id = 0;
    ASSERT_EQ(Head("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, &id), 0u);
    Cb(id)->ulHttpCmCtxId = HTTP_INVALID_ID;  // as if the link were not named yet
    // The fake's send returns no link id either. Otherwise the first send would name the link and
    // nothing would be parked.
    F().sendCmCtxId = HTTP_INVALID_ID;
    ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "ab"), 0), 0u);
    ASSERT_EQ(Data(id, "cd", 1), 0u);
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
    EXPECT_EQ(F().sends.size(), 1u);
    // Names the link with ids 7 and 9 and sends the parked "cd" within the same call.
    ASSERT_EQ(HttpApiCoreLiInfAck(7, 9, 0, id, Cb(id)->ulTimeStamp, nullptr), 0u);
    ASSERT_EQ(F().sends.size(), 2u);
    EXPECT_EQ(F().sends[1].bytes, "cd");
    EXPECT_EQ(F().sends[1].last, 1u);
    EXPECT_EQ(Used(), 0u);
    // Far beyond the waits used in these tests, so a timer still running for the ended transaction
    // would show up as a release.
    FakeHost::Get().Advance(100000);
    EXPECT_TRUE(F().relcomInds.empty());
    EXPECT_EQ(F().sends.size(), 2u);
}

// A 100 Continue tells the peer to send its body, so it moves the transaction from the 1xx wait to
// receiving. The other interim responses leave state and timer as they are.
TEST_F(ServerTest, InterimResponsesPerState) {
    struct Case {
        const char *name;
        uint32_t blocks;
        const char *head, *interim;
        uint32_t state, timer;
    } cases[] = {
        {"100 in 1xx wait", 1, "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n",
         "HTTP/1.1 100 Continue\r\n\r\n", HTTP_CORE_STATE_RECVING, WAIT_BODY},
        {"102 in 1xx wait", 1, "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n",
         "HTTP/1.1 102 Processing\r\n\r\n", HTTP_CORE_STATE_1XX_WAIT, WAIT_100_RSP},
        {"102 in recving", 1, "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nab",
         "HTTP/1.1 102 Processing\r\n\r\n", HTTP_CORE_STATE_RECVING, WAIT_BODY},
        {"103 in rsp wait", 0, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 103 Early Hints\r\n\r\n",
         HTTP_CORE_STATE_RSP_WAIT, WAIT_RSP},
    };
    for (const Case &c : cases) {
        Blocks(c.blocks == 1);
        F().sends.clear();
        uint32_t id = 0;
        ASSERT_EQ(Head(c.head, c.blocks == 1 ? 0 : 1, &id), 0u) << c.name;
        // The "x" is a body that an interim response cannot have. The comparison of the sent bytes
        // shows that it is dropped.
        ASSERT_EQ(Answer(id, Rsp(c.interim, "x"), 0), 0u) << c.name;
        ASSERT_EQ(F().sends.size(), 1u) << c.name;
        EXPECT_EQ(F().sends[0].msgType, 202u) << c.name;
        EXPECT_EQ(F().sends[0].bytes, c.interim) << c.name;
        EXPECT_EQ(Cb(id)->enCoreCbState, c.state) << c.name;
        EXPECT_EQ(TimerName(id), c.timer) << c.name;
        // An interim response must not count as the answer, or the final one below would be
        // refused.
        EXPECT_EQ(Cb(id)->bIsRspMsgFinished, 0u) << c.name;
        // A finished 400 is accepted even in the rows whose request is incomplete, as the 413 is
        // elsewhere.
        ASSERT_EQ(Answer(id, Rsp("HTTP/1.1 400 Bad Request\r\n\r\n"), 1), 0u) << c.name;
        EXPECT_EQ(Used(), 0u) << c.name;
    }
}

// Sends one whole exchange through the core while allocations fail. The scenario returns 0 only if
// each step worked and its visible result is right. Afterwards the host must hold as many
// allocations as at the start.
TEST_F(ServerTest, WholeTransactionUnderAllocationFailure) {
    // Splits the response body of 10 bytes into chunks of 4, 4 and 2.
    Ctx()->ulReqDataBlockSize = 4;
    FakeHost &h = FakeHost::Get();
    F().reqIndUsrCtxId = 5;
    F().reqIndUsrCbId = 6;
    auto text = [](const char *t, HttpRefStrHdl *ph) {
        return HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(std::strlen(t)),
                                        reinterpret_cast<const uint8_t *>(t), ph);
    };
    // Blocks handed up without test assertions inside (they would count as failures).
    auto recv = [&](uint32_t *pId, uint32_t type, const char *t, uint32_t last, uint32_t ts) {
        HttpCoreCmMsg blk{};
        blk.enMsgType = type;
        blk.bIsLastBlk = last;
        blk.stTptLinkInfo = HttpCoreTptLinkInfo{1, 0, 0, nullptr, 80, 1, &m_rem};
        uint32_t ulRet = text(t, &blk.pstMsg);
        if (ulRet == 0) ulRet = HttpApiCoreLiRecvMsgInd(7, 9, 0, ts, &blk, pId, nullptr);
        HttpApiSmReleaseRefString(&blk.pstMsg);
        return ulRet;
    };
    auto scenario = [&]() -> uint32_t {
        const uint32_t ts = ++m_ts;
        uint32_t id = HTTP_INVALID_ID;
        uint32_t ulRet = recv(&id, 101,
                              "POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n",
                              0, ts);
        // A return of 0 is not enough: the transaction must still be in use and the 100 Continue
        // must have been sent. The range of id is tested first, because Cb must not get an invalid
        // one.
        if (ulRet == 0 && (id >= 4 || Cb(id)->bIsUsed == 0 || F().sends.empty())) ulRet = 1;
        if (ulRet == 0) ulRet = recv(&id, 103, "3\r\nabc\r\n", 0, ts);
        if (ulRet == 0) ulRet = recv(&id, 103, "0\r\n\r\n", 1, ts);
        if (ulRet == 0 && (F().reqInds.empty() || F().reqInds.back().body != "abc")) ulRet = 1;
        // This and head start as null because their releases run on every path, even when an
        // earlier failure skipped the creation.
        HttpMsg *rsp = nullptr;
        HttpRefStrHdl head = nullptr;
        if (ulRet == 0) ulRet = HttpApiDsmCreateMsg(&rsp);
        if (ulRet == 0) ulRet = text("HTTP/1.1 200 OK\r\n\r\n", &head);
        HttpDecodeAuxData aux{};
        HttpSmString rest{};
        if (ulRet == 0) ulRet = HttpDecodeMsg(Ctx()->pCodecContextData, head, rsp, 0, &aux, nullptr, &rest);
        HttpApiSmReleaseRefString(&head);
        if (ulRet == 0) ulRet = text("0123456789", &rsp->hdlBody);
        if (ulRet == 0) ulRet = HttpApiUsrRsp(5, 6, 0, id, 1, rsp, nullptr);
        // The last send holds the remaining 2 bytes, "89", followed by the closing chunk.
        if (ulRet == 0 && (F().sends.empty() || F().sends.back().bytes != "2\r\n89\r\n0\r\n\r\n")) ulRet = 1;
        HttpApiDsmReleaseMsgRef(&rsp);
        return ulRet;
    };
    const size_t live = h.LiveCount();
    // The second function clears the records, since the scenario looks at their last entries and
    // would otherwise see those of an earlier run.
    AllocFailureSweep(scenario, [&] {
        HttpApiCoreSmooth();
        F().reqInds.clear();
        F().sends.clear();
    });
    EXPECT_EQ(h.LiveCount(), live);
}

// A response and a stale cancel and response race on a context of one block, whose next request
// takes the block at once: no call reaches the wrong request, each request gets one response.
TEST_F(ServerTest, RaceOnAOneBlockPool) {
    // The last argument makes a pool of one block. Each request therefore has id 0, and the other
    // thread can aim at it without being told.
    Reinit(LockMode::Mutexes, 0, 32, 1);
    F().reqIndUsrCtxId = 5;
    F().reqIndUsrCbId = 6;
    constexpr int kRounds = 200;
    std::atomic<bool> stop{false};
    // The other thread stores an unexpected error here and the main thread checks it after the
    // join.
    std::atomic<int> odd{0};
    std::thread other([&] {
        while (!stop.load()) {
            const uint32_t c = HttpApiUsrCancelReq(5, 6, 0, 0, nullptr);
            // A cancel may succeed or be refused with kCoreKindSvrCancel. Any other result is
            // recorded.
            if (c != 0 && HTTP_ERR_KIND(c) != kCoreKindSvrCancel) odd = static_cast<int>(c);
            HttpMsg *m = Parse("HTTP/1.1 503 Busy\r\n\r\n", false);
            const uint32_t r = HttpApiUsrRsp(5, 6, 0, 0, 1, m, nullptr);
            // Refused: no transaction, or one answered already whose response is on its way.
            if (r != 0 && HTTP_ERR_KIND(r) != kCoreKindCb && HTTP_ERR_KIND(r) != kCoreKindState) odd = static_cast<int>(r);
            HttpApiDsmReleaseMsgRef(&m);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        uint32_t id = 0;
        ASSERT_EQ(Head("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 1, &id), 0u);
        HttpMsg *m = Parse("HTTP/1.1 200 OK\r\n\r\n", false);
        const uint32_t r = HttpApiUsrRsp(5, 6, 0, 0, 1, m, nullptr);
        // Either thread may have answered first, so a refusal is as good as a success here. The
        // count of sends at the end shows whether each request got its one response.
        EXPECT_TRUE(r == 0 || HTTP_ERR_KIND(r) == kCoreKindCb || HTTP_ERR_KIND(r) == kCoreKindState) << std::hex << r;
        HttpApiDsmReleaseMsgRef(&m);
        while (Used() != 0) std::this_thread::yield();
    }
    // The other thread has to be finished before odd and the sends are judged.
    stop = true;
    other.join();
    EXPECT_EQ(odd.load(), 0);
    std::lock_guard<std::mutex> g(F().recMu);
    // 200 requests must give 200 sends, whichever thread answered them. One more would be a second
    // response, one less a request without any.
    EXPECT_EQ(F().sends.size(), static_cast<size_t>(kRounds));
    for (const SendCall &s : F().sends) EXPECT_EQ(s.last, 1u);
}

}  // namespace
}  // namespace zortest::core
