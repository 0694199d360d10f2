/* Host service registration, buffer memories and strings. */
#ifndef ZORHTTP_SERVICE_H
#define ZORHTTP_SERVICE_H

#include "zorhttp/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Host service entries ---- */
typedef void *(*HttpSspMemAllocFunc)(uint32_t ulModId, uint32_t ulStatic, uint32_t ulSize);
/* The module id comes along with the pointer, so a host that keeps its accounts per module can
   book the free under the id that the allocation carried. */
typedef void (*HttpSspMemFreeFunc)(uint32_t ulModId, void *pvPtr);
/* The outcome of the comparison travels through piResult. The return value is a separate code and
   must not be read as less, equal or greater. */
typedef uint32_t (*HttpSspMemCmpFunc)(const void *pvFirst, const void *pvSecond, uint32_t ulLen,
                                      int32_t *piResult);
/* One handler serves the whole group. It receives the index and the ulParam of the timer that ran
   out, so these two values are all it has to find the owner. */
typedef uint32_t (*HttpSspTimerGrpCreateFunc)(void **ppvTimerGrp, uint32_t ulOwnerId,
                                              uint32_t ulTimerNum, HttpTimeOutHandler pfnHandler);
typedef void (*HttpSspTimerGrpDeleteFunc)(void *pvTimerGrp);
/* ulLenMs is in milliseconds. A ulParam built as HttpTimerParam packs three values: context 2,
   timer name 5 and sequence 0x10 give 0x02050010. */
typedef uint32_t (*HttpSspTimerStartFunc)(void *pvTimerGrp, uint32_t ulIndex, uint32_t ulLenMs,
                                          uint32_t ulParam, uint32_t ulReserved);
typedef uint32_t (*HttpSspTimerStopFunc)(void *pvTimerGrp, uint32_t ulIndex);
/* The host fills the same HttpDate that dates use elsewhere, so its weekday must follow that
   numbering: 1 is Monday and 7 is Sunday, not 0 for Sunday as in struct tm. */
typedef uint32_t (*HttpSspGetSysTimeFunc)(HttpDate *pstDate);
typedef void (*HttpSspCtxLockFunc)(uint32_t ulContextId);
typedef void (*HttpSspCtxUnlockFunc)(uint32_t ulContextId);
/* The mutex is an opaque pointer of the host's own making, handed out through ppvMutex and passed
   back unchanged to lock, unlock and delete. */
typedef uint32_t (*HttpSspMutexCreateFunc)(uint32_t ulType, void **ppvMutex);
/* Unlike unlocking, locking returns a code, so a caller has to test it and may unlock only after a
   0. */
typedef uint32_t (*HttpSspMutexLockFunc)(uint32_t ulLocation, void *pvMutex, uint32_t ulReserved);
typedef void (*HttpSspMutexUnlockFunc)(uint32_t ulLocation, void *pvMutex);
typedef void (*HttpSspMutexDeleteFunc)(void *pvMutex);
/* Log: (level, location id, format, function name, further values of the format). */
typedef void (*HttpLogCallBackFunc)(uint32_t ulLevel, uint32_t ulLocationID, const char *pcFormat,
                                    ...);
typedef void (*HttpStatCallbackFunc)(uint32_t ulGroup, uint32_t ulItem, uint32_t ulOne,
                                     uint32_t ulAmount, uint32_t ulReserved);
/* Trace: (kind, context id, byte count, bytes, trace-information record). */
typedef void (*HttpTraceSendFunc)(uint32_t ulKind, uint32_t ulContextId, uint32_t ulLen,
                                  const uint8_t *pucData, void *pvTraceInfo);
/* Debug print: (level, location id or 0, format, further values). */
typedef void (*HttpDbgCallBackFunc)(uint32_t ulLevel, uint32_t ulLocationID, const char *pcFormat,
                                    ...);
typedef void (*HttpLmCallBackFunc)(void);

/* As a string literal this takes five bytes with its NUL, while aucMagic has room for four. Copy
   or compare exactly four bytes. */
#define HTTP_SSP_MAGIC "bcPS"

/* Registration record, zeroed and tagged by HttpApiSspInitFuncParam. */
typedef struct {
    /* Not NUL-terminated, so string functions must not be used on it. */
    uint8_t aucMagic[4];
    HttpSspMemAllocFunc pfnMemAlloc;
    HttpSspMemFreeFunc pfnMemFree;
    HttpSspMemCmpFunc pfnMemCmp;
    HttpSspTimerGrpCreateFunc pfnTimerGrpCreate;
    HttpSspTimerGrpDeleteFunc pfnTimerGrpDelete;
    HttpSspTimerStartFunc pfnTimerStart;
    HttpSspTimerStopFunc pfnTimerStop;
    HttpSspGetSysTimeFunc pfnGetSysTime;
    HttpSspCtxLockFunc pfnCtxLock;
    HttpSspCtxUnlockFunc pfnCtxUnlock;
    HttpSspMutexCreateFunc pfnMutexCreate;
    HttpSspMutexLockFunc pfnMutexLock;
    HttpSspMutexUnlockFunc pfnMutexUnlock;
    HttpSspMutexDeleteFunc pfnMutexDelete;
} HttpSspFuncParam;

