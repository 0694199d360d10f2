// The message tables of tests/data/; see msg_table.h.
#include "support/msg_table.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace zortest {

namespace {

// The 64-bit forms: on a 32-bit target the plain ones fail on file systems with large inode
// numbers.
bool IsDir(const std::string &path) {
    struct stat64 st {};
    return ::stat64(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string MsgTableDir(const std::string &table) {
    std::string src = __FILE__;
    const size_t cut = src.rfind("/support/");
    if (cut != std::string::npos) {
        const std::string dir = src.substr(0, cut) + "/data/" + table;
        if (IsDir(dir)) return dir;
    }
    return "data/" + table;
}

// "\r", "\n", "\t", "\0", "\\", "\"" and "\xHH"; false on anything else after a backslash.
bool Unescape(const std::string &text, std::string *out) {
    // On a false return, out keeps what was decoded before the bad escape.
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        // A lone backslash at the end of the text has nothing to escape.
        if (++i == text.size()) return false;
        switch (text[i]) {
        case 'r': out->push_back('\r'); break;
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case '0': out->push_back('\0'); break;
        case '\\': out->push_back('\\'); break;
        case '"': out->push_back('"'); break;
        case 'x': {
            // i stands on the 'x', so both digits exist only if i + 2 is still inside the text.
            if (i + 2 >= text.size()) return false;
            const std::string hex = text.substr(i + 1, 2);
            // Both digits are checked first because std::stoi would also accept a sign, a leading
            // blank or a single digit followed by something else. The casts matter as isxdigit
            // must not get a negative value.
            if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                !std::isxdigit(static_cast<unsigned char>(hex[1])))
                return false;
            out->push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
            // Skips the two digits; for "\x0D" one byte, 13, has been added.
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Bytes with the escapes Unescape reads; a double quote is escaped only when asked.
std::string Escape(const uint8_t *p, size_t n, bool bQuote) {
    // A zero byte followed by the digit 1 becomes "\01", which Unescape reads back as the same two
    // bytes, since its \0 takes no further digits.
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        switch (c) {
        case '\r': s += "\\r"; break;
        case '\n': s += "\\n"; break;
        case '\t': s += "\\t"; break;
        case '\0': s += "\\0"; break;
        case '\\': s += "\\\\"; break;
        case '"': s += bQuote ? "\\\"" : "\""; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                s.push_back(static_cast<char>(c));
            } else {
                char buf[8];
                // Two digits even for small values, as Unescape requires: byte 1 becomes \x01.
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                s += buf;
            }
        }
    }
    return s;
}
std::string Trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t");
    // A blank string must leave here, as substr would throw on npos.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// GoogleTest accepts only letters, digits and underscores in parameterized test names, so
// "same_a-b c" becomes "same_a_b_c". Names that differ only in the replaced characters end up
// equal.
static std::string TestName(const std::string &s) {
    std::string out;
    for (char c : s) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return out;
}

// One file: cases open with "=== name"; then "option raw <Header-Name>" lines, then
// "--- request" or "--- response" and the message, one text line per file line (blank lines add
// nothing), then "--- expect" and the expected lines ('#' and blank lines skipped).
static void ParseFile(const std::string &path, const std::string &stem, bool bNeedExpect,
                      std::vector<MsgCase> *pCases) {
    // A file that cannot be opened yields no lines and so no case; LoadMsgTable turns that into a
    // failing one.
    std::ifstream in(path);
    enum { kNone, kOptions, kInput, kExpect } at = kNone;
    MsgCase *c = nullptr;
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Keeps the first error of a case, with its line number. Parsing goes on, so later cases
        // in the file still load.
        auto fail = [&](const std::string &why) {
            if (c != nullptr && c->parseError.empty())
                c->parseError = path + ":" + std::to_string(no) + ": " + why;
        };
        if (line.rfind("=== ", 0) == 0) {
            pCases->push_back(MsgCase{});
            // Taken anew after each push_back, which may move the cases to other memory.
            c = &pCases->back();
            c->where = path + ":" + std::to_string(no);
            c->name = TestName(stem + "_" + Trim(line.substr(4)));
            at = kOptions;
            continue;
        }
        if (c == nullptr) continue;  // the file's opening comments
        if (line == "--- request" || line == "--- response") {
            // The misplaced marker is reported, but the state still changes, so the lines after it
            // are read as message text.
            if (at != kOptions) fail("message marker out of place");
            c->request = (line == "--- request");
            at = kInput;
            continue;
        }
        if (line == "--- expect") {
            if (at != kInput) fail("expect marker before the message");
            at = kExpect;
            continue;
        }
        // Handled before the trimming and '#' test below: in a message, leading blanks and '#'
        // lines are content.
        if (at == kInput) {
            if (line.empty()) continue;
            if (line.back() == ' ' || line.back() == '\t') fail("write a trailing blank as \\x20");
            std::string bytes;
            if (!Unescape(line, &bytes)) fail("bad escape");
            // Lines are joined with nothing between them, so line ends in the message have to be
            // written as \r\n escapes.
            c->input += bytes;
            continue;
        }
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        // Message lines never get this far, so what is not an option line here belongs to the
        // expect part.
        if (at == kOptions) {
            if (t.rfind("option raw ", 0) == 0)
                c->rawTypes.push_back(Trim(t.substr(11)));
            else
                fail("unknown option line");
        } else if (t.rfind("encode ", 0) == 0) {
            // Kept apart from expect, so a case with nothing but encode lines still counts as
            // having no expected lines.
            c->encode.push_back(Trim(t.substr(7)));
        } else {
            c->expect.push_back(t);
        }
    }
    // Completeness is checked once the file is read; an error found earlier takes precedence.
    for (MsgCase &k : *pCases) {
        if (bNeedExpect && k.parseError.empty() && k.expect.empty())
            k.parseError = k.where + ": no expected lines";
        if (k.parseError.empty() && k.input.empty()) k.parseError = k.where + ": no message";
    }
}

std::vector<MsgCase> LoadMsgTable(const std::string &dir, const std::string &table,
                                  bool bNeedExpect) {
    const std::string prefix = table.empty() ? "" : table + "_";
    std::vector<MsgCase> cases;
    std::vector<std::string> stems;
    // A directory that cannot be opened gives an empty list, not an error.
    if (DIR *d = ::opendir(dir.c_str()); d != nullptr) {
        while (const dirent64 *e = ::readdir64(d)) {
            const std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".txt") == 0)
                stems.push_back(f.substr(0, f.size() - 4));
        }
        ::closedir(d);
    }
    // readdir returns names in no fixed order; sorting keeps the order of cases the same from run
    // to run.
    std::sort(stems.begin(), stems.end());
    for (const std::string &stem : stems) {
        std::vector<MsgCase> inFile;
        ParseFile(dir + "/" + stem + ".txt", prefix + stem, bNeedExpect, &inFile);
        // A file without cases becomes one failing case, so it does not drop out of the tests
        // unnoticed.
        if (inFile.empty()) {
            MsgCase bad;
            bad.name = TestName(prefix + stem + "_missing");
            bad.parseError = dir + "/" + stem + ".txt: no case read";
            inFile.push_back(bad);
        }
        cases.insert(cases.end(), inFile.begin(), inFile.end());
    }
    return cases;
}

// Cases of the "same" table may come without expected lines, and their "same_" prefix sets their
// names apart from the conformance cases, which carry no table prefix.
std::vector<MsgCase> LoadCodecTables(const std::string &conformanceDir) {
    std::vector<MsgCase> cases = LoadMsgTable(conformanceDir, "", true);
    const std::vector<MsgCase> same = LoadMsgTable(MsgTableDir("same"), "same", false);
    cases.insert(cases.end(), same.begin(), same.end());
    return cases;
}

}  // namespace zortest
