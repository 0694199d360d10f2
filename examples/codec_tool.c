/* zor_codec_tool: a host that uses the codec without the transaction core. It reads one HTTP
 * message from a file or standard input, decodes its head and body, and prints the start line,
 * every header (typed where decoded, as text otherwise), the bad-value set, the body and, when
 * a decode fails, the error record. With --encode it writes the decoded message again.
 *
 * The host (example_host.c) registers malloc/free, recursive pthread mutexes and a log; the
 * tool checks at the end that the stack gave back every block it took. C99, public headers
 * only. */
#include <errno.h>
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codec_print.h"
#include "example_host.h"
#include "zorhttp/codec.h"
#include "zorhttp/codec_enc.h"
#include "zorhttp/service.h"

enum { EXIT_DECODE_FAILED = 1, EXIT_USAGE = 2, EXIT_HOST = 3 };

/* Larger inputs are refused: this tool holds the whole message in memory at once. */
#define MAX_INPUT (64u * 1024u * 1024u)
/* Bytes of a body shown before it is cut short. */
#define BODY_PREVIEW 512u

typedef enum { KIND_AUTO, KIND_REQUEST, KIND_RESPONSE, KIND_CHUNKED_BODY } InputKind;

typedef struct {
    const char *pcPath; /* NULL or "-": standard input */
    InputKind enKind;
    int bRaw;       /* decode no header type: every known header is kept as text */
    int bTypedOnly; /* do not keep the text of decoded headers beside their value */
    int bCrlf;      /* turn every bare LF of the input into CR LF */
    int bEncode;
    int bQuiet;     /* print nothing but the encoded text (with --encode) and failures */
    int bVerbose;   /* every log text of the stack on stderr */
} Options;

static Options g_opt;

/* ---- the host ---- */

/* The last log texts, shown when a decode fails: they say what the decoder met. */
#define LOG_KEPT 4
static char g_logs[LOG_KEPT][256];
static unsigned g_logCount;

/* The format names the function first (its "%s" after "FUNC: "), then the details. */
static void HostLog(uint32_t ulLevel, uint32_t ulLocationID, const char *pcFormat, ...) {
    va_list ap;
    char *pcSlot = g_logs[g_logCount % LOG_KEPT];
    int n = snprintf(pcSlot, sizeof g_logs[0], "[log %" PRIu32 " 0x%08" PRIx32 "] ", ulLevel,
                     ulLocationID);
    if (n < 0) n = 0;
    if ((size_t)n < sizeof g_logs[0]) {
        va_start(ap, pcFormat);
        vsnprintf(pcSlot + n, sizeof g_logs[0] - (size_t)n, pcFormat, ap);
        va_end(ap);
    }
    g_logCount++;
    if (g_opt.bVerbose) fprintf(stderr, "%s\n", pcSlot);
}

static void ShowRecentLogs(void) {
    unsigned i;
    unsigned first = g_logCount > LOG_KEPT ? g_logCount - LOG_KEPT : 0;
    if (g_opt.bVerbose || g_logCount == 0) return;
    fprintf(stderr, "last log texts of the stack:\n");
    for (i = first; i < g_logCount; i++) fprintf(stderr, "  %s\n", g_logs[i % LOG_KEPT]);
}

/* ---- input ---- */

