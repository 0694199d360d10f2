// Refreshing an entry: 304 completion (as 200 or kept 304, the privacy rules first), responses
// older than the entry, HEAD responses, the seven rows of the 206 merge, both LRU policies and
// partial entries that a 304 cannot complete.
#include "cache_fixture.h"

namespace zortest::cache {
namespace {

using Op = FakeStore::Op;

class Refresh : public CacheTest {
protected:
    // Age, Warning, Content-Type and the Date of ten seconds ago are there to be told apart from a
    // 304's own headers: the tests look at which of them reach the completed response.
    void StoreEntry(Settings s = Settings()) {
        StoreFirst("/a", {"HTTP/1.1 200 OK", "Date: " + At(-10), "Cache-Control: max-age=60", "ETag: \"v1\"",
                          "Content-Type: text/plain", "Warning: 214 agent \"transformed\"", "Age: 3"},
                   "stored body", s);
    }
    // Feeds a response straight to the update, with no query before it, and returns the action.
    // The message stays in *out after the call, since the update completes a 304 in place and the
    // tests read it there.
    uint32_t Answer(std::initializer_list<std::string> rspLines, Msg *out, Settings s = Settings(),
                    std::initializer_list<std::string> reqExtra = {}, const std::string &body = "",
                    const std::string &method = "GET") {
        std::vector<std::string> l = {method + " /a HTTP/1.1", "Host: example.org"};
        l.insert(l.end(), reqExtra.begin(), reqExtra.end());
        Msg req = ParseV(1, l);
        *out = Parse(0, rspLines, body);
        // Starts at a value the tests do not expect, so an expected 0 means that the update wrote
        // it.
        uint32_t action = 99;
        EXPECT_EQ(Update(req, *out, &action, s), 0u);
        return action;
    }
    // Null when there is no entry. The message belongs to the store and a refresh replaces it, so
    // a pointer taken earlier then serves for comparing, not for reading.
    const HttpMsg *Entry() { return store().Msg(Key("/a")); }
};

TEST_F(Refresh, NotModifiedCompletedAs200) {
    StoreEntry();
    const HttpMsg *before = Entry();
    HttpCacheObj *obj = store().Find(Key("/a"));
    Msg rsp;
    EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "ETag: \"v1\"", "Set-Cookie: s=2"}, &rsp),
              HTTP_CACHE_ACT_STORED);
    EXPECT_EQ(Status(rsp.get()), 200u);
    EXPECT_EQ(Str(&rsp->unStartLine.stStatusLine.stReasonPhrase), "OK");
    EXPECT_EQ(Body(rsp.get()), "stored body");
    EXPECT_TRUE(Has(rsp.get(), HTTP_HDR_TYPE_CONTENT_TYPE));
    EXPECT_EQ(WarnCodes(rsp.get()), std::vector<uint32_t>{214});
    EXPECT_EQ(ToSec(*Hdr<HttpDate>(rsp.get(), HTTP_HDR_TYPE_DATE)), ToSec(Now())) << "the 304's Date stays";
    EXPECT_EQ(Hdr<HttpAgeHdr>(rsp.get(), HTTP_HDR_TYPE_AGE)->ulAgeValue, 0u) << "no Age from the entry";
    EXPECT_TRUE(Has(rsp.get(), HTTP_HDR_TYPE_SET_COOKIE)) << "the 304's own cookie reaches the application";
    // The entry: the same object, a new message of status 200 with a copy of the body.
    EXPECT_EQ(store().Find(Key("/a")), obj);
    EXPECT_NE(Entry(), before);
    EXPECT_EQ(Status(Entry()), 200u);
    EXPECT_EQ(Body(Entry()), "stored body");
    // The cookie is missing from the entry's copy alone; the response keeps it. The two must
    // therefore be separate messages by the time the private headers are removed.
    EXPECT_FALSE(Has(Entry(), HTTP_HDR_TYPE_SET_COOKIE));
    EXPECT_EQ(obj->ulStoreAge, 0u);
    EXPECT_TRUE(store().AllUnderCacheMutex());
}

TEST_F(Refresh, NotModifiedKeptAs304AndDatedByReceipt) {
    StoreEntry();
    Settings s;
    s.bConvert304 = 0;
    Msg rsp;
    // The 304 has no Date, so it gets the time of receipt. Taking the stored Date, ten seconds
    // old, would make the refreshed entry look older than it is.
    EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "ETag: \"v1\""}, &rsp, s), HTTP_CACHE_ACT_STORED);
    EXPECT_EQ(Status(rsp.get()), 304u);
    EXPECT_EQ(Body(rsp.get()), "stored body");
    ASSERT_NE(Hdr<HttpDate>(rsp.get(), HTTP_HDR_TYPE_DATE), nullptr);
    EXPECT_EQ(ToSec(*Hdr<HttpDate>(rsp.get(), HTTP_HDR_TYPE_DATE)), ToSec(Now())) << "not the stored Date";
    EXPECT_EQ(Status(Entry()), 200u) << "the entry's copy is a 200";
}

