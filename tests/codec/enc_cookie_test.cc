// Cookie, Set-Cookie and Set-Cookie2 writers: golden texts through the header token table, the
// refusals with their kinds and files, text that would leave the quotes or the line, the
// append-failure sweep, and the round trip through the decoders.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "enc_val_cookie.h"
#include "tests/codec/enc_records.h"
#include "tests/codec/enc_value_case.h"

namespace {

using zortest::Arena;
using zortest::EncWriterTest;
using zortest::FakeHost;

constexpr uint32_t kFile = 85;        // the cookie writers
constexpr uint32_t kFileShared = 82;  // the shared value writers

// Builders of cookie records; everything lives as long as the builder.
class Cookies {
public:
    HttpSmString *S(const char *text) { return a.S(text); }
    HttpValue *Val(const char *text, bool quoted = false) {
        auto *v = a.New<HttpValue>();
        v->enValueType = quoted ? HTTP_VALUE_TYPE_QUOTED_STRING : HTTP_VALUE_TYPE_TOKEN;
        v->pstrValue = (text != nullptr) ? a.S(text) : nullptr;
        return v;
    }
    HttpCookieValue *CV(const char *name, const char *value, HttpValue *path = nullptr,
                        HttpValue *domain = nullptr) {
        auto *c = a.New<HttpCookieValue>();
        c->stNameValue = *a.Nv(name, value);
        c->pstPathValue = path;
        c->pstDominValue = domain;
        return c;
    }
    HttpHdrCookie *Cookie(HttpValue *version, std::initializer_list<HttpCookieValue *> values) {
        auto *h = a.New<HttpHdrCookie>();
        h->stCookieVersion.pstValue = version;
        h->ulNoOfCookieValue = static_cast<uint32_t>(values.size());
        if (values.size() != 0) h->ppstCookieValue = a.Arr(values);
        return h;
    }
    HttpCookieAv *Av(uint32_t kind) {
        auto *av = a.New<HttpCookieAv>();
        av->enCookieAv = kind;
        return av;
    }
    HttpCookieAv *AvValue(uint32_t kind, const char *text, bool quoted = false) {
        auto *av = Av(kind);
        av->unCookieAv.stValue = *Val(text, quoted);
        return av;
    }
    HttpCookieAv *AvVersion(uint32_t version) {
        auto *av = Av(HTTP_COOKIE_AV_VERSION);
        av->unCookieAv.ulVersion = version;
        return av;
    }
    HttpCookieAv *AvUrl(const char *url) {
        auto *av = Av(HTTP_COOKIE_AV_COMMENT_URL);
        av->unCookieAv.pstCommentURL = (url != nullptr) ? a.S(url) : nullptr;
        return av;
    }
    HttpCookieAv *AvUrl(const std::string &url) {
        auto *av = Av(HTTP_COOKIE_AV_COMMENT_URL);
        av->unCookieAv.pstCommentURL = a.S(url);
        return av;
    }
    HttpCookieAv *AvPort(std::initializer_list<uint32_t> ports) {
        auto *av = Av(HTTP_COOKIE_AV_PORT);
        av->unCookieAv.stPortList.ulNoOfPort = static_cast<uint32_t>(ports.size());
        if (ports.size() != 0) {
            m_ports.emplace_back(ports);
            av->unCookieAv.stPortList.pulPort = m_ports.back().data();
        }
        return av;
    }
    HttpCookie *C(const char *name, const char *value, std::initializer_list<HttpCookieAv *> avs,
                  bool quoted = false) {
        auto *c = a.New<HttpCookie>();
        c->stNameValue = *a.Nv(name, value, quoted);
        c->ulNoOfCookieAv = static_cast<uint32_t>(avs.size());
        if (avs.size() != 0) c->ppstCookieAv = a.Arr(avs);
        return c;
    }
    HttpSetCookie *Set(std::initializer_list<HttpCookie *> cookies) {
        auto *h = a.New<HttpSetCookie>();
        h->ulNoOfCookie = static_cast<uint32_t>(cookies.size());
        if (cookies.size() != 0) h->ppstCookieList = a.Arr(cookies);
        return h;
    }

private:
    Arena a;
    std::deque<std::vector<uint32_t>> m_ports;
};

using Case = zortest::EncValueCase<Cookies>;

constexpr uint32_t kCookie = HTTP_HDR_TYPE_COOKIE;
constexpr uint32_t kSet = HTTP_HDR_TYPE_SET_COOKIE;
constexpr uint32_t kSet2 = HTTP_HDR_TYPE_SET_COOKIE2;

std::vector<Case> GoldenCases() {
    return {
        {"CookiePath", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1"), {c.CV("a", "b", c.Val("/"))}); },
         "$Version=1;a=b;$Path=/", 0, 0, true},
        {"CookieQuotedVersion", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1", true), {c.CV("a", "b")}); },
         "$Version=\"1\";a=b", 0, 0, true},
        {"CookieTwoValues", kCookie,
         [](Cookies &c) {
             return c.Cookie(c.Val("1"), {c.CV("a", "b", c.Val("/acme", true), c.Val(".example.com")),
                                          c.CV("c", "d", nullptr, c.Val("x.org", true))});
         },
         "$Version=1;a=b;$Path=\"/acme\";$Domain=.example.com;c=d;$Domain=\"x.org\"", 0, 0, true},
        {"CookieNameAlone", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1"), {c.CV("flag", nullptr)}); },
         "$Version=1;flag", 0, 0, false},
        {"SetCookieAttributes", kSet,
         [](Cookies &c) {
             return c.Set({c.C("a", "b",
                               {c.AvValue(HTTP_COOKIE_AV_MAX_AGE, "3600"),
                                c.AvValue(HTTP_COOKIE_AV_PATH, "/"), c.Av(HTTP_COOKIE_AV_SECURE)})});
         },
         "a=b;Max-Age=3600;Path=/;Secure", 0, 0, true},
        {"SetCookieCommentDomainVersion", kSet,
         [](Cookies &c) {
             return c.Set({c.C("SID", "31d4d96e407aad42",
                               {c.AvValue(HTTP_COOKIE_AV_COMMENT, "for the session", true),
                                c.AvValue(HTTP_COOKIE_AV_DOMAIN, ".example.com"),
                                c.AvVersion(1)})});
         },
         "SID=31d4d96e407aad42;Comment=\"for the session\";Domain=.example.com;Version=1", 0, 0,
         true},
        {"SetCookieTwoCookies", kSet,
         [](Cookies &c) {
             return c.Set({c.C("a", "b", {c.AvValue(HTTP_COOKIE_AV_PATH, "/")}),
                           c.C("c", "d", {c.Av(HTTP_COOKIE_AV_SECURE)})});
         },
         "a=b;Path=/, c=d;Secure", 0, 0, true},
        {"SetCookieNameAlone", kSet,
         [](Cookies &c) { return c.Set({c.C("lang", nullptr, {c.Av(HTTP_COOKIE_AV_SECURE)})}); },
         "lang;Secure", 0, 0, false},
        {"SetCookieQuotedEmptyValue", kSet, [](Cookies &c) { return c.Set({c.C("a", "", {}, true)}); },
         "a=\"\"", 0, 0, true},
        // Set-Cookie writes all nine kinds, also those its decoder refuses.
        {"SetCookiePortAndDiscard", kSet,
         [](Cookies &c) { return c.Set({c.C("a", "b", {c.Av(HTTP_COOKIE_AV_DISCARD), c.AvPort({80})})}); },
         "a=b;Discard;Port=\"80\"", 0, 0, false},
        {"SetCookie2VersionDiscardPorts", kSet2,
         [](Cookies &c) {
             return c.Set({c.C("a", "b",
                               {c.AvVersion(1), c.Av(HTTP_COOKIE_AV_DISCARD), c.AvPort({80, 8080})})});
         },
         "a=b;Version=1;Discard;Port=\"80, 8080\"", 0, 0, true},
        {"CommentUrlEmpty", kSet2, [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvUrl("")})}); },
         "a=b;CommentURL=\"\"", 0, 0, true},
        {"SetCookie2BarePort", kSet2,
         [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvVersion(1), c.AvPort({})})}); },
         "a=b;Version=1;Port", 0, 0, true},
        {"SetCookie2AllNine", kSet2,
         [](Cookies &c) {
             return c.Set({c.C("Customer", "WILE_E_COYOTE",
                               {c.AvVersion(1), c.AvValue(HTTP_COOKIE_AV_COMMENT, "hi", true),
                                c.AvUrl("http://example.com/why"),
                                c.AvValue(HTTP_COOKIE_AV_DOMAIN, ".example.com", true),
                                c.AvValue(HTTP_COOKIE_AV_MAX_AGE, "0"),
                                c.AvValue(HTTP_COOKIE_AV_PATH, "/acme", true),
                                c.AvPort({0, 65535, 4294967295u}), c.Av(HTTP_COOKIE_AV_SECURE),
                                c.Av(HTTP_COOKIE_AV_DISCARD)},
                               true)});
         },
         "Customer=\"WILE_E_COYOTE\";Version=1;Comment=\"hi\";CommentURL=\"http://example.com/why\";"
         "Domain=\".example.com\";Max-Age=0;Path=\"/acme\";Port=\"0, 65535, 4294967295\";Secure;"
         "Discard",
         0, 0, false},
        // A quoted-pair kept by the decoder stays one.
        {"EscapedQuoteInQuotes", kSet,
         [](Cookies &c) {
             return c.Set({c.C("a", "b", {c.AvValue(HTTP_COOKIE_AV_COMMENT, "say \\\"hi\\\"", true)})});
         },
         "a=b;Comment=\"say \\\"hi\\\"\"", 0, 0, true},
    };
}

