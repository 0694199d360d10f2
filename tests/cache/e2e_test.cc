// The cache behind the client transaction: a GET goes down and its response is stored; the
// same GET within the lifetime is answered from the cache with no down-call; a stale one goes
// down with the stored validator and the 304 reaches the application as the stored response.
// The retry the cache asks for and the prefetch run the same way.
#include <cstring>
#include <string>

#include "cache_internal.h"
#include "decode_state.h"
#include "core_internal.h"
#include "support/fake_core.h"
#include "support/fake_host.h"
#include "support/fake_store.h"
#include "support/http_err.h"
#include "zorhttp/core.h"

namespace zortest::cache {
namespace {

constexpr uint32_t kFileCacheStore = 24;

class CacheE2e : public ::testing::Test {
protected:
    HttpCoreCfgInfo m_cfg[1]{};
    HttpCoreComParam m_com{};

    void SetUp() override {
        m_com.ulMaxCoreCtxNum = 1;
        m_com.pstCoreCfgInfo = m_cfg;
        ASSERT_EQ(HttpApiCoreInitPubParam(&m_com), 0u);
        m_com.ulHttpCorePid = 0x1234;
        m_com.pstCacheStore = FakeStore::Get().Store();
        m_cfg[0].ulMaxCoreCbNum = 4;
        m_cfg[0].bIsSupportCache = 1;
        HttpCoreCallbackParam cb;
        FakeCore::FillCallbacks(&cb);
        ASSERT_EQ(HttpApiCoreRegCallbackFunc(&cb), 0u);
        ASSERT_EQ(HttpApiCoreInit(&m_com), 0u);
        FakeCore::TagCoreMutexes();
        FakeHost::Get().TagMutex(g_httpStackCoreInfo.hCacheMutex, LockClass::CacheMutex);
        FakeHost::Get().TagMutex(g_httpStackCoreInfo.hCacheObjMutex, LockClass::CacheEntry);
    }
    void TearDown() override {
        EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
        EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u) << "module-3 memory after clearing";
        HttpApiCoreDeInit();
        EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CORE), 0u);
    }

    static HttpMsg *Request(const std::string &path, const std::string &extra = "", const std::string &method = "GET") {
        const std::string text = method + " " + path + " HTTP/1.1\r\nHost: example.org\r\n" + extra + "\r\n";
        HttpMsg *msg = nullptr;
        EXPECT_EQ(HttpApiDsmCreateMsg(&msg), 0u);
        HttpRefStrHdl h = nullptr;
        EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(text.size()),
                                           reinterpret_cast<const uint8_t *>(text.data()), &h),
                  0u);
        HttpDecodeAuxData aux{};
        HttpSmString body{};
        EXPECT_EQ(HttpDecodeMsg(g_httpStackCoreInfo.pstCoreCtx[0].pCodecContextData, h, msg, 1, &aux, nullptr, &body),
                  0u);
        HttpApiSmReleaseRefString(&h);
        return msg;
    }

    struct Sent {
        uint32_t ret;
        uint32_t cbId;
        HttpMsg *fromCache;  // the caller releases it
    };
    static Sent Send(HttpMsg *req) {
        Sent s{0, HTTP_INVALID_ID, nullptr};
        s.ret = HttpApiUsrReq(1, 2, 0, 1, req, nullptr, &s.cbId, &s.fromCache);
        return s;
    }
    // The response block for the last request sent down.
    static uint32_t Answer(const std::string &text) {
        const SendCall &sc = FakeCore::Get().sends.back();
        HttpIpAddr rem{HTTP_IP_ADDR_IPV4, {10, 0, 0, 7}, 0};
        HttpCoreCmMsg blk{};
        blk.enMsgType = HTTP_MSG_TYPE_RSP_FIRST;
        blk.bIsLastBlk = 1;
        blk.stTptLinkInfo.enProtType = 1;
        blk.stTptLinkInfo.iRemPort = 8080;
        blk.stTptLinkInfo.ulRemIpAddrNum = 1;
        blk.stTptLinkInfo.pstRemIpAddrList = &rem;
        EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(text.size()),
                                           reinterpret_cast<const uint8_t *>(text.data()), &blk.pstMsg),
                  0u);
        uint32_t cbId = sc.cbId;
        const uint32_t ret = HttpApiCoreLiRecvMsgInd(7, 9, 0, sc.timeStamp, &blk, &cbId, nullptr);
        HttpApiSmReleaseRefString(&blk.pstMsg);
        return ret;
    }
    static std::string Date(int64_t delta) {
        // The fake host's default day, 27 Dec 2026 12:00:00 GMT (a Sunday), moved by whole minutes.
        const HttpDate now = FakeHost::Get().TimeOfDay();
        const int64_t sec = now.ucHour * 3600 + now.ucMinute * 60 + now.ucSecond + delta;
        char buf[64];
        std::snprintf(buf, sizeof buf, "Sun, 27 Dec 2026 %02d:%02d:%02d GMT", static_cast<int>(sec / 3600),
                      static_cast<int>(sec / 60 % 60), static_cast<int>(sec % 60));
        return buf;
    }
};

