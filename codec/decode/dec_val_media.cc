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

// Where an Accept item of the usual forms ends, found by class-run scans with nothing read or
// taken: "*/*", type "/*" or type "/" subtype, maybe ";q=" qvalue right after it, then a ','
// or a line end that does not fold (see HttpDecodePlainEnd), and the page bytes of its blocks
// after its record. For such an item the general readers skip no white space and read no other
// parameter, so its blocks are theirs, in their order and sizes.
struct AcceptItemEnds {
    const uint8_t *pucSlash;
    const uint8_t *pucSubEnd;
    const uint8_t *pucQEnd;  // NULL without a qvalue
    const uint8_t *pucItemEnd;
    uint64_t ullLen;
};
[[gnu::always_inline]] inline bool ScanAcceptItemEnds(const HttpDecodePlain &stPlain, const ZorAbnfMsg *pstAbnfMsg,
                                                      AcceptItemEnds *pstEnds) {
    const uint8_t *const p = stPlain.pucAt, *const pucEnd = stPlain.pucEnd;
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
    uint64_t ullLen = 0;
    if (!bAllType) ullLen += HttpDecodeStrLen(p, pucSlash);
    if (!bAllSub) ullLen += HttpDecodeStrLen(pucSub, pucSubEnd);
    const uint8_t *pucQEnd = nullptr;
    const uint8_t *pucItemEnd = pucSubEnd;
    if (pucEnd - pucSubEnd >= 4 && pucSubEnd[0] == ';' && (pucSubEnd[1] | 0x20) == 'q' && pucSubEnd[2] == '=') {
        const uint8_t *const r = HttpDecodeClassRunEnd(stPlain.pulClass, pucSubEnd + 3, pucEnd, HTTP_MASK_QVALUE);
        if (r != pucSubEnd + 3) {
            pucQEnd = pucItemEnd = r;
            ullLen += HttpMmBlockLen(sizeof(HttpAcceptParam)) + HttpDecodeStrLen(pucSubEnd + 3, r);
        }
    }
    if (!HttpDecodePlainEnd(pstAbnfMsg, pucItemEnd, ',')) return false;
    *pstEnds = AcceptItemEnds{pucSlash, pucSubEnd, pucQEnd, pucItemEnd, ullLen};
    return true;
}

// The Accept item at stPlain.pucAt whose ends are stEnds into pstRange, its blocks carved from
// pstBlocks; the scanner left after it as the general readers leave it.
void TakeAcceptItem(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, const HttpDecodePlain &stPlain,
                    const AcceptItemEnds &stEnds, HttpMmRun *pstBlocks, HttpMediaRange *pstRange) {
    const uint8_t *const p = stPlain.pucAt, *const pucSub = stEnds.pucSlash + 1;
    // The last run read: the qvalue, else the subtype or the type; "*/*" reads none.
    uint32_t ulMask = HTTP_MASK_TOKEN;
    if (*p == '*') {
        pstRange->bAllMediaType = 1;
        ulMask = 0;
    } else {
        pstRange->pstrMediaType = HttpMmRunString(pstBlocks, p, stEnds.pucSlash);
    }
    if (*pucSub == '*') {
        pstRange->bAllSubMediaType = 1;
    } else {
        pstRange->pstrSubMediaType = HttpMmRunString(pstBlocks, pucSub, stEnds.pucSubEnd);
        ulMask = HTTP_MASK_TOKEN;
    }
    if (stEnds.pucQEnd != nullptr) {
        auto *const pstParam = HttpMmRunRecord<HttpAcceptParam>(pstBlocks);
        pstParam->pstQvalue = HttpMmRunString(pstBlocks, stEnds.pucSubEnd + 3, stEnds.pucQEnd);
        pstRange->pstAcptParam = pstParam;
        ulMask = HTTP_MASK_QVALUE;
    }
    HttpDecodePlainRunDone(pstDecodeInfo, pstAbnfMsg, HttpDecodePlainLast{ulMask, stEnds.pucItemEnd},
                           stEnds.pucItemEnd, stEnds.pucItemEnd);
}

// One Accept item in a new record. Where its ends are found in front (ScanAcceptItemEnds), its
// record and blocks are taken together (see HttpDecodePlainTakeItem) and carved; else, and where
// only the record could be taken, the general readers read it.
uint32_t DecodeAcceptVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpMediaRange **ppstRange) {
    HttpDecodePlain stPlain{};
    AcceptItemEnds stEnds{};
    const bool bPlain =
        HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain) && ScanAcceptItemEnds(stPlain, pstAbnfMsg, &stEnds);
    HttpMediaRange *pstRange = nullptr;
    HttpMmRun stBlocks;
    const HttpDecodePlainTook enTook = HttpDecodePlainTakeItem(pstDecodeInfo, bPlain, stPlain, stEnds.pucItemEnd,
                                                               stEnds.ullLen, &pstRange, &stBlocks);
    if (__builtin_expect(enTook == HttpDecodePlainTook::kNone, 0)) {
        HTTP_LOG_AS(1, "HttpDecodeHdrAccept", "[HTTP] Alloc memory for Accept value pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    if (enTook == HttpDecodePlainTook::kBlocks) {
        TakeAcceptItem(pstDecodeInfo, pstAbnfMsg, stPlain, stEnds, &stBlocks, pstRange);
    } else {
        const uint32_t ulRet = DecodeAcceptValSteps(pstDecodeInfo, pstAbnfMsg, pstRange);
        if (ulRet != 0) return ulRet;
    }
    *ppstRange = pstRange;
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
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstAcceptVal, &pstHdr->ulNoOfAcceptVal,
        [&](HttpMediaRange **pp) { return DecodeAcceptVal(pstDecodeInfo, pstAbnfMsg, pp); }, &bAppend);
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
