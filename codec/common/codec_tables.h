// Character classes, token tables and scanner predicates of the codec.
//
// The class table describes every byte value by the classes it belongs to; a class mask handed
// to the scanner is an OR of class bits, and a byte matches it when its word shares a bit with
// it. The token tables give the two token managers of a codec context their look-ups (header
// names under token type 0, the keyword groups under their group numbers) and the encoder the
// text of every header name and keyword. The three predicates tell the scanner where lines end, where
// escapes are and what linear white space is.
#ifndef ZOR_CODEC_CODEC_TABLES_H
#define ZOR_CODEC_CODEC_TABLES_H

#include <array>
#include <cstdint>
#include <cstring>

#include "zor_abnf.h"
#include "ssp.h"
#include "zorhttp/dsm_records.h"

// Decode and encode states of one call (their own headers define them).
struct HttpDecodeInfo;
struct HttpEncodeState;

// ---- Character classes: bit b of a byte's word is set when the byte is in class b ----
enum : uint32_t {
    HTTP_CHR_HIGH = 1u << 0,              // 0x7F and 0x80 to 0xFF
    HTTP_CHR_ALPHA = 1u << 1,             // A to Z, a to z
    HTTP_CHR_DIGIT = 1u << 2,             // 0 to 9
    HTTP_CHR_DQUOTE = 1u << 3,            // "
    HTTP_CHR_SEPARATOR = 1u << 4,         // HT SP " ( ) , / : ; < = > ? [ \ ] { } @
    HTTP_CHR_TKN_MARK = 1u << 5,          // ! # $ % & ' * + - . ^ _ ` | ~
    HTTP_CHR_HEXDIG = 1u << 6,            // 0 to 9, A to F, a to f
    HTTP_CHR_RESERVED = 1u << 7,          // $ & + , / : ; = ? @
    HTTP_CHR_CTEXT_MARK = 1u << 8,        // SP, visible non-alphanumerics except ( ) backslash
    HTTP_CHR_VISIBLE_MARK = 1u << 9,      // visible non-alphanumerics except " and backslash
    HTTP_CHR_SUB_DELIM = 1u << 10,        // ! $ & ' ( ) * + , ; =
    HTTP_CHR_UNRESERVED_MARK = 1u << 11,  // - . _ ~
    HTTP_CHR_IPV6_MARK = 1u << 12,        // . :
    HTTP_CHR_SCHEME_MARK = 1u << 13,      // + - .
    HTTP_CHR_HOST_MARK = 1u << 14,        // . : [ ]
    HTTP_CHR_PCHAR_MARK = 1u << 15,       // ! $ & ' ( ) * + , : ; = @
    HTTP_CHR_NON_ALNUM = 1u << 16,        // 0x00 to 0x7F except letters and digits
    HTTP_CHR_TEXT = 1u << 17,             // 0x20 to 0xFF
    HTTP_CHR_PATH_MARK = 1u << 18,        // # * /
    HTTP_CHR_QUERY_MARK = 1u << 19,       // # / ?
    HTTP_CHR_DOT = 1u << 20,              // .
    HTTP_CHR_QDTEXT_MARK = 1u << 21,      // SP, visible non-alphanumerics except " and \, 0x7F
    HTTP_CHR_DQUOTE_EQUAL = 1u << 22,     // " =
    HTTP_CHR_BASE64_MARK = 1u << 23,      // + / =
    HTTP_CHR_COLON = 1u << 24,            // :
};
constexpr uint32_t HTTP_CHR_CLASS_NUM = 25;

