// The store contract: what each answer of the store's get means, replacing adds, the object's
// reference protocol and size, the host's clear and size calls, unregistered adapters and the
// cache mutex around every store call.
#include "cache_fixture.h"

namespace zortest::cache {
namespace {

using Op = FakeStore::Op;

// Each test drives the cache against the fixture's scripted FakeStore: it puts objects in or
// queues answers, calls the cache functions, then compares return codes with what the store and
// FakeHost recorded. Objects are reference counted, so a test that creates one owes one
// HttpCacheObjDestroy, and the live count of HTTP_MID_CACHE shows whether the references balanced.
// Result knobs on the store and host stay set until changed back, which is why tests reset them
// between cases.
class StoreContract : public CacheTest {
protected:
    // The returned object carries one reference, which the caller must drop with
    // HttpCacheObjDestroy. The local message holder releases its own reference on return, so from
    // then on the object alone keeps the message alive.
    HttpCacheObj *NewObj(const std::string &status = "200 OK", const std::string &body = "") {
        Msg m = Rsp({"HTTP/1.1 " + status}, body);
        HttpCacheObj *o = nullptr;
        EXPECT_EQ(HttpCacheObjCreate(m.get(), &o), 0u);
        return o;
    }
    // The key borrows the literal's bytes without copying or writing them, so the string must
    // outlive the key. The length leaves out the terminating NUL: "k" gives 1.
    static HttpSmString K(const char *k) {
        return HttpSmString{static_cast<uint32_t>(std::strlen(k)), reinterpret_cast<uint8_t *>(const_cast<char *>(k))};
    }
};

TEST_F(StoreContract, GetAnswersTable) {
    HttpCacheObj *o = NewObj();
    store().Put("k", o);
    struct Row {
        const char *name;
        FakeStore::GetAnswer answer;
        bool found;
        uint32_t kind;  // 0: success
    } rows[] = {
        {"object", {FakeStore::GetAnswer::Object, o, 0}, true, 0},
        {"empty", {FakeStore::GetAnswer::Empty, nullptr, 0}, false, 0},
        {"770", {FakeStore::GetAnswer::NotFound, nullptr, 0}, false, 0},
        {"other", {FakeStore::GetAnswer::Code, nullptr, 5}, false, HTTP_CACHE_KIND_QUERY_FAILED},
        {"771", {FakeStore::GetAnswer::Code, nullptr, 771}, false, HTTP_CACHE_KIND_QUERY_FAILED},
    };
    // NotFound and Empty count as a successful query without an object, while any other code is a
    // failed query. The 771 row pins the edge: the code right after 770 must not pass as "not
    // found".
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // One answer is queued for one query, so a row that did not reach the store would leave
        // its answer behind for the next row.
        store().getAnswers.push_back(r.answer);
        // The non-null start value makes the null check below meaningful: the query itself has to
        // clear the pointer when it finds nothing or fails.
        HttpCacheObj *out = reinterpret_cast<HttpCacheObj *>(1);
        const HttpSmString key = K("k");
        const uint32_t ret = HttpCacheQuery(store().Store(), &key, &out);
        if (r.kind == 0)
            EXPECT_EQ(ret, 0u);
        else
            EXPECT_HTTP_ERR(ret, r.kind, kFileStore);
        EXPECT_EQ(out, r.found ? o : nullptr);
    }
    // A store failure is folded into the store call's own code.
    store().getAnswers.push_back({FakeStore::GetAnswer::Code, nullptr, 0xABC});
    HttpCacheObj *out = nullptr;
    const HttpSmString key = K("k");
    const uint32_t ret = HttpCacheGetObject(store().Store(), &key, &out);
    EXPECT_EQ(HTTP_ERR_FILE(ret), kFileStore);
    // The low ten bits of the code carry the store's answer, so larger values are cut: 0xABC &
    // 0x3FF is 0x2BC.
    EXPECT_EQ(ret & 0x3FFu, 0xABCu & 0x3FFu);
    HttpCacheObjDestroy(&o, 0);
}

TEST_F(StoreContract, AddUnderAStoredKeyReplacesTheEntry) {
    HttpCacheObj *a = NewObj("200 OK");
    HttpCacheObj *b = NewObj("203 Non-Authoritative");
    const HttpSmString key = K("k");
    ASSERT_EQ(HttpCacheUpdate(store().Store(), &key, a, 0xFFFFFFFFu), 0u);
    ASSERT_EQ(HttpCacheUpdate(store().Store(), &key, b, 0xFFFFFFFFu), 0u);
    // With the creators' references gone, only the store's own keep objects alive. Object a lost
    // that one when b replaced it, so one live object remains below.
    HttpCacheObjDestroy(&a, 0);
    HttpCacheObjDestroy(&b, 0);
    EXPECT_EQ(store().Find("k"), store().entries.begin()->second);
    EXPECT_EQ(Status(store().Msg("k")), 203u);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 1u) << "the replaced object was released";
    // The last argument of HttpCacheUpdate must reach the store's add unchanged.
    EXPECT_EQ(store().calls.back().param, 0xFFFFFFFFu);
}

