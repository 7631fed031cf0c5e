// Image painting and the scaler.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "render/render_image.h"
#include "render/scale.h"
#include "render_fixture.h"

using rendertest::Rendered;
using namespace std::string_literals;

namespace {

Gf_PixmapRef pixmap(int x, int y, int w, int h, int n, int fill = 0) {
    Gf_PixmapRef p;
    EXPECT_EQ(gf_NewPixmap(p.out(), x, y, w, h, n), nullptr);
    p->clear(fill);
    return p;
}

// A source whose every sample is its own index, component 0 set to 255 (opaque).
Gf_PixmapRef numbered(int w, int h, int n) {
    Gf_PixmapRef p = pixmap(0, 0, w, h, n);
    for (int i = 0; i < w * h; ++i) {
        p->samples[i * n] = 255;
        for (int k = 1; k < n; ++k) p->samples[i * n + k] = static_cast<unsigned char>(i);
    }
    return p;
}

// ---- the scaler -----------------------------------------------------------------------------------

TEST(ImageScaler, ContributionCountsAndSums) {
    // 100 pixels to 50: at most ceil(100 * 1 * 2 / 50) = 4 contributions, every inner sum 256.
    std::unique_ptr<Gf_ScaleContributions> t(
        gf_MakeScaleContributions(100, 0, 50, &gf_scaleFilters[GF_SCALE_FILTER], false, 50, false, 1));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->maxCount, 4);
    for (int i = 1; i < 49; ++i) {
        int sum = 0;
        for (int k = 0; k < t->length(i); ++k) sum += t->weights(i)[k];
        EXPECT_EQ(sum, 256) << i;
    }
    // Magnification: support x 2.
    std::unique_ptr<Gf_ScaleContributions> up(
        gf_MakeScaleContributions(10, 0, 40, &gf_scaleFilters[GF_SCALE_FILTER], false, 40, false, 1));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->maxCount, 2);
}

TEST(ImageScaler, EndPixelsAreWholeWhereTheEdgeIsWhole) {
    // 5 samples to 4 pixels: the filter reaches past the source at both ends. On whole-pixel
    // edges the end pixels are full like the rest; an edge inside a pixel keeps it partial.
    auto sums = [](double offset, double size, int count) {
        std::unique_ptr<Gf_ScaleContributions> t(
            gf_MakeScaleContributions(5, offset, size, &gf_scaleFilters[GF_SCALE_FILTER], false, count, false, 1));
        std::vector<int> out;
        for (int i = 0; t && i < count; ++i) {
            int sum = 0;
            for (int k = 0; k < t->length(i); ++k) sum += t->weights(i)[k];
            out.push_back(sum);
        }
        return out;
    };
    EXPECT_EQ(sums(0, 4, 4), (std::vector<int>{256, 256, 256, 256}));
    const std::vector<int> partial = sums(0.5, 3.4, 4);
    ASSERT_EQ(partial.size(), 4u);
    EXPECT_LT(partial[0], 256);
    EXPECT_EQ(partial[1], 256);
    EXPECT_EQ(partial[2], 256);
    EXPECT_LT(partial[3], 256);
}

