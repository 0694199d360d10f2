// Round trip of the whole codec over messages that carry every header type: decode(encode(m))
// gives back m's typed values (the added Content-Length and widened two-digit years aside) and
// encoding is idempotent, encode(decode(encode(m))) == encode(m). m is a message decoded from
// canonical text (the text the encoder writes for it) or built through the model. The texts the
// round-trip fuzz target found broken stay here as rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "codec_tables.h"
#include "dsm_internal.h"
#include "fuzz/support/round_trip.h"
#include "support/fake_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"
#include "zorhttp/dsm.h"

namespace {

constexpr uint32_t kFirstType = HTTP_HDR_TYPE_ACCEPT_CHARSET;
constexpr uint32_t kLastType = HTTP_HDR_TYPE_ACCEPT_PATCH;

// The header types whose row still waits for its value writer or decoder.
std::string PendingTypes(const std::set<uint32_t> &types) {
    std::string s;
    for (uint32_t t : types) {
        const HttpHdrTknRow *row = HttpCodecGetHdrTknRow(t);
        const bool bPending = row->pfnDecode == HttpDecodeHdrPlaceholder || row->pfnEncode == HttpEncodeHdrPlaceholder;
        if (bPending) s += (s.empty() ? "" : ", ") + zorfuzz::ModelDiff::HdrName(t);
    }
    return s;
}

// The header types a message holds, bad values included.
std::set<uint32_t> TypesOf(const HttpMsg *m) {
    std::set<uint32_t> types;
    for (uint32_t t = kFirstType; t <= kLastType; ++t)
        if (HttpDsmGetHdrBitVal(t, &m->stHeader.stHdrBit) != 0 || HttpDsmGetHdrBitVal(t, &m->stHeader.stBadValueHdrBit) != 0)
            types.insert(t);
    return types;
}

// ---- Messages as text ----

// A message text; what encode(decode(text)) gives when that is not the text itself; the header
// type whose value the decoder refuses in it (0: none).
struct TextCase {
    const char *name;
    uint32_t bRequest;
    std::string text;
    std::string written = "";
    uint32_t badType = 0;
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

const char kDate[] = "Sun, 06 Nov 1994 08:49:37 GMT";

std::string Lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string &l : lines) s += l + "\r\n";
    return s + "\r\n";
}

