// Value decoders of Connection, Content-Encoding, Content-Length, Expect, Host,
// Transfer-Encoding, User-Agent, Warning and Upgrade.
#include "dec_val_general.h"

#include "codec_tables.h"
#include "dec_startline.h"
#include "dec_value_common.h"
#include "diag.h"
#include "ssp.h"

// Turns the value part of nine HTTP headers into records allocated through the decode state,
// reading from the scanner's cursor onward. Each header decoder clears the caller's result, takes
// a header record, then reads one value or loops over items. Error codes from the value decoders
// it calls pass through unchanged, while codes built here carry the file number given on this
// line. Connection may read its items straight from the buffer instead of through the scanner, and
// leaves the scanner's settings the same either way. User-Agent and Upgrade publish their header
// record before reading, the others only once the value is complete, so the return code decides
// whether a result counts.
HTTP_SOURCE_FILE(87, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoNum = 411;     // no number
constexpr uint32_t kKindNoTkn = 407;     // no token, or not the token expected
// This value still fits 32 bits, so the scanner's own range check lets it through and
// HttpDecodeHdrContentLength has to test for it separately.
constexpr uint32_t kNoLength = 0xFFFFFFFFu;  // the message model takes no such length

// The failures of a Connection item, logged under the header's decoder.
[[gnu::cold, gnu::noinline]] uint32_t ConnectionValAllocFailed() {
    HTTP_LOG_AS(1, "HttpDecodeHdrConnection", "[HTTP] Alloc memory for connection value pointer failed. FUNC: %s ");
    return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
}
// Both texts share kind 407. bExtension is false when the scanner read no token at all, and true
// when it read one outside the group but its text could not be fetched or was empty. The error
// position is taken before logging, from wherever the scanner stands after the failed read.
[[gnu::cold, gnu::noinline]] uint32_t ConnectionTknFailed(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                                          bool bExtension) {
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    if (bExtension) {
        HTTP_LOG_AS(2, "HttpDecodeHdrConnection", "[HTTP] Get extension connection fail. FUNC: %s ");
    } else {
        HTTP_LOG_AS(2, "HttpDecodeHdrConnection", "[HTTP] Get connection-token fail. FUNC: %s ");
    }
    return HTTP_ERR(kKindNoTkn);
}
// The string creator's code is returned as it came, so the caller sees the memory layer's reason
// and not a kind of this file. No error position is set, because the input itself was acceptable.
[[gnu::cold, gnu::noinline]] uint32_t ConnectionStringFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeHdrConnection",
                "[HTTP] Create string for extension connection failed. FUNC: %s ret:%lu",
                static_cast<unsigned long>(ulRet));
    return ulRet;
}

// True, with *pstPlain filled, when the items of a Connection list may be read in place: as
// a one-pass item may be (see HttpDecodePlain), while the decode state's token manager is the
// one over the keyword table (whose look-up an in-place find asks). The cursor is read at each
// item; nothing else of it changes while the list is read.
inline bool ConnectionInPlace(const HttpDecodeInfo *pstDecodeInfo, const ZorAbnfMsg *pstAbnfMsg,
                              HttpDecodePlain *pstPlain) {
    // The test against 0 matters when both ids are 0: they would compare equal although no keyword
    // table manager exists, and the in-place look-up would then stand in for a manager that is not
    // there.
    return pstDecodeInfo->ulTknMgrId == pstDecodeInfo->ulTblTknMgrId && pstDecodeInfo->ulTblTknMgrId != 0 &&
           HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, pstPlain);
}

