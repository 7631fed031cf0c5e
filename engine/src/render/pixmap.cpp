#include "render/pixmap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "render/jobs.h"

namespace {

// Areas above this size in both directions are cut into row bands.
constexpr int kBandThreshold = 256;

// Half-open integer area; coordinates in 64 bits so that no difference or sum can overflow.
struct Area {
    int64_t x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Area areaOf(const Gf_Pixmap& p) {
    return Area{p.x, p.y, int64_t{p.x} + p.width, int64_t{p.y} + p.height};
}

void clip(Area& a, const Area& b) {
    a.x0 = std::max(a.x0, b.x0);
    a.y0 = std::max(a.y0, b.y0);
    a.x1 = std::min(a.x1, b.x1);
    a.y1 = std::min(a.y1, b.y1);
}

int clampToInt(int64_t v) { return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT_MIN), INT_MAX)); }

// First byte of the pixel at (x, y), which the caller has clipped to the pixmap.
unsigned char* pixelAt(const Gf_Pixmap& p, int64_t x, int64_t y) {
    return p.samples + static_cast<size_t>(y - p.y) * p.stride() + static_cast<size_t>(x - p.x) * p.n;
}

bool hasSamples(const Gf_Pixmap* p) { return p && p->samples && p->n > 0; }

// Sample blocks at least this large are placed on huge-page boundaries and offered to the
// kernel for huge pages: a page-sized target is otherwise faulted in 4 KB at a time, some two
// thousand faults the first time it is cleared.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeThreshold = size_t{4} << 20;

unsigned char* allocateSamples(size_t bytes) {
    // malloc(0) may return null; ask for one byte so an empty pixmap still has samples.
    if (bytes == 0) return static_cast<unsigned char*>(std::malloc(1));
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugeThreshold) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* p = std::aligned_alloc(kHugePage, rounded)) {
            madvise(p, rounded, MADV_HUGEPAGE);
            return static_cast<unsigned char*>(p);
        }
    }
#endif
    return static_cast<unsigned char*>(std::malloc(bytes));
}

}  // namespace

// ---- record ----

Gf_Pixmap::Gf_Pixmap(unsigned char* data, int x_, int y_, int width_, int height_, int n_)
    : x(x_), y(y_), width(width_), height(height_), n(n_), ownsData(false), samples(data), refs(-1) {
    // A view over nothing, or with a size that cannot describe memory, is an empty view.
    if (!data || width_ < 0 || height_ < 0 || n_ < 1) {
        width = height = 0;
        n = n_ < 1 ? 1 : n_;
    }
}

Gf_Pixmap::~Gf_Pixmap() { release(); }

void Gf_Pixmap::release() {
    if (ownsData) std::free(samples);
    samples = nullptr;
    ownsData = false;
    width = height = 0;
}

Gf_Error* Gf_Pixmap::create(int x_, int y_, int width_, int height_, int n_) {
    release();
    if (width_ < 0 || height_ < 0 || n_ < 1)
        return GF_ERROR("RangeCheck: invalid pixmap size %d x %d with %d components", width_, height_, n_);
    // The far edges must be ints too: every area computed from the extent depends on them.
    if (int64_t{x_} + width_ > INT_MAX || int64_t{y_} + height_ > INT_MAX)
        return GF_ERROR("RangeCheck: pixmap of %d x %d at (%d, %d) lies outside the device space", width_, height_,
                        x_, y_);
    int64_t bytes = int64_t{width_} * height_;
    if (bytes > INT_MAX || bytes * n_ > INT_MAX)
        return GF_ERROR("RangeCheck: pixmap of %d x %d with %d components is too large", width_, height_, n_);
    auto* data = allocateSamples(static_cast<size_t>(bytes * n_));
    if (!data) return gf_outOfMemory;
    x = x_;
    y = y_;
    width = width_;
    height = height_;
    n = n_;
    samples = data;
    ownsData = true;
    refs = 1;
    return nullptr;
}

Gf_Error* Gf_Pixmap::createBox(int x0, int y0, int x1, int y1, int n_) {
    int64_t w = std::abs(int64_t{x1} - x0), h = std::abs(int64_t{y1} - y0);
    if (w > INT_MAX || h > INT_MAX) {
        release();
        return GF_ERROR("RangeCheck: pixmap box (%d, %d, %d, %d) is too large", x0, y0, x1, y1);
    }
    return create(x0, y0, static_cast<int>(w), static_cast<int>(h), n_);
}

Gf_IRect Gf_Pixmap::extent() const {
    // Saturated so that a view placed near the end of the int range still has a sane extent.
    return Gf_IRect(x, y, clampToInt(int64_t{x} + width), clampToInt(int64_t{y} + height));
}

void Gf_Pixmap::clear(int value) {
    if (samples) std::memset(samples, value & 255, size());
}

