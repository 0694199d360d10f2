// Entries the host calls for the core: acknowledgement of a received request with delivery of
// its held blocks, destruction, deactivation and activation of a link, and the question of who
// receives the next bytes of a link.
#include "cm_internal.h"
#include "diag.h"

// Turns outside requests into work on one link, found by a context id and a link id and held under
// its mutex while it is changed. Destruction, activation, deactivation and the message query share
// one path: check the context id, enter the context, lock and recheck the link, act, unlock,
// leave. Changes of state go to HttpCmCoreEventHandler, while an acknowledgement hands held blocks
// to the registered callback one by one. A result of kind HTTP_KIND_LOCK_FAILED from the handler
// or the delivery means the link's mutex is no longer held, so it must not be released again.
HTTP_SOURCE_FILE(58, HTTP_LOGMOD_CM)

namespace {

// True means the id can't be used and the reason is logged. The highest good id is HTTP_CM_MAX_CTX
// - 1, and every id is bad while the context table is null. pcFunc carries the caller's name, so
// that the log shows the entry that was called and not this helper.
bool CtxIdBad(uint32_t ulCtxId, const char *pcFunc) {
    if (ulCtxId < HTTP_CM_MAX_CTX && g_httpStackCmInfo.pstCmCtx != nullptr) return false;
    HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
    return true;
}

// The link by its whole id, locked and in use; null with the code in *pulRet otherwise.
HttpCmCb *LockedLink(uint32_t ulCtxId, uint32_t ulCbId, HttpCmCtx **ppx, uint32_t *pulRet, const char *pcFunc) {
    HttpCmCb *b = nullptr;
    *pulRet = HttpCmGetCmCb(ulCtxId, ulCbId, ppx, &b);
    if (*pulRet != 0) return nullptr;
    // The lookup ran without the link's mutex, so what it found counts as a candidate until the
    // checks under the lock have passed.
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu,ulHttpCmCbId=%lu, ulRet = %lu.",
                    static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId), 17ul);
        *pulRet = HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        return nullptr;
    }
    // Between the lookup and the lock the link may have been released, or its block taken by
    // another link. Comparing the whole id catches the second case, where bIsUsed is 1 again but
    // the id differs.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulCbId) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X should be 0x%X, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d.",
                    static_cast<unsigned long>(ulCtxId), ulCbId, b->ulHttpCmCbId, static_cast<int>(HTTP_CM_MAX_CTX),
                    static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
        // A null return leaves no mutex held, so callers have just the context to leave.
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        *pulRet = HTTP_ERR(205);
        return nullptr;
    }
    return b;
}

// The context entered and the link locked; null with the context left (or never entered for a
// bad context id) and the code in *pulRet otherwise.
HttpCmCb *EnterLocked(uint32_t ulCtxId, uint32_t ulCbId, HttpCmCtx **ppx, uint32_t *pulRet, const char *pcFunc) {
    if (CtxIdBad(ulCtxId, pcFunc)) {
        *pulRet = HTTP_ERR(201);
        return nullptr;
    }
    // From here on each failure has to be paired with a leave. On success the caller owes two
    // steps, in this order: unlock the link, then leave the context.
    HttpCmCtxEnter(ulCtxId);
    HttpCmCb *b = LockedLink(ulCtxId, ulCbId, ppx, pulRet, pcFunc);
    if (b == nullptr) HttpCmCtxLeave(ulCtxId);
    return b;
}

// A core event for the link, under its mutex, which is released after.
uint32_t LinkEvent(HttpCmCtx *x, HttpCmCb *b, uint32_t enEvent, const char *pcFunc) {
    // The event concerns the link as a whole, so both core ids and the time stamp are passed as
    // HTTP_INVALID_ID and there is no auxiliary data.
    const uint32_t ulRet = HttpCmCoreEventHandler(x, b, HTTP_INVALID_ID, HTTP_INVALID_ID, HTTP_INVALID_ID, enEvent, nullptr);
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Call HttpCmCoreEventHandler Failed. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTimeStamp=%lu, enEvent=%d, ulRet=0x%X",
                    static_cast<unsigned long>(HTTP_INVALID_ID), static_cast<unsigned long>(HTTP_INVALID_ID),
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                    static_cast<unsigned long>(HTTP_INVALID_ID), static_cast<int>(enEvent), ulRet);
    // The handler may give up the mutex on its way and fail to get it back, which it reports as
    // HTTP_KIND_LOCK_FAILED. Unlocking then would release a mutex this thread doesn't hold. With
    // any other result, errors included, the mutex is still held and goes here.
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

}  // namespace

