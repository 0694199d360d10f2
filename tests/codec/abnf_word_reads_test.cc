// Scanner runs read a word at a time, a message's memo of its character set, and plain
// predicate answers: the run lengths against a byte-by-byte reading of the same rules, a set
// deleted under a message that already used it, and white space and line ends read with
// the plain answers as when every predicate is asked, which they still are while the trace
// is on.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec_tables.h"
#include "zor_abnf.h"
#include "ssp.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;

class AbnfWordReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        m_ulCharset = NewCharset();
        ASSERT_NE(m_ulCharset, 0u);
    }
    void TearDown() override {
        if (m_ulCharset != 0) EXPECT_EQ(ZorAbnfChrsetDelete(m_ulCharset), 0u);
    }
    static uint32_t NewCharset() {
        const uint32_t cs = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
        if (cs != 0 && ZorAbnfChrsetCopy(cs, HttpCharClassTable.data(), 256) != 0) return 0;
        return cs;
    }
    void Init(const std::vector<uint8_t> &text) {
        ASSERT_EQ(ZorAbnfMsgInit(&m_msg, &g_stHttpCodecAbnfPreds,
                                 ZorAbnfStr{text.empty() ? nullptr : text.data(), uint32_t(text.size())},
                                 nullptr, ZOR_ABNF_MODE_READ),
                  0u);
    }
    // The run as the rules say it, one byte at a time.
    uint32_t Reference(const std::vector<uint8_t> &t, uint32_t mask, uint32_t esc, uint8_t escChr,
                       uint32_t follow) const {
        uint32_t i = 0;
        while (i < t.size()) {
            const auto left = uint32_t(t.size() - i);
            uint32_t n = 0;
            if (esc != 0 && t[i] == escChr &&
                HttpCodecIsEsc(t.data() + i, left, m_ulCharset, follow, &n) == 1 && n != 0 && n <= left) {
                i += n;
                continue;
            }
            if (ZorAbnfChrsetFind(m_ulCharset, t[i], mask) == 0) break;
            ++i;
        }
        return i;
    }

    uint32_t m_ulCharset = 0;
    ZorAbnfMsg m_msg{};
};

struct RunMode {
    uint32_t mask;
    uint32_t esc;
    uint8_t escChr;
    uint32_t follow;
};

TEST_F(AbnfWordReadTest, RunsMatchAByteByByteReading) {
    // Masks with and without a class floor, plain and with either escape.
    const RunMode modes[] = {
        {HTTP_MASK_TEXT, 0, 0, 0},
        {HTTP_MASK_TEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW},
        {HTTP_MASK_TOKEN, 0, 0, 0},
        {HTTP_MASK_TOKEN, 1, '\\', HTTP_MASK_BSLASH_FOLLOW},
        {HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW},
        {HTTP_MASK_PATH, 1, '%', HTTP_MASK_PCT_FOLLOW},
        {HTTP_CHR_HIGH, 0, 0, 0},
    };
    // Mostly bytes of the runs, with the stops and escape characters among them.
    const uint8_t alphabet[] = {'a', 'Z', '7', '-', ' ', '\t', '"', '\\', '%', 'F', '(', ';', '\r',
                                '\n', 0,   0x7F, 0x80, 0xFF, 0x1F, '/', '=', 'q'};
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        const uint32_t len = rng() % 40;
        const uint32_t rare = 1 + rng() % 12;  // how often a byte comes from the whole alphabet
        std::vector<uint8_t> text(len);
        for (auto &c : text) {
            c = (rng() % rare == 0) ? alphabet[rng() % sizeof alphabet] : alphabet[rng() % 4];
        }
        for (const RunMode &m : modes) {
            Init(text);
            ZorAbnfSetRead(&m_msg, m_ulCharset, m.mask);
            ZorAbnfSetEscape(&m_msg, m.esc, m.escChr, m.follow);
            ZorAbnfStr s{nullptr, 0};
            ASSERT_EQ(ZorAbnfGetStr(&m_msg, &s), 0u);
            const uint32_t want = Reference(text, m.mask, m.esc, m.escChr, m.follow);
            ASSERT_EQ(s.ulLen, want) << "round " << round << " mask 0x" << std::hex << m.mask;
            ASSERT_EQ(ZorAbnfPos(&m_msg), want);
        }
    }
}

