// The small readers every header value decoder is built from: list separators, tokens,
// quoted-strings, values, name-values and parameters, qvalues and accept-params, field-name
// lists, expectations, Warning values, transfer-codings, comments and products.
//
// Every reader starts at the scanner's cursor, takes the character set and the memory control
// from the decode state and allocates what it decodes from that memory control (page memory:
// zero-filled, nothing freed on failure; a part made before a failure goes with the message).
// A reader that detects a failure itself records the position in the decode state; one that
// only passes on its callee's code leaves the position as the callee left it.
//
// Scanner idioms the decoders share come from platform/zor_abnf.h: ZorAbnfSkipLWS (skip linear
// white space, folds included), ZorAbnfSavePos / ZorAbnfRewind (save the position and go back
// to it). Single-character tests (ZorAbnfTryExpectChr, ZorAbnfExpectChr) compare exact bytes
// and skip no white space before them.
//
// White space: a token skips LWS before and after it; a quoted-string read with its opening
// quote still to come skips LWS before the quote, and every quoted-string skips LWS after its
// closing quote; blanks inside the quotes are kept. Qvalues, field names and comments skip
// nothing before them.
#ifndef ZOR_CODEC_DEC_VALUE_COMMON_H
#define ZOR_CODEC_DEC_VALUE_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec_ctx.h"
#include "codec_tables.h"
#include "decode_state.h"
#include "zor_abnf.h"
#include "diag.h"
#include "ssp.h"
#include "zorhttp/dsm.h"

extern "C" {

// Skips LWS and commas: any run of ',' with LWS between them is one separator. Answers 1 when
// at least one ',' was consumed, else 0; always ends after LWS; never fails. The state is not
// read. List decoders go on to their next item while this answers 1.
uint32_t HttpDecodeIgnorListSep(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg);

// token (LWS skipped before and after) into a new string; 412 for an empty run.
[[nodiscard]] uint32_t HttpDecodeToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       HttpSmString **ppstrToken);

// quoted-string into a new string, the text between the quotes as written (a backslash pair
// keeps its backslash). bQuoteRead 1: the opening quote was consumed by the caller (nothing is
// skipped, so leading blanks stay in the text); 0: LWS, then the opening quote (410 when
// missing). "" gives a string of length 0 without data. 412 when the text after the opening
// quote does not start with qdtext or a quoted-pair, 410 when the closing quote is missing.
// The string is handed out as soon as it is allocated.
[[nodiscard]] uint32_t HttpDecodeQStr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      uint32_t bQuoteRead, HttpSmString **ppstrQStr);

// token or quoted-string into pstValue (enValueType 0 token, 1 quoted-string).
[[nodiscard]] uint32_t HttpDecodeValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       HttpValue *pstValue);

// token [ "=" LWS value ] into pstNameValue; without '=' the value stays empty (type 0, NULL).
[[nodiscard]] uint32_t HttpDecodeNameValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpNameValue *pstNameValue);

// A new name-value holding one parameter (the ';' before it is the caller's); handed out only
// on success.
[[nodiscard]] uint32_t HttpDecodeParameter(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpNameValue **ppstParameter);

// The run of digits and '.' at the cursor into a new string, as text (no check of its form);
// 412 for an empty run.
[[nodiscard]] uint32_t HttpDecodeQValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpSmString **ppstrQValue);

// Allocates an accept-params record and hands it out through both pointers at once, then
// reads LWS, "q=" (439 when missing, no position recorded), LWS and a qvalue into pstQvalue.
[[nodiscard]] uint32_t HttpDecodeQvalueAcceptParams(HttpAcceptParam **ppstAcptParam,
                                                    HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    HttpAcceptParam **ppstAcptParamOut);

// accept-params: "q=" qvalue, then any number of ';' name-value accept-extensions (each ';'
// directly after the previous item). The ';' before "q" is the caller's. The record is handed
// out at once, so a failure may leave it partly filled.
[[nodiscard]] uint32_t HttpDecodeAcceptParams(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              HttpAcceptParam **ppstAcptParam);

// 1#field-name appended to pstList as written (letter case kept); no LWS skipped before the
// first name. 412 for an empty name (a ',' at the end among them); kind 1 past 2000 names.
[[nodiscard]] uint32_t HttpDecodeGetFieldNameList(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  HttpFieldNameList *pstList);

// parameter *( ";" parameter ) appended to pstExpectExt's parameters (the first ';' is the
// caller's).
[[nodiscard]] uint32_t HttpDecodeParamExpectExt(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                HttpExpectExt *pstExpectExt);

// expectation: the token "100-continue" in any letter case (type 1; nothing after it read), or
// an extension name-value with its ';' parameters (type 0). Handed out at once.
[[nodiscard]] uint32_t HttpDecodeExpectExt(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpExpectation **ppstExpectation);

