// The set table of the configuration entry: one handler per configuration id.
#include <cstring>

#include "cm_internal.h"
#include "diag.h"

// Changes one CM setting, or adds or deletes a local address or persistent link, chosen by
// configuration id. HttpCmConfigParamSetInner rejects a null item and an id outside the table,
// then calls the handler in that id's row. The handler turns the untyped item into a number or a
// structure, runs one HttpCmSet, HttpCmAdd or HttpCmDel operation on the context and returns its
// code, which is printed when not zero. The table is constant and no state is kept between calls.
HTTP_SOURCE_FILE(42, HTTP_LOGMOD_CM)

namespace {

// Here the context id leads and the configuration id comes last, as ulIndex. The get table uses
// another order, so a handler cannot be moved between the two files without changing its
// parameters.
typedef uint32_t (*SetFunc)(uint32_t ulCtxId, void *pvItem, uint32_t ulIndex);

// Copying the bytes lets the caller's item sit at any alignment, where a cast and dereference
// would need an aligned uint32_t. Four readable bytes must be there; null has already been refused
// by the entry function.
uint32_t ReadU32(const void *pv) {
    uint32_t v;
    std::memcpy(&v, pv, sizeof v);
    return v;
}

// A failed operation is noted through the debug print, naming the operation.
uint32_t Noted(uint32_t ulRet, uint32_t ulCtxId, const char *pcText) {
    // The text must take the context id and then the code. The configuration id is not printed, so
    // the operation's name in the text is what tells failures apart.
    if (ulRet != 0) HTTP_DBG_PRINT(3, pcText, static_cast<unsigned long>(ulCtxId), ulRet);
    return ulRet;
}

// Stands in the rows of ids that cannot be set, keeping every pfn callable. Its error is returned
// without a print.
uint32_t HttpCmConfigParamSetInnerInvalid(uint32_t, void *, uint32_t) { return HTTP_ERR(HTTP_KIND_INVALID_PARAM); }

// Passes the caller's own structure on, not a copy, so the item must be a properly aligned
// HttpEndPointAddr. The delete handler and the two persistent link handlers work the same way.
uint32_t HttpCmConfigParamAddLocIPAddr(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmAddLocAddr(c, static_cast<HttpEndPointAddr *>(pv)), c,
                 "[HTTP] Call HttpCmAddLocAddr failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamDelLocIPAddr(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmDelLocAddr(c, static_cast<HttpEndPointAddr *>(pv)), c,
                 "[HTTP] Call HttpCmDelLocAddr failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamAddPerstLnk(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmAddPerstLink(c, static_cast<HttpCmPerstLinkInfo *>(pv)), c,
                 "[HTTP] Call HttpCmAddPerstLink failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamDelPerstLnk(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmDelPerstLink(c, static_cast<HttpCmPerstLinkInfo *>(pv)), c,
                 "[HTTP] Call HttpCmDelPerstLink failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamSetTimerWaitRsp(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmSetWaitRspTimerLen(c, ReadU32(pv)), c,
                 "[HTTP] Call HttpCmSetWaitRspTimerLen failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamSetTimerKeepAlive(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmSetKeepAliveTimerLen(c, 0, ReadU32(pv)), c,
                 "[HTTP] Call HttpCmSetKeepAliveTimerLen failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
// Same operation as id 8, with 1 in place of 0 as the selector; the number is read in the same way
// for both.
uint32_t HttpCmConfigParamSetTimerKAMilliSec(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmSetKeepAliveTimerLen(c, 1, ReadU32(pv)), c,
                 "[HTTP] Call HttpCmSetKeepAliveTimerLen failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamSetTimerReEstMin(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmSetEstTimerLen(c, 0, ReadU32(pv)), c,
                 "[HTTP] 1) Call HttpCmSetEstTimerLen failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
// The selector 1 separates this from id 9, which passes 0. As both call the same operation, the
// "1)" and "2)" in their texts show which of them failed.
uint32_t HttpCmConfigParamSetTimerReEstMax(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmSetEstTimerLen(c, 1, ReadU32(pv)), c,
                 "[HTTP] 2) Call HttpCmSetEstTimerLen failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
// The one handler that uses ulIndex: ids 13, 14, 15, 18 and 20 share it, and the id tells
// HttpCmSetFeatureFlag which flag the value is for.
uint32_t HttpCmConfigParamSetFlag(uint32_t c, void *pv, uint32_t ulIndex) {
    return Noted(HttpCmSetFeatureFlag(c, ulIndex, ReadU32(pv)), c,
                 "[HTTP] Call HttpCmSetFeatureFlag failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
// Works on a local copy, so the item needs no alignment and HttpCmSetPipeLineMethod cannot write
// into the caller's memory. The copy ends with this call.
uint32_t HttpCmConfigParamSetPipeLineMethod(uint32_t c, void *pv, uint32_t) {
    HttpCmPipeLineMethod stItem;
    std::memcpy(&stItem, pv, sizeof stItem);
    return Noted(HttpCmSetPipeLineMethod(c, &stItem), c,
                 "[HTTP] Call HttpCmSetPipeLineMethod failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}
uint32_t HttpCmConfigParamSetResetTimerLen(uint32_t c, void *pv, uint32_t) {
    return Noted(HttpCmSetTimerLen(c, ReadU32(pv)), c,
                 "[HTTP] Call HttpCmSetTimerLen failed. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulRet=0x%X");
}

struct SetEntry {
    uint32_t ulId;
    SetFunc pfn;
};
constexpr SetFunc kInv = HttpCmConfigParamSetInnerInvalid;
// Row number and configuration id must agree, because the entry function indexes by id and never
// searches. To support a new id, replace its kInv row or append a row and raise HTTP_CM_CFG_ID_NUM
// with it.
constexpr SetEntry g_httpCmConfigParamSetInnerCllbkFuncSt[HTTP_CM_CFG_ID_NUM] = {
    {0, kInv},
    {1, HttpCmConfigParamAddLocIPAddr},
    {2, HttpCmConfigParamDelLocIPAddr},
    {3, kInv},
    {4, HttpCmConfigParamAddPerstLnk},
    {5, HttpCmConfigParamDelPerstLnk},
    {6, kInv},
    {7, HttpCmConfigParamSetTimerWaitRsp},
    {8, HttpCmConfigParamSetTimerKeepAlive},
    {9, HttpCmConfigParamSetTimerReEstMin},
    {10, HttpCmConfigParamSetTimerReEstMax},
    {11, kInv},
    {12, kInv},
    {13, HttpCmConfigParamSetFlag},
    {14, HttpCmConfigParamSetFlag},
    {15, HttpCmConfigParamSetFlag},
    {16, HttpCmConfigParamSetTimerKAMilliSec},
    {17, HttpCmConfigParamSetPipeLineMethod},
    {18, HttpCmConfigParamSetFlag},
    {19, kInv},
    {20, HttpCmConfigParamSetFlag},
    {21, HttpCmConfigParamSetResetTimerLen},
    {22, kInv},
};
// Checked by the compiler through the static_assert below, so it costs nothing at run time.
// Swapping rows 7 and 8, for example, gives ulId 8 at index 7 and stops the build.
constexpr bool IdsMatchIndex() {
    for (uint32_t i = 0; i < HTTP_CM_CFG_ID_NUM; ++i)
        if (g_httpCmConfigParamSetInnerCllbkFuncSt[i].ulId != i) return false;
    return true;
}
static_assert(IdsMatchIndex());

}  // namespace

extern "C" uint32_t HttpCmConfigParamSetInner(uint32_t ulCtxId, uint32_t ulCfgId, void *pvItem) {
    HTTP_TRACE_AS("HttpApiCmConfigParamSetInner");
    // Must precede the dispatch, since ReadU32 and the memcpy in the pipeline handler read through
    // the pointer at once. Null and an unknown id give the same error kind here; only the printed
    // text differs.
    if (pvItem == nullptr) {
        HTTP_DBG_PRINT(3, "[HTTP] Invalid Config Item Value. FUNC: %s, ExtInfo: ulHttpCmCfgId=%lu, ulHttpCmCtxId=%lu.",
                       static_cast<unsigned long>(ulCfgId), static_cast<unsigned long>(ulCtxId));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    if (ulCfgId >= HTTP_CM_CFG_ID_NUM) {
        HTTP_DBG_PRINT(3, "[HTTP] Invalid Config ID. FUNC: %s, ExtInfo: ulHttpCmCtxId=%lu, ulHttpCmCfgId=%lu",
                       static_cast<unsigned long>(ulCtxId), static_cast<unsigned long>(ulCfgId));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The id is passed on as ulIndex, although just the flag handler reads it.
    return g_httpCmConfigParamSetInnerCllbkFuncSt[ulCfgId].pfn(ulCtxId, pvItem, ulCfgId);
}
