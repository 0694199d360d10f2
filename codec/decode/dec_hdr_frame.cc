// Header framework: the message head, the header-line loop, one header line, extension headers,
// the choice between raw and decoded, the decode of one value with the skip of a bad one, the
// dispatch to the value decoders, and the two exported decoder settings.
#include "dec_hdr_frame.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec_ctx.h"
#include "dec_framing.h"
#include "dec_startline.h"
#include "dec_value_common.h"
#include "decode_runs.h"
#include "dsm_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(87, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoDecodeFunc = 402;
constexpr uint32_t kKindNoToken = 407;
constexpr uint32_t kKindNoChr = 410;
constexpr uint32_t kKindEmptyRun = 412;
constexpr uint32_t kKindNoEol = 413;
constexpr uint32_t kKindRepeatedSingle = 414;
constexpr uint32_t kKindBadLineNotSkipped = 422;
constexpr uint32_t kKindNoEmptyLine = 434;
constexpr uint32_t kKindBadFraming = 440;  // a Transfer-Encoding that does not frame the message
constexpr uint32_t kKindFoldAhead = 413;   // the line loop stopped at a fold (never returned)

// The rows the framework dispatches through; constant-initialised.
constinit const HttpHdrTknRow *g_pstHdrDispatchRows = g_astHdrTknTbl;

uint32_t HasBit(uint32_t enHdrType, const HttpHdrBit &stBits) {
    return HttpDsmGetHdrBitVal(enHdrType, &stBits);
}

// Framing and message length are read from these: a value of theirs that does not parse fails
// the message instead of being skipped.
bool IsFramingHdr(uint32_t enHdrType) {
    return enHdrType == HTTP_HDR_TYPE_CONTENT_LENGTH ||
           enHdrType == HTTP_HDR_TYPE_TRANSFER_ENCODING;
}

// What holds for every line of a block, asked once where the block starts: whether header
// names may be found in place (the header manager holds just the header table), and how the
// plain end-of-line answer may be given (HttpCodecPlain(m, ZOR_ABNF_PLAIN_EOL) asks the
// scanner's mode and predicates, which no read changes, and then the quiet test).
enum : uint8_t { kEolAsk = 0, kEolNever = 1, kEolTraceOff = 2 };
struct BlockFacts {
    bool bNamesInPlace;
    uint8_t ucPlainEol;
    // Set by a read that found the current line's end in place: the line's first CR, LF or
    // NUL is a CR LF that does not fold. The line loop clears it before each line, and looks
    // for an obs-fold itself after a line that did not set it.
    mutable bool bEndUnfolded;
    // Set where white space before a value was read by the scanner, which steps over a fold:
    // the line is then looked through whatever its end.
    mutable bool bLwsRead;
    // The class words found to take letters, digits and '-' as token bytes (PlainNameToColon).
    mutable const uint32_t *pulPlainNameClass;
};

BlockFacts FactsOf(const HttpDecodeInfo *pstDecodeInfo, const ZorAbnfMsg *pstAbnfMsg) {
    BlockFacts stFacts = {pstDecodeInfo->ulHdrTknMgrId == pstDecodeInfo->ulHdrTblTknMgrId &&
                              pstDecodeInfo->ulHdrTblTknMgrId != 0,
                          kEolNever, false, false, nullptr};
    if (pstAbnfMsg->ucMode == ZOR_ABNF_MODE_READ &&
        (pstAbnfMsg->stPred.ulPlain & ZOR_ABNF_PLAIN_EOL) != 0)
        stFacts.ucPlainEol = pstAbnfMsg->stPred.pfnQuiet == HttpCodecPredsQuiet ? kEolTraceOff : kEolAsk;
    return stFacts;
}

// The header block that starts at p (right after the start line): where its first obs-fold
// (a CR LF followed by SP or HT) starts, or NULL when it has none; *ppucBlockEnd is the end of
// its empty line, or pucEnd when the text ends first.
const uint8_t *FindObsFold(const uint8_t *p, const uint8_t *pucEnd, const uint8_t **ppucBlockEnd);

// HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_EOL) for a line of the block.
inline bool PlainEol(const ZorAbnfMsg *pstAbnfMsg, const BlockFacts &stFacts) {
    if (stFacts.ucPlainEol == kEolTraceOff) return HttpFuncTraceOff();
    return stFacts.ucPlainEol == kEolAsk && pstAbnfMsg->stPred.pfnQuiet() != 0;
}

// The line end as ZorAbnfGetLine finds it where its answer is plain: the first CR, LF or NUL
// of the line is a CR LF that no SP or HT follows, and the end-of-line predicate may be
// answered without asking (ZOR_ABNF_PLAIN_EOL). False: anything else, for the scanner to read.
// The scanner does not move.
[[gnu::always_inline]] inline bool PlainLineEnd(const ZorAbnfMsg *pstAbnfMsg, const BlockFacts &stFacts,
                                                 const uint8_t **ppucLineEnd, ZorAbnfSave *pstNextLine) {
    if (stFacts.ucPlainEol == kEolNever) return false;
    const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
    const uint8_t *const pucEnd = p + ZorAbnfLeft(pstAbnfMsg);
    const uint8_t *const q = p + ZorAbnfLineStop(p, ZorAbnfLeft(pstAbnfMsg));
    if (!HttpCodecUnfoldedCrLf(q, pucEnd)) return false;
    stFacts.bEndUnfolded = true;
    if (!PlainEol(pstAbnfMsg, stFacts)) return false;
    *ppucLineEnd = q;
    *pstNextLine = ZorAbnfSave{q + 2, q + 2};
    return true;
}

// The end of the current line as the scanner reads it (NUL, a CR or LF outside a line end, or
// no line end at all fail): *ppucLineEnd is where its line end starts, *pstNextLine the start
// of the next line. The scanner itself does not move. pstFacts not NULL: the facts of the
// line's block, for the plain answer in place.
bool FindLineEnd(const ZorAbnfMsg *pstAbnfMsg, const BlockFacts *pstFacts, const uint8_t **ppucLineEnd,
                 ZorAbnfSave *pstNextLine) {
    if (__builtin_expect(pstFacts != nullptr && PlainLineEnd(pstAbnfMsg, *pstFacts, ppucLineEnd, pstNextLine), 1))
        return true;
    ZorAbnfMsg stLine = *pstAbnfMsg;
    ZorAbnfStr stRest = {nullptr, 0};
    if (ZorAbnfGetLine(&stLine, &stRest) != ZOR_ABNF_OK) return false;
    *ppucLineEnd = ZorAbnfCursorPtr(&stLine);
    (void)ZorAbnfStepEol(&stLine);
    ZorAbnfCommit(&stLine);
    ZorAbnfSavePos(&stLine, pstNextLine);
    return true;
}

// After a value: ZorAbnfIgnWS, then the line end that starts at pucLineEnd (the next line
// starting at pstNextLine) as ZorAbnfExpectEol takes it; false when the value does not end
// there. The line read found that end with the same end-of-line answer ZorAbnfExpectEol
// would get, so while the function trace is off (asking again would print nothing) the
// scanner is set where ZorAbnfExpectEol leaves it: mark at the line end, cursor after it.
bool EndValueLine(ZorAbnfMsg *pstAbnfMsg, const uint8_t *pucLineEnd, const ZorAbnfSave *pstNextLine) {
    const uint8_t *p = ZorAbnfCursorPtr(pstAbnfMsg);
    while (p < pucLineEnd && (*p == ' ' || *p == '\t')) ++p;
    if (__builtin_expect(p == pucLineEnd && HttpFuncTraceOff(), 1)) {
        // The cursor stands at or before the line end, and the next line starts inside the text.
        ZorAbnfTookRead(pstAbnfMsg, pucLineEnd, pstNextLine->pucCursor);
        return true;
    }
    (void)ZorAbnfIgnWS(pstAbnfMsg);
    return ZorAbnfCursorPtr(pstAbnfMsg) == pucLineEnd && ZorAbnfExpectEol(pstAbnfMsg) == ZOR_ABNF_OK;
}

