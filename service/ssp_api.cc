// Service registration, callback registration, version text and the allocation and timer
// wrappers every subsystem goes through.
#include <cstring>

#include "diag.h"

// Owns the global service table, fills it from the host's functions and routes the library's
// allocation and timer requests through it. The host prepares a parameter block with
// HttpApiSspInitFuncParam, sets its entries and passes it to HttpApiRegSspFunc; the optional
// callbacks are registered one by one. Registration has to precede allocation and freeing, which
// call their table entries directly, whereas the timer wrappers test theirs first.
HTTP_SOURCE_FILE(104, HTTP_LOGMOD_MAINT)

extern "C" {

// Constant-initialised: the library runs no static constructors.
constinit HttpSmpSspInfo g_httpSmpSspInfo{};

namespace {
constexpr char kVersion[] = "ZOR 1.4.2 (HTTP)";
}

// Reads the slot once, so the pointer tested is the pointer called. Without a log callback the
// message is dropped.
void HttpAbnormalSecureFunc(uint32_t ulLocationID, const char *pcFuncName) {
    HttpLogCallBackFunc pfnLog = g_httpSmpSspInfo.pfnLogCallBack;
    if (pfnLog != nullptr) pfnLog(1, ulLocationID, "[HTTP] System failure. FUNC: %s", pcFuncName);
}

// Clears the whole block before writing the magic, so call it before setting any entry; entries
// left unset stay zero.
uint32_t HttpApiSspInitFuncParam(HttpSspFuncParam *pstParam) {
    HTTP_TRACE();
    if (pstParam == nullptr) return HTTP_ERR(HTTP_KIND_NULL_PTR);
    HTTP_MEMSET_S(pstParam, sizeof(*pstParam), 0, sizeof(*pstParam));
    std::memcpy(pstParam->aucMagic, HTTP_SSP_MAGIC, sizeof(pstParam->aucMagic));
    return 0;
}

uint32_t HttpApiRegSspFunc(const HttpSspFuncParam *pstParam) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    // Validation runs before any registration step, so a refused block never reaches them.
    uint32_t ulRet = HttpSspInputValidate(pstParam);
    if (ulRet != 0) return ulRet;
    HttpRegSspFunc(pstParam);
    HttpRegTimerFunc(pstParam);
    // Of the steps after validation only this one can fail, and the memory controls are set up
    // only once it has succeeded.
    ulRet = HttpRegMutexFunc(pstParam);
    if (ulRet != 0) return ulRet;
    HttpRegMemcpFuncInitSmpFunc();
    return 0;
}

}  // extern "C"

namespace {
// One shape for the five callback registrations: Entry print, refuse NULL, overwrite.
template <typename Fn>
uint32_t RegisterCallback(Fn &slot, Fn pfn, uint32_t ulNullErr) {
    // A null pointer leaves the current callback in place, so a callback can be replaced through
    // here but not removed.
    if (pfn == nullptr) return ulNullErr;
    slot = pfn;
    return 0;
}
}  // namespace

extern "C" {

uint32_t HttpApiRegLogCallBackFunc(HttpLogCallBackFunc pfnLog) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    return RegisterCallback(g_httpSmpSspInfo.pfnLogCallBack, pfnLog,
                            HTTP_ERR(HTTP_KIND_INVALID_PARAM));
}

uint32_t HttpApiRegStatCallbackFunc(HttpStatCallbackFunc pfnStat) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    return RegisterCallback(g_httpSmpSspInfo.pfnStatCallback, pfnStat,
                            HTTP_ERR(HTTP_KIND_INVALID_PARAM));
}

uint32_t HttpApiRegTraceSendFunc(HttpTraceSendFunc pfnTrace) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    return RegisterCallback(g_httpSmpSspInfo.pfnTraceSend, pfnTrace,
                            HTTP_ERR(HTTP_KIND_INVALID_PARAM));
}

uint32_t HttpApiRegDbgCallBackFunc(HttpDbgCallBackFunc pfnDbg) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();  // through the previous debug print
    return RegisterCallback(g_httpSmpSspInfo.pfnDbgCallBack, pfnDbg,
                            HTTP_ERR(HTTP_KIND_INVALID_PARAM));
}

uint32_t HttpApiRegLmCallBackFunc(HttpLmCallBackFunc pfnLm) {
    HTTP_TRACE();
    HTTP_ENTRY_PRINT();
    return RegisterCallback(g_httpSmpSspInfo.pfnLmCallBack, pfnLm,
                            HTTP_ERR(HTTP_KIND_INVALID_PARAM));
}

