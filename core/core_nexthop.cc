// Next hop: the resolver call, its three answers, the DNS wait and the late answer.
#include <cstring>

#include "core_internal.h"
#include "dsm_internal.h"
#include "dsm_records.h"
#include "diag.h"

// Asks the registered resolver where a request should go, then acts on an answer that is ready,
// pending or failed. A ready answer is stored in the transaction's stNextHop, and the request is
// then fed to the state machine. A pending one starts the DNS timer and moves the block to
// DNS_PENDING, and a late answer enters through HttpApiDnsResultHndlr. That path locks the block
// and accepts the answer only if timestamp and state still match, then goes to the same success or
// failure handlers. Failure is indicated to the user before the block is given up.
HTTP_SOURCE_FILE(22, HTTP_LOGMOD_CORE)

namespace {

// One address an end point: what the connection manager takes.
bool EndPointFits(const HttpEndPointAddr &ep) { return ep.ulIpAddrNum <= 1; }

// An end point is checked only when its valid flag is set, so leftover counts in an absent one do
// not matter. A count of 0 or 1 passes, a count of 2 fails.
bool NextHopFits(const HttpCoreNextHop &nh) {
    return (nh.bIsRemEpValid == 0 || EndPointFits(nh.stRemEndPoint)) &&
           (nh.bIsLocEpValid == 0 || EndPointFits(nh.stLocEndPoint));
}

// The target handed to the resolver: URI form, scheme and host only.
void BuildRemoteTarget(const HttpCoreCb *pstCb, HttpUri *pstTarget) {
    // Cleared first because the early return below leaves the target as it is at that point:
    // without a usable URI or Host the resolver is still called, with an all-zero target.
    std::memset(pstTarget, 0, sizeof(*pstTarget));
    const HttpMsg *pstReq = pstCb->pstReqMsg;
    if (pstCb->pstReqUri == nullptr || pstReq->stHeader.pstHost == nullptr ||
        HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &pstReq->stHeader.stHdrBit) != 1)
        return;
    pstTarget->enUriType = pstCb->pstReqUri->enUriType;
    pstTarget->enScheme = pstCb->pstReqUri->enScheme;
    // Scheme and host are borrowed pointers into the request, not copies, so the target may be
    // used only while the request message lives.
    pstTarget->pstScheme = pstCb->pstReqUri->pstScheme;
    pstTarget->pstHostPort = pstReq->stHeader.pstHost;
}

}  // namespace

