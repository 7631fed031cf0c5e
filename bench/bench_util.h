// Helpers shared by the benchmarks that time whole commands against the peer tools.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Writes a PDF file of numbered objects: bodies[n] is the text of object n (bodies[0] unused),
// followed by a classic table and a trailer holding Size and trailerEntries.
inline void writeObjects(const std::string& path, const std::vector<std::string>& bodies,
                         const std::string& trailerEntries) {
    std::ofstream out(path, std::ios::binary);
    std::string text = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets(bodies.size(), 0);
    for (size_t n = 1; n < bodies.size(); ++n) {
        offsets[n] = text.size();
        text += std::to_string(n) + " 0 obj\n" + bodies[n] + "\nendobj\n";
    }
    size_t xref = text.size();
    text += "xref\n0 " + std::to_string(bodies.size()) + "\n0000000000 65535 f \n";
    char row[32];
    for (size_t n = 1; n < bodies.size(); ++n) {
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", offsets[n]);
        text += row;
    }
    text += "trailer\n<< /Size " + std::to_string(bodies.size()) + " " + trailerEntries + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    out << text;
}

// Keeps the wall time per iteration of every run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0) seconds[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// Runs the benchmarks and prints the ratio of each pair's wall times (ours first), the
// benchmarks named with the suffix their run options give them ("/iterations:3/real_time").
inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<const char*, const char*>>& pairs,
                         const std::string& suffix, const char* label) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& p : pairs) {
        auto a = reporter.seconds.find(std::string(p.first) + suffix);
        auto b = reporter.seconds.find(std::string(p.second) + suffix);
        if (a == reporter.seconds.end() || b == reporter.seconds.end() || b->second <= 0) continue;
        std::printf("ratio %-32s %s = %.2f (%.0f ms / %.0f ms)\n", p.first + 3, label, a->second / b->second,
                    a->second * 1e3, b->second * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchutil
