// HTTP-date in the RFC 1123 layout: weekday ", " DD SP month SP year SP HH:MM:SS " GMT".
#include "enc_date.h"

#include "diag.h"

// Writes a date record as HTTP-date text, by one of two routes that must give the same bytes.
// PlaceDateAtOnce checks the fields first and fills a single reservation, or declines without
// writing anything. EncodeDateInSteps appends piece by piece and gives each failure its own log
// and code, at the price of leaving a partial date in the buffer when it fails. Both widen a short
// year in the caller's record, so the record is an output as well. A change to the layout or the
// ranges has to be made in both routes.
HTTP_SOURCE_FILE(96, HTTP_LOGMOD_CODEC)

namespace {

// Failure texts of one two-digit field.
struct TwoDigitTexts {
    // Both texts are format strings that take the function name and then the result code.
    const char *pcZeroFailed;   // the leading "0"
    const char *pcDigitFailed;  // the digits
};

// A leading "0" below 10, then the number in decimal: two digits for 0 to 99 (more above).
uint32_t AddTwoDigits(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint8_t ucValue,
                      const TwoDigitTexts &stTexts, const char *pcFuncName) {
    // HttpEncodeAddUcDigit does not pad, so the zero is added here: 7 becomes "0" then "7", 0
    // becomes "00", and 10 goes straight to the digits.
    if (ucValue <= 9) {
        const uint32_t ulZero = HttpEncodeAddChr(pstAbnfMsg, '0');
        if (ulZero != 0) {
            HTTP_LOG_AS(2, pcFuncName, stTexts.pcZeroFailed, ulZero);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
        }
    }
    const uint32_t ulRet = HttpEncodeAddUcDigit(pstAbnfMsg, ucValue);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFuncName, stTexts.pcDigitFailed, ulRet);
        // The digits fail with a different kind than the leading zero, so the code alone tells
        // which append was refused.
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_DATE_NUM);
    }
    return 0;
}

// One time field below ulLimit, as two digits, then ':' when pcColonFailed is given.
uint32_t AddTimeField(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint8_t ucValue,
                      uint8_t ucLimit, const char *pcRangeFailed, const TwoDigitTexts &stTexts,
                      const char *pcColonFailed, const char *pcFuncName) {
    // The limit is exclusive and is tested before this field writes anything: with a limit of 24,
    // hour 23 passes and 24 is refused.
    if (ucValue >= ucLimit) {
        HTTP_LOG_AS(2, pcFuncName, pcRangeFailed, static_cast<unsigned long>(ucValue));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_TIME);
    }
    uint32_t ulRet = AddTwoDigits(pstEncodeState, pstAbnfMsg, ucValue, stTexts, pcFuncName);
    if (ulRet != 0) return ulRet;
    // A null text doubles as the switch for "no colon", which is how the last time field ends
    // without one.
    if (pcColonFailed == nullptr) return 0;
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ':');
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFuncName, pcColonFailed, ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    return 0;
}

