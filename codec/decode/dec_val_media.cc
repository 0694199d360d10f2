// Value decoders of Content-Type, Accept, Accept-Charset, Accept-Patch and Vary, with the
// media-type and media-range readers.
#include "dec_val_media.h"

#include "codec_tables.h"
#include "dec_value_common.h"
#include "diag.h"
#include "ssp.h"

HTTP_SOURCE_FILE(83, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoChr = 410;       // an expected character is missing
constexpr uint32_t kKindEmptyRun = 412;    // an empty or unreadable run
constexpr uint32_t kKindNoStr = 439;       // an expected string is missing
constexpr uint32_t kKindAllWithSub = 442;  // "*" type with a named subtype

// One ';' parameter appended to a parameter list; logs its failures with the caller's texts.
uint32_t AppendParameter(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                         HttpNameValue ***pppstParam, uint32_t *pulNoOfParam, const char *pcFunc,
                         const char *pcDecodeFailFmt, const char *pcAddFailFmt) {
    HttpNameValue *pstParam = nullptr;
    uint32_t ulRet = HttpDecodeParameter(pstDecodeInfo, pstAbnfMsg, &pstParam);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc, pcDecodeFailFmt, ulRet);
        return ulRet;
    }
    ulRet = HttpDecodeAppendItem(pstDecodeInfo, pppstParam, pulNoOfParam, pstParam);
    if (ulRet != 0) HTTP_LOG_AS(2, pcFunc, pcAddFailFmt, ulRet);
    return ulRet;
}

// A '*' at the cursor that stands alone (no token characters after it). *pbLone 1: consumed;
// else the scanner is back at pstSave. Fails (position recorded) only when the run after the
// '*' cannot be read.
uint32_t TryLoneAsterisk(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                         const ZorAbnfSave *pstSave, const char *pcFunc, const char *pcFailFmt,
                         bool *pbLone) {
    *pbLone = false;
    if (!HttpDecodeTryChr(pstAbnfMsg, '*')) return 0;
    ZorAbnfStr stRun;
    const uint32_t ulRet = HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, &stRun);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc, pcFailFmt, ulRet);
        return HTTP_ERR(kKindEmptyRun);
    }
    if (stRun.ulLen == 0) {
        *pbLone = true;
        return 0;
    }
    // The '*' began a longer token: read it again whole.
    (void)ZorAbnfRewind(pstAbnfMsg, pstSave);
    return 0;
}

// The end of an item read in one pass whose last run ends at q: ";q=" and a qvalue maybe, then
// a ',' or the line end. pucQEnd is the end of the qvalue (NULL without one), pucItemEnd NULL
// when the item does not end so.
struct PlainQTail {
    const uint8_t *pucQEnd;
    const uint8_t *pucItemEnd;
};
[[gnu::always_inline]] inline PlainQTail ReadPlainQTail(const HttpDecodePlain &stPlain,
                                                        const ZorAbnfMsg *pstAbnfMsg,
                                                        const uint8_t *q) {
    PlainQTail stTail{nullptr, q};
    if (stPlain.pucEnd - q >= 4 && q[0] == ';' && (q[1] | 0x20) == 'q' && q[2] == '=') {
        const uint8_t *const r = HttpDecodeClassRunEnd(stPlain.pulClass, q + 3, stPlain.pucEnd, HTTP_MASK_QVALUE);
        if (r != q + 3) stTail = PlainQTail{r, r};
    }
    if (!HttpDecodePlainEnd(pstAbnfMsg, stTail.pucItemEnd, ',')) stTail.pucItemEnd = nullptr;
    return stTail;
}

