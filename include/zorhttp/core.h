/* Transaction core: the records through which the host sets the core up, the callbacks the core
 * makes, and the exported entries of the core. Field order and word sizes are part of the
 * interface (the sizes noted are those of the 32-bit target). Compiles as C99 and as C++. */
#ifndef ZORHTTP_CORE_H
#define ZORHTTP_CORE_H

#include "zorhttp/block.h"
#include "zorhttp/dsm.h"
#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's cache store object (defined with the cache). */
struct HttpCacheStore;

/* Init record (five words). */
typedef struct {
    uint32_t ulHttpCorePid;             /* owner id of every context's timer group */
    struct HttpCacheStore *pstCacheStore; /* required */
    uint32_t ulMaxCoreCtxNum;           /* 1 to 255 */
    struct HttpCoreCfgInfo *pstCoreCfgInfo; /* ulMaxCoreCtxNum records */
    uint32_t bIsCacheObjLock;           /* 0 or 1 */
} HttpCoreComParam;

/* Per-context configuration; HttpApiCoreInitPubParam writes the defaults. */
typedef struct HttpCoreCfgInfo {
    uint32_t ulCoreCtxId;
    uint32_t bIsActCtx;
    uint32_t ulMaxCoreCbNum;
    uint32_t bIsSupportCache;
    uint32_t bIs100Continue;
    uint32_t bIsDataBlockInd;
    uint32_t ulMaxIndDataSize;
    uint32_t ulReqDataBlockSize;
    uint32_t ulCoreMaxCachedMsgNum;
    uint32_t ulNumofLocAddr;
    HttpEndPointAddr *pstLocAddrList;
    uint32_t ulTimerWait100;
    uint32_t ulTimerWaitRsp;
    uint32_t ulTimerDNS;
    HttpHdrBit stNeedDecodeHdrBit;
    uint32_t bIsConvert304To200;
    uint32_t bIsSupportRangeInCache;
    uint32_t bIsUseCacheDynamicLruPolicy;
    uint32_t bIsTrcBeforeGlue;
    uint32_t ulMaxCacheSize;
    HttpHdrBit stDecHdrInStrFormatBit;
    uint32_t bEncUndecodedHdr;
    uint32_t ulMaxBodySizeAllocLimit;
} HttpCoreCfgInfo;

/* The auxiliary record handed with every callback and up-call (eight words). */
typedef struct {
    HttpRefStrHdl hdlAuxData;     /* the application's (or host's) ref string, or NULL */
    HttpSmString stHdrSpan;       /* header text of the last decoded head in its block */
    HttpSmString stTrailerSpan;   /* trailer text of the last decoded chunked body */
    uint32_t ulUsrData;           /* the application's own word */
    uint32_t ulCoreCbId;          /* the transaction id, filled before each callback */
    uint32_t ulFlags;             /* bit 0: a refused request block was answered by the core */
} HttpCoreAuxData;

/* Next hop (eight words): where a request goes. */
typedef struct {
    uint32_t bIsRemEpValid;
    HttpEndPointAddr stRemEndPoint;
    uint32_t bIsLocEpValid;
    HttpEndPointAddr stLocEndPoint;
} HttpCoreNextHop;


/* Body record of a data indication or of HttpApiUsrDataReq. */
typedef struct {
    HttpRefStrHdl hdlBody;    /* the block's bytes */
    HttpHdrLst *pstTrailer;   /* trailers of a chunked body, or NULL */
} HttpCoreBodyData;


/* Block types (enMsgType). */
enum {
    HTTP_MSG_TYPE_REQ_FIRST = 101,
    HTTP_MSG_TYPE_REQ_HEAD = 102,
    HTTP_MSG_TYPE_REQ_CONT = 103,
    HTTP_MSG_TYPE_RSP_FIRST = 201,
    HTTP_MSG_TYPE_RSP_1XX = 202,
    HTTP_MSG_TYPE_RSP_CONT = 203
};


/* The record handed to the trace callback with each block the core sends or receives. */
typedef struct {
    uint32_t ulDirection;      /* 1 received, 2 sent */
    uint32_t enMsgType;
    const void *pvMsg;         /* the message a sent block was made from, or NULL */
    const void *pvLocEndPoint; /* NULL when traced before the send down-call */
    const void *pvRemEndPoint;
    uint32_t ulTimeStamp;
    uint32_t ulCtxWord;
    uint32_t ulUsrData;
} HttpCoreTrcRecord;

