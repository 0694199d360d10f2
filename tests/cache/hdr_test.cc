// Header operations on cached messages: warnings, validators, 304 completion, bare responses,
// the status rules, and the privacy rules seeing a header in every form it can take.
#include "cache_fixture.h"

namespace zortest::cache {
namespace {

using Headers = CacheTest;

// One message, m, runs through most of the test, so the expected lists build on the calls before
// them: 214 survives the removal, 113 is appended to it, and 299 then sits third, at index 2.
TEST_F(Headers, WarningsAddedAndDropped) {
    Msg m = Rsp({"HTTP/1.1 200 OK", "Warning: 110 a \"x\", 214 b \"y\", 199 c \"z\""});
    EXPECT_EQ(HttpCacheRmv1xxWarn(m.get()), 0u);
    EXPECT_EQ(WarnCodes(m.get()), std::vector<uint32_t>{214});
    // With its last value gone the header itself leaves the message, rather than staying behind as
    // an empty list.
    Msg only = Rsp({"HTTP/1.1 200 OK", "Warning: 110 a \"x\""});
    EXPECT_EQ(HttpCacheRmv1xxWarn(only.get()), 0u);
    EXPECT_FALSE(Has(only.get(), HTTP_HDR_TYPE_WARNING));
    // 113 once.
    EXPECT_EQ(HttpCacheCreate133WarnToMsg(m.get()), 0u);
    EXPECT_EQ(HttpCacheCreate133WarnToMsg(m.get()), 0u);
    EXPECT_EQ(WarnCodes(m.get()), (std::vector<uint32_t>{214, 113}));
    // A warning of another code has no text.
    EXPECT_EQ(HttpCacheCreateWarnToMsg(299, m.get()), 0u);
    const auto *w = Hdr<HttpWarningHdr>(m.get(), HTTP_HDR_TYPE_WARNING);
    EXPECT_EQ(w->ppstWarningValue[2]->pstrWarnText, nullptr);
    EXPECT_EQ(Str(&w->ppstWarningValue[2]->stWarnAgent), "ZorHttp");
    HttpWarningHdr empty{0, nullptr};
    // The pointer leads into the message, so writing through it changes the header in place. A
    // list with count 0 and no array is refused as not applied; the saved value then gives m its
    // own array back.
    auto *real = static_cast<HttpWarningHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_WARNING, m.get()));
    const HttpWarningHdr saved = *real;
    *real = empty;
    EXPECT_HTTP_ERR(HttpCacheCreate133WarnToMsg(m.get()), HTTP_CACHE_KIND_NOT_APPLIED, kFileHdr);
    *real = saved;
}

TEST_F(Headers, ValidatorsFromTheEntry) {
    Msg stored = Rsp({"HTTP/1.1 200 OK", "ETag: W/\"tag\"", "Last-Modified: " + At(-50)});
    // Three conditions of the caller's own that would clash with the entry's validators; the call
    // takes them out of the request.
    Msg req = Get("/a", {"If-Match: \"m\"", "If-Range: \"r\"", "If-Unmodified-Since: " + At(-9)});
    EXPECT_EQ(HttpCacheAddValidator(stored.get(), req.get()), 0u);
    for (uint32_t t : {HTTP_HDR_TYPE_IF_MATCH, HTTP_HDR_TYPE_IF_RANGE, HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE})
        EXPECT_FALSE(Has(req.get(), t)) << t;
    const auto *inm = Hdr<HttpIfMatchHdr>(req.get(), HTTP_HDR_TYPE_IF_NONE_MATCH);
    ASSERT_NE(inm, nullptr);
    EXPECT_EQ(inm->bIsAll, 0u);
    ASSERT_EQ(inm->ulNoOfEntityTag, 1u);
    EXPECT_EQ(Str(inm->ppstEntityTag[0]->pstrOpaqueTag), "tag");
    EXPECT_EQ(ToSec(*Hdr<HttpDate>(req.get(), HTTP_HDR_TYPE_IF_MODIFIED_SINCE)), ToSec(Now()) - 50);
    // An entry without validators leaves the request without any.
    Msg bare = Rsp({"HTTP/1.1 200 OK"});
    // The request still carries the two validators of the first call, so this shows that old ones
    // are cleared even when the entry has none to put in their place.
    EXPECT_EQ(HttpCacheAddValidator(bare.get(), req.get()), 0u);
    EXPECT_FALSE(Has(req.get(), HTTP_HDR_TYPE_IF_NONE_MATCH));
    EXPECT_FALSE(Has(req.get(), HTTP_HDR_TYPE_IF_MODIFIED_SINCE));
    EXPECT_HTTP_ERR(HttpCacheAddValidator(nullptr, req.get()), HTTP_KIND_INVALID_PARAM, kFileHdr);
}

