// The tree walk: optional content, clips that end with their group, transparency, blend modes,
// soft masks and pattern cells, on generated pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "content/displaytree.h"
#include "render_fixture.h"

using rendertest::formEntries;
using rendertest::Rendered;

namespace {

TEST(RenderWalk, HiddenOptionalContentDrawsNothingNotEvenItsClips) {
    const std::string res = "<< /Properties << /Off 10 0 R >> >>";
    auto more = [](minipdf::Builder& b) { b.obj(10, "<< /Type /OCG /Name (off) >>"); };
    // The catalog lists the group as off.
    Rendered r;
    ASSERT_TRUE(r.render("/OC /Off BDC q 0 g 0 0 200 200 re f 0 0 1 1 re W n Q EMC 1 0 0 rg 50 50 20 20 re f", res,
                         [&](minipdf::Builder& b) {
                             more(b);
                             b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >> >>");
                         }));
    EXPECT_TRUE(r.white(10, 10));
    EXPECT_EQ(r.user(60, 60).r, 255);
    EXPECT_EQ(r.user(60, 60).g, 0);
}

TEST(RenderWalk, HiddenOptionalContentOutsideAGroupDrawsNothing) {
    const std::string res = "<< /Properties << /Off 10 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.obj(10, "<< /Type /OCG /Name (off) >>");
        b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >> >>");
    };
    // Marked content that no q...Q of its own surrounds, closed at another q level.
    Rendered r;
    ASSERT_TRUE(r.render("q /OC /Off BDC 0 g 0 0 200 100 re f Q 0 g 0 100 200 100 re f EMC "
                         "1 0 0 rg 50 50 20 20 re f",
                         res, more))
        << r.run.message;
    EXPECT_TRUE(r.white(10, 10));
    EXPECT_TRUE(r.white(10, 150));
    EXPECT_EQ(r.user(60, 60).r, 255);
    EXPECT_EQ(r.user(60, 60).g, 0);
}