// One Connection item: a token of the connection group, or an extension kept as written, into
// a new record. Read in place where pstPlain is given (see ConnectionInPlace): the token is the
// class run at the cursor, found through the group's look-up as the token manager finds it,
// and the record with an extension's string comes from the page in one step where the page
// holds them. Else, and for no token at the cursor, the record first, then the scanner's token
// read.
[[gnu::always_inline]] inline uint32_t DecodeConnectionVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                                           const HttpDecodePlain *pstPlain,
                                                           HttpConnectionVal **ppstVal) {
    // Filled only on the in-place path, but passed to HttpDecodePlainTakeItem on both, hence the
    // empty initial value.
    HttpDecodePlain stAt{};
    bool bPlain = pstPlain != nullptr;
    // p and q bound the item's text. The in-place path sets them before the record is taken, the
    // scanner path only after its token read, and the extension string below is built from them in
    // either case.
    const uint8_t *p = pstAbnfMsg->pucCursor;
    const uint8_t *q = p;
    // Starts as "not in the group", which is also the answer that marks an extension, so the tests
    // further down work the same for both ways of reading.
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    uint64_t ullStrLen = 0;
    if (bPlain) {
        // The class words, control block and end of input are those found once for the whole list.
        // Only the position is fresh, because each item and separator moves the cursor.
        stAt = HttpDecodePlain{pstPlain->pulClass, pstPlain->pstCb, p, pstPlain->pucEnd};
        q = HttpDecodeClassRunEnd(stAt.pulClass, p, stAt.pucEnd, HTTP_MASK_TOKEN);
        // With an empty run, as in a value that starts with a separator character, the flag drops
        // to false and the item takes the scanner path, so the error code, position and log text
        // come from one place.
        bPlain = q != p;  // no token: the scanner's read refuses it
        if (bPlain) ulId = HttpCodecFindTkn(HTTP_TKN_GRP_CONNECTION, p, static_cast<uint32_t>(q - p));
        // String room is asked for only when the name is not in the group. For an unlisted X-Foo,
        // q - p is 5 and the length covers a string of those 5 bytes; for a listed token it stays
        // 0 and the record alone is taken.
        if (ulId == ZOR_ABNF_TKN_NONE) ullStrLen = HttpDecodeStrLen(p, q);
    }
    HttpConnectionVal *pstVal = nullptr;
    HttpMmRun stBlocks{nullptr};
    // The result has three uses here: kNone means no record could be had, kBlocks means the record
    // and any string room came together from the page, and anything else means a record alone, so
    // that an extension's string must still be created.
    const HttpDecodePlainTook enTook =
        HttpDecodePlainTakeItem(pstDecodeInfo, bPlain, stAt, q, ullStrLen, &pstVal, &stBlocks);
    if (__builtin_expect(enTook == HttpDecodePlainTook::kNone, 0)) return ConnectionValAllocFailed();
    // These three settings are made on the in-place path too, although nothing is scanned there.
    // Later reads then find the same escape, character set and token group whichever way this item
    // was read.
    ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_CONNECTION);
    if (bPlain) {
        // Tells the scanner that p to q has been read, which moves its cursor to q. Without it the
        // separator step would start again at this item's first byte.
        ZorAbnfTookRead(pstAbnfMsg, p, q);
    } else {
        // A successful read does not mean a known token: the call can succeed and still leave ulId
        // at ZOR_ABNF_TKN_NONE, which is the extension case handled next.
        if (ZorAbnfGetTkn(pstAbnfMsg, &ulId) != ZOR_ABNF_OK) return ConnectionTknFailed(pstDecodeInfo, pstAbnfMsg, false);
        if (ulId == ZOR_ABNF_TKN_NONE) {
            ZorAbnfStr stTkn{nullptr, 0};
            // An empty text is refused as well as a failed fetch, so an extension read through the
            // scanner has at least one byte.
            if (ZorAbnfGetScannedStr(pstAbnfMsg, &stTkn) != ZOR_ABNF_OK || stTkn.ulLen == 0)
                return ConnectionTknFailed(pstDecodeInfo, pstAbnfMsg, true);
            // Points p and q at the scanned text, since they still hold the values from before the
            // read.
            p = stTkn.pucData;
            q = p + stTkn.ulLen;
        }
    }
    if (ulId != ZOR_ABNF_TKN_NONE) {
        // pstConnectionValue is not written for a token of the group, so readers of the record
        // should look at enConnectionValue first.
        pstVal->enConnectionValue = ulId;
    } else {
        // The room for the string was taken along with the record, so it has to be filled from the
        // same run of blocks, after the record was cut from it. Creating a separate string here
        // would leave that room unused.
        if (enTook == HttpDecodePlainTook::kBlocks) {
            pstVal->pstConnectionValue = HttpMmRunString(&stBlocks, p, q);
        } else {
            const uint32_t ulRet = HttpSmCreateString(pstDecodeInfo->pstMemCp, p, static_cast<uint32_t>(q - p),
                                                      &pstVal->pstConnectionValue);
            // Leaves before the type and *ppstVal are set, so the caller never appends an
            // extension that has no text.
            if (ulRet != 0) return ConnectionStringFailed(ulRet);
        }
        // The extension id is this file's choice and not a look-up result; it replaces
        // ZOR_ABNF_TKN_NONE, which is not stored in the record.
        pstVal->enConnectionValue = HTTP_CONNECTION_EXTENSION;
    }
    *ppstVal = pstVal;
    return 0;
}

