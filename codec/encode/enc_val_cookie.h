// Value writers of the cookie headers: Cookie ($Version, cookie-values with $Path and $Domain,
// joined by ";") and Set-Cookie / Set-Cookie2 (cookies joined by ", ", each with its ";"
// attributes). Each header writer appends the field value alone and takes its record through a
// void pointer, as the header token table holds it. Writer convention: codec/encode_state.h;
// shared writers: codec/enc_value_common.h.
#ifndef ZOR_CODEC_ENC_VAL_COOKIE_H
#define ZOR_CODEC_ENC_VAL_COOKIE_H

#include <cstdint>

#include "encode_state.h"
#include "zorhttp/dsm_cookie.h"

extern "C" {

// ---- Header writers (encode column of the header token table) ----

// HttpHdrCookie: $Version=V;name=value[;$Path=P][;$Domain=D] *(";" cookie-value). Refused
// (kind 0x191) without cookie-values.
[[nodiscard]] uint32_t HttpEncodeHdrCookie(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const void *pvHdr);
// HttpSetCookie: the cookies joined by ", ". Refused (kind 0x191) without cookies.
[[nodiscard]] uint32_t HttpEncodeHdrSetCookie(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// The same writer for Set-Cookie2: all nine attribute kinds are written by both.
[[nodiscard]] uint32_t HttpEncodeHdrSetCookie2(HttpEncodeState *pstEncodeState,
                                               ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);

// ---- Pieces ----

// "$Version=" value ";": the start of a Cookie value.
[[nodiscard]] uint32_t HttpEncodeHdrCookieVersion(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  const HttpCookieVersion *pstVersion);
// name["=" value], then ";$Path=" and ";$Domain=" parts where present.
[[nodiscard]] uint32_t HttpEncodeCookieValue(HttpEncodeState *pstEncodeState,
                                             ZorAbnfMsg *pstAbnfMsg,
                                             const HttpCookieValue *pstCookieValue);
// ";$Path=" value.
[[nodiscard]] uint32_t HttpEncodeCookiePathValue(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg, const HttpValue *pstPath);
// ";$Domain=" value.
[[nodiscard]] uint32_t HttpEncodeCookieDomainValue(HttpEncodeState *pstEncodeState,
                                                   ZorAbnfMsg *pstAbnfMsg,
                                                   const HttpValue *pstDomain);
// One Set-Cookie / Set-Cookie2 cookie: name["=" value] *(";" attribute).
[[nodiscard]] uint32_t HttpEncodeCookie(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpCookie *pstCookie);
// One attribute: its name in the attribute table's case, then its value part. A kind outside 1
// to 9 is refused (kind 0x191).
[[nodiscard]] uint32_t HttpEncodeCookieAv(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const HttpCookieAv *pstCookieAv);
// "=" value, for Comment, Domain, Max-Age (its stored text) and Path.
[[nodiscard]] uint32_t HttpEncodeCookieAvCommentDomainMaxagePath(HttpEncodeState *pstEncodeState,
                                                                 ZorAbnfMsg *pstAbnfMsg,
                                                                 const HttpCookieAv *pstCookieAv);
// "=" and the version in decimal.
[[nodiscard]] uint32_t HttpEncodeCookieAvVersion(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpCookieAv *pstCookieAv);
// "=" and the quoted URL; an absent or empty URL is refused (kind 0x191).
[[nodiscard]] uint32_t HttpEncodeCookieAvCommentUrl(HttpEncodeState *pstEncodeState,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    const HttpCookieAv *pstCookieAv);
// Nothing for no ports, else "=" DQUOTE ports joined by ", " DQUOTE.
[[nodiscard]] uint32_t HttpEncodeCookieAvPort(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              const HttpCookieAv *pstCookieAv);

}  // extern "C"

#endif
