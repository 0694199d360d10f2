// The header walk of a message encode: the common headers, the wrapper list, the extension
// headers and the undecoded headers, one line each.
#include "enc_value_common.h"
#include "encode_api.h"
#include "dsm_internal.h"
#include "diag.h"

// Writes the header block as four passes over one HttpHdrLst, driven by HttpEncodeHeader: common
// slots, wrapper list, extension headers and, if the state asks for them, undecoded headers. Typed
// headers take their name from the token table and their value from an encode function. Extension
// and undecoded headers carry their own text, which is checked on the way in and left out where it
// would repeat what the encoder writes itself. The first failure ends the walk and leaves the
// lines written so far in the buffer.
HTTP_SOURCE_FILE(82, HTTP_LOGMOD_CODEC)

namespace {

// Pairs a name with its length so that NameIs can compare lengths before it looks at any bytes.
struct ShadowedName {
    const char *pcName;
    // Must be the number of characters in pcName without the ending zero, such as 14 for
    // Content-Length. With a wrong count the real name would no longer match and would be written
    // a second time.
    uint32_t ulLen;
};
// Names the encoder frames itself; an extension or undecoded header of such a name would
// contradict the typed header.
constexpr ShadowedName kFramingNames[] = {{"Content-Length", 14}, {"Transfer-Encoding", 17}};
// Kept out of kFramingNames because it is left out only under a condition: the typed Host must be
// set.
constexpr ShadowedName kHostName = {"Host", 4};

// The length test makes this a match of the whole name. "Hostname" has 8 characters and fails
// against "Host" with 4, though its first four bytes agree; "HOST" matches.
bool NameIs(const HttpSmString *pstName, const ShadowedName &stName) {
    return pstName->ulLength == stName.ulLen && pstName->pucData != nullptr &&
           ZorAbnfFuncStrnicmp(pstName->pucData, stName.pcName, stName.ulLen) == 0;
}

// ":" and SP after the name of an extension or undecoded header.
uint32_t HttpEncodeAddColonSp(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    // The two characters are added one at a time so that each failure has its own log text;
    // without the colon the space is not tried.
    uint32_t ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ':',
                                      "[HTTP] Add ':' before header-value failed.FUNC: %s "
                                      "ExtInfo: Ret=0x%X");
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                                 "[HTTP] Add SP before header-value failed.FUNC: %s ExtInfo: "
                                 "Ret=0x%X");
    return ulRet;
}

// The name of an extension or undecoded header: refused when it would not make a header line.
uint32_t HttpEncodeCheckHdrName(HttpEncodeState *pstEncodeState, const HttpSmString *pstName,
                                const char *pcField) {
    HTTP_TRACE();
    // An empty name would give a line that starts with the colon, so it is refused and not
    // skipped.
    if (pstName->pucData == nullptr || pstName->ulLength == 0) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: %s.pucData = %p, ulLength = %u",
                 pcField, static_cast<const void *>(pstName->pucData), pstName->ulLength);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    // Callers run this check before they append anything, so a refused name leaves no half-written
    // line behind.
    return HTTP_ENC_CHECK_TEXT(pstEncodeState, pstName->pucData, pstName->ulLength);
}

// A header array of the container: refused when it is counted but absent.
uint32_t HttpEncodeCheckHdrArray(HttpEncodeState *pstEncodeState, int32_t iCount,
                                 const void *pvArray, const char *pcField) {
    HTTP_TRACE();
    // A count of zero or less passes even without an array, because the loops that follow then do
    // not run.
    if (iCount > 0 && pvArray == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: %s: count = %d, array = %p", pcField,
                 static_cast<int>(iCount), pvArray);
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
    }
    return 0;
}

}  // namespace

