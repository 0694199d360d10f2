// Registry-driven deep copies: for every header type, a value built by the test is copied by the
// registry's operation into a memory that allocates block by block; the copy must mirror the
// source block for block (equal bytes, every pointer to a block of its own), use every block it
// allocated, and its clear must give every block back and zero the record. The same values,
// one header of every type, then make a message whose clone is swept for allocation failures.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest-spi.h>

#include "dsm/dsm_fixture.h"

namespace zortest::dsm {
namespace {

HttpMemCp *SysMem() { return &g_httpSmpSspInfo.stSysMemCp; }

// Zero-filled blocks owned by the test; it knows where each one starts and how long it is.
class Src {
public:
    // The trailing parentheses zero the bytes. Growing m_blocks moves only the owning pointers, so
    // the address returned, which is also the key in m_sizes, stays valid for as long as the Src
    // lives. A uint8_t array from new is aligned well enough to hold the plain records placed in
    // it.
    void *Block(size_t n) {
        m_blocks.emplace_back(new uint8_t[n]());
        m_sizes[m_blocks.back().get()] = n;
        return m_blocks.back().get();
    }
    template <typename T>
    T *New() {
        // No constructor runs here, so T must be a plain record for which all-zero bytes are a
        // usable start.
        return static_cast<T *>(Block(sizeof(T)));
    }
    // The record and its bytes are two separate blocks, and the text has no terminating zero:
    // "ftp" gives ulLength 3 and a block of exactly 3 bytes.
    HttpSmString *S(const char *pcText) {
        auto *pstStr = New<HttpSmString>();
        pstStr->ulLength = static_cast<uint32_t>(std::strlen(pcText));
        pstStr->pucData = static_cast<uint8_t *>(Block(pstStr->ulLength));
        std::memcpy(pstStr->pucData, pcText, pstStr->ulLength);
        return pstStr;
    }
    template <typename T>
    T **Arr(std::initializer_list<T *> items) {
        // Only the pointers are stored; the items are blocks made earlier. The matching count
        // field is left to the caller and must equal the number of items.
        auto **pp = static_cast<T **>(Block(items.size() * sizeof(T *)));
        size_t i = 0;
        for (T *p : items) pp[i++] = p;
        return pp;
    }
    // enValueType stays 0 here, unlike in SetNv.
    HttpValue *V(const char *pcText) {
        auto *p = New<HttpValue>();
        p->pstrValue = S(pcText);
        return p;
    }
    // Fills a pair in place, for records that embed one. NvP wraps it for arrays that hold
    // pointers to pairs. The non-zero value type makes a copy that forgets the type visible.
    void SetNv(HttpNameValue *p, const char *pcName, const char *pcValue) {
        p->pstrName = S(pcName);
        p->stValue.enValueType = HTTP_VALUE_TYPE_QUOTED_STRING;
        p->stValue.pstrValue = S(pcValue);
    }
    HttpNameValue *NvP(const char *pcName, const char *pcValue) {
        auto *p = New<HttpNameValue>();
        SetNv(p, pcName, pcValue);
        return p;
    }
    // Keys are block starts only. A pointer into the middle of a block is not found here, and
    // Mirror would treat it as plain bytes.
    const std::map<const void *, size_t> &Sizes() const { return m_sizes; }

private:
    // Owns the blocks, so the Src must outlive each record built from it and each Mirror that
    // refers to it.
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    std::map<const void *, size_t> m_sizes;
};

using Builder = void *(*)(Src &);

// Builders assign field by field into zeroed blocks: a record written whole from a temporary
// would carry the temporary's padding bytes, which no copy is asked to reproduce.
template <typename T>
T *Root(Src &s) {
    // Same as New, but marks the record that a builder returns. Its block size is later compared
    // with the size held in the registry, so T has to be the record type the registry copies for
    // that header.
    return s.New<T>();
}

// The values differ from one another, so two fields swapped by a copy are noticed. Besides the
// date headers, the Warning case uses this as a nested record.
void *Dates(Src &s) {
    auto *p = Root<HttpDate>(s);
    p->usYear = 2024;
    p->ucMonth = 2;
    p->ucDay = 29;
    p->ucHour = 23;
    p->ucMinute = 59;
    p->ucSecond = 58;
    p->ucWeekDay = 4;
    return p;
}
// Writes into a record supplied by the caller, so it serves both as the Host header itself and as
// the host part inside a URI.
HttpHostPort *RegName(Src &s, HttpHostPort *p, int32_t iPort) {
    p->enHostType = HTTP_HOST_TYPE_REG_NAME;
    p->uHostContent.pstrRegName = s.S("example.org");
    p->ulScopeId = 0xFFFFFFFFu;
    p->iPort = iPort;
    return p;
}
// The scheme has to be OTHER: for another scheme the copy leaves out the scheme text, and the
// mirror walk would then report a source pointer with no block behind it in the copy.
void *Uri(Src &s) {
    auto *p = Root<HttpUri>(s);
    p->enUriType = HTTP_URI_TYPE_ABSOLUTE;
    p->enScheme = HTTP_URI_SCHEME_OTHER;
    p->pstScheme = s.S("ftp");
    p->pstUserInfo = s.S("u:p");
    p->pstHostPort = RegName(s, s.New<HttpHostPort>(), 8080);
    p->pstPath = s.S("/a");
    p->pstQuery = s.S("q=1");
    p->bIsNotAsterisk = 1;
    return p;
}
// Takes the record from the caller because Content-Type has it as the header itself, while
// Accept-Patch holds pointers to such records.
HttpMediaType *Media(Src &s, HttpMediaType *p) {
    p->pstrMediaType = s.S("text");
    p->pstrSubMediaType = s.S("html");
    p->ulNoOfParameter = 1;
    p->ppstParameter = s.Arr({s.NvP("charset", "utf-8")});
    return p;
}
// Shared by the Accept and TE cases, whose items both point to such a record.
HttpAcceptParam *Aparam(Src &s) {
    auto *p = s.New<HttpAcceptParam>();
    p->pstQvalue = s.S("0.5");
    p->ulNoOfAcceptExt = 1;
    p->ppstAcceptExt = s.Arr({s.NvP("ext", "1")});
    return p;
}
// Sets the type only. The caller fills the union member that belongs to it, since the copy has
// just the type to tell a pointer from an embedded record.
HttpDigestResponse *Resp(Src &s, uint32_t enType) {
    auto *p = s.New<HttpDigestResponse>();
    p->enDigestType = enType;
    return p;
}
HttpDigestChallenge *Chal(Src &s, uint32_t enType) {
    auto *p = s.New<HttpDigestChallenge>();
    p->enDigestType = enType;
    return p;
}
// The three responses cover three shapes of the union: a pointer to a text, an embedded algorithm
// record with a text of its own, and an embedded name and value pair.
void *Credentials(Src &s) {
    auto *p = Root<HttpAuthorization>(s);
    HttpDigestResponse *pstUser = Resp(s, HTTP_DIGEST_RESP_USERNAME);
    pstUser->u.pstUserName = s.S("alice");
    HttpDigestResponse *pstAlg = Resp(s, HTTP_DIGEST_RESP_ALGORITHM);
    pstAlg->u.stAlgorithm.enAlgorithmType = HTTP_DIGEST_ALGORITHM_EXTENSION;
    pstAlg->u.stAlgorithm.pstrExtAlgorithm = s.S("SHA-256");
    HttpDigestResponse *pstParam = Resp(s, HTTP_DIGEST_RESP_AUTH_PARAM);
    s.SetNv(&pstParam->u.stAuthParam, "x", "y");
    p->enAuthScheme = HTTP_AUTH_SCHEME_DIGEST;
    p->ulNoOfDigestResponse = 3;
    p->ppstDigestResponse = s.Arr({pstUser, pstAlg, pstParam});
    return p;
}
// The deepest value in the table: header, challenge array, digest challenge, its parameter array,
// the qop parameter, its value array and the qop value. The Basic challenge next to it has a realm
// and no array, so both branches are copied within one header.
void *Challenges(Src &s) {
    auto *p = Root<HttpAuthenticate>(s);
    auto *pstBasic = s.New<HttpChallenge>();
    pstBasic->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
    pstBasic->pstrBasicRealm = s.S("realm");
    HttpDigestChallenge *pstQop = Chal(s, HTTP_DIGEST_CHAL_QOP_OPTIONS);
    auto *pstQopVal = s.New<HttpQopValue>();
    pstQopVal->enQopValueType = HTTP_QOP_AUTH;
    pstQop->u.stQopOptions.ulNoOfQopValues = 1;
    pstQop->u.stQopOptions.ppstQopValue = s.Arr({pstQopVal});
    HttpDigestChallenge *pstNonce = Chal(s, HTTP_DIGEST_CHAL_NONCE);
    pstNonce->u.pstNonce = s.S("abc");
    auto *pstDigest = s.New<HttpChallenge>();
    pstDigest->enAuthScheme = HTTP_AUTH_SCHEME_DIGEST;
    pstDigest->ulNoOfDigestChallenge = 2;
    pstDigest->ppstDigestChallenge = s.Arr({pstQop, pstNonce});
    p->ulNoOfChallenge = 2;
    p->ppstChallenge = s.Arr({pstBasic, pstDigest});
    return p;
}
// The path attribute holds a value, while the secure one has just its type and a zero union, which
// the copy must carry over as it is.
void *SetCookies(Src &s) {
    auto *p = Root<HttpSetCookie>(s);
    auto *pstPath = s.New<HttpCookieAv>();
    pstPath->enCookieAv = HTTP_COOKIE_AV_PATH;
    pstPath->unCookieAv.stValue.pstrValue = s.S("/");
    auto *pstSecure = s.New<HttpCookieAv>();
    pstSecure->enCookieAv = HTTP_COOKIE_AV_SECURE;
    auto *pstCookie = s.New<HttpCookie>();
    s.SetNv(&pstCookie->stNameValue, "id", "7");
    pstCookie->ulNoOfCookieAv = 2;
    pstCookie->ppstCookieAv = s.Arr({pstPath, pstSecure});
    p->ulNoOfCookie = 1;
    p->ppstCookieList = s.Arr({pstCookie});
    return p;
}
// The weak flag comes from the caller, so strong tags (ETag, If-Range) and a weak one (the match
// headers) are both copied.
HttpEntityTag *Tag(Src &s, uint32_t bWeak, const char *pcText) {
    auto *p = s.New<HttpEntityTag>();
    p->bIsWeak = bWeak;
    p->pstrOpaqueTag = s.S(pcText);
    return p;
}
void *EntityTags(Src &s) {
    auto *p = Root<HttpIfMatchHdr>(s);
    p->ulNoOfEntityTag = 1;
    p->ppstEntityTag = s.Arr({Tag(s, 1, "v1")});
    return p;
}
// The member pointers name the count field and the array field of T, so one helper serves the
// headers that are a counted array. The count is taken from the list, so the two always agree: two
// encodings give a count of 2 and a block of two pointers.
template <typename T, typename Item>
void *List(Src &s, uint32_t T::*pCount, Item **T::*pItems, std::initializer_list<Item *> items) {
    auto *p = Root<T>(s);
    p->*pCount = static_cast<uint32_t>(items.size());
    p->*pItems = s.Arr(items);
    return p;
}

// One row is one parameter of RegistryCopy, and the clone test walks the same rows to fill its
// message.
struct TypeCase {
    uint32_t enHdrType;
    Builder pfnBuild;
};

// The lambdas capture nothing, so they convert to the plain function pointer in TypeCase; whatever
// they need comes through the Src argument. The number of rows must match the range from
// ACCEPT_CHARSET to ACCEPT_PATCH, or the static_assert after the table stops the build.
const TypeCase kTypeCases[] = {
    {HTTP_HDR_TYPE_ACCEPT_CHARSET,
     [](Src &s) -> void * {
         // One item has a q-value and no name, the other a name and no q-value, so each pointer is
         // copied once as set and once as null.
         auto *pstAll = s.New<HttpCharset>();
         pstAll->enCharsetType = HTTP_CHARSET_TYPE_ALL;
         pstAll->pstQvalue = s.S("0.1");
         auto *pstNamed = s.New<HttpCharset>();
         pstNamed->pstrCharset = s.S("utf-8");
         return List(s, &HttpAcceptCharset::ulNoOfCharset, &HttpAcceptCharset::ppstAcptChrsetLst,
                     {pstAll, pstNamed});
     }},
    {HTTP_HDR_TYPE_AGE,
     [](Src &s) -> void * {
         auto *p = Root<HttpAgeHdr>(s);
         p->ulAgeValue = 60;
         return p;
     }},
    {HTTP_HDR_TYPE_CACHE_CONTROL,
     [](Src &s) -> void * {
         // Three directives for three places where data can sit: a number, an embedded list of
         // names and a text.
         auto *pstMaxAge = s.New<HttpCacheDirective>();
         pstMaxAge->enCacheCtrlType = HTTP_CACHE_CTRL_MAX_AGE;
         pstMaxAge->ulDeltaSeconds = 30;
         auto *pstPrivate = s.New<HttpCacheDirective>();
         pstPrivate->enCacheCtrlType = HTTP_CACHE_CTRL_PRIVATE;
         pstPrivate->ulDeltaSeconds = 0xFFFFFFFFu;
         pstPrivate->stFieldNameList.ulNoOfFieldName = 1;
         pstPrivate->stFieldNameList.ppstFieldName = s.Arr({s.S("Set-Cookie")});
         auto *pstExt = s.New<HttpCacheDirective>();
         pstExt->enCacheCtrlType = HTTP_CACHE_CTRL_EXTENSION;
         pstExt->pstrExtension = s.S("x=1");
         pstExt->ulDeltaSeconds = 0xFFFFFFFFu;
         return List(s, &HttpCacheCtrlHdr::ulNoOfDirective, &HttpCacheCtrlHdr::ppstDirective,
                     {pstMaxAge, pstPrivate, pstExt});
     }},
    {HTTP_HDR_TYPE_CONNECTION,
     [](Src &s) -> void * {
         auto *pstClose = s.New<HttpConnectionVal>();
         pstClose->enConnectionValue = HTTP_CONNECTION_CLOSE;
         auto *pstExt = s.New<HttpConnectionVal>();
         pstExt->enConnectionValue = HTTP_CONNECTION_EXTENSION;
         pstExt->pstConnectionValue = s.S("x-tok");
         return List(s, &HttpConnectionHdr::ulNoOfConnection,
                     &HttpConnectionHdr::ppstConnectionList, {pstClose, pstExt});
     }},
    {HTTP_HDR_TYPE_CONTENT_ENCODING,
     [](Src &s) -> void * {
         return List(s, &HttpContentEncodingHdr::ulNoOfEncoding,
                     &HttpContentEncodingHdr::ppstrContentEncodingType, {s.S("gzip"), s.S("br")});
     }},
    {HTTP_HDR_TYPE_CONTENT_LENGTH,
     [](Src &s) -> void * {
         auto *p = Root<HttpContentLengthHdr>(s);
         p->ulContentLength = 1234;
         return p;
     }},
    {HTTP_HDR_TYPE_CONTENT_LOCATION, Uri},
    {HTTP_HDR_TYPE_CONTENT_RANGE,
     [](Src &s) -> void * {
         // The first position stays 0, so this describes bytes 0 to 99 of 1000.
         auto *p = Root<HttpContentRangeHdr>(s);
         p->ulLastBytePos = 99;
         p->ulInstanceLength = 1000;
         return p;
     }},
    {HTTP_HDR_TYPE_CONTENT_TYPE,
     [](Src &s) -> void * { return Media(s, Root<HttpMediaType>(s)); }},
    {HTTP_HDR_TYPE_COOKIE,
     [](Src &s) -> void * {
         auto *p = Root<HttpHdrCookie>(s);
         auto *pstValue = s.New<HttpCookieValue>();
         s.SetNv(&pstValue->stNameValue, "sid", "1");
         // The version is an embedded record whose value is a pointer, while the cookie values
         // hang off an array, so the copy has to follow both ways in.
         pstValue->pstPathValue = s.V("/");
         p->stCookieVersion.pstValue = s.V("1");
         p->ulNoOfCookieValue = 1;
         p->ppstCookieValue = s.Arr({pstValue});
         return p;
     }},
    {HTTP_HDR_TYPE_DATE, Dates},
    {HTTP_HDR_TYPE_ETAG,
     [](Src &s) -> void * {
         auto *p = Root<HttpEtagHdr>(s);
         p->pstEntityTag = Tag(s, 0, "abc");
         return p;
     }},
    {HTTP_HDR_TYPE_EXPECT,
     [](Src &s) -> void * {
         auto *pstContinue = s.New<HttpExpectation>();
         pstContinue->enExpectType = HTTP_EXPECT_100_CONTINUE;
         auto *pstExt = s.New<HttpExpectation>();
         pstExt->enExpectType = HTTP_EXPECT_EXTENSION;
         // The extension is a block of its own with an embedded pair and a parameter array,
         // reached only through this pointer; the 100-continue item leaves it null.
         pstExt->pstExpectExt = s.New<HttpExpectExt>();
         s.SetNv(&pstExt->pstExpectExt->stNameValue, "e", "1");
         pstExt->pstExpectExt->ulNoOfParameter = 1;
         pstExt->pstExpectExt->ppstParameter = s.Arr({s.NvP("p", "2")});
         return List(s, &HttpExpectHdr::ulNoOfExpect, &HttpExpectHdr::ppstExpect,
                     {pstContinue, pstExt});
     }},
    {HTTP_HDR_TYPE_EXPIRES, Dates},
    {HTTP_HDR_TYPE_HOST,
     [](Src &s) -> void * { return RegName(s, Root<HttpHostPort>(s), 80); }},
    {HTTP_HDR_TYPE_IF_MATCH, EntityTags},
    {HTTP_HDR_TYPE_IF_MODIFIED_SINCE, Dates},
    {HTTP_HDR_TYPE_IF_NONE_MATCH, EntityTags},
    {HTTP_HDR_TYPE_IF_RANGE,
     [](Src &s) -> void * {
         auto *p = Root<HttpIfRangeHdr>(s);
         // This flag says that the header holds a tag, so pstEntityTag is the member to fill.
         p->bIsEntityTag = 1;
         p->pstEntityTag = Tag(s, 0, "t");
         return p;
     }},
    {HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE, Dates},
    {HTTP_HDR_TYPE_LAST_MODIFIED, Dates},
    {HTTP_HDR_TYPE_LOCATION, Uri},
    {HTTP_HDR_TYPE_PRAGMA,
     [](Src &s) -> void * {
         auto *pstNoCache = s.New<HttpPragmaDirective>();
         pstNoCache->enPragmaType = HTTP_PRAGMA_NO_CACHE;
         auto *pstExt = s.New<HttpPragmaDirective>();
         // The pair is embedded in the directive, so copying the directive's bytes alone would
         // share both texts with the source.
         s.SetNv(&pstExt->stExtension, "x", "1");
         return List(s, &HttpPragmaHdr::ulNoOfDirective, &HttpPragmaHdr::ppstDirective,
                     {pstNoCache, pstExt});
     }},
    {HTTP_HDR_TYPE_RANGE,
     [](Src &s) -> void * {
         auto *pstSpec = s.New<HttpByteRangeSpec>();
         pstSpec->ulLastBytePos = 99;
         pstSpec->ulSuffixLength = 0xFFFFFFFFu;
         return List(s, &HttpRangeHdr::ulNoOfByteSet, &HttpRangeHdr::ppstByteRangeSet, {pstSpec});
     }},
    {HTTP_HDR_TYPE_SET_COOKIE, SetCookies},
    {HTTP_HDR_TYPE_TRANSFER_ENCODING,
     [](Src &s) -> void * {
         auto *pstExt = s.New<HttpTransCoding>();
         pstExt->enTransCodingType = HTTP_TRANS_CODING_EXTENSION;
         pstExt->pstrExtEncodingAttr = s.S("gzip");
         pstExt->ulNoOfParameter = 1;
         pstExt->ppstParameter = s.Arr({s.NvP("level", "9")});
         auto *pstChunked = s.New<HttpTransCoding>();
         pstChunked->enTransCodingType = HTTP_TRANS_CODING_CHUNKED;
         return List(s, &HttpTransferEncodingHdr::ulNoOfTransCoding,
                     &HttpTransferEncodingHdr::ppstTransCoding, {pstExt, pstChunked});
     }},
    {HTTP_HDR_TYPE_USER_AGENT,
     [](Src &s) -> void * {
         auto *pstProduct = s.New<HttpUserAgentVal>();
         pstProduct->enUserAgentValType = HTTP_USER_AGENT_PRODUCT;
         // The union holds a pointer to a product here and a pointer to a text in the comment
         // item; enUserAgentValType is what tells them apart.
         pstProduct->uUserAgentVal.pstProduct = s.New<HttpProduct>();
         pstProduct->uUserAgentVal.pstProduct->pstrProductName = s.S("agent");
         pstProduct->uUserAgentVal.pstProduct->pstrProductVersion = s.S("1.0");
         auto *pstComment = s.New<HttpUserAgentVal>();
         pstComment->enUserAgentValType = HTTP_USER_AGENT_COMMENT;
         pstComment->uUserAgentVal.pstComment = s.S("(test)");
         return List(s, &HttpUserAgentHdr::ulNoOfUserAgentVal, &HttpUserAgentHdr::ppstUserAgentVal,
                     {pstProduct, pstComment});
     }},
    {HTTP_HDR_TYPE_VARY,
     [](Src &s) -> void * {
         auto *p = Root<HttpVaryHdr>(s);
         // Vary embeds the name list in its record, whereas the Trailer case below uses the list
         // itself as the record.
         p->stFieldNameList.ulNoOfFieldName = 2;
         p->stFieldNameList.ppstFieldName = s.Arr({s.S("Accept"), s.S("Cookie")});
         return p;
     }},
    {HTTP_HDR_TYPE_WARNING,
     [](Src &s) -> void * {
         auto *pstValue = s.New<HttpWarningValue>();
         pstValue->enWarnCode = 110;
         // The agent is an embedded string, so only the length and the byte pointer are taken from
         // this helper record. The record's own block stays in Src unused, which does not upset
         // the walk, because Reached counts blocks of the copy.
         HttpSmString *pstAgent = s.S("proxy");
         pstValue->stWarnAgent.ulLength = pstAgent->ulLength;
         pstValue->stWarnAgent.pucData = pstAgent->pucData;
         pstValue->pstrWarnText = s.S("Response is stale");
         pstValue->pstWarnDate = static_cast<HttpDate *>(Dates(s));
         return List(s, &HttpWarningHdr::ulNoOfWarningValue, &HttpWarningHdr::ppstWarningValue,
                     {pstValue});
     }},
    {HTTP_HDR_TYPE_SET_COOKIE2, SetCookies},
    {HTTP_HDR_TYPE_ACCEPT,
     [](Src &s) -> void * {
         auto *pstRange = s.New<HttpMediaRange>();
         pstRange->bAllSubMediaType = 1;
         pstRange->pstrMediaType = s.S("text");
         pstRange->ulNoOfParameter = 1;
         pstRange->ppstParameter = s.Arr({s.NvP("level", "1")});
         pstRange->pstAcptParam = Aparam(s);
         return List(s, &HttpAccept::ulNoOfAcceptVal, &HttpAccept::ppstAcceptVal, {pstRange});
     }},
    {HTTP_HDR_TYPE_UPGRADE,
     [](Src &s) -> void * {
         auto *pstVal = s.New<HttpUpgradeVal>();
         // The product has a name and no version, unlike in the User-Agent case, so the null
         // version is covered too.
         pstVal->pstProduct = s.New<HttpProduct>();
         pstVal->pstProduct->pstrProductName = s.S("websocket");
         return List(s, &HttpUpgradeHdr::ulNoOfUpgradeVal, &HttpUpgradeHdr::ppstUpgradeVal, {pstVal});
     }},
    {HTTP_HDR_TYPE_SOAPACTION,
     [](Src &s) -> void * {
         auto *p = Root<HttpSOAPActionHdr>(s);
         p->pstrSOAPAction = s.S("urn:a");
         return p;
     }},
    {HTTP_HDR_TYPE_AUTHORIZATION, Credentials},
    {HTTP_HDR_TYPE_PROXY_AUTHORIZATION,
     [](Src &s) -> void * {
         // The Basic form: a single text and no digest array, complementing the Digest form used
         // for Authorization.
         auto *p = Root<HttpAuthorization>(s);
         p->enAuthScheme = HTTP_AUTH_SCHEME_BASIC;
         p->pstBase64UserPass = s.S("dTpw");
         return p;
     }},
    {HTTP_HDR_TYPE_WWW_AUTHENTICATE, Challenges},
    {HTTP_HDR_TYPE_PROXY_AUTHENTICATE, Challenges},
    {HTTP_HDR_TYPE_TE,
     [](Src &s) -> void * {
         // The trailers item has neither token, parameters nor accept parameters; the second item
         // has all three.
         auto *pstTrailers = s.New<HttpTCoding>();
         pstTrailers->enTCodingType = HTTP_TCODING_TRAILERS;
         auto *pstExt = s.New<HttpTCoding>();
         pstExt->pstrTransferExtTkn = s.S("deflate");
         pstExt->ulNoOfParameter = 1;
         pstExt->ppstParameter = s.Arr({s.NvP("a", "b")});
         pstExt->pstAcptParam = Aparam(s);
         return List(s, &HttpTEHdr::ulNoOfTCodings, &HttpTEHdr::ppstTCoding, {pstTrailers, pstExt});
     }},
    {HTTP_HDR_TYPE_TRAILER,
     [](Src &s) -> void * {
         return List(s, &HttpFieldNameList::ulNoOfFieldName, &HttpFieldNameList::ppstFieldName,
                     {s.S("Expires")});
     }},
    {HTTP_HDR_TYPE_ACCEPT_PATCH,
     [](Src &s) -> void * {
         return List(s, &HttpAcceptPatch::ulNoOfAcceptPatchMedia, &HttpAcceptPatch::ppstMediaType,
                     {Media(s, s.New<HttpMediaType>())});
     }},
};

// Every value type has a case, in type order.
static_assert(sizeof(kTypeCases) / sizeof(kTypeCases[0]) ==
              HTTP_HDR_TYPE_ACCEPT_PATCH - HTTP_HDR_TYPE_ACCEPT_CHARSET + 1);

// Walks a source block and its copy together: bytes that are not a pointer to a source block
// are equal; a pointer to a source block is, in the copy, a pointer to a block the copy made,
// of the same size, compared the same way.
class Mirror {
public:
    // Keeps a reference to src but takes over the map of copied blocks, so only src has to outlive
    // the Mirror.
    Mirror(const Src &src, std::map<const void *, size_t> made) : m_src(src), m_made(std::move(made)) {}

