// Chunked bodies without trailer lines are made straight from the measuring pass while the
// function trace is off; with the trace on the step-by-step walk makes them. Both must give the
// same result, body, finished flag, logs and host allocations, also when any one allocation
// fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "codec/codec_ctx.h"
#include "codec/dec_body.h"
#include "service/ssp.h"
#include "support/fake_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"
#include "zorhttp/service.h"

namespace {

using zortest::FakeHost;

// An error code without its line: the file and the kind. Codes in log texts are masked alike.
uint32_t NoLine(uint32_t ulCode) { return ulCode & 0xFF0003FFu; }
std::string NoLines(const std::string &text) {
    static const std::regex kCode("0x([0-9A-Fa-f]{7,8})");
    std::string out;
    auto it = std::sregex_iterator(text.begin(), text.end(), kCode);
    size_t at = 0;
    for (; it != std::sregex_iterator(); ++it) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", NoLine(static_cast<uint32_t>(std::stoul((*it)[1], nullptr, 16))));
        out += text.substr(at, it->position() - at) + buf;
        at = it->position() + it->length();
    }
    return out + text.substr(at);
}

struct Outcome {
    uint32_t ret = 0;
    uint32_t finish = 0;
    std::string body;
    std::vector<std::string> logs;
    uint32_t trailerLen = 0;
    size_t live = 0;  // host blocks the decode left held (the body, message pages)
};

bool operator==(const Outcome &a, const Outcome &b) {
    return a.ret == b.ret && a.finish == b.finish && a.body == b.body && a.logs == b.logs &&
           a.trailerLen == b.trailerLen && a.live == b.live;
}

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    os << "ret=0x" << std::hex << o.ret << std::dec << " finish=" << o.finish << " body=\""
       << o.body << "\" trailer=" << o.trailerLen << " live=" << o.live;
    for (const auto &l : o.logs) os << "\n  " << l;
    return os;
}

class BodyPlainPathTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const HttpHdrBit stNeed = {};
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &stNeed, &m_pstCtx), 0u);
    }
    void TearDown() override { HttpApiCodecCtxDeInit(&m_pstCtx); }

    // One decode of text (an exactly sized copy) into a new message with the trace on or off,
    // failing host allocation ulFailAt (0: none).
    Outcome Run(const std::string &text, bool bTraced, uint64_t ulFailAt) {
        HttpMsg *pstMsg = nullptr;
        EXPECT_EQ(HttpApiDsmCreateMsg(&pstMsg), 0u);
        if (pstMsg == nullptr) return Outcome{};
        std::unique_ptr<uint8_t[]> buf(new uint8_t[text.size()]);
        std::copy(text.begin(), text.end(), buf.get());
        const HttpSmString stText = {static_cast<uint32_t>(text.size()), buf.get()};
        const size_t ulLiveBefore = FakeHost::Get().Live().size();
        FakeHost::Get().logs.clear();
        FakeHost::Get().FailAllocAt(ulFailAt);
        if (bTraced) g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
        Outcome o;
        HttpRefStrHdl hdlBody = nullptr;
        HttpDecodeAuxData stAux = {};
        HttpSmString stTrailer = {7, nullptr};
        o.finish = 0xEE;
        o.ret = HttpDecodeChunkBody(m_pstCtx, pstMsg->pstMemCp, &stText, &stAux, &pstMsg->stHeader,
                                    &hdlBody, &stTrailer, &o.finish);
        g_httpSmpSspInfo.ulDebugSwitch = 0;
        FakeHost::Get().FailAllocAt(0);
        o.ret = NoLine(o.ret);
        o.live = FakeHost::Get().Live().size() - ulLiveBefore;
        o.trailerLen = stTrailer.ulLength;
        if (hdlBody != nullptr) {
            o.body.assign(reinterpret_cast<const char *>(HttpApiSmGetDataFromRefString(hdlBody)),
                          HttpApiSmGetLenFromRefString(hdlBody));
        } else {
            o.body = "<none>";
        }
        HttpApiReleaseBodyRef(&hdlBody);
        HttpApiDsmReleaseMsgRef(&pstMsg);
        for (const auto &l : FakeHost::Get().logs) o.logs.push_back(std::to_string(l.level) + NoLines(l.text));
        return o;
    }

    HttpCodecContextData *m_pstCtx = nullptr;
};

// Finished, unfinished, empty data, extensions, more chunks than the pass records, a lone
// byte after the last chunk, texts the steps refuse, and a trailer line (the steps' own).
const char *const kTexts[] = {
    "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n",
    "3\r\nabc\r\n4\r\ndefg\r\n0\r\n",
    "3\r\nabc\r\n0\r\nX",
    "5;name=v\r\nhello\r\n0;x\r\n\r\n",
    "3\r\nabc\r\n",
    "3\r\nabc",
    "0\r\n\r\n",
    "1\r\na\r\n1\r\nb\r\n1\r\nc\r\n1\r\nd\r\n1\r\ne\r\n1\r\nf\r\n1\r\ng\r\n1\r\nh\r\n1\r\ni\r\n0\r\n\r\n",
    "A\r\n0123456789\r\n0\r\n\r\ntrailing bytes",
    "9\r\nabc",
    "3\r\nabcX\r\n",
    "3\r\nabc\r\n0\r\nX-A: 1\r\n\r\n",
};

TEST_P(BodyPlainPathTest, SameAsTheStepsUnderEveryAllocationFailure) {
    const std::string text = GetParam();
    const Outcome stPlain = Run(text, false, 0);
    ASSERT_EQ(stPlain, Run(text, true, 0)) << text;
    // One allocation more than the text takes fails nothing: the sweep covers every one.
    for (uint64_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(Run(text, false, n), Run(text, true, n)) << text << " failing allocation " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, BodyPlainPathTest, ::testing::ValuesIn(kTexts));

}  // namespace