TEST_F(AbnfWordReadTest, SetDeletedAfterAReadIsRefused) {
    const std::vector<uint8_t> text = {'a', 'b', ' ', 'c', 'd'};
    Init(text);
    ZorAbnfSetRead(&m_msg, m_ulCharset, HTTP_MASK_TOKEN);
    ZorAbnfStr s{nullptr, 0};
    ASSERT_EQ(ZorAbnfGetStr(&m_msg, &s), 0u);
    EXPECT_EQ(s.ulLen, 2u);
    ZorAbnfSkipLWS(&m_msg);

    ASSERT_EQ(ZorAbnfChrsetDelete(m_ulCharset), 0u);
    const uint32_t deleted = m_ulCharset;
    m_ulCharset = 0;
    EXPECT_EQ(ZorAbnfGetStr(&m_msg, &s), uint32_t(ZOR_ABNF_ERR_HANDLE));
    EXPECT_EQ(ZorAbnfPos(&m_msg), 3u);  // nothing consumed

    // A new set (its slot may be the old one's) under its own handle reads again; the old
    // handle stays refused.
    m_ulCharset = NewCharset();
    ASSERT_NE(m_ulCharset, 0u);
    ASSERT_NE(m_ulCharset, deleted);
    EXPECT_EQ(ZorAbnfGetStr(&m_msg, &s), uint32_t(ZOR_ABNF_ERR_HANDLE));
    ZorAbnfSetRead(&m_msg, m_ulCharset, HTTP_MASK_TOKEN);
    ASSERT_EQ(ZorAbnfGetStr(&m_msg, &s), 0u);
    EXPECT_EQ(s.ulLen, 2u);
    ZorAbnfSetRead(&m_msg, deleted, HTTP_MASK_TOKEN);
    EXPECT_EQ(ZorAbnfGetStr(&m_msg, &s), uint32_t(ZOR_ABNF_ERR_HANDLE));
    ZorAbnfSetRead(&m_msg, 0, HTTP_MASK_TOKEN);
    EXPECT_EQ(ZorAbnfGetStr(&m_msg, &s), uint32_t(ZOR_ABNF_ERR_HANDLE));
}

// The codec's predicates asked every time, counted.
uint32_t g_ulAsked = 0;
uint32_t CountedEol(const uint8_t *p, uint32_t n, uint32_t *pulLen) {
    ++g_ulAsked;
    return HttpCodecIsEol(p, n, pulLen);
}
uint32_t CountedLws(const uint8_t *p, uint32_t n, uint32_t *pulLen) {
    ++g_ulAsked;
    return HttpCodecIsLws(p, n, pulLen);
}
const ZorAbnfPredFuncs kAsked = {CountedEol, HttpCodecIsEsc, CountedLws, 0, nullptr};

// What the white-space and line reads leave: results, the four positions and the line end.
struct Outcome {
    std::vector<uint32_t> values;
    bool operator==(const Outcome &o) const { return values == o.values; }
};
Outcome ReadAll(const ZorAbnfPredFuncs *pred, const std::string &text) {
    Outcome out;
    const auto *data = reinterpret_cast<const uint8_t *>(text.data());
    ZorAbnfMsg m{};
    auto note = [&](uint32_t r) {
        out.values.insert(out.values.end(),
                          {r, uint32_t(m.pucMark - m.pucBegin), ZorAbnfPos(&m), uint32_t(m.ucEolLen)});
    };
    for (uint32_t op = 0; op < 4; ++op) {
        EXPECT_EQ(ZorAbnfMsgInit(&m, pred, ZorAbnfStr{data, uint32_t(text.size())}, nullptr, ZOR_ABNF_MODE_READ), 0u);
        for (uint32_t step = 0; step < 6 && ZorAbnfLeft(&m) != 0; ++step) {
            ZorAbnfStr s{nullptr, 0};
            switch (op) {
                case 0: ZorAbnfSkipLWS(&m); note(0); break;
                case 1: note(ZorAbnfIgnLWS(&m)); break;
                case 2: note(ZorAbnfGetLine(&m, &s)); note(ZorAbnfStepEol(&m)); break;
                default: note(ZorAbnfExpectEol(&m)); break;
            }
            (void)ZorAbnfConsume(&m, 1);
        }
    }
    return out;
}

TEST(AbnfPredicateAnswerTest, PlainAnswersReadAsAskingAndTheTraceStillSeesEveryCall) {
    const char *texts[] = {" x",     "  \tx",  " ",        "\t\r\nx", " \r\n y", "\r\n",   "\r\n\t",
                           "\r\nz",  "a\r\n",  "\r",       " \r",     "\r\n\r\n", "ab \r\n\tc\r\n",
                           "x\ry\r\n", " \r\n",  "a b\r\nc"};
    FakeHost &f = FakeHost::Get();
    for (const char *t : texts) {
        const std::string text(t);
        g_ulAsked = 0;
        const Outcome asked = ReadAll(&kAsked, text);
        const uint32_t ulCalls = g_ulAsked;
        EXPECT_TRUE(ReadAll(&g_stHttpCodecAbnfPreds, text) == asked) << "trace off: " << t;

        f.dbg.clear();
        g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        const Outcome traced = ReadAll(&g_stHttpCodecAbnfPreds, text);
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        EXPECT_TRUE(traced == asked) << "trace on: " << t;
        uint32_t ulTraced = 0;
        for (const auto &l : f.dbg) {
            ulTraced += (l.text.find("Func:HttpCodecIsLws") != std::string::npos ||
                         l.text.find("Func:HttpCodecIsEol") != std::string::npos)
                            ? 1u
                            : 0u;
        }
        EXPECT_EQ(ulTraced, ulCalls) << t;
    }
}

