// The image codec decoders (DCT, JPX, JBIG2) against samples from independent decoders, at
// every input chunking and output size, alone and in the filter chains of a file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "file_fixture.h"
#include "filter_harness.h"
#include "filters/filters.h"
#include "jbig2_fixture.h"
#include "jpx_encode.h"
#include "warnings.h"

using namespace filterharness;
using filetest::OpenFile;
using filetest::PdfBuilder;

namespace {

std::string codec(const std::string& name) { return testpaths::readFile(testpaths::fixture("codecs/" + name)); }

std::string inflate(const std::string& data) {
    z_stream z{};
    std::string out;
    if (inflateInit(&z) != Z_OK) return out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char chunk[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return out;
}

std::string deflate(const std::string& s) {
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()));
    out.resize(n);
    return out;
}

Factory dct(Gf_ObjectR params = Gf_ObjectR()) { return make(gf_NewDCTDec, params); }
Factory jpx() { return make(gf_NewJPXDec); }
Factory jbig2(const std::string& globals) {
    return [globals](Gf_Filter** out) {
        return gf_NewJBIG2DecGlobals(out, reinterpret_cast<const unsigned char*>(globals.data()), globals.size());
    };
}
Factory jbig2() {
    return [](Gf_Filter** out) { return gf_NewJBIG2DecGlobals(out, nullptr, 0); };
}

Gf_ObjectR colorTransform(int v) { return parms({{"ColorTransform", num(v)}}); }

struct Case {
    const char* what;
    const char* input;
    Factory factory;
    const char* expected;
};

// ---------------------------------------------------------------------------------------------
// DCT

TEST(DctDecode, SamplesMatchGhostscriptAtEveryChunking) {
    const Case cases[] = {
        {"gray baseline", "dct-gray.jpg", dct(), "dct-gray.raw"},
        {"YCbCr with chroma at half size", "dct-rgb.jpg", dct(), "dct-rgb.raw"},
        {"progressive with restart markers", "dct-progressive.jpg", dct(), "dct-progressive.raw"},
        // Three components without an Adobe marker are YCbCr unless ColorTransform is 0.
        {"no marker, default transform", "dct-rgb-plain.jpg", dct(), "dct-rgb-plain.raw"},
        {"no marker, ColorTransform 1", "dct-rgb-plain.jpg", dct(colorTransform(1)), "dct-rgb-plain.raw"},
        {"no marker, ColorTransform 0", "dct-rgb-plain.jpg", dct(colorTransform(0)), "dct-rgb-plain-ct0.raw"},
        // Four are CMYK unless ColorTransform is 1, which makes them YCCK.
        {"CMYK, default transform", "dct-cmyk-plain.jpg", dct(), "dct-cmyk-plain.raw"},
        {"CMYK, ColorTransform 1", "dct-cmyk-plain.jpg", dct(colorTransform(1)), "dct-cmyk-plain-ct1.raw"},
        // An Adobe marker states the transform itself: the parameter does not override it.
        {"Adobe marker, ColorTransform 0", "dct-rgb.jpg", dct(colorTransform(0)), "dct-rgb.raw"},
        // A parameter of another type is no parameter.
        {"ColorTransform not a number", "dct-rgb-plain.jpg", dct(parms({{"ColorTransform", Gf_ObjectR::newName("No")}})),
         "dct-rgb-plain.raw"},
    };
    for (const Case& c : cases) EXPECT_TRUE(decodesTo(c.factory, codec(c.input), codec(c.expected))) << c.what;
}

