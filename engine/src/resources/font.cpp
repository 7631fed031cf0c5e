/*
 * Loads fonts and answers the per-glyph questions asked of them. takeFont caches by object and
 * dispatches on Subtype to the Type0, Type3 or simple-font loader, turning typed-access and
 * allocation failures into errors. A loaded font keeps horizontal and vertical metric ranges,
 * which must be sorted by low before lookup. It may also hold a FreeType face, whose glyphs are
 * found through a code-to-Unicode CMap, a code-to-glyph table or the code itself. render draws one
 * glyph under a PDF-style matrix into a gray bitmap held by the font. The alias tables map variant
 * font names to standard ones.
 */
#include "resources/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "base/buffer.h"
#include "file/file.h"
#include "resources/cmap.h"
#include "resources/encoding.h"
#include "resources/font_internal.h"
#include "resources/fontlib.h"
#include "resources/type3.h"

namespace {

// Each row lists a standard base name first, then variant names that map to it; null ends the row.
const char* const kCourier[] = {"Courier", "CourierNew", "CourierNewPSMT", nullptr};
const char* const kCourierBold[] = {"Courier-Bold", "CourierNew,Bold", "Courier,Bold", "CourierNewPS-BoldMT",
                                    "CourierNew-Bold", nullptr};
const char* const kCourierOblique[] = {"Courier-Oblique", "CourierNew,Italic", "Courier,Italic",
                                       "CourierNewPS-ItalicMT", "CourierNew-Italic", nullptr};
const char* const kCourierBoldOblique[] = {"Courier-BoldOblique", "CourierNew,BoldItalic", "Courier,BoldItalic",
                                           "CourierNewPS-BoldItalicMT", "CourierNew-BoldItalic", nullptr};
const char* const kHelvetica[] = {"Helvetica", "ArialMT", "Arial", nullptr};
const char* const kHelveticaBold[] = {"Helvetica-Bold", "Arial-BoldMT", "Arial,Bold", "Arial-Bold",
                                      "Helvetica,Bold", nullptr};
const char* const kHelveticaOblique[] = {"Helvetica-Oblique", "Arial-ItalicMT", "Arial,Italic", "Arial-Italic",
                                         "Helvetica,Italic", "Helvetica-Italic", nullptr};
const char* const kHelveticaBoldOblique[] = {"Helvetica-BoldOblique", "Arial-BoldItalicMT", "Arial,BoldItalic",
                                             "Arial-BoldItalic", "Helvetica,BoldItalic", "Helvetica-BoldItalic",
                                             nullptr};
const char* const kTimesRoman[] = {"Times-Roman", "TimesNewRomanPSMT", "TimesNewRoman", "TimesNewRomanPS", nullptr};
const char* const kTimesBold[] = {"Times-Bold", "TimesNewRomanPS-BoldMT", "TimesNewRoman,Bold", "TimesNewRomanPS-Bold",
                                  "TimesNewRoman-Bold", nullptr};
const char* const kTimesItalic[] = {"Times-Italic", "TimesNewRomanPS-ItalicMT", "TimesNewRoman,Italic",
                                    "TimesNewRomanPS-Italic", "TimesNewRoman-Italic", nullptr};
const char* const kTimesBoldItalic[] = {"Times-BoldItalic", "TimesNewRomanPS-BoldItalicMT", "TimesNewRoman,BoldItalic",
                                        "TimesNewRomanPS-BoldItalic", "TimesNewRoman-BoldItalic", nullptr};
const char* const kSymbol[] = {"Symbol", nullptr};
const char* const kZapfDingbats[] = {"ZapfDingbats", nullptr};

bool isFont(const Pdf_Resource* r) { return dynamic_cast<const Pdf_Font*>(r) != nullptr; }

// A glyph bigger than this many pixels either way is not drawn: hostile outlines or matrices
// would otherwise ask the rasteriser for gigabytes.
constexpr long kMaxGlyphPixels = 16384;

// A matrix value in FreeType's 16.16 form, scaled as the 1024-pixel character size expects.
FT_Fixed fixedOf(double v) {
    // Example: a = 12 gives 768, which is 12/1024 in 16.16; at 1024 pixels per em that makes 12
    // pixels per em.
    double s = v * 64.0;
    // NaN fails s == s and becomes 0; the clamps below keep infinities within int32.
    if (!(s == s)) return 0;
    const double lim = static_cast<double>(std::numeric_limits<int32_t>::max());
    if (s > lim) s = lim;
    if (s < -lim) s = -lim;
    return static_cast<FT_Fixed>(s);
}

}  // namespace

