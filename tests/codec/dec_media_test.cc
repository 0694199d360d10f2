// Value decoders of Content-Type, Accept, Accept-Charset, Accept-Patch, Vary, Location,
// Content-Location and SOAPAction: one case table (value in, rendered record or kind out, and
// where the scanner stopped), the recorded error positions, the Content-Location fallback that
// must leave nothing of the absolute try behind, allocation failures, long lists and unclosed
// quotes in bounded memory, and whole messages through the exported decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_tables.h"
#include "dec_val_media.h"
#include "codec/value_test_util.h"
#include "fuzz/support/msg_print.h"
#include "dsm_internal.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"

namespace {

using zortest::FakeHost;
using zortest::Str;
// File number expected in the codes raised by the media decoders themselves. Failures that start
// in code they call carry another number: below, 81 for a missing scheme or an unclosed quote and
// 80 for a list that is full.
constexpr uint32_t kFile = 83;

enum class H { ContentType, Accept, AcceptCharset, AcceptPatch, Vary, Location, ContentLocation, SOAPAction };

using DecodeFn = uint32_t (*)(HttpDecodeInfo *, ZorAbnfMsg *, void **);
// Ties a header to its decoder, to the type number used by the printer and the message lookup, and
// to what a failed decode leaves in the output pointer.
struct HdrInfo {
    DecodeFn fn;
    uint32_t type;
    bool bAtOnce;  // the record is handed out before parsing
};
// The single place that describes a header to these tests. A new enumerator needs a case here, or
// Run would call the null function returned at the end.
HdrInfo Info(H h) {
    switch (h) {
        case H::ContentType: return {HttpDecodeHdrContentType, HTTP_HDR_TYPE_CONTENT_TYPE, false};
        case H::Accept: return {HttpDecodeHdrAccept, HTTP_HDR_TYPE_ACCEPT, true};
        case H::AcceptCharset: return {HttpDecodeHdrAcceptCharset, HTTP_HDR_TYPE_ACCEPT_CHARSET, false};
        case H::AcceptPatch: return {HttpDecodeHdrAcceptPatch, HTTP_HDR_TYPE_ACCEPT_PATCH, false};
        case H::Vary: return {HttpDecodeHdrVary, HTTP_HDR_TYPE_VARY, true};
        case H::Location: return {HttpDecodeHdrLocation, HTTP_HDR_TYPE_LOCATION, false};
        case H::ContentLocation: return {HttpDecodeHdrContentLocation, HTTP_HDR_TYPE_CONTENT_LOCATION, false};
        case H::SOAPAction: return {HttpDecodeHdrSOAPAction, HTTP_HDR_TYPE_SOAPACTION, true};
    }
    return {nullptr, 0, false};
}

// The record as the codec tool prints it, on one line. The tool shows a scheme only on an
// absolute URI; one set on any other form is shown here.
std::string Render(H h, const void *pv) {
    // The printer picks the record layout from the type number, so pv must be a record made by the
    // decoder of that same header.
    std::string s = zorfuzz::PrintedValueLine(Info(h).type, pv);
    const auto *u = static_cast<const HttpUri *>(pv);
    // A scheme kind left on a relative URI adds text to the line, so the comparison with the
    // expected string fails instead of passing unnoticed. The null test comes first because the
    // two fields after it are read through u.
    if ((h == H::Location || h == H::ContentLocation) && u != nullptr &&
        u->enUriType != HTTP_URI_TYPE_ABSOLUTE && u->enScheme != 0)
        s += "; scheme kind " + std::to_string(u->enScheme);
    return s;
}

class DecMedia : public zortest::DecodeFixture {
protected:
    // Scans the text and calls the header's decoder directly, without a message around it. The
    // output starts as the non-null value 1, which is no usable address, so a decoder that fails
    // without writing it cannot pass for one that handed back null.
    uint32_t Run(H h, const std::string &in, void **ppv) {
        *ppv = reinterpret_cast<void *>(1);  // must be cleared
        // The decoder gets the fixture's m_stInfo, so a test that changes the allocator or the
        // recorded position there before calling Run changes what the decoder sees.
        return Info(h).fn(&m_stInfo, Scan(in), ppv);
    }
};

// ---- the case table ----

struct Case {
    // Becomes the suffix of the test name, so it must be unique within the table and hold only
    // characters GoogleTest accepts there.
    const char *name;
    H h;
    const char *in;
    uint32_t kind;     // 0: success
    const char *out;   // rendered record (success only)
    const char *rest;  // text left unread (success only)
};

// Six media ranges, two of them with a q value. The allocation test and the message with two
// Accept lines use the same text, so a change here also changes the strings expected there.
constexpr const char *kBrowserAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8";

// Success means only that the decoder read a valid prefix; rest holds what it did not take.
// "text/plain x" leaves "x", so the space was consumed. Near-identical inputs mark the edges:
// "utf-8 ;q=0.5" yields the q value, while "* ;q=0.5" stops after the space and leaves ";q=0.5".
// An Accept value of just a line end gives an empty list, but an empty Accept-Charset or Vary
// fails.
const Case kCases[] = {
    // Content-Type
    {"CtCharset", H::ContentType, "text/html; charset=UTF-8", 0,
     "\"text\" / \"html\"; param \"charset\" = \"UTF-8\"", ""},
    {"CtSpacesAroundSlashAndSemi", H::ContentType, "text / html ; charset = \"utf-8\"", 0,
     "\"text\" / \"html\"; param \"charset\" = quoted \"utf-8\"", ""},
    {"CtMultipartQuotedBoundary", H::ContentType,
     "multipart/form-data; boundary=\"----formdata-7MA4YWxkTrZu0gW\"", 0,
     "\"multipart\" / \"form-data\"; "
     "param \"boundary\" = quoted \"----formdata-7MA4YWxkTrZu0gW\"", ""},
    {"CtTwoParams", H::ContentType, "application/json;charset=utf-8;v=2", 0,
     "\"application\" / \"json\"; param \"charset\" = \"utf-8\"; param \"v\" = \"2\"", ""},
    {"CtStopsAtText", H::ContentType, "text/plain x", 0, "\"text\" / \"plain\"", "x"},
    {"CtNoSlash", H::ContentType, "texthtml", 410, "", ""},
    {"CtNoType", H::ContentType, "/html", 412, "", ""},
    {"CtNoSubtype", H::ContentType, "text/", 412, "", ""},
    {"CtEmptyParam", H::ContentType, "text/html;", 412, "", ""},
    {"CtUnclosedQuote", H::ContentType, "text/html; a=\"b", 410, "", ""},
    // Accept
    {"AcceptBrowser", H::Accept, kBrowserAccept, 0,
     "\"text\" / \"html\" | \"application\" / \"xhtml+xml\" | "
         "\"application\" / \"xml\"; q \"0.9\" | \"image\" / \"avif\" | \"image\" / \"webp\" | "
         "* / *; q \"0.8\"",
     ""},
    {"AcceptEmpty", H::Accept, "\r\n", 0, "", "\r\n"},
    {"AcceptAll", H::Accept, "*/*", 0, "* / *", ""},
    {"AcceptTypeWildcardSub", H::Accept, "audio/*; q=0.2, audio/basic", 0,
     "\"audio\" / *; q \"0.2\" | \"audio\" / \"basic\"", ""},
    {"AcceptLevelBeforeQExtAfter", H::Accept, "text/*;level=1, text/html;level=2;q=0.4;ext=\"x y\"",
     0, "\"text\" / *; param \"level\" = \"1\" | "
            "\"text\" / \"html\"; param \"level\" = \"2\"; q \"0.4\"; "
            "ext \"ext\" = quoted \"x y\"", ""},
    {"AcceptQInUpperCase", H::Accept, "text/html;Q=0.5", 0, "\"text\" / \"html\"; q \"0.5\"", ""},
    {"AcceptParamStartingWithQ", H::Accept, "text/html;qs=1", 0,
     "\"text\" / \"html\"; param \"qs\" = \"1\"", ""},
    {"AcceptSpacesAroundSemi", H::Accept, "text/html ; level=1 ; q=1", 0,
     "\"text\" / \"html\"; param \"level\" = \"1\"; q \"1\"", ""},
    {"AcceptWildcardTypeNamedSub", H::Accept, "*/html", 442, "", ""},
    {"AcceptWildcardGluedToToken", H::Accept, "*html/x", 410, "", ""},
    {"AcceptSpaceAfterWildcard", H::Accept, "* /*", 410, "", ""},
    {"AcceptNoSlash", H::Accept, "text", 410, "", ""},
    {"AcceptEmptyQvalue", H::Accept, "text/html;q=", 412, "", ""},
    {"AcceptTrailingComma", H::Accept, "text/html,", 0, "\"text\" / \"html\"", ""},
    // Accept-Charset
    {"CharsetTwo", H::AcceptCharset, "iso-8859-5, unicode-1-1;q=0.8", 0,
     "\"iso-8859-5\" | \"unicode-1-1\"; q \"0.8\"", ""},
    {"CharsetWildcardWithQ", H::AcceptCharset, "utf-8, *;q=0.1", 0,
     "\"utf-8\" | any charset; q \"0.1\"", ""},
    {"CharsetTokenStartingWithStar", H::AcceptCharset, "*abc", 0, "\"*abc\"", ""},
    {"CharsetSpaceBeforeSemi", H::AcceptCharset, "utf-8 ;q=0.5", 0, "\"utf-8\"; q \"0.5\"", ""},
    {"CharsetSpaceBeforeSemiAfterStar", H::AcceptCharset, "* ;q=0.5", 0, "any charset", ";q=0.5"},
    {"CharsetSpaceAfterSemi", H::AcceptCharset, "utf-8; q=0.5", 439, "", ""},
    {"CharsetOtherParam", H::AcceptCharset, "utf-8;level=1", 439, "", ""},
    {"CharsetEmptyQvalue", H::AcceptCharset, "utf-8;q=", 412, "", ""},
    {"CharsetEmpty", H::AcceptCharset, "", 412, "", ""},
    // Accept-Patch
    {"PatchTwo", H::AcceptPatch, "application/example, text/example", 0,
     "\"application\" / \"example\" | \"text\" / \"example\"", ""},
    {"PatchWithParam", H::AcceptPatch, "text/example;charset=utf-8", 0,
     "\"text\" / \"example\"; param \"charset\" = \"utf-8\"", ""},
    {"PatchNoSlash", H::AcceptPatch, "application/json-patch+json, text", 410, "", ""},
    // Vary
    {"VaryTwo", H::Vary, "Accept-Encoding, User-Agent", 0,
     "\"Accept-Encoding\", \"User-Agent\"", ""},
    {"VaryAll", H::Vary, "*", 0, "any (*)", ""},
    {"VaryStarToken", H::Vary, "*foo", 0, "\"*foo\"", ""},
    {"VaryAllThenName", H::Vary, "*, Accept", 0, "any (*)", ", Accept"},
    {"VaryEmpty", H::Vary, "", 412, "", ""},
    {"VaryTrailingComma", H::Vary, "Accept,", 0, "\"Accept\"", ""},
    // Location
    {"LocHttps", H::Location, "https://www.example.com/path?x=1", 0,
     "absolute, scheme \"https\", host name \"www.example.com\", no port, path \"/path\", "
     "query \"x=1\"", ""},
    {"LocHttpPort", H::Location, "http://example.com:8080/a", 0,
     "absolute, scheme http, host name \"example.com\", port 8080, path \"/a\"", ""},
    {"LocRelativePath", H::Location, "/login", 412, "", ""},
    {"LocRelativeName", H::Location, "login.html", 410, "", ""},
    // Content-Location
    {"ClocAbsolute", H::ContentLocation, "http://example.com/doc", 0,
     "absolute, scheme http, host name \"example.com\", no port, path \"/doc\"", ""},
    {"ClocAbsPath", H::ContentLocation, "/index.html", 0, "relative, path \"/index.html\"", ""},
    {"ClocRelativeName", H::ContentLocation, "index.html", 0, "relative, path \"index.html\"", ""},
    {"ClocNetworkPath", H::ContentLocation, "//cdn.example.com/a?b", 0,
     "relative, host name \"cdn.example.com\", no port, path \"/a\", query \"b\"", ""},
    {"ClocEmpty", H::ContentLocation, "", 0, "relative", ""},
    // SOAPAction
    {"SoapQuoted", H::SOAPAction, "\"urn:example#Action\"", 0, "\"urn:example#Action\"", ""},
    {"SoapEmptyQuotes", H::SOAPAction, "\"\"", 0, "\"\"", ""},
    {"SoapEmpty", H::SOAPAction, "", 0, "empty", ""},
    {"SoapUnquoted", H::SOAPAction, "urn:x", 0, "empty", "urn:x"},
    {"SoapUnclosed", H::SOAPAction, "\"urn:x", 410, "", ""},
};

class DecMediaCases : public DecMedia, public ::testing::WithParamInterface<Case> {};

// Runs one row. On success both the rendered record and the unread text must match; on failure
// only the kind and the state of the output pointer are checked.
TEST_P(DecMediaCases, DecodesOrFails) {
    const Case &c = GetParam();
    void *pv = nullptr;
    const uint32_t ret = Run(c.h, c.in, &pv);
    if (c.kind == 0) {
        // Has to be fatal: after a failed decode pv may be null or a partly filled record, and the
        // next line would print it.
        ASSERT_EQ(ret, 0u) << zortest::Fmt("0x%08X", ret);
        EXPECT_EQ(Render(c.h, pv), c.out);
        EXPECT_EQ(Rest(), c.rest);
    } else {
        // Passing the file number taken from ret itself leaves the file unchecked here; the
        // position cases below pin it where it matters.
        EXPECT_HTTP_ERR(ret, c.kind, HTTP_ERR_FILE(ret));
        // Which record a failure leaves in *ppValue is part of each decoder's contract.
        if (Info(c.h).bAtOnce) {
            // A decoder that hands out its record before parsing leaves it in place when the parse
            // fails, so a caller has to go by the return code and not by the pointer.
            EXPECT_NE(pv, nullptr);
        } else {
            // The other decoders store the record only once it is complete, so here the value 1
            // set by Run must have been replaced by null.
            EXPECT_EQ(pv, nullptr);
        }
    }
}
// The row's name replaces the default numeric suffix, so a failing case can be found in the table
// and run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, DecMediaCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- recorded positions ----

struct PosCase {
    const char *name;
    H h;
    const char *in;
    uint32_t kind;
    uint32_t codeFile;  // file number of the code
    // Kept apart from codeFile because a code can name a file while no position is recorded, as in
    // the Location row.
    uint32_t file;      // recorded file number; 0: nothing recorded
    uint32_t offset;    // from the first byte of the value
};
const PosCase kPosCases[] = {
    {"CtNoSlash", H::ContentType, "text;x", 410, kFile, kFile, 4},
    {"AcceptWildcardTypeNamedSub", H::Accept, "text/html, */html", 442, kFile, kFile, 13},
    {"AcceptNoSlashAtEnd", H::Accept, "text/html, image", 410, kFile, kFile, 16},
    {"CharsetNoQ", H::AcceptCharset, "a;b", 439, kFile, kFile, 2},
    {"PatchNoSlash", H::AcceptPatch, "a/b, c;d", 410, kFile, kFile, 6},
    {"LocationNoScheme", H::Location, "/login", 412, 81, 0, 0},
};
class DecMediaPos : public DecMedia, public ::testing::WithParamInterface<PosCase> {};
// Checks the two places a failure shows up: the returned code, and the position left in m_stInfo.
// The row that records nothing expects zeros, which works because GoogleTest builds a new fixture
// object for each case.
TEST_P(DecMediaPos, FailureRecordsItsPosition) {
    const PosCase &c = GetParam();
    void *pv = nullptr;
    EXPECT_HTTP_ERR(Run(c.h, c.in, &pv), c.kind, c.codeFile);
    EXPECT_EQ(m_stInfo.ulErrFileId, c.file);
    EXPECT_EQ(m_stInfo.ulErrOffset, c.offset);
    // Only required to be set. Pinning the number would break the test whenever lines move in the
    // decoder source.
    if (c.file != 0) EXPECT_NE(m_stInfo.ulErrLine, 0u);
}
INSTANTIATE_TEST_SUITE_P(Cases, DecMediaPos, ::testing::ValuesIn(kPosCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DecMedia, FailureTextsNameTheFailure) {
    void *pv = nullptr;
    (void)Run(H::Accept, "*/html", &pv);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] invalid mediarange with */subtype. FUNC: HttpDecodeMediaRange "));
    // The expected text ends at "0x", so the digits of the code that follow are not pinned.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Decode media-range fail when decoding Accept header.FUNC: HttpDecodeHdrAccept "
        "ExtInfo: Ret=0x"));
    (void)Run(H::AcceptCharset, "a; q=1", &pv);
    // The blank after ";" is what fails here: this decoder wants "q=" directly behind the
    // semicolon.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Expect 'q=' failed failed. FUNC: HttpDecodeHdrAcceptCharsetProcessSemi ExtInfo: "
        "ulRet=0x"));
    (void)Run(H::ContentType, "text", &pv);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Expect slash failed when decoding mediatype. FUNC: HttpDecodeMediaType "));
}

