// Set-Cookie2 cookies and attributes: all nine attributes of the cookie attribute group.
#include "dec_val_cookie.h"

#include "diag.h"

// Turns one Set-Cookie2 cookie into a record by handing kSteps, a table of functions and log
// texts, to step functions shared with Set-Cookie. Control goes back and forth: HttpDecodeCookie2
// enters the shared code, which reaches the attribute, value and path functions here through the
// pointers in kSteps. An attribute name becomes an id, the id picks a row of
// g_httpDecodeCookieAv2CllbkFuncSt, and that row reads whatever follows the name into unCookieAv.
// Version, CommentURL and Port have their syntax read by functions that live with the Set-Cookie
// code, while the rows here add the error position or log text.
HTTP_SOURCE_FILE(94, HTTP_LOGMOD_CODEC)

#include "dec_val_cookie_steps.h"

namespace {

// The initializers are positional, so their order must match the fields of CookieSteps. Many
// neighbours are plain strings, and swapping two of them still compiles but logs the wrong text or
// misreads the arguments, since one text takes an extra %lu count and two take no code at all. The
// table named first is defined further down; its extern declaration in the header is enough to
// take its address here.
constexpr CookieSteps kSteps = {
    g_httpDecodeCookieAv2CllbkFuncSt,
    HttpDecodeCookieAv2,
    HttpDecodeCookieAv2ValueSetCharSetPath,
    HttpDecodeCookieAv2Value,
    "HttpDecodeCookie2",
    "HttpDecodeCookieAv2",
    "HttpDecodeCookieAv2Value",
    "[HTTP] Decode cookie failed.  FUNC: %s ExtInfo: Ret=0x%X",
    "[HTTP] Decode cookie-av failed when decoding cookie. FUNC: %s ExtInfo: Ret=0x%X",
    "[HTTP] Add cookie-av to cookielist fail. FUNC: %s ExtInfo: Ret=0x%X NoOfEntity=%lu",
    "[HTTP] Get cookie-av token fail.  FUNC: %s ",
    "[HTTP] Invalid cookie-av token. FUNC: %s ",
    "[HTTP] Expect '=' failed when decoding cookie-av. FUNC: %s ExtInfo: Ret=0x%X.",
    "[HTTP] Decode value failed when decoding cookie-av. FUNC:  %s ExtInfo: Ret=0x%X.",
    {"HttpDecodeCookieAv2ValueSetCharSetPath",
     "[HTTP] Decode qstr fail when decoding cookie-av. FUNC: %s ExtInfo: Ret=0x%X.",
     "[HTTP] Get path failed when decoding cookie-av. FUNC: %s ExtInfo:Ret=0x%X.",
     "[HTTP] Create string for path failed. FUNC: %s ret:%lu."},
    "[HTTP] Decode CookieAv Version failed when decoding cookie-av. FUNC: %s ExtInfo: Ret=0x%X",
};

}  // namespace

