// The three number spaces of link events: transport events to link events, link events to the
// CM events the core hears of; the transport-event and received-block entries of a link; the
// host's links to a destination; the check of a link description.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Carries transport events and received blocks into the link state machine, and finds links the
// host already holds to a destination. HttpCmTptEventHandler translates a transport number and
// HttpCmHndlMsgFromTpt stores a block's data in its message; both then run HttpCmFsmEntry. That
// call may end the link or lose its mutex, so each takes a mark of the link first and touches the
// link again only when no lock failure came back and the mark still matches. HttpCmGetTptLinkInfo
// works the other way round: it starts without a link mutex, asks the host for keys and checks
// each under that link's own mutex.
HTTP_SOURCE_FILE(40, HTTP_LOGMOD_CM)

namespace {

struct EvtPair {
    uint32_t enFrom;
    uint32_t enTo;
};
// Several link events share one CM event: a disconnect, a destroy and an expired link timer all
// reach the core as 3. An event without a pair, such as a successful establishment, yields
// HTTP_INVALID_ID.
constexpr EvtPair kLinkToCm[] = {
    {HTTP_CM_FSM_EVT_EST_FAIL, 2},          {HTTP_CM_FSM_EVT_DISCONNECT, 3},
    {HTTP_CM_FSM_EVT_SND_FAIL, 5},          {HTTP_CM_FSM_EVT_NO_RES, 6},
    {HTTP_CM_FSM_EVT_DESTROY, 3},           {HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE, 12},
    {HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE, 3}, {HTTP_CM_FSM_EVT_DEA_LINK, 3},
    {HTTP_CM_FSM_EVT_TLS_EST_FAIL, 15},
};

// Transport events 0..17 to link events; 0 refuses (kind 209).
constexpr uint32_t kTptToLink[18] = {
    0,                                  // 0
    HTTP_CM_FSM_EVT_EST_SUCC,           // 1 EstSucc
    HTTP_CM_FSM_EVT_EST_FAIL,           // 2 EstFail
    HTTP_CM_FSM_EVT_DISCONNECT,         // 3 Disconnect
    HTTP_CM_FSM_EVT_SND_SUCC,           // 4 SndSucc
    HTTP_CM_FSM_EVT_SND_FAIL,           // 5 SndFail
    HTTP_CM_FSM_EVT_NO_RES,             // 6 NoRes
    HTTP_CM_FSM_EVT_CONG,               // 7 Cong
    HTTP_CM_FSM_EVT_CONG_DISPEL,        // 8 CongDispel
    0, 0, 0, 0,                         // 9..12 are the CM's own
    HTTP_CM_FSM_EVT_DISCONNECT,         // 13 StreamParseErr
    HTTP_CM_FSM_EVT_TLS_EST_SUCC,       // 14 TlsEstSucc
    HTTP_CM_FSM_EVT_TLS_EST_FAIL,       // 15 TlsEstFail
    HTTP_CM_FSM_EVT_DISCONNECT,         // 16 TlsDisconnect
    0,                                  // 17
};

constexpr uint32_t kOptKeys = 10;

// Reads the link's fields, so its mutex must be held. The context and index checks come first
// because the key is the host's answer and its index could otherwise reach past the link array. A
// null m leaves the TLS settings out of the comparison.
bool KeyFits(const HttpCmCtx *x, const HttpCmLinkKey &k, const HttpCmMsgCb *m, uint32_t enProtType,
             const HttpEndPointAddr *pstLoc, const HttpEndPointAddr *pstRem) {
    if (k.ulHttpCmCtxId != x->ulHttpCmCtxId || HTTP_CM_CB_ID_INDEX(k.ulHttpCmCbId) >= x->ulMaxCmCbNum) return false;
    const HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(k.ulHttpCmCbId)];
    // The host's answer names our link by its whole id, for this destination, and is ours to send
    // on: never a link the peer opened. The local end point counts only when the request names one.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != k.ulHttpCmCbId || (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0 ||
        b->enProtType != enProtType || HttpEndPointIsSame(&b->stRemEndPoint, pstRem, 1) != 1)
        return false;
    // A local port of 65535 or a missing address list counts as no local end point named, and the
    // link's own local address is then ignored.
    if (pstLoc != nullptr && pstLoc->iPort != 65535 && pstLoc->pstIpAddrList != nullptr &&
        HttpEndPointIsSame(&b->stLocEndPoint, pstLoc, 1) != 1)
        return false;
    return m == nullptr || HttpCmTlsFits(b, m->ulTlsType, m->pvTlsCtx, m->ulTlsParam);
}