// ZorAbnfExpectEol, with a line end that does not fold taken here as the scanner takes it
// (mark at the line end, cursor after it) while the plain answer may be given.
uint32_t ExpectEol(ZorAbnfMsg *pstAbnfMsg) {
    const uint8_t *const q = ZorAbnfCursorPtr(pstAbnfMsg);
    if (__builtin_expect(HttpCodecUnfoldedCrLf(q, q + ZorAbnfLeft(pstAbnfMsg)) &&
                             HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_EOL),
                         1)) {
        ZorAbnfTookRead(pstAbnfMsg, q, q + 2);
        return ZOR_ABNF_OK;
    }
    return ZorAbnfExpectEol(pstAbnfMsg);
}

// The header lines of a block, with an optional set of types whose lines are dropped.
// pbFoldAhead not NULL: the block is watched for obs-fold. The reads that find a line's end in
// place look at the byte after it; after the first line whose end they did not find so, the
// rest of the block from that line's start is looked through, and when it folds, *pbFoldAhead
// is set and the lines stop (kKindFoldAhead; that line may be read already, through its fold).
// The watch ends once the rest of the block is known not to fold.
uint32_t DecodeLines(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                     const HttpHdrBit *pstDropHdrBit, const char *pcFunc, bool *pbFoldAhead);

// One header line; lines of a type in pstDropHdrBit (may be NULL) are dropped.
uint32_t DecodeLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                    const HttpHdrBit *pstDropHdrBit, const BlockFacts &stFacts);

// HttpCheckAndDecodeHeaderFields and HttpDecodeHeaderValue (traced and logged as they are);
// pstFacts not NULL: the scanner is committed with no line end pending, as after a header name,
// its ':' and the white space after it, in a block with those facts.
uint32_t CheckAndDecode(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                        uint32_t enHdrType, HttpHdrDecodeFunc pfnDecode,
                        const ZorAbnfStr *pstHdrName, const BlockFacts *pstFacts);
// pstKeepName not NULL: a value that does not parse is kept as the type's text under that name
// (the line was not kept as text already).
uint32_t DecodeValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t enHdrType,
                     HttpHdrDecodeFunc pfnDecode, HttpHdrLst *pstHdrLst, const BlockFacts *pstFacts,
                     const ZorAbnfStr *pstKeepName);

// HttpDecodeProcExtAndNonExtHeader (traced and logged as it). pstName (may be NULL) is the
// name the token read took from the line start: an extension header keeps it as its name in
// place of reading the same run again from there.
uint32_t ProcHeader(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                    uint32_t ulTknId, const ZorAbnfSave *pstLineStart, const ZorAbnfStr *pstName,
                    HttpHdrDecodeFunc *ppfnDecode, uint32_t *pbDone);
// HttpDecodeExtHdr (traced and logged as it); with pstName not NULL the name is read already
// and the cursor stands right after it.
uint32_t DecodeExtHdr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                      const ZorAbnfStr *pstName, HttpExtHdr **ppstExtHdr);

// The first ':' in the 32 bytes from p, where 32 bytes are left and sixteen may be compared at
// once; else, or when none is there, NULL. No header name of the table is that long.
inline const uint8_t *ColonAhead(const uint8_t *p, const uint8_t *pucEnd) {
#if defined(__SSE2__)
    if (pucEnd - p < 32) return nullptr;
    const __m128i vColon = _mm_set1_epi8(':');
    const auto ulLow = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), vColon)));
    const auto ulHigh = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)), vColon)));
    const uint32_t ulAt = ulLow | (ulHigh << 16);
    return ulAt != 0 ? p + __builtin_ctz(ulAt) : nullptr;
#else
    (void)p;
    (void)pucEnd;
    return nullptr;
#endif
}

// True when every byte of [p, pucColon) (pucColon from ColonAhead, so 32 bytes from p may be
// read) is a letter, a digit or '-', which the codec's set (pulClass, when it is that set) takes
// as token bytes: then the name's token run ends at the ':'. False says nothing.
inline bool PlainNameToColon(const BlockFacts &stFacts, const uint32_t *pulClass, const uint8_t *p,
                             const uint8_t *pucColon) {
#if defined(__SSE2__)
    if (stFacts.pulPlainNameClass != pulClass) {
        // The token mask unites several classes: each byte is asked on its own, once a block.
        for (const uint8_t c : {'-', '0', '9', 'a', 'z', 'A', 'Z'})
            if ((pulClass[c] & HTTP_MASK_TOKEN) == 0) return false;
        stFacts.pulPlainNameClass = pulClass;
    }
    const auto Plain = [](const uint8_t *r) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r));
        // Unsigned x - lo <= hi - lo, as min(x - lo, hi - lo) == x - lo.
        const auto In = [](__m128i x, char lo, char hi) {
            const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(lo));
            return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
        };
        const __m128i vLetter = In(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
        const __m128i vDigit = In(v, '0', '9');
        const __m128i vDash = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(vLetter, vDigit), vDash)));
    };
    const uint64_t ullPlain = Plain(p) | static_cast<uint64_t>(Plain(p + 16)) << 16;
    const uint64_t ullName = (uint64_t{1} << (pucColon - p)) - 1;
    return (ullPlain & ullName) == ullName;
#else
    (void)stFacts;
    (void)pulClass;
    (void)p;
    (void)pucColon;
    return false;
#endif
}

// The run ZorAbnfGetTkn takes for a header name and its type (ZOR_ABNF_TKN_NONE for an
// extension), found in place where the header manager holds just the header table and the
// scanner holds the state's set; not yet recorded as read (the scanner still stands at the
// line start). False: the scanner has to read it.
[[gnu::always_inline]] inline bool FindHdrNameInPlace(const HttpDecodeInfo *pstDecodeInfo, const ZorAbnfMsg *pstAbnfMsg,
                        const BlockFacts &stFacts, ZorAbnfStr *pstName, uint32_t *pulTknId) {
    if (!stFacts.bNamesInPlace) return false;
    const uint32_t *const pulClass = ZorAbnfHeldClasses(pstAbnfMsg, pstDecodeInfo->ulCharsetId);
    if (pulClass == nullptr) return false;
    const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
    // A known name mostly stands right before the ':'. The bytes before it that are a row of
    // the table in either letter case are token bytes of the state's set (a copy of the codec's
    // classes, whose rows are token runs), so the token run ends at that ':' too.
    const uint8_t *const pucColon = ColonAhead(p, pstAbnfMsg->pucEnd);
    if (pucColon != nullptr && pucColon != p) {
        const auto ulLen = static_cast<uint32_t>(pucColon - p);
        const uint32_t ulTknId = HttpCodecFindHdrTkn(p, ulLen);
        if (ulTknId != ZOR_ABNF_TKN_NONE || PlainNameToColon(stFacts, pulClass, p, pucColon)) {
            *pstName = ZorAbnfStr{p, ulLen};
            *pulTknId = ulTknId;
            return true;
        }
    }
    const uint8_t *const q = HttpDecodeClassRunEnd(pulClass, p, pstAbnfMsg->pucEnd, HTTP_MASK_TOKEN);
    if (q == p) return false;
    *pstName = ZorAbnfStr{p, static_cast<uint32_t>(q - p)};
    // The same run up to the ':' was looked up already.
    *pulTknId = q == pucColon ? ZOR_ABNF_TKN_NONE : HttpCodecFindHdrTkn(p, static_cast<uint32_t>(q - p));
    return true;
}

