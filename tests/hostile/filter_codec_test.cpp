// Damaged and hand-made image codec data: every copy ends with an error or an image, within
// the step bound, the same way at every chunking, and headers that claim huge images are
// refused before the codecs allocate for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../engine/file_fixture.h"
#include "../engine/jbig2_fixture.h"
#include "filter_harness.h"
#include "filters/filters.h"
#include "paths.h"

using namespace filterharness;

namespace {

std::string codec(const std::string& name) { return testpaths::readFile(testpaths::fixture("codecs/" + name)); }

Factory jbig2(const std::string& globals) {
    return [globals](Gf_Filter** out) {
        return gf_NewJBIG2DecGlobals(out, reinterpret_cast<const unsigned char*>(globals.data()), globals.size());
    };
}
Factory jbig2() {
    return [](Gf_Filter** out) { return gf_NewJBIG2DecGlobals(out, nullptr, 0); };
}

struct Damaged {
    const char* file;
    Factory factory;
    size_t copies;  // about this many cuts and as many flips
};

TEST(CodecDamage, EveryFixtureSurvivesCutsAndFlips) {
    const Damaged fixtures[] = {
        {"dct-gray.jpg", make(gf_NewDCTDec), 24},
        {"dct-rgb.jpg", make(gf_NewDCTDec), 24},
        {"dct-cmyk-plain.jpg", make(gf_NewDCTDec), 16},
        {"dct-progressive.jpg", make(gf_NewDCTDec), 24},
        {"jpx-rgb10.jp2", make(gf_NewJPXDec), 24},
        {"jpx-gray.j2k", make(gf_NewJPXDec), 16},
        {"jpx-gray12.j2k", make(gf_NewJPXDec), 16},
        {"jpx-rgba.jp2", make(gf_NewJPXDec), 16},
        // Every copy writes a whole page, byte by byte at the smallest output room: fewer
        // copies keep the run short.
        {"jbig2-generic.jb2", jbig2(), 12},
        {"jbig2-symbols.jb2", jbig2(codec("jbig2-symbols-globals.jb2")), 4},
    };
    for (const Damaged& f : fixtures) {
        std::string data = codec(f.file);
        int tried = 0;
        EXPECT_TRUE(survivesDamage(f.factory, data, data.size() / f.copies + 1, &tried)) << f.file;
        EXPECT_GE(static_cast<size_t>(tried), f.copies) << f.file;
    }
}

TEST(CodecDamage, DamagedGlobalsStillEndTheData) {
    const std::string globals = codec("jbig2-symbols-globals.jb2");
    const std::string data = codec("jbig2-symbols.jb2");
    for (size_t cut : {size_t(0), size_t(11), globals.size() / 2, globals.size() - 1}) {
        FilterRun r = runOnce(jbig2(globals.substr(0, cut)), data, size_t(-1), 1 << 20);
        EXPECT_NE(r.outcome, Outcome::Stuck) << "globals cut at " << cut << ": " << r.message;
    }
    for (size_t bit = 0; bit < globals.size() * 8; bit += globals.size() / 2 + 5) {
        std::string copy = globals;
        copy[bit / 8] = static_cast<char>(copy[bit / 8] ^ (1 << (bit % 8)));
        FilterRun r = runOnce(jbig2(copy), data, size_t(-1), 1 << 20);
        EXPECT_NE(r.outcome, Outcome::Stuck) << "globals bit " << bit << ": " << r.message;
    }
}

using jbig2test::pageInformation;
using jbig2test::segment;

TEST(CodecLimits, HugeClaimsFailFast) {
    // A JBIG2 page of 2^31 x 2^31 pixels, one of 2^32 and one of 2^30: four times the samples an
    // image may have, and past the memory the decoder may use at one bit per pixel.
    for (auto size : {std::pair<unsigned long, unsigned long>{0x7FFFFFFF, 0x7FFFFFFF}, {(1u << 16) + 64, 1u << 16},
                      {1u << 15, 1u << 15}}) {
        std::string stream = segment(0, 48, pageInformation(size.first, size.second));
        EXPECT_TRUE(failsWith(jbig2(), stream, "Failed to decode image object in page.")) << size.first;
    }
    // A striped page of unknown height whose end-of-stripe segments claim ever more rows.
    std::string striped = segment(0, 48, pageInformation(1u << 10, 0xFFFFFFFF));
    striped[striped.size() - 2] = '\xFF';  // striped, stripes of up to 32767 rows
    striped[striped.size() - 1] = '\xFF';
    for (unsigned i = 1; i <= 8; ++i) {
        std::string row;
        for (int shift = 24; shift >= 0; shift -= 8) row += static_cast<char>(((i << 28) >> shift) & 0xFF);
        striped += segment(i, 50, row);
    }
    FilterRun r = runOnce(jbig2(), striped, size_t(-1), 1 << 20);
    EXPECT_NE(r.outcome, Outcome::Stuck) << r.message;

    // A JPEG whose frame claims 65500 x 65500 with three components, progressive (whose
    // coefficients would be kept whole) and baseline.
    for (const char* name : {"dct-progressive.jpg", "dct-rgb.jpg"}) {
        std::string jpeg = codec(name);
        size_t sof = jpeg.find(name[4] == 'p' ? "\xff\xc2" : "\xff\xc0");
        ASSERT_NE(sof, std::string::npos) << name;
        jpeg.replace(sof + 5, 4, std::string("\xff\xdc\xff\xdc", 4));
        EXPECT_TRUE(failsWith(make(gf_NewDCTDec), jpeg, "ioerror in dctd: image too large")) << name;
    }

    // A JPEG 2000 codestream of 2^15 x 2^15 samples, and one that claims 16384 such components.
    std::string j2k = codec("jpx-gray.j2k");
    size_t siz = j2k.find("\xff\x51");
    ASSERT_NE(siz, std::string::npos);
    const std::string side("\x00\x00\x80\x00", 4);
    for (size_t field : {6u, 10u, 22u, 26u}) j2k.replace(siz + field, 4, side);
    EXPECT_TRUE(failsWith(make(gf_NewJPXDec), j2k, "ioerror: jpx: image size out of range")) << "one huge component";
    std::string many = j2k;
    many[siz + 30] = '\x40';  // Csiz = 16384
    many[siz + 31] = '\x00';
    EXPECT_TRUE(failsWith(make(gf_NewJPXDec), many, "ioerror: jpx: ")) << "many components";
}

// A raw codestream wrapped as a JP2 file: signature, file type, a header with the image's size
// and colour, then the codestream.
std::string jp2Around(const std::string& codestream, uint32_t width, uint32_t height) {
    auto be32 = [](uint32_t v) {
        std::string s;
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
        return s;
    };
    auto box = [&be32](const char* type, const std::string& body) {
        return be32(static_cast<uint32_t>(body.size() + 8)) + type + body;
    };
    std::string ihdr = be32(height) + be32(width) + std::string("\x00\x01\x07\x07\x00\x00", 6);
    std::string colr = std::string("\x01\x00\x00", 3) + be32(17);  // enumerated: greyscale
    return std::string("\x00\x00\x00\x0cjP  \r\n\x87\n", 12) + box("ftyp", std::string("jp2 ") + be32(0) + "jp2 ") +
           box("jp2h", box("ihdr", ihdr) + box("colr", colr)) + box("jp2c", codestream);
}

TEST(CodecLimits, JpxTileGridsCostlierThanTheirImageAreRefused) {
    // Found by the fuzzer (its first six bytes are the fuzz target's): 127 bytes declaring a
    // 1692800 x 64 image in 26450 tiles of 64 x 64 with data for two of them. The library would
    // build every declared tile's structures before reading any data, hundreds of megabytes for
    // an image that is all but empty: the tiles without data are refused at once, bare, in a
    // JP2 file, and in JP2 files whose codestream box's length is not the box's: the library
    // stops at the first codestream box whatever its length says and reads the codestream from
    // after the header to the end of the data, and so does the check. The fuzz seeds claim more
    // bytes than there are, fewer than the box's own header (a short length, or an extended one),
    // and a length of 0 runs to the end of the data.
    const std::string grid = testpaths::readFile(testpaths::fixture("fuzz/filter_jpx/sparse-tile-grid")).substr(6);
    const char* refused =
        "ioerror: jpx: 26448 of 26450 tiles of 64 x 64 hold no data and would cost the decoder more than the image itself";
    EXPECT_TRUE(failsWith(make(gf_NewJPXDec), grid, refused));
    EXPECT_TRUE(failsWith(make(gf_NewJPXDec), jp2Around(grid, 1692800, 64), refused));
    const struct {
        const char* seed;
        std::string head;  // the codestream box's header
    } boxes[] = {
        {"jp2-codestream-box-past-the-end", std::string("\x7f\xff\xff\x00jp2c", 8)},
        {"jp2-codestream-box-shorter-than-its-header", std::string("\x00\x00\x00\x04jp2c", 8)},
        {"jp2-codestream-box-of-extended-length-4", std::string("\x00\x00\x00\x01jp2c\0\0\0\0\0\0\0\x04", 16)},
    };
    for (const auto& b : boxes) {
        const std::string file =
            testpaths::readFile(testpaths::fixture(std::string("fuzz/filter_jpx/") + b.seed)).substr(6);
        ASSERT_EQ(file.find(b.head), file.size() - grid.size() - b.head.size()) << b.seed;
        EXPECT_TRUE(failsWith(make(gf_NewJPXDec), file, refused)) << b.seed;
    }
    std::string toTheEnd = jp2Around(grid, 1692800, 64);
    toTheEnd.replace(toTheEnd.size() - grid.size() - 8, 4, std::string(4, '\0'));
    EXPECT_TRUE(failsWith(make(gf_NewJPXDec), toTheEnd, refused)) << "a codestream box of length 0";
    // The same grid over an image of ten tiles is a sound (if sparse) image: it decodes, the
    // tiles without data as black.
    std::string narrow = grid;
    const size_t siz = narrow.find("\xff\x51");
    ASSERT_NE(siz, std::string::npos);
    narrow.replace(siz + 6, 4, std::string("\x00\x00\x02\x80", 4));  // Xsiz 640
    FilterRun r = runOnce(make(gf_NewJPXDec), narrow, size_t(-1), 1 << 16);
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
    EXPECT_EQ(r.output.size(), 640u * 64u);
    r = runOnce(make(gf_NewJPXDec), jp2Around(narrow, 640, 64), size_t(-1), 1 << 16);
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
    EXPECT_EQ(r.output.size(), 640u * 64u);

    // Tiles that all hold data are paid for by it, up to a ceiling: 16384 tiles of 2 x 2, each
    // with an empty tile-part, over 300 components of a 256 x 256 image would build 5 GB of
    // structures for 20 million samples.
    auto be16 = [](uint32_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    const uint32_t comps = 300;
    std::string many = "\xff\x4f\xff\x51" + be16(38 + 3 * comps) + be16(0);
    for (uint32_t v : {256u, 256u, 0u, 0u, 2u, 2u, 0u, 0u}) many += jbig2test::be32(v);
    many += be16(comps);
    for (uint32_t c = 0; c < comps; ++c) many += std::string("\x07\x01\x01", 3);
    for (uint32_t tile = 0; tile < 16384; ++tile)
        many += "\xff\x90" + be16(10) + be16(tile) + jbig2test::be32(14) + std::string("\x00\x01\xff\x93", 4);
    many += "\xff\xd9";
    EXPECT_TRUE(failsWith(make(gf_NewJPXDec), many,
                          "ioerror: jpx: 16384 tiles of 2 x 2 would cost the decoder more than the image itself"));
}

TEST(CodecLimits, JpxWideSingleTileWithoutDataDecodesWhole) {
    // Found by the fuzzer after the grid was bounded: 123 bytes declaring one tile of
    // 1653632 x 64 (105 million samples, within the image limit) and holding no coded data.
    // Nothing tells it from a sound image of one flat tone, so it is decoded whole, every sample
    // mid-grey (a coefficient of zero); the fuzz replay runs it at its full width, here it is
    // narrowed to a sixteenth to keep the test short.
    std::string wide = testpaths::readFile(testpaths::fixture("fuzz/filter_jpx/wide-single-tile")).substr(6);
    const size_t siz = wide.find("\xff\x51");
    ASSERT_NE(siz, std::string::npos);
    ASSERT_EQ(wide.substr(siz + 6, 4), std::string("\x00\x19\x3b\x80", 4));
    wide.replace(siz + 6, 4, std::string("\x00\x01\x93\xb8", 4));  // Xsiz 103352
    FilterRun r = runOnce(make(gf_NewJPXDec), wide, size_t(-1), 1 << 16);
    ASSERT_EQ(r.outcome, Outcome::Done) << r.message;
    EXPECT_EQ(r.output.size(), size_t(103352) * 64);
    EXPECT_EQ(r.output.find_first_not_of('\x80'), std::string::npos);
}

TEST(CodecLimits, DamagedJbig2WorkEndsInAnError) {
    // Damaged JBIG2 data whose work is out of all proportion to its size ends with an error
    // instead of a page short of what it claims. A symbol dictionary found by the fuzzer (its
    // first six bytes are the fuzz target's) decodes one symbol of 647 million pixels: larger
    // than any image, though within the memory budget.
    std::string wide = testpaths::readFile(testpaths::fixture("fuzz/filter_jbig2/slow-wide-symbol")).substr(6);
    FilterRun wideRun = runOnce(jbig2(), wide, size_t(-1), 1 << 20);
    EXPECT_EQ(wideRun.outcome, Outcome::Failed) << wideRun.message;
    EXPECT_NE(wideRun.message.find("ioerror: jbig2: damaged data claims a bitmap larger than an image may be"),
              std::string::npos)
        << wideRun.message;
    // Generic regions over the whole of a 3296 x 2551 page, each with three bytes of data that
    // the decoder stretches to every pixel and drops once drawn: memory stays small while the
    // work grows with the count. Four hundred take about twenty seconds of a core.
    std::string flood = segment(0, 48, pageInformation(3296, 2551));
    std::string region;
    for (unsigned long v : {3296ul, 2551ul, 0ul, 0ul})
        for (int shift = 24; shift >= 0; shift -= 8) region += static_cast<char>((v >> shift) & 0xFF);
    region += std::string("\x00\x00\x03\xff\xfd\xff\x02\xfe\xfe\xfe\x5a\xa5\x3c", 13);
    for (unsigned i = 1; i <= 400; ++i) flood += segment(i, 38, region);
    FilterRun floodRun = runOnce(jbig2(), flood, size_t(-1), 1 << 20);
    EXPECT_EQ(floodRun.outcome, Outcome::Failed) << floodRun.message;
    EXPECT_NE(floodRun.message.find("ioerror: jbig2: damaged data takes too long to decode"), std::string::npos)
        << floodRun.message;
}

TEST(CodecLimits, Jbig2WorkThatNeitherAllocatesNorEndsIsStopped) {
    // Found by the fuzzer: a damaged symbol dictionary whose loop walks tens of millions of
    // height classes, each reported, none allocating. Through the file the image is 64 x 64
    // under a page that claims 3296 x 2551; as bare data only the page's claim counts. Both
    // end in the decoder's ioerror, the library's blocks all freed (the sanitizer's leak check
    // sees to that), and the stream reads as failed, not as a page.
    const std::string pdf = codec("jbig2-endless-height-classes.pdf");
    filetest::OpenFile f(pdf);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    Gf_BufferRef decoded;
    Gf_Error* e = f->loadStream(decoded.out(), 4, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::string(e->message).find("ioerror: jbig2: damaged data takes too long to decode"), std::string::npos)
        << e->message;

    const std::string globals = f.stream(6);
    const std::string data = f.stream(4, true);
    FilterRun bare = runOnce(jbig2(globals), data, size_t(-1), 1 << 20);
    EXPECT_EQ(bare.outcome, Outcome::Failed) << bare.message;
    EXPECT_NE(bare.message.find("ioerror: jbig2: damaged data takes too long to decode"), std::string::npos)
        << bare.message;
}

TEST(CodecLimits, Jbig2RegionsComposingInOnePlaceAreRefusedBeforeDecoding) {
    // A halftone region whose grid puts every cell at 0,0, each cell a 255 x 255 pattern over a
    // 255 x 255 page: composing patterns neither allocates nor reports, and the library would
    // compose for seconds, or minutes as the grid grows, from a few hundred bytes. The cost is
    // known from the headers before the library is given the region, and refused at once in
    // every chunking; the fuzz seed is the grid of 2048.
    const char* refused = "ioerror: jbig2: damaged data takes too long to decode; a region would take";
    for (uint32_t grid : {512u, 1024u, 2048u, 4096u}) {
        const jbig2test::Halftone h{255, 255, 255, false, grid, grid, 0, 0, 0, 0};
        EXPECT_TRUE(failsWith(jbig2(), jbig2test::halftonePage(h), refused)) << "grid of " << grid;
    }
    const std::string seed = testpaths::readFile(testpaths::fixture("fuzz/filter_jbig2/halftone-cells-in-one-place"));
    EXPECT_TRUE(failsWith(jbig2(), seed.substr(6), refused));
    // The same region behind segments whose ends are found the library's way: a long list of
    // referred-to segments (its retain flags in (count + 1) / 8 bytes), a generic region of
    // unknown length (ending after its end marker and row count), and more segments than the
    // page's size needs to be found.
    using jbig2test::be32;
    const std::string extension = std::string(4, '\0');  // one the library may skip
    std::string longList = be32(100) + '\x3e' + be32(0xE0000000u | 8) + std::string(1 + 8, '\0') + '\x01' + be32(4) +
                           extension;
    std::string unknownLength = be32(101) + '\x26' + '\0' + '\x01' + be32(0xFFFFFFFF) + be32(16) + be32(16) + be32(0) +
                                be32(0) + std::string(2, '\0') + std::string("\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8) +
                                std::string("\x12\x34\x56\xff\xac", 5) + be32(16);
    std::string many;
    for (uint32_t i = 0; i < 80; ++i) many += segment(102 + i, 62, extension);
    for (const std::string& before : {longList, unknownLength, many}) {
        const jbig2test::Halftone h{255, 255, 255, false, 2048, 2048, 0, 0, 0, 0};
        EXPECT_TRUE(failsWith(jbig2(), jbig2test::halftonePage(h, before), refused)) << before.size() << " bytes before";
    }
    // A grid of 256 costs half the page's work and is drawn, all white (a third of a second).
    const jbig2test::Halftone small{255, 255, 255, false, 256, 256, 0, 0, 0, 0};
    FilterRun drawn = runOnce(jbig2(), jbig2test::halftonePage(small), size_t(-1), 1 << 16);
    EXPECT_EQ(drawn.outcome, Outcome::Done) << drawn.message;
    EXPECT_EQ(drawn.output, std::string(255 * 32, '\xff'));

    // A text region that claims 100 million instances of its one 255 x 255 symbol over four
    // bytes of data, which the library reads past their end: the symbol's size comes from the
    // library's report of decoding its dictionary, there or in the globals.
    const std::string text = testpaths::readFile(testpaths::fixture("fuzz/filter_jbig2/text-instances-of-one-symbol")).substr(6);
    EXPECT_TRUE(failsWith(jbig2(), text, refused));
    const size_t dictionary = 30;  // after the page information
    const size_t dictionaryEnd = dictionary + 11 + jbig2test::readBe32(text, dictionary + 7);
    ASSERT_LT(dictionaryEnd, text.size());
    const std::string globals = text.substr(dictionary, dictionaryEnd - dictionary);
    const std::string page = text.substr(0, dictionary) + text.substr(dictionaryEnd);
    EXPECT_TRUE(failsWith(jbig2(globals), page, refused));
    // Claiming a thousand, the region is drawn: the symbol is white.
    std::string thousand = page;
    const size_t count = thousand.size() - 11 - 8;  // the instance count, before the data and the end of page
    thousand.replace(count, 4, jbig2test::be32(1000));
    FilterRun few = runOnce(jbig2(globals), thousand, size_t(-1), 1 << 16);
    EXPECT_EQ(few.outcome, Outcome::Done) << few.message;
    EXPECT_EQ(few.output, std::string(255 * 32, '\xff'));
    // A fuzz finding: the same page with the region's flags and length changed, Huffman-coded
    // with refinement, its data ending two bytes into its instance count. The library takes the
    // rest of the count from the bytes that follow, four billion instances, and decodes for
    // minutes: a region whose data ends before its counts is refused.
    const std::string finding =
        testpaths::readFile(testpaths::fixture("fuzz/filter_jbig2/text-region-short-of-its-count")).substr(6);
    EXPECT_TRUE(failsWith(jbig2(), finding, refused));

    // A scanned page's text region may place its dictionary's 2000 x 2000 symbol at every
    // instance as far as its header tells: a page of a few thousand glyphs is allowed that, but
    // with 8000 instances more the region would compose for many seconds of one core, and is
    // refused before the library is given it, with the dictionary in the stream or the globals.
    using namespace jbig2test;
    const Bitmap glyph = boxGlyph(32, 16), blank(2000, 2000);
    const std::vector<Placement> placed = scanPlacements(glyph, 3280, 8000);
    const std::string scanDict = scanDictionary(glyph, blank, true);
    EXPECT_TRUE(failsWith(jbig2(), scanPage(glyph, blank, placed, scanDict), refused));
    EXPECT_TRUE(failsWith(jbig2(scanDict), scanPage(glyph, blank, placed, ""), refused));
}

TEST(CodecLimits, Jbig2ImageSizeBoundsTheWork) {
    // The 400 regions of a 3296 x 2551 page under an image of 64 x 64: held to the image's
    // size, the decoder stops within a few regions, and as soon with the data cut into pieces.
    std::string flood = segment(0, 48, pageInformation(3296, 2551));
    std::string region;
    for (unsigned long v : {3296ul, 2551ul, 0ul, 0ul})
        for (int shift = 24; shift >= 0; shift -= 8) region += static_cast<char>((v >> shift) & 0xFF);
    region += std::string("\x00\x00\x03\xff\xfd\xff\x02\xfe\xfe\xfe\x5a\xa5\x3c", 13);
    for (unsigned i = 1; i <= 400; ++i) flood += segment(i, 38, region);
    Factory small = [](Gf_Filter** out) { return gf_NewJBIG2DecGlobals(out, nullptr, 0, 64 * 64); };
    for (size_t chunk : {size_t(7), size_t(-1)}) {
        FilterRun r = runOnce(small, flood, chunk, 1 << 20);
        EXPECT_EQ(r.outcome, Outcome::Failed) << r.message;
        EXPECT_NE(r.message.find("damaged data takes too long to decode; stopped after"), std::string::npos)
            << r.message;
    }
    // The same page with one region decodes under an image of its size.
    std::string one = segment(0, 48, pageInformation(3296, 2551)) + segment(1, 38, region);
    Factory sized = [](Gf_Filter** out) { return gf_NewJBIG2DecGlobals(out, nullptr, 0, 3296LL * 2551); };
    FilterRun whole = runOnce(sized, one, 7, 1 << 20);
    EXPECT_EQ(whole.outcome, Outcome::Done) << whole.message;
    EXPECT_EQ(whole.output.size(), 2551u * 412u);
}

}  // namespace