TEST_F(CacheE2e, GetServedFreshThenRevalidatedBy304) {
    FakeCore &fc = FakeCore::Get();
    // 1. The first GET goes down; its response reaches the application and the store.
    HttpMsg *req = Request("/doc");
    Sent s = Send(req);
    ASSERT_EQ(s.ret, 0u);
    EXPECT_EQ(s.fromCache, nullptr);
    ASSERT_EQ(fc.sends.size(), 1u);
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(0) +
                     "\r\nCache-Control: max-age=60\r\nETag: \"d1\"\r\nContent-Length: 8\r\n\r\ndocument"),
              0u);
    ASSERT_EQ(fc.rspInds.size(), 1u);
    EXPECT_EQ(fc.rspInds[0].status, 200u);
    EXPECT_EQ(fc.rspInds[0].body, "document");
    ASSERT_NE(FakeStore::Get().Find("http://example.org:80/doc"), nullptr);
    HttpApiDsmReleaseMsgRef(&req);

    // 2. Within the lifetime: answered at once, no transaction, no down-call.
    FakeHost::Get().Advance(10000);
    req = Request("/doc");
    s = Send(req);
    ASSERT_EQ(s.ret, 0u);
    ASSERT_NE(s.fromCache, nullptr);
    EXPECT_EQ(s.cbId, HTTP_INVALID_ID);
    EXPECT_EQ(fc.sends.size(), 1u);
    EXPECT_EQ(s.fromCache->unStartLine.stStatusLine.ulHttpStatusCode, 200u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(HttpApiDsmGetDataFromBody(s.fromCache->hdlBody)),
                          HttpApiDsmGetLenFromBody(s.fromCache->hdlBody)),
              "document");
    EXPECT_EQ(FakeHost::Get().StatTotal(2, 9), 1u) << "answered from the cache";
    HttpApiDsmReleaseMsgRef(&s.fromCache);
    HttpApiDsmReleaseMsgRef(&req);

    // 3. Stale: the GET goes down with the stored validator; the 304 completes it.
    FakeHost::Get().Advance(60000);
    req = Request("/doc");
    s = Send(req);
    ASSERT_EQ(s.ret, 0u);
    EXPECT_EQ(s.fromCache, nullptr);
    ASSERT_EQ(fc.sends.size(), 2u);
    EXPECT_NE(fc.sends[1].bytes.find("If-None-Match: \"d1\""), std::string::npos) << fc.sends[1].bytes;
    ASSERT_EQ(Answer("HTTP/1.1 304 Not Modified\r\nDate: " + Date(0) + "\r\nETag: \"d1\"\r\n\r\n"), 0u);
    ASSERT_EQ(fc.rspInds.size(), 2u);
    EXPECT_EQ(fc.rspInds[1].status, 200u) << "completed from the entry";
    EXPECT_EQ(fc.rspInds[1].body, "document");
    HttpApiDsmReleaseMsgRef(&req);

    // 4. The refreshed entry answers again.
    req = Request("/doc");
    s = Send(req);
    ASSERT_NE(s.fromCache, nullptr);
    EXPECT_EQ(fc.sends.size(), 2u);
    HttpApiDsmReleaseMsgRef(&s.fromCache);
    HttpApiDsmReleaseMsgRef(&req);
    EXPECT_TRUE(FakeStore::Get().AllUnderCacheMutex());
}

