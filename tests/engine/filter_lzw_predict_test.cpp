// The LZW decoder and the predictor decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter_harness.h"
#include "filters/filters.h"

using namespace filterharness;

namespace {

// Packs codes most significant bit first, with the width a decoder uses for each of them.
std::string lzwCodes(const std::vector<int>& codes, int early = 1) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0, width = 9, next = 258;
    bool hasPrev = false;
    for (int c : codes) {
        acc = (acc << width) | static_cast<uint32_t>(c);
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(acc >> (bits - 8));
            bits -= 8;
        }
        if (c == 256) {
            width = 9;
            next = 258;
            hasPrev = false;
        } else {
            if (hasPrev && next < 4096) {
                next++;
                if (next >= (1 << width) - early && width < 12) width++;
            }
            hasPrev = true;
        }
    }
    if (bits > 0) out += static_cast<char>(acc << (8 - bits));
    return out;
}

std::vector<std::string> warnings;
void keepWarning(const char* text) { warnings.emplace_back(text); }

struct WarningCatcher {
    WarningCatcher() {
        warnings.clear();
        old = gf_SetWarnSink(keepWarning);
    }
    ~WarningCatcher() { gf_SetWarnSink(old); }
    Gf_WarnSink old;
};

TEST(LZWDecode, GhostscriptFixtures) {
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec), fixture("text.lzw"), fixture("text.txt")));
    // Long enough to fill the table several times over, so clear codes and 12-bit codes occur.
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec), fixture("mixed.lzw"), fixture("mixed.bin")));
    // Any non-zero EarlyChange counts as 1.
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec, parms({{"EarlyChange", num(2)}})), fixture("mixed.lzw"),
                          fixture("mixed.bin")));
}

TEST(LZWDecode, EarlyChangeZeroWidensOneCodeLater) {
    Gf_ObjectR late = parms({{"EarlyChange", num(0)}});
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec, late), fixture("mixed-early0.lzw"), fixture("mixed.bin")));
    FilterRun wrong = runOnce(make(gf_NewLZWDec), fixture("mixed-early0.lzw"), 4096, 8192);
    EXPECT_NE(wrong.output, fixture("mixed.bin"));

    // After a clear, 254 single-byte codes define entries 258 to 510; the end code after
    // them is 10 bits wide with EarlyChange 1 but still 9 bits wide with EarlyChange 0.
    std::vector<int> codes = {256};
    for (int i = 0; i < 254; ++i) codes.push_back('a' + i % 3);
    codes.push_back(257);
    std::string expected;
    for (size_t i = 1; i + 1 < codes.size(); ++i) expected += static_cast<char>(codes[i]);
    EXPECT_NE(lzwCodes(codes, 1), lzwCodes(codes, 0));
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec), lzwCodes(codes, 1), expected));
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec, late), lzwCodes(codes, 0), expected));
}

TEST(LZWDecode, StringCodesAndTheCodeBeingDefined) {
    // 258 = "AB", 259 = "BA"; 260 is the entry being defined: "AB" + 'A'.
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec), lzwCodes({256, 'A', 'B', 258, 260, 257}), "ABABABA"));
    // No clear code at the start, and no end code: the data ends with the input.
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec), lzwCodes({'A', 'B', 258}), "ABAB"));
}

TEST(LZWDecode, BytesAfterTheEndCodeStayUnread) {
    FilterRun r;
    ASSERT_TRUE(runsAgree(make(gf_NewLZWDec), lzwCodes({256, 'A', 257}) + "tail", &r));
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output, "A");
    EXPECT_EQ(r.unread, 4u);
}

TEST(LZWDecode, UndefinedCodesEndTheDataWithAWarning) {
    struct Case {
        std::vector<int> codes;
        std::string output;
    } cases[] = {
        // Beyond the next free code (260).
        {{256, 'A', 'B', 'C', 300, 'D', 257}, "ABC"},
        // A string code right after a clear code, and as the very first code.
        {{256, 'A', 256, 258, 'C', 257}, "A"},
        {{259, 'A', 257}, ""},
    };
    for (const Case& c : cases) {
        WarningCatcher catcher;
        FilterRun r;
        ASSERT_TRUE(runsAgree(make(gf_NewLZWDec), lzwCodes(c.codes), &r));
        EXPECT_EQ(r.outcome, Outcome::Done);
        EXPECT_EQ(r.output, c.output);
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings[0], "out of range code encountered in lzw decode");
    }
}

TEST(LZWDecode, FullTableTakesNoMoreEntries) {
    // Without a clear code the table fills at entry 4095 and decoding goes on with 12-bit
    // codes; the last entry (4095) still reads as the string it was given.
    std::vector<int> codes(6000, 'A');
    codes.push_back(4095);
    codes.push_back(257);
    WarningCatcher catcher;
    EXPECT_TRUE(decodesTo(make(gf_NewLZWDec), lzwCodes(codes), std::string(6002, 'A')));
    EXPECT_TRUE(warnings.empty());
}