// warning-value: warn-code SP warn-agent SP warn-text [ SP <"> HTTP-date <"> ]. The code is any
// u32 (411 when missing, no position recorded); the agent may be empty. Handed out at once.
[[nodiscard]] uint32_t HttpDecodeWarningValue(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              HttpWarningValue **ppstWarnValue);
// The three parts after the code, each into pstWarnValue.
[[nodiscard]] uint32_t HttpDecodeWarningAgent(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              HttpWarningValue *pstWarnValue);
[[nodiscard]] uint32_t HttpDecodeWarningText(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             HttpWarningValue *pstWarnValue);
[[nodiscard]] uint32_t HttpDecodeWarningDate(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             HttpWarningValue *pstWarnValue);

// transfer-coding: "chunked" in any letter case (type 1; a ';' after it is left unread), or a
// transfer-extension token with its ';' parameters (type 0). Handed out at once.
[[nodiscard]] uint32_t HttpDecodeTransferCoding(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                HttpTransCoding **ppstTransCoding);

// comment at the cursor, nested to any depth (read in one pass, no recursion), into a new
// string holding the whole text from '(' through its matching ')'. 410 when the '(' is missing
// or a bracket stays open. *ppstrComment is written only on success.
[[nodiscard]] uint32_t HttpDecodeComment(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpSmString **ppstrComment);
// The body loop of a comment after its '(' (*pulDepth 1 on entry): runs of ctext and
// quoted-pairs and brackets until the depth falls to 0 or something else follows. pstSave
// holds the position at the start of the last pass.
void HttpSetChrSetAndDecodeComment(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   ZorAbnfSave *pstSave, uint32_t *pulDepth);

// product: token [ "/" token ]; handed out only on success.
[[nodiscard]] uint32_t HttpDecodeProduct(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpProduct **ppstProduct);

}  // extern "C"

// The class words of the decode state's character set, when a reader may test bytes with them
// itself in place of a scanner call (the scanner holds that set). Else NULL, and the scanner
// reads (and refuses a set that does not exist).
inline const uint32_t *HttpDecodeDirectClasses(const HttpDecodeInfo *pstDecodeInfo,
                                               const ZorAbnfMsg *pstAbnfMsg) {
    return ZorAbnfHeldClasses(pstAbnfMsg, pstDecodeInfo->ulCharsetId);
}

// The end of a run of TEXT (every byte from 0x20, the codec's class of that name): sixteen
// bytes a step where the build compares them at once, else eight, a word holding no byte below
// 0x20 skipped whole.
// The sixteen-byte steps of the two TEXT run ends below: p moved past the whole blocks that hold
// no byte below 0x20 (nor ucStop, with bStop); true when it stops inside the block at p.
template <bool bStop>
[[gnu::always_inline]] inline bool HttpDecodeTextBlocks(const uint8_t **ppuc, const uint8_t *pucEnd, uint8_t ucStop) {
#if defined(__SSE2__)
    const __m128i vLast = _mm_set1_epi8(0x1F);
    const __m128i vStop = _mm_set1_epi8(static_cast<char>(ucStop));
    const uint8_t *p = *ppuc;
    for (; pucEnd - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // A byte below 0x20 is its own minimum with 0x1F.
        __m128i vStops = _mm_cmpeq_epi8(_mm_min_epu8(v, vLast), v);
        if constexpr (bStop) vStops = _mm_or_si128(vStops, _mm_cmpeq_epi8(v, vStop));
        const auto ulStops = static_cast<uint32_t>(_mm_movemask_epi8(vStops));
        if (ulStops != 0) {
            *ppuc = p + __builtin_ctz(ulStops);
            return true;
        }
    }
    *ppuc = p;
#else
    (void)ppuc;
    (void)pucEnd;
    (void)ucStop;
#endif
    return false;
}

[[gnu::always_inline]] inline const uint8_t *HttpDecodeTextRunEnd(const uint8_t *p, const uint8_t *pucEnd) {
    if (HttpDecodeTextBlocks<false>(&p, pucEnd, 0)) return p;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (pucEnd - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if (((w - kOnes * 0x20) & ~w & kHighs) != 0) break;  // a byte below 0x20 in the word
        p += 8;
    }
    while (p != pucEnd && *p >= 0x20) ++p;
    return p;
}

// HttpDecodeTextRunEnd, stopping also at the first ucStop of the run where one comes first.
[[gnu::always_inline]] inline const uint8_t *HttpDecodeTextRunEndOr(const uint8_t *p, const uint8_t *pucEnd,
                                                                   uint8_t ucStop) {
    if (HttpDecodeTextBlocks<true>(&p, pucEnd, ucStop)) return p;
    while (p != pucEnd && *p >= 0x20 && *p != ucStop) ++p;
    return p;
}

// True when pulClass's TEXT class is the codec's (every byte from 0x20), which the word and
// block reads of a TEXT run take for granted.
inline bool HttpDecodeTextIsCodecs(const uint32_t *pulClass) {
    return pulClass[0x1F] == HttpCharClassTable[0x1F] && pulClass[0x20] == HttpCharClassTable[0x20];
}

