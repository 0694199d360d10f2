// The names the date and Cache-Control readers find without the keyword look-up: a date read
// whole while the trace is off must leave the same fields, result, error position, scanner and
// logs as the traced steps; a directive name must get the id the keyword manager holds for it,
// in any letter case, and an unknown name the extension type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/codec_tables.h"
#include "codec/dec_date.h"
#include "codec/dec_val_cache.h"
#include "service/ssp.h"
#include "support/fake_host.h"
#include "value_test_util.h"

namespace {

using zortest::FakeHost;

struct DateOutcome {
    uint32_t ret = 0;
    uint8_t date[sizeof(HttpDate)] = {};
    uint32_t errOffset = 0;
    std::string scanner;
    std::vector<std::string> logs;
};

bool operator==(const DateOutcome &a, const DateOutcome &b) {
    return a.ret == b.ret && memcmp(a.date, b.date, sizeof a.date) == 0 &&
           a.errOffset == b.errOffset && a.scanner == b.scanner && a.logs == b.logs;
}

std::ostream &operator<<(std::ostream &os, const DateOutcome &o) {
    os << "ret=0x" << std::hex << (o.ret & 0xFF0003FFu) << std::dec << " at " << o.errOffset
       << " scanner " << o.scanner << " date";
    for (uint8_t b : o.date) os << ' ' << static_cast<int>(b);
    for (const auto &l : o.logs) os << "\n  " << l;
    return os;
}

class DateSpeedPath : public zortest::DecodeFixture,
                      public ::testing::WithParamInterface<const char *> {
protected:
    DateOutcome Run(const std::string &text, bool bTraced) {
        ZorAbnfMsg *const m = Scan(text);
        m_stInfo.ulErrOffset = 0;
        FakeHost::Get().logs.clear();
        HttpDate stDate;
        memset(&stDate, 0xEE, sizeof stDate);  // unwritten fields show
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        DateOutcome o;
        o.ret = HttpDecodeDate(&m_stInfo, m, &stDate) & 0xFF0003FFu;  // no line
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        memcpy(o.date, &stDate, sizeof stDate);
        o.errOffset = m_stInfo.ulErrOffset;
        o.scanner = std::to_string(m->pucMark - m->pucBegin) + " " +
                    std::to_string(m->pucCursor - m->pucBegin) + " " + std::to_string(m->ucEolLen) +
                    " " + std::to_string(m->ulAcceptMask) + " " + std::to_string(m->ulTknType);
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + l.text);
        return o;
    }
};

// Every name in both letter cases, and where the whole read must hand over: unknown or longer
// names, other separators, fields out of range, a text cut short, what follows the date.
const char *const kDates[] = {
    "Mon, 01 Jan 2024 00:00:00 GMT",  "Tue, 28 Feb 1999 23:59:59 GMT",
    "Wed, 31 Mar 2010 12:30:45 GMT",  "Thu, 30 Apr 2020 01:02:03 GMT",
    "Fri, 15 May 2001 10:11:12 GMT",  "Sat, 16 Jun 2002 13:14:15 GMT",
    "Sun, 17 Jul 2003 16:17:18 GMT",  "MON, 18 AUG 2004 19:20:21 GMT",
    "tue, 19 sep 2005 22:23:24 GMT",  "wEd, 20 oCt 2006 00:00:00 GMT",
    "thu, 21 Nov 2007 00:00:00 gmt",  "Fri, 22 Dec 2008 00:00:00 GMT\r\nX: y",
    "Fri, 22 Dex 2008 00:00:00 GMT",  "Frx, 22 Dec 2008 00:00:00 GMT",
    "Fri, 22 Dec 2008 24:00:00 GMT",  "Fri, 22 Dec 2008 23:60:00 GMT",
    "Fri, 22 Dec 2008 23:59:60 GMT",  "Fri, 2 Dec 2008 23:59:59 GMT",
    "Fri,  22 Dec 2008 23:59:59 GMT", "Fri, 22 Dec 08 23:59:59 GMT",
    "Fri, 22 Dec 2008 23:59:59 GMX",  "Fri, 22 Dec 2008 23:59:59 GM",
    "Fri, 22 Dec 2008 23:59:5",       "Fri, 22 De@ 2008 23:59:59 GMT",
    "Fri, 22 D`c 2008 23:59:59 GMT",  "F\x72i, 22 Dec 2008 23:59:59 GMT",
    "Fr\x09, 22 Dec 2008 23:59:59 GMT", "Friday, 22-Dec-08 23:59:59 GMT",
    "Fri Dec 22 23:59:59 2008",       "Fri, 22 Dec 2008 23:59:59 GMT ",
};