namespace {

Gf_Error* newPixmap(Gf_Pixmap** out, bool box, int a, int b, int c, int d, int n) {
    *out = nullptr;
    auto* p = new (std::nothrow) Gf_Pixmap();
    if (!p) return gf_outOfMemory;
    Gf_Error* e = box ? p->createBox(a, b, c, d, n) : p->create(a, b, c, d, n);
    if (e) {
        delete p;
        return e;
    }
    p->heap = true;
    *out = p;
    return nullptr;
}

}  // namespace

Gf_Error* gf_NewPixmap(Gf_Pixmap** out, int x, int y, int width, int height, int n) {
    return newPixmap(out, false, x, y, width, height, n);
}

Gf_Error* gf_NewPixmapBox(Gf_Pixmap** out, int x0, int y0, int x1, int y1, int n) {
    return newPixmap(out, true, x0, y0, x1, y1, n);
}

Gf_Pixmap* gf_KeepPixmap(Gf_Pixmap* pixmap) {
    if (pixmap && pixmap->refs > 0) pixmap->refs++;
    return pixmap;
}

void gf_DropPixmap(Gf_Pixmap* pixmap) {
    // A wrapping view is not counted: dropping it must not free a record that lives on the stack.
    if (!pixmap || pixmap->refs < 0) return;
    if (--pixmap->refs > 0) return;
    // A record held by value frees its samples when it goes out of scope.
    if (pixmap->heap) delete pixmap;
}

// ---- compositing ----

void Gf_Pixmap::composite(const Gf_Pixmap* source, const Gf_Pixmap* mask, int blend) {
    if (!source) return;
    Gf_IRect area = gf_IntersectIRect(source->extent(), extent());
    if (mask) area = gf_IntersectIRect(area, mask->extent());
    int64_t w = int64_t{area.x1} - area.x0, h = int64_t{area.y1} - area.y0;
    if (w > kBandThreshold && h > kBandThreshold)
        gf_CompositeBanded(source, mask, this, area.x0, area.y0, area.x1, area.y1, blend);
    else
        gf_CompositeRect(source, mask, this, area.x0, area.y0, area.x1, area.y1, blend);
}

void gf_CompositeRect(const Gf_Pixmap* S, const Gf_Pixmap* M, Gf_Pixmap* D, int x0, int y0, int x1, int y1,
                      int blend) {
    if (!hasSamples(S) || !hasSamples(D) || (M && !hasSamples(M))) return;
    // The rectangle may come from anywhere: it never reaches outside any of the three pixmaps.
    Area a{x0, y0, x1, y1};
    clip(a, areaOf(*S));
    clip(a, areaOf(*D));
    if (M) clip(a, areaOf(*M));
    if (a.empty()) return;
    const int count = static_cast<int>(a.x1 - a.x0);
    const int sn = S->n, dn = D->n;

    if (!M) {
        if (sn == 1 && dn == 1) {
            for (int64_t row = a.y0; row < a.y1; ++row)
                gf_CompositeRect1(pixelAt(*D, a.x0, row), pixelAt(*S, a.x0, row), count);
        } else if (sn == 4 && dn == 4) {
            for (int64_t row = a.y0; row < a.y1; ++row)
                gf_CompositeRect4(pixelAt(*D, a.x0, row), pixelAt(*S, a.x0, row), count, blend);
        }
        return;
    }

    const int mn = M->n;
    Gf_PixelKernel kernel = nullptr;
    if (mn == 1 && sn == 1 && dn == 1)
        kernel = gf_PixelKernels[1];
    else if (mn == 1 && sn == 4 && dn == 4)
        kernel = gf_PixelKernels[2];
    else if (sn == dn)
        kernel = gf_PixelKernels[0];
    if (!kernel) return;
    for (int64_t row = a.y0; row < a.y1; ++row)
        kernel(pixelAt(*D, a.x0, row), pixelAt(*S, a.x0, row), pixelAt(*M, a.x0, row), count, dn, mn);
}

void gf_SplitCompositeBands(Gf_CompositeBand bands[GF_COMPOSITE_BANDS], const Gf_Pixmap* source,
                            const Gf_Pixmap* mask, Gf_Pixmap* destination, int x0, int y0, int x1, int y1,
                            int blend) {
    // An inverted rectangle is empty: measuring its height with |y1 - y0| would run the bands
    // over rows beyond it.
    if (y1 < y0) y1 = y0;
    int64_t c = (int64_t{y1} - y0) / GF_COMPOSITE_BANDS;
    for (int k = 0; k < GF_COMPOSITE_BANDS; ++k) {
        Gf_CompositeBand& b = bands[k];
        b.source = source;
        b.mask = mask;
        b.destination = destination;
        b.x0 = x0;
        b.x1 = x1;
        b.y0 = static_cast<int>(y0 + k * c);
        b.y1 = k == GF_COMPOSITE_BANDS - 1 ? y1 : static_cast<int>(y0 + (k + 1) * c);
        b.blend = blend;
    }
}

