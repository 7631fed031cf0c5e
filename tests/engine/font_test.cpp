// Fonts: the FreeType library, the built-in programs, simple fonts taken through the resource
// manager (programs, substitutes, encodings, widths), metric ranges and glyph rendering.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "resources/extgstate.h"
#include "resources/fontlib.h"

using fonttest::FontFile;
using fonttest::fontFixture;
using fonttest::ScopedEnv;

namespace {

std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
}
void collectWarning(const char* text) { warnings().push_back(text); }

struct WarnCapture {
    Gf_WarnSink old;
    WarnCapture() : old(gf_SetWarnSink(collectWarning)) { warnings().clear(); }
    ~WarnCapture() { gf_SetWarnSink(old); }
    bool saw(const std::string& text) const {
        for (const auto& w : warnings())
            if (w.find(text) != std::string::npos) return true;
        return false;
    }
};

// A simple font dictionary; extra entries go inside.
std::string simple(const std::string& subtype, const std::string& base, const std::string& extra = "") {
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + base + " " + extra + " >>";
}

TEST(FontLibrary, StartsOnceAndKeepsTheFontPath) {
    ASSERT_EQ(pdf_InitFontLibrary(), nullptr);
    FT_Library lib = ftLibrary;
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(pdf_InitFontLibrary(), nullptr);
    EXPECT_EQ(ftLibrary, lib);

    pdf_SetFontPath("");
    EXPECT_STREQ(fontPath, "");
    std::string longPath(2000, 'x');
    pdf_SetFontPath(longPath.c_str());
    EXPECT_EQ(std::strlen(fontPath), 1023u);
    pdf_SetFontPath("");
}

TEST(FontLibrary, BuiltInProgramsAreTheCommittedCffFonts) {
    ASSERT_EQ(pdf_InitFontLibrary(), nullptr);
    const char* const names[kPdfBuiltInFontCount] = {
        "Courier",     "Courier-Bold", "Courier-Oblique",  "Courier-BoldOblique", "Helvetica",
        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
        "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats", "Chancery"};
    const char* const families[kPdfBuiltInFontCount] = {
        "Nimbus Mono PS", "Nimbus Mono PS", "Nimbus Mono PS", "Nimbus Mono PS", "Nimbus Sans", "Nimbus Sans",
        "Nimbus Sans", "Nimbus Sans", "Nimbus Roman", "Nimbus Roman", "Nimbus Roman", "Nimbus Roman",
        "Standard Symbols PS", "D050000L", "Z003"};
    // A glyph each design must have.
    const char* const glyph[kPdfBuiltInFontCount] = {"A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "A",
                                                     "alpha", "a1", "A"};
    for (int i = 0; i < kPdfBuiltInFontCount; ++i) {
        SCOPED_TRACE(names[i]);
        const Pdf_BuiltInFont& row = pdf_BuiltInFonts[i];
        EXPECT_STREQ(row.name, names[i]);
        std::string committed = testpaths::readFile(testpaths::sourceDir() + "/engine/data/fonts/" + names[i] + ".cff");
        ASSERT_EQ(row.length, committed.size());
        EXPECT_EQ(std::memcmp(row.data, committed.data(), committed.size()), 0);

        Pdf_Font font;
        ASSERT_EQ(font.loadBuiltInFont(names[i]), nullptr);
        EXPECT_STREQ(FT_Get_Font_Format(font.face), "CFF");
        EXPECT_EQ(pdf_GetFontKind(font.face), 2);
        EXPECT_STREQ(font.face->family_name, families[i]);
        bool platform7 = false;
        for (int c = 0; c < font.face->num_charmaps; ++c) platform7 |= font.face->charmaps[c]->platform_id == 7;
        EXPECT_TRUE(platform7);
        EXPECT_NE(FT_Get_Name_Index(font.face, glyph[i]), 0u);
        EXPECT_EQ(font.programSource, std::string("builtin:") + names[i]);
    }
    Pdf_Font none;
    Gf_Error* e = none.loadBuiltInFont("Palatino");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "font not found: Palatino");
}

