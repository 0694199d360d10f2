// The Cookie header and its cookie values, the Set-Cookie and Set-Cookie2 header loops, and the
// port list of Set-Cookie2.
#include "codec/dec_val_cookie.h"

#include "service/diag.h"

HTTP_SOURCE_FILE(83, HTTP_LOGMOD_CODEC)

#include "codec/dec_val_cookie_steps.h"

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

// What follows "$Version" where it is the usual "=" and a token, while the function trace is
// off and the scanner holds the class words: the reads of ExpectEqual and HttpDecodeValue in
// one pass, the record and the string taken as they take them, the scanner left where they
// leave it, their failures logged as they log them (*pulRet). False, with nothing read or
// taken, for anything else: the steps then read it.
bool CookieTakePlainVersion(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpHdrCookie *pstCookie, uint32_t *pulRet) {
    const uint32_t *const pulClass = HttpDecodeDirectClasses(pstDecodeInfo, pstAbnfMsg);
    if (pulClass == nullptr || !HttpFuncTraceOff() || pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ)
        return false;
    const uint8_t *const pucEqual = pstAbnfMsg->pucCursor;
    const uint8_t *const pucEnd = pstAbnfMsg->pucEnd;
    if (pucEqual == pucEnd || *pucEqual != '=') return false;
    // A token byte right after the '=': no white space to skip, no quote.
    const uint8_t *const pucValue = pucEqual + 1;
    const uint8_t *const pucValueEnd = CookieTokenEnd(pulClass, pucValue, pucEnd);
    if (pucValueEnd == pucValue) return false;
    const uint8_t *const pucAfter = HttpDecodePlainAfterToken(pstAbnfMsg, pucValueEnd);
    if (pucAfter == nullptr) return false;
    ZorAbnfTookRead(pstAbnfMsg, pucValue, pucValue);  // the '=' and the white-space steps
    HttpValue *pstVersion = HttpDecodeNewRecord<HttpValue>(pstDecodeInfo);
    if (pstVersion == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrCookie",
                    "[HTTP] Alloc memory for cooke-version pointer failed. FUNC: %s ");
        *pulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        return true;
    }
    pstCookie->stCookieVersion.pstValue = pstVersion;
    pstVersion->enValueType = HTTP_VALUE_TYPE_TOKEN;
    uint32_t ulRet = HttpDecodePlainToken(pstDecodeInfo, pstAbnfMsg, pucValue, pucValueEnd,
                                          pucAfter, &pstVersion->pstrValue);
    if (__builtin_expect(ulRet != 0, 0))
        ulRet = CookieVersionValueFailed(zor::dec::ValueTokenFailed(ulRet));
    *pulRet = ulRet;
    return true;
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
    if (CookieTakePlainVersion(pstDecodeInfo, pstAbnfMsg, pstCookie, &ulRet)) {
        if (ulRet != 0) return ulRet;
    } else {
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
    }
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

// A cookie value at pucName that the list loop reads in one pass (pulClass: the class words
// the scanner holds): a plain name-value (CookieScanPlainPair, the name not beginning with
// '$') followed by a ';' that the next value follows after blanks (*ppucNext: there), or by
// the end of the list (*ppucNext: null): the end of the text, or a line end that does not fold
// while white space may be answered plainly. False for anything else. bKnown: the byte at
// pucName was found a token byte other than '$' by the scan before (*pbNextKnown: the same of
// the byte at *ppucNext).
inline bool ScanPlainCookieValue(const uint32_t *pulClass, const ZorAbnfMsg *pstAbnfMsg,
                                 const uint8_t *pucName, const uint8_t *pucEnd, bool bKnown,
                                 CookiePlainPair *pstPair, const uint8_t **ppucNext,
                                 bool *pbNextKnown) {
    if (bKnown) {
        if (!CookieScanPlainPair(pulClass, pucName, pucEnd, pstPair, pucName + 1)) return false;
    } else if (pucName == pucEnd || *pucName == '$' ||
               !CookieScanPlainPair(pulClass, pucName, pucEnd, pstPair, pucName)) {
        return false;
    }
    const uint8_t *const pucSep = pstPair->pucValueEnd;
    *ppucNext = nullptr;
    if (pucSep == pucEnd) return true;
    if (*pucSep == ';') {
        // Mostly one blank after the ';'.
        const uint8_t *pucNext = pucSep + 1;
        if (pucNext != pucEnd && *pucNext == ' ') ++pucNext;
        // Mostly the next name at once: a token byte other than '$'.
        *pbNextKnown =
            pucNext != pucEnd && (pulClass[*pucNext] & HTTP_MASK_TOKEN) != 0 && *pucNext != '$';
        if (!*pbNextKnown) {
            pucNext = CookieBlanksEnd(pucNext, pucEnd);
            if (pucNext != pucEnd && (*pucNext == '$' || *pucNext == '\r')) return false;
        }
        *ppucNext = pucNext;
        return true;
    }
    return HttpCodecUnfoldedCrLf(pucSep, pucEnd) && HttpCodecPlain(pstAbnfMsg, ZOR_ABNF_PLAIN_LWS);
}

// How a run of plain cookie values (PlainCookieRun) ended.
enum class PlainRunEnd {
    kNotPlain,  // the value at the cursor is not plain: the readers take it
    kNoTake,    // plain (the pair and the next position given), but the function trace is on
    kListEnd,   // the last value was taken: the list is complete
    kFailed,    // a step failed (logged)
};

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

// The list loop's log of a failed append (CookieFailed under HttpDecodeCookieValueList).
constexpr const char *kAppendFailText =
    "[HTTP] Add cookie-value to list failed when decoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X";

// The plain cookie values from the cursor (the separator before the first one read), each as
// the list loop would take it, for as long as they come: ScanPlainCookieValue, then its record
// and both strings, then the append. Nothing but their result can be seen meanwhile (the
// function trace off): the cursor and the list are kept in locals, and the scanner is written
// once, where the loop leaves it before the value that ends the run, or after the last one.
// Where the current page of page memory holds the three blocks apart from the text they are
// taken in one step, in the order and sizes of the record allocation and the two string
// steps; else the record and the strings are taken step by step as the loop takes them.
PlainRunEnd PlainCookieRun(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                           const uint32_t *pulClass, HttpHdrCookie *pstCookie,
                           CookiePlainPair *pstPair, const uint8_t **ppucNext, uint32_t *pulRet) {
    const uint8_t *p = pstAbnfMsg->pucCursor;
    const uint8_t *const pucEnd = pstAbnfMsg->pucEnd;
    HttpMemCp *const pstMemCp = pstDecodeInfo->pstMemCp;
    HttpBufMemCb *const pstCb = HttpMmPageOf(pstMemCp);
    const bool bPage = pstCb != nullptr;
    HttpCookieValue **ppstItems = pstCookie->ppstCookieValue;
    uint32_t ulCount = pstCookie->ulNoOfCookieValue;
    const uint32_t ulFirst = ulCount;
    PlainRunEnd enEnd;
    // Whether the scanner is to be written at p on the way out: after a value taken, or where
    // the loop wrote it before an append; not where a failed step left it.
    bool bSync = false;
    bool bKnown = false;  // the byte at p is a token byte other than '$'
    for (;;) {
        // In locals: handed out only where the caller reads them (kNoTake).
        CookiePlainPair stPair;
        const uint8_t *pucNext;
        if (!ScanPlainCookieValue(pulClass, pstAbnfMsg, p, pucEnd, bKnown, &stPair, &pucNext,
                                  &bKnown)) {
            enEnd = PlainRunEnd::kNotPlain;
            break;
        }
        if (!HttpFuncTraceOff()) {
            *pstPair = stPair;
            *ppucNext = pucNext;
            enEnd = PlainRunEnd::kNoTake;
            break;
        }
        constexpr uint64_t kRecLen = HttpMmBlockLen(sizeof(HttpCookieValue));
        const uint64_t ullNameLen = HttpDecodeStrLen(stPair.pucName, stPair.pucNameEnd);
        const uint64_t ullTotal =
            kRecLen + ullNameLen + HttpDecodeStrLen(stPair.pucValue, stPair.pucValueEnd);
        const HttpDecodePlain stPlain{pulClass, pstCb, p, pucEnd};
        HttpCookieValue *pstValue;
        uint32_t ulTaken = 0;
        if (bPage && HttpDecodePlainRoom(stPlain, stPair.pucName, stPair.pucValueEnd, ullTotal)) {
            // The three blocks in one step, laid out as the three allocations take them (the
            // page is zeroed: the value's type, a token, is 0 already).
            HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, ullTotal);
            pstValue = HttpMmRunRecord<HttpCookieValue>(&stBlocks);
            static_assert(HTTP_VALUE_TYPE_TOKEN == 0);
            pstValue->stNameValue.pstrName = HttpMmRunString(&stBlocks, stPair.pucName, stPair.pucNameEnd);
            pstValue->stNameValue.stValue.pstrValue =
                HttpMmRunString(&stBlocks, stPair.pucValue, stPair.pucValueEnd);
        } else if (bPage && HttpDecodePlainRoom(stPlain, stPair.pucName, stPair.pucValueEnd,
                                                kRecLen + ullNameLen)) {
            // The page ends before the value's string: the record and the name in one step as
            // above, then the value's string step as the loop takes it.
            HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, kRecLen + ullNameLen);
            pstValue = HttpMmRunRecord<HttpCookieValue>(&stBlocks);
            pstValue->stNameValue.pstrName = HttpMmRunString(&stBlocks, stPair.pucName, stPair.pucNameEnd);
            CookieTokenRead(pstDecodeInfo, pstAbnfMsg);
            ulTaken = CookieTakePlainValue<true>(pstDecodeInfo, pstAbnfMsg, stPair,
                                                 &pstValue->stNameValue);
        } else {
            // Step by step, as the loop takes a plain value: the record, then the strings as
            // DecodeCookieValue reads them, the ';' and the blanks after it with the value.
            pstValue = HttpDecodeNewRecord<HttpCookieValue>(pstDecodeInfo);
            if (pstValue == nullptr) {
                *pulRet = CookieValueAllocFailed();
                enEnd = PlainRunEnd::kFailed;
                break;
            }
            ulTaken = CookieTakePlainPair<true>(pstDecodeInfo, pstAbnfMsg, stPair,
                                                &pstValue->stNameValue);
        }
        if (__builtin_expect(ulTaken != 0, 0)) {
            *pulRet = CookieListValueFailed(CookieValueFailed(ulTaken));
            bSync = false;  // the scanner stays where the failed step left it
            enEnd = PlainRunEnd::kFailed;
            break;
        }
        bSync = true;
        p = pucNext != nullptr ? pucNext : stPair.pucValueEnd;
        const uint32_t ulRet = HttpDecodeAppendItem(pstDecodeInfo, &ppstItems, &ulCount, pstValue);
        if (__builtin_expect(ulRet != 0, 0)) {
            *pulRet = CookieFailed("HttpDecodeCookieValueList", kAppendFailText, ulRet);
            enEnd = PlainRunEnd::kFailed;
            break;
        }
        if (pucNext == nullptr) {
            // The end of the list, as the separator check after this value would find it.
            enEnd = PlainRunEnd::kListEnd;
            break;
        }
        // The separator check's entry trace before the next value is silent: the trace was off
        // at this value's check and nothing since could switch it on.
    }
    if (ulCount != ulFirst) {
        pstCookie->ppstCookieValue = ppstItems;
        pstCookie->ulNoOfCookieValue = ulCount;
    }
    if (bSync) HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, p);
    return enEnd;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeCookieValueList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   HttpHdrCookie *pstCookie) {
    HTTP_TRACE();
    // Set when the cookie value before read the ';' after it and the LWS after that: the check
    // for the next value's separator is then done already, with the same result (1).
    bool bSepRead = false;
    // The class words for one-pass reads of plain values while the function trace is off (the
    // traces of the steps they leave out are silent then); null: not known yet, or not allowed.
    const uint32_t *pulPlain = nullptr;
    for (;;) {
        uint32_t ulRet = 0;
        if (bSepRead) {
            HTTP_TRACE_AS("HttpCheckFirstCookieValue");
        } else {
            HttpDecodeSkipLWS(pstAbnfMsg);
            ulRet = HttpCheckFirstCookieValue(pstDecodeInfo, pstAbnfMsg, pstCookie);
            if (ulRet == 0) return 0;
            if (ulRet != 1) return ulRet;
            CookieSkipLWS(pstAbnfMsg);
        }
        if (pulPlain == nullptr && HttpFuncTraceOff())
            pulPlain = HttpDecodeDirectClasses(pstDecodeInfo, pstAbnfMsg);
        CookiePlainPair stPair;
        const uint8_t *pucNext = nullptr;
        bool bPlain = false;
        if (pulPlain != nullptr) {
            switch (PlainCookieRun(pstDecodeInfo, pstAbnfMsg, pulPlain, pstCookie, &stPair,
                                   &pucNext, &ulRet)) {
                case PlainRunEnd::kListEnd:
                    return 0;
                case PlainRunEnd::kFailed:
                    return ulRet;
                case PlainRunEnd::kNoTake:
                    bPlain = true;
                    break;
                case PlainRunEnd::kNotPlain:
                    break;
            }
        }
        HttpCookieValue *pstValue = HttpDecodeNewRecord<HttpCookieValue>(pstDecodeInfo);
        if (pstValue == nullptr) return CookieValueAllocFailed();
        if (bPlain) {
            // As DecodeCookieValue reads it, the ';' and the blanks after it with the value.
            ulRet = CookieTakePlainPair<true>(pstDecodeInfo, pstAbnfMsg, stPair,
                                              &pstValue->stNameValue);
            if (__builtin_expect(ulRet != 0, 0)) {
                ulRet = CookieValueFailed(ulRet);
            } else if (pucNext != nullptr) {
                ZorAbnfTookRead(pstAbnfMsg, pucNext, pucNext);
                bSepRead = true;
            }
        } else {
            ZorAbnfSave stSep;
            ulRet = DecodeCookieValue(pstDecodeInfo, pstAbnfMsg, pstValue, &stSep, &bSepRead);
            pulPlain = nullptr;  // asked again after the readers' scanner reads
        }
        if (ulRet != 0) return CookieListValueFailed(ulRet);
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstCookie->ppstCookieValue,
                                     &pstCookie->ulNoOfCookieValue, pstValue);
        if (ulRet != 0) return CookieFailed("HttpDecodeCookieValueList", kAppendFailText, ulRet);
        // The end of the list, as the separator check after this value would find it.
        if (bPlain && pucNext == nullptr) return 0;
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

// The first pass of the parameter loop below at "; name" after a plain name-value (its white
// space read, the function trace off): the ';' saved in *pstSep and read with the blanks
// after it, as the loop reads them. False, with nothing read, for anything else (no ';', a
// parameter, white space that may fold): the loop then reads it.
inline bool TakePlainSep(ZorAbnfMsg *pstAbnfMsg, ZorAbnfSave *pstSep) {
    const uint8_t *const pucSep = pstAbnfMsg->pucCursor;
    const uint8_t *const pucEnd = pstAbnfMsg->pucEnd;
    if (pucSep == pucEnd || *pucSep != ';') return false;
    const uint8_t *const pucNext = CookieBlanksEnd(pucSep + 1, pucEnd);
    if (pucNext != pucEnd && (*pucNext == '$' || *pucNext == '\r')) return false;
    *pstSep = ZorAbnfSave{pucSep, pucSep};
    ZorAbnfTookRead(pstAbnfMsg, pucNext, pucNext);
    return true;
}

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
    uint32_t ulRet = 0;
    if (CookieReadPlainNameValue(pstDecodeInfo, pstAbnfMsg, &pstCookieValue->stNameValue,
                                 &ulRet)) {
        if (ulRet == 0 && TakePlainSep(pstAbnfMsg, pstSep)) {
            *pbSepRead = true;
            return 0;
        }
    } else {
        ulRet = HttpDecodeNameValueInline(pstDecodeInfo, pstAbnfMsg, &pstCookieValue->stNameValue);
    }
    if (ulRet != 0) return CookieValueFailed(ulRet);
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
        ulRet = HttpDecodeCookieValueDecodeValue(pstDecodeInfo, pstAbnfMsg, pstCookieValue,
                                                 pstValue);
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
