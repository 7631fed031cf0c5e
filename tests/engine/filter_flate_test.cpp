// The Flate decoder and encoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "base/cutdata.h"
#include "filter_harness.h"
#include "filters/filters.h"

using namespace filterharness;

namespace {

// Everything zlib itself gives for data that may stop short, with all the room it wants.
std::string zlibInflate(const std::string& data, int windowBits) {
    // The stream is zero-initialised so its allocator fields are null and zlib uses its own;
    // windowBits 15 expects a zlib header and trailer, while a negative value would read raw
    // deflate.
    z_stream z = {};
    EXPECT_EQ(inflateInit2(&z, windowBits), Z_OK);
    // One mebibyte of room is far more than any input here expands to, so a single inflate call
    // can produce everything the data holds.
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    // The return code is ignored on purpose: for cut or damaged data, whatever zlib wrote before
    // it stopped is the reference output the decoder is compared with.
    inflate(&z, Z_SYNC_FLUSH);
    // total_out counts the bytes written in this one call, so the string shrinks to exactly what
    // zlib produced.
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Repeats the sentence until there are at least n bytes, then trims to exactly n, so deflate finds
// long back-references all through the result.
std::string repetitive(size_t n) {
    std::string s;
    while (s.size() < n) s += "Long matches leave zlib holding a copy that did not fit. ";
    s.resize(n);
    return s;
}

// compressBound gives the worst-case size, so one compress2 call at level 9 always fits; n goes in
// as the room and comes back as the packed length.
std::string zlibCompress(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(n);
    return out;
}

// Each pair is compressed data and its expected plain form; decodesTo compares the decoder's
// output with the second.
TEST(FlateDecode, FixturesDecodeAtEveryChunking) {
    EXPECT_TRUE(decodesTo(make(gf_NewFlateDec), fixture("text.zlib"), fixture("text.txt")));
    EXPECT_TRUE(decodesTo(make(gf_NewFlateDec), fixture("mixed.zlib"), fixture("mixed.bin")));
}

TEST(FlateDecode, ZipTrueReadsRawDeflate) {
    // With ZIP true the decoder reads deflate data with no zlib header; the same bytes without the
    // parameter fail, and only the message prefix is checked because the rest comes from zlib.
    Gf_ObjectR zip = parms({{"ZIP", Gf_ObjectR::newBool(true)}});
    EXPECT_TRUE(decodesTo(make(gf_NewFlateDec, zip), fixture("mixed.deflate"), fixture("mixed.bin")));
    EXPECT_TRUE(failsWith(make(gf_NewFlateDec), fixture("mixed.deflate"), "ioerror: inflate: "));
    // ZIP false is the ordinary zlib stream.
    Gf_ObjectR noZip = parms({{"ZIP", Gf_ObjectR::newBool(false)}});
    EXPECT_TRUE(decodesTo(make(gf_NewFlateDec, noZip), fixture("text.zlib"), fixture("text.txt")));
}

TEST(FlateDecode, EmptyInputEndsAtOnce) {
    // Input fed one byte at a time into 64 bytes of room; with nothing at all to read, the decoder
    // must finish within two steps instead of waiting for more.
    FilterRun r = runOnce(make(gf_NewFlateDec), "", 1, 64);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output, "");
    EXPECT_LE(r.steps, 2);
}

TEST(FlateDecode, DataAfterTheStreamEndStaysUnread) {
    FilterRun r;
    // The nine bytes of "endstream" follow the zlib trailer; once the stream ends the decoder must
    // take nothing more, so exactly those 9 bytes are left unread.
    ASSERT_TRUE(runsAgree(make(gf_NewFlateDec), fixture("text.zlib") + "endstream", &r));
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.output, fixture("text.txt"));
    EXPECT_EQ(r.unread, 9u);
}

TEST(FlateDecode, TruncatedStreamKeepsEverythingZlibProduced) {
    // Cut points inside long back-references: with a small output the last copy is still in
    // zlib when the input runs out, and must come out before the data ends.
    std::string plain = repetitive(20000);
    std::string packed = zlibCompress(plain);
    // A third and a half fall inside the compressed blocks; size-5 drops the 4-byte checksum and
    // one byte of block data, size-1 drops one checksum byte.
    for (size_t cut : {packed.size() / 3, packed.size() / 2, packed.size() - 5, packed.size() - 1}) {
        std::string part = packed.substr(0, cut);
        // zlib's own output for the same cut, given all the room it wants, is what the decoder
        // must match even with small output buffers.
        std::string expected = zlibInflate(part, 15);
        // Guards against a cut so early that the comparison would prove nothing.
        ASSERT_GT(expected.size(), 0u);
        EXPECT_TRUE(decodesTo(make(gf_NewFlateDec), part, expected)) << "cut at " << cut;
    }
}

