// Value decoders of Content-Type, Accept, Accept-Charset, Accept-Patch and Vary, with the
// media-type and media-range readers.
#include "codec/dec_val_media.h"

#include "codec/codec_tables.h"
#include "codec/dec_value_common.h"
#include "service/diag.h"
#include "service/ssp.h"

// Turns the header text at the scanner's cursor into records and hands them out through ppValue,
// with 0 for success and a non-zero code for failure. The list headers give HttpDecodeItemList an
// item decoder, which makes one record and tries to read the item in a single pass. That pass
// measures the whole item before it writes anything, so when it refuses, the general readers can
// start again from the same cursor with the same record. The shared state is the scanner in
// pstAbnfMsg and the decode info, which takes the error positions, so the steps must run in the
// order of the text.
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
    // A null result here is no failure: it means the parameter is not of the plain form, and the
    // general reader takes it over. Only that reader's code decides whether the parameter is bad.
    HttpNameValue *pstParam = HttpDecodePlainParameter(pstDecodeInfo, pstAbnfMsg);
    uint32_t ulRet;
    if (pstParam == nullptr) {
        ulRet = HttpDecodeParameter(pstDecodeInfo, pstAbnfMsg, &pstParam);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFunc, pcDecodeFailFmt, ulRet);
            return ulRet;
        }
    }
    // The list and its count belong to the caller's record. They are passed by address because
    // appending may change both.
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
    // Without a '*' the result is also 0, so callers must look at *pbLone, not at the return
    // value, to learn whether the asterisk was taken.
    if (!HttpDecodeTryChr(pstAbnfMsg, '*')) return 0;
    ZorAbnfStr stRun;
    // The run may be empty and still read as ZOR_ABNF_OK; its length is what tells the two cases
    // apart. "*" before a ',' gives length 0 and counts as alone, while "*abc" gives length 3 and
    // goes back to pstSave.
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
    // This is the same outcome as with no '*' at all: 0, *pbLone false and the cursor at the saved
    // position. The caller can therefore go on to its token reader without telling the two apart.
    return 0;
}

// The end of an item read in one pass whose last run ends at q: ";q=" and a qvalue maybe, then
// a ',' or the line end. pucQEnd is the end of the qvalue (NULL without one), pucItemEnd NULL
// when the item does not end so.
struct PlainQTail {
    const uint8_t *pucQEnd;
    const uint8_t *pucItemEnd;
};
// Looks ahead without moving the scanner. For "text/html;q=0.5," with q at the ';', the qvalue run
// covers "0.5", and both pointers of the result end at the ','. Without a ";q=" the item has to
// end at q itself.
[[gnu::always_inline]] inline PlainQTail ReadPlainQTail(const HttpDecodePlain &stPlain,
                                                        const ZorAbnfMsg *pstAbnfMsg,
                                                        const uint8_t *q) {
    PlainQTail stTail{nullptr, q};
    // Four bytes are the least that can hold ';', 'q', '=' and one qvalue character, and testing
    // the length first keeps q[1] and q[2] inside the buffer. Setting bit 0x20 folds 'Q' (0x51) to
    // 'q' (0x71), so both cases match.
    if (stPlain.pucEnd - q >= 4 && q[0] == ';' && (q[1] | 0x20) == 'q' && q[2] == '=') {
        const uint8_t *const r = HttpDecodeClassRunEnd(stPlain.pulClass, q + 3, stPlain.pucEnd, HTTP_MASK_QVALUE);
        // With an empty qvalue, as in ";q=,", the tail stays at the ';'. The end test below then
        // looks at that ';' and not at the ','.
        if (r != q + 3) stTail = PlainQTail{r, r};
    }
    // Text after the qvalue, such as the second ';' in ";q=0.5;x=1", is not an item end. The null
    // pucItemEnd makes the callers give the whole item to the general reader.
    if (!HttpDecodePlainEnd(pstAbnfMsg, stTail.pucItemEnd, ',')) stTail.pucItemEnd = nullptr;
    return stTail;
}