static int ReadInput(const char *pcPath, uint8_t **ppucText, uint32_t *pulLength) {
    FILE *f = stdin;
    uint8_t *pucBuf = NULL;
    size_t cap = 0;
    size_t len = 0;
    int ok = 1;
    if (pcPath != NULL && strcmp(pcPath, "-") != 0) {
        f = fopen(pcPath, "rb");
        if (f == NULL) {
            fprintf(stderr, "zor_codec_tool: %s: %s\n", pcPath, strerror(errno));
            return -1;
        }
    }
    for (;;) {
        size_t got;
        if (len == cap) {
            uint8_t *pucNew;
            cap = cap == 0 ? 4096 : cap * 2;
            if (cap > (size_t)MAX_INPUT + 1) cap = (size_t)MAX_INPUT + 1;
            if (len == cap) {
                fprintf(stderr, "zor_codec_tool: input longer than %u bytes\n", MAX_INPUT);
                ok = 0;
                break;
            }
            pucNew = realloc(pucBuf, cap);
            if (pucNew == NULL) {
                fprintf(stderr, "zor_codec_tool: out of memory\n");
                ok = 0;
                break;
            }
            pucBuf = pucNew;
        }
        got = fread(pucBuf + len, 1, cap - len, f);
        len += got;
        if (got == 0) {
            if (ferror(f)) {
                fprintf(stderr, "zor_codec_tool: read failed: %s\n", strerror(errno));
                ok = 0;
            }
            break;
        }
    }
    if (f != stdin) fclose(f);
    if (ok && len > MAX_INPUT) {
        fprintf(stderr, "zor_codec_tool: input longer than %u bytes\n", MAX_INPUT);
        ok = 0;
    }
    if (!ok) {
        free(pucBuf);
        return -1;
    }
    *ppucText = pucBuf;
    *pulLength = (uint32_t)len;
    return 0;
}

/* Hand-typed text ends its lines with LF alone; the wire wants CR LF. */
static int ToCrlf(uint8_t **ppucText, uint32_t *pulLength) {
    const uint8_t *pucIn = *ppucText;
    uint32_t ulAdd = 0;
    uint32_t i;
    uint32_t j = 0;
    uint8_t *pucOut;
    for (i = 0; i < *pulLength; i++)
        if (pucIn[i] == '\n' && (i == 0 || pucIn[i - 1] != '\r')) ulAdd++;
    if (ulAdd > MAX_INPUT - *pulLength) {
        fprintf(stderr, "zor_codec_tool: input longer than %u bytes\n", MAX_INPUT);
        return -1;
    }
    pucOut = malloc((size_t)*pulLength + ulAdd + 1);
    if (pucOut == NULL) {
        fprintf(stderr, "zor_codec_tool: out of memory\n");
        return -1;
    }
    for (i = 0; i < *pulLength; i++) {
        if (pucIn[i] == '\n' && (i == 0 || pucIn[i - 1] != '\r')) pucOut[j++] = '\r';
        pucOut[j++] = pucIn[i];
    }
    free(*ppucText);
    *ppucText = pucOut;
    *pulLength = j;
    return 0;
}

/* ---- the error record ---- */

/* Width of one byte as PrintText shows it. */
static unsigned ShownWidth(uint8_t c) {
    if (c == '\r' || c == '\n' || c == '\t' || c == '"' || c == '\\') return 2;
    return (c >= 0x20 && c < 0x7F) ? 1 : 4;
}

/* The line of the text that holds the position, with a caret under the byte. */
static void ShowPosition(const uint8_t *pucText, uint32_t ulLength, uint32_t ulPos) {
    uint32_t ulStart = ulPos;
    uint32_t ulEnd = ulPos;
    uint32_t ulLine = 1;
    uint32_t i;
    unsigned col = 0;
    if (pucText == NULL || ulPos > ulLength) return;
    while (ulStart > 0 && pucText[ulStart - 1] != '\n') ulStart--;
    while (ulEnd < ulLength && pucText[ulEnd] != '\n') ulEnd++;
    if (ulEnd < ulLength) ulEnd++; /* show the line's own end */
    for (i = 0; i < ulStart; i++)
        if (pucText[i] == '\n') ulLine++;
    printf("  at line %" PRIu32 ", column %" PRIu32 ":\n    ", ulLine, ulPos - ulStart + 1);
    PrintText(pucText + ulStart, ulEnd - ulStart, 200);
    for (i = ulStart; i < ulPos; i++) col += ShownWidth(pucText[i]);
    printf("\n    %*s^\n", (int)col, "");
}