// A 304 with no entry to complete (the entry left meanwhile): the request goes down once more
// without validators and the whole response reaches the application.
TEST_F(CacheE2e, NotModifiedWithoutEntryRetriesWithoutValidators) {
    FakeCore &fc = FakeCore::Get();
    HttpMsg *req = Request("/x", "If-None-Match: \"mine\"\r\n");
    ASSERT_EQ(Send(req).ret, 0u);
    ASSERT_EQ(fc.sends.size(), 1u);
    ASSERT_EQ(Answer("HTTP/1.1 304 Not Modified\r\nDate: " + Date(0) + "\r\n\r\n"), 0u);
    ASSERT_EQ(fc.sends.size(), 2u) << "the retry";
    EXPECT_EQ(fc.sends[1].bytes.find("If-None-Match"), std::string::npos) << fc.sends[1].bytes;
    EXPECT_TRUE(fc.rspInds.empty());
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(0) + "\r\nCache-Control: max-age=60\r\nContent-Length: 1\r\n\r\nz"),
              0u);
    ASSERT_EQ(fc.rspInds.size(), 1u);
    EXPECT_EQ(fc.rspInds[0].body, "z");
    HttpApiDsmReleaseMsgRef(&req);
}

// A response older than the entry and not first-hand: the request goes down once more with
// max-age=0, and the fresh answer replaces the entry.
TEST_F(CacheE2e, OlderResponseRetriesWithMaxAgeZero) {
    FakeCore &fc = FakeCore::Get();
    HttpMsg *req = Request("/y");
    ASSERT_EQ(Send(req).ret, 0u);
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(0) + "\r\nCache-Control: max-age=5\r\nContent-Length: 3\r\n\r\nnew"),
              0u);
    HttpApiDsmReleaseMsgRef(&req);
    FakeHost::Get().Advance(60000);
    req = Request("/y");
    ASSERT_EQ(Send(req).ret, 0u);
    ASSERT_EQ(fc.sends.size(), 2u);
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(-600) +
                     "\r\nAge: 3\r\nCache-Control: max-age=900\r\nContent-Length: 3\r\n\r\nold"),
              0u);
    ASSERT_EQ(fc.sends.size(), 3u) << "the retry";
    EXPECT_NE(fc.sends[2].bytes.find("max-age=0"), std::string::npos) << fc.sends[2].bytes;
    EXPECT_EQ(fc.rspInds.size(), 1u);
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(0) + "\r\nCache-Control: max-age=60\r\nContent-Length: 5\r\n\r\nnewer"),
              0u);
    ASSERT_EQ(fc.rspInds.size(), 2u);
    EXPECT_EQ(fc.rspInds[1].body, "newer");
    HttpApiDsmReleaseMsgRef(&req);
    const HttpCacheObj *o = FakeStore::Get().Find("http://example.org:80/y");
    ASSERT_NE(o, nullptr);
    const auto *m = static_cast<const HttpMsg *>(o->pvObj);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(HttpApiDsmGetDataFromBody(m->hdlBody)), 5), "newer");
}

// A prefetch fills the store without indications; the next GET is answered from it.
TEST_F(CacheE2e, PrefetchFillsTheStore) {
    FakeCore &fc = FakeCore::Get();
    HttpMsg *req = Request("/pre");
    uint32_t cbId = HTTP_INVALID_ID;
    ASSERT_EQ(HttpApiUsrPreFetchReq(1, 3, 0, req, nullptr, &cbId), 0u);
    ASSERT_EQ(fc.sends.size(), 1u);
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(0) + "\r\nCache-Control: max-age=60\r\nContent-Length: 3\r\n\r\npre"),
              0u);
    EXPECT_TRUE(fc.rspInds.empty()) << "a prefetch indicates nothing";
    HttpApiDsmReleaseMsgRef(&req);
    req = Request("/pre");
    Sent s = Send(req);
    ASSERT_NE(s.fromCache, nullptr);
    EXPECT_EQ(fc.sends.size(), 1u);
    HttpApiDsmReleaseMsgRef(&s.fromCache);
    HttpApiDsmReleaseMsgRef(&req);
}

