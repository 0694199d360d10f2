// The header container: put, get, remove, create in place and item appends with the presence
// set; extension headers and their limit; the value API's refusals.
#include <vector>

#include "dsm_copy.h"
#include "dsm/dsm_fixture.h"

namespace zortest::dsm {
namespace {

// The host-backed memory control, held in the global state and not owned by the caller. Blocks
// from it are given back one at a time, so tests that use it must release what they make, unlike
// values placed in a message's page memory.
HttpMemCp *SysMem() { return &g_httpSmpSspInfo.stSysMemCp; }

// Gives each test one empty message in its own page memory, with short ways to reach the header
// container and to make values in that memory.
class HdrTest : public DsmTest {
protected:
    // gtest runs TearDown before it destroys the fixture's members, so this reference is released
    // after the model's last de-init.
    MsgRef m_msg;
    void SetUp() override {
        // The model must be initialised first, because a zero state makes no messages.
        DsmTest::SetUp();
        ASSERT_EQ(HttpApiDsmCreateMsg(m_msg.out()), 0u);
    }
    HttpMsg *Msg() const { return m_msg.get(); }
    const HttpHdrLst &Lst() const { return m_msg->stHeader; }
    // The value comes from the message's own memory, so it lives as long as the message and tests
    // do not free it, even after it has been replaced or removed.
    void *NewValue(uint32_t enHdrType) {
        void *pv = nullptr;
        EXPECT_EQ(HttpApiDsmCreateHdr(enHdrType, Msg()->pstMemCp, &pv), 0u);
        return pv;
    }
    // Returns the types in array order, which is the order of insertion. Entries are dereferenced
    // unchecked, so it must not be called once a test has put a null into the array.
    std::vector<uint32_t> WrapperTypes() const {
        std::vector<uint32_t> types;
        for (uint32_t i = 0; i < Lst().ulNoOfOtherSupportHdr; ++i)
            types.push_back(Lst().ppstOtherSupportHdr[i]->enHdrType);
        return types;
    }
};

// A message record whose container allocates from the host one block at a time, so that any
// single allocation can be failed; its blocks are given back by FreeContainer().
class SysMsg {
public:
    // Setting the memory control is enough to make the record usable: the rest is zero, which
    // means no headers, no wrapper array and an empty presence set.
    SysMsg() { m_msg.pstMemCp = SysMem(); }
    // Gives back only the wrappers and their array. The header values are left alone, because the
    // tests put addresses of local variables there.
    ~SysMsg() {
        HttpHdrLst &l = m_msg.stHeader;
        // The wrappers go first, since their addresses are read from the array that is released
        // after them.
        for (uint32_t i = 0; i < l.ulNoOfOtherSupportHdr; ++i)
            zor::dsm::Release(SysMem(), l.ppstOtherSupportHdr[i]);
        zor::dsm::Release(SysMem(), l.ppstOtherSupportHdr);
    }
    HttpMsg *get() { return &m_msg; }

private:
    HttpMsg m_msg{};
};

TEST_F(HdrTest, SlotHeaderIsReplacedInItsSlot) {
    void *pvFirst = NewValue(HTTP_HDR_TYPE_HOST);
    void *pvSecond = NewValue(HTTP_HDR_TYPE_HOST);
    ASSERT_EQ(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_HOST, Msg(), pvFirst), 0u);
    ASSERT_EQ(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_HOST, Msg(), pvSecond), 0u);
    // A second put of the same type overwrites the slot pointer. The bit stays set, and the zero
    // wrapper count below shows that neither value went to the wrapper array.
    EXPECT_EQ(static_cast<void *>(Lst().pstHost), pvSecond);
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_HOST, Msg()), pvSecond);
    EXPECT_TRUE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_HOST));
    EXPECT_EQ(Lst().ulNoOfOtherSupportHdr, 0u);
}

