// The core's maintenance dispatch: help, statistics, a transaction with its messages, timer
// lengths and the last error. Dumps hold the lock of what they read; wire texts that may carry
// queries, user info, credentials or bodies are shown by their lengths only.
#include <cstdint>
#include <cstring>

#include "core_internal.h"
#include "maint_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(62, HTTP_LOGMOD_MAINT)

namespace {

// Bounds the command in the dispatcher and fixes the size of the table, which covers commands 0 to
// 17.
constexpr uint32_t kCoreDebugCtlNum = 18;

#define DUMP HTTP_MAINT_DUMP

// A missing string counts as length 0, so a test for Len above 0 rules out null and empty strings
// at once.
inline unsigned long Len(HttpRefStrHdl h) { return static_cast<unsigned long>(h == nullptr ? 0 : h->ulLength); }

// The URI text from its path on: no scheme, no authority (user info), and the query by length.
void PrintUriText(const uint8_t *pucText, uint32_t ulLen) {
    uint32_t ulStart = 0;
    // Written as i + 2 < ulLen because ulLen - 2 would wrap to a huge number for texts shorter
    // than two bytes.
    for (uint32_t i = 0; i + 2 < ulLen; ++i) {
        if (pucText[i] == ':' && pucText[i + 1] == '/' && pucText[i + 2] == '/') {
            // Steps over the three bytes of "://" and then over the authority. If neither a slash
            // nor a question mark follows, the start reaches the end and the path is empty.
            ulStart = i + 3;
            while (ulStart < ulLen && pucText[ulStart] != '/' && pucText[ulStart] != '?') ++ulStart;
            break;
        }
        if (pucText[i] == '/' || pucText[i] == '?') break;
    }
    // The search starts behind the authority, so ulQuery is never below ulStart and the
    // subtraction for the path length cannot wrap.
    uint32_t ulQuery = ulStart;
    while (ulQuery < ulLen && pucText[ulQuery] != '?') ++ulQuery;
    zor::LogText<256> path(pucText + ulStart, ulQuery - ulStart);
    if (ulQuery < ulLen)
        DUMP("Http Uri : %s?<%lu bytes>.\r\n", path.c_str(), static_cast<unsigned long>(ulLen - ulQuery - 1));
    else
        DUMP("Http Uri : %s.\r\n", path.c_str());
}

// enHostType decides which member of uHostContent is read. A type other than these three prints
// just its number.
void HttpDbgPrintHostPort(const HttpHostPort *p) {
    DUMP("HostPort: enHostType: %d ", static_cast<int>(p->enHostType));
    const uint8_t *a = p->uHostContent.aucIpAddr;
    if (p->enHostType == HTTP_HOST_TYPE_REG_NAME) {
        const HttpSmString *s = p->uHostContent.pstrRegName;
        // The name is printed as a head and a last character, so it must have at least one byte;
        // an empty name is skipped.
        if (s != nullptr && s->ulLength > 0) {
            zor::LogTextSplit<256> t(s);
            DUMP("DOMAIN: %s%c ", t.head(), t.last());
        }
    } else if (p->enHostType == HTTP_HOST_TYPE_IPV4) {
        DUMP("IPv4: %d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    } else if (p->enHostType == HTTP_HOST_TYPE_IPV6) {
        // Prints the sixteen address bytes one by one in decimal, not the usual eight groups in
        // hex.
        DUMP("IPv6: %d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d, ScopeId: %d", a[0], a[1], a[2], a[3],
             a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15],
             static_cast<int>(p->ulScopeId));
    }
}

// Shows a URI that exists only in its parsed form. Parts that are null are skipped, and user info
// and query appear as byte counts, in line with what PrintUriText leaves out.
void HttpDbgPrintURI(const HttpUri *u) {
    DUMP("enScheme: %d, enUriType=%d.\r\n", static_cast<int>(u->enScheme), static_cast<int>(u->enUriType));
    if (u->pstUserInfo != nullptr)
        DUMP("UserInfo: <%lu bytes>.\r\n", static_cast<unsigned long>(u->pstUserInfo->ulLength));
    if (u->pstHostPort != nullptr) HttpDbgPrintHostPort(u->pstHostPort);
    if (u->pstPath != nullptr && u->pstPath->ulLength > 0) {
        zor::LogTextSplit<256> t(u->pstPath);
        DUMP("Path: %s%c.\r\n", t.head(), t.last());
    }
    if (u->pstQuery != nullptr && u->pstQuery->ulLength > 0)
        DUMP("Query: <%lu bytes>.\r\n", static_cast<unsigned long>(u->pstQuery->ulLength));
}

// The URI: its text when it has one, else the record.
void PrintUri(const HttpSmString *pstText, const HttpUri *pstUri) {
    // The text wins over the record when both exist. With neither, nothing is printed.
    if (pstText != nullptr && pstText->pucData != nullptr && pstText->ulLength > 0)
        PrintUriText(pstText->pucData, pstText->ulLength);
    else if (pstUri != nullptr)
        HttpDbgPrintURI(pstUri);
}

// Used for requests and responses alike, with the lock held by the caller.
void HttpDbgPrintHttpMsg(const HttpMsg *m) {
    DUMP("pstMemCp: %p,bRequest:%d.\r\n", static_cast<void *>(m->pstMemCp), static_cast<int>(m->bRequest));
    DUMP("bIs100Continue:%d, iRefCnt:%d.\r\n", static_cast<int>(m->bIs100Continue), static_cast<int>(m->iRefCnt));
    // A decoded request not yet checked by the core has its URI only in the start line.
    const HttpUri *pstUri = m->pstRequestURI;
    // Only for requests, since the start line of a response holds no request URI. The address
    // points into the message, so it is valid only as long as the message is.
    if (pstUri == nullptr && m->bRequest == 1) pstUri = &m->unStartLine.stRequestLine.stRequestURI;
    PrintUri(m->pstHttpUri, pstUri);
    // A body is reported by its size and left out entirely when missing or empty.
    if (Len(m->hdlBody) > 0) DUMP("pstHttpMsg->hdlBody:<%lu bytes>.\r\n", Len(m->hdlBody));
}

// Holds: the transaction's mutex.
void HttpCoreDbgCtlShowCbInfoPart1(const HttpCoreCb *b) {
    DUMP("pMemCp : %p.\r\n", static_cast<void *>(b->pMemCp));
    DUMP("stMethod : %d.\r\n", static_cast<int>(b->stMethod.enMethodType));
    DUMP("HttpVersion : %d.%d.\r\n", b->stHttpVersion.ucMajor, b->stHttpVersion.ucMinor);
    // The text record is embedded in the transaction, so its address is never null. The data
    // pointer and length inside it decide whether PrintUri falls back to pstReqUri.
    PrintUri(&b->stUriStr, b->pstReqUri);
    DUMP("ulHttpCmCtxId : %d, ulHttpCmCbId: %d.\r\n", static_cast<int>(b->ulHttpCmCtxId),
         static_cast<int>(b->ulHttpCmCbId));
    DUMP("ulHttpUsrCtxId : %d, ulHttpUsrCbId: %d, stAuxData: %p.\r\n", static_cast<int>(b->ulHttpUsrCtxId),
         static_cast<int>(b->ulHttpUsrCbId), static_cast<void *>(b->stAuxData.hdlAuxData));
    DUMP("ulTimeStamp : %d, bIsPerstLink: %d, bIs100Continue: %d.\r\n", static_cast<int>(b->ulTimeStamp),
         b->bIsPerstLink, b->bIs100Continue);
    DUMP("bIsNeedUpdateCache : %d, bIsPreFetchReq: %d.\r\n", b->bIsNeedUpdateCache, b->bIsPreFetchReq);
}

// Holds: the transaction's mutex.
void HttpCoreDbgCtlShowCbInfoPart2(const HttpCoreCb *b) {
    DUMP("bIsStartTimer : %d, bIsHeaderIndicated : %d, enCoreCbState: %d.\r\n", b->bIsStartTimer,
         b->bIsHeaderIndicated, static_cast<int>(b->enCoreCbState));
    DUMP("bIsReqMsgFinished : %d, bIsRspMsgFinished: %d.\r\n", b->bIsReqMsgFinished, b->bIsRspMsgFinished);
    DUMP("bIsChunkInd : %d, bIsChunkReq: %d, bIsLastChunk:%d\r\n", b->bIsChunkInd, b->bIsChunkReq, b->bIsLastChunk);
    DUMP("bIsReqMsgFinished : %d, bIsRspMsgFinished: %d\r\n", b->bIsReqMsgFinished, b->bIsRspMsgFinished);
    DUMP("bIsStartTimer : %d,\r\n", b->bIsStartTimer);
    DUMP("bIsHeaderIndicated : %d, bIsUserDivide : %d,\r\n", b->bIsHeaderIndicated, b->bIsUserDivide);
    DUMP("enErrReason : %d\r\n", static_cast<int>(b->enErrReason));
    // Both lines carry the same label: the first gives the size of the indicated body, the second
    // that of hdlRemainBody. Either is left out when its body is empty.
    if (Len(b->stBodyDataInd.hdlBody) > 0) DUMP(" stBodyDataInd : <%lu bytes>.\r\n", Len(b->stBodyDataInd.hdlBody));
    if (Len(b->hdlRemainBody) > 0) DUMP(" stBodyDataInd : <%lu bytes>.\r\n", Len(b->hdlRemainBody));
}

// Request first, then response; a transaction that has only one of them prints just that one. The
// messages hang off the transaction, so its mutex must still be held.
void HttpCoreDbgPrintReqRspMsg(const HttpCoreCb *b) {
    if (b->pstReqMsg != nullptr) HttpDbgPrintHttpMsg(b->pstReqMsg);
    if (b->pstRspMsg != nullptr) HttpDbgPrintHttpMsg(b->pstRspMsg);
}

// The context named by content[1] for commands 13..16, or null after the notice.
HttpCoreCtx *CheckedCtx(const uint8_t *c) {
    // The lookup returns null for an id it cannot serve, which is reported as too large. bIsUsed
    // may be read only after that test.
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(c[1]);
    const unsigned long ulMax = g_httpStackCoreInfo.HTTP_CORE_MAX_CTX;
    if (pstCtx == nullptr) {
        DUMP("[HTTP] Core Ctx ID too large. Func: %s, ExtraInfo: pucContent[0]=%d, CtxId[1]=%d, MaxCtxId=%lu.",
             "HttpCoreDebugControl", c[0], c[1], ulMax);
        return nullptr;
    }
    if (pstCtx->bIsUsed != 1) {
        DUMP("[HTTP] Core Ctx ID is not used. Func: %s, ExtraInfo: pucContent[0]=%d, CtxId[1]=%d, MaxCtxId=%lu.",
             "HttpCoreDebugControl", c[0], c[1], ulMax);
        return nullptr;
    }
    return pstCtx;
}

extern "C" {

void HttpCoreDbgCtlShowHelp(uint8_t, const uint8_t *) {
    DUMP("\r\n----------- HTTP CORE Module maintanance Control Help -----------\r\nFormat:\r\n\tucCommand: Help infomation.\r\n\tpucContent: [0]: Core(1) or CM(2) Module.\r\n\t            [1]: CtxId.\r\n\t            [2]: (HTTP_UINT8)(CbId >> 16).\r\n\t            [3]: (HTTP_UINT8)(CbId >> 8).\r\n\t            [4]: (HTTP_UINT8)(CbId).\r\n\tIf you want to get more detail help please fill F1(Core) or F2(Cm) in pucContent[0].\r\n");
    DUMP("HTTP_DEBUG_COMMAND_HELP: Show maintanance control help info.\r\n");
}

// Stands at the unassigned places of the table, so the dispatcher needs no null test before it
// calls.
void HttpCoreDbgCtlDefault(uint8_t ucCommand, const uint8_t *c) {
    HTTP_DBG_PRINT(2, "[HTTP] Invalid command input. FUNC: %s, ExtInfo: ucCommand=%d, pucContent[0]=%d.",
                   static_cast<int>(ucCommand), c[0]);
}

void HttpCoreDbgCtlShowStat(uint8_t, const uint8_t *c) {
    HttpCoreCtx *x = CheckedCtx(c);
    if (x == nullptr) return;
    // The counters are atomic, so each is read whole without the statistics mutex. Relaxed order
    // does not tie them together: the six values need not belong to the same instant.
    auto v = [x](uint32_t i) { return static_cast<int>(x->aulStat[i].load(std::memory_order_relaxed)); };
    DUMP("Stat Info: ulSendReqMsgCount=%d, ulRecvRspMsgCount=%d, ulRecvReqMsgCount=%d, ulSendRspMsgCount=%d, ulDNSCount=%d, ulCacheCount=%d.",
         v(kStatSendReqMsg), v(kStatRecvRspMsg), v(kStatRecvReqMsg), v(kStatSendRspMsg), v(kStatDNS), v(kStatCache));
}

void HttpCoreDbgCtlClrStat(uint8_t, const uint8_t *c) {
    HttpCoreCtx *x = CheckedCtx(c);
    if (x == nullptr) return;
    // One variable serves the lock call and the log entry, so both report the same location.
    const uint32_t ulLoc = HTTP_LOCK_LOC();
    const uint32_t ulLock = HttpCoreMutexLock(ulLoc, x->hStatMutex);
    if (ulLock != 0)
        HTTP_LOG(1, "[HTTP] Stat Lock failure. FUNC:%s ExtInfo: ulHttpContextId=%lu, ulLocationID = %lu, ulRetVal =%lu",
                 static_cast<unsigned long>(c[1]), static_cast<unsigned long>(ulLoc), static_cast<unsigned long>(ulLock));
    // Clears the counters by name, the same six that the show command prints. They are atomic, so
    // a reader that takes no lock sees either the old value or zero.
    for (uint32_t i : {kStatSendReqMsg, kStatRecvRspMsg, kStatRecvReqMsg, kStatSendRspMsg, kStatDNS, kStatCache})
        x->aulStat[i].store(0, std::memory_order_relaxed);
    // The zeros are constants and not read back, as another thread may have counted again by now.
    // The values before the clear are not printed, unlike in the connection manager's clear
    // command.
    DUMP("Stat is clear: ulSendReqMsgCount=%d, ulRecvRspMsgCount=%d, ulRecvReqMsgCount=%d, ulSendRspMsgCount=%d, ulDNSCount=%d, ulCacheCount=%d.",
         0, 0, 0, 0, 0, 0);
    // Releases the mutex only if it was obtained above.
    if (ulLock == 0) HttpCoreMutexUnlock(HTTP_LOCK_LOC(), x->hStatMutex);
}

void HttpCoreDbgCtlShowCbInfo(uint8_t, const uint8_t *c) {
    HttpCoreCtx *x = CheckedCtx(c);
    if (x == nullptr) return;
    // Three bytes, high one first: 0x00, 0x01, 0x02 become 258. The largest id that can be asked
    // for is 0xFFFFFF.
    const uint32_t ulCbId = (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[3]) << 8) | c[4];
    DUMP("HTTP Core CB info ulCtxId = %d, ulCbId = %d.\r\n", c[1], static_cast<int>(ulCbId));
    // The id is the array index, so it must be below the number of blocks before the slot address
    // is formed.
    if (ulCbId >= x->ulMaxCoreCbNum) {
        DUMP("HTTP Core id is invalid.\r\n");
        return;
    }
    HttpCoreCb *b = &x->pHttpCoreCbArray[ulCbId];
    // The context is entered before the mutex of the transaction is taken and left after it is
    // released; the calls at the end keep that reverse order.
    HttpCoreCtxEnter(c[1]);
    const uint32_t ulLock = HttpCoreMutexLock(HTTP_LOCK_LOC(), b->hCbMutex);
    // The used mark is tested under the mutex and the dump runs under the same hold, so a
    // transaction cannot end between the two at the hands of another holder. A failed lock gets
    // the same notice as an unused block.
    if (ulLock != 0 || b->bIsUsed != 1) {
        DUMP("HTTP Core CB is not used.\r\n");
    } else {
        HttpCoreDbgCtlShowCbInfoPart1(b);
        HttpCoreDbgCtlShowCbInfoPart2(b);
        HttpCoreDbgPrintReqRspMsg(b);
    }
    // Both branches meet here instead of returning early, so the unlock and the leave call are not
    // missed.
    if (ulLock == 0) HttpCoreMutexUnlock(HTTP_LOCK_LOC(), b->hCbMutex);
    HttpCoreCtxLeave(c[1]);
}

void HttpCoreDbgCtlShowTimerInfo(uint8_t, const uint8_t *c) {
    HttpCoreCtx *x = CheckedCtx(c);
    if (x == nullptr) return;
    // Gives the lengths set for the context, each fetched through Get; nothing here tells whether
    // a timer is running.
    DUMP("Core Module timer info: ulTimerWait100=%lu, ulTimerWaitRsp=%lu, ulTimerDNS=%lu.\r\n",
         static_cast<unsigned long>(x->ulTimerWait100.Get()), static_cast<unsigned long>(x->ulTimerWaitRsp.Get()),
         static_cast<unsigned long>(x->ulTimerDNS.Get()));
}

void HttpCoreDbgCtlShowLastErr(uint8_t, const uint8_t *) {
    // One record for the whole core, not one per context, so content[1] is not looked at.
    const HttpCoreLastErr &e = g_httpStackCoreInfo.stLastErr;
    DUMP("Core Module Last Error info: ulRetValue=%d, ulFileID=%d, ulLine=%d, ulCBID=%d \r\n",
         static_cast<int>(e.ulRetValue), static_cast<int>(e.ulFileID), static_cast<int>(e.ulLine),
         static_cast<int>(e.ulCBID));
    // The function name is a pointer and may be unset; passing null to %s would be undefined.
    if (e.pucFunc != nullptr) DUMP("Core Module Last Error info: Func=%s.\r\n", e.pucFunc);
    // strnlen stops at the size of the array, so a text that fills it without a closing NUL is not
    // read past its end.
    zor::LogText<sizeof(e.ucErrInfo)> info(reinterpret_cast<const uint8_t *>(e.ucErrInfo),
                                           static_cast<uint32_t>(strnlen(e.ucErrInfo, sizeof(e.ucErrInfo))));
    DUMP("ucErrInfo: %s.\r\n", info.c_str());
}

}  // extern "C"

