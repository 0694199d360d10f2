// Header operations on cached messages: Warning values, 1xx warnings and hop-by-hop headers,
// validators, completing a 304 from a stored entry, Pragma no-cache, bare responses, the
// storability rules by status and by query part, and the privacy rules of a shared cache.
#include <cstring>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "values_warning.h"
#include "diag.h"

// Edits and inspects headers of messages that pass through the cache. One group builds, merges and
// removes warnings; another moves validators from a stored entry into a conditional request and
// fills a 304 from the entry. The storability checks return 1 once they have set a verdict, and 0
// to let the caller go on. The privacy checks look for a header in each form a message can hold
// it, decoded, damaged, undecoded or as an extension, so that one that could not be read is not
// taken for absent. New values come from the memory pool of the message they are meant for.
HTTP_SOURCE_FILE(23, HTTP_LOGMOD_CACHE)

namespace {

constexpr char kAgent[] = "ZorHttp";

struct WarnText {
    uint32_t ulCode;
    const char *pcText;
};
// A code not listed here gets a warning without text.
constexpr WarnText kWarnTexts[] = {{110, "Response is stale"}, {113, "Heuristic expiration"}};

// Names of the header types the privacy rules look for among extension headers.
struct HdrName {
    uint32_t enHdrType;
    const char *pcName;
};
// A type missing from this table has no name to compare, so HttpCacheHasHdr and
// HttpCacheRmvHdrAllForms do not look for it among the extension headers.
constexpr HdrName kHdrNames[] = {
    {HTTP_HDR_TYPE_CACHE_CONTROL, "Cache-Control"},
    {HTTP_HDR_TYPE_SET_COOKIE, "Set-Cookie"},
    {HTTP_HDR_TYPE_SET_COOKIE2, "Set-Cookie2"},
    {HTTP_HDR_TYPE_VARY, "Vary"},
    {HTTP_HDR_TYPE_AUTHORIZATION, "Authorization"},
    {HTTP_HDR_TYPE_WWW_AUTHENTICATE, "WWW-Authenticate"},
    {HTTP_HDR_TYPE_PROXY_AUTHENTICATE, "Proxy-Authenticate"},
    {HTTP_HDR_TYPE_CONNECTION, "Connection"},
    {HTTP_HDR_TYPE_TRANSFER_ENCODING, "Transfer-Encoding"},
};
// One list serves both removal and the copying into a 304, so a type added here is covered by
// both.
constexpr uint32_t kPrivateHdrs[] = {HTTP_HDR_TYPE_SET_COOKIE, HTTP_HDR_TYPE_SET_COOKIE2,
                                     HTTP_HDR_TYPE_WWW_AUTHENTICATE,
                                     HTTP_HDR_TYPE_PROXY_AUTHENTICATE};

const char *NameOf(uint32_t enHdrType) {
    for (const HdrName &n : kHdrNames)
        if (n.enHdrType == enHdrType) return n.pcName;
    return nullptr;
}

// Compares without regard to ASCII case, as header names require. The stored name is counted, not
// terminated, so the length is checked before its bytes are read.
bool NameIs(const HttpSmString &stName, const char *pcName) {
    const size_t n = std::strlen(pcName);
    if (stName.pucData == nullptr || stName.ulLength != n) return false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = stName.pucData[i];
        uint8_t d = static_cast<uint8_t>(pcName[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
        if (d >= 'A' && d <= 'Z') d = static_cast<uint8_t>(d + 32);
        if (c != d) return false;
    }
    return true;
}

// The array can hold null slots and can itself be null; both count as not found.
bool HasUndecRecord(const HttpHdrLst &stLst, uint32_t enHdrType) {
    for (int32_t i = 0; stLst.ppUndecHdrs != nullptr && i < stLst.iNoofUndecHdrs; ++i)
        if (stLst.ppUndecHdrs[i] != nullptr && stLst.ppUndecHdrs[i]->enHdrType == enHdrType) return true;
    return false;
}

bool HasExtNamed(const HttpHdrLst &stLst, const char *pcName) {
    for (int32_t i = 0; pcName != nullptr && stLst.ppExtHdrs != nullptr && i < stLst.iNoofExtHdrs; ++i)
        if (stLst.ppExtHdrs[i] != nullptr && NameIs(stLst.ppExtHdrs[i]->stHeadName, pcName)) return true;
    return false;
}

// Keeps the items of a pointer array for which bDrop is false, in their order.
template <typename T, typename Pred>
void Compact(T **ppItems, int32_t *piCount, Pred bDrop) {
    // From a, x, b with x dropped the array becomes a, b, null and the count 2. Null items are
    // kept. Dropped items are unlinked here, not freed.
    int32_t iKept = 0;
    for (int32_t i = 0; i < *piCount; ++i)
        if (ppItems[i] == nullptr || !bDrop(*ppItems[i])) ppItems[iKept++] = ppItems[i];
    for (int32_t i = iKept; i < *piCount; ++i) ppItems[i] = nullptr;
    *piCount = iKept;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------------
// Warnings.

uint32_t HttpCacheCreateWarnText(uint32_t enWarnCode, HttpMemCp *pstMemCp, HttpSmString **ppstText) {
    *ppstText = nullptr;
    // Leaving the loop without a match is success with a null text, so callers must allow for a
    // warning that has none.
    for (const WarnText &t : kWarnTexts) {
        if (t.ulCode != enWarnCode) continue;
        const uint32_t ulRet = HttpApiSmCreateString(pstMemCp, reinterpret_cast<const uint8_t *>(t.pcText),
                                                     static_cast<uint32_t>(std::strlen(t.pcText)), ppstText);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Create String Failed FUNC: %s ExtInfo:ret = 0x%x,pstMemCp = %p", ulRet,
                     static_cast<void *>(pstMemCp));
        return ulRet;
    }
    return 0;
}

// Returns a complete value or null; a half-built one is released here. Once it succeeds the caller
// owns the value until it is appended to a message.
HttpWarningValue *HttpCacheCreateWarnItemVal(uint32_t enWarnCode, HttpMemCp *pstMemCp) {
    HTTP_TRACE();
    auto *pstVal = static_cast<HttpWarningValue *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpWarningValue)));
    if (pstVal == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc Failed FUNC: %s ExtInfo:size = %d,pstMemCp = %p",
                 static_cast<int>(sizeof(HttpWarningValue)), static_cast<void *>(pstMemCp));
        return nullptr;
    }
    // Zeroed before the strings are made, because the release below reads both members even if the
    // first copy failed.
    std::memset(pstVal, 0, sizeof(*pstVal));
    pstVal->enWarnCode = enWarnCode;
    if (HttpCacheCreateWarnText(enWarnCode, pstMemCp, &pstVal->pstrWarnText) != 0 ||
        HttpSmCopyDataToString(pstMemCp, reinterpret_cast<const uint8_t *>(kAgent), sizeof(kAgent) - 1,
                               &pstVal->stWarnAgent) != 0) {
        HttpCacheReleaseWarnItemVal(&pstVal, pstMemCp);
        return nullptr;
    }
    return pstVal;
}

