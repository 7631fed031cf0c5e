// Loading mesh shadings through the resource manager: a generated Coons patch mesh of 100 000
// patches (type 6) and a free-form triangle mesh of 10^6 vertices (type 4), both DeviceRGB with
// 16-bit coordinates and 8-bit components, from a file held in memory. Each iteration drops the
// cached shading and takes it again: the stream is decoded and the mesh built anew. Patches or
// vertices per second are reported as items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "file/file.h"
#include "resources/colorspace.h"
#include "resources/resource.h"
#include "resources/shade.h"

namespace {

constexpr int kPatches = 100000;
constexpr int kVertices = 1000000;

void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// Patches in rows of 400 cells; each patch a quadrilateral with gently bent edges.
std::string patchData() {
    std::string out;
    out.reserve(static_cast<size_t>(kPatches) * 61);
    const int ij[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    for (int k = 0; k < kPatches; ++k) {
        const unsigned x0 = static_cast<unsigned>(k % 400) * 150, y0 = static_cast<unsigned>(k / 400) * 250;
        out.push_back(0);  // flag
        for (const auto& p : ij) {
            unsigned bend = (p[0] == 1 || p[0] == 2) ? 20 : 0;
            put16(out, x0 + static_cast<unsigned>(p[0]) * 40 + bend);
            put16(out, y0 + static_cast<unsigned>(p[1]) * 60);
        }
        for (int c = 0; c < 4; ++c) {
            out.push_back(static_cast<char>(k * 7 + c * 60));
            out.push_back(static_cast<char>(k * 3));
            out.push_back(static_cast<char>(255 - c * 60));
        }
    }
    return out;
}

// Strips of triangles: a flag-0 triangle, then vertices that share an edge with flags 1 and 2.
std::string triangleData() {
    std::string out;
    out.reserve(static_cast<size_t>(kVertices) * 8);
    for (int v = 0; v < kVertices; ++v) {
        int flag = v % 1000 < 3 ? 0 : 1 + v % 2;
        out.push_back(static_cast<char>(flag));
        put16(out, static_cast<unsigned>(v % 1000) * 60);
        put16(out, static_cast<unsigned>(v / 1000) * 60 + static_cast<unsigned>(v % 2) * 50);
        out.push_back(static_cast<char>(v));
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v >> 16));
    }
    return out;
}

// A file of a catalog and one shading stream (object 2), opened from memory.
struct ShadeFile {
    std::string bytes;
    std::unique_ptr<Pdf_File> file{new Pdf_File()};

    ShadeFile(const std::string& entries, const std::string& data) {
        bytes = "%PDF-1.4\n";
        size_t o1 = bytes.size();
        bytes += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
        size_t o2 = bytes.size();
        bytes += "2 0 obj\n<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                 "\nendstream\nendobj\n";
        size_t xref = bytes.size();
        char rows[64];
        bytes += "xref\n0 3\n0000000000 65535 f \n";
        std::snprintf(rows, sizeof rows, "%010zu 00000 n \n%010zu 00000 n \n", o1, o2);
        bytes += rows;
        bytes += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(bytes.data(), static_cast<int>(bytes.size())));
        if (file->loadXref(in.get())) std::abort();
    }
};

void takeRepeatedly(benchmark::State& state, const std::string& entries, const std::string& data, int items,
                    int wantTriangles) {
    pdf_InitColorSpaces();
    ShadeFile f(entries, data);
    Gf_ObjectR ref = Gf_ObjectR::newIndirect(2, 0);
    for (auto _ : state) {
        f.file->resources->removeResource(ref);
        Pdf_ResourceR s = f.file->resources->takeShade(f.file.get(), ref, "");
        auto* shade = s.cast<Pdf_Shade>();
        if (!shade || shade->triangleCount != wantTriangles) {
            state.SkipWithError("the shading did not load whole");
            break;
        }
        benchmark::DoNotOptimize(shade->mesh.data());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_LoadCoonsPatches(benchmark::State& state) {
    static const std::string data = patchData();
    takeRepeatedly(state,
                   "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
                   "/Decode [0 65535 0 65535 0 1 0 1 0 1]",
                   data, kPatches, 8 * kPatches);
}
BENCHMARK(BM_LoadCoonsPatches)->Unit(benchmark::kMillisecond);

void BM_LoadFreeFormTriangles(benchmark::State& state) {
    static const std::string data = triangleData();
    // Each strip of 1000 vertices: one triangle, then 997 that share an edge.
    takeRepeatedly(state,
                   "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
                   "/Decode [0 65535 0 65535 0 1 0 1 0 1]",
                   data, kVertices, kVertices / 1000 * 998);
}
BENCHMARK(BM_LoadFreeFormTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