// HttpCacheUpdateHeader writes into its second argument: the 304 keeps the headers it has and
// takes missing ones from the stored response, apart from those that belong to one delivery, here
// Age and Set-Cookie2.
TEST_F(Headers, NotModifiedCompletion) {
    Msg stored = Rsp({"HTTP/1.1 200 OK", "Date: " + At(-100), "ETag: \"old\"", "Content-Type: text/html", "Age: 40",
                      "Warning: 214 a \"t\"", "Set-Cookie2: a=b; Version=1"});
    Msg nm = Rsp({"HTTP/1.1 304 Not Modified", "Date: " + At(0), "ETag: \"new\""});
    EXPECT_EQ(HttpCacheUpdateHeader(stored.get(), nm.get()), 0u);
    EXPECT_EQ(ToSec(*Hdr<HttpDate>(nm.get(), HTTP_HDR_TYPE_DATE)), ToSec(Now()));
    EXPECT_EQ(Str(Hdr<HttpEtagHdr>(nm.get(), HTTP_HDR_TYPE_ETAG)->pstEntityTag->pstrOpaqueTag), "new");
    EXPECT_TRUE(Has(nm.get(), HTTP_HDR_TYPE_CONTENT_TYPE));
    EXPECT_EQ(WarnCodes(nm.get()), std::vector<uint32_t>{214});
    EXPECT_FALSE(Has(nm.get(), HTTP_HDR_TYPE_AGE)) << "the entry's Age describes another response";
    EXPECT_FALSE(Has(nm.get(), HTTP_HDR_TYPE_SET_COOKIE2));
    EXPECT_HTTP_ERR(HttpCacheUpdateHeader(nullptr, nm.get()), HTTP_KIND_NULL_PTR, kFileHdr);
}

