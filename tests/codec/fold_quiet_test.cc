// A message head is read the same whether or not the host takes log texts and traces: with
// neither, the line reads find an obs-fold themselves instead of a look through the head first,
// so lines before a fold are read before it is found. A folded request still fails at its fold
// with nothing of the head kept, a folded response is still read from its unfolded copy, and
// the error record, the message and the outcome under every failed allocation are the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/fake_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"

namespace {

using zortest::FakeHost;

const HttpHdrBit kAllTypes = {{0xFFFFFFFFu, 0x000001FFu}};
const HttpHdrBit kNoTypes = {{0, 0}};

// What a decode gave: its code, its error record, and the message written out again with its
// container's counts (empty when the decode failed).
struct Outcome {
    uint32_t ret = 0;
    HttpDecodeAuxData aux = {};
    std::string msg;
    bool operator==(const Outcome &o) const {
        return ret == o.ret && std::memcmp(&aux, &o.aux, sizeof(aux)) == 0 && msg == o.msg;
    }
};

std::string Bits(const HttpHdrBit &b) {
    return std::to_string(b.aulHdrBit[0]) + "," + std::to_string(b.aulHdrBit[1]);
}

std::string Show(const Outcome &o) {
    const HttpDecodeAuxData &a = o.aux;
    return "ret=" + std::to_string(o.ret) + " err=" + std::to_string(a.ulErrFileId) + ":" +
           std::to_string(a.ulErrLine) + "@" + std::to_string(a.ulErrOffset) + " bad=" +
           Bits(a.stBadValueHdrBit) + " undecoded=" + Bits(a.stUndecodedHdrBit) + " repeated=" +
           Bits(a.stRepeatedSingleHdrBit) + " msg=" + o.msg;
}

class FoldQuiet : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, GetParam() ? &kAllTypes : &kNoTypes, &ctx), 0u);
        ASSERT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
    }
    void TearDown() override {
        Quiet(false);
        HttpApiCodecCtxDeInit(&ctx);
    }
    // Registering the service table again drops every callback; the host's own come back after.
    static void Quiet(bool on) {
        FakeHost &h = FakeHost::Get();
        if (!on) {
            h.RegisterCallbacks();
            return;
        }
        HttpSspFuncParam p;
        h.FillParam(&p, h.mode);
        ASSERT_EQ(HttpApiRegSspFunc(&p), 0u);
    }
    Outcome Decode(const std::string &s, uint32_t bIsRequest) {
        Outcome o;
        HttpRefStrHdl text = nullptr;
        HttpMsg *msg = nullptr;
        o.ret = HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(s.size()),
                                         reinterpret_cast<const uint8_t *>(s.data()), &text);
        if (o.ret == 0) o.ret = HttpApiDsmCreateMsg(&msg);
        if (o.ret == 0) {
            HttpSmString body = {};
            o.ret = HttpApiDecodeMsg(ctx, text, bIsRequest, msg, &body, &o.aux);
        }
        if (o.ret == 0) {
            const HttpHdrLst &l = msg->stHeader;
            o.msg = std::to_string(l.iNoofExtHdrs) + "/" + std::to_string(l.iNoofUndecHdrs) + "/" +
                    std::to_string(l.ulNoOfOtherSupportHdr) + "|";
            HttpRefStrHdl out = nullptr;
            HttpEncodeAuxData eaux = {};
            if (HttpApiEncodeMsg(msg->pstMemCp, ctx, msg, 0, 0xFFFFFFFFu, &out, &eaux) == 0)
                o.msg += std::string(reinterpret_cast<const char *>(out->pucData), out->ulLength);
            HttpApiSmReleaseRefString(&out);
        }
        HttpApiSmReleaseRefString(&text);
        HttpApiDsmReleaseMsgRef(&msg);
        return o;
    }
    // failAt: the allocation of the decode to refuse (0: none).
    Outcome DecodeQuiet(const std::string &s, uint32_t bIsRequest, uint64_t failAt = 0) {
        Quiet(true);
        FakeHost::Get().FailAllocAt(failAt);
        Outcome o = Decode(s, bIsRequest);
        FakeHost::Get().FailAllocAt(0);
        Quiet(false);
        return o;
    }
    HttpCodecContextData *ctx = nullptr;
};

struct HeadCase {
    const char *text;
    uint32_t bIsRequest;
};

// Folds in every kind of line and at every place, failures and bad values before them, and
// line ends that are no fold.
const HeadCase kHeads[] = {
    {"GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nHost: a\r\nAccept: a/b\r\n\tc/d\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nX-A:\r\n b\r\nHost: a\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nAccept:\r\n a/b\r\nHost: a\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nHost: a\r\nAge: 1\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nCookie: s=1; t=2\r\nUser-Agent: x\r\n y\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nBad Name: x\r\nX: a\r\n b\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nHost: a\r\nX: a\r\n b", 1},
    {"GET / HTTP/1.1\r\nHost: a\r\nX-A: b\n c\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n\r\n c\r\n", 1},
    {"GET / HTTP/1.1\r\n X: a\r\nHost: a\r\n\r\n", 1},
    {"GET / HTTP/1.1\r\nHost: a\r\nCookie: s=1\r\nConnection: close\r\n\r\n", 1},
    {"HTTP/1.1 200 OK\r\nServer: a\r\nX-A: b \r\n  c\r\nContent-Length: 0\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nSet-Cookie: id=1; Path=/\r\nAge: 1\r\n\t2\r\nContent-Length: 0\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nContent-Length: x\r\nX: a\r\n b\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length: 0\r\n", 0},
    {"HTTP/1.1 200 OK\r\nX: a\r\n\r\nContent-Length: 0\r\n", 0},
};

TEST_P(FoldQuiet, HeadsReadAsWithLogs) {
    for (const HeadCase &c : kHeads) {
        const Outcome logged = Decode(c.text, c.bIsRequest);
        const Outcome quiet = DecodeQuiet(c.text, c.bIsRequest);
        EXPECT_TRUE(quiet == logged) << c.text << "\nlogged: " << Show(logged) << "\nquiet:  " << Show(quiet);
    }
}

// A folded request fails at its fold under every failed allocation, as with logs (where the
// fold is found before any line is read): the lines before it are allocated for, then dropped.
TEST_P(FoldQuiet, FoldedRequestUnderEveryFailedAllocation) {
    const std::string text =
        "GET /a HTTP/1.1\r\nHost: a.example\r\nCookie: s=1; t=2\r\nX-A: b\r\nAccept: a/b\r\n c/d\r\n\r\n";
    FakeHost &h = FakeHost::Get();
    const Outcome logged = Decode(text, 1);
    ASSERT_NE(logged.ret, 0u);
    const uint64_t ulBefore = h.AllocCalls();
    (void)DecodeQuiet(text, 1);
    const uint64_t ulCalls = h.AllocCalls() - ulBefore;
    for (uint64_t n = 1; n <= ulCalls; ++n) {
        h.FailAllocAt(n);
        const Outcome withLogs = Decode(text, 1);
        h.FailAllocAt(0);
        const Outcome quiet = DecodeQuiet(text, 1, n);
        EXPECT_TRUE(quiet == withLogs) << "allocation " << n << "\nlogged: " << Show(withLogs)
                                       << "\nquiet:  " << Show(quiet);
    }
}

INSTANTIATE_TEST_SUITE_P(TypedAndRaw, FoldQuiet, ::testing::Bool());

}  // namespace