// ---- Content-Location: the relative reading starts from a clean record and state ----

// "index.html" reads as a scheme until the missing ':'; "http://h:99999/x" gets as far as a
// port that does not fit and records where. Neither may show in the relative result.
TEST_F(DecMedia, ContentLocationFallbackLeavesNothingOfTheAbsoluteTry) {
    void *pv = nullptr;
    // The same text as a Location shows what the absolute try leaves when it fails.
    EXPECT_NE(Run(H::Location, "http://h:99999/x", &pv), 0u);
    // Guards the premise of the test. If the absolute try recorded nothing, the checks on an
    // untouched position below would prove nothing.
    EXPECT_NE(m_stInfo.ulErrFileId, 0u) << "the absolute try records a position";

    // Arbitrary non-zero marks standing for a position recorded earlier. The fallback has to leave
    // exactly these values; clearing the fields to zero would fail as well.
    m_stInfo.ulErrFileId = 99;
    m_stInfo.ulErrLine = 7;
    m_stInfo.ulErrOffset = 5;
    // The port is too large for the absolute form, so the whole text, "http:" included, is read
    // again as a relative path and the call succeeds.
    ASSERT_EQ(Run(H::ContentLocation, "http://h:99999/x", &pv), 0u);
    EXPECT_EQ(Render(H::ContentLocation, pv), "relative, path \"http://h:99999/x\"");
    EXPECT_EQ(m_stInfo.ulErrFileId, 99u);
    EXPECT_EQ(m_stInfo.ulErrLine, 7u);
    EXPECT_EQ(m_stInfo.ulErrOffset, 5u);

    ASSERT_EQ(Run(H::ContentLocation, "index.html?a=1", &pv), 0u);
    const auto *u = static_cast<const HttpUri *>(pv);
    // Looks at the fields directly, since a leftover pointer need not show in the printed line.
    EXPECT_EQ(u->enScheme, 0u);
    EXPECT_EQ(u->pstScheme, nullptr);
    EXPECT_EQ(u->pstHostPort, nullptr);
    EXPECT_EQ(Render(H::ContentLocation, pv), "relative, path \"index.html\", query \"a=1\"");
}

