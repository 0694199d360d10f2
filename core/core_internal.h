// Internal state of the transaction core: the module record, the contexts, the control blocks,
// states, events, kinds, and the lock and identity helpers every core file uses.
//
// Lock order: a transaction's mutex before hCtxMutex or hStatMutex, never the reverse.
// Application callbacks and the resolver run with the transaction mutex held; down-calls with
// it released, after which the block is checked again by its identity (HttpCoreCbRelock).
#ifndef ZOR_CORE_CORE_INTERNAL_H
#define ZOR_CORE_CORE_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "codec_ctx.h"
#include "ssp.h"
#include "zorhttp/core.h"

// ---- Kinds of the core's codes ----
enum : uint32_t {
    kCoreKindInvalidMsg = 3,
    kCoreKindInvalidParam = 4,
    kCoreKindNullPtr = 6,
    kCoreKindMalloc = 7,
    kCoreKindNotFound = 11,
    kCoreKindSvrCancel = 14,
    kCoreKindTimerStart = 15,
    kCoreKindMutexCreate = 16,
    kCoreKindLock = 17,
    kCoreKindCtx = 101,
    kCoreKindCb = 102,
    kCoreKindNoFreeCb = 103,
    kCoreKindCbMem = 104,
    kCoreKindState = 105,
    kCoreKindEvent = 106,
    kCoreKindTimeStamp = 107,
    kCoreKindHdlTimer = 108,
    kCoreKindNoSend = 109,
    kCoreKindVersion = 110,
    kCoreKindOnlyNon2xx = 111,
    kCoreKindRspUnfinished = 112,
    kCoreKindBodyTooLarge = 115,
    kCoreKindNoParkElem = 116,
    kCoreKindUsrId = 117,
    kCoreKindResolver = 301,
    kCoreKindNoResolver = 303,
};

// ---- States and events ----
enum : uint32_t {
    HTTP_CORE_STATE_IDLE = 1,
    HTTP_CORE_STATE_DNS_PENDING = 2,
    HTTP_CORE_STATE_1XX_WAIT = 3,
    HTTP_CORE_STATE_RSP_WAIT = 4,
    HTTP_CORE_STATE_SENDING = 5,
    HTTP_CORE_STATE_RECVING = 6,
    HTTP_CORE_STATE_NUM = 7,  // rows 0..6
    HTTP_CORE_STATE_FREE = 0xFFFFFFFFu,
};
enum : uint32_t {
    HTTP_CORE_EVT_APP_REQ_SEND = 1,
    HTTP_CORE_EVT_APP_REQ_CANCEL = 2,
    HTTP_CORE_EVT_NW_1XX_RECVD = 3,
    HTTP_CORE_EVT_NW_RSP_RECVD = 4,
    HTTP_CORE_EVT_REQ_RETRY = 5,
    HTTP_CORE_EVT_DECODE_FAIL = 6,
    HTTP_CORE_EVT_INVALID_MSG = 7,
    HTTP_CORE_EVT_INNER_ERR = 8,
    HTTP_CORE_EVT_SEND_FAIL = 9,
    HTTP_CORE_EVT_NO_RES = 10,
    HTTP_CORE_EVT_DISCONNECT = 11,
    HTTP_CORE_EVT_DATA_SEND = 12,
    HTTP_CORE_EVT_NW_DATA_RECVD = 13,
    HTTP_CORE_EVT_TIMEOUT = 14,
    HTTP_CORE_EVT_CM_WAIT_RSP_EXPIRE = 15,
    HTTP_CORE_EVT_NW_REQ_RECVD = 16,
    HTTP_CORE_EVT_APP_1XX_SEND = 17,
    HTTP_CORE_EVT_APP_RSP_SEND = 18,
    HTTP_CORE_EVT_NUM = 19,  // columns 0..18
};

// Timer names.
enum : uint32_t { WAIT_100_RSP = 1, WAIT_RSP = 2, DNS_QUERY = 3, WAIT_BODY = 4 };

// Release reasons and types.
enum : uint32_t {
    HTTP_RELCOM_LINK_FAIL = 1,
    HTTP_RELCOM_TIMEOUT = 2,
    HTTP_RELCOM_SEND_FAIL = 3,
    HTTP_RELCOM_NO_RES = 4,
    HTTP_RELCOM_ENCODE_FAIL = 5,
    HTTP_RELCOM_DECODE_FAIL = 6,
    HTTP_RELCOM_DNS_FAIL = 7,
    HTTP_RELCOM_DNS_TIMEOUT = 8,
    HTTP_RELCOM_TIMER_FAIL = 9,
    HTTP_RELCOM_INVALID_MSG = 10,
    HTTP_RELCOM_NO_SEND = 11,
    HTTP_RELCOM_BODY_TIMEOUT = 12,
    HTTP_RELCOM_BODY_TOO_LARGE = 13,
    HTTP_RELCOM_INNER_ERR = 14,
    HTTP_RELCOM_NONE = 0xFFFFFFFFu,
};
enum : uint32_t { HTTP_REL_IND = 1, HTTP_REL_PEER = 2, HTTP_REL_BOTH = 3, HTTP_REL_FREE = 4 };

