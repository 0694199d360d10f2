// The growable data buffer: order and contents across growth, geometric growth, the block
// hand-out rules, checked creation, the failure hook and allocation failures.
#include <gtest/gtest.h>

#include <string>

#include "codec_tables.h"
#include "zor_dbuf.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;

// Drives a growable byte buffer only through its handle calls and compares every result with a
// string or a status worked out beside it. Bytes go in singly or as runs, and come out as one
// block that must be given back before the next append. The failure hook takes no handle, so its
// state is shared between buffers, which is why it is reset before and after each test.
// Registration of the platform memory has to come first, because creation and growth allocate.
class DbufTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        ZorDbufTestReset();
    }
    void TearDown() override { ZorDbufTestReset(); }

    // Uses EXPECT because gtest's ASSERT needs a void function. On failure the handle stays null,
    // which callers can assert on.
    static ZorDbufHdl Create(uint32_t init = 1024) {
        ZorDbufHdl h = nullptr;
        EXPECT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, init, &h), 0u);
        return h;
    }
    // Every byte appended so far, through get and release.
    static std::string Contents(ZorDbufHdl h) {
        uint8_t *p = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(ZorDbufGetData(h, &p, &n), 0u);
        std::string s(reinterpret_cast<char *>(p), n);
        // An empty buffer hands out null, and releasing null is an error, so the release is
        // skipped then. Otherwise it is needed, or the next append would be refused as busy.
        if (p != nullptr) EXPECT_EQ(ZorDbufReleaseData(h, p), 0u);
        return s;
    }
};

TEST_F(DbufTest, AppendsKeepOrderAcrossGeometricGrowth) {
    ZorDbufHdl h = Create(16);
    ASSERT_NE(h, nullptr);
    // Sampled after creation, so that only allocations made by the appends count against the
    // limit.
    const uint64_t allocsBefore = FakeHost::Get().AllocCalls();
    std::string expected;
    for (uint32_t i = 0; expected.size() < 200000; ++i) {
        if (i % 3 == 0) {
            const auto c = static_cast<char>('a' + i % 26);
            ASSERT_EQ(ZorDbufPstAddD(h, static_cast<uint8_t>(c)), 0u);
            expected += c;
        } else {
            // The length runs from 0 to 96, so empty runs occur too: i = 97 is not a multiple of 3
            // and gives 97 % 97 = 0, which must succeed and add nothing.
            const std::string run(i % 97, static_cast<char>('A' + i % 26));
            ASSERT_EQ(ZorDbufPstAddMultD(h, run.data(), uint32_t(run.size())), 0u);
            expected += run;
        }
    }
    EXPECT_EQ(Contents(h), expected);
    // 16 bytes doubled to 200000 and more: 14 reallocations, not one per append.
    EXPECT_LE(FakeHost::Get().AllocCalls() - allocsBefore, 15u);
    EXPECT_GT(FakeHost::Get().LiveCount(HTTP_MID_CORE), 0u);  // the codec's module id
    EXPECT_EQ(ZorDbufDelete(h), 0u);
}

TEST_F(DbufTest, AppendFromItsOwnStorageSurvivesGrowth) {
    ZorDbufHdl h = Create(4);
    // Fills the 4-byte capacity exactly, so the next append has to grow.
    ASSERT_EQ(ZorDbufPstAddMultD(h, "abcd", 4), 0u);
    uint8_t *p = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(ZorDbufGetData(h, &p, &n), 0u);
    ASSERT_EQ(ZorDbufReleaseData(h, p), 0u);
    // The source "bcd" lies in the block being replaced, and 4 + 3 bytes exceed the capacity. The
    // old storage must therefore stay readable until the run is copied.
    ASSERT_EQ(ZorDbufPstAddMultD(h, p + 1, 3), 0u);  // grows while reading its own bytes
    EXPECT_EQ(Contents(h), "abcdbcd");
    EXPECT_EQ(ZorDbufDelete(h), 0u);
}

TEST_F(DbufTest, BlockHandOutRules) {
    ZorDbufHdl h = Create();
    // Non-null and non-zero starting values show that the call itself clears both outputs.
    uint8_t *p = reinterpret_cast<uint8_t *>(1);
    uint32_t n = 7;
    ASSERT_EQ(ZorDbufGetData(h, &p, &n), 0u);  // empty: nothing handed out
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(ZorDbufReleaseData(h, p), 0u);

    EXPECT_EQ(ZorDbufPstAddMultD(h, nullptr, 0), 0u);
    EXPECT_EQ(ZorDbufPstAddMultD(h, nullptr, 5), uint32_t(ZOR_DBUF_ERR_PARAM));
    ASSERT_EQ(ZorDbufPstAddMultD(h, "xy", 2), 0u);
    ASSERT_EQ(ZorDbufGetData(h, &p, &n), 0u);
    EXPECT_EQ(ZorDbufPstAddD(h, 'z'), uint32_t(ZOR_DBUF_ERR_BUSY));  // the block stays valid
    EXPECT_EQ(ZorDbufPstAddMultD(h, "z", 1), uint32_t(ZOR_DBUF_ERR_BUSY));
    // A pointer inside the block is not accepted, and the refusal leaves the block handed out, so
    // the exact pointer still works next.
    EXPECT_NE(ZorDbufReleaseData(h, p + 1), 0u);
    EXPECT_EQ(ZorDbufReleaseData(h, p), 0u);
    EXPECT_NE(ZorDbufReleaseData(h, p), 0u);  // only once
    EXPECT_EQ(ZorDbufPstAddD(h, 'z'), 0u);
    EXPECT_EQ(Contents(h), "xyz");
    EXPECT_EQ(ZorDbufDelete(h), 0u);

    EXPECT_NE(ZorDbufPstAddD(nullptr, 'a'), 0u);
    EXPECT_NE(ZorDbufGetData(nullptr, &p, &n), 0u);
    EXPECT_NE(ZorDbufDelete(nullptr), 0u);
}