// ---- allocation failures ----

// Every allocation of a decoder may fail: it answers kind 7, never crashes; the same text then
// decodes on working memory.
TEST_F(DecMedia, AllocationFailuresAreReported) {
    struct A {
        H h;
        const char *in;
    };
    // The texts are chosen to reach different allocations: quoted and plain parameters, a q value
    // with an extension, wildcards, and a URI with user, port and query.
    const A cases[] = {
        {H::ContentType, "multipart/mixed; boundary=\"b\"; a=1"},
        {H::Accept, kBrowserAccept},
        {H::Accept, "text/html;level=1;q=0.5;e=1"},
        {H::AcceptCharset, "iso-8859-5, unicode-1-1;q=0.8, *;q=0.1"},
        {H::AcceptPatch, "a/b;c=d, e/f"},
        {H::Vary, "Accept-Encoding, User-Agent"},
        {H::Vary, "*"},
        {H::Location, "https://u@www.example.com:443/a?b"},
        {H::ContentLocation, "index.html?a"},
        {H::SOAPAction, "\"urn:x\""},
    };
    for (const A &a : cases) {
        zortest::FailingMemCp fail(m_pstMem);
        // Points the decoder at the counting allocator. That object lives for one pass of the loop
        // only, so the pointer is set back to m_pstMem at the end of the pass.
        m_stInfo.pstMemCp = &fail.stCp;
        void *pv = nullptr;
        ASSERT_EQ(Run(a.h, a.in, &pv), 0u) << a.in;
        // Kept as a string because pv is overwritten by each later run.
        const std::string want = Render(a.h, pv);
        const uint64_t n = fail.ulCalls;
        ASSERT_GT(n, 0u);
        for (uint64_t i = 1; i <= n; ++i) {
            // The count restarts for each run, so ulFailAt means the i-th call of this run and not
            // of the whole loop.
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            const uint32_t ret = Run(a.h, a.in, &pv);
            // The kind must be the same wherever the memory ran out, but the file may differ, so
            // it is taken from the code itself.
            EXPECT_HTTP_ERR(ret, HTTP_KIND_MALLOC_FAILED, HTTP_ERR_FILE(ret)) << a.in << " #" << i;
        }
        // Zero matches no call, which turns the failures off. The last run then shows that the
        // failed ones left nothing in m_stInfo that changes the result.
        fail.ulFailAt = 0;
        ASSERT_EQ(Run(a.h, a.in, &pv), 0u) << a.in;
        EXPECT_EQ(Render(a.h, pv), want);
        m_stInfo.pstMemCp = m_pstMem;
    }
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Alloc memory for Accept value pointer failed. FUNC: HttpDecodeHdrAccept "));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Alloc memory for charset pointer failed. FUNC: HttpDecodeHdrAcceptCharset "));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Alloc memory for SOAPActioh header failed. FUNC: HttpDecodeHdrSOAPAction "));
}

