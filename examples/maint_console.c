/* A maintenance console: each typed line becomes one debug command, and the lines the stack
 * prints at level 2 are shown. A host with a running core and connection manager calls
 * MaintConsoleLine from its own console; run alone, this program has no contexts, so the
 * module commands answer with the stack's refusals while the version and switches work.
 *
 *   version                        help core|cm
 *   switch print|trace|flow [on|off]
 *   level | level off|warning|error
 *   stat core|cm CTX               clear core|cm CTX
 *   timers core|cm CTX             lasterr core|cm
 *   dump txn CTX ID                dump link|msg|group CTX ID
 */
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "example_host.h"
#include "zorhttp/maint.h"
#include "zorhttp/service.h"

/* Logs (the refusals of the statistics entries among them) go to stderr, the console's answer
 * lines (level-2 debug prints, the Entry print left out) to stdout; the trace is level 1. */
static void HostLog(uint32_t ulLevel, uint32_t ulLocationID, const char *pcFormat, ...) {
    va_list ap;
    fprintf(stderr, "[log %" PRIu32 "] ", ulLevel);
    (void)ulLocationID;
    va_start(ap, pcFormat);
    vfprintf(stderr, pcFormat, ap);
    va_end(ap);
    fputc('\n', stderr);
}

static void HostDbg(uint32_t ulLevel, uint32_t ulLocationID, const char *pcFormat, ...) {
    va_list ap;
    (void)ulLocationID;
    if (ulLevel != 2 || strncmp(pcFormat, "Function:%s Entry", 17) == 0) return;
    va_start(ap, pcFormat);
    vprintf(pcFormat, ap);
    va_end(ap);
    putchar('\n');
}

/* A number of at most ulMax, or -1. */
static long Number(const char *pcText, unsigned long ulMax) {
    char *pcEnd = NULL;
    unsigned long v;
    if (pcText == NULL || *pcText < '0' || *pcText > '9') return -1;
    v = strtoul(pcText, &pcEnd, 0);
    return (*pcEnd != '\0' || v > ulMax) ? -1 : (long)v;
}

static int Module(const char *pcWord) {
    if (pcWord == NULL) return -1;
    if (strcmp(pcWord, "core") == 0) return 1;
    if (strcmp(pcWord, "cm") == 0) return 2;
    return -1;
}

/* Turns the words of one line into a command and its content bytes; 0 when understood. */
static int Parse(char **ppcWord, int iWords, uint8_t *pucCmd, uint8_t aucContent[6]) {
    static const char *const apcSwitch[] = {"print", "trace", "flow"};
    const char *w0 = ppcWord[0], *w1 = iWords > 1 ? ppcWord[1] : NULL, *w2 = iWords > 2 ? ppcWord[2] : NULL;
    long lCtx, lId;
    int i;
    memset(aucContent, 0, 6);
    if (strcmp(w0, "version") == 0 && iWords == 1) return *pucCmd = 1, 0;
    if (strcmp(w0, "help") == 0 && iWords == 2 && Module(w1) > 0) {
        aucContent[0] = (uint8_t)Module(w1);
        return *pucCmd = 0, 0;
    }
    if (strcmp(w0, "switch") == 0 && (iWords == 2 || iWords == 3)) {
        for (i = 0; i < 3; i++) {
            if (strcmp(w1, apcSwitch[i]) != 0) continue;
            /* show, off, on: commands 2-4, 5-7, 8-10 */
            if (w2 == NULL) return *pucCmd = (uint8_t)(2 + 3 * i), 0;
            if (strcmp(w2, "off") == 0) return *pucCmd = (uint8_t)(3 + 3 * i), 0;
            if (strcmp(w2, "on") == 0) return *pucCmd = (uint8_t)(4 + 3 * i), 0;
        }
        return -1;
    }
    if (strcmp(w0, "level") == 0) {
        if (iWords == 1) return *pucCmd = 11, 0;
        if (iWords != 2) return -1;
        if (strcmp(w1, "off") == 0) aucContent[1] = 0;
        else if (strcmp(w1, "warning") == 0) aucContent[1] = 1;
        else if (strcmp(w1, "error") == 0) aucContent[1] = 2;
        else return -1;
        return *pucCmd = 12, 0;
    }
    if (strcmp(w0, "lasterr") == 0 && iWords == 2 && Module(w1) > 0) {
        aucContent[0] = (uint8_t)Module(w1);
        return *pucCmd = 17, 0;
    }
    if ((strcmp(w0, "stat") == 0 || strcmp(w0, "clear") == 0 || strcmp(w0, "timers") == 0) && iWords == 3) {
        lCtx = Number(w2, 255);
        if (Module(w1) < 0 || lCtx < 0) return -1;
        aucContent[0] = (uint8_t)Module(w1);
        aucContent[1] = (uint8_t)lCtx;
        *pucCmd = (uint8_t)(w0[0] == 's' ? 13 : w0[0] == 'c' ? 14 : 16);
        return 0;
    }
    if (strcmp(w0, "dump") == 0 && iWords == 4) {
        static const char *const apcKind[] = {"txn", "link", "msg", "group"};
        lCtx = Number(ppcWord[2], 255);
        lId = Number(ppcWord[3], 0xFFFFFF);
        if (lCtx < 0 || lId < 0) return -1;
        for (i = 0; i < 4; i++) {
            if (strcmp(w1, apcKind[i]) != 0) continue;
            aucContent[0] = (uint8_t)(i == 0 ? 1 : 2);
            aucContent[1] = (uint8_t)lCtx;
            aucContent[2] = (uint8_t)(lId >> 16);
            aucContent[3] = (uint8_t)(lId >> 8);
            aucContent[4] = (uint8_t)lId;
            aucContent[5] = (uint8_t)i; /* CM block kind: 1 link, 2 message, 3 group */
            return *pucCmd = 15, 0;
        }
    }
    return -1;
}

/* Runs one console line; returns the command's result, or -1 for a line not understood. */
long MaintConsoleLine(char *pcLine);
long MaintConsoleLine(char *pcLine) {
    char *apcWord[8];
    int iWords = 0;
    uint8_t ucCmd = 0, aucContent[6];
    char *pcTok = strtok(pcLine, " \t\r\n");
    while (pcTok != NULL && iWords < 8) {
        apcWord[iWords++] = pcTok;
        pcTok = strtok(NULL, " \t\r\n");
    }
    if (iWords == 0 || pcTok != NULL || Parse(apcWord, iWords, &ucCmd, aucContent) != 0) return -1;
    return (long)HttpApiDebugControl(ucCmd, aucContent);
}

int main(int argc, char **argv) {
    char acLine[256];
    int i;
    if (ExampleHostRegister(HostLog) != 0 || HttpApiRegDbgCallBackFunc(HostDbg) != 0) {
        fprintf(stderr, "registration failed\n");
        return 2;
    }
    /* Commands from the arguments (one per argument), else one per line from stdin. */
    for (i = 1; i < argc; i++) {
        strncpy(acLine, argv[i], sizeof acLine - 1);
        acLine[sizeof acLine - 1] = '\0';
        if (MaintConsoleLine(acLine) == -1) printf("not understood: %s\n", argv[i]);
    }
    if (argc > 1) return 0;
    while (fgets(acLine, sizeof acLine, stdin) != NULL) {
        char acCopy[256];
        memcpy(acCopy, acLine, sizeof acCopy);
        if (MaintConsoleLine(acLine) == -1 && strspn(acCopy, " \t\r\n") != strlen(acCopy))
            printf("not understood: %s", acCopy);
    }
    return 0;
}
