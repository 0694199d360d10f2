// Start-line writers: request lines with every request-URI form, the relative form, host-ports
// with names, IPv4 and IPv6 hosts and ports, status lines with and without a reason of their own,
// the reason table, refusals of out-of-range values and of text that would break the line, and a
// failure at every append.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "enc_startline.h"
#include "tests/codec/enc_writer_fixture.h"

namespace {

using zortest::EncWriterTest;
using zortest::FakeHost;
using zortest::Str;

// These file ids are packed into the error codes. The expectations below use them to tell which
// writer raised a failure, so they have to match the ids that the writers report.
constexpr uint32_t kFileLine = 70;  // method, version, request and status lines
constexpr uint32_t kFileHost = 63;  // request-URI dispatch, host-port, IP text
constexpr uint32_t kFileUri = 82;   // URI parts

// A request line and the strings and host-port it points to.
struct Req {
    // The strings own the bytes. The HttpSmString records further down only refer to them, so a
    // Req has to outlive every encode call made with it.
    std::string method, scheme, userInfo, regName, path, query;
    // These flags keep an absent part apart from an empty one. Build turns false into a null
    // pointer and true into a record, even one of length 0, and the writers treat the two
    // differently: a present but empty query still writes its '?'.
    bool hasScheme = false, hasUserInfo = false, hasPath = false, hasQuery = false, hasHost = false;
    bool noMethodText = false;  // an extension method without its string
    // The records are members rather than locals of Build because the request line keeps pointers
    // to them after Build has returned.
    HttpSmString sMethod{}, sScheme{}, sUserInfo{}, sRegName{}, sPath{}, sQuery{};
    HttpHostPort host{};
    HttpRequestLine line{};

    // Points the records at the strings; call after the fields are set and the object is in place.
    HttpRequestLine *Build() {
        // All records are refreshed on each call, whether used or not, because assigning to a
        // string may move its bytes and leave an earlier record pointing at the old place.
        sMethod = Str(method);
        sScheme = Str(scheme);
        sUserInfo = Str(userInfo);
        sRegName = Str(regName);
        sPath = Str(path);
        sQuery = Str(query);
        // An IP host keeps its address bytes in uHostContent, so the name pointer is set for a
        // reg-name only. A case that changes the host type to something else therefore goes out
        // without a name attached.
        if (host.enHostType == HTTP_HOST_TYPE_REG_NAME) host.uHostContent.pstrRegName = &sRegName;
        // Only method type 1 carries text of its own. The table methods get a null pointer, which
        // also proves that their names come from the type alone.
        line.stMethod.pstrMethodType =
            (line.stMethod.enMethodType == 1 && !noMethodText) ? &sMethod : nullptr;
        HttpUri &u = line.stRequestURI;
        // From here on, null means that the part is absent from the URI. The choice rests on the
        // flags and not on whether the strings are empty.
        u.pstScheme = hasScheme ? &sScheme : nullptr;
        u.pstUserInfo = hasUserInfo ? &sUserInfo : nullptr;
        u.pstHostPort = hasHost ? &host : nullptr;
        u.pstPath = hasPath ? &sPath : nullptr;
        u.pstQuery = hasQuery ? &sQuery : nullptr;
        // The result points into this object, so copying or moving the Req afterwards leaves the
        // copy's pointers aimed at the old one. Build has to be called again on the copy.
        return &line;
    }
};

// Gives a valid HTTP/1.1 GET that has not been built yet. It is returned by value, so the pointers
// can only be set by the caller once the object has reached its final place.
Req Get(const std::string &path, uint32_t uriType = HTTP_URI_TYPE_ABS_PATH) {
    Req r;
    r.line.stMethod.enMethodType = HTTP_METHOD_GET;
    r.line.stRequestURI.enUriType = uriType;
    r.line.stHttpVersion = {1, 1};
    r.path = path;
    // The path counts as present even when it is empty. A test that wants no path at all has to
    // clear this flag again.
    r.hasPath = true;
    return r;
}

// Only stores the name and the type; Build attaches the name record later. A port of -1 means that
// no port is written, whereas 0 is a real value and gives ":0".
void SetRegHost(Req &r, const std::string &name, int32_t port) {
    r.hasHost = true;
    r.regName = name;
    r.host.enHostType = HTTP_HOST_TYPE_REG_NAME;
    r.host.iPort = port;
}

// Makes a host record with its address inside it, 4 bytes for IPv4 and 16 for either IPv6 type.
// The length is not checked against the type or the array, so the list has to fit.
HttpHostPort IpHost(uint32_t type, std::initializer_list<uint8_t> bytes, int32_t port) {
    HttpHostPort h{};
    h.enHostType = type;
    std::memcpy(h.uHostContent.aucIpAddr, std::data(bytes), bytes.size());
    h.ulScopeId = 7;  // never written
    h.iPort = port;
    return h;
}

// ---------------------------------------------------------------------------------------------
// Request lines.

struct ReqCase {
    const char *name;
    // Receives a GET without a path and shapes it. A case that starts with r = Get(...) replaces
    // the whole object, so that assignment has to come before any other field is set.
    std::function<void(Req &)> make;
    const char *text;
};

class EncRequestLineTest : public EncWriterTest, public ::testing::WithParamInterface<ReqCase> {};

// Encodes each case into an empty buffer and compares the whole text, so an extra or missing
// delimiter shows up as well as a wrong part.
TEST_P(EncRequestLineTest, Golden) {
    // The path is removed from the starting request so that the asterisk, authority and
    // scheme-only cases do not carry one they never asked for.
    Req r = Get("");
    r.hasPath = false;
    GetParam().make(r);
    // Build runs only now, after the case has finished with r. Any pointer taken earlier would be
    // lost when a case assigns a new Req.
    ASSERT_EQ(HttpEncodeRequstLine(&st, &abnf, r.Build()), 0u);
    EXPECT_EQ(Text(), GetParam().text);
    // A successful encode must leave the error position untouched, since a file id other than 0
    // marks a failure.
    EXPECT_EQ(st.ulErrFileId, 0u);
}

// The writers copy text as stored, without changing case or adding a slash. The cases mainly pin
// down which delimiters appear: "//" depends on a host being present, '@' on user info, '?' on a
// query and ':' on a port other than -1.
const ReqCase kReqCases[] = {
    {"PathQuery",
     [](Req &r) {
         r = Get("/a");
         r.query = "x=1";
         r.hasQuery = true;
     },
     "GET /a?x=1 HTTP/1.1\r\n"},
    {"PathNoSlashAdded", [](Req &r) { r = Get("a/b"); }, "GET a/b HTTP/1.1\r\n"},
    {"EmptyQueryKeepsMark",
     [](Req &r) {
         // The query string stays empty while its flag is set, so the record has length 0 but is
         // not null, and "/?" comes out instead of "/".
         r = Get("/");
         r.hasQuery = true;
     },
     "GET /? HTTP/1.1\r\n"},
    {"Asterisk",
     [](Req &r) {
         // The asterisk form needs no path, host or scheme; the type alone yields the '*'.
         r.line.stMethod.enMethodType = HTTP_METHOD_OPTIONS;
         r.line.stRequestURI.enUriType = HTTP_URI_TYPE_ASTERISK;
     },
     "OPTIONS * HTTP/1.1\r\n"},
    {"AbsoluteHttp",
     [](Req &r) {
         // With the HTTP scheme the text "http" comes from the enum, so no scheme string is set.
         // The URI is then built up as "http", ':', "//", "h", ":8080" and "/p".
         r = Get("/p", HTTP_URI_TYPE_ABSOLUTE);
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_HTTP;
         SetRegHost(r, "h", 8080);
     },
     "GET http://h:8080/p HTTP/1.1\r\n"},
    {"AbsoluteOtherSchemeAsStored",
     [](Req &r) {
         // With the OTHER scheme the text comes from the scheme string, and upper case is kept
         // both there and in the host name. Port -1 leaves out the colon too.
         r = Get("/p", HTTP_URI_TYPE_ABSOLUTE);
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_OTHER;
         r.scheme = "HTTPS";
         r.hasScheme = true;
         r.query = "q";
         r.hasQuery = true;
         SetRegHost(r, "Ex.Com", -1);
         r.line.stHttpVersion = {1, 0};
     },
     "GET HTTPS://Ex.Com/p?q HTTP/1.0\r\n"},
    {"AbsoluteSchemeAlone",
     [](Req &r) {
         // With neither host nor path the URI ends after the colon: "//" belongs to the host, not
         // to the scheme.
         r.line.stRequestURI.enUriType = HTTP_URI_TYPE_ABSOLUTE;
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_HTTP;
     },
     "GET http: HTTP/1.1\r\n"},
    // The empty host a reg-name may be, as the decoder gives it.
    {"RegNameEmpty",
     [](Req &r) {
         r = Get("/p", HTTP_URI_TYPE_ABSOLUTE);
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_OTHER;
         r.scheme = "file";
         r.hasScheme = true;
         // The host is present but has no characters, so "//" is still written. "file:" plus "//"
         // plus nothing plus "/p" gives the three slashes.
         SetRegHost(r, "", -1);
     },
     "GET file:///p HTTP/1.1\r\n"},
    {"AbsolutePathWithoutHost",
     [](Req &r) {
         // Without a host there is no "//", so the path follows the colon directly. Compare the
         // empty host above, which does keep it.
         r = Get("/only", HTTP_URI_TYPE_ABSOLUTE);
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_HTTP;
     },
     "GET http:/only HTTP/1.1\r\n"},
    {"AbsoluteUserInfoAndIpv6",
     [](Req &r) {
         r = Get("/x", HTTP_URI_TYPE_ABSOLUTE);
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_HTTP;
         r.userInfo = "u:p";
         r.hasUserInfo = true;
         // IpHost returns only the host record, so the presence flag has to be set by hand;
         // otherwise Build would leave the host pointer null.
         r.hasHost = true;
         // An IPv6 address goes in brackets so that its colons cannot be taken for the port's. It
         // has eight groups of four upper-case hex digits and no shortened run of zeros: bytes
         // 0x0d and 0xb8 become "0DB8".
         r.host = IpHost(HTTP_HOST_TYPE_IPV6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 80);
     },
     "GET http://u:p@[2001:0DB8:0000:0000:0000:0000:0000:0001]:80/x HTTP/1.1\r\n"},
    {"AuthorityForm",
     [](Req &r) {
         r.line.stMethod.enMethodType = HTTP_METHOD_CONNECT;
         r.line.stRequestURI.enUriType = HTTP_URI_TYPE_AUTHORITY;
         r.hasHost = true;
         // The authority form has no scheme and no "//". IPv4 bytes are written in decimal without
         // padding, so 0 stays "0" and 255 needs three digits.
         r.host = IpHost(HTTP_HOST_TYPE_IPV4, {10, 0, 0, 255}, 443);
     },
     "CONNECT 10.0.0.255:443 HTTP/1.1\r\n"},
    {"AuthorityEmptyUserInfo",
     [](Req &r) {
         r.line.stMethod.enMethodType = HTTP_METHOD_CONNECT;
         r.line.stRequestURI.enUriType = HTTP_URI_TYPE_AUTHORITY;
         // User info that is present but empty still writes its '@', by the same rule that keeps
         // the '?' of an empty query.
         r.hasUserInfo = true;
         SetRegHost(r, "h", 0);
     },
     "CONNECT @h:0 HTTP/1.1\r\n"},
    {"ExtensionMethodAsStored",
     [](Req &r) {
         r = Get("/d");
         // This type makes Build attach the method string, whose mixed case has to survive because
         // HTTP methods are case-sensitive.
         r.line.stMethod.enMethodType = HTTP_METHOD_EXTENSION;
         r.method = "PropFind";
         r.line.stHttpVersion = {0, 9};
     },
     "PropFind /d HTTP/0.9\r\n"},
    {"HighestVersionNumbers",
     [](Req &r) {
         r = Get("/");
         r.line.stMethod.enMethodType = HTTP_METHOD_PATCH;
         // Nine is the largest value that fits the single digit allowed on each side of the dot;
         // the refusals below try 10.
         r.line.stHttpVersion = {9, 9};
     },
     "PATCH / HTTP/9.9\r\n"},
};
// The case name becomes part of the test name, so it has to be unique in its table and may hold
// only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Forms, EncRequestLineTest, ::testing::ValuesIn(kReqCases),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(EncWriterTest, EveryTableMethod) {
    // The names stand in the order of the enum values and are indexed by the distance from
    // OPTIONS. A method added up to PATCH needs its name at the same place, or the later names
    // shift and the last index runs past the array.
    const char *names[] = {"OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "CONNECT", "PATCH"};
    for (uint32_t t = HTTP_METHOD_OPTIONS; t <= HTTP_METHOD_PATCH; ++t) {
        Fresh();
        // The null pointer shows that a table method needs no string, unlike the extension method.
        HttpMethod m{t, nullptr};
        ASSERT_EQ(HttpEncodeMethod(&st, &abnf, &m), 0u);
        EXPECT_EQ(Text(), names[t - HTTP_METHOD_OPTIONS]);
    }
}

struct Refusal {
    const char *name;
    std::function<void(Req &)> make;
    // The expected error kind and the file id of the writer that first noticed the fault, not of
    // the outer function that was called.
    uint32_t kind, file;
    const char *textBefore;  // what stands in the buffer when the line is refused
};

class EncRequestLineRefusalTest : public EncWriterTest, public ::testing::WithParamInterface<Refusal> {};

// Checks the returned code, the recorded position and the bytes left behind. Earlier parts stay in
// the buffer after a refusal, so the text shows how far the encoding had come and that nothing of
// the refused part was written.
TEST_P(EncRequestLineRefusalTest, Refused) {
    // The starting request is valid, so the one change made by the case is what causes the
    // refusal.
    Req r = Get("/p");
    GetParam().make(r);
    const uint32_t code = HttpEncodeRequstLine(&st, &abnf, r.Build());
    EXPECT_HTTP_ERR(code, GetParam().kind, GetParam().file);
    ExpectPosOf(code);
    EXPECT_EQ(Text(), GetParam().textBefore);
}

void Absolute(Req &r) {
    r.line.stRequestURI.enUriType = HTTP_URI_TYPE_ABSOLUTE;
    r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_HTTP;
    SetRegHost(r, "h", -1);
}

const Refusal kRefusals[] = {
    {"Method0", [](Req &r) { r.line.stMethod.enMethodType = 0; }, 0x002, kFileLine, ""},
    {"Method11", [](Req &r) { r.line.stMethod.enMethodType = 11; }, 0x002, kFileLine, ""},
    {"ExtMethodAbsent",
     [](Req &r) {
         r.line.stMethod.enMethodType = 1;
         r.noMethodText = true;
     },
     0x191, kFileLine, ""},
    {"UriType0", [](Req &r) { r.line.stRequestURI.enUriType = 0; }, 0x1BD, kFileHost, "GET "},
    {"UriTypeRelative", [](Req &r) { r.line.stRequestURI.enUriType = 3; }, 0x1BD, kFileHost, "GET "},
    {"UriType6", [](Req &r) { r.line.stRequestURI.enUriType = 6; }, 0x1BD, kFileHost, "GET "},
    {"UriType7", [](Req &r) { r.line.stRequestURI.enUriType = 7; }, 0x1BD, kFileHost, "GET "},
    {"UriTypeHuge", [](Req &r) { r.line.stRequestURI.enUriType = 0xFFFFFFFF; }, 0x1BD, kFileHost, "GET "},
    {"PathFormWithoutPath", [](Req &r) { r.hasPath = false; }, 0x191, kFileUri, "GET "},
    {"Scheme0",
     [](Req &r) {
         // The scheme is examined before anything of the URI is written, so the valid host set by
         // Absolute never shows in the buffer.
         Absolute(r);
         r.line.stRequestURI.enScheme = 0;
     },
     0x191, kFileUri, "GET "},
    {"Scheme3",
     [](Req &r) {
         Absolute(r);
         r.line.stRequestURI.enScheme = 3;
     },
     0x191, kFileUri, "GET "},
    {"OtherSchemeAbsent",
     [](Req &r) {
         // hasScheme is left false, so Build passes a null scheme string although this type takes
         // its text from there.
         Absolute(r);
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_OTHER;
     },
     0x191, kFileUri, "GET "},
    {"AuthorityWithoutHost",
     [](Req &r) { r.line.stRequestURI.enUriType = HTTP_URI_TYPE_AUTHORITY; }, 0x191, kFileHost, "GET "},
    {"HostTypeUnknown",
     [](Req &r) {
         // The type changes after Absolute has chosen a reg-name. Scheme and "//" are written
         // before the host type is looked at, which is why they remain.
         Absolute(r);
         r.host.enHostType = 5;
     },
     0x191, kFileHost, "GET http://"},
    // Text that would end or split the line: refused before any of it is written.
    {"CrLfInPath", [](Req &r) { r.path = "/a\r\nX-Evil: 1"; }, 0x191, kFileUri, "GET "},
    {"SpInPath", [](Req &r) { r.path = "/a b"; }, 0x191, kFileUri, "GET "},
    {"HtInQuery",
     [](Req &r) {
         // The path is already out, but the '?' is not: the query is checked before its mark is
         // written, so the text ends at "/p" and not at "/p?".
         r.query = "a\tb";
         r.hasQuery = true;
     },
     0x191, kFileUri, "GET /p"},
    {"LfInQueryOfAbsolute",
     [](Req &r) {
         Absolute(r);
         r.query = "a\nb";
         r.hasQuery = true;
     },
     0x191, kFileUri, "GET http://h/p"},
    {"NulInRegName",
     [](Req &r) {
         Absolute(r);
         // The length is given explicitly, because building a string from the literal alone would
         // stop at the NUL and leave the harmless name "h".
         r.regName = std::string("h\0x", 3);
     },
     0x191, kFileHost, "GET http://"},
    {"SpInRegName",
     [](Req &r) {
         Absolute(r);
         r.regName = "h h";
     },
     0x191, kFileHost, "GET http://"},
    {"SpInUserInfo",
     [](Req &r) {
         Absolute(r);
         r.userInfo = "a b";
         r.hasUserInfo = true;
     },
     0x191, kFileUri, "GET http://"},
    {"SpInScheme",
     [](Req &r) {
         Absolute(r);
         r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_OTHER;
         r.scheme = "ht tp";
         r.hasScheme = true;
     },
     0x191, kFileUri, "GET "},
    {"SpInMethod",
     [](Req &r) {
         r.line.stMethod.enMethodType = 1;
         // The method text is a whole request line in itself. Copied as it is, it would end the
         // line early and turn the real URI into the start of another.
         r.method = "GET /x HTTP/1.1\r\n";
     },
     0x191, kFileLine, ""},
    // HTTP-version is one digit each side of the dot.
    {"VersionOfTwoDigits", [](Req &r) { r.line.stHttpVersion = {1, 10}; }, 0x191, kFileLine, "GET /p "},
    // A method is a token; a host name takes reg-name bytes only.
    {"CommaInMethod",
     [](Req &r) {
         r.line.stMethod.enMethodType = 1;
         // A comma neither splits nor ends the line, so a check for blanks and control characters
         // would let it pass. This case needs the narrower token rule.
         r.method = "GE,T";
     },
     0x191, kFileLine, ""},
    {"AuthorityInRegName",
     [](Req &r) {
         Absolute(r);
         // Written as it is, this name would be read back as user info "a", host "evil" and path
         // "/b", so the URI would point to another host than the record says.
         r.regName = "a@evil/b";
     },
     0x191, kFileHost, "GET http://"},
    {"SlashInRegName",
     [](Req &r) {
         Absolute(r);
         r.regName = "a/b";
     },
     0x191, kFileHost, "GET http://"},
};
INSTANTIATE_TEST_SUITE_P(Cases, EncRequestLineRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto &i) { return std::string(i.param.name); });

