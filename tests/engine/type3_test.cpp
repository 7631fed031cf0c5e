// Type 3 fonts: names, matrix, widths and box, the glyph procedures run through the content
// interpreter into one tree per glyph (starting without colour), the errors of missing entries,
// and the corpus's Type 3 fonts.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "content/displaytree.h"
#include "content/interpret.h"
#include "font_fixture.h"
#include "resources/type3.h"
#include "tree_shape.h"

using fonttest::FontFile;

namespace {

// A Type 3 font dictionary with glyph procedures 10 (for A) and 11 (for B).
std::string type3(const std::string& extra, const std::string& widths = "/FirstChar 65 /LastChar 66 /Widths [500 600]") {
    return "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 750 750] "
           "/Encoding << /Differences [65 /A /B] >> /CharProcs << /A 10 0 R /B 11 0 R >> " +
           widths + " " + extra + " >>";
}

FontFile& withProcs(FontFile& f) {
    return f.stream(10, "", "500 0 0 0 500 700 d1 0 0 500 700 re f").stream(11, "", "600 0 d0");
}

// text with the first occurrence of from replaced by to.
std::string swap(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

Pdf_Type3Font* asType3(Pdf_Font* font) { return dynamic_cast<Pdf_Type3Font*>(font); }

TEST(Type3Font, NameMatrixWidthsAndGlyphs) {
    FontFile f;
    withProcs(f).dict(2, type3("/Name /T3A /Resources << >>"));
    Pdf_Type3Font* font = asType3(f.load(2));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontType, 2);
    EXPECT_STREQ(font->baseFontName, "T3A");
    EXPECT_DOUBLE_EQ(font->fontMatrix.a, 0.001);
    EXPECT_EQ(font->getHMetric(65), 500);
    EXPECT_EQ(font->getHMetric(66), 600);
    EXPECT_EQ(font->getHMetric(67), 0);
    EXPECT_EQ(font->glyphCount(), 2);
    EXPECT_TRUE(font->glyphs[65]);
    EXPECT_FALSE(font->glyphs[67]);
    // One tree per glyph; the procedure paints in the colour the text is shown with.
    ASSERT_EQ(treeShape(font->glyphs[65]), "group(path)");
    auto* square = static_cast<Gf_PathNode*>(font->glyphs[65]->root->firstChild);
    EXPECT_EQ(square->fillMaterial.kind, Pdf_Material::None);
    EXPECT_EQ(treeShape(font->glyphs[66]), "group");
    EXPECT_EQ(font->toUnicodeTable[65], 'A');
    EXPECT_EQ(font->getGlyphIndex(65), 65);
}

TEST(Type3Font, BoxIsFittedToTheWidestGlyph) {
    const struct {
        std::string entries;
        Gf_Rect box;
    } cases[] = {
        // 750 wide, widest 600: kept (0.8 is outside 0.9-1.1, so it is scaled).
        {type3("/Name /X"), Gf_Rect(0, -60, 600, 1140)},
        // An empty box becomes the widest glyph by 1000.
        {swap(type3("", "/FirstChar 65 /LastChar 65 /Widths [500]"), "[0 0 750 750]", "[0 0 0 0]"),
         Gf_Rect(0, 0, 500, 1000)},
        // 1000 wide, widest 500: halved, then 10 % of the height added below and 90 % above.
        {swap(type3("", "/FirstChar 65 /LastChar 65 /Widths [500]"), "[0 0 750 750]", "[0 0 1000 1000]"),
         Gf_Rect(0, -50, 500, 950)},
        // Within 10 % the box stays as the font says.
        {swap(type3("", "/FirstChar 65 /LastChar 65 /Widths [1050]"), "[0 0 750 750]", "[0 -200 1000 800]"),
         Gf_Rect(0, -200, 1000, 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        FontFile f;
        withProcs(f).dict(2, c.entries);
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        Gf_Rect box;
        font->getDescriptor(&box);
        EXPECT_NEAR(box.x0, c.box.x0, 1e-9);
        EXPECT_NEAR(box.y0, c.box.y0, 1e-9);
        EXPECT_NEAR(box.x1, c.box.x1, 1e-9);
        EXPECT_NEAR(box.y1, c.box.y1, 1e-9);
    }
}

TEST(Type3Font, WidthsAndNamesAtTheEdges) {
    FontFile f;
    withProcs(f)
        .dict(2, type3("", "/FirstChar -1 /LastChar 2147483647 /Widths [100 200 300]"))
        .dict(3, swap(type3("", "/FirstChar 65 /LastChar 66 /Widths [99999999999 -5]"), "0.001 0 0 0.001", "1000 0 0 1"))
        .dict(4, swap(type3(""), "/Type3", "/Type3 /Resources 1 0 R"));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_STREQ(font->baseFontName, "Unnamed-T3");
    EXPECT_EQ(font->hMetrics.size(), 256u);
    EXPECT_EQ(font->getHMetric(0), 200);
    EXPECT_EQ(font->getHMetric(1), 300);
    EXPECT_EQ(font->getHMetric(2), 0);
    // Widths times the matrix's a times 1000, rounded and clamped.
    font = f.load(3);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getHMetric(66), -4999999);  // plus 0.5, truncated toward zero
    // A Resources entry that is no dictionary: the glyphs run without one.
    EXPECT_TRUE(f.load(4));
}

TEST(Type3Font, RequiredEntriesAndBrokenGlyphs) {
    const struct {
        std::string dict;
        const char* error;
    } cases[] = {
        {swap(type3(""), "/Encoding << /Differences [65 /A /B] >>", ""), "Syntax Error: Type3 font missing Encoding"},
        {type3("", ""), "Syntax Error: Type3 font missing Widths"},
        {swap(type3(""), "/CharProcs << /A 10 0 R /B 11 0 R >>", ""), "Syntax Error: Type3 font missing CharProcs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dict);
        FontFile f;
        withProcs(f).dict(2, c.dict);
        EXPECT_EQ(f.failure(2), c.error);
    }
    // Procedures that are not streams leave their glyphs empty; the font loads.
    FontFile f;
    f.dict(10, "<< /Not /AStream >>")
        .dict(2, swap(type3(""), "/A 10 0 R /B 11 0 R", "/A 10 0 R /B (text)"))
        .dict(3, swap(type3(""), "/CharProcs << /A 10 0 R /B 11 0 R >>", "/CharProcs 5"));
    Pdf_Type3Font* font = asType3(f.load(2));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphCount(), 0);
    EXPECT_EQ(font->getHMetric(65), 500);
    font = asType3(f.load(3));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphCount(), 0);
}

TEST(Type3Font, RenderDrawsTheGlyphTreeIntoAnOwnedBitmap) {
    // A glyph is cut to the FontBBox only where its d1 box lies inside it: a d0 glyph, or one
    // whose d1 box reaches beyond a FontBBox that is plainly too small, is drawn whole.
    const struct {
        const char* box;
        const char* proc;  // null: A of withProcs, 500 x 700 glyph units with a d1 box to match
        int width, rows;
    } cases[] = {
        {"[0 0 750 750]", nullptr, 5, 7},  // 5 x 7 pixels at size 10
        {"[0 0 250 250]", nullptr, 5, 7},  // the d1 box is larger than the FontBBox
        {"[0 0 0 0]", nullptr, 5, 7},      // a box without area cuts nothing
        {"[0 0 750 750]", "500 0 0 0 250 250 d1 0 0 500 900 re f", 5, 8},  // cut, rounded out
        {"[0 0 750 750]", "500 0 d0 0 0 500 900 re f", 5, 9},
        {"[0 0 750 750]", "0 0 500 900 re f", 5, 9},  // neither d0 nor d1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.proc ? c.proc : ""));
        FontFile f;
        if (c.proc) f.stream(10, "", c.proc).stream(11, "", "600 0 d0");
        else withProcs(f);
        f.dict(2, swap(type3(""), "[0 0 750 750]", c.box));
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        Gf_GlyphBitmap bm;
        // Device space runs downwards: the glyph's rows lie above the origin.
        ASSERT_EQ(font->render(&bm, 65, 10, 0, 0, -10, 0, 0, 0), nullptr);
        EXPECT_EQ(bm.width, c.width);
        EXPECT_EQ(bm.rows, c.rows);
        EXPECT_EQ(bm.x, 0);
        EXPECT_EQ(bm.y, -c.rows);
        ASSERT_TRUE(bm.owned);
        EXPECT_EQ(bm.samples, bm.owned.get());
        EXPECT_EQ(bm.samples[0], 255);
        EXPECT_EQ(bm.samples[c.width * c.rows - 1], 255);
    }

    FontFile f;
    withProcs(f).dict(2, type3(""));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    Gf_GlyphBitmap bm;
    for (int code : {300, -1}) {
        Gf_Error* e = font->render(&bm, code, 10, 0, 0, 10, 0, 0, 0);
        ASSERT_NE(e, nullptr) << code;
        EXPECT_STREQ(e->message, "RangeCheck: glyph out of range");
    }
    bm.width = 9;
    EXPECT_EQ(font->render(&bm, 67, 10, 0, 0, 10, 0, 0, 0), nullptr);  // no procedure
    EXPECT_EQ(bm.width, 0);
    EXPECT_EQ(bm.rows, 0);
    EXPECT_EQ(font->render(&bm, 66, 10, 0, 0, 10, 0, 0, 0), nullptr);  // draws nothing
    EXPECT_EQ(bm.width, 0);
    // Huge glyphs are cut to 4096 pixels a side; matrices without numbers draw nothing.
    ASSERT_EQ(font->render(&bm, 65, 1e6, 0, 0, -1e6, 0, 0, 0), nullptr);
    EXPECT_LE(bm.width, 4096);
    EXPECT_LE(bm.rows, 4096);
    EXPECT_GT(bm.width, 0);
    ASSERT_EQ(font->render(&bm, 65, std::numeric_limits<double>::infinity(), 0, 0, 10, 0, 0, 0), nullptr);
    EXPECT_EQ(bm.width, 0);
}

// Every Type 3 font of the corpus's Type 3 files loads. (Their glyph trees are checked where the
// pages show them: a font without Resources runs its glyphs with the showing page's.)
TEST(Type3Font, CorpusFontsLoad) {
    const char* const files[] = {"165-type3-contentstreamcycletype3insidetype3.pdf", "167-type3-issue12705.pdf",
                                 "168-type3-issue20319-2.pdf", "169-type3-pr4922.pdf", "171-type3-itu-t81.pdf",
                                 "173-type3-6-2-2-t04-fail-d.pdf", "174-type3-6-2-2-t02-fail-a.pdf"};
    int fonts = 0;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::unique_ptr<filetest::OpenFile> opened = fonttest::openCorpusFile(name);
        if (!opened) continue;
        filetest::OpenFile& f = *opened;
        ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
        for (int n = 1; n < f->xrefCount(); ++n) {
            Gf_ObjectR d;
            if (f->loadObject(n, f->entry(n).gen, d) || !d.isType(GF_DICT)) continue;
            Gf_ObjectR subtype = d.getItem("Subtype");
            if (!subtype.isType(GF_NAME) || std::string(subtype.toName()) != "Type3") continue;
            Gf_ObjectR ref = Gf_ObjectR::newIndirect(n, f->entry(n).gen);
            Pdf_ResourceR r = f->resources->takeFont(f.file.get(), d, ref, 1);
            ASSERT_TRUE(r) << "object " << n << ": " << gf_GetError()->message;
            ASSERT_TRUE(r.cast<Pdf_Type3Font>());
            ++fonts;
        }
    }
    if (fonts == 0) GTEST_SKIP() << "no corpus";
    EXPECT_GE(fonts, 7);
}

}  // namespace
