// Link, group and message control blocks: ids, look-ups, reuse and ageing, group sharing, and
// the message pool's lists.
#include "cm_fixture.h"

namespace zortest {
namespace {

// Drives the connection layer's block pools through its internal calls, then reads pool counts,
// list counts and recorded host calls to see what happened. Tests make links with MakeLink, hang
// messages, message blocks or TLS contexts on them, and release them through a reset or
// HttpApiCmDelConnByCmCb. The link pool holds four blocks, and several tests rely on filling it
// exactly. State changes and list moves on a link are made with its pCmCbMutex held, whereas
// HttpApiCmDelConnByCmCb is called without it. The shared link t leads from local port 1000 to
// remote port 80.
class CmBlocks : public CmRunning {
protected:
    TptLink t{1000, 80};
};

TEST_P(CmBlocks, IdsCarryAReuseCountComparedWhole) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE, t);
    ASSERT_NE(b, nullptr);
    // The upper half of an id is the reuse count and the lower half the block's index. The first
    // use of block 0 carries 0xFF and the next two give 0x00000000 and 0x00010000, so the count
    // wraps after 0xFF instead of running on to 0x0100.
    EXPECT_EQ(b->ulHttpCmCbId, 0x00FF0000u);
    // Every block is taken once (FIFO reuse) before block 0 comes round again.
    std::vector<uint32_t> ids;
    for (uint32_t round = 0; round < 2; ++round) {
        ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
        EXPECT_EQ(HttpCmResetCmCb(x, b, HTTP_CM_FSM_EVT_DESTROY), 0u);
        TUnlock(b->pCmCbMutex);
        // Freed blocks join the end of the free queue. After block 0 is released the queue reads
        // 1, 2, 3, 0; taking and freeing three blocks in turn brings block 0 to the front again.
        for (uint32_t i = 0; i < 3; ++i) {
            HttpCmCb *o = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE, t);
            ASSERT_EQ(TLock(o->pCmCbMutex), 0u);
            static_cast<void>(HttpCmResetCmCbAndUnlock(x, o, HTTP_CM_FSM_EVT_DESTROY));
        }
        b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_IDLE, t);
        ids.push_back(b->ulHttpCmCbId);
    }
    EXPECT_EQ(ids[0], 0x00000000u);
    EXPECT_EQ(ids[1], 0x00010000u);
    HttpCmCtx *pc = nullptr;
    HttpCmCb *pb = nullptr;
    EXPECT_EQ(HttpCmGetCmCb(0, 0x00010000, &pc, &pb), 0u);
    EXPECT_EQ(pb, b);
    EXPECT_HTTP_ERR(HttpCmGetCmCb(0, 0x00000000, &pc, &pb), 205, 33);  // stale reuse count
    EXPECT_EQ(pb, nullptr);
    // Index 4 is the first one past the four blocks and gives 202, whereas a valid index with the
    // wrong reuse count gives 205.
    EXPECT_HTTP_ERR(HttpCmGetCmCb(0, 4, &pc, &pb), 202, 33);
    EXPECT_HTTP_ERR(HttpCmGetCmCb(1, 0, &pc, &pb), 201, 33);
    EXPECT_HTTP_ERR(HttpApiCmDelConnByCmCb(0, 0x00000000), 205, 33);
    EXPECT_EQ(HttpApiCmDelConnByCmCb(0, 0x00010000), 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCbList), 0u);
    EXPECT_HTTP_ERR(HttpApiCmDelConnByCmCb(1, 0), 201, 47);
}

