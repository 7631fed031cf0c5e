// Filters driven by the byte streams: Flate through files and back, a full disk, and a
// decoder chain read through a filter input stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/stream.h"
#include "filter_harness.h"
#include "filters/filters.h"
#include "paths.h"

using namespace filterharness;

namespace {

// Exactly one mebibyte, built from the seed 99 so every run sees the same bytes.
std::string megabyte() {
    // Runs of text between pseudo-random bytes: compressible, but not trivially.
    std::string s;
    uint32_t x = 99;
    while (s.size() < (1u << 20)) {
        // Each multiply-add step advances x; one bit of it picks between a line of text and 40
        // bytes taken from x's top byte.
        x = x * 1103515245u + 12345u;
        if (x & 0x10000) {
            s += "a line of ordinary text that repeats now and then ";
        } else {
            for (int i = 0; i < 40; ++i) {
                x = x * 1103515245u + 12345u;
                s += static_cast<char>(x >> 24);
            }
        }
    }
    s.resize(1u << 20);
    return s;
}

std::string readAllOf(Gf_Stream* s) {
    Gf_BufferRef all;
    // A negative count means the read failed, shown as a marker string; otherwise the first n
    // bytes are the data.
    int n = s->readAll(all.out(), 0);
    if (n < 0) return "<read failed>";
    return std::string(reinterpret_cast<const char*>(all->base), static_cast<size_t>(n));
}

TEST(FilterStreams, FlateRoundTripThroughFiles) {
    std::string data = megabyte();
    std::string path = testpaths::tempDir() + "/flate.bin";

    // The filter output stream feeds the encoder's output into the file stream.
    Gf_StreamRef<Gf_FileOutputStream> file(new Gf_FileOutputStream(path.c_str()));
    Gf_FilterRef enc;
    ASSERT_EQ(gf_NewFlateEnc(enc.out(), Gf_ObjectR()), nullptr);
    Gf_StreamRef<Gf_FilterOutputStream> out(new Gf_FilterOutputStream(enc.get(), file.get()));
    // Uneven writes, so the encoder sees its input in odd pieces.
    for (size_t at = 0; at < data.size();) {
        // Write sizes from 1 to 7919 bytes vary with the position and are capped by what remains.
        int n = static_cast<int>(std::min<size_t>(data.size() - at, 1 + at % 7919));
        ASSERT_EQ(out->write(data.data() + at, n), n);
        at += static_cast<size_t>(n);
    }
    // The filter stream closes first so the encoder's final bytes reach the file before the file
    // closes; the resets release both before the file is read back.
    ASSERT_EQ(out->close(), nullptr);
    ASSERT_EQ(file->close(), nullptr);
    out.reset();
    file.reset();

    std::string packed = testpaths::readFile(path);
    EXPECT_LT(packed.size(), data.size());

    Gf_StreamRef<Gf_FileInputStream> in(new Gf_FileInputStream(path.c_str()));
    Gf_FilterRef dec;
    ASSERT_EQ(gf_NewFlateDec(dec.out(), Gf_ObjectR()), nullptr);
    // The decoder pulls packed bytes from the file stream as reads need them.
    Gf_StreamRef<Gf_FilterInputStream> decoded(new Gf_FilterInputStream(dec.get(), in.get()));
    std::string back = readAllOf(decoded.get());
    EXPECT_EQ(decoded->takeError(), nullptr);
    EXPECT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data);
}

TEST(FilterStreams, FullDiskUnderAFlateWriterIsAnError) {
    std::string data = megabyte();
    // Writes to /dev/full fail because the device reports no space left.
    Gf_StreamRef<Gf_FileOutputStream> file(new Gf_FileOutputStream("/dev/full"));
    Gf_FilterRef enc;
    ASSERT_EQ(gf_NewFlateEnc(enc.out(), Gf_ObjectR()), nullptr);
    Gf_StreamRef<Gf_FilterOutputStream> out(new Gf_FilterOutputStream(enc.get(), file.get()));
    // The write's result is ignored because the failure may surface here, at the filter's close or
    // only at the file's close.
    out->write(data.data(), static_cast<int>(data.size()));
    Gf_Error* e = out->close();
    std::string first = e ? e->message : "";
    Gf_Error* f = file->close();
    // The failure shows wherever it is first noticed, and never as success at the end.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::strncmp(f->message, "ioerror", 7), 0) << f->message;
    if (!first.empty()) {
        EXPECT_EQ(first.compare(0, 7, "ioerror"), 0) << first;
    }
}

TEST(FilterStreams, DecoderChainReadsThroughAFilterInputStream) {
    // The chain a stream dictionary with a length, Flate and a PNG predictor builds.
    std::string packed = fixture("png-rgb8.zlib");
    Gf_ObjectR p = parms({{"Predictor", num(15)}, {"Colors", num(3)}, {"Columns", num(37)}});
    Gf_FilterRef limit, flate, predict, decode, chain;
    // The limit is the packed length, as a stream dictionary's Length gives; the Flate and
    // predictor stages form one pipeline behind it.
    ASSERT_EQ(gf_NewNullFilter(limit.out(), static_cast<int>(packed.size())), nullptr);
    ASSERT_EQ(gf_NewFlateDec(flate.out(), p), nullptr);
    ASSERT_EQ(gf_NewPredictDec(predict.out(), p), nullptr);
    ASSERT_EQ(gf_NewPipeline(decode.out(), flate.get(), predict.get()), nullptr);
    ASSERT_EQ(gf_NewPipeline(chain.out(), limit.get(), decode.get()), nullptr);

    // Bytes after the stream's length belong to the file, not to the stream.
    std::string file = packed + "\nendstream\nendobj\n";
    Gf_StreamRef<Gf_BufferInputStream> src(new Gf_BufferInputStream(file.data(), static_cast<int>(file.size())));
    Gf_StreamRef<Gf_FilterInputStream> in(new Gf_FilterInputStream(chain.get(), src.get(), 100));
    EXPECT_TRUE(readAllOf(in.get()) == fixture("png-rgb8.raw"));
    // The source stops exactly at the packed length, so the trailing "endstream" text is left for
    // whatever reads the file next.
    EXPECT_EQ(src->tell(), static_cast<int64_t>(packed.size()));
}

TEST(FilterStreams, DecoderErrorBecomesTheStreamsPendingError) {
    std::string text = "41 42 zz";
    Gf_StreamRef<Gf_BufferInputStream> src(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
    Gf_FilterRef ahx;
    ASSERT_EQ(gf_NewAHXDec(ahx.out(), Gf_ObjectR()), nullptr);
    Gf_StreamRef<Gf_FilterInputStream> in(new Gf_FilterInputStream(ahx.get(), src.get()));
    Gf_BufferRef all;
    // The bad 'z' makes readAll return -1, and the decoder's error is held until takeError
    // collects it.
    EXPECT_EQ(in->readAll(all.out(), 0), -1);
    Gf_Error* e = in->takeError();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "ioerror: bad data in ahxd: 'z'");
}

}  // namespace