std::vector<TextCase> TextCases() {
    const std::string d = kDate;
    return {
        // A browser's request: list headers with parameters, cookies, validators and ranges.
        {"BrowserGet", 1,
         Lines({"GET /index.html?lang=en&q=a%20b HTTP/1.1", "Connection: keep-alive, upgrade, x-ext",
                "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0",
                "Content-Length: 0", "Host: www.example.org:8080",
                "Accept: text/html, application/xhtml+xml, application/xml;q=0.9, */*;q=0.8",
                "Accept-Charset: utf-8, iso-8859-1;q=0.5, *;q=0",
                "Cookie: $Version=1;sid=abc123;$Path=/;$Domain=.example.org;lang=\"en US\"",
                "If-Modified-Since: " + d, "If-None-Match: \"xyzzy\", W/\"r2d2\", \"\"",
                "Cache-Control: max-age=0, no-cache, no-store, max-stale, max-stale=10, min-fresh=5, "
                "no-transform, only-if-cached, ext=tok, community=\"UCI, x\"",
                "Range: bytes=0-499, -500, 500-, 9-1", "TE: trailers, deflate;q=0.5, gzip;a=b;q=0.3;x=\"y z\"",
                "Expect: 100-continue, token=\"quoted val\";p;q=v", "Upgrade: HTTP/2.0, IRC/6.9, websocket",
                "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Pragma: no-cache, foo, a=b, c=\"d e\"",
                "X-Requested-With: XMLHttpRequest", "X-Empty: "})},
        // Digest credentials with every parameter, conditional headers of the other forms, an
        // absolute request-URI and a body.
        {"DigestPut", 1,
         Lines({"PUT http://u@h.example:8080/dir/index.html?x=1 HTTP/1.0", "Content-Length: 5",
                "Content-Encoding: gzip, br", "Host: 192.0.2.1",
                "Authorization: Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",uri=\"/dir/index.html\",qop=auth,nc=00000001,"
                "cnonce=\"0a4f113b\",response=\"6629fae49393a05397450978507c4ef1\","
                "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",algorithm=MD5",
                "Proxy-Authorization: Digest algorithm=MD5-sess,qop=auth-int,algorithm=SHA-256,qop=auth-conf,"
                "userhash=true,charset=\"UTF-8\"",
                "If-Match: *", "If-Unmodified-Since: " + d, "If-Range: \"v1\"",
                "Content-Type: multipart/form-data;boundary=\"a b\";charset=utf-8", "SOAPAction: \"urn:x#op\"",
                "Date: " + d, "Trailer: Expires, Content-MD5", "Accept: */*"}) +
             "hello"},
        {"IfRangeDateAndIpv6Host", 1,
         Lines({"GET /a HTTP/1.1", "Content-Length: 0", "Host: [2001:0DB8:0000:0000:0000:0000:0000:0001]:443",
                "If-Range: " + d, "If-None-Match: *", "Range: bytes=-1", "Accept: text/*;q=0.3, text/html;level=1",
                "Cookie: $Version=\"1\";a=b;$Path=\"/acme\";c=d;$Domain=\"x.org\""})},
        {"MappedIpv4Host", 1,
         Lines({"OPTIONS * HTTP/1.1", "Content-Length: 0", "Host: [0000:0000:0000:0000:0000:FFFF:192.0.2.1]",
                "Accept-Patch: application/example, text/example;charset=utf-8"})},
        {"ConnectAuthority", 1, Lines({"CONNECT proxy.example.net:443 HTTP/1.1", "Content-Length: 0", "Host: proxy.example.net:443"})},
        {"ExtensionMethod", 1,
         Lines({"PROPFIND /dav/ HTTP/1.1", "Content-Length: 0", "Host: h", "Expect: a=b, 100-continue"})},
        // A cacheable response: every directive, validators, dates, cookies of both kinds.
        {"CacheableResponse", 0,
         Lines({"HTTP/1.1 200 OK",
                "Warning: 110 proxy.example:8080 \"Response is stale\" \"" + d + "\", 199 agent \"\"",
                "Content-Length: 2", "Age: 42",
                "Cache-Control: private=\"Set-Cookie, X\", no-cache=\"A\", max-age=3600, s-maxage=60, must-revalidate, "
                "proxy-revalidate, public, private, no-cache",
                "Date: " + d, "Expires: Fri, 31 Dec 1999 23:59:59 GMT", "Last-Modified: Thu, 01 Jan 1970 00:00:00 GMT",
                "ETag: W/\"xyzzy\"", "Vary: Accept-Encoding, User-Agent", "Content-Type: text/html;charset=utf-8",
                "Location: http://www.example.org:8080/pub/People.html?a=b", "Content-Location: /index.htm",
                "Set-Cookie: SID=31d4d96e407aad42;Comment=\"for the session\";Domain=.example.com;Version=1, "
                "a=b;Max-Age=3600;Path=/;Secure",
                "Set-Cookie2: Customer=\"WILE_E_COYOTE\";Version=1;Comment=\"hi\";CommentURL=\"http://example.com/why\";"
                "Domain=\".example.com\";Max-Age=0;Path=\"/acme\";Port=\"80, 8080\";Secure;Discard, b=c;Version=1;Port",
                "Accept-Patch: text/example;charset=\"utf-8\"", "X-Served-By: cache-1"}) +
             "ok"},
        // Challenges: Basic and Digest with every parameter, two on one line; partial content.
        {"Challenges", 0,
         Lines({"HTTP/1.1 401 Unauthorized", "Content-Length: 0",
                "WWW-Authenticate: Basic realm=\"WallyWorld\", Digest realm=\"testrealm@host.com\","
                "domain=\"/private http://mirror.example.com/private\",nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\","
                "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",stale=true,algorithm=MD5-sess,qop=\"auth,auth-int\"",
                "Proxy-Authenticate: Digest stale=false,algorithm=MD5,algorithm=SHA-512-256,qop=\"auth-conf\","
                "userhash=true,charset=\"UTF-8\"",
                "Content-Range: bytes */1234", "Vary: *", "ETag: \"\"", "SOAPAction: \"\""})},
        {"PartialContent", 0,
         Lines({"HTTP/1.1 206 Partial Content", "Content-Length: 0", "Content-Range: bytes 21010-47021/47022",
                "Content-Location: http://h/p?q", "Location: https://u@h/p"})},
        {"LengthUnknownRange", 0, Lines({"HTTP/1.1 206 Partial Content", "Content-Length: 0", "Content-Range: bytes 0-99/*"})},
        // Chunked: the framing the message came with is kept, the body goes as it is.
        {"Chunked", 0,
         Lines({"HTTP/1.1 200 OK", "Transfer-Encoding: gzip;level=1, chunked", "Trailer: Expires"}) +
             "5\r\nhello\r\n0\r\n\r\n"},
        // Forms the writer normalises: the first encode gives the canonical text.
        {"NoReasonOfItsOwn", 0, "HTTP/1.1 200 \r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"CodeWithoutReason", 0, "HTTP/1.1 299 \r\nContent-Length: 0\r\n\r\n"},
        {"OwnReason", 0, "HTTP/1.1 404 Nothing here\r\nContent-Length: 0\r\n\r\n"},
        {"TwoDigitYear", 0, "HTTP/1.1 200 OK\r\nDate: Sunday, 06-Nov-94 08:49:37 GMT\r\n\r\n",
         Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Date: " + d})},
        {"AsctimeDate", 0, "HTTP/1.1 200 OK\r\nLast-Modified: Sun Nov  6 08:49:37 1994\r\n\r\n",
         Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Last-Modified: " + d})},
        {"UndecodableExpires", 0, "HTTP/1.1 200 OK\r\nExpires: 0\r\n\r\n",
         Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Expires:  0"})},
        {"LargeDeltaSeconds", 0, "HTTP/1.1 200 OK\r\nAge: 4294967295\r\nCache-Control: max-age=99999999999\r\n\r\n",
         Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Age: 2147483648", "Cache-Control: max-age=2147483648"})},
        {"Spacing", 1, "GET / HTTP/1.1\r\nHost: h\r\nCache-Control: public ,max-age=5\r\nAccept: a/b ; q=1\r\n\r\n",
         Lines({"GET / HTTP/1.1", "Content-Length: 0", "Host: h", "Cache-Control: public, max-age=5", "Accept: a/b;q=1"})},
        {"Ipv6DottedTailWrittenInGroups", 1, "GET / HTTP/1.1\r\nHost: [1:2:3:4:5:6:1.2.3.4]\r\n\r\n",
         Lines({"GET / HTTP/1.1", "Content-Length: 0", "Host: [0001:0002:0003:0004:0005:0006:0102:0304]"})},
        {"Ipv6ScopeNotWritten", 1, "GET / HTTP/1.1\r\nHost: [::1/4]:81\r\n\r\n",
         Lines({"GET / HTTP/1.1", "Content-Length: 0", "Host: [0000:0000:0000:0000:0000:0000:0000:0001]:81"})},
        // Found by the round-trip fuzz target.
        {"EmptyHost", 1, "GET / HTTP/1.1\r\nHost:\r\n\r\n", Lines({"GET / HTTP/1.1", "Content-Length: 0", "Host: "})},
        {"EmptyHostWithPort", 1, "GET / HTTP/1.1\r\nHost: :80\r\n\r\n",
         Lines({"GET / HTTP/1.1", "Content-Length: 0", "Host: :80"})},
        {"EmptyAuthority", 0, Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Content-Location: ///docs/a.html", "Location: file:///etc/x"})},
        {"CodeOutsideTheTable", 0, "HTTP/1.1 733 \r\n\r\n", Lines({"HTTP/1.1 733 ", "Content-Length: 0"})},
        {"QvalueAfterBlank", 1, "GET / HTTP/1.1\r\nAccept: a/b;q =0.5\r\n\r\n",
         Lines({"GET / HTTP/1.1", "Content-Length: 0", "Accept: a/b;q =0.5"}),
         HTTP_HDR_TYPE_ACCEPT},
        {"AllSubtypesAfterBlank", 1, "GET / HTTP/1.1\r\nAccept: text/ *;q=0, */ *\r\n\r\n",
         Lines({"GET / HTTP/1.1", "Content-Length: 0", "Accept: text/*;q=0, */*"})},
        {"BareQ", 1, "GET / HTTP/1.1\r\nAccept: */*;q\r\n\r\n", Lines({"GET / HTTP/1.1", "Content-Length: 0", "Accept: */*;q"})},
        {"DollarCookieName", 1, "GET / HTTP/1.1\r\nCookie: $Version=1;a=b, $c=d\r\n\r\n",
         Lines({"GET / HTTP/1.1", "Content-Length: 0", "Cookie: $Version=1;a=b, $c=d"}), HTTP_HDR_TYPE_COOKIE},
        {"EmptyWarnAgent", 0, Lines({"HTTP/1.1 200 OK", "Warning: 110  \"Response is stale\", 199  \"\"", "Content-Length: 0"})},
        {"EmptyCommentUrl", 0, Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Set-Cookie2: a=b;Version=1;CommentURL=\"\""})},
        // A bad line then a good one of a single-item type: the text is not written beside the
        // typed value (a second line would be refused).
        {"BadThenGoodSingleItem", 0,
         "HTTP/1.1 200 OK\r\nLast-Modified: junk\r\nLast-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\n\r\n",
         Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT"}),
         HTTP_HDR_TYPE_LAST_MODIFIED},
        {"PathWithoutSlashAfterHost", 0, "HTTP/1.1 200 OK\r\nLocation: http://h:!x\r\n\r\n",
         Lines({"HTTP/1.1 200 OK", "Content-Length: 0", "Location: http://h:!x"}), HTTP_HDR_TYPE_LOCATION},
    };
}

class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit stAll = {{0xFFFFFFFEu, 0x000001FFu}};  // types 2 to 41
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &stAll, &ctx), 0u);
        // Bad values are kept as text: written back, they decode to the same text again.
        ASSERT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
    }
    void TearDown() override {
        for (HttpMsg *m : msgs) HttpApiDsmReleaseMsgRef(&m);
        HttpApiCodecCtxDeInit(&ctx);
    }
    HttpMsg *Keep(HttpMsg *m) {
        msgs.push_back(m);
        return m;
    }
    // Decodes text that must decode; only badType may be refused.
    HttpMsg *Decode(const std::string &text, uint32_t bRequest, uint32_t badType = 0) {
        HttpMsg *m = nullptr;
        HttpDecodeAuxData aux = {};
        const uint32_t ret = zorfuzz::DecodeText(ctx, reinterpret_cast<const uint8_t *>(text.data()),
                                                 static_cast<uint32_t>(text.size()), bRequest, &m, &aux);
        Keep(m);
        EXPECT_EQ(ret, 0u) << std::hex << ret << " at offset " << std::dec << aux.ulErrOffset;
        HttpHdrBit bad = {};
        if (badType != 0) HttpDsmSetHdrBitVal(badType, &bad, 1);
        EXPECT_EQ(aux.stBadValueHdrBit.aulHdrBit[0], bad.aulHdrBit[0]) << std::hex << "bad values";
        EXPECT_EQ(aux.stBadValueHdrBit.aulHdrBit[1], bad.aulHdrBit[1]) << std::hex << "bad values";
        return m;
    }
    // The round trip of m, compared with the copy of m made before it was encoded.
    std::string Check(HttpMsg *m) {
        HttpMsg *before = nullptr;
        EXPECT_EQ(HttpApiDsmCloneMsg(m, &before), 0u);
        Keep(before);
        const zorfuzz::RoundTripResult r = zorfuzz::RoundTrip(ctx, m, before);
        EXPECT_EQ(r.fault, "") << "encode(m):\n" << r.first;
        if (r.fault.empty()) EXPECT_EQ(r.second, r.first);
        return r.first;
    }

    HttpCodecContextData *ctx = nullptr;
    std::vector<HttpMsg *> msgs;
};

