/* Readable forms of what the decoder gives back: texts, start lines, header sets and the
 * typed value of each header type, printed to stdout. C99, public headers only. */
#ifndef ZOR_EXAMPLES_CODEC_PRINT_H
#define ZOR_EXAMPLES_CODEC_PRINT_H

#include "zorhttp/codec.h"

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
void PrintHostPort(const HttpHostPort *pstHostPort);
void PrintUri(const HttpUri *pstUri);

#endif
