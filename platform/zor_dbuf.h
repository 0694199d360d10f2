/* Growable data buffer: bytes appended at the end, handed out as one contiguous block.
 *
 * Memory comes through the platform's registered module-function record (zor_regmod.h).
 * Growth is geometric (the capacity doubles), every size is checked against 32 bits, and a
 * failed append leaves the bytes appended before it in place. The block that ZorDbufGetData
 * hands out is the buffer's own storage; it stays valid, and appends are refused, until
 * ZorDbufReleaseData gives it back. A buffer belongs to one thread.
 * Compiles as C99 and as C++. */
#ifndef ZOR_PLATFORM_DBUF_H
#define ZOR_PLATFORM_DBUF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZorDbuf *ZorDbufHdl;

enum {
    ZOR_DBUF_OK = 0,
    ZOR_DBUF_ERR_PARAM = 1,    /* missing or invalid argument, or not a buffer */
    ZOR_DBUF_ERR_NOMEM = 2,    /* the allocation failed, or no module record is registered */
    ZOR_DBUF_ERR_OVERFLOW = 3, /* the size would not fit in 32 bits */
    ZOR_DBUF_ERR_BUSY = 4,     /* the block is handed out; give it back first */
    ZOR_DBUF_ERR_INJECTED = 5  /* failure injected by ZorDbufTestFailAt */
};

/* Creation arguments the encoder passes: ZorDbufCreate(ZOR_DBUF_UNIT, 0, ZOR_DBUF_GROW_DOUBLE,
 * 1024, &h). ulUnit rounds every capacity (a power of two, 1 to 4096), ulFlags is reserved and
 * must be 0, ulGrowMode 1 is geometric growth (the only mode), ulInitSize is the first
 * capacity in bytes (1 or more). */
#define ZOR_DBUF_UNIT 4u
#define ZOR_DBUF_GROW_DOUBLE 1u

uint32_t ZorDbufCreate(uint32_t ulUnit, uint32_t ulFlags, uint32_t ulGrowMode, uint32_t ulInitSize,
                       ZorDbufHdl *phDbuf);
/* Appends one byte. */
uint32_t ZorDbufPstAddD(ZorDbufHdl hDbuf, uint8_t ucByte);
/* Appends ulLen bytes; a length of 0 appends nothing and succeeds, also with no data. The
 * data may lie in the buffer itself. */
uint32_t ZorDbufPstAddMultD(ZorDbufHdl hDbuf, const void *pvData, uint32_t ulLen);
/* Every byte appended so far as one block. An empty buffer gives {NULL, 0} and hands
 * nothing out. */
uint32_t ZorDbufGetData(ZorDbufHdl hDbuf, uint8_t **ppucData, uint32_t *pulLen);
/* Gives back the block of ZorDbufGetData; refused for any other pointer. */
uint32_t ZorDbufReleaseData(ZorDbufHdl hDbuf, const uint8_t *pucData);
/* Frees the buffer (a block still handed out goes with it). */
uint32_t ZorDbufDelete(ZorDbufHdl hDbuf);

/* Tests only: make the n-th call from now (1 = the next) of one operation fail with
 * ZOR_DBUF_ERR_INJECTED, once; n = 0 switches that operation's injection off. An injected
 * failure changes nothing in the buffer. */
enum {
    ZOR_DBUF_OP_CREATE = 0,
    ZOR_DBUF_OP_ADD = 1, /* ZorDbufPstAddD and ZorDbufPstAddMultD, counted together */
    ZOR_DBUF_OP_GET = 2,
    ZOR_DBUF_OP_NUM = 3
};
void ZorDbufTestFailAt(uint32_t ulOp, uint32_t ulNth);
/* Tests only: switch every injection off. */
void ZorDbufTestReset(void);

/* ---- Inline fast path of the appends ----
 * The buffer's layout and the injection counters are here only so that the common append (a
 * buffer with room, no block handed out, no failure armed) can be done inline by hot writers;
 * everything else goes through ZorDbufPstAddD / ZorDbufPstAddMultD, which give the same result.
 * Fields are read and written by this header and zor_dbuf.cc alone. */
struct ZorDbuf {
    uint32_t ulMagic;
    uint32_t ulOpen; /* ZOR_DBUF_MAGIC while no block is handed out, else 0: one test for both */
    uint32_t ulLen;
    uint32_t ulCap;
    uint32_t ulUnit;
    uint32_t bDataOut;
    uint8_t *pucData;
    void (*pfnFreeSelf)(void *pvPtr);
    void (*pfnFreeData)(void *pvPtr);
};
#define ZOR_DBUF_MAGIC 0x4642555Au /* "ZUBF" */

/* Per operation: the calls left up to and including the one that is to fail (0 = none armed).
 * Accessed with relaxed atomics only. */
extern uint32_t g_aulZorDbufCallsLeft[ZOR_DBUF_OP_NUM];

/* Where ulLen bytes may be written when an append of them would take the straight path, else
 * NULL: then nothing may be written and the caller appends through the functions above. What is
 * written there counts once ZorDbufFastCommit has added its length. No failure armed means
 * the append would have counted nothing. */
static inline uint8_t *ZorDbufFastRoom(ZorDbufHdl hDbuf, uint32_t ulLen) {
    if (hDbuf == 0 || hDbuf->ulOpen != ZOR_DBUF_MAGIC || ulLen > hDbuf->ulCap - hDbuf->ulLen ||
        __atomic_load_n(&g_aulZorDbufCallsLeft[ZOR_DBUF_OP_ADD], __ATOMIC_RELAXED) != 0)
        return 0;
    return hDbuf->pucData + hDbuf->ulLen;
}
static inline void ZorDbufFastCommit(ZorDbufHdl hDbuf, uint32_t ulLen) { hDbuf->ulLen += ulLen; }

#ifdef __cplusplus
}
#endif

#endif
