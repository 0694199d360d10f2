// Deep copies and clears of the start-line, URI, host-port, end-point and value records.
#include <cstddef>

#include "dsm_copy.h"
#include "dsm_internal.h"
#include "diag.h"

// Copies and clears the records a message is built from: methods, start lines, URIs, host ports,
// end-point addresses and name/value pairs. Plain fields are copied by value, while text and
// nested records are allocated anew from the caller's memory control. HttpDsmCopyStartLine leads
// to the request or status line, the request line to HttpDsmCopyUri, and that to
// HttpDsmCopyHostPort. A failed copy returns at once without undoing the parts already made, so
// the owner of the destination has to clear it or drop its memory. The clears release what a
// record points to and leave the outer record to the caller.
HTTP_SOURCE_FILE(120, HTTP_LOGMOD_DSM)

// Layout facts hosts and the other modules rely on.
static_assert(sizeof(HttpVersion) == 2, "the version is also read as one 16-bit value");
// An IPv6 address fills all 16 bytes, and the registered-name pointer lies in the same bytes, so
// the host type must be known before the content is read.
static_assert(sizeof(HttpHostPort::uHostContent) == 16, "host content holds 16 address bytes");
// Two 32-bit words come first, then five pointers. With 8-byte pointers pstScheme sits at 2 * 4 =
// 8 and bIsNotAsterisk at 8 + 5 * 8 = 48; with 4-byte pointers the second offset is 8 + 20 = 28.
static_assert(offsetof(HttpUri, pstScheme) == 2 * sizeof(uint32_t) &&
                  offsetof(HttpUri, bIsNotAsterisk) == 2 * sizeof(uint32_t) + 5 * sizeof(void *),
              "URI words in order");

namespace {

using zor::dsm::AllocZero;
using zor::dsm::ClearStr;

// Copies an optional string into a new record; an allocation failure of the record and a
// failing string copy are logged with the caller's two texts under the caller's name.
template <typename... Args>
uint32_t CopyTextLogged(const char *pcFunc, const char *pcMallocFmt, const char *pcCopyFmt,
                        const HttpSmString *pstSrc, HttpMemCp *pstMemCp, HttpSmString **ppstDst,
                        Args... args) {
    // A failed record allocation comes back as the bare kind HTTP_KIND_MALLOC_FAILED. The choice
    // of text depends on that raw value, so HTTP_ERR_OR_CODE is applied after the logging and not
    // before.
    uint32_t ulRet = zor::dsm::CopyStrOptional(pstSrc, pstMemCp, ppstDst);
    if (ulRet == 0) return 0;
    // One argument pack serves either text, so both must take the same arguments in the same order
    // after the function name.
    HTTP_LOG_AS(2, pcFunc, (ulRet == HTTP_KIND_MALLOC_FAILED) ? pcMallocFmt : pcCopyFmt, args...);
    return HTTP_ERR_OR_CODE(ulRet);
}

// Logs a failed step with the (source, memory control, destination) details the copies print.
uint32_t LogIfFailed(uint32_t ulRet, const char *pcFunc, const char *pcFmt, const void *pvIn,
                     HttpMemCp *pstMemCp, const void *pvOut) {
    // The text must take three pointers after the function name: source, memory control,
    // destination. The code comes back unchanged, so a caller can wrap its last copy call and
    // return the result directly.
    if (ulRet != 0) HTTP_LOG_AS(2, pcFunc, pcFmt, pvIn, static_cast<void *>(pstMemCp), pvOut);
    return ulRet;
}

// Clones an optional string of a URI; a failure is logged under HttpDsmCopyUri.
uint32_t CloneUriPart(const HttpSmString *pstSrc, HttpMemCp *pstMemCp, HttpSmString **ppstDst,
                      const HttpUri *pstInUri, const HttpUri *pstOutUri) {
    *ppstDst = nullptr;
    // The output is already null at this point, so an absent part replaces a stale pointer, and
    // success with a null result means the source had none.
    if (pstSrc == nullptr) return 0;
    uint32_t ulRet = HttpSmCloneString(pstMemCp, pstSrc, ppstDst);
    if (ulRet != 0)
        HTTP_LOG_AS(2, "HttpDsmCopyUri",
                    "[HTTP] HttpSmCloneString return fail FUNC: %s ExtInfo: pstInUri = %p, "
                    "pstMemCp = %p, pstOutUri = %ppstInUri->enScheme = %d,",
                    static_cast<const void *>(pstInUri), static_cast<void *>(pstMemCp),
                    static_cast<const void *>(pstOutUri), static_cast<int>(pstInUri->enScheme));
    return ulRet;
}

}  // namespace

