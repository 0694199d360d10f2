// The lower interface: the send down-call of the state handlers, the trace of blocks, and the
// three entries the host routes the connection manager's up-calls to.
#include <cstring>

#include "core_internal.h"
#include "dsm_internal.h"
#include "dsm_records.h"
#include "diag.h"

// Carries blocks between the host's connection manager and the transaction state machine. An
// up-call resolves the context, takes the transaction's mutex, checks that the named transaction
// is still the same one, stores the connection manager's ids and then runs the state machine or
// sends waiting body data. Sends go the other way through HttpCoreSendCommMsg, which lets go of
// the mutex around the host callback and takes it back afterwards. If it can't be taken back, a
// thread-local flag makes the final HttpCoreCbUnlock skip its unlock, so code that may have sent
// must unlock through that function. Request blocks that can't be accepted are answered with an
// error response instead of being reported as failures.
HTTP_SOURCE_FILE(6, HTTP_LOGMOD_CORE)

namespace {

// Set when a mutex could not be taken back after a call out: the entry that took it first must
// not unlock it.
thread_local bool t_bCbMutexLost = false;

// CM events -> core events (0: accepted, changes nothing).
constexpr uint32_t g_apfHttpGetCoreEvent[17] = {
    0, 0, HTTP_CORE_EVT_DISCONNECT, HTTP_CORE_EVT_DISCONNECT, 0, HTTP_CORE_EVT_SEND_FAIL, HTTP_CORE_EVT_NO_RES,
    0, 0, 0, 0, 0, HTTP_CORE_EVT_CM_WAIT_RSP_EXPIRE, 0, 0, HTTP_CORE_EVT_DISCONNECT, 0,
};

// Called once the mutex is back after the send callback but before the host's result is looked at,
// so a block the host refused is counted too. Interim 1XX heads share the counter of final
// responses.
void CountSent(HttpCoreCtx *pstCtx, uint32_t enMsgType) {
    switch (enMsgType) {
        case HTTP_MSG_TYPE_REQ_FIRST:
        case HTTP_MSG_TYPE_REQ_HEAD: HttpCoreStatInc(pstCtx, kStatSendReqMsg); break;
        case HTTP_MSG_TYPE_RSP_FIRST:
        case HTTP_MSG_TYPE_RSP_1XX: HttpCoreStatInc(pstCtx, kStatSendRspMsg); break;
        case HTTP_MSG_TYPE_REQ_CONT:
        case HTTP_MSG_TYPE_RSP_CONT: HttpCoreStatInc(pstCtx, kStatSendContMsg); break;
        default: break;
    }
}

// The counter and the statistics item of a received block.
void CountReceived(HttpCoreCtx *pstCtx, uint32_t enMsgType) {
    // Runs before the block is checked, so refused blocks are counted as well. A block of unknown
    // type matches no case and changes no counter.
    switch (enMsgType) {
        case HTTP_MSG_TYPE_REQ_FIRST:
        case HTTP_MSG_TYPE_REQ_HEAD:
            HttpCoreStatInc(pstCtx, kStatRecvReqMsg);
            HttpCoreStatReport(1, 4);
            break;
        case HTTP_MSG_TYPE_RSP_FIRST:
        case HTTP_MSG_TYPE_RSP_1XX:
            HttpCoreStatInc(pstCtx, kStatRecvRspMsg);
            HttpCoreStatReport(1, 6);
            break;
        case HTTP_MSG_TYPE_REQ_CONT:
        case HTTP_MSG_TYPE_RSP_CONT:
            HttpCoreStatInc(pstCtx, kStatRecvContMsg);
            HttpCoreStatReport(1, 2);
            break;
        default: break;
    }
}

// Adds a failure item on top of the item CountReceived already reported for the same block.
// Request blocks answered with an error response return 0 and so don't come through here.
void ReportRecvFailure(uint32_t enMsgType) {
    if (enMsgType == HTTP_MSG_TYPE_REQ_FIRST || enMsgType == HTTP_MSG_TYPE_REQ_HEAD) HttpCoreStatReport(2, 3);
    if (enMsgType == HTTP_MSG_TYPE_RSP_FIRST || enMsgType == HTTP_MSG_TYPE_RSP_1XX) HttpCoreStatReport(2, 4);
    if (enMsgType == HTTP_MSG_TYPE_REQ_CONT || enMsgType == HTTP_MSG_TYPE_RSP_CONT) HttpCoreStatReport(2, 6);
}

// A block of a client transaction: the transaction's event, fed with its mutex held.
uint32_t RecvClientBlock(HttpCoreCtx *pstCtx, uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulTimeStamp,
                         HttpCoreCmMsg *pstBlk, uint32_t ulCoreCbId, HttpCoreAuxData *pInfo) {
    // The id indexes the array below, so it is bounded first: with a maximum of 100, id 99 is
    // taken and id 100 is refused.
    if (ulCoreCbId >= pstCtx->ulMaxCoreCbNum) {
        HTTP_LOG(2, "[HTTP] Invalid Core Cb Id FUNC: %s ExtInfo: ulCoreCbId = %d, Core Ctx max cb num = %d.",
                 static_cast<int>(ulCoreCbId), static_cast<int>(pstCtx->ulMaxCoreCbNum));
        return HTTP_ERR(kCoreKindCb);
    }
    HttpCoreCb *pstCb = &pstCtx->pHttpCoreCbArray[ulCoreCbId];
    uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulRet != 0) {
        HTTP_LOG(1, "[HTTP] Lock failure. FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulCoreCbId=%lu, ulResult = %lu",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId), static_cast<unsigned long>(ulCoreCbId),
                 static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kCoreKindLock);
    }
    uint32_t iEvent = HTTP_CORE_EVT_INVALID_MSG;
    uint32_t ulResult = 0;
    HttpMsg *pstMsg = nullptr;
    // Chooses the event for the state machine and yields the message to feed it. On failure
    // nothing has been stored in the transaction by this function yet, so unlocking is all that is
    // left to do.
    ulRet = HttpCoreClientRecvRsp(pstCtx, ulCoreCbId, ulTimeStamp, pstBlk, pstCb, &iEvent, &ulResult, &pstMsg);
    if (ulRet != 0) {
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
        HTTP_LOG(2, "[HTTP] HttpCoreClientRecvRsp return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    HttpCoreTrcMsg(pstCtx, pstCb, 1, pstBlk, nullptr, pstCtx->ulCoreCtxId);
    HttpCoreTakeAuxData(pstCb, pInfo);
    // The user word is replaced on each block and becomes 0 without pInfo, unlike the ref string,
    // which HttpCoreTakeAuxData leaves as it was in that case.
    pstCb->stAuxData.ulUsrData = pInfo != nullptr ? pInfo->ulUsrData : 0;
    // The ids must be stored before the state machine runs, because HttpCoreSendCommMsg reads them
    // from the transaction for any block sent while handling the event.
    pstCb->ulHttpCmCtxId = ulCmCtxId;
    pstCb->ulHttpCmCbId = ulCmCbId;
    ulRet = HttpCoreFsmEntry(pstCtx, pstCb, iEvent, pstMsg);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s, ExtInfo: ulResult = 0x%X", ulRet);
    // Done only after the state machine has returned, since pstMsg was handed to it. Body blocks
    // are left out of this release.
    if (pstBlk->enMsgType != HTTP_MSG_TYPE_RSP_CONT) HttpApiDsmReleaseMsgRef(&pstMsg);
    // The state machine may have sent something and lost the mutex on the way, so the unlock goes
    // through the function that knows about it.
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

// A request block for a server transaction. One the core cannot take is answered with the error
// response its checks named (500 when none), and the call succeeds.
uint32_t RecvServerBlock(HttpCoreCtx *pstCtx, uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulTimeStamp,
                         HttpCoreCmMsg *pstBlk, uint32_t *pulCoreCbId, HttpCoreAuxData *pInfo) {
    // Traced before a transaction is looked up or allocated, so the record carries 0 as time stamp
    // and user data.
    HttpCoreTrcMsg(pstCtx, nullptr, 1, pstBlk, nullptr, ulCmCtxId);
    const bool bHead = pstBlk->enMsgType != HTTP_MSG_TYPE_REQ_CONT;
    HttpCoreCb *pstCb = nullptr;
    if (bHead) {
        // A head block opens a new transaction. A failed allocation is only logged: with pstCb
        // still null, control falls to the error response at the end, with status 500 and a
        // persistent link.
        const uint32_t ulRet = HttpCoreAllocCb(pstCtx, 1, &pstCb);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreAllocCb return failed FUNC: %s, ExtInfo: ulResult = 0x%X", ulRet);
    } else if (*pulCoreCbId < pstCtx->ulMaxCoreCbNum) {
        pstCb = &pstCtx->pHttpCoreCbArray[*pulCoreCbId];
    } else {
        return HTTP_ERR(kCoreKindCb);  // a body block of no transaction: nothing to answer
    }
    uint32_t ulStatus = 500;
    uint32_t bIsPerst = 1;
    if (pstCb != nullptr) {
        if (HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex) != 0) {
            // Only a transaction allocated by this very call is given back. A body block's
            // transaction existed before the call and is left alone.
            if (bHead) HttpCoreFreeCb(pstCtx, pstCb->ulCoreCbId, pstCb);
        } else if (!bHead && (pstCb->bIsUsed != 1 || pstCb->ulTimeStamp != ulTimeStamp ||
                              pstCb->pstReqMsg == nullptr || pstCb->bIsServer != 1)) {
            // A block of an ended transaction: the link already got its answer.
            const uint32_t ulKind = pstCb->bIsUsed == 1 && pstCb->ulTimeStamp != ulTimeStamp ? kCoreKindTimeStamp
                                                                                              : kCoreKindCb;
            // The kind tells the two cases apart: a slot in use with another stamp gives
            // kCoreKindTimeStamp, while an unused slot, a client transaction or one without a
            // request gives kCoreKindCb.
            HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
            return HTTP_ERR(ulKind);
        } else {
            // HTTP_INVALID_ID as status means that no check has named an error yet. It is tested
            // after a failure to decide whether the default of 500 stays, so a value from an
            // earlier block must not survive here.
            pstCb->stErrRspInfo = HttpCoreErrRspInfo{0, HTTP_INVALID_ID};
            uint32_t iEvent = 0;
            HttpMsg *pstReq = nullptr;
            uint32_t ulRet = HttpCoreServerRecvReq(pstCtx, ulTimeStamp, pstBlk, pstCb, &pstReq, &iEvent, pulCoreCbId);
            if (ulRet == 0) {
                HttpCoreTakeAuxData(pstCb, pInfo);
                pstCb->stAuxData.ulUsrData = pInfo != nullptr ? pInfo->ulUsrData : 0;
                pstCb->ulHttpCmCtxId = ulCmCtxId;
                pstCb->ulHttpCmCbId = ulCmCbId;
                ulRet = HttpCoreFsmEntry(pstCtx, pstCb, iEvent, pstReq);
                if (bHead) HttpApiDsmReleaseMsgRef(&pstReq);
                HttpCoreCbUnlock(pstCb);
                return ulRet;
            }
            HTTP_LOG(2, "[HTTP] HttpCoreServerRecvReq return failed FUNC: %s, ExtInfo: ulResult = 0x%X", ulRet);
            // A status named by a check replaces both defaults together: with 400 and link flag 0
            // stored, the answer is 400 on a link to be closed instead of 500 on a persistent one.
            if (pstCb->stErrRspInfo.ulStatusCode != HTTP_INVALID_ID) {
                ulStatus = pstCb->stErrRspInfo.ulStatusCode;
                bIsPerst = pstCb->stErrRspInfo.bIsPerstLink;
            }
            if (!bHead) {
                // The transaction owes its error response and its indication.
                pstCb->stAuxData.ulUsrData = pInfo != nullptr ? pInfo->ulUsrData : 0;
                // Only reasons 1 to 14 are passed on; 0 or 15, for example, becomes
                // HTTP_RELCOM_NONE.
                const uint32_t ulReason = (pstCb->enErrReason >= 1 && pstCb->enErrReason <= 14) ? pstCb->enErrReason
                                                                                                : HTTP_RELCOM_NONE;
                HttpCoreFreeCbSendRelcomRsp(pstCtx, pstCb, ulReason, HTTP_REL_BOTH, ulStatus, bIsPerst);
                HttpCoreCbUnlock(pstCb);
                return 0;
            }
            // The transaction is given back while its mutex is still held, and the mutex is
            // released afterwards. The error response below therefore works without a transaction,
            // from the ids of the up-call alone.
            HttpCoreFreeCb(pstCtx, pstCb->ulCoreCbId, pstCb);
            HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
        }
    }
    // The result is dropped on purpose: the block has been dealt with as far as the host is
    // concerned, and the call returns 0 whether or not the answer could be sent.
    static_cast<void>(HttpCoreSendErrRsp(ulCmCtxId, ulCmCbId, pstCtx->ulCoreCtxId, *pulCoreCbId, ulTimeStamp,
                                         ulStatus, bIsPerst, nullptr, pInfo, nullptr));
    // Bit 0 tells the host that its block was answered with an error response here.
    // HttpApiCoreLiRecvMsgInd clears the bit before dispatching, so an old value can't be mistaken
    // for this one.
    if (pInfo != nullptr) pInfo->ulFlags |= 1u;
    return 0;
}

// Texts of the checks an event or an acknowledgement makes on its transaction.
struct CbCheckTexts {
    // These are format strings whose argument order is fixed by LockNamedCb. After the function
    // name, pcBadCtx takes the context's use flag and the transaction id, pcLock takes context id,
    // transaction id and lock result, and pcNotUsed takes the transaction's use flag and id. A new
    // set must keep the same conversions.
    const char *pcBadCtx;
    const char *pcLock;
    const char *pcNotUsed;
};

// The transaction named by an up-call, locked, in use and of the time stamp given: 0 with its
// mutex held and the auxiliary ref string taken; otherwise the refusal with nothing held.
uint32_t LockNamedCb(HttpCoreCtx *pstCtx, uint32_t ulCoreCbId, uint32_t ulTimeStamp, const HttpCoreAuxData *pInfo,
                     const CbCheckTexts &t, const char *pcFunc, HttpCoreCb **ppstCb) {
    HttpCoreCb *pstCb = HttpCoreCbOf(pstCtx, ulCoreCbId);
    if (pstCb == nullptr) {
        HTTP_LOG_AS(2, pcFunc, t.pcBadCtx, static_cast<int>(pstCtx->bIsUsed), static_cast<unsigned long>(ulCoreCbId));
        return HTTP_ERR(kCoreKindCtx);
    }
    uint32_t ulRet = HttpCoreMutexLock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    if (ulRet != 0) {
        HTTP_LOG_AS(1, pcFunc, t.pcLock, static_cast<unsigned long>(pstCtx->ulCoreCtxId),
                    static_cast<unsigned long>(ulCoreCbId), static_cast<unsigned long>(ulRet));
        return HTTP_ERR(kCoreKindLock);
    }
    // Use flag and time stamp are read only under the mutex, as another thread could end the
    // transaction before the lock is gained. The stamp catches a reused slot: an event for stamp
    // 100 is refused once the slot holds a transaction with stamp 200.
    if (pstCb->bIsUsed != 1) {
        if ((zor::DebugSwitch() & HTTP_SWITCH_MAINT_PRINT) != 0)
            HTTP_DBG_PRINT_AS(2, pcFunc, t.pcNotUsed, static_cast<int>(pstCb->bIsUsed),
                              static_cast<unsigned long>(ulCoreCbId));
        ulRet = HTTP_ERR(kCoreKindCb);
    } else if (pstCb->ulTimeStamp != ulTimeStamp) {
        ulRet = HTTP_ERR(kCoreKindTimeStamp);
    }
    if (ulRet != 0) {
        HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
        return ulRet;
    }
    // Taken last, so a refused up-call can't replace the ref string of the transaction that now
    // holds the slot.
    HttpCoreTakeAuxData(pstCb, pInfo);
    *ppstCb = pstCb;
    return 0;
}

// Takes the caller's name so that the log line names the entry the host called and not this
// helper.
uint32_t CtxIdRefused(uint32_t ulCoreCtxId, const char *pcFunc) {
    HTTP_LOG_AS(2, pcFunc, "[HTTP] Invalid ctx id. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, HTTP_CORE_MAX_CTX=%lu",
                static_cast<unsigned long>(ulCoreCtxId), static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX));
    return HTTP_ERR(kCoreKindCtx);
}

