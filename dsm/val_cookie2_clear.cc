// Set-Cookie2 clears: the value, its cookies and the attribute clear rows, indexed by the kind.
#include <iterator>

#include "dsm_internal.h"
#include "values_cookie.h"
#include "diag.h"

// Releases what a Set-Cookie2 value owns, from the outside in. The clear for the whole value is
// given the clear for one cookie, and that one is given the table whose row for an attribute's
// kind releases the active union member. The kind must therefore still be intact when an attribute
// is cleared.
HTTP_SOURCE_FILE(117, HTTP_LOGMOD_DSM)

extern "C" {

void HttpDsmClearSetCookie2(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    // The body is shared with Set-Cookie; the function passed in is what leads to the Set-Cookie2
    // attribute rows.
    HTTP_DSM_CLEAR_SET_COOKIE_BODY(pstMemCp, pvValue, HttpDsmClearCookie2);
}

void HttpDsmClearCookie2(HttpMemCp *pstMemCp, HttpCookie *pstCookie) {
    HTTP_TRACE();
    HTTP_DSM_CLEAR_COOKIE_BODY(pstMemCp, pstCookie, g_apfHttpDsmClearCookie2);
}

// Gives kinds that own no memory a callable row, so this table holds no null entries.
void HttpDsmClearCookie2TypeDefault(HttpMemCp *, HttpCookieAv *) { HTTP_TRACE(); }

// Comment, Domain, Max-Age and Path all keep their text in stValue, which is why their four clears
// do the same work.
void HttpDsmClearCookie2TypeComment(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

void HttpDsmClearCookie2TypeDomain(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

void HttpDsmClearCookie2TypeMaxage(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

void HttpDsmClearCookie2TypePath(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

void HttpDsmClearCookie2TypeCommentUrl(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    // The URL is a separately allocated string held by pointer, not an embedded value, so it needs
    // the string clear.
    zor::dsm::ClearStr(pstMemCp, &pstCookieAv->unCookieAv.pstCommentURL);
}

void HttpDsmClearCookie2TypePort(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpPortList &stPorts = pstCookieAv->unCookieAv.stPortList;
    // A zero count is taken to mean that no array is owned, which matches the port copy: it sets
    // the count only once the array is filled.
    if (stPorts.ulNoOfPort != 0) zor::dsm::Release(pstMemCp, stPorts.pulPort);
    // Resetting both fields makes a repeated clear harmless: {3, p} becomes {0, null}, and a
    // second call skips the release.
    stPorts = HttpPortList{0, nullptr};
}

}  // extern "C"

// Version, Secure and Discard own nothing.
constexpr zor::dsm::KindRow<HttpDsmClearCookieAvFunc> g_apfHttpDsmClearCookie2[] = {
    {HTTP_COOKIE_AV_NONE, HttpDsmClearCookie2TypeDefault},
    {HTTP_COOKIE_AV_COMMENT, HttpDsmClearCookie2TypeComment},
    {HTTP_COOKIE_AV_DOMAIN, HttpDsmClearCookie2TypeDomain},
    {HTTP_COOKIE_AV_MAX_AGE, HttpDsmClearCookie2TypeMaxage},
    {HTTP_COOKIE_AV_PATH, HttpDsmClearCookie2TypePath},
    {HTTP_COOKIE_AV_SECURE, HttpDsmClearCookie2TypeDefault},
    {HTTP_COOKIE_AV_VERSION, HttpDsmClearCookie2TypeDefault},
    {HTTP_COOKIE_AV_COMMENT_URL, HttpDsmClearCookie2TypeCommentUrl},
    {HTTP_COOKIE_AV_DISCARD, HttpDsmClearCookie2TypeDefault},
    {HTTP_COOKIE_AV_PORT, HttpDsmClearCookie2TypePort},
};
// The check runs at compile time, because a row out of order would treat one union member as
// another and release a wrong pointer.
static_assert(std::size(g_apfHttpDsmClearCookie2) == HTTP_COOKIE_AV_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmClearCookie2),
              "one Set-Cookie2 clear row per attribute kind, in kind order");