// The record of an extension line appended to the container's extension headers.
[[gnu::always_inline]] inline uint32_t AppendExtHdr(HttpDecodeInfo *pstDecodeInfo,
                                                    HttpHdrLst *pstHdrLst, HttpExtHdr *pstExtHdr) {
    // A head with extension lines mostly has several: the list starts with room for some.
    constexpr uint32_t kFirstExtSlots = 8;
    const uint32_t ulRet = HttpCodecAddStItemKept(pstDecodeInfo->pstMemCp, &pstDecodeInfo->stExtRoom,
                                                  &pstHdrLst->ppExtHdrs, &pstHdrLst->iNoofExtHdrs,
                                                  kFirstExtSlots);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeHeader",
                    "[HTTP] Add header to extension headerlist failed. FUNC: %s ExtInfo: "
                    "HttpCodecAddStItem return=0x%x",
                    ulRet);
        return ulRet;
    }
    pstHdrLst->ppExtHdrs[pstHdrLst->iNoofExtHdrs - 1] = pstExtHdr;
    return 0;
}

// The first byte after the ':' at p and the one SP or HT that mostly follows it; NULL when p
// is not at a ':'. Callers hand a line whose value then still starts with white space to the
// scanner's reads, which take any run of blanks (and folds).
inline const uint8_t *PastColonBlanks(const uint8_t *p, const uint8_t *pucEnd) {
    if (p == pucEnd || *p != ':') return nullptr;
    ++p;
    if (p != pucEnd && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

constexpr const char *kExtNameFailed = "[HTTP] Create string for header name failed FUNC: %s ret:%lu";
constexpr const char *kExtValueFailed = "[HTTP] Create string for header value failed FUNC: %s ret:%lu";

// A zeroed extension record from pstMemCp; NULL, logged, when there is none.
HttpExtHdr *NewExtRecord(HttpMemCp *pstMemCp) {
    auto *pstExtHdr = static_cast<HttpExtHdr *>(HttpMemCpAlloc(pstMemCp, sizeof(HttpExtHdr)));
    if (pstExtHdr == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeExtHdr", "[HTTP] Alloc memory for ext-header failed. FUNC: %s ");
        return nullptr;
    }
    *pstExtHdr = HttpExtHdr{{0, nullptr}, {0, nullptr}};
    return pstExtHdr;
}

// A string of an extension record; logged with pcFailedFmt when it cannot be made.
uint32_t NewExtString(HttpMemCp *pstMemCp, const ZorAbnfStr *pstRun, HttpSmString *pstOut,
                      const char *pcFailedFmt) {
    const uint32_t ulRet = HttpCodecCreateStringFromAbnfStrInline(pstMemCp, pstRun, pstOut);
    if (ulRet != 0) HTTP_LOG_AS(2, "HttpDecodeExtHdr", pcFailedFmt, static_cast<unsigned long>(ulRet));
    return ulRet;
}

// An extension line that HttpDecodeExtHdr failed on, logged as the line's step logs it.
uint32_t ExtHdrFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeHeader",
                "[HTTP] Decode extension header failed. FUNC: %s ExtInfo: HttpDecodeExtHdr "
                "return=0x%x",
                ulRet);
    return ulRet;
}

// The rest of an extension line after its name (the scanner's last read), in one pass where it
// is plain: ':' right after the name, blanks, and a TEXT run without a backslash that a line
// end which does not fold ends, and a current page that holds the record and both strings:
// they are taken in one step, laid out as HttpDecodeExtHdr's allocations lay them, the scanner
// is left as that and the line end leave it, and true is returned with *pulRet the result.
// Anything else (a page step among them): false, nothing done, and the general reader takes
// the line.
[[gnu::flatten]] bool PlainExtLine(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   const BlockFacts &stFacts, const ZorAbnfStr &stName,
                                   HttpExtHdr **ppstExtHdr, uint32_t *pulRet) {
    HttpDecodePlain stPlain;
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain)) return false;
    const uint8_t *const pucEnd = stPlain.pucEnd;
    const uint8_t *const p = PastColonBlanks(stPlain.pucAt, pucEnd);
    if (p == nullptr) return false;
    // A value that starts with white space after the blanks (a fold) or is empty is the
    // general path's.
    if (p == pucEnd || ZorAbnfMayStartLws(*p) != 0) return false;
    // The run and whether it holds a backslash (the escape the general reader reads with), in
    // one pass where the classes are the codec's.
    const bool bSlashIsText = (stPlain.pulClass['\\'] & HTTP_MASK_TEXT) != 0;
    const uint8_t *q = nullptr;
    bool bEscaped = false;
    if (bSlashIsText && HttpDecodeTextIsCodecs(stPlain.pulClass)) {
        q = HttpDecodeTextRunEndOr(p, pucEnd, '\\');
        bEscaped = q != pucEnd && *q == '\\';
        if (bEscaped) q = HttpDecodeTextRunEnd(q, pucEnd);
    } else {
        q = HttpDecodeClassRunEnd(stPlain.pulClass, p, pucEnd, HTTP_MASK_TEXT);
        bEscaped = bSlashIsText && !HttpDecodeRunHoldsNo(p, q, '\\');
    }
    if (!HttpCodecUnfoldedCrLf(q, pucEnd)) return false;
    stFacts.bEndUnfolded = true;  // TEXT holds no CR, LF or NUL
    if (!PlainEol(pstAbnfMsg, stFacts) || bEscaped) return false;
    const auto ulValueLen = static_cast<uint32_t>(q - p);
    const uint64_t ullTotal = HttpMmBlockLen(sizeof(HttpExtHdr)) +
                              HttpMmBlockLen(stName.ulLen) + HttpMmBlockLen(ulValueLen);
    if (!HttpDecodePlainRoom(stPlain, stName.pucData, q, ullTotal)) return false;
    // The record and the bytes of both strings in one step of the page, laid out as the three
    // allocations lay them (the page is zero-filled).
    HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, ullTotal);
    auto *const pstExtHdr = HttpMmRunRecord<HttpExtHdr>(&stBlocks);
    pstExtHdr->stHeadName = HttpSmString{stName.ulLen, HttpMmRunBytes(&stBlocks, stName.pucData, stName.ulLen)};
    pstExtHdr->stHeadValue = HttpSmString{ulValueLen, HttpMmRunBytes(&stBlocks, p, ulValueLen)};
    // The value was read as TEXT, the line end after it. Escapes stay off as the line's start
    // set them (the value read turns them on and off again).
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TEXT);
    ZorAbnfTookRead(pstAbnfMsg, q, q + 2);
    *ppstExtHdr = pstExtHdr;
    *pulRet = 0;
    return true;
}

// The record of an extension line read from after its name (pstName, may be NULL: read again
// from the line start), its line end included; not yet appended.
uint32_t ExtLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                 const ZorAbnfSave *pstLineStart, const ZorAbnfStr *pstName,
                 HttpExtHdr **ppstExtHdr) {
    // The name of an extension header is kept as text: the run the token read took, or
    // the same run read again from the line start.
    if (pstName == nullptr) (void)ZorAbnfRewind(pstAbnfMsg, pstLineStart);
    const uint32_t ulRet = DecodeExtHdr(pstDecodeInfo, pstAbnfMsg, pstName, ppstExtHdr);
    if (ulRet != 0) return ExtHdrFailed(ulRet);
    if (ExpectEol(pstAbnfMsg) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeHeader",
                    "[HTTP] Expect EOL failed when decoding extension header. FUNC: %s ");
        return HTTP_ERR(kKindNoEol);
    }
    return 0;
}