// ---- linear memory ----

// 2000 items fill a list and cost memory in proportion; the 2001st is refused with kind 1.
TEST_F(DecMedia, LongListsAreBoundedAndLinear) {
    struct L {
        H h;
        const char *item;
        // Must be raised when a record gains fields or an item needs more strings, or the bound
        // below becomes too tight.
        size_t perItem;  // records, strings and the slot of one item, with room to spare
    };
    const L lists[] = {
        {H::Accept, "a/b;q=1",
         sizeof(HttpMediaRange) + sizeof(HttpAcceptParam) + 3 * (sizeof(HttpSmString) + 8) +
             3 * sizeof(void *)},
        {H::AcceptCharset, "c;q=1", sizeof(HttpCharset) + 2 * (sizeof(HttpSmString) + 8) + 3 * sizeof(void *)},
        {H::AcceptPatch, "a/b", sizeof(HttpMediaType) + 2 * (sizeof(HttpSmString) + 8) + 3 * sizeof(void *)},
    };
    for (const L &l : lists) {
        HttpCodecGrowScope scope;
        void *pv = nullptr;
        ASSERT_EQ(Run(l.h, l.item, &pv), 0u) << l.item;
        const std::string one = Render(l.h, pv);
        std::string text = l.item;
        std::string want = one;
        // Starts at 1 because text and want already hold the first item, which makes 2000 items in
        // all.
        for (int i = 1; i < 2000; ++i) {
            text += std::string(",") + l.item;
            want += " | " + one;
        }
        // Taken after the single-item run, so that run's memory is not charged to the long list.
        const uint64_t before = PageBytes();
        ASSERT_EQ(Run(l.h, text, &pv), 0u) << l.item;
        EXPECT_EQ(Render(l.h, pv), want) << l.item;
        // Catches growth that is quadratic in the item count. Copying a list of 8-byte slots for
        // every added item would take 8 * (1 + 2 + ... + 2000) = 16,008,000 bytes for the slots
        // alone. The fixed 16384 bytes allow for costs that do not depend on the item count.
        EXPECT_LT(PageBytes() - before, 2000 * l.perItem + 16384) << l.item;
        // One item more must fail the whole value rather than return a shortened list, and the
        // code comes from file 80, not from the decoder's own file.
        EXPECT_HTTP_ERR(Run(l.h, text + "," + l.item, &pv), HTTP_KIND_FAILED, 80) << l.item;
    }
}

