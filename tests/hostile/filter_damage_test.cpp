// Truncated and bit-flipped copies of every filter fixture end with an error or a short
// output, within the step bound, the same way at every chunking.
#include <gtest/gtest.h>

#include <string>

#include "filter_harness.h"
#include "filters/filters.h"

using namespace filterharness;

namespace {

struct Fixture {
    const char* file;
    Factory factory;
};

Gf_ObjectR image(int predictor, int colors, int bpc, int columns) {
    return parms({{"Predictor", num(predictor)},
                  {"Colors", num(colors)},
                  {"BitsPerComponent", num(bpc)},
                  {"Columns", num(columns)}});
}

std::vector<Fixture> fixtures() {
    return {
        {"text.zlib", make(gf_NewFlateDec)},
        {"mixed.zlib", make(gf_NewFlateDec)},
        {"mixed.deflate", make(gf_NewFlateDec, parms({{"ZIP", Gf_ObjectR::newBool(true)}}))},
        {"text.lzw", make(gf_NewLZWDec)},
        {"mixed.lzw", make(gf_NewLZWDec)},
        {"mixed-early0.lzw", make(gf_NewLZWDec, parms({{"EarlyChange", num(0)}}))},
        {"mixed.rl", make(gf_NewRLDec)},
        {"text.a85", make(gf_NewA85Dec)},
        {"mixed.a85", make(gf_NewA85Dec)},
        {"mixed.ahx", make(gf_NewAHXDec)},
        {"png-rgb8.zlib", withPredictor(gf_NewFlateDec, image(15, 3, 8, 37))},
        {"png-gray1.zlib", withPredictor(gf_NewFlateDec, image(15, 1, 1, 45))},
        {"png-ga16.zlib", withPredictor(gf_NewFlateDec, image(15, 2, 16, 11))},
        {"tiff-rgb16.zlib", withPredictor(gf_NewFlateDec, image(2, 3, 16, 9))},
        {"tiff-gray4.zlib", withPredictor(gf_NewFlateDec, image(2, 1, 4, 13))},
        // The predictor straight over the rows too, so that its own input is what gets damaged.
        {"png-rgb8.raw", make(gf_NewPredictDec, image(12, 3, 8, 37))},
        {"mixed.bin", make(gf_NewPredictDec, image(2, 3, 8, 100))},
        {"mixed.bin", nullFilter(9000)},
    };
}

TEST(FilterDamage, EveryFixtureSurvivesCutsAndFlips) {
    for (const Fixture& f : fixtures()) {
        std::string data = fixture(f.file);
        // About 16 cuts and 16 flips per fixture, spread over the whole file.
        size_t stride = data.size() / 16 + 1;
        int tried = 0;
        EXPECT_TRUE(survivesDamage(f.factory, data, stride, &tried)) << f.file;
        EXPECT_GE(tried, 24) << f.file;
    }
}

TEST(FilterDamage, CutsAtEveryByteOfTheHeaderAndTail) {
    // The ends of a stream hold the zlib header, the end markers and the last partial group:
    // every cut there is tried.
    for (const Fixture& f : fixtures()) {
        std::string data = fixture(f.file);
        for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(3), data.size() - 1, data.size() - 2,
                           data.size() - 3, data.size() - 4, data.size() - 5, data.size() - 6}) {
            if (cut > data.size()) continue;
            FilterRun r;
            EXPECT_TRUE(runsAgree(f.factory, data.substr(0, cut), &r)) << f.file << " cut at " << cut;
        }
    }
}

TEST(FilterDamage, NoisyInputEndsEveryDecoder) {
    // Bytes from a fixed generator: not one decoder may hang or overrun on them.
    std::string noise;
    uint32_t s = 12345;
    for (int i = 0; i < 6000; ++i) {
        s = s * 1103515245u + 12345u;
        noise += static_cast<char>(s >> 23);
    }
    std::vector<Factory> all = {make(gf_NewFlateDec),
                                make(gf_NewFlateDec, parms({{"ZIP", Gf_ObjectR::newBool(true)}})),
                                make(gf_NewLZWDec),
                                make(gf_NewLZWDec, parms({{"EarlyChange", num(0)}})),
                                make(gf_NewRLDec),
                                make(gf_NewA85Dec),
                                make(gf_NewAHXDec),
                                make(gf_NewPredictDec, image(15, 3, 8, 7)),
                                make(gf_NewPredictDec, image(2, 5, 4, 3)),
                                make(gf_NewPredictDec, image(2, 2, 16, 3))};
    for (size_t i = 0; i < all.size(); ++i) {
        FilterRun r;
        EXPECT_TRUE(runsAgree(all[i], noise, &r)) << "decoder " << i;
    }
}

}  // namespace
