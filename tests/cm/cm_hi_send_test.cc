// The send entry for the core: its refusals, the choice of a link for a new request (named link,
// idle link, pipelining link, new link, group) with the id written back, later blocks finding
// their message, the search order, and what waited going out when its link comes up or frees.
#include <cstring>
#include <string>

#include "cm_fixture.h"

namespace zortest {
namespace {

// kTrace serves the refusal cases and kPost the cases where a request must not join a pipeline.
constexpr uint32_t kGet = 3, kPost = 5, kTrace = 8;

// Block builds a record, Send passes it to the entry as core context 4, and Sent reads back what
// reached the fake host's SendData. A link can be found by destination once it is in the fake's
// registry, which Link sees to; a test that wants an unlisted link calls MakeLink itself.
class CmHiSend : public CmRunning {
protected:
    // The group test below holds three blocks, HEAD, PART1 and PART2. With room for four, the
    // refusal of the next one comes from the request being finished and not from this limit.
    CmHiSend() { s.cfg[0].ulReqCmMaxCachedMsgNum = 4; }
    // SetFeatures writes through x, so the base class has to be set up first. Tests start with
    // pipelining and dynamic links on and change the features where they need to.
    void SetUp() override {
        CmRunning::SetUp();
        SetFeatures(HTTP_CM_FEATURE_PIPELINE | HTTP_CM_FEATURE_DYN_PERST);
    }
    void SetFeatures(uint32_t ulBits) { x->ulFeatureFlag.store(ulBits); }
    // A block record to the destination.
    HttpCoreCmMsg Block(uint32_t type, uint32_t method, const std::string &text, uint32_t last = 1) {
        HttpCoreCmMsg m{};
        m.stMethod.enMethodType = method;
        m.enMsgType = type;
        m.bIsLastBlk = last;
        // Empty text leaves the pointer null, which is how the case without bytes is made.
        // Otherwise the record holds a reference that somebody has to release.
        m.pstMsg = text.empty() ? nullptr : Str(text);
        // The structure is copied but its address list pointers are shared with dest. Setting a
        // pointer to null in the record leaves dest as it was.
        m.stTptLinkInfo = dest.info;
        return m;
    }
    // The entry for one block of core transaction coreCb (time stamp 100 + coreCb).
    uint32_t Send(uint32_t flag, HttpCoreCmMsg m, uint32_t *id, uint32_t coreCb = 1, const HttpCmMsgAuxInfo *aux = nullptr) {
        // The record is taken by value and its string reference is released here after the call. A
        // record passed to Send must therefore not be released or sent again by the caller.
        const uint32_t r = HttpApiCmHiSendMsg(4, coreCb, 100 + coreCb, 0, flag, &m, id, aux);
        HttpApiSmReleaseRefString(&m.pstMsg);
        return r;
    }
    uint32_t SendReq(uint32_t flag, uint32_t method, uint32_t *id, uint32_t coreCb = 1, const HttpCmMsgAuxInfo *aux = nullptr,
                     uint32_t type = 101) {
        // The text carries the transaction number, so Sent() shows which request went out: coreCb
        // 2 sends REQ2.
        return Send(flag, Block(type, method, "REQ" + std::to_string(coreCb), 1), id, coreCb, aux);
    }
    // The host lists the link as one of its links to the destination.
    void List(const HttpCmCb *b) { FakeCm::Get().registry.push_back(HttpCmLinkKey{0, b->ulHttpCmCbId, b->ulTptLinkId, b->ulTptTimeStamp}); }
    // MakeLink does not put the link in the registry, so the search by destination would not see
    // it without List. A null link is passed on for the caller to check.
    HttpCmCb *Link(uint32_t kind, uint32_t state, bool server = false) {
        HttpCmCb *b = MakeLink(kind, state, dest, server);
        if (b != nullptr) List(b);
        return b;
    }
    // A request already on the link's pipe list with the pipeline flag it was sent with.
    HttpCmMsgCb *OnPipe(HttpCmCb *b, uint32_t coreCb, uint32_t flag) {
        HttpCmMsgCb *m = nullptr;
        EXPECT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 4, coreCb, 100 + coreCb, &kGet, 101, &m), 0u);
        m->ulPipeFlag = flag;
        // The request counts as completely sent. Tests that send a further block of a finished
        // request clear this flag first.
        m->ulFlags |= HTTP_CM_MSG_FLAG_REQ_FINISHED;
        EXPECT_EQ(TLock(b->pCmCbMutex), 0u);
        m->ulHttpCmCbId = b->ulHttpCmCbId;
        EXPECT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
        // The request and the link get the same flag. With 1 and pipelining on, a GET may join the
        // run; with 0 it may not.
        b->ulPipeFlag = flag;
        TUnlock(b->pCmCbMutex);
        return m;
    }
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        // The calls are read in the order the fake recorded them, so comparing the whole vector
        // also checks the sending order.
        for (const CmCall &c : FakeCm::Get().Of(CmEntry::SendData)) out.emplace_back(c.bytes.begin(), c.bytes.end());
        return out;
    }
    // This counts elements taken from the message pool, whichever list they are on, so a refused
    // request that was not given back shows up here.
    uint32_t UsedMsgs() const { return HttpLstmGetNumOfUsedElements(x->hdlMsgCbList); }
    TptLink dest{1000, 80};
};

// An empty text and emptyBytes are different faults: the first gives a null string pointer, the
// second a string whose length is set to 0. They are refused with different kinds.
struct BadCase {
    const char *name;
    uint32_t ctx, flag;
    bool nullRecord, nullId;
    uint32_t type, method;
    const char *text;  // empty: no bytes at all
    bool emptyBytes;
    uint32_t kind;
};

