// Inline images: the dictionary's keys and their abbreviations, exact data lengths, masks,
// Decode defaults, filtered data, the one-entry cache, and data that lies about its size.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "content_fixture.h"
#include "paths.h"
#include "resources/colorspace.h"
#include "resources/image.h"

using contenttest::PageRun;

namespace {

// Counts image nodes of the run's tree from 0 and returns the index-th one's resource as a
// Pdf_Image; a missing node gives null, so callers assert on the result before reading it.
Pdf_Image* imageAt(const PageRun& r, int index = 0) {
    auto* node = r.nth<Gf_ImageNode>(Gf_Node::Image, index);
    return node ? node->image.cast<Pdf_Image>() : nullptr;
}

// Copies only the written part of the sample buffer, from base up to the write pointer wp; the
// image and its samples must not be null.
std::string sampleBytes(const Pdf_Image* img) {
    return std::string(reinterpret_cast<const char*>(img->samples->base),
                       static_cast<size_t>(img->samples->wp - img->samples->base));
}

// Compresses with zlib into a buffer of compressBound size, then shrinks it to n, the length
// compress writes back, so the stream holds no trailing zeros.
std::string deflate(const std::string& in) {
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(in.data()),
             static_cast<uLong>(in.size()));
    out.resize(n);
    return out;
}

// Three images in one run: 8-bit RGB inside q/Q, a 1-bit stencil mask, and a 4-bit Indexed image
// over gray whose palette is 16 one-byte entries written as 32 hex digits.
TEST(InlineImage, ExactLengthsMasksAndDecode) {
    const std::string rgb = "ABCDEFGHIJKLMNOPQR";  // 3 x 2 pixels, 8-bit RGB
    const std::string mask = std::string("\x0f\xf0\x55\xaa", 4);  // 10 x 2, 1 bit: stride 2
    PageRun r;
    // The first image's data ends with a newline before EI; the third needs 4 pixels × 4 bits = 2
    // bytes, here 0x01 0x23.
    ASSERT_TRUE(r.run("q BI /W 3 /H 2 /BPC 8 /CS /RGB ID " + rgb + "\nEI Q "
                      "BI /IM true /W 10 /H 2 ID " + mask + " EI "
                      "BI /W 4 /H 1 /BPC 4 /CS [/I /G 15 <" + std::string(32, '8') + ">] ID \x01\x23 EI",
                      "<< >>"))
        << r.message;
    // Only the first image sits in a nested group, the one opened by q and closed by Q.
    EXPECT_EQ(r.shape(), "group(group(image) image image)");

    Pdf_Image* a = imageAt(r, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isInline);
    EXPECT_EQ(a->width, 3);
    EXPECT_EQ(a->height, 2);
    EXPECT_EQ(a->components, 3);
    EXPECT_TRUE(a->colorSpace == gDeviceRGB);
    // 3 pixels × 3 components × 8 bits = 72 bits, so each row takes 9 bytes.
    EXPECT_EQ(a->stride, 9);
    EXPECT_EQ(sampleBytes(a), rgb);
    // The colour space is kept as the name object written in the dictionary, not as an array or
    // resource.
    EXPECT_TRUE(a->inlineColorSpace.isType(GF_NAME));
    EXPECT_FALSE(r.warned("Syntax Error: corrupt inline image"));

    Pdf_Image* m = imageAt(r, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isMask());
    EXPECT_EQ(m->bitsPerComponent, 1);
    EXPECT_EQ(m->stride, 2);
    // Each byte of the stencil's data comes back as its complement, 0x0f to 0xf0 and 0x55 to 0xaa,
    // while decode reads [0 1].
    EXPECT_EQ(sampleBytes(m), std::string("\xf0\x0f\xaa\x55", 4));  // complemented
    EXPECT_EQ(m->decode[0], 0);
    EXPECT_EQ(m->decode[1], 1);

    Pdf_Image* ix = imageAt(r, 2);
    ASSERT_NE(ix, nullptr);
    EXPECT_TRUE(ix->indexedSpace);
    // The Indexed image reports its base space, gray, and marks itself indexed; its default decode
    // [0 15] runs up to 2^4 - 1 for 4 bits.
    EXPECT_TRUE(ix->colorSpace == gDeviceGray);
    EXPECT_EQ(ix->decode[0], 0);
    EXPECT_EQ(ix->decode[1], 15);
    EXPECT_EQ(ix->stride, 2);

    // The image can be unpacked for drawing.
    Gf_Pixmap pix;
    // A 3 × 2 pixmap with 4 bytes per pixel; create and loadTile both return null when they
    // succeed.
    ASSERT_EQ(pix.create(0, 0, 3, 2, 4), nullptr);
    EXPECT_EQ(a->loadTile(&pix), nullptr);
}