TEST(RenderWalk, XObjectsInALayerOfTheirOwnShowAsMarkedContentDoes) {
    // Group 10 is off, 11 on. A form's or an image's /OC names a group or a membership
    // dictionary, decided as BDC /OC with the same properties is.
    struct Case {
        const char* oc;
        bool hidden;
    } cases[] = {
        {"10 0 R", true},
        {"11 0 R", false},
        {"<< /Type /OCMD /OCGs 10 0 R /P /AllOn >>", true},
        {"<< /Type /OCMD /OCGs [10 0 R] /P /AllOn >>", true},
        {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] >>", false},
        {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOff >>", true},
    };
    for (const Case& c : cases) {
        for (const char* drawn : {"/Fm Do", "q 100 0 0 100 50 50 cm /Im Do Q", "/OC /L BDC 1 0 0 rg 50 50 100 100 re f EMC"}) {
            SCOPED_TRACE(std::string(c.oc) + " " + drawn);
            const std::string res = std::string("<< /XObject << /Fm 20 0 R /Im 21 0 R >> /Properties << /L ") + c.oc +
                                    " >> >>";
            auto more = [&](minipdf::Builder& b) {
                b.obj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [10 0 R] >> >> >>");
                b.obj(10, "<< /Type /OCG /Name (off) >>");
                b.obj(11, "<< /Type /OCG /Name (on) >>");
                b.stream(20, "1 0 0 rg 50 50 100 100 re f", formEntries(std::string("/OC ") + c.oc));
                b.stream(21, std::string("\xff\x00\x00", 3),
                         std::string("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                                     "/BitsPerComponent 8 /OC ") + c.oc);
            };
            Rendered r;
            ASSERT_TRUE(r.render(std::string("0 g 0 0 200 20 re f ") + drawn, res, more)) << r.run.message;
            EXPECT_EQ(r.white(100, 100), c.hidden);
            EXPECT_FALSE(r.white(100, 10));
        }
    }
}

TEST(RenderWalk, ANestedExtGStateKeepsWhatTheOuterOneGave) {
    // The inner state gives a line width only: the outer one's opacity and blend mode stay.
    const std::string res = "<< /ExtGState << /H << /ca 0.5 >> /M << /BM /Multiply >> /W << /LW 2 >> >> >>";
    Rendered half;
    ASSERT_TRUE(half.render("q /H gs q /W gs 0 g 0 0 200 200 re f Q Q", res)) << half.run.message;
    EXPECT_NEAR(half.user(100, 100).r, 128, 2);
    Rendered multiplied;
    ASSERT_TRUE(multiplied.render("1 0 1 rg 0 0 200 200 re f q /M gs q /W gs 1 1 0 rg 0 0 200 200 re f Q Q", res))
        << multiplied.run.message;
    auto red = multiplied.user(100, 100);  // magenta x yellow
    EXPECT_GT(red.r, 247);
    EXPECT_LT(red.g, 8);
    EXPECT_LT(red.b, 8);
}

TEST(RenderWalk, AClipEndsWithItsGroup) {
    Rendered r;
    ASSERT_TRUE(r.render("q 0 0 10 10 re W n 0 g 0 0 200 200 re f Q 1 0 0 rg 100 100 20 20 re f")) << r.run.message;
    EXPECT_EQ(r.user(5, 5).r, 0);
    EXPECT_TRUE(r.white(50, 50));
    EXPECT_EQ(r.user(110, 110).r, 255);
    EXPECT_EQ(r.user(110, 110).g, 0);
}

TEST(RenderWalk, NestedFillAlphaReplacesAndOneLeavesTheOuter) {
    // A form drawn at ca 0.5 whose content sets ca 1.0 or 0.25.
    const std::string states = "/ExtGState << /H << /ca 0.5 >> /O << /ca 1.0 >> /Q << /ca 0.25 >> >>";
    const std::string res = "<< " + states + " /XObject << /F 10 0 R /G 11 0 R >> >>";
    auto more = [&](minipdf::Builder& b) {
        b.stream(10, "/O gs 0 g 0 0 200 200 re f", formEntries("/Resources << " + states + " >>"));
        b.stream(11, "/Q gs 0 g 0 0 200 200 re f", formEntries("/Resources << " + states + " >>"));
    };
    struct Case {
        const char* form;
        int gray;  // black at the resulting alpha over white
    } cases[] = {{"/F", 128}, {"/G", 192}};
    for (const Case& c : cases) {
        Rendered r;
        ASSERT_TRUE(r.render(std::string("/H gs ") + c.form + " Do", res, more)) << r.run.message;
        EXPECT_NEAR(r.user(100, 100).r, c.gray, 2) << c.form;
    }
}

TEST(RenderWalk, MultiplyFormIsDrawnIsolatedThenMultiplied) {
    const std::string res = "<< /ExtGState << /M << /BM /Multiply >> >> /XObject << /F 10 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        // Two overlapping fills drawn normally inside the form: isolated, the second covers the
        // first before the form as a whole is multiplied.
        b.stream(10, "/N gs 1 1 0 rg 0 0 100 200 re f 0 1 1 rg 50 0 100 200 re f",
                 formEntries("/Resources << /ExtGState << /N << /BM /Normal >> >> >>"));
    };
    Rendered r;
    ASSERT_TRUE(r.render("1 0 1 rg 0 0 200 200 re f /M gs /F Do", res, more)) << r.run.message;
    auto left = r.user(25, 100);  // magenta x yellow = red
    EXPECT_GT(left.r, 247);
    EXPECT_LT(left.g, 8);
    EXPECT_LT(left.b, 8);
    auto mid = r.user(75, 100);  // magenta x cyan = blue (cyan covered the yellow inside the form)
    EXPECT_LT(mid.r, 8);
    EXPECT_LT(mid.g, 8);
    EXPECT_GT(mid.b, 247);
    auto right = r.user(175, 100);  // outside the form: magenta
    EXPECT_EQ(right.r, 255);
    EXPECT_EQ(right.b, 255);
}

TEST(RenderWalk, SoftMasksOfBothKinds) {
    const std::string res = "<< /ExtGState << /A 20 0 R /L 22 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        // Alpha: the group covers the left half only.
        b.obj(20, "<< /SMask << /S /Alpha /G 21 0 R >> >>");
        b.stream(21, "0 g 0 0 100 200 re f", formEntries("/Group << /S /Transparency >>"));
        // Luminosity: white on the bottom half, black elsewhere.
        b.obj(22, "<< /SMask << /S /Luminosity /G 23 0 R >> >>");
        b.stream(23, "0 g 0 0 200 200 re f 1 g 0 0 200 100 re f", formEntries("/Group << /S /Transparency >>"));
    };
    Rendered alpha;
    ASSERT_TRUE(alpha.render("q /A gs 0 g 0 0 200 200 re f Q", res, more)) << alpha.run.message;
    EXPECT_EQ(alpha.user(50, 100).r, 0);
    EXPECT_TRUE(alpha.white(150, 100));

    Rendered lum;
    ASSERT_TRUE(lum.render("q /L gs 0 g 0 0 200 200 re f Q", res, more)) << lum.run.message;
    EXPECT_EQ(lum.user(100, 50).r, 0);
    EXPECT_TRUE(lum.white(100, 150));

    // The mask ends with the group that set it.
    Rendered after;
    ASSERT_TRUE(after.render("q /A gs Q 0 g 0 0 200 200 re f", res, more)) << after.run.message;
    EXPECT_EQ(after.user(150, 100).r, 0);
}

TEST(RenderWalk, PatternCellsRepeatAtTheirSteps) {
    const std::string res = "<< /Pattern << /P 10 0 R /Big 11 0 R /Tiny 12 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        // A 20 x 20 cell with a red 10 x 10 square in its lower-left corner.
        b.stream(10, "1 0 0 rg 0 0 10 10 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                 "/Resources << >>");
        // A BBox larger than the steps: the cells are still spaced by the steps.
        b.stream(11, "0 0 1 rg 0 0 10 10 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 20 /YStep 20 "
                 "/Resources << >>");
        b.stream(12, "0 g 0 0 1 1 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.000000001 0.000000001] /XStep 1 /YStep 1 "
                 "/Resources << >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern cs /P scn 0 0 200 200 re f", res, more)) << r.run.message;
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(r.user(5 + 20 * k, 5).g, 0) << k;
        EXPECT_EQ(r.user(5 + 20 * k, 5).r, 255) << k;
        EXPECT_TRUE(r.white(15 + 20 * k, 5)) << k;
        EXPECT_TRUE(r.white(5 + 20 * k, 15)) << k;
    }
    Rendered big;
    ASSERT_TRUE(big.render("/Pattern cs /Big scn 0 0 200 200 re f", res, more)) << big.run.message;
    for (int x : {5, 25, 45}) {
        EXPECT_EQ(big.user(x, 5).b, 255) << x;
        EXPECT_EQ(big.user(x, 5).r, 0) << x;
        EXPECT_TRUE(big.white(x + 10, 5)) << x;
    }

    // A cell too small to draw paints nothing and says so.
    Rendered tiny;
    ASSERT_TRUE(tiny.render("/Pattern cs /Tiny scn 0 0 200 200 re f", res, more)) << tiny.run.message;
    EXPECT_TRUE(tiny.white(100, 100));
    EXPECT_TRUE(tiny.run.warned("render: pattern cell too small to draw"));
}

