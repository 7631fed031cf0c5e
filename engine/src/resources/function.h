// PDF functions: maps from m input numbers to n output numbers, defined by sampled data (type 0),
// an exponential (2), stitched sub-functions (3) or a PostScript calculator program (4). A
// function is loaded once through Pdf_ResourceManager::takeFunction and then only evaluated;
// evaluation never allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/stream.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;

// One item of a compiled calculator program (16 bytes).
struct Pdf_PsCode {
    enum Kind : int32_t { Int = 1, Real = 2, Op = 3, Jump = 4 };
    // Opcodes above the 40 named operators.
    enum : int32_t { OpIf = 40, OpIfElse = 41, OpReturn = 42 };

    int32_t kind = 0;
    union {
        int32_t i;
        double r;
        int32_t op;
        int32_t jump;
    };
    Pdf_PsCode() : r(0) {}
};

// The calculator's operand stack. It lives on the evaluating caller's frame and grows downward:
// sp starts at kSize (empty), a push decrements it first, the top entry is entries[sp].
class Pdf_PsStack {
public:
    static constexpr int kSize = 100;
    enum Type : int32_t { Bool = 0, Int = 1, Real = 2 };
    struct Entry {
        int32_t type;
        union {
            int32_t i;  // booleans and integers
            double r;
        };
    };

    Pdf_PsStack() { reset(); }
    void reset();
    int depth() const { return kSize - sp; }

    Gf_Error* PushBool(bool v);
    Gf_Error* PushInt(int32_t v);
    Gf_Error* PushReal(double v);
    Gf_Error* PopBool(bool* v);
    Gf_Error* PopInt(int32_t* v);
    Gf_Error* PopNum(double* v);  // an integer or a real, as a double

    bool TopIsInt() const { return sp < kSize && entries[sp].type == Int; }
    bool TopIsReal() const { return sp < kSize && entries[sp].type == Real; }
    bool TopTwoAreInts() const { return sp < kSize - 1 && entries[sp].type == Int && entries[sp + 1].type == Int; }
    bool TopTwoAreNums() const {
        return sp < kSize - 1 && entries[sp].type != Bool && entries[sp + 1].type != Bool;
    }

    Gf_Error* Copy(int n);
    Gf_Error* Roll(int n, int j);
    Gf_Error* Index(int i);
    Gf_Error* Pop();

    Entry entries[kSize];
    int32_t sp = kSize;
};

class Pdf_Function : public Pdf_Resource {
public:
    // Limits of the fixed storage below; a function beyond them is refused when it is loaded.
    static constexpr int kMaxInputs = 32;
    static constexpr int kMaxOutputs = 32;
    static constexpr int kMaxSubFunctions = 64;
    // Stitching functions nest at most this deep, counting every level of sub-functions:
    // evaluation recurses once per level.
    static constexpr int kMaxNesting = 32;
    // Calculator programs: procedures nest at most this deep (parsing and evaluation recurse
    // once per level), and a program holds at most this many code items. The calculator has
    // no loops, so the item count also bounds the work of one evaluation; a shading evaluates
    // its function thousands of times while it loads, and at this length that stays well
    // under a second.
    static constexpr int kMaxProcNesting = 100;
    static constexpr int kMaxCodeItems = 50000;
    // Sample arrays of this many values or more are refused.
    static constexpr int64_t kMaxSamples = int64_t(1) << 30;

    Pdf_Function();
    ~Pdf_Function() override;

    // Fills this new function from the function object (a dictionary, a stream, or a reference
    // to one). name is not used. Throws Gf_ObjectR::TypeInvalid when FunctionType is missing or
    // not a number, or Domain is missing or not an array.
    Gf_Error* Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name);

    // mIn and nOut must equal m and n. The outputs are written only on success.
    Gf_Error* evaluate(const double* in, int mIn, double* out, int nOut) const;

    int32_t functionType = 0;
    int32_t m = 0;
    int32_t n = 0;
    double domain[kMaxInputs][2] = {};
    double range[kMaxOutputs][2] = {};
    int32_t hasRange = 0;
    // Levels of stitching below and including this function (1 for the other types).
    int32_t nesting = 1;

    // Type 0.
    int16_t bitsPerSample = 0;
    int32_t size[kMaxInputs] = {};
    double encode[kMaxInputs][2] = {};
    double decode[kMaxOutputs][2] = {};
    // n values per sample point, the first input varying fastest.
    std::vector<uint32_t> samples;

    // Type 2.
    double exponent = 0;
    double c0[kMaxOutputs] = {};
    double c1[kMaxOutputs] = {};

    // Type 4.
    std::vector<Pdf_PsCode> code;

    // Type 3.
    int32_t k = 0;
    Pdf_ResourceR functions[kMaxSubFunctions];
    double bounds[kMaxSubFunctions - 1] = {};
    double subEncode[kMaxSubFunctions][2] = {};

private:
    Gf_Error* LoadSampleFunc(Pdf_File* file, const Gf_ObjectR& dict, int num, int gen);
    Gf_Error* LoadExponentialFunc(Pdf_File* file, const Gf_ObjectR& dict);
    Gf_Error* LoadStitchingFunc(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict);
    Gf_Error* LoadPostscriptFunc(Pdf_File* file, const Gf_ObjectR& dict, int num, int gen);
    Gf_Error* ParseCode(Gf_Stream* stream, int& pos, int level);
    Gf_Error* placeItem(int pos, const Pdf_PsCode& item);

    Gf_Error* EvalSampleFunc(const double* in, double* out) const;
    Gf_Error* EvalExponentialFunc(double x, double* out) const;
    Gf_Error* EvalStitchingFunc(double x, double* out) const;
    Gf_Error* EvalPostscriptFunc(Pdf_PsStack& stack, int start) const;
};
