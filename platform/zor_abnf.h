/* ABNF scanner: a scanner message over a byte range, read through the class masks of a loaded
 * character set, with token managers that map keywords to ids by token type; in writing mode
 * it appends numbers to a growable data buffer.
 *
 * Position. A message keeps four pointers into its text: begin <= mark <= cursor <= end.
 *   offset = cursor - mark, length = end - mark, left = end - cursor, pos = cursor - begin.
 * Every read first commits (the mark moves to the cursor, the pending line end is cleared),
 * then advances the cursor over what it read, so that after a read the scanned text
 * [mark, cursor) is exactly that read and the offset its length. A read that fails has
 * committed and consumes nothing. Only the scanner operations and the helpers below move the
 * four pointers; callers never write them. A caller may read bytes in place (the class words
 * of ZorAbnfHeldClasses) and record that read with ZorAbnfTookRead.
 *
 * Escapes. While bEscape is set, ZorAbnfGetStr asks the escape predicate at every byte equal
 * to ucEscChr whether an escape sequence starts there and takes a whole sequence as part of
 * the run. Token reads, line reads and end-of-line checks ignore escapes.
 *
 * Handles. Character sets and token managers are named by u32 handles into the scanner's own
 * tables (0 is never a handle); a handle that was deleted is refused. A set or manager is
 * written only while it is loaded, then only read, by any number of scanners at once; it must
 * not be deleted while a scanner uses it.
 *
 * Results are u32, 0 for success. Compiles as C99 and as C++. */
#ifndef ZOR_PLATFORM_ABNF_H
#define ZOR_PLATFORM_ABNF_H

#include <stddef.h>
#include <stdint.h>

#include "zor_dbuf.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZOR_ABNF_OK = 0,
    ZOR_ABNF_ERR_PARAM = 1,    /* missing argument, or a wrong constant */
    ZOR_ABNF_ERR_NOMATCH = 2,  /* what was expected is not at the cursor */
    ZOR_ABNF_ERR_OVERFLOW = 3, /* a number does not fit its width */
    ZOR_ABNF_ERR_MODE = 4,     /* a reading operation in writing mode, or the other way */
    ZOR_ABNF_ERR_HANDLE = 5,   /* the character set or token manager does not exist */
    ZOR_ABNF_ERR_FULL = 6,     /* the token manager has no room left */
    ZOR_ABNF_ERR_DUP = 7       /* the token is already held under that type */
};

/* Id of a token that the token manager does not hold under the token type. */
#define ZOR_ABNF_TKN_NONE 0xFFFFFFFEu

/* Modes of ZorAbnfMsgInit. */
#define ZOR_ABNF_MODE_WRITE 0u
#define ZOR_ABNF_MODE_READ 1u

/* Letter-case flag of the expect operations: 1 exact bytes, 0 ASCII letters in either case. */
#define ZOR_ABNF_EXACT 1u
#define ZOR_ABNF_ANYCASE 0u

/* Constant arguments of the creators: class and key words of 4 bytes, flags 0, and a token
 * manager that matches the whole run ignoring ASCII letter case (the only rule it has). */
#define ZOR_ABNF_WORD_SIZE 4u
#define ZOR_ABNF_TKN_ANYCASE 1u

/* A string of the scanner: not NUL-terminated, pointing into the caller's text. */
typedef struct ZorAbnfStr {
    const uint8_t *pucData;
    uint32_t ulLen;
} ZorAbnfStr;

/* The three predicates of the caller, asked with the text from the cursor to the end. Each
 * answers 1 or 0 and writes a length through its last argument:
 *  end of line: 1 and its length when the text starts with one; 0 and a length above 0 when
 *    the bytes there continue the line (a folded line); 0 and nothing written otherwise;
 *  escape: 1 and the length of the escape sequence that starts the text, else 0;
 *  linear white space: the length of the white space that starts the text (0 or 1).
 * A line end starts with CR and linear white space with SP, HT or CR (a fold): the scanner
 * asks the end-of-line and white-space predicates only at such a byte; elsewhere there is no
 * line end and no white space. Where the record names plain answers (below), the scanner may
 * give those itself. */
typedef uint32_t (*ZorAbnfIsEolFunc)(const uint8_t *pcBuf, uint32_t ulLen, uint32_t *pulEolLen);
typedef uint32_t (*ZorAbnfIsEscFunc)(const uint8_t *pcBuf, uint32_t ulLen, uint32_t ulCharsetId,
                                     uint32_t ulMask, uint32_t *pulEscapeChrLen);