TEST_F(Refresh, NotModifiedThatMayNotBeStoredTakesTheEntry) {
    for (const char *h : {"Cache-Control: private", "Cache-Control: no-store", "Vary: Accept", "Cache-Control: max-age"}) {
        SCOPED_TRACE(h);
        // Stored anew in each round, as the round before has removed it. The last header is a
        // max-age without a value, which counts against storing like the others.
        StoreEntry();
        Msg rsp;
        EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "Date: " + At(0), h}, &rsp), HTTP_CACHE_RES_NO_VALIDATORS);
        EXPECT_EQ(Entry(), nullptr);
        EXPECT_EQ(rsp->hdlBody, nullptr) << "nothing of the entry reaches this response";
    }
}

// The 304 without public still completes the response, so the application gets the body, but the
// entry keeps its old message. With public, a request with the same credentials refreshes it.
TEST_F(Refresh, NotModifiedForAnAuthorizedRequest) {
    StoreEntry();
    const HttpMsg *before = Entry();
    Msg rsp;
    EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "Date: " + At(0)}, &rsp, Settings(), {"Authorization: Basic QTpC"}),
              HTTP_CACHE_ACT_NOT_STORED);
    EXPECT_EQ(Entry(), before) << "a response to an authorized request does not refresh a shared entry";
    EXPECT_EQ(Body(rsp.get()), "stored body");
    Msg pub;
    EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "Cache-Control: public, max-age=60"}, &pub,
                     Settings(), {"Authorization: Basic QTpC"}),
              HTTP_CACHE_ACT_STORED);
    EXPECT_NE(Entry(), before);
}

