/*
 * Finds a system font for each character through fontconfig, loads it with FreeType and writes the
 * faces in use as PostScript Type 42 fonts. fontFor picks and caches a face for each character and
 * records the character's position in that face in first-request order. fontName turns that
 * position into a font name and a one-byte code. definitions then writes, for each face that has
 * characters, one sfnts array subset to their glyphs and one Type 42 font for each run of 255
 * characters. The FreeType library and fontconfig are set up on the first fontFor call, and the
 * destructor releases them after the faces.
 */
#include "core/text_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "core/font_unicode_ps.h"

namespace editor {

namespace {

// Type 42 fonts carry the TrueType tables that draw glyphs; the character map, layout and
// naming tables stay behind (Ghostscript reaches glyphs through CharStrings).
const FT_ULong kTables[] = {
    FT_MAKE_TAG('c', 'v', 't', ' '), FT_MAKE_TAG('f', 'p', 'g', 'm'), TTAG_glyf, TTAG_head,
    TTAG_hhea, TTAG_hmtx, TTAG_loca, TTAG_maxp, FT_MAKE_TAG('p', 'r', 'e', 'p'),
};
// A string of the sfnts array holds less than 64 KiB and ends at a table or glyph boundary.
constexpr std::size_t kMaxPiece = 65000;
// Codes 1 to 255 carry characters and code 0 stays .notdef; 300 characters in one face need two
// fonts, holding 255 and 45.
constexpr int kCodesPerFont = 255;

// Big-endian, the byte order of TrueType data.
void put16(std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
void put32(std::string& s, unsigned long v) {
    put16(s, static_cast<unsigned>((v >> 16) & 0xFFFF));
    put16(s, static_cast<unsigned>(v & 0xFFFF));
}
// Reads four big-endian bytes starting at at; the caller makes sure at + 4 is within s.
unsigned long get32(const std::string& s, std::size_t at) {
    unsigned long v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The TrueType table checksum: the sum of big-endian 32-bit words modulo 2^32, with a 5-byte table
// padded to 8 bytes of zeros first.
unsigned long checksum(const std::string& data) {
    std::string padded = data;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    unsigned long sum = 0;
    for (std::size_t i = 0; i < padded.size(); i += 4) sum = (sum + get32(padded, i)) & 0xFFFFFFFFul;
    return sum;
}

std::string glyphName(char32_t c) {
    char name[16];
    // U+00E9 becomes "uni00E9" and U+1F600 becomes "u1F600".
    std::snprintf(name, sizeof name, c > 0xFFFF ? "u%05X" : "uni%04X", static_cast<unsigned>(c));
    return name;
}

// A GlyphNames2Unicode value: the UTF-16 of c.
std::string unicodeValue(char32_t c) {
    if (c <= 0xFFFF) return GlyphUnicodeValue({static_cast<int32_t>(c)});
    const int32_t v = static_cast<int32_t>(c) - 0x10000;
    // U+1F600: v = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 +
    // 0x200 = 0xDE00.
    return GlyphUnicodeValue({0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)});
}

// Writes a PostScript hex string in angle brackets, starting a new line after every 36 bytes (72
// digits).
void appendHex(std::string& out, const std::string& bytes) {
    static const char* hex = "0123456789ABCDEF";
    out += '<';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i && i % 36 == 0) out += '\n';
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    out += ">\n";
}

}  // namespace

// Owns one opened FreeType face, freed by its destructor, together with the characters placed in
// it.
struct TextFonts::Face {
    FT_Face face = nullptr;
    std::vector<char32_t> chars;  // in the order they were first asked for
    std::unordered_map<char32_t, std::size_t> position;  // of each in chars
    ~Face() {
        if (face) FT_Done_Face(face);
    }

    bool hasTable(FT_ULong tag) const {
        FT_ULong length = 0;
        // A null buffer makes FreeType report only the table's length.
        return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
    }

