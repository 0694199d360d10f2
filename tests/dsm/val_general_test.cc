// Connection, Content-Encoding, Content-Length, Host, Transfer-Encoding, TE and Trailer values:
// deep copies and clears, refusals, and the body framing queries on a message.
#include <gtest/gtest.h>

#include "dsm_internal.h"
#include "dsm/val_support.h"

using namespace zortest::val;
using zortest::FakeHost;

namespace {

template <typename T>
const T *As(const void *pv) {
    return static_cast<const T *>(pv);
}

HttpTransCoding *Coding(Arena &a, uint32_t type, const char *token,
                        std::initializer_list<HttpNameValue *> params = {}) {
    auto *c = a.New<HttpTransCoding>();
    c->enTransCodingType = type;
    c->pstrExtEncodingAttr = token ? a.Str(token) : nullptr;
    c->ulNoOfParameter = static_cast<uint32_t>(params.size());
    c->ppstParameter = params.size() ? a.Arr(params) : nullptr;
    return c;
}

HttpTCoding *TCoding(Arena &a, uint32_t type, const char *token,
                     std::initializer_list<HttpNameValue *> params, HttpAcceptParam *ap) {
    auto *c = a.New<HttpTCoding>();
    c->enTCodingType = type;
    c->pstrTransferExtTkn = token ? a.Str(token) : nullptr;
    c->ulNoOfParameter = static_cast<uint32_t>(params.size());
    c->ppstParameter = params.size() ? a.Arr(params) : nullptr;
    c->pstAcptParam = ap;
    return c;
}

HttpConnectionVal *Conn(Arena &a, uint32_t type, const char *token) {
    auto *v = a.New<HttpConnectionVal>();
    v->enConnectionValue = type;
    v->pstConnectionValue = token ? a.Str(token) : nullptr;
    return v;
}

// ---- builders of valid sources ----

void *BuildConnection(Arena &a) {
    auto *h = a.New<HttpConnectionHdr>();
    // A "close" item that carries a stray string keeps no string in the copy.
    h->ppstConnectionList = a.Arr({Conn(a, HTTP_CONNECTION_CLOSE, "stray"),
                                   Conn(a, HTTP_CONNECTION_EXTENSION, "x-foo"),
                                   Conn(a, HTTP_CONNECTION_KEEP_ALIVE, nullptr)});
    h->ulNoOfConnection = 3;
    return h;
}
void SameConnection(const void *s, const void *d) {
    auto *a = As<HttpConnectionHdr>(s);
    auto *b = As<HttpConnectionHdr>(d);
    ExpectSameList(a->ulNoOfConnection, a->ppstConnectionList, b->ulNoOfConnection,
                   b->ppstConnectionList, "conn");
}

void *BuildContentEncoding(Arena &a) {
    auto *h = a.New<HttpContentEncodingHdr>();
    h->ppstrContentEncodingType = a.Arr({a.Str("gzip"), a.Str(""), a.Str("br")});
    h->ulNoOfEncoding = 3;
    return h;
}
void SameContentEncoding(const void *s, const void *d) {
    auto *a = As<HttpContentEncodingHdr>(s);
    auto *b = As<HttpContentEncodingHdr>(d);
    ExpectSameList(a->ulNoOfEncoding, a->ppstrContentEncodingType, b->ulNoOfEncoding,
                   b->ppstrContentEncodingType, "ce");
}

void *BuildContentLength(Arena &a) {
    auto *h = a.New<HttpContentLengthHdr>();
    h->ulContentLength = 0xFFFFFFFEu;  // the largest valid length
    return h;
}
void SameContentLength(const void *s, const void *d) {
    EXPECT_EQ(As<HttpContentLengthHdr>(s)->ulContentLength,
              As<HttpContentLengthHdr>(d)->ulContentLength);
}

void *BuildHost(Arena &a) {
    auto *h = a.New<HttpHostPort>();
    h->enHostType = HTTP_HOST_TYPE_REG_NAME;
    h->uHostContent.pstrRegName = a.Str("example.com");
    h->ulScopeId = 0xFFFFFFFFu;
    h->iPort = 8080;
    return h;
}
void SameHost(const void *s, const void *d) {
    ExpectSame(As<HttpHostPort>(s), As<HttpHostPort>(d), "host");
}

void *BuildTransferEncoding(Arena &a) {
    auto *h = a.New<HttpTransferEncodingHdr>();
    h->ppstTransCoding = a.Arr({Coding(a, HTTP_TRANS_CODING_EXTENSION, "gzip", {a.Nv("level", "1")}),
                                Coding(a, HTTP_TRANS_CODING_EXTENSION, "x-ext",
                                       {a.Nv("a", "b c", 1), a.Nv("d", "")}),
                                Coding(a, HTTP_TRANS_CODING_CHUNKED, nullptr)});
    h->ulNoOfTransCoding = 3;
    return h;
}
void SameTransferEncoding(const void *s, const void *d) {
    auto *a = As<HttpTransferEncodingHdr>(s);
    auto *b = As<HttpTransferEncodingHdr>(d);
    ExpectSameList(a->ulNoOfTransCoding, a->ppstTransCoding, b->ulNoOfTransCoding,
                   b->ppstTransCoding, "te");
}

void *BuildTE(Arena &a) {
    auto *h = a.New<HttpTEHdr>();
    h->ppstTCoding = a.Arr({TCoding(a, HTTP_TCODING_TRAILERS, nullptr, {}, nullptr),
                            TCoding(a, HTTP_TCODING_EXTENSION, "deflate", {a.Nv("a", "b")},
                                    a.Aparam("0.5", {a.Nv("x", "y"), a.Nv("z", "w", 1)})),
                            TCoding(a, HTTP_TCODING_EXTENSION, "gzip", {}, a.Aparam("1", {})),
                            TCoding(a, HTTP_TCODING_EXTENSION, "br", {}, nullptr)});
    h->ulNoOfTCodings = 4;
    return h;
}
void SameTE(const void *s, const void *d) {
    auto *a = As<HttpTEHdr>(s);
    auto *b = As<HttpTEHdr>(d);
    ExpectSameList(a->ulNoOfTCodings, a->ppstTCoding, b->ulNoOfTCodings, b->ppstTCoding, "TE");
}

void *BuildTrailer(Arena &a) {
    auto *h = a.New<HttpFieldNameList>();
    h->ppstFieldName = a.Arr({a.Str("Expires"), a.Str("ETag")});
    h->ulNoOfFieldName = 2;
    return h;
}
void SameTrailer(const void *s, const void *d) {
    auto *a = As<HttpFieldNameList>(s);
    auto *b = As<HttpFieldNameList>(d);
    ExpectSameList(a->ulNoOfFieldName, a->ppstFieldName, b->ulNoOfFieldName, b->ppstFieldName,
                   "trailer");
}

const ValueCase kCases[] = {
    {"Connection", sizeof(HttpConnectionHdr), HttpDsmCopyConnection, HttpDsmClearConnection,
     BuildConnection, SameConnection},
    {"ContentEncoding", sizeof(HttpContentEncodingHdr), HttpDsmCopyContentEncoding,
     HttpDsmClearContentEncoding, BuildContentEncoding, SameContentEncoding},
    {"ContentLength", sizeof(HttpContentLengthHdr), HttpDsmCopyContentLength, nullptr,
     BuildContentLength, SameContentLength},
    {"Host", sizeof(HttpHostPort), HttpDsmCopyHost, HttpDsmClearHost, BuildHost, SameHost},
    {"TransferEncoding", sizeof(HttpTransferEncodingHdr), HttpDsmCopyTransferEncoding,
     HttpDsmClearTransferEncoding, BuildTransferEncoding, SameTransferEncoding},
    {"TE", sizeof(HttpTEHdr), HttpDsmCopyTE, HttpDsmClearTE, BuildTE, SameTE},
    {"Trailer", sizeof(HttpFieldNameList), HttpDsmCopyTrailer, HttpDsmClearTrailer, BuildTrailer,
     SameTrailer},
};

class GeneralValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(GeneralValue, DeepCopyAndClearGiveEveryBlockBack) { RunRoundTrip(GetParam()); }
TEST_P(GeneralValue, EveryFailedAllocationIsReportedAndClearable) { RunCopySweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, GeneralValue, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The registry holds these operations for their header types.
TEST(GeneralValueRegistry, RowsNameTheseOperations) {
    ExpectRegistryRows({
        {HTTP_HDR_TYPE_CONNECTION, HttpDsmCopyConnection, HttpDsmClearConnection,
         sizeof(HttpConnectionHdr)},
        {HTTP_HDR_TYPE_CONTENT_ENCODING, HttpDsmCopyContentEncoding, HttpDsmClearContentEncoding,
         sizeof(HttpContentEncodingHdr)},
        {HTTP_HDR_TYPE_CONTENT_LENGTH, HttpDsmCopyContentLength, nullptr,
         sizeof(HttpContentLengthHdr)},
        {HTTP_HDR_TYPE_HOST, HttpDsmCopyHost, HttpDsmClearHost, sizeof(HttpHostPort)},
        {HTTP_HDR_TYPE_TRANSFER_ENCODING, HttpDsmCopyTransferEncoding,
         HttpDsmClearTransferEncoding, sizeof(HttpTransferEncodingHdr)},
        {HTTP_HDR_TYPE_TE, HttpDsmCopyTE, HttpDsmClearTE, sizeof(HttpTEHdr)},
        {HTTP_HDR_TYPE_TRAILER, HttpDsmCopyTrailer, HttpDsmClearTrailer,
         sizeof(HttpFieldNameList)},
    });
}

// ---- refusals and the edges of each copy ----


// Counts whose array would not fit the 32-bit size type, on 32- and 64-bit hosts alike.
constexpr uint32_t kHugeCount = 0x80000000u;

const Refusal kRefusals[] = {
    {"ConnectionCountZero",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpConnectionHdr>();
         h->ppstConnectionList = a.Arr({Conn(a, HTTP_CONNECTION_CLOSE, nullptr)});
         return h;
     },
     HttpDsmCopyConnection, HttpDsmClearConnection, 4, 120,
     "pstInConnection->ulNoOfConnection = 0,", true},
    {"ConnectionCountAllOnes",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpConnectionHdr>();
         h->ulNoOfConnection = 0xFFFFFFFFu;
         h->ppstConnectionList = a.Arr({Conn(a, HTTP_CONNECTION_CLOSE, nullptr)});
         return h;
     },
     HttpDsmCopyConnection, HttpDsmClearConnection, 4, 120, "[HTTP] Invalid parameter FUNC:",
     true},
    {"ConnectionNoArray",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpConnectionHdr>();
         h->ulNoOfConnection = 1;
         return h;
     },
     HttpDsmCopyConnection, HttpDsmClearConnection, 4, 120, "ppstConnectionList = (nil)", true},
    {"ConnectionHugeCount",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpConnectionHdr>();
         h->ulNoOfConnection = kHugeCount;
         h->ppstConnectionList = a.Arr({Conn(a, HTTP_CONNECTION_CLOSE, nullptr)});
         return h;
     },
     HttpDsmCopyConnection, HttpDsmClearConnection, 4, 120, "[HTTP] Invalid parameter FUNC:",
     true},
    {"ConnectionSecondItemNull",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpConnectionHdr>();
         h->ulNoOfConnection = 2;
         h->ppstConnectionList = a.Arr({Conn(a, HTTP_CONNECTION_EXTENSION, "a"),
                                        static_cast<HttpConnectionVal *>(nullptr)});
         return h;
     },
     HttpDsmCopyConnection, HttpDsmClearConnection, 4, 120,
     "pstInConnection->ppstConnectionList[1] = (nil)", false},
    {"ConnectionExtensionWithoutToken",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpConnectionHdr>();
         h->ulNoOfConnection = 1;
         h->ppstConnectionList = a.Arr({Conn(a, HTTP_CONNECTION_EXTENSION, nullptr)});
         return h;
     },
     HttpDsmCopyConnection, HttpDsmClearConnection, 4, 101, "HttpApiSmCopyString return fail",
     false},
    {"ContentEncodingCountZero",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpContentEncodingHdr>();
         h->ppstrContentEncodingType = a.Arr({a.Str("gzip")});
         return h;
     },
     HttpDsmCopyContentEncoding, HttpDsmClearContentEncoding, 4, 120,
     "pstInContentEncoding->ulNoOfEncoding = 0,", true},
    {"ContentEncodingNullItem",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpContentEncodingHdr>();
         h->ulNoOfEncoding = 2;
         h->ppstrContentEncodingType = a.Arr({a.Str("gzip"), static_cast<HttpSmString *>(nullptr)});
         return h;
     },
     HttpDsmCopyContentEncoding, HttpDsmClearContentEncoding, 4, 101,
     "HttpApiSmCopyString return fail", false},
    {"ContentLengthAllOnes",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpContentLengthHdr>();
         h->ulContentLength = 0xFFFFFFFFu;
         return h;
     },
     HttpDsmCopyContentLength, nullptr, 4, 120, "pstInContentLength->ulContentLength = -1,", true},
    {"HostTypeZero", [](Arena &a) -> void * { return a.New<HttpHostPort>(); }, HttpDsmCopyHost,
     HttpDsmClearHost, 4, 120, "HttpDsmCopyHostPort return fail", true},
    {"TransferEncodingNullItem",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpTransferEncodingHdr>();
         h->ulNoOfTransCoding = 2;
         h->ppstTransCoding = a.Arr({Coding(a, HTTP_TRANS_CODING_CHUNKED, nullptr),
                                     static_cast<HttpTransCoding *>(nullptr)});
         return h;
     },
     HttpDsmCopyTransferEncoding, HttpDsmClearTransferEncoding, 4, 118,
     "pstInTransferEncoding->ppstTransCoding[1] = (nil)", false},
    {"TransferEncodingNullParameter",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpTransferEncodingHdr>();
         auto *c = Coding(a, HTTP_TRANS_CODING_EXTENSION, "gzip");
         c->ulNoOfParameter = 1;
         c->ppstParameter = a.Arr({static_cast<HttpNameValue *>(nullptr)});
         h->ulNoOfTransCoding = 1;
         h->ppstTransCoding = a.Arr({c});
         return h;
     },
     HttpDsmCopyTransferEncoding, HttpDsmClearTransferEncoding, 4, 120,
     "HttpDsmCopyNameValue return fail", false},
    {"TENullItem",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpTEHdr>();
         h->ulNoOfTCodings = 1;
         h->ppstTCoding = a.Arr({static_cast<HttpTCoding *>(nullptr)});
         return h;
     },
     HttpDsmCopyTE, HttpDsmClearTE, 4, 0 /* the bare code */, "pvInHdr = (nil)", false},
    {"TEExtensionWithoutToken",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpTEHdr>();
         h->ulNoOfTCodings = 1;
         h->ppstTCoding = a.Arr({TCoding(a, HTTP_TCODING_EXTENSION, nullptr, {}, nullptr)});
         return h;
     },
     HttpDsmCopyTE, HttpDsmClearTE, 4, 101, "HttpDsmCopyTCoding return fail", false},
    {"TEParameterCountWithoutArray",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpTEHdr>();
         auto *c = TCoding(a, HTTP_TCODING_EXTENSION, "gzip", {}, nullptr);
         c->ulNoOfParameter = 2;
         h->ulNoOfTCodings = 1;
         h->ppstTCoding = a.Arr({c});
         return h;
     },
     HttpDsmCopyTE, HttpDsmClearTE, 4, 122, "pstInTCodings->ppstParameter = (nil)", false},
    {"TEAcceptParamsWithoutQvalue",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpTEHdr>();
         auto *ap = a.Aparam("1", {});
         ap->pstQvalue = nullptr;
         h->ulNoOfTCodings = 1;
         h->ppstTCoding = a.Arr({TCoding(a, HTTP_TCODING_EXTENSION, "gzip", {}, ap)});
         return h;
     },
     HttpDsmCopyTE, HttpDsmClearTE, 4, 101,
     "[HTTP] HttpDsmCopyAcceptParam fail for pstAcptParam FUNC: HttpDsmCopyTCoding ExtInfo: ",
     false},
    {"TrailerCountZero",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpFieldNameList>();
         h->ppstFieldName = a.Arr({a.Str("ETag")});
         return h;
     },
     HttpDsmCopyTrailer, HttpDsmClearTrailer, 4, 122, "pstInTrailer->ulNoOfFieldName = 0,", true},
    {"TrailerNoArray",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpFieldNameList>();
         h->ulNoOfFieldName = 1;
         return h;
     },
     HttpDsmCopyTrailer, HttpDsmClearTrailer, 4, 122, "ppstFieldName = (nil)", true},
    {"TrailerCountAllOnes",  // not refused by rule, but its array does not fit the size type
     [](Arena &a) -> void * {
         auto *h = a.New<HttpFieldNameList>();
         h->ulNoOfFieldName = 0xFFFFFFFFu;
         h->ppstFieldName = a.Arr({a.Str("ETag")});
         return h;
     },
     HttpDsmCopyTrailer, HttpDsmClearTrailer, 4, 122, "[HTTP] Invalid parameter FUNC:", true},
    {"TrailerNullName",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpFieldNameList>();
         h->ulNoOfFieldName = 1;
         h->ppstFieldName = a.Arr({static_cast<HttpSmString *>(nullptr)});
         return h;
     },
     HttpDsmCopyTrailer, HttpDsmClearTrailer, 4, 101, "[HTTP] malloc fail FUNC: HttpDsmCopyTrailer",
     false},
};

class GeneralRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(GeneralRefusal, RefusedWithItsKindAndLog) { RunRefusal(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, GeneralRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GeneralValueEdges, ConnectionItemsBeforeANullItemStayCopied) {
    Arena a;
    auto *h = static_cast<HttpConnectionHdr *>(Named(kRefusals, "ConnectionSecondItemNull").build(a));
    HttpConnectionHdr out{};
    EXPECT_NE(HttpDsmCopyConnection(h, SysMem(), &out), 0u);
    ASSERT_EQ(out.ulNoOfConnection, 2u);
    ASSERT_NE(out.ppstConnectionList[0], nullptr);
    ExpectSame(h->ppstConnectionList[0], out.ppstConnectionList[0], "first");
    EXPECT_EQ(out.ppstConnectionList[1], nullptr);
    HttpDsmClearConnection(SysMem(), &out);
}

TEST(GeneralValueEdges, EmptyCodingListsCopyAsTheyStand) {
    Arena a;
    // A count with no array, and a count of 0: both copy their count with no array.
    for (uint32_t count : {0u, 3u}) {
        HttpTransferEncodingHdr te{count, nullptr};
        HttpTransferEncodingHdr teOut{7, reinterpret_cast<HttpTransCoding **>(&te)};
        EXPECT_EQ(HttpDsmCopyTransferEncoding(&te, SysMem(), &teOut), 0u);
        EXPECT_EQ(teOut.ulNoOfTransCoding, count);
        EXPECT_EQ(teOut.ppstTransCoding, nullptr);

        HttpTEHdr t{count, nullptr};
        HttpTEHdr tOut{7, reinterpret_cast<HttpTCoding **>(&t)};
        EXPECT_EQ(HttpDsmCopyTE(&t, SysMem(), &tOut), 0u);
        EXPECT_EQ(tOut.ulNoOfTCodings, count);
        EXPECT_EQ(tOut.ppstTCoding, nullptr);
    }
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

TEST(GeneralValueEdges, TransferCodingParameterCountWithoutArrayIsCarriedOver) {
    Arena a;
    auto *c = Coding(a, HTTP_TRANS_CODING_EXTENSION, "gzip");
    c->ulNoOfParameter = 2;
    HttpTransCoding out{};
    ASSERT_EQ(HttpDsmCopyTransferCoding(c, SysMem(), &out), 0u);
    EXPECT_EQ(out.ulNoOfParameter, 2u);
    EXPECT_EQ(out.ppstParameter, nullptr);
    HttpDsmClearTransferCoding(SysMem(), &out);
    EXPECT_TRUE(IsZero(out));
    ExpectRefused(HttpDsmCopyTransferCoding(nullptr, SysMem(), &out), 4, 118);
}

// A t-coding of another type than extension keeps only its type, and its clear leaves whatever
// the item holds alone (the strings here belong to the test: a release would be caught).
TEST(GeneralValueEdges, TrailersCodingKeepsOnlyItsTypeAndItsClearTouchesNothing) {
    Arena a;
    auto *c = TCoding(a, HTTP_TCODING_TRAILERS, "stray", {a.Nv("a", "b")}, a.Aparam("1", {}));
    HttpTCoding out{};
    ASSERT_EQ(HttpDsmCopyTCoding(c, SysMem(), &out), 0u);
    ExpectSame(c, &out, "trailers");
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
    const HttpTCoding before = *c;
    HttpDsmClearTCodings(SysMem(), c);
    EXPECT_EQ(std::memcmp(&before, c, sizeof(before)), 0);
}

// A Connection item of another type than extension: the clear leaves its string alone.
TEST(GeneralValueEdges, ConnectionClearReleasesOnlyExtensionTokens) {
    Arena a;
    HttpConnectionVal *close = Conn(a, HTTP_CONNECTION_CLOSE, "test-owned");
    auto **arr = static_cast<HttpConnectionVal **>(SysMem()->pfnAlloc(SysMem(), sizeof(void *)));
    auto *item = static_cast<HttpConnectionVal *>(SysMem()->pfnAlloc(SysMem(), sizeof(HttpConnectionVal)));
    *item = *close;
    arr[0] = item;
    HttpConnectionHdr h{1, arr};
    HttpDsmClearConnection(SysMem(), &h);  // frees item and array, not the test's string
    EXPECT_TRUE(IsZero(h));
    EXPECT_EQ(FakeHost::Get().LiveCount(), 0u);
}

// ---- queries on a message ----

class FramingQuery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HttpDsmInit(512, 512), 0u);
        ASSERT_EQ(HttpApiDsmCreateMsg(&msg), 0u);
    }
    void TearDown() override {
        HttpApiDsmReleaseMsgRef(&msg);
        HttpDsmDeInit();
    }
    // Puts a Transfer-Encoding made of the given coding types (0 extension "gzip", 1 chunked).
    HttpTransferEncodingHdr *PutCodings(std::initializer_list<uint32_t> types) {
        auto *te = static_cast<HttpTransferEncodingHdr *>(
            HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, msg));
        EXPECT_NE(te, nullptr);
        if (te == nullptr || types.size() == 0) return te;
        HttpMemCp *mem = msg->pstMemCp;
        te->ppstTransCoding = static_cast<HttpTransCoding **>(
            mem->pfnAlloc(mem, static_cast<uint32_t>(types.size() * sizeof(void *))));
        for (uint32_t t : types) {
            auto *c = static_cast<HttpTransCoding *>(mem->pfnAlloc(mem, sizeof(HttpTransCoding)));
            c->enTransCodingType = t;
            te->ppstTransCoding[te->ulNoOfTransCoding++] = c;
        }
        return te;
    }
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> out;
        auto *te = static_cast<const HttpTransferEncodingHdr *>(
            HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, msg));
        if (te == nullptr) return {99};  // marks an absent header
        for (uint32_t i = 0; i < te->ulNoOfTransCoding; ++i)
            out.push_back(te->ppstTransCoding[i]->enTransCodingType);
        return out;
    }
    uint32_t IsChunk() const {
        uint32_t b = 7;
        HttpDsmHttpMsgIsChunk(msg, &b);
        return b;
    }
    HttpMsg *msg = nullptr;
};

