// Destination groups and the ways a message control block is found: the one receiving a link's
// bytes, the oldest of a link, by the core's ids and time stamp, the next to send on a link.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Shares one group among the users of a destination and finds messages in the three places they
// can be: a link's pipe, a link's wait list and a group's wait list. Groups are counted, and the
// last user's return fails whatever is still waiting there. A client link's incoming bytes go to
// the pipe's messages in order, while a server link gets a new message when the pipe has no next
// one. Lookups by the core need its two ids and the time stamp together. Up-calls from the group
// functions are made with the context mutex released, so messages and groups are detached before
// it is given up.
HTTP_SOURCE_FILE(37, HTTP_LOGMOD_CM)

namespace {

// All three values must agree, and the block must be in use, so the old contents of a returned
// block cannot match.
bool MsgMatches(const HttpCmMsgCb *m, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp) {
    return m->ulCoreTimeStamp == ulTimeStamp && m->bIsUsed == 1 && m->ulHttpCoreCtxId == ulCoreCtxId &&
           m->ulHttpCoreCbId == ulCoreCbId;
}

HttpCmMsgCb *FindInList(const HttpList &l, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp) {
    HttpListNode *n = l.pstHead;
    // Ends at the count or at a null node, whichever comes first, so an empty list gives null at
    // once.
    for (uint32_t i = 0; i < l.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(n);
        if (MsgMatches(m, ulCoreCtxId, ulCoreCbId, ulTimeStamp)) return m;
    }
    return nullptr;
}

// Fails the messages of a released group; the list is detached first so that a release from
// inside an up-call cannot unlink under the walk (holds: the context mutex, released around
// each up-call).
uint32_t HttpCmFreeGrpCbMsgCbList(HttpCmCtx *x, HttpList stDetached) {
    HTTP_TRACE();
    for (uint32_t i = stDetached.ulCount; i != 0 && stDetached.pstHead != nullptr; --i) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(stDetached.pstHead);
        // The node is unlinked and the group id cleared while the mutex is still held. The message
        // is released below, after which its next pointer can no longer be relied on, so each
        // round starts again from the list head.
        HttpListDelNode(&stDetached, &m->stNode);
        m->ulHttpGrpCbId = HTTP_INVALID_ID;
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        // A canceled message is still freed but not reported. The event goes up without a link,
        // because a message waiting in a group has none.
        if (m->bIsUsed == 1 && (m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) == 0)
            static_cast<void>(HttpCmHiEventIndInner(x, nullptr, m, 3));
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
        if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
            // This is the one exit without the mutex. A nonzero result therefore tells the caller
            // that it must not unlock.
            return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// Finds the group for a protocol type and remote end point, or makes one. Each success counts one
// user, who has to give the group back through HttpCmFreeGrpCb. No lock is taken here, although
// groups are unlinked under the context mutex.
uint32_t HttpCmGetValidGrpCb(HttpCmCtx *x, uint32_t enProtType, const HttpEndPointAddr *pstRemEp, HttpCmGrpCb **ppstGrpCb) {
    HTTP_TRACE();
    *ppstGrpCb = nullptr;
    HttpListNode *n = x->stGrpList.pstHead;
    for (uint32_t i = 0; i < x->stGrpList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmGrpCb *g = HttpCmNodeOwner<HttpCmGrpCb>(n);
        if (g->enProtType == enProtType && HttpEndPointIsSame(&g->stRemEndPoint, pstRemEp, 1) == 1) {
            // Three lookups of one destination bring the count to 3, since creation sets it to 1.
            // The first two returns lower it to 2 and 1, and the third releases the group.
            g->ulRefs++;
            *ppstGrpCb = g;
            return 0;
        }
    }
    const uint32_t ulRet = HttpCmAllocGrpCb(x, enProtType, pstRemEp, ppstGrpCb);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Call HttpCmAllocGrpCb failed. FUNC: %s, ExtInfo: ulRet=0x%X.", ulRet);
    return ulRet;
}

// Takes a slot, copies the addresses and only then fills the group in and lists it, so a failure
// leaves no half-built group to be found. The output pointer is written on success only.
uint32_t HttpCmAllocGrpCb(HttpCmCtx *x, uint32_t enProtType, const HttpEndPointAddr *pstRemEp, HttpCmGrpCb **ppstGrpCb) {
    HTTP_TRACE();
    void *pv = nullptr;
    uint32_t ulIdx = 0;
    if (HttpLstmGetFreeElement(x->hdlGrpCbList, &pv, &ulIdx) != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpLstmGetFreeElement failed. FUNC: %s, ExtInfo: hdlGrpCbList=%p",
                 static_cast<void *>(x->hdlGrpCbList));
        return HTTP_ERR(213);
    }
    auto *g = static_cast<HttpCmGrpCb *>(pv);
    // The count is checked before the copy, and from here on each failure has to give the slot
    // back by its index.
    if (pstRemEp->ulIpAddrNum > kHttpCmMaxAddrNum) {
        HTTP_LOG(2, "[HTTP] Invalid Parameter. FUNC: %s, ExtInfo: pstRemEp->ulIpAddrNum=%lu",
                 static_cast<unsigned long>(pstRemEp->ulIpAddrNum));
        static_cast<void>(HttpLstmFreeElement(x->hdlGrpCbList, ulIdx));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpIpAddr *pstAddr = nullptr;
    if (HttpCmCopyAddrList(pstRemEp->ulIpAddrNum, pstRemEp->pstIpAddrList, &pstAddr) != 0) {
        HTTP_LOG(1, "[HTTP] Call HTTP_CM_DYN_ALLOC failed. FUNC: %s, ExtInfo: null.");
        static_cast<void>(HttpLstmFreeElement(x->hdlGrpCbList, ulIdx));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    g->bIsUsed = 1;
    g->ulRefs = 1;
    // The slot index serves as the group's id, and HttpCmReleaseMsgFromGrpCb uses it directly as
    // an index into the group array.
    g->ulHttpGrpCbId = ulIdx;
    g->enProtType = enProtType;
    g->stWaitMsgCbList = HttpList{};
    // The group keeps its own copy of the address list, so the caller's end point may go away. The
    // copy is freed with the group.
    g->stRemEndPoint = HttpEndPointAddr{pstRemEp->iPort, pstRemEp->ulIpAddrNum, pstAddr};
    HttpListAddNode(&x->stGrpList, &g->stNode);
    *ppstGrpCb = g;
    return 0;
}

// Gives back one use of a group. A null group is accepted and counts as success, so callers need
// not test for it.
uint32_t HttpCmFreeGrpCb(HttpCmCtx *x, HttpCmGrpCb *g, HttpCmCb * /*pstCmCb*/) {
    HTTP_TRACE();
    if (g == nullptr) return 0;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // Tested under the mutex, so a second return of the same group ends here and does not lower a
    // count that is already 0.
    if (g->bIsUsed != 1) {  // already returned (smooth, de-init)
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return 0;
    }
    // Other users remain, so the group stays listed and its waiting messages are left alone.
    if (g->ulRefs >= 2) {
        g->ulRefs--;
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return 0;
    }
    g->enProtType = kHttpCmFreeProtType;
    g->bIsUsed = 0;
    g->ulRefs = 0;
    // The waiting list is copied and the original emptied before the group's slot is returned,
    // since a new owner may take the slot as soon as the mutex is released during the walk.
    const HttpList stWaiting = g->stWaitMsgCbList;
    g->stWaitMsgCbList = HttpList{};
    HttpCmFreeEndPoint(&g->stRemEndPoint);
    // Off the list before the walk, so a lookup made during one of its up-calls cannot find the
    // dying group and count itself in.
    HttpListDelNode(&x->stGrpList, &g->stNode);
    const uint32_t ulRet = HttpLstmFreeElement(x->hdlGrpCbList, g->ulHttpGrpCbId);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpLstmFreeElement Failed. FUNC: %s, ExtInfo:  hdlGrpCbList = %p, ulHttpCmCtxId=%lu, ulHttpGrpCbId=%lu, ulRet=0x%X",
                 static_cast<void *>(x->hdlGrpCbList), static_cast<unsigned long>(x->ulHttpCmCtxId),
                 static_cast<unsigned long>(g->ulHttpGrpCbId), ulRet);
    // The last access to the group. The walk below works on the detached list and must not read
    // the group again.
    g->ulHttpGrpCbId = static_cast<uint32_t>(g - x->pstGrpCbArray);  // the index again when taken
    const uint32_t ulWalk = HttpCmFreeGrpCbMsgCbList(x, stWaiting);
    // The walk comes back holding the mutex only when it returns 0; after a failed relock there is
    // nothing to unlock.
    if (ulWalk == 0) HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return ulWalk;
}

// Takes a single message out of its group and fails it, while the group and its other messages
// stay. The event number is only checked to be within 1 to 19; what the core receives is event 12.
uint32_t HttpCmReleaseMsgFromGrpCb(HttpCmCtx *x, HttpCmMsgCb *m, uint32_t ulGrpCbId, uint32_t enEvent) {
    HTTP_TRACE();
    if (enEvent < 1 || enEvent > 19) {
        HTTP_LOG(2, "[HTTP] Invalid enEvent. FUNC: %s, ExtInfo: enEvent=%d", static_cast<int>(enEvent));
        return HTTP_ERR(209);
    }
    // The id is used as an array index below, so it must be less than the array size. This also
    // rejects HTTP_INVALID_ID for a message that is in no group.
    if (ulGrpCbId >= x->ulMaxGrpCbNum) {
        HTTP_LOG(2, "[HTTP] Invalid ulGrpCbId. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu", static_cast<unsigned long>(x->ulHttpCmCtxId));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    HttpListDelNode(&x->pstGrpCbArray[ulGrpCbId].stWaitMsgCbList, &m->stNode);
    // The message is cut off from the group completely before the mutex is released, so neither
    // the up-call nor the free below finds it still listed.
    m->ulListIn = HTTP_CM_LIST_NONE;
    m->ulHttpGrpCbId = HTTP_INVALID_ID;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if ((m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) == 0) static_cast<void>(HttpCmHiEventIndInner(x, nullptr, m, 12));
    static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
    return 0;
}

// Messages in the pipe went ahead of those waiting, so the pipe's head is taken if there is one
// and the wait list's head otherwise. The place it was found is reported only if the caller asks
// for it.
uint32_t HttpCmGetFirstMsgCb(HttpCmCb *b, uint32_t *pulListIn, HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    if (b == nullptr || ppstMsgCb == nullptr) {
        HTTP_LOG(2, "[HTTP] Input null ptr. FUNC: %s, ExtInfo: pstCmCb=%p, ppstMsgCb=%p",
                 static_cast<void *>(b), static_cast<void *>(ppstMsgCb));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    *ppstMsgCb = nullptr;
    const HttpList *l = b->stPipeList.pstHead != nullptr ? &b->stPipeList : &b->stWaitList;
    const uint32_t ulIn = b->stPipeList.pstHead != nullptr ? HTTP_CM_LIST_PIPE
                          : b->stWaitList.pstHead != nullptr ? HTTP_CM_LIST_WAIT : HTTP_CM_LIST_NONE;
    if (pulListIn != nullptr) *pulListIn = ulIn;
    if (l->pstHead == nullptr) {
        // An idle link has no messages, so this is only a notice. The output is null and the
        // result 214.
        HTTP_NOTICE("[HTTP] No Msg Cb found. FUNC: %s, ExtInfo: ulCount=%lu, pstNode=%p.",
                    static_cast<unsigned long>(l->ulCount), static_cast<void *>(l->pstHead));
        return HTTP_ERR(214);
    }
    *ppstMsgCb = HttpCmNodeOwner<HttpCmMsgCb>(l->pstHead);
    return 0;
}

// Chooses the message that the next received bytes belong to. The current receiver keeps them
// until its framing is complete, then its successor in the pipe takes over. The link's
// pstRecvMsgCb must not point at a freed message, because its fields are read here.
uint32_t HttpCmGetMsgCbPtr(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulTlLinkId, HttpCmCb *b, HttpCmCtx *x,
                           HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstMsgCb = nullptr;
    HttpCmMsgCb *cur = b->pstRecvMsgCb;
    if (cur != nullptr && (cur->stDlmtInfo.ulFlags & (1u << 2)) == 0) {  // framing not complete
        *ppstMsgCb = cur;
        return 0;
    }
    // With A, B and C in the pipe and A complete, the bytes go to B.
    HttpListNode *n = cur != nullptr ? cur->stNode.pstNext : b->stPipeList.pstHead;
    // If A has already left the pipe, its next pointer says nothing about the pipe, so the search
    // starts at the head, which is then B.
    if (cur != nullptr && cur->ulListIn != HTTP_CM_LIST_PIPE) n = b->stPipeList.pstHead;
    if (n != nullptr) {
        b->pstRecvMsgCb = HttpCmNodeOwner<HttpCmMsgCb>(n);
        *ppstMsgCb = b->pstRecvMsgCb;
        return 0;
    }
    // A client receives only answers to what it sent. Bytes with no message left in the pipe are
    // therefore an error, while on a server they begin a new request.
    if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) == 0) {
        HTTP_LOG(2, "[HTTP] Client Msg Block Error, FUNC: %s, ExtInfo: ulCmCtxId=%lu, ulCmCbId=%lu, ulTlLinkId=%lu.",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(ulCmCbId),
                 static_cast<unsigned long>(ulTlLinkId));
        return HTTP_ERR(202);
    }
    HttpCmMsgCb *m = nullptr;
    const uint32_t ulTs = x->ulSrvMsgTimeStamp;
    // The core ids are unknown until the request has been passed up, so both start as
    // HTTP_INVALID_ID; HttpCmFsmBusyRecvMsg relies on that.
    uint32_t ulRet = HttpCmMsgAllocMsgCb(x, b, 1, HTTP_INVALID_ID, HTTP_INVALID_ID, ulTs, nullptr, -1, &m);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmMsgAllocMsgCb failed. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu,pstMsgCb=%p, ulRet=0x%X",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<void *>(m), ulRet);
        return ulRet;
    }
    // The counter moves only after a successful allocation. At 41 the message gets 41 and the
    // counter becomes 42; a failed allocation leaves 41 for the next try.
    x->ulSrvMsgTimeStamp = ulTs + 1;
    m->stDlmtInfo.ulFlags |= 1u;  // server side
    ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmSetMsgCbToList  failed FUNC: %s,  ExtInfo: ulRetVal=0x%X, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu.",
                 ulRet, static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(ulCmCbId));
        // The message is in no list that would free it later, so it is freed here. The link's
        // receiver has not been changed yet and does not point at it.
        static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
        return ulRet;
    }
    // Remembered so that the following bytes of the same request return to this message and do not
    // start another.
    b->pstRecvMsgCb = m;
    *ppstMsgCb = m;
    return 0;
}

