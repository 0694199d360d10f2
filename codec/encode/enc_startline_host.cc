// Request-URI by its form, host-port, and IPv4 / IPv6 address text.
#include <iterator>

#include "enc_startline.h"
#include "diag.h"

// Writes the target of a request and the host text used inside it. The URI form number is used
// directly as an index into a table of writers, after a bounds check, and forms that a request
// line cannot carry lead to a refusal. Host text is chosen by host type: a checked name, dotted
// IPv4, or IPv6 in brackets, followed by an optional port. IPv6 is written as six full groups and
// then a tail, which is either two more groups or dotted IPv4.
HTTP_SOURCE_FILE(63, HTTP_LOGMOD_CODEC)

namespace {

using HttpEncodeUriFunc = uint32_t (*)(HttpEncodeState *, ZorAbnfMsg *, const HttpUri *);

// enUriType is not used when a writer is looked up. It is there so that UriRowsInOrder can prove
// at compile time that the row stands at the index of its form.
struct HttpEncodeReqUriRow {
    uint32_t enUriType;
    HttpEncodeUriFunc pfnEncode;
};

// Forms a request line cannot hold: none, the relative form (Content-Location only) and any
// other number.
uint32_t HttpUriTypeInvalid(HttpEncodeState *pstEncodeState, ZorAbnfMsg * /*pstAbnfMsg*/,
                            const HttpUri *pstUri) {
    HTTP_TRACE();
    HTTP_LOG(2, "[HTTP] Invalid URI type. FUNC: %s. ExtInfo: enUriType=%d.",
             static_cast<int>(pstUri->enUriType));
    return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_URI_TYPE);
}

// Has its own row and trace, but ends in the same refusal as an unknown form and adds nothing to
// the message.
uint32_t HttpUriTypeRelative(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpUri *pstUri) {
    HTTP_TRACE();
    return HttpUriTypeInvalid(pstEncodeState, pstAbnfMsg, pstUri);
}

// Writes the single "*" that stands for the whole target. The URI record has nothing further to
// give, so its parameter is left unnamed.
uint32_t HttpUriTypeAsterisk(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpUri * /*pstUri*/) {
    HTTP_TRACE();
    const uint32_t ulRet = HttpEncodeAddChr(pstAbnfMsg, '*');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add '*' failed when encoding request uri. FUNC: %s ExtInfo: ret=%lu",
                 static_cast<unsigned long>(ulRet));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    return 0;
}

// A form written by one URI writer; its failure is logged again here and passed on.
template <HttpEncodeUriFunc pfnWrite>
uint32_t WriteForm(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const HttpUri *pstUri,
                   const char *pcFailed, const char *pcFuncName) {
    const uint32_t ulRet = pfnWrite(pstEncodeState, pstAbnfMsg, pstUri);
    // Logs under the name handed in by the caller, so the entry shows which form failed instead of
    // naming this shared template. The result itself is not changed.
    if (ulRet != 0) HTTP_LOG_AS(2, pcFuncName, pcFailed, static_cast<unsigned long>(ulRet));
    return ulRet;
}

// Hands the whole URI, with its scheme, to HttpEncodeAbsURI. Like the two form writers below, it
// exists to give the table a function of the right type and to supply its own failure text and
// name.
uint32_t HttpUriTypeAbsolute(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpUri *pstUri) {
    HTTP_TRACE();
    return WriteForm<HttpEncodeAbsURI>(
        pstEncodeState, pstAbnfMsg, pstUri,
        "[HTTP] Encode absoluteURI failed when encoding request uri. FUNC: %s. ExtInfo: Ret=%lu", __func__);
}

// For the form that starts at the path: HttpEncodePathAbsolute writes the path and an optional
// query, with no scheme or host.
uint32_t HttpUriTypePathABS(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const HttpUri *pstUri) {
    HTTP_TRACE();
    return WriteForm<HttpEncodePathAbsolute>(
        pstEncodeState, pstAbnfMsg, pstUri,
        "[HTTP] Encode path-absolute failed when encoding request uri. FUNC: %s. ExtInfo: Ret=%lu",
        __func__);
}

