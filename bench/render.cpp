// Rendering pages: "corran render IN 1-20 out-%d.ppm --dpi 150" against
// "pdftoppm -r 150 -cropbox -hide-annotations -f 1 -l 20 IN out", both as programs, on
//
//   vector: a generated 20-page document of Bezier fills and strokes, dashes, clips, a Flate RGB
//           image drawn reduced, rotated and enlarged, and an image mask;
//   text:   20 pages of 60 lines of Times-Roman, made at run time by Ghostscript's pdfwrite from
//           a PostScript loop (so the font is an embedded URW program); without gs the pair is
//           skipped;
//   corpus: vector and image pages of the corpus (CORPUS names its folder, default
//           ../shared/corpus beside the source tree);
//   image:  generated documents of 5, 10 and 20 pages, each page its own full-page 1700 x 2200
//           RGB JPEG and its own 800 x 600 Flate RGB image drawn reduced; the 10-page one gives
//           the ratios, the other two show how the peak resident size follows the page count;
//   jpx:    three one-page documents of a full-page JPEG 2000 image in small tiles, made with
//           OpenJPEG's encoder (one layer at a ratio of 40, three levels): 8192 x 8192 grey in
//           tiles of 64 x 64, 6000 x 4000 RGB in tiles of 64 x 64, 4096 x 4096 grey in tiles of
//           32 x 32.
//
// Each figure is milliseconds per page; the peak resident size of each program comes from
// GNU time. The ratios (ours / pdftoppm) are printed at the end. CORRAN names the corran program.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_jpeg.h"
#include "bench_util.h"
#include "jpx_encode.h"

namespace {

using benchutil::corran;
using benchutil::tempDir;

const int kPages = 20;

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A stream object's text with the data as it stands.
std::string streamObject(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string flate(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
    out.resize(size);
    return out;
}

// One page of drawing: curves filled and stroked, dashed lines, a clipped star, the image three
// ways and an image mask.
std::string pageContent(int page) {
    std::string c;
    for (int i = 0; i < 60; ++i) {
        const double x = 40 + (i * 37 + page * 11) % 500, y = 60 + (i * 53 + page * 7) % 680;
        c += num((i % 7) / 7.0) + " " + num((i % 5) / 5.0) + " " + num((i % 3) / 3.0) + " rg ";
        c += num(x) + " " + num(y) + " m " + num(x + 40) + " " + num(y + 80) + " " + num(x + 90) + " " + num(y - 30) +
             " " + num(x + 60) + " " + num(y + 20) + " c " + num(x + 10) + " " + num(y + 60) + " " + num(x - 20) + " " +
             num(y + 10) + " " + num(x) + " " + num(y) + " c f\n";
        c += "0 0 0.5 RG " + num(0.5 + i % 4) + " w " + num(x) + " " + num(y) + " m " + num(x + 30) + " " +
             num(y + 90) + " " + num(x + 120) + " " + num(y + 10) + " " + num(x + 70) + " " + num(y + 70) + " c S\n";
    }
    c += "0 G 1 w [6 3] 0 d 1 J\n";
    for (int i = 0; i < 40; ++i) c += "30 " + num(30 + i * 19) + " m 580 " + num(40 + i * 19) + " l S\n";
    c += "[] 0 d\nq 300 400 m 380 600 l 460 400 l 260 520 l 500 520 l h W n 0.8 0.2 0.2 rg 250 380 260 240 re f Q\n";
    c += "q 120 0 0 90 40 650 cm /Im Do Q\n";
    c += "q 0.7 0.7 -0.7 0.7 400 150 cm 160 0 0 120 0 0 cm /Im Do Q\n";
    c += "q 300 0 0 220 290 40 cm /Im Do Q\n";
    c += "0.1 0.5 0.1 rg q 200 0 0 200 350 600 cm /Mask Do Q\n";
    return c;
}

void writeVectorDocument(const std::string& path) {
    std::vector<std::string> objs(1);
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");  // 1
    objs.push_back("");                                  // 2: pages, below
    // A 400 x 300 RGB gradient image and a 256 x 256 one-bit mask.
    std::string rgb;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            rgb += static_cast<char>(x * 255 / 399);
            rgb += static_cast<char>(y * 255 / 299);
            rgb += static_cast<char>((x + y) % 256);
        }
    objs.push_back(streamObject("/Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8 /Filter /FlateDecode",
                                flate(rgb)));  // 3
    std::string mask;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 32; ++x) mask += static_cast<char>(((x + y / 8) % 2) ? 0xF0 : 0x0F);
    objs.push_back(streamObject("/Type /XObject /Subtype /Image /Width 256 /Height 256 /ImageMask true "
                                "/BitsPerComponent 1 /Filter /FlateDecode",
                                flate(mask)));  // 4
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
        const int content = static_cast<int>(objs.size());
        objs.push_back(streamObject("/Filter /FlateDecode", flate(pageContent(p))));
        const int page = static_cast<int>(objs.size());
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
                       " 0 R /Resources << /XObject << /Im 3 0 R /Mask 4 0 R >> >> >>");
        kids += std::to_string(page) + " 0 R ";
    }
    objs[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
    benchutil::writeObjects(path, objs, "/Root 1 0 R");
}

