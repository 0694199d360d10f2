// Value writers of the authentication headers: Authorization and Proxy-Authorization
// (credentials, Basic or Digest) and WWW-Authenticate and Proxy-Authenticate (challenges, Basic
// or Digest). Each header writer appends the field value alone and takes its record through a
// void pointer, as the header token table holds it. Writer convention: codec/encode_state.h;
// shared writers: codec/enc_value_common.h.
//
// Scheme words, parameter names and the words of algorithm, qop and stale values are the texts
// of the authentication token group, looked up by id. Stored strings are written as they are;
// a Digest value that is empty is written name="" (never a bare name=). No writer logs a
// credential or Digest value: logs name the field and the code only.
#ifndef ZOR_CODEC_ENC_VAL_AUTH_H
#define ZOR_CODEC_ENC_VAL_AUTH_H

#include <cstdint>

#include "encode_state.h"
#include "zorhttp/dsm_auth.h"

// What the getter of a Digest challenge item gives for its value: a string, quoted or not, or a
// word of the token group (ulValueTknId), or the qop list of the item.
struct HttpDigestChalValueDesc {
    uint32_t bQuoted;              // 1: the string goes between double quotes
    const HttpSmString *pstValue;  // the value string, or NULL
};

// Ids of the authentication token group; NONE: not a word of the group.
enum : uint32_t {
    HTTP_ENC_AUTH_TKN_NONE = 0,
    HTTP_ENC_AUTH_TKN_BASIC = 1,
    HTTP_ENC_AUTH_TKN_DIGEST = 2,
    HTTP_ENC_AUTH_TKN_DOMAIN = 3,
    HTTP_ENC_AUTH_TKN_NONCE = 4,
    HTTP_ENC_AUTH_TKN_OPAQUE = 5,
    HTTP_ENC_AUTH_TKN_STALE = 6,
    HTTP_ENC_AUTH_TKN_ALGORITHM = 7,
    HTTP_ENC_AUTH_TKN_MD5 = 8,
    HTTP_ENC_AUTH_TKN_MD5_SESS = 9,
    HTTP_ENC_AUTH_TKN_TRUE = 10,
    HTTP_ENC_AUTH_TKN_FALSE = 11,
    HTTP_ENC_AUTH_TKN_QOP = 12,
    HTTP_ENC_AUTH_TKN_AUTH = 13,
    HTTP_ENC_AUTH_TKN_AUTH_INT = 14,
    HTTP_ENC_AUTH_TKN_USERNAME = 15,
    HTTP_ENC_AUTH_TKN_REALM = 16,
    HTTP_ENC_AUTH_TKN_URI = 17,
    HTTP_ENC_AUTH_TKN_RESPONSE = 18,
    HTTP_ENC_AUTH_TKN_CNONCE = 19,
    HTTP_ENC_AUTH_TKN_NC = 20,
};

