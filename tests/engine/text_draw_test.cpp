// Drawing shown strings through the glyph cache: ink where the glyph is and nowhere else, ink
// beyond the advance box (italic overhang, glyphs of zero width), the clip box, and strings too
// large, too small or too long to draw naively.
#include <gtest/gtest.h>

#include <string>

#include "content_fixture.h"
#include "render/glyphcache.h"
#include "render/pixmap.h"

using contenttest::PageRun;

namespace {

// The page is 200 x 200 points drawn at 72 dpi: device y runs downwards.
const Gf_Matrix kPage(1, 0, 0, -1, 0, 200);
const unsigned char kBlack[4] = {255, 0, 0, 0};

struct Ink {
    int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, darkest = 0;
};

Ink inkOf(const Gf_Pixmap& p) {
    Ink ink;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            int a = p.samples[(static_cast<size_t>(y) * p.width + x) * p.n];
            if (!a) continue;
            ++ink.count;
            ink.darkest = std::max(ink.darkest, a);
            ink.x0 = std::min(ink.x0, x + p.x);
            ink.y0 = std::min(ink.y0, y + p.y);
            ink.x1 = std::max(ink.x1, x + p.x);
            ink.y1 = std::max(ink.y1, y + p.y);
        }
    }
    return ink;
}

struct Drawn {
    PageRun run;
    Gf_Pixmap pix;
    Gf_Error* error = nullptr;
};

// Runs content with font F1 (object 10) and draws its first string into a 200 x 200 target.
void draw(Drawn& d, const std::string& content, const std::string& font, const Gf_IRect* clip = nullptr) {
    ASSERT_TRUE(d.run.run(content, "<< /Font << /F1 10 0 R >> >>", [&](minipdf::Builder& b) { b.obj(10, font); }))
        << d.run.message;
    auto* s = d.run.nth<Gf_TextString>(Gf_Node::TextString);
    ASSERT_TRUE(s);
    ASSERT_EQ(d.pix.create(0, 0, 200, 200, 4), nullptr);
    d.pix.clear(0);
    Gf_GlyphCache cache(1048576 / 24, 1048576);
    d.error = s->drawGlyphs(&d.pix, &cache, kPage, kBlack, GF_BLEND_NORMAL, clip);
}

const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

TEST(TextDraw, InkOnlyAroundTheGlyph) {
    Drawn d;
    draw(d, "BT /F1 12 Tf 50 100 Td (H) Tj ET", kHelvetica);
    ASSERT_EQ(d.error, nullptr);
    Ink ink = inkOf(d.pix);
    // Helvetica's H: 0.722 em wide, 0.718 em high, on the baseline at device (50, 100).
    EXPECT_GT(ink.count, 30);
    EXPECT_EQ(ink.darkest, 255);
    EXPECT_GE(ink.x0, 50);
    EXPECT_LE(ink.x1, 59);
    EXPECT_GE(ink.y0, 90);
    EXPECT_LE(ink.y1, 100);
    EXPECT_LE(ink.y0, 92);
    EXPECT_GE(ink.x1, 57);
}

TEST(TextDraw, ClipBoxLimitsTheInk) {
    Drawn d;
    Gf_IRect left(0, 0, 54, 200);
    draw(d, "BT /F1 12 Tf 50 100 Td (H) Tj ET", kHelvetica, &left);
    Ink ink = inkOf(d.pix);
    EXPECT_GT(ink.count, 5);
    EXPECT_LE(ink.x1, 53);
}

TEST(TextDraw, ZeroWidthGlyphsAndItalicOverhangAreDrawn) {
    // Every width 0, origins on whole pixels: the advance box has no area.
    Drawn zero;
    draw(zero, "BT /F1 20 Tf 50 100 Td (HH) Tj ET",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 72 /LastChar 72 /Widths [0] >>");
    Ink z = inkOf(zero.pix);
    EXPECT_GT(z.count, 40);
    EXPECT_GE(z.x1, 62);

    // Times-Italic's f reaches well right of its 0.278 em advance and below the baseline.
    Drawn italic;
    draw(italic, "BT /F1 40 Tf 50 100 Td (f) Tj ET",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>");
    Ink f = inkOf(italic.pix);
    EXPECT_GT(f.x1, 50 + 0.278 * 40 + 3);
    EXPECT_GT(f.y1, 100 + 3);
    EXPECT_LT(f.x0, 50);
}

TEST(TextDraw, ExtremeSizesScalesAndLengthsDrawWithoutFault) {
    const char* const cases[] = {
        "BT /F1 0 Tf 50 100 Td (HHH) Tj ET",
        "BT /F1 1000000000000000000000000000000 Tf 50 100 Td (HHH) Tj ET",
        "BT /F1 12 Tf 0 Tz 50 100 Td (HHH) Tj ET",
        "BT /F1 12 Tf 1000000000000000000000000000000 0 0 1000000000000000000000000000000 1000000000000000000000000000000 1000000000000000000000000000000 Tm (HHH) Tj ET",
        "BT /F1 12 Tf -1000000000000000000000000000000 1000000000000000000000000000000 1000000000000000000000000000000 -1000000000000000000000000000000 0 0 Tm (HHH) Tj ET",
        "BT /F1 -2000 Tf 50 100 Td (H) Tj ET",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        Drawn d;
        draw(d, c, kHelvetica);
        EXPECT_EQ(d.error, nullptr);
    }
    // A long string runs through the cache once per distinct glyph and phase.
    std::string many = "BT /F1 2 Tf 1 100 Td [(";
    many += std::string(100000, 'H');
    many += ")] TJ ET";
    Drawn d;
    draw(d, many, kHelvetica);
    EXPECT_EQ(d.error, nullptr);
    EXPECT_GT(inkOf(d.pix).count, 10);
}

}  // namespace
