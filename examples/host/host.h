// The real host of the example programs: one libuv loop thread that owns every socket, timer
// and TLS object; the stack's service table (malloc, recursive pthread mutexes, timer groups on
// one libuv timer, time of day, a log to stderr); TCP links with the receive loop the
// connection manager expects; TLS from OpenSSL; a resolver on uv_getaddrinfo; an LRU cache
// store with a byte budget. Calls the stack makes from other threads are copied into a queue
// under a pthread mutex and carried out on the loop thread.
#ifndef ZOR_EXAMPLES_HOST_HOST_H
#define ZOR_EXAMPLES_HOST_HOST_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include <uv.h>

#include "zorhttp/cache.h"
#include "zorhttp/cm.h"
#include "zorhttp/core.h"
#include "zorhttp/service.h"

namespace zorhost {

// ---- Loop, service table, log ----
// Highest log level printed to stderr (the stack's levels: 1 resources, 2 input, 3 config);
// 0 prints nothing. Read from ZORHTTP_LOG at Init, default 1.
extern int g_logLevel;
void Log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The service table of the host (allocation, compare, timer groups on the loop's timer, time of
// day, recursive mutexes). 0 on success. With ZOR_FAIL_ALLOC=N in the environment at Init the
// allocator counts the stack's allocations from the registration on and refuses the N-th once
// (0 refuses none); the log tells the refusal and the counts before and after the loop ran.
int FillServiceTable(HttpSspFuncParam *pst);
// Creates the loop on the calling thread (which becomes the loop thread) and registers the
// service table and the log with the stack. 0 on success.
int Init();
// Runs the loop until Stop(); then closes what is left. Returns 0.
int Run();
// Asks the loop to stop; any thread.
void Stop();
// Runs fn on the loop thread: at once when called there (never inside a call of the stack: the
// caller makes sure), else queued and the loop woken.
void Post(std::function<void()> fn);
// Runs fn on the loop thread after the current callback of the stack has returned.
void Defer(std::function<void()> fn);
bool OnLoopThread();
uv_loop_t *Loop();
uint64_t NowMs();
// Closes the libuv handles of the host; called by Run once the loop stopped.
void Shutdown();

// ---- Transport ("bcMC" entries 3 to 8) ----
struct TlsConfig;
// Fills the transport entries of a "bcMC" record (the router fills the up-call entries).
void FillTransportCallbacks(HttpCmCallbackParam *pst);
// Fills a "bcTC" record with the OpenSSL entries.
void FillTlsCallbacks(HttpCmTlsCallbackParam *pst);
// The CM's largest chunk: the receive loop pauses reading while more than 64 KiB plus this is
// held for a link.
void SetMaxChunkSize(uint32_t ulMaxChunkSize);
// Listens on addr:port for CM context cmCtx; tlsCtx (from TlsServerContext) makes every
// accepted link a TLS link. *pPort gets the bound port (port 0 picks one). 0 on success.
int Listen(uint32_t cmCtx, const char *addr, int port, void *tlsCtx, int *pPort);
// The connection manager's state of a link (HTTP_CM_LINK_STATE_INVALID when it has none).
uint32_t CmLinkState(uint32_t cmCtx, uint32_t cmCb);
// Links the host holds now (for the programs' exit checks).
size_t LiveLinks();
// Closes every link and listener; the loop has stopped (Shutdown runs the closes).
void CloseAllLinks();

// ---- TLS ----
// Server context from PEM files; NULL (logged) on failure.
void *TlsServerContext(const char *certFile, const char *keyFile);
// Client context: peers are verified against the system store (or caFile when given) and the
// name the request named; verify=false turns both checks off (an explicit user choice).
void *TlsClientContext(const char *caFile, bool verify);
// The TLS words of a request to host:port (name as in the request's authority). The name is
// interned: the same name gives the same word, which the connection manager compares whole.
uintptr_t TlsParamForName(const char *name, size_t len);
void TlsContextFree(void *ctx);

// ---- Resolver ----
// The core's resolver: numeric hosts at once, names through uv_getaddrinfo; one address, of
// the family preferred (AF_INET, AF_INET6 or AF_UNSPEC for the first answer).
uint32_t Resolve(uint32_t ulCoreCtxId, uint32_t ulCoreCbId, uint32_t ulTimeStamp, HttpMemCp *pstMemCp,
                 const HttpUri *pstRemoteTarget, HttpDnsResultHndlrFunc pfnResultHndlr,
                 HttpCoreNextHop *pstNextHop, HttpCoreAuxData *pstAuxData, int32_t *piDnsResult);
void SetPreferredFamily(int family);

// ---- Cache store ----
// An LRU store over the store contract with a budget of budgetBytes (object sizes as the
// objects report them). The store lives until DestroyLruStore.
HttpCacheStore *CreateLruStore(uint32_t budgetBytes);
void DestroyLruStore(HttpCacheStore *store);
uint32_t LruStoreEntries(const HttpCacheStore *store);

}  // namespace zorhost

#endif