// A configuration word written by the configuration entries and read by transactions on other
// threads without a lock.
class HttpCoreCfgWord {
public:
    uint32_t Get() const { return m_v.load(std::memory_order_relaxed); }
    void Set(uint32_t v) { m_v.store(v, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_v;
};

// ---- Parked blocks ----
struct HttpCoreCachedMsg {
    HttpListNode stNode;  // first: the lists link this node
    uint32_t bIsUsed;
    uint32_t ulCoreCachedMsgCbId;
    uint32_t ulCoreCbId;
    uint32_t bIsLastBlk;
    HttpRefStrHdl hdlData;
};

struct HttpCoreErrRspInfo {
    uint32_t bIsPerstLink;
    uint32_t ulStatusCode;
};

// ---- Transaction control block ----
struct HttpCoreCb {
    HttpMemCp *pMemCp;
    uint32_t bIsUsed;
    HttpMethod stMethod;
    uint32_t ulCoreCtxId;
    uint32_t ulCoreCbId;
    uint32_t ulHttpCmCtxId;
    uint32_t ulHttpCmCbId;
    uint32_t ulHttpUsrCtxId;
    uint32_t ulHttpUsrCbId;
    uint32_t ulTimeStamp;
    uint32_t ulTimerSeqId;  // survives free: a stale expiry of an earlier occupant never matches
    HttpUri *pstReqUri;
    HttpSmString stUriStr;
    HttpVersion stHttpVersion;
    HttpMsg *pstReqMsg;
    HttpMsg *pstRspMsg;
    HttpCoreBodyData stBodyDataInd;
    HttpRefStrHdl hdlRemainBody;
    HttpCoreNextHop stNextHop;
    uint8_t bIsServer : 1;
    uint8_t bIsPerstLink : 1;
    uint8_t bIs100Continue : 1;
    uint8_t bIsNeedUpdateCache : 1;
    uint8_t bIsPreFetchReq : 1;
    uint8_t bIsChunkInd : 1;
    uint8_t bIsChunkReq : 1;
    uint8_t bIsUserDivide : 1;
    uint8_t bIsLastChunk : 1;
    uint8_t bIsRetried : 1;
    uint8_t bIsReqMsgFinished : 1;
    uint8_t bIsRspMsgFinished : 1;
    uint8_t bIsStartTimer : 1;
    uint8_t bIsHeaderIndicated : 1;
    uint8_t ucSpare : 2;
    uint32_t enCoreCbState;
    HttpCoreAuxData stAuxData;
    uint32_t enErrReason;
    HttpList stCoreCachedSendMsgList;
    HttpList stCoreCachedRecvMsgList;
    HttpCoreErrRspInfo stErrRspInfo;
    HttpRefStrHdl hdlRawMsg;
    // Sending: the body not yet cut is hdlRemainBody from ulRemainOff on (cut by offset, never
    // copied whole); hdlWholeBody keeps the original body for the one retry.
    uint32_t ulRemainOff;
    HttpRefStrHdl hdlWholeBody;
    // Application-divided plain bodies: the announced Content-Length (all-ones: none) and the
    // bytes given so far.
    uint32_t ulAnnouncedLen;
    uint32_t ulGivenLen;
    // Receiving: the capacity of the combined body when this transaction's growing buffer holds
    // it (0 otherwise), and the 1xx responses that restarted the timer.
    uint32_t ulBodyCap;
    uint32_t ul1xxRestarts;
    // When the request's first block went down (again for the retry): the age of the entry
    // its response stores or refreshes counts from here. Year all-ones: not known.
    HttpDate stReqDate;
    // Survive free and re-allocation (never zeroed).
    void *hCbMutex;
    uint32_t ulGeneration;  // advanced under hCbMutex each time the block is taken
};

// What a caller notes of a block before it drops the block's mutex; compared when it is back.
struct HttpCoreCbIdent {
    uint32_t ulCoreCbId;
    uint32_t ulGeneration;
    uint32_t ulTimeStamp;
};

// ---- Core context ----
inline constexpr uint32_t kCoreStatNum = 14;
enum : uint32_t {
    kStatSendReqMsg = 0,
    kStatUsrReq,
    kStatRecvReqMsg,
    kStatUsrReqInd,
    kStatSendRspMsg,
    kStatUsrRsp,
    kStatRecvRspMsg,
    kStatUsrRspInd,
    kStatRecvContMsg,
    kStatUsrDataInd,
    kStatSendContMsg,
    kStatUsrDataReq,
    kStatDNS,
    kStatCache,
};

struct HttpCoreCtx {
    uint32_t ulCoreCtxId;
    uint32_t bIsUsed;
    uint32_t ulMaxCoreCbNum;
    HttpCoreCb *pHttpCoreCbArray;
    HttpLstmHdl hdlHttpCoreCbList;
    HttpCoreCfgWord ulTimerWait100;
    HttpCoreCfgWord ulTimerWaitRsp;
    HttpCoreCfgWord ulTimerDNS;
    void *hHttpCoreTimerGrp;
    HttpCoreCfgWord bIsSupportCache;
    HttpCoreCfgWord bIs100Continue;
    HttpCoreCfgWord bIsDataBlockInd;
    uint32_t ulMaxIndDataSize;
    uint32_t ulReqDataBlockSize;
    uint32_t ulNumofLocAddr;
    HttpEndPointAddr *pstLocAddrList;
    uint32_t ulNextTimeStamp;
    HttpCodecContextData *pCodecContextData;
    std::atomic<uint32_t> aulStat[kCoreStatNum];  // advanced under hStatMutex, read without
    void *hStatMutex;
    uint32_t ulCoreMaxCachedMsgNum;
    HttpCoreCachedMsg *pstCoreCachedMsgArray;
    HttpLstmHdl hdlCoreCachedMsgList;
    void *hCtxMutex;
    HttpCoreCfgWord bIsConvert304To200;
    HttpCoreCfgWord bIsSupportRangeInCache;
    HttpCoreCfgWord bIsUseCacheDynamicLruPolicy;
    HttpCoreCfgWord bIsTrcBeforeGlue;
    HttpCoreCfgWord ulMaxCacheSize;
};

// ---- Last error ----
struct HttpCoreLastErr {
    uint32_t ulRetValue;
    uint32_t ulFileID;
    uint32_t ulLine;
    const char *pucFunc;
    uint32_t ulCBID;
    char ucErrInfo[512];
};

// ---- Cache-store adapters (filled by the cache) ----
typedef uint32_t (*HttpCacheQueryFunc)(struct HttpCacheStore *pstStore, const HttpSmString *pstKey,
                                       void **ppvObj);
typedef uint32_t (*HttpCacheUpdateFunc)(struct HttpCacheStore *pstStore, const HttpSmString *pstKey,
                                        void *pvObj);
typedef uint32_t (*HttpCacheDeleteFunc)(struct HttpCacheStore *pstStore, const HttpSmString *pstKey);

// ---- Module record ----
struct HttpStackCoreInfo {
    uint32_t HTTP_CORE_MAX_CTX;
    uint32_t ulHttpCorePid;
    HttpCoreCtx *pstCoreCtx;
    std::atomic<HttpUsrRspIndFunc> HTTP_USR_RSP_IND;
    std::atomic<HttpUsrReqIndFunc> HTTP_USR_REQ_IND;
    std::atomic<HttpRelcomIndFunc> HTTP_RELCOM_IND;
    std::atomic<HttpUsrDataIndFunc> HTTP_USR_DATA_IND;
    std::atomic<HttpResolveRemoteTargetFunc> HTTP_RESOLVE_REMOTE_TARGET;
    std::atomic<HttpCacheQueryFunc> HttpCacheQuery;
    std::atomic<HttpCacheUpdateFunc> HttpCacheUpdate;
    std::atomic<HttpCacheDeleteFunc> HttpCacheDelete;
    std::atomic<HttpCoreSendMsgReqFunc> HTTP_CORE_SEND_MSG_REQ;
    std::atomic<HttpCoreRelcomReqFunc> HTTP_CORE_RELCOM_REQ;
    void *pHttpCoreFsmTable;  // HttpCoreFsmFunc[7 * 19]
    HttpCoreLastErr stLastErr;
    struct HttpCacheStore *pstCacheStore;
    uint16_t bIsCacheObjLock;
    void *hCacheMutex;
    void *hCacheObjMutex;
    uint32_t bDsmInitDone;  // this core's init initialised the message model
};

typedef uint32_t (*HttpCoreFsmFunc)(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                    uint32_t iCoreEvent, void *pvArg);

extern "C" {
extern HttpStackCoreInfo g_httpStackCoreInfo;
}

// ---- Callback slots, read once per call ----
template <typename F>
inline F HttpCoreCallback(const std::atomic<F> &slot) {
    return slot.load(std::memory_order_acquire);
}

// ---- Locks ----
// With the context hooks registered instead of mutexes every lock call is skipped and succeeds.
inline uint32_t HttpCoreMutexLock(uint32_t ulLoc, void *hMutex) {
    HttpSspMutexLockFunc pfn = g_httpSmpSspInfo.pfnMutexLock;
    if (pfn == nullptr || hMutex == nullptr) return 0;
    return pfn(ulLoc, hMutex, 0);
}
inline void HttpCoreMutexUnlock(uint32_t ulLoc, void *hMutex) {
    HttpSspMutexUnlockFunc pfn = g_httpSmpSspInfo.pfnMutexUnlock;
    if (pfn != nullptr && hMutex != nullptr) pfn(ulLoc, hMutex);
}
inline void HttpCoreMutexDelete(void **phMutex) {
    HttpSspMutexDeleteFunc pfn = g_httpSmpSspInfo.pfnMutexDelete;
    if (pfn != nullptr && *phMutex != nullptr) pfn(*phMutex);
    *phMutex = nullptr;
}
// Drops a hold on a message the transaction may already have given up: a null holder is not a
// fault here, so it is not handed to the message model (which would log it as one).
inline void HttpCoreDropMsg(HttpMsg **ppstMsg) {
    if (*ppstMsg != nullptr) HttpApiDsmReleaseMsgRef(ppstMsg);
}
// The auxiliary record handed to a down-call, as the call's own copy with its own reference: the
// transaction's mutex is released around the call, and another thread may end the transaction
// (and reset its record) meanwhile.
struct HttpCoreAuxCopy {
    HttpCoreAuxData st;
    explicit HttpCoreAuxCopy(const HttpCoreAuxData &stFrom) : st(stFrom) {
        st.hdlAuxData = nullptr;
        if (stFrom.hdlAuxData != nullptr) static_cast<void>(HttpApiSmCopyRefString(stFrom.hdlAuxData, &st.hdlAuxData));
    }
    ~HttpCoreAuxCopy() { HttpApiSmReleaseRefString(&st.hdlAuxData); }
    HttpCoreAuxCopy(const HttpCoreAuxCopy &) = delete;
    HttpCoreAuxCopy &operator=(const HttpCoreAuxCopy &) = delete;
};
inline void HttpCoreCtxEnter(uint32_t ulCtxId) {
    HttpSspCtxLockFunc pfn = g_httpSmpSspInfo.pfnCtxLock;
    if (pfn != nullptr) pfn(ulCtxId);
}
inline void HttpCoreCtxLeave(uint32_t ulCtxId) {
    HttpSspCtxUnlockFunc pfn = g_httpSmpSspInfo.pfnCtxUnlock;
    if (pfn != nullptr) pfn(ulCtxId);
}

// The context of an id, or null when out of range (no context exists before init).
inline HttpCoreCtx *HttpCoreCtxOf(uint32_t ulCtxId) {
    if (ulCtxId >= g_httpStackCoreInfo.HTTP_CORE_MAX_CTX || g_httpStackCoreInfo.pstCoreCtx == nullptr)
        return nullptr;
    return &g_httpStackCoreInfo.pstCoreCtx[ulCtxId];
}
// A block of a used context by id, or null when the context is not used or the id out of range.
inline HttpCoreCb *HttpCoreCbOf(HttpCoreCtx *pstCtx, uint32_t ulCbId) {
    if (pstCtx == nullptr || pstCtx->bIsUsed != 1 || ulCbId >= pstCtx->ulMaxCoreCbNum) return nullptr;
    return &pstCtx->pHttpCoreCbArray[ulCbId];
}

extern "C" {

// ---- Init (core_init.cc) ----
void HttpCoreCtxDeInit(HttpCoreCtx *pstThisCoreCtx);

// ---- Control blocks (core_cb.cc) ----
[[nodiscard]] uint32_t HttpCoreAllocCb(HttpCoreCtx *pstThisCoreCtx, uint32_t bIsServer,
                                       HttpCoreCb **ppstCoreCb);
void HttpCoreInitCb(HttpCoreCb *pstCoreCb);
// Caller holds the block's mutex.
void HttpCoreFreeCb(HttpCoreCtx *pstThisCoreCtx, uint32_t ulHttpCbId, HttpCoreCb *pstCoreCb);
// The same, only while the block is still the one noted. Caller holds the block's mutex.
void HttpCoreFreeCbIfSame(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                          const HttpCoreCbIdent *pstIdent);
[[nodiscard]] uint32_t HttpCoreClientSetCb(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId,
                                           uint32_t ulUnused, HttpMsg *pstReqMsg,
                                           uint32_t bIsPreFetchReq,
                                           const HttpCoreAuxData *pstAuxData,
                                           uint32_t *pulHttpCBId, HttpCoreCb *pstCoreCb);
void HttpCoreFreeCachedMsg(HttpCoreCtx *pstThisCoreCtx, HttpCoreCachedMsg *pstCachedMsg);
// Caller holds hCtxMutex.
void HttpFreeCacheCoreMsg(HttpCoreCtx *pstThisCoreCtx, HttpList *pstList);
[[nodiscard]] uint32_t HttpCoreMsgSetLinkStatus(HttpCoreCtx *pstThisCoreCtx, uint32_t ulHttpCbId,
                                                HttpCoreCb *pstCoreCb, HttpMsg *pstReqMsg);
HttpCoreCbIdent HttpCoreCbNote(const HttpCoreCb *pstCoreCb);
// True while the block is in use and still the transaction noted.
bool HttpCoreCbIsSame(const HttpCoreCb *pstCoreCb, const HttpCoreCbIdent *pstIdent);
// Takes the block's mutex again after a call out: 0 when the mutex is held and the block is the
// one noted; kind 17 (mutex not held) or kind 105 (mutex held, block changed) otherwise.
[[nodiscard]] uint32_t HttpCoreCbRelock(HttpCoreCb *pstCoreCb, const HttpCoreCbIdent *pstIdent);
// One statistics counter + 1 under hStatMutex (a failed lock is logged and the count advances).
void HttpCoreStatInc(HttpCoreCtx *pstThisCoreCtx, uint32_t ulIndex);
// The statistics callback's (group, item, 1, 1, 0).
void HttpCoreStatReport(uint32_t ulGroup, uint32_t ulItem);

// ---- State machine (core_fsm.cc) ----
[[nodiscard]] uint32_t HttpCoreFsmEntry(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                        uint32_t iCoreEvent, void *pvArg);
void HttpCoreInitFsmTable(void);
uint32_t HttpCoreFsmDefaultFunc(void);
uint32_t HttpCoreFsmTimeout(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                            uint32_t iCoreEvent, void *pvArg);
uint32_t HttpCoreClientTimeout(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                               uint32_t iCoreEvent);
uint32_t HttpCoreServerTimeout(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                               uint32_t iCoreEvent);
uint32_t HttpCoreDnsPendingDnsTimeout(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                      uint32_t iCoreEvent, void *pvArg);
// The handler in a slot, or null (tests read the table through it).
HttpCoreFsmFunc HttpCoreFsmSlot(uint32_t enState, uint32_t iCoreEvent);

// Handlers the transaction issues fill in (each refuses until then).
#define HTTP_CORE_FSM_HANDLER(name)                                                        \
    uint32_t name(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, uint32_t iCoreEvent, \
                  void *pvArg)
HTTP_CORE_FSM_HANDLER(HttpCoreAppReqSendCommon);
HTTP_CORE_FSM_HANDLER(HttpCoreServerEventHandler);
HTTP_CORE_FSM_HANDLER(HttpCoreIdleNwReqRecvd);
HTTP_CORE_FSM_HANDLER(HttpCoreDnsPendingAppReqCancel);
HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitAppReqCancel);
HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitRspWaitOrSendingNW1XXRecvd);
HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitNWRspRecvd);
HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitRspDecodeFail);
HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitEventRecvd);
HTTP_CORE_FSM_HANDLER(HttpCoreSendingOr1XXWaitAppDataSend);
HTTP_CORE_FSM_HANDLER(HttpCoreRecvingOr1xxWaitDataRecv);
HTTP_CORE_FSM_HANDLER(HttpCore1XXWaitApp1XXSend);
HTTP_CORE_FSM_HANDLER(HttpCoreRecvingOr1xxWaitAppRspSend);
HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitOrRecvingAppReqCancel);
HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitNWRspRecvd);
HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitOrRecvingReqRetry);
HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitOrRecvingEventRecvd);
HTTP_CORE_FSM_HANDLER(HttpCoreFsmCommInnerErr);
HTTP_CORE_FSM_HANDLER(HttpCoreRecvingOrRspWaitApp1xxSend);
HTTP_CORE_FSM_HANDLER(HttpCoreRspWaitAppRspSend);
HTTP_CORE_FSM_HANDLER(HttpCoreSendingReqCancel);
HTTP_CORE_FSM_HANDLER(HttpCoreSendingNWRspRecvd);

