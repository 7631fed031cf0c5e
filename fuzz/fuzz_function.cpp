// A function object (sampled, exponential, stitching or calculator) taken from a small file
// and evaluated over a grid of its domain and beyond it.
#include <vector>

#include "fuzz_support.h"
#include "resources/function.h"
#include "resources/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        fuzzsupport::MiniFile f(data, size);
        if (!f.ok() || !f.rootRef) return;
        Pdf_ResourceR r = f->resources->takeFunction(f.file.get(), f.rootRef, "");
        Pdf_Function* fn = r.cast<Pdf_Function>();
        if (!fn || fn->m <= 0 || fn->m > Pdf_Function::kMaxInputs || fn->n <= 0 || fn->n > Pdf_Function::kMaxOutputs)
            return;
        std::vector<double> in(static_cast<size_t>(fn->m)), out(static_cast<size_t>(fn->n));
        // Each input steps through its domain (and a little past both ends) in turn.
        static const double kSteps[] = {-0.5, 0, 0.1, 0.25, 0.5, 0.75, 0.9, 1, 1.5};
        for (int k = 0; k < fn->m; ++k) {
            for (double s : kSteps) {
                for (int i = 0; i < fn->m; ++i) {
                    double lo = fn->domain[i][0], hi = fn->domain[i][1];
                    in[static_cast<size_t>(i)] = lo + (i == k ? s : 0.5) * (hi - lo);
                }
                fn->evaluate(in.data(), fn->m, out.data(), fn->n);
            }
        }
    });
}
