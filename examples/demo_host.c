/* A host that embeds the stack: it registers malloc/free, recursive pthread mutexes and a log
 * to stderr, then uses a buffer memory and a reference-counted string, and checks at the end
 * that the stack gave back every block it took. */
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "example_host.h"
#include "zorhttp/service.h"

/* The format names the function first (its "%s" after "FUNC: "), then the details. */
static void HostLog(uint32_t ulLevel, uint32_t ulLocationID, const char *pcFormat, ...) {
    va_list ap;
    fprintf(stderr, "[log %" PRIu32 " 0x%08" PRIx32 "] ", ulLevel, ulLocationID);
    va_start(ap, pcFormat);
    vfprintf(stderr, pcFormat, ap);
    va_end(ap);
    fputc('\n', stderr);
}

/* A buffer memory hands out zero-filled blocks from its pages and is released whole. */
static int UseBufferMemory(void) {
    HttpMemCp *mem = NULL;
    char *line;
    static const char greeting[] = "Host: example.org";

    if (HttpApiMmUsrCreateBufMem(512, 512, &mem) != 0) return -1;
    printf("buffer memory: %" PRIu32 " bytes free in its first page\n",
           HttpApiMmGetBufMemFreeSize(mem));

    line = mem->pfnAlloc(mem, (uint32_t)sizeof greeting);
    if (line == NULL) {
        HttpApiMmUsrReleaseBufMem(&mem);
        return -1;
    }
    memcpy(line, greeting, sizeof greeting);
    printf("buffer memory: \"%s\" stored, %" PRIu32 " bytes used, %" PRIu32 " free\n", line,
           HttpApiMmGetBufMemUsedSize(mem), HttpApiMmGetBufMemFreeSize(mem));

    if (HttpApiMmUsrReleaseBufMem(&mem) != 0 || mem != NULL) return -1;
    return 0;
}

/* Prints bytes with CR and LF spelled out. */
static void PrintEscaped(const uint8_t *pucData, uint32_t ulLength) {
    uint32_t i;
    for (i = 0; i < ulLength; i++) {
        if (pucData[i] == '\r')
            fputs("\\r", stdout);
        else if (pucData[i] == '\n')
            fputs("\\n", stdout);
        else
            putchar(pucData[i]);
    }
}

/* A ref string carries message bytes; a copy shares the bytes and the last release frees them. */
static int UseRefString(void) {
    static const char request[] = "GET / HTTP/1.1\r\nHost: example.org\r\n\r\n";
    HttpRefStrHdl str = NULL;
    HttpRefStrHdl shared = NULL;

    if (HttpApiSmCreateRefString(NULL, (uint32_t)(sizeof request - 1),
                                 (const uint8_t *)request, &str) != 0)
        return -1;
    if (HttpApiSmCopyRefString(str, &shared) != 0) {
        HttpApiSmReleaseRefString(&str);
        return -1;
    }
    printf("ref string of %" PRIu32 " bytes, %s: ", HttpApiSmGetLenFromRefString(shared),
           HttpApiSmGetDataFromRefString(shared) == HttpApiSmGetDataFromRefString(str)
               ? "shared by two handles"
               : "copied");
    PrintEscaped(HttpApiSmGetDataFromRefString(shared), HttpApiSmGetLenFromRefString(shared));
    putchar('\n');

    HttpApiSmReleaseRefString(&shared);
    HttpApiSmReleaseRefString(&str);
    return str == NULL && shared == NULL ? 0 : -1;
}

int main(void) {
    if (ExampleHostRegister(HostLog) != 0) {
        fprintf(stderr, "demo: service registration failed\n");
        return 1;
    }
    printf("%s\n", HttpApiGetVersion());

    if (UseBufferMemory() != 0) {
        fprintf(stderr, "demo: buffer memory failed\n");
        return 1;
    }
    if (UseRefString() != 0) {
        fprintf(stderr, "demo: ref string failed\n");
        return 1;
    }
    if (ExampleHostLiveBlocks() != 0) {
        fprintf(stderr, "demo: %ld block(s) still held by the stack\n", ExampleHostLiveBlocks());
        return 1;
    }
    printf("every block the stack took was given back\n");
    return 0;
}
