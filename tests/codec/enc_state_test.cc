// Encoder state and the shared writing operations: set-up in writing mode, header name and
// colon, list separator, token texts by id, the injection check and failure positions.
#include <gtest/gtest.h>

#include <string>

#include "codec_tables.h"
#include "encode_state.h"
#include "tests/codec/enc_writer_fixture.h"

namespace {

using zortest::EncWriterTest;
using zortest::FakeHost;

// The file id that the shared writers report. The injection check is the exception, since it
// reports whatever file its caller passes in.
constexpr uint32_t kFile = 82;

TEST_F(EncWriterTest, SmallWritersAndNumbersShareOneBuffer) {
    const std::string name = "Host";
    ASSERT_EQ(HttpEncodeAddHeadNameColon(&st, &abnf, reinterpret_cast<const uint8_t *>(name.data()),
                                         uint32_t(name.size())),
              0u);
    // The number goes through the lower-level writer straight into the same message, so its digits
    // have to land between the output of the encoder's own writers.
    ASSERT_EQ(ZorAbnfAddUlDigit(&abnf, 42), 0u);
    ASSERT_EQ(HttpEncodeAddSeparatorLWS(&st, &abnf), 0u);
    ASSERT_EQ(HttpEncodeAddTknStr(&st, &abnf, HTTP_TKN_GRP_CONNECTION, 2), 0u);
    EXPECT_EQ(Text(), "Host: 42, close");
    EXPECT_EQ(st.ulErrFileId, 0u);
    EXPECT_EQ(st.ulErrLine, 0u);
}

// Ids are not row numbers in every group (Connection starts at 2, cache directives at 2): the text
// written for an id is that of the row carrying it.
TEST_F(EncWriterTest, TokenTextIsTheRowOfItsId) {
    // Walks the real tables, so a new row is covered without changing this test.
    for (const HttpTknGroup &g : g_astTknMgrTbl) {
        for (uint32_t r = 0; r < g.ulNoOfTkn; ++r) {
            Fresh();
            const HttpTknRow &row = g.pstTkn[r];
            // The id is taken from the row and not from the loop counter; using r would ask for
            // the wrong token in groups that do not start at 0.
            ASSERT_EQ(HttpEncodeAddTknStr(&st, &abnf, g.ulTknType, row.ulTknId), 0u);
            EXPECT_EQ(Text(), std::string(row.pcTknStr, row.ulTknLen))
                << "group " << g.ulTknType << " id " << row.ulTknId;
        }
    }
}

TEST_F(EncWriterTest, TokenWithoutRowIsRefused) {
    // Ids just outside a group are tried on both sides, such as months 0 and 13, and so are group
    // numbers on either side of the valid range, 0 and one past HTTP_TKN_GRP_NUM.
    const struct {
        uint32_t group, id;
    } cases[] = {{HTTP_TKN_GRP_CONNECTION, 1}, {HTTP_TKN_GRP_CONNECTION, 5}, {0, 1},
                 {HTTP_TKN_GRP_NUM + 1, 1},    {HTTP_TKN_GRP_MONTH, 0},      {HTTP_TKN_GRP_MONTH, 13}};
    for (const auto &c : cases) {
        Fresh();
        const uint32_t code = HttpEncodeAddTknStr(&st, &abnf, c.group, c.id);
        EXPECT_HTTP_ERR(code, 0x1AC, kFile);
        ExpectPosOf(code);
        EXPECT_EQ(Text(), "");
    }
    // This line comes from the last case, so adding a case after it does no harm, but removing
    // month 13 would break the check.
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Add token str failed. FUNC: HttpEncodeAddTknStr "
                                            "ExtInfo: ret=0x1, Type=1, Id=13"));
}

TEST_F(EncWriterTest, InitRefusedWithoutBuffer) {
    // The test uses its own message and state, so nothing that the fixture has set up can hide the
    // missing buffer.
    ZorAbnfMsg m{};
    HttpEncodeState s{};
    const uint32_t code = HttpEncodeInitAbnfMsg(&s, nullptr, &m);
    EXPECT_HTTP_ERR(code, 0x199, kFile);
    // The position is stored in the state as well as in the returned code, and the two have to
    // agree.
    EXPECT_EQ(s.ulErrFileId, kFile);
    EXPECT_EQ(s.ulErrLine, HTTP_ERR_LINE(code));
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Init abnf msg failed. FUNC: HttpEncodeInitAbnfMsg"));
}

