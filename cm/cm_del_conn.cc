// Clearing links out of band: one link by its id, every link to an address, and smooth.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Removes links of a context, either singly through the state machine or wholesale by sweeping the
// context's arrays. The two delete entries check the id range, then run an Inner function between
// HttpCmCtxEnter and HttpCmCtxLeave. The address path asks the host for matching links in small
// batches and hands each id it gets to the by-id Inner function, so both paths end in the same
// DESTROY event under the link's mutex. Smooth instead walks each used context in a fixed order,
// with groups before links and links before messages.
HTTP_SOURCE_FILE(47, HTTP_LOGMOD_CM)

namespace {

// Links asked for per query, not a limit on how many get deleted: the caller repeats the query
// until nothing is left.
constexpr uint32_t kQueryCap = 2;

// One heap block holds the answer records and the addresses they point to, two per record (local
// and remote), so one free releases it all.
struct AddrQuery {
    HttpCmLinkInfo astInfo[kQueryCap];
    HttpIpAddr astAddr[2 * kQueryCap];
};

// Checks the range only; whether the context is in use is found out later. pcFunc makes the log
// name the calling entry instead of this helper.
uint32_t CheckCtxId(uint32_t ulHttpCmCtxId, const char *pcFunc) {
    if (ulHttpCmCtxId < HTTP_CM_MAX_CTX) return 0;
    HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
    return HTTP_ERR(201);
}

void HttpCmSmoothFreeGrpCb(HttpCmCtx *x) {
    // References to 1 first: a link freed later never releases a group a second time.
    for (uint32_t i = 0; i < x->ulMaxGrpCbNum; ++i) {
        HttpCmGrpCb *g = &x->pstGrpCbArray[i];
        if (g->bIsUsed != 1) continue;
        g->ulRefs = 1;
        static_cast<void>(HttpCmFreeGrpCb(x, g, nullptr));
    }
    // The results of the frees are ignored, so the list head is cleared as a whole here.
    x->stGrpList = HttpList{};
}

void HttpCmSmoothFreeCmCb(HttpCmCtx *x) {
    for (uint32_t i = 0; i < x->ulMaxCmCbNum; ++i) {
        HttpCmCb *b = &x->pstCmCbArray[i];
        if (b->bIsUsed != 1) continue;
        b->pstGrpCb = nullptr;  // its group went in the step before
        // Under its mutex as every reset: the up-calls release and retake it.
        if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) continue;
        // No unlock follows, because the reset gives the mutex back itself.
        static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_CM_FSM_EVT_DESTROY));
    }
    x->StaticPerstConnList = HttpList{};
    x->DynPerstConnList = HttpList{};
    x->NonPerstConnList = HttpList{};
}

void HttpCmSmoothFreeMsgCb(HttpCmCtx *x) {
    for (uint32_t i = 0; i < x->ulMaxMsgCbNum; ++i) {
        HttpCmMsgCb *m = &x->pstMsgCbArray[i];
        if (m->bIsUsed != 1) continue;
        // Marked as being on no list before it is freed: the links, which own the pipe lists, were
        // already reset.
        m->ulListIn = HTTP_CM_LIST_NONE;
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
    }
}

void HttpCmSmoothReleaseMsgBlk(HttpCmCtx *x) {
    for (uint32_t i = 0; i < x->ulMsgBlkCbNum; ++i) {
        HttpCmMsgBlk *k = &x->pstMsgBlockArray[i];
        if (k->bIsUsed != 1) continue;
        // No message control block is passed, as those were freed earlier in the smooth.
        static_cast<void>(HttpCmMsgFreeMsgBlk(x, nullptr, k));
    }
}

void HttpCmSmoothFreeCachedMsgInd(HttpCmCtx *x) {
    // The array may be absent; the null test then ends the loop before its first pass.
    for (uint32_t i = 0; x->pstCmCachedMsgArrayInd != nullptr && i < x->ulCmMaxCachedMsgNumInd; ++i)
        if (x->pstCmCachedMsgArrayInd[i].bIsUsed == 1) HttpCmFreeCmCachedMsgInd(x, &x->pstCmCachedMsgArrayInd[i]);
}

void HttpCmSmoothFreeCachedMsgReq(HttpCmCtx *x) {
    for (uint32_t i = 0; x->pstCmCachedMsgArrayReq != nullptr && i < x->ulCmMaxCachedMsgNumReq; ++i)
        if (x->pstCmCachedMsgArrayReq[i].bIsUsed == 1) HttpCmFreeCmCachedMsgReq(x, &x->pstCmCachedMsgArrayReq[i]);
}

}  // namespace

extern "C" {

// Expects the caller to have entered the context and not to hold the link's mutex, which is taken
// here.
uint32_t HttpApiCmDelConnByCmCbInner(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId) {
    HTTP_TRACE();
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = nullptr;
    uint32_t ulRet = HttpCmGetCmCb(ulHttpCmCtxId, ulHttpCmCbId, &x, &b);
    if (ulRet != 0) return ulRet;
    ulRet = HTTP_CM_LOCK(b->pCmCbMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu,ulHttpCmCbId=%lu, ulRet = %lu ",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<unsigned long>(ulRet));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // The whole id again under the mutex: the link may have gone before it was taken.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulHttpCmCbId) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X should be 0x%X, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d",
                 static_cast<unsigned long>(ulHttpCmCtxId), ulHttpCmCbId, b->ulHttpCmCbId,
                 static_cast<int>(HTTP_CM_MAX_CTX), static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(205);
    }
    ulRet = HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_DESTROY);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmFsmEntry Failed. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, enEvent=%d",
                 static_cast<unsigned long>(ulHttpCmCtxId), ulHttpCmCbId, static_cast<int>(HTTP_CM_FSM_EVT_DESTROY));
    // A lock failure from the state machine means the mutex was not retaken, so it must not be
    // unlocked here. After other results it is still held.
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