std::vector<Case> RefusalCases() {
    const uint32_t k = HTTP_ENC_KIND_INVALID;
    return {
        {"CookieNull", kCookie, [](Cookies &) { return nullptr; }, nullptr, k, kFile, false},
        {"CookieNoValues", kCookie, [](Cookies &c) { return c.Cookie(c.Val("1"), {}); }, nullptr,
         k, kFile, false},
        {"CookieCountNoArray", kCookie,
         [](Cookies &c) {
             auto *h = c.Cookie(c.Val("1"), {});
             h->ulNoOfCookieValue = 2;
             return h;
         },
         nullptr, k, kFile, false},
        {"CookieNoVersion", kCookie, [](Cookies &c) { return c.Cookie(nullptr, {c.CV("a", "b")}); },
         nullptr, k, kFileShared, false},
        {"CookieVersionNoText", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val(nullptr), {c.CV("a", "b")}); }, nullptr, k,
         kFileShared, false},
        {"CookieValueMissing", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1"), {c.CV("a", "b"), nullptr}); }, nullptr, k,
         kFile, false},
        {"CookieValueNoName", kCookie,
         [](Cookies &c) {
             auto *v = c.CV("a", "b");
             v->stNameValue.pstrName = nullptr;
             return c.Cookie(c.Val("1"), {v});
         },
         nullptr, k, kFileShared, false},
        {"CookiePathNoText", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1"), {c.CV("a", "b", c.Val(nullptr))}); }, nullptr,
         k, kFileShared, false},
        {"SetNull", kSet, [](Cookies &) { return nullptr; }, nullptr, k, kFile, false},
        // An unquoted value takes no ';', ',', '"' or control byte, a name tchar only: neither
        // may add an attribute or a cookie.
        {"SetValueWithAttribute", kSet, [](Cookies &c) { return c.Set({c.C("id", "a; Evil=1", {})}); },
         nullptr, k, kFileShared, false},
        {"SetValueWithComma", kSet, [](Cookies &c) { return c.Set({c.C("id", "a, b=2", {})}); },
         nullptr, k, kFileShared, false},
        {"SetValueWithQuote", kSet, [](Cookies &c) { return c.Set({c.C("a", "x\\\"y", {})}); },
         nullptr, k, kFileShared, false},
        {"SetNameWithEqual", kSet, [](Cookies &c) { return c.Set({c.C("a=b", "c", {})}); }, nullptr,
         k, kFileShared, false},
        {"SetPathWithSemicolon", kSet,
         [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvValue(HTTP_COOKIE_AV_PATH, "/;Domain=x")})}); },
         nullptr, k, kFileShared, false},
        {"CookieValueWithSemicolon", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1"), {c.CV("a", "b;c=d")}); }, nullptr, k,
         kFileShared, false},
        {"SetNoCookies", kSet, [](Cookies &c) { return c.Set({}); }, nullptr, k, kFile, false},
        {"Set2CountNoArray", kSet2,
         [](Cookies &c) {
             auto *h = c.Set({});
             h->ulNoOfCookie = 1;
             return h;
         },
         nullptr, k, kFile, false},
        {"SetCookieMissing", kSet, [](Cookies &c) { return c.Set({c.C("a", "b", {}), nullptr}); },
         nullptr, k, kFileShared, false},
        {"SetCookieNoName", kSet,
         [](Cookies &c) {
             auto *ck = c.C("a", "b", {});
             ck->stNameValue.pstrName = nullptr;
             return c.Set({ck});
         },
         nullptr, k, kFileShared, false},
        {"AvCountNoArray", kSet,
         [](Cookies &c) {
             auto *ck = c.C("a", "b", {});
             ck->ulNoOfCookieAv = 1;
             return c.Set({ck});
         },
         nullptr, k, kFile, false},
        {"AvMissing", kSet, [](Cookies &c) { return c.Set({c.C("a", "b", {nullptr})}); }, nullptr,
         k, kFile, false},
        {"AvKind0", kSet, [](Cookies &c) { return c.Set({c.C("a", "b", {c.Av(0)})}); }, nullptr, k,
         kFile, false},
        {"AvKind10", kSet2, [](Cookies &c) { return c.Set({c.C("a", "b", {c.Av(10)})}); }, nullptr,
         k, kFile, false},
        {"AvValueNoText", kSet,
         [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvValue(HTTP_COOKIE_AV_DOMAIN, nullptr)})}); },
         nullptr, k, kFileShared, false},
        {"CommentUrlAbsent", kSet2, [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvUrl(nullptr)})}); },
         nullptr, k, kFile, false},
        {"PortsNoArray", kSet2,
         [](Cookies &c) {
             auto *av = c.AvPort({});
             av->unCookieAv.stPortList.ulNoOfPort = 2;
             return c.Set({c.C("a", "b", {av})});
         },
         nullptr, k, kFile, false},
        // Text that would end the line.
        {"InjCookieName", kCookie, [](Cookies &c) { return c.Cookie(c.Val("1"), {c.CV("a\r\nX", "b")}); },
         nullptr, k, kFileShared, false},
        {"InjCookiePath", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1"), {c.CV("a", "b", c.Val("/\n"))}); }, nullptr,
         k, kFileShared, false},
        {"InjSetValue", kSet, [](Cookies &c) { return c.Set({c.C("a", "b\r\nSet-Cookie: x=y", {})}); },
         nullptr, k, kFileShared, false},
        {"InjAvValue", kSet,
         [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvValue(HTTP_COOKIE_AV_PATH, "/\r")})}); },
         nullptr, k, kFileShared, false},
        {"InjCommentUrl", kSet2,
         [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvUrl(std::string("u\0v", 3))})}); },
         nullptr, k, kFileShared, false},
        // Text that would leave its quotes.
        {"QuoteInVersion", kCookie,
         [](Cookies &c) { return c.Cookie(c.Val("1\";x=\"y", true), {c.CV("a", "b")}); }, nullptr,
         k, kFileShared, false},
        {"QuoteInComment", kSet,
         [](Cookies &c) {
             return c.Set({c.C("a", "b", {c.AvValue(HTTP_COOKIE_AV_COMMENT, "x\";Domain=\"evil", true)})});
         },
         nullptr, k, kFileShared, false},
        {"LoneBackslashInValue", kSet, [](Cookies &c) { return c.Set({c.C("a", "b\\", {}, true)}); },
         nullptr, k, kFileShared, false},
        {"QuoteAfterEscapedBackslash", kSet,
         [](Cookies &c) { return c.Set({c.C("a", "x\\\\\";y=\"", {}, true)}); }, nullptr, k,
         kFileShared, false},
        {"QuoteInCommentUrl", kSet2, [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvUrl("u\"v")})}); },
         nullptr, k, kFileShared, false},
        {"BackslashEndsCommentUrl", kSet2,
         [](Cookies &c) { return c.Set({c.C("a", "b", {c.AvUrl("u\\\\\\")})}); }, nullptr, k,
         kFileShared, false},
    };
}

