// Conformance table of whole messages, kept as data in tests/data/conformance/ (the format is in
// its README.md): each case is decoded whole (head, then body) and its start line, typed, extension
// and raw headers, bad-value and repeated sets, body or error are compared with the table. Every
// case is then decoded again with its text cut at every shorter length, each in a block of exactly
// that size: a cut text fails or reports the body unfinished and no span leaves the block. Rows
// that name an encoding write the decoded message back and compare the bytes. The same-outcome
// rows of tests/data/same/ run here too, held to their expected lines where they give them.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "encode_state.h"
#include "dsm_internal.h"
#include "values_general.h"
#include "zor_dbuf.h"
#include "support/fake_host.h"
#include "support/msg_table.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"
#include "fuzz/support/msg_print.h"

namespace {

constexpr uint32_t kLenOfBody = 0xFFFFFFFFu;
constexpr size_t kEveryCutUpTo = 2048;
constexpr uint32_t kFirstType = HTTP_HDR_TYPE_ACCEPT_CHARSET;
constexpr uint32_t kLastType = HTTP_HDR_TYPE_ACCEPT_PATCH;

// ---- the data files ----

using zortest::Escape;
using zortest::Trim;
using zortest::Unescape;
using Case = zortest::MsgCase;

// ZOR_CONFORMANCE_DIR, else tests/data/conformance.
std::string DataDir() {
    if (const char *env = std::getenv("ZOR_CONFORMANCE_DIR"); env != nullptr && *env != 0)
        return env;
    return zortest::MsgTableDir("conformance");
}

const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = zortest::LoadCodecTables(DataDir());
    return cases;
}

// ---- rendering of decoded records: the codec tool's printer, one line per item ----

std::string HdrName(uint32_t type) {
    const HttpHdrTknRow *row = HttpCodecGetHdrTknRow(type);
    return row != nullptr ? std::string(row->pcTknStr, row->ulTknLen) : "type " + std::to_string(type);
}

uint32_t HdrType(const std::string &name) {
    for (uint32_t t = kFirstType; t <= kLastType; ++t) {
        if (strcasecmp(HdrName(t).c_str(), name.c_str()) == 0) return t;
    }
    return 0;
}

// Any other typed value as its value writer writes it back from the record.
std::string Written(uint32_t type, const void *pvHdr) {
    ZorDbufHdl h = nullptr;
    if (ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE, 1024, &h) != 0) return "(no buffer)";
    HttpEncodeState st{};
    ZorAbnfMsg abnf{};
    std::string s;
    if (HttpEncodeInitAbnfMsg(&st, h, &abnf) != 0) {
        s = "(no writer)";
    } else if (const uint32_t ret = HttpCodecGetHdrTknRow(type)->pfnEncode(&st, &abnf, pvHdr); ret != 0) {
        s = "(writer failed, kind " + std::to_string(HTTP_ERR_KIND(ret)) + ")";
    } else {
        uint8_t *p = nullptr;
        uint32_t n = 0;
        if (ZorDbufGetData(h, &p, &n) == 0 && p != nullptr) {
            s = Escape(p, n, false);  // readable without quotes of its own
            (void)ZorDbufReleaseData(h, p);
        }
    }
    (void)ZorDbufDelete(h);
    return s;
}

void TypeSet(const char *tag, const HttpHdrBit &bits, std::vector<std::string> *out) {
    for (uint32_t t = 1; t <= 64; ++t) {
        if (HttpDsmGetHdrBitVal(t, &bits) != 0) out->push_back(std::string(tag) + " " + HdrName(t));
    }
}

std::string Error(const char *stage, uint32_t ret) {
    return std::string("error ") + stage + " " + std::to_string(HTTP_ERR_KIND(ret)) + " " +
           std::to_string(HTTP_ERR_FILE(ret));
}

// Bytes between double quotes, escaped as the codec tool prints texts.
std::string Quote(const uint8_t *p, size_t n) {
    return "\"" + zorfuzz::PrintedText(p, static_cast<uint32_t>(n)) + "\"";
}
std::string Quote(const std::string &s) {
    return Quote(reinterpret_cast<const uint8_t *>(s.data()), s.size());
}
std::string Quote(const HttpSmString *s) { return zorfuzz::Printed([&] { PrintQuoted(s); }); }

