// Value writers of media types, media ranges with their accept-params, and charsets: Content-Type,
// Accept-Patch, Accept and Accept-Charset.
#include "enc_val_media.h"

#include "diag.h"

// Turns media-type, media-range and charset records into header text appended to the message.
// Content-Type goes straight to the media-type writer, while Accept-Patch, Accept and
// Accept-Charset hand an item writer to HttpEncodeList, with a kList that holds the log texts and
// the separator. Media types, media ranges and weights are first offered whole to
// HttpEncodePlacePieces; when that declines, the same item is written again step by step, and
// those steps log the failure and set the error kind. A step returns 0 on success, and the first
// nonzero code ends the item. Bytes appended by earlier steps are not taken back here.
HTTP_SOURCE_FILE(85, HTTP_LOGMOD_CODEC)

namespace {

// ";" "q=" qvalue: the start of accept-params and the weight of a charset.
uint32_t AddQValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                   const HttpSmString *pstQvalue) {
    HTTP_TRACE();
    // Building the piece reads through pstQvalue, so null has to skip this block. Both callers in
    // this file test the pointer first; a null that did get here would be refused by
    // HttpEncodeQValue below, after ";q=" had been appended.
    if (pstQvalue != nullptr) {
        // For the qvalue "0.5" the pieces hold 3 and 3 bytes and give ";q=0.5". The qvalue is
        // placed as text, not as a token, which matches the text step that HttpEncodeQValue uses.
        const HttpEncodePiece astPiece[2] = {{";q=", 3, HTTP_ENC_PIECE_FIXED},
                                             {pstQvalue->pucData, pstQvalue->ulLength, HTTP_ENC_PIECE_TEXT}};
        // When this returns false, nothing counts as written, so the steps below can start again
        // from ';' without doubling a byte.
        if (__builtin_expect(HttpEncodePlacePieces(pstAbnfMsg, astPiece), 1)) return 0;
    }
    uint32_t ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ';',
                                      "[HTTP] Add ';' before qvalue failed. FUNC: %s ExtInfo: "
                                      "Ret=0x%X");
    // Each further step runs only while ulRet is still 0, so the code returned is that of the
    // first step that failed.
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, "q=", 2, HTTP_ENC_KIND_ADD_STR,
                                 "[HTTP] Add 'q=' failed. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet == 0) ulRet = HttpEncodeQValue(pstEncodeState, pstAbnfMsg, pstQvalue);
    return ulRet;
}

// One part of a media range: "*" when bAll is set, else the stored part (an absent one is
// refused at the site with pcRefuseFmt).
[[gnu::always_inline]] inline uint32_t AddStarOrPart(HttpEncodeState *pstEncodeState,
                                                     ZorAbnfMsg *pstAbnfMsg, uint32_t bAll,
                                                     const HttpSmString *pstPart,
                                                     const char *pcRefuseFmt,
                                                     const HttpEncodeSite &stSite) {
    HTTP_TRACE();
    // The flag wins over the stored part: once bAll is set, pstPart is not looked at, whether it
    // is null or holds a name.
    if (bAll != 0)
        return HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, '*', HTTP_ENC_KIND_ADD_CHR,
                                  "[HTTP] Add '*' failed when encoding media-range. FUNC: %s "
                                  "ExtInfo: Ret=0x%X",
                                  stSite);
    // stSite and pcRefuseFmt come from the caller, so the log names the type writer or the subtype
    // writer rather than this shared helper.
    if (pstPart == nullptr) return HttpEncodeRefuseAt(pstEncodeState, stSite, pcRefuseFmt, pstPart);
    // The whole part is checked as a token before any of its bytes is appended, so a refused part
    // adds nothing to the message.
    const uint32_t ulRet = HTTP_ENC_CHECK_GRAMMAR(pstEncodeState, pstPart, HTTP_ENC_GRAM_TOKEN);
    if (ulRet != 0) return ulRet;
    return HttpEncodeAddTextFast(pstEncodeState, pstAbnfMsg, pstPart, HTTP_ENC_KIND_ADD_STR,
                               "[HTTP] Add type or subtype failed when encoding media-range. FUNC: "
                               "%s ExtInfo: Ret=0x%X",
                               stSite);
}