// KeyFits under the link's own mutex: the caller holds no link, and another thread may be
// ending or reusing this one meanwhile. A fitting link's entry goes to *pstEntry when given.
bool KeyFitsLocked(const HttpCmCtx *x, const HttpCmLinkKey &k, const HttpCmMsgCb *m, uint32_t enProtType,
                   const HttpEndPointAddr *pstLoc, const HttpEndPointAddr *pstRem, HttpCmTptLinkEntry *pstEntry) {
    if (k.ulHttpCmCtxId != x->ulHttpCmCtxId || HTTP_CM_CB_ID_INDEX(k.ulHttpCmCbId) >= x->ulMaxCmCbNum) return false;
    const HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(k.ulHttpCmCbId)];
    // A mutex that cannot be taken counts as a link that does not fit, so one such link does not
    // fail the whole search.
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) return false;
    const bool bFits = KeyFits(x, k, m, enProtType, pstLoc, pstRem);
    // Link type and state are a snapshot and may be out of date once the mutex is released; the
    // transport id and time stamp come from the host's key, not from the link.
    if (bFits && pstEntry != nullptr)
        *pstEntry = HttpCmTptLinkEntry{k.ulHttpCmCtxId, k.ulHttpCmCbId, b->enLinkType, b->enLinkState,
                                       b->ulUserLinkId, k.ulTptLinkId, k.ulTptTimeStamp};
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    return bFits;
}

// One call of the host's query (12, else 6) with the capacity in *pulCount.
uint32_t AskHost(uint32_t enProtType, HttpEndPointAddr *pstLoc, HttpEndPointAddr *pstRem, uint32_t *pulCount,
                 HttpCmLinkKey *pstKeys, uint32_t *pulOut) {
    // The count is the capacity on the way in and the host's number on return. Only the first
    // callback gets pulOut, so it must be set to 0 beforehand. Without either callback the result
    // is 6, which HttpCmGetTptLinkInfo turns into 225.
    const HttpCmCallbackParam &cb = g_httpStackCmInfo.stCallback;
    if (cb.pfnGetOptLinkInfo != nullptr) return cb.pfnGetOptLinkInfo(enProtType, pstLoc, pstRem, pulCount, pstKeys, pulOut, 0);
    if (cb.pfnGetLinkInfoByAddr != nullptr) return cb.pfnGetLinkInfoByAddr(enProtType, pstLoc, pstRem, pulCount, pstKeys);
    return 6;
}

}  // namespace

