/* Connection manager: init records, the host callback record "bcMC", link descriptions, link
 * information and the query records of the configuration entries. Compiles as C99 and as C++. */
#ifndef ZORHTTP_CM_H
#define ZORHTTP_CM_H

#include "zorhttp/block.h"
#include "zorhttp/service.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HTTP_MAX_CTX_NUM 255u

/* Connection-manager control-block id: index in bits 0-15, reuse count in bits 16-23. */
#define HTTP_CM_CB_ID_INDEX(id) ((uint32_t)(id) & 0xFFFFu)
#define HTTP_CM_CB_ID_REUSE(id) (((uint32_t)(id) >> 16) & 0xFFu)
#define HTTP_CM_CB_ID_MAKE(reuse, index) \
    ((((uint32_t)(reuse) & 0xFFu) << 16) | ((uint32_t)(index) & 0xFFFFu))
#define HTTP_CM_CB_FREE_INDEX 0xFFFFu

/* Link kinds. */
enum {
    HTTP_CM_LINK_TYPE_STATIC_PERST = 1,
    HTTP_CM_LINK_TYPE_DYN_PERST = 2,
    HTTP_CM_LINK_TYPE_NON_PERST = 3
};

/* Link states. */
enum {
    HTTP_CM_LINK_STATE_IDLE = 1,
    HTTP_CM_LINK_STATE_CONNECTED = 2,
    HTTP_CM_LINK_STATE_BUSY = 3,
    HTTP_CM_LINK_STATE_INACT = 4,
    HTTP_CM_LINK_STATE_TLS_CONN = 5,
    HTTP_CM_LINK_STATE_TLS_UPG = 6,
    HTTP_CM_LINK_STATE_CLOSING = 7
};
#define HTTP_CM_LINK_STATE_INVALID 0xFFFFFFFFu

/* Most unanswered pipelined requests a server link holds before it starts no new one. */
#define HTTP_CM_MAX_SRV_PIPELINED 16u

/* CM init record. */
typedef struct HttpCmCfgInfo HttpCmCfgInfo;
typedef struct {
    uint32_t ulHttpCmPid;
    uint32_t ulMaxCmCtxNum;
    HttpCmCfgInfo *pstCmCfgInfo;
} HttpCmComParam;


/* TLS words of a configured link: 0 plain, 1 TLS (with a context). ulTlsParam is the host's
 * word (its peer identity), passed through and compared whole. */
typedef struct {
    uint32_t ulTlsType;
    void *pvTlsCtx;
    uintptr_t ulTlsParam;
} HttpCmTlsParam;

/* Configured persistent link. */
typedef struct {
    uint32_t ulUserLinkId;
    uint32_t ulHttpCmCbId; /* out: written when the link is added */
    HttpCmTptLinkInfo stTptLinkInfo;
    HttpCmTlsParam stTlsParam;
} HttpCmPerstLinkInfo;

/* Per-context configuration: defaults from HttpApiCmInitPubParam, edited by the host. */
struct HttpCmCfgInfo {
    uint32_t ulCmCtxId;
    uint32_t bIsActCmCtx;
    uint32_t ulMaxCmCbNum;
    uint32_t ulMaxMsgCbNum;
    uint32_t ulMaxMsgBlkNum;
    uint32_t ulCmMaxCachedMsgNum;
    uint32_t ulReqCmMaxCachedMsgNum;
    uint32_t ulMaxTlsCtxCbNum;
    uint32_t ulLocAddrNum;
    HttpEndPointAddr *pstLocAddrList;
    uint32_t ulPerstLinkNum;
    HttpCmPerstLinkInfo *pstPerstLinkList;
    uint32_t ulTimerWaitRsp;
    uint32_t ulTimerKeepAlive;
    uint32_t ulTimerReEstMin;
    uint32_t ulTimerReEstMax;
    uint32_t ulTimerLen;
    uint8_t ucCongThresh;
    uint8_t ucCongDispel;
    uint32_t bIsSupSecSel;
    uint32_t bIsSupPipeline;
    uint32_t bIsSupDynPerst;
    uint32_t bIsSuppNonPerst;
    uint32_t bIsTrcBeforeTptAdp;
    uint32_t bIsDelimitCmpltMsgCL;
    uint32_t ulMaxClsModeMsgBlkSize;
    uint32_t ulMaxCLVal;
    uint32_t ulMaxChunkSize;
    uint32_t ulPipelineMethodMask;
};

/* Link key handed to the host's link indications and answered by its link queries. */
typedef struct {
    uint32_t ulHttpCmCtxId;
    uint32_t ulHttpCmCbId;
    uint32_t ulTptLinkId;
    uint32_t ulTptTimeStamp;
} HttpCmLinkKey;

