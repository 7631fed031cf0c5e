// JBIG2 data built in the tests: segments, page information, halftone regions of all-white
// patterns, whose coding (MMR) is short enough to write by hand, and pages of symbols as a
// scanner's encoder writes them without arithmetic coding: bitmaps in MMR, symbol dictionaries
// and text regions in the standard Huffman tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/filt_faxd_tables.h"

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

// ---------------------------------------------------------------------------------------------
// Pages of symbols

// A bitmap, one byte a pixel, 1 for black.
struct Bitmap {
    uint32_t width = 0, height = 0;
    std::vector<unsigned char> px;

    Bitmap(uint32_t w, uint32_t h) : width(w), height(h), px(size_t(w) * h, 0) {}
    unsigned char at(uint32_t x, uint32_t y) const { return px[size_t(y) * width + x]; }
    void fill(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        for (uint32_t y = y0; y < y0 + h && y < height; ++y)
            for (uint32_t x = x0; x < x0 + w && x < width; ++x) px[size_t(y) * width + x] = 1;
    }
};

// Bits written most significant first.
class BitWriter {
public:
    void put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits_ += ((value >> i) & 1) ? '1' : '0';
    }
    void code(const char* s) { bits_ += s; }
    void align() { bits_.append((8 - bits_.size() % 8) % 8, '0'); }
    // The bytes so far, the last one padded with zeros; the writer goes on from a byte boundary.
    std::string take() {
        std::string out = packBits(bits_);
        bits_.clear();
        return out;
    }

private:
    std::string bits_;
};

// A run of one colour in the T.4 codes: make-up codes while 2560 or more is left, then the
// make-up code of the remaining whole sixty-fours, then the terminating code.
inline void faxRun(BitWriter& out, bool black, uint32_t run) {
    auto find = [black](int value) -> const char* {
        const auto& codes = black ? faxtables::kBlackCodes : faxtables::kWhiteCodes;
        for (const faxtables::FaxCode& c : codes)
            if (c.value == value) return c.code;
        throw std::logic_error("no fax code for a run");
    };
    for (; run >= 2560; run -= 2560) out.code(find(2560));
    if (run >= 64) out.code(find(int(run / 64 * 64)));
    out.code(find(int(run % 64)));
}

// The bitmap in MMR (T.6 two-dimensional coding, the first row against an all-white one),
// closed by the end-of-block code: the coding of generic regions and symbol bitmaps with MMR.
inline std::string mmrEncode(const Bitmap& b) {
    BitWriter out;
    const uint32_t w = b.width;
    std::vector<unsigned char> ref(w, 0), cur(w, 0);
    auto colourAt = [](const std::vector<unsigned char>& row, int64_t x) { return x < 0 ? 0 : row[size_t(x)]; };
    // The first changing element at or after `from` whose colour is c; w when there is none.
    auto change = [&](const std::vector<unsigned char>& row, int64_t from, unsigned char c) -> int64_t {
        for (int64_t x = std::max<int64_t>(from, 0); x < w; ++x)
            if (row[size_t(x)] == c && colourAt(row, x - 1) != c) return x;
        return w;
    };
    for (uint32_t y = 0; y < b.height; ++y) {
        std::copy(b.px.begin() + long(size_t(y) * w), b.px.begin() + long(size_t(y + 1) * w), cur.begin());
        int64_t a0 = -1;
        unsigned char colour = 0;
        while (a0 < w) {
            const int64_t from = a0 < 0 ? 0 : a0 + 1;
            int64_t a1 = w;
            for (int64_t x = from; x < w; ++x)
                if (cur[size_t(x)] != colour) {
                    a1 = x;
                    break;
                }
            const int64_t b1 = change(ref, from, static_cast<unsigned char>(1 - colour));
            const int64_t b2 = b1 < w ? change(ref, b1 + 1, colour) : w;
            if (b2 < a1) {
                out.code("0001");  // pass
                a0 = b2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
                static const char* const vertical[] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
                out.code(vertical[a1 - b1 + 3]);
                a0 = a1;
                colour = static_cast<unsigned char>(1 - colour);
            } else {
                const int64_t a2 = a1 < w ? change(cur, a1 + 1, colour) : w;
                out.code("001");  // horizontal
                faxRun(out, colour, uint32_t(a1 - std::max<int64_t>(a0, 0)));
                faxRun(out, !colour, uint32_t(a2 - a1));
                a0 = a2;
            }
        }
        std::swap(ref, cur);
    }
    out.code(kEndOfBlock);
    return out.take();
}

