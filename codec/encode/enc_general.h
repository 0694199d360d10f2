// Value writers of the general headers: Connection, Content-Encoding, Content-Length, Expect,
// Host, Transfer-Encoding, Upgrade, User-Agent and Warning, with their item writers. Each header
// writer appends the field value alone (the walk writes name, ": " and CR LF) and takes its
// value record through a void pointer, as the header token table holds it. Writer convention:
// codec/encode_state.h; shared writers: codec/enc_value_common.h.
#ifndef ZOR_CODEC_ENC_GENERAL_H
#define ZOR_CODEC_ENC_GENERAL_H

#include <cstdint>

#include "encode_state.h"
#include "zorhttp/dsm_general.h"
#include "zorhttp/dsm_warning.h"

extern "C" {

// ---- Header writers (encode column of the header token table) ----

// HttpConnectionHdr: the items joined by ", "; a failed item gives kind 0x1AC.
[[nodiscard]] uint32_t HttpEncodeHdrConnection(HttpEncodeState *pstEncodeState,
                                               ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpContentEncodingHdr: the codings joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrContentEncoding(HttpEncodeState *pstEncodeState,
                                                    ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpContentLengthHdr: the length in decimal.
[[nodiscard]] uint32_t HttpEncodeHdrContentLength(HttpEncodeState *pstEncodeState,
                                                  ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpExpectHdr: the expectations joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrExpect(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const void *pvHdr);
// HttpHostPort: host [":" port].
[[nodiscard]] uint32_t HttpEncodeHdrHost(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const void *pvHdr);
// HttpTransferEncodingHdr: the transfer-codings joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrTransferEncoding(HttpEncodeState *pstEncodeState,
                                                     ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpUpgradeHdr: the products joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrUpgrade(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const void *pvHdr);
// HttpUserAgentHdr: products and comments separated by one SP (no comma).
[[nodiscard]] uint32_t HttpEncodeHdrUserAgent(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg, const void *pvHdr);
// HttpWarningHdr: the warning-values joined by ", ".
[[nodiscard]] uint32_t HttpEncodeHdrWarning(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const void *pvHdr);

// ---- Item writers ----

// One connection token: the stored text of an extension (1), the connection token table's
// text of 2 to 4; any other number is refused with kind 0x1B8.
[[nodiscard]] uint32_t HttpEncodeConnection(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const HttpConnectionVal *pstConnection);
// An expectation is present and, unless it is 100-continue, has its extension.
[[nodiscard]] uint32_t HttpValidateEncodeExpectExt(HttpEncodeState *pstEncodeState,
                                                   const HttpExpectation *pstExpectation);
// "100-continue", or name ["=" value] *(";" parameter).
[[nodiscard]] uint32_t HttpEncodeExpectExt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpExpectation *pstExpectation);
// code SP agent SP quoted-text [SP DQUOTE date DQUOTE], through the three steps below.
[[nodiscard]] uint32_t HttpEncodeWarningValue(HttpEncodeState *pstEncodeState,
                                              ZorAbnfMsg *pstAbnfMsg,
                                              const HttpWarningValue *pstWarnValue);
// code SP.
[[nodiscard]] uint32_t HttpEncodeWarningValueAddWarnCode(HttpEncodeState *pstEncodeState,
                                                         ZorAbnfMsg *pstAbnfMsg,
                                                         const HttpWarningValue *pstWarnValue);
// agent SP; an empty agent is refused (kind 0x191).
[[nodiscard]] uint32_t HttpEncodeWarningValueWarnAgent(HttpEncodeState *pstEncodeState,
                                                       ZorAbnfMsg *pstAbnfMsg,
                                                       const HttpWarningValue *pstWarnValue);
// The quoted warn-text ("" when absent or empty), then SP DQUOTE date DQUOTE when a date is set.
[[nodiscard]] uint32_t HttpEncodeWarningValueAddWarnText(HttpEncodeState *pstEncodeState,
                                                         ZorAbnfMsg *pstAbnfMsg,
                                                         const HttpWarningValue *pstWarnValue);
// "chunked" for any non-zero type, else the extension token and its ";" parameters.
[[nodiscard]] uint32_t HttpEncodeTransferCoding(HttpEncodeState *pstEncodeState,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                const HttpTransCoding *pstTranCode);
// name ["/" version].
[[nodiscard]] uint32_t HttpEncodeProduct(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const HttpProduct *pstProduct);
// The comment as stored (its parentheses are part of it).
[[nodiscard]] uint32_t HttpEncodeComment(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const HttpSmString *pstComment);
// Every User-Agent item after the first, each after one SP.
[[nodiscard]] uint32_t HttpEncodeHdrUserAgentSecondValue(HttpEncodeState *pstEncodeState,
                                                         ZorAbnfMsg *pstAbnfMsg,
                                                         const HttpUserAgentHdr *pstUserAgent);

}  // extern "C"

#endif