// The text is a string object of its own while the agent is embedded, hence the two different
// calls. The value goes last since both are reached through it, and the caller's pointer is set to
// null.
void HttpCacheReleaseWarnItemVal(HttpWarningValue **ppstVal, HttpMemCp *pstMemCp) {
    if (*ppstVal == nullptr) return;
    HttpApiSmFreeString(pstMemCp, &(*ppstVal)->pstrWarnText);
    HttpApiSmClearString(pstMemCp, &(*ppstVal)->stWarnAgent);
    pstMemCp->pfnFree(*ppstVal);
    *ppstVal = nullptr;
}

// On success the value belongs to the message; if appending fails it is still ours and is
// released.
uint32_t HttpCacheCreateWarnToMsg(uint32_t enWarnCode, HttpMsg *pstMsg) {
    HTTP_TRACE();
    HttpMemCp *pstMemCp = pstMsg->pstMemCp;
    HttpWarningValue *pstVal = HttpCacheCreateWarnItemVal(enWarnCode, pstMemCp);
    if (pstVal == nullptr) {
        HTTP_LOG(2, "[HTTP] create warn val Failed FUNC: %s ExtInfo:enWarnCode = %d,pstMemCp = %p",
                 static_cast<int>(enWarnCode), static_cast<void *>(pstMemCp));
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    const uint32_t ulRet = HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_WARNING, pstMsg, pstVal);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add Warning Header Failed FUNC: %s ExtInfo:ret = 0x%x ,pstMsg = %p,pHdr=%p", ulRet,
                 static_cast<void *>(pstMsg), static_cast<void *>(pstVal));
        HttpCacheReleaseWarnItemVal(&pstVal, pstMemCp);
    }
    return ulRet;
}

