// Buffer memory: page arithmetic, growth and own pages, reference counts, the FATAL release and
// the pages the host sees. Word-size facts come from the build: the first page's head is
// HttpMmFirstPageOverhead() (48 on 32-bit), the link word of a page is a pointer, and blocks are
// rounded to alignof(void*).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"

using zortest::FakeHost;

namespace {

// Exercises a memory that hands out blocks from host pages and frees them all together when the
// last reference goes. Tests create it through the user or the inner call, take blocks through the
// control's function pointer, and compare used and free sizes with the pages recorded by the fake
// host. Sizes are computed from the head, link and alignment constants so that they hold on 32-bit
// and 64-bit builds. Failures are read back from the memory's last error, while calls that return
// a code carry file number 102. The fixture releases whatever a test leaves behind.
constexpr uint32_t kFile = 102;
const uint32_t kHead = HttpMmFirstPageOverhead();
constexpr uint32_t kLink = sizeof(void *);
constexpr uint32_t kAlign = alignof(void *);

// Rounds up to the next multiple of the alignment, which must be a power of two for the mask to
// work. With 8, a request of 9 becomes (9 + 7) & ~7 = 16.
constexpr uint32_t Round(uint32_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

bool AllZero(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

// Sizes of the host blocks of module 9 that are live, in the ledger's order.
std::multiset<uint32_t> PageSizes() {
    // A multiset, because several pages may have the same size and each must count.
    std::multiset<uint32_t> out;
    for (const auto &kv : FakeHost::Get().Live())
        if (kv.second.modId == HTTP_MID_MEM) out.insert(kv.second.size);
    return out;
}

TEST(BufMemLayout, FirstPageHeadIsFortyEightBytesOnThirtyTwoBit) {
    if (sizeof(void *) == 4) {
        EXPECT_EQ(kHead, 48u);
    }
    // Keeps the first block behind the head aligned.
    EXPECT_EQ(kHead % kAlign, 0u);
    // The head has to hold the memory control, its state block and the page's link word.
    EXPECT_GE(kHead, sizeof(HttpMemCp) + sizeof(HttpBufMemCb) + sizeof(void *));
}

// Owns one memory through m_cp. A release clears the handle, so a test may release early and the
// tear-down then does nothing.
class BufMem : public ::testing::Test {
protected:
    void Create(uint32_t init, uint32_t grow) {
        ASSERT_EQ(HttpApiMmUsrCreateBufMem(init, grow, &m_cp), 0u);
        ASSERT_NE(m_cp, nullptr);
    }
    void TearDown() override {
        if (m_cp != nullptr) {
            EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&m_cp), 0u);
        }
    }
    // The context pointer of the control leads to the memory's state, which some tests read or
    // change directly.
    HttpBufMemCb &Cb() { return *static_cast<HttpBufMemCb *>(m_cp->pvCtx); }
    // Goes through the function pointer, as users of the control do.
    uint8_t *Alloc(uint32_t n) { return static_cast<uint8_t *>(m_cp->pfnAlloc(m_cp, n)); }
    uint32_t Used() { return HttpApiMmGetBufMemUsedSize(m_cp); }
    uint32_t Free() { return HttpApiMmGetBufMemFreeSize(m_cp); }
    uint32_t LastErr() {
        uint32_t ref = 0, usr = 0, err = 0;
        EXPECT_EQ(HttpApiMmGetLastInfo(m_cp, &ref, &usr, &err), 0u);
        return err;
    }
    HttpMemCp *m_cp = nullptr;
};

TEST_F(BufMem, CreationTakesOnePageAndOneUserReference) {
    Create(kHead + 64, 128);
    // The control and its state lie inside the first page, so creation costs exactly one host
    // block.
    EXPECT_EQ(PageSizes(), std::multiset<uint32_t>{kHead + 64});
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_MEM, 0), 1u);
    EXPECT_EQ(m_cp->pfnAlloc, HttpMmBufMemAlloc);
    EXPECT_EQ(m_cp->pfnFree, HttpMmBufMemFree);
    uint32_t ref = 9, usr = 9, err = 9;
    ASSERT_EQ(HttpApiMmGetLastInfo(m_cp, &ref, &usr, &err), 0u);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(usr, 1u);
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(Used(), 0u);
    EXPECT_EQ(Free(), 64u);
    // The stored growth length leaves out the link word: with 8-byte pointers it is 128 - 8 = 120
    // usable bytes.
    EXPECT_EQ(Cb().ulGrowPageLen, 128u - kLink);
}

