// Value decoders of Age, Cache-Control, Pragma and the five date headers.
#include "codec/dec_val_cache.h"

#include <array>
#include <cstring>
#include <iterator>

#include "codec/dec_date.h"
#include "service/diag.h"
#include "service/ssp.h"

HTTP_SOURCE_FILE(84, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoToken = 407;   // no token, or not the token expected
constexpr uint32_t kKindNoNumber = 411;  // no number
constexpr uint32_t kKindEmptyRun = 412;  // an empty run (what a missing token gives)

const uint8_t kNoCache[] = {'n', 'o', '-', 'c', 'a', 'c', 'h', 'e'};

// What the directive step of each type reads after the token.
enum class AfterTkn : uint8_t {
    kNothing,        // nothing
    kDelta,          // '=' and delta-seconds
    kOptionalDelta,  // '=' and delta-seconds, or nothing without the '='
    kOptionalNames,  // '=' and a quoted field-name list, or nothing without the '='
    kWhole,          // the directive again from its start (an extension)
};
constexpr AfterTkn kAfterTkn[kHttpCacheDirectiveRows] = {
    AfterTkn::kNothing,        AfterTkn::kWhole,   AfterTkn::kOptionalNames,
    AfterTkn::kNothing,        AfterTkn::kDelta,   AfterTkn::kOptionalDelta,
    AfterTkn::kDelta,          AfterTkn::kNothing, AfterTkn::kNothing,
    AfterTkn::kNothing,        AfterTkn::kOptionalNames, AfterTkn::kNothing,
    AfterTkn::kNothing,        AfterTkn::kDelta,   AfterTkn::kNothing,
};
static_assert(kAfterTkn[HTTP_CACHE_CTRL_MAX_AGE] == AfterTkn::kDelta &&
                  kAfterTkn[HTTP_CACHE_CTRL_S_MAXAGE] == AfterTkn::kDelta &&
                  kAfterTkn[HTTP_CACHE_CTRL_MIN_FRESH] == AfterTkn::kDelta &&
                  kAfterTkn[HTTP_CACHE_CTRL_MAX_STALE] == AfterTkn::kOptionalDelta &&
                  kAfterTkn[HTTP_CACHE_CTRL_NO_CACHE] == AfterTkn::kOptionalNames &&
                  kAfterTkn[HTTP_CACHE_CTRL_PRIVATE] == AfterTkn::kOptionalNames &&
                  kAfterTkn[HTTP_CACHE_CTRL_EXTENSION] == AfterTkn::kWhole,
              "the types that read after their token");
constexpr uint32_t kPlainDeltaDigits = 9;  // below the cap, and no overflow to check

// The usual text after a directive token, while the directive steps' traces would be silent:
// nothing to read, no '=' where one may follow, or '=' and at most nine digits. True with the
// directive and the scanner as the step leaves them; false for anything else, nothing done.
bool PlainDirectiveRest(ZorAbnfMsg *pstAbnfMsg, HttpCacheDirective *pstDirective) {
    const uint32_t enType = pstDirective->enCacheCtrlType;
    if (enType >= kHttpCacheDirectiveRows) return false;
    const AfterTkn enAfter = kAfterTkn[enType];
    if (enAfter == AfterTkn::kNothing) return true;
    if (enAfter == AfterTkn::kWhole) return false;
    const uint8_t *const p = pstAbnfMsg->pucCursor;
    const uint8_t *const pucEnd = pstAbnfMsg->pucEnd;
    if (p == pucEnd || *p != '=') {
        // Without '=': the step's white-space skip and '=' test only commit, where no white
        // space starts or at a line end that does not fold (see HttpDecodePlainEnd).
        if (enAfter == AfterTkn::kDelta ||
            (p != pucEnd && ZorAbnfMayStartLws(*p) && !HttpDecodePlainEnd(pstAbnfMsg, p, 0)))
            return false;
        ZorAbnfCommit(pstAbnfMsg);
        return true;
    }
    if (enAfter == AfterTkn::kOptionalNames) return false;
    const uint8_t *const pucDigits = p + 1;
    const uint8_t *q = pucDigits;
    uint32_t ulValue = 0;
    for (; q != pucEnd && static_cast<uint8_t>(*q - '0') <= 9; ++q) {
        if (q - pucDigits == kPlainDeltaDigits) return false;
        ulValue = ulValue * 10 + static_cast<uint32_t>(*q - '0');
    }
    if (q == pucDigits) return false;
    pstDirective->ulDeltaSeconds = ulValue;
    ZorAbnfTookRead(pstAbnfMsg, pucDigits, q);  // as the digit read leaves it
    return true;
}

// The directive names of the keyword group, found without the keyword look-up: the length and
// three case-folded bytes (first, middle, last) pick the one slot a name may have, and the
// token must equal the slot's name but for letter case. Ids are those of the keyword rows.
struct DirectiveSlot {
    uint8_t aucName[16];  // lower case, zero after the name
    uint8_t ucLen;        // 0: empty
    uint8_t ucId;
};
struct DirectiveName {
    const char *pcName;
    uint8_t ucId;
};
constexpr DirectiveName kDirectiveNames[] = {
    {"no-cache", HTTP_CACHE_CTRL_NO_CACHE},   {"no-store", HTTP_CACHE_CTRL_NO_STORE},
    {"max-age", HTTP_CACHE_CTRL_MAX_AGE},     {"max-stale", HTTP_CACHE_CTRL_MAX_STALE},
    {"min-fresh", HTTP_CACHE_CTRL_MIN_FRESH}, {"no-transform", HTTP_CACHE_CTRL_NO_TRANSFORM},
    {"only-if-cached", HTTP_CACHE_CTRL_ONLY_IF_CACHED}, {"public", HTTP_CACHE_CTRL_PUBLIC},
    {"private", HTTP_CACHE_CTRL_PRIVATE},     {"must-revalidate", HTTP_CACHE_CTRL_MUST_REVALIDATE},
    {"proxy-revalidate", HTTP_CACHE_CTRL_PROXY_REVALIDATE}, {"s-maxage", HTTP_CACHE_CTRL_S_MAXAGE},
};
constexpr uint32_t kDirectiveMul = 367025;
constexpr uint32_t kShortestDirective = 6;
constexpr uint32_t DirectiveKey(uint32_t ulLen, uint8_t c0, uint8_t cMid, uint8_t cLast) {
    return ulLen | static_cast<uint32_t>(c0 | 0x20) << 8 | static_cast<uint32_t>(cMid | 0x20) << 16 |
           static_cast<uint32_t>(cLast | 0x20) << 24;
}
constexpr uint32_t DirectiveSlotOf(uint32_t ulKey) { return (ulKey * kDirectiveMul) >> 28; }
constexpr uint32_t NameLen(const char *pcName) {
    uint32_t n = 0;
    while (pcName[n] != '\0') ++n;
    return n;
}
constexpr uint32_t NameSlot(const char *pcName) {
    const uint32_t n = NameLen(pcName);
    return DirectiveSlotOf(DirectiveKey(n, static_cast<uint8_t>(pcName[0]),
                                        static_cast<uint8_t>(pcName[n / 2]),
                                        static_cast<uint8_t>(pcName[n - 1])));
}
using DirectiveSlots = std::array<DirectiveSlot, 16>;
constexpr DirectiveSlots MakeDirectiveSlots() {
    DirectiveSlots astSlots{};
    for (const DirectiveName &stName : kDirectiveNames) {
        DirectiveSlot &stSlot = astSlots[NameSlot(stName.pcName)];
        const uint32_t n = NameLen(stName.pcName);
        for (uint32_t i = 0; i < n; ++i) stSlot.aucName[i] = static_cast<uint8_t>(stName.pcName[i]);
        stSlot.ucLen = static_cast<uint8_t>(n);
        stSlot.ucId = stName.ucId;
    }
    return astSlots;
}
constexpr DirectiveSlots kDirectiveSlots = MakeDirectiveSlots();
constexpr bool DirectiveSlotsHoldAll() {
    for (const DirectiveName &stName : kDirectiveNames) {
        const DirectiveSlot &stSlot = kDirectiveSlots[NameSlot(stName.pcName)];
        if (stSlot.ucId != stName.ucId || stSlot.ucLen != NameLen(stName.pcName) ||
            stSlot.ucLen < kShortestDirective || stSlot.ucLen > sizeof stSlot.aucName)
            return false;
        for (uint32_t i = 0; i < stSlot.ucLen; ++i) {
            const char c = stName.pcName[i];
            if (!((c >= 'a' && c <= 'z') || c == '-')) return false;  // what the fold below keeps
        }
    }
    return std::size(kDirectiveNames) == std::size(g_astCacheCtrlTknTbl);
}
static_assert(DirectiveSlotsHoldAll(), "every directive name has a slot of its own");

template <typename W>
W LoadAt(const uint8_t *p) {
    W w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// The first and last sizeof(W) bytes of the token at t (n bytes, sizeof(W) <= n <= 16) against
// the name, letters case-folded. A token byte that folds to a lower-case letter is a letter,
// and one that folds to '-' is '-' (CR, the other byte that does, is no token byte): the fold
// is exact for the bytes of a token run.
template <typename W>
bool SameFolded(const uint8_t *t, const uint8_t *pucName, uint32_t n) {
    constexpr W kFold = static_cast<W>(0x2020202020202020ull);
    return ((LoadAt<W>(t) | kFold) == LoadAt<W>(pucName)) &&
           ((LoadAt<W>(t + n - sizeof(W)) | kFold) == LoadAt<W>(pucName + n - sizeof(W)));
}

// The directive token at the cursor as the keyword look-up reads it (the run of token bytes,
// its id or none), with the scanner left as the look-up leaves it; false, nothing read, where
// the class words are not at hand or no token starts there.
bool PlainDirectiveTkn(const HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                       uint32_t *pulTknId) {
    const uint32_t *const pulClass = HttpDecodeDirectClasses(pstDecodeInfo, pstAbnfMsg);
    if (pulClass == nullptr || pstAbnfMsg->ucMode != ZOR_ABNF_MODE_READ) return false;
    const uint8_t *const t = pstAbnfMsg->pucCursor;
    const uint8_t *const q = HttpDecodeClassRunEnd(pulClass, t, pstAbnfMsg->pucEnd, HTTP_MASK_TOKEN);
    const auto n = static_cast<uint32_t>(q - t);
    if (n == 0) return false;
    uint32_t ulId = ZOR_ABNF_TKN_NONE;
    if (n >= kShortestDirective && n <= sizeof(DirectiveSlot::aucName)) {
        const DirectiveSlot &stSlot = kDirectiveSlots[DirectiveSlotOf(DirectiveKey(n, t[0], t[n / 2], t[n - 1]))];
        if (stSlot.ucLen == n && (n >= sizeof(uint64_t) ? SameFolded<uint64_t>(t, stSlot.aucName, n)
                                                         : SameFolded<uint32_t>(t, stSlot.aucName, n)))
            ulId = stSlot.ucId;
    }
    *pulTknId = ulId;
    ZorAbnfTookRead(pstAbnfMsg, t, q);
    return true;
}

// One directive of a Cache-Control list: its token, then the rest through its row of the
// directive table. A directive is decoded whole before the caller appends it.
uint32_t DecodeOneCacheDirective(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpCacheDirective **ppstDirective) {
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_CACHE_CTRL);
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    uint32_t ulTknId = ZOR_ABNF_TKN_NONE;
    if (!PlainDirectiveTkn(pstDecodeInfo, pstAbnfMsg, &ulTknId) &&
        ZorAbnfGetTkn(pstAbnfMsg, &ulTknId) != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, "HttpDecodeHdrCacheCtrl", "[HTTP] Get header token fail. FUNC: %s ");
        return HTTP_ERR(kKindNoToken);
    }
    HttpCacheDirective *pstDirective = HttpDecodeNewRecord<HttpCacheDirective>(pstDecodeInfo);
    if (pstDirective == nullptr) {
        HTTP_LOG_AS(1, "HttpDecodeHdrCacheCtrl",
                    "[HTTP] Alloc memory for Cache-Control value pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    pstDirective->ulDeltaSeconds = 0xFFFFFFFFu;
    pstDirective->enCacheCtrlType =
        (ulTknId == ZOR_ABNF_TKN_NONE) ? static_cast<uint32_t>(HTTP_CACHE_CTRL_EXTENSION) : ulTknId;
    if (!HttpFuncTraceOff() || !PlainDirectiveRest(pstAbnfMsg, pstDirective)) {
        const uint32_t ulRet =
            HttpDecodeCacheDirective(pstDecodeInfo, pstAbnfMsg, pstDirective, &stSave);
        if (ulRet != 0) return ulRet;
    }
    *ppstDirective = pstDirective;
    return 0;
}

// The four date headers that fail on a text that is not a date.
template <typename LogAlloc, typename LogDate>
uint32_t DecodeDateHdr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue,
                       LogAlloc logAlloc, LogDate logDate) {
    *ppValue = nullptr;
    HttpDate *pstDate = HttpDecodeNewRecord<HttpDate>(pstDecodeInfo);
    if (pstDate == nullptr) {
        logAlloc();
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    const uint32_t ulRet = HttpDecodeDate(pstDecodeInfo, pstAbnfMsg, pstDate);
    if (ulRet != 0) {
        logDate(ulRet);
        return ulRet;
    }
    *ppValue = pstDate;
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeHdrAge(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpAgeHdr *pstAge = HttpDecodeNewRecord<HttpAgeHdr>(pstDecodeInfo);
    if (pstAge == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Age header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Age is delta-seconds: capped like the directives', so that it never reads as the
    // invalid value 0xFFFFFFFF.
    const uint32_t ulRet = HttpDecodeDeltaSeconds(pstDecodeInfo, pstAbnfMsg, &pstAge->ulAgeValue);
    if (ulRet != ZOR_ABNF_OK) {
        const uint32_t ulErr = HTTP_ERR(kKindNoNumber);
        HTTP_LOG(2, "[HTTP] Get age value failed. FUNC: %s ExtInfo: Ret=0x%X", ulErr);
        return ulErr;
    }
    *ppValue = pstAge;
    return 0;
}

uint32_t HttpDecodeHdrCacheCtrl(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpCacheCtrlHdr *pstCacheCtrl = HttpDecodeNewRecord<HttpCacheCtrlHdr>(pstDecodeInfo);
    if (pstCacheCtrl == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Cache-Control header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppendFailed = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstCacheCtrl->ppstDirective, &pstCacheCtrl->ulNoOfDirective,
        [&](HttpCacheDirective **ppstDirective) {
            return DecodeOneCacheDirective(pstDecodeInfo, pstAbnfMsg, ppstDirective);
        },
        &bAppendFailed);
    if (ulRet != 0) {
        if (bAppendFailed) {
            HTTP_LOG(2,
                     "[HTTP] Add directive cache-control value list failed. FUNC: %s ExtInfo: "
                     "HttpCodecAddStItem return=0x%x, NoOfDir=%lu",
                     ulRet, static_cast<unsigned long>(pstCacheCtrl->ulNoOfDirective));
        }
        return ulRet;
    }
    *ppValue = pstCacheCtrl;
    return 0;
}

uint32_t HttpDecodePragmaDirective(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   HttpPragmaDirective **ppstDirective) {
    HTTP_TRACE();
    *ppstDirective = nullptr;
    HttpPragmaDirective *pstDirective = HttpDecodeNewRecord<HttpPragmaDirective>(pstDecodeInfo);
    if (pstDirective == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for pragma directive failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    HttpSmString *pstrToken = nullptr;
    uint32_t ulRet = HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstrToken);
    if (ulRet == 0 && pstrToken->ulLength == sizeof kNoCache &&
        ZorAbnfFuncStrnicmp(pstrToken->pucData, kNoCache, sizeof kNoCache) == 0) {
        pstDirective->enPragmaType = HTTP_PRAGMA_NO_CACHE;
        *ppstDirective = pstDirective;
        return 0;
    }
    // Only a text that is not "no-cache" is read again as a name-value: a token that was there
    // but could not be copied must not turn "no-cache" into an extension.
    if (ulRet != 0 && HTTP_ERR_KIND(ulRet) != kKindEmptyRun) return ulRet;
    (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
    ulRet = HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, &pstDirective->stExtension);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode extension-pragma failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    *ppstDirective = pstDirective;
    return 0;
}

uint32_t HttpDecodeHdrPragma(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                             void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpPragmaHdr *pstPragma = HttpDecodeNewRecord<HttpPragmaHdr>(pstDecodeInfo);
    if (pstPragma == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Pragma header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    bool bAppendFailed = false;
    const uint32_t ulRet = HttpDecodeItemList(
        pstDecodeInfo, pstAbnfMsg, &pstPragma->ppstDirective, &pstPragma->ulNoOfDirective,
        [&](HttpPragmaDirective **ppstDirective) {
            return HttpDecodePragmaDirective(pstDecodeInfo, pstAbnfMsg, ppstDirective);
        },
        &bAppendFailed);
    if (ulRet != 0) {
        const unsigned long ulCount = pstPragma->ulNoOfDirective;
        if (bAppendFailed) {
            HTTP_LOG(2,
                     "[HTTP] Add pragma directive to list fail. FUNC: %s ExtInfo: "
                     "Ret=0x%X,ulNoOfDirective=%lu",
                     ulRet, ulCount);
        } else {
            HTTP_LOG(2,
                     "[HTTP] Decode pragma directive failed. FUNC: %s ExtInfo: "
                     "Ret=0x%X,ulNoOfDirective=%lu",
                     ulRet, ulCount);
        }
        return ulRet;
    }
    *ppValue = pstPragma;
    return 0;
}

uint32_t HttpDecodeHdrDate(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue) {
    HTTP_TRACE();
    return DecodeDateHdr(
        pstDecodeInfo, pstAbnfMsg, ppValue,
        [] { HTTP_LOG_AS(1, "HttpDecodeHdrDate", "[HTTP] Alloc memory for Date header pointer failed. FUNC: %s "); },
        [](uint32_t ulRet) {
            HTTP_LOG_AS(2, "HttpDecodeHdrDate", "[HTTP] Decode Date header failed. FUNC: %s ExtInfo: Ret=0x%X",
                        ulRet);
        });
}

uint32_t HttpDecodeHdrLastModified(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                   void **ppValue) {
    HTTP_TRACE();
    return DecodeDateHdr(
        pstDecodeInfo, pstAbnfMsg, ppValue,
        [] {
            HTTP_LOG_AS(1, "HttpDecodeHdrLastModified",
                        "[HTTP] Alloc memory for Last-Modified header pointer failed. FUNC: %s ");
        },
        [](uint32_t ulRet) {
            HTTP_LOG_AS(2, "HttpDecodeHdrLastModified",
                        "[HTTP] Decode Last-Modified failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        });
}

uint32_t HttpDecodeHdrIfModiSince(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                  void **ppValue) {
    HTTP_TRACE();
    return DecodeDateHdr(
        pstDecodeInfo, pstAbnfMsg, ppValue,
        [] {
            HTTP_LOG_AS(1, "HttpDecodeHdrIfModiSince",
                        "[HTTP] Alloc memory for If-Modified-Since header pointer failed. FUNC: %s ");
        },
        [](uint32_t ulRet) {
            HTTP_LOG_AS(2, "HttpDecodeHdrIfModiSince",
                        "[HTTP] Decode date failed when decoding If-Modified-Since header.FUNC: %s "
                        "ExtInfo: Ret=0x%X",
                        ulRet);
        });
}

uint32_t HttpDecodeHdrIfUnmodiSince(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                    void **ppValue) {
    HTTP_TRACE();
    return DecodeDateHdr(
        pstDecodeInfo, pstAbnfMsg, ppValue,
        [] {
            HTTP_LOG_AS(1, "HttpDecodeHdrIfUnmodiSince",
                        "[HTTP] Alloc memory for If-Unmodified-Since header pointer failed. FUNC: %s ");
        },
        [](uint32_t ulRet) {
            HTTP_LOG_AS(2, "HttpDecodeHdrIfUnmodiSince",
                        "[HTTP] Decode date failed when decoding If-Unmodified-Since header.FUNC: %s "
                        "ExtInfo: Ret=0x%X",
                        ulRet);
        });
}

uint32_t HttpDecodeHdrExpires(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                              void **ppValue) {
    HTTP_TRACE();
    *ppValue = nullptr;
    HttpDate *pstDate = HttpDecodeNewRecord<HttpDate>(pstDecodeInfo);
    if (pstDate == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for Expires header pointer failed. FUNC: %s ");
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // "0", "-1" and other non-dates mean "already expired": a value, marked by its year, and
    // not a failure, so the position the date reader recorded is taken back. The scanner stays
    // where the date reader stopped, so unread text still fails the line.
    const uint32_t aulErrPos[3] = {pstDecodeInfo->ulErrFileId, pstDecodeInfo->ulErrLine,
                                   pstDecodeInfo->ulErrOffset};
    if (HttpDecodeDate(pstDecodeInfo, pstAbnfMsg, pstDate) != 0) {
        pstDate->usYear = 0xFFFF;
        pstDecodeInfo->ulErrFileId = aulErrPos[0];
        pstDecodeInfo->ulErrLine = aulErrPos[1];
        pstDecodeInfo->ulErrOffset = aulErrPos[2];
    }
    *ppValue = pstDate;
    return 0;
}

}  // extern "C"
