// The six common headers of a message, written from their fast slots.
#include "enc_general.h"
#include "enc_value_common.h"
#include "encode_api.h"
#include "diag.h"

// Writes up to six header lines from the typed slots of an HttpHdrLst. HttpEncodeCommonHeader goes
// through the slots in a fixed order, skips the null ones and stops at the first failure. Each
// slot has a small function that supplies a header type, a value writer and log texts, and
// HttpEncodeCommHdrLine does the writing for all of them. Lines already written stay in the buffer
// when a later one fails, so a failure means giving up the whole head.
HTTP_SOURCE_FILE(99, HTTP_LOGMOD_CODEC)

namespace {

// What a common header's line logs when a step fails (each takes the function and the code).
struct CommHdrTexts {
    // Logged in place of the helper's own name, so that a log line points to the header function
    // that was running.
    const char *pcFunc;
    const char *pcNameFailed;
    const char *pcValueFailed;
    // Not logged in this file: it is handed on to HttpEncodeAddRunFast together with the place to
    // log.
    const char *pcCrLfFailed;
};

// name ": " value CR LF; the name comes from the header token table.
uint32_t HttpEncodeCommHdrLine(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               uint32_t enHdrType, const void *pvHdr, HttpHdrEncodeFunc pfnValue,
                               const CommHdrTexts &stTexts) {
    HTTP_TRACE();
    // The row is used without a null test, so enHdrType must be a type the table knows. The
    // functions below pass fixed constants; HttpEncodeHeaderFields, whose types come from the
    // message, tests the row instead.
    const HttpHdrTknRow *pstRow = HttpCodecGetHdrTknRow(enHdrType);
    uint32_t ulRet = HttpEncodeAddHeadNameColon(pstEncodeState, pstAbnfMsg,
                                                reinterpret_cast<const uint8_t *>(pstRow->pcTknStr),
                                                pstRow->ulTknLen);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, stTexts.pcFunc, stTexts.pcNameFailed, ulRet);
        return ulRet;
    }
    // pvHdr has lost its type, so the compiler cannot notice a writer paired with the wrong
    // header. Each caller must pass a type, a pointer and a writer that belong together.
    ulRet = pfnValue(pstEncodeState, pstAbnfMsg, pvHdr);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, stTexts.pcFunc, stTexts.pcValueFailed, ulRet);
        return ulRet;
    }
    // The site is put together by hand so that file and line are those of this helper while the
    // function name is the caller's.
    return HttpEncodeAddRunFast(pstEncodeState, pstAbnfMsg, "\r\n", 2, HTTP_ENC_KIND_ADD_STR,
                              stTexts.pcCrLfFailed,
                              HttpEncodeSite{kFileNo, static_cast<uint32_t>(__LINE__), kLogMod,
                                             stTexts.pcFunc});
}

}  // namespace

