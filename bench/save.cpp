// Writing large files: "corran resave" against "qpdf IN OUT", and "corran merge" against
// "qpdf --empty --pages ... -- OUT", on the same generated inputs. Both run as programs, so
// process start-up is part of both figures. The ratios corran/qpdf are printed at the end.
//
//   pages:   6 000 pages in a two-level page tree (nodes of 100 kids), each page with its own
//            content stream of about 2 KB and an annotation, one shared font; a classic table;
//   objstm:  the same document with its objects in object streams (made by qpdf).
//
// The merge takes pages 1-2500 of pages.pdf, 3000 to the end of objstm.pdf and all of pages.pdf.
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

const int kPages = 6000;
const int kPerNode = 100;

// Objects: 1 catalog, 2 root Pages, 3 font, 4 Info; then per node one Pages object; then per
// page a page, its content and its annotation.
void writePages(const std::string& path) {
    std::vector<std::string> bodies(5);
    bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    bodies[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    bodies[4] = "<< /Title (Benchmark pages) /Producer (bench_save) >>";
    const int nodes = (kPages + kPerNode - 1) / kPerNode;
    const int firstNode = 5, firstPage = firstNode + nodes;
    std::string rootKids;
    for (int k = 0; k < nodes; ++k) {
        int node = firstNode + k;
        rootKids += std::to_string(node) + " 0 R ";
        int count = std::min(kPerNode, kPages - k * kPerNode);
        std::string kids;
        for (int i = 0; i < count; ++i) kids += std::to_string(firstPage + 3 * (k * kPerNode + i)) + " 0 R ";
        bodies.push_back("<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
    }
    bodies[2] = "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + rootKids +
                "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>";
    for (int p = 0; p < kPages; ++p) {
        int page = firstPage + 3 * p;
        int node = firstNode + p / kPerNode;
        bodies.push_back("<< /Type /Page /Parent " + std::to_string(node) + " 0 R /Contents " + std::to_string(page + 1) +
                         " 0 R /Annots [" + std::to_string(page + 2) + " 0 R] >>");
        std::string content = "BT /F1 24 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET\n";
        for (int l = 0; content.size() < 2000; ++l)
            content += std::to_string(72 + l % 400) + " " + std::to_string(100 + (l * 7) % 500) + " 20 10 re S\n";
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        bodies.push_back("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note " + std::to_string(p + 1) + ") >>");
    }
    benchutil::writeObjects(path, bodies, "/Root 1 0 R /Info 4 0 R");
}

const std::string& input(const std::string& kind) {
    static std::map<std::string, std::string> made;
    std::string& path = made[kind];
    if (path.empty()) {
        path = tempDir() + "/" + kind + ".pdf";
        if (kind == "pages") {
            writePages(path);
        } else {
            const std::string& plain = input("pages");
            if (std::system(("qpdf --object-streams=generate " + plain + " " + path).c_str()) != 0) std::abort();
        }
    }
    return path;
}

std::string out() { return tempDir() + "/out.pdf"; }

void BM_CorranResave_Pages(benchmark::State& s) { run(s, corran() + " resave " + input("pages") + " " + out()); }
void BM_QpdfResave_Pages(benchmark::State& s) { run(s, "qpdf " + input("pages") + " " + out()); }
void BM_CorranResave_ObjectStreams(benchmark::State& s) { run(s, corran() + " resave " + input("objstm") + " " + out()); }
void BM_QpdfResave_ObjectStreams(benchmark::State& s) { run(s, "qpdf " + input("objstm") + " " + out()); }
void BM_CorranMerge(benchmark::State& s) {
    run(s, corran() + " merge " + out() + " " + input("pages") + "#1-2500 " + input("objstm") + "#3000- " + input("pages"));
}
void BM_QpdfMerge(benchmark::State& s) {
    run(s, "qpdf --empty --pages " + input("pages") + " 1-2500 " + input("objstm") + " 3000-z " + input("pages") + " -- " + out());
}

BENCHMARK(BM_CorranResave_Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QpdfResave_Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CorranResave_ObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QpdfResave_ObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CorranMerge)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QpdfMerge)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchutil::runWithRatios(argc, argv,
                                    {{"BM_CorranResave_Pages", "BM_QpdfResave_Pages"},
                                     {"BM_CorranResave_ObjectStreams", "BM_QpdfResave_ObjectStreams"},
                                     {"BM_CorranMerge", "BM_QpdfMerge"}},
                                    "/iterations:3/real_time", "corran/qpdf");
}