/* Link information: with every up-call, and filled by the link queries. */
typedef struct {
    uint32_t ulHttpCmCtxId;
    uint32_t ulHttpCmCbId;
    uint32_t enLinkState;
    uint32_t ulUserLinkId;
    uint32_t bIsServer;
    uint32_t enLinkType;
    uint32_t enProtType;
    int32_t iLocPort;
    uint32_t ulLocIpAddrNum;
    HttpIpAddr *pstLocIpAddrList;
    int32_t iRemPort;
    uint32_t ulRemIpAddrNum;
    HttpIpAddr *pstRemIpAddrList;
} HttpCmLinkInfo;

/* Query by link id (configuration get id 12). */
typedef struct {
    uint32_t ulHttpCmCbId;
    HttpCmLinkInfo stLinkInfo;
} HttpCmLinkInfoByCmCb;

/* Query by address (configuration get id 11). */
typedef struct {
    HttpCmTptLinkInfo stTptLinkInfo;
    uint32_t ulLinkNum;
    uint32_t *pulActualNum;
    HttpCmLinkInfo *pstLinkInfo;
} HttpCmLinkInfoByAddr;

/* Read of the configured persistent links (configuration get id 6). */
typedef struct {
    HttpMemCp *pstMemcp;
    uint32_t ulPerstLinkNum;
    HttpCmPerstLinkInfo *pstPerstLinkList;
} HttpCmPerstLinkGetInfo;

/* Pipelining item (configuration id 17). */
typedef struct {
    uint32_t enMethodType;
    uint32_t bFlag;
} HttpCmPipeLineMethod;

/* Method of a message: the message model's record. */
typedef HttpMethod HttpMsgMethod;

/* The host's auxiliary words of a message. */
typedef struct {
    HttpRefStrHdl hdlAuxData;
    uint32_t ulTlsType;
    void *pvTlsCtx;
    uintptr_t ulTlsParam;
    uint32_t ulMsgId;
} HttpCmMsgAuxInfo;

/* ---- "bcMC": the host's callbacks ---- */
#define HTTP_CM_CALLBACK_MAGIC 0x434D6362u /* the bytes "bcMC" */

typedef uint32_t (*HttpCmHiEventIndFunc)(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                         uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId,
                                         uint32_t ulTimeStamp, uint32_t enEvent,
                                         HttpCmLinkInfo *pstLinkInfo, HttpRefStrHdl *phdlAuxData);
typedef uint32_t (*HttpCmHiMsgIndFunc)(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                       uint32_t ulTimeStamp, HttpCoreCmMsg *pstMsg,
                                       HttpCmLinkInfo *pstLinkInfo, uint32_t *pulHttpCoreCtxId,
                                       uint32_t *pulHttpCoreCbId, HttpRefStrHdl *phdlAuxData);
typedef uint32_t (*HttpCmLiCreateTlConnectFunc)(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                                uint32_t ulSide, uint32_t ulProtType,
                                                uint32_t ulBlocking,
                                                HttpEndPointAddr *pstLocEndPoint,
                                                HttpEndPointAddr *pstRemEndPoint, void *pvParam,
                                                uint32_t *pulTptLinkId,
                                                uint32_t *pulTptTimeStamp);
typedef uint32_t (*HttpCmLiDeleteTlConnectFunc)(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                                uint32_t ulTptLinkId, uint32_t ulTptTimeStamp);
typedef uint32_t (*HttpCmLiShutdownTlConnectFunc)(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                                  uint32_t ulTptLinkId, uint32_t ulTptTimeStamp,
                                                  uint32_t ulMode, uint32_t ulReserved);
typedef uint32_t (*HttpCmGetLinkInfoByAddrFunc)(uint32_t enProtType,
                                                HttpEndPointAddr *pstLocEndPoint,
                                                HttpEndPointAddr *pstRemEndPoint,
                                                uint32_t *pulCount, HttpCmLinkKey *pstKeys);
typedef struct {
    const uint8_t *pcData;
    int32_t iLength;
} HttpCmSendData;
/* Trace record of a block the connection manager sent (direction 2) or received (1); the
 * fourth argument of the trace callback. */
