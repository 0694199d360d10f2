// Stream delimiter: the framing engine. A light scan that finds where the units of a message end
// without decoding it: line ends with memchr, three header names, the body framing. Every call
// resumes where the last one stopped (whole lines, whole chunks and the searched part of the line
// in hand are remembered), so no byte is searched twice however the host's reads split the data.
#include "cm_dlmt.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cm_dlmt_update.h"
#include "cm_internal.h"
#include "diag.h"
#include "zorhttp/dsm_records.h"

HTTP_SOURCE_FILE(36, HTTP_LOGMOD_CM)

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kKindMalformed = 227;

// Bits of ulScanFlags.
constexpr uint32_t kScanCl = 1u << 0;             // a Content-Length line was read
constexpr uint32_t kScanTe = 1u << 1;             // a Transfer-Encoding line was read
constexpr uint32_t kScanTeLastChunked = 1u << 2;  // its last coding so far is chunked
constexpr uint32_t kScanTeChunked = 1u << 3;      // chunked was named
constexpr uint32_t kScanTeChunkedTwice = 1u << 4; // chunked was named again
constexpr uint32_t kScanTrailer = 1u << 5;        // in the trailer lines of the last chunk

// One call: the state and the bytes the host holds.
struct Call {
    HttpCmDlmtInfo *st;
    const uint8_t *data;
    uint32_t len;
    uint32_t enMethod;
    bool bWholeCl;
    bool IsServer() const { return (st->ulFlags & HTTP_CM_DLMT_FLAG_SERVER) != 0; }
};

inline bool IsWs(uint8_t b) { return b == ' ' || b == '\t'; }
// Inside a header line (folds joined) CR and LF only stand in folds: they read as white space.
inline bool IsOws(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }
inline bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
struct HexTable {
    int8_t v[256];
    constexpr HexTable() : v{} {
        for (int i = 0; i < 256; ++i) v[i] = -1;
        for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) v['a' + i] = v['A' + i] = static_cast<int8_t>(10 + i);
    }
};
constexpr HexTable kHex;
inline int HexVal(uint8_t b) { return kHex.v[b]; }
inline bool IsTchar(uint8_t b) {
    if (b >= '0' && b <= '9') return true;
    const uint8_t l = static_cast<uint8_t>(b | 0x20);
    if (l >= 'a' && l <= 'z') return true;
    return b != 0 && std::strchr("!#$%&'*+-.^_`|~", b) != nullptr;
}

// ASCII case-insensitive compare with a lower-case text of n bytes; non-letters match exactly.
bool EqNoCase(const uint8_t *p, const char *lower, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(lower[i]);
        const uint8_t b = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(p[i] | 0x20) : p[i];
        if (b != c) return false;
    }
    return true;
}

enum class Line { More, Done, TooLong, BadByte, Fold };
enum class Fold { None, Refuse, Join };

// The first CR, LF or NUL in p[s, w), or w. Sixteen bytes a step with SSE2; else eight bytes
// a step, a byte below 0x0E marking a place to look (HT and other controls are passed over).
uint32_t FindBreak(const uint8_t *p, uint32_t s, uint32_t w) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
    for (; w - s >= 16; s += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + s));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                         _mm_cmpeq_epi8(x, nul));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return s + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kLow = 0x0E0E0E0E0E0E0E0Eull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    while (w - s >= 8) {
        uint64_t x;
        std::memcpy(&x, p + s, sizeof x);
        const uint64_t t = (x - kLow) & ~x & kHigh;
        if (t == 0) {
            s += 8;
            continue;
        }
        // The lowest marked byte is exact; those above it may not be.
        const uint32_t i = s + static_cast<uint32_t>(__builtin_ctzll(t) >> 3);
        const uint8_t b = p[i];
        if (b == '\r' || b == '\n' || b == 0) return i;
        s = i + 1;
    }
#endif
    for (; s < w; ++s) {
        const uint8_t b = p[s];
        if (b == '\r' || b == '\n' || b == 0) return s;
    }
    return w;
}

// The first ':' in p[0, n), or n (header names are short: the first step mostly finds it).
uint32_t FindColon(const uint8_t *p, uint32_t n) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i colon = _mm_set1_epi8(':');
    for (; n - i >= 16; i += 16) {
        const int mask = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), colon));
        if (mask != 0) return i + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (i < n && p[i] != ':') ++i;
    return i;
}

// Finds the end of the line at `line` (avail bytes there): *pulLen = its length through the LF.
// Resumes at ulLineScanLen: the bytes before it hold no CR, LF or NUL but the CR LF of folds.
// Every CR must be followed by LF, every LF must follow a CR. With a fold rule the line end is
// known only once the byte after the LF is there: SP or HT continues the line (Join) or is
// refused (Refuse).
Line FindLineEnd(HttpCmDlmtInfo *st, const uint8_t *line, uint32_t avail, uint32_t ulMax,
                 Fold fold, uint32_t *pulLen) {
    uint32_t s = st->ulLineScanLen;
    const uint32_t window = avail < ulMax ? avail : ulMax;
    while (s < window) {
        const uint32_t i = FindBreak(line, s, window);
        if (i == window) {
            s = window;
            break;
        }
        if (line[i] != '\r') return Line::BadByte;
        if (i + 1 == window) {  // its LF still to come (or past the limit): looked at again
            s = i;
            break;
        }
        if (line[i + 1] != '\n') return Line::BadByte;
        const uint32_t end = i + 2;
        if (fold != Fold::None) {
            if (end >= avail) {  // the byte after the LF decides
                st->ulLineScanLen = i;
                return Line::More;
            }
            if (IsWs(line[end])) {
                if (fold == Fold::Refuse) return Line::Fold;
                s = end + 1;
                continue;
            }
        }
        st->ulLineScanLen = 0;
        *pulLen = end;
        return Line::Done;
    }
    st->ulLineScanLen = s;
    return (avail >= ulMax) ? Line::TooLong : Line::More;
}

