/*
 * Holds the one FreeType library that every face is opened in, created on first need by
 * pdf_InitFontLibrary, and the user font folder that pdf_SetFontPath stores for the file search.
 */
#include "resources/fontlib.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

FT_Library ftLibrary = nullptr;
char fontPath[1024] = "";

Gf_Error* pdf_InitFontLibrary() {
    if (ftLibrary) return nullptr;
    FT_Library lib = nullptr;
    FT_Error fe = FT_Init_FreeType(&lib);
    if (fe) return gf_SetError("pdf_InitFontLibrary", __FILE__, __LINE__, "freetype failed initialisation: 0x%x", fe);
    // The library is stored before the version check, so a refused version is reported only by
    // this first call.
    ftLibrary = lib;
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(ftLibrary, &major, &minor, &patch);
    // Releases 2.1.0 to 2.1.6 render wrongly; the library stays made, so the check is done once.
    if (major == 2 && minor == 1 && patch < 7)
        return gf_SetError("pdf_InitFontLibrary", __FILE__, __LINE__, "freetype version too old: %d.%d.%d", major,
                           minor, patch);
    return nullptr;
}

// Paths longer than 1023 characters are cut to fit, and a null path empties the folder so the
// search skips it.
void pdf_SetFontPath(const char* path) { std::snprintf(fontPath, sizeof fontPath, "%s", path ? path : ""); }