// HTTP_USR_REQ_IND of a server transaction, with the ids the application names; 0 when the
// transaction is still the one indicated afterwards (else it ended or changed: touch nothing).
[[nodiscard]] uint32_t HttpCoreServerReqInd(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, uint32_t bIsFinished,
                                            HttpMsg *pstReqMsg);

// ---- Timers (core_timer.cc) ----
// Starts the block's timer (stopping a running one first) and sets bIsStartTimer.
[[nodiscard]] uint32_t HttpCoreStartTimer(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                          uint32_t enTimerName, uint32_t ulLenMs);
// Stops the block's timer when it runs (the sequence advances) and clears bIsStartTimer.
void HttpCoreStopTimer(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb);
uint32_t HttpCoreTimeOutHandlerByTimerName(uint32_t ulIndex, uint32_t ulCoreCtxId,
                                           uint32_t ulTimerName);
void HttpApiCoreTimeOutHandlerInner(uint32_t ulIndex, uint32_t ulParam);

// ---- Message checks (core_msg_check.cc) ----
[[nodiscard]] uint32_t HttpCoreReqMsgCheck(HttpMsg *pstReqMsg);
[[nodiscard]] uint32_t HttpCoreMsgProcess(HttpCoreCtx *pstThisCoreCtx, uint32_t ulHttpCbId,
                                          HttpCoreCb *pstCoreCb, HttpMsg *pstReqMsg);
