// Decoders of the caching, validator, date and range headers: one case table (value in,
// rendered record or kind and file out, and the text left unread), the positions recorded,
// allocation failures, whole messages through the exported decoder, and long or unclosed
// inputs that must stay linear in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_tables.h"
#include "dec_val_cache.h"
#include "codec/value_test_util.h"
#include "fuzz/support/msg_print.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

namespace {

using zortest::FakeHost;
using zortest::Str;

// These ids are the file part of a failure code and also the value expected in ulErrFileId. A row
// can therefore tell whether a decoder found the fault itself or passed on one from a shared
// reader.
constexpr uint32_t kHdrFile = 84;  // header decoders
constexpr uint32_t kDirFile = 88;  // Cache-Control directive decoders
constexpr uint32_t kGramFile = 81; // shared readers and the date reader

// All ones is a start value for a delta that no successful read in this test produces, so finding
// 5 there afterwards proves that the decoder wrote the field.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// Short keys for the headers under test. Row turns a key into the decoder and the header type, and
// Render uses the key to pick the right printer.
enum class H { Age, CacheCtrl, Pragma, Date, LastMod, IfModSince, IfUnmodSince, Expires, Etag, IfMatch,
               IfNoneMatch, IfRange, Range, ContentRange };

// The decoder is what the tests call directly; the type selects the printer and the row of the
// header token table.
struct HdrRow {
    HttpHdrDecodeFunc pfn;
    uint32_t enType;
};
// A new enumerator of H needs a case here and an entry in the list of the RowsPointAtTheDecoders
// test, since neither is derived from the enum.
HdrRow Row(H h) {
    switch (h) {
        case H::Age: return {HttpDecodeHdrAge, HTTP_HDR_TYPE_AGE};
        case H::CacheCtrl: return {HttpDecodeHdrCacheCtrl, HTTP_HDR_TYPE_CACHE_CONTROL};
        case H::Pragma: return {HttpDecodeHdrPragma, HTTP_HDR_TYPE_PRAGMA};
        case H::Date: return {HttpDecodeHdrDate, HTTP_HDR_TYPE_DATE};
        case H::LastMod: return {HttpDecodeHdrLastModified, HTTP_HDR_TYPE_LAST_MODIFIED};
        case H::IfModSince: return {HttpDecodeHdrIfModiSince, HTTP_HDR_TYPE_IF_MODIFIED_SINCE};
        case H::IfUnmodSince: return {HttpDecodeHdrIfUnmodiSince, HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE};
        case H::Expires: return {HttpDecodeHdrExpires, HTTP_HDR_TYPE_EXPIRES};
        case H::Etag: return {HttpDecodeHdrEtag, HTTP_HDR_TYPE_ETAG};
        case H::IfMatch: return {HttpDecodeHdrIfMatch, HTTP_HDR_TYPE_IF_MATCH};
        case H::IfNoneMatch: return {HttpDecodeHdrIfNoneMatch, HTTP_HDR_TYPE_IF_NONE_MATCH};
        case H::IfRange: return {HttpDecodeHdrIfRange, HTTP_HDR_TYPE_IF_RANGE};
        case H::Range: return {HttpDecodeHdrRange, HTTP_HDR_TYPE_RANGE};
        case H::ContentRange: return {HttpDecodeHdrContentRange, HTTP_HDR_TYPE_CONTENT_RANGE};
    }
    // Reached only for a value that is no enumerator of H, since each enumerator returns from its
    // own case.
    return {nullptr, 0};
}

// The record a decoder handed out, as the codec tool prints it, on one line; an Expires value
// that is not a date with its fields too (the tool leaves them out).
std::string Render(H h, const void *pv) {
    // The printer goes by header type, so pv must be null or point to the record type that belongs
    // to h.
    std::string s = zorfuzz::PrintedValueLine(Row(h).enType, pv);
    // The cast is made for all headers, but d is read only once h is known to be Expires; the
    // order of the tests in the condition below keeps other records from being read as dates.
    const auto *d = static_cast<const HttpDate *>(pv);
    // The year 0xFFFF marks a value that is not a date. The fields are added because they show how
    // far the date reader came: "0" leaves them at zero, while "Thu, 01 Dec 1994 16:00:00 PST"
    // leaves month, day, time and weekday filled in.
    if (h == H::Expires && d != nullptr && d->usYear == 0xFFFF)
        s += "; fields " + zorfuzz::Printed([&] { PrintDate(d); });
    return s;
}

// One row of the table test. The name becomes part of the test name, so it must be unique and hold
// only letters, digits and underscores. A success row needs a non-null rest, because it is
// compared with a std::string; a failure row leaves it null and it is not read. The out text is
// compared for both outcomes.
struct Case {
    const char *name;
    H h;
    const char *in;
    uint32_t kind;     // 0: success
    uint32_t file;     // file of the failure code
    const char *out;   // rendered record (success), or what was handed out on failure
    const char *rest;  // text left unread (success only)
};

// Expected when a failed decoder hands out a null record. Not all failures do: an If-None-Match
// list that breaks at its second tag still hands out the first, and an empty If-Match hands out a
// record with no items, which prints as empty text.
constexpr const char *kNull = "(no value record)";
#define IMF_DATE "Sun, 06 Nov 1994 08:49:37 GMT"
#define NOT_A_DATE "not a date (year 0xFFFF): already expired; fields "
// How the printer shows the date above. The IMF and asctime forms of the same moment must both
// come out as this text.
constexpr const char *kImfDate = "1994-11-06 08:49:37 (Sun)";

// Numbers are treated in two ways here. Delta-seconds are capped at 2147483648: that value and
// 2147483647 stay as they are, while 4294967295 and a number of twenty digits both become
// 2147483648. Range positions are not capped: 4294967295 is refused with kind 411 as a first
// position or suffix length, and as a last position it reads as "to the end", just like "500-".
// Success does not mean that all text was used: "no-store=5" succeeds and leaves "=5" for the
// caller to judge.
const Case kCases[] = {
    // ---- Cache-Control: real-world lines ----
    {"CcNoCacheHeap", H::CacheCtrl, "max-age=0, no-cache, no-store, must-revalidate", 0, 0,
     "max-age = 0 s | no-cache | no-store | must-revalidate", ""},
    {"CcImmutable", H::CacheCtrl, "public, max-age=31536000, immutable", 0, 0,
     "public | max-age = 31536000 s | extension \"immutable\"", ""},
    {"CcSharedMaxAge", H::CacheCtrl, "public, s-maxage=600, max-age=60, proxy-revalidate", 0, 0,
     "public | s-maxage = 600 s | max-age = 60 s | proxy-revalidate", ""},
    {"CcNoCacheFieldName", H::CacheCtrl, "no-cache=\"Set-Cookie\"", 0, 0,
     "no-cache fields \"Set-Cookie\"", ""},
    {"CcPrivateTwoNames", H::CacheCtrl, "private=\"Set-Cookie, Authorization\", max-age=0", 0, 0,
     "private fields \"Set-Cookie\", \"Authorization\" | max-age = 0 s", ""},
    {"CcRequestDirectives", H::CacheCtrl,
     "max-stale, min-fresh=30, no-transform, only-if-cached", 0, 0,
     "max-stale | min-fresh = 30 s | no-transform | only-if-cached", ""},
    {"CcStaleWhileRevalidate", H::CacheCtrl, "max-age=600, stale-while-revalidate=30", 0, 0,
     "max-age = 600 s | extension \"stale-while-revalidate=30\"", ""},
    {"CcNamesIgnoreCase", H::CacheCtrl, "Max-Age=5, NO-STORE", 0, 0,
     "max-age = 5 s | no-store", ""},
    {"CcLwsAroundEqual", H::CacheCtrl, "max-age = 5 ,max-stale= 7", 0, 0,
     "max-age = 5 s | max-stale = 7 s", ""},
    {"CcEmptyItems", H::CacheCtrl, "no-cache, , ,max-age=5", 0, 0, "no-cache | max-age = 5 s", ""},
    // ---- Cache-Control: extension directives keep quoted values whole ----
    {"CcExtQuotedBlank", H::CacheCtrl, "private, ext=\"a b\"", 0, 0,
     "private | extension \"ext=\\\"a b\\\"\"", ""},
    {"CcExtQuotedComma", H::CacheCtrl, "ext=\"a,b\", private", 0, 0,
     "extension \"ext=\\\"a,b\\\"\" | private", ""},
    {"CcExtQuotedEmpty", H::CacheCtrl, "ext=\"\", public", 0, 0,
     "extension \"ext=\\\"\\\"\" | public", ""},
    {"CcExtQuotedPair", H::CacheCtrl, "ext=\"a\\\"b\"", 0, 0,
     "extension \"ext=\\\"a\\\\\\\"b\\\"\"", ""},
    {"CcExtToken", H::CacheCtrl, "community=\"UCI\", foo=bar", 0, 0,
     "extension \"community=\\\"UCI\\\"\" | extension \"foo=bar\"", ""},
    {"CcExtUnclosed", H::CacheCtrl, "private, ext=\"abc", 410, kGramFile, kNull, nullptr},
    {"CcExtNoValue", H::CacheCtrl, "ext=", 412, kDirFile, kNull, nullptr},
    {"CcExtBlankBeforeValue", H::CacheCtrl, "ext= x", 412, kDirFile, kNull, nullptr},
    // ---- Cache-Control: delta-seconds ----
    {"CcDeltaLargestSigned", H::CacheCtrl, "max-age=2147483647", 0, 0,
     "max-age = 2147483647 s", ""},
    {"CcDeltaCapped", H::CacheCtrl, "max-age=2147483648", 0, 0, "max-age = 2147483648 s", ""},
    {"CcDeltaAllOnesCapped", H::CacheCtrl, "s-maxage=4294967295", 0, 0,
     "s-maxage = 2147483648 s", ""},
    {"CcDeltaTooLongCapped", H::CacheCtrl, "max-age=99999999999999999999, public", 0, 0,
     "max-age = 2147483648 s | public", ""},
    {"CcMaxStaleCapped", H::CacheCtrl, "max-stale=4294967296", 0, 0,
     "max-stale = 2147483648 s", ""},
    {"CcMaxAgeNoEqual", H::CacheCtrl, "max-age", 410, kDirFile, kNull, nullptr},
    {"CcMaxAgeNoDigits", H::CacheCtrl, "max-age=", 411, kDirFile, kNull, nullptr},
    {"CcMinFreshNoDigits", H::CacheCtrl, "min-fresh=abc", 411, kDirFile, kNull, nullptr},
    {"CcMaxStaleNoDigits", H::CacheCtrl, "max-stale=", 411, kDirFile, kNull, nullptr},
    // ---- Cache-Control: field-name lists and what the plain directives leave ----
    {"CcPrivateEmptyList", H::CacheCtrl, "private=\"\"", 412, kGramFile, kNull, nullptr},
    {"CcPrivateTrailingComma", H::CacheCtrl, "private=\"a,\"", 412, kGramFile, kNull, nullptr},
    {"CcPrivateUnquoted", H::CacheCtrl, "private=a", 410, kDirFile, kNull, nullptr},
    {"CcPrivateUnclosed", H::CacheCtrl, "no-cache=\"a", 410, kDirFile, kNull, nullptr},
    {"CcNoStoreLeavesValue", H::CacheCtrl, "no-store=5", 0, 0, "no-store", "=5"},
    {"CcNoToken", H::CacheCtrl, "=x", 407, kHdrFile, kNull, nullptr},
    {"CcEmpty", H::CacheCtrl, "", 407, kHdrFile, kNull, nullptr},
    // ---- Pragma ----
    {"PragmaNoCache", H::Pragma, "no-cache", 0, 0, "no-cache", ""},
    {"PragmaAnyCase", H::Pragma, "No-Cache", 0, 0, "no-cache", ""},
    {"PragmaExtQuoted", H::Pragma, "x=\"a b\", no-cache", 0, 0,
     "extension \"x\" = quoted \"a b\" | no-cache", ""},
    {"PragmaExtName", H::Pragma, "no-cache-x", 0, 0, "extension \"no-cache-x\"", ""},
    {"PragmaNoCacheLeavesValue", H::Pragma, "no-cache=1", 0, 0, "no-cache", "=1"},
    {"PragmaEmpty", H::Pragma, "", 412, kGramFile, kNull, nullptr},
    // ---- Age ----
    {"AgeZero", H::Age, "0", 0, 0, "seconds 0", ""},
    {"AgeSeconds", H::Age, "3600", 0, 0, "seconds 3600", ""},
    {"AgeAllOnesCapped", H::Age, "4294967295", 0, 0, "seconds 2147483648", ""},
    {"AgeTooLongCapped", H::Age, "123456789012345678901234567890", 0, 0, "seconds 2147483648", ""},
    {"AgeNotANumber", H::Age, "abc", 411, kHdrFile, kNull, nullptr},
    {"AgeNegative", H::Age, "-1", 411, kHdrFile, kNull, nullptr},
    // ---- dates ----
    {"DateImf", H::Date, IMF_DATE, 0, 0, kImfDate, ""},
    {"DateRfc850", H::Date,
     "Sunday, 06-Nov-94 08:49:37 GMT", 0, 0, "0094-11-06 08:49:37 (Sun)", ""},
    {"DateAsctime", H::Date, "Sun Nov  6 08:49:37 1994", 0, 0, kImfDate, ""},
    {"DateBad", H::Date, "yesterday", 416, kGramFile, kNull, nullptr},
    {"LastModifiedImf", H::LastMod, IMF_DATE, 0, 0, kImfDate, ""},
    {"LastModifiedBad", H::LastMod, "0", 416, kGramFile, kNull, nullptr},
    {"IfModifiedSinceImf", H::IfModSince, IMF_DATE, 0, 0, kImfDate, ""},
    {"IfModifiedSinceNoGmt", H::IfModSince,
     "Sun, 06 Nov 1994 08:49:37", 410, kGramFile, kNull, nullptr},
    {"IfUnmodifiedSinceImf", H::IfUnmodSince, IMF_DATE, 0, 0, kImfDate, ""},
    {"IfUnmodifiedSinceDayUnchecked", H::IfUnmodSince, "Sun, 32 Nov 1994 08:49:37 GMT x", 0, 0,
     "1994-11-32 08:49:37 (Sun)", " x"},
    {"ExpiresImf", H::Expires, IMF_DATE, 0, 0, kImfDate, ""},
    {"ExpiresZero", H::Expires, "0", 0, 0, NOT_A_DATE "65535-00-00 00:00:00 (weekday 0)", ""},
    {"ExpiresMinusOne", H::Expires, "-1", 0, 0, NOT_A_DATE "65535-00-00 00:00:00 (weekday 0)", ""},
    {"ExpiresEmpty", H::Expires, "", 0, 0, NOT_A_DATE "65535-00-00 00:00:00 (weekday 0)", ""},
    {"ExpiresHalfDate", H::Expires,
     "Thu, 01 Dec 1994 16:00:00 PST", 0, 0, NOT_A_DATE "65535-12-01 16:00:00 (Thu)",
     " PST"},
    // ---- entity tags ----
    {"EtagStrong", H::Etag, "\"33a64df551425fcc55e4d42a148795d9f25f89d4\"", 0, 0,
     "strong \"33a64df551425fcc55e4d42a148795d9f25f89d4\"", ""},
    {"EtagWeak", H::Etag, "W/\"0815\"", 0, 0, "weak \"0815\"", ""},
    {"EtagEmpty", H::Etag, "\"\"", 0, 0, "strong \"\"", ""},
    {"EtagUnquoted", H::Etag, "abc", 410, kGramFile, kNull, nullptr},
    {"EtagLowerWeak", H::Etag, "w/\"abc\"", 410, kGramFile, kNull, nullptr},
    {"EtagUnclosed", H::Etag, "\"abc", 410, kGramFile, kNull, nullptr},
    {"IfNoneMatchAll", H::IfNoneMatch, "*", 0, 0, "any (*)", ""},
    {"IfNoneMatchList", H::IfNoneMatch, "\"a\", W/\"b\"", 0, 0, "strong \"a\" | weak \"b\"", ""},
    {"IfNoneMatchAllThenTag", H::IfNoneMatch, "*, \"a\"", 0, 0, "any (*)", ", \"a\""},
    {"IfNoneMatchUnquoted", H::IfNoneMatch, "\"a\", b", 410, kGramFile, "strong \"a\"", nullptr},
    {"IfMatchOne", H::IfMatch, "\"xyzzy\"", 0, 0, "strong \"xyzzy\"", ""},
    {"IfMatchThree", H::IfMatch, "\"xyzzy\", \"r2d2xxxx\", \"c3piozzzz\"", 0, 0,
     "strong \"xyzzy\" | strong \"r2d2xxxx\" | strong \"c3piozzzz\"", ""},
    {"IfMatchEmpty", H::IfMatch, "", 410, kGramFile, "", nullptr},
    {"IfRangeTag", H::IfRange, "\"67ab43\"", 0, 0, "entity-tag strong \"67ab43\"", ""},
    {"IfRangeWeakTag", H::IfRange, "W/\"67ab43\"", 0, 0, "entity-tag weak \"67ab43\"", ""},
    {"IfRangeDate", H::IfRange, IMF_DATE, 0, 0, "date 1994-11-06 08:49:37 (Sun)", ""},
    {"IfRangeBadTag", H::IfRange, "\"67ab43", 410, kGramFile, kNull, nullptr},
    {"IfRangeBadDate", H::IfRange, "67ab43", 416, kGramFile, kNull, nullptr},
    // ---- Range ----
    {"RangeClosed", H::Range, "bytes=0-499", 0, 0, "from 0 to 499", ""},
    {"RangeOpen", H::Range, "bytes=500-", 0, 0, "from 500 to the end", ""},
    {"RangeSuffix", H::Range, "bytes=-500", 0, 0, "last bytes 500", ""},
    {"RangeList", H::Range, "bytes=0-499, -500, 500-", 0, 0,
     "from 0 to 499 | last bytes 500 | from 500 to the end", ""},
    {"RangeFirstAndLastByte", H::Range, "bytes=0-0,-1", 0, 0, "from 0 to 0 | last bytes 1", ""},
    {"RangeLwsAroundEqual", H::Range, "bytes = 0-1", 0, 0, "from 0 to 1", ""},
    {"RangeLastAllOnes", H::Range, "bytes=0-4294967295", 0, 0, "from 0 to the end", ""},
    {"RangeFirstAllOnes", H::Range, "bytes=4294967295-", 411, kHdrFile, kNull, nullptr},
    {"RangeSuffixAllOnes", H::Range, "bytes=-4294967295", 411, kHdrFile, kNull, nullptr},
    {"RangeFirstTooLong", H::Range, "bytes=99999999999-", 411, kHdrFile, kNull, nullptr},
    {"RangeNoSpec", H::Range, "bytes=", 411, kHdrFile, kNull, nullptr},
    {"RangeNoDash", H::Range, "bytes=5", 410, kHdrFile, kNull, nullptr},
    {"RangeBareDash", H::Range, "bytes=-", 411, kHdrFile, kNull, nullptr},
    {"RangeNoEqual", H::Range, "bytes 0-1", 410, kHdrFile, kNull, nullptr},
    {"RangeOtherUnit", H::Range, "items=0-1", 439, kHdrFile, kNull, nullptr},
    {"RangeTrailingComma", H::Range, "bytes=0-1,", 0, 0, "from 0 to 1", ""},
    // ---- Content-Range ----
    {"ContentRangeFull", H::ContentRange, "bytes 0-499/1234", 0, 0, "bytes 0-499 of 1234", ""},
    {"ContentRangeUnsatisfied", H::ContentRange, "bytes */1234", 0, 0, "bytes * of 1234", ""},
    {"ContentRangeUnknownLength", H::ContentRange, "bytes 42-1233/*", 0, 0, "bytes 42-1233 of *", ""},
    {"ContentRangeBothStars", H::ContentRange, "bytes */*", 0, 0, "bytes * of *", ""},
    {"ContentRangeNoSp", H::ContentRange, "bytes0-1/2", 410, kHdrFile, kNull, nullptr},
    {"ContentRangeUnitOnly", H::ContentRange, "bytes", 410, kHdrFile, kNull, nullptr},
    {"ContentRangeOtherUnit", H::ContentRange, "items 0-1/2", 439, kHdrFile, kNull, nullptr},
    {"ContentRangeNoLast", H::ContentRange, "bytes 0-/2", 411, kHdrFile, kNull, nullptr},
    {"ContentRangeNoDash", H::ContentRange, "bytes 0 1/2", 410, kHdrFile, kNull, nullptr},
    {"ContentRangeNoSlash", H::ContentRange, "bytes 0-1", 410, kHdrFile, kNull, nullptr},
    {"ContentRangeNoLength", H::ContentRange, "bytes 0-1/", 411, kHdrFile, kNull, nullptr},
    {"ContentRangeNoFirst", H::ContentRange, "bytes -1/2", 411, kHdrFile, kNull, nullptr},
};

// Calls the decoders directly, without a message around them. The base fixture supplies the decode
// state m_stInfo, the scanner over the input and the memory counters; m_stInfo lives for a whole
// test, so a recorded error position carries over from one Run to the next unless the test clears
// it.
class CacheDecode : public zortest::DecodeFixture {
protected:
    // Runs the decoder of h over the text; *out gets what it handed out.
    uint32_t Run(H h, const std::string &in, std::string *out) {
        // The output pointer starts as a non-null junk value. A decoder that fails without setting
        // its output is then noticed, since the result could not print as "(no value record)".
        void *pv = reinterpret_cast<void *>(1);
        // Scan sets the text up as the current input, and Rest later reports what the decoder left
        // of it, so Rest must be called before the next Run.
        const uint32_t ret = Row(h).pfn(&m_stInfo, Scan(in), &pv);
        *out = Render(h, pv);
        // The output has been rendered whatever the return code, which lets failure rows check a
        // partly filled list.
        return ret;
    }
};

// Joins the direct-call fixture with the table row, so that the one test body below runs once for
// each row.
class CacheDecodeCase : public CacheDecode, public ::testing::WithParamInterface<Case> {};

// A success row checks the return code, the unread text and the record; a failure row checks kind
// and file of the code and then the record too. For example, "max-age" without "=" must give kind
// 410 from file 88 and no record.
TEST_P(CacheDecodeCase, Decodes) {
    const Case &c = GetParam();
    std::string out;
    const uint32_t ret = Run(c.h, c.in, &out);
    if (c.kind == 0) {
        EXPECT_EQ(ret, 0u) << zortest::Fmt("0x%08X", ret);
        // Checked for success only, as a failed decoder makes no promise about where it leaves the
        // text.
        EXPECT_EQ(Rest(), c.rest);
    } else {
        EXPECT_HTTP_ERR(ret, c.kind, c.file);
    }
    // Outside both branches on purpose: what is handed out on failure is part of the expected
    // behaviour as well.
    EXPECT_EQ(out, c.out);
}
// The generator replaces the default numeric suffix with the row's name, so a failing row can be
// found and run by name, and inserting a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Table, CacheDecodeCase, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every header type of this set reaches its decoder through the header token table.
TEST(CacheDecodeTable, RowsPointAtTheDecoders) {
    for (H h : {H::Age, H::CacheCtrl, H::Pragma, H::Date, H::LastMod, H::IfModSince, H::IfUnmodSince,
                H::Expires, H::Etag, H::IfMatch, H::IfNoneMatch, H::IfRange, H::Range, H::ContentRange}) {
        const HdrRow r = Row(h);
        const HttpHdrTknRow *row = HttpCodecGetHdrTknRow(r.enType);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(row, nullptr);
        // Comparing the function pointers ties the direct calls of the case table to the table
        // entry: the functions tested there are the ones registered for these types.
        EXPECT_EQ(row->pfnDecode, r.pfn) << "header type " << r.enType;
    }
}

// Each directive type reaches its own decoder; types past the table read nothing.
TEST_F(CacheDecode, DirectiveTableDispatchesByType) {
    // Row t must carry type t, so that a directive type can serve as an index into the table.
    // Reordering rows without the types breaks this.
    for (uint32_t t = 0; t < kHttpCacheDirectiveRows; ++t)
        EXPECT_EQ(g_HttpDecodeCacheDirectiveCllbkFuncSt[t].enCacheCtrlType, t);
    HttpCacheDirective d{};
    // Type 99 stands for one past the table. The call must succeed and leave "=5" in place.
    d.enCacheCtrlType = 99;
    d.ulDeltaSeconds = kAbsent;
    ZorAbnfMsg *m = Scan("=5");
    ZorAbnfSave save;
    // The saved position lies before the "=", and both calls below are given the same one.
    ZorAbnfSavePos(m, &save);
    EXPECT_EQ(HttpDecodeCacheDirective(&m_stInfo, m, &d, &save), 0u);
    EXPECT_EQ(Rest(), "=5");
    // The same input goes on to the max-age decoder. This works only because the first call
    // consumed nothing; it now reads "=5" and stores 5.
    d.enCacheCtrlType = HTTP_CACHE_CTRL_MAX_AGE;
    EXPECT_EQ(HttpDecodeCacheDirective(&m_stInfo, m, &d, &save), 0u);
    EXPECT_EQ(d.ulDeltaSeconds, 5u);
}

// Failures the decoders detect themselves record their file and the offset where they stopped;
// a failure passed on from a reader keeps the reader's position; Age records nothing.
TEST_F(CacheDecode, ErrorPositions) {
    // One failing input with the file and offset that must be recorded for it.
    struct P {
        H h;
        const char *in;
        uint32_t file;  // 0: nothing recorded
        uint32_t offset;
    };
    // Offsets count from the start of the value. In "public, max-age" the missing "=" is noticed
    // at the end, 15; in "public, max-age=x" the digit is missing at the x, 16. With
    // "bytes=0-1,-4294967295" the number is read in full before it is refused, so the offset is
    // 21, after its last digit. The date ending in UTC stops at 25, right after the time.
    const P cases[] = {
        {H::CacheCtrl, "public, max-age", kDirFile, 15},
        {H::CacheCtrl, "public, max-age=x", kDirFile, 16},
        {H::CacheCtrl, "public, ,=", kHdrFile, 9},
        {H::CacheCtrl, "a, ext=", kDirFile, 7},
        {H::CacheCtrl, "private=\"a", kDirFile, 10},
        {H::CacheCtrl, "private=\"a,\"", kGramFile, 11},
        {H::Range, "bytes=0-1, x", kHdrFile, 11},
        {H::Range, "bytes=0-1,-4294967295", kHdrFile, 21},
        {H::ContentRange, "bytes 0-1/x", kHdrFile, 10},
        {H::ContentRange, "bytes=0-1/2", kHdrFile, 5},
        {H::Etag, "W/abc", kGramFile, 2},
        {H::IfRange, "Sun, 06 Nov 1994 08:49:37 UTC", kGramFile, 25},
        {H::Age, "x", 0, 0},
    };
    for (const P &p : cases) {
        // Cleared for each row because m_stInfo is shared. Without this the Age row, which expects
        // zeros, would still see the position left by the row before it.
        m_stInfo.ulErrFileId = m_stInfo.ulErrLine = m_stInfo.ulErrOffset = 0;
        std::string out;
        EXPECT_NE(Run(p.h, p.in, &out), 0u) << p.in;
        EXPECT_EQ(m_stInfo.ulErrFileId, p.file) << p.in;
        EXPECT_EQ(m_stInfo.ulErrOffset, p.offset) << p.in;
        // Only whether a line was recorded is checked, not which one, so moving code within a
        // decoder's source does not break the test.
        EXPECT_EQ(m_stInfo.ulErrLine != 0, p.file != 0) << p.in;
    }
}

// An Expires value that is not a date is a value, not a failure: the position the date reader
// recorded is taken back, and an earlier one is kept.
TEST_F(CacheDecode, ExpiresNonDateKeepsTheEarlierPosition) {
    // Stands for a failure recorded by an earlier header. File 87 is none of the three decoder
    // files named above, so a position left behind by the Expires or date code would show.
    m_stInfo.ulErrFileId = 87;
    m_stInfo.ulErrLine = 12;
    m_stInfo.ulErrOffset = 34;
    std::string out;
    // The text ends before the time of day, so the date reader fails after it has already read
    // several fields.
    ASSERT_EQ(Run(H::Expires, "Thu, 01 Dec 1994", &out), 0u);
    // The prefix is exactly 24 characters long. What follows it holds the fields read before the
    // stop, which do not matter here.
    EXPECT_EQ(out.substr(0, 24), "not a date (year 0xFFFF)");
    EXPECT_EQ(m_stInfo.ulErrFileId, 87u);
    EXPECT_EQ(m_stInfo.ulErrLine, 12u);
    EXPECT_EQ(m_stInfo.ulErrOffset, 34u);
}

// Log texts of a few failures, with the function they name.
TEST_F(CacheDecode, FailuresAreLoggedWithTheirTexts) {
    std::string out;
    // The log belongs to a shared host object, so lines from earlier tests are dropped first;
    // otherwise they could satisfy the searches below.
    FakeHost::Get().logs.clear();
    EXPECT_NE(Run(H::CacheCtrl, "max-age", &out), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Expect the '=' after maxage/minfresh/smaxage fail. FUNC: "
        "HttpDecodeCacheDirectiveMaxAge"));
    // One failure is logged twice, by the function that reads the positions and by the header
    // decoder that called it. Both texts are looked for.
    EXPECT_NE(Run(H::Range, "bytes=0-1,x", &out), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Get first-byte-pos failed when decoding byte-range-set. FUNC: "
        "HttpDecodeByteRangeSetListChoosePos"));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Decode byte-range-set failed. FUNC: HttpDecodeHdrRange"));
    // The count in the text is the number of tags read before the failure: "a" was taken and the
    // unquoted b was not.
    EXPECT_NE(Run(H::IfNoneMatch, "\"a\", b", &out), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains("NoOfEntity=1"));
    EXPECT_NE(Run(H::Date, "x", &out), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Decode Date header failed. FUNC: HttpDecodeHdrDate"));
}

