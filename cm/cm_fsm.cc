// The link state machine: the 8 x 20 table of handlers, built from one list of (state, event,
// handler), and its dispatcher.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Decides which handler runs when an event reaches a link, and refuses events that make no sense
// in the link's state. The transitions are written once as a list, checked at compile time, and
// spread by HttpCmInitFsmTable into the flat array behind g_httpStackCmInfo.pstCmFsmData.
// HttpCmFsmEntry then finds the handler from the link's current state and the event, and hands
// back its result. The array must be allocated and filled before the first event is dispatched.
HTTP_SOURCE_FILE(35, HTTP_LOGMOD_CM)

// (the handlers are in the establishment and working-life files)

namespace {

constexpr uint32_t I = HTTP_CM_LINK_STATE_IDLE, C = HTTP_CM_LINK_STATE_CONNECTED, B = HTTP_CM_LINK_STATE_BUSY,
                   N = HTTP_CM_LINK_STATE_INACT, T = HTTP_CM_LINK_STATE_TLS_CONN, U = HTTP_CM_LINK_STATE_TLS_UPG,
                   L = HTTP_CM_LINK_STATE_CLOSING;

// One transition of the list. The order of rows has no meaning, since the state and event alone
// fix the place in the table. Destroy is listed for all seven states, while an inactive link takes
// nothing but destroy and activation.
struct FsmSlot {
    uint32_t enState;
    uint32_t enEvent;
    HttpCmFsmFunc pfn;
};

// (state, event, handler): every other pair is refused.
constexpr FsmSlot kFsmSlots[] = {
    {I, HTTP_CM_FSM_EVT_NEW_CONN_PENDING, HttpCmFsmIdleNewConnPending},
    {I, HTTP_CM_FSM_EVT_EST_SUCC, HttpCmFsmIdleEstSucc},
    {I, HTTP_CM_FSM_EVT_EST_FAIL, HttpCmFsmCommTptEstFail},
    {I, HTTP_CM_FSM_EVT_DISCONNECT, HttpCmFsmCommTptDisconnect},
    {C, HTTP_CM_FSM_EVT_DISCONNECT, HttpCmFsmCommTptDisconnect},
    {B, HTTP_CM_FSM_EVT_DISCONNECT, HttpCmFsmCommTptDisconnect},
    {T, HTTP_CM_FSM_EVT_DISCONNECT, HttpCmFsmCommTptDisconnect},
    {U, HTTP_CM_FSM_EVT_DISCONNECT, HttpCmFsmCommTptDisconnect},
    {L, HTTP_CM_FSM_EVT_DISCONNECT, HttpCmFsmCommDestroy},
    {I, HTTP_CM_FSM_EVT_SEND_MSG, HttpCmFsmIdleOrTlsConnSendMsg},
    {T, HTTP_CM_FSM_EVT_SEND_MSG, HttpCmFsmIdleOrTlsConnSendMsg},
    {C, HTTP_CM_FSM_EVT_SEND_MSG, HttpCmFsmConnectedSendMsg},
    {B, HTTP_CM_FSM_EVT_SEND_MSG, HttpCmFsmBusyOrTlsUpgSendMsg},
    {U, HTTP_CM_FSM_EVT_SEND_MSG, HttpCmFsmBusyOrTlsUpgSendMsg},
    {C, HTTP_CM_FSM_EVT_RECV_MSG, HttpCmFsmBusyRecvMsg},
    {B, HTTP_CM_FSM_EVT_RECV_MSG, HttpCmFsmBusyRecvMsg},
    {B, HTTP_CM_FSM_EVT_SND_SUCC, HttpCmFsmDefaultFunc},
    {U, HTTP_CM_FSM_EVT_SND_SUCC, HttpCmFsmDefaultFunc},
    {L, HTTP_CM_FSM_EVT_SND_SUCC, HttpCmFsmDefaultFunc},
    {B, HTTP_CM_FSM_EVT_SND_FAIL, HttpCmFsmBusyOrTlsUpgTptSendFail},
    {U, HTTP_CM_FSM_EVT_SND_FAIL, HttpCmFsmBusyOrTlsUpgTptSendFail},
    {L, HTTP_CM_FSM_EVT_SND_FAIL, HttpCmFsmCommDestroy},
    {I, HTTP_CM_FSM_EVT_NO_RES, HttpCmFsmCommTptNoResource},
    {B, HTTP_CM_FSM_EVT_NO_RES, HttpCmFsmCommTptNoResource},
    {T, HTTP_CM_FSM_EVT_NO_RES, HttpCmFsmCommTptNoResource},
    {U, HTTP_CM_FSM_EVT_NO_RES, HttpCmFsmCommTptNoResource},
    {L, HTTP_CM_FSM_EVT_NO_RES, HttpCmFsmCommTptNoResource},
    {B, HTTP_CM_FSM_EVT_CONG, HttpCmFsmBusyOrTlsUpgTptCongestion},
    {U, HTTP_CM_FSM_EVT_CONG, HttpCmFsmBusyOrTlsUpgTptCongestion},
    {L, HTTP_CM_FSM_EVT_CONG, HttpCmFsmBusyOrTlsUpgTptCongestion},
    {B, HTTP_CM_FSM_EVT_CONG_DISPEL, HttpCmFsmBusyOrTlsUpgTptCongDispel},
    {U, HTTP_CM_FSM_EVT_CONG_DISPEL, HttpCmFsmBusyOrTlsUpgTptCongDispel},
    {L, HTTP_CM_FSM_EVT_CONG_DISPEL, HttpCmFsmBusyOrTlsUpgTptCongDispel},
    {I, HTTP_CM_FSM_EVT_CANCEL_REQ, HttpCmFsmIdleTlsConnBusyOrTlsUpgCancelReq},
    {B, HTTP_CM_FSM_EVT_CANCEL_REQ, HttpCmFsmIdleTlsConnBusyOrTlsUpgCancelReq},
    {T, HTTP_CM_FSM_EVT_CANCEL_REQ, HttpCmFsmIdleTlsConnBusyOrTlsUpgCancelReq},
    {U, HTTP_CM_FSM_EVT_CANCEL_REQ, HttpCmFsmIdleTlsConnBusyOrTlsUpgCancelReq},
    {I, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {C, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {B, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {N, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {T, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {U, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {L, HTTP_CM_FSM_EVT_DESTROY, HttpCmFsmCommDestroy},
    {I, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE, HttpCmFsmIdleTlsConnBusyOrTlsUpgWaitRspExpire},
    {B, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE, HttpCmFsmIdleTlsConnBusyOrTlsUpgWaitRspExpire},
    {T, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE, HttpCmFsmIdleTlsConnBusyOrTlsUpgWaitRspExpire},
    {U, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE, HttpCmFsmIdleTlsConnBusyOrTlsUpgWaitRspExpire},
    {L, HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE, HttpCmFsmDefaultFunc},
    {I, HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE, HttpCmFsmIdleTlsConnOrTlsUpgTimerExpire},
    {T, HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE, HttpCmFsmIdleTlsConnOrTlsUpgTimerExpire},
    {U, HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE, HttpCmFsmIdleTlsConnOrTlsUpgTimerExpire},
    {L, HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE, HttpCmFsmCommDestroy},
    {N, HTTP_CM_FSM_EVT_ACT_LINK, HttpCmFsmInactUserActLink},
    {I, HTTP_CM_FSM_EVT_DEA_LINK, HttpCmFsmCommUserDeaLink},
    {C, HTTP_CM_FSM_EVT_DEA_LINK, HttpCmFsmCommUserDeaLink},
    {B, HTTP_CM_FSM_EVT_DEA_LINK, HttpCmFsmCommUserDeaLink},
    {T, HTTP_CM_FSM_EVT_DEA_LINK, HttpCmFsmCommUserDeaLink},
    {T, HTTP_CM_FSM_EVT_TLS_EST_SUCC, HttpCmFsmTlsConnEstSucc},
    {U, HTTP_CM_FSM_EVT_TLS_EST_SUCC, HttpCmFsmTlsUpgEstSucc},
    {T, HTTP_CM_FSM_EVT_TLS_EST_FAIL, HttpCmFsmCommTptEstFail},
    {U, HTTP_CM_FSM_EVT_TLS_EST_FAIL, HttpCmFsmCommTptEstFail},
};
// Adding or removing a transition means changing this number too, so a row lost in an edit stops
// the build. The other 98 of the 160 places stay null.
static_assert(sizeof(kFsmSlots) / sizeof(kFsmSlots[0]) == 62, "the table's 62 filled slots");

// Compares each row with those after it, at compile time. A pair listed twice would otherwise let
// the later row silently overwrite the earlier one when the table is filled, and the count of 62
// would no longer equal the filled places.
constexpr bool NoPairTwice() {
    constexpr size_t n = sizeof(kFsmSlots) / sizeof(kFsmSlots[0]);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (kFsmSlots[i].enState == kFsmSlots[j].enState && kFsmSlots[i].enEvent == kFsmSlots[j].enEvent) return false;
    return true;
}
static_assert(NoPairTwice());

// Guards the index computed in HttpCmInitFsmTable. The largest allowed pair, state 7 and event 19,
// lands at 7 * 20 + 19 = 159, the last of 160 places. Row 0 and column 0 are barred as well, so
// they remain empty.
constexpr bool SlotsValid() {
    for (const FsmSlot &s : kFsmSlots)
        if (s.enState < 1 || s.enState >= kHttpCmFsmStateNum || s.enEvent < 1 || s.enEvent >= HTTP_CM_FSM_EVT_NUM)
            return false;
    return true;
}
static_assert(SlotsValid(), "every slot names a state 1..7 and an event 1..19");

}  // namespace

extern "C" {

// Needs pstCmFsmData to point to room for the full table. Running it again rebuilds the same
// contents, but the table is empty for a moment, so no event may be dispatched meanwhile.
void HttpCmInitFsmTable(void) {
    HttpCmFsmFunc *t = g_httpStackCmInfo.pstCmFsmData;
    constexpr size_t kSize = sizeof(HttpCmFsmFunc) * kHttpCmFsmStateNum * HTTP_CM_FSM_EVT_NUM;
    // The cleared places are what refuses an event: a null handler is how the dispatcher
    // recognises a pair that is not in the list.
    HTTP_MEMSET_S(t, kSize, 0, kSize);
    // Rows are states and columns are events, so state 3 with event 5 goes to 3 * 20 + 5 = 65.
    // HttpCmFsmSlot and HttpCmFsmEntry must use the same formula.
    for (const FsmSlot &s : kFsmSlots) t[s.enState * HTTP_CM_FSM_EVT_NUM + s.enEvent] = s.pfn;
}

// Looks a handler up without running it. Null covers an unallocated table, a number out of range
// and a refused pair alike, so a caller cannot tell these apart.
HttpCmFsmFunc HttpCmFsmSlot(uint32_t enState, uint32_t enEvent) {
    if (g_httpStackCmInfo.pstCmFsmData == nullptr || enState >= kHttpCmFsmStateNum || enEvent >= HTTP_CM_FSM_EVT_NUM)
        return nullptr;
    return g_httpStackCmInfo.pstCmFsmData[enState * HTTP_CM_FSM_EVT_NUM + enEvent];
}

uint32_t HttpCmFsmEntry(HttpCmCtx *x, HttpCmCb *b, void *pvPara, uint32_t enEvent) {
    HTTP_TRACE();
    // Copied before the handler runs, because handlers move the link to other states. The failure
    // log below thus shows the state in which the event arrived.
    const uint32_t enState = b->enLinkState;
    if (enState < 1 || enState >= kHttpCmFsmStateNum) {
        HTTP_LOG(2, "[HTTP] invalid enLinkState. FUNC: %s, enState=%lu", static_cast<unsigned long>(enState));
        return HTTP_ERR(205);
    }
    // An event number past the table becomes a null handler, so it takes the same refusal path as
    // an unlisted pair and does not read outside the array.
    HttpCmFsmFunc pfn = enEvent < HTTP_CM_FSM_EVT_NUM ? g_httpStackCmInfo.pstCmFsmData[enState * HTTP_CM_FSM_EVT_NUM + enEvent]
                                                      : nullptr;
    if (pfn == nullptr) {
        HTTP_LOG(2, "[HTTP] FSM Function is null ptr. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, enEvent=%d, enState=%lu, pstThisMsgCb=0x0",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enEvent),
                 static_cast<unsigned long>(enState));
        // The link is left as it was: a refused event changes no state and returns 205, the same
        // code as an invalid state.
        return HTTP_ERR(205);
    }
    const uint32_t ulRet = pfn(x, b, pvPara, enEvent);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call Fsm func failed. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, enEvent=%d, enState=%lu, pstThisMsgCb=0x0",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enEvent),
                 static_cast<unsigned long>(enState));
    // The handler's code is passed on unchanged after logging, so callers can still tell a lock
    // failure or a 205 from other errors.
    return ulRet;
}

}  // extern "C"
