#include "render/glyph_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "content/displaytree.h"
#include "resources/font.h"

namespace {

// The outline is loaded at the size glyphs are rendered at, 1024 pixels per em, whose 26.6
// coordinates are 65536 to the em.
constexpr double kUnitsPerEm = 65536.0;

struct Walker {
    const Gf_Matrix& m;
    std::vector<double>& out;
    double x = 0, y = 0;  // the current point, in glyph units
    bool open = false;

    void point(const FT_Vector* v, double* px, double* py) const {
        const Gf_Point p = m.transformPoint(v->x / kUnitsPerEm, v->y / kUnitsPerEm);
        *px = p.x;
        *py = p.y;
    }
    void add(std::initializer_list<double> values) { out.insert(out.end(), values); }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    if (w->open) w->add({Gf_PathNode::ClosePath});
    double x, y;
    w->point(to, &x, &y);
    w->add({Gf_PathNode::MoveTo, x, y});
    w->x = to->x;
    w->y = to->y;
    w->open = true;
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    double x, y;
    w->point(to, &x, &y);
    w->add({Gf_PathNode::LineTo, x, y});
    w->x = to->x;
    w->y = to->y;
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    double x1, y1, x2, y2, x3, y3;
    w->point(c1, &x1, &y1);
    w->point(c2, &x2, &y2);
    w->point(to, &x3, &y3);
    w->add({Gf_PathNode::CurveTo, x1, y1, x2, y2, x3, y3});
    w->x = to->x;
    w->y = to->y;
    return 0;
}

// A quadratic segment is the cubic whose control points lie two thirds of the way from each
// end to its one control point.
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* w = static_cast<Walker*>(user);
    const double cx = static_cast<double>(control->x), cy = static_cast<double>(control->y);
    const double tx = static_cast<double>(to->x), ty = static_cast<double>(to->y);
    // FT_Vector holds whole 26.6 units; the thirds are kept exact by mapping them here.
    const Gf_Point p1 = w->m.transformPoint((w->x + 2 * (cx - w->x) / 3) / kUnitsPerEm,
                                            (w->y + 2 * (cy - w->y) / 3) / kUnitsPerEm);
    const Gf_Point p2 = w->m.transformPoint((tx + 2 * (cx - tx) / 3) / kUnitsPerEm, (ty + 2 * (cy - ty) / 3) / kUnitsPerEm);
    double x3, y3;
    w->point(to, &x3, &y3);
    w->add({Gf_PathNode::CurveTo, p1.x, p1.y, p2.x, p2.y, x3, y3});
    w->x = tx;
    w->y = ty;
    return 0;
}

}  // namespace

bool gf_AppendGlyphOutline(Pdf_Font* font, int code, const Gf_Matrix& toUser, std::vector<double>& path) {
    if (!font || !font->face) return false;
    FT_Face face = font->face;
    // Whatever transform a render left on the face is not this one.
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Set_Char_Size(face, 0x10000, 0x10000, 72, 72)) return false;
    const FT_UInt gid = static_cast<FT_UInt>(font->getGlyphIndex(code));
    if (FT_Load_Glyph(face, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;

    const size_t before = path.size();
    Walker walker{toUser, path};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &walker)) {
        path.resize(before);
        return false;
    }
    if (walker.open) path.push_back(Gf_PathNode::ClosePath);
    return true;
}