// The innermost writer logs the cause first, then the request-line writer adds its context. The
// code is passed up unchanged, so it still names the file where the fault was found.
TEST_F(EncWriterTest, RequestLineLogsThroughEachLayer) {
    Req r = Get("/p");
    r.line.stRequestURI.enUriType = 3;
    const uint32_t code = HttpEncodeRequstLine(&st, &abnf, r.Build());
    EXPECT_HTTP_ERR(code, 0x1BD, kFileHost);
    const auto &logs = FakeHost::Get().logs;
    // The count is asserted before the entries are indexed, and it also proves that no layer in
    // between adds a line of its own.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, "[HTTP] Invalid URI type. FUNC: HttpUriTypeInvalid. ExtInfo: enUriType=3.");
    EXPECT_EQ(logs[1].text, zortest::Fmt("[HTTP] Encode request-uri failed when encoding request-line. "
                                         "FUNC: HttpEncodeRequstLine ExtInfo: Ret=0x%X",
                                         code));
}

// ---------------------------------------------------------------------------------------------
// The relative form (Content-Location) and the request-URI alone.

TEST_F(EncWriterTest, RelativeForm) {
    Req r = Get("/p");
    r.query = "q";
    r.hasQuery = true;
    SetRegHost(r, "h", 81);
    // Only the URI is passed, so method and version play no part. Its type is still the path form,
    // yet the host is written: the parts that are present decide the output here.
    ASSERT_EQ(HttpEncodeRelURI(&st, &abnf, &r.Build()->stRequestURI), 0u);
    EXPECT_EQ(Text(), "//h:81/p?q");

    Fresh();
    Req q = Get("");
    // A null path is accepted in this form, so the query can stand alone, whereas the path form in
    // a request line refuses it.
    q.hasPath = false;
    q.query = "only";
    q.hasQuery = true;
    ASSERT_EQ(HttpEncodeRelURI(&st, &abnf, &q.Build()->stRequestURI), 0u);
    EXPECT_EQ(Text(), "?only");

    // Type 3 is the relative form, refused in a request line, written here all the same.
    Fresh();
    Req t = Get("rel/x", HTTP_URI_TYPE_RELATIVE);
    ASSERT_EQ(HttpEncodeRelURI(&st, &abnf, &t.Build()->stRequestURI), 0u);
    EXPECT_EQ(Text(), "rel/x");
}

