// Message checks and additions: client request check and additions, server request check,
// response check, link persistence, and the Connection / Expect / Host items the core adds.
#include <cstring>

#include "core_internal.h"
#include "dsm_internal.h"
#include "dsm_records.h"
#include "values_general.h"
#include "diag.h"

// Checks requests and responses against the rules of HTTP and adds the Connection, Expect and Host
// headers the core needs. A client request passes HttpCoreReqMsgCheck, which also fills in
// defaults, and then HttpCoreMsgProcess, which relies on a host being available. A received
// request goes through protocol, framing and method checks, and the first one that fails names the
// status and link flag of the error response. New header data comes from the memory pool of the
// message, so failure paths free nothing.
HTTP_SOURCE_FILE(16, HTTP_LOGMOD_CORE)

namespace {

// HasItem compares the first 32-bit word of an item with the wanted type without knowing its
// record, so the type has to sit at offset 0.
static_assert(offsetof(HttpConnectionVal, enConnectionValue) == 0 &&
                  offsetof(HttpExpectation, enExpectType) == 0,
              "list items of Connection and Expect begin with their type");
// HasItem and AddItem reach both headers through HttpDsmListHdr, which works only while the item
// pointer sits at the same offset in all of them.
static_assert(offsetof(HttpConnectionHdr, ppstConnectionList) == offsetof(HttpDsmListHdr, ppvItems) &&
                  offsetof(HttpExpectHdr, ppstExpect) == offsetof(HttpDsmListHdr, ppvItems),
              "Connection and Expect are list records");

// 1 when the list header of the type holds an item whose first word is enItemType.
uint32_t HasItem(const HttpMsg *pstMsg, uint32_t enHdrType, uint32_t enItemType, const char *pcEmptyLog,
                 const char *pcFunc) {
    // The header bit is tested before the lookup, so a message without the header costs no search
    // and writes no log. A header that is present but has an empty list is logged and counts as
    // not found.
    if (HttpDsmGetHdrBitVal(enHdrType, &pstMsg->stHeader.stHdrBit) != 1) return 0;
    const auto *pstHdr = static_cast<const HttpDsmListHdr *>(HttpDsmGetHdrFromMsg(enHdrType, pstMsg));
    if (pstHdr == nullptr) return 0;
    if (pstHdr->ulCount == 0 || pstHdr->ppvItems == nullptr) {
        HTTP_LOG_AS(2, pcFunc, pcEmptyLog, pstHdr->ulCount, static_cast<const void *>(pstHdr->ppvItems));
        return 0;
    }
    for (uint32_t i = 0; i < pstHdr->ulCount; ++i) {
        const void *pvItem = pstHdr->ppvItems[i];
        // A null entry ends the search: with a null first and a matching item second, the result
        // is 0.
        if (pvItem == nullptr) return 0;
        if (*static_cast<const uint32_t *>(pvItem) == enItemType) return 1;
    }
    return 0;
}

// The two conversions take the item count and then the list pointer, in the order HasItem passes
// them.
constexpr const char kConnEmpty[] =
    "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstConnection->ulNoOfConnection = %u, "
    "pstConnection->ppstConnectionList = %p ";
constexpr const char kExpectEmpty[] =
    "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstExpect->ulNoOfExpect = %u, pstExpect->ppstExpect = %p ";

// Appends an item to a list header, creating the header with a one-item list when absent.
uint32_t AddItem(HttpMemCp *pstMemCp, HttpMsg *pstMsg, uint32_t enHdrType, void *pvItem) {
    // An existing header is extended, so items that the application set are kept.
    if (HttpDsmGetHdrBitVal(enHdrType, &pstMsg->stHeader.stHdrBit) == 1)
        return HttpDsmAppendHdrItemToMsg(enHdrType, pstMsg, pvItem);
    void *pvHdr = nullptr;
    uint32_t ulRet = HttpApiDsmCreateHdr(enHdrType, pstMemCp, &pvHdr);
    if (ulRet != 0) return ulRet;
    auto **ppvItems = static_cast<void **>(HttpMemCpAlloc(pstMemCp, sizeof(void *)));
    if (ppvItems == nullptr) return HTTP_ERR(kCoreKindMalloc);
    ppvItems[0] = pvItem;
    auto *pstList = static_cast<HttpDsmListHdr *>(pvHdr);
    // Count and list are filled in before the header is attached, so a failure on the way leaves
    // the message without a header instead of with an empty one.
    pstList->ulCount = 1;
    pstList->ppvItems = ppvItems;
    return HttpDsmSetHdrToMsg(enHdrType, pstMsg, pvHdr);
}

// Zeroed because callers set only the type field and the remaining fields must read as empty.
// Returns null when the pool is exhausted; the memory belongs to the pool and isn't freed singly.
template <typename T>
T *NewItem(HttpMemCp *pstMemCp) {
    auto *p = static_cast<T *>(HttpMemCpAlloc(pstMemCp, sizeof(T)));
    if (p != nullptr) std::memset(p, 0, sizeof(T));
    return p;
}

bool IsVersion(const HttpVersion &v, uint8_t ucMajor, uint8_t ucMinor) {
    return v.ucMajor == ucMajor && v.ucMinor == ucMinor;
}

// Request and status line share a union, so bRequest has to choose the member before the version
// is read.
const HttpVersion &MsgVersion(const HttpMsg *pstMsg) {
    return pstMsg->bRequest == 1 ? pstMsg->unStartLine.stRequestLine.stHttpVersion
                                 : pstMsg->unStartLine.stStatusLine.stHttpVersion;
}

// Callers that don't need an error response may pass null. The link flag comes before the status,
// in the same order as the fields are initialized elsewhere.
void SetErrRsp(HttpCoreErrRspInfo *pstErr, uint32_t bIsPerstLink, uint32_t ulStatus) {
    if (pstErr == nullptr) return;
    pstErr->bIsPerstLink = bIsPerstLink;
    pstErr->ulStatusCode = ulStatus;
}

// Framing the decoder and the delimiter refuse already, checked again: a request whose length
// two sides could read differently never reaches the application.
bool FramingIsAmbiguous(const HttpMsg *pstReq) {
    const auto *pstTe = static_cast<const HttpTransferEncodingHdr *>(
        HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstReq));
    // Without Transfer-Encoding only Content-Length can frame the body, so there is nothing to
    // conflict with.
    if (pstTe == nullptr) return false;
    // Content-Length beside Transfer-Encoding lets one side count bytes while the other reads
    // chunks, so the mere presence of both is refused, whatever the length.
    if (HttpDsmHttpMsgIsCLExsit(pstReq, nullptr) != 0) return true;
    if (IsVersion(pstReq->unStartLine.stRequestLine.stHttpVersion, 1, 0)) return true;
    if (pstTe->ulNoOfTransCoding == 0 || pstTe->ppstTransCoding == nullptr) return true;
    // Only a final chunked coding marks the end of the body: "gzip, chunked" passes, while
    // "chunked, gzip" is ambiguous.
    const HttpTransCoding *pstLast = pstTe->ppstTransCoding[pstTe->ulNoOfTransCoding - 1];
    return pstLast == nullptr || pstLast->enTransCodingType != HTTP_TRANS_CODING_CHUNKED;
}

