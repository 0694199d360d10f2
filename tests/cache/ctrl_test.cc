// Cache-Control evaluation: validity in requests and responses, the bit set, and one table per
// directive walk (storability, stored response, request, bypass before lookup, Pragma).
#include "cache_fixture.h"

namespace zortest::cache {
namespace {

class Ctrl : public CacheTest {
protected:
    // A directive without its value, as a message built by an application may hold it (the
    // decoder refuses such a Cache-Control line).
    Msg Valueless(uint32_t bRequest, const std::string &cc) {
        // The text must carry a number, such as max-age=1, to get through the decoder; the loop
        // below then overwrites it in the decoded header.
        Msg m = WithCc(bRequest, cc);
        auto *h = static_cast<HttpCacheCtrlHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CACHE_CONTROL, m.get()));
        // This hits every directive of the line, so a list mixing valued and valueless directives
        // can't be built this way.
        for (uint32_t i = 0; i < h->ulNoOfDirective; ++i) h->ppstDirective[i]->ulDeltaSeconds = kCacheNoDelta;
        return m;
    }
    Msg WithCc(uint32_t bRequest, const std::string &cc) {
        // Only the value 1 gives a request; anything else falls through to the response.
        if (bRequest == 1) return Req({"GET /a HTTP/1.1", "Host: example.org", "Cache-Control: " + cc});
        return Rsp({"HTTP/1.1 200 OK", "Cache-Control: " + cc});
    }
};

TEST_F(Ctrl, ValidityTable) {
    // Validity depends on the direction: no-cache with max-age is refused in a request in either
    // order but accepted in a response, and only-if-cached is the reverse case, valid only in the
    // request.
    struct Row {
        uint32_t bRequest;
        const char *cc;
        bool valid;
    } rows[] = {
        {1, "no-cache", true},          {1, "no-cache, max-age=10", false}, {1, "max-age=10, no-cache", false},
        {1, "min-fresh=1, no-cache", false}, {1, "no-store, max-stale", true}, {1, "only-if-cached", true},
        {1, "public", false},           {1, "private", false},           {1, "must-revalidate", false},
        {1, "s-maxage=5", false},       {1, "x-ext=1", true},             {0, "only-if-cached", false},
        {0, "max-stale=3", false},      {0, "min-fresh=3", false},        {0, "private, public", true},
        {0, "no-cache, max-age=10", true}, {0, "s-maxage=1, proxy-revalidate", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.bRequest ? "request " : "response ") + r.cc);
        Msg m = WithCc(r.bRequest, r.cc);
        const uint32_t ret = HttpCacheValidMsg(m.get());
        if (r.valid)
            EXPECT_EQ(ret, 0u);
        else
            EXPECT_HTTP_ERR(ret, HTTP_CACHE_KIND_INVALID_CTRL, kFileCtrl);
    }
}

TEST_F(Ctrl, BitSetAndDamagedHeaders) {
    Msg m = WithCc(0, "max-age=5, x-a, private, must-revalidate");
    uint32_t bits = 0;
    ASSERT_NE(HttpCacheGetCacheCtl(m.get(), &bits), nullptr);
    // Four directives give four bits, 0x609 together, so the unknown extension x-a is counted as
    // well.
    EXPECT_EQ(bits, 0x1u | 0x8u | 0x200u | 0x400u);
    // A NULL item: no bit set at all.
    auto *cc = static_cast<HttpCacheCtrlHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CACHE_CONTROL, m.get()));
    // The third of four items is removed, so valid directives stand on both sides of the gap. As
    // bits still holds 0x609 from the call above, the later zero proves that the failing call
    // clears it.
    HttpCacheDirective *saved = cc->ppstDirective[2];
    cc->ppstDirective[2] = nullptr;
    EXPECT_EQ(HttpCacheGetCacheCtl(m.get(), &bits), nullptr);
    EXPECT_EQ(bits, 0u);
    // Put back before m goes out of scope, so that the message is released with its complete list.
    cc->ppstDirective[2] = saved;
}

TEST_F(Ctrl, StorabilityWalk) {
    struct Row {
        const char *cc;
        uint32_t decided;
        uint32_t verdict;
    } rows[] = {
        {"private", 1, HTTP_CACHE_RSP_NOT_STORABLE}, {"max-age=1, no-cache", 1, HTTP_CACHE_RSP_NOT_STORABLE},
        {"no-store", 1, HTTP_CACHE_RSP_NOT_STORABLE}, {"public, max-age=9", 0, HTTP_CACHE_RSP_FRESH},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.cc);
        Msg m = WithCc(0, r.cc);
        // Starting from fresh shows that an undecided walk (return 0) leaves the verdict alone, as
        // the public, max-age=9 row expects.
        uint32_t verdict = HTTP_CACHE_RSP_FRESH;
        EXPECT_EQ(HttpCacheCheckCacheCtl(Hdr<HttpCacheCtrlHdr>(m.get(), HTTP_HDR_TYPE_CACHE_CONTROL), &verdict), r.decided);
        EXPECT_EQ(verdict, r.verdict);
    }
}

