// Message framing: the grammar of a chunk-size line and where a message's body ends. The body
// decoder and the connection manager's stream delimiter both frame by these two functions, so
// that the two can never cut a stream in different places.
#ifndef ZOR_CODEC_DEC_FRAMING_H
#define ZOR_CODEC_DEC_FRAMING_H

#include <cstdint>

#include "zorhttp/dsm.h"

extern "C" {

// ---- Chunk-size line ----
//
//   chunk-size-line = 1*HEXDIG *( BWS ";" BWS token [ BWS "=" BWS ( token / quoted-string ) ] )
//                     CR LF
//
// with BWS = *( SP / HTAB ); no CR, LF or NUL anywhere else in the line.
enum HttpChunkLine : uint32_t {
    HTTP_CHUNK_LINE_OK = 0,       // a whole line: *pulSize its size, *pulLineLen its bytes with CR LF
    HTTP_CHUNK_LINE_PARTIAL = 1,  // the text ends inside a line that is right so far
    HTTP_CHUNK_LINE_BAD = 2,      // not a chunk-size line; *pulLineLen is where it went wrong
    HTTP_CHUNK_LINE_TOO_BIG = 3,  // the size does not fit 32 bits
};
// The part of the line after the digits, through its CR LF; *pulLineLen as below.
uint32_t HttpCodecChunkExtension(const uint8_t *pucText, uint32_t ulLen, uint32_t *pulLineLen);
// The line after its ulDigits digits (at least one) through HttpCodecChunkExtension; the
// answer of HttpCodecChunkSizeLine.
uint32_t HttpCodecChunkLineAfterDigits(const uint8_t *pucText, uint32_t ulLen, uint32_t ulDigits,
                                       uint32_t *pulLineLen);

}  // extern "C"

// The value of every byte as a hex digit; 0xFF for a byte that is none.
struct HttpHexDigits {
    uint8_t aucValue[256];
};
constexpr HttpHexDigits HttpMakeHexDigits() {
    HttpHexDigits st{};
    for (int c = 0; c < 256; ++c) {
        st.aucValue[c] = (c >= '0' && c <= '9')   ? static_cast<uint8_t>(c - '0')
                         : (c >= 'a' && c <= 'f') ? static_cast<uint8_t>(c - 'a' + 10)
                         : (c >= 'A' && c <= 'F') ? static_cast<uint8_t>(c - 'A' + 10)
                                                  : uint8_t{0xFF};
    }
    return st;
}
inline constexpr HttpHexDigits kHttpHexDigits = HttpMakeHexDigits();

extern "C" {

// Reads the chunk-size line at the start of [pucText, pucText + ulLen). *pulSize holds the
// digits read so far on every answer but TOO_BIG, *pulDigits their number. Inline, as every
// chunk of a walk reads one: the usual line, CR LF right after the digits, is answered here.
inline uint32_t HttpCodecChunkSizeLine(const uint8_t *pucText, uint32_t ulLen, uint32_t *pulSize,
                                       uint32_t *pulDigits, uint32_t *pulLineLen) {
    uint32_t ulSize = 0;
    uint32_t ulDigits = 0;
    for (uint32_t v; ulDigits < ulLen && (v = kHttpHexDigits.aucValue[pucText[ulDigits]]) <= 0xF;
         ++ulDigits) {
        if (ulSize > 0x0FFFFFFFu) return HTTP_CHUNK_LINE_TOO_BIG;
        ulSize = (ulSize << 4) | v;
    }
    *pulSize = ulSize;
    *pulDigits = ulDigits;
    *pulLineLen = ulDigits;
    if (ulDigits == 0) return ulLen != 0 ? HTTP_CHUNK_LINE_BAD : HTTP_CHUNK_LINE_PARTIAL;
    if (ulLen - ulDigits >= 2 && pucText[ulDigits] == '\r' && pucText[ulDigits + 1] == '\n') {
        *pulLineLen = ulDigits + 2;
        return HTTP_CHUNK_LINE_OK;
    }
    return HttpCodecChunkLineAfterDigits(pucText, ulLen, ulDigits, pulLineLen);
}

// ---- Where the body ends ----
//
// RFC 9112 section 6: a final chunked coding frames a chunked body; any other Transfer-Encoding
// of a response runs the body to the close of the connection; without Transfer-Encoding the
// Content-Length does; a request with neither has no body, a response with neither runs to
// the close. 1xx, 204 and 304 responses have no body. (A response to HEAD, and a 2xx to
// CONNECT, have none either: only the caller knows the request.)
enum HttpBodyFrame : uint32_t {
    HTTP_BODY_FRAME_NONE = 1,
    HTTP_BODY_FRAME_CHUNKED = 2,
    HTTP_BODY_FRAME_LENGTH = 3,
    HTTP_BODY_FRAME_CLOSE = 5,
};
// The framing of a decoded head: 0 with *penFrame (and, for LENGTH, *pulLength), or 440 when
// the head frames its body in a way a reader could take two ways, which is refused: a request
// whose last transfer-coding is not chunked, that names chunked more than once, or that has
// Content-Length beside Transfer-Encoding; an HTTP/1.0 message with Transfer-Encoding.
[[nodiscard]] uint32_t HttpCodecBodyFraming(const HttpMsg *pstMsg, uint32_t *penFrame,
                                            uint32_t *pulLength);

}  // extern "C"

#endif