TEST_P(CmHiSend, RefusedBlocksChangeNothing) {
    const BadCase cases[] = {
        {"context out of range", 3, 1, false, false, 101, kGet, "x", false, 201},
        {"flag 2", 0, 2, false, false, 101, kGet, "x", false, HTTP_KIND_INVALID_PARAM},
        {"no record", 0, 1, true, false, 101, kGet, "x", false, HTTP_KIND_INVALID_PARAM},
        {"no id word", 0, 1, false, true, 101, kGet, "x", false, HTTP_KIND_INVALID_PARAM},
        {"no bytes", 0, 1, false, false, 101, kGet, "", false, HTTP_KIND_INVALID_PARAM},
        {"TRACE request", 0, 1, false, false, 101, kTrace, "x", false, HTTP_KIND_INVALID_PARAM},
        {"extension method", 0, 1, false, false, 102, 1, "x", false, HTTP_KIND_INVALID_PARAM},
        {"method 11", 0, 1, false, false, 101, 11, "x", false, HTTP_KIND_INVALID_PARAM},
        {"block type 104", 0, 1, false, false, 104, kGet, "x", false, HTTP_KIND_INVALID_PARAM},
        {"block type 200", 0, 1, false, false, 200, kGet, "x", false, HTTP_KIND_INVALID_PARAM},
        {"empty bytes", 0, 1, false, false, 101, kGet, "x", true, 203},
        // Passes the checks whatever its method: no request of that transaction is known.
        {"201 with TRACE", 0, 1, false, false, 201, kTrace, "x", false, 214},
        {"103 of no request", 0, 0, false, false, 103, kPost, "x", false, 214},
    };
    // An idle link is listed, so a well-formed request would have somewhere to go. That makes the
    // zero count of SendData below meaningful.
    Link(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED);
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The counts checked at the end of the loop must belong to this case alone.
        FakeCm::Get().calls.clear();
        HttpCoreCmMsg m = Block(c.type, c.method, c.text);
        if (c.emptyBytes) m.pstMsg->ulLength = 0;
        uint32_t id = HTTP_INVALID_ID;
        // The entry is called directly because Send cannot pass a null record, a null id or
        // another context.
        const uint32_t r = HttpApiCmHiSendMsg(4, 1, 101, c.ctx, c.flag, c.nullRecord ? nullptr : &m, c.nullId ? nullptr : &id, nullptr);
        // The string gets back its true length, 1 for "x", before its reference is released.
        if (c.emptyBytes) m.pstMsg->ulLength = 1;
        HttpApiSmReleaseRefString(&m.pstMsg);
        EXPECT_HTTP_ERR_KIND(r, c.kind);
        // The id is both input and output, and a refusal must not write to it.
        EXPECT_EQ(id, HTTP_INVALID_ID);
        EXPECT_EQ(UsedMsgs(), 0u);
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::SendData), 0u);
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::CreateTlConnect), 0u);
    }
}

TEST_P(CmHiSend, ContextNotInUseIsRefusedAfterTheByteCheck) {
    x->bIsUsed = 0;
    uint32_t id = HTTP_INVALID_ID;
    HttpCoreCmMsg m = Block(101, kGet, "x");
    m.pstMsg->ulLength = 0;
    // Two faults are present here, an empty string and an unused context, and the string is
    // reported. Once its length is 1 again, the same call gets as far as the context and gives
    // 201.
    EXPECT_HTTP_ERR(HttpApiCmHiSendMsg(4, 1, 101, 0, 1, &m, &id, nullptr), 203, 55);
    m.pstMsg->ulLength = 1;
    EXPECT_HTTP_ERR(HttpApiCmHiSendMsg(4, 1, 101, 0, 1, &m, &id, nullptr), 201, 55);
    // The context is put back as it was before the pool is read and the fixture is taken down.
    x->bIsUsed = 1;
    HttpApiSmReleaseRefString(&m.pstMsg);
    EXPECT_EQ(UsedMsgs(), 0u);
}

TEST_P(CmHiSend, BadTlsWordsOfANewRequestAreRefused) {
    int ctx = 0;
    // Types 1 and 2 are refused here for want of a context. Type 5 has one and is refused for its
    // value.
    const HttpCmMsgAuxInfo bad[] = {{nullptr, 1, nullptr, 0, 0}, {nullptr, 2, nullptr, 0, 0}, {nullptr, 5, &ctx, 0, 0}};
    for (const HttpCmMsgAuxInfo &a : bad) {
        uint32_t id = HTTP_INVALID_ID;
        EXPECT_HTTP_ERR_KIND(SendReq(1, kGet, &id, 1, &a), 237) << a.ulTlsType;
        EXPECT_EQ(UsedMsgs(), 0u);
    }
}

struct DestCase {
    const char *name;
    int32_t locPort;
    uint32_t locNum, remNum;
    bool noLocList;
    uint32_t prot;
    uint32_t kind;
};

TEST_P(CmHiSend, DestinationOfANewRequestIsChecked) {
    // Protocol 2 appears twice because the kind depends on the local address: with one it is an
    // invalid parameter, without one and with local port 0 it is 204.
    const DestCase cases[] = {
        {"two remote addresses", 1000, 1, 2, false, 1, HTTP_KIND_INVALID_PARAM},
        {"local port too big", 70000, 1, 1, false, 1, HTTP_KIND_INVALID_PARAM},
        {"protocol 2", 1000, 1, 1, false, 2, HTTP_KIND_INVALID_PARAM},
        {"no local, protocol 2", 0, 0, 1, true, 2, 204},
        // The link would copy three remote addresses from a list of one.
        {"no local, three remote", 0, 0, 3, true, 1, HTTP_KIND_INVALID_PARAM},
    };
    for (const DestCase &c : cases) {
        SCOPED_TRACE(c.name);
        HttpCoreCmMsg m = Block(101, kGet, "GET");
        m.stTptLinkInfo.enProtType = c.prot;
        m.stTptLinkInfo.iLocPort = c.locPort;
        m.stTptLinkInfo.ulLocIpAddrNum = c.locNum;
        m.stTptLinkInfo.ulRemIpAddrNum = c.remNum;
        // Just this record loses its list; the next case gets the pointer from dest again.
        if (c.noLocList) m.stTptLinkInfo.pstLocIpAddrList = nullptr;
        uint32_t id = HTTP_INVALID_ID;
        EXPECT_HTTP_ERR_KIND(Send(1, m, &id), c.kind);
        EXPECT_EQ(UsedMsgs(), 0u);
        // The message and the link pools are both empty, so a destination is refused without
        // leaving a half-made link behind.
        EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
    }
}

