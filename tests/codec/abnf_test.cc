// The scanner: reads and their position rules, token look-ups, numbers that must not wrap,
// lines and escapes, save and rewind, writing mode, handles and module registration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_tables.h"
#include "zor_abnf.h"
#include "zor_dbuf.h"
#include "zor_regmod.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;

// Checks the ABNF scanner by reading short texts and comparing the result, the value read and the
// cursor. The fixture loads the character classes and a few tokens, and Scan points its one
// message at a fresh copy of the text. Most cases sit in tables whose rows give the text, the
// expected result and the bytes consumed; outputs start as sentinels, so a failed read that writes
// is seen. Later tests cover writing into a dynamic buffer, handles after deletion, and which
// memory functions serve each block.
const uint8_t *U8(const char *s) { return reinterpret_cast<const uint8_t *>(s); }
// Goes by the length alone, as a scanned string points into the text and has no NUL at its end.
std::string Str(const ZorAbnfStr &s) { return std::string(reinterpret_cast<const char *>(s.pucData), s.ulLen); }

// A scanner over an exactly sized copy of the text (so a read past the end is caught), with the
// codec's class table and a few tokens under two types.
class AbnfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the creates below allocate through the registered memory functions
        // and fail without them.
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        m_ulCharset = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
        ASSERT_NE(m_ulCharset, 0u);
        ASSERT_EQ(ZorAbnfChrsetCopy(m_ulCharset, HttpCharClassTable.data(), 256), 0u);
        // Room for eight tokens; kTokens uses six, so a longer list may need a larger number here.
        m_ulMgr = ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, 8);
        ASSERT_NE(m_ulMgr, 0u);
        for (const auto &t : kTokens) {
            ASSERT_EQ(ZorAbnfTknAdd(m_ulMgr, t.type, ZorAbnfStr{U8(t.text), uint32_t(strlen(t.text))}, t.id), 0u);
        }
    }
    void TearDown() override {
        // EXPECT and not ASSERT, so that the character set is deleted even when this fails.
        EXPECT_EQ(ZorAbnfTknMgrDelete(m_ulMgr), 0u);
        EXPECT_EQ(ZorAbnfChrsetDelete(m_ulCharset), 0u);
    }

    // Returns the same m_msg each time. A reference from an earlier call therefore stays good and
    // sees the new text, but strings read before point into bytes that have been replaced.
    ZorAbnfMsg &Scan(const std::string &text, uint32_t mask = HTTP_MASK_TOKEN) {
        m_text.assign(text.begin(), text.end());
        // Asks for an allocation that ends with the last byte, so that a memory checker can see a
        // read past it.
        m_text.shrink_to_fit();
        ZorAbnfStr st{m_text.empty() ? nullptr : m_text.data(), uint32_t(m_text.size())};
        EXPECT_EQ(ZorAbnfMsgInit(&m_msg, &g_stHttpCodecAbnfPreds, st, nullptr, ZOR_ABNF_MODE_READ), 0u);
        ZorAbnfSetRead(&m_msg, m_ulCharset, mask);
        ZorAbnfSetTkn(&m_msg, m_ulMgr, 0);
        return m_msg;
    }
    // begin <= mark <= cursor <= end after every operation.
    static void ExpectInvariant(const ZorAbnfMsg &m) {
        EXPECT_LE(m.pucBegin, m.pucMark);
        EXPECT_LE(m.pucMark, m.pucCursor);
        EXPECT_LE(m.pucCursor, m.pucEnd);
        EXPECT_EQ(ZorAbnfLength(&m), ZorAbnfOffset(&m) + ZorAbnfLeft(&m));
    }

    struct Token {
        uint32_t type;
        const char *text;
        uint32_t id;
    };
    // "close" stands under type 6 only and "Nov" under type 1, to show that a look-up stays within
    // one type. The two Content- names share a long prefix, so matching by prefix would show up.
    static constexpr Token kTokens[] = {
        {0, "Content-Length", 7}, {0, "Content-Location", 8}, {0, "TE", 39},
        {6, "close", 2},          {6, "keep-alive", 3},       {1, "Nov", 11},
    };

    uint32_t m_ulCharset = 0;
    uint32_t m_ulMgr = 0;
    // Owns the bytes m_msg points into, so it must not change while a scan goes on.
    std::vector<uint8_t> m_text;
    ZorAbnfMsg m_msg{};
};

// ---- tokens ----

struct TknCase {
    // An id of 0xAAAA in a row means that the read failed and left the output alone.
    const char *text;
    uint32_t type;
    uint32_t mask;
    uint32_t ret;
    uint32_t id;
    uint32_t consumed;
};

