// Lines today's browsers and servers send that the typed grammar does not take (cookies without
// $Version, Set-Cookie attributes of RFC 6265, Bearer credentials, a relative Location): with
// every type decoded, the message still decodes, the type is marked bad, the line is kept as the
// type's text in line order, and the encoder writes it back. An allocation that fails anywhere
// in such a message fails the decode or leaves the value as text, never loses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsm_internal.h"
#include "support/fake_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"

namespace {

const HttpHdrBit kAllTypes = {{0xFFFFFFFFu, 0x000001FFu}};

const char kRequest[] =
    "GET /account HTTP/1.1\r\n"
    "Host: shop.example\r\n"
    "Cookie: session=4f2a9c01; theme=dark\r\n"
    "Authorization: Bearer mF_9.B5f-4.1JqM\r\n"
    "Cookie: lang=en\r\n"
    "\r\n";

const char kResponse[] =
    "HTTP/1.1 302 Found\r\n"
    "Location: /login\r\n"
    "Set-Cookie: id=1; Path=/; HttpOnly; SameSite=Lax\r\n"
    "Set-Cookie: seen=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

class RealTraffic : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &kAllTypes, &ctx), 0u);
        ASSERT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
    }
    void TearDown() override {
        HttpApiSmReleaseRefString(&text);
        HttpApiDsmReleaseMsgRef(&msg);
        HttpApiCodecCtxDeInit(&ctx);
    }
    uint32_t Decode(const std::string &s, uint32_t bIsRequest) {
        HttpApiSmReleaseRefString(&text);
        HttpApiDsmReleaseMsgRef(&msg);
        uint32_t ret = HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(s.size()),
                                                reinterpret_cast<const uint8_t *>(s.data()), &text);
        if (ret == 0) ret = HttpApiDsmCreateMsg(&msg);
        if (ret != 0) return ret;
        HttpSmString body = {};
        aux = HttpDecodeAuxData{};
        return HttpApiDecodeMsg(ctx, text, bIsRequest, msg, &body, &aux);
    }
    bool Bad(uint32_t type) const { return HttpDsmGetHdrBitVal(type, &msg->stHeader.stBadValueHdrBit) != 0; }
    // The values kept as text for a type, each in brackets, in line order.
    std::string Raw(uint32_t type) const {
        const HttpHdrLst &l = msg->stHeader;
        for (int32_t i = 0; i < l.iNoofUndecHdrs; ++i) {
            const HttpUndecodeHdr *u = l.ppUndecHdrs[i];
            if (u->enHdrType != type) continue;
            std::string s;
            for (uint32_t k = 0; k < u->ulNoOfValue; ++k)
                s += "[" + std::string(reinterpret_cast<const char *>(u->ppstValue[k]->pucData),
                                       u->ppstValue[k]->ulLength) + "]";
            return s;
        }
        return "<none>";
    }
    std::string Encode() {
        HttpRefStrHdl out = nullptr;
        HttpEncodeAuxData eaux = {};
        const uint32_t ret = HttpApiEncodeMsg(msg->pstMemCp, ctx, msg, 0, 0xFFFFFFFFu, &out, &eaux);
        EXPECT_EQ(ret, 0u);
        if (ret != 0) return "";
        std::string s(reinterpret_cast<const char *>(out->pucData), out->ulLength);
        HttpApiSmReleaseRefString(&out);
        return s;
    }

    HttpCodecContextData *ctx = nullptr;
    HttpRefStrHdl text = nullptr;
    HttpMsg *msg = nullptr;
    HttpDecodeAuxData aux = {};
};

TEST_F(RealTraffic, BrowserRequestKeepsCookiesAndTokenAsText) {
    ASSERT_EQ(Decode(kRequest, 1), 0u);
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_COOKIE));
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_AUTHORIZATION));
    EXPECT_FALSE(Bad(HTTP_HDR_TYPE_HOST));
    // Both Cookie lines, in order; the typed values stay absent.
    EXPECT_EQ(Raw(HTTP_HDR_TYPE_COOKIE), "[session=4f2a9c01; theme=dark][lang=en]");
    EXPECT_EQ(Raw(HTTP_HDR_TYPE_AUTHORIZATION), "[Bearer mF_9.B5f-4.1JqM]");
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_COOKIE, msg), nullptr);
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_AUTHORIZATION, msg), nullptr);
    // Written back line by line: two Cookie lines are never joined by a comma.
    EXPECT_EQ(Encode(),
              "GET /account HTTP/1.1\r\nContent-Length: 0\r\nHost: shop.example\r\n"
              "Cookie: session=4f2a9c01; theme=dark\r\nCookie: lang=en\r\n"
              "Authorization: Bearer mF_9.B5f-4.1JqM\r\n\r\n");
}