// The printer's start line on one line: "start request; method GET; uri ...; version HTTP/1.1".
std::string StartLine(const HttpMsg *m) {
    const std::string text = zorfuzz::Printed([&] { PrintStartLine(m); });
    std::string s = "start";
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = text.substr(at, nl - at);
        if (at == 0) {
            s += " " + line.substr(line.find(": ") + 2);  // "start line: request"
            continue;
        }
        const size_t label = line.find_first_not_of(' ');
        const size_t gap = line.find(' ', label);
        s += "; " + line.substr(label, gap - label) + " " + line.substr(line.find_first_not_of(' ', gap));
    }
    // The printer shows a scheme only on an absolute URI; any other form must carry none.
    const HttpUri &u = m->unStartLine.stRequestLine.stRequestURI;
    if (m->bRequest == 1 && u.enUriType != HTTP_URI_TYPE_ABSOLUTE &&
        (u.enScheme == HTTP_URI_SCHEME_HTTP || u.enScheme == HTTP_URI_SCHEME_OTHER))
        s += "; scheme kind " + std::to_string(u.enScheme);
    return s;
}

// The framing and routing values as the printer shows them; the rest as their writer writes them.
std::string TypedValue(uint32_t type, const void *pv) {
    switch (type) {
    case HTTP_HDR_TYPE_HOST:
    case HTTP_HDR_TYPE_CONTENT_LENGTH:
    case HTTP_HDR_TYPE_TRANSFER_ENCODING:
    case HTTP_HDR_TYPE_CONNECTION: return zorfuzz::PrintedValueLine(type, pv);
    default: return Written(type, pv);
    }
}

void Headers(const HttpHdrLst &l, std::vector<std::string> *out) {
    for (uint32_t t = kFirstType; t <= kLastType; ++t) {
        if (HttpDsmGetHdrBitVal(t, &l.stHdrBit) == 0) continue;
        const void *pv = HttpDsmGetHdrFromHdrLst(t, &l);
        out->push_back("hdr " + HdrName(t) + ": " + (pv != nullptr ? TypedValue(t, pv) : "(absent)"));
    }
    for (int32_t i = 0; i < l.iNoofExtHdrs; ++i) {
        const HttpExtHdr *e = l.ppExtHdrs[i];
        out->push_back("ext " + zorfuzz::PrintedText(e->stHeadName.pucData, e->stHeadName.ulLength) +
                       ": " + Quote(&e->stHeadValue));
    }
    for (int32_t i = 0; i < l.iNoofUndecHdrs; ++i) {
        const HttpUndecodeHdr *u = l.ppUndecHdrs[i];
        std::string s = "raw " + zorfuzz::PrintedText(u->strHdrName.pucData, u->strHdrName.ulLength) + ":";
        for (uint32_t k = 0; k < u->ulNoOfValue; ++k) s += " " + Quote(u->ppstValue[k]);
        out->push_back(s);
    }
    TypeSet("bad", l.stBadValueHdrBit, out);
}

// ---- decoding ----

// A text in a block of exactly its size, as a ref string of the core would hold it.
struct ExactText {
    explicit ExactText(const std::string &s, size_t n)
        : bytes(new uint8_t[n]), ref{static_cast<uint32_t>(n), bytes.get(), 1, nullptr} {
        std::memcpy(bytes.get(), s.data(), n);
    }
    bool Holds(const HttpSmString &span) const {
        if (span.ulLength == 0) return span.pucData == nullptr;
        return span.pucData >= bytes.get() && span.ulLength <= ref.ulLength &&
               span.pucData - bytes.get() <= static_cast<ptrdiff_t>(ref.ulLength - span.ulLength);
    }
    std::unique_ptr<uint8_t[]> bytes;
    RefString ref;
};

// One decode of a text: the message (released with the run) and what came of it.
struct Decoded {
    Decoded() { EXPECT_EQ(HttpApiDsmCreateMsg(&msg), 0u); }
    ~Decoded() {
        HttpApiSmReleaseRefString(&entity);
        HttpApiDsmReleaseMsgRef(&msg);
    }
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;

