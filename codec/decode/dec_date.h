// HTTP-date readers: the RFC 1123, RFC 850 and asctime forms into an HttpDate, and the weekday
// converters behind them.
//
// The weekday token picks the form. The weekday is always written as 1 (Monday) to 7 (Sunday),
// whichever name the text used; the year of an RFC 850 date keeps its two digits (no century is
// added). Nothing skips white space: every separator is exactly one character. A failed read
// leaves the date partly written and the error position recorded in the decode state.
#ifndef ZOR_CODEC_DEC_DATE_H
#define ZOR_CODEC_DEC_DATE_H

#include <cstdint>

#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/types.h"

extern "C" {

// ---- Readers ----

// One HTTP-date at the cursor, in any of the three forms.
[[nodiscard]] uint32_t HttpDecodeDate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpDate *pstDate);
// The rest of a date after its weekday token (and, for RFC 1123, its ','; for asctime, its SP);
// ulWkDayId is the weekday token id (1..7 short names, 8..14 long names).
[[nodiscard]] uint32_t HttpDecodeRFC1123Date(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg, uint32_t ulWkDayId,
                                             HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC850Date(HttpDecodeInfo *pstDecodeInfo,
                                            ZorAbnfMsg *pstAbnfMsg, uint32_t ulWkDayId,
                                            HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeASCTIMEDate(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg, uint32_t ulWkDayId,
                                             HttpDate *pstDate);
// hour ':' minute ':' second, hour below 24, minute and second below 60.
[[nodiscard]] uint32_t HttpDecodeTime(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpDate *pstDate);
// Exactly the character ucChr; kind 410 with the position recorded otherwise (no log).
[[nodiscard]] uint32_t HttpDecodeSpace(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       uint8_t ucChr);

// Steps of the two comma forms (each reads its part, with the separator before it).
[[nodiscard]] uint32_t HttpDecodeRFC1123Day(HttpDecodeInfo *pstDecodeInfo,
                                            ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC1123Month(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC1123Year(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC1123GMT(HttpDecodeInfo *pstDecodeInfo,
                                            ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC850GetDate(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC850GetMonth(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC850GetYear(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpDecodeRFC850GetTime(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate);

// ---- Weekday converters ----

// A weekday converter writes the date's weekday (1 Monday .. 7 Sunday) and answers 0; the
// invalid ones write nothing and fail with kind 416. The short name of id k (1..7) converts to
// weekday k.
typedef uint32_t (*HttpCodecConvDayFunc)(HttpDate *pstDate);
struct HttpCodecConvDayRow {
    uint32_t ulTknId;
    HttpCodecConvDayFunc pfnConv;
};
// Indexed by the weekday token id: short names 1..7 in the first, long names 8..14 in the
// second; every other row holds the invalid converter.
inline constexpr uint32_t kHttpWkDayConvRows = 16;
extern const HttpCodecConvDayRow g_httpCodeConvWkDayCllbkFuncSt[kHttpWkDayConvRows];
extern const HttpCodecConvDayRow g_httpCodeConvWeekDayCllbkFuncSt[kHttpWkDayConvRows];

// An id above 15 fails with kind 416; otherwise the converter of row ulWkDayId.
[[nodiscard]] uint32_t HttpCodecConvWkDay(uint32_t ulWkDayId, HttpDate *pstDate);
[[nodiscard]] uint32_t HttpCodecConvWeekDay(uint32_t ulWkDayId, HttpDate *pstDate);

uint32_t HttpCodecConvMonWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvTueWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvWedWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvThuWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvFriWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvSatWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvSunWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvInvalidWkDay(HttpDate *pstDate);
uint32_t HttpCodecConvMonWeekDay(HttpDate *pstDate);
uint32_t HttpCodecConvTueWeekDay(HttpDate *pstDate);
uint32_t HttpCodecConvWedWeekDay(HttpDate *pstDate);
uint32_t HttpCodecConvThuWeekDay(HttpDate *pstDate);
uint32_t HttpCodecConvFriWeekDay(HttpDate *pstDate);
uint32_t HttpCodecConvSatWeekDay(HttpDate *pstDate);
uint32_t HttpCodecConvSunWeekDay(HttpDate *pstDate);
uint32_t HttpCodecConvInvalidWeekDay(HttpDate *pstDate);

}  // extern "C"

// HttpDecodeDate for a date of the usual RFC 1123 form while its entry trace would be silent:
// true with the date and the scanner as it leaves them; false, nothing done, for anything else
// (HttpDecodeDate then reads it).
[[nodiscard]] bool HttpDecodePlainDate(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       HttpDate *pstDate);

#endif
