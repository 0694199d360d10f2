// The attribute names of Set-Cookie and Set-Cookie2 are matched without the token manager once
// it has answered a read: the match must give the id the manager's cookie attribute group
// gives for every token, whatever its letter case, and nothing for any other token.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/codec_tables.h"
#include "codec/dec_val_cookie.h"
#include "support/fake_host.h"

namespace {

class CookieAvName : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit stAll = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
        ASSERT_EQ(HttpCodecCtxInit(&stAll, &m_pstCtx), 0u);
    }
    void TearDown() override { HttpCodecCtxDeInit(&m_pstCtx); }

    bool IsToken(uint8_t c) const {
        return ZorAbnfChrsetFind(m_pstCtx->ulCharsetId, c, HTTP_MASK_TOKEN) != 0;
    }
    // The match against the manager's look-up; the text's own bytes only are read.
    void ExpectSameId(const std::string &text) const {
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        const uint32_t ulWant = ZorAbnfTknFind(m_pstCtx->ulTknMgrId, HTTP_TKN_GRP_COOKIE_AV,
                                               ZorAbnfStr{bytes.data(), static_cast<uint32_t>(bytes.size())});
        EXPECT_EQ(zor::dec::CookieAvNameId(bytes.data(), static_cast<uint32_t>(bytes.size())), ulWant)
            << "token: " << text;
    }

    HttpCodecContextData *m_pstCtx = nullptr;
};

// Every name in its table case, lower, upper and alternating case; then each of its bytes
// replaced by every other token byte (letters of the other case and bytes one bit 5 apart
// included), and the name cut short or made longer by one token byte.
TEST_F(CookieAvName, SameIdAsTheTokenManagerForNamesAndNearMisses) {
    for (const HttpTknRow &row : g_astCookieAvTknTbl) {
        const std::string name(row.pcTknStr, row.ulTknLen);
        std::string lower = name, upper = name, mixed = name;
        for (size_t i = 0; i < name.size(); ++i) {
            lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
            upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
            mixed[i] = (i % 2 == 0) ? upper[i] : lower[i];
        }
        for (const std::string &s : {name, lower, upper, mixed}) {
            ExpectSameId(s);
            EXPECT_EQ(zor::dec::CookieAvNameId(reinterpret_cast<const uint8_t *>(s.data()),
                                               static_cast<uint32_t>(s.size())),
                      row.ulTknId);
        }
        for (size_t i = 0; i < name.size(); ++i) {
            for (uint32_t c = 0; c < 256; ++c) {
                if (!IsToken(static_cast<uint8_t>(c))) continue;
                std::string s = name;
                s[i] = static_cast<char>(c);
                ExpectSameId(s);
            }
        }
        ExpectSameId(name.substr(0, name.size() - 1));
        ExpectSameId(name + "x");
        ExpectSameId("x" + name);
    }
    for (const char *s : {"a", "Pa", "Pat", "Pbth", "Port-", "MaxAge", "Max_Age", "CommentUR",
                          "CommentURLs", "Commentary", "Domains", "Securely", "Versions"})
        ExpectSameId(s);
}

}  // namespace