TEST(DctDecode, EndsOfData) {
    std::string jpeg = codec("dct-rgb.jpg");
    ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");
    // Every line is there and only the end marker is missing: the image is complete.
    EXPECT_TRUE(decodesTo(dct(), jpeg.substr(0, jpeg.size() - 2), codec("dct-rgb.raw")));
    // Bytes after the end marker stay unread.
    FilterRun r;
    ASSERT_TRUE(runsAgree(dct(), jpeg + "trailing", &r));
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output, codec("dct-rgb.raw"));
    EXPECT_EQ(r.unread, 8u);
    // Cut inside the header, the tables or the scan: the decoder must not wait for more.
    for (size_t cut : {size_t(0), size_t(1), size_t(20), size_t(200), jpeg.size() / 2, jpeg.size() - 40})
        EXPECT_TRUE(failsWith(dct(), jpeg.substr(0, cut), "ioerror in dctd: ")) << "cut at " << cut;
}

// Damage the decoder works around leaves the image whole, and is told through the warning
// record, not printed by the library.
TEST(DctDecode, DamageWorkedAroundIsAWarning) {
    std::string jpeg = codec("dct-rgb.jpg");
    jpeg.insert(jpeg.size() - 2, "abc");
    testwarn::Captured warned;
    EXPECT_TRUE(decodesTo(dct(), jpeg, codec("dct-rgb.raw")));
    ASSERT_FALSE(warned.all().empty());
    // How many of the bytes the library counts depends on where the input was cut.
    for (const std::string& w : warned.all()) {
        EXPECT_EQ(w.rfind("dct: Corrupt JPEG data: ", 0), 0u) << w;
        EXPECT_NE(w.find(" extraneous bytes before marker 0xd9"), std::string::npos) << w;
    }
}

TEST(DctDecode, LibraryErrorsBecomeErrorRecords) {
    EXPECT_TRUE(failsWith(dct(), "this is not a JPEG file at all", "ioerror in dctd: Not a JPEG file"));
    // A header that claims more samples than any image the engine keeps is refused before
    // the decoder allocates for it: 65000 x 65000 gray.
    std::string jpeg = codec("dct-gray.jpg");
    size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = jpeg[sof + 7] = static_cast<char>(0xFD);
    jpeg[sof + 6] = jpeg[sof + 8] = static_cast<char>(0xE8);
    EXPECT_TRUE(failsWith(dct(), jpeg, "ioerror in dctd: image too large (65000 x 65000, 1 components)"));
}

// ---------------------------------------------------------------------------------------------
// JPX

TEST(JpxDecode, SamplesMatchTheLosslessSource) {
    const Case cases[] = {
        {"JP2, three channels", "jpx-rgb10.jp2", jpx(), "jpx-rgb10.raw"},
        {"bare codestream, one channel", "jpx-gray.j2k", jpx(), "jpx-gray.raw"},
        {"four channels as stored", "jpx-cmyk.j2k", jpx(), "jpx-cmyk.raw"},
        {"twelve bits become their top eight", "jpx-gray12.j2k", jpx(), "jpx-gray12.raw"},
        {"the opacity channel is left out", "jpx-rgba.jp2", jpx(), "jpx-rgba.raw"},
        {"six signed bits, two channels sampled coarser", "jpx-mixed.j2k", jpx(), "jpx-mixed.raw"},
    };
    for (const Case& c : cases) EXPECT_TRUE(decodesTo(c.factory, codec(c.input), codec(c.expected))) << c.what;
    // 10 x 10 pixels of three channels are exactly 300 bytes.
    EXPECT_EQ(codec("jpx-rgb10.raw").size(), 300u);
}

