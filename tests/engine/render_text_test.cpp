// Text and shadings through the renderer: solid text straight into the target, text through a
// coverage pixmap for paint sources and blend modes, clipping text for the rest of its group,
// Type 3 glyphs drawn by nested renderers (and bounded when they draw themselves), and
// shadings painted by sh and as fill colours (in pattern space).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render_fixture.h"

using rendertest::Argb;
using rendertest::Rendered;

namespace {

const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string fontResources(const std::string& extra = "") { return "<< /Font << /F1 10 0 R >> " + extra + " >>"; }

void helvetica(minipdf::Builder& b) { b.obj(10, kHelvetica); }

bool isColour(const Argb& p, int r, int g, int b, int tol = 8) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// Helvetica's H at 100 units from (20, 50): the left stem spans x 28..37, the bar y 81..90, the
// gap between the stems above the bar is around x 50, y 110.
TEST(RenderText, SolidTextPaintsTheGlyphOnly) {
    Rendered r;
    ASSERT_TRUE(r.render("BT /F1 100 Tf 1 0 0 rg 20 50 Td (H) Tj ET", fontResources(), helvetica)) << r.run.message;
    EXPECT_TRUE(isColour(r.user(32, 100), 255, 0, 0));
    EXPECT_TRUE(r.white(50, 110));
    EXPECT_TRUE(r.white(10, 100));
    EXPECT_TRUE(r.white(32, 40));
}

TEST(RenderText, FillAlphaAndMultiplyGoThroughTheirPaths) {
    const std::string gs = "/ExtGState << /A << /ca 0.5 >> /M << /BM /Multiply >> >>";
    Rendered half;
    ASSERT_TRUE(half.render("BT /F1 100 Tf /A gs 0 0 1 rg 20 50 Td (H) Tj ET", fontResources(gs), helvetica))
        << half.run.message;
    EXPECT_TRUE(isColour(half.user(32, 100), 127, 127, 255, 10));

    // Multiply over a yellow square: blue text gives black where both lie.
    Rendered mul;
    ASSERT_TRUE(mul.render("1 1 0 rg 0 0 200 200 re f BT /F1 100 Tf /M gs 0 0 1 rg 20 50 Td (H) Tj ET",
                           fontResources(gs), helvetica))
        << mul.run.message;
    EXPECT_TRUE(isColour(mul.user(32, 100), 0, 0, 0, 10));
    EXPECT_TRUE(isColour(mul.user(50, 110), 255, 255, 0));
}

TEST(RenderText, ClippingTextNarrowsTheRestOfTheGroup) {
    Rendered r;
    ASSERT_TRUE(r.render("q BT /F1 100 Tf 7 Tr 20 50 Td (H) Tj ET 0 0 1 rg 0 0 200 200 re f Q "
                         "0 1 0 rg 0 0 10 10 re f",
                         fontResources(), helvetica))
        << r.run.message;
    EXPECT_TRUE(isColour(r.user(32, 100), 0, 0, 255));  // inside the stem
    EXPECT_TRUE(r.white(50, 110));  // between the stems
    EXPECT_TRUE(r.white(150, 150));
    EXPECT_TRUE(isColour(r.user(5, 5), 0, 255, 0));  // after the group: no clip

    // Modes 4 to 6 clip too, with the glyph shapes whatever they paint.
    for (const char* mode : {"4", "5", "6"}) {
        Rendered m;
        ASSERT_TRUE(m.render(std::string("q BT /F1 100 Tf ") + mode + " Tr 20 50 Td (H) Tj ET 0 0 1 rg 0 0 200 200 re f Q",
                             fontResources(), helvetica))
            << m.run.message;
        EXPECT_TRUE(isColour(m.user(32, 100), 0, 0, 255)) << mode;
        EXPECT_TRUE(m.white(50, 110)) << mode;
    }

    // Clipping text entirely off the page leaves nothing to draw through.
    Rendered off;
    ASSERT_TRUE(off.render("q BT /F1 100 Tf 7 Tr 500 500 Td (H) Tj ET 0 0 1 rg 0 0 200 200 re f Q",
                           fontResources(), helvetica))
        << off.run.message;
    EXPECT_TRUE(off.white(32, 100));
    EXPECT_TRUE(off.white(150, 150));
}

// The left stem's outline runs at x 28.3 and 37.6: a 2-unit pen covers the pixels at x 28 and 37.
TEST(RenderText, StrokingModesOutlineTheGlyphsWithTheStrokePen) {
    struct Case {
        const char* mode;
        bool filled;  // the stem's middle takes the fill colour, else it stays white
    } cases[] = {{"1", false}, {"2", true}, {"5", false}, {"6", true}, {"4", true}};
    for (const Case& c : cases) {
        const bool stroked = std::strcmp(c.mode, "4") != 0;
        Rendered r;
        ASSERT_TRUE(r.render(std::string("BT /F1 100 Tf 0 0 1 RG 1 0 0 rg 2 w ") + c.mode + " Tr 20 50 Td (H) Tj ET",
                             fontResources(), helvetica))
            << r.run.message;
        if (c.filled) EXPECT_TRUE(isColour(r.user(32, 100), 255, 0, 0)) << c.mode;
        else EXPECT_TRUE(r.white(32, 100)) << c.mode;
        if (stroked) {
            EXPECT_TRUE(isColour(r.user(28, 100), 0, 0, 255)) << c.mode;
            EXPECT_TRUE(isColour(r.user(37, 100), 0, 0, 255)) << c.mode;
            EXPECT_TRUE(r.white(25, 100)) << c.mode;
        }
        EXPECT_TRUE(r.white(50, 110)) << c.mode;
    }

    // The pen's dashes, and a stroke paint that is a shading: red at the left, blue at the right.
    Rendered dashed;
    ASSERT_TRUE(dashed.render("BT /F1 100 Tf 0 0 1 RG 2 w [4 4] 0 d 1 Tr 20 50 Td (H) Tj ET", fontResources(),
                              helvetica))
        << dashed.run.message;
    int inked = 0;
    for (int y = 52; y < 120; ++y) inked += dashed.white(28, y) ? 0 : 1;
    EXPECT_GT(inked, 20);
    EXPECT_LT(inked, 50);
    auto shading = [](minipdf::Builder& b) {
        helvetica(b);
        b.obj(11, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>");
    };
    Rendered painted;
    ASSERT_TRUE(painted.render("BT /F1 100 Tf /Pattern CS /Sh SCN 2 w 1 Tr 20 50 Td (HH) Tj ET",
                               fontResources("/Pattern << /Sh 11 0 R >>"), shading))
        << painted.run.message;
    EXPECT_GT(painted.user(28, 100).r, 200);
    EXPECT_TRUE(painted.white(32, 100));
    EXPECT_GT(painted.user(156, 100).b, 150);  // the second H's right stem
    EXPECT_LT(painted.user(156, 100).r, 100);
}

// A renderer kept from page to page draws into one target: each page starts from a cleared
// pixmap (no ink of the page before, no clip left over) and its glyphs, some of them cached on
// the page before, come out as a fresh renderer draws them.
TEST(RenderText, OneRendererDrawsPageAfterPageIntoOneTarget) {
    const char* const second = "BT /F1 100 Tf 0 1 0 rg 20 50 Td (HH) Tj ET";
    Rendered fresh;
    ASSERT_TRUE(fresh.render(second, fontResources(), helvetica)) << fresh.run.message;

    contenttest::PageRun first, next;
    ASSERT_TRUE(first.run("0 0 1 rg 0 0 200 200 re f BT /F1 100 Tf 1 0 0 rg 20 50 Td (H) Tj ET 0 0 10 10 re W n",
                          fontResources(), helvetica))
        << first.message;
    ASSERT_TRUE(next.run(second, fontResources(), helvetica)) << next.message;
    Gf_Renderer renderer(gDeviceRGB, 0, 1 << 20);
    Gf_PixmapRef target;
    ASSERT_EQ(gf_NewPixmap(target.out(), 0, 0, 200, 200, 4), nullptr);
    const Gf_Matrix m(1, 0, 0, -1, 0, 200);
    ASSERT_EQ(renderer.renderTreeInto(target.get(), first.tree, m, true), nullptr);
    EXPECT_EQ(target->samples[(100 * 200 + 150) * 4 + 3], 255);  // the blue page
    ASSERT_EQ(renderer.renderTreeInto(target.get(), next.tree, m, true), nullptr);
    EXPECT_EQ(target->refs, 1);
    ASSERT_EQ(target->size(), fresh.pixmap->size());
    EXPECT_EQ(std::memcmp(target->samples, fresh.pixmap->samples, target->size()), 0);
}

// A Type 3 font: A is a filled square 500 x 700 glyph units, B shows Helvetica's H at 1000
// glyph units. Object 13 is a second Type 3 font whose glyph shows the first font's B, and
// whose own procedures the first font's C shows: a loop through both fonts.
void type3(minipdf::Builder& b) {
    b.obj(10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/Encoding << /Differences [65 /A /B /C] >> /CharProcs << /A 11 0 R /B 12 0 R /C 14 0 R >> "
              "/FirstChar 65 /LastChar 67 /Widths [600 800 600] "
              "/Resources << /Font << /H 20 0 R /T2 13 0 R >> >> >>");
    b.stream(11, "600 0 0 0 500 700 d1 0 0 500 700 re f");
    b.stream(12, "800 0 d0 BT /H 1000 Tf (H) Tj ET");
    b.obj(13, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/Encoding << /Differences [65 /A] >> /CharProcs << /A 15 0 R >> /FirstChar 65 /LastChar 65 "
              "/Widths [600] /Resources << /Font << /T1 10 0 R >> >> >>");
    b.stream(14, "600 0 d0 BT /T2 1000 Tf (AAAAAAAAAA) Tj ET");
    b.stream(15, "600 0 d0 BT /T1 1000 Tf (CCCCCCCCCC) Tj ET");
    b.obj(20, kHelvetica);
}

TEST(RenderText, Type3GlyphsAreDrawnByNestedRenderers) {
    Rendered r;
    ASSERT_TRUE(r.render("BT /F1 100 Tf 1 0 0 rg 20 50 Td (AB) Tj ET", fontResources(), type3)) << r.run.message;
    // A: 50 x 70 from (20, 50); B: Helvetica's H 100 units high from (80, 50), its left stem
    // around x 88..97.
    EXPECT_TRUE(isColour(r.user(30, 60), 255, 0, 0));
    EXPECT_TRUE(isColour(r.user(65, 115), 255, 0, 0));
    EXPECT_TRUE(r.white(75, 60));
    EXPECT_TRUE(isColour(r.user(92, 100), 255, 0, 0));
    EXPECT_TRUE(r.white(110, 110));
    EXPECT_TRUE(r.white(30, 125));
}

TEST(RenderText, Type3GlyphsThatDrawThemselvesStop) {
    // C shows ten glyphs of the second font, each of which shows ten Cs.
    Rendered r;
    ASSERT_TRUE(r.render("BT /F1 50 Tf 20 50 Td (CCCC) Tj ET", fontResources(), type3)) << r.run.message;
}

// A Type 3 font (object 10) at 40 units from (10, 100), one glyph per 40 units: a (d0) fills
// blue, b (d0) fills in no colour of its own, c (d1) sets red and fills, d (d0) sets green
// and shows x of a second Type 3 font (object 20) at its own size. x (d1) advances 250 glyph
// units and fills a square from 100 to 700: ink beyond its advance.
void colouredType3(minipdf::Builder& b) {
    b.obj(10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/Encoding << /Differences [97 /a /b /c /d] >> /FirstChar 97 /LastChar 100 "
              "/Widths [1000 1000 1000 1000] /CharProcs << /a 11 0 R /b 12 0 R /c 13 0 R /d 14 0 R >> "
              "/Resources << /Font << /G 20 0 R >> >> >>");
    b.stream(11, "1000 0 d0 0 0 1 rg 100 100 800 800 re f");
    b.stream(12, "1000 0 d0 100 100 800 800 re f");
    b.stream(13, "1000 0 0 0 1000 1000 d1 1 0 0 rg 100 100 800 800 re f");
    b.stream(14, "1000 0 d0 0 1 0 rg BT /G 1000 Tf (x) Tj ET");
    b.obj(20, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 0 0] "
              "/Encoding << /Differences [120 /x] >> /FirstChar 120 /LastChar 120 /Widths [250] "
              "/CharProcs << /x 21 0 R >> >>");
    b.stream(21, "250 0 0 0 700 700 d1 100 100 600 600 re f");
}

TEST(RenderText, Type3GlyphsBeginningWithD0KeepTheirColours) {
    Rendered r;
    ASSERT_TRUE(r.render("BT /F1 40 Tf 0.5 g 10 100 Td (abcd) Tj ET", fontResources(), colouredType3))
        << r.run.message;
    EXPECT_TRUE(isColour(r.user(30, 120), 0, 0, 255));      // a: its own blue
    EXPECT_TRUE(isColour(r.user(70, 120), 128, 128, 128));  // b: the text's grey
    EXPECT_TRUE(isColour(r.user(110, 120), 128, 128, 128)); // c: a shape in the text's grey
    EXPECT_TRUE(isColour(r.user(135, 120), 0, 255, 0));     // d: x in d's green
    EXPECT_TRUE(isColour(r.user(155, 120), 0, 255, 0));     // x beyond its advance, not cut
    EXPECT_TRUE(r.white(30, 102));
    EXPECT_TRUE(r.white(165, 120));

    // Drawn as a glyph of another Type 3 font's glyph: d0 glyphs as they are, inside the
    // outer glyph's bitmap.
    auto outer = [](minipdf::Builder& b) {
        colouredType3(b);
        b.obj(30, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 0 0] "
                  "/Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [1000] "
                  "/CharProcs << /A 31 0 R >> /Resources << /Font << /T 10 0 R >> >> >>");
        b.stream(31, "1000 0 0 0 4000 1000 d1 BT /T 1000 Tf (ad) Tj ET");
    };
    Rendered nested;
    ASSERT_TRUE(nested.render("BT /F2 40 Tf 0 0 1 rg 10 100 Td (A) Tj ET", "<< /Font << /F2 30 0 R >> >>", outer))
        << nested.run.message;
    EXPECT_TRUE(isColour(nested.user(30, 120), 0, 0, 255));
    EXPECT_TRUE(isColour(nested.user(75, 120), 0, 0, 255));  // x of d, beyond its advance
    EXPECT_TRUE(nested.white(85, 120));