typedef uint32_t (*ZorAbnfIsLwsFunc)(const uint8_t *pcBuf, uint32_t ulLen, uint32_t *pulLwsLen);
typedef uint32_t (*ZorAbnfQuietFunc)(void);
/* Plain answers (ulPlain), which the scanner may then give itself in place of asking:
 *  ZOR_ABNF_PLAIN_LWS: the white-space predicate writes the length of the run of SP and HT
 *    (maybe none) that starts the text, unless a fold (CR LF SP or CR LF HT) follows the run
 *    (the scanner does not use its result);
 *  ZOR_ABNF_PLAIN_EOL: at CR LF followed by the end or by a byte other than SP and HT, the
 *    end-of-line predicate answers 1 and the length 2.
 * A call is left out only while pfnQuiet (required with ulPlain) answers 1: that is, while
 * asking would have no effect but the answer (no trace of the call would be written). */
#define ZOR_ABNF_PLAIN_LWS 1u
#define ZOR_ABNF_PLAIN_EOL 2u
typedef struct ZorAbnfPredFuncs {
    ZorAbnfIsEolFunc pfnIsEol;
    ZorAbnfIsEscFunc pfnIsEsc;
    ZorAbnfIsLwsFunc pfnIsLws;
    uint32_t ulPlain;
    ZorAbnfQuietFunc pfnQuiet;
} ZorAbnfPredFuncs;

typedef struct ZorAbnfMsg {
    /* Position: written only by the scanner (see above). */
    const uint8_t *pucBegin;
    const uint8_t *pucMark;
    const uint8_t *pucCursor;
    const uint8_t *pucEnd;
    /* Read settings, set before each read (ZorAbnfSetRead, ZorAbnfSetTkn, ZorAbnfSetEscape). */
    uint32_t ulAcceptMask;
    uint32_t ulCharsetId;
    uint32_t ulTknType;
    uint32_t ulTknMgrId;
    uint32_t bEscape;
    uint32_t ulEscFollowMask;
    uint8_t ucEscChr;
    /* Length of the line end at the cursor after ZorAbnfGetLine; ZorAbnfStepEol steps over
     * it. Cleared by every read and by a rewind. */
    uint8_t ucEolLen;
    uint8_t ucMode;
    uint8_t ucReserved;
    ZorAbnfPredFuncs stPred;
    void *pvMemCp;     /* reading mode: the caller's memory control, kept for it */
    ZorDbufHdl hDbuf;  /* writing mode: the buffer the number writers append to */
    /* The scanner's own memo of the character set last looked up for ulCharsetId, so that a
     * read does not search the handle table again; it is checked against the handle and
     * against every deletion since, so a deleted set is still refused. Zero from
     * ZorAbnfMsgInit; callers never touch it. */
    const void *pvChrsetMemo;
    uint32_t ulChrsetMemoId;
    uint32_t ulChrsetMemoEpoch;
    /* The same memo for the token manager of ulTknMgrId, and a second one for the manager
     * found before it (a message mostly reads through two, in turns). */
    const void *pvTknMgrMemo;
    uint32_t ulTknMgrMemoId;
    uint32_t ulTknMgrMemoEpoch;
    const void *pvTknMgrMemo2;
    uint32_t ulTknMgrMemoId2;
    uint32_t ulTknMgrMemoEpoch2;
} ZorAbnfMsg;

/* A saved position (ZorAbnfSavePos / ZorAbnfRewind). */
typedef struct ZorAbnfSave {
    const uint8_t *pucMark;
    const uint8_t *pucCursor;
} ZorAbnfSave;

/* ---- Set-up ---- */

/* Mode 1 reads stText (which may be empty; the data may then be NULL), pvMemOrDbuf is the
 * caller's memory control and is only kept. Mode 0 writes: stText must be empty and
 * pvMemOrDbuf is a data buffer handle (ZorDbufHdl). All three predicates are required, and
 * pfnQuiet when ulPlain (no bits but the ZOR_ABNF_PLAIN_ ones) is not 0. Every field of the
 * message is set; settings start at 0. */
uint32_t ZorAbnfMsgInit(ZorAbnfMsg *pstMsg, const ZorAbnfPredFuncs *pstPred, ZorAbnfStr stText,
                        void *pvMemOrDbuf, uint32_t ulMode);

