// Type 3 fonts: glyphs drawn by content streams (the CharProcs). Each glyph's stream is run once
// through the content interpreter when the font loads, and the display tree it builds is kept.
#pragma once

#include "base/geometry.h"
#include "resources/font.h"

struct Gf_DisplayTree;

class Pdf_Type3Font : public Pdf_Font {
public:
    Pdf_Type3Font();
    ~Pdf_Type3Font() override;

    Gf_Error* LoadType3Font(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict);
    // Runs one glyph's stream with the font's resources into a new display tree.
    Gf_Error* loadCharProc(Gf_DisplayTree** out, Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources,
                           const Gf_ObjectR& ref);
    Gf_Error* render(Gf_GlyphBitmap* out, int code, double a, double b, double c, double d, double e, double f,
                     int strength) override;

    // Codes that have a glyph.
    int glyphCount() const;

    Gf_Matrix fontMatrix;
    // The dictionary's FontBBox in glyph space, normalised; glyph bitmaps are cut to it when it
    // has an area.
    Gf_Rect glyphBox{0, 0, 0, 0, 0};
    Gf_DisplayTree* glyphs[256] = {};
};
