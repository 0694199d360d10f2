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

#include "codec/codec_tables.h"
#include "platform/zor_abnf.h"
#include "platform/zor_dbuf.h"
#include "zorhttp/codec_enc.h"

// Zero-filled at the start of a call and owned by it.
struct HttpEncodeState {
    uint32_t bEncUndecodedHdr;  // 1: undecoded headers are written too (message encode only)
    uint32_t ulErrFileId;       // last recorded failure: source-file number,
    uint32_t ulErrLine;         // and source line
    uint32_t enErrHdrType;      // header type whose value writer failed in the wrapper walk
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

// Appends to the buffer the scanner was set up over; the data buffer's own result (0 = done).
inline uint32_t HttpEncodeAddChr(ZorAbnfMsg *pstAbnfMsg, uint8_t ucChr) {
    return ZorDbufPstAddD(ZorAbnfGetDbuf(pstAbnfMsg), ucChr);
}
inline uint32_t HttpEncodeAddRun(ZorAbnfMsg *pstAbnfMsg, const void *pvData, uint32_t ulLen) {
    return ZorDbufPstAddMultD(ZorAbnfGetDbuf(pstAbnfMsg), pvData, ulLen);
}
inline uint32_t HttpEncodeAddCrLf(ZorAbnfMsg *pstAbnfMsg) {
    return HttpEncodeAddRun(pstAbnfMsg, "\r\n", 2);
}

extern "C" {

// Sets the scanner up in writing mode over the buffer (the caller has zero-filled it): the
// codec's three predicates, an empty text, the buffer. Kind 0x199 when refused.
[[nodiscard]] uint32_t HttpEncodeInitAbnfMsg(HttpEncodeState *pstEncodeState, ZorDbufHdl hDbuf,
                                             ZorAbnfMsg *pstAbnfMsg);
// The name bytes, ":" and one SP. A name holding CR, LF or NUL is refused (kind 0x191).
[[nodiscard]] uint32_t HttpEncodeAddHeadNameColon(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg, const uint8_t *pucName,
                                                  uint32_t ulNameLen);
// "," and one SP: the list separator.
[[nodiscard]] uint32_t HttpEncodeAddSeparatorLWS(HttpEncodeState *pstEncodeState,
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

#define HTTP_ENC_CHECK_TEXT(pstEncodeState, pucData, ulLen)                                     \
    HttpEncodeCheckText((pstEncodeState), (pucData), (ulLen), HTTP_ENC_FORBID_LINE, kFileNo,     \
                        static_cast<uint32_t>(__LINE__), __func__)
#define HTTP_ENC_CHECK_WORD(pstEncodeState, pucData, ulLen)                                     \
    HttpEncodeCheckText((pstEncodeState), (pucData), (ulLen), HTTP_ENC_FORBID_WORD, kFileNo,     \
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