TEST_F(StoreContract, ObjectOfAStoreThatTakesNoReferenceGoesWithTheCachesOwn) {
    // Without a reference of the store's own, the cache's release at the end of the update frees
    // the object. The entry's pointer must therefore not be read afterwards, and the test looks at
    // counters instead.
    store().takeRefs = false;
    Msg req = Get("/a");
    Msg rsp = Rsp({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60"}, "x");
    uint32_t action = 0;
    EXPECT_EQ(Update(req, rsp, &action), 0u);
    EXPECT_EQ(action, HTTP_CACHE_ACT_STORED);
    // Shows that the add really took place, so the live count of zero comes from a release and not
    // from a skipped store.
    EXPECT_EQ(store().Count(Op::Add), 1u);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u);
}

TEST_F(StoreContract, ReferenceCountLimits) {
    HttpCacheObj *o = NewObj();
    // The count is a signed 32-bit value and this is its maximum. One more would overflow, so the
    // increment must refuse and leave the count as it was.
    o->iRefCount = 0x7FFFFFFF;
    EXPECT_HTTP_ERR(HttpCacheObjIncRefCount(o, 7), HTTP_CACHE_KIND_NOT_APPLIED, kFileStore);
    EXPECT_EQ(o->iRefCount, 0x7FFFFFFF);
    // Zero is accepted as a starting point: the increment takes it to 1.
    o->iRefCount = 0;
    EXPECT_EQ(HttpCacheObjIncRefCount(o, 7), 0u);
    EXPECT_EQ(o->iRefCount, 1);
    EXPECT_HTTP_ERR(HttpCacheObjIncRefCount(nullptr, 7), HTTP_KIND_INVALID_PARAM, kFileStore);

    // Destroy of a count already 0 only logs; the holder keeps its pointer.
    o->iRefCount = 0;
    // Destroy works through the address of the holder's pointer, so a second pointer is passed and
    // o stays as the value to compare with.
    HttpCacheObj *p = o;
    // Cleared so that the match below can come only from this destroy, whose second argument
    // appears in the log text as the location.
    FakeHost::Get().logs.clear();
    HttpCacheObjDestroy(&p, 42);
    EXPECT_EQ(p, o);
    EXPECT_TRUE(FakeHost::Get().LogContains(Fmt("LocationID= %lu", 42ul)));
    // The destroy at count 0 freed nothing, so the count is set back to 1 by hand to let a normal
    // destroy free the object and clear the pointer.
    o->iRefCount = 1;
    HttpCacheObjDestroy(&p, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u);
}

TEST_F(StoreContract, ObjectReadsAndSize) {
    HttpCacheObj *o = NewObj("200 OK");
    const auto *m = static_cast<const HttpMsg *>(o->pvObj);
    int32_t ref = 0;
    uint32_t type = 0, size = 0;
    void *obj = nullptr;
    EXPECT_EQ(o->pfnGetRefCount(o, &ref), 0u);
    EXPECT_EQ(o->pfnGetObjType(o, &type), 0u);
    EXPECT_EQ(o->pfnGetObj(o, &obj), 0u);
    EXPECT_EQ(ref, 1);
    EXPECT_EQ(type, HTTP_CACHE_OBJ_TYPE_MSG);
    EXPECT_EQ(obj, o->pvObj);
    EXPECT_EQ(m->iRefCnt, 1) << "the object holds the only reference once the creator dropped its own";
    // A new object starts with these all-ones values in its dates and store age, so code that
    // reads them must expect them.
    EXPECT_EQ(o->stReqDate.usYear, 0xFFFF);
    EXPECT_EQ(o->stStoreDate.usYear, 0xFFFF);
    EXPECT_EQ(o->ulStoreAge, 0xFFFFFFFFu);
    // The message's share is its whole memory buffer, used and free bytes together, so the
    // reported size does not depend on how full the buffer is.
    const uint32_t base = HttpApiMmGetBufMemUsedSize(m->pstMemCp) + HttpApiMmGetBufMemFreeSize(m->pstMemCp);
    EXPECT_EQ(o->pfnGetObjSize(o, &size), 0u);
    EXPECT_EQ(size, base + sizeof(HttpCacheObj));
    EXPECT_EQ(o->pfnGetObjSize(o, nullptr), 1u) << "a plain 1, not a code";
    HttpCacheObjDestroy(&o, 0);

    HttpCacheObj *b = NewObj("200 OK", "0123456789");
    const auto *mb = static_cast<const HttpMsg *>(b->pvObj);
    // A body adds its length and one RefString header: for "0123456789" that is 10 +
    // sizeof(RefString) on top of the buffer and the object. The bodiless object above adds
    // neither.
    EXPECT_EQ(b->pfnGetObjSize(b, &size), 0u);
    EXPECT_EQ(size, HttpApiMmGetBufMemUsedSize(mb->pstMemCp) + HttpApiMmGetBufMemFreeSize(mb->pstMemCp) +
                        sizeof(HttpCacheObj) + 10 + sizeof(RefString));
    HttpCacheObjDestroy(&b, 0);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u);
}

