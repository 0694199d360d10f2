// The connection manager's maintenance dispatch: help, statistics, a link, message or group
// control block, timer lengths and the last error. A link dump holds the link's mutex, message
// and group dumps the context mutex (the enter hook in hook mode), so nothing freed meanwhile
// is read.
#include <cstdint>

#include "cm_internal.h"
#include "maint_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(63, HTTP_LOGMOD_MAINT)

namespace {

// Number of commands, 0 to 17. It is both the bound that the dispatcher tests and the size that
// the table is asserted to have.
constexpr uint32_t kCmDebugCtlNum = 18;
// The context notices print this name as their Func value, so they name the dispatcher rather than
// the helper that found the problem.
constexpr const char *kDispatch = "HttpCmDebugControl";

#define DUMP HTTP_MAINT_DUMP

// The formats use %lu, and a variadic call does not convert its arguments. Where unsigned long has
// 64 bits, a plain uint32_t would not match the format.
inline unsigned long UL(uint32_t v) { return static_cast<unsigned long>(v); }
// Reduces a masked bit to 0 or 1 for printing: flags 0x6 with bit 0x4 give 1, not 4.
inline unsigned Flag(uint32_t ulFlags, uint32_t ulBit) { return (ulFlags & ulBit) != 0 ? 1u : 0u; }

// The context named by content[1]; the two notices differ by command in the case of one word.
HttpCmCtx *CheckedCtx(uint8_t ucCommand, const uint8_t *c) {
    // The wording depends on the command. Command 13 prints "Cm" for a too large id but "CM" for
    // an unused one, 15 prints "CM" in both, and 14 and 16 print "Cm" in both.
    const bool bUpperLarge = (ucCommand == 15);
    const bool bUpperUnused = (ucCommand == 13 || ucCommand == 15);
    const unsigned long ulMax = UL(HTTP_CM_MAX_CTX);
    // The range is tested before the lookup, as content[1] can be any byte up to 255. A context
    // array that does not exist yet gets the same notice as an id out of range.
    if (c[1] >= HTTP_CM_MAX_CTX || g_httpStackCmInfo.pstCmCtx == nullptr) {
        if (bUpperLarge)
            DUMP("[HTTP] CM Ctx ID too large. Func: %s, ExtraInfo: pucContent[0]=%d, CtxId[1]=%d, MaxCtxId=%lu.",
                 kDispatch, c[0], c[1], ulMax);
        else
            DUMP("[HTTP] Cm Ctx ID too large. Func: %s, ExtraInfo: pucContent[0]=%d, CtxId[1]=%d, MaxCtxId=%lu.",
                 kDispatch, c[0], c[1], ulMax);
        return nullptr;
    }
    // A context within range may still be unused. Callers get null for both cases, after a notice
    // has been printed, and simply return.
    HttpCmCtx *x = HttpCmUsedCtx(c[1]);
    if (x == nullptr) {
        if (bUpperUnused)
            DUMP("[HTTP] CM Ctx ID is not used. Func: %s, ExtraInfo: pucContent[0]=%d, CtxId[1]=%d, MaxCtxId=%lu.",
                 kDispatch, c[0], c[1], ulMax);
        else
            DUMP("[HTTP] Cm Ctx ID is not used. Func: %s, ExtraInfo: pucContent[0]=%d, CtxId[1]=%d, MaxCtxId=%lu.",
                 kDispatch, c[0], c[1], ulMax);
    }
    return x;
}

// Shared by the show and the clear command, so clearing reports the counters in the same form just
// before they go to zero.
void PrintStat(const HttpCmCtx *x) {
    DUMP("Stat Info: ulMsgSndCnt=%lu, ulMsgRcvCnt=%lu, ulLinkRecvCnt=%lu, ulLinkCreateCnt=%lu, ulLinkDeleteCnt=%lu, ",
         UL(x->ulMsgSndCnt), UL(x->ulMsgRcvCnt), UL(x->ulLinkRecvCnt), UL(x->ulLinkCreateCnt), UL(x->ulLinkDeleteCnt));
}

// Takes the lock of a block (its mutex, or the enter hook in hook mode); false when it failed.
class DumpLock {
public:
    // The context is entered first and the mutex taken second; the destructor undoes both in
    // reverse. The lock sits in the body, not in the initializer list, because it must follow the
    // enter call.
    DumpLock(uint32_t ulCtxId, void *pvMutex) : m_ulCtxId(ulCtxId), m_pvMutex(pvMutex) {
        HttpCmCtxEnter(ulCtxId);
        m_bOk = HttpCmMutexLock(HTTP_LOCK_LOC(), pvMutex) == 0;
    }
    ~DumpLock() {
        // A mutex that was not obtained must not be unlocked, but the context was entered in
        // either case and so is left in either case.
        if (m_bOk) HttpCmMutexUnlock(HTTP_LOCK_LOC(), m_pvMutex);
        HttpCmCtxLeave(m_ulCtxId);
    }
    // A copy would unlock the same mutex and leave the same context a second time when it is
    // destroyed.
    DumpLock(const DumpLock &) = delete;
    DumpLock &operator=(const DumpLock &) = delete;
    bool Ok() const { return m_bOk; }

private:
    uint32_t m_ulCtxId;
    // Borrowed from the block or context, which must outlive the lock object.
    void *m_pvMutex;
    bool m_bOk = false;
};

}  // namespace

