// Model state: init and de-init counting, page sizes, the registry and the single-item rule.
#include "dsm/dsm_fixture.h"

namespace zortest::dsm {
namespace {

// Leaves the model uninitialised in SetUp, unlike DsmTest, so that each test makes its own
// HttpDsmInit calls and can look at the zero state before and after them.
class DsmStateTest : public ::testing::Test {
protected:
    // Drains the init count, so a test that stops at a failed ASSERT does not pass an initialised
    // model on to the next one.
    void TearDown() override {
        while (g_httpDsmInfo.ulInitCount > 0) HttpDsmDeInit();
    }
};

// The comparison is bytewise, so the reference is filled with memset, which zeroes padding as well
// as fields.
bool StateIsZero() {
    HttpDsmInfo stZero;
    std::memset(&stZero, 0, sizeof(stZero));
    return std::memcmp(&g_httpDsmInfo, &stZero, sizeof(stZero)) == 0;
}

struct SizeCase {
    uint32_t ulInit;
    uint32_t ulGrow;
    bool bOk;
};

TEST_F(DsmStateTest, PageSizesOutsideTheRangeAreRefusedAndChangeNothing) {
    // Four of the refused rows put just one size a single step past a bound, so each argument is
    // checked at both ends. The accepted rows sit exactly on 256 and 10240.
    const SizeCase aCases[] = {{255, 512, false}, {512, 10241, false}, {10241, 512, false},
                               {512, 255, false}, {0, 0, false},       {256, 10240, true},
                               {10240, 256, true}};
    for (const SizeCase &c : aCases) {
        SCOPED_TRACE(std::to_string(c.ulInit) + "/" + std::to_string(c.ulGrow));
        FakeHost::Get().dbg.clear();
        const uint32_t ulRet = HttpDsmInit(c.ulInit, c.ulGrow);
        if (c.bOk) {
            EXPECT_EQ(ulRet, 0u);
            EXPECT_EQ(HttpDsmGetPageSizes().ulBufMemInitPageSize, c.ulInit);
            // Undoes the accepted init, so the next row starts again from a count of zero.
            HttpDsmDeInit();
            continue;
        }
        ExpectErr(ulRet, HTTP_KIND_INVALID_PARAM, 114);
        EXPECT_TRUE(StateIsZero());
        EXPECT_TRUE(FakeHost::Get().DbgContains(
            "[HTTP] Invalid Parameter FUNC: HttpDsmInit ExtInfo: ulBufMemInitPageSize = " +
            std::to_string(c.ulInit) + ", ulBufMemGrowPageSize = " + std::to_string(c.ulGrow)));
        EXPECT_TRUE(FakeHost::Get().logs.empty()) << "the refusal goes to the debug print only";
    }
}

TEST_F(DsmStateTest, LatestInitSetsPageSizesAndLastDeInitClears) {
    ASSERT_EQ(HttpDsmInit(512, 512), 0u);
    // The count is now 2 and the later sizes, 1024 and 2048, replace 512/512 for messages made
    // from here on.
    ASSERT_EQ(HttpDsmInit(1024, 2048), 0u);
    {
        // The inner scope releases the message while the model is still initialised, before the
        // de-inits below.
        MsgRef msg(NewMsg());
        ASSERT_NE(msg.get(), nullptr);
        // The first page of a message's memory begins with its memory control.
        EXPECT_EQ(FakeHost::Get().Live().at(msg->pstMemCp).size, 1024u);
        HttpBufMemCb *pstCb = static_cast<HttpBufMemCb *>(msg->pstMemCp->pvCtx);
        // The stored grow length leaves out one pointer: with 8-byte pointers it is 2040, and 2040
        // + 8 = 2048.
        EXPECT_EQ(pstCb->ulGrowPageLen + sizeof(void *), 2048u);
    }
    // Going from 2 to 1 keeps the registry loaded; only the step from 1 to 0 clears the state.
    HttpDsmDeInit();
    EXPECT_EQ(g_httpDsmInfo.ulInitCount, 1);
    EXPECT_EQ(g_httpDsmInfo.astHdrInfo[HTTP_HDR_TYPE_EXTENSION].pfHttpCopyHdr,
              HttpDsmCopyExtensionHdr);
    HttpDsmDeInit();
    EXPECT_TRUE(StateIsZero());
    HttpDsmDeInit();  // below 1: nothing happens
    EXPECT_TRUE(StateIsZero());

    // A zero state makes no messages.
    HttpMsg *pstMsg = reinterpret_cast<HttpMsg *>(1);
    // The pointer starts as a non-null dummy, which shows that a failed create writes null to it.
    EXPECT_NE(HttpApiDsmCreateMsg(&pstMsg), 0u);
    EXPECT_EQ(pstMsg, nullptr);
    EXPECT_EQ(HttpDsmIsHeaderSingleton(HTTP_HDR_TYPE_HOST), 0u);
}

TEST_F(DsmStateTest, RegistryIsLoadedRowByRow) {
    ASSERT_EQ(HttpDsmInit(512, 512), 0u);
    for (uint32_t t = 0; t < HTTP_HDR_TYPE_BUTT; ++t) {
        const HttpDsmHdrInfo &row = g_httpDsmInfo.astHdrInfo[t];
        // Lookups index the table by type, so each row must carry its own index as its type.
        EXPECT_EQ(row.enHdrType, t);
        // Every type with an operation has a record to hold it.
        if (row.pfHttpCopyHdr != nullptr) {
            EXPECT_GT(row.ulHdrSize, 0u) << t;
        }
        if (row.pfHttpClearHdr != nullptr) {
            EXPECT_NE(row.pfHttpCopyHdr, nullptr) << t;
        }
    }
    EXPECT_EQ(g_httpDsmInfo.astHdrInfo[0].ulHdrSize, 0u);
    EXPECT_EQ(g_httpDsmInfo.astHdrInfo[HTTP_HDR_TYPE_HOST].ulHdrSize, sizeof(HttpHostPort));
    EXPECT_EQ(g_httpDsmInfo.astHdrInfo[HTTP_HDR_TYPE_DATE].ulHdrSize, sizeof(HttpDate));
    EXPECT_EQ(g_httpDsmInfo.astHdrInfo[HTTP_HDR_TYPE_LOCATION].ulHdrSize, sizeof(HttpUri));
    EXPECT_EQ(g_httpDsmInfo.astHdrInfo[HTTP_HDR_TYPE_DATE].pfHttpClearHdr, nullptr);
    // Type t owns bit t - 1 of the set. Date is type 12, so its bit is 11 (0x800), which is set in
    // this word. The second word starts at type 33, so 0xE marks types 34 to 36.
    EXPECT_EQ(g_singleItemHdrBit.aulHdrBit[0], 0x107FDFC5u);
    EXPECT_EQ(g_singleItemHdrBit.aulHdrBit[1], 0x0000000Eu);
    EXPECT_EQ(std::memcmp(&g_httpDsmInfo.aulSingleItemHdrBit, &g_singleItemHdrBit,
                          sizeof(HttpHdrBit)),
              0);
}

TEST_F(DsmStateTest, SingleItemRule) {
    ASSERT_EQ(HttpDsmInit(512, 512), 0u);
    EXPECT_EQ(HttpDsmIsHeaderSingleton(HTTP_HDR_TYPE_HOST), 1u);
    EXPECT_EQ(HttpDsmIsHeaderSingleton(HTTP_HDR_TYPE_EXTENSION), 1u);
    EXPECT_EQ(HttpDsmIsHeaderSingleton(HTTP_HDR_TYPE_WARNING), 0u);
    EXPECT_EQ(HttpDsmIsHeaderSingleton(HTTP_HDR_TYPE_PROXY_AUTHORIZATION), 1u);
    EXPECT_EQ(HttpDsmIsHeaderSingleton(HTTP_HDR_TYPE_ACCEPT_PATCH), 0u);
    EXPECT_TRUE(FakeHost::Get().logs.empty());
    // A type out of range is answered with 1 and a log entry, whereas the zero state above answers
    // 0 for Host. The log prints the type as signed, so 0xFFFFFFFF appears as -1, hence the cast.
    for (uint32_t t : {0u, 42u, 0xFFFFFFFFu}) {
        EXPECT_EQ(HttpDsmIsHeaderSingleton(t), 1u);
        EXPECT_TRUE(FakeHost::Get().LogContains(
            "[HTTP] Invalid parameter FUNC: HttpDsmIsHeaderSingleton ExtInfo: enHdrType = " +
            std::to_string(static_cast<int>(t))));
    }
}

TEST(DsmHdrBits, TypeMapsToItsWordAndBit) {
    HttpHdrBit stBits{};
    HttpDsmSetHdrBitVal(33, &stBits, 1);
    HttpDsmSetHdrBitVal(1, &stBits, 1);
    HttpDsmSetHdrBitVal(32, &stBits, 1);
    // Type t goes to word (t - 1) / 32, bit (t - 1) % 32. Types 1 and 32 are therefore the lowest
    // and highest bits of word 0, and 33 is bit 0 of word 1.
    EXPECT_EQ(stBits.aulHdrBit[0], 0x80000001u);
    EXPECT_EQ(stBits.aulHdrBit[1], 0x1u);
    EXPECT_EQ(HttpDsmGetHdrBitVal(33, &stBits), 1u);
    EXPECT_EQ(HttpDsmGetHdrBitVal(34, &stBits), 0u);
    HttpDsmSetHdrBitVal(32, &stBits, 7);  // any value but 1 clears
    EXPECT_EQ(stBits.aulHdrBit[0], 0x1u);
    // Types outside the set's 64 bits read 0 and change nothing.
    HttpDsmSetHdrBitVal(0, &stBits, 1);
    // Type 65 would map to word 2, past the end of the two-word array, so the range check must
    // come before the index is used.
    HttpDsmSetHdrBitVal(65, &stBits, 1);
    EXPECT_EQ(HttpDsmGetHdrBitVal(0, &stBits), 0u);
    EXPECT_EQ(HttpDsmGetHdrBitVal(65, &stBits), 0u);
    EXPECT_EQ(stBits.aulHdrBit[0], 0x1u);
    EXPECT_EQ(stBits.aulHdrBit[1], 0x1u);
}

}  // namespace
}  // namespace zortest::dsm
