// Value writers of Connection, Content-Encoding, Content-Length, Expect, Host and
// Transfer-Encoding.
#include "enc_general.h"

#include "enc_startline.h"
#include "enc_value_common.h"
#include "diag.h"

// Turns the value records of six HTTP headers into field-value text appended to the message. A
// header writer casts its void pointer to the record type, then either appends the value directly
// or passes a count, a pointer array, a separator and an item writer to HttpEncodeList. The item
// writers check their record before they append, so a malformed item is refused before any of its
// own text goes out. The encode state and the message are handed through every level; a return of
// 0 means success, and a non-zero code travels back up, in one case replaced by a more general
// kind.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

// Both texts are arrays, not pointers, because the writers take their length as sizeof minus 1,
// which drops the closing NUL: 13 - 1 = 12 characters here and 8 - 1 = 7 for "chunked". As a const
// char pointer, sizeof would give the pointer's size instead.
constexpr char kContinue[] = "100-continue";
constexpr char kChunked[] = "chunked";

// One content-coding of a Content-Encoding list.
uint32_t HttpEncodeContentCoding(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 const HttpSmString *pstCoding, uint32_t ulIter) {
    HTTP_TRACE();
    // ulIter serves the log line alone, to show which entry of the list was null. The other item
    // writers here have no such index parameter.
    if (pstCoding == nullptr) {
        // The %s after FUNC has no argument in the call, so HTTP_LOG has to supply it; the
        // arguments listed here start at the second placeholder. The same holds for the other log
        // calls.
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                 "pstContentEncoding->ppstrContentEncodingType[%u] = %p",
                 ulIter, static_cast<const void *>(pstCoding));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    return HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstCoding,
                             "[HTTP] Add content-coding failed. FUNC: %s ExtInfo: Ret=0x%X");
}

}  // namespace

extern "C" {

uint32_t HttpEncodeConnection(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const HttpConnectionVal *pstConnection) {
    HTTP_TRACE();
    if (pstConnection == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstConnection = %p",
                 static_cast<const void *>(pstConnection));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    const uint32_t enValue = pstConnection->enConnectionValue;
    // The extension has to be handled before the range check below: its number is 1, the range
    // starts at 2, and it would otherwise be refused as an unknown option.
    if (enValue == HTTP_CONNECTION_EXTENSION) {
        if (pstConnection->pstConnectionValue == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstConnection = %p, "
                     "pstConnection->pstConnectionValue = %p",
                     static_cast<const void *>(pstConnection),
                     static_cast<const void *>(pstConnection->pstConnectionValue));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
        }
        return HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstConnection->pstConnectionValue,
                                 "[HTTP] Add connection token failed. FUNC: %s ExtInfo: Ret=0x%X");
    }
    // With the extension gone, only numbers that have a text in the connection token table may
    // pass. The field is read as a plain number, so 0 or 5 can arrive here and must be stopped
    // before the lookup.
    if (enValue < HTTP_CONNECTION_CLOSE || enValue > HTTP_CONNECTION_UPGRADE) {
        HTTP_LOG(2,
                 "[HTTP] Invalld Connection token. FUNC: %s ExtInfo: "
                 "pstConnection->enConnectionValue=%d",
                 static_cast<int>(enValue));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_HDR_TYPE);
    }
    return HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_CONNECTION, enValue);
}

