// The send entry for the core and where its blocks go: the first block of a request to the link
// the core names, an idle or pipelining link to its destination, a new link or its destination
// group; later blocks and response pieces to the message they belong to.
#include "cm_internal.h"
#include "diag.h"

// Checks each block the core hands over, then steers it by type: 101 and 102 allocate a message
// and pick a link for it, the other types look up a message that already exists and append their
// bytes to it. Messages and links are pool slots that another thread may free and refill whenever
// a mutex is not held, so the code notes ids before a gap and compares them after it. A link's
// fields are touched under that link's mutex, group lists under the context mutex, and a link
// mutex is not requested here while the context mutex is held. Code 222 travels upwards as "taken,
// but waiting" and turns into 0 at the entry, while a lock failure means the link's mutex is no
// longer held. After a failure the message is either freed or left to the list that owns it.
HTTP_SOURCE_FILE(55, HTTP_LOGMOD_CM)

namespace {

// Compares the kind alone, as the full code may carry more than the kind. A queued message still
// sits on a list and will be sent later, so callers must test this before they treat a nonzero
// code as a failure and drop the message.
bool Queued(uint32_t ulRet) { return HTTP_ERR_KIND(ulRet) == 222; }
bool IsServer(const HttpCmCb *b) { return (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0; }
// The relaxed load is enough because the bit only selects a route; no other data is read on the
// strength of it.
bool Feature(const HttpCmCtx *x, uint32_t ulBit) { return (x->ulFeatureFlag.load(std::memory_order_relaxed) & ulBit) != 0; }

void SetFlag(HttpCmMsgCb *m, uint32_t ulBit, bool bOn) { m->ulFlags = bOn ? (m->ulFlags | ulBit) : (m->ulFlags & ~ulBit); }

// Request methods a first block may carry: OPTIONS to DELETE, CONNECT and PATCH; never TRACE or
// an extension method.
bool RequestMethodOk(uint32_t enMethod) { return (enMethod >= 2 && enMethod <= 7) || enMethod == 9 || enMethod == 10; }

// The method is looked at for 101 and 102 alone, the types that start a request. A 103 or a
// response piece passes whatever its method field holds, since its message already exists.
bool BlockTypeOk(const HttpCoreCmMsg *p) {
    switch (p->enMsgType) {
    case 101:
    case 102: return RequestMethodOk(p->stMethod.enMethodType);
    case 103:
    case 201:
    case 202:
    case 203: return true;
    default: return false;
    }
}

// A message noted before a lock is dropped, to tell afterwards whether it is still the same.
struct MsgMark {
    // The slot is read through this pointer even after the message was freed, so the pool's memory
    // has to outlive the mark.
    HttpCmMsgCb *m;
    uint32_t ulMsgCbId, ulCoreCtxId, ulCoreCbId, ulTs;
    // All four ids must match as well as the in-use word, because a freed slot can already hold
    // another request. Rebinding the core ids, as HttpCmMatchMsgCbInCmCbPipeList does, also makes
    // an earlier mark stop matching, so a mark is taken after such a lookup.
    bool Same() const {
        return m->bIsUsed == 1 && m->ulHttpMsgCbId == ulMsgCbId && m->ulHttpCoreCtxId == ulCoreCtxId &&
               m->ulHttpCoreCbId == ulCoreCbId && m->ulCoreTimeStamp == ulTs;
    }
};
MsgMark NoteMsg(HttpCmMsgCb *m) {
    return MsgMark{m, m->ulHttpMsgCbId, m->ulHttpCoreCtxId, m->ulHttpCoreCbId, m->ulCoreTimeStamp};
}

// A request that could not go: a message already sent on its link's pipe is that link's (it is
// cancelled, the link releases it); otherwise it leaves its link's waiting list and is freed, so
// that it is never sent after the core was told it failed (holds: the link's mutex when b is
// given; the message is then on that link or on none).
void DropFailed(HttpCmCtx *x, HttpCmCb *b, const MsgMark &k) {
    // A slot that changed hands has nothing left to drop; going on would cancel or free somebody
    // else's request.
    if (!k.Same()) return;
    HttpCmMsgCb *m = k.m;
    if (m->ulListIn == HTTP_CM_LIST_PIPE) {
        m->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
        return;
    }
    // The waiting list belongs to the link, so it is edited only when the caller passes that link
    // with its mutex held. With b null, a message found on a waiting list is left where it is.
    if (m->ulListIn == HTTP_CM_LIST_WAIT && b != nullptr) static_cast<void>(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_NONE));
    // The list word is read again after the removal above: if the message did not leave its list,
    // it is not freed, and the list keeps no pointer to a freed slot.
    if (m->ulListIn == HTTP_CM_LIST_NONE) static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
}

// The link the search chose, locked and still the link it found; null with the code otherwise.
HttpCmCb *LockChosen(HttpCmCtx *x, HttpCmCb *b, uint32_t ulCmCbId, uint32_t *pulRet, const char *pcFunc) {
    // On success the mutex stays held and the caller has to end with EndStep; on each null return
    // it is not held, and the caller must not unlock.
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Lock failure. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), ulCmCbId);
        *pulRet = HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        return nullptr;
    }
    // The search gave up its hold on the link before this lock, so the slot may have been closed
    // or reused meanwhile. Comparing the id as well as the in-use word catches a slot that is in
    // use again for another connection.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulCmCbId) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] CM CB is not in use. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, bIsUsed=%lu",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), ulCmCbId, static_cast<unsigned long>(b->bIsUsed));
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        *pulRet = HTTP_ERR(205);
        return nullptr;
    }
    return b;
}

