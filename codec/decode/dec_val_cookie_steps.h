// Steps that the Cookie, Set-Cookie and Set-Cookie2 decoders share, written once and expanded
// in each decoder's own file so that codes and recorded positions carry that file's number:
// include this header after the file's HTTP_SOURCE_FILE line.
//
// Set-Cookie and Set-Cookie2 decode a cookie, an attribute and an attribute value the same way;
// they differ only in their log texts, their attribute table and the steps they call, which
// CookieSteps holds.
#ifndef ZOR_CODEC_DEC_VAL_COOKIE_STEPS_H
#define ZOR_CODEC_DEC_VAL_COOKIE_STEPS_H

#include <cstring>

#include "codec_tables.h"
#include "dec_val_cookie.h"
#include "dec_value_common.h"
#include "diag.h"
#include "ssp.h"

namespace {

constexpr uint32_t kKindCookieNoTkn = 407;    // attribute name not read
constexpr uint32_t kKindCookieNoChr = 410;    // an expected character is missing
constexpr uint32_t kKindCookieNoPath = 412;   // an empty unquoted path
constexpr uint32_t kKindCookieRefused = 440;  // an attribute that is not taken here

// The end of the run of token bytes from p in the class words pulClass, eight bytes a step
// while eight are left.
inline const uint8_t *CookieTokenEnd(const uint32_t *pulClass, const uint8_t *p,
                                     const uint8_t *pucEnd) {
    while (pucEnd - p >= 8) {
        for (uint32_t i = 0; i < 8; ++i) {
            if ((pulClass[p[i]] & HTTP_MASK_TOKEN) == 0) return p + i;
        }
        p += 8;
    }
    return HttpDecodeClassRunEnd(pulClass, p, pucEnd, HTTP_MASK_TOKEN);
}

// ZorAbnfExpectStr(m, pucStr, ulLen, ZOR_ABNF_EXACT) (and ZorAbnfTryExpectStr) without the
// call: the same commit, results and step over the bytes (ulLen above 0, pucStr set).
inline uint32_t CookieExactStr(ZorAbnfMsg *pstAbnfMsg, const uint8_t *pucStr, uint32_t ulLen) {
    ZorAbnfCommit(pstAbnfMsg);
    if (pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ) return ZOR_ABNF_ERR_MODE;
    if (ZorAbnfLeft(pstAbnfMsg) < ulLen) return ZOR_ABNF_ERR_NOMATCH;
    if (std::memcmp(pstAbnfMsg->pucCursor, pucStr, ulLen) != 0) return ZOR_ABNF_ERR_NOMATCH;
    ZorAbnfTookRead(pstAbnfMsg, pstAbnfMsg->pucCursor, pstAbnfMsg->pucCursor + ulLen);
    return ZOR_ABNF_OK;
}

// The end of the run of SP and HT from p.
inline const uint8_t *CookieBlanksEnd(const uint8_t *p, const uint8_t *pucEnd) {
    while (p != pucEnd && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

// HttpDecodeSkipLWS, with its commonest case here: one blank stepped over as the value
// readers' white-space step does it (see HttpDecodePlainOneBlank).
inline void CookieSkipLWS(ZorAbnfMsg *pstAbnfMsg) {
    const uint8_t *const q = pstAbnfMsg->pucCursor;
    if (HttpDecodePlainOneBlank(pstAbnfMsg, q)) {
        ZorAbnfTookRead(pstAbnfMsg, q + 1, q + 1);
        return;
    }
    HttpDecodeSkipLWS(pstAbnfMsg);
}

// Where the '=' after a name may stand: at p itself (mostly), else past the blanks from p.
inline const uint8_t *CookieEqualAt(const uint8_t *p, const uint8_t *pucEnd) {
    return (p != pucEnd && *p == '=') ? p : CookieBlanksEnd(p, pucEnd);
}

// The end of the run of path characters from p in the class words pulClass: it stops at ';'
// and ',' as ReadCookiePathRun does.
inline const uint8_t *CookiePathEnd(const uint32_t *pulClass, const uint8_t *p,
                                    const uint8_t *pucEnd) {
    while (p != pucEnd && *p != ';' && *p != ',' && (pulClass[*p] & HTTP_MASK_COOKIE_PATH) != 0)
        ++p;
    return p;
}

// A plain Comment, Domain, Max-Age or Path value after its name: the value [pucValue,
// pucValueEnd) and where the row leaves the cursor after it (pucAfter).
struct CookieUnquotedAvValue {
    const uint8_t *pucValue;
    const uint8_t *pucValueEnd;
    const uint8_t *pucAfter;
};

// Finds the value of a value row as the row reads it from p, the end of the name ('=' between
// blanks, then a token, or for a path a run of path characters; a token is followed by its
// blanks, a path by nothing); false for anything else (quotes, an empty run, white space that
// may fold).
inline bool CookieScanUnquotedAvValue(const uint32_t *pulClass, const uint8_t *p,
                                   const uint8_t *pucEnd, bool bPath, CookieUnquotedAvValue *pstScan) {
    const uint8_t *const pucEqual = CookieEqualAt(p, pucEnd);
    if (pucEqual == pucEnd || *pucEqual != '=') return false;
    const uint8_t *const pucValue = CookieBlanksEnd(pucEqual + 1, pucEnd);
    if (pucValue != pucEnd && *pucValue == '"') return false;
    const uint8_t *const pucValueEnd = bPath ? CookiePathEnd(pulClass, pucValue, pucEnd)
                                             : CookieTokenEnd(pulClass, pucValue, pucEnd);
    if (pucValueEnd == pucValue) return false;
    const uint8_t *const pucAfter = bPath ? pucValueEnd : CookieBlanksEnd(pucValueEnd, pucEnd);
    if (pucEnd - pucAfter >= 3 && pucAfter[0] == '\r' && pucAfter[1] == '\n' &&
        (pucAfter[2] == ' ' || pucAfter[2] == '\t'))
        return false;
    *pstScan = CookieUnquotedAvValue{pucValue, pucValueEnd, pucAfter};
    return true;
}

// The token reads leave escapes off and the token class set.
inline void CookieTokenRead(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg) {
    ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
}

// The path characters (letters, digits and @`!#$%&'()*+-./:=^_|~) at the cursor: the run stops
// at ';' and ',', which separate the next parameter or attribute and the next cookie. Read byte
// by byte so that a long line of "Path=a;Path=a;..." costs one pass.
inline void ReadCookiePathRun(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              ZorAbnfStr *pstRun) {
    ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_COOKIE_PATH);
    ZorAbnfStr stLeft{nullptr, 0};
    (void)ZorAbnfGetScanningStr(pstAbnfMsg, &stLeft);
    // The class words themselves where the scanner holds the set, else the set by its handle.
    const uint32_t *const pulClass = HttpDecodeDirectClasses(pstDecodeInfo, pstAbnfMsg);
    uint32_t ulLen = 0;
    while (ulLen < stLeft.ulLen) {
        const uint8_t ucByte = stLeft.pucData[ulLen];
        if (ucByte == ';' || ucByte == ',') break;
        if (pulClass != nullptr ? (pulClass[ucByte] & HTTP_MASK_COOKIE_PATH) == 0
                                : ZorAbnfChrsetFind(pstDecodeInfo->ulCharsetId, ucByte,
                                                    HTTP_MASK_COOKIE_PATH) == 0)
            break;
        ++ulLen;
    }
    *pstRun = ZorAbnfStr{stLeft.pucData, ulLen};
    (void)ZorAbnfConsume(pstAbnfMsg, ulLen);
}

// Log texts and function names of one path reader.
struct CookiePathTexts {
    const char *pcFunc;
    const char *pcQStrFail;
    const char *pcEmpty;
    const char *pcStrFail;
};

// A path into pstValue: the rest of a quoted-string when '"' comes first (type 1), else a run
// of path characters (type 0, kind 412 when empty).
inline uint32_t DecodeCookiePathValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpValue *pstValue, const CookiePathTexts &stTexts) {
    uint32_t ulRet;
    if (HttpDecodeTryChr(pstAbnfMsg, '"')) {
        pstValue->enValueType = HTTP_VALUE_TYPE_QUOTED_STRING;
        ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 1, &pstValue->pstrValue);
        if (ulRet != 0) HTTP_LOG_AS(2, stTexts.pcFunc, stTexts.pcQStrFail, ulRet);
        return ulRet;
    }
    ZorAbnfStr stRun;
    ReadCookiePathRun(pstDecodeInfo, pstAbnfMsg, &stRun);
    if (stRun.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulRet = HTTP_ERR(kKindCookieNoPath);
        HTTP_LOG_AS(2, stTexts.pcFunc, stTexts.pcEmpty, ulRet);
        return ulRet;
    }
    pstValue->enValueType = HTTP_VALUE_TYPE_TOKEN;
    ulRet = HttpSmCreateString(pstDecodeInfo->pstMemCp, stRun.pucData, stRun.ulLen,
                               &pstValue->pstrValue);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, stTexts.pcFunc, stTexts.pcStrFail, static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

// An attribute table is indexed by the id itself: row i holds id i.
constexpr bool RowsById(const HttpDecodeCookieAvCllbkFunc (&astRows)[HTTP_DEC_COOKIE_AV_ROWS]) {
    for (uint32_t i = 0; i < HTTP_DEC_COOKIE_AV_ROWS; ++i) {
        if (astRows[i].ulCookieAvId != i) return false;
    }
    return true;
}

// What a Set-Cookie or Set-Cookie2 cookie decode calls and logs.
struct CookieSteps {
    const HttpDecodeCookieAvCllbkFunc *pstRows;  // HTTP_DEC_COOKIE_AV_ROWS rows
    uint32_t (*pfnDecodeAv)(HttpDecodeInfo *, ZorAbnfMsg *, HttpCookieAv *);
    uint32_t (*pfnDecodePath)(HttpDecodeInfo *, ZorAbnfMsg *, HttpCookieAv *);
    uint32_t (*pfnDecodeAvValue)(HttpDecodeInfo *, ZorAbnfMsg *, uint32_t, HttpCookieAv *);
    // Names the steps log under.
    const char *pcCookieFunc;
    const char *pcAvFunc;
    const char *pcAvValueFunc;
    // Cookie.
    const char *pcNameValueFail;
    const char *pcAvFail;
    const char *pcAvAppendFail;
    // Attribute.
    const char *pcNoTkn;
    const char *pcBadTkn;
    // Attribute value.
    const char *pcNoEqual;
    const char *pcValueFail;
    CookiePathTexts stPath;
    // Version row.
    const char *pcVersionRowFail;
};

// One attribute: its name in the cookie attribute group picks the row; ids the group does not
// hold (and the two unused rows) are refused.
inline uint32_t DecodeCookieAvWith(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   HttpCookieAv *pstCookieAv, const CookieSteps &stSteps) {
    CookieTokenRead(pstDecodeInfo, pstAbnfMsg);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_COOKIE_AV);
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    if (ZorAbnfGetTkn(pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, stSteps.pcAvFunc, stSteps.pcNoTkn);
        return HTTP_ERR(kKindCookieNoTkn);
    }
    if (ulId >= HTTP_DEC_COOKIE_AV_ROWS) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, stSteps.pcAvFunc, stSteps.pcBadTkn);
        return HTTP_ERR(kKindCookieRefused);
    }
    const uint32_t ulRet =
        stSteps.pstRows[ulId].pfnDecode(ulId, pstDecodeInfo, pstAbnfMsg, pstCookieAv);
    if (ulRet == 0) pstCookieAv->enCookieAv = ulId;
    return ulRet;
}

