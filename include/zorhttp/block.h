/* Records that travel between the transaction core and the connection manager through the
 * host: the block record, the link description by end points and the local address get record.
 * Both module headers include this one, so a host that wires the two sees one definition.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_BLOCK_H
#define ZORHTTP_BLOCK_H

#include "zorhttp/dsm_records.h"
#include "zorhttp/service.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A link by its end points (seven words): protocol type 1, one address a side. */
typedef struct {
    uint32_t enProtType;
    int32_t iLocPort;
    uint32_t ulLocIpAddrNum;
    HttpIpAddr *pstLocIpAddrList;
    int32_t iRemPort;
    uint32_t ulRemIpAddrNum;
    HttpIpAddr *pstRemIpAddrList;
} HttpCmTptLinkInfo;
typedef HttpCmTptLinkInfo HttpCoreTptLinkInfo;

/* Get record of a local address list (configuration get id 3 of either module). */
typedef struct {
    HttpMemCp *pstMemcp;               /* in: context, allocate and free all set */
    uint32_t ulCount;                  /* out */
    HttpEndPointAddr *pstEndPointList; /* out: from pstMemcp */
} HttpLocAddrInfo;

/* A message block between core and connection manager. */
typedef struct {
    HttpMethod stMethod;
    uint32_t enMsgType;
    uint32_t bIsLastBlk;
    HttpRefStrHdl pstMsg;
    HttpCmTptLinkInfo stTptLinkInfo;
} HttpCoreCmMsg;

#ifdef __cplusplus
}
#endif

#endif