uint32_t LineError(Line r, const char *func) {
    if (r == Line::Fold) {
        const uint32_t ulRet = HTTP_ERR(kKindMalformed);
        HTTP_LOG_AS(2, func, "[HTTP] Folded header line in request. FUNC: %s, ExtInfo: ulRet=0x%X.",
                    ulRet);
        return ulRet;
    }
    const uint32_t ulRet = HTTP_ERR(kKindMalformed);
    HTTP_LOG_AS(2, func, "[HTTP] Bare CR, LF or NUL in msg. FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
    return ulRet;
}

// ---- leading line breaks and the start line ----

// Section 0: CR, LF, SP and HT before the start line are trimmed; the unit's block starts behind
// them and the count taken includes them. *pbMore: the data ended inside them.
uint32_t HttpCmDlmtPreTrim(Call &c, bool *pbMore) {
    HttpCmDlmtInfo *st = c.st;
    uint32_t pos = st->ulCurScanLen;
    while (pos < c.len) {
        const uint8_t b = c.data[pos];
        if (b != '\r' && b != '\n' && !IsWs(b)) break;
        if (++pos > HTTP_CM_DLMT_MAX_LEAD) {
            const uint32_t ulRet = HTTP_ERR(kKindMalformed);
            HTTP_LOG(2, "[HTTP] 4096 CRLF characters detected in msg. FUNC: %s, ExtInfo: ulRet=0x%X.",
                     ulRet);
            return ulRet;
        }
    }
    st->ulCurScanLen = pos;
    st->ulLeadLen = pos;
    *pbMore = (pos == c.len);
    if (!*pbMore) st->enSection = HTTP_CM_MSG_SECTION_START_LINE;
    return 0;
}

// A request line: the last '/' from index 4 on before the CR; HTTP/1.1 when "1.1" follows it.
// Method, URI and version are the decoder's to judge.
uint32_t HttpCmScanRequestLine(HttpCmDlmtInfo *st, const uint8_t *line, uint32_t n) {
    const uint32_t cr = n - 2;
    uint32_t slash = cr;
    while (slash > 4 && line[slash - 1] != '/') --slash;
    if (cr < 5 || slash <= 4) return HTTP_ERR(kKindMalformed);
    --slash;
    const bool b11 = (cr - slash == 4) && line[slash + 1] == '1' && line[slash + 2] == '.' &&
                     line[slash + 3] == '1';
    st->ulFlags = b11 ? (st->ulFlags | HTTP_CM_DLMT_FLAG_HTTP11) : (st->ulFlags & ~HTTP_CM_DLMT_FLAG_HTTP11);
    return 0;
}

// A status line: "HTTP/" x.y SP 3DIGIT SP [reason].
uint32_t HttpCmScanStatusLine(HttpCmDlmtInfo *st, const uint8_t *line, uint32_t n) {
    if (n < 15 || std::memcmp(line, "HTTP/", 5) != 0 || line[8] != ' ' || !IsDigit(line[9]) ||
        !IsDigit(line[10]) || !IsDigit(line[11]) || line[12] != ' ')
        return HTTP_ERR(kKindMalformed);
    const bool b11 = line[5] == '1' && line[6] == '.' && line[7] == '1';
    st->ulFlags = b11 ? (st->ulFlags | HTTP_CM_DLMT_FLAG_HTTP11) : (st->ulFlags & ~HTTP_CM_DLMT_FLAG_HTTP11);
    st->ulStatusCode = 100u * (line[9] - '0') + 10u * (line[10] - '0') + (line[11] - '0');
    return 0;
}

uint32_t ScanStartLine(Call &c, bool *pbMore) {
    HttpCmDlmtInfo *st = c.st;
    const uint32_t pos = st->ulCurScanLen;
    uint32_t n = 0;
    const Line r = FindLineEnd(st, c.data + pos, c.len - pos, HTTP_CM_DLMT_MAX_LINE, Fold::None, &n);
    *pbMore = (r == Line::More);
    if (r == Line::More) return 0;
    if (r == Line::TooLong) {
        const uint32_t ulRet = HTTP_ERR(kKindMalformed);
        if (c.IsServer())
            HTTP_LOG(2, "[HTTP] Request line length is > 4096 FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
        else
            HTTP_LOG(2, "[HTTP] Status line length is > 4096 FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
        return ulRet;
    }
    if (r != Line::Done) return LineError(r, __func__);
    const uint32_t ulRet = c.IsServer() ? HttpCmScanRequestLine(st, c.data + pos, n)
                                        : HttpCmScanStatusLine(st, c.data + pos, n);
    if (ulRet != 0) return ulRet;
    st->ulCurScanLen = pos + n;
    st->ulHeadLen = n;
    st->ulHdrLineNum = 0;
    st->enSection = HTTP_CM_MSG_SECTION_HEADERS;
    return 0;
}

// ---- the three framing headers ----

uint32_t ClError(const char *func) {
    const uint32_t ulRet = HTTP_ERR(kKindMalformed);
    HTTP_LOG_AS(2, func, "[HTTP] Decoding of CONTENT-LENGTH header failed.FUNC: %s ExtInfo: Ret=0x%X",
                ulRet);
    return ulRet;
}

// Content-Length: OWS 1*8DIGIT OWS, once in a head.
uint32_t ReadContentLength(HttpCmDlmtInfo *st, const uint8_t *v, uint32_t n) {
    if ((st->ulScanFlags & kScanCl) != 0) return ClError("HttpCmScanDlmtHeader");
    uint32_t i = 0;
    while (i < n && IsOws(v[i])) ++i;
    const uint32_t start = i;
    uint32_t value = 0;
    while (i < n && IsDigit(v[i])) {
        if (i - start == HTTP_CM_DLMT_MAX_CL_DIGITS) return ClError("HttpCmScanDlmtHeader");
        value = value * 10u + (v[i] - '0');
        ++i;
    }
    if (i == start) return ClError("HttpCmScanDlmtHeader");
    while (i < n && IsOws(v[i])) ++i;
    if (i != n) return ClError("HttpCmScanDlmtHeader");
    if (value > st->ulMaxCLVal) {
        const uint32_t ulRet = HTTP_ERR(kKindMalformed);
        HTTP_LOG_AS(2, "HttpCmRecordDlmtInfo",
                    "[HTTP] Content-Length header value > Max allowed FUNC: %s, ExtInfo: ulCL=0x%X "
                    "ulMaxCLVal=0x%X ulRet=0x%X.",
                    value, st->ulMaxCLVal, ulRet);
        return ulRet;
    }
    st->ulScanFlags |= kScanCl;
    st->ulTotalLen = value;
    st->ulRecvdLen = 0;
    return 0;
}

// The end of one list element from i: the next comma outside a quoted string, or n.
uint32_t ElementEnd(const uint8_t *v, uint32_t i, uint32_t n) {
    // The usual list has no quoted string: the next comma ends the element.
    const auto *comma = static_cast<const uint8_t *>(std::memchr(v + i, ',', n - i));
    const uint32_t end = comma != nullptr ? static_cast<uint32_t>(comma - v) : n;
    if (std::memchr(v + i, '"', end - i) == nullptr) return end;
    bool quoted = false;
    for (; i < n; ++i) {
        const uint8_t b = v[i];
        if (quoted) {
            if (b == '\\') ++i;
            else if (b == '"') quoted = false;
        } else if (b == '"') {
            quoted = true;
        } else if (b == ',') {
            break;
        }
    }
    return i < n ? i : n;
}

// Connection and Transfer-Encoding lists: each element's first word is looked at, empty
// elements are skipped; Transfer-Encoding is judged over all its lines by its last coding.
void ReadTokenList(HttpCmDlmtInfo *st, const uint8_t *v, uint32_t n, bool bTe) {
    uint32_t i = 0;
    while (i < n) {
        while (i < n && IsOws(v[i])) ++i;
        const uint32_t end = ElementEnd(v, i, n);
        uint32_t w = i;
        while (w < end && !IsOws(v[w]) && v[w] != ';') ++w;
        uint32_t e = end;  // the element without its trailing white space
        while (e > w && IsOws(v[e - 1])) --e;
        if (w > i) {
            if (bTe) {
                // chunked takes no parameters: "chunked;x=1" is some other coding.
                if (e == w && w - i == 7 && EqNoCase(v + i, "chunked", 7)) {
                    if ((st->ulScanFlags & kScanTeChunked) != 0) st->ulScanFlags |= kScanTeChunkedTwice;
                    st->ulScanFlags |= kScanTeChunked | kScanTeLastChunked;
                } else {
                    st->ulScanFlags &= ~kScanTeLastChunked;
                }
            } else if (w - i == 5 && EqNoCase(v + i, "close", 5)) {
                st->bIsConnClose = 1;
            }
        }
        i = end + 1;
    }
}

// One whole header line (folds joined, CR LF included): white space before the colon is
// refused; Content-Length, Connection and Transfer-Encoding are read.
uint32_t HttpCmScanDlmtHeader(HttpCmDlmtInfo *st, const uint8_t *line, uint32_t n) {
    const uint32_t body = n - 2;
    const uint32_t nameLen = FindColon(line, body);
    if (nameLen == body) return 0;  // not a field line; the decoder refuses it
    const uint8_t *colon = line + nameLen;
    if (nameLen > 0 && IsWs(line[nameLen - 1])) {
        const uint32_t ulRet = HTTP_ERR(kKindMalformed);
        HTTP_LOG(2, "[HTTP] White space before colon in header. FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
        return ulRet;
    }
    const uint8_t f = static_cast<uint8_t>(line[0] | 0x20);
    const uint8_t *v = colon + 1;
    const uint32_t vLen = body - nameLen - 1;
    if (f == 'c') {
        if (nameLen == 14 && EqNoCase(line, "content-length", 14)) return ReadContentLength(st, v, vLen);
        if (nameLen == 10 && EqNoCase(line, "connection", 10)) ReadTokenList(st, v, vLen, false);
    } else if (f == 't' && nameLen == 17 && EqNoCase(line, "transfer-encoding", 17)) {
        st->ulScanFlags |= kScanTe;
        ReadTokenList(st, v, vLen, true);
    }
    return 0;
}

// Header lines (or, bTrailer, trailer lines) from `base` + *pulAcct to the empty line: each whole
// line is added to *pulAcct; *pbEnd once the empty line was added too.
uint32_t HttpCmScanHeaders(Call &c, uint32_t base, uint32_t *pulAcct, bool bTrailer, bool *pbEnd) {
    HttpCmDlmtInfo *st = c.st;
    uint32_t *pulSect = bTrailer ? &st->ulTrlLen : &st->ulHeadLen;
    *pbEnd = false;
    for (;;) {
        const uint32_t pos = base + *pulAcct;
        const uint8_t *line = c.data + pos;
        const uint32_t avail = c.len - pos;
        if (st->ulLineScanLen == 0) {
            if (avail == 0) return 0;
            if (line[0] == '\r') {
                if (avail < 2) return 0;
                if (line[1] == '\n') {
                    *pulAcct += 2;
                    *pbEnd = true;
                    return 0;
                }
                return LineError(Line::BadByte, __func__);
            }
            if (line[0] == '\n') return LineError(Line::BadByte, __func__);
            if (st->ulHdrLineNum == 0 && IsWs(line[0])) {
                const uint32_t ulRet = HTTP_ERR(kKindMalformed);
                HTTP_LOG(2, "[HTTP] First header line starts with white space. FUNC: %s, ExtInfo: ulRet=0x%X.",
                         ulRet);
                return ulRet;
            }
        }
        const uint32_t budget = HTTP_CM_DLMT_MAX_HEAD - *pulSect;
        const uint32_t ulMax = budget < HTTP_CM_DLMT_MAX_LINE ? budget : HTTP_CM_DLMT_MAX_LINE;
        uint32_t n = 0;
        const Line r = FindLineEnd(st, line, avail, ulMax, c.IsServer() ? Fold::Refuse : Fold::Join, &n);
        if (r == Line::More) return 0;
        if (r == Line::TooLong) {
            const uint32_t ulRet = HTTP_ERR(kKindMalformed);
            if (ulMax < HTTP_CM_DLMT_MAX_LINE)
                HTTP_LOG(2, "[HTTP] Head length is > 65536 FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
            else
                HTTP_LOG(2, "[HTTP] Header line length is > 4096 FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
            return ulRet;
        }
        if (r != Line::Done) return LineError(r, __func__);
        if (++st->ulHdrLineNum > HTTP_CM_DLMT_MAX_LINES) {
            const uint32_t ulRet = HTTP_ERR(kKindMalformed);
            HTTP_LOG(2, "[HTTP] Header Numer > 2000 FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
            return ulRet;
        }
        if (!bTrailer) {
            const uint32_t ulRet = HttpCmScanDlmtHeader(st, line, n);
            if (ulRet != 0) return ulRet;
        }
        *pulSect += n;
        *pulAcct += n;
    }
}

// ---- the body-type decision ----

// A response to HEAD, a 2xx to CONNECT, a 1xx, 204 or 304 has no body whatever its headers say.
bool HttpCmSetRspBodyType(const Call &c) {
    const uint32_t code = c.st->ulStatusCode;
    if (c.enMethod == HTTP_METHOD_HEAD) return true;
    if (c.enMethod == HTTP_METHOD_CONNECT && code >= 200 && code <= 299) return true;
    return (code >= 100 && code <= 199) || code == 204 || code == 304;
}

uint32_t TeError() {
    const uint32_t ulRet = HTTP_ERR(kKindMalformed);
    HTTP_LOG_AS(2, "HttpCmChkAndSetDlmtInfo",
                "[HTTP] Transfer-Encoding not allowed in msg. FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
    return ulRet;
}

uint32_t HttpCmChkAndSetDlmtInfo(Call &c) {
    HttpCmDlmtInfo *st = c.st;
    const uint32_t sf = st->ulScanFlags;
    const bool bTe = (sf & kScanTe) != 0;
    const bool bCl = (sf & kScanCl) != 0;
    uint32_t enBody = HTTP_CM_BODY_NONE;
    if (c.IsServer()) {
        // A request is framed one way only, or a peer could frame it otherwise than we do.
        if (bTe) {
            if ((st->ulFlags & HTTP_CM_DLMT_FLAG_HTTP11) == 0 || bCl ||
                (sf & kScanTeChunkedTwice) != 0 || (sf & kScanTeLastChunked) == 0)
                return TeError();
            enBody = HTTP_CM_BODY_CHUNKED;
        } else if (bCl) {
            enBody = HTTP_CM_BODY_CL;
        }
    } else if (!HttpCmSetRspBodyType(c)) {
        if (bTe && (st->ulFlags & HTTP_CM_DLMT_FLAG_HTTP11) == 0) {
            return TeError();  // an HTTP/1.0 peer cannot have framed it so
        } else if (bTe) {
            // Transfer-Encoding wins over Content-Length; the link is not kept after such a
            // response. A last coding other than chunked runs until the link closes.
            if (bCl) st->bIsConnClose = 1;
            enBody = ((sf & kScanTeLastChunked) != 0) ? HTTP_CM_BODY_CHUNKED : HTTP_CM_BODY_CLOSE;
        } else if (bCl) {
            enBody = HTTP_CM_BODY_CL;
        } else if (st->bIsConnClose == 1 || (st->ulFlags & HTTP_CM_DLMT_FLAG_HTTP11) == 0) {
            enBody = HTTP_CM_BODY_CLOSE;
        } else {
            return HTTP_ERR(kKindMalformed);
        }
    }
    if (enBody == HTTP_CM_BODY_CL && st->ulTotalLen == 0) enBody = HTTP_CM_BODY_NONE;
    if (enBody != HTTP_CM_BODY_CL) st->ulTotalLen = 0;
    st->ulRecvdLen = 0;
    st->enBodyType = enBody;
    st->enSection = HTTP_CM_MSG_SECTION_BODY;
    if (enBody == HTTP_CM_BODY_NONE) {
        st->enSection = HTTP_CM_MSG_SECTION_HEADERS;
        st->ulFlags |= HTTP_CM_DLMT_FLAG_COMPLETE;
    } else if (enBody == HTTP_CM_BODY_CLOSE) {
        st->ulFlags |= HTTP_CM_DLMT_FLAG_CLOSE_MODE;
    }
    return 0;
}

// ---- bodies ----

uint32_t ChunkLineError(const char *func) {
    const uint32_t ulRet = HTTP_ERR(kKindMalformed);
    HTTP_LOG_AS(2, func, "[HTTP] Invalid chunk size line. FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
    return ulRet;
}

uint32_t SkipBws(const uint8_t *p, uint32_t i, uint32_t n) {
    while (i < n && IsWs(p[i])) ++i;
    return i;
}
uint32_t SkipToken(const uint8_t *p, uint32_t i, uint32_t n) {
    while (i < n && IsTchar(p[i])) ++i;
    return i;
}
// A quoted-string from p[i] == '"': the index after its closing quote, or 0 when malformed.
uint32_t SkipQuoted(const uint8_t *p, uint32_t i, uint32_t n) {
    for (++i; i < n; ++i) {
        const uint8_t b = p[i];
        if (b == '"') return i + 1;
        if (b == '\\') {
            if (++i == n) return 0;
            const uint8_t q = p[i];
            if (q != '\t' && (q < 0x20 || q == 0x7F)) return 0;
        } else if (b != '\t' && (b < 0x20 || b == 0x7F)) {
            return 0;
        }
    }
    return 0;
}

// chunk-size *( BWS ";" BWS token [ BWS "=" BWS ( token / quoted-string ) ] ), CR LF removed:
// the size (at most 8 significant hex digits) or false when the line is malformed.
bool ParseChunkSizeLine(const uint8_t *p, uint32_t n, uint32_t *pulSize) {
    uint32_t i = 0;
    while (i < n && p[i] == '0') ++i;
    uint32_t size = 0;
    const uint32_t sig = i;
    for (int h; i < n && (h = HexVal(p[i])) >= 0; ++i) {
        if (i - sig == 8) return false;
        size = (size << 4) | static_cast<uint32_t>(h);
    }
    if (i == 0) return false;
    while (i < n) {
        i = SkipBws(p, i, n);
        if (i == n || p[i] != ';') return false;
        i = SkipBws(p, i + 1, n);
        const uint32_t t = SkipToken(p, i, n);
        if (t == i) return false;
        i = t;
        const uint32_t k = SkipBws(p, i, n);
        if (k < n && p[k] == '=') {
            i = SkipBws(p, k + 1, n);
            if (i < n && p[i] == '"') {
                i = SkipQuoted(p, i, n);
                if (i == 0) return false;
            } else {
                const uint32_t e = SkipToken(p, i, n);
                if (e == i) return false;
                i = e;
            }
        }
    }
    *pulSize = size;
    return true;
}

// The size line of the chunk at `pos`: *pulLineLen its length (0: more data needed).
uint32_t HttpCmScanChunkSize(Call &c, uint32_t pos, uint32_t *pulLineLen, uint32_t *pulSize) {
    HttpCmDlmtInfo *st = c.st;
    const uint8_t *line = c.data + pos;
    const uint32_t avail = c.len - pos;
    *pulLineLen = 0;
    // The usual line, hex digits and CR LF, read in one pass.
    if (st->ulLineScanLen == 0) {
        uint32_t size = 0;
        uint32_t i = 0;
        for (int h; i < avail && i < 8 && (h = HexVal(line[i])) >= 0; ++i)
            size = (size << 4) | static_cast<uint32_t>(h);
        if (i > 0 && i + 1 < avail && line[i] == '\r' && line[i + 1] == '\n') {
            *pulLineLen = i + 2;
            *pulSize = size;
            return 0;
        }
        if (i < avail && i == 0 && HexVal(line[0]) < 0) return ChunkLineError(__func__);
    }
    uint32_t n = 0;
    const Line r = FindLineEnd(st, line, avail, HTTP_CM_DLMT_MAX_LINE, Fold::None, &n);
    if (r == Line::More) return 0;
    if (r == Line::TooLong) return ChunkLineError(__func__);
    if (r != Line::Done) return LineError(r, __func__);
    if (!ParseChunkSizeLine(line, n - 2, pulSize)) return ChunkLineError(__func__);
    *pulLineLen = n;
    return 0;
}

// Chunks from ulCurScanLen: every whole chunk available is accounted; a chunk whose size line
// was read is remembered in ulTotalLen until it is whole. *pbDone once the last chunk and its
// trailer lines are in.
// Whole chunks with a plain size line (hex digits, CR LF) one after the other, in locals; the
// first that is not is left to the general loop.
void ScanPlainChunks(Call &c) {
    HttpCmDlmtInfo *st = c.st;
    uint32_t pos = st->ulCurScanLen;
    uint32_t recvd = st->ulRecvdLen;
    const uint32_t maxSize = st->ulMaxChunkSize;
    for (;;) {
        const uint8_t *p = c.data + pos;
        const uint32_t avail = c.len - pos;
        uint32_t size = 0;
        uint32_t i = 0;
        for (int h; i < 8 && i < avail && (h = HexVal(p[i])) >= 0; ++i)
            size = (size << 4) | static_cast<uint32_t>(h);
        if (i == 0 || avail - i < 2 || p[i] != '\r' || p[i + 1] != '\n' || size == 0 || size > maxSize)
            break;
        const uint64_t total = uint64_t{i} + 4u + size;
        if (avail < total) break;
        if (p[total - 2] != '\r' || p[total - 1] != '\n') break;
        pos += static_cast<uint32_t>(total);
        recvd += static_cast<uint32_t>(total);
    }
    st->ulCurScanLen = pos;
    st->ulRecvdLen = recvd;
}

uint32_t HttpCmScanBodyChunked(Call &c, bool *pbDone) {
    HttpCmDlmtInfo *st = c.st;
    *pbDone = false;
    if (st->ulTotalLen == 0 && st->ulLineScanLen == 0 && (st->ulScanFlags & kScanTrailer) == 0)
        ScanPlainChunks(c);
    for (;;) {
        const uint32_t pos = st->ulCurScanLen;
        if ((st->ulScanFlags & kScanTrailer) != 0) {
            bool bEnd = false;
            const uint32_t ulRet = HttpCmScanHeaders(c, pos, &st->ulTotalLen, true, &bEnd);
            if (ulRet != 0 || !bEnd) return ulRet;
            st->ulCurScanLen = pos + st->ulTotalLen;
            st->ulRecvdLen += st->ulTotalLen;
            st->ulTotalLen = 0;
            st->ulScanFlags &= ~kScanTrailer;
            st->ulFlags |= HTTP_CM_DLMT_FLAG_COMPLETE;
            *pbDone = true;
            return 0;
        }
        if (st->ulTotalLen == 0) {
            uint32_t n = 0;
            uint32_t size = 0;
            const uint32_t ulRet = HttpCmScanChunkSize(c, pos, &n, &size);
            if (ulRet != 0 || n == 0) return ulRet;
            if (size == 0) {
                st->ulScanFlags |= kScanTrailer;
                st->ulTotalLen = n;
                st->ulTrlLen = 0;
                st->ulHdrLineNum = 0;
                continue;
            }
            if (size > st->ulMaxChunkSize) {
                const uint32_t ret = HTTP_ERR(kKindMalformed);
                HTTP_LOG_AS(2, "HttpCmScanChunkSize",
                            "[HTTP] ulChunkSize > Max allowed FUNC: %s, ExtInfo: ulChunkSize=0x%X "
                            "ulMaxChunkSize=0x%X ulRet=0x%X.",
                            size, st->ulMaxChunkSize, ret);
                return ret;
            }
            uint32_t total = 0;
            if (!zor::CheckedAdd(size, n + 2, &total)) {
                const uint32_t ret = HTTP_ERR(kKindMalformed);
                HTTP_LOG(2, "[HTTP] ulMsgLen is too large. Operation overflowed. FUNC: %s, ExtInfo: "
                            "ulScanLen=0x%X ulLenToScan=0x%X ulRet=0x%X.",
                         n, size, ret);
                return ret;
            }
            st->ulTotalLen = total;
        }
        const uint32_t total = st->ulTotalLen;
        if (c.len - pos < total) return 0;
        if (c.data[pos + total - 2] != '\r' || c.data[pos + total - 1] != '\n') {
            const uint32_t ret = HTTP_ERR(kKindMalformed);
            HTTP_LOG(2, "[HTTP] Chunk data not followed by CRLF. FUNC: %s, ExtInfo: ulRet=0x%X.", ret);
            return ret;
        }
        st->ulCurScanLen = pos + total;
        st->ulRecvdLen += total;
        st->ulTotalLen = 0;
    }
}

// Content-Length body from ulCurScanLen: what is there of its rest is accounted.
void HttpCmScanBodyCL(Call &c) {
    HttpCmDlmtInfo *st = c.st;
    const uint32_t avail = c.len - st->ulCurScanLen;
    const uint32_t rest = st->ulTotalLen - st->ulRecvdLen;
    const uint32_t step = avail < rest ? avail : rest;
    st->ulCurScanLen += step;
    st->ulRecvdLen += step;
    if (st->ulRecvdLen == st->ulTotalLen) st->ulFlags |= HTTP_CM_DLMT_FLAG_COMPLETE;
}

// ---- cutting ----

// The unit [0, end) becomes the call's result; the state moves to the byte behind it.
void CutUnit(Call &c, uint32_t end, HttpCmDlmtUnit *pstUnit) {
    HttpCmDlmtInfo *st = c.st;
    const bool bFirst = (st->ulFlags & HTTP_CM_DLMT_FLAG_FIRST_BLK_SENT) == 0;
    const bool bComplete = (st->ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0;
    const uint32_t bodyStart = bFirst ? st->ulLeadLen + st->ulHeadLen + 2 : 0;
    const bool bHasBody = end > bodyStart;
    uint32_t enType;
    bool bLast = bComplete;
    if (c.IsServer()) {
        enType = !bFirst ? HTTP_CM_BLK_REQ_NEXT
                         : ((!bComplete && !bHasBody) ? HTTP_CM_BLK_REQ_HEAD : HTTP_CM_BLK_REQ_FIRST);
    } else if (!bFirst) {
        enType = HTTP_CM_BLK_RSP_NEXT;
    } else if (st->ulStatusCode >= 100 && st->ulStatusCode <= 199) {
        enType = HTTP_CM_BLK_RSP_INTERIM;
        bLast = false;
    } else {
        enType = HTTP_CM_BLK_RSP_FIRST;
    }
    pstUnit->ulTakeLen = end;
    pstUnit->ulBlkOffset = st->ulLeadLen;
    pstUnit->enMsgType = enType;
    pstUnit->bIsLastBlk = bLast ? 1 : 0;
    st->ulCurScanLen = 0;
    st->ulHoldScanLen = 0;
    st->ulLeadLen = 0;
    st->ulFlags |= HTTP_CM_DLMT_FLAG_FIRST_BLK_SENT;
    // The final response after an interim one is framed afresh from its status line.
    if (enType == HTTP_CM_BLK_RSP_INTERIM)
        HttpCmDlmtResetState(st, st->ulMaxCLVal, st->ulMaxChunkSize);
}

}  // namespace

void HttpCmDlmtResetState(HttpCmDlmtInfo *pstDlmtInfo, uint32_t ulMaxCLVal, uint32_t ulMaxChunkSize) {
    const uint32_t keep = pstDlmtInfo->ulFlags &
                          ~(HTTP_CM_DLMT_FLAG_SERVER | HTTP_CM_DLMT_FLAG_HTTP11 | HTTP_CM_DLMT_FLAG_COMPLETE |
                            HTTP_CM_DLMT_FLAG_CLOSE_MODE | HTTP_CM_DLMT_FLAG_FIRST_BLK_SENT);
    *pstDlmtInfo = HttpCmDlmtInfo{};
    pstDlmtInfo->ulFlags = keep | HTTP_CM_DLMT_FLAG_HTTP11;
    pstDlmtInfo->ulStatusCode = kAllOnes;
    pstDlmtInfo->bIsConnClose = kAllOnes;
    pstDlmtInfo->enBodyType = kAllOnes;
    pstDlmtInfo->ulMaxCLVal = ulMaxCLVal;
    pstDlmtInfo->ulMaxChunkSize = ulMaxChunkSize;
}

uint32_t HttpCmDlmtFrame(HttpCmDlmtInfo *pstDlmtInfo, uint32_t enMethodType, uint32_t bIsWholeCL,
                         uint32_t ulLen, const uint8_t *pucData, HttpCmDlmtUnit *pstUnit) {
    HTTP_TRACE_AS("HttpCmDlmtScanStreamInfo");
    *pstUnit = HttpCmDlmtUnit{0, 0, kAllOnes, 0};
    Call c{pstDlmtInfo, pucData, ulLen, enMethodType, bIsWholeCL != 0};
    HttpCmDlmtInfo *st = pstDlmtInfo;
    const uint32_t ulScan = st->ulCurScanLen;
    if (ulScan > ulLen) {
        const uint32_t ulRet = HTTP_ERR(kKindMalformed);
        HTTP_LOG_AS(2, "HttpCmMsgStreamDelimiter",
                    "[HTTP] Stream Length < Scaned length. FUNC: %s, ExtInfo: ulTotalScanLen=0x%X, "
                    "ulStreamLen=0x%X, ulRet=0x%X.",
                    ulScan, ulLen, ulRet);
        return ulRet;
    }
    if ((st->ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0 || ulScan == ulLen) return 0;
    if ((st->ulFlags & HTTP_CM_DLMT_FLAG_CLOSE_MODE) != 0) {
        CutUnit(c, ulLen, pstUnit);
        return 0;
    }
    for (;;) {
        bool bMore = false;
        uint32_t ulRet = 0;
        switch (st->enSection) {
            case HTTP_CM_MSG_SECTION_LEAD_CRLF:
                ulRet = HttpCmDlmtPreTrim(c, &bMore);
                break;
            case HTTP_CM_MSG_SECTION_START_LINE:
                ulRet = ScanStartLine(c, &bMore);
                break;
            case HTTP_CM_MSG_SECTION_HEADERS: {
                bool bEnd = false;
                ulRet = HttpCmScanHeaders(c, 0, &st->ulCurScanLen, false, &bEnd);
                if (ulRet == 0 && bEnd) ulRet = HttpCmChkAndSetDlmtInfo(c);
                if (ulRet != 0) return ulRet;
                if (!bEnd) return 0;
                if ((st->ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0) {
                    CutUnit(c, st->ulCurScanLen, pstUnit);
                    return 0;
                }
                if ((st->ulFlags & HTTP_CM_DLMT_FLAG_CLOSE_MODE) != 0) {
                    CutUnit(c, ulLen, pstUnit);
                    return 0;
                }
                continue;
            }
            case HTTP_CM_MSG_SECTION_BODY: {
                const bool bFirst = (st->ulFlags & HTTP_CM_DLMT_FLAG_FIRST_BLK_SENT) == 0;
                const uint32_t bodyStart = bFirst ? st->ulLeadLen + st->ulHeadLen + 2 : 0;
                if (st->enBodyType == HTTP_CM_BODY_CL) {
                    HttpCmScanBodyCL(c);
                    if ((st->ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) == 0 && c.bWholeCl) {
                        st->ulHoldScanLen = st->ulCurScanLen;
                        return 0;
                    }
                    CutUnit(c, st->ulCurScanLen, pstUnit);
                    return 0;
                }
                if (st->enBodyType != HTTP_CM_BODY_CHUNKED) {
                    const uint32_t ret = HTTP_ERR(kKindMalformed);
                    HTTP_LOG_AS(2, "HttpCmScanBody", "[HTTP] Invalid body type. FUNC: %s, ExtInfo: bodytype=%d",
                                static_cast<int>(st->enBodyType), ret);
                    return ret;
                }
                bool bDone = false;
                ulRet = HttpCmScanBodyChunked(c, &bDone);
                if (ulRet != 0) return ulRet;
                const uint32_t end = st->ulCurScanLen;
                // A request head goes up at once; a response head waits for its first chunk.
                if (bDone || end > bodyStart || (c.IsServer() && end > 0)) CutUnit(c, end, pstUnit);
                return 0;
            }
            default: {
                const uint32_t ret = HTTP_ERR(205);
                HTTP_LOG_AS(2, "HttpCmDlmtScanStream",
                            "[HTTP] Invalid message section. FUNC: %s, ExtInfo: Section=0x%X.", st->enSection);
                return ret;
            }
        }
        if (ulRet != 0) return ulRet;
        if (bMore) return 0;
    }
}

// ---- the two delimiter entries ----

namespace {

// One call's framing on a copy of the state: the state is written back when no unit was found
// (what was scanned stays scanned) or once the unit's block was made (pfnCommit answered 0).
// A scan failure is logged twice, by the step and by the driver, with the texts of the caller
// (bExt: the boundary-only delimiter's twins).
void LogScanFailure(bool bExt, const HttpCmDlmtInfo *st, uint32_t ulLen, const uint8_t *pucData, uint32_t ulRet) {
    const int section = static_cast<int>(st->enSection);
    const auto len = static_cast<unsigned long>(ulLen);
    const int scanned = static_cast<int>(st->ulCurScanLen);
    if (bExt) {
        HTTP_LOG_AS(2, "HttpCmDlmtScanStreamExt",
                    "[HTTP] Scan HTTP Message failed. FUNC: %s, ExtInfo: section=%d, ulStreamLen=%lu, pucData=%p, "
                    "pstDlmtInfo=%p, ulScanLen=%d, ulRet=0x%X ",
                    section, len, static_cast<const void *>(pucData), static_cast<const void *>(st), scanned, ulRet);
        HTTP_LOG_AS(2, "HttpCmMsgStreamDelimiterExt",
                    "[HTTP] HttpCmDlmtScanStreamInfoExt return failed. FUNC: %s, ExtInfo: section=%d, ulStreamLen=%lu, "
                    "pucData=%p, pstDlmtInfo=%p, ulRet=0x%X.",
                    section, len, static_cast<const void *>(pucData), static_cast<const void *>(st), ulRet);
        return;
    }
    HTTP_LOG_AS(2, "HttpCmDlmtScanStream",
                "[HTTP] Scan HTTP Message failed. FUNC: %s, ExtInfo: section=%d, ulStreamLen=%lu, pucData=%p, "
                "pstDlmtInfo=%p, ulScanLen=%d, ulRet=0x%X.",
                section, len, static_cast<const void *>(pucData), static_cast<const void *>(st), scanned, ulRet);
    HTTP_LOG_AS(2, "HttpCmMsgStreamDelimiter",
                "[HTTP] HttpCmDlmtScanStreamInfo return failed. FUNC: %s, ExtInfo: section=%d, ulStreamLen=%lu, "
                "pucData=%p, pstDlmtInfo=%p, ulRet=0x%X.",
                section, len, static_cast<const void *>(pucData), static_cast<const void *>(st), ulRet);
}

template <typename Commit>
uint32_t FrameOnCopy(HttpCmDlmtInfo *pstDlmtInfo, uint32_t enMethod, uint32_t bWholeCl, uint32_t ulLen,
                     const uint8_t *pucData, uint32_t *pulRecvDataLen, bool bExt, Commit commit) {
    HttpCmDlmtInfo work = *pstDlmtInfo;
    HttpCmDlmtUnit unit{};
    uint32_t ulRet = HttpCmDlmtFrame(&work, enMethod, bWholeCl, ulLen, pucData, &unit);
    if (ulRet != 0) {
        LogScanFailure(bExt, &work, ulLen, pucData, ulRet);
        return ulRet;
    }
    if (unit.ulTakeLen != 0) {
        ulRet = commit(work, unit);
        if (ulRet != 0) return ulRet;
    }
    *pstDlmtInfo = work;
    *pulRecvDataLen = unit.ulTakeLen;
    return 0;
}

void LogBadParam(const char *pcFmt, const char *func, uint32_t ulCtxId, uint32_t ulCbId, uint32_t ulTlLinkId,
                 uint32_t ulLen, const uint8_t *pucData, const uint32_t *pulRecv, const uint32_t *pulExpect) {
    HTTP_LOG_AS(2, func, pcFmt, static_cast<unsigned long>(ulLen), static_cast<const void *>(pucData),
                static_cast<const void *>(pulRecv), static_cast<const void *>(pulExpect),
                static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId),
                static_cast<unsigned long>(ulTlLinkId));
}

// The named link is in use and is the host's transport link (holds: what the caller holds).
uint32_t CheckLink(uint32_t ulCtxId, uint32_t ulCbId, uint32_t ulTlLinkId, const HttpCmCb *b, const char *func) {
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulCbId) {
        HTTP_LOG_AS(2, func,
                    "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X should "
                    "be 0x%X, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d",
                    static_cast<unsigned long>(ulCtxId), ulCbId, b->ulHttpCmCbId, static_cast<int>(HTTP_CM_MAX_CTX),
                    static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
        return HTTP_ERR(205);
    }
    if (b->ulTptLinkId != ulTlLinkId) {
        HTTP_LOG_AS(2, func,
                    "[HTTP] LinkId varify failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=%lu, VComId=%lu, "
                    "ulTptLinkId=%lu, ulTptTimeStamp=%lu.",
                    static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId),
                    static_cast<unsigned long>(ulTlLinkId), static_cast<unsigned long>(b->ulTptLinkId),
                    static_cast<unsigned long>(b->ulTptTimeStamp));
        return HTTP_ERR(215);
    }
    return 0;
}

bool IsServerState(const HttpCmDlmtInfo &st) { return (st.ulFlags & HTTP_CM_DLMT_FLAG_SERVER) != 0; }

// A request with Connection: close was framed whole: nothing later is a request of this link.
bool IsPeerClosed(const HttpCmDlmtInfo &st) {
    return IsServerState(st) && (st.ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0 && st.bIsConnClose == 1;
}

}  // namespace

// One call's work on one message control block (holds: the link's mutex).
uint32_t HttpCmMsgStreamDelimiter(HttpCmCtx *x, uint32_t ulStreamLen, const uint8_t *pucStreamData, HttpCmCb *b,
                                  HttpCmMsgCb *m, uint32_t *pulRecvDataLen, uint32_t *pulExpectDataLen) {
    HTTP_TRACE();
    HttpCmDlmtInfo *st = &m->stDlmtInfo;
    *pulRecvDataLen = 0;
    *pulExpectDataLen = 0;
    if (st->ulCurScanLen < ulStreamLen && (b->ulFlags & (HTTP_CM_CB_FLAG_SERVER | HTTP_CM_CB_FLAG_ABNORMAL)) ==
                                              (HTTP_CM_CB_FLAG_SERVER | HTTP_CM_CB_FLAG_ABNORMAL)) {
        *pulRecvDataLen = ulStreamLen;  // dropped: the link is going down
        return 0;
    }
    if ((st->ulFlags & HTTP_CM_DLMT_FLAG_CLOSE_MODE) != 0 && ulStreamLen > x->ulMaxClsModeMsgBlkSize) {
        const uint32_t ulRet = HTTP_ERR(kKindMalformed);
        HTTP_LOG_AS(2, "HttpCmDlmtCloseMode",
                    "[HTTP] ulStreamLen > than ulMaxClsModeMsgBlkSize. FUNC: %s, ExtInfo: pstCmCtx=%p, pstCmCb=%p, "
                    "ulStreamLen=0x%X ulMaxClsModeMsgBlkSize=0x%X ulRet=0x%X.",
                    static_cast<void *>(x), static_cast<void *>(b), ulStreamLen, x->ulMaxClsModeMsgBlkSize, ulRet);
        return ulRet;
    }
    const uint32_t ulRet = FrameOnCopy(
        st, m->stMethod.enMethodType, x->bIsDelimitCmpltMsgCL, ulStreamLen, pucStreamData, pulRecvDataLen, false,
        [&](const HttpCmDlmtInfo &work, const HttpCmDlmtUnit &unit) {
            const uint32_t r = HttpCmDlmtUpdate(x, b, m, &work, &unit, pucStreamData);
            if (r != 0)
                HTTP_LOG_AS(2, "HttpCmMsgStreamDelimiter",
                            "[HTTP] Call HttpCmDlmtUpdate failed. FUNC: %s, ExtInfo: pstCmCtx=%p, pstCmCb=%p, ulRet=0x%X.",
                            static_cast<void *>(x), static_cast<void *>(b), r);
            return r;
        });
    if (ulRet != 0) return ulRet;
    if (IsPeerClosed(*st)) b->ulFlags |= HTTP_CM_CB_FLAG_PEER_CLOSE;
    return 0;
}

// The body shared with the data indication (holds: the link's mutex).
uint32_t HttpApiCmLiStreamDelimiterInner(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTlLinkId,
                                         HttpCmCtx *x, HttpCmCb *b, uint32_t ulStreamLen,
                                         const uint8_t *pucStreamData, uint32_t *pulRecvDataLen,
                                         uint32_t *pulExpectDataLen) {
    HTTP_TRACE();
    const bool bServer = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0;
    if (bServer && (b->ulFlags & HTTP_CM_CB_FLAG_PEER_CLOSE) != 0) {
        // After a request that closes the link, later bytes are taken and go nowhere.
        *pulRecvDataLen = ulStreamLen;
        *pulExpectDataLen = 0;
        return 0;
    }
    const HttpCmMsgCb *cur = b->pstRecvMsgCb;
    const bool bNewRequest = cur == nullptr || (cur->stDlmtInfo.ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0;
    if (bServer && bNewRequest && b->stPipeList.ulCount >= HTTP_CM_MAX_SRV_PIPELINED) {
        // At the cap of unanswered requests no new one begins: the bytes wait.
        *pulRecvDataLen = 0;
        *pulExpectDataLen = 0;
        return 0;
    }
    HttpCmMsgCb *m = nullptr;
    uint32_t ulRet = HttpCmGetMsgCbPtr(ulHttpCmCtxId, ulHttpCmCbId, ulTlLinkId, b, x, &m);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] call HttpCmGetMsgCbPtr Failed. FUNC: %s, ExtraInfo:ulStreamLen=%lu, pucStreamData=%p, "
                    "pulRecvDataLen=%p, pulExpectDataLen=%p, ulRet=0x%X",
                 static_cast<unsigned long>(ulStreamLen), static_cast<const void *>(pucStreamData),
                 static_cast<void *>(pulRecvDataLen), static_cast<void *>(pulExpectDataLen), ulRet);
        return ulRet;
    }
    uint32_t ulRecv = 0, ulExpect = 0;
    ulRet = HttpCmMsgStreamDelimiter(x, ulStreamLen, pucStreamData, b, m, &ulRecv, &ulExpect);
    *pulRecvDataLen = 0;
    *pulExpectDataLen = 0;
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmMsgStreamDelimiter Failed. FUNC: %s, ExtraInfo:ulStreamLen=%lu, "
                    "pucStreamData=%p, pulRecvDataLen=%p, pulExpectDataLen=%p, ulRet=0x%X",
                 static_cast<unsigned long>(ulStreamLen), static_cast<const void *>(pucStreamData),
                 static_cast<void *>(pulRecvDataLen), static_cast<void *>(pulExpectDataLen), ulRet);
        return ulRet;
    }
    *pulRecvDataLen = ulRecv;
    *pulExpectDataLen = ulExpect;
    return 0;
}

extern "C" uint32_t HttpApiCmLiStreamDelimiter(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTlLinkId,
                                               uint32_t ulStreamLen, const uint8_t *pucStreamData,
                                               uint32_t *pulRecvDataLen, uint32_t *pulExpectDataLen) {
    HTTP_TRACE();
    if (ulHttpCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(2, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    if (pucStreamData == nullptr || pulRecvDataLen == nullptr || pulExpectDataLen == nullptr || ulStreamLen == 0) {
        LogBadParam("[HTTP] Invalid parameter. FUNC: %s, ExtraInfo: ulStreamLen=%lu, pucStreamData=%p, "
                    "pulRecvDataLen=%p, pulExpectDataLen=%p, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTlLinkId=%lu.",
                    __func__, ulHttpCmCtxId, ulHttpCmCbId, ulTlLinkId, ulStreamLen, pucStreamData, pulRecvDataLen,
                    pulExpectDataLen);
        return HTTP_ERR(4);
    }
    HttpCmCtxEnter(ulHttpCmCtxId);
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = nullptr;
    uint32_t ulRet = HttpCmGetCmCb(ulHttpCmCtxId, ulHttpCmCbId, &x, &b);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCmGetCmCb failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulHttpCmCbId=%lu, ulRet = %lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<unsigned long>(ulRet));
        HttpCmCtxLeave(ulHttpCmCtxId);
        return ulRet;
    }
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulHttpCmCbId=%lu, ulRet = %lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId), 17ul);
        HttpCmCtxLeave(ulHttpCmCtxId);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    ulRet = CheckLink(ulHttpCmCtxId, ulHttpCmCbId, ulTlLinkId, b, __func__);
    if (ulRet == 0) {
        ulRet = HttpApiCmLiStreamDelimiterInner(ulHttpCmCtxId, ulHttpCmCbId, ulTlLinkId, x, b, ulStreamLen,
                                                pucStreamData, pulRecvDataLen, pulExpectDataLen);
        if (ulRet != 0) HttpCmStatCall(2, 22);
    }
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

// ---- the boundary-only delimiter ----

namespace {

// The link's recorded answered request (index + 1 in aulExtDlmtWord[0]) while it is still on
// this link's pipe list; null otherwise (holds: the delimit mutex).
HttpCmMsgCb *RecordedRequest(HttpCmCtx *x, HttpCmCb *b) {
    const uint32_t w = b->aulExtDlmtWord[0];
    if (w == 0 || w - 1 >= x->ulMaxMsgCbNum) return nullptr;
    HttpCmMsgCb *m = &x->pstMsgCbArray[w - 1];
    if (m->bIsUsed != 1 || m->ulListIn != HTTP_CM_LIST_PIPE || m->ulHttpCmCbId != b->ulHttpCmCbId) return nullptr;
    return m;
}

void ResetElement(HttpCmCtx *x, HttpCmCb *b, HttpCmExtDlmtInfo *e) {
    HttpCmDlmtResetState(&e->stDlmtInfo, x->ulMaxCLVal, x->ulMaxChunkSize);
    e->enMethodType = HTTP_INVALID_ID;
    if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0) e->stDlmtInfo.ulFlags |= HTTP_CM_DLMT_FLAG_SERVER;
}

}  // namespace

// Chooses the request whose response is framed and restarts the element after a whole
// message (takes: the delimit mutex).
uint32_t HttpCmUpdateMethodTypeExt(HttpCmCtx *x, HttpCmCb *b, HttpCmExtDlmtInfo *e, uint32_t ulTlLinkId) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmDelimitInfoMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, Location "
                    "ID=0x%X,  ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                 HTTP_LOCID(), 17u);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    uint32_t ulRet = 0;
    const bool bComplete = (e->stDlmtInfo.ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0;
    if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0) {
        if (b->aulExtDlmtWord[1] == 0) {
            ResetElement(x, b, e);
            b->aulExtDlmtWord[1] = 1;
        } else if (bComplete && !IsPeerClosed(e->stDlmtInfo)) {
            ResetElement(x, b, e);
        }
    } else {
        HttpCmMsgCb *rec = RecordedRequest(x, b);
        HttpListNode *next = nullptr;
        if (rec == nullptr)
            next = b->stPipeList.pstHead;
        else if (bComplete)
            next = rec->stNode.pstNext;
        if (next != nullptr) {
            rec = HttpCmNodeOwner<HttpCmMsgCb>(next);
            b->aulExtDlmtWord[0] = rec->ulHttpMsgCbId + 1;
            ResetElement(x, b, e);
        } else if (rec != nullptr && bComplete) {
            rec = nullptr;  // its response was framed whole and no later request waits
        }
        if (rec != nullptr) {
            e->enMethodType = rec->stMethod.enMethodType;
        } else {
            HTTP_LOG(2, "[HTTP] Client MsgCB is not found, FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=%lu, ulTlLinkId=%lu.",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                     static_cast<unsigned long>(ulTlLinkId));
            ulRet = HTTP_ERR(214);
        }
    }
    HTTP_CM_UNLOCK(x->pCmDelimitInfoMutex);
    return ulRet;
}

// One call of the boundary-only delimiter on the link's element.
uint32_t HttpCmMsgStreamDelimiterExt(HttpCmCtx *x, HttpCmCb *b, HttpCmExtDlmtInfo *e, uint32_t ulStreamLen,
                                     const uint8_t *pucStreamData, uint32_t *pulRecvDataLen) {
    HTTP_TRACE();
    HttpCmDlmtInfo *st = &e->stDlmtInfo;
    const bool bAbnormal = (b->ulFlags & (HTTP_CM_CB_FLAG_SERVER | HTTP_CM_CB_FLAG_ABNORMAL)) ==
                           (HTTP_CM_CB_FLAG_SERVER | HTTP_CM_CB_FLAG_ABNORMAL);
    if (st->ulCurScanLen > ulStreamLen) {
        const uint32_t ulRet = HTTP_ERR(kKindMalformed);
        HTTP_LOG(2, " [HTTP] Stream Length < Scaned length. FUNC: %s, ExtInfo: ulTotalScanLen=0x%X, ulStreamLen=0x%X, "
                    "ulRet=0x%X.",
                 st->ulCurScanLen, ulStreamLen, ulRet);
        return ulRet;
    }
    if (bAbnormal || IsPeerClosed(*st)) {
        *pulRecvDataLen = ulStreamLen;
        return 0;
    }
    return FrameOnCopy(st, e->enMethodType, x->bIsDelimitCmpltMsgCL, ulStreamLen, pucStreamData, pulRecvDataLen, true,
                       [](const HttpCmDlmtInfo &work, const HttpCmDlmtUnit &unit) {
                           return HttpCmDlmtUpdateExt(&work, &unit);
                       });
}

extern "C" uint32_t HttpApiCmLiStreamDelimiterExt(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTlLinkId,
                                                  uint32_t ulStreamLen, const uint8_t *pucStreamData,
                                                  uint32_t *pulRecvDataLen, uint32_t *pulExpectDataLen) {
    HTTP_TRACE();
    if (ulHttpCmCtxId >= HTTP_CM_MAX_CTX || pucStreamData == nullptr || pulRecvDataLen == nullptr ||
        pulExpectDataLen == nullptr || ulStreamLen == 0) {
        LogBadParam("[HTTP] Invalid parameter.  FUNC: %s, ExtraInfo: ulStreamLen=%lu, pucStreamData=%p, "
                    "pulRecvDataLen=%p, pulExpectDataLen=%p, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTlLinkId=%lu.",
                    __func__, ulHttpCmCtxId, ulHttpCmCbId, ulTlLinkId, ulStreamLen, pucStreamData, pulRecvDataLen,
                    pulExpectDataLen);
        return HTTP_ERR(4);
    }
    HttpCmCtxEnter(ulHttpCmCtxId);
    uint32_t ulRet = 0;
    HttpCmCtx *x = HttpCmUsedCtx(ulHttpCmCtxId);
    HttpCmCb *b = nullptr;
    if (x == nullptr) {
        const HttpCmCtx *all = g_httpStackCmInfo.pstCmCtx;
        HTTP_LOG(2, "[HTTP] ulHttpCmCtxId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu,  MaxCtxNum=%lu, bIsUsed=%d",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX),
                 all != nullptr ? static_cast<int>(all[ulHttpCmCtxId].bIsUsed) : 0);
        ulRet = HTTP_ERR(201);
    } else if (HTTP_CM_CB_ID_INDEX(ulHttpCmCbId) >= x->ulMaxCmCbNum) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCbId is invalid. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, MaxCmCbNum=%lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<unsigned long>(x->ulMaxCmCbNum));
        ulRet = HTTP_ERR(202);
    } else if (b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(ulHttpCmCbId)];
               (ulRet = CheckLink(ulHttpCmCtxId, ulHttpCmCbId, ulTlLinkId, b, __func__)) != 0) {
        // logged
    } else {
        HttpCmExtDlmtInfo *e = &x->pstDlmtInfoCbArray[HTTP_CM_CB_ID_INDEX(ulHttpCmCbId)];
        *pulRecvDataLen = 0;
        *pulExpectDataLen = 0;
        ulRet = HttpCmUpdateMethodTypeExt(x, b, e, ulTlLinkId);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Call HttpCmUpdateMethodTypeExt is Failed. FUNC: %s, ExtraInfo: ulCmCtxId=%lu, "
                        "ulCmCbId=%lu, ulTptLinkId=%lu, ulRet=0x%X",
                     static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                     static_cast<unsigned long>(ulTlLinkId), ulRet);
        } else if ((ulRet = HttpCmMsgStreamDelimiterExt(x, b, e, ulStreamLen, pucStreamData, pulRecvDataLen)) != 0) {
            HTTP_LOG(2, "[HTTP] Call HttpCmMsgStreamDelimiterExt is Failed. FUNC: %s, ExtraInfo: ulCmCtxId=%lu, "
                        "ulCmCbId=%lu, ulTptLinkId=%lu, ulStreamLen=%lu, pucStreamData=%p, pulRecvDataLen=%p, "
                        "pulExpectDataLen=%p, ulRet=0x%X",
                     static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                     static_cast<unsigned long>(ulTlLinkId), static_cast<unsigned long>(ulStreamLen),
                     static_cast<const void *>(pucStreamData), static_cast<void *>(pulRecvDataLen),
                     static_cast<void *>(pulExpectDataLen), ulRet);
        }
        if (ulRet != 0) HttpCmStatCall(2, 22);
    }
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}