// A known type without a value decoder: the failure of its line, logged.
[[gnu::cold, gnu::noinline]] uint32_t NoDecodeFunc(HttpDecodeInfo *pstDecodeInfo,
                                                   const ZorAbnfMsg *pstAbnfMsg, uint32_t ulTknId) {
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG_AS(2, "HttpDecodeHeader", "[HTTP] Decode entry is null. FUNC: %s TknID: %lu ",
                static_cast<unsigned long>(ulTknId));
    return HTTP_ERR(kKindNoDecodeFunc);
}

// The ':' right after a known name (white space before it is refused): 0, or 1 after its
// failure is recorded and logged.
uint32_t ExpectColon(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg) {
    if (ZorAbnfExpectChr(pstAbnfMsg, ':', ZOR_ABNF_EXACT) == ZOR_ABNF_OK) return 0;
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG_AS(2, "HttpDecodeHeader", "[HTTP] Expect ':' fail when decoding header. FUNC: %s ");
    return 1;
}

// Where ZorAbnfExpectChr(':'), ZorAbnfIgnWS and ZorAbnfSkipLWS leave the scanner after a known
// name that ends at p, where the ':' is right there and the blanks after it end at a byte where
// no white space starts: that byte, the scanner then committed there. NULL: the scanner's reads
// take it.
inline const uint8_t *ColonAndBlanksEnd(const uint8_t *p, const uint8_t *pucEnd) {
    const uint8_t *const q = PastColonBlanks(p, pucEnd);
    if (q == nullptr || q == pucEnd || ZorAbnfMayStartLws(*q) != 0) return nullptr;
    return q;
}

// A known line whose type is dropped: its rest must be a line, which is skipped whole.
uint32_t DropLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg) {
    ZorAbnfStr stRest = {nullptr, 0};
    if (ZorAbnfGetLine(pstAbnfMsg, &stRest) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpGetHeaderValue",
                    "[HTTP] Get header-value failed when decoding header. FUNC: %s ");
        return HTTP_ERR(kKindEmptyRun);
    }
    (void)ZorAbnfStepEol(pstAbnfMsg);
    return 0;
}

uint32_t DecodeLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                    const HttpHdrBit *pstDropHdrBit, const BlockFacts &stFacts) {
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
    // A header name is a token, never escaped, whatever escape the line before was read with.
    ZorAbnfSetEscape(pstAbnfMsg, 0, 0, 0);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulHdrTknMgrId, HTTP_TKN_TYPE_HDR);

    // The name is kept as the token read took it, so the line start is never read again. A
    // name found in place is recorded as read (mark at the line start, cursor after the name,
    // as the scanner's read leaves it) by the step after it, or left out where that step
    // records its own read; after the scanner's read that record changes nothing.
    // Both set by whichever read takes the name (a read that fails returns).
    uint32_t ulTknId;
    ZorAbnfStr stName;
    if (__builtin_expect(!FindHdrNameInPlace(pstDecodeInfo, pstAbnfMsg, stFacts, &stName, &ulTknId), 0)) {
        ZorAbnfCommit(pstAbnfMsg);
        if (ZorAbnfGetTkn(pstAbnfMsg, &ulTknId) != ZOR_ABNF_OK) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG_AS(2, "HttpDecodeHeader", "[HTTP] Get header token fail. FUNC: %s ");
            return HTTP_ERR(kKindNoToken);
        }
        if (ZorAbnfGetScannedStr(pstAbnfMsg, &stName) != ZOR_ABNF_OK) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG_AS(2, "HttpDecodeHeader", "[HTTP] Get header name fail. FUNC: %s ");
            return HTTP_ERR(kKindNoToken);
        }
    }
    const uint8_t *const pucNameEnd = stName.pucData + stName.ulLen;
    if (ulTknId == ZOR_ABNF_TKN_NONE) {
        // As HttpDecodeProcExtAndNonExtHeader takes it (with its trace where the line is not
        // plain), with the one append of the line here.
        ZorAbnfTookRead(pstAbnfMsg, stName.pucData, pucNameEnd);
        HttpExtHdr *pstExtHdr = nullptr;
        uint32_t ulRet = 0;
        if (__builtin_expect(!PlainExtLine(pstDecodeInfo, pstAbnfMsg, stFacts, stName, &pstExtHdr, &ulRet), 0)) {
            HTTP_TRACE_AS("HttpDecodeProcExtAndNonExtHeader");
            ulRet = ExtLine(pstDecodeInfo, pstAbnfMsg, nullptr, &stName, &pstExtHdr);
        }
        if (ulRet != 0) return ulRet;
        return AppendExtHdr(pstDecodeInfo, pstHdrLst, pstExtHdr);
    }
    // A known name: HttpDecodeProcExtAndNonExtHeader's step for it, then the white space
    // before the value.
    HTTP_TRACE_AS("HttpDecodeProcExtAndNonExtHeader");
    const HttpHdrDecodeFunc pfnDecode = HttpDecodeGetHdrDecodeFunc(ulTknId);
    const uint8_t *const pucValue = ColonAndBlanksEnd(pucNameEnd, pstAbnfMsg->pucEnd);
    if (__builtin_expect(pfnDecode != nullptr && pucValue != nullptr, 1)) {
        ZorAbnfTookRead(pstAbnfMsg, pucValue, pucValue);
    } else {
        ZorAbnfTookRead(pstAbnfMsg, stName.pucData, pucNameEnd);
        if (pfnDecode == nullptr) return NoDecodeFunc(pstDecodeInfo, pstAbnfMsg, ulTknId);
        if (ExpectColon(pstDecodeInfo, pstAbnfMsg) != 0) return HTTP_ERR(kKindNoChr);
        (void)ZorAbnfIgnWS(pstAbnfMsg);
        ZorAbnfSkipLWS(pstAbnfMsg);
        // The white space may have been a fold, which a line end found after it never shows.
        stFacts.bLwsRead = true;
    }
    if (pstDropHdrBit != nullptr && HasBit(ulTknId, *pstDropHdrBit) != 0)
        return DropLine(pstDecodeInfo, pstAbnfMsg);
    return CheckAndDecode(pstDecodeInfo, pstAbnfMsg, pstHdrLst, ulTknId, pfnDecode, &stName, &stFacts);
}

uint32_t DecodeLines(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                     const HttpHdrBit *pstDropHdrBit, const char *pcFunc, bool *pbFoldAhead) {
    if (pstDecodeInfo == nullptr || pstAbnfMsg == nullptr || pstHdrLst == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // Lists grown while the lines are read (items of repeated headers, wrappers, raw values)
    // grow by doubling, so a long block costs linear time and memory.
    HttpCodecGrowScope stGrowScope;
    BlockFacts stFacts = FactsOf(pstDecodeInfo, pstAbnfMsg);
    bool bLookForFold = pbFoldAhead != nullptr;
    while (ZorAbnfLeft(pstAbnfMsg) > 1 && ZorAbnfAtCrLf(pstAbnfMsg) == 0) {
        const uint8_t *const pucLine = ZorAbnfCursorPtr(pstAbnfMsg);
        stFacts.bEndUnfolded = false;
        stFacts.bLwsRead = false;
        const uint32_t ulRet = DecodeLine(pstDecodeInfo, pstAbnfMsg, pstHdrLst, pstDropHdrBit, stFacts);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFunc, "[HTTP] Decode headerlist failed. FUNC: %s ExtInfo: Ret = 0x%x",
                        ulRet);
            return ulRet;
        }
        if (__builtin_expect(bLookForFold && (!stFacts.bEndUnfolded || stFacts.bLwsRead), 0)) {
            const uint8_t *pucBlockEnd = nullptr;
            if (FindObsFold(pucLine, pstAbnfMsg->pucEnd, &pucBlockEnd) != nullptr) {
                *pbFoldAhead = true;
                return HTTP_ERR(kKindFoldAhead);
            }
            bLookForFold = false;
        }
    }
    return 0;
}

