// Codec context: creation with its loaded character set and token managers, failures at every
// allocation, release, the exported init with the message model, the setters, the module
// registration, and the item-array grower and string copy every decoder uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "dsm_internal.h"
#include "zor_regmod.h"
#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"

namespace {

using zortest::FakeHost;
// The file number that codes raised by the context code carry; HTTP_ERR_FILE extracts it from a
// return value, and EXPECT_HTTP_ERR takes it as its last argument. A code passed on from elsewhere
// carries a different number, such as 114 in BadPageSizeCreatesNoContext.
constexpr uint32_t kFile = 80;

const uint8_t *U8(const char *s) { return reinterpret_cast<const uint8_t *>(s); }
// Borrows the literal without copying it; the length leaves out the terminating zero, so
// "text/html" gives 9.
ZorAbnfStr AStr(const char *s) { return ZorAbnfStr{U8(s), static_cast<uint32_t>(std::strlen(s))}; }

// Has bits set in both words, so the comparison after init fails if either word is dropped.
const HttpHdrBit kNeed = {{0x12345678u, 0x000001FFu}};

TEST(CodecCtx, InitLoadsEverythingAndDeInitReleasesIt) {
    // Starts as a non-null junk value: init has to overwrite it and must not treat it as an
    // existing context.
    HttpCodecContextData *ctx = reinterpret_cast<HttpCodecContextData *>(1);
    ASSERT_EQ(HttpCodecCtxInit(&kNeed, &ctx), 0u);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::memcmp(&ctx->stNeedDecodeHdrBit, &kNeed, sizeof kNeed), 0);
    // The OR is zero only if both words are zero, so no header starts out in string format.
    EXPECT_EQ(ctx->stDecHdrInStrFormatBit.aulHdrBit[0] | ctx->stDecHdrInStrFormatBit.aulHdrBit[1], 0u);
    EXPECT_EQ(ctx->bEncUndecodedHdr, 0u);
    // The default limit is 2 to the power 30; the next line checks that the getter reads this same
    // field.
    EXPECT_EQ(ctx->ulMaxBodySizeAllocLimit, 0x40000000u);
    EXPECT_EQ(HttpGetDecMaxBodySizeAllocLimitInner(ctx), 0x40000000u);
    // The handles answer with the tables: classes, header names, every keyword group.
    EXPECT_NE(ZorAbnfChrsetFind(ctx->ulCharsetId, 'q', HTTP_CHR_ALPHA), 0u);
    // Zero means the character is not in the class, so the digit proves that the lookup tells
    // classes apart and does not accept everything.
    EXPECT_EQ(ZorAbnfChrsetFind(ctx->ulCharsetId, '7', HTTP_CHR_ALPHA), 0u);
    for (const HttpHdrTknRow &row : g_astHdrTknTbl) {
        // Looks up each row by its own text and length and expects its own id back, which also
        // catches two rows with the same text but different ids.
        EXPECT_EQ(ZorAbnfTknFind(ctx->ulHdrTknMgrId, HTTP_TKN_TYPE_HDR,
                                 ZorAbnfStr{U8(row.pcTknStr), row.ulTknLen}),
                  row.ulTknId);
    }
    // Mixed case must still find the header: names are matched without regard to case.
    EXPECT_EQ(ZorAbnfTknFind(ctx->ulHdrTknMgrId, HTTP_TKN_TYPE_HDR, AStr("content-LENGTH")),
              static_cast<uint32_t>(HTTP_HDR_TYPE_CONTENT_LENGTH));
    // The keyword groups share one manager and are kept apart by ulTknType, so each keyword is
    // looked up under the type of its own group.
    for (const HttpTknGroup &grp : g_astTknMgrTbl) {
        for (uint32_t r = 0; r < grp.ulNoOfTkn; ++r) {
            const HttpTknRow &row = grp.pstTkn[r];
            EXPECT_EQ(ZorAbnfTknFind(ctx->ulTknMgrId, grp.ulTknType,
                                     ZorAbnfStr{U8(row.pcTknStr), row.ulTknLen}),
                      row.ulTknId);
        }
    }
    // Shows that the context's memory is counted while it lives; without this, the zero count
    // after release would prove nothing.
    EXPECT_GT(FakeHost::Get().LiveCount(HTTP_MID_CORE), 0u);
    // Takes the address of the caller's pointer so that it can also set it to null, which makes a
    // repeated release harmless.
    HttpCodecCtxDeInit(&ctx);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
    // Released handles are gone from the platform.
}

