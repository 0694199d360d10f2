// Authorization, Proxy-Authorization, WWW-Authenticate and Proxy-Authenticate values: one case
// table (text in, rendered record or kind, file and whether a position is recorded out), the
// recorded positions, allocation failures, logs that keep credentials and parameter values out,
// the 2000-item limits and inputs that must stay linear in memory, and whole messages (a bad
// value flags only its header, repeated challenge lines merge, the credentials are single-item).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_tables.h"
#include "dec_val_auth.h"
#include "codec/value_test_util.h"
#include "fuzz/support/msg_print.h"
#include "ssp.h"
#include "support/fake_host.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

namespace {

using namespace zortest;

constexpr uint32_t F83 = 83, F81 = 81, F80 = 80;

constexpr uint32_t kAuthz = HTTP_HDR_TYPE_AUTHORIZATION;
constexpr uint32_t kProxyAuthz = HTTP_HDR_TYPE_PROXY_AUTHORIZATION;
constexpr uint32_t kWww = HTTP_HDR_TYPE_WWW_AUTHENTICATE;
constexpr uint32_t kProxyAuthn = HTTP_HDR_TYPE_PROXY_AUTHENTICATE;

bool IsCredentials(uint32_t type) { return type == kAuthz || type == kProxyAuthz; }

// The record as the codec tool prints it, on one line.
std::string RenderHdr(uint32_t type, const void *pv) { return zorfuzz::PrintedValueLine(type, pv); }

// ---- the decoders one value at a time ----

struct Case {
    const char *name;
    uint32_t type;
    const char *value;  // the text after "Name: "; the test adds the line end
    uint32_t kind;      // 0: success
    uint32_t file;      // of the error code
    const char *out;    // rendered record on success
    bool position = true;  // a failure records a position
};

// A browser's answer to the challenge below (every parameter of RFC 2617, in a client's order).
const char kDigestResponse[] =
    "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
    "response=\"6629fae49393a05397450978507c4ef1\", algorithm=MD5, cnonce=\"0a4f113b\", "
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001";
const char kDigestResponseOut[] =
    "Digest | username \"Mufasa\" | realm \"testrealm@host.com\" | "
        "nonce \"dcd98b7102dd2f0e8b11d0f600bfb0c093\" | uri \"/dir/index.html\" | "
        "response \"6629fae49393a05397450978507c4ef1\" | algorithm MD5 | cnonce \"0a4f113b\" | "
        "opaque \"5ccc069c403ebaf9f0171e9517f40e41\" | qop auth | nc \"00000001\"";

// A server's challenge with every Digest parameter.
const char kDigestChallenge[] =
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", "
    "stale=FALSE, algorithm=MD5-sess, domain=\"/private http://example.com/other\"";
const char kDigestChallengeOut[] =
    "Digest: realm \"testrealm@host.com\"; qop auth, auth-int; "
    "nonce \"dcd98b7102dd2f0e8b11d0f600bfb0c093\"; opaque \"5ccc069c403ebaf9f0171e9517f40e41\"; "
    "stale false; algorithm MD5-sess; domain \"/private http://example.com/other\"";

const Case kCases[] = {
    // Basic credentials: the text as received, not decoded.
    {"BasicReal", kAuthz, "Basic dXNlcjpwYXNz", 0, 0, "Basic, credentials \"dXNlcjpwYXNz\""},
    {"BasicBase64Marks", kAuthz, "Basic QWxh+ZGRp/bjpvcGVu==", 0, 0,
     "Basic, credentials \"QWxh+ZGRp/bjpvcGVu==\""},
    {"BasicSchemeAnyCase", kAuthz, "BASIC  YTpi ", 0, 0, "Basic, credentials \"YTpi\""},
    {"BasicProxy", kProxyAuthz, "Basic cHJveHk6c2VjcmV0", 0, 0,
     "Basic, credentials \"cHJveHk6c2VjcmV0\""},
    {"BasicNothing", kAuthz, "Basic", 412, F83, nullptr},
    {"BasicOnlyBlanks", kAuthz, "Basic   ", 412, F83, nullptr},
    {"BasicNotBase64", kAuthz, "Basic \"dXNl\"", 412, F83, nullptr},
    {"SchemeBearer", kAuthz, "Bearer eyJhbGciOiJIUzI1NiJ9", 439, F83, nullptr, false},
    {"SchemeGroupWord", kProxyAuthz, "realm", 439, F83, nullptr, false},
    {"SchemeMissing", kAuthz, "\"Basic\"", 407, F83, nullptr},
    {"SchemeEmpty", kAuthz, "", 407, F83, nullptr},
    // Digest responses
    {"DigestFull", kAuthz, kDigestResponse, 0, 0, kDigestResponseOut},
    {"DigestSessAuthInt", kProxyAuthz, "Digest username=\"u\", algorithm=MD5-sess, qop=auth-int", 0,
     0, "Digest | username \"u\" | algorithm MD5-sess | qop auth-int"},
    {"DigestAnyCase", kAuthz, "digest UserName=\"u\", ALGORITHM=md5, QOP=AUTH", 0, 0,
     "Digest | username \"u\" | algorithm MD5 | qop auth"},
    {"DigestExtensionWords", kAuthz, "Digest algorithm=SHA-256, qop=auth-conf", 0, 0,
     "Digest | algorithm \"SHA-256\" | qop \"auth-conf\""},
    {"DigestAuthParams", kAuthz,
     "Digest username=\"u\", userhash=false, username*=UTF-8''J%C3%A4ger, x=\"a, b\"", 0, 0,
     "Digest | username \"u\" | auth-param \"userhash\" = \"false\" | "
         "auth-param \"username*\" = \"UTF-8''J%C3%A4ger\" | auth-param \"x\" = quoted \"a, b\""},
    {"DigestGroupWordsAsParams", kAuthz, "Digest stale=true, domain=\"/\", Basic=x", 0, 0,
     "Digest | auth-param \"stale\" = \"true\" | auth-param \"domain\" = quoted \"/\" | "
         "auth-param \"Basic\" = \"x\""},
    {"DigestRepeatedInOrder", kAuthz, "Digest nc=00000001, realm=\"b\", nc=00000002", 0, 0,
     "Digest | nc \"00000001\" | realm \"b\" | nc \"00000002\""},
    {"DigestBlanksAndCommas", kAuthz, "Digest username = \"u\" ,, realm=\t\"r\"", 0, 0,
     "Digest | username \"u\" | realm \"r\""},
    {"DigestEmptyQuoted", kAuthz, "Digest opaque=\"\"", 0, 0, "Digest | opaque \"\""},
    {"DigestNoParams", kAuthz, "Digest", 407, F83, nullptr},
    {"DigestQuotedQop", kAuthz, "Digest qop=\"auth\"", 407, F83, nullptr},
    {"DigestQuotedAlgorithm", kAuthz, "Digest algorithm=\"MD5\"", 407, F83, nullptr},
    {"DigestUnquotedUsername", kAuthz, "Digest username=Mufasa", 410, F81, nullptr},
    {"DigestUnclosedNonce", kAuthz, "Digest nonce=\"abc", 410, F81, nullptr},
    {"DigestNoEqual", kAuthz, "Digest username \"u\"", 410, F83, nullptr},
    {"DigestNameMissing", kAuthz, "Digest username=\"u\", =\"v\"", 407, F83, nullptr},
    {"DigestTrailingComma", kAuthz, "Digest username=\"u\",", 0, 0, "Digest | username \"u\""},
    {"DigestNcMissing", kAuthz, "Digest nc=", 412, F81, nullptr},
    // Challenges
    {"BasicRealm", kWww, "Basic realm=\"WallyWorld\"", 0, 0, "Basic, realm \"WallyWorld\""},
    {"BasicRealmAnyCase", kProxyAuthn, "basic REALM = \"proxy\"", 0, 0, "Basic, realm \"proxy\""},
    {"BasicFirstNotRealm", kWww, "Basic charset=\"UTF-8\"", 407, F83, nullptr},
    {"BasicNothing", kWww, "Basic", 407, F83, nullptr},
    {"BasicRealmNoEqual", kWww, "Basic realm \"x\"", 410, F83, nullptr},
    {"BasicRealmUnquoted", kWww, "Basic realm=x", 410, F81, nullptr},
    // A Basic challenge holds only its realm: the parameter after it is taken as a scheme.
    {"BasicThenParam", kWww, "Basic realm=\"x\", charset=\"UTF-8\"", 440, F83, nullptr, false},
    {"DigestFull", kWww, kDigestChallenge, 0, 0, kDigestChallengeOut},
    {"DigestProxy", kProxyAuthn, "Digest realm=\"proxy\", nonce=\"n\", stale=true", 0, 0,
     "Digest: realm \"proxy\"; nonce \"n\"; stale true"},
    {"DigestOnlyExtensions", kWww, "Digest charset=UTF-8, userhash=true", 0, 0,
     "Digest: auth-param \"charset\" = \"UTF-8\"; auth-param \"userhash\" = \"true\""},
    {"DigestGroupWordAsParam", kWww, "Digest username=\"u\", auth=x", 0, 0,
     "Digest: auth-param \"username\" = quoted \"u\"; auth-param \"auth\" = \"x\""},
    {"DigestQopExtension", kWww, "Digest qop=\"auth , auth-conf,auth-int\"", 0, 0,
     "Digest: qop auth, \"auth-conf\", auth-int"},
    {"DigestAlgorithmExtension", kWww, "Digest algorithm=SHA-512-256", 0, 0,
     "Digest: algorithm \"SHA-512-256\""},
    {"DigestRealmMissing", kWww, "Digest nonce=\"n\"", 0, 0, "Digest: nonce \"n\""},
    {"DigestStaleYes", kWww, "Digest stale=yes", 440, F83, nullptr},
    {"DigestStaleQuoted", kWww, "Digest stale=\"true\"", 407, F83, nullptr},
    {"DigestQopUnquoted", kWww, "Digest qop=auth", 410, F83, nullptr},
    {"DigestQopUnclosed", kWww, "Digest qop=\"auth", 410, F83, nullptr},
    {"DigestQopEmpty", kWww, "Digest qop=\"\"", 407, F83, nullptr},
    {"DigestAlgorithmQuoted", kWww, "Digest algorithm=\"MD5\"", 407, F83, nullptr},
    {"DigestRealmUnquoted", kWww, "Digest realm=r", 410, F81, nullptr},
    {"DigestParamNoEqual", kWww, "Digest realm=\"r\", foo", 410, F83, nullptr},
    {"DigestTrailingComma", kWww, "Digest realm=\"r\",", 0, 0, "Digest: realm \"r\""},
    // Without a parameter: nothing after the scheme, or the next challenge at once.
    {"DigestNoParams", kWww, "Digest", 443, F83, nullptr, false},
    {"DigestNoParamsBlanks", kProxyAuthn, "Digest  ", 443, F83, nullptr, false},
    {"DigestNoParamsThenBasic", kWww, "Digest, Basic realm=\"b\"", 443, F83, nullptr, false},
    {"DigestSchemeThenScheme", kWww, "Digest Basic realm=\"b\"", 443, F83, nullptr, false},
    {"DigestNoNameAfterScheme", kWww, "Digest =x", 407, F83, nullptr},
    // Two challenges in one line: the Digest parameters end before the ',' of the next scheme.
    {"DigestThenBasic", kWww, "Digest realm=\"a\", nonce=\"n\", Basic realm=\"b\"", 0, 0,
     "Digest: realm \"a\"; nonce \"n\" | Basic, realm \"b\""},
    {"BasicThenDigest", kWww, "Basic realm=\"b\",Digest realm=\"a\", qop=\"auth\"", 0, 0,
     "Basic, realm \"b\" | Digest: realm \"a\"; qop auth"},
    {"TwoDigest", kWww,
     "Digest realm=\"r\", algorithm=SHA-256, nonce=\"1\", qop=\"auth\", Digest realm=\"r\", "
     "algorithm=MD5, nonce=\"2\", qop=\"auth\"",
     0, 0,
     "Digest: realm \"r\"; algorithm \"SHA-256\"; nonce \"1\"; qop auth | "
         "Digest: realm \"r\"; algorithm MD5; nonce \"2\"; qop auth"},
    {"SchemeBearer", kWww, "Bearer realm=\"example\"", 440, F83, nullptr, false},
    {"SchemeNegotiateAfterBasic", kWww, "Basic realm=\"b\", Negotiate", 440, F83, nullptr, false},
    {"SchemeMissing", kProxyAuthn, "", 407, F83, nullptr},
};

class AuthCase : public DecodeFixture, public ::testing::WithParamInterface<Case> {};

// Run through the header token table's decoder, as the framework calls it: the value ends
// where the line end begins.
TEST_P(AuthCase, Decodes) {
    const Case &c = GetParam();
    const HttpHdrTknRow *row = HttpCodecGetHdrTknRow(c.type);
    ASSERT_NE(row, nullptr);
    ZorAbnfMsg *m = Scan(std::string(c.value) + "\r\n");
    void *pv = reinterpret_cast<void *>(1);
    const uint32_t ret = row->pfnDecode(&m_stInfo, m, &pv);
    if (c.kind == 0) {
        ASSERT_EQ(ret, 0u) << std::hex << ret;
        EXPECT_EQ(RenderHdr(c.type, pv), c.out);
        EXPECT_EQ(Rest(), "\r\n");
        EXPECT_EQ(m_stInfo.ulErrFileId, 0u);
    } else {
        EXPECT_HTTP_ERR(ret, c.kind, c.file);
        EXPECT_EQ(m_stInfo.ulErrFileId != 0, c.position) << "position recorded";
        // The credentials record is handed out at once; a challenge list only on success.
        if (!IsCredentials(c.type)) EXPECT_EQ(pv, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AuthCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             return std::string(IsCredentials(i.param.type) ? "Cred" : "Chal") +
                                    i.param.name;
                         });

using Auth = DecodeFixture;

// The ids the decoders are written against are those of the authentication token group.
TEST_F(Auth, TokenIdsAreTheGroupRows) {
    const std::pair<uint32_t, const char *> ids[] = {
        {HTTP_AUTH_TKN_BASIC, "Basic"},       {HTTP_AUTH_TKN_DIGEST, "Digest"},
        {HTTP_AUTH_TKN_DOMAIN, "domain"},     {HTTP_AUTH_TKN_NONCE, "nonce"},
        {HTTP_AUTH_TKN_OPAQUE, "opaque"},     {HTTP_AUTH_TKN_STALE, "stale"},
        {HTTP_AUTH_TKN_ALGORITHM, "algorithm"}, {HTTP_AUTH_TKN_MD5, "MD5"},
        {HTTP_AUTH_TKN_MD5_SESS, "MD5-sess"}, {HTTP_AUTH_TKN_TRUE, "true"},
        {HTTP_AUTH_TKN_FALSE, "false"},       {HTTP_AUTH_TKN_QOP, "qop"},
        {HTTP_AUTH_TKN_AUTH, "auth"},         {HTTP_AUTH_TKN_AUTH_INT, "auth-int"},
        {HTTP_AUTH_TKN_USERNAME, "username"}, {HTTP_AUTH_TKN_REALM, "realm"},
        {HTTP_AUTH_TKN_URI, "uri"},           {HTTP_AUTH_TKN_RESPONSE, "response"},
        {HTTP_AUTH_TKN_CNONCE, "cnonce"},     {HTTP_AUTH_TKN_NC, "nc"},
    };
    for (const auto &[id, text] : ids) {
        const HttpTknRow *row = HttpCodecGetTknRow(HTTP_TKN_GRP_AUTH, id);
        ASSERT_NE(row, nullptr) << text;
        EXPECT_EQ(std::string(row->pcTknStr, row->ulTknLen), text);
    }
}

// Where a failure is recorded: the file and the offset in the value.
TEST_F(Auth, RecordedPositions) {
    struct P {
        uint32_t type;
        const char *value;
        uint32_t file;
        uint32_t offset;
    };
    const P cases[] = {
        {kAuthz, "Basic", F83, 5},                         // the empty run, at the line end
        {kAuthz, "Digest username \"u\"", F83, 16},         // the missing '=' after LWS
        {kAuthz, "Digest qop=\"auth\"", F83, 11},           // the quote that starts no token
        {kAuthz, "Digest algorithm=\"MD5\"", F83, 17},
        {kWww, "Basic charset=\"x\"", F83, 13},             // after the token that is not realm
        {kWww, "Digest realm=\"r\", stale=yes", F83, 27},  // after the stale word
        {kWww, "Digest qop=\"auth", F83, 16},               // where the closing quote should be
        {kWww, "Digest realm=\"r\", foo", F83, 21},
        {kWww, "Digest realm=r", F81, 13},                  // the quoted-string's own record
        {kWww, "Digest stale=\"true\"", F83, 13},           // stale records again on its way out
    };
    for (const P &p : cases) {
        m_stInfo.ulErrFileId = m_stInfo.ulErrLine = m_stInfo.ulErrOffset = 0;
        void *pv = nullptr;
        EXPECT_NE(HttpCodecGetHdrTknRow(p.type)->pfnDecode(&m_stInfo, Scan(std::string(p.value) + "\r\n"), &pv),
                  0u);
        EXPECT_EQ(m_stInfo.ulErrFileId, p.file) << p.value;
        EXPECT_EQ(m_stInfo.ulErrOffset, p.offset) << p.value;
    }
}

// Every allocation of every decoder may fail: an error of kind 7, never a crash or a value.
TEST_F(Auth, AllocationFailuresAreReported) {
    for (const Case &c : kCases) {
        if (c.kind != 0) continue;
        FailingMemCp fail(m_pstMem);
        m_stInfo.pstMemCp = &fail.stCp;
        const std::string text = std::string(c.value) + "\r\n";
        void *pv = nullptr;
        ASSERT_EQ(HttpCodecGetHdrTknRow(c.type)->pfnDecode(&m_stInfo, Scan(text), &pv), 0u) << c.name;
        const uint64_t n = fail.ulCalls;
        for (uint64_t i = 1; i <= n; ++i) {
            fail.ulCalls = 0;
            fail.ulFailAt = i;
            const uint32_t ret = HttpCodecGetHdrTknRow(c.type)->pfnDecode(&m_stInfo, Scan(text), &pv);
            EXPECT_EQ(HTTP_ERR_KIND(ret), HTTP_KIND_MALLOC_FAILED) << c.name << " #" << i;
            if (!IsCredentials(c.type)) EXPECT_EQ(pv, nullptr) << c.name << " #" << i;
        }
        m_stInfo.pstMemCp = m_pstMem;
    }
}

// Credentials and Digest parameter values never reach a log, whether the value decodes or not
// (with the function-entry trace on, the debug print sees none either).
TEST_F(Auth, LogsHoldNoCredentialsOrParameterValues) {
    const char *const secrets[] = {"dXNlcjpwYXNz", "Mufasa", "testrealm", "dcd98b7102dd",
                                   "6629fae4",     "0a4f113b", "5ccc069c", "00000001",
                                   "index.html",   "WallyWorld", "s3cr3t"};
    const std::pair<uint32_t, std::string> lines[] = {
        {kAuthz, "Basic dXNlcjpwYXNz"},
        {kAuthz, "Basic dXNlcjpwYXNz trailing"},
        {kAuthz, "Bearer s3cr3t"},
        {kAuthz, kDigestResponse},
        {kAuthz, std::string(kDigestResponse) + ", s3cr3t"},
        {kAuthz, "Digest username=Mufasa"},
        {kAuthz, "Digest username=\"Mufasa\", nc=\"00000001\""},
        {kAuthz, "Digest username=\"Mufasa\", algorithm=\"s3cr3t\""},
        {kAuthz, "Digest username=\"Mufasa\", qop=s3cr3t, s3cr3t"},
        {kWww, kDigestChallenge},
        {kWww, "Digest realm=\"testrealm\", stale=s3cr3t"},
        {kWww, "Digest realm=\"testrealm\", qop=\"s3cr3t,\""},
        {kWww, "Digest realm=\"testrealm\", s3cr3t"},
        {kWww, "Digest realm=\"testrealm\", algorithm=s3cr3t, x=\"s3cr3t"},
        {kWww, "Basic realm=\"WallyWorld\", s3cr3t"},
        {kWww, "s3cr3t realm=\"WallyWorld\""},
    };
    g_httpSmpSspInfo.ulDebugSwitch = HTTP_SWITCH_FUNC_TRACE;
    for (const auto &[type, line] : lines) {
        void *pv = nullptr;
        (void)HttpCodecGetHdrTknRow(type)->pfnDecode(&m_stInfo, Scan(line + "\r\n"), &pv);
    }
    g_httpSmpSspInfo.ulDebugSwitch = 0;
    EXPECT_FALSE(FakeHost::Get().logs.empty()) << "the failures above do log";
    for (const char *s : secrets) {
        for (const LogLine &l : FakeHost::Get().logs) EXPECT_EQ(l.text.find(s), std::string::npos) << l.text;
        EXPECT_FALSE(FakeHost::Get().DbgContains(s)) << s;
    }
}

// ---- list limits and long inputs: memory in proportion to the text ----

class AuthMemory : public DecodeFixture {
protected:
    // As in a decode call: item arrays grow without copying the whole array every time.
    HttpCodecGrowScope m_scope;
    uint32_t Decode(uint32_t type, const std::string &value, void **ppv) {
        return HttpCodecGetHdrTknRow(type)->pfnDecode(&m_stInfo, Scan(value + "\r\n"), ppv);
    }
};

TEST_F(AuthMemory, TwoThousandDigestParameters) {
    std::string params = "Digest x=1";
    for (int i = 1; i < 2000; ++i) params += ", x=1";
    const uint64_t before = PageBytes();
    void *pv = nullptr;
    ASSERT_EQ(Decode(kWww, params, &pv), 0u);
    auto *h = static_cast<const HttpAuthenticate *>(pv);
    ASSERT_EQ(h->ulNoOfChallenge, 1u);
    EXPECT_EQ(h->ppstChallenge[0]->ulNoOfDigestChallenge, 2000u);
    // Each parameter is an item, two string records with a byte each and a slot; a grower that
    // copied the whole array at every append would need about 2000 * 2000 / 2 slots.
    const uint64_t perItem = sizeof(HttpDigestChallenge) + 2 * (sizeof(HttpSmString) + 8) + 4 * sizeof(void *);
    EXPECT_LT(PageBytes() - before, 2000 * perItem + 16384);

    // One more is past the limit (kind 1 of the item grower).
    EXPECT_HTTP_ERR(Decode(kWww, params + ", x=1", &pv), 1, F80);
    EXPECT_EQ(pv, nullptr);
}

TEST_F(AuthMemory, TwoThousandResponseParameters) {
    std::string params = "Digest nc=1";
    for (int i = 1; i < 2000; ++i) params += ", nc=1";
    const uint64_t before = PageBytes();
    void *pv = nullptr;
    ASSERT_EQ(Decode(kAuthz, params, &pv), 0u);
    EXPECT_EQ(static_cast<const HttpAuthorization *>(pv)->ulNoOfDigestResponse, 2000u);
    const uint64_t perItem = sizeof(HttpDigestResponse) + sizeof(HttpSmString) + 8 + 4 * sizeof(void *);
    EXPECT_LT(PageBytes() - before, 2000 * perItem + 16384);
    EXPECT_HTTP_ERR(Decode(kAuthz, params + ", nc=1", &pv), 1, F80);
}

TEST_F(AuthMemory, TwoThousandQopWords) {
    std::string qop = "Digest qop=\"auth";
    for (int i = 1; i < 2000; ++i) qop += ",auth";
    const uint64_t before = PageBytes();
    void *pv = nullptr;
    ASSERT_EQ(Decode(kWww, qop + "\"", &pv), 0u);
    const HttpQopOptions &q =
        static_cast<const HttpAuthenticate *>(pv)->ppstChallenge[0]->ppstDigestChallenge[0]->u.stQopOptions;
    EXPECT_EQ(q.ulNoOfQopValues, 2000u);
    EXPECT_LT(PageBytes() - before, 2000 * (sizeof(HttpQopValue) + 4 * sizeof(void *)) + 16384);
    EXPECT_HTTP_ERR(Decode(kWww, qop + ",auth\"", &pv), 1, F80);
}

TEST_F(AuthMemory, TwoThousandChallenges) {
    std::string chals = "Basic realm=\"a\"";
    for (int i = 1; i < 2000; ++i) chals += ", Digest stale=true";
    const uint64_t before = PageBytes();
    void *pv = nullptr;
    ASSERT_EQ(Decode(kProxyAuthn, chals, &pv), 0u);
    EXPECT_EQ(static_cast<const HttpAuthenticate *>(pv)->ulNoOfChallenge, 2000u);
    // Every challenge grows a short parameter list of its own; the outer list must still grow
    // by doubling (a grower that forgot it would copy it again and again: about 900 KB here).
    EXPECT_LT(PageBytes() - before, 8u * chals.size()) << PageBytes() - before;
    EXPECT_HTTP_ERR(Decode(kProxyAuthn, chals + ", Basic realm=\"b\"", &pv), 1, F80);
}

// A quoted value that never closes costs one pass and one copy of its text.
TEST_F(AuthMemory, UnclosedQuotedValues) {
    const std::string big(100000, 'a');
    const std::pair<uint32_t, std::string> lines[] = {
        {kAuthz, "Digest username=\"u\", nonce=\"" + big},
        {kWww, "Digest realm=\"" + big},
        {kWww, "Digest qop=\"auth," + big},
        {kWww, "Basic realm=\"" + big},
    };
    for (const auto &[type, line] : lines) {
        const uint64_t before = PageBytes();
        void *pv = nullptr;
        EXPECT_NE(Decode(type, line, &pv), 0u);
        EXPECT_LT(PageBytes() - before, 2 * line.size() + 16384);
    }
}

// ---- whole messages ----

uint32_t Bit(uint32_t type) { return 1u << ((type - 1) % 32); }
bool HasBit(const HttpHdrBit &b, uint32_t type) { return (b.aulHdrBit[(type - 1) / 32] & Bit(type)) != 0; }

class AuthWhole : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit stAll = {{0xFFFFFFFFu, 0x000001FFu}};
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &stAll, &m_ctx), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&m_msg), 0u);
    }
    void TearDown() override {
        HttpApiDsmReleaseMsgRef(&m_msg);
        HttpApiCodecCtxDeInit(&m_ctx);
    }
    uint32_t Decode(const std::string &text, uint32_t bIsRequest) {
        m_text.assign(text.begin(), text.end());
        RefString ref{static_cast<uint32_t>(m_text.size()), m_text.data(), 1, nullptr};
        HttpSmString body{};
        return HttpApiDecodeMsg(m_ctx, &ref, bIsRequest, m_msg, &body, &m_aux);
    }
    std::string Value(uint32_t type) const { return RenderHdr(type, HttpApiDsmGetHdrFromMsg(type, m_msg)); }

    HttpCodecContextData *m_ctx = nullptr;
    HttpMsg *m_msg = nullptr;
    HttpDecodeAuxData m_aux{};
    std::vector<uint8_t> m_text;
};

