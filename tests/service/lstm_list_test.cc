// Element pools (FIFO reuse, double free, exhaustion, bookkeeping blocks) and counted lists
// (removal anywhere, and of a node that is not in the list).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"

using zortest::FakeHost;

namespace {

// These numbers identify the source file in the expected error values and log lines, 103 for the
// pools and 106 for the lists.
constexpr uint32_t kPoolFile = 103;
constexpr uint32_t kListFile = 106;

struct Elem {
    uint32_t words[3];
};

// The pool hands out addresses inside m_elems, which the fixture owns, so the vector must not be
// resized while a pool is built on it. Build may be called again only after a release.
class Pool : public ::testing::Test {
protected:
    void Build(uint32_t n, HttpMemCp *cp = &g_httpSmpSspInfo.stSysStaticMemCp) {
        m_elems.assign(n, Elem{});
        ASSERT_EQ(HttpLstmInitHttpListWithArray(cp, n, sizeof(Elem), m_elems.data(), 42, &m_pool),
                  0u);
    }
    // Runs before the vector is destroyed, and also after tests that built no pool or have already
    // released it; a null handle is accepted.
    void TearDown() override { HttpLstmReleaseHttpListWithArray(&m_pool); }
    // Takes one element and checks that the address and the index name the same array slot. If the
    // index is out of range, the address is compared with null and the vector is not read.
    uint32_t Take() {
        void *e = nullptr;
        uint32_t idx = 0;
        EXPECT_EQ(HttpLstmGetFreeElement(m_pool, &e, &idx), 0u);
        EXPECT_EQ(e, idx < m_elems.size() ? &m_elems[idx] : nullptr);
        return idx;
    }
    std::vector<Elem> m_elems;
    HttpLstmHdl m_pool = nullptr;
};

TEST_F(Pool, HandsOutInIndexOrderThenInFreeOrder) {
    Build(3);
    EXPECT_EQ(m_pool->ulParam, 42u);
    EXPECT_EQ(Take(), 0u);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(Take(), 2u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(m_pool), 3u);
    // Freed elements queue up behind one another: 1 is freed before 0 and therefore comes back
    // first, although its index is higher.
    ASSERT_EQ(HttpLstmFreeElement(m_pool, 1), 0u);
    ASSERT_EQ(HttpLstmFreeElement(m_pool, 0), 0u);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(Take(), 0u);
    // Elements may come back in an order unrelated to the one they were taken in, and the count of
    // used ones still ends at 0.
    const uint32_t order[] = {2, 0, 1};
    for (uint32_t i : order) ASSERT_EQ(HttpLstmFreeElement(m_pool, i), 0u) << i;
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(m_pool), 0u);
}

// The free queue goes from 2, 0, 3 to just 3 after two takes, then to 3, 1 once element 1 is
// freed. Picking the lowest free index would hand out 0 first and later 1 before 3.
TEST_F(Pool, RingWrapsAndKeepsFreeOrder) {
    Build(4);
    for (int i = 0; i < 4; ++i) Take();
    for (uint32_t i : {2u, 0u, 3u}) ASSERT_EQ(HttpLstmFreeElement(m_pool, i), 0u);
    EXPECT_EQ(Take(), 2u);
    EXPECT_EQ(Take(), 0u);
    ASSERT_EQ(HttpLstmFreeElement(m_pool, 1), 0u);
    EXPECT_EQ(Take(), 3u);
    EXPECT_EQ(Take(), 1u);
}

TEST_F(Pool, ExhaustionIsKindOneAndLogged) {
    Build(3);
    for (int i = 0; i < 3; ++i) Take();
    // Starts as a valid address so that the check for null proves the failed call cleared it. The
    // index is likewise replaced, by a value no element has.
    void *e = &m_elems[0];
    uint32_t idx = 0;
    EXPECT_HTTP_ERR(HttpLstmGetFreeElement(m_pool, &e, &idx), HTTP_KIND_FAILED, kPoolFile);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(idx, 0xFFFFFFFFu);
    EXPECT_TRUE(zortest::IsOnlyLine(
        FakeHost::Get().logs, 2, HTTP_LOGMOD_UTIL, kPoolFile,
        zortest::Fmt("[HTTP] Number of free elements = 0 FUNC: HttpLstmGetFreeElement ExtInfo: "
                     "pListCp = %p, pListCp->ulListElmntSize = %u",
                     static_cast<void *>(m_pool), static_cast<unsigned>(sizeof(Elem)))));
}

