// Event up-calls to the core for one message, and the release of a link's message with the
// event its link event converts to.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Carries messages and events from a link up to the callbacks registered in g_httpStackCmInfo. An
// up-call runs with the link's mutex released, so that the callback can enter this layer again.
// What it points to is therefore copied or referenced beforehand, and the link is marked, then
// relocked and compared afterwards. Callers enter with the mutex held and get it back, except when
// the result is of kind HTTP_KIND_LOCK_FAILED. The release of a message builds on this: it unlinks
// the message, reports the event and frees the message if it is still the same one.
HTTP_SOURCE_FILE(51, HTTP_LOGMOD_CM)

namespace {

// What an up-call's arguments point to, kept alive through the call.
struct UpCallCopy {
    HttpCmLinkInfo stLinkInfo{};
    HttpIpAddr stLoc{};
    HttpIpAddr stRem{};
};

// Must run under the link's mutex, as it reads the link's end points. The result points into *c,
// so *c has to outlive the up-call and must not be copied or moved after this.
void FillUpCallLinkInfo(const HttpCmCb *b, UpCallCopy *c) {
    HttpCmLinkInfo &i = c->stLinkInfo;
    HttpCmFillLinkInfo(b, &i);
    i.ulHttpCmCtxId = 0;  // 0 in the records that go with up-calls
    // A single address is copied and the pointer turned to the copy, because the link's own list
    // may go once the mutex is released. For any other count, such as 0 or 2, the fields stay as
    // HttpCmFillLinkInfo left them.
    if (b->stLocEndPoint.ulIpAddrNum == 1 && b->stLocEndPoint.pstIpAddrList != nullptr) {
        c->stLoc = b->stLocEndPoint.pstIpAddrList[0];
        i.ulLocIpAddrNum = 1;
        i.pstLocIpAddrList = &c->stLoc;
    }
    if (b->stRemEndPoint.ulIpAddrNum == 1 && b->stRemEndPoint.pstIpAddrList != nullptr) {
        c->stRem = b->stRemEndPoint.pstIpAddrList[0];
        i.ulRemIpAddrNum = 1;
        i.pstRemIpAddrList = &c->stRem;
    }
}

// Remembers which message a block held before an up-call. Same() is true while the block is in use
// with all four ids unchanged, so a block reused for another message doesn't pass for the old one.
struct MsgMark {
    HttpCmMsgCb *m;
    uint32_t ulCoreCtxId, ulCoreCbId, ulTs, ulCmCbId;
    bool Same() const {
        return m->bIsUsed == 1 && m->ulHttpCoreCtxId == ulCoreCtxId && m->ulHttpCoreCbId == ulCoreCbId &&
               m->ulCoreTimeStamp == ulTs && m->ulHttpCmCbId == ulCmCbId;
    }
};

}  // namespace

extern "C" {

}  // extern "C"

