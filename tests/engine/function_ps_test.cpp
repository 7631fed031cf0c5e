// PostScript calculator functions: the compiled code array, the operators against values worked
// out by hand and against Ghostscript (fixture), the operand stack, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "function_fixture.h"
#include "paths.h"

using functest::eval;
using functest::evalFailure;
using functest::fn;
using functest::FunctionFile;

namespace {

// A calculator function of m inputs and n outputs, with a Range wide enough for any integer.
std::string psEntries(int m, int n) {
    std::string d, r;
    for (int i = 0; i < m; ++i) d += "-1000 1000 ";
    for (int j = 0; j < n; ++j) r += "-3000000000.0 3000000000.0 ";
    return "/FunctionType 4 /Domain [" + d + "] /Range [" + r + "]";
}

struct Program {
    FunctionFile file;
    Pdf_ResourceR f;
    Program(const std::string& text, int m, int n) {
        file.stream(5, psEntries(m, n), text);
        f = file.take(5);
    }
};

std::vector<double> run(const std::string& text, std::vector<double> in, int n) {
    Program p(text, static_cast<int>(in.size()), n);
    if (!p.f) {
        ADD_FAILURE() << text << ": " << gf_GetError()->message;
        return {};
    }
    return eval(p.f, in);
}

std::string runFailure(const std::string& text, std::vector<double> in, int n) {
    Program p(text, static_cast<int>(in.size()), n);
    if (!p.f) return std::string("load: ") + gf_GetError()->message;
    return evalFailure(p.f, in);
}

std::string loadFailure(const std::string& text) {
    FunctionFile f;
    f.stream(5, psEntries(1, 1), text);
    return f.failure(5);
}

TEST(Calculator, ExamplesWorkedByHand) {
    struct Case {
        const char* program;
        std::vector<double> in;
        std::vector<double> out;
    } cases[] = {
        {"{ 2 mul }", {0.25}, {0.5}},
        {"{ dup mul }", {3}, {9}},
        {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.7}, {1}},
        {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.3}, {0}},
        {"{ true { 1 } if }", {0.4}, {0.4, 1}},
        {"{ false { 1 } if }", {0.4}, {0.4}},
        {"{ pop 1 2 3 3 1 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 3 -1 roll }", {0}, {2, 3, 1}},
        {"{ pop 1 2 2 copy }", {0}, {1, 2, 1, 2}},
        {"{ pop 5 1 bitshift }", {0}, {10}},
        {"{ pop 5 -1 bitshift }", {0}, {2}},
        {"{ pop -2.5 round }", {0}, {-3}},
        {"{ pop 2.5 round }", {0}, {3}},
        {"{ pop -2.5 truncate }", {0}, {-2}},
        {"{ pop 7 -2 mod }", {0}, {1}},
        {"{ pop -7 2 idiv }", {0}, {-3}},
        {"{ pop 1 1 atan }", {0}, {45}},
        {"{ pop -1 -1 atan }", {0}, {-135}},
        {"{ pop 0 -1 atan }", {0}, {180}},
        // Integer arithmetic wraps around in 32 bits.
        {"{ pop 2147483647 1 add }", {0}, {-2147483648.0}},
        {"{ pop -2147483647 3 sub }", {0}, {2147483646}},
        {"{ pop 65536 65536 mul }", {0}, {0}},
        {"{ pop -2147483647 1 sub neg }", {0}, {-2147483648.0}},
        {"{ pop -2147483647 1 sub abs }", {0}, {-2147483648.0}},
        {"{ pop -2147483647 1 sub -1 idiv }", {0}, {-2147483648.0}},
        {"{ pop -2147483647 1 sub -1 mod }", {0}, {0}},
        // Shifts move zeros in; 32 places or more leave nothing.
        {"{ pop -8 -1 bitshift }", {0}, {2147483644}},
        {"{ pop 1 31 bitshift }", {0}, {-2147483648.0}},
        {"{ pop 1 32 bitshift -1 -40 bitshift }", {0}, {0, 0}},
        // Integers and reals compare as numbers; the int forms keep integers.
        {"{ pop 3 cvr 3 eq { 1 } { 0 } ifelse }", {0}, {1}},
        {"{ pop 7 cvi 2 idiv }", {0}, {3}},
        {"{ cvi }", {-3.99}, {-3}},
        // Comments and line breaks inside the program.
        {"{ % scale\n 2 mul\r\n 1 add }", {1}, {3}},
    };
    for (const Case& c : cases) {
        std::vector<double> got = run(c.program, c.in, static_cast<int>(c.out.size()));
        ASSERT_EQ(got.size(), c.out.size()) << c.program;
        // Degrees convert with 57.2957795, so angles are right "within rounding".
        for (size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], c.out[j], 1e-6) << c.program << " output " << j;
    }
}