/* The late resolver answer (also handed to the resolver on every call). */
typedef uint32_t (*HttpDnsResultHndlrFunc)(uint32_t ulHttpCtxId, uint32_t ulHttpCbId,
                                           uint32_t ulTimestamp, uint32_t ulQueryResult,
                                           const HttpCoreNextHop *pstDnsQueryResult,
                                           const HttpCoreAuxData *pstAuxData);

/* Answers of the resolver (iDnsResult). */
enum { HTTP_DNS_RESULT_DONE = 1, HTTP_DNS_RESULT_PENDING = 2, HTTP_DNS_RESULT_FAILED = 3 };

/* ---- The core's callbacks ---- */
typedef uint32_t (*HttpUsrRspIndFunc)(uint32_t ulCoreCtxId, uint32_t ulHttpUsrCtxId,
                                      uint32_t ulHttpUsrCbId, uint32_t bIsRspMsgFinished,
                                      HttpMsg *pstRspMsg, HttpCoreAuxData *pstAuxData);
typedef uint32_t (*HttpResolveRemoteTargetFunc)(uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                                                uint32_t ulTimeStamp, HttpMemCp *pstMemCp,
                                                const HttpUri *pstRemoteTarget,
                                                HttpDnsResultHndlrFunc pfnResultHndlr,
                                                HttpCoreNextHop *pstNextHop,
                                                HttpCoreAuxData *pstAuxData, int32_t *piDnsResult);
typedef uint32_t (*HttpUsrReqIndFunc)(uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                                      uint32_t bIsReqMsgFinished, HttpMsg *pstReqMsg,
                                      HttpCoreAuxData *pstAuxData, uint32_t *pulHttpUsrCtxId,
                                      uint32_t *pulHttpUsrCbId);
typedef uint32_t (*HttpRelcomIndFunc)(uint32_t ulCoreCtxId, uint32_t ulHttpUsrCtxId,
                                      uint32_t ulHttpUsrCbId, uint32_t iRelcomReason,
                                      HttpCoreAuxData *pstAuxData);
typedef uint32_t (*HttpUsrDataIndFunc)(uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                                       uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId,
                                       uint32_t bIsLastBlk, HttpCoreBodyData *pstBodyData,
                                       HttpCoreAuxData *pstAuxData);
typedef uint32_t (*HttpCoreSendMsgReqFunc)(uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                                           uint32_t ulTimeStamp, uint32_t bIsPerstLink,
                                           HttpCoreCmMsg *pstCoreCmMsg, uint32_t *pulHttpCmCtxId,
                                           uint32_t *pulHttpCmCbId, HttpCoreAuxData *pstAuxData);
typedef uint32_t (*HttpCoreRelcomReqFunc)(uint32_t ulCoreCtxId, uint32_t ulCoreCbId,
                                          uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                          uint32_t ulTimeStamp, HttpCoreAuxData *pstAuxData);

#define HTTP_CORE_CALLBACK_MAGIC 0x43526362u /* the bytes "bcRC" */

/* Callback record (eight words). */
typedef struct {
    uint32_t ulMagic;
    HttpUsrRspIndFunc HTTP_USR_RSP_IND;
    HttpResolveRemoteTargetFunc HTTP_RESOLVE_REMOTE_TARGET; /* may be NULL */
    HttpUsrReqIndFunc HTTP_USR_REQ_IND;
    HttpRelcomIndFunc HTTP_RELCOM_IND;
    HttpUsrDataIndFunc HTTP_USR_DATA_IND; /* may be NULL */
    HttpCoreSendMsgReqFunc HTTP_CORE_SEND_MSG_REQ;
    HttpCoreRelcomReqFunc HTTP_CORE_RELCOM_REQ;
} HttpCoreCallbackParam;

/* Core configuration ids of HttpApiCoreConfigParamSet / Get. */
enum {
    HTTP_CORE_CFG_ADD_LOC_ADDR = 1,
    HTTP_CORE_CFG_DEL_LOC_ADDR = 2,
    HTTP_CORE_CFG_GET_LOC_ADDR = 3,
    HTTP_CORE_CFG_CACHE = 4,
    HTTP_CORE_CFG_TIMER_WAIT_100 = 5,
    HTTP_CORE_CFG_TIMER_WAIT_RSP = 6,
    HTTP_CORE_CFG_TIMER_DNS = 7,
    HTTP_CORE_CFG_BUFMEM_PAGE_SIZE = 8,
    HTTP_CORE_CFG_DATA_BLOCK_IND = 9,
    HTTP_CORE_CFG_CONVERT_304_TO_200 = 10,
    HTTP_CORE_CFG_RANGE_IN_CACHE = 11,
    HTTP_CORE_CFG_DYNAMIC_LRU = 12,
    HTTP_CORE_CFG_MAX_CACHE_SIZE = 13
};