// One Upgrade item: a product.
uint32_t DecodeUpgradeVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                          HttpUpgradeVal **ppstVal) {
    // The record is taken before the product is read, so a failed read leaves a record that no
    // list refers to. *ppstVal is then untouched.
    HttpUpgradeVal *pstVal = HttpDecodeNewRecord<HttpUpgradeVal>(pstDecodeInfo);
    if (pstVal == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrUpgrade",
                    "[HTTP] Alloc memory for Upgrade value pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeProduct(pstDecodeInfo, pstAbnfMsg, &pstVal->pstProduct);
    if (ulRet != 0) {
        // Overwrites or sets the position at the point where the product read stopped, and the
        // product decoder's own code is still the one returned.
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeHdrUpgrade", "[HTTP] Decode product failed. FUNC: %s ");
        return ulRet;
    }
    *ppstVal = pstVal;
    return 0;
}

// The product branch of ProductOrComment, after its test for a '('.
uint32_t ProductOfUserAgentVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpUserAgentVal *pstUserAgentVal) {
    // The type is written before the read and so is set even on failure. It selects which member
    // of uUserAgentVal is valid: pstProduct here, pstComment in the other branch.
    pstUserAgentVal->enUserAgentValType = HTTP_USER_AGENT_PRODUCT;
    const uint32_t ulRet = HttpDecodeProduct(pstDecodeInfo, pstAbnfMsg, &pstUserAgentVal->uUserAgentVal.pstProduct);
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeProductOrComment", "[HTTP] Decode product failed. FUNC: %s ");
    }
    return ulRet;
}

// HttpDecodeProductOrComment after its entry trace: a comment where a '(' is at the cursor, else
// a product.
[[gnu::always_inline]] inline uint32_t ProductOrComment(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                                        HttpUserAgentVal *pstUserAgentVal, const ZorAbnfSave *pstSave) {
    // The '(' looked for in place: where none is there, its test would only have committed.
    const uint8_t *const q = pstAbnfMsg->pucCursor;
    // The order of the tests matters: the end is compared before the byte is looked at, so an
    // exhausted input falls to the product branch without reading past the buffer. That branch
    // then reports the missing product.
    if (pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ || q == pstAbnfMsg->pucEnd || *q != '(') {
        ZorAbnfCommit(pstAbnfMsg);
        return ProductOfUserAgentVal(pstDecodeInfo, pstAbnfMsg, pstUserAgentVal);
    }
    (void)ZorAbnfRewind(pstAbnfMsg, pstSave);  // the comment reads its '(' itself
    // The scanner is back at the caller's saved position by now, so pstSave must have been taken
    // at the start of this item; an older one would make the comment decoder read earlier text.
    pstUserAgentVal->enUserAgentValType = HTTP_USER_AGENT_COMMENT;
    const uint32_t ulRet = HttpDecodeComment(pstDecodeInfo, pstAbnfMsg, &pstUserAgentVal->uUserAgentVal.pstComment);
    // Only logs and passes the code on. Unlike the product branch, no error position is set at
    // this level.
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeProductOrComment",
                    "[HTTP] Decode comment failed when decoding User-Agent header. FUNC: %s ret:%lu",
                    static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

// One User-Agent item: a product or a comment, into a new record handed out on success.
uint32_t DecodeUserAgentVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpUserAgentVal **ppstVal) {
    HttpUserAgentVal *const pstVal = HttpDecodeNewRecord<HttpUserAgentVal>(pstDecodeInfo);
    if (pstVal == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrUserAgent", "[HTTP] Alloc memory for User-Agent value pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    ZorAbnfSave stSave;
    // Saved before anything of the item is read, because the comment branch rewinds to this point.
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    // The entry trace is the only step of the exported form: skipped while it is silent.
    const uint32_t ulRet = HttpFuncTraceOff() ? ProductOrComment(pstDecodeInfo, pstAbnfMsg, pstVal, &stSave)
                                              : HttpDecodeProductOrComment(pstDecodeInfo, pstAbnfMsg, pstVal, &stSave);
    // The failure was already logged in the branch that met it, so nothing is added here. *ppstVal
    // keeps the null its caller gave it.
    if (ulRet != 0) return ulRet;
    *ppstVal = pstVal;
    return 0;
}

}  // namespace

