// Character classes, token tables, scanner predicates and the codec's platform memory record.
// Declared below the decoder and the encoder (common/codec_tables.h), compiled above both: the
// header dispatch table names their functions, and every word look-up is generated from it and
// the keyword groups at compile time, so the tables stay together.
#include "codec_tables.h"

#include <iterator>

#include "dec_val_cache.h"
#include "dec_val_cookie.h"
#include "dec_val_auth.h"
#include "dec_val_general.h"
#include "dec_val_media.h"
#include "enc_general.h"
#include "enc_val_auth.h"
#include "enc_val_cache.h"
#include "enc_val_cookie.h"
#include "enc_val_media.h"
#include "zor_regmod.h"
#include "diag.h"

// Supplies the codec's constant data and the small predicates its scanner calls. Character classes
// become one bit word per byte value, and the header and keyword rows become hash slots, all
// computed during compilation. Static assertions tie sizes, row order and pinned multipliers
// together, so an inconsistent edit stops the build. At run time the look-up functions return rows
// or ids, while the end-of-line, escape and white-space tests are handed to the scanner as one
// record. A separate registration lets the platform layer allocate through the host's service
// table.
HTTP_SOURCE_FILE(80, HTTP_LOGMOD_CODEC)

namespace {

// ---------------------------------------------------------------------------------------------
// Class table, built at compile time from the class definitions.

constexpr bool InSet(const char *pcSet, uint32_t c) {
    // The terminating NUL ends the search, so byte 0 is a member of no set. The cast keeps the
    // comparison unsigned.
    for (; *pcSet != '\0'; ++pcSet) {
        if (static_cast<uint8_t>(*pcSet) == c) return true;
    }
    return false;
}
constexpr bool IsAlpha(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsHex(uint32_t c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The 32 visible ASCII characters that are neither letters nor digits.
constexpr bool IsVisibleMark(uint32_t c) { return c >= 0x21 && c <= 0x7E && !IsAlpha(c) && !IsDigit(c); }

// A byte may belong to several classes, and its word has one bit for each. For 'a' these are
// ALPHA, HEXDIG and TEXT; ':' has among others SEPARATOR, RESERVED, PCHAR_MARK and COLON. The MARK
// classes leave out letters and digits, so a full class is formed by a mask that joins several
// bits.
constexpr uint32_t ClassWord(uint32_t c) {
    uint32_t w = 0;
    auto set = [&w](bool bIn, uint32_t ulBit) {
        if (bIn) w |= ulBit;
    };
    set(c >= 0x7F, HTTP_CHR_HIGH);
    set(IsAlpha(c), HTTP_CHR_ALPHA);
    set(IsDigit(c), HTTP_CHR_DIGIT);
    set(c == '"', HTTP_CHR_DQUOTE);
    set(c == '\t' || InSet(" \"(),/:;<=>?[\\]{}@", c), HTTP_CHR_SEPARATOR);
    set(InSet("!#$%&'*+-.^_`|~", c), HTTP_CHR_TKN_MARK);
    set(IsHex(c), HTTP_CHR_HEXDIG);
    set(InSet("$&+,/:;=?@", c), HTTP_CHR_RESERVED);
    set(c == ' ' || (IsVisibleMark(c) && !InSet("()\\", c)), HTTP_CHR_CTEXT_MARK);
    set(IsVisibleMark(c) && !InSet("\"\\", c), HTTP_CHR_VISIBLE_MARK);
    set(InSet("!$&'()*+,;=", c), HTTP_CHR_SUB_DELIM);
    set(InSet("-._~", c), HTTP_CHR_UNRESERVED_MARK);
    set(InSet(".:", c), HTTP_CHR_IPV6_MARK);
    set(InSet("+-.", c), HTTP_CHR_SCHEME_MARK);
    set(InSet(".:[]", c), HTTP_CHR_HOST_MARK);
    set(InSet("!$&'()*+,:;=@", c), HTTP_CHR_PCHAR_MARK);
    set(c <= 0x7F && !IsAlpha(c) && !IsDigit(c), HTTP_CHR_NON_ALNUM);
    set(c >= 0x20, HTTP_CHR_TEXT);
    set(InSet("#*/", c), HTTP_CHR_PATH_MARK);
    set(InSet("#/?", c), HTTP_CHR_QUERY_MARK);
    set(c == '.', HTTP_CHR_DOT);
    set(c == ' ' || c == 0x7F || (IsVisibleMark(c) && !InSet("\"\\", c)), HTTP_CHR_QDTEXT_MARK);
    set(InSet("\"=", c), HTTP_CHR_DQUOTE_EQUAL);
    set(InSet("+/=", c), HTTP_CHR_BASE64_MARK);
    set(c == ':', HTTP_CHR_COLON);
    return w;
}

// With 256 entries, a value of type uint8_t can index the table without a range check.
constexpr std::array<uint32_t, 256> BuildClassTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t c = 0; c < 256; ++c) t[c] = ClassWord(c);
    return t;
}

constexpr uint32_t ClassCount(const std::array<uint32_t, 256> &t, uint32_t ulBit) {
    uint32_t n = 0;
    for (uint32_t w : t) n += (w & ulBit) != 0 ? 1 : 0;
    return n;
}

}  // namespace

