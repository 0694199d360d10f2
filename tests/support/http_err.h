// Assertions on error codes and location ids: they compare the kind and the source-file number
// (and a location's module byte), never the line.
#ifndef ZORTEST_HTTP_ERR_H
#define ZORTEST_HTTP_ERR_H

#include <gtest/gtest.h>

#include <cstdint>

#include "zorhttp/types.h"

namespace zortest {

inline ::testing::AssertionResult IsHttpErr(uint32_t code, uint32_t kind, uint32_t file) {
    if (HTTP_ERR_KIND(code) == kind && HTTP_ERR_FILE(code) == file)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "code 0x" << std::hex << code << std::dec << " is kind " << HTTP_ERR_KIND(code)
           << " of file " << HTTP_ERR_FILE(code) << ", expected kind " << kind << " of file "
           << file;
}

// Location id: (module << 24) | (source-file number << 16) | line.
inline ::testing::AssertionResult IsLocation(uint32_t locId, uint32_t module, uint32_t file) {
    if ((locId >> 24) == module && ((locId >> 16) & 0xFFu) == file)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "location 0x" << std::hex << locId << std::dec << " is module " << (locId >> 24)
           << " file " << ((locId >> 16) & 0xFFu) << ", expected module " << module << " file "
           << file;
}

}  // namespace zortest

#define EXPECT_HTTP_ERR(code, kind, file) EXPECT_TRUE(::zortest::IsHttpErr((code), (kind), (file)))

#endif
