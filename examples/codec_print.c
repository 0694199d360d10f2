/* Readable forms of decoded messages; see codec_print.h. Every value record is read as the
 * public headers lay it out: lists are {count, array of item pointers}, absent numbers hold
 * 0xFFFFFFFF, and a string may be absent (NULL) or empty. */
#define _XOPEN_SOURCE 700 /* inet_ntop */

#include "codec_print.h"

#include <arpa/inet.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

/* The mark of an absent number shares the range of real ones, so a true value of 4294967295 cannot
   be told from a missing one and is shown as absent. */
#define ABSENT_U32 0xFFFFFFFFu

/* ---- where the text goes ---- */

static FILE *g_pfOut; /* NULL: stdout */

/* The choice is made at each call because stdout is not a constant that a static variable can
   portably start with. Every write in this tool's printers goes through here, so one call to
   PrintSetOutput redirects all of them, nested ones included. */
static FILE *Out(void) { return g_pfOut != NULL ? g_pfOut : stdout; }

/* The stream is only borrowed: nothing here flushes or closes it, so the caller keeps it open
   until another one is set. NULL goes back to stdout. The setting is one static variable shared by
   all printers, not one per thread or per message. */
void PrintSetOutput(FILE *pfOut) { g_pfOut = pfOut; }

/* ---- texts ---- */

void PrintText(const uint8_t *pucData, uint32_t ulLength, uint32_t ulMax) {
    uint32_t i;
    /* A ulMax of 0 means no limit. With a length of 10 and a ulMax of 4, four bytes are printed
       and the tail reads "...(6 more bytes)". */
    uint32_t ulShown = (ulMax != 0 && ulLength > ulMax) ? ulMax : ulLength;
    /* A NULL pointer is never read, even when the length says otherwise. The length still counts
       for the tail, so NULL with length 5 prints just "...(5 more bytes)". */
    if (pucData == NULL) ulShown = 0;
    for (i = 0; i < ulShown; i++) {
        const uint8_t c = pucData[i];
        /* The quote and the backslash are escaped along with the control characters, so that
           inside the quotes of PrintQuoted a bare quote can only be the closing one and a
           backslash always starts an escape. */
        switch (c) {
        case '\r': fputs("\\r", Out()); break;
        case '\n': fputs("\\n", Out()); break;
        case '\t': fputs("\\t", Out()); break;
        case '"': fputs("\\\"", Out()); break;
        case '\\': fputs("\\\\", Out()); break;
        default:
            /* A plain range test keeps the result independent of the locale. Bytes from 0x7F up
               are written one by one in hex, so a UTF-8 letter stored as C3 A9 comes out as
               \xC3\xA9. */
            if (c >= 0x20 && c < 0x7F)
                fputc(c, Out());
            else
                fprintf(Out(), "\\x%02X", (unsigned)c);
        }
    }
    if (ulShown < ulLength) fprintf(Out(), "...(%" PRIu32 " more bytes)", ulLength - ulShown);
}

/* Keeps absent and empty apart: a NULL record gives (none) without quotes, a record of length 0
   gives "". Callers can therefore pass an optional string without testing it first. */
void PrintQuoted(const HttpSmString *pstStr) {
    if (pstStr == NULL) {
        fputs("(none)", Out());
        return;
    }
    fputc('"', Out());
    PrintText(pstStr->pucData, pstStr->ulLength, 0);
    fputc('"', Out());
}

/* An item line of a list value (or the lead set with PrintSetItemLead). */
static const char *g_pcItemLead; /* NULL: the tool's own indented line */

/* Only the pointer is kept, not a copy, so the text must outlive every later print. NULL brings
   the default lead back. */
void PrintSetItemLead(const char *pcLead) { g_pcItemLead = pcLead; }

/* The default lead starts with the line break instead of ending with one. An item thus closes the
   line before it, and the last item leaves its line open for whatever the caller appends, such as
   the trailer tag. */
static void Item(void) { fputs(g_pcItemLead != NULL ? g_pcItemLead : "\n      - ", Out()); }

/* ---- building blocks of values ---- */

static void PrintValue(const HttpValue *pstValue) {
    /* The record itself must exist; callers holding an optional HttpValue test the pointer first.
       The string inside it may be NULL and then prints as (none). */
    if (pstValue->enValueType == HTTP_VALUE_TYPE_QUOTED_STRING) fputs("quoted ", Out());
    PrintQuoted(pstValue->pstrValue);
}

static void PrintNameValue(const HttpNameValue *pstNv) {
    PrintQuoted(pstNv->pstrName);
    /* A name without a value prints alone, while an empty value still prints the sign: "a" against
       "a" = "". */
    if (pstNv->stValue.pstrValue != NULL) {
        fputs(" = ", Out());
        PrintValue(&pstNv->stValue);
    }
}

static void PrintParams(uint32_t ulCount, HttpNameValue *const *ppstParams) {
    uint32_t i;
    /* The array pointer is tested together with the count, so a count without an array prints
       nothing instead of reading through NULL. The list printers below use the same guard. The
       item pointers themselves are not tested and must be valid. */
    for (i = 0; i < ulCount && ppstParams != NULL; i++) {
        fputs("; param ", Out());
        PrintNameValue(ppstParams[i]);
    }
}

static void PrintAcceptParam(const HttpAcceptParam *pstParam) {
    /* No record means the element had neither a q value nor extensions, and nothing is printed. If
       the record exists, the q part is always written, as (none) when its string is missing. */
    if (pstParam == NULL) return;
    fputs("; q ", Out());
    /* The q value is held as text, so it is shown as stored, for instance "0.50" and not a rounded
       number. */
    PrintQuoted(pstParam->pstQvalue);
    {
        uint32_t i;
        for (i = 0; i < pstParam->ulNoOfAcceptExt && pstParam->ppstAcceptExt != NULL; i++) {
            fputs("; ext ", Out());
            PrintNameValue(pstParam->ppstAcceptExt[i]);
        }
    }
}

/* Gives the absent mark a word of its own, so that it does not show up as 4294967295 behind the
   label. */
static void PrintNumber(const char *pcLabel, uint32_t ulValue) {
    if (ulValue == ABSENT_U32)
        fprintf(Out(), "%s absent", pcLabel);
    else
        fprintf(Out(), "%s %" PRIu32, pcLabel, ulValue);
}