TEST(Calculator, AgreesWithGhostscript) {
    // Written by tests/fixtures/functions/make_calculator_cases.py from Ghostscript's results.
    std::istringstream cases(testpaths::readFile(testpaths::fixture("functions/calculator_cases.txt")));
    std::string line;
    int count = 0;
    while (std::getline(cases, line)) {
        if (line.empty()) continue;
        size_t a = line.find(" | "), b = line.find(" | ", a + 3);
        ASSERT_NE(b, std::string::npos) << line;
        std::string program = line.substr(0, a);
        std::vector<double> in, expect;
        std::istringstream ins(line.substr(a + 3, b - a - 3)), outs(line.substr(b + 3));
        for (std::string w; ins >> w;) in.push_back(std::strtod(w.c_str(), nullptr));
        for (std::string w; outs >> w;) expect.push_back(std::strtod(w.c_str(), nullptr));
        std::vector<double> got = run(program, in, static_cast<int>(expect.size()));
        ASSERT_EQ(got.size(), expect.size()) << line;
        // Ghostscript computes in single precision.
        for (size_t j = 0; j < got.size(); ++j)
            EXPECT_NEAR(got[j], expect[j], 1e-5 + 1e-6 * std::fabs(expect[j])) << line << " output " << j;
        ++count;
    }
    EXPECT_GT(count, 50);
}