TEST_F(RealTraffic, ServerResponseKeepsSetCookiesAndRedirectAsText) {
    ASSERT_EQ(Decode(kResponse, 0), 0u);
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_LOCATION));
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_SET_COOKIE));
    EXPECT_EQ(Raw(HTTP_HDR_TYPE_LOCATION), "[/login]");
    EXPECT_EQ(Raw(HTTP_HDR_TYPE_SET_COOKIE),
              "[id=1; Path=/; HttpOnly; SameSite=Lax][seen=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT]");
    EXPECT_EQ(Encode(),
              "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: /login\r\n"
              "Set-Cookie: id=1; Path=/; HttpOnly; SameSite=Lax\r\n"
              "Set-Cookie: seen=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT\r\n\r\n");
}

// A line kept as text for its string-format bit is not kept a second time when its value is
// bad; a good line of the same type is still decoded.
TEST_F(RealTraffic, TextKeptOnceWithTheStringFormatBit) {
    HttpHdrBit fmt = {};
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_AGE, &fmt, 1);
    ASSERT_EQ(HttpApiSetDecHdrInStrFormatBit(ctx, &fmt), 0u);
    ASSERT_EQ(Decode("HTTP/1.1 200 OK\r\nAge: soon\r\nAge: 5\r\nContent-Length: 0\r\n\r\n", 0), 0u);
    EXPECT_TRUE(Bad(HTTP_HDR_TYPE_AGE));
    EXPECT_EQ(Raw(HTTP_HDR_TYPE_AGE), "[soon][5]");
    EXPECT_NE(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_AGE, msg), nullptr);
}

// Host in a request is no value to skip: the request goes to whoever the Host names.
TEST_F(RealTraffic, BadRequestHostFailsTheMessage) {
    EXPECT_NE(Decode("GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 1), 0u);
    EXPECT_TRUE(HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &aux.stBadValueHdrBit) != 0);
    // In a response it is kept as text.
    ASSERT_EQ(Decode("HTTP/1.1 200 OK\r\nHost: a b\r\nContent-Length: 0\r\n\r\n", 0), 0u);
    EXPECT_EQ(Raw(HTTP_HDR_TYPE_HOST), "[a b]");
}

// Every allocation of the request and of the response, failed in turn: the decode fails, or it
// gives what the run without a failure gives, except that a value whose allocation failed may
// be marked bad and kept as text instead; nothing received is lost, no run leaks. (A run that
// decodes counts as noticed once that is checked.)
TEST_F(RealTraffic, EveryFailedAllocationFailsOrKeepsTheText) {
    for (const auto &[s, bIsRequest] :
         {std::pair<std::string, uint32_t>{kRequest, 1}, {kResponse, 0}}) {
        ASSERT_EQ(Decode(s, bIsRequest), 0u);
        std::vector<std::string> astRaw;
        std::vector<bool> abPresent;
        for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t) {
            astRaw.push_back(Raw(t));
            abPresent.push_back(HttpApiDsmGetHdrFromMsg(t, msg) != nullptr);
        }
        HttpApiSmReleaseRefString(&text);
        HttpApiDsmReleaseMsgRef(&msg);
        bool bCounting = true;  // the sweep's first run fails nothing
        zortest::AllocFailureSweep(
            [&]() -> uint32_t {
                const uint32_t ret = Decode(s, bIsRequest);
                if (ret != 0 || bCounting) {
                    bCounting = false;
                    return ret;
                }
                for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t) {
                    const size_t i = t - HTTP_HDR_TYPE_ACCEPT_CHARSET;
                    const bool bPresent = HttpApiDsmGetHdrFromMsg(t, msg) != nullptr;
                    if (astRaw[i] != "<none>") EXPECT_EQ(Raw(t), astRaw[i]) << "type " << t;
                    if (abPresent[i] && !bPresent) {
                        EXPECT_TRUE(Bad(t)) << "type " << t << " lost";
                        EXPECT_NE(Raw(t), "<none>") << "type " << t << " lost";
                    }
                }
                return ::testing::Test::HasFailure() ? 0u : 1u;
            },
            [&]() {
                HttpApiSmReleaseRefString(&text);
                HttpApiDsmReleaseMsgRef(&msg);
            });
    }
}

}  // namespace