TEST_P(CmBlocks, ListsFollowTheStateAndTheHostHearsOfIt) {
    FakeCm &f = FakeCm::Get();
    ASSERT_EQ(f.Register(true, true), 0u);
    HttpCmCb *d = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    // Set after the link first became CONNECTED, so the stamp of 42 further down can come only
    // from its second entry into that state.
    x->ulKeepAliveTick = 42;
    EXPECT_EQ(x->DynPerstConnList.ulCount, 1u);
    EXPECT_EQ(f.Count(CmEntry::LinkValidInd), 1u);
    ASSERT_EQ(TLock(d->pCmCbMutex), 0u);
    HttpCmSetCmCbToState(x, d, HTTP_CM_LINK_STATE_CONNECTED);  // same state: nothing at all
    EXPECT_EQ(f.Count(CmEntry::LinkValidInd), 1u);
    // Leaving CONNECTED undoes what entering it did: the link drops off the persistent list, its
    // idle stamp is 0 and the host gets a delete indication.
    HttpCmSetCmCbToState(x, d, HTTP_CM_LINK_STATE_BUSY);
    EXPECT_EQ(x->DynPerstConnList.ulCount, 0u);
    EXPECT_EQ(d->ulCmTimeStamp, 0u);
    EXPECT_EQ(f.Count(CmEntry::LinkDeleteInd), 1u);
    HttpCmSetCmCbToState(x, d, HTTP_CM_LINK_STATE_CONNECTED);
    EXPECT_EQ(d->ulCmTimeStamp, 42u);
    TUnlock(d->pCmCbMutex);

    // A client link that closes waits on the delete list with its timer; a server one does not.
    HttpCmCb *n = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_CLOSING, t);
    HttpCmCb *srv = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_CLOSING, t, true);
    EXPECT_EQ(x->NonPerstConnList.ulCount, 1u);
    // The closing client link is also marked abnormal, and timer 1 of the global group runs while
    // the list has an entry. The count of 1 shows that the server link was not added.
    EXPECT_NE(n->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL, 0u);
    EXPECT_EQ(srv->ulFlags & HTTP_CM_CB_FLAG_ABNORMAL, 0u);
    EXPECT_NE(FakeHost::Get().RunningTimer(x->pGlbTimerGrp, 1), nullptr);
    ASSERT_EQ(TLock(n->pCmCbMutex), 0u);
    static_cast<void>(HttpCmResetCmCbAndUnlock(x, n, HTTP_CM_FSM_EVT_DESTROY));
    EXPECT_EQ(FakeHost::Get().RunningTimer(x->pGlbTimerGrp, 1), nullptr);  // list empty: stopped
}

TEST_P(CmBlocks, IdleLinkReuseWhenThePoolIsExhausted) {
    HttpCmCb *d = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    TptLink other{1000, 81};
    // With d these three fill the pool. They are BUSY, which leaves d as the one link that could
    // be given to another request.
    for (int i = 0; i < 3; ++i) MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, other);
    HttpCmCb *b = nullptr;
    // Another destination does not fit; with the host refusing ageing nothing is made.
    FakeCm::Get().agingFlagOut = 0;
    EXPECT_HTTP_ERR(HttpCmGetValidCmCb(x, nullptr, HTTP_CM_LINK_TYPE_NON_PERST, HTTP_INVALID_ID, &other.info, &b), 212, 33);
    EXPECT_EQ(b, nullptr);
    // The idle link already leads to this destination, so it is handed over although the request
    // asks for another link type. It stays CONNECTED, but its type changes and it must leave the
    // dynamic persistent list, or it would still count as idle there.
    ASSERT_EQ(HttpCmGetValidCmCb(x, nullptr, HTTP_CM_LINK_TYPE_NON_PERST, HTTP_INVALID_ID, &t.info, &b), 0u);
    EXPECT_EQ(b, d);
    EXPECT_EQ(d->enLinkType, static_cast<uint32_t>(HTTP_CM_LINK_TYPE_NON_PERST));
    EXPECT_EQ(d->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    EXPECT_EQ(x->DynPerstConnList.ulCount, 0u);
}