/* ---- Reading ---- */

/* A token: the longest run of the accept mask (no escapes), at least one byte, looked up
 * whole in the token manager under the token type; *pulId is its id or ZOR_ABNF_TKN_NONE.
 * Fails when no accept byte is at the cursor, or the set or the manager does not exist. */
uint32_t ZorAbnfGetTkn(ZorAbnfMsg *pstMsg, uint32_t *pulId);
/* The text scanned since the mark: after a read, what that read took. */
uint32_t ZorAbnfGetScannedStr(const ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr);
/* The longest run of the accept mask, escape sequences included while bEscape is set; may be
 * empty (also at the end of the text). Fails only when the character set does not exist. */
uint32_t ZorAbnfGetStr(ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr);
/* One byte; ulFlag ZOR_ABNF_EXACT or ZOR_ABNF_ANYCASE. The Try forms are the same reads: no
 * read consumes anything when it fails. */
uint32_t ZorAbnfExpectChr(ZorAbnfMsg *pstMsg, uint8_t ucChr, uint32_t ulFlag);
uint32_t ZorAbnfTryExpectChr(ZorAbnfMsg *pstMsg, uint8_t ucChr, uint32_t ulFlag);
/* ulLen bytes of pucStr; a length of 0 matches. */
uint32_t ZorAbnfExpectStr(ZorAbnfMsg *pstMsg, const uint8_t *pucStr, uint32_t ulLen,
                          uint32_t ulFlag);
uint32_t ZorAbnfTryExpectStr(ZorAbnfMsg *pstMsg, const uint8_t *pucStr, uint32_t ulLen,
                             uint32_t ulFlag);
/* An end of line as the end-of-line predicate says (CR LF not followed by SP or HT). */
uint32_t ZorAbnfExpectEol(ZorAbnfMsg *pstMsg);
uint32_t ZorAbnfTryExpectEol(ZorAbnfMsg *pstMsg);
/* Linear white space as the predicate reports it, one fold at a time: repeat while the offset
 * is not 0 afterwards, or use ZorAbnfSkipLWS. Never fails on text. */
uint32_t ZorAbnfIgnLWS(ZorAbnfMsg *pstMsg);
/* SP and HT. Never fails on text. */
uint32_t ZorAbnfIgnWS(ZorAbnfMsg *pstMsg);
/* The rest of the line up to its end of line (folded lines continue it); the cursor stops at
 * the line end and ucEolLen holds its length (ZorAbnfStepEol steps over it). Fails, consuming
 * nothing, when no end of line follows, or when the line holds a NUL, a CR that neither ends
 * nor folds the line, or an LF without its CR. */
uint32_t ZorAbnfGetLine(ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr);
/* The index of the first CR, LF or NUL in pucText[0, ulLen), or ulLen when there is none: where
 * ZorAbnfGetLine first asks about a line end (0 for a NULL text). */
uint32_t ZorAbnfLineStop(const uint8_t *pucText, uint32_t ulLen);
/* The text not yet scanned, from the cursor to the end; consumes and commits nothing. */
uint32_t ZorAbnfGetScanningStr(const ZorAbnfMsg *pstMsg, ZorAbnfStr *pstStr);

/* Unsigned decimal numbers of 8, 16 and 32 bits and a hexadecimal one of 32 bits (either
 * letter case): one digit or more, leading zeros allowed, no sign. A value that does not fit
 * fails with ZOR_ABNF_ERR_OVERFLOW; every failure consumes nothing and leaves *out as it was. */
uint32_t ZorAbnfGetUcDigit(ZorAbnfMsg *pstMsg, uint8_t *pucValue);
uint32_t ZorAbnfGetUsDigit(ZorAbnfMsg *pstMsg, uint16_t *pusValue);
uint32_t ZorAbnfGetUlDigit(ZorAbnfMsg *pstMsg, uint32_t *pulValue);
uint32_t ZorAbnfGetXUlDigit(ZorAbnfMsg *pstMsg, uint32_t *pulValue);
/* A dotted IPv4 address: four octets of 1 to 3 digits, each 0 to 255 and without a leading
 * zero (as inet_pton reads them), and no letter, digit, '.', '-', '_', '~' or '%' after the
 * fourth (the text is then a host name). Writes the 4 bytes only on success. */
