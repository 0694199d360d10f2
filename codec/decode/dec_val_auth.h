// Value decoders of Authorization and Proxy-Authorization (one set of credentials: Basic or a
// Digest response) and of WWW-Authenticate and Proxy-Authenticate (a comma list of challenges:
// Basic with its realm, or Digest parameters), and their steps.
//
// The four header decoders are the decode functions of their header token rows: called after
// the name, the ':' and the white space after it, each reads the value into a new record from
// the decode state's memory control; the header framework then requires the end of the line.
// *ppValue is cleared first. The credentials record is handed out as soon as it is allocated,
// so a failure may leave it partly filled; a challenge list is handed out only on success.
//
// Schemes, parameter names and the words of algorithm, qop and stale are tokens of the
// authentication group, matched in any letter case. Parameters are name [LWS] '=' [LWS] value,
// separated by ','; a repeated parameter is stored again and the items keep the order of the
// text. A Digest challenge's parameters end before a ',' that is followed by a scheme name
// without '=' (the next challenge of the same line).
//
// Credentials and Digest parameter values never reach a log: the steps log codes, counts and
// token ids only.
#ifndef ZOR_CODEC_DEC_VAL_AUTH_H
#define ZOR_CODEC_DEC_VAL_AUTH_H

#include <cstdint>

#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/dsm.h"
#include "zorhttp/dsm_auth.h"

extern "C" {

[[nodiscard]] uint32_t HttpDecodeHdrAuthorization(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrProxyAuthorization(HttpDecodeInfo *pstDecodeInfo,
                                                       ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrWWWAuthenticate(HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrProxyAuthenticate(HttpDecodeInfo *pstDecodeInfo,
                                                      ZorAbnfMsg *pstAbnfMsg, void **ppValue);

// ---- Credentials steps ----

// The scheme, then Basic credentials or a Digest response; any other scheme fails with kind
// 439 without a position. *ppstAuthorization is set as soon as the record is allocated.
[[nodiscard]] uint32_t HttpDecodeCredential(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            HttpAuthorization **ppstAuthorization);
// LWS, the run of base64 characters and '=' (kind 412 when empty), LWS; the run is kept as
// received, not decoded.
[[nodiscard]] uint32_t HttpDecodeBasicCredentials(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  HttpSmString **ppstBase64UserPass);
// The Digest response parameters, at least one, appended to pstAuthorization.
[[nodiscard]] uint32_t HttpDecodeDigestResponse(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                HttpAuthorization *pstAuthorization);
// The value of one response parameter after its '=' by the name's id; a name with no row of
// its own is read again whole from pstSave as an auth-param.
[[nodiscard]] uint32_t HttpDecodeDigestResponseValue(HttpDecodeInfo *pstDecodeInfo,
                                                     ZorAbnfMsg *pstAbnfMsg,
                                                     const ZorAbnfSave *pstSave, uint32_t ulNameId,
                                                     HttpDigestResponse *pstResponse);
// The unquoted algorithm word of a response: MD5 (1), MD5-sess (2), any other token (3, its
// text kept).
[[nodiscard]] uint32_t HttpDecodeAlgorithm(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpDigestAlgorithm *pstAlgorithm);
// The unquoted qop word of a response: auth (1), auth-int (2), any other token (3, its text
// kept).
[[nodiscard]] uint32_t HttpDecodeQopValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpQopValue *pstQopValue);

// ---- Challenge steps ----

// The scheme, then a Basic realm or the Digest parameters; any other scheme fails with kind
// 440 without a position. Handed out only on success.
[[nodiscard]] uint32_t HttpDecodeChallenge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpChallenge **ppstChallenge);
// realm '=' quoted-string of a Basic challenge; *pulTknId is the id of the token read first.
[[nodiscard]] uint32_t HttpGetAndDecodeRealmToken(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  HttpChallenge *pstChallenge, uint32_t *pulTknId);
// The Digest challenge parameters, at least one (kind 443 without a position when there is
// none), appended to pstChallenge.
[[nodiscard]] uint32_t HttpDecodeDigestChallenge(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 HttpChallenge *pstChallenge);
// The value of one challenge parameter after its '=' by the name's id. For the quoted
// parameters it reads nothing and names in *pppstrQStr the slot that the caller reads the
// quoted-string into (NULL otherwise); a name with no row of its own is read again whole from
// pstParamStart as an auth-param.
[[nodiscard]] uint32_t HttpDecodeAuthToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           uint32_t ulNameId, const ZorAbnfSave *pstParamStart,
                                           HttpDigestChallenge *pstDigestChallenge,
                                           HttpSmString ***pppstrQStr);
// stale: true (1) or false (0), unquoted; any other token fails with kind 440. Every failure
// records the position.
[[nodiscard]] uint32_t HttpDecodeAuthStaleToken(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                HttpDigestChallenge *pstDigestChallenge);
[[nodiscard]] uint32_t HttpDecodeDigestChallengeStaleValue(HttpDecodeInfo *pstDecodeInfo,
                                                           ZorAbnfMsg *pstAbnfMsg,
                                                           HttpDigestChallenge *pstDigestChallenge);
// The unquoted algorithm word of a challenge, as for a response.
[[nodiscard]] uint32_t HttpDecodeAuthAlgorithmToken(HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    HttpDigestChallenge *pstDigestChallenge);
[[nodiscard]] uint32_t HttpDecodeAuthAlgorithmValue(HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    HttpDigestChallenge *pstDigestChallenge);
// The qop options: '"' (no LWS before it), qop words separated by ',', '"'.
[[nodiscard]] uint32_t HttpDecodeAuthQopToken(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              HttpDigestChallenge *pstDigestChallenge);
[[nodiscard]] uint32_t HttpDecodeQopValueList(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              HttpQopOptions *pstQopOptions);
// The words between the quotes, each appended.
[[nodiscard]] uint32_t HttpDecodeQopValueListExtendedQopOptionType(HttpDecodeInfo *pstDecodeInfo,
                                                                   ZorAbnfMsg *pstAbnfMsg,
                                                                   HttpQopOptions *pstQopOptions);
// Maps the qop word just read (ulNameId its id) to its value: auth (1), auth-int (2), any
// other (3, its text kept).
[[nodiscard]] uint32_t HttpDecodeQopValueListExtendedQopOptionValueType(
    HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t ulNameId,
    HttpQopValue *pstQopValue);
// An auth-param: back to pstParamStart, then the whole name-value.
[[nodiscard]] uint32_t HttpDecodeAuthDefaultToken(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const ZorAbnfSave *pstParamStart,
                                                  HttpDigestChallenge *pstDigestChallenge);

}  // extern "C"