[[nodiscard]] uint32_t HttpCoreSvrReqMsgCheck(HttpCoreCtx *pstThisCoreCtx, HttpMsg *pstReqMsg,
                                              HttpCoreErrRspInfo *pstErrRspInfo);
void HttpCoreRspMsgCheck(HttpCoreCb *pstCoreCb, uint32_t bIsSupportCache, HttpMsg *pstRspMsg,
                         uint32_t *pbIsInvalid);
uint32_t HttpCoreLinkIsPerst(const HttpMsg *pstMsg);
uint32_t HttpCoreIsExistCloseItemInMsg(const HttpMsg *pstMsg);
uint32_t HttpCoreIsExistKeepAliveItemInMsg(const HttpMsg *pstMsg);
uint32_t HttpCoreIsExist100continueItemInMsg(const HttpMsg *pstMsg);
uint32_t HttpCoreMsgIs100Continue(const HttpMsg *pstReqMsg, uint32_t *pbIs100Continue);
[[nodiscard]] uint32_t HttpCoreAddCloseItemtoMsg(HttpMemCp *pstMemCp, HttpMsg *pstMsg);
[[nodiscard]] uint32_t HttpCoreAdd100continueItemtoMsg(HttpMemCp *pstMemCp, HttpMsg *pstReqMsg);
[[nodiscard]] uint32_t HttpCoreAddHostHdrToMsg(HttpCoreCtx *pstThisCoreCtx, uint32_t ulHttpCbId,
                                               HttpCoreCb *pstCoreCb, HttpMsg *pstReqMsg);