TEST(RenderWalk, UncolouredPatternsPaintInTheColourGivenWithThem) {
    // Cells of 10 units, a 5-unit square in the lower-left and upper-right quarter of each,
    // painted in the colour scn gives in the space under the Pattern space: never in the
    // colours the cell sets itself, nor in black.
    const std::string res =
        "<< /ColorSpace << /CSP [/Pattern /DeviceRGB] /CSR 13 0 R /CSG [/Pattern /DeviceGray] /CSX [/Pattern 14 0 R] >> "
        "/Pattern << /P 10 0 R /P3 11 0 R /S 12 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        const std::string cell = "/Type /Pattern /PatternType 1 /PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                 "/Resources << >> /TilingType ";
        b.stream(10, "0 0 5 5 re f 5 5 5 5 re f", cell + "1");
        b.stream(11, "0 0 5 5 re f 5 5 5 5 re f", cell + "3");
        // A stroked cell that sets a colour of its own.
        b.stream(12, "1 0 0 RG 1 0 0 rg 2 w 0 2.5 m 10 2.5 l S", cell + "1");
        b.obj(13, "[/Pattern /DeviceRGB]");
        b.obj(14, "[/Indexed /DeviceRGB 1 <000000 339919>]");
    };
    struct Case {
        const char* content;
        int r, g, b;
        int inkX, inkY, blankX, blankY;
    } cases[] = {
        {"/CSP cs 0.2 0.6 0.1 /P scn 20 20 160 60 re f", 51, 153, 25, 22, 22, 27, 22},
        {"/CSR cs 0.2 0.6 0.1 /P scn 20 20 160 60 re f", 51, 153, 25, 27, 27, 22, 27},
        {"/CSP cs 0.2 0.6 0.1 /P3 scn 20 20 160 60 re f", 51, 153, 25, 22, 22, 27, 22},
        {"/CSG cs 0.5 /P scn 20 20 160 60 re f", 128, 128, 128, 22, 22, 27, 22},
        {"/CSX cs 1 /P scn 20 20 160 60 re f", 51, 153, 25, 22, 22, 27, 22},
        {"/CSP CS 0.2 0.6 0.1 /P SCN 10 w 20 40 m 180 40 l S", 51, 153, 25, 22, 42, 27, 42},
        {"/CSP cs 0.2 0.6 0.1 /S scn 20 20 160 60 re f", 51, 153, 25, 22, 22, 22, 25},
    };
    for (const Case& c : cases) {
        Rendered r;
        ASSERT_TRUE(r.render(c.content, res, more)) << r.run.message;
        const auto ink = r.user(c.inkX, c.inkY);
        EXPECT_NEAR(ink.r, c.r, 2) << c.content;
        EXPECT_NEAR(ink.g, c.g, 2) << c.content;
        EXPECT_NEAR(ink.b, c.b, 2) << c.content;
        EXPECT_TRUE(r.white(c.blankX, c.blankY)) << c.content;
        EXPECT_TRUE(r.white(10, 10)) << c.content;
    }
    // Set through the Pattern space alone an uncoloured pattern has no colour to take: its
    // cells draw as they are.
    Rendered bare;
    ASSERT_TRUE(bare.render("/Pattern cs /P scn 20 20 160 60 re f", res, more)) << bare.run.message;
    EXPECT_EQ(bare.user(22, 22).r, 0);
    EXPECT_TRUE(bare.white(27, 22));
}

