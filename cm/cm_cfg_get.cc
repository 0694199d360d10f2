// The get table of the configuration entry: one handler per configuration id.
#include "cm_internal.h"
#include "diag.h"

// Reads one CM configuration item by id. HttpCmConfigParamGetInner checks the buffer and the id,
// then jumps through a constant table to one handler, which casts the untyped buffer to the type
// its operation expects and passes it on. The operation's result goes back to the caller
// unchanged, with a debug print on the way when it is not zero. Nothing is stored here: the table
// is read-only, and the contexts are reached only through the HttpCmGet calls.
HTTP_SOURCE_FILE(43, HTTP_LOGMOD_CM)

namespace {

// The configuration id comes first and the context id second, the reverse of the order in
// HttpCmConfigParamGetInner. Both are uint32_t, so the compiler accepts them swapped; keep the
// order when adding a handler.
typedef uint32_t (*GetFunc)(uint32_t ulCfgId, uint32_t ulCtxId, void *pvItem);

// Lets a handler stay a single return statement: the operation runs first, as the argument, and
// its code passes through here. The text must take the context id, the configuration id and the
// code in that order, since they are handed to the print like that.
uint32_t Noted(uint32_t ulRet, uint32_t ulCtxId, uint32_t ulCfgId, const char *pcText) {
    if (ulRet != 0)
        HTTP_DBG_PRINT(3, pcText, static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCfgId), ulRet);
    return ulRet;
}

// Fills the table rows of ids that cannot be read, so the dispatch needs no null test. It returns
// the error without a print, unlike a failed operation.
uint32_t HttpCmConfigParamGetInnerInvalid(uint32_t, uint32_t, void *) { return HTTP_ERR(HTTP_KIND_INVALID_PARAM); }

// The caller must supply an HttpLocAddrInfo for this id. The cast from void * checks nothing, so
// each id fixes the type of the buffer, and a wrong one goes unnoticed. The same holds for the
// handlers below.
uint32_t HttpCmConfigParamGetLocalIpAddr(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetLocAddr(c, static_cast<HttpLocAddrInfo *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetLocAddr Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetPerstLnk(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetPerstLink(c, static_cast<HttpCmPerstLinkGetInfo *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetPerstLink Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetTimerWaitRsp(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetWaitRspTimerLen(c, static_cast<uint32_t *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetWaitRspTimerLen Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetTimerKeepAlive(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetKeepAliveTimerLen(c, 0, static_cast<uint32_t *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetKeepAliveTimerLen Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
// Shares its operation with id 8; only the second argument differs, 1 here and 0 there.
uint32_t HttpCmConfigParamGetTimerKAMilliSec(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetKeepAliveTimerLen(c, 1, static_cast<uint32_t *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetKeepAliveTimerLen Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetTimerReEstMin(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetEstTimerLen(c, 0, static_cast<uint32_t *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetEstTimerLen Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
// Shares HttpCmGetEstTimerLen with id 9, where the selector is 0 instead of 1.
uint32_t HttpCmConfigParamGetTimerReEstMax(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetEstTimerLen(c, 1, static_cast<uint32_t *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetEstTimerLen Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetInfoByAddr(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetLinkInfoByIpAddr(c, static_cast<HttpCmLinkInfoByAddr *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetLinkInfoByIpAddr Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetInfoByCmcb(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetLinkInfoByCmCbId(c, static_cast<HttpCmLinkInfoByCmCb *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetLinkInfoByCmCbId Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
// Serves five ids (13, 14, 15, 18 and 20), so it forwards the id itself and leaves it to
// HttpCmGetFeatureFlag to tell the flags apart.
uint32_t HttpCmConfigParamGetFlag(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetFeatureFlag(c, id, static_cast<uint32_t *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetFeatureFlag Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetPipeLineMethod(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetPipeLineMethod(c, static_cast<HttpCmPipeLineMethod *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetPipeLineMethod Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamGetResetTimerLen(uint32_t id, uint32_t c, void *pv) {
    return Noted(HttpCmGetTimerLen(c, static_cast<uint32_t *>(pv)), c, id,
                 "[HTTP] Call HttpCmGetTimerLen Failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, ulRet=0x%X");
}

struct GetEntry {
    uint32_t ulId;
    GetFunc pfn;
};
constexpr GetFunc kInv = HttpCmConfigParamGetInnerInvalid;
// Indexed directly by configuration id. Ids 1, 2, 4 and 5 are refused here but accepted by the set
// table; 3, 6, 11 and 12 are the other way round, and 0, 19 and 22 are refused by both.
constexpr GetEntry g_httpCmConfigParamGetInnerCllbkFuncSt[HTTP_CM_CFG_ID_NUM] = {
    {0, kInv},
    {1, kInv},
    {2, kInv},
    {3, HttpCmConfigParamGetLocalIpAddr},
    {4, kInv},
    {5, kInv},
    {6, HttpCmConfigParamGetPerstLnk},
    {7, HttpCmConfigParamGetTimerWaitRsp},
    {8, HttpCmConfigParamGetTimerKeepAlive},
    {9, HttpCmConfigParamGetTimerReEstMin},
    {10, HttpCmConfigParamGetTimerReEstMax},
    {11, HttpCmConfigParamGetInfoByAddr},
    {12, HttpCmConfigParamGetInfoByCmcb},
    {13, HttpCmConfigParamGetFlag},
    {14, HttpCmConfigParamGetFlag},
    {15, HttpCmConfigParamGetFlag},
    {16, HttpCmConfigParamGetTimerKAMilliSec},
    {17, HttpCmConfigParamGetPipeLineMethod},
    {18, HttpCmConfigParamGetFlag},
    {19, kInv},
    {20, HttpCmConfigParamGetFlag},
    {21, HttpCmConfigParamGetResetTimerLen},
    {22, kInv},
};
// Runs at compile time. A row out of place fails the build, and so does a missing one: without the
// last row, entry 22 would be zero-filled and its ulId of 0 would not equal 22.
constexpr bool IdsMatchIndex() {
    for (uint32_t i = 0; i < HTTP_CM_CFG_ID_NUM; ++i)
        if (g_httpCmConfigParamGetInnerCllbkFuncSt[i].ulId != i) return false;
    return true;
}
static_assert(IdsMatchIndex());

}  // namespace

extern "C" uint32_t HttpCmConfigParamGetInner(uint32_t ulCtxId, uint32_t ulCfgId, void *pvItem) {
    HTTP_TRACE_AS("HttpApiCmConfigParamGetInner");
    // Handlers rely on this test, as they cast and forward the pointer without looking at it. A
    // null buffer has its own error kind, and it is reported even when the id is wrong too.
    if (pvItem == nullptr) {
        HTTP_DBG_PRINT(3, "[HTTP] Invalid Config Item Value. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu, pvConfigItem=0x0",
                       static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCfgId));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    // Guards the array index below: 22 is the last id that passes, 23 is refused.
    if (ulCfgId >= HTTP_CM_CFG_ID_NUM) {
        HTTP_DBG_PRINT(3, "[HTTP] Invalid parameter. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu",
                       static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCfgId));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return g_httpCmConfigParamGetInnerCllbkFuncSt[ulCfgId].pfn(ulCfgId, ulCtxId, pvItem);
}