TEST(FontNames, AliasesAndMacRomanCodes) {
    const struct {
        const char* name;
        const char* standard;
    } aliases[] = {
        {"Arial,Bold", "Helvetica-Bold"}, {"ArialMT", "Helvetica"}, {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
        {"CourierNew", "Courier"},         {"Helvetica", "Helvetica"}, {"Symbol", "Symbol"},
        {"Helvetica-Italic", "Helvetica-Oblique"}, {"Arial-Black", "Arial-Black"}, {"", ""},
    };
    for (const auto& a : aliases) EXPECT_STREQ(pdf_LookupFontAlias(a.name), a.standard) << a.name;

    EXPECT_EQ(pdf_LookupGlyphCode("A"), 65);
    EXPECT_EQ(pdf_LookupGlyphCode("Adieresis"), 0x80);
    EXPECT_EQ(pdf_LookupGlyphCode("nosuchglyph"), -1);
    EXPECT_EQ(pdf_LookupGlyphCode(nullptr), -1);
}

TEST(SimpleFont, StandardFontsUseTheBuiltInProgramsEvenWhenEmbedded) {
    FontFile f;
    f.stream(20, "", fontFixture("tt-unicode.ttf"))
        .dict(21, "<< /Type /FontDescriptor /FontName /Arial,Bold /Flags 32 /FontFile2 20 0 R >>")
        .dict(2, simple("TrueType", "Arial,Bold", "/FontDescriptor 21 0 R /Encoding /WinAnsiEncoding"))
        .dict(3, simple("Type1", "Times-Roman"))
        .dict(4, simple("Type1", "NotAStandardFont"))
        .dict(5, simple("TrueType", "FolivantTest", "/FontDescriptor 21 0 R /Encoding /WinAnsiEncoding"));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->programSource, "builtin:Helvetica-Bold");
    EXPECT_STREQ(font->baseFontName, "Helvetica-Bold");
    EXPECT_EQ(font->substituted, 0);

    font = f.load(3);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->programSource, "builtin:Times-Roman");

    EXPECT_EQ(f.failure(4), "font not found: NotAStandardFont");

    font = f.load(5);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->programSource, "embedded:TrueType");
    ASSERT_NE(font->program, nullptr);
}

TEST(SimpleFont, SubstitutesFollowTheDescriptorFlagsAndName) {
    const struct {
        const char* name;
        int flags;
        const char* program;
    } cases[] = {
        {"Foo", 0x40042, "builtin:Times-BoldItalic"},   // serif, italic, force bold
        {"Foo-Bold", 0x8 | 0x2 | 0x1, "builtin:Chancery"},  // script wins
        {"FooMono-Oblique", 0x1, "builtin:Courier-Oblique"},
        {"Foo-Black", 0, "builtin:Helvetica-Bold"},
        {"FooItalic", 0x20, "builtin:Helvetica-Oblique"},
        {"Foo", 0x2, "builtin:Times-Roman"},
        {"Foo", 0, "builtin:Helvetica"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        FontFile f;
        f.dict(21, "<< /Type /FontDescriptor /FontName /" + std::string(c.name) + " /Flags " +
                       std::to_string(c.flags) + " >>")
            .dict(2, simple("TrueType", c.name, "/FontDescriptor 21 0 R"));
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->programSource, c.program);
        EXPECT_EQ(font->substituted, 1);
        EXPECT_EQ(font->flags, c.flags);
    }
}

TEST(SimpleFont, NoFontDropsTheEmbeddedProgram) {
    FontFile f;
    f.stream(20, "", fontFixture("tt-unicode.ttf"))
        .dict(21, "<< /Type /FontDescriptor /FontName /FolivantTest /Flags 34 /FontFile2 20 0 R >>")
        .dict(2, simple("TrueType", "FolivantTest", "/FontDescriptor 21 0 R"));
    ScopedEnv env("NOFONT", "1");
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->programSource, "builtin:Times-Roman");
    EXPECT_EQ(font->program, nullptr);
}

