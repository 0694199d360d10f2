// Value writers of Cookie, Set-Cookie and Set-Cookie2.
#include "enc_val_cookie.h"

#include "enc_value_common.h"
#include "diag.h"

// Builds cookie field values by appending names, separators and values in order, with two routes
// to the same text. The quick route places a separator, name and plain value in one reservation;
// when it reports false, the code writes the same pieces one at a time, which also handles quoted
// values and reports errors. Cookie starts with the version and goes on to its cookie-values,
// while both Set-Cookie headers run a list of cookies, each followed by its attributes. A nonzero
// code stops the work and is returned upwards, and text appended by earlier steps is not taken
// back here.
HTTP_SOURCE_FILE(85, HTTP_LOGMOD_CODEC)

namespace {

// The attribute name of an id of the cookie attribute table, appended as the table spells it;
// a failed append is reported at the caller's site.
uint32_t AddAvName(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint32_t ulAvId,
                   const char *pcFailFmt, const HttpEncodeSite &stSite) {
    const HttpTknRow *pstRow = HttpCodecGetTknRow(HTTP_TKN_GRP_COOKIE_AV, ulAvId);
    // An id without a table row stops here, before any part of the name is appended. The log and
    // the error both use stSite, so they point to the caller and not to this helper.
    if (pstRow == nullptr) {
        HttpEncodeLogAt(stSite, "[HTTP] Invalid cookie av. FUNC: %s ,enCookieAv = %d",
                        static_cast<int>(ulAvId));
        return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
    }
    return HttpEncodeAddRunFast(pstEncodeState, pstAbnfMsg, pstRow->pcTknStr, pstRow->ulTknLen,
                              HTTP_ENC_KIND_ADD_STR, pcFailFmt, stSite);
}

// ";" "$" name "=" value: a path or domain part of a cookie-value.
uint32_t AddDollarPart(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint32_t ulAvId,
                       const HttpValue *pstValue, const char *const apcFailFmt[4],
                       const HttpEncodeSite &stSite) {
    // The four messages in apcFailFmt must stand in the order of the pieces: semicolon, dollar
    // sign, name, equals sign. The value has no entry, because its failure is only returned from
    // here. A domain value of d gives ";$Domain=d".
    uint32_t ulRet = HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, ';', HTTP_ENC_KIND_ADD_CHR,
                                        apcFailFmt[0], stSite);
    if (ulRet == 0)
        ulRet = HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, '$', HTTP_ENC_KIND_ADD_CHR,
                                   apcFailFmt[1], stSite);
    if (ulRet == 0) ulRet = AddAvName(pstEncodeState, pstAbnfMsg, ulAvId, apcFailFmt[2], stSite);
    if (ulRet == 0)
        ulRet = HttpEncodeAddChrFast(pstEncodeState, pstAbnfMsg, '=', HTTP_ENC_KIND_ADD_CHR,
                                   apcFailFmt[3], stSite);
    if (ulRet == 0) ulRet = HttpEncodeValue(pstEncodeState, pstAbnfMsg, pstValue);
    return ulRet;
}

// ";" between the cookie-values of a Cookie value: no blank.
uint32_t AddCookieValueSep(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    return HTTP_ENC_ADD_CHR(
        pstEncodeState, pstAbnfMsg, ';',
        "[HTTP] Add ';' for seperating cookie-value(s) failed. FUNC: %s ExtInfo: Ret=0x%X");
}

// One port of a Port attribute, in decimal.
uint32_t AddPort(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, uint32_t ulPort) {
    return HTTP_ENC_ADD_NUM(
        pstEncodeState, pstAbnfMsg, ulPort,
        "[HTTP] Add port failed when encoding cookie av port. FUNC: %s ExtInfo: Ret=0x%X");
}