// The end of the run of mask bytes from p (p itself when there is none): four bytes a step
// while four are left, so the end is tested once for them. The TEXT class of the codec's set
// is read a word at a time.
[[gnu::always_inline]] inline const uint8_t *HttpDecodeClassRunEnd(const uint32_t *pulClass, const uint8_t *p,
                                            const uint8_t *pucEnd, uint32_t ulMask) {
    if (ulMask == HTTP_MASK_TEXT && HttpDecodeTextIsCodecs(pulClass)) return HttpDecodeTextRunEnd(p, pucEnd);
    while (pucEnd - p >= 4) {
        if ((pulClass[p[0]] & ulMask) == 0) return p;
        if ((pulClass[p[1]] & ulMask) == 0) return p + 1;
        if ((pulClass[p[2]] & ulMask) == 0) return p + 2;
        if ((pulClass[p[3]] & ulMask) == 0) return p + 3;
        p += 4;
    }
    while (p != pucEnd && (pulClass[*p] & ulMask) != 0) ++p;
    return p;
}

// ---- Whole items in one pass ----
// A well-formed item of a usual form may be read in one straight pass, without scanner calls,
// while nothing but its result can be seen: the function trace is off, the scanner holds the
// decode state's set (its class words) and the memory control is page memory. Its blocks are
// then taken from the current page, in the order and sizes the general readers allocate them,
// once the page is known to hold them all (so no allocation can fail or leave the page).
// Anything else goes to the general readers from where the item starts, with nothing allocated
// and the scanner untouched.
struct HttpDecodePlain {
    const uint32_t *pulClass;  // the class words of the decode state's set
    HttpBufMemCb *pstCb;       // the page memory of the decode state
    const uint8_t *pucAt;      // the cursor, where the item starts
    const uint8_t *pucEnd;     // the end of the text
};

// True, with *pstPlain filled, when an item may be read in one pass (see above).
inline bool HttpDecodePlainStart(const HttpDecodeInfo *pstDecodeInfo, const ZorAbnfMsg *pstAbnfMsg,
                                 HttpDecodePlain *pstPlain) {
    HttpBufMemCb *const pstCb = HttpMmPageOf(pstDecodeInfo->pstMemCp);
    if (!HttpFuncTraceOff() || pstCb == nullptr) return false;
    *pstPlain = HttpDecodePlain{HttpDecodeDirectClasses(pstDecodeInfo, pstAbnfMsg), pstCb,
                                pstAbnfMsg->pucCursor, pstAbnfMsg->pucEnd};
    return pstPlain->pulClass != nullptr;
}

// Page bytes of a string of the bytes [p, q): its record and its bytes, as
// HttpSmCreateStringInPage takes them.
inline uint64_t HttpDecodeStrLen(const uint8_t *p, const uint8_t *q) {
    return HttpMmStringLen(static_cast<uint64_t>(q - p));
}

// True when the current page holds ullTotal more bytes, and the item's text [pucFrom, pucTo),
// shorter than any limit of the string step, lies apart from them (so no copy overlaps).
inline bool HttpDecodePlainRoom(const HttpDecodePlain &stPlain, const uint8_t *pucFrom,
                                const uint8_t *pucTo, uint64_t ullTotal) {
    constexpr uintptr_t kMaxItem = 0xFFFF;
    return static_cast<uintptr_t>(pucTo - pucFrom) <= kMaxItem &&
           HttpMmPageRoom(stPlain.pstCb, ullTotal, pucFrom, pucTo);
}

// The blocks of a one-pass item, once HttpDecodePlainRoom has counted them all (ullTotal
// bytes), in one step of the page; carved with HttpMmRunRecord and HttpMmRunString in the order
// the general readers allocate them.
inline HttpMmRun HttpDecodePlainTakeBlocks(const HttpDecodePlain &stPlain, uint64_t ullTotal) {
    return HttpMmPageReserve(stPlain.pstCb, ullTotal);
}

// The scanner after a one-pass item whose last step was a read of a run of ulMask (escapes
// off) from pucFrom to pucTo, as the general readers leave it.
inline void HttpDecodePlainDoneRun(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   uint32_t ulMask, const uint8_t *pucFrom, const uint8_t *pucTo) {
    ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, ulMask);
    ZorAbnfTookRead(pstAbnfMsg, pucFrom, pucTo);
}
// The same where a commit followed, at pucAt.
inline void HttpDecodePlainDone(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                uint32_t ulMask, const uint8_t *pucAt) {
    HttpDecodePlainDoneRun(pstDecodeInfo, pstAbnfMsg, ulMask, pucAt, pucAt);
}

// True when an item read in one pass may end at q: at a byte of ucStop (0 for none), or at a
// line end that does not fold while white space is answered plainly (the general readers skip
// white space there, which is then only a commit).
inline bool HttpDecodePlainEnd(const ZorAbnfMsg *pstAbnfMsg, const uint8_t *q, uint8_t ucStop) {
    if (q == pstAbnfMsg->pucEnd) return false;
    if (*q == ucStop && ucStop != 0) return true;
    return HttpCodecUnfoldedCrLf(q, pstAbnfMsg->pucEnd) &&
           HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_LWS);
}

