// Decode entry points for hosts that use the codec without the core: a message head, a header
// block alone, plain and chunked bodies, and a request-URI alone.
#include "dec_body.h"
#include "dec_hdr_frame.h"
#include "dec_startline.h"
#include "decode_state.h"
#include "diag.h"

// Lets a host decode single pieces of HTTP text by wrapping the internal decoders. The
// whole-message and body calls mostly reorder arguments and pass them on, while the header-block
// and URI calls build a decode state of their own on the stack, run a scanner over the given
// string and copy error details to the caller's auxiliary data. For those two, the state must be
// loaded from the codec context first and adjusted afterwards, before the scanner is set up.
// Results go into structures the caller supplies.
HTTP_SOURCE_FILE(90, HTTP_LOGMOD_CODEC)

namespace {

// Sets bits and never clears one: 0x1 merged with 0x4 gives 0x5. Both words have to be merged, as
// the header set is spread over the two.
inline void OrHdrBits(HttpHdrBit *pstDst, const HttpHdrBit &stSrc) {
    pstDst->aulHdrBit[0] |= stSrc.aulHdrBit[0];
    pstDst->aulHdrBit[1] |= stSrc.aulHdrBit[1];
}

}  // namespace

extern "C" {

// Forwards to HttpDecodeMsg without testing anything itself. The order differs between the two:
// bIsRequest comes after the message there, and the body pointer comes last, behind an argument
// that is passed as null here.
ZOR_API uint32_t HttpApiDecodeMsg(HttpCodecContextData *pCodecContextData, HttpRefStrHdl hdlHttpMsg,
                                  uint32_t bIsRequest, HttpMsg *pstHttpMsg,
                                  HttpSmString *ppstMsgBody, HttpDecodeAuxData *pstDecodeAuxData) {
    HTTP_TRACE();
    return HttpDecodeMsg(pCodecContextData, hdlHttpMsg, pstHttpMsg, bIsRequest, pstDecodeAuxData,
                         nullptr, ppstMsgBody);
}

// Needs a decode info that is already loaded and a message with a memory pool; HttpApiDecodeHeader
// sees to both. Headers are decoded straight into the message's own list, but the three bit sets
// are merged in only at the end, so on an error return this function has added no bits to them.
uint32_t HttpDecodeHeaderHandlingTask(HttpDecodeInfo *pstDecodeInfo, HttpMsg *pstHttpMsg,
                                      const HttpSmString *pstHeaderStr) {
    HTTP_TRACE();
    ZorAbnfMsg stAbnfMsg{};
    uint32_t ulRet = HttpDecodeInitAbnfMsg(pstDecodeInfo, pstHttpMsg->pstMemCp, pstHeaderStr, &stAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed.  FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        return ulRet;
    }
    ulRet = HttpDecodeHeaderList(pstDecodeInfo, &stAbnfMsg, &pstHttpMsg->stHeader);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode headerlist fail. FUNC: %s ExtInfo:Ret=0x%x", ulRet);
        return ulRet;
    }
    // Header lines and nothing after them: an empty line is left over too.
    if (ZorAbnfLeft(&stAbnfMsg) != 0) {
        ulRet = HTTP_ERR(440);
        HTTP_LOG(2, "[HTTP] Invalid token  after header(s). FUNC: %s ExtInfo:Ret=0x%x", ulRet);
        return ulRet;
    }
    // Added to what the message holds already: its earlier headers stay present.
    HttpHdrLst &stHdr = pstHttpMsg->stHeader;
    // Because the merge only adds, a header marked as bad or undecoded by an earlier block keeps
    // that mark even if this block holds a good one.
    OrHdrBits(&stHdr.stHdrBit, pstDecodeInfo->stHdrBit);
    OrHdrBits(&stHdr.stBadValueHdrBit, pstDecodeInfo->stBadValueHdrBit);
    OrHdrBits(&stHdr.stUndecodedHdrBit, pstDecodeInfo->stUndecodedHdrBit);
    return 0;
}

