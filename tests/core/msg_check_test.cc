// Message checks and additions: the client request check, the additions with the 100-continue
// matrix, the server request check (with the framing rules), the response check and link
// persistence.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace zortest::core {
namespace {

// The tests share one path: Parse turns text into a message, decoded fields are changed where the
// text does not give the wanted state, the core function runs, and the reference is released. This
// number goes beside the expected kind in each EXPECT_HTTP_ERR here. A kind of 0 in a table means
// success and is compared with plain 0 instead.
constexpr uint32_t kCheckFile = 16;

// An absolute URI makes up for a missing Host, as the first row shows, while "GET /" without Host
// is refused with kind 3. TRACE and FROB are refused even with a Host, PATCH passes, and version
// 1.0 gives kind 110 although the Host is there.
TEST_F(CoreTest, ClientRequestCheck) {
    struct Case {
        const char *text;
        uint32_t kind;
    } cases[] = {
        {"GET http://a.example/ HTTP/1.1\r\n\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        {"GET / HTTP/1.1\r\n\r\n", 3},
        {"TRACE / HTTP/1.1\r\nHost: a\r\n\r\n", 3},
        {"FROB / HTTP/1.1\r\nHost: a\r\n\r\n", 3},
        {"GET http://a:443/ HTTP/1.1\r\n\r\n", 0},  // as CONNECT, below
        {"PATCH / HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        {"GET / HTTP/1.0\r\nHost: a\r\n\r\n", 110},
    };
    for (const Case &c : cases) {
        HttpMsg *m = Parse(c.text);
        // The CONNECT row is recognised by the ":443" in its text, so a new row that contains this
        // string would be turned into CONNECT as well.
        if (std::string(c.text).find(":443") != std::string::npos)
            m->unStartLine.stRequestLine.stMethod.enMethodType = HTTP_METHOD_CONNECT;
        const uint32_t ulRet = HttpCoreReqMsgCheck(m);
        if (c.kind == 0)
            EXPECT_EQ(ulRet, 0u) << c.text;
        else
            EXPECT_HTTP_ERR(ulRet, c.kind, kCheckFile) << c.text;
        HttpApiDsmReleaseMsgRef(&m);
    }
    // The false argument decodes a status line instead of a request line. A response is refused
    // with kind 4, not with the kind 3 of a request that breaks a rule.
    HttpMsg *rsp = Parse("HTTP/1.1 200 OK\r\n\r\n", false);
    EXPECT_HTTP_ERR(HttpCoreReqMsgCheck(rsp), 4, kCheckFile);
    HttpApiDsmReleaseMsgRef(&rsp);
}

// The check also edits the message it accepts: version 0.0 becomes 1.1, and the response headers
// lose their bits while Host keeps its own.
TEST_F(CoreTest, ClientRequestCheckSetsAnUnsetVersionAndDropsResponseHeaders) {
    HttpMsg *m = Parse("GET / HTTP/1.1\r\nHost: a\r\nAge: 3\r\nETag: \"x\"\r\nLocation: http://b/\r\nVary: *\r\n\r\n");
    // The text carries 1.1, so the unset version has to be written after decoding.
    m->unStartLine.stRequestLine.stHttpVersion = HttpVersion{0, 0};
    ASSERT_EQ(HttpCoreReqMsgCheck(m), 0u);
    EXPECT_EQ(m->unStartLine.stRequestLine.stHttpVersion.ucMinor, 1);
    // The numbers are header types, like HTTP_HDR_TYPE_HOST in the next check. Host must still
    // read 1, so clearing the whole bit map would not pass.
    for (uint32_t t : {3u, 13u, 23u, 29u}) EXPECT_EQ(HttpDsmGetHdrBitVal(t, &m->stHeader.stHdrBit), 0u) << t;
    EXPECT_EQ(HttpDsmGetHdrBitVal(HTTP_HDR_TYPE_HOST, &m->stHeader.stHdrBit), 1u);
    HttpApiDsmReleaseMsgRef(&m);
    // Refused at the host step, the version it set stays.
    m = Parse("GET / HTTP/1.1\r\n\r\n");
    m->unStartLine.stRequestLine.stHttpVersion = HttpVersion{0, 0};
    EXPECT_HTTP_ERR(HttpCoreReqMsgCheck(m), 3, kCheckFile);
    EXPECT_EQ(m->unStartLine.stRequestLine.stHttpVersion.ucMajor, 1);
    HttpApiDsmReleaseMsgRef(&m);
}

// The transaction's flag ends as 1 only when the context setting is 1 and either the message flag
// or an Expect header asks for it. An Expect item is added in the row {1, 1, false} alone. Where
// the header is already there the count stays 1, so it is not added twice.
TEST_F(CoreTest, AdditionsAndTheHundredContinueMatrix) {
    struct Case {
        uint32_t ctxFlag, msgFlag;
        bool expect;
        uint32_t cbFlag;
        uint32_t expectItems;
    } cases[] = {
        {0, 1, false, 0, 0}, {0, 0, true, 0, 1}, {1, 1, false, 1, 1},
        {1, 1, true, 1, 1},  {1, 0, true, 1, 1}, {1, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        Ctx()->bIs100Continue.Set(c.ctxFlag);
        HttpMsg *m = Parse(c.expect ? "PUT http://h.example:8080/x HTTP/1.1\r\nExpect: 100-continue\r\n\r\n"
                                    : "PUT http://h.example:8080/x HTTP/1.1\r\n\r\n");
        // The request has no Host and passes because its URI is absolute. The Host looked at below
        // is therefore an added one.
        ASSERT_EQ(HttpCoreReqMsgCheck(m), 0u);
        m->bIs100Continue = c.msgFlag;
        HttpCoreCb *cb = TakeClient();
        ASSERT_EQ(HttpCoreMsgProcess(Ctx(), cb->ulCoreCbId, cb, m), 0u);
        EXPECT_EQ(cb->bIs100Continue, c.cbFlag) << c.ctxFlag << c.msgFlag << c.expect;
        const auto *e = static_cast<const HttpExpectHdr *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPECT, m));
        // A missing Expect header counts as 0 items, so one comparison covers the rows with and
        // without it.
        EXPECT_EQ(e ? e->ulNoOfExpect : 0u, c.expectItems) << c.ctxFlag << c.msgFlag << c.expect;
        ASSERT_NE(m->stHeader.pstHost, nullptr);  // added from the absolute URI
        EXPECT_EQ(m->stHeader.pstHost->iPort, 8080);
        EXPECT_EQ(cb->bIsPerstLink, 1u);
        // The block is freed while its lock is still held and unlocked afterwards, so no other
        // user can get in between.
        Free(cb);
        Unlock(cb);
        HttpApiDsmReleaseMsgRef(&m);
    }
    HttpCoreCb *cb = TakeClient();
    HttpMsg *m = Parse("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    // A block that is not marked as used is refused with kind 4. The mark is put back before Free,
    // which then gets the block as TakeClient handed it out.
    cb->bIsUsed = 0;
    EXPECT_HTTP_ERR(HttpCoreMsgProcess(Ctx(), cb->ulCoreCbId, cb, m), 4, kCheckFile);
    cb->bIsUsed = 1;
    Free(cb);
    Unlock(cb);
    HttpApiDsmReleaseMsgRef(&m);
}

// A first run without failure counts the allocations, n. Then run i makes the i-th one fail, for i
// from 1 to n. Each of these runs must return an error and leave as many live host allocations as
// before.
TEST_F(CoreTest, AdditionsFailCleanlyAtEveryAllocation) {
    FakeHost &h = FakeHost::Get();
    // Taken before the counting starts and freed after the last run, so taking the block is
    // neither counted nor made to fail.
    HttpCoreCb *cb = TakeClient();
    Ctx()->bIs100Continue.Set(1);
    // A 1.0 request without Host that asks 100-continue: Host, close item and Expect are added.
    auto run = [&](uint64_t failAt, uint64_t *calls) {
        HttpMsg *m = Parse("PUT http://h.example/x HTTP/1.1\r\n\r\n");
        m->unStartLine.stRequestLine.stHttpVersion.ucMinor = 0;
        m->bIs100Continue = 1;
        // The current page filled: every addition then needs pages from the host.
        const uint32_t ulFree = HttpApiMmGetBufMemFreeSize(m->pstMemCp);
        // Taking exactly the free size leaves no room in the page. With 0 bytes free it is full
        // already.
        if (ulFree != 0) EXPECT_NE(HttpMemCpAlloc(m->pstMemCp, ulFree), nullptr);
        const uint64_t before = h.AllocCalls();
        // The failure is armed around this one call only, so Parse and the release of the message
        // are not hit by it. A value of 0 means that no allocation fails.
        h.FailAllocAt(failAt);
        const uint32_t ulRet = HttpCoreMsgProcess(Ctx(), cb->ulCoreCbId, cb, m);
        h.FailAllocAt(0);
        if (calls != nullptr) *calls = h.AllocCalls() - before;
        HttpApiDsmReleaseMsgRef(&m);
        return ulRet;
    };
    uint64_t n = 0;
    EXPECT_EQ(run(0, &n), 0u);
    // With no allocations the loop below would not run at all and the test would prove nothing.
    EXPECT_GT(n, 0u);
    // Read after the successful run, so anything that run leaves allocated is already part of the
    // base value.
    const size_t live = h.LiveCount();
    for (uint64_t i = 1; i <= n; ++i) {
        EXPECT_NE(run(i, nullptr), 0u) << i;
        EXPECT_EQ(h.LiveCount(), live) << i;
    }
    Free(cb);
    Unlock(cb);
}

// Besides its return value the check fills err, from which the status of an error response and the
// fate of the link are read. A missing Host in 1.1 gives 400, a refused method 501 and a refused
// version 505. Versions 1.0 and 0.9 need no Host.
TEST_F(CoreTest, ServerRequestCheck) {
    struct Case {
        const char *text;
        // perst is 1 for a missing Host and for refused methods, where the extent of the message
        // is still known. It is 0 for refused versions and for bad framing. Accepted rows expect
        // the 0 that err starts with.
        uint32_t kind, status, perst;
        uint32_t add;  // 1: a Content-Length beside; 2: a coding after chunked; 3: method CONNECT; 4: version 1.0
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0, 0xFFFFFFFF, 0, 0},
        {"GET / HTTP/1.1\r\n\r\n", 3, 400, 1, 0},
        {"GET / HTTP/1.2\r\nHost: a\r\n\r\n", 110, 505, 0, 0},
        {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", 110, 505, 0, 0},
        {"GET / HTTP/1.0\r\n\r\n", 0, 0xFFFFFFFF, 0, 0},
        {"GET / HTTP/0.9\r\n\r\n", 0, 0xFFFFFFFF, 0, 0},
        {"TRACE / HTTP/1.1\r\nHost: a\r\n\r\n", 3, 501, 1, 0},
        {"GET http://a:443/ HTTP/1.1\r\nHost: a\r\n\r\n", 3, 501, 1, 3},  // as CONNECT
        {"FROB / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 3, 501, 1, 0},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 0, 0xFFFFFFFF, 0, 0},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 3, 400, 0, 1},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 3, 400, 0, 2},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 3, 400, 0, 4},  // as 1.0
    };
    for (const Case &c : cases) {
        HttpMsg *m = Parse(c.text);
        // The decoder refuses both forms itself; they are built here to reach the check.
        if (c.add == 1)
            static_cast<HttpContentLengthHdr *>(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, m))
                ->ulContentLength = 4;
        if (c.add == 3) m->unStartLine.stRequestLine.stMethod.enMethodType = HTTP_METHOD_CONNECT;
        if (c.add == 4) m->unStartLine.stRequestLine.stHttpVersion = HttpVersion{1, 0};
        if (c.add == 2) {
            auto *gzip = static_cast<HttpTransCoding *>(HttpMemCpAlloc(m->pstMemCp, sizeof(HttpTransCoding)));
            *gzip = HttpTransCoding{HTTP_TRANS_CODING_EXTENSION, nullptr, 0, nullptr};
            // Appended behind chunked, so chunked is no longer the last coding and the chunks no
            // longer mark the end of the request body.
            ASSERT_EQ(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, m, gzip), 0u);
        }
        // An accepted request must leave both start values alone: persistence 0 and status
        // 0xFFFFFFFF.
        HttpCoreErrRspInfo err{0, 0xFFFFFFFF};
        const uint32_t ulRet = HttpCoreSvrReqMsgCheck(Ctx(), m, &err);
        if (c.kind == 0)
            EXPECT_EQ(ulRet, 0u) << c.text;
        else
            EXPECT_HTTP_ERR(ulRet, c.kind, kCheckFile) << c.text;
        EXPECT_EQ(err.ulStatusCode, c.status) << c.text;
        EXPECT_EQ(err.bIsPerstLink, c.perst) << c.text;
        HttpApiDsmReleaseMsgRef(&m);
    }
}

TEST_F(CoreTest, ResponseCheck) {
    struct Case {
        const char *name;
        const char *rsp;
        uint32_t status;  // set after decoding when not 0
        bool server;
        // Decides the client's 304 with a Content-Length of 10: invalid with 0, accepted with 1.
        uint32_t cache;
        const char *req;  // the transaction's request, or null
        bool body;
        uint32_t invalid;
    } cases[] = {
        {"plain 200", "HTTP/1.1 200 OK\r\n\r\n", 0, false, 0, nullptr, false, 0},
        {"status 600", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 600, false, 0, nullptr, false, 1},
        {"status 99", "HTTP/1.1 200 OK\r\n\r\n", 99, false, 0, nullptr, false, 1},
        {"version 1.2", "HTTP/1.2 200 OK\r\n\r\n", 0, false, 0, nullptr, false, 1},
        {"204 with length 0", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 0, false, 0, nullptr, false, 0},
        {"204 chunked", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n", 0, false, 0, nullptr, false, 1},
        {"304 server", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", 0, true, 1, nullptr, false, 0},
        {"304 client without cache", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", 0, false, 0, nullptr,
         false, 1},
        {"304 client with cache", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", 0, false, 1, nullptr,
         false, 0},
        {"HEAD with a body", "HTTP/1.1 200 OK\r\n\r\n", 0, false, 0, "HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", true, 1},
        {"GET with a body", "HTTP/1.1 200 OK\r\n\r\n", 0, false, 0, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", true, 0},
        {"100 to a GET", "HTTP/1.1 100 Continue\r\n\r\n", 0, true, 0, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", false, 1},
        {"100 to a PATCH", "HTTP/1.1 100 Continue\r\n\r\n", 0, true, 0, "PATCH / HTTP/1.1\r\nHost: a\r\n\r\n", false, 0},
        {"100 to an expecting GET", "HTTP/1.1 100 Continue\r\n\r\n", 0, true, 0,
         "GET / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n\r\n", false, 0},
        {"100 to a 1.0 POST", "HTTP/1.1 100 Continue\r\n\r\n", 0, true, 0, "POST / HTTP/1.0\r\n\r\n", false, 1},
        {"100 on a client", "HTTP/1.1 100 Continue\r\n\r\n", 0, false, 0, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", false, 0},
    };
    for (const Case &c : cases) {
        HttpMsg *rsp = Parse(c.rsp, false);
        if (c.status != 0) rsp->unStartLine.stStatusLine.ulHttpStatusCode = c.status;
        if (c.body)
            ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 2, reinterpret_cast<const uint8_t *>("hi"), &rsp->hdlBody), 0u);
        HttpCoreCb *cb = TakeClient();
        cb->bIsServer = c.server ? 1 : 0;
        if (c.req != nullptr) {
            // The transaction takes over this reference, which is why the loop releases only rsp
            // itself.
            cb->pstReqMsg = Parse(c.req);
            // The method is kept in the transaction as well as in the request, so both are set to
            // the same value.
            cb->stMethod.enMethodType = cb->pstReqMsg->unStartLine.stRequestLine.stMethod.enMethodType;
        }
        // 7 is neither of the two answers, so a check that wrote nothing would be noticed.
        uint32_t invalid = 7;
        HttpCoreRspMsgCheck(cb, c.cache, rsp, &invalid);
        EXPECT_EQ(invalid, c.invalid) << c.name;
        Free(cb);
        Unlock(cb);
        HttpApiDsmReleaseMsgRef(&rsp);
    }
    HttpMsg *req = Parse("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    uint32_t invalid = 0;
    // A request is not a valid response, and this is found without a transaction. The 1 must come
    // from the check, since the variable starts at 0.
    HttpCoreRspMsgCheck(nullptr, 0, req, &invalid);
    EXPECT_EQ(invalid, 1u);
    HttpApiDsmReleaseMsgRef(&req);
}

// Version 1.1 persists by default and 1.0 only with keep-alive. When keep-alive and close stand in
// one header, close wins.
TEST_F(CoreTest, LinkIsPersistent) {
    struct Case {
        const char *text;
        bool request;
        uint32_t perst;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\n\r\n", false, 0},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n", false, 1},
        {"HTTP/1.0 200 OK\r\n\r\n", false, 0},
        {"HTTP/1.1 200 OK\r\n\r\n", false, 1},
        {"GET / HTTP/1.0\r\n\r\n", true, 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true, 1},
    };
    for (const Case &c : cases) {
        HttpMsg *m = Parse(c.text, c.request);
        EXPECT_EQ(HttpCoreLinkIsPerst(m), c.perst) << c.text;
        HttpApiDsmReleaseMsgRef(&m);
    }
}

}  // namespace
}  // namespace zortest::core
