// Cache keys: scheme "://" lower-cased host ":" port path ["?" query]. Two hosts never share
// an entry, nor http and https when the request names its scheme; an origin-form request takes
// its Host header and the scheme http. The key never comes from a text the application set.
#include <cstring>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "diag.h"

// Turns a request, or a URI seen in the context of a request, into one canonical byte string, and
// compares two such strings. Both entry points first settle a scheme and a host, then hand them
// with the URI to Build. Build runs Write twice over the same input: once with a KeyWriter that
// only counts, then with one that fills a buffer of exactly that size. Normalising happens while
// writing, so HttpCacheKeyEqual can compare plain bytes. No state is kept between calls, and the
// finished key lives in the memory context the caller passes in.
HTTP_SOURCE_FILE(25, HTTP_LOGMOD_CACHE)

namespace {

enum class Scheme { None, Http, Https };

// Counts first (pucOut NULL), then writes the same bytes.
struct KeyWriter {
    // While this is null, Put only adds to ullLen, so the counting pass and the writing pass share
    // one code path and cannot disagree about the length. Once set, it must have room for the
    // whole counted length, because Put checks no bound.
    uint8_t *pucOut = nullptr;
    // 64 bits wide so that adding several 32-bit string lengths cannot wrap before Build compares
    // the total with its limit.
    uint64_t ullLen = 0;
    void Put(const uint8_t *p, uint32_t n, bool bLower = false) {
        if (pucOut != nullptr) {
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t c = p[i];
                if (bLower && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
                pucOut[ullLen + i] = c;
            }
        }
        ullLen += n;
    }
    void Put(const char *pc) { Put(reinterpret_cast<const uint8_t *>(pc), static_cast<uint32_t>(std::strlen(pc))); }
    void Put(const HttpSmString *s, bool bLower = false) {
        // A missing string adds nothing and is no error; callers that need the part to be present
        // check it themselves, as PutHost does for a name.
        if (s != nullptr && s->pucData != nullptr) Put(s->pucData, s->ulLength, bLower);
    }
    void PutNum(uint32_t v, uint32_t ulBase = 10) {
        char buf[12];
        int n = 0;
        // Digits come out lowest first and are reversed below: 443 fills buf with "344" and is
        // written as "443". The loop body runs before the test, so 0 still gives one digit. The 12
        // bytes hold the ten decimal digits of the largest 32-bit value.
        do {
            buf[n++] = "0123456789abcdef"[v % ulBase];
            v /= ulBase;
        } while (v != 0);
        char rev[12];
        for (int i = 0; i < n; ++i) rev[i] = buf[n - 1 - i];
        Put(reinterpret_cast<const uint8_t *>(rev), static_cast<uint32_t>(n));
    }
};

// Compares without regard to ASCII case, but folds only s, so pc must be given in lower case. The
// length is compared first, which keeps "http" from matching the start of "https".
bool SchemeIs(const HttpSmString *s, const char *pc) {
    const size_t n = std::strlen(pc);
    if (s == nullptr || s->pucData == nullptr || s->ulLength != n) return false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = s->pucData[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
        if (c != static_cast<uint8_t>(pc[i])) return false;
    }
    return true;
}

// Https is recognised only by its text under HTTP_URI_SCHEME_OTHER. Any other scheme, such as
// "ftp", gives None, and both key makers refuse that.
Scheme SchemeOf(const HttpUri *pstUri) {
    if (pstUri->enScheme == HTTP_URI_SCHEME_HTTP) return Scheme::Http;
    if (pstUri->enScheme == HTTP_URI_SCHEME_OTHER) {
        if (SchemeIs(pstUri->pstScheme, "https")) return Scheme::Https;
        if (SchemeIs(pstUri->pstScheme, "http")) return Scheme::Http;
    }
    return Scheme::None;
}

// A separately attached URI takes precedence over the one inside the start line. Origin and
// HttpCacheMakeKey both go through here, so the host and the path of a key come from the same URI.
const HttpUri *ReqUri(const HttpMsg *pstReq) {
    if (pstReq == nullptr || pstReq->bRequest != 1) return nullptr;
    return pstReq->pstRequestURI != nullptr ? pstReq->pstRequestURI
                                            : &pstReq->unStartLine.stRequestLine.stRequestURI;
}

// The scheme and host a request names: from an absolute request-URI, else http and Host.
bool Origin(const HttpMsg *pstReq, Scheme *penScheme, const HttpHostPort **ppstHost) {
    const HttpUri *pstUri = ReqUri(pstReq);
    if (pstUri == nullptr) return false;
    if (pstUri->enUriType == HTTP_URI_TYPE_ABSOLUTE) {
        *penScheme = SchemeOf(pstUri);
        *ppstHost = pstUri->pstHostPort;
    } else if (pstUri->enUriType == HTTP_URI_TYPE_ABS_PATH) {
        *penScheme = Scheme::Http;
        *ppstHost = static_cast<const HttpHostPort *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_HOST, pstReq));
    } else {
        return false;
    }
    // An absolute URI without a host is refused here; the Host header is not tried in its place.
    return *penScheme != Scheme::None && *ppstHost != nullptr;
}

