// Field-by-field comparison of two messages of the model: start line, the typed value of every
// header type 2 to 41, the header sets, extension and raw headers and the body. Each difference
// is reported with the path of the field ("Accept[1].aparam.q: \"a\" vs \"b\""), and a header
// that differs also with both values as the codec tool prints them. Header-only and free of any
// test framework, so the round-trip fuzz target and the unit tests share it.
//
// What "equal" allows, as the codec defines it (see DiffOptions for the transfer length):
// - a two-digit year of the first message may stand widened in the second (the date writer
//   widens it), a long day name (weekday 8 to 14) may stand as the same day by its short name,
//   and an Expires that did not decode (year 0xFFFF) is compared by its year only;
// - fields a record marks as unused are not compared (the type strings of "*" media ranges, the
//   extension token of a non-extension Connection or TE item, the scheme of a URI that is not
//   absolute and the scheme text of "http");
// - a value type other than 1 is a token, whatever its number;
// - the IPv6 scope id, which the writer never writes, and the dotted form of an IPv6 address
//   (type 4) that is neither IPv4-mapped nor IPv4-compatible, which the writer writes in groups;
// - a status line without a reason phrase of its own gains the reason of its code.
#ifndef ZORFUZZ_MODEL_DIFF_H
#define ZORFUZZ_MODEL_DIFF_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec_tables.h"
#include "dsm_internal.h"
#include "msg_print.h"
#include "zorhttp/dsm.h"

namespace zorfuzz {

// Walks two decoded messages in step and collects a text line for each field that differs. Msg
// takes the start line, the headers and the body in turn, while Hdr enters at a single typed
// value; both end in the same small comparers, which pass a growing path down and report through
// Add. Pointers and lists go through Ptr and List, so the field comparers get references and need
// no null checks of their own. The one shared state is the list of differences, which nothing
// clears, so each comparison needs a fresh object. The order of the arguments matters: the first
// message is the one that was encoded and the second is what came back, and several allowances
// hold in that direction only.
struct DiffOptions {
    // The second message was encoded with a Content-Length the first one may lack: a
    // Content-Length of the first must come back, one of the second alone is not a difference.
    bool bContentLengthMayBeAdded = true;
};

// Differences gather over the calls made on one object, so Same() speaks for all of them together.
// The comparers take references or pointers into the two messages and store only strings, so the
// messages may be released before the result is read.
class ModelDiff {
public:
    // Further differences are dropped without a sign once the list is full. Same() stays right,
    // because the first difference is kept, but a list of exactly 16 may stand for more.
    static constexpr size_t kMaxDiffs = 16;

    explicit ModelDiff(DiffOptions stOpt = DiffOptions()) : m_opt(stOpt) {}

    // The reference points into this object: it is valid only while the object lives, and later
    // comparisons add to the same vector.
    const std::vector<std::string> &Diffs() const { return m_diffs; }
    bool Same() const { return m_diffs.empty(); }
    // One line per difference, each ending in a newline, in the order found; the result is empty
    // when nothing differs.
    std::string Text() const {
        std::string s;
        for (const std::string &d : m_diffs) s += d + "\n";
        return s;
    }

    // Neither message may be null, as both are read at once. Pass the message that was encoded as
    // a and the decoded result as b: swapped, a year 94 that came back as 1994 would be reported.
    void Msg(const HttpMsg *a, const HttpMsg *b) {
        Num("bRequest", a->bRequest, b->bRequest);
        // A request and a response keep different records in unStartLine, so going on would read
        // one of them as the other. The headers and the body are left uncompared too, and the
        // bRequest line is then the only one Msg adds.
        if (a->bRequest != b->bRequest) return;
        // Only the value 1 means a request here; the flag is equal on both sides by now, so the
        // first message's flag picks the record for both.
        if (a->bRequest == 1)
            ReqLine("request-line", a->unStartLine.stRequestLine, b->unStartLine.stRequestLine);
        else
            StatusLine("status-line", a->unStartLine.stStatusLine, b->unStartLine.stStatusLine);
        Headers(a, b);
        Body(a->hdlBody, b->hdlBody);
    }

    // The typed value of one header type (a value record of its registry row).
    void Hdr(uint32_t type, const void *a, const void *b) { HdrAt(HdrName(type), type, a, b); }

    // The name that starts each header path. A type without a registry row still gets a readable
    // path, such as type99, and the row's text is taken by its length, so no terminating zero is
    // relied on.
    static std::string HdrName(uint32_t type) {
        const HttpHdrTknRow *row = HttpCodecGetHdrTknRow(type);
        if (row == nullptr) return "type" + std::to_string(type);
        return std::string(row->pcTknStr, row->ulTknLen);
    }

private:
    // ---- leaves ----
    void Add(const std::string &at, const std::string &what) {
        // The single place where differences enter the list, so the cap holds for each comparer.
        // Callers need not check for room.
        if (m_diffs.size() < kMaxDiffs) m_diffs.push_back(at + ": " + what);
    }
    // Bytes as the codec tool prints a text, between double quotes.
    static std::string Show(const uint8_t *p, uint32_t n) {
        return "\"" + PrintedText(p, n, 80) + "\"";
    }
    // A null pointer prints as <null> without quotes, which keeps it apart from an empty text,
    // whose quotes are still printed.
    static std::string Show(const HttpSmString *s) {
        if (s == nullptr) return "<null>";
        return Show(s->pucData, s->ulLength);
    }
    // Compares the length first, then the bytes, with case significant. Two empty texts are equal
    // whatever their data pointers hold, so {0, null} matches {0, p}.
    static bool SameBytes(const HttpSmString &a, const HttpSmString &b) {
        if (a.ulLength != b.ulLength) return false;
        if (a.ulLength == 0) return true;
        // A text with a length but no data equals only another such text; the test also keeps a
        // null pointer away from memcmp.
        if (a.pucData == nullptr || b.pucData == nullptr) return a.pucData == b.pucData;
        return std::memcmp(a.pucData, b.pucData, a.ulLength) == 0;
    }
    // The 64-bit parameters let counts, enums, bytes and yes-or-no results share one comparer.
    // Both numbers are printed in decimal, so an enum shows as its number.
    void Num(const std::string &at, uint64_t a, uint64_t b) {
        if (a != b) Add(at, std::to_string(a) + " vs " + std::to_string(b));
    }
    // Brings both sides to 0 or 1 first, so 1 against 2 is no difference and a report reads 1 vs 0
    // or 0 vs 1.
    void Flag(const std::string &at, uint32_t a, uint32_t b) { Num(at, a != 0 ? 1 : 0, b != 0 ? 1 : 0); }
    // For optional texts: an absent text and an empty one are different here, and null against an
    // empty text is reported. Two null pointers are equal.
    void Str(const std::string &at, const HttpSmString *a, const HttpSmString *b) {
        if (a == nullptr || b == nullptr) {
            if (a != b) Add(at, Show(a) + " vs " + Show(b));
            return;
        }
        StrBytes(at, *a, *b);
    }
    // For texts that lie in their record by value, where there is no absent state; also the second
    // half of Str once both pointers are known to be set.
    void StrBytes(const std::string &at, const HttpSmString &a, const HttpSmString &b) {
        if (!SameBytes(a, b)) Add(at, Show(&a) + " vs " + Show(&b));
    }
    // Both absent, or both present and compared by f.
    template <typename T, typename F>
    void Ptr(const std::string &at, const T *a, const T *b, F f) {
        // When just one side is null the difference is recorded and f is not called; when both
        // are, nothing is recorded. So f may use its two references freely.
        if (a == nullptr || b == nullptr) {
            if (a != b) Add(at, std::string(a == nullptr ? "absent" : "present") + " vs " +
                                    (b == nullptr ? "absent" : "present"));
            return;
        }
        f(at, *a, *b);
    }
    // Lists {count, array of item pointers}: same count, items in order.
    template <typename T, typename F>
    void List(const std::string &at, uint32_t na, T *const *pa, uint32_t nb, T *const *pb, F f) {
        // Lists of different length get one line and no comparison of items. With an item lost at
        // the front, comparing by position would report the shifted neighbours as well and use up
        // the room for other differences.
        if (na != nb) {
            Add(at, std::to_string(na) + " items vs " + std::to_string(nb));
            return;
        }
        // An empty list may have a null or a non-null array, so the arrays are looked at only
        // after this return.
        if (na == 0) return;
        // A count above zero without an array is a difference even when both sides lack it, since
        // the items the count promises cannot be compared.
        if (pa == nullptr || pb == nullptr) {
            Add(at, "item array absent");
            return;
        }
        // Each item goes through Ptr, so a null entry on one side shows as absent vs present at
        // its own index, for example [2], and the rest of the list is still compared.
        for (uint32_t i = 0; i < na; ++i) Ptr(at + "[" + std::to_string(i) + "]", pa[i], pb[i], f);
    }