TEST_F(HdrTest, EverySlotTypeLandsInItsOwnSlot) {
    const HttpHdrLst &l = Lst();
    const struct {
        uint32_t enHdrType;
        // Holds the address of the slot rather than its content, so the loop reads what the slot
        // contains after the put.
        const void *const *ppvSlot;
    } aSlots[] = {
        {HTTP_HDR_TYPE_HOST, reinterpret_cast<const void *const *>(&l.pstHost)},
        {HTTP_HDR_TYPE_CONNECTION, reinterpret_cast<const void *const *>(&l.pstConnection)},
        {HTTP_HDR_TYPE_USER_AGENT, reinterpret_cast<const void *const *>(&l.pstUserAgent)},
        {HTTP_HDR_TYPE_WARNING, reinterpret_cast<const void *const *>(&l.pstWarning)},
        {HTTP_HDR_TYPE_CONTENT_LENGTH, reinterpret_cast<const void *const *>(&l.pstContentLength)},
        {HTTP_HDR_TYPE_CONTENT_ENCODING,
         reinterpret_cast<const void *const *>(&l.pstContentEncoding)},
    };
    // The put stores the pointer it is given without copying the value, so plain ints with
    // distinct addresses can stand in for header records.
    int iMarker[6];
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(HttpDsmSetHdrToMsg(aSlots[i].enHdrType, Msg(), &iMarker[i]), 0u);
        EXPECT_EQ(*aSlots[i].ppvSlot, &iMarker[i]) << aSlots[i].enHdrType;
        EXPECT_EQ(HttpDsmGetHdrFromMsg(aSlots[i].enHdrType, Msg()), &iMarker[i]);
    }
    EXPECT_EQ(Lst().ulNoOfOtherSupportHdr, 0u);
    // Each type t adds bit t - 1. Content-Encoding, for example, is type 6 and gives 1u << 5.
    // Comparing the whole word also shows that no other type was marked.
    EXPECT_EQ(Lst().stHdrBit.aulHdrBit[0], (1u << 15) | (1u << 4) | (1u << 27) | (1u << 29) |
                                              (1u << 6) | (1u << 5));
    // Removing a slot header clears its slot and bit and leaves the wrapper array alone.
    ASSERT_EQ(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_DATE, Msg(), &iMarker[0]), 0u);
    HttpHdrWrapper **ppArr = Lst().ppstOtherSupportHdr;
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_CONNECTION, Msg());
    EXPECT_EQ(Lst().pstConnection, nullptr);
    EXPECT_FALSE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_CONNECTION));
    EXPECT_EQ(Lst().ppstOtherSupportHdr, ppArr);
    EXPECT_EQ(Lst().ulNoOfOtherSupportHdr, 1u);
}

TEST_F(HdrTest, CopyToMessageReplacesAPresentHeaderWithoutMerging) {
    // The skip returns from the whole test, so both copy operations are looked for before anything
    // is put into the message.
    for (uint32_t t : {HTTP_HDR_TYPE_DATE, HTTP_HDR_TYPE_TRAILER}) SKIP_UNLESS_COPYABLE(t);
    HttpDate stFirst{2020, 1, 2, 3, 4, 5, 1}, stSecond{2021, 6, 7, 8, 9, 10, 2};
    ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_DATE, Msg(), &stFirst), 0u);
    ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_DATE, Msg(), &stSecond), 0u);
    // The second copy finds Date present and takes over its wrapper, so there is still one entry,
    // now holding the 2021 value.
    EXPECT_EQ(Lst().ulNoOfOtherSupportHdr, 1u);
    auto *pstDate = static_cast<HttpDate *>(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, Msg()));
    ASSERT_NE(pstDate, nullptr);
    // The message holds a record of its own and does not keep the caller's pointer.
    EXPECT_NE(pstDate, &stSecond);
    EXPECT_EQ(pstDate->usYear, 2021u);

    HttpSmString stA = Text("A"), stB = Text("B");
    // The second list has two names and begins with B. Merging it into the first list would give
    // three names, so a count of 2 with B in front proves replacement.
    HttpSmString *apOne[] = {&stA}, *apTwo[] = {&stB, &stA};
    HttpFieldNameList stOne{1, apOne}, stTwo{2, apTwo};
    ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_TRAILER, Msg(), &stOne), 0u);
    ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_TRAILER, Msg(), &stTwo), 0u);
    EXPECT_EQ(WrapperTypes(), (std::vector<uint32_t>{HTTP_HDR_TYPE_DATE, HTTP_HDR_TYPE_TRAILER}));
    auto *pstList = static_cast<HttpFieldNameList *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRAILER, Msg()));
    ASSERT_EQ(pstList->ulNoOfFieldName, 2u);
    EXPECT_EQ(Str(pstList->ppstFieldName[0]), "B");
}

TEST_F(HdrTest, RemovingAWrapperHeaderKeepsTheOthersInOrder) {
    for (uint32_t t : {HTTP_HDR_TYPE_DATE, HTTP_HDR_TYPE_EXPIRES, HTTP_HDR_TYPE_LAST_MODIFIED})
        ASSERT_NE(HttpApiDsmCreateHdrInMsg(t, Msg()), nullptr) << t;
    // Remembers the value behind the entry to be removed, so that its pointer can be compared once
    // the entries have moved up.
    void *pvLast = HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, Msg());
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, Msg());
    // With Date, Expires and Last-Modified in the array, taking out the middle one closes the gap
    // and leaves no null entry between the other two.
    EXPECT_EQ(WrapperTypes(),
              (std::vector<uint32_t>{HTTP_HDR_TYPE_DATE, HTTP_HDR_TYPE_LAST_MODIFIED}));
    EXPECT_FALSE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_EXPIRES));
    EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, Msg()), nullptr);
    EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, Msg()), pvLast);

    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, Msg());  // absent: nothing happens
    EXPECT_EQ(Lst().ulNoOfOtherSupportHdr, 2u);
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_DATE, Msg());
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_LAST_MODIFIED, Msg());
    EXPECT_EQ(Lst().ulNoOfOtherSupportHdr, 0u);
    // Removing the last wrapper also resets the array pointer, so an empty container looks the
    // same as one that was never used.
    EXPECT_EQ(Lst().ppstOtherSupportHdr, nullptr);
    EXPECT_EQ(Lst().stHdrBit.aulHdrBit[0] | Lst().stHdrBit.aulHdrBit[1], 0u);

    // A removed type can be put again.
    ASSERT_NE(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_DATE, Msg()), nullptr);
    EXPECT_EQ(WrapperTypes(), (std::vector<uint32_t>{HTTP_HDR_TYPE_DATE}));
}