extern "C" {

// Copies a method on its own. The text counts just for HTTP_METHOD_EXTENSION; for another type the
// copy's text is null even when the source carries one.
uint32_t HttpDsmCopyMethod(const HttpMethod *pstInMethod, HttpMemCp *pstMemCp,
                           HttpMethod *pstOutMethod) {
    HTTP_TRACE();
    pstOutMethod->enMethodType = pstInMethod->enMethodType;
    pstOutMethod->pstrMethodType = nullptr;
    if (pstInMethod->enMethodType != HTTP_METHOD_EXTENSION) return 0;
    // Tested here because CopyTextLogged treats its source as optional and would not report an
    // extension method that lacks its text.
    if (pstInMethod->pstrMethodType == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter (null ptr). FUNC: %s, ExtInfo: "
                 "pstInMethod->pstrMethodType = %p ",
                 static_cast<void *>(pstInMethod->pstrMethodType));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    return CopyTextLogged(
        __func__,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInMethod = %p, pstMemCp = %p, pstOutMethod = %p",
        "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInMethod = %p, pstMemCp = "
        "%p, pstOutMethod = %p",
        pstInMethod->pstrMethodType, pstMemCp, &pstOutMethod->pstrMethodType,
        static_cast<const void *>(pstInMethod), static_cast<void *>(pstMemCp),
        static_cast<void *>(pstOutMethod));
}

// Takes the whole record over in one go for its plain fields, then replaces the pointers that came
// along with copies of what they point to. The method text is copied whatever the method type is,
// without the type test of HttpDsmCopyMethod.
uint32_t HttpDsmCopyRequestLine(const HttpRequestLine *pstInRequestLine, HttpMemCp *pstMemCp,
                                HttpRequestLine *pstOutRequestLine) {
    HTTP_TRACE();
    // These bytes include pointers owned by the source. They have to be nulled before the first
    // return, or clearing a half-copied line would release the source's strings. A pointer added
    // to this record needs the same treatment.
    HTTP_MEMCPY_S(pstOutRequestLine, sizeof(*pstOutRequestLine), pstInRequestLine,
                  sizeof(*pstInRequestLine));
    // Nothing of the destination may keep pointing into the source's memory.
    pstOutRequestLine->stMethod.pstrMethodType = nullptr;
    HttpUri &stOutUri = pstOutRequestLine->stRequestURI;
    stOutUri.pstScheme = stOutUri.pstUserInfo = stOutUri.pstPath = stOutUri.pstQuery = nullptr;
    stOutUri.pstHostPort = nullptr;

    uint32_t ulRet = CopyTextLogged(
        __func__,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInRequestLine = %p, pstMemCp = %p, "
        "pstOutRequestLine = %p",
        "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInRequestLine = %p, "
        "pstMemCp = %p, pstOutRequestLine = %p",
        pstInRequestLine->stMethod.pstrMethodType, pstMemCp,
        &pstOutRequestLine->stMethod.pstrMethodType, static_cast<const void *>(pstInRequestLine),
        static_cast<void *>(pstMemCp), static_cast<void *>(pstOutRequestLine));
    // On this return the URI holds the source's type and scheme but no strings and no host port,
    // so it can be cleared like an empty one.
    if (ulRet != 0) return ulRet;
    // The URI's type and scheme are checked in HttpDsmCopyUri, so a bad URI is refused after the
    // method text has been copied; that text stays in the destination.
    return LogIfFailed(HttpDsmCopyUri(&pstInRequestLine->stRequestURI, pstMemCp, &stOutUri),
                       __func__,
                       "[HTTP] HttpDsmCopyUri return fail FUNC: %s ExtInfo: pstInRequestLine = %p, "
                       "pstMemCp = %p, pstOutRequestLine = %p",
                       pstInRequestLine, pstMemCp, pstOutRequestLine);
}

// The reason phrase is a string held inside the record, not a pointer to one, so it goes straight
// to HttpApiSmCopyString with no string record to allocate.
uint32_t HttpDsmCopyStatusLine(const HttpStatusLine *pstInStatusLine, HttpMemCp *pstMemCp,
                               HttpStatusLine *pstOutStatusLine) {
    HTTP_TRACE();
    HTTP_MEMCPY_S(pstOutStatusLine, sizeof(*pstOutStatusLine), pstInStatusLine,
                  sizeof(*pstInStatusLine));
    // The bulk copy left the source's text pointer here. Dropping it first keeps a failed string
    // copy from leaving both records with the same text.
    pstOutStatusLine->stReasonPhrase = HttpSmString{0, nullptr};
    return LogIfFailed(HttpApiSmCopyString(pstMemCp, &pstInStatusLine->stReasonPhrase,
                                           &pstOutStatusLine->stReasonPhrase),
                       __func__,
                       "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInStatusLine = "
                       "%p, pstMemCp = %p, pstOutStatusLine = %p",
                       pstInStatusLine, pstMemCp, pstOutStatusLine);
}

// The value of bRequest picks the member of unStartLine that is read and written. Exactly 1 means
// a request line; any other value is copied as a status line.
uint32_t HttpDsmCopyStartLine(const HttpMsg *pSrcHttpMsg, HttpMemCp *pstMemCp,
                              HttpMsg *pDestHttpMsg) {
    HTTP_TRACE();
    uint32_t ulRet;
    if (pSrcHttpMsg->bRequest == 1) {
        ulRet = HttpDsmCopyRequestLine(&pSrcHttpMsg->unStartLine.stRequestLine, pstMemCp,
                                       &pDestHttpMsg->unStartLine.stRequestLine);
        if (ulRet != 0)
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCopyRequestLine return fail FUNC: %s ExtInfo: pSrcHttpMsg = "
                     "%p,pDestHttpMsg = %p",
                     static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(pDestHttpMsg));
    } else {
        ulRet = HttpDsmCopyStatusLine(&pSrcHttpMsg->unStartLine.stStatusLine, pstMemCp,
                                      &pDestHttpMsg->unStartLine.stStatusLine);
        if (ulRet != 0)
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCopyStatusLine return fail FUNC: %s ExtInfo: pSrcHttpMsg = "
                     "%p,pDestHttpMsg = %p",
                     static_cast<const void *>(pSrcHttpMsg), static_cast<void *>(pDestHttpMsg));
    }
    return ulRet;
}