// ---- The masks the decoders read with ----
enum : uint32_t {
    HTTP_MASK_TOKEN = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_TKN_MARK,
    HTTP_MASK_ALPHA = HTTP_CHR_ALPHA,
    HTTP_MASK_TEXT = HTTP_CHR_TEXT,
    HTTP_MASK_HOST = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_SUB_DELIM | HTTP_CHR_UNRESERVED_MARK,
    HTTP_MASK_SCHEME = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_SCHEME_MARK,
    HTTP_MASK_PATH = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_UNRESERVED_MARK | HTTP_CHR_PCHAR_MARK |
                     HTTP_CHR_PATH_MARK,
    HTTP_MASK_QUERY = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_UNRESERVED_MARK |
                      HTTP_CHR_PCHAR_MARK | HTTP_CHR_QUERY_MARK,
    HTTP_MASK_COOKIE_PATH = HTTP_MASK_PATH | HTTP_CHR_TKN_MARK,
    HTTP_MASK_IPV6 = HTTP_CHR_HEXDIG | HTTP_CHR_IPV6_MARK,
    HTTP_MASK_QDTEXT = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_QDTEXT_MARK,
    HTTP_MASK_CTEXT = HTTP_CHR_HIGH | HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_CTEXT_MARK,
    HTTP_MASK_QVALUE = HTTP_CHR_DIGIT | HTTP_CHR_DOT,
    HTTP_MASK_WARN_AGENT = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_TKN_MARK | HTTP_CHR_HEXDIG |
                           HTTP_CHR_SUB_DELIM | HTTP_CHR_UNRESERVED_MARK | HTTP_CHR_HOST_MARK,
    HTTP_MASK_CC_EXT = HTTP_MASK_TOKEN | HTTP_CHR_DQUOTE_EQUAL,
    HTTP_MASK_BASE64 = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_BASE64_MARK,
    HTTP_MASK_PCT_FOLLOW = HTTP_CHR_HEXDIG,                                   // after "%"
    HTTP_MASK_BSLASH_FOLLOW = HTTP_CHR_ALPHA | HTTP_CHR_DIGIT | HTTP_CHR_NON_ALNUM,  // after "\"
};
static_assert(HTTP_MASK_TOKEN == 0x26 && HTTP_MASK_HOST == 0xC06 && HTTP_MASK_SCHEME == 0x2006 &&
              HTTP_MASK_PATH == 0x48806 && HTTP_MASK_QUERY == 0x88806 &&
              HTTP_MASK_COOKIE_PATH == 0x48826 && HTTP_MASK_IPV6 == 0x1040 &&
              HTTP_MASK_QDTEXT == 0x200006 && HTTP_MASK_CTEXT == 0x107 &&
              HTTP_MASK_QVALUE == 0x100004 && HTTP_MASK_WARN_AGENT == 0x4C66 &&
              HTTP_MASK_CC_EXT == 0x400026 && HTTP_MASK_BASE64 == 0x800006 &&
              HTTP_MASK_TEXT == 0x20000 && HTTP_MASK_BSLASH_FOLLOW == 0x10006,
              "the masks the decoders are written against");

// The class word of every byte value; loaded whole into a context's character set.
extern const std::array<uint32_t, 256> HttpCharClassTable;

// ---- Token tables ----

// Token types: header names in the header token manager, keyword groups in the general one.
enum : uint32_t {
    HTTP_TKN_TYPE_HDR = 0,
    HTTP_TKN_GRP_MONTH = 1,
    HTTP_TKN_GRP_WKDAY = 2,
    HTTP_TKN_GRP_CACHE_CTRL = 3,
    HTTP_TKN_GRP_METHOD = 4,
    HTTP_TKN_GRP_COOKIE_AV = 5,
    HTTP_TKN_GRP_CONNECTION = 6,
    HTTP_TKN_GRP_AUTH = 7,
};
constexpr uint32_t HTTP_TKN_GRP_NUM = 7;
constexpr uint32_t HTTP_TKN_NUM = 79;      // rows of all seven groups
constexpr uint32_t HTTP_HDR_TKN_NUM = 40;  // header types 2 to 41

// A header value decoder: called with the name, ':' and the white space after it consumed;
// 0 and the new value record in *ppValue, or an error code.
typedef uint32_t (*HttpHdrDecodeFunc)(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      void **ppValue);
// A header value writer: appends the field value of the record (nothing before or after it)
// through the writing-mode message; 0 or an error code.
typedef uint32_t (*HttpHdrEncodeFunc)(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const void *pvHdr);

struct HttpTknRow {
    uint32_t ulTknId;
    const char *pcTknStr;  // not NUL-terminated for the scanner: use ulTknLen
    uint32_t ulTknLen;
};

struct HttpHdrTknRow {
    uint32_t ulTknId;  // the header type
    const char *pcTknStr;
    uint32_t ulTknLen;
    HttpHdrDecodeFunc pfnDecode;
    HttpHdrEncodeFunc pfnEncode;
};

