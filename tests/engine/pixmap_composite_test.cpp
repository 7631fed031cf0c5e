// Compositing and solid fills: exact 8-bit results per kernel, the choice of kernel by
// component counts, and row bands that give the same bytes as one pass.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/jobs.h"
#include "render/pixmap.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One row of pixels at (x, y), n components each, with the given samples.
Gf_PixmapRef row(const Bytes& samples, int n, int x = 0, int y = 0) {
    Gf_PixmapRef p;
    // Width is the sample count divided by n, so samples.size() should be a multiple of n; the
    // samples are copied into the fresh pixmap.
    int width = static_cast<int>(samples.size()) / n;
    EXPECT_EQ(gf_NewPixmap(p.out(), x, y, width, 1, n), nullptr);
    std::memcpy(p->samples, samples.data(), samples.size());
    return p;
}

// Copies the whole sample buffer, size() bytes.
Bytes bytesOf(const Gf_Pixmap* p) { return Bytes(p->samples, p->samples + p->size()); }

// A deterministic pixmap: premultiplied when n is 4 (colour <= alpha), anything otherwise.
Gf_PixmapRef noise(int x, int y, int w, int h, int n, unsigned seed) {
    // Samples come from a linear congruential step, keeping bits 16 to 23. For n 4, component 0 is
    // alpha and components 1 to 3 are taken modulo alpha+1, so each colour stays at or below
    // alpha; alpha 10 keeps colours in 0..10. The same seed always gives the same bytes, which the
    // banding test relies on for identical destinations.
    Gf_PixmapRef p;
    EXPECT_EQ(gf_NewPixmap(p.out(), x, y, w, h, n), nullptr);
    unsigned char* s = p->samples;
    for (size_t i = 0; i < p->size(); i += static_cast<size_t>(n)) {
        for (int k = 0; k < n; ++k) {
            seed = seed * 1103515245u + 12345u;
            unsigned v = (seed >> 16) & 255u;
            s[i + k] = static_cast<unsigned char>(n == 4 && k > 0 ? v % (s[i] + 1u) : v);
        }
    }
    return p;
}

struct Px4 {
    unsigned char c[4];
};

Bytes flatten(const std::vector<Px4>& px) {
    Bytes out;
    // Concatenates the 4-byte pixels into the byte row that row() expects.
    for (const Px4& p : px) out.insert(out.end(), p.c, p.c + 4);
    return out;
}

TEST(PixmapComposite, OneComponentUnmasked) {
    // (s, d) -> d'
    const unsigned char cases[][3] = {{0, 0, 0},       {0, 200, 200},  {255, 0, 255},  {255, 77, 255},
                                      {128, 100, 178}, {1, 255, 255},  {200, 77, 216}, {37, 250, 250}};
    // Source 0 leaves the destination, source 255 gives 255, and values between land in between:
    // 128 over 100 gives 178.
    Bytes s, d, want;
    for (auto& c : cases) {
        s.push_back(c[0]);
        d.push_back(c[1]);
        want.push_back(c[2]);
    }
    Gf_PixmapRef src = row(s, 1), dst = row(d, 1);
    dst->composite(src.get(), nullptr, GF_BLEND_NORMAL);
    EXPECT_EQ(bytesOf(dst.get()), want);
    // Blend modes do not reach the one-component kernel.
    Gf_PixmapRef dst2 = row(d, 1);
    dst2->composite(src.get(), nullptr, GF_BLEND_MULTIPLY);
    EXPECT_EQ(bytesOf(dst2.get()), want);
}

