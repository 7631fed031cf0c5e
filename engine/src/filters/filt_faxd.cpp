// CCITTFaxDecode: T.4 one-dimensional (modified Huffman) and two-dimensional (modified READ)
// coding and T.6, with or without end-of-line codes and byte alignment, into packed rows of
// one bit per pixel.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filters/filt_faxd_tables.h"
#include "filters/filters.h"

using namespace faxtables;

namespace {

// Wider than any scanner or plotter sheet at 1200 dpi. The line buffers are sized from
// Columns, and every input bit can yield a whole line, so a hostile value must not pass.
const int kMaxColumns = 1 << 16;

// What a code lookup says when the data ends inside the code: the bits below the end are
// not data, so the code is not decoded. Never leaves this file.
Gf_Error outOfBitsRecord = {};
Gf_Error* const kOutOfBits = &outOfBitsRecord;

// Stages of the current line.
enum { kNormal = 0, kMakeUp = 1, kLineReady = 2, kHorizontal1 = 3, kHorizontal2 = 4 };

struct FaxDecFilter : Gf_Filter {
    int k;
    int endOfLine;
    int encodedByteAlign;
    int columns;
    int rows;
    int endOfBlock;
    int blackIs1;
    int stride;
    int row;
    int bitsFree;   // 32 when the buffer is empty
    uint32_t bits;  // filled from the top
    int stage;
    int a0;
    int color;
    int dim;
    int eolCount;
    bool align;  // fill bits to skip before the next line
    unsigned char* refLine;
    unsigned char* curLine;
};

int bitsHeld(const FaxDecFilter* f) { return 32 - f->bitsFree; }

void consume(FaxDecFilter* f, int n) {
    // Only ever asked for bits the buffer holds; the clamp keeps the shift defined regardless.
    if (n > bitsHeld(f)) n = bitsHeld(f);
    if (n <= 0) return;
    f->bits = n >= 32 ? 0 : f->bits << n;
    f->bitsFree += n;
}

// Reads one code, consuming its bits; kOutOfBits (nothing consumed) when the data ends
// inside it.
Gf_Error* gf_FaxGetCode(const FaxEntry* table, FaxDecFilter* f, int n, int* value) {
    FaxEntry e = table[f->bits >> (32 - n)];
    int used = e.bits;
    if (e.bits > n) {
        int extra = e.bits - n;
        FaxEntry second = table[e.value + static_cast<int>((f->bits << n) >> (32 - extra))];
        used = n + second.bits;
        e = second;
    }
    if (used > bitsHeld(f)) return kOutOfBits;
    consume(f, used);
    *value = e.value;
    return nullptr;
}

int bitAt(const unsigned char* line, int x) { return (line[x >> 3] >> (7 - (x & 7))) & 1; }

// The first position from start on whose bit equals want, or width. Whole bytes of the other
// colour are skipped at once; the bits after width in the last byte are never reported.
int findBit(const unsigned char* line, int width, int start, int want) {
    if (start >= width) return width;
    const int stride = (width - 1) / 8 + 1;
    const unsigned flip = want ? 0x00u : 0xFFu;
    int i = start >> 3;
    unsigned b = (line[i] ^ flip) & (0xFFu >> (start & 7));
    while (b == 0) {
        if (++i >= stride) return width;
        b = line[i] ^ flip;
    }
    int pos = i * 8 + (__builtin_clz(b) - 24);
    return pos < width ? pos : width;
}

int gf_FaxFindChange(int x, const unsigned char* line, int width) {
    if (!line) return width;
    if (x < 0) return findBit(line, width, 0, 1);
    if (x >= width) return width;
    return findBit(line, width, x + 1, !bitAt(line, x));
}

int gf_FaxFindChangeOfColor(const unsigned char* line, int width, int x, int color) {
    if (!line) return width;
    int x1 = gf_FaxFindChange(x, line, width);
    if (x1 < width && bitAt(line, x1) != color) x1 = gf_FaxFindChange(x1, line, width);
    return x1;
}

// Sets bits start to end - 1. Callers keep 0 <= start and end <= Columns.
void gf_FaxSetBits(int end, int start, unsigned char* line) {
    if (start >= end) return;
    int first = start >> 3;
    int last = (end - 1) >> 3;
    unsigned char head = static_cast<unsigned char>(0xFFu >> (start & 7));
    unsigned char tail = static_cast<unsigned char>(0xFFu << (7 - ((end - 1) & 7)));
    if (first == last) {
        line[first] |= head & tail;
        return;
    }
    line[first] |= head;
    if (last > first + 1) std::memset(line + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
    line[last] |= tail;
}

Gf_Error* faxError(const char* function, int line, const char* text) {
    return gf_SetError(function, __FILE__, line, "%s", text);
}

// One run of the current colour, for a one-dimensional line or a horizontal-mode pair.
// Returns the run through *run, or null in *run's place when an error was raised.
Gf_Error* decodeRun(FaxDecFilter* f, const char* function, const char* negative, const char* overflow,
                    int* run) {
    const FaxTable<512>& table = f->color ? kBlackTable : kWhiteTable;
    Gf_Error* e = gf_FaxGetCode(table.e, f, f->color ? kBlackWidth : kWhiteWidth, run);
    if (e) return e;
    if (f->a0 < 0) f->a0 = 0;
    if (*run == kFaxUncompressed) return faxError(function, __LINE__, "ioerror: uncompressed data in faxd");
    if (*run < 0) return faxError(function, __LINE__, negative);
    if (*run > f->columns - f->a0) return faxError(function, __LINE__, overflow);
    if (f->color) gf_FaxSetBits(f->a0 + *run, f->a0, f->curLine);
    f->a0 += *run;
    return nullptr;
}

Gf_Error* dec1d(FaxDecFilter* f) {
    int run = 0;
    Gf_Error* e =
        decodeRun(f, "dec1d", "ioerror: negative code in 1d faxd", "ioerror: overflow in 1d faxd", &run);
    if (e) return e;
    if (run >= 64) {
        f->stage = kMakeUp;
    } else {
        f->stage = kNormal;
        f->color = !f->color;
    }
    return nullptr;
}

Gf_Error* dec2d(FaxDecFilter* f) {
    if (f->stage == kHorizontal1 || f->stage == kHorizontal2) {
        int run = 0;
        Gf_Error* e =
            decodeRun(f, "dec2d", "ioerror: negative code in 2d faxd", "ioerror: overflow in 2d faxd", &run);
        if (e) return e;
        if (run >= 64) return nullptr;
        f->color = !f->color;
        f->stage = f->stage == kHorizontal1 ? kHorizontal2 : kNormal;
        return nullptr;
    }
    int mode = 0;
    if (Gf_Error* e = gf_FaxGetCode(kModeTable.e, f, kModeWidth, &mode)) return e;
    if (mode == kFaxHorizontal) {
        f->stage = kHorizontal1;
        return nullptr;
    }
    const int start = f->a0 < 0 ? 0 : f->a0;
    const int b1 = gf_FaxFindChangeOfColor(f->refLine, f->columns, f->a0, !f->color);
    switch (mode) {
    case kFaxPass: {
        int b2 = gf_FaxFindChange(b1, f->refLine, f->columns);
        if (f->color) gf_FaxSetBits(b2, start, f->curLine);
        f->a0 = b2;
        return nullptr;
    }
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: {
        int a1 = b1 + 3 - mode;
        // A vertical code may point past the line or back before a0 only in damaged data;
        // following it would write outside the line or run backwards.
        if (a1 > f->columns) return faxError("dec2d", __LINE__, "ioerror: overflow in 2d faxd");
        if (a1 < start) return faxError("dec2d", __LINE__, "ioerror: invalid code in 2d faxd");
        if (f->color) gf_FaxSetBits(a1, start, f->curLine);
        f->a0 = a1;
        f->color = !f->color;
        return nullptr;
    }
    case kFaxUncompressed:
        return faxError("dec2d", __LINE__, "ioerror: uncompressed data in faxd");
    case kFaxInvalid:
        return faxError("dec2d", __LINE__, "ioerror: invalid code in 2d faxd");
    default:
        return gf_SetError("dec2d", __FILE__, __LINE__, "ioerror: invalid code in 2d faxd (%d)", mode);
    }
}

// Skips the fill bits before a byte-aligned line, up to the next byte boundary. The bits
// consumed so far are congruent to bitsFree modulo 8, as the buffer only ever takes whole
// bytes.
void skipFill(FaxDecFilter* f) {
    consume(f, (8 - (f->bitsFree & 7)) & 7);
    f->align = false;
}

Gf_Error* endOfData(Gf_Buffer* out) {
    out->eof = 1;
    return gf_ioDone;
}

// Hands the line out and prepares the next one; returns null to go on decoding.
Gf_Error* emitLine(FaxDecFilter* f, Gf_Buffer* out) {
    f->stage = kLineReady;
    const size_t stride = static_cast<size_t>(f->stride);
    if (out->room() < stride) return gf_ioNeedOut;
    if (f->blackIs1) {
        std::memcpy(out->wp, f->curLine, stride);
    } else {
        for (size_t i = 0; i < stride; ++i) out->wp[i] = static_cast<unsigned char>(~f->curLine[i]);
    }
    out->wp += stride;
    std::memcpy(f->refLine, f->curLine, stride);
    std::memset(f->curLine, 0, stride);
    f->row++;
    f->stage = kNormal;
    f->color = 0;
    f->a0 = -1;
    if (!f->endOfBlock && f->rows != 0 && f->row >= f->rows) return endOfData(out);
    if (f->k > 0 && f->eolCount == 0) f->dim = f->row % f->k == 0 ? 1 : 2;
    // With end-of-line codes the fill stands before each code, whose zero bits are dropped as
    // they come, wherever the encoder aligned them (the end of the code for a line, its start
    // for the return-to-control sequence): skipping to a fixed position could cut into a code.
    if (f->encodedByteAlign && !f->endOfLine) f->align = true;
    return nullptr;
}

Gf_Error* decode(FaxDecFilter* f, Gf_Buffer* in, Gf_Buffer* out) {
    if (f->stage == kLineReady) {
        if (Gf_Error* e = emitLine(f, out)) return e;
    }
    const int endEols = f->k < 0 ? 2 : 6;
    for (;;) {
        while (f->bitsFree >= 8 && in->rp < in->wp) {
            f->bitsFree -= 8;
            f->bits |= static_cast<uint32_t>(*in->rp++) << f->bitsFree;
        }
        if (f->bitsFree >= 8 && !in->eof) return gf_ioNeedIn;
        if (f->align) skipFill(f);

        bool outOfData = bitsHeld(f) <= 0;
        if (!outOfData) {
            uint32_t top = f->bits >> 20;
            if (top == 0) {
                // Fill bits before an end-of-line code.
                consume(f, 1);
                continue;
            }
            if (top == 1) {
                consume(f, 12);
                f->eolCount++;
                if (f->k > 0 && bitsHeld(f) > 0) {
                    f->dim = (f->bits >> 31) ? 1 : 2;
                    consume(f, 1);
                }
            } else {
                f->eolCount = 0;
                Gf_Error* e = f->dim == 1 ? dec1d(f) : dec2d(f);
                if (e == kOutOfBits) {
                    outOfData = true;
                } else if (e) {
                    return e;
                } else if (f->stage == kMakeUp || f->stage == kHorizontal1 || f->stage == kHorizontal2) {
                    continue;
                }
            }
        }
        if (outOfData) {
            // The data ends: a partial line goes out with the rest white.
            if (f->a0 <= 0) return endOfData(out);
            if (Gf_Error* e = emitLine(f, out)) return e;
            continue;
        }
        if (f->eolCount != 0 || f->a0 >= f->columns) {
            if (f->a0 > 0) {
                if (Gf_Error* e = emitLine(f, out)) return e;
            } else if (f->eolCount == endEols) {
                return endOfData(out);
            }
        }
    }
}

}  // namespace

Gf_Error* gf_NewFaxDec(Gf_Filter** out, Gf_ObjectR params, Gf_ObjectR streamDict) {
    *out = nullptr;
    streamDict.release();
    int k = 0, columns = 1728, rows = 0;
    bool endOfLine = false, byteAlign = false, endOfBlock = true, blackIs1 = false;
    if (params.isType(GF_DICT)) {
        auto number = [&](const char* key, int* v) {
            Gf_ObjectR o = params.getItem(key);
            if (o.isType(GF_NUMERIC)) *v = gf_ToInt(o);
        };
        auto flag = [&](const char* key, bool* v) {
            Gf_ObjectR o = params.getItem(key);
            if (o.isType(GF_BOOL)) *v = gf_ToBool(o);
        };
        number("K", &k);
        flag("EndOfLine", &endOfLine);
        flag("EncodedByteAlign", &byteAlign);
        number("Columns", &columns);
        number("Rows", &rows);
        flag("EndOfBlock", &endOfBlock);
        flag("BlackIs1", &blackIs1);
    }
    params.release();

    if (columns < 1 || columns > kMaxColumns)
        return gf_SetError("gf_NewFaxDec", __FILE__, __LINE__, "ioerror: bad fax Columns: %d", columns);
    // Rows only stops the data early; a negative count would never be reached.
    if (rows < 0) rows = 0;

    FaxDecFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "FaxDec", Gf_ProcessFaxDec, gf_DropFaxDec)) return gf_outOfMemory;
    f->k = k;
    f->endOfLine = endOfLine;
    f->encodedByteAlign = byteAlign;
    f->columns = columns;
    f->rows = rows;
    f->endOfBlock = endOfBlock;
    f->blackIs1 = blackIs1;
    f->stride = (columns - 1) / 8 + 1;
    f->row = 0;
    f->bitsFree = 32;
    f->bits = 0;
    f->stage = kNormal;
    f->a0 = -1;
    f->color = 0;
    f->dim = k < 0 ? 2 : 1;
    f->eolCount = 0;
    f->align = false;
    f->refLine = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(f->stride), 1));
    f->curLine = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(f->stride), 1));
    if (!f->refLine || !f->curLine) {
        gf_DropFilter(f);
        return gf_outOfMemory;
    }
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessFaxDec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<FaxDecFilter*>(filter);
    unsigned char* stepStart = in->rp;
    Gf_Error* e = decode(f, in, out);
    // Whole bytes still in the bit buffer go back to the input after every step, so that the
    // buffer never holds bytes of an earlier step: those may be gone from the input by now,
    // and at the end every unread byte must be given back.
    int whole = bitsHeld(f) / 8;
    while (whole > 0 && in->rp > stepStart) {
        in->rp--;
        whole--;
        f->bitsFree += 8;
    }
    f->bits &= f->bitsFree >= 32 ? 0u : ~0u << f->bitsFree;
    return e;
}

void gf_DropFaxDec(Gf_Filter* filter) {
    auto* f = static_cast<FaxDecFilter*>(filter);
    std::free(f->refLine);
    std::free(f->curLine);
    f->refLine = nullptr;
    f->curLine = nullptr;
}
