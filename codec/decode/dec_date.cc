// HTTP-date readers: the weekday token picks the RFC 1123, RFC 850 or asctime form, and each
// form reads its fields one exact separator at a time.
#include "dec_date.h"

#include <cstring>

#include "codec_tables.h"
#include "diag.h"
#include "ssp.h"

HTTP_SOURCE_FILE(81, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kWkDayShortFirst = 1;  // "Mon"
constexpr uint32_t kWkDayShortLast = 7;   // "Sun"
constexpr uint32_t kWkDayLongFirst = 8;   // "Monday"
constexpr uint32_t kWkDayLongLast = 14;   // "Sunday"
constexpr uint32_t kMonthIdEnd = 13;      // month ids are 1 to 12
constexpr uint16_t kRfc850YearMax = 99;   // two digits, no century
constexpr uint8_t kHourEnd = 24;
constexpr uint8_t kMinSecEnd = 60;
constexpr uint8_t kAscDayTwoDigits = 10;  // a day written without its padding SP

const uint8_t kGmt[] = {' ', 'G', 'M', 'T'};

// A keyword of the general token manager at the cursor: the weekday names (type 2, token
// characters) or the month names (type 1, letters).
uint32_t GetDateTkn(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t ulType,
                    uint32_t ulMask, uint32_t *pulId) {
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, ulMask);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, ulType);
    return ZorAbnfGetTkn(pstAbnfMsg, pulId);
}

// The month token of the RFC 1123 and asctime forms: kind 407 when none or unknown.
uint32_t GetMonth(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    const uint32_t ulRet =
        GetDateTkn(pstDecodeInfo, pstAbnfMsg, HTTP_TKN_GRP_MONTH, HTTP_MASK_ALPHA, &ulId);
    if (ulRet != ZOR_ABNF_OK || ulId >= kMonthIdEnd) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get month token fail. FUNC: %s ExtInfo: ulTknType=%lu",
                 static_cast<unsigned long>(HTTP_TKN_GRP_MONTH));
        return HTTP_ERR(407);
    }
    pstDate->ucMonth = static_cast<uint8_t>(ulId);
    return 0;
}

// One separator character; its failure (kind 410, position recorded) is logged with pcFmt under
// the caller's name. Every text takes the code as its one argument or ignores it.
uint32_t ExpectSep(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint8_t ucChr,
                   const char *pcFunc, const char *pcFmt) {
    const uint32_t ulRet = HttpDecodeSpace(pstDecodeInfo, pstAbnfMsg, ucChr);
    if (ulRet != 0 && pcFmt != nullptr) HTTP_LOG_AS(2, pcFunc, pcFmt, ulRet);
    return ulRet;
}

// The decimal readers the date fields use, by width.
uint32_t GetNumber(ZorAbnfMsg *pstAbnfMsg, uint8_t *pucValue) {
    return ZorAbnfGetUcDigit(pstAbnfMsg, pucValue);
}
uint32_t GetNumber(ZorAbnfMsg *pstAbnfMsg, uint16_t *pusValue) {
    return ZorAbnfGetUsDigit(pstAbnfMsg, pusValue);
}

// A separator, then a number; a missing number fails with ulKind (position recorded), logged
// with pcNumFmt, which takes the scanner's code or ignores it.
template <typename T>
uint32_t SepThenNumber(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint8_t ucSep,
                       T *pValue, const char *pcFunc, const char *pcSepFmt, uint32_t ulKind,
                       const char *pcNumFmt) {
    const uint32_t ulRet = ExpectSep(pstDecodeInfo, pstAbnfMsg, ucSep, pcFunc, pcSepFmt);
    if (ulRet != 0) return ulRet;
    const uint32_t ulScan = GetNumber(pstAbnfMsg, pValue);
    if (ulScan != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc, pcNumFmt, ulScan);
        return HTTP_ERR(ulKind);
    }
    return 0;
}

