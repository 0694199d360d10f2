// Authorization, Proxy-Authorization, WWW-Authenticate and Proxy-Authenticate values: deep
// copies and clears through the Digest parameter kind tables, refusals of malformed records,
// clears that stop part way, allocation failures, and no secret in any log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "values_auth.h"

// Comparisons of the authentication records, declared before the list comparison that calls
// them.
namespace zortest::val {
// The order of the includes is fixed by these declarations: values_auth.h has to come first
// because it supplies the record types, and dsm/val_support.h has to stay below them.
void ExpectSame(const HttpDigestResponse *a, const HttpDigestResponse *b, const std::string &at);
void ExpectSame(const HttpDigestChallenge *a, const HttpDigestChallenge *b, const std::string &at);
void ExpectSame(const HttpQopValue *a, const HttpQopValue *b, const std::string &at);
void ExpectSame(const HttpChallenge *a, const HttpChallenge *b, const std::string &at);
}  // namespace zortest::val

#include "dsm/val_support.h"

using namespace zortest::val;
using zortest::FakeHost;

namespace zortest::val {

// Compares the kind and the extension text separately and without stopping, so one run shows both
// differences. The text may be null on both sides: most kinds carry none.
void ExpectSame(const HttpQopValue *a, const HttpQopValue *b, const std::string &at) {
    EXPECT_EQ(a->enQopValueType, b->enQopValueType) << at;
    ExpectSame(a->pstrQopValueType, b->pstrQopValueType, at + ".ext");
}

// Takes references because the algorithm sits inside the parameter's union, not behind a pointer.
// Both the credentials and the challenge comparison come here.
void ExpectSameAlgorithm(const HttpDigestAlgorithm &a, const HttpDigestAlgorithm &b,
                         const std::string &at) {
    EXPECT_EQ(a.enAlgorithmType, b.enAlgorithmType) << at;
    ExpectSame(a.pstrExtAlgorithm, b.pstrExtAlgorithm, at + ".ext");
}

// The kind says which union member is live, so it is compared first and with ASSERT_EQ, which
// leaves the function on a mismatch. Going on would read one side through the wrong member, for
// example a string pointer as an algorithm. The fatal failure ends this call only; a calling
// function continues.
void ExpectSame(const HttpDigestResponse *a, const HttpDigestResponse *b, const std::string &at) {
    ASSERT_EQ(a->enDigestType, b->enDigestType) << at;
    switch (a->enDigestType) {
        case HTTP_DIGEST_RESP_ALGORITHM:
            ExpectSameAlgorithm(a->u.stAlgorithm, b->u.stAlgorithm, at);
            return;
        case HTTP_DIGEST_RESP_MESSAGE_QOP:
            ExpectSame(&a->u.stMessageQop, &b->u.stMessageQop, at);
            return;
        case HTTP_DIGEST_RESP_AUTH_PARAM:
            ExpectSame(&a->u.stAuthParam, &b->u.stAuthParam, at);
            return;
        default:  // every other kind holds one string in the same place
            ExpectSame(a->u.pstUserName, b->u.pstUserName, at);
    }
}

// Works like the credentials comparison, but the stale kind holds a number. It needs its own case,
// since the default branch would follow that number as a string pointer.
void ExpectSame(const HttpDigestChallenge *a, const HttpDigestChallenge *b, const std::string &at) {
    ASSERT_EQ(a->enDigestType, b->enDigestType) << at;
    switch (a->enDigestType) {
        case HTTP_DIGEST_CHAL_STALE:
            EXPECT_EQ(a->u.ulStale, b->u.ulStale) << at;
            return;
        case HTTP_DIGEST_CHAL_ALGORITHM:
            ExpectSameAlgorithm(a->u.stAlgorithm, b->u.stAlgorithm, at);
            return;
        case HTTP_DIGEST_CHAL_QOP_OPTIONS:
            // The qop options are a counted array of pointers within the union, so both count and
            // array of each side go to the list comparison, which comes back to the HttpQopValue
            // overload for the entries.
            ExpectSameList(a->u.stQopOptions.ulNoOfQopValues, a->u.stQopOptions.ppstQopValue,
                           b->u.stQopOptions.ulNoOfQopValues, b->u.stQopOptions.ppstQopValue,
                           at + ".qop");
            return;
        case HTTP_DIGEST_CHAL_AUTH_PARAM:
            ExpectSame(&a->u.stAuthParam, &b->u.stAuthParam, at);
            return;
        default:
            // Realm, domain, nonce and opaque are the kinds that arrive here. Their strings share
            // one place in the union, so reading pstRealm reaches whichever of them is set.
            ExpectSame(a->u.pstRealm, b->u.pstRealm, at);
    }
}

// A challenge uses either the realm string or the parameter list, depending on its scheme. Besides
// comparing the part in use, this checks that the copy's other part is empty, which catches a copy
// that fills or leaves behind fields of the wrong scheme.
void ExpectSame(const HttpChallenge *a, const HttpChallenge *b, const std::string &at) {
    ASSERT_EQ(a->enAuthScheme, b->enAuthScheme) << at;
    if (a->enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
        ExpectSame(a->pstrBasicRealm, b->pstrBasicRealm, at + ".realm");
        EXPECT_EQ(b->ulNoOfDigestChallenge, 0u) << at;
        EXPECT_EQ(b->ppstDigestChallenge, nullptr) << at;
        return;
    }
    // From here on the challenge is taken as Digest, so a realm string in the copy would be a
    // leftover. A Digest realm travels as a parameter in the list instead.
    EXPECT_EQ(b->pstrBasicRealm, nullptr) << at;
    ExpectSameList(a->ulNoOfDigestChallenge, a->ppstDigestChallenge, b->ulNoOfDigestChallenge,
                   b->ppstDigestChallenge, at + ".param");
}

}  // namespace zortest::val

