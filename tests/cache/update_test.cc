// Storing responses: the storability table (status, directives, query part, privacy rules,
// partial bodies) with what the entry and the application's response hold afterwards.
#include <functional>

#include "cache_fixture.h"

namespace zortest::cache {
namespace {

using Op = FakeStore::Op;

// One case of the table: the request and response lines to parse, the body, the settings and the
// action expected from the update. The action also decides whether an entry must exist afterwards,
// so check is needed just for details beyond that and may be left null. It runs for unstored
// responses too, hence the null stored pointer.
struct StoreRow {
    const char *name;
    std::vector<std::string> req;  // request line and headers
    std::vector<std::string> rsp;
    std::string body;
    Settings s;
    uint32_t action;
    std::function<void(const HttpMsg *stored, const HttpMsg *rsp)> check;  // stored: NULL when none
};

// Turns partial content on with a size limit. The limit applies to the full instance length, not
// to the bytes received: a range of 100 bytes out of 1000 passes with 2000 and fails with 999.
Settings Partial(uint32_t max = 2000) {
    Settings s;
    s.bRange = 1;
    s.ulMax = max;
    return s;
}

// Gives header lines, not a parsed message; Storability parses them later. The extra lines follow
// Host in the order given.
std::vector<std::string> Get(const std::string &path = "/a", std::initializer_list<std::string> extra = {}) {
    std::vector<std::string> l = {"GET " + path + " HTTP/1.1", "Host: example.org"};
    l.insert(l.end(), extra.begin(), extra.end());
    return l;
}

// Builds the whole table afresh on each call. Neighbouring rows usually differ in one point, and
// that point decides the action: a bare 302 is not stored, but one with Expires or max-age is. For
// PATCH, Content-Location must name the request's own target, where a relative form and a host in
// other letter case both match.
std::vector<StoreRow> StoreRows() {
    const std::string now = "Date: " + At(0);
    const Settings plain;
    // The lambda copies the initializer_list, which does not copy its elements. They live until
    // the end of the expression that calls noneOf, so the result must be called right there, as
    // the cookie row does, and not be kept.
    auto noneOf = [](std::initializer_list<uint32_t> types) {
        return [types](const HttpMsg *stored, const HttpMsg *) {
            ASSERT_NE(stored, nullptr);
            for (uint32_t t : types) EXPECT_FALSE(Has(stored, t)) << "type " << t;
        };
    };
    // In the range rows, bytes 100-199 means 199 - 100 + 1 = 100 bytes, so a body of 99 fails. An
    // instance length of 199 has 198 as its last position, so 199 lies outside and fails too.
    // These rows expect HTTP_CACHE_RES_FAILED, while the unsatisfied range "*" is merely not
    // stored.
    return {
        {"fresh 200", Get(), {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60"}, "b", plain, HTTP_CACHE_ACT_STORED,
         [](const HttpMsg *stored, const HttpMsg *rsp) {
             // An ASSERT inside a check leaves the lambda, not the test, but that is enough to
             // keep the lines below it from using a null entry.
             ASSERT_NE(stored, nullptr);
             EXPECT_EQ(Body(stored), "b");
             EXPECT_NE(Hdr<HttpAgeHdr>(rsp, HTTP_HDR_TYPE_AGE), nullptr) << "the application's response gets Age";
         }},
        {"500", Get(), {"HTTP/1.1 500 Oops", now, "Cache-Control: max-age=60"}, "", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"206 with partial content off", Get(), {"HTTP/1.1 206 Partial", now, "Content-Range: bytes 0-0/9"}, "x", plain,
         HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"no-store", Get(), {"HTTP/1.1 200 OK", now, "Cache-Control: no-store"}, "", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"no-cache", Get(), {"HTTP/1.1 200 OK", now, "Cache-Control: no-cache"}, "", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"private", Get(), {"HTTP/1.1 200 OK", now, "Cache-Control: private, max-age=9"}, "", plain,
         HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"unreadable Cache-Control", Get(), {"HTTP/1.1 200 OK", now, "Cache-Control: max-age"}, "", plain,
         HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"302 bare", Get(), {"HTTP/1.1 302 Found", now}, "", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"302 with Expires", Get(), {"HTTP/1.1 302 Found", now, "Expires: " + At(60)}, "", plain, HTTP_CACHE_ACT_STORED,
         nullptr},
        {"302 with max-age", Get(), {"HTTP/1.1 302 Found", now, "Cache-Control: max-age=5"}, "", plain,
         HTTP_CACHE_ACT_STORED, nullptr},
        {"301 bare", Get(), {"HTTP/1.1 301 Moved", now}, "", plain, HTTP_CACHE_ACT_STORED, nullptr},
        {"query part, Date only", Get("/a?q=1"), {"HTTP/1.1 200 OK", now}, "", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"query part with ETag", Get("/a?q=1"), {"HTTP/1.1 200 OK", now, "ETag: \"e\""}, "", plain, HTTP_CACHE_ACT_STORED,
         nullptr},
        {"304 without entry", Get(), {"HTTP/1.1 304 Not Modified", now}, "", plain, HTTP_CACHE_RES_NO_VALIDATORS, nullptr},
        {"HEAD without body", {"HEAD /a HTTP/1.1", "Host: example.org"}, {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=9"},
         "", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"a day old: Warning 113 once", Get(), {"HTTP/1.1 200 OK", now, "Age: 100000", "Warning: 113 x \"h\""}, "b", plain,
         HTTP_CACHE_ACT_STORED,
         [](const HttpMsg *, const HttpMsg *rsp) { EXPECT_EQ(WarnCodes(rsp), std::vector<uint32_t>{113}); }},
        {"a day old", Get(), {"HTTP/1.1 200 OK", now, "Age: 100000"}, "b", plain, HTTP_CACHE_ACT_STORED,
         [](const HttpMsg *, const HttpMsg *rsp) {
             // An Age of 100000 seconds is more than a day (86400), and the response names no
             // lifetime of its own, so Warning 113 is added. The row before this one already
             // brings a 113 and must still end with a single one.
             ASSERT_EQ(WarnCodes(rsp), std::vector<uint32_t>{113});
             EXPECT_EQ(Str(Hdr<HttpWarningHdr>(rsp, HTTP_HDR_TYPE_WARNING)->ppstWarningValue[0]->pstrWarnText),
                       "Heuristic expiration");
         }},
        {"neither Date nor Age, no-store", Get(), {"HTTP/1.1 200 OK", "Cache-Control: no-store"}, "", plain,
         HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"neither Date nor Age", Get(), {"HTTP/1.1 200 OK", "Cache-Control: max-age=60"}, "b", plain, HTTP_CACHE_ACT_STORED,
         nullptr},
        {"hop-by-hop headers and 1xx warnings leave",
         Get(),
         {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60", "Connection: close", "Transfer-Encoding: chunked",
          "Upgrade: websocket", "Warning: 110 a \"x\", 214 b \"y\", 199 c \"z\""},
         "b", plain, HTTP_CACHE_ACT_STORED,
         [](const HttpMsg *stored, const HttpMsg *) {
             ASSERT_NE(stored, nullptr);
             EXPECT_FALSE(Has(stored, HTTP_HDR_TYPE_CONNECTION));
             EXPECT_FALSE(Has(stored, HTTP_HDR_TYPE_TRANSFER_ENCODING));
             // Upgrade stays in the entry even though Connection and Transfer-Encoding are
             // removed, so the removal does not cover every connection-level header.
             EXPECT_TRUE(Has(stored, HTTP_HDR_TYPE_UPGRADE));
             // Codes 110 and 199 are in the 1xx group and are dropped; 214 is not and stays. All
             // three arrive in one header line, so values are removed singly and not with the
             // whole header.
             EXPECT_EQ(WarnCodes(stored), std::vector<uint32_t>{214});
         }},
        {"Authorization, plain max-age", Get("/a", {"Authorization: Bearer abc"}),
         {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60"}, "b", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"Authorization, public", Get("/a", {"Authorization: Bearer abc"}),
         {"HTTP/1.1 200 OK", now, "Cache-Control: public, max-age=60"}, "b", plain, HTTP_CACHE_ACT_STORED, nullptr},
        {"Authorization, s-maxage", Get("/a", {"Authorization: Basic QTpC"}),
         {"HTTP/1.1 200 OK", now, "Cache-Control: s-maxage=60"}, "b", plain, HTTP_CACHE_ACT_STORED, nullptr},
        {"Authorization, must-revalidate", Get("/a", {"Authorization: Basic QTpC"}),
         {"HTTP/1.1 200 OK", now, "Cache-Control: must-revalidate, max-age=60"}, "b", plain, HTTP_CACHE_ACT_STORED, nullptr},
        {"cookies and challenges never stored",
         Get(),
         {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60", "Set-Cookie: sid=1; HttpOnly", "Set-Cookie2: a=b; Version=1",
          "WWW-Authenticate: Basic realm=\"r\"", "Proxy-Authenticate: Basic realm=\"p\"", "Set-Cookie: x=2"},
         "b", plain, HTTP_CACHE_ACT_STORED,
         [noneOf](const HttpMsg *stored, const HttpMsg *rsp) {
             // The response repeats Set-Cookie with another header between, so removing just the
             // first one would leave x=2 in the entry.
             noneOf({HTTP_HDR_TYPE_SET_COOKIE, HTTP_HDR_TYPE_SET_COOKIE2, HTTP_HDR_TYPE_WWW_AUTHENTICATE,
                     HTTP_HDR_TYPE_PROXY_AUTHENTICATE})(stored, rsp);
             EXPECT_TRUE(Has(rsp, HTTP_HDR_TYPE_SET_COOKIE)) << "the application keeps its own";
         }},
        {"Vary", Get(), {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60", "Vary: Accept"}, "b", plain,
         HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"Vary *", Get(), {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60", "Vary: *"}, "b", plain,
         HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"new partial body", Get(), {"HTTP/1.1 206 Partial", now, "Cache-Control: max-age=60",
                                     "Content-Range: bytes 100-199/1000"},
         std::string(100, 'p'), Partial(), HTTP_CACHE_ACT_STORED,
         [](const HttpMsg *stored, const HttpMsg *) {
             ASSERT_NE(stored, nullptr);
             const std::string b = Body(stored);
             // The entry's body is laid out at the full instance length, 1000, although 100 bytes
             // arrived. They sit at their own offset, 100, which leaves room for other ranges.
             ASSERT_EQ(b.size(), 1000u);
             EXPECT_EQ(b.substr(100, 100), std::string(100, 'p'));
             // The kept Content-Range is what tells the received bytes from the rest of the
             // 1000-byte body.
             const auto *cr = Hdr<HttpContentRangeHdr>(stored, HTTP_HDR_TYPE_CONTENT_RANGE);
             EXPECT_EQ(cr->ulFirstBytePos, 100u);
             EXPECT_EQ(cr->ulLastBytePos, 199u);
         }},
        {"partial body above the limit", Get(), {"HTTP/1.1 206 Partial", now, "Cache-Control: max-age=60",
                                                 "Content-Range: bytes 100-199/1000"},
         std::string(100, 'p'), Partial(999), HTTP_CACHE_RES_FAILED, nullptr},
        {"partial body shorter than its range", Get(), {"HTTP/1.1 206 Partial", now, "Cache-Control: max-age=60",
                                                        "Content-Range: bytes 100-199/1000"},
         std::string(99, 'p'), Partial(), HTTP_CACHE_RES_FAILED, nullptr},
        {"range at the instance length", Get(), {"HTTP/1.1 206 Partial", now, "Cache-Control: max-age=60",
                                                 "Content-Range: bytes 100-199/199"},
         std::string(100, 'p'), Partial(), HTTP_CACHE_RES_FAILED, nullptr},
        {"range *", Get(), {"HTTP/1.1 206 Partial", now, "Cache-Control: max-age=60", "Content-Range: bytes */1000"},
         "", Partial(), HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"PATCH to its own Content-Location", {"PATCH /a HTTP/1.1", "Host: example.org"},
         {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60", "Content-Location: http://EXAMPLE.org/a"}, "b", plain,
         HTTP_CACHE_ACT_STORED, nullptr},
        {"PATCH to its own relative Content-Location", {"PATCH /a HTTP/1.1", "Host: example.org"},
         {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60", "Content-Location: /a"}, "b", plain, HTTP_CACHE_ACT_STORED,
         nullptr},
        {"PATCH elsewhere", {"PATCH /a HTTP/1.1", "Host: example.org"},
         {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60", "Content-Location: http://other.org/a"}, "b", plain,
         HTTP_CACHE_ACT_NOT_STORED, nullptr},
        {"PATCH without Content-Location", {"PATCH /a HTTP/1.1", "Host: example.org"},
         {"HTTP/1.1 200 OK", now, "Cache-Control: max-age=60"}, "b", plain, HTTP_CACHE_ACT_NOT_STORED, nullptr},
    };
}

// The parameter is an index into StoreRows, so inserting a row shifts the numbers in the test
// names after it; the row's own name appears in the failure trace.
class Storability : public CacheTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(Storability, ActionAndEntry) {
    // Copied by value because the vector is a temporary that is gone after this statement; a
    // reference into it would dangle.
    const StoreRow r = StoreRows()[GetParam()];
    SCOPED_TRACE(r.name);
    // The first argument of ParseV picks the kind of message: 1 for a request, 0 for a response.
    Msg req = ParseV(1, r.req);
    Msg rsp = ParseV(0, r.rsp, r.body);
    uint32_t action = 99;
    // The return code is 0 for all rows, including those whose action is HTTP_CACHE_RES_FAILED. A
    // response that cannot be stored is reported through the action and not as an error of the
    // call.
    EXPECT_EQ(Update(req, rsp, &action, r.s), 0u);
    EXPECT_EQ(action, r.action);
    const HttpMsg *stored = store().Msg(KeyOf(req));
    // Checked in both directions: a stored action needs an entry, and any other action, failures
    // included, must leave none under the request's key.
    EXPECT_EQ(stored != nullptr, r.action == HTTP_CACHE_ACT_STORED);
    // The cache strips headers from its entry while the application still uses its response, so
    // the two must not be the same message.
    if (stored != nullptr) EXPECT_NE(stored, rsp.get()) << "the entry holds a copy";
    if (r.check) r.check(stored, rsp.get());
    EXPECT_TRUE(store().AllUnderCacheMutex());
}

// StoreRows runs here while tests are being registered, before any fixture exists, and again in
// each test. It must therefore not rely on fixture setup, and its row count must be the same each
// time.
INSTANTIATE_TEST_SUITE_P(Table, Storability, ::testing::Range<size_t>(0, StoreRows().size()));

class UpdateTest : public CacheTest {};

TEST_F(UpdateTest, FailuresOfTheStoreAndLocks) {
    Msg req = Req({"GET /a HTTP/1.1", "Host: example.org"});
    Msg rsp = Rsp({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60"}, "b");
    uint32_t action = 0;
    // The lookup succeeds and the add fails, which gives the update error. The next case makes the
    // lookup fail instead, and the third the lock, so each step has its own error kind.
    store().addResult = 7;
    EXPECT_HTTP_ERR(Update(req, rsp, &action), HTTP_CACHE_KIND_UPDATE_FAILED, kFileStore);
    EXPECT_EQ(action, HTTP_CACHE_RES_FAILED);
    // Reset first, so that the queued lookup failure is the one fault in the next case.
    store().addResult = 0;
    store().getAnswers.push_back({FakeStore::GetAnswer::Code, nullptr, 3});
    EXPECT_HTTP_ERR(Update(req, rsp, &action), HTTP_CACHE_KIND_QUERY_FAILED, kFileStore);
    EXPECT_EQ(action, HTTP_CACHE_RES_FAILED);
    FakeHost::Get().mutexLockResult = 2;
    EXPECT_HTTP_ERR(Update(req, rsp, &action), HTTP_KIND_LOCK_FAILED, kFileStore);
    FakeHost::Get().mutexLockResult = 0;
    // Checked after all three failures: the object made for the failed add must have been
    // released, and the other two must leave none behind.
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u);
    // only-if-cached is a request directive, so it makes a response's Cache-Control invalid. The
    // error carries the update source's file code, unlike the store errors above.
    Msg bad = Rsp({"HTTP/1.1 200 OK", "Cache-Control: only-if-cached"});
    EXPECT_HTTP_ERR(Update(req, bad, &action), HTTP_CACHE_KIND_INVALID_CTRL, kFileUpdate);
    uint32_t a2 = 0;
    // The members are filled by position, so a change to their order in HttpCacheUpdateArgs must
    // be followed here. The null third member is what the call has to refuse.
    const HttpCacheUpdateArgs noKey{0, req.get(), nullptr, 1, 0, 0, 0, rsp.get(), nullptr};
    EXPECT_HTTP_ERR(HttpCacheUpdateRspMsgEx(&noKey, &a2), HTTP_KIND_INVALID_PARAM, kFileUpdate);
}

// Every allocation of a store and of a refresh failed in turn: nothing leaks, nothing crashes,
// and what ends in the store is whole.
TEST_F(UpdateTest, EachAllocationFailingLeaksNothing) {
    for (const bool refresh : {false, true}) {
        // Round i fails allocation i of the update. There is no fixed upper bound: the loop stops
        // itself once an update finishes with fewer than i allocations, so it adapts when the code
        // allocates more or less.
        for (uint64_t i = 1;; ++i) {
            SCOPED_TRACE(Fmt("%s, allocation %llu", refresh ? "refresh" : "new entry", static_cast<unsigned long long>(i)));
            // Stored anew in each refresh round because the round ends by clearing the store. The
            // 304 needs this entry and its matching ETag to have something to refresh.
            if (refresh)
                StoreFirst("/a", {"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"v\""}, "old");
            // In refresh rounds this includes the old entry, which is cleared before the
            // comparison. The final count may therefore be lower, which is why the check is "at
            // most" and not "equal".
            const size_t before = FakeHost::Get().LiveCount();
            Msg req = Req({"GET /a HTTP/1.1", "Host: example.org"});
            // The new response carries a 1xx warning and a Connection header, so the failures also
            // strike while headers are being removed from the entry's copy.
            Msg rsp = refresh ? Rsp({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "ETag: \"v\""})
                              : Rsp({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60",
                                     "Warning: 110 a \"b\", 214 c \"d\"", "Connection: close"},
                                    "body");
            uint32_t action = 0;
            // Both messages are already built, so their allocations are not counted and the
            // failures fall on the update alone.
            const uint64_t start = FakeHost::Get().AllocCalls();
            FakeHost::Get().FailAllocAt(i);
            (void)Update(req, rsp, &action);
            // Disarmed at once, so that a failure not yet used up cannot hit the checks and the
            // clean-up that follow.
            FakeHost::Get().FailAllocAt(0);
            // With an update of 5 allocations, rounds 1 to 5 reach their failure, since at least i
            // calls were made. Round 6 sees 5 >= 6 as false and has run without a failure.
            const bool reached = FakeHost::Get().AllocCalls() - start >= i;
            // An entry may be missing after a failure, but one that is there must have its full
            // body: a refresh keeps "old", because a 304 brings no body, and a new entry has
            // "body".
            if (const HttpMsg *m = store().Msg(Key("/a"))) EXPECT_EQ(Body(m), refresh ? "old" : "body");
            // Both messages were created after the baseline was taken, so they must be released
            // before the live counts are compared.
            req.Reset();
            rsp.Reset();
            EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
            EXPECT_LE(FakeHost::Get().LiveCount(), before);
            EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u);
            // Leaves after the checks, so the last round, in which nothing failed, is verified as
            // well.
            if (!reached) break;
        }
    }
}

}  // namespace
}  // namespace zortest::cache