TEST_F(HdrTest, RemoveRefusalsAreMaintenanceNotices) {
    // Removal returns nothing, so a refusal can be seen only in the debug print, and that stays
    // silent while the maintenance switch is off.
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_EXTENSION, Msg());
    HttpApiDsmRmvHdrFromMsg(HTTP_HDR_TYPE_DATE, nullptr);
    EXPECT_TRUE(FakeHost::Get().dbg.empty());
    // The switch is global state. It is on for one call only and goes back to 0 before the checks,
    // so that nothing later prints because of it.
    g_httpSmpSspInfo.ulDebugSwitch.store(HTTP_SWITCH_MAINT_PRINT);
    HttpApiDsmRmvHdrFromMsg(42, Msg());
    g_httpSmpSspInfo.ulDebugSwitch.store(0);
    EXPECT_TRUE(FakeHost::Get().DbgContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmRmvHdrFromMsg ExtInfo: enHdrType = 42, "
        "pstHttpMsg = "));
    EXPECT_TRUE(FakeHost::Get().logs.empty());
}

TEST_F(HdrTest, CreateInPlace) {
    void *pvDate = HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_DATE, Msg());
    ASSERT_NE(pvDate, nullptr);
    // Marks the value, so the checks below can tell that the refused second create neither
    // replaced nor cleared it.
    static_cast<HttpDate *>(pvDate)->usYear = 1999;
    EXPECT_TRUE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_DATE));
    EXPECT_EQ(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_DATE, Msg()), nullptr);
    EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, Msg()), pvDate);
    EXPECT_EQ(static_cast<HttpDate *>(pvDate)->usYear, 1999u);
    EXPECT_TRUE(FakeHost::Get().logs.empty()) << "a present type is refused silently";

    // Extension headers are kept in an array of their own and not as a single value, so
    // HttpApiDsmCreateHdr refuses the type and the in-message create logs that failure and returns
    // null.
    EXPECT_EQ(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_EXTENSION, Msg()), nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpApiDsmCreateHdr return fail FUNC: HttpApiDsmCreateHdrInMsg ExtInfo: enHdrType "
        "= 1, pstHttpMsg = "));
    for (uint32_t t : {0u, 42u}) EXPECT_EQ(HttpApiDsmCreateHdrInMsg(t, Msg()), nullptr);
    EXPECT_EQ(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_DATE, nullptr), nullptr);
}

TEST_F(HdrTest, GetRefusesTypesOutsideTheValueRange) {
    // Type 1 has no single value to return, since a message can hold many extension headers. The
    // public get refuses it with a log entry, just as it returns null for type 42 or a null
    // message.
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXTENSION, Msg()), nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmGetHdrFromMsg ExtInfo: enHdrType = 1, "
        "pstHttpMsg = "));
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(42, Msg()), nullptr);
    EXPECT_EQ(HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, nullptr), nullptr);
    // The internal get reads any type without checks; types beyond the set are absent.
    EXPECT_EQ(HttpDsmGetHdrFromMsg(0, Msg()), nullptr);
    // The presence set covers types 1 to 64, so 200 reads as an unset bit and the result is null.
    EXPECT_EQ(HttpDsmGetHdrFromMsg(200, Msg()), nullptr);
}

TEST_F(HdrTest, PresentBitWithoutAValue) {
    int iValue = 0;
    HttpHdrLst &stLst = m_msg->stHeader;
    // Sets the bit by hand with no value behind it. A put now takes the type for present and looks
    // for a wrapper to replace instead of adding one.
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_DATE, &stLst.stHdrBit, 1);
    // There is no wrapper array to search yet, which is reported as an invalid parameter.
    ExpectErr(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_DATE, Msg(), &iValue), HTTP_KIND_INVALID_PARAM, 128);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid Param FUNC: HttpDsmSetHdrToMsg ExtInfo: "
        "pstHttpMsg->stHeader.ppstOtherSupportHdr = "));
    ASSERT_NE(HttpApiDsmCreateHdrInMsg(HTTP_HDR_TYPE_EXPIRES, Msg()), nullptr);
    // Expires has brought the array into being, but it holds no Date entry. The search now runs to
    // its end and the kind changes to failed.
    ExpectErr(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_DATE, Msg(), &iValue), HTTP_KIND_FAILED, 128);
    EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, Msg()), nullptr);
    // Empty wrapper entries are skipped.
    stLst.ppstOtherSupportHdr[0] = nullptr;
    // The Expires bit is still set, but its only entry is null, so the get finds no match and
    // returns null without reading through the entry.
    EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_EXPIRES, Msg()), nullptr);
    ExpectErr(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_DATE, Msg(), &iValue), HTTP_KIND_FAILED, 128);
}