// Texts for HttpApiCoreLiEventInd. They differ from the acknowledgement's set in wording only; the
// conversions line up one for one.
constexpr CbCheckTexts kEventTexts = {
    "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d,  ulCoreCbId = %lu",
    "[HTTP] Lock failure. FUNC: %s , ExtInfo: ulCoreCtxId = %lu, ulCoreCbId=%lu, ulResult = %lu",
    "[HTTP] Invalid Core CB FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d,  ulCoreCbId = %lu"};
constexpr CbCheckTexts kAckTexts = {
    " [HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d,  ulCoreCbId = %lu",
    "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulCoreCtxId = %lu, ulCoreCbId = %lu , ulResult = %lu",
    "[HTTP] Invalid Core CB FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d, ulCoreCbId = %lu"};

}  // namespace

extern "C" {

// Recognizes the error HttpCoreSendCommMsg returns when the transaction ended or changed during
// the host call. The file number is compared too, so a state error raised in another source file
// isn't taken for it.
bool HttpCoreSendLeftTxn(uint32_t ulRet) {
    return HTTP_ERR_KIND(ulRet) == kCoreKindState && HTTP_ERR_FILE(ulRet) == kFileNo;
}

// Only a lock error means that the mutex is not held. With any other non-zero result the mutex is
// treated as held but the transaction is no longer the noted one, so the caller still has to
// unlock in the normal way.
uint32_t HttpCoreRelockAfterCall(HttpCoreCb *pstCb, const HttpCoreCbIdent *pstIdent) {
    const uint32_t ulRet = HttpCoreCbRelock(pstCb, pstIdent);
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) t_bCbMutexLost = true;
    return ulRet;
}

