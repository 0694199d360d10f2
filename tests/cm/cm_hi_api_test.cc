// Entries for the core: the acknowledgement delivering held blocks, the question who receives a
// link's next bytes, deactivation and activation.
#include <string>

#include "cm_fixture.h"

namespace zortest {
namespace {

// Links are made directly in the wanted state with MakeLink, and the entries under test then name
// them by id. t gives the end points the tests build those links with.
class CmHiApi : public CmRunning {
protected:
    // The limit is set in the constructor, which runs before SetUp. The first test holds exactly
    // three blocks, b1 to b3, so they just fit.
    CmHiApi() { s.cfg[0].ulCmMaxCachedMsgNum = 3; }
    TptLink t;
};

TEST_P(CmHiApi, AcknowledgementDeliversThreeHeldBlocksInArrivalOrder) {
    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t, true);
    ASSERT_NE(b, nullptr);
    HttpCmMsgCb *m = nullptr;
    // Both core ids start as HTTP_INVALID_ID, so nobody can receive this request's blocks yet. The
    // time stamp 4242 is what the acknowledgement has to match.
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, HTTP_INVALID_ID, HTTP_INVALID_ID, 4242, nullptr, 101, &m), 0u);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
    TUnlock(b->pCmCbMutex);
    HttpCoreCmMsg blk{};
    blk.enMsgType = 103;
    for (const char *p : {"b1", "b2", "b3"}) {
        blk.pstMsg = Str(p);
        ASSERT_EQ(HttpCmSaveCachedMsgInd(x, m, &blk), 0u);
        // The test's reference goes right after the save, so the held block must keep the bytes
        // alive by itself until it is delivered.
        HttpApiSmReleaseRefString(&blk.pstMsg);
    }
    // A time stamp of no request: nothing happens.
    EXPECT_EQ(HttpApiCmHiAckReq(1, 2, 0, b->ulHttpCmCbId, 4243, nullptr), 0u);
    EXPECT_EQ(FakeCm::Get().Count(CmEntry::HiMsgInd), 0u);
    // Time stamp 4243 returned 0 as well, so the unbound core id is what shows that the request
    // was not taken.
    EXPECT_EQ(m->ulHttpCoreCbId, HTTP_INVALID_ID);
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiAckReq(HTTP_INVALID_ID, 2, 0, b->ulHttpCmCbId, 4242, nullptr), HTTP_KIND_INVALID_PARAM);

    ASSERT_EQ(HttpApiCmHiAckReq(1, 2, 0, b->ulHttpCmCbId, 4242, nullptr), 0u);
    const auto ind = FakeCm::Get().Of(CmEntry::HiMsgInd);
    ASSERT_EQ(ind.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(ind[i].bytes.begin(), ind[i].bytes.end()), "b" + std::to_string(i + 1));
        EXPECT_EQ(ind[i].timeStamp, 4242u);
    }
    EXPECT_EQ(m->stCachedIndList.ulCount, 0u);
    // The list count alone would miss a record unlinked but not given back, so the context's pool
    // is checked too.
    EXPECT_EQ(HttpLstmGetNumOfUsedElements(x->hdlCmCachedMsgIndList), 0u);
    EXPECT_EQ(m->ulHttpCoreCtxId, 1u);
    EXPECT_EQ(m->ulHttpCoreCbId, 2u);
}

TEST_P(CmHiApi, AcknowledgementOfAStaleLinkIdIsRefused) {
    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t, true);
    ASSERT_NE(b, nullptr);
    // Adding 0x10000 leaves the low 16 bits of the id as they were, so the id differs from the
    // link's present one in its upper part.
    EXPECT_NE(HttpApiCmHiAckReq(1, 2, 0, b->ulHttpCmCbId + 0x10000u, 1, nullptr), 0u);
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiAckReq(1, 2, 9, b->ulHttpCmCbId, 1, nullptr), 201);
}