// Where a new request goes, by the core's flag, the features and the links the host lists.
enum class Goes { Listed, NewLink, Group, Refused224 };
// linkFlag matters just for a busy listed link, where OnPipe uses it, and newKind just for rows
// that expect Goes::NewLink.
struct ChoiceCase {
    const char *name;
    uint32_t flag;
    uint32_t features;
    uint32_t linkKind, linkState;  // a listed link (kind 0: none)
    uint32_t linkFlag;             // its run's pipeline flag
    bool server;
    uint32_t method, tlsType;
    Goes goes;
    uint32_t newKind;
};

TEST_P(CmHiSend, ChoiceOfALinkForANewRequest) {
    constexpr uint32_t P = HTTP_CM_FEATURE_PIPELINE, D = HTTP_CM_FEATURE_DYN_PERST, N = HTTP_CM_FEATURE_NON_PERST;
    constexpr uint32_t kDyn = HTTP_CM_LINK_TYPE_DYN_PERST, kNon = HTTP_CM_LINK_TYPE_NON_PERST;
    constexpr uint32_t kConn = HTTP_CM_LINK_STATE_CONNECTED, kBusy = HTTP_CM_LINK_STATE_BUSY;
    // With flag 0 the request gets a link of its own unless N lets it share an idle one. With flag
    // 1 it tries an idle link, then a run it may join, then a new dynamic link. With D off, it
    // waits in the group if a persistent link is there and is refused with 224 if none is. For
    // example, a POST beside a busy GET run with P alone ends in the group.
    const ChoiceCase cases[] = {
        {"non-persistent ignores an idle link", 0, P | D, kDyn, kConn, 0, false, kGet, 0, Goes::NewLink, kNon},
        {"non-persistent may share an idle link", 0, P | D | N, kDyn, kConn, 0, false, kGet, 0, Goes::Listed, 0},
        {"non-persistent, sharing, nothing listed", 0, P | N, 0, 0, 0, false, kGet, 0, Goes::NewLink, kNon},
        {"persistent takes an idle link", 1, P | D, kDyn, kConn, 0, false, kGet, 0, Goes::Listed, 0},
        {"idle server link passed over", 1, P | D, kDyn, kConn, 0, true, kGet, 0, Goes::NewLink, kDyn},
        {"no link, dynamic links on", 1, P | D, 0, 0, 0, false, kGet, 0, Goes::NewLink, kDyn},
        {"no link, dynamic links off", 1, P, 0, 0, 0, false, kGet, 0, Goes::Refused224, 0},
        {"GET joins a GET run", 1, P, kDyn, kBusy, 1, false, kGet, 0, Goes::Listed, 0},
        {"GET, pipelining off", 1, 0, kDyn, kBusy, 0, false, kGet, 0, Goes::Group, 0},
        {"POST never pipelines", 1, P, kDyn, kBusy, 1, false, kPost, 0, Goes::Group, 0},
        {"GET into a POST run", 1, P, kDyn, kBusy, 0, false, kGet, 0, Goes::Group, 0},
        {"non-persistent busy link", 1, P | D, kNon, kBusy, 1, false, kGet, 0, Goes::NewLink, kDyn},
        {"upgrade request never pipelines", 1, P, kDyn, kBusy, 1, false, kGet, 2, Goes::Group, 0},
        {"upgrade request takes a plain idle link", 1, P, kDyn, kConn, 0, false, kGet, 2, Goes::Listed, 0},
        {"TLS request needs a TLS link", 1, P | D, kDyn, kConn, 0, false, kGet, 1, Goes::NewLink, kDyn},
    };
    int tlsCtx = 0;
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCm &f = FakeCm::Get();
        f.calls.clear();
        f.registry.clear();
        SetFeatures(c.features);
        HttpCmCb *listed = c.linkKind != 0 ? Link(c.linkKind, c.linkState, c.server) : nullptr;
        // A busy link's run: one request already on its pipe (which also makes its group).
        HttpCmMsgCb *first = c.linkState == kBusy ? OnPipe(listed, 9, c.linkFlag) : nullptr;
        // The Group branch below reads listed->pstGrpCb, so such a row has to name a link.
        if (c.goes == Goes::Group && listed == nullptr) ADD_FAILURE() << "a group needs a persistent link";
        // A context goes along just with a nonzero type, since types 1 and 2 without one would be
        // refused with 237 before a link is chosen.
        const HttpCmMsgAuxInfo aux{nullptr, c.tlsType, c.tlsType != 0 ? &tlsCtx : nullptr, 7, 55};
        uint32_t id = HTTP_INVALID_ID;
        const uint32_t r = SendReq(c.flag, c.method, &id, 1, &aux);
        const uint32_t ulNewLinks = static_cast<uint32_t>(f.Count(CmEntry::CreateTlConnect));
        switch (c.goes) {
        case Goes::Listed:
            EXPECT_EQ(r, 0u);
            // The id went in as HTTP_INVALID_ID, so this value was written by the entry.
            EXPECT_EQ(id, listed->ulHttpCmCbId);
            EXPECT_EQ(Sent(), (std::vector<std::string>{"REQ1"}));
            EXPECT_EQ(ulNewLinks, 0u);
            break;
        case Goes::NewLink: {
            EXPECT_EQ(r, 0u);
            ASSERT_EQ(ulNewLinks, 1u);
            // The index part of the id selects the slot; comparing the full id then confirms that
            // the slot holds the link the core was told about.
            const HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(id)];
            EXPECT_EQ(b->ulHttpCmCbId, id);
            EXPECT_NE(b, listed);
            EXPECT_EQ(b->enLinkType, c.newKind);
            // The link is still connecting, so the request sits on the link's own wait list and
            // nothing has been sent.
            EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_IDLE));
            EXPECT_EQ(b->stWaitList.ulCount, 1u);  // sent once the link is up
            EXPECT_EQ(b->ulTlsType, c.tlsType);
            EXPECT_EQ(Sent().size(), 0u);
            break;
        }
        case Goes::Group:
            // Here 222 does not mean that the request is lost: it is kept in the group's wait
            // list. No link has been chosen, so the id stays invalid.
            EXPECT_HTTP_ERR_KIND(r, 222);
            EXPECT_EQ(id, HTTP_INVALID_ID);
            ASSERT_NE(listed->pstGrpCb, nullptr);
            EXPECT_EQ(listed->pstGrpCb->stWaitMsgCbList.ulCount, 1u);
            EXPECT_EQ(Sent().size(), 0u);
            EXPECT_EQ(ulNewLinks, 0u);
            break;
        case Goes::Refused224:
            EXPECT_HTTP_ERR_KIND(r, 224);
            EXPECT_EQ(id, HTTP_INVALID_ID);
            // Unlike 222, this refusal keeps nothing: the message is back in the pool.
            EXPECT_EQ(UsedMsgs(), 0u);
            break;
        }
        // Everything goes before the next case.
        for (uint32_t i = 0; i < x->ulMaxCmCbNum; ++i) {
            HttpCmCb *b = &x->pstCmCbArray[i];
            ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
            // The reset runs under the link's mutex and just for slots in use. After a Group row
            // it must also lead to the waiting request being freed, because the pool has to be
            // empty below.
            if (b->bIsUsed == 1) static_cast<void>(HttpCmResetCmCb(x, b, 13));
            TUnlock(b->pCmCbMutex);
        }
        static_cast<void>(first);
        EXPECT_EQ(UsedMsgs(), 0u);
    }
}