// Copies part by part and stops at the first failure. Pointers not yet reached keep what the
// destination held, so a caller that clears after a failure has to start with null pointers, as
// HttpDsmCopyRequestLine does. A failed user info copy, for example, returns before pstHostPort,
// pstPath and pstQuery are written.
uint32_t HttpDsmCopyUri(const HttpUri *pstInUri, HttpMemCp *pstMemCp, HttpUri *pstOutUri) {
    HTTP_TRACE();
    // Both checks come before the first write, so a refused URI leaves the destination as it was.
    // They log nothing themselves; HttpDsmCopyRequestLine logs the failure of its own call.
    if (pstInUri->enUriType < HTTP_URI_TYPE_ASTERISK || pstInUri->enUriType > HTTP_URI_TYPE_AUTHORITY)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // The scheme is checked for absolute URIs alone; the other URI types carry whatever value they
    // have over to the copy.
    if (pstInUri->enUriType == HTTP_URI_TYPE_ABSOLUTE && pstInUri->enScheme != HTTP_URI_SCHEME_HTTP &&
        pstInUri->enScheme != HTTP_URI_SCHEME_OTHER)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    pstOutUri->enUriType = pstInUri->enUriType;
    pstOutUri->enScheme = pstInUri->enScheme;

    // With a scheme other than HTTP_URI_SCHEME_OTHER the copy gets a null pstScheme, even if the
    // source has text there. With that scheme and no text, the copy succeeds with null as well.
    const HttpSmString *pstScheme =
        (pstInUri->enScheme == HTTP_URI_SCHEME_OTHER) ? pstInUri->pstScheme : nullptr;
    uint32_t ulRet = CloneUriPart(pstScheme, pstMemCp, &pstOutUri->pstScheme, pstInUri, pstOutUri);
    if (ulRet != 0) return ulRet;
    ulRet = CloneUriPart(pstInUri->pstUserInfo, pstMemCp, &pstOutUri->pstUserInfo, pstInUri,
                         pstOutUri);
    if (ulRet != 0) return ulRet;

    // Set to null first, so neither an absent host port nor a failed allocation leaves a stale
    // pointer behind.
    pstOutUri->pstHostPort = nullptr;
    if (pstInUri->pstHostPort != nullptr) {
        // The record has to start zeroed because it is linked before it is filled:
        // HttpDsmCopyHostPort may refuse the source's type without writing anything, and a later
        // clear still reads the host type from this record.
        auto *pstHostPort = AllocZero<HttpHostPort>(pstMemCp);
        if (pstHostPort == nullptr) {
            HTTP_LOG(2,
                     "[HTTP] malloc fail FUNC: %s ExtInfo: pstInUri = %p, pstMemCp = %p, pstOutUri "
                     "= %ppstInUri->enScheme = %d,",
                     static_cast<const void *>(pstInUri), static_cast<void *>(pstMemCp),
                     static_cast<void *>(pstOutUri), static_cast<int>(pstInUri->enScheme));
            return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
        }
        pstOutUri->pstHostPort = pstHostPort;  // linked first, so a clear finds what was copied
        ulRet = HttpDsmCopyHostPort(pstInUri->pstHostPort, pstMemCp, pstHostPort);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] HttpDsmCopyHostPort return fail FUNC: %s ExtInfo: pstInUri = %p, "
                     "pstMemCp = %p, pstOutUri = %ppstInUri->enScheme = %d,",
                     static_cast<const void *>(pstInUri), static_cast<void *>(pstMemCp),
                     static_cast<void *>(pstOutUri), static_cast<int>(pstInUri->enScheme));
            return ulRet;
        }
    }
    ulRet = CloneUriPart(pstInUri->pstPath, pstMemCp, &pstOutUri->pstPath, pstInUri, pstOutUri);
    if (ulRet != 0) return ulRet;
    ulRet = CloneUriPart(pstInUri->pstQuery, pstMemCp, &pstOutUri->pstQuery, pstInUri, pstOutUri);
    if (ulRet != 0) return ulRet;
    // Copied last, so a direct caller whose copy fails finds the old value here.
    pstOutUri->bIsNotAsterisk = pstInUri->bIsNotAsterisk;
    return 0;
}

