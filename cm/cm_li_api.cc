// Entries the host's transport calls: a framed block delivered to its link, framing and delivery
// of one unit in one call, a transport event of a link, and a connection the peer opened.
#include "cm_dlmt_update.h"
#include "cm_internal.h"
#include "diag.h"

// Host indications pass through a fixed sequence: the context id is range-checked, HttpCmCtxEnter
// is called, the work is done, and HttpCmCtxLeave is called on each way out after that. The
// entries that work on an existing link look it up, take its mutex and compare its ids again under
// that mutex before touching it. Both data entries end in Deliver, which takes the block at the
// head of the link's list and hands it to the message handler; the one-call entry frames the bytes
// into that list first. A result of kind 17 means the mutex is no longer held, so the unlock
// before leaving depends on the result code.
HTTP_SOURCE_FILE(62, HTTP_LOGMOD_CM)

namespace {

// Kind returned when the link's list has no usable block at its head.
constexpr uint32_t kNoBlock = 13;
// Kind returned for data without length or without a pointer, both for a framed block and for the
// host's own string.
constexpr uint32_t kNoBytes = 3;

bool IsServer(const HttpCmCb *b) { return (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0; }

// 17 comes back when a step lost the link's mutex: nobody unlocks it then.
bool MutexLost(uint32_t ulRet) { return HTTP_ERR_KIND(ulRet) == HTTP_KIND_LOCK_FAILED; }

// A warning notice under an entry's name (warning switch on).
#define LI_NOTICE_AS(pcFunc, fmt) \
    do { \
        if ((::zor::DebugSwitch() & HTTP_SWITCH_MAINT_PRINT) != 0) HTTP_DBG_PRINT_AS(2, (pcFunc), fmt); \
    } while (0)

// True means refused. Valid ids run from 0 to HTTP_CM_MAX_CTX - 1, so an id equal to
// HTTP_CM_MAX_CTX is already bad. Callers test this before HttpCmCtxEnter, which is why their
// refusal returns without HttpCmCtxLeave.
bool CtxIdBad(uint32_t ulCtxId, const char *pcFunc) {
    if (ulCtxId < HTTP_CM_MAX_CTX) return false;
    HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, HTTP_CM_MAX_CTX=%lu",
                static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
    return true;
}

// The received-block counter; a failed statistics lock still counts.
void CountReceived(HttpCmCtx *x) {
    // The statistics mutex is separate from the link's mutex, which Deliver's caller already
    // holds; the lock result is kept so that the unlock below happens only if this lock was taken.
    const uint32_t ulLock = HTTP_CM_LOCK(x->pCmStatMutex);
    if (ulLock != 0)
        HTTP_LOG_AS(2, "HttpApiCmLiTlDataIndInner",
                    "[HTTP] Stat Lock failure. FUNC:%s ExtInfo: ulHttpContextId=%lu, ulLocationID = %lu, ulRetVal =%lu",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(HTTP_LOCID()),
                    static_cast<unsigned long>(ulLock));
    ++x->ulMsgRcvCnt;
    if (ulLock == 0) HTTP_CM_UNLOCK(x->pCmStatMutex);
}

// Reports the block to the host's trace hook, if one is set. Deliver calls it before the message
// handler runs, while the block still holds its data. The record lives on this stack and its
// endpoint pointers lead into the link, so they hold good only while the link's mutex is held and
// the hook is running.
void TraceReceived(HttpCmCtx *x, const HttpCmCb *b, const HttpCmMsgBlk *k, const HttpCmMsgCb *m) {
    // Copied to a local so that the null test and the call use the same pointer.
    HttpTraceSendFunc pfn = g_httpSmpSspInfo.pfnTraceSend;
    if (pfn == nullptr) return;
    // Zeroed first: a block whose message index is out of range comes with a null m, and its time
    // stamp, context word and message id then stay 0.
    HttpCmTrcRecord stRec{};
    stRec.ulDirection = 1;
    stRec.iMsgType = static_cast<int32_t>(k->enMsgType);
    stRec.pstLocEndPoint = &b->stLocEndPoint;
    stRec.pstRemEndPoint = &b->stRemEndPoint;
    if (m != nullptr) {
        stRec.ulCoreTimeStamp = m->ulCoreTimeStamp;
        // The context word depends on the link's side: a server link reports the message's
        // ulHttpCmCtxId, any other link its ulHttpCoreCtxId.
        stRec.ulCtxWord = IsServer(b) ? m->ulHttpCmCtxId : m->ulHttpCoreCtxId;
        stRec.ulMsgId = m->stAuxInfo.ulMsgId;
    }
    pfn(1, x->ulHttpCmCtxId, HttpApiSmGetLenFromRefString(k->hdlData), HttpApiSmGetDataFromRefString(k->hdlData),
        &stRec);
}

// The block the framing left on the link goes to the link; it is freed once handed over, while
// the link is still the same (holds: the link's mutex; 17 when it was lost).
uint32_t Deliver(HttpCmCtx *x, HttpCmCb *b, uint32_t VComId, uint32_t VComTime, const HttpCmMsgAuxInfo *pstRecvInfo) {
    HTTP_TRACE_AS("HttpApiCmLiTlDataIndInner");
    // Fixed name: logs from here carry the data indication's name even when
    // HttpApiCmLiTlDataIndExt made the call.
    const char *pcFunc = "HttpApiCmLiTlDataIndInner";
    // Only the head of the list is looked at, so one call delivers at most one block. The list
    // stores nodes, and HttpCmNodeOwner gets from the node to the block around it.
    HttpCmMsgBlk *k = b->stMsgBlkList.pstHead != nullptr ? HttpCmNodeOwner<HttpCmMsgBlk>(b->stMsgBlkList.pstHead) : nullptr;
    // An empty list is a success only for a server link with the peer-close flag, and this exit
    // comes before the received counter. For any other link an empty list falls through, is
    // counted and ends with kind 13.
    if (k == nullptr && IsServer(b) && (b->ulFlags & HTTP_CM_CB_FLAG_PEER_CLOSE) != 0) {
        // The framing took what followed the link's last request and made no block of it.
        LI_NOTICE_AS(pcFunc, "[HTTP] Link is Abnormal, Data discarded! FUNC: %s, ExtInfo: ");
        return 0;
    }
    // Counted before the block is checked, so indications refused below with 13 or 3 are in the
    // counter too.
    CountReceived(x);
    if (k == nullptr || k->bIsUsed != 1) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Get block msg CB failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, VComId=%lu, VComTime=%lu, ulTptLinkId=%lu, ulTptTimeStamp=%lu, pstMsgBlk=%p",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                    static_cast<unsigned long>(VComId), static_cast<unsigned long>(VComTime),
                    static_cast<unsigned long>(b->ulTptLinkId), static_cast<unsigned long>(b->ulTptTimeStamp),
                    static_cast<void *>(k));
        return HTTP_ERR(kNoBlock);
    }
    const uint32_t ulLen = HttpApiSmGetLenFromRefString(k->hdlData);
    if (ulLen == 0 || HttpApiSmGetDataFromRefString(k->hdlData) == nullptr) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Recv Data Invalid. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTlLinkId=%lu, pstHttpMsg=%p, MaxCtxNum=%d, ",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(b->ulHttpCmCbId),
                    static_cast<unsigned long>(VComId), static_cast<void *>(k->hdlData), static_cast<int>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(kNoBytes);
    }
    // Reached only with a non-empty block, so the length added here is never 0.
    HttpCmStatCall(3, 1, ulLen);
    // The block names its message by index into the context's array. The bound check turns an
    // index at or past ulMaxMsgCbNum into null, and delivery then goes on without the
    // first-message step.
    HttpCmMsgCb *m = k->ulHttpMsgCbId < x->ulMaxMsgCbNum ? &x->pstMsgCbArray[k->ulHttpMsgCbId] : nullptr;
    if (m != nullptr) {
        // The host's id of a server link's first request comes with its first block.
        if (IsServer(b) && pstRecvInfo != nullptr && m->bIsFirstMsg == 1) m->stAuxInfo.ulMsgId = pstRecvInfo->ulMsgId;
        m->bIsFirstMsg = 0;
    }
    TraceReceived(x, b, k, m);
    // The link's identity is noted before the handler runs, because the handler may release the
    // link. Afterwards the mark, not b, supplies the id for the log and decides whether the block
    // may still be freed.
    const HttpCmCbMark stMark = HttpCmNoteCmCb(b);
    const uint32_t ulRet = HttpCmHndlMsgFromTpt(x, b, k, pstRecvInfo);
    if (ulRet != 0)
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Call HttpCmHndlMsgFromTpt Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTlLinkId=%lu, ulRet=0x%X",
                    static_cast<unsigned long>(x->ulHttpCmCtxId), static_cast<unsigned long>(stMark.ulHttpCmCbId),
                    static_cast<unsigned long>(VComId), ulRet);
    // A link that went meanwhile released its blocks with it.
    if (!MutexLost(ulRet) && HttpCmCmCbIsSame(stMark) && k->bIsUsed == 1) static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
    // The free above needs three things in this order: the mutex still held, the link still the
    // marked one, and the block still in use. The first test keeps the shared state from being
    // read without the mutex; the last avoids freeing a block the handler has already released.
    // The handler's result is returned unchanged, so 17 reaches the caller and stops its unlock.
    return ulRet;
}