    // Knows nothing about the record types. It looks at each pointer-sized word and treats it as a
    // pointer if its value is the start of a source block. This relies on pointers sitting at
    // multiples of their own size within a block. A null pointer is no source block, so it is
    // compared as bytes and must be null in the copy as well.
    void Compare(const uint8_t *pucSrc, const uint8_t *pucDst, size_t n, const std::string &at) {
        size_t off = 0;
        for (; off + sizeof(void *) <= n; off += sizeof(void *)) {
            const void *pvSrc = nullptr;
            const void *pvDst = nullptr;
            // Copied out byte-wise because the blocks are plain byte arrays, and a text may hold
            // any bits where a pointer is looked for.
            std::memcpy(&pvSrc, pucSrc + off, sizeof(void *));
            std::memcpy(&pvDst, pucDst + off, sizeof(void *));
            auto itSrc = m_src.Sizes().find(pvSrc);
            if (itSrc == m_src.Sizes().end()) {
                EXPECT_EQ(std::memcmp(pucSrc + off, pucDst + off, CompareLen(pucSrc + off)), 0)
                    << at << "+" << off;
                continue;
            }
            const std::string next = at + "+" + std::to_string(off);
            auto itDst = m_made.find(pvDst);
            // The source's own address is not among the copy's blocks, so a shared pointer ends up
            // here, as does a null where the source has a block. There is nothing to walk into, so
            // the loop goes on with the next word.
            if (itDst == m_made.end()) {
                ADD_FAILURE() << next << ": does not point to a block of the copy";
                continue;
            }
            EXPECT_EQ(itDst->second, itSrc->second) << next << ": block sizes differ";
            // Entering a block once keeps Reached equal to the number of distinct blocks and ends
            // the walk if pointers ever led back to a block already visited.
            if (!m_seen.insert(pvDst).second) continue;
            // The smaller size limits the walk, so a size mismatch, already reported above, does
            // not lead to reading past the shorter block.
            Compare(static_cast<const uint8_t *>(pvSrc), static_cast<const uint8_t *>(pvDst),
                    std::min(itSrc->second, itDst->second), next);
        }
        // Bytes after the last full word, mostly the ends of texts. With 8-byte words, "websocket"
        // is compared as one word and then a single byte here; "ftp" is compared here entirely.
        if (off < n) {
            EXPECT_EQ(std::memcmp(pucSrc + off, pucDst + off, n - off), 0) << at;
        }
    }
    // Blocks of the copy that can be reached from its record. If this is lower than Made, the copy
    // allocated something that nothing in the record points to.
    size_t Reached() const { return m_seen.size(); }

