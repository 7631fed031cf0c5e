// ASCIIHexDecode: pairs of hex digits up to '>'.
#include "base/quote.h"
#include "filters/filters.h"

namespace {

// odd is 1 while a first hex digit waits for its partner, whose value pending holds.
struct AHXDecFilter : Gf_Filter {
    int odd;
    int pending;
};

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A digit left without its partner is the high half of a last byte.
Gf_Error* finish(AHXDecFilter* f, Gf_Buffer* out) {
    if (f->odd) {
        *out->wp++ = static_cast<unsigned char>(f->pending << 4);
        f->odd = 0;
    }
    out->eof = 1;
    return gf_ioDone;
}

}  // namespace

// These bytes are skipped between digits, here and in the ASCII85 decoder: NUL, backspace, tab,
// line feed, form feed, carriage return, space and DEL.
bool gf_IsWhite(int c) {
    return c == 0 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 127;
}

Gf_Error* gf_NewAHXDec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    params.release();
    AHXDecFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "AHXDec", Gf_ProcessAHXDec, nullptr)) return gf_outOfMemory;
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessAHXDec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<AHXDecFilter*>(filter);
    for (;;) {
        if (in->rp == in->wp) {
            if (!in->eof) return gf_ioNeedIn;
            // Data without its '>' ends where the input does.
            if (f->odd && out->wp == out->end) return gf_ioNeedOut;
            return finish(f, out);
        }
        // One byte of room is demanded before each input byte, even white space, so a completed
        // pair or a '>' with a pending half always fits.
        if (out->wp == out->end) return gf_ioNeedOut;
        int c = *in->rp++;
        int v = hexValue(c);
        if (v >= 0) {
            if (f->odd) {
                *out->wp++ = static_cast<unsigned char>(f->pending * 16 + v);
                f->odd = 0;
            } else {
                f->pending = v;
                f->odd = 1;
            }
        } else if (c == '>') {
            return finish(f, out);
        } else if (!gf_IsWhite(c)) {
            // The bad byte was already consumed by the read above.
            return gf_SetError("Gf_ProcessAHXDec", __FILE__, __LINE__, "ioerror: bad data in ahxd: '%s'",
                               gf_QuotedByte(c).c_str());
        }
    }
}
