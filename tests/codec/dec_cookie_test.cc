// Cookie, Set-Cookie and Set-Cookie2 values: one case table (text in, rendered record or kind,
// file and recorded position out), the record details a rendering hides, allocation failures,
// the 2000-item limits, inputs that must stay linear in memory, logs that keep cookie values
// out, and whole messages (a bad value flags only its header; repeated lines merge).
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "dec_val_cookie.h"
#include "codec/value_test_util.h"
#include "fuzz/support/msg_print.h"
#include "dsm_internal.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"

namespace {

using zortest::FakeHost;
using zortest::Str;

// Each number is compared in two places: with the file part of the returned code and with
// ulErrFileId, the file that recorded the position. The two may differ for one failure.
// Port="80,65536" returns kind 411 with file 83, where the port list is read, while the position
// is recorded by file 94.
constexpr uint32_t kFileHdr = 83;   // Cookie, the list loops, the port list
constexpr uint32_t kFileSc2 = 94;   // Set-Cookie2 cookies and attributes
constexpr uint32_t kFileSc = 95;    // Set-Cookie cookies and attributes, shared readers
constexpr uint32_t kFileCommon = 81;
constexpr uint32_t kFileItems = 80;

// Selects both the decoder in Decode and the printed header type in Render. Render treats whatever
// is neither Cookie nor SetCookie as Set-Cookie2, so a new enumerator needs a branch there as well
// as a case in Decode.
enum class Hdr { Cookie, SetCookie, SetCookie2 };

uint32_t Decode(Hdr h, HttpDecodeInfo *di, ZorAbnfMsg *m, void **pp) {
    switch (h) {
        case Hdr::Cookie:
            return HttpDecodeHdrCookie(di, m, pp);
        case Hdr::SetCookie:
            return HttpDecodeHdrSetCookie(di, m, pp);
        case Hdr::SetCookie2:
            return HttpDecodeHdrSetCookie2(di, m, pp);
    }
    // Reached only when h holds a value outside the enum. The result would then read as a success
    // although no decoder ran and *pp was left as the caller set it.
    return 0;
}

// The record as the codec tool prints it, on one line.
std::string Render(Hdr h, const void *p) {
    const uint32_t type = h == Hdr::Cookie      ? HTTP_HDR_TYPE_COOKIE
                          : h == Hdr::SetCookie ? HTTP_HDR_TYPE_SET_COOKIE
                                                : HTTP_HDR_TYPE_SET_COOKIE2;
    return zorfuzz::PrintedValueLine(type, p);
}

// kind decides which of the other fields are looked at. A success row is checked through out and
// rest, which must not be null because they are compared with std::string. A failure row is
// checked through file and errFile, and its empty out and rest are ignored.
struct Case {
    // Becomes the last part of the test name, so it must be unique in the table and use only
    // letters, digits and underscores, as GoogleTest requires of parameter names.
    const char *name;
    Hdr hdr;
    const char *in;
    uint32_t kind;     // 0: success
    uint32_t file;     // file of the code (failure)
    uint32_t errFile;  // file of the recorded position; 0: nothing recorded
    const char *out;   // rendered record (success)
    const char *rest;  // text left for the framework's end-of-line check (success)
};

// The same mistake may end differently under each header, so a row cannot be copied across groups
// unchanged. An empty path is kind 412 in all three groups, but from file 83 for Cookie, 95 for
// Set-Cookie and 94 for Set-Cookie2. A trailing semicolon is 412 for Cookie and 407 for
// Set-Cookie. Letter case matters for $Version and not for Set-Cookie attribute names.
// Version=4294967296 is refused because it is one more than 32 bits can hold.
constexpr Case kCases[] = {
    // ---- Cookie ----
    {"CookieOneValue", Hdr::Cookie, "$Version=1; a=b", 0, 0, 0,
     "version \"1\" | \"a\" = \"b\"", ""},
    {"CookieQuotedVersionAndPath", Hdr::Cookie, "$Version=\"1\"; a=b; $Path=\"/acme\"", 0, 0, 0,
     "version quoted \"1\" | \"a\" = \"b\"; path quoted \"/acme\"", ""},
    {"CookieBlanksAroundEqual", Hdr::Cookie, "$Version = 1 ;a = \"b c\" ; $Domain = .x.org", 0, 0,
     0, "version \"1\" | \"a\" = quoted \"b c\"; domain \".x.org\"", ""},
    {"CookieSemicolonSeparated", Hdr::Cookie, "$Version=1; a=b; c=d", 0, 0, 0,
     "version \"1\" | \"a\" = \"b\" | \"c\" = \"d\"", ""},
    {"CookieCommaSeparated", Hdr::Cookie, "$Version=1, a=b, c=d", 0, 0, 0,
     "version \"1\" | \"a\" = \"b\" | \"c\" = \"d\"", ""},
    // The path ends at ';' and ',': they separate the next parameter and the next cookie value.
    {"CookiePathEndsAtSeparators", Hdr::Cookie,
     "$Version=1; a=b; $Path=/; $Domain=.example.com, c=d; $Path=/x/y:z@w=(1)", 0, 0, 0,
     "version \"1\" | \"a\" = \"b\"; path \"/\"; domain \".example.com\" | "
         "\"c\" = \"d\"; path \"/x/y:z@w=(1)\"", ""},
    {"CookieLaterPathReplaces", Hdr::Cookie, "$Version=1;a=b;$Path=/x;$Path=/y", 0, 0, 0,
     "version \"1\" | \"a\" = \"b\"; path \"/y\"", ""},
    {"CookieNameWithoutValue", Hdr::Cookie, "$Version=1; a; b=c", 0, 0, 0,
     "version \"1\" | \"a\" | \"b\" = \"c\"", ""},
    {"CookieStopsBeforeOtherText", Hdr::Cookie, "$Version=1; a=b x", 0, 0, 0,
     "version \"1\" | \"a\" = \"b\"", "x"},
    {"CookieBrowserLineWithVersion", Hdr::Cookie,
     "$Version=1; a=1; b=2; _ga=GA1.2.3.4; _gid=GA1.2.98765.43210; session=9f8e7d6c5b4a", 0, 0, 0,
     "version \"1\" | \"a\" = \"1\" | \"b\" = \"2\" | \"_ga\" = \"GA1.2.3.4\" | "
         "\"_gid\" = \"GA1.2.98765.43210\" | \"session\" = \"9f8e7d6c5b4a\"", ""},
    // What browsers send today has no $Version: the grammar refuses it.
    {"CookieBrowserLineRefused", Hdr::Cookie,
     "a=1; b=2; _ga=GA1.2.3.4; session=9f8e7d6c5b4a", 410, kFileHdr, kFileHdr, "", ""},
    {"CookieVersionLetterCase", Hdr::Cookie, "$version=1; a=b", 439, kFileHdr, kFileHdr, "", ""},
    {"CookieVersionWithoutEqual", Hdr::Cookie, "$Version 1; a=b", 410, kFileHdr, kFileHdr, "", ""},
    {"CookieVersionWithoutValue", Hdr::Cookie, "$Version=; a=b", 412, kFileCommon, kFileCommon, "",
     ""},
    {"CookieNoValueAfterVersion", Hdr::Cookie, "$Version=1", 402, kFileHdr, kFileHdr, "", ""},
    {"CookieNoSeparatorAfterVersion", Hdr::Cookie, "$Version=1 a=b", 402, kFileHdr, kFileHdr, "",
     ""},
    {"CookieOtherParameter", Hdr::Cookie, "$Version=1; a=b; $Port=80", 439, kFileHdr, kFileHdr, "",
     ""},
    {"CookieEmptyPath", Hdr::Cookie, "$Version=1; a=b; $Path=;c=d", 412, kFileHdr, kFileHdr, "",
     ""},
    {"CookiePathWithoutEqual", Hdr::Cookie, "$Version=1; a=b; $Path /", 410, kFileHdr, kFileHdr,
     "", ""},
    {"CookieDomainWithoutEqual", Hdr::Cookie, "$Version=1; a=b; $Domain", 410, kFileHdr, kFileHdr,
     "", ""},
    {"CookieUnclosedQuotedPath", Hdr::Cookie, "$Version=1; a=b; $Path=\"/x", 410, kFileCommon,
     kFileCommon, "", ""},
    {"CookieTrailingSemicolon", Hdr::Cookie, "$Version=1; a=b;", 412, kFileCommon, kFileCommon, "",
     ""},

    // ---- Set-Cookie ----
    {"SetCookieNoAttributes", Hdr::SetCookie, "a=b", 0, 0, 0, "\"a\" = \"b\"", ""},
    {"SetCookiePathThenSecure", Hdr::SetCookie, "a=b; Path=/; Secure", 0, 0, 0,
     "\"a\" = \"b\"; Path \"/\"; Secure", ""},
    {"SetCookieServerLine", Hdr::SetCookie,
     "sid=31d4d96e407aad42; Max-Age=2592000; Domain=.example.com; Path=/docs; Secure", 0, 0, 0,
     "\"sid\" = \"31d4d96e407aad42\"; Max-Age \"2592000\"; Domain \".example.com\"; "
     "Path \"/docs\"; Secure", ""},
    {"SetCookieAllItsAttributes", Hdr::SetCookie,
     "a=\"b\"; Comment=\"for you\"; Version=1; Path=\"/q r\"", 0, 0, 0,
     "\"a\" = quoted \"b\"; Comment quoted \"for you\"; Version 1; Path quoted \"/q r\"", ""},
    {"SetCookieAttributeNamesAnyCase", Hdr::SetCookie, "a=b; secure; MAX-AGE=0; path=/", 0, 0, 0,
     "\"a\" = \"b\"; Secure; Max-Age \"0\"; Path \"/\"", ""},
    {"SetCookieMaxAgeKeptAsText", Hdr::SetCookie, "a=b; Max-Age=soon", 0, 0, 0,
     "\"a\" = \"b\"; Max-Age \"soon\"", ""},
    {"SetCookieTwoCookies", Hdr::SetCookie, "a=b; Path=/x, c=d; Secure", 0, 0, 0,
     "\"a\" = \"b\"; Path \"/x\" | \"c\" = \"d\"; Secure", ""},
    {"SetCookieBlanksAroundAttributes", Hdr::SetCookie, "a=b ;  Path = /x ; Version = 1", 0, 0, 0,
     "\"a\" = \"b\"; Path \"/x\"; Version 1", ""},
    {"SetCookiePortRefused", Hdr::SetCookie, "a=b; Port=\"80\"", 440, kFileSc, 0, "", ""},
    {"SetCookieDiscardRefused", Hdr::SetCookie, "a=b; Discard", 440, kFileSc, 0, "", ""},
    {"SetCookieCommentURLRefused", Hdr::SetCookie, "a=b; CommentURL=\"http://x/\"", 440, kFileSc, 0,
     "", ""},
    {"SetCookieUnknownAttribute", Hdr::SetCookie, "a=b; HttpOnly", 440, kFileSc, kFileSc, "", ""},
    {"SetCookieSameSiteRefused", Hdr::SetCookie, "a=b; Secure; SameSite=Lax", 440, kFileSc,
     kFileSc, "", ""},
    // A current server's line: Expires and HttpOnly are not in the attribute group.
    {"SetCookieExpiresRefused", Hdr::SetCookie,
     "id=a3fWa; Expires=Thu, 21 Oct 2021 07:28:00 GMT; Secure; HttpOnly", 440, kFileSc, kFileSc,
     "", ""},
    {"SetCookieQuotedVersion", Hdr::SetCookie, "a=b; Version=\"1\"", 430, kFileSc, kFileSc, "", ""},
    {"SetCookieVersionTooLarge", Hdr::SetCookie, "a=b; Version=4294967296", 430, kFileSc, kFileSc,
     "", ""},
    {"SetCookieVersionWithoutEqual", Hdr::SetCookie, "a=b; Version", 410, kFileSc, kFileSc, "", ""},
    {"SetCookiePathWithoutEqual", Hdr::SetCookie, "a=b; Path", 410, kFileSc, kFileSc, "", ""},
    {"SetCookieEmptyPath", Hdr::SetCookie, "a=b; Path=; Secure", 412, kFileSc, kFileSc, "", ""},
    {"SetCookieEmptyDomain", Hdr::SetCookie, "a=b; Domain=", 412, kFileCommon, kFileSc, "", ""},
    {"SetCookieTrailingSemicolon", Hdr::SetCookie, "a=b;", 407, kFileSc, kFileSc, "", ""},
    {"SetCookieNoName", Hdr::SetCookie, "=b", 412, kFileCommon, kFileCommon, "", ""},

    // ---- Set-Cookie2 ----
    {"SetCookie2AllAttributes", Hdr::SetCookie2,
     "a=b; Version=1; Port=\"80,8080\"; Comment=\"c\"; CommentURL=\"http://x/why\"; Discard; "
     "Secure; Max-Age=60; Domain=.x.org; Path=/",
     0, 0, 0,
     "\"a\" = \"b\"; Version 1; Port 80,8080; Comment quoted \"c\"; CommentURL \"http://x/why\"; "
     "Discard; Secure; Max-Age \"60\"; Domain \".x.org\"; Path \"/\"",
     ""},
    {"SetCookie2BarePort", Hdr::SetCookie2, "a=b; Port; Discard", 0, 0, 0,
     "\"a\" = \"b\"; Port; Discard", ""},
    {"SetCookie2PortListBlanks", Hdr::SetCookie2, "a=b; Port =\" 80 , 443,,8080 \"", 0, 0, 0,
     "\"a\" = \"b\"; Port 80,443,8080", ""},
    {"SetCookie2HighestPort", Hdr::SetCookie2, "a=b; Port=\"0,65535\"", 0, 0, 0,
     "\"a\" = \"b\"; Port 0,65535", ""},
    {"SetCookie2TwoCookies", Hdr::SetCookie2, "a=b; Path=/, c=d; Version=1", 0, 0, 0,
     "\"a\" = \"b\"; Path \"/\" | \"c\" = \"d\"; Version 1", ""},
    {"SetCookie2BlankBeforePortQuote", Hdr::SetCookie2, "a=b; Port= \"80\"", 410, kFileSc, kFileSc2,
     "", ""},
    {"SetCookie2PortAbove65535", Hdr::SetCookie2, "a=b; Port=\"80,65536\"", 411, kFileHdr,
     kFileSc2, "", ""},
    {"SetCookie2PortListEndsWithComma", Hdr::SetCookie2, "a=b; Port=\"80,\"", 411, kFileHdr,
     kFileSc2, "", ""},
    {"SetCookie2PortListUnclosed", Hdr::SetCookie2, "a=b; Port=\"80", 410, kFileSc, kFileSc2, "",
     ""},
    {"SetCookie2UnquotedCommentURL", Hdr::SetCookie2, "a=b; CommentURL=http://x/", 410,
     kFileCommon, kFileSc2, "", ""},
    {"SetCookie2QuotedVersion", Hdr::SetCookie2, "a=b; Version=\"1\"", 430, kFileSc, kFileSc2, "",
     ""},
    {"SetCookie2UnknownAttribute", Hdr::SetCookie2, "a=b; Version=1; HttpOnly", 440, kFileSc2,
     kFileSc2, "", ""},
    {"SetCookie2EmptyPath", Hdr::SetCookie2, "a=b; Path=,c=d", 412, kFileSc2, kFileSc2, "", ""},
};

// Failing cases print as their text.
void PrintTo(const Case &c, std::ostream *os) { *os << c.in; }

// Joins the decode fixture with the table row. GoogleTest builds a new fixture for each row, so an
// error position recorded by one row cannot be seen by the next.
class CookieCase : public zortest::DecodeFixture, public ::testing::WithParamInterface<Case> {};

// Decodes one row and then follows kind. On success the record is compared in its printed form,
// together with the unread text. On failure the code is compared, then the null result, then the
// recorded position.
TEST_P(CookieCase, Decodes) {
    const Case &c = GetParam();
    HttpCodecGrowScope scope;
    // A non-null start value gives the null check on failure its meaning: it passes only if the
    // decoder itself wrote null. Starting from null, a decoder that never touched pv would pass
    // too.
    void *pv = reinterpret_cast<void *>(1);
    const uint32_t ret = Decode(c.hdr, &m_stInfo, Scan(c.in), &pv);
    if (c.kind == 0) {
        ASSERT_EQ(ret, 0u) << zortest::Fmt("0x%08X", ret);
        ASSERT_NE(pv, nullptr);
        EXPECT_EQ(Render(c.hdr, pv), c.out);
        EXPECT_EQ(Rest(), c.rest);
        // A successful decode must leave no error position behind, not even one recorded while
        // trying an alternative that was then given up.
        EXPECT_EQ(m_stInfo.ulErrFileId, 0u);
    } else {
        EXPECT_HTTP_ERR(ret, c.kind, c.file);
        EXPECT_EQ(pv, nullptr) << "nothing handed out on failure";
        // Zero is an expected value here as well. Set-Cookie knows Port, Discard and CommentURL
        // but refuses them without recording a position, whereas an unknown name such as HttpOnly
        // records one under the same kind, 440.
        EXPECT_EQ(m_stInfo.ulErrFileId, c.errFile);
        if (c.errFile != 0) {
            EXPECT_NE(m_stInfo.ulErrLine, 0u);
            // The offset may equal the length of the text, since a failure can be noticed at its
            // very end. The line number above is only required to be non-zero, so edits that move
            // code inside the decoders do not break the table.
            EXPECT_LE(m_stInfo.ulErrOffset, std::strlen(c.in));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CookieCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

using Cookie = zortest::DecodeFixture;

// What the rendering hides: value types, flags without a value, an empty port list, the
// recorded offset of a failure.
TEST_F(Cookie, RecordDetails) {
    HttpCodecGrowScope scope;
    void *pv = nullptr;
    // Set-Cookie2 is used because it accepts a Port without a value, which Set-Cookie refuses.
    // Both Path attributes stay in the list, giving four entries, unlike a Cookie value, where a
    // later $Path replaces the earlier one.
    ASSERT_EQ(HttpDecodeHdrSetCookie2(&m_stInfo, Scan("a=b; Path=\"/p\"; Path=/q; Secure; Port"),
                                      &pv),
              0u);
    const HttpCookie *c = static_cast<HttpSetCookie *>(pv)->ppstCookieList[0];
    ASSERT_EQ(c->ulNoOfCookieAv, 4u);
    EXPECT_EQ(c->ppstCookieAv[0]->unCookieAv.stValue.enValueType, HTTP_VALUE_TYPE_QUOTED_STRING);
    EXPECT_EQ(c->ppstCookieAv[1]->unCookieAv.stValue.enValueType, HTTP_VALUE_TYPE_TOKEN);
    const HttpCookieAv zeroAv{};
    EXPECT_EQ(c->ppstCookieAv[2]->enCookieAv, static_cast<uint32_t>(HTTP_COOKIE_AV_SECURE));
    // Secure carries no value, so the whole value area is compared byte by byte with a zeroed
    // record. Stale bytes under any of its members would show here, not just those under stValue.
    EXPECT_EQ(std::memcmp(&c->ppstCookieAv[2]->unCookieAv, &zeroAv.unCookieAv,
                          sizeof zeroAv.unCookieAv),
              0);
    // A bare Port is told from a Port with a list by its count of 0, and the array pointer is null
    // as well. Code that walks the ports has to go by the count and must not read pulPort[0]
    // first.
    EXPECT_EQ(c->ppstCookieAv[3]->unCookieAv.stPortList.ulNoOfPort, 0u);
    EXPECT_EQ(c->ppstCookieAv[3]->unCookieAv.stPortList.pulPort, nullptr);

    pv = nullptr;
    ASSERT_EQ(HttpDecodeHdrCookie(&m_stInfo, Scan("$Version=1; a; b=\"\""), &pv), 0u);
    const HttpHdrCookie *k = static_cast<HttpHdrCookie *>(pv);
    ASSERT_EQ(k->ulNoOfCookieValue, 2u);
    // A name without an equal sign has a null string pointer, while b="" has a string record of
    // length 0. Readers of the record must test the pointer before the length, and must not treat
    // the two as the same value.
    EXPECT_EQ(k->ppstCookieValue[0]->stNameValue.stValue.pstrValue, nullptr);
    ASSERT_NE(k->ppstCookieValue[1]->stNameValue.stValue.pstrValue, nullptr);
    EXPECT_EQ(k->ppstCookieValue[1]->stNameValue.stValue.pstrValue->ulLength, 0u);
    EXPECT_EQ(k->ppstCookieValue[0]->pstPathValue, nullptr);
    EXPECT_EQ(k->ppstCookieValue[0]->pstDominValue, nullptr);

    // An attribute name outside the group: the position is after the name that was read.
    const std::string text = "a=b; Secure; HttpOnly";
    pv = nullptr;
    EXPECT_HTTP_ERR(HttpDecodeHdrSetCookie(&m_stInfo, Scan(text), &pv), 440, kFileSc);
    // The text is 21 characters long and HttpOnly starts at offset 13. The expected offset is 21,
    // because the name is consumed before it is looked up and found to be unknown.
    EXPECT_EQ(m_stInfo.ulErrOffset, text.size());
}

// Every allocation may fail: the decoder answers an error, hands nothing out and never crashes.
TEST_F(Cookie, AllocationFailuresAreReported) {
    struct A {
        Hdr hdr;
        const char *in;
    };
    const A cases[] = {
        {Hdr::Cookie, "$Version=\"1\"; a=b; $Path=/; $Domain=x, c; $Path=\"/q\""},
        {Hdr::SetCookie, "a=b; Path=/; Secure; Version=1; Comment=\"c\", d=e; Max-Age=1"},
        {Hdr::SetCookie2,
         "a=b; Port=\"1,2,3,4,5,6,7,8,9\"; CommentURL=\"u\"; Discard; Path=\"/p\", c=d"},
    };
    for (const A &a : cases) {
        // Wraps the fixture's page memory, counts the allocation calls and can fail a chosen one.
        // The object lives for one pass of the loop, so pstMemCp has to point back to m_pstMem
        // before the pass ends, or the next user of m_stInfo would hold a dangling pointer.
        zortest::FailingMemCp fail(m_pstMem);
        m_stInfo.pstMemCp = &fail.stCp;
        void *pv = nullptr;
        ASSERT_EQ(Decode(a.hdr, &m_stInfo, Scan(a.in), &pv), 0u) << a.in;
        // The number of calls a successful decode makes, which is also the number of places where
        // it can fail. The check after it stops the test if the count is suspiciously small: with
        // n at 0 the loop would run no times and prove nothing.
        const uint64_t n = fail.ulCalls;
        ASSERT_GT(n, 5u);
        for (uint64_t i = 1; i <= n; ++i) {
            // The counter restarts for each decode, so ulFailAt counts from that decode's first
            // allocation. With i = 3 the first two calls succeed as they did in the clean run and
            // the third one fails.
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            pv = reinterpret_cast<void *>(1);
            const uint32_t ret = Decode(a.hdr, &m_stInfo, Scan(a.in), &pv);
            // The file is taken from ret itself, so only the kind is really tested. The failing
            // allocation may belong to any of the decoder's files, depending on i.
            EXPECT_HTTP_ERR(ret, HTTP_KIND_MALLOC_FAILED, HTTP_ERR_FILE(ret)) << a.in << " #" << i;
            EXPECT_EQ(pv, nullptr) << a.in << " #" << i;
        }
        m_stInfo.pstMemCp = m_pstMem;
    }
    // These lines are looked up once, after all the loops, because each comes from a different
    // allocation site and so from a different value of i. They show that the failures reached
    // those sites.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Alloc memory for Cookie header pointer failed."));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Alloc memory for cookie-av pointer failed."));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Alloc memory for pulTmp failed."));
}

// ---- limits and linear cost: memory is checked, not time ----

std::string PortList(int n) {
    // Builds a quoted list of consecutive ports from 1000 on: n = 3 gives a=b;
    // Port="1000,1001,1002". Even for n = 2001 the highest port is 3000, so a refusal can come
    // only from the number of ports and not from the 65535 limit.
    std::string s = "a=b; Port=\"";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(1000 + i);
    return s + "\"";
}

// 2000 ports fill a list and the 2001st is refused; the array doubles as it grows, so its memory
// stays in proportion to the list.
TEST_F(Cookie, PortListIsBoundedAndLinear) {
    HttpCodecGrowScope scope;
    const uint64_t before = PageBytes();
    void *pv = nullptr;
    ASSERT_EQ(HttpDecodeHdrSetCookie2(&m_stInfo, Scan(PortList(2000)), &pv), 0u);
    const HttpPortList &l =
        static_cast<HttpSetCookie *>(pv)->ppstCookieList[0]->ppstCookieAv[0]->unCookieAv.stPortList;
    ASSERT_EQ(l.ulNoOfPort, 2000u);
    EXPECT_EQ(l.pulPort[0], 1000u);
    EXPECT_EQ(l.pulPort[1999], 2999u);
    // The bound is 4 * 2000 * 4 + 8192 = 40192 bytes. Arrays that double and leave their
    // predecessors in page memory stay below four times the final list. Growing by one slot at a
    // time would need about 2000 * 2001 / 2 slots, some 8 million bytes.
    EXPECT_LT(PageBytes() - before, 4 * 2000 * sizeof(uint32_t) + 8192);

    pv = nullptr;
    EXPECT_HTTP_ERR(HttpDecodeHdrSetCookie2(&m_stInfo, Scan(PortList(2001)), &pv),
                    HTTP_KIND_FAILED, kFileHdr);
    // The limit is enforced by the port list reader in file 83, but the position is recorded by
    // the attribute code in file 94 that called it.
    EXPECT_EQ(m_stInfo.ulErrFileId, kFileSc2);
}

// 2000 cookie values fill the Cookie value and the 2001st is refused by the list grower.
TEST_F(Cookie, CookieValueListIsBounded) {
    HttpCodecGrowScope scope;
    std::string text = "$Version=1";
    for (int i = 0; i < 2000; ++i) text += "; c" + std::to_string(i) + "=v";
    void *pv = nullptr;
    ASSERT_EQ(HttpDecodeHdrCookie(&m_stInfo, Scan(text), &pv), 0u);
    EXPECT_EQ(static_cast<HttpHdrCookie *>(pv)->ulNoOfCookieValue, 2000u);
    pv = nullptr;
    // Only one value is added to the text that has just passed, so nothing but the count can cause
    // the failure. The code names file 80, unlike the port list, which checks its own limit in
    // file 83.
    EXPECT_HTTP_ERR(HttpDecodeHdrCookie(&m_stInfo, Scan(text + "; x=y"), &pv), HTTP_KIND_FAILED,
                    kFileItems);
}

// Many paths in one line: every path costs its own bytes once (a path read never runs on into
// the parameters after it); an unclosed quoted path allocates in proportion to the text.
TEST_F(Cookie, LongLinesStayLinear) {
    HttpCodecGrowScope scope;
    std::string cookie = "$Version=1; a=b";
    for (int i = 0; i < 1999; ++i) cookie += ";$Path=/p";
    std::string setCookie = "a=b";
    // With 1999 attributes the cookie stays just under the limit of 2000, so the line must decode
    // fully. In the Cookie line the 1999 paths all belong to the single value a, each replacing
    // the one before.
    for (int i = 0; i < 1999; ++i) setCookie += ";Path=/p";
    const uint64_t before = PageBytes();
    void *pv = nullptr;
    ASSERT_EQ(HttpDecodeHdrCookie(&m_stInfo, Scan(cookie), &pv), 0u);
    EXPECT_EQ(Str(static_cast<HttpHdrCookie *>(pv)->ppstCookieValue[0]->pstPathValue->pstrValue),
              "/p");
    ASSERT_EQ(HttpDecodeHdrSetCookie(&m_stInfo, Scan(setCookie), &pv), 0u);
    EXPECT_EQ(static_cast<HttpSetCookie *>(pv)->ppstCookieList[0]->ulNoOfCookieAv, 1999u);
    // Allows each path an attribute record, a string record, three pointers and 16 bytes, which
    // more than cover the two characters of /p. The bound below doubles 1999 because both lines
    // are decoded between the two measurements. If each path copied the rest of its line, the
    // Cookie line alone would take about 18 million bytes.
    const uint64_t perPath = sizeof(HttpCookieAv) + sizeof(HttpSmString) + 3 * sizeof(void *) + 16;
    EXPECT_LT(PageBytes() - before, 2 * 1999 * perPath + 16384);

    const std::string open = "a=b; Path=\"" + std::string(200000, 'p');
    const uint64_t before2 = PageBytes();
    EXPECT_HTTP_ERR(HttpDecodeHdrSetCookie(&m_stInfo, Scan(open), &pv), 410, kFileCommon);
    // The open text is 200011 bytes long, so the bound is 404118 bytes. This leaves room for about
    // two copies of the text, but not for a buffer enlarged and kept again and again while the
    // closing quote is sought.
    EXPECT_LT(PageBytes() - before2, 2 * open.size() + 4096);
}

// Failing decodes log codes and counts, never the cookie's text.
TEST_F(Cookie, LogsKeepCookieValuesOut) {
    HttpCodecGrowScope scope;
    // The first string picks the header by its letter: C for Cookie, S for Set-Cookie, and 2 for
    // Set-Cookie2. The marker word stands in the cookie's value and again at or near the point of
    // failure, where a log line quoting the input would be most likely to show it.
    const char *const lines[][2] = {
        {"C", "$Version=1; session=SECRETxyz; $Port=SECRETxyz"},
        {"C", "$Version=1; session=SECRETxyz; $Path=\"SECRETxyz"},
        {"S", "session=SECRETxyz; Path=/SECRETxyz; HttpOnly"},
        {"S", "session=SECRETxyz; Domain=\"SECRETxyz"},
        {"2", "session=SECRETxyz; Port=\"80,SECRETxyz\""},
        {"2", "session=SECRETxyz; CommentURL=SECRETxyz"},
    };
    for (const auto &l : lines) {
        const Hdr h = l[0][0] == 'C' ? Hdr::Cookie : l[0][0] == 'S' ? Hdr::SetCookie : Hdr::SetCookie2;
        void *pv = nullptr;
        EXPECT_NE(Decode(h, &m_stInfo, Scan(l[1]), &pv), 0u) << l[1];
    }
    // Without this check the next one would pass trivially if the failing decodes logged nothing
    // at all.
    EXPECT_FALSE(FakeHost::Get().logs.empty());
    EXPECT_FALSE(FakeHost::Get().LogContains("SECRET"));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Expect cookie-value parameter failed."));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Get port fail. FUNC: HttpDecodePortList"));
}

// Row i of each attribute table holds id i; Set-Cookie refuses what only Set-Cookie2 takes.
TEST(CookieTables, RowsByIdAndRefusals) {
    for (uint32_t i = 0; i < HTTP_DEC_COOKIE_AV_ROWS; ++i) {
        EXPECT_EQ(g_httpDecodeCookieAvCllbkFuncSt[i].ulCookieAvId, i);
        EXPECT_EQ(g_httpDecodeCookieAv2CllbkFuncSt[i].ulCookieAvId, i);
    }
    // The null pointers require these rows to refuse the attribute without touching the decode
    // info or the message. Nothing can be recorded that way, which agrees with the table rows that
    // expect 440 and an errFile of 0.
    for (uint32_t id : {0u, 7u, 8u, 9u, 10u}) {
        HttpCookieAv av{};
        EXPECT_HTTP_ERR(g_httpDecodeCookieAvCllbkFuncSt[id].pfnDecode(id, nullptr, nullptr, &av),
                        440, kFileSc)
            << id;
    }
    // Ids 7, 8 and 9 are missing from this list, since Set-Cookie2 has real decoders for them and
    // those could not be called with null arguments.
    for (uint32_t id : {0u, 10u}) {
        HttpCookieAv av{};
        EXPECT_HTTP_ERR(g_httpDecodeCookieAv2CllbkFuncSt[id].pfnDecode(id, nullptr, nullptr, &av),
                        440, kFileSc2)
            << id;
    }
    // Ties the header table to the three functions that the tests above call directly, so their
    // results also hold for a decoder looked up by header type.
    EXPECT_EQ(HttpCodecGetHdrTknRow(HTTP_HDR_TYPE_COOKIE)->pfnDecode, HttpDecodeHdrCookie);
    EXPECT_EQ(HttpCodecGetHdrTknRow(HTTP_HDR_TYPE_SET_COOKIE)->pfnDecode, HttpDecodeHdrSetCookie);
    EXPECT_EQ(HttpCodecGetHdrTknRow(HTTP_HDR_TYPE_SET_COOKIE2)->pfnDecode, HttpDecodeHdrSetCookie2);
}

// ---- whole messages ----

const HttpHdrBit kAllTypes = {{0xFFFFFFFFu, 0x000001FFu}};

bool HasBit(const HttpHdrBit &b, uint32_t type) { return HttpDsmGetHdrBitVal(type, &b) != 0; }

// Runs whole messages through the exported decoder. Each test starts with its own context and an
// empty message, and the message is released before the context at the end.
class CookieMsg : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &kAllTypes, &m_ctx), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    }
    void TearDown() override {
        HttpApiDsmReleaseMsgRef(&m_msg);
        HttpApiCodecCtxDeInit(&m_ctx);
    }
    uint32_t DecodeText(const std::string &text, uint32_t bIsRequest) {
        // The text is copied into the fixture because m_ref holds only a bare pointer to the
        // bytes. Both members outlive the call, so the bytes and their descriptor still exist
        // while the test examines the decoded message. A new call replaces them, so an earlier
        // message should be released first.
        m_text = text;
        m_ref = RefString{static_cast<uint32_t>(m_text.size()),
                          reinterpret_cast<uint8_t *>(m_text.data()), 1, nullptr};
        HttpSmString body{};
        return HttpApiDecodeMsg(m_ctx, &m_ref, bIsRequest, m_msg, &body, &m_aux);
    }
    HttpCodecContextData *m_ctx = nullptr;
    HttpMsg *m_msg = nullptr;
    HttpDecodeAuxData m_aux{};
    std::string m_text;
    RefString m_ref{};
};

