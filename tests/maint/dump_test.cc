// The core's and the connection manager's dumps: exact lines of a live transaction with its
// messages (wire texts by length only), of a link, a message and a group, and the refusals.
#include "maint_fixture.h"

namespace zortest::maint {
namespace {

// Sends debug commands through Run and compares the returned lines with the blocks the tests have
// just set up. The content bytes start with the module, 1 for the core and 2 for the connection
// manager, then the context id. Command 15 adds a block id spread over three bytes, and for the
// connection manager a last byte that selects link, message or group. Tests write block fields
// directly, give up any lock they hold, run the command, and then compare texts and look for locks
// still held. Changes to global state, such as the last-error record, a context's used flag or the
// forced lock result, are undone before the test ends.
HttpRefStrHdl Bytes(const std::string &s) {
    HttpRefStrHdl h = nullptr;
    // The length comes from the string object, so the terminator is not counted: "secret body" is
    // stored, and later reported, as 11 bytes.
    EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(s.size()),
                                       reinterpret_cast<const uint8_t *>(s.data()), &h), 0u);
    return h;
}

// Fills one transaction with a URI, two bodies and a parsed request, then checks that the dump
// prints paths as text but reduces queries and bodies to their lengths.
TEST_F(MaintTest, TransactionDumpShowsWireTextsByLength) {
    HttpCoreCb *cb = TakeClient();
    // The command below names block 0 with zero id bytes, so the test only works if the first
    // transaction taken has that id.
    ASSERT_EQ(cb->ulCoreCbId, 0u);
    static uint8_t uri[] = {'h', 't', 't', 'p', ':', '/', '/', 'u', ':', 'p', 'w', '@', 'h', '/', 'a', '?', 't', 'o', 'k'};
    cb->stUriStr = HttpSmString{sizeof uri, uri};
    cb->stMethod.enMethodType = HTTP_METHOD_GET;
    cb->stHttpVersion = HttpVersion{1, 1};
    cb->stBodyDataInd.hdlBody = Bytes("secret body");
    cb->hdlRemainBody = Bytes("rest");
    cb->pstReqMsg = Parse("GET /p/q?k=secret HTTP/1.1\r\nHost: h\r\n\r\n");
    // The dump takes the transaction's lock itself, so the test gives it up before running the
    // command.
    Unlock(cb);
    auto out = Run(15, {1, 0, 0, 0, 0});
    // Guards the fixed indexes used below. The exact total follows from the later comparison: 18
    // lines before the message and 5 for the message make 23.
    ASSERT_GE(out.size(), 21u);
    const std::vector<std::string> head = {
        "HTTP Core CB info ulCtxId = 0, ulCbId = 0.\r\n",
        Fmt("pMemCp : %p.\r\n", static_cast<void *>(cb->pMemCp)),
        "stMethod : 3.\r\n",
        "HttpVersion : 1.1.\r\n",
        "Http Uri : /a?<3 bytes>.\r\n",
    };
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 5), head);
    // The lines at indexes 5 to 14 are not compared exactly; only the search for "secret" at the
    // end covers them.
    EXPECT_EQ(out[15], "enErrReason : " + std::to_string(static_cast<int>(cb->enErrReason)) + "\r\n");
    EXPECT_EQ(out[16], " stBodyDataInd : <11 bytes>.\r\n");
    // The remaining body is printed under the same label as the first one, so only position and
    // length tell them apart: 11 bytes for "secret body", then 4 for "rest".
    EXPECT_EQ(out[17], " stBodyDataInd : <4 bytes>.\r\n");
    const std::vector<std::string> msg = {
        Fmt("pstMemCp: %p,bRequest:1.\r\n", static_cast<void *>(cb->pstReqMsg->pstMemCp)),
        "bIs100Continue:0, iRefCnt:1.\r\n",
        "enScheme: " + std::to_string(static_cast<int>(cb->pstReqMsg->unStartLine.stRequestLine.stRequestURI.enScheme)) +
            ", enUriType=" + std::to_string(cb->pstReqMsg->unStartLine.stRequestLine.stRequestURI.enUriType) + ".\r\n",
        "Path: /p/q.\r\n",
        "Query: <8 bytes>.\r\n",
    };
    // Comparing up to the end also proves that nothing is printed after the query line. Its 8
    // bytes are "k=secret".
    EXPECT_EQ(std::vector<std::string>(out.begin() + 18, out.end()), msg);
    // Both the body and the query contain this word, so one search over all lines shows that
    // neither leaks, even in lines not compared above.
    for (const std::string &l : out) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
    EXPECT_TRUE(FakeHost::Get().HeldMutexes().empty());
    // The URI points at a static array that the block does not own, so it is detached before the
    // block is freed.
    cb->stUriStr = HttpSmString{0, nullptr};
    Free(cb);
}