// Reads the flag without clearing it, so callers up the stack can ask before touching the
// transaction and HttpCoreCbUnlock still sees the loss later.
bool HttpCoreCbMutexLost(void) { return t_bCbMutexLost; }

// Clearing the flag here uses up the loss exactly once. It belongs to the thread and not to a
// transaction, so a flag left set would make the next unlock on this thread skip a mutex that is
// really held.
void HttpCoreCbUnlock(HttpCoreCb *pstCb) {
    if (t_bCbMutexLost) {
        t_bCbMutexLost = false;
        return;
    }
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
}

// The new reference is obtained before the old one is released, so a failed copy leaves the
// transaction with the string it had. Missing data isn't an error; the old string is kept then as
// well.
void HttpCoreTakeAuxData(HttpCoreCb *pstCb, const HttpCoreAuxData *pstAuxData) {
    if (pstAuxData == nullptr || pstAuxData->hdlAuxData == nullptr) return;
    HttpRefStrHdl hdlNew = nullptr;
    if (HttpApiSmCopyRefString(pstAuxData->hdlAuxData, &hdlNew) != 0) return;
    HttpApiSmReleaseRefString(&pstCb->stAuxData.hdlAuxData);
    pstCb->stAuxData.hdlAuxData = hdlNew;
}

// Direction 1 is a received block and 2 a sent one. The record lives on the stack and its end
// points point into the block, so the trace function can use them only until it returns.
void HttpCoreTrcMsg(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t ulDirection, const HttpCoreCmMsg *pstBlk,
                    const HttpMsg *pstHttpMsg, uint32_t ulCtxWord) {
    HttpTraceSendFunc pfnTrace = g_httpSmpSspInfo.pfnTraceSend;
    if (pfnTrace == nullptr) return;
    HttpCoreTrcRecord stRec{};
    stRec.ulDirection = ulDirection;
    stRec.enMsgType = pstBlk->enMsgType;
    // The decoded message is offered only for sends; received blocks are traced by their raw
    // bytes.
    stRec.pvMsg = ulDirection == 2 ? pstHttpMsg : nullptr;
    if (pstBlk->stTptLinkInfo.enProtType != 0) {
        stRec.pvLocEndPoint = &pstBlk->stTptLinkInfo.iLocPort;
        stRec.pvRemEndPoint = &pstBlk->stTptLinkInfo.iRemPort;
    }
    stRec.ulTimeStamp = pstCb != nullptr ? pstCb->ulTimeStamp : 0;
    stRec.ulCtxWord = ulCtxWord;
    stRec.ulUsrData = pstCb != nullptr ? pstCb->stAuxData.ulUsrData : 0;
    pfnTrace(2, pstCtx->ulCoreCtxId, HttpApiSmGetLenFromRefString(pstBlk->pstMsg),
             HttpApiSmGetDataFromRefString(pstBlk->pstMsg), &stRec);
}

