// The predictor decoder behind Flate and LZW: TIFF predictor 2 and the PNG row filters.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filters/filters.h"

namespace {

// A row larger than this comes from a broken or hostile dictionary, not from an image; the
// Pipeline in front of the predictor would have to hold a whole row.
const int64_t kMaxRowSize = int64_t(1) << 25;
// Bounds colors at construction so that the per-component left array in gf_PredictTiff always
// fits.
const int kMaxColors = 32;

// rowSize is the decoded bytes of one row; bpp is the bytes of one whole pixel rounded up, which
// is how far back the PNG filters look; prev exists only for predictor 10 and above.
struct PredictFilter : Gf_Filter {
    int predictor;
    int columns;
    int colors;
    int bpc;
    int rowSize;
    int bpp;
    unsigned char* prev;  // the last output row, for the PNG filters
};

// A missing entry, a non-numeric value or parameters that are not a dictionary all give the
// fallback.
int paramInt(const Gf_ObjectR& params, const char* key, int fallback) {
    if (!params.isType(GF_DICT)) return fallback;
    Gf_ObjectR v = params.getItem(key);
    return v.isType(GF_NUMERIC) ? gf_ToInt(v) : fallback;
}

Gf_Error* badParameter(const char* what, int value) {
    return gf_SetError("gf_NewPredictDec", __FILE__, __LINE__, "ioerror: bad predictor %s: %d", what, value);
}

// Each sample adds the decoded sample one pixel to its left in the same component. For 8 bits this
// works on bytes: with 3 colors, out[3] = in[3] + out[0]. Other depths wrap modulo 2^bpc: at 4
// bits, 9 plus a left of 10 gives 19 & 15 = 3.
void gf_PredictTiff(PredictFilter* f, const unsigned char* in, unsigned char* out) {
    const int colors = f->colors;
    if (f->bpc == 8) {
        for (int i = 0; i < colors && i < f->rowSize; ++i) out[i] = in[i];
        for (int i = colors; i < f->rowSize; ++i) out[i] = static_cast<unsigned char>(in[i] + out[i - colors]);
        return;
    }
    // Sub-byte samples are or-ed into place, so the row must start cleared.
    std::memset(out, 0, static_cast<size_t>(f->rowSize));
    const int mask = (1 << f->bpc) - 1;
    int left[kMaxColors] = {};
    int x = 0;
    for (int col = 0; col < f->columns; ++col) {
        for (int k = 0; k < colors; ++k, ++x) {
            int v = (gf_PredictGetComponent(in, x, f->bpc) + left[k]) & mask;
            gf_PredictPutComponent(out, x, f->bpc, v);
            left[k] = v;
        }
    }
}

// Returns whichever of left a, up b and upper-left c lies nearest to a + b - c, ties going to a,
// then b. With a 10, b 20, c 15: p is 15, so c wins at distance 0.
int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a);
    int pb = std::abs(p - b);
    int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// The tag chooses None, Sub, Up, Average or Paeth for this row. Bytes left of the first pixel
// count as 0, and on the first row prev is still zeroed, so up is 0. Average with left 100 and up
// 51 adds 151 >> 1 = 75.
Gf_Error* gf_PredictPng(PredictFilter* f, int tag, const unsigned char* in, unsigned char* out) {
    const int n = f->rowSize;
    const int bpp = f->bpp;
    const unsigned char* up = f->prev;
    switch (tag) {
    case 0:
        std::memcpy(out, in, static_cast<size_t>(n));
        break;
    case 1:
        for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(in[i] + (i >= bpp ? out[i - bpp] : 0));
        break;
    case 2:
        for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(in[i] + up[i]);
        break;
    case 3:
        for (int i = 0; i < n; ++i) {
            int left = i >= bpp ? out[i - bpp] : 0;
            out[i] = static_cast<unsigned char>(in[i] + ((left + up[i]) >> 1));
        }
        break;
    case 4:
        for (int i = 0; i < n; ++i) {
            int left = i >= bpp ? out[i - bpp] : 0;
            int upLeft = i >= bpp ? up[i - bpp] : 0;
            out[i] = static_cast<unsigned char>(in[i] + paeth(left, up[i], upLeft));
        }
        break;
    default:
        return gf_SetError("Gf_ProcessPredict", __FILE__, __LINE__, "ioerror: bad png predictor tag: %d", tag);
    }
    return nullptr;
}

}  // namespace