TEST_F(Refresh, OlderResponsesAndInvalidExpires) {
    StoreEntry();
    const HttpMsg *before = Entry();
    Msg older;
    // Dated 90 s before the entry's response, and its Age shows that it came through a cache, so
    // it is not taken. The later response with the same Date but no Age counts as first-hand and
    // replaces the entry.
    EXPECT_EQ(Answer({"HTTP/1.1 200 OK", "Date: " + At(-100), "Age: 5", "Cache-Control: max-age=60"}, &older, Settings(),
                     {}, "older"),
              HTTP_CACHE_RES_REVALIDATE);
    Msg firstHand;  // no Age: first-hand, it replaces the entry
    Msg expires;
    EXPECT_EQ(Answer({"HTTP/1.1 200 OK", "Date: " + At(0), "Expires: 0", "Cache-Control: max-age=60"}, &expires,
                     Settings(), {}, "x"),
              HTTP_CACHE_ACT_NOT_STORED);
    EXPECT_EQ(Entry(), before);
    EXPECT_EQ(Answer({"HTTP/1.1 200 OK", "Date: " + At(-100), "Cache-Control: max-age=60"}, &firstHand, Settings(), {},
                     "new"),
              HTTP_CACHE_ACT_STORED);
    EXPECT_EQ(Body(Entry()), "new");
    // A 200 without a body keeps the stored one.
    Msg empty;
    EXPECT_EQ(Answer({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60"}, &empty), HTTP_CACHE_ACT_STORED);
    EXPECT_EQ(Body(Entry()), "new");
}

// A HEAD response is not stored itself but tells about the entry. With partial content off the
// entry goes even for the same ETag; with it on, an equal ETag keeps the entry and another one
// removes it.
TEST_F(Refresh, HeadResponses) {
    struct Row {
        uint32_t bRange;
        const char *etag;
        bool stays;
    } rows[] = {{0, "\"v1\"", false}, {1, "\"v1\"", true}, {1, "\"v2\"", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(Fmt("partial %u etag %s", r.bRange, r.etag));
        Settings s;
        s.bRange = r.bRange;
        s.ulMax = 100;
        StoreEntry(s);
        Msg rsp;
        EXPECT_EQ(Answer({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60", std::string("ETag: ") + r.etag},
                         &rsp, s, {}, "", "HEAD"),
                  HTTP_CACHE_ACT_NOT_STORED);
        EXPECT_EQ(Entry() != nullptr, r.stays);
    }
}

TEST_F(Refresh, NotModifiedForHeadGetsNoBody) {
    StoreEntry();
    Msg rsp;
    EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "ETag: \"v1\""}, &rsp, Settings(), {}, "", "HEAD"),
              HTTP_CACHE_ACT_STORED);
    EXPECT_EQ(Status(rsp.get()), 200u);
    // The body follows the request's method: the response gets the headers without it, and the
    // refreshed entry must not lose its own body over that.
    EXPECT_EQ(rsp->hdlBody, nullptr);
    EXPECT_TRUE(Has(rsp.get(), HTTP_HDR_TYPE_CONTENT_TYPE));
    EXPECT_EQ(Body(Entry()), "stored body") << "the entry keeps its body";
}

TEST_F(Refresh, BothLruPolicies) {
    for (uint32_t lru : {0u, 1u}) {
        SCOPED_TRACE(lru);
        Settings s;
        s.bLru = lru;
        StoreEntry(s);
        HttpCacheObj *old = store().Find(Key("/a"));
        const size_t adds = store().Count(Op::Add);
        Msg rsp;
        EXPECT_EQ(Answer({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=90", "ETag: \"v2\""}, &rsp, s, {},
                         "fresh body"),
                  HTTP_CACHE_ACT_STORED);
        // With bLru 0 the object is reused and Add is not called again; with 1 a new object is
        // added, so the count rises by exactly one and the old pointer no longer matches.
        EXPECT_EQ(store().Count(Op::Add), adds + lru);
        EXPECT_EQ(store().Find(Key("/a")) == old, lru == 0);
        EXPECT_EQ(Body(Entry()), "fresh body");
        EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 1u) << "the replaced object was released";
        EXPECT_EQ(rsp->hdlBody, Entry()->hdlBody) << "the body is shared, not copied";
        EXPECT_TRUE(store().AllUnderCacheMutex());
        EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
    }
}

// Stored 100-199 of 1000, each byte its position's letter; a 206 with the same ETag.
TEST_F(Refresh, PartialMergeTable) {
    // The letter follows from the position in the resource and its case from the base: byte 150
    // gives 150 % 26 = 20, 'u' if stored and 'U' if from the response. A comparison thus shows
    // both a shifted byte and one from the wrong side.
    auto bytes = [](uint32_t first, uint32_t last, char base) {
        std::string s;
        for (uint32_t i = first; i <= last; ++i) s += static_cast<char>(base + i % 26);
        return s;
    };
    // Ranges merge when they overlap or touch: 50-99 joins 100-199 to 50-199, and 200-299 joins it
    // to 100-299. With a gap no single range could describe the result, and with another ETag the
    // bytes may belong to another version; there the response replaces the entry, and nf-nl is its
    // own range.
    struct Row {
        const char *name;
        uint32_t rf, rl;
        std::string etag;
        uint32_t nf, nl;  // the entry's range afterwards
        bool merged;      // stored bytes kept (merge) or dropped (replaced)
    } rows[] = {
        {"overlap before", 50, 149, "\"p\"", 50, 199, true},
        {"adjacent before", 50, 99, "\"p\"", 50, 199, true},
        {"gap before", 0, 48, "\"p\"", 0, 48, false},
        {"inside", 120, 150, "\"p\"", 100, 199, true},
        {"overlap after", 150, 249, "\"p\"", 100, 249, true},
        {"adjacent after", 200, 299, "\"p\"", 100, 299, true},
        {"gap after", 301, 399, "\"p\"", 301, 399, false},
        {"other validator", 150, 199, "\"q\"", 150, 199, false},
    };
    Settings s;
    s.bRange = 1;
    s.ulMax = 2000;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        StoreFirst("/a", {"HTTP/1.1 206 Partial", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"p\"",
                          "Content-Range: bytes 100-199/1000"},
                   bytes(100, 199, 'a'), s);
        Msg rsp;
        EXPECT_EQ(Answer({"HTTP/1.1 206 Partial", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: " + r.etag,
                          Fmt("Content-Range: bytes %u-%u/1000", r.rf, r.rl)},
                         &rsp, s, {}, bytes(r.rf, r.rl, 'A')),
                  HTTP_CACHE_ACT_STORED);
        const HttpMsg *e = Entry();
        ASSERT_NE(e, nullptr);
        const auto *cr = Hdr<HttpContentRangeHdr>(e, HTTP_HDR_TYPE_CONTENT_RANGE);
        EXPECT_EQ(cr->ulFirstBytePos, r.nf);
        EXPECT_EQ(cr->ulLastBytePos, r.nl);
        const std::string b = Body(e);
        // The stored body has the full instance length although it is only partly filled, and
        // bytes sit at their place in the resource; the offsets below are therefore resource
        // positions.
        ASSERT_EQ(b.size(), 1000u);
        // Stored bytes keep their place where the response did not write.
        if (r.merged && r.rf > 100) EXPECT_EQ(b.substr(100, r.rf - 100), bytes(100, r.rf - 1, 'a'));
        if (r.merged && r.rl < 199) EXPECT_EQ(b.substr(r.rl + 1, 199 - r.rl), bytes(r.rl + 1, 199, 'a'));
        // Bytes the response brought beyond the stored range are there.
        if (r.merged && r.rl > 199) EXPECT_EQ(b.substr(200, r.rl - 199), bytes(200, r.rl, 'A'));
        // Capped at 99, the last byte before the stored range: for 50-149 it compares 50-99, which
        // is 99 - 50 + 1 = 50 bytes.
        if (r.merged && r.rf < 100) EXPECT_EQ(b.substr(r.rf, std::min(r.rl, 99u) - r.rf + 1), bytes(r.rf, std::min(r.rl, 99u), 'A'));
        if (!r.merged) EXPECT_EQ(b.substr(r.rf, r.rl - r.rf + 1), bytes(r.rf, r.rl, 'A'));
        // The next row must find an empty store, otherwise its first response would meet the entry
        // this row left.
        EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
    }
    // A response that cannot be merged and is longer than the limit leaves the entry alone.
    StoreFirst("/a", {"HTTP/1.1 206 Partial", "Date: " + At(0), "ETag: \"p\"", "Cache-Control: max-age=60",
                      "Content-Range: bytes 100-199/1000"},
               bytes(100, 199, 'a'), s);
    const HttpMsg *before = Entry();
    Settings small = s;
    // The limit is held against the instance length, 1000, not the ten bytes sent, so 500 is too
    // small.
    small.ulMax = 500;
    Msg rsp;
    EXPECT_EQ(Answer({"HTTP/1.1 206 Partial", "Date: " + At(0), "ETag: \"q\"", "Content-Range: bytes 0-9/1000"}, &rsp,
                     small, {}, bytes(0, 9, 'A')),
              0u);
    EXPECT_EQ(Entry(), before);
    // A damaged Content-Range changes nothing either.
    Msg damaged;
    // The range announces ten bytes and the body has six. The limit is 2000 again and the ETag
    // matches, so it is this mismatch that stops the update.
    EXPECT_EQ(Answer({"HTTP/1.1 206 Partial", "Date: " + At(0), "ETag: \"p\"", "Content-Range: bytes 0-9/1000"}, &damaged,
                     s, {}, bytes(0, 5, 'A')),
              0u);
    EXPECT_EQ(Entry(), before);
}

