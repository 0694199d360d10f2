// Request lines, status lines and every URI form, decoded from exactly sized heap copies of
// their text: the fields decoded, the kinds of failures and where they were recorded, every
// prefix of a line (which must fail, never read past its end), and allocation failures.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_ctx.h"
#include "codec_tables.h"
#include "dec_startline.h"
#include "decode_state.h"
#include "zor_abnf.h"
#include "support/fake_host.h"
#include "support/http_err.h"

namespace {

using namespace std::string_literals;
using zortest::FakeHost;

// File number expected in result codes (HTTP_ERR_FILE) and in the error record (ulErrFileId). 81
// is 0x51, so the log checks below that look for "Ret=0x51" depend on this number too and must
// change with it.
constexpr uint32_t kFile = 81;
// Position 0 is a real one (an empty request line fails there), so a failure that recorded nothing
// needs a value outside the range of offsets.
constexpr int32_t kNotRecorded = -1;

// A missing string prints as "<null>" and an empty one as "", so the tables can tell them apart.
// The text is built from pointer and length, so bytes such as NUL survive and no terminator is
// needed.
std::string Str(const HttpSmString *s) {
    if (s == nullptr) return "<null>";
    return std::string(reinterpret_cast<const char *>(s->pucData), s->ulLength);
}

// The host type decides which member of uHostContent may be read. A type without a case here
// prints as its number, so the content is not misread as a pointer or an address.
std::string DescribeHost(const HttpHostPort *h) {
    std::string out = " host=";
    char buf[INET6_ADDRSTRLEN] = {};
    switch (h->enHostType) {
        case HTTP_HOST_TYPE_REG_NAME:
            // A null name prints as nothing, the same as an empty one. The rows that expect "
            // host=name: port=-1" therefore do not say which of the two was decoded;
            // FailedIpv6LeavesNoStaleNamePointer checks the pointer itself.
            out += "name:" + (h->uHostContent.pstrRegName ? Str(h->uHostContent.pstrRegName) : "");
            break;
        case HTTP_HOST_TYPE_IPV4:
            out += "v4:"s + inet_ntop(AF_INET, h->uHostContent.aucIpAddr, buf, sizeof buf);
            break;
        case HTTP_HOST_TYPE_IPV6:
        case HTTP_HOST_TYPE_IPV6_V4:
            // "v64" marks an address written with an IPv4 tail. inet_ntop prints its own normal
            // form, so expectations hold that and not the input: [2001:DB8::A] is expected as
            // 2001:db8::a.
            out += (h->enHostType == HTTP_HOST_TYPE_IPV6 ? "v6:"s : "v64:"s) +
                   inet_ntop(AF_INET6, h->uHostContent.aucIpAddr, buf, sizeof buf);
            // 0xFFFFFFFF stands for "no scope", so a scope of 0 still prints as "/0". The largest
            // scope the tables decode is 4294967294, one below that mark.
            if (h->ulScopeId != 0xFFFFFFFFu) out += "/" + std::to_string(h->ulScopeId);
            break;
        default:
            out += "type" + std::to_string(h->enHostType);
    }
    return out + " port=" + std::to_string(h->iPort);
}

// Parts are printed only when their pointer is set, so a part wrongly set or lost changes the
// string. For "/a?" the expected text has no query= at all: an empty query must leave pstQuery
// null.
std::string DescribeUri(const HttpUri &u) {
    std::string out = "type=" + std::to_string(u.enUriType);
    // The "*" form has no other parts, so it returns here. The flag is negative: star=0 is the
    // right value for "*".
    if (u.enUriType == HTTP_URI_TYPE_ASTERISK) return out + " star=" + std::to_string(u.bIsNotAsterisk);
    if (u.enScheme == HTTP_URI_SCHEME_HTTP) out += " http";
    if (u.enScheme == HTTP_URI_SCHEME_OTHER) out += " scheme=" + Str(u.pstScheme);
    if (u.pstUserInfo) out += " user=" + Str(u.pstUserInfo);
    if (u.pstHostPort) out += DescribeHost(u.pstHostPort);
    if (u.pstPath) out += " path=" + Str(u.pstPath);
    if (u.pstQuery) out += " query=" + Str(u.pstQuery);
    return out;
}

// A request-URI says whether it is "*" (the URIs of header values leave that word alone).
std::string DescribeReqUri(const HttpUri &u) {
    // The flag is added only when it is wrong. Table rows need not mention it, yet a row of any
    // form but "*" fails if the decoder leaves it at something other than 1.
    std::string out = DescribeUri(u);
    if (u.enUriType != HTTP_URI_TYPE_ASTERISK && u.bIsNotAsterisk != 1)
        out += " bIsNotAsterisk=" + std::to_string(u.bIsNotAsterisk);
    return out;
}

std::string DescribeVersion(const HttpVersion &v) {
    return "v=" + std::to_string(v.ucMajor) + "." + std::to_string(v.ucMinor);
}

std::string DescribeRequestLine(const HttpRequestLine &r) {
    // Indexed by enMethodType, so the order must follow the method numbers. Index 1 is the
    // extension method, whose own text is appended below.
    static const char *const kNames[] = {"?",   "ext",    "OPTIONS", "GET",     "HEAD", "POST",
                                         "PUT", "DELETE", "TRACE",   "CONNECT", "PATCH"};
    const uint32_t t = r.stMethod.enMethodType;
    // The bound is the length of kNames; a name added to the table needs this number raised, or it
    // prints as "?".
    std::string out = t < 11 ? kNames[t] : "?";
    if (t == HTTP_METHOD_EXTENSION) out += ":" + Str(r.stMethod.pstrMethodType);
    return out + " " + DescribeReqUri(r.stRequestURI) + " " + DescribeVersion(r.stHttpVersion);
}

std::string DescribeStatusLine(const HttpStatusLine &s) {
    // A null data pointer is turned into a null string so that "200 " followed by the line end
    // prints [<null>], while a phrase of one space prints [ ].
    return DescribeVersion(s.stHttpVersion) + " " + std::to_string(s.ulHttpStatusCode) + " [" +
           Str(s.stReasonPhrase.pucData ? &s.stReasonPhrase : nullptr) + "]";
}

// An exactly sized heap copy of a text.
struct Exact {
    // No terminator is added, so the byte after the text lies outside the block. An empty text
    // still gets a valid pointer, since new of zero elements does not return null.
    explicit Exact(const std::string &s) : data(new uint8_t[s.size()]), len(static_cast<uint32_t>(s.size())) {
        std::memcpy(data.get(), s.data(), s.size());
    }
    std::unique_ptr<uint8_t[]> data;
    uint32_t len;
};

// A memory control whose blocks are poisoned (no zero-fill) and whose n-th allocation fails.
class CountingMem {
public:
    // The control carries a pointer back to this object, so the object must stay where it was
    // built: in a copy, m_cp would still lead to the first one.
    CountingMem() : m_cp{this, &Alloc, &Free} {}
    HttpMemCp *cp() { return &m_cp; }
    // Counts every request, the refused one included. The count of a successful run is therefore
    // the range of failAt values worth trying.
    uint32_t calls = 0;
    // 0 refuses nothing, because the count is raised to 1 before the first comparison.
    uint32_t failAt = 0;

private:
    static void *Alloc(HttpMemCp *pstMemCp, uint32_t ulSize) {
        auto *self = static_cast<CountingMem *>(pstMemCp->pvCtx);
        // Only the call with this number is refused and later ones succeed again, so a decoder
        // that ignored the refusal and went on would be seen returning success.
        if (++self->calls == self->failAt) return nullptr;
        self->m_blocks.emplace_back(new uint8_t[ulSize]);
        // The fill makes a field the decoder forgot to set show up as a wrong value or a bad
        // pointer, where zeroed memory would hide it.
        std::memset(self->m_blocks.back().get(), 0xA5, ulSize);
        return self->m_blocks.back().get();
    }
    static void Free(void *) {}  // the blocks go with the holder
    HttpMemCp m_cp;
    // Growing the vector moves the owning pointers but not the blocks, so addresses already handed
    // out stay valid until this object is destroyed. It must outlive any record decoded through
    // it.
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
};

// A text and either the decoded fields or the failure: its kind, its file (0 for a bare value)
// and the recorded position.
struct LineCase {
    // A std::string and not a C string, because some rows hold a NUL inside the text (written with
    // the s suffix) and would otherwise end there.
    std::string text;
    // RunCases chooses by this pointer, not by kind: non-null means the decode must succeed, and
    // the remaining fields, zero by aggregate initialisation, are not looked at.
    const char *expect;  // decoded fields when kind is 0
    uint32_t kind;
    uint32_t file;
    // Counted in bytes from the start of the text, from 0; kNotRecorded if the failure left no
    // error record.
    int32_t offset;
};

// A decode state and a scanner over an exactly sized heap copy of a text, so that a read past
// its end is caught under ASan.
class StartLineTest : public ::testing::Test {
protected:
    // Each test gets its own character set and memory. The set is filled from the codec's class
    // table, one entry for each of the 256 byte values; without it the readers cannot classify
    // text, which BareValuesAreLoggedAndCarryNoFile uses to force a failure.
    void SetUp() override {
        ASSERT_EQ(HttpCodecRegPlatformMem(), 0u);
        m_charset = ZorAbnfChrsetCreate(ZOR_ABNF_WORD_SIZE, 0);
        ASSERT_NE(m_charset, 0u);
        ASSERT_EQ(ZorAbnfChrsetCopy(m_charset, HttpCharClassTable.data(), 256), 0u);
        ASSERT_EQ(HttpApiMmUsrCreateBufMem(4096, 4096, &m_mem), 0u);
    }
    // Checked with EXPECT so that the character set is deleted even when releasing the memory
    // fails. Records decoded into m_mem must not be used after this.
    void TearDown() override {
        EXPECT_EQ(HttpApiMmUsrReleaseBufMem(&m_mem), 0u);
        EXPECT_EQ(ZorAbnfChrsetDelete(m_charset), 0u);
    }

public:  // the decoders are named through member pointers by the tests
    // Starts a new decode: copy of the text, decode state and scanner are all replaced. Only the
    // latest text can be scanned, and a test that wants to alter m_info must do so after this
    // call, as its changes are wiped here.
    ZorAbnfMsg *Scan(const std::string &text, HttpMemCp *pstMemCp = nullptr) {
        m_text = std::make_unique<Exact>(text);
        // Clears the error record of the previous text; ErrOffset would otherwise report the old
        // position for a decode that recorded none.
        m_info = HttpDecodeInfo{};
        m_info.ulCharsetId = m_charset;
        // The decode state and the scanner get the same memory control, so a failing control
        // passed by a test covers the allocations of both.
        m_info.pstMemCp = pstMemCp ? pstMemCp : m_mem;
        m_msg = ZorAbnfMsg{};
        const ZorAbnfStr st{m_text->data.get(), m_text->len};
        EXPECT_EQ(ZorAbnfMsgInit(&m_msg, &g_stHttpCodecAbnfPreds, st, m_info.pstMemCp, ZOR_ABNF_MODE_READ), 0u);
        return &m_msg;
    }
    uint32_t DecodeRequest(const std::string &text, HttpRequestLine *r, HttpMemCp *mem = nullptr) {
        *r = HttpRequestLine{};
        // Scan refills m_info while the arguments are evaluated. That is sound in either order,
        // because only the address of m_info is passed and the reader starts after both are done.
        return HttpDecodeRequestLine(&m_info, Scan(text, mem), r);
    }
    uint32_t DecodeStatus(const std::string &text, HttpStatusLine *s, HttpMemCp *mem = nullptr) {
        *s = HttpStatusLine{};
        return HttpDecodeStatusLine(&m_info, Scan(text, mem), s);
    }
    uint32_t DecodeReqUri(const std::string &text, HttpUri *u, HttpMemCp *mem = nullptr) {
        *u = HttpUri{};
        // This reader wants the whole text to be the URI: "/a " fails here, while in a request
        // line the same space ends the URI.
        return HttpDecodeAndValidateReqURI(&m_info, Scan(text, mem), u);
    }
    // Decodes every case: a success must take the whole text and record no position; a failure
    // must have the case's kind, file and recorded position.
    template <typename Rec, size_t N>
    void RunCases(const LineCase (&cases)[N],
                  uint32_t (StartLineTest::*decode)(const std::string &, Rec *, HttpMemCp *),
                  std::string (*describe)(const Rec &));
    // The recorded position, or kNotRecorded.
    int32_t ErrOffset() const {
        // The file number tells whether anything was recorded; the offset cannot, as 0 is a valid
        // position.
        if (m_info.ulErrFileId == 0) return kNotRecorded;
        EXPECT_EQ(m_info.ulErrFileId, kFile);
        EXPECT_NE(m_info.ulErrLine, 0u);
        return static_cast<int32_t>(m_info.ulErrOffset);
    }

