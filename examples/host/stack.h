// Setting the stack up on the host: core and connection manager contexts in pairs (core
// context i with CM context i, bound in the router with the TLS words of its new requests),
// every callback record registered, the cache store handed over.
#ifndef ZOR_EXAMPLES_HOST_STACK_H
#define ZOR_EXAMPLES_HOST_STACK_H

#include "host.h"

namespace zorhost {

struct StackPair {
    uint32_t tlsType = 0;     // 0 plain, 1 TLS from the start (client requests of the pair)
    void *tlsCtx = nullptr;   // the client TLS context of the pair
};

struct StackConfig {
    uint32_t pairs = 1;       // 1 to 4
    StackPair pair[4];
    bool cache = false;       // responses stored in an LRU store of cacheBytes
    uint32_t cacheBytes = 8u << 20;
    bool dataBlockInd = false;
    uint32_t maxIndData = 0;  // largest combined body indicated at once; 0: the default
    uint32_t maxLinks = 2000; // per CM context
    uint32_t waitRspMs = 0;   // 0: the defaults
    // Re-establishment back-off of configured links and the connect wait, ms; 0: the defaults.
    uint32_t reEstMinMs = 0, reEstMaxMs = 0, linkTimerMs = 0;
    // One configured persistent link of the first pair to this numeric end point (plain, any
    // local address and port); port 0: none.
    HttpIpAddr perstIp{};
    int32_t perstPort = 0;
    // The application's entries of "bcRC" (response, request, release, data indications).
    HttpUsrRspIndFunc rspInd = nullptr;
    HttpUsrReqIndFunc reqInd = nullptr;
    HttpRelcomIndFunc relInd = nullptr;
    HttpUsrDataIndFunc dataInd = nullptr;
};

// Init() first. 0 on success (failures are logged).
int StackInit(const StackConfig &cfg);
void StackDeInit();

}  // namespace zorhost

#endif