// The end of a step on a chosen link after its send: a failure drops the message and, when asked,
// resets the link; the mutex is released unless it was lost (17).
uint32_t EndStep(HttpCmCtx *x, HttpCmCb *b, const MsgMark &k, uint32_t ulRet, bool bResetOnFail) {
    // Without the mutex neither the link nor the message may be touched, so this test comes before
    // everything else.
    if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
    if (ulRet != 0 && !Queued(ulRet)) {
        DropFailed(x, b, k);
        // A failure of kind 205 leaves the link as it is even when a reset was asked for; control
        // then falls through to the plain unlock.
        if (bResetOnFail && HTTP_ERR_KIND(ulRet) != 205) {
            // The reset takes over the mutex, which is why this path returns without unlocking.
            // The message was dropped beforehand, while the link was still intact and its lists
            // could be edited.
            static_cast<void>(HttpCmResetCmCbAndUnlock(x, b, HTTP_INVALID_ID));
            return ulRet;
        }
    }
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

// A new non-persistent (3) or dynamic persistent (2) link for the request; *pbNoLink when none
// could be had (a dynamic request then waits in its group). holds: nothing.
uint32_t SendOnNewLink(HttpCmCtx *x, HttpCmMsgCb *m, const HttpCmTptLinkInfo *d, uint32_t enKind, uint32_t *pulCarrier,
                       bool *pbNoLink) {
    HTTP_TRACE();
    *pbNoLink = false;
    // Taken before the first call that works on the message, so that each later failure can tell
    // whether the slot still holds this request.
    const MsgMark k = NoteMsg(m);
    // The local end point is filled into a copy. The caller may still use its own record to put
    // the request in a group after this attempt fails.
    HttpCmTptLinkInfo stUse = *d;
    HttpEndPointAddr stLoc{};
    const bool bAskHost = d->pstLocIpAddrList == nullptr;
    uint32_t ulRet = 0;
    if (bAskHost) {
        HttpEndPointAddr stRem = HttpCmTptRemEp(d);
        ulRet = HttpCmGetLocEndPoint(x->ulHttpCmCtxId, &stRem, &stLoc, &m->stAuxInfo.hdlAuxData);
        if (ulRet != 0) {
            HTTP_LOG(2, enKind == HTTP_CM_LINK_TYPE_NON_PERST ? "[HTTP] Call HttpCmGetLocEndPoint fail. FUNC:%s ExtInfo: ulRet=0x%X, non_perst."
                                                              : "[HTTP] Call HttpCmGetLocEndPoint fail. FUNC:%s ExtInfo: ulRet=0x%X, dyn_perst.",
                     ulRet);
            *pbNoLink = enKind == HTTP_CM_LINK_TYPE_DYN_PERST;
            // A dynamic request is kept alive here because SendByDest goes on to queue it in its
            // group. A non-persistent one has no such second chance, so it is freed at once and
            // *pbNoLink stays false.
            if (!*pbNoLink) DropFailed(x, nullptr, k);
            return ulRet;
        }
        // The copy borrows the address list the host returned. That list is freed further down, so
        // stUse must not be used after the link has been made.
        stUse.iLocPort = stLoc.iPort;
        stUse.ulLocIpAddrNum = stLoc.ulIpAddrNum;
        stUse.pstLocIpAddrList = stLoc.pstIpAddrList;
    }
    HttpCmCb *b = nullptr;
    ulRet = HttpCmGetValidCmCb(x, m, enKind, HTTP_INVALID_ID, &stUse, &b);
    // The link keeps its own copy of the addresses.
    if (bAskHost && stLoc.pstIpAddrList != nullptr) g_httpSmpSspInfo.stSysMemCp.pfnFree(stLoc.pstIpAddrList);
    if (ulRet != 0 || b == nullptr) {
        HTTP_LOG(2, "[HTTP] Call HttpCmGetValidCmCb Failed. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, enMethodType=%d, iMsgType=%d, ulHttpMsgCbId=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(m->stMethod.enMethodType),
                 static_cast<int>(m->iReqMsgType), static_cast<unsigned long>(m->ulHttpMsgCbId));
        *pbNoLink = enKind == HTTP_CM_LINK_TYPE_DYN_PERST;
        if (!*pbNoLink) DropFailed(x, nullptr, k);
        // A zero code without a link would read as success to the caller, so 212 takes its place.
        return ulRet != 0 ? ulRet : HTTP_ERR(212);
    }
    // The new link's id is read from the message, where the call above has to have stored it;
    // LockChosen then checks the slot against it.
    const uint32_t ulCmCbId = m->ulHttpCmCbId;
    // From here on *pbNoLink stays false. A failure is final, and SendByDest must not queue a
    // message that has just been dropped.
    if (LockChosen(x, b, ulCmCbId, &ulRet, __func__) == nullptr) {
        DropFailed(x, nullptr, k);  // on no link list yet
        return ulRet;
    }
    // The link takes over the pipelining choice made for its first request; SendOnFoundLink
    // changes it later only when both of the link's lists are empty.
    b->ulPipeFlag = m->ulPipeFlag;
    b->enLinkType = enKind;
    // This side opens the connection, so the link acts as a client. CheckCmCbMsgStateAndParam
    // relies on the bit to refuse response pieces on it.
    b->ulFlags &= ~HTTP_CM_CB_FLAG_SERVER;
    ulRet = HttpCmSendCoreMsg(x, b, m);
    // The texts below take the message id from the mark, not from m, because the slot may no
    // longer hold this request after a failed send.
    if (ulRet != 0 && !Queued(ulRet)) {
        if (enKind == HTTP_CM_LINK_TYPE_NON_PERST)
            HTTP_LOG(2, "[HTTP] Call HttpCmSendCoreMsg Failed. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), ulCmCbId, ulRet);
        else
            HTTP_LOG(2, "[HTTP] Call HttpCmSendCoreMsg Failed4. FUNC:%s ExtInfo: ulHttpCmCtxId = %lu, ulHttpMsgCbId = %lu, ulRet = 0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(k.ulMsgCbId), ulRet);
    } else {
        *pulCarrier = ulCmCbId;
    }
    return EndStep(x, b, k, ulRet, true);
}

// A link the search found: an idle client link (bIdle) or a busy persistent link that may take
// the request behind its others. A failed send resets an idle link; a busy one keeps its others.
// holds: nothing.
uint32_t SendOnFoundLink(HttpCmCtx *x, HttpCmCb *b, uint32_t ulCmCbId, HttpCmMsgCb *m, uint32_t enKind, bool bIdle,
                         uint32_t *pulCarrier) {
    HTTP_TRACE();
    // Noted before locking, since DropFailed needs it even when the link turns out to be gone.
    const MsgMark k = NoteMsg(m);
    uint32_t ulRet = 0;
    if (LockChosen(x, b, ulCmCbId, &ulRet, __func__) == nullptr) {
        DropFailed(x, nullptr, k);  // on no link list yet
        return ulRet;
    }
    // A plain link takes an upgrade request's TLS words: the upgrade happens on it after a 101.
    if (bIdle && b->ulTlsType == 0 && m->ulTlsType == 2) {
        b->ulTlsType = m->ulTlsType;
        b->pvTlsCtx = m->pvTlsCtx;
        b->ulTlsParam = m->ulTlsParam;
    }
    // The pipelining choice may be replaced only while nothing is on the link. With a request
    // already on either list, the value chosen for the earlier one keeps governing those behind
    // it.
    if (b->stPipeList.ulCount == 0 && b->stWaitList.ulCount == 0) b->ulPipeFlag = m->ulPipeFlag;
    // Marks the single request as non-persistent while the link keeps its own type, since other
    // requests may share the connection.
    if (enKind == HTTP_CM_LINK_TYPE_NON_PERST) m->ulFlags |= HTTP_CM_MSG_FLAG_NON_PERSISTENT;
    ulRet = HttpCmSendCoreMsg(x, b, m);
    if (ulRet != 0 && !Queued(ulRet))
        HTTP_LOG(2, bIdle ? "[HTTP] Call HttpCmSendCoreMsg Failed2. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulRet=0x%X"
                          : "[HTTP] Call HttpCmSendCoreMsg Failed3. FUNC : %s ExtInfo : ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), ulCmCbId, ulRet);
    else
        *pulCarrier = ulCmCbId;
    return EndStep(x, b, k, ulRet, bIdle);
}

// The request waits in its destination's group until a link to it comes free (222). holds:
// nothing; takes the context mutex.
uint32_t PutMsgToLinkGrpList(HttpCmCtx *x, HttpCmMsgCb *m, const HttpCmTptLinkInfo *d) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    const HttpEndPointAddr stRem = HttpCmTptRemEp(d);
    HttpCmGrpCb *g = nullptr;
    HttpListNode *n = x->stGrpList.pstHead;
    // Bounded by the count as well as by the null end, so the walk stops at whichever comes first.
    for (uint32_t i = 0; i < x->stGrpList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmGrpCb *p = HttpCmNodeOwner<HttpCmGrpCb>(n);
        // Protocol and remote end point decide the group. The local end point is left out, so
        // requests to one destination share a group whichever local address they asked for.
        if (p->enProtType == d->enProtType && HttpEndPointIsSame(&p->stRemEndPoint, &stRem, 1) == 1) {
            g = p;
            break;
        }
    }
    // A destination has a group only while a persistent link to it exists.
    if (g == nullptr) {
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(224);
    }
    // The bytes are stored before the message is linked in: if this fails, the message is on no
    // list and SendByDest can still free it.
    const uint32_t ulRet = HttpCmSaveCachedMsgReq(x, m);
    if (ulRet != 0) {
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        HTTP_LOG(2, "[HTTP] HttpCmSaveCachedMsgReq failed FUNC: %s,  ExtInfo: ulRet=0x%X, ulHttpMsgCbId=%lu", ulRet,
                 static_cast<unsigned long>(m->ulHttpMsgCbId));
        return ulRet;
    }
    // Clears any link id left by an earlier attempt to get a link. A waiting request then names no
    // link, and its later blocks are found through the group search in HndlRspOrDataFromCore.
    m->ulHttpCmCbId = HTTP_INVALID_ID;
    m->ulHttpGrpCbId = g->ulHttpGrpCbId;
    // NONE here means "on neither list of a link", although the message is about to join the
    // group's list. DropFailed would free a message in this state, so it must not be called once
    // the request is queued; the 222 result is what keeps callers from doing so.
    m->ulListIn = HTTP_CM_LIST_NONE;
    HttpListAddNode(&g->stWaitMsgCbList, &m->stNode);
    // Once the mutex is released another thread may move the message to a link or free it, so
    // neither this function nor its caller reads it again on this path.
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return HTTP_ERR(222);
}

// The destination of a new request: one address a side, ports below 65536; without local
// addresses the host chooses the local end point later (local port 65535).
uint32_t ValidateDest(HttpCmCtx *x, const HttpCmMsgCb *m, HttpCmTptLinkInfo *d) {
    // A list without a count, or a count without a list, also counts as a given local side and
    // goes to the full check. Only when both are absent does the shorter check below apply.
    if (d->pstLocIpAddrList != nullptr || d->ulLocIpAddrNum != 0) {
        const uint32_t ulRet = HttpCmCheckTptLinkInfo(d);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmCheckTptLinkInfo failed. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, enMethodType=%d, iMsgType=%d, ulHttpMsgCbId=%lu, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(m->stMethod.enMethodType),
                     static_cast<int>(m->iReqMsgType), static_cast<unsigned long>(m->ulHttpMsgCbId), ulRet);
        return ulRet;
    }
    // Leaving out the local addresses is allowed for protocol type 1 alone; another type has to
    // name them and gets 204 otherwise.
    if (d->enProtType != 1) {
        HTTP_LOG(2, "[HTTP] Invalid prot type or no loc addr. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, enMethodType=%d, iMsgType=%d, ulHttpMsgCbId=%lu, enProtType=%d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(m->stMethod.enMethodType),
                 static_cast<int>(m->iReqMsgType), static_cast<unsigned long>(m->ulHttpMsgCbId),
                 static_cast<int>(d->enProtType));
        return HTTP_ERR(204);
    }
    // The link copies as many remote addresses as the record counts: exactly the one it names.
    if (d->pstRemIpAddrList == nullptr || d->ulRemIpAddrNum != 1 || d->iRemPort > 65535) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC:%s, ExtInfo: enProtType=%d, pstRemIpAddrList=%p, iRemPort=%d, ulRemIpAddrNum=%lu",
                 static_cast<int>(d->enProtType), static_cast<void *>(d->pstRemIpAddrList), static_cast<int>(d->iRemPort),
                 static_cast<unsigned long>(d->ulRemIpAddrNum));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    d->iLocPort = 65535;
    return 0;
}

// The choice by destination; *pulCarrier takes the id of the link the request went on (all-ones
// while it waits in its group). On a failure the message is released or left to its link.
// holds: nothing.
uint32_t SendByDest(HttpCmCtx *x, HttpCmMsgCb *m, const HttpCmTptLinkInfo *t, uint32_t enKind, uint32_t *pulCarrier) {
    HTTP_TRACE();
    *pulCarrier = HTTP_INVALID_ID;
    // The routing calls below may free or hand on the message, so the final drop works from this
    // mark.
    const MsgMark k = NoteMsg(m);
    // ValidateDest writes the local port, and the caller's record is const, so the route is chosen
    // on a copy.
    HttpCmTptLinkInfo d = *t;
    uint32_t ulRet = ValidateDest(x, m, &d);
    if (ulRet == 0) {
        // Worked out before the search because the chosen link copies this value from the message.
        m->ulPipeFlag = HttpCmGetPipelineFlag(x, m->stMethod.enMethodType, m->iReqMsgType);
        const bool bNonPerst = enKind == HTTP_CM_LINK_TYPE_NON_PERST;
        const bool bShare = Feature(x, HTTP_CM_FEATURE_NON_PERST);
        bool bNoLink = false;
        // The flag can be ignored here: for a non-persistent request it stays false, and
        // SendOnNewLink has already dealt with the message on a failure.
        if (bNonPerst && !bShare) return SendOnNewLink(x, m, &d, HTTP_CM_LINK_TYPE_NON_PERST, pulCarrier, &bNoLink);
        uint32_t enState = HTTP_INVALID_ID, ulCmCbId = HTTP_INVALID_ID;
        // Returns an unlocked link along with the state and id it was seen with. The state only
        // picks the route; the id lets LockChosen notice that the link changed in between.
        HttpCmCb *b = HttpCmSearchPipelineLink(x, &d, m, &enState, &ulCmCbId);
        if (b == nullptr && bNonPerst) return SendOnNewLink(x, m, &d, HTTP_CM_LINK_TYPE_NON_PERST, pulCarrier, &bNoLink);
        // CONNECTED is the state treated as idle here, so the link is reset if the send fails. A
        // link in another state is treated as carrying other requests and survives the failure.
        if (b != nullptr && enState == HTTP_CM_LINK_STATE_CONNECTED) return SendOnFoundLink(x, b, ulCmCbId, m, enKind, true, pulCarrier);
        // An upgrade request never joins a busy link: the link could not change to TLS under it.
        if (b != nullptr && m->ulTlsType != 2) return SendOnFoundLink(x, b, ulCmCbId, m, enKind, false, pulCarrier);
        // A new dynamic link is tried only when no link was found. An upgrade request that found a
        // busy link therefore skips this and waits in the group, even with the feature on.
        if (b == nullptr && Feature(x, HTTP_CM_FEATURE_DYN_PERST)) {
            ulRet = SendOnNewLink(x, m, &d, HTTP_CM_LINK_TYPE_DYN_PERST, pulCarrier, &bNoLink);
            // With bNoLink false the request was sent, queued or already dropped, so the code is
            // final. With it true the message is intact and goes on to the group.
            if (!bNoLink) return ulRet;
        }
        // As an example, take a dynamic request with the feature off and no link to its
        // destination. The search gives null, no link is made, the group lookup finds nothing, and
        // 224 comes back, after which the message is freed below.
        ulRet = PutMsgToLinkGrpList(x, m, &d);
        if (ulRet == 0 || Queued(ulRet)) return ulRet;
        HTTP_LOG(2, "[HTTP] Call HttpCmPutMsgToLinkGrpList Failed. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(k.ulMsgCbId),
                 static_cast<int>(HTTP_CM_FSM_EVT_SEND_MSG), ulRet);
    }
    // Reached when the destination was refused or the group did not take the request. The message
    // is on no link list in either case, so a null link is right.
    DropFailed(x, nullptr, k);
    return ulRet;
}

// Where a rerouted request went, read under the context mutex (the free path clears it there).
uint32_t CarrierOf(HttpCmCtx *x, const MsgMark &k) {
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_INVALID_ID;
    // The all-ones id also comes out when the request is waiting in a group, since queueing
    // cleared its link id. The core's next block then names no link and is found by its core ids.
    const uint32_t ulId = k.Same() ? k.m->ulHttpCmCbId : HTTP_INVALID_ID;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return ulId;
}

// The link the core named for a new request; *pbNamed false when it names none. holds: nothing.
uint32_t SendOnNamedLink(HttpCmCtx *x, HttpCmMsgCb *m, const HttpCoreCmMsg *pstMsg, uint32_t *pulHttpCmCbId,
                         bool *pbNamed) {
    HTTP_TRACE();
    // Kept in a local because *pulHttpCmCbId may be overwritten after a reroute, while the checks
    // and logs need the id the core gave.
    const uint32_t ulNamed = *pulHttpCmCbId;
    *pbNamed = HTTP_CM_CB_ID_INDEX(ulNamed) < x->ulMaxCmCbNum;
    // An index outside the link array means no link was named, which is not an error: the message
    // is untouched and the caller routes it by destination. The test also guards the array access
    // below.
    if (!*pbNamed) return 0;
    const MsgMark k = NoteMsg(m);
    HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(ulNamed)];
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulNamed), 17ul);
        DropFailed(x, nullptr, k);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // A request whose link is gone fails: it is not routed elsewhere.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulNamed || IsServer(b) || (b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL) != 0) {
        HTTP_LOG(2, "[HTTP] The CmCb is not used, SeqId invalid or already abnormal. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X should be 0x%X, bIsUsed=%lu, ulFlags=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), ulNamed, b->ulHttpCmCbId,
                 static_cast<unsigned long>(b->bIsUsed), b->ulFlags);
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        DropFailed(x, nullptr, k);
        return HTTP_ERR(202);
    }
    // Goes in as 1 and comes back as 0 when the call gave up the mutex. The code below goes by
    // this word, not by the result, to decide whether the link may still be touched.
    uint32_t ulLocked = 1;
    const uint32_t enMethod = m->stMethod.enMethodType;
    const uint32_t ulRet = HttpCmSendReqSpecifyCmCb(x, b, m, &pstMsg->stTptLinkInfo, &enMethod, m->iReqMsgType, &ulLocked);
    if (ulLocked != 0) {
        // Dropped before the unlock, because taking the message off the link's waiting list needs
        // the mutex. When the mutex was given up, a failure is passed on and nothing is dropped
        // here.
        if (ulRet != 0 && !Queued(ulRet)) DropFailed(x, b, k);
        HTTP_CM_UNLOCK(b->pCmCbMutex);
    } else if (ulRet == 0 || Queued(ulRet)) {
        // Routed by destination: later blocks and the release look for it on the link it took.
        *pulHttpCmCbId = CarrierOf(x, k);
    }
    return ulRet;
}

