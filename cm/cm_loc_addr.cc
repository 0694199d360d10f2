// The context's list of local end points: add, delete and read (configuration ids 1, 2, 3).
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Keeps a context's array of local end points, where each entry owns its own address list, and
// guards it with the context mutex. An add copies everything into an array one larger; a delete
// moves the remaining entries into one that is smaller. The new array replaces the old one only
// when it is complete, so a failed allocation leaves the list as it was. A read copies the list
// into memory from the caller's allocator, so nothing handed out points into the context.
HTTP_SOURCE_FILE(50, HTTP_LOGMOD_CM)

namespace {

// The limit is tested before the new count is formed, so the count plus one can't wrap. The
// 100000th end point is still accepted and the next is refused.
constexpr uint32_t kMaxLocAddr = 100000;

void FreeCm(void *pv) {
    if (pv != nullptr) g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, pv);
}

// Null address lists are passed over, which lets it release an array that was zeroed and only
// partly filled.
void FreeList(HttpEndPointAddr *pstList, uint32_t ulNum) {
    if (pstList == nullptr) return;
    for (uint32_t i = 0; i < ulNum; ++i) FreeCm(pstList[i].pstIpAddrList);
    FreeCm(pstList);
}

// Add uses this to spot duplicates and delete to find its entry, so both agree on what counts as
// the same end point.
bool SameEp(const HttpEndPointAddr &a, const HttpEndPointAddr &b) { return HttpEndPointIsSame(&a, &b, 1) == 1; }

}  // namespace