extern "C" {

// Runs its own loop instead of HttpDecodeItemList, so that the in-place conditions are checked
// once for the list and handed to each item. Item failures are logged where they occur; only a
// failed append is logged at the end.
uint32_t HttpDecodeHdrConnection(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpConnectionHdr *pstHdr = HttpDecodeNewRecord<HttpConnectionHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Connection header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Tells the two ways out of the loop with an error apart, since both leave a nonzero ulRet.
    bool bAppend = false;
    uint32_t ulRet;
    // Must come before the first item: in a value such as ", close" the item reader would
    // otherwise meet the comma and fail for want of a token.
    HttpDecodeSkipLeadingEmptyItems(pstAbnfMsg);
    HttpDecodePlain stPlain;
    // A null pointer is the signal for the scanner path. The non-null one points at stPlain on
    // this stack frame, which outlives the loop.
    const HttpDecodePlain *const pstPlain = ConnectionInPlace(pstDecodeInfo, pstAbnfMsg, &stPlain) ? &stPlain : nullptr;
    for (;;) {
        HttpConnectionVal *pstVal = nullptr;
        ulRet = DecodeConnectionVal(pstDecodeInfo, pstAbnfMsg, pstPlain, &pstVal);
        if (ulRet != 0) break;
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstHdr->ppstConnectionList, &pstHdr->ulNoOfConnection, pstVal);
        if (ulRet != 0) {
            bAppend = true;
            break;
        }
        // Only the answer 1 leads to another item. Any other answer ends the list with ulRet still
        // 0 from the append, so it counts as success here and what follows is left to the caller.
        if (HttpDecodeIgnorListSepInline(pstDecodeInfo, pstAbnfMsg) != 1) break;
    }
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add connection to list fail. FUNC: %s ExtInfo: Ret=0x%X ulNoOfConnection=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfConnection));
        }
        // *ppValue is still null, so items appended before the failure are not handed out.
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

uint32_t HttpDecodeHdrContentEncoding(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpContentEncodingHdr *pstHdr = HttpDecodeNewRecord<HttpContentEncodingHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Content-Encoding header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    // The lambda reads one content-coding as a plain token, and the list helper stores the results
    // with their count in the header record. bAppend comes back true when storing failed and false
    // when reading did, which picks the log text below.
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstrContentEncodingType, &pstHdr->ulNoOfEncoding,
        [&](HttpSmString **pp) { return HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2,
                     "[HTTP] Add content-coding to list failed when decoding content-coding. "
                     "FUNC: %s ExtInfo: Ret=0x%X",
                     ulRet);
        } else {
            HTTP_LOG(2,
                     "[HTTP] Decode content-coding failed when decoding Content-Encoding. FUNC: %s "
                     "ExtInfo: Ret=0x%X",
                     ulRet);
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

// Reads a single number and no list. Every failure of the number is reported as kind 411; the
// scanner's finer reason appears only in the log.
uint32_t HttpDecodeHdrContentLength(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpContentLengthHdr *pstHdr = HttpDecodeNewRecord<HttpContentLengthHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Content-Length header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The scanner refuses a number that does not fit 32 bits; the largest one is the model's
    // "no length" and is refused as well.
    uint32_t ulRet = ZorAbnfGetUlDigit(pstAbnfMsg, &pstHdr->ulContentLength);
    // 4294967294 is accepted, while 4294967295 is turned into an overflow and then takes the same
    // path as a number too large for the scanner. The value has already been written to the
    // record, but the record is not handed out.
    if (ulRet == ZOR_ABNF_OK && pstHdr->ulContentLength == kNoLength) ulRet = ZOR_ABNF_ERR_OVERFLOW;
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get content-length failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ERR(kKindNoNum);
    }
    *ppValue = pstHdr;
    return 0;
}