// A standard Huffman table as its lines: prefix length, range length and the range's low end
// (its high end for the lower range line); the codes are assigned from the prefix lengths as
// the decoder assigns them.
struct HuffmanLine {
    int prefix, range;
    int64_t low;
    enum Kind { Normal, Lower, Upper, Oob } kind = Normal;
};

class HuffmanTable {
public:
    explicit HuffmanTable(std::vector<HuffmanLine> lines) : lines_(std::move(lines)) {
        int longest = 0;
        for (const HuffmanLine& l : lines_) longest = std::max(longest, l.prefix);
        std::vector<uint32_t> count(size_t(longest) + 1, 0);
        for (const HuffmanLine& l : lines_)
            if (l.prefix) count[size_t(l.prefix)]++;
        uint32_t first = 0;
        codes_.assign(lines_.size(), 0);
        for (int len = 1; len <= longest; ++len) {
            first = (first + count[size_t(len - 1)]) << 1;
            uint32_t next = first;
            for (size_t i = 0; i < lines_.size(); ++i)
                if (lines_[i].prefix == len) codes_[i] = next++;
        }
    }

    void value(BitWriter& out, int64_t v) const {
        for (size_t i = 0; i < lines_.size(); ++i) {
            const HuffmanLine& l = lines_[i];
            if (l.prefix == 0 || l.kind == HuffmanLine::Oob) continue;
            bool in = false;
            uint64_t offset = 0;
            if (l.kind == HuffmanLine::Lower) {
                in = v <= l.low;
                offset = uint64_t(l.low - v);
            } else if (l.kind == HuffmanLine::Upper) {
                in = v >= l.low;
                offset = uint64_t(v - l.low);
            } else {
                in = v >= l.low && v < l.low + (int64_t(1) << l.range);
                offset = uint64_t(v - l.low);
            }
            if (!in) continue;
            out.put(codes_[i], l.prefix);
            out.put(offset, l.range);
            return;
        }
        throw std::logic_error("value outside the Huffman table");
    }

    void oob(BitWriter& out) const {
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].kind == HuffmanLine::Oob) return out.put(codes_[i], lines_[i].prefix);
        throw std::logic_error("the Huffman table has no out-of-band value");
    }

private:
    std::vector<HuffmanLine> lines_;
    std::vector<uint32_t> codes_;
};

// The standard tables the pages below use: B.1 (sizes and export runs), B.2 (symbol widths),
// B.4 (height classes), B.6 (a strip's first S), B.8 (S between instances), B.11 (strip T).
inline const HuffmanTable& tableB1() {
    static const HuffmanTable t({{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808, HuffmanLine::Upper}});
    return t;
}
inline const HuffmanTable& tableB2() {
    static const HuffmanTable t({{1, 0, 0},
                                 {2, 0, 1},
                                 {3, 0, 2},
                                 {4, 3, 3},
                                 {5, 6, 11},
                                 {6, 32, 75, HuffmanLine::Upper},
                                 {6, 0, 0, HuffmanLine::Oob}});
    return t;
}
inline const HuffmanTable& tableB4() {
    static const HuffmanTable t(
        {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76, HuffmanLine::Upper}});
    return t;
}
inline const HuffmanTable& tableB6() {
    static const HuffmanTable t({{5, 10, -2048},
                                 {4, 9, -1024},
                                 {4, 8, -512},
                                 {4, 7, -256},
                                 {5, 6, -128},
                                 {5, 5, -64},
                                 {4, 5, -32},
                                 {2, 7, 0},
                                 {3, 7, 128},
                                 {3, 8, 256},
                                 {4, 9, 512},
                                 {4, 10, 1024},
                                 {6, 32, -2049, HuffmanLine::Lower},
                                 {6, 32, 2048, HuffmanLine::Upper}});
    return t;
}
inline const HuffmanTable& tableB8() {
    static const HuffmanTable t({{8, 3, -15},  {9, 1, -7},  {8, 1, -5},  {9, 0, -3},  {7, 0, -2},
                                 {4, 0, -1},   {2, 1, 0},   {5, 0, 2},   {6, 0, 3},   {3, 4, 4},
                                 {6, 1, 20},   {4, 4, 22},  {4, 5, 38},  {5, 6, 70},  {5, 7, 134},
                                 {6, 7, 262},  {7, 8, 390}, {6, 10, 646},
                                 {9, 32, -16, HuffmanLine::Lower}, {9, 32, 1670, HuffmanLine::Upper},
                                 {2, 0, 0, HuffmanLine::Oob}});
    return t;
}
inline const HuffmanTable& tableB11() {
    static const HuffmanTable t({{1, 0, 1},
                                 {2, 1, 2},
                                 {4, 0, 4},
                                 {4, 1, 5},
                                 {5, 1, 7},
                                 {5, 2, 9},
                                 {6, 2, 13},
                                 {7, 2, 17},
                                 {7, 3, 21},
                                 {7, 4, 29},
                                 {7, 5, 45},
                                 {7, 6, 77},
                                 {7, 32, 141, HuffmanLine::Upper}});
    return t;
}