// The run is read to its end and only then looked up: "Content-Len" consumes 11 bytes and gives
// ZOR_ABNF_TKN_NONE with result 0. An unknown name is thus a success, and only an empty run is
// NOMATCH.
TEST_F(AbnfTest, TokenIsLookedUpWholeIgnoringCase) {
    const TknCase cases[] = {
        {"Content-Length: 5", 0, HTTP_MASK_TOKEN, 0, 7, 14},
        {"content-LENGTH:", 0, HTTP_MASK_TOKEN, 0, 7, 14},
        {"CONTENT-LOCATION", 0, HTTP_MASK_TOKEN, 0, 8, 16},
        {"Content-Len: x", 0, HTTP_MASK_TOKEN, 0, ZOR_ABNF_TKN_NONE, 11},
        {"Content-Lengths:", 0, HTTP_MASK_TOKEN, 0, ZOR_ABNF_TKN_NONE, 15},
        {"te:", 0, HTTP_MASK_TOKEN, 0, 39, 2},
        {"Keep-Alive, close", 6, HTTP_MASK_TOKEN, 0, 3, 10},
        {"close", 0, HTTP_MASK_TOKEN, 0, ZOR_ABNF_TKN_NONE, 5},  // held under another type
        {"nov-94", 1, HTTP_MASK_ALPHA, 0, 11, 3},
        {": x", 0, HTTP_MASK_TOKEN, ZOR_ABNF_ERR_NOMATCH, 0xAAAA, 0},
        {"", 0, HTTP_MASK_TOKEN, ZOR_ABNF_ERR_NOMATCH, 0xAAAA, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ZorAbnfMsg &m = Scan(c.text, c.mask);
        ZorAbnfSetTkn(&m, m_ulMgr, c.type);
        uint32_t id = 0xAAAA;
        EXPECT_EQ(ZorAbnfGetTkn(&m, &id), c.ret);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(ZorAbnfPos(&m), c.consumed);
        ZorAbnfStr s{};
        ASSERT_EQ(ZorAbnfGetScannedStr(&m, &s), 0u);
        // The scanned text keeps the case it was sent in, even though the look-up ignores case.
        EXPECT_EQ(Str(s), std::string(c.text, c.consumed));  // as written
        ExpectInvariant(m);
    }
}

TEST_F(AbnfTest, TokenReadIgnoresEscapesAndNeedsItsHandles) {
    ZorAbnfMsg &m = Scan("ab\\cd");
    ZorAbnfSetEscape(&m, 1, '\\', HTTP_MASK_BSLASH_FOLLOW);
    uint32_t id = 0;
    ASSERT_EQ(ZorAbnfGetTkn(&m, &id), 0u);
    // Stops before the backslash although escapes are switched on; ZorAbnfGetStr would have to
    // decide about the pair, a token read doesn't.
    EXPECT_EQ(ZorAbnfOffset(&m), 2u);

    Scan("abc");
    ZorAbnfSetTkn(&m, m_ulMgr + 1, 0);  // no such manager
    EXPECT_EQ(ZorAbnfGetTkn(&m, &id), uint32_t(ZOR_ABNF_ERR_HANDLE));
    ZorAbnfSetTkn(&m, m_ulMgr, 0);
    // Handle 0 names no character set. A valid token manager doesn't help, as the run can't be
    // measured without the classes.
    ZorAbnfSetRead(&m, 0, HTTP_MASK_TOKEN);
    EXPECT_EQ(ZorAbnfGetTkn(&m, &id), uint32_t(ZOR_ABNF_ERR_HANDLE));
    EXPECT_EQ(ZorAbnfPos(&m), 0u);
}

// ---- numbers: overflow fails and consumes nothing ----

enum class Num { Uc, Us, Ul, XUl };
// value is compared only when ret is 0; on failure the sentinel must still be there.
struct NumCase {
    Num kind;
    const char *text;
    uint32_t ret;
    uint32_t value;
    uint32_t consumed;
};

// Reads into a T that starts as a sentinel; gives the value read and the sentinel.
template <typename T>
uint32_t ReadNumber(uint32_t (*read)(ZorAbnfMsg *, T *), ZorAbnfMsg *m, uint32_t *value,
                    uint32_t *sentinel) {
    // The cast cuts the sentinel to the type's width, 0xA5 for 8 bits and 0xA5A5 for 16. It is
    // handed back so that the caller compares with the cut value.
    T v = static_cast<T>(0xA5A5A5A5u);
    *sentinel = v;
    const uint32_t ret = read(m, &v);
    *value = v;
    return ret;
}

// The value decides and not the number of digits: "0001" reads as 1 in 8 bits and 21 digits read
// as 12, while "256" and "1000" overflow. An overflow leaves the cursor before the first digit, so
// the text can still be read another way.
TEST_F(AbnfTest, NumbersFailOnOverflowAndConsumeNothing) {
    constexpr uint32_t kOver = ZOR_ABNF_ERR_OVERFLOW;
    constexpr uint32_t kNo = ZOR_ABNF_ERR_NOMATCH;
    const NumCase cases[] = {
        {Num::Uc, "255.1", 0, 255, 3},       {Num::Uc, "256.1", kOver, 0, 0},
        {Num::Uc, "0001", 0, 1, 4},          {Num::Uc, "1000", kOver, 0, 0},
        {Num::Uc, "x1", kNo, 0, 0},          {Num::Uc, "", kNo, 0, 0},
        {Num::Us, "65535", 0, 65535, 5},     {Num::Us, "65536", kOver, 0, 0},
        {Num::Us, "8080/", 0, 8080, 4},      {Num::Us, "-1", kNo, 0, 0},
        {Num::Ul, "4294967295", 0, 4294967295u, 10},
        {Num::Ul, "4294967296", kOver, 0, 0}, {Num::Ul, "99999999999", kOver, 0, 0},
        {Num::Ul, "000000000000000000012\r\n", 0, 12, 21},
        {Num::XUl, "ffffffff", 0, 0xFFFFFFFFu, 8}, {Num::XUl, "FFFFFFFF", 0, 0xFFFFFFFFu, 8},
        {Num::XUl, "100000000", kOver, 0, 0},     {Num::XUl, "00000001a;ext", 0, 0x1A, 9},
        {Num::XUl, "g", kNo, 0, 0},               {Num::XUl, "0\r\n", 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ZorAbnfMsg &m = Scan(c.text);
        uint32_t value = 0;
        uint32_t untouched = 0;
        uint32_t ret = 0;
        switch (c.kind) {
            case Num::Uc: ret = ReadNumber<uint8_t>(ZorAbnfGetUcDigit, &m, &value, &untouched); break;
            case Num::Us: ret = ReadNumber<uint16_t>(ZorAbnfGetUsDigit, &m, &value, &untouched); break;
            case Num::Ul: ret = ReadNumber<uint32_t>(ZorAbnfGetUlDigit, &m, &value, &untouched); break;
            case Num::XUl: ret = ReadNumber<uint32_t>(ZorAbnfGetXUlDigit, &m, &value, &untouched); break;
        }
        EXPECT_EQ(ret, c.ret);
        EXPECT_EQ(value, ret == 0 ? c.value : untouched);  // a failed read writes nothing
        EXPECT_EQ(ZorAbnfPos(&m), c.consumed);
        ExpectInvariant(m);
    }
}

struct Ip4Case {
    const char *text;
    bool ok;
    uint8_t addr[4];
    uint32_t consumed;
};

TEST_F(AbnfTest, DottedIpv4ReadsAsInetPtonAndStopsBeforeHostNames) {
    const Ip4Case cases[] = {
        {"192.168.0.1:80", true, {192, 168, 0, 1}, 11},
        {"0.0.0.0", true, {0, 0, 0, 0}, 7},
        {"255.255.255.255]", true, {255, 255, 255, 255}, 15},
        {"10.0.0.1/path", true, {10, 0, 0, 1}, 8},
        {"256.1.1.1", false, {}, 0},
        {"1.2.3", false, {}, 0},
        {"1.2.3.", false, {}, 0},
        {"1..2.3", false, {}, 0},
        {"01.2.3.4", false, {}, 0},    // a leading zero: not an address
        {"1.2.3.1234", false, {}, 0},  // four digits
        {"1.2.3.4.5", false, {}, 0},   // a longer name
        {"1.2.3.4a", false, {}, 0},
        {"1.2.3.4-x", false, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ZorAbnfMsg &m = Scan(c.text);
        uint8_t addr[4] = {9, 9, 9, 9};
        EXPECT_EQ(ZorAbnfGetIpV4(&m, addr) == 0, c.ok);
        const uint8_t untouched[4] = {9, 9, 9, 9};
        EXPECT_EQ(std::memcmp(addr, c.ok ? c.addr : untouched, 4), 0);
        EXPECT_EQ(ZorAbnfPos(&m), c.consumed);
    }
}

// ---- runs and escapes ----

struct RunCase {
    // Holds the text with its length because strlen would stop at the NUL in one of the rows.
    const char *text;
    size_t textLen;  // texts with NUL bytes
    uint32_t mask;
    uint32_t escape;
    uint8_t escChr;
    uint32_t follow;
    uint32_t runLen;
};

// In "/a%2Fb c" the escape counts as three bytes, so the run is 1 + 1 + 3 + 1 = 6 and ends at the
// space. In "/a%2Gb" and "/a%2" the escape is broken or cut short, and the run ends before the '%'
// at 2.
TEST_F(AbnfTest, RunTakesEscapesOnlyWhereTheyAreQuotedPairs) {
    const RunCase cases[] = {
        {"/a%2Fb c", 8, HTTP_MASK_PATH, 1, '%', HTTP_MASK_PCT_FOLLOW, 6},
        {"/a%2Gb", 6, HTTP_MASK_PATH, 1, '%', HTTP_MASK_PCT_FOLLOW, 2},  // '%' only as an escape
        {"/a%2", 4, HTTP_MASK_PATH, 1, '%', HTTP_MASK_PCT_FOLLOW, 2},
        {"ab\\\"cd\" x", 9, HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 6},
        {"ab\\\"cd\" x", 9, HTTP_MASK_QDTEXT, 0, '\\', HTTP_MASK_BSLASH_FOLLOW, 2},  // flag off
        {"a\\\tb\"", 5, HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 4},
        {"a\\\x80" "b\"", 5, HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 4},  // obs-text
        {"a\\\r\nb\"", 6, HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 1},  // no CR
        {"a\\\nb\"", 5, HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 1},     // no LF
        {"a\\\0b\"", 5, HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 1},     // no NUL
        {"a\\\x7F" "b", 4, HTTP_MASK_QDTEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 1},  // no DEL
        {"ab\\\r\nX", 6, HTTP_MASK_TEXT, 1, '\\', HTTP_MASK_BSLASH_FOLLOW, 3},  // stops at CR
        {"x y\t", 4, HTTP_MASK_TEXT, 1, '%', HTTP_MASK_PCT_FOLLOW, 3},            // TEXT has no HT
        {"", 0, HTTP_MASK_TEXT, 0, 0, 0, 0},                                      // empty at end
        {";x", 2, HTTP_MASK_TOKEN, 0, 0, 0, 0},                                   // empty run
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text, c.textLen)));
        ZorAbnfMsg &m = Scan(std::string(c.text, c.textLen), c.mask);
        ZorAbnfSetEscape(&m, c.escape, c.escChr, c.follow);
        ZorAbnfStr s{};
        // An empty run is a success of length 0 here, unlike a token read, so callers that need at
        // least one character must check the length.
        ASSERT_EQ(ZorAbnfGetStr(&m, &s), 0u);
        EXPECT_EQ(s.ulLen, c.runLen);
        EXPECT_EQ(ZorAbnfOffset(&m), c.runLen);
        ExpectInvariant(m);
    }
}

