#include "content/displaytree.h"
#include "content/nodekind.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "resources/shade.h"

// ---- nodes ------------------------------------------------------------------------------------

Gf_Node::~Gf_Node() {
    // The first child takes its subtree and, through the rule below, the later children.
    delete firstChild;
    // The following siblings are unlinked one by one before each is deleted, so that a long
    // chain costs no recursion and no node is deleted twice.
    while (nextSibling) {
        Gf_Node* next = nextSibling;
        nextSibling = next->nextSibling;
        next->nextSibling = nullptr;
        delete next;
    }
}

bool Gf_Node::hit(Gf_Matrix, double, double) { return true; }

void Gf_Node::translate(double, double) {}

void Gf_Node::appendChild(Gf_Node* parent, Gf_Node* child) {
    child->parent = parent;
    if (!parent->firstChild) {
        parent->firstChild = child;
    } else {
        parent->lastChild->nextSibling = child;
    }
    parent->lastChild = child;
}

Gf_GroupNode::~Gf_GroupNode() = default;
Gf_TransformNode::~Gf_TransformNode() = default;
Gf_PathNode::~Gf_PathNode() = default;
Gf_ImageNode::~Gf_ImageNode() = default;
Gf_ShadeNode::~Gf_ShadeNode() = default;
Gf_XObjectNode::~Gf_XObjectNode() = default;
Gf_SMaskNode::~Gf_SMaskNode() = default;

namespace {

// Children merged by gf_UnionRect, each under the same matrix.
Gf_Rect unionOfChildren(const Gf_Node* node, const Gf_Matrix& m) {
    Gf_Node* child = node->firstChild;
    if (!child) return gf_EmptyRect;
    Gf_Rect r = child->bounds(m);
    for (child = child->nextSibling; child; child = child->nextSibling) r = gf_UnionRect(r, child->bounds(m));
    return r;
}

}  // namespace

Gf_Rect Gf_GroupNode::bounds(Gf_Matrix ctm) {
    // A later sibling is measured under every transform that precedes it.
    Gf_Rect r = gf_EmptyRect;
    Gf_Matrix running = ctm;
    for (Gf_Node* child = firstChild; child; child = child->nextSibling) {
        if (child->kind == Transform) {
            static_cast<Gf_TransformNode*>(child)->matrix.concat(running, running);
            continue;
        }
        r = gf_UnionBounds(r, child->bounds(running));
    }
    return r;
}

Gf_Rect Gf_TransformNode::bounds(Gf_Matrix) { return gf_EmptyRect; }

Gf_Rect Gf_XObjectNode::bounds(Gf_Matrix ctm) {
    Gf_Matrix m;
    matrix.concat(m, ctm);
    return unionOfChildren(this, m);
}

Gf_Rect Gf_SMaskNode::bounds(Gf_Matrix ctm) {
    Gf_Matrix m;
    matrix.concat(m, ctm);
    return unionOfChildren(this, m);
}

Gf_Rect Gf_TextNode::bounds(Gf_Matrix ctm) { return unionOfChildren(this, ctm); }

Gf_Rect Gf_ImageNode::bounds(Gf_Matrix ctm) { return ctm.transformRect(Gf_Rect(0, 0, 1, 1, 0)); }

Gf_Rect Gf_ShadeNode::bounds(Gf_Matrix ctm) {
    auto* s = shade.cast<Pdf_Shade>();
    return s ? s->getBBox(ctm) : gf_EmptyRect;
}

// ---- paths --------------------------------------------------------------------------------------

Gf_PathNode::Gf_PathNode() : Gf_Node(Path) { path.reserve(32); }

Gf_Error* Gf_PathNode::moveTo(double x, double y) {
    path.insert(path.end(), {static_cast<double>(MoveTo), x, y});
    curX_ = startX_ = x;
    curY_ = startY_ = y;
    return nullptr;
}

Gf_Error* Gf_PathNode::lineTo(double x, double y) {
    path.insert(path.end(), {static_cast<double>(LineTo), x, y});
    curX_ = x;
    curY_ = y;
    return nullptr;
}

Gf_Error* Gf_PathNode::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    path.insert(path.end(), {static_cast<double>(CurveTo), x1, y1, x2, y2, x3, y3});
    curX_ = x3;
    curY_ = y3;
    return nullptr;
}

Gf_Error* Gf_PathNode::curveToV(double x2, double y2, double x3, double y3) {
    return curveTo(curX_, curY_, x2, y2, x3, y3);
}

Gf_Error* Gf_PathNode::curveToY(double x1, double y1, double x3, double y3) {
    return curveTo(x1, y1, x3, y3, x3, y3);
}