extern "C" {

// The index part of the id selects the slot, and the complete id must then equal the one stored
// there. An id that leads to a valid slot but differs in its other bits is therefore refused,
// which keeps an outdated id from showing another link.
void HttpCmDbgCtlShowCmCbInfo(HttpCmCtx *pstCmCtx, uint32_t ulCmCbId) {
    const uint32_t ulIdx = HTTP_CM_CB_ID_INDEX(ulCmCbId);
    // Must come before the slot address is formed, since the index comes from console input.
    if (ulIdx >= pstCmCtx->ulMaxCmCbNum) {
        // The format starts with %s for the function name, yet no argument here matches it: the
        // macro supplies the name. DUMP calls differ, they pass a value for every conversion.
        HTTP_DBG_PRINT(2, "[HTTP] Invalid ulCmCbId. Func: %s, ExtraInfo: ulCmCbId=%lu, MaxCmCbNum=%lu.", UL(ulCmCbId),
                       UL(pstCmCtx->ulMaxCmCbNum));
        return;
    }
    HttpCmCb *b = &pstCmCtx->pstCmCbArray[ulIdx];
    // Taken before bIsUsed is looked at and held until the function returns, so the link cannot be
    // released by a holder of this mutex between the test and the last print.
    DumpLock lock(pstCmCtx->ulHttpCmCtxId, b->pCmCbMutex);
    if (!lock.Ok() || b->bIsUsed != 1 || b->ulHttpCmCbId != ulCmCbId) {
        HTTP_DBG_PRINT(2, "[HTTP] ulCmCbId is not used. Func: %s, ExtraInfo: ulCmCbId=0x%X should be 0x%X.",
                       static_cast<unsigned>(ulCmCbId), static_cast<unsigned>(b->ulHttpCmCbId));
        return;
    }
    // The arguments follow the text strictly by position, so a field added to one must be added at
    // the same place in the other. ulPipeCount and ulCacheCount are the lengths of the pipe list
    // and the wait list, and bTptCongFlag and bIsStartTimer are single bits of ulFlags. The id
    // appears in hex as asked for and again in decimal as stored.
    DUMP("ulHttpCmCtxId=%lu, pstCmCtx=%p, ulCmCbId=0x%X, pstCmCb=%p.\r\npstPrev=%p, pstNext=%p, pstPrevTlsCtxNode=%p, pstNextTlsCtxNode = %p, bIsUsed=%lu, ulHttpCmCtxId=%lu,\r\nulHttpCmCbId=%lu, ulUserLinkId=%lu, ulTptLinkId=%lu, enLinkType=%d,\r\nenLinkState=%d, ulRstCount=%lu, ulPipeFlag=%lu, bTptCongFlag=%d,\r\nulCmTimeStamp=%lu, ulTptTimeStamp=%lu, pstGrpCb=%p, \r\nulPipeCount=%lu, ulCacheCount=%lu, bIsStartTimer=%lu.",
         UL(pstCmCtx->ulHttpCmCtxId), static_cast<void *>(pstCmCtx), static_cast<unsigned>(ulCmCbId),
         static_cast<void *>(b), static_cast<void *>(b->stNode.pstPrev), static_cast<void *>(b->stNode.pstNext),
         static_cast<void *>(b->stTlsNode.pstPrev), static_cast<void *>(b->stTlsNode.pstNext), UL(b->bIsUsed),
         UL(b->ulHttpCmCtxId), UL(b->ulHttpCmCbId), UL(b->ulUserLinkId), UL(b->ulTptLinkId),
         static_cast<int>(b->enLinkType), static_cast<int>(b->enLinkState), UL(b->ulRstCount), UL(b->ulPipeFlag),
         static_cast<int>(Flag(b->ulFlags, HTTP_CM_CB_FLAG_TPT_CONG)), UL(b->ulCmTimeStamp), UL(b->ulTptTimeStamp),
         static_cast<void *>(b->pstGrpCb), UL(b->stPipeList.ulCount), UL(b->stWaitList.ulCount),
         UL(Flag(b->ulFlags, HTTP_CM_CB_FLAG_START_TIMER)));
    // Still under the link's mutex. For both end points it gives the port and the number of
    // addresses, not the addresses themselves.
    DUMP("\r\nenProtType=%d, LocPort=%d, RemPort=%d, LocAddrNum=%lu, RemAddrNum=%lu.", static_cast<int>(b->enProtType),
         static_cast<int>(b->stLocEndPoint.iPort), static_cast<int>(b->stRemEndPoint.iPort),
         UL(b->stLocEndPoint.ulIpAddrNum), UL(b->stRemEndPoint.ulIpAddrNum));
}

// A message id is the array index itself. There is no index to extract and no stored id to
// compare, so the range test and bIsUsed decide alone.
void HttpCmDbgCtlShowMsgCbInfo(HttpCmCtx *pstCmCtx, uint32_t ulMsgCbId) {
    if (ulMsgCbId >= pstCmCtx->ulMaxMsgCbNum) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid ulCmCbId. Func: %s, ExtraInfo: ulMsgCbId=%lu, MaxCmMsgNum=%lu.", UL(ulMsgCbId),
                       UL(pstCmCtx->ulMaxMsgCbNum));
        return;
    }
    HttpCmMsgCb *m = &pstCmCtx->pstMsgCbArray[ulMsgCbId];
    // Message blocks are guarded by the mutex of their context, not by one of their own, so other
    // users of that mutex wait while the dump prints.
    DumpLock lock(pstCmCtx->ulHttpCmCtxId, pstCmCtx->pCmCtxMutex);
    if (!lock.Ok() || m->bIsUsed != 1) {
        HTTP_DBG_PRINT(2, "[HTTP] ulMsgCbId is not used. Func: %s, ExtraInfo: ulMsgCbId=%lu.", UL(ulMsgCbId));
        return;
    }
    // In this text the values behind ulCmCbId and pstCmCb are the message id and the message
    // block. The link that the message belongs to stands further on, as ulHttpCmCbId.
    DUMP("ulHttpCmCtxId=%lu, pstCmCtx=%p, ulCmCbId=%lu, pstCmCb=%p.\r\npstPrev=%p, pstNext=%p, bIsUsed=%lu, ulHttpCoreCtxId=%lu,\r\nulHttpCoreCbId=%lu, ulHttpCmCtxId=%lu, ulHttpCmCbId=%lu, \r\nulHttpGrpCbId=%lu, ulHttpMsgCbId=%lu, \r\nulCoreTimeStamp=%lu, enMethodType=%d, iReqMsgType=%d, iRspMsgType=%d,\r\nbIsCanceled=%lu, pstSendBuf=%p, \r\npstRecvBuf=%p, bIsFinished=%lu, bIsStartTimer=%lu, ulListIn =%d, bIsNonPersistent = %d.\r\n",
         UL(pstCmCtx->ulHttpCmCtxId), static_cast<void *>(pstCmCtx), UL(ulMsgCbId), static_cast<void *>(m),
         static_cast<void *>(m->stNode.pstPrev), static_cast<void *>(m->stNode.pstNext), UL(m->bIsUsed),
         UL(m->ulHttpCoreCtxId), UL(m->ulHttpCoreCbId), UL(m->ulHttpCmCtxId), UL(m->ulHttpCmCbId),
         UL(m->ulHttpGrpCbId), UL(m->ulHttpMsgCbId), UL(m->ulCoreTimeStamp), static_cast<int>(m->stMethod.enMethodType),
         static_cast<int>(m->iReqMsgType), static_cast<int>(m->iRspMsgType),
         UL(Flag(m->ulFlags, HTTP_CM_MSG_FLAG_CANCELED)), static_cast<void *>(m->pstSendBuf),
         static_cast<void *>(m->pstRecvBuf), UL(Flag(m->ulFlags, HTTP_CM_MSG_FLAG_RSP_FINISHED)),
         UL(Flag(m->ulFlags, HTTP_CM_MSG_FLAG_START_TIMER)), static_cast<int>(m->ulListIn),
         static_cast<int>(Flag(m->ulFlags, HTTP_CM_MSG_FLAG_NON_PERSISTENT)));
}