// ---- single characters, strings, line ends ----

TEST_F(AbnfTest, ExpectsConsumeOrLeaveTheCursor) {
    ZorAbnfMsg &m = Scan("Http/1.1 a");
    EXPECT_EQ(ZorAbnfExpectStr(&m, U8("HTTP/"), 5, ZOR_ABNF_EXACT), uint32_t(ZOR_ABNF_ERR_NOMATCH));
    EXPECT_EQ(ZorAbnfPos(&m), 0u);
    EXPECT_EQ(ZorAbnfTryExpectStr(&m, U8("HTTP/"), 5, ZOR_ABNF_ANYCASE), 0u);
    // Still 5 because the Try call left the mark at the start of the text.
    EXPECT_EQ(ZorAbnfOffset(&m), 5u);
    EXPECT_EQ(ZorAbnfExpectChr(&m, '2', ZOR_ABNF_EXACT), uint32_t(ZOR_ABNF_ERR_NOMATCH));
    EXPECT_EQ(ZorAbnfOffset(&m), 0u);  // committed, nothing consumed
    EXPECT_EQ(ZorAbnfExpectChr(&m, '1', ZOR_ABNF_EXACT), 0u);
    EXPECT_EQ(ZorAbnfTryExpectChr(&m, '.', ZOR_ABNF_EXACT), 0u);
    // 7 is no comparison mode. It is refused as a parameter error before the character counts,
    // although '1' is next.
    EXPECT_EQ(ZorAbnfExpectChr(&m, '1', 7), uint32_t(ZOR_ABNF_ERR_PARAM));
    EXPECT_EQ(ZorAbnfExpectStr(&m, U8("1 a!"), 4, ZOR_ABNF_EXACT), uint32_t(ZOR_ABNF_ERR_NOMATCH));  // past the end
    EXPECT_EQ(ZorAbnfExpectStr(&m, U8("1 A"), 3, ZOR_ABNF_ANYCASE), 0u);
    // At the end of the text this is a plain NOMATCH; nothing past the end is read.
    EXPECT_EQ(ZorAbnfTryExpectChr(&m, 'x', ZOR_ABNF_ANYCASE), uint32_t(ZOR_ABNF_ERR_NOMATCH));
    EXPECT_EQ(ZorAbnfLeft(&m), 0u);
    ExpectInvariant(m);
}