// Compares the time stamp alone and looks only in the pipe. Server messages get their stamps from
// the context's counter, so they can be told apart even before the core ids are known.
uint32_t HttpCmGetMsgCbByTimeStamp(HttpCmCb *b, uint32_t ulTimeStamp, HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstMsgCb = nullptr;
    HttpListNode *n = b->stPipeList.pstHead;
    for (uint32_t i = 0; i < b->stPipeList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(n);
        if (m->ulCoreTimeStamp == ulTimeStamp) {
            *ppstMsgCb = m;
            return 0;
        }
    }
    return HTTP_ERR(214);
}

// Looks only at messages that have not been sent. One that has moved on to the pipe is reported as
// missing, even though it still belongs to the link.
uint32_t HttpCmMatchMsgCbInCmCbCacheList(HttpCmCb *b, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                         HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstMsgCb = FindInList(b->stWaitList, ulCoreCtxId, ulCoreCbId, ulTimeStamp);
    if (*ppstMsgCb != nullptr) return 0;
    HTTP_LOG(2, "[HTTP] Not find MsgCb. FUNC: %s, ExtInfo: ulCount=%lu, pstNode=%p",
             static_cast<unsigned long>(b->stWaitList.ulCount), static_cast<void *>(b->stWaitList.pstHead));
    return HTTP_ERR(214);
}

