// Client transactions against the fake core's down-call sink: requests through HttpApiUsrReq,
// blocks and events through the lower interface, as the host's router would hand them in.
#ifndef ZORTEST_CLIENT_FIXTURE_H
#define ZORTEST_CLIENT_FIXTURE_H

#include <string>
#include <vector>

#include "core_fixture.h"

namespace zortest::core {

// Lets a test play both neighbours of the core: the application that sends requests and body
// blocks, and the connection manager that hands up received blocks and events. Msg builds a
// request that the fixture owns, Req or Get starts a transaction and yields its id, and Recv,
// Event and Data then act on that id. What the core does in answer is read from the fake core
// through F() and from the fake host's timers. User ids 5 and 6 and link ids 7 and 9 are fixed
// across these helpers, so a test that wants a mismatch calls the API itself.
class ClientTest : public CoreTest {
public:
    std::vector<HttpMsg *> m_msgs;
    // Received blocks and end points keep a pointer to this address, so it is a member and not a
    // local of a helper.
    HttpIpAddr m_rem{HTTP_IP_ADDR_IPV4, {192, 0, 2, 1}, 0};

    void SetUp() override {
        CoreTest::SetUp();
        FakeHost::Get().RegisterTraceCallback();
    }
    void TearDown() override {
        // Ends the transactions still open before the messages and the core beneath them go.
        HttpApiCoreSmooth();
        // The release gets the address of the loop's copy, so the entries in m_msgs keep their old
        // values. A test that releases them early has to clear the vector too.
        for (HttpMsg *m : m_msgs) HttpApiDsmReleaseMsgRef(&m);
        CoreTest::TearDown();
    }
    HttpMsg *Msg(const std::string &head, const std::string &body = std::string(), bool request = true) {
        HttpMsg *m = Parse(head, request);
        if (!body.empty())
            EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(body.size()),
                                               reinterpret_cast<const uint8_t *>(body.data()), &m->hdlBody),
                      0u);
        m_msgs.push_back(m);
        return m;
    }
    // HttpApiUsrReq with application ids (5, 6); *pulId the transaction id.
    uint32_t Req(HttpMsg *m, uint32_t finished, uint32_t *pulId) {
        // Starts non-null to prove that the call clears it when there is no cached response.
        HttpMsg *cached = reinterpret_cast<HttpMsg *>(1);
        const uint32_t ulRet = HttpApiUsrReq(5, 6, 0, finished, m, nullptr, pulId, &cached);
        EXPECT_EQ(cached, nullptr);
        return ulRet;
    }
    uint32_t Get(uint32_t *pulId) { return Req(Msg("GET http://h.example/x HTTP/1.1\r\n\r\n"), 1, pulId); }
    // A received block for transaction id, as the connection manager hands it up.
    uint32_t Recv(uint32_t id, uint32_t type, const std::string &bytes, uint32_t last, uint32_t ts = HTTP_INVALID_ID) {
        HttpCoreCmMsg blk{};
        blk.enMsgType = type;
        blk.bIsLastBlk = last;
        blk.stTptLinkInfo = HttpCoreTptLinkInfo{1, 0, 0, nullptr, 80, 1, &m_rem};
        EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(bytes.size()),
                                           reinterpret_cast<const uint8_t *>(bytes.data()), &blk.pstMsg),
                  0u);
        uint32_t ulId = id;
        // The default stamp is read from the control block now, so the block counts as current.
        // Tests of a stale stamp or an unused id pass ts themselves.
        if (ts == HTTP_INVALID_ID) ts = Cb(id)->ulTimeStamp;
        const uint32_t ulRet = HttpApiCoreLiRecvMsgInd(7, 9, 0, ts, &blk, &ulId, nullptr);
        // Drops the helper's own reference; the core must hold its own if it keeps the bytes.
        HttpApiSmReleaseRefString(&blk.pstMsg);
        return ulRet;
    }
    uint32_t Event(uint32_t id, uint32_t cmEvent) {
        return HttpApiCoreLiEventInd(7, 9, 0, id, Cb(id)->ulTimeStamp, cmEvent, nullptr);
    }
    uint32_t Data(uint32_t id, const std::string &bytes, uint32_t last) {
        // With empty bytes the body handle stays null, which is how a closing block without data
        // is expressed.
        HttpCoreBodyData body{nullptr, nullptr};
        if (!bytes.empty())
            EXPECT_EQ(HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(bytes.size()),
                                               reinterpret_cast<const uint8_t *>(bytes.data()), &body.hdlBody),
                      0u);
        const uint32_t ulRet = HttpApiUsrDataReq(5, 6, 0, id, last, &body, nullptr);
        HttpApiSmReleaseRefString(&body.hdlBody);
        return ulRet;
    }
    static FakeCore &F() { return FakeCore::Get(); }
    static const Timer *RunningTimer(uint32_t id) {
        return FakeHost::Get().RunningTimer(Ctx()->hHttpCoreTimerGrp, id);
    }
    static uint32_t TimerName(uint32_t id) {
        const Timer *t = RunningTimer(id);
        // Bits 16 to 23 of the timer parameter carry the timer name: 0x00030001 gives 3. The
        // result is 0 when no timer runs for the transaction.
        return t == nullptr ? 0 : (t->param >> 16) & 0xFF;
    }
};

}  // namespace zortest::core

#endif