// One part of a media range as a piece: "*" when bAll is set, else the stored part (a token);
// false for an absent part.
[[gnu::always_inline]] inline bool RangePartPiece(uint32_t bAll, const HttpSmString *pstPart,
                                                  HttpEncodePiece *pstPiece) {
    // Makes the same choice as AddStarOrPart but only describes the bytes. The piece points into
    // the stored string, so the record has to stay alive and unchanged until the pieces have been
    // placed.
    if (bAll != 0) {
        *pstPiece = {"*", 1, HTTP_ENC_PIECE_FIXED};
        return true;
    }
    // False is not yet an error: the caller falls back to the step path, where AddStarOrPart logs
    // and refuses the absent part.
    if (pstPart == nullptr) return false;
    *pstPiece = {pstPart->pucData, pstPart->ulLength, HTTP_ENC_PIECE_TOKEN};
    return true;
}

// type "/" subtype of a media range in one reservation (HttpEncodePlacePieces); false: nothing
// counts (an absent part, a named subtype under "*", a part to refuse, no room on the straight
// path), the range is written part by part.
[[gnu::always_inline]] inline bool PlaceTypeAndSubtype(ZorAbnfMsg *pstAbnfMsg,
                                                       const HttpMediaRange *pstMediaRange) {
    if (pstMediaRange->bAllSubMediaType == 0 && pstMediaRange->bAllMediaType != 0) return false;
    HttpEncodePiece astPiece[3] = {{}, {"/", 1, HTTP_ENC_PIECE_FIXED}, {}};
    // The order of the && terms matters: the pieces are placed only after both part slots are
    // filled, so an empty starting slot never reaches HttpEncodePlacePieces.
    return RangePartPiece(pstMediaRange->bAllMediaType, pstMediaRange->pstrMediaType, &astPiece[0]) &&
           RangePartPiece(pstMediaRange->bAllSubMediaType, pstMediaRange->pstrSubMediaType,
                          &astPiece[2]) &&
           HttpEncodePlacePieces(pstAbnfMsg, astPiece);
}

// One Accept item: the media range, then its accept-params when it has them.
uint32_t EncodeAcceptItem(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    // This call also guards the next line: a null pstMediaRange is refused inside it, and
    // pstAcptParam is read only when it returned 0.
    uint32_t ulRet = HttpEncodeMediaRange(pstEncodeState, pstAbnfMsg, pstMediaRange);
    // An item without accept-params is complete as it stands, such as "text/html". With a qvalue
    // of "0.5" it becomes "text/html;q=0.5", the weight following the parameters of the range
    // itself.
    if (ulRet == 0 && pstMediaRange->pstAcptParam != nullptr)
        ulRet = HttpEncodeAcceptParam(pstEncodeState, pstAbnfMsg, pstMediaRange->pstAcptParam);
    return ulRet;
}

}  // namespace

