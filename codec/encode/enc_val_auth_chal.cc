// Value writers of WWW-Authenticate and Proxy-Authenticate: the challenge list, the scheme
// dispatch, Digest challenges and the getters that give each digest-challenge kind its name
// and value.
#include <iterator>

#include "enc_val_auth.h"
#include "enc_value_common.h"
#include "diag.h"

// Turns the challenge records of WWW-Authenticate and Proxy-Authenticate into header text. Both
// header writers share EncodeChallengeList, which passes each record to HttpEncodeChallenge; that
// picks the Basic writer or HttpEncodeChallengeDigest by scheme. A Digest item is handled in two
// phases: a getter, found in a table indexed by the item's kind, describes the name and value
// without touching the message, and then name, "=" and value are appended. The value description,
// name id and value word id carry the result from one phase to the next, and they must be reset
// before a getter runs, because each getter sets only the parts it needs. The first non-zero code
// ends the work and goes up through all levels, with earlier output left in place.
HTTP_SOURCE_FILE(72, HTTP_LOGMOD_CODEC)

namespace {

// A getter receives no message pointer, so it can only describe an item, not write it. It returns
// 0 or an error code, and fills only the outputs that apply to its kind.
typedef uint32_t (*HttpEncGetDgstChalValueFunc)(HttpEncodeState *pstEncodeState,
                                                const HttpDigestChallenge *pstDigestChallenge,
                                                HttpDigestChalValueDesc *pstValueDesc,
                                                uint32_t *pulNameId, uint32_t *pulValueTknId);

// Lookup goes by position alone; enDigestType is there so that ChalRowsInOrder can compare each
// row with its index.
struct HttpEncGetDgstChalValueRow {
    uint32_t enDigestType;
    HttpEncGetDgstChalValueFunc pfnGet;
};

// A quoted row: the name token and the string, which must be present.
uint32_t QuotedValue(HttpEncodeState *pstEncodeState, uint32_t ulNameId,
                     const HttpSmString *pstValue, const char *pcFmt,
                     HttpDigestChalValueDesc *pstValueDesc, uint32_t *pulNameId,
                     const HttpEncodeSite &stSite) {
    // Only a NULL pointer is refused. An empty string passes and is later written as "". The site
    // comes from the calling getter, so the log and the error code refer to that getter and not to
    // this helper.
    if (pstValue == nullptr) {
        HttpEncodeLogAt(stSite, pcFmt, static_cast<const void *>(pstValue));
        return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
    }
    *pulNameId = ulNameId;
    // pstValue borrows the string of the challenge record; nothing is copied, so the record must
    // stay in place until the value is written.
    pstValueDesc->bQuoted = 1;
    pstValueDesc->pstValue = pstValue;
    return 0;
}

// Serves the rows whose kinds have no getter of their own: NONE, the auth-param and BUTT. An
// auth-param lands here only if HttpEncodeGetValueViaDigestType is called directly, since
// HttpEncodeDigestChallenge handles that kind before the lookup.
uint32_t HttpEncodeGetValueViaDigestTypeDefault(HttpEncodeState *pstEncodeState,
                                                const HttpDigestChallenge *pstDigestChallenge,
                                                HttpDigestChalValueDesc * /*pstValueDesc*/,
                                                uint32_t * /*pulNameId*/,
                                                uint32_t * /*pulValueTknId*/) {
    HTTP_TRACE();
    HTTP_LOG(2, "[HTTP] Invalid enDigestType of digest-challenge . FUNC: %s ExtInfo:enDigestType =%lu",
             static_cast<unsigned long>(pstDigestChallenge->enDigestType));
    return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_CHAL);
}

// The pattern for the quoted kinds: realm, domain, nonce and opaque differ only in the name token,
// the member of u they read and the log text. The value word id is not touched and so keeps the
// NONE set by HttpEncodeGetValueViaDigestType.
uint32_t HttpEncodeGetValueViaDigestTypeRealm(HttpEncodeState *pstEncodeState,
                                              const HttpDigestChallenge *pstDigestChallenge,
                                              HttpDigestChalValueDesc *pstValueDesc,
                                              uint32_t *pulNameId, uint32_t * /*pulValueTknId*/) {
    HTTP_TRACE();
    return QuotedValue(pstEncodeState, HTTP_ENC_AUTH_TKN_REALM, pstDigestChallenge->u.pstRealm,
                       "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestChallenge->u.pstRealm = %p",
                       pstValueDesc, pulNameId, HTTP_ENC_SITE());
}

