// One stream decoder over the input, built the way a stream dictionary builds it: the first
// bytes choose its parameters, the rest is the encoded data. Compiled once per decoder with
// FUZZ_FILTER naming it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "file/file.h"
#include "filters/filters.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kHeaderBytes = 6;
// Decoded output read and dropped: beyond this a bomb has made its point.
constexpr long long kReadCap = 256LL << 20;

struct Header {
    uint8_t b[kHeaderBytes] = {};
    // A value from the table of sensible ones, or with the top bit set the raw byte, so that
    // both good and odd parameters are reached.
    int pick(int i, std::initializer_list<int> sensible) const {
        if (b[i] & 0x80) return b[i] & 0x7f;
        return sensible.begin()[b[i] % sensible.size()];
    }
    int word(int i) const { return b[i] | b[i + 1] << 8; }
};

void put(Gf_ObjectR& dict, const char* key, int value) { dict.putItem(key, Gf_ObjectR::newInt(value)); }

Gf_ObjectR predictorParams(const Header& h, bool lzw) {
    Gf_ObjectR p = Gf_ObjectR::newDict();
    if (h.b[0] & 1) {
        put(p, "Predictor", h.pick(1, {1, 2, 10, 11, 12, 13, 14, 15}));
        put(p, "Colors", h.pick(2, {1, 3, 4, 2}));
        put(p, "BitsPerComponent", h.pick(3, {8, 1, 2, 4, 16}));
        put(p, "Columns", (h.b[0] & 2) ? h.word(4) : h.word(4) % 64 + 1);
    }
    if (lzw) put(p, "EarlyChange", (h.b[0] >> 2) & 1);
    if (h.b[0] & 8) p.putItem("ZIP", Gf_ObjectR::newBool(true));
    return p;
}

Gf_ObjectR faxParams(const Header& h) {
    Gf_ObjectR p = Gf_ObjectR::newDict();
    put(p, "K", static_cast<int8_t>(h.b[0]) / 32);
    p.putItem("EndOfLine", Gf_ObjectR::newBool(h.b[1] & 1));
    p.putItem("EncodedByteAlign", Gf_ObjectR::newBool(h.b[1] & 2));
    p.putItem("BlackIs1", Gf_ObjectR::newBool(h.b[1] & 4));
    p.putItem("EndOfBlock", Gf_ObjectR::newBool(!(h.b[1] & 8)));
    put(p, "Columns", (h.b[1] & 16) ? h.word(2) : h.word(2) % 2560 + 1);
    put(p, "Rows", (h.b[1] & 32) ? h.word(4) : h.word(4) % 512);
    return p;
}

Gf_Error* build(Gf_Filter** out, const Header& h, const std::string& name, const uint8_t*& data, size_t& size) {
    Gf_ObjectR params;
    if (name == "FlateDecode" || name == "LZWDecode") {
        params = predictorParams(h, name == "LZWDecode");
    } else if (name == "CCITTFaxDecode") {
        params = faxParams(h);
    } else if (name == "DCTDecode") {
        params = Gf_ObjectR::newDict();
        if (h.b[0] % 3) put(params, "ColorTransform", h.b[0] % 3 - 1);
    } else if (name == "JBIG2Decode") {
        // Global segments come from a stream of their own in a file: here, the bytes after the
        // header up to the length it gives.
        size_t globals = std::min<size_t>(h.word(0), size);
        Gf_Error* e = gf_NewJBIG2DecGlobals(out, globals ? data : nullptr, globals);
        data += globals;
        size -= globals;
        return e;
    }
    return buildOneFilter(out, Gf_ObjectR::newName(name.c_str()), params, nullptr);
}

#ifdef FOLIVANT_LIBFUZZER
// A JPEG 2000 image of a hundred million samples costs its decoder seconds and hundreds of MB
// however it is coded, as it does any other reader; the fuzzer looks for what costs more than the
// image it declares, so while fuzzing, codestreams declaring more than this are passed over. The
// replays, and the engine, decode them up to the image limit.
constexpr uint64_t kJpxFuzzSamples = 1ULL << 24;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The samples the first SIZ segment declares (0 where there is none).
uint64_t jpxDeclaredSamples(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 40 <= size; ++i) {
        if (data[i] != 0xFF || data[i + 1] != 0x51) continue;
        const uint8_t* s = data + i + 2;  // Lsiz Rsiz Xsiz Ysiz XOsiz YOsiz XTsiz YTsiz XTOsiz YTOsiz Csiz
        const uint32_t x = be32(s + 4), y = be32(s + 8), xo = be32(s + 12), yo = be32(s + 16);
        const uint32_t comps = uint32_t(s[36]) << 8 | s[37];
        if (x <= xo || y <= yo) return 0;
        return uint64_t(x - xo) * uint64_t(y - yo) * comps;
    }
    return 0;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        Header h;
        size_t head = std::min(size, kHeaderBytes);
        std::memcpy(h.b, data, head);
        data += head;
        size -= head;
#ifdef FOLIVANT_LIBFUZZER
        if (std::strcmp(FUZZ_FILTER, "JPXDecode") == 0 && jpxDeclaredSamples(data, size) > kJpxFuzzSamples) return;
#endif
        Gf_Filter* filter = nullptr;
        if (build(&filter, h, FUZZ_FILTER, data, size)) return;
        Gf_FilterRef hold(filter);
        Gf_StreamRef<Gf_Stream> source(new Gf_BufferInputStream(data, static_cast<int>(size)));
        Gf_StreamRef<Gf_Stream> decoded(new Gf_FilterInputStream(filter, source.get()));
        std::vector<char> chunk(65536);
        long long total = 0;
        while (total < kReadCap) {
            int n = decoded->read(chunk.data(), static_cast<int>(chunk.size()));
            if (n <= 0) break;
            total += n;
        }
    });
}