TEST(Calculator, CodeArrayLayout) {
    Program p("{ 0.5 gt { 1 } { 0 } ifelse }", 1, 1);
    ASSERT_TRUE(p.f) << gf_GetError()->message;
    const std::vector<Pdf_PsCode>& code = fn(p.f)->code;
    ASSERT_EQ(code.size(), 10u);
    auto isOp = [&](int i, int op) { return code[i].kind == Pdf_PsCode::Op && code[i].op == op; };
    auto isJump = [&](int i, int to) { return code[i].kind == Pdf_PsCode::Jump && code[i].jump == to; };
    EXPECT_TRUE(code[0].kind == Pdf_PsCode::Real && code[0].r == 0.5);
    EXPECT_TRUE(isOp(1, 18));                       // gt
    EXPECT_TRUE(isOp(2, Pdf_PsCode::OpIfElse));     // d
    EXPECT_TRUE(isJump(3, 7));                      // the else procedure
    EXPECT_TRUE(isJump(4, 9));                      // past both
    EXPECT_TRUE(code[5].kind == Pdf_PsCode::Int && code[5].i == 1);
    EXPECT_TRUE(isOp(6, Pdf_PsCode::OpReturn));
    EXPECT_TRUE(code[7].kind == Pdf_PsCode::Int && code[7].i == 0);
    EXPECT_TRUE(isOp(8, Pdf_PsCode::OpReturn));
    EXPECT_TRUE(isOp(9, Pdf_PsCode::OpReturn));     // the program's own end

    // Every operator name compiles to its position in the table.
    const char* names[] = {"abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
                           "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
                           "index", "le", "ln", "log", "lt", "mod", "mul", "ne", "neg", "not",
                           "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true", "truncate", "xor"};
    std::string all = "{";
    for (const char* n : names) all += std::string(" ") + n;
    Program every(all + " }", 1, 1);
    ASSERT_TRUE(every.f) << gf_GetError()->message;
    ASSERT_EQ(fn(every.f)->code.size(), 41u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(fn(every.f)->code[i].op, i) << names[i];
}

TEST(Calculator, StackLimitsAndTypes) {
    std::string pushes = "{";
    for (int i = 0; i < 101; ++i) pushes += " 1";
    struct Case {
        std::string program;
        int n;
        const char* message;
    } cases[] = {
        {pushes + " }", 1, "RangeCheck: stackoverflow in calculator"},
        {"{ pop pop }", 1, "RangeCheck: stackunderflow in calculator"},
        {"{ pop }", 1, "RangeCheck: stackunderflow in calculator"},  // no output left to pop
        {"{ true 1 add }", 1, "Type Mismatch error in PostScript calculator."},
        {"{ 0.5 gt }", 1, "Type Mismatch error in PostScript calculator."},  // a boolean output
        {"{ 1 { 2 } if }", 1, "Type Mismatch error in PostScript calculator."},
        {"{ 1.5 2 bitshift }", 1, "Type Mismatch error in PostScript calculator."},
        {"{ 1 2.0 idiv }", 1, "Type Mismatch error in PostScript calculator."},
        {"{ true 2 and }", 1, "Type Mismatch error in PostScript calculator."},
        {"{ true floor }", 1, "Type Mismatch error in PostScript calculator."},
        {"{ true cvr }", 1, "Type Mismatch error in PostScript calculator."},
        // What the operators' own checks leave open.
        {"{ pop exch }", 1, "RangeCheck: stackunderflow in calculator"},
        {"{ pop dup }", 1, "RangeCheck: stackunderflow in calculator"},
        {"{ 5 copy }", 1, "RangeCheck: stackunderflow in calculator"},
        {"{ -1 copy }", 1, "RangeCheck: operand out of range in calculator"},
        {"{ 1 index }", 1, "RangeCheck: stackunderflow in calculator"},
        {"{ -1 index }", 1, "RangeCheck: operand out of range in calculator"},
        {"{ 3 1 roll }", 1, "RangeCheck: stackunderflow in calculator"},
        {"{ -2 1 roll }", 1, "RangeCheck: operand out of range in calculator"},
        {"{ pop 1 0 idiv }", 1, "RangeCheck: undefinedresult in calculator"},
        {"{ pop 1 0 mod }", 1, "RangeCheck: undefinedresult in calculator"},
        {"{ 0 div cvi }", 1, "RangeCheck: operand out of range in calculator"},
        {"{ pop 3000000000.0 cvi }", 1, "RangeCheck: operand out of range in calculator"},
    };
    for (const Case& c : cases) EXPECT_EQ(runFailure(c.program, {0.5}, c.n), c.message) << c.program;
    // Exactly 100 entries fit: the input and 99 more.
    std::string full = "{";
    for (int i = 0; i < 99; ++i) full += " 2";
    std::vector<double> got = run(full + " }", {1}, 32);
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got[31], 2);
    // Division of reals by zero is IEEE arithmetic; the clamp to Range keeps outputs finite.
    EXPECT_EQ(run("{ 0 div }", {1}, 1)[0], 3e9);
    EXPECT_EQ(run("{ 0 div }", {-1}, 1)[0], -3e9);
    EXPECT_EQ(run("{ pop 0 0.0 div }", {1}, 1)[0], -3e9);  // NaN takes the low end
}

TEST(Calculator, SyntaxErrors) {
    const char* programs[] = {
        "{ 1 foo }",            // not an operator
        "{ 1 2 add",            // no closing brace
        "{ { 1 } { 2 } if }",   // if after two procedures
        "{ { 1 } ifelse }",     // ifelse after one
        "{ { 1 } { 2 } { 3 } ifelse }",
        "{ { 1 } 2 }",          // a procedure must be followed by if or ifelse
        "{ { 1 } }",
        "{ /add }",             // names, strings and arrays are not part of the language
        "{ (x) }",
        "{ [ 1 ] }",
        "{ 1 ) }",
        "1 2 add",              // the program must be a procedure
        "",
        "{ null }",
        "{ 1e30 }",             // no exponents in the number syntax
    };
    for (const char* p : programs) EXPECT_EQ(loadFailure(p), "Syntax Error: postscript calculator") << p;
    // White space before the opening brace is not an error.
    EXPECT_EQ(run("\n  { 2 mul }", {2}, 1), std::vector<double>{4});
}