extern "C" {

// Decides by name alone; the callers skip such a header without a log line and without an error.
uint32_t HttpEncodeIsShadowedHdrName(const HttpSmString *pstName, const HttpHdrLst *pstHeader) {
    HTTP_TRACE();
    for (const ShadowedName &stName : kFramingNames) {
        if (NameIs(pstName, stName)) return 1;
    }
    // Without a typed Host, a Host given as an extension or undecoded header still goes out, so
    // the message does not lose it.
    return (pstHeader->pstHost != nullptr && NameIs(pstName, kHostName)) ? 1u : 0u;
}

uint32_t HttpEncodeHeaderFields(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpHdrLst *pstHeader) {
    HTTP_TRACE();
    // This count is unsigned while the helper takes a signed one: 0x80000000 would arrive negative
    // and pass. The test is therefore made here, and the helper is called with 1 and null only to
    // log and refuse, which is why the log shows a count of 1.
    if (pstHeader->ulNoOfOtherSupportHdr != 0 && pstHeader->ppstOtherSupportHdr == nullptr)
        return HttpEncodeCheckHdrArray(pstEncodeState, 1, nullptr, "ppstOtherSupportHdr");
    for (uint32_t i = 0; i < pstHeader->ulNoOfOtherSupportHdr; ++i) {
        const HttpHdrWrapper *pstWrapper = pstHeader->ppstOtherSupportHdr[i];
        // Type EXTENSION is passed over here because those headers have an array and a pass of
        // their own.
        if (pstWrapper == nullptr || pstWrapper->enHdrType == HTTP_HDR_TYPE_EXTENSION) continue;
        const uint32_t enType = pstWrapper->enHdrType;
        const HttpHdrTknRow *pstRow = HttpCodecGetHdrTknRow(enType);
        // An unknown type fails the whole message; only empty entries and the extension type are
        // skipped.
        if (pstRow == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid header type when encoding header. FUNC: %s ExtInfo: type=%d",
                     static_cast<int>(enType));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_BAD_HDR_TYPE);
        }
        uint32_t ulRet = HttpEncodeAddHeadNameColon(
            pstEncodeState, pstAbnfMsg, reinterpret_cast<const uint8_t *>(pstRow->pcTknStr),
            pstRow->ulTknLen);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add header name failed when encoding header. FUNC: %s ExtInfo: "
                        "Ret=0x%X type=%d",
                     ulRet, static_cast<int>(enType));
            return ulRet;
        }
        // The encode function gets an untyped pointer, so enHdrType is all that ties pvHdr to its
        // real type. A wrapper whose type and object disagree would be read as the wrong
        // structure.
        ulRet = pstRow->pfnEncode(pstEncodeState, pstAbnfMsg, pstWrapper->pvHdr);
        if (ulRet != 0) {
            // Set only when a value writer fails; failures of the name or the line end mention the
            // type just in the log.
            pstEncodeState->enErrHdrType = enType;
            HTTP_LOG(2, "[HTTP] Encode header failed. FUNC: %s ExtInfo: Ret=0x%X hdrType=%d", ulRet,
                     static_cast<int>(enType));
            return ulRet;
        }
        // This call takes no state and so cannot record a failure itself, which is why the error
        // is raised through HTTP_ENC_ERR below.
        ulRet = HttpEncodeAddCrLf(pstAbnfMsg);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Add CRLF failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X "
                        "hdrType=%d",
                     ulRet, static_cast<int>(enType));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
        }
    }
    return 0;
}

uint32_t HttpEncodeExtHdr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpExtHdr *pstExtHdr) {
    HTTP_TRACE();
    const HttpSmString &stName = pstExtHdr->stHeadName;
    const HttpSmString &stValue = pstExtHdr->stHeadValue;
    uint32_t ulRet = HttpEncodeCheckHdrName(pstEncodeState, &stName, "pstExtHdr->stHeadName");
    if (ulRet != 0) return ulRet;
    // Made once up front because the failure logs for the name and for the value both print it.
    const zor::LogTextSplit<> stLogName(&stName);
    ulRet = HttpEncodeAddRun(pstAbnfMsg, stName.pucData, stName.ulLength);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add Ext-Header name failed. FUNC: %s  ExtInfo: Ret=0x%X Name=%s%c",
                 ulRet, stLogName.head(), stLogName.last());
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    ulRet = HttpEncodeAddColonSp(pstEncodeState, pstAbnfMsg);
    if (ulRet != 0) return ulRet;
    // An empty value is allowed and gives the name, colon, space and CR LF. Its data pointer may
    // then be null, so the pointer is tested only for a nonzero length.
    if (stValue.ulLength != 0) {
        if (stValue.pucData == nullptr) {
            HTTP_LOG(2, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstExtHdr->stHeadValue.pucData = %p",
                     static_cast<const void *>(stValue.pucData));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
        }
        // The name and the colon are already in the buffer at this point. A refused value leaves
        // an unfinished line, and the buffer must not be used as a message after that.
        ulRet = HTTP_ENC_CHECK_TEXT(pstEncodeState, stValue.pucData, stValue.ulLength);
        if (ulRet != 0) return ulRet;
        ulRet = HttpEncodeAddRun(pstAbnfMsg, stValue.pucData, stValue.ulLength);
        if (ulRet != 0) {
            HTTP_LOG(2,
                     "[HTTP] Add Ext-Header value failed. FUNC: %s  ExtInfo: Ret=0x%X Header "
                     "Name=%s%c",
                     ulRet, stLogName.head(), stLogName.last());
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
        }
    }
    return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, "\r\n", 2, HTTP_ENC_KIND_ADD_CHR,
                            "[HTTP] Add CRLF to httpmsg after ext-header failed. FUNC: %s "
                            "ExtInfo: Ret = 0x%x");
}