// Works in two passes: the first checks the text of the extension options and appends nothing, the
// second writes the list. For the options close and "a b", the space fails the token grammar in
// the first pass, so "close" is not written either.
uint32_t HttpEncodeHdrConnection(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstConn = static_cast<const HttpConnectionHdr *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstConn->ulNoOfConnection = %u, "
        "pstConn->ppstConnectionList = %p",
        "[HTTP] Encode connection token failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    // Count and array are taken out once because the check loop, the list call and the choice of
    // error code all need them. A null record becomes count 0 with a null array, which also keeps
    // the loop from running.
    const uint32_t ulCount = (pstConn != nullptr) ? pstConn->ulNoOfConnection : 0u;
    HttpConnectionVal *const *ppstItems =
        (pstConn != nullptr) ? pstConn->ppstConnectionList : nullptr;
    // An option that is no token is an invalid value, not a failed append: refused as one.
    for (uint32_t i = 0; ppstItems != nullptr && i < ulCount; ++i) {
        const HttpConnectionVal *pstVal = ppstItems[i];
        // Null items and options with a fixed text are passed over here; HttpEncodeConnection
        // holds the checks for those.
        if (pstVal != nullptr && pstVal->enConnectionValue == HTTP_CONNECTION_EXTENSION) {
            const uint32_t ulBad = HTTP_ENC_CHECK_GRAMMAR(pstEncodeState, pstVal->pstConnectionValue,
                                                          HTTP_ENC_GRAM_TOKEN);
            if (ulBad != 0) return ulBad;
        }
    }
    const uint32_t ulRet = HttpEncodeList(pstEncodeState, pstAbnfMsg, ulCount, ppstItems,
                                          HttpEncodeConnection, kList, HTTP_ENC_SITE());
    // Success is returned as it is, and so is a failure with no items or no array, since no item
    // can have caused it. The remaining failures get the general kind: an option numbered 5 is
    // refused by HttpEncodeConnection with 0x1B8, but the caller sees 0x1AC. A grammar failure
    // from the first pass has already returned with its own code.
    if (ulRet == 0 || ulCount == 0 || ppstItems == nullptr) return ulRet;
    // An item failure is reported with the list's own kind; the position stays where the item
    // recorded it.
    return HTTP_ERR(HTTP_ENC_KIND_ADD_STR);
}

uint32_t HttpEncodeHdrContentEncoding(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstCe = static_cast<const HttpContentEncodingHdr *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstContentEncoding->ulNoOfEncoding = %u, "
        "pstContentEncoding->ppstrContentEncodingType = %p",
        "[HTTP] Encode content-coding failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 1,
        HttpEncodeAddSeparatorLWS};
    // The result of HttpEncodeList is returned unchanged, unlike in the Connection writer, so
    // callers see the list's own code.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg, pstCe != nullptr ? pstCe->ulNoOfEncoding : 0u,
                          pstCe != nullptr ? pstCe->ppstrContentEncodingType : nullptr,
                          HttpEncodeContentCoding, kList, HTTP_ENC_SITE());
}

uint32_t HttpEncodeHdrContentLength(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstCl = static_cast<const HttpContentLengthHdr *>(pvHdr);
    if (pstCl == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstContentLength = %p", pvHdr);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // HttpEncodeAddUlDigit is not given the encode state, so its failure has to be recorded here
    // through HTTP_ENC_ERR. Its own code reaches only the log; the caller gets the number kind. A
    // length of 0 is a valid value and is not refused.
    const uint32_t ulRet = HttpEncodeAddUlDigit(pstAbnfMsg, pstCl->ulContentLength);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add content-length value failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM32);
    }
    return 0;
}

// Appends nothing; it establishes what HttpEncodeExpectExt relies on when it follows the extension
// pointer and the parameter array without further tests.
uint32_t HttpValidateEncodeExpectExt(HttpEncodeState *pstEncodeState,
                                     const HttpExpectation *pstExpectation) {
    HTTP_TRACE();
    if (pstExpectation == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstExpectation = %p",
                 static_cast<const void *>(pstExpectation));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // This return comes before the extension is looked at, so a 100-continue record may leave
    // pstExpectExt null.
    if (pstExpectation->enExpectType == HTTP_EXPECT_100_CONTINUE) return 0;
    const HttpExpectExt *pstExt = pstExpectation->pstExpectExt;
    if (pstExt == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstExpectation->pstExpectExt = %p",
                 static_cast<const void *>(pstExt));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // A null array is accepted with a count of 0, meaning no parameters. With a count of 2 it is
    // refused now, before the extension's name has been written.
    if (pstExt->ulNoOfParameter != 0 && pstExt->ppstParameter == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                 "pstExpectation->pstExpectExt->ppstParameter = %p",
                 static_cast<const void *>(pstExt->ppstParameter));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    return 0;
}