// True when a token read in one pass may end at q: the white space the token reader skips
// after it is then only a commit (no white space starts at q, or a line end that does not fold
// while white space is answered plainly).
inline bool HttpDecodePlainTokenEnd(const ZorAbnfMsg *pstAbnfMsg, const uint8_t *q) {
    return q == pstAbnfMsg->pucEnd || ZorAbnfMayStartLws(*q) == 0 || HttpDecodePlainEnd(pstAbnfMsg, q, 0);
}

// True when one SP or HT at q comes before a byte where no white space starts, while white
// space may be answered plainly: the white-space step there steps over that blank alone.
inline bool HttpDecodePlainOneBlank(const ZorAbnfMsg *pstAbnfMsg, const uint8_t *q) {
    return pstAbnfMsg->pucEnd - q >= 2 && (*q == ' ' || *q == '\t') && ZorAbnfMayStartLws(q[1]) == 0 &&
           HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_LWS);
}

// True when a CR at q starts no fold (a line end that does not fold, or a bare CR), while white
// space may be answered plainly: the white-space step there is only a commit.
inline bool HttpDecodePlainUnfoldedCr(const ZorAbnfMsg *pstAbnfMsg, const uint8_t *q) {
    const ptrdiff_t lLeft = pstAbnfMsg->pucEnd - q;
    return lLeft >= 1 && *q == '\r' && (lLeft < 3 || q[1] != '\n' || (q[2] != ' ' && q[2] != '\t')) &&
           HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_LWS);
}

// Where the token reader leaves the cursor after a token read in one pass that ends at q, when
// the white space it skips there is plain: q itself (see HttpDecodePlainTokenEnd), or q + 1
// after one blank (see HttpDecodePlainOneBlank). NULL for anything else.
inline const uint8_t *HttpDecodePlainAfterToken(const ZorAbnfMsg *pstAbnfMsg, const uint8_t *q) {
    if (HttpDecodePlainTokenEnd(pstAbnfMsg, q)) return q;
    if (HttpDecodePlainOneBlank(pstAbnfMsg, q)) return q + 1;
    return nullptr;
}

// A product "name/version" at the start of an item read in one pass: the '/', the end of the
// version and where the product reader leaves the cursor (see HttpDecodePlainAfterToken).
struct HttpDecodePlainProduct {
    const uint8_t *pucSlash;
    const uint8_t *pucVerEnd;
    const uint8_t *pucNext;
};
inline bool HttpDecodePlainProductAt(const HttpDecodePlain &stPlain, const ZorAbnfMsg *pstAbnfMsg,
                                     HttpDecodePlainProduct *pstProduct) {
    const uint8_t *const p = stPlain.pucAt, *const pucEnd = stPlain.pucEnd;
    const uint8_t *const pucSlash = HttpDecodeClassRunEnd(stPlain.pulClass, p, pucEnd, HTTP_MASK_TOKEN);
    if (pucSlash == p || pucSlash == pucEnd || *pucSlash != '/') return false;
    const uint8_t *const pucVerEnd =
        HttpDecodeClassRunEnd(stPlain.pulClass, pucSlash + 1, pucEnd, HTTP_MASK_TOKEN);
    if (pucVerEnd == pucSlash + 1) return false;
    *pstProduct = HttpDecodePlainProduct{pucSlash, pucVerEnd, HttpDecodePlainAfterToken(pstAbnfMsg, pucVerEnd)};
    return pstProduct->pucNext != nullptr;
}
// Page bytes of the product's two strings.
inline uint64_t HttpDecodePlainProductLen(const HttpDecodePlain &stPlain,
                                          const HttpDecodePlainProduct &stScan) {
    return HttpDecodeStrLen(stPlain.pucAt, stScan.pucSlash) +
           HttpDecodeStrLen(stScan.pucSlash + 1, stScan.pucVerEnd);
}
// The product's strings into pstProduct, carved from pstBlocks, and the scanner after it.
inline void HttpDecodePlainProductTake(const HttpDecodePlain &stPlain, const HttpDecodePlainProduct &stScan,
                                       HttpMmRun *pstBlocks, const HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpProduct *pstProduct) {
    pstProduct->pstrProductName = HttpMmRunString(pstBlocks, stPlain.pucAt, stScan.pucSlash);
    pstProduct->pstrProductVersion = HttpMmRunString(pstBlocks, stScan.pucSlash + 1, stScan.pucVerEnd);
    HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, stScan.pucNext);
}

// The ')' that closes the comment opening at q, when the comment holds only ctext and nested
// brackets (no quoted-pair) and closes before pucEnd; else NULL. A scan: it reads nothing of
// the scanner and builds nothing.
const uint8_t *HttpDecodePlainCommentClose(const uint32_t *pulClass, const uint8_t *q,
                                           const uint8_t *pucEnd);
