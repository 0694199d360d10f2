// Stream delimiter: a framed unit becomes a message block on its link, and the body-info
// callbacks of the two delimiters by body type.
#include "cm_dlmt_update.h"

#include "diag.h"

// Turns one unit cut by the framing engine into a message block on its link, with a small callback
// for each body type. HttpCmDlmtUpdate allocates the block, stores the unit's bytes, stamps type
// and last flag, then lets the table entry for the framing state's body type set the block's own
// body type or refuse it. HttpCmDlmtUpdateExt serves the boundary-only delimiter: it makes no
// block and only checks that the body type is an accepted one. Neither changes the framing state,
// which must already stand behind the unit.
HTTP_SOURCE_FILE(45, HTTP_LOGMOD_CM)

namespace {

using HttpCmDlmtBodyInfoFunc = uint32_t (*)(HttpCmCtx *, HttpCmCb *, const HttpCmDlmtInfo *,
                                            HttpCmMsgBlk *);
using HttpCmDlmtBodyInfoExtFunc = uint32_t (*)(const HttpCmDlmtInfo *);

struct BodyInfoEntry {
    uint32_t ulKey;
    HttpCmDlmtBodyInfoFunc pfn;
};
struct BodyInfoExtEntry {
    uint32_t ulKey;
    HttpCmDlmtBodyInfoExtFunc pfn;
};

// Frees k before failing, which is how HttpCmDlmtUpdate leaves no block behind; k must not be
// touched after this returns.
uint32_t HttpCmmsgBodyTypeDefault(HttpCmCtx *x, HttpCmCb *b, const HttpCmDlmtInfo *st, HttpCmMsgBlk *k) {
    static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
    HTTP_LOG(2, "[HTTP] Invalid message body type. FUNC: %s, ExtInfo: bodytype=0x%X.", st->enBodyType);
    return HTTP_ERR(210);
}
// The block is marked bodyless only once the message is complete; without that flag its body type
// stays as the allocation left it.
uint32_t HttpCmmsgBodyTypeNoBody(HttpCmCtx *, HttpCmCb *, const HttpCmDlmtInfo *st, HttpCmMsgBlk *k) {
    if ((st->ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0) k->enBodyType = HTTP_CM_BODY_NONE;
    return 0;
}
uint32_t HttpCmmsgBodyTypeChunked(HttpCmCtx *, HttpCmCb *, const HttpCmDlmtInfo *, HttpCmMsgBlk *k) {
    k->enBodyType = HTTP_CM_BODY_CHUNKED;
    return 0;
}
uint32_t HttpCmmsgBodyTypeCL(HttpCmCtx *, HttpCmCb *, const HttpCmDlmtInfo *, HttpCmMsgBlk *k) {
    k->enBodyType = HTTP_CM_BODY_CL;
    return 0;
}
// The body runs until the link closes: the block's body type stays all-ones.
uint32_t HttpCmmsgBodyTypeClose(HttpCmCtx *, HttpCmCb *, const HttpCmDlmtInfo *, HttpCmMsgBlk *) { return 0; }

// The position is the body type, so the refused values 0, 4 and 6 need rows too; dropping the row
// for 4 would move 5 out of place.
constexpr BodyInfoEntry g_HttpCmDlmtUpdateBodyInfoCllbkFuncSt[] = {
    {0, HttpCmmsgBodyTypeDefault}, {1, HttpCmmsgBodyTypeNoBody}, {2, HttpCmmsgBodyTypeChunked},
    {3, HttpCmmsgBodyTypeCL},      {4, HttpCmmsgBodyTypeDefault}, {5, HttpCmmsgBodyTypeClose},
    {6, HttpCmmsgBodyTypeDefault},
};

uint32_t HttpCmmsgBodyTypeExtDefault(const HttpCmDlmtInfo *st) {
    HTTP_LOG(2, "[HTTP] Invalid message body type. FUNC: %s, ExtInfo: bodytype=0x%X.", st->enBodyType);
    return HTTP_ERR(210);
}
// The chunk in hand is the framing's own (it is cleared once whole): nothing to do per unit.
uint32_t HttpCmmsgBodyTypeExtFine(const HttpCmDlmtInfo *) { return 0; }

constexpr BodyInfoExtEntry g_HttpCmDlmtUpdateBodyInfoExtCllbkFuncSt[] = {
    {0, HttpCmmsgBodyTypeExtDefault}, {1, HttpCmmsgBodyTypeExtFine},    {2, HttpCmmsgBodyTypeExtFine},
    {3, HttpCmmsgBodyTypeExtFine},    {4, HttpCmmsgBodyTypeExtDefault}, {5, HttpCmmsgBodyTypeExtFine},
    {6, HttpCmmsgBodyTypeExtDefault},
};

template <typename T, size_t N>
constexpr bool KeysAreIndexes(const T (&table)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (table[i].ulKey != i) return false;
    return true;
}
// Lookup indexes without comparing ulKey, so a row out of order must fail the build here instead
// of picking a wrong callback.
static_assert(KeysAreIndexes(g_HttpCmDlmtUpdateBodyInfoCllbkFuncSt));
static_assert(KeysAreIndexes(g_HttpCmDlmtUpdateBodyInfoExtCllbkFuncSt));

// A body type without an entry uses the entry of key 0.
template <typename T, size_t N>
const T &Lookup(const T (&table)[N], uint32_t enBodyType) {
    // All-ones, the undetermined type, and other values from 7 up land on entry 0 and end in error
    // 210, while 3 picks the Content-Length entry.
    return table[enBodyType < N ? enBodyType : 0];
}

}  // namespace

uint32_t HttpCmDlmtUpdate(HttpCmCtx *x, HttpCmCb *b, HttpCmMsgCb *m, const HttpCmDlmtInfo *st,
                          const HttpCmDlmtUnit *u, const uint8_t *pucStreamData) {
    HTTP_TRACE();
    HttpCmMsgBlk *k = nullptr;
    uint32_t ulRet = HttpCmMsgAllocMsgBlk(x, b, &k);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpCmMsgAllocMsgBlk failed. FUNC: %s, ExtInfo: pstCmCtx=%p, pstCmCb=%p, ulRet=0x%X.",
                 static_cast<void *>(x), static_cast<void *>(b), ulRet);
        HTTP_LOG(2, "[HTTP] Call HttpCmDlmtSaveMsgBlkInfo failed. FUNC: %s, ExtInfo: pstCmCtx=%p, pstCmCb=%p, ulRet=0x%X.",
                 static_cast<void *>(x), static_cast<void *>(b), ulRet);
        return ulRet;
    }
    // Trimmed line breaks are taken from the stream but kept out of the block: with ulTakeLen 42
    // and ulBlkOffset 2, the block gets 40 bytes starting at byte 2.
    const uint32_t ulLen = u->ulTakeLen - u->ulBlkOffset;
    ulRet = HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, ulLen, pucStreamData + u->ulBlkOffset,
                                     &k->hdlData);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Call HttpApiSmCreateRefString failed. FUNC: %s, ExtInfo: ulStreamLen=0x%X, "
                    "pstMsgBlk->hdlData=%p, pucStreamData=%p, ulRet=0x%X.",
                 ulLen, static_cast<void *>(k->hdlData), static_cast<const void *>(pucStreamData), ulRet);
        static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
        HTTP_LOG(2, "[HTTP] Call HttpCmDlmtSaveMsgBlkInfo failed. FUNC: %s, ExtInfo: pstCmCtx=%p, pstCmCb=%p, ulRet=0x%X.",
                 static_cast<void *>(x), static_cast<void *>(b), ulRet);
        return ulRet;
    }
    k->ulHttpMsgCbId = m->ulHttpMsgCbId;
    k->enMsgType = u->enMsgType;
    k->bIsLastBlk = u->bIsLastBlk;
    // After an interim response the state is already the final response's: the unit itself was
    // a whole head without body.
    HttpCmDlmtInfo stUnit = *st;
    if (u->enMsgType == HTTP_CM_BLK_RSP_INTERIM) {
        stUnit.enBodyType = HTTP_CM_BODY_NONE;
        stUnit.ulFlags |= HTTP_CM_DLMT_FLAG_COMPLETE;
    }
    // When this fails the callback has already freed k, so the error path must not free it again.
    ulRet = Lookup(g_HttpCmDlmtUpdateBodyInfoCllbkFuncSt, stUnit.enBodyType).pfn(x, b, &stUnit, k);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Scan HTTP Message failed. FUNC: %s, ExtInfo: section=%d, pstDlmtInfo=%p, ulRet=0x%X.",
                 static_cast<int>(st->enSection), static_cast<const void *>(st), ulRet);
        return ulRet;
    }
    return 0;
}

uint32_t HttpCmDlmtUpdateExt(const HttpCmDlmtInfo *st, const HttpCmDlmtUnit *u) {
    HTTP_TRACE();
    // The state behind an interim head belongs to the response still to come, whose body type is
    // undetermined, so looking it up would refuse a good unit with 210.
    if (u->enMsgType == HTTP_CM_BLK_RSP_INTERIM) return 0;  // a head without body
    const uint32_t ulRet = Lookup(g_HttpCmDlmtUpdateBodyInfoExtCllbkFuncSt, st->enBodyType).pfn(st);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Call HttpCmDlmtUpdateExt failed. FUNC: %s, ExtInfo:   ulRet=0x%X.", ulRet);
    return ulRet;
}
