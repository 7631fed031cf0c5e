// Image XObjects: dictionary reading, lazy decoding, unpacking, Decode, colour keys, masks,
// Indexed lookups, reduction of large images and the direct JPEG path.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_helpers.h"
#include "image_fixture.h"
#include "paths.h"

using namespace imgtest;

namespace {

std::string deflate(const std::string& raw) {
    // Sizes the buffer by compressBound, the most compress can write for this input, then cuts it
    // to the length compress reports back in len.
    uLongf len = compressBound(static_cast<uLong>(raw.size()));
    std::string out(len, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &len, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(len);
    return out;
}

// A baseline JPEG of a flat colour (components 1 or 3).
std::string jpeg(int w, int h, int comps, int value) {
    // libjpeg writes to a memory buffer it allocates itself (jpeg_mem_dest); the bytes are copied
    // into a string and then released with std::free.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = comps;
    c.in_color_space = comps == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // jpeg_set_defaults must follow the in_color_space setting, since libjpeg chooses its defaults
    // from the input colour space.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // One flat row of the given value, written again for every scanline.
    std::vector<unsigned char> row(static_cast<size_t>(w * comps), static_cast<unsigned char>(value));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    std::free(mem);
    return out;
}

// A width of 0 still loads, with no samples, but asking for a tile gives an error and no bytes.
TEST(Image, EmptyImageLoadsButGivesNoTile) {
    ImageFile f;
    f.image(5, "/Width 0 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", "");
    Pdf_Image* im = f.img(5);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->samples, nullptr);
    EXPECT_EQ(im->width, 0);
    Tile t = tileOf(im);
    EXPECT_TRUE(t.bytes.empty());
    EXPECT_FALSE(t.error.empty());
}

// Loading keeps the undecoded stream and its filter; the first tile decodes them into samples and
// drops both. Each tile pixel is an alpha byte followed by the colour: 255, 10, 255, 200.
TEST(Image, LoadKeepsRawBytesUntilATileIsAsked) {
    ImageFile f;
    f.image(5, "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
            deflate(bytes({10, 200})));
    Pdf_Image* im = f.img(5);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->samples, nullptr);
    EXPECT_NE(im->rawData, nullptr);
    EXPECT_NE(im->filter, nullptr);
    Tile t = tileOf(im);
    EXPECT_EQ(t.bytes, vec({255, 10, 255, 200}));
    EXPECT_EQ(im->rawData, nullptr);
    EXPECT_EQ(im->filter, nullptr);
    EXPECT_EQ(im->stride, 2);
    EXPECT_EQ(im->colorSpace, gDeviceGray);
    EXPECT_FALSE(im->isMask());
}

// Samples of 1, 2 and 4 bits are stretched to the byte range: a 2-bit sample v becomes v x 85
// (0x1B is 0, 1, 2, 3, giving 0, 85, 170, 255) and a 4-bit one v x 17 (0x0F, 0x80 is 0, 15, 8, 0,
// giving 0, 255, 136, 0).
TEST(Image, DepthsSpanTheByteRange) {
    struct Case {
        int bits;
        std::string data;
        std::vector<unsigned char> want;
    } cases[] = {
        {1, bytes({0xA0}), vec({255, 255, 255, 0, 255, 255, 255, 0})},
        {2, bytes({0x1B}), vec({255, 0, 255, 85, 255, 170, 255, 255})},
        {4, bytes({0x0F, 0x80}), vec({255, 0, 255, 255, 255, 136, 255, 0})},
        {8, bytes({0, 7, 128, 255}), vec({255, 0, 255, 7, 255, 128, 255, 255})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ImageFile f;
        f.image(5, "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent " + std::to_string(c.bits), c.data);
        Tile t = tileOf(f.img(5));
        EXPECT_EQ(t.error, "");
        EXPECT_EQ(t.bytes, c.want);
    }
}

TEST(Image, OneBitRowsLongerThanAByteAndRgbPadding) {
    ImageFile f;
    // 10 samples a row: one whole byte and two bits of the next, two rows.
    f.image(5, "/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", bytes({0xFF, 0x40, 0x00, 0x80}));
    f.image(6, "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", bytes({1, 2, 3, 4, 5, 6}));
    Tile t = tileOf(f.img(5));
    ASSERT_EQ(t.bytes.size(), 40u);
    // Gray of pixel i sits at byte 2i + 1: samples 8 and 9 of row 1 are bytes 17 and 19, row 2
    // starts at byte 20.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.bytes[2 * i + 1], 255) << i;
    EXPECT_EQ(t.bytes[17], 0);
    EXPECT_EQ(t.bytes[19], 255);
    EXPECT_EQ(t.bytes[21], 0);
    EXPECT_EQ(t.bytes[20 + 17], 255);
    // Each RGB pixel gets an alpha byte of 255 before its three samples.
    EXPECT_EQ(tileOf(f.img(6)).bytes, vec({255, 1, 2, 3, 255, 4, 5, 6}));
}

// A stencil tile has one coverage byte per pixel (components 0): by default bit 0 gives 255 and
// bit 1 gives 0; with Decode [1 0] the test expects 0 and 254.
TEST(Image, ImageMaskDecodeAndInversion) {
    ImageFile f;
    f.image(5, "/Width 2 /Height 1 /ImageMask true", bytes({0x40}));              // bits 0, 1
    f.image(6, "/Width 2 /Height 1 /ImageMask true /Decode [1 0]", bytes({0x40}));  // bits 0, 1
    Pdf_Image* a = f.img(5);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isMask());
    EXPECT_EQ(a->components, 0);
    EXPECT_EQ(tileOf(a).bytes, vec({255, 0}));
    EXPECT_EQ(tileOf(f.img(6)).bytes, vec({0, 254}));
}

