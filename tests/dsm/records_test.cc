// Start line, URI, host-port, end-point and value records: deep copies, refusals and clears.
#include "dsm/dsm_fixture.h"

namespace zortest::dsm {
namespace {

// Copies into this memory are matched by a clear wherever a test counts live blocks; tests that
// only look at the copied values use a PageMemUser instead and call no clear.
HttpMemCp *SysMem() { return &g_httpSmpSspInfo.stSysMemCp; }

// SetUp wires m_host and m_uri to the fixture's own members by address. A copy that kept one of
// those pointers would therefore compare equal to a member's address, which is what ExpectCopied
// and the address checks look for.
class RecordsTest : public DsmTest {
protected:
    HttpSmString m_name = Text("example.org");
    HttpSmString m_user = Text("user:pw");
    HttpSmString m_path = Text("/a/b");
    HttpSmString m_query = Text("x=1");
    HttpSmString m_scheme = Text("ftp");
    HttpHostPort m_host{};
    HttpUri m_uri{};

    void SetUp() override {
        DsmTest::SetUp();
        m_host.enHostType = HTTP_HOST_TYPE_REG_NAME;
        m_host.uHostContent.pstrRegName = &m_name;
        // Scope id and port are non-zero so that a copy which skips them differs from the
        // zero-filled output record.
        m_host.ulScopeId = 0xFFFFFFFFu;
        m_host.iPort = 8080;
        m_uri.enUriType = HTTP_URI_TYPE_ABSOLUTE;
        // The text in m_scheme goes along only with the OTHER scheme; the tests that need a
        // different scheme change this field first.
        m_uri.enScheme = HTTP_URI_SCHEME_OTHER;
        m_uri.pstScheme = &m_scheme;
        m_uri.pstUserInfo = &m_user;
        m_uri.pstHostPort = &m_host;
        m_uri.pstPath = &m_path;
        m_uri.pstQuery = &m_query;
        m_uri.bIsNotAsterisk = 1;
    }

    // Both levels must be new: the string record and the bytes it points to. The ASSERT ends only
    // this helper, not the calling test, so a null dst is reported once and the caller carries on
    // with its next check.
    static void ExpectCopied(const HttpSmString *src, const HttpSmString *dst) {
        ASSERT_NE(dst, nullptr);
        EXPECT_NE(dst, src);
        EXPECT_NE(dst->pucData, src->pucData);
        EXPECT_EQ(Str(dst), Str(src));
    }
};

TEST_F(RecordsTest, UriCopyIsDeepAndItsClearGivesEveryBlockBack) {
    // Taken before the copy, so the check after the clear does not depend on what else is
    // allocated at this point.
    const size_t before = FakeHost::Get().LiveCount();
    HttpUri out{};
    ASSERT_EQ(HttpDsmCopyUri(&m_uri, SysMem(), &out), 0u);
    // The literals pin the numeric values too: ABSOLUTE and OTHER went in by name and must come
    // out as 2 and 2.
    EXPECT_EQ(out.enUriType, 2u);
    EXPECT_EQ(out.enScheme, 2u);
    EXPECT_EQ(out.bIsNotAsterisk, 1u);
    ExpectCopied(&m_scheme, out.pstScheme);
    ExpectCopied(&m_user, out.pstUserInfo);
    ExpectCopied(&m_path, out.pstPath);
    ExpectCopied(&m_query, out.pstQuery);
    // Fatal, because the next checks read through this pointer.
    ASSERT_NE(out.pstHostPort, nullptr);
    EXPECT_NE(out.pstHostPort, &m_host);
    EXPECT_EQ(out.pstHostPort->iPort, 8080);
    EXPECT_EQ(out.pstHostPort->ulScopeId, 0xFFFFFFFFu);
    ExpectCopied(&m_name, out.pstHostPort->uHostContent.pstrRegName);

    HttpDsmClearUri(SysMem(), &out);
    EXPECT_EQ(FakeHost::Get().LiveCount(), before);
    // Comparing the whole record means the scalar fields have to be reset as well, not only the
    // pointers that were freed.
    const HttpUri zero{};
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(out)), 0);
}