// Entered with the transaction's mutex held, and returns with it held except after a lock error.
// Each failure sets *piRelcomReason, while success leaves it untouched.
uint32_t HttpCoreSendCommMsg(HttpCoreCtx *pstCtx, HttpCoreCb *pstCb, uint32_t bIsPerstLink, HttpCoreCmMsg *pstBlk,
                             HttpMsg *pstHttpMsg, uint32_t *piRelcomReason) {
    HTTP_TRACE();
    HttpCoreSendMsgReqFunc pfnSend = HttpCoreCallback(g_httpStackCoreInfo.HTTP_CORE_SEND_MSG_REQ);
    if (pfnSend == nullptr) {
        HTTP_LOG(2, "[HTTP] HTTP_CORE_SEND_MSG_REQ parameter FUNC: %s ");
        *piRelcomReason = HTTP_RELCOM_NO_SEND;
        return HTTP_ERR(kCoreKindNoSend);
    }
    // The host gets the addresses of these local copies, since the transaction's own fields must
    // not be written while the mutex is released.
    uint32_t ulCmCtxId = pstCb->ulHttpCmCtxId;
    uint32_t ulCmCbId = pstCb->ulHttpCmCbId;
    // Uses the same word as the receive side: the connection manager's context id for a server
    // transaction and the core's context id for a client one, so both directions of a transaction
    // can be matched in the trace.
    const uint32_t ulTraceWord = pstCb->bIsServer == 1 ? ulCmCtxId : pstCtx->ulCoreCtxId;
    // Read once, because a setting changed during the host call could otherwise have the block
    // traced twice or not at all.
    const bool bTraceBefore = pstCtx->bIsTrcBeforeGlue.Get() == 1;
    if (bTraceBefore && g_httpSmpSspInfo.pfnTraceSend != nullptr) {
        HttpCoreCmMsg stNoEp = *pstBlk;
        stNoEp.stTptLinkInfo.enProtType = 0;  // traced before the call: no end points yet
        HttpCoreTrcMsg(pstCtx, pstCb, 2, &stNoEp, pstHttpMsg, ulTraceWord);
    }
    // The identity has to be noted while the mutex is held; after the relock it is what shows
    // whether the slot still holds this transaction.
    const HttpCoreCbIdent stIdent = HttpCoreCbNote(pstCb);
    const uint32_t ulCoreCbId = pstCb->ulCoreCbId;
    HttpCoreAuxCopy stAux(pstCb->stAuxData);
    // The mutex is released before calling out because the host may answer with an event or
    // acknowledgement for this same transaction, and LockNamedCb would then wait for it.
    HttpCoreMutexUnlock(HTTP_LOCK_LOC(), pstCb->hCbMutex);
    const uint32_t ulHostRet = pfnSend(pstCtx->ulCoreCtxId, ulCoreCbId, stIdent.ulTimeStamp, bIsPerstLink, pstBlk,
                                       &ulCmCtxId, &ulCmCbId, &stAux.st);
    uint32_t ulRet = HttpCoreRelockAfterCall(pstCb, &stIdent);
    // Without the mutex nothing in pstCb may be read or written, so this path logs from local
    // copies and returns at once.
    if (HTTP_ERR_KIND(ulRet) == kCoreKindLock) {
        HTTP_LOG(1,
                 "[HTTP] Lock failure. FUNC:%s ExtInfo: ulHttpCoreCtxId=%lu, ulHttpCoreCbId = %u, ulLockRet = %lu ",
                 static_cast<unsigned long>(pstCtx->ulCoreCtxId), ulCoreCbId, static_cast<unsigned long>(ulRet));
        *piRelcomReason = HTTP_RELCOM_INNER_ERR;
        return ulRet;
    }
    // The mutex is held but the slot no longer belongs to this send. The host's result and ids are
    // dropped, as storing them could touch another transaction, and the state kind lets
    // HttpCoreSendLeftTxn recognize the case.
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Core CB is not in Use. FUNC: %s ExtInfo: ulHttpCoreCtxId = %u , ulHttpCoreCbId = %u",
                 pstCtx->ulCoreCtxId, ulCoreCbId);
        *piRelcomReason = HTTP_RELCOM_INNER_ERR;
        return HTTP_ERR(kCoreKindState);
    }
    // Ids left all-ones do not overwrite ids an acknowledgement gave meanwhile.
    if (ulCmCtxId != HTTP_INVALID_ID) pstCb->ulHttpCmCtxId = ulCmCtxId;
    if (ulCmCbId != HTTP_INVALID_ID) pstCb->ulHttpCmCbId = ulCmCbId;
    CountSent(pstCtx, pstBlk->enMsgType);
    // Traced with the block as the host left it, so end points filled in during the call appear in
    // the record.
    if (!bTraceBefore) HttpCoreTrcMsg(pstCtx, pstCb, 2, pstBlk, pstHttpMsg, ulTraceWord);
    if (ulHostRet != 0) {
        // A block the connection manager refused comes back as no event: end it as a send failure.
        HTTP_LOG(2, "[HTTP] HTTP_CORE_SEND_MSG_REQ return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulHostRet);
        *piRelcomReason = HTTP_RELCOM_SEND_FAIL;
        return HTTP_ERR(HTTP_KIND_FAILED);
    }
    return 0;
}

