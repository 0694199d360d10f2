// The two delimiter entries on a connection manager of the fake host: the table of streams run
// through HttpApiCmLiStreamDelimiter (whole and split) makes the same messages and blocks as the
// framing alone, and HttpApiCmLiStreamDelimiterExt reports the same boundaries; entry checks,
// failed blocks that leave the state as it was, the settings and the link rules.
#include <gtest/gtest.h>

#include <sstream>

#include "cm_dlmt.h"
#include "cm/cm_fixture.h"
#include "cm/dlmt_cases.h"
#include "cm/dlmt_driver.h"
#include "zorhttp/dsm_records.h"

namespace zortest {
namespace {

// Puts the same byte streams through both delimiter entries on links of the fake host and holds
// the results against RunDlmt, the bare engine. Link makes a link (a client link also gets its
// sent requests), Run plays the host through FeedPieces, and Drop ends the link. In Run the main
// entry's block is read off the link's block list and freed after each call, while the
// boundary-only entry yields nothing but counts. Call makes one single call for the tests that
// check a state between two calls. Statistics and logs gather in the one FakeHost, so a test
// clears them around a failure it expects.
constexpr uint32_t kTpt = 77;

// takes is filled for both entries, blocks and messages for the main entry only. ulErr is the
// first failure, as feeding stops there.
struct EntryRun {
    std::vector<DlmtBlock> blocks;
    std::vector<std::string> messages;
    std::vector<uint32_t> takes;
    uint32_t ulErr = 0;
};

class DlmtEntry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FakeCm::Get().Register(), 0u);
        // Must cover HTTP_CM_MAX_SRV_PIPELINED messages waiting on one link, which
        // ServerLinkAtItsCapTakesNoNewRequest builds up.
        setup.cfg[0].ulMaxMsgCbNum = 40;
        // FailedBlockTakesNothingAndTheRetryFramesTheSameMessage uses the pool up by allocating
        // exactly four blocks, so this number and its loop change together.
        setup.cfg[0].ulMaxMsgBlkNum = 4;
        ASSERT_EQ(setup.Init(), 0u);
    }
    void TearDown() override { HttpApiCmDeInit(); }

    // Each method becomes a sent request on the pipe list, in the order given, because the n-th
    // response is framed by the n-th request's method. A server link needs none, as its messages
    // are made by the bytes that arrive.
    HttpCmCb *Link(bool server, const std::vector<uint32_t> &methods = {}) {
        HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_CONNECTED, tpt, server);
        if (b == nullptr) return nullptr;
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        for (uint32_t meth : methods) {
            HttpCmMsgCb *m = nullptr;
            EXPECT_EQ(HttpCmMsgAllocMsgCb(Ctx(), b, 1, 0, 1, 1, &meth, 101, &m), 0u);
            if (m != nullptr) EXPECT_EQ(HttpCmSetMsgCbToList(Ctx(), b, m, HTTP_CM_LIST_PIPE), 0u);
        }
        TUnlock(b->pCmCbMutex);
        return b;
    }

    // The link and its messages go.
    void Drop(HttpCmCb *b) {
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        // No TUnlock follows because the reset is entered with the link locked and gives the lock
        // up itself.
        static_cast<void>(HttpCmResetCmCbAndUnlock(Ctx(), b, HTTP_CM_FSM_EVT_DESTROY));
    }

    // Feeds the stream in pieces as a host would; main entry blocks are taken off the link.
    EntryRun Run(HttpCmCb *b, const std::string &stream, const std::vector<size_t> &cuts, bool bExt) {
        EntryRun run;
        std::string cur;
        FeedPieces(stream, cuts, [&](const std::string &held) -> int64_t {
            // Both start as values no call should leave behind: the check that expect is 0 passes
            // only if the entry wrote it.
            uint32_t recv = 0xABCDu, expect = 0xABCDu;
            const auto *data = reinterpret_cast<const uint8_t *>(held.data());
            const auto len = static_cast<uint32_t>(held.size());
            const uint32_t ret = bExt ? HttpApiCmLiStreamDelimiterExt(0, b->ulHttpCmCbId, kTpt, len, data, &recv, &expect)
                                      : HttpApiCmLiStreamDelimiter(0, b->ulHttpCmCbId, kTpt, len, data, &recv, &expect);
            if (ret != 0) {
                run.ulErr = ret;
                return -1;
            }
            EXPECT_EQ(expect, 0u);
            EXPECT_LE(recv, len);
            if (recv == 0) return 0;
            run.takes.push_back(recv);
            // A main entry call can take bytes without making a block, as for those that follow a
            // request with Connection: close. They then count as taken and add to no message.
            if (bExt || b->stMsgBlkList.pstTail == nullptr) return recv;
            // The block of every earlier call was freed, so the tail is the block this call made.
            HttpCmMsgBlk *k = HttpCmNodeOwner<HttpCmMsgBlk>(b->stMsgBlkList.pstTail);
            // The bytes are copied out here because the block is freed before the step returns.
            DlmtBlock blk{k->enMsgType, k->bIsLastBlk,
                          std::string(reinterpret_cast<const char *>(k->hdlData->pucData), k->hdlData->ulLength), recv};
            run.blocks.push_back(blk);
            cur += blk.bytes;
            // An interim response is a whole message of its own even without the last flag, so it
            // closes the joined text just as RunDlmt does.
            if (blk.bIsLastBlk != 0 || blk.enMsgType == HTTP_CM_BLK_RSP_INTERIM) {
                run.messages.push_back(cur);
                cur.clear();
            }
            // Without this a stream of more than four blocks would empty the pool set in SetUp.
            EXPECT_EQ(HttpCmMsgFreeMsgBlk(Ctx(), b, k), 0u);
            return recv;
        });
        // After a failure the part in hand is left out, which is also what RunDlmt does.
        if (!cur.empty() && run.ulErr == 0) run.messages.push_back(cur);  // runs until close
        return run;
    }

    CmSetup setup;
    TptLink tpt;
};

