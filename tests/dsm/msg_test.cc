// Messages: creation, sharing and release, bodies, and clones with and without body.
#include "dsm_copy.h"
#include "dsm/dsm_fixture.h"

namespace zortest::dsm {
namespace {

// Takes a T out of the message's own memory, so its lifetime is tied to that message and the tests
// here have no separate free for it. The result is not checked for null; callers write through it
// at once.
template <typename T>
T *NewIn(HttpMsg *pstMsg) {
    return zor::dsm::AllocZero<T>(pstMsg->pstMemCp);
}

// Holds the source structures for the tests as members that point at one another: m_uri at m_host,
// m_path and m_query, m_host at m_hostName, and m_ext at m_method. Because the sources are
// members, a test can compare addresses, for example a copied path pointer against &m_path, to
// tell a real copy from a pointer that was merely carried over.
class MsgTest : public DsmTest {
protected:
    HttpSmString m_hostName = Text("example.org");
    HttpSmString m_path = Text("/index");
    HttpSmString m_query = Text("a=1");
    HttpSmString m_method = Text("BREW");
    HttpHostPort m_host{};
    HttpUri m_uri{};
    HttpMethod m_ext{HTTP_METHOD_EXTENSION, &m_method};
    HttpVersion m_ver{1, 1};
    HttpExtHdr m_extHdr[3]{};
    HttpSmString m_extName[3] = {Text("X-A"), Text("X-B"), Text("X-C")};
    HttpSmString m_extValue = Text("v");

    // Links the members before each test. The base SetUp runs first, since the tests need what it
    // prepares before they create messages.
    void SetUp() override {
        DsmTest::SetUp();
        m_host.enHostType = HTTP_HOST_TYPE_REG_NAME;
        m_host.uHostContent.pstrRegName = &m_hostName;
        m_host.iPort = -1;
        m_uri.enUriType = HTTP_URI_TYPE_ABSOLUTE;
        m_uri.enScheme = HTTP_URI_SCHEME_HTTP;
        m_uri.pstHostPort = &m_host;
        m_uri.pstPath = &m_path;
        m_uri.pstQuery = &m_query;
        m_uri.bIsNotAsterisk = 1;
        // Index 1, X-B, gets an empty value with a null data pointer and length 0, while X-A and
        // X-C get "v". ExpectRichCopy later checks that this null and zero pair survives cloning
        // instead of failing as a missing string.
        for (int i = 0; i < 3; ++i) m_extHdr[i] = HttpExtHdr{m_extName[i], i == 1 ? HttpSmString{} : m_extValue};
    }