uint32_t HttpCoreSvrReqMsgCheckForProtocol(HttpMsg *pstReq, HttpCoreErrRspInfo *pstErr) {
    HTTP_TRACE();
    const HttpVersion &v = pstReq->unStartLine.stRequestLine.stHttpVersion;
    // Host is demanded of HTTP/1.1 only; 1.0 and 0.9 requests pass without it.
    if (IsVersion(v, 1, 1) && HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &pstReq->stHeader.stHdrBit) != 1) {
        HTTP_LOG(2, "[HTTP] Missing Host header in HTTP/1.1 request. FUNC: %s, Version: [HTTP/%d.%d].",
                 static_cast<int>(v.ucMajor), static_cast<int>(v.ucMinor));
        SetErrRsp(pstErr, HttpCoreLinkIsPerst(pstReq), 400);
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    // A request marked 2.0, for example, ends here with 505.
    if (!IsVersion(v, 1, 0) && !IsVersion(v, 1, 1) && !IsVersion(v, 0, 9)) {
        HTTP_LOG(2, "[HTTP] Invalid scheme version. FUNC: %s, Version: [HTTP/%d.%d].",
                 static_cast<int>(v.ucMajor), static_cast<int>(v.ucMinor));
        SetErrRsp(pstErr, HttpCoreLinkIsPerst(pstReq), 505);
        return HTTP_ERR(kCoreKindVersion);
    }
    if (FramingIsAmbiguous(pstReq)) {
        HTTP_LOG(2, "[HTTP] Ambiguous message length. FUNC: %s, Version: [HTTP/%d.%d].",
                 static_cast<int>(v.ucMajor), static_cast<int>(v.ucMinor));
        // The link flag is 0 whatever the headers ask for: when the body's end is in doubt, so is
        // the start of the next request, and the link can't be used again.
        SetErrRsp(pstErr, 0, 400);
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    return 0;
}

uint32_t HttpCoreSvrReqMsgCheckForMethod(HttpMsg *pstReq, HttpCoreErrRspInfo *pstErr) {
    HTTP_TRACE();
    const uint32_t m = pstReq->unStartLine.stRequestLine.stMethod.enMethodType;
    // Methods outside this list, TRACE among them, get 501. The link stays usable if the request's
    // version and Connection header allow it.
    if (m == HTTP_METHOD_OPTIONS || m == HTTP_METHOD_GET || m == HTTP_METHOD_HEAD ||
        m == HTTP_METHOD_POST || m == HTTP_METHOD_PUT || m == HTTP_METHOD_DELETE || m == HTTP_METHOD_PATCH)
        return 0;
    const HttpVersion &v = pstReq->unStartLine.stRequestLine.stHttpVersion;
    HTTP_LOG(2, "[HTTP] Method not implemented. FUNC: %s, Method:%d, Version: [HTTP/%d.%d].",
             static_cast<int>(m), static_cast<int>(v.ucMajor), static_cast<int>(v.ucMinor));
    SetErrRsp(pstErr, HttpCoreLinkIsPerst(pstReq), 501);
    return HTTP_ERR(kCoreKindInvalidMsg);
}

}  // namespace

