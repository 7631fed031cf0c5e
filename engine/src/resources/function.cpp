#include "resources/function.h"

#include <cmath>
#include <new>

#include "file/file.h"

namespace {

const char* const kLoad = "Pdf_Function::Load";
const char* const kLoadSample = "Pdf_Function::LoadSampleFunc";
const char* const kLoadExponential = "Pdf_Function::LoadExponentialFunc";
const char* const kLoadStitching = "Pdf_Function::LoadStitchingFunc";

// Above high gives high, else below low gives low. A NaN gives low: it must never reach the
// float-to-int conversions that turn a clamped value into a sample index.
inline double clampTo(double v, const double pair[2]) {
    if (v > pair[1]) return pair[1];
    if (v >= pair[0]) return v;
    return pair[0];
}

// Dictionary values may be stored as references.
Gf_ObjectR value(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    return file->resolve(dict.getItem(key));
}

// Reads count pairs from the elements of an array, leniently.
void readPairs(const Gf_ObjectR& array, int count, double (*pairs)[2]) {
    for (int i = 0; i < count; ++i) {
        pairs[i][0] = gf_ToReal(array.getAt(static_cast<unsigned>(2 * i)));
        pairs[i][1] = gf_ToReal(array.getAt(static_cast<unsigned>(2 * i + 1)));
    }
}

bool isFunction(const Pdf_Resource* r) { return dynamic_cast<const Pdf_Function*>(r) != nullptr; }

}  // namespace

Pdf_ResourceR Pdf_ResourceR::asFunction() const { return as<Pdf_Function>(); }

Pdf_ResourceR Pdf_ResourceManager::takeFunction(Pdf_File* file, const Gf_ObjectR& obj, const char* name) {
    return take(
        obj, isFunction,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            auto* f = new Pdf_Function();
            out = Pdf_ResourceR(f);
            Gf_Error* e = f->Load(file, this, obj, name);
            // The caller sees only a null handle and reads the live record: a constant record
            // (out of memory) is copied into it so that it does not show an older failure.
            if (e && e != gf_GetError()) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takeFunction");
}

Pdf_Function::Pdf_Function() = default;

// The sample and code arrays and the sub-function handles release themselves.
Pdf_Function::~Pdf_Function() = default;

// ---------------------------------------------------------------------------------------------
// Loading

Gf_Error* Pdf_Function::Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* /*name*/) {
    int num = gf_ToObjNum(obj);
    int gen = gf_ToGenNum(obj);
    gf_LogRes("load function %d %d {\n", num, gen);

    // A stream resolves to its dictionary.
    Gf_ObjectR dict = file->resolve(obj);

    functionType = value(file, dict, "FunctionType").toInt();
    gf_LogRes("type %d\n", functionType);

    Gf_ObjectR dom = value(file, dict, "Domain");
    m = dom.arraySize() / 2;
    gf_LogRes("domain %d\n", m);
    if (m > kMaxInputs) return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: function has too many inputs");
    readPairs(dom, m, domain);

    Gf_ObjectR rng = value(file, dict, "Range");
    if (rng.isType(GF_ARRAY)) {
        hasRange = 1;
        n = rng.arraySize() / 2;
        gf_LogRes("range %d\n", n);
        if (n > kMaxOutputs)
            return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: function has too many outputs");
        readPairs(rng, n, range);
    } else {
        hasRange = 0;
        n = 0;
    }

    Gf_Error* e;
    switch (functionType) {
    case 0: e = LoadSampleFunc(file, dict, num, gen); break;
    case 2: e = LoadExponentialFunc(file, dict); break;
    case 3: e = LoadStitchingFunc(file, rm, dict); break;
    case 4: e = LoadPostscriptFunc(file, dict, num, gen); break;
    default: return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: unknown function type");
    }
    if (e) return e;
    gf_LogRes("}\n");
    return nullptr;
}

namespace {

// Reads sample values of one width from a decoded stream. Values are packed without padding
// across sample points; widths of 8, 16 and 32 bits are read bytewise.
class SampleReader {
public:
    SampleReader(Gf_Stream* s, int bits) : s_(s), bits_(bits) {}