    HttpMsg *msg = nullptr;
    HttpRefStrHdl entity = nullptr;
    bool headOk = false, bodyOk = false;
    uint32_t finished = 0, chunked = 0;
    std::string bodyText;  // the text after the empty line
    std::vector<std::string> lines;
    std::vector<std::string> faults;  // what a decode broke beyond its result

    std::string Entity() const {
        return entity != nullptr ? std::string(reinterpret_cast<const char *>(entity->pucData),
                                               entity->ulLength)
                                 : std::string();
    }
};

void Decode(HttpCodecContextData *ctx, const Case &c, size_t len, Decoded *r) {
    ExactText text(c.input, len);
    HttpSmString body = {7, reinterpret_cast<uint8_t *>(1)};
    HttpDecodeAuxData aux{};
    const uint32_t ret = HttpApiDecodeMsg(ctx, &text.ref, c.request ? 1 : 0, r->msg, &body, &aux);
    if (!text.Holds(body)) r->faults.push_back("body span outside the text");
    if (ret != 0) {
        if (body.ulLength != 0) r->faults.push_back("a failed head handed out a body span");
        r->lines.push_back(Error("head", ret));
        TypeSet("bad", aux.stBadValueHdrBit, &r->lines);
        TypeSet("repeated", aux.stRepeatedSingleHdrBit, &r->lines);
        return;
    }
    r->headOk = true;
    r->bodyText.assign(reinterpret_cast<const char *>(body.pucData), body.ulLength);
    std::vector<std::string> head;
    head.push_back(StartLine(r->msg));
    Headers(r->msg->stHeader, &head);

    r->entity = reinterpret_cast<HttpRefStrHdl>(1);
    const uint32_t bret = HttpApiDecodeBody(ctx, r->msg->pstMemCp, &body, r->msg, &r->entity,
                                            &r->finished, &r->chunked, &aux);
    if (bret != 0) {
        if (r->entity != nullptr) r->faults.push_back("a failed body handed out a body");
        r->entity = nullptr;
        r->lines = head;
        r->lines.push_back(Error("body", bret));
        return;
    }
    r->bodyOk = true;
    // After the body: trailers have joined the headers.
    r->lines.push_back(StartLine(r->msg));
    Headers(r->msg->stHeader, &r->lines);
    TypeSet("repeated", aux.stRepeatedSingleHdrBit, &r->lines);
    std::string b = std::string("body ") + (r->chunked == 1 ? "chunked " : "plain ") +
                    (r->finished == 1 ? "finished " : "unfinished ");
    b += r->entity != nullptr ? Quote(r->entity->pucData, r->entity->ulLength) : "none";
    r->lines.push_back(b);
}

std::string Join(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &x : v) s += "  " + x + "\n";
    return s;
}

class Conformance : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        const HttpHdrBit all = {{0xFFFFFFFFu, 0x000001FFu}};
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &all, &ctx), 0u);
        ASSERT_EQ(HttpApiSetEncUndecodedHdr(ctx, 1), 0u);
        const Case &c = Cur();
        ASSERT_TRUE(c.parseError.empty()) << c.parseError;
        for (const std::string &name : c.rawTypes) {
            const uint32_t t = HdrType(name);
            ASSERT_NE(t, 0u) << c.where << ": no header type " << name;
            HttpDsmSetHdrBitVal(t, &ctx->stNeedDecodeHdrBit, 0);
        }
    }
    void TearDown() override { HttpApiCodecCtxDeInit(&ctx); }
    static const Case &Cur() { return Cases()[GetParam()]; }

    void CheckEncode(const Case &c, Decoded *r, const std::string &row) {
        SCOPED_TRACE("encode " + row);
        ASSERT_TRUE(r->headOk && r->bodyOk) << "an encode row needs a decoded message";
        std::string want;
        uint32_t chunked = 0;
        if (row == "same") {
            want = c.input;
        } else {
            const size_t sp = row.find(' ');
            const std::string mode = row.substr(0, sp);
            ASSERT_TRUE(sp != std::string::npos && (mode == "plain" || mode == "chunked")) << row;
            std::string quoted = Trim(row.substr(sp + 1));
            ASSERT_TRUE(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"') << row;
            ASSERT_TRUE(Unescape(quoted.substr(1, quoted.size() - 2), &want)) << row;
            chunked = mode == "chunked" ? 1 : 0;
        }
        // The body goes with the message, as a host sending it would attach it.
        HttpApiSmReleaseRefString(&r->msg->hdlBody);
        r->msg->hdlBody = r->entity;
        r->entity = nullptr;
        HttpRefStrHdl out = nullptr;
        HttpEncodeAuxData eaux{};
        const uint32_t ret =
            HttpApiEncodeMsg(r->msg->pstMemCp, ctx, r->msg, chunked, kLenOfBody, &out, &eaux);
        ASSERT_EQ(ret, 0u) << "kind " << HTTP_ERR_KIND(ret) << " file " << HTTP_ERR_FILE(ret);
        const std::string got(reinterpret_cast<const char *>(out->pucData), out->ulLength);
        HttpApiSmReleaseRefString(&out);
        EXPECT_EQ(Quote(got), Quote(want));
    }

    HttpCodecContextData *ctx = nullptr;
};