// Writes one word per block, its type and an L when it is the last: types 101 and 103 with the
// second one last give "101 103L".
std::string Types(const std::vector<DlmtBlock> &blocks) {
    std::ostringstream out;
    for (size_t i = 0; i < blocks.size(); ++i)
        out << (i ? " " : "") << blocks[i].enMsgType << (blocks[i].bIsLastBlk ? "L" : "");
    return out.str();
}

// Every case whole and cut at a few points through both entries, against the framing alone.
TEST_F(DlmtEntry, TableThroughBothEntriesMatchesTheFraming) {
    for (const DlmtCase &c : DlmtCases()) {
        SCOPED_TRACE(c.name);
        const size_t n = c.stream.size();
        // For n = 9 the cuts are none, {3} and {1, 4, 8}. On very short streams the divisions give
        // 0 or the same point twice, which FeedPieces skips as nothing new has arrived.
        for (const std::vector<size_t> &cuts :
             std::vector<std::vector<size_t>>{{}, {n / 3}, {1, n / 2, n - 1}}) {
            // A client link has sent a request for every response (GET where the case names none).
            std::vector<uint32_t> sent = c.bServer ? std::vector<uint32_t>{} : c.methods;
            // With three messages and methods {HEAD} the list becomes {HEAD, 3, 3}. At least one
            // request is there even when the case lists no message, since a response with no
            // request sent would fail for that reason (214) and not for its bytes.
            if (!c.bServer && sent.size() < std::max<size_t>(c.messages.size(), 1)) sent.resize(std::max<size_t>(c.messages.size(), 1), 3);
            HttpCmCb *main = Link(c.bServer, sent);
            // Each entry gets its own link, so neither sees messages or scan state left by the
            // other.
            HttpCmCb *ext = Link(c.bServer, sent);
            ASSERT_NE(main, nullptr);
            ASSERT_NE(ext, nullptr);
            const EntryRun a = Run(main, c.stream, cuts, false);
            const EntryRun e = Run(ext, c.stream, cuts, true);
            DlmtFeed feed;
            feed.bServer = c.bServer;
            // The unpadded list will do here: RunDlmt itself uses GET once the methods run out.
            feed.methods = c.methods;
            const DlmtRun ref = RunDlmt(feed, c.stream, cuts);
            EXPECT_EQ(a.ulErr != 0, ref.ulErr != 0) << std::hex << a.ulErr;
            if (a.ulErr != 0) EXPECT_EQ(HTTP_ERR_KIND(a.ulErr), 227u);
            // Counts include trimmed line breaks, so they can be larger than the blocks' own
            // bytes. The boundary-only entry makes no blocks, which leaves these counts as the way
            // to compare it.
            std::vector<uint32_t> refTakes;
            for (const DlmtBlock &blk : ref.blocks) refTakes.push_back(blk.take);
            EXPECT_EQ(a.takes, refTakes);
            EXPECT_EQ(e.takes, refTakes) << "the boundary-only delimiter";
            EXPECT_EQ(e.ulErr != 0, ref.ulErr != 0);
            EXPECT_EQ(Types(a.blocks), Types(ref.blocks));
            EXPECT_EQ(a.messages, ref.messages);
            // Both links go before the next round, so their messages don't pile up in the pool of
            // 40.
            Drop(main);
            Drop(ext);
            // Stops at the first bad case and cut, so its report isn't buried under the ones after
            // it.
            if (HasFailure()) return;
        }
    }
}