TEST(SimpleFont, FailedEmbeddedProgramIsReplacedBySubstitute) {
    // The program FreeType refuses is drawn with the substitute a font that is not embedded
    // gets (by its flags: 34 serif, 32 not), and the refusal is the font's program error.
    static std::vector<std::string> warned;
    warned.clear();
    Gf_WarnSink old = gf_SetWarnSink([](const char* text) { warned.emplace_back(text); });
    FontFile f;
    f.stream(20, "", "this is not a font program")
        .dict(21, "<< /Type /FontDescriptor /FontName /Foo /Flags 34 /FontFile2 20 0 R >>")
        .dict(2, simple("TrueType", "Foo", "/FontDescriptor 21 0 R"))
        .dict(22, "<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontFile2 99 0 R >>")
        .dict(3, simple("TrueType", "Foo", "/FontDescriptor 22 0 R"));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->programSource, "builtin:Times-Roman");
    EXPECT_EQ(font->programError.rfind("freetype could not load embedded font: 0x", 0), 0u);
    EXPECT_EQ(font->program, nullptr);
    EXPECT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned.empty() ? "" : warned[0], font->programError);
    // A reference to an object that is not there counts as no program, and is no error.
    font = f.load(3);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->programSource, "builtin:Helvetica");
    EXPECT_EQ(font->programError, "");
    gf_SetWarnSink(old);
}

// The four ways a TrueType font turns codes into glyphs. The fixture fonts' glyphs are told
// apart by their advances: .notdef 100, A 600, Adieresis 700, B 800.
TEST(SimpleFont, TrueTypeEncodingBranches) {
    const struct {
        const char* program;
        const char* entries;
        int code;
        int glyph;
        int width;
    } cases[] = {
        // Microsoft Unicode map: names through their Unicode values.
        {"tt-unicode.ttf", "/Encoding /WinAnsiEncoding", 65, 1, 600},
        {"tt-unicode.ttf", "/Encoding /WinAnsiEncoding", 196, 2, 700},
        {"tt-unicode.ttf", "/Encoding << /Differences [65 /uni0042] >>", 65, 3, 800},
        // Mac Roman map: names through their Mac Roman codes (Adieresis is 0x80 there).
        {"tt-macroman.ttf", "/Encoding /WinAnsiEncoding", 196, 2, 700},
        {"tt-macroman.ttf", "/Encoding /WinAnsiEncoding", 66, 3, 800},
        // Neither: codes read the map directly (0x41 is B in this font).
        {"tt-platform0.ttf", "/Encoding /WinAnsiEncoding", 65, 3, 800},
        {"tt-platform0.ttf", "/Encoding /WinAnsiEncoding", 66, 1, 600},
        // No encoding: the font's own map, single bytes at F000 in a Microsoft symbol map.
        {"tt-mssymbol.ttf", "", 65, 1, 600},
        {"tt-mssymbol.ttf", "", 196, 2, 700},
        // A symbolic font with an encoding is read by code all the same.
        {"tt-mssymbol.ttf", "/Encoding /WinAnsiEncoding", 66, 3, 800},
        // No map at all: every code reaches .notdef.
        {"tt-nocmap.ttf", "/Encoding /WinAnsiEncoding", 65, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.entries + " code " + std::to_string(c.code));
        bool symbolic = std::strstr(c.program, "mssymbol") != nullptr;
        FontFile f;
        f.stream(20, "", fontFixture(c.program))
            .dict(21, std::string("<< /Type /FontDescriptor /FontName /FolivantTest /Flags ") +
                          (symbolic ? "4" : "32") + " /FontFile2 20 0 R >>")
            .dict(2, simple("TrueType", "FolivantTest", std::string("/FontDescriptor 21 0 R ") + c.entries));
        WarnCapture w;
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        EXPECT_EQ(pdf_GetFontKind(font->face), 3);
        EXPECT_EQ(font->getGlyphIndex(c.code), c.glyph);
        // Without Widths the widths are the glyphs' advances.
        EXPECT_EQ(font->getHMetric(c.code), c.width);
        EXPECT_EQ(font->getGlyphAdvance(c.code), c.width);
        if (std::strstr(c.program, "nocmap")) {
            EXPECT_TRUE(w.saw("freetype could not find any cmaps"));
        }
    }
}

