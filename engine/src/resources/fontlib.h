// The process-wide FreeType library in which every font face is opened, the font folder that
// the font-file search looks in first, and the fifteen built-in font programs.
#pragma once

#include "base/error.h"

typedef struct FT_LibraryRec_* FT_Library;

// Null until pdf_InitFontLibrary creates it; never released.
extern FT_Library ftLibrary;
// Empty at start; at most 1023 characters.
extern char fontPath[1024];

// Creates the library once; later calls succeed at once.
Gf_Error* pdf_InitFontLibrary();
void pdf_SetFontPath(const char* path);

struct Pdf_BuiltInFont {
    const char* name;
    const unsigned char* data;
    unsigned int length;
};

constexpr int kPdfBuiltInFontCount = 15;
// Courier, Helvetica and Times in four styles each, Symbol, ZapfDingbats, Chancery: bare CFF
// programs of the URW base-35 designs, compiled in from engine/data/fonts.
extern const Pdf_BuiltInFont pdf_BuiltInFonts[kPdfBuiltInFontCount];
