// Helpers of the function tests: a small file whose objects are function dictionaries and
// streams, functions taken through its resource manager, and evaluation with checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixture.h"
#include "resources/function.h"
#include "resources/resource.h"

namespace functest {

// Objects are added as "num" => dictionary text, with stream data when given; object 1 is a
// catalog so that the file opens through its table.
class FunctionFile : public filetest::ObjectFile<FunctionFile> {
public:
    // The function of object num, or a null handle; the error record keeps the reason.
    Pdf_ResourceR take(int num) { return manager()->takeFunction(file(), Gf_ObjectR::newIndirect(num, 0), ""); }
    Pdf_ResourceR take(const Gf_ObjectR& obj) { return manager()->takeFunction(file(), obj, ""); }

    // The message of a take that must fail.
    std::string failure(int num) {
        Pdf_ResourceR f = take(num);
        EXPECT_FALSE(f) << "object " << num << " loaded";
        Gf_Error* e = gf_GetError();
        return f || !e ? std::string() : std::string(e->message);
    }
};

inline Pdf_Function* fn(const Pdf_ResourceR& r) { return r.cast<Pdf_Function>(); }

// Evaluates with the function's own counts; a failure is reported and gives an empty row.
inline std::vector<double> eval(const Pdf_ResourceR& r, std::vector<double> in) {
    Pdf_Function* f = fn(r);
    if (!f) {
        ADD_FAILURE() << "no function";
        return {};
    }
    std::vector<double> out(static_cast<size_t>(f->n), -12345.0);
    Gf_Error* e = f->evaluate(in.data(), static_cast<int>(in.size()), out.data(), f->n);
    if (e) {
        ADD_FAILURE() << "evaluate: " << e->message;
        return {};
    }
    return out;
}

// The message of an evaluation that must fail, and a check that it wrote no output.
inline std::string evalFailure(const Pdf_ResourceR& r, std::vector<double> in) {
    Pdf_Function* f = fn(r);
    if (!f) return "no function";
    std::vector<double> out(static_cast<size_t>(f->n) + 1, -12345.0);
    Gf_Error* e = f->evaluate(in.data(), static_cast<int>(in.size()), out.data(), f->n);
    if (!e) return "succeeded";
    for (double v : out) EXPECT_EQ(v, -12345.0) << "output written on failure";
    return e->message;
}

}  // namespace functest
