// Installed fonts for CID-keyed fonts that are not embedded.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include "resources/font.h"
#include "resources/fontsearch.h"

namespace {

const char* const kLoadCid = "Pdf_Font::loadCidFont";

// Korean and Japanese names written in their code pages.
const char kDotum[] = "\xB5\xB8\xBF\xF2";
const char kGulim[] = "\xB1\xBC\xB8\xB2";
const char kBatang[] = "\xB9\xD9\xC5\xC1";
const char kMsGothic[] = "\x82\x6C\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4E";

bool oneOf(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (!std::strcmp(name, n)) return true;
    return false;
}

// The language fontconfig knows each collection's script by.
const char* const kLanguages[4] = {"zh-tw", "zh-cn", "ja", "ko"};

}  // namespace

Gf_Error* Pdf_Font::loadCidFont(int ordering, int style) {
    // 1. Known names open their fixed files of the Windows font folder.
    char fontDir[1024];
    if (pdf_GetWindowsFontDir(fontDir, sizeof fontDir)) {
        const char* file = nullptr;
        int index = 0;
        bool bold = false;
        if (!std::strncmp(baseFontName, kDotum, 4) || oneOf(baseFontName, {"dotum", "Dotum", "DOTUM"})) {
            file = "gulim.ttc";
            index = 2;
        } else if (oneOf(baseFontName, {kGulim, "Gulim", "GULIM", "gulim"})) {
            file = "gulim.ttc";
        } else if (oneOf(baseFontName, {kBatang, "batang", "Batang"})) {
            file = "batang.ttc";
        } else if (!std::strcmp(baseFontName, kMsGothic)) {
            file = "msgothic.ttc";
        } else if (!std::strcmp(baseFontName, (std::string(kMsGothic) + ",Bold").c_str())) {
            file = "msgothic.ttc";
            bold = true;
            syntheticBold = 1;
        }
        std::string path = file ? pdf_WindowsFontFile(file) : std::string();
        if (!path.empty() && !openSystemFace(kLoadCid, path.c_str(), index)) {
            gf_LogFont("load system font '%s'\n", path.c_str());
            if (bold) face->style_flags |= FT_STYLE_FLAG_BOLD;
            return nullptr;
        }
    }

    // 2. An installed face of that name.
    std::string path;
    int index = 0;
    if (pdf_FindSystemFontFile(baseFontName, path, &index) == 0) {
        gf_LogFont("load system font '%s'\n", path.c_str());
        return openSystemFace(kLoadCid, path.c_str(), index);
    }

    // 3. The files that stand in for the collection.
    for (const Pdf_CidFontFile& row : pdf_CidFontFiles) {
        if (row.ordering != ordering || row.style != style) continue;
        char found[1024];
        if (!pdf_FindFontFile(found, sizeof found, row.file)) continue;
        gf_LogFont("load system font '%s'\n", row.file);
        return openSystemFace(kLoadCid, found, 0);
    }

    // 4. Whatever installed font covers the collection's language.
    if (ordering >= 0 && ordering < 4 &&
        pdf_GetSystemFontSource()->bestForLanguage(kLanguages[ordering], style, path, index)) {
        gf_LogFont("load system font '%s'\n", path.c_str());
        return openSystemFace(kLoadCid, path.c_str(), index);
    }

    Gf_Error* e = gf_SetError(kLoadCid, __FILE__, __LINE__, "could not find cid font file");
    return gf_CopyError(2, "simsun.ttc", e);
}
