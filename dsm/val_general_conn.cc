// Connection, Content-Encoding, Content-Length and Host values, and the message queries that
// decide how a body is framed (chunked Transfer-Encoding, Content-Length).
#include <cstddef>

#include "dsm_internal.h"
#include "values_general.h"
#include "diag.h"

// Copies and clears the values of four general headers and answers questions about body framing on
// a whole message. The list copies check the count and array first, then hand the work to a shared
// list helper that reports where it stopped, which selects the log text. The matching clears
// release the items and then zero the record. The message queries look a header up in the message
// and read it in place, and the chunk removal edits that same stored header.
HTTP_SOURCE_FILE(120, HTTP_LOGMOD_DSM)

using zor::dsm::ListStop;

// The header container appends items through the common list head of every list value.
#define HTTP_DSM_PIN_LIST(T, count, arr)                                              \
    static_assert(offsetof(T, count) == offsetof(HttpDsmListHdr, ulCount) &&           \
                      offsetof(T, arr) == offsetof(HttpDsmListHdr, ppvItems),           \
                  #T " begins {u32 count, array of item pointers}")
// A field placed ahead of the count in one of these structs stops the build here, instead of
// letting an append through the common head write to the wrong place. Only the offsets are
// compared, not the field types.
HTTP_DSM_PIN_LIST(HttpConnectionHdr, ulNoOfConnection, ppstConnectionList);
HTTP_DSM_PIN_LIST(HttpContentEncodingHdr, ulNoOfEncoding, ppstrContentEncodingType);
HTTP_DSM_PIN_LIST(HttpTransferEncodingHdr, ulNoOfTransCoding, ppstTransCoding);
HTTP_DSM_PIN_LIST(HttpTEHdr, ulNoOfTCodings, ppstTCoding);
HTTP_DSM_PIN_LIST(HttpFieldNameList, ulNoOfFieldName, ppstFieldName);
HTTP_DSM_PIN_LIST(HttpAccept, ulNoOfAcceptVal, ppstAcceptVal);
HTTP_DSM_PIN_LIST(HttpAcceptCharset, ulNoOfCharset, ppstAcptChrsetLst);
HTTP_DSM_PIN_LIST(HttpAcceptPatch, ulNoOfAcceptPatchMedia, ppstMediaType);
#undef HTTP_DSM_PIN_LIST

namespace {
// This value is refused as a list count and as a Content-Length. In the log lines that cast to int
// it shows as -1.
constexpr uint32_t kNoCount = 0xFFFFFFFFu;

// Copies one Connection item; only an extension token carries a string.
uint32_t CopyConnectionVal(const HttpConnectionVal *pstIn, HttpMemCp *pstMemCp,
                           HttpConnectionVal *pstOut) {
    // The kind is stored for every item, since the clear reads it to decide whether the item has a
    // string to release.
    pstOut->enConnectionValue = pstIn->enConnectionValue;
    // For any other kind the source string is ignored, even if set, and the output's string field
    // is not written.
    if (pstIn->enConnectionValue != HTTP_CONNECTION_EXTENSION) return 0;
    return zor::dsm::CopyStrRequired(pstIn->pstConnectionValue, pstMemCp,
                                     &pstOut->pstConnectionValue);
}
}  // namespace

extern "C" {

// Copies exactly ulCount items. The count and the array pointer must already have been checked, as
// HttpDsmCopyConnection does; the count stored in the input is used here only for logging.
uint32_t HttpDsmCopyConnectionHeader(HttpMemCp *pstMemCp, const HttpConnectionHdr *pstInConnection,
                                     HttpConnectionHdr *pstOutConnection, uint32_t ulCount) {
    HTTP_TRACE();
    ListStop stStop;
    // On failure the return code says what went wrong, and stStop says at which step and, for a
    // null item, at which index.
    uint32_t ulRet = zor::dsm::CopyListAt(ulCount, pstInConnection->ppstConnectionList, pstMemCp,
                                          &pstOutConnection->ulNoOfConnection,
                                          &pstOutConnection->ppstConnectionList,
                                          CopyConnectionVal, &stStop);
    if (ulRet == 0) return 0;
    const void *pvIn = pstInConnection;
    const void *pvArr = pstInConnection->ppstConnectionList;
    const int iCount = static_cast<int>(pstInConnection->ulNoOfConnection);
    // The branches choose only the log text; each failure leaves through the same return below.
    switch (stStop.enStep) {
        case ListStop::kNullItem:
            HTTP_LOG(2,
                     "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInConnection = %p,"
                     "pstInConnection->ulNoOfConnection = %u,pstInConnection->ppstConnectionList "
                     "= %p,pstInConnection->ppstConnectionList[%u] = %p",
                     pvIn, pstInConnection->ulNoOfConnection, pvArr, stStop.ulIndex,
                     static_cast<const void *>(nullptr));
            break;
        case ListStop::kItemAlloc:
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC:  %s ExtInfo: pstInConnection = %p, pstMemCp = %p, "
                     "pstOutConnection = %ppstInConnection->ulNoOfConnection = %d,"
                     "pstInConnection->ppstConnectionList = %p",
                     pvIn, static_cast<void *>(pstMemCp), static_cast<void *>(pstOutConnection),
                     iCount, pvArr);
            break;
        case ListStop::kItemCopy:
            // Two different failures share this step. A code of 0x400 or above is logged as a
            // failed string copy, while 0x3FF or below falls through and is told apart by the code
            // alone.
            if (ulRet >= 0x400u) {
                HTTP_LOG(2,
                         "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInConnection "
                         "= %p, pstMemCp = %p, pstOutConnection = %ppstInConnection->"
                         "ulNoOfConnection = %d,pstInConnection->ppstConnectionList = %p",
                         pvIn, static_cast<void *>(pstMemCp),
                         static_cast<void *>(pstOutConnection), iCount, pvArr);
                break;
            }
            [[fallthrough]];  // the extension string's record was not allocated
        // Also takes the remaining stop steps, so the wording here depends on the code and not on
        // the step.
        default:
            if (ulRet == HTTP_KIND_MALLOC_FAILED)
                HTTP_LOG(2,
                         "[HTTP] malloc fail FUNC: %s ExtInfo: pstInConnection = %p, pstMemCp = "
                         "%p, pstOutConnection = %ppstInConnection->ulNoOfConnection = %d,"
                         "pstInConnection->ppstConnectionList = %p",
                         pvIn, static_cast<void *>(pstMemCp),
                         static_cast<void *>(pstOutConnection), iCount, pvArr);
            else  // an item array too large for the size type
                HTTP_LOG(2,
                         "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInConnection = %p, "
                         "pstMemCp = %p, pstOutConnection = %ppstInConnection->ulNoOfConnection "
                         "= %d,pstInConnection->ppstConnectionList = %p",
                         pvIn, static_cast<void *>(pstMemCp),
                         static_cast<void *>(pstOutConnection), iCount, pvArr);
            break;
    }
    // The raw code is converted only now, because the tests above compare it with the plain kind
    // values.
    return HTTP_ERR_OR_CODE(ulRet);
}

// Checks the list before anything is written to the output, then passes on the count it has just
// checked.
uint32_t HttpDsmCopyConnection(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstInConnection = static_cast<const HttpConnectionHdr *>(pvIn);
    auto *pstOutConnection = static_cast<HttpConnectionHdr *>(pvOut);
    const uint32_t ulCount = pstInConnection->ulNoOfConnection;
    // An empty Connection list is an error, not an empty copy: a count of 0 fails even when the
    // array pointer is set.
    if (ulCount == 0 || ulCount == kNoCount || pstInConnection->ppstConnectionList == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInConnection = %p, pstMemCp = %p, "
                 "pstOutConnection = %ppstInConnection->ulNoOfConnection = %d,"
                 "pstInConnection->ppstConnectionList = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, static_cast<int>(ulCount),
                 static_cast<const void *>(pstInConnection->ppstConnectionList));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return HttpDsmCopyConnectionHeader(pstMemCp, pstInConnection, pstOutConnection, ulCount);
}

void HttpDsmClearConnection(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstConnection = static_cast<HttpConnectionHdr *>(pvValue);
    // The callback mirrors CopyConnectionVal: only an extension token has a string of its own, so
    // other kinds leave that field alone.
    zor::dsm::ClearList(pstMemCp, &pstConnection->ulNoOfConnection,
                        &pstConnection->ppstConnectionList,
                        [](HttpMemCp *pstMem, HttpConnectionVal *pstVal) {
                            if (pstVal->enConnectionValue == HTTP_CONNECTION_EXTENSION)
                                zor::dsm::ClearStr(pstMem, &pstVal->pstConnectionValue);
                        });
    // This has to follow the list clear, which needs the count and the array pointer that are
    // wiped here.
    HTTP_DSM_ZERO_RECORD(pstConnection);
}

// Follows the same checks as the Connection copy, but the items are plain strings, so the string
// list helper replaces a per-item callback.
uint32_t HttpDsmCopyContentEncoding(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpContentEncodingHdr *>(pvIn);
    auto *pstOut = static_cast<HttpContentEncodingHdr *>(pvOut);
    const uint32_t ulCount = pstIn->ulNoOfEncoding;
    const void *pvArr = pstIn->ppstrContentEncodingType;
    // After this test the count is between 1 and 0xFFFFFFFE and the array exists, which the list
    // copy below depends on.
    if (ulCount == 0 || ulCount == kNoCount || pvArr == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInContentEncoding = %p, pstMemCp "
                 "= %p, pstOutContentEncoding = %p pstInContentEncoding->ulNoOfEncoding = %d,"
                 "pstInContentEncoding->ppstrContentEncodingType = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, static_cast<int>(ulCount), pvArr);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    ListStop stStop;
    uint32_t ulRet = zor::dsm::CopyStrListAt(ulCount, pstIn->ppstrContentEncodingType, pstMemCp,
                                             &pstOut->ulNoOfEncoding,
                                             &pstOut->ppstrContentEncodingType, &stStop);
    if (ulRet == 0) return 0;
    // The step is tested before the code, so a failure inside an item's string copy is logged as
    // such whatever its code is. The Connection copy splits that case further.
    if (stStop.enStep == ListStop::kItemCopy)
        HTTP_LOG(2,
                 "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInContentEncoding = "
                 "%p, pstMemCp = %p, pstOutContentEncoding = %ppstInContentEncoding->"
                 "ulNoOfEncoding = %d, pstInContentEncoding->ppstrContentEncodingType = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, static_cast<int>(ulCount), pvArr);
    else if (ulRet == HTTP_KIND_MALLOC_FAILED)
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInContentEncoding = %p, pstMemCp = %p, "
                 "pstOutContentEncoding = %ppstInContentEncoding->ulNoOfEncoding = %d, "
                 "pstInContentEncoding->ppstrContentEncodingType = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, static_cast<int>(ulCount), pvArr);
    else  // an item array too large for the size type
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInContentEncoding = %p, pstMemCp "
                 "= %p, pstOutContentEncoding = %p pstInContentEncoding->ulNoOfEncoding = %d,"
                 "pstInContentEncoding->ppstrContentEncodingType = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut, static_cast<int>(ulCount), pvArr);
    return HTTP_ERR_OR_CODE(ulRet);
}

void HttpDsmClearContentEncoding(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    auto *pstValue = static_cast<HttpContentEncodingHdr *>(pvValue);
    // Count and array are passed by address, so the helper works on the record itself; the record
    // is zeroed only after its items are gone.
    zor::dsm::ClearStrList(pstMemCp, &pstValue->ulNoOfEncoding,
                           &pstValue->ppstrContentEncodingType);
    HTTP_DSM_ZERO_RECORD(pstValue);
}

// The value is a single number, so nothing is allocated and pstMemCp appears only in the log line.
uint32_t HttpDsmCopyContentLength(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    const auto *pstIn = static_cast<const HttpContentLengthHdr *>(pvIn);
    // Zero passes, as it is a valid length for an empty body; 0xFFFFFFFF is the one value refused.
    if (pstIn->ulContentLength == kNoCount) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInContentLength = %p, pstMemCp = "
                 "%p, pstOutContentLength = %ppstInContentLength->ulContentLength = %d,",
                 pvIn, static_cast<void *>(pstMemCp), pvOut,
                 static_cast<int>(pstIn->ulContentLength));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    static_cast<HttpContentLengthHdr *>(pvOut)->ulContentLength = pstIn->ulContentLength;
    return 0;
}

// A Host value has the layout of a host and port pair, so the shared pair copy does all the work
// and this function adds only a log line.
uint32_t HttpDsmCopyHost(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut) {
    HTTP_TRACE();
    uint32_t ulRet = HttpDsmCopyHostPort(static_cast<const HttpHostPort *>(pvIn), pstMemCp,
                                         static_cast<HttpHostPort *>(pvOut));
    if (ulRet != 0)
        HTTP_LOG(2,
                 "[HTTP] HttpDsmCopyHostPort return fail FUNC: %s ExtInfo: pstInHost = %p, "
                 "pstMemCp = %p, pstOutHost = %p",
                 pvIn, static_cast<void *>(pstMemCp), pvOut);
    // The code is passed on as received, without the conversion that the list copies apply.
    return ulRet;
}

void HttpDsmClearHost(HttpMemCp *pstMemCp, void *pvValue) {
    HTTP_TRACE();
    HttpDsmClearHostPort(pstMemCp, static_cast<HttpHostPort *>(pvValue));
}

// The answer goes through pbIsChunk, which must not be null. It is set to 0 before the lookup, so
// each early return means "not chunked".
void HttpDsmHttpMsgIsChunk(const HttpMsg *pstHttpMsg, uint32_t *pbIsChunk) {
    HTTP_TRACE();
    *pbIsChunk = 0;
    const auto *pstHdrTransEnc = static_cast<const HttpTransferEncodingHdr *>(
        HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstHttpMsg));
    if (pstHdrTransEnc == nullptr) return;
    // A header that is present but has no codings is logged and still answered with 0; the caller
    // cannot tell it from a missing header.
    if (pstHdrTransEnc->ulNoOfTransCoding == 0 || pstHdrTransEnc->ppstTransCoding == nullptr) {
        HTTP_LOG(2,
                 " [HTTP] Invalid Parameter FUNC: %s ExtInfo:pstHdrTransEnc->ulNoOfTransCoding = "
                 "%u,pstHdrTransEnc->ppstTransCoding = %p",
                 pstHdrTransEnc->ulNoOfTransCoding,
                 static_cast<const void *>(pstHdrTransEnc->ppstTransCoding));
        return;
    }
    for (uint32_t i = 0; i < pstHdrTransEnc->ulNoOfTransCoding; ++i) {
        const HttpTransCoding *pstCoding = pstHdrTransEnc->ppstTransCoding[i];
        // The coding counts at any position, not just the last: a gzip entry followed by a chunked
        // one gives 1 at index 1. Null entries are skipped.
        if (pstCoding != nullptr && pstCoding->enTransCodingType == HTTP_TRANS_CODING_CHUNKED) {
            *pbIsChunk = 1;
            return;
        }
    }
}

// Takes every chunked coding out of the message's Transfer-Encoding, keeps the others in order,
// and drops the header if none remain. HttpDsmHttpMsgIsChunk then answers 0 for the message.
void HttpDsmRmvChunkToken(HttpMsg *pstHttpMsg) {
    HTTP_TRACE();
    auto *pstHdrTransEnc = static_cast<HttpTransferEncodingHdr *>(
        HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstHttpMsg));
    if (pstHdrTransEnc == nullptr) return;
    // The array is compacted in place and never reallocated, so this pointer stays good through
    // the loop, while the count has to be read again from the header.
    HttpTransCoding **ppstCodings = pstHdrTransEnc->ppstTransCoding;
    if (ppstCodings == nullptr || pstHdrTransEnc->ulNoOfTransCoding == 0) {
        HTTP_LOG(2,
                 "[HTTP] Invalid Parameter FUNC: %s ExtInfo:pstHdrTransEnc->ulNoOfTransCoding = "
                 "%u,pstHdrTransEnc->ppstTransCoding = %p",
                 pstHdrTransEnc->ulNoOfTransCoding, static_cast<void *>(ppstCodings));
        return;
    }
    uint32_t i = 0;
    // The index advances only past entries that are kept. Each pass either raises it or lowers the
    // count, so the loop ends.
    while (i < pstHdrTransEnc->ulNoOfTransCoding) {
        const HttpTransCoding *pstCoding = ppstCodings[i];
        // Null entries are kept and still count, so a list of nulls alone does not lead to the
        // header being removed.
        if (pstCoding == nullptr || pstCoding->enTransCodingType != HTTP_TRANS_CODING_CHUNKED) {
            ++i;
            continue;
        }
        // Close the gap; the same position then holds the next coding.
        const uint32_t ulBehind = pstHdrTransEnc->ulNoOfTransCoding - i - 1;
        // With codings A, chunked, B and i = 1, one entry lies behind: B moves to slot 1 and the
        // count drops to 2. The bound of ulBehind + 1 slots is the room from i to the end of the
        // list. Source and target can overlap, hence a move, and a match in the last slot needs
        // none.
        if (ulBehind != 0)
            static_cast<void>(HTTP_SECURE(memmove_s(&ppstCodings[i],
                                                    (ulBehind + 1) * sizeof(*ppstCodings),
                                                    &ppstCodings[i + 1],
                                                    ulBehind * sizeof(*ppstCodings))));
        // The last slot keeps its old pointer after the shift, so the array may be read only up to
        // the count.
        --pstHdrTransEnc->ulNoOfTransCoding;
    }
    // An emptied header would be logged as invalid by both Transfer-Encoding functions here, so it
    // is taken out of the message. The header pointer must not be used after this call.
    if (pstHdrTransEnc->ulNoOfTransCoding == 0)
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, pstHttpMsg);
}

// The return value is a yes or no, not an error code: 1 means the message has a Content-Length. A
// length of 0 still returns 1, so presence must be judged by the return value.
uint32_t HttpDsmHttpMsgIsCLExsit(const HttpMsg *pstHttpMsg, uint32_t *pulContentLength) {
    HTTP_TRACE();
    const auto *pstHdrCl = static_cast<const HttpContentLengthHdr *>(
        HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, pstHttpMsg));
    if (pstHdrCl == nullptr) return 0;
    // The output is optional; pass null to ask only about presence. Without the header it is left
    // unchanged, so it has meaning only after a return of 1.
    if (pulContentLength != nullptr) *pulContentLength = pstHdrCl->ulContentLength;
    return 1;
}

}  // extern "C"