class CookieWriters : public zortest::EncValueCaseTest<Cookies> {};

TEST_P(CookieWriters, WriteOrRefuse) { WriteOrRefuse(); }

INSTANTIATE_TEST_SUITE_P(Golden, CookieWriters, ::testing::ValuesIn(GoldenCases()),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Refusals, CookieWriters, ::testing::ValuesIn(RefusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

using CookieDetails = EncWriterTest;

// Refusals that write nothing, and the texts they log.
TEST_F(CookieDetails, RefusalsLogTheirTexts) {
    Cookies c;
    struct {
        uint32_t type;
        const void *value;
        std::string log;
    } cases[] = {
        {kCookie, c.Cookie(c.Val("1"), {}),
         "[HTTP] Invalid parameter FUNC: HttpEncodeHdrCookie ExtInfo: "
         "pstHdrCookie->ulNoOfCookieValue = 0, pstHdrCookie->ppstCookieValue = (nil)"},
        {kSet, c.Set({}),
         "[HTTP] Invalid parameter FUNC: HttpEncodeHdrSetCookie ExtInfo: pstSetCookie->ulNoOfCookie = "
         "0, pstSetCookie->ppstCookieList = (nil)"},
        {kSet2, c.Set({c.C("a", "b", {c.Av(10)})}),
         "[HTTP] Invalid cookie av. FUNC: HttpEncodeCookieAv ,enCookieAv = 10"},
        {kSet2, c.Set({c.C("a", "b", {c.AvUrl(nullptr)})}),
         "[HTTP] Invalid parameter FUNC: HttpEncodeCookieAvCommentUrl ExtInfo: "
         "pstCookieAv2->unCookieAv.pstCommentURL = (nil)"},
    };
    for (const auto &k : cases) {
        Fresh();
        FakeHost::Get().logs.clear();
        EXPECT_NE(zortest::EncodeHdrRow(&st, &abnf, k.type, k.value), 0u);
        EXPECT_TRUE(FakeHost::Get().LogContains(k.log)) << k.log;
    }
    // Nothing of a refused Cookie or Set-Cookie reaches the buffer.
    Fresh();
    EXPECT_NE(zortest::EncodeHdrRow(&st, &abnf, kCookie, c.Cookie(c.Val("1"), {})), 0u);
    EXPECT_EQ(Text(), "");
}

// Every append of a full Cookie value failing in turn: each run fails with the kind of what it
// appended and records where.
TEST_F(CookieDetails, AppendFailuresOfCookie) {
    Cookies c;
    const HttpHdrCookie *h =
        c.Cookie(c.Val("1"), {c.CV("a", "b", c.Val("/"), c.Val("x")), c.CV("c", "d")});
    const auto failures = SweepAppends([&] { return zortest::EncodeHdrRow(&st, &abnf, kCookie, h); },
                                       "$Version=1;a=b;$Path=/;$Domain=x;c=d");
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x1AA, kFile}, {0x1AC, kFile}, {0x1AA, kFile},                   // $ Version =
        {0x1AC, kFileShared}, {0x1AA, kFile},                             // 1 ;
        {0x1AC, kFileShared}, {0x1AA, kFileShared}, {0x1AC, kFileShared},  // a = b
        {0x1AA, kFile}, {0x1AA, kFile}, {0x1AC, kFile}, {0x1AA, kFile}, {0x1AC, kFileShared},
        {0x1AA, kFile}, {0x1AA, kFile}, {0x1AC, kFile}, {0x1AA, kFile}, {0x1AC, kFileShared},
        {0x1AA, kFile},                                                   // ;
        {0x1AC, kFileShared}, {0x1AA, kFileShared}, {0x1AC, kFileShared},  // c = d
    };
    EXPECT_EQ(KindsAndFiles(failures), expected);
}