// Searches the pipe first and then the wait list. A miss is not logged, because the search over
// all links calls this for each persistent link in use and misses on most are expected.
uint32_t HttpCmMatchMsgCbInCmCb(HttpCmCb *b, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstMsgCb = FindInList(b->stPipeList, ulCoreCtxId, ulCoreCbId, ulTimeStamp);
    if (*ppstMsgCb != nullptr) return 0;
    *ppstMsgCb = FindInList(b->stWaitList, ulCoreCtxId, ulCoreCbId, ulTimeStamp);
    return *ppstMsgCb != nullptr ? 0 : HTTP_ERR(214);
}

// Hands back the list along with the message, so the caller can unlink it from the right group. A
// miss leaves both null, which is the only sign of it. The function takes no lock itself.
void HttpCmMatchMsgCbInGroupList(HttpCmCtx *x, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                 HttpList **ppstList, HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstList = nullptr;
    *ppstMsgCb = nullptr;
    HttpListNode *n = x->stGrpList.pstHead;
    for (uint32_t i = 0; i < x->stGrpList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmGrpCb *g = HttpCmNodeOwner<HttpCmGrpCb>(n);
        HttpCmMsgCb *m = FindInList(g->stWaitMsgCbList, ulCoreCtxId, ulCoreCbId, ulTimeStamp);
        if (m != nullptr) {
            *ppstList = &g->stWaitMsgCbList;
            *ppstMsgCb = m;
            return;
        }
    }
}

