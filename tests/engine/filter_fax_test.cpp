// The CCITT fax decoder: Ghostscript's encodings of two bitmaps under every coding option,
// and hand-built bit strings for the line structure, the end conditions and the errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file/file.h"
#include "filter_harness.h"
#include "filters/filters.h"
#include "paths.h"

using namespace filterharness;

namespace {

Factory fax(Gf_ObjectR params) {
    return [params](Gf_Filter** out) { return gf_NewFaxDec(out, params, Gf_ObjectR()); };
}

Gf_ObjectR yes() { return Gf_ObjectR::newBool(true); }
Gf_ObjectR no() { return Gf_ObjectR::newBool(false); }

// Codes written as text, most significant bit first; spaces only separate codes. The last
// byte is padded with zero bits.
std::string bits(const std::string& text) {
    std::string out;
    int n = 0;
    unsigned acc = 0;
    for (char c : text) {
        if (c == ' ') continue;
        acc = (acc << 1) | (c == '1' ? 1u : 0u);
        if (++n == 8) {
            out += static_cast<char>(acc);
            acc = 0;
            n = 0;
        }
    }
    if (n > 0) out += static_cast<char>(acc << (8 - n));
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string invert(std::string s) {
    for (char& c : s) c = static_cast<char>(~c);
    return s;
}

const std::string kEol = "000000000001";

std::string faxFixture(const std::string& name) { return testpaths::readFile(testpaths::fixture("fax/" + name)); }

struct FixtureCase {
    std::string name;
    std::string bitmap;
    Gf_ObjectR params;
    bool blackIs1 = false;
};

// cases.txt: name, bitmap, Columns, then key=value decode parameters.
std::vector<FixtureCase> fixtureCases() {
    std::vector<FixtureCase> cases;
    std::istringstream lines(faxFixture("cases.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        FixtureCase c;
        int columns = 0;
        words >> c.name >> c.bitmap >> columns;
        c.params = parms({{"Columns", num(columns)}});
        std::string kv;
        while (words >> kv) {
            std::string key = kv.substr(0, kv.find('='));
            std::string value = kv.substr(kv.find('=') + 1);
            if (value == "true" || value == "false")
                c.params.putItem(key.c_str(), Gf_ObjectR::newBool(value == "true"));
            else
                c.params.putItem(key.c_str(), num(std::stoi(value)));
            if (key == "BlackIs1") c.blackIs1 = value == "true";
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(CCITTFaxDecode, GhostscriptEncodingsDecodeToTheirBitmaps) {
    std::vector<FixtureCase> cases = fixtureCases();
    ASSERT_GE(cases.size(), 16u);
    for (const FixtureCase& c : cases) {
        std::string expected = faxFixture(c.bitmap + ".raw");
        if (c.blackIs1) expected = invert(expected);
        EXPECT_TRUE(decodesTo(fax(c.params), faxFixture(c.name + ".fax"), expected)) << c.name;
    }
}

TEST(CCITTFaxDecode, WhiteGroup4PageEndsAtTheEndOfBlock) {
    // Each line of a white page is one V0 code against the white line above it.
    Gf_ObjectR g4 = parms({{"K", num(-1)}});
    std::string page = repeat(std::string(216, '\xff'), 5);
    FilterRun r;
    ASSERT_TRUE(runsAgree(fax(g4), bits("11111" + kEol + kEol) + "tail", &r));
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output, page);
    EXPECT_EQ(r.unread, 4u);
    // Without the end-of-block code the data ends with the input.
    EXPECT_TRUE(decodesTo(fax(g4), bits("11111"), page));
}

TEST(CCITTFaxDecode, MixedCodingFollowsKOrTheTagBits) {
    // 16 columns: W4 B8 W4 one-dimensionally, the same line as three V0 codes below it.
    const std::string line1d = "1011 000101 1011";
    const std::string row = "\xf0\x0f";
    std::string data = bits(line1d + " 111 " + line1d + " 111");
    EXPECT_TRUE(decodesTo(fax(parms({{"K", num(2)}, {"Columns", num(16)}})), data, repeat(row, 4)));
    // Read as all one-dimensional, the V0 codes are white runs of 7 that overflow the line.
    EXPECT_TRUE(failsWith(fax(parms({{"K", num(0)}, {"Columns", num(16)}})), data, "ioerror: overflow in 1d faxd"));
    // With end-of-line codes the bit after each code chooses: 1 one-dimensional, 0 two.
    std::string tagged = bits(kEol + "1 " + line1d + kEol + "0 111 " + kEol + "0 111 " + kEol + "1 " + line1d);
    EXPECT_TRUE(decodesTo(fax(parms({{"K", num(4)}, {"Columns", num(16)}, {"EndOfLine", yes()}})), tagged,
                          repeat(row, 4)));
}

TEST(CCITTFaxDecode, ByteAlignedLinesSkipTheirFillBits) {
    const std::string line = "1011 000101 1011";  // 14 bits: two fill bits follow each line
    const std::string rows = repeat("\xf0\x0f", 3);
    Gf_ObjectR aligned = parms({{"Columns", num(16)}, {"EncodedByteAlign", yes()}});
    EXPECT_TRUE(decodesTo(fax(aligned), bits(repeat(line + "00", 3)), rows));
    // Unaligned, the fill bits would be read as the start of the next line's first code.
    FilterRun r = runOnce(fax(parms({{"Columns", num(16)}})), bits(repeat(line + "00", 3)), 4096, 8192);
    EXPECT_NE(r.output, rows);
    // With end-of-line codes the fill stands before each code so that the code ends on a
    // byte boundary; more fill than needed is dropped too.
    Gf_ObjectR eols = parms({{"Columns", num(16)}, {"EncodedByteAlign", yes()}, {"EndOfLine", yes()}});
    std::string withEol = bits("0000" + kEol + line + "000000" + kEol + line + "000000 00000000" + kEol + line);
    EXPECT_TRUE(decodesTo(fax(eols), withEol, rows));
}

TEST(CCITTFaxDecode, RowsEndsTheDataWithoutEndOfBlock) {
    // Twelve white lines of eight pixels (W8, five bits each); Rows stops after ten of them.
    std::string data = bits(repeat("10011", 12)) + "tail";
    Gf_ObjectR tenRows = parms({{"Columns", num(8)}, {"Rows", num(10)}, {"EndOfBlock", no()}});
    FilterRun r;
    ASSERT_TRUE(runsAgree(fax(tenRows), data, &r));
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output, std::string(10, '\xff'));
    // 50 bits were read: the eighth byte and the tail were not touched.
    EXPECT_EQ(r.unread, 5u);
    // With EndOfBlock, Rows does not stop the data.
    Gf_ObjectR eob = parms({{"Columns", num(8)}, {"Rows", num(10)}});
    EXPECT_TRUE(runsAgree(fax(eob), bits(repeat("10011", 12)), &r));
    EXPECT_EQ(r.output, std::string(12, '\xff'));
    // A negative count is no count.
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", num(8)}, {"Rows", num(-3)}, {"EndOfBlock", no()}})),
                          bits(repeat("10011", 12)), std::string(12, '\xff')));
}

TEST(CCITTFaxDecode, InputEndingInsideALineEmitsThePartialLine) {
    Gf_ObjectR c16 = parms({{"Columns", num(16)}});
    // W4 B8 and then nothing: the rest of the line is white.
    EXPECT_TRUE(decodesTo(fax(c16), bits("1011 000101"), "\xf0\x0f"));
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", num(16)}, {"K", num(-1)}})), bits("001 1011 000101"),
                          "\xf0\x0f"));
    // The data ends inside the black code (000101): the zero bits after the end are no data,
    // so no run is made up from them.
    EXPECT_TRUE(decodesTo(fax(c16), bits("1011 0001"), "\xff\xff"));
    // A line ended early by an end-of-line code goes out as it stands.
    EXPECT_TRUE(decodesTo(fax(c16), bits("1011 000101" + kEol + "1011 000101 1011"), "\xf0\x0f\xf0\x0f"));
}