TEST(RenderWalk, PatternCellsAPixelFractionApartDrawEachAtItsPlace) {
    // 5 x 5 cells drawing a 5 x 5 image under a Matrix of 0.9: the cells are 4.5 pixels apart
    // and each covers its own pixels, no row or column between them left white. The same cells
    // under a rotation are still drawn.
    const std::string res = "<< /Pattern << /P 10 0 R /R 12 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.stream(10, "q 5 0 0 5 0 0 cm /Im Do Q",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
                 "/Matrix [0.9 0 0 0.9 0 0] /Resources << /XObject << /Im 11 0 R >> >>");
        b.stream(11, std::string(25, '\0'),
                 "/Type /XObject /Subtype /Image /Width 5 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8");
        b.stream(12, "q 5 0 0 5 0 0 cm /Im Do Q",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
                 "/Matrix [0.8 0.6 -0.6 0.8 0 0] /Resources << /XObject << /Im 11 0 R >> >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern cs /P scn 0 0 200 200 re f", res, more)) << r.run.message;
    int white = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) white += r.at(x, y).r != 0;
    EXPECT_EQ(white, 0);
    Rendered turned;
    ASSERT_TRUE(turned.render("/Pattern cs /R scn 50 50 100 100 re f", res, more)) << turned.run.message;
    EXPECT_EQ(turned.user(100, 100).r, 0);
}