// The texts of the SP, time and " GMT" steps that end both comma forms.
struct TimeGmtTexts {
    const char *pcSp;
    const char *pcTime;
    const char *pcGmt;
};

// SP time " GMT".
uint32_t TimeThenGmt(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate,
                     const char *pcFunc, const TimeGmtTexts &stTexts) {
    uint32_t ulRet = ExpectSep(pstDecodeInfo, pstAbnfMsg, ' ', pcFunc, stTexts.pcSp);
    if (ulRet != 0) return ulRet;
    ulRet = HttpDecodeTime(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc, stTexts.pcTime, ulRet);
        return ulRet;
    }
    ulRet = ZorAbnfExpectStr(pstAbnfMsg, kGmt, sizeof(kGmt), ZOR_ABNF_EXACT);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc, stTexts.pcGmt, ulRet);
        return HTTP_ERR(410);
    }
    return 0;
}

// The three fields of a time, with their limits and texts; the colon texts are those of the
// colon before the field.
struct TimeField {
    uint8_t HttpDate::*pField;
    uint8_t ucEnd;
    const char *pcColonFmt;
    const char *pcFieldFmt;
};
const TimeField kTimeFields[] = {
    {&HttpDate::ucHour, kHourEnd, nullptr,
     "[HTTP] Get hour failed when decoding asctime. FUNC: %s ExtInfo: hour=%lu"},
    {&HttpDate::ucMinute, kMinSecEnd,
     "[HTTP] Expect 1st COLON failed when decoding time. FUNC: %s ",
     "[HTTP] Get minute failed when decoding asctime. FUNC: %s ExtInfo: minute=%lu"},
    {&HttpDate::ucSecond, kMinSecEnd,
     "[HTTP] Expect 2nd COLON failed when decoding time. FUNC: %s ",
     "[HTTP] Get second failed when decoding asctime. FUNC: %s ExtInfo: second=%lu"},
};

// Two decimal digits at p, as the digit readers take them when no third digit follows.
bool TwoDigits(const uint8_t *p, uint8_t *pucValue) {
    const auto d0 = static_cast<uint8_t>(p[0] - '0');
    const auto d1 = static_cast<uint8_t>(p[1] - '0');
    if (d0 > 9 || d1 > 9) return false;
    *pucValue = static_cast<uint8_t>(d0 * 10 + d1);
    return true;
}

// " DD " at p (four bytes there): the day of the usual RFC 1123 form, as its separator and
// digit reads take it (the SP after it ends the digits).
bool PlainRfc1123Day(const uint8_t *p, uint8_t *pucDay) {
    return p[0] == ' ' && p[3] == ' ' && TwoDigits(p + 1, pucDay);
}

// " YYYY HH:MM:SS GMT" at the cursor with every field in range: what the year, time and GMT
// steps read in the usual form. Answers the bytes before " GMT", or 0 for any other text.
uint32_t PlainRfc1123Rest(const ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    constexpr uint32_t kLen = 18;  // " YYYY HH:MM:SS GMT"
    const uint8_t *p = ZorAbnfCursorPtr(pstAbnfMsg);
    if (ZorAbnfLeft(pstAbnfMsg) < kLen || p[0] != ' ' || p[5] != ' ' || p[8] != ':' ||
        p[11] != ':' || p[14] != ' ' || p[15] != 'G' || p[16] != 'M' || p[17] != 'T')
        return 0;
    uint8_t ucCentury = 0;
    uint8_t ucYear = 0;
    uint8_t ucHour = 0;
    uint8_t ucMinute = 0;
    uint8_t ucSecond = 0;
    if (!TwoDigits(p + 1, &ucCentury) || !TwoDigits(p + 3, &ucYear) || !TwoDigits(p + 6, &ucHour) ||
        !TwoDigits(p + 9, &ucMinute) || !TwoDigits(p + 12, &ucSecond) || ucHour >= kHourEnd ||
        ucMinute >= kMinSecEnd || ucSecond >= kMinSecEnd)
        return 0;
    pstDate->usYear = static_cast<uint16_t>(ucCentury * 100 + ucYear);
    pstDate->ucHour = ucHour;
    pstDate->ucMinute = ucMinute;
    pstDate->ucSecond = ucSecond;
    return kLen - sizeof(kGmt);
}

