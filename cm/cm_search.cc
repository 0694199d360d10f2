// The search for a link to a destination that a new request can take: the first idle client
// link in the host's order, else the least loaded persistent link that pipelines it.
#include "cm_internal.h"
#include "diag.h"

HTTP_SOURCE_FILE(61, HTTP_LOGMOD_CM)

namespace {

// Why a link the host listed is chosen: idle (at once), as a pipelining candidate with its load,
// or not at all (holds: the link's mutex).
enum class Fit { None, Idle, Candidate };
Fit LinkFit(const HttpCmCtx *x, const HttpCmCb *b, const HttpCmMsgCb *m, uint32_t *pulLoad) {
    if (!HttpCmTlsFits(b, m->ulTlsType, m->pvTlsCtx, m->ulTlsParam)) return Fit::None;
    const bool bServer = (b->ulFlags & HTTP_CM_CB_FLAG_SERVER) != 0;
    // A link the peer opened carries its requests, never ours.
    if (b->enLinkState == HTTP_CM_LINK_STATE_CONNECTED) return bServer ? Fit::None : Fit::Idle;
    if ((x->ulFeatureFlag.load(std::memory_order_relaxed) & HTTP_CM_FEATURE_PIPELINE) == 0) return Fit::None;
    const bool bWorking = b->enLinkState == HTTP_CM_LINK_STATE_BUSY ||
                          (b->enLinkState == HTTP_CM_LINK_STATE_IDLE && b->stWaitList.ulCount != 0);
    const bool bPerst = b->enLinkType == HTTP_CM_LINK_TYPE_STATIC_PERST || b->enLinkType == HTTP_CM_LINK_TYPE_DYN_PERST;
    if (!bWorking || !bPerst || bServer || (b->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL) != 0 || m->ulPipeFlag == 0 ||
        m->ulPipeFlag != b->ulPipeFlag)
        return Fit::None;
    *pulLoad = b->stWaitList.ulCount + b->stPipeList.ulCount;
    return Fit::Candidate;
}

}  // namespace

extern "C" {

HttpCmCb *HttpCmSearchPipelineLinkTraverse(HttpCmCtx *x, const HttpCmTptLinkEntry *pstEntries, uint32_t ulCount,
                                           const HttpCmMsgCb *m, uint32_t *penLinkState, uint32_t *pulCmCbId) {
    HTTP_TRACE();
    HttpCmCb *pstBest = nullptr;
    uint32_t ulBestLoad = UINT32_MAX, ulBestState = HTTP_INVALID_ID, ulBestId = HTTP_INVALID_ID;
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint32_t ulId = pstEntries[i].ulHttpCmCbId;
        if (HTTP_CM_CB_ID_INDEX(ulId) >= x->ulMaxCmCbNum) {
            HTTP_LOG(2, "[HTTP]Invalid CmCbId from HttpCmGetTptLinkInfo. FUNC:%s, ExtInfo: ulHttpCmCtxId=%lu, CmCbId=0x%X",
                     static_cast<unsigned long>(x->ulHttpCmCtxId), ulId);
            continue;
        }
        HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(ulId)];
        // Each link is read under its own mutex, one at a time; the send step locks the chosen one
        // again and checks that it is still this link.
        if (HTTP_CM_LOCK(b->pCmCbMutex) != 0) continue;
        uint32_t ulLoad = 0;
        const Fit enFit = b->bIsUsed == 1 && b->ulHttpCmCbId == ulId ? LinkFit(x, b, m, &ulLoad) : Fit::None;
        const uint32_t enState = b->enLinkState;
        HTTP_CM_UNLOCK(b->pCmCbMutex);
        if (enFit == Fit::Idle) {
            *penLinkState = enState;
            *pulCmCbId = ulId;
            return b;
        }
        if (enFit == Fit::Candidate && ulLoad < ulBestLoad) {
            pstBest = b;
            ulBestLoad = ulLoad;
            ulBestState = enState;
            ulBestId = ulId;
        }
    }
    *penLinkState = ulBestState;
    *pulCmCbId = ulBestId;
    return pstBest;
}

HttpCmCb *HttpCmSearchPipelineLink(HttpCmCtx *x, const HttpCmTptLinkInfo *d, const HttpCmMsgCb *m,
                                   uint32_t *penLinkState, uint32_t *pulCmCbId) {
    HTTP_TRACE();
    *penLinkState = HTTP_INVALID_ID;
    *pulCmCbId = HTTP_INVALID_ID;
    // Without local addresses, port 65535 asks for links from any local end point.
    HttpEndPointAddr stLoc{65535, 0, nullptr};
    if (d->pstLocIpAddrList != nullptr) {
        stLoc = HttpCmTptLocEp(d);
        if (stLoc.iPort == 0) stLoc.iPort = 65535;
    }
    HttpEndPointAddr stRem = HttpCmTptRemEp(d);
    uint32_t ulCount = 0;
    HttpCmTptLinkEntry *pstEntries = nullptr;
    if (HttpCmGetTptLinkInfo(x, 0, d->enProtType, &stLoc, &stRem, &ulCount, &pstEntries, m) != 0 || pstEntries == nullptr)
        return nullptr;
    HttpCmCb *b = HttpCmSearchPipelineLinkTraverse(x, pstEntries, ulCount, m, penLinkState, pulCmCbId);
    HttpSspOsFree(pstEntries);
    return b;
}

}  // extern "C"