// Line text allows blanks; a word (method, scheme, authority, path, query) does not.
TEST_F(EncWriterTest, InjectionCheck) {
    const struct {
        std::string text;
        // Chooses the forbidden set. Both sets refuse CR, LF and NUL; the word set refuses space
        // and tab too. An empty text passes.
        uint32_t forbid;
        bool ok;
    } cases[] = {
        {"plain text", HTTP_ENC_FORBID_LINE, true},  {"tab\there", HTTP_ENC_FORBID_LINE, true},
        {"a\rb", HTTP_ENC_FORBID_LINE, false},       {"a\nb", HTTP_ENC_FORBID_LINE, false},
        {std::string("a\0b", 3), HTTP_ENC_FORBID_LINE, false},
        {"", HTTP_ENC_FORBID_WORD, true},            {"/a;b=c", HTTP_ENC_FORBID_WORD, true},
        {"a b", HTTP_ENC_FORBID_WORD, false},        {"a\tb", HTTP_ENC_FORBID_WORD, false},
        {"ab\r\n", HTTP_ENC_FORBID_WORD, false},     {"\xff\x80", HTTP_ENC_FORBID_WORD, true},
    };
    for (const auto &c : cases) {
        // A new state for each case, because a position left by an earlier refusal would spoil the
        // check that success records nothing.
        HttpEncodeState s{};
        // The file, line and function name belong to the caller and are reported as given, so a
        // refusal points to the writer that asked for the check.
        const uint32_t code =
            HttpEncodeCheckText(&s, reinterpret_cast<const uint8_t *>(c.text.data()),
                                uint32_t(c.text.size()), c.forbid, 70, 123, "Caller");
        if (c.ok) {
            EXPECT_EQ(code, 0u) << c.text;
            EXPECT_EQ(s.ulErrFileId, 0u);
        } else {
            EXPECT_HTTP_ERR(code, 0x191, 70);
            EXPECT_EQ(HTTP_ERR_LINE(code), 123u);
            EXPECT_EQ(s.ulErrFileId, 70u);
            EXPECT_EQ(s.ulErrLine, 123u);
        }
    }
    // Comes from the "a\rb" case: the position counts from 0, so the CR stands at 1 in a text of
    // length 3.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid character in text to encode. FUNC: Caller ExtInfo: chr=0x0D pos=1 len=3"));
}

TEST_F(EncWriterTest, HeaderNameWithLineBreakIsRefusedBeforeAnyByte) {
    const std::string name = "X-A\r\nX-Evil";
    const uint32_t code = HttpEncodeAddHeadNameColon(
        &st, &abnf, reinterpret_cast<const uint8_t *>(name.data()), uint32_t(name.size()));
    EXPECT_HTTP_ERR(code, 0x191, kFile);
    ExpectPosOf(code);
    // The name is checked as a whole first, so even the valid "X-A" before the line break stays
    // out of the buffer.
    EXPECT_EQ(Text(), "");
}

TEST_F(EncWriterTest, EveryAppendOfTheSmallWritersCanFail) {
    const std::string name = "Accept";
    auto f = SweepAppends(
        [&] {
            return HttpEncodeAddHeadNameColon(&st, &abnf,
                                              reinterpret_cast<const uint8_t *>(name.data()),
                                              uint32_t(name.size()));
        },
        "Accept: ");
    using KF = std::vector<std::pair<uint32_t, uint32_t>>;
    // The name, the colon and the space are three separate appends.
    EXPECT_EQ(KindsAndFiles(f), (KF{{0x1AC, kFile}, {0x1AA, kFile}, {0x1AA, kFile}}));
    // Stops the test here if the count is wrong, since the next line reads the third entry.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[2].textBefore, "Accept:");  // a failed writer leaves its bytes

    f = SweepAppends([&] { return HttpEncodeAddSeparatorLWS(&st, &abnf); }, ", ");
    EXPECT_EQ(KindsAndFiles(f), (KF{{0x1AA, kFile}, {0x1AA, kFile}}));

    // A token goes out in one append whatever its length, so there is only one place to fail.
    f = SweepAppends([&] { return HttpEncodeAddTknStr(&st, &abnf, HTTP_TKN_GRP_AUTH, 14); },
                     "auth-int");
    EXPECT_EQ(KindsAndFiles(f), (KF{{0x1AC, kFile}}));
    // This message belongs to the first sweep, so the log has to keep its lines through the two
    // later ones.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Add ':' before header-value failed.FUNC: HttpEncodeAddHeadNameColon ExtInfo: Ret=0x5"));
}

}  // namespace