struct CreateCase {
    uint32_t unit, flags, grow, init;
    uint32_t ret;
};

TEST_F(DbufTest, CreationArgumentsAreChecked) {
    // Each failing row differs from the valid first row in one argument, so the status can be tied
    // to it.
    const CreateCase cases[] = {
        {4, 0, 1, 1024, 0},         {1, 0, 1, 1, 0},       {4, 0, 1, 0xFFFFFFFEu, ZOR_DBUF_ERR_OVERFLOW},
        {3, 0, 1, 1024, ZOR_DBUF_ERR_PARAM}, {0, 0, 1, 1024, ZOR_DBUF_ERR_PARAM},
        {8192, 0, 1, 1024, ZOR_DBUF_ERR_PARAM}, {4, 1, 1, 1024, ZOR_DBUF_ERR_PARAM},
        {4, 0, 2, 1024, ZOR_DBUF_ERR_PARAM}, {4, 0, 1, 0, ZOR_DBUF_ERR_PARAM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unit << " " << c.flags << " " << c.grow << " " << c.init);
        ZorDbufHdl h = reinterpret_cast<ZorDbufHdl>(1);
        EXPECT_EQ(ZorDbufCreate(c.unit, c.flags, c.grow, c.init, &h), c.ret);
        if (c.ret == 0) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(ZorDbufDelete(h), 0u);
        } else {
            EXPECT_EQ(h, nullptr);
        }
    }
    EXPECT_NE(ZorDbufCreate(4, 0, 1, 1024, nullptr), 0u);
}

TEST_F(DbufTest, FailureHookHitsTheNthCallOfEachOperationOnce) {
    ZorDbufHdl h = nullptr;
    ZorDbufTestFailAt(ZOR_DBUF_OP_CREATE, 1);
    EXPECT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 1024, &h), uint32_t(ZOR_DBUF_ERR_INJECTED));
    EXPECT_EQ(h, nullptr);
    h = Create();  // once only
    ASSERT_NE(h, nullptr);

    ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, 3);  // single bytes and runs count together
    // These are add calls one and two, "de" is the third and fails, and 'f' passes because the
    // hook fires once.
    EXPECT_EQ(ZorDbufPstAddD(h, 'a'), 0u);
    EXPECT_EQ(ZorDbufPstAddMultD(h, "bc", 2), 0u);
    EXPECT_EQ(ZorDbufPstAddMultD(h, "de", 2), uint32_t(ZOR_DBUF_ERR_INJECTED));
    EXPECT_EQ(ZorDbufPstAddD(h, 'f'), 0u);

    ZorDbufTestFailAt(ZOR_DBUF_OP_GET, 1);
    uint8_t *p = reinterpret_cast<uint8_t *>(1);
    uint32_t n = 9;
    EXPECT_EQ(ZorDbufGetData(h, &p, &n), uint32_t(ZOR_DBUF_ERR_INJECTED));
    EXPECT_EQ(p, nullptr);  // nothing handed out
    // The failed get must not count as a hand-out, or this append would return busy.
    EXPECT_EQ(ZorDbufPstAddD(h, 'g'), 0u);
    EXPECT_EQ(Contents(h), "abcfg");  // the injected append changed nothing

    ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, 1);
    ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, 0);  // switched off again
    EXPECT_EQ(ZorDbufPstAddD(h, 'h'), 0u);
    EXPECT_EQ(ZorDbufDelete(h), 0u);
}

// Create, grow past the first capacity and take the block: every failing allocation fails the
// scenario and leaves nothing behind.
TEST_F(DbufTest, AllocationFailuresLeakNothing) {
    zortest::AllocFailureSweep(
        [] {
            ZorDbufHdl h = nullptr;
            uint32_t ret = ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 8, &h);
            // A failed creation leaves no handle, so there is nothing to delete.
            if (ret != 0) return ret;
            const std::string run(20, 'r');
            for (int i = 0; i < 4 && ret == 0; ++i) ret = ZorDbufPstAddMultD(h, run.data(), 20);
            if (ret == 0) ret = ZorDbufPstAddD(h, '!');
            uint8_t *p = nullptr;
            uint32_t n = 0;
            if (ret == 0) ret = ZorDbufGetData(h, &p, &n);
            // Four runs of 20 and one byte make 81. Another length becomes a non-zero result, so
            // lost data cannot pass as success.
            if (ret == 0 && n != 81) ret = 99;
            // Still null when the get failed or was skipped. A block that is out goes back before
            // the buffer is deleted, also on the failing paths.
            if (p != nullptr) (void)ZorDbufReleaseData(h, p);
            (void)ZorDbufDelete(h);
            return ret;
        },
        [] {});
}

}  // namespace