// ---- Shared by the credentials and challenge steps ----

// Ids of the authentication token group.
enum : uint32_t {
    HTTP_AUTH_TKN_BASIC = 1,
    HTTP_AUTH_TKN_DIGEST = 2,
    HTTP_AUTH_TKN_DOMAIN = 3,
    HTTP_AUTH_TKN_NONCE = 4,
    HTTP_AUTH_TKN_OPAQUE = 5,
    HTTP_AUTH_TKN_STALE = 6,
    HTTP_AUTH_TKN_ALGORITHM = 7,
    HTTP_AUTH_TKN_MD5 = 8,
    HTTP_AUTH_TKN_MD5_SESS = 9,
    HTTP_AUTH_TKN_TRUE = 10,
    HTTP_AUTH_TKN_FALSE = 11,
    HTTP_AUTH_TKN_QOP = 12,
    HTTP_AUTH_TKN_AUTH = 13,
    HTTP_AUTH_TKN_AUTH_INT = 14,
    HTTP_AUTH_TKN_USERNAME = 15,
    HTTP_AUTH_TKN_REALM = 16,
    HTTP_AUTH_TKN_URI = 17,
    HTTP_AUTH_TKN_RESPONSE = 18,
    HTTP_AUTH_TKN_CNONCE = 19,
    HTTP_AUTH_TKN_NC = 20,
};

// One token of the authentication group at the cursor (no white space skipped): *pulId is its
// id, or ZOR_ABNF_TKN_NONE for a token the group does not hold. The scanner's answer.
[[nodiscard]] uint32_t HttpDecodeAuthGetTkn(const HttpDecodeInfo *pstDecodeInfo,
                                            ZorAbnfMsg *pstAbnfMsg, uint32_t *pulId);

// Log texts of a word reader whose extension text is kept.
struct HttpAuthWordTexts {
    const char *pcNoText;    // the scanned text is empty
    const char *pcNoString;  // its string was not created (ret:%lu)
};

// The qop words of a response and of a challenge's qop list log alike.
inline constexpr HttpAuthWordTexts g_stHttpAuthQopTexts = {
    "[HTTP] Get extension qop option fail. FUNC: %s ",
    "[HTTP] Create string for extension qop option failed. FUNC: %s ret:%lu",
};

// The kind of the word just read (ulId its id): 1 for ulFirstId, 2 for the id after it, else
// 3 with the scanned text copied into *ppstrExt (kind 407 with the position when it is empty).
// Logs under pcFunc.
[[nodiscard]] uint32_t HttpDecodeAuthWordKind(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg, const char *pcFunc,
                                              const HttpAuthWordTexts &stTexts, uint32_t ulId,
                                              uint32_t ulFirstId, uint32_t *pulKind,
                                              HttpSmString **ppstrExt);

#endif