TEST_F(Ctrl, StoredResponseWalk) {
    // A stale result doesn't end the walk: stops stays 0 for the age rows and is 1 only where a
    // directive demands revalidation. The lifetime must exceed the age, so with max-age=60 an age
    // of 59 is fresh and 60 is stale.
    struct Row {
        const char *cc;
        uint32_t age;
        uint32_t stops;
        uint32_t state;  // from fresh (2)
    } rows[] = {
        {"max-age=60, s-maxage=30", 40, 0, HTTP_CACHE_ST_STALE},  // s-maxage wins over max-age
        {"max-age=60, s-maxage=30", 20, 0, HTTP_CACHE_ST_FRESH},
        {"max-age=60", 60, 0, HTTP_CACHE_ST_STALE},
        {"max-age=60", 59, 0, HTTP_CACHE_ST_FRESH},
        {"max-age=60", 0xFFFFFFFF, 0, HTTP_CACHE_ST_STALE},  // no age is the oldest
        {"no-cache", 0, 1, HTTP_CACHE_ST_REVALIDATE},
        {"public, must-revalidate", 0, 1, HTTP_CACHE_ST_REVALIDATE},
        {"proxy-revalidate", 0, 1, HTTP_CACHE_ST_REVALIDATE},
        {"private", 0, 1, HTTP_CACHE_ST_REVALIDATE},
        {"public, no-transform, x-a=1", 0, 0, HTTP_CACHE_ST_FRESH},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(Fmt("%s at %u", r.cc, r.age));
        Msg m = WithCc(0, r.cc);
        uint32_t bits = 0, state = HTTP_CACHE_ST_FRESH;
        EXPECT_EQ(HttpCacheCheckRspResult(m.get(), &bits, r.age, &state), r.stops);
        EXPECT_EQ(state, r.state);
    }
    // Without a value max-age and s-maxage are 0: stale at once, never fresh for 2^32 - 1 s.
    for (const char *cc : {"max-age=1", "s-maxage=1"}) {
        Msg m = Valueless(0, cc);
        uint32_t bits = 0, state = HTTP_CACHE_ST_FRESH;
        EXPECT_EQ(HttpCacheCheckRspResult(m.get(), &bits, 0, &state), 0u);
        EXPECT_EQ(state, HTTP_CACHE_ST_STALE) << cc;
        // The 99 makes a call that writes nothing fail the check for 0.
        uint32_t life = 99;
        HttpCacheCalcFreshLife(m.get(), &life);
        EXPECT_EQ(life, 0u) << cc;
    }
}

