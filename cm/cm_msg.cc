// Message control blocks, received message blocks, held indications and pieces, TLS context
// control blocks: taking, moving and freeing them.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Takes the blocks that carry a message through the connection layer out of their pools, moves
// messages between a link's pipe and wait lists, and puts everything back at the end. Pool traffic
// for messages and received pieces runs under the context mutex, while a message's place on a link
// list changes under that link's mutex, so freeing a message takes the two in turn. The list
// number stored in a message says where its node is linked and must change together with the node.
// References and held entries have to be released before a block is reset, because resetting only
// overwrites the pointers.
HTTP_SOURCE_FILE(38, HTTP_LOGMOD_CM)

namespace {

// The framing state of a message not yet scanned.
void ResetDlmtInfo(const HttpCmCtx *x, HttpCmDlmtInfo *d) {
    *d = HttpCmDlmtInfo{};
    // Zero is a usable value for fields such as bIsConnClose, so the invalid id keeps "not known
    // yet" apart from "no".
    d->ulStatusCode = HTTP_INVALID_ID;
    d->bIsConnClose = HTTP_INVALID_ID;
    d->enBodyType = HTTP_INVALID_ID;
    // The limits are copied per message, so a later change of the context's limits does not reach
    // a message that was already set up.
    d->ulMaxCLVal = x->ulMaxCLVal;
    d->ulMaxChunkSize = x->ulMaxChunkSize;
}

// Takes the message off a link list (takes: the link's mutex; holds: nothing).
uint32_t HttpCmMsgFreeMsgCbMutexLockCmCb(HttpCmCtx *x, HttpCmMsgCb *m) {
    // The index is used unchecked here; HttpCmMsgFreeMsgCb has compared it with ulMaxCmCbNum
    // before calling.
    HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(m->ulHttpCmCbId)];
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulCmCtxId = %lu, ulHttpCmCbId= %lu, ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(m->ulHttpCmCbId), 17u);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // The whole id is compared, not just the index: a slot taken again for another link has the
    // same index but is no longer this message's link.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != m->ulHttpCmCbId) {
        // The link went: its lists went with it, so the message is on none any more and is still
        // freed (it would be lost for good otherwise).
        HTTP_LOG(2, "[HTTP] CM CB is not in Use. FUNC: %s, ExtInfo: ulCmCtxId = %lu, ulHttpCmCbId=0x%X, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), m->ulHttpCmCbId, 205ul);
        m->ulListIn = HTTP_CM_LIST_NONE;
        m->stNode = HttpListNode{};
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        return 0;
    }
    // On failure the message may still be linked, so the code goes back to the caller, which then
    // stops before the block reaches the pool. A pooled block that is still on a list would
    // corrupt that list at its next use.
    const uint32_t ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_NONE);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpCmSetMsgCbToList is failed. FUNC: %s, ExtInfo: ulCmCtxId = %lu, ulHttpCmCbId=0x%X, ulRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), m->ulHttpCmCbId, static_cast<unsigned long>(ulRet));
    // The link must not keep pointing at a block that is about to be handed to another message.
    if (b->pstRecvMsgCb == m) b->pstRecvMsgCb = nullptr;
    HTTP_CM_UNLOCK(b->pCmCbMutex);
    return ulRet;
}

// Holds: the context mutex.
void ReleaseHeld(HttpCmCtx *x, HttpCmMsgCb *m) {
    bool bNotice = false;
    // The count is read once and bounds the loop, so it ends even if count and chain disagree. The
    // head is taken each time because the previous one has been unlinked.
    for (uint32_t n = m->stCachedIndList.ulCount; n != 0 && m->stCachedIndList.pstHead != nullptr; --n) {
        auto *e = HttpCmNodeOwner<HttpCmCachedMsgInd>(m->stCachedIndList.pstHead);
        // Unlinking comes first: the free below resets the whole entry, its node included.
        HttpListDelNode(&m->stCachedIndList, &e->stNode);
        HttpCmFreeCmCachedMsgInd(x, e);
        bNotice = true;
    }
    for (uint32_t n = m->stCachedReqList.ulCount; n != 0 && m->stCachedReqList.pstHead != nullptr; --n) {
        auto *e = HttpCmNodeOwner<HttpCmCachedMsgReq>(m->stCachedReqList.pstHead);
        HttpListDelNode(&m->stCachedReqList, &e->stNode);
        HttpCmFreeCmCachedMsgReq(x, e);
        bNotice = true;
    }
    if (bNotice) HTTP_NOTICE("[HTTP] Some messages were still cached in CM before releasing, and CORE didn't know. FUNC: %s ");
}