    // Called twice by design: the first call gives the length and the second fills the string; a
    // missing or unreadable table gives an empty string.
    std::string table(FT_ULong tag) const {
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return std::string();
        std::string data(length, '\0');
        if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(&data[0]), &length) != 0) return std::string();
        return data;
    }

    // The glyph table with only the glyphs of chars (and the glyphs they are made of) kept,
    // every other glyph empty under its own number, and its long-form location table.
    // False when the tables do not hold together.
    bool subset(std::string* glyf, std::string* loca) const {
        const std::string oldGlyf = table(TTAG_glyf), oldLoca = table(TTAG_loca);
        const TT_Header* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
        if (!head) return false;
        // The short form stores each offset halved in 16 bits, which is why those entries are
        // doubled below.
        const bool longForm = head->Index_To_Loc_Format != 0;
        const std::size_t entry = longForm ? 4 : 2;
        const std::size_t count = oldLoca.size() / entry;
        // At least two entries are needed, the start and end of one glyph; a missing loca table
        // also stops here.
        if (count < 2) return false;
        std::vector<unsigned long> offsets(count);
        for (std::size_t i = 0; i < count; ++i)
            offsets[i] = longForm ? get32(oldLoca, i * 4)
                                  : 2ul * ((static_cast<unsigned char>(oldLoca[i * 2]) << 8) |
                                           static_cast<unsigned char>(oldLoca[i * 2 + 1]));
        // The last location entry is where the final glyph ends, so there is one glyph fewer than
        // entries.
        const std::size_t glyphs = count - 1;
        const auto bytesOf = [&](std::size_t gid) {
            // Offsets that run backwards or past the glyph table give an empty glyph instead of a
            // failure.
            if (gid >= glyphs || offsets[gid] > offsets[gid + 1] || offsets[gid + 1] > oldGlyf.size()) return std::string();
            return oldGlyf.substr(offsets[gid], offsets[gid + 1] - offsets[gid]);
        };
        std::vector<bool> keep(glyphs, false);
        // Glyph 0 (.notdef) is always kept; characters without a glyph map to 0 as well.
        std::vector<std::size_t> pending = {0};
        for (const char32_t c : chars) pending.push_back(FT_Get_Char_Index(face, c));
        while (!pending.empty()) {
            const std::size_t gid = pending.back();
            pending.pop_back();
            // The keep check stops repeated work and loops among composite glyphs.
            if (gid >= glyphs || keep[gid]) continue;
            keep[gid] = true;
            const std::string g = bytesOf(gid);
            // A composite glyph (fewer than 0 contours) names its parts.
            if (g.size() < 10 || !(static_cast<unsigned char>(g[0]) & 0x80)) continue;
            std::size_t at = 10;
            while (at + 4 <= g.size()) {
                const unsigned flags = (static_cast<unsigned char>(g[at]) << 8) | static_cast<unsigned char>(g[at + 1]);
                pending.push_back((static_cast<unsigned char>(g[at + 2]) << 8) | static_cast<unsigned char>(g[at + 3]));
                // Each component has 2 bytes of flags, a 2-byte glyph index and arguments of 4 or
                // 2 bytes (flag 0x0001), then a scale of 2, 4 or 8 bytes (flags 0x0008, 0x0040,
                // 0x0080); flag 0x0020 says another component follows.
                at += 4 + ((flags & 0x0001) ? 4 : 2);
                if (flags & 0x0008) at += 2;
                else if (flags & 0x0040) at += 4;
                else if (flags & 0x0080) at += 8;
                if (!(flags & 0x0020)) break;
            }
        }
        glyf->clear();
        loca->clear();
        for (std::size_t gid = 0; gid < glyphs; ++gid) {
            // Each glyph keeps its number: a dropped glyph gets the same offset as the next, so
            // its length is zero. Kept glyphs are padded to 4 bytes, so every offset is 4-aligned.
            put32(*loca, glyf->size());
            if (!keep[gid]) continue;
            *glyf += bytesOf(gid);
            glyf->append((4 - glyf->size() % 4) % 4, '\0');
        }
        // The closing entry marks where the last glyph ends.
        put32(*loca, glyf->size());
        return true;
    }

    // The sfnts array: a TrueType font of the drawing tables and the glyphs in use, cut into
    // strings at table and glyph boundaries, each with the pad byte Type 42 asks for.
    std::string sfnts() const {
        std::string glyf, loca;
        // If subsetting fails, the face's own glyf and loca tables are used whole.
        const bool subsetted = subset(&glyf, &loca);
        std::vector<std::pair<FT_ULong, std::string>> tables;
        for (const FT_ULong tag : kTables) {
            std::string data = subsetted && tag == TTAG_glyf ? glyf : subsetted && tag == TTAG_loca ? loca : table(tag);
            // The location table is in the long form now (indexToLocFormat, at byte 50 of head).
            if (subsetted && tag == TTAG_head && data.size() >= 52) data[50] = 0, data[51] = 1;
            // Tables the face lacks are left out of the font.
            if (!data.empty()) tables.emplace_back(tag, std::move(data));
        }
        std::string header;
        const unsigned n = static_cast<unsigned>(tables.size());
        unsigned power = 1, log2 = 0;
        while (power * 2 <= n) power *= 2, ++log2;
        put32(header, 0x00010000ul);
        put16(header, n);
        put16(header, power * 16);
        put16(header, log2);
        put16(header, n * 16 - power * 16);
        // Table data starts after the 12-byte header and 16 bytes of directory per table: 156 for
        // nine tables.
        unsigned long offset = 12 + 16ul * n;
        for (auto& [tag, data] : tables) {
            put32(header, tag);
            put32(header, checksum(data));
            put32(header, offset);
            put32(header, data.size());
            // The checksum is taken before padding, which adds only zeros; the padding keeps the
            // next table's offset a multiple of 4.
            data.append((4 - data.size() % 4) % 4, '\0');
            offset += data.size();
        }

        // Glyph boundaries, to cut the glyph table where it is longer than a string.
        std::vector<unsigned long> glyphStarts;
        // Boundaries come only from a subset's loca; without one the list stays empty and glyph
        // table pieces are cut at kMaxPiece bytes.
        for (const auto& [tag, data] : tables)
            if (tag == TTAG_loca && subsetted)
                for (std::size_t at = 0; at + 4 <= data.size(); at += 4) glyphStarts.push_back(get32(data, at));

        std::string out = "[\n";
        // The header is its own string; the extra zero byte is the pad Type 42 asks for at the end
        // of each string.
        appendHex(out, header + std::string(1, '\0'));
        for (const auto& [tag, data] : tables) {
            std::size_t start = 0;
            while (start < data.size()) {
                std::size_t end = data.size();
                if (end - start > kMaxPiece) {
                    end = start + kMaxPiece;
                    if (tag == TTAG_glyf) {
                        // The last glyph start that fits.
                        auto it = std::upper_bound(glyphStarts.begin(), glyphStarts.end(), end);
                        // upper_bound finds the first glyph start past end, so the one before it
                        // is the last start that fits. For a 150000-byte table the first piece
                        // ends at that start if it lies above 0; a single glyph longer than a
                        // piece keeps the cut at 65000.
                        if (it != glyphStarts.begin() && *(it - 1) > start) end = *(it - 1);
                    }
                }
                appendHex(out, data.substr(start, end - start) + std::string(1, '\0'));
                start = end;
            }
        }
        return out + "]";
    }
};