// One SP after a date field.
uint32_t AddSp(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const char *pcFailed,
               const char *pcFuncName) {
    const uint32_t ulRet = HttpEncodeAddChr(pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFuncName, pcFailed, ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    return 0;
}

// A row text of a keyword group.
uint32_t AddTknText(ZorAbnfMsg *pstAbnfMsg, const HttpTknRow *pstRow) {
    // The length comes from the row, so the text is not searched for its end.
    return HttpEncodeAddRun(pstAbnfMsg, pstRow->pcTknStr, pstRow->ulTknLen);
}

// HttpEncodeDate field by field: a field out of range is refused, and an append the buffer
// refuses fails, after the fields before it were written, each logged and coded at its own step
// (logs under the writer's name). Taken whenever the date is not written at once.
[[gnu::cold, gnu::noinline]] uint32_t EncodeDateInSteps(HttpEncodeState *pstEncodeState,
                                                       ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    // Given to the logs in place of __func__, which would show this helper's name.
    static constexpr const char *kFunc = "HttpEncodeDate";
    // Weekdays 8 to 14 are the same days by their long names; only the short names are written.
    const uint32_t ulDay = pstDate->ucWeekDay > 7 ? pstDate->ucWeekDay - 7u : pstDate->ucWeekDay;
    // The range test uses the raw weekday, not ulDay. Value 9 is looked up as 2, while 15 would
    // turn into 8 and is stopped here, as is 0.
    const HttpTknRow *pstRow = (pstDate->ucWeekDay >= 1 && pstDate->ucWeekDay <= 14)
                                   ? HttpCodecGetTknRow(HTTP_TKN_GRP_WKDAY, ulDay)
                                   : nullptr;
    // A null row stands for both a weekday out of range and a number the keyword table has no row
    // for; either way nothing has been written yet.
    if (pstRow == nullptr) {
        HTTP_LOG_AS(2, kFunc, "[HTTP] Invalid date. FUNC: %s ExtInfo: Ret=0x%X", HTTP_ENC_KIND_BAD_DATE);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DATE);
    }
    uint32_t ulRet = AddTknText(pstAbnfMsg, pstRow);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, kFunc, "[HTTP] Add Weekday failed when encoding Http-date. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ',');
    if (ulRet != 0) {
        HTTP_LOG_AS(2, kFunc, "[HTTP] Add ',' after weekday failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    ulRet = AddSp(pstEncodeState, pstAbnfMsg,
                  "[HTTP] Add SP after weekday failed.FUNC: %s ExtInfo: Ret=0x%X", kFunc);
    if (ulRet != 0) return ulRet;
    // Writes day, month and year with the spaces between them. Its code is already set and
    // recorded at the failing step, so it is returned unchanged and just logged once more at this
    // level.
    ulRet = HttpEncodeDateDetail(pstEncodeState, pstAbnfMsg, pstDate);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, kFunc, "[HTTP] Encode date detail failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    ulRet = AddSp(pstEncodeState, pstAbnfMsg, "[HTTP] Add SP after year failed.FUNC: %s ExtInfo: Ret=0x%X",
                  kFunc);
    if (ulRet != 0) return ulRet;
    // Must follow the space above, since the time fields bring their own colons but no space in
    // front.
    ulRet = HttpEncodeDateTime(pstEncodeState, pstAbnfMsg, pstDate);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, kFunc, "[HTTP] Encode time failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // The space in front is part of the text, so no AddSp is called after the seconds.
    ulRet = HttpEncodeAddRun(pstAbnfMsg, " GMT", 4);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, kFunc, "[HTTP] Add 'GMT' failed when encoding Http-date. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

// "00" to "99".
struct TwoDigitTable {
    // Two ASCII digits per number, with no terminating zero, so an entry is copied by length and
    // is not usable as a C string.
    uint8_t auc[100][2];
};
// Tens digit first, then units: 47 gives '4' and '7'. Being constexpr, it can fill the table at
// compile time.
constexpr TwoDigitTable MakeTwoDigitTable() {
    TwoDigitTable t = {};
    for (uint32_t v = 0; v < 100; ++v) {
        t.auc[v][0] = static_cast<uint8_t>('0' + v / 10);
        t.auc[v][1] = static_cast<uint8_t>('0' + v % 10);
    }
    return t;
}
// An index must stay below 100. The users keep to that through range checks made before the
// lookup.
constexpr TwoDigitTable kTwoDigits = MakeTwoDigitTable();

// The whole date in one reservation of the buffer when no trace is on (none of the steps'
// traces would be seen), every field is in the range the layout takes (a day of two digits) and
// the buffer's straight path holds it; the year is widened in the record as the steps do. false:
// nothing written, the steps write the date.
[[gnu::always_inline]] inline bool PlaceDateAtOnce(ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    // A message that is null or not in write mode is left to the steps as well, and so is the
    // reporting of whatever fails there.
    if (HttpEncodeTraceOn() || pstAbnfMsg == nullptr || pstAbnfMsg->ucMode != ZOR_ABNF_MODE_WRITE)
        return false;
    const HttpDate &d = *pstDate;
    // Checked before anything is written, because a false return promises an untouched buffer and
    // record. The day's limit of 99 is the reach of the two-digit table; the steps would write a
    // larger day with three digits.
    if (d.ucWeekDay < 1 || d.ucWeekDay > 14 || d.ucMonth < 1 || d.ucMonth > 12 || d.ucDay > 99 ||
        d.ucHour >= 24 || d.ucMinute >= 60 || d.ucSecond >= 60)
        return false;
    // Weekdays 8 to 14 are the same days by their long names; only the short names are written.
    const uint32_t ulDay = d.ucWeekDay > 7 ? d.ucWeekDay - 7u : d.ucWeekDay;
    const HttpTknRow *pstWkday = HttpCodecFindTknRow(HTTP_TKN_GRP_WKDAY, ulDay);
    const HttpTknRow *pstMonth = HttpCodecFindTknRow(HTTP_TKN_GRP_MONTH, d.ucMonth);
    // Names longer than 16 bytes are turned away here because the Name helper below copies no more
    // than that.
    if (pstWkday == nullptr || pstMonth == nullptr || pstWkday->ulTknLen > 16 ||
        pstMonth->ulTknLen > 16)
        return false;
    // Widened in a local copy. The record must not change while this function can still return
    // false.
    uint16_t usYear = d.usYear;
    // The split is at 50: 49 becomes 2049, 50 becomes 1950 and 99 becomes 1999, while 100 and
    // above stay as they are.
    if (usYear <= 49) {
        usYear = static_cast<uint16_t>(usYear + 2000);
    } else if (usYear <= 99) {
        usYear = static_cast<uint16_t>(usYear + 1900);
    }
    uint8_t aucYear[5];  // 65535 has five digits
    uint32_t ulAt = sizeof aucYear;
    // The usual case, done as two table pairs: 1994 gives "19" and "94" in aucYear[1] to
    // aucYear[4], with ulAt at 1.
    if (usYear >= 1000 && usYear <= 9999) {
        ulAt -= 4;
        __builtin_memcpy(aucYear + ulAt, kTwoDigits.auc[usYear / 100], 2);
        __builtin_memcpy(aucYear + ulAt + 2, kTwoDigits.auc[usYear % 100], 2);
    } else {
        // Other lengths are filled from the end backwards: 100 stores '0', '0', '1', leaving ulAt
        // at 2 and a length of 3. The test comes after the store, so the leading digit is written
        // before the loop ends.
        for (uint32_t v = usYear;; v /= 10) {
            aucYear[--ulAt] = static_cast<uint8_t>('0' + v % 10);
            if (v < 10) break;
        }
    }
    const uint32_t ulYearLen = static_cast<uint32_t>(sizeof aucYear) - ulAt;
    // weekday ", " DD SP month SP year SP HH ":" MM ":" SS " GMT"
    const uint32_t ulLen = pstWkday->ulTknLen + 2 + 2 + 1 + pstMonth->ulTknLen + 1 + ulYearLen + 1 +
                           8 + 4;
    // ulLen has to equal exactly what is written below: with three-letter names and a four-digit
    // year it is 3+2+2+1+3+1+4+1+8+4 = 29. A null result means the straight path cannot take that
    // many bytes, and the steps take over.
    uint8_t *p = ZorDbufFastRoom(ZorAbnfGetDbuf(pstAbnfMsg), ulLen);
    if (__builtin_expect(p == nullptr, 0)) return false;
    // The helpers capture p by reference, so each call moves the same write position on and the
    // calls must stand in output order.
    const auto Text = [&p](const void *pvData, uint32_t ulTextLen) {
        __builtin_memcpy(p, pvData, ulTextLen);
        p += ulTextLen;
    };
    const auto Name = [&p](const HttpTknRow *pstRow) {  // up to 16 bytes, no library call
        (void)HttpEncodeScanRun<true>(p, reinterpret_cast<const uint8_t *>(pstRow->pcTknStr),
                                      pstRow->ulTknLen, 0);
        p += pstRow->ulTknLen;
    };
    // Does no check of its own; it relies on the field ranges tested at the top.
    const auto Two = [&Text](uint8_t ucValue) { Text(kTwoDigits.auc[ucValue], 2); };
    Name(pstWkday);
    Text(", ", 2);
    Two(d.ucDay);
    *p++ = ' ';
    Name(pstMonth);
    *p++ = ' ';
    Text(aucYear + ulAt, ulYearLen);
    *p++ = ' ';
    Two(d.ucHour);
    *p++ = ':';
    Two(d.ucMinute);
    *p++ = ':';
    Two(d.ucSecond);
    Text(" GMT", 4);
    // Stored only now, when no return of false can follow.
    pstDate->usYear = usYear;
    // Commits the length that was reserved, which is also how far p has moved. If a piece is added
    // above, ulLen must grow with it.
    ZorDbufFastCommit(ZorAbnfGetDbuf(pstAbnfMsg), ulLen);
    return true;
}

}  // namespace

