// IPv4 and IPv6 host text against the system's inet_pton: tables of valid and invalid texts,
// a differential run over generated texts, every prefix in an exactly sized heap block, and the
// scanner readers with their scope and their rule of leaving the address bytes alone on failure.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "codec_tables.h"
#include "dec_ip.h"
#include "decode_state.h"
#include "zor_abnf.h"
#include "support/http_err.h"

namespace {

constexpr uint32_t kFileV4 = 91;
constexpr uint32_t kFileV6 = 92;
constexpr uint8_t kPoison = 0xEE;

// An exactly sized heap copy of a text (NULL for the empty text).
struct Exact {
    explicit Exact(const std::string &s) : len(static_cast<uint32_t>(s.size())) {
        if (len != 0) {
            data.reset(new uint8_t[len]);
            std::memcpy(data.get(), s.data(), len);
        }
    }
    std::unique_ptr<uint8_t[]> data;
    uint32_t len;
};

struct V6Result {
    uint32_t ret;
    uint8_t addr[16];
    uint32_t hostType;
};

V6Result ConvertV6(const std::string &text) {
    Exact e(text);
    V6Result r;
    std::memset(r.addr, kPoison, sizeof r.addr);
    HttpHostPort h{};
    h.enHostType = HTTP_HOST_TYPE_IPV6;
    r.ret = HttpDecodeConvertStrToIpv6(e.data.get(), e.len, r.addr, &h);
    r.hostType = h.enHostType;
    return r;
}

bool Untouched(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != kPoison) return false;
    }
    return true;
}

// The dotted tail of an IPv6 text here, and a dotted IPv4 text, may have leading zeros in their
// octets; inet_pton refuses those. Such texts are compared with the zeros taken out.
bool HasLeadingZeroOctet(const std::string &text) {
    const size_t colon = text.rfind(':');
    const std::string tail = (colon == std::string::npos) ? text : text.substr(colon + 1);
    if (tail.find('.') == std::string::npos) return false;
    for (size_t i = 0; i + 1 < tail.size(); ++i) {
        const bool octetStart = (i == 0 || tail[i - 1] == '.');
        if (octetStart && tail[i] == '0' && tail[i + 1] >= '0' && tail[i + 1] <= '9') return true;
    }
    return false;
}

void ExpectLikeInetPton(const std::string &text) {
    SCOPED_TRACE("\"" + text + "\"");
    uint8_t want[16];
    const bool valid = inet_pton(AF_INET6, text.c_str(), want) == 1;
    const V6Result got = ConvertV6(text);
    if (valid) {
        ASSERT_EQ(got.ret, 0u) << std::hex << got.ret;
        EXPECT_EQ(std::memcmp(got.addr, want, 16), 0);
        const bool dotted = text.find('.') != std::string::npos;
        EXPECT_EQ(got.hostType, dotted ? uint32_t(HTTP_HOST_TYPE_IPV6_V4) : uint32_t(HTTP_HOST_TYPE_IPV6));
    } else {
        EXPECT_NE(got.ret, 0u);
        EXPECT_TRUE(Untouched(got.addr, 16)) << "written on failure";
        EXPECT_EQ(got.hostType, uint32_t(HTTP_HOST_TYPE_IPV6));
    }
}

TEST(Ipv6Text, ValidTextsGiveTheBytesOfInetPton) {
    for (const char *text : {
             "::", "::1", "1::", "1::8", "1:2:3:4:5:6:7:8", "0:0:0:0:0:0:0:0", "ffff:FFFF:abcd:ABCD:0:1:10:100",
             "fe80::1:2", "2001:db8::", "::2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "1:2:3::4:5:6:7", "1::3:4:5:6:7:8",
             "1:2:3:4:5:6::8", "001:0002:00a:f", "::ffff:192.0.2.1", "::1.2.3.4", "::0.0.0.0", "1::255.255.255.255",
             "1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5::1.2.3.4", "::2:3:4:5:6:1.2.3.4", "0001:0:0:0:0:0:0:0001"}) {
        ExpectLikeInetPton(text);
    }
}

TEST(Ipv6Text, InvalidTextsFailAndWriteNothing) {
    for (const char *text : {
             "", ":", "1", "a", ":::", "1:::2", "::1::", "1::2::3", "::1:2::", ":1", ":1::", "1:", "1:2:3:4:5:6:7:8:",
             "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8::", "::1:2:3:4:5:6:7:8", "1:2:3:4::5:6:7:8",
             "12345::", "::12345", "1:2:3:4:5:6:7:12345", "::g", "g::", "1:2:3:4:5:6:7:x", "1:2:3:4:5:6:7:8.",
             "::1.2.3", "::1.2.3.256", "::1.2.3.4.5", "::1.2.3.4:5", "::1.2.3.4a", "::1.2.3.1234", "1.2.3.4::",
             "1.2.3.4", "::.1.2.3", "::1..2.3", "1:2:3:4:5:1.2.3.4", "1:2:3:4:5:6:7:1.2.3.4", "::1:2:3:4:5:6:1.2.3.4",
             "1:2:3:4:5:6::1.2.3.4", "::ffff:a.2.3.4", "::1.2.3.4::", "1::2:1.2.3.4:3", "::1:", "1::2:"}) {
        ExpectLikeInetPton(text);
    }
}

