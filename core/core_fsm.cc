// The transaction state machine: the handler table, the dispatcher and the time-out handlers of
// the DNS-pending state and of client transactions.
#include "core_internal.h"
#include "diag.h"

// Routes an event of a transaction to the handler for its current state. HttpCoreInitFsmTable
// spreads the compile-time rows over a flat table reached through g_httpStackCoreInfo, and
// HttpCoreFsmEntry looks up the slot and calls it. A null slot means the event is not accepted in
// that state. Since initialisation writes only the listed slots, the table memory has to be
// allocated and zeroed before it, and initialisation must come before the first event.
HTTP_SOURCE_FILE(3, HTTP_LOGMOD_CORE)

namespace {

// One accepted pair of state and event; a pair without a row is rejected by HttpCoreFsmEntry.
struct FsmRow {
    uint32_t enState;
    uint32_t iEvent;
    HttpCoreFsmFunc pfn;
};

constexpr uint32_t S_IDLE = HTTP_CORE_STATE_IDLE, S_DNS = HTTP_CORE_STATE_DNS_PENDING,
                   S_1XX = HTTP_CORE_STATE_1XX_WAIT, S_RSP = HTTP_CORE_STATE_RSP_WAIT,
                   S_SND = HTTP_CORE_STATE_SENDING, S_RCV = HTTP_CORE_STATE_RECVING;

// The order of rows does not matter as long as each pair appears once: a repeated pair would
// overwrite the earlier handler.
constexpr FsmRow kFsmRows[] = {
    {S_IDLE, 1, HttpCoreAppReqSendCommon},
    {S_IDLE, 10, HttpCoreServerEventHandler},
    {S_IDLE, 11, HttpCoreServerEventHandler},
    {S_IDLE, 16, HttpCoreIdleNwReqRecvd},

    {S_DNS, 1, HttpCoreAppReqSendCommon},
    {S_DNS, 2, HttpCoreDnsPendingAppReqCancel},
    {S_DNS, 14, HttpCoreDnsPendingDnsTimeout},

    {S_1XX, 2, HttpCore1XXWaitAppReqCancel},
    {S_1XX, 3, HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd},
    {S_1XX, 4, HttpCore1XXWaitNWRspRecvd},
    {S_1XX, 6, HttpCore1XXWaitRspDecodeFail},
    {S_1XX, 7, HttpCore1XXWaitEventRecvd},
    {S_1XX, 8, HttpCore1XXWaitEventRecvd},
    {S_1XX, 9, HttpCore1XXWaitEventRecvd},
    {S_1XX, 10, HttpCore1XXWaitEventRecvd},
    {S_1XX, 11, HttpCore1XXWaitEventRecvd},
    {S_1XX, 12, HttpCoreSendingOr1XXWaitAppDataSend},
    {S_1XX, 13, HttpCoreRecvingOr1xxWaitDataRecv},
    {S_1XX, 14, HttpCoreFsmTimeout},
    {S_1XX, 15, HttpCoreFsmTimeout},
    {S_1XX, 17, HttpCore1XXWaitApp1XXSend},
    {S_1XX, 18, HttpCoreRecvingOr1xxWaitAppRspSend},

    {S_RSP, 2, HttpCoreRspWaitOrRecvingAppReqCancel},
    {S_RSP, 3, HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd},
    {S_RSP, 4, HttpCoreRspWaitNWRspRecvd},
    {S_RSP, 5, HttpCoreRspWaitOrRecvingReqRetry},
    {S_RSP, 6, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RSP, 7, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RSP, 8, HttpCoreFsmCommInnerErr},
    {S_RSP, 9, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RSP, 10, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RSP, 11, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RSP, 14, HttpCoreFsmTimeout},
    {S_RSP, 15, HttpCoreFsmTimeout},
    {S_RSP, 17, HttpCoreRecvingOrRspWaitApp1xxSend},
    {S_RSP, 18, HttpCoreRspWaitAppRspSend},

    {S_SND, 2, HttpCoreSendingReqCancel},
    {S_SND, 3, HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd},
    // A final response while the body still goes out (an early 401 or 413) is taken.
    {S_SND, 4, HttpCoreSendingNWRspRecvd},
    {S_SND, 6, HttpCoreServerEventHandler},
    {S_SND, 7, HttpCoreServerEventHandler},
    {S_SND, 8, HttpCoreServerEventHandler},
    {S_SND, 9, HttpCoreServerEventHandler},
    {S_SND, 10, HttpCoreServerEventHandler},
    {S_SND, 11, HttpCoreServerEventHandler},
    {S_SND, 12, HttpCoreSendingOr1XXWaitAppDataSend},
    {S_SND, 14, HttpCoreFsmTimeout},
    {S_SND, 15, HttpCoreFsmTimeout},

    {S_RCV, 2, HttpCoreRspWaitOrRecvingAppReqCancel},
    {S_RCV, 5, HttpCoreRspWaitOrRecvingReqRetry},
    {S_RCV, 6, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RCV, 7, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RCV, 8, HttpCoreFsmCommInnerErr},
    {S_RCV, 9, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RCV, 10, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RCV, 11, HttpCoreRspWaitOrRecvingEventRecvd},
    {S_RCV, 13, HttpCoreRecvingOr1xxWaitDataRecv},
    {S_RCV, 14, HttpCoreFsmTimeout},
    {S_RCV, 15, HttpCoreFsmTimeout},
    {S_RCV, 17, HttpCoreRecvingOrRspWaitApp1xxSend},
    {S_RCV, 18, HttpCoreRecvingOr1xxWaitAppRspSend},
};
// Adding or removing a row means changing this count too. It counts rows and would not notice a
// repeated pair.
static_assert(sizeof(kFsmRows) / sizeof(kFsmRows[0]) == 61, "sixty-one slots are filled");

// Evaluated by the compiler, so a row that would write outside the table breaks the build instead
// of corrupting memory at start-up.
constexpr bool RowsInRange() {
    for (const FsmRow &r : kFsmRows)
        if (r.enState < 1 || r.enState >= HTTP_CORE_STATE_NUM || r.iEvent < 1 ||
            r.iEvent >= HTTP_CORE_EVT_NUM)
            return false;
    return true;
}
static_assert(RowsInRange(), "row 0 and column 0 stay empty");

// The global holds the table as an untyped pointer; every access in this code goes through this
// cast.
HttpCoreFsmFunc *Table() { return static_cast<HttpCoreFsmFunc *>(g_httpStackCoreInfo.pHttpCoreFsmTable); }

}  // namespace