// Works like the message dump: the id is the index, and the context mutex covers both the used
// test and the print.
void HttpCmDbgCtlShowGrpCbInfo(HttpCmCtx *pstCmCtx, uint32_t ulGrpCbId) {
    if (ulGrpCbId >= pstCmCtx->ulMaxGrpCbNum) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid ulGrpCbId. Func: %s, ExtraInfo: ulGrpCbId=%lu, MaxCmGrpNum=%lu.", UL(ulGrpCbId),
                       UL(pstCmCtx->ulMaxGrpCbNum));
        return;
    }
    // Only the address of the slot is formed before the lock is taken; its fields are read
    // afterwards.
    HttpCmGrpCb *g = &pstCmCtx->pstGrpCbArray[ulGrpCbId];
    DumpLock lock(pstCmCtx->ulHttpCmCtxId, pstCmCtx->pCmCtxMutex);
    if (!lock.Ok() || g->bIsUsed != 1) {
        HTTP_DBG_PRINT(2, "[HTTP] ulGrpCbId is not used. Func: %s, ExtraInfo: ulGrpCbId=%lu.", UL(ulGrpCbId));
        return;
    }
    // ulCount is the number of messages waiting in the group, taken from its wait list, while
    // ulRefs is a counter of its own.
    DUMP("ulHttpCmCtxId=%lu, pstCmCtx=%p, ulGrpCbId=%lu, pstGrpCb=%p.\r\npstPrev=%p, pstNext=%p, bIsUsed=%lu, ulHttpGrpCbId=%lu, \r\nulRefs=%lu, enProtType=%d, ulCount=%lu.\r\n",
         UL(pstCmCtx->ulHttpCmCtxId), static_cast<void *>(pstCmCtx), UL(ulGrpCbId), static_cast<void *>(g),
         static_cast<void *>(g->stNode.pstPrev), static_cast<void *>(g->stNode.pstNext), UL(g->bIsUsed),
         UL(g->ulHttpGrpCbId), UL(g->ulRefs), static_cast<int>(g->enProtType), UL(g->stWaitMsgCbList.ulCount));
}

}  // extern "C"

