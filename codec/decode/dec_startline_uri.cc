// Request-URI forms, absolute and relative URIs, authority, host and port.
//
// The authority, path and query reads take "%" and two hexadecimal digits as part of their run
// (the escaped text is stored as written); scheme reads take no escapes. Fragments are not
// split off: a '#' belongs to the path or the query it is in.
#include "codec_tables.h"
#include "dec_ip.h"
#include "dec_startline.h"
#include "dec_value_common.h"
#include "decode_state.h"
#include "diag.h"

HTTP_SOURCE_FILE(81, HTTP_LOGMOD_CODEC)

namespace {

constexpr uint32_t kKindMallocFailed = HTTP_KIND_MALLOC_FAILED;
constexpr uint32_t kKindNoToken = 407;
constexpr uint32_t kKindNoChr = 410;
constexpr uint32_t kKindNoNumber = 411;
constexpr uint32_t kKindBadRun = 412;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The longest run of the mask at the cursor, with or without "%" escapes (escapes are off on
// entry), the escape setting left as the read leaves it.
uint32_t ReadRun(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t ulMask,
                 bool bPctEscape, ZorAbnfStr *pstRun) {
    if (!bPctEscape) return HttpDecodeReadRun(pstDecodeInfo, pstAbnfMsg, ulMask, pstRun);
    ZorAbnfSetRead(pstAbnfMsg, pstDecodeInfo->ulCharsetId, ulMask);
    ZorAbnfSetEscape(pstAbnfMsg, 1, '%', HTTP_MASK_PCT_FOLLOW);
    *pstRun = ZorAbnfStr{nullptr, 0};
    return ZorAbnfGetStr(pstAbnfMsg, pstRun);
}

// A new string holding a copy of a run (which is not empty).
uint32_t NewString(HttpDecodeInfo *pstDecodeInfo, const ZorAbnfStr &stRun, HttpSmString **ppstOut) {
    return HttpSmCreateString(pstDecodeInfo->pstMemCp, stRun.pucData, stRun.ulLen, ppstOut);
}

uint32_t ReadScheme(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, ZorAbnfStr *pstRun) {
    return ReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_SCHEME, false, pstRun);
}

constexpr uint8_t kHttpScheme[] = {'h', 't', 't', 'p'};

// The query after a '?' that was consumed; an empty query is {0, NULL}.
uint32_t HttpDecodeQuery(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, ZorAbnfStr *pstQuery) {
    HTTP_TRACE();
    const uint32_t ulRet = ReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_QUERY, true, pstQuery);
    if (ulRet == ZOR_ABNF_OK) return 0;
    *pstQuery = ZorAbnfStr{nullptr, 0};
    if (ZorAbnfLength(pstAbnfMsg) == 0) return 0;
    HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
    HTTP_LOG(2, "[HTTP] Get query failed. FUNC: %s ExtInfo: Ret=0x%X", static_cast<unsigned>(ulRet));
    return HTTP_ERR(kKindBadRun);
}

// ['?' query] of an abs_path or an absoluteURI into pstQuery; logs under pcFunc.
uint32_t DecodeUriQuery(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri,
                        const char *pcFunc, const char *pcStrFailedFmt) {
    if (ZorAbnfTryExpectChr(pstAbnfMsg, '?', ZOR_ABNF_EXACT) != ZOR_ABNF_OK) return 0;
    ZorAbnfStr stQuery;
    uint32_t ulRet = HttpDecodeQuery(pstDecodeInfo, pstAbnfMsg, &stQuery);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc,
                    "[HTTP] Decode query failed when decoding request uri. FUNC: %s ExtInfo: Ret = 0x%x",
                    static_cast<unsigned>(ulRet));
        return ulRet;
    }
    if (stQuery.ulLen == 0) return 0;
    ulRet = NewString(pstDecodeInfo, stQuery, &pstUri->pstQuery);
    if (ulRet != 0) HTTP_LOG_AS(2, pcFunc, pcStrFailedFmt, static_cast<unsigned long>(ulRet));
    return ulRet;
}

