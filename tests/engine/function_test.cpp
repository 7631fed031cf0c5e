// Sampled, exponential and stitching functions: loading through the resource manager, the
// checks of each loader, and evaluation against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "function_fixture.h"
#include "objects/packobj.h"

using functest::eval;
using functest::evalFailure;
using functest::fn;
using functest::FunctionFile;

namespace {

// Values packed most significant bit first at the given width, without padding.
std::string pack(const std::vector<uint32_t>& values, int width) {
    std::string out;
    uint64_t acc = 0;
    int held = 0;
    for (uint32_t v : values) {
        acc = (acc << width) | (width == 32 ? v : (v & ((1u << width) - 1)));
        held += width;
        while (held >= 8) {
            out += static_cast<char>((acc >> (held - 8)) & 0xff);
            held -= 8;
        }
    }
    if (held > 0) out += static_cast<char>((acc << (8 - held)) & 0xff);
    return out;
}

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Type 0

TEST(SampledFunction, InterpolatesAndClampsOneInput) {
    FunctionFile f;
    f.stream(5, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", bytes({0, 255}));
    Pdf_ResourceR r = f.take(5);
    ASSERT_TRUE(r) << gf_GetError()->message;
    EXPECT_EQ(fn(r)->functionType, 0);
    EXPECT_EQ(fn(r)->m, 1);
    EXPECT_EQ(fn(r)->n, 1);
    EXPECT_EQ(fn(r)->samples, (std::vector<uint32_t>{0, 255}));
    struct Case {
        double in, out;
    } cases[] = {{0.25, 63.75 / 255}, {0, 0}, {1, 1}, {2, 1}, {-1, 0}, {0.5, 127.5 / 255}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(eval(r, {c.in})[0], c.out) << "input " << c.in;
}

TEST(SampledFunction, ReadsEveryWidth) {
    // Each width reads back its own values through Decode = [0 max]: the bit reader carries
    // bits across sample points, and the byte widths read big-endian.
    for (int width : {1, 2, 4, 8, 12, 16, 24, 32}) {
        SCOPED_TRACE("BitsPerSample " + std::to_string(width));
        uint64_t max = (uint64_t(1) << width) - 1;
        std::vector<uint32_t> values;
        for (int i = 0; i < 11; ++i) values.push_back(static_cast<uint32_t>((max * static_cast<uint64_t>(i * 7 % 11)) / 10));
        values.back() = static_cast<uint32_t>(max);
        // Written as a real: an integer token beyond the int range would be clamped.
        std::string m = std::to_string(max) + ".0";
        FunctionFile f;
        f.stream(5,
                 "/FunctionType 0 /Domain [0 10] /Range [0 " + m + "] /Decode [0 " + m + "] /Size [11] /BitsPerSample " +
                     std::to_string(width),
                 pack(values, width));
        Pdf_ResourceR r = f.take(5);
        ASSERT_TRUE(r) << gf_GetError()->message;
        EXPECT_EQ(fn(r)->samples, values);
        for (int i = 0; i < 11; ++i) EXPECT_NEAR(eval(r, {double(i)})[0], values[i], max * 1e-12) << "point " << i;
    }
}

TEST(SampledFunction, BitReaderExamples) {
    // Four bits: one byte 0x1F holds both samples 1 and 15. The last sample's bits are already
    // held when the data ends: it must still be read.
    FunctionFile f;
    f.stream(5, "/FunctionType 0 /Domain [0 1] /Range [0 15] /Decode [0 15] /Size [2] /BitsPerSample 4", bytes({0x1f}));
    // Twelve bits: AB CD EF gives 0xABC and 0xDEF.
    f.stream(6, "/FunctionType 0 /Domain [0 1] /Range [0 4095] /Decode [0 4095] /Size [2] /BitsPerSample 12",
             bytes({0xab, 0xcd, 0xef}));
    Pdf_ResourceR four = f.take(5), twelve = f.take(6);
    ASSERT_TRUE(four && twelve) << gf_GetError()->message;
    EXPECT_EQ(fn(four)->samples, (std::vector<uint32_t>{1, 15}));
    EXPECT_EQ(fn(twelve)->samples, (std::vector<uint32_t>{0xabc, 0xdef}));
    EXPECT_DOUBLE_EQ(eval(four, {1})[0], 15);
}

TEST(SampledFunction, MultilinearOverSeveralInputsAndOutputs) {
    // Two inputs, Size [3 2], two outputs; samples listed with the first input fastest and the
    // outputs of one point adjacent: point (i, j) holds (10 i + 100 j, 200 - 50 i).
    std::vector<uint32_t> v;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            v.push_back(static_cast<uint32_t>(10 * i + 100 * j));
            v.push_back(static_cast<uint32_t>(200 - 50 * i));
        }
    FunctionFile f;
    f.stream(5,
             "/FunctionType 0 /Domain [0 2 0 1] /Range [0 255 0 255] /Decode [0 255 0 255] /Size [3 2] "
             "/BitsPerSample 8",
             pack(v, 8));
    // Encode maps the first input backwards: x = 0 reads grid column 2.
    f.stream(6,
             "/FunctionType 0 /Domain [0 2 0 1] /Range [0 255 0 255] /Decode [0 255 0 255] /Size [3 2] "
             "/Encode [2 0 0 1] /BitsPerSample 8",
             pack(v, 8));
    Pdf_ResourceR r = f.take(5), back = f.take(6);
    ASSERT_TRUE(r && back) << gf_GetError()->message;
    // Both outputs are linear in the grid coordinates, so interpolation reproduces them.
    struct Case {
        double x, y;
    } cases[] = {{0, 0}, {2, 1}, {0.5, 0.5}, {1.25, 0.75}, {1.999, 0.001}, {1, 0}};
    for (const Case& c : cases) {
        std::vector<double> o = eval(r, {c.x, c.y});
        EXPECT_NEAR(o[0], 10 * c.x + 100 * c.y, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(o[1], 200 - 50 * c.x, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(eval(back, {c.x, c.y})[1], 200 - 50 * (2 - c.x), 1e-9);
    }
    // A non-linear grid: the corner values of one cell and the bilinear blend by hand.
    FunctionFile g;
    g.stream(5, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", bytes({0, 255, 51, 102}));
    Pdf_ResourceR cell = g.take(5);
    ASSERT_TRUE(cell);
    // (0.25, 0.5): bottom row 0 + 0.25 * 255 = 63.75, top row 51 + 0.25 * 51 = 63.75, blend 63.75.
    EXPECT_NEAR(eval(cell, {0.25, 0.5})[0], 63.75 / 255, 1e-12);
    // (0.5, 0.25): rows 127.5 and 76.5, blend 127.5 * 0.75 + 76.5 * 0.25 = 114.75.
    EXPECT_NEAR(eval(cell, {0.5, 0.25})[0], 114.75 / 255, 1e-12);
}

TEST(SampledFunction, ManyInputsMatchTheWeightedSumOfCorners) {
    // Seven inputs of Size 2 (beyond the four that a small corner buffer covers) and one of
    // Size 1. The interpolated value equals the sum over the corners weighted by products of t
    // and 1 - t.
    const int m = 8;
    std::vector<uint32_t> v;
    for (int p = 0; p < 128; ++p) v.push_back(static_cast<uint32_t>((p * 37 + 11) % 256));
    std::string domain, size;
    for (int i = 0; i < m; ++i) {
        domain += "0 1 ";
        size += i == 3 ? "1 " : "2 ";
    }
    FunctionFile f;
    f.stream(5, "/FunctionType 0 /Domain [" + domain + "] /Range [0 255] /Decode [0 255] /Size [" + size + "] /BitsPerSample 8",
             pack(v, 8));
    Pdf_ResourceR r = f.take(5);
    ASSERT_TRUE(r) << gf_GetError()->message;
    const std::vector<double> in = {0.1, 0.9, 0.5, 0.7, 0.0, 0.33, 1.0, 0.25};
    double expect = 0;
    for (int p = 0; p < 128; ++p) {
        double w = 1;
        int bit = 0;
        for (int i = 0; i < m; ++i) {
            if (i == 3) continue;  // Size 1: always grid coordinate 0
            w *= ((p >> bit) & 1) ? in[i] : 1 - in[i];
            ++bit;
        }
        expect += w * v[p];
    }
    EXPECT_NEAR(eval(r, in)[0], expect, 1e-9);
    // On grid points the value is the sample itself.
    EXPECT_DOUBLE_EQ(eval(r, {1, 0, 1, 0.5, 0, 0, 0, 1})[0], v[1 + 4 + 64]);
}

TEST(SampledFunction, LoaderChecks) {
    const std::string head = "/FunctionType 0 /Domain [0 1] /Range [0 1] ";
    struct Case {
        const char* what;
        std::string entries;
        std::string data;
        const char* message;
    } cases[] = {
        {"BitsPerSample 3", "/Size [2] /BitsPerSample 3", bytes({0, 0}), "Syntax Error: sample function"},
        {"BitsPerSample missing", "/Size [2]", bytes({0, 0}), "Syntax Error: sample function"},
        {"Size too short", "/Size [] /BitsPerSample 8", bytes({0, 0}), "Syntax Error: sample function"},
        {"Size not an array", "/Size 2 /BitsPerSample 8", bytes({0, 0}), "Syntax Error: sample function"},
        {"Size 0", "/Size [0] /BitsPerSample 8", "", "Syntax Error: sample function"},
        {"Size negative", "/Size [-4] /BitsPerSample 8", "", "Syntax Error: sample function"},
        {"Encode length", "/Size [2] /BitsPerSample 8 /Encode [0 1 2]", bytes({0, 0}), "Syntax Error: sample function"},
        {"Decode length", "/Size [2] /BitsPerSample 8 /Decode [0]", bytes({0, 0}), "Syntax Error: sample function"},
        {"one byte short", "/Size [3] /BitsPerSample 8", bytes({0, 0}), "Syntax Error: too few samples in function"},
        {"half a 16-bit sample", "/Size [2] /BitsPerSample 16", bytes({0, 0, 7}),
         "Syntax Error: too few samples in function"},
        {"12 bits short by a nibble", "/Size [2] /BitsPerSample 12", bytes({1, 2}),
         "Syntax Error: too few samples in function"},
        {"no data", "/Size [1] /BitsPerSample 32", "", "Syntax Error: too few samples in function"},
    };
    FunctionFile f;
    int num = 10;
    for (const Case& c : cases) f.stream(num++, head + c.entries, c.data);
    num = 10;
    for (const Case& c : cases) EXPECT_EQ(f.failure(num++), c.message) << c.what;
    // A sampled function must be a stream.
    FunctionFile d;
    d.dict(5, "<< " + head + "/Size [2] /BitsPerSample 8 >>");
    EXPECT_FALSE(d.take(5));
}

TEST(SampledFunction, ZeroWidthDomainReadsTheFirstPoint) {
    // Domain [0.5 0.5]: the encoding divides by zero; the result must still index the grid.
    FunctionFile f;
    f.stream(5, "/FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8", bytes({51, 255}));
    Pdf_ResourceR r = f.take(5);
    ASSERT_TRUE(r);
    for (double x : {0.0, 0.5, 1.0, std::nan("")}) EXPECT_DOUBLE_EQ(eval(r, {x})[0], 0.2) << x;
}

// ---------------------------------------------------------------------------------------------
// Type 2

TEST(ExponentialFunction, Evaluates) {
    FunctionFile f;
    f.dict(5, "<< /FunctionType 2 /Domain [0 1] /N 0.5 >>");
    f.dict(6, "<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>");
    f.dict(7, "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0.5 1] /C1 [1 0.5 0] >>");
    f.dict(8, "<< /FunctionType 2 /Domain [0 2] /N 2 /C0 [0] /C1 [1] /Range [0 0.5] >>");
    f.dict(9, "<< /FunctionType 2 /Domain [-2 2] /N -1 >>");
    f.dict(10, "<< /FunctionType 2 /Domain [-2 2] /N 3 /Range [0 1 0 1 0 1] >>");
    Pdf_ResourceR sqrtF = f.take(5), neg = f.take(6), three = f.take(7), clamped = f.take(8), inv = f.take(9),
                  cube = f.take(10);
    ASSERT_TRUE(sqrtF && neg && three && clamped && inv && cube) << gf_GetError()->message;

    // Without C0 and C1: 0 + x^N * (1 - 0), one output.
    EXPECT_EQ(fn(sqrtF)->n, 1);
    EXPECT_DOUBLE_EQ(eval(sqrtF, {0.25})[0], 0.5);
    // The input is clamped first: -1 with Domain [0 1] is 0.
    EXPECT_DOUBLE_EQ(eval(sqrtF, {-1})[0], 0);
    // A fractional exponent of a negative input is an error.
    EXPECT_EQ(evalFailure(neg, {-1}), "RangeCheck: exponential function");
    EXPECT_DOUBLE_EQ(eval(neg, {0.64})[0], 0.8);
    // C0 and C1 give the outputs; their length replaces n.
    EXPECT_EQ(fn(three)->n, 3);
    std::vector<double> o = eval(three, {0.25});
    EXPECT_DOUBLE_EQ(o[0], 0.25);
    EXPECT_DOUBLE_EQ(o[1], 0.5);
    EXPECT_DOUBLE_EQ(o[2], 0.75);
    // Range clamps the outputs.
    EXPECT_DOUBLE_EQ(eval(clamped, {0.5})[0], 0.25);
    EXPECT_DOUBLE_EQ(eval(clamped, {2})[0], 0.5);
    // A negative exponent at 0 is an error; elsewhere it is defined.
    EXPECT_EQ(evalFailure(inv, {0}), "RangeCheck: exponential function");
    EXPECT_DOUBLE_EQ(eval(inv, {-0.5})[0], -2);
    // C0 absent: one output, whatever Range said.
    EXPECT_EQ(fn(cube)->n, 1);
    EXPECT_DOUBLE_EQ(eval(cube, {-1})[0], 0);
    EXPECT_DOUBLE_EQ(eval(cube, {0.5})[0], 0.125);
}

TEST(ExponentialFunction, LoaderChecks) {
    struct Case {
        const char* what;
        const char* dict;
    } cases[] = {
        {"two inputs", "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>"},
        {"N missing", "<< /FunctionType 2 /Domain [0 1] >>"},
        {"N a name", "<< /FunctionType 2 /Domain [0 1] /N /One >>"},
        {"C1 length", "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1] >>"},
        {"C1 missing for two outputs", "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] >>"},
    };
    FunctionFile f;
    int num = 10;
    for (const Case& c : cases) f.dict(num++, c.dict);
    num = 10;
    for (const Case& c : cases) EXPECT_EQ(f.failure(num++), "Syntax Error: exponential function") << c.what;
}

// ---------------------------------------------------------------------------------------------
// Type 3

TEST(StitchingFunction, SelectsAndEncodes) {
    FunctionFile f;
    f.dict(5, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [6 0 R 7 0 R] >>");
    f.dict(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    f.dict(7, "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [10] /C1 [20] >>");
    // Three pieces with equal bounds (an empty middle piece), a reversed Encode and a direct
    // sub-function.
    f.dict(8,
           "<< /FunctionType 3 /Domain [0 4] /Bounds [2 2] /Encode [1 0 0 1 0 2] /Functions [6 0 R 7 0 R "
           "<< /FunctionType 2 /Domain [0 2] /N 2 >>] >>");
    Pdf_ResourceR r = f.take(5);
    ASSERT_TRUE(r) << gf_GetError()->message;
    EXPECT_EQ(fn(r)->k, 2);
    EXPECT_EQ(fn(r)->n, 1);
    struct Case {
        double in, out;
    } cases[] = {
        {0.5, 10},   // the bound belongs to the second piece, t = 0
        {0.25, 0.5},  // first piece, t = 0.5
        {0.75, 15},
        {0, 0},
        {1, 20},
        {-3, 0},  // clamped to the domain
        {7, 20},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(eval(r, {c.in})[0], c.out) << "input " << c.in;

    Pdf_ResourceR three = f.take(8);
    ASSERT_TRUE(three) << gf_GetError()->message;
    EXPECT_DOUBLE_EQ(eval(three, {0.5})[0], 0.75);  // first piece, t = 1 - 0.25
    EXPECT_DOUBLE_EQ(eval(three, {2})[0], 0);       // the last piece starts at the bound: t = 0
    EXPECT_DOUBLE_EQ(eval(three, {3})[0], 1);       // t = 1, 1^2
    EXPECT_DOUBLE_EQ(eval(three, {4})[0], 4);       // t = 2, 2^2
    // Sub-functions named by reference are shared through the cache.
    EXPECT_EQ(fn(three)->functions[0], fn(r)->functions[0]);
}

TEST(StitchingFunction, LoaderChecks) {
    const std::string sub = "6 0 R";
    struct Case {
        const char* what;
        std::string dict;
        const char* message;
    } cases[] = {
        {"bounds at the domain's low end", "/Domain [0 1] /Bounds [0] /Encode [0 1 0 1] /Functions [6 0 R 6 0 R]",
         "Syntax Error: stitching function"},
        {"bounds at the domain's high end", "/Domain [0 1] /Bounds [1] /Encode [0 1 0 1] /Functions [6 0 R 6 0 R]",
         "Syntax Error: stitching function"},
        {"bounds decreasing", "/Domain [0 1] /Bounds [0.6 0.4] /Encode [0 1 0 1 0 1] /Functions [6 0 R 6 0 R 6 0 R]",
         "Syntax Error: stitching function"},
        {"bounds count", "/Domain [0 1] /Bounds [0.5 0.6] /Encode [0 1 0 1] /Functions [6 0 R 6 0 R]",
         "Syntax Error: stitching function"},
        {"bounds missing", "/Domain [0 1] /Encode [0 1] /Functions [6 0 R]", "Syntax Error: stitching function"},
        {"encode count", "/Domain [0 1] /Bounds [0.5] /Encode [0 1 0] /Functions [6 0 R 6 0 R]",
         "Syntax Error: stitching function"},
        {"two inputs", "/Domain [0 1 0 1] /Bounds [] /Encode [0 1] /Functions [6 0 R]", "Syntax Error: stitching function"},
        {"outputs differ", "/Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [6 0 R 7 0 R]",
         "Syntax Error: stitching function"},
        {"range disagrees", "/Domain [0 1] /Range [0 1 0 1] /Bounds [] /Encode [0 1] /Functions [6 0 R]",
         "Syntax Error: stitching function"},
        {"no functions", "/Domain [0 1] /Bounds [] /Encode [] /Functions []", "Syntax Error: stitching function"},
        {"functions not an array", "/Domain [0 1] /Bounds [] /Encode [0 1] /Functions 6 0 R",
         "Syntax Error: stitching function"},
        {"sub-function fails", "/Domain [0 1] /Bounds [] /Encode [0 1] /Functions [8 0 R]", "Function loading error"},
    };
    FunctionFile f;
    f.dict(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    f.dict(7, "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1 1] >>");
    f.dict(8, "<< /FunctionType 2 /Domain [0 1] /N /Bad >>");
    int num = 10;
    for (const Case& c : cases) f.dict(num++, "<< /FunctionType 3 " + c.dict + " >>");
    num = 10;
    for (const Case& c : cases) EXPECT_EQ(f.failure(num++), c.message) << c.what;
}

TEST(StitchingFunction, SelfReferenceFails) {
    FunctionFile f;
    f.dict(5, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [5 0 R] >>");
    f.dict(6, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [7 0 R] >>");
    f.dict(7, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [6 0 R] >>");
    EXPECT_EQ(f.failure(5), "Function loading error");
    EXPECT_EQ(f.failure(6), "Function loading error");
    EXPECT_EQ(f.manager()->byRefCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Common loading, evaluation and caching

TEST(Function, LoadChecksAndCounts) {
    std::string many;
    for (int i = 0; i < 33; ++i) many += "0 1 ";
    FunctionFile f;
    f.dict(5, "<< /FunctionType 1 /Domain [0 1] >>");
    f.dict(6, "<< /FunctionType 2 /Domain [" + many + "] /N 1 >>");
    f.dict(7, "<< /FunctionType 2 /Domain [0 1] /Range [" + many + "] /N 1 >>");
    f.dict(8, "<< /FunctionType 2 /Domain 9 0 R /N 1 /C0 10 0 R /C1 [1 1] >>");
    f.dict(9, "[-1 1]");
    f.dict(10, "[0 /x]");  // a non-number element reads as 0
    f.dict(11, "<< /FunctionType 2.4 /Domain [0 1 2] /N 1 >>");
    EXPECT_EQ(f.failure(5), "Syntax Error: unknown function type");
    EXPECT_EQ(f.failure(6), "Syntax Error: function has too many inputs");
    EXPECT_EQ(f.failure(7), "Syntax Error: function has too many outputs");
    Pdf_ResourceR r = f.take(8);
    ASSERT_TRUE(r) << gf_GetError()->message;
    EXPECT_DOUBLE_EQ(fn(r)->domain[0][0], -1);
    EXPECT_EQ(fn(r)->n, 2);
    EXPECT_DOUBLE_EQ(eval(r, {0.5})[0], 0.5);
    // FunctionType rounds to 2; an odd Domain length gives one input.
    Pdf_ResourceR odd = f.take(11);
    ASSERT_TRUE(odd) << gf_GetError()->message;
    EXPECT_EQ(fn(odd)->functionType, 2);
    EXPECT_EQ(fn(odd)->m, 1);
}

TEST(Function, MalformedDictionariesThrow) {
    FunctionFile f;
    f.dict(5, "<< /Domain [0 1] /N 1 >>");
    f.dict(6, "<< /FunctionType /Two /Domain [0 1] /N 1 >>");
    f.dict(7, "<< /FunctionType 2 /N 1 >>");
    f.dict(8, "<< /FunctionType 2 /Domain 3 /N 1 >>");
    f.dict(9, "42");
    // A sub-function that is not there resolves to nothing: the same for the stitching load.
    f.dict(10, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [99 0 R] >>");
    for (int num : {5, 6, 7, 8, 9, 10}) {
        EXPECT_THROW(f.take(num), Gf_ObjectR::TypeInvalid) << num;
        // The take is not left marked as running: the next one throws again, not a guard error.
        EXPECT_THROW(f.take(num), Gf_ObjectR::TypeInvalid) << num;
    }
    EXPECT_EQ(f.manager()->byRefCount(), 0u);
}

TEST(Function, EvaluateChecksCounts) {
    FunctionFile f;
    f.dict(5, "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1 1] >>");
    Pdf_ResourceR r = f.take(5);
    ASSERT_TRUE(r);
    EXPECT_EQ(evalFailure(r, {0.5, 0.5}), "RangeCheck: function argument count mismatch");
    double in = 0.5, out[3] = {-1, -1, -1};
    Gf_Error* e = fn(r)->evaluate(&in, 1, out, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "RangeCheck: function argument count mismatch");
    EXPECT_STREQ(e->function, "Pdf_Function::evaluate");
    EXPECT_EQ(out[0], -1);
}

TEST(Function, TakeCachesByObject) {
    FunctionFile f;
    f.dict(5, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    f.dict(6, "<< /FunctionType 1 /Domain [0 1] >>");
    Pdf_ResourceR a = f.take(5);
    Pdf_ResourceR b = f.take(5);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.asFunction());
    EXPECT_FALSE(Pdf_ResourceR().asFunction());
    EXPECT_EQ(f.manager()->byRefCount(), 1u);
    // A failed load is not cached.
    EXPECT_FALSE(f.take(6));
    EXPECT_EQ(f.manager()->byRefCount(), 1u);
    // Direct function objects are cached by the object itself.
    Gf_ObjectR direct;
    ASSERT_EQ(packobj(direct, "<< /FunctionType 2 /Domain [0 1] /N 3 >>"), nullptr);
    Pdf_ResourceR d1 = f.take(direct), d2 = f.take(direct);
    ASSERT_TRUE(d1);
    EXPECT_EQ(d1, d2);
    EXPECT_DOUBLE_EQ(eval(d1, {0.5})[0], 0.125);
    EXPECT_EQ(f.manager()->byAddressCount(), 1u);
}

TEST(Function, LogsItsLoad) {
    setenv("LIBCORRAN_LOG", "r", 1);
    gf_ResetLog();
    FunctionFile f;
    f.dict(5, "<< /FunctionType 2 /Domain [0 1] /N 2 /C0 [0 0] /C1 [1 1] >>");
    f.open();
    testing::internal::CaptureStdout();
    Pdf_ResourceR r = f.take(5);
    std::string log = testing::internal::GetCapturedStdout();
    unsetenv("LIBCORRAN_LOG");
    gf_ResetLog();
    ASSERT_TRUE(r);
    for (const char* line : {"load function 5 0 {", "type 2", "domain 1", "exponential function {", "n 2", "c0 2", "c1 2"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
}

}  // namespace