/* Switch bits of the service table. */
#define HTTP_SWITCH_BYTE_STAT 0x1u
/* Each switch has a bit of its own, so they combine by OR: byte statistics with error print is 0x1
   | 0x4 = 0x5. */
#define HTTP_SWITCH_FUNC_TRACE 0x2u
#define HTTP_SWITCH_ERROR_PRINT 0x4u
#define HTTP_SWITCH_MAINT_PRINT 0x8u

/* Call this before setting any entry: it zeroes the record, so entries set earlier would be lost.
   The order is init, fill in the functions, then HttpApiRegSspFunc. */
ZOR_API uint32_t HttpApiSspInitFuncParam(HttpSspFuncParam *pstParam);
ZOR_API uint32_t HttpApiRegSspFunc(const HttpSspFuncParam *pstParam);
ZOR_API uint32_t HttpApiRegLogCallBackFunc(HttpLogCallBackFunc pfnLog);
ZOR_API uint32_t HttpApiRegStatCallbackFunc(HttpStatCallbackFunc pfnStat);
ZOR_API uint32_t HttpApiRegTraceSendFunc(HttpTraceSendFunc pfnTrace);
ZOR_API uint32_t HttpApiRegDbgCallBackFunc(HttpDbgCallBackFunc pfnDbg);
ZOR_API uint32_t HttpApiRegLmCallBackFunc(HttpLmCallBackFunc pfnLm);
ZOR_API const char *HttpApiGetVersion(void);
ZOR_API const char *HttpApiGetTestVersion(void);

/* ---- Buffer memory ---- */
ZOR_API uint32_t HttpApiMmUsrCreateBufMem(uint32_t ulInitPageSize, uint32_t ulGrowPageSize,
                                          HttpMemCp **ppstMemCp);
ZOR_API uint32_t HttpApiMmUsrReleaseBufMem(HttpMemCp **ppstMemCp);
ZOR_API uint32_t HttpApiMmUsrRefCopyBufMem(HttpMemCp *pstMemCp, HttpMemCp **ppstCopy);
ZOR_API uint32_t HttpApiMmGetBufMemUsedSize(const HttpMemCp *pstMemCp);
ZOR_API uint32_t HttpApiMmGetBufMemFreeSize(const HttpMemCp *pstMemCp);
ZOR_API uint32_t HttpApiMmGetLastInfo(const HttpMemCp *pstMemCp, uint32_t *pulNoOfRef,
                                      uint32_t *pulNoOfUsrRef, uint32_t *pulLastErr);

/* ---- Reference-counted strings ---- */
ZOR_API uint32_t HttpApiSmCreateRefString(HttpMemCp *pstMemCp, uint32_t ulLength,
                                          const uint8_t *pucData, HttpRefStrHdl *phdlOut);
ZOR_API uint32_t HttpApiSmFillDataToRefString(HttpRefStrHdl hdlStr, const uint8_t *pucData,
                                              uint32_t ulLength, uint32_t ulOffset);
ZOR_API uint32_t HttpApiSmCopyRefString(HttpRefStrHdl hdlStr, HttpRefStrHdl *phdlOut);
ZOR_API void HttpApiSmReleaseRefString(HttpRefStrHdl *phdlStr);
ZOR_API uint32_t HttpApiSmCopyRefStringWithLock(HttpRefStrHdl hdlStr, uint32_t ulContextId,
                                                HttpRefStrHdl *phdlOut);
ZOR_API uint32_t HttpApiSmReleaseRefStringWithLock(HttpRefStrHdl *phdlStr, uint32_t ulContextId);
ZOR_API uint8_t *HttpApiSmGetDataFromRefString(HttpRefStrHdl hdlStr);
ZOR_API uint32_t HttpApiSmGetLenFromRefString(HttpRefStrHdl hdlStr);

/* ---- Plain strings ---- */
ZOR_API uint32_t HttpApiSmCreateString(HttpMemCp *pstMemCp, const uint8_t *pucData,
                                       uint32_t ulLength, HttpSmString **ppstOut);
ZOR_API uint32_t HttpApiSmCopyString(HttpMemCp *pstMemCp, const HttpSmString *pstSrc,
                                     HttpSmString *pstDst);
/* Takes the string record itself, which suits a record embedded in a larger one, such as a target
   of HttpApiSmCopyString. A record handed out by pointer, as HttpApiSmCreateString does, goes to
   HttpApiSmFreeString by the address of that pointer. */
ZOR_API void HttpApiSmClearString(HttpMemCp *pstMemCp, HttpSmString *pstStr);
ZOR_API void HttpApiSmFreeString(HttpMemCp *pstMemCp, HttpSmString **ppstStr);

#ifdef __cplusplus
}
#endif

#endif
