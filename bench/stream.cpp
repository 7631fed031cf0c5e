// Decoding one large stream to standard output: "corran stream FILE NUM" against
// "qpdf --show-object=NUM --filtered-stream-data --decode-level=all" on the same generated files.
// Both run as programs; the figures are wall time and peak resident memory.
//
//   flate: one Flate stream that decodes to 48 MiB of content-like text;
//   jpeg:  one baseline RGB JPEG of 4000 x 4000 pixels (48 MB of samples) under DCTDecode.
//
// CORRAN names the corran program (scripts/bench sets it).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_jpeg.h"
#include "bench_util.h"

namespace {

using benchutil::corran;
using benchutil::run;
using benchutil::tempDir;

// Decoded size of the Flate stream: 48 << 20 = 50 331 648 bytes. The generated text is cut to
// exactly this length.
const size_t kFlateBytes = 48u << 20;
// 4000 x 4000 pixels x 3 samples = 48 000 000 bytes before encoding.
const int kJpegSide = 4000;

// Object 4 is the stream; 1 catalog, 2 pages, 3 page.
void writeStreamFile(const std::string& path, const std::string& dict, const std::string& data) {
    // Indexed by object number, so slot 0 stays empty and slots 1 to 4 hold the objects.
    std::vector<std::string> bodies(5);
    bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    bodies[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    bodies[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>";
    // The /Length is the byte count of data as given, that is, of the stream already encoded.
    bodies[4] = "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    benchutil::writeObjects(path, bodies, "/Root 1 0 R");
}

std::string flateData() {
    std::string text;
    text.reserve(kFlateBytes + 64);
    // A fixed seed for a linear congruential step, so every run writes the same bytes. Each line
    // is a filled rectangle with x below 612, y below 792 and a width below 50.
    unsigned seed = 12345;
    while (text.size() < kFlateBytes) {
        seed = seed * 1103515245u + 12345u;
        text += std::to_string(seed % 612) + " " + std::to_string((seed >> 10) % 792) + " " +
                std::to_string((seed >> 20) % 50) + " 12 re f\n";
    }
    // The loop can overshoot by part of one line, at most 19 bytes and within the 64 reserved, so
    // the text is trimmed, possibly mid-line.
    text.resize(kFlateBytes);
    // The worst-case size means compress2 cannot run out of room. size goes in as the buffer size
    // and comes back as the packed length.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 6) != Z_OK)
        std::abort();
    packed.resize(size);
    return packed;
}

std::string jpegData() {
    return benchutil::rgbJpeg(kJpegSide, kJpegSide, 85, [](int x, int y, unsigned char* rgb) {
        // Red rises with x and green with y from 0 to 254 (3999 * 255 / 4000 = 254). Blue
        // alternates 200 and 40 in 40-pixel squares: x 40, y 0 gives (1 ^ 0) & 1 = 1, so 200.
        rgb[0] = static_cast<unsigned char>(x * 255 / kJpegSide);
        rgb[1] = static_cast<unsigned char>(y * 255 / kJpegSide);
        rgb[2] = static_cast<unsigned char>(((x / 40) ^ (y / 40)) & 1 ? 200 : 40);
    });
}

const std::string& input(const std::string& kind) {
    // Keeps one path per kind, and the file is made on first use. Any kind other than "flate" gets
    // the JPEG file.
    static std::map<std::string, std::string> made;
    std::string& path = made[kind];
    if (path.empty()) {
        path = tempDir() + "/" + kind + ".pdf";
        if (kind == "flate") {
            writeStreamFile(path, "/Filter /FlateDecode", flateData());
        } else {
            std::string side = std::to_string(kJpegSide);
            writeStreamFile(path,
                            "/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
                                " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                            jpegData());
        }
    }
    return path;
}

// input runs while the command string is built, so the file is generated before run is called.
void BM_CorranStream_Flate48MiB(benchmark::State& s) { run(s, corran() + " stream " + input("flate") + " 4 > /dev/null"); }
void BM_QpdfStream_Flate48MiB(benchmark::State& s) {
    run(s, "qpdf " + input("flate") + " --show-object=4 --filtered-stream-data --decode-level=all > /dev/null");
}
void BM_CorranStream_Jpeg4000(benchmark::State& s) { run(s, corran() + " stream " + input("jpeg") + " 4 > /dev/null"); }
void BM_QpdfStream_Jpeg4000(benchmark::State& s) {
    run(s, "qpdf " + input("jpeg") + " --show-object=4 --filtered-stream-data --decode-level=all > /dev/null");
}

// Real time, since the decoding happens in the spawned programs.
BENCHMARK(BM_CorranStream_Flate48MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_QpdfStream_Flate48MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CorranStream_Jpeg4000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_QpdfStream_Jpeg4000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Each pair is a corran benchmark and its qpdf counterpart. The suffix matches the names the
    // benchmark library gives to runs registered with Iterations(5) and UseRealTime().
    return benchutil::runWithRatios(argc, argv,
                                    {{"BM_CorranStream_Flate48MiB", "BM_QpdfStream_Flate48MiB"},
                                     {"BM_CorranStream_Jpeg4000", "BM_QpdfStream_Jpeg4000"}},
                                    "/iterations:5/real_time", "corran/qpdf");
}