// Only a response the core accepts reaches the store, and a response to HEAD without its body.
TEST_F(CacheE2e, RefusedOrHeadResponseBodyNeverStored) {
    struct Case {
        const char *method, *path, *rsp;
        bool refused;
    } cases[] = {
        {"GET", "/nc", "HTTP/1.1 204 No Content\r\nCache-Control: max-age=60\r\nContent-Length: 5\r\n\r\n", true},
        {"HEAD", "/hd", "HTTP/1.1 200 OK\r\nCache-Control: max-age=60\r\nContent-Length: 4\r\n\r\nbody", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        FakeCore &fc = FakeCore::Get();
        const size_t inds = fc.rspInds.size();
        HttpMsg *req = Request(c.path, "", c.method);
        ASSERT_EQ(Send(req).ret, 0u);
        ASSERT_EQ(Answer(c.rsp), 0u);
        EXPECT_EQ(fc.rspInds.size(), inds + (c.refused ? 0 : 1));
        const HttpMsg *stored = FakeStore::Get().Msg(std::string("http://example.org:80") + c.path);
        if (c.refused) EXPECT_EQ(stored, nullptr);
        if (stored != nullptr) EXPECT_EQ(stored->hdlBody, nullptr);
        HttpApiDsmReleaseMsgRef(&req);
    }
    EXPECT_EQ(FakeStore::Get().Count(FakeStore::Op::Add), 0u);
}

// The age of a stored entry counts from the time its request went down (again for the retry),
// not from the response's Date alone.
TEST_F(CacheE2e, StoredAgeCountsFromTheRequest) {
    FakeCore &fc = FakeCore::Get();
    HttpMsg *req = Request("/slow");
    ASSERT_EQ(Send(req).ret, 0u);
    FakeHost::Get().Advance(4000);
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(0) + "\r\nCache-Control: max-age=60\r\nContent-Length: 1\r\n\r\ns"),
              0u);
    HttpApiDsmReleaseMsgRef(&req);
    const HttpCacheObj *o = FakeStore::Get().Find("http://example.org:80/slow");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ulStoreAge, 4u);

    // A retry sends the request again: the time before it no longer counts.
    req = Request("/again", "If-None-Match: \"mine\"\r\n");
    ASSERT_EQ(Send(req).ret, 0u);
    FakeHost::Get().Advance(3000);
    ASSERT_EQ(Answer("HTTP/1.1 304 Not Modified\r\nDate: " + Date(0) + "\r\n\r\n"), 0u);
    ASSERT_EQ(fc.sends.size(), 3u) << "the retry";
    FakeHost::Get().Advance(1000);
    ASSERT_EQ(Answer("HTTP/1.1 200 OK\r\nDate: " + Date(0) + "\r\nCache-Control: max-age=60\r\nContent-Length: 1\r\n\r\na"),
              0u);
    HttpApiDsmReleaseMsgRef(&req);
    o = FakeStore::Get().Find("http://example.org:80/again");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ulStoreAge, 1u);
}

// The store is the cache's from the core's init on, before any request, and no longer after
// its de-init.
TEST_F(CacheE2e, InitBindsTheStore) {
    uint32_t ulSize = 0;
    EXPECT_EQ(HttpApiCacheGetMaxSize(&ulSize), 0u);
    EXPECT_EQ(ulSize, FakeStore::Get().maxSize);
    EXPECT_EQ(HttpApiCacheGetUsedSize(&ulSize), 0u);
    EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
    EXPECT_EQ(FakeStore::Get().Count(FakeStore::Op::ClearAll), 1u);
    HttpApiCoreDeInit();
    EXPECT_HTTP_ERR(HttpApiCacheClearAllObject(), 4, kFileCacheStore);
    EXPECT_HTTP_ERR(HttpApiCacheGetMaxSize(&ulSize), 4, kFileCacheStore);
    SetUp();
}

}  // namespace
}  // namespace zortest::cache