// A quoted string that never closes costs at most its own size.
TEST_F(DecMedia, UnclosedQuotesStayLinear) {
    const std::string open = "\"" + std::string(200000, 'a');
    for (H h : {H::SOAPAction, H::ContentType}) {
        // The prefix takes Content-Type as far as a parameter value, so both headers meet the open
        // quote where a quoted string is allowed.
        const std::string text = (h == H::ContentType ? "a/b;c=" : "") + open;
        const uint64_t before = PageBytes();
        void *pv = nullptr;
        EXPECT_HTTP_ERR(Run(h, text, &pv), 410, 81);
        // For SOAPAction the text is 200001 bytes, so the limit is 404098. Storing the string
        // again at each growth step would soon pass it.
        EXPECT_LT(PageBytes() - before, 2 * text.size() + 4096);
    }
}

// ---- whole messages through the exported decoder ----

const HttpHdrBit kAllTypes = {{0xFFFFFFFFu, 0x000001FFu}};

// Header types count from 1: type 1 is bit 0 of the first word, type 33 is bit 0 of the second.
// Type 0 must not be passed, because the unsigned subtraction would wrap and index far outside the
// array.
bool HasBit(const HttpHdrBit &b, uint32_t type) {
    return (b.aulHdrBit[(type - 1) / 32] & (1u << ((type - 1) % 32))) != 0;
}