extern "C" {

uint32_t HttpCheckDateAndAddMonth(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpDate *pstDate) {
    HTTP_TRACE();
    // The month is tested before the lookup, so 0 and 13 become a null row and share the failure
    // below with a number the table lacks. By then the weekday and the day are already in the
    // buffer.
    const HttpTknRow *pstRow = (pstDate->ucMonth >= 1 && pstDate->ucMonth <= 12)
                                   ? HttpCodecGetTknRow(HTTP_TKN_GRP_MONTH, pstDate->ucMonth)
                                   : nullptr;
    if (pstRow == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid date. FUNC: %s, ExtInfo: Ret=0x%X", HTTP_ENC_KIND_BAD_DATE);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DATE);
    }
    const uint32_t ulRet = AddTknText(pstAbnfMsg, pstRow);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add month failed when encoding Http-date. FUNC: %s, ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

uint32_t HttpEncodeDateDetail(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              HttpDate *pstDate) {
    HTTP_TRACE();
    static constexpr TwoDigitTexts kDay = {"[HTTP] Add '0' before day failed.FUNC: %s ExtInfo: Ret=0x%X",
                                           "[HTTP] Add day failed. FUNC: %s, ExtInfo: Ret=0x%X"};
    // Passing __func__ makes the shared helper log under this function's name.
    uint32_t ulRet = AddTwoDigits(pstEncodeState, pstAbnfMsg, pstDate->ucDay, kDay, __func__);
    if (ulRet != 0) return ulRet;
    ulRet = AddSp(pstEncodeState, pstAbnfMsg, "[HTTP] Add SP after day failed.FUNC: %s ExtInfo: Ret=0x%X",
                  __func__);
    if (ulRet != 0) return ulRet;
    // A failure here has been logged and coded by the callee, so it is passed up without another
    // log.
    ulRet = HttpCheckDateAndAddMonth(pstEncodeState, pstAbnfMsg, pstDate);
    if (ulRet != 0) return ulRet;
    ulRet = AddSp(pstEncodeState, pstAbnfMsg,
                  "[HTTP] Add SP after month failed.FUNC: %s ExtInfo: Ret=0x%X", __func__);
    if (ulRet != 0) return ulRet;
    // A two-digit year (RFC 850) is widened, in the caller's record too.
    if (pstDate->usYear <= 49) {
        pstDate->usYear = static_cast<uint16_t>(pstDate->usYear + 2000);
    } else if (pstDate->usYear <= 99) {
        pstDate->usYear = static_cast<uint16_t>(pstDate->usYear + 1900);
    }
    // Reads the year back from the record after the widening: 94 is written as "1994". The record
    // keeps the widened year even if this append fails, unlike the route that writes the date at
    // once.
    ulRet = HttpEncodeAddUsDigit(pstAbnfMsg, pstDate->usYear);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add year failed. FUNC: %s, ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM);
    }
    return 0;
}