extern "C" {
// Writes the two names and the slash only; HttpEncodeMediaType adds the parameters. Both strings
// are tested before the first append, so a half-filled record leaves the message as it was.
uint32_t HttpCheckAddPstStrAndChr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpMediaType *pstMediaType) {
    HTTP_TRACE();
    // A null record is folded into two null part pointers, so the single test below covers a null
    // record and a null string alike, and the log can print both pointers without reading through
    // the record.
    const HttpSmString *pstType = (pstMediaType != nullptr) ? pstMediaType->pstrMediaType : nullptr;
    const HttpSmString *pstSubType =
        (pstMediaType != nullptr) ? pstMediaType->pstrSubMediaType : nullptr;
    if (pstType == nullptr || pstSubType == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s, ExtInfo: pstMediaType->pstrMediaType = %p, "
                 "pstMediaType->pstrSubMediaType = %p",
                 static_cast<const void *>(pstType), static_cast<const void *>(pstSubType));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // "text" and "html" make pieces of 4, 1 and 4 bytes, 9 in all, for "text/html".
    const HttpEncodePiece astPiece[3] = {{pstType->pucData, pstType->ulLength, HTTP_ENC_PIECE_TOKEN},
                                         {"/", 1, HTTP_ENC_PIECE_FIXED},
                                         {pstSubType->pucData, pstSubType->ulLength, HTTP_ENC_PIECE_TOKEN}};
    // A yes or no is all this gives. A part that is not a token also ends up in the steps below,
    // which find out what was wrong and set the matching error.
    if (__builtin_expect(HttpEncodePlacePieces(pstAbnfMsg, astPiece), 1)) return 0;
    uint32_t ulRet = HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstType,
                                       "[HTTP] Add type failed when encoding media-type. FUNC: %s "
                                       "ExtInfo: Ret=0x%X");
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '/',
                                 "[HTTP] Add '/' after type failed when encoding media-type. FUNC: "
                                 "%s ExtInfo: Ret=0x%X");
    // If this step fails, the type and '/' are already in the message, so after a nonzero return
    // its tail must not be taken for a complete value.
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstSubType,
                                  "[HTTP] Add subtype failed when encoding media-type. FUNC: %s "
                                  "ExtInfo: Ret=0x%X");
    return ulRet;
}

uint32_t HttpEncodeMediaType(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpMediaType *pstMediaType) {
    HTTP_TRACE();
    // pstMediaType is read below only after this call returned 0, which rules out a null record;
    // moving the parameter step ahead of it would lose that guard.
    const uint32_t ulRet = HttpCheckAddPstStrAndChr(pstEncodeState, pstAbnfMsg, pstMediaType);
    if (ulRet != 0) return ulRet;
    // Parameters bring their own ';', so a count of 0 leaves the value at "text/html", and one
    // parameter gives "text/html;charset=utf-8".
    return HTTP_ENC_PARAMS(pstEncodeState, pstAbnfMsg, pstMediaType->ulNoOfParameter,
                           pstMediaType->ppstParameter,
                           "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                           "pstMediaType->ppstParameter = %p ");
}

uint32_t HttpEncodeHdrContentType(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const void *pvHdr) {
    HTTP_TRACE();
    // The record must really be an HttpMediaType, as the cast cannot check it. Null is passed on
    // and refused in HttpCheckAddPstStrAndChr.
    return HttpEncodeMediaType(pstEncodeState, pstAbnfMsg, static_cast<const HttpMediaType *>(pvHdr));
}

uint32_t HttpEncodeHdrAcceptPatch(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstAcceptPatch = static_cast<const HttpAcceptPatch *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstAcceptPatch->ulNoOfAcceptPatchMedia = %u, "
        "pstAcceptPatch->ppstMediaType = %p",
        "[HTTP] Encode media-type failed when encoding Accept-Patch header. FUNC: %s ExtInfo: "
        "Ret=0x%X Index=%u",
        0, HttpEncodeAddSeparatorLWS};
    // A null record is passed on as count 0 with a null array, so HttpEncodeList judges an absent
    // record and an empty list in one place.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstAcceptPatch != nullptr ? pstAcceptPatch->ulNoOfAcceptPatchMedia : 0u,
                          pstAcceptPatch != nullptr ? pstAcceptPatch->ppstMediaType : nullptr,
                          HttpEncodeMediaType, kList, HTTP_ENC_SITE());
}