TEST(CodecCtx, InitRefusesMissingArguments) {
    // Non-null on purpose: the null check after the refused call then proves that init clears the
    // output even when the other argument is bad.
    HttpCodecContextData *ctx = reinterpret_cast<HttpCodecContextData *>(1);
    EXPECT_HTTP_ERR(HttpCodecCtxInit(nullptr, &ctx), HTTP_KIND_INVALID_PARAM, kFile);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_HTTP_ERR(HttpCodecCtxInit(&kNeed, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    // The expected text stops before the pointer value, which LogContains leaves open.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter. FUNC: HttpCodecCtxInit ExtInfo: ppstCodecCxtCp="));
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

TEST(CodecCtx, EveryAllocationFailureLeavesNothing) {
    HttpCodecContextData *ctx = nullptr;
    // The attempt and the clean-up share ctx by reference, so the second lambda releases what a
    // successful attempt created. After a failed attempt ctx must already be null and there is
    // nothing for the caller to release.
    zortest::AllocFailureSweep(
        [&]() -> uint32_t {
            const uint32_t ret = HttpCodecCtxInit(&kNeed, &ctx);
            if (ret != 0) {
                EXPECT_EQ(ctx, nullptr);
                EXPECT_EQ(HTTP_ERR_FILE(ret), kFile);
                const uint32_t kind = HTTP_ERR_KIND(ret);
                // The kind depends on the step whose allocation failed, so three are accepted; the
                // file number must be the same for each of them.
                EXPECT_TRUE(kind == HTTP_KIND_MALLOC_FAILED || kind == 404 || kind == 433) << kind;
            }
            return ret;
        },
        [&] { HttpCodecCtxDeInit(&ctx); });
    // These five lines together prove that the sweep reached the context allocation and each
    // loader. The last one comes from HttpCodecCtxInit itself, which logs a failed token step in
    // addition to the loader's own line.
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Alloc codec context data failed. FUNC: HttpCodecCtxInit"));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Create charset failed. FUNC: HttpCodecInitCharset"));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Create header token manager failed. FUNC: HttpCodecInitHdrToken"));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Create token manager failed. FUNC: HttpCodecInitToken"));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Init token failed. FUNC: HttpCodecCtxInit"));
}

TEST(CodecCtx, DeInitOfNothingDoesNothing) {
    // Both forms of nothing are accepted: no pointer at all, and a pointer to a null context.
    HttpCodecCtxDeInit(nullptr);
    HttpCodecContextData *ctx = nullptr;
    HttpCodecCtxDeInit(&ctx);
    EXPECT_EQ(ctx, nullptr);
}