// Decode [1 0] on bits 0 and 1 gives 255 and 0; afterwards decode reads [0 1], so a second tile of
// the same samples is not inverted again.
TEST(Image, OneBitGrayWithInvertedDecodeIsInvertedOnce) {
    ImageFile f;
    f.image(5, "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", bytes({0x40}));
    Pdf_Image* im = f.img(5);
    EXPECT_EQ(tileOf(im).bytes, vec({255, 255, 255, 0}));
    EXPECT_EQ(im->decode[0], 0);
    EXPECT_EQ(im->decode[1], 1);
    EXPECT_EQ(tileOf(im).bytes, vec({255, 255, 255, 0}));  // the samples are decoded once
}

TEST(Image, DecodeMapping) {
    ImageFile f;
    f.image(5, "/Width 3 /Height 1 /ColorSpace /DeviceGray /Decode [1 0]", bytes({0, 128, 255}));
    f.image(6, "/Width 1 /Height 1 /ColorSpace /DeviceRGB /Decode [0 0.5 0 1 1 1]", bytes({255, 255, 0}));
    // lo 255, hi 0: 255 + ((v + 1) x -255 >> 8), the shift rounding towards minus infinity
    EXPECT_EQ(tileOf(f.img(5)).bytes, vec({255, 254, 255, 126, 255, 0}));
    // Red 255 under [0 0.5] maps to 128, green keeps 255, and blue under [1 1] is 255 whatever the
    // sample.
    EXPECT_EQ(tileOf(f.img(6)).bytes, vec({255, 128, 255, 255}));
}