// Each row gives a flag and the expected pair of internal and user counts.
TEST_F(BufMem, InnerCreationTakesTheReferenceAsked) {
    const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> rows[] = {
        {1, {0, 1}}, {0, {1, 0}}, {7, {1, 0}}};  // any flag other than 1 is internal
    for (const auto &r : rows) {
        HttpMemCp *cp = nullptr;
        ASSERT_EQ(HttpMmInnerCreateBufMem(256, 256, r.first, &cp), 0u);
        uint32_t ref = 0, usr = 0, err = 0;
        ASSERT_EQ(HttpApiMmGetLastInfo(cp, &ref, &usr, &err), 0u);
        EXPECT_EQ(std::make_pair(ref, usr), r.second) << "flag " << r.first;
        // The release must name the kind of reference that was taken. Flag 7 was counted as
        // internal, so it is released with 0.
        EXPECT_EQ(HttpMmInnerReleaseBufMem(r.first == 1 ? 1 : 0, &cp), 0u);
        EXPECT_EQ(cp, nullptr);
    }
}

// With 8-byte alignment the requests of 1 and 9 bytes take 8 and 16. That makes 24 used, 40 of the
// 64 still free, and the second block 8 bytes behind the first.
TEST_F(BufMem, BlocksAreRoundedZeroedAndContiguous) {
    Create(kHead + 64, 128);
    uint8_t *a = Alloc(1);
    uint8_t *b = Alloc(kAlign + 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kAlign, 0u);
    EXPECT_EQ(b - a, static_cast<ptrdiff_t>(kAlign));
    EXPECT_TRUE(AllZero(a, kAlign)) << "the host poisons; the memory must zero";
    EXPECT_TRUE(AllZero(b, 2 * kAlign));
    EXPECT_EQ(Used(), 3 * kAlign);
    EXPECT_EQ(Free(), 64 - 3 * kAlign);
    EXPECT_EQ(PageSizes().size(), 1u);
}

TEST_F(BufMem, ExactFitStaysInThePageAndTheNextRequestOpensAGrowthPage) {
    Create(kHead + 64, 128);
    uint8_t *all = Alloc(64);
    ASSERT_NE(all, nullptr);
    // The usable area starts right behind the head, so a request for all 64 bytes begins there and
    // needs no second page.
    EXPECT_EQ(all, reinterpret_cast<uint8_t *>(m_cp) + kHead);
    EXPECT_EQ(Free(), 0u);
    EXPECT_EQ(PageSizes().size(), 1u);
    std::memset(all, 0x11, 64);  // the whole area is the caller's

    uint8_t *next = Alloc(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(PageSizes(), (std::multiset<uint32_t>{kHead + 64, 128}));
    // A new page loses its link word and then the rounded block: with 8-byte words, 128 - 8 - 8 =
    // 112.
    EXPECT_EQ(Free(), 128 - kLink - kAlign);
    EXPECT_EQ(Used(), 64 + kAlign);
    EXPECT_EQ(LastErr(), 0u);
    // The block sits right behind the new page's link word.
    const auto page = reinterpret_cast<uintptr_t>(Cb().pstPageList);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next), page + kLink);
}

// With 8-byte alignment the first page has 32 bytes and 8 are taken, leaving 24. The request of 25
// rounds to 32 and opens a growth page.
TEST_F(BufMem, AGrowthPageAbandonsTheRestOfTheOldPage) {
    Create(kHead + 4 * kAlign, 64);
    ASSERT_NE(Alloc(kAlign), nullptr);  // 3 * kAlign left
    uint8_t *big = Alloc(3 * kAlign + 1);
    ASSERT_NE(big, nullptr);
    const uint32_t bigLen = Round(3 * kAlign + 1);
    // The abandoned bytes count as used: 8 taken, 24 left behind and 32 in the new page make 64.
    EXPECT_EQ(Used(), kAlign + 3 * kAlign + bigLen);
    EXPECT_EQ(Free(), 64 - kLink - bigLen);
    // A small request now comes from the growth page: the first page is never returned to.
    uint8_t *small = Alloc(1);
    EXPECT_EQ(small, big + bigLen);
}