uint32_t ProcHeader(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                    uint32_t ulTknId, const ZorAbnfSave *pstLineStart, const ZorAbnfStr *pstName,
                    HttpHdrDecodeFunc *ppfnDecode, uint32_t *pbDone) {
    HTTP_TRACE_AS("HttpDecodeProcExtAndNonExtHeader");
    *ppfnDecode = nullptr;
    *pbDone = 0;
    if (ulTknId == ZOR_ABNF_TKN_NONE) {
        HttpExtHdr *pstExtHdr = nullptr;
        uint32_t ulRet = ExtLine(pstDecodeInfo, pstAbnfMsg, pstLineStart, pstName, &pstExtHdr);
        if (ulRet == 0) ulRet = AppendExtHdr(pstDecodeInfo, pstHdrLst, pstExtHdr);
        if (ulRet != 0) return ulRet;
        *pbDone = 1;
        return 0;
    }
    HttpHdrDecodeFunc pfnDecode = HttpDecodeGetHdrDecodeFunc(ulTknId);
    if (pfnDecode == nullptr) return NoDecodeFunc(pstDecodeInfo, pstAbnfMsg, ulTknId);
    if (ExpectColon(pstDecodeInfo, pstAbnfMsg) != 0) return HTTP_ERR(kKindNoChr);
    *ppfnDecode = pfnDecode;
    return 0;
}

uint32_t DecodeExtHdr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                      const ZorAbnfStr *pstName, HttpExtHdr **ppstExtHdr) {
    HTTP_TRACE_AS("HttpDecodeExtHdr");
    HttpMemCp *pstMemCp = pstDecodeInfo->pstMemCp;
    HttpExtHdr *const pstExtHdr = NewExtRecord(pstMemCp);
    if (pstExtHdr == nullptr) return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);

    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
    ZorAbnfStr stName = {nullptr, 0};
    uint32_t ulScan = ZOR_ABNF_OK;
    if (pstName != nullptr)
        stName = *pstName;
    else
        ulScan = ZorAbnfGetStr(pstAbnfMsg, &stName);
    if (ulScan != ZOR_ABNF_OK || stName.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeExtHdr",
                    "[HTTP] Get header name failed when ext-header. FUNC: %s  ExtInfo: Ret=0x%X",
                    ulScan);
        return HTTP_ERR(kKindEmptyRun);
    }
    uint32_t ulRet = NewExtString(pstMemCp, &stName, &pstExtHdr->stHeadName, kExtNameFailed);
    if (ulRet != 0) return ulRet;
    // The ':' and the blanks after it taken in place where no white space follows them, while
    // no trace would show the steps; else the scanner's steps, blanks first as after a known
    // name while the trace is off (folds and everything else are the scanner's).
    const bool bTraceOff = HttpFuncTraceOff();
    const uint8_t *const pucAfterColon =
        bTraceOff ? ColonAndBlanksEnd(ZorAbnfCursorPtr(pstAbnfMsg), pstAbnfMsg->pucEnd) : nullptr;
    if (__builtin_expect(pucAfterColon != nullptr, 1)) {
        ZorAbnfTookRead(pstAbnfMsg, pucAfterColon, pucAfterColon);
    } else {
        if (ZorAbnfExpectChr(pstAbnfMsg, ':', ZOR_ABNF_EXACT) != ZOR_ABNF_OK) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG_AS(2, "HttpDecodeExtHdr", "[HTTP] Expect ':' fail when decoding header. FUNC: %s ");
            return HTTP_ERR(kKindNoChr);
        }
        if (bTraceOff) (void)ZorAbnfIgnWS(pstAbnfMsg);
        ZorAbnfSkipLWS(pstAbnfMsg);
    }
    // TEXT without HT; a quoted-pair may carry HT, never a line end or a NUL.
    ZorAbnfSetEscape(pstAbnfMsg, 1, '\\', HTTP_MASK_BSLASH_FOLLOW);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TEXT);
    ZorAbnfStr stValue = {nullptr, 0};
    ulScan = HttpDecodeRunWithoutEscape(pstAbnfMsg, '\\', &stValue)
                 ? static_cast<uint32_t>(ZOR_ABNF_OK)
                 : ZorAbnfGetStr(pstAbnfMsg, &stValue);
    ZorAbnfSetEscape(pstAbnfMsg, 0, 0, 0);
    if (ulScan != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeExtHdr",
                    "[HTTP] Get header value failed when ext-header. FUNC: %s ExtInfo: %lu",
                    static_cast<unsigned long>(ulScan));
        return HTTP_ERR(kKindEmptyRun);
    }
    if (stValue.ulLen != 0) {
        ulRet = NewExtString(pstMemCp, &stValue, &pstExtHdr->stHeadValue, kExtValueFailed);
        if (ulRet != 0) return ulRet;
    }
    *ppstExtHdr = pstExtHdr;
    return 0;
}

// HttpGetHeaderValue for a committed scanner with no line end pending, in a block with those
// facts: a line that ends plainly, while the trace is silent, is read in place with its line
// end found once, and the scanner left as the line read and the step over its end leave it.
uint32_t KeepLineAsText(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                        uint32_t enHdrType, const ZorAbnfStr *pstHdrName, const BlockFacts &stFacts) {
    const uint8_t *pucLineEnd = nullptr;
    ZorAbnfSave stNextLine;
    if (!HttpFuncTraceOff() || !PlainLineEnd(pstAbnfMsg, stFacts, &pucLineEnd, &stNextLine))
        return HttpGetHeaderValue(pstDecodeInfo, pstAbnfMsg, enHdrType, pstHdrLst, pstHdrName, nullptr);
    const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
    const ZorAbnfStr stValue = {p, static_cast<uint32_t>(pucLineEnd - p)};
    ZorAbnfTookRead(pstAbnfMsg, p, stNextLine.pucCursor);
    return HttpDecodeKeepRawValue(pstDecodeInfo, enHdrType, pstHdrLst, pstHdrName, &stValue);
}

// A value that did not parse (ulRet the decoder's failure): the type is marked bad. The framing
// headers, and Host in a request, fail the message; the line of any other type is kept as the
// type's text (pstKeepName not NULL: it is not kept already), so nothing received is lost, and
// decoding goes on at the next line.
[[gnu::cold, gnu::noinline]] uint32_t BadValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                              uint32_t enHdrType, uint32_t ulRet,
                                              const ZorAbnfSave &stValueStart,
                                              const ZorAbnfSave &stNextLine, HttpHdrLst *pstHdrLst,
                                              const ZorAbnfStr *pstKeepName) {
    const HttpMsg *const pstMsg = pstDecodeInfo->pstHttpMsg;
    if (IsFramingHdr(enHdrType) ||
        (enHdrType == HTTP_HDR_TYPE_HOST && pstMsg != nullptr && pstMsg->bRequest == 1)) {
        HttpDsmSetHdrBitVal(enHdrType, &pstDecodeInfo->stBadValueHdrBit, 1);
        return ulRet;
    }
    if (pstKeepName == nullptr || ZorAbnfRewind(pstAbnfMsg, &stValueStart) != ZOR_ABNF_OK)
        return HttpDecodeHeaderValueExpecteEOL(pstDecodeInfo, pstAbnfMsg, enHdrType, &stNextLine);
    HttpDsmSetHdrBitVal(enHdrType, &pstDecodeInfo->stBadValueHdrBit, 1);
    // Read as a line kept as text is read right after its ':'.
    ZorAbnfSetEscape(pstAbnfMsg, 0, 0, 0);
    ulRet = HttpGetHeaderValue(pstDecodeInfo, pstAbnfMsg, enHdrType, pstHdrLst, pstKeepName, nullptr);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpCheckAndDecodeHeaderFields",
                    "[HTTP] Get undecode header value failed. FUNC: %s ExtInfo: ret=0x%x", ulRet);
    }
    return ulRet;
}