namespace {

template <typename T>
const T *As(const void *pv) {
    return static_cast<const T *>(pv);
}

// Texts that must never reach a log.
constexpr const char *kSecrets[] = {"QWgmTVQrizupeAZnTFYvy4DjXS==", "Mufasa", "dcd641acfc666fa5",
                                    "6629fae49393a05397450978507c4ef1", "0a4f113b"};

// ---- builders ----

// Lists of these values keep an array even when empty (one unused slot).
template <typename T>
T **PresentArr(Arena &a, std::initializer_list<T *> items) {
    // The spare slot is not counted: callers take the count from items.size(), so an empty list
    // gives count 0 with a non-null array. That differs from a null array, which the credentials
    // copy refuses even when the count is 0.
    return items.size() != 0 ? a.Arr(items) : a.Arr<T>({nullptr});
}

// The kind is stored unchecked, which lets the refusal table build parameters of kind 0, 12 or
// 0xFFFFFFFF with the same helper. A null text gives a parameter without a string.
HttpDigestResponse *RespStr(Arena &a, uint32_t kind, const char *text) {
    auto *r = a.New<HttpDigestResponse>();
    r->enDigestType = kind;
    r->u.pstUserName = text ? a.Str(text) : nullptr;  // every string kind shares the place
    return r;
}

// Type and text are independent here: a null ext leaves the text pointer null, as the MD5
// parameter in BuildDigest has it.
HttpDigestResponse *RespAlgorithm(Arena &a, uint32_t type, const char *ext) {
    auto *r = a.New<HttpDigestResponse>();
    r->enDigestType = HTTP_DIGEST_RESP_ALGORITHM;
    r->u.stAlgorithm = HttpDigestAlgorithm{type, ext ? a.Str(ext) : nullptr};
    return r;
}

HttpDigestResponse *RespQop(Arena &a, uint32_t type, const char *ext) {
    auto *r = a.New<HttpDigestResponse>();
    r->enDigestType = HTTP_DIGEST_RESP_MESSAGE_QOP;
    r->u.stMessageQop = HttpQopValue{type, ext ? a.Str(ext) : nullptr};
    return r;
}

// The union holds the name and value pair itself, so the pair that Nv returns is copied in by
// value and not linked by pointer.
HttpDigestResponse *RespParam(Arena &a, const char *name, const char *value) {
    auto *r = a.New<HttpDigestResponse>();
    r->enDigestType = HTTP_DIGEST_RESP_AUTH_PARAM;
    r->u.stAuthParam = *a.Nv(name, value);
    return r;
}

// Entries are not checked, so a list may contain nullptr on purpose. Count and array agree on
// return; tests that need them to disagree overwrite the fields afterwards.
HttpAuthorization *Digest(Arena &a, std::initializer_list<HttpDigestResponse *> params) {
    auto *h = a.New<HttpAuthorization>();
    h->enAuthScheme = HTTP_AUTH_SCHEME_DIGEST;
    h->ulNoOfDigestResponse = static_cast<uint32_t>(params.size());
    h->ppstDigestResponse = PresentArr(a, params);
    return h;
}

HttpDigestChallenge *ChalStr(Arena &a, uint32_t kind, const char *text) {
    auto *c = a.New<HttpDigestChallenge>();
    c->enDigestType = kind;
    c->u.pstRealm = text ? a.Str(text) : nullptr;
    return c;
}

// The flag is kept as a plain number in the union, so this kind adds no string for a copy to clone
// or a clear to release.
HttpDigestChallenge *ChalStale(Arena &a, uint32_t stale) {
    auto *c = a.New<HttpDigestChallenge>();
    c->enDigestType = HTTP_DIGEST_CHAL_STALE;
    c->u.ulStale = stale;
    return c;
}

HttpDigestChallenge *ChalAlgorithm(Arena &a, uint32_t type, const char *ext) {
    auto *c = a.New<HttpDigestChallenge>();
    c->enDigestType = HTTP_DIGEST_CHAL_ALGORITHM;
    c->u.stAlgorithm = HttpDigestAlgorithm{type, ext ? a.Str(ext) : nullptr};
    return c;
}

// Returns a pointer because the qop options of a challenge are an array of pointers. In
// credentials the value lies directly in the union, which is why RespQop fills it in place.
HttpQopValue *Qop(Arena &a, uint32_t type, const char *ext) {
    auto *q = a.New<HttpQopValue>();
    *q = HttpQopValue{type, ext ? a.Str(ext) : nullptr};
    return q;
}

// With no values this gives count 0 and an array of one null slot, a list that is empty but
// present.
HttpDigestChallenge *ChalQop(Arena &a, std::initializer_list<HttpQopValue *> values) {
    auto *c = a.New<HttpDigestChallenge>();
    c->enDigestType = HTTP_DIGEST_CHAL_QOP_OPTIONS;
    c->u.stQopOptions = HttpQopOptions{static_cast<uint32_t>(values.size()), PresentArr(a, values)};
    return c;
}

// The value is marked as a quoted string, unlike in RespParam, which leaves the type to the
// default of Nv.
HttpDigestChallenge *ChalParam(Arena &a, const char *name, const char *value) {
    auto *c = a.New<HttpDigestChallenge>();
    c->enDigestType = HTTP_DIGEST_CHAL_AUTH_PARAM;
    c->u.stAuthParam = *a.Nv(name, value, HTTP_VALUE_TYPE_QUOTED_STRING);
    return c;
}

// A null realm is a valid source: the copy is then expected to have no realm either.
HttpChallenge *Basic(Arena &a, const char *realm) {
    auto *c = a.New<HttpChallenge>();
    c->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
    c->pstrBasicRealm = realm ? a.Str(realm) : nullptr;
    return c;
}

// Sets only the Digest side. SameWww later expects the copy's Basic realm to be null, so the realm
// must be given as a parameter.
HttpChallenge *DigestChal(Arena &a, std::initializer_list<HttpDigestChallenge *> params) {
    auto *c = a.New<HttpChallenge>();
    c->enAuthScheme = HTTP_AUTH_SCHEME_DIGEST;
    c->ulNoOfDigestChallenge = static_cast<uint32_t>(params.size());
    c->ppstDigestChallenge = PresentArr(a, params);
    return c;
}

HttpAuthenticate *Www(Arena &a, std::initializer_list<HttpChallenge *> challenges) {
    auto *h = a.New<HttpAuthenticate>();
    h->ulNoOfChallenge = static_cast<uint32_t>(challenges.size());
    h->ppstChallenge = PresentArr(a, challenges);
    return h;
}

// ---- valid sources ----

void *BuildBasic(Arena &a) {
    // The scheme is not set here or in BuildBasicWithoutText. Both rely on a fresh arena record
    // already reading as Basic.
    auto *h = a.New<HttpAuthorization>();
    h->pstBase64UserPass = a.Str(kSecrets[0]);
    return h;
}

void *BuildBasicWithoutText(Arena &a) { return a.New<HttpAuthorization>(); }

// Every credentials kind; MD5 has no extension text, an extension algorithm and qop carry one;
// a string parameter without its string copies to none.
void *BuildDigest(Arena &a) {
    // The entries of kSecrets go in as user name, nonce, response and cnonce, so a copy that logs
    // any of those values is caught by the search after the allocation sweep. The user name must
    // stay first: BadFirstKindLeavesTheCredentialsUnchanged damages parameter 0 and later restores
    // it as a user name.
    return Digest(
        a, {RespStr(a, HTTP_DIGEST_RESP_USERNAME, kSecrets[1]),
            RespStr(a, HTTP_DIGEST_RESP_REALM, "testrealm@host.com"),
            RespStr(a, HTTP_DIGEST_RESP_NONCE, kSecrets[2]),
            RespStr(a, HTTP_DIGEST_RESP_DIGEST_URI, "/dir/index.html"),
            RespStr(a, HTTP_DIGEST_RESP_RESPONSE, kSecrets[3]),
            RespAlgorithm(a, HTTP_DIGEST_ALGORITHM_MD5, nullptr),
            RespAlgorithm(a, HTTP_DIGEST_ALGORITHM_EXTENSION, "SHA-256"),
            RespStr(a, HTTP_DIGEST_RESP_CNONCE, kSecrets[4]),
            RespStr(a, HTTP_DIGEST_RESP_OPAQUE, "5ccc069c403ebaf9"),
            RespQop(a, HTTP_QOP_AUTH_INT, nullptr), RespQop(a, HTTP_QOP_EXTENSION, "auth-conf"),
            RespStr(a, HTTP_DIGEST_RESP_NONCE_COUNT, "00000001"),
            RespStr(a, HTTP_DIGEST_RESP_OPAQUE, nullptr), RespParam(a, "userhash", "false")});
}

// The scheme decides which half of the record is compared, so a mismatch there ends the check. For
// Digest the copy must also have no Basic text.
void SameAuthorization(const void *s, const void *d) {
    auto *a = As<HttpAuthorization>(s);
    auto *b = As<HttpAuthorization>(d);
    ASSERT_EQ(a->enAuthScheme, b->enAuthScheme);
    if (a->enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
        ExpectSame(a->pstBase64UserPass, b->pstBase64UserPass, "basic");
        return;
    }
    EXPECT_EQ(b->pstBase64UserPass, nullptr);
    ExpectSameList(a->ulNoOfDigestResponse, a->ppstDigestResponse, b->ulNoOfDigestResponse,
                   b->ppstDigestResponse, "param");
}

// Basic with and without a realm, and a Digest challenge of every kind (stale "true", an
// extension algorithm, two qop options of which one is an extension).
void *BuildWww(Arena &a) {
    // The nonce is the one value here taken from kSecrets, so it is what the log search can find
    // for the two challenge headers.
    return Www(
        a, {Basic(a, "WallyWorld"), Basic(a, nullptr),
            DigestChal(a, {ChalStr(a, HTTP_DIGEST_CHAL_REALM, "testrealm@host.com"),
                           ChalStr(a, HTTP_DIGEST_CHAL_DOMAIN, "/a /b"),
                           ChalStr(a, HTTP_DIGEST_CHAL_NONCE, kSecrets[2]),
                           ChalStr(a, HTTP_DIGEST_CHAL_OPAQUE, "5ccc069c403ebaf9"), ChalStale(a, 1),
                           ChalAlgorithm(a, HTTP_DIGEST_ALGORITHM_EXTENSION, "SHA-256"),
                           ChalAlgorithm(a, HTTP_DIGEST_ALGORITHM_MD5_SESS, nullptr),
                           ChalQop(a, {Qop(a, HTTP_QOP_AUTH, nullptr),
                                       Qop(a, HTTP_QOP_EXTENSION, "auth-conf")}),
                           ChalParam(a, "charset", "UTF-8")})});
}

void SameWww(const void *s, const void *d) {
    auto *a = As<HttpAuthenticate>(s);
    auto *b = As<HttpAuthenticate>(d);
    ExpectSameList(a->ulNoOfChallenge, a->ppstChallenge, b->ulNoOfChallenge, b->ppstChallenge,
                   "challenge");
}

// Each row runs through both AuthValue tests. The proxy rows reuse the builders and comparisons of
// the plain headers because the record types are the same and only the copy and clear functions
// differ. The name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
const ValueCase kCases[] = {
    {"Basic", sizeof(HttpAuthorization), HttpDsmCopyAuthorization, HttpDsmClearAuthorization,
     BuildBasic, SameAuthorization},
    {"Digest", sizeof(HttpAuthorization), HttpDsmCopyAuthorization, HttpDsmClearAuthorization,
     BuildDigest, SameAuthorization},
    {"ProxyDigest", sizeof(HttpAuthorization), HttpDsmCopyProxyAuthorization,
     HttpDsmClearProxyAuthorization, BuildDigest, SameAuthorization},
    {"WwwAuthenticate", sizeof(HttpAuthenticate), HttpDsmCopyWWWAuthenticate,
     HttpDsmClearWWWAuthenticate, BuildWww, SameWww},
    {"ProxyAuthenticate", sizeof(HttpAuthenticate), HttpDsmCopyProxyAuthenticate,
     HttpDsmClearProxyAuthenticate, BuildWww, SameWww},
};

class AuthValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AuthValue, DeepCopyAndClearGiveEveryBlockBack) { RunRoundTrip(GetParam()); }