// A current server's Set-Cookie line is refused and flagged; the Set-Cookie lines that parse
// merge into one list and the rest of the message decodes.
TEST_F(CookieMsg, ResponseWithSetCookieLines) {
    const std::string text =
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: lang=en-US; Path=/; Domain=example.com\r\n"
        "Set-Cookie: id=a3fWa; Expires=Thu, 21 Oct 2021 07:28:00 GMT; Secure; HttpOnly\r\n"
        "Set-Cookie: theme=dark; Max-Age=3600, font=big; Secure\r\n"
        "Set-Cookie2: a=b; Version=1; Port=\"80,8080\"; Discard\r\n"
        "X-After: 1\r\n"
        "\r\n";
    // The message succeeds as a whole although its second Set-Cookie line fails. The failure is
    // visible only in m_aux, so a caller that looks at the return code alone would miss it.
    ASSERT_EQ(DecodeText(text, 0), 0u);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_SET_COOKIE));
    EXPECT_FALSE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_SET_COOKIE2));
    EXPECT_EQ(m_aux.ulErrFileId, kFileSc);
    const auto *sc = static_cast<const HttpSetCookie *>(
        HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_SET_COOKIE, m_msg));
    ASSERT_NE(sc, nullptr);
    // The merged list keeps the order of the text: lang from the first line, then theme and font
    // from the third, where the comma starts a new cookie. Nothing of the refused line is left,
    // not even the pair id=a3fWa that was read before Expires.
    EXPECT_EQ(Render(Hdr::SetCookie, sc),
              "\"lang\" = \"en-US\"; Path \"/\"; Domain \"example.com\" | \"theme\" = \"dark\"; "
              "Max-Age \"3600\" | \"font\" = \"big\"; Secure");
    const auto *sc2 = static_cast<const HttpSetCookie *>(
        HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_SET_COOKIE2, m_msg));
    ASSERT_NE(sc2, nullptr);
    EXPECT_EQ(Render(Hdr::SetCookie2, sc2), "\"a\" = \"b\"; Version 1; Port 80,8080; Discard");
    // X-After is the only header without a known type, so a count of 1 shows that decoding went on
    // past the refused line and that this line was not stored as an extension header.
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 1) << "the line after them was decoded";
}

