/*
 * Runs RC4 over a stream in either direction. Each step applies the keystream to as many bytes as
 * both the input and the output hold, and the cipher state in the filter is kept between steps.
 */
#include <algorithm>
#include <cstring>

#include "file/arc4.h"
#include "filters/filt_crypt.h"

namespace {

struct Arc4Filter : Gf_Filter {
    Gf_Arc4 arc4;
};

void dropArc4(Gf_Filter* f) {
    // The keystream state is key material: do not leave it in freed memory.
    std::memset(&static_cast<Arc4Filter*>(f)->arc4, 0, sizeof(Gf_Arc4));
}

}  // namespace

Gf_Error* gf_NewARC4Filter(Gf_Filter** out, const unsigned char* key, int length) {
    *out = nullptr;
    if (!key || length < 1 || length > 16) return GF_ERROR("invalid crypt key length: %d", length);
    Arc4Filter* f = nullptr;
    Gf_Error* e = gf_NewFilterRecord(&f, "ARC4Filter", Gf_ProcessARC4Filter, dropArc4);
    if (e) return e;
    gf_Arc4Init(&f->arc4, key, static_cast<size_t>(length));
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessARC4Filter(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<Arc4Filter*>(filter);
    for (;;) {
        if (in->rp == in->wp) return in->eof ? gf_ioDone : gf_ioNeedIn;
        if (out->wp == out->end) return gf_ioNeedOut;
        // The chunk size never changes the output, because the keystream position persists in arc4
        // from one call to the next.
        size_t n = std::min(in->available(), out->room());
        gf_Arc4Crypt(&f->arc4, out->wp, in->rp, n);
        in->rp += n;
        out->wp += n;
    }
}
