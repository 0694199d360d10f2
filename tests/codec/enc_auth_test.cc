// Authorization, Proxy-Authorization, WWW-Authenticate and Proxy-Authenticate writers: golden
// texts through the header token table (Basic, every Digest response and challenge parameter,
// two challenges), the refusals with their kinds and files, text that would leave the quotes
// or the line, logs that keep credentials out, the append-failure sweep, and the round trip
// through the decoders.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "enc_val_auth.h"
#include "tests/codec/enc_records.h"
#include "tests/codec/enc_value_case.h"

namespace {

using zortest::Arena;
using zortest::EncWriterTest;
using zortest::FakeHost;

constexpr uint32_t kFileCred = 71;    // credentials
constexpr uint32_t kFileChal = 72;    // challenge list, Digest challenges
constexpr uint32_t kFileBasic = 85;   // Basic, digest values, qop lists
constexpr uint32_t kFileShared = 82;  // shared writers and token texts

constexpr uint32_t kAuthz = HTTP_HDR_TYPE_AUTHORIZATION;
constexpr uint32_t kProxyAuthz = HTTP_HDR_TYPE_PROXY_AUTHORIZATION;
constexpr uint32_t kWww = HTTP_HDR_TYPE_WWW_AUTHENTICATE;
constexpr uint32_t kProxyAuthn = HTTP_HDR_TYPE_PROXY_AUTHENTICATE;

// Builders of authentication records; everything lives as long as the builder.
class Auth {
public:
    HttpSmString *S(const std::string &text) { return a.S(text); }
    HttpAuthorization *Basic(const char *text) {
        auto *h = a.New<HttpAuthorization>();
        h->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
        h->pstBase64UserPass = (text != nullptr) ? a.S(text) : nullptr;
        return h;
    }
    HttpAuthorization *Digest(std::initializer_list<HttpDigestResponse *> items,
                              uint32_t scheme = HTTP_AUTH_SCHEME_DIGEST) {
        auto *h = a.New<HttpAuthorization>();
        h->enAuthScheme = scheme;
        h->ulNoOfDigestResponse = static_cast<uint32_t>(items.size());
        if (items.size() != 0) h->ppstDigestResponse = a.Arr(items);
        return h;
    }
    // A response item whose value is a string (username ... opaque, nc), or none.
    HttpDigestResponse *R(uint32_t type, const char *text) {
        auto *r = a.New<HttpDigestResponse>();
        r->enDigestType = type;
        r->u.pstUserName = (text != nullptr) ? a.S(text) : nullptr;
        return r;
    }
    HttpDigestResponse *RAlg(uint32_t alg, const char *ext = nullptr) {
        auto *r = R(HTTP_DIGEST_RESP_ALGORITHM, nullptr);
        r->u.stAlgorithm.enAlgorithmType = alg;
        r->u.stAlgorithm.pstrExtAlgorithm = (ext != nullptr) ? a.S(ext) : nullptr;
        return r;
    }
    HttpDigestResponse *RQop(uint32_t qop, const char *ext = nullptr) {
        auto *r = R(HTTP_DIGEST_RESP_MESSAGE_QOP, nullptr);
        r->u.stMessageQop.enQopValueType = qop;
        r->u.stMessageQop.pstrQopValueType = (ext != nullptr) ? a.S(ext) : nullptr;
        return r;
    }
    HttpDigestResponse *RParam(const char *name, const char *value, bool quoted = false) {
        auto *r = R(HTTP_DIGEST_RESP_AUTH_PARAM, nullptr);
        r->u.stAuthParam = *a.Nv(name, value, quoted);
        return r;
    }