TEST_F(EncWriterTest, RequestUriAlone) {
    Req r = Get("/p");
    // Called alone, the writer adds neither the space that follows the URI in a request line nor a
    // line end.
    ASSERT_EQ(HttpEncodeRequestURI(&st, &abnf, &r.Build()->stRequestURI), 0u);
    EXPECT_EQ(Text(), "/p");
    Fresh();
    EXPECT_HTTP_ERR(HttpEncodeRequestURI(&st, &abnf, nullptr), 0x191, kFileHost);
}

// ---------------------------------------------------------------------------------------------
// Host-ports and IP text.

struct HostCase {
    const char *name;
    // The table can hold these records because an IP address is stored inside them. A reg-name
    // host needs a pointer to a live string, so it has a test of its own below.
    HttpHostPort host;
    const char *text;
};

class EncHostPortTest : public EncWriterTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(EncHostPortTest, Golden) {
    ASSERT_EQ(HttpEncodeHostPort(&st, &abnf, &GetParam().host), 0u);
    EXPECT_EQ(Text(), GetParam().text);
}

// Kept at namespace scope because an initializer_list does not own its elements; there the array
// behind it lives as long as the program.
constexpr std::initializer_list<uint8_t> kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr std::initializer_list<uint8_t> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 0, 2, 1};