// ";" and a cookie-value after the first: with a name-value of its own alone (no $Path, no
// $Domain) the ";" and the name-value in one reservation, else the separator and the writer.
uint32_t AddSepAndCookieValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const HttpCookieValue *pstCookieValue) {
    // The null test has to come first, since the later operands read the record. The placing call
    // comes last because it is the one that writes: it may run only once both optional parts are
    // known to be absent, or they would be lost. The expected value of 1 is a hint for branch
    // layout and changes no result.
    if (__builtin_expect(pstCookieValue != nullptr && pstCookieValue->pstPathValue == nullptr &&
                             pstCookieValue->pstDominValue == nullptr &&
                             HttpEncodePlaceNameValue(pstAbnfMsg, &pstCookieValue->stNameValue, ";", 1),
                         1))
        return 0;
    // Reached when the quick route placed nothing, so the separator is not doubled. A null
    // cookie-value also comes this way and is refused by HttpEncodeCookieValue after the semicolon
    // has been appended.
    const uint32_t ulRet = AddCookieValueSep(pstEncodeState, pstAbnfMsg);
    if (ulRet != 0) return ulRet;
    return HttpEncodeCookieValue(pstEncodeState, pstAbnfMsg, pstCookieValue);
}

// "$Version=" value ";" in one reservation where the value is an item; false: nothing counts.
bool PlaceCookieVersion(ZorAbnfMsg *pstAbnfMsg, const HttpCookieVersion *pstVersion) {
    // A null version is folded into a null value, so a single test below covers both.
    const HttpValue *pstValue = pstVersion != nullptr ? pstVersion->pstValue : nullptr;
    const HttpTknRow *pstRow = HttpCodecFindTknRow(HTTP_TKN_GRP_COOKIE_AV, HTTP_COOKIE_AV_VERSION);
    // A quoted string cannot be copied as it stands, since it needs its quotes, so it is left to
    // the step-by-step writer. So are a missing value and a missing table row, which need an error
    // report that this function does not give.
    if (pstValue == nullptr || pstValue->pstrValue == nullptr ||
        pstValue->enValueType == HTTP_VALUE_TYPE_QUOTED_STRING || pstRow == nullptr)
        return false;
    // Only the version text is marked as an item; the other pieces are literals or table text. For
    // version text 1 the pieces join to "$Version=1;", which is 1 + 7 + 1 + 1 + 1 = 11 characters.
    const HttpEncodePiece astPiece[5] = {
        {"$", 1, HTTP_ENC_PIECE_FIXED},
        {pstRow->pcTknStr, pstRow->ulTknLen, HTTP_ENC_PIECE_FIXED},
        {"=", 1, HTTP_ENC_PIECE_FIXED},
        {pstValue->pstrValue->pucData, pstValue->pstrValue->ulLength, HTTP_ENC_PIECE_ITEM},
        {";", 1, HTTP_ENC_PIECE_FIXED}};
    return HttpEncodePlacePieces(pstAbnfMsg, astPiece);
}

// ";" and an attribute in one reservation: a name alone (Secure, Discard), or a name "=" and an
// item value (Comment, Domain, Max-Age, Path). false: nothing counts, the attribute is written
// step by step (every other kind, or a value to quote or refuse).
bool PlaceSepAndCookieAv(ZorAbnfMsg *pstAbnfMsg, const HttpCookieAv *pstCookieAv) {
    // False here does not accept the null attribute; HttpEncodeCookie goes on to
    // HttpEncodeCookieAv, which refuses it with a log entry.
    if (pstCookieAv == nullptr) return false;
    const uint32_t enAv = pstCookieAv->enCookieAv;
    // The kind is checked against the table's range before the lookup. A kind outside it gives a
    // null row and so false, and the step-by-step route then reports it.
    const HttpTknRow *pstRow = (enAv >= HTTP_COOKIE_AV_COMMENT && enAv <= HTTP_COOKIE_AV_PORT)
                                   ? HttpCodecFindTknRow(HTTP_TKN_GRP_COOKIE_AV, enAv)
                                   : nullptr;
    if (pstRow == nullptr) return false;
    const HttpEncodePiece stName = {pstRow->pcTknStr, pstRow->ulTknLen, HTTP_ENC_PIECE_FIXED};
    // These two kinds have no value, so the null item stands for a name without an equals sign,
    // such as ";Secure". The union is not touched for them.
    if (enAv == HTTP_COOKIE_AV_SECURE || enAv == HTTP_COOKIE_AV_DISCARD)
        return HttpEncodePlaceNameItem(pstAbnfMsg, ";", 1, stName, nullptr);
    // Binding the reference reads nothing yet. stValue is the union member in use only for the
    // four kinds tested next.
    const HttpValue &stValue = pstCookieAv->unCookieAv.stValue;
    // The order of the operands matters: the kind tests come before the fields of stValue are
    // read, because for Version, CommentURL and Port the union holds a different member and those
    // bytes would be taken for a value. These kinds return false and are written step by step.
    if ((enAv != HTTP_COOKIE_AV_COMMENT && enAv != HTTP_COOKIE_AV_DOMAIN &&
         enAv != HTTP_COOKIE_AV_MAX_AGE && enAv != HTTP_COOKIE_AV_PATH) ||
        stValue.pstrValue == nullptr || stValue.enValueType == HTTP_VALUE_TYPE_QUOTED_STRING)
        return false;
    // A Max-Age whose stored text is 3600 gives ";Max-Age=3600", semicolon included, so the caller
    // must not add its own.
    return HttpEncodePlaceNameItem(pstAbnfMsg, ";", 1, stName, stValue.pstrValue);
}

}  // namespace