void PrintDate(const HttpDate *pstDate) {
    static const char *const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (pstDate == NULL) {
        fputs("(none)", Out());
        return;
    }
    /* An RFC 850 date keeps its two-digit year as written. */
    fprintf(Out(), "%04u-%02u-%02u %02u:%02u:%02u", (unsigned)pstDate->usYear, (unsigned)pstDate->ucMonth,
           (unsigned)pstDate->ucDay, (unsigned)pstDate->ucHour, (unsigned)pstDate->ucMinute,
           (unsigned)pstDate->ucSecond);
    /* Weekdays 1 to 7 are Monday to Sunday in short form, 8 to 14 the same days written in full.
       For 9, (9 - 1) % 7 is 1, which gives "Tue", and 9 > 7 adds ", long name". A 0 or anything
       above 14 would miss the table's meaning and is printed as a number. */
    if (pstDate->ucWeekDay >= 1 && pstDate->ucWeekDay <= 14)
        fprintf(Out(), " (%s%s)", kDays[(pstDate->ucWeekDay - 1) % 7],
               pstDate->ucWeekDay > 7 ? ", long name" : "");
    else
        fprintf(Out(), " (weekday %u)", (unsigned)pstDate->ucWeekDay);
}

/* Names are joined with commas on the current line and never start an item line, so this can be
   used inside an item as well as for a whole value. An empty list prints nothing. */
static void PrintFieldNames(const HttpFieldNameList *pstList) {
    uint32_t i;
    for (i = 0; i < pstList->ulNoOfFieldName && pstList->ppstFieldName != NULL; i++) {
        if (i != 0) fputs(", ", Out());
        PrintQuoted(pstList->ppstFieldName[i]);
    }
}

/* Accepts NULL, which lets the If-Range printer pass whichever tag it has without a test of its
   own. */
static void PrintEntityTag(const HttpEntityTag *pstTag) {
    if (pstTag == NULL) {
        fputs("(none)", Out());
        return;
    }
    fputs(pstTag->bIsWeak ? "weak " : "strong ", Out());
    PrintQuoted(pstTag->pstrOpaqueTag);
}

static void PrintProduct(const HttpProduct *pstProduct) {
    if (pstProduct == NULL) {
        fputs("(none)", Out());
        return;
    }
    fputs("product ", Out());
    PrintQuoted(pstProduct->pstrProductName);
    /* The version is optional and left out when NULL; an empty one is still shown as version "". */
    if (pstProduct->pstrProductVersion != NULL) {
        fputs(" version ", Out());
        PrintQuoted(pstProduct->pstrProductVersion);
    }
}

static void PrintMediaType(const HttpMediaType *pstType) {
    PrintQuoted(pstType->pstrMediaType);
    fputs(" / ", Out());
    PrintQuoted(pstType->pstrSubMediaType);
    PrintParams(pstType->ulNoOfParameter, pstType->ppstParameter);
}

void PrintHostPort(const HttpHostPort *pstHostPort) {
    /* 64 bytes are more than the 46 that the longest IPv6 text needs with its terminator, so
       inet_ntop cannot fail here for lack of room. */
    char acText[64];
    if (pstHostPort == NULL) {
        fputs("(none)", Out());
        return;
    }
    switch (pstHostPort->enHostType) {
    case HTTP_HOST_TYPE_REG_NAME:
        fputs("name ", Out());
        PrintQuoted(pstHostPort->uHostContent.pstrRegName);
        break;
    case HTTP_HOST_TYPE_IPV4:
        /* The address bytes are handed over as stored, which inet_ntop takes to be network order.
           If the conversion fails the buffer is left unspecified, so it is cut to an empty string
           before it is printed. */
        if (inet_ntop(AF_INET, pstHostPort->uHostContent.aucIpAddr, acText, sizeof acText) == NULL)
            acText[0] = '\0';
        fprintf(Out(), "IPv4 %s", acText);
        break;
    case HTTP_HOST_TYPE_IPV6:
    case HTTP_HOST_TYPE_IPV6_V4:
        /* Both IPv6 kinds hold the same 16-byte form and take the same path; only the label tells
           them apart. Whether the tail appears in dotted form is up to inet_ntop. */
        if (inet_ntop(AF_INET6, pstHostPort->uHostContent.aucIpAddr, acText, sizeof acText) == NULL)
            acText[0] = '\0';
        fprintf(Out(), pstHostPort->enHostType == HTTP_HOST_TYPE_IPV6 ? "IPv6 [%s]" : "IPv6, IPv4 tail [%s]",
                acText);
        /* Zone 0 is a value like any other and is printed; only the absent mark suppresses the
           zone. */
        if (pstHostPort->ulScopeId != ABSENT_U32) fprintf(Out(), " zone %" PRIu32, pstHostPort->ulScopeId);
        break;
    default:
        fprintf(Out(), "host type %" PRIu32, pstHostPort->enHostType);
        break;
    }
    /* Any negative port means that none was given. Port 0 is not negative, so it prints as "port
       0". */
    if (pstHostPort->iPort < 0)
        fputs(", no port", Out());
    else
        fprintf(Out(), ", port %" PRId32, pstHostPort->iPort);
}

void PrintUri(const HttpUri *pstUri) {
    static const char *const kForms[] = {"?", "asterisk", "absolute", "relative", "abs_path",
                                         "authority"};
    if (pstUri == NULL) {
        fputs("(none)", Out());
        return;
    }
    /* The test keeps the index inside the six-entry table and also turns away 0, whose "?" entry
       only fills the slot so that the form number can be the index. */
    if (pstUri->enUriType >= 1 && pstUri->enUriType <= 5)
        fputs(kForms[pstUri->enUriType], Out());
    else
        fprintf(Out(), "form %" PRIu32, pstUri->enUriType);
    /* Only an absolute URI has a scheme; a scheme text on any other form is shown too. */
    if (pstUri->enUriType == HTTP_URI_TYPE_ABSOLUTE || pstUri->pstScheme != NULL) {
        /* Three outcomes: http without text stops at "scheme http", http with text adds the text
           as written, and any other kind leaves a trailing space for the string that follows. */
        if (pstUri->enScheme == HTTP_URI_SCHEME_HTTP) {
            fputs(", scheme http", Out());
            if (pstUri->pstScheme != NULL) fputs(" text ", Out());
        } else if (pstUri->enScheme == HTTP_URI_SCHEME_OTHER) {
            fputs(", scheme ", Out());
        } else {
            fprintf(Out(), ", scheme kind %" PRIu32 " ", pstUri->enScheme);
        }
        /* Only http without text skips the string. For the other kinds it is printed even when
           NULL, so a missing scheme text shows as (none). */
        if (pstUri->enScheme != HTTP_URI_SCHEME_HTTP || pstUri->pstScheme != NULL)
            PrintQuoted(pstUri->pstScheme);
    }
    /* The remaining parts are optional and tested by pointer, not by length. A query that is
       present but empty therefore prints as query "", while an absent one leaves no trace. */
    if (pstUri->pstUserInfo != NULL) {
        fputs(", userinfo ", Out());
        PrintQuoted(pstUri->pstUserInfo);
    }
    if (pstUri->pstHostPort != NULL) {
        fputs(", host ", Out());
        PrintHostPort(pstUri->pstHostPort);
    }
    if (pstUri->pstPath != NULL) {
        fputs(", path ", Out());
        PrintQuoted(pstUri->pstPath);
    }
    if (pstUri->pstQuery != NULL) {
        fputs(", query ", Out());
        PrintQuoted(pstUri->pstQuery);
    }
}