extern "C" {

// Adds a copy of the end point, so the caller keeps its own. Adding one that is already listed
// succeeds and changes nothing.
uint32_t HttpCmAddLocAddr(uint32_t ulCmCtxId, const HttpEndPointAddr *e) {
    HTTP_TRACE();
    if (e == nullptr || ulCmCtxId >= HTTP_CM_MAX_CTX || e->pstIpAddrList == nullptr) {
        HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstLocAddr=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<const void *>(e));
        return HTTP_ERR(201);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) {  // an unused context has no mutex to take
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu", static_cast<unsigned long>(ulCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    uint32_t ulRet = 0;
    // Looks for a duplicate first. An existing entry without an address list stops the add, before
    // anything has been allocated.
    for (uint32_t i = 0; i < x->ulLocAddrNum; ++i) {
        if (x->pstLocAddrList[i].pstIpAddrList == nullptr) {
            HTTP_LOG(3, "[HTTP] pstIpAddrList is null ptr. FUNC: %s, ExtInfo: ulCmCtxId=%lu, iIndexEp=%lu.",
                     static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(i));
            HTTP_CM_UNLOCK(x->pCmCtxMutex);
            return HTTP_ERR(HTTP_KIND_NULL_PTR);
        }
        if (SameEp(x->pstLocAddrList[i], *e)) {
            HTTP_CM_UNLOCK(x->pCmCtxMutex);
            return 0;
        }
    }
    // Tested after the duplicate scan, so an end point already listed is still accepted when the
    // list is full.
    if (x->ulLocAddrNum >= kMaxLocAddr) {
        HTTP_LOG(3, "[HTTP] Local address configured exceeded the limit. FUNC: %s, ExtInfo: ulCmCtxId=%lu, iIndexEp=%lu.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(x->ulLocAddrNum));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(HTTP_KIND_FAILED);
    }
    const uint32_t ulNew = x->ulLocAddrNum + 1;
    const uint32_t ulSize = HttpCmArraySize(ulNew, sizeof(HttpEndPointAddr));
    auto *pstNew = static_cast<HttpEndPointAddr *>(HttpDynAlloc(HTTP_MID_CM, ulSize));
    if (pstNew == nullptr) {
        HTTP_LOG(1, "[HTTP] Call HTTP_CM_DYN_ALLOC failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCount=%lu.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(ulNew));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Zeroing is what makes the error path work. If the copy of entry 2 out of 5 fails, entries 0
    // and 1 own lists and the others hold null, and FreeList can release the whole array.
    std::memset(pstNew, 0, ulSize);
    for (uint32_t i = 0; i < x->ulLocAddrNum && ulRet == 0; ++i) {
        const HttpEndPointAddr &o = x->pstLocAddrList[i];
        pstNew[i].iPort = o.iPort;
        if (HttpCmCopyAddrList(o.ulIpAddrNum, o.pstIpAddrList, &pstNew[i].pstIpAddrList) != 0) {
            HTTP_LOG(1, " [HTTP] Call HTTP_CM_DYN_ALLOC failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulTmpCount=%lu.",
                     static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(i));
            ulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        } else {
            // Set only once the addresses are there, so a count never stands beside a missing
            // list.
            pstNew[i].ulIpAddrNum = o.ulIpAddrNum;
        }
    }
    HttpEndPointAddr &n = pstNew[ulNew - 1];
    if (ulRet == 0) {
        n.iPort = e->iPort;
        if (HttpCmCopyAddrList(e->ulIpAddrNum, e->pstIpAddrList, &n.pstIpAddrList) != 0) {
            HTTP_LOG(1, "[HTTP] Call HTTP_CM_DYN_ALLOC failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulTmpCount=%lu.",
                     static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(ulNew - 1));
            ulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        } else {
            n.ulIpAddrNum = e->ulIpAddrNum;
        }
    }
    if (ulRet != 0) {
        // The context still points at its old array here, which has not been changed.
        FreeList(pstNew, ulNew);
    } else {
        // The new array has its own copy of each address list, so the old one can be released
        // completely, lists included.
        FreeList(x->pstLocAddrList, x->ulLocAddrNum);
        x->pstLocAddrList = pstNew;
        x->ulLocAddrNum = ulNew;
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return ulRet;
}

// Removes the first entry that matches the given end point. An unused context and an empty list
// both give 201, and an end point that isn't listed gives 226.
uint32_t HttpCmDelLocAddr(uint32_t ulCmCtxId, const HttpEndPointAddr *e) {
    HTTP_TRACE();
    if (e == nullptr || ulCmCtxId >= HTTP_CM_MAX_CTX || e->pstIpAddrList == nullptr) {
        HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstLocAddr=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<const void *>(e));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    // An unused context has no mutex to take, so it skips the lock and is turned away by the next
    // test, which must also avoid unlocking it.
    if (x != nullptr && HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu ", static_cast<unsigned long>(ulCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    if (x == nullptr || x->ulLocAddrNum == 0) {
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, pstLocAddrList=%p.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX),
                 x != nullptr ? static_cast<void *>(x->pstLocAddrList) : nullptr);
        if (x != nullptr) HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(201);
    }
    // The count itself stands for "not found", as valid indexes lie below it. With three entries
    // ulAt starts at 3, and a match at index 1 sets it to 1 and ends the loop.
    uint32_t ulAt = x->ulLocAddrNum;
    for (uint32_t i = 0; i < x->ulLocAddrNum && ulAt == x->ulLocAddrNum; ++i)
        if (SameEp(x->pstLocAddrList[i], *e)) ulAt = i;
    if (ulAt == x->ulLocAddrNum) {
        HTTP_LOG(3, "[HTTP] Dest EndPoint not found. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, pstLocAddr=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<const void *>(e));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(226);
    }
    // Removing the only entry leaves nothing to move, so no zero-sized array is requested and the
    // list goes back to null.
    if (x->ulLocAddrNum == 1) {
        FreeList(x->pstLocAddrList, 1);
        x->pstLocAddrList = nullptr;
        x->ulLocAddrNum = 0;
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return 0;
    }
    const uint32_t ulSize = HttpCmArraySize(x->ulLocAddrNum - 1, sizeof(HttpEndPointAddr));
    auto *pstNew = static_cast<HttpEndPointAddr *>(HttpDynAlloc(HTTP_MID_CM, ulSize));
    // Nothing has been released yet, so the end point simply stays listed.
    if (pstNew == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc Mem Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu, pstLocAddr=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<const void *>(e));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Moves the entries with their address pointers and copies no addresses. Removing index 1 of
    // three puts the old entries 0 and 2 at 0 and 1.
    for (uint32_t i = 0, j = 0; i < x->ulLocAddrNum; ++i)
        if (i != ulAt) pstNew[j++] = x->pstLocAddrList[i];
    // Only the removed entry's addresses are freed. The other lists now belong to the new array,
    // so calling FreeList on the old one would destroy them.
    FreeCm(x->pstLocAddrList[ulAt].pstIpAddrList);
    FreeCm(x->pstLocAddrList);
    x->pstLocAddrList = pstNew;
    x->ulLocAddrNum--;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return 0;
}

// Gives the caller a full copy of the list, built with the allocator found in r->pstMemcp. The
// caller owns that memory, including what a failed call has already stored in r.
uint32_t HttpCmGetLocAddr(uint32_t ulCmCtxId, HttpLocAddrInfo *r) {
    HTTP_TRACE();
    if (r == nullptr || ulCmCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstLocAddrInfo=%p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(r));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpMemCp *mc = r->pstMemcp;
    // pfnFree is required although it is not called here, because the result is left for the host
    // to free.
    if (mc == nullptr || mc->pvCtx == nullptr || mc->pfnAlloc == nullptr || mc->pfnFree == nullptr) {
        HTTP_LOG(3, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulMaxCtxNum=%lu, pstLocAddrInfo=%p, pstMemcp=null",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX), static_cast<void *>(r));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    HttpCmCtx *x = HttpCmUsedCtx(ulCmCtxId);
    if (x == nullptr) {
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu.", static_cast<unsigned long>(ulCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // Reset only after the parameters, the context and the lock have passed, so earlier errors
    // leave r untouched. An empty list returns 200 with a count of 0 and a null list.
    r->ulCount = 0;
    r->pstEndPointList = nullptr;
    uint32_t ulRet = 0;
    if (x->ulLocAddrNum == 0) {
        HTTP_LOG(3, "[HTTP] Context abnormal. FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCount=%lu, pstLocAddrList=%p",
                 static_cast<unsigned long>(ulCmCtxId), 0ul, static_cast<void *>(x->pstLocAddrList));
        ulRet = HTTP_ERR(200);
    } else {
        const uint32_t ulSize = HttpCmArraySize(x->ulLocAddrNum, sizeof(HttpEndPointAddr));
        auto *pstList = ulSize == 0 ? nullptr : static_cast<HttpEndPointAddr *>(mc->pfnAlloc(mc, ulSize));
        if (pstList == nullptr) {
            HTTP_LOG(3, "[HTTP] 1) Alloc Mem Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, pstEndPointList=0, ulCount=%lu.",
                     static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(x->ulLocAddrNum));
            ulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        } else {
            std::memset(pstList, 0, ulSize);  // the host can free what it got after a failure part-way
            // The full count is set before the entries are filled. If entry 1 of three fails, the
            // caller sees a count of 3 with entry 0 complete and the other two zeroed.
            r->ulCount = x->ulLocAddrNum;
            r->pstEndPointList = pstList;
            for (uint32_t i = 0; i < x->ulLocAddrNum && ulRet == 0; ++i) {
                const HttpEndPointAddr &o = x->pstLocAddrList[i];
                // An entry without addresses would lead to a zero-byte request, so it ends the
                // read with an error instead.
                if (o.ulIpAddrNum == 0 || o.pstIpAddrList == nullptr) {
                    HTTP_LOG(3, "[HTTP] Loc addr . FUNC: %s, ExtInfo: ulCmCtxId=%lu, pstEndPointList=0, i=%lu",
                             static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(i));
                    ulRet = HTTP_ERR(200);
                    break;
                }
                const uint32_t ulBytes = o.ulIpAddrNum * static_cast<uint32_t>(sizeof(HttpIpAddr));  // bounded at copy
                auto *pstAddr = static_cast<HttpIpAddr *>(mc->pfnAlloc(mc, ulBytes));
                if (pstAddr == nullptr) {
                    HTTP_LOG(3, "[HTTP] 2) Alloc Mem Failed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, pstEndPointList=0, i=%lu",
                             static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(i));
                    ulRet = HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
                    break;
                }
                std::memcpy(pstAddr, o.pstIpAddrList, ulBytes);
                // Written in one step after the copy, so an entry is either still zero or
                // complete. The pointer is the caller's copy, not the context's list.
                pstList[i] = HttpEndPointAddr{o.iPort, o.ulIpAddrNum, pstAddr};
            }
        }
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return ulRet;
}

}  // extern "C"
