// RunLengthDecode: literal runs (length byte 0-127), repeat runs (129-255), end at 128.
#include <cstring>

#include "filters/filters.h"

namespace {

// The data ends where the input does; a run cut short there is dropped with it.
Gf_Error* endOrMore(Gf_Buffer* in, Gf_Buffer* out) {
    if (!in->eof) return gf_ioNeedIn;
    out->eof = 1;
    return gf_ioDone;
}

}  // namespace

Gf_Error* gf_NewRLDec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    params.release();
    Gf_Filter* f = nullptr;
    if (gf_AllocFilter(&f, sizeof(Gf_Filter), "RLD", Gf_ProcessRLDec, nullptr)) return gf_outOfMemory;
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessRLDec(Gf_Filter*, Gf_Buffer* in, Gf_Buffer* out) {
    if (in->rp == in->wp) return endOrMore(in, out);
    for (;;) {
        if (out->wp == out->end) return gf_ioNeedOut;
        int n = *in->rp;
        size_t avail = in->available() - 1;
        if (n == 128) {
            in->rp++;
            out->eof = 1;
            return gf_ioDone;
        }
        // A run is taken whole or not at all, so it never straddles two steps.
        if (n < 128) {
            size_t len = static_cast<size_t>(n) + 1;
            if (avail < len) return endOrMore(in, out);
            if (out->room() < len) return gf_ioNeedOut;
            std::memcpy(out->wp, in->rp + 1, len);
            out->wp += len;
            in->rp += 1 + len;
        } else {
            size_t len = static_cast<size_t>(257 - n);
            if (avail < 1) return endOrMore(in, out);
            if (out->room() < len) return gf_ioNeedOut;
            std::memset(out->wp, in->rp[1], len);
            out->wp += len;
            in->rp += 2;
        }
        if (in->rp == in->wp) return endOrMore(in, out);
    }
}
