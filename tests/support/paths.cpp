/*
 * Works out where tests find the sources, fixtures, corpus and built programs from build-time
 * macros, and lets FOLIVANT_CORPUS_DIR override the corpus. It hands out fresh numbered
 * directories under one temporary root per process. It also reads or writes whole files in binary
 * mode, throwing std::runtime_error when that fails.
 */
#include "paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testpaths {

std::string sourceDir() { return FOLIVANT_SOURCE_DIR; }
std::string fixture(const std::string& relative) { return sourceDir() + "/tests/fixtures/" + relative; }
// The environment can point elsewhere (a checkout that does not sit beside the corpus).
std::string corpusDir() {
    const char* dir = std::getenv("FOLIVANT_CORPUS_DIR");
    // An empty variable counts as unset.
    return dir && *dir ? dir : FOLIVANT_CORPUS_DIR;
}
std::string bin(const std::string& program) { return std::string(FOLIVANT_BIN_DIR) + "/" + program; }

namespace {
struct TempRoot {
    std::string path;
    ~TempRoot() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};
}  // namespace

std::string tempDir() {
    // Because root is static, its destructor removes the whole root, with every directory handed
    // out, at program exit. The error_code keeps a failed removal from throwing there.
    static TempRoot root;
    static int counter = 0;
    if (root.path.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/folivant-test-XXXXXX";
        // mkdtemp rewrites the XXXXXX inside the buffer itself. If it fails, root.path stays empty
        // and the next call tries again.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root.path = tmpl;
    }
    // Each call returns the next numbered subdirectory: root/1, then root/2.
    std::string dir = root.path + "/" + std::to_string(++counter);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The stream is checked after the write, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace testpaths