// A ';' at the cursor and the attribute after it, while the function trace is off, the scanner
// reads and the decode state's token manager holds just the keyword table (so HttpCodecFindTkn
// finds what the attribute step's token read finds): the ';' with no white space before it
// (the white-space step there is a commit alone), at most one blank, a name of the group,
// then for Secure nothing and for the value rows an unquoted value (CookieScanUnquotedAvValue).
// Where the current page holds them apart from the text, the record and the value's string in
// one page step, in the order and sizes of the attribute step's allocations, and the scanner
// where that step leaves it. NULL, with nothing read or taken, for anything else: the loop's
// white-space step, its ';' and the attribute step then read it.
inline HttpCookieAv *CookieTakeUnquotedAvInPage(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg) {
    HttpDecodePlain stPlain;
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain) ||
        pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ)
        return nullptr;
    const uint8_t *const pucEnd = stPlain.pucEnd;
    if (stPlain.pucAt == pucEnd || *stPlain.pucAt != ';') return nullptr;
    const uint8_t *pucName = stPlain.pucAt + 1;
    if (HttpDecodePlainOneBlank(pstAbnfMsg, pucName)) {
        ++pucName;
    } else if (pucName != pucEnd && ZorAbnfMayStartLws(*pucName)) {
        return nullptr;
    }
    const uint8_t *const pucNameEnd = CookieTokenEnd(stPlain.pulClass, pucName, pucEnd);
    if (pucNameEnd == pucName) return nullptr;
    const uint32_t ulId = HttpCodecFindTkn(HTTP_TKN_GRP_COOKIE_AV, pucName,
                                           static_cast<uint32_t>(pucNameEnd - pucName));
    constexpr uint64_t kAvLen = HttpMmBlockLen(sizeof(HttpCookieAv));
    HttpCookieAv *pstAv = nullptr;
    if (ulId == HTTP_COOKIE_AV_SECURE) {
        // The row reads nothing more: the scanner stays where the name read left it.
        if (!HttpDecodePlainRoom(stPlain, pucName, pucNameEnd, kAvLen)) return nullptr;
        HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, kAvLen);
        pstAv = HttpMmRunRecord<HttpCookieAv>(&stBlocks);
        HttpDecodePlainDoneRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, pucName, pucNameEnd);
    } else if (ulId >= HTTP_COOKIE_AV_COMMENT && ulId <= HTTP_COOKIE_AV_PATH) {
        // Rows 1 to 4 of both tables are the value rows (HTTP_DEC_COOKIE_VALUE_ROW).
        static_assert(HTTP_COOKIE_AV_COMMENT == 1 && HTTP_COOKIE_AV_DOMAIN == 2 &&
                      HTTP_COOKIE_AV_MAX_AGE == 3 && HTTP_COOKIE_AV_PATH == 4);
        const bool bPath = ulId == HTTP_COOKIE_AV_PATH;
        CookieUnquotedAvValue stScan;
        if (!CookieScanUnquotedAvValue(stPlain.pulClass, pucNameEnd, pucEnd, bPath, &stScan))
            return nullptr;
        const uint64_t ullTotal = kAvLen + HttpDecodeStrLen(stScan.pucValue, stScan.pucValueEnd);
        if (!HttpDecodePlainRoom(stPlain, stScan.pucValue, stScan.pucValueEnd, ullTotal))
            return nullptr;
        // The page is zeroed: the value's type, a token, is 0 already.
        HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, ullTotal);
        pstAv = HttpMmRunRecord<HttpCookieAv>(&stBlocks);
        static_assert(HTTP_VALUE_TYPE_TOKEN == 0);
        pstAv->unCookieAv.stValue.pstrValue =
            HttpMmRunString(&stBlocks, stScan.pucValue, stScan.pucValueEnd);
        HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg,
                            bPath ? HTTP_MASK_COOKIE_PATH : HTTP_MASK_TOKEN, stScan.pucAfter);
    } else {
        return nullptr;
    }
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_COOKIE_AV);
    pstAv->enCookieAv = ulId;
    return pstAv;
}