uint32_t HttpEncodeExpectExt(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpExpectation *pstExpectation) {
    HTTP_TRACE();
    uint32_t ulRet = HttpValidateEncodeExpectExt(pstEncodeState, pstExpectation);
    if (ulRet != 0) return ulRet;
    if (pstExpectation->enExpectType == HTTP_EXPECT_100_CONTINUE)
        return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, kContinue, sizeof kContinue - 1,
                                HTTP_ENC_KIND_ADD_STR,
                                "[HTTP] Add 100-continue failed. FUNC: %s ExtInfo: Ret=0x%X");
    const HttpExpectExt *pstExt = pstExpectation->pstExpectExt;
    // The name and its optional value must come first, as the parameters attach to them. If the
    // parameters then fail, the name already appended is not removed here; the caller learns of it
    // through the returned code.
    ulRet = HttpEncodeNameValue(pstEncodeState, pstAbnfMsg, &pstExt->stNameValue);
    if (ulRet == 0)
        ulRet = HttpEncodeParameterList(pstEncodeState, pstAbnfMsg, pstExt->ulNoOfParameter,
                                        pstExt->ppstParameter);
    // One log line covers both steps, and the code of the step that failed is returned unchanged.
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode expectation-extension failed. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
    return ulRet;
}

uint32_t HttpEncodeHdrExpect(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstExpect = static_cast<const HttpExpectHdr *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstExpect->ulNoOfExpect = %u, "
        "pstExpect->ppstExpect = %p",
        "[HTTP] Encode expectation failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstExpect != nullptr ? pstExpect->ulNoOfExpect : 0u,
                          pstExpect != nullptr ? pstExpect->ppstExpect : nullptr,
                          HttpEncodeExpectExt, kList, HTTP_ENC_SITE());
}

uint32_t HttpEncodeHdrHost(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const void *pvHdr) {
    HTTP_TRACE();
    // The record goes straight to HttpEncodeHostPort, whose code is passed on as it is; this level
    // adds only a log line that places the failure in the Host header.
    const uint32_t ulRet =
        HttpEncodeHostPort(pstEncodeState, pstAbnfMsg, static_cast<const HttpHostPort *>(pvHdr));
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Encode host-port failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}

uint32_t HttpEncodeTransferCoding(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpTransCoding *pstTranCode) {
    HTTP_TRACE();
    if (pstTranCode == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s  ExtInfo: pstTranCode = %p",
                 static_cast<const void *>(pstTranCode));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // The test is for the extension, not for chunked, so every other type number is written as
    // "chunked" and the name and parameters in the record are ignored. A further coding type needs
    // its own branch ahead of this one.
    if (pstTranCode->enTransCodingType != HTTP_TRANS_CODING_EXTENSION)
        return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, kChunked, sizeof kChunked - 1,
                                HTTP_ENC_KIND_ADD_STR,
                                "[HTTP] Add chunked failed. FUNC: %s ExtInfo: Ret=0x%X");
    if (pstTranCode->pstrExtEncodingAttr == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstTranCode->pstrExtEncodingAttr = %p",
                 static_cast<const void *>(pstTranCode->pstrExtEncodingAttr));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // Checked before the token is appended, so a count without an array does not leave a coding
    // name in the message with its parameters missing. A count of 0 with a null array passes.
    if (pstTranCode->ulNoOfParameter != 0 && pstTranCode->ppstParameter == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstTranCode->ppstParameter = %p",
                 static_cast<const void *>(pstTranCode->ppstParameter));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    uint32_t ulRet =
        HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstTranCode->pstrExtEncodingAttr,
                          "[HTTP] Add transfer-extension failed. FUNC: %s ExtInfo: Ret=0x%X");
    // Parameters follow only a token that was written; after a failed token the first error code
    // is kept and nothing more is appended.
    if (ulRet == 0)
        ulRet = HttpEncodeParameterList(pstEncodeState, pstAbnfMsg, pstTranCode->ulNoOfParameter,
                                        pstTranCode->ppstParameter);
    return ulRet;
}

uint32_t HttpEncodeHdrTransferEncoding(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                       const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstTe = static_cast<const HttpTransferEncodingHdr *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstTransEncoding->ulNoOfTransCoding = %u, "
        "pstTransEncoding->ppstTransCoding = %p",
        "[HTTP] Encode transfer-coding failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    // A null record is passed on as count 0 with a null array, which leaves the decision about an
    // empty list to HttpEncodeList and avoids reading through the null pointer.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstTe != nullptr ? pstTe->ulNoOfTransCoding : 0u,
                          pstTe != nullptr ? pstTe->ppstTransCoding : nullptr,
                          HttpEncodeTransferCoding, kList, HTTP_ENC_SITE());
}

}  // extern "C"
