// Value decoders of Connection, Content-Encoding, Content-Length, Expect, Host,
// Transfer-Encoding, User-Agent, Warning and Upgrade.
#include "dec_val_general.h"

#include "codec_tables.h"
#include "dec_startline.h"
#include "dec_value_common.h"
#include "diag.h"
#include "ssp.h"

HTTP_SOURCE_FILE(87, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoNum = 411;     // no number
constexpr uint32_t kKindNoTkn = 407;     // no token, or not the token expected
constexpr uint32_t kNoLength = 0xFFFFFFFFu;  // the message model takes no such length

// The Connection item [p, q), a token, in one pass (see HttpDecodePlain): looked up among the
// group's keywords as the token manager finds it, with the string of an extension, into a new
// record. NULL, with nothing
// done, when the current page may not hold the blocks.
[[gnu::always_inline]] inline HttpConnectionVal *TakePlainConnectionVal(const HttpDecodePlain &stPlain,
                                                                        const uint8_t *p, const uint8_t *q) {
    const uint32_t ulId = HttpCodecFindTkn(HTTP_TKN_GRP_CONNECTION, p, static_cast<uint32_t>(q - p));
    uint64_t ullTotal = HttpMmBlockLen(sizeof(HttpConnectionVal));
    if (ulId == ZOR_ABNF_TKN_NONE) ullTotal += HttpDecodeStrLen(p, q);
    if (!HttpDecodePlainRoom(stPlain, p, q, ullTotal)) return nullptr;
    HttpMmRun stBlocks = HttpDecodePlainTakeBlocks(stPlain, ullTotal);
    HttpConnectionVal *const pstVal = HttpMmRunRecord<HttpConnectionVal>(&stBlocks);
    if (ulId == ZOR_ABNF_TKN_NONE) {
        pstVal->pstConnectionValue = HttpMmRunString(&stBlocks, p, q);
        pstVal->enConnectionValue = HTTP_CONNECTION_EXTENSION;
    } else {
        pstVal->enConnectionValue = ulId;
    }
    return pstVal;
}

// The scanner after the Connection item [p, q) read in one pass, as the general reader leaves
// it.
inline void PlainConnectionValDone(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   const uint8_t *p, const uint8_t *q) {
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_CONNECTION);
    HttpDecodePlainDoneRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, p, q);
}

// One Connection item in one pass into a new record handed out through *ppstVal. False for
// anything else (no token, a page that may not hold the blocks), with nothing done.
bool ReadPlainConnectionVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpConnectionVal **ppstVal) {
    HttpDecodePlain stPlain;
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain)) return false;
    const uint8_t *const p = stPlain.pucAt;
    const uint8_t *const q = HttpDecodeClassRunEnd(stPlain.pulClass, p, stPlain.pucEnd, HTTP_MASK_TOKEN);
    HttpConnectionVal *const pstVal = q != p ? TakePlainConnectionVal(stPlain, p, q) : nullptr;
    if (pstVal == nullptr) return false;
    PlainConnectionValDone(pstDecodeInfo, pstAbnfMsg, p, q);
    *ppstVal = pstVal;
    return true;
}

// The Connection list from an item after a separator in one pass while it may be (see
// HttpDecodePlain): each item a token, read and appended as the list loop does it, while a
// lone ',' before the next token follows it; the scanner is written once, where the pass
// stops, as the loop leaves it there. *pbDone: the list ended; else the general reader goes on
// with the item at the cursor (the one the pass started at when it read nothing). Answers the
// code of a failed append, else 0.
uint32_t ReadPlainConnectionList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpConnectionHdr *pstHdr, bool *pbDone) {
    *pbDone = false;
    HttpDecodePlain stPlain;
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain) || pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ)
        return 0;
    const uint32_t *const pulClass = stPlain.pulClass;
    const uint8_t *const pucEnd = stPlain.pucEnd;
    const uint8_t *p = stPlain.pucAt;
    for (;;) {
        const uint8_t *const q = HttpDecodeClassRunEnd(pulClass, p, pucEnd, HTTP_MASK_TOKEN);
        HttpConnectionVal *const pstVal = q != p ? TakePlainConnectionVal(stPlain, p, q) : nullptr;
        if (pstVal == nullptr) break;
        const uint32_t ulRet =
            HttpDecodeAppendItem(pstDecodeInfo, &pstHdr->ppstConnectionList, &pstHdr->ulNoOfConnection, pstVal);
        if (ulRet != 0) {
            PlainConnectionValDone(pstDecodeInfo, pstAbnfMsg, p, q);
            return ulRet;
        }
        // The separator's usual case (see HttpDecodeSkipListSep): the next item right after it.
        if (pucEnd - q >= 2 && q[0] == ',' && q[1] != ',' && ZorAbnfMayStartLws(q[1]) == 0) {
            p = q + 1;
            continue;
        }
        PlainConnectionValDone(pstDecodeInfo, pstAbnfMsg, p, q);
        *pbDone = HttpDecodeIgnorListSepInline(pstDecodeInfo, pstAbnfMsg) == 0;
        return 0;
    }
    if (p != stPlain.pucAt) PlainConnectionValDone(pstDecodeInfo, pstAbnfMsg, p, p);
    return 0;
}