TextFonts::TextFonts() = default;

TextFonts::~TextFonts() {
    // Faces are freed first, since each FT_Face must be released before its library.
    faces_.clear();
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
    if (config_) FcConfigDestroy(static_cast<FcConfig*>(config_));
}

int TextFonts::open(const std::string& file, int index) {
    const auto key = std::make_pair(file, index);
    // Failures are cached as -1 too, so a rejected file is not opened again.
    if (const auto hit = opened_.find(key); hit != opened_.end()) return hit->second;
    int id = -1;
    FT_Face face = nullptr;
    // Until fontFor has set up the library, nothing opens and the result is -1.
    if (library_ && FT_New_Face(static_cast<FT_Library>(library_), file.c_str(), index, &face) == 0) {
        auto entry = std::make_unique<Face>();
        entry->face = face;
        // Type 42 takes TrueType outlines only (no CFF, no bitmaps alone).
        if (entry->hasTable(TTAG_glyf) && entry->hasTable(TTAG_loca) && face->units_per_EM > 0) {
            id = static_cast<int>(faces_.size());
            faces_.push_back(std::move(entry));
        }
    }
    opened_[key] = id;
    return id;
}

int TextFonts::fontFor(char32_t c) {
    // Characters without a font are cached as -1 as well, so they are not searched for again.
    if (const auto hit = chosen_.find(c); hit != chosen_.end()) return hit->second;
    // Loading the font list takes a while: only text beyond Latin-1 waits for it.
    if (!started_) {
        started_ = true;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) library_ = library;
        config_ = FcInitLoadConfigAndFonts();
    }
    int id = -1;
    // The font found for a neighbour (the same block of 128 characters) serves when it has the
    // character: one script stays in one face, and fontconfig is asked once a block.
    const char32_t block = c >> 7;
    // The block's face serves only when it has a glyph for this character; otherwise fontconfig is
    // asked.
    if (const auto hit = blockFont_.find(block); hit != blockFont_.end() && FT_Get_Char_Index(faces_[hit->second]->face, c) != 0)
        id = hit->second;
    FcConfig* config = static_cast<FcConfig*>(config_);
    if (id < 0 && config) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
        FcCharSet* wanted = FcCharSetCreate();
        if (pattern && wanted) {
            FcCharSetAddChar(wanted, c);
            // Adding the character set lets fontconfig sort fonts that cover c ahead of the rest
            // of the monospace matches.
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
                // Fonts are tried in sorted order until one opens as a TrueType face and has a
                // glyph for c.
                for (int i = 0; i < set->nfont && id < 0; ++i) {
                    FcCharSet* has = nullptr;
                    FcChar8* file = nullptr;
                    int index = 0;
                    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                        !FcCharSetHasChar(has, c) ||
                        FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                        continue;
                    // A font without an index entry is taken as face 0 of its file.
                    if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                    const int candidate = open(reinterpret_cast<const char*>(file), index);
                    if (candidate >= 0 && FT_Get_Char_Index(faces_[candidate]->face, c) != 0) id = candidate;
                }
                FcFontSetDestroy(set);
            }
        }
        if (wanted) FcCharSetDestroy(wanted);
        if (pattern) FcPatternDestroy(pattern);
    }
    if (id >= 0) {
        // emplace keeps the first face recorded for a block; later faces do not replace it.
        blockFont_.emplace(block, id);
        // Each character gets its position once, because later calls return early from chosen_.
        faces_[id]->position[c] = faces_[id]->chars.size();
        faces_[id]->chars.push_back(c);
    }
    chosen_[c] = id;
    return id;
}