constexpr std::array<uint32_t, 256> HttpCharClassTable = BuildClassTable();

namespace {

// The member counts of the class definitions: a typo in a set above fails the build.
constexpr uint32_t kClassCounts[HTTP_CHR_CLASS_NUM] = {129, 52, 10, 1,  19, 15, 22, 10, 30,
                                                       30,  11, 4,  2,  3,  4,  13, 66, 224,
                                                       3,   3,  1,  32, 2,  3,  1};
// Compares the size of each class with the number written down for it. The first, 129, is 0x7F to
// 0xFF; the 66 of NON_ALNUM are the 128 ASCII codes less 62 letters and digits. Whoever adds a
// character to a set has to raise its count as well.
constexpr bool CountsMatch() {
    for (uint32_t b = 0; b < HTTP_CHR_CLASS_NUM; ++b) {
        if (ClassCount(HttpCharClassTable, 1u << b) != kClassCounts[b]) return false;
    }
    // Bits from HTTP_CHR_CLASS_NUM up belong to no class, so a set one would mean a class constant
    // outside the counted range.
    for (uint32_t w : HttpCharClassTable) {
        if ((w >> HTTP_CHR_CLASS_NUM) != 0) return false;
    }
    return true;
}
static_assert(CountsMatch(), "class sizes as defined; bits 25 to 31 empty");

// ---------------------------------------------------------------------------------------------
// Token rows.

template <uint32_t N>
constexpr HttpTknRow Tkn(uint32_t ulId, const char (&acText)[N]) {
    // N counts the literal's terminating NUL: "GET" has N = 4 and is stored with length 3.
    return HttpTknRow{ulId, acText, N - 1};
}
template <uint32_t N>
constexpr HttpHdrTknRow Hdr(uint32_t ulType, const char (&acName)[N]) {
    // A new row starts with the placeholder functions, so a header without its own decoder or
    // writer still has something to call, and that call returns an error instead of going through
    // a null pointer.
    return HttpHdrTknRow{ulType, acName, N - 1, HttpDecodeHdrPlaceholder, HttpEncodeHdrPlaceholder};
}

// A row whose value decoder exists.
constexpr HttpHdrTknRow WithDec(HttpHdrTknRow stRow, HttpHdrDecodeFunc pfnDecode) {
    // The row is a copy, changed and returned, which lets the table entries nest these helpers in
    // a constant expression.
    stRow.pfnDecode = pfnDecode;
    return stRow;
}

// A row whose value writer exists.
constexpr HttpHdrTknRow WithEnc(HttpHdrTknRow stRow, HttpHdrEncodeFunc pfnEncode) {
    stRow.pfnEncode = pfnEncode;
    return stRow;
}

constexpr uint32_t kKindNoCodecFunc = 402;  // a header type without its decode/encode function

}  // namespace