Gf_Error* Gf_PathNode::closePath() {
    path.push_back(static_cast<double>(ClosePath));
    curX_ = startX_;
    curY_ = startY_;
    return nullptr;
}

void Gf_PathNode::setPaintMode(int32_t mode) {
    paintMode = mode;
    fillFlag = strokeFlag = evenOddFlag = closeFlag = 0;
    switch (mode) {
    case Stroke: strokeFlag = 1; break;
    case CloseStroke: strokeFlag = closeFlag = 1; break;
    case Fill: fillFlag = 1; break;
    case EvenOddFill: fillFlag = evenOddFlag = 1; break;
    case FillStroke: fillFlag = strokeFlag = 1; break;
    case EvenOddFillStroke: fillFlag = strokeFlag = evenOddFlag = 1; break;
    case CloseFillStroke: fillFlag = strokeFlag = closeFlag = 1; break;
    case CloseEvenOddFillStroke: fillFlag = strokeFlag = evenOddFlag = closeFlag = 1; break;
    default: break;
    }
}

bool Gf_PathNode::isRectangle() const {
    if (rectangleOnly) return true;
    const size_t n = path.size();
    if (n < 12 || n > 16) return false;
    const double* v = path.data();
    // Each of the three edges keeps x or keeps y.
    for (int k = 1; k <= 7; k += 3) {
        if (v[k] != v[k + 3] && v[k + 1] != v[k + 4]) return false;
    }
    if (n <= 13) return true;
    if (n == 14) return false;
    return v[13] == v[1] && v[14] == v[2];
}

bool gf_RectangleAt(const std::vector<double>& v, size_t at, double rect[4]) {
    if (v.size() < at + 13) return false;
    const double* p = v.data() + at;
    if (p[0] != Gf_PathNode::MoveTo || p[3] != Gf_PathNode::LineTo || p[6] != Gf_PathNode::LineTo ||
        p[9] != Gf_PathNode::LineTo || p[12] != Gf_PathNode::ClosePath)
        return false;
    // (x, y), (x + w, y), (x + w, y + h), (x, y + h)
    if (p[5] != p[2] || p[7] != p[4] || p[11] != p[8] || p[10] != p[1]) return false;
    rect[0] = p[1];
    rect[1] = p[2];
    rect[2] = p[4] - p[1];
    rect[3] = p[8] - p[2];
    return true;
}

const std::vector<double>& Gf_PathNode::drawnPath(const Gf_Matrix& ctm, std::vector<double>& scratch,
                                                  double least) const {
    // Only re makes a path without lines or curves of its own, so only such a path holds
    // rectangles to widen.
    if (!rectangleOnly || !(least > 0)) return path;
    // The thickness across a rectangle's height on the device is |h| |det| / |ctm (1, 0)|: the
    // area of the parallelogram over the length of the side that runs along x. A matrix that
    // flattens the plane draws no rectangle to widen.
    const double det = ctm.a * ctm.d - ctm.b * ctm.c;
    const double alongX = std::hypot(ctm.a, ctm.b), alongY = std::hypot(ctm.c, ctm.d);
    if (!(std::fabs(det) > 0) || !std::isfinite(det) || !std::isfinite(alongX) || !std::isfinite(alongY))
        return path;
    const double leastHeight = least * alongX / std::fabs(det);
    const double leastWidth = least * alongY / std::fabs(det);
    bool copied = false;
    for (size_t i = 0; i < path.size();) {
        double r[4];
        if (!gf_RectangleAt(path, i, r)) {
            const double op = path[i];
            i += op == MoveTo || op == LineTo ? 3 : op == CurveTo ? 7 : 1;
            continue;
        }
        const bool narrow = std::fabs(r[2]) < leastWidth, low = std::fabs(r[3]) < leastHeight;
        if (narrow || low) {
            if (!copied) scratch = path;
            copied = true;
            double* p = scratch.data() + i;
            // About the centre line, keeping the side's direction: the winding of the
            // rectangle, and so its part in a fill with others, stays as the content made it.
            if (narrow) {
                const double w = r[2] < 0 ? -leastWidth : leastWidth, x = r[0] + r[2] / 2 - w / 2;
                p[1] = p[10] = x;
                p[4] = p[7] = x + w;
            }
            if (low) {
                const double h = r[3] < 0 ? -leastHeight : leastHeight, y = r[1] + r[3] / 2 - h / 2;
                p[2] = p[5] = y;
                p[8] = p[11] = y + h;
            }
        }
        i += 13;
    }
    return copied ? scratch : path;
}