TEST(ImageDraw, ImagesSharingAnEdgeShareItOnTheDevice) {
    // Opaque 5 x 5 images stacked every `step` device rows, reduced by the scaler where they
    // are drawn smaller, leave no row between them uncovered, whatever the step.
    Gf_PixmapRef src = numbered(5, 5, 4);
    for (double step : {4.5, 4.4, 2.25, 10.5, 4.6, 10.7}) {
        SCOPED_TRACE(step);
        Gf_PixmapRef dst = pixmap(0, 0, 20, 100, 4);
        for (double y = 0; y < 100; y += step) {
            Gf_Matrix m(20, 0, 0, -step, 0, 100 - y);
            int w = 0, h = 0;
            gf_ImageDeviceSize(m.a, m.b, m.c, m.d, 5, 5, &w, &h);
            Gf_PixmapRef reduced(h < 5 ? gf_PrescaleImage(src.get(), m, w, h) : nullptr);
            gf_DrawImage(dst.get(), dst->extent(), reduced ? reduced.get() : src.get(), m, 255);
        }
        for (int row = 0; row < 100; ++row) ASSERT_EQ(dst->samples[row * dst->stride()], 255) << row;
    }
    // Both edges of a side round alike; a side of half a pixel or more keeps one pixel, a
    // thinner one none; a quarter turn rounds its own two sides.
    struct Case {
        Gf_Matrix m, snapped;
    } cases[] = {
        {Gf_Matrix(4.5, 0, 0, -4.5, 0.5, 195.5), Gf_Matrix(4, 0, 0, -5, 1, 196)},
        {Gf_Matrix(4.5, 0, 0, -4.5, 0.2, 191), Gf_Matrix(5, 0, 0, -4, 0, 191)},
        {Gf_Matrix(0.6, 0, 0, 3, 10.6, 0), Gf_Matrix(1, 0, 0, 3, 10, 0)},
        {Gf_Matrix(0.3, 0, 0, 3, 10.1, 0), Gf_Matrix(0, 0, 0, 3, 10, 0)},
        {Gf_Matrix(0, 2.5, -3.5, 0, 10.2, 4.5), Gf_Matrix(0, 2, -3, 0, 10, 5)},
    };
    for (const Case& c : cases) {
        const Gf_Matrix s = gf_SnapImageMatrix(c.m);
        EXPECT_EQ(std::vector<double>({s.a, s.b, s.c, s.d, s.e, s.f}),
                  std::vector<double>({c.snapped.a, c.snapped.b, c.snapped.c, c.snapped.d, c.snapped.e, c.snapped.f}));
    }
}

TEST(ImageDraw, ImagesSideBySideUnderAScaleShareEdgesThatFallOnHalfAPixel) {
    // Images placed as a page places them (`W 0 0 20 x 0 cm`, x = k W written to four places)
    // under the resolution's scale: the right edge of one is a sum, the left edge of the next a
    // product, and where both are half a pixel they must round alike. 7.3 at 100 dpi meets
    // 182.5 pixels at x = 131.4; 0.9 at a scale of 1.5 has such edges from 13.5 on.
    struct Case {
        double width, scale;
    } cases[] = {{7.3, 100.0 / 72}, {0.9, 1.5}, {0.9, 100.0 / 72}, {3.3, 1.5}, {0.9, 110.0 / 72}};
    for (int samples : {1, 5}) {
        Gf_PixmapRef src = numbered(samples, samples, 4);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " at " << c.scale << ", " << samples << " samples");
            const int count = static_cast<int>(180 / c.width);
            const int columns = static_cast<int>(count * c.width * c.scale) - 1;
            Gf_PixmapRef dst = pixmap(0, 0, columns + 2, 40, 4);
            const Gf_Matrix ctm(c.scale, 0, 0, -c.scale, 0, 40);
            for (int k = 0; k < count; ++k) {
                char at[32];
                std::snprintf(at, sizeof at, "%.4f", k * c.width);
                Gf_Matrix m;
                Gf_Matrix(c.width, 0, 0, 20, std::strtod(at, nullptr), 0).concat(m, ctm);
                int w = 0, h = 0;
                gf_ImageDeviceSize(m.a, m.b, m.c, m.d, samples, samples, &w, &h);
                Gf_PixmapRef reduced(w < samples || h < samples ? gf_PrescaleImage(src.get(), m, w, h) : nullptr);
                gf_DrawImage(dst.get(), dst->extent(), reduced ? reduced.get() : src.get(), m, 255);
            }
            const int row = 30;
            for (int x = 0; x < columns; ++x) ASSERT_EQ(dst->samples[row * dst->stride() + x * 4], 255) << x;
        }
    }
}

