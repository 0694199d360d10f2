/* Shared types of libzorhttp: strings, memory controls, dates, addresses, error codes.
 * Compiles as C99 and as C++. */
#ifndef ZORHTTP_TYPES_H
#define ZORHTTP_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZOR_API __attribute__((visibility("default")))

typedef uint32_t HttpErrCode;

/* An error code is (source-file number << 24) | (source line << 10) | kind. */
#define HTTP_ERR_KIND(code) ((uint32_t)(code) & 0x3FFu)
#define HTTP_ERR_FILE(code) ((uint32_t)(code) >> 24)
#define HTTP_ERR_LINE(code) (((uint32_t)(code) >> 10) & 0x3FFFu)

enum {
    HTTP_KIND_OK = 0,
    HTTP_KIND_FAILED = 1,
    HTTP_KIND_INVALID_PARAM = 4,
    HTTP_KIND_NULL_PTR = 6,
    HTTP_KIND_MALLOC_FAILED = 7,
    HTTP_KIND_OVERFLOW = 9,
    HTTP_KIND_LOCK_FAILED = 17,
    HTTP_KIND_BUFMEM_TOO_BIG = 601,
    HTTP_KIND_BUFMEM_NO_PAGE = 602,
    HTTP_KIND_BUFMEM_BAD_RELEASE = 603,
    HTTP_KIND_LSTM_DOUBLE_FREE = 650
};

#define HTTP_INVALID_ID 0xFFFFFFFFu

/* Module ids handed to the host with every allocation and free. */
enum {
    HTTP_MID_CM = 1,
    HTTP_MID_CORE = 2,
    HTTP_MID_CACHE = 3,
    HTTP_MID_MEM = 9
};

/* Module numbers in location ids. */
enum {
    HTTP_LOGMOD_CM = 1,
    HTTP_LOGMOD_CORE = 2,
    HTTP_LOGMOD_CACHE = 3,
    HTTP_LOGMOD_CODEC = 4,
    HTTP_LOGMOD_MAINT = 9,
    HTTP_LOGMOD_UTIL = 0x0A,
    HTTP_LOGMOD_DSM = 0x0B
};

/* Memory control: every allocating operation is handed one. */
typedef struct HttpMemCp HttpMemCp;
typedef void *(*HttpMemAllocFunc)(HttpMemCp *pstMemCp, uint32_t ulSize);
typedef void (*HttpMemFreeFunc)(void *pvPtr);
struct HttpMemCp {
    void *pvCtx;
    HttpMemAllocFunc pfnAlloc;
    HttpMemFreeFunc pfnFree;
};

/* Plain string: not NUL-terminated, bytes owned by a memory control. */
typedef struct {
    uint32_t ulLength;
    uint8_t *pucData;
} HttpSmString;

/* Reference-counted string: header followed by its bytes in one block. */
typedef struct {
    uint32_t ulLength;
    uint8_t *pucData;
    int32_t iRefCnt;
    HttpMemCp *pstMemCp;
} RefString;
typedef RefString *HttpRefStrHdl;

/* Date, also the form of the host's time of day. Weekday 1..7 Monday..Sunday
 * (short names), 8..14 the same days written by their long names. */
typedef struct {
    uint16_t usYear;
    uint8_t ucMonth;
    uint8_t ucDay;
    uint8_t ucHour;
    uint8_t ucMinute;
    uint8_t ucSecond;
    uint8_t ucWeekDay;
} HttpDate;

enum { HTTP_IP_ADDR_IPV4 = 2, HTTP_IP_ADDR_IPV6 = 3 };

typedef struct {
    uint32_t enAddrType;
    uint8_t aucAddr[16];
    uint32_t ulScopeId;
} HttpIpAddr;

typedef struct {
    int32_t iPort;
    uint32_t ulIpAddrNum;
    HttpIpAddr *pstIpAddrList;
} HttpEndPointAddr;

/* Timer parameter: (context id << 24) | ((timer name & 0xFF) << 16) | sequence. */
typedef uint32_t HttpTimerParam;
typedef void (*HttpTimeOutHandler)(uint32_t ulIndex, uint32_t ulParam);

#ifdef __cplusplus
}
#endif

#endif
