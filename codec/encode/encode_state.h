// The encoder state of one encode call, the recording of where a writer failed, the set-up of
// the scanner in writing mode over a data buffer, and the small writing operations every writer
// shares.
//
// Writer convention: a writer takes the state, the scanner in writing mode and the record to
// write, and returns 0 or an error code. It appends single bytes and runs to the data buffer the
// scanner was set up over (HttpEncodeAddChr / HttpEncodeAddRun) and numbers through the
// ZorAbnfAdd*Digit operations. Where it detects a failure itself it records its own source file
// and line in the state (HTTP_ENC_ERR) before returning; a layer that only passes a code on
// leaves the recorded position alone. On failure it leaves what it appended in the buffer: the
// entry point abandons the whole buffer.
//
// Stored strings are written unescaped, but never one that would end or split the line it
// stands in: every stored text is checked with HTTP_ENC_CHECK_TEXT (no CR, LF or NUL) and every
// method, scheme, authority, path and query part with HTTP_ENC_CHECK_WORD (nor SP or HT) first.
#ifndef ZOR_CODEC_ENCODE_STATE_H
#define ZOR_CODEC_ENCODE_STATE_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "codec_tables.h"
#include "zor_abnf.h"
#include "diag.h"
#include "ssp.h"
#include "zor_dbuf.h"
#include "zorhttp/codec_enc.h"

// Zero-filled at the start of a call and owned by it.
struct HttpEncodeState {
    uint32_t bEncUndecodedHdr;  // 1: undecoded headers are written too (message encode only)
    uint32_t ulErrFileId;       // last recorded failure: source-file number,
    uint32_t ulErrLine;         // and source line
    uint32_t enErrHdrType;      // header type whose value writer failed in the wrapper walk
    uint32_t bKeepOwnLen;       // 1: a response keeps its own Content-Length, none is added
};

// Kinds of the encoder's error codes.
enum : uint32_t {
    HTTP_ENC_KIND_BAD_METHOD = 0x002,      // method type outside 1 to 10
    HTTP_ENC_KIND_NULL_PTR = 0x006,        // accept-params without their qvalue
    HTTP_ENC_KIND_BAD_STATUS = 0x071,      // status code outside 100 to 599 without a reason
    HTTP_ENC_KIND_INVALID = 0x191,         // absent or invalid value (injection refusals too)
    HTTP_ENC_KIND_DBUF_CREATE = 0x198,     // creating the data buffer
    HTTP_ENC_KIND_ABNF_INIT = 0x199,       // setting the scanner up in writing mode
    HTTP_ENC_KIND_IPV6 = 0x19B,            // IPv6 text
    HTTP_ENC_KIND_CREATE_STR = 0x19F,      // making the result string
    HTTP_ENC_KIND_BAD_DATE = 0x1A0,        // weekday or month out of range
    HTTP_ENC_KIND_ADD_CHR = 0x1AA,         // a separator byte
    HTTP_ENC_KIND_ADD_BODY = 0x1AB,        // body or chunk data
    HTTP_ENC_KIND_ADD_STR = 0x1AC,         // a stored string, a token text or CR LF
    HTTP_ENC_KIND_ADD_NUM = 0x1AD,         // a port, the minor version or the year
    HTTP_ENC_KIND_ADD_NUM32 = 0x1AE,       // a status code, chunk size or IPv4 byte
    HTTP_ENC_KIND_ADD_QUOTED = 0x1AF,      // a quoted string
    HTTP_ENC_KIND_ADD_DATE_NUM = 0x1B0,    // day, hour, minute or second digits
    HTTP_ENC_KIND_BAD_TIME = 0x1B3,        // hour, minute or second out of range
    HTTP_ENC_KIND_CREATE_HDR = 0x1B4,      // creating a header in the message
    HTTP_ENC_KIND_BAD_HDR_TYPE = 0x1B8,    // wrapper of a type outside 2 to 41
    HTTP_ENC_KIND_BAD_MEDIA_RANGE = 0x1BA, // a named subtype under the all-types range "*"
    HTTP_ENC_KIND_BAD_DIGEST_CHAL = 0x1BB, // digest challenge item
    HTTP_ENC_KIND_BAD_DIGEST_RESP = 0x1BC, // digest response item
    HTTP_ENC_KIND_BAD_URI_TYPE = 0x1BD,    // request-URI form that a request line cannot hold
};

// What a stored text may not hold: line breaks and NUL always; SP and HT in a method, scheme,
// authority, path or query, where they would split the request line.
enum : uint32_t {
    HTTP_ENC_FORBID_LINE = 0,  // CR, LF, NUL
    HTTP_ENC_FORBID_WORD = 1,  // CR, LF, NUL, SP, HT
};

