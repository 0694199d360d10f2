// Value writers of Warning, User-Agent and Upgrade, with their products and comments.
#include "enc_date.h"
#include "enc_general.h"
#include "enc_value_common.h"
#include "diag.h"

// Writes the values of three headers from their records, with 0 meaning success and the first
// non-zero result ending the work and going back to the caller. Warning and Upgrade hand their
// arrays to the shared list writer with a callback for one element. User-Agent writes its first
// item directly and gives the rest to an item list separated by SP. The product writer serves both
// User-Agent and Upgrade. Null elements are refused before their fields are read, and the helpers
// below those checks rely on that.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

// One User-Agent item: the comment (type 1) or the product.
uint32_t HttpEncodeUserAgentItem(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 const HttpUserAgentVal *pstItem) {
    HTTP_TRACE();
    // The type selects which union member is read. A value other than the comment type is taken as
    // a product, so pstProduct must be the member that was set. The item itself is not tested
    // here: HttpEncodeHdrUserAgent checks item 0 and HttpEncodeUserAgentNextItem checks the later
    // ones.
    if (pstItem->enUserAgentValType == HTTP_USER_AGENT_COMMENT)
        return HttpEncodeComment(pstEncodeState, pstAbnfMsg, pstItem->uUserAgentVal.pstComment);
    return HttpEncodeProduct(pstEncodeState, pstAbnfMsg, pstItem->uUserAgentVal.pstProduct);
}

// A further User-Agent item; an absent one is refused.
uint32_t HttpEncodeUserAgentNextItem(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                     const HttpUserAgentVal *pstItem) {
    HTTP_TRACE();
    if (pstItem == nullptr)
        return HTTP_ENC_REFUSE(
            pstEncodeState,
            "[HTTP] Invalid param FUNC: %s ExtInfo: pstUserAgent->ppstUserAgentVal[ulIter] = %p ",
            pstItem);
    return HttpEncodeUserAgentItem(pstEncodeState, pstAbnfMsg, pstItem);
}

// One Upgrade element: its product.
uint32_t HttpEncodeUpgradeItem(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               const HttpUpgradeVal *pstItem) {
    HTTP_TRACE();
    if (pstItem == nullptr)
        return HTTP_ENC_REFUSE(
            pstEncodeState,
            "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstUpgrade->ppstUpgradeVal[ulIter] = %p",
            pstItem);
    // The element's product pointer may still be null at this point; HttpEncodeProduct refuses it.
    return HttpEncodeProduct(pstEncodeState, pstAbnfMsg, pstItem->pstProduct);
}

}  // namespace

extern "C" {

// Writes the code as a number and the SP that ends it, so a code of 110 opens the value with "110
// ". The record must not be null, which HttpEncodeWarningValue has checked before it calls this.
uint32_t HttpEncodeWarningValueAddWarnCode(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpWarningValue *pstWarnValue) {
    HTTP_TRACE();
    const uint32_t ulRet = HTTP_ENC_ADD_NUM(
        pstEncodeState, pstAbnfMsg, pstWarnValue->enWarnCode,
        "[HTTP] Add warn-code failed when encoding warn-value FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                            "[HTTP] Add SP after warn-code failed when encoding warn-value FUNC: "
                            "%s ExtInfo: Ret=0x%X");
}

// Writes the agent and then the SP before the quoted text. The SP is written even when the agent
// is empty, because the fields are told apart by position: code 110, no agent and text "x" give
// the code, two SPs and the quoted text.
uint32_t HttpEncodeWarningValueWarnAgent(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                         const HttpWarningValue *pstWarnValue) {
    HTTP_TRACE();
    // An empty agent, as the decoder reads it from two SPs, is written as nothing between them.
    if (pstWarnValue->stWarnAgent.ulLength != 0) {
        const uint32_t ulRet =
            HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, &pstWarnValue->stWarnAgent,
                              "[HTTP] Add warn-agent failed when encoding warn-value FUNC: %s "
                              "ExtInfo: Ret=0x%X");
        if (ulRet != 0) return ulRet;
    }
    return HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                            "[HTTP] Add SP after warn-agent failed when encoding warn-value FUNC: "
                            "%s ExtInfo: Ret=0x%X");
}