const char *HttpApiGetVersion(void) { return kVersion; }
const char *HttpApiGetTestVersion(void) { return kVersion; }

// The host's second argument is 0 here and 1 in HttpStatAlloc. That function also has an upper
// size limit, which this one lacks.
void *HttpDynAlloc(uint32_t ulModId, uint32_t ulSize) {
    if (ulSize == 0) return nullptr;
    return g_httpSmpSspInfo.pfnMemAlloc(ulModId, 0, ulSize);
}

void *HttpStatAlloc(uint32_t ulModId, uint32_t ulSize) {
    // Sizes above 2^31 are refused: size - 1 read as signed would be negative.
    if (ulSize == 0 || static_cast<int32_t>(ulSize - 1) < 0) return nullptr;
    // A size of 0x80000000 still gets here, since size - 1 is 0x7FFFFFFF; 0x80000001 does not.
    return g_httpSmpSspInfo.pfnMemAlloc(ulModId, 1, ulSize);
}

// The system controls hand out zero-filled blocks: later copies rely on zero-filled memory and
// the host's allocator need not zero.
void *HttpSspOsAlloc(HttpMemCp * /*pstMemCp*/, uint32_t ulSize) {
    void *pv = HttpDynAlloc(HTTP_MID_MEM, ulSize);
    // The pointer is null for a zero size as well as when the host's allocator fails, hence the
    // test before clearing.
    if (pv != nullptr) std::memset(pv, 0, ulSize);
    return pv;
}

void *HttpSspOsStaticAlloc(HttpMemCp * /*pstMemCp*/, uint32_t ulSize) {
    void *pv = HttpStatAlloc(HTTP_MID_MEM, ulSize);
    if (pv != nullptr) std::memset(pv, 0, ulSize);
    return pv;
}

// Serves blocks from both system allocators, which use the same module id, and accepts null.
void HttpSspOsFree(void *pvPtr) {
    if (pvPtr == nullptr) return;
    g_httpSmpSspInfo.pfnMemFree(HTTP_MID_MEM, pvPtr);
}

uint32_t HttpStartTimer(void *pvTimerGrp, uint32_t ulContextId, uint32_t ulIndex,
                        uint32_t enTimerName, uint32_t ulSeqNum, uint32_t ulLenMs) {
    HTTP_TRACE();
    // Packs three values into the one word given to the host: sequence number in bits 0 to 15,
    // timer name in 16 to 23, context id in 24 to 31. Context 2, name 5 and sequence 0x1234 give
    // 0x02051234. Higher bits of each value are cut off.
    const uint32_t ulParam =
        (ulSeqNum & 0xFFFFu) | (ulContextId << 24) | ((enTimerName << 16) & 0xFF0000u);
    uint32_t ulResult = 6;  // no start entry registered
    if (g_httpSmpSspInfo.pfnTimerStart != nullptr) {
        ulResult = g_httpSmpSspInfo.pfnTimerStart(pvTimerGrp, ulIndex, ulLenMs, ulParam, 0);
        if (ulResult == 0) return 0;
    }
    // Reached when no entry is registered or the host returns non-zero. The host's own code
    // appears only in the log; callers get the general failure.
    HTTP_LOG(2,
             "[HTTP] Start timer failed FUNC: %s ExtInfo: ulIndex= %lu, enTimerName = 0x%x, "
             "ulResult = 0x%X",
             static_cast<unsigned long>(ulIndex), enTimerName, ulResult);
    return HTTP_ERR(HTTP_KIND_FAILED);
}

// Returns nothing, so a failed stop is only logged. The sequence number advances even then,
// wrapping from 0xFFFF to 0 to stay within the 16 bits HttpStartTimer packs.
void HttpStopTimer(void *pvTimerGrp, uint32_t ulIndex, uint32_t *pulSeqNum) {
    HTTP_TRACE();
    // Advance first: an expiry already on its way now carries a stale sequence number.
    if (pulSeqNum != nullptr) *pulSeqNum = (*pulSeqNum + 1) & 0xFFFFu;
    uint32_t ulResult = 6;
    if (g_httpSmpSspInfo.pfnTimerStop != nullptr) {
        ulResult = g_httpSmpSspInfo.pfnTimerStop(pvTimerGrp, ulIndex);
        if (ulResult == 0) return;
    }
    HTTP_LOG(2,
             "[HTTP] Stop timer failed FUNC: %s ExtInfo: pTimerHdl = %p ulIndex = %lu ulResult = "
             "0x%X",
             pvTimerGrp, static_cast<unsigned long>(ulIndex), ulResult);
}

}  // extern "C"