/* Positions count from the first byte of the text that call decoded (pcTextName). */
static void PrintErrorRecord(const char *pcWhat, uint32_t ulRet, const HttpDecodeAuxData *pstAux,
                             const char *pcTextName, const uint8_t *pucText, uint32_t ulLength) {
    fflush(stdout);
    printf("decode failed: %s returned 0x%08" PRIX32 ": kind %" PRIu32 ", file %" PRIu32 "\n",
           pcWhat, ulRet, HTTP_ERR_KIND(ulRet), HTTP_ERR_FILE(ulRet));
    if (pstAux == NULL || pstAux->ulErrFileId == 0) {
        puts("  error record: no position recorded");
    } else {
        printf("  error record: file %" PRIu32 ", line %" PRIu32 ", position %" PRIu32
               " of the %s\n",
               pstAux->ulErrFileId, pstAux->ulErrLine, pstAux->ulErrOffset, pcTextName);
        ShowPosition(pucText, ulLength, pstAux->ulErrOffset);
    }
    if (pstAux != NULL) {
        fputs("  bad-value set: ", stdout);
        PrintHdrSet(&pstAux->stBadValueHdrBit);
        fputs("\n  repeated single-item set: ", stdout);
        PrintHdrSet(&pstAux->stRepeatedSingleHdrBit);
        putchar('\n');
    }
    fflush(stdout);
    ShowRecentLogs();
}

static void PrintSets(const HttpHdrLst *pstHdr, const HttpDecodeAuxData *pstAux,
                      const uint8_t *pucText, uint32_t ulLength) {
    fputs("bad-value set: ", stdout);
    PrintHdrSet(&pstHdr->stBadValueHdrBit);
    fputs("\nkept-as-text (undecoded) set: ", stdout);
    PrintHdrSet(&pstHdr->stUndecodedHdrBit);
    putchar('\n');
    if (pstAux->ulErrFileId != 0) {
        /* A decode that went past a bad value still reports where it was. */
        printf("last recorded position: file %" PRIu32 ", line %" PRIu32 ", position %" PRIu32
               "\n",
               pstAux->ulErrFileId, pstAux->ulErrLine, pstAux->ulErrOffset);
        ShowPosition(pucText, ulLength, pstAux->ulErrOffset);
    }
}

/* ---- body ---- */

static void PrintBodyData(const char *pcLabel, HttpRefStrHdl hdlBody) {
    const uint32_t ulLen = HttpApiSmGetLenFromRefString(hdlBody);
    printf("  %s: %" PRIu32 " bytes\n    \"", pcLabel, ulLen);
    PrintText(HttpApiSmGetDataFromRefString(hdlBody), ulLen, BODY_PREVIEW);
    puts("\"");
}

/* ---- encoding ---- */

/* Lines of encoded text, one per output line with its CR LF shown. */
static void PrintEncoded(const uint8_t *pucData, uint32_t ulLength) {
    uint32_t ulStart = 0;
    uint32_t i;
    for (i = 0; i < ulLength; i++) {
        if (pucData[i] == '\n' || i + 1 == ulLength) {
            fputs("  ", stdout);
            PrintText(pucData + ulStart, i + 1 - ulStart, 200);
            putchar('\n');
            ulStart = i + 1;
        }
    }
}

static void PrintEncodeError(const char *pcWhat, uint32_t ulRet, const HttpEncodeAuxData *pstAux) {
    const char *pcName = HdrTypeName(pstAux->enErrHdrType);
    printf("encode failed: %s returned 0x%08" PRIX32 ": kind %" PRIu32 ", file %" PRIu32 "\n",
           pcWhat, ulRet, HTTP_ERR_KIND(ulRet), HTTP_ERR_FILE(ulRet));
    printf("  error record: file %" PRIu32 ", line %" PRIu32, pstAux->ulErrFileId,
           pstAux->ulErrLine);
    if (pstAux->enErrHdrType != 0)
        printf(", header %s (%" PRIu32 ")", pcName != NULL ? pcName : "type",
               pstAux->enErrHdrType);
    putchar('\n');
    fflush(stdout);
    ShowRecentLogs();
}

