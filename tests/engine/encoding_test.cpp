// Standard encodings, glyph names to Unicode, and the ways a font's codes reach Unicode
// (embedded ToUnicode CMap, a collection's UCS-2 CMap, glyph names, nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmap_fixture.h"
#include "resources/encoding.h"
#include "resources/glyphnames.h"
#include "resources/tounicode.h"

using namespace cmaptest;

namespace {

// Asks for up to 16 values and returns as many as the lookup reported. An unknown name gives an
// empty vector.
std::vector<int32_t> glyph(const char* name) {
    int32_t out[16];
    int n = pdf_LookupGlyphName(name, out, 16);
    return std::vector<int32_t>(out, out + n);
}

TEST(GlyphNames, ListIsSortedAndComplete) {
    int multi = 0;
    for (int i = 0; i < kPdfGlyphListSize; ++i) {
        // Names must be in strictly increasing strcmp order, so duplicates fail as well. Exactly
        // 81 entries map to more than one value.
        if (i > 0) { ASSERT_LT(std::strcmp(pdf_GlyphList[i - 1].name, pdf_GlyphList[i].name), 0) << i; }
        if (pdf_GlyphList[i].count > 1) ++multi;
    }
    EXPECT_EQ(multi, 81);
}

TEST(GlyphNames, LookupRules) {
    const struct {
        const char* name;
        std::vector<int32_t> values;
    } cases[] = {
        {"A", {0x41}},
        {"Euro", {0x20AC}},
        {"uni00410042", {0x41, 0x42}},
        {"uni004", {0x4}},
        {"u1F600", {0x1F600}},
        {"u", {0x75}},
        {"uzz", {0}},
        {"f_f_i", {0x66, 0x66, 0x69}},
        {"a.sc", {0x61}},
        {"dalethatafpatah", {0x05D3, 0x05B2}},
        {"uni0041_B.alt", {0x41, 0x42}},
        {"nosuchglyph", {}},
        {"", {}},
        {".notdef", {}},
        {"g123", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph(c.name), c.values) << c.name;
    // Never more than room values.
    int32_t two[2];
    // With room for 2, three encoded values are cut to the first two, and the count returned is 2.
    EXPECT_EQ(pdf_LookupGlyphName("uni004100420043", two, 2), 2);
    EXPECT_EQ(two[1], 0x42);
    std::string longName(600, 'A');
    // A 600-character name yields no values.
    EXPECT_TRUE(glyph(longName.c_str()).empty());
}

TEST(Encodings, BaseEncodingsByName) {
    const char* names[256];
    const char* marker = "keep";
    auto reset = [&] {
        for (auto& n : names) n = marker;
    };
    // Every slot is set to a marker, so slots a call leaves untouched can be told apart from ones
    // it writes. StandardEncoding and the lowercase "winansiencoding" change nothing, so the name
    // match is case-sensitive.
    reset();
    pdf_GetBaseEncoding(nullptr, names, "StandardEncoding");
    for (const char* n : names) EXPECT_EQ(n, marker);
    pdf_GetBaseEncoding(nullptr, names, "winansiencoding");
    EXPECT_EQ(names[65], marker);

    pdf_GetBaseEncoding(nullptr, names, "WinAnsiEncoding");
    EXPECT_STREQ(names[65], "A");
    EXPECT_STREQ(names[0x80], "Euro");
    // In WinAnsi, codes 0x7F and 0x81 map to "bullet", and codes below 32 are null.
    EXPECT_STREQ(names[0x7F], "bullet");
    EXPECT_STREQ(names[0x81], "bullet");
    EXPECT_STREQ(names[0xA0], "space");
    EXPECT_STREQ(names[0xAD], "hyphen");
    for (int c = 0; c < 32; ++c) EXPECT_EQ(names[c], nullptr);

    reset();
    pdf_GetBaseEncoding(nullptr, names, "MacRomanEncoding");
    EXPECT_STREQ(names[0x80], "Adieresis");
    EXPECT_STREQ(names[0xDB], "currency");
    EXPECT_EQ(names[0x7F], nullptr);
    pdf_GetBaseEncoding(nullptr, names, "MacExpertEncoding");
    EXPECT_STREQ(names[0x21], "exclamsmall");
    EXPECT_STREQ(names[0x56], "ff");
    pdf_GetBaseEncoding(nullptr, names, "Symbol");
    EXPECT_STREQ(names[0x61], "alpha");
    EXPECT_STREQ(names[0xA0], "Euro");
    // Symbol writes null over the name that earlier tables had left at 0x80.
    EXPECT_EQ(names[0x80], nullptr);
    pdf_GetBaseEncoding(nullptr, names, "ZapfDingbats");
    EXPECT_STREQ(names[0x21], "a1");
    EXPECT_STREQ(names[0xFE], "a191");
}

// Every standard name of the Latin tables reads back as the code page's character.
TEST(Encodings, LatinTablesAgreeWithTheGlyphList) {
    const struct {
        const char* const* table;
        int code;
        int32_t unicode;
    } cases[] = {
        {pdf_WinAnsiEncoding, 0x80, 0x20AC}, {pdf_WinAnsiEncoding, 0x9F, 0x178},  {pdf_WinAnsiEncoding, 0xE9, 0xE9},
        {pdf_WinAnsiEncoding, 0x27, 0x27},   {pdf_WinAnsiEncoding, 0x60, 0x60},   {pdf_MacRomanEncoding, 0x8E, 0xE9},
        {pdf_MacRomanEncoding, 0xD2, 0x201C}, {pdf_MacRomanEncoding, 0xF5, 0x131}, {pdf_SymbolEncoding, 0x44, 0x2206},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.table[c.code], nullptr) << c.code;
        // Each table's name must convert through the glyph list to exactly one value, that code
        // page's character.
        EXPECT_EQ(glyph(c.table[c.code]), (std::vector<int32_t>{c.unicode})) << c.table[c.code];
    }
}

TEST(ToUnicode, TableFromGlyphNames) {
    CMapFile f;
    const char* names[256] = {};
    names[65] = "A";
    names[67] = "nosuchglyph";
    names[68] = "u1F600";
    names[69] = "f_i";
    Pdf_FontUnicode u;
    // With only a names table and no collection or stream, no CMap is made, and a 256-entry table
    // is built. Names that do not resolve, or resolve beyond 16 bits, keep the code itself. "f_i"
    // keeps only its first value, 0x66, and a null name at code 0 gives 0.
    ASSERT_EQ(u.loadToUnicode(f.file(), f.manager(), names, nullptr, Gf_ObjectR()), nullptr);
    EXPECT_FALSE(u.toUnicode);
    ASSERT_EQ(u.toUnicodeCount, 256);
    EXPECT_EQ(u.toUnicodeTable[65], 0x41);
    EXPECT_EQ(u.toUnicodeTable[66], 66);
    EXPECT_EQ(u.toUnicodeTable[67], 67);
    EXPECT_EQ(u.toUnicodeTable[68], 68);  // beyond 16 bits: not cut to a wrong character
    EXPECT_EQ(u.toUnicodeTable[69], 0x66);
    EXPECT_EQ(u.toUnicodeTable[0], 0);
}

TEST(ToUnicode, NothingToGoBy) {
    // A CMap folder without the collections' CMaps.
    const std::string empty = testpaths::tempDir();
    CMapDir dir(empty.c_str());
    CMapFile f;
    Pdf_FontUnicode u;
    // With no names and no CMap to load for the collection, the font gets neither a CMap nor a
    // table.
    EXPECT_EQ(u.loadToUnicode(f.file(), f.manager(), nullptr, "Adobe-Identity", Gf_ObjectR()), nullptr);
    EXPECT_FALSE(u.toUnicode);
    EXPECT_EQ(u.toUnicodeCount, 0);
    EXPECT_FALSE(u.toUnicodeTable);
    // A listed collection whose CMap does not load falls back to the names.
    const char* names[256] = {};
    names[66] = "B";
    EXPECT_EQ(u.loadToUnicode(f.file(), f.manager(), names, "Adobe-Japan1", Gf_ObjectR()), nullptr);
    EXPECT_FALSE(u.toUnicode);
    EXPECT_EQ(u.toUnicodeTable[66], 0x42);
}

TEST(ToUnicode, CollectionUcs2CMap) {
    if (!haveSystemCMaps()) GTEST_SKIP() << "no CMap files installed";
    CMapDir dir(kSystemFolder);
    CMapFile f;
    Pdf_FontUnicode u;
    // With the system CMaps present, the collection's UCS2 CMap is taken from the manager. It is
    // used directly and no table is built.
    ASSERT_EQ(u.loadToUnicode(f.file(), f.manager(), nullptr, "Adobe-Japan1", Gf_ObjectR()), nullptr);
    ASSERT_TRUE(u.toUnicode);
    EXPECT_EQ(u.toUnicode, f.manager()->findByName("Adobe-Japan1-UCS2"));
    EXPECT_EQ(cm(u.toUnicode)->lookup(1), 0x20);
    EXPECT_EQ(cm(u.toUnicode)->lookup(0x22), 0x41);
    EXPECT_EQ(u.toUnicodeCount, 0);
}

TEST(ToUnicode, EmbeddedCMapFollowsItsUsecmap) {
    std::string folder = testpaths::tempDir();
    // The base CMap maps 0000 to 00FF onto 0100 upward, so code 0x42 gives 0x142 through the
    // parent.
    testpaths::writeFile(folder + "/Base-UCS", program("1 beginbfrange <0000> <00FF> <0100> endbfrange"));
    CMapDir dir(folder.c_str());
    CMapFile f;
    f.stream(2, "", program("/Base-UCS usecmap 1 beginbfchar <0041> <0061> endbfchar"));
    f.stream(3, "", program("/Missing usecmap 1 beginbfchar <0041> <0062> endbfchar"));
    Pdf_FontUnicode u;
    ASSERT_EQ(u.loadToUnicode(f.file(), f.manager(), nullptr, "Adobe-Japan1", Gf_ObjectR::newIndirect(2, 0)),
              nullptr);
    Pdf_CMap* m = cm(u.toUnicode);
    ASSERT_TRUE(m);
    // The embedded map's own entry for 0x41 wins over the parent's. Other codes fall through to
    // the parent.
    EXPECT_EQ(m->lookup(0x41), 0x61);
    EXPECT_EQ(m->lookup(0x42), 0x142);
    // A usecmap that does not load leaves the map without a parent.
    Pdf_FontUnicode v;
    ASSERT_EQ(v.loadToUnicode(f.file(), f.manager(), nullptr, nullptr, Gf_ObjectR::newIndirect(3, 0)), nullptr);
    EXPECT_FALSE(cm(v.toUnicode)->parent);
    EXPECT_EQ(cm(v.toUnicode)->lookup(0x41), 0x62);
    // A direct object is not a ToUnicode stream: the names decide.
    Pdf_FontUnicode w;
    const char* names[256] = {};
    // A name object is ignored as a ToUnicode source, so the all-null names array still builds a
    // 256-entry table.
    ASSERT_EQ(w.loadToUnicode(f.file(), f.manager(), names, nullptr, Gf_ObjectR::newName("Identity-H")), nullptr);
    EXPECT_FALSE(w.toUnicode);
    EXPECT_EQ(w.toUnicodeCount, 256);
}

}  // namespace
