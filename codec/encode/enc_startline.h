// Writers of the start line: request line (method, request-URI, version), status line (version,
// code, reason phrase), and the URI, host-port and IP text writers that the Host, Location and
// Content-Location values and the request-URI entry point use as well. Writer convention and
// text checks: codec/encode_state.h.
#ifndef ZOR_CODEC_ENC_STARTLINE_H
#define ZOR_CODEC_ENC_STARTLINE_H

#include <array>
#include <cstdint>

#include "encode_state.h"
#include "zorhttp/dsm_records.h"

// Standard reason phrases, row = status code - 100 for codes 100 to 599; rows without a phrase
// are {0, NULL}.
struct HttpReasonPhrase {
    uint32_t ulLength;
    const char *pcText;
};
inline constexpr uint32_t kHttpReasonPhraseNum = 500;
extern const std::array<HttpReasonPhrase, kHttpReasonPhraseNum> g_strReasonPhrase;

extern "C" {

// ---- Request line and status line ----

// method SP request-URI SP version CR LF.
[[nodiscard]] uint32_t HttpEncodeRequstLine(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const HttpRequestLine *pstRequestLine);
// The method token: the stored text of an extension method (type 1), else the method table's.
[[nodiscard]] uint32_t HttpEncodeMethod(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpMethod *pstMethod);
// "HTTP/" major "." minor.
[[nodiscard]] uint32_t HttpEncodeVersion(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const HttpVersion *pstVersion);
// version SP code SP.
[[nodiscard]] uint32_t HttpCheckCodeVerAddSpAndStatusCode(HttpEncodeState *pstEncodeState,
                                                          ZorAbnfMsg *pstAbnfMsg,
                                                          const HttpStatusLine *pstStatusLine);
// version SP code SP reason CR LF: the record's own reason when it has one, else the standard
// phrase of a code 100 to 599 (possibly none); another code without a reason is refused.
[[nodiscard]] uint32_t HttpEncodeStatusLine(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const HttpStatusLine *pstStatusLine);

// ---- Request-URI and its parts ----

// The request-URI by its form: "*", absoluteURI, path ["?" query] or authority; the forms 0, 3,
// 6 and above are refused (kind 0x1BD).
[[nodiscard]] uint32_t HttpEncodeRequestURI(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const HttpUri *pstUri);
// scheme ":" hier-part ["?" query].
[[nodiscard]] uint32_t HttpEncodeAbsURI(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpUri *pstUri);
// ["//" authority] [path].
[[nodiscard]] uint32_t HttpEncodeHierPart(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const HttpUri *pstUri);
// ["//" authority] [path] ["?" query]: the relative form of Content-Location.
[[nodiscard]] uint32_t HttpEncodeRelURI(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpUri *pstUri);
// [userinfo "@"] host-port; the host-port is required.
[[nodiscard]] uint32_t HttpEncodeAuthority(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpUri *pstUri);
// path ["?" query]; the path is required.
[[nodiscard]] uint32_t HttpEncodePathAbsolute(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const HttpUri *pstUri);
// The path bytes as stored.
[[nodiscard]] uint32_t HttpEncodePath(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const HttpSmString *pstPath);
// "?" and the query bytes.
[[nodiscard]] uint32_t HttpEncodeQuery(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                       const HttpSmString *pstQuery);

// ---- Host-port and IP text ----

// host [":" port]: also the Host value.
[[nodiscard]] uint32_t HttpEncodeHostPort(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const HttpHostPort *pstHostPort);
// The host alone: reg-name, IPv4 text, or "[" IPv6 text "]".
[[nodiscard]] uint32_t HttpEncodeHostPortEncodeBasedOnHostType(HttpEncodeState *pstEncodeState,
                                                               ZorAbnfMsg *pstAbnfMsg,
                                                               const HttpHostPort *pstHostPort);
// Dotted decimal of 4 address bytes.
[[nodiscard]] uint32_t HttpEncodeIpv4(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const uint8_t *pucAddr);
// IPv6 text without brackets: eight groups of four upper-case hexadecimal digits, or six groups
// and a dotted IPv4 tail for host type 4 with a mapped or compatible address.
[[nodiscard]] uint32_t HttpEncodeIpv6(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const uint8_t *pucAddr, const HttpHostPort *pstHostPort);
// 1 plain, 2 IPv4-mapped, 3 IPv4-compatible.
enum : uint32_t { HTTP_IPV6_PLAIN = 1, HTTP_IPV6_V4_MAPPED = 2, HTTP_IPV6_V4_COMPAT = 3 };
uint32_t HttpEncodeGetIpv6Type(const uint8_t *pucAddr);
// Two bytes (high first) as four hexadecimal characters into pucOut[0..3].
void HttpEncodeConvDec16ToHexStr4(const uint8_t *pucTwo, uint8_t *pucOut);

}  // extern "C"

#endif