extern "C" {

// Delivers the blocks held for a message in list order and frees each after its up-call. It must
// be entered with the link's mutex held. On 0 the mutex is still held and the caller releases it;
// on any other result it is already gone.
uint32_t HttpCmHiReportAndFreeCacheMsg(HttpCmCb *b, HttpCmMsgCb *m, HttpCmCtx *x) {
    HTTP_TRACE();
    // The id is kept apart from the message because the block may be reused for another message
    // during an up-call, and the loop must not go on with that one's blocks.
    const uint32_t ulMsgCbId = m->ulHttpMsgCbId;
    // Tested afresh on each pass, since the up-call in the body runs with the link unlocked. With
    // an empty list the body is skipped and the result is 0.
    while (m->bIsUsed == 1 && m->ulHttpMsgCbId == ulMsgCbId && m->stCachedIndList.pstHead != nullptr) {
        auto *e = HttpCmNodeOwner<HttpCmCachedMsgInd>(m->stCachedIndList.pstHead);
        // The mark is taken while the mutex is held, so that it describes the link as it was
        // before the up-call.
        const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
        const uint32_t ulRet = HttpCmHiMsgIndInner(x, b, m, &e->stMsg);
        if (HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED) return ulRet;  // without the mutex
        // The mutex is held again here, but the link may have ended or changed in the meantime. In
        // that case neither the message nor its list is touched any more.
        if (!HttpCmCmCbIsSame(stMark)) {
            HTTP_LOG(2, "[HTTP] CM CB is not in Use. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, bIsUsed = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(stMark.ulHttpCmCbId),
                     static_cast<unsigned long>(b->bIsUsed));
            HTTP_CM_UNLOCK(b->pCmCbMutex);
            return HTTP_ERR(205);
        }
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HTTP_CM_HI_MSG_IND Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulCoreCtxId=%lu, ulCoreCbId=%lu, ulTimeStamp=%lu, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(ulMsgCbId),
                     static_cast<unsigned long>(m->ulHttpCoreCtxId), static_cast<unsigned long>(m->ulHttpCoreCbId),
                     static_cast<unsigned long>(m->ulCoreTimeStamp), ulRet);
        // The message or its held list may have changed during the up-call: free only what was
        // delivered, when it is still there.
        if (m->bIsUsed != 1 || m->ulHttpMsgCbId != ulMsgCbId || m->stCachedIndList.pstHead != &e->stNode) return 0;
        // The context's mutex is taken inside the link's and covers the removal and the release of
        // the block. It is dropped before the next pass, so it isn't held during an up-call.
        if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
            HTTP_LOG(2, "[HTTP] Lock failure. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId = %u, ulLockRet = %lu ",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, 17ul);
            // The link's mutex goes here too, which keeps the rule that a nonzero result comes
            // back unlocked. The delivered block stays in the list in this case.
            HTTP_CM_UNLOCK(b->pCmCbMutex);
            return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        }
        // The list node is part of the block, so it has to be unlinked before the block is given
        // back.
        HttpListDelNode(&m->stCachedIndList, &e->stNode);
        HttpCmFreeCmCachedMsgInd(x, e);
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
    }
    return 0;
}