// Runs the exported decoder on a complete message with a new context and message object for each
// test. Decode fills m_msg and m_aux; Value and Bad then read from them, so they mean something
// only after Decode.
class DecMediaMsg : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &kAllTypes, &m_ctx), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    }
    // GoogleTest calls this even when an ASSERT in SetUp has stopped it, which is why both
    // pointers start as null.
    void TearDown() override {
        HttpApiDsmReleaseMsgRef(&m_msg);
        HttpApiCodecCtxDeInit(&m_ctx);
    }
    uint32_t Decode(const std::string &text, uint32_t bRequest) {
        // The text is copied into a member because m_ref points into it. Both then outlive this
        // call and are still there when Value reads the decoded headers.
        m_bytes.assign(text.begin(), text.end());
        m_ref = RefString{static_cast<uint32_t>(m_bytes.size()), m_bytes.data(), 1, nullptr};
        HttpSmString body{};
        return HttpApiDecodeMsg(m_ctx, &m_ref, bRequest, m_msg, &body, &m_aux);
    }
    std::string Value(H h) const { return Render(h, HttpDsmGetHdrFromMsg(Info(h).type, m_msg)); }
    bool Bad(H h) const { return HasBit(m_aux.stBadValueHdrBit, Info(h).type); }

    HttpCodecContextData *m_ctx = nullptr;
    HttpMsg *m_msg = nullptr;
    HttpDecodeAuxData m_aux{};
    std::vector<uint8_t> m_bytes;
    RefString m_ref{};
};

