// Value decoders of Range and Content-Range.
#include "dec_val_cache.h"

#include "diag.h"

// Turns the text of a Range or Content-Range header into a record. Each header entry point clears
// the output pointer, allocates its record, lets a helper fill it, and hands it out only when the
// whole decode succeeded. The helpers share one cursor, pstAbnfMsg, and each consumes its part of
// the text, so they must run in the order of the header's grammar. Range yields a list of specs,
// while Content-Range yields one flat record whose flags tell which numbers were given. A syntax
// error found in this code stores the error position before it is logged and returned.
HTTP_SOURCE_FILE(84, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoChr = 410;     // an expected character is missing
constexpr uint32_t kKindNoNumber = 411;  // no number
constexpr uint32_t kKindNoStr = 439;     // an expected string is missing

// Which fields differ from this marker tells the form of a spec: "-500" sets only ulSuffixLength,
// "500-" only ulFirstBytePos, and "500-999" both ulFirstBytePos and ulLastBytePos.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// A byte array rather than a string literal, so sizeof gives the 5 bytes to match with no
// terminating zero.
const uint8_t kBytes[] = {'b', 'y', 't', 'e', 's'};

// Matches the unit only. The separator after it differs between the two headers, so the callers
// read that themselves.
bool ExpectBytesUnit(ZorAbnfMsg *pstAbnfMsg) {
    return ZorAbnfExpectStr(pstAbnfMsg, kBytes, sizeof kBytes, ZOR_ABNF_EXACT) == ZOR_ABNF_OK;
}

// A byte-range position that must be there. 4294967295 is the absent marker of a spec, so it is
// refused rather than stored as a spec that holds nothing (no 32-bit length reaches it).
bool ReadRequiredPos(ZorAbnfMsg *pstAbnfMsg, uint32_t *pulPos) {
    // Read into a local first, so that on failure the caller's field keeps the absent marker it
    // was preset to.
    uint32_t ulPos = 0;
    if (ZorAbnfGetUlDigit(pstAbnfMsg, &ulPos) != ZOR_ABNF_OK || ulPos == kAbsent) return false;
    *pulPos = ulPos;
    return true;
}

// One byte-range-spec or suffix-byte-range-spec, handed out on success.
uint32_t DecodeByteRangeSpec(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpByteRangeSpec **ppstSpec) {
    HttpByteRangeSpec *pstSpec = HttpDecodeNewRecord<HttpByteRangeSpec>(pstDecodeInfo);
    if (pstSpec == nullptr) {
        // Logged under the name of the public list function, which reaches this helper through a
        // lambda.
        HTTP_LOG_AS(1, "HttpDecodeByteRangeSetList",
                    "[HTTP] Alloc memory for byte-range-set pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *pstSpec = HttpByteRangeSpec{kAbsent, kAbsent, kAbsent};
    // A first position starts with a digit, so a leading '-' can only mean the suffix form. For
    // "-500" the '-' is consumed here and 500 goes to ulSuffixLength.
    if (HttpDecodeTryChr(pstAbnfMsg, '-')) {
        if (!ReadRequiredPos(pstAbnfMsg, &pstSpec->ulSuffixLength)) {
            HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
            const uint32_t ulErr = HTTP_ERR(kKindNoNumber);
            HTTP_LOG_AS(2, "HttpDecodeByteRangeSetList",
                        "[HTTP] Get suffix-byte-range-spec failed when decoding byte-range-set. FUNC: "
                        "%s ExtInfo: Ret=0x%X",
                        ulErr);
            return ulErr;
        }
    } else {
        // With no leading '-' the cursor still stands at the start of the spec. The callee stores
        // the error position and logs its own failures, so the code is simply passed on.
        const uint32_t ulRet = HttpDecodeByteRangeSetListChoosePos(pstDecodeInfo, pstAbnfMsg, pstSpec);
        if (ulRet != 0) return ulRet;
    }
    *ppstSpec = pstSpec;
    return 0;
}

}  // namespace

extern "C" {

// Decodes a whole Content-Range value. The caller sees either a complete record or null, never a
// partly filled one.
uint32_t HttpDecodeHdrContentRange(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpContentRangeHdr *pstContentRange = HttpDecodeNewRecord<HttpContentRangeHdr>(pstDecodeInfo);
    if (pstContentRange == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Content-Range header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The callee has already stored the position of a syntax error; the log below only adds the
    // header level to the trail.
    const uint32_t ulRet = HttpDecodeContentRangeSpec(pstDecodeInfo, pstAbnfMsg, pstContentRange);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode content range spec fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    *ppValue = pstContentRange;
    return 0;
}

uint32_t HttpDecodeContentRangeSpec(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    HttpContentRangeHdr *pstContentRange) {
    HTTP_TRACE();
    if (!ExpectBytesUnit(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect 'bytes' failed when decoding content range spec.FUNC: %s ");
        return HTTP_ERR(kKindNoStr);
    }
    // The unit is followed by a space here, whereas Range has '=' with optional white space on
    // both sides.
    if (!HttpDecodeTryChr(pstAbnfMsg, ' ')) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulErr = HTTP_ERR(kKindNoChr);
        HTTP_LOG(2, "[HTTP] Expect SP failed when decoding content range spec. FUNC: %s ExtInfo: Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    // In this form the two positions are not written, so a reader of the record must test
    // bIsRangeAsterisk before using them.
    if (HttpDecodeTryChr(pstAbnfMsg, '*')) {
        pstContentRange->bIsRangeAsterisk = 1;
    } else {
        pstContentRange->bIsRangeAsterisk = 0;
        const uint32_t ulRet =
            HttpDecodeContentRangeSpecChoosePos(pstDecodeInfo, pstAbnfMsg, pstContentRange);
        if (ulRet != 0) return ulRet;
    }
    // Both forms of the range end in the same "/length" part, so they join here and its result is
    // the result of the whole spec.
    return HttpDecodeContentRangeSpecInstanceLength(pstDecodeInfo, pstAbnfMsg, pstContentRange);
}

// Reads "first-last" straight into the record. No value is reserved as a marker here, since the
// flags say what is present, so 4294967295 is accepted, unlike in a Range spec.
uint32_t HttpDecodeContentRangeSpecChoosePos(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                             HttpContentRangeHdr *pstContentRange) {
    HTTP_TRACE();
    uint32_t ulErr;
    if (ZorAbnfGetUlDigit(pstAbnfMsg, &pstContentRange->ulFirstBytePos) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulErr = HTTP_ERR(kKindNoNumber);
        HTTP_LOG(2,
                 "[HTTP] Get first-byte-pos failed when decoding content-range-spec. FUNC: %s ExtInfo: "
                 "Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    if (!HttpDecodeTryChr(pstAbnfMsg, '-')) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulErr = HTTP_ERR(kKindNoChr);
        HTTP_LOG(2, "[HTTP] Expect '-' failed when decoding content-range-spec.FUNC: %s ExtInfo: Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    // The last position is mandatory: "500-" fails here, though it is a valid open range in a
    // Range header.
    if (ZorAbnfGetUlDigit(pstAbnfMsg, &pstContentRange->ulLastBytePos) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulErr = HTTP_ERR(kKindNoNumber);
        HTTP_LOG(2,
                 "[HTTP] Get last-byte-pos failed when decoding content-range-spec. FUNC: %s ExtInfo: "
                 "Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    return 0;
}

uint32_t HttpDecodeContentRangeSpecInstanceLength(HttpDecodeInfo *pstDecodeInfo,
                                                  ZorAbnfMsg *pstAbnfMsg,
                                                  HttpContentRangeHdr *pstContentRange) {
    HTTP_TRACE();
    uint32_t ulErr;
    if (!HttpDecodeTryChr(pstAbnfMsg, '/')) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulErr = HTTP_ERR(kKindNoChr);
        HTTP_LOG(2, "[HTTP] Expect '/' failed when decoding content-range-spec.FUNC: %s ExtInfo: Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    if (HttpDecodeTryChr(pstAbnfMsg, '*')) {
        pstContentRange->bIsLengthAsterisk = 1;
        return 0;
    }
    pstContentRange->bIsLengthAsterisk = 0;
    if (ZorAbnfGetUlDigit(pstAbnfMsg, &pstContentRange->ulInstanceLength) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulErr = HTTP_ERR(kKindNoNumber);
        HTTP_LOG(2,
                 "[HTTP] Get instantce-length failed when decoding content-range-spec. FUNC: %s ExtInfo: "
                 "Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    return 0;
}

// Decodes a whole Range value. A failure at a later spec withholds the entire header, including
// the specs already decoded.
uint32_t HttpDecodeHdrRange(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpRangeHdr *pstRange = HttpDecodeNewRecord<HttpRangeHdr>(pstDecodeInfo);
    if (pstRange == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Range header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeByteRangeSetList(pstDecodeInfo, pstAbnfMsg, pstRange);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode byte-range-set failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    *ppValue = pstRange;
    return 0;
}

// Reads the unit, '=' and the list of specs. "bytes=0-99,-50" gives two specs: one with first 0
// and last 99, and one with suffix length 50.
uint32_t HttpDecodeByteRangeSetList(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    HttpRangeHdr *pstRange) {
    HTTP_TRACE();
    if (!ExpectBytesUnit(pstAbnfMsg)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Expect 'bytes' failed when decoding Range header.FUNC: %s ");
        return HTTP_ERR(kKindNoStr);
    }
    // White space is skipped before the '=' and again after it, so "bytes = 0-99" reads the same
    // as "bytes=0-99".
    ZorAbnfSkipLWS(pstAbnfMsg);
    if (!HttpDecodeTryChr(pstAbnfMsg, '=')) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        const uint32_t ulErr = HTTP_ERR(kKindNoChr);
        HTTP_LOG(2,
                 "[HTTP] Expect '=' failed when decoding byte-ranges-specifier. FUNC: %s ExtInfo: Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    ZorAbnfSkipLWS(pstAbnfMsg);
    // Tells a failure to store a spec from a failure to read one, since both come back through the
    // same return code.
    bool bAppendFailed = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstRange->ppstByteRangeSet, &pstRange->ulNoOfByteSet,
        [&](HttpByteRangeSpec **ppstSpec) {
            return DecodeByteRangeSpec(pstDecodeInfo, pstAbnfMsg, ppstSpec);
        },
        &bAppendFailed);
    // A spec that could not be read was already logged by its own decoder, so only a failed append
    // still needs a message.
    if (ulRet != 0 && bAppendFailed) {
        HTTP_LOG(2, "[HTTP] Add byte-range-spec to Range list failed. FUNC: %s ExtInfo: Ret=0x%X NoOfByteSet=%lu",
                 ulRet, static_cast<unsigned long>(pstRange->ulNoOfByteSet));
    }
    return ulRet;
}

// Reads "first-" or "first-last". The caller must have preset the spec to the absent marker,
// because ulSuffixLength is not touched here.
uint32_t HttpDecodeByteRangeSetListChoosePos(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                             HttpByteRangeSpec *pstSpec) {
    HTTP_TRACE();
    uint32_t ulErr;
    if (!ReadRequiredPos(pstAbnfMsg, &pstSpec->ulFirstBytePos)) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulErr = HTTP_ERR(kKindNoNumber);
        HTTP_LOG(2, "[HTTP] Get first-byte-pos failed when decoding byte-range-set. FUNC: %s ExtInfo: Ret=0x%X",
                 ulErr);
        return ulErr;
    }
    if (!HttpDecodeTryChr(pstAbnfMsg, '-')) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        ulErr = HTTP_ERR(kKindNoChr);
        HTTP_LOG(2, "[HTTP] Expect '-' failed when decoding byte-range-set.FUNC: %s ExtInfo: Ret=0x%X", ulErr);
        return ulErr;
    }
    // An open range (no last position) keeps the absent marker; a last position of 4294967295
    // reads the same way, which means the same thing: up to the end.
    if (ZorAbnfGetUlDigit(pstAbnfMsg, &pstSpec->ulLastBytePos) != ZOR_ABNF_OK) {
        // A failed read is no error here: "500-" still succeeds. The marker is written again so
        // that the field does not depend on what the reader left in it.
        pstSpec->ulLastBytePos = kAbsent;
    }
    return 0;
}

}  // extern "C"