    // On 64-bit hosts a u32 field before a pointer is followed by 4 padding bytes, which a copy
    // may write from a temporary; the second half of a word is compared only where the source
    // holds something there (a field). On 32-bit hosts every byte is compared.
    static size_t CompareLen(const uint8_t *pucWord) {
        if (sizeof(void *) == 4) return 4;
        static const uint8_t aucZero[4] = {};
        // For a string record on a 64-bit host, a ulLength of 3 followed by zero padding gives 4,
        // so only the length is compared. A field in the second half is compared only when the
        // source value is non-zero, so builders should give non-zero values to the fields they
        // want checked.
        return std::memcmp(pucWord + 4, aucZero, 4) == 0 ? 4 : 8;
    }
    size_t Made() const { return m_made.size(); }

private:
    const Src &m_src;
    std::map<const void *, size_t> m_made;
    std::set<const void *> m_seen;
};

// Yields the blocks that are live now and were not in the snapshot, with their sizes. A block that
// the copy allocated and freed again does not appear.
std::map<const void *, size_t> BlocksSince(const std::set<void *> &before) {
    std::map<const void *, size_t> made;
    for (const auto &kv : FakeHost::Get().Live())
        if (before.count(kv.first) == 0) made[kv.first] = kv.second.size;
    return made;
}

// A snapshot of the addresses, to be taken right before the copy under test; the caller also uses
// its size as the live count to return to.
std::set<void *> LiveBlocks() {
    std::set<void *> blocks;
    for (const auto &kv : FakeHost::Get().Live()) blocks.insert(kv.first);
    return blocks;
}

// The walk itself: a copy that keeps a source pointer, or differs in a byte, is caught.
TEST(RegistryMirror, CatchesSharedPointersAndDifferentBytes) {
    Src src;
    HttpHostPort *pstHost = RegName(src, src.New<HttpHostPort>(), 80);
    // A plain struct copy, so its reg-name pointer still leads to the source's block.
    HttpHostPort stShallow = *pstHost;
    // The empty map says that the copy made no blocks, so following the shared pointer has to
    // fail. The other fields are equal and add no failure, and the macro expects exactly one.
    Mirror shallow(src, {});
    EXPECT_NONFATAL_FAILURE(shallow.Compare(reinterpret_cast<const uint8_t *>(pstHost),
                                            reinterpret_cast<const uint8_t *>(&stShallow),
                                            sizeof(HttpHostPort), "host"),
                            "does not point to a block of the copy");
    HttpDate stDate{}, stOther{};
    // Non-zero in the source, so CompareLen cannot leave out the part of the word that holds it.
    stDate.ucSecond = 1;
    stOther.ucSecond = 2;
    Mirror bytes(src, {});
    EXPECT_NONFATAL_FAILURE(bytes.Compare(reinterpret_cast<const uint8_t *>(&stDate),
                                          reinterpret_cast<const uint8_t *>(&stOther),
                                          sizeof(HttpDate), "date"),
                            "date");
}

class RegistryCopy : public DsmTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(RegistryCopy, DeepCopyAndClearThroughTheRegistry) {
    const uint32_t t = GetParam().enHdrType;
    SKIP_UNLESS_COPYABLE(t);
    // The same registry entry supplies the record size and tells whether the type has a clear.
    const HttpDsmHdrInfo &stInfo = g_httpDsmInfo.astHdrInfo[t];
    Src src;
    void *pvSrc = GetParam().pfnBuild(src);
    // Fatal, because ulHdrSize sets the length of dst and of the walk; with a wrong size the
    // comparison would read past the source block.
    ASSERT_EQ(src.Sizes().at(pvSrc), stInfo.ulHdrSize) << "registry size of the record";
    std::vector<uint8_t> dst(stInfo.ulHdrSize, 0);
    // Taken after the source is built and directly before the copy, so the difference afterwards
    // belongs to the copy alone.
    const std::set<void *> before = LiveBlocks();
    ASSERT_EQ(HttpApiDsmCopyHdr(SysMem(), t, pvSrc, dst.data()), 0u);