// Searches the link array, not the context's lists, so it needs one link mutex at a time and no
// context mutex. Non-persistent links are passed over even when they hold the message.
uint32_t HttpCmMatchMsgCbInCmCbList(HttpCmCtx *x, uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                    HttpCmCb **ppstCmCb, HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstCmCb = nullptr;
    *ppstMsgCb = nullptr;
    for (uint32_t i = 0; i < x->ulMaxCmCbNum; ++i) {
        HttpCmCb *b = &x->pstCmCbArray[i];
        if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
            HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu , ulRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId), 17ul);
            // A link that cannot be locked ends the whole search with the lock error, so the
            // caller does not mistake an incomplete search for a message that is not there.
            return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        }
        HttpCmMsgCb *m = nullptr;
        if (b->bIsUsed == 1 &&
            (b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST || b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST) &&
            HttpCmMatchMsgCbInCmCb(b, ulCoreCtxId, ulCoreCbId, ulTimeStamp, &m) == 0) {
            // The mutex is released before the result is returned, so the link may change in
            // between. A caller that goes on to use it has to lock it again.
            HTTP_CM_UNLOCK(b->pCmCbMutex);
            *ppstCmCb = b;
            *ppstMsgCb = m;
            return 0;
        }
        HTTP_CM_UNLOCK(b->pCmCbMutex);
    }
    HTTP_LOG(2, "[HTTP] MsgCb not in CmCtx. FUNC: %s, ExtInfo: CmCtxId=%lu,ulCoreCtxId=%lu, ulCoreCbId=%lu, ulTimeStamp=%lu",
             static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulCoreCtxId),
             static_cast<unsigned long>(ulCoreCbId), static_cast<unsigned long>(ulTimeStamp));
    return HTTP_ERR(214);
}