uint32_t Call(HttpCmCb *b, const std::string &s, uint32_t *recv, bool bExt = false, uint32_t tpt = kTpt) {
    uint32_t expect = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(s.data());
    const auto n = static_cast<uint32_t>(s.size());
    return bExt ? HttpApiCmLiStreamDelimiterExt(0, b->ulHttpCmCbId, tpt, n, p, recv, &expect)
                : HttpApiCmLiStreamDelimiter(0, b->ulHttpCmCbId, tpt, n, p, recv, &expect);
}

// Counts since the last stats.clear(), so a test must clear between two failures it wants to count
// one by one.
size_t Stat22() {
    size_t n = 0;
    for (const StatCall &c : FakeHost::Get().stats) n += (c.group == 2 && c.item == 22) ? 1 : 0;
    return n;
}

TEST_F(DlmtEntry, EntryChecksAndTheFailureCount) {
    HttpCmCb *b = Link(true);
    ASSERT_NE(b, nullptr);
    uint32_t recv = 5, expect = 5;
    const uint8_t byte = 'G';
    for (bool bExt : {false, true}) {
        SCOPED_TRACE(bExt ? "ext" : "main");
        recv = 5;
        auto call = [&](uint32_t ctx, uint32_t cb, uint32_t tpt, uint32_t len, const uint8_t *p, uint32_t *r) {
            return bExt ? HttpApiCmLiStreamDelimiterExt(ctx, cb, tpt, len, p, r, &expect)
                        : HttpApiCmLiStreamDelimiter(ctx, cb, tpt, len, p, r, &expect);
        };
        // No context 9 exists. The two entries refuse it with different kinds, 201 from the main
        // one and 4 from the other.
        EXPECT_HTTP_ERR(call(9, b->ulHttpCmCbId, kTpt, 1, &byte, &recv), bExt ? 4 : 201, 36);
        EXPECT_HTTP_ERR(call(0, b->ulHttpCmCbId, kTpt, 0, &byte, &recv), 4, 36);
        EXPECT_HTTP_ERR(call(0, b->ulHttpCmCbId, kTpt, 1, nullptr, &recv), 4, 36);
        EXPECT_HTTP_ERR(call(0, b->ulHttpCmCbId, kTpt, 1, &byte, nullptr), 4, 36);
        // An id that differs only in bit 16 gets 205 and 0xFFFF gets 202, so a wrong id is told
        // apart in two ways.
        EXPECT_EQ(HTTP_ERR_KIND(call(0, b->ulHttpCmCbId ^ 0x10000u, kTpt, 1, &byte, &recv)), 205u);
        EXPECT_EQ(HTTP_ERR_KIND(call(0, 0xFFFFu, kTpt, 1, &byte, &recv)), 202u);
        EXPECT_HTTP_ERR(call(0, b->ulHttpCmCbId, kTpt + 1, 1, &byte, &recv), 215, 36);
        EXPECT_EQ(recv, 5u);  // untouched before the message is found
        // Refused arguments are not counted; only the framing failure below adds to this
        // statistic.
        EXPECT_EQ(Stat22(), 0u);
        // The Host line ends in a bare LF, which the header scan refuses with 227.
        const std::string bad = "GET / HTTP/1.1\r\nHost: a\n\r\n";
        FakeHost::Get().logs.clear();
        EXPECT_HTTP_ERR(Call(b, bad, &recv, bExt), 227, 36);
        EXPECT_EQ(Stat22(), 1u);
        // The step, the driver and the entry each say so.
        const char *twin = bExt ? "[HTTP] HttpCmDlmtScanStreamInfoExt return failed. FUNC: HttpCmMsgStreamDelimiterExt"
                                : "[HTTP] HttpCmDlmtScanStreamInfo return failed. FUNC: HttpCmMsgStreamDelimiter";
        size_t seen = 0;
        // rfind with position 0 is a prefix test. Each line adds one for the scan step's text or
        // for the driver's, so 2 means that each was logged once.
        for (const LogLine &l : FakeHost::Get().logs)
            seen += (l.text.rfind("[HTTP] Bare CR, LF or NUL in msg. FUNC: HttpCmScanHeaders", 0) == 0) +
                    (l.text.rfind(twin, 0) == 0);
        EXPECT_EQ(seen, 2u);
        FakeHost::Get().stats.clear();
        // The state stays where it failed: the same bytes fail again.
        EXPECT_HTTP_ERR(Call(b, bad, &recv, bExt), 227, 36);
        FakeHost::Get().stats.clear();
    }
    Drop(b);
}

