// Character classes against their definitions, the masks against the characters the decoders
// expect of them, the token tables loaded as a codec context loads them, and the predicates.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "codec_tables.h"
#include "zor_abnf.h"
#include "support/fake_host.h"

namespace {

using zortest::FakeHost;

// std::strchr also matches the terminating NUL, so without the c != 0 test byte 0 would count as a
// member of every set.
bool In(const char *set, int c) { return c != 0 && std::strchr(set, c) != nullptr; }
// The bound at 0x80 comes first so that the current locale cannot add high bytes to the class;
// Alnum, Letter and Digit keep the same bound.
bool Visible(int c) { return c < 0x80 && std::isgraph(c); }
bool Alnum(int c) { return c < 0x80 && std::isalnum(c); }
bool Punct(int c) { return Visible(c) && !Alnum(c); }  // the 32 visible non-alphanumerics

// An entry's position in kClasses is the bit number the test shifts by. Entries must therefore
// stay in bit order, or a definition is compared with another class's bit.
struct ClassDef {
    const char *name;
    // How many of the 256 byte values belong, written out separately from the predicate. HIGH runs
    // from 0x7F to 0xFF, which is 256 - 127 = 129, and TEXT starts at 0x20, which is 256 - 32 =
    // 224.
    uint32_t count;
    std::function<bool(int)> member;
};

// The class definitions as written for this table, one per bit.
const ClassDef kClasses[HTTP_CHR_CLASS_NUM] = {
    {"HIGH", 129, [](int c) { return c >= 0x7F; }},
    {"ALPHA", 52, [](int c) { return c < 0x80 && std::isalpha(c); }},
    {"DIGIT", 10, [](int c) { return c < 0x80 && std::isdigit(c); }},
    {"DQUOTE", 1, [](int c) { return c == '"'; }},
    {"SEPARATOR", 19, [](int c) { return In("\t \"(),/:;<=>?[\\]{}@", c); }},
    {"TKN_MARK", 15, [](int c) { return In("!#$%&'*+-.^_`|~", c); }},
    {"HEXDIG", 22, [](int c) { return c < 0x80 && std::isxdigit(c); }},
    {"RESERVED", 10, [](int c) { return In("$&+,/:;=?@", c); }},
    {"CTEXT_MARK", 30, [](int c) { return c == ' ' || (Punct(c) && !In("()\\", c)); }},
    {"VISIBLE_MARK", 30, [](int c) { return Punct(c) && !In("\"\\", c); }},
    {"SUB_DELIM", 11, [](int c) { return In("!$&'()*+,;=", c); }},
    {"UNRESERVED_MARK", 4, [](int c) { return In("-._~", c); }},
    {"IPV6_MARK", 2, [](int c) { return In(".:", c); }},
    {"SCHEME_MARK", 3, [](int c) { return In("+-.", c); }},
    {"HOST_MARK", 4, [](int c) { return In(".:[]", c); }},
    {"PCHAR_MARK", 13, [](int c) { return In("!$&'()*+,:;=@", c); }},
    {"NON_ALNUM", 66, [](int c) { return c < 0x80 && !Alnum(c); }},
    {"TEXT", 224, [](int c) { return c >= 0x20; }},
    {"PATH_MARK", 3, [](int c) { return In("#*/", c); }},
    {"QUERY_MARK", 3, [](int c) { return In("#/?", c); }},
    {"DOT", 1, [](int c) { return c == '.'; }},
    {"QDTEXT_MARK", 32, [](int c) { return c == ' ' || c == 0x7F || (Punct(c) && !In("\"\\", c)); }},
    {"DQUOTE_EQUAL", 2, [](int c) { return In("\"=", c); }},
    {"BASE64_MARK", 3, [](int c) { return In("+/=", c); }},
    {"COLON", 1, [](int c) { return c == ':'; }},
};

TEST(CharClassTable, EveryBitMatchesItsDefinition) {
    for (uint32_t b = 0; b < HTTP_CHR_CLASS_NUM; ++b) {
        SCOPED_TRACE(kClasses[b].name);
        uint32_t count = 0;
        for (int c = 0; c < 256; ++c) {
            const bool bit = (HttpCharClassTable[c] >> b) & 1u;
            EXPECT_EQ(bit, kClasses[b].member(c)) << "byte 0x" << std::hex << c;
            count += bit ? 1 : 0;
        }
        // A mistake made alike in the table and in the predicate passes the byte-by-byte
        // comparison; it still fails here if it changes the number of members.
        EXPECT_EQ(count, kClasses[b].count);
    }
    // The loop above stops at the last defined class, so a stray higher bit would go unnoticed
    // without this check.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(HttpCharClassTable[c] >> HTTP_CHR_CLASS_NUM, 0u);
    EXPECT_EQ(HttpCharClassTable['\r'], uint32_t(HTTP_CHR_NON_ALNUM));  // controls: class 16 only
    // The whole word is compared, so an extra class fails too. Tab is in the separator set and is
    // a non-alphanumeric below 0x80, but at 0x09 it lies under the 0x20 where TEXT begins.
    EXPECT_EQ(HttpCharClassTable['\t'], uint32_t(HTTP_CHR_SEPARATOR | HTTP_CHR_NON_ALNUM));
}

// Unlike ClassDef, each row carries its own mask, so the order of kMasks has no meaning.
struct MaskDef {
    const char *name;
    uint32_t mask;
    std::function<bool(int)> member;
};

bool Letter(int c) { return c < 0x80 && std::isalpha(c); }
bool Digit(int c) { return c < 0x80 && std::isdigit(c); }
bool LetterOrDigit(int c) { return Letter(c) || Digit(c); }
bool Tchar(int c) { return LetterOrDigit(c) || In("!#$%&'*+-.^_`|~", c); }
// Leaves out '%' and '?'. The query row adds '?' to this set, and the cookie path row adds '%',
// '^', '`' and '|', so a change here moves three masks at once.
bool PathChar(int c) { return LetterOrDigit(c) || In("!#$&'()*+,-./:;=_~@", c); }

// What the decoders rely on each mask to hold, in the words they are written against.
const MaskDef kMasks[] = {
    {"token", HTTP_MASK_TOKEN, Tchar},
    {"letters", HTTP_MASK_ALPHA, Letter},
    {"TEXT", HTTP_MASK_TEXT, [](int c) { return c >= 0x20; }},
    {"host", HTTP_MASK_HOST, [](int c) { return LetterOrDigit(c) || In("!$&'()*+,-.;=_~", c); }},
    {"scheme", HTTP_MASK_SCHEME, [](int c) { return LetterOrDigit(c) || In("+-.", c); }},
    {"path", HTTP_MASK_PATH, PathChar},
    {"query", HTTP_MASK_QUERY, [](int c) { return PathChar(c) || c == '?'; }},
    {"cookie path", HTTP_MASK_COOKIE_PATH, [](int c) { return PathChar(c) || In("%^`|", c); }},
    {"IPv6", HTTP_MASK_IPV6, [](int c) { return (c < 0x80 && std::isxdigit(c)) || In(".:", c); }},
    {"qdtext", HTTP_MASK_QDTEXT,
     [](int c) { return LetterOrDigit(c) || c == ' ' || c == 0x7F || (Punct(c) && !In("\"\\", c)); }},
    {"ctext", HTTP_MASK_CTEXT,
     [](int c) { return LetterOrDigit(c) || c == ' ' || c >= 0x7F || (Punct(c) && !In("()\\", c)); }},
    {"qvalue", HTTP_MASK_QVALUE, [](int c) { return Digit(c) || c == '.'; }},
    {"warn-agent", HTTP_MASK_WARN_AGENT, [](int c) { return Tchar(c) || In("(),;=:[]", c); }},
    {"cache-control extension", HTTP_MASK_CC_EXT, [](int c) { return Tchar(c) || In("\"=", c); }},
    {"base64", HTTP_MASK_BASE64, [](int c) { return LetterOrDigit(c) || In("+/=", c); }},
    {"after %", HTTP_MASK_PCT_FOLLOW, [](int c) { return c < 0x80 && std::isxdigit(c); }},
    {"after backslash", HTTP_MASK_BSLASH_FOLLOW, [](int c) { return c < 0x80; }},
};

// A mask is a union of classes: a byte belongs as soon as it shares one bit with the mask, hence
// the test for non-zero rather than for equality with the mask.
TEST(CharClassTable, MasksHoldTheCharactersTheirReadersExpect) {
    for (const auto &m : kMasks) {
        SCOPED_TRACE(m.name);
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ((HttpCharClassTable[c] & m.mask) != 0, m.member(c)) << "byte 0x" << std::hex << c;
    }
}

// ---- token tables, loaded as a codec context loads them ----

const uint8_t *U8(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

// Expects ASCII text, because std::toupper and std::tolower are defined only for EOF and values an
// unsigned char can hold.
std::string Cased(const char *text, uint32_t len, bool upper) {
    std::string s(text, len);
    for (char &ch : s) ch = static_cast<char>(upper ? std::toupper(ch) : std::tolower(ch));
    return s;
}

// The ZorAbnfStr points into s and carries its length, so nothing is copied here and s has to live
// through the call.
uint32_t Find(uint32_t mgr, uint32_t type, const std::string &s) {
    return ZorAbnfTknFind(mgr, type, ZorAbnfStr{U8(s.data()), uint32_t(s.size())});
}

// Loads two managers: header names go into m_hdr under a single type, keywords into m_gen under
// the type of their group. A keyword lookup therefore needs the right group as well as the right
// text.
class TokenTables : public ::testing::Test {
protected:
    void SetUp() override {
        // Platform memory is registered before either manager is created; the escape test further
        // down keeps the same order for its character set.
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        m_hdr = ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, HTTP_HDR_TKN_NUM);
        m_gen = ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, HTTP_TKN_NUM);
        // Zero means creation failed. A fatal assertion in SetUp makes gtest skip the test body,
        // so no lookup runs against a table that is only partly loaded.
        ASSERT_NE(m_hdr, 0u);
        ASSERT_NE(m_gen, 0u);
        for (const auto &row : g_astHdrTknTbl)
            ASSERT_EQ(ZorAbnfTknAdd(m_hdr, HTTP_TKN_TYPE_HDR, ZorAbnfStr{U8(row.pcTknStr), row.ulTknLen}, row.ulTknId), 0u)
                << row.pcTknStr;
        for (const auto &grp : g_astTknMgrTbl) {
            for (uint32_t r = 0; r < grp.ulNoOfTkn; ++r) {
                const HttpTknRow &row = grp.pstTkn[r];
                ASSERT_EQ(ZorAbnfTknAdd(m_gen, grp.ulTknType, ZorAbnfStr{U8(row.pcTknStr), row.ulTknLen}, row.ulTknId), 0u)
                    << row.pcTknStr;
            }
        }
    }
    void TearDown() override {
        EXPECT_EQ(ZorAbnfTknMgrDelete(m_hdr), 0u);
        EXPECT_EQ(ZorAbnfTknMgrDelete(m_gen), 0u);
    }
    uint32_t m_hdr = 0;
    uint32_t m_gen = 0;
};