struct EolCase {
    const char *text;
    uint32_t ret;
    uint32_t consumed;
};

// CR LF followed by a space or a tab is a folded line and no line end. CR LF at the very end of
// the text counts as one, since nothing after it says otherwise.
TEST_F(AbnfTest, EndOfLineIsCrLfNotFollowedByWhiteSpace) {
    const EolCase cases[] = {
        {"\r\nX", 0, 2}, {"\r\n", 0, 2}, {"\r\n X", ZOR_ABNF_ERR_NOMATCH, 0},
        {"\r\n\tX", ZOR_ABNF_ERR_NOMATCH, 0}, {"\rX", ZOR_ABNF_ERR_NOMATCH, 0},
        {"\n", ZOR_ABNF_ERR_NOMATCH, 0}, {"", ZOR_ABNF_ERR_NOMATCH, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        ZorAbnfMsg &m = Scan(c.text);
        EXPECT_EQ(ZorAbnfExpectEol(&m), c.ret);
        EXPECT_EQ(ZorAbnfPos(&m), c.consumed);
        // The text is loaded again because a successful first call has consumed the line end.
        Scan(c.text);
        EXPECT_EQ(ZorAbnfTryExpectEol(&m), c.ret);
        EXPECT_EQ(ZorAbnfPos(&m), c.consumed);
    }
}

TEST_F(AbnfTest, LinearWhiteSpaceOneFoldPerCall) {
    ZorAbnfMsg &m = Scan(" \t\r\n \r\n\tx");
    std::vector<uint32_t> offsets;
    // Every call starts a new scanned part, so the offset is what that call took: space, tab, CR
    // LF and space make 5, CR LF and tab make 3, and 0 at the x ends the loop.
    do {
        ASSERT_EQ(ZorAbnfIgnLWS(&m), 0u);
        offsets.push_back(ZorAbnfOffset(&m));
    } while (ZorAbnfOffset(&m) != 0);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{5, 3, 0}));
    EXPECT_EQ(ZorAbnfPos(&m), 8u);

    Scan("  \r\nNext");  // white space before a real line end is skipped, the end stays
    ZorAbnfSkipLWS(&m);
    EXPECT_EQ(ZorAbnfPos(&m), 2u);
    EXPECT_EQ(ZorAbnfExpectEol(&m), 0u);

    Scan(" \t x");
    EXPECT_EQ(ZorAbnfIgnWS(&m), 0u);
    EXPECT_EQ(ZorAbnfPos(&m), 3u);
    Scan("");
    // Skipping on an empty text must come back at once, as a call that takes nothing ends the run.
    ZorAbnfSkipLWS(&m);
    EXPECT_EQ(ZorAbnfIgnWS(&m), 0u);
    ExpectInvariant(m);
}