TEST_F(HdrTest, FailedWrapperAllocationLeavesTheHeaderOut) {
    // Page memory could serve several requests from one page. Here the array and the wrapper are
    // separate host allocations, so each can be made to fail by its number.
    SysMsg msg;
    int iA = 0, iB = 0;
    ASSERT_EQ(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_DATE, msg.get(), &iA), 0u);
    // The longer array is made, the wrapper fails: the array stays, the count does not move.
    FakeHost::Get().FailAllocAt(2);
    ExpectErr(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_AGE, msg.get(), &iB), HTTP_KIND_MALLOC_FAILED, 128);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] malloc fail FUNC: HttpDsmAddSupportedHdrWrapperToMsg ExtInfo: pstHttpMsg = "));
    const HttpHdrLst &l = msg.get()->stHeader;
    // The count and the bit move only after both allocations have succeeded, so Age stays absent
    // and Date can still be read.
    EXPECT_EQ(l.ulNoOfOtherSupportHdr, 1u);
    EXPECT_FALSE(HasBit(l.stHdrBit, HTTP_HDR_TYPE_AGE));
    EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_DATE, msg.get()), &iA);
    // This time the longer array itself fails, so the old one must stay in use with its single
    // entry.
    FakeHost::Get().FailAllocAt(1);
    ExpectErr(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_AGE, msg.get(), &iB), HTTP_KIND_MALLOC_FAILED, 128);
    EXPECT_EQ(l.ulNoOfOtherSupportHdr, 1u);
    // The same put succeeds once allocations work again, which shows that the two failures left
    // the container fit for use.
    ASSERT_EQ(HttpDsmSetHdrToMsg(HTTP_HDR_TYPE_AGE, msg.get(), &iB), 0u);
    EXPECT_EQ(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_AGE, msg.get()), &iB);
}

TEST_F(HdrTest, AppendGrowsAListHeaderAndCreatesItWhenAbsent) {
    int iFirst = 1, iSecond = 2, iZeroth = 0;
    // The type is absent, so the append first creates an empty Connection header in the message
    // and then adds the item to it.
    ASSERT_EQ(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_CONNECTION, Msg(), &iFirst), 0u);
    ASSERT_NE(Lst().pstConnection, nullptr);
    EXPECT_TRUE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_CONNECTION));
    ASSERT_EQ(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_CONNECTION, Msg(), &iSecond), 0u);
    ASSERT_EQ(Lst().pstConnection->ulNoOfConnection, 2u);
    // The list stores item pointers as they are given, so the array can be read as void pointers
    // and compared with the addresses of the ints.
    void **ppItems = reinterpret_cast<void **>(Lst().pstConnection->ppstConnectionList);
    EXPECT_EQ(ppItems[0], &iFirst);
    EXPECT_EQ(ppItems[1], &iSecond);
    // Any flag but 1 puts the item first.
    ASSERT_EQ(HttpDsmAppendPrependHdrItemToMsg(HTTP_HDR_TYPE_CONNECTION, Msg(), &iZeroth, 0), 0u);
    // Growing a list allocates a new array, so the pointer must be read again after each append.
    // The order is now iZeroth, iFirst, iSecond.
    ppItems = reinterpret_cast<void **>(Lst().pstConnection->ppstConnectionList);
    ASSERT_EQ(Lst().pstConnection->ulNoOfConnection, 3u);
    EXPECT_EQ(ppItems[0], &iZeroth);
    EXPECT_EQ(ppItems[2], &iSecond);

    // A wrapper-held list header.
    ASSERT_EQ(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_TRAILER, Msg(), &iFirst), 0u);
    EXPECT_EQ(WrapperTypes(), (std::vector<uint32_t>{HTTP_HDR_TYPE_TRAILER}));
    // The result has the same shape as for a slot header, but the list is reached through its
    // wrapper and not through a member of the container.
    auto *pstList = static_cast<HttpFieldNameList *>(HttpDsmGetHdrFromMsg(HTTP_HDR_TYPE_TRAILER, Msg()));
    ASSERT_NE(pstList, nullptr);
    EXPECT_EQ(pstList->ulNoOfFieldName, 1u);
}