    // A request carrying every part a clone copies: start line, URI and its text, slot and
    // wrapper headers, extension and undecoded headers, remote end point, body and flags.
    HttpMsg *RichRequest() {
        // EXPECT with an explicit null return is used because the ASSERT macros of GoogleTest work
        // only in functions returning void. The caller owns the returned message and has to
        // release it; it must also check for null.
        HttpMsg *pstMsg = nullptr;
        EXPECT_EQ(HttpApiDsmCreateReqMsg(&m_ext, &m_uri, &m_ver, nullptr, &pstMsg), 0u);
        if (pstMsg == nullptr) return nullptr;
        HttpMemCp *pstMem = pstMsg->pstMemCp;
        pstMsg->pstHttpUri = NewStr(pstMem, "http://example.org/index?a=1");

        // The connection value is passed as a single item, and ExpectRichCopy finds it as element
        // 0 of a list of one. Connection has its own pointer in the header list, unlike the next
        // two types, which end up in ppstOtherSupportHdr.
        auto *pstConn = NewIn<HttpConnectionVal>(pstMsg);
        pstConn->enConnectionValue = HTTP_CONNECTION_CLOSE;
        EXPECT_EQ(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_CONNECTION, pstMsg, pstConn), 0u);
        // Inserted Trailer first: a clone holds the wrappers in ascending type order.
        EXPECT_EQ(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_TRAILER, pstMsg, NewStr(pstMem, "Expires")), 0u);
        auto *pstCharset = NewIn<HttpCharset>(pstMsg);
        pstCharset->pstrCharset = NewStr(pstMem, "utf-8");
        EXPECT_EQ(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_ACCEPT_CHARSET, pstMsg, pstCharset), 0u);
        // These headers go in through the copy call, from structures that stay with the fixture.
        // Adding them does not set the extension bit in the source's stHdrBit, which the clone
        // test checks explicitly.
        for (const HttpExtHdr &stExt : m_extHdr)
            EXPECT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_EXTENSION, pstMsg, &stExt), 0u);

        // The undecoded headers are built by hand instead of through a message call, so every part
        // the clone will walk has to be filled in here: the pointer array, both entries, the count
        // and the bit.
        auto **ppUndec = static_cast<HttpUndecodeHdr **>(
            pstMem->pfnAlloc(pstMem, 2 * sizeof(HttpUndecodeHdr *)));
        for (int i = 0; i < 2; ++i) ppUndec[i] = NewIn<HttpUndecodeHdr>(pstMsg);
        ppUndec[0]->enHdrType = HTTP_HDR_TYPE_SET_COOKIE;
        // The string structure is copied by value, but its bytes remain in the message's memory
        // and share its lifetime.
        ppUndec[0]->strHdrName = *NewStr(pstMem, "Set-Cookie");
        ppUndec[0]->ulNoOfValue = 2;
        ppUndec[0]->ppstValue = static_cast<HttpSmString **>(
            pstMem->pfnAlloc(pstMem, 2 * sizeof(HttpSmString *)));
        ppUndec[0]->ppstValue[0] = NewStr(pstMem, "a=1");
        ppUndec[0]->ppstValue[1] = NewStr(pstMem, "b=2");
        // The second entry gets a name and no values. Its count and value list keep the zeros they
        // were allocated with, which gives the clone an empty list to handle beside the two-value
        // Set-Cookie entry.
        ppUndec[1]->enHdrType = HTTP_HDR_TYPE_VARY;
        ppUndec[1]->strHdrName = *NewStr(pstMem, "Vary");
        // The count and the array belong together: 2 must match the number of pointers filled in
        // above, or a reader of the list would run past the array.
        pstMsg->stHeader.iNoofUndecHdrs = 2;
        pstMsg->stHeader.ppUndecHdrs = ppUndec;
        // The two bit sets are separate. Vary is marked as undecoded and Range as having a bad
        // value, although no Range header is stored, so a clone has to carry the bits themselves
        // and cannot derive them from the headers present.
        HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_VARY, &pstMsg->stHeader.stUndecodedHdrBit, 1);
        HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_RANGE, &pstMsg->stHeader.stBadValueHdrBit, 1);

        auto *pstEp = NewIn<HttpEndPointAddr>(pstMsg);
        pstEp->iPort = 80;
        pstEp->ulIpAddrNum = 1;
        pstEp->pstIpAddrList = NewIn<HttpIpAddr>(pstMsg);
        pstEp->pstIpAddrList->enAddrType = HTTP_IP_ADDR_IPV4;
        pstEp->pstIpAddrList->aucAddr[0] = 127;
        pstMsg->pstRemoteAddr = pstEp;

        // The body is a reference-counted string with its own count, not a block in the message's
        // page memory. That is why it can outlive the message when someone else holds a reference.
        EXPECT_EQ(HttpApiSmCreateRefString(nullptr, 5, reinterpret_cast<const uint8_t *>("hello"),
                                           &pstMsg->hdlBody),
                  0u);
        pstMsg->bIs100Continue = 1;
        return pstMsg;
    }

    // Checks a clone against what RichRequest built. The body is left out because the helper also
    // runs on a clone made without one. A failing ASSERT here leaves this helper only; the calling
    // test carries on.
    void ExpectRichCopy(const HttpMsg *pstMsg) {
        EXPECT_EQ(pstMsg->iRefCnt, 1);
        EXPECT_EQ(pstMsg->bRequest, 1u);
        EXPECT_EQ(pstMsg->bIs100Continue, 1u);
        const HttpRequestLine &stLine = pstMsg->unStartLine.stRequestLine;
        EXPECT_EQ(stLine.stMethod.enMethodType, HTTP_METHOD_EXTENSION);
        EXPECT_EQ(Str(stLine.stMethod.pstrMethodType), "BREW");
        EXPECT_EQ(stLine.stHttpVersion.ucMinor, 1u);
        // The URI pointer must lead into the clone's own start line. A pointer copied unchanged
        // from the source would still read correctly until the source was released, and dangle
        // afterwards.
        EXPECT_EQ(pstMsg->pstRequestURI, &stLine.stRequestURI);
        EXPECT_EQ(Str(stLine.stRequestURI.pstPath), "/index");
        EXPECT_EQ(Str(stLine.stRequestURI.pstHostPort->uHostContent.pstrRegName), "example.org");
        EXPECT_EQ(Str(pstMsg->pstHttpUri), "http://example.org/index?a=1");

        const HttpHdrLst &stLst = pstMsg->stHeader;
        ASSERT_NE(stLst.pstConnection, nullptr);
        ASSERT_EQ(stLst.pstConnection->ulNoOfConnection, 1u);
        EXPECT_EQ(stLst.pstConnection->ppstConnectionList[0]->enConnectionValue, 2u);
        // Three header types were appended but 2 are expected here, since Connection sits in its
        // own slot. Trailer went in before Accept-Charset, yet Accept-Charset is expected at index
        // 0 and Trailer at index 1.
        ASSERT_EQ(stLst.ulNoOfOtherSupportHdr, 2u);
        EXPECT_EQ(stLst.ppstOtherSupportHdr[0]->enHdrType, HTTP_HDR_TYPE_ACCEPT_CHARSET);
        EXPECT_EQ(stLst.ppstOtherSupportHdr[1]->enHdrType, HTTP_HDR_TYPE_TRAILER);
        // Looks the header up by type as well, which shows that the lookup finds a value held in a
        // wrapper and returns the value itself, not the wrapper.
        auto *pstTrailer = static_cast<const HttpFieldNameList *>(
            HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRAILER, pstMsg));
        ASSERT_NE(pstTrailer, nullptr);
        EXPECT_EQ(Str(pstTrailer->ppstFieldName[0]), "Expires");
        EXPECT_TRUE(HasBit(stLst.stUndecodedHdrBit, HTTP_HDR_TYPE_VARY));
        EXPECT_TRUE(HasBit(stLst.stBadValueHdrBit, HTTP_HDR_TYPE_RANGE));

        ASSERT_EQ(stLst.iNoofExtHdrs, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Str(&stLst.ppExtHdrs[i]->stHeadName), Str(&m_extName[i]));
        EXPECT_EQ(stLst.ppExtHdrs[1]->stHeadValue.ulLength, 0u);
        EXPECT_EQ(stLst.ppExtHdrs[1]->stHeadValue.pucData, nullptr);

        ASSERT_EQ(stLst.iNoofUndecHdrs, 2);
        EXPECT_EQ(Str(&stLst.ppUndecHdrs[0]->strHdrName), "Set-Cookie");
        ASSERT_EQ(stLst.ppUndecHdrs[0]->ulNoOfValue, 2u);
        EXPECT_EQ(Str(stLst.ppUndecHdrs[0]->ppstValue[1]), "b=2");
        // An entry without values must come out with a null list, not with a pointer to an empty
        // array.
        EXPECT_EQ(stLst.ppUndecHdrs[1]->ulNoOfValue, 0u);
        EXPECT_EQ(stLst.ppUndecHdrs[1]->ppstValue, nullptr);

        ASSERT_NE(pstMsg->pstRemoteAddr, nullptr);
        EXPECT_EQ(pstMsg->pstRemoteAddr->iPort, 80);
        ASSERT_EQ(pstMsg->pstRemoteAddr->ulIpAddrNum, 1u);
        EXPECT_EQ(pstMsg->pstRemoteAddr->pstIpAddrList->aucAddr[0], 127u);
    }

    // Tells whether the value copies for the three header types used by RichRequest are available.
    // The clone tests skip without them, as cloning that request would then fail for a reason
    // unrelated to the clone code.
    static bool ValuesLinked() {
        return CanCopy(HTTP_HDR_TYPE_CONNECTION) && CanCopy(HTTP_HDR_TYPE_TRAILER) &&
               CanCopy(HTTP_HDR_TYPE_ACCEPT_CHARSET);
    }
};

