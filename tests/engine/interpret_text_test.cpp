// Text in the interpreter: strings decoded with the font's encoding into glyph entries that keep
// their codes, word spacing as adjustments, render modes, text positioning, and the geometry of
// the strings with a font of known widths.
#include <gtest/gtest.h>

#include <string>

#include "content_fixture.h"

using contenttest::PageRun;

namespace {

// Helvetica with explicit widths: 250 for the space, 500 for a, 600 for b, 100 for the rest.
std::string fontResources(const std::string& extra = "") {
    return "<< /Font << /F1 10 0 R /A0 11 0 R >> " + extra + " >>";
}
void fontObjects(minipdf::Builder& b) {
    std::string widths = "[250";
    for (int c = 33; c <= 96; ++c) widths += " 100";
    widths += " 500 600]";
    b.obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 98 /Widths " + widths + " >>");
    b.obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.obj(12, "<< /Font [10 0 R 20] >>");
}

TEST(ContentText, GlyphEntriesWidthsAndWordSpacing) {
    PageRun r;
    ASSERT_TRUE(r.run("BT /F1 10 Tf 2 Tw 100 50 Td (a b) Tj ET", fontResources(), fontObjects)) << r.message;
    EXPECT_EQ(r.shape(), "group(text(string))");
    auto* s = r.nth<Gf_TextString>(Gf_Node::TextString);
    ASSERT_EQ(s->glyphCount, 4);
    EXPECT_EQ(s->text.fontName, "F1");
    EXPECT_EQ(s->text.fontSize, 10);
    const struct {
        int adjustment;
        uint32_t code;
        double value, x;
    } want[] = {{0, 'a', 0, 100}, {0, ' ', 0, 105}, {1, 0, -200, 107.5}, {0, 'b', 0, 109.5}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Gf_GlyphEntry& g = s->glyphs[i];
        EXPECT_EQ(g.isAdjustment, want[i].adjustment);
        EXPECT_EQ(g.code, want[i].code);
        EXPECT_EQ(g.codeLength, want[i].adjustment ? 0 : 1);
        EXPECT_DOUBLE_EQ(g.value, want[i].value);
        EXPECT_DOUBLE_EQ(g.x, want[i].x);
        EXPECT_DOUBLE_EQ(g.y, 50);
    }
    // The glyph boxes run from the origin over the width.
    Gf_Rect a = s->getGlyphBox(0, Gf_Matrix());
    EXPECT_DOUBLE_EQ(a.x0, 100);
    EXPECT_DOUBLE_EQ(a.x1, 105);
    Gf_Rect all = s->bounds(Gf_Matrix());
    EXPECT_DOUBLE_EQ(all.x0, 100);
    EXPECT_DOUBLE_EQ(all.x1, 115.5);
    EXPECT_TRUE(s->hit(Gf_Matrix(), 101, 51));
}

TEST(ContentText, ShowsContinueWhereTheLastEnded) {
    PageRun r;
    ASSERT_TRUE(r.run("BT /F1 10 Tf 1 Tc 50 Tz [-1000 (a) 500 (b)] TJ (a) Tj 12 TL T* (b) ' 3 4 (a) \" ET",
                      fontResources(), fontObjects))
        << r.message;
    EXPECT_EQ(r.shape(), "group(text(string string string string))");
    auto* first = r.nth<Gf_TextString>(Gf_Node::TextString, 0);
    // A TJ that starts with a number: bounds of the glyphs only.
    ASSERT_EQ(first->glyphCount, 4);
    EXPECT_DOUBLE_EQ(first->glyphs[1].x, 5);  // 1000 / 1000 x 10 x 0.5
    Gf_Rect b = first->bounds(Gf_Matrix());
    EXPECT_DOUBLE_EQ(b.x0, 5);
    // a: (5 + 1) x 0.5 = 3; -500: -2.5; b starts at 5.5, ends at 5.5 + (6 + 1) x 0.5
    EXPECT_DOUBLE_EQ(first->glyphs[3].x, 5.5);
    auto* second = r.nth<Gf_TextString>(Gf_Node::TextString, 1);
    EXPECT_DOUBLE_EQ(second->textMatrix.e, 9);
    auto* third = r.nth<Gf_TextString>(Gf_Node::TextString, 2);
    EXPECT_DOUBLE_EQ(third->textMatrix.e, 0);
    EXPECT_DOUBLE_EQ(third->textMatrix.f, -24);  // T* then '
    auto* fourth = r.nth<Gf_TextString>(Gf_Node::TextString, 3);
    EXPECT_DOUBLE_EQ(fourth->textMatrix.f, -36);
    EXPECT_EQ(fourth->text.wordSpacing, 3);
    EXPECT_EQ(fourth->text.charSpacing, 4);
}

TEST(ContentText, RenderModes) {
    PageRun r;
    ASSERT_TRUE(r.run("BT /F1 10 Tf 3 Tr (a) Tj 7 Tr (a) Tj 0 Tr (a) Tj ET", fontResources(), fontObjects))
        << r.message;
    auto* invisible = r.nth<Gf_TextString>(Gf_Node::TextString, 0);
    EXPECT_TRUE(invisible->invisible);
    EXPECT_FALSE(invisible->clip);
    auto* clip = r.nth<Gf_TextString>(Gf_Node::TextString, 1);
    EXPECT_TRUE(clip->clip);
    EXPECT_FALSE(clip->invisible);
    EXPECT_FALSE(r.nth<Gf_TextString>(Gf_Node::TextString, 2)->clip);
}

TEST(ContentText, ShowsOutsideATextObjectMoveButAddNothing) {
    PageRun r;
    ASSERT_TRUE(r.run("", fontResources(), fontObjects)) << r.message;
    Pdf_CSInterpreter in(0);
    ASSERT_EQ(r.runWith(in, "/F1 10 Tf (ab) Tj"), nullptr);
    EXPECT_DOUBLE_EQ(in.textMatrix.e, 11);
    EXPECT_EQ(treeShape(in.tree), "group");
    // An unfinished text object does not reach the tree either.
    ASSERT_EQ(r.runWith(in, "BT (a) Tj"), nullptr);
    EXPECT_EQ(treeShape(in.tree), "group");
}

TEST(ContentText, FontsFromTheDictionaryAndFromExtGState) {
    PageRun r;
    ASSERT_TRUE(r.run("BT /Nope 12 Tf (a) Tj /G gs (a) Tj ET", fontResources("/ExtGState << /G 12 0 R >>"), fontObjects))
        << r.message;
    // A missing name takes the dictionary's first font in key order.
    auto* first = r.nth<Gf_TextString>(Gf_Node::TextString, 0);
    EXPECT_EQ(first->text.fontName, "Nope");
    auto* courier = first->text.font.get();
    ASSERT_NE(courier, nullptr);
    auto* second = r.nth<Gf_TextString>(Gf_Node::TextString, 1);
    EXPECT_EQ(second->text.fontName, "");  // a font set by gs has no resource name
    EXPECT_EQ(second->text.fontSize, 20);
    EXPECT_NE(second->text.font.get(), courier);
    EXPECT_EQ(second->extGStateName, "G");
}

TEST(ContentText, TextWithoutAFontOrSize) {
    PageRun r;
    ASSERT_TRUE(r.run("BT (a) Tj /F1 0 Tf 2 Tw ( ) Tj ET", fontResources(), fontObjects)) << r.message;
    EXPECT_TRUE(r.warned("Syntax Error: text shown without a font"));
    EXPECT_TRUE(r.warned("Syntax Error: word spacing with a font size of 0"));
    EXPECT_EQ(r.shape(), "group(text(string))");
    EXPECT_EQ(r.nth<Gf_TextString>(Gf_Node::TextString)->glyphCount, 1);  // no adjustment
}

TEST(ContentText, LongStringsAndArrays) {
    std::string tj = "[";
    for (int i = 0; i < 100000; ++i) tj += "(a)-1";
    tj += "] TJ";
    PageRun r;
    ASSERT_TRUE(r.run("BT /F1 10 Tf (" + std::string(100000, 'b') + ") Tj " + tj + " ET", fontResources(), fontObjects))
        << r.message;
    EXPECT_EQ(r.nth<Gf_TextString>(Gf_Node::TextString, 0)->glyphCount, 100000);
    EXPECT_EQ(r.nth<Gf_TextString>(Gf_Node::TextString, 1)->glyphCount, 200000);
}

}  // namespace