// A first page of just the head is accepted. It has no room for blocks, so the first request opens
// a growth page.
TEST_F(BufMem, MinimumFirstPageHasNoArea) {
    Create(kHead, 64);
    EXPECT_EQ(Free(), 0u);
    uint8_t *p = Alloc(4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PageSizes(), (std::multiset<uint32_t>{kHead, 64}));
    EXPECT_EQ(Used(), Round(4));
}

// A block that would not fit even in an empty growth page gets a page of its own, and small
// requests go on filling the current page.
TEST_F(BufMem, OversizeBlockGetsItsOwnPageAndTheCurrentPageStays) {
    // The message model's 512-byte pages and a 600-byte request-URI.
    Create(512, 512);
    uint8_t *first = Alloc(16);
    ASSERT_NE(first, nullptr);
    const uint32_t freeBefore = Free();
    const uint32_t usedBefore = Used();

    uint8_t *big = Alloc(600);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(LastErr(), 0u);
    EXPECT_TRUE(AllZero(big, 600));
    std::memset(big, 0x22, 600);  // the whole block is the caller's (ASan checks the page)
    // The own page is cut to size: 600 bytes plus the link word, 608 with 8-byte pointers.
    EXPECT_EQ(PageSizes(), (std::multiset<uint32_t>{512, Round(600) + kLink}));
    EXPECT_EQ(Free(), freeBefore) << "the current page stays current";
    EXPECT_EQ(Used(), usedBefore + Round(600));
    EXPECT_EQ(Alloc(16), first + 16) << "the next small block comes from the current page";

    // A 2 KB Cookie line, then a normal growth page: all three are chained.
    ASSERT_NE(Alloc(2048), nullptr);
    // One byte more than is left forces a new page, yet still fits an ordinary growth page, so its
    // size is the usual 512.
    ASSERT_NE(Alloc(Free() + 1), nullptr);
    EXPECT_EQ(PageSizes(), (std::multiset<uint32_t>{512, Round(600) + kLink, 2048 + kLink, 512}));
    EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&m_cp), 0u);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u) << "every page goes with the memory";
}

// The largest value already wraps when it is rounded up. The second is a multiple of the
// alignment, so it survives rounding and wraps when the link word is added. Without the check, a
// tiny page would be taken for a huge request.
TEST_F(BufMem, UnrepresentableSizeIs601AndNothingIsAsked) {
    Create(kHead + 64, 128);
    const uint32_t usedBefore = Used();
    const uint64_t calls = FakeHost::Get().AllocCalls();
    // Neither survives rounding plus a link word in 32 bits.
    for (uint32_t n : {0xFFFFFFFFu, 0u - kAlign}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Alloc(n), nullptr);
        EXPECT_EQ(LastErr(), static_cast<uint32_t>(HTTP_KIND_BUFMEM_TOO_BIG));
    }
    // Refused before the host is asked, so the call count stands still.
    EXPECT_EQ(FakeHost::Get().AllocCalls(), calls);
    EXPECT_EQ(Used(), usedBefore);
    EXPECT_EQ(Free(), 64u);
    // The next successful request clears the last error.
    ASSERT_NE(Alloc(8), nullptr);
    EXPECT_EQ(LastErr(), 0u);
}

// A growth page holds less than 128 bytes, so 32 goes to a growth page and 1000 to an own page.
// Both paths must leave position, page list and counters unchanged when the host has no memory.
TEST_F(BufMem, PageThatCannotBeHadIs602AndLeavesTheMemoryAsItWas) {
    FakeHost &host = FakeHost::Get();
    for (uint32_t n : {32u, 1000u}) {  // a growth page, then an own page
        SCOPED_TRACE(n);
        Create(kHead + 16, 128);
        uint8_t *const cur = Cb().pucCurPos;
        void *const pages = Cb().pstPageList;
        // Set after creation, so that the page for the next block is the one that fails.
        host.FailAllocAt(1);
        EXPECT_EQ(Alloc(n), nullptr);
        EXPECT_EQ(LastErr(), static_cast<uint32_t>(HTTP_KIND_BUFMEM_NO_PAGE));
        EXPECT_EQ(Cb().pucCurPos, cur);
        EXPECT_EQ(Cb().pstPageList, pages);
        EXPECT_EQ(Used(), 0u);
        EXPECT_EQ(Free(), 16u);
        EXPECT_EQ(PageSizes().size(), 1u);
        // The same request succeeds once the host has memory again, so the failure left the memory
        // usable.
        ASSERT_NE(Alloc(n), nullptr);
        EXPECT_EQ(LastErr(), 0u);
        ASSERT_EQ(HttpApiMmUsrReleaseBufMem(&m_cp), 0u);
    }
}