// The sample's bits are found from x alone: at 2 bits, x = 5 is in byte 1, shifted right by (3 -
// 1) * 2 = 4.
int gf_PredictGetComponent(const unsigned char* line, int x, int bpc) {
    switch (bpc) {
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (line[x >> 2] >> ((3 - (x & 3)) * 2)) & 3;
    case 4: return (line[x >> 1] >> ((1 - (x & 1)) * 4)) & 15;
    case 8: return line[x];
    case 16: return (line[2 * x] << 8) | line[2 * x + 1];
    default: return 0;
    }
}

void gf_PredictPutComponent(unsigned char* line, int x, int bpc, int value) {
    switch (bpc) {
    case 1: line[x >> 3] |= static_cast<unsigned char>(value << (7 - (x & 7))); break;
    case 2: line[x >> 2] |= static_cast<unsigned char>(value << ((3 - (x & 3)) * 2)); break;
    case 4: line[x >> 1] |= static_cast<unsigned char>(value << ((1 - (x & 1)) * 4)); break;
    case 8: line[x] = static_cast<unsigned char>(value); break;
    case 16:
        line[2 * x] = static_cast<unsigned char>(value >> 8);
        line[2 * x + 1] = static_cast<unsigned char>(value);
        break;
    default: break;
    }
}

Gf_Error* gf_NewPredictDec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    int predictor = paramInt(params, "Predictor", 1);
    int columns = paramInt(params, "Columns", 1);
    int colors = paramInt(params, "Colors", 1);
    int bpc = paramInt(params, "BitsPerComponent", 8);
    // Everything needed is read, so the handle is released before any check can return.
    params.release();

    // The parameters size the rows and the pixel distance: anything outside what the row
    // routines handle is refused here rather than read past a row.
    if (predictor != 1 && predictor != 2 && predictor < 10) return badParameter("type", predictor);
    if (colors < 1 || colors > kMaxColors) return badParameter("Colors", colors);
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return badParameter("BitsPerComponent", bpc);
    if (columns < 1) return badParameter("Columns", columns);
    // Computed in 64 bits and rounded up to whole bytes: 3 colors of 8 bits over 100 columns give
    // 300; 1 color of 1 bit over 10 columns gives 2.
    int64_t rowSize = (int64_t(colors) * bpc * columns + 7) / 8;
    if (rowSize > kMaxRowSize)
        return gf_SetError("gf_NewPredictDec", __FILE__, __LINE__, "ioerror: predictor row too large");

    PredictFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "Predict", Gf_ProcessPredict, gf_DropPredict)) return gf_outOfMemory;
    f->predictor = predictor;
    f->columns = columns;
    f->colors = colors;
    f->bpc = bpc;
    f->rowSize = static_cast<int>(rowSize);
    // 3 colors of 16 bits give 6; anything under 8 bits per pixel gives 1.
    f->bpp = (colors * bpc + 7) / 8;
    f->prev = nullptr;
    if (predictor >= 10) {
        // Zeroed so the first row's up neighbours read as 0.
        f->prev = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(rowSize), 1));
        if (!f->prev) {
            std::free(f);
            return gf_outOfMemory;
        }
    }
    *out = f;
    return nullptr;
}

// Each pass decodes one whole row straight into the output, or stops with gf_ioNeedIn or
// gf_ioNeedOut leaving both buffers untouched, so the next call resumes at a row boundary. PNG
// rows carry one extra tag byte in front.
Gf_Error* Gf_ProcessPredict(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<PredictFilter*>(filter);
    const size_t rowSize = static_cast<size_t>(f->rowSize);
    const size_t need = rowSize + (f->predictor >= 10 ? 1 : 0);
    for (;;) {
        if (in->available() < need) {
            if (!in->eof) return gf_ioNeedIn;
            // A partial last row is dropped.
            out->eof = 1;
            return gf_ioDone;
        }
        if (out->room() < rowSize) return gf_ioNeedOut;
        if (f->predictor == 1) {
            std::memcpy(out->wp, in->rp, rowSize);
        } else if (f->predictor == 2) {
            gf_PredictTiff(f, in->rp, out->wp);
        } else {
            Gf_Error* e = gf_PredictPng(f, in->rp[0], in->rp + 1, out->wp);
            if (e) return e;
        }
        // The decoded row becomes the up row of the next one.
        if (f->prev) std::memcpy(f->prev, out->wp, rowSize);
        in->rp += need;
        out->wp += rowSize;
    }
}

// Frees only the row copy; gf_DropFilter frees the record afterwards.
void gf_DropPredict(Gf_Filter* filter) {
    auto* f = static_cast<PredictFilter*>(filter);
    std::free(f->prev);
    f->prev = nullptr;
}