TEST_F(FramingQuery, ChunkedCountsWhereverItStands) {
    struct {
        std::initializer_list<uint32_t> types;
        uint32_t chunked;
    } const cases[] = {{{0, 1}, 1}, {{1, 0}, 1}, {{0}, 0}, {{0, 0, 1, 0}, 1}};
    for (const auto &c : cases) {
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, msg);
        PutCodings(c.types);
        EXPECT_EQ(IsChunk(), c.chunked);
    }
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, msg);
    EXPECT_EQ(IsChunk(), 0u);
    EXPECT_TRUE(FakeHost::Get().logs.empty());
}

TEST_F(FramingQuery, MalformedTransferEncodingReportsNoChunkAndLogsOnce) {
    PutCodings({});
    EXPECT_EQ(IsChunk(), 0u);
    ASSERT_EQ(FakeHost::Get().logs.size(), 1u);
    EXPECT_EQ(FakeHost::Get().logs[0].text,
              " [HTTP] Invalid Parameter FUNC: HttpDsmHttpMsgIsChunk ExtInfo:pstHdrTransEnc->"
              "ulNoOfTransCoding = 0,pstHdrTransEnc->ppstTransCoding = (nil)");
    HttpDsmRmvChunkToken(msg);  // left as it was, with its own log line
    EXPECT_EQ(Types(), std::vector<uint32_t>{});
    EXPECT_EQ(FakeHost::Get().logs.size(), 2u);
}

