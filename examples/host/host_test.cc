// The host's own pieces that decide on their own: the LRU store's references and budget, and
// the mapping of request paths onto files below the served root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "serve_path.h"

namespace {

// A cache object as the store sees it: its size and its reference count.
struct FakeObj {
    HttpCacheObj obj{};
    uint32_t size = 0;
    int destroyed = 0;
};

FakeObj *Of(HttpCacheObj *o) { return reinterpret_cast<FakeObj *>(o); }

FakeObj MakeObj(uint32_t size) {
    FakeObj f;
    f.size = size;
    f.obj.iRefCount = 1;
    f.obj.pfnIncRefCount = [](HttpCacheObj *o, uint32_t) -> uint32_t {
        o->iRefCount++;
        return 0;
    };
    f.obj.pfnGetObjSize = [](HttpCacheObj *o, uint32_t *p) -> uint32_t {
        *p = Of(o)->size;
        return 0;
    };
    f.obj.pfnDestroy = [](HttpCacheObj **pp, uint32_t) {
        (*pp)->iRefCount--;
        Of(*pp)->destroyed++;
        *pp = nullptr;
    };
    return f;
}

// Keys of literals: the bytes outlive the call.
HttpCacheKey Key(const char *s) { return HttpCacheKey{reinterpret_cast<const uint8_t *>(s), static_cast<uint32_t>(strlen(s))}; }

class LruStoreTest : public ::testing::Test {
protected:
    HttpCacheStore *st = zorhost::CreateLruStore(100);
    void TearDown() override { zorhost::DestroyLruStore(st); }
    uint32_t Add(const char *k, FakeObj &o) {
        const HttpCacheKey key = Key(k);
        return st->pfnAdd(st, &key, &o.obj, 0xFFFFFFFFu);
    }
    HttpCacheObj *Get(const char *k, uint32_t *rc = nullptr) {
        const HttpCacheKey key = Key(k);
        HttpCacheObj *o = reinterpret_cast<HttpCacheObj *>(1);
        const uint32_t r = st->pfnGet(st, &key, &o);
        if (rc != nullptr) *rc = r;
        return o;
    }
    uint32_t Used() {
        uint32_t u = 0;
        EXPECT_EQ(st->pfnGetUsedSize(st, &u), 0u);
        return u;
    }
};

TEST_F(LruStoreTest, KeepsItsOwnReferenceAndDropsItOnRemoveReplaceAndClear) {
    FakeObj a = MakeObj(10), b = MakeObj(20), c = MakeObj(30);
    ASSERT_EQ(Add("/a", a), 0u);
    EXPECT_EQ(a.obj.iRefCount, 2);  // the creator's and the store's
    uint32_t rc = 0;
    EXPECT_EQ(Get("/a", &rc), &a.obj);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(a.obj.iRefCount, 2) << "get takes no reference for the caller";
    ASSERT_EQ(Add("/a", b), 0u);  // replaces
    EXPECT_EQ(a.obj.iRefCount, 1);
    EXPECT_EQ(Get("/a"), &b.obj);
    EXPECT_EQ(Used(), 20u);
    const HttpCacheKey kb = Key("/a");
    EXPECT_EQ(st->pfnRemove(st, &kb), 0u);
    EXPECT_EQ(b.obj.iRefCount, 1);
    EXPECT_EQ(Get("/a", &rc), nullptr);
    EXPECT_EQ(rc, HTTP_CACHE_STORE_NOT_FOUND);
    ASSERT_EQ(Add("/c", c), 0u);
    EXPECT_EQ(st->pfnClearAll(st), 0u);
    EXPECT_EQ(c.obj.iRefCount, 1);
    EXPECT_EQ(Used(), 0u);
    EXPECT_EQ(zorhost::LruStoreEntries(st), 0u);
}

TEST_F(LruStoreTest, EvictsLeastRecentlyUsedWithinTheBudget) {
    FakeObj a = MakeObj(40), b = MakeObj(40), c = MakeObj(40), big = MakeObj(101);
    ASSERT_EQ(Add("/a", a), 0u);
    ASSERT_EQ(Add("/b", b), 0u);
    EXPECT_EQ(Get("/a"), &a.obj);  // /b is now the oldest use
    ASSERT_EQ(Add("/c", c), 0u);
    EXPECT_EQ(Get("/b"), nullptr);
    EXPECT_EQ(b.obj.iRefCount, 1);
    EXPECT_EQ(Get("/a"), &a.obj);
    EXPECT_EQ(Get("/c"), &c.obj);
    EXPECT_EQ(Used(), 80u);
    EXPECT_NE(Add("/big", big), 0u) << "an object over the whole budget is not kept";
    EXPECT_EQ(big.obj.iRefCount, 1);
    EXPECT_EQ(Used(), 80u);
    uint32_t max = 0;
    EXPECT_EQ(st->pfnGetMaxSize(st, &max), 0u);
    EXPECT_EQ(max, 100u);
    EXPECT_EQ(st->pfnClearAll(st), 0u);  // before the objects go
    EXPECT_EQ(a.obj.iRefCount + c.obj.iRefCount, 2);
}

// A served root with a file, a subdirectory with its index, a file beside the root and links
// that point inside and outside.
class MapPathTest : public ::testing::Test {
protected:
    std::string base, root;
    void SetUp() override {
        char tmpl[] = "/tmp/zorhost-pathXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        root = base + "/root";
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
        Write(root + "/a.txt");
        Write(root + "/sub/index.html");
        Write(base + "/secret");
        ASSERT_EQ(symlink((base + "/secret").c_str(), (root + "/out").c_str()), 0);
        ASSERT_EQ(symlink(base.c_str(), (root + "/updir").c_str()), 0);
        ASSERT_EQ(symlink("a.txt", (root + "/in").c_str()), 0);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + base + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    static void Write(const std::string &p) {
        FILE *f = fopen(p.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("x", f);
        fclose(f);
    }
};

TEST_F(MapPathTest, ServesFilesBelowTheRootAndRefusesTheRest) {
    const std::string real = zorhost::RealRoot(root.c_str());
    ASSERT_FALSE(real.empty());
    struct Row {
        std::string path;
        std::string file;  // empty: refused
    };
    const Row rows[] = {
        {"/a.txt", "/a.txt"},
        {"/a%2etxt", "/a.txt"},
        {"/a.txt?x=../../secret", "/a.txt"},
        {"/sub/", "/sub/index.html"},
        {"/sub", "/sub/index.html"},
        {"/in", "/a.txt"},
        {"/./a.txt", "/a.txt"},
        {"/", ""},  // no index.html in the root
        {"/missing", ""},
        {"/../secret", ""},
        {"/sub/../a.txt", ""},
        {"/%2e%2e/secret", ""},
        {"/%2E%2E/secret", ""},
        {"/..", ""},
        {"/a.txt%00.html", ""},
        {"/out", ""},
        {"/updir/secret", ""},
        {"/a%zz", ""},
        {"/a%2", ""},
        {"a.txt", ""},
        {"", ""},
    };
    for (const Row &r : rows) {
        std::string file;
        const bool ok = zorhost::MapPath(real, r.path.data(), r.path.size(), &file);
        if (r.file.empty()) {
            EXPECT_FALSE(ok) << r.path << " -> " << file;
        } else {
            EXPECT_TRUE(ok) << r.path;
            EXPECT_EQ(file, real + r.file) << r.path;
        }
    }
    EXPECT_TRUE(zorhost::RealRoot((root + "/a.txt").c_str()).empty()) << "a file is no root";
}

// The timer groups on the loop: expiries in due order with their parameters, stopped and
// restarted timers firing once or not at all, a timer started inside a handler, and one started
// from another thread waking the loop.
namespace timers {

struct Fired {
    uint32_t index, param;
};
std::vector<Fired> g_fired;
HttpSspFuncParam g_ssp;
void *g_grp = nullptr;

void OnExpiry(uint32_t index, uint32_t param) {
    g_fired.push_back(Fired{index, param});
    if (param == 101) EXPECT_EQ(g_ssp.pfnTimerStart(g_grp, 3, 5, 300, 0), 0u);  // from a handler
    if (param == 400) zorhost::Stop();
}

TEST(HostTimers, FireInDueOrderOnceEachAndWakeTheLoopFromAnotherThread) {
    ASSERT_EQ(zorhost::Init(), 0);
    ASSERT_EQ(zorhost::FillServiceTable(&g_ssp), 0);
    ASSERT_EQ(g_ssp.pfnTimerGrpCreate(&g_grp, 7, 5, OnExpiry), 0u);
    EXPECT_NE(g_ssp.pfnTimerStart(g_grp, 5, 10, 1, 0), 0u) << "index beyond the group";
    ASSERT_EQ(g_ssp.pfnTimerStart(g_grp, 0, 30, 100, 0), 0u);
    ASSERT_EQ(g_ssp.pfnTimerStart(g_grp, 1, 10, 101, 0), 0u);
    ASSERT_EQ(g_ssp.pfnTimerStart(g_grp, 2, 20, 102, 0), 0u);
    ASSERT_EQ(g_ssp.pfnTimerStop(g_grp, 2), 0u);
    ASSERT_EQ(g_ssp.pfnTimerStart(g_grp, 0, 5, 200, 0), 0u);  // restarted: the first start is gone
    // Started from another thread once the loop runs: its wake-up must reach the loop.
    std::thread other([] {
        usleep(60000);
        EXPECT_EQ(g_ssp.pfnTimerStart(g_grp, 4, 1, 400, 0), 0u);
    });
    uv_timer_t guard;  // bounded: the loop stops after 5 s whatever happens
    uv_timer_init(zorhost::Loop(), &guard);
    uv_timer_start(&guard, [](uv_timer_t *) { zorhost::Stop(); }, 5000, 0);
    const uint64_t start = zorhost::NowMs();
    zorhost::Run();
    other.join();
    EXPECT_LT(zorhost::NowMs() - start, 2000u) << "the other thread's start did not wake the loop";
    uv_close(reinterpret_cast<uv_handle_t *>(&guard), nullptr);
    g_ssp.pfnTimerGrpDelete(g_grp);
    zorhost::Shutdown();
    ASSERT_EQ(g_fired.size(), 4u);
    const Fired want[] = {{0, 200}, {1, 101}, {3, 300}, {4, 400}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_fired[i].index, want[i].index) << i;
        EXPECT_EQ(g_fired[i].param, want[i].param) << i;
    }
}

}  // namespace timers

}  // namespace