// type "/" subtype of a media type, both tokens without white space around the '/', scanned in
// one pass (see HttpDecodePlain): true with the '/' and the subtype's end, else false.
bool ScanPlainMediaType(const HttpDecodeInfo *pstDecodeInfo, const ZorAbnfMsg *pstAbnfMsg,
                        HttpDecodePlain *pstPlain, const uint8_t **ppucSlash,
                        const uint8_t **ppucSubEnd) {
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, pstPlain)) return false;
    const HttpDecodePlain &stPlain = *pstPlain;
    const uint8_t *const p = stPlain.pucAt, *const pucEnd = stPlain.pucEnd;
    // The '/' is not a token character, so the run of the type stops at it by itself.
    const uint8_t *const pucSlash = HttpDecodeClassRunEnd(stPlain.pulClass, p, pucEnd, HTTP_MASK_TOKEN);
    // Refuses an empty type, a type that runs to the end of the buffer and a type followed by
    // something other than '/'. The comparison with pucEnd must come before the dereference.
    if (pucSlash == p || pucSlash == pucEnd || *pucSlash != '/') return false;
    const uint8_t *const pucSubEnd =
        HttpDecodeClassRunEnd(stPlain.pulClass, pucSlash + 1, pucEnd, HTTP_MASK_TOKEN);
    // The outputs are written only after this last test, so on false the caller's two pointers
    // keep their earlier values. The scanner is const here: a caller that uses the result has to
    // move the cursor itself.
    if (pucSubEnd == pucSlash + 1 || !HttpDecodePlainTokenEnd(pstAbnfMsg, pucSubEnd)) return false;
    *ppucSlash = pucSlash;
    *ppucSubEnd = pucSubEnd;
    return true;
}

// The ';' parameters of a media type after its subtype, logged as the media-type reader's.
uint32_t AppendMediaTypeParams(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                               HttpMediaType *pstMediaType) {
    // The first thing that is not a ';' ends the loop with success and is left for the caller to
    // deal with. Parameters appended before a failure stay in the record, whose count covers them.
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

// One Accept item of the usual forms in one pass (see HttpDecodePlain): "*/*", type "/*" or
// type "/" subtype, maybe with ";q=" qvalue right after it, and a ',' or the line end after
// that, into the new record pstRange. False for anything else, with nothing done.
bool ReadPlainAcceptVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                        HttpMediaRange *pstRange) {
    HttpDecodePlain stPlain;
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain)) return false;
    const uint8_t *const p = stPlain.pucAt, *const pucEnd = stPlain.pucEnd;
    // The buffer may be empty at the cursor, so p is compared with pucEnd before it is read.
    const bool bAllType = p != pucEnd && *p == '*';
    const uint8_t *const pucSlash =
        bAllType ? p + 1 : HttpDecodeClassRunEnd(stPlain.pulClass, p, pucEnd, HTTP_MASK_TOKEN);
    // At least two bytes must remain, the '/' and the first byte of the subtype, so that *pucSub
    // below can be read. This also covers a "*" at the very end of the buffer, where pucSlash
    // equals pucEnd. A type such as "*x" fails here too, because the byte after its '*' is no '/'.
    if (pucSlash == p || pucEnd - pucSlash < 2 || *pucSlash != '/') return false;
    const uint8_t *const pucSub = pucSlash + 1;
    const bool bAllSub = *pucSub == '*';
    if (bAllType && !bAllSub) return false;
    const uint8_t *const pucSubEnd =
        bAllSub ? pucSub + 1 : HttpDecodeClassRunEnd(stPlain.pulClass, pucSub, pucEnd, HTTP_MASK_TOKEN);
    if (pucSubEnd == pucSub) return false;
    const PlainQTail stTail = ReadPlainQTail(stPlain, pstAbnfMsg, pucSubEnd);
    const uint8_t *const pucQEnd = stTail.pucQEnd, *const pucItemEnd = stTail.pucItemEnd;
    if (pucItemEnd == nullptr) return false;
    uint64_t ullTotal = 0;
    if (!bAllType) ullTotal += HttpDecodeStrLen(p, pucSlash);
    if (!bAllSub) ullTotal += HttpDecodeStrLen(pucSub, pucSubEnd);
    if (pucQEnd != nullptr) {
        ullTotal += HttpDecodeBlockLen(sizeof(HttpAcceptParam)) + HttpDecodeStrLen(pucSubEnd + 3, pucQEnd);
    }
    // This is the last point that may refuse. The record is first written after it, which is what
    // lets DecodeAcceptVal reuse the same record for the general reader.
    if (!HttpDecodePlainRoom(stPlain, p, pucItemEnd, ullTotal)) return false;
    pstRange->bAllMediaType = bAllType ? 1 : 0;
    pstRange->bAllSubMediaType = bAllSub ? 1 : 0;
    if (!bAllType) pstRange->pstrMediaType = HttpDecodePlainString(stPlain, p, pucSlash);
    if (!bAllSub) pstRange->pstrSubMediaType = HttpDecodePlainString(stPlain, pucSub, pucSubEnd);
    uint32_t ulLastMask = HTTP_MASK_TOKEN;
    if (pucQEnd != nullptr) {
        HttpAcceptParam *const pstParam = HttpDecodePlainRecord<HttpAcceptParam>(stPlain);
        // The 3 steps over ";q=". The qvalue is kept as text and is not turned into a number here.
        pstParam->pstQvalue = HttpDecodePlainString(stPlain, pucSubEnd + 3, pucQEnd);
        pstRange->pstAcptParam = pstParam;
        ulLastMask = HTTP_MASK_QVALUE;
    } else if (bAllType) {
        // "*/*" alone reads no run: the read settings stay as they were.
        ZorAbnfTookRead(pstAbnfMsg, pucItemEnd, pucItemEnd);
        return true;
    }
    HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg, ulLastMask, pucItemEnd);
    return true;
}

