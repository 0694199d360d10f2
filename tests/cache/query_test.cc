// The query: the scenario table (method, directives, Pragma, Range -> result and effect),
// answers made from an entry (copies, ranges, 504, Warning 110), revalidation, and the keys
// that keep hosts and schemes apart.
#include <functional>

#include "cache_fixture.h"

namespace zortest::cache {
namespace {

using Op = FakeStore::Op;

// The helpers are public because the scenario rows call them from plain lambdas through a
// QueryTest reference, not from a test body. The entries they store live 60 s, so moving the clock
// by 30 s leaves them fresh and by 100 s makes them stale.
class QueryTest : public CacheTest {
public:
    void StoreFresh(const std::string &path = "/a") {
        StoreFirst(path, {"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"v1\"",
                          "Last-Modified: " + At(-3600), "Content-Type: text/plain"},
                   "hello");
    }
    // The entry covers bytes 100-199 of a resource of 1000. Byte i of the body is letter i % 26,
    // so resource byte 120 is index 20, 'U', and a wrong offset shows in the text. Partial content
    // is switched on for the 206 to be stored, and the limit of 2000 leaves room for the full 1000
    // bytes.
    void StorePartial() {
        Settings s;
        s.bRange = 1;
        s.ulMax = 2000;
        std::string body(100, 'x');
        for (int i = 0; i < 100; ++i) body[i] = static_cast<char>('A' + i % 26);
        StoreFirst("/p", {"HTTP/1.1 206 Partial Content", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"p\"",
                          "Content-Range: bytes 100-199/1000"},
                   body, s);
    }
    void Advance(uint32_t sec) { FakeHost::Get().Advance(1000ull * sec); }
};

// One row of the table. A null setup starts with an empty store and a null check tests nothing
// beyond the result. The check sees the request as the query left it, and a null rsp when the
// request has to go out.
struct Scenario {
    const char *name;
    std::function<void(QueryTest &)> setup;  // stores entries, moves the clock
    std::string method;
    std::string path;
    std::vector<std::string> extra;
    uint32_t bRange;
    uint32_t result;
    std::function<void(QueryTest &, const HttpMsg *req, const HttpMsg *rsp)> check;
};

// Called once to count the rows and again in each scenario test to pick one. The count is taken
// before a fixture is set up, so building the table must not touch the store or the clock; that
// work stays inside the lambdas.
std::vector<Scenario> Scenarios() {
    auto fresh = [](QueryTest &t) { t.StoreFresh(); };
    auto stale = [](QueryTest &t) {
        t.StoreFresh();
        t.Advance(100);
    };
    auto partial = [](QueryTest &t) { t.StorePartial(); };
    auto entryStays = [](QueryTest &, const HttpMsg *, const HttpMsg *) {
        EXPECT_NE(FakeStore::Get().Find(CacheTest::Key("/a")), nullptr);
    };
    // Counts lookups since the runner cleared the call list, after setup, so the calls made while
    // storing do not matter.
    auto noLookup = [](QueryTest &, const HttpMsg *, const HttpMsg *) {
        EXPECT_EQ(FakeStore::Get().Count(Op::Get), 0u);
    };
    // Without conditions the server has to answer with content instead of a 304; used where the
    // entry is not to be revalidated.
    auto noValidators = [](QueryTest &, const HttpMsg *req, const HttpMsg *) {
        EXPECT_FALSE(Has(req, HTTP_HDR_TYPE_IF_NONE_MATCH));
        EXPECT_FALSE(Has(req, HTTP_HDR_TYPE_IF_MODIFIED_SINCE));
    };
    auto is504 = [](QueryTest &, const HttpMsg *, const HttpMsg *rsp) {
        ASSERT_NE(rsp, nullptr);
        EXPECT_EQ(Status(rsp), 504u);
        EXPECT_EQ(Str(&rsp->unStartLine.stStatusLine.stReasonPhrase), "Gateway Timeout");
        EXPECT_EQ(rsp->unStartLine.stStatusLine.stHttpVersion.ucMinor, 1u);
        // Both words of the header bit map are zero: the 504 made here carries no header at all,
        // not even a Date.
        EXPECT_EQ(rsp->stHeader.stHdrBit.aulHdrBit[0] | rsp->stHeader.stHdrBit.aulHdrBit[1], 0u);
        EXPECT_EQ(rsp->hdlBody, nullptr);
    };
    return {
        {"POST removes the entry", fresh, "POST", "/a", {}, 0, HTTP_CACHE_RES_NOT_RELATED,
         [](QueryTest &, const HttpMsg *, const HttpMsg *) {
             EXPECT_EQ(FakeStore::Get().Find(CacheTest::Key("/a")), nullptr);
             EXPECT_EQ(FakeStore::Get().Count(Op::Get), 0u);
         }},
        {"PATCH with max-stale stays removed and final", fresh, "PATCH", "/a", {"Cache-Control: max-stale"}, 0,
         HTTP_CACHE_RES_NOT_RELATED,
         [](QueryTest &, const HttpMsg *, const HttpMsg *) { EXPECT_TRUE(FakeStore::Get().entries.empty()); }},
        {"OPTIONS leaves it", fresh, "OPTIONS", "/a", {}, 0, HTTP_CACHE_RES_NOT_RELATED, entryStays},
        {"no-store", fresh, "GET", "/a", {"Cache-Control: no-store"}, 0, HTTP_CACHE_RES_NOT_RELATED, noLookup},
        {"Pragma no-cache", fresh, "GET", "/a", {"Pragma: no-cache"}, 0, HTTP_CACHE_RES_NOT_RELATED, noLookup},
        {"unreadable Cache-Control", fresh, "GET", "/a", {"Cache-Control: max-age"}, 0, HTTP_CACHE_RES_NOT_RELATED,
         noLookup},
        {"Range with partial content off", fresh, "GET", "/a", {"Range: bytes=0-1"}, 0, HTTP_CACHE_RES_NOT_RELATED,
         noLookup},
        {"HEAD with partial content on", fresh, "HEAD", "/a", {}, 1, HTTP_CACHE_RES_HEAD_NOT_LOOKED_UP, noLookup},
        {"no entry", nullptr, "GET", "/a", {}, 0, HTTP_CACHE_RES_NETWORK, nullptr},
        {"no entry, only-if-cached", nullptr, "GET", "/a", {"Cache-Control: only-if-cached"}, 0, HTTP_CACHE_RES_504,
         is504},
        {"fresh", fresh, "GET", "/a", {}, 0, HTTP_CACHE_RES_FROM_CACHE,
         [](QueryTest &, const HttpMsg *, const HttpMsg *rsp) {
             ASSERT_NE(rsp, nullptr);
             EXPECT_EQ(Body(rsp), "hello");
             ASSERT_NE(Hdr<HttpAgeHdr>(rsp, HTTP_HDR_TYPE_AGE), nullptr);
             EXPECT_EQ(Hdr<HttpAgeHdr>(rsp, HTTP_HDR_TYPE_AGE)->ulAgeValue, 0u);
             EXPECT_NE(rsp, FakeStore::Get().Msg(CacheTest::Key("/a"))) << "a copy";
         }},
        {"fresh, 30 s later", [](QueryTest &t) { t.StoreFresh(); t.Advance(30); }, "GET", "/a", {}, 0,
         HTTP_CACHE_RES_FROM_CACHE,
         [](QueryTest &, const HttpMsg *, const HttpMsg *rsp) {
             EXPECT_EQ(Hdr<HttpAgeHdr>(rsp, HTTP_HDR_TYPE_AGE)->ulAgeValue, 30u);
         }},
        {"fresh, HEAD", fresh, "HEAD", "/a", {}, 0, HTTP_CACHE_RES_FROM_CACHE,
         [](QueryTest &, const HttpMsg *, const HttpMsg *rsp) {
             ASSERT_NE(rsp, nullptr);
             EXPECT_EQ(rsp->hdlBody, nullptr);
         }},
        {"stale: validators replace the request's own", stale, "GET", "/a",
         {"If-Match: \"other\"", "If-Range: \"other\"", "If-None-Match: \"mine\""}, 0, HTTP_CACHE_RES_NETWORK,
         [](QueryTest &, const HttpMsg *req, const HttpMsg *rsp) {
             EXPECT_EQ(rsp, nullptr);
             EXPECT_FALSE(Has(req, HTTP_HDR_TYPE_IF_MATCH));
             EXPECT_FALSE(Has(req, HTTP_HDR_TYPE_IF_RANGE));
             const auto *inm = Hdr<HttpIfMatchHdr>(req, HTTP_HDR_TYPE_IF_NONE_MATCH);
             ASSERT_NE(inm, nullptr);
             // One tag: the entry's v1 takes the place of the request's own "mine" and is not
             // appended to it.
             ASSERT_EQ(inm->ulNoOfEntityTag, 1u);
             EXPECT_EQ(Str(inm->ppstEntityTag[0]->pstrOpaqueTag), "v1");
             ASSERT_NE(Hdr<HttpDate>(req, HTTP_HDR_TYPE_IF_MODIFIED_SINCE), nullptr);
         }},
        {"stale within max-stale", stale, "GET", "/a", {"Cache-Control: max-stale=1000"}, 0, HTTP_CACHE_RES_FROM_CACHE,
         [](QueryTest &, const HttpMsg *, const HttpMsg *rsp) {
             ASSERT_NE(rsp, nullptr);
             // The response is 100 s old with a lifetime of 60 s, so 40 s over and well inside
             // max-stale=1000. It may be used, but has to say that it is stale.
             const auto *w = Hdr<HttpWarningHdr>(rsp, HTTP_HDR_TYPE_WARNING);
             ASSERT_NE(w, nullptr);
             ASSERT_EQ(w->ulNoOfWarningValue, 1u);
             EXPECT_EQ(w->ppstWarningValue[0]->enWarnCode, 110u);
             EXPECT_EQ(Str(w->ppstWarningValue[0]->pstrWarnText), "Response is stale");
             EXPECT_EQ(Str(&w->ppstWarningValue[0]->stWarnAgent), "ZorHttp");
             EXPECT_EQ(w->ppstWarningValue[0]->pstWarnDate, nullptr);
         }},
        {"stale, only-if-cached", stale, "GET", "/a", {"Cache-Control: only-if-cached"}, 0, HTTP_CACHE_RES_504, is504},
        {"stored Expires unparsable",
         [](QueryTest &t) {
             // An Expires that cannot be read leaves no ground for revalidation either: the
             // response has an ETag, yet the request goes out without it.
             t.StoreFirst("/a", {"HTTP/1.1 200 OK", "Date: " + At(0), "Expires: -1", "ETag: \"e\""}, "x");
         },
         "GET", "/a", {}, 0, HTTP_CACHE_RES_NETWORK, noValidators},
        {"partial entry, request without Range", partial, "GET", "/p", {}, 1, HTTP_CACHE_RES_NETWORK, noValidators},
        {"partial entry, stale, request without Range", [](QueryTest &t) { t.StorePartial(); t.Advance(100); }, "GET",
         "/p", {}, 1, HTTP_CACHE_RES_NETWORK, noValidators},
        {"partial entry, range inside", partial, "GET", "/p", {"Range: bytes=120-129"}, 1, HTTP_CACHE_RES_FROM_CACHE,
         [](QueryTest &, const HttpMsg *, const HttpMsg *rsp) {
             ASSERT_NE(rsp, nullptr);
             EXPECT_EQ(Status(rsp), 206u);
             // Byte 120 lies 120 - 100 = 20 into the stored part, so the slice starts at 'U' and
             // wraps after 'Z'. The headers follow the slice, 129 - 120 + 1 = 10 bytes long, while
             // the instance length stays that of the whole resource.
             EXPECT_EQ(Body(rsp), "UVWXYZABCD");  // bytes 120..129 of the resource
             const auto *cr = Hdr<HttpContentRangeHdr>(rsp, HTTP_HDR_TYPE_CONTENT_RANGE);
             ASSERT_NE(cr, nullptr);
             EXPECT_EQ(cr->ulFirstBytePos, 120u);
             EXPECT_EQ(cr->ulLastBytePos, 129u);
             EXPECT_EQ(cr->ulInstanceLength, 1000u);
             ASSERT_NE(Hdr<HttpContentLengthHdr>(rsp, HTTP_HDR_TYPE_CONTENT_LENGTH), nullptr);
             EXPECT_EQ(Hdr<HttpContentLengthHdr>(rsp, HTTP_HDR_TYPE_CONTENT_LENGTH)->ulContentLength, 10u);
         }},
        {"partial entry, range beyond", partial, "GET", "/p", {"Range: bytes=90-129"}, 1, HTTP_CACHE_RES_NETWORK,
         noValidators},
        {"partial entry, stale, range inside revalidates", [](QueryTest &t) { t.StorePartial(); t.Advance(100); },
         "GET", "/p", {"Range: bytes=120-129"}, 1, HTTP_CACHE_RES_NETWORK,
         [](QueryTest &, const HttpMsg *req, const HttpMsg *) { EXPECT_TRUE(Has(req, HTTP_HDR_TYPE_IF_NONE_MATCH)); }},
        {"another host", fresh, "GET", "/a", {}, 0, HTTP_CACHE_RES_NETWORK, nullptr},
    };
}

// The parameter is a row index, so the test number is the row's place in the table and moves when
// rows are inserted before it; the trace prints the row's name.
class QueryScenario : public QueryTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(QueryScenario, ResultAndEffect) {
    const Scenario s = Scenarios()[GetParam()];
    SCOPED_TRACE(s.name);
    if (s.setup) s.setup(*this);
    // Must come after setup and before the query, as noLookup counts what is recorded from here
    // on.
    store().calls.clear();
    // The row is recognised by its name. If the name changes here or in the table alone, the
    // request goes to example.org, finds the fresh entry and the row fails.
    const bool other = std::string(s.name) == "another host";
    std::vector<std::string> lines = {s.method + " " + s.path + " HTTP/1.1",
                                      other ? "Host: Other.example.org" : "Host: example.org"};
    lines.insert(lines.end(), s.extra.begin(), s.extra.end());
    Msg req = ParseV(1, lines);
    QueryOut q = Query(req, s.bRange);
    EXPECT_EQ(q.ret, 0u);
    EXPECT_EQ(q.result, s.result);
    if (s.check) s.check(*this, req.get(), q.rsp.get());
    EXPECT_TRUE(store().AllUnderCacheMutex());
}

INSTANTIATE_TEST_SUITE_P(Table, QueryScenario, ::testing::Range<size_t>(0, Scenarios().size()));

// A key is scheme, lower-case host, port and path with query. Missing parts are filled in: port 80
// or 443 follows from the scheme, an empty path becomes / and a shortened IPv6 address is written
// out. A path with a Host line and the same address given in full on the request line thus meet in
// one entry.
TEST_F(QueryTest, KeysKeepHostsAndSchemesApart) {
    struct Row {
        std::vector<std::string> lines;
        const char *key;  // nullptr: not cache related
    } rows[] = {
        {{"GET /a?x=1 HTTP/1.1", "Host: WWW.Example.ORG"}, "http://www.example.org:80/a?x=1"},
        {{"GET /a HTTP/1.1", "Host: example.org:8080"}, "http://example.org:8080/a"},
        {{"GET http://example.org/a HTTP/1.1", "Host: example.org"}, "http://example.org:80/a"},
        {{"GET https://example.org/a HTTP/1.1", "Host: example.org"}, "https://example.org:443/a"},
        {{"GET http://192.0.2.1:81 HTTP/1.1", "Host: x"}, "http://192.0.2.1:81/"},
        {{"GET /a HTTP/1.1", "Host: [2001:db8::1]"}, "http://[2001:db8:0:0:0:0:0:1]:80/a"},
        {{"GET /a HTTP/1.0"}, nullptr},
        {{"GET ftp://example.org/a HTTP/1.1", "Host: example.org"}, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.lines[0]);
        Msg req = ParseV(1, r.lines);
        // An application's own URI text is never the key.
        HttpSmString *own = nullptr;
        // The string comes from the request's own memory, so it lives and ends with the message.
        // If it were used as the key, /a on two hosts would share one entry.
        ASSERT_EQ(HttpApiSmCreateString(req->pstMemCp, reinterpret_cast<const uint8_t *>("/a"), 2, &own), 0u);
        req->pstHttpUri = own;
        QueryOut q = Query(req);
        EXPECT_EQ(q.ret, 0u);
        if (r.key == nullptr) {
            EXPECT_EQ(q.result, HTTP_CACHE_RES_NOT_RELATED);
        } else {
            EXPECT_EQ(q.result, HTTP_CACHE_RES_NETWORK);
            EXPECT_EQ(KeyOf(req), r.key);
        }
    }
}

TEST_F(QueryTest, RevalidationDateIsTheTransactionsAndFailuresAreKinds) {
    StoreFresh();
    Advance(100);
    Msg req = Get("/a");
    HttpDate sent{};
    // The query fills sent with the time this transaction goes out, for the caller to hand to the
    // update. Kept in the entry, it could be overwritten by another request that revalidates at
    // the same time.
    QueryOut q = Query(req, 0, &sent);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_NETWORK);
    EXPECT_EQ(ToSec(sent), ToSec(Now()));
    EXPECT_EQ(store().Find(Key("/a"))->stReqDate.usYear, 0xFFFF) << "the shared entry keeps no request date";