// The de-init steps only touch handles that are there, and zero them.
TEST(CodecCtx, LoadersUndoThemselves) {
    // A zeroed context on the stack is enough for the loaders, because a handle of zero means that
    // nothing is loaded.
    HttpCodecContextData ctx{};
    ASSERT_EQ(HttpCodecInitCharset(&ctx), 0u);
    // Two loader calls leave three handles set: the character set, the header token manager and
    // the general token manager.
    ASSERT_EQ(HttpCodecInitToken(&ctx), 0u);
    EXPECT_NE(ctx.ulCharsetId, 0u);
    EXPECT_NE(ctx.ulHdrTknMgrId, 0u);
    EXPECT_NE(ctx.ulTknMgrId, 0u);
    // Releases the header manager alone, so the HttpCodecDeInitToken call that follows meets a
    // context that is already partly released.
    HttpCodecDeInitHdrToken(&ctx);
    EXPECT_EQ(ctx.ulHdrTknMgrId, 0u);
    HttpCodecDeInitToken(&ctx);
    // The repeated call finds zeroed handles and must not release anything twice; the same is done
    // for the character set below.
    HttpCodecDeInitToken(&ctx);
    HttpCodecDeInitCharset(&ctx);
    HttpCodecDeInitCharset(&ctx);
    EXPECT_EQ(ctx.ulTknMgrId | ctx.ulCharsetId, 0u);
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

// ---- exported init and the message model ----

class ApiCtx : public ::testing::Test {
protected:
    // The init count is global, so tests compare it with the value found at the start and not with
    // zero. TearDown then requires every test here to leave it balanced, including those where
    // init fails.
    void SetUp() override { m_initCount = g_httpDsmInfo.ulInitCount; }
    void TearDown() override { EXPECT_EQ(g_httpDsmInfo.ulInitCount, m_initCount); }
    int32_t m_initCount = 0;
};

TEST_F(ApiCtx, InitCountsOneModelInitAndDeInitTakesItBack) {
    HttpCodecContextData *ctx = nullptr;
    // The two page sizes differ, so the check for 1024 below would notice if they were swapped.
    ASSERT_EQ(HttpApiCodecCtxInit(512, 1024, &kNeed, &ctx), 0u);
    EXPECT_NE(ctx, nullptr);
    EXPECT_EQ(g_httpDsmInfo.ulInitCount, m_initCount + 1);
    EXPECT_EQ(HttpDsmGetPageSizes().ulBufMemGrowPageSize, 1024u);
    HttpApiCodecCtxDeInit(&ctx);
    EXPECT_EQ(ctx, nullptr);
    // No context: the model keeps its initialisations.
    HttpApiCodecCtxDeInit(&ctx);
    // Neither of these calls may lower the init count. If one did, the count would end below
    // m_initCount and TearDown would fail.
    HttpApiCodecCtxDeInit(nullptr);
}

TEST_F(ApiCtx, BadPageSizeCreatesNoContext) {
    HttpCodecContextData *ctx = nullptr;
    // Empties the debug lines first, so that the match below can only come from this call.
    FakeHost::Get().dbg.clear();
    // 255 is refused where the other tests pass 512. The expected file number is 114 and not
    // kFile, because the exported init returns the model's error unchanged.
    EXPECT_HTTP_ERR(HttpApiCodecCtxInit(255, 512, &kNeed, &ctx), HTTP_KIND_INVALID_PARAM, 114u)
        << "the model's own code is passed on";
    EXPECT_EQ(ctx, nullptr);
    EXPECT_TRUE(FakeHost::Get().DbgContains("[HTTP] HttpDsmInit fail FUNC: HttpApiCodecCtxInit ExtInfo: ulRet=0x"));
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

TEST_F(ApiCtx, FailedContextGivesTheModelInitBack) {
    HttpCodecContextData *ctx = nullptr;
    // Makes the next allocation fail. The error carries kFile, so the model init had already
    // succeeded by then, and the exported init has to undo it; TearDown checks that through the
    // count.
    FakeHost::Get().FailAllocAt(1);
    EXPECT_HTTP_ERR(HttpApiCodecCtxInit(512, 512, &kNeed, &ctx), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_TRUE(FakeHost::Get().DbgContains("[HTTP] HttpCodecCtxInit fail FUNC: HttpApiCodecCtxInit ExtInfo: ulRet=0x"));
    // The exported init reports this failure as a debug line only; the ordinary log must not
    // contain it.
    EXPECT_FALSE(FakeHost::Get().LogContains("HttpCodecCtxInit fail"));
}

// ---- setters ----

class CtxSetters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(HttpCodecCtxInit(&kNeed, &m_ctx), 0u); }
    // Also runs when SetUp fails, in which case m_ctx is null and the release does nothing.
    void TearDown() override { HttpCodecCtxDeInit(&m_ctx); }
    HttpCodecContextData *m_ctx = nullptr;
};

TEST_F(CtxSetters, BodyLimitTakesAnyNonZeroValue) {
    // The smallest value, one above the default and the largest 32-bit value: the default is not
    // an upper bound.
    for (uint32_t v : {1u, 0x40000001u, 0xFFFFFFFFu}) {
        EXPECT_EQ(HttpApiSetDecMaxBodySizeAllocLimit(m_ctx, v), 0u);
        EXPECT_EQ(HttpGetDecMaxBodySizeAllocLimitInner(m_ctx), v);
    }
    EXPECT_HTTP_ERR(HttpApiSetDecMaxBodySizeAllocLimit(m_ctx, 0), HTTP_KIND_INVALID_PARAM, kFile);
    // The refused zero leaves the last accepted value in place.
    EXPECT_EQ(HttpGetDecMaxBodySizeAllocLimitInner(m_ctx), 0xFFFFFFFFu);
    // The exported setter hands over to the inner one, so the logged function name is the inner
    // one's.
    EXPECT_TRUE(FakeHost::Get().LogContains(zortest::Fmt(
        "[HTTP] Invalid parameter. FUNC: HttpSetDecMaxBodySizeAllocLimitInner "
        "ExtInfo:pCodecContextData = %p ulMaxBodySizeAllocLimit = 0",
        static_cast<void *>(m_ctx))));
    EXPECT_HTTP_ERR(HttpSetDecMaxBodySizeAllocLimitInner(nullptr, 5), HTTP_KIND_INVALID_PARAM, kFile);
    // Zero stands for "no context" here. It cannot be mistaken for a stored limit, since the
    // setter refuses zero.
    EXPECT_EQ(HttpGetDecMaxBodySizeAllocLimitInner(nullptr), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter. FUNC: HttpGetDecMaxBodySizeAllocLimitInner ExtInfo:pCodecContextData = "));
}

TEST_F(CtxSetters, EncUndecodedTakesZeroAndOneOnly) {
    EXPECT_EQ(HttpSetEncUndecodedHdrInner(m_ctx, 1), 0u);
    EXPECT_EQ(m_ctx->bEncUndecodedHdr, 1u);
    EXPECT_HTTP_ERR(HttpSetEncUndecodedHdrInner(m_ctx, 2), HTTP_KIND_INVALID_PARAM, kFile);
    // A refused value must not touch the flag, which still holds the 1 set before.
    EXPECT_EQ(m_ctx->bEncUndecodedHdr, 1u);
    EXPECT_TRUE(FakeHost::Get().LogContains("bEncUndecodedHdr = 2"));
    EXPECT_EQ(HttpSetEncUndecodedHdrInner(m_ctx, 0), 0u);
    EXPECT_EQ(m_ctx->bEncUndecodedHdr, 0u);
    EXPECT_HTTP_ERR(HttpSetEncUndecodedHdrInner(nullptr, 0), HTTP_KIND_INVALID_PARAM, kFile);
}

TEST_F(CtxSetters, StringFormatSetIsCopied) {
    HttpHdrBit bits = {{0x80000001u, 0x100u}};
    EXPECT_EQ(HttpSetDecHdrInStrFormatBitInner(m_ctx, &bits), 0u);
    bits.aulHdrBit[0] = 0;  // a copy, not a reference
    EXPECT_EQ(m_ctx->stDecHdrInStrFormatBit.aulHdrBit[0], 0x80000001u);
    EXPECT_EQ(m_ctx->stDecHdrInStrFormatBit.aulHdrBit[1], 0x100u);
    EXPECT_HTTP_ERR(HttpSetDecHdrInStrFormatBitInner(m_ctx, nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    // Here the bit set is valid and only the context is missing, so each argument is checked on
    // its own.
    EXPECT_HTTP_ERR(HttpSetDecHdrInStrFormatBitInner(nullptr, &bits), HTTP_KIND_INVALID_PARAM, kFile);
    // The local copy has had its first word cleared since, so the old value here shows that
    // neither refused call wrote to the context.
    EXPECT_EQ(m_ctx->stDecHdrInStrFormatBit.aulHdrBit[0], 0x80000001u);
}

// ---- module registration ----

int g_hostAllocs = 0;
// Counts calls, so the test can tell how many allocations went through the registered record.
// Memory from here is outside the fake host's ledger.
void *HostAlloc(uint32_t n) {
    ++g_hostAllocs;
    return ::operator new(n);
}
void HostFree(void *p) { ::operator delete(p); }

TEST(CodecRegCallback, HostRecordServesThePlatform) {
    EXPECT_HTTP_ERR(HttpApiCodecRegCallbackFunc(nullptr), HTTP_KIND_INVALID_PARAM, kFile);
    // A record with only one of its two functions is refused as a whole, and with a different kind
    // from a null record.
    const HttpCodecModFunc half = {HostAlloc, nullptr};
    EXPECT_HTTP_ERR(HttpApiCodecRegCallbackFunc(&half), HTTP_KIND_FAILED, kFile);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Register ABNF mod function failed. FUNC: HttpCodecRegCallbackFunc ExtInfo: pstModFunc:"));

    // Clears the platform's registration so that the complete record below is the one in force;
    // the reset at the end keeps HostAlloc from serving later tests.
    ZorModFuncTestReset();
    const HttpCodecModFunc rec = {HostAlloc, HostFree};
    g_hostAllocs = 0;
    ASSERT_EQ(HttpApiCodecRegCallbackFunc(&rec), 0u);
    HttpCodecContextData *ctx = nullptr;
    ASSERT_EQ(HttpCodecCtxInit(&kNeed, &ctx), 0u);
    EXPECT_EQ(g_hostAllocs, 3) << "character set and both token managers through the host's record";
    // The context comes from the fake host and not from the registered record, so it is the one
    // block the ledger still shows for this module.
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CORE), 1u) << "only the context itself";
    HttpCodecCtxDeInit(&ctx);
    ZorModFuncTestReset();
}

// ---- item arrays ----

class ItemArray : public ::testing::Test {
protected:
    // Arrays taken from m_mem are not freed one by one: releasing the buffer in TearDown gives
    // them all back together.
    void SetUp() override { ASSERT_EQ(HttpApiMmUsrCreateBufMem(1024, 1024, &m_mem), 0u); }
    void TearDown() override { EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&m_mem), 0u); }
    // Appends n items numbered from the current count.
    uint32_t Append(HttpMemCp *mem, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            // The grower may replace the array and raises the count by one, so both are passed by
            // address. The new slot is the last one, and filling it is left to the caller.
            const uint32_t ret = HttpCodecAddStItem(mem, &m_items, &m_count);
            if (ret != 0) return ret;
            // The stored pointers are plain numbers, 1 for the first slot, and are never
            // dereferenced; they only make a lost or misplaced item visible.
            m_items[m_count - 1] = reinterpret_cast<HttpSmString *>(static_cast<uintptr_t>(m_count));
        }
        return 0;
    }
    // Slot i must hold i + 1. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void ExpectNumbered() const {
        for (uint32_t i = 0; i < m_count; ++i)
            ASSERT_EQ(reinterpret_cast<uintptr_t>(m_items[i]), i + 1) << "slot " << i;
    }
    HttpMemCp *m_mem = nullptr;
    HttpSmString **m_items = nullptr;
    uint32_t m_count = 0;
};