extern "C" {

// Gives 1 or 0. A message without a Connection header, or with an empty one, counts as not asking
// for close.
uint32_t HttpCoreIsExistCloseItemInMsg(const HttpMsg *pstMsg) {
    return HasItem(pstMsg, HTTP_HDR_TYPE_CONNECTION, HTTP_CONNECTION_CLOSE, kConnEmpty, __func__);
}

uint32_t HttpCoreIsExistKeepAliveItemInMsg(const HttpMsg *pstMsg) {
    return HasItem(pstMsg, HTTP_HDR_TYPE_CONNECTION, HTTP_CONNECTION_KEEP_ALIVE, kConnEmpty, __func__);
}

uint32_t HttpCoreIsExist100continueItemInMsg(const HttpMsg *pstMsg) {
    return HasItem(pstMsg, HTTP_HDR_TYPE_EXPECT, HTTP_EXPECT_100_CONTINUE, kExpectEmpty, __func__);
}

// The answer is in *pbIs100Continue; the return value is 0 in every case.
uint32_t HttpCoreMsgIs100Continue(const HttpMsg *pstReqMsg, uint32_t *pbIs100Continue) {
    *pbIs100Continue = HttpCoreIsExist100continueItemInMsg(pstReqMsg);
    return 0;
}

// Doesn't look for an existing close item, so a second call adds a second one. A caller that wants
// just one has to check first.
uint32_t HttpCoreAddCloseItemtoMsg(HttpMemCp *pstMemCp, HttpMsg *pstMsg) {
    HTTP_TRACE();
    auto *pstItem = NewItem<HttpConnectionVal>(pstMemCp);
    if (pstItem == nullptr) return HTTP_ERR(kCoreKindMalloc);
    pstItem->enConnectionValue = HTTP_CONNECTION_CLOSE;
    return AddItem(pstMemCp, pstMsg, HTTP_HDR_TYPE_CONNECTION, pstItem);
}

// Adds without a check of its own; HttpCoreMsgProcess looks for an existing item before calling.
uint32_t HttpCoreAdd100continueItemtoMsg(HttpMemCp *pstMemCp, HttpMsg *pstReqMsg) {
    HTTP_TRACE();
    auto *pstItem = NewItem<HttpExpectation>(pstMemCp);
    if (pstItem == nullptr) return HTTP_ERR(kCoreKindMalloc);
    pstItem->enExpectType = HTTP_EXPECT_100_CONTINUE;
    return AddItem(pstMemCp, pstReqMsg, HTTP_HDR_TYPE_EXPECT, pstItem);
}

uint32_t HttpCoreAddHostHdrToMsg(HttpCoreCtx * /*pstCtx*/, uint32_t /*ulHttpCbId*/, HttpCoreCb * /*pstCb*/,
                                 HttpMsg *pstReqMsg) {
    HTTP_TRACE();
    // The explicit request URI takes precedence over the one in the start line. If the chosen one
    // carries no host, there is nothing to build the header from and the message is refused.
    const HttpUri *pstUri = pstReqMsg->pstRequestURI != nullptr ? pstReqMsg->pstRequestURI
                                                                : &pstReqMsg->unStartLine.stRequestLine.stRequestURI;
    if (pstUri->pstHostPort == nullptr) return HTTP_ERR(kCoreKindInvalidMsg);
    void *pvHost = nullptr;
    uint32_t ulRet = HttpApiDsmCreateHdr(HTTP_HDR_TYPE_HOST, pstReqMsg->pstMemCp, &pvHost);
    if (ulRet != 0) return ulRet;
    // Copied into the message's pool, and attached only after the copy succeeded, so a failure
    // leaves the message without a Host header.
    ulRet = HttpDsmCopyHostPort(pstUri->pstHostPort, pstReqMsg->pstMemCp, static_cast<HttpHostPort *>(pvHost));
    if (ulRet != 0) return ulRet;
    return HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_HOST, pstReqMsg, pvHost);
}