TEST_F(Pool, FreeRefusesOutOfRangeAllFreeAndDoubleFree) {
    Build(3);
    // Nothing in use: kind 1 before the bitmap is looked at.
    EXPECT_HTTP_ERR(HttpLstmFreeElement(m_pool, 1), HTTP_KIND_FAILED, kPoolFile);
    // All three are taken first because with nothing in use the pool answers kind 1 before it can
    // recognise a double free.
    Take(), Take(), Take();
    ASSERT_EQ(HttpLstmFreeElement(m_pool, 2), 0u);
    EXPECT_HTTP_ERR(HttpLstmFreeElement(m_pool, 2), HTTP_KIND_LSTM_DOUBLE_FREE, kPoolFile);
    // Index 3 equals the element count and is the first one outside. The next value is what a
    // failed take leaves in the index, so passing that on to a free is refused as well.
    EXPECT_HTTP_ERR(HttpLstmFreeElement(m_pool, 3), HTTP_KIND_INVALID_PARAM, kPoolFile);
    EXPECT_HTTP_ERR(HttpLstmFreeElement(m_pool, 0xFFFFFFFFu), HTTP_KIND_INVALID_PARAM, kPoolFile);
    // The refusals changed nothing: one free element, index 2, and then none.
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(m_pool), 2u);
    // Had the refused double free queued index 2 a second time, the take after this one would
    // succeed.
    EXPECT_EQ(Take(), 2u);
    void *e = nullptr;
    uint32_t idx = 0;
    EXPECT_NE(HttpLstmGetFreeElement(m_pool, &e, &idx), 0u);
    // The one line comes from the take on the empty pool; none of the refused frees has written
    // one.
    EXPECT_TRUE(FakeHost::Get().LogCount("Number of free elements") == 1) << "frees log nothing";
}

TEST_F(Pool, TakeRefusesNullArguments) {
    Build(2);
    void *e = nullptr;
    uint32_t idx = 0;
    EXPECT_HTTP_ERR(HttpLstmGetFreeElement(nullptr, &e, &idx), HTTP_KIND_INVALID_PARAM, kPoolFile);
    EXPECT_HTTP_ERR(HttpLstmGetFreeElement(m_pool, nullptr, &idx), HTTP_KIND_INVALID_PARAM,
                    kPoolFile);
    EXPECT_HTTP_ERR(HttpLstmGetFreeElement(m_pool, &e, nullptr), HTTP_KIND_INVALID_PARAM, kPoolFile);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(m_pool), 0u);
    // This function returns a count and has no room for an error, so a null pool reads as 0 used.
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(nullptr), 0u);
}

TEST_F(Pool, BookkeepingComesFromTheGivenControlAndTheArrayStays) {
    FakeHost &host = FakeHost::Get();
    // Nine elements need nine bits, one more than a single byte holds.
    Build(9);  // a bitmap of two bytes
    std::multiset<uint32_t> sizes;
    for (const auto &kv : host.Live()) {
        EXPECT_EQ(kv.second.modId, HTTP_MID_MEM);
        EXPECT_EQ(kv.second.isStatic, 1u);
        sizes.insert(kv.second.size);
    }
    // The three blocks are the control structure, nine 4-byte entries (36 bytes) and the 2-byte
    // bitmap. The element array is not among them, since the caller supplies it.
    EXPECT_EQ(sizes, (std::multiset<uint32_t>{sizeof(HttpLstmCp), 9 * 4, 2}));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Take(), static_cast<uint32_t>(i));
    // Releasing works with all nine elements still in use: the three blocks are freed and the
    // handle is set to null, which makes the second call harmless.
    HttpLstmReleaseHttpListWithArray(&m_pool);
    EXPECT_EQ(m_pool, nullptr);
    EXPECT_EQ(host.LiveCount(), 0u);
    HttpLstmReleaseHttpListWithArray(&m_pool);  // again: nothing

    // The other memory control gives blocks with static flag 0, so the same three blocks are now
    // counted under that flag.
    Build(1, &g_httpSmpSspInfo.stSysMemCp);
    EXPECT_EQ(host.LiveCount(HTTP_MID_MEM, 0), 3u);
}

TEST_F(Pool, InitRefusesBadArguments) {
    HttpMemCp *cp = &g_httpSmpSspInfo.stSysStaticMemCp;
    Elem arr[2];
    struct Row {
        HttpMemCp *cp;
        uint32_t n, size;
        void *base;
    };
    // Each row is wrong in one respect only. In the last, 0x10000 times 0x10000 is 2 to the power
    // 32, which would wrap to 0 in 32 bits and look like a tiny array.
    const Row rows[] = {
        {nullptr, 2, sizeof(Elem), arr}, {cp, 0, sizeof(Elem), arr}, {cp, 2, 0, arr},
        {cp, 2, sizeof(Elem), nullptr},  {cp, 0x10000, 0x10000, arr},  // count x size overflows
    };
    for (const Row &r : rows) {
        // A non-null start value shows whether the call writes the handle at all.
        HttpLstmHdl h = reinterpret_cast<HttpLstmHdl>(0x1);
        EXPECT_HTTP_ERR(HttpLstmInitHttpListWithArray(r.cp, r.n, r.size, r.base, 0, &h),
                        HTTP_KIND_INVALID_PARAM, kPoolFile);
        // Past the first checks (the overflow row) the out handle is cleared.
        if (r.cp != nullptr && r.n != 0 && r.size != 0 && r.base != nullptr) {
            EXPECT_EQ(h, nullptr);
        }
    }
    EXPECT_HTTP_ERR(HttpLstmInitHttpListWithArray(cp, 2, sizeof(Elem), arr, 0, nullptr),
                    HTTP_KIND_INVALID_PARAM, kPoolFile);
    // Every refusal, the overflow included, comes before the first allocation, so there is nothing
    // to undo.
    EXPECT_EQ(FakeHost::Get().AllocCalls(), 0u);
}