    Mirror mirror(src, BlocksSince(before));
    mirror.Compare(static_cast<const uint8_t *>(pvSrc), dst.data(), stInfo.ulHdrSize, "record");
    // For SOAPAction the walk reaches two blocks, the string record and its five bytes, and the
    // copy must have made exactly those two.
    EXPECT_EQ(mirror.Reached(), mirror.Made()) << "the copy made blocks it does not use";
    // Without a clear function nothing would ever free a block, so such a type may hold only plain
    // values, like the number in Age.
    if (stInfo.pfHttpClearHdr == nullptr) {
        EXPECT_EQ(mirror.Made(), 0u) << "a type without a clear holds nothing to free";
    }

    // Called for types without a clear function as well, where it must still return 0; only the
    // check for a zeroed record is left out for them.
    EXPECT_EQ(HttpApiDsmClearHdr(t, SysMem(), dst.data()), 0u);
    EXPECT_EQ(FakeHost::Get().LiveCount(), before.size()) << "the clear left blocks allocated";
    if (stInfo.pfHttpClearHdr != nullptr) {
        // A zeroed record keeps no pointer to the blocks just freed.
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0; }))
            << "the clear left the record non-zero";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, RegistryCopy, ::testing::ValuesIn(kTypeCases),
                         [](const ::testing::TestParamInfo<TypeCase> &info) {
                             // Test names must be unique within the suite and made of letters,
                             // digits or underscores; the type number gives that as long as no
                             // type has two rows.
                             return "Type" + std::to_string(info.param.enHdrType);
                         });