TEST_F(DlmtEntry, FailedBlockTakesNothingAndTheRetryFramesTheSameMessage) {
    HttpCmCb *b = Link(true);
    ASSERT_NE(b, nullptr);
    // 43 bytes in all, with two leading ones that are trimmed: the call takes 43 and the block
    // holds the 41 from POST on.
    const std::string req = "\r\nPOST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    // No block to be had: the pool is used up.
    std::vector<HttpCmMsgBlk *> held;
    for (uint32_t i = 0; i < 4; ++i) {
        HttpCmMsgBlk *k = nullptr;
        ASSERT_EQ(HttpCmMsgAllocMsgBlk(Ctx(), b, &k), 0u);
        held.push_back(k);
    }
    uint32_t recv = 9;
    EXPECT_NE(Call(b, req, &recv), 0u);
    HttpCmMsgCb *m = b->pstRecvMsgCb;
    ASSERT_NE(m, nullptr);
    // The message made by the failed call stays on the link, but its scan length and section are
    // back at the start. Had they advanced, the retry would skip bytes that never reached a block.
    EXPECT_EQ(m->stDlmtInfo.ulCurScanLen, 0u);
    EXPECT_EQ(m->stDlmtInfo.enSection, 0u);
    // With the four blocks back in the pool, the same call can succeed.
    for (HttpCmMsgBlk *k : held) EXPECT_EQ(HttpCmMsgFreeMsgBlk(Ctx(), b, k), 0u);
    ASSERT_EQ(Call(b, req, &recv), 0u);
    EXPECT_EQ(recv, req.size());
    ASSERT_EQ(b->stMsgBlkList.ulCount, 1u);
    HttpCmMsgBlk *k = HttpCmNodeOwner<HttpCmMsgBlk>(b->stMsgBlkList.pstHead);
    EXPECT_EQ(k->enMsgType, HTTP_CM_BLK_REQ_FIRST);
    EXPECT_EQ(k->bIsLastBlk, 1u);
    EXPECT_EQ(k->enBodyType, HTTP_CM_BODY_CL);
    // The same id shows that the retry went on with the message already there and made no second
    // one.
    EXPECT_EQ(k->ulHttpMsgCbId, m->ulHttpMsgCbId);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(k->hdlData->pucData), k->hdlData->ulLength), req.substr(2));
    FakeHost::Get().stats.clear();
    Drop(b);
}