// Releases what the URI points to but not the HttpUri itself, which may lie inside a larger
// record, as it does in the request line.
void HttpDsmClearUri(HttpMemCp *pstMemCp, HttpUri *pstUri) {
    HTTP_TRACE();
    ClearStr(pstMemCp, &pstUri->pstScheme);
    ClearStr(pstMemCp, &pstUri->pstUserInfo);
    if (pstUri->pstHostPort != nullptr) {
        // The contents go first: a registered name is reached through the host port record and
        // would be lost if the record were released before it.
        HttpDsmClearHostPort(pstMemCp, pstUri->pstHostPort);
        zor::dsm::Release(pstMemCp, pstUri->pstHostPort);
    }
    ClearStr(pstMemCp, &pstUri->pstPath);
    ClearStr(pstMemCp, &pstUri->pstQuery);
    // After this nothing in the URI points at the memory just released, and the record can take a
    // new copy.
    HTTP_DSM_ZERO_RECORD(pstUri);
}

uint32_t HttpDsmCopyHostPort(const HttpHostPort *pstInHostPort, HttpMemCp *pstMemCp,
                             HttpHostPort *pstOutHostPort) {
    HTTP_TRACE();
    // Host types 1 to 5 are accepted. A type of 0, as in a zeroed record, and a type of 6 are both
    // refused before the destination is written.
    if (pstInHostPort->enHostType == 0 || pstInHostPort->enHostType > 5) {
        HTTP_LOG(2,
                 "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstInHostPort = %p, pstMemCp = %p, "
                 "pstOutHostPort = %ppstInHostPort->enHostType = %d,",
                 static_cast<const void *>(pstInHostPort), static_cast<void *>(pstMemCp),
                 static_cast<void *>(pstOutHostPort), static_cast<int>(pstInHostPort->enHostType));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // For the address types this is the entire copy, as the address bytes lie inside the record
    // and nothing needs allocating.
    HTTP_MEMCPY_S(pstOutHostPort, sizeof(*pstOutHostPort), pstInHostPort, sizeof(*pstInHostPort));
    if (pstInHostPort->enHostType != HTTP_HOST_TYPE_REG_NAME) return 0;
    // The bulk copy brought over the source's own string pointer. It is nulled before the string
    // copy, which may fail, so that a clear of the destination cannot free the source's name.
    pstOutHostPort->uHostContent.pstrRegName = nullptr;
    return CopyTextLogged(
        __func__,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInHostPort = %p, pstMemCp = %p, pstOutHostPort = "
        "%ppstInHostPort->enHostType = %d,",
        "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInHostPort = %p, pstMemCp = "
        "%p, pstOutHostPort = %ppstInHostPort->enHostType = %d,",
        pstInHostPort->uHostContent.pstrRegName, pstMemCp,
        &pstOutHostPort->uHostContent.pstrRegName, static_cast<const void *>(pstInHostPort),
        static_cast<void *>(pstMemCp), static_cast<void *>(pstOutHostPort),
        static_cast<int>(pstInHostPort->enHostType));
}

// The host type decides how the content bytes are read. For an address they are not a pointer, and
// freeing them as one would corrupt memory, so the type must still match the content when this
// runs. The record itself stays allocated; HttpDsmClearUri releases it.
void HttpDsmClearHostPort(HttpMemCp *pstMemCp, HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    if (pstHostPort->enHostType == HTTP_HOST_TYPE_REG_NAME)
        ClearStr(pstMemCp, &pstHostPort->uHostContent.pstrRegName);
    HTTP_DSM_ZERO_RECORD(pstHostPort);
}

uint32_t HttpDsmCopyEndPointAddr(const HttpEndPointAddr *pstInEndPointAddr, HttpMemCp *pstMemCp,
                                 HttpEndPointAddr *pstOutEndPointAddr) {
    HTTP_TRACE();
    pstOutEndPointAddr->iPort = pstInEndPointAddr->iPort;
    pstOutEndPointAddr->ulIpAddrNum = pstInEndPointAddr->ulIpAddrNum;
    pstOutEndPointAddr->pstIpAddrList = nullptr;
    const uint32_t ulNum = pstInEndPointAddr->ulIpAddrNum;
    // A count and array that disagree come out as an empty list: a count of 3 with a null array
    // gives 0 and null, and so does a count of 0 with an array present.
    if (ulNum == 0 || pstInEndPointAddr->pstIpAddrList == nullptr) {
        pstOutEndPointAddr->ulIpAddrNum = 0;
        return 0;
    }
    // The byte size is kept in 32 bits, so the product is checked. If HttpIpAddr took 20 bytes, a
    // count of 214748365 would need 4294967300 bytes, which wraps to 4, and the loop below would
    // write far past the array.
    uint32_t ulBytes = 0;
    if (!zor::CheckedMul<uint32_t>(ulNum, sizeof(HttpIpAddr), &ulBytes))
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    // The second argument is a size in bytes, not a number of addresses.
    auto *pstList = AllocZero<HttpIpAddr>(pstMemCp, ulBytes);
    if (pstList == nullptr) {
        HTTP_LOG(2,
                 "[HTTP] malloc fail FUNC: %s ExtInfo: pstInEndPointAddr = %p, pstMemCp = %p, "
                 "pstOutEndPointAddr = %p",
                 static_cast<const void *>(pstInEndPointAddr), static_cast<void *>(pstMemCp),
                 static_cast<void *>(pstOutEndPointAddr));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // Each address is copied as plain bytes, so a pointer added to HttpIpAddr would end up shared
    // between source and copy.
    for (uint32_t i = 0; i < ulNum; ++i)
        HTTP_MEMCPY_S(&pstList[i], sizeof(HttpIpAddr), &pstInEndPointAddr->pstIpAddrList[i],
                      sizeof(HttpIpAddr));
    // Linked after the loop, so the destination does not show a list that is still being filled.
    pstOutEndPointAddr->pstIpAddrList = pstList;
    return 0;
}

// Copies the type by value and the text, if there is one, into a new string record. The type is
// written first and stays set when the text copy fails.
uint32_t HttpDsmCopyValue(const HttpValue *pstInValue, HttpMemCp *pstMemCp,
                          HttpValue *pstOutValue) {
    HTTP_TRACE();
    pstOutValue->enValueType = pstInValue->enValueType;
    return CopyTextLogged(
        __func__,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInValue = %p, pstMemCp = %p, pstOutValue = %p",
        "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInValue = %p, pstMemCp = "
        "%p, pstOutValue = %p",
        pstInValue->pstrValue, pstMemCp, &pstOutValue->pstrValue,
        static_cast<const void *>(pstInValue), static_cast<void *>(pstMemCp),
        static_cast<void *>(pstOutValue));
}

// Frees the text and resets the type but leaves the HttpValue allocated, since it may lie inside
// another record, as in HttpNameValue.
void HttpDsmClearValue(HttpMemCp *pstMemCp, HttpValue *pstValue) {
    HTTP_TRACE();
    HttpApiSmFreeString(pstMemCp, &pstValue->pstrValue);
    pstValue->enValueType = 0;
}

uint32_t HttpDsmCopyNameValue(const HttpNameValue *pstInNameValue, HttpMemCp *pstMemCp,
                              HttpNameValue *pstOutNameValue) {
    HTTP_TRACE();
    // The source is tested because its name is read through this pointer further down. The
    // destination is not tested, so the caller has to supply one.
    if (pstInNameValue == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstInNameValue = %p",
                 static_cast<const void *>(pstInNameValue));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    uint32_t ulRet = CopyTextLogged(
        __func__,
        "[HTTP] malloc fail FUNC: %s ExtInfo: pstInNameValue = %p, pstMemCp = %p, "
        "pstOutNameValue = %p",
        "[HTTP] HttpApiSmCopyString return fail FUNC: %s ExtInfo: pstInNameValue = %p, pstMemCp "
        "= %p, pstOutNameValue = %p",
        pstInNameValue->pstrName, pstMemCp, &pstOutNameValue->pstrName,
        static_cast<const void *>(pstInNameValue), static_cast<void *>(pstMemCp),
        static_cast<void *>(pstOutNameValue));
    if (ulRet != 0) return ulRet;
    // If this fails, the name copied above remains in the destination until HttpDsmClearNameValue
    // releases it.
    return LogIfFailed(
        HttpDsmCopyValue(&pstInNameValue->stValue, pstMemCp, &pstOutNameValue->stValue), __func__,
        "[HTTP] HttpDsmCopyValue return fail FUNC: %s ExtInfo: pstInNameValue = %p, pstMemCp = %p, "
        "pstOutNameValue = %p",
        pstInNameValue, pstMemCp, pstOutNameValue);
}

void HttpDsmClearNameValue(HttpMemCp *pstMemCp, HttpNameValue *pstNameValue) {
    HTTP_TRACE();
    if (pstNameValue == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid Param FUNC: %s ExtInfo: pstNameValue = %p",
                 static_cast<void *>(pstNameValue));
        return;
    }
    ClearStr(pstMemCp, &pstNameValue->pstrName);
    // The value's text is released directly and not through HttpDsmClearValue; the type is reset
    // with the rest of the record. If HttpValue gains another owned pointer, it has to be released
    // here as well as there.
    ClearStr(pstMemCp, &pstNameValue->stValue.pstrValue);
    HTTP_DSM_ZERO_RECORD(pstNameValue);
}

}  // extern "C"
