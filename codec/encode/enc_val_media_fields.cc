// Value writers of Location, Content-Location, Vary, Trailer, SOAPAction and TE.
#include "enc_startline.h"
#include "enc_val_media.h"
#include "diag.h"

// Writes the values of six headers from untyped records, with most of the work done by shared
// writers: field-name lists for Vary and Trailer, the URI writers for the two locations, the
// quoted-string writer for SOAPAction. TE is the one built up here, item by item, from a coding
// name, its parameters and the same accept-params that Accept uses. The record behind the void
// pointer must be of the type that the entry point casts it to.
HTTP_SOURCE_FILE(85, HTTP_LOGMOD_CODEC)

namespace {

// An array rather than a pointer, so that sizeof gives its size: 9 bytes with the closing NUL,
// hence the "- 1" where it is used to append 8.
constexpr char kTrailers[] = "trailers";

}  // namespace

extern "C" {

uint32_t HttpEncodeHdrVary(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstVary = static_cast<const HttpVaryHdr *>(pvHdr);
    if (pstVary == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstVary = %p",
                               pstVary);
    // The flag wins over the list: "*" stands alone in Vary, and names stored beside it are not
    // written.
    if (pstVary->bIsAll != 0)
        return HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '*',
                                "[HTTP] Add '*' failed when encoding Vary header. FUNC: %s "
                                "ExtInfo: Ret=0x%X");
    // The list is embedded in the record, so its address is not null here. With the flag clear and
    // no names, HttpEncodeFieldName has to judge the empty list.
    return HttpEncodeFieldName(pstEncodeState, pstAbnfMsg, &pstVary->stFieldNameList);
}

uint32_t HttpEncodeHdrTrailer(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const void *pvHdr) {
    HTTP_TRACE();
    // Null needs no test at this point, because HttpEncodeFieldName turns it into a list of count
    // 0.
    return HttpEncodeFieldName(pstEncodeState, pstAbnfMsg,
                               static_cast<const HttpFieldNameList *>(pvHdr));
}

uint32_t HttpEncodeHdrLocation(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstUri = static_cast<const HttpUri *>(pvHdr);
    if (pstUri == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstUri = %p",
                               pstUri);
    // enUriType is not looked at, unlike in Content-Location below: any form goes to the absolute
    // writer.
    return HttpEncodeAbsURI(pstEncodeState, pstAbnfMsg, pstUri);
}

uint32_t HttpEncodeHdrContentLocation(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstUri = static_cast<const HttpUri *>(pvHdr);
    if (pstUri == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstUri = %p",
                               pstUri);
    // The type chooses the writer, and nothing is appended before the choice is made, so an
    // unsupported type is refused with the message unchanged.
    if (pstUri->enUriType == HTTP_URI_TYPE_RELATIVE)
        return HttpEncodeRelURI(pstEncodeState, pstAbnfMsg, pstUri);
    if (pstUri->enUriType == HTTP_URI_TYPE_ABSOLUTE)
        return HttpEncodeAbsURI(pstEncodeState, pstAbnfMsg, pstUri);
    HTTP_LOG(2, "[HTTP] Invalid uri type. FUNC: %s ExtInfo: type=%lu",
             static_cast<unsigned long>(pstUri->enUriType));
    return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
}

uint32_t HttpEncodeHdrSOAPAction(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstSoapAction = static_cast<const HttpSOAPActionHdr *>(pvHdr);
    if (pstSoapAction == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstSOAPAction = %p",
                               pstSoapAction);
    // A null string and an empty one differ: null writes nothing, while a string of length 0 goes
    // on and comes out as two DQUOTEs.
    if (pstSoapAction->pstrSOAPAction == nullptr) return 0;  // an empty value
    return HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstSoapAction->pstrSOAPAction,
                                  HTTP_ENC_KIND_ADD_STR);
}

uint32_t HttpEncodeTCodingsParams(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const HttpTCoding *pstTCodings) {
    HTTP_TRACE();
    // Reads through pstTCodings without a test; HttpEncodeTCodings has refused null before it
    // calls this.
    return HTTP_ENC_PARAMS(pstEncodeState, pstAbnfMsg, pstTCodings->ulNoOfParameter,
                           pstTCodings->ppstParameter,
                           "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                           "pstTCodings->ppstParameter = %p");
}

uint32_t HttpEncodeTCodings(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const HttpTCoding *pstTCodings) {
    HTTP_TRACE();
    if (pstTCodings == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstTCodings = %p",
                               pstTCodings);
    // Any type other than the extension is written as "trailers", and the name, parameters and
    // accept-params in the record are then ignored.
    if (pstTCodings->enTCodingType != HTTP_TCODING_EXTENSION)
        return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, kTrailers, sizeof kTrailers - 1,
                                HTTP_ENC_KIND_ADD_STR,
                                "[HTTP] Add trailers failed when encoding TE header. FUNC: %s "
                                "ExtInfo: Ret=0x%X");
    if (pstTCodings->pstrTransferExtTkn == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                               "pstTCodings->pstrTransferExtTkn = %p",
                               pstTCodings->pstrTransferExtTkn);
    // Name, parameters and weight follow in this order, each only if the one before succeeded:
    // "foo" with a=1 and the qvalue "0.5" gives "foo;a=1;q=0.5". Parameters written after the
    // weight would read as accept extensions.
    uint32_t ulRet = HTTP_ENC_ADD_TOKEN(pstEncodeState, pstAbnfMsg, pstTCodings->pstrTransferExtTkn,
                                       "[HTTP] Add transfer-extension failed when encoding TE "
                                       "header. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet == 0) ulRet = HttpEncodeTCodingsParams(pstEncodeState, pstAbnfMsg, pstTCodings);
    if (ulRet == 0 && pstTCodings->pstAcptParam != nullptr)
        ulRet = HttpEncodeAcceptParam(pstEncodeState, pstAbnfMsg, pstTCodings->pstAcptParam);
    return ulRet;
}

uint32_t HttpEncodeHdrTE(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                         const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstTE = static_cast<const HttpTEHdr *>(pvHdr);
    if (pstTE == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstTE = %p",
                               pstTE);
    // Comes before the array test, so a count of 0 is accepted even when ppstTCoding is null.
    if (pstTE->ulNoOfTCodings == 0) return 0;  // an empty value
    if (pstTE->ppstTCoding == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstTE->ppstTCoding = %p",
                               pstTE->ppstTCoding);
    // Passed to HttpEncodeItemList for the index that the failure log below prints; it plays no
    // part in the result.
    uint32_t ulAt = 0;
    const uint32_t ulRet = HttpEncodeItemList(pstEncodeState, pstAbnfMsg, pstTE->ulNoOfTCodings,
                                              pstTE->ppstTCoding, HttpEncodeTCodings,
                                              HttpEncodeAddSeparatorLWS, &ulAt);
    // The log only adds the header and the index; the code from the item writer is returned
    // unchanged.
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode t-coding failed when encoding TE header. FUNC: %s ExtInfo: "
                    "Ret=0x%X Index=%u",
                 ulRet, ulAt);
    return ulRet;
}

}  // extern "C"
