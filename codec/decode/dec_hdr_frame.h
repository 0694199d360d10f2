// Header framework of the decoder: the start line, the header lines and the empty line of a
// message head into the message's header container; the header lines alone (a header block, or
// the trailer lines after the last chunk).
//
// A known name goes to the value decoder of its header token row, an unknown name becomes an
// extension header kept as text, and a type that is not to be decoded is kept as raw text (one
// undecoded record per type, one value per line). A decoded type whose string-format bit is set
// is kept both ways. A second line of a present single-item type stops the decode (kind 414);
// a repeated list type has its items appended to the value already present. A value that does
// not parse marks its type bad and its line is skipped up to that line's own end, except
// Content-Length and Transfer-Encoding, whose failure fails the decode: framing must not depend
// on which reader looked. A line with white space before its ':', a NUL, or a CR or LF that is
// not part of a line end fails the decode.
//
// Everything is allocated from the decode state's memory control and nothing is freed on
// failure; what was stored stays with the container. Lists grow through HttpCodecAddStItem
// (2000 items at most, raw values of one type included).
#ifndef ZOR_CODEC_DEC_HDR_FRAME_H
#define ZOR_CODEC_DEC_HDR_FRAME_H

#include <cstdint>

#include "codec_tables.h"
#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

extern "C" {

// ---- Entry points of the framework ----

// Start line (bIsRequest 1: request line, any other value: status line), header lines and the
// empty line, which is consumed: the scanner then stands at the first body byte. The present,
// bad-value and undecoded sets of the state go into the message's container. pstHdrSpan (may
// be NULL) receives the header lines as they stand in the text, without the empty line.
[[nodiscard]] uint32_t HttpDecodeMsgHeader(HttpDecodeInfo *pstDecodeInfo, uint32_t bIsRequest,
                                           ZorAbnfMsg *pstAbnfMsg, HttpSmString *pstHdrSpan,
                                           HttpMsg *pstHttpMsg);
// Header lines into pstHdrLst until the next two bytes are CR LF or fewer than two are left;
// the CR LF of an empty line is not consumed. The state's result sets gain the bits of what
// is stored; pstHdrLst's presence set gains them too (its bad-value and undecoded sets are the
// caller's to write).
[[nodiscard]] uint32_t HttpDecodeHeaderList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            HttpHdrLst *pstHdrLst);
// HttpDecodeHeaderList for trailer lines: a line of a type in pstDropHdrBit (may be NULL) is
// checked for its line end and dropped, with no value and no bit (Content-Length,
// Transfer-Encoding and Host in trailers would change framing or routing).
[[nodiscard]] uint32_t HttpDecodeHeaderListDrop(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, HttpHdrLst *pstHdrLst,
                                                const HttpHdrBit *pstDropHdrBit);

// ---- Steps ----

// Sets the message's bRequest and decodes its request line or status line.
[[nodiscard]] uint32_t HttpDecodeRequestOrStatusLine(HttpDecodeInfo *pstDecodeInfo,
                                                     uint32_t bIsRequest, ZorAbnfMsg *pstAbnfMsg,
                                                     HttpMsg *pstHttpMsg);
// One header line, its line end included.
[[nodiscard]] uint32_t HttpDecodeHeader(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpHdrLst *pstHdrLst);
// After the name token: an extension header (ulTknId ZOR_ABNF_TKN_NONE) is decoded from the
// line start pstLineStart and stored, *pbDone 1; a known type gets its decode function and
// its ':' consumed, *pbDone 0.
[[nodiscard]] uint32_t HttpDecodeProcExtAndNonExtHeader(HttpDecodeInfo *pstDecodeInfo,
                                                        ZorAbnfMsg *pstAbnfMsg,
                                                        HttpHdrLst *pstHdrLst, uint32_t ulTknId,
                                                        const ZorAbnfSave *pstLineStart,
                                                        HttpHdrDecodeFunc *ppfnDecode,
                                                        uint32_t *pbDone);
// name ':' LWS TEXT of an extension header into a new record (the line end is the caller's).
[[nodiscard]] uint32_t HttpDecodeExtHdr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpExtHdr **ppstExtHdr);
// The value of a known type, after ':' and its white space: kept raw, decoded, or both.
[[nodiscard]] uint32_t HttpCheckAndDecodeHeaderFields(HttpDecodeInfo *pstDecodeInfo,
                                                      ZorAbnfMsg *pstAbnfMsg,
                                                      HttpHdrLst *pstHdrLst, uint32_t enHdrType,
                                                      HttpHdrDecodeFunc pfnDecode,
                                                      const ZorAbnfStr *pstHdrName);
// Single-item check, decode, line end, then merge or store; a value that does not parse is
// skipped (HttpDecodeHeaderValueExpecteEOL).
[[nodiscard]] uint32_t HttpDecodeHeaderValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                             uint32_t enHdrType, HttpHdrDecodeFunc pfnDecode,
                                             HttpHdrLst *pstHdrLst);