/* ---- the value of each header type ---- */

static void PrintAcceptCharset(const void *pv) {
    const HttpAcceptCharset *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfCharset && p->ppstAcptChrsetLst != NULL; i++) {
        const HttpCharset *c = p->ppstAcptChrsetLst[i];
        Item();
        /* The wildcard is recognised by the type, not by the text. If a wildcard record also
           carries a string, both are shown, so an inconsistent record stays visible. */
        if (c->enCharsetType != HTTP_CHARSET_TYPE_ALL) {
            PrintQuoted(c->pstrCharset);
        } else {
            fputs("any charset", Out());
            if (c->pstrCharset != NULL) {
                fputs(" with text ", Out());
                PrintQuoted(c->pstrCharset);
            }
        }
        if (c->pstQvalue != NULL) {
            fputs("; q ", Out());
            PrintQuoted(c->pstQvalue);
        }
    }
}

static void PrintAge(const void *pv) {
    PrintNumber("seconds", ((const HttpAgeHdr *)pv)->ulAgeValue);
}

static void PrintCacheControl(const void *pv) {
    static const char *const kNames[] = {
        "?",         "extension",    "no-cache",       "no-store", "max-age",
        "max-stale", "min-fresh",    "no-transform",   "only-if-cached",
        "public",    "private",      "must-revalidate", "proxy-revalidate", "s-maxage"};
    const HttpCacheCtrlHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfDirective && p->ppstDirective != NULL; i++) {
        const HttpCacheDirective *d = p->ppstDirective[i];
        Item();
        /* The bounds match the table, whose last index is 13. A new directive needs both a name at
           its own number and a higher bound here, or it is printed as a bare number. */
        if (d->enCacheCtrlType >= 1 && d->enCacheCtrlType <= 13)
            fputs(kNames[d->enCacheCtrlType], Out());
        else
            fprintf(Out(), "directive %" PRIu32, d->enCacheCtrlType);
        /* Every field that is set is shown, also one the directive does not carry. */
        if (d->enCacheCtrlType == HTTP_CACHE_CTRL_EXTENSION || d->pstrExtension != NULL) {
            fputs(d->enCacheCtrlType == HTTP_CACHE_CTRL_EXTENSION ? " " : " text ", Out());
            PrintQuoted(d->pstrExtension);
        }
        /* Tested against the absent mark rather than 0, since max-age=0 is meaningful: it prints
           "max-age = 0 s", while max-stale without a limit prints its name alone. */
        if (d->ulDeltaSeconds != ABSENT_U32) fprintf(Out(), " = %" PRIu32 " s", d->ulDeltaSeconds);
        if (d->stFieldNameList.ulNoOfFieldName != 0) {
            fputs(" fields ", Out());
            PrintFieldNames(&d->stFieldNameList);
        }
    }
}

static void PrintConnection(const void *pv) {
    static const char *const kNames[] = {"?", "extension", "close", "keep-alive", "upgrade"};
    const HttpConnectionHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfConnection && p->ppstConnectionList != NULL; i++) {
        const HttpConnectionVal *v = p->ppstConnectionList[i];
        Item();
        /* An extension is the one kind whose text is printed; the others are named from the table.
           The next test keeps the index within that table, and a value of 0 shows as "?". */
        if (v->enConnectionValue == HTTP_CONNECTION_EXTENSION) {
            fputs("extension ", Out());
            PrintQuoted(v->pstConnectionValue);
        } else if (v->enConnectionValue <= HTTP_CONNECTION_UPGRADE) {
            fputs(kNames[v->enConnectionValue], Out());
        } else {
            fprintf(Out(), "option %" PRIu32, v->enConnectionValue);
        }
    }
}

static void PrintContentEncoding(const void *pv) {
    const HttpContentEncodingHdr *p = pv;
    uint32_t i;
    /* The array holds string pointers directly, with no record per item, so a NULL entry is
       harmless and prints as (none). */
    for (i = 0; i < p->ulNoOfEncoding && p->ppstrContentEncodingType != NULL; i++) {
        Item();
        PrintQuoted(p->ppstrContentEncodingType[i]);
    }
}

static void PrintContentLength(const void *pv) {
    PrintNumber("bytes", ((const HttpContentLengthHdr *)pv)->ulContentLength);
}

static void PrintUriValue(const void *pv) { PrintUri(pv); }

static void PrintContentRange(const void *pv) {
    const HttpContentRangeHdr *p = pv;
    /* The range and the length have separate wildcard flags, and either one can be set alone.
       First 0, last 499 and length 1234 give "bytes 0-499 of 1234"; with the range flag set the
       same record gives "bytes * of 1234". */
    if (p->bIsRangeAsterisk)
        fputs("bytes *", Out());
    else
        fprintf(Out(), "bytes %" PRIu32 "-%" PRIu32, p->ulFirstBytePos, p->ulLastBytePos);
    if (p->bIsLengthAsterisk)
        fputs(" of *", Out());
    else
        fprintf(Out(), " of %" PRIu32, p->ulInstanceLength);
}

static void PrintContentType(const void *pv) { PrintMediaType(pv); }

static void PrintCookie(const void *pv) {
    const HttpHdrCookie *p = pv;
    uint32_t i;
    /* The version belongs to the whole header, so it comes before the first item and stays on the
       header's own line. Its leading space is needed because PrintTypedValue writes only ":" for
       this type. */
    if (p->stCookieVersion.pstValue != NULL) {
        fputs(" version ", Out());
        PrintValue(p->stCookieVersion.pstValue);
    }
    for (i = 0; i < p->ulNoOfCookieValue && p->ppstCookieValue != NULL; i++) {
        const HttpCookieValue *c = p->ppstCookieValue[i];
        Item();
        PrintNameValue(&c->stNameValue);
        if (c->pstPathValue != NULL) {
            fputs("; path ", Out());
            PrintValue(c->pstPathValue);
        }
        if (c->pstDominValue != NULL) {
            fputs("; domain ", Out());
            PrintValue(c->pstDominValue);
        }
    }
}

static void PrintDateValue(const void *pv) { PrintDate(pv); }

/* An Expires text that is not a date is kept as a value with the year 0xFFFF. */
static void PrintExpires(const void *pv) {
    /* This has to come before PrintDate, which would print the mark as an ordinary year, 65535. */
    if (((const HttpDate *)pv)->usYear == 0xFFFFu)
        fputs("not a date (year 0xFFFF): already expired", Out());
    else
        PrintDate(pv);
}