// Adds warning 113 once: if the message already carries it nothing changes, so repeated calls do
// not pile up. An empty Warning header, or a null item met before a 113, is an error and nothing
// is added.
uint32_t HttpCacheCreate133WarnToMsg(HttpMsg *pstMsg) {
    HTTP_TRACE();
    const auto *pstWarningHdr = static_cast<const HttpWarningHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstMsg));
    if (pstWarningHdr != nullptr) {
        if (pstWarningHdr->ulNoOfWarningValue == 0 || pstWarningHdr->ppstWarningValue == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstWarningHdr->ulNoOfWarningValue = "
                     "%u,pstWarningHdr->ppstWarningValue = %p",
                     pstWarningHdr->ulNoOfWarningValue, static_cast<void *>(pstWarningHdr->ppstWarningValue));
            return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
        }
        for (uint32_t i = 0; i < pstWarningHdr->ulNoOfWarningValue; ++i) {
            const HttpWarningValue *pstWarnHdrItem = pstWarningHdr->ppstWarningValue[i];
            if (pstWarnHdrItem == nullptr) {
                HTTP_LOG(2, "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstWarnHdrItem = %p",
                         static_cast<const void *>(pstWarnHdrItem));
                return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
            }
            if (pstWarnHdrItem->enWarnCode == 113) return 0;
        }
    }
    const uint32_t ulRet = HttpCacheCreateWarnToMsg(113, pstMsg);
    if (ulRet != 0)
        HTTP_LOG(2, "[HTTP] Copy Header Failed FUNC: %s ExtInfo: hdrEn = %d ,pstWarnHdr = %p,pstMsg=%p,memcp=%p",
                 static_cast<int>(HTTP_HDR_TYPE_WARNING), static_cast<const void *>(pstWarningHdr),
                 static_cast<void *>(pstMsg), static_cast<void *>(pstMsg->pstMemCp));
    return ulRet;
}

// Replaces the value array by one of ulKept slots. ulKept must come from the same test as the copy
// loop uses, non-null and code 200 or higher, or the loop would write past the new array. It must
// not be 0; HttpCacheRmv1xxWarn handles that case itself.
uint32_t HttpCacheCpyNon1xxRmv1xxWarn(HttpMemCp *pstMemCp, uint32_t ulKept, HttpWarningHdr *pstHdr) {
    auto **ppstNew = static_cast<HttpWarningValue **>(pstMemCp->pfnAlloc(pstMemCp, ulKept * sizeof(void *)));
    if (ppstNew == nullptr) {
        HTTP_LOG(1, "[HTTP] ppstWarnVal Alloc Failed FUNC: %s ExtInfo: size = 4*%d, memcp = %p",
                 static_cast<int>(ulKept), static_cast<void *>(pstMemCp));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < pstHdr->ulNoOfWarningValue; ++i)
        if (pstHdr->ppstWarningValue[i] != nullptr && pstHdr->ppstWarningValue[i]->enWarnCode >= 200)
            ppstNew[n++] = pstHdr->ppstWarningValue[i];
    // Freed only after the kept pointers have been copied out of it.
    pstMemCp->pfnFree(pstHdr->ppstWarningValue);
    pstHdr->ppstWarningValue = ppstNew;
    pstHdr->ulNoOfWarningValue = n;
    return 0;
}

// Of 110, 214 and 113 only 214 stays. Warnings below 200 describe the freshness of one particular
// reply, so they must not be carried over to a later one.
uint32_t HttpCacheRmv1xxWarn(HttpMsg *pstMsg) {
    HTTP_TRACE();
    auto *pstHdrWarning = static_cast<HttpWarningHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstMsg));
    if (pstHdrWarning == nullptr) return 0;
    if (pstHdrWarning->ulNoOfWarningValue == 0 || pstHdrWarning->ppstWarningValue == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstHdrWarning->ulNoOfWarningValue = "
                 "%u,pstHdrWarning->ppstWarningValue = %p",
                 pstHdrWarning->ulNoOfWarningValue, static_cast<void *>(pstHdrWarning->ppstWarningValue));
        return HTTP_ERR(HTTP_CACHE_KIND_NOT_APPLIED);
    }
    uint32_t ulKept = 0;
    for (uint32_t i = 0; i < pstHdrWarning->ulNoOfWarningValue; ++i)
        if (pstHdrWarning->ppstWarningValue[i] != nullptr && pstHdrWarning->ppstWarningValue[i]->enWarnCode >= 200)
            ++ulKept;
    // Null items are not counted as kept, so equal counts mean there is nothing to drop, and no
    // allocation is made.
    if (ulKept == pstHdrWarning->ulNoOfWarningValue) return 0;
    // The whole header goes, because the functions here report a Warning header without values as
    // an error.
    if (ulKept == 0) {
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstMsg);
        return 0;
    }
    return HttpCacheCpyNon1xxRmv1xxWarn(pstMsg->pstMemCp, ulKept, pstHdrWarning);
}