// Marks the type bad and moves the scanner to pstNextLine, the start of the next line, which
// the caller found before the value was decoded (the skip never runs past the line's own end).
// With pstNextLine NULL the rest of the line is taken from the cursor (kind 422 when there is
// no line end to take).
[[nodiscard]] uint32_t HttpDecodeHeaderValueExpecteEOL(HttpDecodeInfo *pstDecodeInfo,
                                                       ZorAbnfMsg *pstAbnfMsg, uint32_t enHdrType,
                                                       const ZorAbnfSave *pstNextLine);
// The rest of the line as the raw value of the type, appended to its undecoded record (made on
// the type's first raw line, with pstHdrName as written). *pstValue (may be NULL) is the value.
[[nodiscard]] uint32_t HttpGetHeaderValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          uint32_t enHdrType, HttpHdrLst *pstHdrLst,
                                          const ZorAbnfStr *pstHdrName, ZorAbnfStr *pstValue);
// The value [pstValue] of a line kept as text, appended to the type's undecoded record (made on
// the type's first raw line, with pstHdrName as written); the record is found through the
// state's index.
[[nodiscard]] uint32_t HttpDecodeKeepRawValue(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                              HttpHdrLst *pstHdrLst, const ZorAbnfStr *pstHdrName,
                                              const ZorAbnfStr *pstValue);
// The undecoded record of a type; kind 11 when there is none.
[[nodiscard]] uint32_t HttpDecodeGetUndecodeHeader(uint32_t enHdrType, const HttpHdrLst *pstHdrLst,
                                                   HttpUndecodeHdr **ppstUndecHdr);
// A new undecoded record {type, name, first value} appended to pstHdrLst; unchanged on failure.
[[nodiscard]] uint32_t HttpDecodeAddUndecodeHeader(HttpDecodeInfo *pstDecodeInfo,
                                                   uint32_t enHdrType, const ZorAbnfStr *pstHdrName,
                                                   const ZorAbnfStr *pstValue,
                                                   HttpHdrLst *pstHdrLst);
// Appends one value (an empty one for NULL or a length of 0) to the record; unchanged on
// failure; kind 1 at 2000 values.
[[nodiscard]] uint32_t HttpDecodeAddUndecodeHeaderValue(HttpDecodeInfo *pstDecodeInfo,
                                                        const ZorAbnfStr *pstValue,
                                                        HttpUndecodeHdr *pstUndecHdr);
// Appends the items of pvNewHdr to the present value of a list type: *pbMerged 1. No present
// value, or not a list type: *pbMerged 0 and nothing changes.
[[nodiscard]] uint32_t HttpDecodeAddExistedHdrItemToMsg(HttpDecodeInfo *pstDecodeInfo,
                                                        uint32_t enHdrType, void *pvNewHdr,
                                                        uint32_t *pbMerged, HttpHdrLst *pstHdrLst);
// For a list type (*pbMerged left as it is): the present value's item array and count fields
// and the new value's count and items. Any other type: *pbMerged 0.
[[nodiscard]] uint32_t HttpDsmGetItemListFromHdr(void *pvNewHdr, void *pvPresentHdr,
                                                 void ****ppppvPresentItems,
                                                 uint32_t **ppulPresentCount,
                                                 uint32_t *pulNewCount, void ***pppvNewItems,
                                                 uint32_t *pbMerged, uint32_t enHdrType);
// Stores the value in its slot (Connection, Content-Encoding, Content-Length, Host, User-Agent,
// Warning) or in a new wrapper, and sets its presence bit in the state and in pstHdrLst.
[[nodiscard]] uint32_t HttpDecodeSetHdr(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                        void *pvHdr, HttpHdrLst *pstHdrLst);
// Stores the value in a new wrapper; the wrapper list is unchanged on failure.
[[nodiscard]] uint32_t HttpDecAddItemAndSetHdr(HttpDecodeInfo *pstDecodeInfo, uint32_t enHdrType,
                                               void *pvHdr, HttpHdrLst *pstHdrLst);

// 1 for the list types: their value record begins {u32 count, array of item pointers}.
uint32_t HttpDecodeIsListHdr(uint32_t enHdrType);

// The value decoder of a known type 2 to 41 (NULL for any other), from the header token rows
// the framework dispatches through: g_astHdrTknTbl, unless a test has installed other rows.
HttpHdrDecodeFunc HttpDecodeGetHdrDecodeFunc(uint32_t enHdrType);
// Test hook: rows to dispatch through (HTTP_HDR_TKN_NUM of them, row r for type r + 2), or
// NULL for g_astHdrTknTbl again. Not for use while a decode runs.
void HttpDecodeSetHdrDispatchRows(const HttpHdrTknRow *pstRows);

}  // extern "C"

#endif
