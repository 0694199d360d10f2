// Statistics get and clear, the command table and its switches, and the block counts.
#include "maint_fixture.h"

namespace zortest::maint {
namespace {

// Checks the statistics calls, the switch commands and the block counts against values planted in
// the core and connection manager contexts. Refusals are matched by error kind and by the file
// number the code carries, 60 for the statistics calls and 61 for the debug calls. Output
// variables are often preset to a nonzero value, so that a refusal which zeroes them can be told
// from one that leaves them alone. Flags, lock results and the global switch word are put back
// after use, because the fixture's tear-down and later tests depend on them.
constexpr uint32_t kStatFile = 60, kDbgFile = 61;

// Types count from 1 while the array counts from 0. Type t reads element t - 1, which holds 100 +
// (t - 1), hence the expected 99 + t.
TEST_F(MaintTest, CoreStatisticsByTypeAndClearOfOne) {
    for (uint32_t i = 0; i < kCoreStatNum; ++i) Ctx()->aulStat[i] = 100 + i;
    uint32_t ctx = 0, v = 7;
    for (uint32_t t = 1; t <= kCoreStatNum; ++t) {
        EXPECT_EQ(HttpApiCoreStatInfoGet(t, &ctx, &v), 0u);
        EXPECT_EQ(v, 99 + t) << t;
    }
    // The two values just outside the valid range of 1 to 14.
    for (uint32_t t : {0u, 15u}) {
        v = 7;
        EXPECT_HTTP_ERR(HttpApiCoreStatInfoGet(t, &ctx, &v), 4, kStatFile);
        EXPECT_EQ(v, 0u);
        EXPECT_HTTP_ERR(HttpApiCoreStatInfoClear(t, &ctx), 4, kStatFile);
    }
    EXPECT_EQ(HttpApiCoreStatInfoClear(14, &ctx), 0u);
    EXPECT_EQ(HttpApiCoreStatInfoGet(14, &ctx, &v), 0u);
    EXPECT_EQ(v, 0u);
    // The neighbouring type 13 still holds 99 + 13 = 112.
    EXPECT_EQ(HttpApiCoreStatInfoGet(13, &ctx, &v), 0u);
    EXPECT_EQ(v, 112u);  // only the named counter is cleared
}

// Separates two kinds of bad context: an invalid id or a null pointer gives kind 4, while id 1, in
// range but not set up, gives 101.
TEST_F(MaintTest, CoreStatisticsRefusals) {
    uint32_t v = 7, bad = HTTP_INVALID_ID, unused = 1;
    EXPECT_HTTP_ERR(HttpApiCoreStatInfoGet(1, &bad, nullptr), 4, kStatFile);
    EXPECT_HTTP_ERR(HttpApiCoreStatInfoGet(1, &bad, &v), 4, kStatFile);
    EXPECT_EQ(v, 0u);
    EXPECT_HTTP_ERR(HttpApiCoreStatInfoGet(1, nullptr, &v), 4, kStatFile);
    EXPECT_HTTP_ERR(HttpApiCoreStatInfoClear(1, &bad), 4, kStatFile);
    // None of the calls up to here has entered a context.
    EXPECT_TRUE(FakeHost::Get().ctxEnter.empty());
    v = 7;
    EXPECT_HTTP_ERR(HttpApiCoreStatInfoGet(1, &unused, &v), 101, kStatFile);
    EXPECT_EQ(v, 0u);
    EXPECT_HTTP_ERR(HttpApiCoreStatInfoClear(1, &unused), 101, kStatFile);
}

// Unlike a dump, which refuses when it cannot lock, the clear logs the failure, zeroes the counter
// and still returns success.
TEST_F(MaintTest, CoreClearGoesOnWhenTheStatisticsLockFails) {
    Ctx()->aulStat[0] = 5;
    FakeHost::Get().mutexLockResult = 9;
    uint32_t ctx = 0;
    EXPECT_EQ(HttpApiCoreStatInfoClear(1, &ctx), 0u);
    FakeHost::Get().mutexLockResult = 0;
    EXPECT_EQ(Ctx()->aulStat[0].load(), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Stat Lock failure. FUNC:HttpApiCoreStatInfoClearInner ExtInfo: ulHttpContextId=0"));
}

// Each counter is set to its own type number, so a read of type t must give t.
TEST_F(MaintTest, CmStatisticsByTypeAndRefusals) {
    HttpCmCtx *x = CmCtx();
    x->ulMsgSndCnt = 1, x->ulMsgRcvCnt = 2, x->ulLinkRecvCnt = 3, x->ulLinkCreateCnt = 4, x->ulLinkDeleteCnt = 5;
    uint32_t ctx = 0, v = 0;
    for (uint32_t t = 1; t <= 5; ++t) {
        EXPECT_EQ(HttpApiCmStatInfoGet(t, &ctx, &v), 0u);
        EXPECT_EQ(v, t);
    }
    v = 7;
    EXPECT_HTTP_ERR(HttpApiCmStatInfoGet(6, &ctx, &v), 4, kStatFile);
    EXPECT_EQ(v, 0u);
    EXPECT_HTTP_ERR(HttpApiCmStatInfoClear(6, &ctx), 4, kStatFile);
    EXPECT_HTTP_ERR(HttpApiCmStatInfoClear(0, &ctx), 4, kStatFile);
    // The refused clears of types 6 and 0 must not have touched the counters; the last one still
    // holds its 5.
    EXPECT_EQ(x->ulLinkDeleteCnt, 5u);
    EXPECT_EQ(HttpApiCmStatInfoClear(3, &ctx), 0u);
    EXPECT_EQ(x->ulLinkRecvCnt, 0u);
    EXPECT_EQ(x->ulLinkCreateCnt, 4u);
    uint32_t out = 1;
    // The connection manager has a single context, so id 1 is already out of range and gives kind
    // 4. A context in range whose flag is cleared gives 201 further down.
    EXPECT_HTTP_ERR(HttpApiCmStatInfoGet(1, &out, &v), 4, kStatFile);
    EXPECT_TRUE(FakeHost::Get().LogContains(" [HTTP] pStatCondition Invalid, which is the point to cm ctx id."));
    EXPECT_HTTP_ERR(HttpApiCmStatInfoClear(1, nullptr), 4, kStatFile);
    EXPECT_HTTP_ERR(HttpApiCmStatInfoGet(1, &ctx, nullptr), 4, kStatFile);
    x->bIsUsed = 0;
    EXPECT_HTTP_ERR(HttpApiCmStatInfoGet(1, &ctx, &v), 201, kStatFile);
    EXPECT_HTTP_ERR(HttpApiCmStatInfoClear(1, &ctx), 201, kStatFile);
    x->bIsUsed = 1;
}

// One command with its argument, the switch word loaded before it, the word expected after it, and
// the printed lines. For commands that only report a status, both words are the same.
struct SwitchCase {
    uint8_t cmd, arg;
    uint32_t before, after;
    std::vector<std::string> lines;
};

// The table fixes the meaning of four bits: 1 is flow statistics, 2 the function stack trace, 4
// the error level and 8 the warning level. Turning printing off clears 4 and 8 together, so 0xF
// becomes 0x3. Command 12 with argument 1 clears only 8, giving 0x7, and with argument 2 only 4,
// giving 0xB.
TEST_F(MaintTest, CommandTableLinesAndSwitches) {
    const std::vector<SwitchCase> cases = {
        {1, 0, 0, 0, {std::string("\r\n") + HttpApiGetVersion()}},
        {2, 0, 0x4, 0x4, {"Error Print switch status: 1.", "maintanance Print switch status: 0."}},
        {3, 0, 0xF, 0x3, {"Print switch turn off."}},
        {4, 0, 0x1, 0xD, {"Print switch turn on."}},
        {5, 0, 0x2, 0x2, {"Func stacktrace switch status: 1."}},
        {6, 0, 0xF, 0xD, {"Func stacktrace switch turn off."}},
        {7, 0, 0x0, 0x2, {"Func stacktrace switch turn on."}},
        {8, 0, 0x1, 0x1, {"Flow stat switch status: 1."}},
        {9, 0, 0xF, 0xE, {"Flow stat switch turn off."}},
        {10, 0, 0x0, 0x1, {"Flow stat switch turn on."}},
        {11, 0, 0x8, 0x8, {"maintanance Level Error status: 0.", "maintanance Level Warning status:1."}},
        {12, 0, 0xF, 0x3, {"maintanance info turn off."}},
        {12, 1, 0xF, 0x7, {"maintanance Level Warning turn off."}},
        {12, 2, 0xF, 0xB, {"maintanance Level Error turn off."}},
        {12, 3, 0xF, 0xF, {"maintanance Level not support."}},
    };
    for (const SwitchCase &c : cases) {
        // Each row loads its own starting word, so no row depends on the one before it.
        g_httpSmpSspInfo.ulDebugSwitch = c.before;
        uint32_t r = 1;
        // The module byte is not looked at by these commands.
        EXPECT_EQ(Run(c.cmd, {7, c.arg}, &r), c.lines) << int(c.cmd) << "/" << int(c.arg);
        EXPECT_EQ(r, 0u);
        EXPECT_EQ(g_httpSmpSspInfo.ulDebugSwitch.load(), c.after) << int(c.cmd) << "/" << int(c.arg);
    }
    // The word is global, so it is cleared for the tests that follow.
    g_httpSmpSspInfo.ulDebugSwitch = 0;
}

TEST_F(MaintTest, BadCommandsAndModules) {
    uint32_t r = 0;
    auto out = Run(18, {1, 0, 0, 0, 0, 0}, &r);
    EXPECT_HTTP_ERR(r, 6, kDbgFile);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "[HTTP] Input null ptr. Func: HttpApiDebugControl, ExtraInfo: ucCommand=18, pucContent=0x0");
    // Run passes a null pointer for an empty content list, which gives kind 6.
    Run(0, {}, &r);
    EXPECT_HTTP_ERR(r, 6, kDbgFile);
    // Module 0 is not a module: the general help is still printed, then the refusal, and the call
    // returns kind 4.
    out = Run(0, {0}, &r);
    EXPECT_HTTP_ERR(r, 4, kDbgFile);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind("\r\n----------- HTTP maintanance Control Help", 0), 0u);
    EXPECT_EQ(out[1], "[HTTP] Invalid Module input. FUNC: HttpDebugCommandDefault, ExtInfo: ucCommand=0, Module=0.");
    out = Run(0, {1}, &r);
    EXPECT_EQ(r, 0u);
    ASSERT_EQ(out.size(), 3u);  // general help, core help, help line
    EXPECT_EQ(out[2], "HTTP_DEBUG_COMMAND_HELP: Show maintanance control help info.\r\n");
    out = Run(0, {2}, &r);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2], "HTTP_DEBUG_COMMAND_HELP: Show maintanance control help info.\r\n\tpucContent: [0]: 2 or F2\r\n");
}