// The ';' parameters of a media type after its subtype, logged as the media-type reader's.
uint32_t AppendMediaTypeParams(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpMediaType *pstMediaType) {
    while (HttpDecodeTryChr(pstAbnfMsg, ';')) {
        const uint32_t ulRet = AppendParameter(
            pstDecodeInfo, pstAbnfMsg, &pstMediaType->ppstParameter, &pstMediaType->ulNoOfParameter,
            "HttpDecodeMediaType",
            "[HTTP] Decode parameter failed when decoding mediatype. FUNC: %s ExtInfo: Ret=0x%X",
            "[HTTP] Add parameter to parameter list failed when decoding mediatype. FUNC: %s ExtInfo: Ret=0x%X");
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

// Failure steps of the media-type reader, logged under its name.
[[gnu::cold, gnu::noinline]] uint32_t MediaTypeTokenFailed(uint32_t ulRet) {
    HTTP_LOG_AS(2, "HttpDecodeMediaType", "[HTTP] Decode media type failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}
[[gnu::cold, gnu::noinline]] uint32_t MediaTypeSlashMissing(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG_AS(2, "HttpDecodeMediaType", "[HTTP] Expect slash failed when decoding mediatype. FUNC: %s ");
    return HTTP_ERR(kKindNoChr);
}

// The end of a Content-Type's decode with the code ulRet of its media type: the failure
// logged, else the record handed out.
uint32_t ContentTypeDecoded(uint32_t ulRet, HttpMediaType *pstMediaType, void **ppValue) {
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeHdrContentType",
                    "[HTTP] Decode media-type fail when decoding Content-Type header.FUNC: %s ExtInfo: Ret=0x%X",
                    ulRet);
        return ulRet;
    }
    *ppValue = pstMediaType;
    return 0;
}

// One list item scanned in one pass (bPlain; stScan with the scan's stPlain, stTail and
// ullLen, the page bytes of its blocks after its record): its record of type T and blocks taken
// (see HttpDecodePlainTakeItem) and filled by take(blocks, record); where only the record could
// be taken, steps(record) reads the item with the general readers. The record is handed out
// through *ppstOut on success; a failed allocation of it is logged under pcFunc.
template <typename T, typename Scan, typename Steps, typename Take>
[[gnu::always_inline]] inline uint32_t ReadPlainOrSteps(HttpDecodeInfo *pstDecodeInfo, bool bPlain,
                                                        const Scan &stScan, T **ppstOut, const char *pcFunc,
                                                        const char *pcAllocFailFmt, Steps steps, Take take) {
    T *pstRec = nullptr;
    HttpMmRun stBlocks;
    const HttpDecodePlainTook enTook = HttpDecodePlainTakeItem(pstDecodeInfo, bPlain, stScan.stPlain,
                                                               stScan.stItem.stTail.pucItemEnd,
                                                               stScan.stItem.ullLen, &pstRec, &stBlocks);
    if (enTook == HttpDecodePlainTook::kNone) {
        HTTP_LOG_AS(1, pcFunc, pcAllocFailFmt);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    if (enTook == HttpDecodePlainTook::kRecord) {
        const uint32_t ulRet = steps(pstRec);
        if (ulRet != 0) return ulRet;
    } else {
        take(&stBlocks, pstRec);
    }
    *ppstOut = pstRec;
    return 0;
}

// The item at the cursor scanned by kScanAt (stPlain, the scanner, the cursor, the item) where
// it may be read in one pass (see HttpDecodePlain).
template <auto kScanAt, typename Item>
[[gnu::always_inline]] inline bool ScanPlainAtCursor(const HttpDecodeInfo *pstDecodeInfo, const ZorAbnfMsg *pstAbnfMsg,
                                                     HttpDecodePlainScan<Item> *pstScan) {
    return HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &pstScan->stPlain) &&
           kScanAt(pstScan->stPlain, pstAbnfMsg, pstScan->stPlain.pucAt, &pstScan->stItem);
}

// One Accept item of the usual forms scanned in one pass (see HttpDecodePlain): "*/*", type
// "/*" or type "/" subtype, maybe with ";q=" qvalue right after it, and a ',' or the line end
// after that. The parts (stTail: the qvalue and the end of the item, pucItemEnd a copy of its
// end), and the page bytes of its strings and accept-params.
struct PlainAcceptItem {
    const uint8_t *pucSlash;
    const uint8_t *pucSubEnd;
    PlainQTail stTail;
    const uint8_t *pucItemEnd;
    uint64_t ullLen;
    bool bAllType;
    bool bAllSub;
};
[[gnu::always_inline]] inline bool ScanPlainAcceptAt(const HttpDecodePlain &stPlain, const ZorAbnfMsg *pstAbnfMsg,
                                                     const uint8_t *p, PlainAcceptItem *pstItem) {
    const uint8_t *const pucEnd = stPlain.pucEnd;
    const bool bAllType = p != pucEnd && *p == '*';
    const uint8_t *const pucSlash =
        bAllType ? p + 1 : HttpDecodeClassRunEnd(stPlain.pulClass, p, pucEnd, HTTP_MASK_TOKEN);
    if (pucSlash == p || pucEnd - pucSlash < 2 || *pucSlash != '/') return false;
    const uint8_t *const pucSub = pucSlash + 1;
    const bool bAllSub = *pucSub == '*';
    if (bAllType && !bAllSub) return false;
    const uint8_t *const pucSubEnd =
        bAllSub ? pucSub + 1 : HttpDecodeClassRunEnd(stPlain.pulClass, pucSub, pucEnd, HTTP_MASK_TOKEN);
    if (pucSubEnd == pucSub) return false;
    const PlainQTail stTail = ReadPlainQTail(stPlain, pstAbnfMsg, pucSubEnd);
    if (stTail.pucItemEnd == nullptr) return false;
    uint64_t ullLen = 0;
    if (!bAllType) ullLen += HttpDecodeStrLen(p, pucSlash);
    if (!bAllSub) ullLen += HttpDecodeStrLen(pucSub, pucSubEnd);
    if (stTail.pucQEnd != nullptr) {
        ullLen += HttpMmBlockLen(sizeof(HttpAcceptParam)) + HttpDecodeStrLen(pucSubEnd + 3, stTail.pucQEnd);
    }
    *pstItem = PlainAcceptItem{pucSlash, pucSubEnd, stTail, stTail.pucItemEnd, ullLen, bAllType, bAllSub};
    return true;
}
using PlainAcceptVal = HttpDecodePlainScan<PlainAcceptItem>;

// The strings and accept-params of the Accept item scanned at p into pstRange, carved from
// pstBlocks; where the item leaves the scanner.
[[gnu::always_inline]] inline HttpDecodePlainLast CarvePlainAcceptVal(const uint8_t *p, const PlainAcceptItem &stItem,
                                                                      HttpMmRun *pstBlocks,
                                                                      HttpMediaRange *pstRange) {
    const uint8_t *const pucSub = stItem.pucSlash + 1;
    if (stItem.bAllType) {
        pstRange->bAllMediaType = 1;
    } else {
        pstRange->pstrMediaType = HttpMmRunString(pstBlocks, p, stItem.pucSlash);
    }
    if (stItem.bAllSub) {
        pstRange->bAllSubMediaType = 1;
    } else {
        pstRange->pstrSubMediaType = HttpMmRunString(pstBlocks, pucSub, stItem.pucSubEnd);
    }
    if (stItem.stTail.pucQEnd != nullptr) {
        HttpAcceptParam *const pstParam = HttpMmRunRecord<HttpAcceptParam>(pstBlocks);
        pstParam->pstQvalue = HttpMmRunString(pstBlocks, stItem.pucSubEnd + 3, stItem.stTail.pucQEnd);
        pstRange->pstAcptParam = pstParam;
        return HttpDecodePlainLast{HTTP_MASK_QVALUE, stItem.pucItemEnd};
    }
    // "*/*" alone reads no run: the read settings stay as they were.
    return HttpDecodePlainLast{stItem.bAllType ? 0u : HTTP_MASK_TOKEN, stItem.pucItemEnd};
}

// One Accept item read by the general readers into pstRange: a media range and its
// accept-params.
uint32_t DecodeAcceptValSteps(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpMediaRange *pstRange) {
    uint32_t ulRet = HttpDecodeMediaRange(pstDecodeInfo, pstAbnfMsg, pstRange);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeHdrAccept",
                    "[HTTP] Decode media-range fail when decoding Accept header.FUNC: %s ExtInfo: Ret=0x%X",
                    ulRet);
        return ulRet;
    }
    if (HttpDecodeTryChr(pstAbnfMsg, ';')) {
        ulRet = HttpDecodeAcceptParams(pstDecodeInfo, pstAbnfMsg, &pstRange->pstAcptParam);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpDecodeHdrAccept",
                        "[HTTP] Decode accept-params fail when decoding Accept header.FUNC: %s ExtInfo: Ret=0x%X",
                        ulRet);
            return ulRet;
        }
    }
    return 0;
}