TEST_F(ItemArray, GrowsFromNothingToTheLimitAndNoFurther) {
    ASSERT_EQ(Append(m_mem, 1), 0u);
    EXPECT_NE(m_items, nullptr);
    EXPECT_EQ(m_count, 1u);
    ASSERT_EQ(Append(m_mem, 1998), 0u);
    EXPECT_EQ(m_count, 1999u);
    // 1 + 1998 + 1 items make exactly 2000, so the limit itself is still allowed and only item
    // 2001 is refused.
    ASSERT_EQ(Append(m_mem, 1), 0u);
    EXPECT_EQ(m_count, 2000u);
    HttpSmString **before = m_items;
    EXPECT_HTTP_ERR(HttpCodecAddStItem(m_mem, &m_items, &m_count), HTTP_KIND_FAILED, kFile);
    // The refused append leaves the array and the count alone, so the caller can go on using its
    // 2000 items.
    EXPECT_EQ(m_items, before);
    EXPECT_EQ(m_count, 2000u);
    ExpectNumbered();
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] The elements added exceeded the limit. FUNC:HttpCodecAddStItem Limit:2000"));
}

TEST_F(ItemArray, FailedAllocationChangesNothing) {
    HttpMemCp *sys = &g_httpSmpSspInfo.stSysMemCp;  // host heap: every growth allocates
    ASSERT_EQ(Append(sys, 3), 0u);
    HttpSmString **before = m_items;
    // Hits the growth from three to four items. The old array must not be freed before the new one
    // exists, or the three items would be lost.
    FakeHost::Get().FailAllocAt(1);
    EXPECT_HTTP_ERR(HttpCodecAddStItem(sys, &m_items, &m_count), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(m_items, before);
    EXPECT_EQ(m_count, 3u);
    ExpectNumbered();
    // The requested size is that of the whole new array of four pointers, 32 bytes where a pointer
    // takes 8, and not just the added slot.
    EXPECT_TRUE(FakeHost::Get().LogContains(zortest::Fmt(
        "[HTTP] Alloc memory for ptemp failed. FUNC:HttpCodecAddStItem size:%lu",
        static_cast<unsigned long>(4 * sizeof(void *)))));
    sys->pfnFree(m_items);  // the ledger sees the old arrays freed and this one last
}

TEST_F(ItemArray, InconsistentOrNegativeCountsAreRefused) {
    // A count of 2 without an array is a contradiction: there would be two items to copy from
    // nowhere.
    uint32_t count = 2;
    void **none = nullptr;
    EXPECT_HTTP_ERR(HttpCodecAddStItem(m_mem, &none, &count), HTTP_KIND_INVALID_PARAM, kFile);
    int32_t negative = -1;
    HttpExtHdr **ext = nullptr;
    EXPECT_HTTP_ERR(HttpCodecAddStItem(m_mem, &ext, &negative), HTTP_KIND_FAILED, kFile);
    EXPECT_EQ(negative, -1);
    // A null array with a count of zero is the valid starting state. The grower takes signed
    // counts here and unsigned ones elsewhere.
    int32_t signedCount = 0;
    ASSERT_EQ(HttpCodecAddStItem(m_mem, &ext, &signedCount), 0u);
    EXPECT_EQ(signedCount, 1);
}

// Without a grow scope every append copies the whole array; inside one the page memory used by
// 2000 appends stays a small multiple of the final array, and the items are all kept.
TEST_F(ItemArray, GrowScopeKeepsAppendsLinear) {
    // With 8-byte pointers this is 16000 bytes, so the bound inside the scope is 96000.
    const uint32_t finalBytes = 2000 * sizeof(void *);
    {
        // The inner braces end the scope before the second half of the test, which has to run
        // without one.
        HttpCodecGrowScope scope;
        ASSERT_EQ(Append(m_mem, 2000), 0u);
    }
    ExpectNumbered();
    EXPECT_LT(HttpApiMmGetBufMemUsedSize(m_mem), 6 * finalBytes);

    HttpMemCp *other = nullptr;
    ASSERT_EQ(HttpApiMmUsrCreateBufMem(1024, 1024, &other), 0u);
    // Starts a new list for the second buffer; the first array stays in m_mem until TearDown.
    m_items = nullptr;
    m_count = 0;
    ASSERT_EQ(Append(other, 2000), 0u);
    // Growing by one slot copies 1 + 2 + ... + 2000 = 2001000 slots, about 1000 times the final
    // array, so the bound of 100 leaves a wide margin.
    EXPECT_GT(HttpApiMmGetBufMemUsedSize(other), 100 * finalBytes) << "one slot at a time";
    EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&other), 0u);
}