// Removes what concerns a single connection and not the message itself. It returns 0 even if the
// warnings could not be trimmed.
uint32_t HttpCacheRmvHopByHopHdr(HttpMsg *pstMsg) {
    HTTP_TRACE();
    HttpCacheRmvHdrAllForms(pstMsg, HTTP_HDR_TYPE_CONNECTION);
    HttpCacheRmvHdrAllForms(pstMsg, HTTP_HDR_TYPE_TRANSFER_ENCODING);
    (void)HttpCacheRmv1xxWarn(pstMsg);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Validators.

void HttpCacheRmvValidatorInner(HttpMsg *pstHttpMsg) {
    HTTP_TRACE_AS("HttpCacheRmvValidator");
    if (pstHttpMsg == nullptr) {
        HTTP_LOG_AS(2, "HttpCacheRmvValidator", "[HTTP] LOG Invalid parameter FUNC: %s ExtInfo: pstHttpMsg = %p",
                 static_cast<void *>(pstHttpMsg));
        return;
    }
    // Holds the response validators as well as the request conditions, so the same call serves
    // both kinds of message.
    static constexpr uint32_t kValidators[] = {
        HTTP_HDR_TYPE_ETAG,     HTTP_HDR_TYPE_LAST_MODIFIED,     HTTP_HDR_TYPE_IF_RANGE,
        HTTP_HDR_TYPE_IF_MATCH, HTTP_HDR_TYPE_IF_NONE_MATCH, HTTP_HDR_TYPE_IF_MODIFIED_SINCE,
        HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE};
    for (uint32_t t : kValidators) HttpCacheRmvHdrAllForms(pstHttpMsg, t);
}

// Turns a stored ETag into an If-None-Match with one tag. The header is created first and taken
// out again on a later failure, so that no empty condition is sent. *pbAdded becomes 1 on success
// alone.
uint32_t HttpCacheAddValidatorHdrETag(HttpMsg *pstDstMsg, const HttpEtagHdr *pstEtag, uint32_t *pbAdded) {
    *pbAdded = 0;
    auto *pstInm = static_cast<HttpIfMatchHdr *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_IF_NONE_MATCH, pstDstMsg));
    if (pstInm == nullptr) {
        HTTP_LOG(2, "[HTTP] Create IfNoneMatch Header Failed.FUNC:%s ");
        return HTTP_ERR(HTTP_CACHE_KIND_HDR_CREATE);
    }
    HttpMemCp *pstMemCp = pstDstMsg->pstMemCp;
    auto **ppstTags = static_cast<HttpEntityTag **>(pstMemCp->pfnAlloc(pstMemCp, sizeof(void *)));
    if (ppstTags == nullptr) {
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_IF_NONE_MATCH, pstDstMsg);
        HTTP_LOG(2, "[HTTP] Alloc ppstEntityTag  Failed.FUNC:%s size = %d ", static_cast<int>(sizeof(void *)));
        return HTTP_ERR(HTTP_CACHE_KIND_HDR_CREATE);
    }
    // The copy goes into a local shell; its tag is allocated from the target's pool, and just that
    // pointer is moved into the new list below.
    HttpEtagHdr stCopy{};
    const uint32_t ulRet = HttpApiDsmCopyHdr(pstMemCp, HTTP_HDR_TYPE_ETAG, pstEtag, &stCopy);
    // A copy that reports success but yields no tag is refused too, since the list must hold a
    // real one.
    if (ulRet != 0 || stCopy.pstEntityTag == nullptr) {
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_IF_NONE_MATCH, pstDstMsg);
        HTTP_LOG(2, "[HTTP] Copy EntityTag Failed.FUNC:%s ret = 0x%x ", ulRet);
        return ulRet != 0 ? ulRet : HTTP_ERR(HTTP_CACHE_KIND_HDR_CREATE);
    }
    ppstTags[0] = stCopy.pstEntityTag;
    pstInm->bIsAll = 0;
    pstInm->ulNoOfEntityTag = 1;
    pstInm->ppstEntityTag = ppstTags;
    *pbAdded = 1;
    return 0;
}

uint32_t HttpCacheAddValidatorLstModify(HttpMsg *pstDstMsg, const HttpDate *pstLastModified) {
    auto *pstIms = static_cast<HttpDate *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_IF_MODIFIED_SINCE, pstDstMsg));
    if (pstIms == nullptr) {
        HTTP_LOG(2, "[HTTP] Create IfModifySince Header Failed.FUNC:%s ");
        return HTTP_ERR(HTTP_CACHE_KIND_HDR_CREATE);
    }
    *pstIms = *pstLastModified;
    return 0;
}

