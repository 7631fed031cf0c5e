// corran: the engine's command-line driver, used by tests and benchmarks.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "base/error.h"
#include "objects/object.h"

namespace {
std::map<std::string, CorranCommand>& commands() {
    static std::map<std::string, CorranCommand> table;
    return table;
}

void usage() {
    std::fprintf(stderr, "usage: corran COMMAND [ARGS...]\n");
    for (const auto& kv : commands()) std::fprintf(stderr, "  corran %s\n", kv.second.usage);
}
}  // namespace

CorranRegistrar::CorranRegistrar(const CorranCommand& command) { commands()[command.name] = command; }

int corranFail(const std::string& message) {
    std::fprintf(stderr, "corran: %s\n", message.c_str());
    return 1;
}

void corranKeepFreedMemory() {
    // Free memory the heap holds before it gives any back.
    constexpr int kKeptHeapBytes = 64 << 20;
    // The largest block the heap serves itself; larger ones are mapped. Fixing the trim
    // threshold also fixes this one at its start (128 KiB), under which every image buffer
    // would be a fresh mapping of its own: it is raised to hold the decoded, converted and
    // scaled buffers of a page-sized scan, and kept below a letter page's target at 150 dpi,
    // which lives from page to page anyway and would only make the heap larger.
    constexpr int kHeapBlockBytes = 8 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes);
}
// The engine's warnings go to stderr: a repaired table or a skipped object must not pass
// silently. Standard output stays the command's own.
void corranPrintWarning(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
    std::fprintf(stderr, "corran: warning: %.*s\n", static_cast<int>(n), text);
}

int main(int argc, char** argv) {
    gf_SetWarnSink(corranPrintWarning);
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage();
        return argc < 2 ? 2 : 0;
    }
    auto it = commands().find(argv[1]);
    if (it == commands().end()) {
        std::fprintf(stderr, "corran: unknown command '%s'\n", argv[1]);
        usage();
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // The engine lets typed-access and container exceptions through; this is their edge.
    try {
        return it->second.run(args);
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return corranFail("type error: an object of an unexpected type");
    } catch (const std::exception& e) {
        return corranFail(e.what());
    }
}
