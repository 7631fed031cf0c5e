#include "ctxmenu/extensions.h"

#include <initializer_list>

namespace ctxmenu {

namespace {

struct Category {
    int number;
    std::initializer_list<std::string_view> extensions;
};

// Documents (0), web pages (2), images (3), PostScript (4), drawings (5), 3-D models (6),
// web archives (8) and document images (9). The menu only needs to know that a file has one.
const Category kCategories[] = {
    {0, {".ppt", ".doc", ".rtf", ".xls", ".hwp", ".gul", ".csv", ".txt", ".hwd", ".xlsx", ".xlsm", ".xlsb", ".docx",
         ".docm", ".pptx", ".pptm", ".hgn", ".hwt"}},
    {2, {".htm", ".html"}},
    {3, {".jpg", ".jpeg", ".tiff", ".tif", ".png", ".gif", ".bmp", ".pcd", ".psd", ".tga", ".dcx", ".emf", ".wmf"}},
    {4, {".ps", ".eps"}},
    {5, {".dwg", ".dwf", ".prt", ".cgm", ".mi", ".dgn", ".cel", ".907", ".hpg", ".dst", ".shp", ".dxf"}},
    {6, {".sat", ".igs", ".jt", ".step", ".stl", ".vda", ".wrl", ".pts", ".pkg"}},
    {8, {".mht"}},
    {9, {".mdi"}},
};

}  // namespace

int ClassifyExtension(std::string_view extension) {
    for (const Category& category : kCategories)
        for (std::string_view candidate : category.extensions)
            if (candidate == extension) return category.number;
    return kUnsupported;
}

std::string LowerCaseExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot));
    // Every extension in the table is ASCII, so other letters can stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

}  // namespace ctxmenu