uint32_t HttpEncodeExtensionHeaderField(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                        const HttpHdrLst *pstHeader) {
    HTTP_TRACE();
    const int32_t iCount = pstHeader->iNoofExtHdrs;
    // Checked before the loop, which indexes the array without a further test.
    const uint32_t ulRet =
        HttpEncodeCheckHdrArray(pstEncodeState, iCount, pstHeader->ppExtHdrs, "ppExtHdrs");
    if (ulRet != 0) return ulRet;
    for (int32_t i = 0; i < iCount; ++i) {
        const HttpExtHdr *pstExtHdr = pstHeader->ppExtHdrs[i];
        // Null entries and shadowed names are left out silently. For example, an extension
        // "content-length" is dropped in favour of the length the encoder has settled.
        if (pstExtHdr == nullptr || HttpEncodeIsShadowedHdrName(&pstExtHdr->stHeadName, pstHeader))
            continue;
        const uint32_t ulRet = HttpEncodeExtHdr(pstEncodeState, pstAbnfMsg, pstExtHdr);
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

}  // extern "C"

namespace {

// The text of a single-item type whose typed value is written: a second line of the type would
// make a message that no reader takes (ours refuses it), so the text is left out.
bool SingleTypeWritten(uint32_t enHdrType, const HttpHdrLst *pstHeader) {
    // Both conditions are needed: a type that may occur several times keeps its text lines, and so
    // does a single-item type that has no typed value in the list.
    return HttpDsmGetHdrBitVal(enHdrType, &g_singleItemHdrBit) != 0 &&
           HttpDsmGetHdrFromHdrLst(enHdrType, pstHeader) != nullptr;
}

// The name of an undecoded header, ':' and SP.
uint32_t UndecodedLineStart(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const HttpSmString &stName) {
    // Does not check the name. HttpEncodeUndecodeHdr does so once before the first line, and the
    // later lines reuse the same name.
    uint32_t ulRet = HttpEncodeAddRun(pstAbnfMsg, stName.pucData, stName.ulLength);
    if (ulRet != 0) {
        const zor::LogTextSplit<> stLogName(&stName);
        // Logs under the public function's name, also when the line was started by
        // HttpEncodeUndecodeHdrAppendValue.
        HTTP_LOG_AS(2, "HttpEncodeUndecodeHdr",
                    "[HTTP] Add Undecode-Header name failed. FUNC: %s ExtInfo: Ret=0x%X Name=%s%c",
                    ulRet, stLogName.head(), stLogName.last());
        return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_ADD_STR);
    }
    return HttpEncodeAddColonSp(pstEncodeState, pstAbnfMsg);
}

// Ends the line between two values as well as the last line of the header.
uint32_t UndecodedLineEnd(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, "\r\n", 2, HTTP_ENC_KIND_ADD_CHR,
                            "[HTTP] Add CRLF to httpmsg after undecoded hdr failed FUNC: %s "
                            "ExtInfo: Ret = 0x%x");
}

}  // namespace