    HttpAuthenticate *Chals(std::initializer_list<HttpChallenge *> items) {
        auto *h = a.New<HttpAuthenticate>();
        h->ulNoOfChallenge = static_cast<uint32_t>(items.size());
        if (items.size() != 0) h->ppstChallenge = a.Arr(items);
        return h;
    }
    HttpChallenge *BasicChal(const char *realm) {
        auto *c = a.New<HttpChallenge>();
        c->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
        c->pstrBasicRealm = (realm != nullptr) ? a.S(realm) : nullptr;
        return c;
    }
    HttpChallenge *DigestChal(std::initializer_list<HttpDigestChallenge *> items,
                              uint32_t scheme = HTTP_AUTH_SCHEME_DIGEST) {
        auto *c = a.New<HttpChallenge>();
        c->enAuthScheme = scheme;
        c->ulNoOfDigestChallenge = static_cast<uint32_t>(items.size());
        if (items.size() != 0) c->ppstDigestChallenge = a.Arr(items);
        return c;
    }
    // A challenge item whose value is a string (realm, domain, nonce, opaque), or none.
    HttpDigestChallenge *D(uint32_t type, const char *text) {
        auto *d = a.New<HttpDigestChallenge>();
        d->enDigestType = type;
        d->u.pstRealm = (text != nullptr) ? a.S(text) : nullptr;
        return d;
    }
    HttpDigestChallenge *DStale(uint32_t stale) {
        auto *d = D(HTTP_DIGEST_CHAL_STALE, nullptr);
        d->u.ulStale = stale;
        return d;
    }
    HttpDigestChallenge *DAlg(uint32_t alg, const char *ext = nullptr) {
        auto *d = D(HTTP_DIGEST_CHAL_ALGORITHM, nullptr);
        d->u.stAlgorithm.enAlgorithmType = alg;
        d->u.stAlgorithm.pstrExtAlgorithm = (ext != nullptr) ? a.S(ext) : nullptr;
        return d;
    }
    HttpQopValue *Qop(uint32_t type, const char *ext = nullptr) {
        auto *q = a.New<HttpQopValue>();
        q->enQopValueType = type;
        q->pstrQopValueType = (ext != nullptr) ? a.S(ext) : nullptr;
        return q;
    }
    HttpDigestChallenge *DQop(std::initializer_list<HttpQopValue *> values) {
        auto *d = D(HTTP_DIGEST_CHAL_QOP_OPTIONS, nullptr);
        d->u.stQopOptions.ulNoOfQopValues = static_cast<uint32_t>(values.size());
        if (values.size() != 0) d->u.stQopOptions.ppstQopValue = a.Arr(values);
        return d;
    }
    HttpDigestChallenge *DParam(const char *name, const char *value, bool quoted = false) {
        auto *d = D(HTTP_DIGEST_CHAL_AUTH_PARAM, nullptr);
        d->u.stAuthParam = *a.Nv(name, value, quoted);
        return d;
    }