// Every allocation of a decoder may fail: it answers an error and never a different value (a
// Pragma "no-cache" whose token could not be copied must not come out as an extension).
TEST_F(CacheDecode, AllocationFailuresAreReported) {
    struct A {
        H h;
        const char *in;
    };
    // Each input must decode without an error and allocate at least once, or the checks on the
    // first run stop the test. The longer ones combine several kinds of item so that more of the
    // allocation sites are reached.
    const A cases[] = {
        {H::CacheCtrl, "no-cache=\"Set-Cookie, Vary\", ext=\"a b\", max-age=5, foo=bar"},
        {H::Pragma, "no-cache, x=\"y\""},
        {H::Age, "5"},
        {H::Date, IMF_DATE},
        {H::Expires, "0"},
        {H::Etag, "W/\"x\""},
        {H::IfMatch, "\"a\", \"b\""},
        {H::IfNoneMatch, "*"},
        {H::IfRange, "\"x\""},
        {H::IfRange, IMF_DATE},
        {H::Range, "bytes=0-1,-5,7-"},
        {H::ContentRange, "bytes 0-1/2"},
    };
    for (const A &a : cases) {
        // Wraps the fixture's memory functions, counts the allocation calls and can make a chosen
        // one fail. It lives for one input only.
        zortest::FailingMemCp fail(m_pstMem);
        m_stInfo.pstMemCp = &fail.stCp;
        std::string want;
        // A first run with no failure set up shows that the input is good and counts its
        // allocations.
        ASSERT_EQ(Run(a.h, a.in, &want), 0u) << a.in;
        const uint64_t n = fail.ulCalls;
        ASSERT_GT(n, 0u);
        // Fails one allocation per run: with three calls in the good run, the first, the second
        // and then the third fail in turn, so each error path behind an allocation is taken.
        for (uint64_t i = 1; i <= n; ++i) {
            // The count starts over for each run, so that i means the i-th call of this run and
            // not of all runs so far.
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            std::string out;
            const uint32_t ret = Run(a.h, a.in, &out);
            // The extension's own copy fails as "string not created".
            EXPECT_TRUE(HTTP_ERR_KIND(ret) == HTTP_KIND_MALLOC_FAILED || HTTP_ERR_KIND(ret) == 415)
                << a.in << " #" << i << zortest::Fmt(" 0x%08X", ret);
        }
        // Must come before the end of the loop body, as the wrapper is destroyed there and
        // m_stInfo would keep a pointer into it.
        m_stInfo.pstMemCp = m_pstMem;
    }
    // These texts were logged by the failures forced above, and show that allocations inside
    // nested readers were reached as well as those of the top-level records.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Create extension cache string. FUNC: HttpDecodeCacheDirectiveExtension"));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Alloc memory for Cache-Control value pointer failed."));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Alloc memory for byte-range-set pointer failed."));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Alloc memory for Date pointer failed when decoding If-Range header.FUNC: "
        "HttpDecodeHdrIfRange"));
}