extern "C" {

uint32_t HttpCmLinkEvtToCmEvt(uint32_t enLinkEvent) {
    for (const EvtPair &p : kLinkToCm)
        if (p.enFrom == enLinkEvent) return p.enTo;
    return HTTP_INVALID_ID;
}

// Exactly one address on each side is accepted, and port 65535 still passes. A null description is
// refused without a log line, as there is nothing to print.
uint32_t HttpCmCheckTptLinkInfo(const HttpCmTptLinkInfo *t) {
    HTTP_TRACE();
    if (t == nullptr || t->enProtType != 1 || t->pstLocIpAddrList == nullptr || t->pstRemIpAddrList == nullptr ||
        t->iLocPort > 65535 || t->iRemPort > 65535 || t->ulLocIpAddrNum != 1 || t->ulRemIpAddrNum != 1) {
        if (t != nullptr)
            HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC:%s, ExtInfo: enProtType=%d, pstLocIpAddrList=%p, pstRemIpAddrList=%p, iLocPort=%d, iRemPort=%d, ulLocIpAddrNum=%lu, ulRemIpAddrNum=%lu",
                     static_cast<int>(t->enProtType), static_cast<void *>(t->pstLocIpAddrList),
                     static_cast<void *>(t->pstRemIpAddrList), static_cast<int>(t->iLocPort), static_cast<int>(t->iRemPort),
                     static_cast<unsigned long>(t->ulLocIpAddrNum), static_cast<unsigned long>(t->ulRemIpAddrNum));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return 0;
}

uint32_t HttpCmTptEventHandler(HttpCmCtx *x, HttpCmCb *b, uint32_t ulTlLinkId, uint32_t ulLinkEstTime, uint32_t iEvent) {
    HTTP_TRACE();
    // The link keeps the transport's own number: only a clean close (3) completes a body read
    // until close.
    b->enTptEvent = iEvent;
    // The bound keeps the table read in range: 18 and up behave like the refused numbers and give
    // 209. Transport events 3, 13 and 16 all become a disconnect, so only enTptEvent still tells
    // them apart.
    const uint32_t enLink = iEvent < 18 ? kTptToLink[iEvent] : 0;
    if (enLink == 0) {
        HTTP_LOG(2, "[HTTP] Invalid event. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, ulTlLinkId=%lu, ulLinkEstTime=%lu, enEvent=%d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(ulTlLinkId),
                 static_cast<unsigned long>(ulLinkEstTime), static_cast<int>(iEvent));
        return HTTP_ERR(209);
    }
    if (iEvent == 2) HttpCmStatCall(2, 18);
    if (iEvent == 15) HttpCmStatCall(2, 23);
    const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
    const uint32_t ulRet = HttpCmFsmEntry(x, b, nullptr, enLink);
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED && HttpCmCmCbIsSame(stMark)) b->enTptEvent = HTTP_INVALID_ID;
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmFsmEntry Failed. FUNC: %s, ExtInfo: CmCtxId= %lu, CmCbId = 0x%X, ulTlLinkId = %lu, ulLinkEstTime = %lu, enEvent = %d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), stMark.ulHttpCmCbId, static_cast<unsigned long>(ulTlLinkId),
                 static_cast<unsigned long>(ulLinkEstTime), static_cast<int>(enLink));
    return ulRet;
}

