// An LRU cache store with a byte budget over the store contract: the stack calls add, get,
// remove and clear all with its cache mutex held, so the store needs no lock of its own; the
// two size reads come without it and read one atomic word.
#include <atomic>
#include <list>
#include <new>
#include <string>
#include <unordered_map>

#include "host.h"

namespace zorhost {

namespace {

constexpr uint32_t kLoc = 0x0E000000u;  // the host's own location word for the object calls

struct Entry {
    std::string key;
    HttpCacheObj *obj;
    uint32_t size;
};

struct LruStore {
    HttpCacheStore ops;  // first: the stack sees the seven slots
    uint32_t budget;
    std::atomic<uint32_t> used{0};
    std::list<Entry> lru;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
};

LruStore *Me(HttpCacheStore *s) { return reinterpret_cast<LruStore *>(s); }

void Drop(LruStore *st, std::list<Entry>::iterator it) {
    st->used.fetch_sub(it->size, std::memory_order_relaxed);
    HttpCacheObj *obj = it->obj;
    st->index.erase(it->key);
    st->lru.erase(it);
    obj->pfnDestroy(&obj, kLoc);  // the store's reference
}

uint32_t Add(HttpCacheStore *s, const HttpCacheKey *k, HttpCacheObj *obj, uint32_t) {
    LruStore *st = Me(s);
    if (k == nullptr || obj == nullptr || (k->ulKeyLen > 0 && k->pucKey == nullptr)) return 1;
    uint32_t size = 0;
    if (obj->pfnGetObjSize(obj, &size) != 0) return 1;
    std::string key(reinterpret_cast<const char *>(k->pucKey), k->ulKeyLen);
    auto old = st->index.find(key);
    if (old != st->index.end()) Drop(st, old->second);  // a later add replaces the entry
    if (size > st->budget) return 1;                     // never fits
    while (!st->lru.empty() && st->used.load(std::memory_order_relaxed) + size > st->budget)
        Drop(st, std::prev(st->lru.end()));
    if (obj->pfnIncRefCount(obj, kLoc) != 0) return 1;
    st->lru.push_front(Entry{key, obj, size});
    st->index.emplace(std::move(key), st->lru.begin());
    st->used.fetch_add(size, std::memory_order_relaxed);
    return 0;
}

uint32_t Get(HttpCacheStore *s, const HttpCacheKey *k, HttpCacheObj **out) {
    LruStore *st = Me(s);
    if (k == nullptr || out == nullptr) return 1;
    *out = nullptr;
    auto it = st->index.find(std::string(reinterpret_cast<const char *>(k->pucKey), k->ulKeyLen));
    if (it == st->index.end()) return HTTP_CACHE_STORE_NOT_FOUND;
    st->lru.splice(st->lru.begin(), st->lru, it->second);
    *out = it->second->obj;  // the caller takes its own reference
    return 0;
}

uint32_t Spare(HttpCacheStore *) { return 0; }

uint32_t Remove(HttpCacheStore *s, const HttpCacheKey *k) {
    LruStore *st = Me(s);
    if (k == nullptr) return 1;
    auto it = st->index.find(std::string(reinterpret_cast<const char *>(k->pucKey), k->ulKeyLen));
    if (it != st->index.end()) Drop(st, it->second);
    return 0;
}

uint32_t ClearAll(HttpCacheStore *s) {
    LruStore *st = Me(s);
    while (!st->lru.empty()) Drop(st, st->lru.begin());
    return 0;
}

uint32_t MaxSize(HttpCacheStore *s, uint32_t *p) {
    if (p == nullptr) return 1;
    *p = Me(s)->budget;
    return 0;
}

uint32_t UsedSize(HttpCacheStore *s, uint32_t *p) {
    if (p == nullptr) return 1;
    *p = Me(s)->used.load(std::memory_order_relaxed);
    return 0;
}

}  // namespace

HttpCacheStore *CreateLruStore(uint32_t budgetBytes) {
    auto *st = new (std::nothrow) LruStore;
    if (st == nullptr) return nullptr;
    st->ops = HttpCacheStore{Add, Get, Spare, Remove, ClearAll, MaxSize, UsedSize};
    st->budget = budgetBytes;
    return &st->ops;
}

void DestroyLruStore(HttpCacheStore *store) {
    if (store == nullptr) return;
    ClearAll(store);
    delete Me(store);
}

uint32_t LruStoreEntries(const HttpCacheStore *store) {
    return static_cast<uint32_t>(reinterpret_cast<const LruStore *>(store)->lru.size());
}

}  // namespace zorhost