// The core has four transactions, ids 0 to 3, and room for two contexts. Id 3 is therefore valid
// but free, while id 4 is out of range. Both refusals follow the heading line, because the id is
// judged only after the heading is printed.
TEST_F(MaintTest, CoreDumpRefusals) {
    EXPECT_EQ(Run(15, {1, 0, 0, 0, 3}),
              (std::vector<std::string>{"HTTP Core CB info ulCtxId = 0, ulCbId = 3.\r\n", "HTTP Core CB is not used.\r\n"}));
    EXPECT_EQ(Run(15, {1, 0, 0, 0, 4}),
              (std::vector<std::string>{"HTTP Core CB info ulCtxId = 0, ulCbId = 4.\r\n", "HTTP Core id is invalid.\r\n"}));
    // A bad context is refused before any heading. Context 2 fails the range check against 2,
    // while context 1 below passes it but has not been set up.
    EXPECT_EQ(Run(15, {1, 2, 0, 0, 0}),
              (std::vector<std::string>{"[HTTP] Core Ctx ID too large. Func: HttpCoreDebugControl, ExtraInfo: pucContent[0]=1, CtxId[1]=2, MaxCtxId=2."}));
    EXPECT_EQ(Run(13, {1, 1}),
              (std::vector<std::string>{"[HTTP] Core Ctx ID is not used. Func: HttpCoreDebugControl, ExtraInfo: pucContent[0]=1, CtxId[1]=1, MaxCtxId=2."}));
}

// Covers the core's statistics, clear, timer and last-error commands.
TEST_F(MaintTest, CoreStatisticsTimersAndLastError) {
    // Each counter holds 10 plus its index, so the printed value tells which counter was read: 16
    // comes from index 6 and 23 from index 13.
    for (uint32_t i = 0; i < kCoreStatNum; ++i) Ctx()->aulStat[i] = 10 + i;
    EXPECT_EQ(Run(13, {1, 0}), (std::vector<std::string>{
        "Stat Info: ulSendReqMsgCount=10, ulRecvRspMsgCount=16, ulRecvReqMsgCount=12, ulSendRspMsgCount=14, ulDNSCount=22, ulCacheCount=23."}));
    Run(14, {1, 0});
    EXPECT_EQ(Ctx()->aulStat[kStatUsrReq].load(), 11u);  // not among the six
    EXPECT_EQ(Ctx()->aulStat[kStatCache].load(), 0u);
    auto out = Run(16, {1, 0});
    ASSERT_EQ(out.size(), 1u);
    // Only the start of the timer line is fixed; the values behind it are left open.
    EXPECT_EQ(out[0].rfind("Core Module timer info: ulTimerWait100=", 0), 0u);
    EXPECT_EQ(Run(17, {1}), (std::vector<std::string>{
        "Core Module Last Error info: ulRetValue=0, ulFileID=0, ulLine=0, ulCBID=0 \r\n", "ucErrInfo: .\r\n"}));
    HttpCoreLastErr &e = g_httpStackCoreInfo.stLastErr;
    // With a function name set, the record prints an extra line between the other two, which makes
    // three instead of two.
    e.pucFunc = "F";
    std::memset(e.ucErrInfo, 'x', sizeof e.ucErrInfo);  // not terminated: the print stops at the record's end
    out = Run(17, {1});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "Core Module Last Error info: Func=F.\r\n");
    // The bare text plus the array size less one: the print shows one character fewer than the
    // array holds, although no terminator is there to stop it.
    EXPECT_EQ(out[2].size(), std::string("ucErrInfo: .\r\n").size() + sizeof e.ucErrInfo - 1);
    // The record is global and the check above expects an empty one, so it is zeroed for the tests
    // that follow.
    std::memset(&e, 0, sizeof e);
}