// For a target that is only an authority, the form used with CONNECT.
uint32_t HttpUriTypeAuth(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                         const HttpUri *pstUri) {
    HTTP_TRACE();
    return WriteForm<HttpEncodeAuthority>(
        pstEncodeState, pstAbnfMsg, pstUri,
        "[HTTP] Encode authority failed when encoding request uri. FUNC: %s. ExtInfo: Ret=%lu", __func__);
}

// Row n must hold the writer of form n, because HttpEncodeRequestURI indexes the table with the
// form number. The first and last rows refuse their forms; numbers beyond the table are caught
// before the lookup.
constexpr HttpEncodeReqUriRow g_httpEncodeReqURICllbkFuncSt[] = {
    {0, HttpUriTypeInvalid},
    {HTTP_URI_TYPE_ASTERISK, HttpUriTypeAsterisk},
    {HTTP_URI_TYPE_ABSOLUTE, HttpUriTypeAbsolute},
    {HTTP_URI_TYPE_RELATIVE, HttpUriTypeRelative},
    {HTTP_URI_TYPE_ABS_PATH, HttpUriTypePathABS},
    {HTTP_URI_TYPE_AUTHORITY, HttpUriTypeAuth},
    {6, HttpUriTypeInvalid},
};

// Compares the stored number of a row with its position and fixes the table at seven rows. A row
// that is inserted, removed or moved without its number then stops the build instead of sending a
// URI to the wrong writer.
constexpr bool UriRowsInOrder() {
    for (uint32_t i = 0; i < std::size(g_httpEncodeReqURICllbkFuncSt); ++i) {
        if (g_httpEncodeReqURICllbkFuncSt[i].enUriType != i) return false;
    }
    return std::size(g_httpEncodeReqURICllbkFuncSt) == 7;
}
static_assert(UriRowsInOrder(), "row n writes the form n");

// Upper-case hexadecimal digit of a nibble.
constexpr uint8_t HexDigit(uint32_t ulNibble) {
    // 0x37 is 'A' minus 10, so 10 gives 'A' and 15 gives 'F'. The argument must be below 16.
    return static_cast<uint8_t>(ulNibble < 10 ? '0' + ulNibble : ulNibble + 0x37);
}

// Groups g0 .. g0 + n - 1 of the address (two bytes each) with ':' between them, and one ':' more
// after the last when bTrailing is set.
uint32_t FillIpv6Groups(const uint8_t *pucAddr, uint32_t ulFirst, uint32_t ulNum, bool bTrailing,
                        uint8_t *pucOut) {
    uint32_t ulAt = 0;
    // g counts groups and the address is in bytes, so group 6 starts at byte 12. The output takes
    // 4 characters a group plus the colons: six groups with the trailing one need 24 + 5 + 1 = 30,
    // two groups without it need 8 + 1 = 9. The size of pucOut is not checked, so the caller must
    // provide that much.
    for (uint32_t g = ulFirst; g < ulFirst + ulNum; ++g) {
        if (g != ulFirst) pucOut[ulAt++] = ':';
        HttpEncodeConvDec16ToHexStr4(pucAddr + 2 * g, pucOut + ulAt);
        ulAt += 4;
    }
    if (bTrailing) pucOut[ulAt++] = ':';
    return ulAt;
}

}  // namespace

