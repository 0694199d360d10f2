/*
 * Runs http-parser over one complete text and records what its callbacks report in a PeerHead,
 * reached through the parser's data pointer. Names and values come in pieces, so the callbacks use
 * inValue and nFields to tell the start of a new field from more of the current one. The spans
 * point into the caller's text, which must outlive them.
 */
#include "support/peer_http_parser.h"

#if ZOR_HAVE_HTTP_PARSER

namespace zorbench {
namespace {

// Keeps the first address and adds lengths, which works because the pieces adjoin in one buffer:
// "Ho" then "st" gives one span of 4 bytes.
void Grow(PeerHead::Span &s, const char *at, size_t len) {
    if (s.at == nullptr) s.at = at;
    s.len += len;
}

PeerHead *Head(http_parser *p) { return static_cast<PeerHead *>(p->data); }

int OnUrl(http_parser *p, const char *at, size_t len) {
    Grow(Head(p)->url, at, len);
    return 0;
}
int OnField(http_parser *p, const char *at, size_t len) {
    PeerHead *h = Head(p);
    // A name after a value opens a new field; a name after a name continues it. Field 1025 returns
    // nonzero, which stops the parser.
    if (h->inValue || h->nFields == 0) {
        if (h->nFields == PeerHead::kMaxFields) return 1;
        h->fields[h->nFields] = PeerHead::Span{nullptr, 0};
        h->values[h->nFields] = PeerHead::Span{nullptr, 0};
        ++h->nFields;
        h->inValue = false;
    }
    Grow(h->fields[h->nFields - 1], at, len);
    return 0;
}
int OnValue(http_parser *p, const char *at, size_t len) {
    PeerHead *h = Head(p);
    if (h->nFields == 0) return 1;
    h->inValue = true;
    Grow(h->values[h->nFields - 1], at, len);
    return 0;
}
int OnBody(http_parser *p, const char *, size_t len) {
    Head(p)->ulBody += len;
    return 0;
}
int OnHeadersComplete(http_parser *p) {
    Head(p)->headersDone = true;
    return 0;
}
// 1 tells the parser that no body follows.
int OnHeadOnlyComplete(http_parser *p) {
    Head(p)->headersDone = true;
    return 1;
}
int OnComplete(http_parser *p) {
    Head(p)->complete = true;
    return 0;
}

http_parser_settings Settings(bool bHeadOnly) {
    http_parser_settings s;
    http_parser_settings_init(&s);
    s.on_url = OnUrl;
    // Shares the url span, since a message has either a URL or a status text.
    s.on_status = OnUrl;
    s.on_header_field = OnField;
    s.on_header_value = OnValue;
    s.on_headers_complete = bHeadOnly ? OnHeadOnlyComplete : OnHeadersComplete;
    s.on_body = OnBody;
    s.on_message_complete = OnComplete;
    return s;
}

const http_parser_settings kSettings = Settings(false);
const http_parser_settings kHeadOnlySettings = Settings(true);

}  // namespace

void PeerHead::Reset() {
    url = Span{nullptr, 0};
    nFields = 0;
    ulBody = 0;
    inValue = false;
    headersDone = false;
    complete = false;
}

size_t PeerParse(const char *pcText, size_t ulLen, bool bRequest, bool bHeadOnly, PeerHead *out) {
    out->Reset();
    http_parser parser;
    http_parser_init(&parser, bRequest ? HTTP_REQUEST : HTTP_RESPONSE);
    parser.data = out;
    return http_parser_execute(&parser, bHeadOnly ? &kHeadOnlySettings : &kSettings, pcText, ulLen);
}

}  // namespace zorbench

#endif
