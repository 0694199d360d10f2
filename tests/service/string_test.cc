// Reference-counted strings (sharing, release, fill bounds, combine, the context-hook variants)
// and plain strings (deep copies whose bytes belong to a memory control).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"

using zortest::FakeHost;
using zortest::LockMode;

namespace {

// Drives the string calls directly and checks three things after each: the returned code, the
// fields of the string, and what the shared FakeHost recorded of blocks, allocation calls, hooks
// and log lines. Exact block and call counts hold only if the host starts a test empty, so a test
// frees what it made. Reference-counted handles are cleared by release, so tests keep a second
// pointer when they must look at the string afterwards. Out parameters often start with a made-up
// pointer such as 0x1, which shows whether a call wrote to them. Failures are forced by arming the
// host to refuse a chosen allocation.
constexpr uint32_t kFile = 101;
// Ten bytes used as plain data: every call passes its own length, so the literal's terminator is
// not counted. Several tests cast the const away to fill a record's pointer, and such a record may
// only serve as a source, because writing to a string literal is undefined.
const auto *kText = reinterpret_cast<const uint8_t *>("0123456789");

// Takes the length from the record, because the bytes carry no terminator, and embedded zero bytes
// must survive the comparison.
std::string Bytes(HttpRefStrHdl s) {
    return std::string(reinterpret_cast<const char *>(s->pucData), s->ulLength);
}
std::string Bytes(const HttpSmString &s) {
    return std::string(reinterpret_cast<const char *>(s.pucData), s.ulLength);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed creation
// is therefore reported and the test goes on with whatever handle came back. The caller owns the
// one count.
HttpRefStrHdl Make(const char *text) {
    HttpRefStrHdl h = nullptr;
    EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(std::strlen(text)),
                                       reinterpret_cast<const uint8_t *>(text), &h),
              0u);
    return h;
}

// ---- reference-counted strings ----

TEST(RefString, CreationCopiesTheBytesIntoOneSystemBlock) {
    HttpRefStrHdl h = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 10, kText, &h), 0u);
    EXPECT_EQ(Bytes(h), "0123456789");
    EXPECT_EQ(h->iRefCnt, 1);
    EXPECT_EQ(h->pstMemCp, &g_httpSmpSspInfo.stSysMemCp);
    // The bytes start right behind the header, so a single free gives back both.
    EXPECT_EQ(h->pucData, reinterpret_cast<uint8_t *>(h + 1));
    // Looked up by the handle itself, so the header must be the start of the host's block. The
    // entry must not be read after the release below.
    const zortest::Block &b = FakeHost::Get().Live().at(h);
    EXPECT_EQ(b.modId, HTTP_MID_MEM);
    EXPECT_EQ(b.isStatic, 0u);
    // Header plus exactly the 10 bytes asked for: no room is added for a terminator.
    EXPECT_EQ(b.size, sizeof(RefString) + 10);
    EXPECT_EQ(HttpApiSmGetDataFromRefString(h), h->pucData);
    EXPECT_EQ(HttpApiSmGetLenFromRefString(h), 10u);
    HttpApiSmReleaseRefString(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

TEST(RefString, WithoutDataTheBytesAreZero) {
    HttpRefStrHdl h = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 64, nullptr, &h), 0u);
    EXPECT_EQ(Bytes(h), std::string(64, '\0')) << "never old heap contents";
    HttpApiSmReleaseRefString(&h);
}

// A length of 0 is a valid string here even though a source pointer is given, while the plain
// strings' create call refuses it.
TEST(RefString, LengthZeroHasNoDataAndCountOne) {
    HttpRefStrHdl h = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 0, kText, &h), 0u);
    EXPECT_EQ(h->ulLength, 0u);
    EXPECT_EQ(h->pucData, nullptr);
    EXPECT_EQ(h->iRefCnt, 1);
    HttpApiSmReleaseRefString(&h);
}

