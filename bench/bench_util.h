// Helpers shared by the benchmarks that time whole commands against the peer tools.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A text as one word for sh.
inline std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The engine driver: $CORRAN when set (scripts/bench sets it), else from PATH.
inline std::string corran() {
    const char* c = std::getenv("CORRAN");
    return c && *c ? c : "corran";
}

// Runs a command as a process of its own and waits for it; returns its exit status (-1 when it
// could not be started or did not exit) and raises peakKb to the command's peak resident memory
// (kilobytes) when that is larger. The figure comes from GNU time, which takes it from wait4 of
// the command's process: a child started from this process directly would be charged this
// process's own memory, which it shares until its exec.
inline int runProcess(const std::string& command, long* peakKb) {
    static const std::string peakFile = tempDir() + "/peak.txt";
    const bool timed = access("/usr/bin/time", X_OK) == 0;
    // The command's own redirections apply to it, not to the timer: it runs through a shell
    // of its own.
    std::string line = "exec " + command;
    if (timed) line = "exec /usr/bin/time -f %M -o " + peakFile + " sh -c " + shellWord(line);
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    long peak = 0;
    if (timed) {
        std::ifstream in(peakFile);
        std::string text, last;
        // GNU time puts "Command exited with non-zero status N" before the figure.
        while (std::getline(in, text))
            if (!text.empty()) last = text;
        peak = std::atol(last.c_str());
    }
    if (peak > *peakKb) *peakKb = peak;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command once per iteration; a failure stops the benchmark with an error (a command
// whose exit status does not count passes mayFail). The counter "peak_MiB" is the largest
// resident memory of any run.
inline void run(benchmark::State& state, const std::string& command, bool mayFail = false) {
    long peakKb = 0;
    for (auto _ : state) {
        int rc = runProcess(command, &peakKb);
        if (rc < 0 || (rc != 0 && !mayFail)) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
    state.counters["peak_MiB"] = benchmark::Counter(static_cast<double>(peakKb) / 1024.0);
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

// Keeps the wall time per iteration and the peak memory of every run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            seconds[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
            auto peak = r.counters.find("peak_MiB");
            if (peak != r.counters.end()) peakMiB[r.benchmark_name()] = peak->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> peakMiB;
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
        double peakA = reporter.peakMiB.count(a->first) ? reporter.peakMiB[a->first] : 0;
        double peakB = reporter.peakMiB.count(b->first) ? reporter.peakMiB[b->first] : 0;
        std::printf("ratio %-32s %s = %.2f (%.0f ms / %.0f ms), peak %.1f MiB / %.1f MiB = %.2f\n", p.first + 3, label,
                    a->second / b->second, a->second * 1e3, b->second * 1e3, peakA, peakB,
                    peakB > 0 ? peakA / peakB : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchutil
