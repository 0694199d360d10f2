// The shared readers of list items that several headers build on: expectations, Warning values
// and transfer-codings.
#include "codec_tables.h"
#include "dec_date.h"
#include "dec_value_common.h"
#include "diag.h"

// Reads one item of an Expect, Warning or transfer-coding list from the cursor into a fresh
// record. Each item reader hands the new record to the caller before parsing into it, so after a
// parse error the caller still holds a partly filled record, while a failed allocation of that
// record leaves null. A known keyword is tried first, and the general form is read only when it
// does not match. The readers share one cursor, each starting where the one before it stopped, so
// their order follows the order of the text.
HTTP_SOURCE_FILE(81, HTTP_LOGMOD_CODEC)

namespace {

// These kinds are wrapped with HTTP_ERR before they are returned; the raw status of the scanner
// goes only to the log.
constexpr uint32_t kKindNoChr = 410;  // an expected character is missing
constexpr uint32_t kKindNoNum = 411;  // no number

// Spelled as character lists so that no terminating zero is counted: ReadKeyword takes N from the
// array size, 12 here and 7 for the next one. A string literal would make N one larger, and the
// length test would then refuse the real keyword.
const uint8_t k100Continue[] = {'1', '0', '0', '-', 'c', 'o', 'n', 't', 'i', 'n', 'u', 'e'};
const uint8_t kChunked[] = {'c', 'h', 'u', 'n', 'k', 'e', 'd'};

// The keyword (any letter case) as a whole token at the cursor, LWS skipped around it as a
// token read does: answers true and leaves the scanner after it, else leaves the scanner where
// it was. The run is compared where it stands, so a failed allocation can never make the
// keyword look like an extension.
template <uint32_t N>
bool ReadKeyword(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                 const uint8_t (&aucKey)[N]) {
    // Saved before the white space is skipped, so that a mismatch gives the skipped space back as
    // well as the run.
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    HttpDecodeSkipLWS(pstAbnfMsg);
    ZorAbnfStr stRun;
    // The length is tested before the bytes. This keeps the comparison of N bytes inside the run,
    // and it refuses longer tokens that merely begin with the keyword: "chunked2" is a run of 8
    // against N = 7.
    if (HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, &stRun) == ZOR_ABNF_OK &&
        stRun.ulLen == N &&
        ZorAbnfFuncStrnicmp(stRun.pucData, aucKey, N) == 0) {
        HttpDecodeSkipLWS(pstAbnfMsg);
        return true;
    }
    (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
    return false;
}

}  // namespace

extern "C" {

// Expects the cursor just past a ';' that the caller has consumed, which is why the loop reads
// before it tests: at least one parameter must follow. For ";a=1;b=2" the caller takes the first
// ';', the first pass stores a=1, the loop test takes the second ';', the next pass stores b=2,
// and the missing third ';' ends the loop with 0.
uint32_t HttpDecodeParamExpectExt(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpExpectExt *pstExpectExt) {
    HTTP_TRACE();
    do {
        HttpNameValue *pstParam = nullptr;
        uint32_t ulRet = HttpDecodeParameter(pstDecodeInfo, pstAbnfMsg, &pstParam);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Decode parameter failed when decoding expectation. FUNC: %s ExtInfo: "
                     "Ret=0x%X",
                     ulRet);
            return ulRet;
        }
        // Appended only once it has been read completely, so a parameter that fails never enters
        // the array; those stored by earlier passes stay there.
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstExpectExt->ppstParameter,
                                     &pstExpectExt->ulNoOfParameter, pstParam);
        if (ulRet != 0) return ulRet;
    } while (HttpDecodeTryChr(pstAbnfMsg, ';'));
    return 0;
}

