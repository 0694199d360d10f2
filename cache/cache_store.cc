// The store contract: module state and locks, the three adapters, the store calls, the cache
// objects the store holds, and the host's clear and size calls.
#include <cstring>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Connects the cache to a store supplied by the host and manages the reference-counted objects
// kept in it. A call goes from HttpCacheLookup or HttpCacheRemoveKey through a registered slot to
// an adapter, which checks arguments and narrows errors, and on to a store call that builds the
// key and runs the host's callback. The store, mutexes and slots live in g_httpCacheInfo, so
// binding and HttpCacheRegStoreAdapters must come before the first lookup. The slots take no lock
// themselves: their callers hold the cache mutex, which also guards the reference counts of stored
// objects.
HTTP_SOURCE_FILE(24, HTTP_LOGMOD_CACHE)

namespace {

// A store result folded into a code of this file.
uint32_t Fold(uint32_t ulStoreRet) { return HTTP_ERR(0) | (ulStoreRet & 0xFFFu); }

// Both callbacks are needed, as a mutex that cannot be locked guards nothing. Without them
// HttpCacheModInit still succeeds, with null handles that the lock calls skip.
bool HostHasMutexes() {
    return g_httpSmpSspInfo.pfnMutexCreate != nullptr && g_httpSmpSspInfo.pfnMutexLock != nullptr;
}

// The handle is cleared even if there is no delete callback, so a repeated call finds null and
// does nothing.
void DeleteMutex(void **phMutex) {
    if (*phMutex != nullptr && g_httpSmpSspInfo.pfnMutexDelete != nullptr)
        g_httpSmpSspInfo.pfnMutexDelete(*phMutex);
    *phMutex = nullptr;
}

}  // namespace