TEST(RefString, CreationRefusesWhatCannotBeAllocated) {
    FakeHost &host = FakeHost::Get();
    // The smallest length whose block size no longer fits 32 bits: header plus maxLen is exactly
    // 2^32, which would wrap to 0. With a 16-byte header that is 0xFFFFFFF0.
    const uint32_t maxLen = static_cast<uint32_t>(0x100000000ull - sizeof(RefString));
    if (sizeof(void *) == 4) {
        EXPECT_EQ(maxLen, 0xFFFFFFF0u);
    }
    HttpRefStrHdl h = reinterpret_cast<HttpRefStrHdl>(0x1);
    EXPECT_HTTP_ERR(HttpApiSmCreateRefString(nullptr, 1, kText, nullptr), HTTP_KIND_INVALID_PARAM,
                    kFile);
    EXPECT_HTTP_ERR(HttpApiSmCreateRefString(nullptr, maxLen, nullptr, &h),
                    HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(h, nullptr);
    EXPECT_HTTP_ERR(HttpApiSmCreateRefString(nullptr, 0xFFFFFFFFu, nullptr, &h),
                    HTTP_KIND_INVALID_PARAM, kFile);
    // All three refusals came from checking the arguments. A wrapped size would have shown up here
    // as a small allocation that succeeded.
    EXPECT_EQ(host.AllocCalls(), 0u);
    // One byte less fits a 32-bit size and is asked of the host, which fails it here.
    host.FailAllocAt(1);
    EXPECT_HTTP_ERR(HttpApiSmCreateRefString(nullptr, maxLen - 1, nullptr, &h),
                    HTTP_KIND_MALLOC_FAILED, kFile);
    // The host counts the call it failed, which proves that maxLen - 1 passed the length check.
    EXPECT_EQ(host.AllocCalls(), 1u);
    EXPECT_EQ(h, nullptr);
}

TEST(RefString, SharedCopiesAreFreedAtTheLastRelease) {
    HttpRefStrHdl a = Make("shared");
    HttpRefStrHdl b = nullptr, c = nullptr;
    ASSERT_EQ(HttpApiSmCopyRefString(a, &b), 0u);
    ASSERT_EQ(HttpApiSmCopyRefString(b, &c), 0u);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
    EXPECT_EQ(a->iRefCnt, 3);
    // Release clears the handle it is given, so the count can only be read later through this
    // extra pointer, which owns no count of its own.
    HttpRefStrHdl keep = a;
    HttpApiSmReleaseRefString(&a);
    HttpApiSmReleaseRefString(&a);  // cleared by the first release: nothing happens
    // Three counts less one: the second release of the same handle saw null and took nothing from
    // b and c.
    EXPECT_EQ(keep->iRefCnt, 2);
    HttpApiSmReleaseRefString(&b);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 1u);
    HttpApiSmReleaseRefString(&c);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
    // A null pointer to the handle is accepted too, not just a null handle.
    HttpApiSmReleaseRefString(nullptr);
}

