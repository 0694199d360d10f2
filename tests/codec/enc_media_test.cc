// Value writers of Content-Type, Accept, Accept-Charset, Accept-Patch, Location,
// Content-Location, Vary, SOAPAction, TE and Trailer: golden texts through the header token
// table, refusals with their kinds and files, and a failure at every append.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "enc_val_media.h"
#include "tests/codec/enc_records.h"
#include "tests/codec/enc_writer_fixture.h"

namespace {

using zortest::EncWriterTest;
using zortest::FakeHost;

constexpr uint32_t kFile = 85;
constexpr uint32_t kCommonFile = 82;  // shared writers and the URI writers

// Records of this file's headers over the shared arena.
class MediaArena : public zortest::Arena {
public:
    HttpMediaType *Mt(const char *type, const char *sub, std::initializer_list<HttpNameValue *> params = {}) {
        auto *t = New<HttpMediaType>();
        if (type != nullptr) t->pstrMediaType = S(type);
        if (sub != nullptr) t->pstrSubMediaType = S(sub);
        t->ulNoOfParameter = static_cast<uint32_t>(params.size());
        if (params.size() != 0) t->ppstParameter = Arr(params);
        return t;
    }
    HttpAcceptPatch *Patch(std::initializer_list<HttpMediaType *> items) {
        auto *h = New<HttpAcceptPatch>();
        h->ulNoOfAcceptPatchMedia = static_cast<uint32_t>(items.size());
        h->ppstMediaType = Arr(items);
        return h;
    }
    HttpAcceptParam *Ap(const char *q, std::initializer_list<HttpNameValue *> exts = {}) {
        auto *p = New<HttpAcceptParam>();
        if (q != nullptr) p->pstQvalue = S(q);
        p->ulNoOfAcceptExt = static_cast<uint32_t>(exts.size());
        if (exts.size() != 0) p->ppstAcceptExt = Arr(exts);
        return p;
    }
    // A media range; "*" as the type or subtype sets its all-flag (its string stays absent).
    HttpMediaRange *Mr(const char *type, const char *sub, std::initializer_list<HttpNameValue *> params = {},
                       HttpAcceptParam *ap = nullptr) {
        auto *r = New<HttpMediaRange>();
        HttpMediaType *t = Mt(type != nullptr && std::string(type) == "*" ? nullptr : type,
                              sub != nullptr && std::string(sub) == "*" ? nullptr : sub, params);
        r->bAllMediaType = (type != nullptr && std::string(type) == "*") ? 1u : 0u;
        r->bAllSubMediaType = (sub != nullptr && std::string(sub) == "*") ? 1u : 0u;
        r->pstrMediaType = t->pstrMediaType;
        r->pstrSubMediaType = t->pstrSubMediaType;
        r->ulNoOfParameter = t->ulNoOfParameter;
        r->ppstParameter = t->ppstParameter;
        r->pstAcptParam = ap;
        return r;
    }
    HttpAccept *Accept(std::initializer_list<HttpMediaRange *> items) {
        auto *h = New<HttpAccept>();
        h->ulNoOfAcceptVal = static_cast<uint32_t>(items.size());
        if (items.size() != 0) h->ppstAcceptVal = Arr(items);
        return h;
    }
    HttpCharset *Cs(uint32_t type, const char *name, const char *q = nullptr) {
        auto *c = New<HttpCharset>();
        c->enCharsetType = type;
        if (name != nullptr) c->pstrCharset = S(name);
        if (q != nullptr) c->pstQvalue = S(q);
        return c;
    }
    HttpAcceptCharset *Charsets(std::initializer_list<HttpCharset *> items) {
        auto *h = New<HttpAcceptCharset>();
        h->ulNoOfCharset = static_cast<uint32_t>(items.size());
        h->ppstAcptChrsetLst = Arr(items);
        return h;
    }
    HttpFieldNameList *Names(std::initializer_list<HttpSmString *> names) {
        auto *l = New<HttpFieldNameList>();
        l->ulNoOfFieldName = static_cast<uint32_t>(names.size());
        if (names.size() != 0) l->ppstFieldName = Arr(names);
        return l;
    }
    HttpVaryHdr *Vary(uint32_t all, std::initializer_list<HttpSmString *> names) {
        auto *h = New<HttpVaryHdr>();
        h->bIsAll = all;
        h->stFieldNameList = *Names(names);
        return h;
    }
    HttpUri *Uri(uint32_t type, uint32_t scheme, HttpHostPort *host, const char *path,
                 const char *query = nullptr) {
        auto *u = New<HttpUri>();
        u->enUriType = type;
        u->enScheme = scheme;
        u->pstHostPort = host;
        if (path != nullptr) u->pstPath = S(path);
        if (query != nullptr) u->pstQuery = S(query);
        return u;
    }
    HttpSOAPActionHdr *Soap(const char *text) {
        auto *h = New<HttpSOAPActionHdr>();
        if (text != nullptr) h->pstrSOAPAction = S(text);
        return h;
    }
    HttpTCoding *Trailers(uint32_t type = HTTP_TCODING_TRAILERS) {
        auto *c = New<HttpTCoding>();
        c->enTCodingType = type;
        return c;
    }
    HttpTCoding *Tc(const char *token, std::initializer_list<HttpNameValue *> params = {},
                    HttpAcceptParam *ap = nullptr) {
        auto *c = Trailers(HTTP_TCODING_EXTENSION);
        if (token != nullptr) c->pstrTransferExtTkn = S(token);
        c->ulNoOfParameter = static_cast<uint32_t>(params.size());
        if (params.size() != 0) c->ppstParameter = Arr(params);
        c->pstAcptParam = ap;
        return c;
    }
    HttpTEHdr *TE(std::initializer_list<HttpTCoding *> items) {
        auto *h = New<HttpTEHdr>();
        h->ulNoOfTCodings = static_cast<uint32_t>(items.size());
        if (items.size() != 0) h->ppstTCoding = Arr(items);
        return h;
    }
};

// One header value: its type, a builder of its record, and the golden text or the refusal.
struct MediaCase {
    const char *name;
    uint32_t type;
    std::function<const void *(MediaArena &)> build;
    std::string expected;  // golden text, or what a refused writer left
    uint32_t kind = 0;     // refusal kind; 0 for a golden case
    uint32_t file = 0;     // refusal file
};
void PrintTo(const MediaCase &c, std::ostream *os) { *os << c.name; }

uint32_t WriteRow(HttpEncodeState *st, ZorAbnfMsg *m, uint32_t type, const void *value) {
    return HttpCodecGetHdrTknRow(type)->pfnEncode(st, m, value);
}

std::vector<MediaCase> GoldenCases() {
    using A = MediaArena;
    return {
        {"CtCharset", HTTP_HDR_TYPE_CONTENT_TYPE, [](A &a) { return a.Mt("text", "html", {a.Nv("charset", "utf-8")}); },
         "text/html;charset=utf-8"},
        {"CtBare", HTTP_HDR_TYPE_CONTENT_TYPE, [](A &a) { return a.Mt("Application", "JSON"); },
         "Application/JSON"},
        {"CtQuotedAndBareParams", HTTP_HDR_TYPE_CONTENT_TYPE,
         [](A &a) { return a.Mt("multipart", "form-data", {a.Nv("boundary", "a b", true), a.Nv("x")}); },
         "multipart/form-data;boundary=\"a b\";x"},
        {"AcceptPatch", HTTP_HDR_TYPE_ACCEPT_PATCH,
         [](A &a) {
             return a.Patch({a.Mt("application", "example"), a.Mt("text", "example", {a.Nv("charset", "utf-8")})});
         },
         "application/example, text/example;charset=utf-8"},
        {"AcceptEmpty", HTTP_HDR_TYPE_ACCEPT, [](A &a) { return a.Accept({}); }, ""},
        {"AcceptAllAll", HTTP_HDR_TYPE_ACCEPT, [](A &a) { return a.Accept({a.Mr("*", "*")}); }, "*/*"},
        {"AcceptTypeAll", HTTP_HDR_TYPE_ACCEPT, [](A &a) { return a.Accept({a.Mr("text", "*")}); }, "text/*"},
        {"AcceptQAndExtension", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) { return a.Accept({a.Mr("text", "html", {a.Nv("level", "1")}, a.Ap("0.5", {a.Nv("a", "b")}))}); },
         "text/html;level=1;q=0.5;a=b"},
        {"AcceptSeveral", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) {
             return a.Accept({a.Mr("text", "*", {}, a.Ap("0.3")), a.Mr("text", "html", {}, a.Ap("0.7")),
                              a.Mr("text", "html", {a.Nv("level", "1")}),
                              a.Mr("*", "*", {}, a.Ap("0.5", {a.Nv("ext", "x y", true), a.Nv("flag")}))});
         },
         "text/*;q=0.3, text/html;q=0.7, text/html;level=1, */*;q=0.5;ext=\"x y\";flag"},
        {"CharsetStarAndNamed", HTTP_HDR_TYPE_ACCEPT_CHARSET,
         [](A &a) { return a.Charsets({a.Cs(HTTP_CHARSET_TYPE_ALL, nullptr, "0"), a.Cs(0, "utf-8")}); },
         "*;q=0, utf-8"},
        {"CharsetQ", HTTP_HDR_TYPE_ACCEPT_CHARSET,
         [](A &a) { return a.Charsets({a.Cs(0, "iso-8859-5"), a.Cs(5, "unicode-1-1", "0.8")}); },
         "iso-8859-5, unicode-1-1;q=0.8"},
        {"CharsetStarIgnoresName", HTTP_HDR_TYPE_ACCEPT_CHARSET,
         [](A &a) { return a.Charsets({a.Cs(HTTP_CHARSET_TYPE_ALL, "ignored", "1.000")}); }, "*;q=1.000"},
        {"VaryAll", HTTP_HDR_TYPE_VARY, [](A &a) { return a.Vary(1, {a.S("ignored")}); }, "*"},
        {"VaryNames", HTTP_HDR_TYPE_VARY, [](A &a) { return a.Vary(0, {a.S("Accept-Encoding"), a.S("User-Agent")}); },
         "Accept-Encoding, User-Agent"},
        {"Trailer", HTTP_HDR_TYPE_TRAILER, [](A &a) { return a.Names({a.S("Expires"), a.S("Content-MD5")}); },
         "Expires, Content-MD5"},
        {"Location", HTTP_HDR_TYPE_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_ABSOLUTE, 1, a.RegHost("www.example.org", -1), "/pub/People.html"); },
         "http://www.example.org/pub/People.html"},
        // Location writes the absolute form whatever the URI's type says.
        {"LocationOfAnAbsPath", HTTP_HDR_TYPE_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_ABS_PATH, 1, a.RegHost("h", 8080), "/p", "q=1"); },
         "http://h:8080/p?q=1"},
        {"ContentLocationRelative", HTTP_HDR_TYPE_CONTENT_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_RELATIVE, 0, nullptr, "/index.htm"); }, "/index.htm"},
        {"ContentLocationNetPath", HTTP_HDR_TYPE_CONTENT_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_RELATIVE, 0, a.RegHost("h", -1), "/p", "x"); }, "//h/p?x"},
        {"ContentLocationAbsolute", HTTP_HDR_TYPE_CONTENT_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_ABSOLUTE, 1, a.Ipv4Host(10, 0, 0, 1, 80), "/a"); },
         "http://10.0.0.1:80/a"},
        {"SoapActionAbsent", HTTP_HDR_TYPE_SOAPACTION, [](A &a) { return a.Soap(nullptr); }, ""},
        {"SoapActionEmpty", HTTP_HDR_TYPE_SOAPACTION, [](A &a) { return a.Soap(""); }, "\"\""},
        {"SoapAction", HTTP_HDR_TYPE_SOAPACTION, [](A &a) { return a.Soap("urn:x#op"); }, "\"urn:x#op\""},
        {"TeTrailersAndQ", HTTP_HDR_TYPE_TE,
         [](A &a) { return a.TE({a.Trailers(), a.Tc("deflate", {}, a.Ap("0.5"))}); }, "trailers, deflate;q=0.5"},
        {"TeEmpty", HTTP_HDR_TYPE_TE, [](A &a) { return a.TE({}); }, ""},
        {"TeParamsAndAcceptParams", HTTP_HDR_TYPE_TE,
         [](A &a) { return a.TE({a.Tc("gzip", {a.Nv("a", "b")}, a.Ap("0.3", {a.Nv("x", "y z", true)}))}); },
         "gzip;a=b;q=0.3;x=\"y z\""},
        // Any non-zero type is "trailers" alone, whatever else the record holds.
        {"TeTrailersIgnoresTheRest", HTTP_HDR_TYPE_TE,
         [](A &a) {
             auto *t = a.Tc("ignored", {a.Nv("p")}, a.Ap("1"));
             t->enTCodingType = 9;
             return a.TE({t, a.Tc("chunked")});
         },
         "trailers, chunked"},
    };
}