// Grammars a typed string must keep to where it is written unquoted, so that no stored text
// changes the structure around it: a token position (a name, a method, a media type, a coding)
// takes tchar only; a list or attribute value takes no ',', ';', '"' or control byte; a host
// name takes reg-name bytes (unreserved, sub-delims, '%').
enum : uint8_t {
    HTTP_ENC_GRAM_TOKEN = 1u << 0,
    HTTP_ENC_GRAM_ITEM = 1u << 1,
    HTTP_ENC_GRAM_HOST = 1u << 2,
};
struct HttpEncodeGrammarTable {
    uint8_t auc[256];
};
constexpr HttpEncodeGrammarTable HttpEncodeMakeGrammarTable() {
    HttpEncodeGrammarTable t = {};
    for (uint32_t c = 0; c < 256; ++c) {
        const bool bAlnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool bTchar = bAlnum;
        for (const char *p = "!#$%&'*+-.^_`|~"; *p != 0; ++p) bTchar = bTchar || c == static_cast<uint8_t>(*p);
        bool bHost = bAlnum;
        for (const char *p = "-._~!$&'()*+,;=%"; *p != 0; ++p) bHost = bHost || c == static_cast<uint8_t>(*p);
        const bool bItem = c >= 0x20 && c != 0x7F && c != ',' && c != ';' && c != '"';
        t.auc[c] = static_cast<uint8_t>((bTchar ? HTTP_ENC_GRAM_TOKEN : 0) | (bItem ? HTTP_ENC_GRAM_ITEM : 0) |
                                        (bHost ? HTTP_ENC_GRAM_HOST : 0));
    }
    return t;
}
inline constexpr HttpEncodeGrammarTable kHttpEncodeGrammar = HttpEncodeMakeGrammarTable();

// The bytes of a word outside the item grammar (below 0x20, 0x7F, ',', ';', '"'): a high bit
// set somewhere when the word holds one. A word has a byte below b when (w - b*ones) & ~w has a
// high bit set, a byte equal to c when w ^ c*ones has a zero byte; both answers are exact for
// the word as a whole, so the hits of several words may be or-ed before the test.
template <typename W>
[[gnu::always_inline]] inline W HttpEncodeItemHits(W w) {
    constexpr W kOnes = static_cast<W>(0x0101010101010101ull);
    const auto Zero = [](W x) { return static_cast<W>((x - kOnes) & ~x); };
    return static_cast<W>(((w - kOnes * 0x20u) & ~w) | Zero(w ^ (kOnes * 0x7Fu)) |
                          Zero(w ^ (kOnes * ',')) | Zero(w ^ (kOnes * ';')) |
                          Zero(w ^ (kOnes * '"')));
}
[[gnu::always_inline]] inline bool HttpEncodeWordLeavesItem(uint64_t w) {
    return (HttpEncodeItemHits(w) & 0x8080808080808080ull) != 0;
}

// True when every byte of the run keeps to the grammar (an absent run keeps to every one). The
// item grammar, the one of long values, is checked eight bytes at a time.
[[gnu::always_inline]] inline bool HttpEncodeFitsGrammar(const uint8_t *pucData, uint32_t ulLen,
                                                         uint8_t ucGrammar) {
    if (pucData == nullptr) return true;
    uint32_t i = 0;
    if (ucGrammar == HTTP_ENC_GRAM_ITEM) {
        for (; ulLen - i >= sizeof(uint64_t); i += sizeof(uint64_t)) {
            uint64_t w;
            __builtin_memcpy(&w, pucData + i, sizeof w);
            if (HttpEncodeWordLeavesItem(w)) return false;
        }
    }
    for (; i < ulLen; ++i)
        if ((kHttpEncodeGrammar.auc[pucData[i]] & ucGrammar) == 0) return false;
    return true;
}
[[gnu::always_inline]] inline bool HttpEncodeFitsGrammar(const HttpSmString *pstText, uint8_t ucGrammar) {
    return pstText == nullptr || HttpEncodeFitsGrammar(pstText->pucData, pstText->ulLength, ucGrammar);
}

// Copies a run to pucDst and tells whether every byte keeps to the grammar, by the table.
[[gnu::always_inline]] inline bool HttpEncodeCopyByTable(uint8_t *pucDst, const uint8_t *pucSrc,
                                                         uint32_t ulLen, uint8_t ucGrammar) {
    uint8_t ucAll = ucGrammar;
    for (uint32_t i = 0; i < ulLen; ++i) {
        const uint8_t c = pucSrc[i];
        pucDst[i] = c;
        ucAll &= kHttpEncodeGrammar.auc[c];
    }
    return ucAll != 0;
}

