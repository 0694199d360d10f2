// HTTP-date readers: the three forms, their range limits, the weekday always 1..7, the RFC 850
// year kept as two digits, error kinds and positions, and texts cut short at every length.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "codec_ctx.h"
#include "dec_date.h"
#include "decode_state.h"
#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"

namespace {

using zortest::FakeHost;

constexpr uint32_t kFileDate = 81;
constexpr uint32_t kFileWkDay = 98;

// A codec context and one scanner over an exactly sized heap copy of the text, so that a read
// past its end is caught under ASan.
class DateTest : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit stNone = {};
        ASSERT_EQ(HttpCodecCtxInit(&stNone, &m_pstCtx), 0u);
    }
    void TearDown() override { HttpCodecCtxDeInit(&m_pstCtx); }

    // Decodes the text; *pstDate is poisoned first so that unwritten fields show.
    uint32_t Decode(const std::string &text, HttpDate *pstDate) {
        m_len = static_cast<uint32_t>(text.size());
        m_buf.reset(m_len != 0 ? new uint8_t[m_len] : nullptr);
        if (m_len != 0) memcpy(m_buf.get(), text.data(), m_len);
        m_state = HttpDecodeInfo{};
        HttpUpdateDecodeInfoParams(m_pstCtx, nullptr, &m_state);
        const HttpSmString stText = {m_len, m_buf.get()};
        EXPECT_EQ(HttpDecodeInitAbnfMsg(&m_state, nullptr, &stText, &m_msg), 0u);
        memset(pstDate, 0xEE, sizeof(*pstDate));
        return HttpDecodeDate(&m_state, &m_msg, pstDate);
    }

    HttpCodecContextData *m_pstCtx = nullptr;
    std::unique_ptr<uint8_t[]> m_buf;
    uint32_t m_len = 0;
    HttpDecodeInfo m_state{};
    ZorAbnfMsg m_msg{};
};

struct DateCase {
    const char *text;
    uint32_t kind;  // 0: decoded, with the fields below
    uint16_t year;
    uint8_t month, day, hour, minute, second, weekday;
};

const DateCase kDateCases[] = {
    // The three forms of the same instant.
    {"Sun, 06 Nov 1994 08:49:37 GMT", 0, 1994, 11, 6, 8, 49, 37, 7},
    {"Sunday, 06-Nov-94 08:49:37 GMT", 0, 94, 11, 6, 8, 49, 37, 7},
    {"Sun Nov  6 08:49:37 1994", 0, 1994, 11, 6, 8, 49, 37, 7},
    // asctime day: a one-digit day needs its padding SP; two digits need none.
    {"Sun Nov 6 08:49:37 1994", 416},
    {"Sun Nov 16 08:49:37 1994", 0, 1994, 11, 16, 8, 49, 37, 7},
    {"Sun Nov  16 08:49:37 1994", 0, 1994, 11, 16, 8, 49, 37, 7},
    {"Sun Nov 16  08:49:37 1994", 435},
    {"Sun Nov 16 08:49:37  1994", 418},
    {"Sun Nov  6 08:49:37", 410},
    {"Sun Nov16 08:49:37 1994", 410},
    {"Sun Foo 16 08:49:37 1994", 407},
    // The form is picked by the weekday and the byte after it.
    {"Sun;06 Nov 1994 08:49:37 GMT", 416},
    {"Sunx, 06 Nov 1994 08:49:37 GMT", 416},
    {"Jan, 06 Nov 1994 08:49:37 GMT", 416},
    {" Sun, 06 Nov 1994 08:49:37 GMT", 407},
    {"", 407},
    {"Monday, 06 Nov 1994 08:49:37 GMT", 410},
    {"Sunday 06-Nov-94 08:49:37 GMT", 410},
    {"Sunday,06-Nov-94 08:49:37 GMT", 410},
    // Letter case of names is the token manager's (any); "GMT" is exact.
    {"sun, 06 nov 1994 08:49:37 GMT", 0, 1994, 11, 6, 8, 49, 37, 7},
    {"Sun, 06 Nov 1994 08:49:37 gmt", 410},
    // Years: four digits as written up to 16 bits; RFC 850 keeps 0..99.
    {"Sun, 06 Nov 65535 08:49:37 GMT", 0, 65535, 11, 6, 8, 49, 37, 7},
    {"Sun, 06 Nov 65536 08:49:37 GMT", 418},
    {"Sun, 06 Nov 94 08:49:37 GMT", 0, 94, 11, 6, 8, 49, 37, 7},
    {"Sunday, 06-Nov-99 08:49:37 GMT", 0, 99, 11, 6, 8, 49, 37, 7},
    {"Sunday, 06-Nov-00 08:49:37 GMT", 0, 0, 11, 6, 8, 49, 37, 7},
    {"Sunday, 06-Nov-100 08:49:37 GMT", 418},
    {"Sunday, 06-Nov-1994 08:49:37 GMT", 418},
    {"Sun Nov  6 08:49:37 ", 418},
    // Days: no range check in the comma forms beyond 8 bits.
    {"Sun, 00 Nov 1994 08:49:37 GMT", 0, 1994, 11, 0, 8, 49, 37, 7},
    {"Sun, 99 Nov 1994 08:49:37 GMT", 0, 1994, 11, 99, 8, 49, 37, 7},
    {"Sun, 256 Nov 1994 08:49:37 GMT", 417},
    {"Sunday, 99-Dec-94 08:49:37 GMT", 0, 94, 12, 99, 8, 49, 37, 7},
    {"Sun, x6 Nov 1994 08:49:37 GMT", 417},
    {"Sunday, x6-Nov-94 08:49:37 GMT", 417},
    {"Sun,  06 Nov 1994 08:49:37 GMT", 417},
    {"Sun, 06  Nov 1994 08:49:37 GMT", 407},
    {"Sunday, 06 Nov-94 08:49:37 GMT", 410},
    {"Sunday, 06-Nov 94 08:49:37 GMT", 410},
    {"Sunday, 06-Foo-94 08:49:37 GMT", 407},
    // Time limits.
    {"Sun, 06 Nov 1994 23:59:59 GMT", 0, 1994, 11, 6, 23, 59, 59, 7},
    {"Sun, 06 Nov 1994 00:00:00 GMT", 0, 1994, 11, 6, 0, 0, 0, 7},
    {"Sun, 06 Nov 1994 24:00:00 GMT", 435},
    {"Sun, 06 Nov 1994 23:60:00 GMT", 435},
    {"Sun, 06 Nov 1994 23:59:60 GMT", 435},
    {"Sun, 06 Nov 1994 23.59:59 GMT", 410},
    {"Sun, 06 Nov 1994 23:59.59 GMT", 410},
    {"Sunday, 06-Nov-94 24:49:37 GMT", 435},
    {"Sun Nov  6 08:60:37 1994", 435},
    {"Sun, 06 Nov 1994 08:49:37GMT", 410},
    {"Sunday, 06-Nov-94 08:49:37GMT", 410},
    {"Sun, 06 Nov 1994  08:49:37 GMT", 435},
    {"Sun, 06 Nov  1994 08:49:37 GMT", 418},
};