TEST_P(CmBlocks, AgeingClosesTheOldestIdleLink) {
    HttpCmCb *old = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_CONNECTED, t);
    // Kept as a value because the block may be taken again during the call below; its ulHttpCmCbId
    // would then show the new reuse count.
    const uint32_t oldId = old->ulHttpCmCbId;
    TptLink other{1000, 81};
    for (int i = 0; i < 3; ++i) MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, other);
    HttpCmCb *b = nullptr;
    ASSERT_EQ(HttpCmGetValidCmCb(x, nullptr, HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_INVALID_ID, &other.info, &b), 0u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::LinkAging), 1u);
    ASSERT_EQ(FakeCm::Get().Count(CmEntry::DeleteTlConnect), 1u);
    EXPECT_EQ(FakeCm::Get().Of(CmEntry::DeleteTlConnect)[0].cbId, oldId);
    EXPECT_NE(b->ulHttpCmCbId, oldId);
    // The next request finds no free block and needs ageing too. A failing ageing call ends it
    // with 225, not the 212 given when the host merely declines.
    FakeCm::Get().result[static_cast<int>(CmEntry::LinkAging)] = 3;
    EXPECT_HTTP_ERR(HttpCmGetValidCmCb(x, nullptr, HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_INVALID_ID, &other.info, &b), 225, 33);
}

TEST_P(CmBlocks, GroupsAreSharedByDestinationAndFailTheirWaitersWhenReleased) {
    HttpCmCb *a = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    TptLink port81{1000, 81};
    HttpCmCb *c = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, port81);
    ASSERT_NE(a->pstGrpCb, nullptr);
    EXPECT_EQ(a->pstGrpCb, b->pstGrpCb);
    EXPECT_NE(a->pstGrpCb, c->pstGrpCb);  // differs only in port: another group
    EXPECT_EQ(a->pstGrpCb->ulRefs, 2u);
    HttpCmGrpCb *g = a->pstGrpCb;
    // Two requests wait in the group, one of them cancelled.
    HttpCmMsgCb *m1 = nullptr, *m2 = nullptr;
    // No link is passed, so these messages belong to the group alone; the event for the first one
    // therefore reports HTTP_INVALID_ID as link id and no link information.
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 3, 11, 900, nullptr, 101, &m1), 0u);
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 3, 12, 901, nullptr, 101, &m2), 0u);
    m2->ulFlags |= HTTP_CM_MSG_FLAG_CANCELED;
    for (HttpCmMsgCb *m : {m1, m2}) {
        HttpListAddNode(&g->stWaitMsgCbList, &m->stNode);
        m->ulHttpGrpCbId = g->ulHttpGrpCbId;
    }
    HttpList *pl = nullptr;
    HttpCmMsgCb *found = nullptr;
    HttpCmMatchMsgCbInGroupList(x, 3, 12, 901, &pl, &found);
    EXPECT_EQ(found, m2);
    EXPECT_EQ(pl, &g->stWaitMsgCbList);
    // Both links hold a reference to the group. Dropping the first takes the count from 2 to 1 and
    // must not disturb the waiters, since a link to their destination remains. The second deletion
    // brings it to 0, which frees the group and fails them.
    ASSERT_EQ(HttpApiCmDelConnByCmCb(0, a->ulHttpCmCbId), 0u);
    EXPECT_EQ(g->ulRefs, 1u);
    EXPECT_EQ(MsgEvents().size(), 0u);
    ASSERT_EQ(HttpApiCmDelConnByCmCb(0, b->ulHttpCmCbId), 0u);
    EXPECT_EQ(g->bIsUsed, 0u);
    auto ev = MsgEvents();
    ASSERT_EQ(ev.size(), 1u);  // the cancelled one goes without a report
    EXPECT_EQ(ev[0].event, 3u);
    EXPECT_EQ(ev[0].coreCbId, 11u);
    EXPECT_EQ(ev[0].cbId, HTTP_INVALID_ID);
    EXPECT_FALSE(ev[0].hasLinkInfo);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgCbList), 0u);
}