    uint32_t m_charset = 0;
    HttpMemCp *m_mem = nullptr;
    std::unique_ptr<Exact> m_text;
    HttpDecodeInfo m_info{};
    // Keeps the scanner's place after a decode, so that ZorAbnfLeft can tell how much of m_text
    // was not taken.
    ZorAbnfMsg m_msg{};
};


// Checks kind and file but not the source line, which may move. A row with file 0 expects a bare
// value, so there the whole code must equal the kind.
void ExpectFailure(uint32_t ret, const LineCase &c, int32_t offset) {
    EXPECT_NE(ret, 0u);
    EXPECT_EQ(HTTP_ERR_KIND(ret), c.kind) << std::hex << ret;
    EXPECT_EQ(HTTP_ERR_FILE(ret), c.file) << std::hex << ret;
    if (c.file == 0) EXPECT_EQ(ret, c.kind) << "a bare value has no line either";
    EXPECT_EQ(offset, c.offset);
}

// Rec is deduced from the reader and the describer together, so a table cannot be run with a
// mismatched pair.
template <typename Rec, size_t N>
void StartLineTest::RunCases(const LineCase (&cases)[N],
                             uint32_t (StartLineTest::*decode)(const std::string &, Rec *, HttpMemCp *),
                             std::string (*describe)(const Rec &)) {
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.text);
        Rec rec;
        // The null memory control selects m_mem. It has to be spelled out, since default arguments
        // do not apply to calls through a member pointer.
        const uint32_t ret = (this->*decode)(c.text, &rec, nullptr);
        if (c.expect != nullptr) {
            // Ends the whole table when a good row fails to decode, as its record cannot be
            // described. The failure rows use EXPECT and go on to the next row.
            ASSERT_EQ(ret, 0u) << std::hex << ret;
            EXPECT_EQ(describe(rec), c.expect);
            EXPECT_EQ(ErrOffset(), kNotRecorded);
            EXPECT_EQ(ZorAbnfLeft(&m_msg), 0u);
        } else {
            ExpectFailure(ret, c, ErrOffset());
        }
    }
}

