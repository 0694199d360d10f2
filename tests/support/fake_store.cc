/*
 * Backs the store's callback table with an in-memory map whose results tests can script. Each
 * callback recovers the fake from the store pointer and records the call before it consults a
 * scripted result or the map, so failed calls are recorded too. An add takes a reference, and
 * pfnDestroy gives it back on removal, replacement, clearing or the leftover check. Check has to
 * run before Reset, because Reset empties the map without releasing the objects.
 */
#include "support/fake_store.h"

#include "cache_internal.h"

namespace zortest {

namespace {
// The explicit length keeps zero bytes inside a key. A null key, null key bytes and a zero length
// all map to the same empty string.
std::string KeyOf(const HttpCacheKey *key) {
    if (key == nullptr || key->pucKey == nullptr) return std::string();
    return std::string(reinterpret_cast<const char *>(key->pucKey), key->ulKeyLen);
}
}  // namespace

struct StoreCalls {
    static FakeStore &Of(HttpCacheStore *s) {
        // The cast holds only for the address Store() gives out: stOps is the first member of Rec,
        // so both share one address.
        return *reinterpret_cast<FakeStore::Rec *>(s)->self;
    }
    static uint32_t Add(HttpCacheStore *s, const HttpCacheKey *key, HttpCacheObj *obj, uint32_t param) {
        FakeStore &f = Of(s);
        f.Record(FakeStore::Op::Add, key, param);
        // This return and the next leave before the object is touched, so the map and the
        // reference count stay as they were.
        if (f.addResult != 0) return f.addResult;
        if (!f.takeRefs) return 0;
        // The new reference comes before the old one is dropped. Re-adding an object that only the
        // store holds goes 1, 2, 1; the other order would reach 0 and lose it.
        if (obj->pfnIncRefCount(obj, 0) != 0) return 1;
        auto it = f.entries.find(KeyOf(key));
        if (it != f.entries.end()) {
            HttpCacheObj *old = it->second;
            old->pfnDestroy(&old, 0);
        }
        f.entries[KeyOf(key)] = obj;
        return 0;
    }
    static uint32_t Get(HttpCacheStore *s, const HttpCacheKey *key, HttpCacheObj **out) {
        FakeStore &f = Of(s);
        f.Record(FakeStore::Op::Get, key);
        // Each scripted answer serves one get, and the map is asked only when the queue is empty.
        // Empty reports success without writing *out, so the caller sees whatever it had put
        // there.
        if (!f.getAnswers.empty()) {
            FakeStore::GetAnswer a = f.getAnswers.front();
            f.getAnswers.pop_front();
            switch (a.kind) {
            case FakeStore::GetAnswer::Object: *out = a.obj; return 0;
            case FakeStore::GetAnswer::Empty: return 0;
            case FakeStore::GetAnswer::NotFound: return HTTP_CACHE_STORE_NOT_FOUND;
            case FakeStore::GetAnswer::Code: return a.code;
            }
        }
        // The object found is lent without a new reference, so it is good only while something
        // else keeps it alive.
        auto it = f.entries.find(KeyOf(key));
        if (it == f.entries.end()) return HTTP_CACHE_STORE_NOT_FOUND;
        *out = it->second;
        return 0;
    }
    static uint32_t Remove(HttpCacheStore *s, const HttpCacheKey *key) {
        FakeStore &f = Of(s);
        f.Record(FakeStore::Op::Remove, key);
        if (f.removeResult != 0) return f.removeResult;
        auto it = f.entries.find(KeyOf(key));
        if (it != f.entries.end()) {
            HttpCacheObj *obj = it->second;
            // The entry goes before the object is released, so the map never holds a dropped
            // pointer. Removing an absent key still succeeds.
            f.entries.erase(it);
            obj->pfnDestroy(&obj, 0);
        }
        return 0;
    }
    static uint32_t ClearAll(HttpCacheStore *s) {
        FakeStore &f = Of(s);
        f.Record(FakeStore::Op::ClearAll, nullptr);
        if (f.clearResult != 0) return f.clearResult;
        f.DropAll();
        return 0;
    }
    static uint32_t MaxSize(HttpCacheStore *s, uint32_t *size) {
        FakeStore &f = Of(s);
        f.Record(FakeStore::Op::MaxSize, nullptr);
        if (size != nullptr) *size = f.maxSize;
        return 0;
    }
    static uint32_t UsedSize(HttpCacheStore *s, uint32_t *size) {
        FakeStore &f = Of(s);
        f.Record(FakeStore::Op::UsedSize, nullptr);
        uint32_t total = 0;
        // An object whose size call fails counts as nothing: sizes 100 and 50 beside a failing one
        // give 150.
        for (const auto &kv : f.entries) {
            uint32_t one = 0;
            if (kv.second->pfnGetObjSize(kv.second, &one) == 0) total += one;
        }
        *size = total;
        return 0;
    }
};

FakeStore::FakeStore() {
    m_rec.stOps = HttpCacheStore{StoreCalls::Add,    StoreCalls::Get,     nullptr,
                                 StoreCalls::Remove, StoreCalls::ClearAll, StoreCalls::MaxSize,
                                 StoreCalls::UsedSize};
    m_rec.self = this;
}

FakeStore &FakeStore::Get() {
    // Built once and never deleted, because the host keeps the registered pointer.
    static FakeStore *s = [] {
        auto *p = new FakeStore();
        FakeHost::AddExtension(p);
        return p;
    }();
    return *s;
}

void FakeStore::Record(Op op, const HttpCacheKey *key, uint32_t param) {
    void *m = HttpCacheMutexOf();
    // Without a cache mutex the call is recorded as not held, which makes AllUnderCacheMutex fail
    // for map operations.
    const bool held = m != nullptr && FakeHost::Get().MutexDepth(m) > 0;
    calls.push_back(Call{op, KeyOf(key), held, param});
}

size_t FakeStore::Count(Op op) const {
    size_t n = 0;
    for (const Call &c : calls) n += (c.op == op) ? 1 : 0;
    return n;
}

// The two size queries are exempt, and an empty record gives true.
bool FakeStore::AllUnderCacheMutex() const {
    for (const Call &c : calls)
        if ((c.op == Op::Add || c.op == Op::Get || c.op == Op::Remove || c.op == Op::ClearAll) && !c.cacheMutexHeld)
            return false;
    return true;
}

HttpCacheObj *FakeStore::Find(const std::string &key) const {
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : it->second;
}

HttpMsg *FakeStore::Msg(const std::string &key) const {
    HttpCacheObj *o = Find(key);
    return o == nullptr ? nullptr : static_cast<HttpMsg *>(o->pvObj);
}

// Going through Add gives the same replacement and reference rules as a real call. The scripted
// failure and takeRefs are overridden for this one call and then restored, and the record Add
// pushed is popped, so a test's counts don't see the set-up.
void FakeStore::Put(const std::string &key, HttpCacheObj *obj) {
    const HttpCacheKey k{reinterpret_cast<const uint8_t *>(key.data()), static_cast<uint32_t>(key.size())};
    const bool keep = takeRefs;
    const uint32_t res = addResult;
    takeRefs = true;
    addResult = 0;
    (void)StoreCalls::Add(Store(), &k, obj, 0xFFFFFFFFu);
    calls.pop_back();
    takeRefs = keep;
    addResult = res;
}

void FakeStore::DropAll() {
    // The entries are moved out first, so the map is already empty while the destroy callbacks
    // run. The clear is needed because a moved-from map has no guaranteed content.
    auto held = std::move(entries);
    entries.clear();
    for (auto &kv : held) {
        HttpCacheObj *obj = kv.second;
        obj->pfnDestroy(&obj, 0);
    }
}

void FakeStore::Reset() {
    entries.clear();  // anything left was reported and released by Check
    calls.clear();
    getAnswers.clear();
    addResult = removeResult = clearResult = 0;
    takeRefs = true;
    maxSize = 1u << 20;
}

// All leftovers make one error, and releasing them here keeps them out of the next test.
void FakeStore::Check(std::vector<std::string> &errors) {
    if (!entries.empty()) {
        errors.push_back("cache store: " + std::to_string(entries.size()) + " entr(ies) left");
        DropAll();
    }
}

}  // namespace zortest