extern "C" {

// A state's slots lie next to each other, HTTP_CORE_EVT_NUM wide, so state 2 with event 3 lands at
// 2 * HTTP_CORE_EVT_NUM + 3. As events stay below that width, two different pairs cannot share a
// slot. The pointer is not tested here, so the table must already exist.
void HttpCoreInitFsmTable(void) {
    HttpCoreFsmFunc *pTable = Table();
    for (const FsmRow &r : kFsmRows) pTable[HTTP_CORE_EVT_NUM * r.enState + r.iEvent] = r.pfn;
}

// Gives null alike for a missing table, a number out of range and an empty slot. State 0 and event
// 0 pass the range test but find nothing, as no row fills them.
HttpCoreFsmFunc HttpCoreFsmSlot(uint32_t enState, uint32_t iCoreEvent) {
    if (Table() == nullptr || enState >= HTTP_CORE_STATE_NUM || iCoreEvent >= HTTP_CORE_EVT_NUM)
        return nullptr;
    return Table()[HTTP_CORE_EVT_NUM * enState + iCoreEvent];
}

uint32_t HttpCoreFsmDefaultFunc(void) { return 0; }

// Caller holds the block's mutex.
uint32_t HttpCoreFsmEntry(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t iCoreEvent, void *pvArg) {
    HTTP_TRACE();
    // A bad event number gets its own error kind. A bad state and a valid pair without a handler
    // both give kCoreKindState.
    if (iCoreEvent < 1 || iCoreEvent >= HTTP_CORE_EVT_NUM) return HTTP_ERR(kCoreKindEvent);
    if (pstCb->enCoreCbState < 1 || pstCb->enCoreCbState >= HTTP_CORE_STATE_NUM)
        return HTTP_ERR(kCoreKindState);
    HttpCoreFsmFunc pfn = HttpCoreFsmSlot(pstCb->enCoreCbState, iCoreEvent);
    if (pfn == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid State or event FUNC: %s ExtInfo: pstCoreCb->enCoreCbState = %d,"
                 "iCoreEvent = %d",
                 static_cast<int>(pstCb->enCoreCbState), static_cast<int>(iCoreEvent));
        return HTTP_ERR(kCoreKindState);
    }
    // The handler's result is passed on unchanged, so callers see its error kind and not one of
    // the dispatcher's.
    const uint32_t ulRet = pfn(pstCtx, pstCb, iCoreEvent, pvArg);
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] pFsmFunc return failed FUNC: %s ExtInfo: ulResult=0x%x, iCoreEvent=%d, "
                 "enCoreCbState=%d.",
                 ulRet, static_cast<int>(iCoreEvent), static_cast<int>(pstCb->enCoreCbState));
    return ulRet;
}

// Serves events 14 and 15 in the four states after DNS, for both sides. The event is handed on so
// that the server or client function can tell the two apart.
uint32_t HttpCoreFsmTimeout(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t iCoreEvent, void * /*pvArg*/) {
    HTTP_TRACE();
    if (pstCb->bIsServer == 1) return HttpCoreServerTimeout(pstCtx, pstCb, iCoreEvent);
    return HttpCoreClientTimeout(pstCtx, pstCb, iCoreEvent);
}

// Caller holds the block's mutex; the transaction is told and freed while the block still
// exists for the indication's ids.
uint32_t HttpCoreDnsPendingDnsTimeout(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t /*iCoreEvent*/,
                                      void * /*pvArg*/) {
    HTTP_TRACE();
    // The callback may be unset; the transaction is then freed without an indication.
    HttpRelcomIndFunc pfnRelcom = HttpCoreCallback(g_httpStackCoreInfo.HTTP_RELCOM_IND);
    // Noted before the callback runs, because afterwards the block may already be freed or in use
    // for another transaction, and its fields could no longer show which one timed out.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    // A prefetch request is released silently, without an indication to the user.
    if (pstCb->bIsPreFetchReq == 0 && pfnRelcom != nullptr) {
        pstCb->stAuxData.ulCoreCbId = pstCb->ulCoreCbId;
        static_cast<void>(pfnRelcom(pstCtx->ulCoreCtxId, pstCb->ulHttpUsrCtxId, pstCb->ulHttpUsrCbId,
                                    HTTP_RELCOM_DNS_TIMEOUT, &pstCb->stAuxData));
    }
    // The indication may have re-entered the stack (the mutex is recursive): free only the
    // transaction it was made for.
    HttpCoreFreeCbIfSame(pstCtx, pstCb, &stIdent);
    // The indication's own result is ignored, so the dispatcher sees a handled time-out as
    // success.
    return 0;
}

}  // extern "C"