TEST_F(StoreContract, FailedCreationLeavesNothing) {
    Msg m = Rsp({"HTTP/1.1 200 OK"});
    // Starts non-null to prove that a failed creation clears the output pointer.
    HttpCacheObj *o = reinterpret_cast<HttpCacheObj *>(1);
    FakeHost::Get().FailAllocAt(1);
    EXPECT_HTTP_ERR(HttpCacheObjCreate(m.get(), &o), HTTP_KIND_MALLOC_FAILED, kFileStore);
    EXPECT_EQ(o, nullptr);
    Init(1);  // one lock per object
    // Taken after Init, so the cache's own mutexes are part of the baseline and any difference
    // comes from object creation.
    const size_t mutexes = FakeHost::Get().MutexCount();
    FakeHost::Get().mutexCreateResult = 9;
    EXPECT_HTTP_ERR(HttpCacheObjCreate(m.get(), &o), 16, kFileStore);
    FakeHost::Get().mutexCreateResult = 0;
    EXPECT_EQ(FakeHost::Get().MutexCount(), mutexes);
    // Neither failed creation may keep a reference to the message; just the test's own is left.
    // The same message then serves for the creation that succeeds.
    EXPECT_EQ(m->iRefCnt, 1);
    ASSERT_EQ(HttpCacheObjCreate(m.get(), &o), 0u);
    EXPECT_NE(o->hObjMutex, nullptr);
    EXPECT_EQ(HttpCacheEntryMutex(o), o->hObjMutex);
    HttpCacheObjDestroy(&o, 0);
    EXPECT_EQ(FakeHost::Get().MutexCount(), mutexes) << "the object's mutex went with it";
}