uint32_t ZorAbnfGetIpV4(ZorAbnfMsg *pstMsg, uint8_t aucAddr[4]);

/* ---- Writing mode ---- */

/* Append a number to the message's data buffer: decimal without leading zeros, or
 * hexadecimal in lower case without leading zeros; 0 is "0". */
uint32_t ZorAbnfAddUcDigit(ZorAbnfMsg *pstMsg, uint8_t ucValue);
uint32_t ZorAbnfAddUsDigit(ZorAbnfMsg *pstMsg, uint16_t usValue);
uint32_t ZorAbnfAddUlDigit(ZorAbnfMsg *pstMsg, uint32_t ulValue);
uint32_t ZorAbnfAddXUlDigit(ZorAbnfMsg *pstMsg, uint32_t ulValue);

/* ---- Comparisons: 0 when the n bytes are equal, exactly or ignoring ASCII letter case ---- */
uint32_t ZorAbnfFuncStrncmp(const void *pvFirst, const void *pvSecond, uint32_t ulLen);
uint32_t ZorAbnfFuncStrnicmp(const void *pvFirst, const void *pvSecond, uint32_t ulLen);

/* ---- Character sets: 256 class words, one per byte value ---- */

/* ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0): a handle of an empty set (no byte in any
 * class), 0 on failure. */
uint32_t ZorAbnfChrsetCreate(uint32_t ulWordSize, uint32_t ulFlags);
/* Loads the 256 words; 1 on any failure (ulCount must be 256). */
uint32_t ZorAbnfChrsetCopy(uint32_t ulCharsetId, const uint32_t *pulTable, uint32_t ulCount);
/* Non-zero when the byte belongs to a class of the mask; 0 also for an unknown set. */
uint32_t ZorAbnfChrsetFind(uint32_t ulCharsetId, uint8_t ucByte, uint32_t ulMask);
uint32_t ZorAbnfChrsetDelete(uint32_t ulCharsetId);

/* ---- Token managers ---- */

/* ZorAbnfTknMgrCreate(ZOR_ABNF_WORD_SIZE, 0, ZOR_ABNF_TKN_ANYCASE, capacity 1 to 65535):
 * a handle, 0 on failure. */
uint32_t ZorAbnfTknMgrCreate(uint32_t ulWordSize, uint32_t ulFlags, uint32_t ulMatchRule,
                             uint32_t ulCapacity);
/* The id of the whole text p[0, ulLen) (ulLen >= 1) under the type in a fixed table, or
 * ZOR_ABNF_TKN_NONE. */
typedef uint32_t (*ZorAbnfTknFindFunc)(uint32_t ulTknType, const uint8_t *pucText, uint32_t ulLen);
/* A manager over a fixed table that pfnFind looks words up in: reads and ZorAbnfTknFind answer
 * as pfnFind does, nothing can be added (ZOR_ABNF_ERR_FULL). A handle, 0 on failure. */
uint32_t ZorAbnfTknMgrCreateFixed(ZorAbnfTknFindFunc pfnFind);
/* Adds a token (1 byte or more) under a token type with an id other than ZOR_ABNF_TKN_NONE.
 * The manager keeps the pointer: the text must live as long as the manager (token tables
 * are constant data). Refused when full or when the type already holds the text. */
uint32_t ZorAbnfTknAdd(uint32_t ulTknMgrId, uint32_t ulTknType, ZorAbnfStr stTkn, uint32_t ulTknId);
/* The id of the whole text under the type, or ZOR_ABNF_TKN_NONE (also for an unknown
 * manager); what ZorAbnfGetTkn looks up. */
uint32_t ZorAbnfTknFind(uint32_t ulTknMgrId, uint32_t ulTknType, ZorAbnfStr stTkn);
uint32_t ZorAbnfTknMgrDelete(uint32_t ulTknMgrId);

/* ---- Helpers for the idioms of the decoders and encoders ---- */