// The failure of an attribute step or of its append, logged as the cookie step logs it.
[[gnu::cold, gnu::noinline]] inline uint32_t CookieAvFailed(const CookieSteps &stSteps,
                                                            bool bAppend, uint32_t ulRet,
                                                            uint32_t ulCount) {
    if (bAppend) {
        HTTP_LOG_AS(2, stSteps.pcCookieFunc, stSteps.pcAvAppendFail, ulRet,
                    static_cast<unsigned long>(ulCount));
    } else {
        HTTP_LOG_AS(2, stSteps.pcCookieFunc, stSteps.pcAvFail, ulRet);
    }
    return ulRet;
}

// One cookie: a name-value and its ';' attributes; handed out only on success.
inline uint32_t DecodeCookieWith(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpCookie **ppstCookie, const CookieSteps &stSteps) {
    *ppstCookie = nullptr;
    HttpCookie *pstCookie = HttpDecodeNewRecord<HttpCookie>(pstDecodeInfo);
    if (pstCookie == nullptr) {
        HTTP_LOG_AS(1, stSteps.pcCookieFunc, "[HTTP] Alloc memory for cookie pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    uint32_t ulRet = HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, &pstCookie->stNameValue);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, stSteps.pcCookieFunc, stSteps.pcNameValueFail, ulRet);
        return ulRet;
    }
    const bool bTblTknMgr = pstDecodeInfo->ulTblTknMgrId != 0 &&
                            pstDecodeInfo->ulTknMgrId == pstDecodeInfo->ulTblTknMgrId;
    for (;;) {
        HttpCookieAv *pstAv =
            bTblTknMgr ? CookieTakeUnquotedAvInPage(pstDecodeInfo, pstAbnfMsg) : nullptr;
        if (pstAv == nullptr) {
            HttpDecodeSkipLWSToLineEnd(pstAbnfMsg);
            if (!HttpDecodeTryChr(pstAbnfMsg, ';')) break;
            pstAv = HttpDecodeNewRecord<HttpCookieAv>(pstDecodeInfo);
            if (pstAv == nullptr) {
                HTTP_LOG_AS(1, stSteps.pcCookieFunc,
                            "[HTTP] Alloc memory for cookie-av pointer failed. FUNC: %s ");
                return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
            }
            CookieSkipLWS(pstAbnfMsg);
            // The attribute step itself while its entry trace is silent (the step, pfnDecodeAv,
            // is that trace and DecodeCookieAvWith over the same steps).
            ulRet = HttpFuncTraceOff()
                        ? DecodeCookieAvWith(pstDecodeInfo, pstAbnfMsg, pstAv, stSteps)
                        : stSteps.pfnDecodeAv(pstDecodeInfo, pstAbnfMsg, pstAv);
            if (__builtin_expect(ulRet != 0, 0)) return CookieAvFailed(stSteps, false, ulRet, 0);
        }
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstCookie->ppstCookieAv,
                                     &pstCookie->ulNoOfCookieAv, pstAv);
        if (__builtin_expect(ulRet != 0, 0))
            return CookieAvFailed(stSteps, true, ulRet, pstCookie->ulNoOfCookieAv);
    }
    *ppstCookie = pstCookie;
    return 0;
}