TEST(SimpleFont, SymbolicNamesComeFromTheFace) {
    FontFile f;
    f.stream(20, "", fontFixture("tt-platform0.ttf"))
        .dict(21, "<< /Type /FontDescriptor /FontName /FolivantTest /Flags 32 /FontFile2 20 0 R >>")
        .dict(2, simple("TrueType", "FolivantTest", "/FontDescriptor 21 0 R /Encoding /WinAnsiEncoding"));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->toUnicodeCount, 256);
    EXPECT_EQ(font->toUnicodeTable[65], 'B');  // the face calls glyph 3 "B"
    EXPECT_EQ(font->toUnicodeTable[66], 'A');
    EXPECT_EQ(font->toUnicodeTable[67], 67);   // .notdef says nothing: the code itself
}

TEST(SimpleFont, DifferencesClampTheirCode) {
    FontFile f;
    f.dict(2, simple("Type1", "Helvetica", "/Encoding << /Differences [250 /A /B /C /D /E /F /G] >>"))
        .dict(3, simple("Type1", "Helvetica",
                        "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [/X 65.4 /B (junk) 300 /Y -7 /Z] >>"))
        .dict(4, simple("Type1", "Helvetica", "/Encoding << /Differences 5 >>"));
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    const char want[] = {'A', 'B', 'C', 'D', 'E', 'G'};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(font->toUnicodeTable[250 + i], want[i]) << 250 + i;

    font = f.load(3);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->toUnicodeTable[0], 'Z');    // -7 clamps to 0
    EXPECT_EQ(font->toUnicodeTable[65], 'B');   // 65.4 reads as 65
    EXPECT_EQ(font->toUnicodeTable[255], 'Y');  // 300 clamps to 255
    EXPECT_EQ(font->toUnicodeTable[196], 0xC4); // WinAnsi's Adieresis stays
    // The names pick the built-in glyphs: B at code 65.
    EXPECT_EQ(font->getGlyphIndex(65), static_cast<int>(FT_Get_Name_Index(font->face, "B")));

    font = f.load(4);
    ASSERT_TRUE(font);
}

