// The three ways in which a font gets its FreeType face: an embedded program, a built-in
// program standing in for a font that is not embedded, or an installed file.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <cstring>
#include <string>

#include "base/buffer.h"
#include "file/file.h"
#include "resources/font.h"
#include "resources/fontlib.h"

namespace {

// Bitmap faces (BDF, PCF, Windows FNT) have no em to scale metrics by and cannot be drawn at
// an arbitrary matrix: they are refused like a program FreeType cannot read.
bool usableFace(FT_Face face) { return FT_IS_SCALABLE(face) && face->units_per_EM != 0; }

// Closes any open face and always leaves the reference null, so a repeated call or a later open
// never closes the same face twice.
void closeFace(FT_Face& face) {
    if (face) FT_Done_Face(face);
    face = nullptr;
}

// The result of opening a face, with unusable faces closed and refused; face is null on failure.
FT_Error acceptFace(FT_Error fe, FT_Face& face) {
    // FreeType opened the file but the face is bitmap-only or has a zero em. It is closed and
    // reported as an invalid format, so callers see one error path for both cases.
    if (!fe && !usableFace(face)) {
        closeFace(face);
        fe = FT_Err_Invalid_File_Format;
    }
    // Every failure clears face, whatever FreeType left in it, so callers can test face for null.
    if (fe) face = nullptr;
    return fe;
}

}  // namespace

// Turns FreeType's format name into a kind: 1 Type 1, 2 CFF, 3 TrueType, 4 CID Type 1. A null face
// or any other name gives 0. LoadSimpleFont picks its character map and glyph lookup by kinds 1 to
// 3.
int pdf_GetFontKind(FT_Face face) {
    const char* format = face ? FT_Get_Font_Format(face) : nullptr;
    gf_LogFont("ft driver %s\n", format ? format : "(null)");
    if (!format) return 0;
    if (!std::strcmp(format, "Type 1")) return 1;
    if (!std::strcmp(format, "CFF")) return 2;
    if (!std::strcmp(format, "TrueType")) return 3;
    if (!std::strcmp(format, "CID Type 1")) return 4;
    return 0;
}

Gf_Error* Pdf_Font::loadBuiltInFont(const char* fontName) {
    static const char* const kFn = "Pdf_Font::loadBuiltInFont";
    const Pdf_BuiltInFont* row = nullptr;
    // An exact, case-sensitive match is needed. A null fontName matches nothing and fails with an
    // empty name in the message.
    for (const Pdf_BuiltInFont& f : pdf_BuiltInFonts)
        if (fontName && !std::strcmp(f.name, fontName)) row = &f;
    if (!row) return gf_SetError(kFn, __FILE__, __LINE__, "font not found: %s", fontName ? fontName : "");
    gf_LogFont("load builtin font %s\n", row->name);
    // A failed library start returns before the current face is touched.
    if (Gf_Error* e = pdf_InitFontLibrary()) return e;
    closeFace(face);
    // Built-in programs are opened straight from the compiled-in bytes, which live for the whole
    // process, and are not passed through acceptFace.
    FT_Error fe = FT_New_Memory_Face(ftLibrary, row->data, static_cast<FT_Long>(row->length), 0, &face);
    if (fe) {
        face = nullptr;
        return gf_SetError(kFn, __FILE__, __LINE__, "freetype: could not load font: 0x%x", fe);
    }
    // Records where the program came from, for example "builtin:Courier-Bold".
    programSource = std::string("builtin:") + row->name;
    return nullptr;
}