    // False when the data ends before the value is complete.
    bool next(uint32_t* v) {
        switch (bits_) {
        case 8: return bytes(1, v);
        case 16: return bytes(2, v);
        case 32: return bytes(4, v);
        default: break;
        }
        // The accumulator never holds more than 7 + 24 bits: whole bytes are added only while
        // fewer bits than the width are held.
        while (held_ < bits_) {
            int c = s_->readByte();
            if (c < 0) return false;
            acc_ = (acc_ << 8) | static_cast<uint32_t>(c);
            held_ += 8;
        }
        *v = (acc_ >> (held_ - bits_)) & ((1u << bits_) - 1);
        held_ -= bits_;
        return true;
    }

private:
    bool bytes(int count, uint32_t* v) {
        uint32_t x = 0;
        for (int i = 0; i < count; ++i) {
            int c = s_->readByte();
            if (c < 0) return false;
            x = (x << 8) | static_cast<uint32_t>(c);
        }
        *v = x;
        return true;
    }

    Gf_Stream* s_;
    int bits_;
    uint32_t acc_ = 0;
    int held_ = 0;
};

}  // namespace

Gf_Error* Pdf_Function::LoadSampleFunc(Pdf_File* file, const Gf_ObjectR& dict, int num, int gen) {
    gf_LogRes("sampled function {\n");
    samples.clear();
    auto syntax = [] { return gf_SetError(kLoadSample, __FILE__, __LINE__, "Syntax Error: sample function"); };

    Gf_ObjectR sz = value(file, dict, "Size");
    if (!sz.isType(GF_ARRAY) || sz.arraySize() != m) return syntax();
    for (int i = 0; i < m; ++i) {
        size[i] = gf_ToInt(sz.getAt(static_cast<unsigned>(i)));
        // Every input needs at least one sample point.
        if (size[i] < 1) return syntax();
    }

    Gf_ObjectR bps = value(file, dict, "BitsPerSample");
    if (!bps.isType(GF_NUMERIC)) return syntax();
    static const int kWidths[8] = {1, 2, 4, 8, 12, 16, 24, 32};
    int width = bps.toInt();
    bool known = false;
    for (int w : kWidths) known = known || w == width;
    if (!known) return syntax();
    bitsPerSample = static_cast<int16_t>(width);
    gf_LogRes("bsp %d\n", width);

    Gf_ObjectR enc = value(file, dict, "Encode");
    if (enc.isType(GF_ARRAY)) {
        if (enc.arraySize() != 2 * m) return syntax();
        readPairs(enc, m, encode);
    } else {
        for (int i = 0; i < m; ++i) {
            encode[i][0] = 0;
            encode[i][1] = size[i] - 1;
        }
    }

    Gf_ObjectR dec = value(file, dict, "Decode");
    if (dec.isType(GF_ARRAY)) {
        if (dec.arraySize() != 2 * n) return syntax();
        readPairs(dec, n, decode);
    } else {
        for (int j = 0; j < n; ++j) {
            decode[j][0] = range[j][0];
            decode[j][1] = range[j][1];
        }
    }

    // The grid alone must stay below the limit too: sample indices are built from it.
    int64_t points = 1;
    for (int i = 0; i < m; ++i) {
        points *= size[i];
        if (points >= kMaxSamples) return gf_outOfMemory;
    }
    int64_t count = points * n;
    gf_LogRes("samplecount %lld\n", static_cast<long long>(count));
    if (count >= kMaxSamples) return gf_outOfMemory;

    Gf_InputStream* raw = nullptr;
    if (Gf_Error* e = file->openInputStream(&raw, num, gen)) return e;
    Gf_StreamRef<Gf_Stream> in(raw);

    // The array grows with the data actually read, so a large Size over a short stream costs
    // nothing before it fails.
    try {
        samples.reserve(static_cast<size_t>(count < (1 << 16) ? count : (1 << 16)));
        SampleReader reader(in.get(), width);
        for (int64_t s = 0; s < count; ++s) {
            uint32_t v;
            if (!reader.next(&v)) {
                if (in->state == Gf_Stream::Failed) {
                    Gf_Error* e = in->takeError();
                    if (!e && file->stream) e = file->stream->takeError();
                    if (e) return e;
                }
                return gf_SetError(kLoadSample, __FILE__, __LINE__, "Syntax Error: too few samples in function");
            }
            samples.push_back(v);
        }
    } catch (const std::bad_alloc&) {
        return gf_outOfMemory;
    }
    gf_LogRes("}\n");
    return nullptr;
}

