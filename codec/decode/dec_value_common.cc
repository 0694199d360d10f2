// The shared value readers: list separators, tokens, quoted-strings, values, name-values,
// parameters, qvalues, accept-params, field-name lists, comments and products.
#include "dec_value_common.h"

#include "codec_tables.h"
#include "diag.h"
#include "ssp.h"

// Turns the text at the scanner's cursor into records and strings taken from the decode state's
// memory control, moving the cursor past what was read. The larger readers are built from the
// smaller ones: accept-params use the qvalue and name-value readers, a parameter is a name-value
// in its own record, and a product is two tokens. Several readers first try a plain scan over the
// class table and fall back to the scanner when the text or the memory page does not suit it.
// Scanner failures become the kinds 410, 412 or 439 with the scanner's own code going only to the
// log, while codes from string building and nested readers are passed up unchanged.
HTTP_SOURCE_FILE(81, HTTP_LOGMOD_CODEC)
static_assert(kFileNo == kHttpDecValueCommonFileNo, "the inline readers trace as this file");

namespace {

constexpr uint32_t kKindNoChr = 410;     // an expected character is missing
constexpr uint32_t kKindEmptyRun = 412;  // an empty or unreadable run
constexpr uint32_t kKindNoStr = 439;     // an expected string is missing

// A run of the mask with quoted-pairs ("\" and one following byte) taken into it. For a mask
// without the backslash, a plain run that does not stop at one is the whole run, as the scanner
// finds it (it asks the escape predicate only at a backslash): read here, else by the scanner.
uint32_t ReadEscapedRun(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                        uint32_t ulMask, ZorAbnfStr *pstRun) {
    // Both settings come before the shortcut because the scanner may still do the read: the escape
    // rule and the mask must already be in place when ZorAbnfGetStr runs below.
    ZorAbnfSetEscape(pstAbnfMsg, 1, '\\', HTTP_MASK_BSLASH_FOLLOW);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, ulMask);
    const uint32_t *const pulClass = HttpDecodeDirectClasses(pstDecodeInfo, pstAbnfMsg);
    // A mask that contains the backslash cannot use the shortcut, since the class run would pass
    // over a backslash as ordinary text and miss the pair it begins.
    if (pulClass != nullptr && (pulClass['\\'] & ulMask) == 0) {
        const uint8_t *const p = pstAbnfMsg->pucCursor;
        const uint8_t *const q = HttpDecodeClassRunEnd(pulClass, p, pstAbnfMsg->pucEnd, ulMask);
        // With the qdtext mask, abc" stops at the quote and is taken here as a run of 3. In a\"b"
        // the run stops at the backslash, so nothing is taken and the scanner reads again from the
        // unmoved cursor. A run of length 0 also counts as success here, so callers that need text
        // must test the length themselves.
        if (q == pstAbnfMsg->pucEnd || *q != '\\') {
            *pstRun = ZorAbnfStr{p, static_cast<uint32_t>(q - p)};
            ZorAbnfTookRead(pstAbnfMsg, p, q);
            return ZOR_ABNF_OK;
        }
    }
    *pstRun = ZorAbnfStr{nullptr, 0};
    return ZorAbnfGetStr(pstAbnfMsg, pstRun);
}

// The string of a comment read from p through its matching ')' (q after it), as written.
uint32_t CommentString(HttpDecodeInfo *pstDecodeInfo, const uint8_t *p, const uint8_t *q,
                       HttpSmString **ppstrComment) {
    // The result goes through a local so that the caller's pointer is written only when the string
    // was built. The range includes both outer brackets and the backslashes of any quoted-pairs.
    HttpSmString *pstComment = nullptr;
    const uint32_t ulRet =
        HttpSmCreateString(pstDecodeInfo->pstMemCp, p, static_cast<uint32_t>(q - p), &pstComment);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeComment", "[HTTP] Create string for comment failed. FUNC: %s ret:%lu",
                    static_cast<unsigned long>(ulRet));
        return ulRet;
    }
    *ppstrComment = pstComment;
    return 0;
}

}  // namespace

