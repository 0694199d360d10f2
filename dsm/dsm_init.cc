// Message model state: the header type registry, the single-item set and the page sizes of
// message memories, loaded by each initialisation.
#include <cstddef>

#include "dsm_internal.h"
#include "diag.h"

// Builds the header type registry at compile time and loads it into the shared state
// g_httpDsmInfo. Each row gives a type's record size, its copy and clear operations and whether it
// holds a single item. Static assertions tie the row order and the single-item bit set to that
// table, so a mismatch stops the build. HttpDsmInit checks the two page sizes, stores them, copies
// the registry and the bit set into the state and then raises the count that HttpDsmDeInit lowers.
HTTP_SOURCE_FILE(114, HTTP_LOGMOD_DSM)

// Operations of the header values, in the registry's void-pointer shape.
#define HTTP_DSM_VALUE_OPS(name)                                                               \
    extern "C" uint32_t HttpDsmCopy##name(const void *, HttpMemCp *,     \
                                                                void *);                       \
    extern "C" void HttpDsmClear##name(HttpMemCp *, void *);
#define HTTP_DSM_VALUE_COPY(name)                                                              \
    extern "C" uint32_t HttpDsmCopy##name(const void *, HttpMemCp *, void *);

HTTP_DSM_VALUE_OPS(AcceptCharset)
HTTP_DSM_VALUE_COPY(Age)
HTTP_DSM_VALUE_OPS(CacheCtrl)
HTTP_DSM_VALUE_OPS(Connection)
HTTP_DSM_VALUE_OPS(ContentEncoding)
HTTP_DSM_VALUE_COPY(ContentLength)
HTTP_DSM_VALUE_OPS(ContentLocation)
HTTP_DSM_VALUE_COPY(ContentRange)
HTTP_DSM_VALUE_OPS(ContentType)
HTTP_DSM_VALUE_OPS(HdrCookie)
HTTP_DSM_VALUE_COPY(Date)
HTTP_DSM_VALUE_OPS(Etag)
HTTP_DSM_VALUE_OPS(Expect)
HTTP_DSM_VALUE_COPY(Expire)
HTTP_DSM_VALUE_OPS(Host)
HTTP_DSM_VALUE_OPS(IfMatch)
HTTP_DSM_VALUE_COPY(IfModifiedSince)
HTTP_DSM_VALUE_OPS(IfNoneMatch)
HTTP_DSM_VALUE_OPS(IfRange)
HTTP_DSM_VALUE_COPY(IfUnmodifiedSince)
HTTP_DSM_VALUE_COPY(LastModified)
HTTP_DSM_VALUE_OPS(Location)
HTTP_DSM_VALUE_OPS(Pragma)
HTTP_DSM_VALUE_OPS(Range)
HTTP_DSM_VALUE_OPS(SetCookie)
HTTP_DSM_VALUE_OPS(TransferEncoding)
HTTP_DSM_VALUE_OPS(UserAgent)
HTTP_DSM_VALUE_OPS(Vary)
HTTP_DSM_VALUE_OPS(Warning)
HTTP_DSM_VALUE_OPS(SetCookie2)
HTTP_DSM_VALUE_OPS(Accept)
HTTP_DSM_VALUE_OPS(Upgrade)
HTTP_DSM_VALUE_OPS(SOAPAction)
HTTP_DSM_VALUE_OPS(Authorization)
HTTP_DSM_VALUE_OPS(ProxyAuthorization)
HTTP_DSM_VALUE_OPS(WWWAuthenticate)
HTTP_DSM_VALUE_OPS(ProxyAuthenticate)
HTTP_DSM_VALUE_OPS(TE)
HTTP_DSM_VALUE_OPS(Trailer)
HTTP_DSM_VALUE_OPS(AcceptPatch)