// ["//" authority] path, shared by the hier-part and the relative URI; logs under pcFunc. An
// empty path leaves pstPath as it is.
uint32_t DecodeAuthorityAndPath(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                HttpUri *pstUri, const char *pcFunc, const char *pcPathFailedFmt) {
    static constexpr uint8_t kSlashes[] = {'/', '/'};
    uint32_t ulRet;
    if (ZorAbnfTryExpectStr(pstAbnfMsg, kSlashes, sizeof(kSlashes), ZOR_ABNF_EXACT) == ZOR_ABNF_OK) {
        ulRet = HttpDecodeAuthority(pstDecodeInfo, pstAbnfMsg, pstUri);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFunc, "[HTTP] Decode authority fail. FUNC: %s ExtInfo: Ret=0x%X",
                        static_cast<unsigned>(ulRet));
            return ulRet;
        }
        // After an authority the path is empty or begins with '/': text such as the "!x" of
        // "//h:!x" is no path (it would be written back as part of the host).
        uint8_t ucNext = 0;
        if (ZorAbnfPeek(pstAbnfMsg, 0, &ucNext) == 0 || ucNext != '/') return 0;
    }
    ZorAbnfStr stPath;
    ulRet = ReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_PATH, true, &stPath);
    if (ulRet != ZOR_ABNF_OK) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG_AS(2, pcFunc, pcPathFailedFmt, static_cast<unsigned>(ulRet));
        return HTTP_ERR(kKindBadRun);
    }
    if (stPath.ulLen == 0) return 0;
    ulRet = NewString(pstDecodeInfo, stPath, &pstUri->pstPath);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, pcFunc, "[HTTP] Create string for path failed. FUNC: %s ret:%lu",
                    static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

uint32_t HttpDecodeHierPart(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri) {
    HTTP_TRACE();
    return DecodeAuthorityAndPath(pstDecodeInfo, pstAbnfMsg, pstUri, __func__,
                                  "[HTTP] Get path failed when decoding hier-part. FUNC: %s ExtInfo:Ret=0x%X");
}

// abs_path ['?' query].
uint32_t HttpDecodePathAbsolute(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri) {
    HTTP_TRACE();
    pstUri->enUriType = HTTP_URI_TYPE_ABS_PATH;
    ZorAbnfStr stPath;
    uint32_t ulRet = ReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_PATH, true, &stPath);
    if (ulRet != ZOR_ABNF_OK || stPath.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get path failed when decoding request uri. FUNC: %s ExtInfo:Returns=0x%X",
                 static_cast<unsigned>(ulRet));
        return kKindBadRun;  // the bare value, without file and line
    }
    ulRet = NewString(pstDecodeInfo, stPath, &pstUri->pstPath);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Create string for path failed. FUNC: %s ExtInfo: Ret = 0x%X",
                 static_cast<unsigned>(ulRet));
        return ulRet;
    }
    return DecodeUriQuery(pstDecodeInfo, pstAbnfMsg, pstUri, __func__,
                          "[HTTP] Create string for query failed. FUNC: %s returns:%lu");
}

// The scheme run into pstUri (http, or another scheme with its text), then its ':'. Logs a
// failed string under pcFunc.
uint32_t StoreSchemeAndColon(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, const ZorAbnfStr &stScheme,
                             bool bHttp, HttpUri *pstUri, const char *pcFunc, const char *pcStrFailedFmt) {
    if (bHttp) {
        pstUri->enScheme = HTTP_URI_SCHEME_HTTP;
    } else {
        pstUri->enScheme = HTTP_URI_SCHEME_OTHER;
        const uint32_t ulRet = NewString(pstDecodeInfo, stScheme, &pstUri->pstScheme);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFunc, pcStrFailedFmt, static_cast<unsigned long>(ulRet));
            return ulRet;
        }
    }
    return (ZorAbnfExpectChr(pstAbnfMsg, ':', ZOR_ABNF_EXACT) == ZOR_ABNF_OK) ? 0 : HTTP_ERR(kKindNoChr);
}