namespace {

// Retakes the link's mutex after an up-call: 17 (mutex not held) or 205 when the link changed.
uint32_t Retake(HttpCmCtx *x, HttpCmCb *b, const HttpCmCbMark &stMark) {
    const uint32_t ulLock = HTTP_CM_LOCK(b->pCmCbMutex);
    if (ulLock != 0) {
        HTTP_LOG(1, "[HTTP] Acquire Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulLocationId = %lu, ulLockRet = %lu",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(stMark.ulHttpCmCbId),
                 static_cast<unsigned long>(HTTP_LOCID()), static_cast<unsigned long>(ulLock));
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // The mutex stays held on this path, unlike after the failed lock above, so the caller still
    // has to release it.
    if (!HttpCmCmCbIsSame(stMark)) {
        HTTP_LOG(2, "[HTTP] CM CB is not in Use. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, bIsUsed=%d, ",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(stMark.ulHttpCmCbId),
                 static_cast<int>(b->bIsUsed));
        return HTTP_ERR(205);
    }
    return 0;
}

// The one shape of an event up-call: what it points to copied, counted references held, the
// link's mutex released around it and taken again.
uint32_t UpCallEvent(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t enCmEvent, uint32_t ulTs) {
    HttpCmHiEventIndFunc pfn = g_httpStackCmInfo.stCallback.pfnHiEventInd;
    if (pfn == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    UpCallCopy stCopy;
    HttpCmLinkInfo *pstInfo = nullptr;
    HttpCmCbMark stMark{};
    // An event may come without a link. Then there is nothing to unlock or relock, the link id
    // goes out as HTTP_INVALID_ID and the link information is null.
    if (b != nullptr) {
        FillUpCallLinkInfo(b, &stCopy);
        pstInfo = &stCopy.stLinkInfo;
        stMark = HttpCmNoteCmCb(b);
    }
    // The up-call gets a reference of its own, so the auxiliary data stays alive even if the
    // message is freed while the link is unlocked. It is released right after the call.
    HttpRefStrHdl hdlAux = nullptr;
    if (m != nullptr && m->stAuxInfo.hdlAuxData != nullptr)
        static_cast<void>(HttpApiSmCopyRefString(m->stAuxInfo.hdlAuxData, &hdlAux));
    // The ids are read before the unlock; after it another thread may change the link or the
    // message.
    const uint32_t ulCmCbId = b != nullptr ? b->ulHttpCmCbId : HTTP_INVALID_ID;
    const uint32_t ulCoreCtx = m != nullptr ? m->ulHttpCoreCtxId : HTTP_INVALID_ID;
    const uint32_t ulCoreCb = m != nullptr ? m->ulHttpCoreCbId : HTTP_INVALID_ID;
    if (b != nullptr) HTTP_CM_UNLOCK(b->pCmCbMutex);
    const uint32_t ulRet = pfn(x->ulHttpCmCtxId, ulCmCbId, ulCoreCtx, ulCoreCb, ulTs, enCmEvent, pstInfo,
                               m != nullptr ? &hdlAux : nullptr);
    HttpApiSmReleaseRefString(&hdlAux);
    if (b != nullptr) {
        // A failed retake replaces the callback's own result, because the caller must learn first
        // of all whether it still has the link and its mutex.
        const uint32_t ulRetake = Retake(x, b, stMark);
        if (ulRetake != 0) return ulRetake;
    }
    return ulRet;
}

}  // namespace

extern "C" {

uint32_t HttpCmHiEventIndInner(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t enCmEvent) {
    HTTP_TRACE();
    if (g_httpStackCmInfo.stCallback.pfnHiEventInd == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    // The core has given no id for this message, so it has nothing to match the event to. The
    // result is 0 and the mutex isn't released in between.
    if (m != nullptr && m->ulHttpCoreCbId == HTTP_INVALID_ID) return 0;
    return UpCallEvent(x, b, m, enCmEvent, m != nullptr ? m->ulCoreTimeStamp : HTTP_INVALID_ID);
}

uint32_t HttpCmHiLinkEventInd(HttpCmCtx *x, HttpCmCb *b, uint32_t enCmEvent, uint32_t ulTimeStamp) {
    HTTP_TRACE();
    // A missing callback is no error for a link event, whereas HttpCmHiEventIndInner reports it as
    // HTTP_KIND_NULL_PTR.
    if (g_httpStackCmInfo.stCallback.pfnHiEventInd == nullptr) return 0;
    const uint32_t ulRet = UpCallEvent(x, b, nullptr, enCmEvent, ulTimeStamp);
    // Only the link's loss or change matters to the caller.
    return HTTP_ERR_KIND(ulRet) == 205 || HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED ? ulRet : 0;
}

// Delivers one block to the core. The result tells about the link, not the delivery: it is nonzero
// only if the link couldn't be retaken or has changed.
uint32_t HttpCmHiMsgIndInner(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, HttpCoreCmMsg *pstMsg) {
    HTTP_TRACE();
    HttpCmHiMsgIndFunc pfn = g_httpStackCmInfo.stCallback.pfnHiMsgInd;
    uint32_t ulRet = HTTP_ERR(HTTP_KIND_NULL_PTR);
    if (pfn != nullptr) {
        UpCallCopy stCopy;
        FillUpCallLinkInfo(b, &stCopy);
        const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
        // A flat copy still shares its pointers with the block. The single addresses and the
        // message handle are therefore replaced below before the link is unlocked.
        HttpCoreCmMsg stMsg = *pstMsg;
        HttpIpAddr astAddr[2] = {};
        if (stMsg.stTptLinkInfo.ulLocIpAddrNum == 1 && stMsg.stTptLinkInfo.pstLocIpAddrList != nullptr) {
            astAddr[0] = *stMsg.stTptLinkInfo.pstLocIpAddrList;
            stMsg.stTptLinkInfo.pstLocIpAddrList = &astAddr[0];
        }
        if (stMsg.stTptLinkInfo.ulRemIpAddrNum == 1 && stMsg.stTptLinkInfo.pstRemIpAddrList != nullptr) {
            astAddr[1] = *stMsg.stTptLinkInfo.pstRemIpAddrList;
            stMsg.stTptLinkInfo.pstRemIpAddrList = &astAddr[1];
        }
        // Cleared first, so that the release after the call acts on the reference taken here and
        // not on the one the block holds, even if none was taken.
        stMsg.pstMsg = nullptr;
        if (pstMsg->pstMsg != nullptr) static_cast<void>(HttpApiSmCopyRefString(pstMsg->pstMsg, &stMsg.pstMsg));
        HttpRefStrHdl hdlAux = nullptr;
        if (m->stAuxInfo.hdlAuxData != nullptr) static_cast<void>(HttpApiSmCopyRefString(m->stAuxInfo.hdlAuxData, &hdlAux));
        const uint32_t ulCoreTs = m->ulCoreTimeStamp;
        const uint32_t ulMsgCbId = m->ulHttpMsgCbId;
        // The core's ids go out as copies: while the link is unlocked another thread may end the
        // message, and they are written back only into the same message once the link is retaken.
        uint32_t ulCoreCtxId = m->ulHttpCoreCtxId;
        uint32_t ulCoreCbId = m->ulHttpCoreCbId;
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        ulRet = pfn(x->ulHttpCmCtxId, stMark.ulHttpCmCbId, ulCoreTs, &stMsg, &stCopy.stLinkInfo, &ulCoreCtxId, &ulCoreCbId,
                    &hdlAux);
        HttpApiSmReleaseRefString(&stMsg.pstMsg);
        HttpApiSmReleaseRefString(&hdlAux);
        // Until this succeeds the message must not be read, since it belongs to the link that was
        // unlocked.
        const uint32_t ulRetake = Retake(x, b, stMark);
        if (ulRetake != 0) return ulRetake;
        // The link may be the same while the message has ended, so the message is compared on its
        // own. If it differs, the ids the core returned are dropped instead of being written into
        // another message.
        if (m->bIsUsed == 1 && m->ulHttpMsgCbId == ulMsgCbId && m->ulCoreTimeStamp == ulCoreTs &&
            m->ulHttpCmCbId == stMark.ulHttpCmCbId) {
            m->ulHttpCoreCtxId = ulCoreCtxId;
            m->ulHttpCoreCbId = ulCoreCbId;
        }
    }
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Call HTTP_CM_HI_MSG_IND Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulCoreCtxId=%lu, ulCoreCbId=%lu, ulTimeStamp=%lu, enEvent=%d, ulRet=0x%X",
                 static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId, static_cast<unsigned long>(m->ulHttpMsgCbId),
                 static_cast<unsigned long>(m->ulHttpCoreCtxId), static_cast<unsigned long>(m->ulHttpCoreCbId),
                 static_cast<unsigned long>(m->ulCoreTimeStamp), static_cast<int>(HTTP_CM_FSM_EVT_RECV_MSG), ulRet);
    return 0;  // the block counts as delivered
}

// Enter with the link's mutex held. The result is 0 with the mutex held, or an error from
// unlinking or from the loss of the link.
uint32_t HttpCmReleaseMsgAndRptEvent(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t ulReason) {
    HTTP_TRACE();
    // Cleared first, so that the link doesn't keep a pointer to a message about to be freed.
    if (b->pstRecvMsgCb == m) b->pstRecvMsgCb = nullptr;
    // The message leaves its list before the up-call, as the link is unlocked during that call and
    // others could find it there. If this fails, nothing is reported and the message isn't freed.
    uint32_t ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_NONE);
    if (ulRet != 0) return ulRet;
    const MsgMark stMsg{m, m->ulHttpCoreCtxId, m->ulHttpCoreCbId, m->ulCoreTimeStamp, m->ulHttpCmCbId};
    const uint32_t enCm = HttpCmLinkEvtToCmEvt(ulReason);
    // No event goes out if the reason converts to none or the message was canceled; the message is
    // then just freed.
    if (enCm != HTTP_INVALID_ID && (m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) == 0) {
        ulRet = HttpCmHiEventIndInner(x, b, m, enCm);
        const uint32_t ulKind = HTTP_ERR_KIND(ulRet);
        if (ulKind == 205 || ulKind == HTTP_KIND_LOCK_FAILED) {
            // The link is lost or changed, so the message is freed without it, and only if the
            // block still holds the same message. The error goes on to the caller, which needs it
            // to know the state of the mutex.
            if (stMsg.Same()) static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
            return ulRet;
        }
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Call HttpCmHiEventIndInner Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X, ulHttpMsgCbId=%lu, ulCoreCtxId=%lu, ulCoreCbId=%lu, ulTimeStamp=%lu, enEvent=%d, ulRet=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), b->ulHttpCmCbId,
                     static_cast<unsigned long>(m->ulHttpMsgCbId), static_cast<unsigned long>(stMsg.ulCoreCtxId),
                     static_cast<unsigned long>(stMsg.ulCoreCbId), static_cast<unsigned long>(stMsg.ulTs),
                     static_cast<int>(enCm), ulRet);
    }
    // Checked again because the callback may have ended the message itself, and freeing it twice
    // would hit whatever uses the block now. A callback that failed doesn't stop the release.
    if (stMsg.Same()) static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
    return 0;
}

}  // extern "C"