// Positions show where reading stopped. In "GET /a  HTTP/1.1" the second space is byte 7, where
// "HTTP" was due. For versions, 257 does not fit and is recorded at its first digit, byte 11; 255
// fits but has too many digits and is recorded behind them, byte 14.
const LineCase kRequestLines[] = {
    // methods: exact letters only
    {"GET * HTTP/1.1\r\n", "GET type=1 star=0 v=1.1"},
    {"OPTIONS * HTTP/1.0\r\n", "OPTIONS type=1 star=0 v=1.0"},
    {"HEAD /a HTTP/1.1\r\n", "HEAD type=4 path=/a v=1.1"},
    {"POST /a HTTP/1.1\r\n", "POST type=4 path=/a v=1.1"},
    {"PUT /a HTTP/1.1\r\n", "PUT type=4 path=/a v=1.1"},
    {"DELETE /a HTTP/1.1\r\n", "DELETE type=4 path=/a v=1.1"},
    {"TRACE /a HTTP/1.1\r\n", "TRACE type=4 path=/a v=1.1"},
    {"PATCH /a HTTP/1.1\r\n", "PATCH type=4 path=/a v=1.1"},
    {"get / HTTP/1.1\r\n", "ext:get type=4 path=/ v=1.1"},
    {"DELETX / HTTP/1.1\r\n", "ext:DELETX type=4 path=/ v=1.1"},
    {"M-SEARCH * HTTP/1.1\r\n", "ext:M-SEARCH type=1 star=0 v=1.1"},
    {"PROPFIND /dav/ HTTP/1.1\r\n", "ext:PROPFIND type=4 path=/dav/ v=1.1"},
    // abs_path with and without a query; '#' stays in the path or query
    {"GET /a/b?x=1&y HTTP/1.1\r\n", "GET type=4 path=/a/b query=x=1&y v=1.1"},
    {"GET /a? HTTP/1.1\r\n", "GET type=4 path=/a v=1.1"},
    {"GET /a#f?q#g HTTP/1.1\r\n", "GET type=4 path=/a#f query=q#g v=1.1"},
    {"GET /%7Euser/%41 HTTP/1.1\r\n", "GET type=4 path=/%7Euser/%41 v=1.1"},
    {"GET //x HTTP/1.1\r\n", "GET type=4 path=//x v=1.1"},
    // absoluteURI: scheme, userinfo, every host form, port, path, query
    {"GET http://example.com:8080/p/q?x=1 HTTP/1.1\r\n",
     "GET type=2 http host=name:example.com port=8080 path=/p/q query=x=1 v=1.1"},
    {"GET HTTP://example.com/ HTTP/1.1\r\n", "GET type=2 scheme=HTTP host=name:example.com port=-1 path=/ v=1.1"},
    {"GET ftp+x.y-z://h HTTP/1.1\r\n", "GET type=2 scheme=ftp+x.y-z host=name:h port=-1 v=1.1"},
    {"GET http://user@h.example/ HTTP/1.1\r\n", "GET type=2 http user=user host=name:h.example port=-1 path=/ v=1.1"},
    {"GET http://u%40x;a=b@h/ HTTP/1.1\r\n", "GET type=2 http user=u%40x;a=b host=name:h port=-1 path=/ v=1.1"},
    {"GET http://h:/ HTTP/1.1\r\n", "GET type=2 http host=name:h port=-1 path=/ v=1.1"},
    {"GET http://h:0/ HTTP/1.1\r\n", "GET type=2 http host=name:h port=0 path=/ v=1.1"},
    {"GET http://h:65535/ HTTP/1.1\r\n", "GET type=2 http host=name:h port=65535 path=/ v=1.1"},
    {"GET http://ex%41mple.com/ HTTP/1.1\r\n", "GET type=2 http host=name:ex%41mple.com port=-1 path=/ v=1.1"},
    {"GET http://1.2.3.4:80/ HTTP/1.1\r\n", "GET type=2 http host=v4:1.2.3.4 port=80 path=/ v=1.1"},
    {"GET http://1.2.3.4.5/ HTTP/1.1\r\n", "GET type=2 http host=name:1.2.3.4.5 port=-1 path=/ v=1.1"},
    {"GET http://01.2.3.4/ HTTP/1.1\r\n", "GET type=2 http host=name:01.2.3.4 port=-1 path=/ v=1.1"},
    {"GET http://[::1]:8080/ HTTP/1.1\r\n", "GET type=2 http host=v6:::1 port=8080 path=/ v=1.1"},
    {"GET http://[fe80::1/3]/ HTTP/1.1\r\n", "GET type=2 http host=v6:fe80::1/3 port=-1 path=/ v=1.1"},
    {"GET http://[::ffff:192.0.2.1]/ HTTP/1.1\r\n", "GET type=2 http host=v64:::ffff:192.0.2.1 port=-1 path=/ v=1.1"},
    {"GET http://[2001:DB8::A]:1/x?y HTTP/1.1\r\n",
     "GET type=2 http host=v6:2001:db8::a port=1 path=/x query=y v=1.1"},
    {"GET http://h HTTP/1.1\r\n", "GET type=2 http host=name:h port=-1 v=1.1"},
    {"GET http:/a HTTP/1.1\r\n", "GET type=2 http path=/a v=1.1"},
    {"GET http:?q HTTP/1.1\r\n", "GET type=2 http query=q v=1.1"},
    {"GET mailto:a@b HTTP/1.1\r\n", "GET type=2 scheme=mailto path=a@b v=1.1"},
    // CONNECT takes an authority; in other letter case it is an extension method
    {"CONNECT example.com:443 HTTP/1.1\r\n", "CONNECT type=5 host=name:example.com port=443 v=1.1"},
    {"CONNECT [::1]:443 HTTP/1.1\r\n", "CONNECT type=5 host=v6:::1 port=443 v=1.1"},
    {"connect example.com:443 HTTP/1.1\r\n", "ext:connect type=2 scheme=example.com path=443 v=1.1"},
    // versions: one digit each side, no range here
    {"GET / HTTP/0.9\r\n", "GET type=4 path=/ v=0.9"},
    {"GET / HTTP/9.9\r\n", "GET type=4 path=/ v=9.9"},
    {"GET http://u:p@h/ HTTP/1.1\r\n", "GET type=2 http user=u:p host=name:h port=-1 path=/ v=1.1"},

    // failures: kind, file, recorded position
    {"", nullptr, 407, kFile, 0},
    {" GET / HTTP/1.1\r\n", nullptr, 407, kFile, 0},
    {"\0GET / HTTP/1.1\r\n"s, nullptr, 407, kFile, 0},
    {"GET\t/ HTTP/1.1\r\n", nullptr, 410, kFile, 3},
    {"GET  / HTTP/1.1\r\n", nullptr, 412, kFile, 4},  // nothing skips white space
    {"GET :/ HTTP/1.1\r\n", nullptr, 412, kFile, 4},
    {"GET http//x HTTP/1.1\r\n", nullptr, 410, kFile, kNotRecorded},  // no ':' after the scheme
    {"GET /a  HTTP/1.1\r\n", nullptr, 439, kFile, 7},
    {"GET /a\0b HTTP/1.1\r\n"s, nullptr, 410, kFile, 6},
    {"GET /a b HTTP/1.1\r\n", nullptr, 439, kFile, 7},
    {"GET *x HTTP/1.1\r\n", nullptr, 410, kFile, 5},
    {"GET /%7 HTTP/1.1\r\n", nullptr, 410, kFile, 5},
    {"GET http://[zz]/ HTTP/1.1\r\n", nullptr, 410, kFile, 11},  // empty host, stuck at '['
    {"GET http://[::1/]/ HTTP/1.1\r\n", nullptr, 410, kFile, 11},  // scope without digits
    {"GET http://[::1 HTTP/1.1\r\n", nullptr, 410, kFile, kNotRecorded},  // no ']'
    {"GET http://[::1]<x HTTP/1.1\r\n", nullptr, 410, kFile, 16},
    {"GET http://h:!x HTTP/1.1\r\n", nullptr, 410, kFile, 13},
    {"GET http://h:65536/ HTTP/1.1\r\n", nullptr, 411, kFile, 13},  // a port never wraps
    {"GET http://h:99999999999/ HTTP/1.1\r\n", nullptr, 411, kFile, 13},
    {"CONNECT [zz]:443 HTTP/1.1\r\n", nullptr, 410, kFile, 8},
    {"GET / HTTP1.1\r\n", nullptr, 439, kFile, 6},
    {"GET / http/1.1\r\n", nullptr, 439, kFile, 6},
    {"GET / HTTP/257.1\r\n", nullptr, 417, kFile, 11},  // never wraps to 1.1
    {"GET / HTTP/1.256\r\n", nullptr, 417, kFile, 13},
    {"GET / HTTP/255.255\r\n", nullptr, 417, kFile, 14},
    {"GET / HTTP/01.1\r\n", nullptr, 417, kFile, 13},
    {"GET / HTTP/1.01\r\n", nullptr, 417, kFile, 15},
    {"GET / HTTP/x.1\r\n", nullptr, 417, kFile, 11},
    {"GET / HTTP/1\r\n", nullptr, 410, kFile, 12},
    {"GET / HTTP/1.\r\n", nullptr, 417, kFile, 13},
    {"GET / HTTP/1.1", nullptr, 413, kFile, 14},
    {"GET / HTTP/1.1\n", nullptr, 413, kFile, 14},
    {"GET / HTTP/1.1\r", nullptr, 413, kFile, 14},
    {"GET / HTTP/1.1\r\r\n", nullptr, 413, kFile, 14},
    {"GET / HTTP/1.1 \r\n", nullptr, 413, kFile, 14},
    {"GET / HTTP/1.1\0\r\n"s, nullptr, 413, kFile, 14},
    {"GET / HTTP/1.1\r\n x\r\n", nullptr, 413, kFile, 14},  // a folded line end is no end
};