// Gives nullptr for HTTP_CM_LIST_NONE, which HttpCmSetMsgCbToList reads as "no list to touch" on
// that side of a move.
HttpList *ListOf(HttpCmCb *b, uint32_t ulList) {
    return ulList == HTTP_CM_LIST_PIPE ? &b->stPipeList : ulList == HTTP_CM_LIST_WAIT ? &b->stWaitList : nullptr;
}

// A message block's bytes released, the block cleared and back in the pool (holds: the context
// mutex).
void ReturnMsgBlk(HttpCmCtx *x, HttpCmMsgBlk *k, const char *pcFunc) {
    // The bytes go before the clear, which would overwrite the handle and lose the reference. The
    // node is wiped too, so a caller must already have unlinked the block or read its successor.
    HttpApiSmReleaseRefString(&k->hdlData);
    const uint32_t ulMsgId = k->ulHttpMsgCbId;
    HttpCmMsgBlkClear(k);
    // The clear leaves ulMsgBlkId alone, so the slot number is still good here.
    const uint32_t ulRet = HttpLstmFreeElement(x->hdlMsgBlkCbList, k->ulMsgBlkId);
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Call HttpLstmFreeElement failed when free msg blk. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu, ulRet=0x%X",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulMsgId), ulRet);
}

}  // namespace

extern "C" {

// Serves both ends of a block's life: a fresh block on allocation and a spent one on free. It
// releases nothing, so on free the buffers, method string and held entries must be gone already.
void HttpCmInitMsgCb(HttpCmCtx *x, HttpCmMsgCb *m) {
    // HTTP_CM_MSG_FLAG_START_TIMER falls to this mask, so a running timer has to be stopped before
    // the call; afterwards nothing would show that it was started.
    m->ulFlags &= (HTTP_CM_MSG_FLAG_REQ_FINISHED | HTTP_CM_MSG_FLAG_NON_PERST_REQ);
    m->stNode = HttpListNode{};
    m->bIsUsed = 0;
    m->pstSendBuf = nullptr;
    m->pstRecvBuf = nullptr;
    m->stMethod.pstrMethodType = nullptr;
    m->ulTlsType = 0;
    m->pvTlsCtx = nullptr;
    m->ulTlsParam = 0;
    m->ulHttpCmCtxId = HTTP_INVALID_ID;
    m->ulHttpCmCbId = HTTP_INVALID_ID;
    m->ulHttpGrpCbId = HTTP_INVALID_ID;
    m->ulHttpCoreCtxId = HTTP_INVALID_ID;
    m->ulHttpCoreCbId = HTTP_INVALID_ID;
    m->ulHttpMsgCbId = HTTP_INVALID_ID;
    m->ulCoreTimeStamp = HTTP_INVALID_ID;
    m->stMethod.enMethodType = HTTP_INVALID_ID;
    m->iReqMsgType = -1;
    m->iRspMsgType = -1;
    m->ulPipeFlag = 0;
    // Goes with the emptied node above: a list number other than none would make the next move
    // unlink a node that is on no list.
    m->ulListIn = HTTP_CM_LIST_NONE;
    m->bIsFirstMsg = 1;
    m->stAuxInfo = HttpCmMsgAuxInfo{};
    m->bIsLastPiece = 0;
    m->stCachedIndList = HttpList{};
    m->stCachedReqList = HttpList{};
    ResetDlmtInfo(x, &m->stDlmtInfo);
}

// Hands out a message block that is on no list yet; placing it is a separate call to
// HttpCmSetMsgCbToList. With a null b the link id stays invalid, and freeing then skips the link
// step unless a list is set later.
uint32_t HttpCmMsgAllocMsgCb(HttpCmCtx *x, HttpCmCb *b, uint32_t bIsReq, uint32_t ulHttpCoreCtxId,
                             uint32_t ulHttpCoreCbId, uint32_t ulCoreTimeStamp, const uint32_t *penMethod,
                             int32_t iMsgType, HttpCmMsgCb **ppstMsgCb) {
    HTTP_TRACE();
    *ppstMsgCb = nullptr;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17u);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    void *pv = nullptr;
    uint32_t ulIdx = 0;
    if (HttpLstmGetFreeElement(x->hdlMsgCbList, &pv, &ulIdx) != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpLstmGetFreeElement failed. FUNC: %s, ExtInfo: hdlMsgCbList=%p, ulHttpCoreCtxId=%lu, ulHttpCoreCbId=%lu",
                 static_cast<void *>(x->hdlMsgCbList), static_cast<unsigned long>(ulHttpCoreCtxId),
                 static_cast<unsigned long>(ulHttpCoreCbId));
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return HTTP_ERR(214);
    }
    auto *m = static_cast<HttpCmMsgCb *>(pv);
    HttpCmInitMsgCb(x, m);
    m->ulHttpCmCtxId = x->ulHttpCmCtxId;
    m->ulHttpCoreCtxId = ulHttpCoreCtxId;
    m->ulHttpCoreCbId = ulHttpCoreCbId;
    m->bIsUsed = 1;
    m->ulCoreTimeStamp = ulCoreTimeStamp;
    // The pool index doubles as the message id: it names the slot when freeing and the timer when
    // stopping it.
    m->ulHttpMsgCbId = ulIdx;
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    if (b != nullptr) m->ulHttpCmCbId = b->ulHttpCmCbId;
    if (penMethod != nullptr) {
        m->stMethod.enMethodType = *penMethod;
        m->stMethod.pstrMethodType = nullptr;
    }
    // Just one direction gets a type; the other keeps the -1 from the reset.
    if (bIsReq == 1) m->iReqMsgType = iMsgType; else m->iRspMsgType = iMsgType;
    // A threshold of 255 turns the check off. Its result is dropped, so congestion does not undo
    // the allocation.
    if (x->ucCongThresh != 255) static_cast<void>(HttpCmCongestionCheck(x, b));
    *ppstMsgCb = m;
    return 0;
}