namespace {

// Needs no context and looks at neither argument, so help also works while no context is in use.
void HttpCmDbgCtlShowHelp(uint8_t, const uint8_t *) {
    DUMP("\r\n----------- HTTP CM Module maintanance Control Help -----------\r\nFormat:\r\n\tucCommand: Help infomation.\r\n\tpucContent: [0]: Core(1) or CM(2) Module.\r\n\t            [1]: CtxId.\r\n\t            [2]: (HTTP_UINT8)(CbId >> 16).\r\n\t            [3]: (HTTP_UINT8)(CbId >> 8).\r\n\t            [4]: (HTTP_UINT8)(CbId).\r\n\t            [5]: CB Type, CmCb(1), MsgCb(2), GrpCb(3).\r\n\tIf you want to get more detail help, please fill F1(Core) or F2(Cm) in pucContent[0].\r\n");
    DUMP("HTTP_DEBUG_COMMAND_HELP: Show maintanance control help info.\r\n\tpucContent: [0]: 2 or F2\r\n");
}

// Fills the table places 1 to 12, so each command below the bound has a function to call and an
// unassigned one is answered with a notice.
void HttpCmDbgCtlDefault(uint8_t ucCommand, const uint8_t *c) {
    HTTP_DBG_PRINT(2, "[HTTP] Invalid command input. FUNC: %s, ExtInfo: ucCommand=%d, pucContent[0]=%d.",
                   static_cast<int>(ucCommand), c[0]);
}

void HttpCmDbgCtlShowStat(uint8_t ucCommand, const uint8_t *c) {
    HttpCmCtx *x = CheckedCtx(ucCommand, c);
    if (x != nullptr) PrintStat(x);
}

void HttpCmDbgCtlClrStat(uint8_t ucCommand, const uint8_t *c) {
    HttpCmCtx *x = CheckedCtx(ucCommand, c);
    if (x == nullptr) return;
    // Kept in a variable so that the lock call and the log entry name the same location; a second
    // use of the macro would stand on another line.
    const uint32_t ulLoc = HTTP_LOCK_LOC();
    const uint32_t ulLock = HttpCmMutexLock(ulLoc, x->pCmStatMutex);
    if (ulLock != 0)
        HTTP_LOG(1, "[HTTP] Stat Lock failure. FUNC:%s ExtInfo: ulHttpContextId=%lu, ulLocationID = %lu, ulRetVal =%lu",
                 UL(c[1]), UL(ulLoc), UL(ulLock));
    // Printed before the counters are zeroed, so the console shows the final values that the clear
    // discards.
    PrintStat(x);
    x->ulMsgSndCnt = 0;
    x->ulMsgRcvCnt = 0;
    x->ulLinkRecvCnt = 0;
    x->ulLinkCreateCnt = 0;
    x->ulLinkDeleteCnt = 0;
    // Unlocks only what was locked above.
    if (ulLock == 0) HttpCmMutexUnlock(HTTP_LOCK_LOC(), x->pCmStatMutex);
}

void HttpCmDbgCtlShowCbInfo(uint8_t ucCommand, const uint8_t *c) {
    HttpCmCtx *x = CheckedCtx(ucCommand, c);
    if (x == nullptr) return;
    // Joins three bytes with the high one first: 0x01, 0x02, 0x03 become 0x010203, which is 66051.
    // The casts widen each byte before it is shifted.
    const uint32_t ulCbId = (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[3]) << 8) | c[4];
    // The block kind is the sixth byte. The dispatcher gets no length, so the caller of this
    // command must supply all six bytes. The id is not checked here but in the three dump
    // functions, each against its own array size.
    switch (c[5]) {
        case 1: HttpCmDbgCtlShowCmCbInfo(x, ulCbId); break;
        case 2: HttpCmDbgCtlShowMsgCbInfo(x, ulCbId); break;
        case 3: HttpCmDbgCtlShowGrpCbInfo(x, ulCbId); break;
        default:
            HTTP_DBG_PRINT(2, "[HTTP] Invalid CB Type. Func: %s, ExtraInfo: pucContent[0]=%d, pucContent[1]=%d, CbType[2]=%d, CbId=%lu.",
                           c[0], c[1], c[2], UL(ulCbId));
            break;
    }
}

