// The framing cases: whole streams of a link with what the delimiter must make of them. Shared
// by the engine's tests, the entries' tests and the differential test against the decoder.
#ifndef ZORTEST_CM_DLMT_CASES_H
#define ZORTEST_CM_DLMT_CASES_H

#include <cstdint>
#include <string>
#include <vector>

namespace zortest {

// Why a case is refused: a framing rule the delimiter and the decoder both hold, or one of the
// delimiter's own (its limits, and shapes it checks that the decoder judges otherwise).
enum class DlmtWhy { None, Framing, Own };

// One row of the table: a stream as it arrives on one link, and everything the delimiter must
// report for it. Rows are aggregate-initialised by position, so a new or moved field has to be
// carried through the whole table. An accepted row fills messages and blocks and has why None; the
// refused rows leave messages empty and blocks "".
struct DlmtCase {
    // Shown when a row fails, and also the key by which the differential test looks up its lists
    // of expected differences, so keep it unique. Conformance rows get a "framing: " style prefix
    // there and cannot clash with these.
    const char *name;
    // True when the link receives requests, false when it receives responses; the differential
    // test also passes it to the decoder as its request flag.
    bool bServer;
    // Only a final response uses up an entry; an interim 1xx does not. So rsp_100_then_200 lists
    // one method for two messages, while rsp_head needs two, because the first answers a HEAD and
    // has no body in spite of its Content-Length of 5. Request rows leave this empty.
    std::vector<uint32_t> methods;  // client: the method each response answers
    // A std::string and not a C string, since a stream may hold a NUL byte; such a row must give
    // the length explicitly, as the "nul" row does with 29.
    std::string stream;
    // Joined together these can be shorter than the stream: pipelined_lead_crlf feeds 2 + 27 + 4 +
    // 27 = 60 bytes and expects two messages of 27. Spaces and tabs ahead of the start line are
    // dropped as well, as in lead_sp_ht.
    std::vector<std::string> messages;  // each message's bytes (leading line breaks left out)
    // A space separates the entries, so "202 201L" is an interim response and then a final one.
    // The interim entry carries no "L", and neither does a message that runs to the close, since
    // no byte of the stream ends it.
    const char *blocks;                 // block types when fed whole, "L" marking the last block
    // For Framing the differential test hands the whole stream to the decoder as a single message
    // and expects a refusal, so the offending message has to come first in the stream. Own rows
    // are left out of that check, which lets the decoder judge them differently.
    DlmtWhy why;                        // refused (after the messages) and why
    // True where nothing in the head gives a length: rsp_close_http10 expects all of "abcdef" in
    // its message simply because those bytes arrived before the end. The differential test then
    // wants the decoder to report close framing too, and skips the one-byte-short check, as a
    // shorter body would be just as complete.
    bool bCloseMode;                    // the last message runs until the link closes
};

// Returns s repeated n times, and an empty string for n = 0.
inline std::string Rep(const std::string &s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A request head with one header line padded so that the line is `lineLen` bytes.
inline std::string ReqWithLine(size_t lineLen) {
    // The length counts the closing CR LF: "X: " is 3 bytes and the line end 2, so 4096 gives 4091
    // letters. lineLen must be at least 5, or the unsigned subtraction wraps.
    return "GET / HTTP/1.1\r\nX: " + std::string(lineLen - 5, 'a') + "\r\n\r\n";
}
// A request head of `lines` header lines.
inline std::string ReqWithLines(size_t lines) {
    // Each line is 6 bytes, so even 2001 of them with the 16-byte request line make 12022 bytes,
    // far below the 65536 limit on the head. That way only the number of lines can cause the
    // refusal.
    return "GET / HTTP/1.1\r\n" + Rep("A: b\r\n", lines) + "\r\n";
}
// A request line of `len` bytes.
inline std::string ReqLine(size_t len) {
    // The fixed parts take 16 bytes: "GET /" is 5, " HTTP/1.1" is 9 and the CR LF is 2. For 4096
    // the target is padded with 4080 letters. The final empty line is not counted, and len must be
    // at least 16.
    return "GET /" + std::string(len - 16, 'a') + " HTTP/1.1\r\n\r\n";
}
// A request head of `len` bytes (start line and header lines) made of 4000-byte lines.
inline std::string ReqHead(size_t len) {
    // The 16 bytes of the request line count towards len.
    std::string h = "GET / HTTP/1.1\r\n";
    while (len - h.size() > 4000) h += "X: " + std::string(3995, 'a') + "\r\n";
    // The last line takes up exactly what is left. For 65536, sixteen filler lines bring the head
    // to 64016 and this one adds 1520, of which 1515 are padding. The remainder must be at least 5
    // bytes, so not every len works. Lines of 4000 stay under the 4096 line limit, leaving the
    // head limit as the only one tested.
    h += "Y: " + std::string(len - h.size() - 5, 'b') + "\r\n";
    // The empty line comes on top of len, so the returned string is len + 2 bytes.
    return h + "\r\n";
}
// A status line of `len` bytes.
inline std::string StatusLine(size_t len) {
    // The fixed text is 13 bytes and the CR LF 2, hence 15. The version matters: a 1.0 response
    // without a length runs to the close, while the same in 1.1 is refused (rsp_11_no_length). The
    // caller adds the empty line that ends the head.
    return "HTTP/1.0 200 " + std::string(len - 15, 'r') + "\r\n";
}

// The table is built on the first call and shared by every later one; being an inline function's
// static, it is a single object across all the test sources that include it.
inline const std::vector<DlmtCase> &DlmtCases() {
    // These values must agree with the codec's method numbers, because the differential test
    // compares them with HTTP_METHOD_HEAD and HTTP_METHOD_CONNECT to decide whether a response has
    // a body: a 200 to CONNECT has none, a 407 does.
    constexpr uint32_t kGet = 3, kHead = 4, kConnect = 9;
    // Also placed behind other messages, where it is framed properly only if the one before ended
    // at the right byte.
    const std::string get = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string post10 = "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n0123456789";
    // Covers the extension forms that must pass: a plain value, blanks around the semicolons, a
    // semicolon inside quotes that separates nothing, and a name without a value. The blank after
    // the size 6 is accepted because an extension follows; chunk_size_space has "5 " with none and
    // is refused.
    const std::string chunkedReq =
        "POST /up HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;a=b\r\nhello\r\n6 ; q=\"x;y\" ; r\r\n world\r\n0\r\nX-T: 1\r\n\r\n";
    const std::string ok5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    // The chunk of size E (14) is " in", two line ends and "chunks.", 3 + 4 + 7 bytes. Its data
    // contains an empty line, so a delimiter that searched for one instead of counting bytes would
    // stop too early.
    const std::string chunkedRsp =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4;x\r\nwiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nExpires: never\r\n\r\n";
    // Limit rows come in pairs that differ by one byte or line, so each pins the exact boundary.
    // Line limits include the CR LF: in chunk_line_4096, "1;" plus 4092 letters plus 2 makes 4096.
    // Content-Length is limited by its digits and not its value: 00000003 passes with eight,
    // 000000005 is refused with nine. In chunk_size_overflow, hex 100000000 is 2^32, the first
    // size that 32 bits cannot hold.
    static const std::vector<DlmtCase> cases = {
        // ---- requests ----
        {"get", true, {}, get, {get}, "101L", DlmtWhy::None, false},
        {"pipelined_lead_crlf", true, {}, "\r\n" + get + "\r\n\r\n" + get, {get, get}, "101L 101L",
         DlmtWhy::None, false},
        {"lead_sp_ht", true, {}, " \t\r\n" + get, {get}, "101L", DlmtWhy::None, false},
        {"post_cl", true, {}, post10 + get, {post10, get}, "101L 101L", DlmtWhy::None, false},
        {"cl_zero", true, {}, "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, "101L", DlmtWhy::None, false},
        {"cl_mixed_case_zeros", true, {}, "PUT / HTTP/1.1\r\ncontent-LENGTH:  00000003 \r\n\r\nabc",
         {"PUT / HTTP/1.1\r\ncontent-LENGTH:  00000003 \r\n\r\nabc"}, "101L", DlmtWhy::None, false},
        {"chunked_ext_trailer", true, {}, chunkedReq + get, {chunkedReq, get}, "101L 101L",
         DlmtWhy::None, false},
        {"te_over_lines", true, {},
         "POST / HTTP/1.1\r\nTransfer-Encoding: gzip,\r\nTransfer-Encoding: , chunked ,\r\n\r\n0\r\n\r\n",
         {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip,\r\nTransfer-Encoding: , chunked ,\r\n\r\n0\r\n\r\n"},
         "101L", DlmtWhy::None, false},
        {"http10", true, {}, "GET / HTTP/1.0\r\n\r\n", {"GET / HTTP/1.0\r\n\r\n"}, "101L", DlmtWhy::None,
         false},
        {"content_type_not_cl", true, {}, "GET / HTTP/1.1\r\nContent-Type: a\r\nConnection: close\r\n\r\n",
         {"GET / HTTP/1.1\r\nContent-Type: a\r\nConnection: close\r\n\r\n"}, "101L", DlmtWhy::None, false},
        // refusals every framer must make
        {"cl_twice_same", true, {}, "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
         {}, "", DlmtWhy::Framing, false},
        {"cl_list", true, {}, "POST / HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\nhello", {}, "",
         DlmtWhy::Framing, false},
        {"cl_not_digits", true, {}, "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\nhello", {}, "",
         DlmtWhy::Framing, false},
        {"cl_empty", true, {}, "POST / HTTP/1.1\r\nContent-Length: \r\n\r\n", {}, "", DlmtWhy::Framing,
         false},
        {"space_before_colon", true, {}, "POST / HTTP/1.1\r\nContent-Length : 5\r\n\r\nhello", {}, "",
         DlmtWhy::Framing, false},
        {"bare_lf", true, {}, "GET / HTTP/1.1\r\nHost: a\n\r\n", {}, "", DlmtWhy::Framing, false},
        {"bare_lf_start_line", true, {}, "GET / HTTP/1.1\nHost: a\r\n\r\n", {}, "", DlmtWhy::Framing, false},
        {"bare_cr", true, {}, "GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n", {}, "", DlmtWhy::Framing, false},
        {"bare_cr_end", true, {}, "GET / HTTP/1.1\r\nHost: a\r\n\rX", {}, "", DlmtWhy::Framing, false},
        {"nul", true, {}, std::string("GET / HTTP/1.1\r\nHost: a\0b\r\n\r\n", 29), {}, "",
         DlmtWhy::Framing, false},
        {"first_line_ws", true, {}, "GET / HTTP/1.1\r\n Host: a\r\n\r\n", {}, "", DlmtWhy::Framing, false},
        {"fold_in_request", true, {}, "GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", {}, "", DlmtWhy::Framing,
         false},
        {"te_last_not_chunked", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n",
         {}, "", DlmtWhy::Framing, false},
        {"te_lines_last_not_chunked", true, {},
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n0\r\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"te_chunked_twice", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n",
         {}, "", DlmtWhy::Framing, false},
        {"te_and_cl", true, {},
         "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"te_chunked_param", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked;x=1\r\n\r\n0\r\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"rsp_te_http10", false, {kGet}, "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"te_http10", true, {}, "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"chunk_size_not_size0", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0_2e\r\n\r\n",
         {}, "", DlmtWhy::Framing, false},
        {"chunk_size_space", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5 \r\nhello\r\n0\r\n\r\n",
         {}, "", DlmtWhy::Framing, false},
        {"chunk_size_not_hex", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nx\r\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"chunk_size_overflow", true, {},
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\n", {}, "", DlmtWhy::Framing,
         false},
        {"chunk_ext_no_token", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;\r\nhello\r\n0\r\n\r\n",
         {}, "", DlmtWhy::Framing, false},
        {"chunk_bare_lf", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\r\n0\r\n\r\n", {},
         "", DlmtWhy::Framing, false},
        {"chunk_data_no_crlf", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXY0\r\n\r\n",
         {}, "", DlmtWhy::Framing, false},
        {"trailer_bare_lf", true, {}, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: 1\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"trailer_fold_in_request", true, {},
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: 1\r\n 2\r\n\r\n", {}, "", DlmtWhy::Framing,
         false},
        {"no_slash", true, {}, "GET x HTTPX1.1\r\n\r\n", {}, "", DlmtWhy::Framing, false},
        // the delimiter's own limits, at the limit and one past it
        {"lead_4096", true, {}, Rep("\r\n", 2048) + get, {get}, "101L", DlmtWhy::None, false},
        {"lead_4097", true, {}, " " + Rep("\r\n", 2048) + get, {}, "", DlmtWhy::Own, false},
        {"request_line_4096", true, {}, ReqLine(4096), {ReqLine(4096)}, "101L", DlmtWhy::None, false},
        {"request_line_4097", true, {}, ReqLine(4097), {}, "", DlmtWhy::Own, false},
        {"header_line_4096", true, {}, ReqWithLine(4096), {ReqWithLine(4096)}, "101L", DlmtWhy::None, false},
        {"header_line_4097", true, {}, ReqWithLine(4097), {}, "", DlmtWhy::Own, false},
        {"header_lines_2000", true, {}, ReqWithLines(2000), {ReqWithLines(2000)}, "101L", DlmtWhy::None, false},
        {"header_lines_2001", true, {}, ReqWithLines(2001), {}, "", DlmtWhy::Own, false},
        {"head_65536", true, {}, ReqHead(65536), {ReqHead(65536)}, "101L", DlmtWhy::None, false},
        {"head_65537", true, {}, ReqHead(65537), {}, "", DlmtWhy::Own, false},
        {"cl_9_digits", true, {}, "POST / HTTP/1.1\r\nContent-Length: 000000005\r\n\r\nhello", {}, "",
         DlmtWhy::Own, false},
        {"chunk_line_4096", true, {},
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(4092, 'e') + "\r\nx\r\n0\r\n\r\n",
         {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(4092, 'e') + "\r\nx\r\n0\r\n\r\n"},
         "101L", DlmtWhy::None, false},
        {"chunk_line_4097", true, {},
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(4093, 'e') + "\r\nx\r\n0\r\n\r\n", {},
         "", DlmtWhy::Own, false},
        {"trailer_lines_2001", true, {},
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + Rep("T: 1\r\n", 2001) + "\r\n", {}, "",
         DlmtWhy::Own, false},
        // ---- responses ----
        {"rsp_cl", false, {kGet}, ok5, {ok5}, "201L", DlmtWhy::None, false},
        {"rsp_100_then_200", false, {kGet}, "HTTP/1.1 100 Continue\r\n\r\n" + ok5,
         {"HTTP/1.1 100 Continue\r\n\r\n", ok5}, "202 201L", DlmtWhy::None, false},
        {"rsp_pipelined", false, {kGet, kGet}, ok5 + ok5, {ok5, ok5}, "201L 201L", DlmtWhy::None, false},
        {"rsp_head", false, {kHead, kGet}, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + ok5,
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", ok5}, "201L 201L", DlmtWhy::None, false},
        {"rsp_304_204", false, {kGet, kGet},
         "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n",
         {"HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n"},
         "201L 201L", DlmtWhy::None, false},
        {"rsp_connect_200", false, {kConnect}, "HTTP/1.1 200 Connection established\r\n\r\n",
         {"HTTP/1.1 200 Connection established\r\n\r\n"}, "201L", DlmtWhy::None, false},
        {"rsp_connect_407", false, {kConnect},
         "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 3\r\n\r\nabc",
         {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 3\r\n\r\nabc"}, "201L", DlmtWhy::None,
         false},
        {"rsp_chunked", false, {kGet}, chunkedRsp + ok5, {chunkedRsp, ok5}, "201L 201L", DlmtWhy::None, false},
        {"rsp_fold", false, {kGet}, "HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length:\r\n 1\r\n\r\nx",
         {"HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length:\r\n 1\r\n\r\nx"}, "201L", DlmtWhy::None, false},
        {"rsp_te_and_cl", false, {kGet},
         "HTTP/1.1 200 OK\r\nContent-Length: 50\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
         {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n"}, "201L",
         DlmtWhy::None, false},
        {"rsp_close_http10", false, {kGet}, "HTTP/1.0 200 OK\r\n\r\nabcdef",
         {"HTTP/1.0 200 OK\r\n\r\nabcdef"}, "201", DlmtWhy::None, true},
        {"rsp_close_conn_close", false, {kGet}, "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\n\r\nab",
         {"HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\n\r\nab"}, "201", DlmtWhy::None, true},
        {"rsp_te_gzip_close", false, {kGet}, "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzzzz",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzzzz"}, "201", DlmtWhy::None, true},
        {"status_line_4096", false, {kGet}, StatusLine(4096) + "\r\nbody",
         {StatusLine(4096) + "\r\nbody"}, "201", DlmtWhy::None, true},
        {"status_line_4097", false, {kGet}, StatusLine(4097) + "\r\n", {}, "", DlmtWhy::Own, false},
        {"rsp_11_no_length", false, {kGet}, "HTTP/1.1 200 OK\r\n\r\nabc", {}, "", DlmtWhy::Own, false},
        {"rsp_no_space_after_code", false, {kGet}, "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", {}, "",
         DlmtWhy::Framing, false},
        {"rsp_not_http", false, {kGet}, "HTTX/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}, "", DlmtWhy::Framing,
         false},
        {"rsp_cl_twice", false, {kGet}, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", {},
         "", DlmtWhy::Framing, false},
    };
    // The reference stays valid until the program ends, so callers may loop over it directly or
    // keep pointers to rows.
    return cases;
}

}  // namespace zortest

#endif