extern "C" {

// The quick route writes the whole of "$Version=1;" or nothing. The steps after it produce the
// same text piece by piece, so a change to the format has to be made both here and in
// PlaceCookieVersion.
uint32_t HttpEncodeHdrCookieVersion(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const HttpCookieVersion *pstVersion) {
    HTTP_TRACE();
    if (__builtin_expect(PlaceCookieVersion(pstAbnfMsg, pstVersion), 1)) return 0;
    uint32_t ulRet = HTTP_ENC_ADD_CHR(
        pstEncodeState, pstAbnfMsg, '$',
        "[HTTP] Add '$' before version failed when encoding cookie. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet == 0)
        ulRet = AddAvName(pstEncodeState, pstAbnfMsg, HTTP_COOKIE_AV_VERSION,
                          "[HTTP] Add Version failed when encoding cookie. FUNC: %s ExtInfo: Ret=0x%X",
                          HTTP_ENC_SITE());
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(
            pstEncodeState, pstAbnfMsg, '=',
            "[HTTP] Add '=' after version failed when encoding cookie. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    // A null version is passed on as a null value, leaving the decision to the shared value
    // writer. By then the dollar sign, the name and the equals sign have been appended.
    ulRet = HttpEncodeValue(pstEncodeState, pstAbnfMsg,
                            pstVersion != nullptr ? pstVersion->pstValue : nullptr);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode version value failed when encoding cookie. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    // This semicolon also separates the version from the first cookie-value, which is why
    // HttpEncodeHdrCookie adds no separator before index 0.
    return HTTP_ENC_ADD_CHR(
        pstEncodeState, pstAbnfMsg, ';',
        "[HTTP] Add ';' after version failed when encoding cookie. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpEncodeCookiePathValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpValue *pstPath) {
    HTTP_TRACE();
    // Entries follow the order in which AddDollarPart appends its pieces; swapping two would only
    // make the log name the wrong step.
    static constexpr const char *kFail[4] = {
        "[HTTP] Add ';' before path failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add '$' before path failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add Path failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add '=' after path failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X"};
    // HTTP_ENC_SITE() is evaluated here and handed down, so failures in the shared helper are
    // reported as coming from the path writer and not from AddDollarPart.
    return AddDollarPart(pstEncodeState, pstAbnfMsg, HTTP_COOKIE_AV_PATH, pstPath, kFail,
                         HTTP_ENC_SITE());
}

uint32_t HttpEncodeCookieDomainValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                     const HttpValue *pstDomain) {
    HTTP_TRACE();
    // Same order as in the path writer: semicolon, dollar sign, name, equals sign.
    static constexpr const char *kFail[4] = {
        "[HTTP] Add ';' before domain failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add '$' before domain failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add Domain failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Add '=' after domain failed when encoding cookie-value. FUNC: %s ExtInfo: Ret=0x%X"};
    return AddDollarPart(pstEncodeState, pstAbnfMsg, HTTP_COOKIE_AV_DOMAIN, pstDomain, kFail,
                         HTTP_ENC_SITE());
}

// Writes the name-value and then the optional parts, path before domain. Name a, value b, path p
// and domain d give "a=b;$Path=p;$Domain=d". It adds no separator in front, so the caller has to
// place one between cookie-values.
uint32_t HttpEncodeCookieValue(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               const HttpCookieValue *pstCookieValue) {
    HTTP_TRACE();
    if (pstCookieValue == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstCookieValue = %p",
                               pstCookieValue);
    uint32_t ulRet = HttpEncodeNameValue(pstEncodeState, pstAbnfMsg, &pstCookieValue->stNameValue);
    // A null pointer means that the part is not present, and it is skipped without error. The same
    // holds for the domain below.
    if (ulRet == 0 && pstCookieValue->pstPathValue != nullptr)
        ulRet = HttpEncodeCookiePathValue(pstEncodeState, pstAbnfMsg, pstCookieValue->pstPathValue);
    if (ulRet == 0 && pstCookieValue->pstDominValue != nullptr)
        ulRet = HttpEncodeCookieDomainValue(pstEncodeState, pstAbnfMsg,
                                            pstCookieValue->pstDominValue);
    // The failing step's code is logged here and returned unchanged, so the caller sees the
    // original error.
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Encode cookie-value failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
    return ulRet;
}

uint32_t HttpEncodeHdrCookie(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstHdrCookie = static_cast<const HttpHdrCookie *>(pvHdr);
    // Count and array are read through null-safe expressions, so a null record ends in the same
    // refusal as an empty one and the log below can print both values.
    const uint32_t ulCount = (pstHdrCookie != nullptr) ? pstHdrCookie->ulNoOfCookieValue : 0u;
    HttpCookieValue *const *ppstItems =
        (pstHdrCookie != nullptr) ? pstHdrCookie->ppstCookieValue : nullptr;
    // A version without cookies is never written.
    if (ulCount == 0 || ppstItems == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstHdrCookie->ulNoOfCookieValue = %u, "
                 "pstHdrCookie->ppstCookieValue = %p",
                 ulCount, static_cast<const void *>(ppstItems));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // The record cannot be null here, because a null record gave a count of 0 and was refused
    // above.
    uint32_t ulRet =
        HttpEncodeHdrCookieVersion(pstEncodeState, pstAbnfMsg, &pstHdrCookie->stCookieVersion);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode cookie version failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    for (uint32_t i = 0; i < ulCount; ++i) {
        // The first item follows the semicolon that ends the version; later ones bring their own.
        // Version 1 with cookies a=1 and b=2 gives "$Version=1;a=1;b=2".
        ulRet = (i == 0) ? HttpEncodeCookieValue(pstEncodeState, pstAbnfMsg, ppstItems[0])
                         : AddSepAndCookieValue(pstEncodeState, pstAbnfMsg, ppstItems[i]);
        // Stops at the first failing cookie-value and logs its index, counted from 0; the ones
        // before it stay in the message.
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Encode cookie-value failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u",
                     ulRet, i);
            return ulRet;
        }
    }
    return 0;
}

// Expects a non-null attribute of one of the four kinds whose union member is stValue, as the
// switch in HttpEncodeCookieAv ensures. The name has already been written, so this adds only the
// equals sign and the value.
uint32_t HttpEncodeCookieAvCommentDomainMaxagePath(HttpEncodeState *pstEncodeState,
                                                   ZorAbnfMsg *pstAbnfMsg,
                                                   const HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    const uint32_t ulRet = HTTP_ENC_ADD_CHR(
        pstEncodeState, pstAbnfMsg, '=',
        "[HTTP] Add '=' failed when encoding cookie av. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HttpEncodeValue(pstEncodeState, pstAbnfMsg, &pstCookieAv->unCookieAv.stValue);
}

// Reads the number ulVersion from the union, unlike the $Version of a Cookie header, which is held
// as text. Calling it for another kind would print the bytes of a different member.
uint32_t HttpEncodeCookieAvVersion(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    uint32_t ulRet = HTTP_ENC_ADD_CHR(
        pstEncodeState, pstAbnfMsg, '=',
        "[HTTP] Add '=' failed when encoding cookie av version. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HTTP_ENC_ADD_NUM(
        pstEncodeState, pstAbnfMsg, pstCookieAv->unCookieAv.ulVersion,
        "[HTTP] Add version failed when encoding cookie av. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpEncodeCookieAvCommentUrl(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const HttpCookieAv *pstCookieAv2) {
    HTTP_TRACE();
    const HttpSmString *pstUrl = pstCookieAv2->unCookieAv.pstCommentURL;
    // An empty URL, as the decoder reads CommentURL="", is written as it was read.
    if (pstUrl == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                               "pstCookieAv2->unCookieAv.pstCommentURL = %p",
                               pstUrl);
    const uint32_t ulRet = HTTP_ENC_ADD_CHR(
        pstEncodeState, pstAbnfMsg, '=',
        "[HTTP] Add '=' failed when encoding cookie av CommentURL. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    // The URL goes through the quoting writer whatever it contains, since this kind stores a bare
    // string with no value type that could ask for quotes.
    return HttpEncodeQuotedString(pstEncodeState, pstAbnfMsg, pstUrl, HTTP_ENC_KIND_ADD_QUOTED);
}

// Writes the part after the name. Ports 80 and 8080 give the text ="80, 8080" with the quotes
// around the whole list, not around the single ports. No ports is a valid case that writes
// nothing.
uint32_t HttpEncodeCookieAvPort(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpCookieAv *pstCookieAv2) {
    HTTP_TRACE();
    const HttpPortList &stPorts = pstCookieAv2->unCookieAv.stPortList;
    if (stPorts.ulNoOfPort == 0) return 0;  // a bare "Port"
    // Checked after the count, so a null array is an error only when ports are announced.
    if (stPorts.pulPort == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                               "pstCookieAv2->unCookieAv.stPortList.pulPort = %p",
                               stPorts.pulPort);
    uint32_t ulRet = HTTP_ENC_ADD_CHR(
        pstEncodeState, pstAbnfMsg, '=',
        "[HTTP] Add '=' failed when encoding cookie av port. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(
            pstEncodeState, pstAbnfMsg, '"',
            "[HTTP] Add '\"' before ports failed when encoding cookie av port. FUNC: %s ExtInfo: Ret=0x%X");
    // ulRet is part of the loop condition, so a failed equals sign, opening quote, separator or
    // port ends the loop, and the closing quote is then skipped as well.
    for (uint32_t i = 0; ulRet == 0 && i < stPorts.ulNoOfPort; ++i) {
        // The separator goes before a port from the second one on, which leaves none after the
        // last.
        if (i != 0) ulRet = HttpEncodeAddSeparatorLWS(pstEncodeState, pstAbnfMsg);
        if (ulRet == 0) ulRet = AddPort(pstEncodeState, pstAbnfMsg, stPorts.pulPort[i]);
    }
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(
            pstEncodeState, pstAbnfMsg, '"',
            "[HTTP] Add '\"' after ports failed when encoding cookie av port. FUNC: %s ExtInfo: Ret=0x%X");
    return ulRet;
}

// Writes the name and then the value part that belongs to the kind, without the leading semicolon,
// which HttpEncodeCookie adds. Its null and range checks are what the value writers rely on, as
// they read the union without checking the kind themselves.
uint32_t HttpEncodeCookieAv(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    if (pstCookieAv == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstCookieAv = %p",
                               pstCookieAv);
    const uint32_t enAv = pstCookieAv->enCookieAv;
    // Comment and Port are the lowest and highest kinds accepted. The check comes before the name
    // is looked up, so an unknown kind adds nothing to the message.
    if (enAv < HTTP_COOKIE_AV_COMMENT || enAv > HTTP_COOKIE_AV_PORT) {
        HTTP_LOG(2, "[HTTP] Invalid cookie av. FUNC: %s ,enCookieAv = %d", static_cast<int>(enAv));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    uint32_t ulRet = AddAvName(pstEncodeState, pstAbnfMsg, enAv,
                               "[HTTP] Add cookie av name failed. FUNC: %s ExtInfo: Ret=0x%X",
                               HTTP_ENC_SITE());
    if (ulRet != 0) return ulRet;
    switch (enAv) {
        // These kinds share one writer because they keep their value in the same union member,
        // Max-Age included, which is held as text and not as a number.
        case HTTP_COOKIE_AV_COMMENT:
        case HTTP_COOKIE_AV_DOMAIN:
        case HTTP_COOKIE_AV_MAX_AGE:
        case HTTP_COOKIE_AV_PATH:
            return HttpEncodeCookieAvCommentDomainMaxagePath(pstEncodeState, pstAbnfMsg,
                                                             pstCookieAv);
        case HTTP_COOKIE_AV_VERSION:
            return HttpEncodeCookieAvVersion(pstEncodeState, pstAbnfMsg, pstCookieAv);
        case HTTP_COOKIE_AV_COMMENT_URL:
            return HttpEncodeCookieAvCommentUrl(pstEncodeState, pstAbnfMsg, pstCookieAv);
        case HTTP_COOKIE_AV_PORT:
            ulRet = HttpEncodeCookieAvPort(pstEncodeState, pstAbnfMsg, pstCookieAv);
            if (ulRet == 0) return 0;
            // The port list reports at the attribute, with the kind of what failed in it.
            HTTP_LOG(2, "[HTTP] Encode cookie av port failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ERR_KIND(ulRet));
        default:  // Secure, Discard: the name alone
            return 0;
    }
}

// Name a with value b, a Path of p and Secure gives "a=b;Path=p;Secure". Attributes come out in
// the order of the array, and repeated kinds are not filtered.
uint32_t HttpEncodeCookie(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpCookie *pstCookie) {
    HTTP_TRACE();
    uint32_t ulRet = HttpEncodeNameValue(pstEncodeState, pstAbnfMsg,
                                         pstCookie != nullptr ? &pstCookie->stNameValue : nullptr);
    // ulRet has to be tested first. For a null cookie the name-value writer is given null, and the
    // count may be read only once that writer has returned 0. A cookie without attributes is
    // complete at this point.
    if (ulRet != 0 || pstCookie->ulNoOfCookieAv == 0) return ulRet;
    // A null array is refused only when the count says there are attributes; the name-value is in
    // the message by then.
    if (pstCookie->ppstCookieAv == nullptr)
        return HTTP_ENC_REFUSE(
            pstEncodeState,
            "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstCookie->ppstCookieAv = %p",
            pstCookie->ppstCookieAv);
    for (uint32_t i = 0; i < pstCookie->ulNoOfCookieAv; ++i) {
        // When the quick route succeeds, it has written the semicolon as well, so the rest of the
        // loop body must be skipped or the attribute would appear twice.
        if (__builtin_expect(PlaceSepAndCookieAv(pstAbnfMsg, pstCookie->ppstCookieAv[i]), 1)) continue;
        // The step-by-step route covers Version, CommentURL and Port, quoted values, and
        // attributes to be refused. The semicolon goes in before the attribute is checked, so a
        // refused one leaves it in the message.
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ';',
                                 "[HTTP] Add ';' before cookie av failed. FUNC: %s ExtInfo: Ret=0x%X");
        if (ulRet == 0) ulRet = HttpEncodeCookieAv(pstEncodeState, pstAbnfMsg, pstCookie->ppstCookieAv[i]);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Encode cookie av failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", ulRet,
                     i);
            return ulRet;
        }
    }
    return 0;
}

uint32_t HttpEncodeHdrSetCookie(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstSetCookie = static_cast<const HttpSetCookie *>(pvHdr);
    // The two messages serve an empty or missing list and a failing cookie; the separator writer
    // is the one that also joins the ports of a Port attribute.
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstSetCookie->ulNoOfCookie = %u, "
        "pstSetCookie->ppstCookieList = %p",
        "[HTTP] Encode cookie failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    // A null record is passed as a count of 0 and a null array, so it meets the same check as an
    // empty list. HttpEncodeCookie is called back for the cookies in the list.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstSetCookie != nullptr ? pstSetCookie->ulNoOfCookie : 0u,
                          pstSetCookie != nullptr ? pstSetCookie->ppstCookieList : nullptr,
                          HttpEncodeCookie, kList, HTTP_ENC_SITE());
}

// Takes the same HttpSetCookie record as Set-Cookie. Any change to HttpEncodeHdrSetCookie changes
// this header too, and failures inside it are logged under that method's site.
uint32_t HttpEncodeHdrSetCookie2(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 const void *pvHdr) {
    HTTP_TRACE();
    return HttpEncodeHdrSetCookie(pstEncodeState, pstAbnfMsg, pvHdr);
}

}  // extern "C"