static void EmitEncoded(HttpRefStrHdl hdlHead, HttpRefStrHdl hdlChunks) {
    const uint32_t ulHead = HttpApiSmGetLenFromRefString(hdlHead);
    const uint32_t ulChunks = hdlChunks != NULL ? HttpApiSmGetLenFromRefString(hdlChunks) : 0;
    if (g_opt.bQuiet) {
        fwrite(HttpApiSmGetDataFromRefString(hdlHead), 1, ulHead, stdout);
        if (ulChunks != 0) fwrite(HttpApiSmGetDataFromRefString(hdlChunks), 1, ulChunks, stdout);
        return;
    }
    printf("encoded: %" PRIu32 " bytes\n", ulHead + ulChunks);
    PrintEncoded(HttpApiSmGetDataFromRefString(hdlHead), ulHead);
    if (ulChunks != 0) PrintEncoded(HttpApiSmGetDataFromRefString(hdlChunks), ulChunks);
}

/* The message again: head and plain body through HttpApiEncodeMsg; a chunked body goes out
 * as one chunk and the last chunk. The message takes over the plain body. */
static int EncodeMessage(HttpCodecContextData *pstCtx, HttpMsg *pstMsg, HttpRefStrHdl *phdlBody,
                         uint32_t bChunked) {
    HttpEncodeAuxData stAux;
    HttpRefStrHdl hdlHead = NULL;
    HttpRefStrHdl hdlChunks = NULL;
    uint32_t ulRet;
    memset(&stAux, 0, sizeof stAux);
    if (!bChunked) {
        pstMsg->hdlBody = *phdlBody;
        *phdlBody = NULL;
    }
    ulRet = HttpApiEncodeMsg(pstMsg->pstMemCp, pstCtx, pstMsg, bChunked, 0xFFFFFFFFu, &hdlHead,
                             &stAux);
    if (ulRet != 0) {
        PrintEncodeError("HttpApiEncodeMsg", ulRet, &stAux);
        return EXIT_DECODE_FAILED;
    }
    if (bChunked) {
        ulRet = HttpApiEncodeChunkedBody(pstMsg->pstMemCp, pstCtx, *phdlBody, 1, &hdlChunks,
                                         &stAux);
        if (ulRet != 0) {
            HttpApiSmReleaseRefString(&hdlHead);
            PrintEncodeError("HttpApiEncodeChunkedBody", ulRet, &stAux);
            return EXIT_DECODE_FAILED;
        }
    }
    EmitEncoded(hdlHead, hdlChunks);
    HttpApiSmReleaseRefString(&hdlHead);
    HttpApiSmReleaseRefString(&hdlChunks);
    return 0;
}

/* ---- decoding ---- */

static void PrintTrailers(const HttpMsg *pstMsg, const HdrSnapshot *pstSnap) {
    const HttpHdrLst *h = &pstMsg->stHeader;
    int32_t i;
    int bAny = h->iNoofExtHdrs > pstSnap->iExt || h->iNoofUndecHdrs > pstSnap->iUndec ||
               h->stHdrBit.aulHdrBit[0] != pstSnap->stHdrBit.aulHdrBit[0] ||
               h->stHdrBit.aulHdrBit[1] != pstSnap->stHdrBit.aulHdrBit[1];
    for (i = 0; i < pstSnap->iUndec && !bAny; i++)
        bAny = h->ppUndecHdrs[i]->ulNoOfValue != pstSnap->pulUndecValues[i];
    puts(bAny ? "  trailer fields: in the header list above, marked (trailer)"
              : "  trailer fields: none");
}