TEST_F(MsgTest, CreatedMessageIsEmptyApartFromItsMemoryAndCount) {
    ExpectErr(HttpApiDsmCreateMsg(nullptr), 3, 111);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmCreateMsg ExtInfo: ppstHttpMsg = HTTP_NULL_PTR"));
    MsgRef msg(NewMsg());
    ASSERT_NE(msg.get(), nullptr);
    // The comparison covers the whole structure byte by byte, so a field that creation sets to
    // something other than zero fails here until it is added to stExpect. Only the memory pointer
    // and the count of 1 are exempt.
    HttpMsg stExpect{};
    stExpect.pstMemCp = msg->pstMemCp;
    stExpect.iRefCnt = 1;
    EXPECT_EQ(std::memcmp(msg.get(), &stExpect, sizeof(HttpMsg)), 0);
    EXPECT_NE(msg->pstMemCp, nullptr);
}

TEST_F(MsgTest, ResponseMessage) {
    MsgRef rsp;
    ASSERT_EQ(HttpApiDsmCreateRspMsg(&m_ver, 999, nullptr, rsp.out()), 0u);
    const HttpStatusLine &stLine = rsp->unStartLine.stStatusLine;
    EXPECT_EQ(rsp->bRequest, 0u);
    // A status code of 999 is stored as given, without a range check, and a null reason becomes an
    // empty string with a null data pointer.
    EXPECT_EQ(stLine.ulHttpStatusCode, 999u);
    EXPECT_EQ(stLine.stReasonPhrase.ulLength, 0u);
    EXPECT_EQ(stLine.stReasonPhrase.pucData, nullptr);

    HttpSmString stReason = Text("Gone");
    MsgRef rsp2;
    ASSERT_EQ(HttpApiDsmCreateRspMsg(&m_ver, 410, &stReason, rsp2.out()), 0u);
    EXPECT_EQ(Str(&rsp2->unStartLine.stStatusLine.stReasonPhrase), "Gone");
    // Equal text at a different address shows that the reason's bytes were copied, so the caller's
    // string need not outlive the call.
    EXPECT_NE(rsp2->unStartLine.stStatusLine.stReasonPhrase.pucData, stReason.pucData);

    // The value 1 is a marker that must not be dereferenced. It lets the later check tell a call
    // that wrote NULL from one that left the out pointer alone.
    HttpMsg *pstOut = reinterpret_cast<HttpMsg *>(1);
    ExpectErr(HttpApiDsmCreateRspMsg(nullptr, 200, nullptr, &pstOut), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCreateRspMsg(&m_ver, 200, nullptr, nullptr), HTTP_KIND_INVALID_PARAM, 111);
    // A reason with a length and no bytes: the message made for it is released again.
    stReason.pucData = nullptr;
    EXPECT_NE(HttpApiDsmCreateRspMsg(&m_ver, 200, &stReason, &pstOut), 0u);
    EXPECT_EQ(pstOut, nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpApiSmCopyString return fail FUNC: HttpApiDsmCreateRspMsg ExtInfo:ulResult=0x"));
}

TEST_F(MsgTest, RequestMessageOwnsItsStartLineAndHost) {
    SKIP_UNLESS_COPYABLE(HTTP_HDR_TYPE_HOST);
    MsgRef req;
    ASSERT_EQ(HttpApiDsmCreateReqMsg(&m_ext, &m_uri, &m_ver, &m_host, req.out()), 0u);
    EXPECT_EQ(req->bRequest, 1u);
    // The message points into itself here, so a message cannot be duplicated by copying the
    // structure's bytes; the pointer would still lead to the first one.
    EXPECT_EQ(req->pstRequestURI, &req->unStartLine.stRequestLine.stRequestURI);
    EXPECT_NE(req->pstRequestURI->pstPath, &m_path);
    EXPECT_EQ(Str(req->unStartLine.stRequestLine.stMethod.pstrMethodType), "BREW");
    EXPECT_TRUE(HasBit(req->stHeader.stHdrBit, HTTP_HDR_TYPE_HOST));
    ASSERT_NE(req->stHeader.pstHost, nullptr);
    // Both levels are checked, the host structure and the name it points to. A copy of the outer
    // structure alone would pass the first check and still depend on the fixture's string.
    EXPECT_NE(req->stHeader.pstHost, &m_host);
    EXPECT_NE(req->stHeader.pstHost->uHostContent.pstrRegName, &m_hostName);
    EXPECT_EQ(Str(req->stHeader.pstHost->uHostContent.pstrRegName), "example.org");
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_HOST, req.get()), req->stHeader.pstHost);
}

