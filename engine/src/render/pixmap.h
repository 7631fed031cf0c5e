// The renderer's raster: targets, clip and coverage masks, pattern cells, decoded images and
// glyph bitmaps, with the compositing and solid-fill operations drawn on them.
//
// Pixel formats: four components are alpha first, then three colour components premultiplied
// by alpha; one component is a coverage or mask value (or the gray level of a one-component
// renderer); two components are alpha and gray. All arithmetic is on 8-bit values with integer
// products and shifts, and every stored result keeps its low 8 bits.
#pragma once

#include <cstddef>

#include "base/error.h"
#include "base/geometry.h"

// Blend mode values as an ExtGState carries them; only Multiply is treated specially.
enum : int {
    GF_BLEND_NORMAL = 0,
    GF_BLEND_MULTIPLY = 5,
};

struct Gf_Pixmap {
    int x = 0, y = 0;  // device position of the first sample
    int width = 0, height = 0;
    int n = 0;  // components per pixel
    bool ownsData = false;
    unsigned char* samples = nullptr;  // width x height x n bytes, row after row
    int refs = 1;  // -1: wraps samples it does not own and is not counted
    bool heap = false;  // made by gf_NewPixmap*: the last drop frees the record too

    // An empty record; create() or createBox() gives it samples. Held by value (coverage
    // pixmaps on the stack) it frees its samples when it goes out of scope.
    Gf_Pixmap() = default;
    // Wraps samples without owning them (glyph bitmaps); the pixmap is not counted.
    Gf_Pixmap(unsigned char* samples, int x, int y, int width, int height, int n);
    ~Gf_Pixmap();
    Gf_Pixmap(const Gf_Pixmap&) = delete;
    Gf_Pixmap& operator=(const Gf_Pixmap&) = delete;

    // Allocates width x height x n bytes (not cleared), owns them and sets the count to 1.
    // Negative sizes, fewer than one component, a position whose far edge does not fit in an
    // int, and more than INT_MAX bytes fail with "RangeCheck: ..." and leave the record empty.
    Gf_Error* create(int x, int y, int width, int height, int n);
    // As create with (x0, y0) as position and |x1 - x0| by |y1 - y0| as size.
    Gf_Error* createBox(int x0, int y0, int x1, int y1, int n);

    // (x, y, x + width, y + height).
    Gf_IRect extent() const;
    size_t stride() const { return static_cast<size_t>(width) * static_cast<size_t>(n); }
    size_t size() const { return stride() * static_cast<size_t>(height); }

    // Sets every sample byte to value.
    void clear(int value);
    // Composites source through an optional mask (its first component) into this pixmap over
    // the overlap of the extents.
    void composite(const Gf_Pixmap* source, const Gf_Pixmap* mask, int blend);
    // Paints a solid colour through a one-component mask within the rectangle. colour holds
    // one byte for a one-component pixmap, or alpha then three colour components (not
    // premultiplied) for a four-component one.
    void fillMasked(const unsigned char* colour, const Gf_Pixmap* mask, int x0, int y0, int x1, int y1,
                    int blend);

private:
    void release();
};

Gf_Error* gf_NewPixmap(Gf_Pixmap** out, int x, int y, int width, int height, int n);
Gf_Error* gf_NewPixmapBox(Gf_Pixmap** out, int x0, int y0, int x1, int y1, int n);
// Null allowed; uncounted (wrapping) pixmaps are left alone.
Gf_Pixmap* gf_KeepPixmap(Gf_Pixmap* pixmap);
void gf_DropPixmap(Gf_Pixmap* pixmap);

