// Pixmap colour conversions over a 2000 x 2000 image: the byte paths between the shared device
// spaces, and the per-pixel path through doubles. Pixels per second are reported as items.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "render/pixmap.h"
#include "resources/colorspace.h"

namespace {

constexpr int kSide = 2000;

// Noise, or flat runs of 16 equal pixels (as scanned and drawn images have).
Gf_PixmapRef makeImage(int n, bool runs) {
    Gf_PixmapRef p;
    if (gf_NewPixmap(p.out(), 0, 0, kSide, kSide, n)) std::abort();
    unsigned seed = 7;
    unsigned char* s = p->samples;
    for (size_t i = 0; i < p->size(); i += static_cast<size_t>(n)) {
        bool fresh = !runs || (i / static_cast<size_t>(n)) % 16 == 0;
        for (int k = 0; k < n; ++k) {
            seed = seed * 1103515245u + 12345u;
            s[i + k] = fresh ? static_cast<unsigned char>((seed >> 16) & 255u) : s[i + k - static_cast<size_t>(n)];
        }
    }
    return p;
}

const Pdf_ResourceR& spaceOf(int n) { return n == 2 ? gDeviceGray : n == 4 ? gDeviceRGB : gDeviceCMYK; }

// Arguments: source components, destination components (2 gray, 4 RGB, 5 CMYK), flat runs;
// a negative destination converts from an RGB space other than the shared one, which takes
// the per-pixel path.
void BM_ConvertPixmap(benchmark::State& state) {
    pdf_InitColorSpaces();
    const int sn = static_cast<int>(state.range(0)), dn = static_cast<int>(state.range(1));
    Pdf_ResourceR from = spaceOf(sn);
    Pdf_ResourceR to = dn < 0 ? gDeviceRGB : spaceOf(dn);
    if (dn < 0) from = Pdf_ResourceR(new Pdf_DeviceRgbColorSpace());
    Gf_PixmapRef src = makeImage(sn, state.range(2) != 0), dst;
    if (gf_NewPixmap(dst.out(), 0, 0, kSide, kSide, dn < 0 ? 4 : dn)) std::abort();
    for (auto _ : state) {
        from.cast<Pdf_ColorSpace>()->convertPixmap(to, src.get(), dst.get());
        benchmark::DoNotOptimize(dst->samples);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ConvertPixmap)
    ->ArgNames({"src", "dst", "runs"})
    ->Args({2, 4, 0})
    ->Args({4, 2, 0})
    ->Args({4, 5, 0})
    ->Args({5, 2, 0})
    ->Args({5, 4, 0})
    ->Args({5, 4, 1})
    ->Args({4, -4, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
