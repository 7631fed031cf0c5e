// The text of an office document through PostScript. pdftops keeps the glyphs of a PDF file's
// fonts but not their ToUnicode maps: it renames the glyphs of embedded TrueType fonts "c01",
// "c02" and so on, so Ghostscript's pdfwrite sees glyphs without characters and the PDF it makes
// has no text. Ghostscript does read a font's FontInfo /GlyphNames2Unicode, so every font that
// pdftops builds gets that table, made from the PDF font's ToUnicode map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

// Adds the tables to postscript, pdftops's output for the PDF file pdfPath (the fonts are
// matched through the object numbers in pdftops's font names). Fonts without a ToUnicode map,
// and everything when the PDF cannot be read, stay as they are. Returns how many fonts got one.
int AddGlyphUnicodeTables(std::string& postscript, const std::string& pdfPath);

// A GlyphNames2Unicode value for the UTF-16 units of a glyph's text: one unit as a number, more
// (a ligature, a character beyond the BMP) as a string of UTF-16BE bytes.
std::string GlyphUnicodeValue(const std::vector<int32_t>& units);

}  // namespace editor