// The domain is stored as one string and goes out as one quoted value; it is not split or checked
// here.
uint32_t HttpEncodeGetValueViaDigestTypeDomain(HttpEncodeState *pstEncodeState,
                                               const HttpDigestChallenge *pstDigestChallenge,
                                               HttpDigestChalValueDesc *pstValueDesc,
                                               uint32_t *pulNameId, uint32_t * /*pulValueTknId*/) {
    HTTP_TRACE();
    return QuotedValue(
        pstEncodeState, HTTP_ENC_AUTH_TKN_DOMAIN, pstDigestChallenge->u.pstrDomainURI,
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestChallenge->u.pstrDomainURI = %p",
        pstValueDesc, pulNameId, HTTP_ENC_SITE());
}

uint32_t HttpEncodeGetValueViaDigestTypeNonce(HttpEncodeState *pstEncodeState,
                                              const HttpDigestChallenge *pstDigestChallenge,
                                              HttpDigestChalValueDesc *pstValueDesc,
                                              uint32_t *pulNameId, uint32_t * /*pulValueTknId*/) {
    HTTP_TRACE();
    return QuotedValue(pstEncodeState, HTTP_ENC_AUTH_TKN_NONCE, pstDigestChallenge->u.pstNonce,
                       "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestChallenge->u.pstNonce = %p",
                       pstValueDesc, pulNameId, HTTP_ENC_SITE());
}

uint32_t HttpEncodeGetValueViaDigestTypeOpaque(HttpEncodeState *pstEncodeState,
                                               const HttpDigestChallenge *pstDigestChallenge,
                                               HttpDigestChalValueDesc *pstValueDesc,
                                               uint32_t *pulNameId, uint32_t * /*pulValueTknId*/) {
    HTTP_TRACE();
    return QuotedValue(pstEncodeState, HTTP_ENC_AUTH_TKN_OPAQUE, pstDigestChallenge->u.pstOpaque,
                       "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestChallenge->u.pstOpaque = %p",
                       pstValueDesc, pulNameId, HTTP_ENC_SITE());
}

// Stale has a word for its value, not a string. The description stays empty, which sends the value
// writer to its token branch, and the word goes out without quotes. Any non-zero ulStale counts as
// true: 0 gives stale=false, 1 and 2 both give stale=true.
uint32_t HttpEncodeGetValueViaDigestTypeStale(HttpEncodeState * /*pstEncodeState*/,
                                              const HttpDigestChallenge *pstDigestChallenge,
                                              HttpDigestChalValueDesc * /*pstValueDesc*/,
                                              uint32_t *pulNameId, uint32_t *pulValueTknId) {
    HTTP_TRACE();
    *pulNameId = HTTP_ENC_AUTH_TKN_STALE;
    *pulValueTknId =
        (pstDigestChallenge->u.ulStale != 0) ? HTTP_ENC_AUTH_TKN_TRUE : HTTP_ENC_AUTH_TKN_FALSE;
    return 0;
}

// The one kind whose value may be either a token word or a string; HttpEncodeGetAlgorithmValue
// decides which. The name id is set only after that succeeds.
uint32_t HttpEncodeGetValueViaDigestTypeAlgorithm(HttpEncodeState *pstEncodeState,
                                                  const HttpDigestChallenge *pstDigestChallenge,
                                                  HttpDigestChalValueDesc *pstValueDesc,
                                                  uint32_t *pulNameId, uint32_t *pulValueTknId) {
    HTTP_TRACE();
    const uint32_t ulRet =
        HttpEncodeGetAlgorithmValue(pstEncodeState, pstDigestChallenge, pstValueDesc, pulValueTknId);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Get algorithm value of digest-challenge failed. FUNC: %s ExtInfo:enDigestType "
                 "=%lu, type:%ld",
                 static_cast<unsigned long>(pstDigestChallenge->enDigestType),
                 static_cast<long>(pstDigestChallenge->u.stAlgorithm.enAlgorithmType));
        return ulRet;
    }
    *pulNameId = HTTP_ENC_AUTH_TKN_ALGORITHM;
    return 0;
}