TEST(ImageScaler, DestinationBoxes) {
    Gf_PixmapRef src = numbered(40, 10, 1);
    struct Case {
        double x, y, w, h;
        int left, top, width, height;
    } cases[] = {
        {10.25, 0, 20, 5, 10, 0, 21, 5},   // 10.25 + 20 covers pixels 10 to 30
        {30, 0, -20, 5, 10, 0, 20, 5},     // mirrored
        {0, 2.5, 20, -2, 0, 0, 20, 3},     // mirrored vertically: floor(0.5) to ceil(2.5)
    };
    for (const Case& c : cases) {
        Gf_PixmapRef q(gf_ScalePixmap(src.get(), c.x, c.y, c.w, c.h));
        ASSERT_TRUE(q);
        EXPECT_EQ(q->x, c.left);
        EXPECT_EQ(q->y, c.top);
        EXPECT_EQ(q->width, c.width);
        EXPECT_EQ(q->height, c.height);
    }
}

TEST(ImageScaler, OnePixelSourcesAndMirrors) {
    // 1 x 1 to 7 x 3: 21 copies.
    Gf_PixmapRef one = pixmap(0, 0, 1, 1, 4);
    const unsigned char px[4] = {255, 10, 20, 30};
    std::memcpy(one->samples, px, 4);
    Gf_PixmapRef q(gf_ScalePixmap(one.get(), 0, 0, 7, 3));
    ASSERT_TRUE(q);
    ASSERT_EQ(q->width * q->height, 21);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(std::memcmp(q->samples + i * 4, px, 4), 0);

    // A row scaled 1:1 is itself; to a negative width it is reversed.
    Gf_PixmapRef row = pixmap(0, 0, 8, 1, 1);
    for (int i = 0; i < 8; ++i) row->samples[i] = static_cast<unsigned char>(i * 30);
    Gf_PixmapRef same(gf_ScalePixmap(row.get(), 0, 0, 8, 1));
    Gf_PixmapRef back(gf_ScalePixmap(row.get(), 8, 0, -8, 1));
    ASSERT_TRUE(same && back);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(same->samples[i], i * 30);
        EXPECT_EQ(back->samples[i], (7 - i) * 30);
    }
    // A negative height reads the rows bottom-up.
    Gf_PixmapRef col = pixmap(0, 0, 2, 6, 1);
    for (int r = 0; r < 6; ++r) col->samples[r * 2] = col->samples[r * 2 + 1] = static_cast<unsigned char>(r * 40);
    Gf_PixmapRef up(gf_ScalePixmap(col.get(), 0, 6, 2, -6));
    ASSERT_TRUE(up);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(up->samples[r * 2], (5 - r) * 40) << r;
}

TEST(ImageScaler, ReducedRampKeepsItsValues) {
    // Rows 0..199 of values 0..199 reduced four times: the symmetric weights of each output row
    // average the ramp around its centre, source row 4 j + 1.5, in both directions of the ramp.
    Gf_PixmapRef ramp = pixmap(0, 0, 3, 200, 1);
    for (int r = 0; r < 200; ++r) std::memset(ramp->samples + r * 3, r, 3);
    for (bool mirrored : {false, true}) {
        Gf_PixmapRef q(mirrored ? gf_ScalePixmap(ramp.get(), 0, 50, 3, -50) : gf_ScalePixmap(ramp.get(), 0, 0, 3, 50));
        ASSERT_TRUE(q);
        ASSERT_EQ(q->height, 50);
        for (int j = 1; j < 49; ++j) {
            const double centre = 4 * j + 1.5;
            const int row = mirrored ? 49 - j : j;
            for (int x = 0; x < 3; ++x) ASSERT_NEAR(q->samples[row * 3 + x], centre, 1.0) << mirrored << " " << j;
        }
    }
}