uint32_t HttpEncodeDateTimeAppendHour(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const HttpDate *pstDate) {
    HTTP_TRACE();
    static constexpr TwoDigitTexts kHour = {
        "[HTTP] Add '0' before hour failed.FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add hour failed. FUNC: %s ExtInfo: Ret=0x%X"};
    // Accepts 0 to 23 and, with a colon text given, ends in ':'. Hour 8 comes out as "08:".
    return AddTimeField(pstEncodeState, pstAbnfMsg, pstDate->ucHour, 24,
                        "[HTTP] Invalid hour value. FUNC: %s ExtInfo: hour=%lu", kHour,
                        "[HTTP] Add colon after hour failed.FUNC: %s ExtInfo: Ret=0x%X", __func__);
}

uint32_t HttpEncodeDateTimeAppendMin(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                     const HttpDate *pstDate) {
    HTTP_TRACE();
    static constexpr TwoDigitTexts kMinute = {
        "[HTTP] Add '0' before minute failed.FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add minute failed. FUNC: %s ExtInfo: Ret=0x%X"};
    // Accepts 0 to 59 and ends in ':' like the hour, so the seconds can follow directly.
    return AddTimeField(pstEncodeState, pstAbnfMsg, pstDate->ucMinute, 60,
                        "[HTTP] Invalid minute value. FUNC: %s ExtInfo: minute=%lu", kMinute,
                        "[HTTP] Add colon after minute failed.FUNC: %s ExtInfo: Ret=0x%X", __func__);
}

