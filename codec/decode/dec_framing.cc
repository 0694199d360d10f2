// Message framing: the chunk-size line grammar and the body framing of a decoded head.
#include "dec_framing.h"

#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"

HTTP_SOURCE_FILE(89, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNotHere = 440;

// RFC 9110 tchar.
constexpr bool IsTchar(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '\'' || c == '*' ||
           c == '+' || c == '-' || c == '.' || c == '^' || c == '_' || c == '`' || c == '|' ||
           c == '~';
}
// qdtext, and the byte after a backslash in a quoted-pair (which may also be '"' or '\').
constexpr bool IsQdText(uint8_t c) {
    return c == '\t' || c == ' ' || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
           (c >= 0x5D && c <= 0x7E) || c >= 0x80;
}
constexpr bool IsQuotedPairChr(uint8_t c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }
// A reader over [p, pucEnd): each step answers whether the text went on far enough.
struct Line {
    const uint8_t *p;
    const uint8_t *pucEnd;
    bool More() const { return p != pucEnd; }
    void SkipBws() {
        while (p != pucEnd && (*p == ' ' || *p == '\t')) ++p;
    }
    // A token: false when there is none here (the text ending counts as "went on").
    bool Token() {
        const uint8_t *const q = p;
        while (p != pucEnd && IsTchar(*p)) ++p;
        return p != q || p == pucEnd;
    }
    // A quoted-string from its opening '"': false at a byte it may not hold.
    bool Quoted() {
        ++p;
        while (p != pucEnd) {
            const uint8_t c = *p;
            if (c == '"') {
                ++p;
                return true;
            }
            if (c == '\\') {
                if (++p == pucEnd) return true;
                if (!IsQuotedPairChr(*p)) return false;
            } else if (!IsQdText(c)) {
                return false;
            }
            ++p;
        }
        return true;
    }
};

}  // namespace

extern "C" {

uint32_t HttpCodecChunkExtension(const uint8_t *pucText, uint32_t ulLen, uint32_t *pulLineLen) {
    Line l{pucText, pucText + ulLen};
    const auto Answer = [&](uint32_t ulWhat) {
        *pulLineLen = static_cast<uint32_t>(l.p - pucText);
        return ulWhat;
    };
    // White space stands only before a ';' or a '=', never before the line end.
    for (const uint8_t *pucBlanks = l.p;; pucBlanks = l.p) {
        l.SkipBws();
        if (!l.More()) return Answer(HTTP_CHUNK_LINE_PARTIAL);
        if (*l.p == '\r' && l.p == pucBlanks) {
            if (l.pucEnd - l.p < 2) return Answer(HTTP_CHUNK_LINE_PARTIAL);
            if (l.p[1] != '\n') return Answer(HTTP_CHUNK_LINE_BAD);
            l.p += 2;
            return Answer(HTTP_CHUNK_LINE_OK);
        }
        if (*l.p != ';') return Answer(HTTP_CHUNK_LINE_BAD);
        ++l.p;
        l.SkipBws();
        if (!l.Token()) return Answer(HTTP_CHUNK_LINE_BAD);
        const Line stAfterName = l;
        l.SkipBws();
        if (!l.More()) return Answer(HTTP_CHUNK_LINE_PARTIAL);
        if (*l.p != '=') {
            l = stAfterName;  // another ';' or the line end, read above
            continue;
        }
        ++l.p;
        l.SkipBws();
        if (!l.More()) return Answer(HTTP_CHUNK_LINE_PARTIAL);
        if (!(*l.p == '"' ? l.Quoted() : l.Token())) return Answer(HTTP_CHUNK_LINE_BAD);
    }
}

uint32_t HttpCodecChunkLineAfterDigits(const uint8_t *pucText, uint32_t ulLen, uint32_t ulDigits,
                                       uint32_t *pulLineLen) {
    uint32_t ulExtLen = 0;
    const uint32_t ulRet = HttpCodecChunkExtension(pucText + ulDigits, ulLen - ulDigits, &ulExtLen);
    *pulLineLen = ulDigits + ulExtLen;
    return ulRet;
}

uint32_t HttpCodecBodyFraming(const HttpMsg *pstMsg, uint32_t *penFrame, uint32_t *pulLength) {
    *penFrame = HTTP_BODY_FRAME_NONE;
    if (pulLength != nullptr) *pulLength = 0;
    if (pstMsg == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    const bool bRequest = pstMsg->bRequest == 1;
    const HttpVersion &stVer = bRequest ? pstMsg->unStartLine.stRequestLine.stHttpVersion
                                        : pstMsg->unStartLine.stStatusLine.stHttpVersion;
    const auto *pstTe = static_cast<const HttpTransferEncodingHdr *>(
        HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstMsg));
    uint32_t ulLength = 0;
    const bool bHasLength = HttpDsmHttpMsgIsCLExsit(pstMsg, &ulLength) == 1;
    if (!bRequest) {
        const uint32_t ulCode = pstMsg->unStartLine.stStatusLine.ulHttpStatusCode;
        if ((ulCode >= 100 && ulCode < 200) || ulCode == 204 || ulCode == 304) return 0;
    }
    if (pstTe != nullptr && pstTe->ulNoOfTransCoding != 0 && pstTe->ppstTransCoding != nullptr) {
        uint32_t ulChunked = 0;
        for (uint32_t i = 0; i < pstTe->ulNoOfTransCoding; ++i) {
            const HttpTransCoding *pstCoding = pstTe->ppstTransCoding[i];
            if (pstCoding != nullptr && pstCoding->enTransCodingType == HTTP_TRANS_CODING_CHUNKED)
                ++ulChunked;
        }
        const HttpTransCoding *pstLast = pstTe->ppstTransCoding[pstTe->ulNoOfTransCoding - 1];
        const bool bLastChunked =
            pstLast != nullptr && pstLast->enTransCodingType == HTTP_TRANS_CODING_CHUNKED;
        const bool bOld = stVer.ucMajor == 1 && stVer.ucMinor == 0;
        if (bOld || (bRequest && (!bLastChunked || ulChunked > 1 || bHasLength))) {
            HTTP_LOG(2,
                     "[HTTP] Transfer-Encoding does not frame the message. FUNC: %s ExtInfo: "
                     "NoOfCode=%lu bRequest=%u",
                     static_cast<unsigned long>(pstTe->ulNoOfTransCoding),
                     static_cast<unsigned>(pstMsg->bRequest));
            return HTTP_ERR(kKindNotHere);
        }
        *penFrame = bLastChunked ? HTTP_BODY_FRAME_CHUNKED : HTTP_BODY_FRAME_CLOSE;
        return 0;
    }
    if (bHasLength) {
        *penFrame = HTTP_BODY_FRAME_LENGTH;
        if (pulLength != nullptr) *pulLength = ulLength;
        return 0;
    }
    *penFrame = bRequest ? HTTP_BODY_FRAME_NONE : HTTP_BODY_FRAME_CLOSE;
    return 0;
}

}  // extern "C"
