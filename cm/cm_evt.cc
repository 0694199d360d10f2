// Conversion of link events to the CM events the core hears of, and the check of a link
// description.
#include "cm/cm_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(40, HTTP_LOGMOD_CM)

namespace {
struct EvtPair {
    uint32_t enLinkEvent;
    uint32_t enCmEvent;
};
constexpr EvtPair kLinkToCm[] = {
    {HTTP_CM_FSM_EVT_EST_FAIL, 2},         {HTTP_CM_FSM_EVT_DISCONNECT, 3},
    {HTTP_CM_FSM_EVT_SND_FAIL, 5},         {HTTP_CM_FSM_EVT_NO_RES, 6},
    {HTTP_CM_FSM_EVT_DESTROY, 3},          {HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE, 12},
    {HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE, 3}, {HTTP_CM_FSM_EVT_DEA_LINK, 3},
    {HTTP_CM_FSM_EVT_TLS_EST_FAIL, 15},
};
}  // namespace

extern "C" {

uint32_t HttpCmLinkEvtToCmEvt(uint32_t enLinkEvent) {
    for (const EvtPair &p : kLinkToCm)
        if (p.enLinkEvent == enLinkEvent) return p.enCmEvent;
    return HTTP_INVALID_ID;
}

uint32_t HttpCmCheckTptLinkInfo(const HttpCmTptLinkInfo *t) {
    HTTP_TRACE();
    if (t == nullptr || t->enProtType != 1 || t->pstLocIpAddrList == nullptr || t->pstRemIpAddrList == nullptr ||
        t->iLocPort < 0 || t->iLocPort > 65535 || t->iRemPort < 0 || t->iRemPort > 65535 ||
        t->ulLocIpAddrNum != 1 || t->ulRemIpAddrNum != 1)
        return HTTP_ERR(216);
    return 0;
}

}  // extern "C"