// Works in three steps: stop the timer under the context mutex, leave the link list under the
// link's mutex, then return the block under the context mutex again. Since the context mutex is
// let go in between, the used mark is tested twice.
uint32_t HttpCmMsgFreeMsgCb(HttpCmCtx *x, HttpCmMsgCb *m, HttpCmCb *b) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    // Freeing a block that is already free counts as success and changes nothing.
    if (m->bIsUsed != 1) {
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return 0;
    }
    if ((m->ulFlags & HTTP_CM_MSG_FLAG_START_TIMER) != 0) {
        HttpStopTimer(x->pMsgCbTimerGrp, m->ulHttpMsgCbId, &m->ulTimerSeq);
        m->ulFlags &= ~HTTP_CM_MSG_FLAG_START_TIMER;
    }
    // Released before the link's mutex is taken, so this path does not hold both at once.
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    // A message on no list needs no link mutex. The range test keeps an invalid link id from
    // indexing past the array.
    if ((m->ulListIn == HTTP_CM_LIST_PIPE || m->ulListIn == HTTP_CM_LIST_WAIT) &&
        HTTP_CM_CB_ID_INDEX(m->ulHttpCmCbId) < x->ulMaxCmCbNum) {
        const uint32_t ulRet = HttpCmMsgFreeMsgCbMutexLockCmCb(x, m);
        // The block stays in use here, so a later call gets past the first test and can try again;
        // its timer is already stopped by then.
        if (ulRet != 0) return ulRet;
    }
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulCmCtxId = %lu, ulRet = %lu, Location ID = %lu ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul, static_cast<unsigned long>(HTTP_LOCID()));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    if (m->bIsUsed == 1) {  // a re-entrant free may have come first
        // The slot goes to the pool before its contents are cleaned, which works because
        // HttpCmMsgAllocMsgCb takes the same mutex and cannot pick it up half cleaned. It also has
        // to precede the reset, which overwrites ulHttpMsgCbId. A failure is logged and the
        // cleaning goes on.
        const uint32_t ulRet = HttpLstmFreeElement(x->hdlMsgCbList, m->ulHttpMsgCbId);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpLstmFreeElement Failed. FUNC: %s, ExtInfo: hdlMsgCbList=%p, ulHttpCmCtxId=%lu, ulHttpMsgCbId=%lu, ulRet=0x%X",
                     static_cast<void *>(x->hdlMsgCbList), static_cast<unsigned long>(x->ulHttpCmCtxId),
                     static_cast<unsigned long>(m->ulHttpMsgCbId), ulRet);
        HttpApiSmReleaseRefString(&m->pstSendBuf);
        HttpApiSmReleaseRefString(&m->pstRecvBuf);
        HttpApiSmReleaseRefString(&m->stAuxInfo.hdlAuxData);
        // Unlike the buffers above, this string is not reference counted; it is freed through the
        // system memory interface.
        if (m->stMethod.pstrMethodType != nullptr) {
            HttpApiSmFreeString(&g_httpSmpSspInfo.stSysMemCp, &m->stMethod.pstrMethodType);
        }
        ReleaseHeld(x, m);
        HttpCmInitMsgCb(x, m);
    }
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    // Runs after the unlock, with the link the caller passed rather than one looked up from the
    // message.
    static_cast<void>(HttpCmCongDispelCheck(x, b));
    return 0;
}