// Despite its name it also changes the message: it fills in a missing version and URI pointer and
// removes headers that don't belong in a request. The fallback values have to be set before the
// checks that read them.
uint32_t HttpCoreReqMsgCheck(HttpMsg *pstReqMsg) {
    HTTP_TRACE();
    if (pstReqMsg->bRequest != 1) {
        HTTP_LOG(2, "[HTTP] Message is not a request FUNC: %s ExtInfo: pstReqMsg = %p,pstReqMsg->bRequest = %d",
                 static_cast<void *>(pstReqMsg), static_cast<int>(pstReqMsg->bRequest));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    HttpRequestLine &stLine = pstReqMsg->unStartLine.stRequestLine;
    const uint32_t m = stLine.stMethod.enMethodType;
    // The range test accepts the enumeration from OPTIONS to PATCH, and TRACE, which lies inside
    // it, is excluded by name.
    if (m < HTTP_METHOD_OPTIONS || m > HTTP_METHOD_PATCH || m == HTTP_METHOD_TRACE) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Message FUNC: %s ExtInfo: enMethodType = %d, pstReqMsg->hdlBody = %p, "
                 "pstReqMsg = %p",
                 static_cast<int>(m), static_cast<void *>(pstReqMsg->hdlBody), static_cast<void *>(pstReqMsg));
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    // Version 0.0 stands for one the application left unset and becomes 1.1. An explicit 1.0 isn't
    // raised; the next check refuses it.
    if (IsVersion(stLine.stHttpVersion, 0, 0)) stLine.stHttpVersion = HttpVersion{1, 1};
    if (!IsVersion(stLine.stHttpVersion, 1, 1)) {
        HTTP_LOG(2, "[HTTP] Invalid scheme version. FUNC: %s, Version: [HTTP/%d.%d].",
                 static_cast<int>(stLine.stHttpVersion.ucMajor), static_cast<int>(stLine.stHttpVersion.ucMinor));
        return HTTP_ERR(kCoreKindVersion);
    }
    // Points into the message's own start line, so it needs no allocation and stays valid as long
    // as the message does.
    if (pstReqMsg->pstRequestURI == nullptr) pstReqMsg->pstRequestURI = &stLine.stRequestURI;
    // Either a host in the URI or a ready Host header is enough. HttpCoreAddHostHdrToMsg builds
    // the header from the URI later and would fail if both were missing.
    if (pstReqMsg->pstRequestURI->pstHostPort == nullptr &&
        HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &pstReqMsg->stHeader.stHdrBit) != 1) {
        HTTP_LOG(2, "[HTTP] Invalid message FUNC: %s ExtInfo: pstHostPort = %p, ",
                 static_cast<void *>(pstReqMsg->pstRequestURI->pstHostPort));
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    // Age, ETag, Location and Vary are response headers. They are dropped quietly instead of
    // having the request refused.
    for (uint32_t t : {HTTP_HDR_TYPE_AGE, HTTP_HDR_TYPE_ETAG, HTTP_HDR_TYPE_LOCATION, HTTP_HDR_TYPE_VARY})
        HttpApiDsmRmvHdrFromMsg(t, pstReqMsg);
    return 0;
}

