// One round trip of a message through the codec: a decoded message is encoded with the framing it
// was received with, the text decodes again, the two messages compare equal (ModelDiff) and a
// second encode gives the same bytes. Header-only, shared by the round-trip fuzz target and the
// unit tests; each brings its own host and codec context.
#ifndef ZORFUZZ_ROUND_TRIP_H
#define ZORFUZZ_ROUND_TRIP_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "values_general.h"
#include "model_diff.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"
#include "zorhttp/dsm.h"
#include "zorhttp/service.h"

namespace zorfuzz {

inline std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// The message's own framing: chunked when its Transfer-Encoding holds the chunked coding, else
// its Content-Length, else the body's length. Encoding with it changes no framing header a
// message already has (only a missing Content-Length is added).
inline uint32_t EncodeAsReceived(HttpCodecContextData *ctx, HttpMsg *msg, std::string *text,
                                 HttpEncodeAuxData *aux) {
    uint32_t bChunked = 0;
    HttpDsmHttpMsgIsChunk(msg, &bChunked);
    uint32_t ulLen = 0xFFFFFFFFu;
    if (bChunked == 0 && HttpDsmHttpMsgIsCLExsit(msg, &ulLen) == 0) ulLen = 0xFFFFFFFFu;
    HttpRefStrHdl out = nullptr;
    const uint32_t ret = HttpApiEncodeMsg(msg->pstMemCp, ctx, msg, bChunked, ulLen, &out, aux);
    if (ret == 0) text->assign(reinterpret_cast<const char *>(out->pucData), out->ulLength);
    HttpApiSmReleaseRefString(&out);
    return ret;
}

// Decodes a message head into a new message (*msg, released by the caller also on failure);
// the text after the head becomes the message's body, except for a 1xx, 204 or 304 response,
// which has none (the text after its head is the next message).
inline uint32_t DecodeText(HttpCodecContextData *ctx, const uint8_t *data, uint32_t size,
                           uint32_t bIsRequest, HttpMsg **msg, HttpDecodeAuxData *aux) {
    *msg = nullptr;
    uint32_t ret = HttpApiDsmCreateMsg(msg);
    if (ret != 0) return ret;
    RefString ref = {size, const_cast<uint8_t *>(data), 1, nullptr};
    HttpSmString body = {0, nullptr};
    ret = HttpApiDecodeMsg(ctx, &ref, bIsRequest, *msg, &body, aux);
    const uint32_t ulCode = (*msg)->unStartLine.stStatusLine.ulHttpStatusCode;
    const bool bNoBody = (*msg)->bRequest != 1 && ((ulCode >= 100 && ulCode <= 199) || ulCode == 204 || ulCode == 304);
    if (ret == 0 && body.ulLength != 0 && !bNoBody)
        ret = HttpApiSmCreateRefString(nullptr, body.ulLength, body.pucData, &(*msg)->hdlBody);
    return ret;
}

// What one round trip of a decoded message found; empty fault = it held.
struct RoundTripResult {
    std::string first;   // encode(m)
    std::string second;  // encode(decode(encode(m)))
    std::string fault;   // which step failed, or the differences
};

// encode(m), decode it, compare with m, encode again and compare the bytes. m is changed by the
// first encode (framing and widened years), as every encode changes its message; pstBefore, when
// given, is what the decoded message is compared with in place of m (a copy of m made before).
inline RoundTripResult RoundTrip(HttpCodecContextData *ctx, HttpMsg *m, const HttpMsg *pstBefore = nullptr) {
    RoundTripResult r;
    HttpEncodeAuxData eaux = {};
    uint32_t ret = EncodeAsReceived(ctx, m, &r.first, &eaux);
    if (ret != 0) {
        r.fault = "the decoded message does not encode: code 0x" + Hex(ret) + " header type " +
                  std::to_string(eaux.enErrHdrType) + " file " + std::to_string(eaux.ulErrFileId) +
                  " line " + std::to_string(eaux.ulErrLine);
        return r;
    }
    HttpMsg *m2 = nullptr;
    HttpDecodeAuxData daux = {};
    ret = DecodeText(ctx, reinterpret_cast<const uint8_t *>(r.first.data()),
                     static_cast<uint32_t>(r.first.size()), m->bRequest, &m2, &daux);
    if (ret != 0) {
        r.fault = "the encoded text does not decode: code 0x" + Hex(ret) + " at offset " +
                  std::to_string(daux.ulErrOffset) + " (file " + std::to_string(daux.ulErrFileId) +
                  " line " + std::to_string(daux.ulErrLine) + ")";
    } else {
        ModelDiff diff;
        diff.Msg(pstBefore != nullptr ? pstBefore : m, m2);
        if (!diff.Same()) {
            r.fault = "decode(encode(m)) differs from m:\n" + diff.Text();
        } else {
            HttpEncodeAuxData eaux2 = {};
            ret = EncodeAsReceived(ctx, m2, &r.second, &eaux2);
            if (ret != 0)
                r.fault = "the message decoded from the encoded text does not encode: code 0x" + Hex(ret);
            else if (r.second != r.first)
                r.fault = "encoding is not idempotent";
        }
    }
    HttpApiDsmReleaseMsgRef(&m2);
    return r;
}

}  // namespace zorfuzz

#endif