static inline uint32_t ZorAbnfOffset(const ZorAbnfMsg *m) {
    return (uint32_t)(m->pucCursor - m->pucMark);
}
static inline uint32_t ZorAbnfLength(const ZorAbnfMsg *m) {
    return (uint32_t)(m->pucEnd - m->pucMark);
}
/* Bytes from the cursor to the end. */
static inline uint32_t ZorAbnfLeft(const ZorAbnfMsg *m) {
    return (uint32_t)(m->pucEnd - m->pucCursor);
}
/* The cursor as a position in the text, counted from its first byte (for error records). */
static inline uint32_t ZorAbnfPos(const ZorAbnfMsg *m) {
    return (uint32_t)(m->pucCursor - m->pucBegin);
}
static inline const uint8_t *ZorAbnfCursorPtr(const ZorAbnfMsg *m) { return m->pucCursor; }
static inline const uint8_t *ZorAbnfMarkPtr(const ZorAbnfMsg *m) { return m->pucMark; }
/* 1 when at least ulAt + 1 bytes are left; then *pucByte is the byte ulAt after the cursor. */
static inline uint32_t ZorAbnfPeek(const ZorAbnfMsg *m, uint32_t ulAt, uint8_t *pucByte) {
    if (ulAt >= ZorAbnfLeft(m)) return 0;
    *pucByte = m->pucCursor[ulAt];
    return 1;
}
/* 1 when the next two bytes are CR LF. */
static inline uint32_t ZorAbnfAtCrLf(const ZorAbnfMsg *m) {
    return (ZorAbnfLeft(m) >= 2 && m->pucCursor[0] == '\r' && m->pucCursor[1] == '\n') ? 1u : 0u;
}
/* Commit: the mark moves to the cursor (length shrinks by the offset, the offset becomes 0). */
static inline void ZorAbnfCommit(ZorAbnfMsg *m) {
    m->pucMark = m->pucCursor;
    m->ucEolLen = 0;
}
/* Consume n bytes: the cursor advances n and the mark follows it. Fails, changing nothing,
 * when fewer than n bytes are left. */
static inline uint32_t ZorAbnfConsume(ZorAbnfMsg *m, uint32_t ulLen) {
    if (ulLen > ZorAbnfLeft(m)) return ZOR_ABNF_ERR_PARAM;
    m->pucCursor += ulLen;
    ZorAbnfCommit(m);
    return ZOR_ABNF_OK;
}
/* After ZorAbnfGetLine: step the cursor over the line end it stopped at (the mark stays, so
 * the offset grows by the line end). Answers the bytes stepped. */
static inline uint32_t ZorAbnfStepEol(ZorAbnfMsg *m) {
    uint32_t ulStep = m->ucEolLen;
    if (ulStep > ZorAbnfLeft(m)) ulStep = 0;
    m->pucCursor += ulStep;
    m->ucEolLen = 0;
    return ulStep;
}
static inline void ZorAbnfSavePos(const ZorAbnfMsg *m, ZorAbnfSave *pstSave) {
    pstSave->pucMark = m->pucMark;
    pstSave->pucCursor = m->pucCursor;
}
/* Back to a saved position of this message, with the pending line end cleared. A position
 * that does not lie in this message's text is refused and changes nothing. */
static inline uint32_t ZorAbnfRewind(ZorAbnfMsg *m, const ZorAbnfSave *pstSave) {
    const uintptr_t uMark = (uintptr_t)pstSave->pucMark;
    const uintptr_t uCursor = (uintptr_t)pstSave->pucCursor;
    if (uMark < (uintptr_t)m->pucBegin || uMark > uCursor || uCursor > (uintptr_t)m->pucEnd)
        return ZOR_ABNF_ERR_PARAM;
    m->pucMark = pstSave->pucMark;
    m->pucCursor = pstSave->pucCursor;
    m->ucEolLen = 0;
    return ZOR_ABNF_OK;
}
/* Reading in place. The 256 class words of set ulCharsetId, when the message reads and its
 * memo holds that set (a read with it was made); else NULL, and a scanner read has to be made.
 * Like any read, their use requires that the set is not deleted meanwhile. */
static inline const uint32_t *ZorAbnfHeldClasses(const ZorAbnfMsg *m, uint32_t ulCharsetId) {
    /* Only a read takes a memo, so a message in writing mode holds none; a memo without a set
     * names id 0, and its pointer is NULL. */
    return m->ulChrsetMemoId == ulCharsetId ? (const uint32_t *)m->pvChrsetMemo /* the words open the set */
                                            : NULL;
}
/* Records a read the caller made itself of [pucFrom, pucTo), with cursor <= pucFrom <= pucTo
 * <= end: the mark moves to pucFrom, the cursor to pucTo, and the pending line end is cleared,
 * as after the scanner's own read of those bytes (pucFrom past the cursor: what lies between
 * was read before). */