// Returns the address of the ')' that matches the '(' at q, not the position after it. In (a(b)c)
// the depth goes 1, 2, 1, 0 and the result is offset 6. Null means that this scan cannot answer,
// not that the comment is bad: the caller then takes the slow path, which decides and reports. The
// scanner is not touched.
const uint8_t *HttpDecodePlainCommentClose(const uint32_t *pulClass, const uint8_t *q,
                                           const uint8_t *pucEnd) {
    if (q == pucEnd || *q != '(') return nullptr;
    uint32_t ulDepth = 1;
    for (++q;;) {
        q = HttpDecodeClassRunEnd(pulClass, q, pucEnd, HTTP_MASK_CTEXT);
        if (q == pucEnd) return nullptr;
        if (*q == ')') {
            // Only the bracket that brings the depth to 0 ends the comment; an inner ')' falls
            // through to the step past it below.
            if (--ulDepth == 0) return q;
        } else if (*q != '(' || ulDepth == UINT32_MAX) {
            return nullptr;
        } else {
            ++ulDepth;
        }
        ++q;
    }
}

// Two frequent cases are settled by looking at the bytes, a single plain blank and a CR that
// begins no fold; the rest goes to the scanner's own skip.
void HttpDecodeSkipLWSAt(ZorAbnfMsg *pstAbnfMsg) {
    const uint8_t *const q = pstAbnfMsg->pucCursor;
    if (HttpDecodePlainOneBlank(pstAbnfMsg, q)) {
        // Start and end are both q + 1: the blank is passed over and the read recorded after it is
        // empty.
        ZorAbnfTookRead(pstAbnfMsg, q + 1, q + 1);
        return;
    }
    // A CR that starts no fold: no white space to skip.
    if (HttpDecodePlainUnfoldedCr(pstAbnfMsg, q)) {
        ZorAbnfCommit(pstAbnfMsg);
        return;
    }
    ZorAbnfSkipLWSAt(pstAbnfMsg);
}

extern "C" {

// The decode state is not used, so a caller gets no error position from here. The result of the
// separator skip is handed back as it is.
uint32_t HttpDecodeIgnorListSep(HttpDecodeInfo * /*pstDecodeInfo*/, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    return HttpDecodeSkipListSep(pstAbnfMsg);
}

}  // extern "C"

// The failure steps of the inline readers (dec_value_common.h), logged under their names.

uint32_t zor::dec::TokenFailed(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               uint32_t ulRet) {
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG_AS(2, "HttpDecodeToken", "[HTTP] Get token failed. FUNC: %s ExtInfo:Ret=0x%X", ulRet);
    return HTTP_ERR(kKindEmptyRun);
}

// The code is returned unchanged and no error position is set, because the text was readable and
// only building its string failed. A caller can thus still tell this from a bad token.
uint32_t zor::dec::TokenStringFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeToken", "[HTTP] Create string for token failed. FUNC: %s ret:%lu",
                static_cast<unsigned long>(ulRet));
    return ulRet;
}

// This and the three steps after it only add a log line under the name of the reader that was
// under way. The inner code passes through, so the kind set at the lowest level reaches the header
// decoder.
uint32_t zor::dec::ValueQStrFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeValue", "[HTTP] Decode qstr fail when. FUNC: %s ExtInfo: Ret=0x%X",
                ulRet);
    return ulRet;
}

uint32_t zor::dec::ValueTokenFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeValue",
                "[HTTP] Decode token failed when decoding value. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}

uint32_t zor::dec::NameValueNameFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeNameValue",
                "[HTTP] Decode name failed when decoding namevalue. FUNC: %s ExtInfo: Ret=0x%X",
                ulRet);
    return ulRet;
}

uint32_t zor::dec::NameValueValueFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeNameValue",
                "[HTTP] Decode value failed when decoding namevalue. FUNC: %s ExtInfo: Ret=0x%X",
                ulRet);
    return ulRet;
}