TEST_P(CmHiSend, TlsLinkIsReusedOnlyForTheSameContextAndPeer) {
    int ctxA = 0, ctxB = 0;
    HttpCmCb *b = Link(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED);
    b->ulTlsType = 1;
    b->pvTlsCtx = &ctxA;
    b->ulTlsParam = 7;
    // Each of the first two rows differs from the link in one word, the context or the parameter.
    // The matching row comes last because its request makes the link busy, after which it could
    // not serve as the idle candidate.
    struct {
        void *ctx;
        uintptr_t param;
        bool reused;
    } rows[] = {{&ctxB, 7, false}, {&ctxA, 8, false}, {&ctxA, 7, true}};
    uint32_t core = 1;
    for (const auto &row : rows) {
        FakeCm::Get().calls.clear();
        const HttpCmMsgAuxInfo aux{nullptr, 1, row.ctx, row.param, 0};
        uint32_t id = HTTP_INVALID_ID;
        // Requests from earlier rows still wait on their new links, so each row uses a transaction
        // number of its own. Those new links are not listed, which leaves b as the one candidate.
        ASSERT_EQ(SendReq(1, kGet, &id, core++, &aux), 0u);
        EXPECT_EQ(id == b->ulHttpCmCbId, row.reused) << row.param;
        EXPECT_EQ(FakeCm::Get().Count(CmEntry::CreateTlConnect), row.reused ? 0u : 1u);
    }
}

TEST_P(CmHiSend, NamedLinkDecidesOrRoutesByDestination) {
    HttpCmCb *named = Link(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY);
    OnPipe(named, 9, 0);  // a POST run: a GET cannot join it
    HttpCmCb *idle = Link(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED);
    // Secondary selection off: the request waits on the named link, which keeps its id.
    uint32_t id = named->ulHttpCmCbId;
    // Although an idle link to the same destination is listed, the request goes on the wait list
    // of the link it named, not on the group's.
    EXPECT_HTTP_ERR_KIND(SendReq(1, kGet, &id, 1), 222);
    EXPECT_EQ(id, named->ulHttpCmCbId);
    EXPECT_EQ(named->stWaitList.ulCount, 1u);
    EXPECT_EQ(Sent().size(), 0u);
    // On: it goes on the idle link, and the core learns that link's id.
    SetFeatures(HTTP_CM_FEATURE_PIPELINE | HTTP_CM_FEATURE_SEC_SEL);
    // The id is set again because the entry reads the named link from it and writes the chosen one
    // back.
    id = named->ulHttpCmCbId;
    EXPECT_EQ(SendReq(1, kGet, &id, 2), 0u);
    EXPECT_EQ(id, idle->ulHttpCmCbId);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"REQ2"}));
    // A later block of it, naming no link, finds it there.
    uint32_t later = HTTP_INVALID_ID;
    ASSERT_EQ(TLock(idle->pCmCbMutex), 0u);
    HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(idle->stPipeList.pstHead);
    // REQ2 was sent with its last block mark. Clearing the flag reopens the request so that a body
    // block can follow.
    m->ulFlags &= ~HTTP_CM_MSG_FLAG_REQ_FINISHED;
    TUnlock(idle->pCmCbMutex);
    EXPECT_EQ(Send(1, Block(103, kGet, "BODY"), &later, 2), 0u);
    EXPECT_EQ(later, idle->ulHttpCmCbId);
    EXPECT_EQ(Sent().back(), "BODY");
    // A named link that went: the request fails and is freed, nothing is routed.
    const uint32_t gone = named->ulHttpCmCbId;
    ASSERT_EQ(TLock(named->pCmCbMutex), 0u);
    static_cast<void>(HttpCmResetCmCb(x, named, 13));
    TUnlock(named->pCmCbMutex);
    // The count is taken after the reset, which may have freed messages of its own, so a
    // difference can come just from the request sent next.
    const uint32_t before = UsedMsgs();
    id = gone;
    EXPECT_HTTP_ERR_KIND(SendReq(1, kGet, &id, 3), 202);
    // The failed call leaves the old id in place, and the unchanged count shows that the new
    // message was given back.
    EXPECT_EQ(id, gone);
    EXPECT_EQ(UsedMsgs(), before);
}

