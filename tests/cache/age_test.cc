// Dates, ages and lifetimes: the date difference across leap days and years, the age of a
// received response and of a stored entry (with the values that could wrap), the freshness
// lifetime by each rule, and the forced revalidation of a request.
#include "cache_fixture.h"

namespace zortest::cache {
namespace {

using Age = CacheTest;

// The weekday stays 0 and nothing is range-checked, which lets the tables pass month 0 or 13
// straight to the code under test.
HttpDate D(uint16_t y, uint8_t mo, uint8_t d, uint8_t h = 0, uint8_t mi = 0, uint8_t s = 0) {
    return HttpDate{y, mo, d, h, mi, s, 0};
}

// The expected value is a minus b in seconds. "A leap year long" and "two-year gap" both span 366
// days, yet the second is refused: the limit goes by the difference of the calendar years (2026 -
// 2024 = 2), not by the number of seconds.
TEST(CacheDate, DifferenceTable) {
    struct Row {
        const char *name;
        HttpDate a, b;
        bool ok;
        int32_t diff;
    } rows[] = {
        {"year roll-over", D(2025, 1, 1), D(2024, 12, 31, 23, 59, 59), true, 1},
        {"back over the year", D(2024, 12, 31, 23, 59, 59), D(2025, 1, 1), true, -1},
        {"leap day 2024", D(2024, 3, 1), D(2024, 2, 28), true, 2 * 86400},
        {"no leap day 2023", D(2023, 3, 1), D(2023, 2, 28), true, 86400},
        {"2100 is no leap year", D(2100, 3, 1), D(2100, 2, 28), true, 86400},
        {"2000 is one", D(2000, 3, 1), D(2000, 2, 28), true, 2 * 86400},
        {"a leap year long", D(2025, 2, 1), D(2024, 2, 1), true, 366 * 86400},
        {"two-year gap", D(2026, 1, 1), D(2024, 12, 31), false, 0},
        {"month 0", D(2026, 0, 1), D(2026, 1, 1), false, 0},
        {"month 13", D(2026, 13, 1), D(2026, 1, 1), false, 0},
        {"invalid year", D(0xFFFF, 1, 1), D(2026, 1, 1), false, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Seeded with a value no row expects, so a call that reports success without writing the
        // result fails the row.
        int32_t diff = 12345;
        const uint32_t ret = HttpCacheDateTimeMinus(&r.a, &r.b, &diff);
        if (r.ok) {
            EXPECT_EQ(ret, 0u);
            EXPECT_EQ(diff, r.diff);
        } else {
            // A refusal is judged by its kind alone; what it leaves in diff is not pinned.
            EXPECT_EQ(HTTP_ERR_KIND(ret), HTTP_CACHE_KIND_NOT_APPLIED);
        }
    }
    int32_t cmp = 0;
    const HttpDate a = D(2026, 5, 1, 1), b = D(2026, 5, 1, 2), bad = D(0xFFFF, 1, 1);
    EXPECT_EQ(HttpCacheCmpDateTime(&a, &b, &cmp), 0u);
    EXPECT_EQ(cmp, -1);
    EXPECT_EQ(HttpCacheCmpDateTime(&b, &a, &cmp), 0u);
    EXPECT_EQ(cmp, 1);
    // An invalid date is no error here: the call returns 0 and reports 0x7FFFFFFF through the
    // result, so a caller must look at the result as well as the return value.
    EXPECT_EQ(HttpCacheCmpDateTime(&a, &bad, &cmp), 0u);
    EXPECT_EQ(cmp, 0x7FFFFFFF);
}

// The age is the larger of the Age header and the apparent age, which is now minus Date. With Date
// 20 seconds back, Age 50 gives 50 and Age 10 gives 20; a Date ahead of now counts as 0. Values
// from 2^31 up, and a Date too old for the date difference, end at 0x80000000.
TEST_F(Age, ReceivedAgeTable) {
    struct Row {
        const char *name;
        std::vector<std::string> hdrs;
        uint32_t age;  // 0xFFFFFFFF: none (kind 500)
    } rows[] = {
        {"Age above apparent", {"Date: " + At(-20), "Age: 50"}, 50},
        {"apparent above Age", {"Date: " + At(-20), "Age: 10"}, 20},
        {"Date alone", {"Date: " + At(-7)}, 7},
        {"Date ahead of now", {"Date: " + At(30), "Age: 5"}, 5},
        {"neither", {}, 0xFFFFFFFF},
        {"Age at 2^31", {"Age: 2147483648"}, 0x80000000u},
        {"Age at 2^32 - 1 saturates", {"Age: 4294967295"}, 0x80000000u},
        {"Date two years old", {"Date: " + At(-2 * 366 * 86400)}, 0x80000000u},
        {"unparsable Date", {"Date: yesterday", "Age: 3"}, 3},
    };
    // The ages are exact, so the clock has to read the same when the rows are built and when the
    // age is computed.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> lines = {"HTTP/1.1 200 OK"};
        lines.insert(lines.end(), r.hdrs.begin(), r.hdrs.end());
        // ParseV expects decoding to succeed, so the row with the unparsable Date also shows that
        // such a header does not fail the whole message.
        Msg m = ParseV(0, lines);
        uint32_t age = 0;
        const uint32_t ret = HttpCacheCalcAgeValue(m.get(), nullptr, &age);
        if (r.age == 0xFFFFFFFF)
            EXPECT_HTTP_ERR(ret, HTTP_CACHE_KIND_NOT_APPLIED, kFileAge);
        else
            EXPECT_EQ(ret, 0u);
        // Checked for the failing row too: without Date and Age the call returns an error and
        // still writes 0xFFFFFFFF.
        EXPECT_EQ(age, r.age);
    }
    // The request's date adds the time the request was out; a failing clock is folded.
    Msg m = Rsp({"HTTP/1.1 200 OK", "Date: " + At(0)});
    // The request left 4 seconds ago. The response is dated now and has no Age, so the result is 0
    // + 4.
    const HttpDate sent = FromSec(ToSec(Now()) - 4);
    uint32_t age = 0;
    EXPECT_EQ(HttpCacheCalcAgeValue(m.get(), &sent, &age), 0u);
    EXPECT_EQ(age, 4u);
    // The time out is added to the Age carried, not to the apparent age (which spans it already).
    struct DelayRow {
        std::vector<std::string> hdrs;
        uint32_t age;
    } delayRows[] = {
        {{"Date: " + At(-3)}, 4},
        {{"Date: " + At(-9)}, 9},
        {{"Date: " + At(-3), "Age: 2"}, 6},
    };
    // With 4 seconds out, the result is the larger of the apparent age and Age + 4: max(3, 0 + 4)
    // = 4, max(9, 0 + 4) = 9 and max(3, 2 + 4) = 6.
    for (const DelayRow &r : delayRows) {
        std::vector<std::string> lines{"HTTP/1.1 200 OK"};
        lines.insert(lines.end(), r.hdrs.begin(), r.hdrs.end());
        Msg out = ParseV(0, lines);
        EXPECT_EQ(HttpCacheCalcAgeValue(out.get(), &sent, &age), 0u);
        EXPECT_EQ(age, r.age) << r.hdrs[0];
    }
    // The host's own code 0x321 must not come through as it is: the error has to carry the file
    // number of the age code.
    FakeHost::Get().sysTimeResult = 0x321;
    EXPECT_EQ(HTTP_ERR_FILE(HttpCacheCalcAgeValue(m.get(), nullptr, &age)), kFileAge);
    // Put back at once, so that teardown and whatever runs later see a working clock.
    FakeHost::Get().sysTimeResult = 0;
}

TEST_F(Age, StoredAgeAndAgeHeader) {
    Msg m = Rsp({"HTTP/1.1 200 OK"});
    HttpCacheObj *o = nullptr;
    ASSERT_EQ(HttpCacheObjCreate(m.get(), &o), 0u);
    struct Row {
        uint32_t storeAge;
        int64_t storedAgo;  // seconds
        uint32_t age;
    } rows[] = {
        {10, 5, 15},
        {0xFFFFFFFF, 0, 0x80000000u},               // stored without an age: the oldest
        {0x7FFFFFFF, 100, 0x80000000u},             // never wraps
        {3, 2 * 366 * 86400, 0x80000000u},          // stored years ago
        {3, -50, 3},                                // a store date ahead of now adds nothing
    };
    // The result is the age at storing plus the seconds since then, capped at 0x80000000: 10 + 5 =
    // 15, while 0x7FFFFFFF + 100 would be 0x80000063 and is cut to the limit.
    for (const Row &r : rows) {
        SCOPED_TRACE(Fmt("%u stored %lld ago", r.storeAge, static_cast<long long>(r.storedAgo)));
        o->ulStoreAge = r.storeAge;
        o->stStoreDate = FromSec(ToSec(Now()) - r.storedAgo);
        uint32_t age = 0;
        EXPECT_EQ(HttpCacheCalcAgeByStoreTime(o, &o->stStoreDate, &age), 0u);
        EXPECT_EQ(age, r.age);
        // The message is shared by the rows, so from the second row on it already has an Age
        // header, and the lookup below must find the new value rather than the previous row's.
        EXPECT_EQ(HttpCacheUpdateAge(o, m.get()), 0u);
        EXPECT_EQ(Hdr<HttpAgeHdr>(m.get(), HTTP_HDR_TYPE_AGE)->ulAgeValue, r.age);
    }
    // Teardown expects no live cache allocation, so the object made by hand is destroyed here.
    HttpCacheObjDestroy(&o, 0);
    // Without an object: the received age; the header made counts as Age 0.
    Msg fresh = Rsp({"HTTP/1.1 200 OK"});
    EXPECT_EQ(HttpCacheUpdateAge(nullptr, fresh.get()), 0u);
    EXPECT_EQ(Hdr<HttpAgeHdr>(fresh.get(), HTTP_HDR_TYPE_AGE)->ulAgeValue, 0u);
}

// Missing or unusable headers give a lifetime of 0 with a successful return. Expires counts from
// Date: 100 - 0 = 100. The Last-Modified heuristic takes a tenth of the time since the change:
// 1000 / 10 = 100. Gaps of 732 days exceed what the date difference accepts and give 0.
TEST_F(Age, FreshLifetimeTable) {
    struct Row {
        const char *name;
        std::vector<std::string> hdrs;
        uint32_t life;
    } rows[] = {
        {"s-maxage before max-age", {"Cache-Control: max-age=60, s-maxage=30"}, 30},
        {"max-age", {"Cache-Control: max-age=60", "Expires: " + At(1000), "Date: " + At(0)}, 60},
        {"bare max-age", {"Cache-Control: max-age"}, 0},
        {"extension only: Expires", {"Cache-Control: x-a", "Expires: " + At(100), "Date: " + At(0)}, 100},
        {"Expires before Date", {"Expires: " + At(-100), "Date: " + At(0)}, 0},
        {"Expires years after Date", {"Expires: " + At(2 * 366 * 86400), "Date: " + At(0)}, 0},
        {"Last-Modified heuristic", {"Last-Modified: " + At(-1000)}, 100},
        {"Last-Modified years old", {"Last-Modified: " + At(-2 * 366 * 86400)}, 0},
        {"nothing", {}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> lines = {"HTTP/1.1 200 OK"};
        lines.insert(lines.end(), r.hdrs.begin(), r.hdrs.end());
        Msg m = ParseV(0, lines);
        // No row expects 7, so a lifetime of 0 must really have been written.
        uint32_t life = 7;
        EXPECT_EQ(HttpApiCacheCalcFreshLife(m.get(), &life), 0u);
        EXPECT_EQ(life, r.life);
    }
    uint32_t life = 0;
    EXPECT_HTTP_ERR(HttpApiCacheCalcFreshLife(nullptr, &life), HTTP_KIND_NULL_PTR, kFileAge);
}

// After the call each max-age in the request is 0. An existing one is rewritten in place, so the
// count stays 1, or 2 for the doubled one; without one a directive is added, making 2 + 1 = 3, or
// 1 in a header made for it.
TEST_F(Age, ForcedRevalidation) {
    struct Row {
        const char *cc;  // "" for none
        uint32_t count;
    } rows[] = {{"max-age=300", 1}, {"", 1}, {"no-transform, max-stale=5", 3}, {"max-age=5, max-age=6", 2}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.cc);
        // An empty text sends no Cache-Control line at all, which differs from sending an empty
        // header.
        Msg req = *r.cc ? Get("/a", {std::string("Cache-Control: ") + r.cc}) : Get("/a");
        ASSERT_EQ(HttpCacheMsgMustRevalidInner(req.get()), 0u);
        const auto *cc = Hdr<HttpCacheCtrlHdr>(req.get(), HTTP_HDR_TYPE_CACHE_CONTROL);
        ASSERT_NE(cc, nullptr);
        ASSERT_EQ(cc->ulNoOfDirective, r.count);
        uint32_t maxAges = 0;
        for (uint32_t i = 0; i < cc->ulNoOfDirective; ++i)
            if (cc->ppstDirective[i]->enCacheCtrlType == HTTP_CACHE_CTRL_MAX_AGE) {
                ++maxAges;
                EXPECT_EQ(cc->ppstDirective[i]->ulDeltaSeconds, 0u);
            }
        // Without this a header lacking max-age would pass, since the loop above checks just those
        // it finds.
        EXPECT_GE(maxAges, 1u);
        EXPECT_EQ(HttpCacheValidMsg(req.get()), 0u);
    }
    // The whole return value is compared, not its kind: this call gives a bare 6.
    EXPECT_EQ(HttpCacheMsgMustRevalidInner(nullptr), 6u) << "the plain value";
}

}  // namespace
}  // namespace zortest::cache