TEST(ImageScaler, BandedEqualsUnbanded) {
    // A 600 x 600 source to 300 x 300 runs in six bands; each band's lines equal one pass.
    Gf_PixmapRef src = pixmap(0, 0, 600, 600, 4);
    for (size_t i = 0; i < src->size(); ++i) src->samples[i] = static_cast<unsigned char>((i * 7919) >> 3);
    Gf_PixmapRef banded(gf_ScalePixmap(src.get(), 0, 0, 300, 300));
    ASSERT_TRUE(banded);
    std::unique_ptr<Gf_ScaleContributions> h(
        gf_MakeScaleContributions(600, 0, 300, &gf_scaleFilters[GF_SCALE_FILTER], false, 300, false, 4));
    std::unique_ptr<Gf_ScaleContributions> v(
        gf_MakeScaleContributions(600, 0, 300, &gf_scaleFilters[GF_SCALE_FILTER], true, 300, false, 4));
    Gf_PixmapRef one = pixmap(0, 0, 300, 300, 4);
    ASSERT_TRUE(gf_ScaleLines(src.get(), one.get(), v.get(), h.get(), false, 0, 299));
    EXPECT_EQ(std::memcmp(banded->samples, one->samples, one->size()), 0);
    Gf_ScaleBand bands[GF_SCALE_BANDS];
    gf_SplitScaleBands(bands, src.get(), one.get(), v.get(), h.get(), false, 301);
    EXPECT_EQ(bands[0].lastLine, 49);
    EXPECT_EQ(bands[5].firstLine, 250);
    EXPECT_EQ(bands[5].lastLine, 300);
}

// ---- drawing ----------------------------------------------------------------------------------------