uint32_t CheckAndDecode(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                        uint32_t enHdrType, HttpHdrDecodeFunc pfnDecode,
                        const ZorAbnfStr *pstHdrName, const BlockFacts *pstFacts) {
    HTTP_TRACE_AS("HttpCheckAndDecodeHeaderFields");
    uint32_t ulRet = 0;
    const bool bNeedDecode = HasBit(enHdrType, pstDecodeInfo->stNeedDecodeHdrBit) != 0;
    // The framing headers are always read: the body's end never depends on a decode setting.
    // Where the caller asked for their text, they are kept as text too.
    if (!bNeedDecode && !IsFramingHdr(enHdrType)) {
        ulRet = pstFacts != nullptr
                    ? KeepLineAsText(pstDecodeInfo, pstAbnfMsg, pstHdrLst, enHdrType, pstHdrName, *pstFacts)
                    : HttpGetHeaderValue(pstDecodeInfo, pstAbnfMsg, enHdrType, pstHdrLst, pstHdrName,
                                         nullptr);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpCheckAndDecodeHeaderFields", "[HTTP] Get undecode header value failed. FUNC: %s ExtInfo: ret=0x%x",
                     ulRet);
        }
        return ulRet;
    }
    const bool bKeptAsText = !bNeedDecode || HasBit(enHdrType, pstDecodeInfo->stDecHdrInStrFormatBit) != 0;
    if (bKeptAsText) {
        // The raw text is read through a copy: the value is decoded from the same place.
        ZorAbnfMsg stRawCopy = *pstAbnfMsg;
        ulRet = HttpGetHeaderValue(pstDecodeInfo, &stRawCopy, enHdrType, pstHdrLst, pstHdrName,
                                   nullptr);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpCheckAndDecodeHeaderFields", "[HTTP] Get undecode header value failed. FUNC: %s ExtInfo: ret=0x%x",
                     ulRet);
            return ulRet;
        }
    }
    ulRet = DecodeValue(pstDecodeInfo, pstAbnfMsg, enHdrType, pfnDecode, pstHdrLst, pstFacts,
                        bKeptAsText ? nullptr : pstHdrName);
    if (ulRet != 0)
        HTTP_LOG_AS(2, "HttpCheckAndDecodeHeaderFields", "[HTTP] Decode header value failed. FUNC: %s ExtInfo: ret=0x%x", ulRet);
    return ulRet;
}

uint32_t DecodeValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t enHdrType,
                     HttpHdrDecodeFunc pfnDecode, HttpHdrLst *pstHdrLst, const BlockFacts *pstFacts,
                     const ZorAbnfStr *pstKeepName) {
    HTTP_TRACE_AS("HttpDecodeHeaderValue");
    // A single-item type already held, by this decode or by the container before it, takes no
    // second value: a second wrapper or a silently replaced slot would follow.
    if (HasBit(enHdrType, g_singleItemHdrBit) != 0 &&
        (HasBit(enHdrType, pstDecodeInfo->stHdrBit) != 0 ||
         HasBit(enHdrType, pstHdrLst->stHdrBit) != 0)) {
        HttpDsmSetHdrBitVal(enHdrType, &pstDecodeInfo->stRepeatedSingleHdrBit, 1);
        HTTP_LOG_BARE(2,
                      "[HTTP] %d(HTTP_HDR_TYPE_EN) is a SingleItemHdrBit and can nottake more "
                      "than one value",
                      static_cast<int>(enHdrType));
        return HTTP_ERR(kKindRepeatedSingle);
    }
    // The line's own end, found before the value decoder runs: a bad value is skipped up to
    // there and never into the next line, whatever the decoder consumed. A line that has no
    // such end (a NUL, a CR or LF outside a line end, the text ending) cannot be skipped.
    const uint8_t *pucLineEnd = nullptr;
    ZorAbnfSave stNextLine;
    if (!FindLineEnd(pstAbnfMsg, pstFacts, &pucLineEnd, &stNextLine)) {
        HttpDsmSetHdrBitVal(enHdrType, &pstDecodeInfo->stBadValueHdrBit, 1);
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeHeaderValueExpecteEOL",
                    "[HTTP] Ignore wrong header-value failed when decoding header.FUNC: %s "
                    "ExtInfo: headertype:%d",
                    static_cast<int>(enHdrType));
        return HTTP_ERR(kKindBadLineNotSkipped);
    }

    ZorAbnfSave stValueStart;
    ZorAbnfSavePos(pstAbnfMsg, &stValueStart);
    void *pvValue = nullptr;
    uint32_t ulRet = pfnDecode(pstDecodeInfo, pstAbnfMsg, &pvValue);
    if (ulRet != 0 || pvValue == nullptr) {
        HTTP_LOG_BARE(2, "[HTTP] decode failure in header %d(HTTP_HDR_TYPE_EN)",
                      static_cast<int>(enHdrType));
        if (ulRet == 0) ulRet = HTTP_ERR(kKindNoDecodeFunc);  // a decoder that made no value
    } else {
        if (!EndValueLine(pstAbnfMsg, pucLineEnd, &stNextLine)) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            ulRet = HTTP_ERR(kKindNoEol);
        }
    }
    if (ulRet != 0) return BadValue(pstDecodeInfo, pstAbnfMsg, enHdrType, ulRet, stValueStart,
                                    stNextLine, pstHdrLst, pstKeepName);

    // A type the container does not hold has no value to merge into: the look-up (traced)
    // is asked only when it would find one or print its entry.
    if (HttpDecodeIsListHdr(enHdrType) != 0 &&
        (HasBit(enHdrType, pstHdrLst->stHdrBit) != 0 || !HttpFuncTraceOff()) &&
        HttpDsmGetHdrFromHdrLst(enHdrType, pstHdrLst) != nullptr) {
        uint32_t bMerged = 0;
        ulRet = HttpDecodeAddExistedHdrItemToMsg(pstDecodeInfo, enHdrType, pvValue, &bMerged,
                                                 pstHdrLst);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpDecodeHeaderValue", "[HTTP] Handle NON -singleton header failed. FUNC: %s ExtInfo: ret=0x%x",
                     ulRet);
            return ulRet;
        }
        if (bMerged != 0) return 0;
    }
    ulRet = HttpDecodeSetHdr(pstDecodeInfo, enHdrType, pvValue, pstHdrLst);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeHeaderValue", "[HTTP] Set header(s) failed. FUNC: %s ExtInfo: ret=0x%x type=%d", ulRet,
                 static_cast<int>(enHdrType));
    }
    return ulRet;
}

// ---- obs-fold ----

