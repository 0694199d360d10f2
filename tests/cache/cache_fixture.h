// Fixture of the cache suites: the message model and a codec context for messages written as
// text, the cache module over the fake store with its mutexes tagged, and date helpers on the
// fake host's clock.
#ifndef ZORTEST_CACHE_FIXTURE_H
#define ZORTEST_CACHE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cache_internal.h"
#include "dsm_internal.h"
#include "ssp.h"
#include "support/fake_host.h"
#include "support/fake_store.h"
#include "support/http_err.h"
#include "zorhttp/codec.h"

namespace zortest::cache {

// Source-file numbers of the cache's translation units.
constexpr uint32_t kFileAge = 21;
constexpr uint32_t kFileDate = 22;
constexpr uint32_t kFileHdr = 23;
constexpr uint32_t kFileStore = 24;
constexpr uint32_t kFileKey = 25;
constexpr uint32_t kFileCtrl = 27;
constexpr uint32_t kFileQuery = 150;
constexpr uint32_t kFileUpdate = 151;

// ---- dates ----
inline int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: (153 * months + 2) / 5 gives the days before a month. For April, one
    // month on, that is 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 1 March of year 0. That date gives 4 *
    // 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
// The weekday is ignored and the fields are not checked, so the date must be a real one.
inline int64_t ToSec(const HttpDate &d) {
    return DaysFromCivil(d.usYear, d.ucMonth, d.ucDay) * 86400 + d.ucHour * 3600 + d.ucMinute * 60 + d.ucSecond;
}
// The inverse of ToSec, with the weekday worked out as well.
inline HttpDate FromSec(int64_t s) {
    // Rounds down for times before 1970: -1 gives day -1 and leaves 86399 seconds, which is
    // 23:59:59.
    const int64_t days = (s >= 0 ? s : s - 86399) / 86400;
    const int64_t in = s - days * 86400;
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 145999 and gives year 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March, turned back below. Day 306 gives 1532 / 153 = 10, which is
    // January, and 306 - 306 + 1 makes it the first.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    // Monday is 1 and Sunday 7. Adding 7 keeps the remainder from being negative: day 0 gives 3 +
    // 1 = 4, day -1 gives 3.
    const unsigned wd = static_cast<unsigned>(((days % 7) + 7 + 3) % 7) + 1;  // 1970-01-01 was a Thursday
    return HttpDate{static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
                    static_cast<uint8_t>(in / 3600), static_cast<uint8_t>(in / 60 % 60), static_cast<uint8_t>(in % 60),
                    static_cast<uint8_t>(wd)};
}
inline std::string Imf(const HttpDate &d) {
    static const char *kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Taken for the weekday alone, so a date whose weekday was left at 0 still prints the right
    // name. The month indexes a table and must be 1 to 12.
    const HttpDate w = FromSec(ToSec(d));
    return Fmt("%s, %02u %s %04u %02u:%02u:%02u GMT", kDays[w.ucWeekDay - 1], d.ucDay, kMonths[d.ucMonth - 1],
               d.usYear, d.ucHour, d.ucMinute, d.ucSecond);
}
inline HttpDate Now() { return FakeHost::Get().TimeOfDay(); }
// The date text of now + delta seconds.
inline std::string At(int64_t delta) { return Imf(FromSec(ToSec(Now()) + delta)); }

// Owns one message reference.
class Msg {
public:
    Msg() = default;
    // Takes over the caller's reference without adding one.
    explicit Msg(HttpMsg *m) : m_msg(m) {}
    ~Msg() { Reset(); }
    // The source is emptied so that one owner releases the reference. Declaring the moves also
    // removes the implicit copies, which would release it twice.
    Msg(Msg &&o) noexcept : m_msg(o.m_msg) { o.m_msg = nullptr; }
    Msg &operator=(Msg &&o) noexcept {
        if (this != &o) {
            // The held reference goes first, or it would be lost; the self-assignment test keeps
            // this from releasing the very message being moved.
            Reset();
            m_msg = o.m_msg;
            o.m_msg = nullptr;
        }
        return *this;
    }
    void Reset() {
        if (m_msg != nullptr) HttpApiDsmReleaseMsgRef(&m_msg);
    }
    HttpMsg *get() const { return m_msg; }
    // For calls that write a new message. It does not release a held one, so use it on an empty
    // Msg.
    HttpMsg **out() { return &m_msg; }
    HttpMsg *operator->() const { return m_msg; }
    explicit operator bool() const { return m_msg != nullptr; }

private:
    HttpMsg *m_msg = nullptr;
};

// A null string and an empty one both give "". The length is passed because the bytes need not end
// in a zero.
inline std::string Str(const HttpSmString *s) {
    return (s == nullptr || s->pucData == nullptr) ? std::string() : std::string(reinterpret_cast<const char *>(s->pucData), s->ulLength);
}
inline std::string Body(const HttpMsg *m) {
    const uint8_t *p = HttpApiDsmGetDataFromBody(m->hdlBody);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(p), HttpApiDsmGetLenFromBody(m->hdlBody));
}
inline bool Has(const HttpMsg *m, uint32_t type) { return HttpCacheHasHdr(m, type) != 0; }
// The cast is unchecked: T must be the record that belongs to the header type.
template <typename T>
const T *Hdr(const HttpMsg *m, uint32_t type) {
    return static_cast<const T *>(HttpDsmGetHdrFromMsg(type, m));
}
inline uint32_t Status(const HttpMsg *m) { return m->unStartLine.stStatusLine.ulHttpStatusCode; }
// Codes come in header order; a message without the header gives an empty list.
inline std::vector<uint32_t> WarnCodes(const HttpMsg *m) {
    std::vector<uint32_t> v;
    const auto *w = Hdr<HttpWarningHdr>(m, HTTP_HDR_TYPE_WARNING);
    for (uint32_t i = 0; w != nullptr && i < w->ulNoOfWarningValue; ++i) v.push_back(w->ppstWarningValue[i]->enWarnCode);
    return v;
}