static void PrintEtag(const void *pv) { PrintEntityTag(((const HttpEtagHdr *)pv)->pstEntityTag); }

static void PrintExpect(const void *pv) {
    const HttpExpectHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfExpect && p->ppstExpect != NULL; i++) {
        const HttpExpectation *e = p->ppstExpect[i];
        Item();
        /* The extension record is looked at only for other kinds, and it is checked for NULL
           before its members are reached, because PrintNameValue and PrintParams take parts of it. */
        if (e->enExpectType == HTTP_EXPECT_100_CONTINUE) {
            fputs("100-continue", Out());
        } else if (e->pstExpectExt == NULL) {
            fputs("extension (none)", Out());
        } else {
            fputs("extension ", Out());
            PrintNameValue(&e->pstExpectExt->stNameValue);
            PrintParams(e->pstExpectExt->ulNoOfParameter, e->pstExpectExt->ppstParameter);
        }
    }
}

static void PrintHost(const void *pv) { PrintHostPort(pv); }

static void PrintIfMatch(const void *pv) {
    const HttpIfMatchHdr *p = pv;
    uint32_t i;
    /* Serves both If-Match and If-None-Match. The text starts with a space since the caller has
       written only ":". Tags held next to the wildcard are still listed below it. */
    if (p->bIsAll) fputs(" any (*)", Out());
    for (i = 0; i < p->ulNoOfEntityTag && p->ppstEntityTag != NULL; i++) {
        Item();
        PrintEntityTag(p->ppstEntityTag[i]);
    }
}

static void PrintIfRange(const void *pv) {
    const HttpIfRangeHdr *p = pv;
    /* The flag decides which form is the real value. The other one is added with "too" if it is
       also set. The chosen one may be NULL, which PrintEntityTag and PrintDate show as (none). */
    if (p->bIsEntityTag) {
        fputs("entity-tag ", Out());
        PrintEntityTag(p->pstEntityTag);
        if (p->pstDate != NULL) {
            fputs(", date too ", Out());
            PrintDate(p->pstDate);
        }
    } else {
        fputs("date ", Out());
        PrintDate(p->pstDate);
        if (p->pstEntityTag != NULL) {
            fputs(", entity-tag too ", Out());
            PrintEntityTag(p->pstEntityTag);
        }
    }
}

static void PrintPragma(const void *pv) {
    const HttpPragmaHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfDirective && p->ppstDirective != NULL; i++) {
        const HttpPragmaDirective *d = p->ppstDirective[i];
        Item();
        /* Every kind other than no-cache is read as an extension, a name with an optional value. */
        if (d->enPragmaType == HTTP_PRAGMA_NO_CACHE) {
            fputs("no-cache", Out());
        } else {
            fputs("extension ", Out());
            PrintNameValue(&d->stExtension);
        }
    }
}

static void PrintRange(const void *pv) {
    const HttpRangeHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfByteSet && p->ppstByteRangeSet != NULL; i++) {
        const HttpByteRangeSpec *r = p->ppstByteRangeSet[i];
        Item();
        /* A missing first position marks the suffix form: bytes=-500 holds only the suffix length
           and prints "last bytes 500". Fields that do not belong to the form are appended when
           set, not hidden. */
        if (r->ulFirstBytePos == ABSENT_U32) {
            PrintNumber("last bytes", r->ulSuffixLength);
            if (r->ulLastBytePos != ABSENT_U32) fprintf(Out(), ", to %" PRIu32, r->ulLastBytePos);
        } else {
            PrintNumber("from", r->ulFirstBytePos);
            /* First 500 and last 999 give "from 500 to 999"; first 9500 with no last position
               gives "from 9500 to the end". */
            fputs(r->ulLastBytePos == ABSENT_U32 ? " to the end" : " to", Out());
            if (r->ulLastBytePos != ABSENT_U32) fprintf(Out(), " %" PRIu32, r->ulLastBytePos);
            if (r->ulSuffixLength != ABSENT_U32) fprintf(Out(), ", last bytes %" PRIu32, r->ulSuffixLength);
        }
    }
}

static void PrintCookieAv(const HttpCookieAv *pstAv) {
    static const char *const kNames[] = {"?",       "Comment", "Domain",     "Max-Age",
                                         "Path",    "Secure",  "Version",    "CommentURL",
                                         "Discard", "Port"};
    uint32_t i;
    /* Unknown kinds leave before the table is indexed and before the union is read, since the kind
       is the only thing that says which member holds the value. A kind added below the upper limit
       needs its own entry in kNames. */
    if (pstAv->enCookieAv == HTTP_COOKIE_AV_NONE || pstAv->enCookieAv >= HTTP_COOKIE_AV_BUTT) {
        fprintf(Out(), "; attribute %" PRIu32, pstAv->enCookieAv);
        return;
    }
    fprintf(Out(), "; %s", kNames[pstAv->enCookieAv]);
    switch (pstAv->enCookieAv) {
    /* These two are flags: their presence is the whole meaning, so the value member is not read. */
    case HTTP_COOKIE_AV_SECURE:
    case HTTP_COOKIE_AV_DISCARD:
        break;
    case HTTP_COOKIE_AV_VERSION:
        fprintf(Out(), " %" PRIu32, pstAv->unCookieAv.ulVersion);
        break;
    case HTTP_COOKIE_AV_COMMENT_URL:
        fputc(' ', Out());
        PrintQuoted(pstAv->unCookieAv.pstCommentURL);
        break;
    case HTTP_COOKIE_AV_PORT:
        /* The ports follow the name as one list, so 80 and 8080 print as "; Port 80,8080". An
           attribute without any ports prints just "; Port". */
        for (i = 0; i < pstAv->unCookieAv.stPortList.ulNoOfPort &&
                    pstAv->unCookieAv.stPortList.pulPort != NULL;
             i++)
            fprintf(Out(), "%s%" PRIu32, i == 0 ? " " : ",", pstAv->unCookieAv.stPortList.pulPort[i]);
        break;
    /* Comment, Domain, Max-Age and Path share the stValue member, so Max-Age is shown as its text
       and not as a number. An attribute that uses another union member must get its own case, or
       this branch would misread it. */
    default:
        fputc(' ', Out());
        PrintValue(&pstAv->unCookieAv.stValue);
        break;
    }
}

static void PrintSetCookie(const void *pv) {
    const HttpSetCookie *p = pv;
    uint32_t i;
    uint32_t j;
    for (i = 0; i < p->ulNoOfCookie && p->ppstCookieList != NULL; i++) {
        const HttpCookie *c = p->ppstCookieList[i];
        Item();
        PrintNameValue(&c->stNameValue);
        /* Attributes stay on the line of their cookie, each starting with "; ", so one item line
           is one complete cookie. */
        for (j = 0; j < c->ulNoOfCookieAv && c->ppstCookieAv != NULL; j++)
            PrintCookieAv(c->ppstCookieAv[j]);
    }
}