// Makes pstDstMsg conditional on the validators of pstSrcMsg: ETag becomes If-None-Match,
// Last-Modified becomes If-Modified-Since, and both are sent if both exist. Success does not prove
// that a condition was added, as the source may have neither.
uint32_t HttpCacheAddValidator(const HttpMsg *pstSrcMsg, HttpMsg *pstDstMsg) {
    HTTP_TRACE();
    if (pstSrcMsg == nullptr || pstDstMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] LOG Invalid parameter FUNC: %s ExtInfo: pstSrcMsg = %p,pstDstMsg = %p",
                 static_cast<const void *>(pstSrcMsg), static_cast<void *>(pstDstMsg));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Old conditions go first, so none from an earlier entry or from the client is left to mix
    // with the new ones. As this strips ETag and Last-Modified too, source and target must be
    // different messages.
    HttpCacheRmvValidatorInner(pstDstMsg);
    const auto *pstEtag = static_cast<const HttpEtagHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_ETAG, pstSrcMsg));
    if (pstEtag != nullptr && pstEtag->pstEntityTag != nullptr) {
        uint32_t bAdded = 0;
        const uint32_t ulRet = HttpCacheAddValidatorHdrETag(pstDstMsg, pstEtag, &bAdded);
        if (ulRet != 0) return ulRet;
    }
    const auto *pstLm = static_cast<const HttpDate *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, pstSrcMsg));
    // A date without a year cannot be sent as a condition and is skipped without an error.
    if (pstLm != nullptr && pstLm->usYear != kCacheNoYear) return HttpCacheAddValidatorLstModify(pstDstMsg, pstLm);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Completing a 304.

void HttpCacheUpdateHeaderSequence(const HttpMsg *pstSrcMsg, HttpMsg *pstDstMsg) {
    // Walks the header types by enum value, so the result depends on these two being the ends of
    // the wanted range. A type outside it is not copied.
    for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t) {
        // The 304's own Age and Date describe this response; private headers never travel.
        if (t == HTTP_HDR_TYPE_WARNING || t == HTTP_HDR_TYPE_AGE || t == HTTP_HDR_TYPE_DATE ||
            HttpCacheIsPrivateHdr(t) != 0)
            continue;
        // Copies a header that is decoded in the source and absent from the target in each form
        // HttpCacheHasHdr knows. What the 304 itself brought thus wins, even if it could not be
        // decoded.
        if (HttpDsmGetHdrBitVal(t, &pstSrcMsg->stHeader.stHdrBit) == 0 || HttpCacheHasHdr(pstDstMsg, t) != 0)
            continue;
        const void *pvHdr = HttpDsmGetHdrFromMsg(t, pstSrcMsg);
        if (pvHdr == nullptr) continue;
        const uint32_t ulRet = HttpApiDsmCopyHdrToMsg(t, pstDstMsg, pvHdr);
        // A failed copy is logged and the walk goes on, so the target may end up with part of the
        // headers.
        if (ulRet != 0)
            HTTP_LOG_AS(2, "HttpCacheUpdateHeaderSequence",
                        "[HTTP] HttpApiDsmCopyHdrToMsg return fail. FUNC: %s ExtInfo: pstSrcMsg=[%p], "
                        "pstDstMsg=[%p], ulRet=[0x%X], ulHdrLoop=[%d].",
                        static_cast<const void *>(pstSrcMsg), static_cast<void *>(pstDstMsg), ulRet,
                        static_cast<int>(t));
    }
}

// Completes a 304 (pstDstMsg) from the stored entry (pstSrcMsg). Null arguments are the one error
// returned; the rest is best effort. Warnings are handled apart from the sequence because they are
// merged value by value, not taken as a whole.
uint32_t HttpCacheUpdateHeader(const HttpMsg *pstSrcMsg, HttpMsg *pstDstMsg) {
    HTTP_TRACE();
    if (pstSrcMsg == nullptr || pstDstMsg == nullptr) {
        HTTP_LOG(2, "[HTTP] null input param. FUNC: %s ExtInfo: pstSrcMsg=[%p], pstDstMsg=[%p].",
                 static_cast<const void *>(pstSrcMsg), static_cast<void *>(pstDstMsg));
        return HTTP_ERR(HTTP_KIND_NULL_PTR);
    }
    HttpCacheUpdateHeaderSequence(pstSrcMsg, pstDstMsg);
    const auto *pstSrcWarn = static_cast<const HttpWarningHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstSrcMsg));
    if (pstSrcWarn == nullptr) return 0;
    auto *pstDstWarn = static_cast<HttpWarningHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstDstMsg));
    // A target with 17 or more warnings gets no more, which keeps the list from growing at each
    // merge.
    if (pstDstWarn != nullptr && pstDstWarn->ulNoOfWarningValue > 16) return 0;
    if (pstDstWarn == nullptr) {
        pstDstWarn = static_cast<HttpWarningHdr *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_WARNING, pstDstMsg));
        if (pstDstWarn == nullptr) {
            HTTP_LOG(2, "[HTTP] alloc pstWarning fail. FUNC: %s ExtInfo: pstSrcMsg=[%p], pstDstMsg=[%p].",
                     static_cast<const void *>(pstSrcMsg), static_cast<void *>(pstDstMsg));
            return 0;
        }
    }
    (void)HttpDsmCopyNonExistWarning(pstSrcWarn, pstDstMsg->pstMemCp, pstDstWarn);
    // The merge may have added nothing to the header created above; an empty Warning header must
    // not stay in the message.
    if (pstDstWarn->ulNoOfWarningValue == 0) HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_WARNING, pstDstMsg);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pragma, bare responses, status lines.