    // Invalid Cache-Control, damaged Pragma, arguments.
    Msg bad = Get("/a", {"Cache-Control: public"});
    // A directive that has no meaning in a request makes the call fail, unlike the max-age without
    // a value in the table above, where the call succeeds with "not related".
    q = Query(bad);
    EXPECT_HTTP_ERR(q.ret, HTTP_CACHE_KIND_INVALID_CTRL, kFileCtrl);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FAILED);
    uint32_t result = 0;
    HttpMsg *rsp = nullptr;
    EXPECT_HTTP_ERR(HttpCacheQueryReqMsgEx(nullptr, 0, &rsp, &result, nullptr), HTTP_KIND_INVALID_PARAM, kFileQuery);
    // Store failure and lock failure of the lookup.
    Msg a = Get("/a");
    store().getAnswers.push_back({FakeStore::GetAnswer::Code, nullptr, 9});
    q = Query(a);
    EXPECT_HTTP_ERR(q.ret, HTTP_CACHE_KIND_QUERY_FAILED, kFileStore);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FAILED);
    FakeHost::Get().mutexLockResult = 1;
    q = Query(a);
    // The lock works again before anything else needs it; the failure is already held in q.
    FakeHost::Get().mutexLockResult = 0;
    EXPECT_HTTP_ERR(q.ret, HTTP_KIND_LOCK_FAILED, kFileStore);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FAILED);
}

