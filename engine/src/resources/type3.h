// Type 3 fonts: glyphs drawn by content streams (the CharProcs). Each glyph's stream is run once
// through the content interpreter when the font loads, and the display tree it builds is kept.
#pragma once

#include <string>
#include <vector>

#include "base/geometry.h"
#include "resources/font.h"

struct Gf_DisplayTree;

class Pdf_Type3Font : public Pdf_Font {
public:
    Pdf_Type3Font();
    ~Pdf_Type3Font() override;

    Gf_Error* LoadType3Font(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict);
    // Runs one glyph's stream with the font's resources into a new display tree; kind and box,
    // when given, receive what its first d0 or d1 said (Pdf_CSInterpreter::GlyphKind, glyph box).
    // cut, when given, receives why the stream was read only up to a fault in its data (empty
    // when it was read whole).
    Gf_Error* loadCharProc(Gf_DisplayTree** out, Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources,
                           const Gf_ObjectR& ref, int32_t* kind = nullptr, Gf_Rect* box = nullptr,
                           std::string* cut = nullptr);
    Gf_Error* render(Gf_GlyphBitmap* out, int code, double a, double b, double c, double d, double e, double f,
                     int strength) override;

    // Codes that have a glyph.
    int glyphCount() const;
    // True when glyph code began with d0: it paints with colours of its own (where it sets
    // none, with the text's), and is drawn as it is rather than as a shape in the text's colour.
    bool isColoured(int code) const { return code >= 0 && code < 256 && glyphs[code] && coloured[code]; }
    bool hasColouredGlyphs() const { return colouredCount > 0; }
    // Glyphs that began with d1.
    int shapeGlyphCount() const { return shapeCount; }
    // The box in glyph space that glyph code's ink reaches (text it shows measured by its own
    // ink), cut to the FontBBox where the glyph is; empty for a code without a glyph. Worked
    // out once per code: under a matrix it holds the ink up to a device pixel (a pen of a
    // pixel's width is not a pixel wide in glyph space).
    Gf_Rect glyphInk(int code);

    // Glyphs drawn inside glyphs (a procedure may show text in its own font) nest a level each:
    // enterNested refuses a level beyond the bound, or one more glyph than a nest may draw;
    // every level it grants ends with leaveNested.
    static bool enterNested();
    static void leaveNested();

    Gf_Matrix fontMatrix;
    // The dictionary's FontBBox in glyph space, normalised. A glyph is cut to it when it has an
    // area and the glyph's d1 box lies inside it; a glyph that says nothing of its box, or whose
    // box reaches beyond a FontBBox that is plainly wrong, is drawn whole.
    Gf_Rect glyphBox{0, 0, 0, 0, 0};
    Gf_DisplayTree* glyphs[256] = {};
    uint8_t coloured[256] = {};
    uint8_t cutToBox[256] = {};
    int colouredCount = 0;
    int shapeCount = 0;
    // A glyph whose procedure was read only up to a fault in its data: a page that shows it is
    // incomplete.
    struct CutGlyph {
        int code;
        int num, gen;
        std::string why;
    };
    std::vector<CutGlyph> cutGlyphs;
    // The cut procedure of glyph code, or null.
    const CutGlyph* cutGlyph(int code) const;

private:
    // Glyph code's ink under m, cut as the glyph is (a glyph that exists).
    Gf_Rect inkUnder(int code, const Gf_Matrix& m);
    Gf_Rect ink_[256];
    uint8_t inkState_[256] = {};  // 0 not known, 1 being worked out, 2 known
};