// Inside a scope, an array the grower has not seen (or whose count changed since) is copied
// into a new one, never written past its end.
TEST_F(ItemArray, GrowScopeNeverTrustsForeignArrays) {
    HttpCodecGrowScope scope;
    ASSERT_EQ(Append(m_mem, 5), 0u);  // capacity 8 now
    // The count is now 4 while the grower last left it at 5. The old array has room, but the
    // mismatch alone must force a copy.
    --m_count;                        // someone else took the last item
    HttpSmString **before = m_items;
    ASSERT_EQ(Append(m_mem, 1), 0u);
    EXPECT_NE(m_items, before);
    ExpectNumbered();

    // An exactly sized array made elsewhere.
    auto **exact = static_cast<HttpSmString **>(m_mem->pfnAlloc(m_mem, 3 * sizeof(void *)));
    for (uintptr_t i = 0; i < 3; ++i) exact[i] = reinterpret_cast<HttpSmString *>(i + 1);
    m_items = exact;
    m_count = 3;
    ASSERT_EQ(Append(m_mem, 1), 0u);
    EXPECT_NE(m_items, exact);
    ExpectNumbered();

    // Host heap inside a scope: one slot at a time, old arrays freed (the ledger checks).
    HttpMemCp *sys = &g_httpSmpSspInfo.stSysMemCp;
    m_items = nullptr;
    m_count = 0;
    // Taken as a baseline because m_mem itself may hold blocks under the same module id.
    const size_t liveBefore = FakeHost::Get().LiveCount(HTTP_MID_MEM);
    ASSERT_EQ(Append(sys, 4), 0u);
    ExpectNumbered();
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_MEM), liveBefore + 1) << "only the last array";
    // This array is not part of m_mem, so TearDown would not free it.
    sys->pfnFree(m_items);
}