// Initialisation needs several blocks, so a failure at a later one must free those already taken.
// The sweep fails the allocations in turn and looks for what is left behind.
TEST(PoolSweep, InitLeaksNothingWhenAnyBlockFails) {
    Elem arr[5];
    HttpLstmHdl h = nullptr;
    zortest::AllocFailureSweep(
        [&]() -> uint32_t {
            const uint32_t ret = HttpLstmInitHttpListWithArray(&g_httpSmpSspInfo.stSysStaticMemCp,
                                                               5, sizeof(Elem), arr, 0, &h);
            if (ret != 0) {
                EXPECT_HTTP_ERR(ret, HTTP_KIND_MALLOC_FAILED, kPoolFile);
                // A failed call leaves the handle null, so the clean-up below can release it on
                // each pass without asking how the call ended.
                EXPECT_EQ(h, nullptr);
            }
            return ret;
        },
        [&] { HttpLstmReleaseHttpListWithArray(&h); });
}

// ---- counted lists ----

struct Item {
    HttpListNode node;  // first member, as every listed block has it
    int id;
};

// The nodes sit inside the fixture's own items and the list only links them, so nothing has to be
// freed afterwards. Each test starts with ids 0, 1 and 2 in that order.
class List : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            m_items[i].id = i;
            HttpListAddNode(&m_list, &m_items[i].node);
        }
    }
    // Ids from head to tail, checked against the walk from tail to head and the count.
    std::vector<int> Ids(const HttpList &l) {
        std::vector<int> fwd, back;
        for (HttpListNode *n = l.pstHead; n != nullptr; n = n->pstNext)
            fwd.push_back(reinterpret_cast<Item *>(n)->id);
        // Inserting at the front turns the backward walk round, so both walks can be compared
        // directly. A wrong pstPrev shows up even when the forward links are right.
        for (HttpListNode *n = l.pstTail; n != nullptr; n = n->pstPrev)
            back.insert(back.begin(), reinterpret_cast<Item *>(n)->id);
        EXPECT_EQ(fwd, back) << "links disagree";
        EXPECT_EQ(fwd.size(), l.ulCount);
        return fwd;
    }
    HttpList m_list{};
    Item m_items[3]{};
};