double TextFonts::advance(int font, char32_t c) {
    FT_Face face = faces_.at(static_cast<std::size_t>(font))->face;
    FT_Fixed units = 0;
    if (FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE, &units) != 0) return 0;
    // The unscaled advance divided by units per em gives a fraction of the em: 1229 units of 2048
    // give about 0.6. A failed lookup gives 0.
    return static_cast<double>(units) / face->units_per_EM;
}

std::string TextFonts::fontName(int font, char32_t c, unsigned char* code) const {
    const Face& face = *faces_.at(static_cast<std::size_t>(font));
    const auto hit = face.position.find(c);
    // A character not placed in this face is given position 0.
    const std::size_t at = hit == face.position.end() ? 0 : hit->second;
    *code = static_cast<unsigned char>(1 + at % kCodesPerFont);
    // Position 300 gives code 1 + 45 = 46 in the font ending "-1" (300 / 255 = 1).
    return "Folivant-Text" + std::to_string(font) + "-" + std::to_string(at / kCodesPerFont);
}

std::string TextFonts::definitions() {
    std::string ps;
    for (std::size_t f = 0; f < faces_.size(); ++f) {
        const Face& face = *faces_[f];
        // Faces that were opened but given no characters are not written.
        if (face.chars.empty()) continue;
        const std::string sfnts = "FolivantSfnts" + std::to_string(f);
        // The sfnts array is defined once for each face and shared by name by all of that face's
        // fonts.
        ps += "/" + sfnts + " " + face.sfnts() + " def\n";
        for (std::size_t first = 0; first < face.chars.size(); first += kCodesPerFont) {
            const std::size_t last = std::min(face.chars.size(), first + kCodesPerFont);
            unsigned char ignored;
            // The name comes from the run's first character, whose position divided by 255 is the
            // run number.
            ps += "12 dict begin\n/FontType 42 def\n/FontName /" + fontName(static_cast<int>(f), face.chars[first], &ignored) +
                  " def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n/FontBBox [0 0 0 0] def\n"
                  "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for\n";
            // The dictionary holds the run's characters plus .notdef. Glyph numbers are taken from
            // the face unchanged, which holds because subset keeps every glyph's number.
            std::string charStrings = "/CharStrings " + std::to_string(last - first + 1) + " dict dup begin\n/.notdef 0 def\n";
            std::string unicode = "/FontInfo 1 dict dup /GlyphNames2Unicode " + std::to_string(last - first) +
                                  " dict dup begin\n";
            for (std::size_t i = first; i < last; ++i) {
                const char32_t c = face.chars[i];
                const std::string name = glyphName(c);
                // Code 1 + (i - first) is the same code fontName hands out for this character.
                ps += "Encoding " + std::to_string(1 + (i - first)) + " /" + name + " put\n";
                charStrings += "/" + name + " " + std::to_string(FT_Get_Char_Index(face.face, c)) + " def\n";
                unicode += "/" + name + " " + unicodeValue(c) + " def\n";
            }
            ps += charStrings + "end readonly def\n" + unicode + "end put def\n/sfnts " + sfnts +
                  " def\nFontName currentdict end definefont pop\n";
        }
    }
    return ps;
}

}  // namespace editor