TEST_F(BufMem, ZeroSizeGivesNullAndChangesNothing) {
    Create(kHead + 64, 128);
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(Used(), 0u);
    EXPECT_EQ(Free(), 64u);
    // The block stays counted after its free; space comes back only when the whole memory is
    // released.
    m_cp->pfnFree(Alloc(8));  // a page memory frees nothing one by one
    EXPECT_EQ(Used(), Round(8));
}

// A record and its strings taken in one step lie where the separate allocations put them, and
// leave the page's counters as those would; the room check refuses a page that is too short
// and a source text that overlaps the bytes to be taken.
TEST_F(BufMem, BlocksTakenTogetherLieWhereSeparateAllocationsPutThem) {
    struct Rec {
        uint32_t a;
        void *p;
    };
    const uint8_t name[] = "Name", value[] = "a-longer-value";
    // The total is one rounded record and two strings, each with its string record in front of its
    // bytes.
    const uint64_t total = HttpMmBlockLen(sizeof(Rec)) + HttpMmStringLen(4) + HttpMmStringLen(14);

    // Offsets from the first free byte: the two memories need not lie at the same address.
    Create(kHead + 256, 256);
    const uint8_t *pucStart = Cb().pucCurPos;
    // The offsets are noted as numbers because this memory is released before the second one is
    // built.
    const ptrdiff_t lRec = Alloc(sizeof(Rec)) - pucStart;
    const ptrdiff_t lStr = Alloc(sizeof(HttpSmString)) - pucStart;
    const ptrdiff_t lName = Alloc(4) - pucStart;
    const ptrdiff_t lValStr = Alloc(sizeof(HttpSmString)) - pucStart;
    const ptrdiff_t lVal = Alloc(14) - pucStart;
    const uint32_t ulUsed = Used(), ulFree = Free();
    ASSERT_EQ(HttpApiMmUsrReleaseBufMem(&m_cp), 0u);

    Create(kHead + 256, 256);
    pucStart = Cb().pucCurPos;
    HttpBufMemCb *const pstCb = HttpMmPageOf(m_cp);
    ASSERT_EQ(pstCb, &Cb());
    // The room check also takes the start and end of the source text, since the text must not lie
    // in the bytes about to be handed out.
    ASSERT_TRUE(HttpMmPageRoom(pstCb, total, name, name + 4));
    // Reserves the whole length at once. The parts must then be cut off in the same order as the
    // separate allocations above, or the offsets would not match.
    HttpMmRun run = HttpMmPageReserve(pstCb, total);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(HttpMmRunRecord<Rec>(&run)) - pucStart, lRec);
    HttpSmString *const pstName = HttpMmRunString(&run, name, name + 4);
    HttpSmString *const pstValue = HttpMmRunString(&run, value, value + 14);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(pstName) - pucStart, lStr);
    EXPECT_EQ(pstName->pucData - pucStart, lName);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(pstValue) - pucStart, lValStr);
    EXPECT_EQ(pstValue->pucData - pucStart, lVal);
    EXPECT_EQ(std::memcmp(pstValue->pucData, value, 14), 0);
    EXPECT_EQ(pstValue->ulLength, 14u);
    EXPECT_EQ(Used(), ulUsed);
    EXPECT_EQ(Free(), ulFree);

    // One byte more than the page has left is refused, even though the source text lies elsewhere.
    EXPECT_FALSE(HttpMmPageRoom(pstCb, Free() + 1u, name, name + 4));
    // Here the run's position is the first free byte. A source at bytes 8 to 12 lies inside the 16
    // to be taken and is refused, while one that starts at byte 16, just behind them, is accepted.
    EXPECT_FALSE(HttpMmPageRoom(pstCb, 16, run.pucAt + 8, run.pucAt + 12));
    EXPECT_TRUE(HttpMmPageRoom(pstCb, 16, run.pucAt + 16, run.pucAt + 20));
    // Another memory control over the same context is not page memory.
    HttpMemCp stOther = {&Cb(), [](HttpMemCp *, uint32_t) -> void * { return nullptr; }, nullptr};
    EXPECT_EQ(HttpMmPageOf(&stOther), nullptr);
    EXPECT_EQ(HttpMmPageOf(nullptr), nullptr);
}