bool PutHost(KeyWriter &w, const HttpHostPort *h) {
    switch (h->enHostType) {
    case HTTP_HOST_TYPE_REG_NAME: {
        // An empty name is refused, otherwise requests lacking a host would all share one key.
        // Lower-casing makes "Example.COM" and "example.com" the same entry.
        const HttpSmString *pstName = h->uHostContent.pstrRegName;
        if (pstName == nullptr || pstName->ulLength == 0 || pstName->pucData == nullptr) return false;
        w.Put(pstName, true);
        return true;
    }
    case HTTP_HOST_TYPE_IPV4:
        for (int i = 0; i < 4; ++i) {
            if (i != 0) w.Put(".");
            w.PutNum(h->uHostContent.aucIpAddr[i]);
        }
        return true;
    case HTTP_HOST_TYPE_IPV6:
    case HTTP_HOST_TYPE_IPV6_V4:
        w.Put("[");
        // All eight groups are written in hex without leading zeros and without "::" shortening,
        // so an address has one spelling: ::1 becomes [0:0:0:0:0:0:0:1].
        for (int i = 0; i < 8; ++i) {
            if (i != 0) w.Put(":");
            w.PutNum(static_cast<uint32_t>(h->uHostContent.aucIpAddr[2 * i] << 8) |
                         h->uHostContent.aucIpAddr[2 * i + 1],
                     16);
        }
        // 0xFFFFFFFF stands for no scope. Any other scope id becomes part of the key, so the same
        // address under two scopes gives two entries.
        if (h->ulScopeId != 0xFFFFFFFFu) {
            w.Put("%");
            w.PutNum(h->ulScopeId);
        }
        w.Put("]");
        return true;
    default:
        return false;
    }
}

bool Write(KeyWriter &w, Scheme enScheme, const HttpHostPort *pstHost, const HttpUri *pstUri) {
    w.Put(enScheme == Scheme::Https ? "https://" : "http://");
    if (!PutHost(w, pstHost)) return false;
    w.Put(":");
    w.PutNum(pstHost->iPort >= 0 ? static_cast<uint32_t>(pstHost->iPort) : (enScheme == Scheme::Https ? 443u : 80u));
    const HttpSmString *pstPath = pstUri->pstPath;
    if (pstPath == nullptr || pstPath->ulLength == 0) {
        w.Put("/");
    } else {
        if (pstPath->pucData == nullptr || pstPath->pucData[0] != '/') return false;  // no relative paths
        w.Put(pstPath);
    }
    // Presence of the query decides, not its length: "/a?" keeps its question mark and differs
    // from "/a". Path and query keep their case.
    if (pstUri->pstQuery != nullptr) {
        w.Put("?");
        w.Put(pstUri->pstQuery);
    }
    return true;
}