TEST_P(CmHiSend, LaterBlocksOfARequestWaitingInItsGroup) {
    // Without the dynamic link feature no new link can be made, so a request that cannot join the
    // run has to wait in the group.
    SetFeatures(HTTP_CM_FEATURE_PIPELINE);
    HttpCmCb *b = Link(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY);
    OnPipe(b, 9, 0);
    uint32_t id = HTTP_INVALID_ID;
    // The block is sent with the last mark at 0, which leaves the request open for the parts that
    // follow.
    ASSERT_HTTP_ERR_KIND(Send(1, Block(101, kPost, "HEAD", 0), &id, 1), 222);
    ASSERT_EQ(id, HTTP_INVALID_ID);
    HttpList &waiting = b->pstGrpCb->stWaitMsgCbList;
    ASSERT_EQ(waiting.ulCount, 1u);
    HttpCmMsgCb *m = HttpCmNodeOwner<HttpCmMsgCb>(waiting.pstHead);
    // The first block was answered with 222, but a later block that finds its waiting message
    // returns 0. The id stays invalid because there is still no link to name.
    EXPECT_EQ(Send(1, Block(103, kPost, "PART1", 0), &id, 1), 0u);
    EXPECT_EQ(Send(1, Block(103, kPost, "PART2", 1), &id, 1), 0u);
    EXPECT_EQ(id, HTTP_INVALID_ID);
    // HEAD, PART1 and PART2 are held together on the one message; the group's wait list still has
    // a single entry for it.
    EXPECT_EQ(m->stCachedReqList.ulCount, 3u);
    // After the last block, or for a response block: refused, nothing added.
    EXPECT_HTTP_ERR_KIND(Send(1, Block(103, kPost, "MORE"), &id, 1), 205);
    // A response block cannot belong to a request this side is sending. It gets 207 although the
    // request is finished, which gave 205 just above.
    EXPECT_HTTP_ERR_KIND(Send(1, Block(201, kPost, "HTTP/1.1 200 OK\r\n\r\n"), &id, 1), 207);
    EXPECT_EQ(m->stCachedReqList.ulCount, 3u);
    EXPECT_EQ(Sent().size(), 0u);
}

// A link entry with state 0 ends the row. The load of a link is the sum of pipe and wait.
struct TraverseCase {
    const char *name;
    struct L {
        uint32_t state, pipe, wait;
        bool server;
    } links[3];
    int chosen;  // index, -1 none
    uint32_t state;
};

TEST_P(CmHiSend, SearchOrder) {
    constexpr uint32_t kB = HTTP_CM_LINK_STATE_BUSY, kC = HTTP_CM_LINK_STATE_CONNECTED, kI = HTTP_CM_LINK_STATE_IDLE;
    // In the first row the loads are 2 + 0 and 1 + 1, a tie that the first listed link wins. In
    // the second they are 3 and 2, so the second link wins. An idle client link is taken even
    // after a busy candidate was found, and a connecting link counts once something waits on it.
    // Server links are passed over in either state.
    const TraverseCase cases[] = {
        {"equal loads: the first listed", {{kB, 2, 0, false}, {kB, 1, 1, false}, {0, 0, 0, false}}, 0, kB},
        {"the lighter one", {{kB, 3, 0, false}, {kB, 2, 0, false}, {0, 0, 0, false}}, 1, kB},
        {"idle after a candidate", {{kB, 1, 0, false}, {kC, 0, 0, false}, {0, 0, 0, false}}, 1, kC},
        {"idle server link passed over", {{kC, 0, 0, true}, {kB, 4, 0, false}, {0, 0, 0, false}}, 1, kB},
        {"connecting with waiting requests", {{kB, 3, 0, false}, {kI, 0, 1, false}, {0, 0, 0, false}}, 1, kI},
        {"connecting with nothing waiting", {{kI, 0, 0, false}, {0, 0, 0, false}, {0, 0, 0, false}}, -1, HTTP_INVALID_ID},
        {"busy server link", {{kB, 1, 0, true}, {0, 0, 0, false}, {0, 0, 0, false}}, -1, HTTP_INVALID_ID},
    };
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 4, 1, 101, &kGet, 101, &m), 0u);
    // The request and the links made below all carry flag 1, so the run never rules a link out and
    // the rows differ by state, load and side.
    m->ulPipeFlag = 1;
    for (const TraverseCase &c : cases) {
        SCOPED_TRACE(c.name);
        HttpCmTptLinkEntry e[3] = {};
        HttpCmCb *made[3] = {};
        uint32_t n = 0;
        for (const auto &l : c.links) {
            if (l.state == 0) break;
            HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, l.state, dest, l.server);
            ASSERT_NE(b, nullptr);
            b->ulPipeFlag = 1;
            // Counts alone make the load; the lists stay as they are.
            b->stPipeList.ulCount = l.pipe;
            b->stWaitList.ulCount = l.wait;
            made[n] = b;
            // The search is given just the link id; the other words of the entry stay zero.
            e[n++].ulHttpCmCbId = b->ulHttpCmCbId;
        }
        uint32_t state = 0, cbId = 0;
        HttpCmCb *got = HttpCmSearchPipelineLinkTraverse(x, e, n, m, &state, &cbId);
        EXPECT_EQ(got, c.chosen < 0 ? nullptr : made[c.chosen]);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(cbId, c.chosen < 0 ? HTTP_INVALID_ID : made[c.chosen]->ulHttpCmCbId);
        for (uint32_t i = 0; i < n; ++i) {
            // The lists hold no nodes, so the invented counts must be back at 0 before the link is
            // freed; otherwise it would seem to have messages left.
            made[i]->stPipeList.ulCount = 0;
            made[i]->stWaitList.ulCount = 0;
            ASSERT_EQ(TLock(made[i]->pCmCbMutex), 0u);
            static_cast<void>(HttpCmFreeCmCb(x, made[i]));
            TUnlock(made[i]->pCmCbMutex);
        }
    }
    // A record naming no link of the pool is skipped.
    HttpCmTptLinkEntry bad{};
    bad.ulHttpCmCbId = 0x00FF0009;
    // The results are passed because the call takes them, but just the returned link is checked
    // for this entry.
    uint32_t state = 0, cbId = 0;
    EXPECT_EQ(HttpCmSearchPipelineLinkTraverse(x, &bad, 1, m, &state, &cbId), nullptr);
    static_cast<void>(HttpCmMsgFreeMsgCb(x, m, nullptr));
}

