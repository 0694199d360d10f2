// Tables of whole messages kept as data under tests/data/<table>/ (the format is in
// tests/data/conformance/README.md): each case is a message as it arrives, optional header types
// kept undecoded, and the lines the decode must render. Read by the conformance table and by the
// same-outcome run.
#ifndef ZORTEST_MSG_TABLE_H
#define ZORTEST_MSG_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zortest {

struct MsgCase {
    std::string where;  // file:line of its "===" line
    std::string name;   // table, file stem and case name, usable as a test name
    bool request = true;
    std::string input;
    std::vector<std::string> rawTypes;  // header names kept undecoded
    std::vector<std::string> expect;    // rendered lines, encode rows apart (may be empty)
    std::vector<std::string> encode;    // "same", "plain <text>" or "chunked <text>"
    std::string parseError;
};

// tests/data/<table>: beside the sources (an absolute path, the same natively and under the
// emulator), else relative to the tests directory ctest runs in.
std::string MsgTableDir(const std::string &table);
// Every *.txt of dir in name order, each case named "<table>_<file stem>_<case>" (no table: no
// prefix). With bNeedExpect a case without expected lines is a parse
// error of that case; a file without a case reads as one case holding the error.
std::vector<MsgCase> LoadMsgTable(const std::string &dir, const std::string &table,
                                  bool bNeedExpect);

// The codec's tables: the conformance table (from conformanceDir, where every case has expected
// lines), then the same-outcome rows of tests/data/same (expected lines optional).
std::vector<MsgCase> LoadCodecTables(const std::string &conformanceDir);

// "\r", "\n", "\t", "\0", "\\", "\"" and "\xHH"; false on anything else after a backslash.
bool Unescape(const std::string &text, std::string *out);
// Bytes with the escapes Unescape reads; a double quote is escaped only when asked.
std::string Escape(const uint8_t *p, size_t n, bool bQuote);
std::string Trim(const std::string &s);

}  // namespace zortest

#endif