TEST_F(HdrTest, AppendRefusals) {
    int iItem = 0;
    struct Case {
        uint32_t enHdrType;
        bool bNullMsg;
        // Date and Host hold a single value and have no item list to grow. Extension and 42 are
        // refused as types, and the two Warning rows test a null message and a null item with a
        // type that does take items.
        bool bNullItem;
    } const aCases[] = {{HTTP_HDR_TYPE_DATE, false, false}, {HTTP_HDR_TYPE_HOST, false, false},
                        {HTTP_HDR_TYPE_EXTENSION, false, false}, {42, false, false},
                        {HTTP_HDR_TYPE_WARNING, true, false}, {HTTP_HDR_TYPE_WARNING, false, true}};
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.enHdrType);
        ExpectErr(HttpDsmAppendHdrItemToMsg(c.enHdrType, c.bNullMsg ? nullptr : Msg(),
                                            c.bNullItem ? nullptr : &iItem),
                  HTTP_KIND_INVALID_PARAM, 131);
    }
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpDsmAppendPrependHdrItemToMsg ExtInfo: enHdrType = 12, "
        "pstHttpMsg = "));
    // The wrapper function logs the failure again under its own name, so one refusal leaves an
    // entry for each level of the call.
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpDsmAppendPrependHdrItemToMsg return fail FUNC: HttpDsmAppendHdrItemToMsg"));
    // The set is still empty, so the item is checked before an absent header is created; otherwise
    // the null-item row would have left a Warning header behind.
    EXPECT_EQ(Lst().stHdrBit.aulHdrBit[0], 0u);

    // A present bit whose value is missing: the header cannot be created.
    HttpDsmSetHdrBitVal(HTTP_HDR_TYPE_TRANSFER_ENCODING, &m_msg->stHeader.stHdrBit, 1);
    ExpectErr(HttpDsmAppendHdrItemToMsg(HTTP_HDR_TYPE_TRANSFER_ENCODING, Msg(), &iItem),
              HTTP_KIND_INVALID_PARAM, 131);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpDsmCreateHdrInMsg return fail FUNC: HttpDsmAppendPrependHdrItemToMsg"));

    // An item count that cannot grow.
    void *apItems[1] = {&iItem};
    // Adding one to 0xFFFFFFFF would wrap the 32-bit count to 0, so this list is refused before
    // its array is touched. It has only one real item, which also means that nothing may be copied
    // by that count.
    HttpDsmListHdr stFull{0xFFFFFFFFu, apItems};
    ExpectErr(HttpDsmAppendPrependHdrItemToHdr(HTTP_HDR_TYPE_VARY, SysMem(), &iItem, 1, &stFull),
              HTTP_KIND_INVALID_PARAM, 131);
    EXPECT_EQ(stFull.ppvItems, apItems);
    // A failing array allocation leaves the list as it was.
    HttpDsmListHdr stList{1, apItems};
    FakeHost::Get().FailAllocAt(1);
    // A failed allocation is returned here with the invalid-parameter kind; only the log text
    // tells it apart from a bad argument.
    ExpectErr(HttpDsmAppendPrependHdrItemToHdr(HTTP_HDR_TYPE_VARY, SysMem(), &iItem, 1, &stList),
              HTTP_KIND_INVALID_PARAM, 131);
    EXPECT_EQ(stList.ulCount, 1u);
    EXPECT_EQ(stList.ppvItems, apItems);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] malloc fail FUNC: HttpDsmAppendPrependHdrItemToHdr ExtInfo: enHdrType = "));
    // A count without an array holds no items.
    HttpDsmListHdr stBroken{5, nullptr};
    ASSERT_EQ(HttpDsmAppendPrependHdrItemToHdr(HTTP_HDR_TYPE_VARY, SysMem(), &iItem, 1, &stBroken), 0u);
    // The old count of 5 is dropped because there is no array behind it, so the new item is the
    // first and the count becomes 1, not 6.
    EXPECT_EQ(stBroken.ulCount, 1u);
    EXPECT_EQ(stBroken.ppvItems[0], &iItem);
    // The new array came from host memory and this list belongs to no message, so the test has to
    // release it.
    zor::dsm::Release(SysMem(), stBroken.ppvItems);
}

TEST_F(HdrTest, ExtensionHeadersUpToTheLimit) {
    HttpExtHdr stExt{Text("X-N"), Text("1")};
    // The same header is added each time: extension headers are not matched by name, so repeats
    // count separately towards the limit.
    for (int i = 0; i < kHttpDsmMaxExtHdrs; ++i)
        ASSERT_EQ(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_EXTENSION, Msg(), &stExt), 0u) << i;
    EXPECT_EQ(Lst().iNoofExtHdrs, 2000);
    // Copying extension headers one by one raises iNoofExtHdrs and leaves the presence bit clear,
    // while HttpDsmCopyExtHdrListToMsg sets it. The count, not the bit, tells whether the message
    // has extension headers.
    EXPECT_FALSE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_EXTENSION));
    HttpExtHdr **ppArr = Lst().ppExtHdrs;
    // Copy number 2001 is refused as an overflow, with the count and the array pointer left as
    // they were.
    ExpectErr(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_EXTENSION, Msg(), &stExt), HTTP_KIND_OVERFLOW, 131);
    EXPECT_EQ(Lst().iNoofExtHdrs, 2000);
    EXPECT_EQ(Lst().ppExtHdrs, ppArr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] The header added exceeded the limit. FUNC:HttpDsmCloneExtHdrToMsg Limit:2000"));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] HttpDsmCloneExtHdrToMsg return fail FUNC: HttpApiDsmCopyHdrToMsg ExtInfo: "
        "enHdrType = 1"));
    EXPECT_EQ(Str(&ppArr[1999]->stHeadName), "X-N");
    // The name bytes were copied into the message, so the caller's text need not outlive the call.
    EXPECT_NE(ppArr[1999]->stHeadName.pucData, stExt.stHeadName.pucData);
}

