// The console's debug commands (version, the four switches, module commands) and the counts of
// control blocks per kind.
#include <cstdint>
#include <cstring>

#include "cm_internal.h"
#include "core_internal.h"
#include "maint_internal.h"
#include "diag.h"

// Runs console debug commands and reports how many control blocks a context may have and how many
// are in use. HttpApiDebugControl checks its input once and then calls the handler that stands at
// the command's index in a table, so the handlers read the content without testing it for null.
// The switch commands share one atomic word of bits in g_httpSmpSspInfo and print through the
// debug callback held there; without a callback they still change the bits but show nothing.
// HttpApiGetDebugInfo clears two result words, then sends type 1 to the core context and types 2
// to 6 through a second table to the connection manager.
HTTP_SOURCE_FILE(61, HTTP_LOGMOD_MAINT)

namespace {

// Commands run from 0 to 17. The range check in HttpApiDebugControl and the size check of the
// table both use this number, so the two stay in step.
constexpr uint32_t kDebugCommandNum = 18;

// The text is handed on as the format itself, so a percent sign in it would be read as a
// conversion with no argument behind it.
#define MAINT_TEXT(text) HTTP_MAINT_DUMP(text)

// With a mask of several bits the answer is 1 as soon as one of them is set.
int Bit(uint32_t ulMask) { return (zor::DebugSwitch() & ulMask) != 0 ? 1 : 0; }
// The atomic OR keeps a change made to another switch at the same time: 0x5 with mask 0x2 becomes
// 0x7. Relaxed order is enough for the bits themselves but publishes no other data.
void SetBits(uint32_t ulMask) { g_httpSmpSspInfo.ulDebugSwitch.fetch_or(ulMask, std::memory_order_relaxed); }
void ClearBits(uint32_t ulMask) { g_httpSmpSspInfo.ulDebugSwitch.fetch_and(~ulMask, std::memory_order_relaxed); }

// Commands 3 and 4 and level 0 of command 12 treat these two switches as one.
constexpr uint32_t kPrintBits = HTTP_SWITCH_ERROR_PRINT | HTTP_SWITCH_MAINT_PRINT;

using HttpDebugCommandFunc = uint32_t (*)(uint8_t ucCommand, const uint8_t *pucContent);

extern "C" {

// Serves command 0 and commands 13 to 17, with the module in content byte 0. A return of 0 says
// only that the command was passed on, since the module dispatches return nothing.
uint32_t HttpDebugCommandDefault(uint8_t ucCommand, const uint8_t *pucContent) {
    // The help does not end the command: command 0 with module 1 prints it and still goes to the
    // core, and with module 3 prints it and returns the parameter error.
    if (ucCommand == 0)
        MAINT_TEXT("\r\n----------- HTTP maintanance Control Help -----------\r\nFormat:\r\n\tucCommand: Help infomation.\r\n\tpucContent: [0]: Core(1) or CM(2) Module.\r\n");
    if (pucContent[0] == 1) {
        HttpCoreDebugControl(ucCommand, pucContent);
        return 0;
    }
    if (pucContent[0] == 2) {
        HttpCmDebugControl(ucCommand, pucContent);
        return 0;
    }
    HTTP_DBG_PRINT(2, "[HTTP] Invalid Module input. FUNC: %s, ExtInfo: ucCommand=%d, Module=%d.",
                   static_cast<int>(ucCommand), static_cast<int>(pucContent[0]));
    return HTTP_ERR(kMaintKindParam);
}

uint32_t HttpDebugCommandVersion(uint8_t, const uint8_t *) {
    // The pointer is read once, so the value tested is the value called.
    HttpDbgCallBackFunc pfnDbg = g_httpSmpSspInfo.pfnDbgCallBack;
    if (pfnDbg != nullptr) pfnDbg(2, HTTP_LOCID(), "\r\n%s", HttpApiGetVersion());
    return 0;
}

}  // extern "C"

// One switch shown (a format with one %d per mask, in order) or turned on or off.
uint32_t Show(const char *pcFmt, uint32_t ulMask, uint32_t ulMask2 = 0) {
    HttpDbgCallBackFunc pfnDbg = g_httpSmpSspInfo.pfnDbgCallBack;
    if (pfnDbg != nullptr) pfnDbg(2, HTTP_LOCID(), pcFmt, Bit(ulMask));
    // The second format lies in the same literal, just behind the first one's NUL. For the print
    // command the first is 30 characters long, so the second starts at offset 31. A caller that
    // gives a second mask must pass such a double literal; with a mask of 0 nothing past the NUL
    // is read.
    if (pfnDbg != nullptr && ulMask2 != 0) pfnDbg(2, HTTP_LOCID(), pcFmt + std::strlen(pcFmt) + 1, Bit(ulMask2));
    return 0;
}
// Setting a bit that is already set, or clearing one that is clear, changes nothing and still
// returns 0.
uint32_t Turn(uint32_t ulMask, bool bOn, const char *pcText) {
    if (bOn)
        SetBits(ulMask);
    else
        ClearBits(ulMask);
    MAINT_TEXT(pcText);
    return 0;
}

extern "C" {

uint32_t HttpDebugCommandPrint(uint8_t, const uint8_t *) {
    // The embedded NUL separates the two formats for Show. A digit from 0 to 7 right after it
    // would become part of the octal escape and join them.
    return Show("Error Print switch status: %d.\0maintanance Print switch status: %d.", HTTP_SWITCH_ERROR_PRINT,
                HTTP_SWITCH_MAINT_PRINT);
}
uint32_t HttpDebugCommandPrintClose(uint8_t, const uint8_t *) { return Turn(kPrintBits, false, "Print switch turn off."); }
uint32_t HttpDebugCommandPrintOpen(uint8_t, const uint8_t *) { return Turn(kPrintBits, true, "Print switch turn on."); }
uint32_t HttpDebugCommandFuncTrace(uint8_t, const uint8_t *) {
    return Show("Func stacktrace switch status: %d.", HTTP_SWITCH_FUNC_TRACE);
}
uint32_t HttpDebugCommandFuncTraceClose(uint8_t, const uint8_t *) {
    return Turn(HTTP_SWITCH_FUNC_TRACE, false, "Func stacktrace switch turn off.");
}
uint32_t HttpDebugCommandFuncTraceOpen(uint8_t, const uint8_t *) {
    return Turn(HTTP_SWITCH_FUNC_TRACE, true, "Func stacktrace switch turn on.");
}
uint32_t HttpDebugCommandByteflow(uint8_t, const uint8_t *) {
    return Show("Flow stat switch status: %d.", HTTP_SWITCH_BYTE_STAT);
}
uint32_t HttpDebugCommandByteflowClose(uint8_t, const uint8_t *) {
    return Turn(HTTP_SWITCH_BYTE_STAT, false, "Flow stat switch turn off.");
}
uint32_t HttpDebugCommandByteflowOpen(uint8_t, const uint8_t *) {
    return Turn(HTTP_SWITCH_BYTE_STAT, true, "Flow stat switch turn on.");
}
uint32_t HttpDebugCommandDebug(uint8_t, const uint8_t *) {
    HttpDbgCallBackFunc pfnDbg = g_httpSmpSspInfo.pfnDbgCallBack;
    if (pfnDbg != nullptr) {
        // Bit returns an int, and the cast makes the argument the size that %lu reads from the
        // variable arguments.
        pfnDbg(2, HTTP_LOCID(), "maintanance Level Error status: %lu.",
               static_cast<unsigned long>(Bit(HTTP_SWITCH_ERROR_PRINT)));
        pfnDbg(2, HTTP_LOCID(), "maintanance Level Warning status:%lu.",
               static_cast<unsigned long>(Bit(HTTP_SWITCH_MAINT_PRINT)));
    }
    return 0;
}
// Content byte 1 picks what to turn off: 0 both print switches, 1 the maintenance one, 2 the error
// one. This command only clears bits; command 4 sets them again.
uint32_t HttpDebugCommandDebugSet(uint8_t, const uint8_t *pucContent) {
    switch (pucContent[1]) {
        case 0:
            ClearBits(kPrintBits);
            MAINT_TEXT("maintanance info turn off.");
            break;
        case 1:
            ClearBits(HTTP_SWITCH_MAINT_PRINT);
            MAINT_TEXT("maintanance Level Warning turn off.");
            break;
        case 2:
            ClearBits(HTTP_SWITCH_ERROR_PRINT);
            MAINT_TEXT("maintanance Level Error turn off.");
            break;
        // An unknown level leaves the switches alone and is reported by text only, as the return
        // value is still 0.
        default:
            MAINT_TEXT("maintanance Level not support.");
            break;
    }
    return 0;
}

}  // extern "C"

// The position is the command number: 2 to 4 print, 5 to 7 function trace, 8 to 10 byte flow, each
// as show, close, open. Moving an entry changes what a command does.
constexpr HttpDebugCommandFunc g_apfHttpDebugCommand[] = {
    HttpDebugCommandDefault,       HttpDebugCommandVersion,        HttpDebugCommandPrint,
    HttpDebugCommandPrintClose,    HttpDebugCommandPrintOpen,      HttpDebugCommandFuncTrace,
    HttpDebugCommandFuncTraceClose, HttpDebugCommandFuncTraceOpen, HttpDebugCommandByteflow,
    HttpDebugCommandByteflowClose, HttpDebugCommandByteflowOpen,   HttpDebugCommandDebug,
    HttpDebugCommandDebugSet,      HttpDebugCommandDefault,        HttpDebugCommandDefault,
    HttpDebugCommandDefault,       HttpDebugCommandDefault,        HttpDebugCommandDefault,
};
// The array takes its size from its entries, so a forgotten one would leave command 17 indexing
// past the end; this stops the build instead.
static_assert(sizeof(g_apfHttpDebugCommand) / sizeof(g_apfHttpDebugCommand[0]) == kDebugCommandNum);

// ---- counts of control blocks ----
using HttpCmDebugInfoFunc = void (*)(HttpCmCtx *pstCmCtx, uint32_t *pulInfo);

// Writes two words: the configured maximum, then the elements in use. A list that does not exist
// counts as 0 used, without asking the list manager.
void Counts(uint32_t ulNum, HttpLstmHdl hList, uint32_t *pulInfo) {
    pulInfo[0] = ulNum;
    pulInfo[1] = (hList == nullptr) ? 0 : HttpLstmGetNumOfUsedElements(hList);
}
void HttpGetDebugInfoCmCb(HttpCmCtx *c, uint32_t *p) { Counts(c->ulMaxCmCbNum, c->hdlCmCbList, p); }
void HttpGetDebugInfoGrpCb(HttpCmCtx *c, uint32_t *p) { Counts(c->ulMaxGrpCbNum, c->hdlGrpCbList, p); }
void HttpGetDebugInfoMsgCb(HttpCmCtx *c, uint32_t *p) { Counts(c->ulMaxMsgCbNum, c->hdlMsgCbList, p); }
void HttpGetDebugInfoMsgblkCb(HttpCmCtx *c, uint32_t *p) { Counts(c->ulMsgBlkCbNum, c->hdlMsgBlkCbList, p); }
void HttpGetDebugInfoTlsctxCb(HttpCmCtx *c, uint32_t *p) {
    // Without the TLS context array the maximum is given as 0, whatever number is configured.
    Counts(c->pstCmTlsCtxCbArray == nullptr ? 0 : c->ulMaxTlsCtxCbNum, c->hdlCmTlsCtxCbList, p);
}
// Indexed by debug type. Entries 0 and 1 are null because type 0 is refused and type 1 is answered
// by HttpGetCoreDebugInfo.
constexpr HttpCmDebugInfoFunc g_apfHttpGetCmDebugInfo[] = {
    nullptr, nullptr, HttpGetDebugInfoCmCb, HttpGetDebugInfoGrpCb, HttpGetDebugInfoMsgCb,
    HttpGetDebugInfoMsgblkCb, HttpGetDebugInfoTlsctxCb,
};
constexpr uint32_t kDebugTypeNum = sizeof(g_apfHttpGetCmDebugInfo) / sizeof(g_apfHttpGetCmDebugInfo[0]);
static_assert(kDebugTypeNum == 7);

// An id with no context gives the parameter error, while a context that exists but is not in use
// gives the core context error.
uint32_t HttpGetCoreDebugInfo(uint32_t ulHttpCtxId, uint32_t *pulInfo) {
    HttpCoreCtx *pstCtx = HttpCoreCtxOf(ulHttpCtxId);
    if (pstCtx == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid Core ContextId FUNC: %s ExtInfo: ulHttpCtxId = %lu, HTTP_CORE_MAX_CTX = %lu",
                       static_cast<unsigned long>(ulHttpCtxId), 255ul);
        return HTTP_ERR(kMaintKindParam);
    }
    if (pstCtx->bIsUsed != 1) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid Context FUNC: %s ExtInfo: pstThisCoreCtx->bIsUsed = %d",
                       static_cast<int>(pstCtx->bIsUsed));
        return HTTP_ERR(kMaintKindCoreCtx);
    }
    Counts(pstCtx->ulMaxCoreCbNum, pstCtx->hdlHttpCoreCbList, pulInfo);
    return 0;
}

