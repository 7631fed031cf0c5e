// Simple fonts (Type1, MMType1, TrueType): a face, a 256-entry code-to-glyph table worked out
// from the encoding and the face's character maps, widths per code, and the Unicode mapping.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "file/file.h"
#include "resources/cmap.h"
#include "resources/encoding.h"
#include "resources/font.h"
#include "resources/font_internal.h"
#include "resources/glyphnames.h"

namespace {

const char* const kLoadSimple = "Pdf_Font::LoadSimpleFont";

bool isStandardOrAlias(const char* name) {
    for (const char* const* row : pdf_FontAliases)
        for (const char* const* p = row; *p; ++p)
            if (!std::strcmp(*p, name)) return true;
    return false;
}

// A face box value in thousandths of the em, in integer arithmetic.
int perMille(FT_Pos v, int unitsPerEm) {
    long long r = static_cast<long long>(v) * 1000 / unitsPerEm;
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int>(r);
}

// Copies the face's own name for glyph gid over the code's name, where the face has one.
void nameFromFace(FT_Face face, FT_UInt gid, fontutil::GlyphNames& names, int code) {
    if (!FT_HAS_GLYPH_NAMES(face)) return;
    char buf[33];
    if (FT_Get_Glyph_Name(face, gid, buf, sizeof buf) == 0 && buf[0]) names.set(code, buf);
}

}  // namespace

void fontutil::readEncodingDict(Pdf_File* file, Pdf_Font* font, const Gf_ObjectR& enc, GlyphNames& names) {
    if (const char* base = name(file, enc, "BaseEncoding")) pdf_GetBaseEncoding(font, names.ptr, base);
    Gf_ObjectR diff = value(file, enc, "Differences");
    if (!diff.isType(GF_ARRAY)) return;
    int code = 0;
    int n = diff.arraySize();
    for (int i = 0; i < n; ++i) {
        Gf_ObjectR item = element(file, diff, i);
        if (item.isType(GF_NUMERIC)) {
            code = item.toInt();
        } else if (item.isType(GF_NAME)) {
            names.set(code, item.toName());
            code++;
        }
        code = clampInt(code, 0, 255);
    }
}

Gf_Error* Pdf_Font::loadFontDescriptor(Pdf_File* file, const Gf_ObjectR& descriptor, const char* collection,
                                       int flag) {
    gf_LogFont("load fontdescriptor {\n");
    Gf_ObjectR d = file->resolve(descriptor);
    const char* fontName = fontutil::name(file, d, "FontName");
    if (!fontName) fontName = "";
    gf_LogFont("fontname %s\n", fontName);
    flags = fontutil::integer(file, d, "Flags");
    italicAngle = fontutil::number(file, d, "ItalicAngle");
    ascent = fontutil::number(file, d, "Ascent");
    descent = fontutil::number(file, d, "Descent");
    capHeight = fontutil::number(file, d, "CapHeight");
    xHeight = fontutil::number(file, d, "XHeight");
    missingWidth = fontutil::number(file, d, "MissingWidth");

    Gf_ObjectR box = fontutil::value(file, d, "FontBBox");
    if (box.isType(GF_ARRAY)) {
        double v[4];
        for (int i = 0; i < 4; ++i) v[i] = gf_ToReal(fontutil::element(file, box, i));
        gf_LogFont("bbox [%g %g %g %g]\n", v[0], v[1], v[2], v[3]);
        setDescriptor(Gf_Rect(v[0], v[1], v[2], v[3]));
    }
    gf_LogFont("flags %d\n", flags);

    Gf_ObjectR ref;
    if (d.isType(GF_DICT)) {
        ref = d.getItem("FontFile");
        if (!ref) ref = d.getItem("FontFile2");
        if (!ref) ref = d.getItem("FontFile3");
    }
    if (std::getenv("NOFONT") || flag == 0) ref = Gf_ObjectR();

    Gf_Error* e;
    Gf_ObjectR target = ref.isType(GF_INDIRECT) ? file->resolve(ref) : Gf_ObjectR();
    if (target && !target.isNullObject()) {
        e = loadEmbeddedFont(file, ref);
        // A program that cannot be read (damaged data, a format FreeType refuses) leaves the
        // text to be drawn with a substitute, as if the font were not embedded.
        if (e && e != gf_outOfMemory) e = substituteFor(e->message, fontName, collection);
    } else {
        e = loadSystemFont(fontName, collection);
    }
    gf_LogFont("}\n");
    return e;
}