// ---- long and unclosed inputs: memory is checked, not time ----

// 2000 items fill each list; the 2001st is refused with the grower's kind 1.
TEST_F(CacheDecode, ListsStopAt2000Items) {
    HttpCodecGrowScope scope;
    // The text is built as first, then item repeated with commas between, then extra. The extra
    // text carries its own comma and is the item that exceeds the limit.
    struct L {
        H h;
        const char *first;
        const char *item;
        const char *extra;
    };
    const L lists[] = {
        {H::CacheCtrl, "", "no-store", ",public"},
        {H::Pragma, "", "no-cache", ",x"},
        {H::IfNoneMatch, "", "\"a\"", ",\"b\""},
        {H::Range, "bytes=", "0-1", ",2-3"},
    };
    for (const L &l : lists) {
        std::string text = std::string(l.first) + l.item;
        // Starts at 1 because the text already holds one item: 1 + 1999 makes 2000.
        for (int i = 1; i < 2000; ++i) text += std::string(",") + l.item;
        // Taken after the text is built and just before the decode, so the difference covers this
        // run only.
        const uint64_t before = PageBytes();
        std::string out;
        ASSERT_EQ(Run(l.h, text, &out), 0u) << l.item;
        EXPECT_EQ(Rest(), "");
        // The bound grows with the length of the text and not with its square. For 2000 times
        // "no-store" the text has 17999 characters, which allows 1168320 bytes; the fixed part
        // covers costs that do not depend on length.
        EXPECT_LT(PageBytes() - before, 64u * text.size() + 16384) << l.item;
        // The same text with one more item must fail. File 80 is none of the decoder files above:
        // the refusal comes from the shared list code and is passed on unchanged.
        EXPECT_HTTP_ERR(Run(l.h, text + l.extra, &out), HTTP_KIND_FAILED, 80) << l.item;
    }
}