uint32_t HttpCoreMsgProcess(HttpCoreCtx *pstCtx, uint32_t ulHttpCbId, HttpCoreCb *pstCb, HttpMsg *pstReqMsg) {
    HTTP_TRACE();
    if (pstCb->bIsUsed != 1 || pstReqMsg->bRequest != 1) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Parameter FUNC: %s ExtInfo: pstCoreCb->bIsUsed = %d, pstReqMsg->bRequest = "
                 "%d, pstThisCoreCtx = %p, ulHttpCbId = %d,pstCoreCb = %p",
                 static_cast<int>(pstCb->bIsUsed), static_cast<int>(pstReqMsg->bRequest),
                 static_cast<void *>(pstCtx), static_cast<int>(ulHttpCbId), static_cast<void *>(pstCb));
        return HTTP_ERR(kCoreKindInvalidParam);
    }
    uint32_t ulRet = 0;
    // A Host header set by the application wins; one is built from the URI only when it is absent.
    if (HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &pstReqMsg->stHeader.stHdrBit) != 1) {
        ulRet = HttpCoreAddHostHdrToMsg(pstCtx, ulHttpCbId, pstCb, pstReqMsg);
        if (ulRet != 0) return ulRet;
    }
    ulRet = HttpCoreMsgSetLinkStatus(pstCtx, ulHttpCbId, pstCb, pstReqMsg);
    if (ulRet != 0) return ulRet;
    // With the context setting off, the transaction won't wait for a 100 response, even if the
    // application put an Expect item in the message; the item itself is left there.
    if (pstCtx->bIs100Continue.Get() != 1) {
        pstCb->bIs100Continue = 0;
    } else if (pstReqMsg->bIs100Continue == 1) {
        // Checked first so that an item already set by the application isn't doubled.
        if (HttpCoreIsExist100continueItemInMsg(pstReqMsg) != 1) {
            ulRet = HttpCoreAdd100continueItemtoMsg(pstReqMsg->pstMemCp, pstReqMsg);
            if (ulRet != 0) {
                HTTP_LOG(2, "[HTTP] HttpCoreAdd100continueItemtoMsg return failed FUNC: %s ExtInfo: ulResult = 0x%X",
                         ulRet);
                return ulRet;
            }
        }
        pstCb->bIs100Continue = 1;
    } else {
        // The application didn't ask through the flag, but an Expect item of its own has the same
        // effect on the transaction.
        pstCb->bIs100Continue = HttpCoreIsExist100continueItemInMsg(pstReqMsg) == 1 ? 1 : 0;
    }
    return 0;
}