// Everything is allocated from the response message's pool, so the copy lives as long as the
// message and nothing is freed on failure. Both failures choose the decode failure event for the
// caller.
uint32_t HttpCoreAllocCopyRemAddr(const HttpCoreCmMsg *pstBlk, HttpMsg *pstRspMsg, uint32_t *piEvent) {
    auto *pstEp = static_cast<HttpEndPointAddr *>(HttpMemCpAlloc(pstRspMsg->pstMemCp, sizeof(HttpEndPointAddr)));
    if (pstEp == nullptr) {
        HTTP_LOG(1, "[HTTP] HTTP_BUFALLOC failed FUNC: %s");
        *piEvent = HTTP_CORE_EVT_DECODE_FAIL;
        return HTTP_ERR(kCoreKindCbMem);
    }
    const HttpCoreTptLinkInfo &l = pstBlk->stTptLinkInfo;
    // A view over the block's own address list, used only as the source of the copy.
    const HttpEndPointAddr stRem{l.iRemPort, l.ulRemIpAddrNum, l.pstRemIpAddrList};
    const uint32_t ulRet = HttpDsmCopyEndPointAddr(&stRem, pstRspMsg->pstMemCp, pstEp);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpDsmCopyEndPointAddr return failed FUNC: %s, ExtInfo: ulResult = 0X%X", ulRet);
        *piEvent = HTTP_CORE_EVT_DECODE_FAIL;
        return ulRet;
    }
    // Linked in only after the copy succeeded, so the message never shows a half-filled address.
    pstRspMsg->pstRemoteAddr = pstEp;
    return 0;
}