Gf_Error* Pdf_Function::LoadExponentialFunc(Pdf_File* file, const Gf_ObjectR& dict) {
    gf_LogRes("exponential function {\n");
    auto syntax = [] {
        return gf_SetError(kLoadExponential, __FILE__, __LINE__, "Syntax Error: exponential function");
    };
    Gf_ObjectR nobj = value(file, dict, "N");
    if (m != 1 || !nobj.isType(GF_NUMERIC)) return syntax();
    exponent = nobj.toReal();
    gf_LogRes("n %g\n", exponent);

    Gf_ObjectR a0 = value(file, dict, "C0");
    if (a0.isType(GF_ARRAY)) {
        n = a0.arraySize();
        gf_LogRes("c0 %d\n", n);
        if (n > kMaxOutputs) return syntax();
        for (int j = 0; j < n; ++j) c0[j] = gf_ToReal(a0.getAt(static_cast<unsigned>(j)));
    } else {
        n = 1;
        c0[0] = 0;
    }

    Gf_ObjectR a1 = value(file, dict, "C1");
    if (a1.isType(GF_ARRAY)) {
        if (a1.arraySize() != n) return syntax();
        for (int j = 0; j < n; ++j) c1[j] = gf_ToReal(a1.getAt(static_cast<unsigned>(j)));
        gf_LogRes("c1 %d\n", n);
    } else {
        if (n != 1) return syntax();
        c1[0] = 1.0;
    }
    gf_LogRes("}\n");
    return nullptr;
}