// A list whose room its owner keeps grows as the grower grows it, to the same limit, and
// stays right when other appends (through the grower) and a shrunk count come in between.
TEST_F(ItemArray, KeptRoomGrowsToTheLimitBesideTheGrower) {
    HttpCodecGrowScope scope;
    // The owner's record of its list: pvItems is the array it describes and ulSlots the room in
    // it. It is usable only while pvItems is still the list's array.
    HttpCodecListRoom room{};
    auto appendKept = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            // The last argument is the number of slots for a first array: one append to an empty
            // list gives 8.
            const uint32_t ret = HttpCodecAddStItemKept(m_mem, &room, &m_items, &m_count, 8);
            if (ret != 0) return ret;
            m_items[m_count - 1] = reinterpret_cast<HttpSmString *>(static_cast<uintptr_t>(m_count));
        }
        return 0u;
    };
    ASSERT_EQ(appendKept(1), 0u);
    EXPECT_EQ(room.pvItems, m_items);
    EXPECT_EQ(room.ulSlots, 8u);
    ASSERT_EQ(appendKept(8), 0u);  // the ninth doubles
    EXPECT_EQ(room.ulSlots, 16u);
    // The list goes from 9 to 10 items in a new array, while room still describes the old one.
    ASSERT_EQ(Append(m_mem, 1), 0u);  // the grower does not know the array: a copy
    EXPECT_NE(room.pvItems, m_items);
    // The room is out of date here, so the kept grower must notice that pvItems differs from
    // m_items and not rely on ulSlots.
    ASSERT_EQ(appendKept(20), 0u);  // the grower's array from then on
    --m_count;                      // someone else took the last item
    ASSERT_EQ(appendKept(1), 0u);
    // The count is 30 at this point (10 + 20 - 1 + 1), so this adds the remaining 1970.
    ASSERT_EQ(appendKept(2000 - m_count), 0u);
    EXPECT_EQ(m_count, 2000u);
    ExpectNumbered();
    EXPECT_HTTP_ERR(HttpCodecAddStItemKept(m_mem, &room, &m_items, &m_count, 8), HTTP_KIND_FAILED, kFile);
    EXPECT_EQ(m_count, 2000u);
    // The bound covers every array left behind in m_mem, including the copies forced by switching
    // between the two growers.
    EXPECT_LT(HttpApiMmGetBufMemUsedSize(m_mem), 6 * 2000 * sizeof(void *));

    // Kept from the start to the limit: the room doubles up to 2000 slots.
    HttpMemCp *other = nullptr;
    ASSERT_EQ(HttpApiMmUsrCreateBufMem(1024, 1024, &other), 0u);
    HttpCodecListRoom fresh{};
    HttpSmString **items = nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(HttpCodecAddStItemKept(other, &fresh, &items, &count, 8), 0u);
        items[count - 1] = reinterpret_cast<HttpSmString *>(static_cast<uintptr_t>(count));
    }
    // The room goes 8, 16, and so on up to 1024; the next doubling would give 2048 but is cut to
    // the limit of 2000.
    EXPECT_EQ(fresh.ulSlots, 2000u);
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(reinterpret_cast<uintptr_t>(items[i]), static_cast<uintptr_t>(i + 1));
    EXPECT_HTTP_ERR(HttpCodecAddStItemKept(other, &fresh, &items, &count, 8), HTTP_KIND_FAILED, kFile);
    EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&other), 0u);
}

