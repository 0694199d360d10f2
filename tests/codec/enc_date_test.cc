// HTTP-date writer: the RFC 1123 layout for short and long day names, two-digit years widened
// in the caller's record, range refusals after the fields already written, and a failure at
// every append.
#include <gtest/gtest.h>

#include <string>

#include "enc_date.h"
#include "tests/codec/enc_writer_fixture.h"

namespace {

using zortest::EncWriterTest;
using zortest::FakeHost;

constexpr uint32_t kFile = 96;

// {year, month, day, hour, minute, second, weekday}
HttpDate D(uint16_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s, uint8_t wd) {
    return HttpDate{y, mo, d, h, mi, s, wd};
}

struct DateCase {
    const char *name;
    HttpDate date;
    const char *text;
    uint16_t yearAfter;
};

class EncDateTest : public EncWriterTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(EncDateTest, Golden) {
    HttpDate d = GetParam().date;
    ASSERT_EQ(HttpEncodeDate(&st, &abnf, &d), 0u);
    EXPECT_EQ(Text(), GetParam().text);
    EXPECT_EQ(d.usYear, GetParam().yearAfter);
}

const DateCase kDates[] = {
    {"Rfc1123", D(1994, 11, 6, 8, 49, 37, 7), "Sun, 06 Nov 1994 08:49:37 GMT", 1994},
    // A long day name is written by its short name: the layout has no other.
    {"LongNameWrittenShort", D(1994, 11, 6, 8, 49, 37, 14), "Sun, 06 Nov 1994 08:49:37 GMT", 1994},
    {"Wednesday", D(2024, 1, 31, 23, 59, 59, 3), "Wed, 31 Jan 2024 23:59:59 GMT", 2024},
    {"WednesdayLong", D(2024, 1, 31, 23, 59, 59, 10), "Wed, 31 Jan 2024 23:59:59 GMT", 2024},
    {"MondayLong", D(2024, 1, 29, 0, 0, 0, 8), "Mon, 29 Jan 2024 00:00:00 GMT", 2024},
    {"Midnight", D(2000, 2, 1, 0, 0, 0, 2), "Tue, 01 Feb 2000 00:00:00 GMT", 2000},
    {"Year94", D(94, 12, 10, 1, 2, 3, 6), "Sat, 10 Dec 1994 01:02:03 GMT", 1994},
    {"Year49", D(49, 3, 1, 10, 10, 10, 1), "Mon, 01 Mar 2049 10:10:10 GMT", 2049},
    {"Year50", D(50, 3, 1, 10, 10, 10, 1), "Mon, 01 Mar 1950 10:10:10 GMT", 1950},
    {"Year0", D(0, 3, 1, 10, 10, 10, 1), "Mon, 01 Mar 2000 10:10:10 GMT", 2000},
    {"Year5", D(5, 3, 1, 10, 10, 10, 1), "Mon, 01 Mar 2005 10:10:10 GMT", 2005},
    {"Year99", D(99, 3, 1, 10, 10, 10, 1), "Mon, 01 Mar 1999 10:10:10 GMT", 1999},
    {"Year100Unchanged", D(100, 3, 1, 10, 10, 10, 1), "Mon, 01 Mar 100 10:10:10 GMT", 100},
    {"YearMax", D(65535, 3, 1, 10, 10, 10, 1), "Mon, 01 Mar 65535 10:10:10 GMT", 65535},
    {"DayZeroUnchecked", D(2001, 5, 0, 9, 9, 9, 4), "Thu, 00 May 2001 09:09:09 GMT", 2001},
    {"DayThreeDigits", D(2001, 5, 100, 9, 9, 9, 4), "Thu, 100 May 2001 09:09:09 GMT", 2001},
    {"EveryMonthLast", D(2001, 12, 25, 12, 0, 0, 2), "Tue, 25 Dec 2001 12:00:00 GMT", 2001},
};
INSTANTIATE_TEST_SUITE_P(Dates, EncDateTest, ::testing::ValuesIn(kDates),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(EncWriterTest, DateNamesFromTheTables) {
    // 8 to 14 are the same days by their long names, written by their short ones.
    const char *wk[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun",
                        "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const char *mon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (uint8_t w = 1; w <= 14; ++w) {
        Fresh();
        HttpDate d = D(2020, uint8_t((w - 1) % 12 + 1), 9, 1, 2, 3, w);
        ASSERT_EQ(HttpEncodeDate(&st, &abnf, &d), 0u);
        EXPECT_EQ(Text(), std::string(wk[w - 1]) + ", 09 " + mon[(w - 1) % 12] + " 2020 01:02:03 GMT");
    }
}

struct BadDate {
    const char *name;
    HttpDate date;
    uint32_t kind;
    const char *textBefore;
    const char *log;
};

class EncBadDateTest : public EncWriterTest, public ::testing::WithParamInterface<BadDate> {};

TEST_P(EncBadDateTest, RefusedAfterWhatWasWritten) {
    HttpDate d = GetParam().date;
    const uint32_t code = HttpEncodeDate(&st, &abnf, &d);
    EXPECT_HTTP_ERR(code, GetParam().kind, kFile);
    ExpectPosOf(code);
    EXPECT_EQ(Text(), GetParam().textBefore);
    EXPECT_TRUE(FakeHost::Get().LogContains(GetParam().log)) << GetParam().log;
}

const BadDate kBadDates[] = {
    {"Weekday0", D(2000, 1, 1, 0, 0, 0, 0), 0x1A0, "",
     "[HTTP] Invalid date. FUNC: HttpEncodeDate ExtInfo: Ret=0x1A0"},
    {"Weekday15", D(2000, 1, 1, 0, 0, 0, 15), 0x1A0, "",
     "[HTTP] Invalid date. FUNC: HttpEncodeDate ExtInfo: Ret=0x1A0"},
    {"Month0", D(2000, 0, 1, 0, 0, 0, 1), 0x1A0, "Mon, 01 ",
     "[HTTP] Invalid date. FUNC: HttpCheckDateAndAddMonth, ExtInfo: Ret=0x1A0"},
    {"Month13", D(2000, 13, 1, 0, 0, 0, 1), 0x1A0, "Mon, 01 ",
     "[HTTP] Encode date detail failed.FUNC: HttpEncodeDate ExtInfo: Ret=0x"},
    {"Hour24", D(2000, 1, 1, 24, 0, 0, 1), 0x1B3, "Mon, 01 Jan 2000 ",
     "[HTTP] Invalid hour value. FUNC: HttpEncodeDateTimeAppendHour ExtInfo: hour=24"},
    {"Minute60", D(2000, 1, 1, 23, 60, 0, 1), 0x1B3, "Mon, 01 Jan 2000 23:",
     "[HTTP] Invalid minute value. FUNC: HttpEncodeDateTimeAppendMin ExtInfo: minute=60"},
    {"LeapSecond", D(2000, 1, 1, 23, 59, 60, 1), 0x1B3, "Mon, 01 Jan 2000 23:59:",
     "[HTTP] Invalid second value. FUNC: HttpEncodeDateTimeAppendSec ExtInfo: second=60"},
    {"Second255", D(2000, 1, 1, 23, 59, 255, 1), 0x1B3, "Mon, 01 Jan 2000 23:59:",
     "[HTTP] Encode time failed.FUNC: HttpEncodeDate ExtInfo: Ret=0x"},
};
INSTANTIATE_TEST_SUITE_P(Dates, EncBadDateTest, ::testing::ValuesIn(kBadDates),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(EncWriterTest, MissingDateAndWidenedYearThatStaysAfterAFailure) {
    const uint32_t code = HttpEncodeDate(&st, &abnf, nullptr);
    EXPECT_HTTP_ERR(code, 0x191, kFile);
    ExpectPosOf(code);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid parameter FUNC: HttpEncodeDate ExtInfo: pstDate = (nil)"));

    Fresh();
    HttpDate d = D(70, 1, 1, 99, 0, 0, 4);
    EXPECT_HTTP_ERR(HttpEncodeDate(&st, &abnf, &d), 0x1B3, kFile);
    EXPECT_EQ(d.usYear, 1970);
}

TEST_F(EncWriterTest, EveryAppendOfADateCanFail) {
    // Hour 8 and second 7 take a leading "0"; minute 49 does not.
    const HttpDate start = D(94, 11, 6, 8, 49, 7, 7);
    HttpDate d = start;
    const auto f = SweepAppends(
        [&] {
            d = start;
            return HttpEncodeDate(&st, &abnf, &d);
        },
        "Sun, 06 Nov 1994 08:49:07 GMT");
    using KF = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(KindsAndFiles(f), (KF{{0x1AC, kFile},                                    // Sun
                                    {0x1AA, kFile}, {0x1AA, kFile},                    // ',', SP
                                    {0x1AA, kFile}, {0x1B0, kFile}, {0x1AA, kFile},    // 0, 6, SP
                                    {0x1AC, kFile}, {0x1AA, kFile}, {0x1AD, kFile},    // Nov, SP, 1994
                                    {0x1AA, kFile},                                    // SP
                                    {0x1AA, kFile}, {0x1B0, kFile}, {0x1AA, kFile},    // 0, 8, ':'
                                    {0x1B0, kFile}, {0x1AA, kFile},                    // 49, ':'
                                    {0x1AA, kFile}, {0x1B0, kFile},                    // 0, 7
                                    {0x1AC, kFile}}));                                 // " GMT"
}

}  // namespace