TEST_F(BufMem, UserReferencesCountUpAndTheLastReleaseFreesEverything) {
    Create(kHead + 32, 64);
    // The first page has 32 bytes, too few for 40. With 8-byte words a growth page has 56 and
    // keeps 16 after one block, so each request opens another page and the total is six.
    for (int i = 0; i < 5; ++i) ASSERT_NE(Alloc(40), nullptr);  // a growth page each
    EXPECT_EQ(PageSizes().size(), 6u);

    HttpMemCp *copy = nullptr;
    ASSERT_EQ(HttpApiMmUsrRefCopyBufMem(m_cp, &copy), 0u);
    // A copy is the same pointer with a higher count, not a second memory.
    EXPECT_EQ(copy, m_cp);
    uint32_t ref = 0, usr = 0, err = 0;
    ASSERT_EQ(HttpApiMmGetLastInfo(m_cp, &ref, &usr, &err), 0u);
    EXPECT_EQ(usr, 2u);
    EXPECT_EQ(ref, 0u);

    ASSERT_EQ(HttpApiMmUsrReleaseBufMem(&copy), 0u);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(PageSizes().size(), 6u);
    ASSERT_EQ(HttpApiMmUsrReleaseBufMem(&m_cp), 0u);
    EXPECT_EQ(m_cp, nullptr);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

// The two kinds are counted apart, and the pages go only when both counts are zero. Creation and
// one copy make two internal references, and the other copy makes one user reference.
TEST_F(BufMem, InternalAndUserReferencesBothKeepTheMemory) {
    ASSERT_EQ(HttpMmInnerCreateBufMem(256, 256, 0, &m_cp), 0u);
    HttpMemCp *user = nullptr;
    ASSERT_EQ(HttpMmInnerCopyRefBufMem(1, m_cp, &user), 0u);
    HttpMemCp *inner = nullptr;
    ASSERT_EQ(HttpMmInnerCopyRefBufMem(0, m_cp, &inner), 0u);
    EXPECT_EQ(Cb().ulNoOfRef, 2u);
    EXPECT_EQ(Cb().ulNoOfUsrRef, 1u);
    EXPECT_EQ(HttpMmInnerReleaseBufMem(0, &inner), 0u);
    EXPECT_EQ(HttpMmInnerReleaseBufMem(0, &m_cp), 0u);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 1u) << "the user reference still holds it";
    EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&user), 0u);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

TEST_F(BufMem, CopyOfAFullUserCountIsRefused) {
    Create(256, 256);
    // Forces the count to its maximum. One more reference would wrap it to 0, and the memory could
    // then be freed while still in use.
    Cb().ulNoOfUsrRef = 0xFFFFFFFFu;
    HttpMemCp *copy = m_cp;
    EXPECT_HTTP_ERR(HttpApiMmUsrRefCopyBufMem(m_cp, &copy), HTTP_KIND_OVERFLOW, kFile);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Cb().ulNoOfUsrRef, 0xFFFFFFFFu);
    // Puts back the real count, so that the tear-down's single release frees the memory.
    Cb().ulNoOfUsrRef = 1;
}