// Copies a run to pucDst and tells whether it keeps to the item grammar, eight bytes a step.
// Only bytes inside the run are read or written: whole words, then one word that ends at the
// run's end (overlapping the one before); two 4-byte words for 4 to 7 bytes; bytes below 4.
[[gnu::always_inline]] inline bool HttpEncodeCopyItem(uint8_t *pucDst, const uint8_t *pucSrc,
                                                      uint32_t ulLen) {
    if (ulLen >= sizeof(uint64_t)) {
        uint64_t ulHits = 0;
        for (uint32_t i = 0; ulLen - i > sizeof(uint64_t); i += sizeof(uint64_t)) {
            uint64_t w;
            __builtin_memcpy(&w, pucSrc + i, sizeof w);
            __builtin_memcpy(pucDst + i, &w, sizeof w);
            ulHits |= HttpEncodeItemHits(w);
        }
        const uint32_t ulLast = ulLen - static_cast<uint32_t>(sizeof(uint64_t));
        uint64_t w;
        __builtin_memcpy(&w, pucSrc + ulLast, sizeof w);
        __builtin_memcpy(pucDst + ulLast, &w, sizeof w);
        ulHits |= HttpEncodeItemHits(w);
        return (ulHits & 0x8080808080808080ull) == 0;
    }
    if (ulLen >= sizeof(uint32_t)) {
        const uint32_t ulLast = ulLen - static_cast<uint32_t>(sizeof(uint32_t));
        uint32_t w0, w1;
        __builtin_memcpy(&w0, pucSrc, sizeof w0);
        __builtin_memcpy(&w1, pucSrc + ulLast, sizeof w1);
        __builtin_memcpy(pucDst, &w0, sizeof w0);
        __builtin_memcpy(pucDst + ulLast, &w1, sizeof w1);
        return ((HttpEncodeItemHits(w0) | HttpEncodeItemHits(w1)) & 0x80808080u) == 0;
    }
    return HttpEncodeCopyByTable(pucDst, pucSrc, ulLen, HTTP_ENC_GRAM_ITEM);
}

// Records a failure position: replaces what was recorded before.
inline void HttpEncodeSetErrPos(HttpEncodeState *pstEncodeState, uint32_t ulFileId,
                                uint32_t ulLine) {
    if (pstEncodeState == nullptr) return;
    pstEncodeState->ulErrFileId = ulFileId;
    pstEncodeState->ulErrLine = ulLine;
}
#define HTTP_ENC_SET_ERR_POS(pstEncodeState) \
    HttpEncodeSetErrPos((pstEncodeState), kFileNo, static_cast<uint32_t>(__LINE__))
// Records this file and line in the state and gives the error code of this kind, file and line.
#define HTTP_ENC_ERR(pstEncodeState, kind) (HTTP_ENC_SET_ERR_POS(pstEncodeState), HTTP_ERR(kind))

// The place a shared append step reports as its own when it fails: the caller's source file,
// line, log module and function, so that codes, recorded positions and logs name the writer
// that asked for the append. HTTP_ENC_SITE() gives the current one.
struct HttpEncodeSite {
    uint32_t ulFileId;
    uint32_t ulLine;
    uint32_t ulLogMod;
    const char *pcFunc;
};
#define HTTP_ENC_SITE() (HttpEncodeSite{kFileNo, static_cast<uint32_t>(__LINE__), kLogMod, __func__})

// The site's error code of a kind, with the site recorded in the state as the failure position.
inline uint32_t HttpEncodeErrAt(HttpEncodeState *pstEncodeState, const HttpEncodeSite &stSite,
                                uint32_t ulKind) {
    HttpEncodeSetErrPos(pstEncodeState, stSite.ulFileId, stSite.ulLine);
    return (stSite.ulFileId << 24) | ((stSite.ulLine & 0x3FFFu) << 10) | ulKind;
}
// A level-2 log under the site: the format takes the site's function name, then the arguments.
template <typename... A>
inline void HttpEncodeLogAt(const HttpEncodeSite &stSite, const char *pcFmt, A... args) {
    HttpLogCallBackFunc pfnLog = g_httpSmpSspInfo.pfnLogCallBack;
    if (pfnLog != nullptr)
        pfnLog(2, (stSite.ulLogMod << 24) | (stSite.ulFileId << 16) | stSite.ulLine, pcFmt,
               stSite.pcFunc, args...);
}

// The steps below are inline so that the common case (a buffer with room, no failure armed, a
// clean text) costs no call; they trace exactly as the out-of-line steps of the shared writer file
// did, and anything else takes the out-of-line path, which gives the same result as before.
inline constexpr uint32_t kHttpEncodeStepFileNo = 82;  // the shared writer files
[[gnu::always_inline]] inline void HttpEncodeStepTrace(const char *pcFuncName) {
    HTTP_TRACE_FILE_AS(kHttpEncodeStepFileNo, pcFuncName);  // whichever file it is inlined in
}
// Is the function trace on? When it is not, a writer that gives no trace may do its whole work
// on the straight path in one go (none of the traces it stands for would be seen).
[[gnu::always_inline]] inline bool HttpEncodeTraceOn() {
    return __builtin_expect(!HttpFuncTraceOff(), 0);
}
// Two steps' traces, the first then the second (a step and the step it calls first).
[[gnu::always_inline]] inline void HttpEncodeStepTrace2(const char *pcFirst, const char *pcSecond) {
    if (__builtin_expect(g_httpSmpSspInfo.pfnDbgCallBack != nullptr, 0)) {
        HttpEncodeStepTrace(pcFirst);
        HttpEncodeStepTrace(pcSecond);
    }
}