struct LineCase {
    const char *text;
    size_t textLen;
    bool ok;
    uint32_t lineLen;
};

// In "a\r\n b\r\nN" the fold belongs to the line, which is 5 bytes long with the CR LF inside it.
// A text with no line end yet fails like a broken one.
TEST_F(AbnfTest, GetLineStopsAtItsOwnLineEndAndRefusesBrokenLines) {
    const LineCase cases[] = {
        {"abc\r\nNext", 9, true, 3},
        {"a\r\n b\r\nN", 8, true, 5},  // a folded line goes on
        {"\r\nX", 3, true, 0},
        {"a\\\r\nb", 6, true, 2},  // escapes are ignored
        {"abc", 3, false, 0},
        {"abc\r", 4, false, 0},
        {"a\rb\r\n", 5, false, 0},   // bare CR
        {"a\nb\r\n", 5, false, 0},   // bare LF
        {"a\0b\r\n", 5, false, 0},   // NUL
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text, c.textLen)));
        ZorAbnfMsg &m = Scan(std::string(c.text, c.textLen), HTTP_MASK_TEXT);
        ZorAbnfSetEscape(&m, 1, '\\', HTTP_MASK_BSLASH_FOLLOW);
        ZorAbnfStr s{};
        EXPECT_EQ(ZorAbnfGetLine(&m, &s) == 0, c.ok);
        if (!c.ok) {
            // Nothing is consumed on failure, so the line can be read again once more bytes are
            // there.
            EXPECT_EQ(ZorAbnfPos(&m), 0u);
            continue;
        }
        EXPECT_EQ(s.ulLen, c.lineLen);
        EXPECT_EQ(s.pucData, m_text.data());
        // The line end is found but not stepped over: its length waits in ucEolLen until
        // ZorAbnfStepEol moves the cursor by it, which is why the position then is the line's
        // length plus 2.
        EXPECT_EQ(m.ucEolLen, 2u);
        EXPECT_EQ(ZorAbnfStepEol(&m), 2u);
        EXPECT_EQ(ZorAbnfPos(&m), c.lineLen + 2);
        EXPECT_EQ(ZorAbnfOffset(&m), c.lineLen + 2);
        ExpectInvariant(m);
    }
}

// ---- position helpers ----

TEST_F(AbnfTest, SaveRewindConsumeAndPositions) {
    ZorAbnfMsg &m = Scan("Host: a\r\nrest");
    uint32_t id = 0;
    ASSERT_EQ(ZorAbnfGetTkn(&m, &id), 0u);
    ZorAbnfSave save{};
    // Saved with the token "Host" scanned, so going back must restore the mark as well as the
    // cursor.
    ZorAbnfSavePos(&m, &save);
    ASSERT_EQ(ZorAbnfExpectChr(&m, ':', ZOR_ABNF_EXACT), 0u);
    ZorAbnfStr line{};
    ASSERT_EQ(ZorAbnfGetLine(&m, &line), 0u);
    EXPECT_EQ(Str(line), " a");
    ASSERT_EQ(ZorAbnfRewind(&m, &save), 0u);
    EXPECT_EQ(m.ucEolLen, 0u);  // the pending line end goes with the rewind
    ZorAbnfStr scanned{};
    ASSERT_EQ(ZorAbnfGetScannedStr(&m, &scanned), 0u);
    // Were only the cursor restored, the scanned text here would not be the token again.
    EXPECT_EQ(Str(scanned), "Host");

    ZorAbnfSave foreign{U8("elsewhere"), U8("elsewhere")};
    // The saved pointers lie outside this message's text. The rewind refuses them and leaves the
    // position at 4.
    EXPECT_NE(ZorAbnfRewind(&m, &foreign), 0u);
    EXPECT_EQ(ZorAbnfPos(&m), 4u);

    EXPECT_EQ(ZorAbnfConsume(&m, 5), 0u);  // ": a\r\n"
    EXPECT_EQ(ZorAbnfOffset(&m), 0u);
    EXPECT_EQ(ZorAbnfPos(&m), 9u);
    // Consuming moves the start of the text, so 4 of the 13 bytes remain as its length, while the
    // position still counts all 9 from the first byte.
    EXPECT_EQ(ZorAbnfLength(&m), 4u);
    // Only 4 bytes are left; asking for 5 takes none of them.
    EXPECT_NE(ZorAbnfConsume(&m, 5), 0u);
    EXPECT_EQ(ZorAbnfPos(&m), 9u);
    uint8_t c = 0;
    // The index counts from the cursor: 3 is the last byte of "rest", and 4 lies past the end and
    // gives 0.
    EXPECT_EQ(ZorAbnfPeek(&m, 3, &c), 1u);
    EXPECT_EQ(c, 't');
    EXPECT_EQ(ZorAbnfPeek(&m, 4, &c), 0u);
    ZorAbnfStr rest{};
    ASSERT_EQ(ZorAbnfGetScanningStr(&m, &rest), 0u);
    EXPECT_EQ(Str(rest), "rest");
    EXPECT_EQ(ZorAbnfPos(&m), 9u);
    ExpectInvariant(m);
}