    // Every response parameter, in the order of the usual example.
    HttpAuthorization *FullResponse() {
        return Digest({R(HTTP_DIGEST_RESP_USERNAME, "Mufasa"),
                       R(HTTP_DIGEST_RESP_REALM, "testrealm@host.com"),
                       R(HTTP_DIGEST_RESP_NONCE, "dcd98b7102dd2f0e8b11d0f600bfb0c093"),
                       R(HTTP_DIGEST_RESP_DIGEST_URI, "/dir/index.html"),
                       RQop(HTTP_QOP_AUTH), R(HTTP_DIGEST_RESP_NONCE_COUNT, "00000001"),
                       R(HTTP_DIGEST_RESP_CNONCE, "0a4f113b"),
                       R(HTTP_DIGEST_RESP_RESPONSE, "6629fae49393a05397450978507c4ef1"),
                       R(HTTP_DIGEST_RESP_OPAQUE, "5ccc069c403ebaf9f0171e9517f40e41"),
                       RAlg(HTTP_DIGEST_ALGORITHM_MD5)});
    }
    // Every challenge parameter.
    HttpChallenge *FullChallenge() {
        return DigestChal({D(HTTP_DIGEST_CHAL_REALM, "testrealm@host.com"),
                           D(HTTP_DIGEST_CHAL_DOMAIN, "/private http://mirror.example.com/private"),
                           D(HTTP_DIGEST_CHAL_NONCE, "dcd98b7102dd2f0e8b11d0f600bfb0c093"),
                           D(HTTP_DIGEST_CHAL_OPAQUE, "5ccc069c403ebaf9f0171e9517f40e41"),
                           DStale(1), DAlg(HTTP_DIGEST_ALGORITHM_MD5_SESS),
                           DQop({Qop(HTTP_QOP_AUTH), Qop(HTTP_QOP_AUTH_INT)})});
    }

private:
    Arena a;
};

const char kFullResponseText[] =
    "Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",uri=\"/dir/index.html\",qop=auth,nc=00000001,"
    "cnonce=\"0a4f113b\",response=\"6629fae49393a05397450978507c4ef1\","
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",algorithm=MD5";
const char kFullChallengeText[] =
    "Digest realm=\"testrealm@host.com\",domain=\"/private http://mirror.example.com/private\","
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",opaque=\"5ccc069c403ebaf9f0171e9517f40e41\","
    "stale=true,algorithm=MD5-sess,qop=\"auth,auth-int\"";

const char *TwoChallengesText() {
    static const std::string kText = std::string("Basic realm=\"a\", ") + kFullChallengeText;
    return kText.c_str();
}

using Case = zortest::EncValueCase<Auth>;

std::vector<Case> GoldenCases() {
    return {
        {"Basic", kAuthz, [](Auth &b) { return b.Basic("QWxhZGRpbjpvcGVuIHNlc2FtZQ=="); },
         "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", 0, 0, true},
        {"BasicEmpty", kProxyAuthz, [](Auth &b) { return b.Basic(""); }, "Basic ", 0, 0, false},
        {"DigestFull", kAuthz, [](Auth &b) { return b.FullResponse(); }, kFullResponseText, 0, 0,
         true},
        {"DigestFullProxy", kProxyAuthz, [](Auth &b) { return b.FullResponse(); },
         kFullResponseText, 0, 0, true},
        {"DigestWordsAndParams", kAuthz,
         [](Auth &b) {
             return b.Digest({b.RAlg(HTTP_DIGEST_ALGORITHM_MD5_SESS), b.RQop(HTTP_QOP_AUTH_INT),
                              b.RAlg(HTTP_DIGEST_ALGORITHM_EXTENSION, "SHA-256"),
                              b.RQop(HTTP_QOP_EXTENSION, "auth-conf"), b.RParam("userhash", "true"),
                              b.RParam("charset", "UTF-8", true)});
         },
         "Digest algorithm=MD5-sess,qop=auth-int,algorithm=SHA-256,qop=auth-conf,userhash=true,"
         "charset=\"UTF-8\"",
         0, 0, true},
        // Any scheme other than 0 is Digest.
        {"DigestScheme2", kAuthz,
         [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_USERNAME, "u")}, 2); },
         "Digest username=\"u\"", 0, 0, true},
        // Empty values are written name="", absent word values give the name alone.
        {"DigestEmptyAndAbsent", kAuthz,
         [](Auth &b) {
             return b.Digest({b.R(HTTP_DIGEST_RESP_USERNAME, ""), b.R(HTTP_DIGEST_RESP_CNONCE, ""),
                              b.R(HTTP_DIGEST_RESP_NONCE_COUNT, nullptr),
                              b.R(HTTP_DIGEST_RESP_NONCE_COUNT, ""),
                              b.RAlg(HTTP_DIGEST_ALGORITHM_EXTENSION),
                              b.RQop(HTTP_QOP_EXTENSION, ""), b.RParam("flag", nullptr),
                              b.RParam("empty", "")});
         },
         "Digest username=\"\",cnonce=\"\",nc,nc=\"\",algorithm,qop=\"\",flag,empty=\"\"", 0, 0,
         false},
        {"BasicChallenge", kWww, [](Auth &b) { return b.Chals({b.BasicChal("WallyWorld")}); },
         "Basic realm=\"WallyWorld\"", 0, 0, true},
        {"BasicChallengeEmptyRealm", kProxyAuthn, [](Auth &b) { return b.Chals({b.BasicChal("")}); },
         "Basic realm=\"\"", 0, 0, true},
        {"DigestChallengeFull", kWww, [](Auth &b) { return b.Chals({b.FullChallenge()}); },
         kFullChallengeText, 0, 0, true},
        {"DigestChallengeFullProxy", kProxyAuthn,
         [](Auth &b) { return b.Chals({b.FullChallenge()}); }, kFullChallengeText, 0, 0, true},
        {"DigestChallengeWords", kWww,
         [](Auth &b) {
             return b.Chals({b.DigestChal(
                 {b.DStale(5), b.DStale(0), b.DAlg(HTTP_DIGEST_ALGORITHM_MD5),
                  b.DAlg(HTTP_DIGEST_ALGORITHM_EXTENSION, "SHA-512-256"),
                  b.DQop({b.Qop(HTTP_QOP_EXTENSION, "auth-conf")}), b.DParam("userhash", "true"),
                  b.DParam("charset", "UTF-8", true)},
                 7)});
         },
         "Digest stale=true,stale=false,algorithm=MD5,algorithm=SHA-512-256,qop=\"auth-conf\","
         "userhash=true,charset=\"UTF-8\"",
         0, 0, true},
        {"DigestChallengeEmpty", kWww,
         [](Auth &b) {
             return b.Chals({b.DigestChal({b.D(HTTP_DIGEST_CHAL_REALM, ""),
                                           b.D(HTTP_DIGEST_CHAL_NONCE, ""),
                                           b.DAlg(HTTP_DIGEST_ALGORITHM_EXTENSION, ""),
                                           b.DParam("flag", nullptr), b.DParam("e", "")})});
         },
         "Digest realm=\"\",nonce=\"\",algorithm=\"\",flag,e=\"\"", 0, 0, false},
        {"TwoChallenges", kWww,
         [](Auth &b) {
             return b.Chals({b.DigestChal({b.D(HTTP_DIGEST_CHAL_REALM, "r"),
                                           b.D(HTTP_DIGEST_CHAL_NONCE, "n")}),
                             b.BasicChal("r")});
         },
         "Digest realm=\"r\",nonce=\"n\", Basic realm=\"r\"", 0, 0, true},
        {"TwoChallengesProxy", kProxyAuthn,
         [](Auth &b) { return b.Chals({b.BasicChal("a"), b.FullChallenge()}); },
         TwoChallengesText(), 0, 0, true},
        // A quoted-pair kept by the decoder stays one.
        {"EscapedQuoteKept", kWww,
         [](Auth &b) { return b.Chals({b.BasicChal("say \\\"hi\\\" \\\\")}); },
         "Basic realm=\"say \\\"hi\\\" \\\\\"", 0, 0, true},
    };
}

