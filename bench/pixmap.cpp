// Compositing and solid-fill kernels over a 2000 x 2000 pixmap (areas of this size run in six
// row bands). Pixels per second are reported as items.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "render/pixmap.h"

namespace {

constexpr int kSide = 2000;

Gf_PixmapRef makeNoise(int n, unsigned seed) {
    Gf_PixmapRef p;
    if (gf_NewPixmap(p.out(), 0, 0, kSide, kSide, n)) std::abort();
    unsigned char* s = p->samples;
    for (size_t i = 0; i < p->size(); i += static_cast<size_t>(n)) {
        for (int k = 0; k < n; ++k) {
            seed = seed * 1103515245u + 12345u;
            unsigned v = (seed >> 16) & 255u;
            // Four-component pixels are premultiplied: colour at most alpha.
            s[i + k] = static_cast<unsigned char>(n == 4 && k > 0 ? v % (s[i] + 1u) : v);
        }
    }
    return p;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

// Arguments: components of source and destination, mask components (0: none), blend mode.
void BM_Composite(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), mn = static_cast<int>(state.range(1));
    const int blend = static_cast<int>(state.range(2));
    Gf_PixmapRef src = makeNoise(n, 1), dst = makeNoise(n, 2), mask;
    if (mn) mask = makeNoise(mn, 3);
    for (auto _ : state) {
        dst->composite(src.get(), mask.get(), blend);
        benchmark::DoNotOptimize(dst->samples);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_Composite)
    ->ArgNames({"n", "mask", "blend"})
    ->Args({4, 0, GF_BLEND_NORMAL})
    ->Args({4, 0, GF_BLEND_MULTIPLY})
    ->Args({4, 1, GF_BLEND_NORMAL})
    ->Args({1, 0, GF_BLEND_NORMAL})
    ->Args({1, 1, GF_BLEND_NORMAL})
    ->Args({2, 1, GF_BLEND_NORMAL})
    ->Unit(benchmark::kMillisecond);

// Arguments: destination components, blend mode.
void BM_FillMasked(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), blend = static_cast<int>(state.range(1));
    Gf_PixmapRef dst = makeNoise(n, 4), mask = makeNoise(1, 5);
    const unsigned char colour[4] = {200, 30, 120, 250};
    for (auto _ : state) {
        dst->fillMasked(colour, mask.get(), 0, 0, kSide, kSide, blend);
        benchmark::DoNotOptimize(dst->samples);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_FillMasked)
    ->ArgNames({"n", "blend"})
    ->Args({4, GF_BLEND_NORMAL})
    ->Args({4, GF_BLEND_MULTIPLY})
    ->Args({1, GF_BLEND_NORMAL})
    ->Args({1, GF_BLEND_MULTIPLY})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