// Gives the name alone. The value writer recognises this kind by enDigestType before it looks at
// the description or the word id, so leaving both empty is correct here.
uint32_t HttpEncodeGetValueViaDigestTypeQopOptions(HttpEncodeState * /*pstEncodeState*/,
                                                   const HttpDigestChallenge * /*pstDigestChallenge*/,
                                                   HttpDigestChalValueDesc * /*pstValueDesc*/,
                                                   uint32_t *pulNameId,
                                                   uint32_t * /*pulValueTknId*/) {
    HTTP_TRACE();
    *pulNameId = HTTP_ENC_AUTH_TKN_QOP;  // the list itself is written from the item
    return 0;
}

// Indexed by the item's enDigestType; the auth-param (8) is written before the table is read.
constexpr HttpEncGetDgstChalValueRow g_httpEncodeGetValueViaDigestTypeCllbkFuncSt[] = {
    {HTTP_DIGEST_CHAL_NONE, HttpEncodeGetValueViaDigestTypeDefault},
    {HTTP_DIGEST_CHAL_REALM, HttpEncodeGetValueViaDigestTypeRealm},
    {HTTP_DIGEST_CHAL_DOMAIN, HttpEncodeGetValueViaDigestTypeDomain},
    {HTTP_DIGEST_CHAL_NONCE, HttpEncodeGetValueViaDigestTypeNonce},
    {HTTP_DIGEST_CHAL_OPAQUE, HttpEncodeGetValueViaDigestTypeOpaque},
    {HTTP_DIGEST_CHAL_STALE, HttpEncodeGetValueViaDigestTypeStale},
    {HTTP_DIGEST_CHAL_ALGORITHM, HttpEncodeGetValueViaDigestTypeAlgorithm},
    {HTTP_DIGEST_CHAL_QOP_OPTIONS, HttpEncodeGetValueViaDigestTypeQopOptions},
    {HTTP_DIGEST_CHAL_AUTH_PARAM, HttpEncodeGetValueViaDigestTypeDefault},
    {HTTP_DIGEST_CHAL_BUTT, HttpEncodeGetValueViaDigestTypeDefault},
};

// Holds when row i carries kind i and the rows run from 0 up to and including BUTT. BUTT therefore
// equals 9 for the ten rows above; a new kind placed before it needs its own row at the same
// position.
constexpr bool ChalRowsInOrder() {
    for (uint32_t i = 0; i < std::size(g_httpEncodeGetValueViaDigestTypeCllbkFuncSt); ++i) {
        if (g_httpEncodeGetValueViaDigestTypeCllbkFuncSt[i].enDigestType != i) return false;
    }
    return std::size(g_httpEncodeGetValueViaDigestTypeCllbkFuncSt) == HTTP_DIGEST_CHAL_BUTT + 1;
}
// Without this check, a swapped or missing row would still compile, and an item would be written
// under another kind's name or read the wrong member of u.
static_assert(ChalRowsInOrder(), "row n holds the getter of kind n");

// "," between digest-challenge items: no blank.
uint32_t AddDigestChallengeSep(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    // Handed to HttpEncodeItemList as its separator callback. Challenges are separated by
    // HttpEncodeAddSeparatorLWS instead, so the two levels of the header look different: a bare
    // comma inside a challenge, a comma and a blank between challenges.
    HTTP_TRACE();
    return HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ',',
                            "[HTTP] Add ',' failed before digest-challenge. FUNC: %s ExtInfo: ret=0x%X");
}

