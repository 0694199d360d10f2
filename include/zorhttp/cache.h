/* Response cache: the store the host supplies, the cache objects the stack hands to it, and the
 * host's calls on the store and on freshness.
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_CACHE_H
#define ZORHTTP_CACHE_H

#include "zorhttp/dsm.h"
#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Cache kinds in the low bits of a code. */
enum {
    HTTP_CACHE_KIND_INVALID_CTRL = 3,
    HTTP_CACHE_KIND_NOT_APPLIED = 500,
    HTTP_CACHE_KIND_QUERY_FAILED = 501,
    HTTP_CACHE_KIND_DELETE_FAILED = 502,
    HTTP_CACHE_KIND_UPDATE_FAILED = 503,
    HTTP_CACHE_KIND_HDR_CREATE = 703
};

/* What a store's get answers for a key it does not hold (0 with no object means the same). */
#define HTTP_CACHE_STORE_NOT_FOUND 770u
/* The object type of every cache object. */
#define HTTP_CACHE_OBJ_TYPE_MSG 4u

/* The key handed to the store for one call: the bytes do not outlive the call. */
typedef struct {
    const uint8_t *pucKey;
    uint32_t ulKeyLen;
} HttpCacheKey;

typedef struct HttpCacheStore HttpCacheStore;
typedef struct HttpCacheObj HttpCacheObj;

/* Store operations; each gets the store first and answers 0 for success. */
typedef uint32_t (*HttpCacheStoreAddFunc)(HttpCacheStore *pstStore, const HttpCacheKey *pstKey,
                                          HttpCacheObj *pstObj, uint32_t ulParam);
typedef uint32_t (*HttpCacheStoreGetFunc)(HttpCacheStore *pstStore, const HttpCacheKey *pstKey,
                                          HttpCacheObj **ppstObj);
typedef uint32_t (*HttpCacheStoreSpareFunc)(HttpCacheStore *pstStore);
typedef uint32_t (*HttpCacheStoreRemoveFunc)(HttpCacheStore *pstStore, const HttpCacheKey *pstKey);
typedef uint32_t (*HttpCacheStoreClearAllFunc)(HttpCacheStore *pstStore);
typedef uint32_t (*HttpCacheStoreGetSizeFunc)(HttpCacheStore *pstStore, uint32_t *pulSize);

/* The host's store: seven operations first, the rest of the host's record follows. add, get,
 * remove and clear all are called with the cache mutex held. A store that keeps an added
 * object takes a reference through pfnIncRefCount and drops it through pfnDestroy when the
 * entry leaves it (remove, clear all, eviction, replacement by a later add under the key). */
struct HttpCacheStore {
    HttpCacheStoreAddFunc pfnAdd;
    HttpCacheStoreGetFunc pfnGet;
    HttpCacheStoreSpareFunc pfnSpare; /* never called */
    HttpCacheStoreRemoveFunc pfnRemove;
    HttpCacheStoreClearAllFunc pfnClearAll;
    HttpCacheStoreGetSizeFunc pfnGetMaxSize;
    HttpCacheStoreGetSizeFunc pfnGetUsedSize;
};

/* Operations of a cache object, for the store. */
typedef uint32_t (*HttpCacheObjIncRefCountFunc)(HttpCacheObj *pstMe, uint32_t ulLocationID);
typedef uint32_t (*HttpCacheObjGetRefCountFunc)(HttpCacheObj *pstMe, int32_t *piRefCount);
typedef uint32_t (*HttpCacheObjGetObjTypeFunc)(HttpCacheObj *pstMe, uint32_t *pulObjType);
typedef uint32_t (*HttpCacheObjGetObjSizeFunc)(HttpCacheObj *pstMe, uint32_t *pulObjSize);
typedef uint32_t (*HttpCacheObjGetObjFunc)(HttpCacheObj *pstMe, void **ppvObj);
typedef void (*HttpCacheObjDestroyFunc)(HttpCacheObj **ppstMe, uint32_t ulLocationID);

/* A cache object: one reference to a stored response message (pvObj, an HttpMsg). */
struct HttpCacheObj {
    HttpCacheObjIncRefCountFunc pfnIncRefCount;
    HttpCacheObjGetRefCountFunc pfnGetRefCount;
    HttpCacheObjGetObjTypeFunc pfnGetObjType;
    HttpCacheObjGetObjSizeFunc pfnGetObjSize;
    HttpCacheObjGetObjFunc pfnGetObj;
    HttpCacheObjDestroyFunc pfnDestroy;
    uint32_t aulSpare[2];
    uint32_t ulObjType;  /* always HTTP_CACHE_OBJ_TYPE_MSG */
    void *pvObj;         /* the stored response */
    int32_t iRefCount;
    HttpDate stReqDate;   /* year 0xFFFF: none */
    HttpDate stStoreDate; /* when stored or last refreshed; year 0xFFFF: none */
    uint32_t ulStoreAge;  /* age in seconds when stored; 0xFFFFFFFF: no age */
    void *hObjMutex;      /* with one lock per object only */
};

/* Empties the store (under the cache mutex). */
ZOR_API uint32_t HttpApiCacheClearAllObject(void);
/* The store's own figures, asked without a lock; the argument is passed on. */
ZOR_API uint32_t HttpApiCacheGetMaxSize(uint32_t *pulMaxSize);
ZOR_API uint32_t HttpApiCacheGetUsedSize(uint32_t *pulUsedSize);
/* Freshness lifetime of a response in seconds. */
ZOR_API uint32_t HttpApiCacheCalcFreshLife(const HttpMsg *pstHttpMsg, uint32_t *pulFreshLife);

#ifdef __cplusplus
}
#endif

#endif