// Word-at-a-time reads and writes that need no alignment.
[[gnu::always_inline]] inline uint64_t HttpEncodeLoad64(const uint8_t *p) {
    uint64_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}
[[gnu::always_inline]] inline uint32_t HttpEncodeLoad32(const uint8_t *p) {
    uint32_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}
[[gnu::always_inline]] inline void HttpEncodeStore64(uint8_t *p, uint64_t w) {
    __builtin_memcpy(p, &w, sizeof w);
}
[[gnu::always_inline]] inline void HttpEncodeStore32(uint8_t *p, uint32_t w) {
    __builtin_memcpy(p, &w, sizeof w);
}

// Bytes below this may be forbidden (CR 0x0D, LF 0x0A, NUL; and SP 0x20, HT 0x09 in a word):
// a text with none of them is clean without a closer look.
inline constexpr uint8_t HttpEncodeForbidBelow(uint32_t ulForbid) {
    return ulForbid == HTTP_ENC_FORBID_WORD ? 0x21u : 0x0Eu;
}

// Copies ulLen bytes from pucSrc to pucDst (when bCopy) and tells whether any of them is below
// ucBelow. Only bytes inside the run are read or written: whole 8-byte words, then one word that
// ends at the run's end (overlapping the one before), two 4-byte words for 4 to 7 bytes, and the
// first, middle and last byte below 4. A word has a byte below b when (w - b*ones) & ~w has a
// high bit set.
template <bool bCopy>
[[gnu::always_inline]] inline bool HttpEncodeScanRun(uint8_t *pucDst, const uint8_t *pucSrc,
                                                     uint32_t ulLen, uint8_t ucBelow) {
    if (ulLen >= sizeof(uint64_t)) {
        const uint64_t ulSub = 0x0101010101010101ull * ucBelow;
        // The first word, the words between, the word that ends at the end (8 to 16 bytes: the
        // first and the last word alone).
        const uint64_t w0 = HttpEncodeLoad64(pucSrc);
        if (bCopy) HttpEncodeStore64(pucDst, w0);
        uint64_t ulAcc = (w0 - ulSub) & ~w0;
        for (uint32_t i = sizeof(uint64_t); ulLen - i > sizeof(uint64_t); i += sizeof(uint64_t)) {
            const uint64_t w = HttpEncodeLoad64(pucSrc + i);
            if (bCopy) HttpEncodeStore64(pucDst + i, w);
            ulAcc |= (w - ulSub) & ~w;
        }
        const uint32_t ulLast = ulLen - static_cast<uint32_t>(sizeof(uint64_t));
        const uint64_t w = HttpEncodeLoad64(pucSrc + ulLast);
        if (bCopy) HttpEncodeStore64(pucDst + ulLast, w);
        ulAcc |= (w - ulSub) & ~w;
        return (ulAcc & 0x8080808080808080ull) != 0;
    }
    if (ulLen >= sizeof(uint32_t)) {
        const uint32_t ulSub = 0x01010101u * ucBelow;
        const uint32_t ulLast = ulLen - static_cast<uint32_t>(sizeof(uint32_t));
        const uint32_t w0 = HttpEncodeLoad32(pucSrc);
        const uint32_t w1 = HttpEncodeLoad32(pucSrc + ulLast);
        if (bCopy) {
            HttpEncodeStore32(pucDst, w0);
            HttpEncodeStore32(pucDst + ulLast, w1);
        }
        return ((((w0 - ulSub) & ~w0) | ((w1 - ulSub) & ~w1)) & 0x80808080u) != 0;
    }
    if (ulLen == 0) return false;
    // 1 to 3 bytes: the first, the middle and the last byte cover them all.
    const uint8_t b0 = pucSrc[0];
    const uint8_t b1 = pucSrc[ulLen >> 1];
    const uint8_t b2 = pucSrc[ulLen - 1];
    if (bCopy) {
        pucDst[0] = b0;
        pucDst[ulLen >> 1] = b1;
        pucDst[ulLen - 1] = b2;
    }
    return (b0 < ucBelow) | (b1 < ucBelow) | (b2 < ucBelow);
}