TEST_F(StartLineTest, RequestLines) { RunCases(kRequestLines, &StartLineTest::DecodeRequest, DescribeRequestLine); }

// The code is printed as a number, so "000" is expected as 0. It starts at byte 9: "9999" is read
// and then refused for its digit count, at byte 13, and 4294967295 likewise at byte 19, but
// 4294967296 exceeds 32 bits and is recorded at byte 9.
const LineCase kStatusLines[] = {
    {"HTTP/1.1 200 OK\r\n", "v=1.1 200 [OK]"},
    {"HTTP/1.0 404 Not Found\r\n", "v=1.0 404 [Not Found]"},
    {"HTTP/1.1 200 \r\n", "v=1.1 200 [<null>]"},
    {"HTTP/1.1 200  \r\n", "v=1.1 200 [ ]"},
    {"HTTP/1.1 999 X\r\n", "v=1.1 999 [X]"},
    {"HTTP/1.1 000 X\r\n", "v=1.1 0 [X]"},
    {"HTTP/0.9 200 a:b \"c\" (d) %zz \x7F\xC3\xA9\r\n", "v=0.9 200 [a:b \"c\" (d) %zz \x7F\xC3\xA9]"},
    {"HTTP/2.0 101 \r\n", "v=2.0 101 [<null>]"},

    {"", nullptr, 439, kFile, 0},
    {"http/1.1 200 OK\r\n", nullptr, 439, kFile, 0},
    {"HTTP/1.1 200\r\n", nullptr, 410, kFile, 12},  // the SP after the code is required
    {"HTTP/1.1  200 OK\r\n", nullptr, 410, kFile, 9},
    {"HTTP/1.1 -1 OK\r\n", nullptr, 410, kFile, 9},
    // a status code is exactly three digits
    {"HTTP/1.1 9999 X\r\n", nullptr, 410, kFile, 13},
    {"HTTP/1.1 2 OK\r\n", nullptr, 410, kFile, 10},
    {"HTTP/1.1 4294967295 X\r\n", nullptr, 410, kFile, 19},
    {"HTTP/1.1 4294967296 X\r\n", nullptr, 410, kFile, 9},  // never wraps
    {"HTTP/1.1\t200 OK\r\n", nullptr, 410, kFile, 8},
    {"HTTP/257.0 200 OK\r\n", nullptr, 417, kFile, 5},
    {"HTTP/1.1 200 O\tK\r\n", nullptr, 413, kFile, 14},
    {"HTTP/1.1 200 OK", nullptr, 413, kFile, 15},
    {"HTTP/1.1 200 OK\n", nullptr, 413, kFile, 15},
    {"HTTP/1.1 200 OK\rX\r\n", nullptr, 413, kFile, 15},
    {"HTTP/1.1 200 O\0K\r\n"s, nullptr, 413, kFile, 14},
    {"HTTP/1.1 200 OK\r\n more\r\n", nullptr, 413, kFile, 15},
    {"HTTP/1.1 200 \r\n\tmore\r\n", nullptr, 413, kFile, 13},
};