// The log texts of one challenge header.
struct ChallengeHdrTexts {
    // Each text is a format string used with the arguments named beside it, in that order, so a
    // changed placeholder needs the matching change in EncodeChallengeList. The leading %s for
    // FUNC is not among the arguments passed there.
    const char *pcRefuse;     // count (%u) and array (%p)
    const char *pcFirstFail;  // Ret (%X)
    const char *pcLaterFail;  // index (%u), Ret (%X)
    const char *pcSepFail;    // Ret (%X)
};

// The challenges of either header, joined by ", ".
uint32_t EncodeChallengeList(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpAuthenticate *pstAuthenticate,
                             const ChallengeHdrTexts &stTexts, const HttpEncodeSite &stSite) {
    // A NULL record is treated as an empty list: count 0 and a NULL array. It then meets the same
    // refusal as a record without challenges, and the log can print both values without reading
    // through NULL.
    const uint32_t ulCount = (pstAuthenticate != nullptr) ? pstAuthenticate->ulNoOfChallenge : 0u;
    HttpChallenge *const *ppstItems =
        (pstAuthenticate != nullptr) ? pstAuthenticate->ppstChallenge : nullptr;
    // Refused before the first append, so the field value stays empty instead of half written.
    if (ulCount == 0 || ppstItems == nullptr) {
        HttpEncodeLogAt(stSite, stTexts.pcRefuse, ulCount, static_cast<const void *>(ppstItems));
        return HttpEncodeErrAt(pstEncodeState, stSite, HTTP_ENC_KIND_INVALID);
    }
    // Two challenges, Basic with realm a and Digest with nonce n, come out as Basic realm="a",
    // Digest nonce="n". The separator is written at the start of each later round, so none follows
    // the last challenge.
    for (uint32_t i = 0; i < ulCount; ++i) {
        uint32_t ulRet = 0;
        if (i != 0) {
            ulRet = HttpEncodeAddSeparatorLWS(pstEncodeState, pstAbnfMsg);
            if (ulRet != 0) {
                HttpEncodeLogAt(stSite, stTexts.pcSepFail, ulRet);
                return ulRet;
            }
        }
        // Entries are passed on unchecked; HttpEncodeChallenge refuses a NULL one.
        ulRet = HttpEncodeChallenge(pstEncodeState, pstAbnfMsg, ppstItems[i]);
        if (ulRet != 0) {
            // The two texts take different arguments: the first has no index, the later one
            // expects the index before the code. Using one for the other would mismatch the
            // format.
            if (i == 0)
                HttpEncodeLogAt(stSite, stTexts.pcFirstFail, ulRet);
            else
                HttpEncodeLogAt(stSite, stTexts.pcLaterFail, i, ulRet);
            return ulRet;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// Fills either the word id or the description, never both, and relies on the caller having cleared
// the two. A leftover pstValue would win over the MD5 word, because the value writer looks at the
// string first.
uint32_t HttpEncodeGetAlgorithmValue(HttpEncodeState *pstEncodeState,
                                     const HttpDigestChallenge *pstDigestChallenge,
                                     HttpDigestChalValueDesc *pstValueDesc,
                                     uint32_t *pulValueTknId) {
    HTTP_TRACE();
    const HttpDigestAlgorithm &stAlg = pstDigestChallenge->u.stAlgorithm;
    switch (stAlg.enAlgorithmType) {
        case HTTP_DIGEST_ALGORITHM_MD5:
            *pulValueTknId = HTTP_ENC_AUTH_TKN_MD5;
            return 0;
        case HTTP_DIGEST_ALGORITHM_MD5_SESS:
            *pulValueTknId = HTTP_ENC_AUTH_TKN_MD5_SESS;
            return 0;
        case HTTP_DIGEST_ALGORITHM_EXTENSION:
            // An extension without its text has nothing to write after "=".
            if (stAlg.pstrExtAlgorithm == nullptr)
                return HTTP_ENC_REFUSE(pstEncodeState,
                                       "[HTTP] Invalid parameter FUNC: %s ExtInfo: "
                                       "pstDigestChallenge->u.stAlgorithm.pstrExtAlgorithm = %p",
                                       stAlg.pstrExtAlgorithm);
            // The extension's text goes out bare, like the words MD5 and MD5-sess: the text X
            // gives algorithm=X. If it is empty, HttpEncodeDigestChalValue still puts quotes
            // around it.
            pstValueDesc->bQuoted = 0;
            pstValueDesc->pstValue = stAlg.pstrExtAlgorithm;
            return 0;
        default:
            // An algorithm type outside the known ones is reported as a bad digest challenge; the
            // outputs stay as they were.
            HTTP_LOG(2,
                     "[HTTP] Invalid algorithm type of digest-challenge . FUNC: %s "
                     "ExtInfo:enDigestType =%lu, type:%ld",
                     static_cast<unsigned long>(pstDigestChallenge->enDigestType),
                     static_cast<long>(stAlg.enAlgorithmType));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_CHAL);
    }
}

// The outputs are cleared first because the getters leave alone what does not concern them. A
// value left over from an earlier item could otherwise pick the wrong branch in the value writer.
// None of the four pointers it reads or fills may be NULL.
uint32_t HttpEncodeGetValueViaDigestType(HttpEncodeState *pstEncodeState,
                                         const HttpDigestChallenge *pstDigestChallenge,
                                         HttpDigestChalValueDesc *pstValueDesc,
                                         uint32_t *pulNameId, uint32_t *pulValueTknId) {
    HTTP_TRACE();
    *pstValueDesc = HttpDigestChalValueDesc{};
    *pulNameId = HTTP_ENC_AUTH_TKN_NONE;
    *pulValueTknId = HTTP_ENC_AUTH_TKN_NONE;
    const uint32_t enType = pstDigestChallenge->enDigestType;
    // Keeps the index inside the table: 10 and above are rejected here without a log. Kinds 0, 8
    // and 9 are valid indexes and get their error, with a log, from the default getter.
    if (enType >= std::size(g_httpEncodeGetValueViaDigestTypeCllbkFuncSt))
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_CHAL);
    return g_httpEncodeGetValueViaDigestTypeCllbkFuncSt[enType].pfnGet(
        pstEncodeState, pstDigestChallenge, pstValueDesc, pulNameId, pulValueTknId);
}

// Each getter that returns 0 leaves exactly one source for the value, and the branches test for
// them in turn: the qop kind, a set string, a word id. The qop test stands first because that kind
// has neither string nor word. A new getter has to supply one of these, or the item would end at
// its "=" while 0 is returned.
uint32_t HttpCheckEncodeQopOptionsDigestChalAndStale(HttpEncodeState *pstEncodeState,
                                                     ZorAbnfMsg *pstAbnfMsg,
                                                     const HttpDigestChallenge *pstDigestChallenge,
                                                     const HttpDigestChalValueDesc *pstValueDesc,
                                                     uint32_t ulValueTknId) {
    HTTP_TRACE();
    uint32_t ulRet = 0;
    if (pstDigestChallenge->enDigestType == HTTP_DIGEST_CHAL_QOP_OPTIONS) {
        ulRet = HttpEncodeQopValueList(pstEncodeState, pstAbnfMsg,
                                       &pstDigestChallenge->u.stQopOptions);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] HttpEncodeQopValueList failed when encoding qop-options. FUNC: %s ExtInfo:Ret=0x%X",
                     ulRet);
    } else if (pstValueDesc->pstValue != nullptr) {
        ulRet = HttpEncodeDigestChalValue(pstEncodeState, pstAbnfMsg, pstValueDesc);
        if (ulRet != 0)
            HTTP_LOG(2,
                     "[HTTP] HttpEncodeDigestChalValue failed when encoding Digest Challenge. FUNC: %s "
                     "ExtInfo:Ret=0x%X",
                     ulRet);
    } else if (ulValueTknId != HTTP_ENC_AUTH_TKN_NONE) {
        // This branch serves the algorithm words MD5 and MD5-sess as well as true and false,
        // although the log text names only stale.
        ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH, ulValueTknId);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] HttpEncodeAddTknStr failed when encoding stale. FUNC: %s ExtInfo:Ret=0x%X",
                     ulRet);
    }
    return ulRet;
}