// Where ulLen bytes from pvData may go on the straight path of the append, or nullptr (then the
// data buffer's own functions must do the append). Data may lie in the buffer's own bytes (all
// before the room) but never in the room, which nobody else can see; so the forward copies
// below never overwrite a byte before they have read it.
[[gnu::always_inline]] inline uint8_t *HttpEncodeRoomFor(ZorAbnfMsg *pstAbnfMsg, const void *pvData,
                                                         uint32_t ulLen) {
    if (pvData == nullptr) return nullptr;
    return ZorDbufFastRoom(ZorAbnfGetDbuf(pstAbnfMsg), ulLen);
}

// Appends to the buffer the scanner was set up over; the data buffer's own result (0 = done).
[[gnu::always_inline]] inline uint32_t HttpEncodeAddChr(ZorAbnfMsg *pstAbnfMsg, uint8_t ucChr) {
    const ZorDbufHdl hDbuf = ZorAbnfGetDbuf(pstAbnfMsg);
    uint8_t *pucDst = ZorDbufFastRoom(hDbuf, 1);
    if (__builtin_expect(pucDst == nullptr, 0)) return ZorDbufPstAddD(hDbuf, ucChr);
    *pucDst = ucChr;
    ZorDbufFastCommit(hDbuf, 1);
    return 0;
}
[[gnu::always_inline]] inline uint32_t HttpEncodeAddRun(ZorAbnfMsg *pstAbnfMsg, const void *pvData,
                                                        uint32_t ulLen) {
    uint8_t *pucDst = HttpEncodeRoomFor(pstAbnfMsg, pvData, ulLen);
    if (__builtin_expect(pucDst == nullptr, 0))
        return ZorDbufPstAddMultD(ZorAbnfGetDbuf(pstAbnfMsg), pvData, ulLen);
    if (ulLen <= 16)
        (void)HttpEncodeScanRun<true>(pucDst, static_cast<const uint8_t *>(pvData), ulLen, 0);
    else
        __builtin_memcpy(pucDst, pvData, ulLen);
    ZorDbufFastCommit(ZorAbnfGetDbuf(pstAbnfMsg), ulLen);
    return 0;
}
// A number in decimal (the ZorAbnfAdd*Digit operations): placed here when it takes the straight
// path, else written by the scanner, which gives the same result.
[[gnu::always_inline]] inline uint32_t HttpEncodeAddDecimal(ZorAbnfMsg *pstAbnfMsg, uint32_t ulValue,
                                                            uint32_t (*pfnScanner)(ZorAbnfMsg *,
                                                                                   uint32_t)) {
    uint8_t aucDigits[10];  // 4294967295 has ten
    uint32_t ulAt = sizeof aucDigits;
    uint32_t v = ulValue;
    do {
        aucDigits[--ulAt] = static_cast<uint8_t>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    const uint32_t ulDigits = static_cast<uint32_t>(sizeof aucDigits) - ulAt;
    uint8_t *pucDst = (pstAbnfMsg != nullptr && pstAbnfMsg->ucMode == ZOR_ABNF_MODE_WRITE)
                          ? ZorDbufFastRoom(ZorAbnfGetDbuf(pstAbnfMsg), ulDigits)
                          : nullptr;
    if (__builtin_expect(pucDst == nullptr, 0)) return pfnScanner(pstAbnfMsg, ulValue);
    (void)HttpEncodeScanRun<true>(pucDst, aucDigits + ulAt, ulDigits, 0);
    ZorDbufFastCommit(ZorAbnfGetDbuf(pstAbnfMsg), ulDigits);
    return 0;
}
[[gnu::always_inline]] inline uint32_t HttpEncodeAddUlDigit(ZorAbnfMsg *pstAbnfMsg, uint32_t ulValue) {
    return HttpEncodeAddDecimal(pstAbnfMsg, ulValue, ZorAbnfAddUlDigit);
}
[[gnu::always_inline]] inline uint32_t HttpEncodeAddUsDigit(ZorAbnfMsg *pstAbnfMsg, uint16_t usValue) {
    return HttpEncodeAddDecimal(pstAbnfMsg, usValue, [](ZorAbnfMsg *pstMsg, uint32_t ulValue) {
        return ZorAbnfAddUsDigit(pstMsg, static_cast<uint16_t>(ulValue));
    });
}
[[gnu::always_inline]] inline uint32_t HttpEncodeAddUcDigit(ZorAbnfMsg *pstAbnfMsg, uint8_t ucValue) {
    return HttpEncodeAddDecimal(pstAbnfMsg, ucValue, [](ZorAbnfMsg *pstMsg, uint32_t ulValue) {
        return ZorAbnfAddUcDigit(pstMsg, static_cast<uint8_t>(ulValue));
    });
}
inline uint32_t HttpEncodeAddCrLf(ZorAbnfMsg *pstAbnfMsg) {
    return HttpEncodeAddRun(pstAbnfMsg, "\r\n", 2);
}
// Commits what a Try step placed (the caller has traced by then).
[[gnu::always_inline]] inline void HttpEncodeCommit(ZorAbnfMsg *pstAbnfMsg, uint32_t ulLen) {
    ZorDbufFastCommit(ZorAbnfGetDbuf(pstAbnfMsg), ulLen);
}

// A text the checker passes, copied in one pass with the check, when the whole append takes
// the straight path (the caller traces first, then commits ulLen). false: nothing appended
// (bytes past the buffer's length may have changed), the caller takes its full path.
[[gnu::always_inline]] inline bool HttpEncodeTryCleanText(ZorAbnfMsg *pstAbnfMsg,
                                                          const uint8_t *pucData, uint32_t ulLen,
                                                          uint32_t ulForbid) {
    uint8_t *pucDst = HttpEncodeRoomFor(pstAbnfMsg, pucData, ulLen);
    if (__builtin_expect(pucDst == nullptr, 0)) return false;
    return !HttpEncodeScanRun<true>(pucDst, pucData, ulLen, HttpEncodeForbidBelow(ulForbid));
}

// One piece of a writer's text for HttpEncodeTryPieces: its bytes (never absent; an empty piece
// is "" of length 0) and what they must keep to.
enum : uint8_t {
    HTTP_ENC_PIECE_FIXED = 0,  // the writer's own bytes: copied as they are
    HTTP_ENC_PIECE_TOKEN = HTTP_ENC_GRAM_TOKEN,
    HTTP_ENC_PIECE_ITEM = HTTP_ENC_GRAM_ITEM,
    HTTP_ENC_PIECE_TEXT = 0x80,  // a stored text: no CR, LF or NUL (nor any byte below 0x0E)
};
struct HttpEncodePiece {
    const void *pvData;
    uint32_t ulLen;
    uint8_t ucCheck;
};

// One piece copied to pucDst with its check; false when it fails the check.
[[gnu::always_inline]] inline bool HttpEncodeCopyPiece(uint8_t *pucDst, const HttpEncodePiece &stPiece) {
    const auto *pucSrc = static_cast<const uint8_t *>(stPiece.pvData);
    if (stPiece.ucCheck == HTTP_ENC_PIECE_FIXED) {
        (void)HttpEncodeScanRun<true>(pucDst, pucSrc, stPiece.ulLen, 0);
        return true;
    }
    if (stPiece.ucCheck == HTTP_ENC_PIECE_ITEM) return HttpEncodeCopyItem(pucDst, pucSrc, stPiece.ulLen);
    if (stPiece.ucCheck == HTTP_ENC_PIECE_TEXT)
        return !HttpEncodeScanRun<true>(pucDst, pucSrc, stPiece.ulLen,
                                        HttpEncodeForbidBelow(HTTP_ENC_FORBID_LINE));
    return HttpEncodeCopyByTable(pucDst, pucSrc, stPiece.ulLen, stPiece.ucCheck);
}

// The pieces one after another in one reservation of the buffer, each checked while it is
// copied. false: nothing counts (a piece is absent or fails its check, or the buffer's straight
// path does not hold the whole; bytes past the buffer's length may have changed), and the writer
// appends piece by piece, which refuses or fails as it always did. The caller commits *pulLen.
// The pieces are taken one by one in the code (no loop), so that each check is known there.
template <size_t N, size_t... I>
[[gnu::always_inline]] inline bool HttpEncodeTryPiecesAt(ZorAbnfMsg *pstAbnfMsg,
                                                         const HttpEncodePiece (&astPiece)[N],
                                                         uint32_t *pulLen, std::index_sequence<I...>) {
    uint32_t ulLen = 0;
    if (((astPiece[I].pvData == nullptr ||
          __builtin_add_overflow(ulLen, astPiece[I].ulLen, &ulLen)) || ...))
        return false;
    uint8_t *pucDst = ZorDbufFastRoom(ZorAbnfGetDbuf(pstAbnfMsg), ulLen);
    if (__builtin_expect(pucDst == nullptr, 0)) return false;
    if (!((HttpEncodeCopyPiece(pucDst, astPiece[I]) && (pucDst += astPiece[I].ulLen, true)) && ...))
        return false;
    *pulLen = ulLen;
    return true;
}
template <size_t N>
[[gnu::always_inline]] inline bool HttpEncodeTryPieces(ZorAbnfMsg *pstAbnfMsg,
                                                       const HttpEncodePiece (&astPiece)[N],
                                                       uint32_t *pulLen) {
    return HttpEncodeTryPiecesAt(pstAbnfMsg, astPiece, pulLen, std::make_index_sequence<N>{});
}
// The pieces placed and committed when no trace is on (none of the steps' traces would be seen).
template <size_t N>
[[gnu::always_inline]] inline bool HttpEncodePlacePieces(ZorAbnfMsg *pstAbnfMsg,
                                                         const HttpEncodePiece (&astPiece)[N]) {
    uint32_t ulLen = 0;
    if (HttpEncodeTraceOn() || !HttpEncodeTryPieces(pstAbnfMsg, astPiece, &ulLen)) return false;
    HttpEncodeCommit(pstAbnfMsg, ulLen);
    return true;
}

extern "C" {

// Sets the scanner up in writing mode over the buffer (the caller has zero-filled it): the
// codec's three predicates, an empty text, the buffer. Kind 0x199 when refused.
[[nodiscard]] uint32_t HttpEncodeInitAbnfMsg(HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf,
                                             ZorAbnfMsg *pstAbnfMsg);
// The text of the row of keyword group ulTknType whose id is ulTknId (kind 0x1AC when the
// group has no such row or the append fails).
[[nodiscard]] uint32_t HttpEncodeAddTknStr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           uint32_t ulTknType, uint32_t ulTknId);

// The injection check behind HTTP_ENC_CHECK_TEXT / HTTP_ENC_CHECK_WORD: 0 when the run holds no
// byte that ulForbid excludes; otherwise logs, records (ulFileId, ulLine) in the state and
// returns the code of kind 0x191 of that file and line. An absent run of length 0 passes.
[[nodiscard]] uint32_t HttpEncodeCheckText(HttpEncodeState *pstEncodeState, const uint8_t *pucData,
                                           uint32_t ulLen, uint32_t ulForbid, uint32_t ulFileId,
                                           uint32_t ulLine, const char *pcFuncName);

}  // extern "C"