TEST_F(MsgTest, RequestMessageRefusals) {
    HttpMsg *pstOut = reinterpret_cast<HttpMsg *>(1);
    // Method, URI, version and the out pointer are each required, and each is nulled in turn. The
    // host may be null, as these calls and others in the tests pass it that way.
    ExpectErr(HttpApiDsmCreateReqMsg(nullptr, &m_uri, &m_ver, nullptr, &pstOut),
              HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCreateReqMsg(&m_ext, nullptr, &m_ver, nullptr, &pstOut),
              HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCreateReqMsg(&m_ext, &m_uri, nullptr, nullptr, &pstOut),
              HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCreateReqMsg(&m_ext, &m_uri, &m_ver, nullptr, nullptr),
              HTTP_KIND_INVALID_PARAM, 111);
    // Failures after the message was made release it and leave the out pointer NULL.
    HttpMethod stNoText{HTTP_METHOD_EXTENSION, nullptr};
    // An extension method needs its text, so a null text is refused. The expected last value is
    // 120 here instead of 111, because the refusal comes from copying the method and not from the
    // argument check of the create call.
    ExpectErr(HttpApiDsmCreateReqMsg(&stNoText, &m_uri, &m_ver, nullptr, &pstOut),
              HTTP_KIND_INVALID_PARAM, 120);
    EXPECT_EQ(pstOut, nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpDsmCopyMethod return fail FUNC: HttpApiDsmCreateReqMsg ExtInfo:ulResult=0x"));
    // This is a shallow copy, so changing the type leaves m_uri intact while the path, query and
    // host remain shared with it.
    HttpUri stBadUri = m_uri;
    stBadUri.enUriType = 0;
    ExpectErr(HttpApiDsmCreateReqMsg(&m_ext, &stBadUri, &m_ver, nullptr, &pstOut),
              HTTP_KIND_INVALID_PARAM, 120);
    EXPECT_EQ(pstOut, nullptr);
    HttpHostPort stBadHost{};
    // Method and URI are valid this time, which moves the failure to the last step, copying the
    // host header. By then the start line is already filled in, and the message still has to be
    // given up.
    EXPECT_NE(HttpApiDsmCreateReqMsg(&m_ext, &m_uri, &m_ver, &stBadHost, &pstOut), 0u);
    EXPECT_EQ(pstOut, nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpApiDsmCopyHdrToMsg return fail FUNC: HttpApiDsmCreateReqMsg "
        "ExtInfo:ulResult=0x"));
}

