// The HTTP-date writer: the RFC 1123 layout for every date the encoder writes. Writer
// convention: codec/encode_state.h.
#ifndef ZOR_CODEC_ENC_DATE_H
#define ZOR_CODEC_ENC_DATE_H

#include <cstdint>

#include "encode_state.h"

extern "C" {

// weekday ", " DD SP month SP year SP HH:MM:SS " GMT". A two-digit year (0 to 99) is widened in
// the caller's record first (0..49 to 20xx, 50..99 to 19xx) and stays widened.
[[nodiscard]] uint32_t HttpEncodeDate(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      HttpDate *pstDate);
// day SP month SP year.
[[nodiscard]] uint32_t HttpEncodeDateDetail(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            HttpDate *pstDate);
// The month name (month 1 to 12, else kind 0x1A0).
[[nodiscard]] uint32_t HttpCheckDateAndAddMonth(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg, const HttpDate *pstDate);
// hour ":" minute ":" second.
[[nodiscard]] uint32_t HttpEncodeDateTime(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const HttpDate *pstDate);
[[nodiscard]] uint32_t HttpEncodeDateTimeAppendHour(HttpEncodeState *pstEncodeState,
                                                    ZorAbnfMsg *pstAbnfMsg, const HttpDate *pstDate);
[[nodiscard]] uint32_t HttpEncodeDateTimeAppendMin(HttpEncodeState *pstEncodeState,
                                                   ZorAbnfMsg *pstAbnfMsg, const HttpDate *pstDate);
[[nodiscard]] uint32_t HttpEncodeDateTimeAppendSec(HttpEncodeState *pstEncodeState,
                                                   ZorAbnfMsg *pstAbnfMsg, const HttpDate *pstDate);

}  // extern "C"

#endif
