// Font dictionaries and programs that lie: real programs from the corpus cut short and with
// flipped bytes, a bitmap program, width tables far too long or indexed far outside their
// range, CIDFonts with absurd W, W2 and CID-to-glyph tables or a stream that is no CMap, Type 3
// fonts with impossible ranges and procedures, and entries of the wrong type. Each load ends with a font or an error record, and
// every code's advance and rendering finish without a sanitizer report.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../engine/font_fixture.h"
#include "resources/type3.h"

using fonttest::FontFile;
using fonttest::fontFixture;

namespace {

// Draws every code (and a few that no font has) at a small size, lightly emboldened every
// third code. Only a Type 3 font may refuse: its glyphs wait for the renderer.
void exercise(Pdf_Font* font) {
    std::vector<int> codes = {-1, 256, 65536, 1 << 30};
    for (int code = 0; code < 256; ++code) codes.push_back(code);
    bool type3 = dynamic_cast<Pdf_Type3Font*>(font) != nullptr;
    for (int code : codes) {
        font->getGlyphAdvance(code);
        font->getHMetric(code);
        Gf_GlyphBitmap bm;
        Gf_Error* e = font->render(&bm, code, 24, 0, 3, 24, 0.5, 0.5, code % 3 ? 0 : 16);
        if (!type3) { ASSERT_EQ(e, nullptr) << e->message; }
        if (bm.width > 0) {
            ASSERT_NE(bm.samples, nullptr);
            unsigned sum = 0;
            for (int i = 0; i < bm.width * bm.rows; ++i) sum += bm.samples[i];
            (void)sum;
        }
    }
}

struct Program {
    std::string key;  // FontFile, FontFile2 or FontFile3
    std::string subtype;
    std::string data;
};

// The first embedded program of each kind in the corpus files named.
std::vector<Program> corpusPrograms() {
    std::vector<Program> out;
    for (const char* name : {"002-threads-with-annots.pdf", "180-fontfile-type1-issue18548-reduced.pdf",
                             "178-fontfile-opentype-embedded-font.pdf", "008-cmap-embedded-6-1-12-t10-fail-a.pdf"}) {
        std::unique_ptr<filetest::OpenFile> opened = fonttest::openCorpusFile(name);
        if (!opened || opened->loadError) continue;
        filetest::OpenFile& f = *opened;
        std::vector<std::string> keysSeen;
        for (int n = 1; n < f->xrefCount(); ++n) {
            Gf_ObjectR d;
            if (f->loadObject(n, f->entry(n).gen, d) || !d.isType(GF_DICT)) continue;
            for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
                Gf_ObjectR ref = d.getItem(key);
                if (!ref.isType(GF_INDIRECT)) continue;
                if (std::find(keysSeen.begin(), keysSeen.end(), key) != keysSeen.end()) continue;
                Gf_Buffer* b = nullptr;
                if (f->loadStream(&b, ref.toObjNum(), ref.toGenNum())) continue;
                std::string data(reinterpret_cast<char*>(b->base), static_cast<size_t>(b->wp - b->base));
                gf_DropBuffer(b);
                Gf_ObjectR sub = f->resolve(f->resolve(ref).getItem("Subtype"));
                out.push_back({key, sub.isType(GF_NAME) ? sub.toName() : "", data});
                keysSeen.push_back(key);
            }
        }
    }
    return out;
}