// The TLS words of a server's 101 response, for the upgrade after it goes out.
uint32_t ChkSetTlsParamFor101Rsp(HttpCmCtx *x, const HttpCmCb *b, HttpCmMsgCb *m, const HttpCoreCmMsg *pstMsg,
                                 const HttpCmMsgAuxInfo *pstAux) {
    // Other blocks and other statuses return 0 with the message's TLS words unchanged, so the
    // words given with an ordinary response have no effect.
    if (pstMsg->enMsgType != 202 || !IsServer(b) || pstAux == nullptr || HttpCmIs101Rsp(pstMsg->pstMsg) != 1) return 0;
    // Type 0 is accepted whatever the context pointer holds. Types 1 and 2 need a context, so type
    // 2 with a null one gives 237.
    const bool bOk = pstAux->ulTlsType == 0 || ((pstAux->ulTlsType == 1 || pstAux->ulTlsType == 2) && pstAux->pvTlsCtx != nullptr);
    if (!bOk) {
        HTTP_LOG(2, "[HTTP] TLS param invalid. FUNC:%s, ExtInfo: ulHttpCmCtxId = %lu, ulRet = 0x%X, ulTlsType = %lu, ulTlsCtx = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), HTTP_ERR(237), static_cast<unsigned long>(pstAux->ulTlsType),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pstAux->pvTlsCtx)));
        return HTTP_ERR(237);
    }
    m->ulTlsType = pstAux->ulTlsType;
    m->pvTlsCtx = pstAux->pvTlsCtx;
    m->ulTlsParam = pstAux->ulTlsParam;
    return 0;
}

// The block's bytes after what the message still holds.
uint32_t CombineSendBuf(HttpCmMsgCb *m, const HttpCoreCmMsg *pstMsg) {
    HttpRefStrHdl hdl = nullptr;
    // The joined string is built beside the old one, and the old one is released only after
    // success. On a failure the message still owns the bytes it had.
    const uint32_t ulRet = HttpSmCombineRefString(m->pstSendBuf, pstMsg->pstMsg, &hdl);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Combine RefString failed. FUNC:%s, ExtInfo: pstMsgCb->pstSendBuf = %p, pstHttpMsg->hdlMsg = %p, ulRet = 0x%X",
                 static_cast<const void *>(m->pstSendBuf), static_cast<const void *>(pstMsg->pstMsg), ulRet);
        return ulRet;
    }
    HttpApiSmReleaseRefString(&m->pstSendBuf);
    m->pstSendBuf = hdl;
    return 0;
}