TEST_F(MsgTest, SharedMessageIsFreedByTheLastReleaseWithItsBodyOnce) {
    HttpMsg *pstMsg = NewMsg();
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 3, reinterpret_cast<const uint8_t *>("abc"),
                                       &pstMsg->hdlBody),
              0u);
    // The test takes its own reference to the body, giving a count of 2. Without it the body would
    // go with the message, and its count could not be read after the last release.
    HttpRefStrHdl hdlMine = nullptr;
    ASSERT_EQ(HttpApiDsmCopyBodyRef(pstMsg->hdlBody, &hdlMine), 0u);
    EXPECT_EQ(hdlMine->iRefCnt, 2);

    HttpMsg *pstSecond = nullptr;
    ASSERT_EQ(HttpApiDsmCopyMsgRef(pstMsg, &pstSecond), 0u);
    EXPECT_EQ(pstSecond, pstMsg);
    EXPECT_EQ(pstMsg->iRefCnt, 2);
    // Releasing clears just the handle passed in. The message count goes from 2 to 1, pstMsg stays
    // usable, and the body count remains 2 because the message still holds its reference.
    HttpApiDsmReleaseMsgRef(&pstSecond);
    EXPECT_EQ(pstSecond, nullptr);
    EXPECT_EQ(pstMsg->iRefCnt, 1);
    EXPECT_EQ(hdlMine->iRefCnt, 2);

    // The live count is taken while one message reference is left. The body survives the release
    // through hdlMine, so the drop comes from the message's memory; the check asks for fewer
    // blocks, not for an exact number.
    const size_t before = FakeHost::Get().LiveCount();
    HttpApiDsmReleaseMsgRef(&pstMsg);
    EXPECT_EQ(pstMsg, nullptr);
    EXPECT_EQ(hdlMine->iRefCnt, 1) << "the body is released once";
    EXPECT_LT(FakeHost::Get().LiveCount(), before) << "the page memory went";
    HttpApiReleaseBodyRef(&hdlMine);
    EXPECT_EQ(hdlMine, nullptr);
}