typedef struct {
    uint32_t ulDirection;
    int32_t iMsgType;
    uint32_t ulReserved;
    const HttpEndPointAddr *pstLocEndPoint;
    const HttpEndPointAddr *pstRemEndPoint;
    uint32_t ulCoreTimeStamp;
    uint32_t ulCtxWord; /* client link: the core context id; server link: the CM context id */
    uint32_t ulMsgId;
} HttpCmTrcRecord;
typedef uint32_t (*HttpCmLiSendDataFunc)(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                         uint32_t ulHttpMsgCbId, uint32_t ulTptLinkId,
                                         uint32_t ulTptTimeStamp, uint32_t ulCmTimeStamp,
                                         uint32_t ulPrior, uint32_t ulDataKind,
                                         HttpCmSendData *pstData, HttpRefStrHdl *phdlAuxData);
typedef uint32_t (*HttpCmLinkAgingFunc)(uint32_t *pulFlag);
typedef uint32_t (*HttpCmGetLocEpByRemEpFunc)(uint32_t ulHttpCmCtxId, HttpMemCp *pstMemCp,
                                              HttpEndPointAddr *pstRemEndPoint,
                                              HttpEndPointAddr **ppstLocEndPoint,
                                              HttpRefStrHdl *phdlAuxData);
typedef uint32_t (*HttpCmLinkIndFunc)(uint32_t enProtType, HttpEndPointAddr *pstLocEndPoint,
                                      HttpEndPointAddr *pstRemEndPoint, HttpCmLinkKey *pstKey,
                                      uint32_t ulReserved);
typedef uint32_t (*HttpCmGetOptLinkInfoFunc)(uint32_t enProtType,
                                             HttpEndPointAddr *pstLocEndPoint,
                                             HttpEndPointAddr *pstRemEndPoint, uint32_t *pulCount,
                                             HttpCmLinkKey *pstKeys, uint32_t *pulOut,
                                             uint32_t ulReserved);

typedef struct {
    uint32_t ulMagic;
    HttpCmHiEventIndFunc pfnHiEventInd;                 /* HTTP_CM_HI_EVENT_IND */
    HttpCmHiMsgIndFunc pfnHiMsgInd;                     /* HTTP_CM_HI_MSG_IND */
    HttpCmLiCreateTlConnectFunc pfnCreateTlConnect;     /* HTTP_CM_LI_CREATE_TL_CONNECT */
    HttpCmLiDeleteTlConnectFunc pfnDeleteTlConnect;     /* HTTP_CM_LI_DELETE_TL_CONNECT */
    HttpCmLiShutdownTlConnectFunc pfnShutdownTlConnect; /* optional */
    HttpCmGetLinkInfoByAddrFunc pfnGetLinkInfoByAddr;   /* optional */
    HttpCmLiSendDataFunc pfnSendData;                   /* HTTP_CM_LI_SEND_DATA */
    HttpCmLinkAgingFunc pfnLinkAging;                   /* HTTP_CM_LINK_AGING */
    HttpCmGetLocEpByRemEpFunc pfnGetLocEpByRemEp;       /* optional */
    HttpCmLinkIndFunc pfnLinkValidInd;                  /* these three: all or none */
    HttpCmLinkIndFunc pfnLinkDeleteInd;
    HttpCmGetOptLinkInfoFunc pfnGetOptLinkInfo;
} HttpCmCallbackParam;

/* ---- "bcTC": the host's TLS callbacks; the words the host passes through are pointer-sized ---- */
#define HTTP_CM_TLS_CALLBACK_MAGIC 0x43546362u /* the bytes "bcTC" */

typedef uint32_t (*HttpCmTlsAllocCtxFunc)(uintptr_t ulWord1, uintptr_t ulWord2, uintptr_t ulWord3,
                                          uintptr_t ulWord4);
typedef uint32_t (*HttpCmTlsFreeCtxFunc)(uint32_t ulHttpCmCtxId, void *pvTlsCtx, uintptr_t ulHostWord);
typedef uint32_t (*HttpCmTlsGetSessionFunc)(uint32_t ulTptLinkId, uintptr_t ulWord1, uintptr_t ulWord2,
                                            uintptr_t ulWord3);
typedef uint32_t (*HttpCmTlsFreeSessionFunc)(uintptr_t ulWord1, uintptr_t ulWord2);
typedef uint32_t (*HttpCmTlsCreateConnFunc)(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                            uint32_t ulTptLinkId, uint32_t ulTptTimeStamp,
                                            void *pvTlsCtx, uintptr_t ulTlsParam,
                                            uint32_t ulReserved);
typedef uint32_t (*HttpCmTlsSixthFunc)(void);