TEST(Predictor, PngUpAndTiffExamples) {
    Gf_ObjectR png = parms({{"Predictor", num(12)}, {"Columns", num(3)}});
    EXPECT_TRUE(decodesTo(make(gf_NewPredictDec, png), "\x02\x01\x02\x03\x02\x01\x01\x01", "\x01\x02\x03\x02\x03\x04"));
    // A partial last row is dropped.
    EXPECT_TRUE(decodesTo(make(gf_NewPredictDec, png), "\x02\x01\x02\x03\x02\x01", "\x01\x02\x03"));

    Gf_ObjectR tiff = parms({{"Predictor", num(2)}, {"Colors", num(3)}, {"Columns", num(2)}});
    EXPECT_TRUE(decodesTo(make(gf_NewPredictDec, tiff), "\x0a\x14\x1e\x01\x02\x03", "\x0a\x14\x1e\x0b\x16\x21"));
    EXPECT_TRUE(decodesTo(make(gf_NewPredictDec, tiff), "\x0a\x14\x1e\x01\x02\x03\x05", "\x0a\x14\x1e\x0b\x16\x21"));

    // Predictor 1 copies whole rows.
    Gf_ObjectR none = parms({{"Predictor", num(1)}, {"Columns", num(4)}});
    EXPECT_TRUE(decodesTo(make(gf_NewPredictDec, none), "abcdefghij", "abcdefgh"));
}

TEST(Predictor, PngFixturesWithEveryRowTag) {
    struct Case {
        const char* name;
        int colors, bpc, columns;
    } cases[] = {{"png-rgb8", 3, 8, 37}, {"png-gray1", 1, 1, 45}, {"png-ga16", 2, 16, 11}};
    for (const Case& c : cases) {
        // The row tags decide; any predictor from 10 up reads them.
        for (int predictor : {10, 12, 15}) {
            Gf_ObjectR p = parms({{"Predictor", num(predictor)},
                                  {"Colors", num(c.colors)},
                                  {"BitsPerComponent", num(c.bpc)},
                                  {"Columns", num(c.columns)}});
            std::string name = c.name;
            EXPECT_TRUE(decodesTo(withPredictor(gf_NewFlateDec, p), fixture(name + ".zlib"), fixture(name + ".raw")))
                << name << " predictor " << predictor;
        }
    }
}

TEST(Predictor, TiffFixturesAtEverySampleSize) {
    struct Case {
        const char* name;
        int colors, bpc, columns;
    } cases[] = {{"tiff-rgb8", 3, 8, 19}, {"tiff-rgb16", 3, 16, 9}, {"tiff-gray4", 1, 4, 13}, {"tiff-cmyk2", 4, 2, 7}};
    for (const Case& c : cases) {
        Gf_ObjectR p = parms({{"Predictor", num(2)},
                              {"Colors", num(c.colors)},
                              {"BitsPerComponent", num(c.bpc)},
                              {"Columns", num(c.columns)}});
        std::string name = c.name;
        EXPECT_TRUE(decodesTo(withPredictor(gf_NewFlateDec, p), fixture(name + ".zlib"), fixture(name + ".raw")))
            << name;
    }
}

TEST(Predictor, SixteenBitTiffCarriesAcrossBytes) {
    // 0x00FF + 0x0001 = 0x0100: the carry goes into the high byte of the sample.
    Gf_ObjectR p = parms({{"Predictor", num(2)}, {"BitsPerComponent", num(16)}, {"Columns", num(3)}});
    EXPECT_TRUE(decodesTo(make(gf_NewPredictDec, p), std::string("\x00\xff\x00\x01\xff\xff", 6),
                          std::string("\x00\xff\x01\x00\x00\xff", 6)));
}

TEST(Predictor, RefusesParametersItCannotHandle) {
    struct Case {
        std::vector<std::pair<const char*, int>> items;
        const char* message;
    } cases[] = {
        {{{"Predictor", 3}}, "ioerror: bad predictor type: 3"},
        {{{"Predictor", 9}}, "ioerror: bad predictor type: 9"},
        {{{"Predictor", 0}}, "ioerror: bad predictor type: 0"},
        {{{"Predictor", 12}, {"Colors", 0}}, "ioerror: bad predictor Colors: 0"},
        {{{"Predictor", 12}, {"Colors", 33}}, "ioerror: bad predictor Colors: 33"},
        {{{"Predictor", 2}, {"BitsPerComponent", 3}}, "ioerror: bad predictor BitsPerComponent: 3"},
        {{{"Predictor", 2}, {"BitsPerComponent", 32}}, "ioerror: bad predictor BitsPerComponent: 32"},
        {{{"Predictor", 12}, {"Columns", 0}}, "ioerror: bad predictor Columns: 0"},
        {{{"Predictor", 12}, {"Columns", -4}}, "ioerror: bad predictor Columns: -4"},
        // 32 colours of 16 bits over 2^31-1 columns: far beyond any row an image has.
        {{{"Predictor", 12}, {"Colors", 32}, {"BitsPerComponent", 16}, {"Columns", 2147483647}},
         "ioerror: predictor row too large"},
    };
    for (const Case& c : cases) {
        Gf_ObjectR p = Gf_ObjectR::newDict();
        for (const auto& kv : c.items) p.putItem(kv.first, num(kv.second));
        Gf_Filter* f = reinterpret_cast<Gf_Filter*>(1);
        Gf_Error* e = gf_NewPredictDec(&f, p);
        ASSERT_TRUE(gf_IsFailure(e)) << c.message;
        EXPECT_STREQ(e->message, c.message);
        EXPECT_EQ(f, nullptr);
    }
}

TEST(Predictor, UnknownPngTagFails) {
    Gf_ObjectR p = parms({{"Predictor", num(12)}, {"Columns", num(2)}});
    EXPECT_TRUE(failsWith(make(gf_NewPredictDec, p), std::string("\x00\x01\x02\x05\x01\x01", 6), "ioerror: bad png predictor tag: 5"));
}

}  // namespace