[[nodiscard]] uint32_t HttpCoreValidateVersion(const HttpVersion *pstVersion);
[[nodiscard]] uint32_t HttpCoreValidate100Continue(const HttpCoreCb *pstCoreCb,
                                                   const HttpMsg *pstRspMsg);

// ---- Release (core_release.cc) ----
void HttpCoreSetLastErr(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, uint32_t ulCoreCbId,
                        uint32_t ulErrCode, const char *pucFunc, const char *pucErrInfo);

// ---- Configuration (core_config_*.cc) ----
[[nodiscard]] uint32_t HttpApiCoreConfigParamSetInner(uint32_t ulHttpCoreCtxId,
                                                      uint32_t ulHttpCoreCfgId, void *pvConfigItem);
[[nodiscard]] uint32_t HttpApiCoreConfigParamGetInner(uint32_t ulHttpCoreCtxId,
                                                      uint32_t ulHttpCoreCfgId, void *pvConfigItem);
typedef uint32_t (*HttpCoreConfigFunc)(uint32_t ulHttpCoreCtxId, void *pvConfigItem,
                                       uint32_t ulIndex);
extern const HttpCoreConfigFunc g_apfHttpCoreConfigSet[14];
extern const HttpCoreConfigFunc g_apfHttpCoreConfigGet[14];