extern "C" {

uint32_t HttpDecodeToken(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                         HttpSmString **ppstrToken) {
    return HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, ppstrToken);
}

// Reads the text between two quotes and the white space after the closing one. With bQuoteRead
// nonzero the caller has already consumed the opening quote, as HttpDecodeHdrSOAPAction does. The
// out pointer is set as soon as the record exists, so after a later failure it may refer to a
// string that is empty or lacks its closing quote; the return code decides.
uint32_t HttpDecodeQStr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t bQuoteRead,
                        HttpSmString **ppstrQStr) {
    HTTP_TRACE();
    *ppstrQStr = nullptr;
    // White space counts only before the opening quote: once it is read, blanks are text.
    if (bQuoteRead == 0) {
        HttpDecodeSkipLWS(pstAbnfMsg);
        const uint32_t ulRet = ZorAbnfTryExactChr(pstAbnfMsg, '"');
        if (ulRet != ZOR_ABNF_OK) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG(2,
                     "[HTTP] Invalid quote-string, missing first quotation. FUNC: %s ExtInfo: "
                     "Ret=0x%X",
                     ulRet);
            return HTTP_ERR(kKindNoChr);
        }
    }
    HttpSmString *pstStr = HttpDecodeNewRecord<HttpSmString>(pstDecodeInfo);
    if (pstStr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for quote-string pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppstrQStr = pstStr;
    // An empty string "" must be caught before the run is read, because a run of length 0 is an
    // error below. It yields a record, not null, so it stays distinct from an absent value.
    if (HttpDecodeTryChr(pstAbnfMsg, '"')) {
        HttpDecodeSkipLWS(pstAbnfMsg);
        return 0;
    }
    ZorAbnfStr stRun;
    uint32_t ulRet = ReadEscapedRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_QDTEXT, &stRun);
    // An empty run at this point means that the text ended or that the next byte is neither a
    // closing quote nor allowed quoted text.
    if (ulRet != ZOR_ABNF_OK || stRun.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get quote string failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ERR(kKindEmptyRun);
    }
    ulRet = HttpCodecCreateStringFromAbnfStr(pstDecodeInfo->pstMemCp, &stRun, pstStr);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create string for quote-string failed. FUNC: %s ret:%lu",
                 static_cast<unsigned long>(ulRet));
        return ulRet;
    }
    // The run also stops at the end of the text or at a byte outside the mask, so the quote has to
    // be checked: "abc without its second quote is read as a run of 3 and then fails with kind
    // 410.
    ulRet = ZorAbnfTryExactChr(pstAbnfMsg, '"');
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Invalid quote-string, missing second quotation. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ERR(kKindNoChr);
    }
    HttpDecodeSkipLWS(pstAbnfMsg);
    return 0;
}

uint32_t HttpDecodeValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                         HttpValue *pstValue) {
    return HttpDecodeValueInline(pstDecodeInfo, pstAbnfMsg, pstValue);
}

uint32_t HttpDecodeNameValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpNameValue *pstNameValue) {
    return HttpDecodeNameValueInline(pstDecodeInfo, pstAbnfMsg, pstNameValue);
}

// Unlike HttpDecodeQStr, this hands the record out only after the whole name-value was read; on
// failure the caller's pointer stays null.
uint32_t HttpDecodeParameter(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpNameValue **ppstParameter) {
    HTTP_TRACE();
    *ppstParameter = nullptr;
    HttpNameValue *pstParam = HttpDecodeNewRecord<HttpNameValue>(pstDecodeInfo);
    if (pstParam == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for parameter pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeNameValueInline(pstDecodeInfo, pstAbnfMsg, pstParam);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode parameter failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    *ppstParameter = pstParam;
    return 0;
}

// The weight is kept as the text that was read, 0.5 as a string of 3 characters; no number is made
// of it here.
uint32_t HttpDecodeQValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                          HttpSmString **ppstrQValue) {
    HTTP_TRACE();
    *ppstrQValue = nullptr;
    ZorAbnfStr stRun;
    const uint32_t ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_QVALUE, &stRun);
    if (ulRet != ZOR_ABNF_OK || stRun.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get qvalue failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ERR(kKindEmptyRun);
    }
    return HttpSmCreateString(pstDecodeInfo->pstMemCp, stRun.pucData, stRun.ulLen, ppstrQValue);
}

