// The connection manager's module state, contexts, control blocks and pools, and the internal
// operations its translation units share.
//
// Locks (when the host registered mutexes): a link's pCmCbMutex is taken before the context's
// pCmCtxMutex, pCmDelimitInfoMutex or pCmStatMutex; the delimit mutex may be taken inside the
// context mutex. Never context -> link, link -> link or delimit -> context. Each function below
// says which lock it expects held ("holds: ...") or that it takes its own.
#ifndef ZOR_CM_CM_INTERNAL_H
#define ZOR_CM_CM_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "cm_dlmt_info.h"
#include "ssp.h"
#include "zorhttp/cm.h"

// Timer names and the global group's two timers.
enum : uint32_t {
    HTTP_CM_TIMER_WAIT_RSP = 101,
    HTTP_CM_TIMER_LINK = 102,
    HTTP_CM_TIMER_GLB = 103,
};
enum : uint32_t {
    HTTP_CM_GLB_TIMER_KEEP_ALIVE = 0,
    HTTP_CM_GLB_TIMER_DEL_LINK = 1,
};
constexpr uint32_t kHttpCmKeepAliveTickMs = 1000;
constexpr uint32_t kHttpCmDelLinkTimerMs = 2000;
constexpr uint32_t kHttpCmReEstStepMs = 1000;
constexpr uint32_t kHttpCmReEstPauseMs = 30000;
constexpr uint32_t kHttpCmPerstBatch = 50;
// Longest keep-alive: one week.
constexpr uint32_t kHttpCmMaxKeepAliveMin = 10080;

// Link events.
enum : uint32_t {
    HTTP_CM_FSM_EVT_NEW_CONN_PENDING = 1,
    HTTP_CM_FSM_EVT_EST_SUCC = 2,
    HTTP_CM_FSM_EVT_EST_FAIL = 3,
    HTTP_CM_FSM_EVT_DISCONNECT = 4,
    HTTP_CM_FSM_EVT_SEND_MSG = 5,
    HTTP_CM_FSM_EVT_RECV_MSG = 6,
    HTTP_CM_FSM_EVT_SND_SUCC = 7,
    HTTP_CM_FSM_EVT_SND_FAIL = 8,
    HTTP_CM_FSM_EVT_NO_RES = 9,
    HTTP_CM_FSM_EVT_CONG = 10,
    HTTP_CM_FSM_EVT_CONG_DISPEL = 11,
    HTTP_CM_FSM_EVT_CANCEL_REQ = 12,
    HTTP_CM_FSM_EVT_DESTROY = 13,
    HTTP_CM_FSM_EVT_WAIT_RSP_EXPIRE = 14,
    HTTP_CM_FSM_EVT_LINK_TIMER_EXPIRE = 15,
    HTTP_CM_FSM_EVT_ACT_LINK = 16,
    HTTP_CM_FSM_EVT_DEA_LINK = 17,
    HTTP_CM_FSM_EVT_TLS_EST_SUCC = 18,
    HTTP_CM_FSM_EVT_TLS_EST_FAIL = 19,
    HTTP_CM_FSM_EVT_NUM = 20,
};
constexpr uint32_t kHttpCmFsmStateNum = 8;

// Link flag word.
enum : uint32_t {
    HTTP_CM_CB_FLAG_START_TIMER = 1u << 0,
    HTTP_CM_CB_FLAG_SERVER = 1u << 1,
    HTTP_CM_CB_FLAG_ABNORMAL = 1u << 2,
    HTTP_CM_CB_FLAG_TPT_CONG = 1u << 3,
    HTTP_CM_CB_FLAG_ANNOUNCED = 1u << 4,
    HTTP_CM_CB_FLAG_PEER_CLOSE = 1u << 5,  // a request or response said close: no later request is taken
    HTTP_CM_CB_FLAGS_CLEARED_AT_FREE = 0x3Fu,
};

// Message flag word.
enum : uint32_t {
    HTTP_CM_MSG_FLAG_RSP_FINISHED = 1u << 0,
    HTTP_CM_MSG_FLAG_REQ_FINISHED = 1u << 1,
    HTTP_CM_MSG_FLAG_CANCELED = 1u << 2,
    HTTP_CM_MSG_FLAG_START_TIMER = 1u << 3,
    HTTP_CM_MSG_FLAG_NON_PERST_REQ = 1u << 4,
    HTTP_CM_MSG_FLAG_NON_PERSISTENT = 1u << 5,
};

// Where a message is: ulListIn.
enum : uint32_t {
    HTTP_CM_LIST_NONE = 1,  // on no link list (possibly waiting in a group)
    HTTP_CM_LIST_PIPE = 2,
    HTTP_CM_LIST_WAIT = 3,
};

// Feature bits of ulFeatureFlag.
enum : uint32_t {
    HTTP_CM_FEATURE_SEC_SEL = 1u << 0,
    HTTP_CM_FEATURE_PIPELINE = 1u << 1,
    HTTP_CM_FEATURE_DYN_PERST = 1u << 2,
    HTTP_CM_FEATURE_NON_PERST = 1u << 3,
};

constexpr uint32_t kHttpCmFreeProtType = 3;  // protocol type of a free group
constexpr uint32_t kHttpCmMaxAddrNum = 0x0AAAAAAAu;  // 24 bytes an address still fit 32 bits

struct HttpCmGrpCb;
struct HttpCmMsgCb;