static void PrintTransferEncoding(const void *pv) {
    const HttpTransferEncodingHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfTransCoding && p->ppstTransCoding != NULL; i++) {
        const HttpTransCoding *c = p->ppstTransCoding[i];
        Item();
        if (c->enTransCodingType == HTTP_TRANS_CODING_CHUNKED) {
            fputs("chunked", Out());
        } else {
            fputs("extension ", Out());
            PrintQuoted(c->pstrExtEncodingAttr);
        }
        /* Runs for both kinds, so parameters attached to chunked are shown as well. */
        PrintParams(c->ulNoOfParameter, c->ppstParameter);
    }
}

static void PrintUserAgent(const void *pv) {
    const HttpUserAgentHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfUserAgentVal && p->ppstUserAgentVal != NULL; i++) {
        const HttpUserAgentVal *v = p->ppstUserAgentVal[i];
        Item();
        /* The type selects the union member. Anything that is not a comment is read as a product,
           so the two must agree before the pointer is used. */
        if (v->enUserAgentValType == HTTP_USER_AGENT_COMMENT) {
            fputs("comment ", Out());
            PrintQuoted(v->uUserAgentVal.pstComment);
        } else {
            PrintProduct(v->uUserAgentVal.pstProduct);
        }
    }
}

static void PrintVary(const void *pv) {
    const HttpVaryHdr *p = pv;
    /* This value stays on one line. When names are held beside the wildcard, the longer text joins
       the two, as in: any (*) and "Accept". */
    if (p->bIsAll) fputs(p->stFieldNameList.ulNoOfFieldName != 0 ? "any (*) and " : "any (*)", Out());
    PrintFieldNames(&p->stFieldNameList);
}

static void PrintWarning(const void *pv) {
    const HttpWarningHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfWarningValue && p->ppstWarningValue != NULL; i++) {
        const HttpWarningValue *w = p->ppstWarningValue[i];
        Item();
        fprintf(Out(), "code %" PRIu32 ", agent ", w->enWarnCode);
        /* The agent is embedded in the record, so its address is never NULL and a missing agent
           shows as "" rather than (none). The text is a pointer and can be absent. */
        PrintQuoted(&w->stWarnAgent);
        fputs(", text ", Out());
        PrintQuoted(w->pstrWarnText);
        if (w->pstWarnDate != NULL) {
            fputs(", date ", Out());
            PrintDate(w->pstWarnDate);
        }
    }
}

/* A wildcard part of a media range; one that also holds a string shows it. */
static void PrintRangePart(uint32_t bAll, const HttpSmString *pstStr) {
    if (!bAll) {
        PrintQuoted(pstStr);
        return;
    }
    fputc('*', Out());
    if (pstStr != NULL) {
        fputs(" with text ", Out());
        PrintQuoted(pstStr);
    }
}

static void PrintAccept(const void *pv) {
    const HttpAccept *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfAcceptVal && p->ppstAcceptVal != NULL; i++) {
        const HttpMediaRange *r = p->ppstAcceptVal[i];
        Item();
        PrintRangePart(r->bAllMediaType, r->pstrMediaType);
        fputs(" / ", Out());
        PrintRangePart(r->bAllSubMediaType, r->pstrSubMediaType);
        PrintParams(r->ulNoOfParameter, r->ppstParameter);
        PrintAcceptParam(r->pstAcptParam);
    }
}

static void PrintUpgrade(const void *pv) {
    const HttpUpgradeHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfUpgradeVal && p->ppstUpgradeVal != NULL; i++) {
        Item();
        PrintProduct(p->ppstUpgradeVal[i]->pstProduct);
    }
}

static void PrintSoapAction(const void *pv) {
    const HttpSOAPActionHdr *p = pv;
    /* A NULL string is reported as the word empty, without quotes, which keeps it apart from a
       string of length 0, printed as "". */
    if (p->pstrSOAPAction == NULL)
        fputs("empty", Out());
    else
        PrintQuoted(p->pstrSOAPAction);
}

/* Kinds outside the three known ones are printed by number, so the string member is read only for
   an extension. PrintQop follows the same pattern. */
static void PrintDigestAlgorithm(const HttpDigestAlgorithm *pstAlg) {
    if (pstAlg->enAlgorithmType == HTTP_DIGEST_ALGORITHM_MD5)
        fputs("MD5", Out());
    else if (pstAlg->enAlgorithmType == HTTP_DIGEST_ALGORITHM_MD5_SESS)
        fputs("MD5-sess", Out());
    else if (pstAlg->enAlgorithmType == HTTP_DIGEST_ALGORITHM_EXTENSION)
        PrintQuoted(pstAlg->pstrExtAlgorithm);
    else
        fprintf(Out(), "algorithm kind %" PRIu32, pstAlg->enAlgorithmType);
}

static void PrintQop(const HttpQopValue *pstQop) {
    if (pstQop->enQopValueType == HTTP_QOP_AUTH)
        fputs("auth", Out());
    else if (pstQop->enQopValueType == HTTP_QOP_AUTH_INT)
        fputs("auth-int", Out());
    else if (pstQop->enQopValueType == HTTP_QOP_EXTENSION)
        PrintQuoted(pstQop->pstrQopValueType);
    else
        fprintf(Out(), "qop kind %" PRIu32, pstQop->enQopValueType);
}

static void PrintDigestResponse(const HttpDigestResponse *pstResp) {
    static const char *const kNames[] = {"?",      "username", "realm",     "nonce",
                                         "uri",    "response", "algorithm", "cnonce",
                                         "opaque", "qop",      "nc"};
    const uint32_t t = pstResp->enDigestType;
    /* The limits guard both the name table and the union, as in PrintCookieAv. */
    if (t == HTTP_DIGEST_RESP_NONE || t >= HTTP_DIGEST_RESP_BUTT) {
        fprintf(Out(), "parameter %" PRIu32, t);
        return;
    }
    /* An auth-param has no entry in kNames and brings its own name, so it must return before the
       table is indexed. */
    if (t == HTTP_DIGEST_RESP_AUTH_PARAM) {
        fputs("auth-param ", Out());
        PrintNameValue(&pstResp->u.stAuthParam);
        return;
    }
    fprintf(Out(), "%s ", kNames[t]);
    /* The algorithm and qop members are records, not string pointers, so they have to be picked
       out before the last branch, which reads all remaining kinds through one member. That works
       as long as those members share the same pointer type. */
    if (t == HTTP_DIGEST_RESP_ALGORITHM)
        PrintDigestAlgorithm(&pstResp->u.stAlgorithm);
    else if (t == HTTP_DIGEST_RESP_MESSAGE_QOP)
        PrintQop(&pstResp->u.stMessageQop);
    else
        PrintQuoted(pstResp->u.pstUserName); /* every other kind is one string */
}