// A quoted extension value that never closes, and a very long delta-seconds, cost memory in
// proportion to their length and are read in one pass.
TEST_F(CacheDecode, LongValuesStayLinear) {
    // The quote is opened and never closed, so the reader has to run to the end of the text before
    // it can fail.
    const std::string open = "private, ext=\"" + std::string(200000, 'a');
    uint64_t before = PageBytes();
    std::string out;
    EXPECT_HTTP_ERR(Run(H::CacheCtrl, open, &out), 410, kGramFile);
    // The text has 200014 characters, so about two copies of it fit in the bound. Copying again at
    // each step of the scan would go far beyond it.
    EXPECT_LT(PageBytes() - before, 2 * open.size() + 4096);

    // 200000 digits overflow any integer. They must all be consumed, which the directive after the
    // comma proves, while the value stays at the cap.
    const std::string digits = "max-age=" + std::string(200000, '9') + ", public";
    before = PageBytes();
    ASSERT_EQ(Run(H::CacheCtrl, digits, &out), 0u);
    EXPECT_EQ(out, "max-age = 2147483648 s | public");
    // A fixed bound, far below the number of digits: the number has to be computed from the input
    // without copying it.
    EXPECT_LT(PageBytes() - before, 4096u);

    // The closed form succeeds and its value is kept, so this bound leaves room for up to three
    // copies of the text.
    const std::string closed = "ext=\"" + std::string(100000, 'b') + "\"";
    before = PageBytes();
    ASSERT_EQ(Run(H::CacheCtrl, closed, &out), 0u);
    EXPECT_EQ(out, "extension \"ext=\\\"" + std::string(100000, 'b') + "\\\"\"");
    EXPECT_LT(PageBytes() - before, 3 * closed.size() + 4096);
}