class MediaGolden : public EncWriterTest, public ::testing::WithParamInterface<MediaCase> {};

// The golden text, and every append failing in turn: an append kind each time (never a
// refusal), its position recorded, and what was left a prefix of the golden text.
TEST_P(MediaGolden, WritesAndFailsAtEveryAppend) {
    const MediaCase &c = GetParam();
    MediaArena a;
    const void *value = c.build(a);
    ASSERT_EQ(WriteRow(&st, &abnf, c.type, value), 0u);
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(st.ulErrFileId, 0u);
    // (The URI writers report a failed append of the host as a refusal of the host-port.)
    const bool bUri = c.type == HTTP_HDR_TYPE_LOCATION || c.type == HTTP_HDR_TYPE_CONTENT_LOCATION;
    for (const Failure &f : SweepAppends([&] { return WriteRow(&st, &abnf, c.type, value); }, c.expected)) {
        if (!bUri) EXPECT_NE(HTTP_ERR_KIND(f.code), 0x191u) << f.textBefore;
        EXPECT_EQ(c.expected.compare(0, f.textBefore.size(), f.textBefore), 0) << f.textBefore;
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, MediaGolden, ::testing::ValuesIn(GoldenCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Which kind and file each failing append reports.
TEST_F(EncWriterTest, MediaAppendFailuresNameTheirPiece) {
    MediaArena a;
    using KF = std::vector<std::pair<uint32_t, uint32_t>>;
    const HttpAccept *accept = a.Accept({a.Mr("text", "html", {a.Nv("l", "1")}, a.Ap("0.5", {a.Nv("a")}))});
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_ACCEPT, accept); },
                                         "text/html;l=1;q=0.5;a")),
              (KF{{0x1AC, kFile}, {0x1AA, kFile}, {0x1AC, kFile},                   // text/html
                  {0x1AA, kCommonFile}, {0x1AC, kCommonFile}, {0x1AA, kCommonFile},  // ;l=
                  {0x1AC, kCommonFile},                                              // 1
                  {0x1AA, kFile}, {0x1AC, kFile}, {0x1AC, kCommonFile},              // ;q=0.5
                  {0x1AA, kCommonFile}, {0x1AC, kCommonFile}}));                     // ;a
    const HttpAcceptCharset *cs = a.Charsets({a.Cs(HTTP_CHARSET_TYPE_ALL, nullptr, "0")});
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_ACCEPT_CHARSET, cs); },
                                         "*;q=0")),
              (KF{{0x1AA, kFile}, {0x1AA, kFile}, {0x1AC, kFile}, {0x1AC, kCommonFile}}));
    const HttpTEHdr *te = a.TE({a.Trailers()});
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_TE, te); }, "trailers")),
              (KF{{0x1AC, kFile}}));
    const HttpSOAPActionHdr *soap = a.Soap("u");
    EXPECT_EQ(KindsAndFiles(SweepAppends([&] { return WriteRow(&st, &abnf, HTTP_HDR_TYPE_SOAPACTION, soap); },
                                         "\"u\"")),
              (KF{{0x1AC, kCommonFile}, {0x1AC, kCommonFile}, {0x1AC, kCommonFile}}));
}