// Writes the quoted text and, if the record has a date, SP and the date between double quotes. The
// date is optional: with a null pstWarnDate the result of the text is returned at once and no
// trailing SP is left. After that, a step runs only while ulRet is still 0, so the first failure
// is the one returned.
uint32_t HttpEncodeWarningValueAddWarnText(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpWarningValue *pstWarnValue) {
    HTTP_TRACE();
    uint32_t ulRet = HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstWarnValue->pstrWarnText,
                                            HTTP_ENC_KIND_ADD_STR);
    if (ulRet != 0 || pstWarnValue->pstWarnDate == nullptr) return ulRet;
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                             "[HTTP] Add SP before warn-date failed when encoding warn-value FUNC: "
                             "%s ExtInfo: Ret=0x%X");
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '"',
                                 "[HTTP] Add DQUOTE before warn-date failed. FUNC: %s ExtInfo: "
                                 "Ret=0x%X");
    if (ulRet == 0) {
        // The date writer adds only the date; the quotes around it are written by this function.
        // The failure is logged here to show that the date belonged to a Warning value, and the
        // code is passed on unchanged.
        ulRet = HttpEncodeDate(pstEncodeState, pstAbnfMsg, pstWarnValue->pstWarnDate);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Encode warn-date failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    }
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '"',
                                 "[HTTP] Add DQUOTE after warn-date failed. FUNC: %s ExtInfo: "
                                 "Ret=0x%X");
    return ulRet;
}

// Element writer for the Warning list. It holds the null check for its three helpers, which read
// the record without testing it. Their order is the order of the text: code, agent, then text with
// the optional date.
uint32_t HttpEncodeWarningValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpWarningValue *pstWarnValue) {
    HTTP_TRACE();
    if (pstWarnValue == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstWarnValue = %p",
                               pstWarnValue);
    uint32_t ulRet = HttpEncodeWarningValueAddWarnCode(pstEncodeState, pstAbnfMsg, pstWarnValue);
    if (ulRet == 0) ulRet = HttpEncodeWarningValueWarnAgent(pstEncodeState, pstAbnfMsg, pstWarnValue);
    if (ulRet == 0)
        ulRet = HttpEncodeWarningValueAddWarnText(pstEncodeState, pstAbnfMsg, pstWarnValue);
    return ulRet;
}

// Starts the Warning list. A null header is passed on as count 0 and a null array, so
// HttpEncodeList handles a missing header and an empty one by the same path and reports both with
// the first message of kList.
uint32_t HttpEncodeHdrWarning(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstWarn = static_cast<const HttpWarningHdr *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstWarn->ulNoOfWarningValue = %u, "
        "pstWarn->ppstWarningValue = %p",
        "[HTTP] Encode warning-value failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstWarn != nullptr ? pstWarn->ulNoOfWarningValue : 0u,
                          pstWarn != nullptr ? pstWarn->ppstWarningValue : nullptr,
                          HttpEncodeWarningValue, kList, HTTP_ENC_SITE());
}
// Writes a name, or name "/" version. It first offers the whole product to HttpEncodePlacePieces
// in one call, and falls back to separate writes when that returns false. Both ways must give the
// same bytes, so a change to one has to be made in the other.
uint32_t HttpEncodeProduct(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const HttpProduct *pstProduct) {
    HTTP_TRACE();
    if (pstProduct == nullptr || pstProduct->pstrProductName == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstProduct = %p",
                               pstProduct);
    const HttpSmString *pstName = pstProduct->pstrProductName;
    const HttpSmString *pstVersion = pstProduct->pstrProductVersion;
    // It is a null version, not an empty one, that leaves out the "/". A name "Foo" with a null
    // version is one piece; with version "1.2" it is three pieces, giving "Foo/1.2".
    if (pstVersion == nullptr) {
        const HttpEncodePiece astPiece[1] = {{pstName->pucData, pstName->ulLength, HTTP_ENC_PIECE_TEXT}};
        if (__builtin_expect(HttpEncodePlacePieces(pstAbnfMsg, astPiece), 1)) return 0;
    } else {
        const HttpEncodePiece astPiece[3] = {{pstName->pucData, pstName->ulLength, HTTP_ENC_PIECE_TEXT},
                                             {"/", 1, HTTP_ENC_PIECE_FIXED},
                                             {pstVersion->pucData, pstVersion->ulLength, HTTP_ENC_PIECE_TEXT}};
        // A false result is not an error yet. The steps below start again from the name, so they
        // depend on the failed call having left no part of the product in the message.
        if (__builtin_expect(HttpEncodePlacePieces(pstAbnfMsg, astPiece), 1)) return 0;
    }
    // The slower path writes the parts one at a time, so that a failure gets the log text and the
    // error code of the part that caused it.
    uint32_t ulRet = HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstProduct->pstrProductName,
                                       "[HTTP] Add product name failed. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0 || pstProduct->pstrProductVersion == nullptr) return ulRet;
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '/',
                             "[HTTP] Add '/' of product failed. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstProduct->pstrProductVersion,
                             "[HTTP] Add product version failed. FUNC: %s ExtInfo: Ret=0x%X");
}

