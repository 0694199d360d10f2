/* Message data model: media types, accept-params and the values of Content-Type, Accept,
 * Accept-Charset and Accept-Patch. Hosts build and read these records: field order and word
 * sizes are part of the interface. Every list is {u32 count, array of item pointers}; the count
 * is 0 exactly when the array is absent. Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_MEDIA_H
#define ZORHTTP_DSM_MEDIA_H

#include "zorhttp/dsm_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* accept-params of a media range or of a TE t-coding. */
typedef struct {
    HttpSmString *pstQvalue; /* the qvalue text as written; mandatory */
    uint32_t ulNoOfAcceptExt;
    HttpNameValue **ppstAcceptExt; /* accept-extensions after the qvalue, in order */
} HttpAcceptParam;

/* A media type: the Content-Type value and each Accept-Patch item. */
typedef struct {
    HttpSmString *pstrMediaType;
    HttpSmString *pstrSubMediaType;
    uint32_t ulNoOfParameter;
    HttpNameValue **ppstParameter;
} HttpMediaType;

/* One Accept item. A type of "*" always goes with a subtype of "*". */
typedef struct {
    uint32_t bAllMediaType;          /* 1: type "*", pstrMediaType unused */
    uint32_t bAllSubMediaType;       /* 1: subtype "*", pstrSubMediaType unused */
    HttpSmString *pstrMediaType;
    HttpSmString *pstrSubMediaType;
    uint32_t ulNoOfParameter;
    HttpNameValue **ppstParameter;   /* the parameters before "q" */
    HttpAcceptParam *pstAcptParam;   /* NULL when the item has no qvalue */
} HttpMediaRange;

typedef struct {
    uint32_t ulNoOfAcceptVal;
    HttpMediaRange **ppstAcceptVal;
} HttpAccept;

/* Charset kinds (enCharsetType). */
enum { HTTP_CHARSET_TYPE_NAMED = 0, HTTP_CHARSET_TYPE_ALL = 1 };

/* One Accept-Charset item. */
typedef struct {
    uint32_t enCharsetType;
    HttpSmString *pstrCharset; /* absent for "*" */
    HttpSmString *pstQvalue;   /* the text of "q=", or absent */
} HttpCharset;

typedef struct {
    uint32_t ulNoOfCharset;
    HttpCharset **ppstAcptChrsetLst;
} HttpAcceptCharset;

typedef struct {
    uint32_t ulNoOfAcceptPatchMedia;
    HttpMediaType **ppstMediaType;
} HttpAcceptPatch;

#ifdef __cplusplus
}
#endif

#endif