// ---- Local addresses (core_locaddr.cc) ----
[[nodiscard]] uint32_t HttpCoreAddLocAddr(uint32_t ulCoreCtxId, const HttpEndPointAddr *pstLocAddr);
[[nodiscard]] uint32_t HttpCoreDelLocAddr(uint32_t ulCoreCtxId, const HttpEndPointAddr *pstLocAddr);
[[nodiscard]] uint32_t HttpCoreGetLocAddr(uint32_t ulCoreCtxId, HttpLocAddrInfo *pstLocAddrInfo);
[[nodiscard]] uint32_t HttpCoreCopyLocRemEndPointAddr(HttpCoreCtx *pstThisCoreCtx,
                                                      HttpCoreCb *pstCoreCb,
                                                      HttpCoreCmMsg *pstCoreCmMsg,
                                                      uint32_t *piRelcomReason);
// Frees a context-owned end-point array and its address arrays.
void HttpCoreFreeLocAddrList(HttpEndPointAddr *pstList, uint32_t ulCount);

// ---- Next hop (core_nexthop.cc) ----
[[nodiscard]] uint32_t HttpCoreGetNextHop(HttpCoreCtx *pstThisCoreCtx, uint32_t ulCoreCbId,
                                          HttpCoreCb *pstCoreCb, void *pvUnused,
                                          int32_t *piDnsResult);