Gf_Error* Pdf_Function::LoadStitchingFunc(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict) {
    gf_LogRes("stitching {\n");
    k = 0;
    auto syntax = [] { return gf_SetError(kLoadStitching, __FILE__, __LINE__, "Syntax Error: stitching function"); };
    if (m != 1) return syntax();

    Gf_ObjectR funcs = dict.getItem("Functions");
    if (Gf_Error* e = file->resolveInPlace(funcs)) return e;
    if (!funcs.isType(GF_ARRAY)) return syntax();
    int count = funcs.arraySize();
    gf_LogRes("k %d\n", count);
    if (count < 1 || count > kMaxSubFunctions) return syntax();
    k = count;
    int deepest = 0;
    for (int i = 0; i < k; ++i) {
        functions[i] = rm->takeFunction(file, funcs.getAt(static_cast<unsigned>(i)), "");
        auto* sub = functions[i].cast<Pdf_Function>();
        if (!sub) return gf_SetError(kLoadStitching, __FILE__, __LINE__, "Function loading error");
        auto* first = functions[0].cast<Pdf_Function>();
        if (sub->m != 1 || sub->n != first->n) return syntax();
        if (sub->nesting > deepest) deepest = sub->nesting;
    }
    // Cached sub-functions may themselves stitch: the depth of the whole tree is bounded here,
    // not only the depth of one load.
    if (deepest >= kMaxNesting) return syntax();
    nesting = deepest + 1;

    int subN = functions[0].cast<Pdf_Function>()->n;
    if (n != 0 && n != subN) return syntax();
    n = subN;

    Gf_ObjectR bnd = dict.getItem("Bounds");
    if (Gf_Error* e = file->resolveInPlace(bnd)) return e;
    if (!bnd.isType(GF_ARRAY) || bnd.arraySize() != k - 1) return syntax();
    for (int i = 0; i < k - 1; ++i) {
        Gf_ObjectR b = bnd.getAt(static_cast<unsigned>(i));
        if (!b.isType(GF_NUMERIC)) return syntax();
        bounds[i] = b.toReal();
        if (i > 0 && bounds[i] < bounds[i - 1]) return syntax();
    }
    if (k > 1 && (!(bounds[0] > domain[0][0]) || !(bounds[k - 2] < domain[0][1]))) return syntax();

    Gf_ObjectR enc = dict.getItem("Encode");
    if (Gf_Error* e = file->resolveInPlace(enc)) return e;
    if (!enc.isType(GF_ARRAY) || enc.arraySize() != 2 * k) return syntax();
    for (int i = 0; i < 2 * k; ++i) {
        Gf_ObjectR v = enc.getAt(static_cast<unsigned>(i));
        if (!v.isType(GF_NUMERIC)) return syntax();
        subEncode[i / 2][i % 2] = v.toReal();
    }
    gf_LogRes("}\n");
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Evaluation

Gf_Error* Pdf_Function::evaluate(const double* in, int mIn, double* out, int nOut) const {
    if (mIn != m || nOut != n)
        return gf_SetError("Pdf_Function::evaluate", __FILE__, __LINE__, "RangeCheck: function argument count mismatch");
    switch (functionType) {
    case 0: return EvalSampleFunc(in, out);
    case 2: return EvalExponentialFunc(in[0], out);
    case 3: return EvalStitchingFunc(in[0], out);
    case 4: {
        Pdf_PsStack stack;
        for (int i = 0; i < m; ++i)
            if (Gf_Error* e = stack.PushReal(in[i])) return e;
        if (Gf_Error* e = EvalPostscriptFunc(stack, 0)) return e;
        // Popped into a local row first: the caller's outputs change only on success.
        double row[kMaxOutputs];
        for (int j = n - 1; j >= 0; --j) {
            if (Gf_Error* e = stack.PopNum(&row[j])) return e;
            row[j] = clampTo(row[j], range[j]);
        }
        for (int j = 0; j < n; ++j) out[j] = row[j];
        return nullptr;
    }
    default: return gf_SetError("Pdf_Function::evaluate", __FILE__, __LINE__, "Syntax Error: unknown function type");
    }
}

Gf_Error* Pdf_Function::EvalSampleFunc(const double* in, double* out) const {
    // Per input: the lower grid coordinate and the interpolation weight. Inputs that fall on
    // a grid coordinate (t = 0) take no part in the interpolation: (1 - 0) * a + 0 * b is
    // exactly a, so leaving them out changes no result and the corners to visit are 2^active,
    // never more than the grid has points.
    int64_t base = 0;
    int64_t stride = 1;
    int64_t activeStride[kMaxInputs];
    double activeT[kMaxInputs];
    int active = 0;
    for (int i = 0; i < m; ++i) {
        double x = clampTo(in[i], domain[i]);
        double e = encode[i][0] + (encode[i][1] - encode[i][0]) * (x - domain[i][0]) / (domain[i][1] - domain[i][0]);
        const double grid[2] = {0.0, static_cast<double>(size[i] - 1)};
        e = clampTo(e, grid);
        double lo = std::floor(e);
        double t = e - lo;
        base += static_cast<int64_t>(lo) * stride;
        if (t > 0) {
            activeStride[active] = stride;
            activeT[active] = t;
            ++active;
        }
        stride *= size[i];
    }

    double scale = bitsPerSample == 32 ? 4294967295.0 : static_cast<double>((uint64_t(1) << bitsPerSample) - 1);
    const int64_t corners = int64_t(1) << active;
    for (int j = 0; j < n; ++j) {
        // The corners are reduced pairwise, input by input, as they arrive: a stack of partial
        // results with their levels does in O(active) room exactly what halving a buffer of all
        // 2^active corner values would do.
        double acc[kMaxInputs + 1];
        int level[kMaxInputs + 1];
        int top = 0;
        for (int64_t c = 0; c < corners; ++c) {
            int64_t index = base;
            for (int b = 0; b < active; ++b)
                if ((c >> b) & 1) index += activeStride[b];
            double v = samples[static_cast<size_t>(index * n + j)];
            int l = 0;
            while (top > 0 && level[top - 1] == l) {
                --top;
                v = (1 - activeT[l]) * acc[top] + activeT[l] * v;
                ++l;
            }
            acc[top] = v;
            level[top] = l;
            ++top;
        }
        double r = acc[0];
        out[j] = clampTo(decode[j][0] + (decode[j][1] - decode[j][0]) * r / scale, range[j]);
    }
    return nullptr;
}

Gf_Error* Pdf_Function::EvalExponentialFunc(double x, double* out) const {
    x = clampTo(x, domain[0]);
    bool integral = std::fabs(exponent) < 2147483648.0 && static_cast<double>(static_cast<int>(exponent)) == exponent;
    if ((!integral && x < 0) || (exponent < 0 && x == 0))
        return gf_SetError("Pdf_Function::EvalExponentialFunc", __FILE__, __LINE__, "RangeCheck: exponential function");
    double y = std::pow(x, exponent);
    for (int j = 0; j < n; ++j) {
        double v = c0[j] + y * (c1[j] - c0[j]);
        out[j] = hasRange ? clampTo(v, range[j]) : v;
    }
    return nullptr;
}

Gf_Error* Pdf_Function::EvalStitchingFunc(double x, double* out) const {
    x = clampTo(x, domain[0]);
    int i = 0;
    while (i < k - 1 && !(x < bounds[i])) ++i;
    double start = i == 0 ? domain[0][0] : bounds[i - 1];
    double end = i == k - 1 ? domain[0][1] : bounds[i];
    double t = subEncode[i][0] + (subEncode[i][1] - subEncode[i][0]) * (x - start) / (end - start);
    return functions[i].cast<Pdf_Function>()->evaluate(&t, 1, out, n);
}