TEST_P(CmHiSend, WhatWaitedGoesWhenTheLinkComesUpAndWhenItFrees) {
    // A new dynamic link: the request waits on it until it is up.
    uint32_t idA = HTTP_INVALID_ID;
    ASSERT_EQ(SendReq(1, kGet, &idA, 1), 0u);
    HttpCmCb *b = &x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(idA)];
    ASSERT_EQ(b->ulHttpCmCbId, idA);
    // The link is listed by hand so that the POST further down can find it by its destination.
    List(b);
    EXPECT_EQ(Sent().size(), 0u);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    // The event that the connection is up is given straight to the state machine, with the link's
    // mutex held as for the other direct calls on a link. The waiting request goes out within this
    // call.
    EXPECT_EQ(HttpCmFsmEntry(x, b, nullptr, HTTP_CM_FSM_EVT_EST_SUCC), 0u);
    TUnlock(b->pCmCbMutex);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"REQ1"}));
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_BUSY));
    // A POST cannot follow it and no new link may be made: it waits in the group.
    SetFeatures(HTTP_CM_FEATURE_PIPELINE);
    uint32_t idB = HTTP_INVALID_ID;
    // The link is busy with REQ1, a POST does not pipeline, and dynamic links are now off, so the
    // group is the one place left.
    ASSERT_HTTP_ERR_KIND(SendReq(1, kPost, &idB, 2), 222);
    EXPECT_EQ(Sent().size(), 1u);
    // The first response ends the exchange: the waiting request goes on the link.
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    HttpCmMsgBlk *k = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgBlk(x, b, &k), 0u);
    // The block is tied to the request at the head of the pipe, the one this response answers.
    k->ulHttpMsgCbId = HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead)->ulHttpMsgCbId;
    k->enMsgType = 201;
    // The last block mark completes the response. It lets the GET leave the pipe and makes room
    // for the waiting request.
    k->bIsLastBlk = 1;
    k->hdlData = Str("HTTP/1.1 200 OK\r\n\r\n");
    // REQ2 is sent from inside this call; the test does nothing more to start it.
    EXPECT_EQ(HttpCmHndlMsgFromTpt(x, b, k, nullptr), 0u);
    static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
    TUnlock(b->pCmCbMutex);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"REQ1", "REQ2"}));
    EXPECT_EQ(b->pstGrpCb->stWaitMsgCbList.ulCount, 0u);
    // The one entry is now the POST: the GET has left the pipe and the waiting request has taken
    // its place.
    EXPECT_EQ(b->stPipeList.ulCount, 1u);
    // Its later blocks, naming no link, find it on the link it got.
    uint32_t later = HTTP_INVALID_ID;
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    HttpCmNodeOwner<HttpCmMsgCb>(b->stPipeList.pstHead)->ulFlags &= ~HTTP_CM_MSG_FLAG_REQ_FINISHED;
    TUnlock(b->pCmCbMutex);
    EXPECT_EQ(Send(1, Block(103, kPost, "BODY"), &later, 2), 0u);
    EXPECT_EQ(later, b->ulHttpCmCbId);
    EXPECT_EQ(Sent().back(), "BODY");
}

TEST_P(CmHiSend, ResponsePiecesGoOutInRequestOrderOnAServerLink) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, dest, true);
    ASSERT_NE(b, nullptr);
    // Two received requests, the first not yet bound to its core transaction.
    HttpCmMsgCb *req[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        // The first request has no core context and the second belongs to context 4. Time stamps
        // 300 and 301 tell them apart.
        ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, i == 0 ? HTTP_INVALID_ID : 4, 10 + i, 300 + i, &kGet, 101, &req[i]), 0u);
        req[i]->ulFlags |= HTTP_CM_MSG_FLAG_REQ_FINISHED;
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        ASSERT_EQ(HttpCmSetMsgCbToList(x, b, req[i], HTTP_CM_LIST_PIPE), 0u);
        TUnlock(b->pCmCbMutex);
    }
    // The core id 10 given at allocation is wiped as well, so the first request has neither id
    // until its answer arrives.
    req[0]->ulHttpCoreCbId = HTTP_INVALID_ID;
    uint32_t id = b->ulHttpCmCbId;
    // The second answer waits for the first, which binds its request and comes in two pieces.
    HttpCoreCmMsg second = Block(201, kGet, "RSP2");
    // The answer is accepted with 0 but held back, because responses must leave in the order of
    // the requests and the first one is still open.
    EXPECT_EQ(HttpApiCmHiSendMsg(4, 11, 301, 0, 1, &second, &id, nullptr), 0u);
    EXPECT_EQ(Sent().size(), 0u);
    HttpCoreCmMsg head = Block(201, kGet, "HTTP/1.1 200 OK\r\n", 0);
    // Context 4 and id 10 are not known to the request yet, so it has to be found by its time
    // stamp 300 on the named link; the call then fills in both ids. The last mark is 0, so RSP2
    // still has to wait.
    EXPECT_EQ(HttpApiCmHiSendMsg(4, 10, 300, 0, 1, &head, &id, nullptr), 0u);
    EXPECT_EQ(req[0]->ulHttpCoreCtxId, 4u);
    EXPECT_EQ(req[0]->ulHttpCoreCbId, 10u);
    EXPECT_EQ(Sent().size(), 1u);
    HttpCoreCmMsg rest = Block(203, kGet, "BODY1");
    EXPECT_EQ(HttpApiCmHiSendMsg(4, 10, 300, 0, 1, &rest, &id, nullptr), 0u);
    // BODY1 carries the last mark and completes the first answer, which releases the held RSP2
    // behind it in the same call.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"HTTP/1.1 200 OK\r\n", "BODY1", "RSP2"}));
    // A request block on a server link is refused; so is a piece after the last.
    HttpCoreCmMsg wrong = Block(103, kGet, "X");
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiSendMsg(4, 10, 300, 0, 1, &wrong, &id, nullptr), 207);
    // The entry is called directly here, so the test has to release the four references that Send
    // would otherwise have released.
    for (HttpCoreCmMsg *p : {&second, &head, &rest, &wrong}) HttpApiSmReleaseRefString(&p->pstMsg);
    EXPECT_EQ(b->stPipeList.ulCount, 0u);
}