std::vector<Case> RefusalCases() {
    const uint32_t kInv = HTTP_ENC_KIND_INVALID;
    const uint32_t kResp = HTTP_ENC_KIND_BAD_DIGEST_RESP;
    const uint32_t kChal = HTTP_ENC_KIND_BAD_DIGEST_CHAL;
    return {
        {"CredNull", kAuthz, [](Auth &) { return nullptr; }, nullptr, kInv, kFileCred, false},
        {"BasicNoText", kAuthz, [](Auth &b) { return b.Basic(nullptr); }, nullptr, kInv,
         kFileBasic, false},
        {"DigestNoItems", kAuthz, [](Auth &b) { return b.Digest({}); }, nullptr, kResp, kFileCred,
         false},
        {"DigestNoArray", kProxyAuthz,
         [](Auth &b) {
             auto *h = b.Digest({});
             h->ulNoOfDigestResponse = 1;
             return h;
         },
         nullptr, kInv, kFileCred, false},
        {"DigestItemMissing", kAuthz,
         [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_USERNAME, "u"), nullptr}); }, nullptr,
         kInv, kFileCred, false},
        {"RespType0", kAuthz, [](Auth &b) { return b.Digest({b.R(0, "x")}); }, nullptr, kResp,
         kFileCred, false},
        {"RespType12", kAuthz, [](Auth &b) { return b.Digest({b.R(12, "x")}); }, nullptr, kResp,
         kFileCred, false},
        {"RespType13", kAuthz, [](Auth &b) { return b.Digest({b.R(13, "x")}); }, nullptr, kResp,
         kFileCred, false},
        {"RespNoUserName", kAuthz, [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_USERNAME, nullptr)}); },
         nullptr, kInv, kFileCred, false},
        {"RespNoResponse", kAuthz, [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_RESPONSE, nullptr)}); },
         nullptr, kInv, kFileCred, false},
        {"RespParamNoName", kAuthz,
         [](Auth &b) {
             auto *r = b.RParam("a", "b");
             r->u.stAuthParam.pstrName = nullptr;
             return b.Digest({r});
         },
         nullptr, kInv, kFileShared, false},
        {"ChalNull", kWww, [](Auth &) { return nullptr; }, nullptr, kInv, kFileChal, false},
        {"ChalNone", kProxyAuthn, [](Auth &b) { return b.Chals({}); }, nullptr, kInv, kFileChal,
         false},
        {"ChalMissing", kWww, [](Auth &b) { return b.Chals({b.BasicChal("r"), nullptr}); },
         nullptr, kInv, kFileChal, false},
        {"BasicChalNoRealm", kWww, [](Auth &b) { return b.Chals({b.BasicChal(nullptr)}); },
         nullptr, kInv, kFileBasic, false},
        {"DigestChalNoItems", kWww, [](Auth &b) { return b.Chals({b.DigestChal({})}); }, nullptr,
         kChal, kFileChal, false},
        {"DigestChalItemMissing", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DStale(1), nullptr})}); }, nullptr, kInv,
         kFileChal, false},
        {"ChalType0", kWww, [](Auth &b) { return b.Chals({b.DigestChal({b.D(0, "x")})}); },
         nullptr, kChal, kFileChal, false},
        {"ChalType9", kWww, [](Auth &b) { return b.Chals({b.DigestChal({b.D(9, "x")})}); },
         nullptr, kChal, kFileChal, false},
        {"ChalType10", kWww, [](Auth &b) { return b.Chals({b.DigestChal({b.D(10, "x")})}); },
         nullptr, kChal, kFileChal, false},
        {"ChalNoNonce", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.D(HTTP_DIGEST_CHAL_NONCE, nullptr)})}); },
         nullptr, kInv, kFileChal, false},
        {"ChalNoDomain", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.D(HTTP_DIGEST_CHAL_DOMAIN, nullptr)})}); },
         nullptr, kInv, kFileChal, false},
        {"ChalAlgType4", kWww, [](Auth &b) { return b.Chals({b.DigestChal({b.DAlg(4)})}); },
         nullptr, kChal, kFileChal, false},
        {"ChalAlgExtNoText", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DAlg(HTTP_DIGEST_ALGORITHM_EXTENSION)})}); },
         nullptr, kInv, kFileChal, false},
        {"QopNone", kWww, [](Auth &b) { return b.Chals({b.DigestChal({b.DQop({})})}); }, nullptr,
         kChal, kFileBasic, false},
        {"QopValueMissing", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DQop({b.Qop(HTTP_QOP_AUTH), nullptr})})}); },
         nullptr, kInv, kFileBasic, false},
        {"QopType4", kWww, [](Auth &b) { return b.Chals({b.DigestChal({b.DQop({b.Qop(4)})})}); },
         nullptr, kChal, kFileBasic, false},
        {"QopExtNoText", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DQop({b.Qop(HTTP_QOP_EXTENSION)})})}); },
         nullptr, kInv, kFileBasic, false},
        // Text that would end the line.
        {"InjBasic", kAuthz, [](Auth &b) { return b.Basic("QWxh\r\nX-Evil: 1"); }, nullptr, kInv,
         kFileBasic, false},
        {"InjUserName", kAuthz,
         [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_USERNAME, "u\r\n")}); }, nullptr, kInv,
         kFileShared, false},
        {"InjNonceCount", kAuthz,
         [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_NONCE_COUNT, "1\n")}); }, nullptr,
         kInv, kFileShared, false},
        {"InjRealm", kWww, [](Auth &b) { return b.Chals({b.BasicChal("r\rx")}); }, nullptr, kInv,
         kFileShared, false},
        {"InjNonce", kWww,
         [](Auth &b) {
             auto *d = b.D(HTTP_DIGEST_CHAL_NONCE, nullptr);
             d->u.pstNonce = b.S(std::string("n\0", 2));
             return b.Chals({b.DigestChal({d})});
         },
         nullptr, kInv, kFileShared, false},
        {"InjExtAlgorithm", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DAlg(HTTP_DIGEST_ALGORITHM_EXTENSION, "a\r\n")})}); },
         nullptr, kInv, kFileBasic, false},
        {"InjExtQop", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DQop({b.Qop(HTTP_QOP_EXTENSION, "q\n")})})}); },
         nullptr, kInv, kFileBasic, false},
        {"InjParam", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DParam("p", "v\r\n", true)})}); }, nullptr,
         kInv, kFileShared, false},
        // Text that would leave its quotes.
        {"QuoteInUserName", kAuthz,
         [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_USERNAME, "u\",realm=\"x")}); },
         nullptr, kInv, kFileShared, false},
        {"BackslashEndsCNonce", kAuthz,
         [](Auth &b) { return b.Digest({b.R(HTTP_DIGEST_RESP_CNONCE, "abc\\")}); }, nullptr, kInv,
         kFileShared, false},
        {"QuoteInRespParam", kAuthz,
         [](Auth &b) { return b.Digest({b.RParam("p", "a\"b", true)}); }, nullptr, kInv,
         kFileShared, false},
        {"QuoteInBasicRealm", kWww, [](Auth &b) { return b.Chals({b.BasicChal("r\", Basic x=\"")}); },
         nullptr, kInv, kFileShared, false},
        {"QuoteInNonce", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.D(HTTP_DIGEST_CHAL_NONCE, "n\"")})}); },
         nullptr, kInv, kFileShared, false},
        {"BackslashEndsOpaque", kProxyAuthn,
         [](Auth &b) { return b.Chals({b.DigestChal({b.D(HTTP_DIGEST_CHAL_OPAQUE, "o\\\\\\")})}); },
         nullptr, kInv, kFileShared, false},
        {"QuoteInExtQop", kWww,
         [](Auth &b) { return b.Chals({b.DigestChal({b.DQop({b.Qop(HTTP_QOP_EXTENSION, "a\",x=\"")})})}); },
         nullptr, kInv, kFileBasic, false},
    };
}