TEST_F(HdrTest, ExtensionHeaderCopies) {
    HttpExtHdr stOut{};
    // An empty value is allowed and copies as length 0 with no bytes. An empty name is not, as the
    // loop below shows.
    HttpExtHdr stEmptyValue{Text("X-Empty"), HttpSmString{}};
    ASSERT_EQ(HttpDsmCopyExtensionHdr(&stEmptyValue, SysMem(), &stOut), 0u);
    EXPECT_EQ(stOut.stHeadValue.ulLength, 0u);
    EXPECT_EQ(stOut.stHeadValue.pucData, nullptr);
    HttpDsmClearExtensionHdr(SysMem(), &stOut);

    // The second name claims three bytes but has no data. It must be refused as well, or the copy
    // would read through a null pointer.
    for (HttpSmString stName : {HttpSmString{}, HttpSmString{3, nullptr}}) {
        HttpExtHdr stBad{stName, Text("v")};
        ExpectErr(HttpApiDsmCopyHdrToMsg(HTTP_HDR_TYPE_EXTENSION, Msg(), &stBad),
                  HTTP_KIND_INVALID_PARAM, 131);
    }
    EXPECT_EQ(Lst().iNoofExtHdrs, 0);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpDsmCopyExtensionHdr ExtInfo: pstInExtHeader = "));

    // A value with a length and no bytes: the log shows the name as "%s%c".
    HttpExtHdr stBadValue{Text("X-Name"), HttpSmString{2, nullptr}};
    EXPECT_NE(HttpDsmCopyExtensionHdr(&stBadValue, SysMem(), &stOut), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "pstInExtHeader->stHeadName.ulLength = 6, pstInExtHeader->stHeadName.pucData = X-Name "
        "pstInExtHeader->stHeadValue.ulLength = 2"));
    // The copy may have stopped after filling part of stOut, so the clear runs after a failure too
    // and gives back whatever was made.
    HttpDsmClearExtensionHdr(SysMem(), &stOut);

    HttpExtHdr stGood{Text("X-Good"), Text("yes")};
    // The sweep gets the copy as its action and the clear as its clean-up. In host memory a block
    // that the clear missed would stay allocated.
    AllocFailureSweep([&] { return HttpDsmCopyExtensionHdr(&stGood, SysMem(), &stOut); },
                      [&] { HttpDsmClearExtensionHdr(SysMem(), &stOut); });
}

TEST_F(HdrTest, ListCopiesRefuseEmptyAndBrokenSources) {
    HttpExtHdr stExt{Text("X-A"), Text("1")};
    // One array serves both cases: with a count of 1 it is valid, and with a count of 2 it ends in
    // a null entry.
    HttpExtHdr *apExt[] = {&stExt, nullptr};
    ExpectErr(HttpDsmCopyExtHdrListToMsg(0, apExt, Msg()), HTTP_KIND_INVALID_PARAM, 131);
    ExpectErr(HttpDsmCopyExtHdrListToMsg(2, apExt, Msg()), HTTP_KIND_INVALID_PARAM, 131);
    // The first entry was valid when the second failed, so a count of 0 shows that a list is taken
    // whole or not at all.
    EXPECT_EQ(Lst().iNoofExtHdrs, 0);
    EXPECT_FALSE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_EXTENSION));
    ASSERT_EQ(HttpDsmCopyExtHdrListToMsg(1, apExt, Msg()), 0u);
    EXPECT_EQ(Lst().iNoofExtHdrs, 1);
    EXPECT_TRUE(HasBit(Lst().stHdrBit, HTTP_HDR_TYPE_EXTENSION));

    HttpUndecodeHdr stUndec{HTTP_HDR_TYPE_VARY, Text("Vary"), 3, nullptr};
    HttpUndecodeHdr *apUndec[] = {&stUndec, nullptr};
    ExpectErr(HttpDsmCopyUndecodeHdrToMsg(0, apUndec, Msg()), HTTP_KIND_INVALID_PARAM, 131);
    ExpectErr(HttpDsmCopyUndecodeHdrToMsg(2, apUndec, Msg()), HTTP_KIND_INVALID_PARAM, 131);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid Param FUNC: HttpDsmCopyUndecodeHdrToMsg ExtInfo: ppUndecHdrs = "));
    EXPECT_TRUE(FakeHost::Get().LogContains("ppUndecHdrs[1] = "));
    EXPECT_EQ(Lst().iNoofUndecHdrs, 0);
    EXPECT_EQ(Lst().ppUndecHdrs, nullptr);
    // A value count without texts copies as no values.
    ASSERT_EQ(HttpDsmCopyUndecodeHdrToMsg(1, apUndec, Msg()), 0u);
    ASSERT_EQ(Lst().iNoofUndecHdrs, 1);
    // The source says three values but has no array for them. The copy stores 0, so a reader who
    // loops up to the count never touches the null array.
    EXPECT_EQ(Lst().ppUndecHdrs[0]->ulNoOfValue, 0u);
    EXPECT_EQ(Lst().ppUndecHdrs[0]->ppstValue, nullptr);
    EXPECT_EQ(Str(&Lst().ppUndecHdrs[0]->strHdrName), "Vary");
}