    // Into a one-component target every glyph is coverage.
    Rendered gray;
    ASSERT_TRUE(gray.render("BT /F1 40 Tf 10 100 Td (abcd) Tj ET", fontResources(), colouredType3, 1))
        << gray.run.message;
    for (int x : {30, 70, 110, 155}) EXPECT_EQ(gray.user(x, 120).a, 255) << x;
}

// Glyphs that begin with d1 are said once per font and page, d0 not at all.
TEST(RenderText, D1GlyphsAreSaidOncePerFont) {
    contenttest::PageRun r;
    ASSERT_TRUE(r.run("BT /F1 40 Tf (cc) Tj /F1 20 Tf (c) Tj ET BT /F1 10 Tf (c) Tj ET", fontResources(),
                      colouredType3))
        << r.message;
    int d1 = 0;
    for (const std::string& w : contenttest::warnings()) {
        EXPECT_EQ(w.find("d0"), std::string::npos) << w;
        d1 += w == "unimplemented: d1 charprocs";
    }
    EXPECT_EQ(d1, 2);  // F1, and G shown by F1's d
}

TEST(RenderText, ShadingsPaintWithShAndAsFillColour) {
    const std::string shading =
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>";
    Rendered sh;
    ASSERT_TRUE(sh.render("q 0 0 200 100 re W n /S0 sh Q", "<< /Shading << /S0 " + shading + " >> >>"))
        << sh.run.message;
    EXPECT_TRUE(isColour(sh.user(2, 50), 255, 0, 0, 12));
    EXPECT_TRUE(isColour(sh.user(197, 50), 0, 0, 255, 12));
    EXPECT_TRUE(isColour(sh.user(100, 50), 128, 0, 128, 12));
    EXPECT_TRUE(sh.white(100, 150));

    // As a pattern fill of text.
    Rendered text;
    ASSERT_TRUE(text.render("BT /F1 100 Tf /Pattern cs /P0 scn 20 50 Td (H) Tj ET",
                            fontResources("/Pattern << /P0 << /PatternType 2 /Shading " + shading + " >> >>"),
                            helvetica))
        << text.run.message;
    Argb stem = text.user(32, 100);
    EXPECT_GT(stem.r, 180);
    EXPECT_LT(stem.b, 80);
    EXPECT_TRUE(text.white(50, 110));

    // A shading pattern lies in pattern space: the matrix of the shape it fills does not move it.
    Rendered scaled;
    ASSERT_TRUE(scaled.render("q 0.5 0 0 0.5 0 0 cm /Pattern cs /P0 scn 0 0 400 200 re f Q",
                              "<< /Pattern << /P0 << /PatternType 2 /Shading " + shading + " >> >> >>"))
        << scaled.run.message;
    EXPECT_TRUE(isColour(scaled.user(2, 50), 255, 0, 0, 12));
    EXPECT_TRUE(isColour(scaled.user(197, 50), 0, 0, 255, 12));
    EXPECT_TRUE(isColour(scaled.user(100, 50), 128, 0, 128, 12));
}