class AuthWriters : public zortest::EncValueCaseTest<Auth> {};

TEST_P(AuthWriters, WriteOrRefuse) { WriteOrRefuse(); }

INSTANTIATE_TEST_SUITE_P(Golden, AuthWriters, ::testing::ValuesIn(GoldenCases()),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Refusals, AuthWriters, ::testing::ValuesIn(RefusalCases()),
                         [](const auto &info) { return std::string(info.param.name); });

using AuthDetails = EncWriterTest;

// Where a refusal stops: before anything is written, or after what the Parts write first; and
// the texts the refusals log.
TEST_F(AuthDetails, RefusalsStopWhereTheyShouldAndLog) {
    Auth b;
    struct {
        uint32_t type;
        const void *value;
        const char *written;
        std::string log;
    } cases[] = {
        {kAuthz, b.Digest({}), "",
         "[HTTP] No item of digest-response FUNC: HttpEncodeDigestCredentialS ExtInfo:Ret=0x"},
        {kAuthz,
         [&] {
             auto *h = b.Digest({});
             h->ulNoOfDigestResponse = 1;
             return h;
         }(),
         "Digest ",
         "[HTTP] Invalid parameter FUNC: HttpEncodeCredentialS ExtInfo: "
         "pstCredential->ppstDigestResponse = (nil)"},
        {kAuthz, b.Basic(nullptr), "",
         "[HTTP] Invalid parameter FUNC: HttpEncodeBasicCredentials ExtInfo: pstBase64UserPass = "
         "(nil)"},
        {kAuthz, b.Digest({b.R(12, "x")}), "Digest ",
         "[HTTP] Invalid enDigestType of digest-response . FUNC: HttpEncGetInvalidDgstRspNV "
         "ExtInfo:enDigestType =12"},
        {kAuthz, b.Digest({b.R(HTTP_DIGEST_RESP_OPAQUE, nullptr)}), "Digest ",
         "[HTTP] Invalid parameter FUNC: HttpEncGetOpaqueDgstRspNV ExtInfo: "
         "pstDigestResponse->u.pstOpaque = (nil)"},
        {kWww, b.Chals({}), "",
         "[HTTP] Invalid parameter FUNC: HttpEncodeHdrWWWAuthenticate ExtInfo: ulNoOfChallenge = "
         "0, ppstChallenge = (nil)"},
        {kProxyAuthn, b.Chals({}), "",
         "[HTTP] Invalid parameter FUNC: HttpEncodeHdrProxyAuthenticate ExtInfo: "
         "pstProxyAuthenticate->ulNoOfChallenge = 0, pstProxyAuthenticate->ppstChallenge = (nil)"},
        {kWww, b.Chals({b.DigestChal({})}), "",
         "[HTTP] No item of digest-challenge FUNC: HttpEncodeChallengeDigest ExtInfo:Ret=0x"},
        {kWww, b.Chals({b.BasicChal("a"), b.DigestChal({b.D(9, "x")})}), "Basic realm=\"a\", Digest ",
         "[HTTP] Encode challenge failed when encoding WWW-Authenticate header. FUNC: "
         "HttpEncodeHdrWWWAuthenticate ExtInfo:ulIlter:1 Ret=0x"},
        {kWww, b.Chals({b.DigestChal({b.DAlg(4)})}), "Digest ",
         "[HTTP] Invalid algorithm type of digest-challenge . FUNC: HttpEncodeGetAlgorithmValue "
         "ExtInfo:enDigestType =6, type:4"},
        {kProxyAuthn, b.Chals({b.DigestChal({b.DQop({})})}), "Digest qop=",
         "[HTTP] Require at least one qop-value of qop-options. FUNC: HttpEncodeQopValueList, "
         "ExtInfo: pstQopOptions->ulNoOfQopValues = 0, pstQopOptions->ppstQopValue = (nil)"},
        {kProxyAuthn, b.Chals({b.DigestChal({b.DQop({b.Qop(7)})})}), "Digest qop=\"",
         "[HTTP] Invalid qop-value type of qop-options . FUNC: EncodeQopValue ExtInfo: type:7"},
        {kProxyAuthn, b.Chals({b.BasicChal(nullptr)}), "",
         "[HTTP] Encode challenge failed when encoding Proxy-Authenticateheader. FUNC: "
         "HttpEncodeHdrProxyAuthenticate ExtInfo: Ret=0x"},
    };
    for (const auto &k : cases) {
        Fresh();
        FakeHost::Get().logs.clear();
        EXPECT_NE(zortest::EncodeHdrRow(&st, &abnf, k.type, k.value), 0u) << k.log;
        EXPECT_EQ(Text(), k.written) << k.log;
        EXPECT_TRUE(FakeHost::Get().LogContains(k.log)) << k.log;
    }
}

