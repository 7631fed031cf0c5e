// Type 0 fonts and their CIDFonts: the descendant and its encoding CMap, the CID-to-glyph table,
// W and W2 with their limits, and TrueType fonts that an installed font stands in for.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "font_fixture.h"
#include "resources/cmap.h"
#include "resources/fontsearch.h"

using fonttest::FontFile;
using fonttest::fontFixture;
using fonttest::ScopedEnv;

namespace {

// Object 2 is a Type 0 font over the CIDFont 3, whose descriptor 4 embeds the fixture font 5.
FontFile& cidFont(FontFile& f, const std::string& type0Extra, const std::string& cidExtra,
                  const std::string& program = "tt-unicode.ttf") {
    // The Type 0 extra entries land in dictionary 2 and the CIDFont extra entries in dictionary 3,
    // just before each closing ">>", so a test adds Encoding, W, W2, DW, DW2 or CIDToGIDMap
    // without restating the chain.
    f.dict(2, "<< /Type /Font /Subtype /Type0 /BaseFont /Test-Identity-H /DescendantFonts [3 0 R] " + type0Extra +
                  " >>")
        .dict(3, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 4 0 R " +
                     cidExtra + " >>")
        .dict(4, "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontFile2 5 0 R >>")
        .stream(5, "", fontFixture(program));
    // Returning the same fixture lets a caller chain more objects, such as the CIDToGIDMap stream
    // 6 or the CMap stream 7, which the spliced references name.
    return f;
}

TEST(CidFont, IdentityEncodingAndGlyphTable) {
    FontFile f;
    // CIDs 0..3 map to glyphs 0, 3 (B), 1 (A), 2 (Adieresis).
    cidFont(f, "/Encoding /Identity-H", "/CIDToGIDMap 6 0 R /W [1 [800 600] 3 3 700]")
        .stream(6, "", std::string("\0\0\0\3\0\1\0\2", 8));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_STREQ(font->baseFontName, "Test");
    EXPECT_EQ(font->wMode, 0);
    ASSERT_TRUE(font->encodingCMap());
    // The named Identity-H encoding is the very object the manager hands out for
    // takeIdentityCMap(0, 2), not a copy built for this font.
    EXPECT_EQ(font->encodingCMap(), f.manager()->takeIdentityCMap(0, 2).cast<Pdf_CMap>());
    // Eight map bytes make four two-byte entries, so CID 4 is past the table and reads glyph 0, as
    // does CID 100000.
    EXPECT_EQ(font->codeToGlyphCount, 4);
    const int gids[] = {0, 3, 1, 2, 0};
    for (int cid = 0; cid < 5; ++cid) EXPECT_EQ(font->getGlyphIndex(cid), gids[cid]) << cid;
    EXPECT_EQ(font->getGlyphIndex(100000), 0);
    // In W, "1 [800 600]" gives CIDs 1 and 2 consecutive widths, and "3 3 700" gives the range
    // 3..3 one width.
    EXPECT_EQ(font->getHMetric(1), 800);
    EXPECT_EQ(font->getHMetric(3), 700);
    EXPECT_EQ(font->getHMetric(9), 1000);  // DW's default
    // The face box in thousandths of the em, not truncated.
    Gf_Rect box;
    font->getDescriptor(&box);
    EXPECT_DOUBLE_EQ(box.x1, font->face->bbox.xMax * 1000.0 / font->face->units_per_EM);
}

TEST(CidFont, WidthsWithoutWComeFromTheGlyphs) {
    FontFile f;
    cidFont(f, "/Encoding /Identity-H", "/CIDToGIDMap 6 0 R /DW 321").stream(6, "", std::string("\0\1\0\3", 4));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    // With no W, one range is made per CID of the map from the glyph advances: CID 0 goes to glyph
    // 1 (600), CID 1 to glyph 3 (800), and CID 2, past the map, falls to DW 321.
    ASSERT_EQ(font->hMetrics.size(), 2u);
    EXPECT_EQ(font->getHMetric(0), 600);
    EXPECT_EQ(font->getHMetric(1), 800);
    EXPECT_EQ(font->getHMetric(2), 321);
}

TEST(CidFont, WidthArraysAndTheirLimits) {
    // More ranges than one array may give: the rest are dropped.
    std::string many = "[";
    // 65540 copies of "5 [7]" plus "6 [8]" exceed the 65536 ranges kept, so CID 5 still reads 7
    // while the final range for CID 6 is lost and it reads 1000.
    for (int i = 0; i < 65540; ++i) many += "5 [7] ";
    many += "6 [8]]";
    const struct {
        std::string w;
        std::vector<std::pair<int, int>> codeWidth;
        size_t ranges;
    } cases[] = {
        {"[1 [100 200] 10 12 300 20 [500]]", {{1, 100}, {2, 200}, {11, 300}, {20, 500}, {13, 1000}}, 4},
        // c2 before c is skipped; a CID past 65535 is dropped, a high end past it is cut.
        {"[10 5 99 70000 [1 2] 65534 70000 44 65535 [9 8]]", {{10, 1000}, {65534, 44}, {65535, 44}}, 2},
        {"[-3 [1 2 3 4] 2147483647 [5]]", {{0, 4}, {1, 1000}}, 1},
        {"[5 /x 7 8 [9] (junk) 20 [30.6]]", {{8, 9}, {20, 31}}, 2},
        {many, {{5, 7}, {6, 1000}}, 65536},
    };
    // In the third case the array starting at -3 covers -3..0, so CID 0 takes its fourth width 4,
    // while the start 2147483647 adds no range. In the fourth, /x and (junk) are skipped, "8 [9]"
    // is read, and 30.6 rounds to 31.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w.substr(0, 60));
        FontFile f;
        cidFont(f, "/Encoding /Identity-H", "/W " + c.w);
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        // This counts stored ranges, not CIDs: "10 12 300" is one range covering three CIDs.
        EXPECT_EQ(font->hMetrics.size(), c.ranges);
        // In the second case CID 65535 keeps 44 from the range cut at 65535, although the later
        // "65535 [9 8]" also starts there.
        for (const auto& cw : c.codeWidth) EXPECT_EQ(font->getHMetric(cw.first), cw.second) << "CID " << cw.first;
    }
}

