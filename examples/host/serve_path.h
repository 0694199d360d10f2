// Mapping a request path onto a file below the served root, refusing every path that could
// leave it.
#ifndef ZOR_EXAMPLES_HOST_SERVE_PATH_H
#define ZOR_EXAMPLES_HOST_SERVE_PATH_H

#include <cstddef>
#include <string>

namespace zorhost {

// The root as realpath gives it; empty when it is not a directory.
std::string RealRoot(const char *root);

// The regular file that the request path (raw, as received: percent-encoded, optionally with a
// query) names below realRoot, in *pFile. The path is percent-decoded first; it is refused
// (false, the caller answers 404) when it is malformed, holds a NUL byte or a ".." segment, does
// not begin with "/", or resolves (symbolic links followed) to something outside the root or
// not a regular file. A directory names its index.html.
bool MapPath(const std::string &realRoot, const char *path, size_t len, std::string *pFile);

}  // namespace zorhost

#endif