// Picks the next message for a link from its own wait list or from a group's. A message of the
// link itself is returned but stays in its list; one from a group is unlinked and belongs to the
// caller.
uint32_t HttpCmGetMsgCbFromList(HttpCmCtx *x, HttpCmCb *b, HttpList *l, HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstMsgCb = nullptr;
    // The caller is expected to pass a list that has something in it. The list is emptied as a
    // whole, so that the count agrees with the missing head.
    if (l->pstHead == nullptr) {
        HTTP_LOG(2, "[HTTP] CacheList or GroupList Error. FUNC:%s, ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId);
        *l = HttpList{};
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    HttpCmMsgCb *head = HttpCmNodeOwner<HttpCmMsgCb>(l->pstHead);
    // The head alone shows which kind of list this is. The link's own messages are already tied to
    // it, so they are taken in order without a TLS check.
    if (head->ulListIn == HTTP_CM_LIST_WAIT) {
        *ppstMsgCb = head;
        return 0;
    }
    HttpListNode *n = l->pstHead;
    for (uint32_t i = 0; i < l->ulCount && n != nullptr; ++i, n = n->pstNext) {
        HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(n);
        // A message that does not fit stays where it is for another link. If A does not fit and B
        // does, B is taken and A remains at the head.
        if (!HttpCmTlsFits(b, m->ulTlsType, m->pvTlsCtx, m->ulTlsParam)) continue;
        if (m->ulTlsType == 2 && b->ulTlsType == 0) {
            // A link without TLS settings takes them from its first message of type 2, and later
            // fit checks on this link then compare against them.
            b->ulTlsType = m->ulTlsType;
            b->pvTlsCtx = m->pvTlsCtx;
            b->ulTlsParam = m->ulTlsParam;
        }
        HttpListDelNode(l, n);
        m->ulListIn = HTTP_CM_LIST_NONE;
        m->ulHttpGrpCbId = HTTP_INVALID_ID;
        *ppstMsgCb = m;
        return 0;
    }
    // No message fits this link. The result is still 0, so callers must test the pointer as well.
    return 0;
}

// Ends one message of a link because of a cancel or an expired wait. A persistent link tries to
// survive this, while a non-persistent link is reset as a whole.
uint32_t HttpCmFreeMsgCbInList(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t enEvent) {
    HTTP_TRACE();
    if (b->enLinkType == HTTP_CM_LINK_TYPE_NON_PERST) {
        const uint32_t ulRet = HttpCmResetCmCb(x, b, enEvent);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmResetCmCb Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, enEvent=%d, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(enEvent), ulRet);
        return ulRet;
    }
    const uint32_t enCm = HttpCmLinkEvtToCmEvt(enEvent);
    // A server message whose response is finished has nothing left to fail, so no event goes up
    // for it. This is read before the up-call can change the flags.
    const bool bSrvDone = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0 && (m->ulFlags & HTTP_CM_MSG_FLAG_RSP_FINISHED) != 0;
    const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
    // HTTP_INVALID_ID means that the link event has no counterpart for the core. A message
    // canceled earlier is not reported a second time.
    if (enCm != HTTP_INVALID_ID && m->bIsUsed == 1 && (m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) == 0 && !bSrvDone) {
        const uint32_t ulRet = HttpCmHiEventIndInner(x, b, m, enCm);
        if (HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == 17) return ulRet;
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmHiEventIndInner Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulCoreCtxId=%lu, ulCoreCbId=%lu, ulTimeStamp=%lu, enEvent=%d, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                     static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<unsigned long>(m->ulHttpCoreCtxId),
                     static_cast<unsigned long>(m->ulHttpCoreCbId), static_cast<unsigned long>(m->ulCoreTimeStamp),
                     static_cast<int>(enEvent), ulRet);
        // The core may have ended the link during the up-call. Its slot may then be free or hold
        // another link, so 205 tells the handlers to leave it alone.
        if (!HttpCmCmCbIsSame(stMark)) return HTTP_ERR(205);
    }
    switch (m->ulListIn) {
    case HTTP_CM_LIST_WAIT:
        // Nothing of a waiting message has been sent, so it can be removed without any effect on
        // the connection.
        static_cast<void>(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_NONE));
        return HttpCmMsgFreeMsgCb(x, m, b);
    case HTTP_CM_LIST_PIPE:
        // The request may already be on the wire, and its reply would still arrive. The message
        // therefore stays in the pipe, so that later replies are not given to the wrong message.
        m->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
        b->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
        // With A before B in the pipe, canceling B only marks it, and A can still finish.
        // Canceling A resets the link, since the reply now being awaited is no longer wanted.
        if (b->stPipeList.pstHead == &m->stNode) {
            const uint32_t ulRet = HttpCmResetCmCb(x, b, enEvent);
            if (ulRet != 0)
                HTTP_LOG(2, "[HTTP] Call HttpCmResetCmCb Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, enEvent=%d, ulRet=0x%X",
                         static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<int>(enEvent), ulRet);
            return ulRet;
        }
        return 0;
    default:
        HTTP_LOG(2, "[HTTP] MsgCb in invalid list of CmCb. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, CmCbId=0x%X, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<int>(enEvent), HTTP_ERR(235));
        // A message in neither list of this link, such as one with HTTP_CM_LIST_NONE, is not freed
        // here; the caller gets 235.
        return HTTP_ERR(235);
    }
}

}  // extern "C"