struct HttpTknGroup {
    uint32_t ulTknType;
    const HttpTknRow *pstTkn;
    uint32_t ulNoOfTkn;
};

extern "C" {

// Row r holds header type r + 2.
extern const HttpHdrTknRow g_astHdrTknTbl[HTTP_HDR_TKN_NUM];

extern const HttpTknRow g_astMonthTknTbl[12];
extern const HttpTknRow g_astWkdayTknTbl[14];
extern const HttpTknRow g_astCacheCtrlTknTbl[12];
extern const HttpTknRow g_astMethodTknTbl[9];
extern const HttpTknRow g_astCookieAvTknTbl[9];
extern const HttpTknRow g_astConnectionTknTbl[3];
extern const HttpTknRow g_astAuthTknTbl[20];
// The seven groups in order; group g is row g - 1.
extern const HttpTknGroup g_astTknMgrTbl[HTTP_TKN_GRP_NUM];

// The row of a header type 2 to 41, else NULL.
const HttpHdrTknRow *HttpCodecGetHdrTknRow(uint32_t enHdrType);
// The row of a keyword group whose id is ulTknId (ids are not row numbers in every group),
// else NULL.
const HttpTknRow *HttpCodecGetTknRow(uint32_t ulTknType, uint32_t ulTknId);
// The same search without the entry trace, for a writer that has made sure no trace is on.
inline const HttpTknRow *HttpCodecFindTknRow(uint32_t ulTknType, uint32_t ulTknId) {
    if (ulTknType < HTTP_TKN_GRP_MONTH || ulTknType > HTTP_TKN_GRP_NUM) return nullptr;
    const HttpTknGroup &stGroup = g_astTknMgrTbl[ulTknType - 1];
    for (uint32_t r = 0; r < stGroup.ulNoOfTkn; ++r) {
        if (stGroup.pstTkn[r].ulTknId == ulTknId) return &stGroup.pstTkn[r];
    }
    return nullptr;
}

// Value decoder and writer of every header type until the real ones exist: both fail with
// kind 402 (no decode or encode function), so the header is flagged bad / not written.
uint32_t HttpDecodeHdrPlaceholder(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  void **ppValue);
uint32_t HttpEncodeHdrPlaceholder(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const void *pvHdr);

// ---- Scanner predicates (handed to ZorAbnfMsgInit in this order) ----

// End of line: 1 and 2 for CR LF not followed by SP or HT; 0 and 3 for CR LF SP / CR LF HT
// (a folded line); 0 and nothing written otherwise.
uint32_t HttpCodecIsEol(const uint8_t *pcBuf, uint32_t ulLen, uint32_t *pulEolLen);
// Escape at the start of the text: "%" and two bytes of the mask (3), or "\" and one byte of
// the mask or of obs-text (2). A control byte other than HT (CR, LF and NUL among them) never
// follows an escape, so no escape hides a line end.
uint32_t HttpCodecIsEsc(const uint8_t *pcBuf, uint32_t ulLen, uint32_t ulCharsetId,
                        uint32_t ulMask, uint32_t *pulEscapeChrLen);
// Linear white space at the start of the text: SP and HT, and at most one fold (CR LF and SP
// or HT) with the SP and HT after it.
uint32_t HttpCodecIsLws(const uint8_t *pcBuf, uint32_t ulLen, uint32_t *pulLwsLen);

// 1 while asking a predicate has no effect but its answer (the function trace is off), so
// the scanner may give their plain answers itself. Not traced: it is the trace's own gate.
uint32_t HttpCodecPredsQuiet(void);

// ZorAbnfPlain(m, ulWhich) for a reading message, with the codec's own quiet test asked inline:
// the scanner may give the plain answer ulWhich (ZOR_ABNF_PLAIN_) itself.
inline bool HttpCodecPlain(const ZorAbnfMsg *m, uint32_t ulWhich) {
    if (m->ucMode != ZOR_ABNF_MODE_READ || (m->stPred.ulPlain & ulWhich) == 0) return false;
    return m->stPred.pfnQuiet == HttpCodecPredsQuiet ? HttpFuncTraceOff()
                                                     : m->stPred.pfnQuiet() != 0;
}

// True when [q, pucEnd) starts with CR LF that no SP or HT follows: a line end that does not
// fold, which the end-of-line predicate answers plainly.
inline bool HttpCodecUnfoldedCrLf(const uint8_t *q, const uint8_t *pucEnd) {
    const auto lLeft = pucEnd - q;
    return lLeft >= 2 && q[0] == '\r' && q[1] == '\n' && (lLeft == 2 || (q[2] != ' ' && q[2] != '\t'));
}

// The three predicates as ZorAbnfMsgInit takes them, with their plain answers.
extern const ZorAbnfPredFuncs g_stHttpCodecAbnfPreds;

// Registers the codec's module-function record with the platform, which then allocates through
// the host service table under module id 2; a record the host registered itself is kept.
// Called by codec context creation before the first character set is made.
uint32_t HttpCodecRegPlatformMem(void);

}  // extern "C"