Gf_Error* Pdf_Font::LoadSimpleFont(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& dict) {
    gf_LogFont("load simple font (%p) {\n", static_cast<void*>(this));
    struct CloseLog {
        ~CloseLog() { gf_LogFont("}\n"); }
    } closeLog;

    // 1. The name, mapped through the aliases.
    const char* readName = fontutil::name(file, dict, "BaseFont");
    if (!readName) readName = "";
    const char* mapped = pdf_LookupFontAlias(readName);
    gf_LogFont("basefont0 %s\n", readName);
    gf_LogFont("basefont1 %s\n", mapped);
    setName(mapped, dict);
    std::string fontName = baseFontName;

    // 2. The program: the standard fonts always use the built-in ones.
    Gf_ObjectR descriptor = fontutil::value(file, dict, "FontDescriptor");
    Gf_Error* e;
    if (descriptor.isType(GF_DICT) && !isStandardOrAlias(readName)) {
        e = loadFontDescriptor(file, descriptor, nullptr, 1);
    } else {
        e = loadBuiltInFont(fontName.c_str());
        // The built-in program stands in for the file's, but the widths stay the file's: codes
        // its Widths leave out advance by the descriptor's MissingWidth, not by nothing.
        if (descriptor.isType(GF_DICT)) missingWidth = fontutil::number(file, descriptor, "MissingWidth");
    }
    if (e) return e;

    // 3. The face's box replaces the descriptor's.
    int kind = pdf_GetFontKind(face);
    gf_LogFont("ft name '%s' '%s'\n", face->family_name ? face->family_name : "(null)",
               face->style_name ? face->style_name : "(null)");
    int upem = face->units_per_EM;
    int bx0 = perMille(face->bbox.xMin, upem), by0 = perMille(face->bbox.yMin, upem);
    int bx1 = perMille(face->bbox.xMax, upem), by1 = perMille(face->bbox.yMax, upem);
    gf_LogFont("ft bbox [%d %d %d %d]\n", bx0, by0, bx1, by1);
    if (bx0 == bx1) setDescriptor(Gf_Rect(-1000, -1000, 2000, 2000));
    else setDescriptor(Gf_Rect(bx0, by0, bx1, by1));
    bool symbolic = flags & 4;

    // 4. The character map: the last that fits the kind, else the first.
    if (face->num_charmaps > 0) {
        FT_CharMap chosen = face->charmaps[0];
        for (int i = 0; i < face->num_charmaps; ++i) {
            FT_CharMap cm = face->charmaps[i];
            if ((kind == 1 || kind == 2) && cm->platform_id == 7) chosen = cm;
            if (kind == 3 && ((cm->platform_id == 1 && cm->encoding_id == 0) ||
                              (cm->platform_id == 3 && cm->encoding_id == 1)))
                chosen = cm;
        }
        if (FT_Error fe = FT_Set_Charmap(face, chosen))
            return gf_SetError(kLoadSimple, __FILE__, __LINE__, "freetype could not set cmap: 0x%x", fe);
    } else {
        gf_Warn("freetype could not find any cmaps");
    }
    FT_CharMap cm = face->charmap;
    bool msSymbol = cm && cm->platform_id == 3 && cm->encoding_id == 0;

    // 5. Glyph indexes and names.
    std::unique_ptr<uint16_t[]> gids(new (std::nothrow) uint16_t[256]());
    if (!gids) return gf_outOfMemory;
    auto charIndex = [this](FT_ULong c) { return static_cast<uint16_t>(FT_Get_Char_Index(face, c)); };
    fontutil::GlyphNames names;

    Gf_ObjectR enc = fontutil::value(file, dict, "Encoding");
    bool hasEncoding = enc.isType(GF_NAME) || enc.isType(GF_DICT);
    if (hasEncoding) {
        // 6. The names of the encoding.
        if (enc.isType(GF_NAME)) {
            const char* base = enc.toName();
            if (fontName == "ZapfDingbats") base = "ZapfDingbats";
            else if (fontName == "Symbol") base = "Symbol";
            pdf_GetBaseEncoding(this, names.ptr, base);
        } else {
            fontutil::readEncodingDict(file, this, enc, names);
        }

        if (kind == 1 || kind == 2) {
            gf_LogFont("encode type1/cff by strings\n");
            for (int i = 0; i < 256; ++i)
                gids[i] = names.ptr[i] ? static_cast<uint16_t>(FT_Get_Name_Index(face, names.ptr[i]))
                                       : charIndex(static_cast<FT_ULong>(i));
        } else if (kind == 3 && cm && cm->platform_id == 3) {
            gf_LogFont("encode truetype via unicode\n");
            for (int i = 0; i < 256; ++i) {
                if (!names.ptr[i]) {
                    gids[i] = charIndex(static_cast<FT_ULong>(i));
                    continue;
                }
                int32_t u[8];
                if (pdf_LookupGlyphName(names.ptr[i], u, 8) == 1 && u[0] >= 0)
                    gids[i] = charIndex(static_cast<FT_ULong>(u[0]));
                else
                    gids[i] = static_cast<uint16_t>(FT_Get_Name_Index(face, names.ptr[i]));
            }
        } else if (kind == 3 && cm && cm->platform_id == 1) {
            gf_LogFont("encode truetype via macroman\n");
            for (int i = 0; i < 256; ++i) {
                if (!names.ptr[i]) {
                    gids[i] = charIndex(static_cast<FT_ULong>(i));
                    continue;
                }
                int code = pdf_LookupGlyphCode(names.ptr[i]);
                gids[i] = code > 0 ? charIndex(static_cast<FT_ULong>(code))
                                   : static_cast<uint16_t>(FT_Get_Name_Index(face, names.ptr[i]));
            }
        } else if (kind == 3) {
            gf_LogFont("encode truetype symbolic\n");
            for (int i = 0; i < 256; ++i) {
                gids[i] = charIndex(static_cast<FT_ULong>(i));
                nameFromFace(face, gids[i], names, i);
            }
        }
    } else {
        // 7. The font's own encoding.
        gf_LogFont("encode builtin\n");
        for (int i = 0; i < 256; ++i) {
            gids[i] = charIndex(static_cast<FT_ULong>(kind == 3 && msSymbol ? i + 0xF000 : i));
            nameFromFace(face, gids[i], names, i);
        }
    }

    // 8. A symbolic TrueType font is read by code, whatever its encoding says. Its Microsoft
    // symbol map keeps single-byte codes at F000 and up.
    if (hasEncoding && kind == 3 && symbolic) {
        for (int i = 0; i < 256; ++i) {
            gids[i] = charIndex(static_cast<FT_ULong>(i));
            if (!gids[i] && msSymbol) gids[i] = charIndex(static_cast<FT_ULong>(i + 0xF000));
        }
    }

    // 9. One-byte codes.
    encoding = rm->takeIdentityCMap(0, 1);
    if (!encoding) return gf_SetError(kLoadSimple, __FILE__, __LINE__, "Failed to make an Identity CMap.");
    codeToGlyph = std::move(gids);
    codeToGlyphCount = 256;

    // 10. Unicode.
    Gf_ObjectR toUni = dict.isType(GF_DICT) ? dict.getItem("ToUnicode") : Gf_ObjectR();
    if ((e = loadToUnicode(file, rm, names.ptr, nullptr, toUni))) return e;

    // 11. Widths.
    setDefaultWidth(gf_RealToInt(missingWidth));
    Gf_ObjectR widths = fontutil::value(file, dict, "Widths");
    if (!widths.isType(GF_ARRAY)) {
        FT_Set_Char_Size(face, 1000, 1000, 72, 72);
        for (int code = 0; code < 256; ++code) addHMetric(code, code, getGlyphAdvance(code));
    } else {
        int first = fontutil::integer(file, dict, "FirstChar");
        int last = fontutil::integer(file, dict, "LastChar");
        if (last < first) first = last = 0;
        // A table that starts before 0 or runs past 255 keeps the widths of the codes that
        // exist; they are still counted from FirstChar.
        int lo = first < 0 ? 0 : first;
        int hi = last > 255 ? 255 : last;
        for (int code = lo; code <= hi; ++code) {
            Gf_ObjectR w = fontutil::element(file, widths, static_cast<int64_t>(code) - first);
            addHMetric(code, code, w.isType(GF_NUMERIC) ? w.toInt() : 0);
        }
    }

    // 12.
    sortHMetrics();
    return nullptr;
}