// Link control block.
struct HttpCmCb {
    HttpListNode stNode;     // in StaticPerstConnList, DynPerstConnList or NonPerstConnList
    HttpListNode stTlsNode;  // in its TLS context control block's user list
    uint32_t bIsUsed;
    uint32_t ulHttpCmCtxId;
    uint32_t ulHttpCmCbId;
    uint32_t ulUserLinkId;
    uint32_t ulTptLinkId;
    uint32_t ulTlsType;
    void *pvTlsCtx;
    uintptr_t ulTlsParam;
    uint32_t bIsTlsConn;
    uint32_t ulCmTlsCtxCbId;
    uint32_t ulFlags;
    uint32_t enLinkType;
    uint32_t enLinkState;
    uint32_t enTptEvent;
    uint32_t ulRstCount;
    uint32_t ulPipeFlag;
    uint32_t ulCmTimeStamp;
    uint32_t ulTimerSeq;  // survives free and re-allocation
    uint32_t ulTptTimeStamp;
    uint32_t enProtType;
    HttpEndPointAddr stLocEndPoint;  // address arrays owned by the block (module 1)
    HttpEndPointAddr stRemEndPoint;
    HttpCmGrpCb *pstGrpCb;
    HttpList stPipeList;  // ulPipeCount: sent and unanswered, or being received and answered
    HttpList stWaitList;  // ulCacheCount: queued, not yet sent
    HttpCmMsgCb *pstRecvMsgCb;
    HttpList stMsgBlkList;
    void *pCmCbMutex;  // survives free and re-allocation
    uint32_t aulExtDlmtWord[2];  // the boundary-only delimiter's, under the delimit mutex
};

// Destination group.
struct HttpCmGrpCb {
    HttpListNode stNode;  // in the context's group list
    uint32_t bIsUsed;
    uint32_t ulHttpGrpCbId;
    uint32_t ulRefs;
    uint32_t enProtType;
    HttpEndPointAddr stRemEndPoint;  // address array owned by the block (module 1)
    HttpList stWaitMsgCbList;
};

struct HttpCmMethod {
    uint32_t enMethodType;
    HttpSmString *pstrMethodType;  // extension method (module 1), or null
};

// Message control block.
struct HttpCmMsgCb {
    HttpListNode stNode;  // in a link's pipe or wait list, or a group's waiting list
    uint32_t bIsUsed;
    uint32_t ulHttpCoreCtxId;
    uint32_t ulHttpCoreCbId;
    uint32_t ulHttpCmCtxId;
    uint32_t ulHttpCmCbId;
    uint32_t ulHttpGrpCbId;
    uint32_t ulHttpMsgCbId;
    uint32_t ulCoreTimeStamp;
    uint32_t ulTimerSeq;  // survives free and re-allocation
    HttpCmMethod stMethod;
    int32_t iReqMsgType;
    int32_t iRspMsgType;
    uint32_t ulPipeFlag;
    uint32_t ulTlsType;
    void *pvTlsCtx;
    uintptr_t ulTlsParam;
    uint32_t ulFlags;
    HttpRefStrHdl pstSendBuf;
    HttpRefStrHdl pstRecvBuf;
    HttpCmMsgAuxInfo stAuxInfo;
    uint32_t bIsLastPiece;
    HttpCmDlmtInfo stDlmtInfo;
    HttpList stCachedIndList;  // HttpCmCachedMsgInd, in arrival order
    HttpList stCachedReqList;  // HttpCmCachedMsgReq, in sending order
    uint32_t ulListIn;
    uint32_t bIsFirstMsg;
};

// Received message block.
struct HttpCmMsgBlk {
    HttpListNode stNode;  // in its link's block list
    uint32_t bIsUsed;
    uint32_t ulHttpMsgCbId;
    uint32_t ulMsgBlkId;
    uint32_t enMsgType;
    uint32_t enBodyType;
    uint32_t bIsLastBlk;
    HttpRefStrHdl hdlData;
};

// Held indication: a received request block whose message the core has not taken yet.
struct HttpCmCachedMsgInd {
    HttpListNode stNode;
    uint32_t bIsUsed;
    uint32_t ulCmCachedMsgCbId;
    uint32_t ulHttpMsgCbId;
    HttpCoreCmMsg stMsg;  // pstMsg is a counted reference
};

// Held piece of a request waiting to be sent.
struct HttpCmCachedMsgReq {
    HttpListNode stNode;
    uint32_t bIsUsed;
    uint32_t ulCmCachedMsgCbId;
    HttpRefStrHdl hdlData;
};

// One host TLS context in use.
struct HttpCmTlsCtxCb {
    HttpListNode stNode;  // in stTlsCtxCbList
    uint32_t bIsUsed;
    uint32_t ulCmTlsCtxCbId;
    void *pvTlsCtx;
    HttpList stCmCbList;  // links bound to it, through their stTlsNode
};

struct HttpCmCtx {
    uint32_t ulHttpCmCtxId;
    uint32_t bIsUsed;
    uint32_t ulMaxGrpCbNum;
    HttpCmGrpCb *pstGrpCbArray;
    HttpLstmHdl hdlGrpCbList;
    HttpList stGrpList;
    uint32_t ulMaxCmCbNum;
    HttpCmCb *pstCmCbArray;
    HttpLstmHdl hdlCmCbList;
    HttpList StaticPerstConnList;
    HttpList DynPerstConnList;
    uint32_t ulKeepAliveTimerSeq;
    HttpList NonPerstConnList;
    uint32_t ulDelLinkTimerSeq;
    uint32_t ulMaxMsgCbNum;
    HttpCmMsgCb *pstMsgCbArray;
    HttpLstmHdl hdlMsgCbList;
    uint32_t ulCongRptCount;
    uint8_t ucCongThresh;
    uint8_t ucCongDispel;
    uint32_t ulCongMsgNum;
    uint32_t ulCongDispelMsgNum;
    std::atomic<uint32_t> ulFeatureFlag;  // read-modify-writes only
    uint32_t ulSrvMsgTimeStamp;
    uint32_t ulKeepAliveTick;
    uint32_t ulReEstTimerLen;
    uint32_t ulTimerWaitRsp;
    uint32_t ulKeepAliveSecs;
    uint32_t ulTimerReEstMin;
    uint32_t ulTimerReEstMax;
    uint32_t ulTimerLen;
    void *pCmCbTimerGrp;
    void *pMsgCbTimerGrp;
    void *pGlbTimerGrp;
    uint32_t ulLocAddrNum;
    HttpEndPointAddr *pstLocAddrList;
    uint32_t ulMsgSndCnt;
    uint32_t ulMsgRcvCnt;
    uint32_t ulLinkRecvCnt;
    uint32_t ulLinkCreateCnt;
    uint32_t ulLinkDeleteCnt;
    void *pCmStatMutex;
    uint32_t ulMsgBlkCbNum;
    HttpCmMsgBlk *pstMsgBlockArray;
    HttpLstmHdl hdlMsgBlkCbList;
    uint32_t ulCmMaxCachedMsgNumInd;
    HttpCmCachedMsgInd *pstCmCachedMsgArrayInd;
    HttpLstmHdl hdlCmCachedMsgIndList;
    uint32_t ulCmMaxCachedMsgNumReq;
    HttpCmCachedMsgReq *pstCmCachedMsgArrayReq;
    HttpLstmHdl hdlCmCachedMsgReqList;
    uint32_t ulMaxTlsCtxCbNum;
    HttpCmTlsCtxCb *pstCmTlsCtxCbArray;
    HttpLstmHdl hdlCmTlsCtxCbList;
    HttpList stTlsCtxCbList;
    HttpCmExtDlmtInfo *pstDlmtInfoCbArray;
    void *pCmCtxMutex;
    void *pCmDelimitInfoMutex;
    uint32_t bIsDelLinkIdle;
    uint32_t bIsTrcBeforeTptAdp;
    uint32_t bIsDelimitCmpltMsgCL;
    uint32_t ulMaxClsModeMsgBlkSize;
    uint32_t ulMaxCLVal;
    uint32_t ulMaxChunkSize;
    uint32_t ulPipelineMethodMask;
    // Set when the delete-link timer could not be started: the next keep-alive tick runs the
    // delete-link walk instead.
    uint32_t bIsDelLinkPending;
    // The host TLS context being freed: no new use of it until the host's free returns.
    void *pvTlsCtxFreeing;
};