// The scanner after a comment read in one pass up to its closing ')' at q, as the general
// reader leaves it: the mark at the ')', the cursor after it, the settings of its last run.
inline void HttpDecodePlainCommentDone(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       const uint8_t *q) {
    ZorAbnfSetEscape(pstAbnfMsg, 1, '\\', HTTP_MASK_BSLASH_FOLLOW);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_CTEXT);
    ZorAbnfTookRead(pstAbnfMsg, q, q + 1);
}

// A run of the mask at the cursor (may be empty), read with escapes off: an escape setting left
// on by an earlier read (a quoted-string, a comment, a raw header line) must not let a '\' into
// a token or any other plain run. Read here where the scanner's own read would give the same.
inline uint32_t HttpDecodeReadRun(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  uint32_t ulMask, ZorAbnfStr *pstRun) {
    ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, ulMask);
    const uint32_t *const pulClass = HttpDecodeDirectClasses(pstDecodeInfo, pstAbnfMsg);
    if (__builtin_expect(pulClass != nullptr, 1)) {
        const uint8_t *const p = pstAbnfMsg->pucCursor;
        const uint8_t *const q = HttpDecodeClassRunEnd(pulClass, p, pstAbnfMsg->pucEnd, ulMask);
        *pstRun = ZorAbnfStr{p, static_cast<uint32_t>(q - p)};
        ZorAbnfTookRead(pstAbnfMsg, p, q);
        return ZOR_ABNF_OK;
    }
    *pstRun = ZorAbnfStr{nullptr, 0};
    return ZorAbnfGetStr(pstAbnfMsg, pstRun);
}

// Consumes ucChr when it is at the cursor (exact byte, no white space skipped before it).
inline bool HttpDecodeTryChr(ZorAbnfMsg *pstAbnfMsg, uint8_t ucChr) {
    return ZorAbnfTryExactChr(pstAbnfMsg, ucChr) == ZOR_ABNF_OK;
}