// ---- set-up and writing mode ----

TEST_F(AbnfTest, InitRefusesWhatItCannotScan) {
    ZorAbnfMsg m{};
    // The middle function is missing. Each of the three is needed, even for a text without
    // escapes.
    const ZorAbnfPredFuncs noEsc = {HttpCodecIsEol, nullptr, HttpCodecIsLws};
    const ZorAbnfStr text{U8("x"), 1};
    EXPECT_NE(ZorAbnfMsgInit(&m, nullptr, text, nullptr, ZOR_ABNF_MODE_READ), 0u);
    EXPECT_NE(ZorAbnfMsgInit(&m, &noEsc, text, nullptr, ZOR_ABNF_MODE_READ), 0u);
    EXPECT_NE(ZorAbnfMsgInit(&m, &g_stHttpCodecAbnfPreds, ZorAbnfStr{nullptr, 3}, nullptr, ZOR_ABNF_MODE_READ), 0u);
    EXPECT_NE(ZorAbnfMsgInit(&m, &g_stHttpCodecAbnfPreds, text, nullptr, 2), 0u);
    // Writing needs a buffer to append to; without one the set-up fails and not the first write.
    EXPECT_NE(ZorAbnfMsgInit(&m, &g_stHttpCodecAbnfPreds, ZorAbnfStr{nullptr, 0}, nullptr, ZOR_ABNF_MODE_WRITE), 0u);
    int fakeBuf = 0;
    EXPECT_NE(ZorAbnfMsgInit(&m, &g_stHttpCodecAbnfPreds, text, &fakeBuf, ZOR_ABNF_MODE_WRITE), 0u);
    // A null pointer is fine when the length is 0: reading an empty text is allowed.
    EXPECT_EQ(ZorAbnfMsgInit(&m, &g_stHttpCodecAbnfPreds, ZorAbnfStr{nullptr, 0}, nullptr, ZOR_ABNF_MODE_READ), 0u);
    EXPECT_EQ(ZorAbnfLeft(&m), 0u);
}

TEST_F(AbnfTest, WritingModeAppendsNumbersBetweenTheCallersBytes) {
    ZorDbufHdl h = nullptr;
    ASSERT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 1024, &h), 0u);
    ZorAbnfMsg m{};
    ASSERT_EQ(ZorAbnfMsgInit(&m, &g_stHttpCodecAbnfPreds, ZorAbnfStr{nullptr, 0}, h, ZOR_ABNF_MODE_WRITE), 0u);
    EXPECT_EQ(ZorAbnfGetDbuf(&m), h);
    EXPECT_EQ(ZorAbnfAddUcDigit(&m, 0), 0u);
    // The bars go straight into the buffer and the numbers through the scanner. The order of the
    // result shows that both append at the same end.
    EXPECT_EQ(ZorDbufPstAddD(h, '|'), 0u);
    EXPECT_EQ(ZorAbnfAddUcDigit(&m, 255), 0u);
    EXPECT_EQ(ZorDbufPstAddD(h, '|'), 0u);
    EXPECT_EQ(ZorAbnfAddUsDigit(&m, 65535), 0u);
    EXPECT_EQ(ZorDbufPstAddD(h, '|'), 0u);
    EXPECT_EQ(ZorAbnfAddUlDigit(&m, 4294967295u), 0u);
    EXPECT_EQ(ZorDbufPstAddD(h, '|'), 0u);
    // Hexadecimal comes out in lower case and without leading zeros, as the expected string shows.
    EXPECT_EQ(ZorAbnfAddXUlDigit(&m, 0xABCDEF01u), 0u);
    EXPECT_EQ(ZorDbufPstAddD(h, '|'), 0u);
    EXPECT_EQ(ZorAbnfAddXUlDigit(&m, 0), 0u);
    uint32_t v = 0;
    EXPECT_EQ(ZorAbnfGetUlDigit(&m, &v), uint32_t(ZOR_ABNF_ERR_MODE));
    // Makes the next append fail. The 7 must be reported as not written and is missing from the
    // text checked below.
    ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, 1);  // a refused append is the writer's failure
    EXPECT_NE(ZorAbnfAddUlDigit(&m, 7), 0u);
    uint8_t *p = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(ZorDbufGetData(h, &p, &len), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p), len), "0|255|65535|4294967295|abcdef01|0");
    // The data taken with ZorDbufGetData is given back before the buffer is deleted.
    EXPECT_EQ(ZorDbufReleaseData(h, p), 0u);
    EXPECT_EQ(ZorDbufDelete(h), 0u);

    ZorAbnfMsg &r = Scan("1");
    EXPECT_EQ(ZorAbnfAddUlDigit(&r, 1), uint32_t(ZOR_ABNF_ERR_MODE));
}

