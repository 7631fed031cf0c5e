// Tiling patterns as paint: the cell is repeated on the lattice its steps span in pattern space,
// drawn once into one period of the lattice at device resolution (a tile that wraps round at
// its edges), and the tile is laid over the area the fill covers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "render/renderer.h"
#include "resources/colorspace.h"
#include "resources/pattern.h"

namespace {

bool isEmpty(const Gf_IRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

double pixelCount(const Gf_IRect& r) { return isEmpty(r) ? 0 : double(r.x1 - r.x0) * double(r.y1 - r.y0); }

// Device steps closer than this to an axis are taken as lying on it: over a thousand cells the
// lattice then moves by less than a pixel.
constexpr double kAxisSlack = 1e-3;

// A step of the lattice as a whole number of tile pixels: never less than one.
double wholeStep(double v) { return std::max(1.0, std::floor(v + 0.5)); }

// The integers k for which [lo, hi] moved by k * step can meet [r0, r1]; a superset.
bool latticeRange(double lo, double hi, double step, double r0, double r1, double* k0, double* k1) {
    double a = (r0 - hi) / step, b = (r1 - lo) / step;
    if (a > b) std::swap(a, b);
    *k0 = std::floor(a);
    *k1 = std::ceil(b);
    return std::isfinite(*k0) && std::isfinite(*k1) && std::fabs(*k0) < 1e9 && std::fabs(*k1) < 1e9;
}

// A cell is clipped to its BBox; where the box's edges fall inside pixels, the edge pixels keep
// only the part of them that lies in the box.
void fadeToBox(Gf_Pixmap* p, const Gf_Rect& box) {
    auto part = [](double lo, double hi, int at) {
        return std::clamp(std::min(hi, at + 1.0) - std::max(lo, double(at)), 0.0, 1.0);
    };
    auto scale = [p](int x0, int y0, int x1, int y1, double f) {
        x0 = std::max(x0, p->x);
        y0 = std::max(y0, p->y);
        x1 = std::min(x1, p->x + p->width);
        y1 = std::min(y1, p->y + p->height);
        if (x0 >= x1 || y0 >= y1 || f >= 1) return;
        const unsigned k = static_cast<unsigned>(f * 256 + 0.5);
        for (int y = y0; y < y1; ++y) {
            unsigned char* s = p->samples + static_cast<size_t>(y - p->y) * p->stride() +
                               static_cast<size_t>(x0 - p->x) * static_cast<size_t>(p->n);
            for (size_t i = static_cast<size_t>(x1 - x0) * static_cast<size_t>(p->n); i > 0; --i, ++s)
                *s = static_cast<unsigned char>(*s * k >> 8);
        }
    };
    const int left = static_cast<int>(std::floor(box.x0)), right = static_cast<int>(std::ceil(box.x1)) - 1;
    const int top = static_cast<int>(std::floor(box.y0)), bottom = static_cast<int>(std::ceil(box.y1)) - 1;
    const int all = 1 << 30;
    scale(left, -all, left + 1, all, part(box.x0, box.x1, left));
    if (right != left) scale(right, -all, right + 1, all, part(box.x0, box.x1, right));
    scale(-all, top, all, top + 1, part(box.y0, box.y1, top));
    if (bottom != top) scale(-all, bottom, all, bottom + 1, part(box.y0, box.y1, bottom));
}

}  // namespace

Gf_Error* Gf_Renderer::paintPattern(const Pdf_Material& material, Gf_Pixmap* coverage, Gf_Matrix) {
    auto* pattern = material.pattern.cast<Pdf_Pattern>();
    if (!pattern || !coverage) return nullptr;
    const Gf_IRect area = gf_IntersectIRect(clipBox, coverage->extent());
    Gf_PixmapRef tile(newLayer(area, target->n));
    if (!tile) return nullptr;
    // An uncoloured pattern's cells are shapes, painted in the colour that came with the
    // pattern in the space beneath the Pattern space (what the cells set themselves is not
    // used). A Pattern space with no space beneath it gives no such colour: the cells draw as
    // they are.
    auto* under = material.colorSpace.cast<Pdf_ColorSpace>();
    const bool shapes = pattern->uncoloured && under && material.colorSpace != gLab;
    if (shapes && tile->n == 4) {
        Gf_PixmapRef shape(newLayer(area, 1));
        if (!shape) return nullptr;
        renderPatternTile(shape.get(), area, material.pattern, true);
        unsigned char colour[1 + Pdf_ColorSpace::kMaxComponents] = {};
        colour[0] = 255;
        // Lab components come as L*, a* and b*: the space converts them normalised.
        double values[Pdf_Material::kMaxValues];
        std::copy(material.values, material.values + Pdf_Material::kMaxValues, values);
        if (auto* lab = material.colorSpace.cast<Pdf_LabColorSpace>())
            for (int k = 0; k < 3; ++k) values[k] = lab->toComponent(k, values[k]);
        under->convertColorToBytes(outputSpace, values, colour + 1);
        tile->fillMasked(colour, shape.get(), area.x0, area.y0, area.x1, area.y1, GF_BLEND_NORMAL);
    } else {
        renderPatternTile(tile.get(), area, material.pattern, shapes);
    }
    target->composite(tile.get(), coverage, GF_BLEND_NORMAL);
    return nullptr;
}

Gf_Error* Gf_Renderer::renderPatternTile(Gf_Pixmap* out, Gf_IRect area, const Pdf_ResourceR& patternRes, bool shapes) {
    auto* pattern = patternRes.cast<Pdf_Pattern>();
    if (!pattern || !pattern->tree || isEmpty(area)) return nullptr;

    // The cell's space on the device: the pattern matrix on top of pattern space.
    Gf_Matrix cd;
    pattern->matrix.concat(cd, baseMatrix);
    // A step of 0 spans no lattice; such cells are laid side by side at the BBox's size.
    const double xs = pattern->xStep != 0 ? std::fabs(pattern->xStep) : std::fabs(pattern->bbox.x1 - pattern->bbox.x0);
    const double ys = pattern->yStep != 0 ? std::fabs(pattern->yStep) : std::fabs(pattern->bbox.y1 - pattern->bbox.y0);
    const Gf_Rect deviceCell = cd.transformRect(pattern->bbox);
    const double det = cd.a * cd.d - cd.b * cd.c;
    if (!gf_MatrixIsFinite(cd) || !(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys) ||
        !(deviceCell.x1 - deviceCell.x0 >= 1e-3) || !(deviceCell.y1 - deviceCell.y0 >= 1e-3) ||
        !(std::fabs(det) > 0)) {
        gf_Warn("render: pattern cell too small to draw");
        return nullptr;
    }
    const Gf_Point si{cd.a * xs, cd.b * xs}, sj{cd.c * ys, cd.d * ys};

    // Tile space: where the lattice's steps are whole pixels, u and v. When the steps lie on the
    // device axes it is the device itself with the steps and the origin rounded to whole pixels,
    // so that cells that abut share their edges exactly and a cell finer than a pixel keeps its
    // tone; the area is then a copy of the tile. Otherwise the tile lies along the steps, and
    // each pixel of the area takes the tile pixel under its centre.
    Gf_Matrix cell;    // pattern space -> tile space
    Gf_Matrix sample;  // device -> tile space (only when not on the axes)
    Gf_Point u, v;     // the lattice's steps in tile space, whole numbers
    const bool across = std::fabs(si.x) >= std::fabs(si.y);  // columns run along device x
    const bool onAxes = across ? std::fabs(si.y) < kAxisSlack && std::fabs(sj.x) < kAxisSlack
                               : std::fabs(si.x) < kAxisSlack && std::fabs(sj.y) < kAxisSlack;
    if (onAxes) {
        const double px = across ? std::fabs(si.x) : std::fabs(sj.x), py = across ? std::fabs(sj.y) : std::fabs(si.y);
        const double sx = wholeStep(px) / px, sy = wholeStep(py) / py;
        cell = across ? Gf_Matrix(cd.a * sx, 0, 0, cd.d * sy, 0, 0) : Gf_Matrix(0, cd.b * sy, cd.c * sx, 0, 0, 0);
        cell.e = std::floor(cd.e + 0.5);
        cell.f = std::floor(cd.f + 0.5);
        u = Gf_Point{cell.a * xs, cell.b * xs};
        v = Gf_Point{cell.c * ys, cell.d * ys};
        u = Gf_Point{std::floor(u.x + 0.5), std::floor(u.y + 0.5)};
        v = Gf_Point{std::floor(v.x + 0.5), std::floor(v.y + 0.5)};
    } else {
        const double w = wholeStep(std::hypot(si.x, si.y)), h = wholeStep(std::hypot(sj.x, sj.y));
        cell = Gf_Matrix(w / xs, 0, 0, h / ys, 0, 0);
        Gf_Matrix inverse;
        cd.invert(inverse);
        inverse.concat(sample, cell);
        u = Gf_Point{w, 0};
        v = Gf_Point{0, h};
    }
    if (!gf_MatrixIsFinite(cell) || !gf_MatrixIsFinite(sample)) {
        gf_Warn("render: pattern cell too small to draw");
        return nullptr;
    }
    const double periodX = std::fabs(u.x) + std::fabs(v.x), periodY = std::fabs(u.y) + std::fabs(v.y);

    // The part of tile space to draw: what the area covers there, or one period wrapped round
    // when that is smaller.
    Gf_IRect spanned = area;
    if (!onAxes) {
        const Gf_Rect r = sample.transformRect(Gf_Rect(area.x0, area.y0, area.x1, area.y1));
        if (!(std::fabs(r.x0) < 1e9 && std::fabs(r.x1) < 1e9 && std::fabs(r.y0) < 1e9 && std::fabs(r.y1) < 1e9)) {
            gf_Warn("render: pattern repeated too often to draw");
            return nullptr;
        }
        spanned = Gf_IRect(static_cast<int>(std::floor(r.x0)) - 1, static_cast<int>(std::floor(r.y0)) - 1,
                           static_cast<int>(std::ceil(r.x1)) + 1, static_cast<int>(std::ceil(r.y1)) + 1);
    }
    const bool wrap = periodX * periodY < pixelCount(spanned);
    const Gf_IRect region = wrap ? Gf_IRect(spanned.x0, spanned.y0, spanned.x0 + static_cast<int>(periodX),
                                            spanned.y0 + static_cast<int>(periodY))
                                 : spanned;

    // The repetitions that reach the region: i along u, j along v.
    const Gf_Rect box = cell.transformRect(pattern->bbox);
    const Gf_IRect cellPixels = gf_RoundRect(box.x0, box.y0, box.x1, box.y1);
    if (isEmpty(cellPixels)) return nullptr;
    double i0, i1, j0, j1;
    const bool uAcross = u.x != 0 || v.x == 0;
    const bool ranged =
        uAcross ? latticeRange(box.x0, box.x1, u.x, region.x0, region.x1, &i0, &i1) &&
                      latticeRange(box.y0, box.y1, v.y, region.y0, region.y1, &j0, &j1)
                : latticeRange(box.y0, box.y1, u.y, region.y0, region.y1, &i0, &i1) &&
                      latticeRange(box.x0, box.x1, v.x, region.x0, region.x1, &j0, &j1);
    // A cell box out beyond half a billion pixels of its steps is a cell repeated that often.
    const bool near = std::fabs(box.x0) < 5e8 && std::fabs(box.x1) < 5e8 && std::fabs(box.y0) < 5e8 &&
                      std::fabs(box.y1) < 5e8;
    if (!near || !ranged || (i1 - i0 + 1) * (j1 - j0 + 1) > kMaxPatternCells) {
        gf_Warn("render: pattern repeated too often to draw");
        return nullptr;
    }

    Gf_PixmapRef drawnRegion;
    Gf_Pixmap* into = out;
    if (wrap || !onAxes) {
        drawnRegion.reset(newLayer(region, out->n));
        if (!drawnRegion) return nullptr;
        into = drawnRegion.get();
    }
    auto cellRenderer = [&]() {
        std::unique_ptr<Gf_Renderer> r(nestedRenderer(outputSpace, shapes ? 1 : option, 1024));
        if (r) r->shapeOnly = shapes;
        return r;
    };
    // A cell not much larger than the region is drawn once and laid at every repetition;
    // a larger one is drawn for each repetition, only where it meets the region.
    Gf_PixmapRef once;
    if (pixelCount(cellPixels) <= 4 * pixelCount(region) + 65536) {
        auto sub = cellRenderer();
        if (!sub || sub->renderTree(once.out(), pattern->tree, cell, cellPixels, false) ||
            !once || once->n != out->n)
            return nullptr;
        fadeToBox(once.get(), box);
    }
    for (double j = j0; j <= j1; ++j) {
        for (double i = i0; i <= i1; ++i) {
            const double fx = i * u.x + j * v.x, fy = i * u.y + j * v.y;
            if (!(std::fabs(fx) < 1e9) || !(std::fabs(fy) < 1e9)) continue;
            const int dx = static_cast<int>(fx), dy = static_cast<int>(fy);
            const Gf_IRect placed(cellPixels.x0 + dx, cellPixels.y0 + dy, cellPixels.x1 + dx, cellPixels.y1 + dy);
            const Gf_IRect part = gf_IntersectIRect(placed, region);
            if (isEmpty(part)) continue;
            if (once) {
                once->x += dx;
                once->y += dy;
                into->composite(once.get(), nullptr, GF_BLEND_NORMAL);
                once->x -= dx;
                once->y -= dy;
                continue;
            }
            Gf_Matrix moved = cell;
            moved.e += dx;
            moved.f += dy;
            Gf_PixmapRef piece;
            auto sub = cellRenderer();
            if (!sub || sub->renderTree(piece.out(), pattern->tree, moved, part, false) || !piece) continue;
            if (piece->n != out->n) continue;
            fadeToBox(piece.get(), Gf_Rect(box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy));
            into->composite(piece.get(), nullptr, GF_BLEND_NORMAL);
        }
    }
    if (into == out) return nullptr;

    // Lay the drawn region over the area.
    const Gf_Pixmap* src = into;
    const size_t n = static_cast<size_t>(out->n);
    const int pw = src->width, ph = src->height;
    auto wrapped = [](int k, int period) {
        k %= period;
        return k < 0 ? k + period : k;
    };
    for (int y = area.y0; y < area.y1; ++y) {
        unsigned char* row = out->samples + static_cast<size_t>(y - out->y) * out->stride();
        if (onAxes) {
            unsigned char* d = row + static_cast<size_t>(area.x0 - out->x) * n;
            const size_t total = static_cast<size_t>(area.x1 - area.x0);
            // A row a period below one already laid is the same row.
            if (y - area.y0 >= ph) {
                std::memcpy(d, d - static_cast<size_t>(ph) * out->stride(), total * n);
                continue;
            }
            // The part of the period the row starts in, then one whole period, then the row so
            // far doubled until it is full.
            const unsigned char* from = src->samples + static_cast<size_t>(wrapped(y - src->y, ph)) * src->stride();
            const size_t at = static_cast<size_t>(wrapped(area.x0 - src->x, pw));
            const size_t first = std::min(static_cast<size_t>(pw) - at, total);
            std::memcpy(d, from + at * n, first * n);
            size_t done = first;
            if (done < total) {
                const size_t run = std::min(static_cast<size_t>(pw), total - done);
                std::memcpy(d + done * n, from, run * n);
                done += run;
            }
            while (done < total) {
                const size_t run = std::min(done - first, total - done);
                std::memcpy(d + done * n, d + first * n, run * n);
                done += run;
            }
            continue;
        }
        // The centre of each pixel, carried into tile space step by step along the row, takes
        // the four tile pixels around it by how near they are: edges across the lattice stay
        // smooth, as the cell drew them.
        double tx = sample.a * (area.x0 + 0.5) + sample.c * (y + 0.5) + sample.e - 0.5;
        double ty = sample.b * (area.x0 + 0.5) + sample.d * (y + 0.5) + sample.f - 0.5;
        auto at = [&](int k, int origin, int period) {
            k -= origin;
            return wrap ? wrapped(k, period) : std::clamp(k, 0, period - 1);
        };
        unsigned char* d = row + static_cast<size_t>(area.x0 - out->x) * n;
        for (int x = area.x0; x < area.x1; ++x, tx += sample.a, ty += sample.b, d += n) {
            const double fx = std::floor(tx), fy = std::floor(ty);
            const int kx = static_cast<int>(fx), ky = static_cast<int>(fy);
            const unsigned wx = static_cast<unsigned>((tx - fx) * 256 + 0.5), wy = static_cast<unsigned>((ty - fy) * 256 + 0.5);
            const int x0 = at(kx, src->x, pw), x1 = at(kx + 1, src->x, pw);
            const int y0 = at(ky, src->y, ph), y1 = at(ky + 1, src->y, ph);
            const unsigned char* r0 = src->samples + static_cast<size_t>(y0) * src->stride();
            const unsigned char* r1 = src->samples + static_cast<size_t>(y1) * src->stride();
            const unsigned char *p00 = r0 + static_cast<size_t>(x0) * n, *p10 = r0 + static_cast<size_t>(x1) * n;
            const unsigned char *p01 = r1 + static_cast<size_t>(x0) * n, *p11 = r1 + static_cast<size_t>(x1) * n;
            for (size_t k = 0; k < n; ++k) {
                const unsigned top = p00[k] * (256 - wx) + p10[k] * wx, bottom = p01[k] * (256 - wx) + p11[k] * wx;
                d[k] = static_cast<unsigned char>((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        }
    }
    return nullptr;
}
