/* Message data model: the message object, its header container, header values and bodies.
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_H
#define ZORHTTP_DSM_H

#include "zorhttp/dsm_auth.h"
#include "zorhttp/dsm_cache.h"
#include "zorhttp/dsm_cookie.h"
#include "zorhttp/dsm_general.h"
#include "zorhttp/dsm_media.h"
#include "zorhttp/dsm_warning.h"
#include "zorhttp/dsm_records.h"
#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Extension header (value record of header type 1). */
typedef struct {
    HttpSmString stHeadName; /* never empty */
    HttpSmString stHeadValue;
} HttpExtHdr;

/* A header kept as raw text: one record per type, one value text per received line. */
typedef struct {
    uint32_t enHdrType;
    HttpSmString strHdrName; /* the name as received */
    uint32_t ulNoOfValue;
    HttpSmString **ppstValue;
} HttpUndecodeHdr;

/* A known header without a slot of its own. */
typedef struct {
    uint32_t enHdrType;
    void *pvHdr;
} HttpHdrWrapper;

/* The headers of a message. A type 2..41 is present exactly when its bit in stHdrBit is set;
 * its value is in its slot (Host, Connection, User-Agent, Warning, Content-Length,
 * Content-Encoding) or in the first wrapper of that type. */
typedef struct {
    HttpHdrBit stHdrBit;
    HttpHdrBit stBadValueHdrBit;
    HttpHdrBit stUndecodedHdrBit;
    HttpHostPort *pstHost;
    HttpConnectionHdr *pstConnection;
    HttpUserAgentHdr *pstUserAgent;
    HttpWarningHdr *pstWarning;
    HttpContentLengthHdr *pstContentLength;
    HttpContentEncodingHdr *pstContentEncoding;
    uint32_t ulNoOfOtherSupportHdr;
    HttpHdrWrapper **ppstOtherSupportHdr;
    int32_t iNoofExtHdrs;
    HttpExtHdr **ppExtHdrs;
    int32_t iNoofUndecHdrs;
    HttpUndecodeHdr **ppUndecHdrs;
} HttpHdrLst;

/* An HTTP message. It and every part of it live in its own page memory pstMemCp; the body is
 * a reference-counted string of which the message holds one reference. */
typedef struct {
    HttpMemCp *pstMemCp;
    HttpStartLine unStartLine;
    uint32_t bRequest;           /* 1 request, 0 response */
    HttpUri *pstRequestURI;      /* a request's URI inside unStartLine, else NULL */
    HttpSmString *pstHttpUri;    /* the request URI as text, when made */
    HttpHdrLst stHeader;
    HttpEndPointAddr *pstRemoteAddr;
    HttpRefStrHdl hdlBody;
    uint32_t bIs100Continue;
    int32_t iRefCnt;
} HttpMsg;

/* Header types that may occur only once (read directly by the decoder). */
extern ZOR_API const HttpHdrBit g_singleItemHdrBit;

/* ---- Messages ---- */
ZOR_API uint32_t HttpApiDsmCreateMsg(HttpMsg **ppstHttpMsg);
ZOR_API uint32_t HttpApiDsmCreateReqMsg(const HttpMethod *pstMethod, const HttpUri *pstRequestURI,
                                        const HttpVersion *pstVer, const HttpHostPort *pstHdrHost,
                                        HttpMsg **ppstReqMsg);
ZOR_API uint32_t HttpApiDsmCreateRspMsg(const HttpVersion *pstVer, uint32_t ulStatusCode,
                                        const HttpSmString *pstReasonPhrase, HttpMsg **ppstRspMsg);
ZOR_API uint32_t HttpApiDsmCopyMsgRef(HttpMsg *pstOrigMsg, HttpMsg **ppstCopiedMsg);
ZOR_API void HttpApiDsmReleaseMsgRef(HttpMsg **ppstHttpMsg);
ZOR_API uint32_t HttpApiDsmCloneMsg(const HttpMsg *pSrcHttpMsg, HttpMsg **ppDestHttpMsg);
ZOR_API uint32_t HttpApiDsmCloneMsgWithoutBody(const HttpMsg *pSrcHttpMsg,
                                               HttpMsg **ppDestHttpMsg);

/* ---- Bodies ---- */
ZOR_API uint32_t HttpApiDsmCopyBodyRef(HttpRefStrHdl hdlOrigBody, HttpRefStrHdl *phdlCopiedBody);
ZOR_API uint32_t HttpApiDsmCloneBody(HttpRefStrHdl hdlOrigBody, HttpRefStrHdl *phdlCopiedBody);
ZOR_API void HttpApiReleaseBodyRef(HttpRefStrHdl *pstBodyhdl);
ZOR_API uint8_t *HttpApiDsmGetDataFromBody(HttpRefStrHdl hdlBody);
ZOR_API uint32_t HttpApiDsmGetLenFromBody(HttpRefStrHdl hdlBody);

/* ---- Header values (types 2..41) ---- */
ZOR_API uint32_t HttpApiDsmCreateHdr(uint32_t enHdrType, HttpMemCp *pstMemCp, void **ppstHdr);
ZOR_API uint32_t HttpApiDsmCopyHdr(HttpMemCp *pstMemCp, uint32_t enHdrType, const void *pstSrcHdr,
                                   void *pstDstHdr);
ZOR_API uint32_t HttpApiDsmCloneHdr(HttpMemCp *pstMemCp, uint32_t enHdrType,
                                    const void *pstSrcHdr, void **ppstCloneHdr);
/* Clear and free return 0, or kind 4 for a refused argument (nothing is touched then). */
ZOR_API uint32_t HttpApiDsmClearHdr(uint32_t enHdrType, HttpMemCp *pstMemCp, void *pstHdr);
ZOR_API uint32_t HttpApiDsmFreeHdr(uint32_t enHdrType, HttpMemCp *pstMemCp, void **ppstClonedHdr);

/* ---- Headers of a message ---- */
ZOR_API uint32_t HttpApiDsmCopyHdrToMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg,
                                        const void *pstHdr);
ZOR_API void *HttpApiDsmCreateHdrInMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg);
ZOR_API void *HttpApiDsmGetHdrFromMsg(uint32_t enHdrType, const HttpMsg *pstHttpMsg);
ZOR_API void HttpApiDsmRmvHdrFromMsg(uint32_t enHdrType, HttpMsg *pstHttpMsg);

#ifdef __cplusplus
}
#endif

#endif