// Prints the lengths set in the context, not the state of running timers, and uses no content byte
// beyond the context id.
void HttpCmDbgCtlShowTimerInfo(uint8_t ucCommand, const uint8_t *c) {
    HttpCmCtx *x = CheckedCtx(ucCommand, c);
    if (x == nullptr) return;
    DUMP("ulTimerWaitRsp=%lu, ulTimerReEstMin=%lu, ulTimerReEstMax=%lu.\r\n", UL(x->ulTimerWaitRsp),
         UL(x->ulTimerReEstMin), UL(x->ulTimerReEstMax));
}

// Nothing of the connection manager records an error: the record holds what init left.
void HttpCmDbgCtlShowLastErr(uint8_t, const uint8_t *) {
    // The record belongs to the whole module, so no context is checked. Its first four words are,
    // in order, return value, file, line and block id.
    const uint32_t *w = g_httpStackCmInfo.stLastErr.aulWords;
    DUMP("Cm Module Last Error info: ulRetValue=%d, ulFileID=%d, ulLine=%d, ulCBID=%d \r\n", static_cast<int>(w[0]),
         static_cast<int>(w[1]), static_cast<int>(w[2]), static_cast<int>(w[3]));
    DUMP("ucErrInfo: %s.\r\n", "");
}

using HttpCmDbgCtlFunc = void (*)(uint8_t, const uint8_t *);
// The position is the command number: 0 help, 13 show statistics, 14 clear them, 15 show a block,
// 16 timers, 17 last error. An entry inserted in the middle would renumber all commands after it.
constexpr HttpCmDbgCtlFunc g_apfHttpCmDebugCtl[] = {
    HttpCmDbgCtlShowHelp, HttpCmDbgCtlDefault,    HttpCmDbgCtlDefault,    HttpCmDbgCtlDefault,
    HttpCmDbgCtlDefault,  HttpCmDbgCtlDefault,    HttpCmDbgCtlDefault,    HttpCmDbgCtlDefault,
    HttpCmDbgCtlDefault,  HttpCmDbgCtlDefault,    HttpCmDbgCtlDefault,    HttpCmDbgCtlDefault,
    HttpCmDbgCtlDefault,  HttpCmDbgCtlShowStat,   HttpCmDbgCtlClrStat,    HttpCmDbgCtlShowCbInfo,
    HttpCmDbgCtlShowTimerInfo, HttpCmDbgCtlShowLastErr,
};
// Stops the build when the table and the bound part ways; a bound larger than the table would let
// the dispatcher call through memory behind it.
static_assert(sizeof(g_apfHttpCmDebugCtl) / sizeof(g_apfHttpCmDebugCtl[0]) == kCmDebugCtlNum);

}  // namespace

// Tests run from the pointer to the module byte to the command, each needed by what follows.
// Handlers can therefore read the content without a null test of their own.
void HttpCmDebugControl(uint8_t ucCommand, const uint8_t *pucContent) {
    if (pucContent == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Input null ptr. Func: %s, ExtraInfo: ucCommand=%d, pucContent=0x0",
                       static_cast<int>(ucCommand));
        return;
    }
    if (pucContent[0] != 2) {
        HTTP_DBG_PRINT(2, "[HTTP] Not CM Module parameter. Func: %s, ExtraInfo: ucCommand=%d, pucContent[0]=%d.",
                       static_cast<int>(ucCommand), pucContent[0]);
        return;
    }
    // A command is a byte and can reach 255, so it must be bounded before it indexes the table.
    // Commands from 18 up end silently, whereas 1 to 12 print a notice.
    if (ucCommand >= kCmDebugCtlNum) return;
    // The command is passed on although the table has already used it, because the context notices
    // and the default handler depend on it.
    g_apfHttpCmDebugCtl[ucCommand](ucCommand, pucContent);
}