TEST_F(DlmtEntry, RequestWithConnectionCloseEndsTheRequestsOfTheLink) {
    HttpCmCb *b = Link(true);
    ASSERT_NE(b, nullptr);
    const std::string req = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
    const std::string next = "GET /b HTTP/1.1\r\n\r\n";
    uint32_t recv = 0;
    ASSERT_EQ(Call(b, req + next, &recv), 0u);
    EXPECT_EQ(recv, req.size());
    // The bytes are reported as taken so that the host drops them, yet they make neither a block
    // nor a message.
    ASSERT_EQ(Call(b, next, &recv), 0u);
    EXPECT_EQ(recv, next.size());
    EXPECT_EQ(b->stMsgBlkList.ulCount, 1u);  // no block for what followed
    EXPECT_EQ(b->stPipeList.ulCount, 1u);
    // A fresh link is needed because the first one has already ended its requests.
    HttpCmCb *e = Link(true);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(Call(e, req + next, &recv, true), 0u);
    EXPECT_EQ(recv, req.size());
    ASSERT_EQ(Call(e, next, &recv, true), 0u);
    EXPECT_EQ(recv, next.size());
    Drop(b);
    Drop(e);
}

TEST_F(DlmtEntry, ServerLinkAtItsCapTakesNoNewRequest) {
    HttpCmCb *b = Link(true);
    ASSERT_NE(b, nullptr);
    const std::string get = "GET / HTTP/1.1\r\n\r\n";
    const std::string post = "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n";
    uint32_t recv = 0;
    // One request short of the cap. Each block is freed at once because the pool holds four, while
    // the message stays on the pipe list and keeps counting.
    for (uint32_t i = 0; i + 1 < HTTP_CM_MAX_SRV_PIPELINED; ++i) {
        ASSERT_EQ(Call(b, get, &recv), 0u);
        ASSERT_EQ(recv, get.size());
        HttpCmMsgBlk *k = HttpCmNodeOwner<HttpCmMsgBlk>(b->stMsgBlkList.pstHead);
        ASSERT_EQ(HttpCmMsgFreeMsgBlk(Ctx(), b, k), 0u);
    }
    // The 16th request begins and is taken whole, body included, though the cap is reached.
    ASSERT_EQ(Call(b, post + "ab", &recv), 0u);
    ASSERT_EQ(recv, post.size() + 2);
    EXPECT_EQ(b->stPipeList.ulCount, HTTP_CM_MAX_SRV_PIPELINED);
    // The last two body bytes finish the request in hand. The GET behind them is not begun, so
    // only 2 bytes are taken.
    ASSERT_EQ(Call(b, "cd" + get, &recv), 0u);
    EXPECT_EQ(recv, 2u);
    ASSERT_EQ(Call(b, get, &recv), 0u);
    EXPECT_EQ(recv, 0u);  // waits until a request is answered
    EXPECT_EQ(b->stPipeList.ulCount, HTTP_CM_MAX_SRV_PIPELINED);
    Drop(b);
}

TEST_F(DlmtEntry, SettingsOfTheContext) {
    HttpCmCb *b = Link(true);
    ASSERT_NE(b, nullptr);
    const std::string head = "POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\n";
    uint32_t recv = 0;
    Ctx()->bIsDelimitCmpltMsgCL = 1;
    ASSERT_EQ(Call(b, head + "abc", &recv), 0u);
    EXPECT_EQ(recv, 0u);  // held back until whole
    ASSERT_EQ(Call(b, head + "abcdef", &recv), 0u);
    EXPECT_EQ(recv, head.size() + 6);
    HttpCmMsgBlk *k = HttpCmNodeOwner<HttpCmMsgBlk>(b->stMsgBlkList.pstHead);
    EXPECT_EQ(k->bIsLastBlk, 1u);
    Ctx()->bIsDelimitCmpltMsgCL = 0;
    Drop(b);
    // A block of a body running until close is at most ulMaxClsModeMsgBlkSize bytes.
    HttpCmCb *c = Link(false, {3});
    ASSERT_NE(c, nullptr);
    Ctx()->ulMaxClsModeMsgBlkSize = 4;
    // The head is 19 bytes and the body 2. The call passes with a limit of 4, so the head doesn't
    // count towards it.
    ASSERT_EQ(Call(c, "HTTP/1.0 200 OK\r\n\r\nab", &recv), 0u);
    EXPECT_EQ(recv, 21u);
    ASSERT_EQ(Call(c, "abcd", &recv), 0u);
    EXPECT_EQ(recv, 4u);
    // Five body bytes at once are refused and not cut down to four: with this setting the host
    // must hand over no more than the limit.
    EXPECT_HTTP_ERR(Call(c, "abcde", &recv), 227, 36);
    FakeHost::Get().stats.clear();
    Drop(c);
}