// Moves a message to the pipe list, the wait list or none, with the link's mutex held by the
// caller as in HttpCmMsgFreeMsgCbMutexLockCmCb. Both list numbers are checked before anything
// changes, so an error leaves the lists as they were.
uint32_t HttpCmSetMsgCbToList(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t ulToList) {
    HTTP_TRACE();
    // Asking for the list it is already on keeps its position; it is not unlinked and added again.
    if (m->ulListIn == ulToList) return 0;
    if (ulToList != HTTP_CM_LIST_NONE && ulToList != HTTP_CM_LIST_PIPE && ulToList != HTTP_CM_LIST_WAIT) {
        HTTP_LOG(2, "[HTTP] MsgCb add to invalid List. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu,ulHttpCmCbId=0x%X,ulHttpMsgCbId=%lu,iToList=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                 static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<unsigned long>(ulToList));
        return HTTP_ERR(235);
    }
    if (m->ulListIn != HTTP_CM_LIST_NONE && m->ulListIn != HTTP_CM_LIST_PIPE && m->ulListIn != HTTP_CM_LIST_WAIT) {
        HTTP_LOG(2, "[HTTP] MsgCb in invalid List. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu,ulHttpCmCbId=0x%X,ulHttpMsgCbId=%lu,iListIn=%lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                 static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<unsigned long>(m->ulListIn));
        return HTTP_ERR(235);
    }
    // Pipe list changes also need the delimiter mutex. For example, a move from wait to pipe takes
    // it, while one from none to wait does not.
    const bool bPipe = m->ulListIn == HTTP_CM_LIST_PIPE || ulToList == HTTP_CM_LIST_PIPE;
    if (bPipe && HTTP_CM_LOCK(x->pCmDelimitInfoMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulRet = 0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId), 17u);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // A message has one node for both lists, so it must leave the old list before joining the new
    // one. The delimiter word tested below holds the message id plus one, leaving 0 free for "no
    // request": id 0 is kept as 1, id 7 as 8.
    if (HttpList *from = ListOf(b, m->ulListIn)) HttpListDelNode(from, &m->stNode);
    // The boundary-only delimiter forgets a request that leaves the pipe list.
    if (m->ulListIn == HTTP_CM_LIST_PIPE && b->aulExtDlmtWord[0] == m->ulHttpMsgCbId + 1) b->aulExtDlmtWord[0] = 0;
    if (HttpList *to = ListOf(b, ulToList)) HttpListAddNode(to, &m->stNode);
    m->ulListIn = ulToList;
    if (bPipe) HTTP_CM_UNLOCK(x->pCmDelimitInfoMutex);
    // On a link without the server flag, the pipe flag follows the front message: the head of the
    // pipe list, else of the wait list, else the invalid id. It is worked out after the move
    // because the move may have changed the front.
    if ((b->ulFlags & HTTP_CM_CB_FLAG_SERVER) == 0) {
        HttpListNode *n = b->stPipeList.pstHead != nullptr ? b->stPipeList.pstHead : b->stWaitList.pstHead;
        b->ulPipeFlag = n != nullptr ? HttpCmNodeOwner<HttpCmMsgCb>(n)->ulPipeFlag : HTTP_INVALID_ID;
    }
    return 0;
}

// Neither releases hdlData nor touches ulMsgBlkId: the caller deals with the bytes first and can
// still use the slot number afterwards.
void HttpCmMsgBlkClear(HttpCmMsgBlk *k) {
    k->stNode = HttpListNode{};
    k->bIsUsed = 0;
    k->ulHttpMsgCbId = HTTP_INVALID_ID;
    k->enMsgType = HTTP_INVALID_ID;
    k->enBodyType = HTTP_INVALID_ID;
    k->bIsLastBlk = 0;
    k->hdlData = nullptr;
}

uint32_t HttpCmMsgAllocMsgBlk(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgBlk **ppstMsgBlk) {
    HTTP_TRACE();
    *ppstMsgBlk = nullptr;
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCmCtxId = %lu, ulRet = 0x%X ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17u);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    void *pv = nullptr;
    uint32_t ulIdx = 0;
    // Here the pool's own code is passed on to the caller, not replaced as in HttpCmMsgAllocMsgCb.
    const uint32_t ulRet = HttpLstmGetFreeElement(x->hdlMsgBlkCbList, &pv, &ulIdx);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpLstmGetFreeElement failed. FUNC: %s, ExtInfo: hdlMsgBlkCbList=%p, ulRet=0x%X.",
                 static_cast<void *>(x->hdlMsgBlkCbList), ulRet);
        HTTP_CM_UNLOCK(x->pCmCtxMutex);
        return ulRet;
    }
    auto *k = static_cast<HttpCmMsgBlk *>(pv);
    HttpCmMsgBlkClear(k);
    k->bIsUsed = 1;
    k->ulMsgBlkId = ulIdx;
    // The link's block list is changed under the context mutex, not the link's, so b must not be
    // null and other users of this list need the same mutex.
    HttpListAddNode(&b->stMsgBlkList, &k->stNode);
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    *ppstMsgBlk = k;
    return 0;
}