// The return value is decided: 1 means that the status rules settle the matter and verdict holds
// the outcome, 0 that they leave it open and verdict stays 0. A 404 with public is left open, a
// 302 with no-transform is not, and a 503 is refused in spite of Expires and max-age=5.
TEST_F(Headers, StatusRulesTable) {
    struct Row {
        uint32_t status;
        bool expires;
        const char *cc;  // "" none
        uint32_t bRange;
        uint32_t decided, verdict;
    } rows[] = {
        {206, false, "", 0, 1, HTTP_CACHE_RSP_NOT_STORABLE}, {206, false, "", 1, 0, 0},
        {503, true, "max-age=5", 0, 1, HTTP_CACHE_RSP_NOT_STORABLE}, {304, false, "", 0, 1, HTTP_CACHE_RSP_FRESH},
        {200, false, "", 0, 0, 0},   {203, false, "", 0, 0, 0},   {300, false, "", 0, 0, 0},
        {301, false, "", 0, 0, 0},   {410, false, "", 0, 0, 0},   {404, true, "", 0, 0, 0},
        {404, false, "public", 0, 0, 0}, {404, false, "proxy-revalidate", 0, 0, 0},
        {302, false, "no-transform", 0, 1, HTTP_CACHE_RSP_NOT_STORABLE}, {302, false, "", 0, 1, HTTP_CACHE_RSP_NOT_STORABLE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(Fmt("%u %d %s %u", r.status, r.expires, r.cc, r.bRange));
        std::vector<std::string> l = {Fmt("HTTP/1.1 %u X", r.status)};
        if (r.expires) l.push_back("Expires: " + At(10));
        if (*r.cc) l.push_back(std::string("Cache-Control: ") + r.cc);
        Msg m = ParseV(0, l);
        uint32_t bits = 0, verdict = 0;
        // This call has to come first: it fills bits, which the status check below takes along
        // with the header returned here.
        const HttpCacheCtrlHdr *cc = HttpCacheGetCacheCtl(m.get(), &bits);
        EXPECT_EQ(HttpCacheCheckIfUpdate(bits, r.status, Hdr<HttpDate>(m.get(), HTTP_HDR_TYPE_EXPIRES), cc, r.bRange,
                                         &verdict),
                  r.decided);
        EXPECT_EQ(verdict, r.verdict);
    }
}

TEST_F(Headers, BareResponse) {
    const HttpSmString reason = {3, reinterpret_cast<uint8_t *>(const_cast<char *>("Bye"))};
    Msg m;
    ASSERT_EQ(HttpCacheCreateRspMsg(504, &reason, m.out()), 0u);
    EXPECT_EQ(m->bRequest, 0u);
    EXPECT_EQ(Status(m.get()), 504u);
    EXPECT_EQ(Str(&m->unStartLine.stStatusLine.stReasonPhrase), "Bye");
    Msg none;
    // After the forced allocation failure the out pointer must still be null, so a caller that
    // sees the error has no half-built message to release.
    FakeHost::Get().FailAllocAt(1);
    EXPECT_NE(HttpCacheCreateRspMsg(504, &reason, none.out()), 0u);
    EXPECT_EQ(none.get(), nullptr);
}

// Each privacy rule sees a header whether it was decoded, refused as a bad value, kept as text
// or added as an extension header under its name.
TEST_F(Headers, PrivacyRulesSeeEveryForm) {
    const HttpHdrBit all = {{0xFFFFFFFFu, 0x000001FFu}};
    HttpCodecContextData *decodeAll = nullptr;
    ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &all, &decodeAll), 0u);
    // Parsing goes through m_ctx, so the three messages up to the second swap are decoded with the
    // new context. That swap must come before the release: it gives the fixture its own context
    // back and leaves the new one in decodeAll to be freed.
    std::swap(decodeAll, m_ctx);
    Msg badCookie = Rsp({"HTTP/1.1 200 OK", "Set-Cookie: sid=1; HttpOnly"});   // RFC 6265 form: a bad value
    Msg typedAuth = Get("/a", {"Authorization: Basic QTpC"});
    Msg bearer = Get("/a", {"Authorization: Bearer abc"});                     // refused by the decoder
    std::swap(decodeAll, m_ctx);
    HttpApiCodecCtxDeInit(&decodeAll);
    Msg textCookie = Rsp({"HTTP/1.1 200 OK", "Set-Cookie: sid=1"});             // this context keeps it as text
    Msg ext = Rsp({"HTTP/1.1 200 OK", "Date: " + At(0)});
    const HttpExtHdr named = {{10, reinterpret_cast<uint8_t *>(const_cast<char *>("set-COOKIE"))},
                              {3, reinterpret_cast<uint8_t *>(const_cast<char *>("a=b"))}};
    ASSERT_EQ(HttpDsmCloneExtHdrToMsg(HTTP_HDR_TYPE_EXTENSION, ext.get(), &named), 0u);
    // Has is checked before the removal as well, since a form that was not recognised at all would
    // make the later check pass for nothing.
    for (Msg *m : {&badCookie, &textCookie, &ext}) {
        EXPECT_TRUE(Has(m->get(), HTTP_HDR_TYPE_SET_COOKIE));
        HttpCacheRmvPrivateHdr(m->get());
        EXPECT_FALSE(Has(m->get(), HTTP_HDR_TYPE_SET_COOKIE));
    }
    EXPECT_TRUE(Has(ext.get(), HTTP_HDR_TYPE_DATE)) << "other headers stay";
    Msg plain = Rsp({"HTTP/1.1 200 OK", "Cache-Control: max-age=5"});
    Msg pub = Rsp({"HTTP/1.1 200 OK", "Cache-Control: public, max-age=5"});
    // Both forms of credentials give the same answer: max-age=5 alone is not enough for a response
    // to an authorized request, public is.
    for (Msg *req : {&typedAuth, &bearer}) {
        EXPECT_EQ(HttpCacheAuthPrivacyAllows(req->get(), plain.get()), 0u);
        EXPECT_EQ(HttpCacheAuthPrivacyAllows(req->get(), pub.get()), 1u);
    }
}

}  // namespace
}  // namespace zortest::cache