TEST(FontHostile, DamagedCorpusProgramsLoadOrFail) {
    std::vector<Program> programs = corpusPrograms();
    if (programs.empty()) GTEST_SKIP() << "no corpus";
    // TrueType and CFF (002), Type 1 (180), OpenType (178) and CID-keyed CFF (008).
    EXPECT_GE(programs.size(), 5u);
    std::mt19937 rng(20240519);
    int loaded = 0, failed = 0;
    for (const Program& p : programs) {
        size_t n = p.data.size();
        std::vector<std::string> variants;
        for (size_t cut : {size_t{0}, size_t{1}, size_t{16}, n / 8, n / 4, n / 2, n * 3 / 4, n - 1}) variants.push_back(p.data.substr(0, cut));
        for (int k = 0; k < 12; ++k) {
            std::string v = p.data;
            int flips = 1 + k % 8;
            for (int i = 0; i < flips; ++i) {
                // Most flips land in the first kilobytes, where the tables that steer parsing live.
                size_t span = (k % 2 == 0) ? std::min<size_t>(n, 4096) : n;
                size_t at = std::uniform_int_distribution<size_t>(0, span - 1)(rng);
                v[at] = static_cast<char>(v[at] ^ (1 << (rng() % 8)));
            }
            variants.push_back(v);
        }
        for (size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(p.key + " " + p.subtype + " variant " + std::to_string(i));
            FontFile f;
            std::string entries = p.subtype.empty() ? "" : "/Subtype /" + p.subtype;
            f.stream(20, entries, variants[i])
                .dict(21, "<< /Type /FontDescriptor /FontName /Damaged /Flags 32 /" + p.key + " 20 0 R >>")
                .dict(2, "<< /Type /Font /Subtype /TrueType /BaseFont /Damaged /FontDescriptor 21 0 R "
                         "/Encoding /WinAnsiEncoding >>");
            Pdf_ResourceR r = f.take(2);
            if (!r) {
                ++failed;
                EXPECT_NE(std::string(gf_GetError()->message), "");
                continue;
            }
            // A program FreeType refuses is replaced by a substitute, with the refusal kept.
            auto* font = r.cast<Pdf_Font>();
            if (font->programError.empty()) ++loaded;
            else ++failed;
            exercise(font);
        }
    }
    // Whole programs and mild damage load; cuts to nothing do not.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
}

TEST(FontHostile, BitmapProgramsAreRefused) {
    const std::string bdf =
        "STARTFONT 2.1\nFONT -misc-fixed-medium-r-normal--8-80-75-75-c-50-iso8859-1\nSIZE 8 75 75\n"
        "FONTBOUNDINGBOX 5 8 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\n"
        "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 625 0\nDWIDTH 5 0\nBBX 5 8 0 -1\nBITMAP\n"
        "20\n50\n88\n88\nF8\n88\n88\n00\nENDCHAR\nENDFONT\n";
    FontFile f;
    f.stream(20, "", bdf)
        .dict(21, "<< /Type /FontDescriptor /FontName /Fixed /Flags 32 /FontFile2 20 0 R >>")
        .dict(2, "<< /Type /Font /Subtype /TrueType /BaseFont /Fixed /FontDescriptor 21 0 R >>");
    Pdf_Font* font = f.load(2);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->programError, "freetype could not load embedded font: 0x3");
    EXPECT_EQ(font->programSource, "builtin:Helvetica");
}

TEST(FontHostile, WidthTablesOutOfAllProportion) {
    std::string huge = "[";
    for (int i = 0; i < 1000000; ++i) huge += "500 ";
    huge += "]";
    const struct {
        std::string entries;
        size_t ranges;
    } cases[] = {
        {"/FirstChar 0 /LastChar 999999 /Widths " + huge, 256},
        {"/FirstChar -5 /LastChar 2147483647 /Widths [1 2 3]", 256},
        {"/FirstChar -2147483648 /LastChar 2147483647 /Widths [1 2 3]", 256},
        {"/FirstChar 2147483647 /LastChar -2147483648 /Widths [7]", 1},
        {"/FirstChar 255 /LastChar 255 /Widths []", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries.substr(0, 60));
        FontFile f;
        f.dict(2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + c.entries + " >>");
        Pdf_Font* font = f.load(2);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->hMetrics.size(), c.ranges);
        exercise(font);
    }
}

// Takes the font dictionary d (object 3 beside it is given as other) and, when it loads,
// draws its codes; a failure must leave a message.
void loadOrFail(const char* d, const char* other) {
    SCOPED_TRACE(d);
    FontFile f;
    f.dict(3, other).dict(2, d);
    Pdf_ResourceR r = f.take(2);
    if (r) {
        exercise(r.cast<Pdf_Font>());
    } else {
        EXPECT_NE(std::string(gf_GetError()->message), "");
    }
}