TEST_F(AbnfTest, ComparisonsExactAndIgnoringCase) {
    EXPECT_EQ(ZorAbnfFuncStrncmp("GET", "GET", 3), 0u);
    EXPECT_NE(ZorAbnfFuncStrncmp("GET", "get", 3), 0u);
    EXPECT_EQ(ZorAbnfFuncStrnicmp("HtTp", "http", 4), 0u);
    EXPECT_NE(ZorAbnfFuncStrnicmp("http", "htt[", 4), 0u);  // '[' is not a letter
    // These two bytes differ in just the bit that sets ASCII capitals apart from small letters, so
    // folding by that bit alone would call them equal.
    EXPECT_NE(ZorAbnfFuncStrnicmp("\xC0", "\xE0", 1), 0u);   // ASCII letters only
    EXPECT_EQ(ZorAbnfFuncStrnicmp(nullptr, nullptr, 0), 0u);
    // A null string is no match when there is a length to compare, while two nulls of length 0
    // above are equal.
    EXPECT_NE(ZorAbnfFuncStrnicmp(nullptr, "a", 1), 0u);
}

// ---- handles ----

TEST_F(AbnfTest, CharsetHandlesAreCheckedAndNotReused) {
    // Creation answers 0 on failure, so 0 can never be a good handle.
    EXPECT_EQ(ZorAbnfChrsetCreate(2, 0), 0u);
    EXPECT_EQ(ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 1), 0u);
    const uint32_t cs = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
    ASSERT_NE(cs, 0u);
    EXPECT_EQ(ZorAbnfChrsetFind(cs, 'a', 0xFFFFFFFFu), 0u);  // empty until loaded
    // The table has to be given with exactly 256 entries, one for each byte value; a shorter one
    // is refused and not copied in part.
    EXPECT_EQ(ZorAbnfChrsetCopy(cs, HttpCharClassTable.data(), 255), 1u);
    EXPECT_EQ(ZorAbnfChrsetCopy(cs, nullptr, 256), 1u);
    EXPECT_EQ(ZorAbnfChrsetCopy(cs, HttpCharClassTable.data(), 256), 0u);
    EXPECT_NE(ZorAbnfChrsetFind(cs, 'a', HTTP_CHR_ALPHA), 0u);
    EXPECT_EQ(ZorAbnfChrsetFind(cs, 'a', HTTP_CHR_DIGIT), 0u);
    ASSERT_EQ(ZorAbnfChrsetDelete(cs), 0u);
    // Looking up through a deleted handle answers "not in the class" and not an error, so a caller
    // can't tell the two apart from this result.
    EXPECT_EQ(ZorAbnfChrsetFind(cs, 'a', HTTP_CHR_ALPHA), 0u);
    EXPECT_NE(ZorAbnfChrsetDelete(cs), 0u);
    EXPECT_EQ(ZorAbnfChrsetCopy(cs, HttpCharClassTable.data(), 256), 1u);
    const uint32_t again = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
    ASSERT_NE(again, 0u);
    // The new set has another id, so a handle kept after deletion can't reach a set made later.
    EXPECT_NE(again, cs);
    EXPECT_EQ(ZorAbnfChrsetDelete(again), 0u);
    EXPECT_EQ(ZorAbnfChrsetFind(0, 'a', HTTP_CHR_ALPHA), 0u);

    // The next allocation fails, and creation must then answer 0.
    FakeHost::Get().FailAllocAt(1);
    EXPECT_EQ(ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0), 0u);
}