// In use, the host's link (id and establishment time), and not a server link being shut down
// (0 with *pbDiscard). The data indication looks at the shut-down before the ids, the one-call
// entry after them (holds: the link's mutex).
uint32_t CheckDataLink(uint32_t ulCtxId, uint32_t ulCbId, uint32_t VComId, uint32_t VComTime, const HttpCmCb *b,
                       bool bIdsFirst, bool *pbDiscard, const char *pcFunc) {
    *pbDiscard = false;
    // The lookup ran before the mutex was taken, so the slot may have been released or given to
    // another link in between; both its use and its full id are compared again here.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulCbId) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ");
        return HTTP_ERR(205);
    }
    // A server link being shut down takes no more data: it is dropped without a word.
    const bool bAbnormal = IsServer(b) && (b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL) != 0;
    // The transport link id alone is not enough, as the establishment time tells apart two links
    // that had the same id one after the other.
    const bool bIdsBad = b->ulTptLinkId != VComId || b->ulTptTimeStamp != VComTime;
    // Example: a server link being shut down has stored time 7 and the host passes 5. With
    // bIdsFirst false the data is discarded and 0 returned; with bIdsFirst true this test fails
    // and the call ends with 206 below. When the ids match, both orders discard.
    if (bAbnormal && (!bIdsFirst || !bIdsBad)) {
        LI_NOTICE_AS(pcFunc, "[HTTP] Link is Abnormal, Data discarded! FUNC: %s, ExtInfo: ");
        *pbDiscard = true;
        return 0;
    }
    if (bIdsBad) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Time & Id varify failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, VComId=%lu, VComTime=%lu, ulTptLinkId=%lu, ulTptTimeStamp=%lu",
                    static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId),
                    static_cast<unsigned long>(VComId), static_cast<unsigned long>(VComTime),
                    static_cast<unsigned long>(b->ulTptLinkId), static_cast<unsigned long>(b->ulTptTimeStamp));
        return HTTP_ERR(206);
    }
    return 0;
}