inline bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Line ends are CR LF: a bare LF is left to the line reads, which refuse it.
const uint8_t *FindObsFold(const uint8_t *p, const uint8_t *pucEnd, const uint8_t **ppucBlockEnd) {
    const uint8_t *pucFold = nullptr;
    while (pucEnd - p >= 2 && !(p[0] == '\r' && p[1] == '\n')) {
        const auto *pucLf = static_cast<const uint8_t *>(std::memchr(p, '\n', static_cast<size_t>(pucEnd - p)));
        if (pucLf == nullptr) break;
        if (pucFold == nullptr && pucLf != p && pucLf[-1] == '\r' && pucLf + 1 != pucEnd && IsBlank(pucLf[1]))
            pucFold = pucLf - 1;
        p = pucLf + 1;
    }
    *ppucBlockEnd = (pucEnd - p >= 2 && p[0] == '\r' && p[1] == '\n') ? p + 2 : pucEnd;
    return pucFold;
}

// The header block [p, pucEnd) with each obs-fold (OWS CR LF RWS) as one SP, into pucOut (as
// large as the block); the length written.
uint32_t UnfoldBlock(const uint8_t *p, const uint8_t *pucEnd, uint8_t *pucOut) {
    uint8_t *q = pucOut;
    while (p != pucEnd) {
        if (pucEnd - p >= 3 && p[0] == '\r' && p[1] == '\n' && IsBlank(p[2])) {
            while (q != pucOut && IsBlank(q[-1])) --q;
            p += 2;
            while (p != pucEnd && IsBlank(*p)) ++p;
            *q++ = ' ';
            continue;
        }
        *q++ = *p++;
    }
    return static_cast<uint32_t>(q - pucOut);
}

// The header lines of a response head whose block [pucBlock, pucBlockEnd) folds: read from a
// copy with every fold as one SP (the received bytes stay as they are: the caller keeps a
// reference to them), the copy's empty line checked. On success the scanner stands at the
// empty line of the received text. An error position is one in the unfolded copy, counted
// from the start of the text.
uint32_t DecodeFoldedLines(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                           HttpHdrLst *pstHdrLst, const uint8_t *pucBlock,
                           const uint8_t *pucBlockEnd) {
    const auto ulLen = static_cast<uint32_t>(pucBlockEnd - pucBlock);
    auto *pucCopy = static_cast<uint8_t *>(HttpMemCpAlloc(pstDecodeInfo->pstMemCp, ulLen));
    if (pucCopy == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeMsgHeader", "[HTTP] Alloc memory for unfolded header(s) failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const HttpSmString stCopy = {UnfoldBlock(pucBlock, pucBlockEnd, pucCopy), pucCopy};
    ZorAbnfMsg stUnfolded;
    uint32_t ulRet = HttpDecodeInitAbnfMsg(pstDecodeInfo, pstDecodeInfo->pstMemCp, &stCopy, &stUnfolded);
    if (ulRet == 0) ulRet = HttpDecodeHeaderList(pstDecodeInfo, &stUnfolded, pstHdrLst);
    if (ulRet == 0 && (ZorAbnfLeft(&stUnfolded) <= 1 || ZorAbnfAtCrLf(&stUnfolded) == 0)) {
        ulRet = HTTP_ERR(kKindNoEmptyLine);
        HTTP_LOG_AS(2, "HttpDecodeMsgHeader", "[HTTP] Missing CRLF after header(s). FUNC: %s ExtInfo:Ret=0x%x", ulRet);
    }
    if (ulRet != 0) {
        if (pstDecodeInfo->ulErrFileId != 0)
            pstDecodeInfo->ulErrOffset += static_cast<uint32_t>(pucBlock - pstAbnfMsg->pucBegin);
        return ulRet;
    }
    return ZorAbnfConsume(pstAbnfMsg, ulLen - 2) == ZOR_ABNF_OK ? 0u : HTTP_ERR(HTTP_KIND_FAILED);
}

// The header lines of a message head that the line reads look through for obs-fold: read up
// to the empty line, or up to a fold. A fold ahead of the lines, or any failure of theirs
// where the head folds further on, leaves the message, the state and the scanner as they were
// at pucBlockStart (what the lines allocated stays in the message's memory) and gives *ppucFold
// the first fold, *ppucFoldedEnd the end of its block, for the fold's own handling. Without a
// fold, the lines' result.
uint32_t LinesUntilFold(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpMsg *pstHttpMsg,
                        const uint8_t *pucBlockStart, const uint8_t **ppucFold,
                        const uint8_t **ppucFoldedEnd) {
    const HttpDecodeInfo stInfoBefore = *pstDecodeInfo;
    const HttpHdrLst stLstBefore = pstHttpMsg->stHeader;
    const ZorAbnfMsg stAbnfBefore = *pstAbnfMsg;
    bool bFoldAhead = false;
    const uint32_t ulRet = DecodeLines(pstDecodeInfo, pstAbnfMsg, &pstHttpMsg->stHeader, nullptr,
                                       "HttpDecodeHeaderList", &bFoldAhead);
    if (__builtin_expect(ulRet == 0, 1)) return 0;
    const uint8_t *const pucFold = FindObsFold(pucBlockStart, pstAbnfMsg->pucEnd, ppucFoldedEnd);
    if (pucFold == nullptr) return ulRet;
    *pstDecodeInfo = stInfoBefore;
    // Slots above a list's restored count may hold the undone lines' items: such a list grows
    // through the grower again, whose new arrays hold only the items counted.
    pstDecodeInfo->stExtRoom = HttpCodecListRoom{};
    pstDecodeInfo->stUndecRoom = HttpCodecListRoom{};
    pstHttpMsg->stHeader = stLstBefore;
    *pstAbnfMsg = stAbnfBefore;
    *ppucFold = pucFold;
    return 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------------
// Message head and header lines.

uint32_t HttpDecodeMsgHeader(HttpDecodeInfo *pstDecodeInfo, uint32_t bIsRequest,
                             ZorAbnfMsg *pstAbnfMsg, HttpSmString *pstHdrSpan,
                             HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    if (pstDecodeInfo == nullptr || pstAbnfMsg == nullptr || pstHttpMsg == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    uint32_t ulRet = HttpDecodeRequestOrStatusLine(pstDecodeInfo, bIsRequest, pstAbnfMsg,
                                                   pstHttpMsg);
    if (ulRet != 0) return ulRet;

    // Positions are taken after a commit, so they are the cursor: the block starts right after
    // the start line and ends where the empty line starts.
    ZorAbnfCommit(pstAbnfMsg);
    const uint8_t *pucBlockStart = ZorAbnfMarkPtr(pstAbnfMsg);
    // obs-fold: a request that folds a line is refused; a response's folds read as one SP.
    // Where nothing would show the lines read before a fold (no log, no trace), the line reads
    // look for it themselves; else the head is looked through first.
    const uint8_t *pucFoldedEnd = nullptr;
    const uint8_t *pucFold = nullptr;
    bool bLinesRead = false;
    if (__builtin_expect(HttpDiagSilent(), 1)) {
        ulRet = LinesUntilFold(pstDecodeInfo, pstAbnfMsg, pstHttpMsg, pucBlockStart, &pucFold, &pucFoldedEnd);
        bLinesRead = pucFold == nullptr;
    } else {
        pucFold = FindObsFold(pucBlockStart, pstAbnfMsg->pucEnd, &pucFoldedEnd);
    }
    if (pucFold != nullptr && bIsRequest == 1) {
        (void)ZorAbnfConsume(pstAbnfMsg, static_cast<uint32_t>(pucFold - pucBlockStart));
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Folded header line in a request. FUNC: %s ");
        return HTTP_ERR(kKindNoEol);
    }
    if (pucFold != nullptr) {
        ulRet = DecodeFoldedLines(pstDecodeInfo, pstAbnfMsg, &pstHttpMsg->stHeader, pucBlockStart,
                                  pucFoldedEnd);
    } else if (!bLinesRead) {
        ulRet = HttpDecodeHeaderList(pstDecodeInfo, pstAbnfMsg, &pstHttpMsg->stHeader);
    }
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode headerlist fail. FUNC: %s ExtInfo:Ret=0x%x", ulRet);
        return ulRet;
    }
    ZorAbnfCommit(pstAbnfMsg);
    const uint8_t *pucBlockEnd = ZorAbnfMarkPtr(pstAbnfMsg);
    if (ZorAbnfLeft(pstAbnfMsg) <= 1 || ZorAbnfAtCrLf(pstAbnfMsg) == 0) {
        ulRet = HTTP_ERR(kKindNoEmptyLine);
        HTTP_LOG(2, "[HTTP] Missing CRLF after header(s). FUNC: %s ExtInfo:Ret=0x%x", ulRet);
        return ulRet;
    }
    (void)ZorAbnfConsume(pstAbnfMsg, 2);
    // A head whose body two readers could frame differently is refused whole.
    uint32_t enFrame = 0;
    if (HttpCodecBodyFraming(pstHttpMsg, &enFrame, nullptr) != 0) {
        HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_TRANSFER_ENCODING, &pstDecodeInfo->stBadValueHdrBit, 1);
        return HTTP_ERR(kKindBadFraming);
    }

    HttpHdrLst &stLst = pstHttpMsg->stHeader;
    stLst.stHdrBit = pstDecodeInfo->stHdrBit;
    stLst.stBadValueHdrBit = pstDecodeInfo->stBadValueHdrBit;
    stLst.stUndecodedHdrBit = pstDecodeInfo->stUndecodedHdrBit;
    if (pstHdrSpan != nullptr && pucBlockStart <= pucBlockEnd) {
        pstHdrSpan->ulLength = static_cast<uint32_t>(pucBlockEnd - pucBlockStart);
        pstHdrSpan->pucData = const_cast<uint8_t *>(pucBlockStart);
    }
    return 0;
}

uint32_t HttpDecodeRequestOrStatusLine(HttpDecodeInfo *pstDecodeInfo, uint32_t bIsRequest,
                                       ZorAbnfMsg *pstAbnfMsg, HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    if (pstHttpMsg == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    uint32_t ulRet = 0;
    if (bIsRequest == 1) {
        pstHttpMsg->bRequest = 1;
        ulRet = HttpDecodeRequestLine(pstDecodeInfo, pstAbnfMsg,
                                      &pstHttpMsg->unStartLine.stRequestLine);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Decode request line fail. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
    } else {
        pstHttpMsg->bRequest = 0;
        ulRet = HttpDecodeStatusLine(pstDecodeInfo, pstAbnfMsg,
                                     &pstHttpMsg->unStartLine.stStatusLine);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Decode status line fail. FUNC: %s ExtInfo: Ret=0x%x", ulRet);
    }
    return ulRet;
}

uint32_t HttpDecodeHeaderList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpHdrLst *pstHdrLst) {
    HTTP_TRACE();
    return DecodeLines(pstDecodeInfo, pstAbnfMsg, pstHdrLst, nullptr, __func__, nullptr);
}

uint32_t HttpDecodeHeaderListDrop(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpHdrLst *pstHdrLst, const HttpHdrBit *pstDropHdrBit) {
    HTTP_TRACE();
    return DecodeLines(pstDecodeInfo, pstAbnfMsg, pstHdrLst, pstDropHdrBit, __func__, nullptr);
}

uint32_t HttpDecodeHeader(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                          HttpHdrLst *pstHdrLst) {
    HTTP_TRACE();
    if (pstDecodeInfo == nullptr || pstAbnfMsg == nullptr || pstHdrLst == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return DecodeLine(pstDecodeInfo, pstAbnfMsg, pstHdrLst, nullptr, FactsOf(pstDecodeInfo, pstAbnfMsg));
}

uint32_t HttpDecodeProcExtAndNonExtHeader(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpHdrLst *pstHdrLst, uint32_t ulTknId,
                                          const ZorAbnfSave *pstLineStart,
                                          HttpHdrDecodeFunc *ppfnDecode, uint32_t *pbDone) {
    return ProcHeader(pstDecodeInfo, pstAbnfMsg, pstHdrLst, ulTknId, pstLineStart, nullptr,
                      ppfnDecode, pbDone);
}

uint32_t HttpDecodeExtHdr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                          HttpExtHdr **ppstExtHdr) {
    return DecodeExtHdr(pstDecodeInfo, pstAbnfMsg, nullptr, ppstExtHdr);
}

// ---------------------------------------------------------------------------------------------
// Values of known types.

uint32_t HttpCheckAndDecodeHeaderFields(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpHdrLst *pstHdrLst, uint32_t enHdrType,
                                        HttpHdrDecodeFunc pfnDecode, const ZorAbnfStr *pstHdrName) {
    return CheckAndDecode(pstDecodeInfo, pstAbnfMsg, pstHdrLst, enHdrType, pfnDecode, pstHdrName,
                          nullptr);
}

uint32_t HttpDecodeHeaderValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               uint32_t enHdrType, HttpHdrDecodeFunc pfnDecode,
                               HttpHdrLst *pstHdrLst) {
    return DecodeValue(pstDecodeInfo, pstAbnfMsg, enHdrType, pfnDecode, pstHdrLst, nullptr, nullptr);
}