// HttpEncodeCheckText, a clean text passed inline (traced as the step) and anything else handed
// to it.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeCheckTextFast(
    HttpEncodeState *pstEncodeState, const uint8_t *pucData, uint32_t ulLen, uint32_t ulForbid,
    uint32_t ulFileId, uint32_t ulLine, const char *pcFuncName) {
    if (pucData == nullptr ||
        !HttpEncodeScanRun<false>(nullptr, pucData, ulLen, HttpEncodeForbidBelow(ulForbid))) {
        HttpEncodeStepTrace("HttpEncodeCheckText");
        return 0;
    }
    return HttpEncodeCheckText(pstEncodeState, pucData, ulLen, ulForbid, ulFileId, ulLine,
                               pcFuncName);
}


// ---- The small writers of the shared writer file, inline ----
// They trace, record and log as functions of that file (a site of kHttpEncodeStepFileNo under
// the writer's name); their failure and refusal paths are out of line.
#define HTTP_ENC_STEP_SITE(pcName) \
    (HttpEncodeSite{kHttpEncodeStepFileNo, static_cast<uint32_t>(__LINE__), HTTP_LOGMOD_CODEC, (pcName)})

extern "C" {

// A failed append of a writer: pcFailFmt (the writer's name, then ulRet as %X) logged and kind
// ulKind recorded and returned, both at the site.
[[nodiscard, gnu::cold, gnu::noinline]] uint32_t HttpEncodeStepFailed(HttpEncodeState *pstEncodeState,
                                                                      HttpEncodeSite stSite,
                                                                      uint32_t ulKind,
                                                                      const char *pcFailFmt,
                                                                      uint32_t ulRet);
// Two bytes of a writer that traces no step for them, each refused with its own text (kind
// 0x1AA) under the writer's name; placed together when both take the straight path.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddBytePair(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint8_t ucFirst,
    const char *pcFirstFailFmt, uint8_t ucSecond, const char *pcSecondFailFmt,
    const char *pcWriter) {
    // Room for both and no failure armed: both appends would succeed.
    uint8_t *pucDst = ZorDbufFastRoom(ZorAbnfGetDbuf(pstAbnfMsg), 2);
    if (__builtin_expect(pucDst != nullptr, 1)) {
        pucDst[0] = ucFirst;
        pucDst[1] = ucSecond;
        HttpEncodeCommit(pstAbnfMsg, 2);
        return 0;
    }
    uint32_t ulRet = HttpEncodeAddChr(pstAbnfMsg, ucFirst);
    if (__builtin_expect(ulRet != 0, 0))
        return HttpEncodeStepFailed(pstEncodeState, HTTP_ENC_STEP_SITE(pcWriter),
                                    HTTP_ENC_KIND_ADD_CHR, pcFirstFailFmt, ulRet);
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ucSecond);
    if (__builtin_expect(ulRet != 0, 0))
        return HttpEncodeStepFailed(pstEncodeState, HTTP_ENC_STEP_SITE(pcWriter),
                                    HTTP_ENC_KIND_ADD_CHR, pcSecondFailFmt, ulRet);
    return 0;
}
// The header name of HttpEncodeAddHeadNameColon where the one-pass copy did not take it: the
// check (a refusal of kind 0x191), then the buffer's own append.
[[nodiscard, gnu::cold, gnu::noinline]] uint32_t HttpEncodeAddHeadNameAside(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const uint8_t *pucName,
    uint32_t ulNameLen);