// ---- whole messages through the exported decoder ----

uint32_t Bit(uint32_t type) { return 1u << ((type - 1) % 32); }
// Header types count from 1, so type 33 is bit 0 of the second word: (33 - 1) / 32 = 1 and 32 % 32
// = 0. Type 0 must not be passed, as the subtraction would wrap and index far outside the array.
bool HasBit(const HttpHdrBit &b, uint32_t type) { return (b.aulHdrBit[(type - 1) / 32] & Bit(type)) != 0; }

// Runs whole messages through the exported functions. A test calls Decode once, then reads the
// typed headers from m_msg with Hdr, and the bad-value bits and last error position from m_aux.
class CacheMsg : public ::testing::Test {
protected:
    void SetUp() override {
        // Asks for the decoding of 32 + 9 header types, which are types 1 to 41 in the numbering
        // of HasBit.
        const HttpHdrBit all = {{0xFFFFFFFFu, 0x000001FFu}};
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &all, &m_ctx), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    }
    void TearDown() override {
        HttpApiDsmReleaseMsgRef(&m_msg);
        HttpApiCodecCtxDeInit(&m_ctx);
    }
    // Returns the result for the message as a whole. A bad header value does not make it fail, so
    // tests must look at m_aux as well as at the return value.
    uint32_t Decode(const std::string &text, uint32_t bIsRequest = 0) {
        // The bytes and their RefString are members, so they outlive this call while the test
        // reads headers from m_msg. The text has to be assigned before m_ref is built, since
        // assigning can move the buffer.
        m_text.assign(text.begin(), text.end());
        m_ref = RefString{static_cast<uint32_t>(m_text.size()), m_text.data(), 1, nullptr};
        HttpSmString body{};
        return HttpApiDecodeMsg(m_ctx, &m_ref, bIsRequest, m_msg, &body, &m_aux);
    }
    // The cast is unchecked, so T must be the record type that belongs to the header type. The
    // result is null for a header whose value was bad.
    template <typename T>
    const T *Hdr(uint32_t type) const { return static_cast<const T *>(HttpApiDsmGetHdrFromMsg(type, m_msg)); }
    bool Bad(uint32_t type) const { return HasBit(m_aux.stBadValueHdrBit, type); }

    HttpCodecContextData *m_ctx = nullptr;
    HttpMsg *m_msg = nullptr;
    // Filled by Decode: one bit for each header with a bad value, and the position of the last
    // failure recorded.
    HttpDecodeAuxData m_aux{};
    std::vector<uint8_t> m_text;
    RefString m_ref{};
};