/* Head, then body: the body text is what follows the empty line. */
static int DecodeMessage(HttpCodecContextData *pstCtx, const uint8_t *pucText, uint32_t ulLength) {
    HttpMsg *pstMsg = NULL;
    HttpRefStrHdl hdlText = NULL;
    HttpRefStrHdl hdlBody = NULL;
    HttpSmString stBodySpan = {0, NULL};
    HttpDecodeAuxData stAux;
    HttpDecodeAuxData stBodyAux;
    HdrSnapshot stSnap;
    uint32_t bIsRequest;
    uint32_t bFinish = 0;
    uint32_t bChunk = 0;
    uint32_t ulRet;
    const uint8_t *pucCopy;
    int iExit = 0;

    memset(&stAux, 0, sizeof stAux);
    memset(&stBodyAux, 0, sizeof stBodyAux);
    memset(&stSnap, 0, sizeof stSnap);
    if (g_opt.enKind == KIND_AUTO)
        bIsRequest = !(ulLength >= 5 && memcmp(pucText, "HTTP/", 5) == 0);
    else
        bIsRequest = g_opt.enKind == KIND_REQUEST;

    if (HttpApiDsmCreateMsg(&pstMsg) != 0 ||
        HttpApiSmCreateRefString(NULL, ulLength, pucText, &hdlText) != 0) {
        fprintf(stderr, "zor_codec_tool: no memory for the message\n");
        HttpApiDsmReleaseMsgRef(&pstMsg);
        return EXIT_HOST;
    }
    /* The spans handed back point into the ref string's own copy of the text. */
    pucCopy = HttpApiSmGetDataFromRefString(hdlText);

    ulRet = HttpApiDecodeMsg(pstCtx, hdlText, bIsRequest, pstMsg, &stBodySpan, &stAux);
    if (ulRet != 0) {
        PrintErrorRecord(bIsRequest ? "HttpApiDecodeMsg (request)" : "HttpApiDecodeMsg (response)",
                         ulRet, &stAux, "message", pucCopy, ulLength);
        iExit = EXIT_DECODE_FAILED;
        goto done;
    }
    if (TakeHdrSnapshot(&pstMsg->stHeader, &stSnap) != 0) {
        fprintf(stderr, "zor_codec_tool: out of memory\n");
        iExit = EXIT_HOST;
        goto done;
    }
    /* Trailers and the entity body come from the message's own page memory. */
    ulRet = HttpApiDecodeBody(pstCtx, pstMsg->pstMemCp, &stBodySpan, pstMsg, &hdlBody, &bFinish,
                              &bChunk, &stBodyAux);

    if (!g_opt.bQuiet) {
        PrintStartLine(pstMsg);
        PrintHeaders(pstMsg, &stSnap);
        PrintSets(&pstMsg->stHeader, &stAux, pucCopy, ulLength);
        if (stBodySpan.ulLength == 0)
            puts("body: no text after the empty line");
        else
            printf("body: %" PRIu32 " bytes of text at position %" PRIu32 "%s\n",
                   stBodySpan.ulLength, (uint32_t)(stBodySpan.pucData - pucCopy),
                   bChunk ? ", chunked" : "");
    }
    if (ulRet != 0) {
        PrintErrorRecord(bChunk ? "HttpApiDecodeBody (chunked)" : "HttpApiDecodeBody", ulRet,
                         &stBodyAux, "body text", stBodySpan.pucData, stBodySpan.ulLength);
        if (bChunk && stBodyAux.ulErrFileId == 0)
            puts("  (the chunked-body decoder hands out a position only for a trailer failure)");
        iExit = EXIT_DECODE_FAILED;
        goto done;
    }
    if (!g_opt.bQuiet) {
        if (bChunk)
            printf("  %s\n", bFinish ? "last chunk seen: the body is complete"
                                     : "no last chunk yet: more chunks would follow");
        else if (HttpApiDsmGetHdrFromMsg(HTTP_HDR_TYPE_CONTENT_LENGTH, pstMsg) != NULL)
            printf("  %s\n", bFinish ? "complete for its Content-Length"
                                     : "shorter than its Content-Length: more would follow");
        else if (stBodySpan.ulLength != 0)
            puts("  no Content-Length: the body runs to the end of the connection");
        if (hdlBody != NULL) PrintBodyData(bChunk ? "decoded body" : "entity body", hdlBody);
        if (bChunk && bFinish) PrintTrailers(pstMsg, &stSnap);
    }
    if (g_opt.bEncode) iExit = EncodeMessage(pstCtx, pstMsg, &hdlBody, bChunk);

done:
    FreeHdrSnapshot(&stSnap);
    HttpApiReleaseBodyRef(&hdlBody);
    HttpApiSmReleaseRefString(&hdlText);
    HttpApiDsmReleaseMsgRef(&pstMsg);
    return iExit;
}

/* A chunked body alone, as a host that frames the stream itself hands it over: its trailers go
 * into a header list of their own. */
