// Copies and clears of the Cookie, Set-Cookie and Set-Cookie2 values. The registry's operations
// take void pointers; the cookie and attribute steps are typed. Set-Cookie and Set-Cookie2
// attributes are copied and cleared through tables indexed by the attribute kind.
#ifndef ZOR_DSM_VALUES_COOKIE_H
#define ZOR_DSM_VALUES_COOKIE_H

#include <cstdint>

#include "dsm_copy.h"
#include "dsm_records.h"
#include "zorhttp/dsm_cookie.h"

// Kind of the refusal of a Cookie or Set-Cookie value without its mandatory parts.
inline constexpr uint32_t kHttpKindCookieMissingPart = 3;

// Set-Cookie attribute copy and clear rows.
typedef uint32_t (*HttpDsmCopyCookieTypeFunc)(const HttpCookieAv *pstInCookieAv,
                                              HttpMemCp *pstMemCp, HttpCookieAv *pstOutCookieAv);
// A clear row has no result, so it cannot stop the walk over the attributes. ClearCookieParts
// calls it with a non-null attribute only and goes on to the next one whatever the row did.
typedef void (*HttpDsmClearCookieAvFunc)(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
// Set-Cookie2 attribute copy row: copies the union for its kind, or names the embedded values
// (source and destination) that the caller then copies.
typedef uint32_t (*HttpDsmCopyCookieAvTypeFunc)(const HttpCookieAv *pstInCookieAv,
                                                HttpMemCp *pstMemCp, HttpCookieAv *pstOutCookieAv,
                                                const HttpValue **ppstInValue,
                                                HttpValue **ppstOutValue);

// The tables are sized by HTTP_COOKIE_AV_BUTT and indexed by the attribute's kind, so a kind added
// below that bound widens all four of them. Look at the rows of each table when the kinds change:
// a copy row that allocates needs a clear row that releases the same union member.
extern const zor::dsm::KindRow<HttpDsmCopyCookieTypeFunc>
    g_apfHttpDsmCopyCookieType[HTTP_COOKIE_AV_BUTT];
// Clears go by kind alone. A kind whose lookup gives a null function is passed over without a log,
// which suits attributes that own no memory.
extern const zor::dsm::KindRow<HttpDsmClearCookieAvFunc>
    g_apfHttpDsmClearCookie[HTTP_COOKIE_AV_BUTT];
// A row of this table can succeed with work left over. When it names an embedded source and
// destination value, the attribute is complete only after the caller has copied that pair.
extern const zor::dsm::KindRow<HttpDsmCopyCookieAvTypeFunc>
    g_apfHttpDsmCopyCookieAvType[HTTP_COOKIE_AV_BUTT];
// This has the same type as g_apfHttpDsmClearCookie, so the compiler accepts either table where
// the other is meant. The clear has to use the table that belongs to the copy that filled the
// attribute.
extern const zor::dsm::KindRow<HttpDsmClearCookieAvFunc>
    g_apfHttpDsmClearCookie2[HTTP_COOKIE_AV_BUTT];

extern "C" {

// Registry operations.
[[nodiscard]] uint32_t HttpDsmCopyHdrCookie(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearHdrCookie(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopySetCookie(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
// pvValue is cast straight to HttpSetCookie and its count and list are used at once, so it must be
// a non-null pointer to such a record. The void pointer gives no type check.
void HttpDsmClearSetCookie(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopySetCookie2(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
// The value has the same record type as Set-Cookie, HttpSetCookie. What differs is the cookie
// clear handed to the shared body, and through it the table that releases the attributes.
void HttpDsmClearSetCookie2(HttpMemCp *pstMemCp, void *pvValue);

// Cookie header steps.
[[nodiscard]] uint32_t HttpDsmCopyCookieValue(const HttpCookieValue *pstInCookieVal,
                                              HttpMemCp *pstMemCp,
                                              HttpCookieValue *pstOutCookieVal);
[[nodiscard]] uint32_t HttpDsmCopyCookiePathValue(const HttpCookieValue *pstInCookieVal,
                                                  HttpMemCp *pstMemCp,
                                                  HttpCookieValue *pstOutCookieVal);
[[nodiscard]] uint32_t HttpDsmCopyCookieDomainValue(const HttpCookieValue *pstInCookieVal,
                                                    HttpMemCp *pstMemCp,
                                                    HttpCookieValue *pstOutCookieVal);
// Nothing for a NULL cookie-value.
void HttpDsmClearCookieValue(HttpMemCp *pstMemCp, HttpCookieValue *pstCookieVal);

// Set-Cookie cookie steps.
[[nodiscard]] uint32_t HttpDsmCopyCookie(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                                         HttpCookie *pstOutCookie);
[[nodiscard]] uint32_t HttpDsmAllocateAndCopyMultipleCookie(const HttpCookie *pstInCookie,
                                                            HttpMemCp *pstMemCp,
                                                            HttpCookie *pstOutCookie);
// A NULL cookie is logged and skipped; an absent attribute ends the clear unzeroed.
void HttpDsmClearCookie(HttpMemCp *pstMemCp, HttpCookie *pstCookie);

// Set-Cookie2 cookie steps.
[[nodiscard]] uint32_t HttpDsmCopyCookie2(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                                          HttpCookie *pstOutCookie);
[[nodiscard]] uint32_t HttpDsmCopyCookieAv(const HttpCookie *pstInCookie, HttpMemCp *pstMemCp,
                                           HttpCookie *pstOutCookie);
// The signature fits the pfnClearCookie parameter of ClearCookieList. That list hands over absent
// cookies too, so a NULL pstCookie is an expected input here and ends in a log line.
void HttpDsmClearCookie2(HttpMemCp *pstMemCp, HttpCookie *pstCookie);

// Rows of g_apfHttpDsmCopyCookieType.
[[nodiscard]] uint32_t HttpDsmCopyCookieTypeComment(const HttpCookieAv *pstInCookieAv,
                                                    HttpMemCp *pstMemCp,
                                                    HttpCookieAv *pstOutCookieAv);
[[nodiscard]] uint32_t HttpDsmCopyCookieTypeDomain(const HttpCookieAv *pstInCookieAv,
                                                   HttpMemCp *pstMemCp,
                                                   HttpCookieAv *pstOutCookieAv);
[[nodiscard]] uint32_t HttpDsmCopyCookieTypeMaxage(const HttpCookieAv *pstInCookieAv,
                                                   HttpMemCp *pstMemCp,
                                                   HttpCookieAv *pstOutCookieAv);
[[nodiscard]] uint32_t HttpDsmCopyCookieTypePath(const HttpCookieAv *pstInCookieAv,
                                                 HttpMemCp *pstMemCp, HttpCookieAv *pstOutCookieAv);
// Secure and Version are copied through rows of their own but have no function among the
// Set-Cookie clear rows below.
[[nodiscard]] uint32_t HttpDsmCopyCookieTypeSecure(const HttpCookieAv *pstInCookieAv,
                                                   HttpMemCp *pstMemCp,
                                                   HttpCookieAv *pstOutCookieAv);
[[nodiscard]] uint32_t HttpDsmCopyCookieTypeVersion(const HttpCookieAv *pstInCookieAv,
                                                    HttpMemCp *pstMemCp,
                                                    HttpCookieAv *pstOutCookieAv);

// Rows of g_apfHttpDsmClearCookie.
void HttpDsmClearCookieTypeComment(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookieTypeDomain(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookieTypeMaxage(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookieTypePath(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);

// Rows of g_apfHttpDsmCopyCookieAvType.
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypeDefault(const HttpCookieAv *pstInCookieAv,
                                                      HttpMemCp *pstMemCp,
                                                      HttpCookieAv *pstOutCookieAv,
                                                      const HttpValue **ppstInValue,
                                                      HttpValue **ppstOutValue);
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypeComment(const HttpCookieAv *pstInCookieAv,
                                                      HttpMemCp *pstMemCp,
                                                      HttpCookieAv *pstOutCookieAv,
                                                      const HttpValue **ppstInValue,
                                                      HttpValue **ppstOutValue);
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypeDomain(const HttpCookieAv *pstInCookieAv,
                                                     HttpMemCp *pstMemCp,
                                                     HttpCookieAv *pstOutCookieAv,
                                                     const HttpValue **ppstInValue,
                                                     HttpValue **ppstOutValue);
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypeMaxage(const HttpCookieAv *pstInCookieAv,
                                                     HttpMemCp *pstMemCp,
                                                     HttpCookieAv *pstOutCookieAv,
                                                     const HttpValue **ppstInValue,
                                                     HttpValue **ppstOutValue);
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypePath(const HttpCookieAv *pstInCookieAv,
                                                   HttpMemCp *pstMemCp,
                                                   HttpCookieAv *pstOutCookieAv,
                                                   const HttpValue **ppstInValue,
                                                   HttpValue **ppstOutValue);
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypeVersion(const HttpCookieAv *pstInCookieAv,
                                                      HttpMemCp *pstMemCp,
                                                      HttpCookieAv *pstOutCookieAv,
                                                      const HttpValue **ppstInValue,
                                                      HttpValue **ppstOutValue);
// CommentUrl and Port, like Default, exist only for Set-Cookie2; no Set-Cookie copy or clear row
// is declared for them.
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypeCommentUrl(const HttpCookieAv *pstInCookieAv,
                                                         HttpMemCp *pstMemCp,
                                                         HttpCookieAv *pstOutCookieAv,
                                                         const HttpValue **ppstInValue,
                                                         HttpValue **ppstOutValue);
[[nodiscard]] uint32_t HttpDsmCopyCookieAvTypePort(const HttpCookieAv *pstInCookieAv,
                                                   HttpMemCp *pstMemCp,
                                                   HttpCookieAv *pstOutCookieAv,
                                                   const HttpValue **ppstInValue,
                                                   HttpValue **ppstOutValue);

// Rows of g_apfHttpDsmClearCookie2.
void HttpDsmClearCookie2TypeDefault(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookie2TypeComment(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookie2TypeDomain(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookie2TypeMaxage(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookie2TypePath(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookie2TypeCommentUrl(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);
void HttpDsmClearCookie2TypePort(HttpMemCp *pstMemCp, HttpCookieAv *pstCookieAv);

}  // extern "C"

namespace zor::dsm {

// Where the clear of a Set-Cookie or Set-Cookie2 cookie stopped; the cookie clear logs a stop
// and zeroes a cookie that was cleared whole.
enum class CookieClearStop { kNone, kNoCookie, kNoAttr };
// HTTP_DSM_CLEAR_COOKIE_BODY picks one of these two texts inside a single log call, so both must
// keep the same placeholders in the same order: a function name, then a pointer.
inline constexpr const char *kCookieClearNoCookie =
    "[HTTP] Invalid Param FUNC: %s ExtInfo: pvCookie = %p";
inline constexpr const char *kCookieClearNoAttr =
    "[HTTP] Invalid Param FUNC: %s ExtInfo: pstCookieAv = %p";

// Clears a cookie's name-value, then each attribute through the row of its kind. An absent
// attribute ends the clear there; the attribute records go once every attribute is cleared.
template <size_t N>
[[nodiscard]] CookieClearStop ClearCookieParts(
    HttpMemCp *pstMemCp, HttpCookie *pstCookie,
    const KindRow<HttpDsmClearCookieAvFunc> (&astRows)[N]) {
    // This test comes before any member's address is taken. Nothing has been released when it
    // returns, and the caller must not zero the record, since there is none.
    if (pstCookie == nullptr) return CookieClearStop::kNoCookie;
    // The name-value is embedded in the cookie, so its contents are cleared in place. It goes
    // first, which means it is already cleared if the attribute walk stops later.
    HttpDsmClearNameValue(pstMemCp, &pstCookie->stNameValue);
    // The count and the array pointer go in by address, so the helper can update the cookie's own
    // fields. With three attributes and the second one absent, the first is cleared, the walk
    // stops at the second, the third is not touched and the result is kNoAttr.
    bool bCleared = ClearListOrStop(
        pstMemCp, &pstCookie->ulNoOfCookieAv, &pstCookie->ppstCookieAv,
        [&astRows](HttpMemCp *pstMem, HttpCookieAv *pstCookieAv, uint32_t) {
            // Returning false is what stops the walk. The test has to precede the lookup below,
            // which reads the kind from the attribute.
            if (pstCookieAv == nullptr) return false;
            // The stored kind decides which member of the attribute's union gets released, so it
            // must still be the kind under which the attribute was filled.
            HttpDsmClearCookieAvFunc pfnClear = KindFn(astRows, pstCookieAv->enCookieAv);
            // A kind without a clear function still counts as cleared: the lambda returns true and
            // the walk goes on, so such a kind does not keep the cookie from being zeroed.
            if (pfnClear != nullptr) pfnClear(pstMem, pstCookieAv);
            return true;
        });
    // Only two outcomes are left here, because a missing cookie has already returned. The caller
    // needs the difference: kNone allows zeroing the cookie, kNoAttr does not.
    return bCleared ? CookieClearStop::kNone : CookieClearStop::kNoAttr;
}

// Clears the cookie list of a Set-Cookie or Set-Cookie2 value; every cookie, an absent one
// included, goes to the cookie clear, which logs what it cannot clear.
inline void ClearCookieList(HttpMemCp *pstMemCp, HttpSetCookie *pstSetCookie,
                            void (*pfnClearCookie)(HttpMemCp *, HttpCookie *)) {
    // There is no null test in this lambda, unlike the one for attributes. In a list of three
    // cookies with the second absent, pfnClearCookie runs three times: the second call only logs,
    // and the third cookie is still cleared.
    bool bCleared =
        ClearListOrStop(pstMemCp, &pstSetCookie->ulNoOfCookie, &pstSetCookie->ppstCookieList,
                        [pfnClearCookie](HttpMemCp *pstMem, HttpCookie *pstCookie, uint32_t) {
                            // The cookie clear returns nothing, so a stop at an absent attribute
                            // stays inside that cookie's clear and does not hold up the rest of
                            // the list.
                            pfnClearCookie(pstMem, pstCookie);
                            return true;
                        });
    static_cast<void>(bCleared);  // never refuses
}

}  // namespace zor::dsm

// The bodies of the Set-Cookie and Set-Cookie2 clears, expanded in each so that the logs and the
// report of a failed zeroing carry that file's name and location.
#define HTTP_DSM_CLEAR_SET_COOKIE_BODY(pstMemCp, pvValue, pfnClearCookie)                   \
    do {                                                                                   \
        auto *pstSetCookie_ = static_cast<HttpSetCookie *>(pvValue);                       \
        ::zor::dsm::ClearCookieList((pstMemCp), pstSetCookie_, (pfnClearCookie));          \
        HTTP_DSM_ZERO_RECORD(pstSetCookie_);                                               \
    } while (0)

// The record is zeroed only after a complete clear; zeroing it after kNoAttr would wipe the count
// and array that still lead to the attributes not reached. The logged pointer is a constant null
// because both stops arise from a null pointer, the cookie or the attribute. pstCookie is expanded
// more than once, so pass a plain variable, and astRows must be the table itself, since
// ClearCookieParts deduces its length from the array type.
#define HTTP_DSM_CLEAR_COOKIE_BODY(pstMemCp, pstCookie, astRows)                            \
    do {                                                                                   \
        ::zor::dsm::CookieClearStop enStop_ =                                              \
            ::zor::dsm::ClearCookieParts((pstMemCp), (pstCookie), (astRows));              \
        if (enStop_ == ::zor::dsm::CookieClearStop::kNone) {                               \
            HTTP_DSM_ZERO_RECORD(pstCookie);                                               \
        } else {                                                                           \
            HTTP_LOG(2,                                                                    \
                     enStop_ == ::zor::dsm::CookieClearStop::kNoCookie                     \
                         ? ::zor::dsm::kCookieClearNoCookie                                \
                         : ::zor::dsm::kCookieClearNoAttr,                                 \
                     static_cast<void *>(nullptr));                                        \
        }                                                                                  \
    } while (0)

#endif