// The id of the three-letter name at p in keyword group ulType as the context's general token
// manager finds it, while it is the manager over the codec's keyword table; else
// ZOR_ABNF_TKN_NONE.
[[gnu::always_inline]] inline uint32_t FindShortName(const HttpDecodeInfo *pstDecodeInfo, uint32_t ulType,
                                                     const uint8_t *p) {
    if (pstDecodeInfo->ulTblTknMgrId == 0 || pstDecodeInfo->ulTblTknMgrId != pstDecodeInfo->ulTknMgrId)
        return ZOR_ABNF_TKN_NONE;
    return HttpCodecFindTkn(ulType, p, 3);
}

// Eight bytes at p as a number whose lowest byte is p[0], on hosts of either byte order.
uint64_t LoadLe64(const uint8_t *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

// The word of eight bytes that are c at the positions where pcShape holds c and zero elsewhere
// (bMask: 0xFF where pcShape holds any byte other than '.' and 'd').
constexpr uint64_t ShapeWord(const char (&acShape)[9], bool bMask) {
    uint64_t w = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const char c = acShape[i];
        const bool bFixed = c != '.' && c != 'd';
        if (bFixed) w |= static_cast<uint64_t>(bMask ? 0xFF : static_cast<uint8_t>(c)) << (8 * i);
    }
    return w;
}
// 0x80 in each byte where pcShape holds 'd'.
constexpr uint64_t DigitHighs(const char (&acShape)[9]) {
    uint64_t w = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if (acShape[i] == 'd') w |= 0x80ull << (8 * i);
    }
    return w;
}
// The eight bytes at p have the fixed bytes and the digits of the shape.
template <const char (&acShape)[9]>
bool FitsShape(const uint8_t *p) {
    constexpr uint64_t kMask = ShapeWord(acShape, true);
    constexpr uint64_t kFixed = ShapeWord(acShape, false);
    constexpr uint64_t kHighs = DigitHighs(acShape);
    constexpr uint64_t kZeros = (kHighs >> 7) * '0';
    const uint64_t w = LoadLe64(p);
    // A digit less '0' is 0 to 9: no high bit, and none when 0x76 is added (bytes apart, as
    // no byte below 0x80 carries into the next).
    const uint64_t x = (w ^ kZeros) & ((kHighs >> 7) * 0x7F);
    const uint64_t ulBad = ((w ^ kZeros) | (x + (kHighs >> 7) * 0x76)) & kHighs;
    return (w & kMask) == kFixed && ulBad == 0;
}
constexpr char kShapeHead[9] = ", dd ...";  // bytes 3 to 10: the day
constexpr char kShapeYear[9] = " dddd dd";  // bytes 11 to 18: the year, the hour
constexpr char kShapeTime[9] = ":dd:dd G";  // bytes 19 to 26: the minute, the second

uint8_t Digits2(const uint8_t *p) { return static_cast<uint8_t>((p[0] - '0') * 10 + (p[1] - '0')); }