TEST(AbnfPredicateAnswerTest, PlainAnswersNeedTheirGate) {
    ZorAbnfMsg m{};
    const ZorAbnfStr text{reinterpret_cast<const uint8_t *>(" x"), 2};
    ZorAbnfPredFuncs pred = g_stHttpCodecAbnfPreds;
    pred.pfnQuiet = nullptr;
    EXPECT_EQ(ZorAbnfMsgInit(&m, &pred, text, nullptr, ZOR_ABNF_MODE_READ), uint32_t(ZOR_ABNF_ERR_PARAM));
    pred = g_stHttpCodecAbnfPreds;
    pred.ulPlain |= 4;
    EXPECT_EQ(ZorAbnfMsgInit(&m, &pred, text, nullptr, ZOR_ABNF_MODE_READ), uint32_t(ZOR_ABNF_ERR_PARAM));
    pred.ulPlain = 0;
    pred.pfnQuiet = nullptr;
    EXPECT_EQ(ZorAbnfMsgInit(&m, &pred, text, nullptr, ZOR_ABNF_MODE_READ), 0u);
}

// Reading in place: the class words are handed out only for the set the message last read
// with, and a read recorded by the caller leaves the message as the scanner's read would.
TEST_F(AbnfWordReadTest, ReadsInPlaceUseTheHeldSetAndRecordLikeAScannerRead) {
    const std::vector<uint8_t> text = {'a', 'b', 'c', ' ', 'd'};
    Init(text);
    EXPECT_EQ(ZorAbnfHeldClasses(&m_msg, m_ulCharset), nullptr);  // no read made yet
    ZorAbnfSetRead(&m_msg, m_ulCharset, HTTP_MASK_TOKEN);
    ZorAbnfStr run{nullptr, 0};
    ASSERT_EQ(ZorAbnfGetStr(&m_msg, &run), 0u);
    ASSERT_EQ(run.ulLen, 3u);
    const uint32_t *classes = ZorAbnfHeldClasses(&m_msg, m_ulCharset);
    ASSERT_NE(classes, nullptr);
    for (uint32_t c = 0; c < 256; ++c) EXPECT_EQ(classes[c], HttpCharClassTable[c]) << c;
    EXPECT_EQ(ZorAbnfHeldClasses(&m_msg, m_ulCharset + 1), nullptr);

    ZorAbnfTookRead(&m_msg, text.data() + 4, text.data() + 5);
    ZorAbnfStr scanned{nullptr, 0};
    ASSERT_EQ(ZorAbnfGetScannedStr(&m_msg, &scanned), 0u);
    EXPECT_EQ(scanned.pucData, text.data() + 4);
    EXPECT_EQ(scanned.ulLen, 1u);
    EXPECT_EQ(ZorAbnfLeft(&m_msg), 0u);
}

TEST(AbnfLineStopTest, FirstCrLfOrNulAtAnyPlaceOfTheWords) {
    for (uint32_t len : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 40u}) {
        for (uint8_t stop : {uint8_t('\r'), uint8_t('\n'), uint8_t(0)}) {
            for (uint32_t at = 0; at <= len; ++at) {
                std::vector<uint8_t> t(len, 'x');
                // Bytes just above the stops must not count as stops.
                for (uint32_t i = 0; i < len; i += 3) t[i] = uint8_t('\r' + 1);
                if (at < len) t[at] = stop;
                if (at + 1 < len) t[at + 1] = '\r';  // a later stop never wins
                EXPECT_EQ(ZorAbnfLineStop(len ? t.data() : nullptr, len), at)
                    << "len " << len << " at " << at << " stop " << int(stop);
            }
        }
    }
}

// Bytes of 0x8E and above pass the search's first filter as possible stops: they must not be
// taken for one, before or after the real stop, at any place of the words.
TEST(AbnfLineStopTest, HighBytesAreNoStops) {
    for (uint32_t len : {9u, 33u, 64u, 70u}) {
        for (uint32_t at = 0; at <= len; ++at) {
            std::vector<uint8_t> t(len, 0xFF);
            for (uint32_t i = 0; i < len; i += 2) t[i] = uint8_t(0x8E + i % 0x70);
            if (at < len) t[at] = '\n';
            EXPECT_EQ(ZorAbnfLineStop(t.data(), len), at) << "len " << len << " at " << at;
        }
    }
}

}  // namespace