// The link by its whole id with its mutex taken; null with the code in *pulRet otherwise.
HttpCmCb *LockDataLink(uint32_t ulCtxId, uint32_t ulCbId, bool bLogGet, HttpCmCtx **ppx, uint32_t *pulRet,
                       const char *pcFunc) {
    HttpCmCb *b = nullptr;
    *pulRet = HttpCmGetCmCb(ulCtxId, ulCbId, ppx, &b);
    if (*pulRet != 0) {
        if (bLogGet) HTTP_LOG_AS(2, pcFunc, "[HTTP] HttpCmGetCmCb failure. FUNC: %s ExtInfo: ");
        return nullptr;
    }
    // On success the caller owns the mutex and must release it unless a later step returns kind
    // 17. On failure null is returned, so the caller only leaves the context.
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        *pulRet = HTTP_ERR(HTTP_KIND_LOCK_FAILED);
        HTTP_LOG_AS(1, pcFunc, "[HTTP] Acquire Lock failure. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, MaxCtxNum=%lu, ulRet=0x%X",
                    static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCbId),
                    static_cast<unsigned long>(HTTP_CM_MAX_CTX), *pulRet);
        return nullptr;
    }
    return b;
}

}  // namespace
extern "C" {

// Carries no bytes: the block must already be on the link from an earlier framing call. A return
// of 0 also covers data that was discarded because the link is shutting down.
ZOR_API uint32_t HttpApiCmLiTlDataInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t VComId, uint32_t VComTime,
                                      uint32_t /*ulReserved*/, const HttpCmMsgAuxInfo *pstRecvInfo) {
    HTTP_TRACE();
    if (CtxIdBad(ulHttpCmCtxId, __func__)) return HTTP_ERR(201);
    HttpCmCtxEnter(ulHttpCmCtxId);
    HttpCmCtx *x = nullptr;
    uint32_t ulRet = 0;
    HttpCmCb *b = LockDataLink(ulHttpCmCtxId, ulHttpCmCbId, true, &x, &ulRet, __func__);
    if (b == nullptr) {
        HttpCmCtxLeave(ulHttpCmCtxId);
        return ulRet;
    }
    bool bDiscard = false;
    ulRet = CheckDataLink(ulHttpCmCtxId, ulHttpCmCbId, VComId, VComTime, b, false, &bDiscard, __func__);
    if (ulRet == 0 && !bDiscard) {
        ulRet = Deliver(x, b, VComId, VComTime, pstRecvInfo);
        // Counts failed deliveries only; a link refused by CheckDataLink does not reach this
        // statistic.
        if (ulRet != 0) HttpCmStatCall(2, 16);
    }
    if (!MutexLost(ulRet)) HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

// Runs before the context is entered, so its refusals have nothing to undo. A non-null pointer
// with length 0 is refused with kind 3 just like a null one. It logs under the name of the entry
// it serves.
uint32_t HttpApiCmLiTlDataIndExtValidateParams(uint32_t ulHttpCmCtxId, const HttpSmString *pstHttpMsg) {
    HTTP_TRACE();
    if (CtxIdBad(ulHttpCmCtxId, "HttpApiCmLiTlDataIndExt")) return HTTP_ERR(201);
    if (pstHttpMsg == nullptr || pstHttpMsg->ulLength == 0 || pstHttpMsg->pucData == nullptr) {
        HTTP_LOG_AS(2, "HttpApiCmLiTlDataIndExt", "[HTTP] Recv Data Invalid. FUNC: %s, ExtInfo: ");
        return HTTP_ERR(kNoBytes);
    }
    return 0;
}

// Framing and delivery happen under a single hold of the link's mutex, so no other holder of that
// mutex can take or add a block between the two steps.
ZOR_API uint32_t HttpApiCmLiTlDataIndExt(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t VComId, uint32_t VComTime,
                                         const HttpSmString *pstHttpMsg, const HttpCmMsgAuxInfo *pstRecvInfo) {
    HTTP_TRACE();
    uint32_t ulRet = HttpApiCmLiTlDataIndExtValidateParams(ulHttpCmCtxId, pstHttpMsg);
    if (ulRet != 0) return ulRet;
    HttpCmCtxEnter(ulHttpCmCtxId);
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = LockDataLink(ulHttpCmCtxId, ulHttpCmCbId, false, &x, &ulRet, __func__);
    if (b == nullptr) {
        HttpCmCtxLeave(ulHttpCmCtxId);
        return ulRet;
    }
    bool bDiscard = false;
    ulRet = CheckDataLink(ulHttpCmCtxId, ulHttpCmCbId, VComId, VComTime, b, true, &bDiscard, "HttpCmLiTlDataIndValidateCmCb");
    if (ulRet == 0 && !bDiscard) {
        uint32_t ulTaken = 0, ulExpect = 0;
        // The framing puts its result on the link's block list, not in an output argument; Deliver
        // then picks it up from the head of that list.
        ulRet = HttpApiCmLiStreamDelimiterInner(ulHttpCmCtxId, ulHttpCmCbId, b->ulTptLinkId, x, b, pstHttpMsg->ulLength,
                                                pstHttpMsg->pucData, &ulTaken, &ulExpect);
        // Taking no bytes is counted and logged as a framing failure and nothing is delivered, but
        // the return value stays the one the framing gave.
        if (ulRet != 0 || ulTaken == 0) {
            HttpCmStatCall(2, 22);
            HTTP_LOG(2, "[HTTP] call HttpApiCmLiStreamDelimiterInner Failed. FUNC: %s, ExtraInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTptLinkId=%lu, ulRet=0x%X",
                     static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                     static_cast<unsigned long>(b->ulTptLinkId), ulRet);
        } else {
            ulRet = Deliver(x, b, VComId, VComTime, pstRecvInfo);
            if (ulRet != 0) HttpCmStatCall(2, 16);
        }
    }
    // Covers both steps above: either the framing or the delivery may come back with 17, and
    // unlocking then would release a mutex this thread does not hold.
    if (!MutexLost(ulRet)) HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

ZOR_API uint32_t HttpApiCmLiTlEventInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTlLinkId,
                                       uint32_t ulLinkEstTime, const HttpEndPointAddr *pstLocAddr,
                                       const HttpEndPointAddr *pstRemAddr, uint32_t ulProtType, int32_t iEvent,
                                       uint32_t /*ulReserved*/) {
    HTTP_TRACE();
    if (CtxIdBad(ulHttpCmCtxId, __func__)) return HTTP_ERR(201);
    HttpCmCtxEnter(ulHttpCmCtxId);
    // A disconnect is counted whatever becomes of it.
    if (iEvent == 3) HttpCmStatCall(2, 19);
    // Events 1 to 16 are accepted; 0, 17 or a negative value is refused before any link is looked
    // up. The later cast to unsigned relies on this, since a negative event would turn into a huge
    // number.
    if (iEvent < 1 || iEvent > 16) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, ulTlLinkId=%lu, ulLinkEstTime=%lu, pstLocAddr=%p, pstRemAddr=%p, ulProtType=%lu, iEvent=%d, MaxCtxNum=%d",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                 static_cast<unsigned long>(ulTlLinkId), static_cast<unsigned long>(ulLinkEstTime),
                 static_cast<const void *>(pstLocAddr), static_cast<const void *>(pstRemAddr),
                 static_cast<unsigned long>(ulProtType), static_cast<int>(iEvent), static_cast<int>(HTTP_CM_MAX_CTX));
        HttpCmCtxLeave(ulHttpCmCtxId);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpCmCtx *x = nullptr;
    HttpCmCb *b = nullptr;
    uint32_t ulRet = HttpCmGetCmCb(ulHttpCmCtxId, ulHttpCmCbId, &x, &b);
    if (ulRet != 0) {
        HttpCmCtxLeave(ulHttpCmCtxId);
        return ulRet;
    }
    if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s, ExtInfo: ulCmCtxId = %lu,ulHttpCmCbId=%lu, ulRet = %lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId), 17ul);
        HttpCmCtxLeave(ulHttpCmCtxId);
        return HTTP_ERR(HTTP_KIND_LOCK_FAILED);
    }
    // Same two-stage check as for data, 205 for a slot no longer this link's and 206 for another
    // transport link, but without the shut-down test: events still reach a server link that takes
    // no more data.
    if (b->bIsUsed != 1 || b->ulHttpCmCbId != ulHttpCmCbId) {
        HTTP_LOG_AS(2, "HttpCheckStateAndTimeStamp",
                    "[HTTP] ulHttpCmCbId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=0x%X should be 0x%X, MaxCtxNum=%d, pstThisCmCb->bIsUsed=%d, pstThisCmCb->enLinkState=%d",
                    static_cast<unsigned long>(ulHttpCmCtxId), ulHttpCmCbId, b->ulHttpCmCbId,
                    static_cast<int>(HTTP_CM_MAX_CTX), static_cast<int>(b->bIsUsed), static_cast<int>(b->enLinkState));
        ulRet = HTTP_ERR(205);
    } else if (b->ulTptLinkId != ulTlLinkId || b->ulTptTimeStamp != ulLinkEstTime) {
        HTTP_LOG_AS(2, "HttpCheckStateAndTimeStamp",
                    "[HTTP] Time & Id varify failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, VComId=%lu, VComTime=%lu, pstThisCmCb->ulTptLinkId=%lu, pstThisCmCb->ulTptTimeStamp=%lu",
                    static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulHttpCmCbId),
                    static_cast<unsigned long>(ulTlLinkId), static_cast<unsigned long>(ulLinkEstTime),
                    static_cast<unsigned long>(b->ulTptLinkId), static_cast<unsigned long>(b->ulTptTimeStamp));
        ulRet = HTTP_ERR(206);
    } else {
        // Only event 1 on a link whose local port is still 0 fills the port in, so a port already
        // set is never overwritten. A port such as 70000, or a null address, leaves it at 0 with a
        // notice, and the event is handled all the same. This comes before the handler so that the
        // handler sees the port.
        if (iEvent == 1 && b->stLocEndPoint.iPort == 0) {
            // The port the host bound for a link whose local port was left to it.
            if (pstLocAddr != nullptr && pstLocAddr->iPort < 65536)
                b->stLocEndPoint.iPort = pstLocAddr->iPort;
            else
                LI_NOTICE_AS(__func__, "[HTTP] EstSucc Loc Port Error. FUNC: %s, ExtInfo: ");
        }
        ulRet = HttpCmTptEventHandler(x, b, ulTlLinkId, ulLinkEstTime, static_cast<uint32_t>(iEvent));
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] Call HttpCmTptEventHandler Failed. FUNC: %s, ExtInfo: ");
    }
    if (!MutexLost(ulRet)) HTTP_CM_UNLOCK(b->pCmCbMutex);
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