TEST_F(StoreContract, HostCalls) {
    store().Put("a", NewObj("200 OK", "abc"));
    HttpCacheObj *o = store().Find("a");
    // Drops the reference from NewObj through a copy of the stored pointer. The store's reference
    // keeps the entry alive for the size calls.
    HttpCacheObjDestroy(&o, 0);  // the creator's reference
    uint32_t used = 0, max = 0;
    EXPECT_EQ(HttpApiCacheGetUsedSize(&used), 0u);
    // A lower bound, because the message buffer's size is not fixed here: the object header plus
    // the 3 bytes of "abc" must be exceeded.
    EXPECT_GT(used, sizeof(HttpCacheObj) + 3);
    EXPECT_HTTP_ERR(HttpApiCacheGetUsedSize(nullptr), HTTP_KIND_INVALID_PARAM, kFileStore);
    EXPECT_EQ(HttpApiCacheGetMaxSize(&max), 0u);
    EXPECT_EQ(max, store().maxSize);
    // The two size calls treat null differently: the used size is refused before the store is
    // asked, while the maximum reaches the store. Hence one UsedSize call but two MaxSize calls
    // below.
    EXPECT_EQ(HttpApiCacheGetMaxSize(nullptr), 0u) << "passed on unchecked";
    EXPECT_EQ(store().Count(Op::UsedSize), 1u);
    EXPECT_EQ(store().Count(Op::MaxSize), 2u);
    for (const auto &c : store().calls) EXPECT_FALSE(c.cacheMutexHeld) << "sizes are asked without the lock";

    FakeHost::Get().mutexLockResult = 3;
    EXPECT_HTTP_ERR(HttpApiCacheClearAllObject(), HTTP_KIND_LOCK_FAILED, kFileStore);
    FakeHost::Get().mutexLockResult = 0;
    // The lock now works and the store itself refuses, so this checks that the store's error is
    // passed on as a code of the store source instead of being lost.
    store().clearResult = 0x55;
    const uint32_t ret = HttpApiCacheClearAllObject();
    EXPECT_EQ(HTTP_ERR_FILE(ret), kFileStore);
    EXPECT_NE(ret, 0u);
    store().clearResult = 0;
    EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
    EXPECT_TRUE(store().entries.empty());
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u);
    EXPECT_TRUE(store().AllUnderCacheMutex());

    // No clear operation: refused before any lock.
    HttpCacheStore bare{};
    // The global store pointer is swapped for one with no operations set. It must be put back
    // before the test ends, because bare is a local.
    HttpCacheStore *saved = g_httpCacheInfo.pstStore;
    g_httpCacheInfo.pstStore = &bare;
    const size_t locks = FakeHost::Get().lockEvents.size();
    EXPECT_HTTP_ERR(HttpApiCacheClearAllObject(), HTTP_KIND_INVALID_PARAM, kFileStore);
    EXPECT_HTTP_ERR(HttpApiCacheGetMaxSize(&max), HTTP_KIND_INVALID_PARAM, kFileStore);
    EXPECT_EQ(FakeHost::Get().lockEvents.size(), locks);
    g_httpCacheInfo.pstStore = saved;
}

TEST_F(StoreContract, UnregisteredAdaptersRefuseAndLeakNothing) {
    HttpCacheClearStoreAdapters();
    // With no adapters, lookup and update must both fail before reaching the store, as the empty
    // call list at the end shows. Both also report HTTP_CACHE_RES_FAILED through their output
    // value.
    Msg req = Get("/a");
    QueryOut q = Query(req);
    EXPECT_HTTP_ERR(q.ret, HTTP_KIND_NULL_PTR, kFileStore);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FAILED);
    Msg rsp = Rsp({"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60"}, "x");
    uint32_t action = 0;
    EXPECT_HTTP_ERR(Update(req, rsp, &action), HTTP_KIND_NULL_PTR, kFileStore);
    EXPECT_EQ(action, HTTP_CACHE_RES_FAILED);
    EXPECT_TRUE(store().calls.empty());
}

