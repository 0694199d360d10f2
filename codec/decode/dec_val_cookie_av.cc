// Set-Cookie cookies and attributes, with the Version, CommentURL and Port readers that
// Set-Cookie2 calls as well.
#include "dec_val_cookie.h"

#include "diag.h"

// Turns one Set-Cookie cookie into a record through the same shared steps as Set-Cookie2, steered
// by its own kSteps and attribute table. The table refuses CommentURL, Discard and Port, so the
// CommentURL and Port readers defined here are not reached from its rows. Those readers and the
// Version reader consume what follows the attribute name, starting at optional white space, and
// report a missing character as kind 410. All of them move one cursor held in pstAbnfMsg, so each
// step relies on the one before having stopped exactly at the next character to read.
HTTP_SOURCE_FILE(95, HTTP_LOGMOD_CODEC)

#include "dec_val_cookie_steps.h"

namespace {

constexpr uint32_t kKindNoVersion = 430;  // no Version number

// These log texts differ from the Set-Cookie2 ones in small details of spacing and punctuation, so
// the two sets cannot be merged without changing log output. The first %s of each text is the
// function name, which the step names listed above them supply.
constexpr CookieSteps kSteps = {
    g_httpDecodeCookieAvCllbkFuncSt,
    HttpDecodeCookieAv,
    HttpDecodeCookieTypePath,
    HttpDecodeCookieAvValue,
    "HttpDecodeCookie",
    "HttpDecodeCookieAv",
    "HttpDecodeCookieAvValue",
    "[HTTP] Decode cookie failed. FUNC: %s, ExtInfo: Ret=0x%X",
    " [HTTP] Decode cookie-av failed when decoding cookie. FUNC: %s ExtInfo: Ret=0x%X",
    " [HTTP] Add cookie-av to cookielist fail. FUNC: %s  ExtInfo: Ret=0x%X NoOfEntity=%lu",
    "[HTTP] Get cookie-av token fail. FUNC: %s ",
    "[HTTP] Invalid cookie-av token. FUNC: %s. ",
    "[HTTP] Expect '=' failed when decoding cookie-av. FUNC:  %s ExtInfo: Ret=0x%X",
    "[HTTP] Decode value failed when decoding cookie-av. FUNC: %s ExtInfo: Ret=0x%X",
    {"HttpDecodeCookieTypePath",
     "[HTTP] Decode qstr fail when decoding cookie-av. FUNC: %s ExtInfo: Ret=0x%X",
     "[HTTP] Get path failed when decoding cookie-av. FUNC: %s ExtInfo:Ret=0x%X",
     "[HTTP] Create string for path failed. FUNC: %s ret:%lu"},
    "[HTTP] Decode CookieAv Version failed when decoding cookie-av. FUNC: %s ExtInfo: Ret=0x%X.",
};

// Skips LWS, then '=' (410 when missing), then LWS: the start of Version and CommentURL.
uint32_t ExpectAvEqual(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, const char *pcFunc) {
    // White space is skipped on both sides of '=', so "Version = 1" and "Version=1" leave the
    // cursor on the same digit.
    HttpDecodeSkipLWS(pstAbnfMsg);
    const uint32_t ulRet = ZorAbnfTryExactChr(pstAbnfMsg, '=');
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        // pcFunc makes the log name the reader that called, not this helper. The parser's own code
        // goes to the log only; callers get the HTTP code returned below.
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Expect '=' failed when decoding cookie-av. FUNC: %s ExtInfo: Ret=0x%X",
                    ulRet);
        return HTTP_ERR(kKindCookieNoChr);
    }
    HttpDecodeSkipLWS(pstAbnfMsg);
    return 0;
}

// '"' at the cursor (410 with the given text when missing).
uint32_t ExpectQuote(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, const char *pcText) {
    const uint32_t ulRet = ZorAbnfTryExactChr(pstAbnfMsg, '"');
    if (ulRet == ZOR_ABNF_OK) return 0;
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    // The function name is fixed because HttpDecodeCookieAvPort is the only caller; another caller
    // would be logged under that name. pcText must hold one %s and one %X, in that order.
    HTTP_LOG_AS(2, "HttpDecodeCookieAvPort", pcText, ulRet);
    return HTTP_ERR(kKindCookieNoChr);
}

}  // namespace