// List headers' records begin {u32 count, array of item pointers}: item appends and the
// registry-driven walks rely on it.
#define HTTP_DSM_LIST_RECORD(T, count, items)                                               \
    static_assert(offsetof(T, count) == 0 && sizeof(T::count) == sizeof(uint32_t) &&         \
                      offsetof(T, items) == offsetof(HttpDsmListHdr, ppvItems) &&            \
                      sizeof(T::items) == sizeof(void **),                                   \
                  #T " begins {u32 count, array of item pointers}")
HTTP_DSM_LIST_RECORD(HttpAcceptCharset, ulNoOfCharset, ppstAcptChrsetLst);
// With 8-byte pointers the count sits at offset 0 and the array at offset 8 after padding, so a
// record that gains a field ahead of its count no longer compiles.
HTTP_DSM_LIST_RECORD(HttpConnectionHdr, ulNoOfConnection, ppstConnectionList);
HTTP_DSM_LIST_RECORD(HttpContentEncodingHdr, ulNoOfEncoding, ppstrContentEncodingType);
HTTP_DSM_LIST_RECORD(HttpTransferEncodingHdr, ulNoOfTransCoding, ppstTransCoding);
HTTP_DSM_LIST_RECORD(HttpAccept, ulNoOfAcceptVal, ppstAcceptVal);
HTTP_DSM_LIST_RECORD(HttpTEHdr, ulNoOfTCodings, ppstTCoding);
HTTP_DSM_LIST_RECORD(HttpFieldNameList, ulNoOfFieldName, ppstFieldName);
HTTP_DSM_LIST_RECORD(HttpAcceptPatch, ulNoOfAcceptPatchMedia, ppstMediaType);
HTTP_DSM_LIST_RECORD(HttpCacheCtrlHdr, ulNoOfDirective, ppstDirective);
HTTP_DSM_LIST_RECORD(HttpPragmaHdr, ulNoOfDirective, ppstDirective);
HTTP_DSM_LIST_RECORD(HttpRangeHdr, ulNoOfByteSet, ppstByteRangeSet);
// One assertion covers two header types, since the Set-Cookie and Set-Cookie2 rows share this
// record; HttpAuthenticate below likewise serves two rows.
HTTP_DSM_LIST_RECORD(HttpSetCookie, ulNoOfCookie, ppstCookieList);
HTTP_DSM_LIST_RECORD(HttpExpectHdr, ulNoOfExpect, ppstExpect);
HTTP_DSM_LIST_RECORD(HttpUserAgentHdr, ulNoOfUserAgentVal, ppstUserAgentVal);
HTTP_DSM_LIST_RECORD(HttpWarningHdr, ulNoOfWarningValue, ppstWarningValue);
HTTP_DSM_LIST_RECORD(HttpUpgradeHdr, ulNoOfUpgradeVal, ppstUpgradeVal);
HTTP_DSM_LIST_RECORD(HttpAuthenticate, ulNoOfChallenge, ppstChallenge);

namespace {

// Only stInfo reaches the run-time state; bSingleItem is read solely by the compile-time
// comparison with kSingleItemHdrBit.
struct RegRow {
    HttpDsmHdrInfo stInfo;
    uint32_t bSingleItem;
};

// The inner braces fill HttpDsmHdrInfo by position, so they must follow that struct's field order.
// A null pfClear marks a record with nothing below it to free, as for Age and the date types.
constexpr RegRow Row(uint32_t enType, uint32_t ulSize, HttpDsmCopyHdrFunc pfCopy,
                     HttpDsmClearHdrFunc pfClear, uint32_t bSingle) {
    return RegRow{{enType, ulSize, pfCopy, pfClear}, bSingle};
}

constexpr uint32_t kYes = 1;
constexpr uint32_t kNo = 0;
// Five rows use an HttpDate as their value record: Date, Expires, If-Modified-Since,
// If-Unmodified-Since and Last-Modified.
constexpr uint32_t kDateSize = sizeof(HttpDate);
// Shared by Content-Location and Location, whose value record is a bare HttpUri.
constexpr uint32_t kUriSize = sizeof(HttpUri);

// clang-format off
constexpr RegRow kRegistry[HTTP_HDR_TYPE_BUTT] = {
    Row(HTTP_HDR_TYPE_NONE, 0, nullptr, nullptr, kNo),
    Row(HTTP_HDR_TYPE_EXTENSION, sizeof(HttpExtHdr), HttpDsmCopyExtensionHdr, HttpDsmClearExtensionHdr, kYes),
    Row(HTTP_HDR_TYPE_ACCEPT_CHARSET, sizeof(HttpAcceptCharset), HttpDsmCopyAcceptCharset, HttpDsmClearAcceptCharset, kNo),
    Row(HTTP_HDR_TYPE_AGE, sizeof(HttpAgeHdr), HttpDsmCopyAge, nullptr, kYes),
    Row(HTTP_HDR_TYPE_CACHE_CONTROL, sizeof(HttpCacheCtrlHdr), HttpDsmCopyCacheCtrl, HttpDsmClearCacheCtrl, kNo),
    Row(HTTP_HDR_TYPE_CONNECTION, sizeof(HttpConnectionHdr), HttpDsmCopyConnection, HttpDsmClearConnection, kNo),
    Row(HTTP_HDR_TYPE_CONTENT_ENCODING, sizeof(HttpContentEncodingHdr), HttpDsmCopyContentEncoding, HttpDsmClearContentEncoding, kNo),
    Row(HTTP_HDR_TYPE_CONTENT_LENGTH, sizeof(HttpContentLengthHdr), HttpDsmCopyContentLength, nullptr, kYes),
    Row(HTTP_HDR_TYPE_CONTENT_LOCATION, kUriSize, HttpDsmCopyContentLocation, HttpDsmClearContentLocation, kYes),
    Row(HTTP_HDR_TYPE_CONTENT_RANGE, sizeof(HttpContentRangeHdr), HttpDsmCopyContentRange, nullptr, kYes),
    Row(HTTP_HDR_TYPE_CONTENT_TYPE, sizeof(HttpMediaType), HttpDsmCopyContentType, HttpDsmClearContentType, kYes),
    Row(HTTP_HDR_TYPE_COOKIE, sizeof(HttpHdrCookie), HttpDsmCopyHdrCookie, HttpDsmClearHdrCookie, kYes),
    Row(HTTP_HDR_TYPE_DATE, kDateSize, HttpDsmCopyDate, nullptr, kYes),
    Row(HTTP_HDR_TYPE_ETAG, sizeof(HttpEtagHdr), HttpDsmCopyEtag, HttpDsmClearEtag, kYes),
    Row(HTTP_HDR_TYPE_EXPECT, sizeof(HttpExpectHdr), HttpDsmCopyExpect, HttpDsmClearExpect, kNo),
    Row(HTTP_HDR_TYPE_EXPIRES, kDateSize, HttpDsmCopyExpire, nullptr, kYes),
    Row(HTTP_HDR_TYPE_HOST, sizeof(HttpHostPort), HttpDsmCopyHost, HttpDsmClearHost, kYes),
    Row(HTTP_HDR_TYPE_IF_MATCH, sizeof(HttpIfMatchHdr), HttpDsmCopyIfMatch, HttpDsmClearIfMatch, kYes),
    Row(HTTP_HDR_TYPE_IF_MODIFIED_SINCE, kDateSize, HttpDsmCopyIfModifiedSince, nullptr, kYes),
    Row(HTTP_HDR_TYPE_IF_NONE_MATCH, sizeof(HttpIfMatchHdr), HttpDsmCopyIfNoneMatch, HttpDsmClearIfNoneMatch, kYes),
    Row(HTTP_HDR_TYPE_IF_RANGE, sizeof(HttpIfRangeHdr), HttpDsmCopyIfRange, HttpDsmClearIfRange, kYes),
    Row(HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE, kDateSize, HttpDsmCopyIfUnmodifiedSince, nullptr, kYes),
    Row(HTTP_HDR_TYPE_LAST_MODIFIED, kDateSize, HttpDsmCopyLastModified, nullptr, kYes),
    Row(HTTP_HDR_TYPE_LOCATION, kUriSize, HttpDsmCopyLocation, HttpDsmClearLocation, kYes),
    Row(HTTP_HDR_TYPE_PRAGMA, sizeof(HttpPragmaHdr), HttpDsmCopyPragma, HttpDsmClearPragma, kNo),
    Row(HTTP_HDR_TYPE_RANGE, sizeof(HttpRangeHdr), HttpDsmCopyRange, HttpDsmClearRange, kNo),
    Row(HTTP_HDR_TYPE_SET_COOKIE, sizeof(HttpSetCookie), HttpDsmCopySetCookie, HttpDsmClearSetCookie, kNo),
    Row(HTTP_HDR_TYPE_TRANSFER_ENCODING, sizeof(HttpTransferEncodingHdr), HttpDsmCopyTransferEncoding, HttpDsmClearTransferEncoding, kNo),
    Row(HTTP_HDR_TYPE_USER_AGENT, sizeof(HttpUserAgentHdr), HttpDsmCopyUserAgent, HttpDsmClearUserAgent, kNo),
    Row(HTTP_HDR_TYPE_VARY, sizeof(HttpVaryHdr), HttpDsmCopyVary, HttpDsmClearVary, kYes),
    Row(HTTP_HDR_TYPE_WARNING, sizeof(HttpWarningHdr), HttpDsmCopyWarning, HttpDsmClearWarning, kNo),
    Row(HTTP_HDR_TYPE_SET_COOKIE2, sizeof(HttpSetCookie), HttpDsmCopySetCookie2, HttpDsmClearSetCookie2, kNo),
    Row(HTTP_HDR_TYPE_ACCEPT, sizeof(HttpAccept), HttpDsmCopyAccept, HttpDsmClearAccept, kNo),
    Row(HTTP_HDR_TYPE_UPGRADE, sizeof(HttpUpgradeHdr), HttpDsmCopyUpgrade, HttpDsmClearUpgrade, kNo),
    Row(HTTP_HDR_TYPE_SOAPACTION, sizeof(HttpSOAPActionHdr), HttpDsmCopySOAPAction, HttpDsmClearSOAPAction, kYes),
    Row(HTTP_HDR_TYPE_AUTHORIZATION, sizeof(HttpAuthorization), HttpDsmCopyAuthorization, HttpDsmClearAuthorization, kYes),
    Row(HTTP_HDR_TYPE_PROXY_AUTHORIZATION, sizeof(HttpAuthorization), HttpDsmCopyProxyAuthorization, HttpDsmClearProxyAuthorization, kYes),
    Row(HTTP_HDR_TYPE_WWW_AUTHENTICATE, sizeof(HttpAuthenticate), HttpDsmCopyWWWAuthenticate, HttpDsmClearWWWAuthenticate, kNo),
    Row(HTTP_HDR_TYPE_PROXY_AUTHENTICATE, sizeof(HttpAuthenticate), HttpDsmCopyProxyAuthenticate, HttpDsmClearProxyAuthenticate, kNo),
    Row(HTTP_HDR_TYPE_TE, sizeof(HttpTEHdr), HttpDsmCopyTE, HttpDsmClearTE, kNo),
    Row(HTTP_HDR_TYPE_TRAILER, sizeof(HttpFieldNameList), HttpDsmCopyTrailer, HttpDsmClearTrailer, kNo),
    Row(HTTP_HDR_TYPE_ACCEPT_PATCH, sizeof(HttpAcceptPatch), HttpDsmCopyAcceptPatch, HttpDsmClearAcceptPatch, kNo),
};
// clang-format on

constexpr HttpHdrBit kSingleItemHdrBit = {{0x107FDFC5u, 0x0000000Eu}};

// Compares each row's type with its index, because HttpDsmInit copies row i to astHdrInfo[i]
// without looking at the type. A row left out in the middle shifts the later ones and fails at the
// gap; one left out at the end leaves a zeroed row whose type 0 differs from its index.
constexpr bool RowsFollowTypes() {
    for (uint32_t i = 0; i < HTTP_HDR_TYPE_BUTT; ++i)
        if (kRegistry[i].stInfo.enHdrType != i) return false;
    return true;
}
static_assert(RowsFollowTypes(), "registry rows are indexed by header type");

// Rebuilds the bit set from the row flags, with bit t - 1 standing for type t and 32 bits to a
// word. Host is type 16 and becomes bit 15 of word 0. SOAPAction is type 34, so 33 / 32 = 1 and 33
// % 32 = 1 give bit 1 of word 1, one of the three bits in 0x0000000E.
constexpr bool SingleItemSetMatchesRegistry() {
    uint32_t aulBits[2] = {0, 0};
    // Type 0 has no bit, and t - 1 would wrap to the largest unsigned value there.
    for (uint32_t t = 1; t < HTTP_HDR_TYPE_BUTT; ++t)
        if (kRegistry[t].bSingleItem == kYes) aulBits[(t - 1) / 32] |= 1u << ((t - 1) % 32);
    return aulBits[0] == kSingleItemHdrBit.aulHdrBit[0] &&
           aulBits[1] == kSingleItemHdrBit.aulHdrBit[1];
}
// Changing a row's flag means changing its bit in kSingleItemHdrBit as well.
static_assert(SingleItemSetMatchesRegistry(), "single-item set agrees with the registry");

}  // namespace

extern "C" {

// All zero as a static object, which is also the state HttpDsmDeInit restores when the count
// returns to 0. Both page sizes then read 0, below the accepted minimum, until a pair is stored.
HttpDsmInfo g_httpDsmInfo;
// In C++ a const at namespace scope is internal to its file unless an earlier declaration makes it
// extern, so without that declaration other files could not link to it.
const HttpHdrBit g_singleItemHdrBit = kSingleItemHdrBit;  // exported by its declaration

// Every accepted call reloads the same tables, replaces the page sizes with its own pair, so the
// latest pair wins, and adds one to the count. Each needs one matching HttpDsmDeInit. A refused
// call changes nothing and is not counted, so releasing it would take away another caller's count.
// The tables and the count are plain memory, so calls must not overlap each other or readers of
// the registry.
uint32_t HttpDsmInit(uint32_t ulBufMemInitPageSize, uint32_t ulBufMemGrowPageSize) {
    HTTP_TRACE();
    // Both limits are inclusive: 256 and 10240 pass, 255 and 10241 are refused.
    if (ulBufMemInitPageSize < kHttpDsmMinPageSize || ulBufMemInitPageSize > kHttpDsmMaxPageSize ||
        ulBufMemGrowPageSize < kHttpDsmMinPageSize || ulBufMemGrowPageSize > kHttpDsmMaxPageSize) {
        HTTP_DBG_PRINT(2,
                       "[HTTP] Invalid Parameter FUNC: %s ExtInfo: ulBufMemInitPageSize = %d, "
                       "ulBufMemGrowPageSize = %d",
                       static_cast<int>(ulBufMemInitPageSize),
                       static_cast<int>(ulBufMemGrowPageSize));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // The setter tests the same bounds as above and cannot refuse here; the cast is there because
    // its result is declared nodiscard.
    static_cast<void>(HttpDsmSetPageSizes(ulBufMemInitPageSize, ulBufMemGrowPageSize));
    // A registry row is larger than its stInfo because of the flag, so the rows are copied one by
    // one and not as a single block.
    for (uint32_t i = 0; i < HTTP_HDR_TYPE_BUTT; ++i)
        HTTP_MEMCPY_S(&g_httpDsmInfo.astHdrInfo[i], sizeof(HttpDsmHdrInfo), &kRegistry[i].stInfo,
                      sizeof(HttpDsmHdrInfo));
    HTTP_MEMCPY_S(&g_httpDsmInfo.aulSingleItemHdrBit, sizeof(HttpHdrBit), &g_singleItemHdrBit,
                  sizeof(HttpHdrBit));
    // Counted last, so a count above 0 means the tables and page sizes are in place.
    ++g_httpDsmInfo.ulInitCount;
    return 0;
}

}  // extern "C"
