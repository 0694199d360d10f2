// Value decoders of Cookie, Set-Cookie and Set-Cookie2, and their steps.
//
// The three header decoders are the decode functions of their header token rows: called after
// the name, the ':' and the white space after it, each reads the value and hands out a new record
// from the decode state's memory control; *ppValue is cleared first and set only on success.
// Parts made before a failure stay in the memory control (page memory frees nothing).
//
// Cookie: "$Version" "=" value, then one or more cookie values, each after ';' or ',', each with
// any number of ";$Path=" and ";$Domain=" parameters. Set-Cookie and Set-Cookie2: cookies
// separated by ',', each a name-value with ';' attributes looked up in the cookie attribute
// group. Set-Cookie takes Comment, Domain, Max-Age, Path, Secure and Version; Set-Cookie2 all
// nine (Secure and Discard as flags, Port with an optional quoted list).
//
// An unquoted path is a run of path characters that stops at ';' and ',': those separate the
// next parameter or attribute and the next cookie.
//
// Cookie values are credentials: no step logs any text of the value, only codes and counts.
#ifndef ZOR_CODEC_DEC_VAL_COOKIE_H
#define ZOR_CODEC_DEC_VAL_COOKIE_H

#include <cstdint>

#include "decode_state.h"
#include "zor_abnf.h"
#include "zorhttp/dsm.h"

extern "C" {

[[nodiscard]] uint32_t HttpDecodeHdrCookie(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrSetCookie(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg, void **ppValue);
[[nodiscard]] uint32_t HttpDecodeHdrSetCookie2(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, void **ppValue);

// ---- Cookie steps ----

// The separator before a cookie value: 1 when ';' or ',' was consumed, 0 when neither follows
// and pstCookie already holds a cookie value, else an error code (kind 402).
[[nodiscard]] uint32_t HttpCheckFirstCookieValue(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpHdrCookie *pstCookie);
// The cookie values, each appended once it decoded.
[[nodiscard]] uint32_t HttpDecodeCookieValueList(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg, HttpHdrCookie *pstCookie);
// One cookie value and its $Path / $Domain parameters (a later one replaces an earlier one). A
// ';' that is not followed by '$' is left for the list.
[[nodiscard]] uint32_t HttpDecodeCookieValue(HttpDecodeInfo *pstDecodeInfo,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             HttpCookieValue *pstCookieValue);
// One parameter after its "$": "Path" or "Domain", '=' and the value into pstValue, which is
// then stored in pstCookieValue.
[[nodiscard]] uint32_t HttpDecodeCookieValueDecodeValue(HttpDecodeInfo *pstDecodeInfo,
                                                        ZorAbnfMsg *pstAbnfMsg,
                                                        HttpCookieValue *pstCookieValue,
                                                        HttpValue *pstValue);
// '=' and a path: a quoted-string (type 1) or a run of path characters (type 0).
[[nodiscard]] uint32_t HttpDecodeCookiePath(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            HttpValue *pstValue);

// ---- Set-Cookie and Set-Cookie2 steps ----

// One cookie with its attributes; handed out only on success.
[[nodiscard]] uint32_t HttpDecodeCookie(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpCookie **ppstCookie);
[[nodiscard]] uint32_t HttpDecodeCookie2(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpCookie **ppstCookie);
// One attribute: its name in the cookie attribute group, then its row; the kind is stored on
// success.
[[nodiscard]] uint32_t HttpDecodeCookieAv(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpCookieAv *pstCookieAv);
[[nodiscard]] uint32_t HttpDecodeCookieAv2(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpCookieAv *pstCookieAv);
// '=' and the value of Comment, Domain, Max-Age (kept as text) or Path into stValue.
[[nodiscard]] uint32_t HttpDecodeCookieAvValue(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, uint32_t ulCookieAvId,
                                               HttpCookieAv *pstCookieAv);
[[nodiscard]] uint32_t HttpDecodeCookieAv2Value(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, uint32_t ulCookieAvId,
                                                HttpCookieAv *pstCookieAv);
// A path (no '=') into stValue.
[[nodiscard]] uint32_t HttpDecodeCookieTypePath(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
[[nodiscard]] uint32_t HttpDecodeCookieAv2ValueSetCharSetPath(HttpDecodeInfo *pstDecodeInfo,
                                                              ZorAbnfMsg *pstAbnfMsg,
                                                              HttpCookieAv *pstCookieAv);
// '=' and a decimal u32 (no quotes).
[[nodiscard]] uint32_t HttpDecodeCookieAvVersion(HttpDecodeInfo *pstDecodeInfo,
                                                 ZorAbnfMsg *pstAbnfMsg, uint32_t *pulVersion);
// '=' and a quoted-string into pstCommentURL (stored on success).
[[nodiscard]] uint32_t HttpDecodeCookieAvCommentURL(HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    HttpCookieAv *pstCookieAv);
// Nothing (an empty list) when no '=' follows, else '=' '"' port list '"'.
[[nodiscard]] uint32_t HttpDecodeCookieAvPort(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
// Ports 0 to 65535 separated by ',', at most 2000 (kind 1 past them); the array doubles as it
// grows. pstPortList is written only when the whole list decoded.
[[nodiscard]] uint32_t HttpDecodePortList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpPortList *pstPortList);

// ---- Attribute dispatch: row i holds attribute id i (0 and 10 refuse) ----

typedef uint32_t (*HttpDecodeCookieAvFunc)(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                           ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
struct HttpDecodeCookieAvCllbkFunc {
    uint32_t ulCookieAvId;
    HttpDecodeCookieAvFunc pfnDecode;
};
constexpr uint32_t HTTP_DEC_COOKIE_AV_ROWS = 11;

extern const HttpDecodeCookieAvCllbkFunc g_httpDecodeCookieAvCllbkFuncSt[HTTP_DEC_COOKIE_AV_ROWS];
extern const HttpDecodeCookieAvCllbkFunc g_httpDecodeCookieAv2CllbkFuncSt[HTTP_DEC_COOKIE_AV_ROWS];

// Set-Cookie rows.
uint32_t HttpDecodeCookieAvTypeInvalid(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypeComment(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypeDomain(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                      ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypeMaxage(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                      ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypePath(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                    ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypeSecure(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                      ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypeVersion(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypeCommentURL(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                          ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypeDiscard(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAvTypePort(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                    ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);

// Set-Cookie2 rows.
uint32_t HttpDecodeCookieAv2TypeInvalid(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                        ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypeComment(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                        ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypeDomain(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypeMaxage(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypePath(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                     ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypeSecure(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypeVersion(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                        ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypeCommentURL(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                           ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypeDiscard(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                        ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);
uint32_t HttpDecodeCookieAv2TypePort(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                     ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv);

}  // extern "C"

#endif