TEST(FlateDecode, ErrorsCarryZlibsMessage) {
    // Plain text has no valid zlib header; the error text is the "ioerror: inflate: " prefix
    // followed by zlib's own message.
    EXPECT_TRUE(failsWith(make(gf_NewFlateDec), "not zlib data", "ioerror: inflate: incorrect header check"));

    // A stream that asks for a preset dictionary: zlib leaves its message empty, the error
    // still says what happened.
    z_stream z = {};
    // Setting a dictionary before the first deflate marks the header as needing one, so inflate
    // stops with Z_NEED_DICT before producing anything.
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    const char dict[] = "dictionary";
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict), sizeof dict - 1);
    // 256 bytes is ample for 21 bytes of compressible text, so Z_FINISH must complete in this
    // single call.
    unsigned char buf[256];
    const char text[] = "dictionary dictionary";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
    z.avail_in = sizeof text - 1;
    z.next_out = buf;
    z.avail_out = sizeof buf;
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The packed length is the buffer size minus the room deflate left unused.
    std::string packed(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    deflateEnd(&z);
    EXPECT_TRUE(failsWith(make(gf_NewFlateDec), packed, "ioerror: inflate: need dictionary"));
}

// Shared by the warning tests: each warning is appended with a newline, callers clear it before
// each run and restore the previous sink afterwards.
std::string gWarnings;
void collectWarning(const char* text) { gWarnings += std::string(text) + "\n"; }

TEST(FlateDecode, DamageAfterSomeOutputKeepsWhatWasDecoded) {
    std::string plain = repetitive(5000);
    std::string badCheck = zlibCompress(plain);
    // The last byte belongs to the adler32 trailer, so every block still decodes and only the
    // final check fails.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x55);
    // A fixed-code block: "Hello, ", a copy of 3 from 6 back, then a copy from 1025 back.
    const unsigned char tooFar[] = {0x78, 0x9c, 0xf3, 0x48, 0xcd, 0xc9, 0xc9, 0xd7,
                                    0x51, 0x00, 0x92, 0xc0, 0x02, 0x00, 0x00};
    struct Case {
        const char* name;
        std::string input, kept, warning;
    } cases[] = {
        {"bad checksum", badCheck, plain, "inflate: incorrect data check; keeping the 5000 bytes decoded before it"},
        {"distance too far back", std::string(reinterpret_cast<const char*>(tooFar), sizeof tooFar), "Hello, ell",
         "inflate: invalid distance too far back; keeping the 10 bytes decoded before it"},
    };
    // The sink is swapped for the whole loop; only EXPECT checks run inside it, so the restore
    // below is always reached.
    Gf_WarnSink old = gf_SetWarnSink(collectWarning);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gWarnings.clear();
        EXPECT_TRUE(decodesTo(make(gf_NewFlateDec), c.input, c.kept));
        // The trailing newline makes the whole warning match to its end, byte count included, not
        // just a prefix.
        EXPECT_NE(gWarnings.find(c.warning + "\n"), std::string::npos) << gWarnings;
    }
    gf_SetWarnSink(old);
    // Nothing decoded before the fault: the error stays.
    std::string badHeader = badCheck;
    // Flipping the low bit of the flag byte breaks the header checksum, so zlib fails before any
    // output exists and the failure stays an error instead of a warning.
    badHeader[1] = static_cast<char>(badHeader[1] ^ 1);
    EXPECT_TRUE(failsWith(make(gf_NewFlateDec), badHeader, "ioerror: inflate: incorrect header check"));
}