// Reads the "q=" and its value; the ';' in front belongs to the caller. Both out pointers receive
// the same record, one for the caller's structure and one for working on it further, and they are
// set before any text is read, so a failure leaves a record whose qvalue may be missing.
uint32_t HttpDecodeQvalueAcceptParams(HttpAcceptParam **ppstAcptParam,
                                      HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpAcceptParam **ppstAcptParamOut) {
    HTTP_TRACE();
    HttpAcceptParam *pstAcptParam = HttpDecodeNewRecord<HttpAcceptParam>(pstDecodeInfo);
    if (pstAcptParam == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for accept-param pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppstAcptParam = pstAcptParam;
    *ppstAcptParamOut = pstAcptParam;
    // White space is accepted before the q and again after the '=', but the "q=" itself is matched
    // as one unit.
    HttpDecodeSkipLWS(pstAbnfMsg);
    // The parameter name "q" is matched in either letter case, as the t-codings test for it.
    uint32_t ulRet = HttpDecodeExpectQEqual(pstAbnfMsg);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_LOG(2, "[HTTP] Expect 'q=' failed . FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
        return HTTP_ERR(kKindNoStr);
    }
    HttpDecodeSkipLWS(pstAbnfMsg);
    ulRet = HttpDecodeQValue(pstDecodeInfo, pstAbnfMsg, &pstAcptParam->pstQvalue);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode qvalue fail when decoding accept-params header. FUNC: %s ExtInfo: "
                 "Ret=0x%X",
                 ulRet);
    }
    return ulRet;
}

// For q=0.5;level=1 the first step stores 0.5, then the loop takes the ';' and appends level=1 as
// the first extension. The local pointer and the caller's name the same record, so extensions
// appended here are visible to the caller, including those read before a later one failed.
uint32_t HttpDecodeAcceptParams(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpAcceptParam **ppstAcptParam) {
    HTTP_TRACE();
    *ppstAcptParam = nullptr;
    HttpAcceptParam *pstAcptParam = nullptr;
    uint32_t ulRet =
        HttpDecodeQvalueAcceptParams(ppstAcptParam, pstDecodeInfo, pstAbnfMsg, &pstAcptParam);
    if (ulRet != 0) return ulRet;
    while (HttpDecodeTryChr(pstAbnfMsg, ';')) {
        HttpNameValue *pstExt = HttpDecodeNewRecord<HttpNameValue>(pstDecodeInfo);
        if (pstExt == nullptr) {
            HTTP_LOG(1, "[HTTP] Alloc memory for accept-extension pointer failed. FUNC: %s ");
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        ulRet = HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, pstExt);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode accept-extension failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return ulRet;
        }
        // The extension joins the list only once it is completely read, so the list holds no
        // half-read entries.
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstAcptParam->ppstAcceptExt,
                                     &pstAcptParam->ulNoOfAcceptExt, pstExt);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add accept-extension to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCode=%lu",
                     ulRet, static_cast<unsigned long>(pstAcptParam->ulNoOfAcceptExt));
            return ulRet;
        }
    }
    return 0;
}