TEST_F(MsgTest, ReferenceCountsThatCannotBeSharedOrReleased) {
    MsgRef msg(NewMsg());
    // A count of 0 or -1 means there is no valid reference to share, and 0x7FFFFFFF is the largest
    // 32-bit signed value, so one more reference would overflow it. In each case the copy must set
    // the out pointer to NULL and leave the count as it was.
    for (int32_t iCnt : {0, 0x7FFFFFFF, -1}) {
        msg->iRefCnt = iCnt;
        HttpMsg *pstOut = reinterpret_cast<HttpMsg *>(1);
        ExpectErr(HttpApiDsmCopyMsgRef(msg.get(), &pstOut), HTTP_KIND_INVALID_PARAM, 111);
        EXPECT_EQ(pstOut, nullptr);
        EXPECT_EQ(msg->iRefCnt, iCnt);
    }
    EXPECT_TRUE(FakeHost::Get().LogContains("ppstCopiedMsg = "));
    // 2147483647 is 0x7FFFFFFF in decimal, so this line stems from the second round of the loop.
    EXPECT_TRUE(FakeHost::Get().LogContains("pstOrigMsg->iRefCnt = 2147483647"));
    ExpectErr(HttpApiDsmCopyMsgRef(nullptr, nullptr), HTTP_KIND_INVALID_PARAM, 111);

    // A count of 0: logged as fatal, the handle cleared, nothing freed.
    msg->iRefCnt = 0;
    // A second handle is used because release clears the one it gets; msg has to keep its pointer
    // for the cleanup at the end of the test.
    HttpMsg *pstHandle = msg.get();
    const size_t live = FakeHost::Get().LiveCount();
    HttpApiDsmReleaseMsgRef(&pstHandle);
    EXPECT_EQ(pstHandle, nullptr);
    EXPECT_EQ(FakeHost::Get().LiveCount(), live);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] FUNC: HttpApiDsmReleaseMsgRef, Error RefCnt=[0] it is a FATAL Error, please "
        "contact the developer!!!, ppstHttpMsg=["));
    // The count must go back to 1, or the final release would again take the path for a count of 0
    // and free nothing.
    msg->iRefCnt = 1;

    // Both forms of nothing to release are tried, a null handle pointer and a handle that is
    // itself null. Neither may crash.
    HttpApiDsmReleaseMsgRef(nullptr);
    pstHandle = nullptr;
    HttpApiDsmReleaseMsgRef(&pstHandle);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmReleaseMsgRef ExtInfo: ppstHttpMsg=["));
}