[[nodiscard]] uint32_t HttpCoreDnsQuerySuccHdl(HttpCoreCtx *pstThisCoreCtx, uint32_t ulCoreCbId,
                                               HttpCoreCb *pstCoreCb);
[[nodiscard]] uint32_t HttpCoreDnsQueryPendingHdl(HttpCoreCtx *pstThisCoreCtx,
                                                  uint32_t ulCoreCbId, HttpCoreCb *pstCoreCb);
uint32_t HttpCoreDnsQueryFail(HttpCoreCtx *pstThisCoreCtx, uint32_t ulCoreCbId,
                              HttpCoreCb *pstCoreCb);

// ---- Lower interface (core_lower_api.cc) ----
// The one send down-call of the state handlers. Caller holds the block's mutex; it is released
// around the host's call. When the transaction ended or changed meanwhile the result is
// HttpCoreSendLeftTxn() true: the caller touches nothing more and answers 0.
[[nodiscard]] uint32_t HttpCoreSendCommMsg(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                           uint32_t bIsPerstLink, HttpCoreCmMsg *pstCoreCmMsg,
                                           HttpMsg *pstHttpMsg, uint32_t *piRelcomReason);
bool HttpCoreSendLeftTxn(uint32_t ulRet);
void HttpCoreTrcMsg(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, uint32_t ulDirection,
                    const HttpCoreCmMsg *pstCoreCmMsg, const HttpMsg *pstHttpMsg, uint32_t ulCtxWord);
[[nodiscard]] uint32_t HttpCoreAllocCopyRemAddr(const HttpCoreCmMsg *pstBlk, HttpMsg *pstRspMsg,
                                                uint32_t *piEvent);
// Takes the block's mutex back after a down-call; on a lock failure the mutex is recorded as
// lost for this thread, so the entry that took it does not unlock it (HttpCoreCbUnlock).
[[nodiscard]] uint32_t HttpCoreRelockAfterCall(HttpCoreCb *pstCoreCb, const HttpCoreCbIdent *pstIdent);
void HttpCoreCbUnlock(HttpCoreCb *pstCoreCb);
// True while this thread's entry lost the block's mutex (it must not touch the block).
bool HttpCoreCbMutexLost(void);
// Replaces the transaction's auxiliary ref string with one given by the host or application.
void HttpCoreTakeAuxData(HttpCoreCb *pstCoreCb, const HttpCoreAuxData *pstAuxData);

// ---- Release (core_release.cc) ----
// Caller holds the block's mutex; frees the transaction and makes the indications the type
// names. A block not in use is left alone.
void HttpCoreFreeCbSendRelcomRsp(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, uint32_t iRelcomReason,
                                 uint32_t ulRelType, uint32_t ulStatusCode, uint32_t bIsPerstLink);
[[nodiscard]] uint32_t HttpCoreSendErrRsp(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId,
                                          uint32_t ulCoreCbId, uint32_t ulTimeStamp, uint32_t ulStatusCode,
                                          uint32_t bIsPerstLink, const HttpMsg *pstReqMsg,
                                          HttpCoreAuxData *pstAuxData, HttpCoreCb *pstCoreCb);

// ---- Dividing and sending (core_divide.cc) ----
[[nodiscard]] uint32_t HttpCoreCreateCoreCmMsg(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                               HttpMsg *pstHttpMsg, uint32_t enMsgType,
                                               HttpCoreCmMsg *pstCoreCmMsg, uint32_t *piRelcomReason);
[[nodiscard]] uint32_t HttpCoreDivideFirstBlk(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                              HttpMsg *pstHttpMsg);
[[nodiscard]] uint32_t HttpCoreDivideDataBlk(HttpCoreCtx *pstThisCoreCtx, uint32_t bIsChunk,
                                             uint32_t ulDataBlockSize, HttpRefStrHdl hdlBody,
                                             uint32_t ulOffset, HttpRefStrHdl *phdlBlk, uint32_t *pulNextOff);
[[nodiscard]] uint32_t HttpCoreDivideAndSendMsg(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                                HttpCoreCmMsg *pstCoreCmMsg, HttpMsg *pstHttpMsg,
                                                uint32_t *piRelcomReason);
[[nodiscard]] uint32_t HttpCoreSendRemainBody(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb);
[[nodiscard]] uint32_t HttpCoreSendCachedBody(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb);
[[nodiscard]] uint32_t HttpCoreSaveCachedMsg(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                             HttpRefStrHdl hdlData, uint32_t ulDirection,
                                             uint32_t *piRelcomReason);