// Only -1 leaves the port out; other values are cut to 16 bits, so 65616 gives 80 and -2 gives
// 65534. The plain IPv6 type uses hex groups throughout, while the IPV6_V4 type ends in dotted
// decimal only if the first ten bytes are zero and the next two are both 0x00 or both 0xFF.
const HostCase kHostCases[] = {
    {"Ipv4", IpHost(HTTP_HOST_TYPE_IPV4, {192, 0, 2, 1}, -1), "192.0.2.1"},
    {"Ipv4Zeros", IpHost(HTTP_HOST_TYPE_IPV4, {0, 0, 0, 0}, 80), "0.0.0.0:80"},
    {"PortZero", IpHost(HTTP_HOST_TYPE_IPV4, {1, 2, 3, 4}, 0), "1.2.3.4:0"},
    {"PortMax", IpHost(HTTP_HOST_TYPE_IPV4, {1, 2, 3, 4}, 65535), "1.2.3.4:65535"},
    {"PortLow16Bits", IpHost(HTTP_HOST_TYPE_IPV4, {1, 2, 3, 4}, 65536 + 80), "1.2.3.4:80"},
    {"PortNegativeNotMinusOne", IpHost(HTTP_HOST_TYPE_IPV4, {1, 2, 3, 4}, -2), "1.2.3.4:65534"},
    {"Loopback6Plain", IpHost(HTTP_HOST_TYPE_IPV6, kLoopback6, -1),
     "[0000:0000:0000:0000:0000:0000:0000:0001]"},
    {"Loopback6Dotted", IpHost(HTTP_HOST_TYPE_IPV6_V4, kLoopback6, -1), "[0000:0000:0000:0000:0000:0000:0.0.0.1]"},
    {"MappedPlain", IpHost(HTTP_HOST_TYPE_IPV6, kMapped, 8080),
     "[0000:0000:0000:0000:0000:FFFF:C000:0201]:8080"},
    {"MappedDotted", IpHost(HTTP_HOST_TYPE_IPV6_V4, kMapped, -1), "[0000:0000:0000:0000:0000:FFFF:192.0.2.1]"},
    {"NonZeroHeadAlwaysEightGroups",
     IpHost(HTTP_HOST_TYPE_IPV6_V4, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xAB, 0xCD, 0xEF, 0x09}, -1),
     "[FE80:0000:0000:0000:0000:FFFF:ABCD:EF09]"},
    {"HalfMappedIsPlain",
     IpHost(HTTP_HOST_TYPE_IPV6_V4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 1, 2, 3, 4}, -1),
     "[0000:0000:0000:0000:0000:00FF:0102:0304]"},
};
INSTANTIATE_TEST_SUITE_P(Hosts, EncHostPortTest, ::testing::ValuesIn(kHostCases),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(EncWriterTest, RegNameHostPort) {
    std::string name = "www.Example.org";
    // The host points to this record and the record to the string, so both have to stay alive for
    // the calls below.
    HttpSmString s = Str(name);
    HttpHostPort h{};
    h.enHostType = HTTP_HOST_TYPE_REG_NAME;
    h.uHostContent.pstrRegName = &s;
    h.iPort = 8443;
    ASSERT_EQ(HttpEncodeHostPort(&st, &abnf, &h), 0u);
    EXPECT_EQ(Text(), "www.Example.org:8443");
    // No name is the empty host.
    Fresh();
    h.uHostContent.pstrRegName = nullptr;
    ASSERT_EQ(HttpEncodeHostPort(&st, &abnf, &h), 0u);
    EXPECT_EQ(Text(), ":8443");
    // A name of some length without its bytes is refused and passed on as it is.
    Fresh();
    // A length without bytes differs from the null record above: that one means an empty host,
    // while this one promises three characters that do not exist.
    HttpSmString noBytes = {3, nullptr};
    h.uHostContent.pstrRegName = &noBytes;
    const uint32_t code = HttpEncodeHostPort(&st, &abnf, &h);
    EXPECT_HTTP_ERR(code, 0x191, kFileHost);
    // The log line ends in a pointer value that changes from run to run, so only the part before
    // it is compared.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpEncodeHostPortEncodeBasedOnHostType ExtInfo: "
        "pstHostPort->uHostContent.pstrRegName = 0x"));
    EXPECT_FALSE(FakeHost::Get().LogContains("[HTTP] Encode hostport failed."));  // passed on as is
    Fresh();
    EXPECT_HTTP_ERR(HttpEncodeHostPort(&st, &abnf, nullptr), 0x191, kFileHost);
}