extern "C" {

// HttpCodecGetHdrTknRow indexes this table by header type, so the order is fixed: row r is type r
// + 2, with Accept-Charset at row 0. TablesInOrder checks it. Adding or renaming a header also
// changes the slot placement further down, whose multiplier and length set are pinned.
constexpr HttpHdrTknRow g_astHdrTknTbl[HTTP_HDR_TKN_NUM] = {
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_ACCEPT_CHARSET, "Accept-Charset"), HttpDecodeHdrAcceptCharset),
            HttpEncodeHdrAcceptCharset),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_AGE, "Age"), HttpDecodeHdrAge), HttpEncodeHdrAge),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_CACHE_CONTROL, "Cache-Control"), HttpDecodeHdrCacheCtrl),
            HttpEncodeHdrCacheCtrl),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_CONNECTION, "Connection"), HttpDecodeHdrConnection),
            HttpEncodeHdrConnection),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_CONTENT_ENCODING, "Content-Encoding"), HttpDecodeHdrContentEncoding),
            HttpEncodeHdrContentEncoding),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_CONTENT_LENGTH, "Content-Length"), HttpDecodeHdrContentLength),
            HttpEncodeHdrContentLength),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_CONTENT_LOCATION, "Content-Location"), HttpDecodeHdrContentLocation),
            HttpEncodeHdrContentLocation),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_CONTENT_RANGE, "Content-Range"), HttpDecodeHdrContentRange),
            HttpEncodeHdrContentRange),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_CONTENT_TYPE, "Content-Type"), HttpDecodeHdrContentType),
            HttpEncodeHdrContentType),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_COOKIE, "Cookie"), HttpDecodeHdrCookie), HttpEncodeHdrCookie),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_DATE, "Date"), HttpDecodeHdrDate), HttpEncodeHdrDate),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_ETAG, "ETag"), HttpDecodeHdrEtag), HttpEncodeHdrEtag),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_EXPECT, "Expect"), HttpDecodeHdrExpect), HttpEncodeHdrExpect),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_EXPIRES, "Expires"), HttpDecodeHdrExpires),
            HttpEncodeHdrExpires),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_HOST, "Host"), HttpDecodeHdrHost), HttpEncodeHdrHost),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_IF_MATCH, "If-Match"), HttpDecodeHdrIfMatch),
            HttpEncodeHdrIfMatch),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_IF_MODIFIED_SINCE, "If-Modified-Since"), HttpDecodeHdrIfModiSince),
            HttpEncodeHdrIfModiSince),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_IF_NONE_MATCH, "If-None-Match"), HttpDecodeHdrIfNoneMatch),
            HttpEncodeHdrIfNoneMatch),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_IF_RANGE, "If-Range"), HttpDecodeHdrIfRange),
            HttpEncodeHdrIfRange),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE, "If-Unmodified-Since"), HttpDecodeHdrIfUnmodiSince),
            HttpEncodeHdrIfUnmodiSince),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_LAST_MODIFIED, "Last-Modified"), HttpDecodeHdrLastModified),
            HttpEncodeHdrLastModified),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_LOCATION, "Location"), HttpDecodeHdrLocation),
            HttpEncodeHdrLocation),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_PRAGMA, "Pragma"), HttpDecodeHdrPragma), HttpEncodeHdrPragma),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_RANGE, "Range"), HttpDecodeHdrRange), HttpEncodeHdrRange),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_SET_COOKIE, "Set-Cookie"), HttpDecodeHdrSetCookie),
            HttpEncodeHdrSetCookie),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_TRANSFER_ENCODING, "Transfer-Encoding"), HttpDecodeHdrTransferEncoding),
            HttpEncodeHdrTransferEncoding),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_USER_AGENT, "User-Agent"), HttpDecodeHdrUserAgent),
            HttpEncodeHdrUserAgent),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_VARY, "Vary"), HttpDecodeHdrVary), HttpEncodeHdrVary),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_WARNING, "Warning"), HttpDecodeHdrWarning),
            HttpEncodeHdrWarning),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_SET_COOKIE2, "Set-Cookie2"), HttpDecodeHdrSetCookie2),
            HttpEncodeHdrSetCookie2),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_ACCEPT, "Accept"), HttpDecodeHdrAccept), HttpEncodeHdrAccept),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_UPGRADE, "Upgrade"), HttpDecodeHdrUpgrade),
            HttpEncodeHdrUpgrade),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_SOAPACTION, "SOAPAction"), HttpDecodeHdrSOAPAction),
            HttpEncodeHdrSOAPAction),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_AUTHORIZATION, "Authorization"), HttpDecodeHdrAuthorization),
            HttpEncodeHdrAuthorization),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_PROXY_AUTHORIZATION, "Proxy-Authorization"),
                    HttpDecodeHdrProxyAuthorization),
            HttpEncodeHdrProxyAuthorization),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_WWW_AUTHENTICATE, "WWW-Authenticate"), HttpDecodeHdrWWWAuthenticate),
            HttpEncodeHdrWWWAuthenticate),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_PROXY_AUTHENTICATE, "Proxy-Authenticate"),
                    HttpDecodeHdrProxyAuthenticate),
            HttpEncodeHdrProxyAuthenticate),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_TE, "TE"), HttpDecodeHdrTE), HttpEncodeHdrTE),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_TRAILER, "Trailer"), HttpDecodeHdrTrailer),
            HttpEncodeHdrTrailer),
    WithEnc(WithDec(Hdr(HTTP_HDR_TYPE_ACCEPT_PATCH, "Accept-Patch"), HttpDecodeHdrAcceptPatch),
            HttpEncodeHdrAcceptPatch),
};