// A later block of a request still waiting in its group: its next held piece (holds: the
// context mutex).
uint32_t HndlDataFromCoreOfGroupList(HttpCmCtx *x, HttpCmMsgCb *m, uint32_t enKind, const HttpCoreCmMsg *pstMsg,
                                     const HttpCmMsgAuxInfo *pstAux) {
    HTTP_TRACE();
    // A group holds client requests, so response pieces have no place here: type 103 passes, while
    // 202 gives 207.
    if (pstMsg->enMsgType >= 201) {
        HTTP_LOG(2, "[HTTP] Invalid msg type for client. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, iMsgType=%d,",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(pstMsg->enMsgType));
        return HTTP_ERR(207);
    }
    // The last block closes the request even though it has not been sent yet; bytes added after it
    // would follow a finished message.
    if ((m->ulFlags & HTTP_CM_MSG_FLAG_REQ_FINISHED) != 0) {
        HTTP_LOG(2, "[HTTP] Msg has already finished for client, can't sent more.FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId));
        return HTTP_ERR(205);
    }
    HttpCmTakeAuxData(m, pstAux);
    SetFlag(m, HTTP_CM_MSG_FLAG_NON_PERST_REQ, enKind == HTTP_CM_LINK_TYPE_NON_PERST);
    SetFlag(m, HTTP_CM_MSG_FLAG_REQ_FINISHED, pstMsg->bIsLastBlk != 0);
    m->iReqMsgType = static_cast<int32_t>(pstMsg->enMsgType);
    uint32_t ulRet = CombineSendBuf(m, pstMsg);
    // The joined bytes go through the same call that stored the first block, so this comes after
    // the combine and is skipped if the combine failed.
    if (ulRet == 0) ulRet = HttpCmSaveCachedMsgReq(x, m);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Save data to MsgCb failed FUNC: %s,  ExtInfo: ulRetVal = 0x%X, ulHttpCmCtxId = %lu, MsgCbId = %lu.",
                 ulRet, static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId));
    return ulRet;
}