// ZorAbnfExpectStr(pstAbnfMsg, "q=", 2, ZOR_ABNF_ANYCASE) without the call: the same commit,
// result and step ("q" in either letter case, then '=').
inline uint32_t HttpDecodeExpectQEqual(ZorAbnfMsg *pstAbnfMsg) {
    ZorAbnfCommit(pstAbnfMsg);
    if (pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ) return ZOR_ABNF_ERR_MODE;
    const uint8_t *const p = pstAbnfMsg->pucCursor;
    if (pstAbnfMsg->pucEnd - p < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=')
        return ZOR_ABNF_ERR_NOMATCH;
    ZorAbnfTookRead(pstAbnfMsg, p, p + 2);
    return ZOR_ABNF_OK;
}

// ZorAbnfTryExpectChr(pstAbnfMsg, ucLower, ZOR_ABNF_ANYCASE) for a lower-case letter, without
// the call.
inline uint32_t HttpDecodeTryLetter(ZorAbnfMsg *pstAbnfMsg, uint8_t ucLower) {
    ZorAbnfCommit(pstAbnfMsg);
    if (pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ) return ZOR_ABNF_ERR_MODE;
    const uint8_t *const p = pstAbnfMsg->pucCursor;
    if (p == pstAbnfMsg->pucEnd || (*p != ucLower && *p != ucLower - ('a' - 'A')))
        return ZOR_ABNF_ERR_NOMATCH;
    ZorAbnfTookRead(pstAbnfMsg, p, p + 1);
    return ZOR_ABNF_OK;
}

// The rest of HttpDecodeSkipLWS where white space may start (out of line). While the scanner
// may give plain answers itself (the codec's quiet check: no trace is on), the two usual cases
// are done as the scanner does them: one blank before a byte where no white space starts is
// stepped over, and a line end that does not fold is only committed. Everything else goes to
// the scanner.
void HttpDecodeSkipLWSAt(ZorAbnfMsg *pstAbnfMsg);

// ZorAbnfSkipLWS, with the usual cases done here (see HttpDecodeSkipLWSAt).
inline void HttpDecodeSkipLWS(ZorAbnfMsg *pstAbnfMsg) {
    if (pstAbnfMsg->pucCursor == pstAbnfMsg->pucEnd || !ZorAbnfMayStartLws(*pstAbnfMsg->pucCursor)) {
        ZorAbnfCommit(pstAbnfMsg);
        return;
    }
    HttpDecodeSkipLWSAt(pstAbnfMsg);
}

// HttpDecodeSkipLWS where the line end is likely next: a line end that does not fold is
// committed here without the call.
inline void HttpDecodeSkipLWSToLineEnd(ZorAbnfMsg *pstAbnfMsg) {
    if (HttpDecodePlainUnfoldedCr(pstAbnfMsg, pstAbnfMsg->pucCursor)) {
        ZorAbnfCommit(pstAbnfMsg);
        return;
    }
    HttpDecodeSkipLWS(pstAbnfMsg);
}

// The steps of HttpDecodeSkipListSep: white space, then each ',' and the white space after it.
// Empty elements are no items (RFC 9110 section 5.6.1.2): commas that the line end follows end
// the list.
[[gnu::noinline]] inline uint32_t HttpDecodeSkipListSepSteps(ZorAbnfMsg *pstAbnfMsg) {
    uint32_t bFound = 0;
    HttpDecodeSkipLWS(pstAbnfMsg);
    while (HttpDecodeTryChr(pstAbnfMsg, ',')) {
        bFound = 1;
        HttpDecodeSkipLWS(pstAbnfMsg);
    }
    uint8_t ucNext = 0;
    if (bFound == 1 && (ZorAbnfPeek(pstAbnfMsg, 0, &ucNext) == 0 || ucNext == '\r')) return 0;
    return bFound;
}

// Empty elements before the first item of a list: its leading commas and the white space after
// them.
inline void HttpDecodeSkipLeadingEmptyItems(ZorAbnfMsg *pstAbnfMsg) {
    const uint8_t *const q = pstAbnfMsg->pucCursor;
    if (q != pstAbnfMsg->pucEnd && *q == ',') (void)HttpDecodeSkipListSepSteps(pstAbnfMsg);
}

// The work of HttpDecodeIgnorListSep after its entry trace. The usual separators, a ',' and
// maybe one blank before a byte that starts neither white space nor another ',', are stepped
// over here as the steps leave them (mark and cursor after them); the blank only while white
// space may be answered plainly.
[[gnu::always_inline]] inline uint32_t HttpDecodeSkipListSep(ZorAbnfMsg *pstAbnfMsg) {
    const uint8_t *const q = pstAbnfMsg->pucCursor;
    const ptrdiff_t lLeft = pstAbnfMsg->pucEnd - q;
    if (lLeft >= 2 && q[0] == ',' && pstAbnfMsg->ucMode == ZOR_ABNF_MODE_READ) {
        if (q[1] != ',' && !ZorAbnfMayStartLws(q[1])) {
            ZorAbnfTookRead(pstAbnfMsg, q + 1, q + 1);
            return 1;
        }
        if (HttpDecodePlainOneBlank(pstAbnfMsg, q + 1) && q[2] != ',') {
            ZorAbnfTookRead(pstAbnfMsg, q + 2, q + 2);
            return 1;
        }
    }
    // The line end after the last item: the steps only commit there and find no ','.
    if (HttpDecodePlainUnfoldedCr(pstAbnfMsg, q)) {
        ZorAbnfCommit(pstAbnfMsg);
        return 0;
    }
    return HttpDecodeSkipListSepSteps(pstAbnfMsg);
}

// HttpDecodeIgnorListSep, inline when no debug print is registered (no entry trace to print).
[[gnu::always_inline]] inline uint32_t HttpDecodeIgnorListSepInline(HttpDecodeInfo *pstDecodeInfo,
                                                                    ZorAbnfMsg *pstAbnfMsg) {
    if (g_httpSmpSspInfo.pfnDbgCallBack != nullptr)
        return HttpDecodeIgnorListSep(pstDecodeInfo, pstAbnfMsg);
    return HttpDecodeSkipListSep(pstAbnfMsg);
}

// True when a line end is at the cursor; the line end stays there for the framework. Where no
// CR is at the cursor the scanner's check would only commit and refuse: done here.
inline bool HttpDecodeAtLineEnd(ZorAbnfMsg *pstAbnfMsg) {
    if (__builtin_expect(pstAbnfMsg->ucMode == ZOR_ABNF_MODE_READ &&
                             pstAbnfMsg->pucCursor != pstAbnfMsg->pucEnd &&
                             *pstAbnfMsg->pucCursor != '\r',
                         1)) {
        ZorAbnfCommit(pstAbnfMsg);
        return false;
    }
    // CR LF not followed by SP or HT, while the scanner may answer plainly (the codec's quiet
    // check): its check succeeds, and going back leaves only the pending line end cleared.
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    if (HttpCodecUnfoldedCrLf(pstAbnfMsg->pucCursor, pstAbnfMsg->pucEnd) &&
        HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_EOL)) {
        (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
        return true;
    }
    if (ZorAbnfTryExpectEol(pstAbnfMsg) != ZOR_ABNF_OK) return false;
    (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
    return true;
}

// The value readers' own file: the inline forms below trace as the functions they stand for,
// under that file's number.
inline constexpr uint32_t kHttpDecValueCommonFileNo = 81;
#define HTTP_DEC_VALUE_COMMON_TRACE(funcName) \
    HTTP_TRACE_FILE_AS(kHttpDecValueCommonFileNo, funcName)

namespace zor::dec {
// Failure steps of the inline forms below: each logs under the function the form stands for
// and answers the code to return.
[[gnu::cold, gnu::noinline]] uint32_t TokenFailed(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg, uint32_t ulRet);
[[gnu::cold, gnu::noinline]] uint32_t TokenStringFailed(uint32_t ulRet);
[[gnu::cold, gnu::noinline]] uint32_t ValueQStrFailed(uint32_t ulRet);
[[gnu::cold, gnu::noinline]] uint32_t ValueTokenFailed(uint32_t ulRet);
[[gnu::cold, gnu::noinline]] uint32_t NameValueNameFailed(uint32_t ulRet);
[[gnu::cold, gnu::noinline]] uint32_t NameValueValueFailed(uint32_t ulRet);
}  // namespace zor::dec

// HttpDecodeToken itself, inline in the readers built on it: the same trace (under the value
// readers' file number), results, logs and codes.
[[gnu::always_inline]] inline uint32_t HttpDecodeTokenInline(HttpDecodeInfo *pstDecodeInfo,
                                                             ZorAbnfMsg *pstAbnfMsg,
                                                             HttpSmString **ppstrToken) {
    HTTP_DEC_VALUE_COMMON_TRACE("HttpDecodeToken");
    *ppstrToken = nullptr;
    HttpDecodeSkipLWS(pstAbnfMsg);
    ZorAbnfStr stRun;
    uint32_t ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, &stRun);
    if (__builtin_expect(ulRet != ZOR_ABNF_OK || stRun.ulLen == 0, 0))
        return zor::dec::TokenFailed(pstDecodeInfo, pstAbnfMsg, ulRet);
    HttpDecodeSkipLWS(pstAbnfMsg);
    // The in-page string returns on its own: with the one join of HttpSmCreateString behind a
    // test that leads to the cold log, the compiler counted that join as never run and put
    // everything after the token (a name-value's value, a product's version) in cold code.
    if (__builtin_expect(HttpSmCreateStringInPage(pstDecodeInfo->pstMemCp, stRun.pucData,
                                                  stRun.ulLen, ppstrToken),
                         1))
        return 0;
    ulRet = HttpApiSmCreateString(pstDecodeInfo->pstMemCp, stRun.pucData, stRun.ulLen, ppstrToken);
    if (ulRet != 0) return zor::dec::TokenStringFailed(ulRet);
    return 0;
}

// The tail of HttpDecodeTokenInline for a token [p, q) read in one pass (see HttpDecodePlain):
// the scanner left at pucAfter as the token reader leaves it, then the string made as it makes
// it, failure log included. For a page that may not hold it (its step is then taken there).
inline uint32_t HttpDecodePlainToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                     const uint8_t *p, const uint8_t *q, const uint8_t *pucAfter,
                                     HttpSmString **ppstrToken) {
    HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, pucAfter);
    *ppstrToken = nullptr;
    const auto ulLen = static_cast<uint32_t>(q - p);
    if (__builtin_expect(HttpSmCreateStringInPage(pstDecodeInfo->pstMemCp, p, ulLen, ppstrToken), 1))
        return 0;
    const uint32_t ulRet = HttpApiSmCreateString(pstDecodeInfo->pstMemCp, p, ulLen, ppstrToken);
    if (ulRet != 0) return zor::dec::TokenStringFailed(ulRet);
    return 0;
}