TEST_F(FramingQuery, RemovingChunkedKeepsTheOtherCodingsInOrder) {
    struct {
        std::initializer_list<uint32_t> types;
        std::vector<uint32_t> left;  // {99}: the header is gone
    } const cases[] = {
        {{1}, {99}},      {{0, 1}, {0}},       {{1, 1, 0}, {0}},
        {{1, 0, 1}, {0}}, {{0, 1, 0}, {0, 0}}, {{1, 1}, {99}},
    };
    for (const auto &c : cases) {
        HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, msg);
        PutCodings(c.types);
        HttpDsmRmvChunkToken(msg);
        EXPECT_EQ(Types(), c.left);
    }
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, msg);
    HttpDsmRmvChunkToken(msg);  // nothing to do
    EXPECT_EQ(Types(), std::vector<uint32_t>{99});
}

TEST_F(FramingQuery, ContentLengthPresence) {
    uint32_t len = 123;
    EXPECT_EQ(HttpDsmHttpMsgIsCLExsit(msg, &len), 0u);
    EXPECT_EQ(len, 123u);  // untouched
    auto *cl = static_cast<HttpContentLengthHdr *>(
        HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, msg));
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(HttpDsmHttpMsgIsCLExsit(msg, nullptr), 1u);  // length 0
    cl->ulContentLength = 0xFFFFFFFFu;                     // returned whatever it is
    EXPECT_EQ(HttpDsmHttpMsgIsCLExsit(msg, &len), 1u);
    EXPECT_EQ(len, 0xFFFFFFFFu);
}

}  // namespace
