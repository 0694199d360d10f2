// Dividing and sending: the block sequence by block size, body and Content-Length; both id
// modes with the acknowledgement after or inside the down-call; parked application blocks; the
// trace of sent blocks; and a whole transaction under allocation failure.
#include <gtest/gtest.h>

#include <cstring>

#include "client_fixture.h"

namespace zortest::core {
namespace {

// Drives client requests through the core and compares what reaches the fake lower side, block by
// block, with what the request should turn into. Each test sets the block size on the running
// context or the link ids the fake hands back, then starts a request; the fake records every
// down-call in F().sends, and the tests read type, bytes and last flag from there. Where the link
// is unnamed after the first block, HttpApiCoreLiInfAck supplies its ids and releases the rest.
// The recorded lists and the transactions outlive a loop round, so the loops clear lists and free
// transactions between rounds.
std::string Body(size_t n) {
    std::string s(n, 'a');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// The body bytes after the head of a first block.
std::string AfterHead(const std::string &b) { return b.substr(b.find("\r\n\r\n") + 4); }

// A body is divided when it is larger than the block size: 999 and 1000 bytes stay whole at size
// 1000, and size 0 turns dividing off. A request that brought its own Content-Length is cut into
// raw pieces; otherwise each piece becomes a chunk. 2500 bytes give 1000, 1000 and 500, which are
// 3e8, 3e8 and 1f4 in the chunk size lines, and the zero chunk travels in the last block.
TEST_F(ClientTest, DividingTable) {
    struct Case {
        uint32_t blockSize, bodyLen;
        bool contentLength;
        std::vector<std::string> bodies;  // body bytes of each block, the first after its head
        const char *framing;              // in the first block's head
    } cases[] = {
        {0, 2500, false, {Body(2500)}, "Content-Length: 2500"},
        {1000, 999, false, {Body(999)}, "Content-Length: 999"},
        {1000, 1000, false, {Body(1000)}, "Content-Length: 1000"},
        {1000, 2500, true, {Body(2500).substr(0, 1000), Body(2500).substr(1000, 1000), Body(2500).substr(2000)},
         "Content-Length: 2500"},
        {1000, 2500, false,
         {"3e8\r\n" + Body(2500).substr(0, 1000) + "\r\n", "3e8\r\n" + Body(2500).substr(1000, 1000) + "\r\n",
          "1f4\r\n" + Body(2500).substr(2000) + "\r\n0\r\n\r\n"},
         "Transfer-Encoding: chunked"},
    };
    for (const Case &c : cases) {
        F().sends.clear();
        Ctx()->ulReqDataBlockSize = c.blockSize;
        // The length in this head is fixed at 2500, so a row with contentLength set needs a
        // bodyLen of 2500 to agree with it.
        HttpMsg *m = Msg(c.contentLength ? "POST http://h.example/x HTTP/1.1\r\nContent-Length: 2500\r\n\r\n"
                                         : "POST http://h.example/x HTTP/1.1\r\n\r\n",
                         Body(c.bodyLen));
        uint32_t id = 0;
        ASSERT_EQ(Req(m, 1, &id), 0u);
        // An assertion, not an expectation, because the loop below indexes sends by the expected
        // number of blocks.
        ASSERT_EQ(F().sends.size(), c.bodies.size()) << c.blockSize << "/" << c.bodyLen;
        for (size_t i = 0; i < c.bodies.size(); ++i) {
            const SendCall &s = F().sends[i];
            // The block that carries the head has type 101, the body blocks after it 103.
            EXPECT_EQ(s.msgType, i == 0 ? 101u : 103u);
            EXPECT_EQ(s.last, i + 1 == c.bodies.size() ? 1u : 0u);
            EXPECT_EQ(i == 0 ? AfterHead(s.bytes) : s.bytes, c.bodies[i]) << i;
        }
        EXPECT_NE(F().sends[0].bytes.find(c.framing), std::string::npos) << F().sends[0].bytes;
        EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
        // The row's transaction still waits for a response; freeing it keeps the rows from using
        // up the context's transactions.
        HttpApiCoreSmooth();
    }
}

TEST_F(ClientTest, LinkNamedLaterByTheAcknowledgement) {
    Ctx()->ulReqDataBlockSize = 1000;
    // The down-call now reports no link, so the core holds back the blocks after the first.
    F().sendCmCtxId = HTTP_INVALID_ID;
    F().sendCmCbId = HTTP_INVALID_ID;
    uint32_t id = 0;
    ASSERT_EQ(Req(Msg("POST http://h.example/x HTTP/1.1\r\nContent-Length: 2500\r\n\r\n", Body(2500)), 1, &id), 0u);
    ASSERT_EQ(F().sends.size(), 1u);  // the rest waits for the link
    EXPECT_EQ(Cb(id)->ulHttpCmCtxId, HTTP_INVALID_ID);
    // A time stamp one too high belongs to another use of this transaction slot and is refused, as
    // is an acknowledgement without a link context.
    EXPECT_HTTP_ERR(HttpApiCoreLiInfAck(7, 9, 0, id, Cb(id)->ulTimeStamp + 1, nullptr), 107, 6);
    EXPECT_HTTP_ERR(HttpApiCoreLiInfAck(HTTP_INVALID_ID, 9, 0, id, Cb(id)->ulTimeStamp, nullptr), 4, 6);
    // The held blocks go out before this call returns: one down-call before it, three after it.
    ASSERT_EQ(HttpApiCoreLiInfAck(3, 4, 0, id, Cb(id)->ulTimeStamp, nullptr), 0u);
    ASSERT_EQ(F().sends.size(), 3u);
    // The context id from the acknowledgement is handed down with the next block.
    EXPECT_EQ(F().sends[1].cmCtxIn, 3u);
    EXPECT_EQ(F().sends[2].last, 1u);
    // 2500 less two blocks of 1000, without chunk framing because the request has a
    // Content-Length.
    EXPECT_EQ(F().sends[2].bytes.size(), 500u);
    EXPECT_EQ(Cb(id)->ulHttpCmCbId, 4u);
    // A second acknowledgement only stores the ids again.
    ASSERT_EQ(HttpApiCoreLiInfAck(3, 4, 0, id, Cb(id)->ulTimeStamp, nullptr), 0u);
    EXPECT_EQ(F().sends.size(), 3u);
}

// The acknowledgement re-enters the core while the first down-call is still running, and that
// down-call then returns invalid ids. Two paths could now continue the body, yet each block must
// go out once.
TEST_F(ClientTest, AcknowledgementInsideTheDownCallKeepsItsIds) {
    Ctx()->ulReqDataBlockSize = 1000;
    F().sendCmCtxId = HTTP_INVALID_ID;
    F().sendCmCbId = HTTP_INVALID_ID;
    F().onSend = [&](const SendCall &s) {
        // The current call is already in sends, so size 1 means the first block; later blocks do
        // not acknowledge again.
        if (F().sends.size() == 1) EXPECT_EQ(HttpApiCoreLiInfAck(3, 4, 0, s.cbId, s.timeStamp, nullptr), 0u);
    };
    uint32_t id = 0;
    ASSERT_EQ(Req(Msg("POST http://h.example/x HTTP/1.1\r\n\r\n", Body(2500)), 1, &id), 0u);
    ASSERT_EQ(F().sends.size(), 3u);  // no block twice, no second last chunk
    EXPECT_EQ(F().sends[2].bytes.substr(F().sends[2].bytes.size() - 5), "0\r\n\r\n");
    // The invalid ids returned by the down-call must not overwrite those stored by the
    // acknowledgement.
    EXPECT_EQ(Cb(id)->ulHttpCmCtxId, 3u);
    EXPECT_EQ(Cb(id)->ulHttpCmCbId, 4u);
    EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
}

TEST_F(ClientTest, BlocksBeforeTheLinkAreParkedAndFollowTheAcknowledgement) {
    for (uint32_t pool : {2u, 0u}) {
        F().sends.clear();
        F().relcomInds.clear();
        // The pool size is part of the configuration read by init, and init refuses a core that is
        // already running, so the core is rebuilt for each size.
        HttpApiCoreDeInit();
        m_cfg[0].ulCoreMaxCachedMsgNum = pool;
        ASSERT_EQ(InitCore(), 0u);
        F().sendCmCtxId = HTTP_INVALID_ID;
        F().sendCmCbId = HTTP_INVALID_ID;
        uint32_t id = 0;
        // The 0 says that more body follows, so the request starts out chunked with "ab" and "cd"
        // comes as a separate application block.
        ASSERT_EQ(Req(Msg("POST http://h.example/x HTTP/1.1\r\n\r\n", "ab"), 0, &id), 0u);
        const uint32_t ulRet = Data(id, "cd", 1);
        if (pool == 0) {
            // With no pool there is nowhere to park the block: the call fails and the application
            // is told that the transaction ended for lack of resources.
            EXPECT_HTTP_ERR(ulRet, 116, 15);
            ASSERT_EQ(F().relcomInds.size(), 1u);
            EXPECT_EQ(F().relcomInds[0].reason, static_cast<uint32_t>(HTTP_RELCOM_NO_RES));
            continue;
        }
        ASSERT_EQ(ulRet, 0u);
        EXPECT_EQ(F().sends.size(), 1u);
        // The state already moves on when the application has given its last block, although that
        // block is still parked.
        EXPECT_EQ(Cb(id)->enCoreCbState, HTTP_CORE_STATE_RSP_WAIT);
        ASSERT_EQ(HttpApiCoreLiInfAck(3, 4, 0, id, Cb(id)->ulTimeStamp, nullptr), 0u);
        ASSERT_EQ(F().sends.size(), 2u);
        EXPECT_EQ(F().sends[1].msgType, 103u);
        EXPECT_EQ(F().sends[1].last, 1u);
        // One parked block carries both its own chunk and the closing zero chunk.
        EXPECT_EQ(F().sends[1].bytes, "2\r\ncd\r\n0\r\n\r\n");
        EXPECT_EQ(Cb(id)->stCoreCachedSendMsgList.ulCount, 0u);
        HttpApiCoreSmooth();
    }
}

TEST_F(ClientTest, TraceOfSentBlocksBeforeOrAfterTheDownCall) {
    FakeHost &h = FakeHost::Get();
    // The fake host keeps this many bytes of a record, enough for the whole record copied out
    // below.
    h.traceRecordBytes = sizeof(HttpCoreTrcRecord);
    for (uint32_t before : {0u, 1u}) {
        h.traces.clear();
        Ctx()->bIsTrcBeforeGlue.Set(before);
        // 99 matches neither expected value, so a send that does not happen fails the check.
        size_t tracesAtSend = 99;
        F().onSend = [&](const SendCall &) { tracesAtSend = h.traces.size(); };
        uint32_t id = 0;
        ASSERT_EQ(Get(&id), 0u);
        ASSERT_EQ(h.traces.size(), 1u);
        // Inside the down-call one trace exists if tracing comes first, none if it comes after.
        EXPECT_EQ(tracesAtSend, before);
        HttpCoreTrcRecord rec{};
        std::memcpy(&rec, h.traces[0].recordBytes.data(), sizeof rec);
        EXPECT_EQ(h.traces[0].kind, 2u);
        EXPECT_EQ(rec.ulDirection, 2u);
        EXPECT_EQ(rec.enMsgType, 101u);
        // A trace taken before the down-call has no remote end point yet; one taken afterwards
        // does.
        EXPECT_EQ(rec.pvRemEndPoint == nullptr, before == 1);
        EXPECT_EQ(h.traces[0].len, F().sends.back().bytes.size());
        HttpApiCoreSmooth();
    }
}

TEST_F(ClientTest, WholeTransactionUnderAllocationFailure) {
    // Ten body bytes are divided into 4, 4 and 2, so the failures also reach the dividing code.
    Ctx()->ulReqDataBlockSize = 4;
    FakeHost &h = FakeHost::Get();
    auto text = [](const char *t, HttpRefStrHdl *ph) {
        return HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(std::strlen(t)),
                                        reinterpret_cast<const uint8_t *>(t), ph);
    };
    // A received block without test assertions inside (they would count as failures).
    auto recv = [&](uint32_t id, uint32_t type, const char *t, uint32_t last) {
        HttpCoreCmMsg blk{};
        blk.enMsgType = type;
        blk.bIsLastBlk = last;
        blk.stTptLinkInfo = HttpCoreTptLinkInfo{1, 0, 0, nullptr, 80, 1, &m_rem};
        uint32_t ulRet = text(t, &blk.pstMsg);
        uint32_t ulId = id;
        if (ulRet == 0) ulRet = HttpApiCoreLiRecvMsgInd(7, 9, 0, Cb(id)->ulTimeStamp, &blk, &ulId, nullptr);
        // Given back whatever the call returned; a kept reference would raise the live count
        // checked at the end.
        HttpApiSmReleaseRefString(&blk.pstMsg);
        return ulRet;
    };
    // Returns 0 for a complete exchange. After the first failure the remaining steps are skipped,
    // but the releases still run.
    auto scenario = [&]() -> uint32_t {
        HttpMsg *m = nullptr;
        HttpRefStrHdl head = nullptr;
        uint32_t ulRet = HttpApiDsmCreateMsg(&m);
        if (ulRet == 0) ulRet = text("POST http://h.example/x HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", &head);
        HttpDecodeAuxData aux{};
        HttpSmString rest{};
        if (ulRet == 0) ulRet = HttpDecodeMsg(Ctx()->pCodecContextData, head, m, 1, &aux, nullptr, &rest);
        HttpApiSmReleaseRefString(&head);
        if (ulRet == 0) ulRet = text("0123456789", &m->hdlBody);
        uint32_t id = HTTP_INVALID_ID;
        HttpMsg *cached = nullptr;
        if (ulRet == 0) ulRet = HttpApiUsrReq(5, 6, 0, 1, m, nullptr, &id, &cached);
        if (ulRet == 0 && Cb(id)->bIsUsed == 0) ulRet = 1;  // ended inside: a failure was indicated
        if (ulRet == 0) ulRet = recv(id, 202, "HTTP/1.1 100 Continue\r\n\r\n", 1);
        // A call can return 0 although the transaction ended inside it, so use is tested again
        // before each further block.
        if (ulRet == 0 && Cb(id)->bIsUsed == 1)
            ulRet = recv(id, 201, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", 0);
        if (ulRet == 0 && Cb(id)->bIsUsed == 1) ulRet = recv(id, 203, "0\r\n\r\n", 1);
        // A run without an error code still counts as failed unless the body "ok" arrived, so a
        // transaction that ended quietly is not taken for success.
        if (ulRet == 0 && (F().rspInds.empty() || F().rspInds.back().body != "ok")) ulRet = 1;
        HttpApiDsmReleaseMsgRef(&m);
        return ulRet;
    };
    // The running core holds allocations of its own, so the sweep is measured against this count
    // and not against zero.
    const size_t live = h.LiveCount();
    AllocFailureSweep(scenario, [&] {
        HttpApiCoreSmooth();
        // An "ok" left from an earlier run would satisfy the scenario's last check.
        F().rspInds.clear();
    });
    EXPECT_EQ(h.LiveCount(), live);
}

}  // namespace
}  // namespace zortest::core
