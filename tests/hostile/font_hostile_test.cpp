// Font dictionaries and programs that lie: real programs from the corpus cut short and with
// flipped bytes, a bitmap program, width tables far too long or indexed far outside their
// range, and entries of the wrong type. Each load ends with a font or an error record, and
// every code's advance and rendering finish without a sanitizer report.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../engine/font_fixture.h"

using fonttest::FontFile;
using fonttest::fontFixture;

namespace {

// Draws every code at a small size, lightly emboldened every third code.
void exercise(Pdf_Font* font) {
    for (int code = 0; code < 256; ++code) {
        font->getGlyphAdvance(code);
        font->getHMetric(code);
        Gf_GlyphBitmap bm;
        ASSERT_EQ(font->render(&bm, code, 24, 0, 3, 24, 0.5, 0.5, code % 3 ? 0 : 16), nullptr);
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
        std::string bytes;
        try {
            bytes = testpaths::readFile(testpaths::corpusDir() + "/" + name);
        } catch (...) {
            continue;
        }
        filetest::OpenFile f(bytes);
        if (f.loadError) continue;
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
            ++loaded;
            exercise(r.cast<Pdf_Font>());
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
    EXPECT_EQ(f.failure(2), "freetype could not load embedded font: 0x3");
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
    for (const char* d : dicts) {
        SCOPED_TRACE(d);
        FontFile f;
        f.dict(3, "<< /Length 0 >>").dict(2, d);
        Pdf_ResourceR r = f.take(2);
        if (r) {
            exercise(r.cast<Pdf_Font>());
        } else {
            EXPECT_NE(std::string(gf_GetError()->message), "");
        }
    }
}

}  // namespace