// Reads the stream that ref names and opens the face over that memory. FreeType reads from the
// buffer in place, so the buffer is kept in program while the face lives.
Gf_Error* Pdf_Font::loadEmbeddedFont(Pdf_File* file, const Gf_ObjectR& ref) {
    static const char* const kFn = "Pdf_Font::loadEmbeddedFont";
    gf_LogFont("load embedded font\n");
    if (Gf_Error* e = pdf_InitFontLibrary()) return e;
    Gf_BufferRef buf;
    // A stream that cannot be read returns before the old face is closed, so the font keeps the
    // face it had.
    if (Gf_Error* e = file->loadStream(buf.out(), gf_ToObjNum(ref), gf_ToGenNum(ref))) return e;
    closeFace(face);
    FT_Error fe = acceptFace(
        FT_New_Memory_Face(ftLibrary, buf->base, static_cast<FT_Long>(buf->wp - buf->base), 0, &face), face);
    if (fe) return gf_SetError(kFn, __FILE__, __LINE__, "freetype could not load embedded font: 0x%x", fe);
    // The earlier program is dropped only once the new face is open. Its own face was already
    // closed above, so nothing still reads it.
    if (program) gf_DropBuffer(program);
    program = buf.release();
    const char* format = FT_Get_Font_Format(face);
    // Gives for example "embedded:CFF", or "embedded:unknown" when FreeType names no format.
    programSource = std::string("embedded:") + (format ? format : "unknown");
    return nullptr;
}

// Opens face number index of an installed file; who names the caller in the error. Index 2 of
// /f/x.ttc is recorded as "system:/f/x.ttc#2", and index 0 adds no suffix.
Gf_Error* Pdf_Font::openSystemFace(const char* who, const char* path, int index) {
    if (Gf_Error* e = pdf_InitFontLibrary()) return e;
    closeFace(face);
    FT_Error fe = acceptFace(FT_New_Face(ftLibrary, path, index, &face), face);
    if (fe) return gf_SetError(who, __FILE__, __LINE__, "freetype: could not load font: 0x%x", fe);
    programSource = std::string("system:") + path;
    if (index) programSource += "#" + std::to_string(index);
    return nullptr;
}

Gf_Error* Pdf_Font::substituteFor(const char* why, const char* fontName, const char* collection) {
    // The reason for the substitution is kept in programError. The error returned is only that of
    // the substitute's load.
    programError = why;
    gf_Warn("%s", programError.c_str());
    return loadSystemFont(fontName, collection);
}

Gf_Error* Pdf_Font::loadSystemFont(const char* fontName, const char* collection) {
    if (!fontName) fontName = "";
    // The font is marked substituted before any load is tried, so the mark stays even when every
    // load below fails.
    substituted = 1;
    // Names are matched as substrings, and descriptor flag 0x40000 also forces bold. For example
    // "Arial-BlackItalic" counts as both bold and italic.
    bool bold = std::strstr(fontName, "Black") || std::strstr(fontName, "Bold") || (flags & 0x40000);
    bool italic = std::strstr(fontName, "Italic") || std::strstr(fontName, "Oblique") || (flags & 0x40);
    bool fixed = flags & 1;
    bool serif = flags & 2;
    bool script = flags & 8;
    gf_LogFont("fixed-%d serif-%d italic-%d script-%d bold-%d\n", fixed, serif, italic, script, bold);

    // A known collection goes to loadCidFont, with style 0 for serif and 1 otherwise. Adobe-Japan1
    // and Adobe-Japan2 share ordering 2. An unknown collection only warns and falls through to the
    // Latin built-ins.
    if (collection) {
        static const struct {
            const char* name;
            int ordering;
        } kCollections[] = {{"Adobe-CNS1", 0}, {"Adobe-GB1", 1}, {"Adobe-Japan1", 2}, {"Adobe-Japan2", 2},
                            {"Adobe-Korea1", 3}};
        for (const auto& c : kCollections)
            if (!std::strcmp(collection, c.name)) return loadCidFont(c.ordering, serif ? 0 : 1);
        gf_Warn("unknown cid collection: %s", collection);
    }

    // Rows of four: regular, bold, italic, bold italic.
    static const char* const kCourier[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
    static const char* const kTimes[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
    static const char* const kHelvetica[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                             "Helvetica-BoldOblique"};
    // The script flag wins over fixed, serif, bold and italic.
    if (script) return loadBuiltInFont("Chancery");
    // Fixed pitch wins over serif.
    const char* const* family = fixed ? kCourier : serif ? kTimes : kHelvetica;
    // The index is bold plus twice italic. A serif bold italic font picks kTimes[1 + 2],
    // "Times-BoldItalic".
    return loadBuiltInFont(family[(bold ? 1 : 0) + (italic ? 2 : 0)]);
}