TEST_P(CmBlocks, AReleaseFromInsideTheGroupUpCallCannotUnlinkUnderTheWalk) {
    HttpCmCb *a = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmGrpCb *g = a->pstGrpCb;
    HttpCmMsgCb *m[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 3, 20 + i, 900 + i, nullptr, 101, &m[i]), 0u);
        HttpListAddNode(&g->stWaitMsgCbList, &m[i]->stNode);
    }
    // The core releases the second request while hearing of the first: it is no longer to be
    // found in a group, so the release cannot take it out of the walk.
    bool bFound = true;
    // Runs inside the host's event call, while the waiters of the released group are being worked
    // through. The report for core id 20 triggers the search for its neighbour 21; other calls
    // return at once. The context mutex is held for the search because it reads the context's
    // group lists.
    FakeCm::Get().action = [&](const CmCall &c) {
        if (c.entry != CmEntry::HiEventInd || c.coreCbId != 20) return;
        HttpList *pl = nullptr;
        HttpCmMsgCb *f = nullptr;
        ASSERT_EQ(TLock(x->pCmCtxMutex), 0u);
        HttpCmMatchMsgCbInGroupList(x, 3, 21, 901, &pl, &f);
        TUnlock(x->pCmCtxMutex);
        // bFound starts as true, so the expectation also fails if the event never comes and the
        // search never runs.
        bFound = f != nullptr;
    };
    ASSERT_EQ(HttpApiCmDelConnByCmCb(0, a->ulHttpCmCbId), 0u);
    auto ev = MsgEvents();
    EXPECT_FALSE(bFound);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].coreCbId, 20u);
    EXPECT_EQ(ev[2].coreCbId, 22u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgCbList), 0u);
}

TEST_P(CmBlocks, MessageListsAndLookups) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmMsgCb *m[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 2, 30 + i, 700 + i, nullptr, 101, &m[i]), 0u);
        m[i]->ulPipeFlag = 10 + i;
    }
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m[0], HTTP_CM_LIST_PIPE), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m[1], HTTP_CM_LIST_PIPE), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m[2], HTTP_CM_LIST_WAIT), 0u);
    // The first message to enter the pipe gives the link its flag, 10. The second carries 11 and
    // leaves the link's value alone.
    EXPECT_EQ(b->ulPipeFlag, 10u);
    b->ulPipeFlag = 99;
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m[0], HTTP_CM_LIST_PIPE), 0u);  // already there: nothing
    EXPECT_EQ(b->ulPipeFlag, 99u);
    HttpCmMsgCb *f = nullptr;
    uint32_t in = 0;
    EXPECT_EQ(HttpCmGetFirstMsgCb(b, &in, &f), 0u);
    EXPECT_EQ(f, m[0]);
    EXPECT_EQ(in, HTTP_CM_LIST_PIPE);
    EXPECT_EQ(HttpCmGetMsgCbByTimeStamp(b, 701, &f), 0u);
    EXPECT_EQ(f, m[1]);
    EXPECT_HTTP_ERR(HttpCmGetMsgCbByTimeStamp(b, 702, &f), 214, 37);  // on the wait list
    // This search covers the wait list and misses the pipe: it finds 702 but gives 214 for 701,
    // the reverse of the time-stamp search above.
    EXPECT_EQ(HttpCmMatchMsgCbInCmCbCacheList(b, 2, 32, 702, &f), 0u);
    EXPECT_EQ(f, m[2]);
    EXPECT_HTTP_ERR(HttpCmMatchMsgCbInCmCbCacheList(b, 2, 31, 701, &f), 214, 37);
    // The bytes go to the first unfinished message; none outstanding on a client link is 202.
    EXPECT_EQ(HttpCmGetMsgCbPtr(0, b->ulHttpCmCbId, 77, b, x, &f), 0u);
    EXPECT_EQ(f, m[0]);
    m[0]->stDlmtInfo.ulFlags |= 1u << 2;  // complete
    EXPECT_EQ(HttpCmGetMsgCbPtr(0, b->ulHttpCmCbId, 77, b, x, &f), 0u);
    EXPECT_EQ(f, m[1]);
    m[1]->stDlmtInfo.ulFlags |= 1u << 2;
    EXPECT_HTTP_ERR(HttpCmGetMsgCbPtr(0, b->ulHttpCmCbId, 77, b, x, &f), 202, 37);
    TUnlock(b->pCmCbMutex);
    HttpCmCb *l = nullptr;
    // Searches across links rather than within one, and is called after the link's mutex has been
    // given back. The check on held locks makes sure that it returns with no link mutex taken.
    EXPECT_EQ(HttpCmMatchMsgCbInCmCbList(x, 2, 32, 702, &l, &f), 0u);
    EXPECT_EQ(l, b);
    EXPECT_EQ(FakeHost::Get().HeldOfClass(LockClass::CmLink), 0u);
    // Freeing takes a message off its link; the last one leaves the link's flag all-ones.
    for (HttpCmMsgCb *p : m) EXPECT_EQ(HttpCmMsgFreeMsgCb(x, p, b), 0u);
    EXPECT_EQ(b->stPipeList.ulCount + b->stWaitList.ulCount, 0u);
    EXPECT_EQ(b->ulPipeFlag, HTTP_INVALID_ID);
    EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m[0], b), 0u);  // not in use: nothing
}