TEST(RenderWalk, PatternsOfAFormLieInTheFormSpaceWhereItIsDrawn) {
    // The form is drawn under a cm that moves it to (110, 110) and fills its 0 0 80 80 square
    // with a pattern of its own: a red-to-blue shading over the square's width, or 20-unit cells
    // with red in their lower-left and blue in their upper-right quarter. Placed from the page's
    // origin the cells would be half a cell off, and the shading all blue.
    const struct {
        const char* name;
        const char* pattern;
        struct {
            int x, y, r, g, b;
        } pixels[3];
    } cases[] = {
        {"shading",
         "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 80 0] /Function "
         "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>",
         {{112, 150, 247, 0, 8}, {188, 150, 8, 0, 247}, {150, 150, 128, 0, 128}}},
        {"tiling", "20 0 R", {{115, 115, 255, 0, 0}, {125, 125, 0, 0, 255}, {125, 115, 255, 255, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r;
        ASSERT_TRUE(r.render("q 1 0 0 1 110 110 cm /Fm Do Q", "<< /XObject << /Fm 10 0 R >> >>",
                             [&](minipdf::Builder& b) {
                                 b.stream(10, "/Pattern cs /P0 scn 0 0 80 80 re f",
                                          "/Type /XObject /Subtype /Form /BBox [0 0 80 80] /Resources << /Pattern "
                                          "<< /P0 " + std::string(c.pattern) + " >> >>");
                                 b.stream(20, "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f",
                                          "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
                                          "/YStep 20 /Resources << >>");
                             }))
            << r.run.message;
        for (const auto& p : c.pixels) {
            const rendertest::Argb got = r.user(p.x, p.y);
            EXPECT_NEAR(got.r, p.r, 12) << p.x << "," << p.y;
            EXPECT_NEAR(got.g, p.g, 12) << p.x << "," << p.y;
            EXPECT_NEAR(got.b, p.b, 12) << p.x << "," << p.y;
        }
        EXPECT_TRUE(r.white(100, 150));
    }
}

TEST(RenderWalk, OneComponentRenderersPaintCoverage) {
    // Fills paint their fill alpha as coverage; strokes their first colour value.
    Rendered r;
    ASSERT_TRUE(r.render("0 0 1 rg 20 20 50 50 re f", "<< >>", {}, 1)) << r.run.message;
    EXPECT_EQ(r.user(40, 40).a, 255);
    EXPECT_EQ(r.user(100, 100).a, 0);
}

}  // namespace

namespace {

// The grey a page pixel takes from a checkerboard of 10-unit cells (dark in the lower-left and
// upper-right quarters) under pattern matrix m, filling 20 20 160 160, at 16 samples a pixel.
int checkerboardAt(const Gf_Matrix& m, int x, int y) {
    Gf_Matrix inverse;
    m.invert(inverse);
    int dark = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double ux = x + (sx + 0.5) / 4, uy = 200 - (y + (sy + 0.5) / 4);
            if (ux < 20 || ux > 180 || uy < 20 || uy > 180) continue;
            const Gf_Point p = inverse.transformPoint(ux, uy);
            const double cx = p.x - 10 * std::floor(p.x / 10), cy = p.y - 10 * std::floor(p.y / 10);
            dark += (cx < 5) == (cy < 5);
        }
    return 255 - (255 * dark + 8) / 16;
}

}  // namespace

TEST(RenderWalk, PatternCellsLieOnTheLatticeOfTheirSteps) {
    const std::string res = "<< /Pattern << /P 10 0 R >> >>";
    auto pattern = [](const std::string& box, double step, const std::string& cell, const std::string& extra = "") {
        return [=](minipdf::Builder& b) {
            b.stream(10, cell,
                     "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox " + box + " /XStep " +
                         std::to_string(step) + " /YStep " + std::to_string(step) + " " + extra + " /Resources << >>");
        };
    };
    auto inked = [](const Rendered& r) {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) n += !r.white(x, y);
        return n;
    };
    // A 5-unit square every 10 units inks a quarter of the area, as a fill, a stroke and text
    // alike; a strip cut to a 10-unit box every 12 units is dashes 10 long, 2 apart.
    struct Case {
        const char* content;
        int ink;
    } cases[] = {{"/Pattern cs /P scn 20 20 160 60 re f", 2400},
                 {"/Pattern CS /P SCN 60 w 20 50 m 180 50 l S", 2400}};
    for (const Case& c : cases) {
        Rendered r;
        ASSERT_TRUE(r.render(c.content, res, pattern("[0 0 5 5]", 10, "0.2 0.6 0.1 rg 0 0 5 5 re f"))) << r.run.message;
        EXPECT_EQ(inked(r), c.ink) << c.content;
        EXPECT_FALSE(r.white(22, 22)) << c.content;
        EXPECT_TRUE(r.white(27, 22)) << c.content;
        EXPECT_TRUE(r.white(22, 27)) << c.content;
    }
    Rendered gapped;
    ASSERT_TRUE(gapped.render("/Pattern cs /P scn 20 20 160 60 re f", res, pattern("[0 0 10 10]", 12, "-2 -2 14 3 re f")))
        << gapped.run.message;
    EXPECT_EQ(inked(gapped), 660);
    for (int x : {24, 33, 36, 45}) EXPECT_EQ(gapped.user(x, 24).r, 0) << x;
    for (int x : {34, 35, 46, 47}) EXPECT_TRUE(gapped.white(x, 24)) << x;
    EXPECT_TRUE(gapped.white(30, 25));
    EXPECT_EQ(gapped.user(30, 36).r, 0);

    // A turned or skewed lattice covers the area as the checkerboard does, pixel for pixel
    // within the smoothing of its edges.
    for (const Gf_Matrix& m : {Gf_Matrix(0.7071, 0.7071, -0.7071, 0.7071, 0, 0), Gf_Matrix(0.866, 0.5, -0.5, 0.866, 0, 0),
                               Gf_Matrix(1, 0, 0.5, 1, 0, 0), Gf_Matrix(0.6, 0, 0, 1.3, 3, 2)}) {
        const std::string matrix = "/Matrix [" + std::to_string(m.a) + " " + std::to_string(m.b) + " " +
                                   std::to_string(m.c) + " " + std::to_string(m.d) + " " + std::to_string(m.e) + " " +
                                   std::to_string(m.f) + "]";
        Rendered r;
        ASSERT_TRUE(r.render("/Pattern cs /P scn 20 20 160 160 re f", res,
                             pattern("[0 0 10 10]", 10, "0 0 5 5 re f 5 5 5 5 re f", matrix)))
            << r.run.message;
        double difference = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) difference += std::abs(r.at(x, y).r - checkerboardAt(m, x, y));
        EXPECT_LT(difference / 40000, 8) << matrix;
    }
}