TEST_F(Ctrl, RequestWalk) {
    // The state is both input and output, so max-age=50 at age 100 ends differently from each
    // starting state. Limits are inclusive: max-age=100 accepts age 100, and min-fresh=20 accepts
    // 60 - 40 = 20 seconds left but not 60 - 45 = 15. For max-stale=10 the overrun counts: 65 - 60
    // = 5 is accepted, 71 - 60 = 11 is too old. In the row with max-stale=100 and only-if-cached,
    // the accepted staleness of 10 also satisfies only-if-cached.
    struct Row {
        const char *cc;
        uint32_t age, life, from;
        uint32_t stops, state;
    } rows[] = {
        {"max-age=0", 0, 100, HTTP_CACHE_ST_FRESH, 1, HTTP_CACHE_ST_REVALIDATE},
        {"max-age=100", 100, 200, HTTP_CACHE_ST_FRESH, 0, HTTP_CACHE_ST_FRESH},
        {"max-age=50", 100, 200, HTTP_CACHE_ST_FRESH, 1, HTTP_CACHE_ST_FRESH_TOO_OLD},
        {"max-age=50", 100, 20, HTTP_CACHE_ST_STALE, 1, HTTP_CACHE_ST_STALE_TOO_OLD},
        {"max-age=50", 100, 20, HTTP_CACHE_ST_STALE_ACCEPTED, 1, HTTP_CACHE_ST_REVALIDATE},
        {"max-stale=10", 65, 60, HTTP_CACHE_ST_STALE, 0, HTTP_CACHE_ST_STALE_ACCEPTED},
        {"max-stale=10", 71, 60, HTTP_CACHE_ST_STALE, 1, HTTP_CACHE_ST_STALE_TOO_OLD},
        {"max-stale", 1000000, 60, HTTP_CACHE_ST_STALE, 0, HTTP_CACHE_ST_STALE_ACCEPTED},  // any staleness
        {"min-fresh=20", 45, 60, HTTP_CACHE_ST_FRESH, 1, HTTP_CACHE_ST_REVALIDATE},
        {"min-fresh=20", 40, 60, HTTP_CACHE_ST_FRESH, 0, HTTP_CACHE_ST_FRESH},
        {"only-if-cached", 70, 60, HTTP_CACHE_ST_STALE, 1, HTTP_CACHE_ST_ONLY_IF_CACHED},
        {"only-if-cached", 10, 60, HTTP_CACHE_ST_FRESH, 0, HTTP_CACHE_ST_FRESH},
        {"max-stale=100, only-if-cached", 70, 60, HTTP_CACHE_ST_STALE, 0, HTTP_CACHE_ST_STALE_ACCEPTED},
        {"no-store", 0, 60, HTTP_CACHE_ST_FRESH, 1, HTTP_CACHE_ST_REVALIDATE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(Fmt("%s age %u life %u from %u", r.cc, r.age, r.life, r.from));
        Msg m = WithCc(1, r.cc);
        uint32_t bits = 0, state = r.from;
        EXPECT_EQ(HttpCacheCheckReqResult(m.get(), &bits, r.age, r.life, &state), r.stops);
        EXPECT_EQ(state, r.state);
    }
    // Without a value max-age is 0 and min-fresh is 0.
    Msg bare = Valueless(1, "max-age=1");
    uint32_t bareBits = 0, bareState = HTTP_CACHE_ST_FRESH;
    EXPECT_EQ(HttpCacheCheckReqResult(bare.get(), &bareBits, 0, 100, &bareState), 1u);
    EXPECT_EQ(bareState, HTTP_CACHE_ST_REVALIDATE);
    Msg bareMin = Valueless(1, "min-fresh=1");
    // Reset because the max-age call above left it at revalidate. With age 99 of 100 just one
    // second is left, so a missing value read as a huge number would fail here.
    bareState = HTTP_CACHE_ST_FRESH;
    EXPECT_EQ(HttpCacheCheckReqResult(bareMin.get(), &bareBits, 99, 100, &bareState), 0u);
    EXPECT_EQ(bareState, HTTP_CACHE_ST_FRESH);
    // no-cache also gives the request a Pragma no-cache for the caches on the way.
    Msg m = WithCc(1, "no-cache");
    uint32_t bits = 0, state = HTTP_CACHE_ST_FRESH;
    EXPECT_EQ(HttpCacheCheckReqResult(m.get(), &bits, 0, 100, &state), 1u);
    EXPECT_EQ(state, HTTP_CACHE_ST_REVALIDATE);
    const auto *pragma = Hdr<HttpPragmaHdr>(m.get(), HTTP_HDR_TYPE_PRAGMA);
    ASSERT_NE(pragma, nullptr);
    ASSERT_EQ(pragma->ulNoOfDirective, 1u);
    EXPECT_EQ(pragma->ppstDirective[0]->enPragmaType, static_cast<uint32_t>(HTTP_PRAGMA_NO_CACHE));
}

TEST_F(Ctrl, BypassWalkAndPragma) {
    // The return value has the opposite sense to stops in the tables above: 1 lets the lookup go
    // on, 0 ends it with a bypass. In the second row max-stale is met first, yet no-store still
    // settles the verdict.
    struct Row {
        const char *cc;
        uint32_t goesOn, verdict;
    } rows[] = {
        {"no-cache", 0, HTTP_CACHE_REQ_BYPASS},
        {"no-store, max-stale", 0, HTTP_CACHE_REQ_BYPASS},  // walked from the last
        {"max-stale=5", 1, HTTP_CACHE_REQ_MAX_STALE},
        {"max-age=5, x-a", 1, HTTP_CACHE_REQ_NONE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.cc);
        Msg m = WithCc(1, r.cc);
        uint32_t verdict = HTTP_CACHE_REQ_NONE, ret = 0;
        EXPECT_EQ(HttpCacheProcessCacheCtlHdrDirective(Hdr<HttpCacheCtrlHdr>(m.get(), HTTP_HDR_TYPE_CACHE_CONTROL),
                                                       &verdict, &ret),
                  r.goesOn);
        EXPECT_EQ(verdict, r.verdict);
        // A bypass is a verdict and not an error, so ret stays 0 in every row.
        EXPECT_EQ(ret, 0u);
    }
    // The extension comes first, so no-cache is found only if the walk looks past an unknown
    // directive.
    Msg p = Req({"GET /a HTTP/1.1", "Host: h", "Pragma: x-a, no-cache"});
    const auto *pragma = Hdr<HttpPragmaHdr>(p.get(), HTTP_HDR_TYPE_PRAGMA);
    uint32_t verdict = 0, ret = 0, state = HTTP_CACHE_ST_FRESH;
    EXPECT_EQ(HttpCacheProcessPragmaHeader(pragma, &verdict, &ret), 0u);
    EXPECT_EQ(verdict, HTTP_CACHE_REQ_BYPASS);
    // The same header read as part of a stored response asks for revalidation instead of a bypass;
    // 0 again means that the walk ended.
    EXPECT_EQ(HttpCacheCheckCachedRspHdrPragma(&state, pragma), 0u);
    EXPECT_EQ(state, HTTP_CACHE_ST_REVALIDATE);
    // With no directives the two readers differ: the request side ends with an error in ret, while
    // the stored response side returns 1 and goes on.
    HttpPragmaHdr empty{0, nullptr};
    EXPECT_EQ(HttpCacheProcessPragmaHeader(&empty, &verdict, &ret), 0u);
    EXPECT_HTTP_ERR(ret, HTTP_CACHE_KIND_NOT_APPLIED, kFileCtrl);
    EXPECT_EQ(HttpCacheCheckCachedRspHdrPragma(&state, &empty), 1u);
}

}  // namespace
}  // namespace zortest::cache