// A typical cacheable response: each value decodes, repeated Cache-Control lines merge, and a
// quoted extension beside "private" leaves the line whole.
TEST_F(CacheMsg, TypicalResponseDecodes) {
    const std::string text =
        "HTTP/1.1 206 Partial Content\r\n"
        "Date: " IMF_DATE "\r\n"
        "Cache-Control: private, ext=\"a, b c\"\r\n"
        "Cache-Control: max-age=60\r\n"
        "ETag: W/\"abc\"\r\n"
        "Last-Modified: " IMF_DATE "\r\n"
        "Expires: -1\r\n"
        "Age: 7\r\n"
        "Content-Range: bytes 0-499/1234\r\n"
        "Pragma: no-cache\r\n"
        "\r\n";
    ASSERT_EQ(Decode(text), 0u);
    EXPECT_EQ(m_aux.stBadValueHdrBit.aulHdrBit[0] | m_aux.stBadValueHdrBit.aulHdrBit[1], 0u);
    // The response includes "Expires: -1", so this also shows that a value which is no date leaves
    // no position behind in a whole message.
    EXPECT_EQ(m_aux.ulErrFileId | m_aux.ulErrLine | m_aux.ulErrOffset, 0u) << "nothing recorded";
    // The items of both lines stand in one record in the order received, and the comma inside the
    // quotes splits nothing.
    EXPECT_EQ(Render(H::CacheCtrl, Hdr<HttpCacheCtrlHdr>(HTTP_HDR_TYPE_CACHE_CONTROL)),
              "private | extension \"ext=\\\"a, b c\\\"\" | max-age = 60 s");
    EXPECT_EQ(Render(H::Etag, Hdr<HttpEtagHdr>(HTTP_HDR_TYPE_ETAG)), "weak \"abc\"");
    EXPECT_EQ(Hdr<HttpDate>(HTTP_HDR_TYPE_EXPIRES)->usYear, 0xFFFF);
    EXPECT_EQ(Render(H::Date, Hdr<HttpDate>(HTTP_HDR_TYPE_DATE)), kImfDate);
    EXPECT_EQ(Render(H::LastMod, Hdr<HttpDate>(HTTP_HDR_TYPE_LAST_MODIFIED)), kImfDate);
    EXPECT_EQ(Hdr<HttpAgeHdr>(HTTP_HDR_TYPE_AGE)->ulAgeValue, 7u);
    EXPECT_EQ(Render(H::ContentRange, Hdr<HttpContentRangeHdr>(HTTP_HDR_TYPE_CONTENT_RANGE)),
        "bytes 0-499 of 1234");
    EXPECT_EQ(Render(H::Pragma, Hdr<HttpPragmaHdr>(HTTP_HDR_TYPE_PRAGMA)), "no-cache");
}