TEST(RenderText, ShadingsTakeTheFillAlpha) {
    // Black everywhere, painted at ca 0.5 over white: by sh, by sh inside a form whose own state
    // sets ca 1.0 (the outer value stays), and as the fill colour of a rectangle.
    const std::string shading =
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> /Extend [true true] >>";
    const std::string states = "/ExtGState << /H << /ca 0.5 >> /O << /ca 1.0 >> >>";
    const std::string res = "<< " + states + " /Shading << /S0 " + shading + " >> /Pattern << /P0 << /PatternType 2 "
                            "/Shading " + shading + " >> >> /XObject << /F 10 0 R >> >>";
    auto form = [&](minipdf::Builder& b) {
        b.stream(10, "/O gs q 0 0 200 100 re W n /S0 sh Q",
                 rendertest::formEntries("/Resources << " + states + " /Shading << /S0 " + shading + " >> >>"));
    };
    const struct {
        const char* content;
        int gray;
    } cases[] = {
        {"q 0 0 200 100 re W n /S0 sh Q", 0},
        {"/H gs q 0 0 200 100 re W n /S0 sh Q", 128},
        {"/H gs /F Do", 128},
        {"/H gs /Pattern cs /P0 scn 0 0 200 100 re f", 128},
    };
    for (const auto& c : cases) {
        Rendered r;
        ASSERT_TRUE(r.render(c.content, res, form)) << r.run.message;
        EXPECT_TRUE(isColour(r.user(100, 50), c.gray, c.gray, c.gray, 3)) << c.content << ": " << r.user(100, 50).r;
        EXPECT_TRUE(r.white(100, 150)) << c.content;
    }
}

}  // namespace