// Calls the classifier directly. The first ten bytes must be zero; then 00 00 gives the compatible
// type and FF FF the mapped one. Half a mark, such as 00 FF, or a 1 in the tenth byte makes the
// address plain.
TEST(EncIpv6Test, Classification) {
    const struct {
        std::array<uint8_t, 16> a;
        uint32_t type;
    } cases[] = {
        {{}, HTTP_IPV6_V4_COMPAT},                                        // unspecified
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, HTTP_IPV6_V4_COMPAT},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}, HTTP_IPV6_V4_MAPPED},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 1, 2, 3, 4}, HTTP_IPV6_PLAIN},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 1, 2, 3, 4}, HTTP_IPV6_PLAIN},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 1, 2, 3, 4}, HTTP_IPV6_PLAIN},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 1, 2, 3, 4}, HTTP_IPV6_PLAIN},
    };
    for (const auto &c : cases) EXPECT_EQ(HttpEncodeGetIpv6Type(c.a.data()), c.type);

    // There is room for exactly four digits and no terminator, which is why the string below is
    // made with a length. The high half of each byte comes first and zeros are kept, so 0x0F gives
    // "0F".
    uint8_t out[4];
    const uint8_t two[2] = {0x9A, 0x0F};
    HttpEncodeConvDec16ToHexStr4(two, out);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 4), "9A0F");
}

// ---------------------------------------------------------------------------------------------
// Status lines and the reason table.

struct StatusCase {
    const char *name;
    uint8_t major, minor;
    uint32_t code;
    const char *reason;  // nullptr: none of its own
    const char *text;
};

class EncStatusLineTest : public EncWriterTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(EncStatusLineTest, Golden) {
    const StatusCase &c = GetParam();
    // The copy has to outlive the encode call because the status line only refers to it.
    std::string reason = c.reason ? c.reason : "";
    // Without a reason the record has length 0 and a null pointer, which sends the writer to the
    // reason table.
    HttpStatusLine sl{{c.major, c.minor}, c.code, c.reason ? Str(reason) : HttpSmString{0, nullptr}};
    ASSERT_EQ(HttpEncodeStatusLine(&st, &abnf, &sl), 0u);
    EXPECT_EQ(Text(), c.text);
}

