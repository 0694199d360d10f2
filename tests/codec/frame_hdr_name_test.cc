// Header names and keywords found in the tables themselves: the same ids as the token managers
// of a context for every word in any letter case (keywords under every token type) and for near
// misses, the marks that allow it only while a manager holds just its table, header lines read
// through another manager, and the in-place token read against the scanner's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "dec_hdr_frame.h"
#include "decode_runs.h"
#include "decode_state.h"
#include "dsm_internal.h"
#include "support/fake_host.h"
#include "zorhttp/codec.h"

namespace {

const uint8_t *U8(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

std::string Mapped(std::string s, int (*fn)(int)) {
    for (char &c : s) c = static_cast<char>(fn(static_cast<unsigned char>(c)));
    return s;
}

// A word of a table in four letter cases and near misses: a byte more or less, a '-' that is
// another byte equal to it with bit 5 set or cleared.
void AddVariants(const std::string &word, std::vector<std::string> *pv) {
    std::string alt = word;
    for (size_t i = 0; i < alt.size(); i += 2)
        alt[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(alt[i])));
    pv->insert(pv->end(), {word, Mapped(word, std::tolower), Mapped(word, std::toupper), alt,
                           word + "s", word.substr(0, word.size() - 1)});
    const size_t dash = word.find('-');
    if (dash == std::string::npos) return;
    for (char c : {'\r', '_'}) {
        std::string odd = word;
        odd[dash] = c;
        pv->push_back(odd);
    }
}

// Every header name with its variants, and names the table does not hold.
std::vector<std::string> Candidates() {
    std::vector<std::string> v = {"Accept-Language", "Keep-Alive", "Server", "X", "Ages", "TE2",
                                  "Cookie3", "If-Modified-Sinc", "Content-Type-"};
    for (const HttpHdrTknRow &row : g_astHdrTknTbl) AddVariants(std::string(row.pcTknStr, row.ulTknLen), &v);
    return v;
}

// Every keyword with its variants, and words the table does not hold.
std::vector<std::string> KeywordCandidates() {
    std::vector<std::string> v = {"k", "Jux", "Mo", "keep-alivE2", "no_cache", "x-custom", "nc2"};
    for (const HttpTknGroup &grp : g_astTknMgrTbl) {
        for (uint32_t r = 0; r < grp.ulNoOfTkn; ++r)
            AddVariants(std::string(grp.pstTkn[r].pcTknStr, grp.pstTkn[r].ulTknLen), &v);
    }
    return v;
}

TEST(FrameHdrName, TableFindsWhatTheHeaderManagerFinds) {
    HttpCodecContextData *ctx = nullptr;
    const HttpHdrBit none = {};
    ASSERT_EQ(HttpCodecCtxInit(&none, &ctx), 0u);
    for (const std::string &s : Candidates()) {
        if (s.empty()) continue;
        const ZorAbnfStr str = {U8(s.c_str()), static_cast<uint32_t>(s.size())};
        EXPECT_EQ(HttpCodecFindHdrTkn(str.pucData, str.ulLen),
                  ZorAbnfTknFind(ctx->ulHdrTknMgrId, HTTP_TKN_TYPE_HDR, str))
            << s;
    }
    HttpCodecCtxDeInit(&ctx);
}

TEST(FrameHdrName, MarkedOnlyWhileTheManagerHoldsJustTheTable) {
    HttpCodecContextData *ctx = nullptr;
    const HttpHdrBit none = {};
    ASSERT_EQ(HttpCodecCtxInit(&none, &ctx), 0u);
    EXPECT_NE(ctx->ulHdrTknMgrId, 0u);
    EXPECT_EQ(ctx->ulHdrTblTknMgrId, ctx->ulHdrTknMgrId);
    // The table fills the manager: no other name can join it.
    EXPECT_EQ(ZorAbnfTknAdd(ctx->ulHdrTknMgrId, HTTP_TKN_TYPE_HDR, ZorAbnfStr{U8("X-Own"), 5}, 2u),
              static_cast<uint32_t>(ZOR_ABNF_ERR_FULL));
    HttpCodecDeInitHdrToken(ctx);
    EXPECT_EQ(ctx->ulHdrTknMgrId, 0u);
    EXPECT_EQ(ctx->ulHdrTblTknMgrId, 0u);
    HttpCodecCtxDeInit(&ctx);
}

// A decode whose header manager is not the context's table reads names through that manager:
// its own name is known, the table's are extension headers.
TEST(FrameHdrName, OtherManagerIsAsked) {
    const HttpHdrBit none = {};
    HttpCodecContextData *ctx = nullptr;
    ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &none, &ctx), 0u);
    const uint32_t own = ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, 1);
    ASSERT_NE(own, 0u);
    ASSERT_EQ(ZorAbnfTknAdd(own, HTTP_TKN_TYPE_HDR, ZorAbnfStr{U8("X-Own"), 5}, HTTP_HDR_TYPE_AGE),
              0u);
    for (const bool bOwn : {false, true}) {
        HttpMsg *msg = nullptr;
        ASSERT_EQ(HttpApiDsmCreateMsg(&msg), 0u);
        HttpDecodeInfo info{};
        HttpUpdateDecodeInfoParams(ctx, msg, &info);
        if (bOwn) info.ulHdrTknMgrId = own;
        const std::string text = "Host: a\r\nx-own: 5\r\n";
        std::vector<uint8_t> data(text.begin(), text.end());
        const HttpSmString span = {static_cast<uint32_t>(data.size()), data.data()};
        ZorAbnfMsg scan;
        ASSERT_EQ(HttpDecodeInitAbnfMsg(&info, msg->pstMemCp, &span, &scan), 0u);
        ASSERT_EQ(HttpDecodeHeaderList(&info, &scan, &msg->stHeader), 0u);
        const HttpHdrLst &lst = msg->stHeader;
        EXPECT_EQ(HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &info.stUndecodedHdrBit), bOwn ? 0u : 1u);
        EXPECT_EQ(HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_AGE, &info.stUndecodedHdrBit), bOwn ? 1u : 0u);
        ASSERT_EQ(lst.iNoofExtHdrs, 1);
        const HttpSmString &name = lst.ppExtHdrs[0]->stHeadName;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(name.pucData), name.ulLength),
                  bOwn ? "Host" : "x-own");
        HttpApiDsmReleaseMsgRef(&msg);
    }
    EXPECT_EQ(ZorAbnfTknMgrDelete(own), 0u);
    HttpApiCodecCtxDeInit(&ctx);
}