// The image pages: a photograph-like JPEG over the whole page and a Flate image in a box of
// 288 x 216 points (600 x 450 pixels at 150 dpi, smaller than its samples). Every page has images
// of its own, so that nothing decoded for one page serves the next.
void writeImageDocument(const std::string& path, int pages) {
    static std::vector<std::string> jpegs, flates;
    while (static_cast<int>(jpegs.size()) < pages) {
        const int p = static_cast<int>(jpegs.size());
        jpegs.push_back(benchutil::rgbJpeg(1700, 2200, 85, [p](int x, int y, unsigned char* rgb) {
            const double wave = std::sin((x + 37 * p) * 0.011) * std::cos(y * 0.007);
            rgb[0] = static_cast<unsigned char>(x * 255 / 1700);
            rgb[1] = static_cast<unsigned char>(127.5 + 127 * wave);
            rgb[2] = static_cast<unsigned char>((((x + p * 13) / 50) ^ (y / 50)) & 1 ? 190 + (x + y) % 40 : 30);
        }));
        std::string rgb;
        rgb.reserve(800 * 600 * 3);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                rgb += static_cast<char>((x + p * 7) % 256);
                rgb += static_cast<char>(y * 255 / 599);
                rgb += static_cast<char>(((x / 16) ^ (y / 16)) & 1 ? 220 : (x * y + p) % 97);
            }
        flates.push_back(flate(rgb));
    }
    std::vector<std::string> objs(1);
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");  // 1
    objs.push_back("");                                  // 2: pages, below
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const int photo = static_cast<int>(objs.size());
        objs.push_back(streamObject("/Type /XObject /Subtype /Image /Width 1700 /Height 2200 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 /Filter /DCTDecode",
                                    jpegs[static_cast<size_t>(p)]));
        objs.push_back(streamObject("/Type /XObject /Subtype /Image /Width 800 /Height 600 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 /Filter /FlateDecode",
                                    flates[static_cast<size_t>(p)]));
        objs.push_back(streamObject("", "q 612 0 0 792 0 0 cm /Photo Do Q q 288 0 0 216 162 288 cm /Chart Do Q\n"));
        kids += std::to_string(objs.size()) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(photo + 2) +
                       " 0 R /Resources << /XObject << /Photo " + std::to_string(photo) + " 0 R /Chart " +
                       std::to_string(photo + 1) + " 0 R >> >> >>");
    }
    objs[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    benchutil::writeObjects(path, objs, "/Root 1 0 R");
}

// Runs argv with its output thrown away and returns the wall seconds; the peak resident size in
// KB goes to *rss. The figure comes through benchutil::runProcess: a child started from this
// process directly would be charged the memory this process holds when it starts it (the
// images made for the documents, for one). A failed start or an exit other than 0 gives -1,
// but a page that stops with a content error (exit 3) is still rendered.
double runProgram(const std::vector<std::string>& args, long* rss) {
    std::string command;
    for (const std::string& a : args) command += (command.empty() ? "" : " ") + benchutil::shellWord(a);
    *rss = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = benchutil::runProcess(command + " >/dev/null 2>&1", rss);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc == 0 || rc == 3 ? seconds : -1;
}

struct Input {
    std::string path;
    int pages;
};

std::map<std::string, long> peakRss;

void timeRender(benchmark::State& state, const std::string& name, const std::vector<Input>& inputs, bool ours) {
    const std::string out = tempDir() + "/" + name;
    long peak = 0;
    int pages = 0;
    if (inputs.empty()) {
        state.SkipWithError("skipped: no input files");
        return;
    }
    for (auto _ : state) {
        double total = 0;
        pages = 0;
        for (const Input& in : inputs) {
            const std::string last = std::to_string(in.pages);
            std::vector<std::string> args =
                ours ? std::vector<std::string>{corran(), "render", in.path, "1-" + last, out + "-%d.ppm", "--dpi", "150"}
                     : std::vector<std::string>{"pdftoppm", "-r",    "150",   "-cropbox", "-hide-annotations",
                                                "-f",       "1",     "-l",    last,       in.path,
                                                out};
            long rss = 0;
            const double s = runProgram(args, &rss);
            if (s < 0) {
                state.SkipWithError(("failed: " + args[0] + " " + in.path).c_str());
                return;
            }
            total += s;
            pages += in.pages;
            peak = std::max(peak, rss);
        }
        state.SetIterationTime(total / pages);  // seconds per page
    }
    peakRss[name] = peak;
    state.counters["peak_rss_MB"] = peak / 1024.0;
}