typedef uint32_t (*HttpCmFsmFunc)(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, void *pvPara,
                                  uint32_t enEvent);

// Read by the maintenance dump only; nothing of the connection manager writes it.
struct HttpCmLastErr {
    uint32_t aulWords[8];
};

struct HttpStackCmInfo {
    uint32_t ulHttpCmPid;
    uint32_t ulHttpCmMaxCtx;  // HTTP_CM_MAX_CTX: 0 while not initialised
    HttpCmCtx *pstCmCtx;
    HttpCmCallbackParam stCallback;  // the twelve entries; ulMagic is not kept
    HttpCmTlsCallbackParam stTlsCallback;  // the six entries; ulMagic is not kept
    HttpCmFsmFunc *pstCmFsmData;  // kHttpCmFsmStateNum x HTTP_CM_FSM_EVT_NUM
    HttpCmLastErr stLastErr;
    HttpRefStrHdl hdlLastErrMsg;
};

extern "C" {
extern HttpStackCmInfo g_httpStackCmInfo;
}
#define HTTP_CM_MAX_CTX (g_httpStackCmInfo.ulHttpCmMaxCtx)

// ---- locks ----
// A link's use flag, whole id and state are read before its mutex is taken (the id check of every
// entry, then re-checked under the mutex): they are written and read there as relaxed atomics so
// that the early read is defined; the mutex orders everything else.
inline uint32_t HttpCmPeek(const uint32_t &ulWord) { return __atomic_load_n(&ulWord, __ATOMIC_RELAXED); }
inline void HttpCmPoke(uint32_t &ulWord, uint32_t ulValue) { __atomic_store_n(&ulWord, ulValue, __ATOMIC_RELAXED); }
inline bool HttpCmHasMutexes() { return g_httpSmpSspInfo.pfnMutexLock != nullptr; }
// 0, or the host's non-zero answer; nothing is taken without registered mutexes.
[[nodiscard]] inline uint32_t HttpCmMutexLock(uint32_t ulLoc, void *pvMutex) {
    HttpSspMutexLockFunc pfn = g_httpSmpSspInfo.pfnMutexLock;
    if (pfn == nullptr || pvMutex == nullptr) return 0;
    return pfn(ulLoc, pvMutex, 0);
}
inline void HttpCmMutexUnlock(uint32_t ulLoc, void *pvMutex) {
    HttpSspMutexUnlockFunc pfn = g_httpSmpSspInfo.pfnMutexUnlock;
    if (pfn != nullptr && pvMutex != nullptr) pfn(ulLoc, pvMutex);
}
#define HTTP_CM_LOCK(m) HttpCmMutexLock(HTTP_LOCK_LOC(), (m))
#define HTTP_CM_UNLOCK(m) HttpCmMutexUnlock(HTTP_LOCK_LOC(), (m))

inline void HttpCmCtxEnter(uint32_t ulCtxId) {
    if (g_httpSmpSspInfo.pfnCtxLock != nullptr) g_httpSmpSspInfo.pfnCtxLock(ulCtxId);
}
inline void HttpCmCtxLeave(uint32_t ulCtxId) {
    if (g_httpSmpSspInfo.pfnCtxUnlock != nullptr) g_httpSmpSspInfo.pfnCtxUnlock(ulCtxId);
}

// A context that is built; null for an id out of range or a context not in use.
inline HttpCmCtx *HttpCmUsedCtx(uint32_t ulCtxId) {
    if (ulCtxId >= HTTP_CM_MAX_CTX || g_httpStackCmInfo.pstCmCtx == nullptr) return nullptr;
    HttpCmCtx *p = &g_httpStackCmInfo.pstCmCtx[ulCtxId];
    return p->bIsUsed == 1 ? p : nullptr;
}

// ---- identity of a link across a released mutex ----
struct HttpCmCbMark {
    HttpCmCb *pstCmCb;
    uint32_t ulHttpCmCbId;
    uint32_t ulTptTimeStamp;
};
inline HttpCmCbMark HttpCmNoteCmCb(HttpCmCb *pstCmCb) {
    return HttpCmCbMark{pstCmCb, pstCmCb->ulHttpCmCbId, pstCmCb->ulTptTimeStamp};
}
// Still the same link, in use? (holds: the link's mutex)
inline bool HttpCmCmCbIsSame(const HttpCmCbMark &m) {
    return m.pstCmCb->bIsUsed == 1 && m.pstCmCb->ulHttpCmCbId == m.ulHttpCmCbId &&
           m.pstCmCb->ulTptTimeStamp == m.ulTptTimeStamp;
}