TEST(SimpleFont, WidthRanges) {
    const struct {
        const char* entries;
        std::vector<std::pair<int, int>> codeWidth;  // expected getHMetric values
        size_t ranges;
    } cases[] = {
        // LastChar before FirstChar: both 0, one range from Widths[0].
        {"/FirstChar 32 /LastChar 31 /Widths [500 600]", {{0, 500}, {32, 77}}, 1},
        // FirstChar below 0: widths still counted from it.
        {"/FirstChar -5 /LastChar 2147483647 /Widths [10 11 12 13 14 15 16]", {{0, 15}, {1, 16}, {2, 0}, {255, 0}}, 256},
        // A table running one past 255 keeps its widths.
        {"/FirstChar 254 /LastChar 256 /Widths [1 2 3]", {{254, 1}, {255, 2}, {253, 77}}, 2},
        // Reals round half up and clamp; missing and non-numeric elements count 0.
        {"/FirstChar 65 /LastChar 68 /Widths [500.5 3000000000.5 /x]", {{65, 501}, {66, INT_MAX}, {67, 0}, {68, 0}}, 4},
        // Wrong-typed FirstChar and LastChar read as 0.
        {"/FirstChar /A /LastChar [3] /Widths [9 8]", {{0, 9}, {1, 77}}, 1},
        {"/FirstChar 300 /LastChar 400 /Widths [1]", {{255, 77}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        FontFile f;
        f.dict(21, "<< /Type /FontDescriptor /FontName /Foo /Flags 32 /MissingWidth 77 >>")
            .dict(2, simple("TrueType", "Foo", std::string("/FontDescriptor 21 0 R ") + c.entries));
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->hMetrics.size(), c.ranges);
        for (const auto& cw : c.codeWidth) EXPECT_EQ(font->getHMetric(cw.first), cw.second) << "code " << cw.first;
    }
}

// A standard or alias name keeps the built-in program, and its descriptor still gives the
// width of the codes Widths leaves out.
TEST(SimpleFont, StandardNamesTakeTheDescriptorsMissingWidth) {
    const struct {
        const char* font;
        int code72, code32;  // getHMetric of H and of the space
    } cases[] = {
        {"/Subtype /TrueType /BaseFont /Arial-ItalicMT /FirstChar 32 /LastChar 32 /Widths [278] "
         "/FontDescriptor 21 0 R",
         750, 278},
        {"/Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 32 /Widths [278] /FontDescriptor 21 0 R", 750,
         278},
        // An indirect MissingWidth, through an indirect descriptor.
        {"/Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 32 /Widths [250] /FontDescriptor 22 0 R", 600,
         250},
        // Without a descriptor the codes left out have no width.
        {"/Subtype /TrueType /BaseFont /Arial-ItalicMT /FirstChar 32 /LastChar 32 /Widths [278]", 0, 278},
        // Without Widths every code takes the program's advance.
        {"/Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 21 0 R", 722, 278},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        FontFile f;
        f.dict(21, "<< /Type /FontDescriptor /FontName /Arial-ItalicMT /Flags 96 /MissingWidth 750 >>")
            .dict(22, "<< /Type /FontDescriptor /FontName /Times-Roman /Flags 34 /MissingWidth 23 0 R >>")
            .dict(23, "600")
            .dict(2, std::string("<< /Type /Font ") + c.font + " >>");
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->programSource.rfind("builtin:", 0), 0u) << font->programSource;
        EXPECT_EQ(font->getHMetric(72), c.code72);
        EXPECT_EQ(font->getHMetric(32), c.code32);
    }
}

TEST(SimpleFont, WrongTypedEntriesReadAsAbsent) {
    const struct {
        const char* dict;
        const char* error;  // null: loads
    } cases[] = {
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding 5 /Widths /Foo /ToUnicode 3 >>", nullptr},
        {"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor 7 >>", "font not found: Foo"},
        {"<< /Subtype /TrueType /BaseFont (Helvetica) >>", "font not found: "},
        {"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags (x) /FontBBox /B /FontFile 3 "
         "/MissingWidth [1] /FontName 4 >> >>",
         nullptr},
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding 5 /Differences [1 2 /A] >> >>", nullptr},
        {"<< /Subtype 5 /BaseFont /Helvetica >>", "unimplemented:  fonts"},
        {"<< /Subtype /OpenType /BaseFont /Helvetica >>", "unimplemented: OpenType fonts"},
        {"[/Type /Font]", "unimplemented:  fonts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dict);
        FontFile f;
        f.dict(2, c.dict);
        if (c.error) {
            EXPECT_EQ(f.failure(2), c.error);
        } else {
            EXPECT_TRUE(f.load(2));
        }
    }
}

TEST(SimpleFont, FaceBoxReplacesTheDescriptorBox) {
    FontFile f;
    f.stream(20, "", fontFixture("tt-empty.ttf"))
        .dict(21, "<< /Type /FontDescriptor /FontName /E /Flags 32 /FontBBox [1 2 3 4] /FontFile2 20 0 R >>")
        .dict(2, simple("TrueType", "E", "/FontDescriptor 21 0 R"))
        .dict(3, simple("Type1", "Helvetica"));
    Gf_Rect box;
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    font->getDescriptor(&box);
    EXPECT_EQ(box.x0, -1000);
    EXPECT_EQ(box.y0, -1000);
    EXPECT_EQ(box.x1, 2000);
    EXPECT_EQ(box.y1, 2000);
    EXPECT_EQ(box.flags, 0);

    font = f.load(3);
    ASSERT_TRUE(font);
    font->getDescriptor(&box);
    // The face box in thousandths of the em, truncated toward zero.
    int upem = font->face->units_per_EM;
    EXPECT_EQ(box.x0, static_cast<double>(font->face->bbox.xMin * 1000 / upem));
    EXPECT_EQ(box.y1, static_cast<double>(font->face->bbox.yMax * 1000 / upem));
}

TEST(SimpleFont, TakeCachesByReferenceAndByDictionary) {
    FontFile f;
    f.dict(2, simple("Type1", "Courier"));
    Pdf_ResourceR a = f.take(2), b = f.take(2);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.asFont());

    // A direct dictionary is its own key.
    Gf_ObjectR direct = f.file()->resolve(Gf_ObjectR::newIndirect(2, 0));
    Pdf_ResourceR c = f.manager()->takeFont(f.file(), direct, Gf_ObjectR(), 1);
    Pdf_ResourceR d = f.manager()->takeFont(f.file(), direct, Gf_ObjectR(), 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c, d);
    EXPECT_NE(a, c);
}

