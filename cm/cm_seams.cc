// The choice of a link by destination, still to come: until then it refuses with 205 and the
// caller treats the request as unable to go now.
#include "cm/cm_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(55, HTTP_LOGMOD_CM)

extern "C" {

uint32_t HttpCmSendReqSpecifyIpAddr(HttpCmCtx *, HttpCmMsgCb *, const HttpCmTptLinkInfo *, const uint32_t *, int32_t,
                                    uint32_t) {
    return HTTP_ERR(205);
}

}  // extern "C"