// The scheme of a request-URI and its ':': only "http" in lower case is the http scheme.
uint32_t HttpCheckDecodeReqHttpOrOther(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                       HttpUri *pstUri) {
    HTTP_TRACE();
    ZorAbnfStr stScheme;
    uint32_t ulRet = ReadScheme(pstDecodeInfo, pstAbnfMsg, &stScheme);
    if (ulRet != ZOR_ABNF_OK || stScheme.ulLen == 0) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        HTTP_LOG(2, "[HTTP] Get scheme failed when decoding request uri.FUNC: %s ExtInfo: Ret=0x%X",
                 static_cast<unsigned>(ulRet));
        return HTTP_ERR(kKindBadRun);
    }
    const bool bHttp = stScheme.ulLen == sizeof(kHttpScheme) &&
                       ZorAbnfFuncStrncmp(stScheme.pucData, kHttpScheme, sizeof(kHttpScheme)) == 0;
    ulRet = StoreSchemeAndColon(pstDecodeInfo, pstAbnfMsg, stScheme, bHttp, pstUri, __func__,
                                "[HTTP] Create string for ext-schme failed. FUNC: %s ret:%lu");
    if (HTTP_ERR_KIND(ulRet) == kKindNoChr) {
        HTTP_LOG(2, "[HTTP] Missing ':' after scheme. FUNC: %s ret:%lu", static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

// The scheme of another absolute URI and its ':': "http" in any letter case is http.
uint32_t HttpDecodeScheme(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri) {
    HTTP_TRACE();
    ZorAbnfStr stScheme;
    const uint32_t ulRet = ReadScheme(pstDecodeInfo, pstAbnfMsg, &stScheme);
    if (ulRet != ZOR_ABNF_OK || stScheme.ulLen == 0) return HTTP_ERR(kKindBadRun);
    const bool bHttp = stScheme.ulLen == sizeof(kHttpScheme) &&
                       ZorAbnfFuncStrnicmp(stScheme.pucData, kHttpScheme, sizeof(kHttpScheme)) == 0;
    return StoreSchemeAndColon(pstDecodeInfo, pstAbnfMsg, stScheme, bHttp, pstUri, __func__,
                               "[HTTP] Create string for scheme failed. FUNC: %s ret:%lu");
}

// After a dotted quad: a reg-name byte goes on ("0.0.0.0=5000"), so the host is a reg-name that
// starts like an address, not a bad address.
bool GoesOnAsRegName(const ZorAbnfMsg *pstAbnfMsg) {
    uint8_t ucNext = 0;
    return ZorAbnfPeek(pstAbnfMsg, 0, &ucNext) != 0 && (HttpCharClassTable[ucNext] & HTTP_MASK_HOST) != 0;
}

// [':' port]: -1 without a port or without digits after the ':' (which stays consumed). A
// port that does not fit 16 bits fails: it must not wrap, nor be left for the path to take.
uint32_t HttpDecodeHostPortObtainPort(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                      HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    pstHostPort->iPort = -1;
    if (ZorAbnfTryExpectChr(pstAbnfMsg, ':', ZOR_ABNF_EXACT) != ZOR_ABNF_OK) return 0;
    uint16_t usPort = 0;
    const uint32_t ulRet = ZorAbnfGetUsDigit(pstAbnfMsg, &usPort);
    if (ulRet == ZOR_ABNF_OK) {
        pstHostPort->iPort = usPort;
    } else if (ulRet == ZOR_ABNF_ERR_OVERFLOW) {
        HTTP_DEC_SET_ERR_POS(pstDecodeInfo, pstAbnfMsg);
        return HTTP_ERR(kKindNoNumber);
    }
    return 0;
}

// ['?' query] of a relative URI.
uint32_t HttpDecodeQueryRelURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri) {
    HTTP_TRACE();
    if (ZorAbnfTryExpectChr(pstAbnfMsg, '?', ZOR_ABNF_EXACT) != ZOR_ABNF_OK) return 0;
    ZorAbnfStr stQuery;
    uint32_t ulRet = HttpDecodeQuery(pstDecodeInfo, pstAbnfMsg, &stQuery);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeRelURI",
                    "[HTTP] Decode query failed when decoding relative-uri. FUNC: %s ExtInfo: Ret = %lu",
                    static_cast<unsigned long>(ulRet));
        return ulRet;
    }
    if (stQuery.ulLen == 0) return 0;
    ulRet = NewString(pstDecodeInfo, stQuery, &pstUri->pstQuery);
    if (ulRet != 0) {
        HTTP_LOG_AS(2, "HttpDecodeRelURI", "[HTTP] Create string for query of RelURI failed. FUNC: %s ret:%lu",
                    static_cast<unsigned long>(ulRet));
    }
    return ulRet;
}

}  // namespace