    // A list header: its record's count and items compared as List does.
    template <typename H, typename T, typename F>
    void HdrList(const std::string &at, const void *pa, const void *pb, uint32_t H::*pCount, T **H::*pItems, F f) {
        // H comes from the member pointers the caller passes, and the casts from void are not
        // checked by the compiler: the record named there must be the one the header type really
        // uses. Both pointers must be non-null, which HdrFields has tested before.
        const H &a = *static_cast<const H *>(pa);
        const H &b = *static_cast<const H *>(pb);
        List(at, a.*pCount, a.*pItems, b.*pCount, b.*pItems, f);
    }

    // ---- shared value parts ----
    void Value(const std::string &at, const HttpValue &a, const HttpValue &b) {
        // Only whether the value is quoted is compared, as 0 or 1, because it decides how the text
        // stands in the message. The text itself is reported at the path of the value, without a
        // suffix.
        Num(at + ".quoted", a.enValueType == HTTP_VALUE_TYPE_QUOTED_STRING,
            b.enValueType == HTTP_VALUE_TYPE_QUOTED_STRING);
        Str(at, a.pstrValue, b.pstrValue);
    }
    // Used for parameters, cookies, extension directives and auth parameters alike. The name is
    // compared byte by byte, so a change of case is a difference.
    void NameValue(const std::string &at, const HttpNameValue &a, const HttpNameValue &b) {
        Str(at + ".name", a.pstrName, b.pstrName);
        Value(at + ".value", a.stValue, b.stValue);
    }
    // Parameters are compared by position, so the same parameters in another order are reported. T
    // is deduced from the arrays, and its items must be usable as HttpNameValue.
    template <typename T>
    void Params(const std::string &at, uint32_t na, T *const *pa, uint32_t nb, T *const *pb) {
        List(at, na, pa, nb, pb, [this](const std::string &p, const HttpNameValue &x, const HttpNameValue &y) {
            NameValue(p, x, y);
        });
    }
    // The items are pointers, but List has already dealt with null ones, so StrBytes is enough for
    // each pair.
    void StrList(const std::string &at, uint32_t na, HttpSmString *const *pa, uint32_t nb,
                 HttpSmString *const *pb) {
        List(at, na, pa, nb, pb, [this](const std::string &p, const HttpSmString &x, const HttpSmString &y) {
            StrBytes(p, x, y);
        });
    }
    void FieldNames(const std::string &at, const HttpFieldNameList &a, const HttpFieldNameList &b) {
        StrList(at, a.ulNoOfFieldName, a.ppstFieldName, b.ulNoOfFieldName, b.ppstFieldName);
    }
    // Maps 8 to 14 onto 1 to 7 and leaves other numbers as they are: 8 becomes 1, 14 becomes 7, 0
    // stays 0. Date applies it to both sides, so 10 against 3 is equal in either direction.
    static uint32_t ShortDay(uint32_t d) { return d > 7 && d <= 14 ? d - 7 : d; }
    // Splits two-digit years at 50: 49 gives 2049, 50 gives 1950 and 99 gives 1999. From 100 on
    // the year is returned unchanged.
    static uint32_t Widened(uint32_t y) { return y < 50 ? y + 2000 : (y < 100 ? y + 1900 : y); }
    void Date(const std::string &at, const HttpDate &a, const HttpDate &b, bool bExpires = false) {
        // One undecoded side is enough to stop here: 65535 against 2024 gives a single year line,
        // and 65535 on both sides gives none. Other date headers do not take this way out and have
        // each field compared.
        if (bExpires && (a.usYear == 0xFFFF || b.usYear == 0xFFFF)) {
            Num(at + ".year", a.usYear, b.usYear);  // a date that did not decode stays one
            return;
        }
        // The second year may equal the first or its widened form. A first year of 94 accepts 94
        // and 1994 but not 2094; a first year of 1994 does not accept 94, because only the first
        // side is widened.
        if (b.usYear != a.usYear && b.usYear != Widened(a.usYear)) Num(at + ".year", a.usYear, b.usYear);
        Num(at + ".month", a.ucMonth, b.ucMonth);
        Num(at + ".day", a.ucDay, b.ucDay);
        Num(at + ".hour", a.ucHour, b.ucHour);
        Num(at + ".minute", a.ucMinute, b.ucMinute);
        Num(at + ".second", a.ucSecond, b.ucSecond);
        Num(at + ".weekday", ShortDay(a.ucWeekDay), ShortDay(b.ucWeekDay));
    }
    // For dates that may be absent, those of If-Range and Warning. It leaves bExpires false, so
    // the undecoded year gets no special treatment.
    void DatePtr(const std::string &at, const HttpDate *a, const HttpDate *b) {
        Ptr(at, a, b, [this](const std::string &p, const HttpDate &x, const HttpDate &y) { Date(p, x, y); });
    }
    // The q value is compared as text and not as a number: 0.5 and 0.50 differ.
    void AcceptParam(const std::string &at, const HttpAcceptParam *a, const HttpAcceptParam *b) {
        Ptr(at, a, b, [this](const std::string &p, const HttpAcceptParam &x, const HttpAcceptParam &y) {
            Str(p + ".q", x.pstQvalue, y.pstQvalue);
            Params(p + ".ext", x.ulNoOfAcceptExt, x.ppstAcceptExt, y.ulNoOfAcceptExt, y.ppstAcceptExt);
        });
    }
    void MediaType(const std::string &at, const HttpMediaType &a, const HttpMediaType &b) {
        Str(at + ".type", a.pstrMediaType, b.pstrMediaType);
        Str(at + ".subtype", a.pstrSubMediaType, b.pstrSubMediaType);
        Params(at + ".param", a.ulNoOfParameter, a.ppstParameter, b.ulNoOfParameter, b.ppstParameter);
    }
    // Takes pointers because some records hold an optional tag; a caller with references passes
    // their addresses.
    void Tag(const std::string &at, const HttpEntityTag *a, const HttpEntityTag *b) {
        Ptr(at, a, b, [this](const std::string &p, const HttpEntityTag &x, const HttpEntityTag &y) {
            Flag(p + ".weak", x.bIsWeak, y.bIsWeak);
            Str(p + ".opaque", x.pstrOpaqueTag, y.pstrOpaqueTag);
        });
    }
    // An address the writer writes with a dotted tail: ten zero bytes and then 0xFFFF or 0.
    static bool DottedForm(const uint8_t *p) {
        // Any non-zero byte among the first ten rules the dotted form out, so an address that
        // starts with 0x20 0x01 returns false at once.
        for (int i = 0; i < 10; ++i)
            if (p[i] != 0) return false;
        // Bytes 10 and 11 must agree with each other: FF FF and 00 00 pass, FF 00 does not. The
        // last four bytes, the dotted tail itself, play no part.
        return (p[10] == 0xFF && p[11] == 0xFF) || (p[10] == 0 && p[11] == 0);
    }
    // The host type decides how uHostContent is read, so it is settled before the content is
    // touched. The port is independent of it and is compared even when the types differ.
    void HostPort(const std::string &at, const HttpHostPort &a, const HttpHostPort &b) {
        // The one change of type that is accepted: a dotted address in the first message may come
        // back as a plain IPv6 address. It works in this direction only, and not for an address
        // with the dotted form, whose type must survive.
        const bool bGroups = a.enHostType == HTTP_HOST_TYPE_IPV6_V4 && b.enHostType == HTTP_HOST_TYPE_IPV6 &&
                             !DottedForm(a.uHostContent.aucIpAddr);
        if (!bGroups) Num(at + ".hostType", a.enHostType, b.enHostType);
        // The casts keep a negative port within 32 bits: -1 is printed as 4294967295 and not as a
        // 20-digit number.
        Num(at + ".port", static_cast<uint32_t>(a.iPort), static_cast<uint32_t>(b.iPort));
        // With different types one side may hold a name pointer and the other address bytes, so
        // the content is not comparable. In the accepted case both hold an IPv6 address, and the
        // bytes must still match.
        if (a.enHostType != b.enHostType && !bGroups) return;
        // Each type other than a registered name is compared over all 16 bytes of the address
        // field, so bytes that a shorter address does not use count as well.
        if (a.enHostType == HTTP_HOST_TYPE_REG_NAME) {
            Str(at + ".name", a.uHostContent.pstrRegName, b.uHostContent.pstrRegName);
        } else if (std::memcmp(a.uHostContent.aucIpAddr, b.uHostContent.aucIpAddr, 16) != 0) {
            Add(at + ".addr", Show(a.uHostContent.aucIpAddr, 16) + " vs " + Show(b.uHostContent.aucIpAddr, 16));
        }
    }
    // A different URI type does not end the comparison, so one URI taken for another form can give
    // several lines. The first message's type and scheme decide whether the scheme and its text
    // are looked at.
    void Uri(const std::string &at, const HttpUri &a, const HttpUri &b) {
        Num(at + ".uriType", a.enUriType, b.enUriType);
        if (a.enUriType == HTTP_URI_TYPE_ABSOLUTE) {
            Num(at + ".scheme", a.enScheme, b.enScheme);
            if (a.enScheme == HTTP_URI_SCHEME_OTHER) Str(at + ".schemeText", a.pstScheme, b.pstScheme);
        }
        Str(at + ".userinfo", a.pstUserInfo, b.pstUserInfo);
        Ptr(at + ".host", a.pstHostPort, b.pstHostPort,
            [this](const std::string &p, const HttpHostPort &x, const HttpHostPort &y) { HostPort(p, x, y); });
        Str(at + ".path", a.pstPath, b.pstPath);
        Str(at + ".query", a.pstQuery, b.pstQuery);
        Flag(at + ".notAsterisk", a.bIsNotAsterisk, b.bIsNotAsterisk);
    }
    void Product(const std::string &at, const HttpProduct *a, const HttpProduct *b) {
        Ptr(at, a, b, [this](const std::string &p, const HttpProduct &x, const HttpProduct &y) {
            Str(p + ".name", x.pstrProductName, y.pstrProductName);
            Str(p + ".version", x.pstrProductVersion, y.pstrProductVersion);
        });
    }
    // The text counts only when the first side is an extension; a known algorithm is fully
    // described by its kind.
    void Algorithm(const std::string &at, const HttpDigestAlgorithm &a, const HttpDigestAlgorithm &b) {
        Num(at + ".kind", a.enAlgorithmType, b.enAlgorithmType);
        if (a.enAlgorithmType == HTTP_DIGEST_ALGORITHM_EXTENSION)
            Str(at + ".text", a.pstrExtAlgorithm, b.pstrExtAlgorithm);
    }
    void Qop(const std::string &at, const HttpQopValue &a, const HttpQopValue &b) {
        Num(at + ".kind", a.enQopValueType, b.enQopValueType);
        if (a.enQopValueType == HTTP_QOP_EXTENSION) Str(at + ".text", a.pstrQopValueType, b.pstrQopValueType);
    }