TEST_F(Refresh, NotModifiedOnAPartialEntry) {
    Settings s;
    s.bRange = 1;
    s.ulMax = 2000;
    std::string body;
    for (uint32_t i = 100; i <= 199; ++i) body += static_cast<char>('a' + i % 26);
    StoreFirst("/a", {"HTTP/1.1 206 Partial", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"p\"",
                      "Content-Range: bytes 100-199/1000"},
               body, s);
    // A range the entry holds: a 206 with that slice, and the entry refreshed.
    Msg inside;
    EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "ETag: \"p\""}, &inside, s, {"Range: bytes=110-119"}),
              HTTP_CACHE_ACT_STORED);
    EXPECT_EQ(Status(inside.get()), 206u);
    // Byte 110 is 110 - 100 = 10 into the stored part. The response alone is cut to the slice; the
    // entry goes on covering 100-199.
    EXPECT_EQ(Body(inside.get()), body.substr(10, 10));
    const auto *cr = Hdr<HttpContentRangeHdr>(inside.get(), HTTP_HDR_TYPE_CONTENT_RANGE);
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->ulFirstBytePos, 110u);
    EXPECT_EQ(cr->ulLastBytePos, 119u);
    EXPECT_EQ(Hdr<HttpContentLengthHdr>(inside.get(), HTTP_HDR_TYPE_CONTENT_LENGTH)->ulContentLength, 10u);
    const auto *entryCr = Hdr<HttpContentRangeHdr>(Entry(), HTTP_HDR_TYPE_CONTENT_RANGE);
    EXPECT_EQ(entryCr->ulFirstBytePos, 100u);
    EXPECT_EQ(entryCr->ulLastBytePos, 199u);
    EXPECT_EQ(Body(Entry()).substr(100, 100), body);
    // No range, or one beyond the entry: never a whole response from the unfilled body.
    for (std::initializer_list<std::string> extra : {std::initializer_list<std::string>{},
                                                     std::initializer_list<std::string>{"Range: bytes=0-119"}}) {
        Msg rsp;
        // Range 0-119 starts before byte 100, where the entry holds nothing, and without a Range
        // the whole resource is wanted. The entry goes, and the caller has to ask again without
        // validators.
        EXPECT_EQ(Answer({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "ETag: \"p\""}, &rsp, s, extra),
                  HTTP_CACHE_RES_NO_VALIDATORS);
        EXPECT_EQ(Entry(), nullptr);
        EXPECT_EQ(rsp->hdlBody, nullptr);
        StoreFirst("/a", {"HTTP/1.1 206 Partial", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"p\"",
                          "Content-Range: bytes 100-199/1000"},
                   body, s);
    }
}

}  // namespace
}  // namespace zortest::cache
