// Client and server stacks driven from two threads: each thread pumps its own side of the
// in-memory transport (the hand-over between them is the transport's mutex), makes its own
// calls into its core and connection manager, and the server application answers from its
// thread. Run under ThreadSanitizer by the tsan preset.
#include <atomic>
#include <chrono>
#include <thread>

#include "stack/stack_fixture.h"

namespace zortest::stack {
namespace {

class TwoThreads : public StackTest {
protected:
    // Pumps the client side until request usrCb is over; false when it hangs.
    bool AwaitClient(uint32_t usrCb) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard only
        for (;;) {
            T().PumpSide(kCliSide);
            const Outcome o = Seen(usrCb);
            if (o.finished || o.releases != 0) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
    }
};

TEST_P(TwoThreads, KeepAliveAndPipelinedGets) {
    constexpr uint32_t kSequential = 40, kPipelined = 8;
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop.load()) {
            if (T().PumpSide(kSrvSide) == 0) std::this_thread::yield();
        }
    });
    uint32_t id = HTTP_INVALID_ID;
    for (uint32_t i = 1; i <= kSequential; ++i) {
        ASSERT_EQ(Get(i, &id), 0u);
        ASSERT_TRUE(AwaitClient(i)) << "request " << i;
    }
    for (uint32_t i = kSequential + 1; i <= kSequential + kPipelined; ++i) ASSERT_EQ(Get(i, &id), 0u);
    for (uint32_t i = kSequential + 1; i <= kSequential + kPipelined; ++i) ASSERT_TRUE(AwaitClient(i)) << i;
    stop.store(true);
    server.join();
    T().Pump();
    for (uint32_t i = 1; i <= kSequential + kPipelined; ++i) {
        const Outcome o = Seen(i);
        EXPECT_EQ(o.status, 200u) << i;
        EXPECT_EQ(o.body, "hello") << i;
        EXPECT_EQ(o.releases, 0u) << i;
    }
    EXPECT_EQ(answerFailures, 0u);
    EXPECT_EQ(Txns(kCli) + Txns(kSrv), 0u);
    EXPECT_EQ(Msgs(kCli) + Msgs(kSrv), 0u);
    EXPECT_LE(T().Connects(), 4u) << "the requests share the keep-alive links";
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoThreads, ::testing::Values(LockMode::Mutexes), ModeName);

}  // namespace
}  // namespace zortest::stack