TEST_F(RecordsTest, UriCopyFailingAtAnyAllocationLeavesAClearableRecord) {
    HttpUri out{};
    // Both lambdas work on the same out, so the clear receives whatever a copy left there,
    // including a record in which only some of the texts were allocated.
    AllocFailureSweep([&] { return HttpDsmCopyUri(&m_uri, SysMem(), &out); },
                      [&] { HttpDsmClearUri(SysMem(), &out); });
}

TEST_F(RecordsTest, SchemeTextIsCopiedOnlyForOtherSchemes) {
    // pstScheme still points to "ftp" here, so a null in the output shows that the copy goes by
    // enScheme and not by the pointer being set.
    m_uri.enScheme = HTTP_URI_SCHEME_HTTP;
    PageMemUser mem;
    HttpUri out{};
    ASSERT_EQ(HttpDsmCopyUri(&m_uri, mem.get(), &out), 0u);
    EXPECT_EQ(out.pstScheme, nullptr);
    EXPECT_NE(out.pstPath, nullptr);
}

TEST_F(RecordsTest, UriFormsAndSchemesOutsideTheirRangesAreRefused) {
    // Form 2 is the absolute URI, and only there does the scheme matter: {2, 1} is accepted while
    // {2, 0} and {2, 3} are refused. With other forms it is ignored, so {1, 0} and even {4, 7}
    // succeed. Forms 0 and 6 are refused although their scheme is 1.
    struct Case {
        uint32_t enUriType;
        uint32_t enScheme;
        bool bOk;
    } aCases[] = {{0, 1, false}, {6, 1, false}, {2, 0, false}, {2, 3, false},
                  {1, 0, true},  {4, 7, true},  {5, 1, true},  {2, 1, true}};
    for (const Case &c : aCases) {
        SCOPED_TRACE(std::to_string(c.enUriType) + "/" + std::to_string(c.enScheme));
        m_uri.enUriType = c.enUriType;
        m_uri.enScheme = c.enScheme;
        // A new zeroed record per case, so the comparison with zero below sees only what this call
        // wrote.
        HttpUri out{};
        const uint32_t ulRet = HttpDsmCopyUri(&m_uri, SysMem(), &out);
        if (c.bOk) {
            EXPECT_EQ(ulRet, 0u);
        } else {
            ExpectErr(ulRet, HTTP_KIND_INVALID_PARAM, 120);
            const HttpUri zero{};
            EXPECT_EQ(std::memcmp(&out, &zero, sizeof(out)), 0) << "refused before any write";
        }
        // Accepted cases own blocks from the system memory that must be given back; after a
        // refusal the record is all zero and the clear finds nothing to free.
        HttpDsmClearUri(SysMem(), &out);
    }
    // Checked once after the loop, so it covers the refusals, the successful copies and the clears
    // together.
    EXPECT_TRUE(FakeHost::Get().logs.empty()) << "URI refusals are not logged";
}