const std::vector<Input>& vectorDocument() {
    static std::vector<Input> in;
    if (in.empty()) {
        in.push_back({tempDir() + "/vector.pdf", kPages});
        writeVectorDocument(in[0].path);
    }
    return in;
}

const std::vector<Input>& imageDocument(int pages) {
    static std::map<int, std::vector<Input>> made;
    std::vector<Input>& in = made[pages];
    if (in.empty()) {
        in.push_back({tempDir() + "/image-" + std::to_string(pages) + ".pdf", pages});
        writeImageDocument(in[0].path, pages);
    }
    return in;
}

const std::vector<Input>& jpxDocuments() {
    static std::vector<Input> in;
    if (in.empty()) {
        struct Image {
            uint32_t width, height;
            int channels;
            uint32_t tile;
        };
        for (const Image& im : {Image{8192, 8192, 1, 64}, Image{6000, 4000, 3, 64}, Image{4096, 4096, 1, 32}}) {
            const std::string j2k = jpxtest::encode(jpxtest::page(im.width, im.height, im.channels), im.width,
                                                    im.height, im.channels, {im.tile, 3, 40});
            const std::string name = tempDir() + "/jpx-" + std::to_string(im.width) + "x" + std::to_string(im.height) +
                                     "-" + std::to_string(im.tile) + ".pdf";
            const std::string content = "q 612 0 0 792 0 0 cm /Im Do Q";
            benchutil::writeObjects(
                name,
                {"", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                 " /Resources << /XObject << /Im 5 0 R >> >> >>",
                 streamObject("", content),
                 streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
                                  std::to_string(im.height) + " /BitsPerComponent 8 /ColorSpace " +
                                  (im.channels == 3 ? "/DeviceRGB" : "/DeviceGray") + " /Filter /JPXDecode",
                              j2k)},
                "/Root 1 0 R");
            in.push_back({name, 1});
        }
    }
    return in;
}

// The PostScript program of the text document: every line differs by its numbers, as the lines
// of a real page do, and the rest of its words repeat.
const char* const kTextProgram = R"(%!PS
/Times-Roman findfont 10 scalefont setfont
1 1 20 {
  /pg exch def
  0 1 59 {
    /ln exch def
    54 756 ln 12 mul sub moveto
    (Page ) show pg 3 string cvs show (, line ) show ln 1 add 3 string cvs show
    (: The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs.) show
  } for
  showpage
} for
)";

// The text document, or nothing when Ghostscript is missing or fails.
const std::vector<Input>& textDocument() {
    static std::vector<Input> in;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string ps = tempDir() + "/text.ps", pdf = tempDir() + "/text.pdf";
        if (FILE* f = std::fopen(ps.c_str(), "wb")) {
            std::fputs(kTextProgram, f);
            std::fclose(f);
        }
        long rss = 0;
        if (runProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/prepress",
                        "-sOutputFile=" + pdf, ps},
                       &rss) >= 0)
            in.push_back({pdf, kPages});
        else
            std::fprintf(stderr, "render: Ghostscript (gs) is missing or failed: the text pair is skipped\n");
    }
    return in;
}

void timeText(benchmark::State& state, const std::string& name, bool ours) {
    const std::vector<Input>& in = textDocument();
    if (in.empty()) {
        state.SkipWithError("skipped: the text document needs Ghostscript (gs)");
        return;
    }
    timeRender(state, name, in, ours);
}

// Corpus files whose first pages hold vector drawing and images and no text.
const std::vector<Input>& corpusPages() {
    static std::vector<Input> in;
    if (in.empty()) {
        const char* dir = std::getenv("CORPUS");
        const std::string corpus = dir && *dir ? dir : std::string(FOLIVANT_BENCH_SOURCE_DIR) + "/../shared/corpus";
        for (const char* f : {"132-ccitt-images-1bit-grayscale.pdf", "133-ccitt-issue4379.pdf",
                              "207-inline-img-large-inline-image.pdf", "141-jbig2-pdf-with-jbig2.pdf"})
            if (FILE* fp = std::fopen((corpus + "/" + f).c_str(), "rb")) {
                std::fclose(fp);
                in.push_back({corpus + "/" + f, 1});
            }
    }
    return in;
}