TEST(ImageDraw, OneToOneLandsEverySampleOnOnePixel) {
    Gf_PixmapRef src = numbered(5, 4, 4);
    Gf_PixmapRef dst = pixmap(0, 0, 20, 20, 4);
    // Row 0 of the image is at the top: the unit square's y = 1 maps to device y 3.
    gf_DrawImage(dst.get(), dst->extent(), src.get(), Gf_Matrix(5, 0, 0, -4, 3, 7), 255);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(dst->samples[((3 + r) * 20 + 3 + c) * 4 + 1], r * 5 + c) << r << "," << c;
    EXPECT_EQ(dst->samples[(2 * 20 + 3) * 4], 0);

    // Device size: the image is not rescaled at its own size, reduced when smaller.
    int w = 0, h = 0;
    gf_ImageDeviceSize(5, 0, 0, -4, 5, 4, &w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    gf_ImageDeviceSize(50, 0, 0, 2, 5, 4, &w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 2);
}

TEST(ImageDraw, UprightImagesTakeTheNearestSampleAtEveryPixelCentre) {
    // A 5 x 4 source drawn three times its size, upright or mirrored, onto a target that does
    // not start at the origin and cuts the image off on two sides. Every pixel centre falls
    // inside one sample: sample column floor((x + 0.5 - e) / a x 5) of the unit square, row
    // from the top. One sample is transparent and one half covered, over a target of 40s.
    Gf_PixmapRef src = numbered(5, 4, 4);
    unsigned char* clear = src->samples + (1 * 5 + 2) * 4;
    unsigned char* half = src->samples + (2 * 5 + 3) * 4;
    clear[0] = clear[1] = clear[2] = clear[3] = 0;
    half[0] = 128;
    half[1] = half[2] = half[3] = 64;
    struct Case {
        double a, d, e, f;
    } cases[] = {{15, -12, 2, 13}, {-15, -12, 17, 13}, {15, 12, 2, 1}, {-15, 12, 17, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.d);
        Gf_PixmapRef dst = pixmap(5, 3, 10, 12, 4, 40);
        gf_DrawImage(dst.get(), dst->extent(), src.get(), Gf_Matrix(c.a, 0, 0, c.d, c.e, c.f), 255);
        for (int y = 3; y < 15; ++y)
            for (int x = 5; x < 15; ++x) {
                const double ux = (x + 0.5 - c.e) / c.a, uy = (y + 0.5 - c.f) / c.d;
                const unsigned char* px = dst->samples + ((y - 3) * 10 + (x - 5)) * 4;
                if (ux < 0 || ux >= 1 || uy < 0 || uy >= 1) {
                    ASSERT_EQ(px[1], 40) << x << "," << y;
                    continue;
                }
                const int col = static_cast<int>(ux * 5), row = 3 - static_cast<int>(uy * 4);
                const int i = row * 5 + col;
                int want = i;
                if (i == 7) want = 40;                          // transparent: the target shows
                if (i == 13) want = 40 * 127 / 255 + 64;        // half: 40 x (1 - a) + the sample
                ASSERT_NEAR(px[1], want, i == 13 ? 1 : 0) << x << "," << y;
            }
    }
}

TEST(ImageDraw, AColourKeyIsMatchedBeforeDecodeAndStaysTransparent) {
    // Samples keyed out by /Mask stay transparent whatever Decode makes of them, and the key is
    // matched against the samples as stored: a 4 x 4 RGB image whose diagonal (0, 0, 0) is keyed,
    // the rest (255, 0, 0) inverted to cyan, and a 1-bit gray one whose 0 samples are keyed, the
    // 1 samples painted black by Decode [1 0], over a blue bar; an inline image as the first.
    std::string rgb, bits;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) rgb += x == y ? std::string(3, '\0') : std::string("\xff\x00\x00", 3);
    for (int y = 0; y < 4; ++y) bits += static_cast<char>(0xf0 & ~(0x80 >> y));
    std::string hex;
    for (unsigned char c : rgb) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    const std::string res = "<< /XObject << /Rgb 10 0 R /Bit 11 0 R >> >>";
    auto more = [&](minipdf::Builder& b) {
        b.stream(10, rgb,
                 "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                 "/Decode [1 0 1 0 1 0] /Mask [0 0 0 0 0 0]");
        b.stream(11, bits,
                 "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                 "/Decode [1 0] /Mask [0 0]");
    };
    const std::string drawn[] = {
        "q 80 0 0 80 60 60 cm /Rgb Do Q",
        "q 80 0 0 80 60 60 cm BI /W 4 /H 4 /CS /RGB /BPC 8 /D [1 0 1 0 1 0] /Mask [0 0 0 0 0 0] /F /AHx ID " + hex +
            "> EI Q",
        "q 80 0 0 80 60 60 cm /Bit Do Q"};
    for (const std::string& d : drawn) {
        Rendered r;
        ASSERT_TRUE(r.render("0 0 1 rg 0 0 200 200 re f " + d, res, more)) << r.run.message;
        const bool gray = d.find("/Bit") != std::string::npos;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                const auto p = r.user(70 + 20 * col, 130 - 20 * row);
                const bool keyed = row == col;
                EXPECT_NEAR(p.r, 0, 1) << d << " " << row << "," << col;
                EXPECT_NEAR(p.g, keyed || gray ? 0 : 255, 1) << d << " " << row << "," << col;
                EXPECT_NEAR(p.b, keyed ? 255 : gray ? 0 : 255, 1) << d << " " << row << "," << col;
            }
    }
}

TEST(ImageDraw, QuarterTurnPrescaleSwapsTheAxes) {
    Gf_PixmapRef src = numbered(100, 40, 4);
    Gf_Matrix m(0, 50, 20, 0, 10, 10);  // a quarter turn, reduced to half
    Gf_PixmapRef q(gf_PrescaleImage(src.get(), m, 50, 20));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->width, 50);
    EXPECT_EQ(q->height, 20);
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.b, 50);
    EXPECT_EQ(m.c, 20);
    EXPECT_EQ(m.d, 0);
    // Axis-aligned: one sample per pixel afterwards.
    Gf_Matrix a(50, 0, 0, -20, 10, 30);
    Gf_PixmapRef r(gf_PrescaleImage(src.get(), a, 50, 20));
    ASSERT_TRUE(r);
    EXPECT_EQ(a.a, r->width);
    EXPECT_EQ(a.d, r->height);
    // Only reductions: an image drawn far taller than it is makes no tall pixmap.
    Gf_PixmapRef thin = numbered(1, 1000, 1);
    Gf_Matrix tall(0.5, 0, 0, 1e9, 0, 0);
    Gf_PixmapRef t(gf_PrescaleImage(thin.get(), tall, 1, 1000000000));
    ASSERT_TRUE(t);
    EXPECT_LE(t->height, 1000);
}

