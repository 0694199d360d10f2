// Request line, status line, method and version. Nothing here skips white space: every
// separator is exactly one SP.
#include <cstring>

#include "codec_tables.h"
#include "dec_startline.h"
#include "dec_value_common.h"
#include "decode_state.h"
#include "diag.h"

HTTP_SOURCE_FILE(81, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoToken = 407;
constexpr uint32_t kKindNoChr = 410;
constexpr uint32_t kKindBadRun = 412;
constexpr uint32_t kKindNoEol = 413;
constexpr uint32_t kKindNoVersion = 417;
constexpr uint32_t kKindNoString = 439;

// A known method by the exact letters of the method group; any other token (a known one in
// another letter case too) is an extension method.
uint32_t KnownMethod(const ZorAbnfStr &stTkn) {
    const uint32_t ulId = HttpCodecFindExactTkn(HTTP_TKN_GRP_METHOD, stTkn.pucData, stTkn.ulLen);
    return ulId != ZOR_ABNF_TKN_NONE ? ulId : static_cast<uint32_t>(HTTP_METHOD_EXTENSION);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The number read last took exactly one digit (the read leaves its run between mark and cursor).
bool OneDigitRead(const ZorAbnfMsg *pstAbnfMsg) {
    return ZorAbnfCursorPtr(pstAbnfMsg) - ZorAbnfMarkPtr(pstAbnfMsg) == 1;
}

bool ExpectSp(ZorAbnfMsg *pstAbnfMsg) {
    return ZorAbnfExpectChr(pstAbnfMsg, ' ', ZOR_ABNF_EXACT) == ZOR_ABNF_OK;
}

// A status code is exactly three digits.
constexpr uint32_t kCodeDigits = 3;

// SP, the status code and SP as ExpectSp, ZorAbnfGetUlDigit and ExpectSp read them, in one pass
// where the code has its three digits: the same value, the scanner left as the second SP's read
// leaves it. False, nothing done: the reads take it.
bool SpCodeSpInPlace(ZorAbnfMsg *pstAbnfMsg, uint32_t *pulCode) {
    constexpr uint32_t kMaxDigits = kCodeDigits;
    if (pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ) return false;
    const uint8_t *const p = ZorAbnfCursorPtr(pstAbnfMsg);
    const uint32_t ulLeft = ZorAbnfLeft(pstAbnfMsg);
    if (ulLeft < 3 || p[0] != ' ') return false;
    uint32_t ulCode = 0;
    uint32_t i = 1;
    for (; i < ulLeft && i <= kMaxDigits && IsDigit(p[i]); ++i) ulCode = ulCode * 10 + (p[i] - '0');
    if (i != kCodeDigits + 1 || i == ulLeft || p[i] != ' ') return false;
    *pulCode = ulCode;
    ZorAbnfTookRead(pstAbnfMsg, p + i, p + i + 1);
    return true;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeMethod(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpMethod *pstMethod) {
    HTTP_TRACE();
    ZorAbnfStr stTkn;
    const uint32_t ulScan = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, &stTkn);
    if (ulScan != ZOR_ABNF_OK || stTkn.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get method token failed. FUNC: %s ExtInfo: Ret=0x%X ", static_cast<unsigned>(ulScan));
        return HTTP_ERR(kKindNoToken);
    }
    pstMethod->enMethodType = KnownMethod(stTkn);
    if (pstMethod->enMethodType != HTTP_METHOD_EXTENSION) return 0;
    const uint32_t ulRet =
        HttpSmCreateString(pstDecodeInfo->pstMemCp, stTkn.pucData, stTkn.ulLen, &pstMethod->pstrMethodType);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create string for Ext-Method failed. FUNC: %s ret:%lu", static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

uint32_t HttpDecodeVersion(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpVersion *pstVersion) {
    HTTP_TRACE();
    static constexpr uint8_t kName[] = {'H', 'T', 'T', 'P', '/'};
    // "HTTP/" and two one-digit numbers with a dot between them, read in one pass: the same
    // values and the scanner left as the reads below leave it (the minor digit just read).
    const uint8_t *const p = (pstAbnfMsg != nullptr) ? ZorAbnfCursorPtr(pstAbnfMsg) : nullptr;
    const uint32_t ulLeft = (pstAbnfMsg != nullptr) ? ZorAbnfLeft(pstAbnfMsg) : 0;
    if (pstVersion != nullptr && ulLeft >= sizeof(kName) + 3 &&
        pstAbnfMsg->ucMode == ZOR_ABNF_MODE_READ &&
        std::memcmp(p, kName, sizeof(kName)) == 0 && IsDigit(p[5]) && p[6] == '.' &&
        IsDigit(p[7]) && (ulLeft == sizeof(kName) + 3 || !IsDigit(p[8]))) {
        ZorAbnfTookRead(pstAbnfMsg, p + 7, p + 8);
        pstVersion->ucMajor = static_cast<uint8_t>(p[5] - '0');
        pstVersion->ucMinor = static_cast<uint8_t>(p[7] - '0');
        return 0;
    }
    if (ZorAbnfExpectStr(pstAbnfMsg, kName, sizeof(kName), ZOR_ABNF_EXACT) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect 'HTTP/' failed when decoding version. FUNC: %s ");
        return HTTP_ERR(kKindNoString);
    }
    // One digit each side of the dot: "HTTP/01.1", "HTTP/1.01" and "HTTP/11.1" fail.
    if (ZorAbnfGetUcDigit(pstAbnfMsg, &pstVersion->ucMajor) != ZOR_ABNF_OK ||
        !OneDigitRead(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get major version no. failed when decoding version. FUNC: %s ");
        return HTTP_ERR(kKindNoVersion);
    }
    if (ZorAbnfExpectChr(pstAbnfMsg, '.', ZOR_ABNF_EXACT) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect dot after major version no failed when decoding version. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    if (ZorAbnfGetUcDigit(pstAbnfMsg, &pstVersion->ucMinor) != ZOR_ABNF_OK ||
        !OneDigitRead(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get minor version no. failed when decoding version. FUNC: %s ");
        return HTTP_ERR(kKindNoVersion);
    }
    return 0;
}

uint32_t HttpDecodeRequestLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpRequestLine *pstRequestLine) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeMethod(pstDecodeInfo, pstAbnfMsg, &pstRequestLine->stMethod);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode method failed when decoding request line. FUNC: %s ExtInfo: Ret = 0x%x",
                 static_cast<unsigned>(ulRet));
        return ulRet;
    }
    if (!ExpectSp(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect first SP failed when decoding request line. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    HttpUri *pstUri = &pstRequestLine->stRequestURI;
    if (pstRequestLine->stMethod.enMethodType == HTTP_METHOD_CONNECT) {
        pstUri->enUriType = HTTP_URI_TYPE_AUTHORITY;
        pstUri->bIsNotAsterisk = 1;
        ulRet = HttpDecodeAuthority(pstDecodeInfo, pstAbnfMsg, pstUri);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode authority failed. FUNC: %s  ExtInfo: Ret=0x%X", static_cast<unsigned>(ulRet));
            return ulRet;
        }
    } else {
        ulRet = HttpDecodeRequestURI(pstDecodeInfo, pstAbnfMsg, pstUri);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode Request URI failed when decoding request line. FUNC: %s ExtInfo: Ret = 0x%x",
                     static_cast<unsigned>(ulRet));
            return ulRet;
        }
    }
    if (!ExpectSp(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect second SP failed when decoding request line. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    ulRet = HttpDecodeVersion(pstDecodeInfo, pstAbnfMsg, &pstRequestLine->stHttpVersion);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode version failed when decoding request line. FUNC: %s ExtInfo: Ret = 0x%x",
                 static_cast<unsigned>(ulRet));
        return ulRet;
    }
    if (ZorAbnfExpectEol(pstAbnfMsg) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect EOL failed when decoding request line. FUNC: %s ");
        return HTTP_ERR(kKindNoEol);
    }
    return 0;
}

uint32_t HttpDecodeStatusLine(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpStatusLine *pstStatusLine) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeVersion(pstDecodeInfo, pstAbnfMsg, &pstStatusLine->stHttpVersion);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode version failed when decoding status line. FUNC: %s ExtInfo: Ret = 0x%x",
                 static_cast<unsigned>(ulRet));
        return ulRet;
    }
    // Mostly read in one pass; else by the three reads below.
    const bool bRead = SpCodeSpInPlace(pstAbnfMsg, &pstStatusLine->ulHttpStatusCode);
    if (!bRead && !ExpectSp(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect first SP failed when decoding status line. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    if (!bRead && (ZorAbnfGetUlDigit(pstAbnfMsg, &pstStatusLine->ulHttpStatusCode) != ZOR_ABNF_OK ||
                   ZorAbnfCursorPtr(pstAbnfMsg) - ZorAbnfMarkPtr(pstAbnfMsg) != kCodeDigits)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get status code failed when decoding status line. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    // The second SP is required even before an empty reason phrase.
    if (!bRead && !ExpectSp(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect second SP failed when decoding status line. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    pstStatusLine->stReasonPhrase = HttpSmString{0, nullptr};
    if (ZorAbnfTryExpectEol(pstAbnfMsg) == ZOR_ABNF_OK) return 0;
    ZorAbnfStr stPhrase;
    ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TEXT, &stPhrase);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get reason phrase failed when decoding status line. FUNC: %s , ExtInfo: Ret=0x%X",
                 static_cast<unsigned>(ulRet));
        return HTTP_ERR(kKindBadRun);
    }
    if (stPhrase.ulLen != 0) {
        ulRet = HttpCodecCreateStringFromAbnfStrInline(pstDecodeInfo->pstMemCp, &stPhrase,
                                                       &pstStatusLine->stReasonPhrase);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Create string for reason phrase failed when decoding status line. FUNC: %s ret:%lu",
                     static_cast<unsigned long>(ulRet));
            return ulRet;
        }
    }
    // A TEXT run stops at HT, CR, LF and NUL: any of them here fails the line.
    if (ZorAbnfExpectEol(pstAbnfMsg) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect EOL failed when decoding status line. FUNC: %s ");
        return HTTP_ERR(kKindNoEol);
    }
    return 0;
}

}  // extern "C"