extern "C" {

uint32_t HttpApiRegDnsResolve(HttpResolveRemoteTargetFunc pfnResolve) {
    HTTP_TRACE();
    // The release store lets a thread that loads the pointer with acquire order also see what was
    // written before registration. Registering null leaves no resolver, and HttpCoreGetNextHop
    // then returns kCoreKindNoResolver.
    g_httpStackCoreInfo.HTTP_RESOLVE_REMOTE_TARGET.store(pfnResolve, std::memory_order_release);
    return 0;
}

// Caller holds the block's mutex; the resolver runs with it held.
uint32_t HttpCoreGetNextHop(HttpCoreCtx *pstCtx, uint32_t ulCoreCbId, HttpCoreCb *pstCb, void * /*pvUnused*/,
                            int32_t *piDnsResult) {
    HTTP_TRACE();
    HttpUri stTarget{};
    HttpCoreNextHop stNextHop{};
    if (pstCb->pstReqMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulCoreCBId = %d,pstThisCoreCtx = %p, pHttpCoreCb = %p",
                 static_cast<int>(ulCoreCbId), static_cast<void *>(pstCtx), static_cast<void *>(pstCb));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    // Read once into a local, so the null check and the call use the same pointer even if another
    // thread registers a new resolver in between.
    HttpResolveRemoteTargetFunc pfnResolve = HttpCoreCallback(g_httpStackCoreInfo.HTTP_RESOLVE_REMOTE_TARGET);
    if (pfnResolve == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_RESOLVE_REMOTE_TARGET is null FUNC: %s ");
        return HTTP_ERR(kCoreKindNoResolver);
    }
    BuildRemoteTarget(pstCb, &stTarget);
    // This is what the caller gets if the resolver returns 0 without setting a result. The error
    // returns leave *piDnsResult unwritten, so the caller must check the return value first.
    int32_t iDnsResult = -1;
    // The context id, block id and timestamp identify this transaction, and a late answer has to
    // bring the same three back to HttpApiDnsResultHndlr. Pool and auxiliary data are the
    // transaction's own.
    const uint32_t ulRet = pfnResolve(pstCtx->ulCoreCtxId, ulCoreCbId, pstCb->ulTimeStamp, pstCb->pMemCp,
                                      &stTarget, HttpApiDnsResultHndlr, &stNextHop, &pstCb->stAuxData, &iDnsResult);
    HttpCoreStatInc(pstCtx, kStatDNS);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HTTP_RESOLVE_REMOTE_TARGET return fail FUNC: %s ExtInfo: ulResult = 0x%x, ulCoreCBId = %d, "
                 "pstThisCoreCtx = %p, pHttpCoreCb = %p, pstRemoteTarget=%p.",
                 ulRet, static_cast<int>(ulCoreCbId), static_cast<void *>(pstCtx), static_cast<void *>(pstCb),
                 static_cast<void *>(&stTarget));
        // The resolver's own code is recorded here, since the caller only receives the general
        // kCoreKindResolver.
        HttpCoreSetLastErr(pstCtx, pstCb, ulCoreCbId, ulRet, __func__, "HTTP_RESOLVE_REMOTE_TARGET return fail");
        HttpCoreStatReport(2, 7);
        return HTTP_ERR(kCoreKindResolver);
    }
    // The hop is checked and stored only for a finished answer. With another result the block
    // keeps its previous stNextHop, and the caller learns from *piDnsResult what to do next.
    if (iDnsResult == HTTP_DNS_RESULT_DONE) {
        if (!NextHopFits(stNextHop)) {
            HTTP_LOG(2, "[HTTP] Invalid next hop FUNC: %s ExtInfo: ulRemIpAddrNum = %lu, ulLocIpAddrNum = %lu",
                     static_cast<unsigned long>(stNextHop.stRemEndPoint.ulIpAddrNum),
                     static_cast<unsigned long>(stNextHop.stLocEndPoint.ulIpAddrNum));
            return HTTP_ERR(kCoreKindInvalidParam);
        }
        // A plain struct assignment, where the late path uses HttpDsmCopyEndPointAddr; the
        // resolver was handed pMemCp to allocate from.
        pstCb->stNextHop = stNextHop;
    }
    *piDnsResult = iDnsResult;
    return 0;
}

// Caller holds the block's mutex.
uint32_t HttpCoreDnsQuerySuccHdl(HttpCoreCtx *pstCtx, uint32_t /*ulCoreCbId*/, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    // The state test leaves the timer alone when the block never entered the DNS wait, as with an
    // answer that came at once.
    if (pstCb->enCoreCbState == HTTP_CORE_STATE_DNS_PENDING) HttpCoreStopTimer(pstCtx, pstCb);
    // The send may give up the mutex, so the block is not read after this call; the log below uses
    // only the result and the context pointer.
    const uint32_t ulRet = HttpCoreFsmEntry(pstCtx, pstCb, HTTP_CORE_EVT_APP_REQ_SEND, pstCb->pstReqMsg);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X, pstThisCoreCtx = %p",
                 ulRet, static_cast<void *>(pstCtx));
    return ulRet;
}

// Caller holds the block's mutex.
uint32_t HttpCoreDnsQueryPendingHdl(HttpCoreCtx *pstCtx, uint32_t /*ulCoreCbId*/, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    // The timer comes before the state change. If it cannot start, the state stays as it was, and
    // no block is left in DNS_PENDING without a timer to end the wait.
    const uint32_t ulRet = HttpCoreStartTimer(pstCtx, pstCb, DNS_QUERY, pstCtx->ulTimerDNS.Get());
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpStartTimer return failed FUNC: %s ExtInfo: Time Name: DNS_QUERY ulHttpCoreCtxId= %d "
                 "ulResult = 0x%X",
                 static_cast<int>(pstCtx->ulCoreCtxId), ulRet);
        return HTTP_ERR(kCoreKindHdlTimer);
    }
    pstCb->enCoreCbState = HTTP_CORE_STATE_DNS_PENDING;
    return 0;
}