TEST_F(DlmtEntry, BoundaryOnlyDelimiterFollowsTheSentRequests) {
    HttpCmCb *b = Link(false);
    ASSERT_NE(b, nullptr);
    uint32_t recv = 0;
    const std::string rsp = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    EXPECT_HTTP_ERR(Call(b, rsp + "hi", &recv, true), 214, 36);  // no request sent
    FakeHost::Get().stats.clear();
    uint32_t head = HTTP_METHOD_HEAD, get = HTTP_METHOD_GET;
    HttpCmMsgCb *m1 = nullptr, *m2 = nullptr;
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    // The order on the list decides the framing: HEAD is answered first, then GET.
    ASSERT_EQ(HttpCmMsgAllocMsgCb(Ctx(), b, 1, 0, 1, 1, &head, 101, &m1), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(Ctx(), b, m1, HTTP_CM_LIST_PIPE), 0u);
    ASSERT_EQ(HttpCmMsgAllocMsgCb(Ctx(), b, 1, 0, 2, 2, &get, 101, &m2), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(Ctx(), b, m2, HTTP_CM_LIST_PIPE), 0u);
    TUnlock(b->pCmCbMutex);
    // The answer to HEAD has no body whatever its Content-Length; the next answers the GET.
    ASSERT_EQ(Call(b, rsp + rsp + "hi", &recv, true), 0u);
    EXPECT_EQ(recv, rsp.size());
    // One of two body bytes is there and is taken. The link now remembers a half-framed answer to
    // the GET.
    ASSERT_EQ(Call(b, rsp + "h", &recv, true), 0u);
    EXPECT_EQ(recv, rsp.size() + 1);
    // The request whose answer is framed leaves the pipe list: the record goes with it, and the
    // next call starts from the head of the list again.
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(Ctx(), b, m2, HTTP_CM_LIST_NONE), 0u);
    TUnlock(b->pCmCbMutex);
    // Zero means that no record of a half-framed answer is left; a stale one would point at a
    // request that is gone from the list.
    EXPECT_EQ(b->aulExtDlmtWord[0], 0u);
    ASSERT_EQ(Call(b, rsp + "hi", &recv, true), 0u);
    // The HEAD request is still on the pipe list, as this entry moves no messages, so it is
    // matched again and the body bytes stay untaken.
    EXPECT_EQ(recv, rsp.size());  // framed afresh as the answer to HEAD
    // m2 is on no list any more, so it is freed by hand before the link goes.
    static_cast<void>(HttpCmMsgFreeMsgCb(Ctx(), m2, b));
    Drop(b);
}

class DlmtEntryModes : public CmModes {};

// Builds its own set-up since it doesn't derive from DlmtEntry, and so runs with the pool sizes
// CmSetup starts with.
TEST_P(DlmtEntryModes, PipelinedRequestsInEitherLockMode) {
    CmSetup setup;
    ASSERT_EQ(setup.Init(), 0u);
    TptLink tpt;
    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_CONNECTED, tpt, true);
    ASSERT_NE(b, nullptr);
    const std::string get = "GET / HTTP/1.1\r\n\r\n";
    uint32_t recv = 0;
    // Both entries run on one link and frame the same 38 bytes from the start, 20 and then 18, so
    // each keeps its own place in the stream.
    for (bool bExt : {false, true}) {
        std::string s = "\r\n" + get + get;
        ASSERT_EQ(Call(b, s, &recv, bExt), 0u);
        EXPECT_EQ(recv, 2 + get.size());
        s.erase(0, recv);
        ASSERT_EQ(Call(b, s, &recv, bExt), 0u);
        EXPECT_EQ(recv, get.size());
    }
    // Two and not four: the boundary-only pass left no blocks and no messages behind.
    EXPECT_EQ(b->stMsgBlkList.ulCount, 2u);
    EXPECT_EQ(b->stPipeList.ulCount, 2u);
}
CM_BOTH_MODES(DlmtEntryModes);

}  // namespace
}  // namespace zortest
