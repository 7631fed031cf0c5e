// The image scaler: resamples a pixmap to a destination rectangle of fractional position and
// size, possibly mirrored, with a separable filter and integer weights (8.8 fixed point). Source
// rows are scaled horizontally once into a ring of intermediate rows, then combined vertically.
#pragma once

#include <cstddef>
#include <vector>

#include "render/pixmap.h"

struct Gf_ScaleFilter {
    int support;
    double (*weight)(double x);  // x >= 0
};

// [0] box, [1] triangle, [2] simple cubic (the one used), [3] Lanczos 2, [4] Lanczos 3,
// [5] Mitchell (B = C = 1/3).
extern const Gf_ScaleFilter gf_scaleFilters[6];
enum : int { GF_SCALE_FILTER = 2 };

// The contributions of one axis, in one block: for each destination pixel its first source
// index, its number of weights, then maxCount weight slots.
struct Gf_ScaleContributions {
    int count = 0;     // destination pixels
    int maxCount = 0;  // largest number of contributions per destination pixel
    int n = 0;         // components
    int mirror = 0;
    std::vector<int> block;

    int first(int i) const { return block[static_cast<size_t>(i) * (maxCount + 2)]; }
    int length(int i) const { return block[static_cast<size_t>(i) * (maxCount + 2) + 1]; }
    const int* weights(int i) const { return &block[static_cast<size_t>(i) * (maxCount + 2) + 2]; }
};

// Null when the table cannot be allocated.
Gf_ScaleContributions* gf_MakeScaleContributions(int sourceSize, double offset, double destinationSize,
                                                 const Gf_ScaleFilter* filter, bool ring, int destinationCount,
                                                 bool mirror, int n);

// Produces destination lines first to last (both included) from source through the vertical
// and horizontal tables; false (nothing produced) when the ring of intermediate rows cannot be
// made.
bool gf_ScaleLines(const Gf_Pixmap* source, Gf_Pixmap* destination, const Gf_ScaleContributions* vertical,
                   const Gf_ScaleContributions* horizontal, bool mirror, int firstLine, int lastLine);

// One band of a banded scale.
struct Gf_ScaleBand {
    const Gf_Pixmap* source;
    Gf_Pixmap* destination;
    const Gf_ScaleContributions* vertical;
    const Gf_ScaleContributions* horizontal;
    int mirror;
    int firstLine, lastLine;
    int ok;
};
enum : int { GF_SCALE_BANDS = 6, GF_SCALE_BAND_ABOVE = 256 };
// Six bands of lines / 6 lines, the last taking the remainder.
void gf_SplitScaleBands(Gf_ScaleBand bands[GF_SCALE_BANDS], const Gf_Pixmap* source, Gf_Pixmap* destination,
                        const Gf_ScaleContributions* vertical, const Gf_ScaleContributions* horizontal, bool mirror,
                        int lines);
int gf_ScaleBandJob(void* record);

// A new pixmap covering (x, y, width, height) resampled from source; negative sizes mirror. Null
// when a table or the ring cannot be made.
Gf_Pixmap* gf_ScalePixmap(const Gf_Pixmap* source, double x, double y, double width, double height);
