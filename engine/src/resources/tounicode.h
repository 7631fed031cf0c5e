// How a font's codes reach Unicode: an embedded ToUnicode CMap, the UCS-2 CMap of a character
// collection, or a 256-entry table built from the glyph names of a simple font. The font class
// derives from Pdf_FontUnicode, so the fields and the loader are the font's own.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;

class Pdf_FontUnicode {
public:
    // names: the 256 glyph names of a simple font (entries may be null), or null; collection:
    // "Registry-Ordering" of a CIDFont, or null; toUnicodeObj: the font's ToUnicode entry.
    Gf_Error* loadToUnicode(Pdf_File* file, Pdf_ResourceManager* rm, const char* const* names,
                            const char* collection, const Gf_ObjectR& toUnicodeObj);

    Pdf_ResourceR toUnicode;
    int32_t toUnicodeCount = 0;
    std::unique_ptr<uint16_t[]> toUnicodeTable;
};
