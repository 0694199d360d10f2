// Strings made in page memory: the short path (trace off, both blocks in the current page), the
// inline form the library's callers use, and the traced long path leave the same blocks, bytes and
// page figures on either side of a page end; a source overlapping the new bytes is refused alike.
#include <gtest/gtest.h>

#include <string>

#include "ssp.h"
#include "support/fake_host.h"

using zortest::FakeHost;

namespace {

const auto *kText = reinterpret_cast<const uint8_t *>("abcdefghijklmnopqrstuvwxyz0123456789ABCDEF");
constexpr uint32_t kPage = 128;  // first and growth page

enum class Way { kShort, kInline, kTraced };

struct Outcome {
    uint32_t ret, used, free, lastErr;
    bool recordAfterFill;    // the record sits right after the block taken before it
    ptrdiff_t bytesAfterRec;  // bytes - record, or -1 when they are not within the next 64 bytes
    std::string bytes;
    bool operator==(const Outcome &) const = default;
};

uint32_t Create(Way way, HttpMemCp *page, const uint8_t *data, uint32_t len, HttpSmString **out) {
    if (way == Way::kTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
    const uint32_t ret = (way == Way::kInline) ? HttpSmCreateString(page, data, len, out)
                                               : HttpApiSmCreateString(page, data, len, out);
    g_httpSmpSspInfo.ulDebugSwitch = 0;
    return ret;
}

Outcome Make(Way way, uint32_t fill, uint32_t len) {
    HttpMemCp *page = nullptr;
    EXPECT_EQ(HttpApiMmUsrCreateBufMem(kPage, kPage, &page), 0u);
    auto *pucFill = static_cast<uint8_t *>(page->pfnAlloc(page, fill));
    HttpSmString *s = nullptr;
    Outcome o{};
    o.ret = Create(way, page, kText, len, &s);
    uint32_t ref = 0, usr = 0;
    EXPECT_EQ(HttpApiMmGetLastInfo(page, &ref, &usr, &o.lastErr), 0u);
    o.used = HttpApiMmGetBufMemUsedSize(page);
    o.free = HttpApiMmGetBufMemFreeSize(page);
    if (s != nullptr) {
        auto *rec = reinterpret_cast<uint8_t *>(s);
        o.recordAfterFill = rec == pucFill + ((fill + alignof(void *) - 1) & ~(alignof(void *) - 1));
        const ptrdiff_t d = s->pucData - rec;
        o.bytesAfterRec = (d > 0 && d < 64) ? d : -1;
        o.bytes.assign(reinterpret_cast<const char *>(s->pucData), s->ulLength);
    }
    EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&page), 0u);
    return o;
}

TEST(PageString, EveryWayLeavesTheSameBlocksAcrossThePageEnd) {
    const uint32_t area = kPage - HttpMmFirstPageOverhead();
    for (uint32_t fill = 8; fill <= area; fill += 4) {
        for (uint32_t len = 1; len <= 42; ++len) {
            SCOPED_TRACE(testing::Message() << "fill " << fill << " len " << len);
            const Outcome traced = Make(Way::kTraced, fill, len);
            ASSERT_EQ(traced.ret, 0u);
            EXPECT_EQ(traced.bytes, std::string(reinterpret_cast<const char *>(kText), len));
            EXPECT_EQ(Make(Way::kShort, fill, len), traced);
            EXPECT_EQ(Make(Way::kInline, fill, len), traced);
        }
    }
    EXPECT_TRUE(FakeHost::Get().DbgContains("HttpApiSmCopyString")) << "the traced way traces";
}

// The source lies where the new bytes go: the copy is refused and reported as before, and the
// bytes are cleared, whichever way the string is made.
TEST(PageString, ASourceOverlappingTheNewBytesIsRefusedByTheBoundedCopy) {
    for (Way way : {Way::kShort, Way::kInline, Way::kTraced}) {
        FakeHost::Get().logs.clear();
        HttpMemCp *page = nullptr;
        ASSERT_EQ(HttpApiMmUsrCreateBufMem(kPage, kPage, &page), 0u);
        auto *pucFill = static_cast<uint8_t *>(page->pfnAlloc(page, 8));
        const uint8_t *pucNewBytes = pucFill + 8 + sizeof(HttpSmString);
        HttpSmString *s = nullptr;
        ASSERT_EQ(Create(way, page, pucNewBytes + 2, 6, &s), 0u);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->pucData, pucNewBytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(s->pucData), 6), std::string(6, '\0'));
        EXPECT_TRUE(FakeHost::Get().LogContains("System failure. FUNC: HttpApiSmCopyString"));
        EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&page), 0u);
    }
}

}  // namespace