// The name bytes, ":" and one SP. A name holding CR, LF or NUL is refused (kind 0x191).
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddHeadNameColon(HttpEncodeState *pstEncodeState,
                                                         ZorAbnfMsg *pstAbnfMsg,
                                                         const uint8_t *pucName,
                                                         uint32_t ulNameLen) {
    HttpEncodeStepTrace("HttpEncodeAddHeadNameColon");
    uint32_t ulRet = 0;
    if (__builtin_expect(HttpEncodeTryCleanText(pstAbnfMsg, pucName, ulNameLen, HTTP_ENC_FORBID_LINE), 1)) {
        HttpEncodeStepTrace("HttpEncodeCheckText");
        HttpEncodeCommit(pstAbnfMsg, ulNameLen);
    } else {
        ulRet = HttpEncodeAddHeadNameAside(pstEncodeState, pstAbnfMsg, pucName, ulNameLen);
        if (ulRet != 0) return ulRet;
    }
    return HttpEncodeAddBytePair(
        pstEncodeState, pstAbnfMsg, ':',
        "[HTTP] Add ':' before header-value failed.FUNC: %s ExtInfo: Ret=0x%X", ' ',
        "[HTTP] Add SP before header-value failed.FUNC: %s ExtInfo: Ret=0x%X",
        "HttpEncodeAddHeadNameColon");
}