// Type 13 of a response and 10 of a challenge are refused before any table is read: no log.
TEST_F(AuthDetails, KindsBeyondTheTablesAreRefusedSilently) {
    Auth b;
    FakeHost::Get().logs.clear();
    const uint32_t resp = HttpEncodeDigestResponse(&st, &abnf, b.R(13, "x"));
    EXPECT_HTTP_ERR(resp, HTTP_ENC_KIND_BAD_DIGEST_RESP, kFileCred);
    const uint32_t chal = HttpEncodeDigestChallenge(&st, &abnf, b.D(10, "x"));
    EXPECT_HTTP_ERR(chal, HTTP_ENC_KIND_BAD_DIGEST_CHAL, kFileChal);
    EXPECT_TRUE(FakeHost::Get().logs.empty());
}

// Credentials and Digest values never reach a log, whether the encode succeeds, fails on a
// later item or refuses a value that would break the line.
TEST_F(AuthDetails, LogsKeepSecretsOut) {
    Auth b;
    const char *secrets[] = {"QWxhZGRpbjpvcGVu", "Mufasa", "testrealm", "dcd98b71", "0a4f113b",
                             "6629fae4", "5ccc069c", "00000001"};
    FakeHost::Get().logs.clear();
    std::vector<std::function<uint32_t()>> writes = {
        [&] { return zortest::EncodeHdrRow(&st, &abnf, kAuthz, b.Basic("QWxhZGRpbjpvcGVu\r\n")); },
        [&] { return zortest::EncodeHdrRow(&st, &abnf, kAuthz, b.FullResponse()); },
        [&] {
            auto *h = b.FullResponse();
            h->ppstDigestResponse[9] = b.R(12, "x");
            return zortest::EncodeHdrRow(&st, &abnf, kAuthz, h);
        },
        [&] {
            return zortest::EncodeHdrRow(&st, &abnf, kAuthz,
                            b.Digest({b.R(HTTP_DIGEST_RESP_RESPONSE, "6629fae4\"x"),
                                      b.R(HTTP_DIGEST_RESP_NONCE_COUNT, "00000001\n")}));
        },
        [&] {
            auto *c = b.FullChallenge();
            c->ppstDigestChallenge[6] = b.DAlg(9);
            return zortest::EncodeHdrRow(&st, &abnf, kWww, b.Chals({c}));
        },
    };
    for (auto &w : writes) {
        Fresh();
        (void)w();
    }
    ASSERT_FALSE(FakeHost::Get().logs.empty());
    for (const auto &l : FakeHost::Get().logs)
        for (const char *s : secrets) EXPECT_EQ(l.text.find(s), std::string::npos) << l.text;
}