// Bytes of the body still to cut.
uint32_t HttpCoreRemainLen(const HttpCoreCb *pstCoreCb);

// ---- Receipt (core_recv.cc) ----
[[nodiscard]] uint32_t HttpCoreClientRecvRsp(HttpCoreCtx *pstThisCoreCtx, uint32_t ulCoreCbId,
                                             uint32_t ulTimeStamp, const HttpCoreCmMsg *pstBlk,
                                             HttpCoreCb *pstCoreCb, uint32_t *piEvent, uint32_t *pulResult,
                                             HttpMsg **ppstRspMsg);
[[nodiscard]] uint32_t HttpCoreServerRecvReq(HttpCoreCtx *pstThisCoreCtx, uint32_t ulTimeStamp,
                                             const HttpCoreCmMsg *pstBlk, HttpCoreCb *pstCoreCb,
                                             HttpMsg **ppstReqMsg, uint32_t *piEvent, uint32_t *pulCoreCbId);

// ---- Client sending (core_client_send.cc) ----
// The release down-call of a client transaction whose link is known, with the mutex released
// around it: 0, kind 17 (mutex not taken back) or kind 105 (the transaction changed meanwhile).
[[nodiscard]] uint32_t HttpCoreRelcomDownCall(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb,
                                              const HttpCoreCbIdent *pstIdent);

// ---- Indications (core_client_fsm.cc) ----
// HTTP_USR_RSP_IND of a client transaction (none for a prefetch); counts it.
void HttpCoreUsrRspInd(HttpCoreCtx *pstThisCoreCtx, HttpCoreCb *pstCoreCb, HttpMsg *pstRspMsg,
                       uint32_t bIsFinished);

// ---- Cache calls (the cache fills them; until then they refuse) ----
[[nodiscard]] uint32_t HttpCacheQueryReqMsg(uint32_t ulCoreCtxId, HttpMsg *pstReqMsg, uint32_t bIsSupportRange,
                                            uint32_t *pulCacheResult, HttpMsg **ppstRspMsg);
[[nodiscard]] uint32_t HttpCacheUpdateRspMsg(uint32_t ulCoreCtxId, HttpMsg *pstReqMsg, const HttpSmString *pstKey,
                                             uint32_t bIsConvert304To200, uint32_t bIsSupportRange,
                                             uint32_t bIsUseDynamicLru, uint32_t ulMaxCacheSize,
                                             HttpMsg *pstRspMsg, const HttpDate *pstReqDate,
                                             uint32_t *pulAction);
// Transaction mutex held: notes the time the request goes down in stReqDate.
void HttpCoreNoteReqDate(HttpCoreCb *pstCb);
[[nodiscard]] uint32_t HttpCacheRmvValidator(HttpMsg *pstReqMsg);
[[nodiscard]] uint32_t HttpCacheMsgMustRevalid(HttpMsg *pstReqMsg);

// ---- Cache (seams the cache fills) ----
uint32_t HttpCacheQueryAdapter(struct HttpCacheStore *pstStore, const HttpSmString *pstKey,
                               void **ppvObj);
uint32_t HttpCacheUpdateAdapter(struct HttpCacheStore *pstStore, const HttpSmString *pstKey,
                                void *pvObj);
uint32_t HttpCacheDeleteAdapter(struct HttpCacheStore *pstStore, const HttpSmString *pstKey);

}  // extern "C"

// The 32-bit layouts of the records the host builds or reads.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HttpCoreComParam) == 20, "the init record is five words");
static_assert(sizeof(HttpCoreCallbackParam) == 32, "the callback record is eight words");
static_assert(sizeof(HttpCoreAuxData) == 32, "the auxiliary record is eight words");
static_assert(sizeof(HttpCoreNextHop) == 32, "the next hop is 32 bytes");
static_assert(sizeof(HttpCoreTptLinkInfo) == 28, "the link description is seven words");
static_assert(sizeof(HttpLocAddrInfo) == 12, "the get record is three words");
static_assert(sizeof(HttpCoreTrcRecord) == 32, "the trace record is eight words");
static_assert(sizeof(HttpCoreCmMsg) == 48, "the block record: method, type, last flag, bytes, link");
static_assert(offsetof(HttpCoreCfgInfo, pstLocAddrList) == 40 &&
                  offsetof(HttpCoreCfgInfo, stNeedDecodeHdrBit) == 56 &&
                  sizeof(HttpCoreCfgInfo) == 100,
              "the configuration record keeps its field order");
#endif
static_assert(offsetof(HttpCoreAuxData, ulUsrData) == sizeof(void *) + 2 * sizeof(HttpSmString),
              "the host's word follows the two spans");
static_assert(offsetof(HttpCoreCachedMsg, stNode) == 0, "the list node comes first");

#endif
