// Value decoders of TE and Trailer.
#include "codec_tables.h"
#include "dec_val_general.h"
#include "dec_value_common.h"
#include "diag.h"

// Turns the values of the TE and Trailer header lines into records taken from the decode state's
// memory. A TE value goes through three levels: the header decoder walks the comma list, each item
// is read as a t-coding, and an extension coding then has its ';' parameters read until none
// follows or a q parameter hands over to the accept-params reader. The levels share only the
// scanner position in the message, so each must leave it where the next one starts. A nonzero code
// from a lower level is logged and passed up unchanged. Trailer leaves its whole list to the
// shared field-name reader.
HTTP_SOURCE_FILE(83, HTTP_LOGMOD_CODEC)

namespace {

// Has no terminating zero, so sizeof gives exactly the 8 letters to compare.
const uint8_t kTrailers[] = {'t', 'r', 'a', 'i', 'l', 'e', 'r', 's'};

// The length is compared first, so a longer token with the same start does not match: "TRAILERS"
// is the word, "trailersx" is not.
bool IsWord(const HttpSmString *pstStr, const uint8_t *pucWord, uint32_t ulLen) {
    return pstStr->ulLength == ulLen && ZorAbnfFuncStrnicmp(pstStr->pucData, pucWord, ulLen) == 0;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeHdrTE(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpTEHdr *pstHdr = HttpDecodeNewRecord<HttpTEHdr>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for TE header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppValue = pstHdr;
    // Must come before the list reader, whose item decoder fails when it finds no token.
    if (HttpDecodeAtLineEnd(pstAbnfMsg)) return 0;  // an empty value
    bool bAppend = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstHdr->ppstTCoding, &pstHdr->ulNoOfTCodings,
        [&](HttpTCoding **pp) { return HttpDecodeTCodings(pstDecodeInfo, pstAbnfMsg, pp); },
        &bAppend);
    if (ulRet != 0) {
        // bAppend tells a failure to store an item from a failure to read one; it selects only the
        // log text.
        if (bAppend) {
            HTTP_LOG(2, "[HTTP] Add t-codings to list fail. FUNC: %s ExtInfo: Ret=0x%X,ulNoOfTCodings=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfTCodings));
        } else {
            HTTP_LOG(2, "[HTTP] Decode t-codings fail. FUNC: %s ExtInfo: Ret=0x%X,ulNoOfTCodings=%lu",
                     ulRet, static_cast<unsigned long>(pstHdr->ulNoOfTCodings));
        }
    }
    return ulRet;
}

uint32_t HttpDecodeTCodings(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpTCoding **ppstTCoding) {
    HTTP_TRACE();
    *ppstTCoding = nullptr;
    HttpTCoding *pstTCoding = HttpDecodeNewRecord<HttpTCoding>(pstDecodeInfo);
    if (pstTCoding == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for TE t-codings pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    *ppstTCoding = pstTCoding;
    HttpSmString *pstTkn = nullptr;
    const uint32_t ulRet = HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstTkn);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Expect a token in beginning of t-codings. FUNC: %s ");
        return ulRet;
    }
    // For this word the token is not stored, the type alone carries it. No parameters are read
    // either, so a ';' after "trailers" stays unread for the caller.
    if (IsWord(pstTkn, kTrailers, sizeof kTrailers)) {
        pstTCoding->enTCodingType = HTTP_TCODING_TRAILERS;
        return 0;
    }
    pstTCoding->enTCodingType = HTTP_TCODING_EXTENSION;
    pstTCoding->pstrTransferExtTkn = pstTkn;
    return HttpDecodeTCodingsTransferExtnAcceptParams(pstDecodeInfo, pstAbnfMsg, pstTCoding);
}

// Each pass takes one ';' and one parameter. For "x;a=1;q=0.5" the first pass appends a=1 to the
// parameter list, and the second sees q and leaves the rest to the accept-params reader, which
// ends the loop.
uint32_t HttpDecodeTCodingsTransferExtnAcceptParams(HttpDecodeInfo *pstDecodeInfo,
                                                    ZorAbnfMsg *pstAbnfMsg,
                                                    HttpTCoding *pstTCoding) {
    HTTP_TRACE();
    const uint8_t ucQ = 'q';
    for (;;) {
        // Blanks before a ';' are allowed; they stay consumed even when no ';' follows and the
        // coding ends here.
        HttpDecodeSkipLWS(pstAbnfMsg);
        if (!HttpDecodeTryChr(pstAbnfMsg, ';')) return 0;
        ZorAbnfSave stSave;
        // Saved after the ';', because both readers below start at the parameter name. The name is
        // read once just to choose between them, then the scanner goes back.
        ZorAbnfSavePos(pstAbnfMsg, &stSave);
        HttpSmString *pstName = nullptr;
        uint32_t ulRet = HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstName);
        // A ';' commits to a parameter: if no name can be read after it, the coding fails.
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Expect a token after ';' of t-codings. FUNC: %s ");
            return ulRet;
        }
        (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
        // Only the one-letter name matches, so "qs=1" is an ordinary parameter.
        if (IsWord(pstName, &ucQ, 1)) {
            // The accept-params come last: what follows the qvalue are its extensions.
            ulRet = HttpDecodeAcceptParams(pstDecodeInfo, pstAbnfMsg, &pstTCoding->pstAcptParam);
            if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpDecodeAcceptParams ret fail. FUNC: %s ulRet=0x%X", ulRet);
            return ulRet;
        }
        HttpNameValue *pstParam = HttpDecodeNewRecord<HttpNameValue>(pstDecodeInfo);
        if (pstParam == nullptr) {
            HTTP_LOG(1, "[HTTP] Alloc memory for TE parameter pointer failed. FUNC: %s ");
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        ulRet = HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, pstParam);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] HttpDecodeNameValue ret fail. FUNC: %s ulRet=0x%X", ulRet);
            return ulRet;
        }
        // Appended only after it was read in full, so the list never holds a half-read parameter.
        ulRet = HttpDecodeAppendItem(pstDecodeInfo, &pstTCoding->ppstParameter,
                                     &pstTCoding->ulNoOfParameter, pstParam);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add parameter to list fail. FUNC: %s ExtInfo: Ret=0x%X,ulNoOfParameter=%lu",
                     ulRet, static_cast<unsigned long>(pstTCoding->ulNoOfParameter));
            return ulRet;
        }
    }
}

// Unlike TE, the record is handed out only once the whole list was read, so after a failure the
// caller sees null. There is no early return for an empty value; it goes to the list reader like
// any other.
uint32_t HttpDecodeHdrTrailer(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpFieldNameList *pstHdr = HttpDecodeNewRecord<HttpFieldNameList>(pstDecodeInfo);
    if (pstHdr == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Trailer header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeGetFieldNameList(pstDecodeInfo, pstAbnfMsg, pstHdr);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode field-name list fail. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    *ppValue = pstHdr;
    return 0;
}

}  // extern "C"
