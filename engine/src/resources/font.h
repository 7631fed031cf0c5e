// Fonts: the resource that a font dictionary becomes. Every font is drawn by FreeType from a
// face: an embedded program, one of the fifteen built-in programs standing in for a font that
// is not embedded, or an installed file for a CID-keyed font. Codes reach glyphs through an
// encoding CMap (shown strings are decoded with it) and a code-to-glyph table; widths come from
// the dictionary's ranges, vertical metrics from W2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "objects/object.h"
#include "resources/resource.h"
#include "resources/tounicode.h"

class Pdf_File;
class Pdf_CMap;
struct Gf_Buffer;
typedef struct FT_FaceRec_* FT_Face;

// One rendered glyph. The coverage bytes are `rows` rows of `width` bytes, the bottom row
// first; (x, y) is the device position of the bitmap's lower-left corner. For a FreeType glyph
// the bytes belong to the font and stay valid until its next render; a Type 3 glyph hands its
// bytes over in `owned`.
struct Gf_GlyphBitmap {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t rows = 0;
    const unsigned char* samples = nullptr;
    std::unique_ptr<unsigned char[]> owned;
};

// A width range: codes low..high have the same horizontal advance (thousandths of the em).
struct Pdf_HMetric {
    uint16_t low;
    uint16_t high;
    int32_t width;
};

// A vertical-metrics range: position vector (x, y) and vertical advance w.
struct Pdf_VMetric {
    uint16_t low;
    uint16_t high;
    int16_t x;
    int16_t y;
    int16_t w;
};

// Less-than on the low code, for the stable sorts of the metric ranges.
bool pdf_CompareMetricLow(const Pdf_HMetric& a, const Pdf_HMetric& b);
bool pdf_CompareMetricLow(const Pdf_VMetric& a, const Pdf_VMetric& b);

// The kind of a face from FreeType's format name: "Type 1" 1, "CFF" 2, "TrueType" 3,
// "CID Type 1" 4, anything else 0.
int pdf_GetFontKind(FT_Face face);

// The standard fonts and the names that stand for them: each row is the standard name followed
// by its aliases, ended by null.
constexpr int kPdfFontAliasRows = 14;
extern const char* const* const pdf_FontAliases[kPdfFontAliasRows];
// The standard name of the row in which name occurs (the standard name included), else name.
const char* pdf_LookupFontAlias(const char* name);
// The code whose MacRoman glyph name is glyphName, -1 when none.
int pdf_LookupGlyphCode(const char* glyphName);

class Pdf_Font : public Pdf_Resource, public Pdf_FontUnicode {
public:
    static constexpr int kNameSize = 32;  // 31 characters and the terminator
    // Width and vertical ranges read from one W or W2 array; beyond this they are cut.
    static constexpr int kMaxMetricRanges = 65536;

    Pdf_Font();
    ~Pdf_Font() override;

    // Builds the font for a font dictionary by its Subtype (a Pdf_Type3Font for Type3). The new
    // font is handed out in out even when its load fails; the caller discards it then.
    static Gf_Error* LoadFont(Pdf_ResourceR& out, Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                              int flag);
    Gf_Error* LoadSimpleFont(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict);
    Gf_Error* LoadType0(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict, int flag);
    // A CIDFont dictionary, with the Type 0 dictionary's Encoding and ToUnicode entries.
    Gf_Error* loadCidFont(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& cidDict,
                          const Gf_ObjectR& encodingObj, const Gf_ObjectR& toUnicodeObj, int flag);
    Gf_Error* loadFontDescriptor(Pdf_File* file, const Gf_ObjectR& descriptor, const char* collection, int flag);

    // The three ways to a face.
    Gf_Error* loadBuiltInFont(const char* fontName);
    Gf_Error* loadEmbeddedFont(Pdf_File* file, const Gf_ObjectR& ref);
    Gf_Error* loadSystemFont(const char* fontName, const char* collection);
    // An installed font for a character collection (0 CNS1, 1 GB1, 2 Japan, 3 Korea) in the
    // style 0 serif or 1 sans serif.
    Gf_Error* loadCidFont(int ordering, int style);

    // Draws the glyph of code under [a b c d e f] (one unit of the matrix is one em) into out;
    // strength > 0 emboldens it.
    virtual Gf_Error* render(Gf_GlyphBitmap* out, int code, double a, double b, double c, double d, double e,
                             double f, int strength);

    int getGlyphIndex(int code) const;
    // The glyph's advance in thousandths of the em, 0 when it cannot be loaded.
    int getGlyphAdvance(int code);
    int32_t getHMetric(int code) const;
    Pdf_VMetric getVMetric(int code) const;
    void getDescriptor(Gf_Rect* out) const { *out = fontBBox; }
    void setDescriptor(const Gf_Rect& box) { fontBBox = box; }

    using Pdf_Resource::setName;
    // Keeps the dictionary and the name (cut to 31 characters).
    void setName(const char* fontName, const Gf_ObjectR& dict);
    void setWMode(int mode) { wMode = mode; }
    void setDefaultWidth(int width) { defaultHMetric.width = width; }
    void setDefaultVMetric(int y, int w);
    void addHMetric(int low, int high, int width);
    void addVMetric(int low, int high, int x, int y, int w);
    void sortHMetrics();
    void sortVMetrics();

    // The CMap that turns the bytes of a shown string into codes (or CIDs).
    Pdf_CMap* encodingCMap() const;

    Gf_Rect fontBBox{0, 0, 1000, 1000, 0};
    Pdf_HMetric defaultHMetric{0, 0xFFFF, 0};
    std::vector<Pdf_HMetric> hMetrics;
    Pdf_VMetric defaultVMetric{0, 0xFFFF, 0, 880, -1000};
    std::vector<Pdf_VMetric> vMetrics;
    int32_t flags = 0;
    double italicAngle = 0;
    double ascent = 0;
    double descent = 0;
    double capHeight = 0;
    double xHeight = 0;
    double missingWidth = 0;
    int32_t fontType = 4;  // 2 for a Type 3 font
    Gf_ObjectR fontDict;
    int32_t wMode = 0;
    char baseFontName[kNameSize];
    uint8_t syntheticBold = 0;
    int32_t substituted = 0;
    FT_Face face = nullptr;
    Gf_Buffer* program = nullptr;  // the embedded program's bytes, which the face reads in place
    Pdf_ResourceR encoding;
    Pdf_ResourceR cidToUnicode;
    int32_t codeToGlyphCount = 0;
    std::unique_ptr<uint16_t[]> codeToGlyph;

    // Where the face came from, for the driver's listings: "embedded:FORMAT", "builtin:NAME",
    // "system:PATH" or "system:PATH#INDEX"; empty without a face.
    std::string programSource;
    // Why the font's own program could not be had (no descriptor, a program FreeType refuses)
    // when a substitute draws it instead; empty otherwise.
    std::string programError;

protected:
    // Opens a font file with FreeType; the face's source is noted as a system file.
    Gf_Error* openSystemFace(const char* who, const char* path, int index);
    // The font's own program cannot be had for the reason given: warns with it, keeps it in
    // programError and loads the substitute a font that is not embedded gets.
    Gf_Error* substituteFor(const char* why, const char* fontName, const char* collection);

private:
    // Coverage rows of the last render, kept until the next one.
    std::vector<unsigned char> glyphRows_;
};