// ---- string copy ----

TEST_F(ItemArray, StringFromScannerRun) {
    HttpSmString s{};
    const ZorAbnfStr run = AStr("text/html");
    ASSERT_EQ(HttpCodecCreateStringFromAbnfStr(m_mem, &run, &s), 0u);
    ASSERT_EQ(s.ulLength, 9u);
    // The text must be a copy in the buffer's own memory, so the result does not depend on the
    // scanned input staying alive.
    EXPECT_NE(s.pucData, run.pucData);
    EXPECT_EQ(std::memcmp(s.pucData, "text/html", 9), 0);

    // An empty run is not an error. s still holds the nine bytes from before, so both its length
    // and its pointer have to be reset.
    const ZorAbnfStr empty = {nullptr, 0};
    ASSERT_EQ(HttpCodecCreateStringFromAbnfStr(m_mem, &empty, &s), 0u);
    EXPECT_EQ(s.ulLength, 0u);
    EXPECT_EQ(s.pucData, nullptr);

    // Uses the host heap so that the copy really asks the host for memory; a page buffer could
    // serve nine bytes from a page it already has, and the forced failure would not be met.
    HttpMemCp *sys = &g_httpSmpSspInfo.stSysMemCp;
    FakeHost::Get().FailAllocAt(1);
    HttpSmString t{};
    EXPECT_HTTP_ERR(HttpCodecCreateStringFromAbnfStr(sys, &run, &t), HTTP_KIND_MALLOC_FAILED, kFile);
    EXPECT_EQ(t.pucData, nullptr);
    EXPECT_TRUE(zortest::IsOnlyLine(FakeHost::Get().logs, 1, HTTP_LOGMOD_CODEC, kFile,
                                    "[HTTP] Alloc memory for string failed. FUNC: HttpCodecCreateStringFromAbnfStr "));
}

}  // namespace