extern "C" {

uint32_t HttpEncodeCommHdrConnection(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                     const HttpConnectionHdr *pstConnection) {
    HTTP_TRACE();
    // The table has to sit inside the function, because __func__ gives the name of the function it
    // is written in. As static constexpr it is not rebuilt on each call.
    static constexpr CommHdrTexts kTexts = {
        __func__,
        "[HTTP] Add Connection header name failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add Connection header value failed when encoding header. FUNC: %s ExtInfo: "
        "Ret=0x%X",
        "[HTTP] Add CRLF failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X"};
    return HttpEncodeCommHdrLine(pstEncodeState, pstAbnfMsg, HTTP_HDR_TYPE_CONNECTION,
                                 pstConnection, HttpEncodeHdrConnection, kTexts);
}

// pstUserAgent must not be null; as for the other five, HttpEncodeCommonHeader makes that test
// before the call.
uint32_t HttpEncodeCommHdrUserAgent(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const HttpUserAgentHdr *pstUserAgent) {
    HTTP_TRACE();
    static constexpr CommHdrTexts kTexts = {
        __func__,
        "[HTTP] Add UserAgent header name failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add UserAgent header value failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add CRLF failed when encoding header.  FUNC: %s ExtInfo: Ret=0x%X"};
    return HttpEncodeCommHdrLine(pstEncodeState, pstAbnfMsg, HTTP_HDR_TYPE_USER_AGENT,
                                 pstUserAgent, HttpEncodeHdrUserAgent, kTexts);
}

// Writes one Warning line from the single slot; whatever the slot holds is left to
// HttpEncodeHdrWarning to lay out as one value.
uint32_t HttpEncodeCommHdrWarning(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpWarningHdr *pstWarning) {
    HTTP_TRACE();
    static constexpr CommHdrTexts kTexts = {
        __func__,
        "[HTTP] Add Warning header name failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add Warning header value failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add CRLF failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X"};
    return HttpEncodeCommHdrLine(pstEncodeState, pstAbnfMsg, HTTP_HDR_TYPE_WARNING, pstWarning,
                                 HttpEncodeHdrWarning, kTexts);
}

// The slot was settled by HttpEncodeTransferLen before the header walk began. A chunked message
// has had it removed, so no length line is written beside Transfer-Encoding.
uint32_t HttpEncodeCommHdrContentLength(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpContentLengthHdr *pstContentLength) {
    HTTP_TRACE();
    static constexpr CommHdrTexts kTexts = {
        __func__,
        "[HTTP] Add Content-Length header name failed when encoding header. FUNC: %s ExtInfo: "
        "Ret=0x%X",
        "[HTTP] Add Content-Length header value failed when encoding header. FUNC: %s ExtInfo: "
        "Ret=0x%X",
        "[HTTP] Add CRLF failed when encoding header.  FUNC: %s ExtInfo: Ret=0x%X"};
    return HttpEncodeCommHdrLine(pstEncodeState, pstAbnfMsg, HTTP_HDR_TYPE_CONTENT_LENGTH,
                                 pstContentLength, HttpEncodeHdrContentLength, kTexts);
}

// Describes the coding of the content and is independent of the framing; the transfer-coding is
// not one of the six slots here.
uint32_t HttpEncodeCommHdrContentEncoding(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const HttpContentEncodingHdr *pstContentEncoding) {
    HTTP_TRACE();
    static constexpr CommHdrTexts kTexts = {
        __func__,
        "[HTTP] Add Content-Encoding header name failed when encoding header. FUNC: %s ExtInfo: "
        "Ret=0x%X",
        "[HTTP] Add Content-Encoding header value failed when encoding header. FUNC: %s ExtInfo: "
        "Ret=0x%X",
        "[HTTP] Add CRLF failed when encoding header. FUNC:  %s ExtInfo: Ret=0x%X"};
    return HttpEncodeCommHdrLine(pstEncodeState, pstAbnfMsg, HTTP_HDR_TYPE_CONTENT_ENCODING,
                                 pstContentEncoding, HttpEncodeHdrContentEncoding, kTexts);
}

// A filled Host slot has a second effect: HttpEncodeIsShadowedHdrName then drops extension and
// undecoded headers named Host, so this is the line that remains.
uint32_t HttpEncodeCommHdrHost(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               const HttpHostPort *pstHost) {
    HTTP_TRACE();
    static constexpr CommHdrTexts kTexts = {
        __func__,
        "[HTTP] Add Host header name failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add Host header value failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
        " [HTTP] Add CRLF failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X"};
    return HttpEncodeCommHdrLine(pstEncodeState, pstAbnfMsg, HTTP_HDR_TYPE_HOST, pstHost,
                                 HttpEncodeHdrHost, kTexts);
}

uint32_t HttpEncodeCommonHeader(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpHdrLst *pstHeader) {
    HTTP_TRACE();
    // Starts at 0 so that a list with all six slots empty succeeds and writes nothing.
    uint32_t ulRet = 0;
    if (pstHeader->pstConnection != nullptr)
        ulRet = HttpEncodeCommHdrConnection(pstEncodeState, pstAbnfMsg, pstHeader->pstConnection);
    // The ulRet test in this and the following steps keeps the first failure. If Warning fails,
    // Content-Length, Content-Encoding and Host are not tried and Warning's code is returned.
    if (ulRet == 0 && pstHeader->pstUserAgent != nullptr)
        ulRet = HttpEncodeCommHdrUserAgent(pstEncodeState, pstAbnfMsg, pstHeader->pstUserAgent);
    if (ulRet == 0 && pstHeader->pstWarning != nullptr)
        ulRet = HttpEncodeCommHdrWarning(pstEncodeState, pstAbnfMsg, pstHeader->pstWarning);
    if (ulRet == 0 && pstHeader->pstContentLength != nullptr)
        ulRet = HttpEncodeCommHdrContentLength(pstEncodeState, pstAbnfMsg,
                                               pstHeader->pstContentLength);
    if (ulRet == 0 && pstHeader->pstContentEncoding != nullptr)
        ulRet = HttpEncodeCommHdrContentEncoding(pstEncodeState, pstAbnfMsg,
                                                 pstHeader->pstContentEncoding);
    // Last of the six; the order of these tests is the order of the lines in the message.
    if (ulRet == 0 && pstHeader->pstHost != nullptr)
        ulRet = HttpEncodeCommHdrHost(pstEncodeState, pstAbnfMsg, pstHeader->pstHost);
    return ulRet;
}

}  // extern "C"
