// Handlers of the state table that the client and server transaction code provides. Until
// then each refuses as an empty slot does, so nothing half-built is reachable.
#include "core/core_internal.h"
#include "service/diag.h"

// Defines, with C linkage, event handlers and two timeout functions that leave the context, the
// block and the argument untouched and answer with an error of kind kCoreKindState, whatever event
// brought them in.
HTTP_SOURCE_FILE(10, HTTP_LOGMOD_CORE)

#define HTTP_CORE_REFUSING_HANDLER(name)                                                  \
    HTTP_CORE_FSM_HANDLER(name) {                                                         \
        static_cast<void>(pstThisCoreCtx);                                                \
        static_cast<void>(pstCoreCb);                                                     \
        static_cast<void>(iCoreEvent);                                                    \
        static_cast<void>(pvArg);                                                         \
        return HTTP_ERR(kCoreKindState);                                                  \
    }

extern "C" {

// The macro takes its signature from HTTP_CORE_FSM_HANDLER, which also declares these names in
// core_internal.h, so a change of parameters there reaches both. A handler that gets a real body
// elsewhere must lose its line here, or the linker finds two definitions of one C name.
HTTP_CORE_REFUSING_HANDLER(HttpCoreAppReqSendCommon)
HTTP_CORE_REFUSING_HANDLER(HttpCoreServerEventHandler)
HTTP_CORE_REFUSING_HANDLER(HttpCoreIdleNwReqRecvd)
HTTP_CORE_REFUSING_HANDLER(HttpCoreDnsPendingAppReqCancel)
HTTP_CORE_REFUSING_HANDLER(HttpCore1XXWaitAppReqCancel)
HTTP_CORE_REFUSING_HANDLER(HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd)
HTTP_CORE_REFUSING_HANDLER(HttpCore1XXWaitNWRspRecvd)
HTTP_CORE_REFUSING_HANDLER(HttpCore1XXWaitRspDecodeFail)
HTTP_CORE_REFUSING_HANDLER(HttpCore1XXWaitEventRecvd)
HTTP_CORE_REFUSING_HANDLER(HttpCoreSendingOr1XXWaitAppDataSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRecvingOr1xxWaitDataRecv)
HTTP_CORE_REFUSING_HANDLER(HttpCore1XXWaitApp1XXSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRecvingOr1xxWaitAppRspSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRspWaitOrRecvingAppReqCancel)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRspWaitNWRspRecvd)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRspWaitOrRecvingReqRetry)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRspWaitOrRecvingEventRecvd)
HTTP_CORE_REFUSING_HANDLER(HttpCoreFsmCommInnerErr)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRecvingOrRspWaitApp1xxSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreRspWaitAppRspSend)
HTTP_CORE_REFUSING_HANDLER(HttpCoreSendingReqCancel)

// The release step these end in comes with the client transactions.
uint32_t HttpCoreClientTimeout(HttpCoreCtx *, HttpCoreCb *, uint32_t) { return HTTP_ERR(kCoreKindState); }
// The timeout pair takes no pvArg, so it does not match HttpCoreFsmFunc and can neither sit in a
// table slot directly nor be written with the macro above.
uint32_t HttpCoreServerTimeout(HttpCoreCtx *, HttpCoreCb *, uint32_t) { return HTTP_ERR(kCoreKindState); }

}  // extern "C"