TEST_F(TokenTables, EveryHeaderNameLooksUpToItsTypeInAnyCase) {
    for (uint32_t r = 0; r < HTTP_HDR_TKN_NUM; ++r) {
        const HttpHdrTknRow &row = g_astHdrTknTbl[r];
        SCOPED_TRACE(row.pcTknStr);
        // Ids follow the row order with an offset of 2: row 0 has id 2 and row 5 has id 7. A row
        // inserted in the middle shifts the id expected of each later row.
        EXPECT_EQ(row.ulTknId, r + 2);
        EXPECT_EQ(row.ulTknLen, std::strlen(row.pcTknStr));
        EXPECT_EQ(Find(m_hdr, 0, row.pcTknStr), row.ulTknId);
        EXPECT_EQ(Find(m_hdr, 0, Cased(row.pcTknStr, row.ulTknLen, true)), row.ulTknId);
        EXPECT_EQ(Find(m_hdr, 0, Cased(row.pcTknStr, row.ulTknLen, false)), row.ulTknId);
        // A match must cover the whole text; a known name with one more character is unknown.
        EXPECT_EQ(Find(m_hdr, 0, std::string(row.pcTknStr) + "x"), ZOR_ABNF_TKN_NONE);
        // Only the row's own id is ruled out, since a shortened name may be a header in its own
        // right: "Set-Cookie2" without its last character is "Set-Cookie".
        EXPECT_NE(Find(m_hdr, 0, std::string(row.pcTknStr, row.ulTknLen - 1)), row.ulTknId);
        // Compares addresses, so the lookup has to return the table row itself and not an equal
        // copy.
        EXPECT_EQ(HttpCodecGetHdrTknRow(row.ulTknId), &row);
    }
    EXPECT_EQ(Find(m_hdr, 0, "Set-Cookie2"), uint32_t(HTTP_HDR_TYPE_SET_COOKIE2));
    EXPECT_EQ(Find(m_hdr, 0, "X-Forwarded-For"), ZOR_ABNF_TKN_NONE);
    EXPECT_EQ(HttpCodecGetHdrTknRow(HTTP_HDR_TYPE_EXTENSION), nullptr);
    EXPECT_EQ(HttpCodecGetHdrTknRow(HTTP_HDR_TYPE_BUTT), nullptr);
}