TEST(RenderWalk, FinePatternCellsKeepTheirTone) {
    // Cells of one unit filled whole with a grey of 38: at 0.9 pixels and at 6.875 pixels with
    // their origin a pixel fraction off, every pixel inside the area keeps the grey (no lighter
    // seam where two cells meet, no cell left light for lying across a pixel edge).
    const std::string res = "<< /Pattern << /P 10 0 R >> >>";
    for (const char* matrix : {"[0.9 0 0 0.9 0 0]", "[6.875 0 0 6.875 1.0417 1.0417]", "[0.01 0 0 0.01 0 0]"}) {
        auto more = [&](minipdf::Builder& b) {
            b.stream(10, "0.15 g 0 0 1 1 re f",
                     std::string("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 "
                                 "/YStep 1 /Resources << >> /Matrix ") + matrix);
        };
        Rendered r;
        ASSERT_TRUE(r.render("/Pattern cs /P scn 10 10 180 180 re f", res, more)) << r.run.message;
        int off = 0;
        for (int y = 11; y < 189; ++y)
            for (int x = 11; x < 189; ++x) off += std::abs(r.user(x, y).r - 38) > 1;
        EXPECT_EQ(off, 0) << matrix;
    }
}

TEST(RenderWalk, PatternCellsCutByTheirBoxInsideAPixelKeepTheirTone) {
    // A black square filling a quarter of each cell (a 5-unit square every 10 units) keeps a
    // quarter of the area dark whether the BBox is the square's own, its edges then falling
    // inside pixels, or the whole step; so does a cell finer than a pixel. The area spans a
    // whole number of steps at every scale.
    const std::string res = "<< /Pattern << /P 10 0 R >> >>";
    for (const char* box : {"[0 0 5 5]", "[0 0 10 10]"})
        for (const char* scale : {"0.04", "0.25", "0.32", "0.5", "0.8"}) {
            auto more = [&](minipdf::Builder& b) {
                b.stream(10, "0 g 0 0 5 5 re f",
                         std::string("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox ") + box +
                             " /XStep 10 /YStep 10 /Resources << >> /Matrix [" + scale + " 0 0 " + scale + " 0 0]");
            };
            Rendered r;
            ASSERT_TRUE(r.render("/Pattern cs /P scn 20 20 160 160 re f", res, more)) << r.run.message;
            double sum = 0;
            for (int y = 20; y < 180; ++y)
                for (int x = 20; x < 180; ++x) sum += r.user(x, y).r;
            EXPECT_NEAR(sum / (160 * 160), 255 * 0.75, 3) << box << " " << scale;
        }
}