// "Www, DD Mmm YYYY HH:MM:SS GMT" at the cursor with known names and every field in range:
// the whole date as the weekday look-up, the RFC 1123 short path and its month look-up read
// it, with the scanner left as they leave it (the read and keyword settings of the month
// look-up, " GMT" the last read). The separators and digits are checked a word at a time.
// False for any other text, nothing written or read.
bool PlainRfc1123Date(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                      HttpDate *pstDate) {
    constexpr uint32_t kLen = 29;  // "Www, DD Mmm YYYY HH:MM:SS GMT"
    if (ZorAbnfLeft(pstAbnfMsg) < kLen) return false;
    const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
    if (!FitsShape<kShapeHead>(p + 3) || !FitsShape<kShapeYear>(p + 11) ||
        !FitsShape<kShapeTime>(p + 19) || p[27] != 'M' || p[28] != 'T')
        return false;
    const uint8_t ucHour = Digits2(p + 17);
    const uint8_t ucMinute = Digits2(p + 20);
    const uint8_t ucSecond = Digits2(p + 23);
    const uint32_t ulWeekDay = FindShortName(pstDecodeInfo, HTTP_TKN_GRP_WKDAY, p);
    const uint32_t ulMonth = FindShortName(pstDecodeInfo, HTTP_TKN_GRP_MONTH, p + 8);
    if (ulWeekDay < kWkDayShortFirst || ulWeekDay > kWkDayShortLast || ulMonth == ZOR_ABNF_TKN_NONE ||
        ulMonth >= kMonthIdEnd || ucHour >= kHourEnd || ucMinute >= kMinSecEnd || ucSecond >= kMinSecEnd)
        return false;
    pstDate->usYear = static_cast<uint16_t>(Digits2(p + 12) * 100 + Digits2(p + 14));
    pstDate->ucMonth = static_cast<uint8_t>(ulMonth);
    pstDate->ucDay = Digits2(p + 5);
    pstDate->ucHour = ucHour;
    pstDate->ucMinute = ucMinute;
    pstDate->ucSecond = ucSecond;
    pstDate->ucWeekDay = static_cast<uint8_t>(ulWeekDay);  // as the converter of the short name writes it
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_ALPHA);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_MONTH);
    ZorAbnfTookRead(pstAbnfMsg, p + kLen - sizeof(kGmt), p + kLen);
    return true;
}

// The year, time and " GMT" of an RFC 1123 date: while bPlain, the usual form in one read that
// leaves the scanner as the steps do (the bytes before " GMT" consumed, then " GMT" read); any
// other text step by step.
[[gnu::always_inline]] inline uint32_t Rfc1123AfterMonth(HttpDecodeInfo *pstDecodeInfo,
                                                   ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate,
                                                   bool bPlain) {
    const uint32_t ulTime = bPlain ? PlainRfc1123Rest(pstAbnfMsg, pstDate) : 0;
    if (ulTime != 0) {
        const uint8_t *const pucGmt = ZorAbnfCursorPtr(pstAbnfMsg) + ulTime;
        ZorAbnfTookRead(pstAbnfMsg, pucGmt, pucGmt + sizeof(kGmt));
        return 0;
    }
    const uint32_t ulRet = HttpDecodeRFC1123Year(pstDecodeInfo, pstAbnfMsg, pstDate);
    return ulRet != 0 ? ulRet : HttpDecodeRFC1123GMT(pstDecodeInfo, pstAbnfMsg, pstDate);
}

}  // namespace

bool HttpDecodePlainDate(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    return HttpFuncTraceOff() && PlainRfc1123Date(pstDecodeInfo, pstAbnfMsg, pstDate);
}