const char* const* const pdf_FontAliases[kPdfFontAliasRows] = {
    kCourier,      kCourierBold,      kCourierOblique,  kCourierBoldOblique, kHelvetica,
    kHelveticaBold, kHelveticaOblique, kHelveticaBoldOblique, kTimesRoman,  kTimesBold,
    kTimesItalic,  kTimesBoldItalic,  kSymbol,          kZapfDingbats,
};

// Returns the first entry of the row holding name: ArialMT gives Helvetica, and Courier,Bold gives
// Courier-Bold. Unknown names come back unchanged, and null comes back as null.
const char* pdf_LookupFontAlias(const char* name) {
    if (!name) return name;
    for (const char* const* row : pdf_FontAliases)
        for (const char* const* p = row; *p; ++p)
            if (!std::strcmp(*p, name)) return row[0];
    return name;
}

// Reverse lookup in MacRoman: the lowest code whose name matches, or -1 for null or an unknown
// name.
int pdf_LookupGlyphCode(const char* glyphName) {
    if (!glyphName) return -1;
    for (int code = 0; code < 256; ++code)
        if (pdf_MacRomanEncoding[code] && !std::strcmp(pdf_MacRomanEncoding[code], glyphName)) return code;
    return -1;
}

bool pdf_CompareMetricLow(const Pdf_HMetric& a, const Pdf_HMetric& b) { return a.low < b.low; }
bool pdf_CompareMetricLow(const Pdf_VMetric& a, const Pdf_VMetric& b) { return a.low < b.low; }

Pdf_ResourceR Pdf_ResourceR::asFont() const { return as<Pdf_Font>(); }