// One Accept item: in one pass where it may be (see ReadPlainOrSteps), else by the general
// readers. pstScanned: the item was scanned already.
uint32_t DecodeAcceptVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                         HttpMediaRange **ppstRange, const PlainAcceptVal *pstScanned) {
    PlainAcceptVal stScan;
    bool bPlain = true;
    if (pstScanned != nullptr) {
        stScan = *pstScanned;
    } else {
        bPlain = ScanPlainAtCursor<ScanPlainAcceptAt>(pstDecodeInfo, pstAbnfMsg, &stScan);
    }
    return ReadPlainOrSteps(
        pstDecodeInfo, bPlain, stScan, ppstRange, "HttpDecodeHdrAccept",
        "[HTTP] Alloc memory for Accept value pointer failed. FUNC: %s ",
        [&](HttpMediaRange *pstRange) { return DecodeAcceptValSteps(pstDecodeInfo, pstAbnfMsg, pstRange); },
        [&](HttpMmRun *pstBlocks, HttpMediaRange *pstRange) {
            const HttpDecodePlainLast stLast =
                CarvePlainAcceptVal(stScan.stPlain.pucAt, stScan.stItem, pstBlocks, pstRange);
            HttpDecodePlainRunDone(pstDecodeInfo, pstAbnfMsg, stLast, stLast.pucMark, stScan.stItem.pucItemEnd);
        });
}

