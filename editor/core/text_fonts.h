// The installed fonts that print the characters of a text file beyond Latin-1 (Hangul, kana,
// CJK ideographs, Cyrillic, Greek and the rest), found through fontconfig with a preference for
// monospaced faces, and written into PostScript as Type 42 fonts whose glyph names give each
// glyph's character, so that the text of the PDF made from it can be extracted again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace editor {

class TextFonts {
public:
    TextFonts();
    ~TextFonts();
    TextFonts(const TextFonts&) = delete;
    TextFonts& operator=(const TextFonts&) = delete;

    // The font that has a glyph for c (an index for the calls below); -1 when no installed
    // TrueType font has one.
    int fontFor(char32_t c);
    // c's advance width in font, in ems (c was given a font by fontFor).
    double advance(int font, char32_t c);
    // The PostScript that defines the fonts for the characters of each font that fontFor
    // gave, in groups of at most 255 characters. Call after every fontFor.
    std::string definitions();
    // The name of the defined font that holds c, and c's code in it.
    std::string fontName(int font, char32_t c, unsigned char* code) const;

private:
    struct Face;
    int open(const std::string& file, int index);

    bool started_ = false;
    void* library_ = nullptr;  // FT_Library
    void* config_ = nullptr;   // FcConfig
    std::vector<std::unique_ptr<Face>> faces_;
    std::map<std::pair<std::string, int>, int> opened_;
    std::map<char32_t, int> chosen_;
    std::map<char32_t, int> blockFont_;
};

}  // namespace editor