Pdf_ResourceR Pdf_ResourceManager::takeFont(Pdf_File* file, const Gf_ObjectR& fontDict, const Gf_ObjectR& cacheKey,
                                            int flag) {
    // An explicit cache key, such as the indirect reference from an ExtGState, wins over the
    // dictionary itself.
    const Gf_ObjectR& key = cacheKey ? cacheKey : fontDict;
    return take(
        key, isFont,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            Gf_Error* e;
            // The loaders read every entry defensively; this is the last line for a typed
            // access that slipped through, so that no malformed font ends the caller's run.
            try {
                e = Pdf_Font::LoadFont(out, file, this, file->resolve(fontDict), flag);
            } catch (const Gf_ObjectR::TypeInvalid&) {
                e = gf_SetError("Pdf_Font::LoadFont", __FILE__, __LINE__, "Syntax Error: malformed font dictionary");
            } catch (const std::bad_alloc&) {
                // Out-of-memory is returned as the shared gf_outOfMemory error, which is kept out
                // of the copy below.
                e = gf_outOfMemory;
            }
            if (e && e != gf_GetError() && e != gf_outOfMemory) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takeFont");
}

Pdf_Font::Pdf_Font() { baseFontName[0] = 0; }

Pdf_Font::~Pdf_Font() {
    // The face reads the program in place: it is closed first.
    if (face) FT_Done_Face(face);
    face = nullptr;
    if (program) gf_DropBuffer(program);
    program = nullptr;
}

Gf_Error* Pdf_Font::LoadFont(Pdf_ResourceR& out, Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict,
                             int flag) {
    // The font library is set up before any loader runs, and its failure is returned as is.
    if (Gf_Error* e = pdf_InitFontLibrary()) return e;
    const char* subtype = fontutil::name(file, dict, "Subtype");
    // A missing Subtype becomes empty and falls through to the unimplemented error.
    if (!subtype) subtype = "";
    if (!std::strcmp(subtype, "Type0")) {
        auto* font = new Pdf_Font();
        // out holds the font before loading, so the caller's handle owns it even if the load
        // fails.
        out = Pdf_ResourceR(font);
        return font->LoadType0(file, rm, dict, flag);
    }
    if (!std::strcmp(subtype, "Type3")) {
        auto* font = new Pdf_Type3Font();
        out = Pdf_ResourceR(font);
        return font->LoadType3Font(file, rm, dict);
    }
    // MMType1 is loaded as a plain simple font.
    if (!std::strcmp(subtype, "Type1") || !std::strcmp(subtype, "MMType1") || !std::strcmp(subtype, "TrueType")) {
        auto* font = new Pdf_Font();
        out = Pdf_ResourceR(font);
        return font->LoadSimpleFont(file, rm, dict);
    }
    return gf_SetError("Pdf_Font::LoadFont", __FILE__, __LINE__, "unimplemented: %s fonts", subtype);
}

void Pdf_Font::setName(const char* fontName, const Gf_ObjectR& dict) {
    fontDict = dict;
    // A null name stores an empty string; longer names are cut to fit the buffer.
    std::snprintf(baseFontName, sizeof baseFontName, "%s", fontName ? fontName : "");
}

void Pdf_Font::setDefaultVMetric(int y, int w) {
    defaultVMetric.y = static_cast<int16_t>(fontutil::clampInt(y, INT16_MIN, INT16_MAX));
    defaultVMetric.w = static_cast<int16_t>(fontutil::clampInt(w, INT16_MIN, INT16_MAX));
}

void Pdf_Font::addHMetric(int low, int high, int width) {
    // Codes are clamped into 0..65535, while widths keep their full int range.
    hMetrics.push_back({static_cast<uint16_t>(fontutil::clampInt(low, 0, 0xFFFF)),
                        static_cast<uint16_t>(fontutil::clampInt(high, 0, 0xFFFF)), width});
}

void Pdf_Font::addVMetric(int low, int high, int x, int y, int w) {
    auto s16 = [](int v) { return static_cast<int16_t>(fontutil::clampInt(v, INT16_MIN, INT16_MAX)); };
    vMetrics.push_back({static_cast<uint16_t>(fontutil::clampInt(low, 0, 0xFFFF)),
                        static_cast<uint16_t>(fontutil::clampInt(high, 0, 0xFFFF)), s16(x), s16(y), s16(w)});
}

void Pdf_Font::sortHMetrics() {
    // Stable order keeps ranges with equal low in the order they were added.
    std::stable_sort(hMetrics.begin(), hMetrics.end(),
                     [](const Pdf_HMetric& a, const Pdf_HMetric& b) { return pdf_CompareMetricLow(a, b); });
}

void Pdf_Font::sortVMetrics() {
    std::stable_sort(vMetrics.begin(), vMetrics.end(),
                     [](const Pdf_VMetric& a, const Pdf_VMetric& b) { return pdf_CompareMetricLow(a, b); });
}

namespace {
// Binary search over ranges sorted by low; overlapping ranges give whichever the search meets.
template <class M>
const M* findMetric(const std::vector<M>& v, int code) {
    // Example: with ranges [0-31] and [32-126], code 40 exceeds high 31 at m=0, so l becomes 1 and
    // [32-126] is found.
    int l = 0, r = static_cast<int>(v.size()) - 1;
    while (l <= r) {
        int m = l + (r - l) / 2;
        if (code < v[static_cast<size_t>(m)].low) r = m - 1;
        else if (code > v[static_cast<size_t>(m)].high) l = m + 1;
        else return &v[static_cast<size_t>(m)];
    }
    return nullptr;
}
}  // namespace

int32_t Pdf_Font::getHMetric(int code) const {
    const Pdf_HMetric* m = findMetric(hMetrics, code);
    // Codes outside every range take the default width.
    return m ? m->width : defaultHMetric.width;
}

Pdf_VMetric Pdf_Font::getVMetric(int code) const {
    if (const Pdf_VMetric* m = findMetric(vMetrics, code)) return *m;
    Pdf_VMetric v = defaultVMetric;
    // Unlisted codes take the default vertical metric with x set to half the horizontal width:
    // width 1000 gives x 500.
    v.x = static_cast<int16_t>(fontutil::clampInt(getHMetric(code) / 2, INT16_MIN, INT16_MAX));
    return v;
}

Pdf_CMap* Pdf_Font::encodingCMap() const { return encoding.cast<Pdf_CMap>(); }

int Pdf_Font::getGlyphIndex(int code) const {
    // Without a face, the code itself is treated as the glyph index.
    if (!face) return code;
    if (auto* cmap = cidToUnicode.cast<Pdf_CMap>()) {
        int32_t u = cmap->lookup(code);
        // The code maps to Unicode, then to the face's glyph; an unmapped code gives glyph 0.
        return u < 0 ? 0 : static_cast<int>(FT_Get_Char_Index(face, static_cast<FT_ULong>(u)));
    }
    // Codes outside the table give glyph 0.
    if (codeToGlyph) return code >= 0 && code < codeToGlyphCount ? codeToGlyph[code] : 0;
    return code;
}

int Pdf_Font::getGlyphAdvance(int code) {
    if (!face) return 0;
    // The size is set here, so that whatever a render left on the face cannot change the answer.
    if (FT_Set_Char_Size(face, 1000, 1000, 72, 72)) return 0;
    int gid = getGlyphIndex(code);
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(gid), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM))
        return 0;
    FT_Pos adv = face->glyph->advance.x;
    // FT_Pos may be wider than int, so the advance is clamped to int32.
    if (adv > INT32_MAX) return INT32_MAX;
    if (adv < INT32_MIN) return INT32_MIN;
    return static_cast<int>(adv);
}