// A list node's block: every listed block begins with its node.
template <typename T>
inline T *HttpCmNodeOwner(HttpListNode *pstNode) {
    static_assert(offsetof(T, stNode) == 0);
    return reinterpret_cast<T *>(pstNode);
}
inline HttpCmCb *HttpCmCbOfTlsNode(HttpListNode *pstNode) {
    return reinterpret_cast<HttpCmCb *>(reinterpret_cast<uint8_t *>(pstNode) -
                                        offsetof(HttpCmCb, stTlsNode));
}

// End points of a link description.
inline HttpEndPointAddr HttpCmTptLocEp(const HttpCmTptLinkInfo *p) {
    return HttpEndPointAddr{p->iLocPort, p->ulLocIpAddrNum, p->pstLocIpAddrList};
}
inline HttpEndPointAddr HttpCmTptRemEp(const HttpCmTptLinkInfo *p) {
    return HttpEndPointAddr{p->iRemPort, p->ulRemIpAddrNum, p->pstRemIpAddrList};
}

// Statistics counters of a context (takes: the statistics mutex).
enum class HttpCmStat { MsgSnd, MsgRcv, LinkRecv, LinkCreate, LinkDelete };
void HttpCmStatAdd(HttpCmCtx *pstCmCtx, HttpCmStat enStat, uint32_t ulAmount);
// The host's statistics callback as (group, item, 1, amount, 0).
inline void HttpCmStatCall(uint32_t ulGroup, uint32_t ulItem, uint32_t ulAmount = 1) {
    HttpStatCallbackFunc pfn = g_httpSmpSspInfo.pfnStatCallback;
    if (pfn != nullptr) pfn(ulGroup, ulItem, 1, ulAmount, 0);
}

extern "C" {

// ---- configuration and contexts ----
[[nodiscard]] uint32_t HttpCmCheckCtxInitParam(const HttpCmCfgInfo *pstCmCfgInfo);
[[nodiscard]] uint32_t HttpCmCtxInit(uint32_t ulCmCtxId, const HttpCmCfgInfo *pstCmCfgInfo);
void HttpCmCtxDeInit(HttpCmCtx *pstCmCtx);
// 64-bit size of count elements, 0 when HttpStatAlloc would refuse it.
uint32_t HttpCmArraySize(uint64_t ulCount, uint64_t ulElmntSize);
// Deep copy and free of an address array (module 1).
[[nodiscard]] uint32_t HttpCmCopyAddrList(uint32_t ulNum, const HttpIpAddr *pstSrc,
                                          HttpIpAddr **ppstDst);
void HttpCmFreeEndPoint(HttpEndPointAddr *pstEp);
// Reconfigured links of the start-up, in batches (holds: nothing).
[[nodiscard]] uint32_t HttpCmInitPerstLink(HttpCmCtx *pstCmCtx);
// The re-establish length now, then the step to the next one.
uint32_t HttpCmNextReEstLen(HttpCmCtx *pstCmCtx);
// One of the host's links to a destination.
struct HttpCmTptLinkEntry {
    uint32_t ulHttpCmCtxId;
    uint32_t ulHttpCmCbId;
    uint32_t enLinkType;
    uint32_t enLinkState;
    uint32_t ulUserLinkId;
    uint32_t ulTptLinkId;
    uint32_t ulTptTimeStamp;
};
// A transport event of a link, and a framed block entering it (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmTptEventHandler(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulTlLinkId,
                                             uint32_t ulLinkEstTime, uint32_t iEvent);
[[nodiscard]] uint32_t HttpCmHndlMsgFromTpt(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgBlk *pstMsgBlk,
                                            const HttpCmMsgAuxInfo *pstRecvInfo);
// The host's links to a destination that fit the message, as records of the stack's own memory
// (the caller frees them with HttpSspOsFree).
[[nodiscard]] uint32_t HttpCmGetTptLinkInfo(HttpCmCtx *pstCmCtx, uint32_t ulUnused, uint32_t enProtType,
                                            HttpEndPointAddr *pstLoc, HttpEndPointAddr *pstRem, uint32_t *pulCount,
                                            HttpCmTptLinkEntry **ppstEntries, const HttpCmMsgCb *pstMsgCb);
// Protocol 1, one address a side, lists present, ports below 65536 (as signed values).
[[nodiscard]] uint32_t HttpCmCheckTptLinkInfo(const HttpCmTptLinkInfo *pstTptLink);

// ---- link control blocks (6.103) ----
[[nodiscard]] uint32_t HttpCmGetCmCb(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                     HttpCmCtx **ppstCmCtx, HttpCmCb **ppstCmCb);
void HttpCmInitCmCb(HttpCmCb *pstCmCb);
// Takes: context, then delimit mutex.
[[nodiscard]] uint32_t HttpCmAllocCmCb(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb,
                                       uint32_t enLinkType, uint32_t ulUserLinkId,
                                       const HttpCmTptLinkInfo *pstTptLink, HttpCmCb **ppstCmCb);