// Runs with the link's mutex held. A lock-failure kind in the result tells the caller that this
// mutex is gone, so it takes precedence over the other errors.
uint32_t HttpCmHndlMsgFromTpt(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgBlk *k, const HttpCmMsgAuxInfo *pstRecvInfo) {
    HTTP_TRACE();
    if (k->ulHttpMsgCbId >= x->ulMaxMsgCbNum) return HTTP_ERR(214);
    HttpCmMsgCb *m = &x->pstMsgCbArray[k->ulHttpMsgCbId];
    // A block for a canceled message is dropped and the link reset. The caller sees 0 unless the
    // reset lost the mutex or gave kind 205.
    if ((m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) != 0) {
        const uint32_t ulRet = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
        return HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED || HTTP_ERR_KIND(ulRet) == 205 ? ulRet : 0;
    }
    const bool bServer = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0;
    // A server link receives requests and a client link responses, so the flag picks which pair of
    // fields is updated. A block that is not the last clears the finished flag, which may still be
    // set from before.
    if (bServer) {
        m->iReqMsgType = static_cast<int32_t>(k->enMsgType);
        m->ulFlags = k->bIsLastBlk ? (m->ulFlags | HTTP_CM_MSG_FLAG_REQ_FINISHED) : (m->ulFlags & ~HTTP_CM_MSG_FLAG_REQ_FINISHED);
    } else {
        m->iRspMsgType = static_cast<int32_t>(k->enMsgType);
        m->ulFlags = k->bIsLastBlk ? (m->ulFlags | HTTP_CM_MSG_FLAG_RSP_FINISHED) : (m->ulFlags & ~HTTP_CM_MSG_FLAG_RSP_FINISHED);
    }
    HttpApiSmReleaseRefString(&m->pstRecvBuf);
    uint32_t ulRet = HttpApiSmCopyRefString(k->hdlData, &m->pstRecvBuf);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpApiSmCopyRefString Return Failed. FUNC:%s, ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulHttpCmCbId = %lu, ulRetVal = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                 static_cast<unsigned long>(m->ulHttpMsgCbId), ulRet);
        const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
        return HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED ? ulReset : ulRet;
    }
    if (pstRecvInfo != nullptr && pstRecvInfo->hdlAuxData != nullptr) {
        HttpApiSmReleaseRefString(&m->stAuxInfo.hdlAuxData);
        static_cast<void>(HttpApiSmCopyRefString(pstRecvInfo->hdlAuxData, &m->stAuxInfo.hdlAuxData));
    }
    const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
    ulRet = HttpCmFsmEntry(x, b, m, HTTP_CM_FSM_EVT_RECV_MSG);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmFsmEntry failed. FUNC : %s, ExtInfo : ulHttpCmCtxId = %lu, ulHttpCmCbId = 0x%X, ulHttpMsgCbId = %lu,  ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), stMark.ulHttpCmCbId, static_cast<unsigned long>(k->ulHttpMsgCbId), ulRet);
        // The reset is only for a link that is still the same one; otherwise it could tear down
        // whatever now uses b. The state machine's error is returned unless the reset loses the
        // mutex.
        if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED && HttpCmCmCbIsSame(stMark)) {
            const uint32_t ulReset = HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DISCONNECT);
            if (HTTP_ERR_KIND(ulReset) == HTTP_KIND_LOCK_FAILED) return ulReset;
        }
        return ulRet;
    }
    if (m->bIsUsed == 1) HttpApiSmReleaseRefString(&m->pstRecvBuf);
    if (!HttpCmCmCbIsSame(stMark) || b->enLinkState != HTTP_CM_LINK_STATE_CONNECTED) return 0;
    // The exchange is over: the next request that waited.
    HttpCmMsgCb *next = nullptr;
    // Requests waiting on this link go before those waiting for the group, whose list is looked at
    // only when the link's own is empty.
    if (b->stWaitList.pstHead != nullptr) {
        static_cast<void>(HttpCmGetMsgCbFromList(x, b, &b->stWaitList, &next));
    } else if (b->pstGrpCb != nullptr) {
        // The group's list is read under the context's mutex, taken here while the link's is held
        // and released before the waiting request is sent.
        if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
            // The link's mutex is still held: 17 would tell the caller it was lost.
            return HTTP_ERR(HTTP_KIND_FAILED);
        }
        if (b->pstGrpCb->stWaitMsgCbList.pstHead != nullptr)
            static_cast<void>(HttpCmGetMsgCbFromList(x, b, &b->pstGrpCb->stWaitMsgCbList, &next));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    if (next != nullptr) static_cast<void>(HttpCmSendCacheMsg(x, b, next));
    return 0;
}