// A symbol dictionary in Huffman coding with the standard tables, every symbol new and
// exported. The symbols come in the order of their height classes (rising heights, rising
// widths within a class); each class's collective bitmap is MMR-coded, or stored as it is.
inline std::string huffmanSymbolDictionary(const std::vector<Bitmap>& symbols, bool mmr) {
    BitWriter out;
    std::string data = be16(0x0001) + be32(uint32_t(symbols.size())) + be32(uint32_t(symbols.size()));
    uint32_t height = 0;
    for (size_t first = 0; first < symbols.size();) {
        size_t end = first;
        while (end < symbols.size() && symbols[end].height == symbols[first].height) ++end;
        if (symbols[first].height <= height) throw std::logic_error("height classes must rise");
        tableB4().value(out, symbols[first].height - height);
        height = symbols[first].height;
        uint32_t width = 0, total = 0;
        for (size_t i = first; i < end; ++i) {
            if (symbols[i].width < width) throw std::logic_error("widths must rise within a class");
            tableB2().value(out, symbols[i].width - width);
            width = symbols[i].width;
            total += width;
        }
        tableB2().oob(out);
        Bitmap collective(total, height);
        uint32_t x = 0;
        for (size_t i = first; i < end; ++i) {
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t c = 0; c < symbols[i].width; ++c)
                    collective.px[size_t(y) * total + x + c] = symbols[i].at(c, y);
            x += symbols[i].width;
        }
        std::string bitmap;
        if (mmr) {
            bitmap = mmrEncode(collective);
        } else {
            BitWriter rows;
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t c = 0; c < total; ++c) rows.put(collective.at(c, y), 1);
                rows.align();
            }
            bitmap = rows.take();
        }
        tableB1().value(out, mmr ? int64_t(bitmap.size()) : 0);
        data += out.take() + bitmap;
        first = end;
    }
    // The export flags: no run left out, then every symbol exported.
    tableB1().value(out, 0);
    tableB1().value(out, int64_t(symbols.size()));
    return data + out.take();
}

// A symbol placed with its top left corner at x, y.
struct Placement {
    uint32_t symbol;
    int32_t x, y;
};