// Caller holds the block's mutex; the indication is made with it held.
uint32_t HttpCoreDnsQueryFail(HttpCoreCtx *pstCtx, uint32_t ulCoreCbId, HttpCoreCb *pstCb) {
    HTTP_TRACE();
    HttpCoreStopTimer(pstCtx, pstCb);
    // Noted before the indication, because the user's callback may end this transaction.
    // HttpCoreFreeCbIfSame compares against the note, so a new occupant of the slot is not freed
    // in its place.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    HttpRelcomIndFunc pfnRelcom = HttpCoreCallback(g_httpStackCoreInfo.HTTP_RELCOM_IND);
    if (pfnRelcom != nullptr) {
        // Copied to locals so that the notice after the callback need not read a block that may
        // have changed meanwhile.
        const uint32_t ulUsrCtxId = pstCb->ulHttpUsrCtxId;
        const uint32_t ulUsrCbId = pstCb->ulHttpUsrCbId;
        pstCb->stAuxData.ulCoreCbId = ulCoreCbId;
        const uint32_t ulRet = pfnRelcom(pstCtx->ulCoreCtxId, ulUsrCtxId, ulUsrCbId, HTTP_RELCOM_DNS_FAIL,
                                         &pstCb->stAuxData);
        // A failing indication is only logged: the block is given up and 0 returned either way, as
        // it is when no callback is registered.
        if (ulRet != 0)
            HTTP_NOTICE("[HTTP] HTTP_RELCOM_IND return failed FUNC: %s ExtInfo: ulResult = 0x%X, pstThisCoreCtx = %p "
                        "ulHttpUsrCtxId = %d, ulHttpUsrCbId = %d",
                        ulRet, static_cast<void *>(pstCtx), static_cast<int>(ulUsrCtxId),
                        static_cast<int>(ulUsrCbId));
    }
    HttpCoreFreeCbIfSame(pstCtx, pstCb, &stIdent);
    return 0;
}

// Runs before the lock is taken and looks only at the arguments and the slot lookup. The result
// pointer must be non-null even for a failed query, while the remote end point is required only
// for result 1. So result 0 with bIsRemEpValid 0 passes, and result 1 with it 0 is refused.
uint32_t HttpDnsResultHndlrInnerValidate(uint32_t ulHttpCtxId, uint32_t ulHttpCbId, uint32_t ulQueryResult,
                                         const HttpCoreNextHop *pstDnsQueryResult) {
    if (pstDnsQueryResult == nullptr || (ulQueryResult == 1 && pstDnsQueryResult->bIsRemEpValid == 0) ||
        (ulQueryResult == 1 && !NextHopFits(*pstDnsQueryResult))) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulHttpCtxId = %d, pstDnsQueryResult=%p, ulQueryResult=%lu.",
                 static_cast<int>(ulHttpCtxId), static_cast<const void *>(pstDnsQueryResult),
                 static_cast<unsigned long>(ulQueryResult));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    // The context id is not range-checked here; HttpApiDnsResultHndlr has done that before this
    // point.
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulHttpCtxId);
    if (HttpCoreCbOf(pstCtx, ulHttpCbId) == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Context. FUNC: %s. ExtInfo: bIsused=%lu, ulHttpCbId=%lu, ulMaxCoreCbNum=%lu.",
                 static_cast<unsigned long>(pstCtx->bIsUsed), static_cast<unsigned long>(ulHttpCbId),
                 static_cast<unsigned long>(pstCtx->ulMaxCoreCbNum));
        return HTTP_ERR(kCoreKindCtx);
    }
    return 0;
}

// Caller holds the block's mutex. The transaction is unchanged when a copy fails.
uint32_t HttpDnsResultSuccessHndlr(uint32_t ulHttpCtxId, uint32_t ulHttpCbId, const HttpCoreNextHop *pstResult) {
    HTTP_TRACE();
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulHttpCtxId);
    HttpCoreCb *pstCb = &pstCtx->pHttpCoreCbArray[ulHttpCbId];
    HttpCoreNextHop stHop{};
    // Set without a test, since validation has already refused a successful answer that lacks a
    // remote end point.
    stHop.bIsRemEpValid = 1;
    uint32_t ulRet = HttpDsmCopyEndPointAddr(&pstResult->stRemEndPoint, pstCb->pMemCp, &stHop.stRemEndPoint);
    // The local end point is optional, and it is copied only once the remote copy has succeeded,
    // so ulRet keeps the first error.
    if (ulRet == 0 && pstResult->bIsLocEpValid != 0) {
        stHop.bIsLocEpValid = 1;
        ulRet = HttpDsmCopyEndPointAddr(&pstResult->stLocEndPoint, pstCb->pMemCp, &stHop.stLocEndPoint);
    }
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpDsmCopyEndPointAddr return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    pstCb->stNextHop = stHop;
    return HttpCoreDnsQuerySuccHdl(pstCtx, ulHttpCbId, pstCb);
}

