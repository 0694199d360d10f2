// A writer's world for the encoder tests: a data buffer, the scanner in writing mode over it and
// a zeroed encoder state, plus the sweep that fails every append of a writer in turn.
#ifndef ZORTEST_ENC_WRITER_FIXTURE_H
#define ZORTEST_ENC_WRITER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "encode_state.h"
#include "zor_dbuf.h"
#include "support/http_err.h"

namespace zortest {

class EncWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        ZorDbufTestReset();
        Fresh();
    }
    void TearDown() override {
        Drop();
        ZorDbufTestReset();
    }

    // A new empty buffer, scanner and state.
    void Fresh() {
        Drop();
        ASSERT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 1024, &hDbuf), 0u);
        std::memset(&abnf, 0, sizeof abnf);
        st = HttpEncodeState{};
        ASSERT_EQ(HttpEncodeInitAbnfMsg(&st, hDbuf, &abnf), 0u);
    }
    void Drop() {
        if (hDbuf != nullptr) EXPECT_EQ(ZorDbufDelete(hDbuf), 0u);
        hDbuf = nullptr;
    }
    // Every byte appended so far.
    std::string Text() {
        uint8_t *p = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(ZorDbufGetData(hDbuf, &p, &n), 0u);
        std::string s(reinterpret_cast<char *>(p), n);
        if (p != nullptr) EXPECT_EQ(ZorDbufReleaseData(hDbuf, p), 0u);
        return s;
    }
    // The recorded position agrees with the code: same file, same line.
    void ExpectPosOf(uint32_t code) const {
        EXPECT_EQ(st.ulErrFileId, HTTP_ERR_FILE(code));
        EXPECT_EQ(st.ulErrLine, HTTP_ERR_LINE(code));
    }

    // One failure of the sweep: the code the writer returned for the n-th append failing.
    struct Failure {
        uint32_t code;
        std::string textBefore;  // what the writer left in the buffer
    };
    // Runs the writer on a fresh buffer with the n-th append failing, for n = 1, 2, ... until it
    // succeeds; every failing run must return non-zero and record the position its code names.
    // Returns the failures in order and checks the successful run gives `expected`.
    std::vector<Failure> SweepAppends(const std::function<uint32_t()> &write,
                                      const std::string &expected) {
        std::vector<Failure> out;
        for (uint32_t n = 1; n < 1000; ++n) {
            Fresh();
            ZorDbufTestFailAt(ZOR_DBUF_OP_ADD, n);
            const uint32_t code = write();
            ZorDbufTestReset();
            if (code == 0) {
                EXPECT_EQ(Text(), expected) << "run " << n;
                return out;
            }
            EXPECT_EQ(st.ulErrFileId, HTTP_ERR_FILE(code)) << "run " << n;
            EXPECT_EQ(st.ulErrLine, HTTP_ERR_LINE(code)) << "run " << n;
            out.push_back({code, Text()});
        }
        ADD_FAILURE() << "writer never succeeded";
        return out;
    }
    // The kinds and files of a sweep's failures.
    static std::vector<std::pair<uint32_t, uint32_t>> KindsAndFiles(const std::vector<Failure> &f) {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const Failure &x : f) v.emplace_back(HTTP_ERR_KIND(x.code), HTTP_ERR_FILE(x.code));
        return v;
    }

    HttpEncodeState st{};
    ZorAbnfMsg abnf{};
    ZorDbufHdl hDbuf = nullptr;
};

// A string record over a literal (the writers never write through it).
inline HttpSmString Str(const std::string &s) {
    return HttpSmString{static_cast<uint32_t>(s.size()),
                        reinterpret_cast<uint8_t *>(const_cast<char *>(s.data()))};
}

}  // namespace zortest

#endif