TEST_F(TokenTables, KeywordsLookUpUnderTheirOwnGroupOnly) {
    uint32_t rows = 0;
    for (const auto &grp : g_astTknMgrTbl) {
        for (uint32_t r = 0; r < grp.ulNoOfTkn; ++r, ++rows) {
            const HttpTknRow &row = grp.pstTkn[r];
            SCOPED_TRACE(row.pcTknStr);
            EXPECT_EQ(row.ulTknLen, std::strlen(row.pcTknStr));
            EXPECT_EQ(Find(m_gen, grp.ulTknType, Cased(row.pcTknStr, row.ulTknLen, true)), row.ulTknId);
            // Picks the next group, wrapping from the last to the first: with seven groups, type 3
            // gives 3 % 7 + 1 = 4 and type 7 gives 0 + 1 = 1. A keyword added to two neighbouring
            // groups would fail here.
            EXPECT_EQ(Find(m_gen, grp.ulTknType % HTTP_TKN_GRP_NUM + 1, row.pcTknStr), ZOR_ABNF_TKN_NONE);
            EXPECT_EQ(HttpCodecGetTknRow(grp.ulTknType, row.ulTknId), &row);  // by id, not by row
        }
    }
    // The rows of all groups together must equal the constant that SetUp passes when it creates
    // m_gen, so a new keyword needs both changed.
    EXPECT_EQ(rows, HTTP_TKN_NUM);
    EXPECT_STREQ(HttpCodecGetTknRow(HTTP_TKN_GRP_CONNECTION, 2)->pcTknStr, "close");
    EXPECT_STREQ(HttpCodecGetTknRow(HTTP_TKN_GRP_CACHE_CTRL, 13)->pcTknStr, "s-maxage");
    EXPECT_EQ(HttpCodecGetTknRow(HTTP_TKN_GRP_CACHE_CTRL, 1), nullptr);  // extension directive
    // Group types 0 and 8 lie just outside the valid range and give null instead of a row.
    EXPECT_EQ(HttpCodecGetTknRow(0, 1), nullptr);
    EXPECT_EQ(HttpCodecGetTknRow(8, 1), nullptr);
    EXPECT_EQ(Find(m_gen, HTTP_TKN_GRP_AUTH, "md5-SESS"), 9u);
    // Short and long weekday names share one group but keep separate ids, here 7 and 14, so a
    // caller can tell which form was read.
    EXPECT_EQ(Find(m_gen, HTTP_TKN_GRP_WKDAY, "sun"), 7u);
    EXPECT_EQ(Find(m_gen, HTTP_TKN_GRP_WKDAY, "SUNDAY"), 14u);
}

