// Two application threads send GETs to a server on a numeric loopback address and cancel every
// other one after a short random wait, racing the answers the loop thread delivers, for a given
// number of seconds. The core's down-calls from those threads reach the transport through the
// host's queue (pthread mutexes), so a ThreadSanitizer build sees every hand-off.
//   e2e_soak ADDR PORT SECONDS
// Prints the counts; exit 0 when answers came, cancels were taken, and no transaction was left
// without its end; 1 otherwise.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host.h"
#include "stack.h"
#include "zorhttp/codec.h"

namespace {

using namespace zorhost;

constexpr int kThreads = 2;
constexpr uint32_t kInvalid = 0xFFFFFFFFu;

// One application thread's current transaction; the callbacks end it under the mutex.
struct Slot {
    pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
    uint32_t cur = kInvalid;  // user id of the transaction waited for
    bool done = false;
    unsigned answered = 0, failed = 0, cancelled = 0, refused = 0, stuck = 0, late = 0;
};

Slot g_slot[kThreads];
// One codec context per thread, made and freed on the main thread: their set-up rewrites the
// message model's shared settings.
HttpCodecContextData *g_codec[kThreads];
std::string g_request;
unsigned g_seconds = 5;
pthread_mutex_t g_endMu = PTHREAD_MUTEX_INITIALIZER;
int g_running = kThreads;

Slot *SlotOf(uint32_t usrCb) {
    const uint32_t t = usrCb >> 24;
    return t < kThreads ? &g_slot[t] : nullptr;
}

// Ends the transaction usrCb if it is the one its thread waits for; counts it as answered or
// failed. Indications for a transaction already cancelled are counted as late.
void End(uint32_t usrCb, bool answered) {
    Slot *s = SlotOf(usrCb);
    if (s == nullptr) return;
    pthread_mutex_lock(&s->mu);
    if (s->cur == usrCb && !s->done) {
        s->done = true;
        ++(answered ? s->answered : s->failed);
        pthread_cond_signal(&s->cv);
    } else {
        ++s->late;
    }
    pthread_mutex_unlock(&s->mu);
}

uint32_t OnRsp(uint32_t, uint32_t, uint32_t usrCb, uint32_t finished, HttpMsg *m, HttpCoreAuxData *) {
    if (m == nullptr) return 1;
    const uint32_t st = m->unStartLine.stStatusLine.ulHttpStatusCode;
    if (st >= 100 && st < 200) return 0;
    if (finished != 0) End(usrCb, st == 200);
    return 0;
}

uint32_t OnData(uint32_t, uint32_t, uint32_t, uint32_t usrCb, uint32_t last, HttpCoreBodyData *, HttpCoreAuxData *) {
    if (last != 0) End(usrCb, true);
    return 0;
}

uint32_t OnRelease(uint32_t, uint32_t, uint32_t usrCb, uint32_t, HttpCoreAuxData *) {
    End(usrCb, false);
    return 0;
}

uint32_t OnReq(uint32_t, uint32_t, uint32_t, HttpMsg *, HttpCoreAuxData *, uint32_t *, uint32_t *) { return 1; }

HttpMsg *NewRequest(HttpCodecContextData *codec) {
    HttpMsg *m = nullptr;
    if (HttpApiDsmCreateMsg(&m) != 0) return nullptr;
    HttpRefStrHdl h = nullptr;
    if (HttpApiSmCreateRefString(nullptr, static_cast<uint32_t>(g_request.size()),
                                 reinterpret_cast<const uint8_t *>(g_request.data()), &h) != 0) {
        HttpApiDsmReleaseMsgRef(&m);
        return nullptr;
    }
    HttpSmString body{};
    HttpDecodeAuxData aux{};
    const uint32_t rc = HttpApiDecodeMsg(codec, h, 1, m, &body, &aux);
    HttpApiSmReleaseRefString(&h);
    if (rc != 0) HttpApiDsmReleaseMsgRef(&m);
    return m;
}

uint64_t MonoMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void *Worker(void *arg) {
    const uint32_t t = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    Slot &s = g_slot[t];
    unsigned seed = 2028u + t;
    HttpCodecContextData *codec = g_codec[t];
    const uint64_t end = MonoMs() + g_seconds * 1000u;
    for (uint32_t n = 0; codec != nullptr && MonoMs() < end; ++n) {
        const uint32_t usrCb = (t << 24) | (n & 0xFFFFFFu);
        HttpMsg *m = NewRequest(codec);
        if (m == nullptr) break;
        pthread_mutex_lock(&s.mu);
        s.cur = usrCb;
        s.done = false;
        pthread_mutex_unlock(&s.mu);
        uint32_t cb = kInvalid;
        HttpMsg *cached = nullptr;
        const uint32_t rc = HttpApiUsrReq(0, usrCb, 0, 1, m, nullptr, &cb, &cached);
        if (m != nullptr) HttpApiDsmReleaseMsgRef(&m);
        if (cached != nullptr) HttpApiDsmReleaseMsgRef(&cached);
        if (rc != 0) {
            pthread_mutex_lock(&s.mu);
            ++s.refused;
            s.cur = kInvalid;
            pthread_mutex_unlock(&s.mu);
            usleep(1000);
            continue;
        }
        if (n % 2 == 1) {
            usleep(rand_r(&seed) % 1500);
            // A cancel taken ends the transaction with no indication; one refused came after
            // the end (or will be followed by it), so the wait below decides.
            if (HttpApiUsrCancelReq(0, usrCb, 0, cb, nullptr) == 0) {
                pthread_mutex_lock(&s.mu);
                if (!s.done) {
                    s.done = true;
                    ++s.cancelled;
                }
                s.cur = kInvalid;
                pthread_mutex_unlock(&s.mu);
                continue;
            }
        }
        pthread_mutex_lock(&s.mu);
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 10;
        while (!s.done) {
            if (pthread_cond_timedwait(&s.cv, &s.mu, &until) != 0) break;
        }
        if (!s.done) ++s.stuck;
        s.cur = kInvalid;
        const bool stuck = !s.done;
        pthread_mutex_unlock(&s.mu);
        if (stuck) break;
    }
    pthread_mutex_lock(&g_endMu);
    const bool last = --g_running == 0;
    pthread_mutex_unlock(&g_endMu);
    if (last) Stop();
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: e2e_soak ADDR PORT SECONDS\n");
        return 64;
    }
    const std::string addr = argv[1];
    const std::string auth = addr.find(':') != std::string::npos ? "[" + addr + "]:" + argv[2]
                                                                  : addr + ":" + argv[2];
    g_request = "GET http://" + auth + "/soak HTTP/1.1\r\nHost: " + auth + "\r\n\r\n";
    g_seconds = static_cast<unsigned>(atoi(argv[3]));
    signal(SIGPIPE, SIG_IGN);
    if (Init() != 0) return 1;
    StackConfig cfg;
    cfg.pairs = 1;
    cfg.cache = false;
    cfg.dataBlockInd = false;
    cfg.maxLinks = 64;
    cfg.rspInd = OnRsp;
    cfg.reqInd = OnReq;
    cfg.relInd = OnRelease;
    cfg.dataInd = OnData;
    if (StackInit(cfg) != 0) return 1;
    HttpHdrBit all{{0xFFFFFFFFu, 0x1FFu}};
    for (HttpCodecContextData *&c : g_codec)
        if (HttpApiCodecCtxInit(512, 512, &all, &c) != 0) return 1;
    pthread_t th[kThreads];
    for (int i = 0; i < kThreads; ++i)
        pthread_create(&th[i], nullptr, Worker, reinterpret_cast<void *>(static_cast<uintptr_t>(i)));
    Run();
    for (int i = 0; i < kThreads; ++i) pthread_join(th[i], nullptr);
    for (HttpCodecContextData *&c : g_codec) HttpApiCodecCtxDeInit(&c);
    StackDeInit();
    CloseAllLinks();
    Shutdown();
    unsigned answered = 0, failed = 0, cancelled = 0, refused = 0, stuck = 0, late = 0;
    for (Slot &s : g_slot) {
        answered += s.answered;
        failed += s.failed;
        cancelled += s.cancelled;
        refused += s.refused;
        stuck += s.stuck;
        late += s.late;
    }
    printf("answered %u failed %u cancelled %u refused %u stuck %u late %u\n", answered, failed,
           cancelled, refused, stuck, late);
    return answered > 0 && cancelled > 0 && stuck == 0 ? 0 : 1;
}