TEST_F(StartLineTest, StatusLines) { RunCases(kStatusLines, &StartLineTest::DecodeStatus, DescribeStatusLine); }

const LineCase kReqUris[] = {
    {"*", "type=1 star=0"},
    {"/", "type=4 path=/"},
    {"/a?b", "type=4 path=/a query=b"},
    {"http://h:1/p?q", "type=2 http host=name:h port=1 path=/p query=q"},
    {"http://[1:2:3:4:5:6:7:8]", "type=2 http host=v6:1:2:3:4:5:6:7:8 port=-1"},
    {"https://a@b.c:443", "type=2 scheme=https user=a host=name:b.c port=443"},
    {"urn:x", "type=2 scheme=urn path=x"},

    {"", nullptr, 412, kFile, 0},
    {"*/", nullptr, 410, 0, kNotRecorded},
    {"/a b", nullptr, 410, 0, kNotRecorded},
    {"/a ", nullptr, 410, 0, kNotRecorded},
    {"/a\r\n", nullptr, 410, 0, kNotRecorded},
    {"http://[::1", nullptr, 410, kFile, kNotRecorded},
    {"http://h:70000", nullptr, 411, kFile, 9},
    {"?q", nullptr, 412, kFile, 0},
};

TEST_F(StartLineTest, ValidatedRequestUri) { RunCases(kReqUris, &StartLineTest::DecodeReqUri, DescribeReqUri); }