// Each Decode pair maps the samples 0, 127, 128 and 255; results outside 0..255 are expected
// pinned to the ends, including pairs too large for an integer and the pair of 301-digit numbers.
TEST(Image, DecodeValuesOfAnySizeAreClamped) {
    // Mapped values past the byte range are clamped (they wrapped, and huge ones overflowed).
    struct Case {
        std::string decode;
        std::vector<unsigned char> gray;  // for the samples 0, 127, 128, 255
    } cases[] = {
        {"[0 1000000000000]", {255, 255, 255, 255}},
        {"[0 40000]", {255, 255, 255, 255}},
        {"[-10000000 10000000]", {0, 0, 255, 255}},
        {"[-10000000.0 10000000.5]", {0, 64, 255, 255}},
        {"[0 2]", {1, 255, 255, 255}},
        {"[-1 1]", {0, 0, 2, 255}},
        {"[1" + std::string(300, '0') + ".0 -1" + std::string(300, '0') + ".0]", {255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decode);
        ImageFile f;
        f.image(5, "/Width 4 /Height 1 /ColorSpace /DeviceGray /Decode " + c.decode,
                bytes({0, 127, 128, 255}));
        Tile t = tileOf(f.img(5));
        ASSERT_EQ(t.error, "") << gf_GetError()->message;
        std::vector<unsigned char> gray;
        // Odd bytes are the gray samples; the even ones are alpha.
        for (size_t i = 1; i < t.bytes.size(); i += 2) gray.push_back(t.bytes[i]);
        EXPECT_EQ(gray, c.gray);
    }
}

// A pixel is keyed only when every component lies in its range: (10, 0, 5) becomes four zero
// bytes, (10, 11, 0) stays because 11 is past green's range, and (200, 200, 200) stays.
TEST(Image, ColourKeyClearsWholePixels) {
    ImageFile f;
    f.image(5, "/Width 3 /Height 1 /ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10]",
            bytes({10, 0, 5, 10, 11, 0, 200, 200, 200}));
    Pdf_Image* im = f.img(5);
    ASSERT_NE(im, nullptr);
    EXPECT_TRUE(im->hasColorKey);
    EXPECT_EQ(tileOf(im).bytes, vec({0, 0, 0, 0, 255, 10, 11, 0, 255, 200, 200, 200}));
}

TEST(Image, ColourKeyRangesAreScaledToBytes) {
    ImageFile f;
    f.image(5, "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2 /Mask [1 2]", bytes({0x1B}));
    // Samples 0, 1, 2, 3 with key [1 2]: the middle two pixels become transparent zeros, the
    // others are opaque 0 and 255.
    EXPECT_EQ(tileOf(f.img(5)).bytes, vec({255, 0, 0, 0, 0, 0, 255, 255}));
}

// The palette has entries 0..3 (black, red, green, blue): samples 1, 3, 9 give red, blue, and blue
// again because 9 is kept at 3; the 2-bit samples 0..3 give the four entries in order.
TEST(Image, IndexedLooksUpAndLimitsToHival) {
    ImageFile f;
    f.dict(4, "[/Indexed /DeviceRGB 3 <000000 FF0000 00FF00 0000FF>]");
    f.image(5, "/Width 3 /Height 1 /ColorSpace 4 0 R", bytes({1, 3, 9}));
    f.image(6, "/Width 4 /Height 1 /ColorSpace 4 0 R /BitsPerComponent 2", bytes({0x1B}));
    Pdf_Image* im = f.img(5);
    ASSERT_NE(im, nullptr);
    EXPECT_TRUE(im->indexedSpace);
    EXPECT_EQ(im->colorSpace, gDeviceRGB);
    EXPECT_EQ(im->components, 3);
    EXPECT_EQ(im->decode[1], 255);
    EXPECT_EQ(tileOf(im).bytes, vec({255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(tileOf(f.img(6)).bytes, vec({255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255}));
}

TEST(Image, IndexedDecodeMapsTheSampleToTheIndexAndTheKeyMatchesTheSample) {
    // Entry i of the palette is (i, 255 - i, 128); the colour key is matched against the
    // sample before Decode makes it an index.
    std::string palette;
    for (int i = 0; i < 256; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X%02X80", i, 255 - i);
        palette += hex;
    }
    // Builds the expected tile from palette indices; -1 stands for a keyed pixel, four zero bytes.
    auto rgb = [](std::initializer_list<int> entries) {
        std::vector<unsigned char> out;
        for (int e : entries) {
            if (e < 0) {
                out.insert(out.end(), {0, 0, 0, 0});  // keyed out: transparent
                continue;
            }
            out.insert(out.end(), {255, static_cast<unsigned char>(e), static_cast<unsigned char>(255 - e), 128});
        }
        return out;
    };
    struct Case {
        const char* entries;
        std::string data;
        std::vector<unsigned char> tile;
    } cases[] = {
        {"/BitsPerComponent 8 /Decode [255 0]", bytes({0, 80, 160, 240}), rgb({255, 175, 95, 15})},
        {"/BitsPerComponent 4 /Decode [15 0]", bytes({0x05, 0xAF}), rgb({15, 10, 5, 0})},
        {"/BitsPerComponent 2 /Decode [3 0]", bytes({0x1B}), rgb({3, 2, 1, 0})},
        {"/BitsPerComponent 1 /Decode [1 0]", bytes({0xA0}), rgb({0, 1, 0, 1})},
        // A range past the palette is kept within it; an index between entries rounds.
        {"/BitsPerComponent 8 /Decode [0 510]", bytes({0, 1, 200, 255}), rgb({0, 2, 255, 255})},
        {"/BitsPerComponent 2 /Decode [0 1]", bytes({0x1B}), rgb({0, 0, 1, 1})},
        {"/BitsPerComponent 8 /Mask [0 0]", bytes({0, 80, 0, 240}), rgb({-1, 80, -1, 240})},
        {"/BitsPerComponent 2 /Mask [1 2]", bytes({0x1B}), rgb({0, -1, -1, 3})},
        {"/BitsPerComponent 8 /Decode [255 0] /Mask [0 0]", bytes({0, 255, 80, 0}), rgb({-1, 0, 175, -1})},
        {"/BitsPerComponent 1 /Decode [1 0] /Mask [1 1]", bytes({0xA0}), rgb({-1, 1, -1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ImageFile f;
        f.dict(4, "[/Indexed /DeviceRGB 255 <" + palette + ">]");
        f.image(5, std::string("/Width 4 /Height 1 /ColorSpace 4 0 R ") + c.entries, c.data);
        Tile t = tileOf(f.img(5));
        EXPECT_EQ(t.error, "");
        EXPECT_EQ(t.bytes, c.tile);
    }
}

// A gray SMask becomes an alpha-only mask with one byte per pixel; a Mask pointing at a stencil is
// kept as the mask too; an RGB SMask, and an SMask naming object 12, which is never written, make
// the load fail.
TEST(Image, SoftMaskAndStencilMask) {
    ImageFile f;
    f.image(6, "/Width 2 /Height 1 /ColorSpace /DeviceGray", bytes({0, 200}));
    f.image(5, "/Width 2 /Height 1 /ColorSpace /DeviceRGB /SMask 6 0 R", bytes({1, 2, 3, 4, 5, 6}));
    f.image(8, "/Width 2 /Height 1 /ImageMask true", bytes({0x80}));
    f.image(7, "/Width 2 /Height 1 /ColorSpace /DeviceGray /Mask 8 0 R", bytes({1, 2}));
    f.image(9, "/Width 1 /Height 1 /ColorSpace /DeviceRGB", bytes({1, 2, 3}));
    f.image(10, "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 9 0 R", bytes({1}));
    f.image(11, "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 12 0 R", bytes({1}));
    Pdf_Image* im = f.img(5);
    ASSERT_NE(im, nullptr);
    EXPECT_TRUE(im->hasSMask());
    auto* m = im->mask.cast<Pdf_Image>();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->alphaOnly);
    EXPECT_EQ(m->components, 0);
    EXPECT_EQ(tileOf(m).bytes, vec({0, 200}));
    Pdf_Image* st = f.img(7);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(st->hasSMask());
    EXPECT_TRUE(st->mask.cast<Pdf_Image>()->imageMask);
    EXPECT_EQ(f.failure(10), "Syntax Error: SMask must be DeviceGray");
    EXPECT_EQ(f.failure(11), "Error: LoadResource for mask image failed.");
}

TEST(Image, MissingColourSpaceIsRgbAndBadOneFails) {
    ImageFile f;
    // With no ColorSpace or BitsPerComponent, the image is read as 8-bit DeviceRGB.
    f.image(5, "/Width 1 /Height 1", bytes({9, 8, 7}));
    f.image(6, "/Width 1 /Height 1 /ColorSpace /NoSuchSpace", bytes({9}));
    Pdf_Image* im = f.img(5);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->colorSpace, gDeviceRGB);
    EXPECT_EQ(im->bitsPerComponent, 8);
    EXPECT_EQ(tileOf(im).bytes, vec({255, 9, 8, 7}));
    EXPECT_EQ(f.failure(6), "Failed to load Color Space.");
}

// A 16-bit image loads; the refusal comes only when a tile is asked.
TEST(Image, SixteenBitLoadsButMakesNoTile) {
    ImageFile f;
    f.image(5, "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", bytes({1, 2}));
    Pdf_Image* im = f.img(5);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(tileOf(im).error, "RangeCheck: unsupported bit depth: 16");
}

// Each image is halved or cut by three once on decoding: 2048 x 1024 RGB becomes 1024 x 512 with
// stride 1024 x 3 = 3072, 3000 x 1500 one-bit gray becomes 1000 x 500 of 8 bits, and the JPEG
// takes the direct path to 1024 x 512.
TEST(Image, LargeImagesAreReducedOnce) {
    ImageFile f;
    std::string rgb(2048u * 1024u * 3u, '\0');
    // Every sample of a column holds its x modulo 256, so a reduced pixel's value shows which
    // source column it came from.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<char>((i / 3) % 2048 % 256);  // x per column
    f.image(5, "/Width 2048 /Height 1024 /ColorSpace /DeviceRGB /Filter /FlateDecode", deflate(rgb));
    // 3000 x 1500 one-bit gray: left third of every 3 x 3 block set
    const size_t stride = 3000 / 8;
    std::string bits(stride * 1500u, '\0');
    for (size_t y = 0; y < 1500; ++y)
        for (size_t x = 0; x < 3000; x += 3) bits[y * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    f.image(6, "/Width 3000 /Height 1500 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
            deflate(bits));
    f.image(7, "/Width 2048 /Height 1024 /ColorSpace /DeviceRGB /Filter /DCTDecode", jpeg(2048, 1024, 3, 90));
    Pdf_Image* a = f.img(5);
    ASSERT_EQ(a->loadSamples(), nullptr);
    EXPECT_EQ(a->width, 1024);
    EXPECT_EQ(a->height, 512);
    EXPECT_EQ(a->stride, 3072);
    Tile ta = tileOf(a);
    EXPECT_EQ(ta.bytes[4 * 5 + 1], 10);  // column 5 of the half is column 10 of the source
    Pdf_Image* b = f.img(6);
    ASSERT_EQ(b->loadSamples(), nullptr);
    EXPECT_EQ(b->width, 1000);
    EXPECT_EQ(b->height, 500);
    EXPECT_EQ(b->bitsPerComponent, 8);
    // Three set samples out of nine in each block: 3 x 255 / 9 = 85.
    EXPECT_EQ(tileOf(b).bytes[1], 3 * 255 / 9);
    Pdf_Image* c = f.img(7);
    EXPECT_TRUE(c->directDct);
    ASSERT_EQ(c->loadSamples(), nullptr);
    EXPECT_EQ(c->width, 1024);
    EXPECT_EQ(c->height, 512);
    EXPECT_EQ(c->filter, nullptr);
}

TEST(Image, LargeKeyedOneBitImagesAreKeyedBeforeTheyAreReduced) {
    // 3000 x 1500 one-bit gray, each 3 x 3 block's left column set: a reduced pixel stands for
    // three set samples and six clear ones. The key is matched on the samples; the reduced
    // pixel keeps the share of them the key leaves, in their colour (premultiplied), through
    // Decode.
    const size_t stride = 3000 / 8;
    std::string bits(stride * 1500u, '\0');
    for (size_t y = 0; y < 1500; ++y)
        for (size_t x = 0; x < 3000; x += 3) bits[y * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    struct Case {
        const char* entries;
        int alpha, grey;
    } cases[] = {
        {"/Mask [0 0]", 85, 85},                  // the clear samples keyed: the set ones, white
        {"/Mask [1 1]", 170, 0},                  // the set ones keyed: the clear ones, black
        {"/Mask [0 0] /Decode [1 0]", 85, 0},     // the set ones left, drawn black
        {"/Mask [0 1]", 0, 0},                    // every sample keyed
        {"/Mask [2 3]", 255, 85},                 // none keyed: the average, opaque
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ImageFile f;
        f.image(5, std::string("/Width 3000 /Height 1500 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                               "/Filter /FlateDecode ") + c.entries,
                deflate(bits));
        Pdf_Image* im = f.img(5);
        ASSERT_NE(im, nullptr);
        ASSERT_EQ(im->loadSamples(), nullptr);
        EXPECT_EQ(im->width, 1000);
        Tile t = tileOf(im);
        ASSERT_EQ(t.error, "");
        // Byte 0 is the first pixel's alpha and byte 1 its grey; pixel 999 is the last of the
        // first row.
        EXPECT_EQ(t.bytes[0], c.alpha);
        EXPECT_EQ(t.bytes[1], c.grey);
        EXPECT_EQ(t.bytes[2 * 999], c.alpha);
    }
}

// Flat JPEGs of gray 100 and RGB 200 decode within 3 of their values, with tiles of 2 and 4 bytes
// a pixel.
TEST(Image, DirectJpegDecodes) {
    ImageFile f;
    f.image(5, "/Width 16 /Height 8 /ColorSpace /DeviceGray /Filter /DCTDecode", jpeg(16, 8, 1, 100));
    f.image(6, "/Width 16 /Height 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", jpeg(16, 8, 3, 200));
    Tile g = tileOf(f.img(5));
    ASSERT_EQ(g.bytes.size(), 16u * 8u * 2u);
    for (size_t i = 0; i < g.bytes.size(); i += 2) EXPECT_NEAR(g.bytes[i + 1], 100, 3);
    Tile c = tileOf(f.img(6));
    ASSERT_EQ(c.bytes.size(), 16u * 8u * 4u);
    EXPECT_NEAR(c.bytes[1], 200, 3);
    EXPECT_NEAR(c.bytes[3], 200, 3);
}

// The image of object num as a fresh resource of the document's file (not the cached one).
Pdf_ResourceR freshImage(Pdf_Document& doc, int num) {
    Pdf_ResourceR r(new Pdf_Image());
    Gf_Error* e = r.cast<Pdf_Image>()->load(doc.file.get(), doc.file->resources, Gf_ObjectR::newIndirect(num, 0), "");
    EXPECT_EQ(e, nullptr) << (e ? e->message : "");
    return r;
}

std::string samplesOf(const Pdf_Image* im) {
    // The bytes written so far, from base up to wp; empty when there is no image or no samples.
    if (!im || !im->samples) return std::string();
    return std::string(reinterpret_cast<const char*>(im->samples->base),
                       static_cast<size_t>(im->samples->wp - im->samples->base));
}

TEST(Image, EncryptedImagesAreDecryptedOnce) {
    // One page, stored plain and encrypted by qpdf: object 5 a 4 x 4 gray Flate image, object
    // 6 a 37 x 23 gray JPEG. The image reads its stream decrypted; its decode chain must not
    // decrypt a second time (Flate failed under RC4 and came out white under AES).
    std::vector<unsigned char> flateTile;
    // The expected 4 x 4 tile: gray steps 0, 17, ..., 255, each behind an alpha byte of 255.
    for (int v = 0; v < 256; v += 17) {
        flateTile.push_back(255);
        flateTile.push_back(static_cast<unsigned char>(v));
    }
    const std::string dctRaw = testpaths::readFile(testpaths::fixture("codecs/dct-gray.raw"));
    for (const char* name : {"images-plain.pdf", "images-rc4-128.pdf", "images-aes-128.pdf"}) {
        SCOPED_TRACE(name);
        Pdf_Document doc;
        // Each of the three files must open with the password "user" and give the same images.
        ASSERT_EQ(doc.load(testpaths::fixture(std::string("images/") + name).c_str(), -1, "user"), nullptr)
            << gf_GetError()->message;
        Pdf_ResourceR flate = freshImage(doc, 5);
        EXPECT_EQ(tileOf(flate.cast<Pdf_Image>()).bytes, flateTile);

        // The JPEG decodes directly; when the direct decoder fails, the chain is the fallback.
        Pdf_ResourceR direct = freshImage(doc, 6);
        Tile dt = tileOf(direct.cast<Pdf_Image>());
        ASSERT_EQ(dt.error, "");
        // Two bytes a pixel (alpha and gray) against one byte a sample in the reference.
        ASSERT_EQ(dt.bytes.size(), 2u * dctRaw.size());
        for (size_t i = 0; i < dctRaw.size(); ++i)
            ASSERT_NEAR(dt.bytes[2 * i + 1], static_cast<unsigned char>(dctRaw[i]), 8) << i;
        Pdf_ResourceR chained = freshImage(doc, 6);
        auto* ci = chained.cast<Pdf_Image>();
        ASSERT_TRUE(ci->directDct);
        // Forces the filter-chain path on the image that would otherwise decode directly; its
        // samples must match the reference exactly, while the direct decoder is allowed 8 levels
        // per sample.
        ASSERT_EQ(ci->loadSamplesFromFilterStream(), nullptr) << gf_GetError()->message;
        EXPECT_EQ(samplesOf(ci), dctRaw);
    }
}

TEST(Image, SecondDocumentKeepsTheSharedSpacesOfTheFirst) {
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.stream(5, bytes({1, 2, 3, 4, 5, 6}), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                                           "/BitsPerComponent 8 /SMask 6 0 R");
    b.stream(6, bytes({0, 200}), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8");
    b.trailer("/Root 1 0 R");
    doctest::MemDoc first;
    ASSERT_EQ(first.load(b.build()), nullptr) << gf_GetError()->message;
    Pdf_File* file = first.doc.file.get();
    Pdf_ResourceR gray = file->resources->takeImage(file, Gf_ObjectR::newIndirect(6, 0), "");
    ASSERT_TRUE(gray);
    // Constructing a second document while the first is open is the step under test: the takes
    // below must still find gDeviceGray as the same handle the first document's images use.
    Pdf_Document second;
    Pdf_ResourceR im = file->resources->takeImage(file, Gf_ObjectR::newIndirect(5, 0), "");
    ASSERT_TRUE(im) << gf_GetError()->message;
    EXPECT_TRUE(im.cast<Pdf_Image>()->hasSMask());
    EXPECT_TRUE(file->resources->takeColorSpace(file, Gf_ObjectR::newName("DeviceGray")) == gDeviceGray);
    EXPECT_TRUE(gray.cast<Pdf_Image>()->colorSpace == gDeviceGray);
}

// The process's resident memory now and its peak since the last resetPeak(), in MB; -1 when
// the kernel does not tell.
long residentMb(const char* field) {
    // Reads lines such as "VmHWM: 12345 kB" from /proc/self/status; the last line naming the field
    // wins, and kB are floored to MB.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, field, n) && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024;
}

bool resetPeak() {
    // Writing "5" to /proc/self/clear_refs resets the process's peak resident size, so VmHWM
    // afterwards measures from now on.
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// What decoding the samples adds to the peak resident memory, in MB.
long peakGrowth(Pdf_Image* im) {
    EXPECT_TRUE(resetPeak());
    const long base = residentMb("VmRSS");
    Gf_Error* e = im->loadSamples();
    EXPECT_EQ(e, nullptr) << (e ? e->message : "");
    return residentMb("VmHWM") - base;
}

TEST(Image, MemoryFollowsTheDataNotTheDeclaration) {
    if (!resetPeak() || residentMb("VmHWM") < 0) GTEST_SKIP() << "no peak memory figures";
    struct Case {
        const char* what;
        std::string dict, data;
        long reducedMb;  // the reduced samples, all that may be held
        int width, height;
        std::vector<int> first;  // the first reduced samples
    } cases[] = {
        // 1.2 GB declared, halved when decoded; the rest of the first row reads as white.
        {"three bytes of RGB", "/Width 20000 /Height 20000 /ColorSpace /DeviceRGB", bytes({10, 20, 30}), 300,
         10000, 10000, {10, 20, 30, 255, 255, 255}},
        // 164 MB declared, 32 white rows decoded, reduced by three to 8-bit gray.
        {"four bytes of G4 at 65536 columns",
         "/Width 65536 /Height 20000 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
         "/DecodeParms << /K -1 /Columns 65536 >>",
         std::string(4, '\xff'), 146, 21845, 6666, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageFile f;
        f.image(5, c.dict, c.data);
        Pdf_ResourceR r = f.take(5);
        auto* im = r.cast<Pdf_Image>();
        ASSERT_NE(im, nullptr) << gf_GetError()->message;
        // Room for the reduced samples and half as much again, far below the declaration.
        EXPECT_LT(peakGrowth(im), c.reducedMb * 3 / 2);
        ASSERT_EQ(im->width, c.width);
        ASSERT_EQ(im->height, c.height);
        ASSERT_EQ(im->bitsPerComponent, 8);
        // The samples must fill stride x height exactly, even though the data ended after a few
        // rows.
        const size_t size = static_cast<size_t>(im->stride) * static_cast<size_t>(im->height);
        ASSERT_EQ(static_cast<size_t>(im->samples->wp - im->samples->base), size);
        const unsigned char* s = im->samples->base;
        EXPECT_EQ(std::vector<int>(s, s + c.first.size()), c.first);
        EXPECT_EQ(s[size - 1], 255);  // the missing rows read as white
    }
}

TEST(Image, DecodedImagesNobodyHoldsAreDropped) {
    // A page's images are held by its display tree; once that is gone, the cache lets them go
    // (soft masks with them), and a later take decodes the image again.
    ImageFile f;
    f.image(6, "/Width 2 /Height 1 /ColorSpace /DeviceGray", bytes({0, 200}));
    f.image(5, "/Width 2 /Height 1 /ColorSpace /DeviceRGB /SMask 6 0 R", bytes({1, 2, 3, 4, 5, 6}));
    f.image(7, "/Width 1 /Height 1 /ColorSpace /DeviceGray", bytes({9}));
    Pdf_ResourceR page = f.take(5), other = f.take(7);
    ASSERT_TRUE(page && other);
    // Three images are cached: 5, its soft mask 6, and 7.
    EXPECT_EQ(f.manager()->byRefCount(), 3u);
    page.release();
    // With page released, only 5 and its mask are unheld, so two go and 7 stays.
    EXPECT_EQ(f.manager()->releaseUnheldImages(), 2u);
    EXPECT_EQ(f.manager()->byRefCount(), 1u);
    EXPECT_EQ(tileOf(other.cast<Pdf_Image>()).bytes, vec({255, 9}));
    // The dropped image and its mask are decoded again from the file and give the same tiles.
    Pdf_Image* again = f.img(5);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tileOf(again).bytes, vec({255, 1, 2, 3, 255, 4, 5, 6}));
    EXPECT_EQ(tileOf(again->mask.cast<Pdf_Image>()).bytes, vec({0, 200}));
}

// Gray, RGB and CMYK 8-bit samples each get one 255 byte before every pixel, and the second row
// follows the first at its stride.
TEST(Image, EightBitSamplesOfEveryWidthGetOneAlphaBytePerPixel) {
    // Two rows each, so that the second row starts where the first one's stride says.
    struct Case {
        std::string entries, data;
        std::vector<unsigned char> want;
    } cases[] = {
        {"/Width 2 /Height 2 /ColorSpace /DeviceGray", bytes({1, 2, 3, 4}), vec({255, 1, 255, 2, 255, 3, 255, 4})},
        {"/Width 2 /Height 2 /ColorSpace /DeviceRGB", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         vec({255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12})},
        {"/Width 1 /Height 2 /ColorSpace /DeviceCMYK", bytes({1, 2, 3, 4, 5, 6, 7, 8}),
         vec({255, 1, 2, 3, 4, 255, 5, 6, 7, 8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        ImageFile f;
        f.image(5, c.entries, c.data);
        EXPECT_EQ(tileOf(f.img(5)).bytes, c.want);
    }
    // The unpacker itself, on rows with spare bytes at their ends: no pad copies the samples,
    // and a row may end inside a group.
    const unsigned char src[] = {1, 2, 3, 4, 5, 99, 6, 7, 8, 9, 10, 99};
    struct Direct {
        int pad;
        std::vector<unsigned char> want;  // two rows of 8 bytes
    } direct[] = {
        {0, vec({1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0})},
        {2, vec({255, 1, 2, 255, 3, 4, 255, 5, 255, 6, 7, 255, 8, 9, 255, 10})},
        {3, vec({255, 1, 2, 3, 255, 4, 5, 0, 255, 6, 7, 8, 255, 9, 10, 0})},
    };
    for (const Direct& d : direct) {
        SCOPED_TRACE(d.pad);
        std::vector<unsigned char> out(16, 0);
        // As the expected bytes show, the 99 at the end of each 6-byte source row is never copied,
        // each output row starts 8 bytes on, and a pad of n puts a 255 before each group of n
        // samples, the last group cut short (pad 3: 1 2 3, then 4 5 and an untouched 0).
        Pdf_UnpackTable[4].unpack(src, 6, out.data(), 8, 5, 2, d.pad);
        EXPECT_EQ(out, d.want);
    }
}

// Two takes of the same object give equal handles from the cache; the handle answers as an image
// and not as a colour space.
TEST(Image, TakeCachesByReference) {
    ImageFile f;
    f.image(5, "/Width 1 /Height 1 /ColorSpace /DeviceGray", bytes({1}));
    Pdf_ResourceR a = f.take(5), b = f.take(5);
    EXPECT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.asImage());
    EXPECT_FALSE(a.asColorSpace());
}

}  // namespace