uint32_t HttpGetCmDebugInfo(uint32_t ulHttpCtxId, uint32_t enDebugType, uint32_t *pulInfo) {
    // Both tests must come before the array is indexed below.
    if (ulHttpCtxId >= HTTP_CM_MAX_CTX || g_httpStackCmInfo.pstCmCtx == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid Cm ContextId FUNC: %s ExtInfo: ulHttpCmId = %lu, HTTP_CM_MAX_CTX = %lu",
                       static_cast<unsigned long>(ulHttpCtxId), static_cast<unsigned long>(HTTP_CM_MAX_CTX));
        return HTTP_ERR(kMaintKindParam);
    }
    HttpCmCtx *pstCmCtx = &g_httpStackCmInfo.pstCmCtx[ulHttpCtxId];
    if (pstCmCtx->bIsUsed != 1) {
        HTTP_DBG_PRINT(2, "[HTTP] ulHttpCmCtxId is not used. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, MaxCtxNum = %d, bIsUsed = %d",
                       static_cast<unsigned long>(ulHttpCtxId), static_cast<int>(HTTP_CM_MAX_CTX),
                       static_cast<int>(pstCmCtx->bIsUsed));
        return HTTP_ERR(kMaintKindCmCtx);
    }
    // The type must be 2 to 6 here, or a null or out-of-range entry would be called;
    // HttpApiGetDebugInfo sees to that.
    g_apfHttpGetCmDebugInfo[enDebugType](pstCmCtx, pulInfo);
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpApiDebugControl(uint8_t ucCommand, const uint8_t *pucContent) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    // A null content and a command of 18 or more share one error code.
    if (pucContent == nullptr || ucCommand >= kDebugCommandNum) {
        HTTP_DBG_PRINT(2, "[HTTP] Input null ptr. Func: %s, ExtraInfo: ucCommand=%d, pucContent=0x0",
                       static_cast<int>(ucCommand));
        return HTTP_ERR(kMaintKindNullPtr);
    }
    // The command goes along because HttpDebugCommandDefault stands in six places of the table and
    // has to tell them apart.
    return g_apfHttpDebugCommand[ucCommand](ucCommand, pucContent);
}