int gf_CompositeBandJob(void* record) {
    auto* b = static_cast<Gf_CompositeBand*>(record);
    gf_CompositeRect(b->source, b->mask, b->destination, b->x0, b->y0, b->x1, b->y1, b->blend);
    return 0;
}

void gf_CompositeBanded(const Gf_Pixmap* source, const Gf_Pixmap* mask, Gf_Pixmap* destination, int x0, int y0,
                        int x1, int y1, int blend) {
    Gf_CompositeBand bands[GF_COMPOSITE_BANDS];
    gf_SplitCompositeBands(bands, source, mask, destination, x0, y0, x1, y1, blend);
    gf_RunJobs(gf_CompositeBandJob, bands, sizeof(Gf_CompositeBand), GF_COMPOSITE_BANDS);
}

void Gf_Pixmap::fillMasked(const unsigned char* colour, const Gf_Pixmap* mask, int x0, int y0, int x1, int y1,
                           int blend) {
    if (!colour || !samples || !hasSamples(mask) || mask->n != 1) return;
    if (n != 1 && n != 4) return;
    // The rectangle goes through the same intersection as the extents, so that an inverted
    // rectangle stands for no limit; the plain clip below keeps every access inside both pixmaps.
    Gf_IRect r = gf_IntersectIRect(gf_IntersectIRect(extent(), mask->extent()), Gf_IRect(x0, y0, x1, y1));
    Area a{r.x0, r.y0, r.x1, r.y1};
    clip(a, areaOf(*this));
    clip(a, areaOf(*mask));
    if (a.empty()) return;
    const int count = static_cast<int>(a.x1 - a.x0);
    for (int64_t row = a.y0; row < a.y1; ++row) {
        unsigned char* d = pixelAt(*this, a.x0, row);
        const unsigned char* m = pixelAt(*mask, a.x0, row);
        if (blend == GF_BLEND_MULTIPLY) {
            if (n == 1)
                gf_FillMaskedMultiply1(d, colour, m, count);
            else
                gf_FillMaskedMultiply4(d, colour, m, count);
        } else {
            gf_PixelKernels[n == 1 ? 3 : 4](d, colour, m, count, n, 1);
        }
    }
}

// ---- mask, copy and corners ----

void gf_ApplyMaskPixmap(const Gf_Pixmap* mask, Gf_Pixmap* pixmap) {
    if (!hasSamples(mask) || !hasSamples(pixmap) || mask->n != 1 || pixmap->n != 1) return;
    Area a = areaOf(*pixmap);
    clip(a, areaOf(*mask));
    if (a.empty()) return;
    const size_t count = static_cast<size_t>(a.x1 - a.x0);
    for (int64_t row = a.y0; row < a.y1; ++row) {
        unsigned char* p = pixelAt(*pixmap, a.x0, row);
        const unsigned char* m = pixelAt(*mask, a.x0, row);
        for (size_t i = 0; i < count; ++i) p[i] = static_cast<unsigned char>((m[i] * (p[i] + 1u)) >> 8);
    }
}

void gf_CopyPixmapAt(const Gf_Pixmap* S, Gf_Pixmap* D, int dx, int dy) {
    // Rows of different pixel sizes cannot be copied byte for byte.
    if (!hasSamples(S) || !hasSamples(D) || S->n != D->n) return;
    const int64_t px = int64_t{S->x} + dx, py = int64_t{S->y} + dy;
    Area a{px, py, px + S->width, py + S->height};
    clip(a, areaOf(*D));
    if (a.empty()) return;
    // Only the part of each source row that lands inside the destination is copied.
    const size_t bytes = static_cast<size_t>(a.x1 - a.x0) * static_cast<size_t>(S->n);
    for (int64_t row = a.y0; row < a.y1; ++row) {
        const unsigned char* s = S->samples + static_cast<size_t>(row - py) * S->stride() +
                                 static_cast<size_t>(a.x0 - px) * static_cast<size_t>(S->n);
        std::memmove(pixelAt(*D, a.x0, row), s, bytes);
    }
}

Gf_IRect gf_TransformIRectCorners(const Gf_IRect& box, const Gf_Matrix& m) {
    Gf_Point p0 = m.transformPoint(box.x0, box.y0);
    Gf_Point p1 = m.transformPoint(box.x1, box.y1);
    // A singular matrix inverted gives infinities or NaN; converting NaN to int is undefined,
    // and min and max would not even see it.
    if (std::isnan(p0.x) || std::isnan(p0.y) || std::isnan(p1.x) || std::isnan(p1.y)) return Gf_IRect();
    double v[4] = {std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
    int out[4];
    for (int i = 0; i < 4; ++i) {
        double t = std::trunc(v[i] + 0.5);
        out[i] = t >= 2147483647.0 ? INT_MAX : t <= -2147483648.0 ? INT_MIN : static_cast<int>(t);
    }
    return Gf_IRect(out[0], out[1], out[2], out[3]);
}
