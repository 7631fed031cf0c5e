// Image dictionaries and data that lie: sizes whose products overflow, short or missing sample
// data, unusable depths, Decode and colour-key arrays of the wrong length, mask cycles and JPEG
// data that is not JPEG. Each ends with an image or an error record and no sanitizer report.
#include <gtest/gtest.h>

#include <string>

#include "../engine/image_fixture.h"

using namespace imgtest;

namespace {

// Each size is refused before anything is allocated. 100000 x 100000 pixels at three components,
// or 2147483647 pixels at four bytes, both exceed the int range. A negative width is out of range
// as well. A name where a number belongs is a syntax error, not a range error.
TEST(ImageHostile, SizesWhoseProductsOverflowFailTheLoad) {
    ImageFile f;
    f.image(5, "/Width 100000 /Height 100000 /ColorSpace /DeviceRGB", "x");
    f.image(6, "/Width 2147483647 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", "x");
    f.image(7, "/Width -5 /Height 3 /ColorSpace /DeviceGray", "x");
    f.image(8, "/Width /Wide /Height 3 /ColorSpace /DeviceGray", "x");
    for (int n : {5, 6}) EXPECT_EQ(firstWord(f.failure(n)), "RangeCheck:") << n;
    EXPECT_EQ(firstWord(f.failure(7)), "RangeCheck:");
    EXPECT_EQ(firstWord(f.failure(8)), "Syntax");
}

TEST(ImageHostile, ShortAndMissingDataIsPaddedNotOverread) {
    ImageFile f;
    // Three bytes cover only the first of twelve RGB pixels.
    f.image(5, "/Width 4 /Height 3 /ColorSpace /DeviceRGB", bytes({1, 2, 3}));
    f.image(6, "/Width 4 /Height 3 /ColorSpace /DeviceGray /Filter /FlateDecode", "");
    Tile a = tileOf(f.img(5));
    // The tile holds four bytes per pixel (4 x 3 x 4 = 48), and the assertion stops before
    // indexing it if it came back smaller. Byte 1 is the first supplied sample. Byte 5, the first
    // colour byte of the second pixel, must read 255, so absent samples come out white rather than
    // read past the data.
    ASSERT_EQ(a.bytes.size(), 4u * 3u * 4u);
    EXPECT_EQ(a.bytes[1], 1);
    EXPECT_EQ(a.bytes[5], 255);
    Tile b = tileOf(f.img(6));  // a broken Flate stream reports its error or gives white
    // A gray tile carries two bytes per pixel, so twelve pixels make 24 bytes.
    if (b.error.empty()) { EXPECT_EQ(b.bytes.size(), 4u * 3u * 2u); }
}

TEST(ImageHostile, UnusableDepths) {
    // Depths 3 and 32 pass the dictionary check but must fail when the tile is decoded, with the
    // depth repeated in the message. Zero, negative, 33 and the int maximum must make the load
    // itself fail.
    struct Case {
        const char* bits;
        bool loads;
    } cases[] = {{"3", true}, {"32", true}, {"0", false}, {"-8", false}, {"33", false}, {"2147483647", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ImageFile f;
        // 700 bytes exceed what 7 x 5 pixels of three 32-bit components need (7 x 3 x 4 = 84 bytes
        // a row, 420 in all). So a failure here comes from the depth, not from short data.
        f.image(5, std::string("/Width 7 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent ") + c.bits,
                std::string(700, 'x'));
        Pdf_ResourceR r = f.take(5);
        ASSERT_EQ(static_cast<bool>(r), c.loads);
        // Only a loaded image has a tile to check.
        if (!r) continue;
        Tile t = tileOf(r.cast<Pdf_Image>());
        EXPECT_EQ(t.error, std::string("RangeCheck: unsupported bit depth: ") + c.bits);
    }
}

TEST(ImageHostile, DecodeAndColourKeyArraysOfTheWrongLength) {
    ImageFile f;
    f.image(5, "/Width 1 /Height 1 /ColorSpace /DeviceRGB /Decode [1 0]", bytes({0, 0, 0}));
    std::string longDecode = "[";
    // A hundred [1 0] pairs for a single gray component: sample 0 still becomes 254, as with the
    // short array.
    for (int i = 0; i < 200; ++i) longDecode += i % 2 ? " 0" : " 1";
    f.image(6, "/Width 1 /Height 1 /ColorSpace /DeviceGray /Decode" + longDecode + "]", bytes({0}));
    std::string longKey = "[";
    // Three hundred ranges of 0 to 255 all contain the sample 5, so the pixel is keyed out and
    // every byte, alpha included, is 0.
    for (int i = 0; i < 300; ++i) longKey += " 0 255";
    f.image(7, "/Width 1 /Height 1 /ColorSpace /DeviceRGB /Mask" + longKey + "]", bytes({5, 5, 5}));
    f.image(8, "/Width 1 /Height 1 /ColorSpace /DeviceRGB /Mask [0 255]", bytes({5, 5, 5}));
    // A Decode that is a number rather than an array leaves the samples 5, 6 and 7 untouched under
    // an opaque alpha.
    f.image(9, "/Width 1 /Height 1 /ColorSpace /DeviceRGB /Decode 7", bytes({5, 6, 7}));
    // The short array maps the first component (0 to 254 by the integer mapping); the others
    // keep [0 1].
    EXPECT_EQ(tileOf(f.img(5)).bytes, vec({255, 254, 0, 0}));
    EXPECT_EQ(tileOf(f.img(6)).bytes, vec({255, 254}));
    EXPECT_EQ(tileOf(f.img(7)).bytes, vec({0, 0, 0, 0}));
    Tile t8 = tileOf(f.img(8));  // missing ranges are (0, 0): 5 is outside them
    EXPECT_EQ(t8.bytes, vec({255, 5, 5, 5}));
    EXPECT_EQ(tileOf(f.img(9)).bytes, vec({255, 5, 6, 7}));
}

TEST(ImageHostile, MaskCyclesEndWithAnError) {
    ImageFile f;
    // Images 5 and 6 soft-mask each other, 7 soft-masks itself and 8 uses itself as its stencil
    // mask. Images 9, 10 and 11 form a chain two deep that never repeats an object.
    f.image(5, "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 6 0 R", bytes({1}));
    f.image(6, "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 5 0 R", bytes({1}));
    f.image(7, "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 7 0 R", bytes({1}));
    f.image(8, "/Width 1 /Height 1 /ColorSpace /DeviceGray /Mask 8 0 R", bytes({1}));
    f.image(9, "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 10 0 R", bytes({1}));
    f.image(10, "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 11 0 R", bytes({1}));
    f.image(11, "/Width 1 /Height 1 /ColorSpace /DeviceGray", bytes({1}));
    for (int n : {5, 7, 8}) EXPECT_EQ(f.failure(n), "Error: LoadResource for mask image failed.") << n;
    // A soft mask with a soft mask of its own is no cycle.
    Pdf_Image* im = f.img(9);
    ASSERT_NE(im, nullptr);
    // The mask of image 9 is image 10, which must keep its own soft mask, image 11.
    EXPECT_TRUE(im->mask.cast<Pdf_Image>()->hasSMask());
}

TEST(ImageHostile, IndexedAndMaskMismatches) {
    ImageFile f;
    f.dict(4, "[/Indexed /DeviceRGB 1 <FF0000>]");  // a table shorter than hival says: all black
    f.image(5, "/Width 2 /Height 1 /ColorSpace 4 0 R", bytes({0, 1}));
    f.image(6, "/Width 2 /Height 1 /ColorSpace 4 0 R /ImageMask true", bytes({0x80}));
    // Index 0 picks the red entry. Index 1 lies beyond the three table bytes and gives black. Each
    // pixel is an alpha byte followed by RGB.
    EXPECT_EQ(tileOf(f.img(5)).bytes, vec({255, 0, 0, 0, 255, 0, 0, 0}));
    // As a stencil, one bit per pixel is read regardless of the indexed space: 0x80 sets only the
    // first pixel's bit, giving 0 then 255.
    EXPECT_EQ(tileOf(f.img(6)).bytes, vec({0, 255}));
}

TEST(ImageHostile, TilesOfTheWrongShapeAreRefused) {
    ImageFile f;
    f.image(5, "/Width 3 /Height 2 /ColorSpace /DeviceRGB", std::string(18, 'x'));
    Pdf_Image* im = f.img(5);
    // None of these shapes is the 3 x 2, four-byte tile the image needs. Each must be refused with
    // an error, and so must a null pixmap.
    for (auto shape : {std::make_tuple(3, 2, 1), std::make_tuple(2, 2, 4), std::make_tuple(3, 3, 4)}) {
        Gf_Pixmap pix;
        ASSERT_EQ(pix.create(0, 0, std::get<0>(shape), std::get<1>(shape), std::get<2>(shape)), nullptr);
        EXPECT_NE(im->loadTile(&pix), nullptr);
    }
    EXPECT_NE(im->loadTile(nullptr), nullptr);
}

TEST(ImageHostile, JpegThatIsNotJpegFallsBackToTheFilterChain) {
    ImageFile f;
    f.image(5, "/Width 8 /Height 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", "not a jpeg at all");
    f.image(6, "/Width 8 /Height 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", bytes({0xFF, 0xD8, 0xFF, 0xC0}));
    for (int n : {5, 6}) {
        Pdf_Image* im = f.img(n);
        ASSERT_NE(im, nullptr);
        Tile t = tileOf(im);
        // Either the tile reports an error, or it is a full 8 x 8 tile at four bytes a pixel, 256
        // bytes.
        if (t.error.empty()) { EXPECT_EQ(t.bytes.size(), 8u * 8u * 4u); }
    }
}

}  // namespace