TEST_F(RecordsTest, HostPortCopies) {
    // An address copies its bytes and port and allocates nothing.
    HttpHostPort stV4{};
    stV4.enHostType = HTTP_HOST_TYPE_IPV4;
    const uint8_t aucAddr[4] = {192, 0, 2, 7};
    std::memcpy(stV4.uHostContent.aucIpAddr, aucAddr, 4);
    stV4.iPort = -1;
    HttpHostPort out{};
    // Counting calls instead of live blocks also catches a block that is allocated and freed again
    // within the copy.
    const uint64_t calls = FakeHost::Get().AllocCalls();
    ASSERT_EQ(HttpDsmCopyHostPort(&stV4, SysMem(), &out), 0u);
    EXPECT_EQ(FakeHost::Get().AllocCalls(), calls);
    // Only four address bytes were set; the comparison takes in the rest of the record too, which
    // both sides hold as zero.
    EXPECT_EQ(std::memcmp(&out, &stV4, sizeof(out)), 0);

    // A reg-name is copied into the destination's memory; a failing copy leaves no pointer into
    // the source.
    out = HttpHostPort{};
    // The string copy is the step that allocates for a reg-name, so failing the first allocation
    // stops the copy exactly there.
    FakeHost::Get().FailAllocAt(1);
    EXPECT_NE(HttpDsmCopyHostPort(&m_host, SysMem(), &out), 0u);
    // Were the source pointer left in place, the clear below would try to free the fixture's
    // m_name, which did not come from this memory.
    EXPECT_NE(out.uHostContent.pstrRegName, &m_name);
    EXPECT_TRUE(FakeHost::Get().LogContains("[HTTP] malloc fail FUNC: HttpDsmCopyHostPort"));
    HttpDsmClearHostPort(SysMem(), &out);

    for (uint32_t t : {0u, 6u}) {
        // Starting from the valid IPv4 record leaves the type as the only reason for the refusal.
        HttpHostPort bad = stV4;
        bad.enHostType = t;
        ExpectErr(HttpDsmCopyHostPort(&bad, SysMem(), &out), HTTP_KIND_INVALID_PARAM, 120);
    }
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpDsmCopyHostPort ExtInfo: pstInHostPort = "));
}

TEST_F(RecordsTest, MethodTextFollowsTheMethodTypeButTheRequestLineCopiesAnyText) {
    HttpSmString stText = Text("BREW");
    HttpRequestLine stLine{};
    stLine.stMethod = HttpMethod{HTTP_METHOD_GET, &stText};  // a stray text
    stLine.stRequestURI.enUriType = HTTP_URI_TYPE_ABS_PATH;
    stLine.stRequestURI.pstPath = &m_path;
    stLine.stHttpVersion = HttpVersion{1, 1};
    PageMemUser mem;

    HttpMethod stOut{};
    // The type is GET, so the text is dropped and the output pointer stays null.
    ASSERT_EQ(HttpDsmCopyMethod(&stLine.stMethod, mem.get(), &stOut), 0u);
    EXPECT_EQ(stOut.enMethodType, 3u);
    EXPECT_EQ(stOut.pstrMethodType, nullptr);

    HttpRequestLine stOutLine{};
    // The same method record as above, yet here the text must arrive. A request-line copy that
    // simply went through HttpDsmCopyMethod would lose it and fail the next check.
    ASSERT_EQ(HttpDsmCopyRequestLine(&stLine, mem.get(), &stOutLine), 0u);
    ExpectCopied(&stText, stOutLine.stMethod.pstrMethodType);
    ExpectCopied(&m_path, stOutLine.stRequestURI.pstPath);
    EXPECT_EQ(stOutLine.stHttpVersion.ucMinor, 1u);

    // EXTENSION is the type that needs a text: without one the copy is refused, and with stText
    // the same record is accepted below.
    HttpMethod stExt{HTTP_METHOD_EXTENSION, nullptr};
    ExpectErr(HttpDsmCopyMethod(&stExt, mem.get(), &stOut), HTTP_KIND_INVALID_PARAM, 120);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter (null ptr). FUNC: HttpDsmCopyMethod, ExtInfo: "
        "pstInMethod->pstrMethodType = "));
    stExt.pstrMethodType = &stText;
    ASSERT_EQ(HttpDsmCopyMethod(&stExt, mem.get(), &stOut), 0u);
    ExpectCopied(&stText, stOut.pstrMethodType);
}

