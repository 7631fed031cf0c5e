// Writing large files: "corran resave" and "corran rewrite" against "qpdf IN OUT", and
// "corran merge" against "qpdf --empty --pages ... -- OUT", on the same generated inputs. Both run as programs, so
// process start-up is part of both figures. The ratios corran/qpdf of the wall times and the
// peak memory of both are printed at the end.
//
//   pages:      6 000 pages in a two-level page tree (nodes of 100 kids), each page with its own
//               content stream of about 2 KB and an annotation, one shared font; a classic table;
//   objstm:     the same document with its objects in object streams (made by qpdf);
//   classicN:   N pages (2 000 and 8 000) laid out the same way, each content stream of about
//               5.5 KB uncompressed with an indirect Length, the Length object after its stream;
//   compressedN: classicN with its content streams compressed (made by qpdf);
//   objstmN:    compressedN with its objects in object streams (made by qpdf);
//   textN:      N pages (500 and 2 000) of 60 lines of text each in one shared font, which
//               "corran rewrite" interprets and writes anew page by page.
//
// The merge takes pages 1-2500 of pages.pdf, 3000 to the end of objstm.pdf and all of pages.pdf;
// the merges of 5, 20, 80 and 160 sources take every page of as many copies of a 100-page file.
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
// page a page, its content and its annotation (and, with indirectLength, the content's Length
// object after the content).
void writePages(const std::string& path, int kPages = 6000, size_t contentSize = 2000, bool indirectLength = false) {
    std::vector<std::string> bodies(5);
    bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    bodies[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    bodies[4] = "<< /Title (Benchmark pages) /Producer (bench_save) >>";
    const int nodes = (kPages + kPerNode - 1) / kPerNode;
    const int firstNode = 5, firstPage = firstNode + nodes;
    const int perPage = indirectLength ? 4 : 3;
    std::string rootKids;
    for (int k = 0; k < nodes; ++k) {
        int node = firstNode + k;
        rootKids += std::to_string(node) + " 0 R ";
        int count = std::min(kPerNode, kPages - k * kPerNode);
        std::string kids;
        for (int i = 0; i < count; ++i) kids += std::to_string(firstPage + perPage * (k * kPerNode + i)) + " 0 R ";
        bodies.push_back("<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
    }
    bodies[2] = "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + rootKids +
                "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>";
    for (int p = 0; p < kPages; ++p) {
        int page = firstPage + perPage * p;
        int node = firstNode + p / kPerNode;
        int annot = page + perPage - 1;
        bodies.push_back("<< /Type /Page /Parent " + std::to_string(node) + " 0 R /Contents " + std::to_string(page + 1) +
                         " 0 R /Annots [" + std::to_string(annot) + " 0 R] >>");
        std::string content = "BT /F1 24 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET\n";
        for (int l = 0; content.size() < contentSize; ++l)
            content += std::to_string(72 + l % 400) + " " + std::to_string(100 + (l * 7) % 500) + " 20 10 re S\n";
        std::string length = indirectLength ? std::to_string(page + 2) + " 0 R" : std::to_string(content.size());
        bodies.push_back("<< /Length " + length + " >>\nstream\n" + content + "endstream");
        if (indirectLength) bodies.push_back(std::to_string(content.size()));
        bodies.push_back("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note " + std::to_string(p + 1) + ") >>");
    }
    benchutil::writeObjects(path, bodies, "/Root 1 0 R /Info 4 0 R");
}

// Objects: 1 catalog, 2 pages, 3 font; then per page its content and the page.
void writeTextPages(const std::string& path, int pages) {
    std::vector<std::string> bodies(4);
    bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    bodies[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    std::string kids;
    for (int p = 1; p <= pages; ++p) {
        std::string content = "BT /F1 10 Tf 12 TL 54 756 Td\n";
        for (int l = 1; l <= 60; ++l)
            content += "(Page " + std::to_string(p) + ", line " + std::to_string(l) +
                       ": The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs.) '\n";
        content += "ET";
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        kids += std::to_string(bodies.size()) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                         std::to_string(bodies.size() - 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    }
    bodies[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    benchutil::writeObjects(path, bodies, "/Root 1 0 R");
}

const std::string& input(const std::string& kind) {
    static std::map<std::string, std::string> made;
    std::string& path = made[kind];
    if (path.empty()) {
        path = tempDir() + "/" + kind + ".pdf";
        auto qpdf = [&](const std::string& options, const std::string& from) {
            if (std::system(("qpdf " + options + " " + from + " " + path).c_str()) != 0) std::abort();
        };
        if (kind == "pages") {
            writePages(path);
        } else if (kind == "objstm") {
            qpdf("--object-streams=generate", input("pages"));
        } else if (kind.rfind("classic", 0) == 0) {
            writePages(path, std::atoi(kind.c_str() + 7), 5500, true);
        } else if (kind.rfind("compressed", 0) == 0) {
            qpdf("--object-streams=disable --compress-streams=y", input("classic" + kind.substr(10)));
        } else if (kind.rfind("objstm", 0) == 0) {
            qpdf("--object-streams=generate", input("compressed" + kind.substr(6)));
        } else if (kind == "source100") {
            writePages(path, 100);
        } else if (kind.rfind("text", 0) == 0) {
            writeTextPages(path, std::atoi(kind.c_str() + 4));
        }
    }
    return path;
}

// n copies of the 100-page source, as one argument list (each followed by suffix).
std::string sources(int n, const std::string& suffix) {
    static std::vector<std::string> copies;
    while (static_cast<int>(copies.size()) < n) {
        std::string copy = tempDir() + "/source-" + std::to_string(copies.size()) + ".pdf";
        std::filesystem::copy_file(input("source100"), copy, std::filesystem::copy_options::overwrite_existing);
        copies.push_back(copy);
    }
    std::string list;
    for (int i = 0; i < n; ++i) list += " " + copies[static_cast<size_t>(i)] + suffix;
    return list;
}

std::string out() { return tempDir() + "/out.pdf"; }

void corranResave(benchmark::State& s, const std::string& kind) { run(s, corran() + " resave " + input(kind) + " " + out()); }
void qpdfResave(benchmark::State& s, const std::string& kind) { run(s, "qpdf " + input(kind) + " " + out()); }

void BM_CorranResave_Pages(benchmark::State& s) { corranResave(s, "pages"); }
void BM_QpdfResave_Pages(benchmark::State& s) { qpdfResave(s, "pages"); }
void BM_CorranResave_ObjectStreams(benchmark::State& s) { corranResave(s, "objstm"); }
void BM_QpdfResave_ObjectStreams(benchmark::State& s) { qpdfResave(s, "objstm"); }
void BM_CorranMerge(benchmark::State& s) {
    run(s, corran() + " merge " + out() + " " + input("pages") + "#1-2500 " + input("objstm") + "#3000- " + input("pages"));
}
void BM_QpdfMerge(benchmark::State& s) {
    run(s, "qpdf --empty --pages " + input("pages") + " 1-2500 " + input("objstm") + " 3000-z " + input("pages") + " -- " + out());
}

#define RESAVE(name, kind)                                                       \
    void BM_CorranResave_##name(benchmark::State& s) { corranResave(s, kind); } \
    void BM_QpdfResave_##name(benchmark::State& s) { qpdfResave(s, kind); }      \
    BENCHMARK(BM_CorranResave_##name)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime(); \
    BENCHMARK(BM_QpdfResave_##name)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The page lines go to /dev/null: they are part of the work, not of the figure.
#define REWRITE(name, kind)                                                                                  \
    void BM_CorranRewrite_##name(benchmark::State& s) {                                                     \
        run(s, corran() + " rewrite " + input(kind) + " " + out() + " > /dev/null");                        \
    }                                                                                                       \
    void BM_QpdfResave_##name(benchmark::State& s) { qpdfResave(s, kind); }                                 \
    BENCHMARK(BM_CorranRewrite_##name)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();        \
    BENCHMARK(BM_QpdfResave_##name)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#define MERGE(n)                                                                                     \
    void BM_CorranMerge_##n##x100(benchmark::State& s) { run(s, corran() + " merge " + out() + sources(n, "")); } \
    void BM_QpdfMerge_##n##x100(benchmark::State& s) {                                               \
        run(s, "qpdf --empty --pages" + sources(n, "") + " -- " + out());                           \
    }                                                                                                \
    BENCHMARK(BM_CorranMerge_##n##x100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();  \
    BENCHMARK(BM_QpdfMerge_##n##x100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK(BM_CorranResave_Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QpdfResave_Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CorranResave_ObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QpdfResave_ObjectStreams)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
RESAVE(Classic2k, "classic2000")
RESAVE(Compressed2k, "compressed2000")
RESAVE(ObjectStreams2k, "objstm2000")
RESAVE(Classic8k, "classic8000")
RESAVE(Compressed8k, "compressed8000")
RESAVE(ObjectStreams8k, "objstm8000")
REWRITE(Text500, "text500")
REWRITE(Text2k, "text2000")
BENCHMARK(BM_CorranMerge)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QpdfMerge)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
MERGE(5)
MERGE(20)
MERGE(80)
MERGE(160)

}  // namespace

int main(int argc, char** argv) {
    return benchutil::runWithRatios(argc, argv,
                                    {{"BM_CorranResave_Pages", "BM_QpdfResave_Pages"},
                                     {"BM_CorranResave_ObjectStreams", "BM_QpdfResave_ObjectStreams"},
                                     {"BM_CorranResave_Classic2k", "BM_QpdfResave_Classic2k"},
                                     {"BM_CorranResave_Compressed2k", "BM_QpdfResave_Compressed2k"},
                                     {"BM_CorranResave_ObjectStreams2k", "BM_QpdfResave_ObjectStreams2k"},
                                     {"BM_CorranResave_Classic8k", "BM_QpdfResave_Classic8k"},
                                     {"BM_CorranResave_Compressed8k", "BM_QpdfResave_Compressed8k"},
                                     {"BM_CorranResave_ObjectStreams8k", "BM_QpdfResave_ObjectStreams8k"},
                                     {"BM_CorranRewrite_Text500", "BM_QpdfResave_Text500"},
                                     {"BM_CorranRewrite_Text2k", "BM_QpdfResave_Text2k"},
                                     {"BM_CorranMerge", "BM_QpdfMerge"},
                                     {"BM_CorranMerge_5x100", "BM_QpdfMerge_5x100"},
                                     {"BM_CorranMerge_20x100", "BM_QpdfMerge_20x100"},
                                     {"BM_CorranMerge_80x100", "BM_QpdfMerge_80x100"},
                                     {"BM_CorranMerge_160x100", "BM_QpdfMerge_160x100"}},
                                    "/iterations:3/real_time", "corran/qpdf");
}
