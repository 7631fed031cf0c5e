// Per-row compositing and solid-fill kernels. Every value is 0..255 on entry; a product of two
// such values shifted right by 8 stands in for a division by 255, and 256 - v is written as
// (v ^ 255) + 1. Results are stored in bytes, keeping their low 8 bits.
#include "render/pixmap.h"

namespace {

// Gives 256 - v for v in 0..255: inv(0) is 256 and inv(255) is 1, so full coverage keeps (dst * 1)
// >> 8 = 0 of the destination.
inline unsigned inv(unsigned v) { return (v ^ 255u) + 1u; }

inline unsigned char low8(unsigned v) { return static_cast<unsigned char>(v & 255u); }

}  // namespace

// Each pixel has n bytes, byte 0 being alpha. The mask advances maskN bytes per pixel and only its
// first byte is read. c = mask + 1 runs 1..256, so mask 255 passes the source whole ((s * 256) >>
// 8 = s). Mask 0 makes every source term 0 and keep 256, leaving the pixel as it was.
void gf_CompositeMaskedN(unsigned char* dst, const unsigned char* src, const unsigned char* mask, int count, int n,
                         int maskN) {
    for (int i = 0; i < count; ++i, dst += n, src += n, mask += maskN) {
        unsigned c = mask[0] + 1u;
        // Read before the loop: the source may be the destination itself.
        unsigned keep = inv((src[0] * c) >> 8);
        for (int k = 0; k < n; ++k) dst[k] = low8(((c * src[k]) >> 8) + ((keep * dst[k]) >> 8));
    }
}

// One alpha byte per pixel: the source scaled by the mask, laid over the destination. With src 255
// and mask 127, a = (255 * 128) >> 8 = 127 and keep is 129, so dst 200 becomes 127 + 100 = 227.
void gf_CompositeMasked1(unsigned char* dst, const unsigned char* src, const unsigned char* mask, int count, int,
                         int) {
    for (int i = 0; i < count; ++i) {
        unsigned a = (src[i] * (mask[i] + 1u)) >> 8;
        dst[i] = low8(a + ((dst[i] * inv(a)) >> 8));
    }
}

// Gives what gf_CompositeMaskedN gives for n = 4 and maskN = 1. Alpha and colour bytes are read
// before dst is written, so src may be dst.
void gf_CompositeMasked4(unsigned char* dst, const unsigned char* src, const unsigned char* mask, int count, int,
                         int) {
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        unsigned c = mask[i] + 1u;
        unsigned a = (src[0] * c) >> 8;
        unsigned keep = inv(a);
        unsigned s1 = src[1], s2 = src[2], s3 = src[3];
        dst[0] = low8(a + ((dst[0] * keep) >> 8));
        dst[1] = low8(((c * s1) >> 8) + ((keep * dst[1]) >> 8));
        dst[2] = low8(((c * s2) >> 8) + ((keep * dst[2]) >> 8));
        dst[3] = low8(((c * s3) >> 8) + ((keep * dst[3]) >> 8));
    }
}

// colour[0] is the one value laid down, and b is that value scaled by the mask. With mask 0, b is
// 0, keep is 256 and (a * 1) >> 8 is 0, so the byte stays unchanged.
void gf_FillMaskedSolid1(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count, int,
                         int) {
    unsigned a = colour[0];
    for (int i = 0; i < count; ++i) {
        unsigned b = (a * (mask[i] + 1u)) >> 8;
        dst[i] = low8(((dst[i] * inv(b)) >> 8) + ((a * (b + 1u)) >> 8));
    }
}

void gf_FillMaskedSolid4(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count, int,
                         int) {
    unsigned A = colour[0], c1 = colour[1], c2 = colour[2], c3 = colour[3];
    // Glyph and shape masks are mostly 0 (t = 0: every byte stays as it is) or, for an opaque
    // colour, 255 (t = 255, keep = 1: the pixel becomes 255 and the colour); both shortcuts give
    // exactly what the general step gives.
    const bool opaque = A == 255;
    for (int i = 0; i < count; ++i, dst += 4) {
        const unsigned m = mask[i];
        if (m == 0) continue;
        if (opaque && m == 255) {
            dst[0] = 255;
            dst[1] = static_cast<unsigned char>(c1);
            dst[2] = static_cast<unsigned char>(c2);
            dst[3] = static_cast<unsigned char>(c3);
            continue;
        }
        // For example, A = 255 and m = 127 give t = (255 * 128) >> 8 = 127 and keep = 129, so
        // about half of the destination remains.
        unsigned t = (A * (m + 1u)) >> 8;
        unsigned keep = inv(t);
        dst[0] = low8(t + ((dst[0] * keep) >> 8));
        dst[1] = low8(((keep * dst[1]) >> 8) + ((c1 * (t + 1u)) >> 8));
        dst[2] = low8(((keep * dst[2]) >> 8) + ((c2 * (t + 1u)) >> 8));
        dst[3] = low8(((keep * dst[3]) >> 8) + ((c3 * (t + 1u)) >> 8));
    }
}