TEST(PixmapComposite, FourComponentsUnmaskedNormalAndMultiply) {
    struct Case {
        Px4 s, d, normal, multiply;
    };
    // Component 0 is alpha. An opaque source replaces the destination under Normal, while Multiply
    // also scales colours: {255,128,64,255} over {128,128,0,64} gives {255,96,32,159}.
    const Case cases[] = {
        {{255, 255, 0, 0}, {255, 0, 0, 255}, {255, 255, 0, 0}, {255, 0, 0, 0}},
        {{128, 64, 32, 0}, {255, 200, 100, 50}, {255, 164, 82, 25}, {255, 149, 62, 25}},
        {{0, 0, 0, 0}, {200, 10, 20, 30}, {200, 10, 20, 30}, {200, 10, 20, 30}},
        {{200, 200, 100, 0}, {0, 0, 0, 0}, {200, 200, 100, 0}, {200, 200, 100, 0}},
        {{77, 77, 40, 10}, {128, 100, 0, 128}, {166, 146, 40, 99}, {166, 122, 20, 96}},
        {{1, 1, 1, 1}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {{255, 128, 64, 255}, {128, 128, 0, 64}, {255, 128, 64, 255}, {255, 96, 32, 159}},
        {{100, 150, 80, 0}, {90, 80, 70, 60}, {154, 198, 122, 36}, {154, 161, 100, 36}},
        // Colour above alpha is not premultiplied; the sums wrap and keep their low 8 bits.
        {{0, 255, 0, 0}, {0, 200, 0, 0}, {0, 199, 0, 0}, {0, 199, 0, 0}},
        {{1, 255, 0, 0}, {0, 255, 0, 0}, {1, 253, 0, 0}, {1, 251, 0, 0}},
    };
    std::vector<Px4> s, d, normal, multiply;
    for (const Case& c : cases) {
        s.push_back(c.s);
        d.push_back(c.d);
        normal.push_back(c.normal);
        multiply.push_back(c.multiply);
    }
    Gf_PixmapRef src = row(flatten(s), 4);
    Gf_PixmapRef a = row(flatten(d), 4), b = row(flatten(d), 4), other = row(flatten(d), 4);
    a->composite(src.get(), nullptr, GF_BLEND_NORMAL);
    b->composite(src.get(), nullptr, GF_BLEND_MULTIPLY);
    other->composite(src.get(), nullptr, 7);  // every mode but Multiply composites normally
    EXPECT_EQ(bytesOf(a.get()), flatten(normal));
    EXPECT_EQ(bytesOf(b.get()), flatten(multiply));
    EXPECT_EQ(bytesOf(other.get()), flatten(normal));
}

TEST(PixmapComposite, OpaqueSourceGivesItsColourOverAnyDestination) {
    // Covers all 65536 pairs of destination alpha and colour under a source of alpha 255.
    for (int blend : {GF_BLEND_NORMAL, GF_BLEND_MULTIPLY}) {
        Bytes s, d;
        for (int da = 0; da < 256; ++da) {
            for (int dk = 0; dk < 256; ++dk) {
                unsigned char src[4] = {255, static_cast<unsigned char>(dk), static_cast<unsigned char>(255 - dk),
                                        static_cast<unsigned char>(da)};
                s.insert(s.end(), src, src + 4);
                unsigned char dst[4] = {static_cast<unsigned char>(da), static_cast<unsigned char>(dk),
                                        static_cast<unsigned char>(dk / 2), 0};
                d.insert(d.end(), dst, dst + 4);
            }
        }
        Bytes out = d;
        // The row kernel is called directly on 65536 pixels, without going through composite().
        gf_CompositeRect4(out.data(), s.data(), static_cast<int>(s.size() / 4), blend);
        if (blend == GF_BLEND_NORMAL) {
            // Under Normal an opaque source is copied byte for byte.
            EXPECT_EQ(out, s);
        } else {
            // Multiply keeps the alpha rule; over an opaque destination it darkens.
            for (size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(out[i], 255) << i;
        }
    }
}

TEST(PixmapComposite, OneComponentMasked) {
    // (s, m, d) -> d'
    const unsigned char cases[][4] = {{255, 255, 0, 255}, {255, 0, 100, 100}, {200, 128, 50, 130},
                                      {128, 64, 255, 255}, {0, 255, 99, 99},  {255, 255, 200, 255},
                                      {90, 200, 30, 91}};
    // Mask 0 leaves the destination; mask 255 with source 255 gives 255.
    Bytes s, m, d, want;
    for (auto& c : cases) {
        s.push_back(c[0]);
        m.push_back(c[1]);
        d.push_back(c[2]);
        want.push_back(c[3]);
    }
    Gf_PixmapRef src = row(s, 1), mask = row(m, 1), dst = row(d, 1);
    dst->composite(src.get(), mask.get(), GF_BLEND_MULTIPLY);  // masked kernels ignore the mode
    EXPECT_EQ(bytesOf(dst.get()), want);
}

TEST(PixmapComposite, FourComponentsMasked) {
    struct Case {
        Px4 s;
        unsigned char m;
        Px4 d, want;
    };
    const Case cases[] = {
        {{255, 255, 0, 0}, 255, {255, 0, 0, 255}, {255, 255, 0, 0}},
        {{255, 255, 0, 0}, 0, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {{128, 64, 32, 0}, 128, {255, 200, 100, 50}, {255, 182, 91, 37}},
        {{200, 100, 150, 200}, 77, {40, 30, 20, 10}, {90, 52, 60, 67}},
        {{255, 10, 20, 30}, 255, {0, 0, 0, 0}, {255, 10, 20, 30}},
        {{0, 255, 0, 0}, 255, {0, 200, 0, 0}, {0, 199, 0, 0}},
    };
    std::vector<Px4> s, d, want;
    Bytes m;
    for (const Case& c : cases) {
        s.push_back(c.s);
        d.push_back(c.d);
        want.push_back(c.want);
        m.push_back(c.m);
    }
    Gf_PixmapRef src = row(flatten(s), 4), mask = row(m, 1), dst = row(flatten(d), 4);
    // A one-component mask selects the four-component masked kernel; Multiply is passed to show it
    // has no effect.
    dst->composite(src.get(), mask.get(), GF_BLEND_MULTIPLY);
    EXPECT_EQ(bytesOf(dst.get()), flatten(want));

    // The general kernel gives the same bytes for 4-component pixels: a two-component mask
    // whose first component is m takes that path.
    Bytes m2;
    for (unsigned char v : m) {
        m2.push_back(v);
        m2.push_back(static_cast<unsigned char>(255 - v));
    }
    Gf_PixmapRef mask2 = row(m2, 2), dst2 = row(flatten(d), 4);
    dst2->composite(src.get(), mask2.get(), GF_BLEND_NORMAL);
    EXPECT_EQ(bytesOf(dst2.get()), flatten(want));
}

TEST(PixmapComposite, TwoComponentsMaskedReadsFirstMaskComponent) {
    // (s0, s1, m, d0, d1) -> (d0', d1')
    const unsigned char cases[][7] = {{200, 50, 128, 100, 30, 160, 43},
                                      {255, 255, 255, 0, 0, 255, 255},
                                      {128, 64, 0, 77, 66, 77, 66},
                                      {90, 80, 200, 255, 255, 255, 247},
                                      {0, 255, 255, 0, 200, 0, 199}};
    Bytes s, m1, m2, d, want;
    for (auto& c : cases) {
        s.insert(s.end(), {c[0], c[1]});
        m1.push_back(c[2]);
        m2.insert(m2.end(), {c[2], 13});
        d.insert(d.end(), {c[3], c[4]});
        want.insert(want.end(), {c[5], c[6]});
    }
    Gf_PixmapRef src = row(s, 2);
    for (const Bytes* m : {&m1, &m2}) {
        // The mask's component count is its size over the five pixels: m1 gives 1, m2 gives 2.
        // Both must give the same bytes because only the first mask component is read.
        Gf_PixmapRef mask = row(*m, static_cast<int>(m->size() / (s.size() / 2)));
        Gf_PixmapRef dst = row(d, 2);
        dst->composite(src.get(), mask.get(), GF_BLEND_NORMAL);
        EXPECT_EQ(bytesOf(dst.get()), want);
    }
}

TEST(PixmapComposite, MaskZeroLeavesDestinationUnchanged) {
    Gf_PixmapRef zero;
    // One all-zero mask serves as zero coverage for each of the component counts.
    ASSERT_EQ(gf_NewPixmap(zero.out(), 0, 0, 64, 64, 1), nullptr);
    zero->clear(0);
    for (int n : {1, 2, 4}) {
        // Different seeds make source and destination differ, so any write would show.
        Gf_PixmapRef src = noise(0, 0, 64, 64, n, 3), dst = noise(0, 0, 64, 64, n, 4);
        Bytes before = bytesOf(dst.get());
        dst->composite(src.get(), zero.get(), GF_BLEND_NORMAL);
        EXPECT_EQ(bytesOf(dst.get()), before) << n;
    }
}

TEST(PixmapComposite, UnsupportedCombinationsDrawNothing) {
    struct Case {
        int sn, mn, dn;  // mn 0: no mask
    };
    // Triples of source, mask and destination counts; unmasked two-component pixels and mismatched
    // counts must leave the destination untouched.
    const Case cases[] = {{1, 0, 4}, {4, 0, 1}, {2, 0, 2}, {2, 0, 4}, {1, 1, 4}, {4, 1, 1}, {4, 1, 2}, {2, 1, 4}};
    for (const Case& c : cases) {
        Gf_PixmapRef src = noise(0, 0, 8, 8, c.sn, 1), dst = noise(0, 0, 8, 8, c.dn, 2);
        Gf_PixmapRef mask;
        if (c.mn) mask = noise(0, 0, 8, 8, c.mn, 3);
        Bytes before = bytesOf(dst.get());
        dst->composite(src.get(), mask.get(), GF_BLEND_NORMAL);
        EXPECT_EQ(bytesOf(dst.get()), before) << c.sn << " " << c.mn << " " << c.dn;
    }
}

TEST(PixmapComposite, AreaIsTheOverlapOfTheExtents) {
    // Destination 6x4 at (10, 20); source 4x4 at (13, 18); mask 6x2 at (8, 21). The overlap is
    // the one pixel (13, 21).
    Gf_PixmapRef dst, src, mask;
    ASSERT_EQ(gf_NewPixmap(dst.out(), 10, 20, 6, 4, 1), nullptr);
    ASSERT_EQ(gf_NewPixmap(src.out(), 13, 18, 4, 4, 1), nullptr);
    ASSERT_EQ(gf_NewPixmap(mask.out(), 8, 21, 6, 2, 1), nullptr);
    dst->clear(0);
    src->clear(255);
    mask->clear(0);
    // mask covers columns 8..13: only column 13 of it is inside the overlap.
    for (int r = 0; r < 2; ++r) mask->samples[r * 6 + 5] = 255;
    dst->composite(src.get(), mask.get(), GF_BLEND_NORMAL);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 6; ++c) {
            // Row 1 is y 21 and column 3 is x 13.
            bool hit = r == 1 && c == 3;
            EXPECT_EQ(dst->samples[r * 6 + c], hit ? 255 : 0) << r << "," << c;
        }
    }
    // Without the mask: columns 13..15 of rows 20..21.
    dst->clear(0);
    dst->composite(src.get(), nullptr, GF_BLEND_NORMAL);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(dst->samples[r * 6 + c], r < 2 && c >= 3 ? 255 : 0) << r << "," << c;
}

TEST(PixmapBands, SixRowBandsTheLastTakingTheRemainder) {
    struct Case {
        int y0, y1;
        int rows[6];
    };
    const Case cases[] = {
        {0, 300, {50, 50, 50, 50, 50, 50}},
        {10, 311, {50, 50, 50, 50, 50, 51}},
        {-7, 298, {50, 50, 50, 50, 50, 55}},
        {4, 9, {0, 0, 0, 0, 0, 5}},
        {3, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Gf_CompositeBand bands[GF_COMPOSITE_BANDS];
        // Only geometry is split here, so the pixmaps are null; x0 5, x1 17 and blend 5 are copied
        // into every band. Each band gets (y1-y0)/6 rows and the last adds the remainder: 301 rows
        // give five of 50 and one of 51, 305 give a last band of 55, 5 rows give five empty bands
        // and one of 5.
        gf_SplitCompositeBands(bands, nullptr, nullptr, nullptr, 5, c.y0, 17, c.y1, 5);
        int next = c.y0;
        for (int k = 0; k < GF_COMPOSITE_BANDS; ++k) {
            // Bands are contiguous: each starts where the previous one ended, and the last ends at
            // y1.
            EXPECT_EQ(bands[k].y0, next) << c.y0 << " band " << k;
            EXPECT_EQ(bands[k].y1 - bands[k].y0, c.rows[k]) << c.y0 << " band " << k;
            EXPECT_EQ(bands[k].x0, 5);
            EXPECT_EQ(bands[k].x1, 17);
            EXPECT_EQ(bands[k].blend, 5);
            next = bands[k].y1;
        }
        EXPECT_EQ(next, c.y1);
    }
}

TEST(PixmapBands, BandedCompositeIsByteIdenticalToOnePass) {
    struct Case {
        int sn, mn, dn, blend;
    };
    const Case cases[] = {{4, 0, 4, GF_BLEND_NORMAL}, {4, 0, 4, GF_BLEND_MULTIPLY}, {1, 0, 1, 0},
                          {4, 1, 4, 0},               {1, 1, 1, 0},                 {2, 1, 2, 0}};
    for (const Case& c : cases) {
        // 301 rows so that the last band takes a remainder; offsets so that the area is not
        // the whole of any pixmap.
        Gf_PixmapRef src = noise(-3, 2, 320, 301, c.sn, 11);
        Gf_PixmapRef dstA = noise(0, 0, 330, 310, c.dn, 12);
        Gf_PixmapRef dstB = noise(0, 0, 330, 310, c.dn, 12);
        Gf_PixmapRef dstC = noise(0, 0, 330, 310, c.dn, 12);
        Gf_PixmapRef mask;
        if (c.mn) mask = noise(1, 0, 329, 305, c.mn, 13);
        // The area is the intersection of the extents, as composite() uses it in the overlap test
        // above.
        Gf_IRect area = gf_IntersectIRect(src->extent(), dstA->extent());
        if (mask) area = gf_IntersectIRect(area, mask->extent());
        // More than 256 rows and columns, so the rows are split into bands and the area is not the
        // whole of any pixmap.
        ASSERT_GT(area.x1 - area.x0, 256);
        ASSERT_GT(area.y1 - area.y0, 256);

        // Three routes over the same area: composite() finds it itself, gf_CompositeRect does one
        // pass, gf_CompositeBanded splits it into row bands. All three destinations start
        // identical from seed 12.
        dstA->composite(src.get(), mask.get(), c.blend);
        gf_CompositeRect(src.get(), mask.get(), dstB.get(), area.x0, area.y0, area.x1, area.y1, c.blend);
        gf_CompositeBanded(src.get(), mask.get(), dstC.get(), area.x0, area.y0, area.x1, area.y1, c.blend);
        EXPECT_EQ(bytesOf(dstA.get()), bytesOf(dstB.get())) << c.sn << c.mn << c.dn << c.blend;
        EXPECT_EQ(bytesOf(dstC.get()), bytesOf(dstB.get())) << c.sn << c.mn << c.dn << c.blend;
    }
}

TEST(PixmapFill, OneComponentNormalAndMultiply) {
    // (a, m, d) -> normal d', multiply d'
    const unsigned char cases[][5] = {{0, 255, 123, 123, 0},   {255, 255, 0, 255, 0},   {255, 255, 200, 255, 200},
                                      {128, 128, 100, 107, 12}, {200, 0, 50, 50, 0},     {77, 200, 255, 213, 18},
                                      {255, 100, 10, 106, 4}};
    // Each case is (a, m, d) with the expected Normal and Multiply results; 128 through mask 128
    // over 100 gives 107 under Normal and 12 under Multiply.
    for (auto& c : cases) {
        for (int blend : {GF_BLEND_NORMAL, GF_BLEND_MULTIPLY}) {
            Gf_PixmapRef dst = row({c[2]}, 1), mask = row({c[1]}, 1);
            unsigned char colour = c[0];
            // The rectangle 0,0,1,1 covers the single pixel.
            dst->fillMasked(&colour, mask.get(), 0, 0, 1, 1, blend);
            EXPECT_EQ(dst->samples[0], blend == GF_BLEND_NORMAL ? c[3] : c[4])
                << int(c[0]) << " " << int(c[1]) << " " << int(c[2]) << " blend " << blend;
        }
    }
}

TEST(PixmapFill, FourComponentsNormalAndMultiply) {
    struct Case {
        Px4 colour;
        unsigned char m;
        Px4 d, normal, multiply;
    };
    const Case cases[] = {
        // Alpha 0 leaves the destination as it was (and Multiply by 0 clears it).
        {{0, 10, 20, 30}, 255, {200, 100, 50, 25}, {200, 100, 50, 25}, {0, 0, 0, 0}},
        // Alpha 255 through mask 255 sets alpha 255 and the colour as given.
        {{255, 255, 0, 0}, 255, {0, 0, 0, 0}, {255, 255, 0, 0}, {0, 0, 0, 0}},
        {{255, 12, 34, 56}, 255, {100, 1, 2, 3}, {255, 12, 34, 56}, {100, 0, 0, 0}},
        {{128, 255, 128, 0}, 128, {255, 0, 255, 0}, {255, 64, 223, 0}, {32, 0, 32, 0}},
        {{200, 50, 100, 150}, 77, {64, 32, 16, 8}, {109, 35, 35, 41}, {11, 1, 1, 1}},
        {{255, 255, 255, 255}, 0, {90, 80, 70, 60}, {90, 80, 70, 60}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int blend : {GF_BLEND_NORMAL, GF_BLEND_MULTIPLY}) {
            Gf_PixmapRef dst = row(Bytes(c.d.c, c.d.c + 4), 4), mask = row({c.m}, 1);
            dst->fillMasked(c.colour.c, mask.get(), 0, 0, 1, 1, blend);
            const Px4& want = blend == GF_BLEND_NORMAL ? c.normal : c.multiply;
            EXPECT_EQ(bytesOf(dst.get()), Bytes(want.c, want.c + 4)) << int(c.colour.c[0]) << " blend " << blend;
        }
    }
}

// The solid fill skips coverage 0 and stores an opaque colour at coverage 255 directly: over
// every alpha and coverage, a row of mixed coverage must still give the per-pixel step's bytes.
TEST(PixmapFill, FourComponentShortcutsMatchTheFullStep) {
    const unsigned char dests[][4] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {128, 10, 60, 128}, {200, 200, 0, 100}};
    std::vector<unsigned char> mask(256);
    for (int m = 0; m < 256; ++m) mask[m] = static_cast<unsigned char>(m);
    for (const auto& d : dests) {
        // Alpha steps by 17 from 0 to 255, so both 0 and the opaque 255 are included.
        for (unsigned a = 0; a < 256; a += a < 250 ? 17 : 1) {
            const unsigned char colour[4] = {static_cast<unsigned char>(a), 12, 250, 99};
            std::vector<unsigned char> row(256 * 4);
            for (int i = 0; i < 256; ++i) std::memcpy(&row[i * 4], d, 4);
            // The mask holds 0 to 255 in order, so one row of 256 pixels covers every coverage,
            // including the shortcuts at 0 and 255.
            gf_FillMaskedSolid4(row.data(), colour, mask.data(), 256, 4, 1);
            for (unsigned m = 0; m < 256; ++m) {
                // Reference step: t is the coverage-scaled alpha and keep is 256 minus t. With a
                // 255 and m 255, t is 255 and keep 1, so alpha becomes 255 and each colour becomes
                // colour*256>>8, the colour itself; with a 0, t is 0 and keep 256, leaving the
                // destination as it was.
                const unsigned t = (a * (m + 1)) >> 8, keep = 256 - t;
                unsigned char want[4];
                want[0] = static_cast<unsigned char>(t + ((d[0] * keep) >> 8));
                for (int k = 1; k < 4; ++k)
                    want[k] = static_cast<unsigned char>(((keep * d[k]) >> 8) + ((colour[k] * (t + 1)) >> 8));
                ASSERT_EQ(Bytes(want, want + 4), Bytes(&row[m * 4], &row[m * 4] + 4)) << "alpha " << a << " mask " << m;
            }
        }
    }
}

TEST(PixmapFill, AreaIsDestinationMaskAndRectangle) {
    Gf_PixmapRef dst, mask;
    ASSERT_EQ(gf_NewPixmap(dst.out(), 0, 0, 8, 8, 1), nullptr);
    ASSERT_EQ(gf_NewPixmap(mask.out(), 2, 2, 8, 8, 1), nullptr);
    dst->clear(0);
    mask->clear(255);
    unsigned char colour = 255;
    // The rectangle 0,0,5,6 meets destination 0..8 and mask 2..10 in x 2..4, y 2..5.
    dst->fillMasked(&colour, mask.get(), 0, 0, 5, 6, GF_BLEND_NORMAL);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(dst->samples[r * 8 + c], (r >= 2 && r < 6 && c >= 2 && c < 5) ? 255 : 0) << r << "," << c;
}

TEST(PixmapFill, WrongComponentCountsDrawNothing) {
    unsigned char colour[4] = {255, 255, 255, 255};
    struct Case {
        int dn, mn;
    };
    // Case 4,0 has no mask at all.
    for (Case c : {Case{4, 2}, Case{1, 4}, Case{2, 1}, Case{4, 0}}) {
        Gf_PixmapRef dst = noise(0, 0, 4, 4, c.dn, 5), mask;
        if (c.mn) mask = noise(0, 0, 4, 4, c.mn, 6);
        Bytes before = bytesOf(dst.get());
        dst->fillMasked(colour, mask.get(), 0, 0, 4, 4, GF_BLEND_NORMAL);
        EXPECT_EQ(bytesOf(dst.get()), before) << c.dn << " " << c.mn;
    }
}

TEST(PixmapKernels, TableOrder) {
    // Fixed slots: 0 is the general masked composite, 1 and 2 the one- and four-component masked
    // composites, 3 and 4 the solid fills.
    EXPECT_EQ(gf_PixelKernels[0], &gf_CompositeMaskedN);
    EXPECT_EQ(gf_PixelKernels[1], &gf_CompositeMasked1);
    EXPECT_EQ(gf_PixelKernels[2], &gf_CompositeMasked4);
    EXPECT_EQ(gf_PixelKernels[3], &gf_FillMaskedSolid1);
    EXPECT_EQ(gf_PixelKernels[4], &gf_FillMaskedSolid4);
}

}  // namespace