extern "C" {

uint32_t HttpDecodeRequestURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri) {
    HTTP_TRACE();
    if (ZorAbnfTryExpectChr(pstAbnfMsg, '*', ZOR_ABNF_EXACT) == ZOR_ABNF_OK) {
        pstUri->enUriType = HTTP_URI_TYPE_ASTERISK;
        pstUri->bIsNotAsterisk = 0;
        return 0;
    }
    pstUri->enUriType = kNone;
    pstUri->enScheme = kNone;
    pstUri->bIsNotAsterisk = 1;
    uint8_t ucNext = 0;
    if (ZorAbnfPeek(pstAbnfMsg, 0, &ucNext) != 0 && ucNext == '/')
        return HttpDecodePathAbsolute(pstDecodeInfo, pstAbnfMsg, pstUri);
    uint32_t ulRet = HttpCheckDecodeReqHttpOrOther(pstDecodeInfo, pstAbnfMsg, pstUri);
    if (ulRet != 0) return ulRet;
    ulRet = HttpDecodeAbsoURI(pstDecodeInfo, pstAbnfMsg, 1, pstUri);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode absoluteURI failed. FUNC: %s ExtInfo: Ret=0x%X", static_cast<unsigned>(ulRet));
    }
    return ulRet;
}

uint32_t HttpDecodeAndValidateReqURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                                     HttpUri *pstUri) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpDecodeRequestURI(pstDecodeInfo, pstAbnfMsg, pstUri);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode Request URI failed. FUNC: %s ExtInfo: Ret = 0x%x", static_cast<unsigned>(ulRet));
        return ulRet;
    }
    ZorAbnfCommit(pstAbnfMsg);
    if (ZorAbnfLength(pstAbnfMsg) != 0) {
        HTTP_LOG(2, "[HTTP] Invalid URI. FUNC: %s ");
        return kKindNoChr;  // the bare value, without file and line
    }
    return 0;
}

uint32_t HttpDecodeAbsoURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, uint32_t ulFlag,
                           HttpUri *pstUri) {
    HTTP_TRACE();
    uint32_t ulRet;
    if (ulFlag != 1) {
        ulRet = HttpDecodeScheme(pstDecodeInfo, pstAbnfMsg, pstUri);
        if (ulRet != 0) return ulRet;
    }
    ulRet = HttpDecodeHierPart(pstDecodeInfo, pstAbnfMsg, pstUri);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode hier_part of absoluteURI failed. FUNC: %s ret:%lu",
                 static_cast<unsigned long>(ulRet));
        return ulRet;
    }
    ulRet = DecodeUriQuery(pstDecodeInfo, pstAbnfMsg, pstUri, __func__,
                           "[HTTP] Create string for query failed. FUNC: %s ret:%lu");
    if (ulRet != 0) return ulRet;
    pstUri->enUriType = HTTP_URI_TYPE_ABSOLUTE;
    return 0;
}

uint32_t HttpDecodeRelURI(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri) {
    HTTP_TRACE();
    uint32_t ulRet = DecodeAuthorityAndPath(
        pstDecodeInfo, pstAbnfMsg, pstUri, __func__,
        "[HTTP] Get path failed when decoding relative-uri. FUNC: %s ExtInfo:Ret=0x%X");
    if (ulRet != 0) return ulRet;
    ulRet = HttpDecodeQueryRelURI(pstDecodeInfo, pstAbnfMsg, pstUri);
    if (ulRet != 0) return ulRet;
    pstUri->enUriType = HTTP_URI_TYPE_RELATIVE;
    return 0;
}