HttpPragmaHdr *HttpCacheCreatePragma(uint32_t enType, HttpMemCp *pstMemCp) {
    HTTP_TRACE();
    void *pvHdr = nullptr;
    // The header is built outside a message, so the caller has to attach it, as the no-cache row
    // of the request walk does. Null is returned if one of the three allocations fails.
    const uint32_t ulRet = HttpApiDsmCreateHdr(HTTP_HDR_TYPE_PRAGMA, pstMemCp, &pvHdr);
    if (ulRet != 0 || pvHdr == nullptr) {
        HTTP_LOG(2, "[HTTP] Create Pragma hdr Failed FUNC: %s ExtInfo:ret = 0x%x,memcp = %p", ulRet,
                 static_cast<void *>(pstMemCp));
        return nullptr;
    }
    auto *pstPragma = static_cast<HttpPragmaHdr *>(pvHdr);
    auto **ppstDir = static_cast<HttpPragmaDirective **>(pstMemCp->pfnAlloc(pstMemCp, sizeof(void *)));
    if (ppstDir == nullptr) {
        HTTP_LOG(2, "[HTTP] alloc ppstDirective Failed FUNC: %s ExtInfo:size = %d,memcp = %p",
                 static_cast<int>(sizeof(void *)), static_cast<void *>(pstMemCp));
        return nullptr;
    }
    auto *pstDir = static_cast<HttpPragmaDirective *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpPragmaDirective)));
    if (pstDir == nullptr) {
        HTTP_LOG(2, "[HTTP] alloc hdr Failed FUNC: %s ExtInfo:size = %d,memcp = %p",
                 static_cast<int>(sizeof(HttpPragmaDirective)), static_cast<void *>(pstMemCp));
        return nullptr;
    }
    std::memset(pstDir, 0, sizeof(*pstDir));
    pstDir->enPragmaType = enType;
    ppstDir[0] = pstDir;
    pstPragma->ppstDirective = ppstDir;
    pstPragma->ulNoOfDirective = 1;
    return pstPragma;
}

// The phrase is copied before the line is changed, so a failed copy leaves the former status and
// phrase in place. A null or empty reason gives an empty phrase, and the HTTP version is not
// touched.
uint32_t HttpCacheSetStatusLine(HttpMsg *pstMsg, uint32_t ulStatus, const char *pcReason) {
    HttpStatusLine &stLine = pstMsg->unStartLine.stStatusLine;
    HttpSmString stReason{0, nullptr};
    const uint32_t ulLen = pcReason != nullptr ? static_cast<uint32_t>(std::strlen(pcReason)) : 0;
    if (ulLen != 0) {
        const uint32_t ulRet = HttpSmCopyDataToString(pstMsg->pstMemCp, reinterpret_cast<const uint8_t *>(pcReason),
                                                      ulLen, &stReason);
        if (ulRet != 0) return ulRet;
    }
    stLine.ulHttpStatusCode = ulStatus;
    stLine.stReasonPhrase = stReason;
    return 0;
}

// Creates an HTTP/1.1 response without headers. *ppstMsg stays null on failure; on success the
// caller holds the reference and must release it.
uint32_t HttpCacheCreateRspMsg(uint32_t ulStatusCode, const HttpSmString *pstReason, HttpMsg **ppstMsg) {
    HTTP_TRACE();
    *ppstMsg = nullptr;
    HttpMsg *pstMsg = nullptr;
    uint32_t ulRet = HttpApiDsmCreateMsg(&pstMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP]: Create RspMsg Failed FUNC: %s ExtInfo:pstMsg = %p,result = 0x%x",
                 static_cast<void *>(pstMsg), ulRet);
        return ulRet;
    }
    pstMsg->bRequest = 0;
    HttpStatusLine &stLine = pstMsg->unStartLine.stStatusLine;
    stLine.stHttpVersion = HttpVersion{1, 1};
    stLine.ulHttpStatusCode = ulStatusCode;
    // Set to empty first, so the line is complete when no reason is given.
    stLine.stReasonPhrase = HttpSmString{0, nullptr};
    if (pstReason != nullptr && pstReason->ulLength != 0) {
        ulRet = HttpSmCopyDataToString(pstMsg->pstMemCp, pstReason->pucData, pstReason->ulLength,
                                       &stLine.stReasonPhrase);
        if (ulRet != 0) {
            HTTP_LOG(1, "[HTTP]: Alloc Mem Failed FUNC: %s ExtInfo:pstMemCp = %p, len = %d",
                     static_cast<void *>(pstMsg->pstMemCp), static_cast<int>(pstReason->ulLength));
            // Gives up the half-built message, which the caller has not seen yet.
            HttpApiDsmReleaseMsgRef(&pstMsg);
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
    }
    *ppstMsg = pstMsg;
    return 0;
}