extern "C" {

// The earlier extern declaration gives this constexpr array external linkage; a constexpr variable
// without it would be private to its source file. constexpr also lets the row order be checked at
// compile time. The first and last rows refuse, so the ids at both ends of the range still have a
// function to call.
constexpr HttpDecodeCookieAvCllbkFunc g_httpDecodeCookieAv2CllbkFuncSt[HTTP_DEC_COOKIE_AV_ROWS] = {
    {HTTP_COOKIE_AV_NONE, HttpDecodeCookieAv2TypeInvalid},
    {HTTP_COOKIE_AV_COMMENT, HttpDecodeCookieAv2TypeComment},
    {HTTP_COOKIE_AV_DOMAIN, HttpDecodeCookieAv2TypeDomain},
    {HTTP_COOKIE_AV_MAX_AGE, HttpDecodeCookieAv2TypeMaxage},
    {HTTP_COOKIE_AV_PATH, HttpDecodeCookieAv2TypePath},
    {HTTP_COOKIE_AV_SECURE, HttpDecodeCookieAv2TypeSecure},
    {HTTP_COOKIE_AV_VERSION, HttpDecodeCookieAv2TypeVersion},
    {HTTP_COOKIE_AV_COMMENT_URL, HttpDecodeCookieAv2TypeCommentURL},
    {HTTP_COOKIE_AV_DISCARD, HttpDecodeCookieAv2TypeDiscard},
    {HTTP_COOKIE_AV_PORT, HttpDecodeCookieAv2TypePort},
    {HTTP_COOKIE_AV_BUTT, HttpDecodeCookieAv2TypeInvalid},
};

static_assert(RowsById(g_httpDecodeCookieAv2CllbkFuncSt), "row i holds attribute id i");

uint32_t HttpDecodeCookie2(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                           HttpCookie **ppstCookie) {
    HTTP_TRACE();
    return DecodeCookieWith(pstDecodeInfo, pstAbnfMsg, ppstCookie, kSteps);
}

uint32_t HttpDecodeCookieAv2(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    return DecodeCookieAvWith(pstDecodeInfo, pstAbnfMsg, pstCookieAv, kSteps);
}

uint32_t HttpDecodeCookieAv2Value(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  uint32_t ulCookieAvId, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    return DecodeCookieAvValueWith(pstDecodeInfo, pstAbnfMsg, ulCookieAvId, pstCookieAv, kSteps);
}

uint32_t HttpDecodeCookieAv2ValueSetCharSetPath(HttpDecodeInfo *pstDecodeInfo,
                                                ZorAbnfMsg *pstAbnfMsg,
                                                HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    // A path lands in stValue, the same member that takes Comment, Domain and Max-Age text, so the
    // stored kind is what tells a reader how to interpret it.
    return DecodeCookiePathValue(pstDecodeInfo, pstAbnfMsg, &pstCookieAv->unCookieAv.stValue,
                                 kSteps.stPath);
}

// ---- Set-Cookie2 rows ----

uint32_t HttpDecodeCookieAv2TypeInvalid(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *,
                                        HttpCookieAv *) {
    HTTP_TRACE();
    // Refuses without moving the cursor or touching the attribute record; the non-zero code is the
    // only result.
    return HTTP_ERR(kKindCookieRefused);
}

// The macro defines four rows that differ only in name, because each of these attributes is '='
// plus text. Max-Age is one of them, so its digits are not turned into a number here.
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAv2TypeComment)
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAv2TypeDomain)
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAv2TypeMaxage)
HTTP_DEC_COOKIE_VALUE_ROW(HttpDecodeCookieAv2TypePath)

uint32_t HttpDecodeCookieAv2TypeSecure(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *,
                                       HttpCookieAv *) {
    HTTP_TRACE();
    // A flag carries no data: success alone tells the caller to store the kind. Nothing is
    // consumed, so for "Secure; Path=/" the cursor still stands right after "Secure".
    return 0;
}

uint32_t HttpDecodeCookieAv2TypeVersion(uint32_t, HttpDecodeInfo *pstDecodeInfo,
                                        ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    // __func__ is passed in so that the log names this row; taken inside the shared helper it
    // would name the helper.
    return CookieVersionRow(pstDecodeInfo, pstAbnfMsg, pstCookieAv, kSteps, __func__);
}

uint32_t HttpDecodeCookieAv2TypeCommentURL(uint32_t ulCookieAvId, HttpDecodeInfo *pstDecodeInfo,
                                           ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpDecodeCookieAvCommentURL(pstDecodeInfo, pstAbnfMsg, pstCookieAv);
    if (ulRet != 0) {
        // The position is recorded here because the reader sets it only for a missing '=', not
        // when its quoted-string fails.
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2,
                 "[HTTP] Decode CookieAv CommentURL failed when decoding cookie-av. FUNC: %s "
                 "ExtInfo: ulTknType=%d, Ret=0x%X",
                 static_cast<int>(ulCookieAvId), ulRet);
    }
    return ulRet;
}

uint32_t HttpDecodeCookieAv2TypeDiscard(uint32_t, HttpDecodeInfo *, ZorAbnfMsg *,
                                        HttpCookieAv *) {
    HTTP_TRACE();
    return 0;
}

uint32_t HttpDecodeCookieAv2TypePort(uint32_t, HttpDecodeInfo *pstDecodeInfo,
                                     ZorAbnfMsg *pstAbnfMsg, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    // Success covers two cases: a list was stored, or no '=' followed and stPortList was left
    // untouched. An empty list therefore depends on the record being cleared before this row runs.
    const uint32_t ulRet = HttpDecodeCookieAvPort(pstDecodeInfo, pstAbnfMsg, pstCookieAv);
    if (ulRet != 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Decode CookieAv Port failed when decoding cookie-av. FUNC: %s ExtInfo: "
                    "Ret=0x%X",
                 ulRet);
    }
    return ulRet;
}

}  // extern "C"