TEST(RefString, CopyRefusesNullAndFullCounts) {
    HttpRefStrHdl h = Make("x");
    HttpRefStrHdl out = reinterpret_cast<HttpRefStrHdl>(0x1);
    EXPECT_HTTP_ERR(HttpApiSmCopyRefString(h, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiSmCopyRefString(nullptr, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(out, nullptr);
    // The count is signed. One more on 0x7FFFFFFF would overflow, and the negative values stand
    // for a count that is already broken.
    for (int32_t count : {0x7FFFFFFF, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        h->iRefCnt = count;
        // Set to a real handle before each call, so that null afterwards proves the refused copy
        // cleared it.
        out = h;
        EXPECT_HTTP_ERR(HttpApiSmCopyRefString(h, &out), HTTP_KIND_INVALID_PARAM, kFile);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(h->iRefCnt, count);
    }
    // The last count that may still be shared: it goes up to 0x7FFFFFFF, which the loop above
    // showed to be refused.
    h->iRefCnt = 0x7FFFFFFE;
    EXPECT_EQ(HttpApiSmCopyRefString(h, &out), 0u);
    EXPECT_EQ(h->iRefCnt, 0x7FFFFFFF);
    // The forced counts match no real holders, so the count goes back to 1 for the single release
    // to free the block. After that, out still points at freed memory and must not be used.
    h->iRefCnt = 1;
    HttpApiSmReleaseRefString(&h);
}

TEST(RefString, ReleaseOfACountAlreadyZeroIsFatalAndFreesNothing) {
    FakeHost &host = FakeHost::Get();
    HttpRefStrHdl h = Make("x");
    // The release clears h even though it frees nothing, so without this pointer the block could
    // not be freed at the end.
    HttpRefStrHdl keep = h;
    h->iRefCnt = 0;
    HttpApiSmReleaseRefString(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(host.LiveCount(), 1u);
    // The pointer in the expected line is the address of the caller's handle variable, not of the
    // string, so it can still be formatted after h was cleared.
    EXPECT_TRUE(zortest::IsOnlyLine(
        host.logs, 2, HTTP_LOGMOD_UTIL, kFile,
        zortest::Fmt("[HTTP] Func: HttpApiSmReleaseRefString, RefCnt=[0] it is a FATAL Error, "
                     "please contact the developer!!!. pstRefStrHdl=[%p].",
                     static_cast<void *>(&h))));
    // Puts back the count of 1, since a release at 0 would leave the block allocated again.
    keep->iRefCnt = 1;
    HttpApiSmReleaseRefString(&keep);
}

// The test's own count is held throughout, so the true count stays between 1 and 5 (one plus at
// most four threads) and no thread can free the string. After 80000 pairs of copy and release, a
// lost update would leave something other than 1.
TEST(RefString, CountsHoldUnderConcurrentShareAndRelease) {
    HttpRefStrHdl h = Make("concurrent");
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // Each round has its own handle, and h itself is only read by the threads, so the
                // count is the one thing they contend for.
                HttpRefStrHdl c = nullptr;
                if (HttpApiSmCopyRefString(h, &c) != 0) bad = true;
                HttpApiSmReleaseRefString(&c);
            }
        });
    // All threads must be joined before the count is read, and before h is released under them.
    for (auto &t : threads) t.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(h->iRefCnt, 1);
    HttpApiSmReleaseRefString(&h);
}

// One write of len bytes at offset into a 10-byte string, and whether it must be accepted.
struct FillCase {
    uint32_t len, offset;
    bool ok;
};

class RefStringFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(RefStringFill, StaysInsideTheString) {
    const FillCase &c = GetParam();
    HttpRefStrHdl h = Make("..........");
    // Eleven letters, so the refused 11-byte case still has a real source. The cases with huge
    // lengths must be refused before any byte is read.
    const uint8_t src[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
    const uint32_t ret = HttpApiSmFillDataToRefString(h, src, c.len, c.offset);
    if (c.ok) {
        EXPECT_EQ(ret, 0u);
        std::string want(10, '.');
        // Builds the expected text with the same range: length 4 at offset 6 gives "......abcd".
        want.replace(c.offset, c.len, reinterpret_cast<const char *>(src), c.len);
        EXPECT_EQ(Bytes(h), want);
    } else {
        EXPECT_HTTP_ERR(ret, HTTP_KIND_INVALID_PARAM, kFile);
        EXPECT_EQ(Bytes(h), "..........") << "nothing written";
    }
    HttpApiSmReleaseRefString(&h);
}

// The pairs sit on both sides of the end: 6 + 4 = 10 fits and 6 + 5 = 11 does not. In the last
// two, the 32-bit sum wraps (2 + 0xFFFFFFFF gives 1, and 0xFFFFFFFF + 1 gives 0), so a check that
// simply added them would let them through. A length of 0 is refused even at offset 0.
INSTANTIATE_TEST_SUITE_P(Bounds, RefStringFill,
                         ::testing::Values(FillCase{4, 6, true}, FillCase{5, 6, false},
                                           FillCase{10, 0, true}, FillCase{11, 0, false},
                                           FillCase{1, 9, true}, FillCase{1, 10, false},
                                           FillCase{0, 0, false}, FillCase{2, 0xFFFFFFFFu, false},
                                           FillCase{0xFFFFFFFFu, 1, false}));

TEST(RefString, FillRefusesNullsAndStringsWithoutBytes) {
    HttpRefStrHdl h = Make("abc");
    HttpRefStrHdl empty = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 0, nullptr, &empty), 0u);
    EXPECT_HTTP_ERR(HttpApiSmFillDataToRefString(nullptr, kText, 1, 0), HTTP_KIND_INVALID_PARAM,
                    kFile);
    EXPECT_HTTP_ERR(HttpApiSmFillDataToRefString(h, nullptr, 1, 0), HTTP_KIND_INVALID_PARAM, kFile);
    // A string of length 0 has a null data pointer, so there is nowhere to write.
    EXPECT_HTTP_ERR(HttpApiSmFillDataToRefString(empty, kText, 1, 0), HTTP_KIND_INVALID_PARAM,
                    kFile);
    EXPECT_EQ(HttpApiSmGetDataFromRefString(nullptr), nullptr);
    EXPECT_EQ(HttpApiSmGetLenFromRefString(nullptr), 0u);
    HttpApiSmReleaseRefString(&h);
    HttpApiSmReleaseRefString(&empty);
}

TEST(RefString, CloneIsAnIndependentCopy) {
    HttpRefStrHdl a = Make("clone me");
    HttpRefStrHdl b = nullptr;
    ASSERT_EQ(HttpSmCloneRefString(a, &b), 0u);
    ASSERT_NE(b, a);
    EXPECT_EQ(Bytes(b), "clone me");
    EXPECT_EQ(a->iRefCnt, 1);
    EXPECT_EQ(b->iRefCnt, 1);
    // Changes one byte of the clone: if the two shared their bytes, the next check on a would read
    // "Clone me".
    b->pucData[0] = 'C';
    EXPECT_EQ(Bytes(a), "clone me");
    EXPECT_HTTP_ERR(HttpSmCloneRefString(nullptr, &b), HTTP_KIND_INVALID_PARAM, kFile);
    HttpApiSmReleaseRefString(&a);
    HttpApiSmReleaseRefString(&b);
}

TEST(RefStringCombine, JoinsBothTextsInANewString) {
    HttpRefStrHdl a = Make("ab"), b = Make("cde"), out = nullptr;
    ASSERT_EQ(HttpSmCombineRefString(a, b, &out), 0u);
    EXPECT_EQ(Bytes(out), "abcde");
    EXPECT_EQ(out->iRefCnt, 1);
    EXPECT_EQ(a->iRefCnt, 1);
    EXPECT_EQ(b->iRefCnt, 1);
    for (HttpRefStrHdl *h : {&a, &b, &out}) HttpApiSmReleaseRefString(h);
}

TEST(RefStringCombine, WithOneSideNullTheOtherIsShared) {
    HttpRefStrHdl a = Make("only"), out = nullptr;
    // No new string is made: the result is the same handle with one more count, so it has to be
    // released like any copy.
    ASSERT_EQ(HttpSmCombineRefString(nullptr, a, &out), 0u);
    EXPECT_EQ(out, a);
    EXPECT_EQ(a->iRefCnt, 2);
    HttpApiSmReleaseRefString(&out);
    ASSERT_EQ(HttpSmCombineRefString(a, nullptr, &out), 0u);
    EXPECT_EQ(out, a);
    HttpApiSmReleaseRefString(&out);
    // A bare assignment that takes no count. The failing call clears out, and only a is left to
    // release.
    out = a;
    EXPECT_HTTP_ERR(HttpSmCombineRefString(nullptr, nullptr, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(out, nullptr);
    HttpApiSmReleaseRefString(&a);
}

TEST(RefStringCombine, FailureLeavesTheOutHandleAndFreesTheNewString) {
    HttpRefStrHdl a = Make("ab"), empty = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 0, nullptr, &empty), 0u);
    // Unlike the call with both sides null, which clears the out handle, the failures below must
    // leave it alone. It is compared with this value and never released through out.
    HttpRefStrHdl sentinel = a;
    HttpRefStrHdl out = sentinel;
    // An empty side fails in the fill, which refuses a length of 0.
    EXPECT_HTTP_ERR(HttpSmCombineRefString(a, empty, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(out, sentinel);
    // Only a and empty are left, so the string made for the result was freed when its fill failed.
    EXPECT_EQ(FakeHost::Get().LiveCount(), 2u);
    // Lengths whose sum does not fit are refused before anything is allocated.
    RefString huge1{0x80000000u, nullptr, 1, nullptr}, huge2{0x80000000u, nullptr, 1, nullptr};
    const uint32_t maxLen = static_cast<uint32_t>(0x100000000ull - sizeof(RefString));
    RefString nearMax{maxLen - 1, nullptr, 1, nullptr};  // plus 2 bytes reaches the limit
    // Earlier steps have already allocated, so the refusals are checked against this count and not
    // against 0.
    const uint64_t calls = FakeHost::Get().AllocCalls();
    // Both lengths are 2^31, so their 32-bit sum wraps to 0 and would pass as a tiny string. The
    // null data pointers show that the lengths alone decide.
    EXPECT_HTTP_ERR(HttpSmCombineRefString(&huge1, &huge2, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpSmCombineRefString(&nearMax, a, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(FakeHost::Get().AllocCalls(), calls);
    EXPECT_EQ(out, sentinel);
    // Counted from this call on: 1 means the next allocation, whatever was allocated before.
    FakeHost::Get().FailAllocAt(1);
    // A record on the stack around the literal, good enough as a source. It must never be
    // released, since neither the record nor its bytes came from the host.
    RefString b{1, const_cast<uint8_t *>(kText), 1, nullptr};
    EXPECT_HTTP_ERR(HttpSmCombineRefString(a, &b, &out), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(out, sentinel);
    HttpApiSmReleaseRefString(&a);
    HttpApiSmReleaseRefString(&empty);
}

TEST(RefStringWithLock, RunsInsideTheContextHooks) {
    FakeHost &host = FakeHost::Get();
    // Must come before the first string is made, so that the string belongs to the fresh host
    // state.
    host.Reset(LockMode::Hooks);
    HttpRefStrHdl a = Make("locked"), b = nullptr;
    ASSERT_EQ(HttpApiSmCopyRefStringWithLock(a, 5, &b), 0u);
    EXPECT_EQ(b, a);
    EXPECT_EQ(HttpApiSmReleaseRefStringWithLock(&b, 6), 0u);
    EXPECT_EQ(b, nullptr);
    // A different id per call shows that each call enters and leaves with the id it was given.
    EXPECT_EQ(host.ctxEnter, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(host.ctxLeave, (std::vector<uint32_t>{5, 6}));

    // A failing copy is logged and returned, still between the hooks.
    EXPECT_HTTP_ERR(HttpApiSmCopyRefStringWithLock(nullptr, 7, &b), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(host.ctxLeave.back(), 7u);
    // One line in all, so the two successful calls before it logged nothing.
    ASSERT_EQ(host.logs.size(), 1u);
    // rfind with position 0 tests for a prefix, so the error value printed after "0x" is not
    // compared.
    EXPECT_EQ(host.logs[0].text.rfind("[HTTP] HttpApiSmCopyRefString return failed FUNC: "
                                      "HttpApiSmCopyRefStringWithLock ExtInfo: ulRet = 0x",
                                      0),
              0u);
    HttpApiSmReleaseRefString(&a);
}

TEST(RefStringWithLock, InvalidContextIsRefusedBeforeTheHooks) {
    FakeHost &host = FakeHost::Get();
    host.Reset(LockMode::Hooks);
    HttpRefStrHdl a = Make("x"), b = nullptr;
    EXPECT_HTTP_ERR(HttpApiSmCopyRefStringWithLock(a, 0xFFFFFFFFu, &b), HTTP_KIND_INVALID_PARAM,
                    kFile);
    EXPECT_HTTP_ERR(HttpApiSmReleaseRefStringWithLock(&a, 0xFFFFFFFFu), HTTP_KIND_INVALID_PARAM,
                    kFile);
    // A refused release leaves both the handle and its count, so the string is still owned here
    // and is released at the end.
    EXPECT_NE(a, nullptr);
    EXPECT_TRUE(host.ctxEvents.empty());
    ASSERT_EQ(host.logs.size(), 2u);
    EXPECT_EQ(host.logs[0].text,
              "[HTTP] Invalid ctx Id. FUNC: HttpApiSmCopyRefStringWithLock, ExtInfo: "
              "ulContextId=4294967295");
    EXPECT_EQ(host.logs[1].text,
              "[HTTP] Invalid ctx Id. FUNC: HttpApiSmReleaseRefStringWithLock, ExtInfo: "
              "ulContextId=4294967295");
    HttpApiSmReleaseRefString(&a);
}

TEST(RefStringWithLock, MutexesPlayNoPart) {
    FakeHost &host = FakeHost::Get();  // reset with mutexes
    HttpRefStrHdl a = Make("x"), b = nullptr;
    ASSERT_EQ(HttpApiSmCopyRefStringWithLock(a, 1, &b), 0u);
    ASSERT_EQ(HttpApiSmReleaseRefStringWithLock(&b, 1), 0u);
    EXPECT_TRUE(host.lockEvents.empty());
    EXPECT_TRUE(host.ctxEvents.empty());
    HttpApiSmReleaseRefString(&a);
}

// Each step runs only if the one before it succeeded, so after a failure the later handles are
// still null. The cleanup can release all three regardless, because release ignores null and
// clears what it frees.
TEST(RefStringSweep, CreateCloneAndCombineLeakNothing) {
    HttpRefStrHdl a = nullptr, b = nullptr, c = nullptr;
    zortest::AllocFailureSweep(
        [&]() -> uint32_t {
            uint32_t ret = HttpApiSmCreateRefString(nullptr, 3, kText, &a);
            if (ret == 0) ret = HttpSmCloneRefString(a, &b);
            if (ret == 0) ret = HttpSmCombineRefString(a, b, &c);
            // Turns wrong contents into a failing code, so a run cannot pass on return codes
            // alone: "012" joined with its clone is "012012".
            if (ret == 0 && Bytes(c) != "012012") ret = 1;
            return ret;
        },
        [&] {
            for (HttpRefStrHdl *h : {&a, &b, &c}) HttpApiSmReleaseRefString(h);
        });
}

// ---- plain strings ----

// Plain strings on the system control, so that the ledger sees every byte freed.
class PlainString : public ::testing::Test {
protected:
    // A reference-counted string keeps its control in its header, but these calls are told it each
    // time, so the one that allocated must also be passed to clear or free.
    HttpMemCp *m_cp = &g_httpSmpSspInfo.stSysMemCp;
};

TEST_F(PlainString, CopyIsDeep) {
    const HttpSmString src{5, const_cast<uint8_t *>(kText)};
    // The old contents are not a valid block: the copy must overwrite them without trying to free
    // them. A caller with live bytes in the record has to clear it first.
    HttpSmString dst{99, reinterpret_cast<uint8_t *>(0x1)};
    ASSERT_EQ(HttpApiSmCopyString(m_cp, &src, &dst), 0u);
    EXPECT_EQ(Bytes(dst), "01234");
    EXPECT_NE(dst.pucData, src.pucData);
    // The bytes have a block of their own, exactly 5 long with no terminator.
    EXPECT_EQ(FakeHost::Get().Live().at(dst.pucData).size, 5u);
    HttpApiSmClearString(m_cp, &dst);
    EXPECT_EQ(dst.ulLength, 0u);
    EXPECT_EQ(dst.pucData, nullptr);
}

TEST_F(PlainString, CopyOfEmptyAndBadSources) {
    HttpSmString dst{99, reinterpret_cast<uint8_t *>(0x1)};
    // The length decides: at 0 the bogus pointer is neither read nor copied, and the destination
    // gets null.
    const HttpSmString empty{0, reinterpret_cast<uint8_t *>(0x2)};
    ASSERT_EQ(HttpApiSmCopyString(m_cp, &empty, &dst), 0u);
    EXPECT_EQ(dst.ulLength, 0u);
    EXPECT_EQ(dst.pucData, nullptr);

    const HttpSmString noData{4, nullptr};
    dst = HttpSmString{7, reinterpret_cast<uint8_t *>(0x3)};
    EXPECT_HTTP_ERR(HttpApiSmCopyString(m_cp, &noData, &dst), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(dst.ulLength, 7u) << "left alone";
    EXPECT_HTTP_ERR(HttpApiSmCopyString(nullptr, &empty, &dst), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiSmCopyString(m_cp, nullptr, &dst), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpApiSmCopyString(m_cp, &empty, nullptr), HTTP_KIND_INVALID_PARAM, kFile);

    const HttpSmString src{3, const_cast<uint8_t *>(kText)};
    FakeHost::Get().FailAllocAt(1);
    // The destination ends up empty here, whereas the source without data above left its length
    // alone. What remains after a failure depends on the kind of failure.
    EXPECT_HTTP_ERR(HttpApiSmCopyString(m_cp, &src, &dst), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(dst.ulLength, 0u);
    EXPECT_EQ(dst.pucData, nullptr);
}

TEST_F(PlainString, CreateWithAndWithoutData) {
    HttpSmString *withData = nullptr, *space = nullptr;
    ASSERT_EQ(HttpApiSmCreateString(m_cp, kText, 4, &withData), 0u);
    EXPECT_EQ(Bytes(*withData), "0123");
    // Without data only the space is promised. The contents are not checked, unlike for
    // reference-counted strings, where they must be zero.
    ASSERT_EQ(HttpApiSmCreateString(m_cp, nullptr, 6, &space), 0u);
    EXPECT_EQ(space->ulLength, 6u);
    ASSERT_NE(space->pucData, nullptr);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 4u);  // two records, two byte blocks
    HttpApiSmFreeString(m_cp, &withData);
    HttpApiSmFreeString(m_cp, &space);
    EXPECT_EQ(withData, nullptr);
    EXPECT_EQ(space, nullptr);
    HttpApiSmFreeString(m_cp, &space);  // NULL string: nothing
    HttpApiSmFreeString(m_cp, nullptr);
}

TEST_F(PlainString, CreateRefusesBadArgumentsAndClearsTheOutPointer) {
    HttpSmString *out = reinterpret_cast<HttpSmString *>(0x1);
    EXPECT_HTTP_ERR(HttpApiSmCreateString(m_cp, kText, 0, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(out, nullptr);
    // Set again because the call before cleared it; otherwise the next check would prove nothing.
    out = reinterpret_cast<HttpSmString *>(0x1);
    EXPECT_HTTP_ERR(HttpApiSmCreateString(nullptr, kText, 3, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(out, nullptr);
    EXPECT_HTTP_ERR(HttpApiSmCreateString(m_cp, kText, 3, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(FakeHost::Get().AllocCalls(), 0u);
}

TEST_F(PlainString, CloneFreesItsRecordWhenTheBytesFail) {
    const HttpSmString src{3, const_cast<uint8_t *>(kText)};
    HttpSmString *out = nullptr;
    FakeHost::Get().FailAllocAt(2);  // the record is had, the bytes are not
    EXPECT_HTTP_ERR(HttpSmCloneString(m_cp, &src, &out), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(out, nullptr);
    // Null in out alone would not show a leak. The empty ledger proves that the record obtained
    // first was given back.
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
    EXPECT_HTTP_ERR(HttpSmCloneString(m_cp, nullptr, &out), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpSmCloneString(m_cp, &src, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpSmCloneString(nullptr, &src, &out), HTTP_KIND_INVALID_PARAM, kFile);
}

TEST_F(PlainString, SpaceAndDataIntoAnExistingRecord) {
    HttpSmString s{5, nullptr};
    FakeHost::Get().FailAllocAt(1);
    EXPECT_HTTP_ERR(HttpSmCreateStringSpace(m_cp, &s, 8), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(s.pucData, nullptr);
    EXPECT_EQ(s.ulLength, 5u) << "length unchanged on failure";
    EXPECT_HTTP_ERR(HttpSmCreateStringSpace(m_cp, &s, 0), HTTP_KIND_INVALID_PARAM, kFile);
    // The armed failure hit only one allocation, so the same request now succeeds without
    // disarming the host.
    ASSERT_EQ(HttpSmCreateStringSpace(m_cp, &s, 8), 0u);
    EXPECT_EQ(s.ulLength, 8u);
    HttpApiSmClearString(m_cp, &s);

    // As with the copy, the old pointer is not a real block, so the call must replace it without
    // freeing it.
    HttpSmString d{2, reinterpret_cast<uint8_t *>(0x1)};
    FakeHost::Get().FailAllocAt(1);
    EXPECT_HTTP_ERR(HttpSmCopyDataToString(m_cp, kText, 3, &d), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(d.ulLength, 2u) << "destination untouched";
    EXPECT_HTTP_ERR(HttpSmCopyDataToString(m_cp, kText, 0, &d), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_HTTP_ERR(HttpSmCopyDataToString(m_cp, nullptr, 3, &d), HTTP_KIND_INVALID_PARAM, kFile);
    ASSERT_EQ(HttpSmCopyDataToString(m_cp, kText + 7, 3, &d), 0u);
    EXPECT_EQ(Bytes(d), "789");
    HttpApiSmClearString(m_cp, &d);
    HttpApiSmClearString(m_cp, nullptr);
    // A null control is tolerated. The record was already cleared two lines up, so no bytes are
    // lost here.
    HttpApiSmClearString(nullptr, &d);
}

TEST_F(PlainString, InAPageMemoryTheBytesStayUntilTheMemoryGoes) {
    HttpMemCp *page = nullptr;
    ASSERT_EQ(HttpApiMmUsrCreateBufMem(256, 256, &page), 0u);
    HttpSmString *s = nullptr;
    ASSERT_EQ(HttpApiSmCreateString(page, kText, 10, &s), 0u);
    // Taken after the string was made, so it includes both the record and its 10 bytes.
    const uint32_t used = HttpApiMmGetBufMemUsedSize(page);
    HttpApiSmFreeString(page, &s);
    EXPECT_EQ(s, nullptr);
    // Freeing clears the caller's pointer but gives no space back to the page memory. Repeated
    // create and free on one such memory keeps using it up until the whole memory is released.
    EXPECT_EQ(HttpApiMmGetBufMemUsedSize(page), used);
    EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&page), 0u);
}

TEST(PlainStringSweep, CreateAndCloneLeakNothing) {
    HttpMemCp *cp = &g_httpSmpSspInfo.stSysMemCp;
    HttpSmString *a = nullptr, *b = nullptr, *c = nullptr;
    zortest::AllocFailureSweep(
        [&]() -> uint32_t {
            // A full run needs six blocks, a record and its bytes for each of the three strings,
            // so a failure can fall between the two halves of any of them.
            uint32_t ret = HttpApiSmCreateString(cp, kText, 4, &a);
            if (ret == 0) ret = HttpApiSmCreateString(cp, nullptr, 4, &b);
            if (ret == 0) ret = HttpSmCloneString(cp, a, &c);
            return ret;
        },
        [&] {
            for (HttpSmString **s : {&a, &b, &c}) HttpApiSmFreeString(cp, s);
        });
}

}  // namespace