// The checks before a later block goes to its message on the link; the message found (holds: the
// link's mutex).
uint32_t CheckCmCbMsgStateAndParam(HttpCmCtx *x, HttpCmCb *b, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTs,
                                   const HttpCoreCmMsg *pstMsg, HttpCmMsgCb **ppstMsgCb) {
    const bool bServer = IsServer(b);
    // Both sides of the comparison must agree. A 103 on a client link gives false and false and
    // passes, a 201 on a server link gives true and true and passes, and a 103 on a server link is
    // refused with 207.
    if (bServer != (pstMsg->enMsgType >= 201)) {
        HTTP_LOG(2, "[HTTP] Invalid msg type to CS type. FUNC : %s ExtInfo : ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, iMsgType=%d, bIsServer=%d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(pstMsg->enMsgType),
                 bServer ? 1 : 0);
        return HTTP_ERR(207);
    }
    const uint32_t s = b->enLinkState;
    // An IDLE link passes, but a CONNECTED one, the state SendByDest treats as free for a new
    // request, does not and gives 205.
    if (s != HTTP_CM_LINK_STATE_IDLE && s != HTTP_CM_LINK_STATE_BUSY && s != HTTP_CM_LINK_STATE_TLS_CONN &&
        s != HTTP_CM_LINK_STATE_TLS_UPG) {
        HTTP_LOG(2, "[HTTP] Invalid link type. FUNC : %s ExtInfo : ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, enLinkState=%d",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(s));
        return HTTP_ERR(205);
    }
    HttpCmMsgCb *m = nullptr;
    // The pipe list is tried first and the other list only when it has no match. A match on the
    // pipe can also bind the message to the core ids given, so this lookup may change the message.
    if (HttpCmMatchMsgCbInCmCbPipeList(b, ulCoreCtxId, ulCoreCbId, ulTs, &m) != 0 &&
        HttpCmMatchMsgCbInCmCbCacheList(b, ulCoreCtxId, ulCoreCbId, ulTs, &m) != 0) {
        HTTP_LOG(2, "[HTTP] Invalid core cb id. FUNC:%s, ExtInfo: ulHttpCmCtxId = %lu, *pulHttpCmCbId = %lu, maxmsgCb = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                 static_cast<unsigned long>(x->ulMaxMsgCbNum));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Which finished bit counts depends on the side. On a server link the request may well be
    // complete while its response has yet to be sent, so only the response bit closes the message
    // there.
    const uint32_t ulDone = (bServer ? HTTP_CM_MSG_FLAG_RSP_FINISHED : HTTP_CM_MSG_FLAG_REQ_FINISHED) | HTTP_CM_MSG_FLAG_CANCELED;
    if ((m->ulFlags & ulDone) != 0 || (b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL) != 0) {
        HTTP_LOG(2, "[HTTP] Msg has already finished canceled or conn is abnormal, can't sent more.FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulMsgFlags=0x%X, ulCbFlags=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId),
                 m->ulFlags, b->ulFlags);
        return HTTP_ERR(205);
    }
    *ppstMsgCb = m;
    return 0;
}

// The block joins its message and goes out (holds: the link's mutex).
uint32_t PrepSendCoreMsg(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t enKind, const HttpCoreCmMsg *pstMsg,
                         const HttpCmMsgAuxInfo *pstAux) {
    HttpCmTakeAuxData(m, pstAux);
    SetFlag(m, HTTP_CM_MSG_FLAG_NON_PERST_REQ, enKind == HTTP_CM_LINK_TYPE_NON_PERST);
    // Type and end mark are stored before the send because HttpCmSendCoreMsg is given only the
    // message, not the block.
    if (IsServer(b)) {
        m->iRspMsgType = static_cast<int32_t>(pstMsg->enMsgType);
        SetFlag(m, HTTP_CM_MSG_FLAG_RSP_FINISHED, pstMsg->bIsLastBlk != 0);
    } else {
        m->iReqMsgType = static_cast<int32_t>(pstMsg->enMsgType);
        SetFlag(m, HTTP_CM_MSG_FLAG_REQ_FINISHED, pstMsg->bIsLastBlk != 0);
    }
    uint32_t ulRet = CombineSendBuf(m, pstMsg);
    if (ulRet != 0) {
        // The lost bytes would leave a gap in the stream, so the link is marked abnormal and the
        // message cancelled. CheckCmCbMsgStateAndParam then answers later blocks with 205. The
        // mutex stays held for the caller to release.
        b->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
        m->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
        return ulRet;
    }
    // Both the link and the message are noted, since either slot may have changed by the time a
    // failed send returns. The message is noted after the lookup has bound its core ids.
    const HttpCmCbMark stLink = HttpCmNoteCmCb(b);
    const MsgMark k = NoteMsg(m);
    ulRet = HttpCmSendCoreMsg(x, b, m);
    // A lock failure leaves together with the good results because the mutex is gone, and marking
    // the link or message below would be done without protection.
    if (ulRet == 0 || Queued(ulRet) || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;
    HTTP_LOG(2, "[HTTP] Call HttpCmSendCoreMsg Failed. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulRet=0x%X",
             static_cast<unsigned long>(x->ulHttpCmCtxId), stLink.ulHttpCmCbId, static_cast<unsigned long>(k.ulMsgCbId), ulRet);
    if (HttpCmCmCbIsSame(stLink)) b->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
    // The unsent bytes are released only if the slot still holds this message; otherwise they
    // would belong to another request.
    if (k.Same()) {
        m->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
        HttpApiSmReleaseRefString(&m->pstSendBuf);
    }
    return ulRet;
}

// Blocks 103 and 201 to 203: to the message they belong to (holds: nothing).
uint32_t HndlRspOrDataFromCore(HttpCmCtx *x, uint32_t enKind, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTs,
                               const HttpCoreCmMsg *pstMsg, uint32_t *pulHttpCmCbId, const HttpCmMsgAuxInfo *pstAux) {
    HTTP_TRACE();
    const uint32_t ulNamed = *pulHttpCmCbId;
    const bool bNamed = HTTP_CM_CB_ID_INDEX(ulNamed) < x->ulMaxCmCbNum;
    HttpCmCb *b = nullptr;
    uint32_t ulRet = 0;
    if (bNamed) {
        b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(ulNamed)];
    } else {
        if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
            return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        }
        HttpList *pstList = nullptr;
        HttpCmMsgCb *m = nullptr;
        // The groups are searched before the links. A request that leaves its group for a link in
        // the meantime can then still be found by the second search, which the reverse order could
        // miss.
        HttpCmMatchMsgCbInGroupList(x, ulCoreCtxId, ulCoreCbId, ulTs, &pstList, &m);
        if (m != nullptr) {
            ulRet = HndlDataFromCoreOfGroupList(x, m, enKind, pstMsg, pstAux);
            HTTP_CM_UNLOCK(x->pCmCtxMutex);
            return ulRet;
        }
        // Given up before the link search so that no link mutex is awaited under the context
        // mutex. Freeing a message under a link's mutex reaches for the context mutex, and taking
        // them in the opposite order here could deadlock.
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        ulRet = HttpCmMatchMsgCbInCmCbList(x, ulCoreCtxId, ulCoreCbId, ulTs, &b, &m);
        if (ulRet != 0 || b == nullptr) {
            HTTP_LOG(2, "[HTTP] MsgCb not found in CmCtx. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulTimeStamp=%lu, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulCoreCtxId),
                     static_cast<unsigned long>(ulCoreCbId), static_cast<unsigned long>(ulTs), ulRet);
            // A lock failure keeps its own code so that the caller can tell it from a message that
            // does not exist, which is reported as 214.
            return HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED ? ulRet : HTTP_ERR(214);
        }
    }
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC : %s, ExtInfo : ulCmCtxId = %lu,  ulHttpCmCbId = %lu, ulRet = %lu ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulNamed), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // A named link must still carry the id the core knows; a slot reused for another connection
    // fails here before its lists are searched.
    if (bNamed && (b->bIsUsed != 1 || b->ulHttpCmCbId != ulNamed)) {
        HTTP_LOG(2, "[HTTP] Invalid cm cb id. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X should be 0x%X, bIsServer=%lu, bIsUsed=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), ulNamed, b->ulHttpCmCbId,
                 static_cast<unsigned long>(IsServer(b) ? 1 : 0), static_cast<unsigned long>(b->bIsUsed));
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // A link found by search has no id from the core to compare with. If the slot was reused
    // since, the lookup by core ids and time stamp below finds no match and refuses the block.
    if (b->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] CM CB is not in use. FUNC : %s ExtInfo : ulHttpCmCtxId=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId));
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return HTTP_ERR(205);
    }
    // Found by the core's values: later blocks and the release name this link.
    if (!bNamed) *pulHttpCmCbId = b->ulHttpCmCbId;
    // Looked up afresh under the link's mutex; the pointer found by the earlier search was not
    // protected after that search returned.
    HttpCmMsgCb *m = nullptr;
    ulRet = CheckCmCbMsgStateAndParam(x, b, ulCoreCtxId, ulCoreCbId, ulTs, pstMsg, &m);
    // Checked before the bytes are joined, so a 101 with bad TLS words is refused while the
    // message's buffer and finished bit are still unchanged.
    if (ulRet == 0) ulRet = ChkSetTlsParamFor101Rsp(x, b, m, pstMsg, pstAux);
    if (ulRet == 0) ulRet = PrepSendCoreMsg(x, b, m, enKind, pstMsg, pstAux);
    // Refused blocks and failed sends release the mutex here as well; only a lock failure skips
    // this, because the mutex is then not held.
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