extern "C" {

// Changed without a lock by the init, bind, register and clear calls, so those must not run while
// other threads use the cache.
HttpCacheModInfo g_httpCacheInfo;

// ---------------------------------------------------------------------------------------------
// Module state and locks.

uint32_t HttpCacheModInit(HttpCacheStore *pstStore, uint32_t bIsCacheObjLock) {
    HTTP_TRACE();
    // Comes first because it checks the arguments and resets the handles and the ownership flag,
    // which are filled in below.
    uint32_t ulRet = HttpCacheModBind(pstStore, bIsCacheObjLock, nullptr, nullptr);
    if (ulRet != 0) return ulRet;
    // Set before the mutexes exist, so that if the second create fails HttpCacheModDeInit still
    // deletes the first.
    g_httpCacheInfo.bOwnsMutexes = 1;
    if (!HostHasMutexes()) return 0;
    ulRet = g_httpSmpSspInfo.pfnMutexCreate(1, &g_httpCacheInfo.hCacheMutex);
    if (ulRet == 0) ulRet = g_httpSmpSspInfo.pfnMutexCreate(1, &g_httpCacheInfo.hObjMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE failure. FUNC: %s  ExtInfo: ulResult = 0X%x ", ulRet);
        // This clears the whole state, registered adapters included, so after a failed init they
        // have to be registered again.
        HttpCacheModDeInit();
        return HTTP_ERR(16);
    }
    return 0;
}

// The mutexes passed in stay the caller's, and HttpCacheModDeInit will not delete them. Handles
// already in place are overwritten, not deleted, so a module that created its own goes through
// HttpCacheModDeInit first. The adapter slots are left alone.
uint32_t HttpCacheModBind(HttpCacheStore *pstStore, uint32_t bIsCacheObjLock, void *hCacheMutex, void *hObjMutex) {
    HTTP_TRACE();
    if (pstStore == nullptr || bIsCacheObjLock > 1) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    g_httpCacheInfo.pstStore = pstStore;
    g_httpCacheInfo.bIsCacheObjLock = bIsCacheObjLock;
    g_httpCacheInfo.hCacheMutex = hCacheMutex;
    g_httpCacheInfo.hObjMutex = hObjMutex;
    g_httpCacheInfo.bOwnsMutexes = 0;
    g_httpCacheInfo.ppstStoreAt = nullptr;
    g_httpCacheInfo.pusObjLockAt = nullptr;
    g_httpCacheInfo.phCacheMutexAt = nullptr;
    g_httpCacheInfo.phObjMutexAt = nullptr;
    return 0;
}

// Keeps the addresses of the caller's variables, not their values, so those variables must stay
// alive until HttpCacheModBind or HttpCacheModDeInit clears the pointers.
void HttpCacheModBindTo(HttpCacheStore *const *ppstStore, const uint16_t *pusObjLock, void *const *phCacheMutex,
                        void *const *phObjMutex) {
    g_httpCacheInfo.ppstStoreAt = ppstStore;
    g_httpCacheInfo.pusObjLockAt = pusObjLock;
    g_httpCacheInfo.phCacheMutexAt = phCacheMutex;
    g_httpCacheInfo.phObjMutexAt = phObjMutex;
    g_httpCacheInfo.bOwnsMutexes = 0;
}

// Bound mutexes are only forgotten, while those made by HttpCacheModInit are deleted. A second
// call finds the flag at 0 and deletes nothing.
void HttpCacheModDeInit(void) {
    HTTP_TRACE();
    if (g_httpCacheInfo.bOwnsMutexes == 1) {
        DeleteMutex(&g_httpCacheInfo.hCacheMutex);
        DeleteMutex(&g_httpCacheInfo.hObjMutex);
    }
    g_httpCacheInfo = HttpCacheModInfo{};
}

// Independent of binding, so the two can come in either order, but a later HttpCacheModDeInit
// empties the slots again.
void HttpCacheRegStoreAdapters(void) {
    g_httpCacheInfo.pfnQuery = HttpCacheQuery;
    g_httpCacheInfo.pfnUpdate = HttpCacheUpdate;
    g_httpCacheInfo.pfnDelete = HttpCacheDelete;
}

// The store and its objects stay in place; later slot calls fail with HTTP_KIND_NULL_PTR until the
// adapters are registered again.
void HttpCacheClearStoreAdapters(void) {
    g_httpCacheInfo.pfnQuery = nullptr;
    g_httpCacheInfo.pfnUpdate = nullptr;
    g_httpCacheInfo.pfnDelete = nullptr;
}

// Also returns 0 when there is no callback or no handle, so the same code runs on a host without
// mutexes. A 0 therefore means go on, not that a mutex is held.
uint32_t HttpCacheMutexLock(uint32_t ulLoc, void *hMutex) {
    HttpSspMutexLockFunc pfnLock = g_httpSmpSspInfo.pfnMutexLock;
    if (pfnLock == nullptr || hMutex == nullptr) return 0;
    return pfnLock(ulLoc, hMutex, 0);
}

// Skips a null handle just as the lock does, so a lock that did nothing is paired with an unlock
// that does nothing.
void HttpCacheMutexUnlock(uint32_t ulLoc, void *hMutex) {
    HttpSspMutexUnlockFunc pfnUnlock = g_httpSmpSspInfo.pfnMutexUnlock;
    if (pfnUnlock != nullptr && hMutex != nullptr) pfnUnlock(ulLoc, hMutex);
}

// Entries are locked one by one only if object locking is on and this object has a mutex.
// Otherwise they share one mutex, and work on one entry holds up work on the others.
void *HttpCacheEntryMutex(const HttpCacheObj *pstObj) {
    if (HttpCacheObjLockOf() == 1 && pstObj->hObjMutex != nullptr)
        return pstObj->hObjMutex;
    return HttpCacheObjMutexOf();
}

// Unregistered slots refuse with kind 6: caching needs the callback registration.
uint32_t HttpCacheSlotQuery(const HttpSmString *pstKey, HttpCacheObj **ppstObj) {
    if (g_httpCacheInfo.pfnQuery == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    // Adds no reference at this level; HttpCacheLookup does that while it still holds the mutex.
    return g_httpCacheInfo.pfnQuery(HttpCacheStoreOf(), pstKey, ppstObj);
}

uint32_t HttpCacheSlotUpdate(const HttpSmString *pstKey, HttpCacheObj *pstObj) {
    if (g_httpCacheInfo.pfnUpdate == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    return g_httpCacheInfo.pfnUpdate(HttpCacheStoreOf(), pstKey, pstObj, 0xFFFFFFFFu);
}

uint32_t HttpCacheSlotDelete(const HttpSmString *pstKey) {
    if (g_httpCacheInfo.pfnDelete == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    return g_httpCacheInfo.pfnDelete(HttpCacheStoreOf(), pstKey);
}

// A key that is not in the store is no error: the result is 0 with *ppstObj null. For a found
// object the caller owns one reference and gives it back with HttpCacheRelease. On any error
// *ppstObj stays null.
uint32_t HttpCacheLookup(const HttpSmString *pstKey, HttpCacheObj **ppstObj, const char *pcFunc, uint32_t ulLocFile) {
    *ppstObj = nullptr;
    uint32_t ulRet = HttpCacheMutexLock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
    if (ulRet != 0) {
        HTTP_LOG_AS(1, pcFunc, "[HTTP] Lock failure. FUNC:%s ExtInfo:  ulRetVal = %lu",
                    static_cast<unsigned long>(ulRet));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    HttpCacheObj *pstObj = nullptr;
    ulRet = HttpCacheSlotQuery(pstKey, &pstObj);
    if (ulRet != 0) {
        HttpCacheMutexUnlock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Cache query failed FUNC: %s ExtInfo:result = 0x%x.", ulRet);
        // A missing registration keeps its own kind, so the caller can tell it from a failing
        // store.
        return (HTTP_ERR_KIND(ulRet) == HTTP_KIND_NULL_PTR) ? ulRet
                                                            : HTTP_ERR(HTTP_CACHE_KIND_QUERY_FAILED);
    }
    if (pstObj != nullptr) {
        // Taken before the unlock. Otherwise another thread could remove the key in between, and
        // the object could be freed before this caller had a hold on it.
        ulRet = HttpCacheObjIncRefCount(pstObj, HTTP_LOCID());
        if (ulRet != 0) {
            HttpCacheMutexUnlock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
            HTTP_LOG_AS(2, pcFunc, "[HTTP] HttpCacheObjIncRefCount failed FUNC: %s result = 0x%x.",
                        ulRet);
            return ulRet;
        }
    }
    HttpCacheMutexUnlock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
    *ppstObj = pstObj;
    return 0;
}

// Gives back the reference from HttpCacheLookup. The caller's pointer is cleared even if a lock
// error is returned, so there is nothing left to release a second time.
uint32_t HttpCacheRelease(HttpCacheObj **ppstObj, uint32_t ulLocFile) {
    if (*ppstObj == nullptr) return 0;
    const uint32_t ulLock = HttpCacheMutexLock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
    // A failed lock still drops the reference: the object would leak otherwise. The store's own
    // reference keeps a stored object alive, so no store call can see it freed.
    HttpCacheObjDestroy(ppstObj, HTTP_LOCID());
    if (ulLock != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo:  ulRetVal = %lu",
                 static_cast<unsigned long>(ulLock));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    HttpCacheMutexUnlock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
    return 0;
}

// A lock failure and a store failure come back as different kinds, and
// HttpCacheProcessUpdateBodyFailure depends on telling them apart.
uint32_t HttpCacheRemoveKey(const HttpSmString *pstKey, uint32_t ulLocFile) {
    const uint32_t ulLock = HttpCacheMutexLock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
    if (ulLock != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo:  ulRetVal = %lu",
                 static_cast<unsigned long>(ulLock));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    const uint32_t ulRet = HttpCacheSlotDelete(pstKey);
    HttpCacheMutexUnlock((ulLocFile << 16) | __LINE__, HttpCacheMutexOf());
    return ulRet;
}

// ---------------------------------------------------------------------------------------------
// Adapters and store calls.

uint32_t HttpCacheQuery(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                        HttpCacheObj **ppvObj) {
    HTTP_TRACE();
    if (pstStore == nullptr || pstKey == nullptr || ppvObj == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *ppvObj = nullptr;
    // A miss arrives here as 0 with a null object, so HTTP_CACHE_KIND_QUERY_FAILED stands for a
    // failing call and not for an absent key.
    if (HttpCacheGetObject(pstStore, pstKey, ppvObj) != 0) {
        *ppvObj = nullptr;
        return HTTP_ERR(HTTP_CACHE_KIND_QUERY_FAILED);
    }
    return 0;
}

uint32_t HttpCacheUpdate(HttpCacheStore *pstStore, const HttpSmString *pstKey, HttpCacheObj *pvObj,
                         uint32_t ulParam) {
    HTTP_TRACE();
    if (pstStore == nullptr || pstKey == nullptr || pvObj == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // The store's own code ends here: callers see one kind for any refusal.
    if (HttpCacheAddObject(pstStore, pstKey, pvObj, ulParam) != 0)
        return HTTP_ERR(HTTP_CACHE_KIND_UPDATE_FAILED);
    return 0;
}

uint32_t HttpCacheDelete(HttpCacheStore *pstStore, const HttpSmString *pstKey) {
    HTTP_TRACE();
    if (pstStore == nullptr || pstKey == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    if (HttpCacheRemoveObject(pstStore, pstKey) != 0) return HTTP_ERR(HTTP_CACHE_KIND_DELETE_FAILED);
    return 0;
}

uint32_t HttpCacheAddObject(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                            HttpCacheObj *pvObj, uint32_t ulParam) {
    HTTP_TRACE();
    if (pstStore == nullptr || pstStore->pfnAdd == nullptr || pstKey == nullptr || pvObj == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // The key struct lives for this call only and borrows the bytes of pstKey, so a store that
    // keeps the key needs its own copy.
    const HttpCacheKey stKey = {pstKey->pucData, pstKey->ulLength};
    const uint32_t ulRet = pstStore->pfnAdd(pstStore, &stKey, pvObj, ulParam);
    // Just the low 12 bits of the store's code survive: 0x12345 is folded to 0x345 on top of
    // HTTP_ERR(0).
    return ulRet == 0 ? 0 : Fold(ulRet);
}

uint32_t HttpCacheGetObject(HttpCacheStore *pstStore, const HttpSmString *pstKey,
                            HttpCacheObj **ppvObj) {
    HTTP_TRACE();
    if (pstStore == nullptr || pstStore->pfnGet == nullptr || pstKey == nullptr || ppvObj == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    *ppvObj = nullptr;
    const HttpCacheKey stKey = {pstKey->pucData, pstKey->ulLength};
    const uint32_t ulRet = pstStore->pfnGet(pstStore, &stKey, ppvObj);
    if (ulRet == 0) return 0;
    *ppvObj = nullptr;
    // Not found is an ordinary answer to a query, so it becomes 0 with the null set just before.
    return ulRet == HTTP_CACHE_STORE_NOT_FOUND ? 0 : Fold(ulRet);
}

uint32_t HttpCacheRemoveObject(HttpCacheStore *pstStore, const HttpSmString *pstKey) {
    HTTP_TRACE();
    if (pstStore == nullptr || pstStore->pfnRemove == nullptr || pstKey == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    const HttpCacheKey stKey = {pstKey->pucData, pstKey->ulLength};
    const uint32_t ulRet = pstStore->pfnRemove(pstStore, &stKey);
    // HTTP_CACHE_STORE_NOT_FOUND gets no special treatment, unlike in HttpCacheGetObject: a store
    // that returns it for an absent key makes the removal an error.
    return ulRet == 0 ? 0 : Fold(ulRet);
}

// ---------------------------------------------------------------------------------------------
// The host's calls.

uint32_t HttpApiCacheClearAllObject(void) {
    HTTP_TRACE();
    HttpCacheStore *pstStore = HttpCacheStoreOf();
    if (pstStore == nullptr || pstStore->pfnClearAll == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    const uint32_t ulLock = HTTP_CACHE_LOCK(HttpCacheMutexOf());
    if (ulLock != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo:  ulRetVal = %lu",
                 static_cast<unsigned long>(ulLock));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // Runs under the cache mutex so that no lookup is halfway through. Objects already handed out
    // by HttpCacheLookup carry their own reference and outlive the store's.
    const uint32_t ulRet = pstStore->pfnClearAll(pstStore);
    HTTP_CACHE_UNLOCK(HttpCacheMutexOf());
    return ulRet == 0 ? 0 : Fold(ulRet);
}

uint32_t HttpApiCacheGetMaxSize(uint32_t *pulMaxSize) {
    HTTP_TRACE();
    HttpCacheStore *pstStore = HttpCacheStoreOf();
    if (pstStore == nullptr || pstStore->pfnGetMaxSize == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // The store's code is passed up as it is, not folded as in HttpApiCacheClearAllObject.
    return pstStore->pfnGetMaxSize(pstStore, pulMaxSize);
}

// The cache mutex is not taken, so the size can be out of date by the time the caller reads it.
uint32_t HttpApiCacheGetUsedSize(uint32_t *pulUsedSize) {
    HTTP_TRACE();
    HttpCacheStore *pstStore = HttpCacheStoreOf();
    if (pstStore == nullptr || pulUsedSize == nullptr || pstStore->pfnGetUsedSize == nullptr)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return pstStore->pfnGetUsedSize(pstStore, pulUsedSize);
}

// ---------------------------------------------------------------------------------------------
// Cache objects.

uint32_t HttpCacheObjCreate(HttpMsg *pstHttpMsg, HttpCacheObj **ppstMe) {
    HTTP_TRACE();
    if (pstHttpMsg == nullptr || ppstMe == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo:pstHttpMsg = %p,ppstMe= %p",
                 static_cast<void *>(pstHttpMsg), static_cast<void *>(ppstMe));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppstMe = nullptr;
    auto *pstObj = static_cast<HttpCacheObj *>(HttpDynAlloc(HTTP_MID_CACHE, sizeof(HttpCacheObj)));
    if (pstObj == nullptr) {
        HTTP_LOG(1, "[HTTP] Mem Alloc Falied FUNC: %s ExtInfo:alloc size = %lu",
                 static_cast<unsigned long>(sizeof(HttpCacheObj)));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Zeroing leaves hObjMutex null when no mutex is created below; HttpCacheEntryMutex then falls
    // back to the shared one and DeleteMutex has nothing to delete.
    std::memset(pstObj, 0, sizeof(*pstObj));
    if (HttpCacheObjLockOf() == 1 && g_httpSmpSspInfo.pfnMutexCreate != nullptr) {
        const uint32_t ulRet = g_httpSmpSspInfo.pfnMutexCreate(1, &pstObj->hObjMutex);
        if (ulRet != 0) {
            // No message reference has been taken yet, so freeing the memory is the whole undo.
            g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CACHE, pstObj);
            HTTP_LOG(1, "[HTTP] HTTP_MUTEX_CREATE failure. FUNC: %s  ExtInfo: ulRetVal = 0X%x ",
                     ulRet);
            return HTTP_ERR(16);
        }
    }
    HttpMsg *pstRef = nullptr;
    // The object gets a reference of its own, and the caller still has to release the one it came
    // with, as HttpCacheUpdateObjInfo does for pstCopy.
    const uint32_t ulRet = HttpApiDsmCopyMsgRef(pstHttpMsg, &pstRef);
    if (ulRet != 0) {
        DeleteMutex(&pstObj->hObjMutex);
        g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CACHE, pstObj);
        HTTP_LOG(1, "[HTTP] Copy Msg Failed FUNC: %s ExtInfo:pstHttpMsg=%p  ret = 0x%x",
                 static_cast<void *>(pstHttpMsg), ulRet);
        return ulRet;
    }
    pstObj->pvObj = pstRef;
    pstObj->ulObjType = HTTP_CACHE_OBJ_TYPE_MSG;
    // This one reference belongs to the creator. A store that keeps the object has to add its own,
    // or the creator's HttpCacheObjDestroy frees it.
    pstObj->iRefCount = 1;
    // Zeroed fields could be read as real data, so the dates and the age get explicit markers for
    // not set.
    pstObj->stReqDate.usYear = kCacheNoYear;
    pstObj->stStoreDate.usYear = kCacheNoYear;
    pstObj->ulStoreAge = kCacheNoAge;
    // The object carries its own operations, so a store can count, measure and drop it through
    // these pointers.
    pstObj->pfnIncRefCount = HttpCacheObjIncRefCount;
    pstObj->pfnGetRefCount = HttpCacheObjGetRefCount;
    pstObj->pfnGetObjType = HttpCacheObjGetObjType;
    pstObj->pfnGetObjSize = HttpCacheObjGetObjSize;
    pstObj->pfnGetObj = HttpCacheObjGetObj;
    pstObj->pfnDestroy = HttpCacheObjDestroy;
    *ppstMe = pstObj;
    return 0;
}

uint32_t HttpCacheObjIncRefCount(HttpCacheObj *pstMe, uint32_t ulLocationID) {
    HTTP_TRACE();
    if (pstMe == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstMe = %p,ulLocationID = %lu",
                 static_cast<void *>(pstMe), static_cast<unsigned long>(ulLocationID));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // A negative count is refused as invalid. At 0x7FFFFFFF one more step would overflow the
    // signed count, and an overflowed count could free an object still in use.
    if (pstMe->iRefCount < 0 || pstMe->iRefCount == 0x7FFFFFFF) {
        HTTP_LOG(2, "[HTTP] Invalid refCount FUNC: %s ExtInfo: iRefCount = %lu",
                 static_cast<unsigned long>(static_cast<uint32_t>(pstMe->iRefCount)));
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    // Plain arithmetic, not atomic: for an object that others can reach, the caller holds the
    // cache mutex, as HttpCacheLookup does.
    pstMe->iRefCount++;
    return 0;
}

// The count is a snapshot; without the cache mutex it may have changed by the time it is used.
uint32_t HttpCacheObjGetRefCount(HttpCacheObj *pstMe, int32_t *piRefCount) {
    HTTP_TRACE();
    if (pstMe == nullptr || piRefCount == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstMe = %p,piRefCount = %p",
                 static_cast<void *>(pstMe), static_cast<void *>(piRefCount));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *piRefCount = pstMe->iRefCount;
    return 0;
}

uint32_t HttpCacheObjGetObjType(HttpCacheObj *pstMe, uint32_t *pulObjType) {
    HTTP_TRACE();
    if (pstMe == nullptr || pulObjType == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstMe = %p,pulObjType = %p",
                 static_cast<void *>(pstMe), static_cast<void *>(pulObjType));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *pulObjType = pstMe->ulObjType;
    return 0;
}

// Lends the pointer without adding a message reference. It stays good only while the caller holds
// the object and HttpCacheUpdateObjInfo has not swapped in another message.
uint32_t HttpCacheObjGetObj(HttpCacheObj *pstMe, void **ppvObj) {
    HTTP_TRACE();
    if (pstMe == nullptr || ppvObj == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstMe = %p,ppvObj = %p",
                 static_cast<void *>(pstMe), static_cast<void *>(ppvObj));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    *ppvObj = pstMe->pvObj;
    return 0;
}

// An object without a message or without a memory context cannot be measured and gives a plain 1,
// not an HTTP_ERR code.
uint32_t HttpCacheObjGetObjSize(HttpCacheObj *pstMe, uint32_t *pulObjSize) {
    HTTP_TRACE();
    const HttpMsg *pstMsg = (pstMe != nullptr) ? static_cast<const HttpMsg *>(pstMe->pvObj) : nullptr;
    if (pstMsg == nullptr || pulObjSize == nullptr || pstMsg->pstMemCp == nullptr ||
        pstMsg->pstMemCp->pvCtx == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: pstMe=[%p], pulObjSize=[%p].",
                 static_cast<void *>(pstMe), static_cast<void *>(pulObjSize));
        return 1;
    }
    // Counts the memory the message has reserved, free part included, since that stays taken while
    // the object lives. With 3000 bytes used, 1096 free and a 10000-byte body the result is 14096
    // plus the two struct sizes. The sum is 64-bit and is capped at UINT32_MAX, so a huge entry
    // cannot wrap to a small size.
    uint64_t ullSize = static_cast<uint64_t>(HttpApiMmGetBufMemUsedSize(pstMsg->pstMemCp)) +
                       HttpApiMmGetBufMemFreeSize(pstMsg->pstMemCp) + sizeof(HttpCacheObj);
    if (pstMsg->hdlBody != nullptr)
        ullSize += static_cast<uint64_t>(HttpApiDsmGetLenFromBody(pstMsg->hdlBody)) + sizeof(RefString);
    *pulObjSize = ullSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ullSize);
    return 0;
}

// Gives up one reference and clears the caller's pointer, whether or not the object lives on. A
// count of 0 or less is logged and left alone. For a shared object the caller holds the cache
// mutex where it can, as in HttpCacheRelease.
void HttpCacheObjDestroy(HttpCacheObj **ppstMe, uint32_t ulLocationID) {
    HTTP_TRACE();
    if (ppstMe == nullptr || *ppstMe == nullptr || (*ppstMe)->iRefCount <= 0) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo:ppstMe = %p,LocationID= %lu",
                 static_cast<void *>(ppstMe), static_cast<unsigned long>(ulLocationID));
        return;
    }
    HttpCacheObj *pstObj = *ppstMe;
    *ppstMe = nullptr;
    // An object held by the store and one user goes from 2 to 1 here and stays; the next call
    // takes it to 0 and frees it.
    if (--pstObj->iRefCount > 0) return;
    auto *pstMsg = static_cast<HttpMsg *>(pstObj->pvObj);
    // Drops the object's own reference to the message, which lives on if someone else still holds
    // one.
    if (pstMsg != nullptr) HttpApiDsmReleaseMsgRef(&pstMsg);
    pstObj->pvObj = nullptr;
    // The object's mutex goes with it, so no thread may hold or wait for it when the last
    // reference is dropped.
    DeleteMutex(&pstObj->hObjMutex);
    g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CACHE, pstObj);
}

}  // extern "C"