uint32_t HttpApiGetDebugInfo(uint32_t ulHttpCtxId, uint32_t enDebugType, void *pvDebugInfo) {
    HTTP_TRACE();
    if (ulHttpCtxId == HTTP_INVALID_ID) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid User ContextId FUNC: %s ExtInfo: ulHttpCtxId = %lu, HTTP_CORE_MAX_CTX = %lu",
                       static_cast<unsigned long>(ulHttpCtxId), 255ul);
        return HTTP_ERR(kMaintKindParam);
    }
    if (enDebugType < 1 || enDebugType >= kDebugTypeNum) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid maintanance Type FUNC: %s ExtInfo: enDebugType = %d",
                       static_cast<int>(enDebugType));
        return HTTP_ERR(kMaintKindParam);
    }
    if (pvDebugInfo == nullptr) {
        HTTP_DBG_PRINT(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pvDebugInfo = HTTP_NULL_PTR");
        return HTTP_ERR(kMaintKindParam);
    }
    // The caller's buffer must have room for two aligned 32-bit words, eight bytes.
    auto *pulInfo = static_cast<uint32_t *>(pvDebugInfo);
    // Cleared before the context is looked at, so a bad or unused context leaves zeros. The
    // refusals above return without touching the buffer.
    pulInfo[0] = 0;
    pulInfo[1] = 0;
    return enDebugType == 1 ? HttpGetCoreDebugInfo(ulHttpCtxId, pulInfo)
                            : HttpGetCmDebugInfo(ulHttpCtxId, enDebugType, pulInfo);
}

}  // extern "C"