// The three response types go to the client side and the three request types to the server side.
// *pulCoreCbId names the transaction for responses and request body blocks; for a request head its
// value on entry isn't used as an index.
uint32_t HttpApiCoreLiRecvMsgInd(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId, uint32_t ulTimeStamp,
                                 HttpCoreCmMsg *pstBlk, uint32_t *pulCoreCbId, HttpCoreAuxData *pInfo) {
    HTTP_TRACE();
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCoreCtxId);
    if (pstCtx == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid ctx Id. FUNC: %s, ExtInfo: ulCoreCtxId=%lu, HTTP_CORE_MAX_CTX=%lu",
                 static_cast<unsigned long>(ulCoreCtxId),
                 static_cast<unsigned long>(g_httpStackCoreInfo.HTTP_CORE_MAX_CTX));
        return HTTP_ERR(kCoreKindCtx);
    }
    if (ulCmCtxId == HTTP_INVALID_ID || ulCmCbId == HTTP_INVALID_ID || pstBlk == nullptr || pulCoreCbId == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulCmCtxId = %lu, ulCmCbId = %lu, ulCoreCtxId = %lu, "
                 "pulCoreCbId = %p, ulTimeStamp = %lu, pstHttpMsg = %p",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(ulCmCbId),
                 static_cast<unsigned long>(ulCoreCtxId), static_cast<void *>(pulCoreCbId),
                 static_cast<unsigned long>(ulTimeStamp), static_cast<void *>(pstBlk));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    if (pstCtx->bIsUsed != 1) {
        HTTP_LOG(2, "[HTTP] Invalid Context FUNC: %s, ExtInfo: pstThisCoreCtx->bIsUsed = %d, ulCoreCtxId = %lu",
                 static_cast<int>(pstCtx->bIsUsed), static_cast<unsigned long>(ulCoreCtxId));
        return HTTP_ERR(kCoreKindCtx);
    }
    CountReceived(pstCtx, pstBlk->enMsgType);
    // Cleared for every accepted up-call, so after the return a set bit can only come from the
    // error response path.
    if (pInfo != nullptr) pInfo->ulFlags &= ~1u;
    uint32_t ulRet = 0;
    switch (pstBlk->enMsgType) {
        case HTTP_MSG_TYPE_RSP_FIRST:
        case HTTP_MSG_TYPE_RSP_1XX:
        case HTTP_MSG_TYPE_RSP_CONT:
            ulRet = RecvClientBlock(pstCtx, ulCmCtxId, ulCmCbId, ulTimeStamp, pstBlk, *pulCoreCbId, pInfo);
            break;
        case HTTP_MSG_TYPE_REQ_FIRST:
        case HTTP_MSG_TYPE_REQ_HEAD:
        case HTTP_MSG_TYPE_REQ_CONT:
            ulRet = RecvServerBlock(pstCtx, ulCmCtxId, ulCmCbId, ulTimeStamp, pstBlk, pulCoreCbId, pInfo);
            break;
        default:
            // An unknown type belongs to neither side, so it is traced with the all-ones word and
            // without a transaction before being refused.
            HttpCoreTrcMsg(pstCtx, nullptr, 1, pstBlk, nullptr, HTTP_INVALID_ID);
            HTTP_LOG(2, "[HTTP] Invalid msg type FUNC: %s, ExtInfo:iMsgType=%d.", static_cast<int>(pstBlk->enMsgType));
            ulRet = HTTP_ERR(kCoreKindInvalidMsg);
            break;
    }
    if (ulRet != 0) ReportRecvFailure(pstBlk->enMsgType);
    return ulRet;
}