TEST(HeaderPlaceholders, FailSoTheHeaderIsFlaggedOrNotWritten) {
    for (const auto &row : g_astHdrTknTbl) {
        ASSERT_NE(row.pfnDecode, nullptr);
        ASSERT_NE(row.pfnEncode, nullptr);
    }
    // Starts as its own address, merely to be non-null; the null check below then proves that the
    // decoder cleared it.
    void *value = &value;
    const uint32_t dec = HttpDecodeHdrPlaceholder(nullptr, nullptr, &value);
    EXPECT_EQ(HTTP_ERR_KIND(dec), 402u);
    EXPECT_EQ(HTTP_ERR_FILE(dec), 80u);
    EXPECT_EQ(value, nullptr);
    const uint32_t enc = HttpEncodeHdrPlaceholder(nullptr, nullptr, nullptr);
    EXPECT_EQ(HTTP_ERR_KIND(enc), 402u);
    EXPECT_EQ(HTTP_ERR_FILE(enc), 80u);
}

// ---- predicates ----

constexpr uint32_t kUnwritten = 0xA5A5;

struct PredCase {
    const char *text;
    size_t len;
    uint32_t answer;
    uint32_t length;  // kUnwritten: nothing written
};

// CRLF ends a line at the end of the buffer or before a byte that is not a blank, with length 2.
// Before a space or tab it is a fold: the answer is no, yet length 3 is written, covering CRLF and
// the blank. A lone CR, a leading LF or empty input leaves the length untouched.
TEST(Predicates, EndOfLine) {
    const PredCase cases[] = {
        {"\r\n", 2, 1, 2},        {"\r\n a", 4, 0, 3},      {"\r\n\ta", 4, 0, 3},
        {"\r\na", 3, 1, 2},       {"\r", 1, 0, kUnwritten}, {"\ra", 2, 0, kUnwritten},
        {"\n\r", 2, 0, kUnwritten}, {"", 0, 0, kUnwritten},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text, c.len)));
        // Set afresh for each case, so a length left by the previous one cannot pass for a result.
        uint32_t n = kUnwritten;
        EXPECT_EQ(HttpCodecIsEol(U8(c.text), uint32_t(c.len), &n), c.answer);
        EXPECT_EQ(n, c.length);
    }
}

