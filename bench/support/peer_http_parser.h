// The reference peer, Debian's http-parser, driven as a host would drive it: callbacks for the
// URL or status, every header field and value, the body and the end of the message keep what
// they are given as spans. Only with ZOR_HAVE_HTTP_PARSER.
#ifndef ZOR_BENCH_SUPPORT_PEER_HTTP_PARSER_H
#define ZOR_BENCH_SUPPORT_PEER_HTTP_PARSER_H

#if ZOR_HAVE_HTTP_PARSER

#include <http_parser.h>

#include <cstddef>

namespace zorbench {

// What the callbacks keep of one message. A callback may come more than once for one span;
// the span then grows. The record is reused from message to message: Reset() clears only the
// counters, so no clearing of the span arrays is part of a timed parse.
struct PeerHead {
    struct Span {
        const char *at;
        size_t len;
    };
    static constexpr unsigned kMaxFields = 1024;
    Span url;
    Span fields[kMaxFields];
    Span values[kMaxFields];
    unsigned nFields;
    size_t ulBody;
    bool inValue;
    bool headersDone;
    bool complete;
    void Reset();
};

// Parses one message; answers the bytes taken (the whole text unless it failed). bHeadOnly:
// the message is a head alone (a response head whose body is not in the text is then complete
// at its empty line, as for a response to HEAD).
size_t PeerParse(const char *pcText, size_t ulLen, bool bRequest, bool bHeadOnly, PeerHead *out);

}  // namespace zorbench

#endif

#endif
