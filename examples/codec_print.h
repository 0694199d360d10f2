/* Readable forms of what the decoder gives back: texts, start lines, header lists, header sets
 * and the typed value of each header type, printed to stdout or to the stream set with
 * PrintSetOutput. The codec tool, the tests and the fuzz targets print messages with it, so
 * two decodes compare by their printed text. C99, public headers only. */
#ifndef ZOR_EXAMPLES_CODEC_PRINT_H
#define ZOR_EXAMPLES_CODEC_PRINT_H

#include <stdio.h>

#include "zorhttp/codec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where every print below goes from now on; NULL: stdout. */
void PrintSetOutput(FILE *pfOut);
/* What starts each item of a list value from now on; NULL: a line of its own, indented (the
 * tool's form). A test table sets " | " to keep a value on one line. */
void PrintSetItemLead(const char *pcLead);

/* Bytes as text: printable ASCII as it is, CR, LF, HT, '"' and '\' as C escapes, anything else
 * as \xHH. At most ulMax bytes, then "..." and the number left out (0: no limit). */
void PrintText(const uint8_t *pucData, uint32_t ulLength, uint32_t ulMax);
/* A string between double quotes, or (none) for an absent one. */
void PrintQuoted(const HttpSmString *pstStr);

/* The header name of a type 2..41, or NULL. */
const char *HdrTypeName(uint32_t enHdrType);
/* The typed value of a header: the rest of the header's line (and further indented lines for
 * lists). */
void PrintTypedValue(uint32_t enHdrType, const void *pvHdr);
/* Every type of a header set, by name and number, or "none". */
void PrintHdrSet(const HttpHdrBit *pstSet);
uint32_t HdrSetHas(const HttpHdrBit *pstSet, uint32_t enHdrType);

void PrintStartLine(const HttpMsg *pstMsg);

/* What a header list held before the body decode, so trailer fields can be told apart from the
 * head's. */
typedef struct {
    HttpHdrBit stHdrBit;
    int32_t iExt;
    int32_t iUndec;
    uint32_t *pulUndecValues; /* value count of each undecoded record */
} HdrSnapshot;
/* 0, or -1 when out of memory; FreeHdrSnapshot releases it either way. */
int TakeHdrSnapshot(const HttpHdrLst *pstHdr, HdrSnapshot *pstSnap);
void FreeHdrSnapshot(HdrSnapshot *pstSnap);
/* "headers:" and a line per header: text kept, typed value, bad value, extension header; with
 * a snapshot, what came after it is marked "(trailer)". */
void PrintHeaders(const HttpMsg *pstMsg, const HdrSnapshot *pstSnap);
void PrintHostPort(const HttpHostPort *pstHostPort);
/* A date record field by field (also the fields of an Expires value that is not a date). */
void PrintDate(const HttpDate *pstDate);
void PrintUri(const HttpUri *pstUri);

#ifdef __cplusplus
}
#endif

#endif
