// The Cookie header and its cookie values, the Set-Cookie and Set-Cookie2 header loops, and the
// port list of Set-Cookie2.
#include "dec_val_cookie.h"

#include "diag.h"

HTTP_SOURCE_FILE(83, HTTP_LOGMOD_CODEC)

#include "dec_val_cookie_steps.h"

namespace {

constexpr uint32_t kKindNoFirstValue = 402;  // no cookie value after the version
constexpr uint32_t kKindNoPort = 411;        // no port number, or one above 65535
constexpr uint32_t kKindNoStr = 439;         // an expected string is missing
constexpr uint32_t kMaxPorts = kHttpCodecMaxItems;

const uint8_t kVersion[] = {'V', 'e', 'r', 's', 'i', 'o', 'n'};
const uint8_t kPath[] = {'P', 'a', 't', 'h'};
const uint8_t kDomain[] = {'D', 'o', 'm', 'a', 'i', 'n'};

constexpr CookiePathTexts kCookieValuePath = {
    "HttpDecodeCookiePath",
    "[HTTP] Decode qstr fail when decoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X",
    "[HTTP] Get path failed when decoding cookie-value. FUNC: %s ExtInfo:Ret=0x%X",
    "[HTTP] Create string for path failed. FUNC: %s ret:%lu",
};

// Skips LWS, then '=' (410 with the given text when missing), then LWS.
uint32_t ExpectEqual(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, const char *pcFunc,
                     const char *pcText) {
    HttpDecodeSkipLWS(pstAbnfMsg);
    const uint32_t ulRet = ZorAbnfTryExactChr(pstAbnfMsg, '=');
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc, pcText, ulRet);
        return HTTP_ERR(kKindCookieNoChr);
    }
    HttpDecodeSkipLWS(pstAbnfMsg);
    return 0;
}

// The texts of one of the two cookie-list headers.
struct SetCookieTexts {
    const char *pcFunc;
    const char *pcAllocFail;
    const char *pcCookieFail;
    const char *pcAppendFail;
};
constexpr SetCookieTexts kSetCookieTexts = {
    "HttpDecodeHdrSetCookie",
    "[HTTP] Alloc memory for Set-Cookie header pointer failed. FUNC: %s ",
    "[HTTP] Decode cookie failed. FUNC: %s ExtInfo: Ret=0x%X NoOfCookie=%lu.",
    "[HTTP] Add cookie to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCookie=%lu.",
};
constexpr SetCookieTexts kSetCookie2Texts = {
    "HttpDecodeHdrSetCookie2",
    "[HTTP] Alloc memory for Set-Cookie2 header pointer failed. FUNC: %s ",
    "[HTTP] Decode cookie failed. FUNC: %s ExtInfo: Ret=0x%X NoOfCookie=%lu",
    "[HTTP] Add cookie to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCookie=%lu",
};

// Cookies separated by ',' into a new record; handed out only on success.
uint32_t DecodeSetCookieList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             void **ppValue,
                             uint32_t (*pfnCookie)(HttpDecodeInfo *, ZorAbnfMsg *, HttpCookie **),
                             const SetCookieTexts &stTexts) {
    *ppValue = nullptr;
    HttpSetCookie *pstHdr = HttpDecodeNewRecord<HttpSetCookie>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG_AS(1, stTexts.pcFunc, stTexts.pcAllocFail);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstCookieList, &pstHdr->ulNoOfCookie,
        [&](HttpCookie **pp) { return pfnCookie(pstDecodeInfo, pstAbnfMsg, pp); }, &bAppend);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, stTexts.pcFunc, bAppend ? stTexts.pcAppendFail : stTexts.pcCookieFail,
                    ulRet, static_cast<unsigned long>(pstHdr->ulNoOfCookie));
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

// Room for one more port: the array doubles (up to the list limit), so a long list is copied
// a bounded number of times in all.
uint32_t GrowPortArray(HttpDecodeInfo *pstDecodeInfo, uint32_t **ppulPort, uint32_t ulCount,
                       uint32_t *pulCapacity) {
    if (ulCount < *pulCapacity) return 0;
    if (ulCount >= kMaxPorts) {
        HTTP_LOG_AS(2, "HttpDecodePortList",
                    "[HTTP] The elements added exceeded the limit. FUNC:%s Limit:%u",
                    static_cast<unsigned>(kMaxPorts));
        return HTTP_ERR(HTTP_KIND_FAILED);
    }
    uint32_t ulCapacity = (ulCount == 0) ? 4u : ulCount * 2u;
    if (ulCapacity > kMaxPorts) ulCapacity = kMaxPorts;
    uint32_t ulSize = 0;
    if (!zor::CheckedMul(ulCapacity, static_cast<uint32_t>(sizeof(uint32_t)), &ulSize)) {
        return HTTP_ERR(HTTP_KIND_OVERFLOW);
    }
    HttpMemCp *pstMemCp = pstDecodeInfo->pstMemCp;
    auto *pulNew = static_cast<uint32_t *>(HttpMemCpAlloc(pstMemCp, ulSize));
    if (pulNew == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodePortList", "[HTTP] Alloc memory for pulTmp failed. FUNC:%s size:%lu",
                    static_cast<unsigned long>(ulSize));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    if (*ppulPort != nullptr) {
        HTTP_MEMCPY_S(pulNew, ulSize, *ppulPort, static_cast<size_t>(ulCount) * sizeof(uint32_t));
        if (pstMemCp->pfnFree != nullptr) pstMemCp->pfnFree(*ppulPort);
    }
    *ppulPort = pulNew;
    *pulCapacity = ulCapacity;
    return 0;
}

// The version value's failure, logged as the Cookie header decoder logs it.
[[gnu::cold, gnu::noinline]] uint32_t CookieVersionValueFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeHdrCookie", "[HTTP] Decode value failed. FUNC: %s ret:%lu",
                static_cast<unsigned long>(ulRet));
    return ulRet;
}

}  // namespace

extern "C" {

// ---- Cookie ----

uint32_t HttpDecodeHdrCookie(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpHdrCookie *pstCookie = HttpDecodeNewRecord<HttpHdrCookie>(pstDecodeInfo);
    if (pstCookie == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Cookie header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    uint32_t ulRet = ZorAbnfTryExactChr(pstAbnfMsg, '$');
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect '$' before cookie-version failed.FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ERR(kKindCookieNoChr);
    }
    ulRet = CookieExactStr(pstAbnfMsg, kVersion, sizeof(kVersion));
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2,
                 "[HTTP] Decode cookie-version failed when decoding Cookie header.FUNC: %s "
                 "ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ERR(kKindNoStr);
    }
    ulRet = ExpectEqual(pstDecodeInfo, pstAbnfMsg, "HttpDecodeHdrCookie",
                        "[HTTP] Expect '=' failed when decoding Cookie header. FUNC: %s "
                        "ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    HttpValue *pstVersion = HttpDecodeNewRecord<HttpValue>(pstDecodeInfo);
    if (pstVersion == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for cooke-version pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    pstCookie->stCookieVersion.pstValue = pstVersion;
    ulRet = HttpDecodeValue(pstDecodeInfo, pstAbnfMsg, pstVersion);
    if (ulRet != 0) return CookieVersionValueFailed(ulRet);
    ulRet = HttpDecodeCookieValueList(pstDecodeInfo, pstAbnfMsg, pstCookie);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode cookie-value failed when decoding Cookie header.FUNC: %s ExtInfo: "
                 "Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    *ppValue = pstCookie;
    return 0;
}

uint32_t HttpCheckFirstCookieValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpHdrCookie *pstCookie) {
    HTTP_TRACE();
    if (HttpDecodeTryChr(pstAbnfMsg, ';') || HttpDecodeTryChr(pstAbnfMsg, ',')) return 1;
    if (pstCookie->ulNoOfCookieValue != 0) return 0;
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG(2, "[HTTP] Expect first cookie-value failed. FUNC: %s ");
    return HTTP_ERR(kKindNoFirstValue);
}

}  // extern "C"

namespace {
// HttpDecodeCookieValue, except that a ';' before the next cookie value stays read with the LWS
// after it (*pbSepRead true; *pstSep is where the ';' is).
uint32_t DecodeCookieValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                           HttpCookieValue *pstCookieValue, ZorAbnfSave *pstSep,
                           bool *pbSepRead);

// A failure with code ulRet, logged (level 2, the text pcText) under the name pcFunc.
[[gnu::cold, gnu::noinline]] uint32_t CookieFailed(const char *pcFunc, const char *pcText,
                                                   uint32_t ulRet) {
    HTTP_LOG_AS(2, pcFunc, pcText, ulRet);
    return ulRet;
}

// The failure of a cookie value's name-value, logged as HttpDecodeCookieValue logs it.
[[gnu::cold]] uint32_t CookieValueFailed(uint32_t ulRet) {
    return CookieFailed("HttpDecodeCookieValue",
                        "[HTTP] Decode cookie-value failed when decoding cookie. FUNC: %s "
                        "ExtInfo: Ret=0x%X",
                        ulRet);
}

// The failure of a cookie value's record allocation, logged as the list loop logs it.
[[gnu::cold, gnu::noinline]] uint32_t CookieValueAllocFailed() {
    HTTP_LOG_AS(1, "HttpDecodeCookieValueList",
                "[HTTP] Alloc memory for cookie-value failed. FUNC: %s ");
    return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
}

// The failure of a cookie value, logged as the list loop logs it.
[[gnu::cold, gnu::noinline]] uint32_t CookieListValueFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeCookieValueList", "[HTTP] Decode cookie value failed. FUNC: %s ret:%lu",
                static_cast<unsigned long>(ulRet));
    return ulRet;
}

// The failure of an append to the list, logged as the list loop logs it.
[[gnu::cold, gnu::noinline]] uint32_t CookieValueAppendFailed(uint32_t ulRet) {
    return CookieFailed("HttpDecodeCookieValueList",
                        "[HTTP] Add cookie-value to list failed when decoding cookie-value. "
                        "FUNC: %s ExtInfo: Ret=0x%X",
                        ulRet);
}

// The bytes of a "name=value": the name [pucName, pucNameEnd) and the value [pucValue,
// pucValueEnd), both tokens.
struct CookieTokenPair {
    const uint8_t *pucName;
    const uint8_t *pucNameEnd;
    const uint8_t *pucValue;
    const uint8_t *pucValueEnd;
};

// Finds a "name=value" of two tokens at pucName (blanks around the '=' allowed) in the class
// words pulClass; false for anything else (no '=', quotes, an empty token, white space that may
// fold).
[[gnu::always_inline]] inline bool CookieScanTokenPair(const uint32_t *pulClass,
                                                       const uint8_t *pucName,
                                                       const uint8_t *pucEnd,
                                                       CookieTokenPair *pstPair) {
    const uint8_t *const pucNameEnd = CookieTokenEnd(pulClass, pucName, pucEnd);
    if (pucNameEnd == pucName) return false;
    const uint8_t *const pucEqual = CookieEqualAt(pucNameEnd, pucEnd);
    if (pucEqual == pucEnd || *pucEqual != '=') return false;
    // Mostly the value follows the '=' at once: its run is empty where blanks come first.
    const uint8_t *pucValue = pucEqual + 1;
    const uint8_t *pucValueEnd = CookieTokenEnd(pulClass, pucValue, pucEnd);
    if (pucValueEnd == pucValue) {
        pucValue = CookieBlanksEnd(pucValue, pucEnd);
        if (pucValue == pucEqual + 1) return false;
        pucValueEnd = CookieTokenEnd(pulClass, pucValue, pucEnd);
        if (pucValueEnd == pucValue) return false;
    }
    *pstPair = CookieTokenPair{pucName, pucNameEnd, pucValue, pucValueEnd};
    return true;
}

// A cookie value at the cursor that is a "name=value" of two tokens (CookieScanTokenPair), the
// name not a '$' parameter, followed at once either by a ';' and, after blanks, by neither a
// '$' parameter nor a line end (the next cookie value: *pbSepRead set), or by the end of the
// list (the end of the text, or a line end that does not fold while white space is answered
// plainly). While the function trace is off and the current page holds them apart from the
// text, its record and both strings in one page step, in the order and sizes of the list
// loop's allocations, and the scanner where the value reader leaves it (with that ';' and the
// blanks after it read). NULL, with nothing read or taken, for anything else: the value reader
// then reads it.
HttpCookieValue *CookieTakeValueInPage(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       bool *pbSepRead) {
    HttpDecodePlain stPlain;
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain)) return nullptr;
    const uint8_t *const pucName = stPlain.pucAt;
    const uint8_t *const pucEnd = stPlain.pucEnd;
    CookieTokenPair stPair;
    if (pucName == pucEnd || *pucName == '$' ||
        !CookieScanTokenPair(stPlain.pulClass, pucName, pucEnd, &stPair))
        return nullptr;
    const uint8_t *const pucSep = stPair.pucValueEnd;
    const uint8_t *pucNext = pucSep;
    const bool bSep = pucSep != pucEnd && *pucSep == ';';
    if (bSep) {
        pucNext = CookieBlanksEnd(pucSep + 1, pucEnd);
        if (pucNext != pucEnd && (*pucNext == '$' || *pucNext == '\r')) return nullptr;
    } else if (pucSep != pucEnd && !(HttpCodecUnfoldedCrLf(pucSep, pucEnd) &&
                                     HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_LWS))) {
        return nullptr;
    }
    constexpr uint64_t kRecLen = HttpMmBlockLen(sizeof(HttpCookieValue));
    const uint64_t ullTotal = kRecLen + HttpDecodeStrLen(stPair.pucName, stPair.pucNameEnd) +
                              HttpDecodeStrLen(stPair.pucValue, stPair.pucValueEnd);
    if (!HttpDecodePlainRoom(stPlain, stPair.pucName, stPair.pucValueEnd, ullTotal))
        return nullptr;
    // The page is zeroed: the value's type, a token, is 0 already.
    HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, ullTotal);
    auto *const pstValue = HttpMmRunRecord<HttpCookieValue>(&stBlocks);
    static_assert(HTTP_VALUE_TYPE_TOKEN == 0);
    pstValue->stNameValue.pstrName = HttpMmRunString(&stBlocks, stPair.pucName, stPair.pucNameEnd);
    pstValue->stNameValue.stValue.pstrValue =
        HttpMmRunString(&stBlocks, stPair.pucValue, stPair.pucValueEnd);
    HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, pucNext);
    *pbSepRead = bSep;
    return pstValue;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeCookieValueList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   HttpHdrCookie *pstCookie) {
    HTTP_TRACE();
    // Set when the cookie value before read the ';' after it and the LWS after that: the check
    // for the next value's separator is then done already, with the same result (1).
    bool bSepRead = false;
    for (;;) {
        if (bSepRead) {
            HTTP_TRACE_AS("HttpCheckFirstCookieValue");
        } else {
            HttpDecodeSkipLWS(pstAbnfMsg);
            const uint32_t ulSep = HttpCheckFirstCookieValue(pstDecodeInfo, pstAbnfMsg, pstCookie);
            if (ulSep == 0) return 0;
            if (ulSep != 1) return ulSep;
            CookieSkipLWS(pstAbnfMsg);
        }
        HttpCookieValue *pstValue = CookieTakeValueInPage(pstDecodeInfo, pstAbnfMsg, &bSepRead);
        if (pstValue == nullptr) {
            pstValue = HttpDecodeNewRecord<HttpCookieValue>(pstDecodeInfo);
            if (__builtin_expect(pstValue == nullptr, 0)) return CookieValueAllocFailed();
            ZorAbnfSave stSep;
            const uint32_t ulRet =
                DecodeCookieValue(pstDecodeInfo, pstAbnfMsg, pstValue, &stSep, &bSepRead);
            if (__builtin_expect(ulRet != 0, 0)) return CookieListValueFailed(ulRet);
        }
        const uint32_t ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstCookie->ppstCookieValue,
                                     &pstCookie->ulNoOfCookieValue, pstValue);
        if (__builtin_expect(ulRet != 0, 0)) return CookieValueAppendFailed(ulRet);
    }
}

uint32_t HttpDecodeCookieValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpCookieValue *pstCookieValue) {
    ZorAbnfSave stSep;
    bool bSepRead = false;
    const uint32_t ulRet =
        DecodeCookieValue(pstDecodeInfo, pstAbnfMsg, pstCookieValue, &stSep, &bSepRead);
    // The ';' before the next cookie value is the list's to read.
    if (bSepRead) (void)ZorAbnfRewind(pstAbnfMsg, &stSep);
    return ulRet;
}

}  // extern "C"

namespace {

uint32_t DecodeCookieValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                           HttpCookieValue *pstCookieValue, ZorAbnfSave *pstSep,
                           bool *pbSepRead) {
    HTTP_TRACE_AS("HttpDecodeCookieValue");
    *pbSepRead = false;
    // A name that begins with '$' is a parameter, never a cookie's name: after a ',' as after a
    // ';' only $Path and $Domain stand there.
    uint8_t ucFirst = 0;
    if (ZorAbnfPeek(pstAbnfMsg, 0, &ucFirst) != 0 && ucFirst == '$') {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulNoName = HTTP_ERR(kKindNoStr);
        HTTP_LOG_AS(2, "HttpDecodeCookieValue", "[HTTP] Expect cookie-value parameter failed. "
                    "FUNC: %s ExtInfo:Ret=0x%X", ulNoName);
        return ulNoName;
    }
    const uint32_t ulNameValue =
        HttpDecodeNameValueInline(pstDecodeInfo, pstAbnfMsg, &pstCookieValue->stNameValue);
    if (__builtin_expect(ulNameValue != 0, 0)) return CookieValueFailed(ulNameValue);
    for (;;) {
        HttpDecodeSkipLWS(pstAbnfMsg);
        ZorAbnfSavePos(pstAbnfMsg, pstSep);
        if (!HttpDecodeTryChr(pstAbnfMsg, ';')) break;
        HttpDecodeSkipLWS(pstAbnfMsg);
        // A ';' before a plain name separates the next cookie value: the list takes it, from
        // here or (HttpDecodeCookieValue) from before the ';'.
        if (!HttpDecodeTryChr(pstAbnfMsg, '$')) {
            *pbSepRead = true;
            return 0;
        }
        HttpValue *pstValue = HttpDecodeNewRecord<HttpValue>(pstDecodeInfo);
        if (pstValue == nullptr) {
            HTTP_LOG_AS(1, "HttpDecodeCookieValue", "[HTTP] Alloc memory for parameter of cookie-value failed. FUNC: %s");
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        const uint32_t ulRet = HttpDecodeCookieValueDecodeValue(pstDecodeInfo, pstAbnfMsg,
                                                                pstCookieValue, pstValue);
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeCookieValueDecodeValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                          HttpCookieValue *pstCookieValue, HttpValue *pstValue) {
    HTTP_TRACE();
    uint32_t ulRet;
    if (CookieExactStr(pstAbnfMsg, kPath, sizeof(kPath)) == ZOR_ABNF_OK) {
        ulRet = HttpDecodeCookiePath(pstDecodeInfo, pstAbnfMsg, pstValue);
        if (ulRet == 0) pstCookieValue->pstPathValue = pstValue;
        return ulRet;
    }
    if (CookieExactStr(pstAbnfMsg, kDomain, sizeof(kDomain)) == ZOR_ABNF_OK) {
        ulRet = ExpectEqual(pstDecodeInfo, pstAbnfMsg, "HttpDecodeCookieValueDecodeValue",
                            "[HTTP] Expect '=' failed. FUNC: %s ExtInfo: Ret=0x%X");
        if (ulRet != 0) return ulRet;
        ulRet = HttpDecodeValueInline(pstDecodeInfo, pstAbnfMsg, pstValue);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode value failed. FUNC: %s ret:%lu",
                     static_cast<unsigned long>(ulRet));
            return ulRet;
        }
        pstCookieValue->pstDominValue = pstValue;
        return 0;
    }
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    ulRet = HTTP_ERR(kKindNoStr);
    HTTP_LOG(2, "[HTTP] Expect cookie-value parameter failed. FUNC: %s ExtInfo:Ret=0x%X", ulRet);
    return ulRet;
}

uint32_t HttpDecodeCookiePath(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpValue *pstValue) {
    HTTP_TRACE();
    const uint32_t ulRet = ExpectEqual(pstDecodeInfo, pstAbnfMsg, "HttpDecodeCookiePath",
                                       "[HTTP] Expect '=' failed. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return DecodeCookiePathValue(pstDecodeInfo, pstAbnfMsg, pstValue, kCookieValuePath);
}

// ---- Set-Cookie and Set-Cookie2 ----

uint32_t HttpDecodeHdrSetCookie(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                void **ppValue) {
    HTTP_TRACE();
    return DecodeSetCookieList(pstDecodeInfo, pstAbnfMsg, ppValue, HttpDecodeCookie,
                               kSetCookieTexts);
}

uint32_t HttpDecodeHdrSetCookie2(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 void **ppValue) {
    HTTP_TRACE();
    return DecodeSetCookieList(pstDecodeInfo, pstAbnfMsg, ppValue, HttpDecodeCookie2,
                               kSetCookie2Texts);
}

uint32_t HttpDecodePortList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpPortList *pstPortList) {
    HTTP_TRACE();
    uint32_t *pulPort = nullptr;
    uint32_t ulCount = 0;
    uint32_t ulCapacity = 0;
    HttpDecodeSkipLWS(pstAbnfMsg);
    do {
        // A port is 16 bits: the reader refuses a larger number and consumes nothing.
        uint16_t usPort = 0;
        if (ZorAbnfGetUsDigit(pstAbnfMsg, &usPort) != ZOR_ABNF_OK) {
            HTTP_LOG(2, "[HTTP] Get port fail. FUNC: %s ExtInfo: NoOfPort=%lu",
                     static_cast<unsigned long>(ulCount));
            return HTTP_ERR(kKindNoPort);
        }
        const uint32_t ulRet = GrowPortArray(pstDecodeInfo, &pulPort, ulCount, &ulCapacity);
        if (ulRet != 0) return ulRet;
        pulPort[ulCount++] = usPort;
    } while (HttpDecodeIgnorListSepInline(pstDecodeInfo, pstAbnfMsg) == 1);
    HttpDecodeSkipLWS(pstAbnfMsg);
    *pstPortList = HttpPortList{ulCount, pulPort};
    return 0;
}

}  // extern "C"