// bRequest tells which start line is in use, so a request yields 0 and its request line is not
// read as a status.
uint32_t HttpCacheMsgStatus(const HttpMsg *pstMsg) {
    return pstMsg->bRequest == 0 ? pstMsg->unStartLine.stStatusLine.ulHttpStatusCode : 0;
}

// Accepts null and yields 0 for it, which HttpCacheMsgStatus does not.
uint32_t HttpCacheMsgMethod(const HttpMsg *pstMsg) {
    return (pstMsg != nullptr && pstMsg->bRequest == 1)
               ? pstMsg->unStartLine.stRequestLine.stMethod.enMethodType : 0;
}

// Changes an existing Content-Length in place and creates one only if there is none, so the
// message does not end up with two lengths.
uint32_t HttpCacheSetContentLength(HttpMsg *pstMsg, uint32_t ulLen) {
    auto *pstCl = static_cast<HttpContentLengthHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, pstMsg));
    if (pstCl == nullptr)
        pstCl = static_cast<HttpContentLengthHdr *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, pstMsg));
    if (pstCl == nullptr) return HTTP_ERR(HTTP_CACHE_KIND_HDR_CREATE);
    pstCl->ulContentLength = ulLen;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Storability.

uint32_t HttpCacheCheckIfUpdate(uint32_t ulBits, uint32_t ulStatusCode, const HttpDate *pstExpires,
                                const HttpCacheCtrlHdr *pstCacheCtl, uint32_t bIsSupportRangeInCache,
                                uint32_t *pulVerdict) {
    HTTP_TRACE();
    // Tested before the list of statuses below, which contains 206: a partial response gets that
    // far only if the cache supports ranges.
    if ((ulStatusCode == 206 && bIsSupportRangeInCache == 0) || (ulStatusCode >= 500 && ulStatusCode <= 599)) {
        *pulVerdict = HTTP_CACHE_RSP_NOT_STORABLE;
        return 1;
    }
    // A 304 brings no body to store; it confirms the entry already held.
    if (ulStatusCode == 304) {
        *pulVerdict = HTTP_CACHE_RSP_FRESH;
        return 1;
    }
    switch (ulStatusCode) {
    // These may be stored without stated freshness. Other statuses need an Expires or one of the
    // directives below: a 302 with max-age=60 goes on, a bare 302 is not stored.
    case 200: case 203: case 206: case 300: case 301: case 410:
        return 0;
    default:
        break;
    }
    if (pstExpires != nullptr) return 0;
    constexpr uint32_t kFreshBits = 0x1D08;  // max-age, public, must-revalidate, proxy-revalidate, s-maxage
    if (pstCacheCtl != nullptr && (ulBits & kFreshBits) != 0) return 0;
    *pulVerdict = HTTP_CACHE_RSP_NOT_STORABLE;
    return 1;
}

// A URI with a query may stand for an action, so its response is stored only if the server gave a
// sign that caching was meant: ETag, Last-Modified, Cache-Control or Expires. "/a?x=1" without
// them is refused, "/a" passes.
uint32_t HttpCacheChkSideEffect(const HttpSmString *pstUriStr, const HttpMsg *pstRsp,
                                const HttpCacheCtrlHdr *pstCacheCtl, const HttpDate *pstExpires,
                                uint32_t *pulVerdict) {
    HTTP_TRACE();
    if (pstUriStr == nullptr || pstUriStr->ulLength == 0 || pstUriStr->pucData == nullptr ||
        std::memchr(pstUriStr->pucData, '?', pstUriStr->ulLength) == nullptr)
        return 0;
    if (HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_ETAG, pstRsp) != nullptr ||
        HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, pstRsp) != nullptr || pstCacheCtl != nullptr ||
        pstExpires != nullptr)
        return 0;
    *pulVerdict = HTTP_CACHE_RSP_NOT_STORABLE;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Privacy of a shared cache.

