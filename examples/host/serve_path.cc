/*
 * Turns a raw request path into a real file name in two stages: text checks on the decoded path,
 * then a comparison of canonical names against the root. The root must come from RealRoot, because
 * the prefix test means nothing on a name that still holds links. Decoding runs before the checks,
 * so an encoded dot or slash is judged like a plain one. The output is written only on success.
 */
#include "serve_path.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace zorhost {

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(const char *p, size_t n, std::string *out) {
    out->clear();
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '?' || p[i] == '#') break;
        if (p[i] != '%') {
            out->push_back(p[i]);
            continue;
        }
        // Both digits must lie within n: "%41" passes with i = 0 and n = 3, "%4" is refused.
        if (i + 2 >= n) return false;
        const int h = Hex(p[i + 1]), l = Hex(p[i + 2]);
        if (h < 0 || l < 0) return false;
        out->push_back(static_cast<char>(h * 16 + l));
        i += 2;
    }
    return true;
}

bool HasDotDotSegment(const std::string &p) {
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        if (end - start == 2 && p[start] == '.' && p[start + 1] == '.') return true;
        start = end + 1;
    }
    return false;
}

bool Inside(const std::string &root, const std::string &real) {
    if (real.compare(0, root.size(), root) != 0) return false;
    // The byte after the prefix must be a slash, or root /srv/www would admit /srv/www2; "/"
    // already ends in one.
    return real.size() == root.size() || real[root.size()] == '/' || root == "/";
}

bool RealFile(const std::string &root, const std::string &candidate, std::string *pFile, bool *pIsDir) {
    char buf[PATH_MAX];
    if (realpath(candidate.c_str(), buf) == nullptr) return false;
    const std::string real(buf);
    if (!Inside(root, real)) return false;
    struct stat st;
    if (stat(real.c_str(), &st) != 0) return false;
    *pIsDir = S_ISDIR(st.st_mode);
    if (!*pIsDir && !S_ISREG(st.st_mode)) return false;
    *pFile = real;
    return true;
}

}  // namespace

std::string RealRoot(const char *root) {
    char buf[PATH_MAX];
    struct stat st;
    if (root == nullptr || realpath(root, buf) == nullptr || stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return buf;
}

bool MapPath(const std::string &realRoot, const char *path, size_t len, std::string *pFile) {
    std::string p;
    if (realRoot.empty() || path == nullptr || !Decode(path, len, &p)) return false;
    if (p.empty() || p[0] != '/' || p.find('\0') != std::string::npos || HasDotDotSegment(p)) return false;
    bool isDir = false;
    std::string file;
    if (!RealFile(realRoot, realRoot + p, &file, &isDir)) return false;
    // The index file is resolved afresh, since it may itself be a link that leads outside the
    // root.
    if (isDir && !RealFile(realRoot, file + "/index.html", &file, &isDir)) return false;
    if (isDir) return false;
    *pFile = file;
    return true;
}

}  // namespace zorhost
