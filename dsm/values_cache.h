// Copies and clears of the cache-control, validator, date, range, URI and name values. The copy
// and clear pairs named by the header type registry take void pointers; the item operations
// below them take typed records.
#ifndef ZOR_DSM_VALUES_CACHE_H
#define ZOR_DSM_VALUES_CACHE_H

#include <cstddef>
#include <cstdint>

#include "dsm_copy.h"
#include "dsm_records.h"
#include "zorhttp/dsm_cache.h"

extern "C" {

// Age, dates and Content-Range hold nothing to release and have no clear.
[[nodiscard]] uint32_t HttpDsmCopyAge(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
// The date copies share the registry's void pointer form, so the compiler cannot check that pvIn
// and pvOut are records of the right type; the caller must pair them correctly.
[[nodiscard]] uint32_t HttpDsmCopyDate(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
[[nodiscard]] uint32_t HttpDsmCopyExpire(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
[[nodiscard]] uint32_t HttpDsmCopyIfModifiedSince(const void *pvIn, HttpMemCp *pstMemCp,
                                                  void *pvOut);
[[nodiscard]] uint32_t HttpDsmCopyIfUnmodifiedSince(const void *pvIn, HttpMemCp *pstMemCp,
                                                    void *pvOut);
[[nodiscard]] uint32_t HttpDsmCopyLastModified(const void *pvIn, HttpMemCp *pstMemCp,
                                               void *pvOut);
// The record is five u32 words, as the size check at the end of this header enforces, so a copy
// shares no memory with its source.
[[nodiscard]] uint32_t HttpDsmCopyContentRange(const void *pvIn, HttpMemCp *pstMemCp,
                                               void *pvOut);

// Cache-Control.
[[nodiscard]] uint32_t HttpDsmCopyCacheCtrl(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
// The clear takes the pool first and has no result, unlike the copy, which returns a code that
// must not be ignored.
void HttpDsmClearCacheCtrl(HttpMemCp *pstMemCp, void *pvValue);
// Handles a single directive of the list; HttpCacheCtrlHdr holds an array of pointers to them.
[[nodiscard]] uint32_t HttpDsmCopyCacheCtrlValue(const HttpCacheDirective *pstInCacheCtrlVal,
                                                 HttpMemCp *pstMemCp,
                                                 HttpCacheDirective *pstOutCacheCtrlVal);
[[nodiscard]] uint32_t HttpDsmCopyAllCacheCtrlfeilds(const HttpCacheDirective *pstInCacheCtrlVal,
                                                     HttpMemCp *pstMemCp,
                                                     HttpCacheDirective *pstOutCacheCtrlVal,
                                                     uint32_t ulCount);
// The counterpart for one directive, which may own an extension or a field-name list.
void HttpDsmClearCacheCtrlValue(HttpMemCp *pstMemCp, HttpCacheDirective *pstCacheCtrlVal);

// Pragma.
[[nodiscard]] uint32_t HttpDsmCopyPragma(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearPragma(HttpMemCp *pstMemCp, void *pvValue);

// Entity-tag validators.
[[nodiscard]] uint32_t HttpDsmCopyEntityTag(const HttpEntityTag *pstInEntityTag,
                                            HttpMemCp *pstMemCp, HttpEntityTag *pstOutEntityTag);
// Takes void pointers for the registry, while HttpDsmCopyEntityTag above is the typed step for one
// tag.
[[nodiscard]] uint32_t HttpDsmCopyEtag(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearEtag(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyIfMatch(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearIfMatch(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyIfNoneMatch(const void *pvIn, HttpMemCp *pstMemCp,
                                              void *pvOut);
void HttpDsmClearIfNoneMatch(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyIfRange(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearIfRange(HttpMemCp *pstMemCp, void *pvValue);

// Range.
[[nodiscard]] uint32_t HttpDsmCopyRange(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
// Range needs a clear although its byte positions are plain numbers, because the header holds an
// array of pointers to separate records.
void HttpDsmClearRange(HttpMemCp *pstMemCp, void *pvValue);

// Location, Content-Location, Vary, SOAPAction.
[[nodiscard]] uint32_t HttpDsmCopyLocation(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearLocation(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyContentLocation(const void *pvIn, HttpMemCp *pstMemCp,
                                                  void *pvOut);
void HttpDsmClearContentLocation(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyVary(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
// Vary embeds its field-name list in the record, so it is the contents of the list that need
// releasing.
void HttpDsmClearVary(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopySOAPAction(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearSOAPAction(HttpMemCp *pstMemCp, void *pvValue);

}  // extern "C"

// Gives 4, 20 and 12 bytes. A pointer or a wider field added to one of these records would change
// its size and break the build here.
static_assert(sizeof(HttpAgeHdr) == 4 && sizeof(HttpContentRangeHdr) == 5 * sizeof(uint32_t) &&
                  sizeof(HttpByteRangeSpec) == 3 * sizeof(uint32_t),
              "number records are plain u32 words");
// The list must start at the next pointer boundary after the u32. With 8-byte pointers,
// delta-seconds at offset 16 puts the list at 24; a field slipped in between that moves the list
// fails the check.
static_assert(offsetof(HttpCacheDirective, stFieldNameList) ==
                  offsetof(HttpCacheDirective, ulDeltaSeconds) + alignof(void *),
              "cache directive: type, extension, delta-seconds, embedded field-name list");
// The u32 type is padded up to pointer alignment, so the name-value starts at offset 8 with 8-byte
// pointers and at 4 with 4-byte ones.
static_assert(offsetof(HttpPragmaDirective, stExtension) == alignof(void *),
              "pragma directive: type, embedded name-value");
// Two u32 words fill 8 bytes, so the array pointer follows without padding. The flag before the
// count is why this record is not in the list check below.
static_assert(offsetof(HttpIfMatchHdr, ppstEntityTag) == 2 * sizeof(uint32_t),
              "If-Match: all flag, count, array");
static_assert(offsetof(HttpVaryHdr, stFieldNameList) == alignof(void *),
              "Vary: all flag, embedded field-name list");
// In these three the count comes first and the array pointer sits at the next pointer boundary:
// offset 8 with 8-byte pointers, after 4 bytes of padding.
static_assert(offsetof(HttpCacheCtrlHdr, ppstDirective) == alignof(void *) &&
                  offsetof(HttpPragmaHdr, ppstDirective) == alignof(void *) &&
                  offsetof(HttpRangeHdr, ppstByteRangeSet) == alignof(void *),
              "list records begin {u32 count, array of item pointers}");

#endif