// Every append failing in turn: Basic credentials (the scheme word fails in the token writer).
TEST_F(AuthDetails, AppendFailuresOfBasic) {
    Auth b;
    const HttpAuthorization *h = b.Basic("dXNlcjpw");
    const auto failures =
        SweepAppends([&] { return zortest::EncodeHdrRow(&st, &abnf, kAuthz, h); }, "Basic dXNlcjpw");
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x1AC, kFileShared}, {0x1AA, kFileBasic}, {0x1AC, kFileBasic}};
    EXPECT_EQ(KindsAndFiles(failures), expected);
}

TEST_F(AuthDetails, AppendFailuresOfDigestResponse) {
    Auth b;
    const HttpAuthorization *h =
        b.Digest({b.R(HTTP_DIGEST_RESP_USERNAME, "u"), b.RQop(HTTP_QOP_AUTH),
                  b.R(HTTP_DIGEST_RESP_NONCE_COUNT, "1"), b.RParam("p", "v", true)});
    const auto failures = SweepAppends([&] { return zortest::EncodeHdrRow(&st, &abnf, kAuthz, h); },
                                       "Digest username=\"u\",qop=auth,nc=1,p=\"v\"");
    const uint32_t S = kFileShared, C = kFileCred;
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x1AC, S}, {0x1AA, C},                                        // Digest SP
        {0x1AC, S}, {0x1AA, C}, {0x1AF, S}, {0x1AF, S}, {0x1AF, S},    // username="u"
        {0x1AA, C}, {0x1AC, S}, {0x1AA, S}, {0x1AC, S},                // ,qop=auth
        {0x1AA, C}, {0x1AC, S}, {0x1AA, S}, {0x1AC, S},                // ,nc=1
        {0x1AA, C}, {0x1AC, S}, {0x1AA, S}, {0x1AF, S}, {0x1AF, S}, {0x1AF, S},  // ,p="v"
    };
    EXPECT_EQ(KindsAndFiles(failures), expected);
}

