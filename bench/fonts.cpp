// Listing fonts: "corran fonts" (every font of every page loaded through FreeType) against
// "pdffonts" on the same generated file: 5 000 pages sharing 300 embedded fonts, each page
// naming 20 of them. Both run as programs, so process start-up is part of both figures; the
// ratio corran/pdffonts is printed at the end.
//
// CORRAN names the corran program (scripts/bench sets it).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "resources/fontlib.h"

namespace {

using benchutil::corran;
using benchutil::run;
using benchutil::tempDir;

const int kPages = 5000;
const int kFonts = 300;
const int kPerPage = 20;

// Objects: 1 catalog, 2 Pages; then per font its dictionary, descriptor and program; then the
// pages. The programs are copies of a built-in CFF font.
void writeFile(const std::string& path) {
    const Pdf_BuiltInFont& cff = pdf_BuiltInFonts[12];  // Symbol, the smallest
    std::string program(reinterpret_cast<const char*>(cff.data), cff.length);
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += "500 ";
    std::vector<std::string> bodies(3);
    bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    const int firstFont = 3, firstPage = firstFont + 3 * kFonts;
    for (int i = 0; i < kFonts; ++i) {
        int font = firstFont + 3 * i;
        std::string name = "/BENCH" + std::string(1, static_cast<char>('A' + i % 26)) + "+Font" + std::to_string(i);
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont " + name +
                         " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor " +
                         std::to_string(font + 1) + " 0 R >>");
        bodies.push_back("<< /Type /FontDescriptor /FontName " + name +
                         " /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                         "/CapHeight 700 /StemV 80 /FontFile3 " +
                         std::to_string(font + 2) + " 0 R >>");
        bodies.push_back("<< /Subtype /Type1C /Length " + std::to_string(program.size()) + " >>\nstream\n" + program +
                         "\nendstream");
    }
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
        kids += std::to_string(firstPage + p) + " 0 R ";
        std::string fonts;
        for (int k = 0; k < kPerPage; ++k)
            fonts += "/F" + std::to_string(k) + " " + std::to_string(firstFont + 3 * ((p * 7 + k) % kFonts)) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
                         ">> >> >>");
    }
    bodies[2] = "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>";
    benchutil::writeObjects(path, bodies, "/Root 1 0 R");
}

const std::string& input() {
    static std::string path;
    if (path.empty()) {
        path = tempDir() + "/fonts.pdf";
        writeFile(path);
    }
    return path;
}

void BM_CorranFonts(benchmark::State& s) { run(s, corran() + " fonts " + input() + " > /dev/null"); }
void BM_Pdffonts(benchmark::State& s) { run(s, "pdffonts " + input() + " > /dev/null"); }

BENCHMARK(BM_CorranFonts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Pdffonts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchutil::runWithRatios(argc, argv, {{"BM_CorranFonts", "BM_Pdffonts"}}, "/iterations:5/real_time",
                                    "corran/pdffonts");
}