static int DecodeChunkedBody(HttpCodecContextData *pstCtx, const uint8_t *pucText,
                             uint32_t ulLength) {
    HttpMsg *pstMsg = NULL;
    HttpRefStrHdl hdlBody = NULL;
    HttpSmString stText;
    HttpDecodeAuxData stAux;
    uint32_t bFinish = 0;
    uint32_t ulRet;
    int iExit = 0;

    memset(&stAux, 0, sizeof stAux);
    stText.ulLength = ulLength;
    stText.pucData = (uint8_t *)pucText;
    if (HttpApiDsmCreateMsg(&pstMsg) != 0) {
        fprintf(stderr, "zor_codec_tool: no memory for the message\n");
        return EXIT_HOST;
    }
    ulRet = HttpApiDecodeChunkBody(pstCtx, pstMsg->pstMemCp, &stText, &pstMsg->stHeader, &hdlBody,
                                   &bFinish, &stAux);
    if (ulRet != 0) {
        PrintErrorRecord("HttpApiDecodeChunkBody", ulRet, &stAux, "body text", pucText, ulLength);
        if (stAux.ulErrFileId == 0)
            puts("  (the chunked-body decoder hands out a position only for a trailer failure)");
        iExit = EXIT_DECODE_FAILED;
    } else {
        if (!g_opt.bQuiet) {
            printf("chunked body: %" PRIu32 " bytes of text\n  %s\n", ulLength,
                   bFinish ? "last chunk seen: the body is complete"
                           : "no last chunk yet: more chunks would follow");
            if (hdlBody != NULL)
                PrintBodyData("decoded body", hdlBody);
            else
                puts("  decoded body: none");
            if (bFinish) {
                fputs("trailer ", stdout);
                PrintHeaders(pstMsg, NULL);
                PrintSets(&pstMsg->stHeader, &stAux, pucText, ulLength);
            }
        }
        if (g_opt.bEncode) {
            HttpEncodeAuxData stEncAux;
            HttpRefStrHdl hdlChunks = NULL;
            memset(&stEncAux, 0, sizeof stEncAux);
            ulRet = HttpApiEncodeChunkedBody(pstMsg->pstMemCp, pstCtx, hdlBody, 1, &hdlChunks,
                                             &stEncAux);
            if (ulRet != 0) {
                PrintEncodeError("HttpApiEncodeChunkedBody", ulRet, &stEncAux);
                iExit = EXIT_DECODE_FAILED;
            } else {
                EmitEncoded(hdlChunks, NULL);
                HttpApiSmReleaseRefString(&hdlChunks);
            }
        }
    }
    HttpApiReleaseBodyRef(&hdlBody);
    HttpApiDsmReleaseMsgRef(&pstMsg);
    return iExit;
}

/* ---- main ---- */

static void Usage(FILE *f) {
    fputs("usage: zor_codec_tool [options] [FILE]\n"
          "Decodes one HTTP/1.1 message from FILE (or standard input, also for \"-\") and\n"
          "prints its start line, headers, bad-value set and body.\n"
          "  --request        the text is a request (default: a response when it starts\n"
          "                   with \"HTTP/\", else a request)\n"
          "  --response       the text is a response\n"
          "  --chunked-body   the text is a chunked body alone, with its trailers\n"
          "  --encode         write the decoded message again and print it\n"
          "  --raw            decode no header type: keep every known header as text\n"
          "  --typed-only     do not keep the text of decoded headers beside their value\n"
          "  --crlf           turn every bare LF of the input into CR LF (hand-typed text)\n"
          "  -q, --quiet      print only failures, and with --encode the encoded bytes\n"
          "  -v, --verbose    print the log texts of the stack on stderr\n"
          "  -h, --help       this text\n"
          "Exit status: 0 decoded, 1 decode or encode failed, 2 bad usage or unreadable\n"
          "input, 3 the library could not be set up or kept memory.\n",
          f);
}