// HttpDecodeValue itself, inline (as HttpDecodeTokenInline).
[[gnu::always_inline]] inline uint32_t HttpDecodeValueInline(HttpDecodeInfo *pstDecodeInfo,
                                                             ZorAbnfMsg *pstAbnfMsg,
                                                             HttpValue *pstValue) {
    HTTP_DEC_VALUE_COMMON_TRACE("HttpDecodeValue");
    uint32_t ulRet;
    if (HttpDecodeTryChr(pstAbnfMsg, '"')) {
        pstValue->enValueType = HTTP_VALUE_TYPE_QUOTED_STRING;
        ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 1, &pstValue->pstrValue);
        if (ulRet != 0) return zor::dec::ValueQStrFailed(ulRet);
        return 0;
    }
    pstValue->enValueType = HTTP_VALUE_TYPE_TOKEN;
    ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstValue->pstrValue);
    if (__builtin_expect(ulRet != 0, 0)) return zor::dec::ValueTokenFailed(ulRet);
    return 0;
}

// HttpDecodeNameValue itself, inline (as HttpDecodeTokenInline).
[[gnu::always_inline]] inline uint32_t HttpDecodeNameValueInline(HttpDecodeInfo *pstDecodeInfo,
                                                                 ZorAbnfMsg *pstAbnfMsg,
                                                                 HttpNameValue *pstNameValue) {
    HTTP_DEC_VALUE_COMMON_TRACE("HttpDecodeNameValue");
    uint32_t ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstNameValue->pstrName);
    if (__builtin_expect(ulRet != 0, 0)) return zor::dec::NameValueNameFailed(ulRet);
    pstNameValue->stValue = HttpValue{HTTP_VALUE_TYPE_TOKEN, nullptr};
    if (__builtin_expect(!HttpDecodeTryChr(pstAbnfMsg, '='), 0)) return 0;
    HttpDecodeSkipLWS(pstAbnfMsg);
    ulRet = HttpDecodeValueInline(pstDecodeInfo, pstAbnfMsg, &pstNameValue->stValue);
    if (__builtin_expect(ulRet != 0, 0)) return zor::dec::NameValueValueFailed(ulRet);
    return 0;
}

