// Scanner set-up in writing mode and the small writing operations the writers share.
#include "encode_state.h"

#include "diag.h"

// Sets up the scanner for writing and does the slower half of the encoder's checks and small
// appends. The inline steps in the header pass clean text themselves and come here when a byte
// looks suspect, an append fails or a header name finds no quick room. The checks then search for
// the exact offending byte. A failure is logged, its file and line go into the shared
// HttpEncodeState, and a code built from the same position is returned. HttpEncodeInitAbnfMsg has
// to succeed before anything is appended through that scanner.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

// Eight bytes at a time: does any of them equal c (for c a byte value)?
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
// Non-zero exactly when some byte of w is zero, but the marked position can be wrong: the borrow
// from a zero byte also marks a 0x01 just above it (0x0100 marks both bytes). Callers may only
// test the result against 0.
inline uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }
inline uint64_t HasByte(uint64_t w, uint8_t c) { return ZeroBytes(w ^ (kOnes * c)); }

// Per byte value: bit 0 a line break (CR, LF, NUL), bit 1 a blank (SP, HT).
constexpr uint8_t kLineBreak = 1;
constexpr uint8_t kBlank = 2;
struct ForbidTable {
    uint8_t auc[256];
};
constexpr ForbidTable MakeForbidTable() {
    ForbidTable t{};
    t.auc[static_cast<uint8_t>('\r')] = kLineBreak;
    t.auc[static_cast<uint8_t>('\n')] = kLineBreak;
    t.auc[0] = kLineBreak;
    t.auc[static_cast<uint8_t>(' ')] = kBlank;
    t.auc[static_cast<uint8_t>('\t')] = kBlank;
    return t;
}
constexpr ForbidTable kForbid = MakeForbidTable();

// Index of the first byte that the text may not hold, or ulLen: whole words are skipped while
// none of their bytes is one.
uint32_t FirstForbidden(const uint8_t *pucData, uint32_t ulLen, uint32_t ulForbid) {
    // Stays at or below ulLen throughout, so ulLen - i below cannot wrap, whereas i + 8 could for
    // a length near the 32-bit limit.
    uint32_t i = 0;
    const bool bWord = ulForbid == HTTP_ENC_FORBID_WORD;
    const uint8_t ucMask = bWord ? (kLineBreak | kBlank) : kLineBreak;
    for (; ulLen - i >= sizeof(uint64_t); i += sizeof(uint64_t)) {
        uint64_t w;
        __builtin_memcpy(&w, pucData + i, sizeof w);
        uint64_t ulHit = ZeroBytes(w) | HasByte(w, '\r') | HasByte(w, '\n');
        if (bWord) ulHit |= HasByte(w, ' ') | HasByte(w, '\t');
        // Leaves i at the start of this word, so the byte loop below finds which byte it was; it
        // also handles the last 0 to 7 bytes.
        if (ulHit != 0) break;
    }
    while (i < ulLen && (kForbid.auc[pucData[i]] & ucMask) == 0) ++i;
    return i;
}

}  // namespace

extern "C" {

uint32_t HttpEncodeInitAbnfMsg(HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf,
                               ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    const ZorAbnfStr stEmpty = {nullptr, 0};
    if (ZorAbnfMsgInit(pstAbnfMsg, &g_stHttpCodecAbnfPreds, stEmpty, hDbuf, ZOR_ABNF_MODE_WRITE) !=
        ZOR_ABNF_OK) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: pstAbnfMsg=%p pDBuf=%p",
                 static_cast<void *>(pstAbnfMsg), static_cast<void *>(hDbuf));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ABNF_INIT);
    }
    return 0;
}