// Callers index this table in the order given here. All five kernels share one signature, and the
// 1- and 4-byte kernels ignore the last two arguments.
const Gf_PixelKernel gf_PixelKernels[5] = {gf_CompositeMaskedN, gf_CompositeMasked1, gf_CompositeMasked4,
                                           gf_FillMaskedSolid1, gf_FillMaskedSolid4};

// No mask: the source byte itself is the coverage, so src 255 gives 255 whatever dst held.
void gf_CompositeRect1(unsigned char* dst, const unsigned char* src, int count) {
    for (int i = 0; i < count; ++i) {
        unsigned s = src[i];
        dst[i] = low8(s + ((dst[i] * inv(s)) >> 8));
    }
}

void gf_CompositeRect4(unsigned char* dst, const unsigned char* src, int count, int blend) {
    // Any blend other than multiply takes this over step: source colours are added unscaled and
    // the destination is kept by 256 - source alpha.
    if (blend != GF_BLEND_MULTIPLY) {
        for (int i = 0; i < count; ++i, dst += 4, src += 4) {
            unsigned sa = src[0], keep = inv(sa);
            unsigned s1 = src[1], s2 = src[2], s3 = src[3];
            dst[0] = low8(sa + ((dst[0] * keep) >> 8));
            dst[1] = low8(((keep * dst[1]) >> 8) + s1);
            dst[2] = low8(((keep * dst[2]) >> 8) + s2);
            dst[3] = low8(((keep * dst[3]) >> 8) + s3);
        }
        return;
    }
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        unsigned sa = src[0], da = dst[0];
        unsigned keep = inv(sa), uncovered = inv(da);
        // g un-premultiplies the source colour: 65280 / sa is 255 * 256 / sa.
        unsigned g = sa ? 65280u / sa : 0u;
        // m is about da * sa / 256, plus 1: the weight of the part where both source and
        // destination are present.
        unsigned m = (((da + 1u) * sa) >> 8) + 1u;
        unsigned s[3] = {src[1], src[2], src[3]};
        dst[0] = low8(sa + ((da * keep) >> 8));
        for (int k = 0; k < 3; ++k) {
            unsigned d = dst[k + 1], sk = s[k];
            // The three terms are the source colour where the destination has no alpha, the mixed
            // product weighted by m, and the destination where the source has none. With sa = 0, g
            // is 0 (so there is no division by zero), the middle term drops and keep is 256, so d
            // is kept.
            dst[k + 1] = low8(((sk * uncovered) >> 8) + (((((g * sk) >> 8) * (d + 1u) >> 8) * m) >> 8) +
                              ((keep * d) >> 8));
        }
    }
}

// Colour 255 and mask 255 give b = 256 and (255 * 256) >> 8 = 255. Then (255 * (d + 1)) >> 8
// returns d for every d in 0..255, so this case leaves the byte as it was.
void gf_FillMaskedMultiply1(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count) {
    unsigned a = colour[0];
    for (int i = 0; i < count; ++i) {
        unsigned b = ((a * (mask[i] + 1u)) >> 8) + 1u;
        dst[i] = low8((((a * b) >> 8) * (dst[i] + 1u)) >> 8);
    }
}

// g is the alpha colour[0] scaled by the mask, plus 1. All four bytes, alpha included, are
// multiplied by their colour byte scaled by g.
void gf_FillMaskedMultiply4(unsigned char* dst, const unsigned char* colour, const unsigned char* mask, int count) {
    unsigned c[4] = {colour[0], colour[1], colour[2], colour[3]};
    for (int i = 0; i < count; ++i, dst += 4) {
        unsigned g = ((c[0] * (mask[i] + 1u)) >> 8) + 1u;
        for (int k = 0; k < 4; ++k) dst[k] = low8((((c[k] * g) >> 8) * (dst[k] + 1u)) >> 8);
    }
}
