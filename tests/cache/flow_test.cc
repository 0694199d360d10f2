// The cache's calls in the order a client transaction makes them: a miss and the response
// stored, a second GET served fresh, a stale GET sent with validators and its 304 completing
// the stored response, and the retries the update asks for.
#include "cache_fixture.h"

namespace zortest::cache {
namespace {

using Op = FakeStore::Op;
using Flow = CacheTest;

TEST_F(Flow, MissStoreFreshThenRevalidatedBy304) {
    // 1. Miss: the request goes out; its response is stored.
    Msg first = Get("/doc");
    QueryOut q = Query(first);
    ASSERT_EQ(q.result, HTTP_CACHE_RES_NETWORK);
    Msg rsp = Rsp({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"r1\"",
                   "Content-Type: text/plain", "Connection: keep-alive"},
                  "document");
    uint32_t action = 0;
    ASSERT_EQ(Update(first, rsp, &action), 0u);
    ASSERT_EQ(action, HTTP_CACHE_ACT_STORED);

    // 2. Within the lifetime: answered from the cache, no request goes out.
    FakeHost::Get().Advance(20000);
    Msg second = Get("/doc");
    q = Query(second);
    ASSERT_EQ(q.result, HTTP_CACHE_RES_FROM_CACHE);
    EXPECT_EQ(Body(q.rsp.get()), "document");
    EXPECT_EQ(Hdr<HttpAgeHdr>(q.rsp.get(), HTTP_HDR_TYPE_AGE)->ulAgeValue, 20u);

    // 3. Stale: the request carries the stored validator; the 304 completes the stored response.
    FakeHost::Get().Advance(60000);
    Msg third = Get("/doc");
    HttpDate sent{};
    q = Query(third, 0, &sent);
    ASSERT_EQ(q.result, HTTP_CACHE_RES_NETWORK);
    const auto *inm = Hdr<HttpIfMatchHdr>(third.get(), HTTP_HDR_TYPE_IF_NONE_MATCH);
    ASSERT_NE(inm, nullptr);
    EXPECT_EQ(Str(inm->ppstEntityTag[0]->pstrOpaqueTag), "r1");
    FakeHost::Get().Advance(2000);  // the request was out for 2 s
    Msg nm = Rsp({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "ETag: \"r1\"", "Cache-Control: max-age=60"});
    ASSERT_EQ(Update(third, nm, &action, Settings(), &sent), 0u);
    EXPECT_EQ(action, HTTP_CACHE_ACT_STORED);
    EXPECT_EQ(Status(nm.get()), 200u);
    EXPECT_EQ(Body(nm.get()), "document");
    EXPECT_TRUE(Has(nm.get(), HTTP_HDR_TYPE_CONTENT_TYPE));
    EXPECT_EQ(Hdr<HttpAgeHdr>(nm.get(), HTTP_HDR_TYPE_AGE)->ulAgeValue, 2u) << "the time the request was out";

    // 4. The refreshed entry is fresh again.
    Msg fourth = Get("/doc");
    q = Query(fourth);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FROM_CACHE);
    EXPECT_FALSE(Has(q.rsp.get(), HTTP_HDR_TYPE_CONNECTION));
    EXPECT_TRUE(store().AllUnderCacheMutex());
    EXPECT_EQ(store().Count(Op::Add), 1u) << "refreshed in place";
}

TEST_F(Flow, RetriesTheUpdateAsksFor) {
    // A 304 with no entry (it went meanwhile): resend without validators.
    Msg req = Get("/x", {"If-None-Match: \"app\""});
    QueryOut q = Query(req);
    ASSERT_EQ(q.result, HTTP_CACHE_RES_NETWORK);
    Msg nm = Rsp({"HTTP/1.1 304 Not Modified", "Date: " + At(0)});
    uint32_t action = 0;
    ASSERT_EQ(Update(req, nm, &action), 0u);
    ASSERT_EQ(action, HTTP_CACHE_RES_NO_VALIDATORS);
    HttpCacheRmvValidatorInner(req.get());
    EXPECT_FALSE(Has(req.get(), HTTP_HDR_TYPE_IF_NONE_MATCH));

    // A response older than the entry and not first-hand: resend with max-age=0.
    StoreFirst("/y", {"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60"}, "new");
    Msg req2 = Get("/y");
    Msg old = Rsp({"HTTP/1.1 200 OK", "Date: " + At(-300), "Age: 1", "Cache-Control: max-age=600"}, "old");
    ASSERT_EQ(Update(req2, old, &action), 0u);
    ASSERT_EQ(action, HTTP_CACHE_RES_REVALIDATE);
    ASSERT_EQ(HttpCacheMsgMustRevalidInner(req2.get()), 0u);
    QueryOut again = Query(req2);
    EXPECT_EQ(again.result, HTTP_CACHE_RES_NETWORK) << "max-age=0 never takes the entry";
    EXPECT_EQ(Body(store().Msg(Key("/y"))), "new");
}

}  // namespace
}  // namespace zortest::cache
