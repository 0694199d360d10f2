// Operations the sending and pipelining work brings. Until then each refuses with 205: the
// caller treats the link as unable to do it now.
#include "cm/cm_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(55, HTTP_LOGMOD_CM)

extern "C" {

uint32_t HttpCmSendReqSpecifyIpAddr(HttpCmCtx *, HttpCmMsgCb *, const HttpCmTptLinkInfo *, const uint32_t *, int32_t,
                                    uint32_t) {
    return HTTP_ERR(205);
}
uint32_t HttpCmBusySendReq(HttpCmCtx *, HttpCmCb *, HttpCmMsgCb *) { return HTTP_ERR(205); }
uint32_t HttpCmBusySendRsp(HttpCmCtx *, HttpCmCb *, HttpCmMsgCb *) { return HTTP_ERR(205); }

}  // extern "C"
