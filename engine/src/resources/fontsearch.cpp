/*
 * Finds font files on disk. pdf_FontFileCandidates lists paths in search order: the user font
 * folder, the Windows font folder, the configured folders, then the files the system source knows
 * by that name. pdf_FindFontFile takes the first readable regular file among them.
 * pdf_FindSystemFontFile matches a face name against installed families, then against TrueType
 * file names in the Windows folder, then against the file table. The system source is the one set
 * by pdf_SetSystemFontSource, or else a fontconfig source made on first use.
 */
#include "resources/fontsearch.h"

#include <dirent.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "resources/fontlib.h"

namespace {

// Not owned by this file. While it is null, the fontconfig source is used.
Pdf_SystemFontSource* chosenSource = nullptr;

bool readableFile(const std::string& path) {
    struct stat st;
    // True only for a regular file this process can read; directories and missing paths give
    // false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// Only A to Z are changed, so bytes of the East Asian code pages pass through untouched.
std::string lowerAscii(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A file of folder whose name equals name ignoring ASCII case (Windows font folders are read
// that way); the exact name wins. Empty when there is none.
std::string fileInFolder(const std::string& folder, const std::string& name) {
    // folder must end in a slash, as windowsFontDir's "%s/Fonts/" does, because the name is
    // appended with no separator.
    std::string exact = folder + name;
    if (readableFile(exact)) return exact;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return std::string();
    while (dirent* e = readdir(dir.get())) {
        // When several names differ only in case, the first in directory order is returned.
        if (strcasecmp(e->d_name, name.c_str()) == 0 && readableFile(folder + e->d_name)) return folder + e->d_name;
    }
    return std::string();
}

std::string windowsFontDir() {
    char dir[1024];
    return pdf_GetWindowsFontDir(dir, sizeof dir) ? std::string(dir) : std::string();
}

// text converted from UTF-8 to a code page; empty when iconv cannot convert it whole.
std::string convert(const std::string& text, const char* codePage) {
    iconv_t cd = iconv_open(codePage, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    // The output gets four bytes per input byte plus eight. A result that does not fit fails the
    // call, and the answer is empty.
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = &out[0];
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // A partial conversion counts as a failure.
    if (r == static_cast<size_t>(-1) || inLeft != 0) return std::string();
    out.resize(out.size() - outLeft);
    return out;
}

// The Korean faces of the table and the names they are known by in a search.
struct KoreanName {
    const char* cp949;
    const char* latin;
};
const KoreanName kKoreanNames[] = {
    {"\xB9\xD9\xC5\xC1", "batang"},          {"\xB9\xD9\xC5\xC1\xC3\xBC", "batangche"},
    {"\xB1\xC3\xBC\xAD", "gungsuh"},         {"\xB1\xBC\xB8\xB2", "gulim"},
    {"\xB1\xBC\xB8\xB2\xC3\xBC", "gulimche"}, {"\xB5\xB8\xBF\xF2", "dotum"},
    {"\xB5\xB8\xBF\xF2\xC3\xBC", "dotumche"}, {"\xB8\xBC\xC0\xBA\xB0\xED\xB5\xF1", "malgungothicregular"},
};

const Pdf_SystemFontFile* tableRow(const std::string& face) {
    for (const Pdf_SystemFontFile& row : pdf_SystemFontFiles)
        if (face == row.face) return &row;
    return nullptr;
}

}  // namespace

Pdf_SystemFontSource* pdf_GetSystemFontSource() {
    if (chosenSource) return chosenSource;
    // Made on the first call with no chosen source, and kept until the process ends.
    static std::unique_ptr<Pdf_SystemFontSource> standard = pdf_NewFontconfigSource();
    return standard.get();
}

void pdf_SetSystemFontSource(Pdf_SystemFontSource* source) { chosenSource = source; }

// WINDIR=/mnt/win gives "/mnt/win/Fonts/". With no WINDIR, or a result too long for size, out is
// left empty and false is returned.
bool pdf_GetWindowsFontDir(char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    const char* windir = std::getenv("WINDIR");
    if (!windir) return false;
    int n = std::snprintf(out, static_cast<size_t>(size), "%s/Fonts/", windir);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

std::string pdf_WindowsFontFile(const char* name) {
    std::string dir = windowsFontDir();
    return dir.empty() || !name ? std::string() : fileInFolder(dir, name);
}

std::vector<std::string> pdf_FontFileCandidates(const char* name) {
    std::vector<std::string> out;
    if (!name || !*name) return out;
    if (fontPath[0]) out.push_back(std::string(fontPath) + "/" + name);
    std::string windir = windowsFontDir();
    if (!windir.empty()) {
        std::string found = fileInFolder(windir, name);
        // If no file matches in any case, the exact path is listed anyway. pdf_FindFontFile passes
        // over paths that cannot be read.
        out.push_back(found.empty() ? windir + name : found);
    }
    for (int i = 0; pdf_FontFolders[i]; ++i) {
        const char* folder = pdf_FontFolders[i];
        std::string dir;
        // A folder written with a leading '$' is taken relative to HOME.
        if (folder[0] == '$') {
            const char* home = std::getenv("HOME");
            // "$/.fonts" without HOME is "//.fonts".
            dir = std::string(home ? home : "/") + (folder + 1);
        } else {
            dir = folder;
        }
        out.push_back(dir + "/" + name);
    }
    // Debian keeps the files the search knows by name in folders of their packages.
    for (const std::string& f : pdf_GetSystemFontSource()->filesNamed(name)) out.push_back(f);
    return out;
}

// Returns 1 with the path copied into out, or 0 with out left empty.
int pdf_FindFontFile(char* out, int size, const char* name) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    for (const std::string& path : pdf_FontFileCandidates(name)) {
        // A path cut to fit the buffer would name another file: it is passed over.
        if (path.size() >= static_cast<size_t>(size) || !readableFile(path)) continue;
        // The copy includes the terminator, which fits because path.size() is less than size.
        std::memcpy(out, path.c_str(), path.size() + 1);
        return 1;
    }
    return 0;
}

// Returns 0 with found filled on a match, and 1 to go on to the next face. The match is a
// substring test on lowered ASCII: wanted "gulim" matches face "GulimChe", and found becomes
// "gulimche".
int pdf_EnumFontsProc(const char* faceName, Pdf_EnumFontsRecord* record) {
    if (!faceName || faceName[0] == '@') return 1;  // vertical faces
    std::string face = lowerAscii(faceName);
    std::string wanted = lowerAscii(record->wanted);
    if (wanted.empty()) return 1;
    if (face.find(wanted) != std::string::npos) {
        std::snprintf(record->found, sizeof record->found, "%s", face.c_str());
        return 0;
    }
    // A face written in CP949 also matches through its Latin name, but found keeps the CP949 form,
    // not the Latin one.
    for (const KoreanName& k : kKoreanNames) {
        if (std::strcmp(faceName, k.cp949) != 0) continue;
        if (std::string(k.latin).find(wanted) != std::string::npos) {
            std::snprintf(record->found, sizeof record->found, "%s", faceName);
            return 0;
        }
    }
    return 1;
}

// Returns 0 when a file is found and 1 otherwise. index stays 0 unless a table row or a listed
// face gives one.
int pdf_FindSystemFontFile(const char* name, std::string& path, int* index) {
    *index = 0;
    path.clear();
    if (!name || !*name) return 1;
    std::string fontDir = windowsFontDir();
    if (!fontDir.empty() && !std::strcmp(name, "Arial-Black")) {
        std::string found = fileInFolder(fontDir, "ariblk.ttf");
        // The Arial-Black path is returned even when no such file exists in the folder.
        path = found.empty() ? fontDir + "ariblk.ttf" : found;
        return 0;
    }

    // The installed faces stand for the screen fonts; each name is offered as fontconfig gives
    // it and in the two East Asian code pages, where font names in files are often written.
    Pdf_EnumFontsRecord record;
    std::snprintf(record.wanted, sizeof record.wanted, "%s", name);
    record.found[0] = 0;
    const Pdf_SystemFontSource::Face* match = nullptr;
    for (const Pdf_SystemFontSource::Face& face : pdf_GetSystemFontSource()->faces()) {
        // Each family is tried as given, then converted to CP949 and to CP932. A conversion that
        // fails gives an empty string, which is skipped. The first face in the source's order
        // wins.
        for (const std::string& variant : {face.family, convert(face.family, "CP949"), convert(face.family, "CP932")}) {
            if (variant.empty() || pdf_EnumFontsProc(variant.c_str(), &record) != 0) continue;
            match = &face;
            break;
        }
        if (match) break;
    }

    if (match) {
        const Pdf_SystemFontFile* row = tableRow(record.found);
        // The table row is looked up by found, which is lowered ASCII or a CP949 name. A file the
        // row names in the Windows folder is preferred to the file fontconfig gave.
        std::string rowFile = row && !fontDir.empty() ? fileInFolder(fontDir, row->file) : std::string();
        if (!rowFile.empty()) {
            path = rowFile;
            *index = row->index;
        } else {
            path = match->file;
            *index = match->index;
        }
        return 0;
    }

    // Every later step needs the Windows font folder.
    if (fontDir.empty()) return 1;
    const Pdf_SystemFontFile* remembered = tableRow(lowerAscii(name));
    std::string wanted = lowerAscii(name);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(fontDir.c_str()), closedir);
    if (!dir) return 1;
    while (dirent* e = readdir(dir.get())) {
        std::string file = e->d_name;
        size_t n = file.size();
        // "*.tt?" ending in f or c, the extension's last three characters dropped.
        if (n < 4 || file[n - 4] != '.' || std::tolower(static_cast<unsigned char>(file[n - 3])) != 't' ||
            std::tolower(static_cast<unsigned char>(file[n - 2])) != 't')
            continue;
        char last = static_cast<char>(std::tolower(static_cast<unsigned char>(file[n - 1])));
        if (last != 'f' && last != 'c') continue;
        struct stat st;
        // Directories named like font files are skipped.
        if (stat((fontDir + file).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        // The stem keeps the dot and is capped at 63 characters: "Gulim.ttc" becomes "gulim.",
        // which contains "gulim".
        std::string stem = lowerAscii(file.substr(0, std::min<size_t>(n - 3, 63)).c_str());
        // The first file in directory order wins, with index 0.
        if (stem.find(wanted) != std::string::npos) {
            path = fontDir + file;
            return 0;
        }
    }
    // The table is used only when no file name matched.
    if (remembered) {
        std::string found = fileInFolder(fontDir, remembered->file);
        if (!found.empty()) {
            path = found;
            *index = remembered->index;
            return 0;
        }
    }
    return 1;
}