// A 401 with two challenges on one line and a third on a repeated line: one list of three.
TEST_F(AuthWhole, RepeatedChallengeLinesMerge) {
    const std::string text =
        "HTTP/1.1 401 Unauthorized\r\n"
        "WWW-Authenticate: Digest realm=\"r\", qop=\"auth,auth-int\", nonce=\"n\", "
        "Basic realm=\"r\"\r\n"
        "Content-Length: 0\r\n"
        "WWW-Authenticate: Basic realm=\"other\"\r\n"
        "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
        "Proxy-Authenticate: Digest realm=\"proxy\", nonce=\"p\", stale=true\r\n"
        "\r\n";
    ASSERT_EQ(Decode(text, 0), 0u);
    EXPECT_EQ(Value(kWww),
              "Digest: realm \"r\"; qop auth, auth-int; nonce \"n\" | Basic, realm \"r\" | "
                  "Basic, realm \"other\"");
    EXPECT_EQ(Value(kProxyAuthn), "Basic, realm \"proxy\" | "
                                      "Digest: realm \"proxy\"; nonce \"p\"; stale true");
    EXPECT_EQ(m_aux.stBadValueHdrBit.aulHdrBit[0] | m_aux.stBadValueHdrBit.aulHdrBit[1], 0u);
}

