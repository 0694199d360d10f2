// Header names found in the header table itself: the same types as the header token manager of
// a context for every name in any letter case and for near misses, the mark that allows it
// only while the manager holds just the table, and header lines read through another manager.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/codec_tables.h"
#include "codec/dec_hdr_frame.h"
#include "codec/decode_state.h"
#include "dsm/dsm_internal.h"
#include "support/fake_host.h"
#include "zorhttp/codec.h"

namespace {

const uint8_t *U8(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

std::string Mapped(std::string s, int (*fn)(int)) {
    for (char &c : s) c = static_cast<char>(fn(static_cast<unsigned char>(c)));
    return s;
}

// Every name of the table in four letter cases, and near misses: a byte more or less, a '-'
// that is another byte equal to it with bit 5 set or cleared, names the table does not hold.
std::vector<std::string> Candidates() {
    std::vector<std::string> v = {"Accept-Language", "Keep-Alive", "Server", "X", "Ages", "TE2",
                                  "Cookie3", "If-Modified-Sinc", "Content-Type-"};
    for (const HttpHdrTknRow &row : g_astHdrTknTbl) {
        const std::string name(row.pcTknStr, row.ulTknLen);
        std::string alt = name;
        for (size_t i = 0; i < alt.size(); i += 2)
            alt[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(alt[i])));
        v.insert(v.end(), {name, Mapped(name, std::tolower), Mapped(name, std::toupper), alt,
                           name + "s", name.substr(0, name.size() - 1)});
        const size_t dash = name.find('-');
        if (dash != std::string::npos) {
            for (char c : {'\r', '_'}) {
                std::string odd = name;
                odd[dash] = c;
                v.push_back(odd);
            }
        }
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

}  // namespace