// ---- Word-to-id look-ups: one per token type, generated at compile time from its table ----
//
// A word is placed by its key: its length and its first, middle and last byte with bit 5 set,
// so that words equal but for ASCII letter case have the same key. A multiplier found at
// compile time gives every row of the table a slot of its own. A word of a length no row has
// is mostly turned away before its key is made (most words that are no row's differ in length
// from every row). The context's token managers answer through these look-ups
// (HttpCodecTknMgrFind, HttpCodecHdrTknMgrFind), so a word found in place is found as the
// scanner's token read finds it.

// A word's first, middle and last byte (all of a word of three bytes or less), and its key.
constexpr uint32_t HttpCodecTknBytes(uint32_t ulFirst, uint32_t ulMid, uint32_t ulLast) {
    return ulFirst | ulMid << 8 | ulLast << 16;
}
constexpr uint32_t HttpCodecTknKey(uint32_t ulLen, uint32_t ulBytes) { return (ulBytes | 0x202020u) ^ (ulLen << 24); }

// The length, those three bytes and the row number of the one row whose key picks the slot;
// length 0 where no row's does (a word is never empty, so one compare of the length answers
// both).
struct HttpTknSlot {
    uint32_t ulBytes;
    uint8_t ucLen;
    uint8_t ucRow;
};

// A set of word lengths, as a set of their remainders by 32: bit n % 32 for a length n. It only
// turns words away (a length of the same remainder as a row's goes on to the slot), and its
// test is one shift where the shift count is taken by 32 anyway.
constexpr uint32_t HttpCodecTknLenBit(uint32_t n) { return 1u << (n % 32); }
template <typename... Len>
constexpr uint32_t HttpCodecTknLens(Len... n) {
    return (HttpCodecTknLenBit(static_cast<uint32_t>(n)) | ...);
}
// False when no length in the set ulLenSet has the remainder of n.
[[gnu::always_inline]] inline bool HttpCodecTknLenIn(uint32_t ulLenSet, uint32_t n) {
    return ((ulLenSet >> (n % 32)) & 1u) != 0;
}

// The look-up of one token type over its rows (HttpTknRow or HttpHdrTknRow).
template <typename Row>
struct HttpTknLookUp {
    const Row *pstRow;
    const HttpTknSlot *pstSlot;
    uint32_t ulMul;
    uint32_t ulShift;   // 32 less the log2 of the slot count: the top bits of key * ulMul
    uint32_t ulLenSet;  // the lengths of the rows (HttpCodecTknLens)
};