constexpr HttpTknRow g_astMonthTknTbl[12] = {
    Tkn(1, "Jan"), Tkn(2, "Feb"), Tkn(3, "Mar"), Tkn(4, "Apr"),  Tkn(5, "May"),  Tkn(6, "Jun"),
    Tkn(7, "Jul"), Tkn(8, "Aug"), Tkn(9, "Sep"), Tkn(10, "Oct"), Tkn(11, "Nov"), Tkn(12, "Dec"),
};

// Short names have ids 1 to 7 and long names 8 to 14, so the two forms of one day differ by 7:
// "Wed" is 3 and "Wednesday" is 10.
constexpr HttpTknRow g_astWkdayTknTbl[14] = {
    Tkn(1, "Mon"),        Tkn(2, "Tue"),         Tkn(3, "Wed"),      Tkn(4, "Thu"),
    Tkn(5, "Fri"),        Tkn(6, "Sat"),         Tkn(7, "Sun"),      Tkn(8, "Monday"),
    Tkn(9, "Tuesday"),    Tkn(10, "Wednesday"),  Tkn(11, "Thursday"), Tkn(12, "Friday"),
    Tkn(13, "Saturday"),  Tkn(14, "Sunday"),
};

// Id 1 is left for an extension directive.
constexpr HttpTknRow g_astCacheCtrlTknTbl[12] = {
    Tkn(2, "no-cache"),         Tkn(3, "no-store"),        Tkn(4, "max-age"),
    Tkn(5, "max-stale"),        Tkn(6, "min-fresh"),       Tkn(7, "no-transform"),
    Tkn(8, "only-if-cached"),   Tkn(9, "public"),          Tkn(10, "private"),
    Tkn(11, "must-revalidate"), Tkn(12, "proxy-revalidate"), Tkn(13, "s-maxage"),
};

constexpr HttpTknRow g_astMethodTknTbl[9] = {
    Tkn(HTTP_METHOD_OPTIONS, "OPTIONS"), Tkn(HTTP_METHOD_GET, "GET"),
    Tkn(HTTP_METHOD_HEAD, "HEAD"),       Tkn(HTTP_METHOD_POST, "POST"),
    Tkn(HTTP_METHOD_PUT, "PUT"),         Tkn(HTTP_METHOD_DELETE, "DELETE"),
    Tkn(HTTP_METHOD_TRACE, "TRACE"),     Tkn(HTTP_METHOD_CONNECT, "CONNECT"),
    Tkn(HTTP_METHOD_PATCH, "PATCH"),
};

constexpr HttpTknRow g_astCookieAvTknTbl[9] = {
    Tkn(1, "Comment"), Tkn(2, "Domain"),     Tkn(3, "Max-Age"), Tkn(4, "Path"), Tkn(5, "Secure"),
    Tkn(6, "Version"), Tkn(7, "CommentURL"), Tkn(8, "Discard"), Tkn(9, "Port"),
};

// Id 1 is left for any other token.
constexpr HttpTknRow g_astConnectionTknTbl[3] = {
    Tkn(2, "close"), Tkn(3, "keep-alive"), Tkn(4, "upgrade"),
};

// Schemes, parameter names and parameter values share this group. A match therefore does not show
// that the word fits its place: "Basic" is a scheme, "nonce" a parameter and "auth-int" a value of
// "qop", and the user of the id has to tell them apart.
constexpr HttpTknRow g_astAuthTknTbl[20] = {
    Tkn(1, "Basic"),      Tkn(2, "Digest"),   Tkn(3, "domain"),    Tkn(4, "nonce"),
    Tkn(5, "opaque"),     Tkn(6, "stale"),    Tkn(7, "algorithm"), Tkn(8, "MD5"),
    Tkn(9, "MD5-sess"),   Tkn(10, "true"),    Tkn(11, "false"),    Tkn(12, "qop"),
    Tkn(13, "auth"),      Tkn(14, "auth-int"), Tkn(15, "username"), Tkn(16, "realm"),
    Tkn(17, "uri"),       Tkn(18, "response"), Tkn(19, "cnonce"),  Tkn(20, "nc"),
};