// The arguments are checked in a fixed order: context id, type, then the buffer. The first call
// has all three wrong and must complain about the context.
TEST_F(MaintTest, DebugInfoCheckOrderAndCounts) {
    uint32_t info[2] = {9, 9};
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(HTTP_INVALID_ID, 9, nullptr), 4, kDbgFile);
    EXPECT_TRUE(FakeHost::Get().DbgContains("[HTTP] Invalid User ContextId FUNC: HttpApiGetDebugInfo ExtInfo: ulHttpCtxId = 4294967295, HTTP_CORE_MAX_CTX = 255"));
    FakeHost::Get().dbg.clear();
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(0, 9, nullptr), 4, kDbgFile);  // the type first
    EXPECT_TRUE(FakeHost::Get().DbgContains("[HTTP] Invalid maintanance Type FUNC: HttpApiGetDebugInfo ExtInfo: enDebugType = 9"));
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(0, 0, info), 4, kDbgFile);
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(0, 1, nullptr), 4, kDbgFile);
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(2, 1, info), 4, kDbgFile);
    EXPECT_EQ(info[0], 0u);
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(1, 1, info), 101, kDbgFile);
    // Context 1 gives different errors by type. Type 1 asks the core, which has room for two
    // contexts and finds this one unused; type 2 asks the connection manager, which has only one.
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(1, 2, info), 4, kDbgFile);

    HttpCoreCb *cb = TakeClient();
    Unlock(cb);
    EXPECT_EQ(HttpApiGetDebugInfo(0, 1, info), 0u);
    // The first word is the number of blocks, the second the number in use: four transactions, one
    // taken.
    EXPECT_EQ(info[0], 4u);
    EXPECT_EQ(info[1], 1u);
    Free(cb);

    TptLink t;
    ASSERT_NE(MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE, t), nullptr);
    // Entry type - 2 belongs to each type. Type 2 counts links, so the link just made appears as
    // one of four in use; the other pools are still idle.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{4, 1}, {4, 0}, {8, 0}, {4, 0}, {2, 0}};
    for (uint32_t type = 2; type <= 6; ++type) {
        EXPECT_EQ(HttpApiGetDebugInfo(0, type, info), 0u);
        EXPECT_EQ(info[0], want[type - 2].first) << type;
        EXPECT_EQ(info[1], want[type - 2].second) << type;
    }
    HttpCmCtx *x = CmCtx();
    x->bIsUsed = 0;
    EXPECT_HTTP_ERR(HttpApiGetDebugInfo(0, 3, info), 201, kDbgFile);
    x->bIsUsed = 1;
}

}  // namespace
}  // namespace zortest::maint
