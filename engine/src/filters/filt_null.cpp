// The null filter: a plain copy limited to a length.
#include <cstring>

#include "filters/filters.h"

namespace {

struct NullFilter : Gf_Filter {
    int limit;
    int copied;
};

void dropNothing(Gf_Filter*) {}

}  // namespace

Gf_Error* gf_NewNullFilter(Gf_Filter** out, int length) {
    *out = nullptr;
    NullFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "NullFilter", Gf_ProcessNullFilter, dropNothing)) return gf_outOfMemory;
    // The length comes from a file: a negative one passes nothing.
    f->limit = length < 0 ? 0 : length;
    f->copied = 0;
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessNullFilter(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<NullFilter*>(filter);
    size_t n = in->available();
    if (out->room() < n) n = out->room();
    size_t left = static_cast<size_t>(f->limit - f->copied);
    if (left < n) n = left;
    if (n) {
        std::memcpy(out->wp, in->rp, n);
        in->rp += n;
        out->wp += n;
        f->copied += static_cast<int>(n);
    }
    if (f->copied == f->limit) return gf_ioDone;
    if (in->rp == in->wp) {
        // A Length larger than the data: the data ends where the input does.
        return in->eof ? gf_ioDone : gf_ioNeedIn;
    }
    if (out->wp == out->end) return gf_ioNeedOut;
    return gf_SetError("Gf_ProcessNullFilter", __FILE__, __LINE__, "Error in Null Filter");
}