TEST(SimpleFont, ExtGStateFontEntryTakesTheFont) {
    FontFile f;
    f.dict(2, simple("Type1", "Courier")).dict(3, "<< /Type /ExtGState /Font [2 0 R 12] >>");
    Pdf_ResourceR gsHold = f.manager()->takeExtGState(f.file(), Gf_ObjectR::newIndirect(3, 0), "GS1");
    auto* gs = gsHold.cast<Pdf_ExtGState>();
    ASSERT_NE(gs, nullptr) << gf_GetError()->message;
    EXPECT_EQ(gs->font, f.take(2));
    EXPECT_DOUBLE_EQ(gs->fontSize, 12);
}

TEST(SimpleFont, CollectionsGoToTheCidSearch) {
    ASSERT_EQ(pdf_InitFontLibrary(), nullptr);
    WarnCapture w;
    Pdf_Font unknown;
    ASSERT_EQ(unknown.loadSystemFont("Foo", "Adobe-Identity"), nullptr);
    EXPECT_TRUE(w.saw("unknown cid collection: Adobe-Identity"));
    EXPECT_EQ(unknown.programSource, "builtin:Helvetica");
    EXPECT_EQ(unknown.substituted, 1);
}

TEST(FontMetrics, RangesSortStablyAndSearch) {
    Pdf_Font font;
    EXPECT_EQ(font.getHMetric(5), 0);
    font.setDefaultWidth(321);
    for (int code : {0, 1, 255, 65535}) EXPECT_EQ(font.getHMetric(code), 321);

    font.addHMetric(10, 20, 1);
    font.addHMetric(0, 4, 2);
    font.addHMetric(10, 10, 3);  // same low: stays after the first
    font.addHMetric(30, 30, 4);
    font.sortHMetrics();
    ASSERT_EQ(font.hMetrics.size(), 4u);
    EXPECT_EQ(font.hMetrics[0].width, 2);
    EXPECT_EQ(font.hMetrics[1].width, 1);
    EXPECT_EQ(font.hMetrics[2].width, 3);
    EXPECT_EQ(font.getHMetric(2), 2);
    EXPECT_EQ(font.getHMetric(30), 4);
    EXPECT_EQ(font.getHMetric(25), 321);
    EXPECT_EQ(font.getHMetric(-1), 321);

    // Without W2 a code gets the default with x at half its width.
    font.setDefaultVMetric(900, -1100);
    Pdf_VMetric v = font.getVMetric(31);
    EXPECT_EQ(v.x, 160);
    EXPECT_EQ(v.y, 900);
    EXPECT_EQ(v.w, -1100);
    font.addVMetric(31, 40, 5, 6, 7);
    font.sortVMetrics();
    v = font.getVMetric(31);
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 6);
    EXPECT_EQ(v.w, 7);
    // Vertical values beyond 16 bits are clamped.
    font.addVMetric(50, 50, 100000, -100000, 40000);
    font.sortVMetrics();
    v = font.getVMetric(50);
    EXPECT_EQ(v.x, 32767);
    EXPECT_EQ(v.y, -32768);
    EXPECT_EQ(v.w, 32767);
}

