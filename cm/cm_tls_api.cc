// The host's TLS record "bcTC" and the four entries through which the host reaches its own TLS
// callbacks: context objects and sessions.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Keeps the host's TLS functions in g_httpStackCmInfo and forwards calls to them. A record is
// prepared by HttpApiCmTlsInitCallbackParam, filled in by the host and then checked and copied by
// HttpApiCmTlsRegCallbackFunc; until that has happened the forwarding entries return 234. Freeing
// a TLS context is the long path: the context is marked as being freed, its links are destroyed,
// its waiting requests are released, and only then does the host's own function run. The session
// entry instead finds one link and calls the host under that link's mutex.
HTTP_SOURCE_FILE(39, HTTP_LOGMOD_CM)

namespace {

// Every link using the context is destroyed, wherever it stands: connecting, between attempts,
// before an upgrade (holds: nothing; takes each link's mutex in turn).
uint32_t HttpCmTlsResetCmCbList(HttpCmCtx *x, const void *pvTlsCtx) {
    for (uint32_t i = 0; i < x->ulMaxCmCbNum; ++i) {
        HttpCmCb *b = &x->pstCmCbArray[i];
        if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
            HTTP_LOG_AS(1, "HttpApiCmHiTlsFreeCtxObject", "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu,ulHttpCmCbId=0x%X, ulRet = %lu",
                        static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, 17ul);
            // The walk stops here, and links already passed stay destroyed. The caller sees the
            // error and does not call the host's free function.
            return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        }
        // HttpCmResetCmCbAndUnlock gives the mutex back itself, so only the other branch unlocks.
        // The test runs under the mutex because a link's use and TLS context may change until it
        // is held.
        if (b->bIsUsed == 1 && b->pvTlsCtx == pvTlsCtx) {
            static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DESTROY));
        } else {
            HTTP_CM_UNLOCK(b->pCmCbMutex);
        }
    }
    return 0;
}

// Requests waiting in groups for the context go with CM event 3 (takes: the context mutex).
uint32_t ReleaseGroupWaiters(HttpCmCtx *x, const void *pvTlsCtx) {
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    // Matching requests are moved to this local list under the mutex and dealt with after the
    // unlock, so the event and the freeing do not run with the context mutex held.
    HttpList stTaken{};
    HttpListNode *g = x->stGrpList.pstHead;
    for (uint32_t i = 0; i < x->stGrpList.ulCount && g != nullptr; ++i, g = g->pstNext) {
        HttpList &l = HttpCmNodeOwner<HttpCmGrpCb>(g)->stWaitMsgCbList;
        HttpListNode *n = l.pstHead;
        while (n != nullptr) {
            // The successor is read first, because moving the node to stTaken rewrites its links.
            HttpListNode *next = n->pstNext;
            HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(n);
            if (m->pvTlsCtx == pvTlsCtx) {
                HttpListDelNode(&l, n);
                // The request has left its group, so it must not name one when it is freed.
                m->ulHttpGrpCbId = HTTP_INVALID_ID;
                HttpListAddNode(&stTaken, n);
            }
            n = next;
        }
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    // Each round takes the head off the list, so the count copied at the start bounds the loop.
    for (uint32_t i = stTaken.ulCount; i != 0 && stTaken.pstHead != nullptr; --i) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(stTaken.pstHead);
        HttpListDelNode(&stTaken, &m->stNode);
        // A cancelled request gets no event, but it is freed like the others.
        if ((m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) == 0) static_cast<void>(HttpCmHiEventIndInner(x, nullptr, m, 3));
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
    }
    return 0;
}

// Sets the mark or, with null, clears it. HttpCmFsmCreateTlsConn compares a link's TLS context
// with this mark before it connects.
void SetFreeing(HttpCmCtx *x, void *pv) {
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return;
    x->pvTlsCtxFreeing = pv;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
}

}  // namespace

extern "C" {

uint32_t HttpApiCmTlsInitCallbackParam(HttpCmTlsCallbackParam *p) {
    HTTP_TRACE();
    if (p == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    // Zeroing leaves each function the host does not fill in as null, which registration then
    // detects.
    HTTP_MEMSET_S(p, sizeof(*p), 0, sizeof(*p));
    p->ulMagic = HTTP_CM_TLS_CALLBACK_MAGIC;
    return 0;
}

uint32_t HttpApiCmTlsRegCallbackFunc(const HttpCmTlsCallbackParam *p) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    if (p == nullptr || p->ulMagic != HTTP_CM_TLS_CALLBACK_MAGIC) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // All six functions are required, and the test comes before the stored table is touched, so an
    // incomplete record leaves the earlier registration as it was.
    if (p->pfnAllocCtx == nullptr || p->pfnFreeCtx == nullptr || p->pfnGetSession == nullptr ||
        p->pfnFreeSession == nullptr || p->pfnCreateConn == nullptr || p->pfnSixth == nullptr)
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    HTTP_MEMSET_S(&g_httpStackCmInfo.stTlsCallback, sizeof(g_httpStackCmInfo.stTlsCallback), 0,
                  sizeof(g_httpStackCmInfo.stTlsCallback));
    g_httpStackCmInfo.stTlsCallback = *p;
    // The magic vouches for the caller's record only; the stored copy carries 0.
    g_httpStackCmInfo.stTlsCallback.ulMagic = 0;
    return 0;
}

uint32_t HttpApiCmHiTlsAllocCtxObject(uintptr_t w1, uintptr_t w2, uintptr_t w3, uintptr_t w4) {
    HTTP_TRACE();
    // The pointer is copied once, so the value tested is the value called.
    HttpCmTlsAllocCtxFunc pfn = g_httpStackCmInfo.stTlsCallback.pfnAllocCtx;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] Null ptr HTTP_CM_LI_TLS_ALLOC_CTX. FUNC: %s ");
        return HTTP_ERR(234);
    }
    return pfn(w1, w2, w3, w4);
}