// Adds a transport link with local port 1000 and remote port 80. The link dump prints both ports,
// and the group test borrows the remote address.
class CmDump : public MaintTest {
protected:
    TptLink t{1000, 80};
};

TEST_F(CmDump, LinkMessageAndGroupLines) {
    HttpCmCtx *x = CmCtx();
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE, t);
    ASSERT_NE(b, nullptr);
    // A link id combines a reuse count with the slot index and does not fit in one byte, so it is
    // sent as three bytes, highest first.
    const uint32_t id = b->ulHttpCmCbId;
    const uint8_t i = static_cast<uint8_t>(id);
    auto out = Run(15, {2, 0, static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8), i, 1});
    ASSERT_EQ(out.size(), 2u);
    // The text up to the first line break is compared exactly. The rest of the block is searched
    // for the fields that matter, so the other fields may change without breaking the test.
    EXPECT_EQ(out[0].substr(0, out[0].find("\r\n")),
              Fmt("ulHttpCmCtxId=0, pstCmCtx=%p, ulCmCbId=0x%X, pstCmCb=%p.", static_cast<void *>(x), id, static_cast<void *>(b)));
    EXPECT_NE(out[0].find(Fmt("ulHttpCmCbId=%lu, ulUserLinkId=%lu, ulTptLinkId=77, enLinkType=%d,\r\nenLinkState=%d,",
                              static_cast<unsigned long>(id), static_cast<unsigned long>(b->ulUserLinkId),
                              HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE)),
              std::string::npos) << out[0];
    EXPECT_EQ(out[1], "\r\nenProtType=1, LocPort=1000, RemPort=80, LocAddrNum=1, RemAddrNum=1.");
    // A stale reuse count names the block's current id.
    const uint32_t stale = HTTP_CM_CB_ID_MAKE(HTTP_CM_CB_ID_REUSE(id) - 1, HTTP_CM_CB_ID_INDEX(id));
    // The slot is right but the count is one too low. The dump must refuse the old id rather than
    // show the link that now uses the slot.
    out = Run(15, {2, 0, static_cast<uint8_t>(stale >> 16), static_cast<uint8_t>(stale >> 8), static_cast<uint8_t>(stale), 1});
    EXPECT_EQ(out, (std::vector<std::string>{Fmt("[HTTP] ulCmCbId is not used. Func: HttpCmDbgCtlShowCmCbInfo, ExtraInfo: ulCmCbId=0x%X should be 0x%X.", stale, id)}));

    HttpCmMsgCb *m = nullptr;
    const uint32_t get = HTTP_METHOD_GET;
    // The arguments reappear in the dump: 44 as the time stamp, the method behind the pointer as 3
    // and the message type as 101.
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 0, 3, 44, &get, HTTP_MSG_TYPE_REQ_FIRST, &m), 0u);
    const uint32_t mid = m->ulHttpMsgCbId;
    // One byte is enough here because the context has only eight message blocks.
    out = Run(15, {2, 0, 0, 0, static_cast<uint8_t>(mid), 2});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].substr(0, out[0].find("\r\n")),
              Fmt("ulHttpCmCtxId=0, pstCmCtx=%p, ulCmCbId=%u, pstCmCb=%p.", static_cast<void *>(x), mid, static_cast<void *>(m)));
    EXPECT_NE(out[0].find("ulCoreTimeStamp=44, enMethodType=3, iReqMsgType=101,"), std::string::npos) << out[0];
    EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m, nullptr), 0u);
    // After the free the same id is in range but unused, and unlike the link refusal the text
    // names no other id.
    EXPECT_EQ(Run(15, {2, 0, 0, 0, static_cast<uint8_t>(mid), 2}),
              (std::vector<std::string>{Fmt("[HTTP] ulMsgCbId is not used. Func: HttpCmDbgCtlShowMsgCbInfo, ExtraInfo: ulMsgCbId=%u.", mid)}));

    HttpCmGrpCb *g = nullptr;
    const HttpEndPointAddr rem{80, 1, &t.rem};
    ASSERT_EQ(HttpCmAllocGrpCb(x, 1, &rem, &g), 0u);
    const uint32_t gid = g->ulHttpGrpCbId;
    out = Run(15, {2, 0, 0, 0, static_cast<uint8_t>(gid), 3});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Fmt("ulHttpCmCtxId=0, pstCmCtx=%p, ulGrpCbId=%u, pstGrpCb=%p.\r\npstPrev=%p, pstNext=%p, bIsUsed=1, ulHttpGrpCbId=%u, \r\nulRefs=%u, enProtType=1, ulCount=0.\r\n",
                          static_cast<void *>(x), gid, static_cast<void *>(g), static_cast<void *>(g->stNode.pstPrev),
                          static_cast<void *>(g->stNode.pstNext), gid, g->ulRefs));
    // Covers the refused dumps as well as the successful ones: each path must give back the locks
    // it took.
    EXPECT_TRUE(FakeHost::Get().HeldMutexes().empty());
}