// A browser's Cookie line without $Version is flagged bad; one with it is decoded.
TEST_F(CookieMsg, RequestWithCookieLine) {
    ASSERT_EQ(DecodeText("GET / HTTP/1.1\r\nHost: a\r\nCookie: a=1; b=2; _ga=GA1.2.3.4\r\n"
                         "X-After: 1\r\n\r\n",
                         1),
              0u);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_COOKIE));
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_COOKIE, m_msg), nullptr);
    EXPECT_EQ(m_msg->stHeader.iNoofExtHdrs, 1);

    // A fresh message keeps the second decode from being merged with the first. m_aux is not
    // cleared here, so the later check that the Cookie bit is unset also requires the decoder to
    // reset what the first call left.
    HttpApiDsmReleaseMsgRef(&m_msg);
    ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    ASSERT_EQ(DecodeText("GET / HTTP/1.1\r\nHost: a\r\n"
                         "Cookie: $Version=1; a=1; $Path=/; b=2\r\n\r\n",
                         1),
              0u);
    EXPECT_FALSE(HasBit(m_aux.stBadValueHdrBit, HTTP_HDR_TYPE_COOKIE));
    const auto *ck =
        static_cast<const HttpHdrCookie *>(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_COOKIE, m_msg));
    ASSERT_NE(ck, nullptr);
    // $Path belongs to the cookie value before it: it is printed with a, and b has no path.
    EXPECT_EQ(Render(Hdr::Cookie, ck), "version \"1\" | \"a\" = \"1\"; path \"/\" | \"b\" = \"2\"");
}

}  // namespace