// ---- the header value API ----

TEST_F(HdrTest, ValueApiRefusals) {
    int iValue = 0;
    // Starts out non-null, because HttpApiDsmFreeHdr also refuses a pointer to null, a case that
    // is tested separately below.
    void *pvOut = &iValue;
    HttpMemCp *pstMem = Msg()->pstMemCp;
    for (uint32_t t : {0u, 1u, 42u}) {
        SCOPED_TRACE(t);
        ExpectErr(HttpApiDsmCreateHdr(t, pstMem, &pvOut), HTTP_KIND_INVALID_PARAM, 111);
        ExpectErr(HttpApiDsmCopyHdr(pstMem, t, &iValue, &iValue), HTTP_KIND_INVALID_PARAM, 111);
        ExpectErr(HttpApiDsmCloneHdr(pstMem, t, &iValue, &pvOut), HTTP_KIND_INVALID_PARAM, 111);
        ExpectErr(HttpApiDsmClearHdr(t, pstMem, &iValue), HTTP_KIND_INVALID_PARAM, 111);
        ExpectErr(HttpApiDsmFreeHdr(t, pstMem, &pvOut), HTTP_KIND_INVALID_PARAM, 111);
        // The file part of the code tells the layers apart: the value functions answer with 111,
        // and those that work on a message's container answer with 128.
        ExpectErr(HttpDsmSetHdrToMsg(t, Msg(), &iValue), HTTP_KIND_INVALID_PARAM, 128);
    }
    const uint32_t t = HTTP_HDR_TYPE_DATE;
    ExpectErr(HttpApiDsmCreateHdr(t, nullptr, &pvOut), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCreateHdr(t, pstMem, nullptr), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCopyHdr(nullptr, t, &iValue, &iValue), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCopyHdr(pstMem, t, nullptr, &iValue), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCopyHdr(pstMem, t, &iValue, nullptr), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCloneHdr(pstMem, t, nullptr, &pvOut), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmCloneHdr(pstMem, t, &iValue, nullptr), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmClearHdr(t, nullptr, &iValue), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmClearHdr(t, pstMem, nullptr), HTTP_KIND_INVALID_PARAM, 111);
    // Free takes the address of the caller's pointer, so there are two nulls to refuse: no address
    // at all, and an address that holds null.
    void *pvNull = nullptr;
    ExpectErr(HttpApiDsmFreeHdr(t, pstMem, nullptr), HTTP_KIND_INVALID_PARAM, 111);
    ExpectErr(HttpApiDsmFreeHdr(t, pstMem, &pvNull), HTTP_KIND_INVALID_PARAM, 111);
    // Only type 0 is tried here. Type 1 is valid for this call, which passes it on to the
    // extension header copy.
    ExpectErr(HttpApiDsmCopyHdrToMsg(0, Msg(), &iValue), HTTP_KIND_INVALID_PARAM, 128);
    ExpectErr(HttpApiDsmCopyHdrToMsg(t, nullptr, &iValue), HTTP_KIND_INVALID_PARAM, 128);
    ExpectErr(HttpApiDsmCopyHdrToMsg(t, Msg(), nullptr), HTTP_KIND_INVALID_PARAM, 128);
    ExpectErr(HttpDsmSetHdrToMsg(t, Msg(), nullptr), HTTP_KIND_INVALID_PARAM, 128);
    // A zeroed message has no memory control, so there is nowhere to allocate a value or a wrapper
    // from, and each call must refuse it before trying.
    HttpMsg stNoMem{};
    ExpectErr(HttpApiDsmCopyHdrToMsg(t, &stNoMem, &iValue), HTTP_KIND_INVALID_PARAM, 128);
    ExpectErr(HttpDsmSetHdrToMsg(t, &stNoMem, &iValue), HTTP_KIND_INVALID_PARAM, 128);
    EXPECT_EQ(HttpApiDsmCreateHdrInMsg(t, &stNoMem), nullptr);
    EXPECT_EQ(Lst().stHdrBit.aulHdrBit[0], 0u);
    // iValue served as both source and destination throughout, so finding it still 0 shows that no
    // refused call wrote to it.
    EXPECT_EQ(iValue, 0);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmFreeHdr ExtInfo: enHdrType = 12, pstMemCp = "));
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] Invalid parameter FUNC: HttpApiDsmCloneHdr ExtInfo: enHdrType = 0, pstMemCp = "));
}