// A conditional range request: both If-Range forms and a Range list, with their lines merged.
TEST_F(CacheMsg, ConditionalRangeRequestDecodes) {
    ASSERT_EQ(Decode("GET /video.mp4 HTTP/1.1\r\n"
                     "If-None-Match: \"a\", W/\"b\"\r\n"
                     "If-Match: *\r\n"
                     "If-Modified-Since: " IMF_DATE "\r\n"
                     "If-Unmodified-Since: " IMF_DATE "\r\n"
                     "If-Range: \"67ab43\"\r\n"
                     "Range: bytes=0-499, -500\r\n"
                     "Range: bytes=500-\r\n"
                     "\r\n",
                     1),
              0u);
    EXPECT_EQ(m_aux.stBadValueHdrBit.aulHdrBit[0] | m_aux.stBadValueHdrBit.aulHdrBit[1], 0u);
    EXPECT_EQ(Render(H::IfNoneMatch, Hdr<HttpIfMatchHdr>(HTTP_HDR_TYPE_IF_NONE_MATCH)),
        "strong \"a\" | weak \"b\"");
    EXPECT_EQ(Render(H::IfMatch, Hdr<HttpIfMatchHdr>(HTTP_HDR_TYPE_IF_MATCH)), "any (*)");
    EXPECT_EQ(Render(H::IfRange, Hdr<HttpIfRangeHdr>(HTTP_HDR_TYPE_IF_RANGE)),
        "entity-tag strong \"67ab43\"");
    // The second Range line repeats "bytes=", and its item is added after the two of the first
    // line.
    EXPECT_EQ(Render(H::Range, Hdr<HttpRangeHdr>(HTTP_HDR_TYPE_RANGE)),
        "from 0 to 499 | last bytes 500 | from 500 to the end");
    // For these two only the presence bit is checked; their date text is covered by the direct
    // cases.
    EXPECT_TRUE(HasBit(m_msg->stHeader.stHdrBit, HTTP_HDR_TYPE_IF_MODIFIED_SINCE));
    EXPECT_TRUE(HasBit(m_msg->stHeader.stHdrBit, HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE));
}

