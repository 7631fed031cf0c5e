// Damaged and made-up fax data: every copy ends with gf_ioDone or an error, within the step
// bound, inside its line buffers, the same way at every chunking.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter_harness.h"
#include "filters/filters.h"
#include "paths.h"

using namespace filterharness;

namespace {

Factory fax(Gf_ObjectR params) {
    return [params](Gf_Filter** out) { return gf_NewFaxDec(out, params, Gf_ObjectR()); };
}

Gf_ObjectR yes() { return Gf_ObjectR::newBool(true); }

std::string noise(uint32_t seed, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += static_cast<char>(seed >> 16);
    }
    return out;
}

// Codes as text, most significant bit first, padded with zero bits.
std::string bits(const std::string& text) {
    std::string out;
    int n = 0;
    unsigned acc = 0;
    for (char c : text) {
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

struct Encoding {
    const char* file;
    Gf_ObjectR params;
};

std::vector<Encoding> encodings() {
    auto p = [](int columns, int k) { return parms({{"Columns", num(columns)}, {"K", num(k)}}); };
    Gf_ObjectR eolAlign = p(301, 3);
    eolAlign.putItem("EndOfLine", yes());
    eolAlign.putItem("EncodedByteAlign", yes());
    Gf_ObjectR rows = p(301, -1);
    rows.putItem("EndOfBlock", Gf_ObjectR::newBool(false));
    rows.putItem("Rows", num(96));
    Gf_ObjectR align1d = p(301, 0);
    align1d.putItem("EncodedByteAlign", yes());
    return {
        {"shapes-g4.fax", p(301, -1)},        {"shapes-1d.fax", p(301, 0)},  {"shapes-2d.fax", p(301, 4)},
        {"shapes-2d-eol-align.fax", eolAlign}, {"shapes-g4-rows.fax", rows}, {"shapes-1d-align.fax", align1d},
        {"runs-1d.fax", p(2600, 0)},           {"runs-g4.fax", p(2600, -1)},
    };
}

TEST(FaxDamage, EveryEncodingSurvivesCutsAndFlips) {
    for (const Encoding& e : encodings()) {
        std::string data = testpaths::readFile(testpaths::fixture(std::string("fax/") + e.file));
        size_t stride = data.size() / 24 + 1;
        int tried = 0;
        EXPECT_TRUE(survivesDamage(fax(e.params), data, stride, &tried)) << e.file;
        EXPECT_GE(tried, 40) << e.file;
    }
}

TEST(FaxDamage, NoiseUnderEveryCodingEnds) {
    // Noise read with the wrong line width, as each coding, aligned or not.
    std::vector<Gf_ObjectR> settings;
    for (int columns : {1, 7, 8, 301, 1728, 65536}) {
        for (int k : {-1, 0, 3}) {
            settings.push_back(parms({{"Columns", num(columns)}, {"K", num(k)}}));
            settings.push_back(parms({{"Columns", num(columns)},
                                      {"K", num(k)},
                                      {"EndOfLine", yes()},
                                      {"EncodedByteAlign", yes()},
                                      {"BlackIs1", yes()}}));
        }
    }
    for (size_t i = 0; i < settings.size(); ++i) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            FilterRun r;
            EXPECT_TRUE(runsAgree(fax(settings[i]), noise(seed + 17 * static_cast<uint32_t>(i), 400), &r))
                << "setting " << i << " seed " << seed;
        }
    }
}

TEST(FaxDamage, DegenerateInputsEnd) {
    Gf_ObjectR g4 = parms({{"K", num(-1)}});
    Gf_ObjectR wide = parms({{"K", num(-1)}, {"Columns", num(65536)}});
    struct Case {
        const char* what;
        Gf_ObjectR params;
        std::string data;
    } cases[] = {
        // Fill bits only: dropped one by one, no line and no end code.
        {"zeros", g4, std::string(5000, '\0')},
        {"zeros, one dimension", parms({{"K", num(0)}}), std::string(5000, '\0')},
        // End-of-line codes without lines, more than the end sequence needs.
        {"end-of-line codes", parms({{"K", num(2)}}), std::string(3000, '\x00') + std::string(3, '\x01')},
        // Every bit a whole line of the widest width (8 KB per input bit).
        {"V0 lines", wide, std::string(8, '\xff')},
        // Pass codes over a white reference line move a0 straight to the end of the line.
        {"pass codes", g4, std::string(200, '\x11')},
        // White make-up codes (64) that never terminate, one- and two-dimensionally.
        {"make-up runs", parms({{"K", num(0)}, {"Columns", num(65536)}}), bits(repeat("11011", 800))},
        {"make-up runs in horizontal mode", wide, bits("001" + repeat("11011", 800))},
        // A horizontal pair of zero runs again and again: a0 never moves.
        {"empty horizontal pairs", g4, bits(repeat("001 00110101 0000110111", 300))},
    };
    for (const Case& c : cases) {
        FilterRun r;
        EXPECT_TRUE(runsAgree(fax(c.params), c.data, &r)) << c.what;
        EXPECT_NE(r.outcome, Outcome::Stuck) << c.what;
    }
}

TEST(FaxDamage, HugeColumnsIsRefusedBeforeAllocating) {
    for (int columns : {65537, 1 << 24, 2147483647, -2147483647 - 1}) {
        FilterRun r = runOnce(fax(parms({{"Columns", num(columns)}})), std::string(16, '\xff'), 4096, 8192);
        EXPECT_EQ(r.outcome, Outcome::Failed) << columns;
        EXPECT_EQ(r.message, "constructor: ioerror: bad fax Columns: " + std::to_string(columns));
    }
}

}  // namespace