TEST(ImageDraw, MaskCoverageAndAlpha) {
    // A black mask in a one-component renderer paints the colour 255 * (alpha + 1) >> 8 (full
    // coverage, short of 255 by the kernel's shift); a white one 0.
    Gf_PixmapRef mask = pixmap(0, 0, 4, 4, 1, 255);
    struct Case {
        int gray, expect;
    } cases[] = {{0, 254}, {255, 0}};
    for (const Case& c : cases) {
        Gf_PixmapRef dst = pixmap(0, 0, 4, 4, 1);
        const unsigned char colour = static_cast<unsigned char>((255 - c.gray) * (255 + 1) >> 8);
        gf_DrawImageMasked(dst.get(), dst->extent(), mask.get(), Gf_Matrix(4, 0, 0, -4, 0, 4), &colour);
        EXPECT_EQ(dst->samples[5], c.expect) << c.gray;
    }
    // Alpha 0 draws nothing.
    Gf_PixmapRef src = numbered(4, 4, 4);
    Gf_PixmapRef dst = pixmap(0, 0, 4, 4, 4, 7);
    gf_DrawImage(dst.get(), dst->extent(), src.get(), Gf_Matrix(4, 0, 0, -4, 0, 4), 0);
    for (size_t i = 0; i < dst->size(); ++i) ASSERT_EQ(dst->samples[i], 7);
    // A singular matrix draws nothing, before or after rounding.
    for (const Gf_Matrix& m : {Gf_Matrix(0, 0, 0, 0, 1, 1), Gf_Matrix(0.2, 0, 0, -4, 0, 4)}) {
        gf_DrawImage(dst.get(), dst->extent(), src.get(), m, 255);
        for (size_t i = 0; i < dst->size(); ++i) ASSERT_EQ(dst->samples[i], 7);
    }
}

TEST(ImageDraw, BandsFrom128Rows) {
    Gf_ImageJob bands[GF_IMAGE_BANDS];
    EXPECT_EQ(gf_SplitImageBands(bands, nullptr, Gf_IRect(0, 0, 10, 127), nullptr, Gf_Matrix(), nullptr, 255), 1);
    EXPECT_EQ(bands[0].y1, 127);
    EXPECT_EQ(gf_SplitImageBands(bands, nullptr, Gf_IRect(0, 0, 10, 128), nullptr, Gf_Matrix(), nullptr, 255), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bands[i].y1 - bands[i].y0, 21);
    EXPECT_EQ(bands[5].y1 - bands[5].y0, 23);
    // Banded drawing equals one band.
    Gf_PixmapRef src = numbered(7, 9, 4);
    Gf_PixmapRef a = pixmap(0, 0, 50, 300, 4), b = pixmap(0, 0, 50, 300, 4);
    const Gf_Matrix m(45, 3, -2, -290, 4, 295);
    gf_DrawImage(a.get(), a->extent(), src.get(), m, 200);
    Gf_Renderer::drawImageJob(b.get(), Gf_Rect(0, 0, 50, 300, 0), src.get(), m, nullptr, 200);
    EXPECT_EQ(std::memcmp(a->samples, b->samples, a->size()), 0);
}

TEST(ImageDraw, ImagesThroughTheWalk) {
    // An inline 2 x 2 RGB image drawn 100 x 100: nearest-sample enlargement.
    Rendered r;
    ASSERT_TRUE(r.render("q 100 0 0 100 50 50 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID "
                         "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff EI Q"s))
        << r.run.message;
    auto topLeft = r.user(60, 140);
    EXPECT_EQ(topLeft.r, 255);
    EXPECT_EQ(topLeft.g, 0);
    auto bottomLeft = r.user(60, 60);
    EXPECT_EQ(bottomLeft.b, 255);
    EXPECT_EQ(bottomLeft.r, 0);
    EXPECT_TRUE(r.white(20, 20));
    // An image mask paints the fill colour where its samples are set.
    Rendered m;
    ASSERT_TRUE(m.render("0 0 1 rg q 100 0 0 100 50 50 cm BI /W 2 /H 1 /IM true ID \x40 EI Q"s)) << m.run.message;
    const bool leftPainted = m.user(60, 100).b == 255 && m.user(60, 100).r == 0;
    const bool rightPainted = m.user(140, 100).b == 255 && m.user(140, 100).r == 0;
    EXPECT_NE(leftPainted, rightPainted);
}

}  // namespace