TEST(FontRender, BoxesRowsAndFailures) {
    Pdf_Font font;
    ASSERT_EQ(font.loadBuiltInFont("Helvetica"), nullptr);
    int gidT = static_cast<int>(FT_Get_Name_Index(font.face, "T"));
    int advance = font.getGlyphAdvance(gidT);
    EXPECT_EQ(advance, 611);

    Gf_GlyphBitmap bm;
    ASSERT_EQ(font.render(&bm, gidT, 100, 0, 0, 100, 0, 0, 0), nullptr);
    ASSERT_GT(bm.width, 40);
    ASSERT_GT(bm.rows, 60);
    // The bottom row comes first: the T's bar is the last row, its stem the first.
    auto inked = [&](int row) {
        int n = 0;
        for (int x = 0; x < bm.width; ++x) n += bm.samples[row * bm.width + x] > 128;
        return n;
    };
    EXPECT_LT(inked(0), bm.width / 3);
    EXPECT_GT(inked(bm.rows - 1), bm.width * 2 / 3);
    EXPECT_NEAR(bm.y, 0, 1);
    EXPECT_NEAR(bm.y + bm.rows, 72, 2);  // cap height 0.718 em

    // The translation moves the bitmap by whole pixels.
    Gf_GlyphBitmap moved;
    ASSERT_EQ(font.render(&moved, gidT, 100, 0, 0, 100, 10, 20, 0), nullptr);
    EXPECT_EQ(moved.x, bm.x + 10);
    EXPECT_EQ(moved.y, bm.y + 20);

    // A render leaves the advance alone.
    EXPECT_EQ(font.getGlyphAdvance(gidT), advance);

    // A glyph that does not load gives an empty record, not the previous glyph.
    Gf_GlyphBitmap bad;
    ASSERT_EQ(font.render(&bad, 100000, 100, 0, 0, 100, 0, 0, 0), nullptr);
    EXPECT_EQ(bad.width, 0);
    EXPECT_EQ(bad.rows, 0);
    EXPECT_EQ(bad.samples, nullptr);
    EXPECT_EQ(font.getGlyphAdvance(100000), 0);
    // So does a matrix that would make the glyph enormous.
    ASSERT_EQ(font.render(&bad, gidT, 1e9, 0, 0, 1e9, 0, 0, 0), nullptr);
    EXPECT_EQ(bad.width, 0);
}

TEST(FontRender, LightEmboldeningDoublesEveryRow) {
    Pdf_Font font;
    ASSERT_EQ(font.loadBuiltInFont("Times-Roman"), nullptr);
    int gid = static_cast<int>(FT_Get_Name_Index(font.face, "o"));
    Gf_GlyphBitmap plain, bold;
    ASSERT_EQ(font.render(&plain, gid, 37, 0, 0, 37, 0.3, 0.3, 0), nullptr);
    std::vector<unsigned char> before(plain.samples, plain.samples + plain.width * plain.rows);
    // A strength below one pixel does not widen the glyph: only the coverage doubles.
    ASSERT_EQ(font.render(&bold, gid, 37, 0, 0, 37, 0.3, 0.3, 16), nullptr);
    ASSERT_EQ(bold.width, plain.width);
    ASSERT_EQ(bold.rows, plain.rows);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(bold.samples[i], before[i] > 126 ? 255 : before[i] * 2) << "byte " << i;
}

TEST(FontRender, NoProgramDrawsNothing) {
    Pdf_Font font;
    Gf_GlyphBitmap bm;
    bm.width = 5;
    ASSERT_EQ(font.render(&bm, 65, 10, 0, 0, 10, 0, 0, 0), nullptr);
    EXPECT_EQ(bm.width, 0);
    EXPECT_EQ(font.getGlyphAdvance(65), 0);
    EXPECT_EQ(font.getGlyphIndex(65), 65);
}

}  // namespace