TEST_F(HdrTest, CreateCloneAndFreeValuesInAHostMemory) {
    void *pvDate = nullptr;
    // Makes the record's own allocation fail, which must leave the caller's pointer null.
    FakeHost::Get().FailAllocAt(1);
    ExpectErr(HttpApiDsmCreateHdr(HTTP_HDR_TYPE_DATE, SysMem(), &pvDate), 705, 111);
    EXPECT_EQ(pvDate, nullptr);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] ppstHdr Malloc failed FUNC: HttpApiDsmCreateHdr ExtInfo: enHdrType = 12"));
    ASSERT_EQ(HttpApiDsmCreateHdr(HTTP_HDR_TYPE_DATE, SysMem(), &pvDate), 0u);
    // The block is exactly one record long, the size that the registry row gives for Date.
    EXPECT_EQ(FakeHost::Get().Live().at(pvDate).size, sizeof(HttpDate));
    // A type without a clear operation frees just the record.
    EXPECT_EQ(HttpApiDsmClearHdr(HTTP_HDR_TYPE_DATE, SysMem(), pvDate), 0u);
    EXPECT_EQ(HttpApiDsmFreeHdr(HTTP_HDR_TYPE_DATE, SysMem(), &pvDate), 0u);
    // Free also resets the caller's pointer, so a second free through it would be refused as a
    // null value.
    EXPECT_EQ(pvDate, nullptr);

    // The skip ends only the rest of the test; the Date checks above need no copy operation and
    // have already run.
    SKIP_UNLESS_COPYABLE(HTTP_HDR_TYPE_CONTENT_ENCODING);
    HttpSmString stGzip = Text("gzip"), stBr = Text("br");
    HttpSmString *apCodings[] = {&stGzip, &stBr};
    HttpContentEncodingHdr stSrc{2, apCodings};
    void *pvClone = nullptr;
    // The first allocation of a clone is the record itself. Its failure has a kind of its own,
    // separate from a copy operation that fails later.
    FakeHost::Get().FailAllocAt(1);
    ExpectErr(HttpApiDsmCloneHdr(SysMem(), HTTP_HDR_TYPE_CONTENT_ENCODING, &stSrc, &pvClone),
              HTTP_KIND_MALLOC_FAILED, 111);
    // A clone that fails half way gives back what it made to a memory that frees one by one.
    AllocFailureSweep(
        [&] { return HttpApiDsmCloneHdr(SysMem(), HTTP_HDR_TYPE_CONTENT_ENCODING, &stSrc, &pvClone); },
        [&] {
            // The pointer is set only when a clone succeeded, and then it must be freed here.
            // After a failed clone it has to be null already, because the clone has given back its
            // own blocks.
            if (pvClone != nullptr) {
                EXPECT_EQ(HttpApiDsmFreeHdr(HTTP_HDR_TYPE_CONTENT_ENCODING, SysMem(), &pvClone), 0u);
            }
            EXPECT_EQ(pvClone, nullptr);
        });
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] pfHttpCopyHdr return failed FUNC: HttpApiDsmCloneHdr ExtInfo: enHdrType = 6"));

    HttpContentEncodingHdr stDst{};
    PageMemUser mem;
    // Copy fills a record that the caller provides and takes only the inner parts from the memory
    // control. Here those parts go away with the page memory, so stDst needs no clear.
    ASSERT_EQ(HttpApiDsmCopyHdr(mem.get(), HTTP_HDR_TYPE_CONTENT_ENCODING, &stSrc, &stDst), 0u);
    ASSERT_EQ(stDst.ulNoOfEncoding, 2u);
    EXPECT_EQ(Str(stDst.ppstrContentEncodingType[1]), "br");
    // The argument checks let this source through, since no pointer is null. The copy operation
    // itself rejects a list of zero codings, and HttpApiDsmCopyHdr logs that and passes the
    // failure on.
    stSrc.ulNoOfEncoding = 0;  // refused by the value's own rules
    EXPECT_NE(HttpApiDsmCopyHdr(mem.get(), HTTP_HDR_TYPE_CONTENT_ENCODING, &stSrc, &stDst), 0u);
    EXPECT_TRUE(FakeHost::Get().LogContains(
        "[HTTP] pfHttpCopyHdr return failed FUNC: HttpApiDsmCopyHdr ExtInfo: enHdrType = 6"));
}

}  // namespace
}  // namespace zortest::dsm
