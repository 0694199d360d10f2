// Keyword slot tables: every name is found in any letter case, and nothing else is, above all
// the bytes that equal a name's non-letters with bit 5 set or cleared (CR for '-', control
// bytes for digits) and texts of one byte more or less.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "codec/keyword_slots.h"

namespace {

constexpr zor::kw::Name kNames[] = {
    {"max-age", 1}, {"no-cache", 2}, {"s-maxage", 3}, {"proxy-revalidate", 4}, {"x1", 5},
    {"jan", 6},     {"Secure", 7},   {"a", 8},        {"Content-Location9", 9},
};
constexpr auto kTable = zor::kw::Make<24, 5>(kNames);
static_assert(zor::kw::Holds(kTable, kNames), "every name has a slot of its own");

bool Find(const std::string &s, uint32_t *pulId) {
    return zor::kw::Find(kTable, reinterpret_cast<const uint8_t *>(s.data()), static_cast<uint32_t>(s.size()),
                         pulId);
}

std::string Mapped(std::string s, int (*fn)(int)) {
    for (char &c : s) c = static_cast<char>(fn(static_cast<unsigned char>(c)));
    return s;
}

TEST(KeywordSlots, EveryNameInEveryLetterCase) {
    for (const zor::kw::Name &n : kNames) {
        std::string alt = n.pcText;
        for (size_t i = 0; i < alt.size(); i += 2) alt[i] = static_cast<char>(std::toupper(alt[i]));
        for (const std::string &s : {std::string(n.pcText), Mapped(n.pcText, std::tolower),
                                     Mapped(n.pcText, std::toupper), alt}) {
            uint32_t ulId = 0;
            EXPECT_TRUE(Find(s, &ulId)) << s;
            EXPECT_EQ(ulId, n.ulId) << s;
        }
    }
}

TEST(KeywordSlots, NearMissesAreNone) {
    std::vector<std::string> v = {"", "b", "max-agf", "max_age", "no-cach", "no-cachee", "x2", "y1",
                                  "jab", "Securf", "proxy-revalidatE-", "aa", std::string(30, 'a')};
    for (const zor::kw::Name &n : kNames) {
        const std::string s = n.pcText;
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
