// Hand-crafted and randomly built functions: deep and wide stitching, huge sample grids, short
// sample data, deeply nested and random calculator programs, and inputs that are not numbers.
// Each ends with a result or an error record, quickly and without a sanitizer report.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../engine/function_fixture.h"

using functest::fn;
using functest::FunctionFile;

namespace {

// Evaluates with the function's own counts and reports only whether it succeeded.
bool tryEval(const Pdf_ResourceR& r, const std::vector<double>& in) {
    // tryEval: out has room for kMaxOutputs values, enough for any function's n outputs. The input
    // count comes from the vector, so a caller may pass a count that differs from the function's
    // m. A null return from evaluate counts as success.
    Pdf_Function* f = fn(r);
    double out[Pdf_Function::kMaxOutputs];
    return f->evaluate(in.data(), static_cast<int>(in.size()), out, f->n) == nullptr;
}

// The one-input leaf that ends every stitching chain below.
const std::string kLeaf = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";

// A single piece with empty Bounds hands the whole domain to the one named function, so each level
// adds depth but no width.
std::string stitch(const std::string& functions) {
    return "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + functions + "] >>";
}

TEST(FunctionHostile, DeepStitchingThroughNestedLoads) {
    // Object i stitches object i + 1, 300 levels deep: the nested takes stop at their limit.
    FunctionFile f;
    // Objects 10 to 309 each name the next and 310 is the leaf, so taking 10 nests 300 loads, one
    // per level.
    for (int i = 10; i < 310; ++i) f.dict(i, stitch(std::to_string(i + 1) + " 0 R"));
    f.dict(310, kLeaf);
    EXPECT_EQ(f.failure(10), "Function loading error");
    // A chain within the limit loads and evaluates.
    EXPECT_TRUE(f.take(300));
}

TEST(FunctionHostile, DeepStitchingBuiltFromTheCache) {
    // Loading the chain from its end puts each level in the cache before the level above
    // takes it, so no single load nests deeply: the depth of the whole tree must still be
    // bounded, or evaluation would recurse without limit.
    FunctionFile f;
    const int top = 10, bottom = 210;
    // 200 stitching levels (10 to 209) above the leaf at 210.
    for (int i = top; i < bottom; ++i) f.dict(i, stitch(std::to_string(i + 1) + " 0 R"));
    f.dict(bottom, kLeaf);
    int deepest = 0;
    // Going upward, each take finds its child already loaded. The loop stops at the first level
    // that is refused.
    for (int i = bottom; i >= top; --i) {
        Pdf_ResourceR r = f.take(i);
        if (!r) {
            EXPECT_STREQ(gf_GetError()->message, "Syntax Error: stitching function");
            break;
        }
        // deepest keeps the nesting of the last level that loaded. Requiring it to equal
        // kMaxNesting exactly shows the limit is reached and then enforced.
        deepest = fn(r)->nesting;
        EXPECT_TRUE(tryEval(r, {0.5}));
    }
    EXPECT_EQ(deepest, Pdf_Function::kMaxNesting);
}

TEST(FunctionHostile, WideStitching) {
    // 64 pieces is the most; each level of a deep tree names its next level 64 times, which
    // costs one evaluation per level, not 64^depth.
    FunctionFile f;
    // Builds count copies of sub, count - 1 evenly spaced bounds and one 0 1 encode pair per
    // piece; count 4 gives bounds 0.250000 0.500000 0.750000.
    auto wide = [](const std::string& sub, int count) {
        std::string funcs, bounds, encode;
        for (int i = 0; i < count; ++i) {
            funcs += sub + " ";
            encode += "0 1 ";
            if (i > 0) bounds += std::to_string(double(i) / count) + " ";
        }
        return "<< /FunctionType 3 /Domain [0 1] /Bounds [" + bounds + "] /Encode [" + encode + "] /Functions [" + funcs +
               "] >>";
    };
    f.dict(10, wide("11 0 R", 64));
    // Objects 10 to 39 each name the next level 64 times, which gives 30 levels above the leaf at
    // 40.
    for (int i = 11; i < 40; ++i) f.dict(i, wide(std::to_string(i + 1) + " 0 R", 64));
    f.dict(40, kLeaf);
    // Object 50 has 65 pieces, one more than the limit.
    f.dict(50, wide("40 0 R", 65));
    Pdf_ResourceR r = f.take(10);
    ASSERT_TRUE(r) << gf_GetError()->message;
    // 1/128 and its sums are exact in binary, so x takes all 129 values from 0 up to exactly 1.
    for (double x = 0; x <= 1; x += 1.0 / 128) EXPECT_TRUE(tryEval(r, {x}));
    EXPECT_EQ(f.failure(50), "Syntax Error: stitching function");
}