TEST(CCITTFaxDecode, BlackIs1KeepsTheDecodedBits) {
    std::string data = bits("1011 000101 1011");
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", num(16)}, {"BlackIs1", yes()}})), data, "\x0f\xf0"));
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", num(16)}, {"BlackIs1", no()}})), data, "\xf0\x0f"));
    // The bits after the last column are white either way.
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", num(12)}, {"BlackIs1", yes()}})), bits("1011 000101"),
                          std::string("\x0f\xf0", 2)));
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", num(12)}})), bits("1011 000101"), std::string("\xf0\x0f", 2)));
}

TEST(CCITTFaxDecode, DamagedCodesFail) {
    struct Case {
        const char* what;
        Gf_ObjectR params;
        std::string data;
        std::string error;
        std::string output;  // lines emitted before the failure
    };
    Gf_ObjectR c8 = parms({{"Columns", num(8)}});
    Gf_ObjectR g4c8 = parms({{"Columns", num(8)}, {"K", num(-1)}});
    Gf_ObjectR g4c16 = parms({{"Columns", num(16)}, {"K", num(-1)}});
    std::vector<Case> cases = {
        {"white run of 9 in 8 columns", c8, bits("10100"), "ioerror: overflow in 1d faxd", ""},
        {"second line overflows", c8, bits("10011 10100"), "ioerror: overflow in 1d faxd", "\xff"},
        {"horizontal run of 9", g4c8, bits("001 10100 0000110111"), "ioerror: overflow in 2d faxd", ""},
        {"VR3 past the line", g4c8, bits("0000011"), "ioerror: overflow in 2d faxd", ""},
        // Line 0 is W8 B2 W6; on line 1, H W6 B1 leaves a0 at 7 and b1 at 8: VL3 points to 5.
        {"VL3 before a0", g4c16, bits("001 10011 11 1" " 001 1110 010 0000010"), "ioerror: invalid code in 2d faxd",
         "\xff\x3f"},
        {"uncompressed mode", g4c8, bits("0000001111"), "ioerror: uncompressed data in faxd", ""},
        {"eight zeros in a white code", c8, bits("00000000 1000"), "ioerror: negative code in 1d faxd", ""},
        {"eight zeros in a horizontal run", g4c8, bits("001 00000000 1000"), "ioerror: negative code in 2d faxd", ""},
        {"seven zeros as a mode code", g4c8, bits("0000000 10000"), "ioerror: invalid code in 2d faxd (-2)", ""},
    };
    for (const Case& c : cases) {
        FilterRun r;
        ASSERT_TRUE(runsAgree(fax(c.params), c.data, &r)) << c.what;
        EXPECT_EQ(r.outcome, Outcome::Failed) << c.what;
        EXPECT_EQ(r.message, c.error) << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
    }
}

