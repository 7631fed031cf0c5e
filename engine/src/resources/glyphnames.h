// Glyph names to Unicode: the Adobe Glyph List (a generated table, engine/data/glyphlist.cpp)
// and the naming conventions for names outside it (uniXXXX, uXXXX[XX], ligatures joined by "_",
// variants after ".").
#pragma once

#include <cstdint>

struct Pdf_GlyphListEntry {
    const char* name;
    uint16_t count;  // values of the entry
    uint16_t index;  // its first value in pdf_GlyphListPool
};

constexpr int kPdfGlyphListSize = 4281;
// Sorted by the bytes of the name.
extern const Pdf_GlyphListEntry pdf_GlyphList[kPdfGlyphListSize];
extern const uint16_t pdf_GlyphListPool[];

// Writes the Unicode values of a glyph name to out (at most room of them) and returns how many
// were written; 0 when the name says nothing.
int pdf_LookupGlyphName(const char* name, int32_t* out, int room);