TEST(FunctionHostile, HugeSampleGrids) {
    const std::string head = "/FunctionType 0 /BitsPerSample 8 ";
    std::string many, manySizes;
    // many is 32 pairs of 0 1 and manySizes is 32 fours. As a Domain they give 32 inputs; as a
    // Range they give 32 outputs. In the cases, 65536 × 65536 = 2^32 points and 4^32 = 2^64
    // points, while 32 outputs × 2^26 points = 2^31 values.
    for (int i = 0; i < 32; ++i) {
        many += "0 1 ";
        manySizes += "4 ";
    }
    struct Case {
        const char* what;
        std::string entries;
        const char* message;
    } cases[] = {
        {"product overflows int", "/Domain [0 1 0 1] /Range [0 1] /Size [65536 65536]", "FATAL: Out of memory"},
        {"32 inputs of 4 points", "/Domain [" + many + "] /Range [0 1] /Size [" + manySizes + "]", "FATAL: Out of memory"},
        {"size beyond int", "/Domain [0 1] /Range [0 1] /Size [99999999999999999999]", "FATAL: Out of memory"},
        {"size as a huge real", "/Domain [0 1] /Range [0 1] /Size [99999999999999999999.0]", "FATAL: Out of memory"},
        {"size as a negative real", "/Domain [0 1] /Range [0 1] /Size [-3.5]", "Syntax Error: sample function"},
        {"outputs times points", "/Domain [0 1] /Range [" + many + "] /Size [67108864]", "FATAL: Out of memory"},
        // Below the limit the grid is accepted, but the one byte of data ends the load before
        // any large allocation.
        {"2^29 points, one byte", "/Domain [0 1] /Range [0 1] /Size [536870912]",
         "Syntax Error: too few samples in function"},
        {"33 inputs", "/Domain [" + many + "0 1] /Range [0 1] /Size [" + manySizes + "1]",
         "Syntax Error: function has too many inputs"},
    };
    FunctionFile f;
    int num = 10;
    // Each case becomes a stream from object 10 upward, holding the single data byte x. Resetting
    // num reads the failures back in the same order.
    for (const Case& c : cases) f.stream(num++, head + c.entries, "x");
    num = 10;
    for (const Case& c : cases) EXPECT_EQ(f.failure(num++), c.message) << c.what;
}

TEST(FunctionHostile, SampleDataCutAnywhere) {
    // Three inputs, two outputs, every width: the data cut at every byte fails cleanly; the
    // whole data loads and evaluates over and beyond the domain.
    for (int width : {1, 2, 4, 8, 12, 16, 24, 32}) {
        // 3 × 2 × 2 grid points with two outputs each: 24 samples.
        int values = 3 * 2 * 2 * 2;
        // Bits are rounded up to whole bytes: width 12 gives 288 bits, which is 36 bytes, and
        // width 1 gives 24 bits, which is 3 bytes.
        int length = (values * width + 7) / 8;
        std::string data;
        for (int i = 0; i < length; ++i) data += static_cast<char>((i * 89 + 7) & 0xff);
        std::string entries = "/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [-1 1 0 1] /Size [3 2 2] /BitsPerSample " +
                              std::to_string(width);
        FunctionFile f;
        // Object 10 + cut holds the first cut bytes, so the last object holds the whole data.
        for (int cut = 0; cut <= length; ++cut) f.stream(10 + cut, entries, data.substr(0, static_cast<size_t>(cut)));
        for (int cut = 0; cut < length; ++cut)
            EXPECT_EQ(f.failure(10 + cut), "Syntax Error: too few samples in function") << width << " cut " << cut;
        Pdf_ResourceR r = f.take(10 + length);
        ASSERT_TRUE(r) << gf_GetError()->message;
        // Inputs fall outside the domain too: x at -1 and 2, y at -5, and the third input 1 - x
        // between -1 and 2.
        for (double x : {-1.0, 0.0, 0.3, 0.5, 1.0, 2.0})
            for (double y : {-5.0, 0.7, 1.0}) EXPECT_TRUE(tryEval(r, {x, y, 1 - x}));
    }
}

