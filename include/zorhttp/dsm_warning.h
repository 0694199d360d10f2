/* Message data model: the values of Warning, Expect, User-Agent and Upgrade.
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Every list is {u32 count, array of item pointers}. Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_WARNING_H
#define ZORHTTP_DSM_WARNING_H

#include "zorhttp/dsm_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One warning-value. */
typedef struct {
    uint32_t enWarnCode;      /* warn-code; any number is taken */
    HttpSmString stWarnAgent; /* warn-agent as written; may be empty */
    HttpSmString *pstrWarnText; /* warn-text without its quotes */
    HttpDate *pstWarnDate;    /* NULL when the value has no warn-date */
} HttpWarningValue;

typedef struct {
    uint32_t ulNoOfWarningValue;
    HttpWarningValue **ppstWarningValue;
} HttpWarningHdr;

/* Expectation kinds (enExpectType). */
enum { HTTP_EXPECT_EXTENSION = 0, HTTP_EXPECT_100_CONTINUE = 1 };

typedef struct {
    HttpNameValue stNameValue; /* the extension's name and optional value */
    uint32_t ulNoOfParameter;
    HttpNameValue **ppstParameter; /* the ';' parameters */
} HttpExpectExt;

typedef struct {
    uint32_t enExpectType;
    HttpExpectExt *pstExpectExt; /* NULL for 100-continue */
} HttpExpectation;

typedef struct {
    uint32_t ulNoOfExpect;
    HttpExpectation **ppstExpect;
} HttpExpectHdr;

typedef struct {
    HttpSmString *pstrProductName;
    HttpSmString *pstrProductVersion; /* NULL when absent */
} HttpProduct;

/* User-Agent item kinds (enUserAgentValType). */
enum { HTTP_USER_AGENT_PRODUCT = 0, HTTP_USER_AGENT_COMMENT = 1 };

typedef struct {
    uint32_t enUserAgentValType;
    union {
        HttpProduct *pstProduct;   /* type 0 */
        HttpSmString *pstComment;  /* type 1: the whole comment, brackets included */
    } uUserAgentVal;
} HttpUserAgentVal;

typedef struct {
    uint32_t ulNoOfUserAgentVal;
    HttpUserAgentVal **ppstUserAgentVal; /* in the order written */
} HttpUserAgentHdr;

typedef struct {
    HttpProduct *pstProduct;
} HttpUpgradeVal;

typedef struct {
    uint32_t ulNoOfUpgradeVal;
    HttpUpgradeVal **ppstUpgradeVal;
} HttpUpgradeHdr;

#ifdef __cplusplus
}
#endif

#endif