// The message is found by its time stamp among the link's pipe list, then takes over the core's
// ids and its held blocks are delivered.
ZOR_API uint32_t HttpApiCmHiAckReq(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulHttpCmCtxId,
                                   uint32_t ulHttpCmCbId, uint32_t ulTimeStamp, const HttpCmMsgAuxInfo *pstAuxInfo) {
    HTTP_TRACE();
    if (CtxIdBad(ulHttpCmCtxId, __func__)) return HTTP_ERR(201);
    HttpCmCtxEnter(ulHttpCmCtxId);
    uint32_t ulRet = 0;
    // Both ids are needed: HTTP_INVALID_ID as the core's id marks a message the core has not taken
    // on, and HttpCmHiEventIndInner reports no events for such a message.
    if (ulCoreCtxId == HTTP_INVALID_ID || ulCoreCbId == HTTP_INVALID_ID) {
        HTTP_LOG(2, "[HTTP] Invalid param. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, ulCoreCbId=%lu",
                 static_cast<unsigned long>(ulCoreCtxId), static_cast<unsigned long>(ulCoreCbId));
        HttpCmCtxLeave(ulHttpCmCtxId);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = LockedLink(ulHttpCmCtxId, ulHttpCmCbId, &x, &ulRet, __func__);
    if (b == nullptr) {
        HttpCmCtxLeave(ulHttpCmCtxId);
        return ulRet;
    }
    HttpCmMsgCb *m = nullptr;
    for (HttpListNode *n = b->stPipeList.pstHead; n != nullptr; n = n->pstNext) {
        HttpCmMsgCb *p = HttpCmNodeOwner<HttpCmMsgCb>(n);
        // The first used message with this time stamp wins. The core's ids can't serve as the key,
        // because they are being set by this very call.
        if (p->bIsUsed == 1 && p->ulCoreTimeStamp == ulTimeStamp) {
            m = p;
            break;
        }
    }
    // No such message on the link counts as success, with nothing stored or delivered.
    if (m == nullptr) {
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        HttpCmCtxLeave(ulHttpCmCtxId);
        return 0;
    }
    // The ids and the auxiliary data must be in place before the delivery below, since each
    // up-call passes on what the message holds at that moment.
    m->ulHttpCoreCtxId = ulCoreCtxId;
    m->ulHttpCoreCbId = ulCoreCbId;
    HttpCmTakeAuxData(m, pstAuxInfo);
    // Checked ahead of the delivery because HttpCmHiMsgIndInner returns 0 without a callback, and
    // the held blocks would then be freed as if delivered. Returning here keeps them in the list.
    if (g_httpStackCmInfo.stCallback.pfnHiMsgInd == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_CM_HI_MSG_IND hasn't registered. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu",
                 static_cast<unsigned long>(ulHttpCmCtxId));
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        HttpCmCtxLeave(ulHttpCmCtxId);
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    ulRet = HttpCmHiReportAndFreeCacheMsg(b, m, x);
    // Any other result means HttpCmHiReportAndFreeCacheMsg has already left the link unlocked.
    if (ulRet == 0) HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

// The link is chosen by the context id and the link id alone. The core's ids and the time stamp go
// into the trace and take no part in the lookup or the event.
ZOR_API uint32_t HttpApiCmHiDestroyCbResoure(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId, uint32_t ulHttpCmCtxId,
                                             uint32_t ulHttpCmCbId, uint32_t ulTimeStamp) {
    HTTP_TRACE();
    HTTP_DBG_PRINT(3, "[HTTP] Destroy link. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulTimeStamp=%lu",
                     static_cast<unsigned long>(ulHttpCoreCtxId), static_cast<unsigned long>(ulHttpCoreCbId),
                     static_cast<unsigned long>(ulTimeStamp));
    uint32_t ulRet = 0;
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = EnterLocked(ulHttpCmCtxId, ulHttpCmCbId, &x, &ulRet, __func__);
    if (b == nullptr) return ulRet;
    // LinkEvent leaves the link unlocked whatever the result, so what remains is to leave the
    // context.
    ulRet = LinkEvent(x, b, HTTP_CM_FSM_EVT_DESTROY, __func__);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

// Deactivation (bAct 0) and activation (1) of a configured link.
uint32_t HttpCmHiActOrDeaLink(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, bool bAct, const char *pcFunc) {
    uint32_t ulRet = 0;
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = EnterLocked(ulHttpCmCtxId, ulHttpCmCbId, &x, &ulRet, pcFunc);
    if (b == nullptr) return ulRet;
    // The state is read under the link's mutex, so it can't change between this test and the
    // event.
    const bool bInact = b->enLinkState == HTTP_CM_LINK_STATE_INACT;
    // The type is tested for deactivation alone; activation accepts any link type. A link whose
    // enLinkType isn't 1 is refused with 202 and stays as it was.
    if (!bAct && b->enLinkType != 1) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Not static link. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, MaxCtxNum=%d, bIsUsed=%d, enLinkState=%d, enLinkType=%d",
                    static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                    static_cast<int>(HTTP_CM_MAX_CTX), static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState),
                    static_cast<int>(b->enLinkType));
        ulRet = HTTP_ERR(202);
    } else if (bInact != bAct) {
        HTTP_DBG_PRINT_AS(2, pcFunc, bAct ? "[HTTP] Warning, ulHttpCmCbId is already ACT. FUNC:%s ExtInfo: ulHttpCmCbId=%lu"
                                     : "[HTTP] Warning, ulHttpCmCbId is already INACT. FUNC:%s ExtInfo: ulHttpCmCbId=%lu",
                          static_cast<unsigned long>(ulHttpCmCbId));
    } else {
        ulRet = LinkEvent(x, b, bAct ? HTTP_CM_FSM_EVT_ACT_LINK : HTTP_CM_FSM_EVT_DEA_LINK, pcFunc);
        // This branch returns by itself because LinkEvent has already dealt with the mutex; the
        // shared exit below would unlock it a second time.
        HttpCmCtxLeave(ulHttpCmCtxId);
        return ulRet;
    }
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

ZOR_API uint32_t HttpApiCmHiDeaLink(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId) {
    HTTP_TRACE();
    return HttpCmHiActOrDeaLink(ulHttpCmCtxId, ulHttpCmCbId, false, __func__);
}

ZOR_API uint32_t HttpApiCmHiActLink(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId) {
    HTTP_TRACE();
    return HttpCmHiActOrDeaLink(ulHttpCmCtxId, ulHttpCmCbId, true, __func__);
}

// Tells whether the link is a server's, and which message the next bytes belong to. The three
// results are written on success; on an error the caller must not use them.
ZOR_API uint32_t HttpApiCmGetMsgDetail(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t VComId, uint32_t VComTime,
                                       uint32_t *pbIsServer, uint32_t *pbIsFirstMsg, uint32_t *pulMsgId) {
    HTTP_TRACE();
    if (pbIsServer == nullptr || pbIsFirstMsg == nullptr || pulMsgId == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pbIsServer = %p, pulMsgId = %p, pbIsFirstMsg = %p",
                 static_cast<const void *>(pbIsServer), static_cast<const void *>(pulMsgId),
                 static_cast<const void *>(pbIsFirstMsg));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    uint32_t ulRet = 0;
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = EnterLocked(ulHttpCmCtxId, ulHttpCmCbId, &x, &ulRet, __func__);
    if (b == nullptr) return ulRet;
    const bool bServer = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0;
    // The abnormal flag stops reception on server links alone; a client link with it goes on to
    // the checks below. It is tested before the transport ids, so 205 takes precedence over 206.
    if (bServer && (b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL) != 0) {
        HTTP_DBG_PRINT(2, "[HTTP] Link is Abnormal, Data discarded! FUNC: %s, ExtInfo: ulHttpCmCtxId =%lu, ulHttpCmCbId=%lu, ulTlLinkId=%lu, bIsUsed=%d",
                             static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                             static_cast<unsigned long>(VComId), static_cast<int>(b->bIsUsed));
        ulRet = HTTP_ERR(205);
    } else if (b->ulTptLinkId != VComId || b->ulTptTimeStamp != VComTime) {
        HTTP_LOG(2, "[HTTP] Time & Id varify failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, VComId=%lu, VComTime=%lu, ulTptLinkId=%lu, ulTptTimeStamp=%lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<unsigned long>(VComId), static_cast<unsigned long>(VComTime),
                 static_cast<unsigned long>(b->ulTptLinkId), static_cast<unsigned long>(b->ulTptTimeStamp));
        ulRet = HTTP_ERR(206);
    } else {
        // A message still being received keeps the next bytes. If it is complete, they go to the
        // one after it in the list, or to none if it is the last. With no message in reception,
        // the head of the pipe list takes them. For a list A, B with A complete the answer is B.
        HttpCmMsgCb *m = b->pstRecvMsgCb;
        if (m != nullptr && (m->stDlmtInfo.ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0)
            m = m->stNode.pstNext != nullptr ? HttpCmNodeOwner<HttpCmMsgCb>(m->stNode.pstNext) : nullptr;
        else if (m == nullptr && b->stPipeList.pstHead != nullptr)
            m = HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead);
        if (m != nullptr) {
            *pulMsgId = m->stAuxInfo.ulMsgId;
            *pbIsFirstMsg = m->bIsFirstMsg;
        } else if (bServer) {
            *pulMsgId = 0;
            *pbIsFirstMsg = 1;
        } else {
            HTTP_LOG(2, "[HTTP] Client Msg Block Error, FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTlLinkId=%lu.",
                     static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                     static_cast<unsigned long>(VComId));
            ulRet = HTTP_ERR(214);
        }
        if (ulRet == 0) *pbIsServer = bServer ? 1 : 0;
    }
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

// Cancels a request whether or not it has a link yet. A usable link id leads straight to the link;
// otherwise the request is sought by the core's ids and time stamp, first among those waiting for
// a link, then on the links.
ZOR_API uint32_t HttpApiCmHiRelComReq(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId, uint32_t ulHttpCmCtxId,
                                      uint32_t ulHttpCmCbId, uint32_t ulTimeStamp, const HttpCmMsgAuxInfo *pstAuxInfo) {
    HTTP_TRACE();
    if (CtxIdBad(ulHttpCmCtxId, __func__)) return HTTP_ERR(201);
    HttpCmCtx *x = HttpCmUsedCtx(ulHttpCmCtxId);
    if (x == nullptr) {
        HTTP_LOG(2, "[HTTP] ulHttpCmCtxId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, MaxCtxNum=%d, bIsUsed=%d",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<int>(HTTP_CM_MAX_CTX), 0);
        return HTTP_ERR(201);
    }
    uint32_t ulRet = 0;
    HttpCmCb *b = nullptr;
    // The low 16 bits are the link's index. With a maximum of 100, 0x00030005 gives index 5 and is
    // looked up directly, while 0xFFFFFFFF gives 65535 and leads to the search.
    if ((ulHttpCmCbId & 0xFFFFu) < x->ulMaxCmCbNum) {
        b = LockedLink(ulHttpCmCtxId, ulHttpCmCbId, &x, &ulRet, __func__);
        if (b == nullptr) return ulRet;
    } else {
        if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        HttpList *pstList = nullptr;
        HttpCmMsgCb *m = nullptr;
        HttpCmMatchMsgCbInGroupList(x, ulHttpCoreCtxId, ulHttpCoreCbId, ulTimeStamp, &pstList, &m);
        if (m != nullptr) {
            // Still waiting for a link: it goes without a word to the core, which gave it up.
            HttpListDelNode(pstList, &m->stNode);
            // Once unlinked, the message is marked as being in no list and no group, so that its
            // own fields agree with the lists before it is freed.
            m->ulListIn = HTTP_CM_LIST_NONE;
            m->ulHttpGrpCbId = HTTP_INVALID_ID;
            HTTP_CM_UNLOCK(x->pCmCtxMutex);
            static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
            return 0;
        }
        // The context's mutex is given up before the links are searched and locked.
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        ulRet = HttpCmMatchMsgCbInCmCbList(x, ulHttpCoreCtxId, ulHttpCoreCbId, ulTimeStamp, &b, &m);
        if (ulRet != 0 || b == nullptr) {
            HTTP_LOG(2, "[HTTP] HttpCmMatchMsgCbInCmCbList Failed. FUNC: %s, ExtInfo: CmCtxId=%lu, CmCbId=0x%X, ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulTimeStamp=%lu,ulRet=0x%X",
                     static_cast<unsigned long>(ulHttpCmCtxId), ulHttpCmCbId, static_cast<unsigned long>(ulHttpCoreCtxId),
                     static_cast<unsigned long>(ulHttpCoreCbId), static_cast<unsigned long>(ulTimeStamp), ulRet);
            return ulRet != 0 ? ulRet : HTTP_ERR(214);
        }
        // The search hands back a link that isn't locked here, so it is looked up again by its id
        // and goes through the same checks as a link named by the caller.
        const uint32_t ulCbId = b->ulHttpCmCbId;
        b = LockedLink(ulHttpCmCtxId, ulCbId, &x, &ulRet, __func__);
        if (b == nullptr) return ulRet;
    }
    ulRet = HttpCmCoreEventHandler(x, b, ulHttpCoreCtxId, ulHttpCoreCbId, ulTimeStamp, HTTP_CM_FSM_EVT_CANCEL_REQ, pstAuxInfo);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpCmCoreEventHandler Failed. FUNC: %s, ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTimeStamp=%lu, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(ulHttpCoreCtxId), static_cast<unsigned long>(ulHttpCoreCbId),
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                 static_cast<unsigned long>(ulTimeStamp), static_cast<int>(HTTP_CM_FSM_EVT_CANCEL_REQ), ulRet);
    // The same rule as in LinkEvent: after a failed relock there is no mutex to release.
    if (HTTP_ERR_KIND(ulRet) != HTTP_KIND_LOCK_FAILED) HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

}  // extern "C"