// Writes the stored comment as one text. No parentheses are added here, so they have to be part of
// the stored string.
uint32_t HttpEncodeComment(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const HttpSmString *pstComment) {
    HTTP_TRACE();
    if (pstComment == nullptr)
        return HTTP_ENC_REFUSE(
            pstEncodeState, "[HTTP] Invalid param FUNC: %s ExtInfo: pstComment = %p ", pstComment);
    return HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstComment,
                             "[HTTP] Add comment failed. FUNC: %s ExtInfo: Ret=0x%X");
}

// Writes what follows the first item. The header and its array are read untested, so this must
// come after the checks in HttpEncodeHdrUserAgent. With three items it writes one SP and then a
// list of two, starting at element 1, whose own separator puts the second SP between them. The
// early return for fewer than two items also keeps the count minus 1 from wrapping round at 0.
uint32_t HttpEncodeHdrUserAgentSecondValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                           const HttpUserAgentHdr *pstUserAgent) {
    HTTP_TRACE();
    // Items 1 onwards, each after one SP: the list pattern over the rest of the array.
    if (pstUserAgent->ulNoOfUserAgentVal < 2) return 0;
    uint32_t ulAt = 0;
    uint32_t ulRet = HttpEncodeAddSeparatorSP(pstEncodeState, pstAbnfMsg);
    if (ulRet == 0)
        ulRet = HttpEncodeItemList(pstEncodeState, pstAbnfMsg, pstUserAgent->ulNoOfUserAgentVal - 1,
                                   pstUserAgent->ppstUserAgentVal + 1, HttpEncodeUserAgentNextItem,
                                   HttpEncodeAddSeparatorSP, &ulAt);
    // ulAt counts from the shifted array, so 1 is added to log the index in the full array: a
    // failure at ulAt 1 is item 2. If the leading SP fails, ulAt is still 0 and item 1 is logged,
    // the one the SP was meant for.
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode User-Agent item failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u",
                 ulRet, ulAt + 1);
    return ulRet;
}

// Refuses a header without a usable first item, writes that item and leaves the others to
// HttpEncodeHdrUserAgentSecondValue. Only element 0 is tested up front; a null later element is
// found when its turn comes, after the earlier items have been written.
uint32_t HttpEncodeHdrUserAgent(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstUserAgent = static_cast<const HttpUserAgentHdr *>(pvHdr);
    if (pstUserAgent == nullptr || pstUserAgent->ulNoOfUserAgentVal == 0 ||
        pstUserAgent->ppstUserAgentVal == nullptr || pstUserAgent->ppstUserAgentVal[0] == nullptr) {
        // The header may be the null pointer that led here, so the log arguments replace its
        // fields with 0 and null instead of reading them.
        HTTP_LOG(2,
                 "[HTTP] Invalid param FUNC: %s ExtInfo: pstUserAgent->ulNoOfUserAgentVal = %u, "
                 "pstUserAgent->ppstUserAgentVal = %p ",
                 pstUserAgent != nullptr ? pstUserAgent->ulNoOfUserAgentVal : 0u,
                 static_cast<const void *>(pstUserAgent != nullptr ? pstUserAgent->ppstUserAgentVal
                                                                   : nullptr));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    uint32_t ulRet =
        HttpEncodeUserAgentItem(pstEncodeState, pstAbnfMsg, pstUserAgent->ppstUserAgentVal[0]);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode first User-Agent item failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    return HttpEncodeHdrUserAgentSecondValue(pstEncodeState, pstAbnfMsg, pstUserAgent);
}

// Works as the Warning list does, with a null header turned into an empty list, but takes its
// elements through HttpEncodeUpgradeItem. Such an element is a product, so "Foo/1.2" and a bare
// "Foo" are both possible.
uint32_t HttpEncodeHdrUpgrade(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstUpgrade = static_cast<const HttpUpgradeHdr *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstUpgrade->ulNoOfUpgradeVal = %u, "
        "pstUpgrade->ppstUpgradeVal = %p",
        "[HTTP] Encode Upgrade product failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 1,
        HttpEncodeAddSeparatorLWS};
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstUpgrade != nullptr ? pstUpgrade->ulNoOfUpgradeVal : 0u,
                          pstUpgrade != nullptr ? pstUpgrade->ppstUpgradeVal : nullptr,
                          HttpEncodeUpgradeItem, kList, HTTP_ENC_SITE());
}

}  // extern "C"
