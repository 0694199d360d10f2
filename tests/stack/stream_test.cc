// The byte streams of both directions handed over in pieces: divided at every offset, and one
// byte at a time. Framing must give the same transactions whatever the pieces.
#include <algorithm>

#include "stack/stack_fixture.h"

namespace zortest::stack {
namespace {

class Pieces : public StackTest {
protected:
    // Two GETs on one keep-alive link, the second answered with a divided (chunked) body.
    void Run(uint64_t cutAt, uint32_t piece) {
        SCOPED_TRACE("cut at " + std::to_string(cutAt) + ", pieces of " + std::to_string(piece));
        T().ulCutAt = cutAt;
        T().ulPiece = piece;
        uint32_t id = HTTP_INVALID_ID;
        ASSERT_EQ(Get(1, &id), 0u);
        T().Pump();
        serve = Serve::Divided;
        rspHead = "HTTP/1.1 200 OK\r\n\r\n";
        ASSERT_EQ(Get(2, &id), 0u);
        T().Pump();
        serve = Serve::Whole;
        rspHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
        for (uint32_t usrCb : {1u, 2u}) {
            const Outcome o = Seen(usrCb);
            EXPECT_EQ(o.status, 200u) << usrCb;
            EXPECT_TRUE(o.finished) << usrCb;
            EXPECT_EQ(o.releases, 0u) << usrCb;
        }
        EXPECT_EQ(Seen(1).body, "hello");
        EXPECT_EQ(Seen(2).body, "hello, world");
        EXPECT_EQ(T().Connects(), 1u);
        EXPECT_EQ(Txns(kCli) + Txns(kSrv), 0u);
        EXPECT_TRUE(T().Failures().empty());
    }
    void SetUp() override {
        StackTest::SetUp();
        rspPieces = {", ", "world"};
    }
};

TEST_P(Pieces, EveryCutOfBothStreams) {
    Run(0, 0);
    const size_t longest = std::max(T().SentBy(kCliSide).size(), T().SentBy(kSrvSide).size());
    ASSERT_GT(longest, 100u);
    for (uint64_t k = 1; k < longest && !HasFailure(); ++k) {
        ASSERT_EQ(Restart(), 0u);
        Run(k, 0);
    }
}

TEST_P(Pieces, OneByteAtATime) { Run(0, 1); }

STACK_BOTH_MODES(Pieces);

}  // namespace
}  // namespace zortest::stack
