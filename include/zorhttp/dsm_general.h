/* Message data model: the values of Connection, Content-Encoding, Content-Length,
 * Transfer-Encoding, TE and Trailer, and the field-name list (Host holds an HttpHostPort).
 * Hosts build and read these records: field order and word sizes are part of the interface.
 * Every list is {u32 count, array of item pointers}. Compiles as C99 and as C++. */
#ifndef ZORHTTP_DSM_GENERAL_H
#define ZORHTTP_DSM_GENERAL_H

#include "zorhttp/dsm_media.h"
#include "zorhttp/dsm_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Connection values (enConnectionValue); 2 to 4 are the connection token ids. */
enum {
    HTTP_CONNECTION_EXTENSION = 1,
    HTTP_CONNECTION_CLOSE = 2,
    HTTP_CONNECTION_KEEP_ALIVE = 3,
    HTTP_CONNECTION_UPGRADE = 4
};

typedef struct {
    uint32_t enConnectionValue;
    HttpSmString *pstConnectionValue; /* the extension token; used only with type 1 */
} HttpConnectionVal;

typedef struct {
    uint32_t ulNoOfConnection;
    HttpConnectionVal **ppstConnectionList;
} HttpConnectionHdr;

typedef struct {
    uint32_t ulNoOfEncoding;
    HttpSmString **ppstrContentEncodingType; /* one content-coding each, as written */
} HttpContentEncodingHdr;

typedef struct {
    uint32_t ulContentLength; /* 0xFFFFFFFF is not a valid length */
} HttpContentLengthHdr;

/* Transfer-coding kinds (enTransCodingType). */
enum { HTTP_TRANS_CODING_EXTENSION = 0, HTTP_TRANS_CODING_CHUNKED = 1 };

typedef struct {
    uint32_t enTransCodingType;
    HttpSmString *pstrExtEncodingAttr; /* the extension token; NULL for chunked */
    uint32_t ulNoOfParameter;
    HttpNameValue **ppstParameter;
} HttpTransCoding;

typedef struct {
    uint32_t ulNoOfTransCoding;
    HttpTransCoding **ppstTransCoding; /* in the order written */
} HttpTransferEncodingHdr;

/* t-coding kinds (enTCodingType). */
enum { HTTP_TCODING_EXTENSION = 0, HTTP_TCODING_TRAILERS = 1 };

/* One TE item; only an extension (type 0) uses the fields after the type. */
typedef struct {
    uint32_t enTCodingType;
    HttpSmString *pstrTransferExtTkn;
    uint32_t ulNoOfParameter;
    HttpNameValue **ppstParameter;
    HttpAcceptParam *pstAcptParam; /* NULL when the t-coding has none */
} HttpTCoding;

typedef struct {
    uint32_t ulNoOfTCodings;
    HttpTCoding **ppstTCoding;
} HttpTEHdr;

/* A list of field names: the Trailer value, also embedded in Vary and Cache-Control. */
typedef struct {
    uint32_t ulNoOfFieldName;
    HttpSmString **ppstFieldName;
} HttpFieldNameList;

#ifdef __cplusplus
}
#endif

#endif