// On success the caller owns the array in *ppstEntries. Finding no fitting link is also success,
// with count 0 and a null array, and failures leave the outputs the same way.
uint32_t HttpCmGetTptLinkInfo(HttpCmCtx *x, uint32_t, uint32_t enProtType, HttpEndPointAddr *pstLoc,
                              HttpEndPointAddr *pstRem, uint32_t *pulCount, HttpCmTptLinkEntry **ppstEntries,
                              const HttpCmMsgCb *m) {
    HTTP_TRACE();
    *pulCount = 0;
    *ppstEntries = nullptr;
    HttpCmLinkKey astKeys[kOptKeys] = {};
    HttpCmLinkKey *pstKeys = astKeys;
    uint32_t ulHave = 0;   // keys at hand
    uint32_t ulWant = 0;   // links the host says it holds
    uint32_t ulOut = 0;
    uint32_t ulCount = g_httpStackCmInfo.stCallback.pfnGetOptLinkInfo != nullptr ? 1 : kOptKeys;
    const uint32_t ulCap = ulCount;
    if (AskHost(enProtType, pstLoc, pstRem, &ulCount, astKeys, &ulOut) != 0) return HTTP_ERR(225);
    ulHave = ulCount < ulCap ? ulCount : ulCap;
    if (ulHave == 0) return 0;
    if (g_httpStackCmInfo.stCallback.pfnGetOptLinkInfo != nullptr) {
        // One fitting key settles the search. If it does not fit and the host reports just one
        // link, nothing is left to look at; if it reports 5, all 5 are asked for below.
        if (KeyFitsLocked(x, astKeys[0], m, enProtType, pstLoc, pstRem, nullptr)) {
            ulWant = 1;
        } else {
            if (ulOut == 1) return 0;
            ulWant = ulOut;
        }
    } else {
        ulWant = ulCount;
    }
    // Never more keys than this context has links.
    if (ulWant > x->ulMaxCmCbNum) ulWant = x->ulMaxCmCbNum;
    if (ulWant == 0) return 0;
    // Without pfnGetOptLinkInfo, a host reporting 25 links first fills 10 keys; in a context of 16
    // links ulWant drops to 16, so 16 keys are allocated and the host is asked again.
    if (ulWant > ulHave) {
        const uint32_t ulSize = HttpCmArraySize(ulWant, sizeof(HttpCmLinkKey));
        pstKeys = static_cast<HttpCmLinkKey *>(HttpSspOsAlloc(&g_httpSmpSspInfo.stSysMemCp, ulSize));
        if (pstKeys == nullptr) {
            HTTP_LOG(1, "[HTTP] Call HTTP_DYN_ALLOC Failed. FUNC: %s, ExtInfo: ulTmpNum=%lu", static_cast<unsigned long>(ulWant));
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        ulCount = ulWant;
        ulOut = 0;
        if (AskHost(enProtType, pstLoc, pstRem, &ulCount, pstKeys, &ulOut) != 0) {
            HttpSspOsFree(pstKeys);
            return HTTP_ERR(225);
        }
        ulHave = ulCount < ulWant ? ulCount : ulWant;
        if (ulHave == 0) {
            HttpSspOsFree(pstKeys);
            return 0;
        }
    }
    const uint32_t ulSize = HttpCmArraySize(ulHave, sizeof(HttpCmTptLinkEntry));
    auto *pstOut = static_cast<HttpCmTptLinkEntry *>(HttpSspOsAlloc(&g_httpSmpSspInfo.stSysMemCp, ulSize));
    if (pstOut == nullptr) {
        HTTP_LOG(1, "[HTTP] Call HTTP_DYN_ALLOC Failed. FUNC: %s, ExtInfo: ulTmpNum=%lu", static_cast<unsigned long>(ulHave));
        // Without a second query pstKeys still points at the array on the stack, which must not be
        // freed.
        if (pstKeys != astKeys) HttpSspOsFree(pstKeys);
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < ulHave; ++i) {
        // Fitting entries are packed: slot n is kept only when n advances, so 4 keys with the
        // second unfit give 3 entries without a gap. No message is passed, so TLS settings are not
        // compared here.
        if (KeyFitsLocked(x, pstKeys[i], nullptr, enProtType, pstLoc, pstRem, &pstOut[n])) ++n;
    }
    if (pstKeys != astKeys) HttpSspOsFree(pstKeys);
    if (n == 0) {
        HttpSspOsFree(pstOut);
        return 0;
    }
    *pulCount = n;
    *ppstEntries = pstOut;
    return 0;
}

}  // extern "C"