uint32_t HttpCacheHasHdr(const HttpMsg *pstMsg, uint32_t enHdrType) {
    const HttpHdrLst &stLst = pstMsg->stHeader;
    // HttpCacheRmvHdrAllForms must clear each place tested here; a new form has to be added to
    // both.
    if (HttpDsmGetHdrBitVal(enHdrType, &stLst.stHdrBit) != 0 ||
        HttpDsmGetHdrBitVal(enHdrType, &stLst.stBadValueHdrBit) != 0 ||
        HttpDsmGetHdrBitVal(enHdrType, &stLst.stUndecodedHdrBit) != 0 || HasUndecRecord(stLst, enHdrType) ||
        HasExtNamed(stLst, NameOf(enHdrType)))
        return 1;
    return 0;
}

// Takes a header out in each form HttpCacheHasHdr can find. Removing the decoded one is not
// enough, since an undecoded copy could still be sent on or stored.
void HttpCacheRmvHdrAllForms(HttpMsg *pstMsg, uint32_t enHdrType) {
    HttpApiDsmRmvHdrFromMsg(enHdrType, pstMsg);
    HttpHdrLst &stLst = pstMsg->stHeader;
    // The bits are cleared apart from the records, because either one alone makes HttpCacheHasHdr
    // report the header.
    HttpDsmSetHdrBitVal(enHdrType, &stLst.stBadValueHdrBit, 0);
    HttpDsmSetHdrBitVal(enHdrType, &stLst.stUndecodedHdrBit, 0);
    if (stLst.ppUndecHdrs != nullptr)
        Compact(stLst.ppUndecHdrs, &stLst.iNoofUndecHdrs,
                [enHdrType](const HttpUndecodeHdr &h) { return h.enHdrType == enHdrType; });
    const char *pcName = NameOf(enHdrType);
    if (pcName != nullptr && stLst.ppExtHdrs != nullptr)
        Compact(stLst.ppExtHdrs, &stLst.iNoofExtHdrs,
                [pcName](const HttpExtHdr &h) { return NameIs(h.stHeadName, pcName); });
}

// Lets HttpCacheUpdateHeaderSequence leave out the same types that HttpCacheRmvPrivateHdr removes.
uint32_t HttpCacheIsPrivateHdr(uint32_t enHdrType) {
    for (uint32_t t : kPrivateHdrs)
        if (t == enHdrType) return 1;
    return 0;
}

void HttpCacheRmvPrivateHdr(HttpMsg *pstMsg) {
    for (uint32_t t : kPrivateHdrs) HttpCacheRmvHdrAllForms(pstMsg, t);
}

// Returns 1 if the response may be kept for several users. Vary in whatever form refuses it.
// Without a Cache-Control the bits stay 0 and the response is allowed.
uint32_t HttpCacheRspPrivacyAllows(const HttpMsg *pstRsp) {
    if (HttpCacheHasHdr(pstRsp, HTTP_HDR_TYPE_VARY) != 0) return 0;
    const HttpHdrLst &stLst = pstRsp->stHeader;
    const uint32_t t = HTTP_HDR_TYPE_CACHE_CONTROL;
    // A Cache-Control that could not be read may hold anything, no-store included.
    if (HttpDsmGetHdrBitVal(t, &stLst.stBadValueHdrBit) != 0 ||
        HttpDsmGetHdrBitVal(t, &stLst.stUndecodedHdrBit) != 0 || HasUndecRecord(stLst, t) ||
        HasExtNamed(stLst, NameOf(t)))
        return 0;
    uint32_t ulBits = 0;
    // The header is there but has no directives or a null item, so its rules are unknown and the
    // response is refused.
    if (HttpDsmGetHdrBitVal(t, &stLst.stHdrBit) != 0 && HttpCacheGetCacheCtl(pstRsp, &ulBits) == nullptr) return 0;
    return (ulBits & (CacheBit(HTTP_CACHE_CTRL_NO_STORE) | CacheBit(HTTP_CACHE_CTRL_PRIVATE))) == 0 ? 1 : 0;
}

// A response to a request with Authorization may be shared only if it says so by public, s-maxage
// or must-revalidate. A null request, or one without that header, is allowed.
uint32_t HttpCacheAuthPrivacyAllows(const HttpMsg *pstReq, const HttpMsg *pstRsp) {
    if (pstReq == nullptr || HttpCacheHasHdr(pstReq, HTTP_HDR_TYPE_AUTHORIZATION) == 0) return 1;
    constexpr uint32_t kShared = CacheBit(HTTP_CACHE_CTRL_PUBLIC) | CacheBit(HTTP_CACHE_CTRL_S_MAXAGE) |
                                 CacheBit(HTTP_CACHE_CTRL_MUST_REVALIDATE);
    uint32_t ulBits = 0;
    (void)HttpCacheGetCacheCtl(pstRsp, &ulBits);
    // A missing or damaged Cache-Control leaves the bits at 0, so it ends in a refusal.
    return (ulBits & kShared) != 0 ? 1 : 0;
}

}  // extern "C"