TEST(Ipv6Text, KindsOfFailures) {
    EXPECT_HTTP_ERR(ConvertV6("::g1").ret, 437, kFileV6);
    EXPECT_HTTP_ERR(ConvertV6("1:2:3:4:5:6:7:x").ret, 437, kFileV6);
    EXPECT_HTTP_ERR(ConvertV6("1:2:3:4:5:6:7:8:9").ret, 437, kFileV6);  // a ninth group
    EXPECT_HTTP_ERR(ConvertV6("::1.2.3.256").ret, 441, kFileV4);
    EXPECT_HTTP_ERR(ConvertV6("1:2:3:4:5:6:1.2.3").ret, 441, kFileV4);
    EXPECT_NE(ConvertV6("12345::").ret, 0u);
    EXPECT_NE(ConvertV6("1::2::3").ret, 0u);
}

// Leading zeros in the octets of a dotted tail are taken (inet_pton refuses them).
TEST(Ipv6Text, DottedTailTakesLeadingZeros) {
    const V6Result r = ConvertV6("::ffff:010.001.0.09");
    ASSERT_EQ(r.ret, 0u);
    const uint8_t want[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 1, 0, 9};
    EXPECT_EQ(std::memcmp(r.addr, want, 16), 0);
    EXPECT_EQ(r.hostType, uint32_t(HTTP_HOST_TYPE_IPV6_V4));
}

// Texts drawn from the characters an IPv6 run may hold, in shapes close to addresses, decide
// as inet_pton does (leading zeros in a dotted tail aside).
TEST(Ipv6Text, GeneratedTextsDecideAsInetPton) {
    std::mt19937 rng(20240611u);
    const std::string kPieces[] = {"0", "1", "f", "ff", "abc", "FFFF", "12345", ":", ":", ":", "::", ".", "1.2.3.4",
                                   "255", "256", "0.0", "a:b", "::1"};
    constexpr size_t kPieceNum = sizeof(kPieces) / sizeof(kPieces[0]);
    size_t valid = 0;
    for (int n = 0; n < 100000; ++n) {
        std::string text;
        const int pieces = 1 + static_cast<int>(rng() % 14);
        for (int k = 0; k < pieces; ++k) text += kPieces[rng() % kPieceNum];
        if (text.size() > 45 || HasLeadingZeroOctet(text)) continue;
        uint8_t want[16];
        valid += inet_pton(AF_INET6, text.c_str(), want) == 1;
        ExpectLikeInetPton(text);
        if (HasFailure()) return;
    }
    EXPECT_GT(valid, 1000u) << "the generator should reach valid texts often enough";
}

// Every prefix of long texts, each in its own exactly sized block.
TEST(Ipv6Text, EveryPrefixStaysInsideItsText) {
    for (const std::string text : {"1:2:3:4:5:6:7:8", "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255",
                                   "::ffff:192.168.100.200", "1234:5678::9abc:def0:1.2.3.4"}) {
        for (size_t n = 0; n <= text.size(); ++n) {
            if (HasLeadingZeroOctet(text.substr(0, n))) continue;
            ExpectLikeInetPton(text.substr(0, n));
        }
    }
}

struct V4Case {
    const char *text;
    const char *expect;  // dotted result, or nullptr when the text fails
};

TEST(Ipv4Text, ConvertsFourOctets) {
    const V4Case kCases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"01.002.000.9", "1.2.0.9"},   // leading zeros are allowed
        {"1.2.3.4.5", "1.2.3.4"},      // the text after the fourth octet is not examined
        {"1.2.3.4x", "1.2.3.4"},
        {"1.2.3.1234", "1.2.3.123"},   // the fourth octet ends after three digits
        {"", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.", nullptr},
        {"256.1.1.1", nullptr},
        {"1.2.3.256", nullptr},
        {"1234.1.1.1", nullptr},
        {"1..2.3", nullptr},
        {".1.2.3", nullptr},
        {"a.1.1.1", nullptr},
        {"1,2.3.4", nullptr},
        {"1.2.3.-4", nullptr},
    };
    for (const V4Case &c : kCases) {
        SCOPED_TRACE(c.text);
        Exact e(c.text);
        uint8_t addr[4];
        std::memset(addr, kPoison, sizeof addr);
        const uint32_t ret = HttpDecodeConvertStrToIpv4(e.data.get(), e.len, addr);
        if (c.expect == nullptr) {
            EXPECT_HTTP_ERR(ret, 441, kFileV4);
            EXPECT_TRUE(Untouched(addr, 4));
            continue;
        }
        ASSERT_EQ(ret, 0u);
        uint8_t want[4];
        ASSERT_EQ(inet_pton(AF_INET, c.expect, want), 1);
        EXPECT_EQ(std::memcmp(addr, want, 4), 0);
        // Where the whole text is a plain dotted address, inet_pton agrees on the text itself.
        if (std::string(c.text) == c.expect) {
            EXPECT_EQ(inet_pton(AF_INET, c.text, want), 1);
        }
    }
}