class FrameTknTable : public ::testing::Test {
public:
    void SetUp() override {
        const HttpHdrBit none = {};
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &none, &m_ctx), 0u);
    }
    void TearDown() override { HttpApiCodecCtxDeInit(&m_ctx); }
    HttpCodecContextData *m_ctx = nullptr;
};

TEST_F(FrameTknTable, TableFindsWhatTheManagerFinds) {
    EXPECT_NE(m_ctx->ulTblTknMgrId, 0u);
    EXPECT_EQ(m_ctx->ulTblTknMgrId, m_ctx->ulTknMgrId);
    // The groups fill the manager: no other keyword can join it.
    EXPECT_EQ(ZorAbnfTknAdd(m_ctx->ulTknMgrId, HTTP_TKN_GRP_MONTH, ZorAbnfStr{U8("Xyz"), 3}, 99u),
              static_cast<uint32_t>(ZOR_ABNF_ERR_FULL));
    for (const std::string &s : KeywordCandidates()) {
        if (s.empty()) continue;
        const ZorAbnfStr str = {U8(s.c_str()), static_cast<uint32_t>(s.size())};
        for (uint32_t type = 0; type <= HTTP_TKN_GRP_NUM + 1; ++type) {
            EXPECT_EQ(HttpCodecFindTkn(type, str.pucData, str.ulLen),
                      ZorAbnfTknFind(m_ctx->ulTknMgrId, type, str))
                << s << " type " << type;
        }
    }
}

TEST_F(FrameTknTable, MarkClearedWithTheManager) {
    HttpCodecDeInitToken(m_ctx);
    EXPECT_EQ(m_ctx->ulTknMgrId, 0u);
    EXPECT_EQ(m_ctx->ulTblTknMgrId, 0u);
}

// HttpDecodeGetTkn against ZorAbnfGetTkn from the same scanner (one that has read with the
// set), with the decode state's mark and without it: result, id and positions.
TEST_F(FrameTknTable, InPlaceReadIsTheScannersRead) {
    HttpMsg *msg = nullptr;
    ASSERT_EQ(HttpApiDsmCreateMsg(&msg), 0u);
    for (const char *text : {"keep-alive, x", "KEEP-ALIVE", "k,k", "close", "upgrade;", ",x", "",
                             "keep-alive2", "\xC3\xA9t"}) {
        for (const bool bMarked : {true, false}) {
            HttpDecodeInfo info{};
            HttpUpdateDecodeInfoParams(m_ctx, msg, &info);
            if (!bMarked) info.ulTblTknMgrId = 0;
            std::vector<uint8_t> data(text, text + std::strlen(text));
            const HttpSmString span = {static_cast<uint32_t>(data.size()), data.data()};
            ZorAbnfMsg scan;
            ASSERT_EQ(HttpDecodeInitAbnfMsg(&info, msg->pstMemCp, &span, &scan), 0u);
            ZorAbnfSetRead(&scan, info.ulCharsetId, HTTP_MASK_TOKEN);
            ZorAbnfSave stStart;
            ZorAbnfSavePos(&scan, &stStart);
            ZorAbnfStr stRun;
            ASSERT_EQ(ZorAbnfGetStr(&scan, &stRun), 0u);  // the scanner now holds the set
            ASSERT_EQ(ZorAbnfRewind(&scan, &stStart), 0u);
            ZorAbnfSetTkn(&scan, info.ulTknMgrId, HTTP_TKN_GRP_CONNECTION);
            ZorAbnfMsg a = scan;
            ZorAbnfMsg b = scan;
            uint32_t ulIdA = 7;
            uint32_t ulIdB = 7;
            EXPECT_EQ(HttpDecodeGetTkn(&info, &b, &ulIdB), ZorAbnfGetTkn(&a, &ulIdA)) << text;
            EXPECT_EQ(ulIdB, ulIdA) << text;
            EXPECT_EQ(b.pucMark, a.pucMark) << text;
            EXPECT_EQ(b.pucCursor, a.pucCursor) << text;
            EXPECT_EQ(b.ucEolLen, a.ucEolLen) << text;
        }
    }
    HttpApiDsmReleaseMsgRef(&msg);
}

}  // namespace