// Like the subtype and parameter writers below, this reads through pstMediaRange without testing
// it. HttpEncodeMediaRange refuses null before calling them; a direct caller has to do the same.
uint32_t HttpEncodeMediaRangeType(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    return AddStarOrPart(pstEncodeState, pstAbnfMsg, pstMediaRange->bAllMediaType,
                         pstMediaRange->pstrMediaType,
                         "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                         "pstMediaRange->pstrMediaType = %p",
                         HTTP_ENC_SITE());
}

uint32_t HttpEncodeMediaRangeSubType(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                     const HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    if (pstMediaRange->bAllSubMediaType == 0 && pstMediaRange->bAllMediaType != 0) {
        return HTTP_ENC_FAIL(
            pstEncodeState, HTTP_ENC_KIND_BAD_MEDIA_RANGE,
            "[HTTP] media-range syntax invalid */subtype. FUNC: %s ExtInfo: Ret=0x%X");
    }
    return AddStarOrPart(pstEncodeState, pstAbnfMsg, pstMediaRange->bAllSubMediaType,
                         pstMediaRange->pstrSubMediaType,
                         "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                         "pstMediaRange->pstrSubMediaType = %p",
                         HTTP_ENC_SITE());
}

uint32_t HttpEncodeMediaRangeParameters(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    return HTTP_ENC_PARAMS(pstEncodeState, pstAbnfMsg, pstMediaRange->ulNoOfParameter,
                           pstMediaRange->ppstParameter,
                           "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                           "pstMediaRange->ppstParameter = %p");
}
uint32_t HttpEncodeMediaRange(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const HttpMediaRange *pstMediaRange) {
    HTTP_TRACE();
    // This test has to come before PlaceTypeAndSubtype, which reads the flags of the record
    // straight away.
    if (pstMediaRange == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstMediaRange = %p",
                               pstMediaRange);
    uint32_t ulRet = 0;
    if (__builtin_expect(PlaceTypeAndSubtype(pstAbnfMsg, pstMediaRange), 1))
        return HttpEncodeMediaRangeParameters(pstEncodeState, pstAbnfMsg, pstMediaRange);
    // Writes the range again from its first byte, in the order it is read. If both parts are
    // absent, it is the type that gets reported.
    ulRet = HttpEncodeMediaRangeType(pstEncodeState, pstAbnfMsg, pstMediaRange);
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '/',
                                 "[HTTP] Add '/' after type failed when encoding media-range. "
                                 "FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet == 0) ulRet = HttpEncodeMediaRangeSubType(pstEncodeState, pstAbnfMsg, pstMediaRange);
    if (ulRet == 0)
        ulRet = HttpEncodeMediaRangeParameters(pstEncodeState, pstAbnfMsg, pstMediaRange);
    return ulRet;
}

uint32_t HttpEncodeAcceptExtension(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpAcceptParam *pstAcceptParam) {
    HTTP_TRACE();
    // Extensions go through the same writer as media parameters, so one without a value is written
    // as ";name" with no '='.
    return HTTP_ENC_PARAMS(pstEncodeState, pstAbnfMsg, pstAcceptParam->ulNoOfAcceptExt,
                           pstAcceptParam->ppstAcceptExt,
                           "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                           "pstAcceptParam->ppstAcceptExt = %p");
}

uint32_t HttpEncodeAcceptParam(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               const HttpAcceptParam *pstAcceptParam) {
    HTTP_TRACE();
    // EncodeAcceptItem calls this only with a record present, so the test serves direct callers of
    // this exported function.
    if (pstAcceptParam == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstAcceptParam = %p",
                               pstAcceptParam);
    if (pstAcceptParam->pstQvalue == nullptr) {
        // accept-params begin with the qvalue: extensions alone cannot be written.
        return HTTP_ENC_FAIL(
            pstEncodeState, HTTP_ENC_KIND_NULL_PTR,
            "[HTTP] Null ptr pstQvalue in accept-params. FUNC: %s ExtInfo: Ret=0x%X");
    }
    // The qvalue marks where the accept-params start. In "text/html;level=1;q=0.5;ext=x", level
    // belongs to the range and ext to the accept-params; with the extensions first, a reader would
    // take ext for a media parameter.
    const uint32_t ulRet = AddQValue(pstEncodeState, pstAbnfMsg, pstAcceptParam->pstQvalue);
    if (ulRet != 0) return ulRet;
    return HttpEncodeAcceptExtension(pstEncodeState, pstAbnfMsg, pstAcceptParam);
}

uint32_t HttpEncodeHdrAccept(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstAccept = static_cast<const HttpAccept *>(pvHdr);
    if (pstAccept == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstAccept = %p",
                               pstAccept);
    // Tested before ppstAcceptVal is looked at, so a count of 0 goes through even with a null
    // array. Accept-Patch and Accept-Charset have no such early return and leave a count of 0 to
    // HttpEncodeList.
    if (pstAccept->ulNoOfAcceptVal == 0) return 0;  // an empty value
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstAccept->ulNoOfAcceptVal = %u, "
        "pstAccept->ppstAcceptVal = %p",
        "[HTTP] Encode media-range failed when encoding Accept header. FUNC: %s ExtInfo: "
        "Ret=0x%X Index=%u",
        0, HttpEncodeAddSeparatorLWS};
    return HttpEncodeList(pstEncodeState, pstAbnfMsg, pstAccept->ulNoOfAcceptVal,
                          pstAccept->ppstAcceptVal, EncodeAcceptItem, kList, HTTP_ENC_SITE());
}

uint32_t HttpEncodeCharset(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const HttpCharset *pstCharset) {
    HTTP_TRACE();
    if (pstCharset == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstCharset = %p",
                               pstCharset);
    uint32_t ulRet = 0;
    // Only this one type gives "*", and pstrCharset is then ignored. Any other type value takes
    // the branch below and needs a name.
    if (pstCharset->enCharsetType == HTTP_CHARSET_TYPE_ALL) {
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '*',
                                 "[HTTP] Add '*' failed when encoding charset. FUNC: %s ExtInfo: "
                                 "Ret=0x%X");
    } else {
        if (pstCharset->pstrCharset == nullptr)
            return HTTP_ENC_REFUSE(pstEncodeState,
                                   "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                                   "pstCharset->pstrCharset = %p",
                                   pstCharset->pstrCharset);
        ulRet = HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstCharset->pstrCharset,
                                  "[HTTP] Add charset failed. FUNC: %s ExtInfo: Ret=0x%X");
    }
    // One return serves two cases: a failed step, or a charset without a weight, where ulRet is 0.
    // "utf-8" with the qvalue "0.8" goes on to become "utf-8;q=0.8", and "*" may carry a weight as
    // well.
    if (ulRet != 0 || pstCharset->pstQvalue == nullptr) return ulRet;
    return AddQValue(pstEncodeState, pstAbnfMsg, pstCharset->pstQvalue);
}

uint32_t HttpEncodeHdrAcceptCharset(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstAceptCharset = static_cast<const HttpAcceptCharset *>(pvHdr);
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstAceptCharset->ulNoOfCharset = %u, "
        "pstAceptCharset->ppstAcptChrsetLst = %p",
        "[HTTP] Encode charset failed when encoding Accept-Charset header. FUNC: %s ExtInfo: "
        "Ret=0x%X Index=%u",
        0, HttpEncodeAddSeparatorLWS};
    // The item writer adds the weight itself, so the separator falls between complete items, as in
    // "utf-8, *;q=0.1". A null record is handed on as an empty list, as for Accept-Patch.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstAceptCharset != nullptr ? pstAceptCharset->ulNoOfCharset : 0u,
                          pstAceptCharset != nullptr ? pstAceptCharset->ppstAcptChrsetLst : nullptr,
                          HttpEncodeCharset, kList, HTTP_ENC_SITE());
}

}  // extern "C"