TEST_F(DecMediaMsg, ResponseHeadersDecode) {
    for (H h : {H::ContentType, H::Vary, H::Location, H::ContentLocation}) {
        // A header whose table row still has the placeholder decoder cannot give the expected
        // value, so the test is skipped rather than failed.
        if (HttpCodecGetHdrTknRow(Info(h).type)->pfnDecode == HttpDecodeHdrPlaceholder) GTEST_SKIP();
    }
    ASSERT_EQ(Decode("HTTP/1.1 301 Moved Permanently\r\n"
                     "Content-Type: text/html; charset=UTF-8\r\n"
                     "Location: https://www.example.com/\r\n"
                     "Vary: Accept-Encoding, User-Agent\r\n"
                     "Content-Location: /index.html\r\n"
                     "Content-Length: 0\r\n\r\n",
                     0),
              0u);
    EXPECT_EQ(Value(H::ContentType), "\"text\" / \"html\"; param \"charset\" = \"UTF-8\"");
    EXPECT_EQ(Value(H::Location),
        "absolute, scheme \"https\", host name \"www.example.com\", no port, path \"/\"");
    EXPECT_EQ(Value(H::Vary), "\"Accept-Encoding\", \"User-Agent\"");
    EXPECT_EQ(Value(H::ContentLocation), "relative, path \"/index.html\"");
    // Covers every header in the message, including Content-Length, which has no check of its own
    // here.
    EXPECT_EQ(m_aux.stBadValueHdrBit.aulHdrBit[0] | m_aux.stBadValueHdrBit.aulHdrBit[1], 0u);
}

