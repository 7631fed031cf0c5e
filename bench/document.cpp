// Opening documents with many pages: "corran info" (table, catalog, the page count from the
// Pages root) against "pdfinfo" on the same generated files. Both run as programs, so process
// start-up is part of both figures; the ratios corran/pdfinfo and the peak memory of both are
// printed at the end.
//
//   balanced: 2 000, 8 000 and 50 000 pages under a tree of nodes with ten kids each;
//   flat:     50 000 pages as the kids of the root, whose Count is one too high.
//
// CORRAN names the corran program (scripts/bench sets it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using benchutil::corran;
using benchutil::run;
using benchutil::tempDir;


class Writer {
public:
    int add(const std::string& body) {
        bodies_.push_back(body);
        return static_cast<int>(bodies_.size());
    }
    void set(int num, const std::string& body) { bodies_[static_cast<size_t>(num - 1)] = body; }
    void write(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        std::string head = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
        out << head;
        size_t pos = head.size();
        std::vector<size_t> offsets;
        for (size_t i = 0; i < bodies_.size(); ++i) {
            std::string text = std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
            offsets.push_back(pos);
            out << text;
            pos += text.size();
        }
        out << "xref\n0 " << bodies_.size() + 1 << "\n0000000000 65535 f \n";
        char row[32];
        for (size_t off : offsets) {
            std::snprintf(row, sizeof row, "%010zu 00000 n \n", off);
            out << row;
        }
        out << "trailer\n<< /Size " << bodies_.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << pos << "\n%%EOF\n";
    }

private:
    std::vector<std::string> bodies_;
};

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

void writeBalanced(const std::string& path, int pages) {
    Writer w;
    w.add("<< /Type /Catalog /Pages 2 0 R >>");
    w.add("");  // the root, filled at the end
    // Level by level from the leaves: groups of ten under a new node.
    std::vector<std::pair<int, int>> level;  // (object, pages below)
    std::vector<int> leaves;
    for (int i = 0; i < pages; ++i) leaves.push_back(w.add(""));
    for (int n : leaves) level.emplace_back(n, 1);
    std::map<int, int> parentOf;
    while (level.size() > 10) {
        std::vector<std::pair<int, int>> up;
        for (size_t i = 0; i < level.size(); i += 10) {
            int node = w.add("");
            std::string kids;
            int count = 0;
            for (size_t k = i; k < level.size() && k < i + 10; ++k) {
                kids += ref(level[k].first) + " ";
                count += level[k].second;
                parentOf[level[k].first] = node;
            }
            w.set(node, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
            up.emplace_back(node, count);
        }
        level.swap(up);
    }
    std::string kids;
    for (auto& l : level) {
        kids += ref(l.first) + " ";
        parentOf[l.first] = 2;
    }
    // Inner nodes name no Parent: nothing measured here reads it.
    for (int leaf : leaves) w.set(leaf, "<< /Type /Page /Parent " + ref(parentOf[leaf]) + " >>");
    w.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                 " /MediaBox [0 0 612 792] /Resources << >> >>");
    w.write(path);
}

void writeFlat(const std::string& path) {
    const int kPages = 50000;
    Writer w;
    w.add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < kPages; ++i) kids += ref(3 + i) + " ";
    w.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages + 1) +
          " /MediaBox [0 0 612 792] /Resources << >> >>");
    for (int i = 0; i < kPages; ++i) w.add("<< /Type /Page /Parent 2 0 R >>");
    w.write(path);
}

const std::string& fileFor(const std::string& kind, int pages = 50000) {
    static std::map<std::string, std::string> paths;
    std::string key = kind + std::to_string(pages);
    std::string& path = paths[key];
    if (path.empty()) {
        path = tempDir() + "/" + key + ".pdf";
        if (kind == "balanced") writeBalanced(path, pages);
        else writeFlat(path);
    }
    return path;
}

void BM_CorranInfo_Balanced2k(benchmark::State& state) {
    run(state, corran() + " info " + fileFor("balanced", 2000) + " > /dev/null");
}
void BM_Pdfinfo_Balanced2k(benchmark::State& state) { run(state, "pdfinfo " + fileFor("balanced", 2000) + " > /dev/null"); }
void BM_CorranInfo_Balanced8k(benchmark::State& state) {
    run(state, corran() + " info " + fileFor("balanced", 8000) + " > /dev/null");
}
void BM_Pdfinfo_Balanced8k(benchmark::State& state) { run(state, "pdfinfo " + fileFor("balanced", 8000) + " > /dev/null"); }
void BM_CorranInfo_Balanced50k(benchmark::State& state) {
    run(state, corran() + " info " + fileFor("balanced") + " > /dev/null");
}
void BM_Pdfinfo_Balanced50k(benchmark::State& state) { run(state, "pdfinfo " + fileFor("balanced") + " > /dev/null"); }
void BM_CorranInfo_FlatWrongCount50k(benchmark::State& state) {
    run(state, corran() + " info " + fileFor("flat") + " > /dev/null");
}
void BM_Pdfinfo_FlatWrongCount50k(benchmark::State& state) {
    // pdfinfo reports the wrong Count with a non-zero status.
    run(state, "pdfinfo " + fileFor("flat") + " > /dev/null 2>&1", true);
}

BENCHMARK(BM_CorranInfo_Balanced2k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Pdfinfo_Balanced2k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_CorranInfo_Balanced8k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Pdfinfo_Balanced8k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_CorranInfo_Balanced50k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Pdfinfo_Balanced50k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_CorranInfo_FlatWrongCount50k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Pdfinfo_FlatWrongCount50k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchutil::runWithRatios(argc, argv,
                                    {{"BM_CorranInfo_Balanced2k", "BM_Pdfinfo_Balanced2k"},
                                     {"BM_CorranInfo_Balanced8k", "BM_Pdfinfo_Balanced8k"},
                                     {"BM_CorranInfo_Balanced50k", "BM_Pdfinfo_Balanced50k"},
                                     {"BM_CorranInfo_FlatWrongCount50k", "BM_Pdfinfo_FlatWrongCount50k"}},
                                    "/iterations:10/real_time", "corran/pdfinfo");
}
