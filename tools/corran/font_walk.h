// The fonts a page reaches, for the fonts and glyphs subcommands: its inherited Resources,
// recursively the form XObjects and tiling patterns they name and the Resources of Type 3
// fonts, and the resources of the annotations' normal appearance streams.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/document.h"
#include "resources/font.h"

struct CorranPageFont {
    std::string path;  // resource names joined by "/"; "annotK" for the K-th annotation (from 0)
    Gf_ObjectR entry;  // the Font dictionary's entry: a reference or a direct dictionary
    Gf_ObjectR dict;   // the font dictionary
};

// The pages the listings walk. An XFA document is one XFA page to the engine, but its file
// still carries the PDF pages that are shown without XFA: those are walked.
int corranFontPageCount(Pdf_Document& doc);

// Calls visit for each font object of page index (from 0) once, in resource order. False with
// the error record's message when the page cannot be found.
bool corranWalkPageFonts(Pdf_Document& doc, int index, const std::function<void(const CorranPageFont&)>& visit,
                         std::string& error);

// The page's font taken through the file's resource manager; on failure null, with the
// message in error.
Pdf_ResourceR corranTakeFont(Pdf_Document& doc, const CorranPageFont& font, std::string& error);

// What the font dictionary itself says, as the fonts listing prints it.
struct CorranFontFacts {
    std::string name;      // BaseFont, bytes outside 0x21-0x7E as #XX; "[none]"
    std::string type;      // Subtype; "Type0/" and the descendant's Subtype for a Type 0 font
    bool embedded = false; // the descriptor's FontFile, FontFile2 or FontFile3 names a stream
    std::string encoding;  // a name, "Differences[/BASE]", "embedded:CMAPNAME" or "-"
    bool toUnicode = false;
};
CorranFontFacts corranFontFacts(Pdf_File* file, const Gf_ObjectR& dict);
// The face's glyph count (codes with a glyph procedure for a Type 3 font), "-" without one.
std::string corranGlyphCount(const Pdf_Font* font);
// Where the program came from: "embedded:FORMAT", "builtin:NAME", "system:PATH[#INDEX]",
// "type3" or "-".
std::string corranProgramText(const Pdf_Font* font);

// The codes the glyphs listing shows for a font: 0-255 for simple and Type 3 fonts; for a
// CIDFont the CIDs its W ranges cover, or every glyph of its program without W (at most 65536).
std::vector<int> corranGlyphCodes(Pdf_File* file, const Pdf_Font* font);
// Whether the font draws its glyphs from a program (or, for Type 3, from glyph procedures).
bool corranHasProgram(const Pdf_Font* font);

// Opens the document for the font subcommands; false with a message on failure.
bool corranOpenDocument(Pdf_Document& doc, const std::string& path, const std::string& password, std::string& err);