// Holds: the link's mutex.
uint32_t HttpCmFreeCmCb(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
uint32_t HttpCmResetCmCb(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulReason);
// The reset, then the link's mutex released unless an up-call lost it (17).
uint32_t HttpCmResetCmCbAndUnlock(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulReason);
// The link's own words of a link information record (not the address buffers).
void HttpCmFillLinkInfo(const HttpCmCb *pstCmCb, HttpCmLinkInfo *pstInfo);
// The host's delete-link indication of an announced link (holds: the link's mutex).
void HttpCmLinkDeleteInd(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, const char *pcFmt);
[[nodiscard]] uint32_t HttpCmCopyLinkInfoToCmCb(HttpCmCb *pstCmCb,
                                                const HttpCmTptLinkInfo *pstLinkInfo);
// Takes its own locks; the caller holds none.
[[nodiscard]] uint32_t HttpCmGetValidCmCb(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb,
                                          uint32_t enLinkType, uint32_t ulUserLinkId,
                                          const HttpCmTptLinkInfo *pstTptLink,
                                          HttpCmCb **ppstCmCb);
// A fresh block, else one made free by the delete-link walk or by ageing; never a reused link
// (holds: nothing).
[[nodiscard]] uint32_t HttpCmAllocCmCbOrAge(HttpCmCtx *pstCmCtx, uint32_t enLinkType,
                                            const HttpCmTptLinkInfo *pstTptLink, HttpCmCb **ppstCmCb);
// Holds: the context mutex.
[[nodiscard]] uint32_t HttpCmSetCmCbToTlsCtx(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                             void *pvTlsCtx);
void HttpCmSetCmCbToTlsCtxEndServer(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
// The one TLS-fit test: may a message with these TLS words ride this link?
bool HttpCmTlsFits(const HttpCmCb *pstCmCb, uint32_t ulTlsType, const void *pvTlsCtx,
                   uintptr_t ulTlsParam);

// ---- the link state writer (holds: the link's mutex) ----
void HttpCmSetCmCbToState(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t enNewState);
uint32_t HttpCmResetCmCbStaticPersisLink(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                         uint32_t ulReason);
// Holds: the link's mutex.
[[nodiscard]] uint32_t HttpCmFsmEntry(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, void *pvPara,
                                      uint32_t enEvent);
void HttpCmInitFsmTable(void);
// The filled slot of (state, event), or null (for the table's tests).
HttpCmFsmFunc HttpCmFsmSlot(uint32_t enState, uint32_t enEvent);

// ---- state handlers (holds: the link's mutex) ----
#define HTTP_CM_FSM_HANDLER(name) uint32_t name(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, void *pvPara, uint32_t enEvent)
HTTP_CM_FSM_HANDLER(HttpCmFsmIdleNewConnPending);
HTTP_CM_FSM_HANDLER(HttpCmFsmIdleEstSucc);
HTTP_CM_FSM_HANDLER(HttpCmFsmCommTptEstFail);
HTTP_CM_FSM_HANDLER(HttpCmFsmTlsConnEstSucc);
HTTP_CM_FSM_HANDLER(HttpCmFsmTlsUpgEstSucc);
HTTP_CM_FSM_HANDLER(HttpCmFsmIdleTlsConnOrTlsUpgTimerExpire);
HTTP_CM_FSM_HANDLER(HttpCmFsmIdleOrTlsConnSendMsg);
HTTP_CM_FSM_HANDLER(HttpCmFsmConnectedSendMsg);
HTTP_CM_FSM_HANDLER(HttpCmFsmBusyOrTlsUpgSendMsg);
HTTP_CM_FSM_HANDLER(HttpCmFsmBusyRecvMsg);
HTTP_CM_FSM_HANDLER(HttpCmFsmBusyOrTlsUpgTptSendFail);
HTTP_CM_FSM_HANDLER(HttpCmFsmCommTptNoResource);
HTTP_CM_FSM_HANDLER(HttpCmFsmBusyOrTlsUpgTptCongestion);
HTTP_CM_FSM_HANDLER(HttpCmFsmBusyOrTlsUpgTptCongDispel);
HTTP_CM_FSM_HANDLER(HttpCmFsmIdleTlsConnBusyOrTlsUpgCancelReq);
HTTP_CM_FSM_HANDLER(HttpCmFsmIdleTlsConnBusyOrTlsUpgWaitRspExpire);
HTTP_CM_FSM_HANDLER(HttpCmFsmCommTptDisconnect);
HTTP_CM_FSM_HANDLER(HttpCmFsmCommDestroy);
HTTP_CM_FSM_HANDLER(HttpCmFsmInactUserActLink);
HTTP_CM_FSM_HANDLER(HttpCmFsmCommUserDeaLink);
HTTP_CM_FSM_HANDLER(HttpCmFsmDefaultFunc);
// Connecting a link for the message to send on it (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmFsmIdleOrTlsConnSendMsgStartTimerSetParamAndConnect(HttpCmCb *pstCmCb, HttpCmCtx *pstCmCtx,
                                                                                 HttpCmMsgCb *pstMsgCb);
// The messages that waited while the link came up.
[[nodiscard]] uint32_t HttpCmFsmEstEnvSendCachedMsgReq(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
// A link up-call for the link itself (no message): CM events 1, 2, 14, 16 and 3.
uint32_t HttpCmHiLinkEventInd(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t enCmEvent, uint32_t ulTimeStamp);
// HTTP_CM_HI_MSG_IND for a block of a message (holds: the link's mutex, released around the call;
// 205 when the link changed meanwhile, 17 without the mutex).
uint32_t HttpCmHiMsgIndInner(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb, HttpCoreCmMsg *pstMsg);
// The link's timers and the message's wait-response timer.
[[nodiscard]] uint32_t HttpCmStartLinkTimer(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulLenMs);
void HttpCmStopLinkTimer(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
[[nodiscard]] uint32_t HttpCmRestartMsgTimer(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb);
// Every message of the link's pipe list, then wait list, told the CM event.
void HttpCmRptEventForMsgList(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t enCmEvent);
// A connection the peer opened (holds: nothing; takes the new link's mutex).
[[nodiscard]] uint32_t HttpCmNewConnHandler(HttpCmCtx *pstCmCtx, uint32_t ulLinkId, uint32_t ulLinkEstTime,
                                            const HttpCmTptLinkInfo *pstTptLink, const HttpCmTlsParam *pstTlsInfo,
                                            uint32_t *pulHttpCmCbId);
// The core's events 12, 13, 16, 17 for a link (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmCoreEventHandler(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulHttpCoreCtxId,
                                              uint32_t ulHttpCoreCbId, uint32_t ulTimeStamp, uint32_t enEvent,
                                              const HttpCmMsgAuxInfo *pstAuxInfo);

// The pipeline flag of a request: the mask when its method's bit is set, for a first block,
// with pipelining on; else 0 (a flag of 0 never pipelines).
uint32_t HttpCmGetPipelineFlag(const HttpCmCtx *pstCmCtx, uint32_t enMethodType, int32_t iMsgType);
// Link event 5 for the message on the link (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmSendCoreMsg(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb);
// A request the core named a link for (holds: the link's mutex; *pulLocked is cleared when it
// was released).
[[nodiscard]] uint32_t HttpCmSendReqSpecifyCmCb(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb,
                                                const HttpCmTptLinkInfo *pstTptLink, const uint32_t *penMethod,
                                                int32_t iMsgType, uint32_t *pulLocked);

// ---- sending and pipelining ----
[[nodiscard]] uint32_t HttpCmSendReqSpecifyIpAddr(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb,
                                                  const HttpCmTptLinkInfo *pstTptLink, const uint32_t *penMethod,
                                                  int32_t iMsgType, uint32_t enLinkType);
[[nodiscard]] uint32_t HttpCmSendCommMsg(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb);
[[nodiscard]] uint32_t HttpCmBusySendReq(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb);
[[nodiscard]] uint32_t HttpCmBusySendRsp(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb);
[[nodiscard]] uint32_t HttpCmSaveCachedMsgReq(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb);
[[nodiscard]] uint32_t HttpCmSaveCachedMsgInd(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb, const HttpCoreCmMsg *pstMsg);
[[nodiscard]] uint32_t HttpCmSendCacheMsg(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb);
[[nodiscard]] uint32_t HttpCmFsmCreateTlsConn(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
// A failed send on a busy link: link abnormal, message cancelled, event 5 to the core (the
// up-call's result; holds: the link's mutex).
uint32_t HttpCmBusySendEventInd(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb);
// The message onto the pipe list, a failure logged as the caller's (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmSetMsgCbToPipe(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb,
                                            const char *pcFunc);
// After a request went to the pipe and was sent: a failure told to the core (219), else the
// wait-response timer restarted (15 when it cannot start).
[[nodiscard]] uint32_t HttpCmPipeSendResult(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb,
                                            uint32_t ulSendRet);
// The message on the link's waiting list with its bytes held (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmBusyCacheMsgReq(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb);
// The TLS connect of an upgrade, then the link in TLS_UPG (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmStartTlsUpgrade(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, const HttpCmMsgCb *pstMsgCb);
// The end of a client exchange after the last block of a response (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmClientRecvFinalRspPostProcess(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                                           HttpCmMsgCb *pstMsgCb, uint32_t enEvent);
// The oldest message of the pipe list freed; a link with none left idles or ends.
[[nodiscard]] uint32_t HttpCmFreeFirstMsgCbInPipeList(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulReason);
// The end of a non-persistent link after its exchange.
uint32_t HttpCmReleaseCmCbNonPerstLink(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulReason);
// Deletes the transport link (holds: the link's mutex).
uint32_t HttpCmDisconnect(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t ulReason);
// Releases a message of a link with the event its reason converts to (holds: the link's mutex).
uint32_t HttpCmReleaseMsgAndRptEvent(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                     HttpCmMsgCb *pstMsgCb, uint32_t ulReason);
// CM event of a link event (0 when none).
uint32_t HttpCmLinkEvtToCmEvt(uint32_t enLinkEvent);
// Closes the least recently used idle dynamic link (holds: nothing).
[[nodiscard]] uint32_t HttpCmAgingLinkLru(HttpCmCtx *pstCmCtx);
// Link and message timer expiries.
[[nodiscard]] uint32_t HttpCmTimeOutEventHandler(HttpCmCtx *pstCmCtx, uint32_t ulIndex,
                                                 uint32_t ulTimerName, uint32_t ulSeq);

// Delivers a message's held blocks in arrival order (holds: the link's mutex; on a failure it
// is released).
[[nodiscard]] uint32_t HttpCmHiReportAndFreeCacheMsg(HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb, HttpCmCtx *pstCmCtx);
uint32_t HttpCmHiActOrDeaLink(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, bool bAct, const char *pcFunc);
// ---- groups and message lookup (6.104) ----
// Holds: the context mutex.
[[nodiscard]] uint32_t HttpCmGetValidGrpCb(HttpCmCtx *pstCmCtx, uint32_t enProtType,
                                           const HttpEndPointAddr *pstRemEp,
                                           HttpCmGrpCb **ppstGrpCb);
[[nodiscard]] uint32_t HttpCmAllocGrpCb(HttpCmCtx *pstCmCtx, uint32_t enProtType,
                                        const HttpEndPointAddr *pstRemEp, HttpCmGrpCb **ppstGrpCb);
// Takes: the context mutex (released around the up-calls).
uint32_t HttpCmFreeGrpCb(HttpCmCtx *pstCmCtx, HttpCmGrpCb *pstGrpCb, HttpCmCb *pstCmCb);
[[nodiscard]] uint32_t HttpCmReleaseMsgFromGrpCb(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb,
                                                 uint32_t ulGrpCbId, uint32_t enEvent);
// Holds: the link's mutex.
[[nodiscard]] uint32_t HttpCmGetFirstMsgCb(HttpCmCb *pstCmCb, uint32_t *pulListIn,
                                           HttpCmMsgCb **ppstMsgCb);
[[nodiscard]] uint32_t HttpCmGetMsgCbPtr(uint32_t ulCmCtxId, uint32_t ulCmCbId,
                                         uint32_t ulTlLinkId, HttpCmCb *pstCmCb,
                                         HttpCmCtx *pstCmCtx, HttpCmMsgCb **ppstMsgCb);
[[nodiscard]] uint32_t HttpCmGetMsgCbByTimeStamp(HttpCmCb *pstCmCb, uint32_t ulTimeStamp,
                                                 HttpCmMsgCb **ppstMsgCb);
[[nodiscard]] uint32_t HttpCmMatchMsgCbInCmCbCacheList(HttpCmCb *pstCmCb, uint32_t ulCoreCtxId,
                                                       uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                                       HttpCmMsgCb **ppstMsgCb);
[[nodiscard]] uint32_t HttpCmMatchMsgCbInCmCb(HttpCmCb *pstCmCb, uint32_t ulCoreCtxId,
                                              uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                              HttpCmMsgCb **ppstMsgCb);
// Holds: the context mutex.
void HttpCmMatchMsgCbInGroupList(HttpCmCtx *pstCmCtx, uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                                 uint32_t ulTimeStamp, HttpList **ppstList,
                                 HttpCmMsgCb **ppstMsgCb);
// Takes each link's mutex in turn; returns with none held.
[[nodiscard]] uint32_t HttpCmMatchMsgCbInCmCbList(HttpCmCtx *pstCmCtx, uint32_t ulCoreCtxId,
                                                  uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                                                  HttpCmCb **ppstCmCb, HttpCmMsgCb **ppstMsgCb);
// Holds: the link's mutex (and the context mutex for a group's list).
[[nodiscard]] uint32_t HttpCmGetMsgCbFromList(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                              HttpList *pstList, HttpCmMsgCb **ppstMsgCb);
// Holds: the link's mutex.
uint32_t HttpCmFreeMsgCbInList(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb,
                               uint32_t enEvent);
// The event up-call for one message (holds: nothing, or the link's mutex given as pstCmCb,
// which it releases around the call).
uint32_t HttpCmHiEventIndInner(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb,
                               uint32_t enCmEvent);

// ---- message control blocks and pools (6.105) ----
// Takes: the context mutex.
[[nodiscard]] uint32_t HttpCmMsgAllocMsgCb(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, uint32_t bIsReq,
                                           uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId,
                                           uint32_t ulCoreTimeStamp, const uint32_t *penMethod,
                                           int32_t iMsgType, HttpCmMsgCb **ppstMsgCb);
// Takes: the context mutex, and the link's for a message still on a link list.
uint32_t HttpCmMsgFreeMsgCb(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb, HttpCmCb *pstCmCb);
void HttpCmInitMsgCb(HttpCmCtx *pstCmCtx, HttpCmMsgCb *pstMsgCb);
// Holds: the link's mutex; takes the delimit mutex for the pipe list.
[[nodiscard]] uint32_t HttpCmSetMsgCbToList(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                            HttpCmMsgCb *pstMsgCb, uint32_t ulToList);
// Takes: the context mutex.
[[nodiscard]] uint32_t HttpCmMsgAllocMsgBlk(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                            HttpCmMsgBlk **ppstMsgBlk);
uint32_t HttpCmMsgFreeMsgBlk(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgBlk *pstMsgBlk);
// Holds: the context mutex.
void HttpCmFreeCmCachedMsgInd(HttpCmCtx *pstCmCtx, HttpCmCachedMsgInd *pstInd);
void HttpCmFreeCmCachedMsgReq(HttpCmCtx *pstCmCtx, HttpCmCachedMsgReq *pstReq);
[[nodiscard]] uint32_t HttpCmAllocTlsCtxCb(HttpCmCtx *pstCmCtx, void *pvTlsCtx,
                                           HttpCmTlsCtxCb **ppstTlsCtxCb);
void HttpCmFreeTlsCtxCb(HttpCmCtx *pstCmCtx, HttpCmTlsCtxCb *pstTlsCtxCb);
HttpCmTlsCtxCb *HttpCmGetTlsCtxCb(HttpCmCtx *pstCmCtx, const void *pvTlsCtx);
// Takes: the context mutex.
uint32_t HttpCmReleaseMsgBlkLst(HttpCmCtx *pstCmCtx, HttpList *pstBlkList);
// Congestion checks after a message was taken or freed (take: the context mutex).
// The host's local end point for a remote one: exactly one address (the caller owns the array,
// module 9 through the stack's own memory control).
[[nodiscard]] uint32_t HttpCmGetLocEndPoint(uint32_t ulHttpCmCtxId, HttpEndPointAddr *pstRemEp,
                                            HttpEndPointAddr *pstLocEp, HttpRefStrHdl *phdlAuxData);
// Linger close of a server link (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmLingerClose(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
// Is a block a 101 response, a 2xx response? (1 or 0)
uint32_t HttpCmIs101Rsp(HttpRefStrHdl hdlMsg);
uint32_t HttpCmIs2xxRsp(HttpRefStrHdl hdlMsg);
uint32_t HttpCmCongestionCheck(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
uint32_t HttpCmCongDispelCheck(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
void HttpCmMsgBlkClear(HttpCmMsgBlk *pstBlk);

// ---- time-outs (6.107) ----
void HttpCmKeepAliveTimeOutHandler(HttpCmCtx *pstCmCtx);
void HttpCmDelLinkTimeOutHandler(HttpCmCtx *pstCmCtx, uint32_t ulSeq);
ZOR_API void HttpApiCmTimeOutHandlerInnerGlb(uint32_t ulIndex, HttpCmCtx *pstCmCtx, uint32_t ulSeq,
                                             uint32_t ulTimerName, uint32_t ulCtxId);

// ---- configured links, timer lengths, local addresses (run between the context hooks) ----
[[nodiscard]] uint32_t HttpCmAddPerstLink(uint32_t ulCmCtxId, HttpCmPerstLinkInfo *pstPerstLink);
[[nodiscard]] uint32_t HttpCmDelPerstLink(uint32_t ulCmCtxId, HttpCmPerstLinkInfo *pstPerstLink);
[[nodiscard]] uint32_t HttpCmGetPerstLink(uint32_t ulCmCtxId,
                                          HttpCmPerstLinkGetInfo *pstPerstLinkInfo);
[[nodiscard]] uint32_t HttpCmGetLinkInfoByIpAddr(uint32_t ulCmCtxId,
                                                 HttpCmLinkInfoByAddr *pstLinkQuery);
[[nodiscard]] uint32_t HttpCmGetLinkInfoByCmCbId(uint32_t ulHttpCmCtxId,
                                                 HttpCmLinkInfoByCmCb *pstLinkInfo);
[[nodiscard]] uint32_t HttpCmSetWaitRspTimerLen(uint32_t ulCmCtxId, uint32_t ulTimerLen);
[[nodiscard]] uint32_t HttpCmGetWaitRspTimerLen(uint32_t ulCmCtxId, uint32_t *pulTimerLen);
[[nodiscard]] uint32_t HttpCmSetKeepAliveTimerLen(uint32_t ulCmCtxId, uint32_t bIsMilliSec,
                                                  uint32_t ulValue);
[[nodiscard]] uint32_t HttpCmGetKeepAliveTimerLen(uint32_t ulCmCtxId, uint32_t bIsMilliSec,
                                                  uint32_t *pulValue);
[[nodiscard]] uint32_t HttpCmSetEstTimerLen(uint32_t ulCmCtxId, uint32_t bIsMax, uint32_t ulValue);
[[nodiscard]] uint32_t HttpCmGetEstTimerLen(uint32_t ulCmCtxId, uint32_t bIsMax,
                                            uint32_t *pulValue);
[[nodiscard]] uint32_t HttpCmSetTimerLen(uint32_t ulCmCtxId, uint32_t ulTimerLen);
[[nodiscard]] uint32_t HttpCmGetTimerLen(uint32_t ulCmCtxId, uint32_t *pulTimerVal);
// Holds: the link's mutex.
[[nodiscard]] uint32_t HttpCmRestartEstTimer(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb);
[[nodiscard]] uint32_t HttpCmAddLocAddr(uint32_t ulCmCtxId, const HttpEndPointAddr *pstLocAddr);
[[nodiscard]] uint32_t HttpCmDelLocAddr(uint32_t ulCmCtxId, const HttpEndPointAddr *pstLocAddr);
[[nodiscard]] uint32_t HttpCmGetLocAddr(uint32_t ulCmCtxId, HttpLocAddrInfo *pstLocAddrInfo);
// Feature switches and pipelining settings.
[[nodiscard]] uint32_t HttpCmSetFeatureFlag(uint32_t ulCmCtxId, uint32_t ulCfgId, uint32_t ulValue);
[[nodiscard]] uint32_t HttpCmGetFeatureFlag(uint32_t ulCmCtxId, uint32_t ulCfgId,
                                            uint32_t *pulValue);
[[nodiscard]] uint32_t HttpCmSetPipeLineMethod(uint32_t ulCmCtxId,
                                               const HttpCmPipeLineMethod *pstItem);
[[nodiscard]] uint32_t HttpCmGetPipeLineMethod(uint32_t ulCmCtxId, HttpCmPipeLineMethod *pstItem);

}  // extern "C"

// The 32-bit layout of the host's records.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HttpCmComParam) == 12);
static_assert(sizeof(HttpCmTptLinkInfo) == 28);
static_assert(sizeof(HttpCmPerstLinkInfo) == 48);
static_assert(sizeof(HttpCmLinkInfo) == 52);
static_assert(sizeof(HttpCmLinkKey) == 16);
static_assert(sizeof(HttpCmMsgAuxInfo) == 20);
static_assert(sizeof(HttpCmTrcRecord) == 32);
static_assert(sizeof(HttpCmCallbackParam) == 52);
static_assert(offsetof(HttpCmCfgInfo, ucCongThresh) == 68);
static_assert(offsetof(HttpCmCfgInfo, bIsSupSecSel) == 72);
static_assert(sizeof(HttpCmCfgInfo) == 112);
#endif
static_assert(offsetof(HttpCmTptLinkInfo, iLocPort) == offsetof(HttpCmLinkInfo, iLocPort) -
                                                            offsetof(HttpCmLinkInfo, enProtType));
static_assert(sizeof(HttpCmTptLinkInfo) ==
              sizeof(HttpCmLinkInfo) - offsetof(HttpCmLinkInfo, enProtType));

// ---- sending from the core ----
extern "C" {
// The body of the send entry: a block to its link, a new link or its group (holds: nothing).
[[nodiscard]] uint32_t HttpCmHndlMsgFromCore(HttpCmCtx *pstCmCtx, uint32_t enLinkType, uint32_t ulHttpCoreCtxId,
                                             uint32_t ulHttpCoreCbId, uint32_t ulCoreTimeStamp,
                                             const HttpCoreCmMsg *pstHttpMsg, uint32_t *pulHttpCmCbId,
                                             const HttpCmMsgAuxInfo *pstAuxInfo);
// The host's data of the message replaced when the record carries some.
void HttpCmTakeAuxData(HttpCmMsgCb *pstMsgCb, const HttpCmMsgAuxInfo *pstAuxInfo);
// A message of the pipe list by time stamp and core ids; one whose core ids are still all-ones
// takes the given ones (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmMatchMsgCbInCmCbPipeList(HttpCmCb *pstCmCb, uint32_t ulHttpCoreCtxId,
                                                      uint32_t ulHttpCoreCbId, uint32_t ulTimeStamp,
                                                      HttpCmMsgCb **ppstMsgCb);
// The link a new request to the destination can take: the first idle client link the host lists,
// else the least loaded one that pipelines it, else null; its state and whole id go out
// (holds: nothing; takes each listed link's mutex in turn).
HttpCmCb *HttpCmSearchPipelineLink(HttpCmCtx *pstCmCtx, const HttpCmTptLinkInfo *pstTptLink,
                                   const HttpCmMsgCb *pstMsgCb, uint32_t *penLinkState, uint32_t *pulCmCbId);
HttpCmCb *HttpCmSearchPipelineLinkTraverse(HttpCmCtx *pstCmCtx, const HttpCmTptLinkEntry *pstEntries,
                                           uint32_t ulCount, const HttpCmMsgCb *pstMsgCb,
                                           uint32_t *penLinkState, uint32_t *pulCmCbId);
}  // extern "C"

// ---- the transport's entries ----
// Message flag: the response to this request closes its server link.
constexpr uint32_t HTTP_CM_MSG_FLAG_CLOSES_LINK = 1u << 6;
extern "C" {
// Context id, then received bytes present (the one-call data indication's checks).
[[nodiscard]] uint32_t HttpApiCmLiTlDataIndExtValidateParams(uint32_t ulHttpCmCtxId, const HttpSmString *pstHttpMsg);
}

#endif
