// ASCII85Decode: groups of five base-85 digits, 'z' for four zero bytes, ending at "~>".
#include <cstdint>

#include "base/quote.h"

#include "filters/filters.h"

namespace {

// Carries a group across steps: word is the base-85 value of its digits so far, digits their
// count, 0 to 4, since a fifth digit writes the group at once.
struct A85DecFilter : Gf_Filter {
    uint32_t word;
    int digits;
};

// Writes the n high bytes of w, most significant first; the caller has checked that out has room
// for n.
void putWord(Gf_Buffer* out, uint32_t w, int n) {
    for (int i = 0; i < n; ++i) *out->wp++ = static_cast<unsigned char>(w >> (24 - 8 * i));
}

Gf_Error* badData(int c) {
    return gf_SetError("Gf_ProcessA85Dec", __FILE__, __LINE__, "ioerror: bad data in A85Dec: '%s'", gf_QuotedByte(c).c_str());
}

// Writes the partial last group. The caller made sure the output has room for it.
Gf_Error* finish(A85DecFilter* f, Gf_Buffer* out) {
    uint32_t w = f->word;
    switch (f->digits) {
    case 0: break;
    case 1:
        return gf_SetError("Gf_ProcessA85Dec", __FILE__, __LINE__, "ioerror: partial final byte in A85Dec");
    // 614125 is 85^3, so two digits are scaled to a full group's weight and 0xFFFFFF is added
    // below the byte kept; for the other counts, n digits keep n-1 bytes.
    case 2: putWord(out, w * 614125u + 0xFFFFFFu, 1); break;
    case 3: putWord(out, w * 7225u + 0xFFFFu, 2); break;
    default: putWord(out, w * 85u + 255u, 3); break;
    }
    f->word = 0;
    f->digits = 0;
    out->eof = 1;
    return gf_ioDone;
}

// One byte fewer than the pending digits; a lone digit needs none because finish fails on it.
size_t finishRoom(const A85DecFilter* f) { return f->digits > 1 ? static_cast<size_t>(f->digits - 1) : 0; }

}  // namespace

Gf_Error* gf_NewA85Dec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    params.release();
    A85DecFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "A85Dec", Gf_ProcessA85Dec, nullptr)) return gf_outOfMemory;
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessA85Dec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<A85DecFilter*>(filter);
    for (;;) {
        if (in->rp == in->wp) {
            if (!in->eof) return gf_ioNeedIn;
            // Data without its "~>" ends where the input does, as if the marker were there.
            if (out->room() < finishRoom(f)) return gf_ioNeedOut;
            return finish(f, out);
        }
        int c = *in->rp;
        if (c >= '!' && c <= 'u') {
            uint32_t d = static_cast<uint32_t>(c - '!');
            if (f->digits == 4) {
                // The room check comes before any change, so after gf_ioNeedOut the same digit is
                // read again; "!!!!!" writes four zero bytes.
                if (out->room() < 4) return gf_ioNeedOut;
                putWord(out, f->word * 85u + d, 4);
                f->word = 0;
                f->digits = 0;
            } else {
                f->word = f->word * 85u + d;
                f->digits++;
            }
            in->rp++;
        } else if (c == 'z' && f->digits == 0) {
            // 'z' counts only between groups; inside one it falls through to the bad-data branch.
            if (out->room() < 4) return gf_ioNeedOut;
            putWord(out, 0, 4);
            in->rp++;
        } else if (c == '~') {
            // The '~' stays unread until the byte after it can be seen.
            if (in->wp - in->rp < 2) {
                if (!in->eof) return gf_ioNeedIn;
                // A lone '~' as the last byte of the data: the marker was cut short.
                if (out->room() < finishRoom(f)) return gf_ioNeedOut;
                in->rp++;
                return finish(f, out);
            }
            if (in->rp[1] != '>')
                return gf_SetError("Gf_ProcessA85Dec", __FILE__, __LINE__, "ioerror: bad eod marker in A85Dec");
            if (out->room() < finishRoom(f)) return gf_ioNeedOut;
            in->rp += 2;
            return finish(f, out);
        } else if (gf_IsWhite(c)) {
            in->rp++;
        } else {
            // The bad byte is consumed before the error is returned.
            in->rp++;
            return badData(c);
        }
    }
}