TEST(InlineImage, ColourKeysAndIndexedDecodeAsForImageObjects) {
    // Palette entry i is gray 16 i. The Indexed image's samples 0, 5, 10, 15 are the entries
    // 15, 10, 5 and 0 through its Decode, and its key hides the sample 15; the gray image's key
    // is scaled to bytes as an image object's is.
    std::string palette;
    // Each entry is written as a hex digit and then a 0, so entry i is the byte 16 i: "00", "10",
    // up to "F0".
    for (int i = 0; i < 16; ++i) palette += "0123456789ABCDEF"[i] + std::string("0");
    PageRun r;
    // First image: bytes 0x05 0xaf hold samples 0, 5, 10, 15. Second: byte 0x1b holds the 2-bit
    // samples 0, 1, 2, 3, and the key hides 1 and 2. Third: a stencil of 8 one-bit samples, 0x0f.
    ASSERT_TRUE(r.run("BI /W 4 /H 1 /BPC 4 /CS [/I /G 15 <" + palette + ">] /D [15 0] /Mask [15 15] ID \x05\xaf EI "
                      "BI /W 4 /H 1 /BPC 2 /CS /G /Mask [1 2] ID \x1b EI "
                      "BI /W 8 /H 1 /IM true /Mask [0 0] ID \x0f EI",
                      "<< >>"))
        << r.message;
    // Each expected tile holds n bytes per pixel. In the two-byte tiles the first byte is 255 for
    // a shown pixel and 0 for a keyed one, and the second is the gray.
    struct Case {
        int n;
        std::vector<unsigned char> tile;
    } cases[] = {
        {2, {255, 240, 255, 160, 255, 80, 0, 0}},
        {2, {255, 0, 0, 0, 0, 0, 255, 255}},
        // A stencil has no colours to key.
        {1, {255, 255, 255, 255, 0, 0, 0, 0}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Pdf_Image* img = imageAt(r, i);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->hasColorKey, i < 2);
        Gf_Pixmap pix;
        // The two 4-pixel images get a width of 4; the 8-pixel stencil gets 8.
        ASSERT_EQ(pix.create(0, 0, 4 * (i == 2 ? 2 : 1), 1, cases[i].n), nullptr);
        ASSERT_EQ(img->loadTile(&pix), nullptr);
        EXPECT_EQ(std::vector<unsigned char>(pix.samples, pix.samples + pix.size()), cases[i].tile);
    }
}

// The first two images spell the same dictionary in full keys and in abbreviations. The third
// gives /Width 2 and /W 9 together, and its width must come out as 2.
TEST(InlineImage, FullKeysAndAbbreviationsAgree) {
    PageRun r;
    ASSERT_TRUE(r.run("BI /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0] ID ab EI "
                      "BI /W 2 /H 1 /BPC 8 /CS /G /D [1 0] ID ab EI "
                      "BI /Width 2 /W 9 /Height 1 /BPC 8 /CS /G ID ab EI",
                      "<< >>"))
        << r.message;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Pdf_Image* img = imageAt(r, i);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->width, 2);
        EXPECT_EQ(img->components, 1);
        // Only the first two set Decode [1 0]; the third keeps the default, which starts at 0.
        EXPECT_EQ(img->decode[0], i < 2 ? 1 : 0);
    }
}