TEST(RenderWalk, LongRunsOfCellsStayOnTheirSteps) {
    // A rule a unit high every 10.4 units (a cell of 10): rule n lies at 10.4 n rounded, the
    // last of them too, not n times a rounded step. Cells whose box is the step abut without a
    // seam, however their places round.
    const std::string res = "<< /Pattern << /P 10 0 R /Q 11 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.stream(10, "0 g 0 0 10 1 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10.4 "
                 "/Resources << >>");
        b.stream(11, "0 g 0 0 3.7 3.7 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 3.7 3.7] /XStep 3.7 "
                 "/YStep 3.7 /Resources << >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern cs /P scn 0 0 200 200 re f", res, more)) << r.run.message;
    for (int n = 0; n * 10.4 + 3 <= 200; ++n) {
        const int y = static_cast<int>(std::floor(n * 10.4 + 0.5));
        EXPECT_LT(r.user(100, y).r, 128) << n;
        EXPECT_TRUE(r.white(100, y + 2)) << n;
    }
    Rendered solid;
    ASSERT_TRUE(solid.render("/Pattern cs /Q scn 10 10 180 180 re f", res, more)) << solid.run.message;
    int light = 0;
    for (int y = 10; y < 190; ++y)
        for (int x = 10; x < 190; ++x) light += solid.user(x, y).r > 8;
    EXPECT_EQ(light, 0);
}

TEST(RenderWalk, CellsWiderThanTheirStepsKeepTheirSize) {
    // A cell 100 units wide at a step of 10.4 holds a rule 60 units along it: the rule lies 60
    // pixels past each cell's place, not where a cell stretched to a rounded step would put it.
    // Rules a unit wide every 2.37 units, from cells 200 units wide overlapping eighty deep,
    // ink as much of the area as one cell's rule inks of its step.
    const std::string res = "<< /Pattern << /P 10 0 R /Q 11 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.stream(10, "0 g 60 0 1 10.4 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 10.4] /XStep 10.4 "
                 "/YStep 10.4 /Resources << >>");
        b.stream(11, "0 g 0 0 1 200 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 2.37 "
                 "/YStep 2.37 /Resources << >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern cs /P scn 0 0 200 200 re f", res, more)) << r.run.message;
    for (int n = -5; 60 + n * 10.4 + 3 <= 200; ++n) {
        const int x = 60 + static_cast<int>(std::floor(n * 10.4 + 0.5));
        if (x < 0) continue;
        EXPECT_LT(r.user(x, 100).r, 128) << n;
        EXPECT_TRUE(r.white(x + 3, 100)) << n;
    }
    Rendered deep;
    ASSERT_TRUE(deep.render("/Pattern cs /Q scn 0 0 200 200 re f", res, more)) << deep.run.message;
    double ink = 0;
    for (int y = 20; y < 180; ++y)
        for (int x = 20; x < 180; ++x) ink += (255 - deep.user(x, y).r) / 255.0;
    EXPECT_NEAR(ink / (160 * 160), 1 / 2.37, 0.03);
}

TEST(RenderWalk, CellsFarLargerThanTheirStepsAreBoundedByTheirWork) {
    // A cell of 1000 units holding 200 lines, every unit over the page: each of a million
    // cells would draw the 200 lines. The fill is left out and said; a cell of the same size a
    // few steps of which reach the page is drawn.
    std::string lines = "0 G 0.5 w";
    for (int k = 0; k < 200; ++k) lines += " " + std::to_string(5 * k) + " 0 m " + std::to_string(1000 - 5 * k) + " 1000 l";
    lines += " S";
    const std::string res = "<< /Pattern << /P 10 0 R /Q 11 0 R >> >>";
    auto more = [&](minipdf::Builder& b) {
        const std::string entries = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1000 1000] ";
        b.stream(10, lines, entries + "/XStep 1 /YStep 1 /Resources << >>");
        b.stream(11, lines, entries + "/XStep 400 /YStep 400 /Resources << >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern cs /P scn 0 0 200 200 re f 0 0 1 rg 0 0 10 10 re f", res, more)) << r.run.message;
    EXPECT_EQ(r.leftOut, 1);
    EXPECT_EQ(r.firstLeftOut, "render: pattern cells larger than their steps are too costly to draw");
    EXPECT_TRUE(r.white(100, 100));
    EXPECT_EQ(r.user(5, 5).b, 255);
    Rendered sound;
    ASSERT_TRUE(sound.render("/Pattern cs /Q scn 0 0 200 200 re f", res, more)) << sound.run.message;
    EXPECT_EQ(sound.leftOut, 0);
    EXPECT_FALSE(sound.white(100, 100));
}

