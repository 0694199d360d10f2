// A message's memo of its token manager: a manager deleted under a message that already read
// a token through it is refused, consuming nothing, and so is its handle after a new manager
// (which may take its slot) exists; the new one reads under its own handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec_tables.h"
#include "zor_abnf.h"
#include "support/fake_host.h"

namespace {

uint32_t NewMgr(uint32_t ulId = 7) {
    const uint32_t mgr = ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, 4);
    if (mgr != 0 && ZorAbnfTknAdd(mgr, 3, ZorAbnfStr{reinterpret_cast<const uint8_t *>("ab"), 2}, ulId) != 0)
        return 0;
    return mgr;
}

TEST(AbnfTknMemoTest, ManagerDeletedAfterAReadIsRefused) {
    ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
    const uint32_t cs = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
    ASSERT_NE(cs, 0u);
    ASSERT_EQ(ZorAbnfChrsetCopy(cs, HttpCharClassTable.data(), 256), 0u);
    uint32_t mgr = NewMgr();
    ASSERT_NE(mgr, 0u);

    const std::vector<uint8_t> text = {'A', 'b', ' ', 'a', 'b', ' ', 'a', 'b'};
    ZorAbnfMsg msg{};
    ASSERT_EQ(ZorAbnfMsgInit(&msg, &g_stHttpCodecAbnfPreds, ZorAbnfStr{text.data(), uint32_t(text.size())},
                             nullptr, ZOR_ABNF_MODE_READ),
              0u);
    ZorAbnfSetRead(&msg, cs, HTTP_MASK_TOKEN);
    ZorAbnfSetTkn(&msg, mgr, 3);
    uint32_t id = 0;
    ASSERT_EQ(ZorAbnfGetTkn(&msg, &id), 0u);
    EXPECT_EQ(id, 7u);
    ZorAbnfSkipLWS(&msg);

    ASSERT_EQ(ZorAbnfTknMgrDelete(mgr), 0u);
    const uint32_t deleted = mgr;
    id = 0;
    EXPECT_EQ(ZorAbnfGetTkn(&msg, &id), uint32_t(ZOR_ABNF_ERR_HANDLE));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(ZorAbnfPos(&msg), 3u);  // nothing consumed

    mgr = NewMgr();
    ASSERT_NE(mgr, 0u);
    ASSERT_NE(mgr, deleted);
    EXPECT_EQ(ZorAbnfGetTkn(&msg, &id), uint32_t(ZOR_ABNF_ERR_HANDLE));
    ZorAbnfSetTkn(&msg, mgr, 3);
    ASSERT_EQ(ZorAbnfGetTkn(&msg, &id), 0u);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(ZorAbnfPos(&msg), 5u);

    // A manager id the message never used (0 is never a handle) is refused as well.
    ZorAbnfSkipLWS(&msg);
    ZorAbnfSetTkn(&msg, 0, 3);
    EXPECT_EQ(ZorAbnfGetTkn(&msg, &id), uint32_t(ZOR_ABNF_ERR_HANDLE));
    EXPECT_EQ(ZorAbnfPos(&msg), 6u);

    EXPECT_EQ(ZorAbnfTknMgrDelete(mgr), 0u);
    EXPECT_EQ(ZorAbnfChrsetDelete(cs), 0u);
}

// Two managers read in turns (as header names and keywords are): each read finds its own
// manager's id, and one deleted while the other was read last is still refused.
TEST(AbnfTknMemoTest, ManagersReadInTurnsAndOneDeletedBetween) {
    ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
    const uint32_t cs = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
    ASSERT_NE(cs, 0u);
    ASSERT_EQ(ZorAbnfChrsetCopy(cs, HttpCharClassTable.data(), 256), 0u);
    const uint32_t a = NewMgr(7);
    const uint32_t b = NewMgr(9);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);

    const std::vector<uint8_t> text = {'a', 'b', ' ', 'a', 'b', ' ', 'a', 'b', ' ', 'a', 'b'};
    ZorAbnfMsg msg{};
    ASSERT_EQ(ZorAbnfMsgInit(&msg, &g_stHttpCodecAbnfPreds, ZorAbnfStr{text.data(), uint32_t(text.size())},
                             nullptr, ZOR_ABNF_MODE_READ),
              0u);
    ZorAbnfSetRead(&msg, cs, HTTP_MASK_TOKEN);
    const uint32_t order[] = {a, b, a};
    const uint32_t expect[] = {7, 9, 7};
    for (uint32_t i = 0; i < 3; ++i) {
        ZorAbnfSetTkn(&msg, order[i], 3);
        uint32_t id = 0;
        ASSERT_EQ(ZorAbnfGetTkn(&msg, &id), 0u) << i;
        EXPECT_EQ(id, expect[i]) << i;
        ZorAbnfSkipLWS(&msg);
    }

    // b was read last but one: delete it while a is the message's last manager.
    ASSERT_EQ(ZorAbnfTknMgrDelete(b), 0u);
    ZorAbnfSetTkn(&msg, b, 3);
    uint32_t id = 0;
    EXPECT_EQ(ZorAbnfGetTkn(&msg, &id), uint32_t(ZOR_ABNF_ERR_HANDLE));
    EXPECT_EQ(ZorAbnfPos(&msg), 9u);  // nothing consumed
    ZorAbnfSetTkn(&msg, a, 3);
    ASSERT_EQ(ZorAbnfGetTkn(&msg, &id), 0u);
    EXPECT_EQ(id, 7u);

    EXPECT_EQ(ZorAbnfTknMgrDelete(a), 0u);
    EXPECT_EQ(ZorAbnfChrsetDelete(cs), 0u);
}

}  // namespace
