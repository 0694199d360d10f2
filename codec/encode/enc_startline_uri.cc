// URI parts: absoluteURI, hier-part, the relative form, authority, path form, path and query.
#include "enc_startline.h"
#include "diag.h"

// Appends the parts of an HttpUri to a message in the order they appear on the wire. The absolute
// form writes a scheme and ':' and hands over to the hier-part; the hier-part and the relative
// form share one helper for "//", authority and path; the path form writes just path and query.
// Stored path, query, user info and scheme texts pass HTTP_ENC_CHECK_WORD before they are added.
// Each writer returns 0 or stops at the first nonzero code, and text added before a failure is not
// taken back here.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

// Failure texts of the hier-part and the relative form, which differ only in them.
struct NetPathTexts {
    // Each text is a format that takes the function name (%s) and then the return code (%X), since
    // HTTP_LOG_AS is given them in that order.
    const char *pcSlashFailed;
    const char *pcAuthorityFailed;
    const char *pcPathFailed;
};

// ["//" authority] [path]: the authority only with a host-port.
uint32_t AddNetPathAndPath(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const HttpUri *pstUri, const NetPathTexts &stTexts,
                           const char *pcFuncName) {
    uint32_t ulRet = 0;
    // Without a host-port both "//" and the user info are left out. Host-port h with path "/a"
    // gives "//h/a", the same path alone gives "/a". No '/' is put between the two parts, so the
    // path text has to bring its own.
    if (pstUri->pstHostPort != nullptr) {
        ulRet = HttpEncodeAddRun(pstAbnfMsg, "//", 2);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFuncName, stTexts.pcSlashFailed, ulRet);
            // Only a failure of the "//" append gets its code here; codes from the authority and
            // path writers go up unchanged, so the caller sees the kind they chose.
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
        }
        ulRet = HttpEncodeAuthority(pstEncodeState, pstAbnfMsg, pstUri);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFuncName, stTexts.pcAuthorityFailed, ulRet);
            return ulRet;
        }
    }
    // A URI with neither host-port nor path adds nothing and still returns 0.
    if (pstUri->pstPath != nullptr) {
        ulRet = HttpEncodePath(pstEncodeState, pstAbnfMsg, pstUri->pstPath);
        if (ulRet != 0) {
            HTTP_LOG_AS(2, pcFuncName, stTexts.pcPathFailed, ulRet);
            return ulRet;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// Dereferences pstPath at once, so callers test it for null first. The text is added as stored,
// with no leading '/' supplied here.
uint32_t HttpEncodePath(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                        const HttpSmString *pstPath) {
    HTTP_TRACE();
    // Checking before appending means a refused path leaves none of its text in the message.
    uint32_t ulRet = HTTP_ENC_CHECK_WORD(pstEncodeState, pstPath->pucData, pstPath->ulLength);
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeAddRun(pstAbnfMsg, pstPath->pucData, pstPath->ulLength);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode path failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

// Supplies the '?' itself, so the stored text comes without it: "a=1" is written as "?a=1". As
// with the path, pstQuery must not be null.
uint32_t HttpEncodeQuery(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                         const HttpSmString *pstQuery) {
    HTTP_TRACE();
    uint32_t ulRet = HTTP_ENC_CHECK_WORD(pstEncodeState, pstQuery->pucData, pstQuery->ulLength);
    if (ulRet != 0) return ulRet;
    // Added only after the text has passed the check; the other way round, a refused query would
    // leave a lone '?' behind.
    ulRet = HttpEncodeAddChr(pstAbnfMsg, '?');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add '?' before query failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    ulRet = HttpEncodeAddRun(pstAbnfMsg, pstQuery->pucData, pstQuery->ulLength);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode query failed.FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    return 0;
}

// Writes [userinfo "@"] hostport. It passes pstHostPort on without a test of its own;
// AddNetPathAndPath calls it only when that pointer is set, and a new caller should do the same.
uint32_t HttpEncodeAuthority(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpUri *pstUri) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    const HttpSmString *pstUserInfo = pstUri->pstUserInfo;
    // The test is on the pointer, not the length: an empty user info that passes the check still
    // gets its '@'.
    if (pstUserInfo != nullptr) {
        ulRet = HTTP_ENC_CHECK_WORD(pstEncodeState, pstUserInfo->pucData, pstUserInfo->ulLength);
        if (ulRet != 0) return ulRet;
        ulRet = HttpEncodeAddRun(pstAbnfMsg, pstUserInfo->pucData, pstUserInfo->ulLength);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add userinfo failed when encoding authority. FUNC: %s ExtInfo: Ret=0x%X",
                     ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
        }
        ulRet = HttpEncodeAddChr(pstAbnfMsg, '@');
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Add '@' after userinfo failed when encoding authority. FUNC: %s ExtInfo: "
                     "Ret=0x%X",
                     ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
        }
    }
    // HttpEncodeHostPort supplies its own error code, which is logged and returned as it is.
    ulRet = HttpEncodeHostPort(pstEncodeState, pstAbnfMsg, pstUri->pstHostPort);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode hostport failed when encoding authority. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    return 0;
}