std::vector<MediaCase> RefusalCases() {
    using A = MediaArena;
    return {
        {"CtNull", HTTP_HDR_TYPE_CONTENT_TYPE, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"CtNoType", HTTP_HDR_TYPE_CONTENT_TYPE, [](A &a) { return a.Mt(nullptr, "html"); }, "", 0x191, kFile},
        {"CtNoSubtype", HTTP_HDR_TYPE_CONTENT_TYPE, [](A &a) { return a.Mt("text", nullptr); }, "", 0x191, kFile},
        {"CtParamsNoArray", HTTP_HDR_TYPE_CONTENT_TYPE,
         [](A &a) {
             auto *t = a.Mt("text", "html");
             t->ulNoOfParameter = 1;
             return t;
         },
         "text/html", 0x191, kFile},
        {"CtParamMissing", HTTP_HDR_TYPE_CONTENT_TYPE,
         [](A &a) { return a.Mt("text", "html", {a.Nv("a", "b"), nullptr}); }, "text/html;a=b;", 0x191,
         kCommonFile},
        {"CtSubtypeLineBreak", HTTP_HDR_TYPE_CONTENT_TYPE,
         [](A &a) { return a.Mt("text", "html\r\nSet-Cookie: a=b"); }, "text/", 0x191, kFile},
        {"PatchNull", HTTP_HDR_TYPE_ACCEPT_PATCH, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"PatchEmpty", HTTP_HDR_TYPE_ACCEPT_PATCH, [](A &a) { return a.Patch({}); }, "", 0x191, kFile},
        {"PatchItemNoSubtype", HTTP_HDR_TYPE_ACCEPT_PATCH,
         [](A &a) { return a.Patch({a.Mt("a", "b"), a.Mt("c", nullptr)}); }, "a/b, ", 0x191, kFile},
        {"PatchItemMissing", HTTP_HDR_TYPE_ACCEPT_PATCH, [](A &a) { return a.Patch({nullptr}); }, "", 0x191,
         kFile},
        {"AcceptNull", HTTP_HDR_TYPE_ACCEPT, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"AcceptCountNoArray", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) {
             auto *h = a.Accept({});
             h->ulNoOfAcceptVal = 2;
             return h;
         },
         "", 0x191, kFile},
        {"AcceptRangeMissing", HTTP_HDR_TYPE_ACCEPT, [](A &a) { return a.Accept({a.Mr("a", "b"), nullptr}); },
         "a/b, ", 0x191, kFile},
        {"AcceptNamedSubtypeUnderStar", HTTP_HDR_TYPE_ACCEPT, [](A &a) { return a.Accept({a.Mr("*", "html")}); },
         "*/", 0x1BA, kFile},
        {"AcceptNoType", HTTP_HDR_TYPE_ACCEPT, [](A &a) { return a.Accept({a.Mr(nullptr, "html")}); }, "",
         0x191, kFile},
        {"AcceptNoSubtype", HTTP_HDR_TYPE_ACCEPT, [](A &a) { return a.Accept({a.Mr("text", nullptr)}); },
         "text/", 0x191, kFile},
        {"AcceptParamsNoArray", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) {
             auto *r = a.Mr("text", "html");
             r->ulNoOfParameter = 1;
             return a.Accept({r});
         },
         "text/html", 0x191, kFile},
        {"AcceptQvalueAbsent", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) { return a.Accept({a.Mr("text", "html", {}, a.Ap(nullptr, {a.Nv("a")}))}); }, "text/html",
         0x006, kFile},
        {"AcceptExtensionsNoArray", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) {
             auto *p = a.Ap("1");
             p->ulNoOfAcceptExt = 1;
             return a.Accept({a.Mr("text", "html", {}, p)});
         },
         "text/html;q=1", 0x191, kFile},
        {"AcceptExtensionMissing", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) { return a.Accept({a.Mr("*", "*", {}, a.Ap("1", {nullptr}))}); }, "*/*;q=1;", 0x191,
         kCommonFile},
        {"AcceptExtensionNoName", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) {
             auto *nv = a.Nv("a", "b");
             nv->pstrName = nullptr;
             return a.Accept({a.Mr("*", "*", {}, a.Ap("1", {nv}))});
         },
         "*/*;q=1;", 0x191, kCommonFile},
        {"CharsetNull", HTTP_HDR_TYPE_ACCEPT_CHARSET, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"CharsetEmpty", HTTP_HDR_TYPE_ACCEPT_CHARSET, [](A &a) { return a.Charsets({}); }, "", 0x191, kFile},
        {"CharsetMissing", HTTP_HDR_TYPE_ACCEPT_CHARSET,
         [](A &a) { return a.Charsets({a.Cs(0, "a"), nullptr}); }, "a, ", 0x191, kFile},
        {"CharsetNoName", HTTP_HDR_TYPE_ACCEPT_CHARSET, [](A &a) { return a.Charsets({a.Cs(0, nullptr, "1")}); },
         "", 0x191, kFile},
        {"VaryNull", HTTP_HDR_TYPE_VARY, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"VaryNoNames", HTTP_HDR_TYPE_VARY, [](A &a) { return a.Vary(0, {}); }, "", 0x191, kCommonFile},
        {"TrailerNull", HTTP_HDR_TYPE_TRAILER, [](A &) { return nullptr; }, "", 0x191, kCommonFile},
        {"TrailerNoNames", HTTP_HDR_TYPE_TRAILER, [](A &a) { return a.Names({}); }, "", 0x191, kCommonFile},
        {"LocationNull", HTTP_HDR_TYPE_LOCATION, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"LocationNoScheme", HTTP_HDR_TYPE_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_ABSOLUTE, 0, a.RegHost("h", -1), "/"); }, "", 0x191,
         kCommonFile},
        {"ContentLocationNull", HTTP_HDR_TYPE_CONTENT_LOCATION, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"ContentLocationAbsPath", HTTP_HDR_TYPE_CONTENT_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_ABS_PATH, 1, a.RegHost("h", -1), "/p"); }, "", 0x191, kFile},
        {"ContentLocationAsterisk", HTTP_HDR_TYPE_CONTENT_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_ASTERISK, 1, nullptr, nullptr); }, "", 0x191, kFile},
        {"ContentLocationAuthority", HTTP_HDR_TYPE_CONTENT_LOCATION,
         [](A &a) { return a.Uri(HTTP_URI_TYPE_AUTHORITY, 1, a.RegHost("h", 1), nullptr); }, "", 0x191, kFile},
        {"SoapActionNull", HTTP_HDR_TYPE_SOAPACTION, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"SoapActionLineBreak", HTTP_HDR_TYPE_SOAPACTION, [](A &a) { return a.Soap("a\nb"); }, "\"", 0x191,
         kCommonFile},
        {"SoapActionQuote", HTTP_HDR_TYPE_SOAPACTION, [](A &a) { return a.Soap("a\"b"); }, "", 0x191,
         kCommonFile},
        {"CtQuotedParamLoneBackslash", HTTP_HDR_TYPE_CONTENT_TYPE,
         [](A &a) { return a.Mt("text", "plain", {a.Nv("a", "b\\", true)}); }, "text/plain;a=", 0x191,
         kCommonFile},
        {"AcceptExtensionQuote", HTTP_HDR_TYPE_ACCEPT,
         [](A &a) { return a.Accept({a.Mr("*", "*", {}, a.Ap("1", {a.Nv("e", "x\";q=9", true)}))}); },
         "*/*;q=1;e=", 0x191, kCommonFile},
        {"TeNull", HTTP_HDR_TYPE_TE, [](A &) { return nullptr; }, "", 0x191, kFile},
        {"TeCountNoArray", HTTP_HDR_TYPE_TE,
         [](A &a) {
             auto *h = a.TE({});
             h->ulNoOfTCodings = 1;
             return h;
         },
         "", 0x191, kFile},
        {"TeItemMissing", HTTP_HDR_TYPE_TE, [](A &a) { return a.TE({a.Trailers(), nullptr}); }, "trailers, ",
         0x191, kFile},
        {"TeNoToken", HTTP_HDR_TYPE_TE, [](A &a) { return a.TE({a.Tc(nullptr)}); }, "", 0x191, kFile},
        {"TeParamsNoArray", HTTP_HDR_TYPE_TE,
         [](A &a) {
             auto *t = a.Tc("gzip");
             t->ulNoOfParameter = 2;
             return a.TE({t});
         },
         "gzip", 0x191, kFile},
        {"TeQvalueAbsent", HTTP_HDR_TYPE_TE, [](A &a) { return a.TE({a.Tc("gzip", {}, a.Ap(nullptr))}); }, "gzip",
         0x006, kFile},
    };
}