class DateCaseTest : public DateTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateCaseTest, DecodesOrFailsWithItsKind) {
    const DateCase &c = GetParam();
    HttpDate stDate;
    const uint32_t ulRet = Decode(c.text, &stDate);
    if (c.kind != 0) {
        EXPECT_HTTP_ERR(ulRet, c.kind, kFileDate) << c.text;
        EXPECT_EQ(m_state.ulErrFileId, kFileDate) << c.text;
        return;
    }
    ASSERT_EQ(ulRet, 0u) << c.text;
    EXPECT_EQ(stDate.usYear, c.year);
    EXPECT_EQ(stDate.ucMonth, c.month);
    EXPECT_EQ(stDate.ucDay, c.day);
    EXPECT_EQ(stDate.ucHour, c.hour);
    EXPECT_EQ(stDate.ucMinute, c.minute);
    EXPECT_EQ(stDate.ucSecond, c.second);
    EXPECT_EQ(stDate.ucWeekDay, c.weekday);
    EXPECT_EQ(ZorAbnfLeft(&m_msg), 0u) << "the whole date is taken";
    EXPECT_EQ(m_state.ulErrFileId, 0u) << "nothing recorded on success";
}

INSTANTIATE_TEST_SUITE_P(Forms, DateCaseTest, ::testing::ValuesIn(kDateCases));