void BM_CorranRender_Vector(benchmark::State& s) { timeRender(s, "CorranRender_Vector", vectorDocument(), true); }
void BM_Pdftoppm_Vector(benchmark::State& s) { timeRender(s, "Pdftoppm_Vector", vectorDocument(), false); }
void BM_CorranRender_Text(benchmark::State& s) { timeText(s, "CorranRender_Text", true); }
void BM_Pdftoppm_Text(benchmark::State& s) { timeText(s, "Pdftoppm_Text", false); }
void BM_CorranRender_Image(benchmark::State& s) { timeRender(s, "CorranRender_Image", imageDocument(10), true); }
void BM_Pdftoppm_Image(benchmark::State& s) { timeRender(s, "Pdftoppm_Image", imageDocument(10), false); }
void BM_CorranRender_Image5(benchmark::State& s) { timeRender(s, "CorranRender_Image5", imageDocument(5), true); }
void BM_Pdftoppm_Image5(benchmark::State& s) { timeRender(s, "Pdftoppm_Image5", imageDocument(5), false); }
void BM_CorranRender_Image20(benchmark::State& s) { timeRender(s, "CorranRender_Image20", imageDocument(20), true); }
void BM_Pdftoppm_Image20(benchmark::State& s) { timeRender(s, "Pdftoppm_Image20", imageDocument(20), false); }
void BM_CorranRender_Jpx(benchmark::State& s) { timeRender(s, "CorranRender_Jpx", jpxDocuments(), true); }
void BM_Pdftoppm_Jpx(benchmark::State& s) { timeRender(s, "Pdftoppm_Jpx", jpxDocuments(), false); }
void BM_CorranRender_Corpus(benchmark::State& s) { timeRender(s, "CorranRender_Corpus", corpusPages(), true); }
void BM_Pdftoppm_Corpus(benchmark::State& s) { timeRender(s, "Pdftoppm_Corpus", corpusPages(), false); }

BENCHMARK(BM_CorranRender_Vector)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Pdftoppm_Vector)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CorranRender_Text)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Pdftoppm_Text)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CorranRender_Image)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Pdftoppm_Image)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CorranRender_Image5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Pdftoppm_Image5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CorranRender_Image20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Pdftoppm_Image20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CorranRender_Jpx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Pdftoppm_Jpx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CorranRender_Corpus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Pdftoppm_Corpus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchutil::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"Vector", "Text", "Image", "Jpx", "Corpus"}) {
        const std::string a = std::string("CorranRender_") + kind, b = std::string("Pdftoppm_") + kind;
        const std::string suffix = std::string(kind) == "Jpx" ? "/iterations:3/manual_time" : "/iterations:5/manual_time";
        auto ta = reporter.seconds.find("BM_" + a + suffix), tb = reporter.seconds.find("BM_" + b + suffix);
        if (ta == reporter.seconds.end() || tb == reporter.seconds.end() || tb->second <= 0) continue;
        std::printf("ratio render %-7s corran / pdftoppm: time per page %.2f (%.1f ms / %.1f ms), peak RSS %.2f "
                    "(%.1f MB / %.1f MB)\n",
                    kind, ta->second / tb->second, ta->second * 1e3, tb->second * 1e3,
                    peakRss[b] > 0 ? double(peakRss[a]) / double(peakRss[b]) : 0.0, peakRss[a] / 1024.0,
                    peakRss[b] / 1024.0);
    }
    // The image path's memory against the page count: flat when nothing of a page outlives it.
    auto mb = [](const std::string& name) { return peakRss.count(name) ? peakRss[name] / 1024.0 : 0.0; };
    if (mb("CorranRender_Image5") > 0 && mb("CorranRender_Image20") > 0)
        std::printf("peak RSS of the image pages 5 / 10 / 20: corran %.1f / %.1f / %.1f MB (20 / 5 = %.2f), "
                    "pdftoppm %.1f / %.1f / %.1f MB\n",
                    mb("CorranRender_Image5"), mb("CorranRender_Image"), mb("CorranRender_Image20"),
                    mb("CorranRender_Image20") / mb("CorranRender_Image5"), mb("Pdftoppm_Image5"),
                    mb("Pdftoppm_Image"), mb("Pdftoppm_Image20"));
    benchmark::Shutdown();
    return 0;
}