static void PrintAuthorization(const void *pv) {
    const HttpAuthorization *p = pv;
    uint32_t i;
    /* Everything that is not Basic is treated as Digest. The Basic credentials are shown as the
       stored text without decoding. Both texts begin with a space because only ":" has been
       written so far. */
    if (p->enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
        fputs(" Basic, credentials ", Out());
        PrintQuoted(p->pstBase64UserPass);
        return;
    }
    fputs(" Digest", Out());
    for (i = 0; i < p->ulNoOfDigestResponse && p->ppstDigestResponse != NULL; i++) {
        Item();
        PrintDigestResponse(p->ppstDigestResponse[i]);
    }
}

static void PrintDigestChallenge(const HttpDigestChallenge *pstChal) {
    static const char *const kNames[] = {"?",     "realm",     "domain", "nonce",
                                         "opaque", "stale",    "algorithm", "qop"};
    const uint32_t t = pstChal->enDigestType;
    uint32_t i;
    /* The same order as in PrintDigestResponse: range check, then the auth-param, which has no
       table entry, and only then the name lookup. */
    if (t == HTTP_DIGEST_CHAL_NONE || t >= HTTP_DIGEST_CHAL_BUTT) {
        fprintf(Out(), "parameter %" PRIu32, t);
        return;
    }
    if (t == HTTP_DIGEST_CHAL_AUTH_PARAM) {
        fputs("auth-param ", Out());
        PrintNameValue(&pstChal->u.stAuthParam);
        return;
    }
    fprintf(Out(), "%s ", kNames[t]);
    switch (t) {
    case HTTP_DIGEST_CHAL_STALE:
        /* 0 and 1 are shown as words. Any other number is shown as it is, so an unexpected value
           is not mistaken for true. */
        if (pstChal->u.ulStale <= 1)
            fputs(pstChal->u.ulStale ? "true" : "false", Out());
        else
            fprintf(Out(), "%" PRIu32, pstChal->u.ulStale);
        break;
    case HTTP_DIGEST_CHAL_ALGORITHM:
        PrintDigestAlgorithm(&pstChal->u.stAlgorithm);
        break;
    case HTTP_DIGEST_CHAL_QOP_OPTIONS:
        /* The offered qop values are listed with commas, while PrintAuthenticate separates whole
           parameters with semicolons, so the two levels can be told apart on one line. */
        for (i = 0; i < pstChal->u.stQopOptions.ulNoOfQopValues &&
                    pstChal->u.stQopOptions.ppstQopValue != NULL;
             i++) {
            if (i != 0) fputs(", ", Out());
            PrintQop(pstChal->u.stQopOptions.ppstQopValue[i]);
        }
        break;
    default:
        PrintQuoted(pstChal->u.pstRealm); /* every other kind is one string */
        break;
    }
}

static void PrintAuthenticate(const void *pv) {
    const HttpAuthenticate *p = pv;
    uint32_t i;
    uint32_t j;
    for (i = 0; i < p->ulNoOfChallenge && p->ppstChallenge != NULL; i++) {
        const HttpChallenge *c = p->ppstChallenge[i];
        Item();
        if (c->enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
            fputs("Basic, realm ", Out());
            PrintQuoted(c->pstrBasicRealm);
            /* Basic has just a realm, so the digest parameters are not visited. */
            continue;
        }
        fputs("Digest", Out());
        for (j = 0; j < c->ulNoOfDigestChallenge && c->ppstDigestChallenge != NULL; j++) {
            /* The parameters stay on the line of their challenge, unlike those in
               PrintAuthorization, because here the item lines are already used for the challenges.
               A result looks like: Digest: realm "a"; nonce "b". */
            fputs(j == 0 ? ": " : "; ", Out());
            PrintDigestChallenge(c->ppstDigestChallenge[j]);
        }
    }
}

static void PrintTE(const void *pv) {
    const HttpTEHdr *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfTCodings && p->ppstTCoding != NULL; i++) {
        const HttpTCoding *c = p->ppstTCoding[i];
        Item();
        /* Trailers is a bare keyword, so parameters and the q value are looked at only for the
           other codings. */
        if (c->enTCodingType == HTTP_TCODING_TRAILERS) {
            fputs("trailers", Out());
            continue;
        }
        PrintQuoted(c->pstrTransferExtTkn);
        PrintParams(c->ulNoOfParameter, c->ppstParameter);
        PrintAcceptParam(c->pstAcptParam);
    }
}

static void PrintTrailer(const void *pv) { PrintFieldNames(pv); }

static void PrintAcceptPatch(const void *pv) {
    const HttpAcceptPatch *p = pv;
    uint32_t i;
    for (i = 0; i < p->ulNoOfAcceptPatchMedia && p->ppstMediaType != NULL; i++) {
        Item();
        PrintMediaType(p->ppstMediaType[i]);
    }
}

/* One signature for all value types, so that a table can choose the printer. Each printer converts
   the pointer to the record of its own header type without any check, so type and record must
   belong together. NULL is kept away by PrintTypedValue. */
typedef void (*ValuePrinter)(const void *pvHdr);

/* Connects a header type with its name and printer. Rows are found by position, so the table must
   follow the numbering of the types: a row put in the wrong place would shift every later one and
   hand records to the wrong printer. */
typedef struct {
    const char *pcName;
    ValuePrinter pfnPrint;
    uint32_t bItemLines; /* the printer puts each item on a line of its own */
} HdrTypeRow;