// The port list reports its failures at the attribute writer, keeping the kind of the append.
TEST_F(CookieDetails, AppendFailuresOfSetCookie2) {
    Cookies c;
    const HttpSetCookie *h =
        c.Set({c.C("a", "b", {c.AvVersion(1), c.Av(HTTP_COOKIE_AV_DISCARD), c.AvPort({80, 8080})}),
               c.C("e", nullptr, {c.AvUrl("u")})});
    const auto failures =
        SweepAppends([&] { return zortest::EncodeHdrRow(&st, &abnf, kSet2, h); },
                     "a=b;Version=1;Discard;Port=\"80, 8080\", e;CommentURL=\"u\"");
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x1AC, kFileShared}, {0x1AA, kFileShared}, {0x1AC, kFileShared},  // a = b
        {0x1AA, kFile}, {0x1AC, kFile}, {0x1AA, kFile}, {0x1AE, kFile},    // ;Version=1
        {0x1AA, kFile}, {0x1AC, kFile},                                    // ;Discard
        {0x1AA, kFile}, {0x1AC, kFile},                                    // ;Port
        {0x1AA, kFile}, {0x1AA, kFile}, {0x1AE, kFile}, {0x1AA, kFile},    // ="80,
        {0x1AA, kFile}, {0x1AE, kFile}, {0x1AA, kFile},                    //  8080"
        {0x1AA, kFileShared}, {0x1AA, kFileShared},                        // ", "
        {0x1AC, kFileShared},                                              // e
        {0x1AA, kFile}, {0x1AC, kFile}, {0x1AA, kFile},                    // ;CommentURL=
        {0x1AF, kFileShared}, {0x1AF, kFileShared}, {0x1AF, kFileShared},  // "u"
    };
    EXPECT_EQ(KindsAndFiles(failures), expected);
    // All the failures inside the port list carry the attribute writer's line.
    for (size_t i = 12; i < 18 && i < failures.size(); ++i)
        EXPECT_EQ(HTTP_ERR_LINE(failures[i].code), HTTP_ERR_LINE(failures[11].code)) << i;
}

class CookieRoundTrip : public zortest::EncRoundTripTest<Cookies> {};

TEST_P(CookieRoundTrip, DecodesToWhatWasWritten) { DecodesToWhatWasWritten(); }

INSTANTIATE_TEST_SUITE_P(Golden, CookieRoundTrip,
                         ::testing::ValuesIn(zortest::RoundTripCases(GoldenCases())),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