// The context's cache settings handed to the update.
struct Settings {
    uint32_t bConvert304 = 1;
    uint32_t bRange = 0;
    uint32_t bLru = 0;
    uint32_t ulMax = 0;
};

class CacheTest : public ::testing::Test {
public:
    // Header types the core decodes with the cache on, and Set-Cookie, Authorization and Vary
    // left as text, as a host that does not ask for them gets them.
    static HttpHdrBit Decoded() {
        // Sets the lowest 41 bits, 32 in the first word and 9 in the second, then clears the three
        // types left as text.
        HttpHdrBit b{{0xFFFFFFFFu, 0x000001FFu}};
        for (uint32_t t : {HTTP_HDR_TYPE_SET_COOKIE, HTTP_HDR_TYPE_AUTHORIZATION, HTTP_HDR_TYPE_VARY})
            HttpDsmSetHdrBitVal(t, &b, 0);
        return b;
    }
    void SetUp() override { Init(0); }
    void TearDown() override {
        // Objects are cleared while the module is still up, then the module and the codec context
        // are closed. The live count comes last, so an object a test forgot fails that test.
        EXPECT_EQ(HttpApiCacheClearAllObject(), 0u);
        HttpCacheModDeInit();
        HttpApiCodecCtxDeInit(&m_ctx);
        EXPECT_EQ(FakeHost::Get().LiveCount(HTTP_MID_CACHE), 0u) << "cache objects left";
    }
    // A test may call this again to change the object lock: the codec context is kept, and the
    // running cache module is closed before it starts anew.
    void Init(uint32_t bObjLock) {
        if (m_ctx == nullptr) {
            const HttpHdrBit need = Decoded();
            ASSERT_EQ(HttpApiCodecCtxInit(512, 512, &need, &m_ctx), 0u);
        } else {
            HttpCacheModDeInit();
        }
        ASSERT_EQ(HttpCacheModInit(store().Store(), bObjLock), 0u);
        HttpCacheRegStoreAdapters();
        FakeHost &f = FakeHost::Get();
        // Tagged after each start, since a restart may bring new mutexes; one that was not created
        // is null and skipped.
        if (g_httpCacheInfo.hCacheMutex != nullptr) f.TagMutex(g_httpCacheInfo.hCacheMutex, LockClass::CacheMutex);
        if (g_httpCacheInfo.hObjMutex != nullptr) f.TagMutex(g_httpCacheInfo.hObjMutex, LockClass::CacheEntry);
    }
    static FakeStore &store() { return FakeStore::Get(); }