TEST_P(CmBlocks, ServerBytesStartANewMessageWithTheNextTimeStamp) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_NON_PERST, HTTP_CM_LINK_STATE_BUSY, t, true);
    // The context hands out time stamps for messages begun by received bytes: this one takes 41
    // and the counter moves on to 42. No core block belongs to the message yet, so its core id is
    // all-ones.
    x->ulSrvMsgTimeStamp = 41;
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    HttpCmMsgCb *f = nullptr;
    ASSERT_EQ(HttpCmGetMsgCbPtr(0, b->ulHttpCmCbId, 77, b, x, &f), 0u);
    TUnlock(b->pCmCbMutex);
    EXPECT_EQ(f->ulCoreTimeStamp, 41u);
    EXPECT_EQ(x->ulSrvMsgTimeStamp, 42u);
    EXPECT_EQ(f->ulHttpCoreCbId, HTTP_INVALID_ID);
    EXPECT_EQ(f->ulListIn, HTTP_CM_LIST_PIPE);
    EXPECT_EQ(b->pstRecvMsgCb, f);
}

TEST_P(CmBlocks, HeldElementsGoWithTheirMessage) {
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 1, 1, 1, nullptr, 101, &m), 0u);
    void *pv = nullptr;
    uint32_t idx = 0;
    ASSERT_EQ(HttpLstmGetFreeElement(x->hdlCmCachedMsgIndList, &pv, &idx), 0u);
    auto *ind = static_cast<HttpCmCachedMsgInd *>(pv);
    ind->bIsUsed = 1;
    // The string's reference now belongs to the indication element. The test does not release it,
    // since freeing the message has to clear what its elements hold.
    ASSERT_EQ(HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, 3, reinterpret_cast<const uint8_t *>("abc"),
                                       &ind->stMsg.pstMsg), 0u);
    HttpListAddNode(&m->stCachedIndList, &ind->stNode);
    ASSERT_EQ(HttpLstmGetFreeElement(x->hdlCmCachedMsgReqList, &pv, &idx), 0u);
    auto *req = static_cast<HttpCmCachedMsgReq *>(pv);
    req->bIsUsed = 1;
    HttpListAddNode(&m->stCachedReqList, &req->stNode);
    EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m, nullptr), 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCachedMsgIndList), 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCachedMsgReqList), 0u);
    EXPECT_EQ(ind->ulHttpMsgCbId, HTTP_INVALID_ID);
}

TEST_P(CmBlocks, AMessageWhoseLinkWentIsStillFreed) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 1, 1, 1, nullptr, 101, &m), 0u);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_WAIT), 0u);
    TUnlock(b->pCmCbMutex);
    m->ulHttpCmCbId ^= 0x00010000u;  // names an older use of the block
    // With no link passed, the message has to find its link through the stored id. Flipping bit 16
    // turns 0x00FF0000 into 0x00FE0000: the index is right but the reuse count is not, so the
    // look-up fails and the free must go on without it.
    EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m, nullptr), 0u);
    EXPECT_EQ(m->bIsUsed, 0u);
    // The free could not reach this link to unhook the node, so the list is emptied by hand;
    // otherwise it would go on pointing at a freed message.
    b->stWaitList = HttpList{};
}

