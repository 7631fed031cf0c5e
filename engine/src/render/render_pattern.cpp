// Tiling patterns as paint: the cell is repeated on the lattice its steps span in pattern space,
// drawn once into one period of the lattice at device resolution (a tile that wraps round at
// its edges), and the tile is laid over the area the fill covers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "content/displaytree.h"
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

// Steps of at least this many pixels place each cell where its own step puts it.
constexpr double kOwnPlaceStep = 2;
// Cells placed each at their own places are laid over the region they repeat in; more than
// this many times over on average, beyond a fixed allowance of pixels, and they repeat sooner.
constexpr double kMaxCellDepth = 16;
constexpr double kMaxLayingWork = 5e7;
// The most cells whose places are searched for a run that comes to whole pixels.
constexpr int kMaxPeriodCells = 64;

// One axis of tile space along which cells are placed. A step of kOwnPlaceStep pixels or more
// puts cell k at k steps rounded, so that a long run of cells never drifts from where its
// steps put it (k times a rounded step would); its cells then take one of two whole widths, each
// drawn to fill the span to the next, and abutting cells still share their edges. A cell much
// wider than its step keeps its size instead: stretched by a step's rounding, what lies far
// along it would move by pixels, and the edges it draws across would come out in fractions of
// a pixel that the many cells over them darken. A finer step is rounded to whole pixels for
// every cell alike: placing each there would leave some columns empty and double others, where
// a rounded step keeps the tone of the cells.
struct LatticeAxis {
    double origin = 0;  // where cell 0 lies (rounded when every cell takes the rounded step)
    double step = 1;    // signed, in pixels
    bool own = false;   // each cell at its own rounded place
    bool fine = false;  // a step under kOwnPlaceStep pixels
    double whole = 1;   // signed: the rounded step, or the narrower of the two widths
    double period = 0;  // whole pixels after which the placing repeats within the area; 0: none
    bool stretch = true;  // an own-placed cell fills the span to the next (else it keeps its size)

    LatticeAxis() = default;
    // extent: the pixels the area spans along the axis; 0 keeps the rounded step. loose: when
    // no run of cells comes to whole pixels closely enough, the run that comes closest is taken
    // as the period all the same.
    LatticeAxis(double o, double s, double extent, bool loose = false) : origin(o), step(s) {
        const double size = std::fabs(s);
        fine = size < kOwnPlaceStep;
        own = !fine && extent > 0;
        if (!own) {
            whole = std::copysign(wholeStep(size), s);
            origin = std::floor(o + 0.5);
            period = std::fabs(whole);
            return;
        }
        whole = std::copysign(std::floor(size), s);
        // The fewest cells whose steps come to whole pixels, closely enough that a run of such
        // periods across the area stays within a hundredth of a pixel of the steps (loose:
        // within a pixel, or failing that as closely as any run does).
        const double most = loose ? 1 : 0.01;
        double least = INFINITY;
        for (int k = 1; k <= kMaxPeriodCells; ++k) {
            const double span = k * size, off = std::fabs(span - std::floor(span + 0.5));
            const double drift = off * (extent / span + 1);
            if (drift < most) {
                period = std::floor(span + 0.5);
                return;
            }
            if (loose && drift < least) {
                least = drift;
                period = std::floor(span + 0.5);
            }
        }
    }
    bool usable() const {
        return std::isfinite(origin) && std::isfinite(step) && step != 0 && std::isfinite(whole) && whole != 0 &&
               std::isfinite(period) && period < 1e9;
    }
    double position(double k) const { return own ? std::floor(origin + k * step + 0.5) : origin + k * whole; }
    // 1 where cell k takes the wider of the two widths.
    int variant(double k) const {
        return own && stretch && std::fabs(position(k + 1) - position(k)) > std::fabs(whole) ? 1 : 0;
    }
    // How many widths cells take along the axis: two where a step of a fraction of a pixel is
    // placed cell by cell.
    int widths() const { return own && stretch && std::floor(std::fabs(step)) != std::fabs(step) ? 2 : 1; }
    // How much a cell of the variant is scaled along the axis to fill its span.
    double scale(int v) const {
        if (own && !stretch) return 1;
        return (std::fabs(whole) + (own ? v : 0)) / std::fabs(step);
    }
    // The cells whose [lo, hi] (unplaced) can meet [r0, r1]; a superset: a place is rounded by
    // at most half a pixel.
    bool range(double lo, double hi, double r0, double r1, double* k0, double* k1) const {
        return latticeRange(lo + origin - 1, hi + origin + 1, own ? step : whole, r0, r1, k0, k1);
    }
};