extern "C" {

uint32_t HttpDecodeSpace(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint8_t ucChr) {
    HTTP_TRACE();
    if (ZorAbnfExpectChr(pstAbnfMsg, ucChr, ZOR_ABNF_EXACT) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        return HTTP_ERR(410);
    }
    return 0;
}

uint32_t HttpDecodeDate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    HTTP_TRACE();
    if (HttpDecodePlainDate(pstDecodeInfo, pstAbnfMsg, pstDate)) return 0;
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    uint32_t ulRet =
        GetDateTkn(pstDecodeInfo, pstAbnfMsg, HTTP_TKN_GRP_WKDAY, HTTP_MASK_TOKEN, &ulId);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get weekday token fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ERR(407);
    }
    if (ulId >= kWkDayShortFirst && ulId <= kWkDayShortLast) {
        // The usual RFC 1123 form while the steps' traces would be silent: ", DD " read here,
        // where the separator tests and the day step would leave the scanner, then the month
        // and the rest as HttpDecodeRFC1123Date reads them.
        const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
        if (HttpFuncTraceOff() && ZorAbnfLeft(pstAbnfMsg) >= 5 && p[0] == ',' &&
            PlainRfc1123Day(p + 1, &pstDate->ucDay)) {
            pstDate->ucWeekDay = static_cast<uint8_t>(ulId);  // as its converter writes it
            ZorAbnfTookRead(pstAbnfMsg, p + 5, p + 5);
            ulRet = GetMonth(pstDecodeInfo, pstAbnfMsg, pstDate);
            if (ulRet == 0) ulRet = Rfc1123AfterMonth(pstDecodeInfo, pstAbnfMsg, pstDate, true);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Decode rfc1123-time fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            }
            return ulRet;
        }
        if (ZorAbnfTryExpectChr(pstAbnfMsg, ' ', ZOR_ABNF_EXACT) == ZOR_ABNF_OK) {
            ulRet = HttpDecodeASCTIMEDate(pstDecodeInfo, pstAbnfMsg, ulId, pstDate);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Decode asc-time fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            }
            return ulRet;
        }
        if (ZorAbnfTryExpectChr(pstAbnfMsg, ',', ZOR_ABNF_EXACT) == ZOR_ABNF_OK) {
            ulRet = HttpDecodeRFC1123Date(pstDecodeInfo, pstAbnfMsg, ulId, pstDate);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] Decode rfc1123-time fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            }
            return ulRet;
        }
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Invalid date. FUNC: %s ");
        return HTTP_ERR(416);
    }
    if (ulId >= kWkDayLongFirst && ulId <= kWkDayLongLast) {
        ulRet = HttpDecodeRFC850Date(pstDecodeInfo, pstAbnfMsg, ulId, pstDate);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode rfc850-time fail. FUNC: %s  ExtInfo: Ret=0x%X", ulRet);
        }
        return ulRet;
    }
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_NOTICE("[HTTP] Get weekday token fail, invalid token. FUNC: %s ");
    return HTTP_ERR(416);
}

// ---- RFC 1123: wkday "," SP day SP month SP year SP time SP "GMT" ----

uint32_t HttpDecodeRFC1123Date(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               uint32_t ulWkDayId, HttpDate *pstDate) {
    HTTP_TRACE();
    uint32_t ulRet = HttpCodecConvWkDay(ulWkDayId, pstDate);
    if (ulRet != 0) return ulRet;
    // The usual form is read in fewer steps while the steps' traces would be silent: the same
    // fields, the same month read, and the scanner left where the steps leave it. Any other
    // text goes the step-by-step way from where the short path stopped.
    const bool bPlain = HttpFuncTraceOff();
    if (bPlain && ZorAbnfLeft(pstAbnfMsg) >= 4 &&
        PlainRfc1123Day(ZorAbnfCursorPtr(pstAbnfMsg), &pstDate->ucDay)) {
        (void)ZorAbnfConsume(pstAbnfMsg, 4);
        ulRet = GetMonth(pstDecodeInfo, pstAbnfMsg, pstDate);
    } else {
        ulRet = HttpDecodeRFC1123Day(pstDecodeInfo, pstAbnfMsg, pstDate);
        if (ulRet == 0) ulRet = HttpDecodeRFC1123Month(pstDecodeInfo, pstAbnfMsg, pstDate);
    }
    if (ulRet != 0) return ulRet;
    return Rfc1123AfterMonth(pstDecodeInfo, pstAbnfMsg, pstDate, bPlain);
}

