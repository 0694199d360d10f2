// Internal interface of the message model: the module state, the header type registry and the
// message-level operations the codec, core and cache call.
#ifndef ZOR_DSM_DSM_INTERNAL_H
#define ZOR_DSM_DSM_INTERNAL_H

#include <cstdint>

#include "dsm/dsm_records.h"
#include "zorhttp/dsm_records.h"

// Copy and clear operations of header values, as the registry calls them.
//
// Agreement for every header value's operations: they are declared and defined with void
// pointers, so the registry holds them without casts:
//   extern "C" uint32_t HttpDsmCopyX(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
//   extern "C" void HttpDsmClearX(HttpMemCp *pstMemCp, void *pvValue);
// A copy deep-copies every part of the source into the destination record from the memory
// control and stops at the first failure; a clear frees what lies below the record through the
// memory control and zeroes the record (the record itself stays).
typedef uint32_t (*HttpDsmCopyHdrFunc)(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
typedef void (*HttpDsmClearHdrFunc)(HttpMemCp *pstMemCp, void *pvValue);

#endif