uint32_t HttpCoreSvrReqMsgCheck(HttpCoreCtx * /*pstCtx*/, HttpMsg *pstReqMsg, HttpCoreErrRspInfo *pstErrRspInfo) {
    HTTP_TRACE();
    // The first failing check decides the response: a request with both an unsupported version and
    // an unknown method is answered with 505, not 501.
    uint32_t ulRet = HttpCoreSvrReqMsgCheckForProtocol(pstReqMsg, pstErrRspInfo);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] HttpCoreSvrReqMsgCheckForProtocol return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
        return ulRet;
    }
    ulRet = HttpCoreSvrReqMsgCheckForMethod(pstReqMsg, pstErrRspInfo);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] HttpCoreSvrReqMsgCheckForMethod return failed FUNC: %s ExtInfo: ulResult = 0x%X", ulRet);
    return ulRet;
}

uint32_t HttpCoreLinkIsPerst(const HttpMsg *pstMsg) {
    if (HttpCoreIsExistCloseItemInMsg(pstMsg) == 1) return 0;
    if (IsVersion(MsgVersion(pstMsg), 1, 1)) return 1;
    return HttpCoreIsExistKeepAliveItemInMsg(pstMsg) == 1 ? 1 : 0;
}

// Accepts the same three versions as the server's request check, 0.9 included, but names no error
// response.
uint32_t HttpCoreValidateVersion(const HttpVersion *pstVersion) {
    if (IsVersion(*pstVersion, 0, 9) || IsVersion(*pstVersion, 1, 0) || IsVersion(*pstVersion, 1, 1)) return 0;
    HTTP_LOG(2, "[HTTP] Invalid scheme version. FUNC: %s, Version: [HTTP/%d.%d].",
             static_cast<int>(pstVersion->ucMajor), static_cast<int>(pstVersion->ucMinor));
    return HTTP_ERR(kCoreKindVersion);
}

// Any status other than 100 passes untouched. For a 100 the transaction must hold its request,
// which HttpCoreRspMsgCheck makes sure of before calling.
uint32_t HttpCoreValidate100Continue(const HttpCoreCb *pstCb, const HttpMsg *pstRspMsg) {
    if (pstRspMsg->unStartLine.stStatusLine.ulHttpStatusCode != 100) return 0;
    const HttpMsg *pstReq = pstCb->pstReqMsg;
    const HttpVersion &v = pstReq->unStartLine.stRequestLine.stHttpVersion;
    if (!IsVersion(v, 1, 1)) {
        HTTP_LOG(2, "[HTTP] Must not reply 100-continue to non-1.1 request. FUNC: %s, Version: [HTTP/%d.%d].",
                 static_cast<int>(v.ucMajor), static_cast<int>(v.ucMinor));
        return HTTP_ERR(kCoreKindInvalidMsg);
    }
    const uint32_t m = pstReq->unStartLine.stRequestLine.stMethod.enMethodType;
    // POST, PUT and PATCH may be answered with 100 even without an Expect item; a GET needs one.
    if (m == HTTP_METHOD_POST || m == HTTP_METHOD_PUT || m == HTTP_METHOD_PATCH ||
        HttpCoreIsExist100continueItemInMsg(pstReq) == 1)
        return 0;
    HTTP_LOG(2,
             "[HTTP] Must not reply 100-continue to NOT PUT/POST 1.1 request, who don't include 'expect 100 "
             "continue'. FUNC: %s, Version: [HTTP/%d.%d]",
             static_cast<int>(v.ucMajor), static_cast<int>(v.ucMinor));
    return HTTP_ERR(kCoreKindInvalidMsg);
}