TEST_F(AuthDetails, AppendFailuresOfChallenges) {
    Auth b;
    const HttpAuthenticate *h = b.Chals(
        {b.DigestChal({b.D(HTTP_DIGEST_CHAL_REALM, "r"), b.DStale(0),
                       b.DAlg(HTTP_DIGEST_ALGORITHM_EXTENSION, "x"),
                       b.DQop({b.Qop(HTTP_QOP_AUTH), b.Qop(HTTP_QOP_EXTENSION, "e")})}),
         b.BasicChal("b")});
    const auto failures =
        SweepAppends([&] { return zortest::EncodeHdrRow(&st, &abnf, kWww, h); },
                     "Digest realm=\"r\",stale=false,algorithm=x,qop=\"auth,e\", Basic realm=\"b\"");
    const uint32_t S = kFileShared, D = kFileChal, B = kFileBasic;
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x1AC, S}, {0x1AA, D},                                        // Digest SP
        {0x1AC, S}, {0x1AA, D}, {0x1AF, S}, {0x1AF, S}, {0x1AF, S},    // realm="r"
        {0x1AA, D}, {0x1AC, S}, {0x1AA, D}, {0x1AC, S},                // ,stale=false
        {0x1AA, D}, {0x1AC, S}, {0x1AA, D}, {0x1AC, B},                // ,algorithm=x
        {0x1AA, D}, {0x1AC, S}, {0x1AA, D},                            // ,qop=
        {0x1AA, B}, {0x1AC, S}, {0x1AA, B}, {0x1AC, B}, {0x1AA, B},    // "auth,e"
        {0x1AA, S}, {0x1AA, S},                                        // ", "
        {0x1AC, S}, {0x1AA, B}, {0x1AC, S}, {0x1AA, B},                // Basic realm=
        {0x1AF, S}, {0x1AF, S}, {0x1AF, S},                            // "b"
    };
    EXPECT_EQ(KindsAndFiles(failures), expected);
}

class AuthRoundTrip : public zortest::EncRoundTripTest<Auth> {};

TEST_P(AuthRoundTrip, DecodesToWhatWasWritten) { DecodesToWhatWasWritten(); }

INSTANTIATE_TEST_SUITE_P(Golden, AuthRoundTrip,
                         ::testing::ValuesIn(zortest::RoundTripCases(GoldenCases())),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