typedef struct {
    uint32_t ulMagic;
    HttpCmTlsAllocCtxFunc pfnAllocCtx;       /* HTTP_CM_LI_TLS_ALLOC_CTX */
    HttpCmTlsFreeCtxFunc pfnFreeCtx;         /* HTTP_CM_LI_TLS_FREE_CTX */
    HttpCmTlsGetSessionFunc pfnGetSession;   /* HTTP_CM_LI_TLS_GET_SESSION */
    HttpCmTlsFreeSessionFunc pfnFreeSession; /* HTTP_CM_LI_TLS_FREE_SESSION */
    HttpCmTlsCreateConnFunc pfnCreateConn;   /* HTTP_CM_LI_TLS_CREATE_CONN */
    HttpCmTlsSixthFunc pfnSixth;             /* stored, never called */
} HttpCmTlsCallbackParam;

/* Configuration ids of HttpApiCmConfigParamSet / HttpApiCmConfigParamGet. */
enum {
    HTTP_CM_CFG_ADD_LOC_IP_ADDR = 1,
    HTTP_CM_CFG_DEL_LOC_IP_ADDR = 2,
    HTTP_CM_CFG_GET_LOC_IP_ADDR = 3,
    HTTP_CM_CFG_ADD_PERST_LNK = 4,
    HTTP_CM_CFG_DEL_PERST_LNK = 5,
    HTTP_CM_CFG_GET_PERST_LNK = 6,
    HTTP_CM_CFG_TIMER_WAIT_RSP = 7,
    HTTP_CM_CFG_TIMER_KEEP_ALIVE = 8,
    HTTP_CM_CFG_TIMER_RE_EST_MIN = 9,
    HTTP_CM_CFG_TIMER_RE_EST_MAX = 10,
    HTTP_CM_CFG_GET_INFO_BY_ADDR = 11,
    HTTP_CM_CFG_GET_INFO_BY_CMCB = 12,
    HTTP_CM_CFG_IS_SUP_SEC_SEL = 13,
    HTTP_CM_CFG_IS_SUP_PIPELINE = 14,
    HTTP_CM_CFG_IS_SUP_DYN_PERST = 15,
    HTTP_CM_CFG_TIMER_KA_MILLISEC = 16,
    HTTP_CM_CFG_PIPELINE_METHOD = 17,
    HTTP_CM_CFG_DELIMIT_CMPLT_MSG_CL = 18,
    HTTP_CM_CFG_IS_SUP_DYN_NON_PERST = 20,
    HTTP_CM_CFG_RESET_TIMER_LEN = 21,
    HTTP_CM_CFG_ID_NUM = 23
};

ZOR_API uint32_t HttpApiCmInitPubParam(HttpCmComParam *pstCmComParam);
ZOR_API uint32_t HttpApiCmInit(HttpCmComParam *pstCmComParam);
ZOR_API uint32_t HttpApiCmInitSequence(HttpCmComParam *pstCmComParam);
ZOR_API uint32_t HttpApiCmDeInit(void);
ZOR_API uint32_t HttpApiCmInitCallbackParam(HttpCmCallbackParam *pstCallbackParam);
ZOR_API uint32_t HttpApiCmRegCallbackFunc(const HttpCmCallbackParam *pstCallbackParam);
ZOR_API uint32_t HttpApiCmTlsInitCallbackParam(HttpCmTlsCallbackParam *pstCallbackParam);
ZOR_API uint32_t HttpApiCmTlsRegCallbackFunc(const HttpCmTlsCallbackParam *pstCallbackParam);
/* Entries the host calls for the core. */
/* A block of the core to send: the link it names, else by destination; the link id goes back
 * through pulHttpCmCbId (all-ones while the request waits in its destination group, result 222). */
ZOR_API uint32_t HttpApiCmHiSendMsg(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId, uint32_t ulCoreTimeStamp,
                                    uint32_t ulHttpCmCtxId, uint32_t ulFlag, const HttpCoreCmMsg *pstHttpMsg,
                                    uint32_t *pulHttpCmCbId, const HttpCmMsgAuxInfo *pstAuxInfo);
ZOR_API uint32_t HttpApiCmHiAckReq(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulHttpCmCtxId,
                                   uint32_t ulHttpCmCbId, uint32_t ulTimeStamp, const HttpCmMsgAuxInfo *pstAuxInfo);
ZOR_API uint32_t HttpApiCmHiRelComReq(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId, uint32_t ulHttpCmCtxId,
                                      uint32_t ulHttpCmCbId, uint32_t ulTimeStamp, const HttpCmMsgAuxInfo *pstAuxInfo);
ZOR_API uint32_t HttpApiCmHiDestroyCbResoure(uint32_t ulHttpCoreCtxId, uint32_t ulHttpCoreCbId, uint32_t ulHttpCmCtxId,
                                             uint32_t ulHttpCmCbId, uint32_t ulTimeStamp);
