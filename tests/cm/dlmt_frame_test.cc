// The framing engine over the table of streams: fed whole, split at every byte, split at random
// points and one byte at a time, the same bytes make the same messages; block types and last
// flags when fed whole; the edge cases of resuming and of the settings.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "cm/dlmt_cases.h"
#include "cm/dlmt_driver.h"
#include "support/fake_host.h"

namespace zortest {
namespace {

// Checks the framing engine without a link, by running each stream of the table through RunDlmt
// under many splits. FeedOf turns a case into the engine's settings and ExpectSameFraming holds
// what no split may change. Block types depend on the split, so they are compared only where the
// pieces are fixed; this function writes them as text such as "101 103L", L marking a last block.
// The tests after the table check resuming and limits, some by calling HttpCmDlmtFrame directly on
// a state from FreshState.
std::string BlockTypes(const DlmtRun &run) {
    std::ostringstream out;
    for (size_t i = 0; i < run.blocks.size(); ++i)
        out << (i ? " " : "") << run.blocks[i].enMsgType << (run.blocks[i].bIsLastBlk ? "L" : "");
    return out.str();
}

// The limits and bWholeCl keep the defaults of DlmtFeed, so a case that needs other settings can't
// be put in the table and gets a test of its own.
DlmtFeed FeedOf(const DlmtCase &c) {
    DlmtFeed f;
    f.bServer = c.bServer;
    f.methods = c.methods;
    return f;
}

// What must hold however the stream was split: the messages, where they end, the refusal.
void ExpectSameFraming(const DlmtCase &c, const DlmtRun &run, const std::string &how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(run.ulErr != 0, c.why != DlmtWhy::None);
    // The low ten bits of an error hold its kind, and every refusal of the table has kind 227.
    if (run.ulErr != 0) EXPECT_EQ(run.ulErr & 0x3FFu, 227u);
    EXPECT_EQ(run.bCloseMode, c.bCloseMode);
    EXPECT_LE(run.taken, c.stream.size());
}

class DlmtTable : public ::testing::TestWithParam<size_t> {};

TEST_P(DlmtTable, WholeGivesMessagesAndBlockTypes) {
    const DlmtCase &c = DlmtCases()[GetParam()];
    const DlmtRun run = RunDlmt(FeedOf(c), c.stream, {});
    ExpectSameFraming(c, run, "whole");
    // Skipped for refused streams, where the blocks made before the failure are not compared.
    if (c.why == DlmtWhy::None) EXPECT_EQ(BlockTypes(run), c.blocks);
}

TEST_P(DlmtTable, EverySplitPointGivesTheSameMessages) {
    const DlmtCase &c = DlmtCases()[GetParam()];
    const DlmtRun whole = RunDlmt(FeedOf(c), c.stream, {});
    // Long streams: the split points near the start, the end and every limit's edge suffice.
    const size_t n = c.stream.size();
    for (size_t cut = 1; cut < n; ++cut) {
        // For n = 1000 the cuts 1 to 300 and 700 to 999 are all tried, and between them only the
        // multiples of 97: 388, 485, 582 and 679.
        if (n > 600 && cut > 300 && cut + 300 < n && cut % 97 != 0) continue;
        const DlmtRun run = RunDlmt(FeedOf(c), c.stream, {cut});
        ExpectSameFraming(c, run, "cut at " + std::to_string(cut));
        // The blocks may differ with the cut, but each message must end at the same offset as when
        // fed whole.
        EXPECT_EQ(run.ends, whole.ends);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_P(DlmtTable, OneByteAtATimeAndRandomSplits) {
    const DlmtCase &c = DlmtCases()[GetParam()];
    const DlmtRun whole = RunDlmt(FeedOf(c), c.stream, {});
    std::vector<size_t> every;
    for (size_t i = 1; i < c.stream.size(); ++i) every.push_back(i);
    ExpectSameFraming(c, RunDlmt(FeedOf(c), c.stream, every), "one byte at a time");
    // Seeded from the case's index, so a failing round comes back with the same cuts on the next
    // run.
    std::mt19937 rng(static_cast<uint32_t>(GetParam()) * 7919u + 1u);
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> cuts;
        for (size_t at = 0;;) {
            // Pieces of 1 to 40 bytes; the 1 added keeps the cuts ascending, as RunDlmt needs
            // them.
            at += 1 + rng() % 40;
            if (at >= c.stream.size()) break;
            cuts.push_back(at);
        }
        const DlmtRun run = RunDlmt(FeedOf(c), c.stream, cuts);
        ExpectSameFraming(c, run, "random round " + std::to_string(round));
        EXPECT_EQ(run.ends, whole.ends);
        if (::testing::Test::HasFailure()) return;
    }
}

// Test names must be unique and made of letters, digits and underscores for gtest to accept them,
// which binds the names in the table.
std::string CaseName(const ::testing::TestParamInfo<size_t> &info) {
    return DlmtCases()[info.param].name;
}
INSTANTIATE_TEST_SUITE_P(Cases, DlmtTable, ::testing::Range<size_t>(0, DlmtCases().size()), CaseName);

// ---- resuming, blocks and settings ----

HttpCmDlmtInfo FreshState(bool bServer) {
    HttpCmDlmtInfo st{};
    HttpCmDlmtResetState(&st, 0x40000000u, 1u << 20);
    if (bServer) st.ulFlags |= HTTP_CM_DLMT_FLAG_SERVER;
    return st;
}

const std::string kHead10 = "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n";

TEST(DlmtFrame, ContentLengthBodyInPiecesOrWhole) {
    DlmtFeed feed;
    const std::string s = kHead10 + "0123456789";
    // Four body bytes are there at the cut. The first block takes them with the head and the other
    // six follow as 103L. With bWholeCl nothing is taken until all ten are there, so one block
    // holds everything.
    const size_t cut = kHead10.size() + 4;
    DlmtRun run = RunDlmt(feed, s, {cut});
    EXPECT_EQ(BlockTypes(run), "101 103L");
    ASSERT_EQ(run.blocks.size(), 2u);
    EXPECT_EQ(run.blocks[0].bytes, kHead10 + "0123");
    feed.bWholeCl = true;
    run = RunDlmt(feed, s, {cut});
    EXPECT_EQ(BlockTypes(run), "101L");
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(run.blocks[0].bytes, s);
}

TEST(DlmtFrame, ChunkedHeadAloneOnlyOnServer) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string s = head + "5\r\nhello\r\n0\r\n\r\n";
    DlmtFeed client;
    client.bServer = false;
    // The first cut leaves "5\r\nh", no whole chunk, so a client takes nothing, not even the head.
    // The second adds the rest of the chunk and "0\r", and head and chunk go out together. A
    // server hands out the head alone at once, as 102.
    DlmtRun run = RunDlmt(client, s, {head.size() + 4, head.size() + 12});
    EXPECT_EQ(BlockTypes(run), "201 203L");
    ASSERT_EQ(run.blocks.size(), 2u);
    EXPECT_EQ(run.blocks[0].bytes, head + "5\r\nhello\r\n");
    const std::string req = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    run = RunDlmt(DlmtFeed{}, req + "5\r\nhello\r\n0\r\n\r\n", {req.size() + 4});
    EXPECT_EQ(BlockTypes(run), "102 103L");
}

TEST(DlmtFrame, EveryWholeChunkInOneCall) {
    const std::string req = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string chunks = Rep("1\r\nx\r\n", 100);
    // The second cut ends two bytes into the last chunk. All 100 chunks, 600 bytes, come as one
    // block and the "0\r" waits.
    const DlmtRun run = RunDlmt(DlmtFeed{}, req + chunks + "0\r\n\r\n", {req.size(), req.size() + chunks.size() + 2});
    EXPECT_EQ(BlockTypes(run), "102 103 103L");
    ASSERT_EQ(run.blocks.size(), 3u);
    EXPECT_EQ(run.blocks[1].bytes, chunks);
}

TEST(DlmtFrame, TrimmedLineBreaksAloneTakeNothing) {
    HttpCmDlmtInfo st = FreshState(true);
    HttpCmDlmtUnit unit{};
    const std::string s = "\r\n\r\nGET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(HttpCmDlmtFrame(&st, 0xFFFFFFFFu, 0, 4, reinterpret_cast<const uint8_t *>(s.data()), &unit), 0u);
    // The line breaks are not taken by themselves. They go with the request behind them: 22 bytes
    // taken, of which the block starts at offset 4.
    EXPECT_EQ(unit.ulTakeLen, 0u);
    ASSERT_EQ(HttpCmDlmtFrame(&st, 0xFFFFFFFFu, 0, static_cast<uint32_t>(s.size()),
                              reinterpret_cast<const uint8_t *>(s.data()), &unit), 0u);
    EXPECT_EQ(unit.ulTakeLen, s.size());
    EXPECT_EQ(unit.ulBlkOffset, 4u);
}

TEST(DlmtFrame, FewerBytesThanScannedBeforeAreRefused) {
    HttpCmDlmtInfo st = FreshState(true);
    HttpCmDlmtUnit unit{};
    const std::string s = "GET / HTTP/1.1\r\nHost: a\r\n";
    ASSERT_EQ(HttpCmDlmtFrame(&st, 0xFFFFFFFFu, 0, static_cast<uint32_t>(s.size()),
                              reinterpret_cast<const uint8_t *>(s.data()), &unit), 0u);
    EXPECT_EQ(unit.ulTakeLen, 0u);
    // The state has already scanned past byte 10, so a shorter buffer can't be the same stream and
    // is refused; the top byte of the error is 36.
    const uint32_t ret = HttpCmDlmtFrame(&st, 0xFFFFFFFFu, 0, 10, reinterpret_cast<const uint8_t *>(s.data()), &unit);
    EXPECT_EQ(ret & 0x3FFu, 227u);
    EXPECT_EQ(ret >> 24, 36u);
}

TEST(DlmtFrame, SettingLimitsAtTheirValueAndOnePast) {
    DlmtFeed feed;
    feed.ulMaxCLVal = 5;
    EXPECT_EQ(RunDlmt(feed, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", {}).ulErr, 0u);
    EXPECT_NE(RunDlmt(feed, "POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\nhello!", {}).ulErr, 0u);
    feed.ulMaxChunkSize = 16;
    const std::string req = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The size is hexadecimal: 10 is 16 bytes, just at the limit, and 11 is 17, one past it.
    EXPECT_EQ(RunDlmt(feed, req + "10\r\n" + std::string(16, 'x') + "\r\n0\r\n\r\n", {}).ulErr, 0u);
    EXPECT_NE(RunDlmt(feed, req + "11\r\n" + std::string(17, 'x') + "\r\n0\r\n\r\n", {}).ulErr, 0u);
}

TEST(DlmtFrame, ResponseWithTransferEncodingAndLengthIsNotKept) {
    HttpCmDlmtInfo st = FreshState(false);
    const std::string s = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nTransfer-Encoding: chunked\r\n\r\n";
    HttpCmDlmtUnit unit{};
    ASSERT_EQ(HttpCmDlmtFrame(&st, 3, 0, static_cast<uint32_t>(s.size()),
                              reinterpret_cast<const uint8_t *>(s.data()), &unit), 0u);
    // Transfer-Encoding wins over the length, and the connection is marked to close after such an
    // answer.
    EXPECT_EQ(st.enBodyType, HTTP_CM_BODY_CHUNKED);
    EXPECT_EQ(st.bIsConnClose, 1u);
}

TEST(DlmtFrame, CloseModeTakesAllLaterBytes) {
    DlmtFeed client;
    client.bServer = false;
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    // The head goes alone at the first cut, then each piece is a 203 block as it arrives. None has
    // the last flag, since only the link's end finishes the body.
    const DlmtRun run = RunDlmt(client, head + "abcdefgh", {head.size(), head.size() + 3});
    EXPECT_EQ(BlockTypes(run), "201 203 203");
    ASSERT_EQ(run.blocks.size(), 3u);
    EXPECT_EQ(run.blocks[1].bytes, "abc");
}

}  // namespace
}  // namespace zortest