/* Value of configuration id 8. */
typedef struct {
    uint32_t ulBufMemInitPageSize;
    uint32_t ulBufMemGrowPageSize;
} HttpCoreMemcpPageLen;

/* ---- Set-up ---- */
ZOR_API uint32_t HttpApiCoreInitPubParam(HttpCoreComParam *pstPubParam);
ZOR_API uint32_t HttpApiCoreInit(HttpCoreComParam *pstCoreComParamS);
ZOR_API void HttpApiCoreDeInit(void);
ZOR_API uint32_t HttpApiCoreSmooth(void);
ZOR_API uint32_t HttpApiCoreInitCallbackParam(HttpCoreCallbackParam *pstCallbackParam);
ZOR_API uint32_t HttpApiCoreRegCallbackFunc(const HttpCoreCallbackParam *pstCallbackParam);
ZOR_API uint32_t HttpApiRegDnsResolve(HttpResolveRemoteTargetFunc pfnResolve);

/* ---- Run time ---- */
ZOR_API void HttpApiCoreTimeOutHandler(uint32_t ulIndex, uint32_t ulParam);
ZOR_API uint32_t HttpApiDnsResultHndlr(uint32_t ulHttpCtxId, uint32_t ulHttpCbId,
                                       uint32_t ulTimestamp, uint32_t ulQueryResult,
                                       const HttpCoreNextHop *pstDnsQueryResult,
                                       const HttpCoreAuxData *pstAuxData);
ZOR_API uint32_t HttpApiCoreConfigParamSet(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId,
                                           void *pvConfigItem);
ZOR_API uint32_t HttpApiCoreConfigParamGet(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCfgId,
                                           void *pvConfigItem);

/* ---- User interface ---- */
ZOR_API uint32_t HttpApiUsrReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId,
                               uint32_t bIsReqMsgFinished, HttpMsg *pstReqMsg,
                               const HttpCoreAuxData *pstAuxData, uint32_t *pulHttpCBId,
                               HttpMsg **ppstRspMsg);
ZOR_API uint32_t HttpApiUsrPreFetchReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId,
                                       uint32_t ulHttpCtxId, HttpMsg *pstReqMsg,
                                       const HttpCoreAuxData *pstAuxData, uint32_t *pulHttpCBId);
ZOR_API uint32_t HttpApiUsrDataReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId,
                                   uint32_t ulHttpCbId, uint32_t bIsLast, const HttpCoreBodyData *pstBodyData,
                                   const HttpCoreAuxData *pstAuxData);
ZOR_API uint32_t HttpApiUsrCancelReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId,
                                     uint32_t ulHttpCbId, const HttpCoreAuxData *pstAuxData);
ZOR_API uint32_t HttpApiUsrRsp(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId,
                               uint32_t ulHttpCbId, uint32_t bIsRspMsgFinished, HttpMsg *pstRspMsg,
                               const HttpCoreAuxData *pstAuxData);
ZOR_API uint32_t HttpApiUsrAckReq(uint32_t ulHttpUsrCtxId, uint32_t ulHttpUsrCbId, uint32_t ulHttpCtxId,
                                  uint32_t ulHttpCbId, const HttpCoreAuxData *pstAuxData);
ZOR_API uint32_t HttpApiCoreGetCmIdByCoreId(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId,
                                            uint32_t *pulHttpCmCtxId, uint32_t *pulHttpCmCbId);

/* ---- Lower interface (the host routes the connection manager's up-calls here) ---- */
ZOR_API uint32_t HttpApiCoreLiRecvMsgInd(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId,
                                         uint32_t ulTimeStamp, HttpCoreCmMsg *pstHttpMsg,
                                         uint32_t *pulCoreCbId, HttpCoreAuxData *pInfo);
ZOR_API uint32_t HttpApiCoreLiEventInd(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId,
                                       uint32_t ulCoreCbId, uint32_t ulTimeStamp, uint32_t iEvent,
                                       const HttpCoreAuxData *pInfo);
ZOR_API uint32_t HttpApiCoreLiInfAck(uint32_t ulCmCtxId, uint32_t ulCmCbId, uint32_t ulCoreCtxId,
                                     uint32_t ulCoreCbId, uint32_t ulTimeStamp, const HttpCoreAuxData *pInfo);

#ifdef __cplusplus
}
#endif

#endif