/* Row t - 2 is header type t. */
static const HdrTypeRow kHdrTypes[HTTP_HDR_TYPE_BUTT - 2] = {
    {"Accept-Charset", PrintAcceptCharset, 1},
    {"Age", PrintAge, 0},
    {"Cache-Control", PrintCacheControl, 1},
    {"Connection", PrintConnection, 1},
    {"Content-Encoding", PrintContentEncoding, 1},
    {"Content-Length", PrintContentLength, 0},
    {"Content-Location", PrintUriValue, 0},
    {"Content-Range", PrintContentRange, 0},
    {"Content-Type", PrintContentType, 0},
    {"Cookie", PrintCookie, 1},
    {"Date", PrintDateValue, 0},
    {"ETag", PrintEtag, 0},
    {"Expect", PrintExpect, 1},
    {"Expires", PrintExpires, 0},
    {"Host", PrintHost, 0},
    {"If-Match", PrintIfMatch, 1},
    {"If-Modified-Since", PrintDateValue, 0},
    {"If-None-Match", PrintIfMatch, 1},
    {"If-Range", PrintIfRange, 0},
    {"If-Unmodified-Since", PrintDateValue, 0},
    {"Last-Modified", PrintDateValue, 0},
    {"Location", PrintUriValue, 0},
    {"Pragma", PrintPragma, 1},
    {"Range", PrintRange, 1},
    {"Set-Cookie", PrintSetCookie, 1},
    {"Transfer-Encoding", PrintTransferEncoding, 1},
    {"User-Agent", PrintUserAgent, 1},
    {"Vary", PrintVary, 0},
    {"Warning", PrintWarning, 1},
    {"Set-Cookie2", PrintSetCookie, 1},
    {"Accept", PrintAccept, 1},
    {"Upgrade", PrintUpgrade, 1},
    {"SOAPAction", PrintSoapAction, 0},
    {"Authorization", PrintAuthorization, 1},
    {"Proxy-Authorization", PrintAuthorization, 1},
    {"WWW-Authenticate", PrintAuthenticate, 1},
    {"Proxy-Authenticate", PrintAuthenticate, 1},
    {"TE", PrintTE, 1},
    {"Trailer", PrintTrailer, 0},
    {"Accept-Patch", PrintAcceptPatch, 1},
};

static const HdrTypeRow *Row(uint32_t enHdrType) {
    /* Besides rejecting unknown types, the lower test keeps the unsigned subtraction below from
       wrapping round to a huge index. */
    if (enHdrType < HTTP_HDR_TYPE_ACCEPT_CHARSET || enHdrType >= HTTP_HDR_TYPE_BUTT) return NULL;
    return &kHdrTypes[enHdrType - HTTP_HDR_TYPE_ACCEPT_CHARSET];
}

/* Gives NULL for a type without a row, which callers must handle before printing. The text is
   static and must not be freed. */
const char *HdrTypeName(uint32_t enHdrType) {
    const HdrTypeRow *r = Row(enHdrType);
    return r == NULL ? NULL : r->pcName;
}

void PrintTypedValue(uint32_t enHdrType, const void *pvHdr) {
    const HdrTypeRow *r = Row(enHdrType);
    /* Item lines bring their own line break, so only ":" is written and no trailing space is left
       behind. A missing record goes to the lower path even for these types, so its note follows on
       the same line. */
    if (pvHdr != NULL && r != NULL && r->bItemLines) {
        fputs(":", Out());
        r->pfnPrint(pvHdr);
        return;
    }
    fputs(": ", Out());
    if (pvHdr == NULL) {
        fputs("(no value record)", Out());
    } else if (r == NULL || r->pfnPrint == NULL) {
        fputs("(typed; this tool has no printer for it)", Out());
    } else {
        r->pfnPrint(pvHdr);
    }
}

uint32_t HdrSetHas(const HttpHdrBit *pstSet, uint32_t enHdrType) {
    /* The set has room for types 1 to 64. Type 0 would wrap in the subtraction and larger ones
       would index past the second word, so both count as not in the set. */
    if (enHdrType == 0 || enHdrType > 64) return 0;
    /* Type t is bit (t - 1) % 32 of word (t - 1) / 32. For type 34 that is 33 / 32 = 1 and 33 % 32
       = 1, the second bit of the second word. */
    return (pstSet->aulHdrBit[(enHdrType - 1) / 32] >> ((enHdrType - 1) % 32)) & 1u;
}

void PrintHdrSet(const HttpHdrBit *pstSet) {
    uint32_t t;
    uint32_t n = 0;
    /* Walks all 64 bits and not just the named types, so a bit without a table row still appears,
       as "type (n)". */
    for (t = 1; t <= 64; t++) {
        const char *pcName;
        if (!HdrSetHas(pstSet, t)) continue;
        pcName = HdrTypeName(t);
        fprintf(Out(), "%s%s (%" PRIu32 ")", n == 0 ? "" : ", ", pcName != NULL ? pcName : "type", t);
        n++;
    }
    if (n == 0) fputs("none", Out());
}

/* ---- start line ---- */

static void PrintMethod(const HttpMethod *pstMethod) {
    static const char *const kNames[] = {"?",   "extension", "OPTIONS", "GET",     "HEAD", "POST",
                                         "PUT", "DELETE",    "TRACE",   "CONNECT", "PATCH"};
    /* The extension kind is handled first because its real name is in the string; the table would
       only give the word. The next test keeps larger values out of the table. */
    if (pstMethod->enMethodType == HTTP_METHOD_EXTENSION) {
        fputs("extension ", Out());
        PrintQuoted(pstMethod->pstrMethodType);
    } else if (pstMethod->enMethodType <= HTTP_METHOD_PATCH) {
        fputs(kNames[pstMethod->enMethodType], Out());
    } else {
        fprintf(Out(), "method %" PRIu32, pstMethod->enMethodType);
    }
}

void PrintStartLine(const HttpMsg *pstMsg) {
    /* Selects the union member: exactly 1 means a request line, and any other value is read as a
       status line. */
    if (pstMsg->bRequest == 1) {
        const HttpRequestLine *l = &pstMsg->unStartLine.stRequestLine;
        fputs("start line: request\n", Out());
        fputs("  method    ", Out());
        PrintMethod(&l->stMethod);
        fputs("\n  uri       ", Out());
        PrintUri(&l->stRequestURI);
        fprintf(Out(), "\n  version   HTTP/%u.%u\n", (unsigned)l->stHttpVersion.ucMajor,
               (unsigned)l->stHttpVersion.ucMinor);
    } else {
        const HttpStatusLine *l = &pstMsg->unStartLine.stStatusLine;
        fputs("start line: response\n", Out());
        fprintf(Out(), "  version   HTTP/%u.%u\n", (unsigned)l->stHttpVersion.ucMajor,
               (unsigned)l->stHttpVersion.ucMinor);
        fprintf(Out(), "  status    %" PRIu32 "\n", l->ulHttpStatusCode);
        fputs("  reason    ", Out());
        /* The phrase is embedded and has no pointer of its own to be NULL, so missing data is
           turned into a NULL string here. That makes an absent phrase (none), while one that
           points to data but has length 0 stays "". */
        PrintQuoted(l->stReasonPhrase.pucData == NULL ? NULL : &l->stReasonPhrase);
        fputc('\n', Out());
    }
}

/* ---- headers ---- */