// One Accept-Charset item into pstCharset: the charset and its qvalue.
uint32_t DecodeCharsetValSteps(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpCharset *pstCharset) {
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    uint32_t ulRet = HttpDecodeHdrAcceptCharsetProcessAst(pstDecodeInfo, pstAbnfMsg, &stSave, pstCharset);
    if (ulRet != 0) return ulRet;
    ulRet = HttpDecodeHdrAcceptCharsetProcessSemi(pstDecodeInfo, pstAbnfMsg, pstCharset);
    if (ulRet != 0) return ulRet;
    return 0;
}

// One list item of type T in a new record, read by steps(record); the record is handed out
// through *ppstOut on success, a failed allocation of it logged under pcFunc.
template <typename T, typename Steps>
uint32_t ReadNewItem(HttpDecodeInfo *pstDecodeInfo, T **ppstOut, const char *pcFunc, const char *pcAllocFailFmt,
                     Steps steps) {
    T *const pstRec = HttpDecodeNewRecord<T>(pstDecodeInfo);
    if (__builtin_expect(pstRec == nullptr, 0)) {
        HTTP_LOG_AS(1, pcFunc, pcAllocFailFmt);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = steps(pstRec);
    if (ulRet != 0) return ulRet;
    *ppstOut = pstRec;
    return 0;
}

// One Accept-Charset item.
uint32_t DecodeCharsetVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpCharset **ppstCharset) {
    return ReadNewItem(pstDecodeInfo, ppstCharset, "HttpDecodeHdrAcceptCharset",
                       "[HTTP] Alloc memory for charset pointer failed. FUNC: %s ",
                       [&](HttpCharset *pstCharset) { return DecodeCharsetValSteps(pstDecodeInfo, pstAbnfMsg, pstCharset); });
}

// One Accept-Patch item: a media type.
uint32_t DecodeAcceptPatchVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpMediaType **ppstMediaType) {
    return ReadNewItem(pstDecodeInfo, ppstMediaType, "HttpDecodeHdrAcceptPatch",
                       "[HTTP] Alloc memory for Accept-Patch header media type pointer failed. FUNC: %s ",
                       [&](HttpMediaType *pstMediaType) {
                           return HttpDecodeMediaType(pstDecodeInfo, pstAbnfMsg, pstMediaType);
                       });
}

// A comma list of items of type T read by HttpDecodePlainItemListScanned: runs of one-pass
// items scanned by kScanAt and carved by kCarve, the rest read by kRead (the run's scan of the
// item it stopped at passed on).
template <typename T, typename Item, auto kRead, auto kScanAt, auto kCarve>
[[gnu::always_inline]] inline uint32_t ReadPlainList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                                     T ***pppItems, uint32_t *pulCount, bool *pbAppendFailed) {
    using Val = HttpDecodePlainScan<Item>;
    return HttpDecodePlainItemListScanned<T, Item, Val>(
        pstDecodeInfo, pstAbnfMsg, pppItems, pulCount,
        [&](T **ppstItem, const Val *pstScanned) { return kRead(pstDecodeInfo, pstAbnfMsg, ppstItem, pstScanned); },
        [&](const HttpDecodePlain &stPlain, const uint8_t *p, Item *pstItem) {
            return kScanAt(stPlain, pstAbnfMsg, p, pstItem);
        },
        [](const uint8_t *p, const Item &stItem, HttpMmRun *pstBlocks, T *pstRec) {
            return kCarve(p, stItem, pstBlocks, pstRec);
        },
        pbAppendFailed);
}

}  // namespace