TEST(FontHostile, EntriesOfTheWrongType) {
    const char* const dicts[] = {
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding [1 2] /Widths << /A 1 >> /FirstChar (x) >>",
        "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor [1 2 3] >>",
        "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /FontFile2 (not a stream) /Flags 1e9 >> >>",
        "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /FontFile 3 0 R >> >>",
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [/A /B 2147483647 /C -2147483648 /D] >> "
        "/ToUnicode [1] >>",
        "<< /Subtype [/Type1] >>",
        "<< /Subtype /Type1 /BaseFont [/Helvetica] >>",
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding 99 0 R /Widths 98 0 R /FontDescriptor 97 0 R >>",
    };
    for (const char* d : dicts) loadOrFail(d, "<< /Length 0 >>");
}

// Object 2 is a Type 0 font over the CIDFont 3 with the embedded fixture TrueType font 5.
void cidFont(FontFile& f, const std::string& type0Extra, const std::string& cidExtra) {
    f.dict(2, "<< /Type /Font /Subtype /Type0 /BaseFont /H /DescendantFonts [3 0 R] " + type0Extra + " >>")
        .dict(3, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /H /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) >> /FontDescriptor 4 0 R " +
                     cidExtra + " >>")
        .dict(4, "<< /Type /FontDescriptor /FontName /H /Flags 4 /FontFile2 5 0 R >>")
        .stream(5, "", fontFixture("tt-unicode.ttf"));
}

void exerciseCids(Pdf_Font* font) {
    for (int cid : {0, 1, 2, 3, 255, 256, 65535, 65536, 1 << 30, -1}) {
        font->getGlyphAdvance(cid);
        font->getHMetric(cid);
        font->getVMetric(cid);
        Gf_GlyphBitmap bm;
        ASSERT_EQ(font->render(&bm, cid, 24, 0, 0, 24, 0, 0, 0), nullptr);
    }
}

TEST(FontHostile, CompositeFontsOutOfAllProportion) {
    std::string nearMax = "[2147483000 [";
    for (int i = 0; i < 1000000; ++i) nearMax += "1 ";
    nearMax += "]]";
    std::string ranges = "[";
    for (int i = 0; i < 30000; ++i) ranges += "2147483000 2147483647 5 -2147483648 -2147483000 6 ";
    ranges += "]";
    std::string map(4 * 1024 * 1024, '\0');
    std::mt19937 rng(7);
    for (char& c : map) c = static_cast<char>(rng());
    const struct {
        std::string type0;
        std::string cid;
        bool loads;
    } cases[] = {
        {"/Encoding /Identity-H", "/W " + nearMax, true},
        {"/Encoding /Identity-V", "/W " + ranges + " /W2 " + ranges, true},
        {"/Encoding /Identity-H", "/CIDToGIDMap 6 0 R", true},
        {"/Encoding 7 0 R", "", true},  // a stream that is no CMap: no codes, but a font
        {"/Encoding /Identity-V", "/DW2 [99999999999 -99999999999] /W2 [0 [1 2]]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type0 + " " + c.cid.substr(0, 40));
        FontFile f;
        cidFont(f, c.type0, c.cid);
        f.stream(6, "", map).stream(7, "", std::string("\x89PNG\r\n\x1a\n") + map.substr(0, 5000));
        Pdf_ResourceR r = f.take(2);
        ASSERT_EQ(static_cast<bool>(r), c.loads) << gf_GetError()->message;
        if (r) exerciseCids(r.cast<Pdf_Font>());
    }
    FontFile f;
    f.dict(2, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R] >>")
        .dict(3, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>");
    EXPECT_EQ(f.failure(2), "Syntax Error: unknown cid font type");
    EXPECT_EQ(f.failure(3), "Syntax Error: unknown cid font type");
}

TEST(FontHostile, Type3FontsThatLie) {
    const char* const dicts[] = {
        "<< /Subtype /Type3 /FontMatrix [1e9 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding << /Differences [0 /a] >> "
        "/FirstChar -2147483648 /LastChar 2147483647 /Widths [1 2 3] /CharProcs << /a 3 0 R >> >>",
        "<< /Subtype /Type3 /FontMatrix [/x] /FontBBox 5 /Encoding /WinAnsiEncoding /FirstChar 0 /LastChar 255 "
        "/Widths 3 0 R /CharProcs << /space 9 0 R /A [1 2] /B (x) /C << >> >> >>",
        "<< /Subtype /Type3 /Encoding << /Differences 7 >> /Widths [] /CharProcs [] /Resources 5 >>",
    };
    for (const char* d : dicts) loadOrFail(d, "<< /Not /AStream >>");
}

}  // namespace