// One Accept item: a media range and its accept-params.
uint32_t DecodeAcceptVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                         HttpMediaRange **ppstRange) {
    // The record is made before the form of the item is known, since both ways of reading fill the
    // same one. The caller's pointer is set only when the item has been read in full.
    HttpMediaRange *pstRange = HttpDecodeNewRecord<HttpMediaRange>(pstDecodeInfo);
    if (pstRange == nullptr) {
        // The log entries carry the name of the header decoder, not of this helper, which is why
        // the name is passed as a text.
        HTTP_LOG_AS(1, "HttpDecodeHdrAccept",
                    "[HTTP] Alloc memory for Accept value pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    if (ReadPlainAcceptVal(pstDecodeInfo, pstAbnfMsg, pstRange)) {
        *ppstRange = pstRange;
        return 0;
    }
    uint32_t ulRet = HttpDecodeMediaRange(pstDecodeInfo, pstAbnfMsg, pstRange);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeHdrAccept",
                    "[HTTP] Decode media-range fail when decoding Accept header.FUNC: %s ExtInfo: Ret=0x%X",
                    ulRet);
        return ulRet;
    }
    // HttpDecodeMediaRange has taken the parameters before "q=" and gone back to the ';' in front
    // of it. In "text/html;level=1;q=0.5" the level is in the parameter list by now, and the ';'
    // taken here is the second one. Without a "q=" no ';' is left, and pstAcptParam stays as the
    // new record has it.
    if (HttpDecodeTryChr(pstAbnfMsg, ';')) {
        ulRet = HttpDecodeAcceptParams(pstDecodeInfo, pstAbnfMsg, &pstRange->pstAcptParam);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, "HttpDecodeHdrAccept",
                        "[HTTP] Decode accept-params fail when decoding Accept header.FUNC: %s ExtInfo: Ret=0x%X",
                        ulRet);
            return ulRet;
        }
    }
    *ppstRange = pstRange;
    return 0;
}

// One Accept-Charset item of the usual forms in one pass (see HttpDecodePlain): a lone "*" or
// a charset, maybe with ";q=" qvalue right after it, and a ',' or the line end after that,
// into the new record pstCharset. False for anything else, with nothing done.
bool ReadPlainCharsetVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                         HttpCharset *pstCharset) {
    HttpDecodePlain stPlain;
    if (!HttpDecodePlainStart(pstDecodeInfo, pstAbnfMsg, &stPlain)) return false;
    const uint8_t *const p = stPlain.pucAt, *const pucEnd = stPlain.pucEnd;
    const uint8_t *pucRunEnd = HttpDecodeClassRunEnd(stPlain.pulClass, p, pucEnd, HTTP_MASK_TOKEN);
    // A '*' without token bytes after it stands alone (its empty run is read after it).
    const bool bAll = p != pucEnd && *p == '*' &&
                      (p + 1 == pucEnd || (stPlain.pulClass[p[1]] & HTTP_MASK_TOKEN) == 0);
    if (bAll) pucRunEnd = p + 1;
    if (pucRunEnd == p) return false;
    const PlainQTail stTail = ReadPlainQTail(stPlain, pstAbnfMsg, pucRunEnd);
    const uint8_t *const pucQEnd = stTail.pucQEnd, *const pucItemEnd = stTail.pucItemEnd;
    if (pucItemEnd == nullptr) return false;
    uint64_t ullTotal = 0;
    // A lone '*' is stored as a type value and not as a string, so it takes no room. For
    // "utf-8;q=0.7" the strings are 5 and 3 bytes long.
    if (!bAll) ullTotal += HttpDecodeStrLen(p, pucRunEnd);
    if (pucQEnd != nullptr) ullTotal += HttpDecodeStrLen(pucRunEnd + 3, pucQEnd);
    if (!HttpDecodePlainRoom(stPlain, p, pucItemEnd, ullTotal)) return false;
    // The type is set just for the '*' case. A named charset keeps the value of the new record and
    // is known by its string.
    if (bAll) {
        pstCharset->enCharsetType = HTTP_CHARSET_TYPE_ALL;
    } else {
        pstCharset->pstrCharset = HttpDecodePlainString(stPlain, p, pucRunEnd);
    }
    if (pucQEnd != nullptr) pstCharset->pstQvalue = HttpDecodePlainString(stPlain, pucRunEnd + 3, pucQEnd);
    // The qvalue's run is the last read, with no commit after it.
    if (pucQEnd != nullptr) {
        HttpDecodePlainDoneRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_QVALUE, pucRunEnd + 3, pucQEnd);
    } else {
        HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, pucItemEnd);
    }
    return true;
}