static int ParseArgs(int argc, char **argv) {
    int i;
    for (i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--request") == 0) {
            g_opt.enKind = KIND_REQUEST;
        } else if (strcmp(a, "--response") == 0) {
            g_opt.enKind = KIND_RESPONSE;
        } else if (strcmp(a, "--chunked-body") == 0) {
            g_opt.enKind = KIND_CHUNKED_BODY;
        } else if (strcmp(a, "--encode") == 0) {
            g_opt.bEncode = 1;
        } else if (strcmp(a, "--raw") == 0) {
            g_opt.bRaw = 1;
        } else if (strcmp(a, "--typed-only") == 0) {
            g_opt.bTypedOnly = 1;
        } else if (strcmp(a, "--crlf") == 0) {
            g_opt.bCrlf = 1;
        } else if (strcmp(a, "-q") == 0 || strcmp(a, "--quiet") == 0) {
            g_opt.bQuiet = 1;
        } else if (strcmp(a, "-v") == 0 || strcmp(a, "--verbose") == 0) {
            g_opt.bVerbose = 1;
        } else if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
            Usage(stdout);
            exit(0);
        } else if (a[0] == '-' && a[1] != '\0') {
            fprintf(stderr, "zor_codec_tool: unknown option %s\n", a);
            return -1;
        } else if (g_opt.pcPath != NULL) {
            fprintf(stderr, "zor_codec_tool: one input only\n");
            return -1;
        } else {
            g_opt.pcPath = a;
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    /* Header type t is bit t - 1: types 2 to 41 are bits 1 to 40. */
    static const HttpHdrBit kAllTypes = {{0xFFFFFFFEu, 0x000001FFu}};
    static const HttpHdrBit kNoTypes = {{0, 0}};
    HttpCodecContextData *pstCtx = NULL;
    uint8_t *pucText = NULL;
    uint32_t ulLength = 0;
    int iExit;

    if (ParseArgs(argc, argv) != 0) {
        Usage(stderr);
        return EXIT_USAGE;
    }
    if (ReadInput(g_opt.pcPath, &pucText, &ulLength) != 0) return EXIT_USAGE;
    if (g_opt.bCrlf && ToCrlf(&pucText, &ulLength) != 0) {
        free(pucText);
        return EXIT_USAGE;
    }
    if (ulLength == 0) {
        fprintf(stderr, "zor_codec_tool: the input is empty\n");
        free(pucText);
        return EXIT_USAGE;
    }

    if (ExampleHostRegister(HostLog) != 0) {
        fprintf(stderr, "zor_codec_tool: service registration failed\n");
        free(pucText);
        return EXIT_HOST;
    }
    /* Without the core: the message model and one codec context, page sizes 512 and 512. */
    if (HttpApiCodecCtxInit(512, 512, g_opt.bRaw ? &kNoTypes : &kAllTypes, &pstCtx) != 0) {
        fprintf(stderr, "zor_codec_tool: codec context not made\n");
        ShowRecentLogs();
        free(pucText);
        return EXIT_HOST;
    }
    /* The text of every decoded header is kept too, so a value that does not parse (and is
     * dropped) can still be shown. */
    if (!g_opt.bRaw && !g_opt.bTypedOnly &&
        HttpApiSetDecHdrInStrFormatBit(pstCtx, &kAllTypes) != 0) {
        fprintf(stderr, "zor_codec_tool: decoder setting refused\n");
        HttpApiCodecCtxDeInit(&pstCtx);
        free(pucText);
        return EXIT_HOST;
    }

    /* With nothing decoded, only the kept text can be written again. */
    if (g_opt.bRaw && g_opt.bEncode && HttpApiSetEncUndecodedHdr(pstCtx, 1) != 0) {
        fprintf(stderr, "zor_codec_tool: encoder setting refused\n");
        HttpApiCodecCtxDeInit(&pstCtx);
        free(pucText);
        return EXIT_HOST;
    }

    if (g_opt.enKind == KIND_CHUNKED_BODY)
        iExit = DecodeChunkedBody(pstCtx, pucText, ulLength);
    else
        iExit = DecodeMessage(pstCtx, pucText, ulLength);

    HttpApiCodecCtxDeInit(&pstCtx);
    free(pucText);
    fflush(stdout);
    if (ExampleHostLiveBlocks() != 0) {
        fprintf(stderr, "zor_codec_tool: %ld block(s) still held by the stack\n", ExampleHostLiveBlocks());
        return EXIT_HOST;
    }
    return iExit;
}