// Decodes a block of header lines into a message that may already hold headers. The message
// supplies the memory pool, and pstNeedDecodeHdrBit is copied, so the caller's set is not changed.
ZOR_API uint32_t HttpApiDecodeHeader(HttpCodecContextData *pCodecContextData,
                                     const HttpSmString *pstHeaderStr,
                                     const HttpHdrBit *pstNeedDecodeHdrBit, void *pvReserved,
                                     HttpMsg *pstHttpMsg, HttpDecodeAuxData *pstDecodeAuxData) {
    HTTP_TRACE();
    (void)pvReserved;
    // The order matters: pstHttpMsg is tested before its pool is looked at, and the evaluation
    // stops at the first null.
    if (pstHttpMsg == nullptr || pstHttpMsg->pstMemCp == nullptr || pCodecContextData == nullptr ||
        pstNeedDecodeHdrBit == nullptr || pstHeaderStr == nullptr || pstDecodeAuxData == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData=%p pstHttpMsg=%p "
                    "pstHeaderStr=%p pstDecodeAuxData=%p pstNeedDecodeHdrBit=%p",
                 static_cast<const void *>(pCodecContextData), static_cast<const void *>(pstHttpMsg),
                 static_cast<const void *>(pstHeaderStr), static_cast<const void *>(pstDecodeAuxData),
                 static_cast<const void *>(pstNeedDecodeHdrBit));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Looked at only after the pointer itself has been tested. An empty block is a parameter error
    // here, not a message without headers.
    if (pstHeaderStr->pucData == nullptr || pstHeaderStr->ulLength == 0) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pstHeaderStr->pucData=%p "
                    "pstHeaderStr->ulLength=0x%x",
                 static_cast<const void *>(pstHeaderStr->pucData), pstHeaderStr->ulLength);
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // A scope object: created once the parameters have been accepted and destroyed on return, so
    // it spans the whole decoding.
    HttpCodecGrowScope stGrowScope;
    HttpDecodeInfo stDecodeInfo{};
    HttpUpdateDecodeInfoParams(pCodecContextData, pstHttpMsg, &stDecodeInfo);
    // Set after HttpUpdateDecodeInfoParams, so that the caller's choice stands whatever the
    // context brought in.
    stDecodeInfo.stNeedDecodeHdrBit = *pstNeedDecodeHdrBit;
    const uint32_t ulRet = HttpDecodeHeaderHandlingTask(&stDecodeInfo, pstHttpMsg, pstHeaderStr);
    // Called on success as well as on failure. The result is held in ulRet, so recording cannot
    // change what is returned.
    HttpDecodeRecordErr(&stDecodeInfo, pstDecodeAuxData);
    return ulRet;
}

// Tests the pointers only; the data pointer and length inside pstrHttpBody go to HttpDecodeBody as
// they are. The two flags are separate results, and both must be supplied even if the caller needs
// just one.
ZOR_API uint32_t HttpApiDecodeBody(HttpCodecContextData *pCodecContextData, HttpMemCp *pstMemCp,
                                   const HttpSmString *pstrHttpBody, HttpMsg *pstMsg,
                                   HttpRefStrHdl *pstEntityBody, uint32_t *pbIsFinish,
                                   uint32_t *pbIsChunk, HttpDecodeAuxData *pstDecodeAuxData) {
    HTTP_TRACE();
    if (pCodecContextData == nullptr || pstMemCp == nullptr || pstrHttpBody == nullptr ||
        pstMsg == nullptr || pstEntityBody == nullptr || pbIsFinish == nullptr ||
        pbIsChunk == nullptr || pstDecodeAuxData == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pCodecContextData=%p pstMemCp=%p "
                    "pstrHttpBody=%p pstMsg=%p pstEntityBody=%p pbIsFinish=%p pbIsChunk=%p "
                    "pstDecodeAuxData=%p",
                 static_cast<const void *>(pCodecContextData), static_cast<const void *>(pstMemCp),
                 static_cast<const void *>(pstrHttpBody), static_cast<const void *>(pstMsg),
                 static_cast<const void *>(pstEntityBody), static_cast<const void *>(pbIsFinish),
                 static_cast<const void *>(pbIsChunk), static_cast<const void *>(pstDecodeAuxData));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpCodecGrowScope stGrowScope;
    return HttpDecodeBody(pCodecContextData, pstMemCp, pstMsg, pstrHttpBody, pstDecodeAuxData,
                          pstEntityBody, pbIsFinish, nullptr, pbIsChunk);
}