TEST_P(CmBlocks, MessageBlocksJoinAndLeaveTheirLink) {
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmMsgBlk *k[4] = {};
    // p is a reference, so the loop fills k itself. Four allocations use up the pool and a fifth
    // has to fail.
    for (auto &p : k) ASSERT_EQ(HttpCmMsgAllocMsgBlk(x, b, &p), 0u);
    HttpCmMsgBlk *none = nullptr;
    EXPECT_NE(HttpCmMsgAllocMsgBlk(x, b, &none), 0u);
    ASSERT_EQ(HttpApiSmCreateRefString(&g_httpSmpSspInfo.stSysMemCp, 2, reinterpret_cast<const uint8_t *>("ab"), &k[1]->hdlData), 0u);
    EXPECT_EQ(HttpCmMsgFreeMsgBlk(x, b, k[0]), 0u);
    EXPECT_EQ(b->stMsgBlkList.ulCount, 3u);
    ASSERT_EQ(HttpApiCmDelConnByCmCb(0, b->ulHttpCmCbId), 0u);  // the reset releases the rest
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlMsgBlkCbList), 0u);
}

TEST_P(CmBlocks, UnbindingTheLastLinkFreesTheTlsBlock) {
    HttpCmCb *a = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    HttpCmCb *b = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    int tlsCtx = 0;
    // The TLS block is found by the address of the context, so two links given the same tlsCtx
    // share one entry. Plain ints are enough, as the test needs nothing but distinct addresses.
    ASSERT_EQ(HttpCmSetCmCbToTlsCtx(x, a, &tlsCtx), 0u);
    ASSERT_EQ(HttpCmSetCmCbToTlsCtx(x, b, &tlsCtx), 0u);
    EXPECT_EQ(a->ulCmTlsCtxCbId, b->ulCmTlsCtxCbId);
    EXPECT_EQ(x->stTlsCtxCbList.ulCount, 1u);
    HttpCmSetCmCbToTlsCtxEndServer(x, a);
    EXPECT_EQ(x->stTlsCtxCbList.ulCount, 1u);
    HttpCmSetCmCbToTlsCtxEndServer(x, b);
    EXPECT_EQ(x->stTlsCtxCbList.ulCount, 0u);
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmTlsCtxCbList), 0u);
    int c2 = 0, c3 = 0;
    // Both links are unbound by now, and two different contexts take two blocks. That exhausts the
    // pool, so a third context gives 239.
    ASSERT_EQ(HttpCmSetCmCbToTlsCtx(x, a, &c2), 0u);
    ASSERT_EQ(HttpCmSetCmCbToTlsCtx(x, b, &c3), 0u);
    HttpCmCb *c = MakeLink(HTTP_CM_LINK_TYPE_DYN_PERST, HTTP_CM_LINK_STATE_BUSY, t);
    int c4 = 0;
    EXPECT_HTTP_ERR(HttpCmSetCmCbToTlsCtx(x, c, &c4), 239, 38);
}

TEST_P(CmBlocks, CongestionIsReportedOnceAndItsEnd) {
    HttpApiCmDeInit();
    s.cfg[0].ulMaxMsgCbNum = 10;
    // Percentages of ulMaxMsgCbNum: 10 * 80 / 100 = 8 messages start congestion and 10 * 60 / 100
    // = 6 end it. The gap keeps the report from flipping with single messages around one mark.
    s.cfg[0].ucCongThresh = 80;
    s.cfg[0].ucCongDispel = 60;
    ASSERT_EQ(FakeCm::Get().Register(), 0u);  // de-init cleared it
    ASSERT_EQ(s.Init(), 0u);
    // The pointer held until now belonged to the contexts that were just torn down.
    x = Ctx(0);
    std::vector<HttpCmMsgCb *> m(10);
    for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 1, i, i, nullptr, 101, &m[i]), 0u);
    auto events = [] {
        std::vector<uint32_t> e;
        for (const CmCall &c : FakeCm::Get().Of(CmEntry::HiEventInd)) e.push_back(c.event);
        return e;
    };
    EXPECT_EQ(events(), std::vector<uint32_t>({9}));  // at the 8th
    // Four frees go from 10 to 6 in use. Passing 9, 8 and 7 reports nothing, because the lower
    // mark has not been reached.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(HttpCmMsgFreeMsgCb(x, m[i], nullptr), 0u);
    EXPECT_EQ(events(), std::vector<uint32_t>({9, 10}));  // at 6 in use
}

CM_BOTH_MODES(CmBlocks);

}  // namespace
}  // namespace zortest