class RoundTripText : public RoundTripTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RoundTripText, DecodeOfEncodeGivesTheValuesBackAndEncodeIsIdempotent) {
    const TextCase &c = GetParam();
    HttpMsg *m = Decode(c.text, c.bRequest, c.badType);
    ASSERT_NE(m, nullptr);
    const std::string pending = PendingTypes(TypesOf(m));
    if (!pending.empty()) GTEST_SKIP() << "value writer or decoder not there yet for: " << pending;
    EXPECT_EQ(Check(m), c.written.empty() ? c.text : c.written);
}

INSTANTIATE_TEST_SUITE_P(Messages, RoundTripText, ::testing::ValuesIn(TextCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Messages built through the model ----

// Records of one message, from its own page memory.
class Model {
public:
    explicit Model(HttpMsg *m) : m_msg(m) {}
    HttpMsg *Msg() const { return m_msg; }
    template <typename T>
    T *New() {
        void *p = m_msg->pstMemCp->pfnAlloc(m_msg->pstMemCp, sizeof(T));
        EXPECT_NE(p, nullptr);
        std::memset(p, 0, sizeof(T));
        return static_cast<T *>(p);
    }
    template <typename T>
    T **Arr(std::initializer_list<T *> items) {
        auto **pp = static_cast<T **>(m_msg->pstMemCp->pfnAlloc(m_msg->pstMemCp, sizeof(T *) * items.size()));
        size_t i = 0;
        for (T *item : items) pp[i++] = item;
        return pp;
    }
    HttpSmString *S(const std::string &text) {
        auto *s = New<HttpSmString>();
        s->ulLength = static_cast<uint32_t>(text.size());
        if (!text.empty()) {
            s->pucData = static_cast<uint8_t *>(m_msg->pstMemCp->pfnAlloc(m_msg->pstMemCp, s->ulLength));
            std::memcpy(s->pucData, text.data(), text.size());
        }
        return s;
    }
    // A new value record of the type in the message.
    template <typename T>
    T *Hdr(uint32_t type) {
        void *p = HttpApiDsmCreateHdrInMsg(type, m_msg);
        EXPECT_NE(p, nullptr) << type;
        return static_cast<T *>(p);
    }
    HttpDigestResponse *Resp(uint32_t kind, const char *text) {
        auto *r = New<HttpDigestResponse>();
        r->enDigestType = kind;
        r->u.pstUserName = text != nullptr ? S(text) : nullptr;
        return r;
    }
    HttpDigestResponse *Param(const char *name, const char *value, uint32_t quoted) {
        auto *r = New<HttpDigestResponse>();
        r->enDigestType = HTTP_DIGEST_RESP_AUTH_PARAM;
        r->u.stAuthParam.pstrName = S(name);
        r->u.stAuthParam.stValue = {quoted, S(value)};
        return r;
    }
    HttpHostPort *Ip6(uint32_t type, std::initializer_list<uint8_t> bytes, int32_t port) {
        auto *h = New<HttpHostPort>();
        h->enHostType = type;
        std::copy(bytes.begin(), bytes.end(), h->uHostContent.aucIpAddr);
        h->ulScopeId = 0xFFFFFFFFu;
        h->iPort = port;
        return h;
    }

private:
    HttpMsg *m_msg;
};

constexpr HttpDate Day(uint16_t y, uint8_t mo, uint8_t d, uint8_t wd) { return HttpDate{y, mo, d, 8, 49, 37, wd}; }

struct ModelCase {
    const char *name;
    std::function<HttpMsg *()> create;
    std::function<void(Model &)> fill;
    std::string written;
};
void PrintTo(const ModelCase &c, std::ostream *os) { *os << c.name; }

HttpMsg *Response() {
    const HttpVersion v = {1, 1};
    HttpMsg *m = nullptr;
    EXPECT_EQ(HttpApiDsmCreateRspMsg(&v, 200, nullptr, &m), 0u);
    return m;
}

HttpMsg *Request(const HttpHostPort *host) {
    const HttpVersion v = {1, 1};
    const HttpMethod method = {HTTP_METHOD_GET, nullptr};
    HttpSmString path = {2, reinterpret_cast<uint8_t *>(const_cast<char *>("/p"))};
    HttpUri uri = {};
    uri.enUriType = HTTP_URI_TYPE_ABS_PATH;
    uri.pstPath = &path;
    uri.bIsNotAsterisk = 1;
    HttpMsg *m = nullptr;
    EXPECT_EQ(HttpApiDsmCreateReqMsg(&method, &uri, &v, host, &m), 0u);
    return m;
}

std::vector<ModelCase> ModelCases() {
    return {
        // Dates as callers fill them: two-digit years (written widened), long day names
        // (written by their short names) and an Expires that did not decode.
        {"CallersDates", Response,
         [](Model &b) {
             *b.Hdr<HttpDate>(HTTP_HDR_TYPE_DATE) = Day(94, 11, 6, 14);
             *b.Hdr<HttpDate>(HTTP_HDR_TYPE_LAST_MODIFIED) = Day(5, 3, 1, 9);
             *b.Hdr<HttpDate>(HTTP_HDR_TYPE_EXPIRES) = HttpDate{0xFFFF, 0, 0, 0, 0, 0, 0};
             auto *w = b.New<HttpWarningValue>();
             w->enWarnCode = 199;
             w->stWarnAgent = *b.S("agent");
             w->pstrWarnText = b.S("x");
             w->pstWarnDate = b.New<HttpDate>();
             *w->pstWarnDate = Day(99, 12, 31, 12);
             auto *warning = b.Hdr<HttpWarningHdr>(HTTP_HDR_TYPE_WARNING);
             warning->ulNoOfWarningValue = 1;
             warning->ppstWarningValue = b.Arr({w});
         },
         Lines({"HTTP/1.1 200 OK", "Warning: 199 agent \"x\" \"Fri, 31 Dec 1999 08:49:37 GMT\"", "Content-Length: 0",
                "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Last-Modified: Tue, 01 Mar 2005 08:49:37 GMT", "Expires:  0"})},
        // Empty Digest values are written name="" (a bare name or "name=" would be refused).
        {"DigestEmptyValues",
         [] {
             static HttpSmString name = {1, reinterpret_cast<uint8_t *>(const_cast<char *>("h"))};
             static HttpHostPort host = {HTTP_HOST_TYPE_REG_NAME, {}, 0xFFFFFFFFu, -1};
             host.uHostContent.pstrRegName = &name;
             return Request(&host);
         },
         [](Model &b) {
             auto *a = b.Hdr<HttpAuthorization>(HTTP_HDR_TYPE_PROXY_AUTHORIZATION);
             a->enAuthScheme = HTTP_AUTH_SCHEME_DIGEST;
             a->ulNoOfDigestResponse = 5;
             a->ppstDigestResponse =
                 b.Arr({b.Resp(HTTP_DIGEST_RESP_USERNAME, ""), b.Resp(HTTP_DIGEST_RESP_RESPONSE, ""),
                        b.Resp(HTTP_DIGEST_RESP_CNONCE, "c"), b.Resp(HTTP_DIGEST_RESP_REALM, ""),
                        b.Param("empty", "", HTTP_VALUE_TYPE_QUOTED_STRING)});
         },
         Lines({"GET /p HTTP/1.1", "Content-Length: 0", "Host: h",
                "Proxy-Authorization: Digest username=\"\",response=\"\",cnonce=\"c\",realm=\"\",empty=\"\""})},
        // IPv6 addresses in the dotted form: kept for an IPv4-mapped address, written in groups
        // (and read back as such) for any other.
        {"DottedIpv6",
         [] {
             static HttpHostPort host = {HTTP_HOST_TYPE_IPV6_V4, {}, 0xFFFFFFFFu, 8080};
             const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 0, 2, 1};
             std::memcpy(host.uHostContent.aucIpAddr, mapped, 16);
             return Request(&host);
         },
         [](Model &b) {
             auto *loc = b.Hdr<HttpUri>(HTTP_HDR_TYPE_CONTENT_LOCATION);
             loc->enUriType = HTTP_URI_TYPE_ABSOLUTE;
             loc->enScheme = HTTP_URI_SCHEME_HTTP;
             loc->pstHostPort = b.Ip6(HTTP_HOST_TYPE_IPV6_V4, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, -1);
             loc->pstPath = b.S("/x");
         },
         Lines({"GET /p HTTP/1.1", "Content-Length: 0", "Host: [0000:0000:0000:0000:0000:FFFF:192.0.2.1]:8080",
                "Content-Location: http://[FE80:0000:0000:0000:0000:0000:0102:0304]/x"})},
    };
}

class RoundTripModel : public RoundTripTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(RoundTripModel, DecodeOfEncodeGivesTheValuesBackAndEncodeIsIdempotent) {
    const ModelCase &c = GetParam();
    HttpMsg *m = Keep(c.create());
    ASSERT_NE(m, nullptr);
    Model b(m);
    c.fill(b);
    const std::string pending = PendingTypes(TypesOf(m));
    if (!pending.empty()) GTEST_SKIP() << "value writer or decoder not there yet for: " << pending;
    EXPECT_EQ(Check(m), c.written);
}

INSTANTIATE_TEST_SUITE_P(Messages, RoundTripModel, ::testing::ValuesIn(ModelCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The table carries every header type, so no writer or decoder is left out of the round trip.
TEST_F(RoundTripTest, TheTableCarriesEveryHeaderType) {
    std::set<uint32_t> seen;
    for (const TextCase &c : TextCases()) {
        const std::set<uint32_t> types = TypesOf(Decode(c.text, c.bRequest, c.badType));
        seen.insert(types.begin(), types.end());
    }
    std::string missing;
    for (uint32_t t = kFirstType; t <= kLastType; ++t)
        if (seen.count(t) == 0) missing += zorfuzz::ModelDiff::HdrName(t) + " ";
    EXPECT_EQ(missing, "");
}

// Found by the round-trip fuzz target: a header name holding a backslash was taken whole when a
// line read with the backslash escape came before it, and refused otherwise, so the encoded text
// of such a message did not decode.
TEST_F(RoundTripTest, AHeaderNameIsReadAlikeAfterAnyLine) {
    for (const std::string before : {"", "ETag: \"a\"\r\n", "ETag: \"a\"x\r\n", "Set-Cookie: a=\"b\\\"c\"\r\n"}) {
        SCOPED_TRACE(before);
        const std::string text = "HTTP/1.1 200 OK\r\n" + before + "A\\b: c\r\n\r\n";
        HttpMsg *m = nullptr;
        HttpDecodeAuxData aux = {};
        const uint32_t ret = zorfuzz::DecodeText(ctx, reinterpret_cast<const uint8_t *>(text.data()),
                                                 static_cast<uint32_t>(text.size()), 0, &m, &aux);
        Keep(m);
        EXPECT_EQ(HTTP_ERR_KIND(ret), 410u) << std::hex << ret;
        EXPECT_EQ(aux.ulErrOffset, text.rfind('\\'));
    }
}

// The comparison the round trip rests on finds a difference at every depth and names its field.
TEST_F(RoundTripTest, TheComparisonNamesEachDifference) {
    struct Pair {
        const char *a;
        const char *b;
        const char *diff;
    } pairs[] = {
        {"Accept: a/b;q=0.5", "Accept: a/b;q=0.6", "Accept[0].aparam.q: \"0.5\" vs \"0.6\""},
        {"Accept: a/b", "Accept: a/b, c/d", "Accept: 1 items vs 2"},
        {"Accept: a/b;x=1", "Accept: a/b;x=\"1\"", "Accept[0].param[0].value.quoted: 0 vs 1"},
        {"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Date: Sun, 06 Nov 1994 08:49:38 GMT", "Date.second: 37 vs 38"},
        {"ETag: \"a\"", "ETag: W/\"a\"", "ETag.weak: 0 vs 1"},
        {"Set-Cookie: a=b;Path=/", "Set-Cookie: a=b;Secure", "Set-Cookie[0].av[0].kind: 4 vs 5"},
        {"WWW-Authenticate: Basic realm=\"a\"", "WWW-Authenticate: Digest realm=\"a\"",
         "WWW-Authenticate[0].scheme: 0 vs 1"},
        {"Location: http://h/p", "Location: http://h:81/p", "Location.host.port: 4294967295 vs 81"},
        {"Age: 1", "Vary: *", "Age present: 1 vs 0"},
        {"X-A: 1", "X-A: 2", "extension[0].value: \"1\" vs \"2\""},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.a);
        HttpMsg *a = Decode(Lines({"HTTP/1.1 200 OK", p.a}), 0);
        HttpMsg *b = Decode(Lines({"HTTP/1.1 200 OK", p.b}), 0);
        zorfuzz::ModelDiff diff;
        diff.Msg(a, b);
        ASSERT_FALSE(diff.Same());
        EXPECT_EQ(diff.Diffs()[0], p.diff);
        zorfuzz::ModelDiff same;
        same.Msg(a, a);
        EXPECT_TRUE(same.Same()) << same.Text();
    }
}

}  // namespace