TEST(InlineImage, FilteredDataEndsWhereItsDecoderEnds) {
    const std::string zeros(6000, '\0');
    PageRun r;
    // The hex data "41424344>" decodes to the four bytes "ABCD", exactly 2 × 2 gray samples.
    ASSERT_TRUE(r.run("BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 41424344> EI "
                      // short data reads as white
                      "BI /W 4 /H 1 /CS /G /BPC 8 /F [/AHx] ID 4142> EI "
                      // data that runs on past the declared size is dropped
                      "BI /W 10 /H 10 /CS /G /BPC 8 /F /Fl ID " + deflate(zeros) + " EI 0 0 m 1 1 l S",
                      "<< >>"))
        << r.message;
    EXPECT_EQ(r.shape(), "group(image image image path)");
    EXPECT_EQ(sampleBytes(imageAt(r, 0)), "ABCD");
    // Only "AB" decodes, so the two missing samples of the 4 × 1 row are filled with 0xff.
    EXPECT_EQ(sampleBytes(imageAt(r, 1)), std::string("AB\xff\xff", 4));
    // 6000 inflated zeros are cut to the 10 × 10 = 100 bytes the image declares, and the path
    // after EI still parses.
    EXPECT_EQ(sampleBytes(imageAt(r, 2)), std::string(100, '\0'));
}