TEST(FlateDecode, DataThatEndsInsideABlockIsCutShort) {
    // Data that ends inside a block lost the rest of that block: what was decoded comes out,
    // with a warning, and the cut is noted for readers that need the whole (a page's content).
    // Data that ends between blocks (a writer's flush, an empty stored block) or after the last
    // block (no checksum) holds everything it was given: nothing is noted.
    std::string plain;
    // Lines with varied numbers up to 30000 bytes: enough compressed data that cutting it in half
    // lands inside a block.
    for (int i = 0; plain.size() < 30000; ++i) plain += std::to_string(i * 7919 % 10007) + " 0 0 9 9 re f\n";
    const std::string packed = zlibCompress(plain);
    z_stream z = {};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    // compressBound plus a margin lets one deflate call take all the input together with its flush
    // marker.
    std::string flushed(compressBound(static_cast<uLong>(plain.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(&flushed[0]);
    z.avail_out = static_cast<uInt>(flushed.size());
    // Z_SYNC_FLUSH without Z_FINISH leaves no final block and no checksum; the flush ends in an
    // empty stored block whose length bytes are checked next.
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    flushed.resize(z.total_out);
    deflateEnd(&z);
    ASSERT_EQ(flushed.substr(flushed.size() - 4), std::string("\x00\x00\xff\xff", 4));

    const std::string half = packed.substr(0, packed.size() / 2);
    // zlib's output for the half stream defines how much the decoder must keep when it is cut.
    const std::string halfOut = zlibInflate(half, 15);
    // cut says the data stopped inside a block, which must be noted once and warned about; the
    // other cases must stay silent.
    struct Case {
        const char* name;
        std::string input, output;
        bool cut;
    } cases[] = {
        {"whole", packed, plain, false},
        {"without its checksum", packed.substr(0, packed.size() - 4), plain, false},
        {"flushed, without a last block", flushed, plain, false},
        {"the header alone", packed.substr(0, 2), "", false},
        {"cut at half", half, halfOut, true},
        {"cut inside the first block's header", packed.substr(0, 3), "", true},
    };
    Gf_WarnSink old = gf_SetWarnSink(collectWarning);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Chunks of 1 byte, 4096 bytes and the largest size_t, each with 64 bytes or 1 MiB of
        // output room, so neither feed size nor room changes the result.
        for (size_t chunk : {size_t(1), size_t(4096), size_t(-1)}) {
            for (size_t room : {size_t(64), size_t(1) << 20}) {
                gWarnings.clear();
                // The counter difference isolates the notes made by this one run.
                const unsigned long long before = gf_CutDataCount();
                FilterRun r = runOnce(make(gf_NewFlateDec), c.input, chunk, room);
                EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
                EXPECT_TRUE(r.output == c.output) << r.output.size() << " bytes, not " << c.output.size();
                EXPECT_EQ(gf_CutDataCount() - before, c.cut ? 1u : 0u) << "chunk " << chunk << ", room " << room;
                if (c.cut) {
                    const std::string n = std::to_string(c.output.size());
                    // The note and the warning both carry the count of bytes kept, e.g. "after 0
                    // bytes" for the three-byte cut.
                    EXPECT_EQ(std::string(gf_LastCutData()), "the compressed data ends before its last block, after " + n + " bytes");
                    EXPECT_EQ(gWarnings, "inflate: the compressed data ends before its last block; keeping the " + n +
                                             " bytes decoded\n");
                } else {
                    EXPECT_EQ(gWarnings, "");
                }
            }
        }
    }
    gf_SetWarnSink(old);
}

// Each fixture is encoded, then checked both by zlib itself and by the project's own decoder.
TEST(FlateEncode, RoundTripsThroughTheDecoder) {
    for (const char* name : {"text.txt", "mixed.bin"}) {
        std::string plain = fixture(name);
        FilterRun enc;
        ASSERT_TRUE(runsAgree(make(gf_NewFlateEnc), plain, &enc)) << name;
        ASSERT_EQ(enc.outcome, Outcome::Done);
        // Both fixtures are compressible, so a working encoder must shrink them.
        EXPECT_LT(enc.output.size(), plain.size());
        EXPECT_EQ(zlibInflate(enc.output, 15), plain) << name;
        EXPECT_TRUE(decodesTo(make(gf_NewFlateDec), enc.output, plain)) << name;
    }
}

TEST(FlateEncode, EmptyInputGivesAValidStream) {
    // Even empty input must produce a complete stream (header, last block, checksum), which is why
    // the output is not empty.
    FilterRun enc = runOnce(make(gf_NewFlateEnc), "", 4096, 8192);
    ASSERT_EQ(enc.outcome, Outcome::Done);
    EXPECT_GT(enc.output.size(), 0u);
    EXPECT_TRUE(decodesTo(make(gf_NewFlateDec), enc.output, ""));
}

TEST(FlateEncode, EffortSetsTheLevel) {
    std::string plain = fixture("text.txt");
    // Effort 0 only stores, so headers make the output larger than the text; Effort 9 must at
    // least halve it.
    FilterRun stored = runOnce(make(gf_NewFlateEnc, parms({{"Effort", num(0)}})), plain, 4096, 8192);
    FilterRun best = runOnce(make(gf_NewFlateEnc, parms({{"Effort", num(9)}})), plain, 4096, 8192);
    ASSERT_EQ(stored.outcome, Outcome::Done);
    ASSERT_EQ(best.outcome, Outcome::Done);
    EXPECT_GT(stored.output.size(), plain.size());
    EXPECT_LT(best.output.size(), plain.size() / 2);
    EXPECT_EQ(zlibInflate(stored.output, 15), plain);

    // f starts as a non-null value so the check below proves the constructor clears it on failure.
    Gf_Filter* f = reinterpret_cast<Gf_Filter*>(1);
    // 42 is outside zlib's levels, so deflateInit refuses it and the error carries zlib's "stream
    // error" text.
    Gf_Error* e = gf_NewFlateEnc(&f, parms({{"Effort", num(42)}}));
    ASSERT_TRUE(gf_IsFailure(e));
    EXPECT_STREQ(e->message, "ioerror: deflateInit: stream error");
    EXPECT_STREQ(e->function, "gf_NewFlateEnc");
    EXPECT_EQ(f, nullptr);
}

}  // namespace