extern "C" {

// Set-Cookie looks names up in the same attribute group as Set-Cookie2, so ids it does not accept
// still need rows. Leaving one out would shift the later rows away from their ids.
constexpr HttpDecodeCookieAvCllbkFunc g_httpDecodeCookieAvCllbkFuncSt[HTTP_DEC_COOKIE_AV_ROWS] = {
    {HTTP_COOKIE_AV_NONE, HttpDecodeCookieAvTypeInvalid},
    {HTTP_COOKIE_AV_COMMENT, HttpDecodeCookieAvTypeComment},
    {HTTP_COOKIE_AV_DOMAIN, HttpDecodeCookieAvTypeDomain},
    {HTTP_COOKIE_AV_MAX_AGE, HttpDecodeCookieAvTypeMaxage},
    {HTTP_COOKIE_AV_PATH, HttpDecodeCookieAvTypePath},
    {HTTP_COOKIE_AV_SECURE, HttpDecodeCookieAvTypeSecure},
    {HTTP_COOKIE_AV_VERSION, HttpDecodeCookieAvTypeVersion},
    {HTTP_COOKIE_AV_COMMENT_URL, HttpDecodeCookieAvTypeCommentURL},
    {HTTP_COOKIE_AV_DISCARD, HttpDecodeCookieAvTypeDiscard},
    {HTTP_COOKIE_AV_PORT, HttpDecodeCookieAvTypePort},
    {HTTP_COOKIE_AV_BUTT, HttpDecodeCookieAvTypeInvalid},
};

static_assert(RowsById(g_httpDecodeCookieAvCllbkFuncSt), "row i holds attribute id i");
// With the end marker at 10 this is 11 == 10 + 1. A new kind moves the marker to 11 and stops the
// build until the row count becomes 12. A table still listing 11 rows then gets a zero-filled last
// row, whose id 0 does not match index 11, so the order check fails as well.
static_assert(HTTP_DEC_COOKIE_AV_ROWS == HTTP_COOKIE_AV_BUTT + 1, "one row past the last kind");

uint32_t HttpDecodeCookie(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                          HttpCookie **ppstCookie) {
    HTTP_TRACE();
    return DecodeCookieWith(pstDecodeInfo, pstAbnfMsg, ppstCookie, kSteps);
}

uint32_t HttpDecodeCookieAv(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    return DecodeCookieAvWith(pstDecodeInfo, pstAbnfMsg, pstCookieAv, kSteps);
}

uint32_t HttpDecodeCookieAvValue(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 uint32_t ulCookieAvId, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    return DecodeCookieAvValueWith(pstDecodeInfo, pstAbnfMsg, ulCookieAvId, pstCookieAv, kSteps);
}

uint32_t HttpDecodeCookieTypePath(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    return DecodeCookiePathValue(pstDecodeInfo, pstAbnfMsg, &pstCookieAv->unCookieAv.stValue,
                                 kSteps.stPath);
}

// ---- Readers Set-Cookie2 shares ----

uint32_t HttpDecodeCookieAvVersion(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   uint32_t *pulVersion) {
    HTTP_TRACE();
    const uint32_t ulRet = ExpectAvEqual(pstDecodeInfo, pstAbnfMsg, "HttpDecodeCookieAvVersion");
    if (ulRet != 0) return ulRet;
    // Digits must start right here: Version="1" stops at the quote and fails with kind 430, while
    // Version=1 stores 1.
    if (ZorAbnfGetUlDigit(pstAbnfMsg, pulVersion) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get version value failed. FUNC: %s ");
        return HTTP_ERR(kKindNoVersion);
    }
    return 0;
}

uint32_t HttpDecodeCookieAvCommentURL(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    uint32_t ulRet = ExpectAvEqual(pstDecodeInfo, pstAbnfMsg, "HttpDecodeCookieAvCommentURL");
    if (ulRet != 0) return ulRet;
    // The string is built through a local pointer, so pstCommentURL keeps its earlier value when
    // the quoted-string fails.
    HttpSmString *pstURL = nullptr;
    ulRet = HttpDecodeQStr(pstDecodeInfo, pstAbnfMsg, 0, &pstURL);
    if (ulRet != 0) {
        // Unlike the '=' step, this path records no error position; the Set-Cookie2 row that calls
        // this reader does so.
        HTTP_LOG(2, "[HTTP] Decode HTTP_URL fail when. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    pstCookieAv->unCookieAv.pstCommentURL = pstURL;
    return 0;
}

uint32_t HttpDecodeCookieAvPort(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDecodeSkipLWS(pstAbnfMsg);
    // A bare "Port" names the port of the request: no list.
    if (!HttpDecodeTryChr(pstAbnfMsg, '=')) return 0;
    uint32_t ulRet = ExpectQuote(pstDecodeInfo, pstAbnfMsg,
                                 "[HTTP] Expect '\"' before portlist failed when decoding "
                                 "Set-Cookie-av2. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    // For Port="80,8080" the opening quote is already consumed; the list takes 80 and 8080 and
    // must stop at the closing quote, which is checked next.
    ulRet = HttpDecodePortList(pstDecodeInfo, pstAbnfMsg, &pstCookieAv->unCookieAv.stPortList);
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2,
                 "[HTTP] Decode portlist failed when decoding Set-Cookie-av2. FUNC: %s ExtInfo: "
                 "Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    // The list is already stored when this check runs, so Port="80,8080 without its closing quote
    // returns 410 with stPortList filled. Callers must go by the return code, not by the list.
    return ExpectQuote(pstDecodeInfo, pstAbnfMsg,
                       "[HTTP] Expect '\"' after portlist failed when decoding Set-Cookie-av2. "
                       "FUNC: %s ExtInfo: Ret=0x%X");
}

// ---- Set-Cookie rows ----

uint32_t HttpDecodeCookieAvTypeInvalid(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *, HttpCookieAv *) {
    HTTP_TRACE();
    return HTTP_ERR(kKindCookieRefused);
}

// These rows share one macro with their Set-Cookie2 counterparts, so a change to it affects both
// headers.
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAvTypeComment)
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAvTypeDomain)
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAvTypeMaxage)
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAvTypePath)