ZOR_API uint32_t HttpApiCmHiDeaLink(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId);
ZOR_API uint32_t HttpApiCmHiActLink(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId);
/* Who receives the next bytes of a link: server link or not, first message, the host's id. */
ZOR_API uint32_t HttpApiCmGetMsgDetail(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t VComId, uint32_t VComTime,
                                       uint32_t *pbIsServer, uint32_t *pbIsFirstMsg, uint32_t *pulMsgId);
ZOR_API uint32_t HttpApiCmHiTlsAllocCtxObject(uintptr_t ulWord1, uintptr_t ulWord2, uintptr_t ulWord3,
                                              uintptr_t ulWord4);
ZOR_API uint32_t HttpApiCmHiTlsFreeCtxObject(uint32_t ulHttpCmCtxId, void *pvTlsCtx, uintptr_t ulUnused,
                                             uintptr_t ulHostWord);
ZOR_API uint32_t HttpApiCmHiTlsGetSession(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uintptr_t ulWord1,
                                          uintptr_t ulWord2, uintptr_t ulWord3);
ZOR_API uint32_t HttpApiCmHiTlsFreeSession(uintptr_t ulUnused, uintptr_t ulWord1, uintptr_t ulWord2);
ZOR_API uint32_t HttpApiCmDelConnByCmCb(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId);
ZOR_API uint32_t HttpApiCmDelConnByAddr(uint32_t ulHttpCmCtxId, HttpCmTptLinkInfo *pstTptAddr);
ZOR_API uint32_t HttpApiCmSmooth(void);
ZOR_API void HttpApiCmTimeOutHandler(uint32_t ulIndex, uint32_t ulParam);
ZOR_API uint32_t HttpApiCmConfigParamSet(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCfgId,
                                         void *pvConfigItem);
ZOR_API uint32_t HttpApiCmConfigParamGet(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCfgId,
                                         void *pvConfigItem);
/* Frames the link's received bytes not yet taken (oldest first): *pulRecvDataLen bytes were taken
 * into one message block (0: none, more bytes are needed); *pulExpectDataLen is 0. */
ZOR_API uint32_t HttpApiCmLiStreamDelimiter(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                            uint32_t ulTlLinkId, uint32_t ulStreamLen,
                                            const uint8_t *pucStreamData, uint32_t *pulRecvDataLen,
                                            uint32_t *pulExpectDataLen);
/* The transport's entries. The data indication delivers the block the framing left on the link;
 * the one-call form frames and delivers one unit of pstHttpMsg (bytes behind the unit are not
 * kept: a host using it hands in one unit per call). The words marked reserved have no effect. */
ZOR_API uint32_t HttpApiCmLiTlDataInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t VComId,
                                      uint32_t VComTime, uint32_t ulReserved,
                                      const HttpCmMsgAuxInfo *pstRecvInfo);
ZOR_API uint32_t HttpApiCmLiTlDataIndExt(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t VComId,
                                         uint32_t VComTime, const HttpSmString *pstHttpMsg,
                                         const HttpCmMsgAuxInfo *pstRecvInfo);
ZOR_API uint32_t HttpApiCmLiTlEventInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTlLinkId,
                                       uint32_t ulLinkEstTime, const HttpEndPointAddr *pstLocAddr,
                                       const HttpEndPointAddr *pstRemAddr, uint32_t ulProtType,
                                       int32_t iEvent, uint32_t ulReserved);
/* A peer opened a connection: *pulHttpCmCbId is the server link made for it. */
ZOR_API uint32_t HttpApiCmLiTlNewConnectPendingInd(uint32_t ulHttpCmCtxId, uint32_t ulProtType,
                                                   const HttpEndPointAddr *pstLocAddr,
                                                   const HttpEndPointAddr *pstRemAddr, uint32_t ulLinkId,
                                                   uint32_t ulLinkEstTime, const HttpCmTlsParam *pstTlsInfo,
                                                   uint32_t *pulHttpCmCbId, uint32_t ulReserved1,
                                                   uint32_t ulReserved2);
/* The same framing without blocks: *pulRecvDataLen is the length of the next unit (0: more
 * bytes are needed); the host cuts it itself. */
ZOR_API uint32_t HttpApiCmLiStreamDelimiterExt(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                               uint32_t ulTlLinkId, uint32_t ulStreamLen,
                                               const uint8_t *pucStreamData,
                                               uint32_t *pulRecvDataLen,
                                               uint32_t *pulExpectDataLen);

#ifdef __cplusplus
}
#endif

#endif