TEST(CCITTFaxDecode, ParametersAndTheirChecks) {
    // No parameters: K 0 and 1728 columns; W1728 is the make-up code 1728 and W0.
    EXPECT_TRUE(decodesTo(fax(Gf_ObjectR()), bits("010011011 00110101"), std::string(216, '\xff')));
    // A real Columns is rounded; a Columns that is no number keeps the default.
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", Gf_ObjectR::newReal(7.6)}})), bits("10011"), "\xff"));
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", Gf_ObjectR::newName("Wide")}})), bits("010011011 00110101"),
                          std::string(216, '\xff')));
    // The widest line accepted, one V0 code per line.
    EXPECT_TRUE(decodesTo(fax(parms({{"Columns", num(65536)}, {"K", num(-1)}})), bits("11"),
                          std::string(2 * 8192, '\xff')));
    // Columns sizes the line buffers: beyond any real page, or not positive, is refused.
    for (int columns : {0, -1, -1728, 65537, 1 << 30, 2147483647}) {
        Gf_Filter* f = nullptr;
        Gf_Error* e = gf_NewFaxDec(&f, parms({{"Columns", num(columns)}}), Gf_ObjectR());
        ASSERT_NE(e, nullptr) << columns;
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(std::string(e->message), "ioerror: bad fax Columns: " + std::to_string(columns));
    }
    Gf_Filter* f = nullptr;
    EXPECT_NE(gf_NewFaxDec(&f, parms({{"Columns", Gf_ObjectR::newReal(1e12)}}), Gf_ObjectR()), nullptr);
    EXPECT_EQ(f, nullptr);
}

TEST(CCITTFaxDecode, StreamDictionariesBuildIt) {
    for (const char* name : {"CCITTFaxDecode", "CCF"}) {
        Gf_ObjectR dict = parms({{"Filter", Gf_ObjectR::newName(name)},
                                 {"DecodeParms", parms({{"K", num(-1)}, {"Columns", num(16)}})}});
        Factory build = [dict](Gf_Filter** out) { return pdf_BuildInlineImageFilter(out, dict); };
        Gf_FilterRef f;
        ASSERT_EQ(build(f.out()), nullptr) << name;
        EXPECT_STREQ(f->name, "FaxDec");
        // The parameters reach the decoder: two lines of 16 columns of Group 4 data.
        EXPECT_TRUE(decodesTo(build, bits("1 1"), std::string(4, '\xff'))) << name;
    }
}

}  // namespace