uint32_t HttpApiCmDelConnByCmCb(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId) {
    HTTP_TRACE();
    const uint32_t ulRet = CheckCtxId(ulHttpCmCtxId, __func__);
    if (ulRet != 0) return ulRet;
    // Entered only after the range check. The result is kept in a variable so that the context is
    // left on failure too.
    HttpCmCtxEnter(ulHttpCmCtxId);
    const uint32_t ulInner = HttpApiCmDelConnByCmCbInner(ulHttpCmCtxId, ulHttpCmCbId);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulInner;
}

// Errors are returned only for a null address, an unused context or a failed allocation. Once the
// query loop has run the answer is 0, even if no link matched.
uint32_t HttpApiCmDelConnByAddrInner(uint32_t ulHttpCmCtxId, HttpCmTptLinkInfo *pstTptAddr) {
    HTTP_TRACE();
    if (pstTptAddr == nullptr) {
        HTTP_LOG(2, "[HTTP] NUll param pstTptAddr in. FUNC: %s");
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    if (HttpCmUsedCtx(ulHttpCmCtxId) == nullptr) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCtxId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, MaxCtxNum=%d, bIsUsed=%d",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<int>(HTTP_CM_MAX_CTX), 0);
        return HTTP_ERR(201);
    }
    auto *q = static_cast<AddrQuery *>(HttpDynAlloc(HTTP_MID_CM, sizeof(AddrQuery)));
    if (q == nullptr) {
        HTTP_LOG(2, "[HTTP] Alloc mem for pstQLinkInfo.pstLinkInfo fail. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu,size=%lu ",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(sizeof(AddrQuery)));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // There is no cursor: each round repeats the same query and relies on deleted links dropping
    // out of the answer. Five links go as 2, 2 and 1, and a fourth query that finds none ends the
    // loop.
    for (;;) {
        std::memset(q, 0, sizeof(*q));
        // The memset also wiped the pointers, so they are set again each round: record 0 uses
        // address slots 0 and 1, record 1 uses slots 2 and 3.
        for (uint32_t i = 0; i < kQueryCap; ++i) {
            q->astInfo[i].ulLocIpAddrNum = 1;
            q->astInfo[i].pstLocIpAddrList = &q->astAddr[2 * i];
            q->astInfo[i].ulRemIpAddrNum = 1;
            q->astInfo[i].pstRemIpAddrList = &q->astAddr[2 * i + 1];
        }
        uint32_t ulActual = 0;
        HttpCmLinkInfoByAddr stQuery{*pstTptAddr, kQueryCap, &ulActual, q->astInfo};
        if (HttpCmGetLinkInfoByIpAddr(ulHttpCmCtxId, &stQuery) != 0 || ulActual == 0) break;
        bool bAny = false;
        // Bounded by both counts: should the host report 5 matches, only the 2 records that exist
        // are read.
        for (uint32_t i = 0; i < ulActual && i < kQueryCap; ++i) {
            const HttpCmLinkInfo &r = q->astInfo[i];
            // A skipped record does not set bAny, so a batch holding only other contexts' links
            // ends the loop.
            if (r.ulHttpCmCtxId != ulHttpCmCtxId) continue;
            // Whole id: a stale answer names a link that is no longer the one the host meant.
            if (HttpApiCmDelConnByCmCbInner(ulHttpCmCtxId, r.ulHttpCmCbId) == 0) bAny = true;
        }
        if (!bAny) break;  // a host that keeps answering with gone links cannot keep us here
    }
    // Every way out of the loop leads here, so the block is freed once.
    g_httpSmpSspInfo.pfnMemFree(HTTP_MID_CM, q);
    return 0;
}

uint32_t HttpApiCmDelConnByAddr(uint32_t ulHttpCmCtxId, HttpCmTptLinkInfo *pstTptAddr) {
    HTTP_TRACE();
    const uint32_t ulRet = CheckCtxId(ulHttpCmCtxId, __func__);
    if (ulRet != 0) return ulRet;
    HttpCmCtxEnter(ulHttpCmCtxId);
    const uint32_t ulInner = HttpApiCmDelConnByAddrInner(ulHttpCmCtxId, pstTptAddr);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulInner;
}

// Contexts stay in use and keep their limits; only what they hold is released and their counters
// are reset. With no context array it does nothing and still returns 0.
uint32_t HttpApiCmSmooth(void) {
    HTTP_TRACE();
    for (uint32_t c = 0; g_httpStackCmInfo.pstCmCtx != nullptr && c < HTTP_CM_MAX_CTX; ++c) {
        HttpCmCtx *x = &g_httpStackCmInfo.pstCmCtx[c];
        if (x->bIsUsed != 1) continue;
        HttpCmSmoothFreeGrpCb(x);
        HttpCmSmoothFreeCmCb(x);
        HttpCmSmoothFreeMsgCb(x);
        x->ulCongRptCount = 0;
        // Goes back to the context's own minimum, not to zero like the counters around it.
        x->ulReEstTimerLen = x->ulTimerReEstMin;
        x->ulMsgSndCnt = x->ulMsgRcvCnt = x->ulLinkRecvCnt = x->ulLinkCreateCnt = x->ulLinkDeleteCnt = 0;
        HttpCmSmoothReleaseMsgBlk(x);
        HttpCmSmoothFreeCachedMsgInd(x);
        HttpCmSmoothFreeCachedMsgReq(x);
    }
    return 0;
}

}  // extern "C"