uint32_t HttpEncodeDigestChallenge(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpDigestChallenge *pstDigestChallenge) {
    HTTP_TRACE();
    // The item list may hold NULL entries; they are refused here, before enDigestType is read.
    if (pstDigestChallenge == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstDigestChallenge = %p",
                               pstDigestChallenge);
    const uint32_t enType = pstDigestChallenge->enDigestType;
    // An auth-param carries its own name, so it has no token id and must branch off before the
    // table lookup, where its row holds the default getter.
    if (enType == HTTP_DIGEST_CHAL_AUTH_PARAM) {
        // A set but empty value goes between quotes: a bare name= is never written.
        HttpNameValue stParam = pstDigestChallenge->u.stAuthParam;
        // The change is made to the local copy, so the caller's const record keeps its value type.
        // Only the name-value structure is copied; the strings it points to are shared. A NULL
        // value pointer is left as it is and goes to HttpEncodeNameValue unchanged.
        if (stParam.stValue.pstrValue != nullptr && stParam.stValue.pstrValue->ulLength == 0)
            stParam.stValue.enValueType = HTTP_VALUE_TYPE_QUOTED_STRING;
        const uint32_t ulRet = HttpEncodeNameValue(pstEncodeState, pstAbnfMsg, &stParam);
        if (ulRet != 0)
            HTTP_LOG(2, "[HTTP] Encode auth-param of digest-challenge failed. FUNC: %s ExtInfo: Ret=0x%X",
                     ulRet);
        return ulRet;
    }
    // BUTT itself passes this test and is refused by its table row, so that case is logged while
    // larger numbers return without a log.
    if (enType > HTTP_DIGEST_CHAL_BUTT) return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_CHAL);
    HttpDigestChalValueDesc stValueDesc{};
    uint32_t ulNameId = HTTP_ENC_AUTH_TKN_NONE;
    uint32_t ulValueTknId = HTTP_ENC_AUTH_TKN_NONE;
    // The getter runs before the name is appended, so an unknown kind or a missing string adds
    // nothing for this item. A qop list is examined only later, once qop= has been written.
    uint32_t ulRet = HttpEncodeGetValueViaDigestType(pstEncodeState, pstDigestChallenge, &stValueDesc,
                                                     &ulNameId, &ulValueTknId);
    if (ulRet != 0) {
        // The algorithm type is read only for an algorithm item; for other kinds that member of u
        // does not describe the item, so 0 is logged.
        HTTP_LOG(2,
                 "[HTTP] Call HttpEncodeGetValueViaDigestType failed. FUNC: %s ExtInfo:enDigestType "
                 "=%lu, type:%ld",
                 static_cast<unsigned long>(enType),
                 static_cast<long>(enType == HTTP_DIGEST_CHAL_ALGORITHM
                                       ? pstDigestChallenge->u.stAlgorithm.enAlgorithmType
                                       : 0u));
        return ulRet;
    }
    // From here on the item is appended piece by piece: with the nonce n1, first nonce, then =,
    // then "n1".
    ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH, ulNameId);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] HttpEncodeAddTknStr failed when encoding digest-challenge. FUNC: %s "
                 "ExtInfo:Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '=',
                             "[HTTP] Add '=' of digetst-challenge failed. FUNC: %s ExtInfo: ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HttpCheckEncodeQopOptionsDigestChalAndStale(pstEncodeState, pstAbnfMsg, pstDigestChallenge,
                                                       &stValueDesc, ulValueTknId);
}