// Fills either the type, for the keyword, or pstExpectExt, for anything else. The extension branch
// does not write enExpectType, which keeps what HttpDecodeNewRecord gave it.
uint32_t HttpDecodeExpectExt(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpExpectation **ppstExpectation) {
    HTTP_TRACE();
    *ppstExpectation = nullptr;
    HttpExpectation *pstExpect = HttpDecodeNewRecord<HttpExpectation>(pstDecodeInfo);
    if (pstExpect == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for expectation failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppstExpectation = pstExpect;
    if (ReadKeyword(pstDecodeInfo, pstAbnfMsg, k100Continue)) {
        pstExpect->enExpectType = HTTP_EXPECT_100_CONTINUE;
        return 0;
    }
    HttpExpectExt *pstExt = HttpDecodeNewRecord<HttpExpectExt>(pstDecodeInfo);
    if (pstExt == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for expectation failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Linked before it is parsed, so whatever was read before an error can be reached through the
    // expectation.
    pstExpect->pstExpectExt = pstExt;
    uint32_t ulRet = HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, &pstExt->stNameValue);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode expectation-extension failed when decoding expectation.FUNC: %s "
                 "ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    // The test consumes the ';', as HttpDecodeParamExpectExt requires. Without one the extension
    // is complete and ulRet is still 0.
    if (HttpDecodeTryChr(pstAbnfMsg, ';')) ulRet = HttpDecodeParamExpectExt(pstDecodeInfo, pstAbnfMsg, pstExt);
    return ulRet;
}

// Reads code, agent, text and optional date in that order, for example 110 host "stale" and then
// perhaps a quoted date. Each later step runs only while ulRet is 0, so the first failure is the
// one returned and the fields after it stay unread.
uint32_t HttpDecodeWarningValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpWarningValue **ppstWarnValue) {
    HTTP_TRACE();
    *ppstWarnValue = nullptr;
    HttpWarningValue *pstWarn = HttpDecodeNewRecord<HttpWarningValue>(pstDecodeInfo);
    if (pstWarn == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for warning-value failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppstWarnValue = pstWarn;
    uint32_t ulRet = ZorAbnfGetUlDigit(pstAbnfMsg, &pstWarn->enWarnCode);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_LOG(2, "[HTTP] Get warning code failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ERR(kKindNoNum);
    }
    ulRet = HttpDecodeWarningAgent(pstDecodeInfo, pstAbnfMsg, pstWarn);
    if (ulRet == 0) ulRet = HttpDecodeWarningText(pstDecodeInfo, pstAbnfMsg, pstWarn);
    if (ulRet == 0) ulRet = HttpDecodeWarningDate(pstDecodeInfo, pstAbnfMsg, pstWarn);
    return ulRet;
}

// Takes the space after the code, then the run of characters that HTTP_MASK_WARN_AGENT admits. The
// string is created from the pool of the decode info, so it belongs to the same memory as the rest
// of the decoding.
uint32_t HttpDecodeWarningAgent(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpWarningValue *pstWarnValue) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeSpace(pstDecodeInfo, pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Expect SP before warn-agent failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    ZorAbnfStr stRun;
    ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_WARN_AGENT, &stRun);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get Warning Agent failed. FUNC: %s ExtInfo:Ret=0x%X", ulRet);
        return HTTP_ERR(412);
    }
    if (stRun.ulLen == 0) return 0;  // an empty agent is taken
    ulRet = HttpCodecCreateStringFromAbnfStr(pstDecodeInfo->pstMemCp, &stRun,
                                             &pstWarnValue->stWarnAgent);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create string for Warning Agent failed FUNC: %s ret:%lu",
                 static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

// The separating space must be taken first, since the quoted-string reader is to start at the
// text. The date step relies on where that reader leaves the cursor.
uint32_t HttpDecodeWarningText(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpWarningValue *pstWarnValue) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeSpace(pstDecodeInfo, pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Expect SP before warn-text failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 0, &pstWarnValue->pstrWarnText);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Decode warning-text failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}

// The date is optional: without an opening quote nothing is allocated, pstWarnDate is not touched
// and the result is 0. Once the quote has been consumed the date is mandatory, and both a bad date
// and a missing closing quote fail the whole value.
uint32_t HttpDecodeWarningDate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpWarningValue *pstWarnValue) {
    HTTP_TRACE();
    // The text's quoted-string has skipped the white space before a date.
    if (!HttpDecodeTryChr(pstAbnfMsg, '"')) return 0;
    HttpDate *pstDate = HttpDecodeNewRecord<HttpDate>(pstDecodeInfo);
    if (pstDate == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for date of warning-value failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    pstWarnValue->pstWarnDate = pstDate;
    uint32_t ulRet = HttpDecodeDate(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode warning-date failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    ulRet = ZorAbnfExpectChr(pstAbnfMsg, '"', ZOR_ABNF_EXACT);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2,
                 "[HTTP] Expect quote after date failed when decoding warning-value. FUNC: %s "
                 "ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ERR(kKindNoChr);
    }
    return 0;
}

// An item is either the chunked keyword, which returns at once, or an extension token with any
// number of parameters. For "foo;a=1" the token goes to pstrExtEncodingAttr and a=1 to the
// parameter array.
uint32_t HttpDecodeTransferCoding(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpTransCoding **ppstTransCoding) {
    HTTP_TRACE();
    *ppstTransCoding = nullptr;
    HttpTransCoding *pstCoding = HttpDecodeNewRecord<HttpTransCoding>(pstDecodeInfo);
    if (pstCoding == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for transfer-coding pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppstTransCoding = pstCoding;
    // Must come before the token read: "chunked" is itself a valid token and would otherwise be
    // stored as an extension.
    if (ReadKeyword(pstDecodeInfo, pstAbnfMsg, kChunked)) {
        pstCoding->enTransCodingType = HTTP_TRANS_CODING_CHUNKED;
        return 0;
    }
    uint32_t ulRet = HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstCoding->pstrExtEncodingAttr);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode transfer-extension failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // Zero parameters are fine here, so the ';' is tested before each read. Once a ';' is taken, a
    // parameter has to follow, or the item fails.
    while (HttpDecodeTryChr(pstAbnfMsg, ';')) {
        HttpNameValue *pstParam = nullptr;
        ulRet = HttpDecodeParameter(pstDecodeInfo, pstAbnfMsg, &pstParam);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode parameter failed. FUNC: %s  ExtInfo: Ret=0x%X NoOfPara=%lu",
                     ulRet, static_cast<unsigned long>(pstCoding->ulNoOfParameter));
            return ulRet;
        }
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstCoding->ppstParameter,
                                     &pstCoding->ulNoOfParameter, pstParam);
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

}  // extern "C"