TEST(JpxDecode, SoundImagesInSmallTilesDecodeWhole) {
    // Images cut into thousands of small tiles, as encoders are asked to: the decoder's
    // structures for each tile cost more than the tile's samples, but every tile holds data and
    // the image decodes whole. Made here with OpenJPEG's encoder, losslessly, so that the
    // samples come back as they were given.
    struct Case {
        const char* what;
        uint32_t width, height;
        int channels;
        jpxtest::Encoding how;
    } cases[] = {
        {"1968 x 1968 grey in 6724 tiles of 24 x 24", 1968, 1968, 1, {24, 3}},
        {"1200 x 1200 RGB in 5625 tiles of 16 x 16", 1200, 1200, 3, {16, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> planes = jpxtest::page(c.width, c.height, c.channels);
        const std::string j2k = jpxtest::encode(planes, c.width, c.height, c.channels, c.how);
        ASSERT_FALSE(j2k.empty());
        FilterRun r = runOnce(jpx(), j2k, size_t(-1), 1 << 20);
        ASSERT_EQ(r.outcome, Outcome::Done) << r.message;
        // The output interleaves the channels.
        const size_t plane = static_cast<size_t>(c.width) * c.height;
        std::string want(plane * static_cast<size_t>(c.channels), '\0');
        for (size_t i = 0; i < plane; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                want[i * static_cast<size_t>(c.channels) + static_cast<size_t>(ch)] =
                    static_cast<char>(planes[static_cast<size_t>(ch) * plane + i]);
        EXPECT_TRUE(r.output == want);
    }
}

TEST(JpxDecode, WritesRowsAsTheOutputHasRoom) {
    Gf_FilterRef f;
    ASSERT_EQ(gf_NewJPXDec(f.out(), Gf_ObjectR()), nullptr);
    std::string data = codec("jpx-rgb10.jp2");
    Gf_BufferRef in, out;
    ASSERT_EQ(gf_NewBuffer(in.out(), static_cast<int>(data.size())), nullptr);
    std::copy(data.begin(), data.end(), in->wp);
    in->wp += data.size();
    ASSERT_EQ(gf_NewBuffer(out.out(), 75), nullptr);
    // Everything is collected before anything is decoded.
    EXPECT_EQ(gf_Process(f.get(), in.get(), out.get()), gf_ioNeedIn);
    EXPECT_EQ(in->rp, in->wp);
    in->eof = 1;
    // Rows of 30 bytes: two whole ones and half of the third fill 75 bytes; the image is
    // decoded once and the rest follows as room is made, the split row included.
    std::string written;
    Gf_Error* e = nullptr;
    for (int step = 0; step < 8; ++step) {
        e = gf_Process(f.get(), in.get(), out.get());
        written.append(reinterpret_cast<char*>(out->base), static_cast<size_t>(out->wp - out->base));
        if (step == 0) {
            EXPECT_EQ(written.size(), 75u);
        }
        out->rp = out->wp = out->base;
        if (e != gf_ioNeedOut) break;
    }
    EXPECT_EQ(e, gf_ioDone);
    EXPECT_EQ(written, codec("jpx-rgb10.raw"));
    EXPECT_EQ(f->count, 300);
}

TEST(JpxDecode, FailuresAreErrorRecords) {
    EXPECT_TRUE(failsWith(jpx(), "", "ioerror: jpx: "));
    EXPECT_TRUE(failsWith(jpx(), std::string(5000, 'x'), "ioerror: jpx: "));
    EXPECT_TRUE(failsWith(jpx(), codec("jpx-two.j2k"), "ioerror: jpx: 2 colour channels in 2 components cannot be written"));
    // A codestream whose size marker claims 60000 x 60000 samples in one tile: refused before
    // the library allocates the component.
    std::string j2k = codec("jpx-gray.j2k");
    size_t siz = j2k.find("\xff\x51");
    ASSERT_NE(siz, std::string::npos);
    const std::string big("\x00\x00\xea\x60", 4);
    for (size_t field : {6u, 10u, 22u, 26u}) j2k.replace(siz + field, 4, big);  // image and tile size
    EXPECT_TRUE(failsWith(jpx(), j2k, "ioerror: jpx: image size out of range"));
}

// ---------------------------------------------------------------------------------------------
// JBIG2

TEST(Jbig2Decode, SamplesMatchPopplersDecoder) {
    // Generic regions, no globals: the stream is read as a one-page file.
    EXPECT_TRUE(decodesTo(jbig2(), codec("jbig2-generic.jb2"), codec("jbig2-generic.raw")));
    // Text regions whose symbols are in the global segments (a stencil mask, which poppler
    // writes as the samples are).
    std::string page = inflate(codec("jbig2-symbols.raw.zlib"));
    ASSERT_EQ(page.size(), 412u * 2551u);
    FilterRun r;
    ASSERT_TRUE(runsAgree(jbig2(codec("jbig2-symbols-globals.jb2")), codec("jbig2-symbols.jb2"), &r));
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_TRUE(r.output == page) << "the page with its symbols differs from poppler's";
    // Without the globals the symbols are missing: the page comes out, but not that one.
    r = runOnce(jbig2(), codec("jbig2-symbols.jb2"), size_t(-1), 8192);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output.size(), page.size());
    EXPECT_FALSE(r.output == page);
}

using jbig2test::be32;
using jbig2test::segment;

// A sound page of width x height in immediate generic regions of `rows` rows each (one region
// when rows is the height), arithmetic-coded with template 0: random bytes are as good a coding
// of some page as any. Striped, the page's height is left open and each region is followed by
// an end-of-stripe segment, as scanners write them.
std::string soundPage(uint32_t width, uint32_t height, uint32_t rows, bool striped) {
    std::string info = be32(width) + be32(striped ? 0xFFFFFFFF : height) + be32(0) + be32(0) + '\0';
    // Striped, with stripes of at most `rows` rows.
    info += striped ? std::string(1, static_cast<char>(0x80 | (rows >> 8))) + static_cast<char>(rows & 0xFF)
                    : std::string(2, '\0');
    std::string out = segment(0, 48, info);
    uint32_t number = 1, seed = 12345;
    for (uint32_t y = 0; y < height; y += rows) {
        const uint32_t h = std::min(rows, height - y);
        std::string region = be32(width) + be32(h) + be32(0) + be32(y) + '\0';
        region += std::string("\x00\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 9);  // template 0, its four AT pixels
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1103515245u + 12345u;
            region += static_cast<char>(seed >> 24);
        }
        out += segment(number++, 38, region);
        if (striped) out += segment(number++, 50, be32(y + h - 1));
    }
    return out;
}

TEST(Jbig2Decode, LargeSoundPagesDecodeWhole) {
    // The largest page an image may have, as one region, and an A0 page at 400 dpi cut into
    // the stripes of 256 rows a scanner writes (its height known only from the image): both
    // decode whole, whatever limits damaged data is held to.
    struct Case {
        const char* what;
        uint32_t width, height, rows;
        bool striped;
        long long imagePixels;
    } cases[] = {
        {"16384 x 16384, one region", 16384, 16384, 16384, false, 0},
        {"13222 x 18711, 73 stripes", 13222, 18711, 256, true, 13222LL * 18711},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long long pixels = c.imagePixels;
        Factory make = [pixels](Gf_Filter** out) { return gf_NewJBIG2DecGlobals(out, nullptr, 0, pixels); };
        FilterRun r = runOnce(make, soundPage(c.width, c.height, c.rows, c.striped), size_t(-1), 1 << 22);
        EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
        EXPECT_EQ(r.output.size(), size_t(c.height) * ((c.width + 7) / 8));
    }
}

TEST(Jbig2Decode, SoundHalftonePagesDecodeWhole) {
    // The cost of a halftone region is counted from its grid before it is decoded: grids that
    // cover their page, as sound ones do, decode whole, the largest page too, and a grid turned
    // through 45 degrees about the page's centre, three quarters of its cells outside the page.
    using jbig2test::Halftone;
    struct Case {
        const char* what;
        Halftone h;
        size_t blackRows, blackBytes;  // of each row, the rest white; 0: not checked
    } cases[] = {
        {"64 x 64, a 4 x 4 grid of 8 x 8 cells over its top left quarter", {64, 64, 8, true, 4, 4, 0, 0, 8 << 8, 0},
         32, 4},
        {"16384 x 16384 in cells of 16 x 16", {16384, 16384, 16, true, 1024, 1024, 0, 0, 16 << 8, 0}, 16384, 2048},
        {"16384 x 16384, the grid turned", {16384, 16384, 16, true, 2048, 2048, -(14978 << 8), 8192 << 8, 2896, 2896},
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long long pixels = static_cast<long long>(c.h.pageWidth) * c.h.pageHeight;
        Factory sized = [pixels](Gf_Filter** out) { return gf_NewJBIG2DecGlobals(out, nullptr, 0, pixels); };
        FilterRun r = runOnce(sized, jbig2test::halftonePage(c.h), 7, 1 << 22);
        ASSERT_EQ(r.outcome, Outcome::Done) << r.message;
        const size_t stride = (c.h.pageWidth + 7) / 8;
        ASSERT_EQ(r.output.size(), c.h.pageHeight * stride);
        if (c.blackRows == 0) continue;
        // The output has 0 for black.
        std::string row(stride, '\xff');
        std::fill(row.begin(), row.begin() + static_cast<long>(c.blackBytes), '\0');
        for (size_t y = 0; y < c.h.pageHeight; ++y) {
            const std::string want = y < c.blackRows ? row : std::string(stride, '\xff');
            ASSERT_EQ(r.output.compare(y * stride, stride, want), 0) << "row " << y;
        }
    }
}

TEST(Jbig2Decode, ScansWithOneLargeSymbolDecodeWhole) {
    // Dense 300 dpi pages whose dictionary holds, besides the glyph, one large component that a
    // scanner's encoder keeps as a symbol of its own (a table's ruling, or a blank one), coded
    // without arithmetic coding: Huffman with the bitmaps stored, or with them in MMR. Which
    // symbol each instance places is known only once the region is decoded, and every one
    // placing the large symbol would compose 3281 times 2000 x 2000 pixels, a second or two:
    // that worst case is allowed, and the pages decode as their placements draw them, with the
    // dictionary in the stream or in the globals.
    using namespace jbig2test;
    const Bitmap ruling = tableGrid(2000), blank(2000, 2000);
    struct Case {
        const char* what;
        Bitmap glyph;
        const Bitmap& large;
        bool mmr, globals;
        uint32_t glyphs, largePlaced;
    } cases[] = {
        {"stored: the ruling once and 3280 glyphs", boxGlyph(20, 30), ruling, false, false, 3280, 1},
        {"stored: the ruling never placed", boxGlyph(20, 30), ruling, false, false, 3280, 0},
        {"stored: the ruling once and 2000 glyphs", boxGlyph(20, 30), ruling, false, false, 2000, 1},
        {"MMR: a blank symbol once and 3280 glyphs", boxGlyph(32, 16), blank, true, false, 3280, 1},
        {"MMR: the same with the dictionary in the globals", boxGlyph(32, 16), blank, true, true, 3280, 1},
    };
    const long long pixels = static_cast<long long>(kA4Width) * kA4Height;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Placement> placed = scanPlacements(c.glyph, c.glyphs, c.largePlaced);
        const std::string dictionary = scanDictionary(c.glyph, c.large, c.mmr);
        const std::string page = scanPage(c.glyph, c.large, placed, c.globals ? "" : dictionary);
        const std::string globals = c.globals ? dictionary : "";
        Factory make = [pixels, globals](Gf_Filter** out) {
            return gf_NewJBIG2DecGlobals(out, reinterpret_cast<const unsigned char*>(globals.data()), globals.size(),
                                         pixels);
        };
        FilterRun r = runOnce(make, page, 4096, 1 << 20);
        ASSERT_EQ(r.outcome, Outcome::Done) << r.message;
        std::string want = composedPage(kA4Width, kA4Height, {c.glyph, c.large}, placed);
        for (char& b : want) b = static_cast<char>(~b);  // the output has 0 for black
        EXPECT_TRUE(r.output == want) << "the page differs from its placements";
    }
}

TEST(Jbig2Decode, NoPageIsAnError) {
    EXPECT_TRUE(failsWith(jbig2(), "", "Failed to decode image object in page."));
    EXPECT_TRUE(failsWith(jbig2(), std::string(300, '\x55'), "Failed to decode image object in page."));
    // Globals that do not decode are left out.
    EXPECT_TRUE(decodesTo(jbig2("garbage globals"), codec("jbig2-generic.jb2"), codec("jbig2-generic.raw")));
}

// ---------------------------------------------------------------------------------------------
// Through the streams of a file

struct FileCase {
    const char* what;
    std::string dict;
    std::string data;
    std::string decoded;
};

TEST(CodecStreams, DecodeThroughFilterChains) {
    std::string jpeg = codec("dct-rgb.jpg");
    std::string j2k = codec("jpx-rgb10.jp2");
    std::string jb2 = codec("jbig2-generic.jb2");
    std::string globals = codec("jbig2-symbols-globals.jb2");
    std::string symbols = codec("jbig2-symbols.jb2");
    std::string page = inflate(codec("jbig2-symbols.raw.zlib"));
    auto length = [](const std::string& s) { return std::to_string(s.size()); };
    const FileCase cases[] = {
        {"DCTDecode", "<< /Filter /DCTDecode /Length " + length(jpeg) + " >>", jpeg, codec("dct-rgb.raw")},
        {"DCT abbreviation with DecodeParms",
         "<< /Filter /DCT /DecodeParms << /ColorTransform 0 >> /Length " + length(codec("dct-rgb-plain.jpg")) + " >>",
         codec("dct-rgb-plain.jpg"), codec("dct-rgb-plain-ct0.raw")},
        {"Flate then DCT", "<< /Filter [/FlateDecode /DCTDecode] /Length " + length(deflate(jpeg)) + " >>", deflate(jpeg),
         codec("dct-rgb.raw")},
        {"JPXDecode", "<< /Filter /JPXDecode /Length " + length(j2k) + " >>", j2k, codec("jpx-rgb10.raw")},
        {"JBIG2Decode without DecodeParms", "<< /Filter /JBIG2Decode /Length " + length(jb2) + " >>", jb2,
         codec("jbig2-generic.raw")},
        {"JBIG2Decode, DecodeParms without globals",
         "<< /Filter /JBIG2Decode /DecodeParms << >> /Length " + length(jb2) + " >>", jb2, codec("jbig2-generic.raw")},
        {"JBIG2Globals read through the file",
         "<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 9 0 R >> /Length " + length(symbols) + " >>", symbols,
         page},
        {"JBIG2Globals in a filter array",
         "<< /Filter [/JBIG2Decode] /DecodeParms [<< /JBIG2Globals 9 0 R >>] /Length " + length(symbols) + " >>",
         symbols, page},
        // Globals that name the image itself (this is object 18): read without their own
        // globals, they are no global segments and are left out, and nothing recurses.
        {"JBIG2Globals naming the stream itself",
         "<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 18 0 R >> /Length " + length(jb2) + " >>", jb2,
         codec("jbig2-generic.raw")},
        {"JBIG2Globals naming no stream",
         "<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 1 0 R >> /Length " + length(jb2) + " >>", jb2,
         codec("jbig2-generic.raw")},
    };
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    b.addStream(9, "<< /Length " + length(globals) + " >>", globals);
    int num = 10;
    for (const FileCase& c : cases) b.addStream(num++, c.dict, c.data);
    OpenFile f(b.finish("/Root 1 0 R"), false);
    ASSERT_EQ(f.loadError, nullptr) << f.loadMessage;
    num = 10;
    for (const FileCase& c : cases) {
        std::string got = f.stream(num++);
        EXPECT_TRUE(got == c.decoded) << c.what << ": " << got.size() << " bytes against " << c.decoded.size();
    }
}

}  // namespace