// Group g has type g + 1, and std::size takes the row counts from the arrays, so a row added to a
// group is counted here by itself.
constexpr HttpTknGroup g_astTknMgrTbl[HTTP_TKN_GRP_NUM] = {
    {HTTP_TKN_GRP_MONTH, g_astMonthTknTbl, std::size(g_astMonthTknTbl)},
    {HTTP_TKN_GRP_WKDAY, g_astWkdayTknTbl, std::size(g_astWkdayTknTbl)},
    {HTTP_TKN_GRP_CACHE_CTRL, g_astCacheCtrlTknTbl, std::size(g_astCacheCtrlTknTbl)},
    {HTTP_TKN_GRP_METHOD, g_astMethodTknTbl, std::size(g_astMethodTknTbl)},
    {HTTP_TKN_GRP_COOKIE_AV, g_astCookieAvTknTbl, std::size(g_astCookieAvTknTbl)},
    {HTTP_TKN_GRP_CONNECTION, g_astConnectionTknTbl, std::size(g_astConnectionTknTbl)},
    {HTTP_TKN_GRP_AUTH, g_astAuthTknTbl, std::size(g_astAuthTknTbl)},
};

}  // extern "C"


namespace {

// Direct indexing relies on both orders checked here. The sum over the groups, 12 + 14 + 12 + 9 +
// 9 + 3 + 20 = 79, must also equal HTTP_TKN_NUM, so a new keyword needs that constant changed too.
constexpr bool TablesInOrder() {
    for (uint32_t r = 0; r < HTTP_HDR_TKN_NUM; ++r) {
        if (g_astHdrTknTbl[r].ulTknId != r + 2) return false;
    }
    uint32_t ulRows = 0;
    for (uint32_t g = 0; g < HTTP_TKN_GRP_NUM; ++g) {
        if (g_astTknMgrTbl[g].ulTknType != g + 1) return false;
        ulRows += g_astTknMgrTbl[g].ulNoOfTkn;
    }
    return ulRows == HTTP_TKN_NUM;
}
static_assert(TablesInOrder(), "header row r is type r + 2; groups 1 to 7 hold 79 rows");
// A header name found in place is taken as a row where the bytes before the line's ':' are one
// in either letter case: that holds for the token read only while every row is a token run of
// shorter than 32 bytes in both letter cases.
constexpr bool HdrRowsAreTokens() {
    for (const HttpHdrTknRow &stRow : g_astHdrTknTbl) {
        if (stRow.ulTknLen == 0 || stRow.ulTknLen >= 32) return false;
        for (uint32_t i = 0; i < stRow.ulTknLen; ++i) {
            const auto c = static_cast<uint8_t>(stRow.pcTknStr[i]);
            // Flipping bit 0x20 switches the case of an ASCII letter, 'A' 0x41 to 'a' 0x61; other
            // characters such as '-' are tested as they are.
            const uint32_t ulOther = IsAlpha(c) ? (c ^ 0x20u) : c;
            if ((HttpCharClassTable[c] & HTTP_MASK_TOKEN) == 0 || (HttpCharClassTable[ulOther] & HTTP_MASK_TOKEN) == 0)
                return false;
        }
    }
    // The colon must not be a token character, or a token run would go on past the end of the
    // name.
    return (HttpCharClassTable[':'] & HTTP_MASK_TOKEN) == 0;
}
static_assert(HdrRowsAreTokens(), "every header row is a token run in both letter cases");
static_assert(HTTP_HDR_TYPE_ACCEPT_PATCH - HTTP_HDR_TYPE_ACCEPT_CHARSET + 1 == HTTP_HDR_TKN_NUM,
              "one header row per header type 2 to 41");

// Every table's rows placed in its slots of g_astTknSlot, under the first multiplier from the
// pinned one (odd) that gives every row a slot of its own; bPinned false when that is not the
// pinned one, the pinned length set is not that of the rows, or a row is empty or longer than
// a slot's length field.
struct TknSlots {
    std::array<HttpTknSlot, kHttpTknSlotNum> astSlot;
    bool bPinned;
};
template <typename Row>
constexpr bool PlaceRows(const HttpTknShape<Row> &stShape, uint32_t ulFirstSlot, TknSlots *pstSlots) {
    constexpr uint32_t kTries = 1u << 12;
    const uint32_t ulBits = HttpCodecTknSlotBits(stShape.ulRows);
    // A slot keeps its row index in 8 bits, which reach from 0 to 255.
    if (stShape.ulRows > UINT8_MAX + 1) return false;
    // The set of lengths is rebuilt from the rows and compared before any slot is placed, so a
    // word of a new length fails here even if its hash would fit.
    uint32_t ulLenSet = 0;
    for (uint32_t r = 0; r < stShape.ulRows; ++r) ulLenSet |= HttpCodecTknLenBit(stShape.pstRow[r].ulTknLen);
    if (ulLenSet != stShape.ulLenSet) return false;
    for (uint32_t ulTry = 0; ulTry < kTries; ++ulTry) {
        // Each attempt starts with empty slots, so nothing of a failed placement remains.
        std::array<HttpTknSlot, 256> astSlot{};
        // The first attempt uses the pinned multiplier itself if it is odd; adding 2 per attempt
        // keeps the later ones odd.
        const uint32_t ulMul = (stShape.ulMul | 1u) + 2 * ulTry;
        uint32_t r = 0;
        for (; r < stShape.ulRows; ++r) {
            const uint32_t n = stShape.pstRow[r].ulTknLen;
            const char *const pc = stShape.pstRow[r].pcTknStr;
            // Length 0 marks a free slot, so an empty word could not be told from one; the upper
            // limit is that of the 8-bit length field.
            if (n == 0 || n > UINT8_MAX) return false;
            // The first, middle and last bytes stand for the word: "GET" gives G, E and T, "Host"
            // gives H, s and t, and "TE" gives T, E and E.
            const uint32_t ulBytes = HttpCodecTknBytes(static_cast<uint8_t>(pc[0]), static_cast<uint8_t>(pc[n / 2]),
                                                       static_cast<uint8_t>(pc[n - 1]));
            // The product wraps at 32 bits and its top ulBits bits are the slot: with 6 bits the
            // shift is 26 and the slots run from 0 to 63.
            const uint32_t ulSlot = (HttpCodecTknKey(n, ulBytes) * ulMul) >> (32 - ulBits);
            // The slot is taken, so this multiplier is given up. Leaving the loop early keeps r
            // below ulRows, which the test after it reads as failure.
            if (astSlot[ulSlot].ucLen != 0) break;
            astSlot[ulSlot] = HttpTknSlot{ulBytes, static_cast<uint8_t>(n), static_cast<uint8_t>(r)};
        }
        if (r == stShape.ulRows) {
            // Free slots are copied too, so the table's whole range in the shared array is
            // written.
            for (uint32_t i = 0; i < (1u << ulBits); ++i) pstSlots->astSlot[ulFirstSlot + i] = astSlot[i];
            // A later multiplier that works still fills the slots, but the result is false and the
            // assertion on bPinned stops the build until the pinned value is brought up to date.
            return ulMul == stShape.ulMul;
        }
    }
    // No multiplier in the range parts the words. That is certain for two words of equal length
    // with the same three sampled bytes, since they have the same key.
    return false;
}
constexpr TknSlots MakeTknSlots() {
    TknSlots stSlots{};
    // Header slots come first in the shared array; the groups follow at the offsets given by
    // HttpCodecTknSlotsBefore.
    stSlots.bPinned = PlaceRows(kHttpHdrTknShape, 0, &stSlots);
    // PlaceRows stands on the left of the && so that it runs for each group even when an earlier
    // table has already failed.
    for (uint32_t g = 0; g < HTTP_TKN_GRP_NUM; ++g)
        stSlots.bPinned = PlaceRows(kHttpTknShape[g], HttpCodecTknSlotsBefore(g), &stSlots) && stSlots.bPinned;
    return stSlots;
}
constexpr TknSlots kTknSlots = MakeTknSlots();
static_assert(kTknSlots.bPinned,
              "the pinned multipliers give every word of its table a slot of its own; the pinned "
              "length sets are the tables'");
// PlaceRows works in an array of 256 slots, which 8 bits address. The header table is the one
// checked because it has 40 rows, against at most 20 in a group.
static_assert(HttpCodecTknSlotBits(HTTP_HDR_TKN_NUM) <= 8, "a table's slots fit the generator's");

// The shapes are the tables': the groups in order, with their rows.
constexpr bool ShapesOfTheTables() {
    for (uint32_t g = 0; g < HTTP_TKN_GRP_NUM; ++g) {
        // The row pointers themselves are compared, so a look-up made from a shape and a row
        // fetched through g_astTknMgrTbl refer to the same words.
        if (kHttpTknShape[g].pstRow != g_astTknMgrTbl[g].pstTkn || kHttpTknShape[g].ulRows != g_astTknMgrTbl[g].ulNoOfTkn)
            return false;
    }
    return true;
}
static_assert(ShapesOfTheTables(), "look-up g is that of group g + 1");

}  // namespace