TEST_F(StartLineTest, BareValuesAreLoggedAndCarryNoFile) {
    HttpUri u;
    EXPECT_EQ(DecodeReqUri("/a b", &u), 410u);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Invalid URI. FUNC: HttpDecodeAndValidateReqURI "));
    // An abs_path that cannot be read (here: no character set) fails with the bare 412.
    Scan("/a");
    // Must come after Scan, which sets the character set anew.
    m_info.ulCharsetId = 0;
    u = HttpUri{};
    EXPECT_EQ(HttpDecodeRequestURI(&m_info, &m_msg, &u), 412u);
    // The returned code is bare here, yet the error record is filled: ErrOffset also checks that
    // it names kFile. The "/a b" failure above leaves no record.
    EXPECT_EQ(ErrOffset(), 0);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Get path failed when decoding request uri. FUNC: HttpDecodePathAbsolute ExtInfo:Returns=0x"));
}

TEST_F(StartLineTest, FailuresOnTheWayOutAreLoggedByEachReader) {
    HttpRequestLine r;
    EXPECT_HTTP_ERR(DecodeRequest("GET  / HTTP/1.1\r\n", &r), 412, kFile);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Get scheme failed when decoding request uri.FUNC: HttpCheckDecodeReqHttpOrOther ExtInfo: Ret=0x0"));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Decode Request URI failed when decoding request line. FUNC: HttpDecodeRequestLine ExtInfo: Ret = 0x51"));
    // Drops the lines of the first decode, so that the checks below, the one on levels included,
    // see only the second.
    FakeHost::Get().logs.clear();
    EXPECT_HTTP_ERR(DecodeRequest("GET http://[::1 HTTP/1.1\r\n", &r), 410, kFile);
    // Listed from the innermost reader outwards: the missing ']' fails the host and port, and each
    // caller adds its own line while passing the code up. The loop checks that each line is
    // present, not their order.
    for (const char *text : {"[HTTP] Decode hostport failed. FUNC: HttpDecodeAuthority ExtInfo: Ret=0x51",
                             "[HTTP] Decode authority fail. FUNC: HttpDecodeHierPart ExtInfo: Ret=0x51",
                             "[HTTP] Decode hier_part of absoluteURI failed. FUNC: HttpDecodeAbsoURI ret:",
                             "[HTTP] Decode absoluteURI failed. FUNC: HttpDecodeRequestURI ExtInfo: Ret=0x51"}) {
        EXPECT_TRUE(FakeHost::Get().LogContains(text)) << text;
    }
    for (const auto &l : FakeHost::Get().logs) EXPECT_EQ(l.level, 2u) << l.text;
}

// Absolute URIs of header values: "http" in any letter case is http.
TEST_F(StartLineTest, AbsoluteUriOfHeaderValues) {
    const struct {
        const char *text;
        const char *expect;  // nullptr: fails
        uint32_t kind;
    } kCases[] = {
        {"HTTP://h/p", "type=2 http host=name:h port=-1 path=/p", 0},
        {"hTtP://h", "type=2 http host=name:h port=-1", 0},
        {"https://h/?", "type=2 scheme=https host=name:h port=-1 path=/", 0},
        {"%68ttp://h", nullptr, 412},  // a scheme takes no escapes
        {"/p", nullptr, 412},
        {"http//h", nullptr, 410},
        {"", nullptr, 412},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        // The reader is called directly, without the helpers that clear the record, so it is
        // cleared here; DescribeUri follows every pointer that is not null.
        HttpUri u{};
        const uint32_t ret = HttpDecodeAbsoURI(&m_info, Scan(c.text), 0, &u);
        if (c.expect != nullptr) {
            ASSERT_EQ(ret, 0u) << std::hex << ret;
            EXPECT_EQ(DescribeUri(u), c.expect);
        } else {
            EXPECT_HTTP_ERR(ret, c.kind, kFile);
        }
    }
}