// Failures in every place; whatever they log, no credential or Digest value is among it.
TEST_P(AuthValue, EveryFailedAllocationIsReportedAndClearableWithoutSecretsInLogs) {
    // The sweep has to run first, since the loop below searches the lines it left in the fake
    // host. The search is for substrings, so a secret is found in the middle of a longer message
    // too; a new secret must therefore be distinctive enough not to occur in ordinary log text.
    RunCopySweep(GetParam());
    for (const auto &line : FakeHost::Get().logs)
        for (const char *secret : kSecrets)
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

INSTANTIATE_TEST_SUITE_P(Values, AuthValue, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Basic credentials without their text copy to Basic credentials without text, allocating
// nothing.
TEST(AuthEdges, BasicWithoutTextCopiesToNoText) {
    // This source stays out of kCases because rows there also go through the allocation sweep, and
    // here there is no allocation to fail.
    RunRoundTrip({"BasicWithoutText", sizeof(HttpAuthorization), HttpDsmCopyAuthorization,
                  HttpDsmClearAuthorization, BuildBasicWithoutText, SameAuthorization});
}

TEST(AuthValueRegistry, RowsNameTheseOperations) {
    // The table ties each header type to its own copy and clear pair and to the record size. A row
    // that paired a proxy header with the plain functions would still work on the same record
    // type, so only a check of the pointers themselves shows the mix-up.
    ExpectRegistryRows({
        {HTTP_HDR_TYPE_AUTHORIZATION, HttpDsmCopyAuthorization, HttpDsmClearAuthorization,
         sizeof(HttpAuthorization)},
        {HTTP_HDR_TYPE_PROXY_AUTHORIZATION, HttpDsmCopyProxyAuthorization,
         HttpDsmClearProxyAuthorization, sizeof(HttpAuthorization)},
        {HTTP_HDR_TYPE_WWW_AUTHENTICATE, HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate,
         sizeof(HttpAuthenticate)},
        {HTTP_HDR_TYPE_PROXY_AUTHENTICATE, HttpDsmCopyProxyAuthenticate,
         HttpDsmClearProxyAuthenticate, sizeof(HttpAuthenticate)},
    });
}

// ---- refusals ----

// A count whose pointer array does not fit the 32-bit size type, on 32- and 64-bit hosts alike.
constexpr uint32_t kHugeCount = 0x80000000u;

// Wraps one challenge in a header, so that a fault in its parameters is reached through both outer
// levels of the copy.
void *WithDigestChallenge(Arena &a, HttpChallenge *c) { return Www(a, {c}); }

// Each row builds a source with one fault and names the copy, the clear, the expected error kind
// and a piece of the expected log. The lambdas spell out void * so that all have the same return
// type whatever record they build. Kind 0xFFFFFFFF is looked for as type=-1, its value as a signed
// 32-bit number.
const Refusal kRefusals[] = {
    {"DigestWithoutArray",
     [](Arena &a) -> void * {
         // Starts from a well-formed empty list and then breaks it: the count promises 3 entries
         // and there is no array to read them from.
         auto *h = Digest(a, {});
         h->ulNoOfDigestResponse = 3;
         h->ppstDigestResponse = nullptr;
         return h;
     },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 122,
     "[HTTP] Invalid param FUNC: HttpDsmCopyAuthorization ExtInfo: pstInAuth = ", true},
    {"DigestWithoutArrayNorCount",  // refused whatever the count
     [](Arena &a) -> void * {
         // The count stays 0 here, so the missing array is the only fault. With the array present,
         // the same empty list gets past this check and fails later, at the allocation.
         auto *h = Digest(a, {});
         h->ppstDigestResponse = nullptr;
         return h;
     },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 122,
     "pstInAuth->ppstDigestResponse = (nil)", true},
    {"DigestCountTooLarge",
     [](Arena &a) -> void * {
         auto *h = Digest(a, {RespStr(a, HTTP_DIGEST_RESP_USERNAME, "u")});
         // At 4 bytes a pointer this count needs 0x200000000 bytes, at 8 bytes 0x400000000. The
         // low 32 bits of both are 0, so a size cut to 32 bits would look like an empty array. The
         // real array has one entry, so the refusal must come before the entries are walked.
         h->ulNoOfDigestResponse = kHugeCount;
         return h;
     },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 122,
     "[HTTP] Invalid param FUNC: HttpDsmCopyAuthorization", true},
    {"DigestNullParameter",
     [](Arena &a) -> void * {
         // The null follows a good parameter, so the copy has already produced something when it
         // refuses, and the clear has to cope with a partly filled list.
         return Digest(a, {RespStr(a, HTTP_DIGEST_RESP_USERNAME, "u"), nullptr});
     },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 127,
     "[HTTP] Invalid Param return fail FUNC: HttpDsmCopyDigestResponse ExtInfo: pstInResp = (nil)",
     false},
    {"DigestKindZero", [](Arena &a) -> void * { return Digest(a, {RespStr(a, 0, "u")}); },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 127,
     "[HTTP] Invalid digest-response type. FUNC: HttpDsmCopyDigestResponseTypeDefault", false},
    {"DigestKindTwelve", [](Arena &a) -> void * { return Digest(a, {RespStr(a, 12, "u")}); },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 127,
     "[HTTP] Invalid digest-response type. FUNC: HttpDsmCopyDigestResponse ExtInfo: pstMemCp = ",
     false},
    {"DigestKindAllOnes",
     [](Arena &a) -> void * { return Digest(a, {RespStr(a, 0xFFFFFFFFu, "u")}); },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 127, "type=-1",
     false},
    {"BasicTextWithoutBytes",  // a length with no bytes: the string clone refuses it
     [](Arena &a) -> void * {
         // The length set by Str is kept while the bytes are taken away. The cast is needed
         // because BuildBasic returns void * for use in the case table.
         auto *h = static_cast<HttpAuthorization *>(BuildBasic(a));
         h->pstBase64UserPass->pucData = nullptr;
         return h;
     },
     HttpDsmCopyAuthorization, HttpDsmClearAuthorization, HTTP_KIND_INVALID_PARAM, 101,
     "[HTTP] HttpSmCloneString return fail FUNC: HttpDsmCopyAuthorization", true},
    {"WwwWithoutArray",
     [](Arena &a) -> void * {
         auto *h = Www(a, {});
         h->ulNoOfChallenge = 2;
         h->ppstChallenge = nullptr;
         return h;
     },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 122,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyWWWAuthenticate ExtInfo: pstInAuth->ppstChallenge = "
     "(nil)",
     true},
    {"WwwCountTooLarge",
     [](Arena &a) -> void * {
         auto *h = Www(a, {Basic(a, "r")});
         // The array holds a single challenge, so as with the credentials the count has to be
         // refused before it is used to read entries.
         h->ulNoOfChallenge = kHugeCount;
         return h;
     },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 122,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyWWWAuthenticate", true},
    {"WwwNullChallenge",
     [](Arena &a) -> void * {
         // The good Basic challenge comes first, so the null is met at index 1, after one
         // challenge has been copied.
         return Www(a, {Basic(a, "r"), nullptr});
     },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 122,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyChallenge ExtInfo: pstInChallenge = (nil)", false},
    {"ChallengeParamsWithoutArray",
     [](Arena &a) -> void * {
         // The fault is one level down, in the challenge's own list. The expected log is the line
         // of the outer function, which shows that the inner failure is passed up and reported
         // again.
         auto *c = DigestChal(a, {});
         c->ulNoOfDigestChallenge = 2;
         c->ppstDigestChallenge = nullptr;
         return WithDigestChallenge(a, c);
     },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 122,
     "[HTTP] HttpDsmCopyChallenge fail FUNC: HttpDsmCopyWWWAuthenticate", false},
    {"ChallengeNullParameter",
     [](Arena &a) -> void * {
         return WithDigestChallenge(a, DigestChal(a, {ChalStale(a, 0), nullptr}));
     },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 126,
     "[HTTP] HttpDsmCopyDigestChallenge fail FUNC: HttpDsmValidateCopyDigestChallenge", false},
    {"ChallengeKindZero",
     [](Arena &a) -> void * { return WithDigestChallenge(a, DigestChal(a, {ChalStr(a, 0, "r")})); },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 126,
     "[HTTP] Invalid digest-challenge type. FUNC: HttpDsmCopyDigestChallenge ExtInfo: pstMemCp = ",
     false},
    {"ChallengeKindNine",
     [](Arena &a) -> void * { return WithDigestChallenge(a, DigestChal(a, {ChalStr(a, 9, "r")})); },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 126,
     "type=9", false},
    {"QopCountWithoutArray",
     [](Arena &a) -> void * {
         // The fault lies three levels deep: header, challenge, then qop options. The expected
         // line comes from the handler of the qop kind, above the function that found the missing
         // array.
         auto *q = ChalQop(a, {});
         q->u.stQopOptions.ulNoOfQopValues = 1;
         q->u.stQopOptions.ppstQopValue = nullptr;
         return WithDigestChallenge(a, DigestChal(a, {q}));
     },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 122,
     "[HTTP] HttpDsmCopyQopOptions return fail FUNC: HttpDsmCopyDigestChallengeTypeQopOptions",
     false},
    {"QopNullValue",
     [](Arena &a) -> void * {
         return WithDigestChallenge(a, DigestChal(a, {ChalQop(a, {Qop(a, 1, nullptr), nullptr})}));
     },
     HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, HTTP_KIND_INVALID_PARAM, 122,
     "HttpDsmCopyQopOptions return fail", false},
};

class AuthRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(AuthRefusal, RefusedWithItsKindAndLog) { RunRefusal(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, AuthRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Each list gets an array for the count it holds, a count of 0 included; page memory gives
// nothing for 0 bytes, so an empty list fails as an allocation failure.
TEST(AuthEdges, EmptyListsFailAsAllocationFailuresInPageMemory) {
    Arena a;
    // The first three sources move the empty list one level deeper each time, so the outer lists
    // have one entry and copy normally before the empty one is reached. The last does the same
    // check for credentials.
    const struct {
        const char *name;
        HttpDsmCopyHdrFunc copy;
        void *src;
    } cases[] = {
        {"challenges", HttpDsmCopyWWWAuthenticate, Www(a, {})},
        {"challenge parameters", HttpDsmCopyWWWAuthenticate, Www(a, {DigestChal(a, {})})},
        {"qop options", HttpDsmCopyWWWAuthenticate, Www(a, {DigestChal(a, {ChalQop(a, {})})})},
        {"credentials parameters", HttpDsmCopyAuthorization, Digest(a, {})},
    };
    for (const auto &c : cases) {
        PageMem page;
        // One buffer receives either record type, so it must be at least as large as the larger of
        // the two.
        uint8_t dst[64] = {};
        const uint32_t ulRet = c.copy(c.src, page.get(), dst);
        // The error value packs several parts, taken out by macros. The kind separates this case
        // from a null array, which gives HTTP_KIND_INVALID_PARAM.
        EXPECT_EQ(HTTP_ERR_KIND(ulRet), static_cast<uint32_t>(HTTP_KIND_MALLOC_FAILED)) << c.name;
        EXPECT_EQ(HTTP_ERR_FILE(ulRet), 122u) << c.name;
    }
}

// The challenge list keeps the source count when its array is refused.
TEST(AuthEdges, RefusedChallengeArrayLeavesTheCount) {
    Arena a;
    auto *h = Www(a, {});
    h->ulNoOfChallenge = 2;
    h->ppstChallenge = nullptr;
    HttpAuthenticate out{};
    EXPECT_NE(HttpDsmCopyWWWAuthenticate(h, SysMem(), &out), 0u);
    // The count is already written when the array is refused, so the output reads as 2 challenges
    // with no array. Code that walks such a record must test the array and not rely on the count.
    EXPECT_EQ(out.ulNoOfChallenge, 2u);
    EXPECT_EQ(out.ppstChallenge, nullptr);
    // Takes the newest line, so the refusal has to be the last thing the copy logs.
    const std::string &line = FakeHost::Get().logs.back().text;
    EXPECT_EQ(FakeHost::Get().logs.back().level, 1u) << line;
}

// ---- clears that stop part way ----

// A second challenge gone missing: the first is cleared and left as Basic, the record keeps
// its count and array.
TEST(AuthClear, AbsentChallengeStopsTheClearAfterTheOnesBefore) {
    Arena a;
    // The Digest challenge goes first because its clearing leaves visible traces: it owns a list,
    // a string and a nested qop value, and its scheme changes to Basic.
    HttpAuthenticate *src = Www(
        a, {DigestChal(a, {ChalStr(a, HTTP_DIGEST_CHAL_NONCE, "n"), ChalQop(a, {Qop(a, 3, "x")})}),
            Basic(a, "r")});
    HttpAuthenticate out{};
    ASSERT_EQ(HttpDsmCopyWWWAuthenticate(src, SysMem(), &out), 0u);
    HttpChallenge *pstSecond = out.ppstChallenge[1];
    // The second challenge is taken out by hand, inner string before the record that points to it.
    // Once its slot is null nothing else refers to these blocks, so skipping a release would leak
    // them.
    HttpApiSmFreeString(SysMem(), &pstSecond->pstrBasicRealm);
    zor::dsm::Release(SysMem(), pstSecond);
    out.ppstChallenge[1] = nullptr;

    HttpDsmClearWWWAuthenticate(SysMem(), &out);
    EXPECT_TRUE(
        FakeHost::Get().LogContains("[HTTP] Invalid param. FUNC: HttpDsmClearWWWAuthenticate "
                                    "ExtInfo: pstWWW->ppstChallenge = "));
    // Index 1 is the missing challenge, which shows that the loop got past index 0 and stopped
    // there.
    EXPECT_TRUE(FakeHost::Get().LogContains("ulIterChal = 1"));
    ASSERT_EQ(out.ulNoOfChallenge, 2u);
    ASSERT_NE(out.ppstChallenge, nullptr);
    HttpChallenge *pstFirst = out.ppstChallenge[0];
    // It was copied as Digest, so reading Basic here, with count 0 and no list, proves that its
    // contents were cleared although its own record still exists.
    EXPECT_EQ(pstFirst->enAuthScheme, static_cast<uint32_t>(HTTP_AUTH_SCHEME_BASIC));
    EXPECT_EQ(pstFirst->ulNoOfDigestChallenge, 0u);
    EXPECT_EQ(pstFirst->ppstDigestChallenge, nullptr);
    // What the stopped clear left in place.
    zor::dsm::Release(SysMem(), pstFirst);
    // The stopped clear released neither the first record nor the pointer array. The first
    // challenge no longer owns anything, so these two blocks are all that is left to give back.
    zor::dsm::Release(SysMem(), out.ppstChallenge);
}

// A bad kind stops the clear where it stands: the parameters before it are cleared (stale 0,
// algorithm kind marked cleared, strings released), it and those after it are untouched.
TEST(AuthClear, BadKindStopsAfterTheParametersBefore) {
    Arena a;
    // Five parameters surround the one to be damaged, index 3: those at 0 to 2 show three ways of
    // being cleared, and the one at 4 shows that nothing after the stop is touched.
    HttpAuthenticate *src = Www(
        a,
        {DigestChal(
            a, {ChalStale(a, 1), ChalAlgorithm(a, HTTP_DIGEST_ALGORITHM_EXTENSION, "SHA-256"),
                ChalStr(a, HTTP_DIGEST_CHAL_REALM, "r"), ChalStr(a, HTTP_DIGEST_CHAL_OPAQUE, "o"),
                ChalStr(a, HTTP_DIGEST_CHAL_NONCE, "n")})});
    HttpAuthenticate out{};
    ASSERT_EQ(HttpDsmCopyWWWAuthenticate(src, SysMem(), &out), 0u);
    // This pointer into the copy may be used after the first clear only because that clear stops
    // before releasing the array. After the second, complete clear it is dangling.
    HttpDigestChallenge **ppParams = out.ppstChallenge[0]->ppstDigestChallenge;
    EXPECT_EQ(ppParams[0]->u.ulStale, 1u);
    // The kind is spoiled after copying because the copy itself would refuse a 9, as the
    // ChallengeKindNine row shows.
    ppParams[3]->enDigestType = 9;

    HttpDsmClearWWWAuthenticate(SysMem(), &out);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid digest-challenge type. FUNC: HttpDsmClearWWWDigestChallangeAuth"));
    EXPECT_EQ(out.ulNoOfChallenge, 1u);
    EXPECT_EQ(out.ppstChallenge[0]->enAuthScheme, static_cast<uint32_t>(HTTP_AUTH_SCHEME_DIGEST));
    EXPECT_EQ(ppParams[0]->u.ulStale, 0u);
    EXPECT_EQ(ppParams[1]->u.stAlgorithm.enAlgorithmType, HTTP_DIGEST_KIND_CLEARED);
    EXPECT_EQ(ppParams[1]->u.stAlgorithm.pstrExtAlgorithm, nullptr);
    EXPECT_EQ(ppParams[2]->u.pstRealm, nullptr);
    // Parameters 3 and 4 still own their strings. They must stay reachable, or the second clear
    // could not release them.
    EXPECT_NE(ppParams[3]->u.pstOpaque, nullptr);
    EXPECT_NE(ppParams[4]->u.pstNonce, nullptr);

    // Mended, the same record clears whole.
    ppParams[3]->enDigestType = HTTP_DIGEST_CHAL_OPAQUE;
    // This clear meets parameters 0 to 2 again, already cleared, and must accept them: null
    // strings and an algorithm whose kind is the cleared mark. Only then can it reach the rest and
    // zero the record.
    HttpDsmClearWWWAuthenticate(SysMem(), &out);
    EXPECT_TRUE(IsZero(out));
}

// Credentials whose first parameter has a bad kind are left exactly as they were.
TEST(AuthClear, BadFirstKindLeavesTheCredentialsUnchanged) {
    Arena a;
    HttpAuthorization out{};
    ASSERT_EQ(HttpDsmCopyAuthorization(BuildDigest(a), SysMem(), &out), 0u);
    out.ppstDigestResponse[0]->enDigestType = 15;
    // Both snapshots are shallow: they hold the pointers and counts, not the strings. The memcmp
    // calls below therefore show that no field was changed, and the separate check on the user
    // name shows that its pointer is still set.
    const HttpAuthorization before = out;
    const HttpDigestResponse second = *out.ppstDigestResponse[1];

    HttpDsmClearAuthorization(SysMem(), &out);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid digest-response type. FUNC: HttpDsmClearAuthDigest ExtInfo: pstMemCp = "));
    EXPECT_TRUE(FakeHost::Get().LogContains("type=15"));
    EXPECT_EQ(std::memcmp(&before, &out, sizeof(out)), 0);
    EXPECT_EQ(std::memcmp(&second, out.ppstDigestResponse[1], sizeof(second)), 0);
    EXPECT_NE(out.ppstDigestResponse[0]->u.pstUserName, nullptr);

    // The kind must be put back to the one the parameter was copied with, so that the clear treats
    // the union as a string again and releases it.
    out.ppstDigestResponse[0]->enDigestType = HTTP_DIGEST_RESP_USERNAME;
    HttpDsmClearAuthorization(SysMem(), &out);
    EXPECT_TRUE(IsZero(out));
}

// Credentials with a count but no array are logged and left unzeroed.
TEST(AuthClear, DigestCountWithoutArrayIsLeftAsItIs) {
    // The fields are scheme, Basic text, count and array. The record is built by hand and owns no
    // memory, so leaving it uncleared leaks nothing. It goes through the proxy clear, yet the log
    // names HttpDsmClearAuthDigest, where the Digest list is checked.
    HttpAuthorization auth{HTTP_AUTH_SCHEME_DIGEST, nullptr, 2, nullptr};
    HttpDsmClearProxyAuthorization(SysMem(), &auth);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid param. FUNC: HttpDsmClearAuthDigest ExtInfo: pstAuth->ppstDigestResponse "
        "= (nil)"));
    // An unchanged count and scheme show that the record was not zeroed after the log line, unlike
    // after a complete clear, where IsZero holds.
    EXPECT_EQ(auth.ulNoOfDigestResponse, 2u);
    EXPECT_EQ(auth.enAuthScheme, static_cast<uint32_t>(HTTP_AUTH_SCHEME_DIGEST));
}

}  // namespace