TEST_F(DsmTest, CloneOfAMessageWithEveryHeaderTypeSurvivesEveryAllocationFailure) {
    while (g_httpDsmInfo.ulInitCount > 0) HttpDsmDeInit();
    // The loop above has brought the init count down to zero, so this call sets the library up
    // anew with the sizes given here and not those of an earlier init.
    ASSERT_EQ(HttpDsmInit(256, 256), 0u);
    Src src;
    MsgRef msg(NewMsg());
    ASSERT_NE(msg.get(), nullptr);
    uint32_t ulTypes = 0;
    for (const TypeCase &c : kTypeCases) {
        // Types whose copy is not available are left out one by one, while the rest still go into
        // the message.
        if (!CanCopy(c.enHdrType)) continue;
        // The message gets its own copy of the built value, so its header is allocated by the
        // library and independent of the blocks in src.
        ASSERT_EQ(HttpApiDsmCopyHdrToMsg(c.enHdrType, msg.get(), c.pfnBuild(src)), 0u) << c.enHdrType;
        ++ulTypes;
    }
    // Extension headers have no row in the table, so one is added by hand.
    HttpExtHdr stExt{Text("X-Ext"), Text("1")};
    ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_EXTENSION, msg.get(), &stExt), 0u);
    // With no value type in the message the sweep would have only the extension header to clone.
    if (ulTypes == 0) GTEST_SKIP() << "no value copies linked";

    HttpMsg *pstClone = nullptr;
    // pstClone is captured by reference, so the second lambda sees what the clone call left in it:
    // either null or a message that has to be released.
    AllocFailureSweep([&] { return HttpApiDsmCloneMsgWithoutBody(msg.get(), &pstClone); },
                      [&] {
                          if (pstClone != nullptr) HttpApiDsmReleaseMsgRef(&pstClone);
                      });
    // A further clone of the same message after the sweep, so the comparisons below also show that
    // the failed attempts left msg usable.
    MsgRef clone;
    ASSERT_EQ(HttpApiDsmCloneMsg(msg.get(), clone.out()), 0u);
    // The same headers, and the extension headers' bit besides.
    HttpHdrBit stExpect = msg->stHeader.stHdrBit;
    // The bit is set in a local copy, so msg itself is untouched. The clone is expected to carry
    // this bit even if the source message does not.
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_EXTENSION, &stExpect, 1);
    EXPECT_EQ(std::memcmp(&clone->stHeader.stHdrBit, &stExpect, sizeof(HttpHdrBit)), 0);
    // Compares presence only, in both directions: a type that was left out above must be missing
    // from the clone too. The contents of each value are covered by RegistryCopy.
    for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t)
        EXPECT_EQ(HttpDsmGetHdrFromMsg(t, clone.get()) != nullptr,
                  HttpDsmGetHdrFromMsg(t, msg.get()) != nullptr)
            << t;
}

}  // namespace
}  // namespace zortest::dsm