// One Connection item: a token of the connection group, or an extension kept as written.
uint32_t DecodeConnectionVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpConnectionVal **ppstVal) {
    if (ReadPlainConnectionVal(pstDecodeInfo, pstAbnfMsg, ppstVal)) return 0;
    HttpConnectionVal *pstVal = HttpDecodeNewRecord<HttpConnectionVal>(pstDecodeInfo);
    if (pstVal == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrConnection",
                    "[HTTP] Alloc memory for connection value pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    ZorAbnfSetEscape(pstAbnfMsg, 0, pstAbnfMsg->ucEscChr, pstAbnfMsg->ulEscFollowMask);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_CONNECTION);
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    if (ZorAbnfGetTkn(pstAbnfMsg, &ulId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeHdrConnection", "[HTTP] Get connection-token fail. FUNC: %s ");
        return HTTP_ERR(kKindNoTkn);
    }
    if (ulId == ZOR_ABNF_TKN_NONE) {
        ZorAbnfStr stTkn{nullptr, 0};
        if (ZorAbnfGetScannedStr(pstAbnfMsg, &stTkn) != ZOR_ABNF_OK || stTkn.ulLen == 0) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG_AS(2, "HttpDecodeHdrConnection",
                        "[HTTP] Get extension connection fail. FUNC: %s ");
            return HTTP_ERR(kKindNoTkn);
        }
        const uint32_t ulRet = HttpSmCreateString(pstDecodeInfo->pstMemCp, stTkn.pucData,
                                                     stTkn.ulLen, &pstVal->pstConnectionValue);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpDecodeHdrConnection",
                        "[HTTP] Create string for extension connection failed. FUNC: %s ret:%lu",
                        static_cast<unsigned long>(ulRet));
            return ulRet;
        }
        pstVal->enConnectionValue = HTTP_CONNECTION_EXTENSION;
    } else {
        pstVal->enConnectionValue = ulId;
    }
    *ppstVal = pstVal;
    return 0;
}

// One Upgrade item: a product.
uint32_t DecodeUpgradeVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                          HttpUpgradeVal **ppstVal) {
    HttpUpgradeVal *pstVal = HttpDecodeNewRecord<HttpUpgradeVal>(pstDecodeInfo);
    if (pstVal == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrUpgrade",
                    "[HTTP] Alloc memory for Upgrade value pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeProduct(pstDecodeInfo, pstAbnfMsg, &pstVal->pstProduct);
    if (ulRet != 0) {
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
    if (pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ || q == pstAbnfMsg->pucEnd || *q != '(') {
        ZorAbnfCommit(pstAbnfMsg);
        return ProductOfUserAgentVal(pstDecodeInfo, pstAbnfMsg, pstUserAgentVal);
    }
    (void)ZorAbnfRewind(pstAbnfMsg, pstSave);  // the comment reads its '(' itself
    pstUserAgentVal->enUserAgentValType = HTTP_USER_AGENT_COMMENT;
    const uint32_t ulRet = HttpDecodeComment(pstDecodeInfo, pstAbnfMsg, &pstUserAgentVal->uUserAgentVal.pstComment);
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
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    // The entry trace is the only step of the exported form: skipped while it is silent.
    const uint32_t ulRet = HttpFuncTraceOff() ? ProductOrComment(pstDecodeInfo, pstAbnfMsg, pstVal, &stSave)
                                              : HttpDecodeProductOrComment(pstDecodeInfo, pstAbnfMsg, pstVal, &stSave);
    if (ulRet != 0) return ulRet;
    *ppstVal = pstVal;
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeHdrConnection(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpConnectionHdr *pstHdr = HttpDecodeNewRecord<HttpConnectionHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Connection header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // An item as the list loop reads it, with its append and separator; then, after a
    // separator, a run of items in one pass, up to one the general reader is to read (a page
    // step among them).
    bool bAppend = false;
    uint32_t ulRet;
    HttpDecodeSkipLeadingEmptyItems(pstAbnfMsg);
    for (;;) {
        HttpConnectionVal *pstVal = nullptr;
        ulRet = DecodeConnectionVal(pstDecodeInfo, pstAbnfMsg, &pstVal);
        if (ulRet != 0) break;
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstHdr->ppstConnectionList, &pstHdr->ulNoOfConnection, pstVal);
        if (ulRet != 0) {
            bAppend = true;
            break;
        }
        if (HttpDecodeIgnorListSepInline(pstDecodeInfo, pstAbnfMsg) != 1) break;
        bool bDone = false;
        ulRet = ReadPlainConnectionList(pstDecodeInfo, pstAbnfMsg, pstHdr, &bDone);
        if (ulRet != 0) {
            bAppend = true;
            break;
        }
        if (bDone) break;
    }
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add connection to list fail. FUNC: %s ExtInfo: Ret=0x%X ulNoOfConnection=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfConnection));
        }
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

uint32_t HttpDecodeHdrHost(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpHostPort *pstHost = HttpDecodeNewRecord<HttpHostPort>(pstDecodeInfo);
    if (pstHost == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Host header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeHostPort(pstDecodeInfo, pstAbnfMsg, pstHost);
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
    for (;;) {
        HttpUserAgentVal *pstVal = nullptr;
        uint32_t ulRet = DecodeUserAgentVal(pstDecodeInfo, pstAbnfMsg, &pstVal);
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
        if (HttpDecodeAtLineEnd(pstAbnfMsg)) return 0;
    }
}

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
    if (ulRet != 0 && bAppend) {
        HTTP_LOG(2, "[HTTP] Add product to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCode=%lu", ulRet,
                 static_cast<unsigned long>(pstHdr->ulNoOfUpgradeVal));
    }
    return ulRet;
}

}  // extern "C"