uint32_t HttpDecodeHdrExpect(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpExpectHdr *pstHdr = HttpDecodeNewRecord<HttpExpectHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Expect header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    // Each expectation is read by HttpDecodeExpectExt into a record of its own. The count is
    // logged on either failure and shows how far the list had got.
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstExpect, &pstHdr->ulNoOfExpect,
        [&](HttpExpectation **pp) { return HttpDecodeExpectExt(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add expectation to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfExpect=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfExpect));
        } else {
            HTTP_LOG(2, "[HTTP] Decode expectation failed. FUNC: %s ExtInfo: Ret=0x%X,NoOfExpect=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfExpect));
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

// The result is an HttpHostPort itself, with no header record around it, so the caller must read
// *ppValue as that type. The host decoder fills it in place.
uint32_t HttpDecodeHdrHost(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpHostPort *pstHost = HttpDecodeNewRecord<HttpHostPort>(pstDecodeInfo);
    if (pstHost == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Host header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeHostPort(pstDecodeInfo, pstAbnfMsg, pstHost);
    // A partly filled host is dropped: *ppValue stays null and the decoder's code is returned.
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode hostport failed when decoding Host header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    *ppValue = pstHost;
    return 0;
}

uint32_t HttpDecodeHdrTransferEncoding(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpTransferEncodingHdr *pstHdr = HttpDecodeNewRecord<HttpTransferEncodingHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Transfer-Encoding header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    // The order of the codings in the list is the order in which they are read, one
    // HttpDecodeTransferCoding call for each item.
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstTransCoding, &pstHdr->ulNoOfTransCoding,
        [&](HttpTransCoding **pp) { return HttpDecodeTransferCoding(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add transfer-coding to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCode=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfTransCoding));
        } else {
            HTTP_LOG(2, "[HTTP] Decode transfer-coding failed. FUNC: %s ExtInfo: Ret=0x%X NoOfCode=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfTransCoding));
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

// Reads items with no list separator between them. For "app/1.0 (test) lib/2" the loop runs three
// times and appends a product, a comment and a product. The header is published first, so after a
// failure *ppValue still refers to it with the items appended so far.
uint32_t HttpDecodeHdrUserAgent(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpUserAgentHdr *pstHdr = HttpDecodeNewRecord<HttpUserAgentHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for User-Agent header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppValue = pstHdr;
    // An item is read before the line end is tested, so at least one is required: an empty value
    // goes to the product read, which has to fail or succeed on it. The loop is left only by a
    // return.
    for (;;) {
        HttpUserAgentVal *pstVal = nullptr;
        uint32_t ulRet = DecodeUserAgentVal(pstDecodeInfo, pstAbnfMsg, &pstVal);
        // No log here, as the item reader has already written one for this failure.
        if (ulRet != 0) return ulRet;
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstHdr->ppstUserAgentVal,
                                     &pstHdr->ulNoOfUserAgentVal, pstVal);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add product to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCode=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfUserAgentVal));
            return ulRet;
        }
        // Items are separated by white space: the value ends at the end of the line.
        HttpDecodeSkipLWSToLineEnd(pstAbnfMsg);
        // The blanks must be skipped first; otherwise a trailing space would look like the start
        // of another item and a complete value would fail on a missing product.
        if (HttpDecodeAtLineEnd(pstAbnfMsg)) return 0;
    }
}

// Exported form of the step that DecodeUserAgentVal normally expands in place. pstSave must hold
// the position of the item's first byte, since a comment is read again from there, and
// pstUserAgentVal is filled in by the caller's ownership, even partly on failure.
uint32_t HttpDecodeProductOrComment(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    HttpUserAgentVal *pstUserAgentVal, const ZorAbnfSave *pstSave) {
    HTTP_TRACE();
    return ProductOrComment(pstDecodeInfo, pstAbnfMsg, pstUserAgentVal, pstSave);
}

uint32_t HttpDecodeHdrWarning(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpWarningHdr *pstHdr = HttpDecodeNewRecord<HttpWarningHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Warning header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    // One HttpDecodeWarningValue call reads a whole warning-value, so a comma inside one is that
    // decoder's concern and the list helper deals only with what stands between values.
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstWarningValue, &pstHdr->ulNoOfWarningValue,
        [&](HttpWarningValue **pp) { return HttpDecodeWarningValue(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add warning-value to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfWarning=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfWarningValue));
        } else {
            HTTP_LOG(2, "[HTTP] Decode warning-value failed. FUNC: %s ExtInfo: Ret=0x%X,NoOfWarning=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfWarningValue));
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

// The header is published before its items are read and is not withdrawn on failure, so a caller
// must test the return code and not the pointer.
uint32_t HttpDecodeHdrUpgrade(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpUpgradeHdr *pstHdr = HttpDecodeNewRecord<HttpUpgradeHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Upgrade header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppValue = pstHdr;
    bool bAppend = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstUpgradeVal, &pstHdr->ulNoOfUpgradeVal,
        [&](HttpUpgradeVal **pp) { return DecodeUpgradeVal(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    // Only the append is logged here, because DecodeUpgradeVal logs its own failures, for want of
    // memory or of a product.
    if (ulRet != 0 && bAppend) {
        HTTP_LOG(2, "[HTTP] Add product to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCode=%lu", ulRet,
                 static_cast<unsigned long>(pstHdr->ulNoOfUpgradeVal));
    }
    // Serves success and failure alike: 0 after a complete list, else the code of the item or of
    // the append.
    return ulRet;
}

}  // extern "C"