    // ---- header values ----
    void Cookies(const std::string &at, const HttpSetCookie &a, const HttpSetCookie &b) {
        List(at, a.ulNoOfCookie, a.ppstCookieList, b.ulNoOfCookie, b.ppstCookieList,
             [this](const std::string &p, const HttpCookie &x, const HttpCookie &y) {
                 NameValue(p, x.stNameValue, y.stNameValue);
                 List(p + ".av", x.ulNoOfCookieAv, x.ppstCookieAv, y.ulNoOfCookieAv, y.ppstCookieAv,
                      [this](const std::string &q, const HttpCookieAv &u, const HttpCookieAv &v) { CookieAv(q, u, v); });
             });
    }
    void CookieAv(const std::string &at, const HttpCookieAv &a, const HttpCookieAv &b) {
        Num(at + ".kind", a.enCookieAv, b.enCookieAv);
        // enCookieAv tells which member of unCookieAv is in use. Past this return both sides use
        // the same member, which the switch relies on.
        if (a.enCookieAv != b.enCookieAv) return;
        switch (a.enCookieAv) {
            // These four kinds keep their value in the same member, stValue, so whether it was
            // quoted is compared along with the text.
            case HTTP_COOKIE_AV_COMMENT:
            case HTTP_COOKIE_AV_DOMAIN:
            case HTTP_COOKIE_AV_MAX_AGE:
            case HTTP_COOKIE_AV_PATH:
                Value(at, a.unCookieAv.stValue, b.unCookieAv.stValue);
                break;
            case HTTP_COOKIE_AV_VERSION:
                Num(at + ".version", a.unCookieAv.ulVersion, b.unCookieAv.ulVersion);
                break;
            case HTTP_COOKIE_AV_COMMENT_URL:
                Str(at + ".url", a.unCookieAv.pstCommentURL, b.unCookieAv.pstCommentURL);
                break;
            case HTTP_COOKIE_AV_PORT: {
                const HttpPortList &x = a.unCookieAv.stPortList;
                const HttpPortList &y = b.unCookieAv.stPortList;
                Num(at + ".ports", x.ulNoOfPort, y.ulNoOfPort);
                // The equal counts are tested in the loop condition, so lists of different length
                // give the count line alone and neither array is read past its end. With no ports
                // the array is not touched.
                for (uint32_t i = 0; x.ulNoOfPort == y.ulNoOfPort && i < x.ulNoOfPort; ++i)
                    Num(at + ".port[" + std::to_string(i) + "]", x.pulPort[i], y.pulPort[i]);
                break;
            }
            // A kind not listed above is compared by its kind alone. An attribute that carries a
            // value needs a case of its own, or a change of that value goes unnoticed.
            default:
                break;
        }
    }
    void Credentials(const std::string &at, const HttpAuthorization &a, const HttpAuthorization &b) {
        // The scheme counts only as zero or non-zero, so two different non-zero numbers are the
        // same scheme here. A mismatch ends the comparison, because the schemes fill different
        // fields of the record.
        Num(at + ".scheme", a.enAuthScheme != 0, b.enAuthScheme != 0);
        if ((a.enAuthScheme != 0) != (b.enAuthScheme != 0)) return;
        if (a.enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
            Str(at + ".basic", a.pstBase64UserPass, b.pstBase64UserPass);
            return;
        }
        List(at, a.ulNoOfDigestResponse, a.ppstDigestResponse, b.ulNoOfDigestResponse, b.ppstDigestResponse,
             [this](const std::string &p, const HttpDigestResponse &x, const HttpDigestResponse &y) {
                 Num(p + ".kind", x.enDigestType, y.enDigestType);
                 // enDigestType tells which member of u is valid, so different kinds stop here and
                 // give the kind line only.
                 if (x.enDigestType != y.enDigestType) return;
                 switch (x.enDigestType) {
                     case HTTP_DIGEST_RESP_ALGORITHM: Algorithm(p, x.u.stAlgorithm, y.u.stAlgorithm); break;
                     case HTTP_DIGEST_RESP_MESSAGE_QOP: Qop(p, x.u.stMessageQop, y.u.stMessageQop); break;
                     case HTTP_DIGEST_RESP_AUTH_PARAM: NameValue(p, x.u.stAuthParam, y.u.stAuthParam); break;
                     // These eight kinds are all read through u.pstUserName. That works only while
                     // each of them keeps an HttpSmString pointer at the same place in u; a kind
                     // with another layout needs its own case. The nonce count is therefore
                     // compared as text, leading zeros included.
                     case HTTP_DIGEST_RESP_USERNAME:
                     case HTTP_DIGEST_RESP_REALM:
                     case HTTP_DIGEST_RESP_NONCE:
                     case HTTP_DIGEST_RESP_DIGEST_URI:
                     case HTTP_DIGEST_RESP_RESPONSE:
                     case HTTP_DIGEST_RESP_CNONCE:
                     case HTTP_DIGEST_RESP_OPAQUE:
                     case HTTP_DIGEST_RESP_NONCE_COUNT: Str(p, x.u.pstUserName, y.u.pstUserName); break;
                     default: break;
                 }
             });
    }
    // A list of challenges, each with a list of its own parts, so a path can carry two indexes in
    // a row: [0][1].stale is the second part of the first challenge.
    void Challenges(const std::string &at, const HttpAuthenticate &a, const HttpAuthenticate &b) {
        List(at, a.ulNoOfChallenge, a.ppstChallenge, b.ulNoOfChallenge, b.ppstChallenge,
             [this](const std::string &p, const HttpChallenge &x, const HttpChallenge &y) {
                 // Judged as in Credentials: only zero against non-zero counts. The return leaves
                 // just this challenge, and List goes on with the next one.
                 Num(p + ".scheme", x.enAuthScheme != 0, y.enAuthScheme != 0);
                 if ((x.enAuthScheme != 0) != (y.enAuthScheme != 0)) return;
                 if (x.enAuthScheme == HTTP_AUTH_SCHEME_BASIC) {
                     Str(p + ".realm", x.pstrBasicRealm, y.pstrBasicRealm);
                     return;
                 }
                 List(p, x.ulNoOfDigestChallenge, x.ppstDigestChallenge, y.ulNoOfDigestChallenge,
                      y.ppstDigestChallenge, [this](const std::string &q, const HttpDigestChallenge &u,
                                                    const HttpDigestChallenge &v) { Challenge(q, u, v); });
             });
    }
    void Challenge(const std::string &at, const HttpDigestChallenge &a, const HttpDigestChallenge &b) {
        Num(at + ".kind", a.enDigestType, b.enDigestType);
        // As with the digest responses, the kind guards the members of u; the cases below read the
        // same member on both sides.
        if (a.enDigestType != b.enDigestType) return;
        switch (a.enDigestType) {
            case HTTP_DIGEST_CHAL_STALE: Flag(at + ".stale", a.u.ulStale, b.u.ulStale); break;
            case HTTP_DIGEST_CHAL_ALGORITHM: Algorithm(at, a.u.stAlgorithm, b.u.stAlgorithm); break;
            case HTTP_DIGEST_CHAL_QOP_OPTIONS:
                // The offered values are compared in order, so the same set listed differently is
                // reported, under paths such as .qop[0].kind.
                List(at + ".qop", a.u.stQopOptions.ulNoOfQopValues, a.u.stQopOptions.ppstQopValue,
                     b.u.stQopOptions.ulNoOfQopValues, b.u.stQopOptions.ppstQopValue,
                     [this](const std::string &p, const HttpQopValue &x, const HttpQopValue &y) { Qop(p, x, y); });
                break;
            case HTTP_DIGEST_CHAL_AUTH_PARAM: NameValue(at, a.u.stAuthParam, b.u.stAuthParam); break;
            // These four kinds share the pointer read as u.pstRealm, under the same condition as
            // the shared case in Credentials: each must keep an HttpSmString pointer there.
            case HTTP_DIGEST_CHAL_REALM:
            case HTTP_DIGEST_CHAL_DOMAIN:
            case HTTP_DIGEST_CHAL_NONCE:
            case HTTP_DIGEST_CHAL_OPAQUE: Str(at, a.u.pstRealm, b.u.pstRealm); break;
            default: break;
        }
    }