// '=' and the value of Comment, Domain, Max-Age or Path.
inline uint32_t DecodeCookieAvValueWith(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                        uint32_t ulCookieAvId, HttpCookieAv *pstCookieAv,
                                        const CookieSteps &stSteps) {
    HttpDecodeSkipLWS(pstAbnfMsg);
    uint32_t ulRet = ZorAbnfTryExactChr(pstAbnfMsg, '=');
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, stSteps.pcAvValueFunc, stSteps.pcNoEqual, ulRet);
        return HTTP_ERR(kKindCookieNoChr);
    }
    HttpDecodeSkipLWS(pstAbnfMsg);
    if (ulCookieAvId == HTTP_COOKIE_AV_PATH) {
        return stSteps.pfnDecodePath(pstDecodeInfo, pstAbnfMsg, pstCookieAv);
    }
    ulRet = HttpDecodeValueInline(pstDecodeInfo, pstAbnfMsg, &pstCookieAv->unCookieAv.stValue);
    if (ulRet != 0) HTTP_LOG_AS(2, stSteps.pcAvValueFunc, stSteps.pcValueFail, ulRet);
    return ulRet;
}

// The Comment, Domain, Max-Age and Path rows: the value, and on failure this row's position.
inline uint32_t CookieValueRow(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                               ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv,
                               const CookieSteps &stSteps, const char *pcRowFunc) {
    const uint32_t ulRet =
        stSteps.pfnDecodeAvValue(pstDecodeInfo, pstAbnfMsg, ulCookieAvId, pstCookieAv);
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcRowFunc,
                    "[HTTP] Decode CookieAvValue failed when decoding cookie-av. FUNC: %s ExtInfo: "
                    "ulTknType=%d, Ret=0x%X",
                    static_cast<int>(ulCookieAvId), ulRet);
    }
    return ulRet;
}

// Defines the Comment, Domain, Max-Age or Path row named rowName over the file's kSteps.
#define HTTP_DEC_COOKIE_VALUE_ROW(rowName)                                                        \
    uint32_t rowName(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, \
                     HttpCookieAv *pstCookieAv) {                                                 \
        HTTP_TRACE();                                                                             \
        return CookieValueRow(ulCookieAvId, pstDecodeInfo, pstAbnfMsg, pstCookieAv, kSteps,       \
                              __func__);                                                          \
    }

// The Version row: '=' and a decimal number, and on failure this row's position.
inline uint32_t CookieVersionRow(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpCookieAv *pstCookieAv, const CookieSteps &stSteps,
                                 const char *pcRowFunc) {
    const uint32_t ulRet =
        HttpDecodeCookieAvVersion(pstDecodeInfo, pstAbnfMsg, &pstCookieAv->unCookieAv.ulVersion);
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcRowFunc, stSteps.pcVersionRowFail, ulRet);
    }
    return ulRet;
}

}  // namespace

#endif
