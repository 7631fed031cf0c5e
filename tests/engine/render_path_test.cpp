// Paths on AGG: fills, strokes, dashes and clips, drawn through the whole walk.
#include <gtest/gtest.h>

#include <vector>

#include "content/displaytree.h"
#include "render/render_path.h"
#include "render_fixture.h"

using rendertest::Rendered;

namespace {

Gf_PathNode* pathOf(std::initializer_list<double> values) {
    auto* p = new Gf_PathNode();
    p->path.assign(values);
    p->rectangleOnly = 0;
    return p;
}

TEST(RenderPath, FillsWithTheColourAndLeavesTheRestWhite) {
    Rendered r;
    ASSERT_TRUE(r.render("1 0 0 rg 20 20 100 50 re f")) << r.run.message;
    auto in = r.user(60, 40);
    EXPECT_EQ(in.a, 255);
    EXPECT_EQ(in.r, 255);
    EXPECT_EQ(in.g, 0);
    EXPECT_EQ(in.b, 0);
    EXPECT_TRUE(r.white(10, 10));
    EXPECT_TRUE(r.white(121, 40));
    // The last column and row of a full-page fill are painted too.
    Rendered full;
    ASSERT_TRUE(full.render("0 g 0 0 200 200 re f")) << full.run.message;
    EXPECT_EQ(full.at(199, 199).r, 0);
    EXPECT_EQ(full.at(0, 0).r, 0);
}

TEST(RenderPath, SubPathsBeyondTheMarginAreLeftOut) {
    // Under the identity, a sub-path more than 11 units outside the clip box is not handed to
    // AGG; one within the 10-unit margin is.
    const Gf_IRect clip(0, 0, 100, 100);
    struct Case {
        double x0, x1;
        bool kept;
    } cases[] = {{105, 108, true}, {109, 112, true}, {112, 118, false}, {-20, -12, false}, {-8, -2, true}};
    for (const Case& c : cases) {
        std::unique_ptr<Gf_PathNode> p(pathOf({0, c.x0, 10, 1, c.x1, 10, 1, c.x1, 20, 3}));
        Gf_AggPath storage;
        gf_PathToAgg(p.get(), Gf_Matrix(), clip, storage);
        EXPECT_EQ(storage.total_vertices() > 0, c.kept) << c.x0 << ".." << c.x1;
    }
    // Of two sub-paths only the reachable one goes.
    std::unique_ptr<Gf_PathNode> two(pathOf({0, 500, 500, 1, 510, 500, 1, 510, 510, 3, 0, 10, 10, 1, 20, 10, 1, 20, 20, 3}));
    Gf_AggPath storage;
    gf_PathToAgg(two.get(), Gf_Matrix(), clip, storage);
    double x = 0, y = 0;
    storage.vertex(0, &x, &y);
    EXPECT_EQ(x, 10);
}

TEST(RenderPath, HairlinesAndDashes) {
    // Width 0 is drawn 0.65 pixels wide: a row that the line crosses gets partial coverage.
    Rendered hair;
    ASSERT_TRUE(hair.render("0 G 0 w 10 100.5 m 190 100.5 l S")) << hair.run.message;
    const int g = hair.user(100, 100).r;
    EXPECT_LT(g, 255);
    EXPECT_GT(g, 0);
    EXPECT_TRUE(hair.white(100, 103));

    // A rectangle of no height is drawn 0.65 high, under a scale as well: its tree keeps height 0.
    for (const char* scaled : {"", "4 0 0 4 0 0 cm "}) {
        Rendered rule;
        ASSERT_TRUE(rule.render(std::string("0 g ") + scaled + "2 25.1 40 0 re f")) << rule.run.message;
        const int y = *scaled ? 100 : 25;
        EXPECT_LT(rule.user(40, y).r, 255) << scaled;
        EXPECT_TRUE(rule.white(40, y + 4)) << scaled;
        EXPECT_TRUE(rule.white(40, y - 4)) << scaled;
    }

    // [0 4] with round caps draws dots: the zero dash becomes 0.1 long.
    Rendered dots;
    ASSERT_TRUE(dots.render("0 G 2 w 1 J [0 4] 0 d 10 100 m 190 100 l S")) << dots.run.message;
    EXPECT_LT(dots.user(10, 100).r, 128);
    EXPECT_LT(dots.user(14, 100).r, 128);
    EXPECT_TRUE(dots.white(12, 100));

    // An array of odd length is used as if written twice: [3] is 3 on, 3 off; [3 2 1] is 3 on,
    // 2 off, 1 on, 3 off, 2 on, 1 off; [10 5 3] is 10 on, 5 off, 3 on, 10 off, 5 on, 3 off.
    struct Case {
        const char* dash;
        std::vector<int> lengths;  // on, off, on, ... over one period
    } cases[] = {{"[3]", {3, 3}}, {"[3 2 1]", {3, 2, 1, 3, 2, 1}}, {"[10 5 3]", {10, 5, 3, 10, 5, 3}},
                 {"[4 2]", {4, 2}}};
    for (const Case& c : cases) {
        Rendered r;
        ASSERT_TRUE(r.render(std::string("0 G 4 w ") + c.dash + " 0 d 10 100 m 190 100 l S")) << r.run.message;
        int x = 10;
        for (int k = 0; x < 150; ++k) {
            const int len = c.lengths[static_cast<size_t>(k) % c.lengths.size()];
            for (int end = x + len; x < end; ++x) {
                if (k % 2 == 0) EXPECT_LT(r.user(x, 100).r, 64) << c.dash << " x=" << x;
                else EXPECT_TRUE(r.white(x, 100)) << c.dash << " x=" << x;
            }
        }
    }

    // Dash arrays that cannot be drawn as dashes are drawn solid.
    for (const char* d : {"[0 0]", "[-3 2]", "[0.000000001 0.000000001]"}) {
        Rendered r;
        ASSERT_TRUE(r.render(std::string("0 G 4 w ") + d + " 0 d 10 100 m 190 100 l S")) << r.run.message;
        for (int x = 12; x < 188; x += 7) EXPECT_LT(r.user(x, 100).r, 64) << d << " x=" << x;
    }
}

TEST(RenderPath, TheDashPhaseStartsThePatternPartWay) {
    // [12 12] from x = 10: the phase is how far into the pattern the line starts, one period
    // on being the same place, and a phase in the gap starts with what is left of it.
    struct Case {
        const char* phase;
        int firstOn, firstOff;  // where the first dash starts and ends
    } cases[] = {{"0", 10, 22}, {"6", 10, 16}, {"30", 10, 16}, {"18", 16, 28}, {"-6", 16, 28}};
    for (const Case& c : cases) {
        Rendered r;
        ASSERT_TRUE(r.render(std::string("0 0 1 RG 4 w [12 12] ") + c.phase + " d 10 100 m 190 100 l S"))
            << r.run.message;
        for (int x = 10; x < c.firstOn; ++x) EXPECT_TRUE(r.white(x, 100)) << c.phase << " x=" << x;
        for (int x = c.firstOn; x < c.firstOff; ++x) EXPECT_EQ(r.user(x, 100).r, 0) << c.phase << " x=" << x;
        for (int x = c.firstOff; x < c.firstOff + 12; ++x) EXPECT_TRUE(r.white(x, 100)) << c.phase << " x=" << x;
        EXPECT_EQ(r.user(c.firstOff + 12, 100).r, 0) << c.phase;
    }
    // A phase of 5 x 10^8 periods costs no more than one.
    Rendered far;
    ASSERT_TRUE(far.render("0 0 1 RG 4 w [1 1] 1000000000 d 10 100 m 190 100 l S")) << far.run.message;
    EXPECT_EQ(far.user(10, 100).r, 0);
    EXPECT_TRUE(far.white(11, 100));
}

TEST(RenderPath, APenUnderAStretchIsTheUserPenCarriedThroughIt) {
    auto inked = [](const Rendered& r, int x, int y) { return r.user(x, y).r < 8; };
    // Under a scale of 1 across and 0.1 up, a 20-unit pen is 20 pixels wide on a vertical line
    // and 2 high on a horizontal one.
    Rendered r;
    ASSERT_TRUE(r.render("0 G 1 0 0 0.1 0 0 cm 20 w 40 300 m 160 300 l S 100 800 m 100 1800 l S")) << r.run.message;
    EXPECT_TRUE(inked(r, 60, 30));
    EXPECT_TRUE(inked(r, 60, 29));
    EXPECT_TRUE(r.white(60, 32));
    EXPECT_TRUE(r.white(60, 27));
    EXPECT_TRUE(inked(r, 91, 120));
    EXPECT_TRUE(inked(r, 108, 120));
    EXPECT_TRUE(r.white(89, 120));
    EXPECT_TRUE(r.white(110, 120));

    // The butt end of a diagonal line is square to the line in user space: under 0.3 across and
    // 0.1 up the top end of 100 100 -> 300 700 is nearly level, not square to the device line.
    Rendered end;
    ASSERT_TRUE(end.render("0 G 0.3 0 0 0.1 0 0 cm 50 w 100 100 m 300 700 l S")) << end.run.message;
    EXPECT_TRUE(inked(end, 84, 69));
    EXPECT_TRUE(inked(end, 95, 68));
    EXPECT_TRUE(end.white(84, 72));
    EXPECT_TRUE(end.white(96, 71));

    // Under a turn the pen keeps its width: 10 units at 45 degrees are 10 pixels across, not
    // the 14 of the pen's box.
    Rendered turned;
    ASSERT_TRUE(turned.render("0 G 0.70710678 0.70710678 -0.70710678 0.70710678 100 100 cm 10 w -60 0 m 60 0 l S"))
        << turned.run.message;
    EXPECT_TRUE(inked(turned, 100, 100));
    EXPECT_TRUE(inked(turned, 97, 103));  // 4.2 units from the line's middle
    EXPECT_TRUE(turned.white(95, 105));    // 7.1 units
    EXPECT_TRUE(turned.white(105, 95));

    // A pen thinner than the minimum in one direction is drawn as a device pen of at least the
    // minimum: the horizontal line, 0.01 high under the stretch, still shows.
    Rendered thin;
    ASSERT_TRUE(thin.render("0 G 1 0 0 0.01 0 0 cm 1 w 20 10050 m 180 10050 l S")) << thin.run.message;
    EXPECT_LT(thin.user(100, 100).r, 200);
    EXPECT_TRUE(thin.white(100, 103));
}

TEST(RenderPath, OnlyTheNarrowSideOfAStretchedPenIsWidened) {
    // 1 unit under 0.2 across and 8 up: a horizontal line is an 8-pixel band however narrow the
    // pen is across. 1 unit under 20 across and 0.05 up: the line is widened to the least width
    // up and no more, one row (it lies in the middle of row 99), however wide the pen is across.
    auto rows = [](const Rendered& r, int x) {
        int n = 0;
        for (int y = 0; y < 200; ++y) n += !r.white(x, y);
        return n;
    };
    Rendered band;
    ASSERT_TRUE(band.render("0.2 0 0 8 0 0 cm 0 0 1 RG 1 w 50 12.5 m 950 12.5 l S")) << band.run.message;
    EXPECT_EQ(rows(band, 100), 8);
    for (int y : {96, 99, 103}) EXPECT_EQ(band.user(100, y).r, 0) << y;
    EXPECT_EQ(rows(band, 5), 0);
    Rendered thin;
    ASSERT_TRUE(thin.render("20 0 0 0.05 0 0 cm 0 0 1 RG 1 w 2 2010 m 8 2010 l S")) << thin.run.message;
    EXPECT_EQ(rows(thin, 100), 1);
    EXPECT_NEAR(thin.user(100, 100).r, 89, 3);  // 0.65 of the row
    EXPECT_EQ(rows(thin, 30), 0);
}

TEST(RenderPath, StrokesPaintedWithPatternsShowThePaintAlongTheirOutline) {
    // A 10-unit stroke with an axial red-to-blue shading pattern: red at its left end, blue at
    // its right, nothing beside it; the same with a tiling pattern shows the cells' colours.
    const std::string res = "<< /Pattern << /Sh 10 0 R /T 11 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.obj(10, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>");
        b.stream(11, "0 1 0 rg 0 0 10 20 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                 "/Resources << >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern CS /Sh SCN 10 w 20 100 m 180 100 l S", res, more)) << r.run.message;
    EXPECT_GT(r.user(22, 100).r, 240);
    EXPECT_LT(r.user(22, 100).b, 15);
    EXPECT_GT(r.user(178, 100).b, 240);
    EXPECT_LT(r.user(178, 100).r, 15);
    EXPECT_TRUE(r.white(100, 110));
    EXPECT_TRUE(r.white(100, 90));
    Rendered t;
    ASSERT_TRUE(t.render("/Pattern CS /T SCN 10 w 20 100 m 180 100 l S", res, more)) << t.run.message;
    EXPECT_EQ(t.user(45, 100).g, 255);
    EXPECT_EQ(t.user(45, 100).r, 0);
    EXPECT_TRUE(t.white(55, 100));
    EXPECT_TRUE(t.white(45, 110));
}

TEST(RenderPath, SquareCapsAreDrawnRound) {
    Rendered r;
    ASSERT_TRUE(r.render("0 G 20 w 2 J 50 100 m 150 100 l S")) << r.run.message;
    // A projecting square cap would cover the corner (41, 109); the round one does not.
    EXPECT_TRUE(r.white(41, 109));
    EXPECT_LT(r.user(41, 100).r, 64);
}

TEST(RenderPath, RectangleClipsUnderRotation) {
    // Under a 90-degree turn a rectangle clip only narrows the clip box; under 45 degrees it
    // becomes a mask.
    struct Case {
        const char* cm;
        bool mask;
    } cases[] = {{"0 1 -1 0 150 50 cm", false}, {"0.7071 0.7071 -0.7071 0.7071 100 20 cm", true}};
    for (const Case& c : cases) {
        contenttest::PageRun run;
        ASSERT_TRUE(run.run(std::string(c.cm) + " 0 0 50 50 re W n"));
        Gf_Renderer r(gDeviceRGB, 0, 1024);
        Gf_Pixmap* target = nullptr;
        ASSERT_EQ(gf_NewPixmap(&target, 0, 0, 200, 200, 4), nullptr);
        target->clear(0);
        r.target = target;
        r.clipBox = Gf_IRect(0, 0, 200, 200);
        auto* path = run.nth<Gf_PathNode>(Gf_Node::Path);
        Gf_Matrix m(1, 0, 0, -1, 0, 200);
        auto* t = run.nth<Gf_TransformNode>(Gf_Node::Transform);
        t->matrix.concat(m, m);
        r.clipPath(path, m);
        EXPECT_EQ(r.clipMask != nullptr, c.mask) << c.cm;
        EXPECT_LT(r.clipBox.x1 - r.clipBox.x0, 200);
    }
}

TEST(RenderPath, TwoRectanglesClipToBothAndNotTheirBox) {
    Rendered r;
    ASSERT_TRUE(r.render("10 10 40 40 re 150 150 40 40 re W n 0 g 0 0 200 200 re f")) << r.run.message;
    EXPECT_EQ(r.user(30, 30).r, 0);
    EXPECT_EQ(r.user(170, 170).r, 0);
    EXPECT_TRUE(r.white(100, 100));
    // A frame with a hole, clipped even-odd, leaves the hole.
    Rendered frame;
    ASSERT_TRUE(frame.render("20 20 160 160 re 60 60 80 80 re W* n 0 g 0 0 200 200 re f")) << frame.run.message;
    EXPECT_EQ(frame.user(30, 30).r, 0);
    EXPECT_TRUE(frame.white(100, 100));
    // The non-zero rule fills the hole of two rectangles drawn the same way round.
    Rendered nonzero;
    ASSERT_TRUE(nonzero.render("20 20 160 160 re 60 60 80 80 re W n 0 g 0 0 200 200 re f")) << nonzero.run.message;
    EXPECT_EQ(nonzero.user(100, 100).r, 0);
}

TEST(RenderPath, MultiplyFillsBesideANormalStroke) {
    const std::string res = "<< /ExtGState << /M << /BM /Multiply >> >> >>";
    Rendered r;
    // A red background, then a green fill with Multiply and a green stroke of the same path.
    ASSERT_TRUE(r.render("1 0 0 rg 0 0 200 200 re f /M gs 0 1 0 rg 0 1 0 RG 10 w 50 50 100 100 re B", res)) << r.run.message;
    auto fill = r.user(100, 100);
    EXPECT_LT(fill.r, 8);  // red x green = black
    EXPECT_LT(fill.g, 8);
    auto stroke = r.user(50, 100);
    EXPECT_EQ(stroke.g, 255);  // the stroke is drawn over, not multiplied
    EXPECT_EQ(stroke.r, 0);
}

TEST(RenderPath, SingleRectangleTest) {
    struct Case {
        std::initializer_list<double> path;
        bool single;
    } cases[] = {
        {{0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 3}, true},
        {{0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 1, 0, 0}, true},
        {{0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 3, 0, 20, 20, 1, 30, 20, 1, 30, 30, 1, 20, 30, 3}, false},
        {{0, 0, 0, 1, 10, 5, 1, 10, 10, 1, 0, 10, 3}, false},
        {{0, 0, 0, 2, 1, 1, 2, 2, 3, 3}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Gf_PathNode> p(pathOf(c.path));
        EXPECT_EQ(gf_PathIsSingleRectangle(p.get(), Gf_Matrix()), c.single);
    }
}

TEST(RenderPath, NoStateOfOnePathReachesTheNext) {
    // A path that starts with a line and no move starts at the current point, (0, 0): it
    // draws the same whatever was drawn before it.
    const unsigned char black = 255;
    std::unique_ptr<Gf_PathNode> lone(pathOf({1, 50, 50, 1, 50, 10, 1, 10, 10, 3}));
    std::unique_ptr<Gf_PathNode> before(pathOf({0, 5, 90, 1, 95, 90, 1, 95, 95, 3, 0, 90, 5, 1, 95, 60}));
    auto draw = [&](bool after) {
        Gf_PixmapRef p;
        EXPECT_EQ(gf_NewPixmap(p.out(), 0, 0, 100, 100, 1), nullptr);
        p->clear(0);
        if (after) {
            Gf_PixmapRef other;
            EXPECT_EQ(gf_NewPixmap(other.out(), 3, 7, 100, 100, 1), nullptr);
            other->clear(0);
            gf_RasterizePath(other.get(), nullptr, before.get(), Gf_Matrix(), Gf_IRect(3, 7, 103, 107), &black, 0);
        }
        gf_RasterizePath(p.get(), nullptr, lone.get(), Gf_Matrix(), Gf_IRect(0, 0, 100, 100), &black, 0);
        return std::string(reinterpret_cast<const char*>(p->samples), p->size());
    };
    const std::string alone = draw(false);
    EXPECT_EQ(draw(true), alone);
    // The triangle (0, 0) (50, 50) (50, 10) (10, 10): inside it at (40, 30), not at (20, 40).
    EXPECT_EQ(static_cast<unsigned char>(alone[30 * 100 + 40]), 255);
    EXPECT_EQ(alone[40 * 100 + 20], 0);

    // Coordinates that overflow to infinity (or to inf - inf) on their way to the device reach
    // the rasteriser as finite numbers, filled and stroked; the page goes on drawing.
    const std::string huge = "1" + std::string(200, '0');
    Rendered r;
    ASSERT_TRUE(r.render("q " + huge + " " + huge + " " + huge + " -" + huge + " 0 0 cm 0 0 m " + huge + " " + huge + " l " +
                         huge + " 0 l h f 0 G 2 w 0 0 m " + huge + " " + huge + " l " + huge + " -" + huge +
                         " l S Q 0 1 0 rg 150 150 20 20 re f"))
        << r.run.message;
    EXPECT_EQ(r.user(160, 160).g, 255);
    EXPECT_EQ(r.user(160, 160).r, 0);
}

TEST(RenderPath, HugeCoordinatesStayBounded) {
    // A rectangle 10^30 units wide, a curve reaching 10^30 and a pen wider than the page all
    // draw quickly and within the target.
    Rendered r;
    ASSERT_TRUE(r.render("0 g -1000000000000000000000000000000.0 50 2000000000000000000000000000000.0 20 re f 0 G 2 w 10 10 m 1000000000000000000000000000000.0 1000000000000000000000000000000.0 -1000000000000000000000000000000.0 1000000000000000000000000000000.0 190 10 c S "
                         "1000000000000 w 100 100 m 101 101 l S"));
    EXPECT_EQ(r.user(100, 60).r, 0);
}

}  // namespace
