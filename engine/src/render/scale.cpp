/*
 * Resamples a pixmap onto a pixel grid that covers a fractional and possibly mirrored rectangle,
 * using a separable filter with integer weights. gf_ScalePixmap snaps the rectangle to whole
 * pixels. For each axis with more than one source pixel it builds a contribution table with
 * gf_MakeScaleContributions. It then fills the new pixmap through gf_ScaleLines, which runs each
 * needed source row through scaleRow into a ring of int rows and sums ring rows vertically per
 * output line. That pass covers either all lines in one call or six bands handed to gf_RunJobs.
 * The tables are only read once built, and bands write disjoint line ranges, each with its own
 * ring.
 */
#include "render/scale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "render/jobs.h"

namespace {

// Each filter takes a distance x >= 0, and the matching support in gf_scaleFilters is how far it
// reaches.
double boxFilter(double x) { return x < 0.5 ? 1 : 0; }
double triangleFilter(double x) { return x < 1 ? 1 - x : 0; }
// 2x³−3x²+1 falls from 1 at 0 to 0 at 1 with zero slope at both ends; at 0.25 it gives 0.84375.
double cubicFilter(double x) { return x < 1 ? 2 * x * x * x - 3 * x * x + 1 : 0; }
double lanczos(double x, double a) {
    if (x >= a) return 0;
    if (x == 0) return 1;  // the limit of the quotient
    const double px = M_PI * x;
    // sin(πx)/(πx) times sin(πx/a)/(πx/a), written over their shared denominator.
    return std::sin(px) * std::sin(px / a) / (px * px / a);
}
double lanczos2Filter(double x) { return lanczos(x, 2); }
double lanczos3Filter(double x) { return lanczos(x, 3); }
double mitchellFilter(double x) {
    // At 0 this gives 16/18 rather than 1; normalising each pixel's weights to 256 absorbs the
    // difference.
    if (x < 1) return (21 * x * x * x - 36 * x * x + 16) / 18;
    if (x < 2) return (-7 * x * x * x + 36 * x * x - 60 * x + 32) / 18;
    return 0;
}

inline unsigned char clampByte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Ints the tables and rings may hold: beyond this a scale is refused.
constexpr int64_t kMaxInts = int64_t{1} << 28;

}  // namespace

// Indexed by GF_SCALE_FILTER; the support bounds how many source samples a destination pixel can
// draw on.
const Gf_ScaleFilter gf_scaleFilters[6] = {
    {1, boxFilter}, {1, triangleFilter}, {1, cubicFilter}, {2, lanczos2Filter}, {3, lanczos3Filter}, {2, mitchellFilter},
};

