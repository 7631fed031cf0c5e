/*
 * Serves the extension's resources from tables built into the code. A string is looked up by id
 * and language, and the menu bitmap is drawn from character art: each character is mapped to a
 * colour.
 */
#include "ctxmenu/resources.h"

namespace ctxmenu {

namespace {

struct StringEntry {
    minicom::UINT id;
    const char* english;
    const char* japanese;
    const char* korean;
};

// Searched in order by id. An id that is not listed gives an empty string.
const StringEntry kStrings[] = {
    {IDS_CREATE_PDF, "Create PDF...", "PDF の作成...", "PDF 만들기..."},
    {IDS_NO_INSTALL_DIRECTORY, "Cannot find installation directory.", "インストール フォルダーが見つかりません。",
     "설치 디렉터리를 찾을 수 없습니다."},
};

// The menu bitmap: a page with a folded corner and a red band, on the menu's grey.
constexpr const char* kMenuArt[13] = {
    "  ######     ",
    "  #....##    ",
    "  #....#.#   ",
    "  #....####  ",
    "  #.......#  ",
    "rrrrrrrr..#  ",
    "rwrwrwwr..#  ",
    "rrrrrrrr..#  ",
    "  #.......#  ",
    "  #.kkkk..#  ",
    "  #.......#  ",
    "  #########  ",
    "             ",
};

// Checked at compile time, because the loader below reads exactly 13 characters from each row
// without looking for the end.
constexpr bool everyRowIs13Wide() {
    for (const char* row : kMenuArt) {
        int n = 0;
        while (row[n]) ++n;
        if (n != 13) return false;
    }
    return true;
}
static_assert(everyRowIs13Wide(), "the menu bitmap is 13 pixels wide");

struct Rgb {
    std::uint8_t r, g, b;
};

Rgb colourOf(char c) {
    switch (c) {
    case '#': return {64, 64, 64};
    case '.': return {255, 255, 255};
    case 'r': return {200, 30, 30};
    case 'w': return {255, 255, 255};
    case 'k': return {128, 128, 128};
    // Spaces and any unlisted character get the light grey background.
    default: return {240, 240, 240};
    }
}

}  // namespace

std::string LoadResourceString(minicom::UINT id, platform::UiLanguage language) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id != id) continue;
        // Any language other than Japanese or Korean falls back to English.
        switch (language) {
        case platform::UiLanguage::Japanese: return entry.japanese;
        case platform::UiLanguage::Korean: return entry.korean;
        default: return entry.english;
        }
    }
    return {};
}

std::string LoadResourceString(minicom::UINT id) { return LoadResourceString(id, platform::uiLanguage()); }

minicom::HBITMAP LoadResourceBitmap(minicom::UINT id) {
    if (id != IDB_MENU) return nullptr;
    // A fresh shared bitmap on each call, so callers never share pixels.
    auto bitmap = std::make_shared<minicom::Bitmap>();
    bitmap->width = 13;
    bitmap->height = 13;
    bitmap->bitsPerPixel = 24;
    bitmap->pixels.reserve(13 * 13 * 3);
    for (const char* row : kMenuArt)
        for (int x = 0; x < 13; ++x) {
            const Rgb c = colourOf(row[x]);
            // Pixels are stored row by row from the top row of the art, in blue, green, red order:
            // 13 x 13 x 3 = 507 bytes.
            bitmap->pixels.push_back(c.b);
            bitmap->pixels.push_back(c.g);
            bitmap->pixels.push_back(c.r);
        }
    return bitmap;
}

}  // namespace ctxmenu
