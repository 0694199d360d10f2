// Request line and status line: method, version, status code and the standard reason phrases.
#include "enc_startline.h"

#include <iterator>

#include "diag.h"

// Writes the first line of a request or a status message, part by part in wire order, and stops at
// the first part that fails. Errors from the part writers are passed up as they are, while raw
// results of the basic add calls are turned into error codes here. Nothing here takes back bytes
// already added, so after a failure the message may hold the start of a line. The reason phrases
// come from a table that is expanded and checked at compile time and indexed by status code minus
// 100.
HTTP_SOURCE_FILE(70, HTTP_LOGMOD_CODEC)

namespace {

// One entry of the short source list. BuildReasonTable spreads these entries over the full table,
// whose other rows stay empty.
struct ReasonSeed {
    uint32_t ulCode;
    const char *pcText;
};

// To add a phrase, add an entry here; order does not matter. The code must lie in 100 to 599, must
// not be listed already and must have a non-empty phrase, or the build stops at the static_assert
// below or earlier, while the table is being built.
constexpr ReasonSeed kReasonSeeds[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {306, "Unused"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {422, "Unprocessable request"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

constexpr uint32_t kFirstStatus = 100;
// Derived from the table size, so the range tests and the number of rows cannot drift apart.
constexpr uint32_t kLastStatus = kFirstStatus + kHttpReasonPhraseNum - 1;  // 599

// Counts the bytes before the terminating NUL in a form that can run at compile time, so "OK"
// gives 2. The lengths are stored in the table and the encoder does not measure the phrases at run
// time.
constexpr uint32_t TextLen(const char *pcText) {
    uint32_t n = 0;
    while (pcText[n] != '\0') ++n;
    return n;
}

using ReasonTable = std::array<HttpReasonPhrase, kHttpReasonPhraseNum>;

// Value initialisation first sets all rows to length 0 and a null text, then the listed codes fill
// theirs. Code 404 goes to row 304. A code listed twice would overwrite its row silently here,
// which is why the rows are counted later.
constexpr ReasonTable BuildReasonTable() {
    ReasonTable t{};
    for (const ReasonSeed &s : kReasonSeeds) {
        t[s.ulCode - kFirstStatus] = HttpReasonPhrase{TextLen(s.pcText), s.pcText};
    }
    return t;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it a
// constexpr variable at namespace scope would be local to this source. It is a compile-time
// constant, so it can be read during start-up in any order.
constexpr std::array<HttpReasonPhrase, kHttpReasonPhraseNum> g_strReasonPhrase = BuildReasonTable();

namespace {

// Checks the range of the codes, then compares the number of filled rows with the number of
// entries. Two entries for one code fill a single row, so the count comes out one short and the
// check fails; an entry with an empty phrase fails in the same way. It has to follow the table,
// since it reads the finished rows.
constexpr bool ReasonSeedsValid() {
    for (const ReasonSeed &s : kReasonSeeds) {
        if (s.ulCode < kFirstStatus || s.ulCode > kLastStatus) return false;
    }
    uint32_t ulFilled = 0;
    for (const HttpReasonPhrase &r : g_strReasonPhrase) ulFilled += (r.ulLength != 0) ? 1 : 0;
    return ulFilled == std::size(kReasonSeeds);  // no code listed twice
}
static_assert(ReasonSeedsValid(), "reason phrases for distinct codes 100 to 599");

}  // namespace

extern "C" {

// Chooses a text and its length from the record or from the method table, then adds it with one
// call at the end. The checks come before that call, so a refused method adds nothing to the
// message. pstMethod must not be null.
uint32_t HttpEncodeMethod(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpMethod *pstMethod) {
    HTTP_TRACE();
    const uint8_t *pucText = nullptr;
    uint32_t ulLen = 0;
    if (pstMethod->enMethodType == HTTP_METHOD_EXTENSION) {
        // An extension method must carry its text: a request line cannot start with SP.
        const HttpSmString *pstStr = pstMethod->pstrMethodType;
        if (pstStr == nullptr || pstStr->pucData == nullptr || pstStr->ulLength == 0) {
            HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstMethod->pstrMethodType = %p",
                     static_cast<const void *>(pstStr));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
        }
        // The extension text comes from the record, so it is checked as a token before use. A
        // space inside it would end the method early and shift the other parts of the request
        // line.
        const uint32_t ulRet = HTTP_ENC_CHECK_GRAMMAR(pstEncodeState, pstStr, HTTP_ENC_GRAM_TOKEN);
        if (ulRet != 0) return ulRet;
        pucText = pstStr->pucData;
        ulLen = pstStr->ulLength;
    } else {
        // The number is compared with the last known method before the lookup, so a larger one
        // does not reach the table. A null row, whether from this test or from the lookup, is
        // reported as a bad method.
        const HttpTknRow *pstRow = (pstMethod->enMethodType <= HTTP_METHOD_PATCH)
                                       ? HttpCodecGetTknRow(HTTP_TKN_GRP_METHOD, pstMethod->enMethodType)
                                       : nullptr;
        if (pstRow == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalld method type. FUNC: %s ExtInfo: pstMethod->enMethodType=%d",
                     static_cast<int>(pstMethod->enMethodType));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_METHOD);
        }
        pucText = reinterpret_cast<const uint8_t *>(pstRow->pcTknStr);
        ulLen = pstRow->ulTknLen;
    }
    const uint32_t ulRet = HttpEncodeAddRun(pstAbnfMsg, pucText, ulLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add method failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}
// Refuses a number above 9, then tries to add the eight bytes in one piece, and otherwise adds
// them in four steps. The limit comes first because the quick path makes a digit by adding the
// number to '0', which gives a digit only for 0 to 9.
uint32_t HttpEncodeVersion(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const HttpVersion *pstVersion) {
    HTTP_TRACE();
    // HTTP-version is one digit each side of the dot.
    if (pstVersion->ucMajor > 9 || pstVersion->ucMinor > 9) {
        HTTP_LOG(2, "[HTTP] Invalid version number. FUNC: %s ExtInfo: ucMajor=%u ucMinor=%u",
                 static_cast<unsigned>(pstVersion->ucMajor), static_cast<unsigned>(pstVersion->ucMinor));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // The eight bytes in one reservation where the scanner writes (its digit writer refuses
    // otherwise, and the steps below give that refusal).
    if (__builtin_expect(pstAbnfMsg != nullptr && pstAbnfMsg->ucMode == ZOR_ABNF_MODE_WRITE, 1)) {
        // For major 1 and minor 1 the bytes are "HTTP/1.1". The array has no terminating NUL, and
        // sizeof gives exactly the length to be written.
        const uint8_t aucText[8] = {'H', 'T', 'T', 'P', '/',
                                    static_cast<uint8_t>('0' + pstVersion->ucMajor), '.',
                                    static_cast<uint8_t>('0' + pstVersion->ucMinor)};
        const HttpEncodePiece astPiece[1] = {{aucText, sizeof aucText, HTTP_ENC_PIECE_FIXED}};
        if (__builtin_expect(HttpEncodePlacePieces(pstAbnfMsg, astPiece), 1)) return 0;
    }
    // Reached when the message is null, is not in write mode, or did not take the single piece.
    // The same text is added in parts, so that the failing part can be logged.
    uint32_t ulRet = HttpEncodeAddRun(pstAbnfMsg, "HTTP/", 5);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add 'HTTP/' failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    ulRet = HttpEncodeAddUcDigit(pstAbnfMsg, pstVersion->ucMajor);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add major version number failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, '.');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add dot between major & minor version failed. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    ulRet = HttpEncodeAddUcDigit(pstAbnfMsg, pstVersion->ucMinor);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add minor version number failed. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM);
    }
    return 0;
}

// Adds method, SP, request-URI, SP, version and CR LF, in the order the line is read. The record
// is used without a null test, so the caller must supply one. A method or URI that is refused has
// already been given its error code, and only a line-level log is added here.
uint32_t HttpEncodeRequstLine(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const HttpRequestLine *pstRequestLine) {
    HTTP_TRACE();
    uint32_t ulRet = HttpEncodeMethod(pstEncodeState, pstAbnfMsg, &pstRequestLine->stMethod);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode method failed when encoding request-line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add 1st SP failed when encoding request line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    ulRet = HttpEncodeRequestURI(pstEncodeState, pstAbnfMsg, &pstRequestLine->stRequestURI);
    if (ulRet != 0) {
        HTTP_LOG(2,
                 "[HTTP] Encode request-uri failed when encoding request-line. FUNC: %s ExtInfo: "
                 "Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add 2nd SP failed when encoding request line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    ulRet = HttpEncodeVersion(pstEncodeState, pstAbnfMsg, &pstRequestLine->stHttpVersion);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode version failed when encoding request-line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeAddCrLf(pstAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add CRLF failed when encoding request line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

// Adds everything in front of the reason: version, SP, three-digit code, SP. The last SP is
// written whether or not a reason follows, since the status line keeps it even before an empty
// reason. The code is tested after the version and first SP have been added, so a refusal leaves
// those in the message.
uint32_t HttpCheckCodeVerAddSpAndStatusCode(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                            const HttpStatusLine *pstStatusLine) {
    HTTP_TRACE();
    uint32_t ulRet = HttpEncodeVersion(pstEncodeState, pstAbnfMsg, &pstStatusLine->stHttpVersion);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encode version failed when encoding status-line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add 1st SP failed when encoding status-line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    // A status code is three digits: one above 999 is refused, one below 100 keeps its zeros.
    const uint32_t ulCode = pstStatusLine->ulHttpStatusCode;
    if (ulCode > 999) {
        HTTP_LOG(2, "[HTTP] Invalid status code. FUNC: %s ExtInfo: ulHttpStatusCode=%u",
                 static_cast<unsigned>(ulCode));
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // Supplies the zeros the number writer would leave out. Code 7 takes two of them and becomes
    // "007", 42 takes one and becomes "042", and 0 becomes "000". From 100 up no zeros are needed.
    ulRet = (ulCode < 100) ? HttpEncodeAddRun(pstAbnfMsg, "00", ulCode < 10 ? 2 : 1) : 0u;
    if (ulRet == 0) ulRet = HttpEncodeAddUlDigit(pstAbnfMsg, ulCode);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add status code failed when encoding status-line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_NUM32);
    }
    ulRet = HttpEncodeAddChr(pstAbnfMsg, ' ');
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add 2nd SP failed when encoding status-line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_CHR);
    }
    return 0;
}

// Completes the status line with a reason and CR LF. A reason stored in the record wins over the
// standard phrase, so code 404 with its own text "Missing" is sent with that text, and with an
// empty one as "Not Found".
uint32_t HttpEncodeStatusLine(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const HttpStatusLine *pstStatusLine) {
    HTTP_TRACE();
    uint32_t ulRet = HttpCheckCodeVerAddSpAndStatusCode(pstEncodeState, pstAbnfMsg, pstStatusLine);
    if (ulRet != 0) return ulRet;

    const HttpSmString &stOwn = pstStatusLine->stReasonPhrase;
    const uint8_t *pucReason = stOwn.pucData;
    uint32_t ulReasonLen = stOwn.ulLength;
    if (ulReasonLen != 0) {
        // Only the record's own reason is checked, because the table holds fixed literals. The
        // check comes before the text is added: a line break inside it would end the status line
        // early.
        ulRet = HTTP_ENC_CHECK_TEXT(pstEncodeState, pucReason, ulReasonLen);
        if (ulRet != 0) return ulRet;
    } else {
        // A code without a row of the table (the decoder takes any code) has no reason, as a
        // code whose row is empty.
        const uint32_t ulCode = pstStatusLine->ulHttpStatusCode;
        if (ulCode >= kFirstStatus && ulCode <= kLastStatus) {
            // The range test above makes the subtraction valid: 100 gives row 0 and 599 gives row
            // 499. A code in range without a phrase, such as 299, yields a null text with length
            // 0.
            const HttpReasonPhrase &stRow = g_strReasonPhrase[ulCode - kFirstStatus];
            pucReason = reinterpret_cast<const uint8_t *>(stRow.pcText);
            ulReasonLen = stRow.ulLength;
        }
    }
    // The length can be 0 here, with a null pointer for an empty row, and the result of this call
    // then decides the outcome.
    ulRet = HttpEncodeAddRun(pstAbnfMsg, pucReason, ulReasonLen);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add reason phrase failed when encoding status-line. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    ulRet = HttpEncodeAddCrLf(pstAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add CRLF failed when encoding status-line. FUNC: %s ExtInfo: Ret=0x%X", ulRet);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return 0;
}

}  // extern "C"
