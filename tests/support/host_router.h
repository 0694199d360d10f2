// The host's glue between the transaction core and the connection manager.
//
// The core and the connection manager never call each other: a host registers these entries in
// its two callback records and they pass each call across.
// - Down (the core's "bcRC" down-calls): a block goes to HttpApiCmHiSendMsg with the auxiliary
//   record built from the core's (its first word) and the router's knowledge of the link (the
//   TLS words of the core context, the peer identity per request authority from the host's
//   hook, a message id); the link's ids are written back when the connection manager names one,
//   and "queued" (222) is answered as 0. The release goes to HttpApiCmHiRelComReq.
// - Up (the connection manager's "bcMC" up-calls): blocks go to HttpApiCoreLiRecvMsgInd, link
//   events to HttpApiCoreLiEventInd, each with a record of the core's auxiliary layout. A
//   request head binds its message to the new server transaction at once (the core writes the
//   transaction id through the connection manager's own pointer) and HttpApiCmHiAckReq then
//   hands over any request blocks held for it. A client transaction whose block was queued
//   without a link is acknowledged (HttpApiCoreLiInfAck) once its request went out on a link
//   (HostRouterLinkSent), or at the latest on the first up-call that names its link.
// - The receive loop of one link (HostRouterRecv): framing, then one data indication per block.
//
// Host code: it depends on the public headers and the C++ standard library only. Set-up calls
// (Reset, Bind, SetTlsParamHook) are made before traffic starts; the entries may then be called
// from any thread.
#ifndef ZOR_HOST_ROUTER_H
#define ZOR_HOST_ROUTER_H

#include <cstddef>
#include <cstdint>

#include "zorhttp/cm.h"
#include "zorhttp/core.h"

namespace zorhost {

// The peer identity of a TLS request (the connection manager's ulTlsParam, compared whole when
// a link is reused): called with the request's authority (host and optional port, as the
// request carries it: the absolute URI's or the Host header's) for the first block of each new
// request of a core context bound with TLS. An authority the request does not carry is empty.
using TlsParamHook = uintptr_t (*)(void *pvUser, uint32_t ulCoreCtxId, const char *pcAuthority,
                                   size_t ulLen);

// Forgets every binding, the hook and the pending acknowledgements.
void HostRouterReset();

// Pairs a core context with the connection-manager context that carries its blocks (one to one,
// both ids below 255), with the TLS words of its new requests (type 0 none, 1 TLS from the
// start, 2 upgrade; a context for types 1 and 2). 0, or 4 for a bad id, type or a context or
// id already bound to another.
uint32_t HostRouterBind(uint32_t ulCoreCtxId, uint32_t ulCmCtxId, uint32_t ulTlsType = 0,
                        void *pvTlsCtx = nullptr);
void HostRouterSetTlsParamHook(TlsParamHook pfnHook, void *pvUser);

// The bound partner of a context, or all-ones.
uint32_t HostRouterCmCtxOf(uint32_t ulCoreCtxId);
uint32_t HostRouterCoreCtxOf(uint32_t ulCmCtxId);

// Fill the routing entries of the two callback records (the others are the host's own):
// HTTP_CORE_SEND_MSG_REQ and HTTP_CORE_RELCOM_REQ; HTTP_CM_HI_EVENT_IND and HTTP_CM_HI_MSG_IND.
void HostRouterFillCore(HttpCoreCallbackParam *pstCore);
void HostRouterFillCm(HttpCmCallbackParam *pstCm);

// The four entries, for a host that wraps them.
uint32_t HostRouterSendMsgReq(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp,
                              uint32_t bIsPerstLink, HttpCoreCmMsg *pstCoreCmMsg,
                              uint32_t *pulHttpCmCtxId, uint32_t *pulHttpCmCbId,
                              HttpCoreAuxData *pstAuxData);
uint32_t HostRouterRelcomReq(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulHttpCmCtxId,
                             uint32_t ulHttpCmCbId, uint32_t ulTimeStamp,
                             HttpCoreAuxData *pstAuxData);
uint32_t HostRouterEventInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulHttpCoreCtxId,
                            uint32_t ulHttpCoreCbId, uint32_t ulTimeStamp, uint32_t enEvent,
                            HttpCmLinkInfo *pstLinkInfo, HttpRefStrHdl *phdlAuxData);
uint32_t HostRouterMsgInd(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTimeStamp,
                          HttpCoreCmMsg *pstMsg, HttpCmLinkInfo *pstLinkInfo,
                          uint32_t *pulHttpCoreCtxId, uint32_t *pulHttpCoreCbId,
                          HttpRefStrHdl *phdlAuxData);

// Receive loop of one link, over the bytes the host holds for it (oldest first): frames a
// block, delivers it (HttpApiCmLiTlDataInd with pstRecvInfo, may be null), and goes on while
// bytes remain and a block was taken. *pulTaken: the bytes taken, which the host drops; the
// rest stays held until more arrive (or, on a server link, until a send on it). Returns 0, or
// the first failure (the bytes taken before it stay taken); the framing's refusal is kind 227.
// One link's bytes are handed in by one thread at a time.
uint32_t HostRouterRecv(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTptLinkId,
                        uint32_t ulTptTimeStamp, const uint8_t *pucData, uint32_t ulLen,
                        const HttpCmMsgAuxInfo *pstRecvInfo, uint32_t *pulTaken);

// The host's loop calls this after a send on a client link went out (never from inside the
// transport's send callback): a queued request now carried by the link is acknowledged to the
// core, which then sends the rest of its body. Does nothing while no send is pending.
void HostRouterLinkSent(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId, uint32_t ulTptLinkId,
                        uint32_t ulTptTimeStamp);

// Transactions waiting for their link to be named (queued sends not yet acknowledged).
size_t HostRouterPendingAcks();

}  // namespace zorhost

#endif