using HttpCoreDbgCtlFunc = void (*)(uint8_t, const uint8_t *);
// Indexed by command number, so the order is part of the console interface: 13 and 14 are
// statistics, 15 a transaction, 16 timers and 17 the last error.
constexpr HttpCoreDbgCtlFunc g_apfHttpCoreDebugCtl[] = {
    HttpCoreDbgCtlShowHelp, HttpCoreDbgCtlDefault, HttpCoreDbgCtlDefault, HttpCoreDbgCtlDefault,
    HttpCoreDbgCtlDefault,  HttpCoreDbgCtlDefault, HttpCoreDbgCtlDefault, HttpCoreDbgCtlDefault,
    HttpCoreDbgCtlDefault,  HttpCoreDbgCtlDefault, HttpCoreDbgCtlDefault, HttpCoreDbgCtlDefault,
    HttpCoreDbgCtlDefault,  HttpCoreDbgCtlShowStat, HttpCoreDbgCtlClrStat, HttpCoreDbgCtlShowCbInfo,
    HttpCoreDbgCtlShowTimerInfo, HttpCoreDbgCtlShowLastErr,
};
// A command added to the table without raising the count, or the reverse, fails here at build
// time.
static_assert(sizeof(g_apfHttpCoreDebugCtl) / sizeof(g_apfHttpCoreDebugCtl[0]) == kCoreDebugCtlNum);

}  // namespace

// The handlers rely on these tests: content is not null and its first byte names the core. The
// length is not known here, so the caller must supply the bytes that the command reads, up to
// content[4] for command 15.
void HttpCoreDebugControl(uint8_t ucCommand, const uint8_t *pucContent) {
    if (pucContent == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Input null ptr. Func: %s, ExtraInfo: ucCommand=%d, pucContent=0x0",
                       static_cast<int>(ucCommand));
        return;
    }
    if (pucContent[0] != 1) {
        HTTP_DBG_PRINT(2, "[HTTP] Not Core Module parameter. Func: %s, ExtraInfo: ucCommand=%d, pucContent[0]=%d.",
                       static_cast<int>(ucCommand), pucContent[0]);
        return;
    }
    // Guards the table access against bytes from 18 to 255, which are dropped without a notice.
    if (ucCommand >= kCoreDebugCtlNum) return;
    g_apfHttpCoreDebugCtl[ucCommand](ucCommand, pucContent);
}
