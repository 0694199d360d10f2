/* Message data model: header types, header sets and the records from which start lines and
 * header values are built (method, version, URI, host-port, value, name-value).
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_RECORDS_H
#define ZORHTTP_DSM_RECORDS_H

#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Header types (HTTP_HDR_TYPE_EN, stored as u32). 2..41 follow the header token table. */
enum {
    HTTP_HDR_TYPE_NONE = 0,
    HTTP_HDR_TYPE_EXTENSION = 1,
    HTTP_HDR_TYPE_ACCEPT_CHARSET = 2,
    HTTP_HDR_TYPE_AGE = 3,
    HTTP_HDR_TYPE_CACHE_CONTROL = 4,
    HTTP_HDR_TYPE_CONNECTION = 5,
    HTTP_HDR_TYPE_CONTENT_ENCODING = 6,
    HTTP_HDR_TYPE_CONTENT_LENGTH = 7,
    HTTP_HDR_TYPE_CONTENT_LOCATION = 8,
    HTTP_HDR_TYPE_CONTENT_RANGE = 9,
    HTTP_HDR_TYPE_CONTENT_TYPE = 10,
    HTTP_HDR_TYPE_COOKIE = 11,
    HTTP_HDR_TYPE_DATE = 12,
    HTTP_HDR_TYPE_ETAG = 13,
    HTTP_HDR_TYPE_EXPECT = 14,
    HTTP_HDR_TYPE_EXPIRES = 15,
    HTTP_HDR_TYPE_HOST = 16,
    HTTP_HDR_TYPE_IF_MATCH = 17,
    HTTP_HDR_TYPE_IF_MODIFIED_SINCE = 18,
    HTTP_HDR_TYPE_IF_NONE_MATCH = 19,
    HTTP_HDR_TYPE_IF_RANGE = 20,
    HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE = 21,
    HTTP_HDR_TYPE_LAST_MODIFIED = 22,
    HTTP_HDR_TYPE_LOCATION = 23,
    HTTP_HDR_TYPE_PRAGMA = 24,
    HTTP_HDR_TYPE_RANGE = 25,
    HTTP_HDR_TYPE_SET_COOKIE = 26,
    HTTP_HDR_TYPE_TRANSFER_ENCODING = 27,
    HTTP_HDR_TYPE_USER_AGENT = 28,
    HTTP_HDR_TYPE_VARY = 29,
    HTTP_HDR_TYPE_WARNING = 30,
    HTTP_HDR_TYPE_SET_COOKIE2 = 31,
    HTTP_HDR_TYPE_ACCEPT = 32,
    HTTP_HDR_TYPE_UPGRADE = 33,
    HTTP_HDR_TYPE_SOAPACTION = 34,
    HTTP_HDR_TYPE_AUTHORIZATION = 35,
    HTTP_HDR_TYPE_PROXY_AUTHORIZATION = 36,
    HTTP_HDR_TYPE_WWW_AUTHENTICATE = 37,
    HTTP_HDR_TYPE_PROXY_AUTHENTICATE = 38,
    HTTP_HDR_TYPE_TE = 39,
    HTTP_HDR_TYPE_TRAILER = 40,
    HTTP_HDR_TYPE_ACCEPT_PATCH = 41,
    HTTP_HDR_TYPE_BUTT = 42 /* number of values */
};
typedef uint32_t HTTP_HDR_TYPE_EN;

/* A set of header types: type t is bit (t - 1) % 32 of word (t - 1) / 32, word 0 first. */
typedef struct {
    uint32_t aulHdrBit[2];
} HttpHdrBit;

/* Method type (HTTP_METHOD_TYPE_EN, stored as u32): the ids of the method token group. */
enum {
    HTTP_METHOD_EXTENSION = 1,
    HTTP_METHOD_OPTIONS = 2,
    HTTP_METHOD_GET = 3,
    HTTP_METHOD_HEAD = 4,
    HTTP_METHOD_POST = 5,
    HTTP_METHOD_PUT = 6,
    HTTP_METHOD_DELETE = 7,
    HTTP_METHOD_TRACE = 8,
    HTTP_METHOD_CONNECT = 9,
    HTTP_METHOD_PATCH = 10
};
typedef uint32_t HTTP_METHOD_TYPE_EN;

typedef struct {
    uint32_t enMethodType;
    HttpSmString *pstrMethodType; /* text of an extension method; NULL for the others */
} HttpMethod;

typedef struct {
    uint8_t ucMajor;
    uint8_t ucMinor;
} HttpVersion;

/* URI forms (enUriType) and schemes (enScheme). */
enum {
    HTTP_URI_TYPE_ASTERISK = 1,
    HTTP_URI_TYPE_ABSOLUTE = 2,
    HTTP_URI_TYPE_RELATIVE = 3,
    HTTP_URI_TYPE_ABS_PATH = 4,
    HTTP_URI_TYPE_AUTHORITY = 5
};
enum { HTTP_URI_SCHEME_HTTP = 1, HTTP_URI_SCHEME_OTHER = 2 };

/* Host types (enHostType). */
enum {
    HTTP_HOST_TYPE_REG_NAME = 1,
    HTTP_HOST_TYPE_IPV4 = 2,
    HTTP_HOST_TYPE_IPV6 = 3,
    HTTP_HOST_TYPE_IPV6_V4 = 4 /* IPv6 form that may carry an embedded IPv4 address */
};

typedef struct {
    uint32_t enHostType;
    union {
        HttpSmString *pstrRegName; /* type 1 */
        uint8_t aucIpAddr[16];     /* other types, network order, IPv4 in the first 4 */
    } uHostContent;
    uint32_t ulScopeId; /* IPv6 zone; 0xFFFFFFFF when none was given */
    int32_t iPort;      /* -1 when absent */
} HttpHostPort;

typedef struct {
    uint32_t enUriType;
    uint32_t enScheme;
    HttpSmString *pstScheme; /* only with enScheme 2 */
    HttpSmString *pstUserInfo;
    HttpHostPort *pstHostPort;
    HttpSmString *pstPath;
    HttpSmString *pstQuery;
    uint32_t bIsNotAsterisk;
} HttpUri;

typedef struct {
    HttpMethod stMethod;
    HttpUri stRequestURI;
    HttpVersion stHttpVersion;
} HttpRequestLine;

typedef struct {
    HttpVersion stHttpVersion;
    uint32_t ulHttpStatusCode;
    HttpSmString stReasonPhrase; /* {0, NULL} when there is none */
} HttpStatusLine;

/* The start line of a message; the message's bRequest says which member holds. */
typedef union {
    HttpRequestLine stRequestLine;
    HttpStatusLine stStatusLine;
} HttpStartLine;

/* Value types (enValueType): 1 quoted-string, any other value a token. */
enum { HTTP_VALUE_TYPE_TOKEN = 0, HTTP_VALUE_TYPE_QUOTED_STRING = 1 };

typedef struct {
    uint32_t enValueType;
    HttpSmString *pstrValue; /* for a quoted-string the text between the quotes */
} HttpValue;

typedef struct {
    HttpSmString *pstrName;
    HttpValue stValue;
} HttpNameValue;

#ifdef __cplusplus
}
#endif

#endif