uint32_t HttpApiCoreLiEventInd(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                               uint32_t ulTimeStamp, uint32_t iEvent, const HttpCoreAuxData *pInfo) {
    HTTP_TRACE();
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCoreCtxId);
    if (pstCtx == nullptr) return CtxIdRefused(ulCoreCtxId, __func__);
    // Events 1 to 16 are accepted, which keeps the lookup inside the 17-entry table; 0 is refused
    // although the table has a slot for it.
    if (ulCmCtxId == HTTP_INVALID_ID || ulCmCbId == HTTP_INVALID_ID || iEvent < 1 || iEvent > 16) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulCmCtxId = %lu, ulCmCbId = %lu, ulCoreCtxId = %lu "
                 "ulCoreCbId = %lu, ulTimeStamp = %lu, iEvent = %d ",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(ulCmCbId),
                 static_cast<unsigned long>(ulCoreCtxId), static_cast<unsigned long>(ulCoreCbId),
                 static_cast<unsigned long>(ulTimeStamp), static_cast<int>(iEvent));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    HttpCoreCb *pstCb = nullptr;
    uint32_t ulRet = LockNamedCb(pstCtx, ulCoreCbId, ulTimeStamp, pInfo, kEventTexts, __func__, &pstCb);
    if (ulRet != 0) return ulRet;
    // Event 5 becomes a send failure and events 2, 3 and 15 a disconnect. Event 4 maps to 0: the
    // call succeeds and the state machine isn't run, though LockNamedCb has already taken the ref
    // string.
    const uint32_t iCoreEvent = g_apfHttpGetCoreEvent[iEvent];
    if (iCoreEvent != 0) {
        ulRet = HttpCoreFsmEntry(pstCtx, pstCb, iCoreEvent, nullptr);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreFsmEntry return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
    }
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