// The context-in-use and the entry's log texts name the same values.
#define SEND_ENTRY_FMT_VALUES "ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulCoreTimeStamp=%lu, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulFlag=%lu, pstHttpMsg=%p, enMethodType=%d, iMsgType=%d, pstMsg=%p"

}  // namespace

extern "C" {

// The new copy is made before the old data is released. With no data given, or when the copy
// fails, the message keeps what it had and the block still goes on.
void HttpCmTakeAuxData(HttpCmMsgCb *m, const HttpCmMsgAuxInfo *pstAux) {
    if (pstAux == nullptr || pstAux->hdlAuxData == nullptr) return;
    HttpRefStrHdl hdl = nullptr;
    if (HttpApiSmCopyRefString(pstAux->hdlAuxData, &hdl) != 0) return;
    HttpApiSmReleaseRefString(&m->stAuxInfo.hdlAuxData);
    m->stAuxInfo.hdlAuxData = hdl;
}

// Walks from the head and stops at the first match, so the earliest fitting request is taken. The
// caller holds the link's mutex, both for the walk and because a match writes the core ids.
uint32_t HttpCmMatchMsgCbInCmCbPipeList(HttpCmCb *b, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTs,
                                        HttpCmMsgCb **ppstMsgCb) {
    *ppstMsgCb = nullptr;
    HttpListNode *n = b->stPipeList.pstHead;
    for (uint32_t i = 0; i < b->stPipeList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(n);
        if (m->bIsUsed != 1 || m->ulCoreTimeStamp != ulTs) continue;
        // One all-ones id is enough to make a message unbound, but the time stamp must match even
        // then. Say a message with stamp 7 is unbound: a call with 3, 9 and 7 binds it to 3 and 9,
        // and a later call with 4, 9 and 7 passes over it.
        const bool bUnbound = m->ulHttpCoreCtxId == HTTP_INVALID_ID || m->ulHttpCoreCbId == HTTP_INVALID_ID;
        if (!bUnbound && (m->ulHttpCoreCtxId != ulCoreCtxId || m->ulHttpCoreCbId != ulCoreCbId)) continue;
        // A request received on a server link becomes bound to the transaction that answers it.
        m->ulHttpCoreCtxId = ulCoreCtxId;
        m->ulHttpCoreCbId = ulCoreCbId;
        *ppstMsgCb = m;
        return 0;
    }
    return HTTP_ERR(214);
}

// The method and type arguments are unused, as SendByDest reads them from the message. A link type
// other than non-persistent is taken as dynamic persistent. The id of the link that took the
// request is not returned, so a caller that needs it reads it from the message, as CarrierOf does.
uint32_t HttpCmSendReqSpecifyIpAddr(HttpCmCtx *x, HttpCmMsgCb *m, const HttpCmTptLinkInfo *t, const uint32_t *,
                                    int32_t, uint32_t enLinkType) {
    uint32_t ulCarrier = HTTP_INVALID_ID;
    return SendByDest(x, m, t, enLinkType == HTTP_CM_LINK_TYPE_NON_PERST ? enLinkType : uint32_t{HTTP_CM_LINK_TYPE_DYN_PERST},
                      &ulCarrier);
}

uint32_t HttpCmHndlMsgFromCore(HttpCmCtx *x, uint32_t enKind, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTs,
                               const HttpCoreCmMsg *pstMsg, uint32_t *pulHttpCmCbId, const HttpCmMsgAuxInfo *pstAux) {
    HTTP_TRACE();
    if (pstMsg->enMsgType != 101 && pstMsg->enMsgType != 102)
        return HndlRspOrDataFromCore(x, enKind, ulCoreCtxId, ulCoreCbId, ulTs, pstMsg, pulHttpCmCbId, pstAux);
    // Refused before a message is allocated, so there is nothing to free. A missing record or type
    // 0 is accepted, while types 1 and 2 need a context.
    if (pstAux != nullptr && pstAux->ulTlsType != 0 &&
        ((pstAux->ulTlsType != 1 && pstAux->ulTlsType != 2) || pstAux->pvTlsCtx == nullptr)) {
        HTTP_LOG(2, "[HTTP] TLS param invalid. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X, ulTlsType=%lu, ulTlsCtx=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), HTTP_ERR(237), static_cast<unsigned long>(pstAux->ulTlsType),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pstAux->pvTlsCtx)));
        return HTTP_ERR(237);
    }
    HttpCmMsgCb *m = nullptr;
    const uint32_t enMethod = pstMsg->stMethod.enMethodType;
    // Allocated without a link, since none has been chosen. The message belongs to this function
    // until it is passed to SendOnNamedLink or SendByDest, which then free it on failure or leave
    // it to its link.
    uint32_t ulRet = HttpCmMsgAllocMsgCb(x, nullptr, 1, ulCoreCtxId, ulCoreCbId, ulTs, &enMethod,
                                         static_cast<int32_t>(pstMsg->enMsgType), &m);
    if (ulRet != 0 || m == nullptr) {
        HTTP_LOG(2, "[HTTP] Call HttpCmMsgAllocMsgCb failed. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), ulRet);
        return ulRet != 0 ? ulRet : HTTP_ERR(214);
    }
    SetFlag(m, HTTP_CM_MSG_FLAG_REQ_FINISHED, pstMsg->bIsLastBlk != 0);
    SetFlag(m, HTTP_CM_MSG_FLAG_NON_PERST_REQ, enKind == HTTP_CM_LINK_TYPE_NON_PERST);
    ulRet = HttpApiSmCopyRefString(pstMsg->pstMsg, &m->pstSendBuf);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpApiSmCopyRefString failed. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, MsgCbId=%lu, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpMsgCbId), ulRet);
        // Nothing else refers to the message yet, so it is freed directly without a link or a
        // mark.
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
        return ulRet;
    }
    if (pstAux != nullptr) {
        HttpCmTakeAuxData(m, pstAux);
        // The words are kept twice: the message's own fields are what SendOnFoundLink copies to a
        // link, and the auxiliary record holds the set as the caller gave it.
        m->ulTlsType = pstAux->ulTlsType;
        m->pvTlsCtx = pstAux->pvTlsCtx;
        m->ulTlsParam = pstAux->ulTlsParam;
        m->stAuxInfo.ulTlsType = pstAux->ulTlsType;
        m->stAuxInfo.pvTlsCtx = pstAux->pvTlsCtx;
        m->stAuxInfo.ulTlsParam = pstAux->ulTlsParam;
        m->stAuxInfo.ulMsgId = pstAux->ulMsgId;
    }
    bool bNamed = false;
    ulRet = SendOnNamedLink(x, m, pstMsg, pulHttpCmCbId, &bNamed);
    // A named request ends here whether it went out or not; the message may already be freed, so
    // it must not be routed a second time.
    if (bNamed) return ulRet;
    uint32_t ulCarrier = HTTP_INVALID_ID;
    // Read now because SendByDest may free the message, and the log below still needs its id.
    const uint32_t ulMsgCbId = m->ulHttpMsgCbId;
    ulRet = SendByDest(x, m, &pstMsg->stTptLinkInfo, enKind, &ulCarrier);
    // The caller's id is replaced only when the request was taken. It becomes all-ones for a
    // request waiting in its group, and the core's next block then takes the search path. After a
    // failure the caller's value is unchanged.
    if (ulRet == 0 || Queued(ulRet)) {
        *pulHttpCmCbId = ulCarrier;
        return ulRet;
    }
    HTTP_LOG(2, "[HTTP] Call HttpCmSendReqSpecifyIpAddr failed. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu, ulRet=0x%X",
             static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulMsgCbId), ulRet);
    return ulRet;
}