TEST_F(MsgTest, CloneSharesNothingWithItsSource) {
    if (!ValuesLinked()) GTEST_SKIP() << "value copies not linked";
    HttpMsg *pstSrc = RichRequest();
    ASSERT_NE(pstSrc, nullptr);
    // The source lacks the extension bit although it holds three extension headers, while the
    // clone below is expected to have it. The clone's header bits are therefore not a plain copy
    // of the source's.
    EXPECT_FALSE(HasBit(pstSrc->stHeader.stHdrBit, HTTP_HDR_TYPE_EXTENSION));
    MsgRef clone;
    ASSERT_EQ(HttpApiDsmCloneMsg(pstSrc, clone.out()), 0u);
    EXPECT_NE(clone->pstMemCp, pstSrc->pstMemCp);
    ASSERT_NE(clone->hdlBody, nullptr);
    EXPECT_NE(clone->hdlBody, pstSrc->hdlBody);
    // Both body counts must be 1. If the clone had shared the body instead of copying it, the two
    // handles would be equal and the count would be 2.
    EXPECT_EQ(clone->hdlBody->iRefCnt, 1);
    EXPECT_EQ(pstSrc->hdlBody->iRefCnt, 1);
    EXPECT_EQ(std::memcmp(clone->hdlBody->pucData, "hello", 5), 0);
    EXPECT_TRUE(HasBit(clone->stHeader.stHdrBit, HTTP_HDR_TYPE_EXTENSION));
    EXPECT_TRUE(HasBit(clone->stHeader.stHdrBit, HTTP_HDR_TYPE_CONNECTION));
    EXPECT_TRUE(HasBit(clone->stHeader.stHdrBit, HTTP_HDR_TYPE_TRAILER));
    // With the source gone, everything the clone holds must still be readable (and, under the
    // address sanitizer, must not be freed memory).
    HttpApiDsmReleaseMsgRef(&pstSrc);
    ExpectRichCopy(clone.get());

    MsgRef clone2;
    // The second clone is made from the first, so this also shows that a clone is complete enough
    // to serve as a source itself.
    ASSERT_EQ(HttpApiDsmCloneMsgWithoutBody(clone.get(), clone2.out()), 0u);
    EXPECT_EQ(clone2->hdlBody, nullptr);
    ExpectRichCopy(clone2.get());
}

TEST_F(MsgTest, CloneOfAResponse) {
    HttpSmString stReason = Text("OK");
    MsgRef rsp;
    ASSERT_EQ(HttpApiDsmCreateRspMsg(&m_ver, 200, &stReason, rsp.out()), 0u);
    // The pointer is set on a response on purpose. The clone has to go by bRequest and leave its
    // own pointer null; following this one would treat a status line as a URI.
    rsp->pstRequestURI = &rsp->unStartLine.stRequestLine.stRequestURI;  // ignored: not a request
    MsgRef clone;
    ASSERT_EQ(HttpDsmCloneMsg(1, rsp.get(), clone.out()), 0u);
    EXPECT_EQ(clone->bRequest, 0u);
    EXPECT_EQ(clone->pstRequestURI, nullptr);
    EXPECT_EQ(clone->hdlBody, nullptr);
    EXPECT_EQ(clone->unStartLine.stStatusLine.ulHttpStatusCode, 200u);
    EXPECT_EQ(Str(&clone->unStartLine.stStatusLine.stReasonPhrase), "OK");
    EXPECT_NE(clone->unStartLine.stStatusLine.stReasonPhrase.pucData,
              rsp->unStartLine.stStatusLine.stReasonPhrase.pucData);

    HttpMsg *pstOut = reinterpret_cast<HttpMsg *>(1);
    ExpectErr(HttpApiDsmCloneMsg(nullptr, &pstOut), HTTP_KIND_INVALID_PARAM, 120);
    ExpectErr(HttpApiDsmCloneMsgWithoutBody(rsp.get(), nullptr), HTTP_KIND_INVALID_PARAM, 120);
    // The log names HttpDsmCloneMsg although the calls went through the public functions, so the
    // argument check sits in the shared function beneath them.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpDsmCloneMsg ExtInfo: pSrcHttpMsg = "));
}

TEST_F(MsgTest, CloneFailingAtAnyAllocationLeavesNothing) {
    if (!ValuesLinked()) GTEST_SKIP() << "value copies not linked";
    // Small pages, so that the copy crosses many page allocations.
    while (g_httpDsmInfo.ulInitCount > 0) HttpDsmDeInit();
    // Initialisation is counted, so the loop above brings the count to zero before the new sizes
    // are given. The source is built after this point, so it too lives in memory set up with these
    // sizes.
    ASSERT_EQ(HttpDsmInit(256, 256), 0u);
    HttpMsg *pstSrc = RichRequest();
    ASSERT_NE(pstSrc, nullptr);
    HttpMsg *pstClone = nullptr;
    // The first function makes the clone and the second cleans up after a success. Both capture
    // pstClone by reference, and release sets it back to NULL, so a clone from one round is not
    // released again in the next. The source is reused throughout and must survive each failed
    // attempt.
    AllocFailureSweep([&] { return HttpApiDsmCloneMsg(pstSrc, &pstClone); },
                      [&] {
                          if (pstClone != nullptr) HttpApiDsmReleaseMsgRef(&pstClone);
                      });
    HttpApiDsmReleaseMsgRef(&pstSrc);
}

