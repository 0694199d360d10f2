// Event up-calls to the core for one message, and the release of a link's message with the
// event its link event converts to.
#include <cstring>

#include "cm/cm_internal.h"
#include "service/diag.h"

HTTP_SOURCE_FILE(51, HTTP_LOGMOD_CM)

namespace {

// What an up-call's arguments point to, kept alive through the call.
struct UpCallCopy {
    HttpCmLinkInfo stLinkInfo{};
    HttpIpAddr stLoc{};
    HttpIpAddr stRem{};
};

void FillUpCallLinkInfo(const HttpCmCb *b, UpCallCopy *c) {
    HttpCmLinkInfo &i = c->stLinkInfo;
    HttpCmFillLinkInfo(b, &i);
    i.ulHttpCmCtxId = 0;  // 0 in the records that go with up-calls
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

uint32_t HttpCmHiEventIndInner(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t enCmEvent) {
    HTTP_TRACE();
    HttpCmHiEventIndFunc pfn = g_httpStackCmInfo.stCallback.pfnHiEventInd;
    if (pfn == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    if (m != nullptr && m->ulHttpCoreCbId == HTTP_INVALID_ID) return 0;
    UpCallCopy stCopy;
    HttpCmLinkInfo *pstInfo = nullptr;
    HttpCmCbMark stMark{};
    if (b != nullptr) {
        FillUpCallLinkInfo(b, &stCopy);
        pstInfo = &stCopy.stLinkInfo;
        stMark = HttpCmNoteCmCb(b);
    }
    HttpRefStrHdl hdlAux = nullptr;
    if (m != nullptr && m->stAuxInfo.hdlAuxData != nullptr)
        static_cast<void>(HttpApiSmCopyRefString(m->stAuxInfo.hdlAuxData, &hdlAux));
    const uint32_t ulCmCbId = b != nullptr ? b->ulHttpCmCbId : HTTP_INVALID_ID;
    const uint32_t ulCoreCtx = m != nullptr ? m->ulHttpCoreCtxId : HTTP_INVALID_ID;
    const uint32_t ulCoreCb = m != nullptr ? m->ulHttpCoreCbId : HTTP_INVALID_ID;
    const uint32_t ulTs = m != nullptr ? m->ulCoreTimeStamp : HTTP_INVALID_ID;
    if (b != nullptr) HTTP_CM_UNLOCK(b->pCmCbMutex);
    const uint32_t ulRet = pfn(x->ulHttpCmCtxId, ulCmCbId, ulCoreCtx, ulCoreCb, ulTs, enCmEvent, pstInfo,
                               m != nullptr ? &hdlAux : nullptr);
    HttpApiSmReleaseRefString(&hdlAux);
    if (b != nullptr) {
        const uint32_t ulLock = HTTP_CM_LOCK(b->pCmCbMutex);
        if (ulLock != 0) {
            HTTP_LOG(1, "[HTTP] Acquire Lock failure. FUNC: %s ExtInfo: ulHttpCmCtxId = %lu, ulHttpCmCbId = %lu, ulLocationId = %lu, ulLockRet = %lu",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulCmCbId),
                     static_cast<unsigned long>(HTTP_LOCID()), static_cast<unsigned long>(ulLock));
            return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        }
        if (!HttpCmCmCbIsSame(stMark)) {
            HTTP_LOG(2, "[HTTP] CM CB is not in Use. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, bIsUsed=%d, ",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(ulCmCbId),
                     static_cast<int>(b->bIsUsed));
            return HTTP_ERR(205);
        }
    }
    return ulRet;
}

uint32_t HttpCmReleaseMsgAndRptEvent(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, uint32_t ulReason) {
    HTTP_TRACE();
    if (b->pstRecvMsgCb == m) b->pstRecvMsgCb = nullptr;
    uint32_t ulRet = HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_NONE);
    if (ulRet != 0) return ulRet;
    const MsgMark stMsg{m, m->ulHttpCoreCtxId, m->ulHttpCoreCbId, m->ulCoreTimeStamp, m->ulHttpCmCbId};
    const uint32_t enCm = HttpCmLinkEvtToCmEvt(ulReason);
    if (enCm != HTTP_INVALID_ID && (m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) == 0) {
        ulRet = HttpCmHiEventIndInner(x, b, m, enCm);
        const uint32_t ulKind = HTTP_ERR_KIND(ulRet);
        if (ulKind == 205 || ulKind == HTTP_KIND_LOCK_FAILED) {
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
    if (stMsg.Same()) static_cast<void>(HttpCmMsgFreeMsgCb(x, m, b));
    return 0;
}

}  // extern "C"