extern "C" {

uint32_t HttpDecodeMediaType(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpMediaType *pstMediaType) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstMediaType->pstrMediaType);
    if (__builtin_expect(ulRet != 0, 0)) return MediaTypeTokenFailed(ulRet);
    if (__builtin_expect(ZorAbnfTryExactChr(pstAbnfMsg, '/') != ZOR_ABNF_OK, 0))
        return MediaTypeSlashMissing(pstDecodeInfo, pstAbnfMsg);
    ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstMediaType->pstrSubMediaType);
    if (__builtin_expect(ulRet != 0, 0)) return MediaTypeTokenFailed(ulRet);
    return AppendMediaTypeParams(pstDecodeInfo, pstAbnfMsg, pstMediaType);
}

uint32_t HttpDecodeMediaRange(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    uint32_t ulRet;
    if (HttpDecodeTryChr(pstAbnfMsg, '*')) {
        pstMediaRange->bAllMediaType = 1;
    } else {
        ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstMediaRange->pstrMediaType);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode media range type failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return ulRet;
        }
    }
    if (ZorAbnfTryExactChr(pstAbnfMsg, '/') != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect slash failed when decoding mediarange. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    // Blanks after the '/' go as the subtype's token reader skips them: "a/ *" is "a/*", not a
    // subtype named "*".
    HttpDecodeSkipLWS(pstAbnfMsg);
    if (HttpDecodeTryChr(pstAbnfMsg, '*')) {
        pstMediaRange->bAllSubMediaType = 1;
    } else {
        if (pstMediaRange->bAllMediaType == 1) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            HTTP_LOG(2, "[HTTP] invalid mediarange with */subtype. FUNC: %s ");
            return HTTP_ERR(kKindAllWithSub);
        }
        ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstMediaRange->pstrSubMediaType);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Decode media range subtype failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return ulRet;
        }
    }
    return HttpDecodeMediaRangeAccptParamsAppndToParamList(pstDecodeInfo, pstAbnfMsg, pstMediaRange);
}