TEST_P(CmHiApi, MessageDetailNamesTheReceiverOfTheNextBytes) {
    // The results start at 9, so a written 0 or 1 can be told from a word left alone.
    uint32_t srv = 9, first = 9, id = 9;
    HttpCmCb *sb = MakeLink(2, HTTP_CM_LINK_STATE_CONNECTED, t, true);
    ASSERT_NE(sb, nullptr);
    ASSERT_EQ(HttpApiCmGetMsgDetail(0, sb->ulHttpCmCbId, 77, 88, &srv, &first, &id), 0u);
    // Nothing is on this server link's pipe, so the next bytes begin a request: both words are 1
    // and there is no message id to give.
    EXPECT_EQ(srv, 1u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(id, 0u);
    EXPECT_HTTP_ERR_KIND(HttpApiCmGetMsgDetail(0, sb->ulHttpCmCbId, 78, 88, &srv, &first, &id), 206);
    EXPECT_HTTP_ERR_KIND(HttpApiCmGetMsgDetail(0, sb->ulHttpCmCbId, 77, 88, nullptr, &first, &id), HTTP_KIND_NULL_PTR);
    // With the flag set, the same arguments that succeeded above are refused.
    sb->ulFlags |= HTTP_CM_CB_FLAG_ABNORMAL;
    EXPECT_HTTP_ERR_KIND(HttpApiCmGetMsgDetail(0, sb->ulHttpCmCbId, 77, 88, &srv, &first, &id), 205);

    TptLink t2(1001, 81);
    HttpCmCb *cb = MakeLink(2, HTTP_CM_LINK_STATE_CONNECTED, t2);
    ASSERT_NE(cb, nullptr);
    // A client link with no request on its pipe has nobody to receive a response.
    EXPECT_HTTP_ERR_KIND(HttpApiCmGetMsgDetail(0, cb->ulHttpCmCbId, 77, 88, &srv, &first, &id), 214);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, cb, 1, 1, 2, 3, nullptr, 101, &m), 0u);
    m->stAuxInfo.ulMsgId = 555;
    ASSERT_EQ(TLock(cb->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, cb, m, HTTP_CM_LIST_PIPE), 0u);
    TUnlock(cb->pCmCbMutex);
    ASSERT_EQ(HttpApiCmGetMsgDetail(0, cb->ulHttpCmCbId, 77, 88, &srv, &first, &id), 0u);
    EXPECT_EQ(srv, 0u);
    // The id comes from the request on the pipe, which was given 555 above.
    EXPECT_EQ(id, 555u);
}

TEST_P(CmHiApi, OnlyAConfiguredLinkIsDeactivatedAndActivatingAnActiveLinkDoesNothing) {
    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_CONNECTED, t);
    ASSERT_NE(b, nullptr);
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiDeaLink(0, b->ulHttpCmCbId), 202);
    EXPECT_EQ(HttpApiCmHiActLink(0, b->ulHttpCmCbId), 0u);
    EXPECT_EQ(b->enLinkState, static_cast<uint32_t>(HTTP_CM_LINK_STATE_CONNECTED));
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiDeaLink(5, b->ulHttpCmCbId), 201);
}

TEST_P(CmHiApi, ReleaseFreesAGroupWaiterSilentlyAndCancelsOnTheNamedLink) {
    HttpCmGrpCb *g = nullptr;
    const HttpEndPointAddr rem = HttpCmTptRemEp(&t.info);
    ASSERT_EQ(TLock(x->pCmCtxMutex), 0u);
    ASSERT_EQ(HttpCmAllocGrpCb(x, 1, &rem, &g), 0u);
    TUnlock(x->pCmCtxMutex);
    HttpCmMsgCb *w = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, nullptr, 1, 3, 30, 930, nullptr, 101, &w), 0u);
    // The waiter has no link; its group id and its place in the group's list are set by hand. The
    // release must find it by 3, 30 and 930.
    w->ulHttpGrpCbId = g->ulHttpGrpCbId;
    HttpListAddNode(&g->stWaitMsgCbList, &w->stNode);
    EXPECT_EQ(HttpApiCmHiRelComReq(3, 30, 0, HTTP_INVALID_ID, 930, nullptr), 0u);
    EXPECT_EQ(w->bIsUsed, 0u);
    EXPECT_EQ(g->stWaitMsgCbList.ulCount, 0u);
    EXPECT_TRUE(MsgEvents().empty());
    // Repeating the release finds no message, so the waiter is not freed twice.
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiRelComReq(3, 30, 0, HTTP_INVALID_ID, 930, nullptr), 214);

    HttpCmCb *b = MakeLink(2, HTTP_CM_LINK_STATE_BUSY, t);
    ASSERT_NE(b, nullptr);
    HttpCmMsgCb *m = nullptr;
    ASSERT_EQ(HttpCmMsgAllocMsgCb(x, b, 1, 3, 31, 931, nullptr, 101, &m), 0u);
    ASSERT_EQ(TLock(b->pCmCbMutex), 0u);
    ASSERT_EQ(HttpCmSetMsgCbToList(x, b, m, HTTP_CM_LIST_PIPE), 0u);
    TUnlock(b->pCmCbMutex);
    // The request exists, but the wrong link id stops the release and leaves it for the next call.
    EXPECT_HTTP_ERR_KIND(HttpApiCmHiRelComReq(3, 31, 0, b->ulHttpCmCbId + 0x10000u, 931, nullptr), 205);
    EXPECT_EQ(HttpApiCmHiRelComReq(3, 31, 0, b->ulHttpCmCbId, 931, nullptr), 0u);
    // Both outcomes are accepted: freed at once, or kept and marked as canceled.
    EXPECT_TRUE(m->bIsUsed == 0 || (m->ulFlags & HTTP_CM_MSG_FLAG_CANCELED) != 0);
}

CM_BOTH_MODES(CmHiApi);

}  // namespace
}  // namespace zortest