// The n bytes of a and b are the same, looked at a word at a time (the last word of a text of
// a word or more may overlap the one before it).
inline bool HttpCodecSameBytes(const uint8_t *a, const uint8_t *b, uint32_t n) {
    const auto Word = [](const uint8_t *q) {
        uint64_t w;
        std::memcpy(&w, q, sizeof w);
        return w;
    };
    const auto Half = [](const uint8_t *q) {
        uint32_t w;
        std::memcpy(&w, q, sizeof w);
        return w;
    };
    if (n >= sizeof(uint64_t)) {
        for (uint32_t i = 0; i + sizeof(uint64_t) < n; i += sizeof(uint64_t)) {
            if (Word(a + i) != Word(b + i)) return false;
        }
        return Word(a + n - sizeof(uint64_t)) == Word(b + n - sizeof(uint64_t));
    }
    if (n >= sizeof(uint32_t))
        return Half(a) == Half(b) && Half(a + n - sizeof(uint32_t)) == Half(b + n - sizeof(uint32_t));
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The row of the word p[0, n) (n >= 1): the same bytes, or with bAnyCase the same but for ASCII
// letter case; else NULL. Words mostly come in the letter case of the table; the three bytes in
// the slot are the whole of a word of three bytes or less.
template <typename Row>
[[gnu::always_inline]] inline const Row *HttpCodecLookUpRow(const HttpTknLookUp<Row> &stLookUp, const uint8_t *p,
                                                          uint32_t n, bool bAnyCase) {
    if (!HttpCodecTknLenIn(stLookUp.ulLenSet, n)) return nullptr;
    const uint32_t ulBytes = HttpCodecTknBytes(p[0], p[n / 2], p[n - 1]);
    const HttpTknSlot &stSlot = stLookUp.pstSlot[(HttpCodecTknKey(n, ulBytes) * stLookUp.ulMul) >> stLookUp.ulShift];
    if (stSlot.ucLen != n) return nullptr;
    const Row &stRow = stLookUp.pstRow[stSlot.ucRow];
    if (n <= 3) {
        const uint32_t ulDiff = ulBytes ^ stSlot.ulBytes;
        if (ulDiff == 0) return &stRow;
        if ((ulDiff & ~0x202020u) != 0 || !bAnyCase) return nullptr;
    }
    const auto *pucText = reinterpret_cast<const uint8_t *>(stRow.pcTknStr);
    if (HttpCodecSameBytes(pucText, p, n) || (bAnyCase && ZorAbnfFuncStrnicmp(pucText, p, n) == 0))
        return &stRow;
    return nullptr;
}

// The slot bits of a table of ulRows rows: a power of two of at least twice as many slots as
// rows, eight or more.
constexpr uint32_t HttpCodecTknSlotBits(size_t ulRows) {
    uint32_t ulBits = 3;
    while ((1u << ulBits) < 2 * ulRows) ++ulBits;
    return ulBits;
}

// Each table's rows, multiplier and length set, pinned here so that a find of a known token
// type tests the length and computes its slot with constants. The slots are generated from the
// rows (codec_tables.cc); the generator searches from the pinned multiplier and the build fails
// unless it gives every word of the table a slot of its own there (a changed table then needs
// the multiplier it finds), or unless the pinned lengths are those of the rows.
template <typename Row>
struct HttpTknShape {
    const Row *pstRow;
    uint32_t ulRows;
    uint32_t ulMul;
    uint32_t ulLenSet;
};
inline constexpr HttpTknShape<HttpHdrTknRow> kHttpHdrTknShape = {
    g_astHdrTknTbl, HTTP_HDR_TKN_NUM, 0x9E378227u,
    HttpCodecTknLens(2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19)};
inline constexpr HttpTknShape<HttpTknRow> kHttpTknShape[HTTP_TKN_GRP_NUM] = {
    {g_astMonthTknTbl, std::size(g_astMonthTknTbl), 0x9E37828Fu, HttpCodecTknLens(3)},
    {g_astWkdayTknTbl, std::size(g_astWkdayTknTbl), 0x9E377A09u, HttpCodecTknLens(3, 6, 7, 8, 9)},
    {g_astCacheCtrlTknTbl, std::size(g_astCacheCtrlTknTbl), 0x9E3779B1u,
     HttpCodecTknLens(6, 7, 8, 9, 12, 14, 15, 16)},
    {g_astMethodTknTbl, std::size(g_astMethodTknTbl), 0x9E3779B3u, HttpCodecTknLens(3, 4, 5, 6, 7)},
    {g_astCookieAvTknTbl, std::size(g_astCookieAvTknTbl), 0x9E3779BFu, HttpCodecTknLens(4, 6, 7, 10)},
    {g_astConnectionTknTbl, std::size(g_astConnectionTknTbl), 0x9E3779B1u, HttpCodecTknLens(5, 7, 10)},
    {g_astAuthTknTbl, std::size(g_astAuthTknTbl), 0x9E3779DBu, HttpCodecTknLens(2, 3, 4, 5, 6, 8, 9)},
};
// The slots of the keyword groups before group g + 1's, in one array after the header's.
constexpr uint32_t HttpCodecTknSlotsBefore(uint32_t g) {
    uint32_t ulSlots = 1u << HttpCodecTknSlotBits(HTTP_HDR_TKN_NUM);
    for (uint32_t i = 0; i < g; ++i) ulSlots += 1u << HttpCodecTknSlotBits(kHttpTknShape[i].ulRows);
    return ulSlots;
}
inline constexpr uint32_t kHttpTknSlotNum = HttpCodecTknSlotsBefore(HTTP_TKN_GRP_NUM);
extern const std::array<HttpTknSlot, kHttpTknSlotNum> g_astTknSlot;

template <typename Row>
constexpr HttpTknLookUp<Row> HttpCodecTknLookUpAt(const HttpTknShape<Row> &stShape, uint32_t ulFirstSlot) {
    return HttpTknLookUp<Row>{stShape.pstRow, &g_astTknSlot[ulFirstSlot], stShape.ulMul,
                              32 - HttpCodecTknSlotBits(stShape.ulRows), stShape.ulLenSet};
}
constexpr HttpTknLookUp<HttpTknRow> HttpCodecGroupLookUp(uint32_t g) {
    return HttpCodecTknLookUpAt(kHttpTknShape[g], HttpCodecTknSlotsBefore(g));
}

// The header names (token type 0), and the keyword groups: group g is row g - 1.
inline constexpr HttpTknLookUp<HttpHdrTknRow> g_stHdrTknLookUp = HttpCodecTknLookUpAt(kHttpHdrTknShape, 0);
inline constexpr HttpTknLookUp<HttpTknRow> g_astTknLookUp[HTTP_TKN_GRP_NUM] = {
    HttpCodecGroupLookUp(0), HttpCodecGroupLookUp(1), HttpCodecGroupLookUp(2), HttpCodecGroupLookUp(3),
    HttpCodecGroupLookUp(4), HttpCodecGroupLookUp(5), HttpCodecGroupLookUp(6),
};

// The header type of the name p[0, n) (n >= 1) in either letter case, else ZOR_ABNF_TKN_NONE:
// what the context's header token manager finds.
[[gnu::always_inline]] inline uint32_t HttpCodecFindHdrTkn(const uint8_t *p, uint32_t n) {
    const HttpHdrTknRow *pstRow = HttpCodecLookUpRow(g_stHdrTknLookUp, p, n, true);
    return pstRow != nullptr ? pstRow->ulTknId : ZOR_ABNF_TKN_NONE;
}

// The id of the keyword p[0, n) (n >= 1) under token type ulType in either letter case, else
// ZOR_ABNF_TKN_NONE: what the context's general token manager finds.
[[gnu::always_inline]] inline uint32_t HttpCodecFindTkn(uint32_t ulType, const uint8_t *p, uint32_t n) {
    if (ulType - HTTP_TKN_GRP_MONTH >= HTTP_TKN_GRP_NUM) return ZOR_ABNF_TKN_NONE;
    const HttpTknRow *pstRow = HttpCodecLookUpRow(g_astTknLookUp[ulType - HTTP_TKN_GRP_MONTH], p, n, true);
    return pstRow != nullptr ? pstRow->ulTknId : ZOR_ABNF_TKN_NONE;
}

// The same with the table's exact letters (a method is case-sensitive).
[[gnu::always_inline]] inline uint32_t HttpCodecFindExactTkn(uint32_t ulType, const uint8_t *p, uint32_t n) {
    if (ulType - HTTP_TKN_GRP_MONTH >= HTTP_TKN_GRP_NUM) return ZOR_ABNF_TKN_NONE;
    const HttpTknRow *pstRow = HttpCodecLookUpRow(g_astTknLookUp[ulType - HTTP_TKN_GRP_MONTH], p, n, false);
    return pstRow != nullptr ? pstRow->ulTknId : ZOR_ABNF_TKN_NONE;
}

extern "C" {
// The look-ups of the context's two token managers (ZorAbnfTknMgrCreateFixed): the header names
// under type 0, the keyword groups under their group numbers.
uint32_t HttpCodecHdrTknMgrFind(uint32_t ulTknType, const uint8_t *pucText, uint32_t ulLen);
uint32_t HttpCodecTknMgrFind(uint32_t ulTknType, const uint8_t *pucText, uint32_t ulLen);
}

#endif