Gf_Error* Pdf_Font::render(Gf_GlyphBitmap* out, int code, double a, double b, double c, double d, double e, double f,
                           int strength) {
    static const char* const kRender = "Pdf_Font::render";
    // The output is emptied first so that every early return leaves an empty bitmap.
    out->x = out->y = out->width = out->rows = 0;
    out->samples = nullptr;
    out->owned.reset();
    if (!face) return nullptr;

    FT_UInt gid = static_cast<FT_UInt>(getGlyphIndex(code));
    // For substituted horizontal fonts, a glyph that fails to load is reported as an error; the
    // later load only warns.
    if (substituted && wMode == 0) {
        FT_Set_Char_Size(face, 1000, 1000, 72, 72);
        FT_Error fe = FT_Load_Glyph(face, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM);
        if (fe) return gf_SetError(kRender, __FILE__, __LINE__, "freetype failed to load glyph: 0x%x", fe);
    }

    // 1024 pixels per em, and the matrix scaled by 1/1024 to match.
    FT_Set_Char_Size(face, 0x10000, 0x10000, 72, 72);
    FT_Matrix m;
    m.xx = fixedOf(a);
    m.xy = fixedOf(c);
    // PDF maps x' = a x + c y, so c goes to FreeType's xy and b goes to yx.
    m.yx = fixedOf(b);
    m.yy = fixedOf(d);
    FT_Vector delta;
    // The offset is in 1/64 pixels, so the same factor of 64 leaves e and f in whole pixels.
    delta.x = fixedOf(e);
    delta.y = fixedOf(f);
    FT_Set_Transform(face, &m, &delta);
    // Clears the transform on every return, so later loads on the shared face are untransformed.
    struct ResetTransform {
        FT_Face face;
        ~ResetTransform() { FT_Set_Transform(face, nullptr, nullptr); }
    } reset{face};

    FT_Error fe = FT_Load_Glyph(face, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    if (fe) {
        gf_Warn("freetype load glyph: 0x%x", fe);
        return nullptr;
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Box values are 26.6, so dividing by 64 gives pixels.
        if ((box.xMax - box.xMin) / 64 > kMaxGlyphPixels || (box.yMax - box.yMin) / 64 > kMaxGlyphPixels) {
            gf_Warn("freetype render glyph: glyph too large");
            return nullptr;
        }
    }
    fe = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (fe) {
        gf_Warn("freetype render glyph: 0x%x", fe);
        return nullptr;
    }
    // A failed render may leave an outline or another glyph's pixels in the slot.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;

    if (strength > 0) {
        // The slot's bitmap may belong to the renderer; emboldening reallocates it.
        fe = FT_GlyphSlot_Own_Bitmap(slot);
        // Strength is in 1/64 pixels in both directions.
        if (!fe) fe = FT_Bitmap_Embolden(ftLibrary, &slot->bitmap, strength, strength);
        // Embolden failures only warn; the unemboldened gray glyph is still returned.
        if (fe) gf_Warn("freetype FT_Bitmap_Embolden: 0x%x", fe);
        if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
    }

    const FT_Bitmap& bm = slot->bitmap;
    int width = static_cast<int>(bm.width);
    int rows = static_cast<int>(bm.rows);
    // A glyph with no pixels, such as a space, returns an empty bitmap and no error.
    if (width <= 0 || rows <= 0 || !bm.buffer) return nullptr;
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(rows);
    // samples points into this buffer, so it stays valid only until the next render on this font.
    glyphRows_.resize(size);
    // The top row, then pitch bytes per row downwards (a negative pitch stores rows upwards).
    const unsigned char* top = bm.pitch < 0 ? bm.buffer + static_cast<ptrdiff_t>(rows - 1) * -bm.pitch : bm.buffer;
    // For strength 1 to 31 the gray values are doubled and saturated: 100 becomes 200, and 127 or
    // more becomes 255.
    bool doubled = strength > 0 && strength < 32;
    for (int r = 0; r < rows; ++r) {
        const unsigned char* src = top + static_cast<ptrdiff_t>(r) * bm.pitch;
        // Rows are written bottom-up: output row 0 is the glyph's bottom row.
        unsigned char* dst = &glyphRows_[static_cast<size_t>(rows - 1 - r) * static_cast<size_t>(width)];
        if (!doubled) {
            std::memcpy(dst, src, static_cast<size_t>(width));
        } else {
            for (int x = 0; x < width; ++x) dst[x] = src[x] > 126 ? 255 : static_cast<unsigned char>(src[x] * 2);
        }
    }
    out->x = slot->bitmap_left;
    // y is the bottom edge: bitmap_top 20 with 15 rows gives 5.
    out->y = slot->bitmap_top - rows;
    out->width = width;
    out->rows = rows;
    out->samples = glyphRows_.data();
    return nullptr;
}