static inline void ZorAbnfTookRead(ZorAbnfMsg *m, const uint8_t *pucFrom, const uint8_t *pucTo) {
    m->pucMark = pucFrom;
    m->pucCursor = pucTo;
    m->ucEolLen = 0;
}
/* ZorAbnfTryExpectChr(m, ucChr, ZOR_ABNF_EXACT) without the call: the same commit, the same
 * result and the same step over the byte. */
static inline uint32_t ZorAbnfTryExactChr(ZorAbnfMsg *m, uint8_t ucChr) {
    if (!m) return ZOR_ABNF_ERR_PARAM;
    ZorAbnfCommit(m);
    if (m->ucMode != ZOR_ABNF_MODE_READ) return ZOR_ABNF_ERR_MODE;
    if (m->pucCursor == m->pucEnd || *m->pucCursor != ucChr) return ZOR_ABNF_ERR_NOMATCH;
    ++m->pucCursor;
    return ZOR_ABNF_OK;
}
/* 1 for SP, HT and CR, where linear white space may start (see the predicates). */
static inline uint32_t ZorAbnfMayStartLws(uint8_t c) {
    return (c <= ' ' && ((((uint64_t)1 << ' ') | ((uint64_t)1 << '\t') | ((uint64_t)1 << '\r')) >> c) & 1u) ? 1u
                                                                                                      : 0u;
}
/* 1 when the scanner may give the plain answer ulWhich (ZOR_ABNF_PLAIN_) itself. */
static inline uint32_t ZorAbnfPlain(const ZorAbnfMsg *m, uint32_t ulWhich) {
    return ((m->stPred.ulPlain & ulWhich) != 0 && m->stPred.pfnQuiet() != 0) ? 1u : 0u;
}
/* 1 when the white space at the cursor is plain (see ZOR_ABNF_PLAIN_LWS): a run of SP and
 * HT (maybe none), *pulRun long, that no fold follows. */
static inline uint32_t ZorAbnfPlainBlanks(const ZorAbnfMsg *m, uint32_t *pulRun) {
    const uint8_t *q = m->pucCursor;
    while (q != m->pucEnd && (*q == ' ' || *q == '\t')) ++q;
    *pulRun = (uint32_t)(q - m->pucCursor);
    return (m->pucEnd - q >= 3 && q[0] == '\r' && q[1] == '\n' && (q[2] == ' ' || q[2] == '\t')) ? 0u
                                                                                              : 1u;
}
/* The rest of ZorAbnfSkipLWS where white space may start: plain blanks stepped over here,
 * else ZorAbnfIgnLWS until it skips nothing more. */
void ZorAbnfSkipLWSAt(ZorAbnfMsg *m);
/* Skip linear white space: ZorAbnfIgnLWS until it skips nothing more. Where no white space
 * can start (see the predicates) that is a commit alone, done here without the call. A
 * message in writing mode has no text, so its cursor is at the end. */
static inline void ZorAbnfSkipLWS(ZorAbnfMsg *m) {
    if (m->pucCursor == m->pucEnd || !ZorAbnfMayStartLws(*m->pucCursor)) {
        ZorAbnfCommit(m);
        return;
    }
    ZorAbnfSkipLWSAt(m);
}
/* Settings for the next reads. */
static inline void ZorAbnfSetRead(ZorAbnfMsg *m, uint32_t ulCharsetId, uint32_t ulAcceptMask) {
    m->ulCharsetId = ulCharsetId;
    m->ulAcceptMask = ulAcceptMask;
}
static inline void ZorAbnfSetTkn(ZorAbnfMsg *m, uint32_t ulTknMgrId, uint32_t ulTknType) {
    m->ulTknMgrId = ulTknMgrId;
    m->ulTknType = ulTknType;
}
static inline void ZorAbnfSetEscape(ZorAbnfMsg *m, uint32_t bEscape, uint8_t ucEscChr,
                                    uint32_t ulFollowMask) {
    m->bEscape = bEscape;
    m->ucEscChr = ucEscChr;
    m->ulEscFollowMask = ulFollowMask;
}
/* Writing mode: the data buffer the message was set up over (NULL when reading). */
static inline ZorDbufHdl ZorAbnfGetDbuf(const ZorAbnfMsg *m) { return m->hDbuf; }

#ifdef __cplusplus
}
#endif

#endif