// Expects a context id that has already been resolved, as HttpApiCoreLiInfAck does before calling
// it. Body data held back until the link was ready is sent from here.
uint32_t HttpApiCoreLiInfAckInner(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                                  uint32_t ulTimeStamp, const HttpCoreAuxData *pInfo) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulCoreCtxId);
    if (ulCmCtxId == HTTP_INVALID_ID) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulCmCtxId = %lu, ulCmCbId = %lu, ulCoreCtxId = %lu "
                 "ulCoreCbId = %lu, ulTimeStamp = %lu ",
                 static_cast<unsigned long>(ulCmCtxId), static_cast<unsigned long>(ulCmCbId),
                 static_cast<unsigned long>(ulCoreCtxId), static_cast<unsigned long>(ulCoreCbId),
                 static_cast<unsigned long>(ulTimeStamp));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    HttpCoreCb *pstCb = nullptr;
    uint32_t ulRet = LockNamedCb(pstCtx, ulCoreCbId, ulTimeStamp, pInfo, kAckTexts, __func__, &pstCb);
    if (ulRet != 0) return ulRet;
    // Stored before anything is sent, because the sends below address the link through these ids.
    pstCb->ulHttpCmCtxId = ulCmCtxId;
    pstCb->ulHttpCmCbId = ulCmCbId;
    ulRet = HttpCoreSendRemainBody(pstCtx, pstCb);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreSendRemainBody failed FUNC: %s  ExtInfo: ulResult= 0x%X ", ulRet);
    } else if (pstCb->bIsUsed == 1) {
        // Cached blocks follow the remainder of the earlier body, which keeps the bytes in order.
        // The use flag is tested again first, since sending the remainder may have ended the
        // transaction.
        ulRet = HttpCoreSendCachedBody(pstCtx, pstCb);
        if (ulRet != 0) HTTP_LOG(2, "[HTTP] HttpCoreSendRemainBody failed FUNC: %s ExtInfo: ulResult= 0x%X ", ulRet);
    }
    // A transaction that ended while the host was being called is no failure of the
    // acknowledgement, so the host gets 0.
    if (HttpCoreSendLeftTxn(ulRet)) ulRet = 0;
    HttpCoreCbUnlock(pstCb);
    return ulRet;
}

uint32_t HttpApiCoreLiInfAck(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                             uint32_t ulTimeStamp, const HttpCoreAuxData *pInfo) {
    HTTP_TRACE();
    if (HttpCoreCtxOf(ulCoreCtxId) == nullptr) return CtxIdRefused(ulCoreCtxId, __func__);
    // The id is validated before entering, and there is a single path from here to the matching
    // leave, so the two calls stay paired whatever the inner function returns.
    HttpCoreCtxEnter(ulCoreCtxId);
    const uint32_t ulRet = HttpApiCoreLiInfAckInner(ulCmCtxId, ulCmCbId, ulCoreCtxId, ulCoreCbId, ulTimeStamp, pInfo);
    HttpCoreCtxLeave(ulCoreCtxId);
    return ulRet;
}

}  // extern "C"