constexpr std::array<HttpTknSlot, kHttpTknSlotNum> g_astTknSlot = kTknSlots.astSlot;

namespace {


// Tab is left out because it counts as white space here; 0x7F is the one control character above
// the first 32 codes.
inline bool IsCtlExceptHt(uint8_t c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// The codec's module-function record: the host service table, module id 2.
void *HttpCodecPlatAlloc(uint32_t ulSize) {
    // Without a host allocator the request fails with null, the answer given while the service
    // table is still empty.
    if (g_httpSmpSspInfo.pfnMemAlloc == nullptr) return nullptr;
    return HttpDynAlloc(HTTP_MID_CORE, ulSize);
}
// Memory goes back under the same module id it was taken with. A null pointer or a missing host
// function makes this a no-op.
void HttpCodecPlatFree(void *pvPtr) {
    if (pvPtr != nullptr && g_httpSmpSspInfo.pfnMemFree != nullptr)
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CORE, pvPtr);
}
constexpr ZorModFunc kCodecModFunc = {HttpCodecPlatAlloc, HttpCodecPlatFree};

}  // namespace

extern "C" {

const HttpHdrTknRow *HttpCodecGetHdrTknRow(uint32_t enHdrType) {
    HTTP_TRACE();
    // The bounds are the first and last rows of the table: type 2 gives row 0, type 41 gives row
    // 39, and anything outside gives null.
    if (enHdrType < HTTP_HDR_TYPE_ACCEPT_CHARSET || enHdrType > HTTP_HDR_TYPE_ACCEPT_PATCH)
        return nullptr;
    return &g_astHdrTknTbl[enHdrType - HTTP_HDR_TYPE_ACCEPT_CHARSET];
}

const HttpTknRow *HttpCodecGetTknRow(uint32_t ulTknType, uint32_t ulTknId) {
    HTTP_TRACE();
    return HttpCodecFindTknRow(ulTknType, ulTknId);
}

// Header names exist only under HTTP_TKN_TYPE_HDR; for another type the answer is
// ZOR_ABNF_TKN_NONE and the text is not looked at. Keyword groups go through HttpCodecTknMgrFind.
uint32_t HttpCodecHdrTknMgrFind(uint32_t ulTknType, const uint8_t *pucText, uint32_t ulLen) {
    return ulTknType == HTTP_TKN_TYPE_HDR ? HttpCodecFindHdrTkn(pucText, ulLen) : ZOR_ABNF_TKN_NONE;
}

uint32_t HttpCodecTknMgrFind(uint32_t ulTknType, const uint8_t *pucText, uint32_t ulLen) {
    return HttpCodecFindTkn(ulTknType, pucText, ulLen);
}

uint32_t HttpDecodeHdrPlaceholder(HttpDecodeInfo * /*pstDecodeInfo*/, ZorAbnfMsg * /*pstAbnfMsg*/,
                                  void **ppValue) {
    HTTP_TRACE();
    // The output is cleared, so a caller does not pick up an old value along with the error.
    if (ppValue != nullptr) *ppValue = nullptr;
    return HTTP_ERR(kKindNoCodecFunc);
}

uint32_t HttpEncodeHdrPlaceholder(HttpEncodeState * /*pstEncodeState*/, ZorAbnfMsg * /*pstAbnfMsg*/,
                                  const void * /*pvHdr*/) {
    HTTP_TRACE();
    return HTTP_ERR(kKindNoCodecFunc);
}

// Returns 1 only for a CRLF that really ends a line. Where the buffer does not begin with CRLF,
// the length is not written, so a caller has to look at the result first.
uint32_t HttpCodecIsEol(const uint8_t *pcBuf, uint32_t ulLen, uint32_t *pulEolLen) {
    HTTP_TRACE();
    if (pcBuf == nullptr || pulEolLen == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo: pcBuf=%p, pulEolLen=%p",
                 static_cast<const void *>(pcBuf), static_cast<void *>(pulEolLen));
        return 0;
    }
    if (ulLen < 2 || pcBuf[0] != '\r' || pcBuf[1] != '\n') return 0;
    // A blank after CRLF means that the line is folded and goes on: the result is 0, yet the
    // length is set to 3. A CRLF that fills the buffer exactly has no third byte to look at and
    // counts as the end.
    if (ulLen > 2 && (pcBuf[2] == ' ' || pcBuf[2] == '\t')) {
        *pulEolLen = 3;
        return 0;
    }
    *pulEolLen = 2;
    return 1;
}

