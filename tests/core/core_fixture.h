// A core of two contexts (the second inactive unless a test says otherwise), four transactions
// each, cache off, callbacks of the fake core registered and the core's mutexes tagged; helpers
// that decode messages with the context's codec and take transactions directly.
#ifndef ZORTEST_CORE_FIXTURE_H
#define ZORTEST_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode_state.h"
#include "core_internal.h"
#include "dsm_internal.h"
#include "support/fake_core.h"
#include "support/fake_host.h"
#include "support/fake_store.h"
#include "support/http_err.h"

namespace zortest::core {

// The cache reads the store's operations: a whole store record, the tests' fake one.
inline struct HttpCacheStore *FakeStore() { return zortest::FakeStore::Get().Store(); }

class CoreTest : public ::testing::Test {
protected:
    HttpCoreCfgInfo m_cfg[2]{};
    HttpCoreComParam m_com{};

    // Defaults with test sizes; a test edits m_cfg / m_com before InitCore().
    void PrepareConfig() {
        m_com.ulMaxCoreCtxNum = 2;
        m_com.pstCoreCfgInfo = m_cfg;
        ASSERT_EQ(HttpApiCoreInitPubParam(&m_com), 0u);
        m_com.ulHttpCorePid = 0x1234;
        m_com.pstCacheStore = FakeStore();
        for (auto &c : m_cfg) {
            c.ulMaxCoreCbNum = 4;
            c.bIsSupportCache = 0;
        }
        m_cfg[1].bIsActCtx = 0;
    }
    uint32_t InitCore() {
        HttpCoreCallbackParam cb;
        FakeCore::FillCallbacks(&cb);
        EXPECT_EQ(HttpApiCoreRegCallbackFunc(&cb), 0u);
        const uint32_t ulRet = HttpApiCoreInit(&m_com);
        if (ulRet == 0) FakeCore::TagCoreMutexes();
        return ulRet;
    }
    void SetUp() override {
        PrepareConfig();
        if (AutoInit()) ASSERT_EQ(InitCore(), 0u);
    }
    void TearDown() override {
        HttpApiCoreDeInit();
        FakeHost &h = FakeHost::Get();
        EXPECT_EQ(h.LiveCount(HTTP_MID_CORE), 0u);
    }
    virtual bool AutoInit() const { return true; }

    static HttpCoreCtx *Ctx(uint32_t i = 0) { return &g_httpStackCoreInfo.pstCoreCtx[i]; }
    static HttpCoreCb *Cb(uint32_t id, uint32_t ctx = 0) { return &Ctx(ctx)->pHttpCoreCbArray[id]; }

    // Decodes a head with context 0's codec into a new message (the test releases it).
    static HttpMsg *Parse(const std::string &text, bool request = true) {
        HttpMsg *msg = nullptr;
        EXPECT_EQ(HttpApiDsmCreateMsg(&msg), 0u);
        HttpRefStrHdl h = nullptr;
        EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(text.size()),
                                           reinterpret_cast<const uint8_t *>(text.data()), &h),
                  0u);
        HttpDecodeAuxData aux{};
        HttpSmString body{};
        const uint32_t ulRet = HttpDecodeMsg(Ctx()->pCodecContextData, h, msg, request ? 1 : 0, &aux, nullptr, &body);
        EXPECT_EQ(ulRet, 0u) << text;
        HttpApiSmReleaseRefString(&h);
        return msg;
    }

    // Takes a client transaction and locks it as the user entries do; the test unlocks.
    static HttpCoreCb *TakeClient(uint32_t ctx = 0) {
        HttpCoreCb *cb = nullptr;
        EXPECT_EQ(HttpCoreAllocCb(Ctx(ctx), 0, &cb), 0u);
        if (cb != nullptr) EXPECT_EQ(HttpCoreMutexLock(0, cb->hCbMutex), 0u);
        return cb;
    }
    static void Unlock(HttpCoreCb *cb) { HttpCoreMutexUnlock(0, cb->hCbMutex); }
    static void Free(HttpCoreCb *cb, uint32_t ctx = 0) { HttpCoreFreeCb(Ctx(ctx), cb->ulCoreCbId, cb); }
};

}  // namespace zortest::core

#endif