uint32_t Build(Scheme enScheme, const HttpHostPort *pstHost, const HttpUri *pstUri, HttpMemCp *pstMemCp,
               HttpSmString **ppstKey) {
    KeyWriter stCount;
    // Everything that can be refused is refused in this counting pass, before any allocation. The
    // length limit also makes the narrowing to 32 bits below lossless.
    if (!Write(stCount, enScheme, pstHost, pstUri) || stCount.ullLen > 0x7FFFFFFFu)
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    const auto ulLen = static_cast<uint32_t>(stCount.ullLen);
    auto *pstKey = static_cast<HttpSmString *>(pstMemCp->pfnAlloc(pstMemCp, sizeof(HttpSmString)));
    // The key is two blocks from the same memory context, the string header and its bytes, without
    // a terminating zero. If the second allocation fails, the first is given back, so a failure
    // leaves nothing behind.
    auto *pucBytes = (pstKey != nullptr) ? static_cast<uint8_t *>(pstMemCp->pfnAlloc(pstMemCp, ulLen)) : nullptr;
    if (pucBytes == nullptr) {
        if (pstKey != nullptr) pstMemCp->pfnFree(pstKey);
        HTTP_LOG(1, "[HTTP] Alloc Failed FUNC: %s ExtInfo: size = %d, memcp = %p", static_cast<int>(ulLen),
                 static_cast<void *>(pstMemCp));
        return HTTP_ERR(HTTP_KIND_MALLOC_FAILED);
    }
    // The second pass repeats the first on unchanged input, so its result needs no check and it
    // fills exactly ulLen bytes.
    KeyWriter stOut;
    stOut.pucOut = pucBytes;
    (void)Write(stOut, enScheme, pstHost, pstUri);
    *pstKey = HttpSmString{ulLen, pucBytes};
    *ppstKey = pstKey;
    return 0;
}

}  // namespace

extern "C" {

uint32_t HttpCacheMakeKey(const HttpMsg *pstReq, HttpMemCp *pstMemCp, HttpSmString **ppstKey) {
    HTTP_TRACE();
    *ppstKey = nullptr;
    Scheme enScheme = Scheme::None;
    const HttpHostPort *pstHost = nullptr;
    // Origin copes with a null or non-request message by returning false, so pstReq needs no test
    // here; ppstKey has to be valid, as it is cleared first.
    if (pstMemCp == nullptr || !Origin(pstReq, &enScheme, &pstHost)) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return Build(enScheme, pstHost, ReqUri(pstReq), pstMemCp, ppstKey);
}

uint32_t HttpCacheMakeUriKey(const HttpUri *pstUri, const HttpMsg *pstBase, HttpMemCp *pstMemCp,
                             HttpSmString **ppstKey) {
    HTTP_TRACE();
    *ppstKey = nullptr;
    if (pstUri == nullptr || pstMemCp == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    Scheme enScheme = Scheme::None;
    const HttpHostPort *pstHost = nullptr;
    // An absolute URI stands on its own and pstBase is not read, so it may be null in this case.
    if (pstUri->enUriType == HTTP_URI_TYPE_ABSOLUTE) {
        enScheme = SchemeOf(pstUri);
        pstHost = pstUri->pstHostPort;
    } else if (pstUri->enUriType == HTTP_URI_TYPE_ABS_PATH ||
               (pstUri->enUriType == HTTP_URI_TYPE_RELATIVE && pstUri->pstHostPort == nullptr)) {
        // A path alone names a resource of the request's origin (Write refuses relative paths).
        if (!Origin(pstBase, &enScheme, &pstHost)) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Also catches the URI types that matched no branch above, such as a relative URI that carries
    // its own host: enScheme is then still None.
    if (enScheme == Scheme::None || pstHost == nullptr) return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    return Build(enScheme, pstHost, pstUri, pstMemCp, ppstKey);
}

uint32_t HttpCacheKeyEqual(const HttpSmString *pstA, const HttpSmString *pstB) {
    // Empty or missing keys equal nothing, not even themselves, so an unset key cannot match an
    // entry. Equal lengths are established before memcmp, which bounds its read on both sides.
    return (pstA != nullptr && pstB != nullptr && pstA->ulLength != 0 && pstA->ulLength == pstB->ulLength &&
            pstA->pucData != nullptr && pstB->pucData != nullptr &&
            std::memcmp(pstA->pucData, pstB->pucData, pstA->ulLength) == 0)
               ? 1 : 0;
}

}  // extern "C"
