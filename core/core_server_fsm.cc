// Server state handlers. The link-event and inner-error handlers serve client transactions too;
// the server-only handlers come with the server transactions and refuse until then, as an
// empty slot does.
#include "core/core_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(12, HTTP_LOGMOD_CORE)

#define HTTP_CORE_REFUSING_HANDLER(name)                                                  \
    HTTP_CORE_FSM_HANDLER(name) {                                                         \
        static_cast<void>(pstThisCoreCtx);                                                \
        static_cast<void>(pstCoreCb);                                                     \
        static_cast<void>(iCoreEvent);                                                    \
        static_cast<void>(pvArg);                                                         \
        return HTTP_ERR(kCoreKindState);                                                  \
    }

extern "C" {

HTTP_CORE_REFUSING_HANDLER(HttpCoreIdleNwReqRecvd)
HTTP_CORE_REFUSING_HANDLER(HttpCore1XXWaitApp1XXSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRecvingOr1xxWaitAppRspSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRecvingOrRspWaitApp1xxSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRspWaitAppRspSend)

uint32_t HttpCoreServerTimeout(HttpCoreCtx *, HttpCoreCb *, uint32_t) { return HTTP_ERR(kCoreKindState); }

uint32_t HttpCoreServerRecvReq(HttpCoreCtx *, uint32_t, const HttpCoreCmMsg *, HttpCoreCb *, HttpMsg **ppstReqMsg,
                               uint32_t *, uint32_t *) {
    *ppstReqMsg = nullptr;
    return HTTP_ERR(kCoreKindState);
}

// Caller holds the block's mutex.
HTTP_CORE_FSM_HANDLER(HttpCoreServerEventHandler) {
    HTTP_TRACE();
    static_cast<void>(pvArg);
    constexpr uint32_t kReason[6] = {HTTP_RELCOM_DECODE_FAIL, HTTP_RELCOM_INVALID_MSG, 0,
                                     HTTP_RELCOM_SEND_FAIL,   HTTP_RELCOM_NO_RES,      HTTP_RELCOM_LINK_FAIL};
    const uint32_t ulReason = (iCoreEvent >= 6 && iCoreEvent <= 11) ? kReason[iCoreEvent - 6] : 0;
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, ulReason, HTTP_REL_IND, HTTP_INVALID_ID, HTTP_INVALID_ID);
    return 0;
}

// Caller holds the block's mutex.
HTTP_CORE_FSM_HANDLER(HttpCoreFsmCommInnerErr) {
    HTTP_TRACE();
    static_cast<void>(iCoreEvent);
    static_cast<void>(pvArg);
    HttpCoreStopTimer(pstThisCoreCtx, pstCoreCb);
    HttpCoreFreeCbSendRelcomRsp(pstThisCoreCtx, pstCoreCb, pstCoreCb->enErrReason, HTTP_REL_BOTH, 500,
                                pstCoreCb->bIsPerstLink);
    return 0;
}

}  // extern "C"