uint32_t HttpDecodeHeaderValueExpecteEOL(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         uint32_t enHdrType, const ZorAbnfSave *pstNextLine) {
    HTTP_TRACE();
    HttpDsmSetHdrBitVal(enHdrType, &pstDecodeInfo->stBadValueHdrBit, 1);
    if (pstNextLine != nullptr) {
        if (ZorAbnfRewind(pstAbnfMsg, pstNextLine) == ZOR_ABNF_OK) return 0;
    } else {
        ZorAbnfStr stRest = {nullptr, 0};
        if (ZorAbnfGetLine(pstAbnfMsg, &stRest) == ZOR_ABNF_OK) {
            (void)ZorAbnfStepEol(pstAbnfMsg);
            return 0;
        }
    }
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG(2,
             "[HTTP] Ignore wrong header-value failed when decoding header.FUNC: %s ExtInfo: "
             "headertype:%d",
             static_cast<int>(enHdrType));
    return HTTP_ERR(kKindBadLineNotSkipped);
}

// ---------------------------------------------------------------------------------------------
// Dispatch.

HttpHdrDecodeFunc HttpDecodeGetHdrDecodeFunc(uint32_t enHdrType) {
    if (enHdrType < HTTP_HDR_TYPE_ACCEPT_CHARSET || enHdrType > HTTP_HDR_TYPE_ACCEPT_PATCH)
        return nullptr;
    return g_pstHdrDispatchRows[enHdrType - HTTP_HDR_TYPE_ACCEPT_CHARSET].pfnDecode;
}

void HttpDecodeSetHdrDispatchRows(const HttpHdrTknRow *pstRows) {
    g_pstHdrDispatchRows = (pstRows != nullptr) ? pstRows : g_astHdrTknTbl;
}

// ---------------------------------------------------------------------------------------------
// Exported decoder settings.

uint32_t HttpApiSetDecHdrInStrFormatBit(HttpCodecContextData *pCodecContextData,
                                        const HttpHdrBit *ppstDecHdrInStrFormatBit) {
    HTTP_TRACE();
    return HttpSetDecHdrInStrFormatBitInner(pCodecContextData, ppstDecHdrInStrFormatBit);
}

uint32_t HttpApiSetEncUndecodedHdr(HttpCodecContextData *pCodecContextData,
                                   uint32_t bEncUndecodedHdr) {
    HTTP_TRACE();
    return HttpSetEncUndecodedHdrInner(pCodecContextData, bEncUndecodedHdr);
}

}  // extern "C"