TEST_P(CmHiSend, NewLinkWithTheHostsLocalEndPointOrNone) {
    FakeCm &f = FakeCm::Get();
    // dest itself is changed this time, so every request built from here on comes without a local
    // address.
    dest.info.pstLocIpAddrList = nullptr;
    dest.info.ulLocIpAddrNum = 0;
    // The host gives no address: a non-persistent request fails and goes; a dynamic one would
    // wait in its group, and without one fails with 224.
    uint32_t id = HTTP_INVALID_ID;
    EXPECT_HTTP_ERR_KIND(SendReq(0, kGet, &id, 1), 229);
    // With neither a local address for a new link nor a persistent link whose group could hold it,
    // the request is refused instead of waiting.
    EXPECT_HTTP_ERR_KIND(SendReq(1, kGet, &id, 2), 224);
    EXPECT_EQ(id, HTTP_INVALID_ID);
    EXPECT_EQ(UsedMsgs(), 0u);
    // The attempt at a new link must give its element back too, not just the message.
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
    // With one address the link is made from it; the host's array is not kept.
    f.locEpAddrs = {HttpIpAddr{HTTP_IP_ADDR_IPV4, {10, 0, 0, 9}, 0}};
    ASSERT_EQ(SendReq(1, kGet, &id, 3), 0u);
    const auto c = f.Of(CmEntry::CreateTlConnect);
    ASSERT_EQ(c.size(), 1u);
    // dest was built with local port 1000, so 4000 shows that the local end point came from the
    // host.
    EXPECT_EQ(c[0].loc.iPort, 4000);
    ASSERT_EQ(c[0].loc.addrs.size(), 1u);
    EXPECT_EQ(c[0].loc.addrs[0].aucAddr[3], 9u);
    EXPECT_EQ(c[0].rem.iPort, 80);
    EXPECT_EQ(x->pstCmCbArray[HTTP_CM_CB_ID_INDEX(id)].ulHttpCmCbId, id);
}

TEST_P(CmHiSend, FailedAllocationsOfANewLinkLeaveNothing) {
    // A busy link the host does not list keeps the destination's group, so the
    // new link's own address copies are all that is allocated.
    HttpCmCb *base = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, dest);
    ASSERT_NE(base, nullptr);
    // The run has flag 0, so the GET cannot join it even though pipelining is on.
    OnPipe(base, 9, 0);
    // One block serves every round of the sweep. It is sent by the entry itself, because Send
    // would release its string after the first round.
    HttpCoreCmMsg blk = Block(101, kGet, "GET");
    AllocFailureSweep(
        [&] {
            uint32_t id = HTTP_INVALID_ID;
            const uint32_t r = HttpApiCmHiSendMsg(4, 1, 101, 0, 1, &blk, &id, nullptr);
            // Success without a link id is turned into 1, so a request that was merely kept
            // somewhere does not pass as sent.
            return r == 0 && id != HTTP_INVALID_ID ? 0u : (r != 0 ? r : 1u);
        },
        [&] {
            for (uint32_t i = 0; i < x->ulMaxCmCbNum; ++i) {
                HttpCmCb *b = &x->pstCmCbArray[i];
                // The base link stays, as it keeps the group alive between rounds. Resetting it
                // would bring the group's own allocation into the sweep.
                if (b == base) continue;
                ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
                if (b->bIsUsed == 1) static_cast<void>(HttpCmResetCmCb(x, b, 13));
                TUnlock(b->pCmCbMutex);
            }
            // What could not get a link waits in the group: the core gives it up.
            static_cast<void>(HttpApiCmHiRelComReq(4, 1, 0, HTTP_INVALID_ID, 101, nullptr));
            EXPECT_EQ(UsedMsgs(), 1u);  // the base link's own request
        });
    HttpApiSmReleaseRefString(&blk.pstMsg);
}

TEST_P(CmHiSend, NamedLinkThatCannotBeLockedFailsTheRequest) {
    // The failure is injected by the address of the link's mutex, so the test needs the mode that
    // has mutexes.
    if (GetParam() != LockMode::Mutexes) GTEST_SKIP() << "no mutexes to fail";
    HttpCmCb *b = Link(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED);
    // Just this link's mutex fails; other locks taken on the way still work, so the error comes
    // from the named link.
    FakeHost::Get().failLock = [&](void *mu) { return mu == b->pCmCbMutex; };
    uint32_t id = b->ulHttpCmCbId;
    EXPECT_HTTP_ERR_KIND(SendReq(1, kGet, &id, 1), HTTP_KIND_LOCK_FAILED);
    // The hook captures the local b by reference, so it must be gone before the test returns.
    FakeHost::Get().failLock = nullptr;
    // The failed lock leaves the request nowhere to wait, so it is freed and not kept for another
    // try.
    EXPECT_EQ(UsedMsgs(), 0u);
    EXPECT_EQ(Sent().size(), 0u);
}