// Appends each name to the caller's list and requires at least one: empty items in front are
// skipped, but the body runs before any separator is looked for, so a value without a name fails
// with kind 412. Names added before a failure stay in the list.
uint32_t HttpDecodeGetFieldNameList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    HttpFieldNameList *pstList) {
    HTTP_TRACE();
    HttpDecodeSkipLeadingEmptyItems(pstAbnfMsg);
    do {
        ZorAbnfStr stRun;
        uint32_t ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, &stRun);
        if (ulRet != ZOR_ABNF_OK || stRun.ulLen == 0) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG(2,
                     "[HTTP] Get fieldname failed when decoding fieldname list. FUNC: %s ExtInfo: "
                     "Ret=0x%X",
                     ulRet);
            return HTTP_ERR(kKindEmptyRun);
        }
        // The string first: a list slot is never left empty by a failed copy.
        HttpSmString *pstName = nullptr;
        ulRet = HttpSmCreateString(pstDecodeInfo->pstMemCp, stRun.pucData, stRun.ulLen, &pstName);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Create string for fieldname failed. FUNC: %s ret:%lu",
                     static_cast<unsigned long>(ulRet));
            return ulRet;
        }
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstList->ppstFieldName,
                                     &pstList->ulNoOfFieldName, pstName);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add fieldname to list fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return ulRet;
        }
    } while (HttpDecodeIgnorListSepInline(pstDecodeInfo, pstAbnfMsg) == 1);
    return 0;
}