// "," and one SP: the list separator.
[[nodiscard, gnu::always_inline]] inline uint32_t HttpEncodeAddSeparatorLWS(HttpEncodeState *pstEncodeState,
                                                        ZorAbnfMsg *pstAbnfMsg) {
    HttpEncodeStepTrace("HttpEncodeAddSeparatorLWS");
    return HttpEncodeAddBytePair(pstEncodeState, pstAbnfMsg, ',',
                                 "[HTTP] Add ',' failed. FUNC: %s ExtInfo: Ret=0x%X", ' ',
                                 "[HTTP] Add SP failed. FUNC: %s ExtInfo: Ret=0x%X",
                                 "HttpEncodeAddSeparatorLWS");
}

}  // extern "C"

extern "C" {
// The grammar check behind HTTP_ENC_CHECK_GRAMMAR: 0 when the string keeps to ucGrammar (or is
// absent); otherwise logs, records (ulFileId, ulLine) and returns the code of kind 0x191.
[[nodiscard]] uint32_t HttpEncodeCheckGrammar(HttpEncodeState *pstEncodeState,
                                              const HttpSmString *pstText, uint8_t ucGrammar,
                                              uint32_t ulFileId, uint32_t ulLine,
                                              const char *pcFuncName);
}  // extern "C"
#define HTTP_ENC_CHECK_GRAMMAR(pstEncodeState, pstText, ucGrammar)                                  \
    (HttpEncodeFitsGrammar((pstText), (ucGrammar))                                               \
         ? 0u                                                                                    \
         : HttpEncodeCheckGrammar((pstEncodeState), (pstText), (ucGrammar), kFileNo,               \
                                  static_cast<uint32_t>(__LINE__), __func__))

#define HTTP_ENC_CHECK_TEXT(pstEncodeState, pucData, ulLen)                                     \
    HttpEncodeCheckTextFast((pstEncodeState), (pucData), (ulLen), HTTP_ENC_FORBID_LINE, kFileNo,     \
                        static_cast<uint32_t>(__LINE__), __func__)
#define HTTP_ENC_CHECK_WORD(pstEncodeState, pucData, ulLen)                                     \
    HttpEncodeCheckTextFast((pstEncodeState), (pucData), (ulLen), HTTP_ENC_FORBID_WORD, kFileNo,     \
                        static_cast<uint32_t>(__LINE__), __func__)

static_assert(sizeof(HttpEncodeAuxData) == 3 * sizeof(uint32_t) &&
                  offsetof(HttpEncodeAuxData, ulErrLine) == sizeof(uint32_t) &&
                  offsetof(HttpEncodeAuxData, enErrHdrType) == 2 * sizeof(uint32_t),
              "the encode record is three u32 words");

// The state's three failure fields into the caller's record.
inline void HttpEncodeRecordErr(const HttpEncodeState *pstEncodeState,
                                HttpEncodeAuxData *pstEncodeAux) {
    pstEncodeAux->ulErrFileId = pstEncodeState->ulErrFileId;
    pstEncodeAux->ulErrLine = pstEncodeState->ulErrLine;
    pstEncodeAux->enErrHdrType = pstEncodeState->enErrHdrType;
}

#endif
