// The host's cache store for tests: a map from key bytes to cache objects with scripted get
// answers, injectable add, remove and clear failures, and a record of every call with whether
// the cache mutex was held at it. It keeps its objects as a store must: a reference taken on
// add (unless told not to), dropped when the entry leaves (remove, clear, replacement).
#ifndef ZORTEST_FAKE_STORE_H
#define ZORTEST_FAKE_STORE_H

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "zorhttp/cache.h"

namespace zortest {

class FakeStore : public HostExtension {
public:
    // The one store, registered with the host as an extension on first use.
    static FakeStore &Get();
    HttpCacheStore *Store() { return &m_rec.stOps; }

    enum class Op { Add, Get, Remove, ClearAll, MaxSize, UsedSize };
    struct Call {
        Op op;
        std::string key;
        bool cacheMutexHeld;
        uint32_t param;  // add's fourth argument
    };
    std::vector<Call> calls;
    size_t Count(Op op) const;
    // True when every add, get, remove and clear ran with the cache mutex held.
    bool AllUnderCacheMutex() const;

    // Scripted get answers, used in order before the map is asked.
    struct GetAnswer {
        enum Kind { Object, Empty, NotFound, Code } kind;
        HttpCacheObj *obj = nullptr;  // Object: handed back as found (no reference taken)
        uint32_t code = 0;            // Code: the result
    };
    std::deque<GetAnswer> getAnswers;
    uint32_t addResult = 0;     // non-zero: add fails with it and keeps nothing
    uint32_t removeResult = 0;  // non-zero: remove fails with it and removes nothing
    uint32_t clearResult = 0;   // non-zero: clear fails with it and clears nothing
    bool takeRefs = true;       // false: add keeps no reference of its own (and holds nothing)
    uint32_t maxSize = 1u << 20;

    std::map<std::string, HttpCacheObj *> entries;
    HttpCacheObj *Find(const std::string &key) const;
    HttpMsg *Msg(const std::string &key) const;  // the stored message, or NULL
    // Adds an object under a key as the store would (a reference of its own).
    void Put(const std::string &key, HttpCacheObj *obj);

    void Reset() override;
    void Check(std::vector<std::string> &errors) override;

private:
    FakeStore();
    struct Rec {
        HttpCacheStore stOps;  // first: the stack hands this address back
        FakeStore *self;
    } m_rec;
    void Record(Op op, const HttpCacheKey *key, uint32_t param = 0);
    void DropAll();
    friend struct StoreCalls;
};

}  // namespace zortest

#endif