uint32_t HttpApiDnsResultHndlrInner(uint32_t ulHttpCtxId, uint32_t ulHttpCbId, uint32_t ulTimestamp,
                                    uint32_t ulQueryResult, const HttpCoreNextHop *pstDnsQueryResult,
                                    const HttpCoreAuxData *pstAuxData) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDnsResultHndlrInnerValidate(ulHttpCtxId, ulHttpCbId, ulQueryResult, pstDnsQueryResult);
    if (ulRet != 0) return ulRet;
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulHttpCtxId);
    HttpCoreCb *pstCb = &pstCtx->pHttpCoreCbArray[ulHttpCbId];
    // What validation saw without the lock may have changed by now, which is why use, timestamp
    // and state are tested again below.
    ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s. ExtInfo: ulHttpCbId=%lu , ulResult = %lu",
                 static_cast<unsigned long>(ulHttpCbId), static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kCoreKindLock);
    }
    // Only the exact transaction that is waiting: a wildcard or an answer for an earlier
    // occupant of the slot would send this request to another request's server.
    if (pstCb->bIsUsed != 1 || pstCb->pstReqMsg == nullptr || ulTimestamp != pstCb->ulTimeStamp ||
        pstCb->enCoreCbState != HTTP_CORE_STATE_DNS_PENDING) {
        HTTP_NOTICE("[HTTP] Invalid Http Cb FUNC: %s ExtInfo: ulTimestamp = %d,pstCoreCb->bIsUsed = %d, "
                    "pstCoreCb->ulTimeStamp = %d, pstCoreCb->pstHttpReqMsg = %p",
                    static_cast<int>(ulTimestamp), static_cast<int>(pstCb->bIsUsed),
                    static_cast<int>(pstCb->ulTimeStamp), static_cast<void *>(pstCb->pstReqMsg));
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
        return HTTP_ERR(kCoreKindCb);
    }
    // An answer without auxiliary data leaves the stored string alone. Otherwise the old reference
    // is released before the handle is overwritten, or it would leak. A failed copy is ignored and
    // the answer is still processed.
    if (pstAuxData != nullptr && pstAuxData->hdlAuxData != nullptr) {
        HttpApiSmReleaseRefString(&pstCb->stAuxData.hdlAuxData);
        static_cast<void>(HttpApiSmCopyRefString(pstAuxData->hdlAuxData, &pstCb->stAuxData.hdlAuxData));
    }
    // Only 1 means success; 0, 2 or another value takes the failure branch, which reports to the
    // user and frees the transaction.
    if (ulQueryResult == 1) {
        ulRet = HttpDnsResultSuccessHndlr(ulHttpCtxId, ulHttpCbId, pstDnsQueryResult);
    } else {
        HttpCoreStatReport(2, 7);
        HTTP_NOTICE("[HTTP] Dns query failed FUNC: %s ExtInfo: ulHttpCtxId = %d, ulHttpCbId = %d, ulQueryResult = %d",
                    static_cast<int>(ulHttpCtxId), static_cast<int>(ulHttpCbId), static_cast<int>(ulQueryResult));
        ulRet = HttpCoreDnsQueryFail(pstCtx, ulHttpCbId, pstCb);
    }
    HttpCoreCbUnlock(pstCb);  // the send may have lost the mutex
    return ulRet;
}

// The range check comes first because the id selects a context: with a maximum of 4, ids 0 to 3
// pass and 4 is refused. That return happens before HttpCoreCtxEnter, so it needs no
// HttpCoreCtxLeave. Past it, each outcome of the inner handler comes back through the leave call.
uint32_t HttpApiDnsResultHndlr(uint32_t ulHttpCtxId, uint32_t ulHttpCbId, uint32_t ulTimestamp,
                               uint32_t ulQueryResult, const HttpCoreNextHop *pstDnsQueryResult,
                               const HttpCoreAuxData *pstAuxData) {
    HTTP_TRACE();
    if (ulHttpCtxId >= g_httpStackCoreInfo.HTTP_CORE_MAX_CTX) {
        HTTP_LOG(2, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCtxId=%lu, HTTP_CORE_MAX_CTX=%lu",
                 static_cast<unsigned long>(ulHttpCtxId),
                 static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX));
        return HTTP_ERR(kCoreKindCtx);
    }
    HttpCoreCtxEnter(ulHttpCtxId);
    const uint32_t ulRet = HttpApiDnsResultHndlrInner(ulHttpCtxId, ulHttpCbId, ulTimestamp, ulQueryResult,
                                                      pstDnsQueryResult, pstAuxData);
    HttpCoreCtxLeave(ulHttpCtxId);
    return ulRet;
}

}  // extern "C"