// One Accept-Charset item: the charset and its qvalue.
uint32_t DecodeCharsetVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                          HttpCharset **ppstCharset) {
    HttpCharset *pstCharset = HttpDecodeNewRecord<HttpCharset>(pstDecodeInfo);
    if (pstCharset == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrAcceptCharset",
                    "[HTTP] Alloc memory for charset pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // A refusal has changed neither the record nor the cursor, so the steps below begin at the
    // start of the item with a record that is still as new.
    if (ReadPlainCharsetVal(pstDecodeInfo, pstAbnfMsg, pstCharset)) {
        *ppstCharset = pstCharset;
        return 0;
    }
    // The position must be saved before the '*' is tried, because
    // HttpDecodeHdrAcceptCharsetProcessAst returns to it when the '*' turns out to begin a longer
    // name.
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    uint32_t ulRet = HttpDecodeHdrAcceptCharsetProcessAst(pstDecodeInfo, pstAbnfMsg, &stSave, pstCharset);
    if (ulRet != 0) return ulRet;
    // Must follow the charset step, which leaves the cursor just where a ';' may stand. Both steps
    // log their own failures, so the code is merely passed on.
    ulRet = HttpDecodeHdrAcceptCharsetProcessSemi(pstDecodeInfo, pstAbnfMsg, pstCharset);
    if (ulRet != 0) return ulRet;
    *ppstCharset = pstCharset;
    return 0;
}

// One Accept-Patch item: a media type.
uint32_t DecodeAcceptPatchVal(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              HttpMediaType **ppstMediaType) {
    HttpMediaType *pstMediaType = HttpDecodeNewRecord<HttpMediaType>(pstDecodeInfo);
    if (pstMediaType == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrAcceptPatch",
                    "[HTTP] Alloc memory for Accept-Patch header media type pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The record has to be new: HttpDecodeMediaType appends to its parameter list and does not
    // clear it first.
    const uint32_t ulRet = HttpDecodeMediaType(pstDecodeInfo, pstAbnfMsg, pstMediaType);
    if (ulRet != 0) return ulRet;
    *ppstMediaType = pstMediaType;
    return 0;
}

}  // namespace

extern "C" {

// Has three ways to the same result. A plain "type/subtype" with enough room gets both strings at
// once; a plain one without that room gets them one by one at the positions already found;
// anything else goes through the token reader and an explicit test for the '/'. All three end in
// AppendMediaTypeParams.
uint32_t HttpDecodeMediaType(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpMediaType *pstMediaType) {
    HTTP_TRACE();
    // Read in one pass where it may be; the strings are made as the token reader makes them, so
    // a page step or a failure there goes as in the token reader.
    const uint8_t *const p = pstAbnfMsg->pucCursor;
    HttpDecodePlain stPlain;
    const uint8_t *pucSlash = nullptr;
    const uint8_t *pucSubEnd = nullptr;
    const bool bPlain = ScanPlainMediaType(pstDecodeInfo, pstAbnfMsg, &stPlain, &pucSlash, &pucSubEnd);
    // The scan results mean something only when bPlain is true, so bPlain is tested first. For
    // "text/html" the room asked for is that of two strings of 4 bytes; parameters are not
    // counted, since they are read and stored later.
    if (bPlain && HttpDecodePlainRoom(stPlain, p, pucSubEnd,
                                      HttpDecodeStrLen(p, pucSlash) +
                                          HttpDecodeStrLen(pucSlash + 1, pucSubEnd))) {
        pstMediaType->pstrMediaType = HttpDecodePlainString(stPlain, p, pucSlash);
        pstMediaType->pstrSubMediaType = HttpDecodePlainString(stPlain, pucSlash + 1, pucSubEnd);
        HttpDecodePlainDone(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_TOKEN, pucSubEnd);
        return AppendMediaTypeParams(pstDecodeInfo, pstAbnfMsg, pstMediaType);
    }
    // From here on a failure may come after part of the record is filled: the type can be set when
    // the subtype fails. Callers must drop the record when the result is not 0.
    uint32_t ulRet =
        bPlain ? HttpDecodePlainToken(pstDecodeInfo, pstAbnfMsg, p, pucSlash, pucSlash,
                                      &pstMediaType->pstrMediaType)
               : HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstMediaType->pstrMediaType);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode media type failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    // The scan has already seen the '/' of a plain media type, so it is looked for only after the
    // token reader. In the plain case the '/' is passed over by starting the subtype at pucSlash +
    // 1.
    if (!bPlain && ZorAbnfTryExactChr(pstAbnfMsg, '/') != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect slash failed when decoding mediatype. FUNC: %s ");
        return HTTP_ERR(kKindNoChr);
    }
    ulRet = bPlain ? HttpDecodePlainToken(pstDecodeInfo, pstAbnfMsg, pucSlash + 1, pucSubEnd,
                                          pucSubEnd, &pstMediaType->pstrSubMediaType)
                   : HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstMediaType->pstrSubMediaType);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode media type failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    return AppendMediaTypeParams(pstDecodeInfo, pstAbnfMsg, pstMediaType);
}