// Releasing a reference that was never taken must not free pages others still hold. The call
// returns an error, logs one line and leaves the counts alone.
TEST_F(BufMem, ReleaseOfACountAlreadyZeroIsFatalAndFreesNothing) {
    Create(256, 256);
    FakeHost &host = FakeHost::Get();
    for (uint32_t flag : {0u, 2u}) {  // no internal reference; a flag that is neither
        SCOPED_TRACE(flag);
        host.logs.clear();
        // A separate handle takes the clearing, so that m_cp stays valid for the next round and
        // for the tear-down.
        HttpMemCp *handle = m_cp;
        EXPECT_HTTP_ERR(HttpMmInnerReleaseBufMem(flag, &handle), HTTP_KIND_BUFMEM_BAD_RELEASE, kFile);
        EXPECT_EQ(handle, nullptr) << "the handle is cleared in every case";
        EXPECT_EQ(host.LiveCount(), 1u);
        EXPECT_TRUE(zortest::IsOnlyLine(
            host.logs, 2, HTTP_LOGMOD_UTIL, kFile,
            zortest::Fmt("[HTTP] FUNC: HttpMmInnerReleaseBufMem, Error ulNoOfRef=[0], it is a "
                         "FATAL Error, please contact the developer!!! ulNoOfUsrRef=[1], "
                         "pstBufMemCb=[%p], bIsUser=[%u].",
                         m_cp->pvCtx, flag)));
    }
    EXPECT_EQ(Cb().ulNoOfUsrRef, 1u);
}

TEST_F(BufMem, RefusesBadArguments) {
    // A value that is not null, so the checks for null prove that the refused calls cleared it. It
    // is never dereferenced.
    HttpMemCp *out = reinterpret_cast<HttpMemCp *>(0x1);
    EXPECT_HTTP_ERR(HttpApiMmUsrCreateBufMem(256, 256, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmUsrCreateBufMem(kHead - 1, 256, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<HttpMemCp *>(0x1);
    // A growth page of just its link word would have no room for a block, so that size is refused.
    EXPECT_HTTP_ERR(HttpApiMmUsrCreateBufMem(256, kLink, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(out, nullptr);
    EXPECT_HTTP_ERR(HttpMmInnerCreateBufMem(kHead - 1, 256, 0, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(FakeHost::Get().AllocCalls(), 0u);

    // A control with the right functions but no context: the calls must notice the missing state
    // instead of following a null pointer.
    HttpMemCp stateless{nullptr, HttpMmBufMemAlloc, HttpMmBufMemFree};
    HttpMemCp *statelessHandle = &stateless;
    HttpMemCp *nullHandle = nullptr;
    EXPECT_HTTP_ERR(HttpApiMmUsrReleaseBufMem(nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmUsrReleaseBufMem(&nullHandle), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmUsrReleaseBufMem(&statelessHandle), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmUsrRefCopyBufMem(nullptr, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmUsrRefCopyBufMem(&stateless, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(HttpApiMmGetBufMemUsedSize(nullptr), 0u);
    EXPECT_EQ(HttpApiMmGetBufMemFreeSize(&stateless), 0u);
    EXPECT_EQ(stateless.pfnAlloc(&stateless, 8), nullptr);

    Create(256, 256);
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_HTTP_ERR(HttpApiMmUsrRefCopyBufMem(m_cp, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmGetLastInfo(nullptr, &a, &b, &c), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmGetLastInfo(&stateless, &a, &b, &c), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmGetLastInfo(m_cp, nullptr, &b, &c), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmGetLastInfo(m_cp, &a, nullptr, &c), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiMmGetLastInfo(m_cp, &a, &b, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
}

// Runs creation and growth under the failure sweep. The handle lives outside both callbacks, so
// the second can release what the first built before it failed.
TEST(BufMemSweep, CreationAndGrowthLeakNothingWhenAnyPageFails) {
    HttpMemCp *cp = nullptr;
    zortest::AllocFailureSweep(
        [&]() -> uint32_t {
            uint32_t ret = HttpApiMmUsrCreateBufMem(kHead + 32, 128, &cp);
            if (ret != 0) {
                EXPECT_EQ(cp, nullptr);
                EXPECT_HTTP_ERR(ret, HTTP_KIND_MALLOC_FAILED, kFile);
                return ret;
            }
            // With 8-byte words, 16 fits the first page's 32 bytes, each 100 needs a growth page
            // of its own because only 16 of 120 remain, and 300 gets an own page. That is four
            // host pages with the first.
            for (uint32_t n : {16u, 100u, 100u, 300u}) {  // growth pages and an own page
                if (cp->pfnAlloc(cp, n) == nullptr) return HTTP_KIND_BUFMEM_NO_PAGE;
            }
            return 0;
        },
        [&] {
            // The handle is still null when creation itself failed, and then there is nothing to
            // release.
            if (cp != nullptr) {
                EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&cp), 0u);
            }
        });
}

}  // namespace