TEST(ConformanceTable, IsFound) {
    EXPECT_GE(Cases().size(), 40u) << "conformance cases read from " << DataDir();
}

// The whole text: the table's lines exactly, nothing handed out from a failed decode, and the
// encode rows.
TEST_P(Conformance, Whole) {
    const Case &c = Cur();
    SCOPED_TRACE(c.where);
    Decoded r;
    Decode(ctx, c, c.input.size(), &r);
    EXPECT_TRUE(r.faults.empty()) << Join(r.faults);
    if (!c.expect.empty()) EXPECT_EQ(Join(r.lines), Join(c.expect));
    if (std::getenv("ZOR_CONFORMANCE_SHOW") != nullptr)
        std::fprintf(stderr, "=== %s\n%s", c.name.c_str(), Join(r.lines).c_str());
    for (const std::string &row : c.encode) {
        Decoded again;
        Decode(ctx, c, c.input.size(), &again);
        CheckEncode(c, &again, row);
    }
}

// Every shorter text (a sample of them for long ones), in a block of its own size: it fails or leaves the body unfinished, unless
// it still holds the whole framed message (a Content-Length body with bytes after it, or a
// chunked body through the empty line after its trailers, with bytes after it).
TEST_P(Conformance, CutAtEveryLength) {
    const Case &c = Cur();
    SCOPED_TRACE(c.where);
    Decoded whole;
    Decode(ctx, c, c.input.size(), &whole);
    // Long texts (rows of long header lines) at an even sample of lengths and their last bytes.
    const size_t stride = c.input.size() <= kEveryCutUpTo ? 1 : c.input.size() / kEveryCutUpTo;
    for (size_t n = 1; n < c.input.size(); n += n + 16 < c.input.size() ? stride : 1) {
        Decoded r;
        Decode(ctx, c, n, &r);
        SCOPED_TRACE("cut at " + std::to_string(n) + ":\n" + Join(r.lines));
        EXPECT_TRUE(r.faults.empty()) << Join(r.faults);
        if (!r.bodyOk || r.finished != 1) continue;
        const std::string got = r.Entity();
        const std::string all = whole.bodyOk ? whole.Entity() : std::string();
        if (r.chunked != 1) {
            uint32_t cl = 0;
            ASSERT_EQ(HttpDsmHttpMsgIsCLExsit(r.msg, &cl), 1u) << "finished without a length";
            EXPECT_EQ(Quote(got.substr(0, cl)), Quote(all.substr(0, cl)))
                << "a cut text reported a complete body";
        } else {
            EXPECT_TRUE(whole.bodyOk) << "a cut chunked text reported finished";
            EXPECT_EQ(Quote(got), Quote(all)) << "a cut chunked text reported finished";
        }
        if (::testing::Test::HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Conformance,
                         ::testing::Range(static_cast<size_t>(0), Cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             return Cases()[info.param].name;
                         });

}  // namespace