// The length is written even when the answer is no. In "  \r\na" the two blanks count, then a CRLF
// with no blank after it turns the answer to no, leaving 2. Empty input is a yes with length 0.
// After one fold a second CRLF simply ends the run: "\r\n \r\n b" gives yes and 3.
TEST(Predicates, LinearWhiteSpace) {
    const PredCase cases[] = {
        {"  a", 3, 1, 2},          {"\r\n\t\t a", 6, 1, 5}, {" \r\n a", 5, 1, 4},
        {"  \r\na", 5, 0, 2},      {"a", 1, 0, 0},          {"", 0, 1, 0},
        {" \t", 2, 1, 2},          {"\r\n", 2, 0, 0},       {"\r\n \r\n b", 8, 1, 3},  // one fold
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text, c.len)));
        uint32_t n = kUnwritten;
        EXPECT_EQ(HttpCodecIsLws(U8(c.text), uint32_t(c.len), &n), c.answer);
        EXPECT_EQ(n, c.length);
    }
}

// A percent sign needs two following bytes from the mask, a backslash one. The backslash mask
// holds all bytes below 0x80, so it does not explain every row: CR, LF, NUL and 0x7F are refused
// although they are in it, and 0xFF is accepted although it is not. A refusal writes length 0.
TEST(Predicates, EscapeIsAPercentPairOrAQuotedPair) {
    ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
    const uint32_t cs = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
    ASSERT_NE(cs, 0u);
    // Copies one class word per byte value, so the masks in the cases select the same characters
    // as in the table tests above.
    ASSERT_EQ(ZorAbnfChrsetCopy(cs, HttpCharClassTable.data(), 256), 0u);
    struct EscCase {
        const char *text;
        // Given explicitly because the case of a backslash before NUL is two bytes long, where
        // std::strlen would stop at one.
        size_t len;
        uint32_t mask;
        uint32_t answer;
        uint32_t length;
    };
    const EscCase cases[] = {
        {"%2F", 3, HTTP_MASK_PCT_FOLLOW, 1, 3},   {"%2G", 3, HTTP_MASK_PCT_FOLLOW, 0, 0},
        {"%2", 2, HTTP_MASK_PCT_FOLLOW, 0, 0},    {"\\\"", 2, HTTP_MASK_BSLASH_FOLLOW, 1, 2},
        {"\\\t", 2, HTTP_MASK_BSLASH_FOLLOW, 1, 2}, {"\\ ", 2, HTTP_MASK_BSLASH_FOLLOW, 1, 2},
        {"\\\xFF", 2, HTTP_MASK_BSLASH_FOLLOW, 1, 2},  // obs-text
        {"\\\r", 2, HTTP_MASK_BSLASH_FOLLOW, 0, 0}, {"\\\n", 2, HTTP_MASK_BSLASH_FOLLOW, 0, 0},
        {"\\\0", 2, HTTP_MASK_BSLASH_FOLLOW, 0, 0}, {"\\\x7F", 2, HTTP_MASK_BSLASH_FOLLOW, 0, 0},
        {"\\", 1, HTTP_MASK_BSLASH_FOLLOW, 0, 0},   {"\\a", 2, HTTP_MASK_PCT_FOLLOW, 1, 2},
        {"\\g", 2, HTTP_MASK_PCT_FOLLOW, 0, 0},     {"a", 1, HTTP_MASK_BSLASH_FOLLOW, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text, c.len)));
        uint32_t n = kUnwritten;
        EXPECT_EQ(HttpCodecIsEsc(U8(c.text), uint32_t(c.len), cs, c.mask, &n), c.answer);
        EXPECT_EQ(n, c.length);
    }
    EXPECT_EQ(ZorAbnfChrsetDelete(cs), 0u);
}

