// The end-to-end GET with each host allocation in turn failing, on either side: every run ends
// the client's transaction one way (a final response, or released with a reason, or refused at
// once),
// and nothing is left allocated on either side once both stacks are down.
#include "stack/stack_fixture.h"

namespace zortest::stack {
namespace {

class AllocSweep : public StackTest {
protected:
    // The GET, then long enough for every timer; returns the allocations it made.
    uint64_t Run(bool *pbAnswered) {
        FakeHost &h = FakeHost::Get();
        const uint64_t before = h.AllocCalls();
        uint32_t id = HTTP_INVALID_ID;
        const uint32_t ulRet = Get(1, &id);
        T().Pump();
        h.Advance(10000);
        T().Pump();
        h.Advance(70000);
        T().Pump();
        const Outcome o = Seen(1);
        *pbAnswered = o.status == 200 && o.body == "hello" && o.finished;
        const uint32_t final = o.finished && o.status >= 200 ? 1 : 0;  // an error response counts
        EXPECT_EQ(Txns(kCli), 0u) << "the client transaction ended";
        EXPECT_EQ(Txns(kSrv), 0u) << "the server transaction ended";
        if (ulRet != 0)
            EXPECT_EQ(o.releases + (o.status != 0 ? 1u : 0u), 0u) << "a refused request has no other outcome";
        else
            EXPECT_EQ(o.releases + final, 1u) << "answered or released, once: status " << o.status << ", reason "
                                              << o.reason;
        return h.AllocCalls() - before;
    }
};

TEST_P(AllocSweep, EndToEndGetLeaksNothing) {
    FakeHost &h = FakeHost::Get();
    Stop();
    const size_t baseline = h.LiveCount();
    ASSERT_EQ(Restart(), 0u);
    bool bAnswered = false;
    const uint64_t count = Run(&bAnswered);
    ASSERT_TRUE(bAnswered);
    ASSERT_GT(count, 20u);
    size_t failed = 0;
    for (uint64_t i = 1; i <= count && !HasFailure(); ++i) {
        SCOPED_TRACE("failing allocation " + std::to_string(i) + " of " + std::to_string(count));
        ASSERT_EQ(Restart(), 0u);
        h.FailAllocAt(i);
        const uint64_t made = Run(&bAnswered);
        h.FailAllocAt(0);
        EXPECT_GE(made, i) << "the run stopped allocating before the failing allocation";
        failed += bAnswered ? 0 : 1;
        Stop();
        EXPECT_EQ(h.LiveCount(), baseline) << "left allocated";
    }
    EXPECT_GT(failed, count / 2) << "most failures end the transaction";
    ASSERT_EQ(Restart(), 0u);
}

STACK_BOTH_MODES(AllocSweep);

}  // namespace
}  // namespace zortest::stack