uint32_t HttpEncodeCheckText(HttpEncodeState *pstEncodeState, const uint8_t *pucData,
                             uint32_t ulLen, uint32_t ulForbid, uint32_t ulFileId, uint32_t ulLine,
                             const char *pcFuncName) {
    // HttpEncodeCheckTextFast traces this name itself when it passes a text, so a check gives one
    // trace on either path.
    HTTP_TRACE();
    if (pucData == nullptr) return 0;
    // The inline scan suspects every byte below 0x0E (0x21 for a word), so harmless ones such as
    // 0x01 arrive here too and pass when no listed byte is found.
    const uint32_t i = FirstForbidden(pucData, ulLen, ulForbid);
    if (i == ulLen) return 0;
    HTTP_LOG_AS(2, pcFuncName,
                "[HTTP] Invalid character in text to encode. FUNC: %s ExtInfo: "
                "chr=0x%02X pos=%u len=%u",
                static_cast<unsigned>(pucData[i]), static_cast<unsigned>(i),
                static_cast<unsigned>(ulLen));
    HttpEncodeSetErrPos(pstEncodeState, ulFileId, ulLine);
    return (ulFileId << 24) | ((ulLine & 0x3FFFu) << 10) | HTTP_ENC_KIND_INVALID;
}

uint32_t HttpEncodeCheckGrammar(HttpEncodeState *pstEncodeState, const HttpSmString *pstText,
                                uint8_t ucGrammar, uint32_t ulFileId, uint32_t ulLine,
                                const char *pcFuncName) {
    if (pstText == nullptr || pstText->pucData == nullptr) return 0;
    // HTTP_ENC_CHECK_GRAMMAR has already refused the text by the time it calls this; the second
    // pass finds the position to log.
    uint32_t i = 0;
    while (i < pstText->ulLength && (kHttpEncodeGrammar.auc[pstText->pucData[i]] & ucGrammar) != 0) ++i;
    if (i == pstText->ulLength) return 0;
    // The byte is shown, never the text (it may be a cookie or a credential).
    HTTP_LOG_AS(2, pcFuncName,
                "[HTTP] Invalid character for its place in text to encode. FUNC: %s ExtInfo: "
                "chr=0x%02X pos=%u len=%u",
                static_cast<unsigned>(pstText->pucData[i]), static_cast<unsigned>(i),
                static_cast<unsigned>(pstText->ulLength));
    HttpEncodeSetErrPos(pstEncodeState, ulFileId, ulLine);
    return (ulFileId << 24) | ((ulLine & 0x3FFFu) << 10) | HTTP_ENC_KIND_INVALID;
}

// The append's own result ulRet reaches only the log; the caller gets a code made from the site
// and ulKind.
uint32_t HttpEncodeStepFailed(HttpEncodeState *pstEncodeState, HttpEncodeSite stSite,
                              uint32_t ulKind, const char *pcFailFmt, uint32_t ulRet) {
    HttpEncodeLogAt(stSite, pcFailFmt, ulRet);
    return HttpEncodeErrAt(pstEncodeState, stSite, ulKind);
}

uint32_t HttpEncodeAddHeadNameAside(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const uint8_t *pucName, uint32_t ulNameLen) {
    // A failed one-pass copy committed nothing, so the name is checked and appended again from its
    // start without being doubled.
    uint32_t ulRet = HttpEncodeCheckTextFast(pstEncodeState, pucName, ulNameLen, HTTP_ENC_FORBID_LINE,
                                             kFileNo, static_cast<uint32_t>(__LINE__),
                                             "HttpEncodeAddHeadNameColon");
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeAddRun(pstAbnfMsg, pucName, ulNameLen);
    if (ulRet != 0)
        return HttpEncodeStepFailed(
            pstEncodeState, HTTP_ENC_STEP_SITE("HttpEncodeAddHeadNameColon"), HTTP_ENC_KIND_ADD_STR,
            "[HTTP] Add header name failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return 0;
}

uint32_t HttpEncodeAddTknStr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             uint32_t ulTknType, uint32_t ulTknId) {
    HTTP_TRACE();
    // Ids are not row numbers in every group: the text is that of the row carrying the id.
    const HttpTknRow *pstRow = HttpCodecGetTknRow(ulTknType, ulTknId);
    // A missing row is turned into a parameter error, so it shares the log and the returned kind
    // with a failed append.
    const uint32_t ulRet = (pstRow == nullptr)
                               ? static_cast<uint32_t>(ZOR_DBUF_ERR_PARAM)
                               : HttpEncodeAddRun(pstAbnfMsg, pstRow->pcTknStr, pstRow->ulTknLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add token str failed. FUNC: %s ExtInfo: ret=0x%X, Type=%d, Id=%d", ulRet,
                 static_cast<int>(ulTknType), static_cast<int>(ulTknId));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

}  // extern "C"