// Adds the grow scope and the argument order of HttpDecodeChunkBody. Headers found with the body
// go to the separate list pstEntityHeader, so no message is needed.
ZOR_API uint32_t HttpApiDecodeChunkBody(HttpCodecContextData *pCodecContextData,
                                        HttpMemCp *pstMemCp, const HttpSmString *pstEntityBody,
                                        HttpHdrLst *pstEntityHeader, HttpRefStrHdl *ppstEntityBody,
                                        uint32_t *pbIsFinish, HttpDecodeAuxData *pstDecodeAuxData) {
    HTTP_TRACE();
    HttpCodecGrowScope stGrowScope;
    return HttpDecodeChunkBody(pCodecContextData, pstMemCp, pstEntityBody, pstDecodeAuxData,
                               pstEntityHeader, ppstEntityBody, nullptr, pbIsFinish);
}

// Decodes a request-URI on its own, without a message. A call refused for its parameters leaves
// *ppstURI as it was; any later failure leaves it reset and perhaps partly filled.
ZOR_API uint32_t HttpApiDecodeReqUri(HttpCodecContextData *pCodecContextData, HttpMemCp *pstMemCp,
                                     const HttpSmString *pstHttpURI, HttpUri *ppstURI,
                                     HttpDecodeAuxData *pstDecodeAuxData) {
    HTTP_TRACE();
    if (pCodecContextData == nullptr || pstMemCp == nullptr || pstHttpURI == nullptr ||
        ppstURI == nullptr || pstDecodeAuxData == nullptr) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pstMemCp=%p, pCodecContextData=%p "
                    "pstHttpURI=%p  pstDecodeAuxData=%p ppstURI=%p",
                 static_cast<const void *>(pstMemCp), static_cast<const void *>(pCodecContextData),
                 static_cast<const void *>(pstHttpURI), static_cast<const void *>(pstDecodeAuxData),
                 static_cast<const void *>(ppstURI));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    // Separate from the null test above because it reads through pstHttpURI. An empty URI is
    // refused before any state is built.
    if (pstHttpURI->pucData == nullptr || pstHttpURI->ulLength == 0) {
        HTTP_LOG(2, "[HTTP] Invalid parameter. FUNC: %s ExtInfo:pstHttpURI->pucData=%p "
                    "pstHttpURI->ulLength=%lu",
                 static_cast<const void *>(pstHttpURI->pucData),
                 static_cast<unsigned long>(pstHttpURI->ulLength));
        return HTTP_ERR(HTTP_KIND_INVALID_PARAM);
    }
    HttpDecodeInfo stDecodeInfo{};
    // There is no message to take a pool from, so null is passed and the pool is set by hand on
    // the next line. Both that assignment and the cleared bit set have to follow this call in
    // order to stand.
    HttpUpdateDecodeInfoParams(pCodecContextData, nullptr, &stDecodeInfo);
    stDecodeInfo.pstMemCp = pstMemCp;
    stDecodeInfo.stDecHdrInStrFormatBit = HttpHdrBit{{0, 0}};

    // Wipes whatever the caller's structure held, pointers included, without releasing anything
    // they refer to.
    HTTP_MEMSET_S(ppstURI, sizeof(*ppstURI), 0, sizeof(*ppstURI));
    // Zero could be read as a real enumerator, so type and scheme start as invalid and stay so
    // unless the decoder sets them.
    ppstURI->enUriType = HTTP_INVALID_ID;
    ppstURI->enScheme = HTTP_INVALID_ID;

    ZorAbnfMsg stAbnfMsg{};
    uint32_t ulRet = HttpDecodeInitAbnfMsg(&stDecodeInfo, pstMemCp, pstHttpURI, &stAbnfMsg);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Init abnf msg failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        // Unlike the header call, this one records only on its two failure paths; after success it
        // has not written to the auxiliary data, so the return value has to be checked first.
        HttpDecodeRecordErr(&stDecodeInfo, pstDecodeAuxData);
        return ulRet;
    }
    ulRet = HttpDecodeAndValidateReqURI(&stDecodeInfo, &stAbnfMsg, ppstURI);
    if (ulRet != 0) {
        HTTP_LOG(2, "[HTTP] Decode Request URI failed. FUNC: %s ExtInfo: Ret = 0x%x", ulRet);
        HttpDecodeRecordErr(&stDecodeInfo, pstDecodeAuxData);
        return ulRet;
    }
    return 0;
}

}  // extern "C"