// What drawing a cell's tree once costs, counted in nodes and path points: at most a little
// over cap (the count stops there).
double cellWork(Gf_DisplayTree* tree, double cap) {
    Gf_Node* root = tree ? tree->root : nullptr;
    double work = 0;
    for (Gf_Node* n = root; n && work <= cap;) {
        work += 1;
        if (n->kind == Gf_Node::Path) work += static_cast<double>(static_cast<Gf_PathNode*>(n)->path.size()) / 3;
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n && n != root && !n->nextSibling) n = n->parent;
        n = !n || n == root ? nullptr : n->nextSibling;
    }
    return work;
}

// A cell is clipped to its BBox; where the box's edges fall inside pixels, an edge pixel keeps
// no more than the box's share of it. The rasteriser has already measured what the cell draws
// there, and what it draws inside the box is at most that share: scaling the pixel by the share
// would count the edge twice (a cell drawn to its box's edge would come out as coverage
// squared), so the pixel is only capped.
void fadeToBox(Gf_Pixmap* p, const Gf_Rect& box) {
    auto part = [](double lo, double hi, int at) {
        return std::clamp(std::min(hi, at + 1.0) - std::max(lo, double(at)), 0.0, 1.0);
    };
    const int left = static_cast<int>(std::floor(box.x0)), right = static_cast<int>(std::ceil(box.x1)) - 1;
    const int top = static_cast<int>(std::floor(box.y0)), bottom = static_cast<int>(std::ceil(box.y1)) - 1;
    auto shareX = [&](int x) { return x == left || x == right ? part(box.x0, box.x1, x) : 1.0; };
    auto shareY = [&](int y) { return y == top || y == bottom ? part(box.y0, box.y1, y) : 1.0; };
    const size_t n = static_cast<size_t>(p->n);
    auto cap = [&](int x, int y) {
        if (x < p->x || y < p->y || x >= p->x + p->width || y >= p->y + p->height) return;
        const double share = shareX(x) * shareY(y);
        if (share >= 1) return;
        unsigned char* s = p->samples + static_cast<size_t>(y - p->y) * p->stride() + static_cast<size_t>(x - p->x) * n;
        // The first component is the coverage (alpha, or the shape of a one-component cell);
        // premultiplied colours follow it down.
        const unsigned most = static_cast<unsigned>(share * 255 + 0.5);
        if (s[0] <= most) return;
        const unsigned from = s[0];
        s[0] = static_cast<unsigned char>(most);
        for (size_t k = 1; k < n; ++k) s[k] = static_cast<unsigned char>((s[k] * most + from / 2) / from);
    };
    const int x0 = std::max(left, p->x), x1 = std::min(right + 1, p->x + p->width);
    const int y0 = std::max(top, p->y), y1 = std::min(bottom + 1, p->y + p->height);
    for (int y : {top, bottom})
        for (int x = x0; x < x1; ++x) cap(x, y);
    for (int x : {left, right})
        for (int y = y0; y < y1; ++y) cap(x, y);
}

}  // namespace

Gf_Renderer::CellLayers::~CellLayers() {
    if (taken_ > 0) renderer_->topRenderer()->cellLayerBytes_ -= taken_;
}