extern "C" {

// ---- Header writers (encode column of the header token table) ----

// HttpAuthorization: the credentials.
[[nodiscard]] uint32_t HttpEncodeHdrAuthorization(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
[[nodiscard]] uint32_t HttpEncodeHdrProxyAuthorization(HttpEncodeState *pstEncodeState,
                                                       ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpAuthenticate: the challenges joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrWWWAuthenticate(HttpEncodeState *pstEncodeState,
                                                    ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
[[nodiscard]] uint32_t HttpEncodeHdrProxyAuthenticate(HttpEncodeState *pstEncodeState,
                                                      ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);

// ---- Credentials ----

// "Basic" SP text, or "Digest" SP digest-response items joined by "," (no blank). Any scheme
// other than 0 is Digest.
[[nodiscard]] uint32_t HttpEncodeCredentialS(HttpEncodeState *pstEncodeState,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             const HttpAuthorization *pstCredential);
// The Basic credentials whole, or the word "Digest" alone (and *pbDigest set to 1). Digest
// credentials without items are refused (kind 0x1BC) before anything is written.
[[nodiscard]] uint32_t HttpEncodeDigestCredentialS(HttpEncodeState *pstEncodeState,
                                                   ZorAbnfMsg *pstAbnfMsg,
                                                   const HttpAuthorization *pstCredential,
                                                   uint32_t *pbDigest);
// "Basic" SP the stored credentials text, unchanged (neither encoded nor checked as base64).
[[nodiscard]] uint32_t HttpEncodeBasicCredentials(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const HttpSmString *pstBase64UserPass);
// One digest-response item: name=value (quoted or not as its kind says).
[[nodiscard]] uint32_t HttpEncodeDigestResponse(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpDigestResponse *pstDigestResponse);
// The getter of a response item's kind: either *pulNameId and *ppstValue (the name token and
// the string to quote), or, with *pulNameId left HTTP_ENC_AUTH_TKN_NONE, the name-value in
// *pstNameValue, whose name and word value may point at the two work strings.
[[nodiscard]] uint32_t HttpEncodeGetDigestResponseNV(
    HttpEncodeState *pstEncodeState, uint32_t enDigestType,
    const HttpDigestResponse *pstDigestResponse, uint32_t *pulNameId,
    const HttpSmString **ppstValue, HttpNameValue *pstNameValue, HttpSmString *pstWorkName,
    HttpSmString *pstWorkValue);

// ---- Challenges ----

// Basic when the scheme is 0, else Digest.
[[nodiscard]] uint32_t HttpEncodeChallenge(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpChallenge *pstChallenge);
// "Basic" SP "realm=" DQUOTE realm DQUOTE.
[[nodiscard]] uint32_t HttpEncodeChallengeBasic(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpChallenge *pstChallenge);
// "Digest" SP digest-challenge items joined by "," (no blank); refused (kind 0x1BB) without
// items before anything is written.
[[nodiscard]] uint32_t HttpEncodeChallengeDigest(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpChallenge *pstChallenge);
// One digest-challenge item: an auth-param as a name-value, any other kind name=value.
[[nodiscard]] uint32_t HttpEncodeDigestChallenge(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpDigestChallenge *pstDigestChallenge);
// The getter of a challenge item's kind: its name token, value description and value token.
[[nodiscard]] uint32_t HttpEncodeGetValueViaDigestType(
    HttpEncodeState *pstEncodeState, const HttpDigestChallenge *pstDigestChallenge,
    HttpDigestChalValueDesc *pstValueDesc, uint32_t *pulNameId, uint32_t *pulValueTknId);
// The algorithm value of a challenge item: MD5, MD5-sess or the extension's text.
[[nodiscard]] uint32_t HttpEncodeGetAlgorithmValue(HttpEncodeState *pstEncodeState,
                                                   const HttpDigestChallenge *pstDigestChallenge,
                                                   HttpDigestChalValueDesc *pstValueDesc,
                                                   uint32_t *pulValueTknId);
// The value part of a digest-challenge item (after "="): the qop list, the value string, or
// the value word.
[[nodiscard]] uint32_t HttpCheckEncodeQopOptionsDigestChalAndStale(
    HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
    const HttpDigestChallenge *pstDigestChallenge, const HttpDigestChalValueDesc *pstValueDesc,
    uint32_t ulValueTknId);
// The value string: between double quotes when quoted or empty, else its bytes.
[[nodiscard]] uint32_t HttpEncodeDigestChalValue(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpDigestChalValueDesc *pstValueDesc);
// DQUOTE qop values joined by "," DQUOTE; an empty list is refused (kind 0x1BB).
[[nodiscard]] uint32_t HttpEncodeQopValueList(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              const HttpQopOptions *pstQopOptions);
// The qop values joined by ",", without the quotes around them.
[[nodiscard]] uint32_t HttpEncodeAllQopValues(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              const HttpQopOptions *pstQopOptions);

}  // extern "C"

#endif