uint32_t HttpDecodeRFC1123Day(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpDate *pstDate) {
    HTTP_TRACE();
    return SepThenNumber(pstDecodeInfo, pstAbnfMsg, ' ', &pstDate->ucDay, __func__,
                         "[HTTP] Expect 1st SP failed when decoding rfc1123. FUNC: %s ", 417,
                         "[HTTP] Get day failed when decoding rfc1123. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpDecodeRFC1123Month(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpDate *pstDate) {
    HTTP_TRACE();
    const uint32_t ulRet = ExpectSep(pstDecodeInfo, pstAbnfMsg, ' ', __func__,
                                     "[HTTP] Expect 2st SP failed when decoding rfc1123. FUNC: %s ");
    return (ulRet != 0) ? ulRet : GetMonth(pstDecodeInfo, pstAbnfMsg, pstDate);
}

uint32_t HttpDecodeRFC1123Year(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpDate *pstDate) {
    HTTP_TRACE();
    return SepThenNumber(
        pstDecodeInfo, pstAbnfMsg, ' ', &pstDate->usYear, __func__,
        "[HTTP] Expect 3rd SP failed when decoding rfc1123. FUNC: %s ", 418,
        "[HTTP] Get year failed when decoding rfc1123. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpDecodeRFC1123GMT(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpDate *pstDate) {
    HTTP_TRACE();
    static constexpr TimeGmtTexts kTexts = {
        "[HTTP] Expect 4th SP failed when decoding rfc1123. FUNC: %s ",
        "[HTTP] Decode time failed. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Expect ' GMT' failed when decoding rfc1123. FUNC: %s ExtInfo: Ret=0x%X"};
    return TimeThenGmt(pstDecodeInfo, pstAbnfMsg, pstDate, __func__, kTexts);
}

// ---- RFC 850: weekday "," SP day "-" month "-" 2DIGIT SP time SP "GMT" ----

uint32_t HttpDecodeRFC850Date(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              uint32_t ulWkDayId, HttpDate *pstDate) {
    HTTP_TRACE();
    uint32_t ulRet = HttpCodecConvWeekDay(ulWkDayId, pstDate);
    if (ulRet == 0) ulRet = HttpDecodeRFC850GetDate(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet == 0) ulRet = HttpDecodeRFC850GetMonth(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet == 0) ulRet = HttpDecodeRFC850GetYear(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet == 0) ulRet = HttpDecodeRFC850GetTime(pstDecodeInfo, pstAbnfMsg, pstDate);
    return ulRet;
}

uint32_t HttpDecodeRFC850GetDate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpDate *pstDate) {
    HTTP_TRACE();
    const uint32_t ulRet =
        ExpectSep(pstDecodeInfo, pstAbnfMsg, ',', __func__,
                  "[HTTP] Expect COMMA failed when decoding rfc850. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return SepThenNumber(
        pstDecodeInfo, pstAbnfMsg, ' ', &pstDate->ucDay, __func__,
        "[HTTP] Expect 1st SP failed when decoding rfc850. FUNC: %s ExtInfo: Ret=0x%X", 417,
        "[HTTP] Get day failed when decoding rfc850. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpDecodeRFC850GetMonth(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpDate *pstDate) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeSpace(pstDecodeInfo, pstAbnfMsg, '-');  // no text of its own
    if (ulRet != 0) return ulRet;
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    ulRet = GetDateTkn(pstDecodeInfo, pstAbnfMsg, HTTP_TKN_GRP_MONTH, HTTP_MASK_ALPHA, &ulId);
    if (ulRet != ZOR_ABNF_OK || ulId >= kMonthIdEnd) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get month token fail. FUNC: %s ,ExtInfo : ulTknType = %lu",
                 static_cast<unsigned long>(HTTP_TKN_GRP_MONTH));
        return HTTP_ERR(407);
    }
    pstDate->ucMonth = static_cast<uint8_t>(ulId);
    return 0;
}