ZOR_API uint32_t HttpApiCmHiSendMsg(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId, uint32_t ulCoreTimeStamp,
                                    uint32_t ulHttpCmCtxId, uint32_t ulFlag, const HttpCoreCmMsg *pstHttpMsg,
                                    uint32_t *pulHttpCmCbId, const HttpCmMsgAuxInfo *pstAuxInfo) {
    HTTP_TRACE();
    // The id is used as an array index further down, so its range and the array itself are checked
    // first.
    if (ulHttpCmCtxId >= HTTP_CM_MAX_CTX || g_httpStackCmInfo.pstCmCtx == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(201);
    }
    if (ulFlag > 1 || pstHttpMsg == nullptr || pulHttpCmCbId == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulCoreTimeStamp=%lu, ulHttpCmCtxId=%lu, pulHttpCmCbId=%p, ulFlag=%lu, pstHttpMsg=%p.",
                 static_cast<unsigned long>(ulHttpCoreCtxId), static_cast<unsigned long>(ulHttpCoreCbId),
                 static_cast<unsigned long>(ulCoreTimeStamp), static_cast<unsigned long>(ulHttpCmCtxId),
                 static_cast<const void *>(pulHttpCmCbId), static_cast<unsigned long>(ulFlag),
                 static_cast<const void *>(pstHttpMsg));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Captured before the send, which may overwrite *pulHttpCmCbId; a failure log then shows the
    // id the core passed in.
    const unsigned long aulIds[] = {ulHttpCoreCtxId, ulHttpCoreCbId, ulCoreTimeStamp, ulHttpCmCtxId, *pulHttpCmCbId, ulFlag};
    const int enMethod = static_cast<int>(pstHttpMsg->stMethod.enMethodType);
    const int iMsgType = static_cast<int>(pstHttpMsg->enMsgType);
    const void *pvMsg = pstHttpMsg->pstMsg;
    // The null test has to come before the length test below, which reads through the same
    // pointer.
    if (pstHttpMsg->pstMsg == nullptr || !BlockTypeOk(pstHttpMsg)) {
        HTTP_LOG(2, "[HTTP] Invalid Method or MsgType. FUNC: %s, ExtInfo: " SEND_ENTRY_FMT_VALUES, aulIds[0], aulIds[1], aulIds[2],
                 aulIds[3], aulIds[4], aulIds[5], static_cast<const void *>(pstHttpMsg), enMethod, iMsgType, pvMsg);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // An empty block is refused even when it is marked as the last one, so a message cannot be
    // ended by a block without bytes.
    if (pstHttpMsg->pstMsg->ulLength == 0 || pstHttpMsg->pstMsg->pucData == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Msg Content. FUNC: %s, ExtInfo: " SEND_ENTRY_FMT_VALUES ", iLength=%d, pcData=%p", aulIds[0],
                 aulIds[1], aulIds[2], aulIds[3], aulIds[4], aulIds[5], static_cast<const void *>(pstHttpMsg), enMethod, iMsgType,
                 pvMsg, static_cast<int>(pstHttpMsg->pstMsg->ulLength), static_cast<const void *>(pstHttpMsg->pstMsg->pucData));
        return HTTP_ERR(203);
    }
    // Flag 1 asks for a persistent link and 0 for a non-persistent one; larger values were refused
    // above.
    const uint32_t enKind = ulFlag == 1 ? HTTP_CM_LINK_TYPE_DYN_PERST : HTTP_CM_LINK_TYPE_NON_PERST;
    HttpCmCtx *x = &g_httpStackCmInfo.pstCmCtx[ulHttpCmCtxId];
    if (x->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] This CTX is not used. FUNC: %s, ExtInfo: " SEND_ENTRY_FMT_VALUES ", enLinkType=%d, bIsUsed=%d", aulIds[0],
                 aulIds[1], aulIds[2], aulIds[3], aulIds[4], aulIds[5], static_cast<const void *>(pstHttpMsg), enMethod, iMsgType,
                 pvMsg, static_cast<int>(enKind), static_cast<int>(x->bIsUsed));
        return HTTP_ERR(201);
    }
    const uint32_t ulRet =
        HttpCmHndlMsgFromCore(x, enKind, ulHttpCoreCtxId, ulHttpCoreCbId, ulCoreTimeStamp, pstHttpMsg, pulHttpCmCbId, pstAuxInfo);
    // A waiting request is not logged as a failure, as it has been accepted and its message is
    // still alive.
    if (ulRet != 0 && !Queued(ulRet))
        HTTP_LOG(2, "[HTTP] Call HttpCmHndlMsgFromCore Failed. FUNC: %s, ExtInfo: " SEND_ENTRY_FMT_VALUES ", ulRet=0x%X", aulIds[0],
                 aulIds[1], aulIds[2], aulIds[3], aulIds[4], aulIds[5], static_cast<const void *>(pstHttpMsg), enMethod, iMsgType,
                 pvMsg, ulRet);
    // A request that waits (on its named link or in its group) was taken: the host sees success.
    return Queued(ulRet) ? 0 : ulRet;
}

}  // extern "C"