// A new record of type T from the decode state's memory control, zeroed whatever the memory
// control hands out (page memory hands out zeroed blocks only); NULL when the allocation fails.
template <typename T>
[[nodiscard]] inline T *HttpDecodeNewRecord(HttpDecodeInfo *pstDecodeInfo) {
    HttpMemCp *const pstMemCp = pstDecodeInfo->pstMemCp;
    void *pvRec = HttpMemCpAlloc(pstMemCp, sizeof(T));
    if (pvRec == nullptr) return nullptr;
    T *pstRec = static_cast<T *>(pvRec);
    if (pstMemCp->pfnAlloc != HttpMmBufMemAlloc) *pstRec = T{};
    return pstRec;
}

// What HttpDecodePlainTakeItem took.
enum class HttpDecodePlainTook {
    kBlocks,  // the record and the item's blocks after it
    kRecord,  // the record alone: the general readers read the item into it
    kNone,    // nothing: the record's allocation failed
};
// The record of type T of an item scanned in one pass (bPlain; the text [stPlain.pucAt, pucTo))
// and the ullLen page bytes of the item's blocks after it: both in one step where the current
// page holds them; else the record as HttpDecodeNewRecord takes it (a new page maybe) and the
// blocks after it where that page holds them. The blocks to carve in *pstBlocks.
template <typename T>
[[gnu::always_inline]] inline HttpDecodePlainTook HttpDecodePlainTakeItem(
    HttpDecodeInfo *pstDecodeInfo, bool bPlain, const HttpDecodePlain &stPlain, const uint8_t *pucTo,
    uint64_t ullLen, T **ppstRec, HttpMmRun *pstBlocks) {
    constexpr uint64_t kRecLen = HttpMmBlockLen(sizeof(T));
    if (bPlain && HttpDecodePlainRoom(stPlain, stPlain.pucAt, pucTo, kRecLen + ullLen)) {
        *pstBlocks = HttpDecodePlainTakeBlocks(stPlain, kRecLen + ullLen);
        *ppstRec = HttpMmRunRecord<T>(pstBlocks);
        return HttpDecodePlainTook::kBlocks;
    }
    T *const pstRec = HttpDecodeNewRecord<T>(pstDecodeInfo);
    *ppstRec = pstRec;
    if (pstRec == nullptr) return HttpDecodePlainTook::kNone;
    if (bPlain && HttpDecodePlainRoom(stPlain, stPlain.pucAt, pucTo, ullLen)) {
        *pstBlocks = HttpDecodePlainTakeBlocks(stPlain, ullLen);
        return HttpDecodePlainTook::kBlocks;
    }
    return HttpDecodePlainTook::kRecord;
}

// Appends one item to a {count, item array} list (HttpCodecAddStItem, at most 2000 items) and
// stores it in the new last slot; the list is unchanged on failure.
template <typename T, typename N>
[[nodiscard]] inline uint32_t HttpDecodeAppendItem(HttpDecodeInfo *pstDecodeInfo, T ***pppItems,
                                                   N *pCount, T *pstItem) {
    const uint32_t ulRet = HttpCodecAddStItem(pstDecodeInfo->pstMemCp, pppItems, pCount);
    if (ulRet == 0) (*pppItems)[*pCount - 1] = pstItem;
    return ulRet;
}

// Where a one-pass item leaves the scanner's read settings and mark: ulMask the mask of its last
// run (0: it read no run, the settings stay as they were), pucMark the mark of its last read.
struct HttpDecodePlainLast {
    uint32_t ulMask;
    const uint8_t *pucMark;
};

// The scanner as a run of one-pass items leaves it (stLast: of the last item that read a run),
// with the mark at pucMark and the cursor at pucCursor; one write for the whole run.
inline void HttpDecodePlainRunDone(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpDecodePlainLast &stLast, const uint8_t *pucMark,
                                   const uint8_t *pucCursor) {
    if (stLast.ulMask != 0) {
        ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
        ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, stLast.ulMask);
    }
    ZorAbnfTookRead(pstAbnfMsg, pucMark, pucCursor);
}

// The loop of a comma list: reads one item with read(&pstItem) (a callable answering a code)
// and appends it, for as long as HttpDecodeIgnorListSep finds a separator after it. On failure
// *pbAppendFailed tells a failed append (true) from a failed read of the item (false).
template <typename T, typename N, typename Read>
[[nodiscard]] inline uint32_t HttpDecodeItemList(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg, T ***pppItems, N *pCount,
                                                 Read read, bool *pbAppendFailed) {
    HttpDecodeSkipLeadingEmptyItems(pstAbnfMsg);
    do {
        T *pstItem = nullptr;
        uint32_t ulRet = read(&pstItem);
        *pbAppendFailed = false;
        if (ulRet != 0) return ulRet;
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, pppItems, pCount, pstItem);
        *pbAppendFailed = true;
        if (ulRet != 0) return ulRet;
    } while (HttpDecodeIgnorListSepInline(pstDecodeInfo, pstAbnfMsg) == 1);
    *pbAppendFailed = false;
    return 0;
}

#endif
