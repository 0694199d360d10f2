// Readers of the first line of a message (request line, status line) and of every URI form:
// the request-URI ("*", abs_path, absoluteURI), the authority of CONNECT, absolute and relative
// URIs of header values, and host and port.
//
// Every reader takes the character set and the memory control from the decode state and
// allocates what it decodes from that memory control; nothing is freed on failure (the parts
// go with the message). A failed reader leaves its record partly filled.
#ifndef ZOR_CODEC_DEC_STARTLINE_H
#define ZOR_CODEC_DEC_STARTLINE_H

#include <cstdint>

#include "zor_abnf.h"
#include "zorhttp/dsm_records.h"

struct HttpDecodeInfo;

extern "C" {

// method SP request-URI SP version end-of-line. For CONNECT the request-URI is an authority.
[[nodiscard]] uint32_t HttpDecodeRequestLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                             HttpRequestLine *pstRequestLine);
// version SP status-code SP [reason-phrase] end-of-line.
[[nodiscard]] uint32_t HttpDecodeStatusLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            HttpStatusLine *pstStatusLine);
// The method token: a known method by its exact letters, any other token an extension method.
[[nodiscard]] uint32_t HttpDecodeMethod(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpMethod *pstMethod);
// "HTTP/" major "." minor.
[[nodiscard]] uint32_t HttpDecodeVersion(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         HttpVersion *pstVersion);
// "*", abs_path or absoluteURI; what follows is left to the caller.
[[nodiscard]] uint32_t HttpDecodeRequestURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                            HttpUri *pstUri);
// HttpDecodeRequestURI, which must use up the whole text (else the bare value 410).
[[nodiscard]] uint32_t HttpDecodeAndValidateReqURI(HttpDecodeInfo *pstDecodeInfo,
                                                   ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri);
// absoluteURI; ulFlag 1: the scheme and its ':' were read already (into pstUri).
[[nodiscard]] uint32_t HttpDecodeAbsoURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                         uint32_t ulFlag, HttpUri *pstUri);
// Relative URI: ["//" authority] [path] ["?" query]; an empty text is one.
[[nodiscard]] uint32_t HttpDecodeRelURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        HttpUri *pstUri);
// [userinfo "@"] host [":" port] into pstUserInfo and a new pstHostPort.
[[nodiscard]] uint32_t HttpDecodeAuthority(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                           HttpUri *pstUri);
// host [":" port]: a dotted IPv4 address, an IPv6 address in brackets, or a host name (which
// may be empty). iPort is -1 without a port; a port above 65535 fails.
[[nodiscard]] uint32_t HttpDecodeHostPort(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpHostPort *pstHostPort);

}  // extern "C"

#endif
