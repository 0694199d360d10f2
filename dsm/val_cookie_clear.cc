// Set-Cookie clears: the value, its cookies and the attribute clear rows, indexed by the kind.
#include <iterator>

#include "dsm_internal.h"
#include "values_cookie.h"
#include "diag.h"

// Releases what a Set-Cookie value owns, using the same shared bodies as Set-Cookie2 but its own
// per-cookie function and table. Only the four kinds with an embedded text value have a clear
// function. All other rows are null, so code that indexes the table has to test an entry before
// calling it.
HTTP_SOURCE_FILE(116, HTTP_LOGMOD_DSM)

extern "C" {

void HttpDsmClearSetCookie(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    HTTP_DSM_CLEAR_SET_COOKIE_BODY(pstMemCp, pvValue, HttpDsmClearCookie);
}

void HttpDsmClearCookie(HttpMemCp *pstMemCp, HttpCookie *pstCookie) {
    HTTP_TRACE();
    // Passing this table is what sets the function apart from its Set-Cookie2 counterpart.
    HTTP_DSM_CLEAR_COOKIE_BODY(pstMemCp, pstCookie, g_apfHttpDsmClearCookie);
}

// The four attribute clears act on the same union member, stValue, and differ only in the kind
// they are registered for.
void HttpDsmClearCookieTypeComment(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

void HttpDsmClearCookieTypeDomain(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

void HttpDsmClearCookieTypeMaxage(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

void HttpDsmClearCookieTypePath(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv) {
    HTTP_TRACE();
    HttpDsmClearValue(pstMemCp, &pstCookieAv->unCookieAv.stValue);
}

}  // extern "C"

// Secure and Version own nothing; Set-Cookie2 kinds have no row here.
constexpr zor::dsm::KindRow<HttpDsmClearCookieAvFunc> g_apfHttpDsmClearCookie[] = {
    {HTTP_COOKIE_AV_NONE, nullptr},
    {HTTP_COOKIE_AV_COMMENT, HttpDsmClearCookieTypeComment},
    {HTTP_COOKIE_AV_DOMAIN, HttpDsmClearCookieTypeDomain},
    {HTTP_COOKIE_AV_MAX_AGE, HttpDsmClearCookieTypeMaxage},
    {HTTP_COOKIE_AV_PATH, HttpDsmClearCookieTypePath},
    {HTTP_COOKIE_AV_SECURE, nullptr},
    {HTTP_COOKIE_AV_VERSION, nullptr},
    {HTTP_COOKIE_AV_COMMENT_URL, nullptr},
    {HTTP_COOKIE_AV_DISCARD, nullptr},
    {HTTP_COOKIE_AV_PORT, nullptr},
};
// Null functions pass this check, but their rows must still be present: leaving one out would
// shift the later kinds onto the wrong entry.
static_assert(std::size(g_apfHttpDsmClearCookie) == HTTP_COOKIE_AV_BUTT &&
                  zor::dsm::RowsFollowKinds(g_apfHttpDsmClearCookie),
              "one Set-Cookie clear row per attribute kind, in kind order");