// The verdict is preset to invalid, so each early return refuses the response. pstCb may be null;
// the checks that depend on the request are skipped then, and the side counts as not being the
// server.
void HttpCoreRspMsgCheck(HttpCoreCb *pstCb, uint32_t bIsSupportCache, HttpMsg *pstRspMsg, uint32_t *pbIsInvalid) {
    HTTP_TRACE();
    *pbIsInvalid = 1;
    if (pstRspMsg->bRequest != 0) {
        HTTP_LOG(2, "[HTTP] Invalid parameter, not respond msg FUNC: %s ExtInfo: pstRspMsg = %p, pstRspMsg->bRequest = %d",
                 static_cast<void *>(pstRspMsg), static_cast<int>(pstRspMsg->bRequest));
        return;
    }
    const HttpStatusLine &stLine = pstRspMsg->unStartLine.stStatusLine;
    if (HttpCoreValidateVersion(&stLine.stHttpVersion) != 0) return;
    uint32_t bInvalid = 0;
    const uint32_t ulStatus = stLine.ulHttpStatusCode;
    const bool bIsServer = pstCb != nullptr && pstCb->bIsServer == 1;
    // 100 and 599 are still accepted, while 99 and 600 are not.
    if (ulStatus < 100 || ulStatus > 599) {
        HTTP_LOG(2, "[HTTP] Invalid status code . FUNC: %s, ulStatus:%d.", static_cast<int>(ulStatus));
        bInvalid = 1;
    } else if (ulStatus == 204 || (ulStatus == 304 && bIsSupportCache == 0 && !bIsServer)) {
        // A server's 304 may announce the Content-Length a 200 would have.
        uint32_t bIsChunk = 0;
        // Reached for 204 on both sides, and for 304 only on the client side without cache
        // support.
        uint32_t ulLen = 0;
        HttpDsmHttpMsgIsChunk(pstRspMsg, &bIsChunk);
        // Chunked coding announces a body whatever its size, whereas Content-Length does so only
        // when it isn't zero: a 204 with "Content-Length: 0" passes.
        if (bIsChunk == 1 || (HttpDsmHttpMsgIsCLExsit(pstRspMsg, &ulLen) != 0 && ulLen != 0)) {
            HTTP_LOG_BARE(2, "[HTTP] [%d] status code takes body. FUNC: %s ExtInfo: pstRspMsg=%p",
                          static_cast<int>(ulStatus), __func__, static_cast<void *>(pstRspMsg));
            bInvalid = 1;
        }
    }
    if (pstCb != nullptr && pstCb->pstReqMsg != nullptr) {
        // Tests for an actual body and not for a length header, as a HEAD response may carry the
        // Content-Length the matching GET would have.
        if (pstCb->stMethod.enMethodType == HTTP_METHOD_HEAD && pstRspMsg->hdlBody != nullptr) {
            HTTP_LOG(2, "[HTTP] HEAD Rsp takes body. FUNC: %s ExtInfo: pstRspMsg=%p", static_cast<void *>(pstRspMsg));
            bInvalid = 1;
        }
        // Only a server sends the 100 itself, so a client doesn't judge a received one by this
        // rule. A failure adds to the verdict and can't undo an earlier one.
        if (bIsServer && HttpCoreValidate100Continue(pstCb, pstRspMsg) != 0) bInvalid = 1;
    }
    *pbIsInvalid = bInvalid;
}

}  // extern "C"