TEST_F(QueryTest, PerObjectLocks) {
    // Per-entry locking has to be on before the entry is stored, or the entry would have no mutex
    // to check.
    Init(1);
    StoreFresh();
    HttpCacheObj *o = store().Find(Key("/a"));
    ASSERT_NE(o->hObjMutex, nullptr);
    FakeHost::Get().TagMutex(o->hObjMutex, LockClass::CacheEntry);
    Msg req = Get("/a");
    QueryOut q = Query(req);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FROM_CACHE);
    bool tookEntry = false;
    for (const LockEvent &e : FakeHost::Get().lockEvents) tookEntry |= e.lock && e.mutex == o->hObjMutex;
    EXPECT_TRUE(tookEntry);
}

// With the context hooks in place of mutexes no lock is taken anywhere.
class HooksQuery : public QueryTest {
protected:
    // The lock mode has to be set before the base set-up, so that the cache starts in it and gets
    // no mutex.
    void SetUp() override {
        FakeHost::Get().Reset(LockMode::Hooks);
        QueryTest::SetUp();
    }
};

TEST_F(HooksQuery, NoLocks) {
    EXPECT_EQ(g_httpCacheInfo.hCacheMutex, nullptr);
    StoreFresh();
    Msg req = Get("/a");
    QueryOut q = Query(req);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FROM_CACHE);
    // The POST takes the removal path, which changes the store, so both reading and removing are
    // shown to run without a lock.
    Msg post = Req({"POST /a HTTP/1.1", "Host: example.org"});
    q = Query(post);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_NOT_RELATED);
    EXPECT_TRUE(store().entries.empty());
    EXPECT_TRUE(FakeHost::Get().lockEvents.empty());
}

}  // namespace
}  // namespace zortest::cache