    void HdrAt(const std::string &at, uint32_t type, const void *pa, const void *pb) {
        // The number of differences before the fields are compared shows afterwards whether this
        // header added any, without each comparer having to return a result.
        const size_t ulBefore = m_diffs.size();
        HdrFields(at, type, pa, pb);
        // The printed pair comes after the field lines and gives the context of the whole value.
        // It is left out when a side is absent, as there is no value to print, and when the list
        // is full: if the header's first difference is the 16th, Add drops this line.
        if (m_diffs.size() != ulBefore && pa != nullptr && pb != nullptr)
            Add(at, "printed" + PrintedValue(type, pa) + " vs" + PrintedValue(type, pb));
    }
    // The type number alone decides which record the untyped pointers are cast to, so both must
    // point to the record of exactly that type. To add a header type, add its case here.
    void HdrFields(const std::string &at, uint32_t type, const void *pa, const void *pb) {
        if (pa == nullptr || pb == nullptr) {
            if (pa != pb) Add(at, std::string(pa == nullptr ? "absent" : "present") + " vs " +
                                      (pb == nullptr ? "absent" : "present"));
            return;
        }
        switch (type) {
            case HTTP_HDR_TYPE_ACCEPT_CHARSET:
                // The member pointers name the count and the item array of the record, and HdrList
                // derives the casts from them. The other list headers below follow the same
                // pattern, with a lambda that compares one item.
                HdrList(at, pa, pb, &HttpAcceptCharset::ulNoOfCharset, &HttpAcceptCharset::ppstAcptChrsetLst,
                     [this](const std::string &p, const HttpCharset &x, const HttpCharset &y) {
                         Num(p + ".kind", x.enCharsetType, y.enCharsetType);
                         Str(p + ".charset", x.pstrCharset, y.pstrCharset);
                         Str(p + ".q", x.pstQvalue, y.pstQvalue);
                     });
                break;
            case HTTP_HDR_TYPE_AGE:
                Num(at, static_cast<const HttpAgeHdr *>(pa)->ulAgeValue, static_cast<const HttpAgeHdr *>(pb)->ulAgeValue);
                break;
            case HTTP_HDR_TYPE_CACHE_CONTROL:
                HdrList(at, pa, pb, &HttpCacheCtrlHdr::ulNoOfDirective, &HttpCacheCtrlHdr::ppstDirective,
                     [this](const std::string &p, const HttpCacheDirective &x, const HttpCacheDirective &y) {
                         // The fields are compared for each kind of directive, whether or not the
                         // kind uses them. A directive without seconds must therefore hold the
                         // same number in both records.
                         Num(p + ".kind", x.enCacheCtrlType, y.enCacheCtrlType);
                         Str(p + ".extension", x.pstrExtension, y.pstrExtension);
                         Num(p + ".seconds", x.ulDeltaSeconds, y.ulDeltaSeconds);
                         FieldNames(p + ".fields", x.stFieldNameList, y.stFieldNameList);
                     });
                break;
            case HTTP_HDR_TYPE_CONNECTION:
                HdrList(at, pa, pb, &HttpConnectionHdr::ulNoOfConnection, &HttpConnectionHdr::ppstConnectionList,
                     [this](const std::string &p, const HttpConnectionVal &x, const HttpConnectionVal &y) {
                         Num(p + ".kind", x.enConnectionValue, y.enConnectionValue);
                         // The first item's kind decides. If only the first is an extension, its
                         // token is compared as well and the report can show two lines for the
                         // item.
                         if (x.enConnectionValue == HTTP_CONNECTION_EXTENSION)
                             Str(p + ".token", x.pstConnectionValue, y.pstConnectionValue);
                     });
                break;
            case HTTP_HDR_TYPE_CONTENT_ENCODING: {
                auto &a = *static_cast<const HttpContentEncodingHdr *>(pa);
                auto &b = *static_cast<const HttpContentEncodingHdr *>(pb);
                StrList(at, a.ulNoOfEncoding, a.ppstrContentEncodingType, b.ulNoOfEncoding, b.ppstrContentEncodingType);
                break;
            }
            case HTTP_HDR_TYPE_CONTENT_LENGTH:
                Num(at, static_cast<const HttpContentLengthHdr *>(pa)->ulContentLength,
                    static_cast<const HttpContentLengthHdr *>(pb)->ulContentLength);
                break;
            case HTTP_HDR_TYPE_CONTENT_LOCATION:
            case HTTP_HDR_TYPE_LOCATION:
                Uri(at, *static_cast<const HttpUri *>(pa), *static_cast<const HttpUri *>(pb));
                break;
            case HTTP_HDR_TYPE_CONTENT_RANGE: {
                auto &a = *static_cast<const HttpContentRangeHdr *>(pa);
                auto &b = *static_cast<const HttpContentRangeHdr *>(pb);
                // The numbers are compared even where an asterisk flag stands for them, so the
                // fields behind a set flag must hold equal values too.
                Flag(at + ".rangeStar", a.bIsRangeAsterisk, b.bIsRangeAsterisk);
                Num(at + ".first", a.ulFirstBytePos, b.ulFirstBytePos);
                Num(at + ".last", a.ulLastBytePos, b.ulLastBytePos);
                Flag(at + ".lengthStar", a.bIsLengthAsterisk, b.bIsLengthAsterisk);
                Num(at + ".length", a.ulInstanceLength, b.ulInstanceLength);
                break;
            }
            case HTTP_HDR_TYPE_CONTENT_TYPE:
                MediaType(at, *static_cast<const HttpMediaType *>(pa), *static_cast<const HttpMediaType *>(pb));
                break;
            case HTTP_HDR_TYPE_COOKIE: {
                auto &a = *static_cast<const HttpHdrCookie *>(pa);
                auto &b = *static_cast<const HttpHdrCookie *>(pb);
                // The version is optional: absent on both sides is equal, absent on one is a
                // difference.
                Ptr(at + ".version", a.stCookieVersion.pstValue, b.stCookieVersion.pstValue,
                    [this](const std::string &p, const HttpValue &x, const HttpValue &y) { Value(p, x, y); });
                List(at, a.ulNoOfCookieValue, a.ppstCookieValue, b.ulNoOfCookieValue, b.ppstCookieValue,
                     [this](const std::string &p, const HttpCookieValue &x, const HttpCookieValue &y) {
                         NameValue(p, x.stNameValue, y.stNameValue);
                         // One lambda serves both optional parts, the path and the domain of the
                         // cookie; Ptr deals with either being absent.
                         auto value = [this](const std::string &q, const HttpValue &u, const HttpValue &v) { Value(q, u, v); };
                         Ptr(p + ".path", x.pstPathValue, y.pstPathValue, value);
                         Ptr(p + ".domain", x.pstDominValue, y.pstDominValue, value);
                     });
                break;
            }
            case HTTP_HDR_TYPE_DATE:
            case HTTP_HDR_TYPE_IF_MODIFIED_SINCE:
            case HTTP_HDR_TYPE_IF_UNMODIFIED_SINCE:
            case HTTP_HDR_TYPE_LAST_MODIFIED:
            case HTTP_HDR_TYPE_EXPIRES:
                // The five date headers share one record. The last argument is true for Expires
                // alone, so an undecoded year is treated specially in that header and nowhere
                // else.
                Date(at, *static_cast<const HttpDate *>(pa), *static_cast<const HttpDate *>(pb),
                     type == HTTP_HDR_TYPE_EXPIRES);
                break;
            case HTTP_HDR_TYPE_ETAG:
                Tag(at, static_cast<const HttpEtagHdr *>(pa)->pstEntityTag, static_cast<const HttpEtagHdr *>(pb)->pstEntityTag);
                break;
            case HTTP_HDR_TYPE_EXPECT:
                HdrList(at, pa, pb, &HttpExpectHdr::ulNoOfExpect, &HttpExpectHdr::ppstExpect,
                     [this](const std::string &p, const HttpExpectation &x, const HttpExpectation &y) {
                         Num(p + ".kind", x.enExpectType, y.enExpectType);
                         // Ptr covers expectations without an extension, so the lambda runs only
                         // when both sides have one.
                         Ptr(p + ".ext", x.pstExpectExt, y.pstExpectExt,
                             [this](const std::string &q, const HttpExpectExt &u, const HttpExpectExt &v) {
                                 NameValue(q, u.stNameValue, v.stNameValue);
                                 Params(q + ".param", u.ulNoOfParameter, u.ppstParameter, v.ulNoOfParameter, v.ppstParameter);
                             });
                     });
                break;
            case HTTP_HDR_TYPE_HOST:
                HostPort(at, *static_cast<const HttpHostPort *>(pa), *static_cast<const HttpHostPort *>(pb));
                break;
            case HTTP_HDR_TYPE_IF_MATCH:
            case HTTP_HDR_TYPE_IF_NONE_MATCH: {
                // If-None-Match is read through the If-Match record, which the two types share.
                auto &a = *static_cast<const HttpIfMatchHdr *>(pa);
                auto &b = *static_cast<const HttpIfMatchHdr *>(pb);
                // A set flag does not end the comparison: the tag lists must agree as well, so
                // tags next to the flag on one side only are reported.
                Flag(at + ".all", a.bIsAll, b.bIsAll);
                List(at, a.ulNoOfEntityTag, a.ppstEntityTag, b.ulNoOfEntityTag, b.ppstEntityTag,
                     [this](const std::string &p, const HttpEntityTag &x, const HttpEntityTag &y) { Tag(p, &x, &y); });
                break;
            }
            case HTTP_HDR_TYPE_IF_RANGE: {
                auto &a = *static_cast<const HttpIfRangeHdr *>(pa);
                auto &b = *static_cast<const HttpIfRangeHdr *>(pb);
                // The tag and the date are both compared whatever the flag says. The one not in
                // use passes as long as it is null on both sides.
                Flag(at + ".isTag", a.bIsEntityTag, b.bIsEntityTag);
                Tag(at + ".tag", a.pstEntityTag, b.pstEntityTag);
                DatePtr(at + ".date", a.pstDate, b.pstDate);
                break;
            }
            case HTTP_HDR_TYPE_PRAGMA:
                HdrList(at, pa, pb, &HttpPragmaHdr::ulNoOfDirective, &HttpPragmaHdr::ppstDirective,
                     [this](const std::string &p, const HttpPragmaDirective &x, const HttpPragmaDirective &y) {
                         Num(p + ".kind", x.enPragmaType, y.enPragmaType);
                         // Directives of another kind have no stExtension worth comparing, so
                         // their kind settles them.
                         if (x.enPragmaType == HTTP_PRAGMA_EXTENSION) NameValue(p, x.stExtension, y.stExtension);
                     });
                break;
            case HTTP_HDR_TYPE_RANGE:
                HdrList(at, pa, pb, &HttpRangeHdr::ulNoOfByteSet, &HttpRangeHdr::ppstByteRangeSet,
                     [this](const std::string &p, const HttpByteRangeSpec &x, const HttpByteRangeSpec &y) {
                         // First, last and suffix are compared for each range, whichever form it
                         // has, so a field the form does not use must hold the same number on both
                         // sides.
                         Num(p + ".first", x.ulFirstBytePos, y.ulFirstBytePos);
                         Num(p + ".last", x.ulLastBytePos, y.ulLastBytePos);
                         Num(p + ".suffix", x.ulSuffixLength, y.ulSuffixLength);
                     });
                break;
            case HTTP_HDR_TYPE_SET_COOKIE:
            case HTTP_HDR_TYPE_SET_COOKIE2:
                Cookies(at, *static_cast<const HttpSetCookie *>(pa), *static_cast<const HttpSetCookie *>(pb));
                break;
            case HTTP_HDR_TYPE_TRANSFER_ENCODING:
                HdrList(at, pa, pb, &HttpTransferEncodingHdr::ulNoOfTransCoding, &HttpTransferEncodingHdr::ppstTransCoding,
                     [this](const std::string &p, const HttpTransCoding &x, const HttpTransCoding &y) {
                         // Unlike a TE item, a transfer coding has its token and parameters
                         // compared for each kind, so these must match, or be absent on both
                         // sides, for known codings too.
                         Num(p + ".kind", x.enTransCodingType, y.enTransCodingType);
                         Str(p + ".token", x.pstrExtEncodingAttr, y.pstrExtEncodingAttr);
                         Params(p + ".param", x.ulNoOfParameter, x.ppstParameter, y.ulNoOfParameter, y.ppstParameter);
                     });
                break;
            case HTTP_HDR_TYPE_USER_AGENT:
                HdrList(at, pa, pb, &HttpUserAgentHdr::ulNoOfUserAgentVal, &HttpUserAgentHdr::ppstUserAgentVal,
                     [this](const std::string &p, const HttpUserAgentVal &x, const HttpUserAgentVal &y) {
                         Num(p + ".kind", x.enUserAgentValType, y.enUserAgentValType);
                         // The kind selects the member of uUserAgentVal, so a comment and a
                         // product are not compared with each other. Each kind that is not a
                         // comment is read as a product.
                         if (x.enUserAgentValType != y.enUserAgentValType) return;
                         if (x.enUserAgentValType == HTTP_USER_AGENT_COMMENT)
                             Str(p + ".comment", x.uUserAgentVal.pstComment, y.uUserAgentVal.pstComment);
                         else
                             Product(p, x.uUserAgentVal.pstProduct, y.uUserAgentVal.pstProduct);
                     });
                break;
            case HTTP_HDR_TYPE_VARY: {
                auto &a = *static_cast<const HttpVaryHdr *>(pa);
                auto &b = *static_cast<const HttpVaryHdr *>(pb);
                Flag(at + ".all", a.bIsAll, b.bIsAll);
                FieldNames(at, a.stFieldNameList, b.stFieldNameList);
                break;
            }
            case HTTP_HDR_TYPE_WARNING:
                HdrList(at, pa, pb, &HttpWarningHdr::ulNoOfWarningValue, &HttpWarningHdr::ppstWarningValue,
                     [this](const std::string &p, const HttpWarningValue &x, const HttpWarningValue &y) {
                         Num(p + ".code", x.enWarnCode, y.enWarnCode);
                         // The agent lies in the record by value and cannot be absent; the text
                         // and the date are pointers and may be.
                         StrBytes(p + ".agent", x.stWarnAgent, y.stWarnAgent);
                         Str(p + ".text", x.pstrWarnText, y.pstrWarnText);
                         DatePtr(p + ".date", x.pstWarnDate, y.pstWarnDate);
                     });
                break;
            case HTTP_HDR_TYPE_ACCEPT:
                HdrList(at, pa, pb, &HttpAccept::ulNoOfAcceptVal, &HttpAccept::ppstAcceptVal,
                     [this](const std::string &p, const HttpMediaRange &x, const HttpMediaRange &y) {
                         Flag(p + ".allTypes", x.bAllMediaType, y.bAllMediaType);
                         Flag(p + ".allSubtypes", x.bAllSubMediaType, y.bAllSubMediaType);
                         if (x.bAllMediaType == 0) Str(p + ".type", x.pstrMediaType, y.pstrMediaType);
                         if (x.bAllSubMediaType == 0) Str(p + ".subtype", x.pstrSubMediaType, y.pstrSubMediaType);
                         Params(p + ".param", x.ulNoOfParameter, x.ppstParameter, y.ulNoOfParameter, y.ppstParameter);
                         AcceptParam(p + ".aparam", x.pstAcptParam, y.pstAcptParam);
                     });
                break;
            case HTTP_HDR_TYPE_UPGRADE:
                HdrList(at, pa, pb, &HttpUpgradeHdr::ulNoOfUpgradeVal, &HttpUpgradeHdr::ppstUpgradeVal,
                     [this](const std::string &p, const HttpUpgradeVal &x, const HttpUpgradeVal &y) {
                         Product(p, x.pstProduct, y.pstProduct);
                     });
                break;
            case HTTP_HDR_TYPE_SOAPACTION:
                Str(at, static_cast<const HttpSOAPActionHdr *>(pa)->pstrSOAPAction,
                    static_cast<const HttpSOAPActionHdr *>(pb)->pstrSOAPAction);
                break;
            case HTTP_HDR_TYPE_AUTHORIZATION:
            case HTTP_HDR_TYPE_PROXY_AUTHORIZATION:
                Credentials(at, *static_cast<const HttpAuthorization *>(pa), *static_cast<const HttpAuthorization *>(pb));
                break;
            case HTTP_HDR_TYPE_WWW_AUTHENTICATE:
            case HTTP_HDR_TYPE_PROXY_AUTHENTICATE:
                Challenges(at, *static_cast<const HttpAuthenticate *>(pa), *static_cast<const HttpAuthenticate *>(pb));
                break;
            case HTTP_HDR_TYPE_TE:
                HdrList(at, pa, pb, &HttpTEHdr::ulNoOfTCodings, &HttpTEHdr::ppstTCoding,
                     [this](const std::string &p, const HttpTCoding &x, const HttpTCoding &y) {
                         Num(p + ".kind", x.enTCodingType, y.enTCodingType);
                         // An item of another kind ends here, so its parameters and its q value
                         // are not compared either.
                         if (x.enTCodingType != HTTP_TCODING_EXTENSION) return;
                         Str(p + ".token", x.pstrTransferExtTkn, y.pstrTransferExtTkn);
                         Params(p + ".param", x.ulNoOfParameter, x.ppstParameter, y.ulNoOfParameter, y.ppstParameter);
                         AcceptParam(p + ".aparam", x.pstAcptParam, y.pstAcptParam);
                     });
                break;
            case HTTP_HDR_TYPE_TRAILER:
                FieldNames(at, *static_cast<const HttpFieldNameList *>(pa), *static_cast<const HttpFieldNameList *>(pb));
                break;
            case HTTP_HDR_TYPE_ACCEPT_PATCH:
                HdrList(at, pa, pb, &HttpAcceptPatch::ulNoOfAcceptPatchMedia, &HttpAcceptPatch::ppstMediaType,
                     [this](const std::string &p, const HttpMediaType &x, const HttpMediaType &y) { MediaType(p, x, y); });
                break;
            default:
                // An unknown type counts as a difference. A type that is added to the codec but
                // not here thus shows up as soon as it is compared, where silence would look like
                // equality.
                Add(at, "no comparison for this header type");
                break;
        }
    }