// Owns one reference of a pixmap for the lifetime of a scope.
class Gf_PixmapRef {
public:
    Gf_PixmapRef() = default;
    explicit Gf_PixmapRef(Gf_Pixmap* adopt) : p_(adopt) {}
    Gf_PixmapRef(const Gf_PixmapRef&) = delete;
    Gf_PixmapRef& operator=(const Gf_PixmapRef&) = delete;
    Gf_PixmapRef(Gf_PixmapRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Gf_PixmapRef& operator=(Gf_PixmapRef&& o) noexcept {
        if (this != &o) {
            reset(o.p_);
            o.p_ = nullptr;
        }
        return *this;
    }
    ~Gf_PixmapRef() { reset(); }
    void reset(Gf_Pixmap* adopt = nullptr) {
        if (p_) gf_DropPixmap(p_);
        p_ = adopt;
    }
    Gf_Pixmap* release() {
        Gf_Pixmap* p = p_;
        p_ = nullptr;
        return p;
    }
    Gf_Pixmap* get() const { return p_; }
    Gf_Pixmap* operator->() const { return p_; }
    Gf_Pixmap** out() {
        reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    Gf_Pixmap* p_ = nullptr;
};

// ---- compositing ----

// The unbanded compositing of one rectangle (clipped to the extents of all three pixmaps). The
// kernel is chosen by the component counts of source, mask and destination; combinations
// without a kernel draw nothing.
void gf_CompositeRect(const Gf_Pixmap* source, const Gf_Pixmap* mask, Gf_Pixmap* destination, int x0, int y0,
                      int x1, int y1, int blend);

// One row band of a composite.
struct Gf_CompositeBand {
    const Gf_Pixmap* source;
    const Gf_Pixmap* mask;
    Gf_Pixmap* destination;
    int x0, y0, x1, y1;
    int blend;
};

enum : int { GF_COMPOSITE_BANDS = 6 };

// Cuts the rectangle into six row bands: with c = height / 6, five of c rows and a last one
// that takes the remainder. An empty rectangle gives six empty bands.
void gf_SplitCompositeBands(Gf_CompositeBand bands[GF_COMPOSITE_BANDS], const Gf_Pixmap* source,
                            const Gf_Pixmap* mask, Gf_Pixmap* destination, int x0, int y0, int x1, int y1,
                            int blend);
// Runs gf_CompositeRect on one Gf_CompositeBand record; returns 0.
int gf_CompositeBandJob(void* record);
// gf_CompositeRect cut into six bands run through gf_RunJobs; the result is byte-identical.
void gf_CompositeBanded(const Gf_Pixmap* source, const Gf_Pixmap* mask, Gf_Pixmap* destination, int x0, int y0,
                        int x1, int y1, int blend);

// Multiplies a one-component pixmap by a one-component mask over the overlap of their extents:
// p = m * (p + 1) >> 8. Other component counts change nothing.
void gf_ApplyMaskPixmap(const Gf_Pixmap* mask, Gf_Pixmap* pixmap);

// Copies the source into the destination placed at (source.x + dx, source.y + dy), clipped to
// the destination; nothing is blended. Both must have the same component count.
void gf_CopyPixmapAt(const Gf_Pixmap* source, Gf_Pixmap* destination, int dx, int dy);

// The device box of a box under a matrix from its two corners (x0, y0) and (x1, y1) only:
// exact for matrices that keep rectangles axis-aligned. Coordinates are rounded by adding 0.5
// and truncating towards zero, and saturate at the int range; a corner that does not map to a
// number gives the empty box.
Gf_IRect gf_TransformIRectCorners(const Gf_IRect& box, const Gf_Matrix& m);

// ---- per-row kernels ----
//
// Each kernel processes count pixels of one row. dst and src have n components per pixel (src
// is the colour bytes for the solid fills); mask pixels have maskN components of which the
// first is used.
typedef void (*Gf_PixelKernel)(unsigned char* dst, const unsigned char* src, const unsigned char* mask, int count,
                               int n, int maskN);

void gf_CompositeMaskedN(unsigned char* dst, const unsigned char* src, const unsigned char* mask, int count, int n,
                         int maskN);
void gf_CompositeMasked1(unsigned char* dst, const unsigned char* src, const unsigned char* mask, int count, int n,
                         int maskN);
void gf_CompositeMasked4(unsigned char* dst, const unsigned char* src, const unsigned char* mask, int count, int n,
                         int maskN);
void gf_FillMaskedSolid1(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count,
                         int n, int maskN);
void gf_FillMaskedSolid4(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count,
                         int n, int maskN);

// [0] gf_CompositeMaskedN, [1] gf_CompositeMasked1, [2] gf_CompositeMasked4,
// [3] gf_FillMaskedSolid1, [4] gf_FillMaskedSolid4.
extern const Gf_PixelKernel gf_PixelKernels[5];

// Unmasked source-over of one row.
void gf_CompositeRect1(unsigned char* dst, const unsigned char* src, int count);
void gf_CompositeRect4(unsigned char* dst, const unsigned char* src, int count, int blend);
// Multiply fills of one row through a one-component mask.
void gf_FillMaskedMultiply1(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count);
void gf_FillMaskedMultiply4(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count);
