// Helpers shared by the benchmarks that time whole commands against the peer tools.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchutil {

// One temporary folder per benchmark program, removed at exit.
inline std::string tempDir() {
    static std::string dir;
    if (dir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "folivant-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

// The engine driver: $CORRAN when set (scripts/bench sets it), else from PATH.
inline std::string corran() {
    const char* c = std::getenv("CORRAN");
    return c && *c ? c : "corran";
}

// Runs a shell command once per iteration; a failure stops the benchmark with an error.
inline void run(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
}

}  // namespace benchutil