TEST(FunctionHostile, InputsThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FunctionFile f;
    f.stream(10, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8", "abcd");
    // A zero-width Domain with an Encode range near 10^11.
    f.stream(11, "/FunctionType 0 /Domain [0 0] /Range [0 1] /Size [4] /Encode [0 99999999999] /BitsPerSample 8",
             "abcd");
    // A non-integer exponent, which NaN and negative inputs meet.
    f.dict(12, "<< /FunctionType 2 /Domain [0 1] /N 2.5 /Range [0 1] >>");
    // Object 13 stitches object 10 over a zero-width domain and declares no Range.
    f.dict(13, "<< /FunctionType 3 /Domain [0 0] /Bounds [] /Encode [0 1] /Functions [10 0 R] >>");
    // Two outputs: for input x the stack ends as cvi of x, then x / 2, so cvi meets NaN and
    // infinity.
    f.stream(14, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", "{ dup cvi exch 2 div }");
    f.stream(15, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 0.5 gt { 1 } { 0 } ifelse }");
    for (int num = 10; num <= 15; ++num) {
        Pdf_ResourceR r = f.take(num);
        ASSERT_TRUE(r) << num << ": " << gf_GetError()->message;
        for (double x : {nan, inf, -inf, 1e308, -1e308, 0.5}) {
            Pdf_Function* fp = fn(r);
            // Two slots cover object 14, the widest of these functions.
            double out[2] = {0, 0};
            // An error skips the check. A success must land inside each declared Range, apart from
            // type 3.
            if (fp->evaluate(&x, 1, out, fp->n)) continue;
            for (int j = 0; j < fp->n; ++j)
                EXPECT_TRUE(fp->functionType == 3 || (out[j] >= fp->range[j][0] && out[j] <= fp->range[j][1]))
                    << num << " input " << x << " output " << out[j];
        }
    }
}

TEST(FunctionHostile, DeeplyNestedCalculatorPrograms) {
    // Depth 2 gives { true { true { 1 } if } if }.
    auto nested = [](int depth) {
        std::string p = "{ ";
        for (int i = 0; i < depth; ++i) p += "true { ";
        p += "1 ";
        for (int i = 0; i < depth; ++i) p += "} if ";
        return p + "}";
    };
    FunctionFile f;
    // kMaxProcNesting - 1 inner procedures load; kMaxProcNesting inner procedures are refused.
    f.stream(10, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", nested(Pdf_Function::kMaxProcNesting - 1));
    f.stream(11, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", nested(Pdf_Function::kMaxProcNesting));
    // 100000 opening braces that are never closed.
    f.stream(12, "/FunctionType 4 /Domain [0 1] /Range [0 1]", std::string(100000, '{'));
    // Nesting far beyond the limit, refused with the same message.
    f.stream(13, "/FunctionType 4 /Domain [0 1] /Range [0 1]", nested(50000));
    Pdf_ResourceR ok = f.take(10);
    ASSERT_TRUE(ok) << gf_GetError()->message;
    EXPECT_TRUE(tryEval(ok, {0.25}));
    EXPECT_EQ(f.failure(11), "Syntax Error: postscript calculator");
    EXPECT_EQ(f.failure(12), "Syntax Error: postscript calculator");
    EXPECT_EQ(f.failure(13), "Syntax Error: postscript calculator");
}

TEST(FunctionHostile, OverlongCalculatorProgram) {
    std::string body;
    body.reserve(6 * (Pdf_Function::kMaxCodeItems / 2 + 2));
    // Each pair adds two items, so kMaxCodeItems / 2 + 1 pairs give at least kMaxCodeItems + 1
    // items, one past the limit whether it is even or odd.
    for (int i = 0; i < Pdf_Function::kMaxCodeItems / 2 + 1; ++i) body += "1 pop ";
    FunctionFile f;
    f.stream(10, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ " + body + "}");
    EXPECT_EQ(f.failure(10), "RangeCheck: postscript calculator program too long");
}

TEST(FunctionHostile, RandomCalculatorPrograms) {
    // Programs of random operators, numbers and conditionals: most fail somewhere, none may
    // misbehave. Integers include the ends of the int range.
    const char* words[] = {"abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
                           "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
                           "index", "le", "ln", "log", "lt", "mod", "mul", "ne", "neg", "not",
                           "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true", "truncate", "xor",
                           "0", "1", "-1", "2", "3", "31", "32", "-33", "2147483647", "-2147483648", "0.5",
                           "-0.0", "99999999999999999999.5"};
    std::mt19937 rng(20240611);
    auto word = [&] { return std::string(words[rng() % (sizeof words / sizeof *words)]); };
    // A procedure has up to 11 items. Below depth 4, each item has a one-in-eight chance of being
    // a nested if or ifelse, so braces always balance.
    std::function<std::string(int)> proc = [&](int depth) {
        std::string p;
        int len = static_cast<int>(rng() % 12);
        for (int i = 0; i < len; ++i) {
            if (depth < 4 && rng() % 8 == 0) {
                p += "{ " + proc(depth + 1) + "} ";
                if (rng() % 2) p += "{ " + proc(depth + 1) + "} ifelse ";
                else p += "if ";
            } else {
                p += word() + " ";
            }
        }
        return p;
    };
    int loaded = 0, succeeded = 0;
    for (int round = 0; round < 150; ++round) {
        FunctionFile f;
        // Both inputs in each round fall inside the domain [-10, 10].
        for (int i = 0; i < 10; ++i) f.stream(10 + i, "/FunctionType 4 /Domain [-10 10 -10 10] /Range [-1 1 -1 1]", "{ " + proc(0) + "}");
        for (int i = 0; i < 10; ++i) {
            Pdf_ResourceR r = f.take(10 + i);
            if (!r) continue;
            ++loaded;
            for (double a : {-3.5, 0.0, 1.0, 7.25})
                if (tryEval(r, {a, 2.0})) ++succeeded;
        }
    }
    // All 150 × 10 programs must load, since their syntax is always balanced; only evaluation may
    // fail.
    EXPECT_EQ(loaded, 1500);
    // More than 100 of the 6000 evaluations must succeed.
    EXPECT_GT(succeeded, 100);
}

TEST(FunctionHostile, MutatedDictionaries) {
    // Entries of each function type replaced by odd values: a load either fails, throws the
    // typed-access exception, or gives a function that evaluates anywhere.
    const std::string values[] = {"0", "-1", std::string(400, '9') + ".0", "2147483648", "[]", "[1]", "[0 1]", "[1 0]", "[0 0]", "[-1 2 3 4]",
                            "/Name", "(s)", "null", "<< >>", "[0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1]",
                            "99 0 R", "5 0 R", "[5 0 R]", "[6 0 R 7 0 R]", "3.7"};
    // keys lists the entries that take each odd value in turn, over a base dictionary that loads
    // by itself.
    struct Base {
        const char* stream;  // null for a dictionary
        std::vector<std::string> keys;
        std::string entries;
    } bases[] = {
        {"\x01\x02\x03\x04\x05\x06\x07\x08", {"Domain", "Range", "Size", "BitsPerSample", "Encode", "Decode"},
         "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8"},
        {nullptr, {"Domain", "Range", "N", "C0", "C1"}, "/FunctionType 2 /Domain [0 1] /N 2 /C0 [0] /C1 [1]"},
        {nullptr, {"Domain", "Range", "Bounds", "Encode", "Functions"},
         "/FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [6 0 R 6 0 R]"},
        {"{ 2 mul }", {"Domain", "Range", "FunctionType"}, "/FunctionType 4 /Domain [0 1] /Range [0 1]"},
    };
    // The counts of loads that failed, loads that gave a function, and loads that threw
    // TypeInvalid.
    int outcomes[3] = {0, 0, 0};
    for (const Base& b : bases)
        for (const std::string& key : b.keys)
            for (const std::string& v : values) {
                FunctionFile f;
                // Objects 6 and 7 are the targets of the reference values and of the type 3 base;
                // 7 has two outputs, and 5 0 R points back at the function itself.
                f.dict(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
                f.dict(7, "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1 1] >>");
                std::string entries = b.entries + " /" + key + " " + v;  // the later entry wins
                if (b.stream) f.stream(5, entries, b.stream);
                else f.dict(5, "<< " + entries + " >>");
                try {
                    Pdf_ResourceR r = f.take(5);
                    if (!r) {
                        ++outcomes[0];
                        continue;
                    }
                    ++outcomes[1];
                    Pdf_Function* fp = fn(r);
                    // One slot per declared input, so each evaluation gets the function's own
                    // input count.
                    std::vector<double> in(static_cast<size_t>(fp->m), 0.0);
                    for (double x : {-1e9, -1.0, 0.0, 0.25, 0.5, 1.0, 1e9}) {
                        for (double& i : in) i = x;
                        tryEval(r, in);
                    }
                } catch (const Gf_ObjectR::TypeInvalid&) {
                    ++outcomes[2];
                }
            }
    // Each of the three outcomes must occur at least once over all the mutations.
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
}

}  // namespace
