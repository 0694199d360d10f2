// Date arithmetic of the cache on HttpDate values: comparison, seconds of the year, the
// difference of two dates at most one calendar year apart, and the host's time of day.
#include "cache_internal.h"
#include "diag.h"

// Compares and subtracts calendar dates without a general calendar. A date becomes seconds since
// the start of its own year, and a difference across New Year is mended by adding the length of
// the earlier year. Two wrappers turn failures into plain seconds: HttpCacheSecondsSince gives 0,
// while HttpCacheAgeSince gives the maximum for dates too far back. The year kCacheNoYear marks a
// date that is not set, and HttpCacheGetNow leaves it behind on failure.
HTTP_SOURCE_FILE(22, HTTP_LOGMOD_CACHE)

namespace {

constexpr uint32_t kYearSec = 31536000u;
constexpr uint32_t kLeapYearSec = 31622400u;

// By the Gregorian rule 2000 and 2024 are leap years, 1900 is not.
bool IsLeap(uint32_t ulYear) { return (ulYear % 400 == 0) || (ulYear % 4 == 0 && ulYear % 100 != 0); }

// Days before each month, February's length F added from March on: rows 0 and 13 fail.
struct MonthRow {
    int32_t iDays;   // -1: invalid month
    uint32_t bAddF;  // 1 when February lies before the month
};
// March is 31 + F, so 59 or 60 days; December is 306 + F, so 334 or 335.
constexpr MonthRow g_httpUpdateDayCntCallBackSt[14] = {
    {-1, 0}, {0, 0},    {31, 0},   {31, 1},   {62, 1},   {92, 1},   {123, 1},
    {153, 1}, {184, 1}, {215, 1}, {245, 1}, {276, 1}, {306, 1}, {-1, 0},
};

bool Valid(const HttpDate *pstDate) { return pstDate != nullptr && pstDate->usYear != kCacheNoYear; }

}  // namespace

extern "C" {

// Gives -1, 0 or 1, or 0x7FFFFFFF if either date is null or has no year. The return value is 0 in
// each case, so callers must look at *piResult.
uint32_t HttpCacheCmpDateTime(const HttpDate *pstA, const HttpDate *pstB, int32_t *piResult) {
    HTTP_TRACE();
    if (!Valid(pstA) || !Valid(pstB)) {
        *piResult = 0x7FFFFFFF;
        return 0;
    }
    const uint32_t a[6] = {pstA->usYear, pstA->ucMonth, pstA->ucDay, pstA->ucHour, pstA->ucMinute,
                           pstA->ucSecond};
    const uint32_t b[6] = {pstB->usYear, pstB->ucMonth, pstB->ucDay, pstB->ucHour, pstB->ucMinute,
                           pstB->ucSecond};
    *piResult = 0;
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i]) {
            *piResult = a[i] < b[i] ? -1 : 1;
            break;
        }
    }
    return 0;
}

// For 1 March 2024, 00:00:10, the days before are 31 + 29 = 60, giving 60 * 86400 + 10 = 5184010.
uint32_t HttpCacheDateGetSec(const HttpDate *pstDate, uint32_t *pulSec) {
    HTTP_TRACE();
    *pulSec = 0;
    // Keeps the month inside the 14 rows; months 0 and 13 have rows but fail on their -1.
    if (pstDate->ucMonth > 13) return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    const MonthRow &stRow = g_httpUpdateDayCntCallBackSt[pstDate->ucMonth];
    if (stRow.iDays < 0) return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    const uint32_t ulF = IsLeap(pstDate->usYear) ? 29 : 28;
    const uint32_t ulDays = static_cast<uint32_t>(stRow.iDays) + (stRow.bAddF != 0 ? ulF : 0);
    // Day, hour, minute and second are taken as they are: at most 255 each, the sum fits.
    *pulSec = 86400u * (ulDays + pstDate->ucDay - 1u) + 3600u * pstDate->ucHour +
              60u * pstDate->ucMinute + pstDate->ucSecond;
    return 0;
}

// From 31 December 2023, 23:59:50 (31535990) to 1 January 2024, 00:00:10 (10), A gains the
// 31536000 s of 2023 and the difference is 20.
void HttpCacheDateTimeGetYearSec(const HttpDate *pstA, const HttpDate *pstB, int32_t iYearDiff,
                                 uint32_t *pulSecA, uint32_t *pulSecB) {
    if (iYearDiff == 1)
        *pulSecA += IsLeap(pstB->usYear) ? kLeapYearSec : kYearSec;
    else if (iYearDiff == -1)
        *pulSecB += IsLeap(pstA->usYear) ? kLeapYearSec : kYearSec;
}

uint32_t HttpCacheDateTimeMinus(const HttpDate *pstA, const HttpDate *pstB, int32_t *piDiff) {
    HTTP_TRACE();
    if (!Valid(pstA) || !Valid(pstB)) {
        *piDiff = 0;
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    const int32_t iYearDiff = static_cast<int32_t>(pstA->usYear) - static_cast<int32_t>(pstB->usYear);
    // With at most one year between the dates the result stays below two years of seconds and fits
    // in 32 signed bits.
    if (iYearDiff < -1 || iYearDiff > 1) {
        *piDiff = 0;
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    uint32_t ulSecA = 0;
    uint32_t ulSecB = 0;
    uint32_t ulRet = HttpCacheDateGetSec(pstA, &ulSecA);
    if (ulRet == 0) ulRet = HttpCacheDateGetSec(pstB, &ulSecB);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Calc Sec Failed FUNC: %s ExtInfo: retVal =  0x%x", ulRet);
        return ulRet;
    }
    HttpCacheDateTimeGetYearSec(pstA, pstB, iYearDiff, &ulSecA, &ulSecB);
    *piDiff = static_cast<int32_t>(static_cast<int64_t>(ulSecA) - static_cast<int64_t>(ulSecB));
    return 0;
}

// Suits lifetimes: an unknown, negative or too distant difference becomes 0, which makes a
// response stale sooner.
uint32_t HttpCacheSecondsSince(const HttpDate *pstNow, const HttpDate *pstDate) {
    int32_t iDiff = 0;
    if (!Valid(pstDate) || HttpCacheDateTimeMinus(pstNow, pstDate, &iDiff) != 0 || iDiff < 0)
        return 0;
    return static_cast<uint32_t>(iDiff);
}

uint64_t HttpCacheAgeSince(const HttpDate *pstNow, const HttpDate *pstDate) {
    int32_t iDiff = 0;
    if (!Valid(pstNow) || !Valid(pstDate)) return 0;
    // A date later than now gives age 0.
    if (HttpCacheDateTimeMinus(pstNow, pstDate, &iDiff) == 0) return iDiff < 0 ? 0 : static_cast<uint32_t>(iDiff);
    // Years before now: the age is beyond any lifetime, never none.
    int32_t iCmp = 0;
    (void)HttpCacheCmpDateTime(pstNow, pstDate, &iCmp);
    return iCmp == 1 ? kCacheAgeMax : 0;
}

uint32_t HttpCacheGetNow(HttpDate *pstNow) {
    pstNow->usYear = kCacheNoYear;
    HttpSspGetSysTimeFunc pfnTime = g_httpSmpSspInfo.pfnGetSysTime;
    if (pfnTime == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    const uint32_t ulRet = pfnTime(pstNow);
    // The callback may have filled in part of the date before failing; the marker makes the date
    // helpers reject it.
    if (ulRet != 0) pstNow->usYear = kCacheNoYear;
    return ulRet;
}

}  // extern "C"