// A text region over width x height at 0,0 in Huffman coding with the standard tables: strips
// of one row, top-left reference corner, symbols ORed, each symbol's ID coded in the same
// number of bits. `sizes` are the symbols the region may place (their widths matter), in the
// order of their IDs. Instances with the same y form a strip, the strips in rising y.
inline std::string huffmanTextRegion(uint32_t width, uint32_t height, const std::vector<Bitmap>& sizes,
                                     std::vector<Placement> placed) {
    std::stable_sort(placed.begin(), placed.end(), [](const Placement& a, const Placement& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::string data = be32(width) + be32(height) + be32(0) + be32(0) + '\0';
    data += be16(0x0011);  // Huffman, top-left corner
    data += be16(0x0000);  // the standard tables B.6, B.8 and B.11
    data += be32(uint32_t(placed.size()));
    // The symbol ID table: each ID in `bits` bits, its length coded in a run-code table in which
    // lengths 0 and `bits` have one-bit codes (0 and 1).
    int bits = 1;
    while ((size_t(1) << bits) < sizes.size()) ++bits;
    BitWriter out;
    for (int i = 0; i < 35; ++i) out.put(i == 0 || i == bits ? 1 : 0, 4);
    for (size_t i = 0; i < sizes.size(); ++i) out.put(1, 1);
    out.align();
    int64_t stripT = -1, firstS = 0;
    tableB11().value(out, 1);  // the starting T: -1
    for (size_t i = 0; i < placed.size();) {
        const int32_t y = placed[i].y;
        tableB11().value(out, y - stripT);
        stripT = y;
        tableB6().value(out, placed[i].x - firstS);
        firstS = placed[i].x;
        int64_t s = firstS;
        for (bool first = true; i < placed.size() && placed[i].y == y; ++i, first = false) {
            // After an instance the decoder stands on its last column.
            if (!first) tableB8().value(out, placed[i].x - s);
            out.put(placed[i].symbol, bits);
            s = placed[i].x + int64_t(sizes[placed[i].symbol].width) - 1;
        }
        tableB8().oob(out);
    }
    return data + out.take();
}

// The page the placements draw: rows of (width + 7) / 8 bytes, 1 for black as the decoder
// makes them before a filter inverts them.
inline std::string composedPage(uint32_t width, uint32_t height, const std::vector<Bitmap>& symbols,
                                const std::vector<Placement>& placed) {
    const size_t stride = (width + 7) / 8;
    std::string page(stride * height, '\0');
    for (const Placement& p : placed) {
        const Bitmap& s = symbols[p.symbol];
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                const int64_t px = p.x + int64_t(x), py = p.y + int64_t(y);
                if (!s.at(x, y) || px < 0 || py < 0 || px >= width || py >= height) continue;
                page[size_t(py) * stride + size_t(px) / 8] |= static_cast<char>(0x80 >> (px % 8));
            }
    }
    return page;
}

// A glyph of width x height: a box three pixels thick with a stem from its top to its middle.
inline Bitmap boxGlyph(uint32_t width, uint32_t height) {
    Bitmap b(width, height);
    b.fill(0, 0, width, 3);
    b.fill(0, height - 3, width, 3);
    b.fill(0, 0, 3, height);
    b.fill(width - 3, 0, 3, height);
    b.fill(width / 2 - 1, 0, 2, height / 2);
    return b;
}

// A table's ruling as one connected component, side x side: lines two pixels thick every 249
// pixels and along the edges.
inline Bitmap tableGrid(uint32_t side) {
    Bitmap b(side, side);
    for (uint32_t at = 0; at + 2 <= side; at += 249) {
        b.fill(at, 0, 2, side);
        b.fill(0, at, side, 2);
    }
    b.fill(side - 2, 0, 2, side);
    b.fill(0, side - 2, side, 2);
    return b;
}

// A 300 dpi A4 page of a scan as an encoder without arithmetic coding writes it: a symbol
// dictionary of a glyph and one large symbol (symbols 0 and 1), and a text region over the page
// placing `glyphs` glyphs in lines of forty from the top left, and the large symbol `large`
// times at 240, 401.
const uint32_t kA4Width = 2480, kA4Height = 3508;

inline std::vector<Placement> scanPlacements(const Bitmap& glyph, uint32_t glyphs, uint32_t large) {
    std::vector<Placement> placed;
    for (uint32_t i = 0; i < glyphs; ++i)
        placed.push_back({0, int32_t(240 + (glyph.width + 16) * (i % 40)), int32_t(60 + 42 * (i / 40))});
    for (uint32_t i = 0; i < large; ++i) placed.push_back({1, 240, 401});
    return placed;
}

inline std::string scanDictionary(const Bitmap& glyph, const Bitmap& large, bool mmr) {
    return segment(1, 0, huffmanSymbolDictionary({glyph, large}, mmr));
}

// The page's segments but for the dictionary, which goes in front of the region, or nowhere
// when it is given as the globals.
inline std::string scanPage(const Bitmap& glyph, const Bitmap& large, const std::vector<Placement>& placed,
                            const std::string& dictionary) {
    return segment(0, 48, pageInformation(kA4Width, kA4Height)) + dictionary +
           segment(2, 6, huffmanTextRegion(kA4Width, kA4Height, {glyph, large}, placed), {1}) + segment(3, 49, "");
}

}  // namespace jbig2test