// A reason in the record wins over the table. With neither, the space after the code remains, as
// in "299 " before the line end. Tabs and bytes above 0x7F may stand in a reason.
const StatusCase kStatusCases[] = {
    {"Ok", 1, 1, 200, nullptr, "HTTP/1.1 200 OK\r\n"},
    {"OwnReasonWins", 1, 1, 404, "Nothing Here", "HTTP/1.1 404 Nothing Here\r\n"},
    {"NoRowNoReason", 1, 1, 299, nullptr, "HTTP/1.1 299 \r\n"},
    {"Unused", 1, 0, 306, nullptr, "HTTP/1.0 306 Unused\r\n"},
    {"Unprocessable", 1, 1, 422, nullptr, "HTTP/1.1 422 Unprocessable request\r\n"},
    {"First", 1, 1, 100, nullptr, "HTTP/1.1 100 Continue\r\n"},
    {"LastRow", 1, 1, 599, nullptr, "HTTP/1.1 599 \r\n"},
    {"OutOfRangeWithReason", 1, 1, 600, "Odd", "HTTP/1.1 600 Odd\r\n"},
    {"AnyCodeWithReason", 1, 1, 999, "Max", "HTTP/1.1 999 Max\r\n"},
    {"ReasonWithBlanksAndHigh", 1, 1, 200, "Fine\tand \xC3\xA9", "HTTP/1.1 200 Fine\tand \xC3\xA9\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Lines, EncStatusLineTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto &i) { return std::string(i.param.name); });

// A code the table has no row for is written without a reason, as the decoder reads it, in its
// three digits; a code of more digits is refused.
TEST_F(EncWriterTest, StatusOutOfRangeWithoutReasonHasNoReason) {
    // Codes below 100 are padded with zeros, so 7 becomes "007" and the field keeps its three
    // digits.
    for (const auto &[code, text] : {std::pair<uint32_t, const char *>{99u, "099"}, {600u, "600"},
                                     {0u, "000"}, {7u, "007"}, {733u, "733"}}) {
        Fresh();
        HttpStatusLine sl{{1, 1}, code, {0, nullptr}};
        ASSERT_EQ(HttpEncodeStatusLine(&st, &abnf, &sl), 0u);
        EXPECT_EQ(Text(), std::string("HTTP/1.1 ") + text + " \r\n");
    }
    Fresh();
    // The smallest code with four digits, just past the 999 that is accepted above.
    HttpStatusLine sl{{1, 1}, 1000, {0, nullptr}};
    EXPECT_HTTP_ERR(HttpEncodeStatusLine(&st, &abnf, &sl), 0x191, kFileLine);
}

TEST_F(EncWriterTest, ReasonWithLineBreakIsRefused) {
    // The last string needs its explicit length to keep the NUL, which would otherwise cut it down
    // to "O".
    for (std::string reason : {std::string("OK\r\nSet-Cookie: a=b"), std::string("OK\n"),
                               std::string("O\0K", 3)}) {
        Fresh();
        HttpStatusLine sl{{1, 1}, 200, Str(reason)};
        const uint32_t ret = HttpEncodeStatusLine(&st, &abnf, &sl);
        EXPECT_HTTP_ERR(ret, 0x191, kFileLine);
        // The code and its space are already written, but the whole reason is checked before its
        // first byte goes out, so not even "OK" appears.
        EXPECT_EQ(Text(), "HTTP/1.1 200 ");
    }
}

TEST(EncReasonTableTest, FilledRowsExactly) {
    const std::pair<uint32_t, const char *> rows[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"},
        {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"},
        {205, "Reset Content"}, {206, "Partial Content"}, {300, "Multiple Choices"},
        {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
        {305, "Use Proxy"}, {306, "Unused"}, {307, "Temporary Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
        {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
        {412, "Precondition Failed"}, {413, "Request Entity Too Large"}, {414, "Request-URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"},
        {417, "Expectation Failed"}, {422, "Unprocessable request"}, {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
        {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
    };
    // Starts with every slot empty and fills only the codes listed above, so a row that gains a
    // text without being listed here fails the test too.
    std::array<std::string, kHttpReasonPhraseNum> expected{};
    for (const auto &[code, text] : rows) expected[code - 100] = text;
    for (uint32_t r = 0; r < kHttpReasonPhraseNum; ++r) {
        const HttpReasonPhrase &row = g_strReasonPhrase[r];
        // The text is read by its stored length and not up to a terminator, so a wrong ulLength
        // shows as a mismatch.
        const std::string got = row.pcText ? std::string(row.pcText, row.ulLength) : "";
        EXPECT_EQ(got, expected[r]) << "code " << r + 100;
        // An empty string and a null pointer look the same in the comparison above, so this line
        // separately demands null for rows without a reason.
        if (expected[r].empty()) EXPECT_EQ(row.pcText, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// A failure at every append.

TEST_F(EncWriterTest, EveryAppendOfARequestLineCanFail) {
    // This request has user info, a dotted IPv6 host, a port, a path and a query, so that one
    // sweep passes through the line, URI and host writers.
    Req r = Get("/x", HTTP_URI_TYPE_ABSOLUTE);
    r.line.stRequestURI.enScheme = HTTP_URI_SCHEME_HTTP;
    r.userInfo = "u";
    r.hasUserInfo = true;
    r.query = "q";
    r.hasQuery = true;
    r.hasHost = true;
    r.host = IpHost(HTTP_HOST_TYPE_IPV6_V4, kMapped, 80);
    HttpRequestLine *line = r.Build();
    // The result has one entry for each append that was made to fail, in writing order. The same
    // built line serves every run.
    const auto f = SweepAppends([&] { return HttpEncodeRequstLine(&st, &abnf, line); },
                                "GET http://u@[0000:0000:0000:0000:0000:FFFF:192.0.2.1]:80/x?q HTTP/1.1\r\n");
    using KF = std::vector<std::pair<uint32_t, uint32_t>>;
    // "[", the six groups, four bytes and three dots of the tail: each one failure of the host.
    const KF ipHost(9, {0x191, kFileHost});
    // The pairs follow the text from left to right. Splitting, joining or reordering appends in a
    // writer changes their number or order, and this list has to change with it.
    KF expected = {{0x1AC, kFileLine}, {0x1AA, kFileLine},                       // GET, SP
                   {0x1AA, kFileUri},  {0x1AA, kFileUri},  {0x1AC, kFileUri},     // http, ':', "//"
                   {0x1AA, kFileUri},  {0x1AA, kFileUri}};                        // u, '@'
    // The append errors inside the IP text reach the caller as one and the same kind, so nine
    // equal pairs stand for nine different places.
    expected.insert(expected.end(), ipHost.begin(), ipHost.end());
    expected.push_back({0x191, kFileHost});  // "]"
    const KF rest = {{0x1AA, kFileHost}, {0x1AD, kFileHost},                      // ':', 80
                     {0x1AC, kFileUri},                                           // /x
                     {0x1AA, kFileUri},  {0x1AA, kFileUri},                       // '?', q
                     {0x1AA, kFileLine},                                          // SP
                     {0x1AC, kFileLine}, {0x1AC, kFileLine}, {0x1AA, kFileLine},  // HTTP/, 1, '.'
                     {0x1AD, kFileLine}, {0x1AC, kFileLine}};                     // 1, CRLF
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Comparing the full lists checks the count as well: 7 pairs before the host, 9 inside it, 1
    // for the bracket and 11 after it make 28 appends.
    EXPECT_EQ(KindsAndFiles(f), expected);
}

TEST_F(EncWriterTest, EveryAppendOfAStatusLineCanFail) {
    // No reason is given, so the sweep also covers the table text, which goes out in a single
    // append.
    HttpStatusLine sl{{1, 1}, 503, {0, nullptr}};
    const auto f = SweepAppends([&] { return HttpEncodeStatusLine(&st, &abnf, &sl); },
                                "HTTP/1.1 503 Service Unavailable\r\n");
    using KF = std::vector<std::pair<uint32_t, uint32_t>>;
    // Nine appends: "HTTP/", the major digit, the dot, the minor digit, a space, the code, a
    // space, the reason and the line end.
    EXPECT_EQ(KindsAndFiles(f), (KF{{0x1AC, kFileLine}, {0x1AC, kFileLine}, {0x1AA, kFileLine},
                                    {0x1AD, kFileLine}, {0x1AA, kFileLine}, {0x1AE, kFileLine},
                                    {0x1AA, kFileLine}, {0x1AC, kFileLine}, {0x1AC, kFileLine}}));
}

TEST_F(EncWriterTest, EveryAppendOfPlainIpv6AndRelativeFormCanFail) {
    HttpHostPort h = IpHost(HTTP_HOST_TYPE_IPV6, kLoopback6, -1);
    // Called directly, this writer adds no brackets; those belong to the host-port writer.
    auto f = SweepAppends([&] { return HttpEncodeIpv6(&st, &abnf, h.uHostContent.aucIpAddr, &h); },
                          "0000:0000:0000:0000:0000:0000:0000:0001");
    using KF = std::vector<std::pair<uint32_t, uint32_t>>;
    // The 39 characters go out in just two appends, unlike the dotted form with its many small
    // pieces.
    EXPECT_EQ(KindsAndFiles(f), (KF{{0x19B, kFileHost}, {0x19B, kFileHost}}));

    Req r = Get("/p");
    r.query = "q";
    r.hasQuery = true;
    SetRegHost(r, "h", -1);
    const HttpUri *u = &r.Build()->stRequestURI;
    f = SweepAppends([&] { return HttpEncodeRelURI(&st, &abnf, u); }, "//h/p?q");
    // Five appends: "//", the name, the path, '?' and the query. The second reports the host
    // writer's file because the name is written there.
    EXPECT_EQ(KindsAndFiles(f), (KF{{0x1AC, kFileUri}, {0x191, kFileHost}, {0x1AC, kFileUri},
                                    {0x1AA, kFileUri}, {0x1AA, kFileUri}}));
}

}  // namespace