// No link exists yet, so no link mutex is taken here; the work is bracketed by entering and
// leaving the context. Refusals made in this function leave *pulHttpCmCbId untouched, so the host
// must go by the return value.
ZOR_API uint32_t HttpApiCmLiTlNewConnectPendingInd(uint32_t ulHttpCmCtxId, uint32_t ulProtType,
                                                   const HttpEndPointAddr *pstLocAddr,
                                                   const HttpEndPointAddr *pstRemAddr, uint32_t ulLinkId,
                                                   uint32_t ulLinkEstTime, const HttpCmTlsParam *pstTlsInfo,
                                                   uint32_t *pulHttpCmCbId, uint32_t /*ulReserved1*/,
                                                   uint32_t /*ulReserved2*/) {
    HTTP_TRACE();
    if (CtxIdBad(ulHttpCmCtxId, __func__)) return HTTP_ERR(201);
    HttpCmCtxEnter(ulHttpCmCtxId);
    uint32_t ulRet = 0;
    HttpCmCtx *x = HttpCmUsedCtx(ulHttpCmCtxId);
    if (x == nullptr) {
        // Looks at the slot again without the in-use condition, just to log its flag. The index is
        // in range because CtxIdBad has passed; with no context array at all, 0 is logged.
        const HttpCmCtx *pstAny = g_httpStackCmInfo.pstCmCtx != nullptr ? &g_httpStackCmInfo.pstCmCtx[ulHttpCmCtxId] : nullptr;
        HTTP_LOG(2, "[HTTP] pstCmCtx is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId =%lu, ulTlLinkId=%lu, bIsUsed=%d",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<unsigned long>(ulLinkId),
                 pstAny != nullptr ? static_cast<int>(pstAny->bIsUsed) : 0);
        HttpCmCtxLeave(ulHttpCmCtxId);
        return HTTP_ERR(201);
    }
    // Every announced connection counts, refused or not.
    HttpCmStatAdd(x, HttpCmStat::LinkRecv, 1);
    // A missing TLS block counts as type 0, no TLS. A non-zero type therefore proves pstTlsInfo is
    // not null, and the TLS check below depends on that when it reads pvTlsCtx.
    const uint32_t ulTlsType = pstTlsInfo != nullptr ? pstTlsInfo->ulTlsType : 0;
    // The checks form one chain, so the first failure decides the code: a wrong protocol type
    // together with a bad address gives 204.
    if (ulProtType != 1) {
        HTTP_LOG(2, "[HTTP] Invalid prot type. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulProtType=%d,ulLinkId=%lu, ulLinkEstTime=%lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<int>(ulProtType),
                 static_cast<unsigned long>(ulLinkId), static_cast<unsigned long>(ulLinkEstTime));
        ulRet = HTTP_ERR(204);
    } else if (HttpUtilEndPointAddrIsValid(pstLocAddr) != 1 || HttpUtilEndPointAddrIsValid(pstRemAddr) != 1) {
        HTTP_LOG(2, "[HTTP] Local or Rem Addr Invalid. FUNC:%s ExtInfo: ");
        ulRet = HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    } else if (ulLinkId == HTTP_INVALID_ID || pulHttpCmCbId == nullptr) {
        HTTP_LOG(2, "[HTTP] ulLinkId from lower layer invalid. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulProtType=%d,ulLinkId=%lu, ulLinkEstTime=%lu",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<int>(ulProtType),
                 static_cast<unsigned long>(ulLinkId), static_cast<unsigned long>(ulLinkEstTime));
        ulRet = HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    } else if (ulTlsType != 0 && (ulTlsType != 1 || pstTlsInfo->pvTlsCtx == nullptr)) {
        // A server link starts with TLS or without it, never with an upgrade pending.
        HTTP_LOG(2, "[HTTP] Tls param from lower layer is invalid. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulProtType=%d,ulLinkId=%lu, ulLinkEstTime=%lu,ulTlsType=%d,pvTlsCtx=%p",
                 static_cast<unsigned long>(ulHttpCmCtxId), static_cast<int>(ulProtType),
                 static_cast<unsigned long>(ulLinkId), static_cast<unsigned long>(ulLinkEstTime),
                 static_cast<int>(ulTlsType), pstTlsInfo->pvTlsCtx);
        ulRet = HTTP_ERR(237);
    } else {
        // Both addresses are dereferenced here, which relies on the validity checks above. The
        // structure is on the stack and points at the host's own address lists, so it must not be
        // kept beyond the handler's call.
        const HttpCmTptLinkInfo stDest{1, pstLocAddr->iPort, 1, pstLocAddr->pstIpAddrList,
                                       pstRemAddr->iPort, 1, pstRemAddr->pstIpAddrList};
        ulRet = HttpCmNewConnHandler(x, ulLinkId, ulLinkEstTime, &stDest, pstTlsInfo, pulHttpCmCbId);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] HttpCmNewConnHandler failed. FUNC:%s ExtInfo: ulHttpCmCtxId=%lu, ulProtType=%d,ulLinkId=%lu, ulLinkEstTime=%lu",
                     static_cast<unsigned long>(ulHttpCmCtxId), static_cast<int>(ulProtType),
                     static_cast<unsigned long>(ulLinkId), static_cast<unsigned long>(ulLinkEstTime));
    }
    HttpCmCtxLeave(ulHttpCmCtxId);
    return ulRet;
}

}  // extern "C"