uint32_t HttpDecodeCookieAvTypeSecure(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *, HttpCookieAv *) {
    HTTP_TRACE();
    // Returns success with the cursor and record unchanged; whatever follows the name is left for
    // the caller.
    return 0;
}

uint32_t HttpDecodeCookieAvTypeVersion(uint32_t, HttpDecodeInfo *pstDecodeInfo,
                                       ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    // kSteps supplies the Set-Cookie wording of the failure log, which is why the two headers keep
    // separate Version rows over one reader.
    return CookieVersionRow(pstDecodeInfo, pstAbnfMsg, pstCookieAv, kSteps, __func__);
}

// CommentURL, Discard and Port belong to Set-Cookie2 only.
uint32_t HttpDecodeCookieAvTypeCommentURL(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *,
                                          HttpCookieAv *) {
    HTTP_TRACE();
    // The name is known to the attribute group, so it is refused here, at its row, and not as an
    // unknown token. The value after it is never read.
    return HTTP_ERR(kKindCookieRefused);
}

uint32_t HttpDecodeCookieAvTypeDiscard(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *, HttpCookieAv *) {
    HTTP_TRACE();
    return HTTP_ERR(kKindCookieRefused);
}

uint32_t HttpDecodeCookieAvTypePort(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *, HttpCookieAv *) {
    HTTP_TRACE();
    // HttpDecodeCookieAvPort is deliberately not called: despite its name, that reader serves the
    // Set-Cookie2 row.
    return HTTP_ERR(kKindCookieRefused);
}

}  // extern "C"