TEST_F(StartLineTest, RelativeUris) {
    // Each row succeeds, even with nothing readable: the reader stops at the first byte it cannot
    // take and leaves the rest to its caller. "a b" gives path a with 2 bytes left, and "%zz"
    // gives no path with all 3 left.
    const struct {
        const char *text;
        const char *expect;
        uint32_t left;  // bytes not taken
    } kCases[] = {
        {"", "type=3", 0},
        {"a/b", "type=3 path=a/b", 0},
        {"/a/b?c", "type=3 path=/a/b query=c", 0},
        {"?c", "type=3 query=c", 0},
        {"?", "type=3", 0},
        {"//h:8/p", "type=3 host=name:h port=8 path=/p", 0},
        {"//[::2]", "type=3 host=v6:::2 port=-1", 0},
        {"a b", "type=3 path=a", 2},
        {"%zz", "type=3", 3},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        HttpUri u{};
        ASSERT_EQ(HttpDecodeRelURI(&m_info, Scan(c.text), &u), 0u);
        EXPECT_EQ(DescribeUri(u), c.expect);
        EXPECT_EQ(ZorAbnfLeft(&m_msg), c.left);
    }
}

// Host and port as the Host header reads them.
TEST_F(StartLineTest, HostPort) {
    // A malformed address in brackets is no error at this level: the host stays empty and the text
    // untouched, so "[::1/4294967296]" leaves all its 16 bytes. A missing ']' and a port above
    // 65535 do fail. In "h:x" the colon is taken and 1 byte is left.
    const struct {
        const char *text;
        const char *expect;  // nullptr: fails with kind
        uint32_t kind;
        uint32_t left;
    } kCases[] = {
        {"example.com", " host=name:example.com port=-1", 0, 0},
        {"example.com:80", " host=name:example.com port=80", 0, 0},
        {"h:", " host=name:h port=-1", 0, 0},
        {"h:x", " host=name:h port=-1", 0, 1},
        {"", " host=name: port=-1", 0, 0},
        {"10.0.0.1:8080", " host=v4:10.0.0.1 port=8080", 0, 0},
        {"255.255.255.255", " host=v4:255.255.255.255 port=-1", 0, 0},
        {"256.1.1.1", " host=name:256.1.1.1 port=-1", 0, 0},
        {"1.2.3.4-x", " host=name:1.2.3.4-x port=-1", 0, 0},
        {"[::]", " host=v6::: port=-1", 0, 0},
        {"[::1/0]:1", " host=v6:::1/0 port=1", 0, 0},
        {"[::1/4294967294]", " host=v6:::1/4294967294 port=-1", 0, 0},
        {"[1:2:3:4:5:6:7:8:9]", " host=name: port=-1", 0, 19},
        {"[::1/4294967296]", " host=name: port=-1", 0, 16},
        {"[::1", nullptr, 410, 0},
        {"h:65536", nullptr, 411, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        HttpHostPort h{};
        const uint32_t ret = HttpDecodeHostPort(&m_info, Scan(c.text), &h);
        if (c.expect != nullptr) {
            ASSERT_EQ(ret, 0u) << std::hex << ret;
            EXPECT_EQ(DescribeHost(&h), c.expect);
            EXPECT_EQ(ZorAbnfLeft(&m_msg), c.left);
        } else {
            EXPECT_HTTP_ERR(ret, c.kind, kFile);
        }
    }
}

// A malformed address after '[' leaves no address bytes where the name pointer lives, even in a
// record that held some before.
TEST_F(StartLineTest, FailedIpv6LeavesNoStaleNamePointer) {
    HttpHostPort h;
    // A non-zero fill stands for a record used before. With a zeroed one the null check below
    // would pass even if the reader never wrote the pointer.
    std::memset(&h, 0x5A, sizeof h);
    // The second "::" makes the address invalid after part of it has been read, so address bytes
    // may already have been stored when the reader gives up.
    ASSERT_EQ(HttpDecodeHostPort(&m_info, Scan("[1::2::3]"), &h), 0u);
    EXPECT_EQ(h.enHostType, uint32_t(HTTP_HOST_TYPE_REG_NAME));
    // With the type set to a name, callers follow this pointer if it is not null; leftover address
    // bytes would be taken for a pointer.
    EXPECT_EQ(h.uHostContent.pstrRegName, nullptr);
}

// Every proper prefix of a line fails (it has no line end); the whole line decodes. Each text
// is an exactly sized heap block, so a read past its end is caught under ASan.
TEST_F(StartLineTest, EveryPrefixFailsWithoutReadingPastTheEnd) {
    const std::string kReq[] = {
        "GET http://us%41er@[fe80::1:2/7]:8080/a/%7E/b?x=%20#y HTTP/1.1\r\n",
        "CONNECT [::ffff:1.2.3.4]:443 HTTP/1.1\r\n",
        "M-SEARCH * HTTP/1.1\r\n",
        "POST https://10.1.2.3:65535?q HTTP/1.0\r\n",
    };
    for (const std::string &text : kReq) {
        // The range includes the full length, which shows that the shorter texts fail for being
        // cut and not for some other error in the line.
        for (size_t n = 0; n <= text.size(); ++n) {
            SCOPED_TRACE(text.substr(0, n));
            HttpRequestLine r;
            const uint32_t ret = DecodeRequest(text.substr(0, n), &r);
            if (n == text.size()) {
                EXPECT_EQ(ret, 0u) << std::hex << ret;
            } else {
                EXPECT_NE(ret, 0u);
            }
            // The same prefix also goes through the request-URI reader. It begins with a method
            // and not a URI, so the result is ignored and only the memory accesses matter.
            HttpUri u;
            (void)DecodeReqUri(text.substr(0, n), &u);
        }
    }
    const std::string kStatus = "HTTP/1.1 200 All fine\r\n";
    for (size_t n = 0; n <= kStatus.size(); ++n) {
        SCOPED_TRACE(n);
        HttpStatusLine s;
        const uint32_t ret = DecodeStatus(kStatus.substr(0, n), &s);
        // One comparison covers both directions: success is required at the full length and
        // failure at every shorter one.
        EXPECT_EQ(ret == 0, n == kStatus.size()) << std::hex << ret;
    }
}

// Every allocation of a decode that fails makes the decode fail with that allocation's kind;
// the host-port record need not come zero-filled.
TEST_F(StartLineTest, EveryAllocationFailureFailsTheDecode) {
    // The line uses an extension method and a scheme other than http because both are then kept as
    // text. With user, host, path and query that makes six strings reached through pointers.
    const std::string kText = "PROPFIND ftp://user@host:21/path?query HTTP/1.1\r\n";
    const std::string kExpect =
        "ext:PROPFIND type=2 scheme=ftp user=user host=name:host port=21 path=/path query=query v=1.1";
    // Refuses nothing: this run counts the allocations and, as its blocks are poisoned, shows that
    // the decoder sets every field the description reads.
    CountingMem counted;
    HttpRequestLine r;
    ASSERT_EQ(DecodeRequest(kText, &r, counted.cp()), 0u);
    EXPECT_EQ(DescribeRequestLine(r), kExpect);
    // Six strings should need at least six allocations. The check also keeps the loop below from
    // passing without having refused anything.
    ASSERT_GT(counted.calls, 5u);
    for (uint32_t i = 1; i <= counted.calls; ++i) {
        SCOPED_TRACE(i);
        // A new control for each round starts counting at 0 again and frees the blocks of the
        // round before.
        CountingMem failing;
        failing.failAt = i;
        EXPECT_EQ(HTTP_ERR_KIND(DecodeRequest(kText, &r, failing.cp())), uint32_t(HTTP_KIND_MALLOC_FAILED));
    }
    const std::string kStatus = "HTTP/1.1 200 OK\r\n";
    CountingMem failing;
    // For the status line only the first allocation is refused; there is no counting run as above.
    failing.failAt = 1;
    HttpStatusLine s;
    EXPECT_EQ(HTTP_ERR_KIND(DecodeStatus(kStatus, &s, failing.cp())), uint32_t(HTTP_KIND_MALLOC_FAILED));
}

TEST_F(StartLineTest, HostPortRecordAllocationFailureIsLogged) {
    CountingMem failing;
    failing.failAt = 1;
    HttpUri u{};
    // The first allocation for "h:1" is the host-port record itself, so this reaches the failure
    // before any host text is read.
    EXPECT_HTTP_ERR(HttpDecodeAuthority(&m_info, Scan("h:1", failing.cp()), &u), HTTP_KIND_MALLOC_FAILED, kFile);
    // The URI must not be left pointing at a record that was never obtained, since DescribeUri and
    // code like it treat a non-null pointer as a host.
    EXPECT_EQ(u.pstHostPort, nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] Alloc memory for hostport failed. FUNC: HttpDecodeAuthority "));
}


// The exported request-URI decode runs this reader over the caller's text and hands the
// recorded position to the caller's error record.
TEST_F(StartLineTest, ThroughTheExportedRequestUriDecode) {
    // No header is asked for, as the context serves only to decode a URI here.
    const HttpHdrBit stNeed{{0, 0}};
    HttpCodecContextData *pstCtx = nullptr;
    ASSERT_EQ(HttpCodecCtxInit(&stNeed, &pstCtx), 0u);
    Exact ok("http://[::1]:8/p?q");
    HttpSmString stText{ok.len, ok.data.get()};
    HttpUri u;
    HttpDecodeAuxData aux{};
    // Goes around Scan: text, memory and error record come from the test as from an outside
    // caller, so m_info and ErrOffset say nothing about this decode.
    ASSERT_EQ(HttpApiDecodeReqUri(pstCtx, m_mem, &stText, &u, &aux), 0u);
    EXPECT_EQ(DescribeReqUri(u), "type=2 http host=v6:::1 port=8 path=/p query=q");

    Exact bad("http://h:70000");
    stText = HttpSmString{bad.len, bad.data.get()};
    EXPECT_HTTP_ERR(HttpApiDecodeReqUri(pstCtx, m_mem, &stText, &u, &aux), 411, kFile);
    EXPECT_EQ(aux.ulErrFileId, kFile);
    EXPECT_EQ(aux.ulErrOffset, 9u);
    HttpCodecCtxDeInit(&pstCtx);
}

}  // namespace