uint32_t HttpEncodeHierPart(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const HttpUri *pstUri) {
    HTTP_TRACE();
    // Initialised by position, so the order must follow NetPathTexts: slash, authority, path.
    static constexpr NetPathTexts kTexts = {
        "[HTTP] Add '//' before path failed when encoding hier-part.FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Encode authority failed when encoding hier-part.FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Encode path failed when encoding hier-part. FUNC: %s ExtInfo: Ret=0x%X"};
    // Passing __func__ makes the log lines carry this function's name rather than the helper's.
    return AddNetPathAndPath(pstEncodeState, pstAbnfMsg, pstUri, kTexts, __func__);
}

// Scheme HTTP with host-port h, path "/a" and query "q" is built as "http", ":", "//h", "/a",
// "?q". Path and query may be absent.
uint32_t HttpEncodeAbsURI(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpUri *pstUri) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    // This scheme is written from a literal, and pstScheme is not read; it matters only for
    // HTTP_URI_SCHEME_OTHER.
    if (pstUri->enScheme == HTTP_URI_SCHEME_HTTP) {
        ulRet = HttpEncodeAddRun(pstAbnfMsg, "http", 4);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add 'http' scheme failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
        }
    } else if (pstUri->enScheme == HTTP_URI_SCHEME_OTHER) {
        const HttpSmString *pstScheme = pstUri->pstScheme;
        if (pstScheme == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s  ExtInfo: pstUri->pstScheme = %p",
                     static_cast<const void *>(pstScheme));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
        }
        ulRet = HTTP_ENC_CHECK_WORD(pstEncodeState, pstScheme->pucData, pstScheme->ulLength);
        if (ulRet != 0) return ulRet;
        ulRet = HttpEncodeAddRun(pstAbnfMsg, pstScheme->pucData, pstScheme->ulLength);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add scheme failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
        }
    } else {
        // Any other scheme value is refused before a single character is added.
        HTTP_LOG(2, "[HTTP] Invalid uri schme.FUNC: %s");
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // Only the colon belongs to the scheme; "//" comes from the hier-part when there is a
    // host-port. Scheme "urn" with no host-port and path "x:y" therefore gives "urn:x:y".
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ':');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add ':' after scheme failed when encoding absoluteURI. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    ulRet = HttpEncodeHierPart(pstEncodeState, pstAbnfMsg, pstUri);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode hier-part failed when encoding absoluteURI. FUNC: %s  ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    if (pstUri->pstQuery != nullptr) {
        ulRet = HttpEncodeQuery(pstEncodeState, pstAbnfMsg, pstUri->pstQuery);
        // A refused query text stays a refusal; a failed append becomes this writer's failure.
        if (ulRet != 0 && HTTP_ERR_KIND(ulRet) != HTTP_ENC_KIND_INVALID) {
            HTTP_LOG(2, "[HTTP] Encode query failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
        }
        // A nonzero code that gets here is of kind HTTP_ENC_KIND_INVALID, because the branch above
        // has returned for every other kind.
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

// The absolute form without scheme and ':'. Unlike HttpEncodeAbsURI, it returns every query error
// unchanged.
uint32_t HttpEncodeRelURI(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpUri *pstUri) {
    HTTP_TRACE();
    static constexpr NetPathTexts kTexts = {
        "[HTTP] Add '//' before net_path failed when encoding relativeUri.FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Encode authority failed when encoding relativeUri.FUNC: %s ExtInfo: Ret=0x%X",
        "[HTTP] Encode path failed when encoding relativeURI. FUNC: %s ExtInfo: Ret=0x%X"};
    uint32_t ulRet = AddNetPathAndPath(pstEncodeState, pstAbnfMsg, pstUri, kTexts, __func__);
    // No log here, since the helper has already logged the failing part with this function's name.
    if (ulRet != 0) return ulRet;
    if (pstUri->pstQuery != nullptr) {
        ulRet = HttpEncodeQuery(pstEncodeState, pstAbnfMsg, pstUri->pstQuery);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Encode query failed when encoding relativeURI. FUNC: %s ExtInfo: Ret=0x%X",
                     ulRet);
            return ulRet;
        }
    }
    return 0;
}

// Writes path and optional query, such as "/a?q=1", and ignores scheme, user info and host-port.
// The path is mandatory here, and its leading '/' is not checked in this function.
uint32_t HttpEncodePathAbsolute(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpUri *pstUri) {
    HTTP_TRACE();
    // HttpEncodePath would dereference the null pointer, so the test has to come first.
    if (pstUri->pstPath == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstPath = %p",
                 static_cast<const void *>(pstUri->pstPath));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    uint32_t ulRet = HttpEncodePath(pstEncodeState, pstAbnfMsg, pstUri->pstPath);
    if (ulRet != 0) return ulRet;
    if (pstUri->pstQuery != nullptr) {
        ulRet = HttpEncodeQuery(pstEncodeState, pstAbnfMsg, pstUri->pstQuery);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Encode query failed when encoding path-absolute URI. FUNC: %s ExtInfo: "
                     "Ret=0x%X",
                     ulRet);
            return ulRet;
        }
    }
    return 0;
}

}  // extern "C"