uint32_t HttpEncodeDateTimeAppendSec(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                     const HttpDate *pstDate) {
    HTTP_TRACE();
    static constexpr TwoDigitTexts kSecond = {
        "[HTTP] Add '0' before second failed.FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add second failed. FUNC: %s ExtInfo: Ret=0x%X"};
    // The null argument leaves out the colon, as the seconds end the time. The limit of 60 also
    // refuses a leap second written as 60.
    return AddTimeField(pstEncodeState, pstAbnfMsg, pstDate->ucSecond, 60,
                        "[HTTP] Invalid second value. FUNC: %s ExtInfo: second=%lu", kSecond, nullptr,
                        __func__);
}

uint32_t HttpEncodeDateTime(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const HttpDate *pstDate) {
    HTTP_TRACE();
    // The calls stand in output order and stop at the first failure, so a bad minute leaves the
    // hour and its colon in the buffer.
    uint32_t ulRet = HttpEncodeDateTimeAppendHour(pstEncodeState, pstAbnfMsg, pstDate);
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeDateTimeAppendMin(pstEncodeState, pstAbnfMsg, pstDate);
    if (ulRet != 0) return ulRet;
    return HttpEncodeDateTimeAppendSec(pstEncodeState, pstAbnfMsg, pstDate);
}

uint32_t HttpEncodeDate(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, HttpDate *pstDate) {
    HTTP_TRACE();
    // Has to come first, since both routes below read through pstDate without testing it.
    if (pstDate == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDate = %p",
                 static_cast<void *>(pstDate));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // A false result is not an error in itself: with tracing on, a valid date takes the steps as
    // well and still returns 0.
    if (__builtin_expect(PlaceDateAtOnce(pstAbnfMsg, pstDate), 1)) return 0;
    return EncodeDateInSteps(pstEncodeState, pstAbnfMsg, pstDate);
}

}  // extern "C"
