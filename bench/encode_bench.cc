// Encoding a typical response head with its body (several body sizes) and a typical request
// head, against a floor: copying the same finished bytes once into a fresh block.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "codec_ctx.h"
#include "encode_api.h"
#include "support/bench_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"
#include "zorhttp/service.h"

namespace {

// Borrows the characters without copying, so the string must outlive every use of the result. The
// cast only fits the struct's non-const pointer; literals are passed here, so nothing may write
// through it.
HttpSmString Text(const char *s) {
    return HttpSmString{static_cast<uint32_t>(std::strlen(s)),
                        reinterpret_cast<uint8_t *>(const_cast<char *>(s))};
}

// The quiet host of bench/support with a codec context that decodes every header type.
zorbench::CodecCtx &Enc() {
    static zorbench::CodecCtx s_ctx;
    return s_ctx;
}

// Gives the header as plain name and value text, even for names such as Content-Type; only
// Connection, Content-Encoding and User-Agent are built as typed headers in these messages.
void AddExt(HttpMsg *pstMsg, const char *pcName, const char *pcValue) {
    HttpExtHdr stExt = {Text(pcName), Text(pcValue)};
    if (HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_EXTENSION, pstMsg, &stExt) != 0) std::abort();
}

// The value, the pointer array and the header all live on this stack frame, so this relies on
// HttpApiDsmCopyHdrToMsg copying the whole structure and not just its top level.
void AddKeepAlive(HttpMsg *pstMsg) {
    HttpConnectionVal stKeep = {HTTP_CONNECTION_KEEP_ALIVE, nullptr};
    HttpConnectionVal *apstItems[] = {&stKeep};
    HttpConnectionHdr stConn = {1, apstItems};
    if (HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_CONNECTION, pstMsg, &stConn) != 0) std::abort();
}

// 200 OK with the usual response headers and a body of ulBodyLen bytes.
HttpMsg *Response(uint32_t ulBodyLen) {
    HttpMsg *pstMsg = nullptr;
    const HttpVersion stVer = {1, 1};
    if (HttpApiDsmCreateRspMsg(&stVer, 200, nullptr, &pstMsg) != 0) std::abort();
    AddKeepAlive(pstMsg);
    HttpSmString *apstCodings[] = {nullptr};
    HttpSmString stGzip = Text("gzip");
    apstCodings[0] = &stGzip;
    HttpContentEncodingHdr stCe = {1, apstCodings};
    if (HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_CONTENT_ENCODING, pstMsg, &stCe) != 0) std::abort();
    AddExt(pstMsg, "Server", "zor/1.4");
    AddExt(pstMsg, "Date", "Tue, 15 Nov 1994 08:12:31 GMT");
    AddExt(pstMsg, "Content-Type", "text/html; charset=utf-8");
    AddExt(pstMsg, "Cache-Control", "max-age=60, public");
    AddExt(pstMsg, "ETag", "\"5f3a-1c2b\"");
    // A length of 0 still creates a ref string and sets hdlBody, so the smallest row takes the
    // same path as the others. The local string dies on return; the message must hold its own
    // bytes.
    const std::string body(ulBodyLen, 'b');
    if (HttpApiSmCreateRefString(nullptr, ulBodyLen, reinterpret_cast<const uint8_t *>(body.data()),
                                 &pstMsg->hdlBody) != 0)
        std::abort();
    return pstMsg;
}