class MediaRefusal : public EncWriterTest, public ::testing::WithParamInterface<MediaCase> {};

// The kind and file of the refusal, its position recorded, and nothing written past the point
// where the value was found wanting.
TEST_P(MediaRefusal, RefusesWithItsKind) {
    const MediaCase &c = GetParam();
    MediaArena a;
    const uint32_t code = WriteRow(&st, &abnf, c.type, c.build(a));
    EXPECT_EQ(HTTP_ERR_KIND(code), c.kind);
    EXPECT_EQ(HTTP_ERR_FILE(code), c.file);
    ExpectPosOf(code);
    EXPECT_EQ(Text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Headers, MediaRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EncWriterTest, MediaRefusalsAreLogged) {
    MediaArena a;
    const uint32_t code = WriteRow(&st, &abnf, HTTP_HDR_TYPE_ACCEPT, a.Accept({a.Mr("*", "html")}));
    char text[128];
    std::snprintf(text, sizeof text,
                  "[HTTP] media-range syntax invalid */subtype. FUNC: HttpEncodeMediaRangeSubType ExtInfo: "
                  "Ret=0x%X",
                  code);
    EXPECT_TRUE(FakeHost::Get().LogContains(text)) << text;
    const uint32_t code2 =
        WriteRow(&st, &abnf, HTTP_HDR_TYPE_TE, a.TE({a.Tc("gzip", {}, a.Ap(nullptr))}));
    std::snprintf(text, sizeof text,
                  "[HTTP] Null ptr pstQvalue in accept-params. FUNC: HttpEncodeAcceptParam ExtInfo: Ret=0x%X",
                  code2);
    EXPECT_TRUE(FakeHost::Get().LogContains(text)) << text;
    (void)WriteRow(&st, &abnf, HTTP_HDR_TYPE_CONTENT_LOCATION,
                   a.Uri(HTTP_URI_TYPE_ABS_PATH, 1, nullptr, "/p"));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid uri type. FUNC: HttpEncodeHdrContentLocation ExtInfo: type=4"));
}

}  // namespace