uint32_t HttpCodecIsEsc(const uint8_t *pcBuf, uint32_t ulLen, uint32_t ulCharsetId,
                        uint32_t ulMask, uint32_t *pulEscapeChrLen) {
    HTTP_TRACE();
    if (pcBuf == nullptr || pulEscapeChrLen == nullptr || ulLen == 0) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo: pcBuf=%p, pulEscapeChrLen=%p",
                 static_cast<const void *>(pcBuf), static_cast<void *>(pulEscapeChrLen));
        return 0;
    }
    // Decides whether a byte may stand after '%' or a backslash. Control characters except tab are
    // refused before the caller's class is asked; bytes from 0x80 up may pass without that class,
    // but only where bObsText is set.
    auto follows = [&](uint8_t c, bool bObsText) {
        if (IsCtlExceptHt(c)) return false;
        return ZorAbnfChrsetFind(ulCharsetId, c, ulMask) != 0 || (bObsText && c >= 0x80);
    };
    // Both characters after '%' are tested against the caller's class, so they need to be hex
    // digits only if the mask demands it. With a mask that covers digits, "%41" gives length 3.
    if (pcBuf[0] == '%' && ulLen >= 3 && follows(pcBuf[1], false) && follows(pcBuf[2], false)) {
        *pulEscapeChrLen = 3;
        return 1;
    }
    // A quoted-pair: "\" and HT, SP, a visible character or obs-text.
    if (pcBuf[0] == '\\' && ulLen >= 2 && follows(pcBuf[1], true)) {
        *pulEscapeChrLen = 2;
        return 1;
    }
    *pulEscapeChrLen = 0;
    // No escape was found, and the length is 0. After the parameter error above, by contrast, the
    // length is left untouched.
    return 0;
}