// Checks the exact refusal texts. The limits are four links, eight messages and four groups, so
// ids 4, 8 and 4 are the first ones out of range.
TEST_F(CmDump, Refusals) {
    auto one = [](const std::string &s) { return std::vector<std::string>{s}; };
    EXPECT_EQ(Run(15, {2, 0, 0, 0, 4, 1}), one("[HTTP] Invalid ulCmCbId. Func: HttpCmDbgCtlShowCmCbInfo, ExtraInfo: ulCmCbId=4, MaxCmCbNum=4."));
    EXPECT_EQ(Run(15, {2, 0, 0, 0, 8, 2}), one("[HTTP] Invalid ulCmCbId. Func: HttpCmDbgCtlShowMsgCbInfo, ExtraInfo: ulMsgCbId=8, MaxCmMsgNum=8."));
    EXPECT_EQ(Run(15, {2, 0, 0, 0, 4, 3}), one("[HTTP] Invalid ulGrpCbId. Func: HttpCmDbgCtlShowGrpCbInfo, ExtraInfo: ulGrpCbId=4, MaxCmGrpNum=4."));
    EXPECT_EQ(Run(15, {2, 0, 0, 0, 1, 3}), one("[HTTP] ulGrpCbId is not used. Func: HttpCmDbgCtlShowGrpCbInfo, ExtraInfo: ulGrpCbId=1."));
    EXPECT_EQ(Run(15, {2, 0, 0, 0, 0, 1}), one("[HTTP] ulCmCbId is not used. Func: HttpCmDbgCtlShowCmCbInfo, ExtraInfo: ulCmCbId=0x0 should be 0xFF0000."));
    // Type 4 is none of the three known block types. The id bytes 1, 0, 0 make 0x010000, which is
    // printed as 65536.
    EXPECT_EQ(Run(15, {2, 0, 1, 0, 0, 4}), one("[HTTP] Invalid CB Type. Func: HttpCmDbgCtlShowCbInfo, ExtraInfo: pucContent[0]=2, pucContent[1]=0, CbType[2]=1, CbId=65536."));
    EXPECT_EQ(Run(15, {2, 1, 0, 0, 0, 1}), one("[HTTP] CM Ctx ID too large. Func: HttpCmDebugControl, ExtraInfo: pucContent[0]=2, CtxId[1]=1, MaxCtxId=1."));
    EXPECT_EQ(Run(13, {2, 1}), one("[HTTP] Cm Ctx ID too large. Func: HttpCmDebugControl, ExtraInfo: pucContent[0]=2, CtxId[1]=1, MaxCtxId=1."));
    HttpCmCtx *x = CmCtx();
    // Clearing the flag by hand makes a context that is in range but unused. It is set again
    // below, before the fixture's tear-down shuts the connection manager down.
    x->bIsUsed = 0;
    EXPECT_EQ(Run(13, {2, 0}), one("[HTTP] CM Ctx ID is not used. Func: HttpCmDebugControl, ExtraInfo: pucContent[0]=2, CtxId[1]=0, MaxCtxId=1."));
    EXPECT_EQ(Run(16, {2, 0}), one("[HTTP] Cm Ctx ID is not used. Func: HttpCmDebugControl, ExtraInfo: pucContent[0]=2, CtxId[1]=0, MaxCtxId=1."));
    x->bIsUsed = 1;
}