uint32_t HttpDecodeMediaRangeAccptParamsAppndToParamList(HttpDecodeInfo *pstDecodeInfo,
                                                         ZorAbnfMsg *pstAbnfMsg,
                                                         HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    for (;;) {
        HttpDecodeSkipLWS(pstAbnfMsg);
        ZorAbnfSave stSave;
        ZorAbnfSavePos(pstAbnfMsg, &stSave);
        if (!HttpDecodeTryChr(pstAbnfMsg, ';')) return 0;
        HttpDecodeSkipLWS(pstAbnfMsg);
        // The accept-params begin with the name "q" and its '='. A blank between them does not
        // make a parameter named q: the accept-params refuse it, as in TE.
        ZorAbnfSave stName;
        ZorAbnfSavePos(pstAbnfMsg, &stName);
        if (HttpDecodeTryLetter(pstAbnfMsg, 'q') == ZOR_ABNF_OK) {
            HttpDecodeSkipLWS(pstAbnfMsg);
            if (HttpDecodeTryChr(pstAbnfMsg, '=')) {
                // The caller reads them from their ';'.
                (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
                return 0;
            }
            (void)ZorAbnfRewind(pstAbnfMsg, &stName);
        }
        const uint32_t ulRet = AppendParameter(
            pstDecodeInfo, pstAbnfMsg, &pstMediaRange->ppstParameter,
            &pstMediaRange->ulNoOfParameter, __func__,
            "[HTTP] Decode parameter failed when decoding mediarange. FUNC: %s ExtInfo: Ret=0x%X",
            "[HTTP] Add parameter to parameter list failed when decoding mediarange. FUNC: %s ExtInfo: Ret=0x%X");
        if (ulRet != 0) return ulRet;
    }
}

uint32_t HttpDecodeHdrContentType(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpMediaType *const pstMediaType = HttpDecodeNewRecord<HttpMediaType>(pstDecodeInfo);
    if (pstMediaType == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Content-Type header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    return ContentTypeDecoded(HttpDecodeMediaType(pstDecodeInfo, pstAbnfMsg, pstMediaType), pstMediaType,
                              ppValue);
}

uint32_t HttpDecodeHdrAcceptPatch(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpAcceptPatch *pstHdr = HttpDecodeNewRecord<HttpAcceptPatch>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Accept-Patch header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstMediaType, &pstHdr->ulNoOfAcceptPatchMedia,
        [&](HttpMediaType **pp) { return DecodeAcceptPatchVal(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add media type to Accept-Patch list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfMedia=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfAcceptPatchMedia));
        } else {
            HTTP_LOG(2,
                     "[HTTP] Decode media-type fail when decoding Accept-Patch header.FUNC: %s ExtInfo: Ret=0x%X",
                     ulRet);
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

uint32_t HttpDecodeHdrAccept(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpAccept *pstHdr = HttpDecodeNewRecord<HttpAccept>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Accept header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppValue = pstHdr;
    if (HttpDecodeAtLineEnd(pstAbnfMsg)) return 0;  // an empty value
    bool bAppend = false;
    const uint32_t ulRet =
        ReadPlainList<HttpMediaRange, PlainAcceptItem, DecodeAcceptVal, ScanPlainAcceptAt, CarvePlainAcceptVal>(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstAcceptVal, &pstHdr->ulNoOfAcceptVal, &bAppend);
    if (ulRet != 0 && bAppend) {
        HTTP_LOG(2, "[HTTP] Add Accept Value to list fail. FUNC: %s ExtInfo: Ret=0x%X,NoOfCode=%lu",
                 ulRet, static_cast<unsigned long>(pstHdr->ulNoOfAcceptVal));
    }
    return ulRet;
}

uint32_t HttpDecodeHdrAcceptCharset(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpAcceptCharset *pstHdr = HttpDecodeNewRecord<HttpAcceptCharset>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Accept-Charset header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppend = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstAcptChrsetLst, &pstHdr->ulNoOfCharset,
        [&](HttpCharset **pp) { return DecodeCharsetVal(pstDecodeInfo, pstAbnfMsg, pp); }, &bAppend);
    if (ulRet != 0) {
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add charset to accept-charset list fail. FUNC: %s ExtInfo: Ret=0x%X NoOfEntity=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfCharset));
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

uint32_t HttpDecodeHdrAcceptCharsetProcessAst(HttpDecodeInfo *pstDecodeInfo,
                                              ZorAbnfMsg *pstAbnfMsg, const ZorAbnfSave *pstSave,
                                              HttpCharset *pstCharset) {
    HTTP_TRACE();
    bool bLone = false;
    uint32_t ulRet = TryLoneAsterisk(pstDecodeInfo, pstAbnfMsg, pstSave, __func__,
                                     "[HTTP] Get token failed. FUNC: %s ExtInfo:Ret=0x%X", &bLone);
    if (ulRet != 0) return ulRet;
    if (bLone) {
        pstCharset->enCharsetType = HTTP_CHARSET_TYPE_ALL;
        return 0;
    }
    ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstCharset->pstrCharset);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode charset failed when decoding Accept-Charset header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
    }
    return ulRet;
}

uint32_t HttpDecodeHdrAcceptCharsetProcessSemi(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, HttpCharset *pstCharset) {
    HTTP_TRACE();
    if (!HttpDecodeTryChr(pstAbnfMsg, ';')) return 0;
    uint32_t ulRet = HttpDecodeExpectQEqual(pstAbnfMsg);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect 'q=' failed failed. FUNC: %s ExtInfo: ulRet=0x%X", ulRet);
        return HTTP_ERR(kKindNoStr);
    }
    ulRet = HttpDecodeQValue(pstDecodeInfo, pstAbnfMsg, &pstCharset->pstQvalue);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode qvalue fail when decoding Accept-Charset header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
    }
    return ulRet;
}

uint32_t HttpDecodeHdrVary(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpVaryHdr *pstHdr = HttpDecodeNewRecord<HttpVaryHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Vary header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppValue = pstHdr;
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    bool bLone = false;
    uint32_t ulRet = TryLoneAsterisk(pstDecodeInfo, pstAbnfMsg, &stSave, __func__,
                                     " [HTTP] Get token failed. FUNC: %s ExtInfo:Ret=0x%X", &bLone);
    if (ulRet != 0) return ulRet;
    if (bLone) {
        pstHdr->bIsAll = 1;
        return 0;
    }
    ulRet = HttpDecodeGetFieldNameList(pstDecodeInfo, pstAbnfMsg, &pstHdr->stFieldNameList);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode fieldname list fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    }
    return ulRet;
}

}  // extern "C"
