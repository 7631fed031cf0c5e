/*
 * Wraps each filter step and manages the lifetime of filter records. gf_Process runs the record's
 * own process function, then notes whether input was read or output written; the Pipeline filter
 * reads produced to decide when its tail runs. A record starts zeroed with one reference, and the
 * last gf_DropFilter runs its drop function and then frees the block.
 */
#include "filters/filter.h"

#include <climits>
#include <cstdlib>
#include <cstring>

Gf_Error* gf_Process(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out) {
    unsigned char* rp = in->rp;
    unsigned char* wp = out->wp;
    Gf_Error* e = f->process(f, in, out);
    // The flags describe only this step, so a step that moves nothing clears them.
    f->consumed = in->rp > rp;
    f->produced = out->wp > wp;
    // A decompression bomb can push the total past the int range; it saturates instead.
    long long total = static_cast<long long>(f->count) + (out->wp - wp);
    f->count = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    // Any result other than a request for input or room marks the output finished, including null
    // and a failure.
    if (e != gf_ioNeedIn && e != gf_ioNeedOut) out->eof = 1;
    return e;
}

Gf_Filter* gf_KeepFilter(Gf_Filter* f) {
    f->refs++;
    return f;
}

void gf_DropFilter(Gf_Filter* f) {
    if (--f->refs > 0) return;
    if (f->drop) f->drop(f);
    std::free(f);
}

Gf_Error* gf_AllocFilter(Gf_Filter** out, size_t size, const char* name, Gf_FilterProcess process,
                         Gf_FilterDrop drop) {
    *out = nullptr;
    if (size < sizeof(Gf_Filter)) size = sizeof(Gf_Filter);
    auto* f = static_cast<Gf_Filter*>(std::calloc(1, size));
    if (!f) return gf_outOfMemory;
    f->refs = 1;
    f->process = process;
    f->drop = drop;
    f->name = name;
    *out = f;
    return nullptr;
}