// Expects a new record: the two flags are set to 1 where a '*' is found but not cleared elsewhere,
// and bAllMediaType is read again for the subtype. The accept-params are not read here; the cursor
// is left at their ';' for the caller.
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

// Splits the text after a media range into its own parameters and the accept-params, with "q=" as
// the border. For "text/html;level=1;q=0.5;ext=2" the first round appends level=1; the second
// finds "q=" and goes back, so the caller goes on at ";q=0.5;ext=2". Whatever follows the "q=" is
// therefore never put in the range's parameter list.
uint32_t HttpDecodeMediaRangeAccptParamsAppndToParamList(HttpDecodeInfo *pstDecodeInfo,
                                                         ZorAbnfMsg *pstAbnfMsg,
                                                         HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    for (;;) {
        // The blanks are skipped before the position is saved, so that going back puts the cursor
        // right on the ';'.
        HttpDecodeSkipLWS(pstAbnfMsg);
        ZorAbnfSave stSave;
        ZorAbnfSavePos(pstAbnfMsg, &stSave);
        // No further ';' is the normal end of the parameters and counts as success. Blanks in
        // front of that point have been passed over by then.
        if (!HttpDecodeTryChr(pstAbnfMsg, ';')) return 0;
        HttpDecodeSkipLWS(pstAbnfMsg);
        // The accept-params begin with the name "q" and its '='. A blank between them does not
        // make a parameter named q: the accept-params refuse it, as in TE.
        ZorAbnfSave stName;
        // A second position is needed because the two ways back differ: the caller wants the
        // cursor at the ';', the parameter reader wants it at the first letter of the name.
        ZorAbnfSavePos(pstAbnfMsg, &stName);
        // A leading q alone proves nothing. In "quality=1" the q matches but a 'u' follows instead
        // of the '=', so the cursor returns to the name and the parameter is read whole.
        if (HttpDecodeTryLetter(pstAbnfMsg, 'q') == ZOR_ABNF_OK) {
            HttpDecodeSkipLWS(pstAbnfMsg);
            if (HttpDecodeTryChr(pstAbnfMsg, '=')) {
                // The caller reads them from their ';'.
                (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
                return 0;
            }
            (void)ZorAbnfRewind(pstAbnfMsg, &stName);
        }
        // The ';' has been taken and the cursor is at the parameter's name, which is where
        // AppendParameter has to start.
        const uint32_t ulRet = AppendParameter(
            pstDecodeInfo, pstAbnfMsg, &pstMediaRange->ppstParameter,
            &pstMediaRange->ulNoOfParameter, __func__,
            "[HTTP] Decode parameter failed when decoding mediarange. FUNC: %s ExtInfo: Ret=0x%X",
            "[HTTP] Add parameter to parameter list failed when decoding mediarange. FUNC: %s ExtInfo: Ret=0x%X");
        if (ulRet != 0) return ulRet;
    }
}

// *ppValue stays null until the media type and its parameters have been read, so a failure hands
// out no half-filled record. HttpDecodeHdrAccept and HttpDecodeHdrVary set it earlier.
uint32_t HttpDecodeHdrContentType(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpMediaType *pstMediaType = HttpDecodeNewRecord<HttpMediaType>(pstDecodeInfo);
    if (pstMediaType == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Content-Type header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeMediaType(pstDecodeInfo, pstAbnfMsg, pstMediaType);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode media-type fail when decoding Content-Type header.FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    *ppValue = pstMediaType;
    return 0;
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
    // Tells the log which half of the list work failed: true for adding an item to the list, false
    // for decoding the item.
    bool bAppend = false;
    // The list reader calls the lambda for an item and stores the record it yields in
    // ppstMediaType, counting it in ulNoOfAcceptPatchMedia. That count is what the append failure
    // below logs.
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

// The record is handed out before the list is read, so on a failure *ppValue points to a record
// that may hold just the items before the bad one. Callers must go by the return code and not by
// the pointer.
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
    // Leaves the new record with no items and reports success. The test must come before the list
    // reader, whose item decoder would look for a media range and fail on nothing. Accept-Patch
    // and Accept-Charset have no such step.
    if (HttpDecodeAtLineEnd(pstAbnfMsg)) return 0;  // an empty value
    bool bAppend = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstAcceptVal, &pstHdr->ulNoOfAcceptVal,
        [&](HttpMediaRange **pp) { return DecodeAcceptVal(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    // Only a failed append is logged here, as DecodeAcceptVal has already logged its own failures
    // under this function's name.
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
        [&](HttpCharset **pp) { return DecodeCharsetVal(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        // Failures inside an item have been logged by the step that met them, so this adds an
        // entry for the append alone.
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add charset to accept-charset list fail. FUNC: %s ExtInfo: Ret=0x%X NoOfEntity=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfCharset));
        }
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

// pstSave must hold the cursor's position at the time of the call. An older one would send the
// cursor back too far when a name such as "*abc" is read again.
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
    // Reached both when there was no '*' and when it began a longer name; in either case the
    // cursor is at the first character of the charset.
    ulRet = HttpDecodeTokenInline(pstDecodeInfo, pstAbnfMsg, &pstCharset->pstrCharset);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Decode charset failed when decoding Accept-Charset header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
    }
    return ulRet;
}

// The qvalue is optional: without a ';' the result is success and pstQvalue is left alone. Once
// the ';' is taken, it has to be followed by "q=".
uint32_t HttpDecodeHdrAcceptCharsetProcessSemi(HttpDecodeInfo *pstDecodeInfo,
                                               ZorAbnfMsg *pstAbnfMsg, HttpCharset *pstCharset) {
    HTTP_TRACE();
    if (!HttpDecodeTryChr(pstAbnfMsg, ';')) return 0;
    // "utf-8;x=1" fails here with kKindNoStr, since a charset has no parameters of its own. A
    // media range differs: it would store x=1 in its list.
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

// The value is either a lone '*' or a list of field names, and bIsAll tells which. As in
// HttpDecodeHdrAccept, the record is handed out before the value is read, so a non-zero result can
// come with a non-null *ppValue.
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
    // Saved ahead of the '*' so that a first field name beginning with '*' can be read again from
    // its start by the list reader.
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    bool bLone = false;
    uint32_t ulRet = TryLoneAsterisk(pstDecodeInfo, pstAbnfMsg, &stSave, __func__,
                                     " [HTTP] Get token failed. FUNC: %s ExtInfo:Ret=0x%X", &bLone);
    if (ulRet != 0) return ulRet;
    if (bLone) {
        pstHdr->bIsAll = 1;
        return 0;
    }
    // Takes over with the cursor back at the start of the value. The bIsAll flag is not touched on
    // this way.
    ulRet = HttpDecodeGetFieldNameList(pstDecodeInfo, pstAbnfMsg, &pstHdr->stFieldNameList);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode fieldname list fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    }
    return ulRet;
}

}  // extern "C"