    // ---- message parts ----
    void Version(const std::string &at, const HttpVersion &a, const HttpVersion &b) {
        Num(at + ".major", a.ucMajor, b.ucMajor);
        Num(at + ".minor", a.ucMinor, b.ucMinor);
    }
    void ReqLine(const std::string &at, const HttpRequestLine &a, const HttpRequestLine &b) {
        // The method text is compared only for an extension method, since the kind says it all for
        // a known one.
        Num(at + ".method", a.stMethod.enMethodType, b.stMethod.enMethodType);
        if (a.stMethod.enMethodType == HTTP_METHOD_EXTENSION)
            Str(at + ".methodText", a.stMethod.pstrMethodType, b.stMethod.pstrMethodType);
        Uri(at + ".uri", a.stRequestURI, b.stRequestURI);
        Version(at + ".version", a.stHttpVersion, b.stHttpVersion);
    }
    void StatusLine(const std::string &at, const HttpStatusLine &a, const HttpStatusLine &b) {
        Version(at + ".version", a.stHttpVersion, b.stHttpVersion);
        Num(at + ".code", a.ulHttpStatusCode, b.ulHttpStatusCode);
        // The test looks at the first message only. With an empty phrase there, whatever the
        // second one holds is accepted; a phrase of its own must come back byte for byte.
        if (a.stReasonPhrase.ulLength != 0) StrBytes(at + ".reason", a.stReasonPhrase, b.stReasonPhrase);
    }
    // Works in four passes: presence and typed values by type, bad values by type, then the
    // extension headers and the raw headers as lists. The passes are independent, so a header can
    // be reported by more than one of them.
    void Headers(const HttpMsg *a, const HttpMsg *b) {
        const HttpHdrLst &x = a->stHeader;
        const HttpHdrLst &y = b->stHeader;
        // Relies on the header type numbers running without a gap from the first constant to the
        // last; a type beyond the last one is not visited.
        for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t) {
            const uint32_t ia = HttpDsmGetHdrBitVal(t, &x.stHdrBit);
            const uint32_t ib = HttpDsmGetHdrBitVal(t, &y.stHdrBit);
            const std::string name = HdrName(t);
            // Absent in the first message, the Content-Length is skipped altogether in this pass,
            // its undecoded mark included. Present there, it falls through and must come back with
            // the same value. With the option off, an added one is reported as 0 vs 1.
            if (t == HTTP_HDR_TYPE_CONTENT_LENGTH && m_opt.bContentLengthMayBeAdded && ia == 0) continue;
            Num(name + " present", ia, ib);
            // When the typed value is written in place of the kept text, the second message need
            // not carry the undecoded mark of the first, so the marks are compared only for the
            // other types.
            if (!TextLeftOut(t, x))
                Num(name + " undecoded", HttpDsmGetHdrBitVal(t, &x.stUndecodedHdrBit),
                    HttpDsmGetHdrBitVal(t, &y.stUndecodedHdrBit));
            // Both sides must have the header, as a missing one is already reported above. The
            // mark of the first message must be clear, so a type it keeps undecoded is not
            // compared field by field here.
            if (ia != 0 && ib != 0 && HttpDsmGetHdrBitVal(t, &x.stUndecodedHdrBit) == 0)
                HdrAt(name, t, HttpDsmGetHdrFromMsg(t, a), HttpDsmGetHdrFromMsg(t, b));
        }
        // What the encoder wrote must decode without a new bad value: a bad value received is
        // kept as text and written back as it came.
        for (uint32_t t = HTTP_HDR_TYPE_ACCEPT_CHARSET; t <= HTTP_HDR_TYPE_ACCEPT_PATCH; ++t)
            if (HttpDsmGetHdrBitVal(t, &y.stBadValueHdrBit) != 0 &&
                HttpDsmGetHdrBitVal(t, &x.stBadValueHdrBit) == 0)
                Add(HdrName(t), "bad value after the round trip");
        // Extension headers are matched by position, and names and values byte by byte. A name
        // that came back in another case is a difference, and so is a changed order.
        List("extension", static_cast<uint32_t>(x.iNoofExtHdrs), x.ppExtHdrs, static_cast<uint32_t>(y.iNoofExtHdrs),
             y.ppExtHdrs, [this](const std::string &p, const HttpExtHdr &u, const HttpExtHdr &v) {
                 StrBytes(p + ".name", u.stHeadName, v.stHeadName);
                 StrBytes(p + ".value", u.stHeadValue, v.stHeadValue);
             });
        // The encoder leaves out the text of a single-item type whose typed value it writes.
        std::vector<HttpUndecodeHdr *> astWritten;
        // Builds the list of raw headers expected to come back. If the first message holds two and
        // the text of one is left out, one remains to compare with the second message's list;
        // unfiltered, the counts would read 2 vs 1. A null entry is kept on purpose, so that List
        // can report it.
        for (int32_t i = 0; i < x.iNoofUndecHdrs; ++i)
            if (x.ppUndecHdrs[i] == nullptr || !TextLeftOut(x.ppUndecHdrs[i]->enHdrType, x))
                astWritten.push_back(x.ppUndecHdrs[i]);
        // astWritten holds borrowed pointers and owns none of the headers. Its data() may be null
        // when it is empty, which is harmless because List returns on a zero count before it looks
        // at the arrays.
        List("undecoded", static_cast<uint32_t>(astWritten.size()), astWritten.data(),
             static_cast<uint32_t>(y.iNoofUndecHdrs), y.ppUndecHdrs,
             [this](const std::string &p, const HttpUndecodeHdr &u, const HttpUndecodeHdr &v) {
                 Num(p + ".type", u.enHdrType, v.enHdrType);
                 StrBytes(p + ".name", u.strHdrName, v.strHdrName);
                 StrList(p + ".value", u.ulNoOfValue, u.ppstValue, v.ulNoOfValue, v.ppstValue);
             });
    }
    // Both conditions are needed. A type outside the single-item set keeps its text even next to a
    // typed value, and a single-item type without a typed value has only its text to be written
    // from. It is asked of the first message, because that is the one the encoder worked from.
    static bool TextLeftOut(uint32_t t, const HttpHdrLst &x) {
        return HttpDsmGetHdrBitVal(t, &g_singleItemHdrBit) != 0 && HttpDsmGetHdrFromHdrLst(t, &x) != nullptr;
    }
    // A missing body and an empty one are the same: a null handle becomes a text of length 0,
    // which SameBytes accepts against any other empty text. The two local texts only point at the
    // body bytes and copy nothing.
    void Body(HttpRefStrHdl a, HttpRefStrHdl b) {
        const HttpSmString x = {a == nullptr ? 0u : a->ulLength, a == nullptr ? nullptr : a->pucData};
        const HttpSmString y = {b == nullptr ? 0u : b->ulLength, b == nullptr ? nullptr : b->pucData};
        StrBytes("body", x, y);
    }

    // Set at construction and only read afterwards, so one object judges by the same allowances
    // throughout.
    DiffOptions m_opt;
    // Holds at most kMaxDiffs lines, in the order of the walk, so the first entry is the earliest
    // difference met.
    std::vector<std::string> m_diffs;
};

}  // namespace zorfuzz

#endif