TEST(Predicates, MissingPointersAreLoggedAndAnsweredNo) {
    uint32_t n = kUnwritten;
    EXPECT_EQ(HttpCodecIsEol(nullptr, 2, &n), 0u);
    EXPECT_EQ(HttpCodecIsEol(U8("\r\n"), 2, nullptr), 0u);
    EXPECT_EQ(HttpCodecIsLws(nullptr, 1, &n), 0u);
    EXPECT_EQ(HttpCodecIsEsc(U8("%41"), 0, 0, HTTP_MASK_PCT_FOLLOW, &n), 0u);
    // One check covers the calls above that were given &n, because n is not reset between them: a
    // rejected call must not write even a zero.
    EXPECT_EQ(n, kUnwritten);
    const FakeHost &f = FakeHost::Get();
    EXPECT_TRUE(f.LogContains("[HTTP] Invalid parameter. FUNC: HttpCodecIsEol ExtInfo: pcBuf=(nil), pulEolLen=0x"));
    // The second HttpCodecIsEol call had a buffer but no length pointer, so its line shows an
    // address where the first shows (nil).
    EXPECT_TRUE(f.LogContains("FUNC: HttpCodecIsEol ExtInfo: pcBuf=0x"));
    EXPECT_TRUE(f.LogContains("[HTTP] Invalid parameter. FUNC: HttpCodecIsLws ExtInfo: pcBuf=(nil), pulLwsLen="));
    EXPECT_TRUE(f.LogContains("[HTTP] Invalid parameter. FUNC: HttpCodecIsEsc ExtInfo: pcBuf=0x"));
    ASSERT_FALSE(f.logs.empty());
    // The newest record comes from the HttpCodecIsEsc call, the last one made, so the calls must
    // keep their order.
    EXPECT_EQ(f.logs.back().level, 2u);
    // The shift drops the low 16 bits, which stay unchecked. What remains is the log module in the
    // upper part and file number 80 in the low byte, the same number the placeholder errors carry.
    EXPECT_EQ(f.logs.back().locId >> 16, (uint32_t(HTTP_LOGMOD_CODEC) << 8) | 80u);
}

}  // namespace