TEST_F(List, AppendsAtTheTail) {
    EXPECT_EQ(Ids(m_list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_list.pstHead, &m_items[0].node);
    EXPECT_EQ(m_list.pstTail, &m_items[2].node);
}

TEST_F(List, FirstNodeHasItsLinksCleared) {
    HttpList l{};
    // The links start as invalid addresses; if adding left them in place, a walk from this node
    // would follow them.
    Item it{{reinterpret_cast<HttpListNode *>(0x1), reinterpret_cast<HttpListNode *>(0x2)}, 7};
    l.ulCount = 5;  // no head: the count restarts at 1
    HttpListAddNode(&l, &it.node);
    EXPECT_EQ(it.node.pstPrev, nullptr);
    EXPECT_EQ(it.node.pstNext, nullptr);
    EXPECT_EQ(Ids(l), std::vector<int>{7});
}

// Adds the parameter to the existing List fixture, so the same three items are set up for each
// position.
class ListRemoval : public List, public ::testing::WithParamInterface<int> {};

TEST_P(ListRemoval, UnlinksAndClearsTheNode) {
    const int victim = GetParam();
    HttpListDelNode(&m_list, &m_items[victim].node);
    std::vector<int> want{0, 1, 2};
    // An item's id equals its position, so the victim number serves for both. Removing 1, for
    // example, must join 0 and 2.
    want.erase(want.begin() + victim);
    EXPECT_EQ(Ids(m_list), want);
    EXPECT_EQ(m_items[victim].node.pstPrev, nullptr);
    EXPECT_EQ(m_items[victim].node.pstNext, nullptr);
}

INSTANTIATE_TEST_SUITE_P(HeadMiddleTail, ListRemoval, ::testing::Values(0, 1, 2));

TEST_F(List, RemovingTheLastNodeEmptiesTheList) {
    for (Item &it : m_items) HttpListDelNode(&m_list, &it.node);
    EXPECT_EQ(m_list.pstHead, nullptr);
    EXPECT_EQ(m_list.pstTail, nullptr);
    EXPECT_EQ(m_list.ulCount, 0u);
    // The node's links are already null and the list has no head. A count lowered without a check
    // would wrap from 0 to 4294967295.
    HttpListDelNode(&m_list, &m_items[0].node);  // again, from the empty list
    EXPECT_EQ(m_list.ulCount, 0u);
    EXPECT_EQ(m_list.pstHead, nullptr);
}

// Links alone do not show that a node belongs to a list. A loose node has two null links, like the
// only node of a list, and foreign[0] has a null pstPrev, like a head; trusting that would empty
// m_list or move its head into the other list.
TEST_F(List, NodeNotInTheListLeavesItUnchanged) {
    HttpList other{};
    Item foreign[2]{};
    HttpListAddNode(&other, &foreign[0].node);
    HttpListAddNode(&other, &foreign[1].node);
    Item loose{};
    // This one has been in the list and left it, unlike loose, which was never added.
    Item removed{};
    HttpListAddNode(&m_list, &removed.node);
    HttpListDelNode(&m_list, &removed.node);

    // Copied after the extra node has been added and removed again, so the reference state is the
    // three original items.
    const HttpList before = m_list;
    const HttpList otherBefore = other;
    for (HttpListNode *n : {&loose.node, &removed.node, &foreign[0].node, &foreign[1].node}) {
        HttpListDelNode(&m_list, n);
        EXPECT_EQ(m_list.pstHead, before.pstHead);
        EXPECT_EQ(m_list.pstTail, before.pstTail);
        EXPECT_EQ(m_list.ulCount, before.ulCount);
    }
    EXPECT_EQ(Ids(m_list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(other.pstHead, otherBefore.pstHead);
    EXPECT_EQ(other.pstTail, otherBefore.pstTail);
    EXPECT_EQ(other.ulCount, 2u);
    EXPECT_EQ(foreign[0].node.pstNext, &foreign[1].node) << "the other list keeps its links";
}

TEST_F(List, CountAtZeroStaysAndIsNoticedBehindTheSwitch) {
    FakeHost &host = FakeHost::Get();
    m_list.ulCount = 0;  // a count that went wrong
    // The node is unlinked although the count is wrong; only the decrement is skipped, so the
    // count does not wrap.
    HttpListDelNode(&m_list, &m_items[2].node);
    EXPECT_EQ(m_list.ulCount, 0u);
    EXPECT_TRUE(host.dbg.empty()) << "only with the maintenance-print switch";

    // The same situation is now reported, because the switch is on. The first removal printed
    // nothing, so the expected line is the only one.
    g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_MAINT_PRINT;
    HttpListDelNode(&m_list, &m_items[1].node);
    EXPECT_EQ(m_list.ulCount, 0u);
    EXPECT_TRUE(zortest::IsOnlyLine(
        host.dbg, 2, HTTP_LOGMOD_CM, kListFile,
        zortest::Fmt("[HTTP] Negative ulCount. FUNC: HttpListDelNode, ExtInfo: pstList=%p, "
                     "pstNode=%p, ulCount=0",
                     static_cast<void *>(&m_list), static_cast<void *>(&m_items[1].node))));
    // Both removals took effect, leaving item 0 as head and tail at once.
    EXPECT_EQ(m_list.pstHead, &m_items[0].node);
    EXPECT_EQ(m_list.pstTail, &m_items[0].node);
}

TEST_F(List, CountAtItsTopStaysAndIsLogged) {
    // One more would wrap the count to 0 and make a filled list look empty. The node is still
    // linked at the tail, and the count keeps its highest value.
    m_list.ulCount = 0xFFFFFFFFu;
    Item extra{};
    extra.id = 3;
    HttpListAddNode(&m_list, &extra.node);
    EXPECT_EQ(m_list.ulCount, 0xFFFFFFFFu);
    // The ends and the back link are checked directly, since Ids would compare four nodes with a
    // count that no longer matches.
    EXPECT_EQ(m_list.pstTail, &extra.node);
    EXPECT_EQ(extra.node.pstPrev, &m_items[2].node);
    EXPECT_TRUE(zortest::IsOnlyLine(
        FakeHost::Get().logs, 2, HTTP_LOGMOD_CM, kListFile,
        zortest::Fmt("[HTTP] UINT32 Roll Backed. FUNC: HttpListAddNode, ExtInfo: pstList=%p, "
                     "pstNode=%p, ulCount=4294967295.",
                     static_cast<void *>(&m_list), static_cast<void *>(&extra.node))));
}

}  // namespace