// A request received on a server link whose core ids the host did not fill: its later blocks
// are held, the acknowledgement delivers them in order, later ones go up at once, and the answer
// then ends the exchange.
TEST_P(CmHiSend, HeldBlocksGoUpInOrderOnAcknowledgementThenTheAnswerLeaves) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, dest, true);
    ASSERT_NE(b, nullptr);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, HTTP_INVALID_ID, HTTP_INVALID_ID, 700, &kPost, 101, &m), 0u);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
    // deliver plays the transport: it makes a block for this request, handles it and frees it. It
    // takes no lock itself, so the caller must hold the link's mutex, as the code around both uses
    // does.
    auto deliver = [&](const char *text, uint32_t last) {
        HttpCmMsgBlk *k = nullptr;
        EXPECT_EQ(HttpCmMsgAllocMsgBlk(x, b, &k), 0u);
        k->ulHttpMsgCbId = m->ulHttpMsgCbId;
        k->enMsgType = 103;
        k->bIsLastBlk = last;
        k->hdlData = Str(text);
        EXPECT_EQ(HttpCmHndlMsgFromTpt(x, b, k, nullptr), 0u);
        static_cast<void>(HttpCmMsgFreeMsgBlk(x, b, k));
    };
    for (const char *p : {"b1", "b2"}) deliver(p, 0);
    TUnlock(b->pCmCbMutex);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::HiMsgInd), 0u);
    // With no core ids, handling the blocks still succeeds; they are kept on the request and
    // nothing goes up.
    EXPECT_EQ(m->stCachedIndList.ulCount, 2u);
    // The mutex was released before this call. The acknowledgement supplies context 4 and id 30,
    // and time stamp 700 selects the request.
    ASSERT_EQ(HttpApiCmHiAckReq(4, 30, 0, b->ulHttpCmCbId, 700, nullptr), 0u);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    // The request now has its core ids, so b3 goes up without another acknowledgement. Its last
    // mark also completes the request.
    deliver("b3", 1);
    TUnlock(b->pCmCbMutex);
    const auto ind = FakeCm::Get().Of(CmEntry::HiMsgInd);
    ASSERT_EQ(ind.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Index i expects the text b(i + 1), so b1 and b2 from the held list must come before b3,
        // which was delivered directly.
        EXPECT_EQ(std::string(ind[i].bytes.begin(), ind[i].bytes.end()), "b" + std::to_string(i + 1));
        EXPECT_EQ(ind[i].timeStamp, 700u);
    }
    uint32_t id = b->ulHttpCmCbId;
    HttpCoreCmMsg rsp = Block(201, kPost, "HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_EQ(HttpApiCmHiSendMsg(4, 30, 700, 0, 1, &rsp, &id, nullptr), 0u);
    HttpApiSmReleaseRefString(&rsp.pstMsg);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"HTTP/1.1 204 No Content\r\n\r\n"}));
    EXPECT_EQ(b->stPipeList.ulCount, 0u);
    // With the request complete and its answer sent, the pipe is empty and the busy link is idle
    // again.
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    EXPECT_EQ(UsedMsgs(), 0u);
}

TEST_P(CmHiSend, ServersUpgradeAnswerCarriesItsTlsWords) {
    // The fake's TLS functions are registered first, as the accepted answer takes the link into
    // HTTP_CM_LINK_STATE_TLS_UPG.
    ASSERT_EQ(FakeCm::Get().RegisterTls(), 0u);
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, dest, true);
    ASSERT_NE(b, nullptr);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 4, 20, 800, &kGet, 101, &m), 0u);
    m->ulFlags |= HTTP_CM_MSG_FLAG_REQ_FINISHED;
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
    TUnlock(b->pCmCbMutex);
    int tlsCtx = 0;
    uint32_t id = b->ulHttpCmCbId;
    HttpCoreCmMsg up = Block(202, kGet, "HTTP/1.1 101 Switching Protocols\r\n\r\n", 0);
    const HttpCmMsgAuxInfo bad{nullptr, 5, &tlsCtx, 0, 0};
    // The unusable TLS type is refused before any bytes leave, and the request stays as it was:
    // the same block is accepted below with valid words.
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiSendMsg(4, 20, 800, 0, 1, &up, &id, &bad), 237);
    EXPECT_EQ(Sent().size(), 0u);
    const HttpCmMsgAuxInfo ok{nullptr, 2, &tlsCtx, 9, 0};
    EXPECT_EQ(HttpApiCmHiSendMsg(4, 20, 800, 0, 1, &up, &id, &ok), 0u);
    HttpApiSmReleaseRefString(&up.pstMsg);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_TLS_UPG));
    // The context and the parameter come from the auxiliary record of the answer and are now on
    // the link.
    EXPECT_EQ(b->pvTlsCtx, &tlsCtx);
    EXPECT_EQ(b->ulTlsParam, 9u);
}

TEST_P(CmHiSend, RefusedSendOnAnIdleLinkIsToldOnceAndEndsTheLink) {
    HttpCmCb *b = Link(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED);
    const uint32_t linkId = b->ulHttpCmCbId;
    // The fake now answers SendData with 3, a failure, so the link is chosen normally and the
    // error arises at the send itself.
    FakeCm::Get().result[static_cast<int>(CmEntry::SendData)] = 3;
    uint32_t id = HTTP_INVALID_ID;
    EXPECT_HTTP_ERR_KIND(SendReq(1, kGet, &id, 1), 219);
    // A link had been chosen, but the core is not given its id, since the link does not outlive
    // the failed send.
    EXPECT_EQ(id, HTTP_INVALID_ID);
    const auto ev = MsgEvents();
    // The core gets the error code and a single event for its transaction; ending the link must
    // not report the same request again.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].event, 5u);
    EXPECT_EQ(ev[0].coreCbId, 1u);
    EXPECT_NE(b->ulHttpCmCbId, linkId);  // reset and freed
    EXPECT_EQ(UsedMsgs(), 0u);
}

CM_BOTH_MODES(CmHiSend);

}  // namespace
}  // namespace zortest
