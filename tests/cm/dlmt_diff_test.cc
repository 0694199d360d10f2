// The delimiter against the decoder: for every input the delimiter accepts, decoding exactly the
// bytes of each message it framed (head, then body) gives a complete message and the same bytes
// less their last byte do not; a close-delimited message has neither Content-Length nor
// chunked. Every framing refusal is made by both. Inputs: the framing cases and every message
// of the codec's conformance table (tests/data/conformance/). Where the two may differ, the case
// is listed below with the reason, in one place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cm/dlmt_cases.h"
#include "cm/dlmt_driver.h"
#include "dec_framing.h"
#include "support/fake_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/dsm.h"

namespace zortest {
namespace {

// Conformance cases the decoder refuses for grammar the delimiter does not examine (method,
// URI, version, header values and names): the delimiter frames them, the core's decode refuses.
const std::set<std::string> kDecoderGrammarOnly = {
    "smuggling: CR LF inside a quoted value",  // the line ends there; `"` is a line without colon
    "smuggling: Content-Length without its colon",
    "edges: empty header name",
    "edges: header name with a character that is not a token",
    "edges: header name with non-ASCII bytes",
    "edges: non-ASCII bytes in the request target path",
    "edges: non-ASCII bytes in the request target query",
    "edges: non-ASCII bytes in an absolute-form host",
    "edges: request line with two spaces",
    "edges: request line with a trailing space",
    "edges: version in lower case",
    "edges: two Host lines",
    "edges: extension value holding a tab",
    "edges: version with two major digits",
    "edges: version with a leading zero",
};

// Conformance cases the delimiter refuses by a limit or shape of its own that the decoder does
// not share.
const std::set<std::string> kDelimiterOnly = {
};

// Rows that differ only because the decoder does not hold the framing rule yet.
const std::set<std::string> kWaitingForDecoder = {
};

struct Input {
    std::string name;
    bool bRequest;
    std::vector<uint32_t> methods;  // of the requests the responses answer
    std::string text;
    DlmtWhy why;        // the framing cases' verdict; None for conformance rows (unknown)
    bool bConformance;
};

// ---- the conformance table's messages ----

bool IsDir(const std::string &path) {
    struct stat64 st {};
    return ::stat64(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DataDir() {
    std::string src = __FILE__;
    const size_t cut = src.rfind("/cm/");
    if (cut != std::string::npos && IsDir(src.substr(0, cut) + "/data/conformance"))
        return src.substr(0, cut) + "/data/conformance";
    return "data/conformance";
}

bool Unescape(const std::string &t, std::string *out) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\\') {
            *out += t[i];
            continue;
        }
        if (++i == t.size()) return false;
        switch (t[i]) {
            case 'r': *out += '\r'; break;
            case 'n': *out += '\n'; break;
            case 't': *out += '\t'; break;
            case '0': *out += '\0'; break;
            case '\\': *out += '\\'; break;
            case '"': *out += '"'; break;
            case 'x':
                if (i + 2 >= t.size()) return false;
                *out += static_cast<char>(std::strtol(t.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
                break;
            default: return false;
        }
    }
    return true;
}

void ReadConformance(std::vector<Input> *out) {
    for (const char *file : {"framing", "smuggling", "edges", "encode"}) {
        std::ifstream in(DataDir() + "/" + file + ".txt");
        ASSERT_TRUE(in) << DataDir() << "/" << file << ".txt";
        std::string line;
        Input cur;
        bool inText = false;
        while (std::getline(in, line)) {
            if (line.rfind("=== ", 0) == 0) {
                cur = Input{std::string(file) + ": " + line.substr(4), true, {3}, "", DlmtWhy::None, true};
                inText = false;
            } else if (line == "--- request" || line == "--- response") {
                cur.bRequest = line == "--- request";
                inText = true;
            } else if (line == "--- expect") {
                if (inText) out->push_back(cur);
                inText = false;
            } else if (inText) {
                ASSERT_TRUE(Unescape(line, &cur.text)) << cur.name;
            }
        }
    }
}

std::vector<Input> Inputs() {
    std::vector<Input> all;
    for (const DlmtCase &c : DlmtCases()) {
        all.push_back(Input{c.name, c.bServer, c.methods, c.stream, c.why, false});
    }
    ReadConformance(&all);
    return all;
}

// ---- the decoder's view of one message ----

struct ExactText {
    explicit ExactText(const std::string &s)
        : bytes(new uint8_t[s.size() + 1]), ref{static_cast<uint32_t>(s.size()), bytes.get(), 1, nullptr} {
        std::memcpy(bytes.get(), s.data(), s.size());
    }
    std::unique_ptr<uint8_t[]> bytes;
    RefString ref;
};

enum class Verdict { Complete, Incomplete, Refused };

struct Decoded {
    Verdict v = Verdict::Refused;
    uint32_t enFrame = 0;
    std::string stage;
};

// Decodes text as one message: complete when the head decodes and the body its head frames is
// all there (a head without body, or one running to the close, needs the head alone).
Decoded DecodeOne(HttpCodecContextData *ctx, const std::string &text, bool bRequest, uint32_t enMethod) {
    Decoded d;
    if (text.empty()) {
        d.v = Verdict::Incomplete;
        return d;
    }
    ExactText t(text);
    HttpMsg *msg = nullptr;
    EXPECT_EQ(HttpApiDsmCreateMsg(&msg), 0u);
    HttpSmString body{};
    HttpDecodeAuxData aux{};
    const uint32_t ret = HttpApiDecodeMsg(ctx, &t.ref, bRequest ? 1 : 0, msg, &body, &aux);
    if (ret != 0) {
        // A head cut short fails too: tell it from a refusal by the same text with its end.
        d.stage = "head " + std::to_string(HTTP_ERR_KIND(ret));
        d.v = Verdict::Refused;
        HttpApiDsmReleaseMsgRef(&msg);
        return d;
    }
    uint32_t ulLen = 0;
    const uint32_t fret = HttpCodecBodyFraming(msg, &d.enFrame, &ulLen);
    if (fret != 0) {
        d.stage = "framing " + std::to_string(HTTP_ERR_KIND(fret));
        HttpApiDsmReleaseMsgRef(&msg);
        return d;
    }
    const uint32_t code = bRequest ? 0 : msg->unStartLine.stStatusLine.ulHttpStatusCode;
    const bool bNoBody = !bRequest && (enMethod == HTTP_METHOD_HEAD ||
                                       (enMethod == HTTP_METHOD_CONNECT && code >= 200 && code <= 299));
    if (bNoBody || d.enFrame == HTTP_BODY_FRAME_NONE || d.enFrame == HTTP_BODY_FRAME_CLOSE) {
        if (bNoBody) d.enFrame = HTTP_BODY_FRAME_NONE;
        d.v = (d.enFrame == HTTP_BODY_FRAME_NONE && body.ulLength != 0) ? Verdict::Refused : Verdict::Complete;
        if (d.v == Verdict::Refused) d.stage = "bytes after a head without body";
        HttpApiDsmReleaseMsgRef(&msg);
        return d;
    }
    HttpRefStrHdl entity = nullptr;
    uint32_t finished = 0, chunked = 0;
    const uint32_t bret = HttpApiDecodeBody(ctx, msg->pstMemCp, &body, msg, &entity, &finished, &chunked, &aux);
    if (bret != 0) {
        d.stage = "body " + std::to_string(HTTP_ERR_KIND(bret));
        d.v = Verdict::Refused;
    } else if (d.enFrame == HTTP_BODY_FRAME_LENGTH) {
        d.v = body.ulLength == ulLen ? Verdict::Complete
                                     : (body.ulLength < ulLen ? Verdict::Incomplete : Verdict::Refused);
        if (d.v == Verdict::Refused) d.stage = "bytes after the body";
    } else {
        d.v = finished == 1 ? Verdict::Complete : Verdict::Incomplete;
    }
    HttpApiSmReleaseRefString(&entity);
    HttpApiDsmReleaseMsgRef(&msg);
    return d;
}

uint32_t Method(const Input &in, size_t i) { return i < in.methods.size() ? in.methods[i] : 3u; }

DlmtRun Frame(const Input &in) {
    DlmtFeed feed;
    feed.bServer = in.bRequest;
    feed.methods = in.methods;
    return RunDlmt(feed, in.text, {});
}

class DlmtDiff : public ::testing::Test {
protected:
    void SetUp() override {
        const HttpHdrBit all = {{0xFFFFFFFFu, 0x000001FFu}};
        ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &all, &ctx), 0u);
    }
    void TearDown() override { HttpApiCodecCtxDeInit(&ctx); }
    HttpCodecContextData *ctx = nullptr;
};

TEST_F(DlmtDiff, MessagesTheDelimiterFramesDecodeWholeAndNotOneByteShort) {
    for (const Input &in : Inputs()) {
        SCOPED_TRACE(in.name);
        const DlmtRun run = Frame(in);
        size_t answered = 0;
        for (size_t m = 0; m < run.messages.size(); ++m) {
            const std::string &msg = run.messages[m];
            const bool bLastOpen = run.bCloseMode && m + 1 == run.messages.size();
            const bool bInterim = !in.bRequest && msg.size() > 12 && msg[9] == '1';
            const uint32_t enMethod = bInterim ? 3u : Method(in, answered);
            if (!bInterim) ++answered;
            const Decoded d = DecodeOne(ctx, msg, in.bRequest, enMethod);
            if (d.v != Verdict::Complete) {
                const bool bListed = kDecoderGrammarOnly.count(in.name) != 0 || kWaitingForDecoder.count(in.name) != 0;
                EXPECT_TRUE(bListed) << "message " << m << " framed by the delimiter does not decode whole ("
                                     << d.stage << "): " << ::testing::PrintToString(msg);
                continue;
            }
            if (bLastOpen) {
                EXPECT_EQ(d.enFrame, HTTP_BODY_FRAME_CLOSE) << "close-delimited message framed otherwise";
                continue;
            }
            EXPECT_NE(d.enFrame, HTTP_BODY_FRAME_CLOSE) << "message " << m;
            const Decoded shorter = DecodeOne(ctx, msg.substr(0, msg.size() - 1), in.bRequest, enMethod);
            EXPECT_NE(shorter.v, Verdict::Complete) << "message " << m << " is whole one byte short";
        }
    }
}

TEST_F(DlmtDiff, FramingRefusalsAreMadeByBoth) {
    for (const Input &in : Inputs()) {
        SCOPED_TRACE(in.name);
        const DlmtRun run = Frame(in);
        if (in.bConformance) {
            if (run.ulErr == 0) continue;
            // The delimiter refused: the decoder refuses the message it stopped in.
            size_t at = 0;
            for (const std::string &m : run.messages) at = in.text.find(m, at) + m.size();
            const Decoded d = DecodeOne(ctx, in.text.substr(at), in.bRequest, Method(in, run.messages.size()));
            if (kDelimiterOnly.count(in.name) != 0) continue;
            EXPECT_NE(d.v, Verdict::Complete) << "the decoder takes what the delimiter refused";
            continue;
        }
        if (in.why != DlmtWhy::Framing) continue;
        ASSERT_NE(run.ulErr, 0u);
        const Decoded d = DecodeOne(ctx, in.text, in.bRequest, Method(in, 0));
        if (kWaitingForDecoder.count(in.name) != 0) continue;
        EXPECT_EQ(d.v, Verdict::Refused) << "the decoder frames a message the delimiter refuses";
    }
}

}  // namespace
}  // namespace zortest
