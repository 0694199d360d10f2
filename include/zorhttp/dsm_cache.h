/* Message data model: the values of Age, Cache-Control, Pragma, the entity-tag validators
 * (ETag, If-Match, If-None-Match, If-Range), Range, Content-Range, Vary and SOAPAction. Date,
 * Expires, If-Modified-Since, If-Unmodified-Since and Last-Modified hold an HttpDate; Location
 * and Content-Location hold an HttpUri.
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Every list is {u32 count, array of item pointers}. Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_CACHE_H
#define ZORHTTP_DSM_CACHE_H

#include "zorhttp/dsm_general.h"
#include "zorhttp/dsm_records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t ulAgeValue; /* seconds; 0xFFFFFFFF is not a valid age */
} HttpAgeHdr;

/* Cache-Control directive kinds (enCacheCtrlType): 2 to 13 are the cache-control token ids. */
enum {
    HTTP_CACHE_CTRL_EXTENSION = 1,
    HTTP_CACHE_CTRL_NO_CACHE = 2,
    HTTP_CACHE_CTRL_NO_STORE = 3,
    HTTP_CACHE_CTRL_MAX_AGE = 4,
    HTTP_CACHE_CTRL_MAX_STALE = 5,
    HTTP_CACHE_CTRL_MIN_FRESH = 6,
    HTTP_CACHE_CTRL_NO_TRANSFORM = 7,
    HTTP_CACHE_CTRL_ONLY_IF_CACHED = 8,
    HTTP_CACHE_CTRL_PUBLIC = 9,
    HTTP_CACHE_CTRL_PRIVATE = 10,
    HTTP_CACHE_CTRL_MUST_REVALIDATE = 11,
    HTTP_CACHE_CTRL_PROXY_REVALIDATE = 12,
    HTTP_CACHE_CTRL_S_MAXAGE = 13
};

typedef struct {
    uint32_t enCacheCtrlType;
    HttpSmString *pstrExtension;       /* whole text of an extension directive (type 1) */
    uint32_t ulDeltaSeconds;           /* max-age, max-stale, min-fresh, s-maxage; else absent */
    HttpFieldNameList stFieldNameList; /* field names of no-cache and private */
} HttpCacheDirective;

typedef struct {
    uint32_t ulNoOfDirective;
    HttpCacheDirective **ppstDirective; /* in the order written */
} HttpCacheCtrlHdr;

/* Pragma directive kinds (enPragmaType). */
enum { HTTP_PRAGMA_EXTENSION = 0, HTTP_PRAGMA_NO_CACHE = 1 };

typedef struct {
    uint32_t enPragmaType;
    HttpNameValue stExtension; /* name and optional value of an extension-pragma */
} HttpPragmaDirective;

typedef struct {
    uint32_t ulNoOfDirective;
    HttpPragmaDirective **ppstDirective;
} HttpPragmaHdr;

typedef struct {
    uint32_t bIsWeak;            /* 1 for a tag written with "W/" */
    HttpSmString *pstrOpaqueTag; /* without its quotes */
} HttpEntityTag;

typedef struct {
    HttpEntityTag *pstEntityTag;
} HttpEtagHdr;

/* If-Match and If-None-Match. */
typedef struct {
    uint32_t bIsAll; /* 1 for "*"; the list is then empty */
    uint32_t ulNoOfEntityTag;
    HttpEntityTag **ppstEntityTag;
} HttpIfMatchHdr;

typedef struct {
    uint32_t bIsEntityTag; /* 1 for the entity-tag form, 0 for the date form */
    HttpEntityTag *pstEntityTag;
    HttpDate *pstDate;
} HttpIfRangeHdr;

/* A byte-range-spec; absent numbers hold 0xFFFFFFFF (a suffix range has only the suffix
 * length, an open range no last position). */
typedef struct {
    uint32_t ulFirstBytePos;
    uint32_t ulLastBytePos;
    uint32_t ulSuffixLength;
} HttpByteRangeSpec;

typedef struct {
    uint32_t ulNoOfByteSet;
    HttpByteRangeSpec **ppstByteRangeSet; /* in the order written */
} HttpRangeHdr;

typedef struct {
    uint32_t bIsRangeAsterisk; /* 1 when the range part is "*" */
    uint32_t ulFirstBytePos;
    uint32_t ulLastBytePos;
    uint32_t bIsLengthAsterisk; /* 1 when the instance-length is "*" */
    uint32_t ulInstanceLength;
} HttpContentRangeHdr;

typedef struct {
    uint32_t bIsAll; /* 1 for "*" */
    HttpFieldNameList stFieldNameList;
} HttpVaryHdr;

typedef struct {
    HttpSmString *pstrSOAPAction; /* URI-reference between the quotes; NULL when empty */
} HttpSOAPActionHdr;

#ifdef __cplusplus
}
#endif

#endif