Gf_ScaleContributions* gf_MakeScaleContributions(int sourceSize, double offset, double destinationSize,
                                                 const Gf_ScaleFilter* filter, bool /*ring*/, int destinationCount,
                                                 bool mirror, int n) {
    // The negated comparison also rejects a NaN destination size.
    if (sourceSize <= 0 || destinationCount < 0 || !(destinationSize > 0) || !std::isfinite(destinationSize))
        return nullptr;
    const double s = sourceSize, d = destinationSize;
    const int support = filter->support;
    const bool minify = d < s;
    const double scale = d / s;
    // When minifying, the filter is stretched over d/s, so a pixel can reach 2·support·s/d source
    // pixels, capped at the whole source. For s=4, d=2 with support 1 that is ceil(4) = 4. When
    // magnifying, the cap is simply 2·support.
    int64_t maxCount = minify ? std::min<int64_t>(static_cast<int64_t>(std::ceil(s * support * 2 / d)), sourceSize)
                              : int64_t{support} * 2;
    maxCount = std::max<int64_t>(maxCount, 1);
    // Reach of the filter in source pixels around a destination centre.
    const double half = minify ? support / scale : support;
    // Bounds the block before it is allocated; on refusal the caller gets null exactly as for an
    // allocation failure.
    if (int64_t{destinationCount} * (maxCount + 2) > kMaxInts) return nullptr;

    std::unique_ptr<Gf_ScaleContributions> t(new (std::nothrow) Gf_ScaleContributions());
    if (!t) return nullptr;
    t->count = destinationCount;
    t->maxCount = static_cast<int>(maxCount);
    t->n = n;
    t->mirror = mirror;
    try {
        // Zero fill matters: a weight skipped inside a pixel's run keeps slot value 0.
        t->block.assign(static_cast<size_t>(destinationCount) * static_cast<size_t>(maxCount + 2), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const int stride = t->maxCount + 2;
    // An end pixel that the destination only partly covers keeps the part of the weight its
    // filter found inside the source; one that it covers whole is a full pixel like the rest,
    // so that images meeting on a pixel edge leave no lighter seam there.
    const bool wholeFirst = offset == 0;
    // The last pixel is whole only when the scaled span ends exactly on the pixel grid, for
    // example offset 0.25 with size 3.75 over 4 pixels.
    const bool wholeLast = offset + destinationSize == static_cast<double>(destinationCount);
    for (int i = 0; i < destinationCount; ++i) {
        int* entry = &t->block[static_cast<size_t>(i) * stride];
        int* w = entry + 2;
        // Centre of destination pixel i, measured from where the scaled image starts.
        const double pos = i - offset + 0.5;
        // The same centre in source index space, where source pixel j has its centre at j.
        const double c = s * pos / d - 0.5;
        const double lo = std::ceil(c - half), hi = std::floor(c + half);
        int len = 0, firstIndex = -1;
        for (double j = lo; j <= hi && len < t->maxCount; ++j) {
            // The distance is kept in destination units when minifying, which stretches the
            // filter, and converted to source units when magnifying.
            const double dist = (pos - (j + 0.5) * d / s) * (minify ? 1.0 : s / d);
            const double k = minify ? scale : 1.0;
            // 8.8 fixed point, rounded. Minifying also scales by d/s so that the stretched filter
            // still sums to about 256.
            int weight = static_cast<int>(k * filter->weight(std::fabs(dist)) * 256 + 0.5);
            // Outside the source a sample contributes nothing.
            if (j < 0 || j >= sourceSize) weight = 0;
            if (weight == 0) continue;
            const int index = static_cast<int>(j);
            if (firstIndex < 0) firstIndex = index;
            // Weights are kept per consecutive source index from the first stored one.
            const int slot = index - firstIndex;
            // Guards a run that would start late and overrun the slots reserved for this pixel.
            if (slot >= t->maxCount) break;
            w[slot] = weight;
            len = slot + 1;
        }
        // A pixel with no nonzero weight gets first 0 and length 0, and so contributes nothing.
        entry[0] = firstIndex < 0 ? 0 : firstIndex;
        entry[1] = len;
        int sum = 0, largest = 0;
        for (int k = 0; k < len; ++k) {
            sum += w[k];
            if (w[k] > w[largest]) largest = k;
        }
        const bool partial = (i == 0 && !wholeFirst) || (i == destinationCount - 1 && !wholeLast);
        // Adds the rounding and clipping remainder to the largest weight so the sum is exactly
        // 256. Example with s=4, d=2, offset 0 and the cubic filter: i=0 gets weights 108, 108, 20
        // for sources 0–2 (sum 236, source −1 being outside). The first 108 becomes 128. A
        // partially covered end pixel keeps a sum below 256 and so stays lighter.
        if (len > 0 && (!partial || sum > 256)) w[largest] += 256 - sum;
    }
    return t.release();
}

namespace {

// One source row through the horizontal table into ints (weights x samples, not shifted).
void scaleRow(const unsigned char* src, int* out, const Gf_ScaleContributions* h, int n) {
    // Each output int is weights times bytes, so it is still scaled by 256.
    const int count = h->count;
    for (int i = 0; i < count; ++i) {
        const int first = h->first(i), len = h->length(i);
        const int* w = h->weights(i);
        // Mirroring reverses output columns; the source is read in order.
        int* o = out + static_cast<size_t>(h->mirror ? count - 1 - i : i) * n;
        const unsigned char* s = src + static_cast<size_t>(first) * n;
        switch (n) {
        case 1: {
            int a = 0;
            for (int k = 0; k < len; ++k) a += w[k] * s[k];
            o[0] = a;
            break;
        }
        case 2: {
            int a = 0, b = 0;
            for (int k = 0; k < len; ++k, s += 2) {
                a += w[k] * s[0];
                b += w[k] * s[1];
            }
            o[0] = a;
            o[1] = b;
            break;
        }
        case 4: {
            int a = 0, b = 0, c = 0, d = 0;
            for (int k = 0; k < len; ++k, s += 4) {
                a += w[k] * s[0];
                b += w[k] * s[1];
                c += w[k] * s[2];
                d += w[k] * s[3];
            }
            o[0] = a;
            o[1] = b;
            o[2] = c;
            o[3] = d;
            break;
        }
        default:
            for (int c = 0; c < n; ++c) {
                int a = 0;
                for (int k = 0; k < len; ++k) a += w[k] * s[static_cast<size_t>(k) * n + c];
                o[c] = a;
            }
            break;
        }
    }
}

}  // namespace

bool gf_ScaleLines(const Gf_Pixmap* src, Gf_Pixmap* dst, const Gf_ScaleContributions* v,
                   const Gf_ScaleContributions* h, bool mirror, int firstLine, int lastLine) {
    const int n = dst->n;
    // Row r lives in slot r % ringRows. A line's rows are consecutive and at most maxCount in
    // number, so they never share a slot.
    const int ringRows = std::max(v->maxCount, 1);
    const int64_t rowInts = int64_t{h->count} * n;
    // Slot offsets are computed in int64, but the total must also stay inside the shared int
    // budget.
    if (rowInts * ringRows > INT_MAX || rowInts * ringRows > kMaxInts) return false;
    std::unique_ptr<int[]> ring(new (std::nothrow) int[static_cast<size_t>(rowInts * ringRows)]);
    std::unique_ptr<int[]> held(new (std::nothrow) int[static_cast<size_t>(ringRows)]);
    // The ring rows one line combines, found once per line rather than once per value.
    std::unique_ptr<const int*[]> taps(new (std::nothrow) const int*[static_cast<size_t>(ringRows)]);
    if (!ring || !held || !taps) return false;
    // −1 marks an empty slot, so the first line scales every row it needs.
    std::fill(held.get(), held.get() + ringRows, -1);
    const size_t sstride = src->stride();
    for (int line = firstLine; line <= lastLine && line < v->count; ++line) {
        const int first = v->first(line), len = v->length(line);
        const int* w = v->weights(line);
        for (int k = 0; k < len; ++k) {
            const int r = first + k;
            const int slot = r % ringRows;
            // A row already computed for the previous line is reused, which is why lines go in
            // increasing order.
            if (held[slot] == r) continue;
            // Vertical mirroring reads source rows bottom-up.
            const int physical = mirror ? src->height - 1 - r : r;
            scaleRow(src->samples + static_cast<size_t>(physical) * sstride, ring.get() + slot * rowInts, h, n);
            held[slot] = r;
        }
        unsigned char* out = dst->samples + static_cast<size_t>(line) * dst->stride();
        const int used = std::min(len, ringRows);
        for (int k = 0; k < used; ++k) taps[k] = ring.get() + ((first + k) % ringRows) * rowInts;
        for (int64_t x = 0; x < rowInts; ++x) {
            int64_t acc = 0;
            for (int k = 0; k < used; ++k) acc += int64_t{w[k]} * taps[k][x];
            // 8.8 weights times 8.8-scaled ints give 16 fractional bits; adding 32768 before the
            // shift rounds.
            out[x] = clampByte(static_cast<int>((acc + 32768) >> 16));
        }
    }
    return true;
}

void gf_SplitScaleBands(Gf_ScaleBand bands[GF_SCALE_BANDS], const Gf_Pixmap* source, Gf_Pixmap* destination,
                        const Gf_ScaleContributions* vertical, const Gf_ScaleContributions* horizontal, bool mirror,
                        int lines) {
    // With lines=1000, a=166: bands cover 0–165, 166–331, …, and the last covers 830–999. When
    // lines < 6, a=0, so the first five bands get lastLine −1 and do nothing.
    const int a = lines / GF_SCALE_BANDS;
    for (int k = 0; k < GF_SCALE_BANDS; ++k) {
        Gf_ScaleBand& b = bands[k];
        b.source = source;
        b.destination = destination;
        b.vertical = vertical;
        b.horizontal = horizontal;
        b.mirror = mirror;
        b.firstLine = k * a;
        b.lastLine = k == GF_SCALE_BANDS - 1 ? lines - 1 : (k + 1) * a - 1;
        // ok starts true; gf_ScaleBandJob overwrites it with its band's result.
        b.ok = 1;
    }
}

int gf_ScaleBandJob(void* record) {
    auto* b = static_cast<Gf_ScaleBand*>(record);
    b->ok = gf_ScaleLines(b->source, b->destination, b->vertical, b->horizontal, b->mirror != 0, b->firstLine,
                          b->lastLine);
    // 0 on success, −1 when the band's ring could not be made.
    return b->ok ? 0 : -1;
}

Gf_Pixmap* gf_ScalePixmap(const Gf_Pixmap* src, double x, double y, double width, double height) {
    if (!src || src->width <= 0 || src->height <= 0) return nullptr;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return nullptr;
    // 2^30 keeps floor, ceil and sums of these values representable as int.
    const double limit = 1073741824.0;  // far beyond any pixmap: keeps every step below an int
    if (std::fabs(x) > limit || std::fabs(y) > limit || std::fabs(width) > limit || std::fabs(height) > limit)
        return nullptr;

    double left, offsetX;
    int pixelWidth;
    bool mirrorX = false;
    if (width >= 0) {
        left = std::floor(x);
        offsetX = x - left;
        // x=2.25, width=3.5: left 2, offsetX 0.25, pixelWidth ceil(3.75) = 4.
        pixelWidth = static_cast<int>(std::ceil(width + offsetX));
    } else {
        left = std::floor(x + width);
        const double right = std::ceil(x);
        pixelWidth = static_cast<int>(right - left);
        // For a mirrored span the offset is taken from the right edge, because output columns are
        // reversed. x=5, width=−3.5 gives left 1, pixelWidth 4, offsetX 0.
        offsetX = right - x;
        mirrorX = true;
        width = -width;
    }
    double top, bottom, offsetY;
    bool mirrorY = false;
    if (height >= 0) {
        top = std::floor(y);
        bottom = std::ceil(y + height);
        // y=1.5, height=2: top 1, bottom 4, offsetY 0.5, measured from the bottom edge.
        offsetY = bottom - (y + height);
    } else {
        top = std::floor(y + height);
        bottom = std::ceil(y);
        offsetY = bottom - y;
        mirrorY = true;
        height = -height;
    }
    const int pixelHeight = static_cast<int>(bottom - top);
    // A width or height that snapped to no pixels gives null.
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(width > 0) || !(height > 0)) return nullptr;

    const Gf_ScaleFilter* filter = &gf_scaleFilters[GF_SCALE_FILTER];
    std::unique_ptr<Gf_ScaleContributions> horizontal, vertical;
    // A one-pixel source axis gets no table; its single value is replicated instead.
    if (src->width > 1) {
        horizontal.reset(
            gf_MakeScaleContributions(src->width, offsetX, width, filter, false, pixelWidth, mirrorX, src->n));
        if (!horizontal) return nullptr;
    }
    if (src->height > 1) {
        vertical.reset(
            gf_MakeScaleContributions(src->height, offsetY, height, filter, true, pixelHeight, mirrorY, src->n));
        if (!vertical) return nullptr;
    }

    Gf_PixmapRef dst;
    // A nonzero result is an error; dst is released only once every path has succeeded.
    if (gf_NewPixmap(dst.out(), static_cast<int>(left), static_cast<int>(top), pixelWidth, pixelHeight, src->n))
        return nullptr;
    const int n = src->n;
    const size_t dstride = dst->stride();

    if (horizontal && vertical) {
        const int64_t ring = int64_t{vertical->maxCount} * pixelWidth * n;
        if (ring > INT_MAX || ring > kMaxInts) return nullptr;
        // Banding only pays once both sides exceed GF_SCALE_BAND_ABOVE, which also keeps every
        // band non-empty.
        if (pixelWidth <= GF_SCALE_BAND_ABOVE || pixelHeight <= GF_SCALE_BAND_ABOVE) {
            if (!gf_ScaleLines(src, dst.get(), vertical.get(), horizontal.get(), mirrorY, 0, pixelHeight - 1))
                return nullptr;
        } else {
            Gf_ScaleBand bands[GF_SCALE_BANDS];
            gf_SplitScaleBands(bands, src, dst.get(), vertical.get(), horizontal.get(), mirrorY, pixelHeight);
            gf_RunJobs(gf_ScaleBandJob, bands, sizeof(Gf_ScaleBand), GF_SCALE_BANDS);
            for (const Gf_ScaleBand& b : bands)
                if (!b.ok) return nullptr;
        }
    } else if (vertical) {
        // A one-pixel-wide source: each row is one weighted sum, copied across.
        for (int line = 0; line < pixelHeight; ++line) {
            const int first = vertical->first(line), len = vertical->length(line);
            const int* w = vertical->weights(line);
            unsigned char pixel[64];
            // Sample counts above 64 are refused here because one pixel is built in this fixed
            // buffer.
            unsigned char* px = n <= 64 ? pixel : nullptr;
            if (!px) return nullptr;
            for (int c = 0; c < n; ++c) {
                int acc = 0;
                for (int k = 0; k < len; ++k) {
                    const int r = first + k;
                    const int physical = mirrorY ? src->height - 1 - r : r;
                    acc += w[k] * src->samples[static_cast<size_t>(physical) * src->stride() + c];
                }
                // The weights here act directly on bytes, so the shift is 8 with rounding by 128.
                px[c] = clampByte((acc + 128) >> 8);
            }
            unsigned char* out = dst->samples + static_cast<size_t>(line) * dstride;
            for (int xx = 0; xx < pixelWidth; ++xx) std::memcpy(out + static_cast<size_t>(xx) * n, px, n);
        }
    } else if (horizontal) {
        // A one-pixel-high source: one row, copied down.
        std::unique_ptr<int[]> row(new (std::nothrow) int[dstride]);
        if (!row) return nullptr;
        scaleRow(src->samples, row.get(), horizontal.get(), n);
        // Bytes come from scaleRow's 8.8-scaled ints, rounded; the rows below copy this first row.
        for (size_t k = 0; k < dstride; ++k) dst->samples[k] = clampByte((row[k] + 128) >> 8);
        for (int line = 1; line < pixelHeight; ++line)
            std::memcpy(dst->samples + static_cast<size_t>(line) * dstride, dst->samples, dstride);
    } else {
        // A 1×1 source: every destination pixel is that one pixel.
        for (size_t k = 0; k < static_cast<size_t>(pixelWidth) * pixelHeight; ++k)
            std::memcpy(dst->samples + k * n, src->samples, n);
    }
    return dst.release();
}