// Every weekday name, short or long, in the form it belongs to, gives 1..7.
TEST_F(DateTest, WeekdayIsAlwaysMondayOneToSundaySeven) {
    const char *const kShort[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const char *const kLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
    for (uint8_t i = 0; i < 7; ++i) {
        HttpDate stDate;
        const std::string s1123 = std::string(kShort[i]) + ", 06 Nov 1994 08:49:37 GMT";
        ASSERT_EQ(Decode(s1123, &stDate), 0u) << s1123;
        EXPECT_EQ(stDate.ucWeekDay, i + 1) << s1123;
        const std::string sAsc = std::string(kShort[i]) + " Nov  6 08:49:37 1994";
        ASSERT_EQ(Decode(sAsc, &stDate), 0u) << sAsc;
        EXPECT_EQ(stDate.ucWeekDay, i + 1) << sAsc;
        const std::string s850 = std::string(kLong[i]) + ", 06-Nov-94 08:49:37 GMT";
        ASSERT_EQ(Decode(s850, &stDate), 0u) << s850;
        EXPECT_EQ(stDate.ucWeekDay, i + 1) << s850;
    }
}

// The reader takes the date and nothing after it.
TEST_F(DateTest, StopsRightAfterTheDate) {
    HttpDate stDate;
    ASSERT_EQ(Decode("Sun Nov  6 08:49:37 1994 GMT\r\n", &stDate), 0u);
    EXPECT_EQ(ZorAbnfPos(&m_msg), 24u);
    ASSERT_EQ(Decode("Sun, 06 Nov 1994 08:49:37 GMT, x", &stDate), 0u);
    EXPECT_EQ(ZorAbnfPos(&m_msg), 29u);
}

// A failure records the position where the bad field starts and logs its own text.
TEST_F(DateTest, FailureRecordsPositionAndLogs) {
    HttpDate stDate;
    uint32_t ulRet = Decode("Sun, 06 Nov 1994 24:00:00 GMT", &stDate);
    EXPECT_HTTP_ERR(ulRet, 435, kFileDate);
    EXPECT_EQ(m_state.ulErrFileId, kFileDate);
    EXPECT_EQ(m_state.ulErrOffset, 19u) << "just after the hour that was read";
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Get hour failed when decoding asctime. FUNC: HttpDecodeTime ExtInfo: hour=24"));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Decode time failed. FUNC: HttpDecodeRFC1123GMT ExtInfo: Ret=0x"));
    EXPECT_EQ(stDate.ucMonth, 11) << "fields read before the failure stay written";

    FakeHost::Get().logs.clear();
    ulRet = Decode("Sun Nov 6 08:49:37 1994", &stDate);
    EXPECT_HTTP_ERR(ulRet, 416, kFileDate);
    EXPECT_EQ(m_state.ulErrOffset, 9u);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid day. FUNC: HttpDecodeASCTIMEDate "));

    ulRet = Decode("Sunday, 06-Nov-100 08:49:37 GMT", &stDate);
    EXPECT_HTTP_ERR(ulRet, 418, kFileDate);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Get year failed when decoding rfc850. FUNC: HttpDecodeRFC850GetYear ExtInfo: "
        "Ret=0x0 year=100"));
}

// A token that is no weekday is reported only through the debug print, and only while the
// maintenance-print switch is on.
TEST_F(DateTest, UnknownWeekdayNoticeOnlyWithSwitch) {
    HttpDate stDate;
    const char *kNotice = "[HTTP] Get weekday token fail, invalid token. FUNC: HttpDecodeDate ";
    EXPECT_HTTP_ERR(Decode("Foo, 06 Nov 1994 08:49:37 GMT", &stDate), 416, kFileDate);
    EXPECT_FALSE(FakeHost::Get().DbgContains(kNotice));
    g_httpSmpSspInfo.ulDebugSwitch.store(HTTP_SWITCH_MAINT_PRINT);
    EXPECT_HTTP_ERR(Decode("Foo, 06 Nov 1994 08:49:37 GMT", &stDate), 416, kFileDate);
    g_httpSmpSspInfo.ulDebugSwitch.store(0);
    EXPECT_TRUE(FakeHost::Get().DbgContains(kNotice));
    EXPECT_FALSE(FakeHost::Get().LogContains(kNotice));
}

// Every proper prefix of the comma forms fails; an asctime text cut inside its year is a date
// with a shorter year. None reads past the end of its exactly sized copy.
TEST_F(DateTest, CutShortAtEveryLength) {
    struct Form {
        std::string text;
        size_t firstWhole;  // shortest prefix that is a date itself
    };
    const Form kForms[] = {{"Sun, 06 Nov 1994 08:49:37 GMT", 29},
                           {"Sunday, 06-Nov-94 08:49:37 GMT", 30},
                           {"Sun Nov  6 08:49:37 1994", 21}};
    for (const Form &form : kForms) {
        for (size_t n = 0; n < form.text.size(); ++n) {
            HttpDate stDate;
            const std::string cut = form.text.substr(0, n);
            const uint32_t ulRet = Decode(cut, &stDate);
            if (n < form.firstWhole) {
                EXPECT_NE(ulRet, 0u) << cut;
                EXPECT_LE(m_state.ulErrOffset, n) << cut;
            } else {
                EXPECT_EQ(ulRet, 0u) << cut;
                EXPECT_EQ(ZorAbnfLeft(&m_msg), 0u) << cut;
            }
        }
    }
}

TEST(WeekdayConv, TablesAndLimits) {
    HttpDate stDate = {};
    for (uint32_t id = 0; id < 20; ++id) {
        stDate.ucWeekDay = 0xEE;
        const uint32_t ulShort = HttpCodecConvWkDay(id, &stDate);
        if (id >= 1 && id <= 7) {
            EXPECT_EQ(ulShort, 0u);
            EXPECT_EQ(stDate.ucWeekDay, id);
        } else {
            EXPECT_HTTP_ERR(ulShort, 416, kFileWkDay) << id;
            EXPECT_EQ(stDate.ucWeekDay, 0xEE) << "nothing written for id " << id;
        }
        stDate.ucWeekDay = 0xEE;
        const uint32_t ulLong = HttpCodecConvWeekDay(id, &stDate);
        if (id >= 8 && id <= 14) {
            EXPECT_EQ(ulLong, 0u);
            EXPECT_EQ(stDate.ucWeekDay, id - 7);
        } else {
            EXPECT_HTTP_ERR(ulLong, 416, kFileWkDay) << id;
            EXPECT_EQ(stDate.ucWeekDay, 0xEE) << "nothing written for id " << id;
        }
    }
}

}  // namespace