uint32_t HttpDecodeAuthority(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg, HttpUri *pstUri) {
    HTTP_TRACE();
    // userinfo '@' (user information may hold ':'); without the '@' the run is read again as
    // host and port.
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    ZorAbnfStr stUser;
    uint32_t ulRet = ReadRun(pstDecodeInfo, pstAbnfMsg, static_cast<uint32_t>(HTTP_MASK_HOST) | HTTP_CHR_COLON, true, &stUser);
    if (ulRet == ZOR_ABNF_OK && stUser.ulLen != 0 &&
        ZorAbnfTryExpectChr(pstAbnfMsg, '@', ZOR_ABNF_EXACT) == ZOR_ABNF_OK) {
        ulRet = NewString(pstDecodeInfo, stUser, &pstUri->pstUserInfo);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Create string for userinfo failed. FUNC: %s ret:%lu",
                     static_cast<unsigned long>(ulRet));
            return ulRet;
        }
    } else {
        (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
    }
    HttpMemCp *pstMemCp = pstDecodeInfo->pstMemCp;
    auto *pstHostPort = static_cast<HttpHostPort *>(HttpMemCpAlloc(pstMemCp, sizeof(HttpHostPort)));
    if (pstHostPort == nullptr) {
        HTTP_LOG(1, "[HTTP] Alloc memory for hostport failed. FUNC: %s ");
        return HTTP_ERR(kKindMallocFailed);
    }
    // Zero-filled whatever memory control the caller gave.
    HTTP_MEMSET_S(pstHostPort, sizeof(*pstHostPort), 0, sizeof(*pstHostPort));
    ulRet = HttpDecodeHostPort(pstDecodeInfo, pstAbnfMsg, pstHostPort);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode hostport failed. FUNC: %s ExtInfo: Ret=0x%X", static_cast<unsigned>(ulRet));
        return ulRet;
    }
    pstUri->pstHostPort = pstHostPort;
    return 0;
}

uint32_t HttpDecodeHostPort(HttpDecodeInfo *pstDecodeInfo, ZorAbnfMsg *pstAbnfMsg,
                            HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    ZorAbnfSave stSave;
    ZorAbnfSavePos(pstAbnfMsg, &stSave);
    // A first byte that is neither a digit nor '[' starts no address: while untraced (the
    // address readers' entries would print) the host name is read at once, where the failed
    // address reads would have put the scanner back.
    uint8_t ucFirst = 0;
    const bool bName = HttpFuncTraceOff() && ZorAbnfPeek(pstAbnfMsg, 0, &ucFirst) != 0 &&
                       (ucFirst < '0' || ucFirst > '9') && ucFirst != '[';
    if (bName || HttpDecodeIpv4(pstDecodeInfo, pstAbnfMsg, pstHostPort) != 0 ||
        GoesOnAsRegName(pstAbnfMsg)) {
        bool bIpv6 = false;
        if (!bName) {
            (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
            if (ZorAbnfTryExpectChr(pstAbnfMsg, '[', ZOR_ABNF_EXACT) == ZOR_ABNF_OK &&
                HttpDecodeIpv6(pstDecodeInfo, pstAbnfMsg, pstHostPort) == 0) {
                if (ZorAbnfExpectChr(pstAbnfMsg, ']', ZOR_ABNF_EXACT) != ZOR_ABNF_OK)
                    return HTTP_ERR(kKindNoChr);
                bIpv6 = true;
            }
        }
        if (!bIpv6) {
            // A host name, possibly empty: after a malformed "[..." the scanner stays at the
            // '[' for the caller's next expectation to fail on.
            if (!bName) (void)ZorAbnfRewind(pstAbnfMsg, &stSave);
            ZorAbnfStr stName;
            if (ReadRun(pstDecodeInfo, pstAbnfMsg, HTTP_MASK_HOST, true, &stName) != ZOR_ABNF_OK)
                return HTTP_ERR(kKindNoToken);
            pstHostPort->enHostType = HTTP_HOST_TYPE_REG_NAME;
            pstHostPort->uHostContent.pstrRegName = nullptr;
            if (stName.ulLen != 0) {
                const uint32_t ulRet = NewString(pstDecodeInfo, stName, &pstHostPort->uHostContent.pstrRegName);
                if (ulRet != 0) {
                    HTTP_LOG(2, "[HTTP] Create hostname string failed when decoding hostport. FUNC: %s ExtInfo: Ret = 0x%x",
                             static_cast<unsigned>(ulRet));
                    return ulRet;
                }
            }
        }
    }
    return HttpDecodeHostPortObtainPort(pstDecodeInfo, pstAbnfMsg, pstHostPort);
}

}  // extern "C"