// A challenge line that does not parse is dropped and flagged; the good line of the same type
// and the rest of the message stay.
TEST_F(AuthWhole, BadChallengeLineMarksOnlyItsHeader) {
    const std::string text =
        "HTTP/1.1 401 Unauthorized\r\n"
        "WWW-Authenticate: Bearer realm=\"api\"\r\n"
        "WWW-Authenticate: Basic realm=\"site\"\r\n"
        "Proxy-Authenticate: Digest\r\n"
        "Content-Length: 0\r\n"
        "\r\n";
    ASSERT_EQ(Decode(text, 0), 0u);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, kWww));
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, kProxyAuthn));
    EXPECT_EQ(Value(kWww), "Basic, realm \"site\"");
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(kProxyAuthn, m_msg), nullptr);
    EXPECT_EQ(static_cast<const HttpContentLengthHdr *>(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, m_msg))
                  ->ulContentLength,
              0u);
}

// A browser's request with Digest credentials; a Proxy-Authorization with text after its
// credentials is flagged, the lines after it decode.
TEST_F(AuthWhole, RequestCredentials) {
    const std::string text = std::string("GET /dir/index.html HTTP/1.1\r\n") +
                             "Host: host.com\r\n"
                             "Authorization: " + kDigestResponse + "\r\n"
                             "Proxy-Authorization: Basic dXNlcjpwYXNz extra\r\n"
                             "Connection: keep-alive\r\n"
                             "\r\n";
    ASSERT_EQ(Decode(text, 1), 0u);
    EXPECT_EQ(Value(kAuthz), kDigestResponseOut);
    EXPECT_TRUE(HasBit(m_aux.stBadValueHdrBit, kProxyAuthz));
    EXPECT_FALSE(HasBit(m_aux.stBadValueHdrBit, kAuthz));
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(kProxyAuthz, m_msg), nullptr);
    EXPECT_NE(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONNECTION, m_msg), nullptr);
}

