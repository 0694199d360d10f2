// Assertions on error codes and location ids: they compare the kind and the source-file number
// (and a location's module byte), never the line.
#ifndef ZORTEST_HTTP_ERR_H
#define ZORTEST_HTTP_ERR_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "zorhttp/types.h"

namespace zortest {

// printf into a std::string, for expected texts that hold pointers.
inline std::string Fmt(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

inline ::testing::AssertionResult IsHttpErr(uint32_t code, uint32_t kind, uint32_t file) {
    if (HTTP_ERR_KIND(code) == kind && HTTP_ERR_FILE(code) == file)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Fmt("code 0x%08X", code) << " is kind " << HTTP_ERR_KIND(code)
           << " of file " << HTTP_ERR_FILE(code) << ", expected kind " << kind << " of file "
           << file;
}

// Location id: (module << 24) | (source-file number << 16) | line.
inline ::testing::AssertionResult IsLocation(uint32_t locId, uint32_t module, uint32_t file) {
    if ((locId >> 24) == module && ((locId >> 16) & 0xFFu) == file)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Fmt("location 0x%08X", locId) << " is module " << (locId >> 24)
           << " file " << ((locId >> 16) & 0xFFu) << ", expected module " << module << " file "
           << file;
}

// Exactly one captured line, with this level, module and file in its location, and this text.
inline ::testing::AssertionResult IsOnlyLine(const std::vector<LogLine> &lines, uint32_t level,
                                             uint32_t module, uint32_t file,
                                             const std::string &text) {
    if (lines.size() != 1) {
        auto r = ::testing::AssertionFailure() << lines.size() << " lines captured:";
        for (const LogLine &l : lines) r << "\n  " << l.text;
        return r;
    }
    const LogLine &l = lines[0];
    if (l.level != level) return ::testing::AssertionFailure() << "level " << l.level;
    ::testing::AssertionResult loc = IsLocation(l.locId, module, file);
    if (!loc) return loc;
    if (l.text != text)
        return ::testing::AssertionFailure() << "text\n  " << l.text << "\nexpected\n  " << text;
    return ::testing::AssertionSuccess();
}

}  // namespace zortest

#define EXPECT_HTTP_ERR(code, kind, file) EXPECT_TRUE(::zortest::IsHttpErr((code), (kind), (file)))

#endif
