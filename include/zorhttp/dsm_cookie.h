/* Message data model: the values of Cookie, Set-Cookie and Set-Cookie2.
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Every list is {u32 count, array of item pointers}. Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_COOKIE_H
#define ZORHTTP_DSM_COOKIE_H

#include "zorhttp/dsm_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Cookie (request header, one value) ---- */

/* The "$Version" attribute; its value is mandatory. */
typedef struct {
    HttpValue *pstValue;
} HttpCookieVersion;

/* One cookie of the Cookie header. */
typedef struct {
    HttpNameValue stNameValue; /* name and value strings are both mandatory */
    HttpValue *pstPathValue;   /* "$Path", NULL when absent */
    HttpValue *pstDominValue;  /* "$Domain", NULL when absent */
} HttpCookieValue;

typedef struct {
    HttpCookieVersion stCookieVersion;
    uint32_t ulNoOfCookieValue;
    HttpCookieValue **ppstCookieValue;
} HttpHdrCookie;

/* ---- Set-Cookie and Set-Cookie2 (lists of cookies, one shared record) ---- */

/* Attribute kinds (enCookieAv): the ids of the cookie attribute tokens. Set-Cookie carries
 * kinds 1 to 6, Set-Cookie2 all nine. */
enum {
    HTTP_COOKIE_AV_NONE = 0,
    HTTP_COOKIE_AV_COMMENT = 1,
    HTTP_COOKIE_AV_DOMAIN = 2,
    HTTP_COOKIE_AV_MAX_AGE = 3, /* the delta-seconds kept as text */
    HTTP_COOKIE_AV_PATH = 4,
    HTTP_COOKIE_AV_SECURE = 5,
    HTTP_COOKIE_AV_VERSION = 6,
    HTTP_COOKIE_AV_COMMENT_URL = 7,
    HTTP_COOKIE_AV_DISCARD = 8,
    HTTP_COOKIE_AV_PORT = 9,
    HTTP_COOKIE_AV_BUTT = 10 /* number of kinds */
};

/* The ports of a Port attribute; a count of 0 stands for a bare "Port". */
typedef struct {
    uint32_t ulNoOfPort;
    uint32_t *pulPort;
} HttpPortList;

typedef struct {
    uint32_t enCookieAv;
    union {
        HttpValue stValue;           /* Comment, Domain, Max-Age, Path */
        uint32_t ulVersion;          /* Version */
        HttpSmString *pstCommentURL; /* CommentURL */
        HttpPortList stPortList;     /* Port */
    } unCookieAv;                    /* nothing for Secure and Discard */
} HttpCookieAv;

typedef struct {
    HttpNameValue stNameValue;
    uint32_t ulNoOfCookieAv;
    HttpCookieAv **ppstCookieAv;
} HttpCookie;

typedef struct {
    uint32_t ulNoOfCookie;
    HttpCookie **ppstCookieList;
} HttpSetCookie;

#ifdef __cplusplus
}
#endif

#endif