uint32_t HttpCmMsgFreeMsgBlk(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgBlk *k) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulCmCtxId = %lu, ulRet = %lu, Location ID = %lu ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), 17ul, static_cast<unsigned long>(HTTP_LOCID()));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // A null b means the block is on no link's list. Otherwise it must be unlinked now, before its
    // node is wiped.
    if (b != nullptr) HttpListDelNode(&b->stMsgBlkList, &k->stNode);
    ReturnMsgBlk(x, k, __func__);
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return 0;
}

// Empties a whole list in one hold of the context mutex. Blocks are not unlinked one by one; the
// list head is reset once all are back in the pool.
uint32_t HttpCmReleaseMsgBlkLst(HttpCmCtx *x, HttpList *l) {
    HTTP_TRACE();
    if (HTTP_CM_LOCK(x->pCmCtxMutex) != 0) return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    HttpListNode *n = l->pstHead;
    for (uint32_t i = 0; i < l->ulCount && n != nullptr; ++i) {
        auto *k = HttpCmNodeOwner<HttpCmMsgBlk>(n);
        // The successor is read first, because returning the block clears its node.
        n = n->pstNext;
        ReturnMsgBlk(x, k, __func__);
    }
    *l = HttpList{};
    HTTP_CM_UNLOCK(x->pCmCtxMutex);
    return 0;
}

// The entry must be off its list already. It enters the pool before its bytes are released and its
// fields reset, so the caller has to hold the lock guarding that pool; ReleaseHeld runs under the
// context mutex.
void HttpCmFreeCmCachedMsgInd(HttpCmCtx *x, HttpCmCachedMsgInd *e) {
    const uint32_t ulRet = HttpLstmFreeElement(x->hdlCmCachedMsgIndList, e->ulCmCachedMsgCbId);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpLstmFreeElement Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulCmCachedMsgCbId=%lu, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(e->ulCmCachedMsgCbId), ulRet);
    HttpApiSmReleaseRefString(&e->stMsg.pstMsg);
    // The reset covers the whole entry, so the slot number is carried across it.
    const uint32_t ulId = e->ulCmCachedMsgCbId;
    *e = HttpCmCachedMsgInd{};
    e->ulCmCachedMsgCbId = ulId;
    e->ulHttpMsgCbId = HTTP_INVALID_ID;
    e->stMsg.stMethod.enMethodType = HTTP_INVALID_ID;
    e->stMsg.enMsgType = HTTP_INVALID_ID;
}

