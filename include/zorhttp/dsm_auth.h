/* Message data model: the values of Authorization and Proxy-Authorization (credentials) and of
 * WWW-Authenticate and Proxy-Authenticate (challenges), Basic or Digest.
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Every list is {u32 count, array of item pointers}; strings hold the text without quotes.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_AUTH_H
#define ZORHTTP_DSM_AUTH_H

#include "zorhttp/dsm_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Authentication schemes (enAuthScheme); copies and clears test only 0 against not 0. */
enum { HTTP_AUTH_SCHEME_BASIC = 0, HTTP_AUTH_SCHEME_DIGEST = 1 };

/* Algorithm kinds (enAlgorithmType). */
enum {
    HTTP_DIGEST_ALGORITHM_MD5 = 1,
    HTTP_DIGEST_ALGORITHM_MD5_SESS = 2,
    HTTP_DIGEST_ALGORITHM_EXTENSION = 3
};

/* qop kinds (enQopValueType). */
enum { HTTP_QOP_AUTH = 1, HTTP_QOP_AUTH_INT = 2, HTTP_QOP_EXTENSION = 3 };

/* The algorithm or qop kind a clear leaves behind. */
#define HTTP_DIGEST_KIND_CLEARED 0xFFFFFFFFu

typedef struct {
    uint32_t enAlgorithmType;
    HttpSmString *pstrExtAlgorithm; /* the extension's text, only for 3 */
} HttpDigestAlgorithm;

typedef struct {
    uint32_t enQopValueType;
    HttpSmString *pstrQopValueType; /* the extension's text, only for 3 */
} HttpQopValue;

typedef struct {
    uint32_t ulNoOfQopValues;
    HttpQopValue **ppstQopValue;
} HttpQopOptions;

/* ---- Credentials ---- */

/* Digest credentials parameter kinds (enDigestType). */
enum {
    HTTP_DIGEST_RESP_NONE = 0,
    HTTP_DIGEST_RESP_USERNAME = 1,
    HTTP_DIGEST_RESP_REALM = 2,
    HTTP_DIGEST_RESP_NONCE = 3,
    HTTP_DIGEST_RESP_DIGEST_URI = 4,
    HTTP_DIGEST_RESP_RESPONSE = 5,
    HTTP_DIGEST_RESP_ALGORITHM = 6,
    HTTP_DIGEST_RESP_CNONCE = 7,
    HTTP_DIGEST_RESP_OPAQUE = 8,
    HTTP_DIGEST_RESP_MESSAGE_QOP = 9,
    HTTP_DIGEST_RESP_NONCE_COUNT = 10, /* the nonce-count text as received */
    HTTP_DIGEST_RESP_AUTH_PARAM = 11,  /* any other parameter */
    HTTP_DIGEST_RESP_BUTT = 12         /* number of kinds */
};

typedef struct {
    uint32_t enDigestType;
    union {
        HttpSmString *pstUserName;
        HttpSmString *pstRealm;
        HttpSmString *pstNonce;
        HttpSmString *pstDigestURI;
        HttpSmString *pstResponse;
        HttpDigestAlgorithm stAlgorithm;
        HttpSmString *pstCNonce;
        HttpSmString *pstOpaque;
        HttpQopValue stMessageQop;
        HttpSmString *pstNonceCount;
        HttpNameValue stAuthParam;
    } u;
} HttpDigestResponse;

typedef struct {
    uint32_t enAuthScheme;
    HttpSmString *pstBase64UserPass; /* Basic: the credentials text as received, not decoded */
    uint32_t ulNoOfDigestResponse;
    HttpDigestResponse **ppstDigestResponse; /* Digest: present whenever the scheme is Digest */
} HttpAuthorization;

/* ---- Challenges ---- */

/* Digest challenge parameter kinds (enDigestType). */
enum {
    HTTP_DIGEST_CHAL_NONE = 0,
    HTTP_DIGEST_CHAL_REALM = 1,
    HTTP_DIGEST_CHAL_DOMAIN = 2, /* the quoted text as one string */
    HTTP_DIGEST_CHAL_NONCE = 3,
    HTTP_DIGEST_CHAL_OPAQUE = 4,
    HTTP_DIGEST_CHAL_STALE = 5,
    HTTP_DIGEST_CHAL_ALGORITHM = 6,
    HTTP_DIGEST_CHAL_QOP_OPTIONS = 7,
    HTTP_DIGEST_CHAL_AUTH_PARAM = 8, /* any other parameter */
    HTTP_DIGEST_CHAL_BUTT = 9        /* number of kinds */
};

typedef struct {
    uint32_t enDigestType;
    union {
        HttpSmString *pstRealm;
        HttpSmString *pstrDomainURI;
        HttpSmString *pstNonce;
        HttpSmString *pstOpaque;
        uint32_t ulStale; /* 1 "true", 0 "false" */
        HttpDigestAlgorithm stAlgorithm;
        HttpQopOptions stQopOptions;
        HttpNameValue stAuthParam;
    } u;
} HttpDigestChallenge;

typedef struct {
    uint32_t enAuthScheme;
    HttpSmString *pstrBasicRealm; /* Basic: the realm value */
    uint32_t ulNoOfDigestChallenge;
    HttpDigestChallenge **ppstDigestChallenge; /* Digest: present whenever the scheme is Digest */
} HttpChallenge;

typedef struct {
    uint32_t ulNoOfChallenge;
    HttpChallenge **ppstChallenge;
} HttpAuthenticate;

#ifdef __cplusplus
}
#endif

#endif