TEST_F(StoreContract, EveryStoreCallUnderTheCacheMutexAndLockFailuresDropTheReference) {
    StoreFirst("/a", {"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60", "ETag: \"v\""}, "x");
    Msg req = Get("/a");
    QueryOut q = Query(req);
    EXPECT_EQ(q.result, HTTP_CACHE_RES_FROM_CACHE);
    StoreFirst("/b", {"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60"}, "y");
    EXPECT_TRUE(store().AllUnderCacheMutex());

    // Every lock after the lookup's fails (the entry's, then the cache mutex for the release):
    // the lookup's reference is dropped all the same.
    int lockCalls = 0;
    // The counter advances on the cache mutex alone, because the comparison comes first, so the
    // failure is armed at the first time that mutex is taken.
    FakeHost::Get().beforeLock = [&](void *m) {
        if (m == g_httpCacheInfo.hCacheMutex && lockCalls++ == 0) FakeHost::Get().mutexLockResult = 4;
    };
    Msg again = Get("/a");
    HttpCacheObj *o = store().Find(Key("/a"));
    // Comparing with the count from before the query shows a lost release as one reference too
    // many, and a double release as one too few.
    const int32_t before = o->iRefCount;
    QueryOut f = Query(again);
    FakeHost::Get().mutexLockResult = 0;
    // The hook captures lockCalls by reference, so it must be removed before this scope ends, or a
    // later lock would use a dead variable.
    FakeHost::Get().beforeLock = nullptr;
    EXPECT_EQ(f.result, HTTP_CACHE_RES_FAILED);
    EXPECT_EQ(o->iRefCount, before);
}

}  // namespace
}  // namespace zortest::cache

namespace zortest::cache {
namespace {

// The core makes the two mutexes and hands them over: the cache uses them and leaves their
// deletion to the core.
TEST_F(CacheTest, BoundMutexesStayWithTheirMaker) {
    // Ends the fixture's own setup first, so that the module can be bound to the mutexes made
    // here.
    HttpCacheModDeInit();
    void *hCache = nullptr, *hObj = nullptr;
    ASSERT_EQ(g_httpSmpSspInfo.pfnMutexCreate(1, &hCache), 0u);
    ASSERT_EQ(g_httpSmpSspInfo.pfnMutexCreate(1, &hObj), 0u);
    FakeHost::Get().TagMutex(hCache, LockClass::CacheMutex);
    FakeHost::Get().TagMutex(hObj, LockClass::CacheEntry);
    ASSERT_EQ(HttpCacheModBind(store().Store(), 0, hCache, hObj), 0u);
    HttpCacheRegStoreAdapters();
    StoreFirst("/a", {"HTTP/1.1 200 OK", "Date: " + At(0), "Cache-Control: max-age=60"}, "x");
    Msg req = Get("/a");
    EXPECT_EQ(Query(req).result, HTTP_CACHE_RES_FROM_CACHE);
    EXPECT_TRUE(store().AllUnderCacheMutex());
    EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
    // Counted after the entries are cleared and before the module goes down, so a deletion of
    // either bound mutex would show as a lower number.
    const size_t mutexes = FakeHost::Get().MutexCount();
    HttpCacheModDeInit();
    EXPECT_EQ(FakeHost::Get().MutexCount(), mutexes);
    // The test plays the core's part as maker, so it deletes both mutexes, and does so after
    // HttpCacheModDeInit, when the cache no longer uses them.
    g_httpSmpSspInfo.pfnMutexDelete(hCache);
    g_httpSmpSspInfo.pfnMutexDelete(hObj);
    EXPECT_HTTP_ERR(HttpCacheModBind(nullptr, 0, nullptr, nullptr), HTTP_KIND_INVALID_PARAM, kFileStore);
    // Sets the module up again, so the test ends with an initialised cache as it began.
    Init(0);
}

}  // namespace
}  // namespace zortest::cache