TEST_F(AbnfTest, TokenManagerRefusesWhatItCannotHold) {
    EXPECT_EQ(ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, 0, 4), 0u);
    EXPECT_EQ(ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, 0), 0u);
    // 65536 tokens are too many and 0 too few, so the capacity is checked at both ends.
    EXPECT_EQ(ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, 65536), 0u);
    FakeHost::Get().FailAllocAt(1);
    EXPECT_EQ(ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, 2), 0u);

    // Two places only, so the adds below can show which of the refused ones use one up.
    const uint32_t mgr = ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, 2);
    ASSERT_NE(mgr, 0u);
    const ZorAbnfStr basic{U8("Basic"), 5};
    EXPECT_EQ(ZorAbnfTknAdd(mgr, 7, basic, 1), 0u);
    // The same text in other letters is a duplicate within its type, as look-ups ignore case.
    EXPECT_EQ(ZorAbnfTknAdd(mgr, 7, ZorAbnfStr{U8("BASIC"), 5}, 9), uint32_t(ZOR_ABNF_ERR_DUP));
    EXPECT_EQ(ZorAbnfTknAdd(mgr, 7, ZorAbnfStr{U8("x"), 0}, 2), uint32_t(ZOR_ABNF_ERR_PARAM));
    // This id is what a look-up answers for "not found", so no token may carry it.
    EXPECT_EQ(ZorAbnfTknAdd(mgr, 7, ZorAbnfStr{U8("x"), 1}, ZOR_ABNF_TKN_NONE), uint32_t(ZOR_ABNF_ERR_PARAM));
    // Still fits after three refused adds, so a refusal takes no place.
    EXPECT_EQ(ZorAbnfTknAdd(mgr, 5, basic, 3), 0u);  // the same text under another type
    EXPECT_EQ(ZorAbnfTknAdd(mgr, 6, ZorAbnfStr{U8("y"), 1}, 4), uint32_t(ZOR_ABNF_ERR_FULL));
    EXPECT_EQ(ZorAbnfTknFind(mgr, 7, ZorAbnfStr{U8("bAsIc"), 5}), 1u);
    EXPECT_EQ(ZorAbnfTknFind(mgr, 5, basic), 3u);
    EXPECT_EQ(ZorAbnfTknFind(mgr, 7, ZorAbnfStr{U8("Basi"), 4}), ZOR_ABNF_TKN_NONE);
    ASSERT_EQ(ZorAbnfTknMgrDelete(mgr), 0u);
    EXPECT_EQ(ZorAbnfTknFind(mgr, 7, basic), ZOR_ABNF_TKN_NONE);
    EXPECT_NE(ZorAbnfTknAdd(mgr, 7, basic, 1), 0u);
    EXPECT_NE(ZorAbnfTknMgrDelete(mgr), 0u);
}

// ---- module registration ----

int g_hostAllocs = 0;
// Counts blocks handed back, to be compared with g_hostAllocs at the end of the test.
int g_hostFrees = 0;
// Pairs with HostFree through operator new and operator delete; a block of one record must never
// reach the other's free.
void *HostAlloc(uint32_t n) {
    ++g_hostAllocs;
    return ::operator new(n);
}
void HostFree(void *p) {
    ++g_hostFrees;
    ::operator delete(p);
}

TEST_F(AbnfTest, RegisteredRecordServesNewBlocksAndOldBlocksGoBackWhereTheyCameFrom) {
    EXPECT_NE(ZorRegModFunc(nullptr), 0u);
    // A record without a free function is refused, since its blocks could never be given back.
    const ZorModFunc noFree = {HostAlloc, nullptr};
    EXPECT_NE(ZorRegModFunc(&noFree), 0u);

    // The fixture's character set and token manager already hold blocks, so the checks below are
    // relative to this count.
    const size_t fixtureBlocks = FakeHost::Get().LiveCount(HTTP_MID_CORE);
    ZorDbufHdl before = nullptr;  // from the codec's record (the fake host)
    ASSERT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 16, &before), 0u);
    // A buffer is two blocks, its struct and its data.
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CORE), fixtureBlocks + 2);

    g_hostAllocs = g_hostFrees = 0;
    const ZorModFunc host = {HostAlloc, HostFree};
    ASSERT_EQ(ZorRegModFunc(&host), 0u);
    // Registers only when no record is there, so a host that came first stays in charge.
    ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);  // keeps the host's record
    ZorDbufHdl after = nullptr;
    ASSERT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 16, &after), 0u);
    EXPECT_EQ(g_hostAllocs, 2);
    // 100 bytes don't fit into 16, so the buffer needs a new data block. It comes from the host's
    // record, and the old data goes back to the fake host.
    const std::string big(100, 'x');  // grows the old buffer through the new record
    ASSERT_EQ(ZorDbufPstAddMultD(before, big.data(), uint32_t(big.size())), 0u);
    EXPECT_EQ(g_hostAllocs, 3);
    EXPECT_EQ(ZorDbufDelete(before), 0u);  // its struct back to the fake host, its data to the host
    EXPECT_EQ(ZorDbufDelete(after), 0u);
    // One data block from the first buffer and two blocks from the second, as many as were
    // allocated.
    EXPECT_EQ(g_hostFrees, 3);
    EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CORE), fixtureBlocks);

    ZorModFuncTestReset();
    EXPECT_EQ(ZorModFuncIsRegistered(), 0u);
    ZorDbufHdl none = nullptr;
    // With no record there is nothing to allocate from, which is reported as lack of memory.
    EXPECT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 16, &none), uint32_t(ZOR_DBUF_ERR_NOMEM));
    // Puts the codec's record back, so the fixture and the tests that follow have memory functions
    // again.
    ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
    EXPECT_EQ(ZorModFuncIsRegistered(), 1u);
}

}  // namespace
