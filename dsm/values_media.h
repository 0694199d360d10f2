// Copies and clears of media types, accept-params and the Content-Type, Accept, Accept-Charset
// and Accept-Patch values. The registry's operations take void pointers; the steps are typed.
#ifndef ZOR_DSM_VALUES_MEDIA_H
#define ZOR_DSM_VALUES_MEDIA_H

#include <cstdint>

#include "dsm_copy.h"
#include "dsm_records.h"
#include "zorhttp/dsm_media.h"

extern "C" {

// Registry operations (Accept-Charset, Content-Type, Accept, Accept-Patch).
[[nodiscard]] uint32_t HttpDsmCopyAcceptCharset(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearAcceptCharset(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyContentType(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearContentType(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyAccept(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearAccept(HttpMemCp *pstMemCp, void *pvValue);
[[nodiscard]] uint32_t HttpDsmCopyAcceptPatch(const void *pvIn, HttpMemCp *pstMemCp, void *pvOut);
void HttpDsmClearAcceptPatch(HttpMemCp *pstMemCp, void *pvValue);

// Media type steps, shared by Content-Type and the Accept-Patch items.
[[nodiscard]] uint32_t HttpDsmCopyMediaTypeInContentType(const HttpMediaType *pstIn,
                                                         HttpMemCp *pstMemCp, HttpMediaType *pstOut);
[[nodiscard]] uint32_t HttpDsmCopySubMediaTypeInContentType(const HttpMediaType *pstIn,
                                                            HttpMemCp *pstMemCp,
                                                            HttpMediaType *pstOut);
[[nodiscard]] uint32_t HttpDsmValidateParamInContentType(const HttpMediaType *pstIn,
                                                         HttpMemCp *pstMemCp, HttpMediaType *pstOut);
[[nodiscard]] uint32_t HttpDsmCopyParamInContentType(const HttpMediaType *pstIn, HttpMemCp *pstMemCp,
                                                     HttpMediaType *pstOut);
// Releases both strings and every parameter; the record itself is not zeroed.
void HttpDsmClearMediaType(HttpMemCp *pstMemCp, HttpMediaType *pstMediaType);
// Accept-Patch items into a work list {count, array}; pstOut only names the destination in logs.
[[nodiscard]] uint32_t HttpValidateParamMediaTypeAndCopyMediaType(uint32_t ulCount,
                                                                  HttpMemCp *pstMemCp,
                                                                  const HttpAcceptPatch *pstIn,
                                                                  HttpAcceptPatch *pstWork,
                                                                  HttpAcceptPatch *pstOut);

// Media ranges (Accept items).
[[nodiscard]] uint32_t HttpDsmCloneMediaType(const HttpMediaRange *pstIn, HttpMemCp *pstMemCp,
                                             HttpMediaRange *pstOut);
[[nodiscard]] uint32_t HttpDsmCopyMediaRange(const HttpMediaRange *pstIn, HttpMemCp *pstMemCp,
                                             HttpMediaRange *pstOut);
[[nodiscard]] uint32_t HttpDsmCopyAllAcceptValue(HttpMemCp *pstMemCp, uint32_t ulCount,
                                                 const HttpAccept *pstIn, HttpAccept *pstOut);
void HttpDsmClearAcceptMediaRange(HttpMemCp *pstMemCp, HttpMediaRange *pstMediaRange);
// 0, or 1 when an item is absent (the clear stops there and keeps the array).
uint32_t HttpDsmClearAcceptVal(HttpMemCp *pstMemCp, HttpAccept *pstAccept);

// accept-params, also of TE t-codings. The copy builds a new record from the memory control and
// stores its pointer in *ppstOut only on success.
[[nodiscard]] uint32_t HttpDsmCopyAcceptParam(const HttpAcceptParam *pstIn, HttpMemCp *pstMemCp,
                                              HttpAcceptParam **ppstOut);
// Releases the qvalue and the accept-extensions (nothing for NULL); the record stays.
void HttpDsmClearAcceptParam(HttpMemCp *pstMemCp, HttpAcceptParam *pstAcceptParam);

// Accept-Charset items.
[[nodiscard]] uint32_t HttpDsmCopyCharset(const HttpCharset *pstInCharset, HttpMemCp *pstMemCp,
                                          HttpCharset *pstOutCharset);
[[nodiscard]] uint32_t HttpDsmCopyStrCharset(const HttpCharset *pstInCharset, HttpMemCp *pstMemCp,
                                             HttpCharset *pstOutCharset);
[[nodiscard]] uint32_t HttpDsmCopyQvalueCharset(const HttpCharset *pstInCharset,
                                                HttpMemCp *pstMemCp, HttpCharset *pstOutCharset);
void HttpDsmClearCharset(HttpMemCp *pstMemCp, HttpCharset *pstCharset);

}  // extern "C"

namespace zor::dsm {

// Parameter lists of name-values (media types, media ranges, codings, accept-extensions): a null
// parameter reaches the name-value copy, which refuses it with its own code.
[[nodiscard]] inline uint32_t CopyNameValueListAt(uint32_t ulCount, HttpNameValue *const *ppSrc,
                                                  HttpMemCp *pstMemCp, uint32_t *pulDstCount,
                                                  HttpNameValue ***pppDst, ListStop *pstStop) {
    return CopyListAt(ulCount, ppSrc, pstMemCp, pulDstCount, pppDst, HttpDsmCopyNameValue,
                      pstStop, true);
}

inline void ClearNameValueList(HttpMemCp *pstMemCp, uint32_t *pulCount, HttpNameValue ***pppArr) {
    ClearList(pstMemCp, pulCount, pppArr, HttpDsmClearNameValue);
}

}  // namespace zor::dsm

#endif