// Reads one comment, nested ones included, into a single string with its brackets. The plain scan
// is tried first; when it gives no closing bracket, the same text is read from its start by the
// bracket loop, which also handles quoted-pairs.
uint32_t HttpDecodeComment(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                           HttpSmString **ppstrComment) {
    HTTP_TRACE();
    // The start is noted before the '(' is consumed, so that the string includes it.
    ZorAbnfStr stStart{nullptr, 0};
    (void)ZorAbnfGetScanningStr(pstAbnfMsg, &stStart);
    // A scan in front: where a comment without quoted-pairs closes. The scanner is then left
    // where the bracket loop leaves it after that ')', without the loop.
    HttpDecodePlain stPlain;
    const uint8_t *const pucClose = HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain)
                                        ? HttpDecodePlainCommentClose(stPlain.pulClass, stPlain.pucAt, stPlain.pucEnd)
                                        : nullptr;
    if (pucClose != nullptr) {
        HttpDecodePlainCommentDone(pstDecodeInfo, pstAbnfMsg, pucClose);
        // The scan returned the ')' itself, and the end of the range is exclusive, hence the + 1.
        return CommentString(pstDecodeInfo, stStart.pucData, pucClose + 1, ppstrComment);
    }
    if (ZorAbnfTryExactChr(pstAbnfMsg, '(') != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect left brakt failed when comment. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    // The count starts at 1 for the bracket just read; the loop reports a complete comment by
    // bringing it to 0.
    uint32_t ulDepth = 1;
    ZorAbnfSave stSave;
    HttpSetChrSetAndDecodeComment(pstDecodeInfo, pstAbnfMsg, &stSave, &ulDepth);
    if (ulDepth != 0) {
        (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
        // The rewind above goes to the start of the last pass, and that becomes the reported
        // position. For (a(b)c with no further bracket, the passes start at a, b and c, so the
        // error points at offset 5, the c.
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Comment left brakt not closed by right brakt in comment. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    return CommentString(pstDecodeInfo, stStart.pucData, ZorAbnfCursorPtr(pstAbnfMsg), ppstrComment);
}

// The outcome is in *pulDepth alone: 0 when the matching ')' was consumed, otherwise the brackets
// still open. It must be at least 1 on entry, or the decrement would wrap. *pstSave is overwritten
// on every pass, and the caller needs the last one for its error position.
void HttpSetChrSetAndDecodeComment(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   ZorAbnfSave *pstSave, uint32_t *pulDepth) {
    HTTP_TRACE();
    // One pass per bracket: every pass consumes a bracket or ends the loop, so the cost stays
    // linear in the text however deep the nesting.
    for (;;) {
        ZorAbnfSavePos(pstAbnfMsg, pstSave);
        ZorAbnfStr stRun;
        // Finding no text is no error here, as brackets may follow each other directly, as in
        // ((a)). After a failed read the rewind lets the bracket tests look at the same byte.
        if (ReadEscapedRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_CTEXT, &stRun) != ZOR_ABNF_OK) {
            (void)ZorAbnfRewind(pstAbnfMsg, pstSave);
        }
        // At the largest depth another '(' is left unread. It does not match ')' either, so the
        // loop ends with the depth above 0 and HttpDecodeComment fails instead of the count
        // wrapping.
        if (*pulDepth != UINT32_MAX && HttpDecodeTryChr(pstAbnfMsg, '(')) {
            ++*pulDepth;
        } else if (HttpDecodeTryChr(pstAbnfMsg, ')')) {
            if (--*pulDepth == 0) return;
        } else {
            return;
        }
    }
}

// Reads a name with an optional '/' and version. The caller's pointer is set only when everything
// present was read; a name without a '/' succeeds and its version is not touched.
uint32_t HttpDecodeProduct(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                           HttpProduct **ppstProduct) {
    HTTP_TRACE();
    *ppstProduct = nullptr;
    // A scan in front finds where the name, its '/' and the version end when the product is
    // "name/version" with plain ends (it builds nothing). Where the current page holds the
    // record and both strings, they are taken in one step; else the record and each string as
    // their allocations take them (a page step maybe), the tokens then taken where the scan
    // found them. Either way the scanner is left as the token reads leave it.
    HttpDecodePlain stPlain;
    HttpDecodePlainProduct stScan;
    const bool bPlain = HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain) &&
                        HttpDecodePlainProductAt(stPlain, pstAbnfMsg, &stScan);
    if (bPlain) {
        // The sum must cover every block taken from the run below, the record and both strings,
        // because the room is checked once and the single steps after it have no failure path.
        const uint64_t ullTotal = HttpMmBlockLen(sizeof(HttpProduct)) + HttpDecodePlainProductLen(stPlain, stScan);
        if (HttpDecodePlainRoom(stPlain, stPlain.pucAt, stScan.pucVerEnd, ullTotal)) {
            HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, ullTotal);
            HttpProduct *const pstProduct = HttpMmRunRecord<HttpProduct>(&stBlocks);
            HttpDecodePlainProductTake(stPlain, stScan, &stBlocks, pstDecodeInfo, pstAbnfMsg, pstProduct);
            *ppstProduct = pstProduct;
            return 0;
        }
    }
    HttpProduct *pstProduct = HttpDecodeNewRecord<HttpProduct>(pstDecodeInfo);
    if (pstProduct == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for product pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // On the plain path the token's bounds come from the scan, and the last position is where
    // reading goes on: the '/' after the name, pucNext after the version.
    uint32_t ulRet = bPlain ? HttpDecodePlainToken(pstDecodeInfo, pstAbnfMsg, stPlain.pucAt, stScan.pucSlash,
                                                   stScan.pucSlash, &pstProduct->pstrProductName)
                            : HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstProduct->pstrProductName);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode token failed when decoding product. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // When the scan succeeded the '/' is already known, so the scanner is not asked for it; the
    // version starts at pucSlash + 1. In name/1.0 that gives a name of 4 and a version of 3
    // characters. Otherwise a '/' that was consumed makes the version mandatory, and an unreadable
    // one fails the product.
    if (__builtin_expect(bPlain || HttpDecodeTryChr(pstAbnfMsg, '/'), 1)) {
        ulRet = bPlain ? HttpDecodePlainToken(pstDecodeInfo, pstAbnfMsg, stScan.pucSlash + 1, stScan.pucVerEnd,
                                              stScan.pucNext, &pstProduct->pstrProductVersion)
                       : HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstProduct->pstrProductVersion);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Decode product-version failed when decoding product. FUNC: %s ExtInfo: "
                     "Ret=0x%X",
                     ulRet);
            return ulRet;
        }
    }
    *ppstProduct = pstProduct;
    return 0;
}

}  // extern "C"