TEST_F(MsgTest, BodyOperations) {
    HttpRefStrHdl hdlBody = nullptr;
    ASSERT_EQ(HttpApiSmCreateRefString(nullptr, 4, reinterpret_cast<const uint8_t *>("data"),
                                       &hdlBody),
              0u);
    HttpRefStrHdl hdlCopy = nullptr;
    // Cloning a body gives a second string with the same 4 bytes at another address, whereas
    // HttpApiDsmCopyBodyRef adds a reference to the same one.
    ASSERT_EQ(HttpApiDsmCloneBody(hdlBody, &hdlCopy), 0u);
    EXPECT_NE(hdlCopy, hdlBody);
    EXPECT_EQ(HttpApiDsmGetLenFromBody(hdlCopy), 4u);
    EXPECT_EQ(std::memcmp(HttpApiDsmGetDataFromBody(hdlCopy), "data", 4), 0);
    EXPECT_NE(HttpApiDsmGetDataFromBody(hdlCopy), HttpApiDsmGetDataFromBody(hdlBody));
    HttpApiReleaseBodyRef(&hdlCopy);

    HttpRefStrHdl hdlOut = nullptr;
    ExpectErr(HttpApiDsmCopyBodyRef(nullptr, &hdlOut), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCloneBody(hdlBody, nullptr), HTTP_KIND_INVALID_PARAM, 111);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmCloneBody ExtInfo: hdlOrigBody = "));
    // With the count at its maximum another reference would overflow it, so sharing has to fail.
    // The count is put back to 1 afterwards so that the release at the end really frees the body.
    hdlBody->iRefCnt = 0x7FFFFFFF;
    EXPECT_NE(HttpApiDsmCopyBodyRef(hdlBody, &hdlOut), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpApiSmCopyRefString return fail FUNC: HttpApiDsmCopyBodyRef ExtInfo: "));
    hdlBody->iRefCnt = 1;
    // Makes the next allocation fail, which the clone needs for its new string. The out handle
    // must then be null, so a caller has nothing to release.
    FakeHost::Get().FailAllocAt(1);
    EXPECT_NE(HttpApiDsmCloneBody(hdlBody, &hdlOut), 0u);
    EXPECT_EQ(hdlOut, nullptr);

    // A null body reads as length 0 and null data, so the two getters agree with each other and a
    // caller looping over the length does nothing.
    EXPECT_EQ(HttpApiDsmGetLenFromBody(nullptr), 0u);
    EXPECT_EQ(HttpApiDsmGetDataFromBody(nullptr), nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmGetDataFromBody ExtInfo: hdlBody = "));

    // A missing handle pointer is only a maintenance notice.
    HttpApiReleaseBodyRef(nullptr);
    EXPECT_FALSE(FakeHost::Get().DbgContains("pstBodyhdl"));
    // The same call is made with the switch off and then on, and only the second leaves a message.
    // The switch is global, so it is set back to 0 right after the call to keep later tests
    // unaffected.
    g_httpSmpSspInfo.ulDebugSwitch.store(HTTP_SWITCH_MAINT_PRINT);
    HttpApiReleaseBodyRef(nullptr);
    g_httpSmpSspInfo.ulDebugSwitch.store(0);
    EXPECT_TRUE(FakeHost::Get().DbgContains(
        "[HTTP] Invalid parameter FUNC: HttpApiReleaseBodyRef ExtInfo: pstBodyhdl = "));
    HttpApiReleaseBodyRef(&hdlBody);
}

}  // namespace
}  // namespace zortest::dsm