// Every shape the decoders give (extension words, auth-params with and without quotes, empty
// quoted strings, stale, qop lists, both schemes) clones into another message unchanged.
TEST_F(AuthWhole, DecodedValuesClone) {
    const std::string text =
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "WWW-Authenticate: " + std::string(kDigestChallenge) + ", Basic realm=\"\"\r\n"
        "Proxy-Authenticate: Digest algorithm=SHA-256, qop=\"auth-conf\", stale=true, x=y, "
        "z=\"w\", opaque=\"\"\r\n"
        "Authorization: " + std::string(kDigestResponse) + ", algorithm=SHA-256, qop=x, k=v, "
        "q=\"\"\r\n"
        "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"
        "\r\n";
    ASSERT_EQ(Decode(text, 0), 0u);
    EXPECT_EQ(m_aux.stBadValueHdrBit.aulHdrBit[0] | m_aux.stBadValueHdrBit.aulHdrBit[1], 0u);
    HttpMsg *clone = nullptr;
    ASSERT_EQ(HttpApiDsmCloneMsg(m_msg, &clone), 0u);
    for (uint32_t type : {kAuthz, kProxyAuthz, kWww, kProxyAuthn}) {
        ASSERT_NE(HttpApiDsmGetHdrFromMsg(type, m_msg), nullptr) << type;
        EXPECT_EQ(RenderHdr(type, HttpApiDsmGetHdrFromMsg(type, clone)), Value(type)) << type;
    }
    HttpApiDsmReleaseMsgRef(&clone);
}

// The credentials are single-item: a second Authorization line ends the decode (kind 414 of
// the framework) and the first stays.
TEST_F(AuthWhole, SecondAuthorizationLineIsRefused) {
    const std::string text =
        "GET / HTTP/1.1\r\nHost: h\r\n"
        "Authorization: Basic dXNlcjpwYXNz\r\n"
        "Authorization: Basic b3RoZXI6dXNlcg==\r\n"
        "\r\n";
    EXPECT_HTTP_ERR(Decode(text, 1), 414, 87);
    EXPECT_EQ(Value(kAuthz), "Basic, credentials \"dXNlcjpwYXNz\"");
    EXPECT_TRUE(HasBit(m_aux.stRepeatedSingleHdrBit, kAuthz));
}

}  // namespace