// pstChallenge must not be NULL, which HttpEncodeChallenge ensures. The item count and array are
// tested before the scheme word, so a challenge without items does not leave a lone "Digest"
// behind.
uint32_t HttpEncodeChallengeDigest(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const HttpChallenge *pstChallenge) {
    HTTP_TRACE();
    if (pstChallenge->ulNoOfDigestChallenge == 0 || pstChallenge->ppstDigestChallenge == nullptr) {
        return HTTP_ENC_FAIL(pstEncodeState, HTTP_ENC_KIND_BAD_DIGEST_CHAL,
                             "[HTTP] No item of digest-challenge FUNC: %s ExtInfo:Ret=0x%X");
    }
    uint32_t ulRet = HttpEncodeAddTknStr(pstEncodeState, pstAbnfMsg, HTTP_TKN_GRP_AUTH,
                                         HTTP_ENC_AUTH_TKN_DIGEST);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode Digest tkn failed when encoding challenge header. FUNC: %s ExtInfo:Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                             "[HTTP] Add SP failed. FUNC: %s ExtInfo: ret=0x%X");
    if (ulRet != 0) return ulRet;
    uint32_t ulAt = 0;
    // The list writer is given the item writer and the separator as callbacks. A realm r and a
    // nonce n come out as Digest realm="r",nonce="n".
    ulRet = HttpEncodeItemList(pstEncodeState, pstAbnfMsg, pstChallenge->ulNoOfDigestChallenge,
                               pstChallenge->ppstDigestChallenge, HttpEncodeDigestChallenge,
                               AddDigestChallengeSep, &ulAt);
    if (ulRet != 0) HTTP_LOG(2, "[HTTP] Encode digest-challenge failed. FUNC: %s ExtInfo:Ret=0x%X", ulRet);
    return ulRet;
}