TEST(CidFont, VerticalMetrics) {
    FontFile f;
    cidFont(f, "/Encoding /Identity-V", "/W [1 [600]]");
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->wMode, 1);
    // No DW2: y 880 and w -1000; x is half the horizontal width.
    Pdf_VMetric v = font->getVMetric(1);
    // With no DW2, x is half the horizontal width: 600 / 2 = 300 for CID 1; CID 2 has no W entry,
    // so it takes 1000 / 2 = 500.
    EXPECT_EQ(v.x, 300);
    EXPECT_EQ(v.y, 880);
    EXPECT_EQ(v.w, -1000);
    EXPECT_EQ(font->getVMetric(2).x, 500);

    FontFile g;
    cidFont(g, "/Encoding /Identity-V",
            "/DW2 [900 -1100] /W2 [1 [-900 250 800 -950 260 810] 10 12 -700 100 700 20 20 -70000 70000 5]");
    font = g.load(2);
    ASSERT_TRUE(font);
    // W2 gives w, x, y per CID, either as triples in an array after a start CID or as one triple
    // for a range: "10 12 -700 100 700" covers CID 11. For CID 20, -70000 and 70000 clamp to
    // -32768 and 32767. CID 3 has no entry, so it takes DW2 (y 900, w -1100) and x = 1000 / 2.
    const struct {
        int cid, x, y, w;
    } want[] = {{1, 250, 800, -900}, {2, 260, 810, -950}, {11, 100, 700, -700},
                {20, 32767, 5, -32768}, {3, 500, 900, -1100}};
    for (const auto& w : want) {
        Pdf_VMetric m = font->getVMetric(w.cid);
        EXPECT_EQ(m.x, w.x) << w.cid;
        EXPECT_EQ(m.y, w.y) << w.cid;
        EXPECT_EQ(m.w, w.w) << w.cid;
    }
    // Horizontal writing reads no W2.
    FontFile h;
    cidFont(h, "/Encoding /Identity-H", "/W2 [1 [-900 250 800]]");
    font = h.load(2);
    ASSERT_TRUE(font);
    // W2 is present but the writing mode is 0, so no vertical metric is stored.
    EXPECT_TRUE(font->vMetrics.empty());
}

TEST(CidFont, EncodingsAndDescendantsThatFail) {
    const struct {
        std::string type0;
        std::string cid;
        const char* error;
    } cases[] = {
        {"", "", "Syntax Error: font missing encoding"},
        {"/Encoding /No-Such-CMap", "", "Failed to load CMap."},
        {"/Encoding 5", "", "Syntax Error: font missing encoding"},
    };
    ScopedEnv cmaps("CMAPDIR", "/nonexistent");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type0 + " " + c.cid);
        FontFile f;
        cidFont(f, c.type0, c.cid);
        // A number in place of the Encoding name is treated as a missing encoding and gives the
        // same message as the case with no Encoding entry at all.
        EXPECT_EQ(f.failure(2), c.error);
    }
    FontFile noDescriptor;
    noDescriptor.dict(2, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] >>")
        .dict(3, "<< /Subtype /CIDFontType0 /BaseFont /X /FontDescriptor 99 0 R >>");
    // The descriptor reference names object 99, which the file never defines, so it counts as
    // missing.
    EXPECT_EQ(noDescriptor.failure(2), "Syntax Error: Missing font descriptor");

    const char* const parents[] = {
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>",
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R] >>",
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 7 >>",
        "<< /Subtype /Type0 /Encoding /Identity-H >>",
    };
    // The cases are an empty descendant array, a descendant that is the Type 0 font itself, a
    // number, and no DescendantFonts entry; all four fail with one message.
    for (const char* p : parents) {
        SCOPED_TRACE(p);
        FontFile f;
        f.dict(2, p);
        EXPECT_EQ(f.failure(2), "Syntax Error: unknown cid font type");
    }
}