TEST_P(DateSpeedPath, SameAsTheTracedSteps) {
    const std::string text = GetParam();
    EXPECT_EQ(Run(text, false), Run(text, true)) << text;
}

INSTANTIATE_TEST_SUITE_P(Dates, DateSpeedPath, ::testing::ValuesIn(kDates));

class DirectiveSpeedPath : public zortest::DecodeFixture {
protected:
    // The types of the directives of a Cache-Control value.
    std::vector<uint32_t> Types(const std::string &text) {
        void *pv = nullptr;
        EXPECT_EQ(HttpDecodeHdrCacheCtrl(&m_stInfo, Scan(text), &pv), 0u) << text;
        std::vector<uint32_t> types;
        const auto *pstHdr = static_cast<const HttpCacheCtrlHdr *>(pv);
        for (uint32_t i = 0; pstHdr != nullptr && i < pstHdr->ulNoOfDirective; ++i)
            types.push_back(pstHdr->ppstDirective[i]->enCacheCtrlType);
        return types;
    }
    // What the keyword manager holds for the name, or the extension type.
    uint32_t Expected(const std::string &name) const {
        const uint32_t ulId =
            ZorAbnfTknFind(m_stInfo.ulTknMgrId, HTTP_TKN_GRP_CACHE_CTRL,
                           ZorAbnfStr{reinterpret_cast<const uint8_t *>(name.data()),
                                      static_cast<uint32_t>(name.size())});
        return ulId == ZOR_ABNF_TKN_NONE ? static_cast<uint32_t>(HTTP_CACHE_CTRL_EXTENSION) : ulId;
    }
};

TEST_F(DirectiveSpeedPath, EveryNameGetsTheKeywordId) {
    std::vector<std::string> names;
    for (const HttpTknRow &stRow : g_astCacheCtrlTknTbl) {
        const std::string name(stRow.pcTknStr, stRow.ulTknLen);
        std::string upper = name, mixed = name, cut = name.substr(0, name.size() - 1);
        for (size_t i = 0; i < name.size(); ++i) {
            upper[i] = static_cast<char>(toupper(name[i]));
            if (i % 2 == 0) mixed[i] = upper[i];
        }
        std::string changed = name;
        changed[name.size() / 2] = changed[name.size() / 2] == '-' ? '_' : '^';
        names.insert(names.end(), {name, upper, mixed, cut, name + "x", changed});
    }
    names.insert(names.end(), {"x", "no-cach", "nO-StOrE", "public-", "maxage", "s_maxage"});
    for (const std::string &name : names) {
        // The bare name, or with a value for the types that need one.
        void *pv = nullptr;
        if (HttpDecodeHdrCacheCtrl(&m_stInfo, Scan(name), &pv) != 0)
            ASSERT_EQ(HttpDecodeHdrCacheCtrl(&m_stInfo, Scan(name + "=1"), &pv), 0u) << name;
        const auto *pstHdr = static_cast<const HttpCacheCtrlHdr *>(pv);
        ASSERT_EQ(pstHdr->ulNoOfDirective, 1u) << name;
        EXPECT_EQ(pstHdr->ppstDirective[0]->enCacheCtrlType, Expected(name)) << name;
    }
    EXPECT_EQ(Types("Public, MAX-AGE=5, no-CACHE, x-ext=1, Proxy-Revalidate"),
              (std::vector<uint32_t>{HTTP_CACHE_CTRL_PUBLIC, HTTP_CACHE_CTRL_MAX_AGE,
                                     HTTP_CACHE_CTRL_NO_CACHE, HTTP_CACHE_CTRL_EXTENSION,
                                     HTTP_CACHE_CTRL_PROXY_REVALIDATE}));
}

}  // namespace