// Measures the white space at the start of the buffer, including at most one line fold. The result
// says whether the run is acceptable and the length how far it reaches; the two have to be read
// together, as a result of 0 can come with a length above 0.
uint32_t HttpCodecIsLws(const uint8_t *pcBuf, uint32_t ulLen, uint32_t *pulLwsLen) {
    HTTP_TRACE();
    if (pcBuf == nullptr || pulLwsLen == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo: pcBuf=%p, pulLwsLen=%p",
                 static_cast<const void *>(pcBuf), static_cast<void *>(pulLwsLen));
        return 0;
    }
    auto isWs = [](uint8_t c) { return c == ' ' || c == '\t'; };
    // Mostly one blank before the next word.
    if (ulLen >= 2 && isWs(pcBuf[0]) && !isWs(pcBuf[1]) && pcBuf[1] != '\r') {
        *pulLwsLen = 1;
        // A blank followed by CR does not take this short way, since the CR may begin a fold that
        // has to be measured below.
        return 1;
    }
    // An empty buffer counts as white space of length 0, and this test has to come before the
    // first byte is read.
    if (ulLen == 0) {
        *pulLwsLen = 0;
        return 1;
    }
    if (!isWs(pcBuf[0]) && pcBuf[0] != '\r') {
        *pulLwsLen = 0;
        return 0;
    }
    uint32_t i = 0;
    while (i < ulLen && isWs(pcBuf[i])) ++i;
    // Blanks that reach the end or stop at an ordinary character are the whole run: two blanks
    // before a letter give 2.
    if (i == ulLen || pcBuf[i] != '\r') {
        *pulLwsLen = i;
        return 1;
    }
    // A fold is CR, LF and at least one blank, so three bytes must be left. For blank, CR, LF,
    // tab, blank, 'x' the first loop stops at i = 1, j starts at 4 and ends at 5, which is the
    // length. A second CRLF after that is not included.
    if (ulLen - i >= 3 && pcBuf[i + 1] == '\n' && isWs(pcBuf[i + 2])) {
        uint32_t j = i + 3;
        while (j < ulLen && isWs(pcBuf[j])) ++j;
        *pulLwsLen = j;
        return 1;
    }
    *pulLwsLen = i;
    // The CR does not begin a fold, so the result is 0, but the length still counts the blanks
    // before it: blank, CR, LF, 'x' gives 1.
    return 0;
}

uint32_t HttpCodecPredsQuiet(void) { return HttpFuncTraceOff() ? 1u : 0u; }

// The members are set by position. The end-of-line and white-space functions have the same
// signature, so swapping them would still compile.
constexpr ZorAbnfPredFuncs g_stHttpCodecAbnfPreds = {HttpCodecIsEol, HttpCodecIsEsc, HttpCodecIsLws,
                                                     ZOR_ABNF_PLAIN_LWS | ZOR_ABNF_PLAIN_EOL,
                                                     HttpCodecPredsQuiet};

uint32_t HttpCodecRegPlatformMem(void) {
    HTTP_TRACE();
    // A registration already in place counts as success and is not replaced, so this may be called
    // repeatedly.
    if (ZorModFuncIsRegistered() != 0) return 0;
    return ZorRegModFunc(&kCodecModFunc) == ZOR_REGMOD_OK ? 0 : HTTP_ERR(HTTP_KIND_FAILED);
}

}  // extern "C"