namespace {

// The box of the points of a segment sequence, in its own space.
Gf_Rect pointBounds(const std::vector<double>& v) {
    Gf_Rect r = gf_EmptyRect;
    const size_t n = v.size();
    if (n >= 3) r = Gf_Rect(v[1], v[2], v[1], v[2], 0);
    for (size_t i = 0; i < n;) {
        const int op = static_cast<int>(v[i]);
        const size_t points = op == Gf_PathNode::MoveTo || op == Gf_PathNode::LineTo ? 1
                              : op == Gf_PathNode::CurveTo                         ? 3
                                                                                   : 0;
        if (i + 2 * points >= n) break;  // a truncated element has nothing to include
        for (size_t k = 0; k < points; ++k) gf_IncludePoint(&r, v[i + 1 + 2 * k], v[i + 2 + 2 * k]);
        i += 1 + 2 * points;
    }
    return r;
}

}  // namespace

Gf_Rect Gf_PathNode::bounds(Gf_Matrix ctm) {
    if (!boundsValid) {
        boundsCache = pointBounds(path);
        boundsValid = 1;
    }
    // A rectangle widened on the device reaches beyond the path's own points; such paths are
    // rare enough to be measured each time.
    std::vector<double> widened;
    const std::vector<double>& v = drawnPath(ctm, widened);
    Gf_Rect r = ctm.transformRect(&v == &path ? boundsCache : pointBounds(v));
    if (strokeFlag) {
        // The pen reaches half the width beyond the path, and a miter join up to the miter limit
        // times that; both extents are taken through the matrix so that unequal scaling and
        // rotation still fit, and one pixel more covers the rasteriser's rounding.
        double e = 0.5 * std::fabs(stroke.lineWidth);
        if (stroke.lineJoin == 0) e *= std::max(1.0, stroke.miterLimit);
        Gf_Rect pen = ctm.transformRect(Gf_Rect(0, 0, e, e, 0));
        const double gx = pen.x1 - pen.x0 + 1, gy = pen.y1 - pen.y0 + 1;
        r.x0 -= gx;
        r.x1 += gx;
        r.y0 -= gy;
        r.y1 += gy;
    }
    return r;
}

// ---- the holder -----------------------------------------------------------------------------------

Gf_Error* gf_NewDisplayTree(Gf_DisplayTree** out) {
    *out = new (std::nothrow) Gf_DisplayTree();
    return *out ? nullptr : gf_outOfMemory;
}

std::string gf_DroppedMarkNames(uint32_t marks) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kNames[] = {{GF_MARK_ACTUALTEXT, "ActualText"}, {GF_MARK_ALT, "Alt"}, {GF_MARK_EXPANSION, "E"},
                  {GF_MARK_LANG, "Lang"},           {GF_MARK_MCID, "MCID"}, {GF_MARK_TAG, "tags"}};
    std::string out;
    for (const auto& k : kNames) {
        if (!(marks & k.bit)) continue;
        if (!out.empty()) out += ", ";
        out += k.name;
    }
    return out;
}

void gf_DropDisplayTree(Gf_DisplayTree* tree) {
    if (!tree) return;
    if (tree->refs-- != 1) return;
    delete tree->root;
    delete tree;
}

void gf_BoundDisplayTree(Gf_Rect* out, Gf_DisplayTree* tree, Gf_Matrix ctm) {
    *out = tree && tree->root ? tree->root->bounds(ctm) : gf_EmptyRect;
}

// ---- geometry helpers -------------------------------------------------------------------------------

void gf_IncludePoint(Gf_Rect* b, double x, double y) {
    b->x0 = std::min(b->x0, x);
    b->y0 = std::min(b->y0, y);
    b->x1 = std::max(b->x1, x);
    b->y1 = std::max(b->y1, y);
}

Gf_Rect gf_TransformRectCorners(const Gf_Rect& rect, const Gf_Matrix& m) {
    Gf_Point a = m.transformPoint(rect.x0, rect.y0);
    Gf_Point b = m.transformPoint(rect.x1, rect.y1);
    return Gf_Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), 0);
}

const char* gf_NodeKindName(int kind) {
    switch (kind) {
    case Gf_Node::XObject: return "xobject";
    case Gf_Node::Group: return "group";
    case Gf_Node::Transform: return "transform";
    case Gf_Node::Path: return "path";
    case Gf_Node::TextString: return "string";
    case Gf_Node::Image: return "image";
    case Gf_Node::Shade: return "shade";
    case Gf_Node::Text: return "text";
    case Gf_Node::SMask: return "smask";
    default: return "node";
    }
}
