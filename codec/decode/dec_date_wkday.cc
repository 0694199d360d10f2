// Weekday converters: a weekday token id (short names 1..7, long names 8..14) becomes the
// date's weekday 1 (Monday) to 7 (Sunday); ids of the other name length are refused.
#include "dec_date.h"

#include "diag.h"

// Turns a weekday token id into a day number by table lookup, storing the result in the caller's
// date. The two public entry points differ only in the table they hand to a shared helper, which
// checks the range and then calls the function in that row. A row either stores its day and
// returns 0, or returns error kind 416 and leaves the date alone. Compile-time checks at the end
// tie each row's position to its id, since the lookup goes by position.
HTTP_SOURCE_FILE(98, HTTP_LOGMOD_CODEC)

namespace {

// Only the first value is given; the rest count up from it, so Sunday comes out as 7. Reordering
// the names would change the stored day numbers.
enum : uint8_t { kMon = 1, kTue, kWed, kThu, kFri, kSat, kSun };

uint32_t SetWeekDay(HttpDate *pstDate, uint8_t ucWeekDay) {
    pstDate->ucWeekDay = ucWeekDay;
    return 0;
}

// The range check must come before the indexing: id 16 fails here with the date untouched, while
// id 15 is in range and reaches an invalid row, which gives the same 416. The pointer is called
// without a null test because the assertion below rules out null rows.
uint32_t ConvThrough(const HttpCodecConvDayRow *pstTable, uint32_t ulWkDayId, HttpDate *pstDate) {
    if (ulWkDayId >= kHttpWkDayConvRows) return HTTP_ERR(416);
    return pstTable[ulWkDayId].pfnConv(pstDate);
}

}  // namespace

extern "C" {

// Each expansion is a separate function with its own trace call. The short and long converters of
// one day store the same number, so ids 2 and 9 both end as 2.
#define HTTP_DEFINE_WEEKDAY_CONV(name, day) \
    uint32_t name(HttpDate *pstDate) {       \
        HTTP_TRACE();                        \
        return SetWeekDay(pstDate, (day));   \
    }
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvMonWkDay, kMon)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvTueWkDay, kTue)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvWedWkDay, kWed)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvThuWkDay, kThu)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvFriWkDay, kFri)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvSatWkDay, kSat)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvSunWkDay, kSun)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvMonWeekDay, kMon)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvTueWeekDay, kTue)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvWedWeekDay, kWed)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvThuWeekDay, kThu)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvFriWeekDay, kFri)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvSatWeekDay, kSat)
HTTP_DEFINE_WEEKDAY_CONV(HttpCodecConvSunWeekDay, kSun)
#undef HTTP_DEFINE_WEEKDAY_CONV

uint32_t HttpCodecConvInvalidWkDay(HttpDate *pstDate) {
    HTTP_TRACE();
    (void)pstDate;
    return HTTP_ERR(416);
}

uint32_t HttpCodecConvInvalidWeekDay(HttpDate *pstDate) {
    HTTP_TRACE();
    (void)pstDate;
    return HTTP_ERR(416);
}

// The header's extern declaration gives this table external linkage, which constexpr alone would
// not.
constexpr HttpCodecConvDayRow g_httpCodeConvWkDayCllbkFuncSt[kHttpWkDayConvRows] = {
    {0, HttpCodecConvInvalidWkDay},  {1, HttpCodecConvMonWkDay},      {2, HttpCodecConvTueWkDay},
    {3, HttpCodecConvWedWkDay},      {4, HttpCodecConvThuWkDay},      {5, HttpCodecConvFriWkDay},
    {6, HttpCodecConvSatWkDay},      {7, HttpCodecConvSunWkDay},      {8, HttpCodecConvInvalidWkDay},
    {9, HttpCodecConvInvalidWkDay},  {10, HttpCodecConvInvalidWkDay}, {11, HttpCodecConvInvalidWkDay},
    {12, HttpCodecConvInvalidWkDay}, {13, HttpCodecConvInvalidWkDay}, {14, HttpCodecConvInvalidWkDay},
    {15, HttpCodecConvInvalidWkDay},
};

// Long names sit seven rows higher: id 8 gives 1 and id 14 gives 7.
constexpr HttpCodecConvDayRow g_httpCodeConvWeekDayCllbkFuncSt[kHttpWkDayConvRows] = {
    {0, HttpCodecConvInvalidWeekDay},  {1, HttpCodecConvInvalidWeekDay},
    {2, HttpCodecConvInvalidWeekDay},  {3, HttpCodecConvInvalidWeekDay},
    {4, HttpCodecConvInvalidWeekDay},  {5, HttpCodecConvInvalidWeekDay},
    {6, HttpCodecConvInvalidWeekDay},  {7, HttpCodecConvInvalidWeekDay},
    {8, HttpCodecConvMonWeekDay},      {9, HttpCodecConvTueWeekDay},
    {10, HttpCodecConvWedWeekDay},     {11, HttpCodecConvThuWeekDay},
    {12, HttpCodecConvFriWeekDay},     {13, HttpCodecConvSatWeekDay},
    {14, HttpCodecConvSunWeekDay},     {15, HttpCodecConvInvalidWeekDay},
};

uint32_t HttpCodecConvWkDay(uint32_t ulWkDayId, HttpDate *pstDate) {
    HTTP_TRACE();
    return ConvThrough(g_httpCodeConvWkDayCllbkFuncSt, ulWkDayId, pstDate);
}

uint32_t HttpCodecConvWeekDay(uint32_t ulWkDayId, HttpDate *pstDate) {
    HTTP_TRACE();
    return ConvThrough(g_httpCodeConvWeekDayCllbkFuncSt, ulWkDayId, pstDate);
}

}  // extern "C"

namespace {
// Compares the stored id with the row position and rejects null converters. It does not look at
// which day a row yields; the last assertion pins that for short ids 1 to 7.
constexpr bool RowsIndexedById(const HttpCodecConvDayRow (&rows)[kHttpWkDayConvRows]) {
    for (uint32_t i = 0; i < kHttpWkDayConvRows; ++i) {
        if (rows[i].ulTknId != i || rows[i].pfnConv == nullptr) return false;
    }
    return true;
}
static_assert(RowsIndexedById(g_httpCodeConvWkDayCllbkFuncSt) &&
                  RowsIndexedById(g_httpCodeConvWeekDayCllbkFuncSt),
              "row i of a weekday table holds token id i");
// The date reader's short path writes the weekday of a short name itself: id k is weekday k.
static_assert(kMon == 1 && kSun == 7 && g_httpCodeConvWkDayCllbkFuncSt[1].pfnConv == HttpCodecConvMonWkDay &&
                  g_httpCodeConvWkDayCllbkFuncSt[2].pfnConv == HttpCodecConvTueWkDay &&
                  g_httpCodeConvWkDayCllbkFuncSt[3].pfnConv == HttpCodecConvWedWkDay &&
                  g_httpCodeConvWkDayCllbkFuncSt[4].pfnConv == HttpCodecConvThuWkDay &&
                  g_httpCodeConvWkDayCllbkFuncSt[5].pfnConv == HttpCodecConvFriWkDay &&
                  g_httpCodeConvWkDayCllbkFuncSt[6].pfnConv == HttpCodecConvSatWkDay &&
                  g_httpCodeConvWkDayCllbkFuncSt[7].pfnConv == HttpCodecConvSunWkDay,
              "short name id k converts to weekday k");
}  // namespace
