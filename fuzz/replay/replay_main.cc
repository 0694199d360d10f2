// Runs a fuzz target's entry once for every file of the directories (or files) it is given:
// the seed corpora replayed as a test on every build, ARM included, without libFuzzer.
// 64-bit file offsets and inode numbers on 32-bit targets too: without them readdir and stat
// fail on a file system with large inode numbers (as under the ARM emulator).
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool ReadFile(const std::string &path, std::vector<uint8_t> *pOut) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    pOut->clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) != 0) pOut->insert(pOut->end(), buf, buf + n);
    const bool bOk = std::ferror(f) == 0;
    std::fclose(f);
    return bOk;
}

// Every regular file under path (itself when it is one), in name order for a stable run.
bool Collect(const std::string &path, std::vector<std::string> *pFiles) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        pFiles->push_back(path);
        return true;
    }
    DIR *d = opendir(path.c_str());
    if (d == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (!Collect(path + "/" + name, pFiles)) return false;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!Collect(argv[i], &files)) {
            std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    std::vector<uint8_t> data;
    for (const std::string &file : files) {
        if (!ReadFile(file, &data)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 2;
        }
        // An empty input is handed over as the fuzzer hands it: a valid pointer, size 0.
        const uint8_t ucNone = 0;
        (void)LLVMFuzzerTestOneInput(data.empty() ? &ucNone : data.data(), data.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