TEST(Calculator, ProgramLengthBoundsTheWork) {
    // Without loops an evaluation runs at most every item once: the length cap bounds the work
    // that each of a shading's thousands of evaluations may do.
    auto program = [](int pairs) {
        std::string body = "{ ";
        for (int i = 0; i < pairs; ++i) body += "1 pop ";
        return body + "}";
    };
    FunctionFile f;
    f.stream(5, "/FunctionType 4 /Domain [0 1] /Range [0 1]", program(24999));  // 49 999 items
    f.stream(6, "/FunctionType 4 /Domain [0 1] /Range [0 1]", program(30000));
    Pdf_ResourceR ok = f.take(5);
    ASSERT_TRUE(ok) << gf_GetError()->message;
    EXPECT_EQ(eval(ok, {0.25}), std::vector<double>{0.25});
    EXPECT_EQ(f.failure(6), "RangeCheck: postscript calculator program too long");
}

TEST(Calculator, OutputsAreClampedToRange) {
    FunctionFile f;
    f.stream(5, "/FunctionType 4 /Domain [0 10] /Range [0 1 -1 0]", "{ dup neg }");
    Pdf_ResourceR r = f.take(5);
    ASSERT_TRUE(r);
    EXPECT_EQ(eval(r, {0.5}), (std::vector<double>{0.5, -0.5}));
    EXPECT_EQ(eval(r, {5}), (std::vector<double>{1, -1}));
    // Outputs are left as they were when an evaluation fails part way.
    FunctionFile g;
    g.stream(5, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", "{ true }");
    Pdf_ResourceR bad = g.take(5);
    ASSERT_TRUE(bad);
    EXPECT_EQ(evalFailure(bad, {0.5}), "Type Mismatch error in PostScript calculator.");
}

TEST(CalculatorStack, Operations) {
    Pdf_PsStack s;
    EXPECT_EQ(s.depth(), 0);
    EXPECT_FALSE(s.TopIsInt());
    EXPECT_FALSE(s.TopTwoAreNums());
    ASSERT_EQ(s.PushInt(1), nullptr);
    ASSERT_EQ(s.PushReal(2.5), nullptr);
    EXPECT_TRUE(s.TopIsReal());
    EXPECT_TRUE(s.TopTwoAreNums());
    EXPECT_FALSE(s.TopTwoAreInts());
    ASSERT_EQ(s.PushBool(true), nullptr);
    EXPECT_FALSE(s.TopTwoAreNums());
    EXPECT_EQ(s.sp, 97);
    // Index 2 copies the bottom entry.
    ASSERT_EQ(s.Index(2), nullptr);
    EXPECT_TRUE(s.TopIsInt());
    int32_t i = 0;
    ASSERT_EQ(s.PopInt(&i), nullptr);
    EXPECT_EQ(i, 1);
    // Roll by any amount, INT_MIN included, stays inside the group.
    ASSERT_EQ(s.Roll(3, -2147483647 - 1), nullptr);
    ASSERT_EQ(s.Roll(3, 2147483647), nullptr);
    EXPECT_EQ(s.depth(), 3);
    ASSERT_EQ(s.Roll(0, 5), nullptr);
    // Copy fills the stack exactly, and one more entry overflows.
    Pdf_PsStack full;
    for (int k = 0; k < 50; ++k) ASSERT_EQ(full.PushInt(k), nullptr);
    ASSERT_EQ(full.Copy(50), nullptr);
    EXPECT_EQ(full.sp, 0);
    Gf_Error* e = full.PushInt(1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "RangeCheck: stackoverflow in calculator");
    EXPECT_STREQ(e->function, "Pdf_PsStack::PushInt");
    e = full.Index(0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->function, "Pdf_PsStack::Index");
    Pdf_PsStack half;
    for (int k = 0; k < 60; ++k) ASSERT_EQ(half.PushInt(k), nullptr);
    e = half.Copy(50);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "RangeCheck: stackoverflow in calculator");
    EXPECT_EQ(half.depth(), 60);
    e = Pdf_PsStack().Pop();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "RangeCheck: stackunderflow in calculator");
    EXPECT_STREQ(e->function, "Pdf_PsStack::Pop");
}

}  // namespace