int TakeHdrSnapshot(const HttpHdrLst *pstHdr, HdrSnapshot *pstSnap) {
    int32_t i;
    /* Clearing first leaves the array pointer NULL on every early return, so FreeHdrSnapshot can
       be called whatever the result. An older snapshot in the same record must be freed
       beforehand, or its array is lost. */
    memset(pstSnap, 0, sizeof *pstSnap);
    /* The bits are copied by value, so later changes to the message do not reach the snapshot.
       That difference is what PrintHeaders compares. */
    pstSnap->stHdrBit = pstHdr->stHdrBit;
    pstSnap->iExt = pstHdr->iNoofExtHdrs;
    pstSnap->iUndec = pstHdr->iNoofUndecHdrs;
    /* Nothing to record is a success without an array. The test also stops a negative count from
       becoming a huge size in the allocation. */
    if (pstSnap->iUndec <= 0) return 0;
    pstSnap->pulUndecValues = calloc((size_t)pstSnap->iUndec, sizeof(uint32_t));
    /* On failure the count is already set while the array is NULL, so such a snapshot must not be
       given to PrintHeaders, which reads the array for every index below the count. */
    if (pstSnap->pulUndecValues == NULL) return -1;
    /* Stores the number of values per entry by position. The comparison later holds only if
       existing entries keep their place and new ones are added at the end. */
    for (i = 0; i < pstSnap->iUndec; i++)
        pstSnap->pulUndecValues[i] = pstHdr->ppUndecHdrs[i]->ulNoOfValue;
    return 0;
}

static const char *TrailerTag(int bTrailer) { return bTrailer ? "   (trailer)" : ""; }

/* The label carries no colon because PrintTypedValue writes it. If the library returns no record
   for the type, that function prints its note instead of a value. */
static void PrintTyped(const HttpMsg *pstMsg, uint32_t enHdrType, int bTrailer) {
    fputs("    typed", Out());
    PrintTypedValue(enHdrType, HttpApiDsmGetHdrFromMsg(enHdrType, pstMsg));
    fprintf(Out(), "%s\n", TrailerTag(bTrailer));
}

/* Works in three passes: headers with kept text, decoded headers without text, then extension
   headers. The snapshot is optional and serves only to tag what arrived after it was taken; with
   NULL nothing is tagged as a trailer. */
void PrintHeaders(const HttpMsg *pstMsg, const HdrSnapshot *pstSnap) {
    const HttpHdrLst *h = &pstMsg->stHeader;
    /* Collects the types printed in the first pass, so that the second does not print them again. */
    HttpHdrBit stShown = {{0, 0}};
    int32_t i;
    uint32_t t;
    fputs("headers:\n", Out());
    /* Known headers kept as text, in the order their types first came. */
    for (i = 0; i < h->iNoofUndecHdrs; i++) {
        const HttpUndecodeHdr *u = h->ppUndecHdrs[i];
        /* The number of values that are not trailers. If the snapshot counted 1 and there are now
           3, the values at index 1 and 2 are tagged. An entry beyond the snapshot's count is new
           as a whole and gets 0. Without a snapshot the full count is used, so no value is tagged. */
        const uint32_t ulOld = (pstSnap != NULL && i < pstSnap->iUndec)
                                   ? pstSnap->pulUndecValues[i]
                                   : (pstSnap != NULL ? 0 : u->ulNoOfValue);
        uint32_t j;
        for (j = 0; j < u->ulNoOfValue; j++) {
            fputs("  ", Out());
            PrintText(u->strHdrName.pucData, u->strHdrName.ulLength, 0);
            fputs(": ", Out());
            PrintQuoted(u->ppstValue[j]);
            fprintf(Out(), "%s\n", TrailerTag(j >= ulOld));
        }
        /* The typed value is tagged only if the type was not decoded at all at the time of the
           snapshot. When later lines merely add to a type decoded before, just their text lines
           carry the tag. */
        if (HdrSetHas(&h->stHdrBit, u->enHdrType))
            PrintTyped(pstMsg, u->enHdrType,
                       pstSnap != NULL && !HdrSetHas(&pstSnap->stHdrBit, u->enHdrType));
        /* A type can be decoded and have a bad line at once, in which case both are shown. The
           note about text is left for types with neither bit, so a failed parse is not reported as
           a type that is never decoded. */
        if (HdrSetHas(&h->stBadValueHdrBit, u->enHdrType))
            fputs("    bad value: a line of this type did not parse and was dropped\n", Out());
        else if (!HdrSetHas(&h->stHdrBit, u->enHdrType))
            fputs("    kept as text: this type is not decoded\n", Out());
        /* Uses the same word and bit as HdrSetHas but without its range test, so it relies on the
           entry's type being from 1 to 64. */
        stShown.aulHdrBit[(u->enHdrType - 1) / 32] |= 1u << ((u->enHdrType - 1) % 32);
    }
    /* Decoded headers whose text was not kept. */
    for (t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t < HTTP_HDR_TYPE_BUTT; t++) {
        if (HdrSetHas(&stShown, t)) continue;
        if (HdrSetHas(&h->stHdrBit, t)) {
            fprintf(Out(), "  %s\n", HdrTypeName(t));
            PrintTyped(pstMsg, t, pstSnap != NULL && !HdrSetHas(&pstSnap->stHdrBit, t));
        }
        if (HdrSetHas(&h->stBadValueHdrBit, t)) {
            /* The name has already been printed above if the type was also decoded; it is needed
               here only when the bad value is all there is. */
            if (!HdrSetHas(&h->stHdrBit, t)) fprintf(Out(), "  %s\n", HdrTypeName(t));
            fputs("    bad value: a line of this type did not parse and was dropped\n", Out());
        }
    }
    for (i = 0; i < h->iNoofExtHdrs; i++) {
        const HttpExtHdr *e = h->ppExtHdrs[i];
        fputs("  ", Out());
        PrintText(e->stHeadName.pucData, e->stHeadName.ulLength, 0);
        fputs(": ", Out());
        PrintQuoted(&e->stHeadValue);
        /* Extension headers are compared by position: those at or after the count in the snapshot
           were added later. */
        fprintf(Out(), "   (extension header)%s\n", TrailerTag(pstSnap != NULL && i >= pstSnap->iExt));
    }
    /* Looks at both bit sets as well as the two lists, since a header may have left only a decoded
       value or only a bad-value mark. Both words of each set are needed to cover all 64 types. */
    if (h->iNoofUndecHdrs == 0 && h->iNoofExtHdrs == 0 && h->stHdrBit.aulHdrBit[0] == 0 &&
        h->stHdrBit.aulHdrBit[1] == 0 && h->stBadValueHdrBit.aulHdrBit[0] == 0 &&
        h->stBadValueHdrBit.aulHdrBit[1] == 0)
        fputs("  none\n", Out());
}

/* Releases only the array; the record belongs to the caller. Resetting the pointer makes a second
   call harmless, but the counts stay, so the snapshot must be taken again before it is used for
   printing. */
void FreeHdrSnapshot(HdrSnapshot *pstSnap) {
    free(pstSnap->pulUndecValues);
    pstSnap->pulUndecValues = NULL;
}
