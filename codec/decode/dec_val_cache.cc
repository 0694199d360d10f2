// Value decoders of Age, Cache-Control, Pragma and the five date headers.
#include "dec_val_cache.h"

#include "dec_date.h"
#include "decode_runs.h"
#include "diag.h"
#include "ssp.h"

HTTP_SOURCE_FILE(84, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindNoToken = 407;   // no token, or not the token expected
constexpr uint32_t kKindNoNumber = 411;  // no number
constexpr uint32_t kKindEmptyRun = 412;  // an empty run (what a missing token gives)

// An array of characters and not a string literal, so there is no closing zero and sizeof gives 8,
// exactly the length of the token. The length test and the comparison in HttpDecodePragmaDirective
// both depend on that.
const uint8_t kNoCache[] = {'n', 'o', '-', 'c', 'a', 'c', 'h', 'e'};


// One directive of a Cache-Control list: its token, then the rest through its row of the
// directive table. A directive is decoded whole before the caller appends it.
uint32_t DecodeOneCacheDirective(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                 HttpCacheDirective **ppstDirective) {
    // The character set and the token group belong to the scanner and are set again for each
    // directive, before the token is looked up. Without the Cache-Control group the id read below
    // could not serve as a directive type.
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, HTTP_MASK_TOKEN);
    ZorAbnfSetTkn(pstAbnfMsg, pstDecodeInfo->ulTknMgrId, HTTP_TKN_GRP_CACHE_CTRL);
    ZorAbnfSave stSave;
    // Saved before the token is read: the extension decoder rewinds to this point to copy the
    // directive together with its name.
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    uint32_t ulTknId = ZOR_ABNF_TKN_NONE;
    if (HttpDecodeGetTkn(pstDecodeInfo, pstAbnfMsg, &ulTknId) != ZOR_ABNF_OK) {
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
    // 0xFFFFFFFF means that no delta was given. It has to be stored before the directive is
    // decoded, since decoders that read no number leave it alone: "max-stale" keeps 0xFFFFFFFF,
    // while "max-stale=0" ends with 0.
    pstDirective->ulDeltaSeconds = 0xFFFFFFFFu;
    // A token that was read but is not in the group becomes an extension. A known token's id is
    // used unchanged as the directive type, so the ids of the group and the HTTP_CACHE_CTRL_
    // values must stay equal.
    pstDirective->enCacheCtrlType =
        (ulTknId == ZOR_ABNF_TKN_NONE) ? static_cast<uint32_t>(HTTP_CACHE_CTRL_EXTENSION) : ulTknId;
    // On failure the record is not handed to the list reader, so a half-decoded directive does not
    // reach the array.
    const uint32_t ulRet = HttpDecodeCacheDirective(pstDecodeInfo, pstAbnfMsg, pstDirective, &stSave);
    if (ulRet != 0) return ulRet;
    *ppstDirective = pstDirective;
    return 0;
}

// The four date headers that fail on a text that is not a date.
template <typename LogAlloc, typename LogDate>
uint32_t DecodeDateHdr(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, void **ppValue,
                       LogAlloc logAlloc, LogDate logDate) {
    *ppValue = nullptr;
    // The record is created first because both date readers write straight into it. *ppValue is
    // still null at this point and stays so on either failure below.
    HttpDate *pstDate = HttpDecodeNewRecord<HttpDate>(pstDecodeInfo);
    if (pstDate == nullptr) {
        logAlloc();
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The usual date without the call (its entry trace silent), else the date reader.
    const uint32_t ulRet = HttpDecodePlainDate(pstDecodeInfo, pstAbnfMsg, pstDate)
                               ? 0u
                               : HttpDecodeDate(pstDecodeInfo, pstAbnfMsg, pstDate);
    // The date reader's own code goes back to the caller unchanged. The two callables only write
    // the log line, so each header keeps its own message.
    if (ulRet != 0) {
        logDate(ulRet);
        return ulRet;
    }
    *ppValue = pstDate;
    return 0;
}

}  // namespace

extern "C" {

// Reads a single number and does not look at what follows it: for "10 x" the value is 10 and the
// rest is left at the cursor for the framework's end-of-line check.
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
    // The scanner result is not passed on: whatever its value, the caller gets kind 411. A number
    // that is too large is no failure here, for "5000000000" is stored as 2147483648.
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
    // Tells a failed append apart from a directive that failed to decode. Only the first is logged
    // here; the second is returned without a further message from this function.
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

// Tries the text as a plain token first and, when that is not "no-cache", goes back and reads it
// as a name-value. HttpDecodeHdrPragma calls it once per list item.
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
    // The token reader moves the cursor, so the start is kept for the second reading. For
    // "foo=bar" the first pass takes "foo", and the name-value reader then needs to see "foo"
    // again.
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    HttpSmString *pstrToken = nullptr;
    uint32_t ulRet = HttpDecodeToken(pstDecodeInfo, pstAbnfMsg, &pstrToken);
    // The order of the tests matters: pstrToken is looked at only after a successful read, and the
    // length is checked before the bytes. "no-cache1" has 9 bytes and is turned down by the
    // length, although its first 8 match.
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
    // Reached in two cases: a token other than "no-cache", or no token at all (kind 412). In the
    // second case it is this reader that decides whether the item is an error, and its code is the
    // one returned.
    ulRet = HttpDecodeNameValue(pstDecodeInfo, pstAbnfMsg, &pstDirective->stExtension);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode extension-pragma failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return ulRet;
    }
    *ppstDirective = pstDirective;
    return 0;
}

// Works like HttpDecodeHdrCacheCtrl with another item decoder, except that both kinds of failure
// are logged here.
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
        // The count held in the record at the moment of failure goes into either message. The
        // record itself is not handed out.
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
    // The callables name the header function themselves because __func__ inside a lambda gives the
    // lambda's own operator() and not HttpDecodeHdrDate. A new date header needs its name written
    // out in both.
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
    // For "0" the reader fails, the year becomes 65535, the three saved error fields are put back
    // and the function returns 0. The fields must be copied before this call, as the reader may
    // overwrite them.
    if (HttpDecodeDate(pstDecodeInfo, pstAbnfMsg, pstDate) != 0) {
        // Only the year is set. The other fields stay as the date reader left them, so users of
        // the record must test the year for 0xFFFF before they use the rest.
        pstDate->usYear = 0xFFFF;
        pstDecodeInfo->ulErrFileId = aulErrPos[0];
        pstDecodeInfo->ulErrLine = aulErrPos[1];
        pstDecodeInfo->ulErrOffset = aulErrPos[2];
    }
    *ppValue = pstDate;
    return 0;
}

}  // extern "C"