extern "C" {

// Expects the first line to be open already and leaves the last one open. For the name X-A with
// values 1 and 2 it adds "1", CR LF, "X-A: 2"; HttpEncodeUndecodeHdr supplies the first "X-A: "
// and the final CR LF.
uint32_t HttpEncodeUndecodeHdrAppendValue(const HttpUndecodeHdr *pstUndecodeHdr,
                                          HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    // A count of 0 adds nothing, and the header then goes out as a name with an empty value.
    const uint32_t ulCount = pstUndecodeHdr->ulNoOfValue;
    for (uint32_t i = 0; i < ulCount; ++i) {
        uint32_t ulRet = 0;
        // One line per value, as each came: joined with ',' the values of a line kept for its
        // bad value could read as another value (a quote open across the comma), and those of
        // Cookie, Set-Cookie or a single-item type would change meaning.
        if (i != 0) {
            ulRet = UndecodedLineEnd(pstEncodeState, pstAbnfMsg);
            if (ulRet == 0) ulRet = UndecodedLineStart(pstEncodeState, pstAbnfMsg, pstUndecodeHdr->strHdrName);
            if (ulRet != 0) return ulRet;
        }
        // A missing array is treated like a missing value, so a nonzero count without an array is
        // refused by the test below.
        const HttpSmString *pstValue =
            (pstUndecodeHdr->ppstValue != nullptr) ? pstUndecodeHdr->ppstValue[i] : nullptr;
        // A null value is refused, unlike a null entry in the header arrays, which is skipped: the
        // line for it has already been started. An empty value may come without data.
        if (pstValue == nullptr || (pstValue->ulLength != 0 && pstValue->pucData == nullptr)) {
            HTTP_LOG(2,
                     "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstUndecodeHdr->ppstValue[%d].pucData "
                     "= %p",
                     static_cast<int>(i),
                     static_cast<const void *>(pstValue != nullptr ? pstValue->pucData : nullptr));
            return HTTP_ENC_ERR(pstEncodeState, HTTP_ENC_KIND_INVALID);
        }
        ulRet = HTTP_ENC_ADD_TEXT(pstEncodeState, pstAbnfMsg, pstValue,
                                  "[HTTP] Add Undecode-Header value failed. FUNC: %s ExtInfo: "
                                  "Ret=0x%X");
        if (ulRet != 0) return ulRet;
    }
    return 0;
}

uint32_t HttpEncodeUndecodeHdr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                               const HttpUndecodeHdr *pstUndecodeHdr) {
    HTTP_TRACE();
    const HttpSmString &stName = pstUndecodeHdr->strHdrName;
    uint32_t ulRet =
        HttpEncodeCheckHdrName(pstEncodeState, &stName, "pstUndecodeHdr->strHdrName");
    if (ulRet != 0) return ulRet;
    // The first line is started here and not in the value loop, so a header without values still
    // gets its name written.
    ulRet = UndecodedLineStart(pstEncodeState, pstAbnfMsg, stName);
    if (ulRet == 0) ulRet = HttpEncodeUndecodeHdrAppendValue(pstUndecodeHdr, pstEncodeState, pstAbnfMsg);
    if (ulRet != 0) return ulRet;
    return UndecodedLineEnd(pstEncodeState, pstAbnfMsg);
}

uint32_t HttpEncodeHeader(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const HttpHdrLst *pstHeader) {
    HTTP_TRACE();
    // Writes the typed headers first; the text headers of the later passes are filtered against
    // the same list, so their order in the message does not affect what is left out.
    uint32_t ulRet = HttpEncodeCommonHeader(pstEncodeState, pstAbnfMsg, pstHeader);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Add common header failed when encoding header. FUNC: %s ExtInfo: Ret=0x%X",
                 ulRet);
        return ulRet;
    }
    ulRet = HttpEncodeHeaderFields(pstEncodeState, pstAbnfMsg, pstHeader);
    if (ulRet != 0) return ulRet;
    ulRet = HttpEncodeExtensionHeaderField(pstEncodeState, pstAbnfMsg, pstHeader);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Encoding extension header failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    // EncodeMsg copied this flag from the codec context. When it is 0 the undecoded headers are
    // not looked at, so not even a count without an array is refused.
    if (pstEncodeState->bEncUndecodedHdr == 0) return 0;
    const int32_t iCount = pstHeader->iNoofUndecHdrs;
    ulRet = HttpEncodeCheckHdrArray(pstEncodeState, iCount, pstHeader->ppUndecHdrs, "ppUndecHdrs");
    if (ulRet != 0) return ulRet;
    for (int32_t i = 0; i < iCount; ++i) {
        const HttpUndecodeHdr *pstUndec = pstHeader->ppUndecHdrs[i];
        // Two separate reasons to drop the text: the name is one the encoder frames itself, or the
        // type allows one item and its typed value is in the list.
        if (pstUndec == nullptr || HttpEncodeIsShadowedHdrName(&pstUndec->strHdrName, pstHeader) ||
            SingleTypeWritten(pstUndec->enHdrType, pstHeader))
            continue;
        ulRet = HttpEncodeUndecodeHdr(pstEncodeState, pstAbnfMsg, pstUndec);
        if (ulRet != 0) {
            HTTP_LOG(2, "[HTTP] Encoding undecoded header failed. FUNC: %s ExtInfo: Ret = 0x%x",
                     ulRet);
            return ulRet;
        }
    }
    // The block ends after its last header line; the empty line that closes the head is added by
    // HttpEncodeHttpMsg.
    return 0;
}

}  // extern "C"
