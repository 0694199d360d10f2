// The link state machine: the 8 x 20 table of handlers, built from one list of (state, event,
// handler), and its dispatcher.
#include <cstring>

#include "cm/cm_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(35, HTTP_LOGMOD_CM)

namespace {

uint32_t HttpCmFsmCommDestroy(HttpCmCtx *x, HttpCmCb *b, void * /*pvPara*/, uint32_t enEvent) {
    return HttpCmResetCmCb(x, b, enEvent);
}

struct FsmSlot {
    uint32_t enState;
    uint32_t enEvent;
    HttpCmFsmFunc pfn;
};

// The handlers the link issues bring fill their slots here; an empty slot refuses the event.
constexpr FsmSlot kFsmSlots[] = {
    {HTTP_CM_LINK_STATE_IDLE, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {HTTP_CM_LINK_STATE_CONNECTED, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {HTTP_CM_LINK_STATE_BUSY, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {HTTP_CM_LINK_STATE_INACT, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {HTTP_CM_LINK_STATE_TLS_CONN, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {HTTP_CM_LINK_STATE_TLS_UPG, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {HTTP_CM_LINK_STATE_CLOSING, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
};

constexpr bool SlotsValid() {
    for (const FsmSlot &s : kFsmSlots)
        if (s.enState < 1 || s.enState >= kHttpCmFsmStateNum || s.enEvent < 1 || s.enEvent >= HTTP_CM_FSM_EVT_NUM)
            return false;
    return true;
}
static_assert(SlotsValid(), "every slot names a state 1..7 and an event 1..19");

}  // namespace

extern "C" {

void HttpCmInitFsmTable(void) {
    HttpCmFsmFunc *t = g_httpStackCmInfo.pstCmFsmData;
    constexpr size_t kSize = sizeof(HttpCmFsmFunc) * kHttpCmFsmStateNum * HTTP_CM_FSM_EVT_NUM;
    HTTP_MEMSET_S(t, kSize, 0, kSize);
    for (const FsmSlot &s : kFsmSlots) t[s.enState * HTTP_CM_FSM_EVT_NUM + s.enEvent] = s.pfn;
}

uint32_t HttpCmFsmEntry(HttpCmCtx *x, HttpCmCb *b, void *pvPara, uint32_t enEvent) {
    HTTP_TRACE();
    const uint32_t enState = b->enLinkState;
    if (enState < 1 || enState >= kHttpCmFsmStateNum) {
        HTTP_LOG(2, "[HTTP] invalid enLinkState. FUNC: %s, enState=%lu", static_cast<unsigned long>(enState));
        return HTTP_ERR(205);
    }
    HttpCmFsmFunc pfn = enEvent < HTTP_CM_FSM_EVT_NUM ? g_httpStackCmInfo.pstCmFsmData[enState * HTTP_CM_FSM_EVT_NUM + enEvent]
                                                      : nullptr;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] FSM Function is null ptr. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, enEvent=%d, enState=%lu, pstThisMsgCb=0x0",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enEvent),
                 static_cast<unsigned long>(enState));
        return HTTP_ERR(205);
    }
    const uint32_t ulRet = pfn(x, b, pvPara, enEvent);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call Fsm func failed. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, enEvent=%d, enState=%lu, pstThisMsgCb=0x0",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enEvent),
                 static_cast<unsigned long>(enState));
    return ulRet;
}

}  // extern "C"