extern "C" {

// Entry point for the target of a request line. After the null and range checks it makes one
// indirect call through the table, and the result of the chosen writer is returned unchanged.
uint32_t HttpEncodeRequestURI(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const HttpUri *pstUri) {
    HTTP_TRACE();
    if (pstUri == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstUri = %p",
                 static_cast<const void *>(pstUri));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // The bound is taken from the table itself. Form 7 or above would read past the last row, so
    // it goes straight to the refusal that rows 0 and 6 use.
    if (pstUri->enUriType >= std::size(g_httpEncodeReqURICllbkFuncSt)) {
        return HttpUriTypeInvalid(pstEncodeState, pstAbnfMsg, pstUri);
    }
    return g_httpEncodeReqURICllbkFuncSt[pstUri->enUriType].pfnEncode(pstEncodeState, pstAbnfMsg,
                                                                      pstUri);
}

// Writes the high nibble of a byte before the low one, so the bytes 0x0D 0xB8 become "0DB8".
// Leading zeros are kept and no NUL is added; pucOut needs room for exactly four characters.
void HttpEncodeConvDec16ToHexStr4(const uint8_t *pucTwo, uint8_t *pucOut) {
    HTTP_TRACE();
    pucOut[0] = HexDigit(pucTwo[0] >> 4);
    pucOut[1] = HexDigit(pucTwo[0] & 0x0Fu);
    pucOut[2] = HexDigit(pucTwo[1] >> 4);
    pucOut[3] = HexDigit(pucTwo[1] & 0x0Fu);
}

// Classifies an address by its first 12 bytes. The first ten must be zero; bytes 10 and 11 then
// decide, with FF FF for mapped, 00 00 for compatible and any other pair for plain. The last four
// bytes are not looked at, so the unspecified address and ::1 also count as compatible.
uint32_t HttpEncodeGetIpv6Type(const uint8_t *pucAddr) {
    HTTP_TRACE();
    for (uint32_t i = 0; i < 10; ++i) {
        if (pucAddr[i] != 0) return HTTP_IPV6_PLAIN;
    }
    if (pucAddr[11] == 0xFF) return (pucAddr[10] == 0xFF) ? HTTP_IPV6_V4_MAPPED : HTTP_IPV6_PLAIN;
    if (pucAddr[11] != 0) return HTTP_IPV6_PLAIN;
    return (pucAddr[10] == 0) ? HTTP_IPV6_V4_COMPAT : HTTP_IPV6_PLAIN;
}

uint32_t HttpEncodeIpv4(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                        const uint8_t *pucAddr) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        ulRet = HttpEncodeAddUlDigit(pstAbnfMsg, pucAddr[i]);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add IPV4 section failed. FUNC: %s ExtInfo: Ret=0x%X sec=%lu", ulRet,
                     static_cast<unsigned long>(i));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM32);
        }
        ulRet = HttpEncodeAddChr(pstAbnfMsg, '.');
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add '.' failed when encoding ipv4. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
        }
    }
    ulRet = HttpEncodeAddUlDigit(pstAbnfMsg, pucAddr[3]);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add last IPV4 section failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM32);
    }
    return 0;
}

// Adds the first six groups with their colons, then picks the tail. Failures on the way, those of
// the IPv4 writer included, are returned as one IPv6 error. The brackets are left to the caller.
uint32_t HttpEncodeIpv6(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                        const uint8_t *pucAddr, const HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    // Six groups with a ':' after each: 30 characters. Zero runs are never compressed.
    uint8_t aucText[30];
    uint32_t ulLen = FillIpv6Groups(pucAddr, 0, 6, true, aucText);
    uint32_t ulRet = HttpEncodeAddRun(pstAbnfMsg, aucText, ulLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode first 96-bit ipv6 address failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_IPV6);
    }
    const uint32_t ulKind = HttpEncodeGetIpv6Type(pucAddr);
    if (pstHostPort->enHostType == HTTP_HOST_TYPE_IPV6_V4 &&
        (ulKind == HTTP_IPV6_V4_MAPPED || ulKind == HTTP_IPV6_V4_COMPAT)) {
        ulRet = HttpEncodeIpv4(pstEncodeState, pstAbnfMsg, pucAddr + 12);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Encode ipv4 address in ipv6 address failed. FUNC: %s ExtInfo: Ret=0x%X",
                     ulRet);
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_IPV6);
        }
        return 0;
    }
    // Groups 6 and 7 cover the last four bytes. Their nine characters fit in the same 30-byte
    // array, whose earlier content is overwritten.
    ulLen = FillIpv6Groups(pucAddr, 6, 2, false, aucText);
    ulRet = HttpEncodeAddRun(pstAbnfMsg, aucText, ulLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode last 32-bit ipv6 address failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_IPV6);
    }
    return 0;
}