TEST_F(RecordsTest, FailedRequestLineCopyKeepsNoPointerIntoTheSource) {
    HttpRequestLine stLine{};
    stLine.stMethod.enMethodType = HTTP_METHOD_GET;
    // A plain assignment, so stLine shares its pointers with m_uri. They are all non-null, and one
    // that survived in stOut would be seen.
    stLine.stRequestURI = m_uri;
    stLine.stRequestURI.enUriType = 9;  // refused after the whole-record copy
    HttpRequestLine stOut{};
    ExpectErr(HttpDsmCopyRequestLine(&stLine, SysMem(), &stOut), HTTP_KIND_INVALID_PARAM, 120);
    EXPECT_EQ(stOut.stRequestURI.pstHostPort, nullptr);
    EXPECT_EQ(stOut.stRequestURI.pstPath, nullptr);
    EXPECT_EQ(stOut.stRequestURI.pstScheme, nullptr);
    // The error kind comes from the nested URI copy, while the log entry names the request-line
    // copy that passed it on.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpDsmCopyUri return fail FUNC: HttpDsmCopyRequestLine ExtInfo: "
        "pstInRequestLine = "));
}

TEST_F(RecordsTest, StatusLineCopiesTheReasonPhrase) {
    HttpStatusLine stLine{HttpVersion{1, 0}, 404, Text("Not Found")};
    HttpStatusLine stOut{};
    PageMemUser mem;
    ASSERT_EQ(HttpDsmCopyStatusLine(&stLine, mem.get(), &stOut), 0u);
    EXPECT_EQ(stOut.ulHttpStatusCode, 404u);
    // The minor version is 0, the same as in the blank output, so only the major version proves
    // that the copy took place.
    EXPECT_EQ(stOut.stHttpVersion.ucMajor, 1u);
    // The reason phrase is a string record embedded in the status line, not a pointer to one, so
    // only its byte pointer can be compared.
    EXPECT_NE(stOut.stReasonPhrase.pucData, stLine.stReasonPhrase.pucData);
    EXPECT_EQ(Str(&stOut.stReasonPhrase), "Not Found");

    // A length with no bytes is refused by the string copy and leaves no source pointer.
    stLine.stReasonPhrase.pucData = nullptr;
    // Reset so that a null byte pointer afterwards is the result of this call; the first copy had
    // left a valid one here.
    stOut = HttpStatusLine{};
    EXPECT_NE(HttpDsmCopyStatusLine(&stLine, mem.get(), &stOut), 0u);
    EXPECT_EQ(stOut.stReasonPhrase.pucData, nullptr);
}

TEST_F(RecordsTest, EndPointCopies) {
    HttpIpAddr astAddr[2]{};
    astAddr[0].enAddrType = HTTP_IP_ADDR_IPV4;
    astAddr[0].aucAddr[0] = 10;
    astAddr[1].enAddrType = HTTP_IP_ADDR_IPV6;
    // Setting the last byte means a copy that took only an IPv4-sized part of the address would
    // fail.
    astAddr[1].aucAddr[15] = 1;
    astAddr[1].ulScopeId = 3;
    HttpEndPointAddr stIn{443, 2, astAddr};
    HttpEndPointAddr stOut{};
    PageMemUser mem;
    ASSERT_EQ(HttpDsmCopyEndPointAddr(&stIn, mem.get(), &stOut), 0u);
    EXPECT_EQ(stOut.iPort, 443);
    ASSERT_EQ(stOut.ulIpAddrNum, 2u);
    ASSERT_NE(stOut.pstIpAddrList, nullptr);
    EXPECT_NE(stOut.pstIpAddrList, astAddr);
    EXPECT_EQ(std::memcmp(stOut.pstIpAddrList, astAddr, sizeof(astAddr)), 0);

    // A count without an array copies as no addresses.
    stIn.pstIpAddrList = nullptr;
    // stOut still holds the two addresses of the first copy, so the call has to overwrite both the
    // count and the pointer.
    ASSERT_EQ(HttpDsmCopyEndPointAddr(&stIn, mem.get(), &stOut), 0u);
    EXPECT_EQ(stOut.iPort, 443);
    EXPECT_EQ(stOut.ulIpAddrNum, 0u);
    EXPECT_EQ(stOut.pstIpAddrList, nullptr);

    // A count whose byte size overflows is refused before anything is allocated.
    stIn = HttpEndPointAddr{1, 0xFFFFFFFFu, astAddr};
    // astAddr really has two elements, so the refusal has to come from the size calculation before
    // the array is read. 0xFFFFFFFF elements of more than one byte each do not fit in 32 bits.
    const uint64_t calls = FakeHost::Get().AllocCalls();
    ExpectErr(HttpDsmCopyEndPointAddr(&stIn, SysMem(), &stOut), HTTP_KIND_INVALID_PARAM, 120);
    EXPECT_EQ(FakeHost::Get().AllocCalls(), calls);
    EXPECT_EQ(stOut.pstIpAddrList, nullptr);

    stIn = HttpEndPointAddr{1, 2, astAddr};
    FakeHost::Get().FailAllocAt(1);
    ExpectErr(HttpDsmCopyEndPointAddr(&stIn, SysMem(), &stOut), HTTP_KIND_MALLOC_FAILED, 120);
    // After a failed allocation the count stays at 2 while the list is null, so the pointer
    // decides whether there are addresses to read. Used as a source, such a record copies as no
    // addresses, as shown above.
    EXPECT_EQ(stOut.ulIpAddrNum, 2u);
    EXPECT_EQ(stOut.pstIpAddrList, nullptr);
}

