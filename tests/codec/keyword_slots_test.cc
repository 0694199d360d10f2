// Keyword slot tables: every name is found in any letter case, and nothing else is, above all
// the bytes that equal a name's non-letters with bit 5 set or cleared (CR for '-', control
// bytes for digits) and texts of one byte more or less.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "codec/keyword_slots.h"

namespace {

struct Row {
    uint32_t ulTknId;
    const char *pcTknStr;
    uint32_t ulTknLen;
};
template <uint32_t N>
constexpr Row R(uint32_t ulId, const char (&ac)[N]) {
    return Row{ulId, ac, N - 1};
}
constexpr Row kNames[] = {
    R(1, "max-age"), R(2, "no-cache"), R(3, "s-maxage"), R(4, "proxy-revalidate"), R(5, "x1"),
    R(6, "jan"),     R(7, "Secure"),   R(8, "a"),        R(9, "Content-Location9"),
};
constexpr uint32_t kRows = sizeof kNames / sizeof kNames[0];
constexpr auto kTable = zor::kw::Make<12, 24, 5>(kNames, kRows);
static_assert(zor::kw::Holds(kTable, kNames, kRows), "every name has a slot of its own");
// Rows that do not fit are refused, not cut.
static_assert(!zor::kw::Holds(zor::kw::Make<8, 24, 5>(kNames, kRows), kNames, kRows));
static_assert(!zor::kw::Holds(zor::kw::Make<12, 16, 5>(kNames, kRows), kNames, kRows));

bool Find(const std::string &s, uint32_t *pulId) {
    return zor::kw::Find(kTable, reinterpret_cast<const uint8_t *>(s.data()), static_cast<uint32_t>(s.size()),
                         pulId);
}

std::string Mapped(std::string s, int (*fn)(int)) {
    for (char &c : s) c = static_cast<char>(fn(static_cast<unsigned char>(c)));
    return s;
}

TEST(KeywordSlots, EveryNameInEveryLetterCase) {
    for (const Row &n : kNames) {
        std::string alt = n.pcTknStr;
        for (size_t i = 0; i < alt.size(); i += 2) alt[i] = static_cast<char>(std::toupper(alt[i]));
        for (const std::string &s : {std::string(n.pcTknStr), Mapped(n.pcTknStr, std::tolower),
                                     Mapped(n.pcTknStr, std::toupper), alt}) {
            uint32_t ulId = 0;
            EXPECT_TRUE(Find(s, &ulId)) << s;
            EXPECT_EQ(ulId, n.ulTknId) << s;
        }
    }
}

TEST(KeywordSlots, NearMissesAreNone) {
    std::vector<std::string> v = {"", "b", "max-agf", "max_age", "no-cach", "no-cachee", "x2", "y1",
                                  "jab", "Securf", "proxy-revalidatE-", "aa", std::string(30, 'a')};
    for (const Row &n : kNames) {
        const std::string s = n.pcTknStr;
        v.push_back(s + "x");
        v.push_back(s.substr(1));
        // Each non-letter with bit 5 flipped, and each letter made another letter.
        for (size_t i = 0; i < s.size(); ++i) {
            std::string t = s;
            const auto c = static_cast<unsigned char>(t[i]);
            t[i] = static_cast<char>(std::isalpha(c) ? (c == 'z' || c == 'Z' ? c - 1 : c + 1) : (c ^ 0x20));
            v.push_back(t);
        }
    }
    for (const std::string &s : v) {
        uint32_t ulId = 77;
        EXPECT_FALSE(Find(s, &ulId)) << s;
        EXPECT_EQ(ulId, 77u) << "left as it was";
    }
}

TEST(KeywordSlots, ReadsOnlyTheText) {
    // The name at the end of a buffer: the compare stays inside the n bytes it is given.
    const std::string s = "xxxxxxxxproxy-revalidate";
    std::vector<uint8_t> v(s.begin(), s.end());
    uint32_t ulId = 0;
    EXPECT_TRUE(zor::kw::Find(kTable, v.data() + 8, static_cast<uint32_t>(v.size() - 8), &ulId));
    EXPECT_EQ(ulId, 4u);
    EXPECT_TRUE(zor::kw::Find(kTable, v.data() + v.size() - 2, 0, &ulId) == false);
}

}  // namespace