// The clear command prints the counters as they were and then zeroes them, so the old values are
// not lost. The statistics command that follows must show five zeros.
TEST_F(CmDump, StatisticsClearPrintsTheOldValuesAndLastError) {
    HttpCmCtx *x = CmCtx();
    x->ulMsgSndCnt = 1, x->ulMsgRcvCnt = 2, x->ulLinkRecvCnt = 3, x->ulLinkCreateCnt = 4, x->ulLinkDeleteCnt = 5;
    const std::string old = "Stat Info: ulMsgSndCnt=1, ulMsgRcvCnt=2, ulLinkRecvCnt=3, ulLinkCreateCnt=4, ulLinkDeleteCnt=5, ";
    EXPECT_EQ(Run(14, {2, 0}), (std::vector<std::string>{old}));
    EXPECT_EQ(Run(13, {2, 0}), (std::vector<std::string>{
        "Stat Info: ulMsgSndCnt=0, ulMsgRcvCnt=0, ulLinkRecvCnt=0, ulLinkCreateCnt=0, ulLinkDeleteCnt=0, "}));
    EXPECT_EQ(Run(17, {2}), (std::vector<std::string>{
        "Cm Module Last Error info: ulRetValue=0, ulFileID=0, ulLine=0, ulCBID=0 \r\n", "ucErrInfo: .\r\n"}));
    auto out = Run(16, {2, 0});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Fmt("ulTimerWaitRsp=%u, ulTimerReEstMin=%u, ulTimerReEstMax=%u.\r\n", x->ulTimerWaitRsp,
                          x->ulTimerReEstMin, x->ulTimerReEstMax));
}

// A lock that cannot be had is a refusal: nothing of the block is read.
TEST_F(CmDump, LockFailureRefusesTheDump) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE, t);
    ASSERT_NE(b, nullptr);
    HttpCoreCb *cb = TakeClient();
    Unlock(cb);
    // Makes mutex locking fail from here on. It is set only after the link and the transaction
    // exist, and put back to 0 before the block is freed.
    FakeHost::Get().mutexLockResult = 9;
    auto link = Run(15, {2, 0, 0, 0, 0, 1});
    auto txn = Run(15, {1, 0, 0, 0, 0});
    FakeHost::Get().mutexLockResult = 0;
    EXPECT_EQ(link, (std::vector<std::string>{Fmt("[HTTP] ulCmCbId is not used. Func: HttpCmDbgCtlShowCmCbInfo, ExtraInfo: ulCmCbId=0x0 should be 0x%X.", b->ulHttpCmCbId)}));
    // The transaction is in use, yet without its lock the dump reports it as unused instead of
    // reading it.
    EXPECT_EQ(txn, (std::vector<std::string>{"HTTP Core CB info ulCtxId = 0, ulCbId = 0.\r\n", "HTTP Core CB is not used.\r\n"}));
    Free(cb);
}

// Repeats the dumps with the host's context hooks in place of mutexes.
class CmDumpHooks : public CmDump {
protected:
    void SetUp() override {
        // The mode is chosen before the base set-up because that is where the core and the
        // connection manager are initialised.
        FakeHost::Get().Reset(LockMode::Hooks);
        CmDump::SetUp();
    }
};

// In hook mode the dumps read inside the context's enter and leave hooks.
TEST_F(CmDumpHooks, DumpsRunInsideTheEnterHook) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE, t);
    ASSERT_NE(b, nullptr);
    FakeHost &h = FakeHost::Get();
    // Drops the calls recorded during set-up, so that only those made by the two dumps are
    // counted.
    h.ctxEnter.clear();
    h.ctxLeave.clear();
    const uint32_t id = b->ulHttpCmCbId;
    EXPECT_EQ(Run(15, {2, 0, static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 1}).size(), 2u);
    EXPECT_EQ(Run(15, {1, 0, 0, 0, 1}).size(), 2u);  // a free transaction
    // One entry for each command, both for context 0. The matching leave list shows that the
    // refused dump of the free transaction leaves the context too.
    EXPECT_EQ(h.ctxEnter, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(h.ctxLeave, (std::vector<uint32_t>{0, 0}));
}

}  // namespace
}  // namespace zortest::maint