uint32_t HttpDecodeRFC850GetYear(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpDate *pstDate) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeSpace(pstDecodeInfo, pstAbnfMsg, '-');
    if (ulRet != 0) return ulRet;
    uint16_t usYear = 0;
    ulRet = ZorAbnfGetUsDigit(pstAbnfMsg, &usYear);
    if (ulRet != ZOR_ABNF_OK || usYear > kRfc850YearMax) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2,
                 "[HTTP] Get year failed when decoding rfc850. FUNC: %s ExtInfo: Ret=0x%X year=%lu",
                 ulRet, static_cast<unsigned long>(usYear));
        return HTTP_ERR(418);
    }
    pstDate->usYear = usYear;
    return 0;
}

uint32_t HttpDecodeRFC850GetTime(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpDate *pstDate) {
    HTTP_TRACE();
    static constexpr TimeGmtTexts kTexts = {
        "[HTTP] Expect 4th SP failed when decoding rfc850. FUNC: %s ExtInfo: Ret=0x%X",
        " [HTTP] Decode time failed. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Expect ' GMT' failed when decoding rfc850. FUNC: %s ExtInfo: Ret=0x%X"};
    return TimeThenGmt(pstDecodeInfo, pstAbnfMsg, pstDate, __func__, kTexts);
}

// ---- asctime: wkday SP month SP ( 2DIGIT | ( SP 1DIGIT ) ) SP time SP 4DIGIT ----

uint32_t HttpDecodeASCTIMEDate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               uint32_t ulWkDayId, HttpDate *pstDate) {
    HTTP_TRACE();
    uint32_t ulRet = HttpCodecConvWkDay(ulWkDayId, pstDate);
    if (ulRet == 0) ulRet = GetMonth(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet == 0) {
        ulRet = ExpectSep(pstDecodeInfo, pstAbnfMsg, ' ', __func__,
                          "[HTTP] Expect 2nd SP failed when decoding asctime. FUNC: %s ");
    }
    if (ulRet != 0) return ulRet;
    const bool bPadded = ZorAbnfTryExpectChr(pstAbnfMsg, ' ', ZOR_ABNF_EXACT) == ZOR_ABNF_OK;
    if (ZorAbnfGetUcDigit(pstAbnfMsg, &pstDate->ucDay) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get day failed when decoding asctime. FUNC: %s ");
        return HTTP_ERR(417);
    }
    if (!bPadded && pstDate->ucDay < kAscDayTwoDigits) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Invalid day. FUNC: %s ");
        return HTTP_ERR(416);
    }
    ulRet = ExpectSep(pstDecodeInfo, pstAbnfMsg, ' ', __func__,
                      "[HTTP] Expect 3st SP failed when decoding asctime. FUNC: %s ");
    if (ulRet != 0) return ulRet;
    ulRet = HttpDecodeTime(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode time failed when decoding asctime. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    return SepThenNumber(pstDecodeInfo, pstAbnfMsg, ' ', &pstDate->usYear, __func__,
                         "[HTTP] Expect 4th SP failed when decoding asctime. FUNC: %s ", 418,
                         "[HTTP] Get year failed when decoding asctime. FUNC: %s ");
}

// ---- time: 2DIGIT ":" 2DIGIT ":" 2DIGIT ----

uint32_t HttpDecodeTime(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    HTTP_TRACE();
    for (const TimeField &stField : kTimeFields) {
        if (stField.pcColonFmt != nullptr) {
            const uint32_t ulRet =
                ExpectSep(pstDecodeInfo, pstAbnfMsg, ':', __func__, stField.pcColonFmt);
            if (ulRet != 0) return ulRet;
        }
        uint8_t ucValue = 0;
        if (ZorAbnfGetUcDigit(pstAbnfMsg, &ucValue) != ZOR_ABNF_OK || ucValue >= stField.ucEnd) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG(2, stField.pcFieldFmt, static_cast<unsigned long>(ucValue));
            return HTTP_ERR(435);
        }
        pstDate->*stField.pField = ucValue;
    }
    return 0;
}

}  // extern "C"