TEST_F(RecordsTest, NameValueCopyAndClear) {
    HttpSmString stValue = Text("a b");
    // A value without a name is valid input: the null name is copied as null and not refused.
    HttpNameValue stIn{nullptr, {HTTP_VALUE_TYPE_QUOTED_STRING, &stValue}};
    HttpNameValue stOut{};
    const size_t before = FakeHost::Get().LiveCount();
    ASSERT_EQ(HttpDsmCopyNameValue(&stIn, SysMem(), &stOut), 0u);
    EXPECT_EQ(stOut.pstrName, nullptr);
    EXPECT_EQ(stOut.stValue.enValueType, 1u);
    ExpectCopied(&stValue, stOut.stValue.pstrValue);
    HttpDsmClearNameValue(SysMem(), &stOut);
    EXPECT_EQ(FakeHost::Get().LiveCount(), before);
    const HttpNameValue zero{};
    EXPECT_EQ(std::memcmp(&stOut, &zero, sizeof(stOut)), 0);

    HttpSmString stName = Text("charset");
    stIn.pstrName = &stName;
    // With a name and a value both present the copy can now fail after the first text is done,
    // which is the half-filled record the clear has to cope with. stOut is zero at this point
    // because of the clear above.
    AllocFailureSweep([&] { return HttpDsmCopyNameValue(&stIn, SysMem(), &stOut); },
                      [&] { HttpDsmClearNameValue(SysMem(), &stOut); });

    ExpectErr(HttpDsmCopyNameValue(nullptr, SysMem(), &stOut), HTTP_KIND_INVALID_PARAM, 120);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid Param FUNC: HttpDsmCopyNameValue ExtInfo: pstInNameValue = "));
    // A null record must be reported in the log and not dereferenced.
    HttpDsmClearNameValue(SysMem(), nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid Param FUNC: HttpDsmClearNameValue ExtInfo: pstNameValue = "));
}

TEST_F(RecordsTest, ValueClearFreesTheTextAndResetsTheType) {
    HttpSmString stValue = Text("tok");
    HttpValue stIn{HTTP_VALUE_TYPE_QUOTED_STRING, &stValue};
    HttpValue stOut{};
    const size_t before = FakeHost::Get().LiveCount();
    ASSERT_EQ(HttpDsmCopyValue(&stIn, SysMem(), &stOut), 0u);
    ExpectCopied(&stValue, stOut.pstrValue);
    HttpDsmClearValue(SysMem(), &stOut);
    EXPECT_EQ(FakeHost::Get().LiveCount(), before);
    // The type went in as QUOTED_STRING, which is 1, so a 0 here shows that the clear resets it
    // along with freeing the text.
    EXPECT_EQ(stOut.enValueType, 0u);
    EXPECT_EQ(stOut.pstrValue, nullptr);
}

}  // namespace
}  // namespace zortest::dsm
