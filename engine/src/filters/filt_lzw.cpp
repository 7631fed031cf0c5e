// LZWDecode: variable-width codes (9 to 12 bits, most significant bit first), clear code
// 256, end code 257, with the width growing one code early unless EarlyChange is 0.
#include <cstdint>

#include "filters/filters.h"

namespace {

const int kClear = 256;
const int kEnd = 257;
const int kFirstFree = 258;
const int kTableSize = 4096;

struct LzwEntry {
    int prefix;  // -1 for a root
    uint16_t length;
    uint8_t last;
    uint8_t first;
};

struct LZWDecFilter : Gf_Filter {
    int earlyChange;
    uint32_t bits;  // filled from the top
    int freeBits;   // 32 when empty
    int resume;     // the current code's string did not fit into the output
    int codeWidth;
    int code;
    int prevCode;
    int nextCode;
    LzwEntry table[kTableSize];
};

void resetTable(LZWDecFilter* f) {
    f->codeWidth = 9;
    f->nextCode = kFirstFree;
    f->prevCode = -1;
}

// Gives whole bytes still waiting in the bit buffer back to the input, so the bytes after the
// end code stay unread, but never before where this step started reading.
void gf_LzwUnread(LZWDecFilter* f, Gf_Buffer* in, unsigned char* stepStart) {
    int whole = (32 - f->freeBits) / 8;
    while (whole > 0 && in->rp > stepStart && in->rp > in->base) {
        in->rp--;
        whole--;
        f->freeBits += 8;
    }
}

Gf_Error* endOfData(LZWDecFilter* f, Gf_Buffer* in, Gf_Buffer* out, unsigned char* stepStart) {
    gf_LzwUnread(f, in, stepStart);
    out->eof = 1;
    return gf_ioDone;
}

Gf_Error* outOfRange(LZWDecFilter* f, Gf_Buffer* in, Gf_Buffer* out, unsigned char* stepStart) {
    // The string table cannot say what this code means: everything after it is guesswork.
    gf_Warn("out of range code encountered in lzw decode");
    return endOfData(f, in, out, stepStart);
}

// Writes the current code's string, or reports that it does not fit.
bool emit(LZWDecFilter* f, Gf_Buffer* out) {
    int c = f->code;
    if (c < 256) {
        if (out->wp == out->end) return false;
        *out->wp++ = static_cast<unsigned char>(c);
        return true;
    }
    size_t len = f->table[c].length;
    if (out->room() < len) return false;
    unsigned char* p = out->wp + len;
    // The string is stored back to front: each entry knows its last byte and its prefix.
    for (size_t i = 0; i < len && c >= 0; ++i) {
        *--p = f->table[c].last;
        c = f->table[c].prefix;
    }
    out->wp += len;
    return true;
}

}  // namespace

Gf_Error* gf_NewLZWDec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    int early = 1;
    if (params.isType(GF_DICT)) {
        Gf_ObjectR v = params.getItem("EarlyChange");
        if (v.isType(GF_NUMERIC)) early = gf_ToInt(v) != 0;
    }
    params.release();

    LZWDecFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "LZWDec", Gf_ProcessLZWDec, nullptr)) return gf_outOfMemory;
    f->earlyChange = early;
    f->bits = 0;
    f->freeBits = 32;
    f->resume = 0;
    f->code = 0;
    for (int i = 0; i < 256; ++i) {
        f->table[i].prefix = -1;
        f->table[i].length = 1;
        f->table[i].last = static_cast<uint8_t>(i);
        f->table[i].first = static_cast<uint8_t>(i);
    }
    resetTable(f);
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessLZWDec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<LZWDecFilter*>(filter);
    unsigned char* stepStart = in->rp;
    if (f->resume) {
        if (!emit(f, out)) return gf_ioNeedOut;
        f->resume = 0;
    }
    for (;;) {
        // Only the bytes the next code needs are taken, so after the end code the input stands
        // right behind it.
        while (32 - f->freeBits < f->codeWidth && in->rp < in->wp) {
            f->freeBits -= 8;
            f->bits |= static_cast<uint32_t>(*in->rp++) << f->freeBits;
        }
        if (32 - f->freeBits < f->codeWidth) {
            if (!in->eof) return gf_ioNeedIn;
            // What is left is padding of the last byte.
            return endOfData(f, in, out, stepStart);
        }
        int code = static_cast<int>(f->bits >> (32 - f->codeWidth));
        f->bits <<= f->codeWidth;
        f->freeBits += f->codeWidth;

        if (code == kEnd) return endOfData(f, in, out, stepStart);
        if (code == kClear) {
            resetTable(f);
            continue;
        }
        if (f->prevCode < 0) {
            // Nothing is defined after a clear but the single bytes.
            if (code > kEnd) return outOfRange(f, in, out, stepStart);
        } else {
            if (code > f->nextCode) return outOfRange(f, in, out, stepStart);
            // A full table takes no more entries; codes go on referring to the ones it has.
            if (f->nextCode < kTableSize) {
                const LzwEntry& prev = f->table[f->prevCode];
                LzwEntry& e = f->table[f->nextCode];
                e.prefix = f->prevCode;
                e.first = prev.first;
                e.length = static_cast<uint16_t>(prev.length + 1);
                e.last = code < f->nextCode ? f->table[code].first : prev.first;
                f->nextCode++;
                if (f->nextCode >= (1 << f->codeWidth) - f->earlyChange && f->codeWidth < 12) f->codeWidth++;
            }
        }
        f->prevCode = code;
        f->code = code;
        if (!emit(f, out)) {
            f->resume = 1;
            return gf_ioNeedOut;
        }
    }
}
