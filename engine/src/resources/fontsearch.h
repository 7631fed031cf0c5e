// Finding font files on disk for fonts that are not embedded: the folders searched by file
// name, the table of well-known Windows faces and their files, the files that stand in for each
// character collection, and the installed faces (fontconfig on Linux).
#pragma once

#include <memory>
#include <string>
#include <vector>

// The installed fonts, as the search sees them. The default source asks fontconfig; tests put
// their own in its place.
class Pdf_SystemFontSource {
public:
    struct Face {
        std::string family;  // one family name (UTF-8); a face with several names is listed once per name
        std::string file;
        int index = 0;       // the face within a collection file
    };

    virtual ~Pdf_SystemFontSource() = default;
    // Every family name of every installed face.
    virtual const std::vector<Face>& faces() = 0;
    // Installed files whose base name is exactly name.
    virtual std::vector<std::string> filesNamed(const std::string& name) = 0;
    // The best installed font for a language ("zh-tw", "zh-cn", "ja", "ko") in the style 0
    // serif or 1 sans serif, when that font covers the language; false otherwise.
    virtual bool bestForLanguage(const std::string& language, int style, std::string& file, int& index) = 0;
};

// The source in use: the one set with pdf_SetSystemFontSource, else fontconfig's (made on
// first use over the configuration that FONTCONFIG_FILE names at that time).
Pdf_SystemFontSource* pdf_GetSystemFontSource();
// Puts source in place of the default (null restores it); the caller keeps ownership.
void pdf_SetSystemFontSource(Pdf_SystemFontSource* source);
// A fresh fontconfig source over the configuration as it is now.
std::unique_ptr<Pdf_SystemFontSource> pdf_NewFontconfigSource();

// The folders searched for font files by name, in order; a leading "$" stands for HOME.
constexpr int kPdfFontFolderCount = 9;
extern const char* const pdf_FontFolders[kPdfFontFolderCount + 1];

struct Pdf_SystemFontFile {
    int32_t index;
    char file[128];
    char face[264];
};
// Well-known faces (lower-case names) and their files in the Windows font folder, then the
// Korean faces under their CP949 names.
constexpr int kPdfSystemFontFileCount = 196;
extern const Pdf_SystemFontFile pdf_SystemFontFiles[kPdfSystemFontFileCount];

struct Pdf_CidFontFile {
    int32_t ordering;  // 0 CNS1, 1 GB1, 2 Japan1/Japan2, 3 Korea1
    int32_t style;     // 0 serif, 1 sans serif
    const char* file;  // UTF-8
};
constexpr int kPdfCidFontFileCount = 26;
extern const Pdf_CidFontFile pdf_CidFontFiles[kPdfCidFontFileCount];

// The Windows font folder, WINDIR + "/Fonts/", into out (size bytes); false and an empty out
// when WINDIR is not set.
bool pdf_GetWindowsFontDir(char* out, int size);

// The readable file of that name in the Windows font folder, its case ignored; empty when
// there is none or WINDIR is not set.
std::string pdf_WindowsFontFile(const char* name);

// The paths pdf_FindFontFile tries for a file name, in order: the font path, the Windows font
// folder, the nine folders, then installed files of that name.
std::vector<std::string> pdf_FontFileCandidates(const char* name);
// 1 with the first readable candidate in out (size bytes), else 0.
int pdf_FindFontFile(char* out, int size, const char* name);

// The record that the face enumeration fills: the wanted name and the face found for it.
struct Pdf_EnumFontsRecord {
    char wanted[128];
    char found[256];
};
// Looks at one installed face name; 0 (stop) when it matches the wanted name, 1 to go on.
int pdf_EnumFontsProc(const char* faceName, Pdf_EnumFontsRecord* record);

// The file and face index of an installed font for a font name; 0 when found.
int pdf_FindSystemFontFile(const char* name, std::string& path, int* index);