// Two Accept lines give one value with the items of both; every list header decodes.
TEST_F(DecMediaMsg, RequestListsMerge) {
    for (H h : {H::Accept, H::AcceptCharset, H::AcceptPatch, H::SOAPAction}) {
        if (HttpCodecGetHdrTknRow(Info(h).type)->pfnDecode == HttpDecodeHdrPlaceholder) GTEST_SKIP();
    }
    ASSERT_EQ(Decode(std::string("POST /svc HTTP/1.1\r\nHost: example.com\r\n"
                                 "Accept: ") + kBrowserAccept + "\r\n"
                     "Accept: image/png\r\n"
                     "Accept-Charset: iso-8859-5, unicode-1-1;q=0.8\r\n"
                     "Accept-Patch: application/json-patch+json\r\n"
                     "SOAPAction: \"urn:example#Action\"\r\n"
                     "Vary: *\r\n\r\n",
                     1),
              0u);
    // The items of the second Accept line follow the six of the first, in message order, as if the
    // two values had been joined by a comma.
    EXPECT_EQ(Value(H::Accept),
              "\"text\" / \"html\" | \"application\" / \"xhtml+xml\" | "
                  "\"application\" / \"xml\"; q \"0.9\" | \"image\" / \"avif\" | "
                  "\"image\" / \"webp\" | * / *; q \"0.8\" | \"image\" / \"png\"");
    EXPECT_EQ(Value(H::AcceptCharset), "\"iso-8859-5\" | \"unicode-1-1\"; q \"0.8\"");
    EXPECT_EQ(Value(H::AcceptPatch), "\"application\" / \"json-patch+json\"");
    EXPECT_EQ(Value(H::SOAPAction), "\"urn:example#Action\"");
    EXPECT_EQ(Value(H::Vary), "any (*)");
}

// A value that does not parse only marks its header bad; the position is that of its failure.
TEST_F(DecMediaMsg, BadValuesAreFlaggedAndTheRestDecodes) {
    for (H h : {H::Accept, H::Location, H::Vary, H::SOAPAction, H::ContentType}) {
        if (HttpCodecGetHdrTknRow(Info(h).type)->pfnDecode == HttpDecodeHdrPlaceholder) GTEST_SKIP();
    }
    // Three different ways to be bad. "/relative" makes the Location decoder fail; "*, Accept" and
    // "urn:x" succeed when decoded alone but leave text unread, and in a message that leftover
    // marks the header bad too.
    const std::string before = "GET / HTTP/1.1\r\nLocation: /relative\r\nVary: *, Accept\r\n"
                               "SOAPAction: urn:x\r\n";
    const std::string bad = "Accept: text/html, */html\r\n";
    // Decoding still returns 0: a bad value costs only its own header, and the Content-Type line
    // after all four bad ones is decoded as usual.
    ASSERT_EQ(Decode(before + bad + "Content-Type: text/plain\r\n\r\n", 1), 0u);
    for (H h : {H::Location, H::Vary, H::SOAPAction, H::Accept}) {
        EXPECT_TRUE(Bad(h)) << static_cast<int>(h);
        // No partial record may reach the message, not even from Vary, SOAPAction and Accept,
        // whose decoders hand out the record before parsing.
        EXPECT_EQ(HttpDsmGetHdrFromMsg(Info(h).type, m_msg), nullptr) << static_cast<int>(h);
    }
    EXPECT_FALSE(Bad(H::ContentType));
    EXPECT_EQ(Value(H::ContentType), "\"text\" / \"plain\"");
    EXPECT_EQ(m_aux.ulErrFileId, kFile);
    EXPECT_EQ(m_aux.ulErrOffset, before.size() + std::strlen("Accept: text/html, */"));
}

}  // namespace
