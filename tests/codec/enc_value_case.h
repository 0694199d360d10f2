// Case tables of header value writers: a record built by a builder, the text its writer gives
// through the header token table or the refusal it meets, and the round trip of that text
// through the decoder of the same row.
#ifndef ZORTEST_ENC_VALUE_CASE_H
#define ZORTEST_ENC_VALUE_CASE_H

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "codec/value_test_util.h"
#include "tests/codec/enc_writer_fixture.h"

namespace zortest {

template <typename B>
struct EncValueCase {
    const char *name;
    uint32_t type;                                // header type: its row's writer is used
    std::function<const void *(B &)> build;       // the record, from a builder of the case
    const char *text;                             // the value written, or nullptr: refused
    uint32_t kind;                                // refusal: kind and file of the code
    uint32_t file;
    bool roundTrip;                               // the row's decoder reads the text back
};

template <typename B>
void PrintTo(const EncValueCase<B> &c, std::ostream *os) {
    *os << c.name;
}

// The writer of a header type, as the header walk reaches it.
inline uint32_t EncodeHdrRow(HttpEncodeState *st, ZorAbnfMsg *m, uint32_t type, const void *value) {
    return HttpCodecGetHdrTknRow(type)->pfnEncode(st, m, value);
}

// The golden and refusal cases: the text, or the kind and file with a position recorded that
// agrees with the code and no line break left in the buffer.
template <typename B>
class EncValueCaseTest : public EncWriterTest,
                         public ::testing::WithParamInterface<EncValueCase<B>> {
protected:
    void WriteOrRefuse() {
        const EncValueCase<B> &c = this->GetParam();
        B b;
        const uint32_t code = EncodeHdrRow(&st, &abnf, c.type, c.build(b));
        if (c.text != nullptr) {
            ASSERT_EQ(code, 0u) << Fmt("0x%08X", code);
            EXPECT_EQ(Text(), c.text);
            EXPECT_EQ(st.ulErrFileId, 0u);
            return;
        }
        EXPECT_HTTP_ERR(code, c.kind, c.file);
        ExpectPosOf(code);
        const std::string text = Text();
        EXPECT_EQ(text.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << text;
    }
};

// decode(encode(m)) gives back what m holds: the decoder reads the whole text, and the record
// it builds writes the same text again.
template <typename B>
class EncRoundTripTest : public DecodeFixture,
                         public ::testing::WithParamInterface<EncValueCase<B>> {
protected:
    static std::string Encode(uint32_t type, const void *value) {
        ZorDbufHdl h = nullptr;
        EXPECT_EQ(ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 256, &h), 0u);
        ZorAbnfMsg m{};
        HttpEncodeState s{};
        EXPECT_EQ(HttpEncodeInitAbnfMsg(&s, h, &m), 0u);
        EXPECT_EQ(EncodeHdrRow(&s, &m, type, value), 0u);
        uint8_t *p = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(ZorDbufGetData(h, &p, &n), 0u);
        std::string text(reinterpret_cast<char *>(p), n);
        if (p != nullptr) EXPECT_EQ(ZorDbufReleaseData(h, p), 0u);
        EXPECT_EQ(ZorDbufDelete(h), 0u);
        return text;
    }
    void DecodesToWhatWasWritten() {
        const EncValueCase<B> &c = this->GetParam();
        B b;
        const std::string text = Encode(c.type, c.build(b));
        ASSERT_EQ(text, c.text);
        HttpCodecGrowScope scope;
        void *decoded = nullptr;
        const uint32_t ret =
            HttpCodecGetHdrTknRow(c.type)->pfnDecode(&m_stInfo, Scan(text + "\r\n"), &decoded);
        ASSERT_EQ(ret, 0u) << Fmt("0x%08X", ret);
        EXPECT_EQ(Rest(), "\r\n");
        EXPECT_EQ(Encode(c.type, decoded), text);
    }
};

// The cases of a table whose text the decoder reads back.
template <typename B>
std::vector<EncValueCase<B>> RoundTripCases(const std::vector<EncValueCase<B>> &cases) {
    std::vector<EncValueCase<B>> v;
    for (const EncValueCase<B> &c : cases)
        if (c.roundTrip) v.push_back(c);
    return v;
}

}  // namespace zortest

#endif