// The NULL check here covers both scheme writers, which read the record without testing it again.
// A scheme number that is neither Basic nor Digest also takes the Digest path, and is then refused
// if the record has no digest items.
uint32_t HttpEncodeChallenge(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                             const HttpChallenge *pstChallenge) {
    HTTP_TRACE();
    if (pstChallenge == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstChallenge = %p",
                               pstChallenge);
    if (pstChallenge->enAuthScheme == HTTP_AUTH_SCHEME_BASIC)
        return HttpEncodeChallengeBasic(pstEncodeState, pstAbnfMsg, pstChallenge);
    return HttpEncodeChallengeDigest(pstEncodeState, pstAbnfMsg, pstChallenge);
}

// pvHdr has to point to an HttpAuthenticate: the cast below cannot verify that. NULL is accepted
// as input and refused by EncodeChallengeList.
uint32_t HttpEncodeHdrWWWAuthenticate(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                      const void *pvHdr) {
    HTTP_TRACE();
    static constexpr ChallengeHdrTexts kTexts = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: ulNoOfChallenge = %u, ppstChallenge = %p",
        "[HTTP] Encode challenge failed when encoding WWW-Authenticate header. FUNC: %s ExtInfo: "
        "Ret=0x%X",
        "[HTTP] Encode challenge failed when encoding WWW-Authenticate header. FUNC: %s "
        "ExtInfo:ulIlter:%u Ret=0x%X",
        "[HTTP] Add LWS failed when encoding WWW-Authenticate header. FUNC: %s ExtInfo: Ret=0x%X"};
    // HTTP_ENC_SITE() is taken here and not in the shared function, so that logs and error codes
    // tell the two headers apart.
    return EncodeChallengeList(pstEncodeState, pstAbnfMsg,
                               static_cast<const HttpAuthenticate *>(pvHdr), kTexts, HTTP_ENC_SITE());
}

// Takes the same record type and the same path as HttpEncodeHdrWWWAuthenticate; only the log texts
// and the site differ, so a change to the list format belongs in EncodeChallengeList and affects
// both headers.
uint32_t HttpEncodeHdrProxyAuthenticate(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const void *pvHdr) {
    HTTP_TRACE();
    static constexpr ChallengeHdrTexts kTexts = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstProxyAuthenticate->ulNoOfChallenge = %u, "
        "pstProxyAuthenticate->ppstChallenge = %p",
        "[HTTP] Encode challenge failed when encoding Proxy-Authenticateheader. FUNC: %s ExtInfo: "
        "Ret=0x%X",
        "[HTTP] Encode challenge failed when encoding Proxy-Authenticate header. FUNC: %s "
        "ExtInfo:ulIlter:%u Ret=0x%X",
        "[HTTP] Add LWS failed when encoding Proxy-Authenticate header. FUNC: %s ExtInfo: Ret=0x%X"};
    return EncodeChallengeList(pstEncodeState, pstAbnfMsg,
                               static_cast<const HttpAuthenticate *>(pvHdr), kTexts, HTTP_ENC_SITE());
}

}  // extern "C"