// The scanner readers, on a decode state and a scanner over an exactly sized text.
class IpReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        m_info.ulCharsetId = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
        ASSERT_NE(m_info.ulCharsetId, 0u);
        ASSERT_EQ(ZorAbnfChrsetCopy(m_info.ulCharsetId, HttpCharClassTable.data(), 256), 0u);
    }
    void TearDown() override { EXPECT_EQ(ZorAbnfChrsetDelete(m_info.ulCharsetId), 0u); }

    ZorAbnfMsg *Scan(const std::string &text) {
        m_text = std::make_unique<Exact>(text);
        m_msg = ZorAbnfMsg{};
        EXPECT_EQ(ZorAbnfMsgInit(&m_msg, &g_stHttpCodecAbnfPreds, ZorAbnfStr{m_text->data.get(), m_text->len},
                                 nullptr, ZOR_ABNF_MODE_READ),
                  0u);
        std::memset(&m_host, kPoison, sizeof m_host);
        return &m_msg;
    }

    HttpDecodeInfo m_info{};
    std::unique_ptr<Exact> m_text;
    ZorAbnfMsg m_msg{};
    HttpHostPort m_host;
};

TEST_F(IpReaderTest, Ipv4FromTheScanner) {
    const V4Case kCases[] = {
        {"1.2.3.4", "1.2.3.4"}, {"10.0.0.1:80", "10.0.0.1"}, {"1.2.3.4/", "1.2.3.4"},
        {"01.2.3.4", nullptr},  // the scanner's rule: no leading zeros (a host name then)
        {"1.2.3.4x", nullptr},  {"1.2.3.4.5", nullptr},       {"1.2.3", nullptr}, {"", nullptr},
    };
    for (const V4Case &c : kCases) {
        SCOPED_TRACE(c.text);
        const uint32_t ret = HttpDecodeIpv4(&m_info, Scan(c.text), &m_host);
        if (c.expect == nullptr) {
            EXPECT_HTTP_ERR(ret, 1, kFileV4);
            EXPECT_EQ(ZorAbnfPos(&m_msg), 0u) << "consumed on failure";
            EXPECT_TRUE(Untouched(m_host.uHostContent.aucIpAddr, 16));
            continue;
        }
        ASSERT_EQ(ret, 0u);
        uint8_t want[4];
        ASSERT_EQ(inet_pton(AF_INET, c.expect, want), 1);
        EXPECT_EQ(std::memcmp(m_host.uHostContent.aucIpAddr, want, 4), 0);
        EXPECT_EQ(m_host.enHostType, uint32_t(HTTP_HOST_TYPE_IPV4));
        EXPECT_EQ(ZorAbnfPos(&m_msg), std::strlen(c.expect));
    }
}

TEST_F(IpReaderTest, Ipv6WithAndWithoutScope) {
    const struct {
        const char *text;
        const char *addr;  // nullptr: fails with kind
        uint32_t scope;
        uint32_t kind;
        uint32_t pos;  // where the scanner stops on success
    } kCases[] = {
        {"::1]", "::1", 0xFFFFFFFFu, 0, 3},
        {"fe80::1/3]", "fe80::1", 3, 0, 9},
        {"::1/0", "::1", 0, 0, 5},
        {"::1/4294967294]", "::1", 4294967294u, 0, 14},
        {"::ffff:1.2.3.4]", "::ffff:1.2.3.4", 0xFFFFFFFFu, 0, 14},
        {"::g", "::", 0xFFFFFFFFu, 0, 2},
        {"::1/", nullptr, 0, 411},
        {"::1/x]", nullptr, 0, 411},
        {"::1/4294967296]", nullptr, 0, 411},  // a scope never wraps
        {"]", nullptr, 0, 1},
        {"", nullptr, 0, 1},
        {"1::2::3]", nullptr, 0, 1},
        {"1:2:3:4:5:6:7:8:9]", nullptr, 0, 437},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        const uint32_t ret = HttpDecodeIpv6(&m_info, Scan(c.text), &m_host);
        if (c.addr == nullptr) {
            EXPECT_EQ(HTTP_ERR_KIND(ret), c.kind) << std::hex << ret;
            EXPECT_TRUE(Untouched(m_host.uHostContent.aucIpAddr, 16)) << "address bytes written on failure";
            continue;
        }
        ASSERT_EQ(ret, 0u) << std::hex << ret;
        uint8_t want[16];
        ASSERT_EQ(inet_pton(AF_INET6, c.addr, want), 1);
        EXPECT_EQ(std::memcmp(m_host.uHostContent.aucIpAddr, want, 16), 0);
        EXPECT_EQ(m_host.ulScopeId, c.scope);
        const bool dotted = std::strchr(c.addr, '.') != nullptr;
        EXPECT_EQ(m_host.enHostType, dotted ? uint32_t(HTTP_HOST_TYPE_IPV6_V4) : uint32_t(HTTP_HOST_TYPE_IPV6));
        EXPECT_EQ(ZorAbnfPos(&m_msg), c.pos);
    }
}

}  // namespace