void HttpCmFreeCmCachedMsgReq(HttpCmCtx *x, HttpCmCachedMsgReq *e) {
    const uint32_t ulRet = HttpLstmFreeElement(x->hdlCmCachedMsgReqList, e->ulCmCachedMsgCbId);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpLstmFreeElement Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulCmCachedMsgCbId=%lu, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(e->ulCmCachedMsgCbId), ulRet);
    HttpApiSmReleaseRefString(&e->hdlData);
    const uint32_t ulId = e->ulCmCachedMsgCbId;
    *e = HttpCmCachedMsgReq{};
    e->ulCmCachedMsgCbId = ulId;
}

// Neither this nor the matching free and lookup takes a mutex, so callers must serialise their use
// of stTlsCtxCbList. An existing block for the same pvTlsCtx is not looked for; a caller wanting
// one per context asks HttpCmGetTlsCtxCb first.
uint32_t HttpCmAllocTlsCtxCb(HttpCmCtx *x, void *pvTlsCtx, HttpCmTlsCtxCb **ppstTlsCtxCb) {
    HTTP_TRACE();
    *ppstTlsCtxCb = nullptr;
    void *pv = nullptr;
    uint32_t ulIdx = 0;
    // A missing pool is handled like an exhausted one.
    if (x->hdlCmTlsCtxCbList == nullptr || HttpLstmGetFreeElement(x->hdlCmTlsCtxCbList, &pv, &ulIdx) != 0) {
        HTTP_LOG(2, "[HTTP] HttpLstmGetFreeElement for CmTlsCtxCb failed. FUNC: %s, ExtInfo: hdlCmTlsCtxCbList=%p, ulCmCtxId=%lu, ulTlsCtxCbId=%lu",
                 static_cast<void *>(x->hdlCmTlsCtxCbList), static_cast<unsigned long>(x->ulHttpCmCtxId),
                 static_cast<unsigned long>(ulIdx));
        return HTTP_ERR(239);
    }
    auto *t = static_cast<HttpCmTlsCtxCb *>(pv);
    t->bIsUsed = 1;
    t->ulCmTlsCtxCbId = ulIdx;
    t->pvTlsCtx = pvTlsCtx;
    t->stCmCbList = HttpList{};
    HttpListAddNode(&x->stTlsCtxCbList, &t->stNode);
    *ppstTlsCtxCb = t;
    return 0;
}

// Drops the pointer to the TLS context without freeing the context itself.
void HttpCmFreeTlsCtxCb(HttpCmCtx *x, HttpCmTlsCtxCb *t) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpLstmFreeElement(x->hdlCmTlsCtxCbList, t->ulCmTlsCtxCbId);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HttpLstmFreeElement Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulCmTlsCtxCbId=%lu, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(t->ulCmTlsCtxCbId), ulRet);
    HttpListDelNode(&x->stTlsCtxCbList, &t->stNode);
    t->bIsUsed = 0;
    t->pvTlsCtx = nullptr;
    // The links are not walked, so any still listed here must be dealt with before the call.
    t->stCmCbList = HttpList{};
}

// Matches by pointer, not by content, and returns the first hit or nullptr.
HttpCmTlsCtxCb *HttpCmGetTlsCtxCb(HttpCmCtx *x, const void *pvTlsCtx) {
    HttpListNode *n = x->stTlsCtxCbList.pstHead;
    for (uint32_t i = 0; i < x->stTlsCtxCbList.ulCount && n != nullptr; ++i, n = n->pstNext) {
        auto *t = HttpCmNodeOwner<HttpCmTlsCtxCb>(n);
        if (t->pvTlsCtx == pvTlsCtx) return t;
    }
    return nullptr;
}

}  // extern "C"