// GET with Host, User-Agent, Connection and the usual accept headers, no body.
HttpMsg *Request() {
    HttpSmString stPath = Text("/catalog/items");
    HttpSmString stQuery = Text("page=2&sort=price");
    HttpSmString stHost = Text("shop.example.com");
    HttpHostPort stHostPort = {};
    stHostPort.enHostType = HTTP_HOST_TYPE_REG_NAME;
    stHostPort.uHostContent.pstrRegName = &stHost;
    stHostPort.ulScopeId = 0xFFFFFFFFu;
    stHostPort.iPort = -1;
    HttpUri stUri = {};
    // The target is given as path and query, which stand for /catalog/items?page=2&sort=price,
    // while the host travels apart in stHostPort.
    stUri.enUriType = HTTP_URI_TYPE_ABS_PATH;
    stUri.pstPath = &stPath;
    stUri.pstQuery = &stQuery;
    const HttpMethod stMethod = {HTTP_METHOD_GET, nullptr};
    const HttpVersion stVer = {1, 1};
    HttpMsg *pstMsg = nullptr;
    if (HttpApiDsmCreateReqMsg(&stMethod, &stUri, &stVer, &stHostPort, &pstMsg) != 0) std::abort();
    AddKeepAlive(pstMsg);
    HttpSmString stName = Text("Mozilla");
    HttpSmString stVersion = Text("5.0");
    HttpSmString stComment = Text("(X11; Linux x86_64)");
    HttpProduct stProduct = {&stName, &stVersion};
    // Each User-Agent item is a tag with a union: the member filled in must be the one the tag
    // names. The two items are the product Mozilla with version 5.0, then a comment whose text
    // already includes its parentheses.
    HttpUserAgentVal stUaProduct = {HTTP_USER_AGENT_PRODUCT, {}};
    stUaProduct.uUserAgentVal.pstProduct = &stProduct;
    HttpUserAgentVal stUaComment = {HTTP_USER_AGENT_COMMENT, {}};
    stUaComment.uUserAgentVal.pstComment = &stComment;
    HttpUserAgentVal *apstUa[] = {&stUaProduct, &stUaComment};
    HttpUserAgentHdr stUa = {2, apstUa};
    if (HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_USER_AGENT, pstMsg, &stUa) != 0) std::abort();
    AddExt(pstMsg, "Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.8");
    AddExt(pstMsg, "Accept-Encoding", "gzip, deflate");
    AddExt(pstMsg, "Accept-Language", "en-US,en;q=0.5");
    AddExt(pstMsg, "Cookie", "session=38afes7a8; theme=dark");
    return pstMsg;
}

// Takes over the caller's reference to pstMsg and releases it after the loop; the same message is
// encoded in every iteration, so building it is not timed.
void RunEncode(benchmark::State &state, HttpMsg *pstMsg) {
    HttpEncodeAuxData stAux = {};
    size_t ulBytes = 0;
    for (auto _ : state) {
        HttpRefStrHdl hdlOut = nullptr;
        if (HttpEncodeMsg(zorbench::SysMemCp(), Enc().Get(), pstMsg, 0, 0xFFFFFFFFu, &stAux,
                          &hdlOut) != 0)
            state.SkipWithError("encode failed");
        // Counts the bytes really produced, head and body together, so the throughput can be
        // compared with that of the plain copy.
        ulBytes += HttpApiSmGetLenFromRefString(hdlOut);
        benchmark::DoNotOptimize(hdlOut);
        // Releasing inside the loop makes each iteration pay for a fresh output block, as the copy
        // benchmark does with malloc and free.
        HttpApiSmReleaseRefString(&hdlOut);
    }
    state.SetBytesProcessed(static_cast<int64_t>(ulBytes));
    HttpApiDsmReleaseMsgRef(&pstMsg);
}

void BM_EncodeResponseWithBody(benchmark::State &state) {
    // Enc() registers the host on first use. It has to come first because the argument
    // Response(...) is evaluated before RunEncode reaches its own Enc().
    Enc();
    RunEncode(state, Response(static_cast<uint32_t>(state.range(0))));
}
// The argument is the body size in bytes; 0 shows the cost of the head alone.
BENCHMARK(BM_EncodeResponseWithBody)->Arg(0)->Arg(1024)->Arg(16384);

void BM_EncodeRequestHead(benchmark::State &state) {
    Enc();
    RunEncode(state, Request());
}
BENCHMARK(BM_EncodeRequestHead);

// The floor: the finished bytes of the response copied once into a fresh block.
void BM_CopyFinishedResponse(benchmark::State &state) {
    Enc();
    HttpMsg *pstMsg = Response(static_cast<uint32_t>(state.range(0)));
    HttpEncodeAuxData stAux = {};
    HttpRefStrHdl hdlText = nullptr;
    // Encoded once before the loop, so the timed part is only malloc, one memcpy and free.
    if (HttpEncodeMsg(zorbench::SysMemCp(), Enc().Get(), pstMsg, 0, 0xFFFFFFFFu, &stAux, &hdlText) != 0)
        std::abort();
    const uint32_t ulLen = HttpApiSmGetLenFromRefString(hdlText);
    for (auto _ : state) {
        void *pv = std::malloc(ulLen);
        std::memcpy(pv, HttpApiSmGetDataFromRefString(hdlText), ulLen);
        // The block is freed unread, so without this the compiler could drop the copy altogether.
        benchmark::DoNotOptimize(pv);
        std::free(pv);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ulLen);
    HttpApiSmReleaseRefString(&hdlText);
    HttpApiDsmReleaseMsgRef(&pstMsg);
}
// The same sizes as for the encode rows, so each encode row has a floor with equal output to be
// read against.
BENCHMARK(BM_CopyFinishedResponse)->Arg(0)->Arg(1024)->Arg(16384);

}  // namespace
