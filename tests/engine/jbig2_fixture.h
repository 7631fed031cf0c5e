// JBIG2 data built in the tests: segments, page information, and halftone regions of
// all-white patterns, whose coding (MMR) is short enough to write by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace jbig2test {

inline std::string be32(uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
    return s;
}

inline uint32_t readBe32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

inline std::string be16(uint32_t v) { return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

// A segment: number, type, the referred-to segments (short form, so at most four, each a byte),
// page 1, then the data.
inline std::string segment(uint32_t number, unsigned char type, const std::string& data,
                           std::initializer_list<unsigned char> refs = {}) {
    std::string s = be32(number);
    s += static_cast<char>(type);
    s += static_cast<char>(refs.size() << 5);
    for (unsigned char r : refs) s += static_cast<char>(r);
    s += '\x01';
    return s + be32(static_cast<uint32_t>(data.size())) + data;
}

// Page information with no resolution, flags 0, not striped.
inline std::string pageInformation(uint32_t width, uint32_t height) {
    return be32(width) + be32(height) + be32(0) + be32(0) + std::string(3, '\0');
}

inline std::string packBits(std::string bits) {
    bits.append((8 - bits.size() % 8) % 8, '0');
    std::string out;
    for (size_t i = 0; i < bits.size(); i += 8) {
        unsigned char byte = 0;
        for (size_t j = 0; j < 8; ++j) byte = static_cast<unsigned char>(byte << 1 | (bits[i + j] == '1'));
        out += static_cast<char>(byte);
    }
    return out;
}

const char* const kEndOfBlock = "000000000001000000000001";

// MMR-coded all-white rows: each a vertical code V0 under the all-white row above, then the
// end-of-block code.
inline std::string mmrWhite(uint32_t rows) { return packBits(std::string(rows, '1') + kEndOfBlock); }

// MMR-coded rows of 2 x side pixels, the left half black: the first row in horizontal mode
// (a white run of 0, a black run of side) and V0 for its end, each further row three V0 codes.
inline std::string mmrLeftBlack(unsigned side) {
    const char* black = side == 8 ? "000101" : "0000010111";  // the black runs of 8 and 16
    std::string bits = std::string("001") + "00110101" + black + "1";
    for (unsigned y = 1; y < side; ++y) bits += "111";
    return packBits(bits + kEndOfBlock);
}

// A page drawn by one immediate halftone region over the whole of it from two square patterns,
// all white, or the first black (of 8 or 16 pixels a side): every cell takes the first, as the
// grid's one bitplane is all white. Segments given as `before` go between the page information
// and the patterns.
struct Halftone {
    uint32_t pageWidth, pageHeight;
    unsigned patternSide;
    bool firstBlack;
    uint32_t gridWidth, gridHeight;
    int32_t gridX, gridY;   // the grid's origin, in 1/256 pixel
    uint32_t stepX, stepY;  // the grid vector (HRX, HRY), in 1/256 pixel
};

inline std::string halftonePage(const Halftone& h, const std::string& before = "") {
    std::string patterns = std::string{'\x01', static_cast<char>(h.patternSide), static_cast<char>(h.patternSide)} +
                           be32(1) + (h.firstBlack ? mmrLeftBlack(h.patternSide) : mmrWhite(h.patternSide));
    std::string region = be32(h.pageWidth) + be32(h.pageHeight) + be32(0) + be32(0) + '\0';
    region += '\x01';  // MMR; patterns ORed onto a white region
    region += be32(h.gridWidth) + be32(h.gridHeight) + be32(static_cast<uint32_t>(h.gridX)) +
              be32(static_cast<uint32_t>(h.gridY)) + be16(h.stepX) + be16(h.stepY);
    return segment(0, 48, pageInformation(h.pageWidth, h.pageHeight)) + before + segment(1, 16, patterns) +
           segment(2, 22, region + mmrWhite(h.gridHeight), {1}) + segment(3, 49, "");
}

}  // namespace jbig2test
