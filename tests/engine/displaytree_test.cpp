// The display tree: linking, ownership and destruction, path building and flags, the rectangle
// test, bounds of every node class (the pen rule for strokes among them) and the geometry of
// shown strings.
#include <gtest/gtest.h>

#include <vector>

#include "content/displaytree.h"
#include "resources/colorspace.h"

namespace {

void expectRect(const Gf_Rect& r, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(r.x0, x0, 1e-9);
    EXPECT_NEAR(r.y0, y0, 1e-9);
    EXPECT_NEAR(r.x1, x1, 1e-9);
    EXPECT_NEAR(r.y1, y1, 1e-9);
}

// A resource that reports its own destruction.
struct Probe : Pdf_Resource {
    explicit Probe(int* gone) : gone_(gone) {}
    ~Probe() override { ++*gone_; }
    int* gone_;
};

class DisplayTree : public ::testing::Test {
protected:
    void SetUp() override { pdf_InitColorSpaces(); }
};

Gf_PathNode* square(double x, double y, double w, double h) {
    auto* p = new Gf_PathNode();
    p->moveTo(x, y);
    p->lineTo(x + w, y);
    p->lineTo(x + w, y + h);
    p->lineTo(x, y + h);
    p->closePath();
    p->setPaintMode(Gf_PathNode::Fill);
    return p;
}

TEST_F(DisplayTree, AppendLinksChildrenInOrder) {
    Gf_GroupNode g;
    auto* a = new Gf_TransformNode();
    Gf_Node::appendChild(&g, a);
    EXPECT_EQ(g.firstChild, a);
    EXPECT_EQ(g.lastChild, a);
    EXPECT_EQ(a->parent, &g);
    auto* b = new Gf_TransformNode();
    Gf_Node::appendChild(&g, b);
    EXPECT_EQ(g.firstChild, a);
    EXPECT_EQ(g.lastChild, b);
    EXPECT_EQ(a->nextSibling, b);
    EXPECT_EQ(b->nextSibling, nullptr);
}

TEST_F(DisplayTree, HolderCountsAndDestructionReleasesEveryHandle) {
    Gf_DisplayTree* t = nullptr;
    ASSERT_EQ(gf_NewDisplayTree(&t), nullptr);
    EXPECT_EQ(t->refs, 1);
    Gf_Rect r;
    gf_BoundDisplayTree(&r, t, Gf_Matrix());
    expectRect(r, 0, 0, 0, 0);

    int gone = 0;
    t->root = new Gf_GroupNode();
    auto* inner = new Gf_GroupNode();
    inner->extGState = Pdf_ResourceR(new Probe(&gone));
    inner->optionalContent = Pdf_ResourceR(new Probe(&gone));
    Gf_Node::appendChild(t->root, inner);
    auto* img = new Gf_ImageNode(Pdf_ResourceR(new Probe(&gone)));
    img->fillMaterial.pattern = Pdf_ResourceR(new Probe(&gone));
    Gf_Node::appendChild(inner, img);
    Gf_Node::appendChild(t->root, new Gf_ShadeNode(Pdf_ResourceR(new Probe(&gone))));

    t->refs++;
    gf_DropDisplayTree(t);  // count 2: only lowered
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(t->refs, 1);
    gf_DropDisplayTree(t);
    EXPECT_EQ(gone, 5);
}

TEST_F(DisplayTree, LongSiblingChainsAndMiddleDeletion) {
    // A wide group is deleted without recursing along its children.
    auto* g = new Gf_GroupNode();
    for (int i = 0; i < 200000; ++i) Gf_Node::appendChild(g, new Gf_TransformNode());
    delete g;

    // Deleting a node in the middle of a chain takes the siblings after it.
    int gone = 0;
    Gf_GroupNode parent;
    std::vector<Gf_Node*> kids;
    for (int i = 0; i < 4; ++i) {
        auto* n = new Gf_GroupNode();
        n->extGState = Pdf_ResourceR(new Probe(&gone));
        Gf_Node::appendChild(&parent, n);
        kids.push_back(n);
    }
    kids[0]->nextSibling = nullptr;
    parent.lastChild = kids[0];
    delete kids[1];
    EXPECT_EQ(gone, 3);
}

TEST_F(DisplayTree, PaintModeFlags) {
    struct Case {
        int mode, fill, stroke, evenOdd, close;
    } cases[] = {
        {0, 0, 1, 0, 0}, {1, 0, 1, 0, 1}, {2, 1, 0, 0, 0}, {3, 1, 0, 1, 0}, {4, 1, 1, 0, 0},
        {5, 1, 1, 1, 0}, {6, 1, 1, 0, 1}, {7, 1, 1, 1, 1}, {8, 0, 0, 0, 0}, {42, 0, 0, 0, 0},
    };
    Gf_PathNode fresh;
    EXPECT_EQ(fresh.fillFlag, 1);
    EXPECT_EQ(fresh.rectangleOnly, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Gf_PathNode p;
        p.setPaintMode(c.mode);
        EXPECT_EQ(p.paintMode, c.mode);
        EXPECT_EQ(p.fillFlag, c.fill);
        EXPECT_EQ(p.strokeFlag, c.stroke);
        EXPECT_EQ(p.evenOddFlag, c.evenOdd);
        EXPECT_EQ(p.closeFlag, c.close);
        EXPECT_TRUE(p.path.empty());  // the close flag appends nothing
    }
}

TEST_F(DisplayTree, PathBuildersAndCurrentPoint) {
    Gf_PathNode p;
    EXPECT_EQ(p.path.capacity(), 32u);
    p.curveToV(1, 1, 2, 2);  // no current point yet: the origin
    p.moveTo(10, 20);
    p.lineTo(30, 20);
    p.curveToV(40, 50, 60, 70);
    p.curveToY(1, 2, 3, 4);
    p.closePath();
    p.curveToV(5, 6, 7, 8);  // after a close: the start of the closed subpath
    const std::vector<double> want = {2, 0, 0, 1, 1, 2, 2,            //
                                      0, 10, 20, 1, 30, 20,           //
                                      2, 30, 20, 40, 50, 60, 70,      //
                                      2, 1, 2, 3, 4, 3, 4, 3,         //
                                      2, 10, 20, 5, 6, 7, 8};
    EXPECT_EQ(p.path, want);
}

TEST_F(DisplayTree, RectangleTest) {
    struct Case {
        const char* what;
        std::vector<double> path;
        bool rectangleOnly, want;
    } cases[] = {
        {"m/h/re keeps the flag", {0, 0, 0, 1, 3, 7, 1, 9, 9, 1, 0, 5}, true, true},
        {"four edges and a close", {0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 3}, false, true},
        {"twelve values", {0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10}, false, true},
        {"fourteen values", {0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 1, 5}, false, false},
        {"fifth point elsewhere", {0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 1, 5, 5, 3}, false, false},
        {"fifth point closes", {0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 1, 0, 0, 3}, false, true},
        {"slanted edge", {0, 0, 0, 1, 10, 1, 1, 10, 10, 1, 0, 10, 3}, false, false},
        {"too short", {0, 0, 0, 1, 10, 0, 1, 10, 10}, false, false},
        {"too long", std::vector<double>(17, 0.0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gf_PathNode p;
        p.path = c.path;
        p.rectangleOnly = c.rectangleOnly;
        EXPECT_EQ(p.isRectangle(), c.want);
    }
}

TEST_F(DisplayTree, RectanglesOfReAreWidenedOnTheDevice) {
    // re x y w h: moveto, three linetos, closepath. A side that comes out thinner than 0.65
    // device pixels under the matrix is widened there, about its centre line, keeping its
    // direction; the path keeps its own size. The same rectangle under a matrix that makes it
    // thick enough is drawn as given.
    auto re = [](double x, double y, double w, double h) {
        return std::vector<double>{0, x, y, 1, x + w, y, 1, x + w, y + h, 1, x, y + h, 3};
    };
    auto join = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Gf_Matrix unit, big(100, 0, 0, 100, 0, 0), flipped(2, 0, 0, -2, 0, 400), turned(0, 4, -4, 0, 0, 0);
    const Gf_Matrix skewed(1, 0, 1, 1, 0, 0);  // a unit of y runs across at 45 degrees
    struct Case {
        const char* what;
        std::vector<double> path;
        Gf_Matrix ctm;
        bool rectangleOnly;
        std::vector<double> drawn;
    } cases[] = {
        {"low", re(50, 100, 200, 0.06), unit, true, re(50, 99.705, 200, 0.65)},
        {"no width", re(50, 60, 0, 40), unit, true, re(49.675, 60, 0.65, 40)},
        {"both", re(1, 2, 0.3, 0), unit, true, re(0.825, 1.675, 0.65, 0.65)},
        {"wide enough", re(0, 0, 0.7, 1), unit, true, re(0, 0, 0.7, 1)},
        {"negative sizes keep their direction", re(0, 0, -0.3, -0.01), unit, true, re(-0.15 + 0.325, -0.005 + 0.325, -0.65, -0.65)},
        {"thin in user space, thick on the device", re(0, 0, 0.2, 0.02), big, true, re(0, 0, 0.2, 0.02)},
        {"thin on the device under a scale", re(0, 0, 0.2, 0.002), big, true, re(0, 0.001 - 0.00325, 0.2, 0.0065)},
        {"under a flip", re(10, 10, 50, 0.1), flipped, true, re(10, 10.05 - 0.1625, 50, 0.325)},
        // Turned a quarter, the rectangle's height runs along device x: 0.1 units is 0.4 pixels.
        {"turned", re(0, 0, 10, 0.1), turned, true, re(0, 0.05 - 0.08125, 10, 0.1625)},
        // Under the skew the sides along x stand 1 pixel apart for each unit of height.
        {"skewed", re(0, 0, 10, 0.5), skewed, true, re(0, 0.25 - 0.325, 10, 0.65)},
        {"each of several, after a moveto", join(join({0, 5, 5}, re(0, 0, 10, 0.1)), re(0, 0, 0.2, 10)), unit, true,
         join(join({0, 5, 5}, re(0, 0.05 - 0.325, 10, 0.65)), re(0.1 - 0.325, 0, 0.65, 10))},
        {"a path with lines of its own", re(0, 0, 10, 0.1), unit, false, re(0, 0, 10, 0.1)},
        {"four points that are no upright box", {0, 0, 0, 1, 10, 0, 1, 10, 0.1, 1, 1, 0.1, 3}, unit, true,
         {0, 0, 0, 1, 10, 0, 1, 10, 0.1, 1, 1, 0.1, 3}},
        {"a matrix that flattens the plane", re(0, 0, 10, 0.1), Gf_Matrix(1, 0, 1, 0, 0, 0), true, re(0, 0, 10, 0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gf_PathNode p;
        p.path = c.path;
        p.rectangleOnly = c.rectangleOnly;
        std::vector<double> scratch;
        const std::vector<double>& drawn = p.drawnPath(c.ctm, scratch);
        ASSERT_EQ(drawn.size(), c.drawn.size());
        for (size_t i = 0; i < c.drawn.size(); ++i) EXPECT_NEAR(drawn[i], c.drawn[i], 1e-9) << i;
        EXPECT_EQ(p.path, c.path);
    }
    // The bounds are those of what is drawn under the matrix they are measured under.
    Gf_PathNode low;
    low.path = re(50, 100, 200, 0);
    expectRect(low.bounds(Gf_Matrix()), 50, 99.675, 250, 100.325);
    expectRect(low.bounds(Gf_Matrix(10, 0, 0, 10, 0, 0)), 500, 999.675, 2500, 1000.325);
}

TEST_F(DisplayTree, PathBoundsAreCachedAndWidenedForThePen) {
    Gf_PathNode* p = square(0, 0, 10, 10);
    expectRect(p->bounds(Gf_Matrix(2, 0, 0, 2, 5, 5)), 5, 5, 25, 25);
    p->path.push_back(1);  // the cache is never recomputed
    p->path.push_back(100);
    p->path.push_back(100);
    expectRect(p->bounds(Gf_Matrix()), 0, 0, 10, 10);
    delete p;

    struct Case {
        const char* what;
        double width, miter;
        int join;
        Gf_Matrix ctm;
        double gx, gy;  // how far each side moves
    } cases[] = {
        // width 2, miter limit 10, miter join: 0.5 x 2 x 10 = 10, plus the pixel
        {"miter join", 2, 10, 0, Gf_Matrix(), 11, 11},
        {"round join", 2, 10, 1, Gf_Matrix(), 2, 2},
        {"miter limit below 1", 2, 0.5, 0, Gf_Matrix(), 2, 2},
        {"hairline", 0, 10, 0, Gf_Matrix(), 1, 1},
        {"unequal scale", 4, 10, 2, Gf_Matrix(3, 0, 0, 1, 0, 0), 7, 3},
        {"rotated", 4, 10, 2, Gf_Matrix(0, 1, -3, 0, 0, 0), 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gf_PathNode s;
        s.moveTo(0, 0);
        s.lineTo(10, 0);
        s.setPaintMode(Gf_PathNode::Stroke);
        s.stroke.lineWidth = c.width;
        s.stroke.miterLimit = c.miter;
        s.stroke.lineJoin = c.join;
        Gf_Rect plain = c.ctm.transformRect(Gf_Rect(0, 0, 10, 0));
        expectRect(s.bounds(c.ctm), plain.x0 - c.gx, plain.y0 - c.gy, plain.x1 + c.gx, plain.y1 + c.gy);
    }
}

TEST_F(DisplayTree, GroupBoundsFollowTransformsAndKeepLines) {
    Gf_GroupNode g;
    auto* t = new Gf_TransformNode();
    t->matrix = Gf_Matrix(2, 0, 0, 2, 0, 0);
    Gf_Node::appendChild(&g, t);
    expectRect(g.bounds(Gf_Matrix()), 0, 0, 0, 0);  // transforms alone have no extent

    auto* line = new Gf_PathNode();
    line->moveTo(0, 0);
    line->lineTo(10, 0);
    Gf_Node::appendChild(&g, line);
    expectRect(g.bounds(Gf_Matrix()), 0, 0, 20, 0);  // a box without area still counts

    auto* t2 = new Gf_TransformNode();
    t2->matrix = Gf_Matrix(1, 0, 0, 1, 100, 0);  // applied before the scale
    Gf_Node::appendChild(&g, t2);
    Gf_Node::appendChild(&g, square(0, 0, 1, 1));
    expectRect(g.bounds(Gf_Matrix()), 0, 0, 202, 2);
}

TEST_F(DisplayTree, FormImageAndTextContainerBounds) {
    Gf_XObjectNode form;
    form.matrix = Gf_Matrix(2, 0, 0, 2, 0, 0);
    expectRect(form.bounds(Gf_Matrix()), 0, 0, 0, 0);
    auto* content = new Gf_GroupNode();
    Gf_Node::appendChild(&form, content);
    Gf_Node::appendChild(content, square(0, 0, 10, 10));
    expectRect(form.bounds(Gf_Matrix()), 0, 0, 20, 20);
    expectRect(form.bounds(Gf_Matrix(1, 0, 0, 1, 5, 0)), 5, 0, 25, 20);

    Gf_SMaskNode mask;
    mask.matrix = Gf_Matrix(1, 0, 0, 1, 0, 100);
    auto* mg = new Gf_GroupNode();
    Gf_Node::appendChild(&mask, mg);
    Gf_Node::appendChild(mg, square(0, 0, 10, 10));
    expectRect(mask.bounds(Gf_Matrix()), 0, 100, 10, 110);

    Gf_ImageNode img{Pdf_ResourceR()};
    expectRect(img.bounds(Gf_Matrix(100, 0, 0, -50, 10, 60)), 10, 10, 110, 60);

    Gf_TextNode text;
    expectRect(text.bounds(Gf_Matrix()), 0, 0, 0, 0);
}

TEST_F(DisplayTree, TransformHelpers) {
    Gf_Rect r(0, 0, 0, 0, 9);
    gf_IncludePoint(&r, -3, 4);
    expectRect(r, -3, 0, 0, 4);
    EXPECT_EQ(r.flags, 9);
    expectRect(gf_TransformRectCorners(Gf_Rect(1, 2, 3, 4), Gf_Matrix(-1, 0, 0, 2, 0, 0)), -3, 4, -1, 8);
    EXPECT_EQ(gf_TransformRectCorners(Gf_Rect(1, 2, 3, 4, 5), Gf_Matrix()).flags, 0);
}

// ---- strings -----------------------------------------------------------------------------------

Gf_TextString* stringOf(std::vector<double> adjustments, int glyphsAfter) {
    auto* s = new Gf_TextString();
    s->text.fontSize = 10;
    for (double a : adjustments) s->addGlyph(1, 0, a);
    for (int i = 0; i < glyphsAfter; ++i) s->addGlyph(0, 65 + i, 0, static_cast<uint32_t>(65 + i), 1);
    return s;
}

TEST_F(DisplayTree, GlyphArrayGrowth) {
    Gf_TextString s;
    ASSERT_EQ(s.growGlyphs(1), nullptr);
    EXPECT_EQ(s.glyphCapacity, 36);
    for (int i = 0; i < 37; ++i) ASSERT_EQ(s.addGlyph(0, i, 0, static_cast<uint32_t>(i), 2), nullptr);
    EXPECT_EQ(s.glyphCapacity, 72);
    EXPECT_EQ(s.glyphCount, 37);
    ASSERT_EQ(s.growGlyphs(100), nullptr);
    EXPECT_EQ(s.glyphCapacity, 144);
    EXPECT_EQ(s.glyphs[36].cid, 36);
    EXPECT_EQ(s.glyphs[36].code, 36u);
    EXPECT_EQ(s.glyphs[36].codeLength, 2);
    // A request beyond what the count can hold fails and leaves the array as it was.
    EXPECT_EQ(s.growGlyphs(INT32_MAX), gf_outOfMemory);
    EXPECT_EQ(s.glyphCapacity, 144);
}

TEST_F(DisplayTree, StringPlacementAdjustmentsAndTranslate) {
    // Without widths a glyph advances by the character spacing; an adjustment by
    // -value / 1000 x size, both times the horizontal scale.
    Gf_TextString* s = stringOf({-200}, 2);
    s->text.charSpacing = 1;
    s->text.horizontalScale = 2;
    s->text.rise = 3;
    s->textMatrix = Gf_Matrix(1, 0, 0, 1, 100, 50);
    Gf_Matrix end = s->computeEndMatrix();
    EXPECT_DOUBLE_EQ(s->glyphs[0].x, 100);
    EXPECT_DOUBLE_EQ(s->glyphs[0].y, 53);
    EXPECT_DOUBLE_EQ(s->glyphs[1].x, 104);  // 200 / 1000 x 10 x 2
    EXPECT_DOUBLE_EQ(s->glyphs[2].x, 106);  // plus Tc x Tz
    EXPECT_DOUBLE_EQ(end.e, 108);
    EXPECT_DOUBLE_EQ(end.f, 50);

    s->translate(5, -1);
    EXPECT_DOUBLE_EQ(s->textMatrix.e, 105);
    EXPECT_DOUBLE_EQ(s->glyphs[0].x, 105);
    EXPECT_DOUBLE_EQ(s->glyphs[2].x, 111);
    EXPECT_DOUBLE_EQ(s->glyphs[2].y, 52);
    delete s;
}

TEST_F(DisplayTree, StringBoxesHitsAndBounds) {
    // A glyph of width 0 gets the box (-1.5, -1.5)-(1.5, 1.5) in glyph space, scaled by the
    // text rendering matrix; adjustments have no box.
    Gf_TextString* s = stringOf({50}, 1);
    s->textMatrix = Gf_Matrix(1, 0, 0, 1, 100, 100);
    s->computeEndMatrix();
    expectRect(s->getGlyphBox(0, Gf_Matrix()), 0, 0, 0, 0);
    expectRect(s->getGlyphBox(1, Gf_Matrix()), 84.5, 85, 114.5, 115);
    expectRect(s->bounds(Gf_Matrix()), 84.5, 85, 114.5, 115);
    EXPECT_TRUE(s->hit(Gf_Matrix(), s->glyphs[1].x, s->glyphs[1].y));
    EXPECT_FALSE(s->hit(Gf_Matrix(), 0, 0));  // the adjustment's empty box does not count
    expectRect(s->bounds(Gf_Matrix(2, 0, 0, 2, 0, 0)), 169, 170, 229, 230);
    delete s;

    Gf_TextString* onlyAdjustments = stringOf({10, 20}, 0);
    expectRect(onlyAdjustments->bounds(Gf_Matrix()), 0, 0, 0, 0);
    EXPECT_FALSE(onlyAdjustments->hit(Gf_Matrix(), 0, 0));
    delete onlyAdjustments;

    Gf_TextNode text;
    Gf_TextString* a = stringOf({}, 1);
    Gf_TextString* b = stringOf({}, 1);
    b->textMatrix.e = 100;
    a->computeEndMatrix();
    b->computeEndMatrix();
    Gf_Node::appendChild(&text, a);
    Gf_Node::appendChild(&text, b);
    expectRect(text.bounds(Gf_Matrix()), -15, -15, 115, 15);
}

}  // namespace