// A bad value sets only its own bad-value bit, with the position where its decoder stopped; the
// lines around it decode. Text a decoder leaves unread fails its line the same way.
TEST_F(CacheMsg, BadValueMarksOnlyItsHeader) {
    // Kept apart from the rest of the message so that their lengths can be used for the offset
    // check at the end.
    const std::string before = "HTTP/1.1 200 OK\r\nETag: \"x\"\r\n";
    const std::string bad = "Cache-Control: max-age\r\n";
    ASSERT_EQ(Decode(before + bad +
                     "If-Match: *, \"a\"\r\n"
                     "Expires: Thu, 01 Dec 1994 16:00:00 PST\r\n"
                     "Age: 3\r\n\r\n"),
              0u);
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_CACHE_CONTROL));
    // The decoder itself succeeds after the "*"; the line fails because the tag after it is left
    // unread. Expires fails in the same way over " PST".
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_IF_MATCH));
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_EXPIRES));
    EXPECT_FALSE(Bad(HTTP_HDR_TYPE_ETAG));
    EXPECT_FALSE(Bad(HTTP_HDR_TYPE_AGE));
    // The failed value is not stored in the message, while the lines before and after it are.
    EXPECT_EQ(Hdr<HttpCacheCtrlHdr>(HTTP_HDR_TYPE_CACHE_CONTROL), nullptr);
    EXPECT_NE(Hdr<HttpEtagHdr>(HTTP_HDR_TYPE_ETAG), nullptr);
    EXPECT_EQ(Hdr<HttpAgeHdr>(HTTP_HDR_TYPE_AGE)->ulAgeValue, 3u);
    // The last position recorded lies past the Cache-Control line: Expires is a value whatever
    // its date, and it is the text left after the date that fails its line.
    EXPECT_NE(m_aux.ulErrFileId, 0u);
    // Offsets count from the start of the message here. The two parts are 28 and 24 characters
    // long, so the position must lie beyond 52.
    EXPECT_GT(m_aux.ulErrOffset, before.size() + bad.size());
}

}  // namespace