TEST(CidFont, EmbeddedAndNamedCMaps) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test-V def /WMode 1 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n1 begincidrange <41> <42> 2 endcidrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    FontFile f;
    // The embedded CMap sends codes 41..42 to CIDs from 2, so byte 0x42 becomes CID 3, whose W
    // width is the second entry, 666; its WMode 1 sets the font's writing mode.
    cidFont(f, "/Encoding 7 0 R", "/W [2 [555 666]]").stream(7, "/Type /CMap /CMapName /Test-V", cmap);
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->wMode, 1);
    const unsigned char text[] = {0x42};
    int32_t code = -1;
    font->encodingCMap()->decode(text, text + 1, &code);
    EXPECT_EQ(font->encodingCMap()->lookup(code), 3);
    EXPECT_EQ(font->getHMetric(3), 666);

    // Named CMaps need no CMAPDIR: the installed collections are read, for an embedded CIDFont
    // and for one that a system font stands in for.
    ScopedEnv cmaps("CMAPDIR", nullptr);
    FontFile g;
    cidFont(g, "/Encoding /UniJIS-UCS2-H", "");
    font = g.load(2);
    ASSERT_TRUE(font) << "needs poppler-data's CMaps";
    EXPECT_STREQ(font->encodingCMap()->cmapName, "UniJIS-UCS2-H");
    FontFile h;
    h.dict(2, "<< /Type /Font /Subtype /Type0 /BaseFont /MSGothic /Encoding /90ms-RKSJ-H /DescendantFonts [3 0 R] >>")
        .dict(3, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSGothic /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 4 0 R >>")
        .dict(4, "<< /Type /FontDescriptor /FontName /MSGothic /Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
                 "/Ascent 859 /Descent -141 /CapHeight 769 /StemV 78 >>");
    font = h.load(2);
    ASSERT_TRUE(font);
    EXPECT_STREQ(font->encodingCMap()->cmapName, "90ms-RKSJ-H");
    const unsigned char hiraganaA[] = {0x82, 0xA0};  // in Shift-JIS
    font->encodingCMap()->decode(hiraganaA, hiraganaA + 2, &code);
    EXPECT_EQ(code, 0x82A0);
    EXPECT_EQ(font->encodingCMap()->lookup(code), 843);
}

TEST(CidFont, SubstitutedTrueTypeReachesGlyphsThroughUnicode) {
    ScopedEnv cmaps("CMAPDIR", "/usr/share/poppler/cMap");
    ScopedEnv noWin("WINDIR", nullptr);
    struct Best : Pdf_SystemFontSource {
        std::vector<Face> none;
        const std::vector<Face>& faces() override { return none; }
        std::vector<std::string> filesNamed(const std::string&) override { return {}; }
        bool bestForLanguage(const std::string& lang, int, std::string& file, int& index) override {
            if (lang != "ja") return false;
            file = testpaths::fixture("fonts/tt-unicode.ttf");
            index = 0;
            return true;
        }
    } best;
    // The source is installed just for the load and cleared before any assertion, so a failed
    // ASSERT cannot leave the global pointing at this stack object.
    pdf_SetSystemFontSource(&best);
    FontFile f;
    f.dict(2, "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /Identity-H /DescendantFonts [3 0 R] >>")
        .dict(3, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 4 0 R >>")
        .dict(4, "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 >>");
    Pdf_Font* font = f.load(2);
    pdf_SetSystemFontSource(nullptr);
    ASSERT_TRUE(font) << gf_GetError()->message;
    EXPECT_EQ(font->substituted, 1);
    // The Japan1 font reaches glyphs through its CID-to-Unicode map and then the face's Unicode
    // map, which is why the fixture's A and B glyphs answer to CIDs 34 and 35.
    ASSERT_TRUE(font->cidToUnicode.cast<Pdf_CMap>());
    // CID 34 is A in Adobe-Japan1, CID 35 B.
    EXPECT_EQ(font->getGlyphIndex(34), 1);
    EXPECT_EQ(font->getGlyphIndex(35), 3);
    // The collection's UCS-2 map is also the font's Unicode mapping.
    EXPECT_TRUE(font->toUnicode.cast<Pdf_CMap>());
}

}  // namespace