// Writes the host without its port. enHostType also says which member of uHostContent is valid:
// the name pointer for a reg-name, the address bytes for the IP types. It must therefore match
// what was stored.
uint32_t HttpEncodeHostPortEncodeBasedOnHostType(HttpEncodeState *pstEncodeState,
                                                 ZorAbnfMsg *pstAbnfMsg,
                                                 const HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    switch (pstHostPort->enHostType) {
        case HTTP_HOST_TYPE_REG_NAME: {
            const HttpSmString *pstName = pstHostPort->uHostContent.pstrRegName;
            // The empty host (a reg-name may be empty: "Host:" of a target without an authority,
            // "file:///p", "///p") is what the decoder gives as a reg-name without a name.
            if (pstName == nullptr || pstName->ulLength == 0) return 0;
            if (pstName->pucData == nullptr) {
                HTTP_LOG(2,
                         "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                         "pstHostPort->uHostContent.pstrRegName = %p",
                         static_cast<const void *>(pstName));
                return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
            }
            // reg-name bytes only: "a@evil/b" would move the authority or start the path.
            ulRet = HTTP_ENC_CHECK_GRAMMAR(pstEncodeState, pstName, HTTP_ENC_GRAM_HOST);
            if (ulRet != 0) return ulRet;
            ulRet = HttpEncodeAddRun(pstAbnfMsg, pstName->pucData, pstName->ulLength);
            return (ulRet != 0) ? HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR) : 0;
        }
        case HTTP_HOST_TYPE_IPV4:
            return HttpEncodeIpv4(pstEncodeState, pstAbnfMsg, pstHostPort->uHostContent.aucIpAddr);
        case HTTP_HOST_TYPE_IPV6:
        case HTTP_HOST_TYPE_IPV6_V4:
            // The brackets keep the colons of the address apart from the colon that introduces a
            // port.
            if (HttpEncodeAddChr(pstAbnfMsg, '[') != 0) {
                return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
            }
            ulRet = HttpEncodeIpv6(pstEncodeState, pstAbnfMsg, pstHostPort->uHostContent.aucIpAddr,
                                   pstHostPort);
            if (ulRet != 0) return ulRet;
            if (HttpEncodeAddChr(pstAbnfMsg, ']') != 0) {
                return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
            }
            return 0;
        default:
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
}

// Writes the host and, if one is set, ":" and the port. An empty reg-name counts as success, so
// with port 80 the result is ":80".
uint32_t HttpEncodeHostPort(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const HttpHostPort *pstHostPort) {
    HTTP_TRACE();
    if (pstHostPort == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstHostPort = %p",
                 static_cast<const void *>(pstHostPort));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    uint32_t ulRet = HttpEncodeHostPortEncodeBasedOnHostType(pstEncodeState, pstAbnfMsg, pstHostPort);
    if (ulRet != 0) {
        // A refused name is passed on as it is; every other failure of the host is one failure
        // of the host-port.
        if (pstHostPort->enHostType == HTTP_HOST_TYPE_REG_NAME &&
            HTTP_ERR_KIND(ulRet) == HTTP_ENC_KIND_INVALID) {
            return ulRet;
        }
        // What is left here, such as a failed address or an unknown host type, is logged with its
        // original code before that code is replaced by the general one below.
        HTTP_LOG(2, "[HTTP] Encode hostport failed. FUNC: %s ExtInfo: Ret=0x%X, pstHostPort->enHostType=%lu",
                 ulRet, static_cast<unsigned long>(pstHostPort->enHostType));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // -1 is the mark for no port, and the colon is then left out too. Port 0 is not special and is
    // written as ":0".
    if (pstHostPort->iPort == -1) return 0;
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ':');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add ':' failed when encoding hostport. FUNC: %s ExtInfo: Ret=0x%X, pstHostPort->iPort=%d",
                 ulRet, static_cast<int>(pstHostPort->iPort));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    // Only the low 16 bits of the stored number are a port.
    ulRet = HttpEncodeAddUsDigit(pstAbnfMsg, static_cast<uint16_t>(static_cast<uint32_t>(pstHostPort->iPort)));
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add port failed when encoding hostport. FUNC: %s ExtInfo: Ret=0x%X, pstHostPort->iPort=%d",
                 ulRet, static_cast<int>(pstHostPort->iPort));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM);
    }
    return 0;
}

}  // extern "C"