TEST(InlineImage, CarriageReturnAndLineFeedAfterID) {
    // Before DCT data both bytes are the white space (a JPEG starts with its marker); other data
    // keeps the LF as its first sample.
    const std::string jpeg = testpaths::readFile(testpaths::fixture("codecs/dct-rgb.jpg"));
    const std::string decoded = testpaths::readFile(testpaths::fixture("codecs/dct-rgb.raw"));
    const struct {
        const char* what;
        std::string content;
        std::string samples;
    } cases[] = {
        {"DCT", "BI /W 41 /H 29 /BPC 8 /CS /RGB /F /DCT ID\r\n" + jpeg + "\r\nEI", decoded},
        {"DCT first of two filters, full names",
         "BI /Width 41 /Height 29 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/DCTDecode] ID\r\n" + jpeg +
             "\r\nEI",
         decoded},
        {"no filter", std::string("BI /W 2 /H 1 /BPC 8 /CS /G ID\r\n\x00\xff EI", 36), std::string("\n\x00", 2)},
        {"one CR", "BI /W 2 /H 1 /BPC 8 /CS /G ID\rAB EI", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageRun r;
        ASSERT_TRUE(r.run(c.content + " 0 0 m 1 1 l S", "<< >>")) << r.message;
        EXPECT_EQ(r.shape(), "group(image path)");
        ASSERT_NE(imageAt(r), nullptr);
        EXPECT_EQ(sampleBytes(imageAt(r)), c.samples);
    }
}

TEST(InlineImage, TheCacheKeepsTheLastSmallImage) {
    // 40 × 4 × 8 bits gives 160 raw bytes, under the 512-byte limit; the 60 × 10 image below gives
    // 600, over it.
    const std::string small = "BI /W 40 /H 4 /BPC 8 /CS /G ID " + std::string(160, 'x') + " EI ";
    const std::string other = "BI /W 40 /H 4 /BPC 8 /CS /G ID " + std::string(160, 'y') + " EI ";
    const std::string large = "BI /W 60 /H 10 /BPC 8 /CS /G ID " + std::string(600, 'z') + " EI ";
    PageRun r;
    ASSERT_TRUE(r.run(small + small + large + large + other + small + other + other, "<< >>")) << r.message;
    Pdf_Image* img[8];
    for (int i = 0; i < 8; ++i) {
        img[i] = imageAt(r, i);
        ASSERT_NE(img[i], nullptr);
    }
    EXPECT_EQ(img[0], img[1]);  // a hit: the same image
    EXPECT_NE(img[2], img[3]);  // over 512 raw bytes: never cached
    EXPECT_NE(img[1], img[4]);  // a different image replaced the entry
    EXPECT_NE(img[4], img[5]);  // and so the first is read again
    // Image 5 replaced the entry again, so image 6 is read anew, and image 7 then hits it.
    EXPECT_NE(img[5], img[6]);
    EXPECT_EQ(img[6], img[7]);
    EXPECT_EQ(sampleBytes(img[7]), std::string(160, 'y'));

    // Without a lent cache nothing is found or stored; with fewer bytes left than the entry
    // holds, or other Resources, nothing is found.
    Pdf_InlineImageCache* cache = nullptr;
    // Returns null on success and hands back a cache with no entry yet.
    ASSERT_EQ(pdf_NewInlineImageCache(&cache), nullptr);
    const std::string text = "0123456789";
    Gf_StreamRef<> s(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    // Stored from position 6 with length 6, the entry stands for the bytes 0 to 5. A find started
    // at 0 compares those bytes and moves past them.
    s->seek(6, 0);
    Gf_ObjectR res = Gf_ObjectR::newDict();
    Pdf_ResourceR image(new Pdf_Image());
    pdf_StoreInlineImage(cache, image, s.get(), 6, res);
    EXPECT_EQ(cache->length, 6);
    Pdf_ResourceR found;
    s->seek(0, 0);
    pdf_FindInlineImage(&found, cache, s.get(), res);
    EXPECT_TRUE(found == image);
    EXPECT_EQ(s->tell(), 6);
    s->seek(0, 0);
    // A fresh dictionary counts as other Resources even though it is just as empty. The miss
    // leaves the stream where it was.
    pdf_FindInlineImage(&found, cache, s.get(), Gf_ObjectR::newDict());
    EXPECT_FALSE(found);
    EXPECT_EQ(s->tell(), 0);
    s->seek(5, 0);
    // From position 5 only 5 bytes remain, fewer than the 6 the entry holds.
    pdf_FindInlineImage(&found, cache, s.get(), res);
    EXPECT_FALSE(found);
    pdf_FindInlineImage(&found, nullptr, s.get(), res);
    EXPECT_FALSE(found);
    // A length of 513 is over the 512-byte limit, so the existing entry stays.
    pdf_StoreInlineImage(cache, image, s.get(), 513, res);
    EXPECT_EQ(cache->length, 6);
    pdf_DropInlineImageCache(cache);
    // Dropping a null cache must be allowed.
    pdf_DropInlineImageCache(nullptr);
}

TEST(InlineImage, MissingEIWarnsAndTheImageStays) {
    PageRun r;
    // "QQ" stands where EI should be. The run still succeeds, the image stays in the tree, and the
    // path after it is drawn.
    ASSERT_TRUE(r.run("BI /W 2 /H 1 /BPC 8 /CS /G ID ab QQ 0 0 m 1 1 l S", "<< >>")) << r.message;
    EXPECT_TRUE(r.warned("Syntax Error: corrupt inline image"));
    EXPECT_EQ(r.shape(), "group(image path)");
}

TEST(InlineImage, LyingDictionariesAndData) {
    const std::string zeros(4 << 20, '\0');
    struct Case {
        const char* what;
        std::string content;
        const char* message;
    } cases[] = {
        {"data longer than the content", "BI /W 1000 /H 1000 /BPC 8 /CS /G ID abc EI", "Syntax Error: corrupt inline image"},
        {"width 0", "BI /W 0 /H 1 /BPC 8 /CS /G ID EI", "Syntax Error: corrupt inline image"},
        {"negative height", "BI /W 1 /H -4 /BPC 8 /CS /G ID a EI", "Syntax Error: corrupt inline image"},
        {"3 bits", "BI /W 1 /H 1 /BPC 3 /CS /G ID a EI", "Syntax Error: corrupt inline image"},
        {"no colour space, no mask", "BI /W 1 /H 1 /BPC 8 ID a EI", "Syntax Error: corrupt inline image"},
        {"size over the cap", "BI /W 100000 /H 100000 /BPC 8 /CS /RGB ID a EI", "RangeCheck: inline image too large"},
        {"size beyond 32 bits", "BI /W 2147483647 /H 2147483647 /BPC 8 /CS /CMYK ID a EI",
         "RangeCheck: inline image too large"},
        {"unknown colour space", "BI /W 1 /H 1 /BPC 8 /CS /Nope ID a EI", "Syntax Error: Missing colorspace resource"},
        {"colour space of the wrong type", "BI /W 1 /H 1 /BPC 8 /CS 5 ID a EI", "Failed to load Color Space."},
        {"data expanding past any use", "BI /W 1 /H 1 /BPC 8 /CS /G /F /Fl ID " + deflate(zeros) + " EI",
         "Syntax Error: corrupt inline image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageRun r;
        // Each run draws a path first and then fails at the bad image. The expected shape shows
        // the image never enters the tree while the earlier path remains.
        EXPECT_FALSE(r.run("0 0 m 1 1 l S " + c.content, "<< >>"));
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.shape(), "group(path)");
    }
}

}  // namespace