// The first argument is ignored; only w1 and w2 reach the host.
uint32_t HttpApiCmHiTlsFreeSession(uintptr_t, uintptr_t w1, uintptr_t w2) {
    HTTP_TRACE();
    HttpCmTlsFreeSessionFunc pfn = g_httpStackCmInfo.stTlsCallback.pfnFreeSession;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] Null ptr HTTP_CM_LI_TLS_FREE_SESSION. FUNC: %s ");
        return HTTP_ERR(234);
    }
    return pfn(w1, w2);
}

uint32_t HttpApiCmHiTlsFreeCtxObject(uint32_t ulCtxId, void *pvTlsCtx, uintptr_t, uintptr_t ulHostWord) {
    HTTP_TRACE();
    HttpCmTlsFreeCtxFunc pfn = g_httpStackCmInfo.stTlsCallback.pfnFreeCtx;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] Null ptr HTTP_CM_LI_TLS_FREE_CTX. FUNC: %s ");
        return HTTP_ERR(234);
    }
    if (ulCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(2, "[HTTP] Invalid CmCtxId in. FUNC: %s CmCtxId=%lu should be < %lu", static_cast<unsigned long>(ulCtxId),
                 static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    // From here on, each way out has to pass HttpCmCtxLeave, the error returns included.
    HttpCmCtxEnter(ulCtxId);
    HttpCmCtx *x = HttpCmUsedCtx(ulCtxId);
    if (x == nullptr) {  // an unused context has no mutex to take
        HTTP_LOG(3, "[HTTP] CM Context havent initialed. FUNC: %s, ExtInfo: ulCmCtxId=%lu, MaxCmCtxId=%lu",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        HttpCmCtxLeave(ulCtxId);
        return HTTP_ERR(201);
    }
    // The mark goes up before the walk over the links; otherwise a link whose slot was already
    // passed could start a connect with this TLS context.
    SetFreeing(x, pvTlsCtx);
    uint32_t ulRet = HttpCmTlsResetCmCbList(x, pvTlsCtx);
    // Waiting requests are released only after all links were reset; a lock failure in the walk
    // leaves them queued.
    if (ulRet == 0) ulRet = ReleaseGroupWaiters(x, pvTlsCtx);
    HttpCmCtxLeave(ulCtxId);
    // The host still owns the TLS context after a failure, so the mark is taken back and links may
    // connect with it again.
    if (ulRet != 0) {
        SetFreeing(x, nullptr);
        return ulRet;
    }
    // The host's function runs after HttpCmCtxLeave, with the mark still set until it returns.
    ulRet = pfn(ulCtxId, pvTlsCtx, ulHostWord);
    SetFreeing(x, nullptr);
    return ulRet;
}

uint32_t HttpApiCmHiTlsGetSession(uint32_t ulCtxId, uint32_t ulCbId, uintptr_t w1, uintptr_t w2, uintptr_t w3) {
    HTTP_TRACE();
    HttpCmTlsGetSessionFunc pfn = g_httpStackCmInfo.stTlsCallback.pfnGetSession;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] Null ptr HTTP_CM_LI_TLS_GET_SESSION. FUNC: %s ");
        return HTTP_ERR(234);
    }
    // The context id before the hook: no hook is entered for a context that does not exist.
    if (ulCtxId >= HTTP_CM_MAX_CTX) {
        HTTP_LOG(2, "[HTTP] Invalid ctx id. FUNC : %s, ExtInfo : ulHttpCmCtxId = %lu,  HTTP_CM_MAX_CTX = %lu",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    HttpCmCtxEnter(ulCtxId);
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = nullptr;
    uint32_t ulRet = HttpCmGetCmCb(ulCtxId, ulCbId, &x, &b);
    if (ulRet != 0) {
        HttpCmCtxLeave(ulCtxId);
        return ulRet;
    }
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu,ulHttpCmCbId=%lu, ulRet = %lu",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId), 17ul);
        HttpCmCtxLeave(ulCtxId);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // The look-up took place before the mutex was held, so the link may have been released or its
    // slot given to another link meanwhile. Comparing the id catches the second case.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulCbId) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d",
                 static_cast<unsigned long>(ulCtxId), ulCbId, static_cast<int>(HTTP_CM_MAX_CTX), static_cast<int>(b->bIsUsed),
                 static_cast<int>(b->enLinkState));
        ulRet = HTTP_ERR(205);
    } else if ((b->ulTlsType == 1 || b->ulTlsType == 2) && b->ulTptLinkId != HTTP_INVALID_ID) {
        // The host is called with the link's mutex held, so the transport link id just tested
        // stays valid against code that takes the same mutex.
        ulRet = pfn(b->ulTptLinkId, w1, w2, w3);
    } else {
        HTTP_LOG(2, "[HTTP] Conn is not TLS type or Tpt Link not created. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu,enTlsType=%u, enLinkState=%u, ulRet=0x%X",
                 static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId), b->ulTlsType, b->enLinkState,
                 HTTP_ERR(236));
        ulRet = HTTP_ERR(236);
    }
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulCtxId);
    return ulRet;
}

}  // extern "C"