TEST(RenderWalk, PatternsNestedInCellsAreDrawnWithinTheirAllowance) {
    // Three levels of small cells, each filled with the next: the memory their layers hold is
    // far under what nested cells may take, so the innermost squares are all drawn and nothing
    // is said to be left out.
    const std::string res = "<< /Pattern << /P 10 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        const std::string entries = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 ";
        b.stream(10, "/Pattern cs /Q scn 0 0 40 40 re f",
                 entries + "/BBox [0 0 40 40] /XStep 40 /YStep 40 /Resources << /Pattern << /Q 11 0 R >> >>");
        b.stream(11, "/Pattern cs /R scn 0 0 20 20 re f",
                 entries + "/BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << /Pattern << /R 12 0 R >> >>");
        b.stream(12, "0 0 1 rg 0 0 5 5 re f", entries + "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern cs /P scn 0 0 200 200 re f", res, more)) << r.run.message;
    EXPECT_EQ(r.leftOut, 0) << r.firstLeftOut;
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(r.user(10 * k + 2, 10 * k + 2).b, 255) << k;
        EXPECT_EQ(r.user(10 * k + 2, 10 * k + 2).r, 0) << k;
        EXPECT_TRUE(r.white(10 * k + 7, 10 * k + 7)) << k;
    }
}

TEST(RenderWalk, ThinRectanglesAreWidenedOnTheDevice) {
    // The ink down one column, in pixels: a rectangle keeps the height the matrix gives it,
    // and one under 0.65 pixels there (under any matrix) is drawn 0.65 high about its centre
    // line, in fills and clips alike.
    struct Case {
        const char* content;
        int x;
        double ink;
    } cases[] = {
        {"q 10 0 0 10 0 0 cm 0 g 2 2 2 0.1 re f Q", 30, 1},
        {"q 10 0 0 10 0 0 cm 0 g 2 2 2 0.45 re f Q", 30, 4.5},
        {"q 100 0 0 100 50 50 cm 0 0 1 0.1 re W n 0 g 0 0 1 1 re f Q", 100, 10},
        {"0 g 20 100 160 0 re f", 100, 0.65},
        {"q 0.5 0 0 0.5 0 0 cm 0 g 40 200 320 0.4 re f Q", 100, 0.65},
        // A white strip 0.06 high under a black rule 0.72 high, widened, covers 0.295 of the
        // pixel the rule covers 0.72 of: 1 - (0.28 (1 - 0.295) + 0.295) stays inked.
        {"0 g 20 100 160 0.72 re f 1 g 20 99.94 160 0.06 re f", 100, 0.507},
    };
    for (const Case& c : cases) {
        Rendered r;
        ASSERT_TRUE(r.render(c.content)) << r.run.message;
        double ink = 0;
        for (int y = 0; y < 200; ++y) ink += (255 - r.at(c.x, y).r) / 255.0;
        EXPECT_NEAR(ink, c.ink, 0.06) << c.content;
    }
}

TEST(RenderWalk, PatternStepsBeyondTheCellBoundFinishAndSaySo) {
    // Steps a ten-thousandth of a unit with a 10-unit BBox: more overlapping cells than the
    // renderer draws in one paint. Nothing is drawn, the warning says why, and it is quick.
    const std::string res = "<< /Pattern << /P 10 0 R >> >>";
    auto more = [](minipdf::Builder& b) {
        b.stream(10, "0 g 0 0 10 10 re f",
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0.0001 "
                 "/YStep 0.0001 /Resources << >>");
    };
    Rendered r;
    ASSERT_TRUE(r.render("/Pattern cs /P scn 0 0 200 200 re f", res, more)) << r.run.message;
    EXPECT_TRUE(r.white(100, 100));
    EXPECT_TRUE(r.run.warned("render: pattern repeated too often to draw"));
}