bool Gf_Renderer::CellLayers::take(double bytes) {
    // The page's own patterns take what their area needs; only those painted inside a cell,
    // whose layers stay held while every level below them is drawn, share the allowance.
    if (renderer_->cellDepth_ == 0 || !(bytes > 0)) return true;
    Gf_Renderer* top = renderer_->topRenderer();
    if (top->cellLayerBytes_ + bytes > kMaxCellLayerBytes) {
        renderer_->leaveOut("render: patterns nested in pattern cells need more than 256 MB: left out");
        return false;
    }
    top->cellLayerBytes_ += bytes;
    taken_ += bytes;
    return true;
}

Gf_Renderer* Gf_Renderer::topRenderer() {
    Gf_Renderer* r = this;
    while (r->reportTo_) r = r->reportTo_;
    return r;
}

Gf_Error* Gf_Renderer::paintPattern(const Pdf_Material& material, Gf_Pixmap* coverage, Gf_Matrix) {
    auto* pattern = material.pattern.cast<Pdf_Pattern>();
    if (!pattern || !coverage) return nullptr;
    const Gf_IRect area = gf_IntersectIRect(clipBox, coverage->extent());
    const bool shapeLayer = pattern->uncoloured && material.colorSpace.cast<Pdf_ColorSpace>() &&
                            material.colorSpace != gLab && target->n == 4;
    CellLayers held(this);
    if (!held.take(pixelCount(area) * (target->n + (shapeLayer ? 1 : 0)))) return nullptr;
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

    // Tile space: where the cells are drawn, each scaled to whole pixels along its axes. When the
    // steps lie on the device axes it is the device itself, and the area is then a copy of the
    // tile. Otherwise the tile lies along the steps, and each pixel of the area takes the tile
    // pixels under its centre.
    Gf_Matrix base;    // pattern space -> tile space, before each axis's scale to whole pixels
    Gf_Matrix sample;  // device -> tile space (only when not on the axes)
    LatticeAxis ax, ay;
    const bool across = std::fabs(si.x) >= std::fabs(si.y);  // columns run along device x
    const bool onAxes = across ? std::fabs(si.y) < kAxisSlack && std::fabs(sj.x) < kAxisSlack
                               : std::fabs(si.x) < kAxisSlack && std::fabs(sj.y) < kAxisSlack;
    bool iAlongX = true;  // the lattice index i counts along tile x
    if (onAxes) {
        base = Gf_Matrix(across ? cd.a : 0, across ? 0 : cd.b, across ? 0 : cd.c, across ? cd.d : 0, 0, 0);
        iAlongX = across;
    } else {
        const double w = wholeStep(std::hypot(si.x, si.y)), h = wholeStep(std::hypot(sj.x, sj.y));
        base = Gf_Matrix(w / xs, 0, 0, h / ys, 0, 0);
        Gf_Matrix inverse;
        cd.invert(inverse);
        inverse.concat(sample, base);
    }
    // The cell as drawn at lattice place (kx, ky): each axis scaled to the whole pixels its span
    // takes there (one of two widths), placed at its rounded position.
    auto cellMatrix = [&](int variant) {
        const double sx = ax.scale(variant & 1), sy = ay.scale(variant >> 1);
        return Gf_Matrix(base.a * sx, base.b * sy, base.c * sx, base.d * sy, 0, 0);
    };

    // The part of tile space to draw: what the area covers there, or along an axis that repeats
    // within it, one period wrapped round.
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
    bool wrapX = false, wrapY = false;
    Gf_IRect region;
    Gf_Rect box;
    double i0 = 0, i1 = 0, j0 = 0, j1 = 0, cells = 0;
    // Cells placed each at its own place may find no short run that repeats; the region is
    // then the whole area, and every cell is laid over all of it. Where cells overlap deeply
    // that multiplies the work by their depth: they then repeat after the run of cells that
    // comes closest to whole pixels (a drift of a few pixels across the area keeps the tone and
    // is not seen under cells that cover each other many times over), and failing that, on the
    // rounded steps.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool snapped = attempt == 2;
        if (onAxes) {
            const double extentX = snapped ? 0 : area.x1 - area.x0, extentY = snapped ? 0 : area.y1 - area.y0;
            ax = LatticeAxis(cd.e, across ? si.x : sj.x, extentX, attempt == 1);
            ay = LatticeAxis(cd.f, across ? sj.y : si.y, extentY, attempt == 1);
            // A cell more than a pixel wider than its step overlaps the next.
            const Gf_Rect unscaled = base.transformRect(pattern->bbox);
            ax.stretch = unscaled.x1 - unscaled.x0 <= std::fabs(ax.step) + 1;
            ay.stretch = unscaled.y1 - unscaled.y0 <= std::fabs(ay.step) + 1;
        } else {
            ax = LatticeAxis(0, base.a * xs, 0);
            ay = LatticeAxis(0, base.d * ys, 0);
        }
        if (!gf_MatrixIsFinite(base) || !gf_MatrixIsFinite(sample) || !ax.usable() || !ay.usable()) {
            gf_Warn("render: pattern cell too small to draw");
            return nullptr;
        }
        wrapX = ax.period > 0 && ax.period < spanned.x1 - spanned.x0;
        wrapY = ay.period > 0 && ay.period < spanned.y1 - spanned.y0;
        region = Gf_IRect(spanned.x0, spanned.y0, wrapX ? spanned.x0 + static_cast<int>(ax.period) : spanned.x1,
                          wrapY ? spanned.y0 + static_cast<int>(ay.period) : spanned.y1);

        // The repetitions that reach the region: i and j, each along its axis. The box of every
        // variant lies within those of the narrowest and the widest.
        box = cellMatrix(0).transformRect(pattern->bbox);
        box = gf_UnionRect(box, cellMatrix(3).transformRect(pattern->bbox));
        if (isEmpty(gf_RoundRect(box.x0, box.y0, box.x1, box.y1))) return nullptr;
        const LatticeAxis& ai = iAlongX ? ax : ay;
        const LatticeAxis& aj = iAlongX ? ay : ax;
        const bool ranged =
            iAlongX ? ai.range(box.x0, box.x1, region.x0, region.x1, &i0, &i1) &&
                          aj.range(box.y0, box.y1, region.y0, region.y1, &j0, &j1)
                    : ai.range(box.y0, box.y1, region.y0, region.y1, &i0, &i1) &&
                          aj.range(box.x0, box.x1, region.x0, region.x1, &j0, &j1);
        // A cell box out beyond half a billion pixels of its steps is a cell repeated that often.
        const bool near = std::fabs(box.x0) < 5e8 && std::fabs(box.x1) < 5e8 && std::fabs(box.y0) < 5e8 &&
                          std::fabs(box.y1) < 5e8;
        cells = ranged ? (i1 - i0 + 1) * (j1 - j0 + 1) : 0;
        if (!near || !ranged || cells > kMaxPatternCells) {
            if (!snapped && (ax.own || ay.own)) continue;
            gf_Warn("render: pattern repeated too often to draw");
            return nullptr;
        }
        if (snapped || !(ax.own || ay.own)) break;
        const double cellArea = pixelCount(gf_RoundRect(box.x0, box.y0, box.x1, box.y1));
        const double regionArea = pixelCount(region);
        if (cells * std::min(cellArea, regionArea) <= kMaxCellDepth * regionArea + kMaxLayingWork) break;
    }

    // A cell not much larger than the region is drawn once (for each width it takes) and laid at
    // every repetition; a larger one is drawn for each repetition, only where it meets the
    // region, and that costs its whole drawing every time.
    const Gf_IRect widest = gf_RoundRect(box.x0, box.y0, box.x1, box.y1);
    const bool drawOnce = pixelCount(widest) <= 4 * pixelCount(region) + 65536;
    if (!drawOnce && cells * cellWork(pattern->tree, kMaxPatternWork) > kMaxPatternWork) {
        leaveOut("render: pattern cells larger than their steps are too costly to draw");
        return nullptr;
    }
    const bool ownRegion = wrapX || wrapY || !onAxes;
    const double onceBytes = drawOnce ? ax.widths() * ay.widths() * pixelCount(widest) * out->n : 0;
    CellLayers held(this);
    if (!held.take((ownRegion ? pixelCount(region) * out->n : 0) + onceBytes)) return nullptr;

    Gf_PixmapRef drawnRegion;
    Gf_Pixmap* into = out;
    if (ownRegion) {
        drawnRegion.reset(newLayer(region, out->n));
        if (!drawnRegion) return nullptr;
        into = drawnRegion.get();
    }
    auto cellRenderer = [&]() {
        std::unique_ptr<Gf_Renderer> r(nestedRenderer(outputSpace, shapes ? 1 : option, 1024));
        if (r) {
            r->shapeOnly = shapes;
            r->cellDepth_ = cellDepth_ + 1;
            if (ax.fine || ay.fine) r->leastRectangleSide = 0;
        }
        return r;
    };
    Gf_PixmapRef once[4];
    bool tried[4] = {};
    for (double j = j0; j <= j1; ++j) {
        for (double i = i0; i <= i1; ++i) {
            const double kx = iAlongX ? i : j, ky = iAlongX ? j : i;
            const double fx = ax.position(kx), fy = ay.position(ky);
            if (!(std::fabs(fx) < 1e9) || !(std::fabs(fy) < 1e9)) continue;
            const int variant = ax.variant(kx) | ay.variant(ky) << 1;
            const Gf_Matrix cell = cellMatrix(variant);
            const Gf_Rect cellBox = cell.transformRect(pattern->bbox);
            const Gf_IRect cellPixels = gf_RoundRect(cellBox.x0, cellBox.y0, cellBox.x1, cellBox.y1);
            const int dx = static_cast<int>(fx), dy = static_cast<int>(fy);
            const Gf_IRect placed(cellPixels.x0 + dx, cellPixels.y0 + dy, cellPixels.x1 + dx, cellPixels.y1 + dy);
            const Gf_IRect part = gf_IntersectIRect(placed, region);
            if (isEmpty(part) || isEmpty(cellPixels)) continue;
            if (drawOnce) {
                Gf_PixmapRef& drawn = once[variant];
                if (!tried[variant]) {
                    tried[variant] = true;
                    auto sub = cellRenderer();
                    if (!sub || sub->renderTree(drawn.out(), pattern->tree, cell, cellPixels, false) || !drawn ||
                        drawn->n != out->n) {
                        drawn.reset(nullptr);
                        continue;
                    }
                    fadeToBox(drawn.get(), cellBox);
                }
                if (!drawn) continue;
                drawn->x += dx;
                drawn->y += dy;
                into->composite(drawn.get(), nullptr, GF_BLEND_NORMAL);
                drawn->x -= dx;
                drawn->y -= dy;
                continue;
            }
            Gf_Matrix moved = cell;
            moved.e += dx;
            moved.f += dy;
            Gf_PixmapRef piece;
            auto sub = cellRenderer();
            if (!sub || sub->renderTree(piece.out(), pattern->tree, moved, part, false) || !piece) continue;
            if (piece->n != out->n) continue;
            fadeToBox(piece.get(), Gf_Rect(cellBox.x0 + dx, cellBox.y0 + dy, cellBox.x1 + dx, cellBox.y1 + dy));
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
        auto at = [&](int k, int origin, int period, bool wraps) {
            k -= origin;
            return wraps ? wrapped(k, period) : std::clamp(k, 0, period - 1);
        };
        unsigned char* d = row + static_cast<size_t>(area.x0 - out->x) * n;
        for (int x = area.x0; x < area.x1; ++x, tx += sample.a, ty += sample.b, d += n) {
            const double fx = std::floor(tx), fy = std::floor(ty);
            const int kx = static_cast<int>(fx), ky = static_cast<int>(fy);
            const unsigned wx = static_cast<unsigned>((tx - fx) * 256 + 0.5), wy = static_cast<unsigned>((ty - fy) * 256 + 0.5);
            const int x0 = at(kx, src->x, pw, wrapX), x1 = at(kx + 1, src->x, pw, wrapX);
            const int y0 = at(ky, src->y, ph, wrapY), y1 = at(ky + 1, src->y, ph, wrapY);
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