    // A message from its text: start line and headers (CRLF added per line), then the body.
    Msg Parse(uint32_t bRequest, std::initializer_list<std::string> lines, const std::string &body = "") {
        return ParseV(bRequest, std::vector<std::string>(lines), body);
    }
    Msg Req(std::initializer_list<std::string> lines) { return Parse(1, lines); }
    Msg Rsp(std::initializer_list<std::string> lines, const std::string &body = "") { return Parse(0, lines, body); }
    Msg Get(const std::string &path = "/a", std::initializer_list<std::string> extra = {}) {
        // The Host line supplies the "example.org" part of the text that Key() expects.
        std::vector<std::string> l = {"GET " + path + " HTTP/1.1", "Host: example.org"};
        l.insert(l.end(), extra.begin(), extra.end());
        return ParseV(1, l);
    }
    Msg ParseV(uint32_t bRequest, const std::vector<std::string> &lines, const std::string &body = "") {
        std::string text;
        for (const std::string &l : lines) text += l + "\r\n";
        text += "\r\n";
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // A ref string on the stack over local bytes, with no memory control: releasing its one
        // reference would call through null. The decoder must therefore keep neither a reference
        // nor a pointer into these bytes beyond this call.
        RefString ref{static_cast<uint32_t>(bytes.size()), bytes.data(), 1, nullptr};
        Msg m;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(HttpApiDsmCreateMsg(m.out()), 0u);
        HttpSmString rest{};
        HttpDecodeAuxData aux{};
        EXPECT_EQ(HttpApiDecodeMsg(m_ctx, &ref, bRequest, m.get(), &rest, &aux), 0u) << text;
        // The body is attached as a ref string of its own and is not part of the decoded text, so
        // a test can give one without a length header.
        if (!body.empty())
            EXPECT_EQ(HttpApiSmCreateRefString(m->pstMemCp, static_cast<uint32_t>(body.size()),
                                               reinterpret_cast<const uint8_t *>(body.data()), &m->hdlBody),
                      0u);
        return m;
    }

    // The query as the core calls it; the key it made is the request's URI text.
    struct QueryOut {
        uint32_t ret;
        uint32_t result;
        Msg rsp;
    };
    QueryOut Query(Msg &req, uint32_t bRange = 0, HttpDate *reqDate = nullptr) {
        // Both outputs start at 0, and the response stays empty unless the query supplies one.
        QueryOut q{0, 0, Msg()};
        q.ret = HttpCacheQueryReqMsgEx(req.get(), bRange, q.rsp.out(), &q.result, reqDate);
        return q;
    }
    static std::string KeyOf(const Msg &req) { return Str(req->pstHttpUri); }

    // The update as the core calls it after the query made the key.
    uint32_t Update(Msg &req, Msg &rsp, uint32_t *action, Settings s = Settings(), const HttpDate *reqDate = nullptr) {
        HttpSmString key{};
        HttpSmString *made = nullptr;
        // A key made by an earlier query is kept; otherwise one is made from the request's memory
        // and stored in the request, where KeyOf finds it.
        if (req->pstHttpUri == nullptr) {
            EXPECT_EQ(HttpCacheMakeKey(req.get(), req->pstMemCp, &made), 0u);
            req->pstHttpUri = made;
        }
        // Copies the length and pointer, not the bytes, so the request must keep its URI until the
        // update returns.
        key = *req->pstHttpUri;
        // Filled by position, so the order here must follow the fields of HttpCacheUpdateArgs.
        const HttpCacheUpdateArgs a{0, req.get(), &key, s.bConvert304, s.bRange, s.bLru, s.ulMax, rsp.get(), reqDate};
        return HttpCacheUpdateRspMsgEx(&a, action);
    }
    // Stores rsp for GET path as a first response would be stored.
    void StoreFirst(const std::string &path, std::initializer_list<std::string> rspLines, const std::string &body = "",
               Settings s = Settings()) {
        Msg req = Get(path);
        Msg rsp = Rsp(rspLines, body);
        uint32_t action = 0;
        // A failed ASSERT leaves this helper but not the calling test, which carries on with
        // nothing stored.
        ASSERT_EQ(Update(req, rsp, &action, s), 0u);
        ASSERT_EQ(action, HTTP_CACHE_ACT_STORED);
    }
    // The port is spelled out although the requests name none; path must begin with a slash.
    static std::string Key(const std::string &path) { return "http://example.org:80" + path; }

    // Null until the first Init, which is how Init tells a first start from a restart.
    HttpCodecContextData *m_ctx = nullptr;
};

}  // namespace zortest::cache

#endif
