// The decode state of one decode call, the recording of where a decoder failed, the set-up of
// the scanner over a text for reading, and the hand-over to the caller's error record.
#ifndef ZOR_CODEC_DECODE_STATE_H
#define ZOR_CODEC_DECODE_STATE_H

#include <cstddef>
#include <cstdint>

#include "codec_ctx.h"
#include "zor_abnf.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

// Zero-filled at the start of a call and owned by it.
struct HttpDecodeInfo {
    uint32_t ulTknMgrId;     // general token manager (from the codec context)
    uint32_t ulHdrTknMgrId;  // header token manager
    uint32_t ulCharsetId;    // character set
    uint32_t ulHdrTblTknMgrId;  // the context's ulHdrTblTknMgrId
    uint32_t ulTblTknMgrId;     // and its ulTblTknMgrId
    HttpMemCp *pstMemCp;     // every decoded part is allocated here
    HttpMsg *pstHttpMsg;     // the message being filled, or NULL
    HttpHdrBit stNeedDecodeHdrBit;      // types decoded into typed values
    HttpHdrBit stDecHdrInStrFormatBit;  // decoded types also kept as raw text
    HttpHdrBit stHdrBit;                // types stored during this call
    HttpHdrBit stUndecodedHdrBit;       // types stored as raw text
    HttpHdrBit stBadValueHdrBit;        // types whose value did not parse
    HttpHdrBit stRepeatedSingleHdrBit;  // single-item types that came more than once
    // Where each type's undecoded record stands in the container (its index + 1; 0: not known
    // yet), for the container's first ucUndecKnown records: a type's record is found at once.
    uint8_t aucUndecAt[HTTP_HDR_TYPE_ACCEPT_PATCH + 1];
    uint8_t ucUndecKnown;
    // The room of the container's extension and undecoded lists where this call made them.
    HttpCodecListRoom stExtRoom;
    HttpCodecListRoom stUndecRoom;
    uint32_t ulErrFileId;  // last recorded error position: source-file number,
    uint32_t ulErrLine;    // source line,
    uint32_t ulErrOffset;  // and position in the text from its first byte
};

extern "C" {

// Sets the scanner up for reading the text (zeroes it first); kind 409 when refused. An empty
// text is allowed (the scanner then has nothing to read).
[[nodiscard]] uint32_t HttpDecodeInitAbnfMsg(HttpDecodeInfo *pstDecodeInfo, HttpMemCp *pstMemCp,
                                             const HttpSmString *pstText, ZorAbnfMsg *pstAbnfMsg);
// Fills state fields 1 to 9: the handles and both bitmaps from the context; with a message,
// its memory control and the message (without one, both stay as they are).
void HttpUpdateDecodeInfoParams(const HttpCodecContextData *pCodecContextData, HttpMsg *pstHttpMsg,
                                HttpDecodeInfo *pstDecodeInfo);
// Copies the undecoded, bad-value and repeated-single sets and the error position, nothing
// else, into the caller's record.
void HttpDecodeRecordErr(const HttpDecodeInfo *pstDecodeInfo, HttpDecodeAuxData *pstDecodeAuxData);

// ---- Decode of a message head (what the core calls) ----

// Start line, header lines and the empty line of the text of hdlHttpMsg into pstHttpMsg
// (bIsRequest 1: a request line, else a status line). *ppstMsgBody spans the text after the
// empty line ({0, NULL} when none); pstHdrSpan, when not NULL, the header lines without the
// empty line. Missing arguments and an empty text fail with kind 4 and leave pstDecodeAuxData
// untouched; from the scanner set-up on, the record is written whether the call succeeds or not.
[[nodiscard]] uint32_t HttpDecodeMsg(const HttpCodecContextData *pCodecContextData,
                                     HttpRefStrHdl hdlHttpMsg, HttpMsg *pstHttpMsg,
                                     uint32_t bIsRequest, HttpDecodeAuxData *pstDecodeAuxData,
                                     HttpSmString *pstHdrSpan, HttpSmString *ppstMsgBody);
// The argument checks of HttpDecodeMsg; fills pstText with the data and length of the text.
[[nodiscard]] uint32_t HttpDecodeMsgCheckParam(const HttpCodecContextData *pCodecContextData,
                                               HttpRefStrHdl hdlHttpMsg, const HttpMsg *pstHttpMsg,
                                               const HttpDecodeAuxData *pstDecodeAuxData,
                                               const HttpSmString *ppstMsgBody,
                                               HttpSmString *pstText);
// The header block of HttpApiDecodeHeader: header lines into the message's header container,
// nothing left after them (kind 440); on success the state's present, bad-value and undecoded
// sets are added to the message's.
[[nodiscard]] uint32_t HttpDecodeHeaderHandlingTask(HttpDecodeInfo *pstDecodeInfo,
                                                    HttpMsg *pstHttpMsg,
                                                    const HttpSmString *pstHeaderStr);

}  // extern "C"

// The set-error-position step: replaces the recorded position with this source file, this
// line and the scanner's position in its text.
inline void HttpDecodeSetErrPos(HttpDecodeInfo *pstDecodeInfo, uint32_t ulFileId, uint32_t ulLine,
                                const ZorAbnfMsg *pstAbnfMsg) {
    if (pstDecodeInfo == nullptr) return;
    pstDecodeInfo->ulErrFileId = ulFileId;
    pstDecodeInfo->ulErrLine = ulLine;
    pstDecodeInfo->ulErrOffset = (pstAbnfMsg != nullptr) ? ZorAbnfPos(pstAbnfMsg) : 0u;
}
#define HTTP_DEC_SET_ERR_POS(pstDecInfo, pstAbnfMsg) \
    HttpDecodeSetErrPos((pstDecInfo), kFileNo, static_cast<uint32_t>(__LINE__), (pstAbnfMsg))

static_assert(sizeof(HttpDecodeAuxData) == 3 * sizeof(HttpHdrBit) + 3 * sizeof(uint32_t) &&
                  offsetof(HttpDecodeAuxData, ulErrFileId) == 3 * sizeof(HttpHdrBit),
              "the decode record is three header sets and three u32 words");

#endif
